// A plugin as an emulator frontend would load one: a shared object holding a board, with one
// entry point of its own. Whether the runtime came in as archives or as shared objects, the
// plugin exports nothing of it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <vector>

#include "board/board.h"
#include "common/state_io.h"

namespace {

// Big-endian 68000 words into a byte image.
void put_words(std::vector<uint8_t>& image, uint32_t address, std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) {
        if (image.size() < address + 2) image.resize(address + 2);
        image[address++] = uint8_t(w >> 8);
        image[address++] = uint8_t(w);
    }
}

// Counts D0 up and stores it in work RAM, for ever.
std::vector<uint8_t> counting_program() {
    std::vector<uint8_t> image;
    put_words(image, 0x0000, {0x0082, 0x0000, 0x0000, 0x0100});  // SSP at the top of work RAM, PC 0x100
    put_words(image, 0x0100, {
                                 0x7000,                  // moveq  #0,d0
                                 0x5280,                  // addq.l #1,d0
                                 0x23C0, 0x0080, 0x0000,  // move.l d0,($800000).l
                                 0x60F6,                  // bra.s  the addq
                             });
    return image;
}

}  // namespace

// Runs a board for a millisecond, saves it, runs on, loads the saved state and runs the same
// millisecond again: 0 when both runs end alike, else a message in `report`.
extern "C" __attribute__((visibility("default"))) int board_plugin_run(char* report, size_t size) {
    const std::vector<uint8_t> image = counting_program();
    auto b = std::make_unique<board>();
    if (!b->load_program(image.data(), image.size())) return std::snprintf(report, size, "program refused"), 1;
    b->start();
    const board_time ms = board_time::from_cycles(board::maincpu_clock / 1000, board::maincpu_clock);
    b->run_until(b->scheduler.base_time() + ms);
    state_writer saved;
    b->save_state(saved);
    const board_time at_save = b->scheduler.base_time();
    b->run_until(at_save + ms);
    const uint32_t first = b->maincpu.regs[0];
    if (!b->load_state(saved.buffer.data(), saved.buffer.size()))
        return std::snprintf(report, size, "the saved state was refused"), 1;
    b->run_until(at_save + ms);
    const uint32_t second = b->maincpu.regs[0];
    if (first < 1000 || second != first)
        return std::snprintf(report, size, "D0 0x%x after the first run, 0x%x after the second", first, second), 1;
    std::snprintf(report, size, "D0 counted to %u twice", first);
    return 0;
}
