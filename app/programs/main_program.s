| 68000 program for the latch demo: copies the sound CPU's program into its RAM, releases
| it, then trades the message byte by byte through the sound latches for ever: each byte
| goes out through latch 1 (the sound CPU's NMI) and its answer comes back through latch 2
| into work RAM. Built from moves and TRAP only: a TRAP #0 closes the loop.

        .include "board_map.inc"
        .equ    ANSWERS,       WORK_RAM
        .equ    SCRATCH,       WORK_RAM + 0x100
        | The sound CPU takes about 150 of its cycles per answer: 24 moves of 28 cycles
        | leave it twice that.
        .equ    ANSWER_WAIT,   24

        .text
        .org    0
        .long   STACK_TOP               | reset: SSP
        .long   start                   | reset: PC
        .org    0x80
        .long   exchange                | TRAP #0

        | The data come first: the unrolled loops below need their lengths.
        .org    0x100
message:
        .ascii  "HELLO FROM THE MAIN CPU"
message_end:
        .even
driver:
        .incbin "sound_driver.bin"
driver_end:
        .even

        .org    0x400
start:
        movea.l #driver, %a0
        movea.l #SOUND_RAM, %a1
        .rept   driver_end - driver
        move.b  (%a0)+, (%a1)+
        .endr
        | 0x5000 keeps it held; 0x5050 releases it.
        move.b  #0x50, SOUND_CONTROL
        move.b  #0x50, SOUND_CONTROL + 1

exchange:
        movea.l #STACK_TOP, %a7         | drop the frame the TRAP left
        movea.l #message, %a0
        movea.l #ANSWERS, %a1
        .rept   message_end - message
        move.b  (%a0)+, LATCH1_LOW
        .rept   ANSWER_WAIT
        move.b  SCRATCH, SCRATCH + 1
        .endr
        | A latch write ends the slice, so the sound CPU catches up to here (and answers)
        | before this CPU goes on to read latch 2.
        move.b  #0, LATCH3_LOW
        move.b  LATCH2_LOW, (%a1)+
        .endr
        trap    #0

