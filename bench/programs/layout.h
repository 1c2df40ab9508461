/* Memory layout of the compiled-C benchmark program, shared by its startup code, the C
   program and the host runner. The program runs from flat RAM at 0: the vector table, a
   mailbox the runner reads and writes, then code and data; the stack grows down from the
   top of the first MiB. */
#ifndef GAME_MIX_LAYOUT_H
#define GAME_MIX_LAYOUT_H

#define GAME_MIX_RAM_TOP 0x00100000
/* The checksum the program returns (long), or the stacked PC after a fault. */
#define GAME_MIX_RESULT 0x0400
/* 0 while running, 1 when the program has returned, 2 after an unexpected exception. */
#define GAME_MIX_STATUS 0x0404
/* Instructions traced while the startup word below has the trace bit set. */
#define GAME_MIX_TRACE_COUNT 0x0408
/* SR the startup code loads before it calls the program (the image holds 0x2700). */
#define GAME_MIX_START_SR 0x040C

#define GAME_MIX_RUNNING 0
#define GAME_MIX_DONE 1
#define GAME_MIX_FAULT 2

#endif
