// The sound CPU's sound chip, as far as the board needs it: a register port on Z80 ports
// 0x8000-0x8003, a reset, an interrupt output and its block in the board state. The voices
// and the audio output are not part of this build; the board makes no sound.
#pragma once

#include <cstdint>

#include "common/state_io.h"

class sound_chip {
  public:
    static constexpr int register_count = 256;

    // Port 0: status (read; bit 7 mirrors the interrupt output); writes are ignored.
    // Port 1: register select. Ports 2 and 3: low and high byte of the selected register.
    uint8_t read(uint32_t port) const;
    void write(uint32_t port, uint8_t value);

    // Registers to 0, the interrupt output lowered.
    void reset();

    // The interrupt output. Nothing in this build raises it yet: the sources that would
    // (the chip's own timers and voices) are not built; the board wires it to the sound
    // CPU's line 0 all the same.
    void set_interrupt(bool raised);
    bool interrupt() const { return irq_ != 0; }
    void (*irq_changed)(void* context, bool raised) = nullptr;
    void* irq_context = nullptr;

    void save_state(state_writer& out) const;
    // False (chip unchanged, the reader failed at the block's start) on a short block or a
    // flag outside 0/1.
    bool load_state(state_reader& in);

    uint16_t registers[register_count] = {};
    uint8_t select = 0;

  private:
    uint8_t irq_ = 0;
};
