// The compiled C program run to its end on the 68000: its checksum must equal what the
// same C returns on the host, whatever the slicing, through saved states, and in trace
// mode (a trace exception after every instruction).
#include "programs/game_mix.h"

#include <gtest/gtest.h>

#include <memory>

#include "arcade_runtime/common/state_io.h"
#include "arcade_runtime/cpu/m68000/m68000.h"
#include "bench_bus.h"
#include "game_mix_runner.h"

using arcade_runtime::m68000_device;
using arcade_runtime::state_reader;
using arcade_runtime::state_writer;

namespace {

constexpr int64_t cycle_limit = int64_t(1) << 31;

struct program_run {
    std::unique_ptr<bench_bus> bus = std::make_unique<bench_bus>();
    std::unique_ptr<m68000_device> cpu = std::make_unique<m68000_device>();

    explicit program_run(uint16_t start_sr = 0x2700) {
        game_mix::load(bus->ram, start_sr);
        cpu->set_bus(bus->record);
    }
    uint32_t status() const { return game_mix::peek32(bus->ram, GAME_MIX_STATUS); }
    uint32_t result() const { return game_mix::peek32(bus->ram, GAME_MIX_RESULT); }
};

TEST(GameMixProgram, ReturnsTheHostChecksum) {
    const uint32_t expected = game_mix_run();
    EXPECT_EQ(game_mix_run(), expected) << "the host build depends on more than its own start";
    program_run run;
    game_mix::run_to_stop(*run.cpu, 20000, cycle_limit);
    ASSERT_EQ(run.status(), uint32_t(GAME_MIX_DONE)) << std::hex << "stacked PC " << run.result();
    EXPECT_EQ(run.result(), expected);
}

TEST(GameMixProgram, ReturnsTheHostChecksumInTraceMode) {
    program_run plain;
    game_mix::run_to_stop(*plain.cpu, 20000, cycle_limit);
    program_run traced(0xA700);
    game_mix::run_to_stop(*traced.cpu, 20000, 4 * cycle_limit);
    ASSERT_EQ(traced.status(), uint32_t(GAME_MIX_DONE)) << std::hex << "stacked PC " << traced.result();
    EXPECT_EQ(traced.result(), game_mix_run());
    // Every instruction makes at least one access; the trace handler adds more.
    const uint32_t count = game_mix::peek32(traced.bus->ram, GAME_MIX_TRACE_COUNT);
    EXPECT_GT(count, 0u);
    EXPECT_LE(count, plain.bus->accesses);
    EXPECT_GT(traced.bus->accesses, plain.bus->accesses + count);
}

// Budgets from 1 to 157 cycles, and every so often the core saved and loaded into a fresh
// device: the program makes the same accesses and ends the same as when run straight.
TEST(GameMixProgram, EndsTheSameInShortSlicesAndThroughSavedStates) {
    program_run straight;
    game_mix::run_to_stop(*straight.cpu, 20000, cycle_limit);
    ASSERT_EQ(straight.status(), uint32_t(GAME_MIX_DONE));

    program_run sliced;
    sliced.cpu->reset();
    uint32_t seed = 12345;
    int64_t spent = 0;
    for (int n = 1; !sliced.cpu->stopped() && spent < cycle_limit; ++n) {
        seed = seed * 1103515245u + 12345u;
        const int32_t budget = int32_t(1 + (seed >> 16) % 157);
        sliced.cpu->icount = budget;
        sliced.cpu->run();
        spent += budget;
        if (n % 2048 == 0) {
            state_writer out;
            sliced.cpu->save_state(out);
            auto fresh = std::make_unique<m68000_device>();
            state_reader in(out.buffer.data(), out.buffer.size());
            ASSERT_TRUE(fresh->load_state(in)) << "slice " << n;
            fresh->set_bus(sliced.bus->record);
            sliced.cpu = std::move(fresh);
        }
    }
    ASSERT_EQ(sliced.status(), uint32_t(GAME_MIX_DONE)) << std::hex << "stacked PC " << sliced.result();
    EXPECT_EQ(sliced.result(), straight.result());
    EXPECT_EQ(sliced.bus->accesses, straight.bus->accesses);
}

}  // namespace
