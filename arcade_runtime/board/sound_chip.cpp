/*
 * Keeps 256 sixteen-bit registers, reached a byte at a time through a select that stays put after
 * each access. An 8-bit select can't index past the array, so neither port accesses nor a loaded
 * select need a range check. Level changes, reset's included, pass through set_interrupt;
 * load_state bypasses it.
 */
#include "sound_chip.h"

#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

uint8_t sound_chip::read(uint32_t port) const {
    switch (port & 3) {
        case 0:
            return irq_ ? 0x80 : 0x00;
        case 1:
            return select;
        case 2:
            return uint8_t(registers[select]);
        default:
            return uint8_t(registers[select] >> 8);
    }
}

void sound_chip::write(uint32_t port, uint8_t value) {
    switch (port & 3) {
        case 0:
            break;
        case 1:
            select = value;
            break;
        case 2:
            registers[select] = uint16_t((registers[select] & 0xFF00) | value);
            break;
        default:
            // The other half survives: with 0x1234 selected, writing 0xAB here leaves 0xAB34.
            registers[select] = uint16_t((registers[select] & 0x00FF) | value << 8);
            break;
    }
}

void sound_chip::reset() {
    for (uint16_t& r : registers) r = 0;
    select = 0;
    set_interrupt(false);
}

void sound_chip::set_interrupt(bool raised) {
    const uint8_t level = raised ? 1 : 0;
    if (level == irq_) return;
    // Stored before the callback runs, so a callback that reads interrupt() sees the new level.
    irq_ = level;
    if (irq_changed) irq_changed(irq_context, raised);
}

void sound_chip::save_state(state_writer& out) const {
    out.write(registers);
    out.write(select);
    out.write(irq_);
}

bool sound_chip::load_state(state_reader& in) {
    const size_t start = in.position;
    uint16_t loaded[register_count];
    uint8_t loaded_select = 0, loaded_irq = 0;
    in.read(loaded);
    in.read(loaded_select);
    in.read(loaded_irq);
    // The failed flag is sticky, so one test covers all three reads, and also refuses a reader
    // that had failed earlier.
    if (in.failed || loaded_irq > 1) return in.refuse(start);
    for (int i = 0; i < register_count; ++i) registers[i] = loaded[i];
    select = loaded_select;
    // The sound CPU's line 0 is restored with the scheduler's block, so no edge goes out.
    irq_ = loaded_irq;
    return true;
}

bool sound_chip::load_state(const void* payload, size_t size) {
    if (size != state_size) return false;
    state_reader in(payload, size);
    return load_state(in);
}

}  // namespace arcade_runtime
