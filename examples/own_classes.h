// A host's own classes, named as hosts name theirs: a global `sound_chip` and a global `board`
// (a frontend's window onto its machine, say), each with members defined out of line where
// the runtime's classes of those names have theirs, and members those do not have. This file
// and its source never include the runtime's headers; they live beside the runtime's classes
// in one program, linked with its archives or its shared objects alike.
#pragma once

#include <cstdint>

class sound_chip {
  public:
    void reset();
    int resets = 0;
    uint16_t volume = 0x7777;  // built by this class's own constructor, never by the board's
    uint16_t voices[4] = {0xDEAD, 0xBEEF, 0xDEAD, 0xBEEF};
};

class board {
  public:
    board();
    ~board();
    bool start();
    const char* title;
    int starts = 0;
};
