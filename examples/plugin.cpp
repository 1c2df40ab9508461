// A plugin as an emulator frontend would load one: a shared object holding a board, with one
// entry point of its own. Whether the runtime came in as archives or as shared objects, the
// plugin exports nothing of it.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

#include "arcade_runtime/board/board.h"
#include "arcade_runtime/common/state_io.h"
#include "programs.h"

using arcade_runtime::board;
using arcade_runtime::board_time;
using arcade_runtime::state_writer;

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
