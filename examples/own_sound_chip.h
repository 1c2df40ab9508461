// A host's own sound chip, named as hosts name theirs: a global `sound_chip` with a reset
// defined out of line and members the runtime's chip does not have. It lives beside the board's
// chip in one program.
#pragma once

#include <cstdint>

class sound_chip {
  public:
    void reset();
    int resets = 0;
    uint16_t volume = 0x7777;  // built by this class's own constructor, never by the board's
    uint16_t voices[4] = {0xDEAD, 0xBEEF, 0xDEAD, 0xBEEF};
};
