/*
 * Calls leave marks a caller can check: counters, volume and title.
 */
#include "own_classes.h"

void sound_chip::reset() {
    ++resets;
    volume = 0x1111;
}

board::board() : title("the host's own board") {}

board::~board() { title = nullptr; }

bool board::start() {
    ++starts;
    return false;
}
