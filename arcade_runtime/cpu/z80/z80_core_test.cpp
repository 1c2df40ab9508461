// Lifecycle, the loop and the interrupt entries: what the per-instruction vectors cannot show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "z80_test_bus.h"

namespace arcade_runtime {

namespace {

// A stand-in for the board's execute device: answers the acknowledge with a chosen vector.
struct test_owner {
    uint32_t vector = 0;
    int acknowledges = 0;
};

struct z80_machine : ::testing::Test {
    z80_core core;
    z80_test_bus bus;
    test_owner owner;

    void SetUp() override {
        core.start();
        bus.attach(core);
        core.exec = &owner;
        core.acknowledge = [](void* exec, int32_t line) -> uint32_t {
            auto* o = static_cast<test_owner*>(exec);
            EXPECT_EQ(line, z80_core::irq_line);
            ++o->acknowledges;
            return o->vector;
        };
    }
    // One pass of the loop; returns its T-states.
    int step() {
        core.icount = 1;
        core.execute();
        return 1 - core.icount;
    }
    uint16_t top_of_stack() { return uint16_t(bus.ram[core.sp] | (bus.ram[(core.sp + 1) & 0xFFFF] << 8)); }
};

// Cores share the flag tables: two started and run at once on two threads (with no core started
// before them in the process) must not race over them and must both compute what one core alone does.
TEST(z80_cores, two_cores_run_at_once_on_two_threads_agree) {
    // 65,536 rounds of ADC and SBC on B and C, folding every F into DE; HALT at the end.
    const std::initializer_list<uint8_t> program = {
        0x01, 0x00, 0x00,  // LD BC,0
        0x11, 0x00, 0x00,  // LD DE,0
        0x78, 0x89,        // loop: LD A,B; ADC A,C
        0xF5, 0xE1, 0x7D,  // PUSH AF; POP HL; LD A,L
        0x83, 0x5F,        // ADD A,E; LD E,A
        0x78, 0x99,        // LD A,B; SBC A,C
        0xF5, 0xE1, 0x7D,  // PUSH AF; POP HL; LD A,L
        0xAA, 0x07, 0x57,  // XOR D; RLCA; LD D,A
        0x0C, 0x20, 0xEE,  // INC C; JR NZ,loop
        0x04, 0x20, 0xEB,  // INC B; JR NZ,loop
        0x76,              // HALT
    };
    struct machine {
        z80_core core;
        z80_test_bus bus;
    };
    auto run = [&program](machine& m) {
        m.bus.attach(m.core);
        m.bus.load(0, program);
        m.core.sp = 0x8000;
        while (!m.core.halted) {
            m.core.icount = 100000;
            m.core.execute();
        }
    };
    auto first = std::make_unique<machine>(), second = std::make_unique<machine>();
    std::thread a(run, std::ref(*first)), b(run, std::ref(*second));
    a.join();
    b.join();
    auto alone = std::make_unique<machine>();
    run(*alone);
    EXPECT_EQ(first->core.de, alone->core.de);
    EXPECT_EQ(second->core.de, alone->core.de);
    EXPECT_EQ(first->core.af, alone->core.af);
    EXPECT_EQ(second->core.af, alone->core.af);
}

// A new core is not yet powered on: every field 0 but the access T-states, nothing wired.
TEST(z80_cores, a_new_core_is_all_zero_until_start_powers_it_on) {
    z80_core core;
    std::vector<uint8_t> zero(z80_core::state_size, 0);
    state_writer out;
    core.save_state(out);
    EXPECT_EQ(out.buffer, zero);
    EXPECT_EQ(core.ix | core.iy | core.af, 0u);
    EXPECT_EQ(core.bus.read8, nullptr);
    EXPECT_EQ(core.bus.write8, nullptr);
    EXPECT_EQ(core.bus.in8, nullptr);
    EXPECT_EQ(core.bus.out8, nullptr);
    EXPECT_EQ(core.bus.user, nullptr);
    EXPECT_EQ(core.exec, nullptr);
    EXPECT_EQ(core.acknowledge, nullptr);
    EXPECT_EQ(core.m1_cycles, 4);
    EXPECT_EQ(core.mem_cycles, 3);
    EXPECT_EQ(core.io_cycles, 4);
    core.start();
    EXPECT_EQ(core.af, 0x0040u);
    EXPECT_EQ(core.ix, 0xFFFFu);
    EXPECT_EQ(core.iy, 0xFFFFu);
    EXPECT_EQ(core.pc | core.sp | core.bc | core.de | core.hl | core.wz, 0u);
}

TEST_F(z80_machine, reset_keeps_the_mode) {
    bus.load(0, {0xED, 0x5E, 0xFB, 0x76});  // IM 2; EI; HALT
    core.sp = 0x1234;
    core.i = 0x55;
    for (int k = 0; k < 3; ++k) step();
    ASSERT_TRUE(core.halted);
    core.set_input_line(10, 1);
    core.reset();
    EXPECT_EQ(core.im, 2);  // kept across reset
    EXPECT_EQ(core.halted | core.iff1 | core.iff2 | core.i | core.r | core.r7 | core.nmi_pending, 0);
    EXPECT_EQ(core.pc | core.wz, 0u);
    EXPECT_EQ(core.sp, 0x1234u);
}

// start() powers a core on again: every saved field as a new core has it, the wiring kept.
TEST_F(z80_machine, start_after_running_gives_the_power_on_state_and_keeps_the_wiring) {
    bus.load(0, {0xED, 0x5E, 0xFB, 0x31, 0x00, 0x80, 0xDD, 0x21, 0x34, 0x12,
                 0x76});  // IM 2; EI; LD SP; LD IX; HALT
    core.set_input_line(z80_core::nmi_line, 1);
    core.set_input_line(z80_core::spare_line, 1);
    for (int k = 0; k < 6; ++k) step();
    core.set_input_line(z80_core::irq_line, 1);
    core.m1_cycles = 5;
    core.start();
    core.icount = 0;
    z80_core fresh;
    fresh.start();
    state_writer after, expected;
    core.save_state(after);
    fresh.save_state(expected);
    EXPECT_EQ(after.buffer, expected.buffer);
    EXPECT_EQ(core.bus.user, &bus);
    EXPECT_EQ(core.exec, &owner);
    EXPECT_EQ(core.m1_cycles, 5);
}

TEST_F(z80_machine, input_lines_other_than_the_documented_ones_change_nothing) {
    for (int line : {-2, 1, 2, 3, 8, 11, 12, 33, 34}) core.set_input_line(line, 1);
    EXPECT_EQ(core.irq_state | core.nmi_pending | core.hold | core.line6_state, 0u);
    core.set_input_line(10, 1);
    core.set_input_line(10, 1);
    EXPECT_EQ(core.nmi_pending, 1);
    step();  // taken once, then the handler's first opcode
    EXPECT_EQ(core.pc, 0x0067u);
    EXPECT_EQ(core.nmi_pending, 0);  // a held level does not re-trigger
}

TEST_F(z80_machine, hold_spends_the_budget_without_running) {
    core.set_input_line(4, 1);
    core.set_input_line(10, 1);
    core.icount = 500;
    core.execute();
    EXPECT_EQ(core.icount, 0);
    EXPECT_EQ(core.pc, 0u);
    EXPECT_EQ(core.nmi_pending, 1);
    core.set_input_line(4, 0);
    EXPECT_EQ(step(), 11 + 4);  // the NMI entry and the first instruction of its handler
}

// A run makes one pass whatever the budget it is entered with, and none under hold, which spends
// the whole budget: `icount` ends at 0 and every register, HALT and a waiting NMI stay as they were.
TEST_F(z80_machine, a_run_makes_one_pass_at_any_budget_and_none_under_hold) {
    struct entry_case {
        bool held;
        int32_t icount;
        uint32_t pc;  // after the run, from a NOP at 0
        int32_t left;
    };
    const entry_case cases[] = {
        {false, 0, 1, -4},
        {false, -5, 1, -9},
        {false, -20'000'000, 1, -20'000'004},  // the overshoot kept as it stands
        {false, z80_core::lowest_count, 1, z80_core::lowest_count - 4},
        {false, z80_core::lowest_count - 1, 1, z80_core::lowest_count - 4},  // lifted clear of the wrap
        {false, INT32_MIN, 1, z80_core::lowest_count - 4},
        {true, -5, 0, 0},
        {true, 100, 0, 0},
        {true, INT32_MIN, 0, 0},
    };
    for (const entry_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.held ? "held, " : "") << c.icount);
        core.start();
        core.set_input_line(z80_core::hold_line, c.held);
        if (c.held) {
            core.set_input_line(z80_core::nmi_line, 1);
            core.halted = 1;
        }
        core.icount = 0;  // as a held run leaves it
        state_writer before;
        core.save_state(before);
        bus.log.clear();
        bus.logging = true;
        core.icount = c.icount;
        core.execute();
        EXPECT_EQ(core.pc, c.pc);
        EXPECT_EQ(core.icount, c.left);
        if (c.held) {
            state_writer after;
            core.save_state(after);
            EXPECT_EQ(after.buffer, before.buffer);
            EXPECT_TRUE(bus.log.empty());
        }
        core.set_input_line(z80_core::nmi_line, 0);
    }
}

// Slices smaller than an instruction, each added to what the last run left, the core run only
// while there is budget: it runs what the slices add up to, never owes more than one
// instruction, and every state it saves loads.
TEST_F(z80_machine, slices_smaller_than_an_instruction_add_up_and_every_saved_state_loads) {
    for (int32_t slice : {1, 3}) {
        SCOPED_TRACE(slice);
        core.start();
        core.icount = 0;
        int64_t given = 0;
        for (int run = 0; run < 3000; ++run) {
            core.icount += slice;
            given += slice;
            if (core.icount > 0) core.execute();
            ASSERT_GT(core.icount, -4) << "run " << run;
            state_writer out;
            core.save_state(out);
            z80_core fresh;
            ASSERT_TRUE(fresh.load_state(out.buffer.data(), out.buffer.size())) << "run " << run;
        }
        EXPECT_EQ(given - core.icount, 4 * int64_t(core.pc)) << "every NOP run, and only those";
    }
}

// Nothing wired: memory reads answer 0xFF (RST 38h) and writes are dropped, each still charged,
// and the run puts the open bus's functions in place of the unset ones.
TEST(z80_cores, a_core_with_no_memory_wired_runs_on_an_open_bus) {
    struct wiring_case {
        bool read_wired, write_wired;
    };
    for (const wiring_case& c :
         {wiring_case{false, false}, wiring_case{true, false}, wiring_case{false, true}}) {
        SCOPED_TRACE(::testing::Message() << c.read_wired << c.write_wired);
        z80_core core;
        core.start();
        z80_test_bus bus;
        bus.ram.fill(0xFF);
        if (c.read_wired || c.write_wired) bus.attach(core);
        if (!c.read_wired) core.bus.read8 = nullptr;
        if (!c.write_wired) core.bus.write8 = nullptr;
        core.sp = 0x8000;
        core.icount = 2 * 11;
        core.execute();
        EXPECT_EQ(core.icount, 0);  // two RST 38h, the second at 0x38
        EXPECT_EQ(core.pc, 0x0038u);
        EXPECT_EQ(core.sp, 0x7FFCu);
        if (!c.read_wired) {
            EXPECT_EQ(core.bus.read8, &z80_core::open_bus_read8);
        }
        if (!c.write_wired) {
            EXPECT_EQ(core.bus.write8, &z80_core::dropped_write8);
            EXPECT_EQ(bus.ram[0x7FFF], 0xFF) << "no write reached the memory";
        } else {
            EXPECT_EQ(bus.ram[0x7FFF], 0x00) << "the return address pushed";
        }
    }
}

// Any count is a budget: a state saved with it set, from a callback inside the run (which then
// ends the slice, as a scheduler does) and after the run loads into a fresh core.
TEST(z80_budget, a_state_saved_around_a_run_on_any_budget_loads) {
    struct saving_bus {
        z80_core* core;
        int reads = 0;
        std::vector<uint8_t> during;
    };
    for (int32_t budget : {1 << 30, INT32_MAX, INT32_MIN, z80_core::lowest_count - 1, 0, 1}) {
        SCOPED_TRACE(budget);
        z80_core core;
        core.start();
        saving_bus bus{&core, 0, {}};
        core.bus = {[](void* user, uint16_t) -> uint8_t {
                        auto* b = static_cast<saving_bus*>(user);
                        if (++b->reads == 3) {
                            state_writer out;
                            b->core->save_state(out);
                            b->during = out.buffer;
                            b->core->icount = 0;
                        }
                        return 0x00;
                    },
                    nullptr, nullptr, nullptr, &bus};
        core.icount = budget;
        auto loads = [](const std::vector<uint8_t>& block) {
            z80_core fresh;
            return fresh.load_state(block.data(), block.size());
        };
        state_writer before;
        core.save_state(before);
        EXPECT_TRUE(loads(before.buffer));
        core.execute();
        state_writer after;
        core.save_state(after);
        EXPECT_TRUE(loads(after.buffer));
        if (!bus.during.empty()) {
            EXPECT_TRUE(loads(bus.during));
        }
        EXPECT_EQ(bus.reads, budget > 8 ? 3 : 1);
        EXPECT_LE(core.icount, 0);
        EXPECT_GE(core.icount, std::max(std::min(budget, 0), z80_core::lowest_count) - 4);
    }
}

// Flat memory whose `at`-th access (1 = the first, reads and writes alike) calls `act` on the core.
struct acting_memory {
    z80_core* core = nullptr;
    std::array<uint8_t, 65536> ram{};
    int accesses = 0;
    int at = 0;
    std::function<void(z80_core&)> act;

    void attach(z80_core& c) {
        core = &c;
        attach_acting_memory(c, *this);
    }
    void access() {
        if (++accesses == at) act(*core);
    }
};

// Runs a core whose memory acts and one whose memory does not through the same four slices:
// after each, the two states and memories are alike.
void run_alike(acting_memory& acting, acting_memory& reference) {
    for (int slice = 0; slice < 4; ++slice) {
        acting.core->icount = reference.core->icount = 20 + 9 * slice;
        acting.core->execute();
        reference.core->execute();
        state_writer a, r;
        acting.core->save_state(a);
        reference.core->save_state(r);
        ASSERT_EQ(a.buffer, r.buffer) << "slice " << slice;
        ASSERT_TRUE(acting.ram == reference.ram) << "slice " << slice;
    }
}

// A callback may write any count into the budget (the scheduler ends a slice from inside one by
// setting it to 0), the acknowledge too: the accesses after it are charged from the count it
// left, and the run ends by that count. One below lowest_count is taken as lowest_count, so that
// no charge wraps. The state the run leaves loads.
TEST(z80_budget, a_callback_that_moves_the_budget_is_charged_from_the_count_it_leaves) {
    struct move_case {
        const char* name;
        int at;  // the memory access that writes the count; 0: the acknowledge
        int32_t budget, count;
        int32_t left;  // the budget when the run returns
        uint32_t pc;
    };
    // PUSH BC (11 T-states: its fetch, one internal cycle, two writes), then NOPs; or the IM 1
    // entry (7 internal T-states and two writes) and the NOP at 0x38.
    const move_case cases[] = {
        {"the push's first write ends the slice", 2, 100, 0, -6, 1},
        {"its second write takes the budget below 0", 3, 100, -50, -53, 1},
        {"the push's opcode fetch lengthens the run", 1, 11, 19, 0, 3},
        {"the rest of the push", 2, 100, 6, 0, 1},
        {"INT32_MIN", 2, 100, INT32_MIN, z80_core::lowest_count - 6, 1},
        {"INT32_MIN at the fetch, which still reads the push", 1, 100, INT32_MIN, z80_core::lowest_count - 11,
         1},
        {"just below the lowest count", 2, 100, z80_core::lowest_count - 1, z80_core::lowest_count - 6, 1},
        {"the lowest count", 2, 100, z80_core::lowest_count, z80_core::lowest_count - 6, 1},
        {"INT32_MIN from the acknowledge", 0, 100, INT32_MIN, z80_core::lowest_count - 17, 0x39},
        {"a debt from the acknowledge", 0, 100, -50, -67, 0x39},
    };
    for (const move_case& c : cases) {
        SCOPED_TRACE(c.name);
        z80_core core;
        acting_memory memory;
        memory.attach(core);
        memory.ram[0] = 0xC5;
        core.sp = 0x8000;
        const auto write_count = [&](z80_core& k) { k.icount = c.count; };
        if (c.at != 0) {
            memory.at = c.at;
            memory.act = write_count;
        } else {
            core.exec = &memory;
            memory.act = write_count;
            core.acknowledge = [](void* exec, int32_t) -> uint32_t {
                auto* m = static_cast<acting_memory*>(exec);
                m->act(*m->core);
                return 0;
            };
            core.im = 1;
            core.iff1 = core.iff2 = 1;
            core.set_input_line(z80_core::irq_line, 1);
        }
        core.icount = c.budget;
        core.execute();
        EXPECT_EQ(core.icount, c.left);
        EXPECT_EQ(core.pc, c.pc);
        state_writer out;
        core.save_state(out);
        EXPECT_TRUE(z80_core{}.load_state(out.buffer.data(), out.buffer.size()));
    }
}

// LD A,(0x4000); INC A; LD (0x4000),A; PUSH AF; POP BC; JR back to the start: the tests below run
// it.
const std::initializer_list<uint8_t> counting_loop = {0x3A, 0x00, 0x40, 0x3C, 0x32, 0x00,
                                                      0x40, 0xF5, 0xC1, 0x18, 0xF5};

// From inside its own run a callback cannot reach the entries that would change the core under
// the instruction under way: a load is refused (false, the reader failed at the block's start),
// start, reset and execute do nothing, and the run goes on as one without them does.
TEST(z80_callbacks, the_cores_own_entries_are_refused_from_inside_its_run) {
    const std::initializer_list<uint8_t> program = counting_loop;
    std::vector<uint8_t> block;  // another core's, elsewhere
    {
        z80_core other;
        other.start();
        other.pc = 0x1234;
        other.af = 0x5500;
        other.sp = 0x4000;
        state_writer out;
        other.save_state(out);
        block = out.buffer;
    }
    struct entry_case {
        const char* what;
        std::function<bool(z80_core&)> act;  // true: refused as it should be
    };
    const entry_case cases[] = {
        {"load_state from a reader",
         [&](z80_core& core) {
             state_reader in(block.data(), block.size());
             return !core.load_state(in) && in.failed && in.position == 0;
         }},
        {"load_state of a payload",
         [&](z80_core& core) { return !core.load_state(block.data(), block.size()); }},
        {"start", [](z80_core& core) { return core.start(), true; }},
        {"reset", [](z80_core& core) { return core.reset(), true; }},
        {"execute", [](z80_core& core) { return core.execute(), true; }},
    };
    for (const entry_case& c : cases) {
        for (int act_at : {2, 9, 14}) {
            SCOPED_TRACE(::testing::Message() << c.what << " at access " << act_at);
            z80_core acting, reference;
            acting_memory acting_ram, reference_ram;
            acting_ram.attach(acting);
            reference_ram.attach(reference);
            for (acting_memory* memory : {&acting_ram, &reference_ram}) {
                memory->core->start();
                memory->core->sp = 0x8000;
                std::copy(program.begin(), program.end(), memory->ram.begin());
            }
            bool refused = false;
            acting_ram.at = act_at;
            acting_ram.act = [&](z80_core& core) { refused = c.act(core); };
            ASSERT_NO_FATAL_FAILURE(run_alike(acting_ram, reference_ram));
            EXPECT_TRUE(refused);
            // Between runs the same entries are the owner's again.
            EXPECT_TRUE(acting.load_state(block.data(), block.size()));
            EXPECT_EQ(acting.pc, 0x1234u);
        }
    }
}

struct callback_threw {};

// Each entry works on a core that ends a run through a throw or was made inside one: a state it
// saves loads into a fresh core and into itself, reset and start take it back to 0, and a run
// from there executes.
void expect_usable(z80_core& core) {
    state_writer out;
    core.save_state(out);
    EXPECT_TRUE(z80_core{}.load_state(out.buffer.data(), out.buffer.size()));
    EXPECT_TRUE(core.load_state(out.buffer.data(), out.buffer.size()));
    state_writer again;
    core.save_state(again);
    EXPECT_EQ(again.buffer, out.buffer);
    core.pc = 0x0100;
    core.reset();
    EXPECT_EQ(core.pc, 0u) << "reset refused";
    core.af = 0x1234;
    core.start();
    EXPECT_EQ(core.af, 0x0040u) << "start refused";
    core.sp = 0x8000;
    core.icount = 40;
    core.execute();
    EXPECT_NE(core.pc, 0u) << "the run was refused";
    EXPECT_LE(core.icount, 0);
}

// A callback that throws ends the run at its access, the throw passing through to the caller:
// nothing is left marked as running, so load, reset, start and execute all work again.
TEST(z80_callbacks, a_throw_from_a_callback_leaves_the_core_usable) {
    for (int act_at : {1, 2, 9, 14}) {
        SCOPED_TRACE(::testing::Message() << "at access " << act_at);
        z80_core core;
        acting_memory ram;
        ram.attach(core);
        core.start();
        core.sp = 0x8000;
        std::copy(counting_loop.begin(), counting_loop.end(), ram.ram.begin());
        ram.at = act_at;
        ram.act = [](z80_core&) { throw callback_threw{}; };
        core.icount = 1000;
        EXPECT_THROW(core.execute(), callback_threw);
        expect_usable(core);
    }
}

// A core copied or assigned from inside its own run is a core between runs: the copy runs, resets,
// starts and loads, and the source goes on as one never copied; assigned back after the run, the
// copy locks nothing.
TEST(z80_callbacks, a_core_copied_inside_its_run_is_a_core_between_runs) {
    for (int act_at : {2, 9, 14}) {
        SCOPED_TRACE(::testing::Message() << "at access " << act_at);
        z80_core acting, reference, assigned;
        std::optional<z80_core> copied;
        acting_memory acting_ram, reference_ram;
        acting_ram.attach(acting);
        reference_ram.attach(reference);
        for (acting_memory* memory : {&acting_ram, &reference_ram}) {
            memory->core->start();
            memory->core->sp = 0x8000;
            std::copy(counting_loop.begin(), counting_loop.end(), memory->ram.begin());
        }
        acting_ram.at = act_at;
        acting_ram.act = [&](z80_core& core) {
            copied.emplace(core);
            assigned = core;
        };
        ASSERT_NO_FATAL_FAILURE(run_alike(acting_ram, reference_ram));
        ASSERT_TRUE(copied.has_value());
        for (z80_core* copy : {&*copied, &assigned}) {
            SCOPED_TRACE(copy == &*copied ? "copy" : "assigned");
            expect_usable(*copy);  // on the acting core's memory, its act spent
        }
        acting = *copied;
        expect_usable(acting);
    }
}

// A line a callback changes inside a run is looked at before the next instruction, as one
// changed between runs would be: LD A,(0x4000) at 0x0200 raises it from its operand read.
TEST(z80_lines, a_line_raised_by_a_callback_inside_a_run_is_taken_before_the_next_instruction) {
    struct raising_bus {
        z80_core* core;
        std::array<uint8_t, 65536> ram{};
        int32_t line = 0;
    };
    struct raise_case {
        const char* name;
        int32_t line;
        uint16_t pc;     // after the run
        int32_t left;    // the budget left
        uint16_t stack;  // the return address pushed, 0 for none
    };
    // 13 T-states for the load; NMI entry 11, IM 1 entry 13, then NOPs to the end of the budget.
    const raise_case cases[] = {
        {"nmi", z80_core::nmi_line, 0x0066 + 19, 100 - 13 - 11 - 4 * 19, 0x0203},
        {"irq", z80_core::irq_line, 0x0038 + 19, 100 - 13 - 13 - 4 * 19, 0x0203},
        {"hold", z80_core::hold_line, 0x0203, 0, 0},
    };
    for (const raise_case& c : cases) {
        SCOPED_TRACE(c.name);
        z80_core core;
        raising_bus bus{&core};
        bus.line = c.line;
        bus.ram[0x0200] = 0x3A;  // LD A,(0x4000), then NOPs
        bus.ram[0x0201] = 0x00;
        bus.ram[0x0202] = 0x40;
        core.bus = {[](void* user, uint16_t a) {
                        auto* b = static_cast<raising_bus*>(user);
                        if (a == 0x4000) b->core->set_input_line(b->line, 1);
                        return b->ram[a];
                    },
                    [](void* user, uint16_t a, uint8_t v) { static_cast<raising_bus*>(user)->ram[a] = v; },
                    nullptr, nullptr, &bus};
        core.pc = 0x0200;
        core.sp = 0x8000;
        core.im = 1;
        core.iff1 = core.iff2 = 1;
        core.icount = 100;
        core.execute();
        EXPECT_EQ(core.pc, c.pc);
        EXPECT_EQ(core.icount, c.left);
        EXPECT_EQ(core.nmi_pending, 0);
        EXPECT_EQ(core.sp, c.stack ? 0x7FFEu : 0x8000u);
        if (c.stack) {
            EXPECT_EQ(bus.ram[0x7FFE] | bus.ram[0x7FFF] << 8, c.stack);
        }
    }
}

TEST_F(z80_machine, ei_delays_the_interrupt_by_one_instruction_and_chains_of_ei_keep_delaying) {
    bus.load(0, {0xED, 0x56, 0xF3, 0xFB, 0xFB, 0xFB, 0x00, 0x00});  // IM 1; DI; EI; EI; EI; NOP; NOP
    core.sp = 0x8000;
    core.set_input_line(0, 1);
    step();
    step();
    for (int k = 0; k < 3; ++k) {
        step();
        EXPECT_NE(core.pc, 0x0038u) << "taken inside the EI run";
    }
    EXPECT_EQ(step(), 4);  // the NOP after the last EI
    EXPECT_EQ(core.pc, 7u);
    EXPECT_EQ(step(), 13 + 4);  // the entry, then the handler's first opcode (a NOP at 0x38)
    EXPECT_EQ(top_of_stack(), 0x0007);
    EXPECT_EQ(core.iff1 | core.iff2, 0);
}

TEST_F(z80_machine, halt_repeats_its_fetch_until_an_interrupt_returns_past_it) {
    bus.load(0x1000, {0x76, 0xAA});
    core.pc = 0x1000;
    core.sp = 0x8000;
    core.im = 1;
    core.iff1 = core.iff2 = 1;
    step();
    bus.logging = true;
    const uint8_t r = core.r;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(step(), 4);
    EXPECT_EQ(core.pc, 0x1001u);
    EXPECT_EQ(uint8_t(core.r - r), 3);
    ASSERT_EQ(bus.log.size(), 3u);
    EXPECT_EQ(bus.log[0].address, 0x1001);  // the byte after HALT, read and discarded
    core.set_input_line(0, 1);
    EXPECT_EQ(step(), 13 + 4);
    EXPECT_FALSE(core.halted);
    EXPECT_EQ(top_of_stack(), 0x1001);
}

TEST_F(z80_machine, nmi_is_taken_whatever_the_enables_and_keeps_iff2_for_retn) {
    bus.load(0, {0xFB, 0x76});                 // EI; HALT
    bus.load(0x66, {0xED, 0x57, 0xED, 0x45});  // LD A,I (P/V = IFF2); RETN
    core.sp = 0x8000;
    step();
    core.set_input_line(10, 1);  // right after EI, the NMI is not delayed
    EXPECT_EQ(step(), 11 + 9);
    EXPECT_EQ(core.iff1, 0);
    EXPECT_EQ(core.iff2, 1);
    EXPECT_TRUE(core.F() & z80_core::VF);
    EXPECT_EQ(core.wz, 0x0066u);
    EXPECT_EQ(top_of_stack(), 0x0001);
    step();  // RETN restores IFF1 from IFF2
    EXPECT_EQ(core.iff1, 1);
    EXPECT_EQ(core.pc, 1u);
}

TEST_F(z80_machine, interrupt_modes_decode_the_acknowledge_value) {
    struct mode_case {
        uint8_t im;
        uint32_t vector;
        int tstates;  // of the entry alone
        uint16_t pc;
        bool pushed;
    };
    const mode_case cases[] = {
        {1, 0x00, 13, 0x0038, true},     {2, 0x35, 19, 0x5678, true}, {2, 0xFF, 19, 0x9ABC, true},
        {0, 0x00, 2, 0x4000, false},     {0, 0x12, 2, 0x4000, false}, {0, 0xC31234, 12, 0x1234, false},
        {0, 0xCD1234, 19, 0x1234, true}, {0, 0xFB, 6, 0x4000, false}, {0, 0xFF, 13, 0x0038, true},
        {0, 0x1FF, 13, 0x0038, true},    {0, 0xD7, 13, 0x0010, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "IM " << int(c.im) << " vector 0x" << std::hex << c.vector);
        owner = {};
        SetUp();
        bus.ram.fill(0);
        bus.load(0x1235, {0x78, 0x56});  // I = 0x12, vector 0x35
        bus.load(0x12FF, {0xBC, 0x9A});
        core.i = 0x12;
        core.im = c.im;
        core.pc = 0x4000;
        core.sp = 0x8000;
        core.iff1 = core.iff2 = 1;
        owner.vector = c.vector;
        core.set_input_line(0, 1);
        core.icount = 1;
        core.check_interrupts();
        EXPECT_EQ(1 - core.icount, c.tstates);
        EXPECT_EQ(core.pc, c.pc);
        EXPECT_EQ(core.wz, c.pc);
        EXPECT_EQ(core.sp, c.pushed ? 0x7FFEu : 0x8000u);
        EXPECT_EQ(core.iff1, c.vector == 0xFB);
        EXPECT_EQ(owner.acknowledges, 1);
    }
}

TEST_F(z80_machine, im2_table_read_wraps_at_the_top_of_memory) {
    bus.load(0xFFFF, {0x34});
    bus.load(0x0000, {0x12});
    core.i = 0xFF;
    core.im = 2;
    core.sp = 0x8000;
    core.iff1 = 1;
    owner.vector = 0xFF;
    core.set_input_line(0, 1);
    core.icount = 100;
    core.check_interrupts();
    EXPECT_EQ(core.pc, 0x1234u);
}

TEST_F(z80_machine, a_repeating_block_instruction_is_interruptible_between_steps) {
    bus.load(0x2000, {0xED, 0xB0});  // LDIR
    core.pc = 0x2000;
    core.sp = 0x8000;
    core.hl = 0x3000;
    core.de = 0x4000;
    core.bc = 3;
    core.im = 1;
    core.iff1 = 1;
    EXPECT_EQ(step(), 21);
    core.set_input_line(0, 1);
    step();
    EXPECT_EQ(top_of_stack(), 0x2000);  // the ED byte
}

TEST_F(z80_machine, refresh_counter_counts_every_opcode_fetch_and_entry) {
    struct r_case {
        std::vector<uint8_t> code;
        int r_steps;
        int tstates;
    };
    const r_case cases[] = {
        {{0x00}, 1, 4},
        {{0xCB, 0x00}, 2, 8},
        {{0xED, 0x00}, 2, 8},
        {{0xDD, 0x00}, 2, 8},
        {{0xDD, 0xDD, 0xDD, 0xDD, 0x00}, 5, 20},
        {{0xDD, 0xFD, 0x21, 0x34, 0x12}, 3, 18},
        {{0xDD, 0xCB, 0x05, 0x06}, 2, 23},
        {{0xDD, 0xED, 0x00}, 3, 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "first byte 0x" << std::hex << int(c.code[0]) << " length " << c.code.size());
        core.start();
        bus.ram.fill(0);
        for (size_t k = 0; k < c.code.size(); ++k) bus.ram[k] = c.code[k];
        core.r = 0x7E;
        core.icount = c.tstates;  // exactly the instruction, prefixes and all
        core.execute();
        EXPECT_EQ(core.icount, 0);
        EXPECT_EQ(core.r, uint8_t(0x7E + c.r_steps));
        EXPECT_EQ(core.pc, c.code.size());
    }
    EXPECT_EQ(core.iy, 0xFFFFu);
}

TEST_F(z80_machine, only_the_last_prefix_picks_the_index_register) {
    bus.load(0, {0xDD, 0xFD, 0x21, 0x34, 0x12, 0xFD, 0xDD, 0x21, 0x78, 0x56});
    core.icount = 18;
    core.execute();
    EXPECT_EQ(core.iy, 0x1234u);
    EXPECT_EQ(core.ix, 0xFFFFu);
    core.icount = 18;
    core.execute();
    EXPECT_EQ(core.ix, 0x5678u);
    EXPECT_EQ(core.icount, 0);
}

TEST_F(z80_machine, ld_r_a_keeps_bit_7_while_the_count_wraps_in_seven_bits) {
    bus.load(0, {0xED, 0x4F, 0xED, 0x5F});  // LD R,A; LD A,R
    for (uint8_t a : {0xFF, 0x7F}) {
        core.start();
        core.A() = a;
        step();
        step();
        EXPECT_EQ(core.A(), a == 0xFF ? 0x81 : 0x01);
    }
}

TEST_F(z80_machine, unset_ports_read_ff_and_still_cost_their_cycles) {
    core.bus.in8 = nullptr;
    core.bus.out8 = nullptr;
    bus.load(0, {0xDB, 0x10, 0xD3, 0x10});
    EXPECT_EQ(step(), 11);
    EXPECT_EQ(core.A(), 0xFF);
    EXPECT_EQ(step(), 11);
}

// Cycle counts wired other than the constructor's are what every access charges, on and off the
// prefix pages, in a pass of one instruction and in a run of many.
TEST_F(z80_machine, every_access_charges_the_cycle_counts_the_core_is_wired_with) {
    core.m1_cycles = 5;
    core.mem_cycles = 4;
    core.io_cycles = 7;
    struct instruction {
        const char* name;
        uint16_t address;
        std::initializer_list<uint8_t> bytes;
        int tstates;
    };
    const instruction program[] = {
        {"NOP", 0x00, {0x00}, 5},
        {"LD A,n", 0x01, {0x3E, 0x12}, 9},
        {"LD (nn),A", 0x03, {0x32, 0x00, 0x80}, 17},
        {"INC (HL)", 0x06, {0x34}, 14},
        {"OUT (n),A", 0x07, {0xD3, 0x10}, 16},
        {"IN A,(n)", 0x09, {0xDB, 0x10}, 16},
        {"PUSH BC", 0x0B, {0xC5}, 14},
        {"CALL nn", 0x0C, {0xCD, 0x20, 0x00}, 22},
        {"RLC B", 0x20, {0xCB, 0x00}, 10},
        {"NEG", 0x22, {0xED, 0x44}, 10},
        {"LD IX,nn", 0x24, {0xDD, 0x21, 0x34, 0x12}, 18},
        {"LD (IX+d),n", 0x28, {0xDD, 0x36, 0x01, 0x55}, 24},
        {"RET", 0x2C, {0xC9}, 13},
    };
    int total = 0;
    for (const auto& op : program) {
        bus.load(op.address, op.bytes);
        total += op.tstates;
    }
    core.sp = 0x9000;
    core.hl = 0x8100;
    for (const auto& op : program) {
        SCOPED_TRACE(op.name);
        EXPECT_EQ(core.pc, op.address);
        EXPECT_EQ(step(), op.tstates);
    }
    EXPECT_EQ(core.pc, 0x0Fu);
    core.pc = 0;
    core.sp = 0x9000;
    core.icount = total;
    core.execute();
    EXPECT_EQ(core.icount, 0);
    EXPECT_EQ(core.pc, 0x0Fu);
}

// A prefix chain is one instruction: a budget spent inside it does not cut it, each byte is read
// once, and an interrupt raised between the runs waits until the whole instruction is done.
TEST_F(z80_machine, a_prefix_chain_runs_whole_across_the_end_of_the_budget) {
    struct entry_case {
        const char* name;
        int line;
    };
    for (const entry_case& c : {entry_case{"nmi", 10}, entry_case{"irq", 0}}) {
        SCOPED_TRACE(c.name);
        core.start();
        bus.ram.fill(0);
        bus.log.clear();
        bus.load(0x0100, {0xDD, 0xDD, 0xFD, 0x21, 0x34, 0x12});  // LD IY,0x1234 behind three prefixes
        core.pc = 0x0100;
        core.sp = 0x8000;
        core.im = 1;
        core.iff1 = core.iff2 = 1;
        bus.logging = true;
        bus.start_icount = core.icount = 6;  // spent after the second prefix
        core.execute();
        const std::vector<z80_test_bus::access> chain = {
            {z80_test_bus::mem_read, 0x0100, 0xDD, 0},  {z80_test_bus::mem_read, 0x0101, 0xDD, 4},
            {z80_test_bus::mem_read, 0x0102, 0xFD, 8},  {z80_test_bus::mem_read, 0x0103, 0x21, 12},
            {z80_test_bus::mem_read, 0x0104, 0x34, 16}, {z80_test_bus::mem_read, 0x0105, 0x12, 19},
        };
        EXPECT_EQ(bus.log, chain);
        EXPECT_EQ(core.icount, 6 - 22);
        EXPECT_EQ(core.iy, 0x1234u);
        EXPECT_EQ(core.pc, 0x0106u);
        EXPECT_EQ(core.prev_pc, 0x0100u);
        EXPECT_EQ(core.r, 4);

        core.set_input_line(c.line, 1);
        step();
        EXPECT_EQ(top_of_stack(), 0x0106);
        EXPECT_EQ(core.pc, c.line == 10 ? 0x0067u : 0x0039u);
    }
}

// Memory that serves nothing but prefixes must still let a run end: a chain is cut only once it has
// fetched more prefix bytes than there are addresses, and then ends the pass after that byte; the
// next pass starts a chain of its own there.
TEST_F(z80_machine, only_a_chain_longer_than_the_memory_is_cut) {
    struct prefix_stream {
        uint32_t prefixes;  // reads answered DD, FD, DD, ... before the stream turns to INC HL
        uint32_t reads = 0;
    };
    struct chain_case {
        uint32_t prefixes;
        int32_t first_run;  // T-states of a run entered with a budget of 1
        uint32_t hl, iy;    // after a second such run
    };
    const chain_case cases[] = {
        {65536, 4 * 65537 + 2, 0x0001, 0x0000},  // the longest whole chain: FD INC IY, then INC HL
        {65537, 4 * 65537, 0x0001, 0xFFFF},      // cut after its last prefix: INC HL is left alone
        {70000, 4 * 65537, 0x0000, 0x0000},      // the rest of the chain, a chain of its own
    };
    for (const chain_case& c : cases) {
        SCOPED_TRACE(c.prefixes);
        core.start();
        prefix_stream stream{c.prefixes};
        core.bus.user = &stream;
        core.bus.read8 = [](void* user, uint16_t) -> uint8_t {
            auto* s = static_cast<prefix_stream*>(user);
            ++s->reads;
            return s->reads <= s->prefixes ? (s->reads & 1 ? 0xDD : 0xFD) : 0x23;
        };
        core.icount = 1;
        core.execute();
        EXPECT_EQ(1 - core.icount, c.first_run);
        state_writer out;
        core.save_state(out);
        EXPECT_TRUE(z80_core{}.load_state(out.buffer.data(), out.buffer.size())) << "the debt it left";
        EXPECT_EQ(stream.reads, 65537u);
        EXPECT_EQ(core.pc, 1u);
        EXPECT_EQ(core.prev_pc, 0u);
        EXPECT_EQ(core.r, 1);
        core.icount = 1;
        core.execute();
        EXPECT_EQ(core.hl, c.hl);
        EXPECT_EQ(core.ix, 0xFFFFu);
        EXPECT_EQ(core.iy, c.iy);
    }
}

// The longest pass there is: the interrupt entry of mode 2 and the longest chain, every access at
// the most T-states the counts can hold. What it leaves is a debt a state still carries.
TEST_F(z80_machine, the_longest_pass_at_the_slowest_accesses_leaves_a_state_that_loads) {
    core.m1_cycles = core.mem_cycles = core.io_cycles = 255;
    core.bus.read8 = [](void*, uint16_t) -> uint8_t { return 0xDD; };
    core.bus.write8 = [](void*, uint16_t, uint8_t) {};
    core.im = 2;
    core.iff1 = 1;
    core.set_input_line(z80_core::irq_line, 1);
    core.icount = 1;
    core.execute();
    EXPECT_EQ(1 - core.icount, 7 + 4 * 255 + 65537 * 255);
    state_writer out;
    core.save_state(out);
    EXPECT_TRUE(z80_core{}.load_state(out.buffer.data(), out.buffer.size()));
}

}  // namespace

}  // namespace arcade_runtime
