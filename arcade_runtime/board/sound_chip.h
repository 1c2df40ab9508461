// The sound CPU's sound chip, as far as the board needs it: a register port on Z80 ports
// 0x8000-0x8003, a reset, an interrupt output and its block in the board state. The voices
// and the audio output are not part of this build; the board makes no sound.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arcade_runtime/common/export.h"
#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

class ARCADE_RUNTIME_API sound_chip {
  public:
    ARCADE_RUNTIME_LOCAL static constexpr int register_count = 256;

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

    // The state block: the registers, the select and the interrupt output, state_size bytes.
    void save_state(state_writer& out) const;
    ARCADE_RUNTIME_LOCAL static constexpr size_t state_size = sizeof(uint16_t) * register_count + 2;
    // Takes the block at the reader's position, or none of it: false, the chip unchanged and
    // the reader marked failed at the position it had, on a short block or an interrupt flag
    // outside 0/1. The load raises no interrupt edge: the owner restores the line it drives.
    bool load_state(state_reader& in);
    // The same, for a payload that must be exactly one block.
    bool load_state(const void* payload, size_t size);

    uint16_t registers[register_count] = {};
    uint8_t select = 0;

  private:
    uint8_t irq_ = 0;
};

}  // namespace arcade_runtime
