// Z80 state loads against blocks the core could not have saved: every truncation and many
// thousand mutations of states saved between the passes of random code. A block is either
// refused (the reader failed, the core as it was) or taken and then run within its budget,
// after which the core saves a block it takes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "arcade_runtime/common/state_mutations.h"
#include "z80_test_bus.h"

namespace arcade_runtime {

namespace {

using state_mutations::block;

block saved(const z80_core& c) {
    state_writer w;
    c.save_state(w);
    return w.buffer;
}

bool load(z80_core& c, const block& b) {
    state_reader in(b.data(), b.size());
    const bool taken = c.load_state(in);
    EXPECT_EQ(taken, !in.failed);
    return taken;
}

// The flat test bus's RAM behind callbacks that count every access.
struct counting_bus : z80_test_bus {
    int64_t accesses = 0;
    void attach_counting(z80_core& c) {
        c.bus.user = this;
        c.bus.read8 = [](void* u, uint16_t a) -> uint8_t {
            auto* b = static_cast<counting_bus*>(u);
            ++b->accesses;
            return b->ram[a];
        };
        c.bus.write8 = [](void* u, uint16_t a, uint8_t v) {
            auto* b = static_cast<counting_bus*>(u);
            ++b->accesses;
            b->ram[a] = v;
        };
        c.bus.in8 = [](void* u, uint16_t port) -> uint8_t {
            ++static_cast<counting_bus*>(u)->accesses;
            return uint8_t(port >> 8);
        };
        c.bus.out8 = [](void* u, uint16_t, uint8_t) { ++static_cast<counting_bus*>(u)->accesses; };
    }
};

// Random code, one byte in eight an opcode that leaves state across a pass boundary (EI, DI,
// HALT, the interrupt modes, LD A,I and LD A,R, the prefixes, the block repeats, RETI/RETN),
// with IRQ and NMI raised and dropped now and then. States are saved between passes of 1 to
// 30 T-states; a core halted with interrupts off gets fresh code.
std::vector<block> saved_between_passes(counting_bus& bus, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<block> out;
    z80_core core;
    bus.attach_counting(core);
    for (int epoch = 0; epoch < 40; ++epoch) {
        static constexpr uint8_t seeded[] = {0xFB, 0xF3, 0x76, 0xED, 0xDD, 0xFD, 0xCB};
        static constexpr uint8_t after_ed[] = {0x46, 0x56, 0x5E, 0x57, 0x5F, 0xB0,
                                               0xB8, 0xB2, 0xB3, 0x4D, 0x45};
        for (size_t i = 0; i < bus.ram.size(); ++i) {
            const uint8_t b = rng() % 8 ? uint8_t(rng()) : seeded[rng() % std::size(seeded)];
            bus.ram[i] = b;
            if (b == 0xED && i + 1 < bus.ram.size()) bus.ram[++i] = after_ed[rng() % std::size(after_ed)];
        }
        core.reset();
        core.sp = rng() & 0xFFFF;
        for (int pass = 0; pass < 500; ++pass) {
            if (rng() % 16 == 0) core.set_input_line(0, int32_t(rng() & 1));
            if (rng() % 32 == 0) core.set_input_line(10, int32_t(rng() & 1));
            core.icount = int32_t(1 + rng() % 30);
            core.execute();
            out.push_back(saved(core));
            if (core.halted && !core.iff1 && !core.nmi_pending) break;
        }
    }
    return out;
}

class z80_state_fuzz : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bus = new counting_bus;
        states = new std::vector<block>(saved_between_passes(*bus, 4321));
    }
    static void TearDownTestSuite() {
        delete states;
        delete bus;
    }
    static counting_bus* bus;
    static std::vector<block>* states;

    void SetUp() override { bus->attach_counting(core); }
    z80_core& target(size_t which) {
        EXPECT_TRUE(load(core, (*states)[which % states->size()]));
        return core;
    }

    // Refused with the core unchanged, or taken and run: no more accesses than the budget pays
    // for (3 T-states each at least, plus one pass's worth), and the core's next save loads.
    void check(z80_core& c, const block& b, const char* what) {
        const block before = saved(c);
        if (!load(c, b)) {
            ASSERT_EQ(saved(c), before) << what << ": a refused block changed the core";
            return;
        }
        ++accepted;
        // A long budget runs as the first 2^16 T-states of it do, only for longer.
        c.icount = std::min(c.icount, 1 << 16);
        for (int run = 0; run < 3; ++run) {
            const int64_t budget = std::max(c.icount, 0);
            const int64_t start = bus->accesses;
            c.execute();
            ASSERT_LE(bus->accesses - start, budget / 3 + 16) << what << ": ran past its budget";
            ASSERT_TRUE(load(fresh, saved(c))) << what << ": refused a block the core saved";
            c.icount = 40;
        }
    }

    z80_core core, fresh;
    size_t accepted = 0;
};

counting_bus* z80_state_fuzz::bus = nullptr;
std::vector<block>* z80_state_fuzz::states = nullptr;

// Any count is a budget an owner may give and save: a state holding it loads.
TEST_F(z80_state_fuzz, a_state_loads_whatever_budget_it_holds) {
    for (int32_t icount : {INT32_MAX, 1 << 30, INT32_MIN, -z80_core::max_overrun - 1}) {
        z80_core holding = target(1);
        holding.icount = icount;
        EXPECT_TRUE(load(core, saved(holding))) << icount;
        EXPECT_EQ(saved(core), saved(holding));
    }
}

TEST_F(z80_state_fuzz, every_truncation_is_refused) {
    state_mutations::truncations(*states, 7, [&](size_t n, const block& b, const char* what) {
        check(target(n / 8), b, what);
        return !HasFatalFailure();
    });
    EXPECT_EQ(accepted, 0u);
}

TEST_F(z80_state_fuzz, mutated_blocks_are_refused_or_run_within_their_budget) {
    state_mutations::mutations(*states, 56789, 20000, [&](size_t n, const block& b, const char* what) {
        check(target(n), b, what);
        return !HasFatalFailure();
    });
    EXPECT_GT(accepted, 2000u);
}

}  // namespace

}  // namespace arcade_runtime
