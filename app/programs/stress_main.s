| 68000 half of the board's stress program: latch traffic both ways, the sound CPU's NMI,
| control-word writes that hold the sound CPU and release (and so reset) it, interrupts on
| every level, and divides and multiplies for slices to end inside long instructions.

        .include "board_map.inc"
        .equ    COUNTS,        WORK_RAM         | a long count per interrupt level
        .equ    SEEN,          WORK_RAM + 0x40  | what came back through latches 2 and 3
        .equ    SEEN_END,      SEEN + 0x40
        .equ    SUM,           WORK_RAM + 0x80

        .text
        .org    0
        .long   STACK_TOP               | reset: SSP
        .long   start                   | reset: PC
        .org    0x64                    | autovectors of levels 1-7
        .long   level1, level2, level3, level4, level5, level6, level7

        .org    0x100
driver:
        .incbin "stress_sound.bin"
driver_end:
        .even

        .org    0x400
start:
        lea     driver, %a0
        lea     SOUND_RAM, %a1
        move.w  #driver_end - driver - 1, %d0
copy:   move.b  (%a0)+, (%a1)+
        dbf     %d0, copy
        move.w  #0x5050, SOUND_CONTROL
        move.w  #0x2000, %sr            | every level is taken
        moveq   #0, %d1
        lea     SEEN, %a2

round:
        addq.b  #1, %d1
        move.b  %d1, LATCH1_LOW         | the sound CPU's NMI
        move.l  %d1, %d0
        divu    #7, %d0
        mulu    %d0, %d0
        add.l   %d0, SUM
        move.b  LATCH2_LOW, (%a2)+
        move.b  LATCH3_LOW, (%a2)+
        move.b  %d1, LATCH3_LOW
        move.b  %d1, LATCH2_LOW
        cmpa.l  #SEEN_END, %a2
        bne.s   1f
        lea     SEEN, %a2
1:      move.b  %d1, %d2
        andi.b  #0x3F, %d2
        bne.s   round
        | Every 64th round the sound CPU is held a while, then released through the low
        | byte alone.
        move.w  #0x5000, SOUND_CONTROL
        move.w  #40, %d0
2:      dbf     %d0, 2b
        move.b  #0x50, SOUND_CONTROL + 1
        bra.s   round

        .macro  count_level n
level\n:
        addq.l  #1, COUNTS + 4 * (\n - 1)
        rte
        .endm
        count_level 1
        count_level 2
        count_level 3
        count_level 4
        count_level 5
        count_level 6
        count_level 7
