| The 32-bit multiply, divide and modulo helpers the compiler calls for a 68000, written
| for the 68000 itself: 16-bit MULU and DIVU, word branches only. Arguments are on the
| stack, the result in d0; d0-d1/a0-a1 are free, everything else is kept.

        .text

| a * b (low 32 bits, the same signed or unsigned): alo*blo + (ahi*blo + alo*bhi) << 16.
        .globl  __mulsi3
__mulsi3:
        move.w  4(%sp), %d0             | ahi
        mulu.w  10(%sp), %d0            | ahi * blo
        move.w  8(%sp), %d1             | bhi
        mulu.w  6(%sp), %d1             | bhi * alo
        add.w   %d1, %d0
        swap    %d0
        clr.w   %d0
        move.w  6(%sp), %d1             | alo
        mulu.w  10(%sp), %d1            | alo * blo
        add.l   %d1, %d0
        rts

| Unsigned d0 / d1: quotient in d0, remainder in d1. A divisor below 0x10000 takes two
| DIVU steps (high word, then the remainder with the low word). A larger divisor leaves a
| quotient below 0x10000: sixteen shift-and-subtract steps, starting from the high word
| of the dividend (the first sixteen steps of the long division would give zero bits).
udivmod:
        move.l  %d2, -(%sp)
        cmp.l   #0x10000, %d1
        bcc.s   2f
        move.l  %d0, %d2
        clr.w   %d0
        swap    %d0                     | dividend high word
        divu.w  %d1, %d0                | remainder : quotient high word
        move.l  %d0, %a0
        move.w  %d2, %d0                | remainder : dividend low word
        divu.w  %d1, %d0                | remainder : quotient low word
        move.l  %d0, %d1
        clr.w   %d1
        swap    %d1                     | remainder
        move.l  %a0, %d2
        swap    %d2
        move.w  %d0, %d2
        move.l  %d2, %d0
        move.l  (%sp)+, %d2
        rts
2:      move.l  %d1, %d2                | divisor
        move.l  %d0, %d1
        clr.w   %d1
        swap    %d1                     | partial remainder: the dividend high word
        swap    %d0
        clr.w   %d0                     | dividend low word, left aligned
        move.l  %d3, -(%sp)
        moveq   #15, %d3
3:      add.l   %d0, %d0                | next dividend bit into X, a 0 quotient bit in
        addx.l  %d1, %d1
        bcs.s   4f                      | 33 bits: certainly above the divisor
        cmp.l   %d2, %d1
        bcs.s   5f
4:      sub.l   %d2, %d1
        addq.w  #1, %d0                 | quotient bit 1
5:      dbra    %d3, 3b
        move.l  (%sp)+, %d3
        move.l  (%sp)+, %d2
        rts

        .globl  __udivsi3
__udivsi3:
        move.l  4(%sp), %d0
        move.l  8(%sp), %d1
        bsr.w   udivmod
        rts

        .globl  __umodsi3
__umodsi3:
        move.l  4(%sp), %d0
        move.l  8(%sp), %d1
        bsr.w   udivmod
        move.l  %d1, %d0
        rts

| Signed forms divide the magnitudes: the quotient is negated when the signs differ, the
| remainder takes the dividend's sign (C's truncating division).
        .globl  __divsi3
__divsi3:
        move.l  8(%sp), %d1
        move.l  4(%sp), %d0
        move.l  %d0, %a1                | MOVEA: N still from the dividend
        bpl.s   1f
        neg.l   %d0
1:      tst.l   %d1
        bpl.s   2f
        neg.l   %d1
        exg     %d0, %a1
        not.l   %d0                     | flip the dividend's sign bit: the quotient's sign
        exg     %d0, %a1
2:      bsr.w   udivmod
        move.l  %a1, %d1
        bpl.s   3f
        neg.l   %d0
3:      rts

        .globl  __modsi3
__modsi3:
        move.l  8(%sp), %d1
        move.l  4(%sp), %d0
        move.l  %d0, %a1                | MOVEA: N still from the dividend
        bpl.s   1f
        neg.l   %d0
1:      tst.l   %d1
        bpl.s   2f
        neg.l   %d1
2:      bsr.w   udivmod
        move.l  %d1, %d0
        move.l  %a1, %d1
        bpl.s   3f
        neg.l   %d0
3:      rts

        .section .note.GNU-stack, "", %progbits
