/*
 * A reset takes volume from 0x7777 to 0x1111; voices stay untouched.
 */
#include "own_sound_chip.h"

void sound_chip::reset() {
    ++resets;
    volume = 0x1111;
}
