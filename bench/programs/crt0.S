| Startup of the compiled-C benchmark program: the vector table, the mailbox, clearing
| .bss, the call into the C program, and the handlers for trace and for everything else.
#include "layout.h"

        .section .vectors, "a"
        .long   GAME_MIX_RAM_TOP        | reset: SSP
        .long   _start                  | reset: PC
        .rept   7                       | bus error .. privilege violation
        .long   fault
        .endr
        .long   trace                   | trace
        .rept   246                     | line A, line F, interrupts, traps, the rest
        .long   fault
        .endr

        .section .mailbox, "aw"
        .long   0                       | result
        .long   GAME_MIX_RUNNING        | status
        .long   0                       | trace count
        .word   0x2700                  | start SR

        .text
        .globl  _start
_start:
        move.w  GAME_MIX_START_SR.w, %sr
        lea     __bss_start, %a0
        lea     __bss_end, %a1
        moveq   #0, %d0
        bra.s   2f
1:      move.l  %d0, (%a0)+
2:      cmpa.l  %a1, %a0
        bcs.s   1b
        jsr     game_mix_run
        | Trace mode ends here: a counting run counts the instructions up to this one.
        move.w  #0x2700, %sr
        move.l  %d0, GAME_MIX_RESULT.w
        moveq   #GAME_MIX_DONE, %d0
        move.l  %d0, GAME_MIX_STATUS.w
halt:   stop    #0x2700
        bra.s   halt

| One count per traced instruction; the handler itself runs untraced.
trace:
        addq.l  #1, GAME_MIX_TRACE_COUNT.w
        rte

| Any other exception ends the program: the word at 2(sp) is the stacked PC of every
| frame but the bus and address error ones, which hold the fault address there.
fault:
        move.l  2(%sp), GAME_MIX_RESULT.w
        moveq   #GAME_MIX_FAULT, %d0
        move.l  %d0, GAME_MIX_STATUS.w
        bra.s   halt

        .section .note.GNU-stack, "", %progbits
