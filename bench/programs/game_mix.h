/* The compiled-C benchmark program: the same source runs on the 68000 (called from its
   startup code) and on the host, and both must return the same checksum. */
#ifndef GAME_MIX_H
#define GAME_MIX_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the whole program from a fresh start and returns its checksum. */
uint32_t game_mix_run(void);

#ifdef __cplusplus
}
#endif

#endif
