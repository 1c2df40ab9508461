// The compiled-C program on the 68000: its image (built from programs/ at build time),
// loading it into flat RAM and running the core until the program has stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "arcade_runtime/cpu/m68000/m68000.h"
#include "programs/layout.h"

extern const uint8_t game_mix_image[];
extern const size_t game_mix_image_size;

namespace game_mix {

inline uint32_t peek32(const std::vector<uint8_t>& ram, uint32_t address) {
    return uint32_t(ram[address]) << 24 | uint32_t(ram[address + 1]) << 16 | uint32_t(ram[address + 2]) << 8 |
           ram[address + 3];
}

// Copies the image to address 0 (.bss and the stack are the program's to set up) and
// stores the SR the startup code loads: with the trace bit set, it counts instructions.
inline void load(std::vector<uint8_t>& ram, uint16_t start_sr = 0x2700) {
    std::memcpy(ram.data(), game_mix_image, game_mix_image_size);
    ram[GAME_MIX_START_SR] = uint8_t(start_sr >> 8);
    ram[GAME_MIX_START_SR + 1] = uint8_t(start_sr);
}

// Resets the core and runs it in slices of `slice` cycles until it waits in the program's
// closing STOP, or `limit` cycles have gone, calling `after_slice(cycles given so far)`
// behind each slice. Returns the cycles given.
template <typename F>
int64_t run_to_stop(arcade_runtime::m68000_device& cpu, int32_t slice, int64_t limit, F&& after_slice) {
    cpu.reset();
    int64_t spent = 0;
    do {
        cpu.icount = slice;
        cpu.run();
        spent += slice;
        after_slice(spent);
    } while (!cpu.stopped() && spent < limit);
    return spent;
}

inline int64_t run_to_stop(arcade_runtime::m68000_device& cpu, int32_t slice, int64_t limit) {
    return run_to_stop(cpu, slice, limit, [](int64_t) {});
}

}  // namespace game_mix
