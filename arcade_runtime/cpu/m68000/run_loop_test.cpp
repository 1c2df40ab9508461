// The run loop against one handler call at a time: inside `run` an instruction's end starts
// the next form itself, and the opcode constant comes from a table by opcode.
// Neither may change anything a slice, a callback or a saved state can see.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "test_rig.h"

namespace arcade_runtime {

namespace {

using m68k_test::flat_bus;

TEST(RunLoop, OpcodeConstantTableKeepsTheLineRule) {
    m68000_device cpu;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        // The rule as the constant used to be worked out, from the line of the opcode.
        static constexpr uint8_t kind[16] = {0, 0, 0, 0, 1, 2, 3, 3, 4, 0, 0, 0, 4, 0, 2, 0};
        const uint16_t quick = uint16_t(((op >> 9) - 1) & 7) + 1;
        const uint16_t values[5] = {0, 0x80, quick, uint16_t(int16_t(int8_t(op))), 15};
        cpu.decoded_opcode = uint16_t(op);
        cpu.set_opcode_constant();
        ASSERT_EQ(cpu.opcode_constant, values[kind[op >> 12]]) << std::hex << "opcode 0x" << op;
    }
}

// A program that loops through register, memory and stack moves, an addition, a trap and its
// return, DBF, a subroutine call and a branch back; level 7 interrupts it for a while.
struct machine {
    flat_bus bus;
    std::unique_ptr<m68000_device> cpu = std::make_unique<m68000_device>();
    int64_t time = 0;

    machine() {
        bus.attach(*cpu);
        bus.poke32(0x0, 0x8000);   // SSP
        bus.poke32(0x4, 0x1000);   // PC
        bus.poke32(0x7C, 0x1300);  // level 7 autovector
        bus.poke32(0xBC, 0x1200);  // TRAP #15
        const uint16_t main_code[] = {
            0x7005,                  // 1000 moveq #5,d0
            0x41F9, 0x0000, 0x2000,  // 1002 lea $2000,a0
            0x10C0,                  // 1008 move.b d0,(a0)+
            0x3200,                  // 100A move.w d0,d1
            0xD241,                  // 100C add.w d1,d1
            0x4E4F,                  // 100E trap #15
            0x3F01,                  // 1010 move.w d1,-(a7)
            0x341F,                  // 1012 move.w (a7)+,d2
            0x51C8, 0xFFF2,          // 1014 dbf d0,$1008
            0x4EB9, 0x0000, 0x1100,  // 1018 jsr $1100
            0x6000, 0xFFE0,          // 101E bra $1000
        };
        uint32_t a = 0x1000;
        for (uint16_t w : main_code) bus.poke16(a, w), a += 2;
        bus.poke16(0x1100, 0x2218);  // move.l (a0)+,d1
        bus.poke16(0x1102, 0x4E75);  // rts
        bus.poke16(0x1200, 0x5281);  // addq.l #1,d1
        bus.poke16(0x1202, 0x4E73);  // rte
        bus.poke16(0x1300, 0x4E73);  // rte
        cpu->reset();
    }

    // One slice of `budget`, through `run` or through a loop that calls one handler at a time
    // (what `run` did before it threaded its handlers).
    void slice(int32_t budget, bool threaded) {
        if (time >= 3000 && time < 6000) cpu->set_interrupt_line(7, true);
        if (time >= 6000) cpu->set_interrupt_line(7, false);
        m68000_device& c = *cpu;
        bus.slice_base = time;
        bus.slice_start = budget;
        c.icount = budget;
        if (threaded) {
            c.run();
        } else {
            if (c.overrun > 0) {
                const int32_t left = c.icount - c.overrun;
                c.overrun = left > 0 ? 0 : -left;
                c.icount = left > 0 ? left : 0;
            }
            if (c.icount > 0 && c.step != 0) m68k_test::resume_form(c, c.form);
            while (c.icount > 0) {
                if (c.form >= form_state_illegal) {
                    c.instruction_address = c.pc - 2;
                    c.opcode = c.decoded_opcode;
                }
                m68k_test::start_form(c, c.form);
            }
            if (c.icount < 0) {
                c.overrun = -c.icount;
                c.icount = 0;
            }
        }
        time += budget;
    }
    std::vector<uint8_t> state() const {
        state_writer out;
        cpu->save_state(out);
        return out.buffer;
    }
};

TEST(RunLoop, ThreadedRunMatchesOneHandlerAtATime) {
    struct scheme {
        int32_t budget;
        int retry_at, end_slice_at;  // access indices of the bus hooks, -1: none
    };
    const scheme schemes[] = {{1, -1, -1},    {3, -1, -1},    {4, -1, -1},    {5, -1, -1},
                              {7, -1, -1},    {10, -1, -1},   {13, 40, -1},   {64, -1, 55},
                              {64, 301, 302}, {1000, 17, -1}, {1000, -1, 90}, {2000, -1, -1}};
    for (const scheme& s : schemes) {
        machine threaded, reference;
        for (machine* m : {&threaded, &reference}) {
            m->bus.retry_at = s.retry_at;
            m->bus.end_slice_at = s.end_slice_at;
        }
        int slice = 0;
        while (reference.time < 12000) {
            threaded.slice(s.budget, true);
            reference.slice(s.budget, false);
            ASSERT_EQ(threaded.state(), reference.state()) << "budget " << s.budget << ", slice " << slice;
            ++slice;
        }
        ASSERT_EQ(threaded.bus.log, reference.bus.log) << "budget " << s.budget;
        // The program went round its loop many times, through its trap, and took the interrupt.
        const auto& log = threaded.bus.log;
        EXPECT_GT(std::count_if(log.begin(), log.end(), [](const auto& a) { return a.address == 0x1200; }),
                  50);
        EXPECT_TRUE(
            std::any_of(log.begin(), log.end(), [](const auto& a) { return (a.address & 0x1000000) != 0; }));
        EXPECT_EQ(threaded.cpu->thread_floor.value(), m68000_device::no_threading);
    }
}

// Memory of NOPs behind a reset vector (SSP 0x8000, PC 0x1000), the 64 KiB repeated over the
// address space, its reads counted; the read `save_at` (1 = the first) saves the device's state
// and ends the slice, as a scheduler would, and the read `act_at` calls `act`.
struct nop_bus {
    std::vector<uint16_t> words = std::vector<uint16_t>(0x8000, 0x4E71);
    m68000_device* cpu = nullptr;
    int reads = 0;
    int save_at = 0;
    std::vector<uint8_t> during;
    int act_at = 0;
    std::function<void(m68000_device&)> act;

    nop_bus() { words[0] = 0x0000, words[1] = 0x8000, words[2] = 0x0000, words[3] = 0x1000; }
    void attach(m68000_device& device) {
        cpu = &device;
        device.set_bus({&read16, &write16, this});
    }
    void put(uint32_t address, std::initializer_list<uint16_t> program) {
        for (uint16_t w : program) words[(address & 0xFFFF) >> 1] = w, address += 2;
    }
    static uint16_t read16(void* user, uint32_t address, uint16_t) {
        auto& bus = *static_cast<nop_bus*>(user);
        if (++bus.reads == bus.save_at) {
            state_writer out;
            bus.cpu->save_state(out);
            bus.during = out.buffer;
            bus.cpu->icount = 0;
        }
        if (bus.reads == bus.act_at) bus.act(*bus.cpu);
        return bus.words[(address & 0xFFFF) >> 1];
    }
    static void write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
        uint16_t& word = static_cast<nop_bus*>(user)->words[(address & 0xFFFF) >> 1];
        word = uint16_t((word & ~mem_mask) | (data & mem_mask));
    }
};

std::vector<uint8_t> saved(const m68000_device& d) {
    state_writer out;
    d.save_state(out);
    return out.buffer;
}

bool loads(const std::vector<uint8_t>& block) {
    auto fresh = std::make_unique<m68000_device>();
    return fresh->load_state(block.data(), block.size());
}

// Any count is a budget: a state saved with it written, from a callback inside the run and after
// the run loads into a fresh device. One of 0 or below runs nothing and adds its size to the
// overrun, which stops at INT32_MAX.
TEST(RunLoop, AStateSavedAroundARunOnAnyBudgetLoads) {
    struct budget_case {
        int32_t budget;
        int32_t overrun_before;
        int32_t overrun_after;  // -1: a form's few cycles, whatever they are
    };
    const budget_case cases[] = {
        {1 << 30, 0, -1},
        {INT32_MAX, 0, -1},
        {INT32_MAX, 7, -1},
        {1, 0, -1},
        {0, 0, 0},
        {0, 9, 9},
        {-5, 0, 5},
        {-5, 3, 8},
        {INT32_MIN, 0, INT32_MAX},
        {INT32_MIN, 100, INT32_MAX},
        {-1, INT32_MAX, INT32_MAX},
    };
    for (const budget_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.budget << " owing " << c.overrun_before);
        nop_bus bus;
        auto cpu = std::make_unique<m68000_device>();
        bus.cpu = cpu.get();
        cpu->set_bus({&nop_bus::read16, &nop_bus::write16, &bus});
        cpu->reset();
        cpu->icount = 100;  // the reset sequence and a few NOPs
        cpu->run();
        bus.save_at = bus.reads + 5;
        cpu->overrun = c.overrun_before;
        cpu->icount = c.budget;
        EXPECT_TRUE(loads(saved(*cpu)));
        cpu->run();
        EXPECT_TRUE(loads(saved(*cpu)));
        EXPECT_EQ(cpu->icount, 0);
        if (c.overrun_after >= 0) {
            EXPECT_EQ(cpu->overrun, c.overrun_after);
        } else {
            EXPECT_LE(cpu->overrun, m68000_device::max_overrun);
        }
        if (c.budget > 1000) {
            ASSERT_FALSE(bus.during.empty());
            EXPECT_TRUE(loads(bus.during));
        }
    }
}

// With no bus set (or a record missing a callback) a run reads all ones and drops every write:
// the reset takes its stack and PC from 0xFFFFFFFF, and the core stops on the faults that follow.
TEST(RunLoop, RunsOnAnOpenBusWhereNoCallbackIsSet) {
    for (bool with_reads : {false, true}) {
        SCOPED_TRACE(with_reads);
        nop_bus bus;
        auto cpu = std::make_unique<m68000_device>();
        bus.cpu = cpu.get();
        if (with_reads) cpu->set_bus({&nop_bus::read16, nullptr, &bus});
        cpu->reset();
        for (int slice = 0; slice < 3; ++slice) {
            cpu->icount = 1000;
            cpu->run();
            EXPECT_EQ(cpu->icount, 0);
        }
        for (const m68000_space_t* s : {&cpu->program_space, &cpu->data_space, &cpu->cpu_space}) {
            if (!with_reads) {
                EXPECT_EQ(s->bus.read16, &m68000_device::open_bus_read16);
            }
            EXPECT_EQ(s->bus.write16, &m68000_device::dropped_write16);
        }
        if (with_reads) {
            EXPECT_EQ(cpu->regs[16], 0x8000u) << "the stack pointer from the reset vector";
        } else {
            EXPECT_EQ(cpu->form, form_state_double_fault);
        }
        EXPECT_TRUE(loads(saved(*cpu)));
    }
}

// A device on `bus` reset and run for 100 cycles: on NOPs, to the boundary after the 15th (the
// reset sequence takes 40), nothing owed.
std::unique_ptr<m68000_device> reset_and_run(nop_bus& bus) {
    auto cpu = std::make_unique<m68000_device>();
    bus.attach(*cpu);
    cpu->reset();
    cpu->icount = 40 + 15 * 4;
    cpu->run();
    return cpu;
}

std::unique_ptr<m68000_device> at_a_nop(nop_bus& bus) {
    auto cpu = reset_and_run(bus);
    EXPECT_EQ(cpu->step, 2);
    EXPECT_EQ(cpu->overrun, 0);
    return cpu;
}

// A slice abort gives a new budget once the slice's own is spent. It pays for what the spent one
// ran past, but not for an overrun owed from before: that stays owed, and what the new budget
// is run past joins it.
TEST(RunLoop, ASliceAbortRunsItsWholeBudgetAndTheOverrunOwedStaysOwed) {
    struct abort_case {
        int32_t budget, owed, abort;
        int set_at;  // the read (1 = the run's first) whose callback asks for the abort; 0: before the run
        int nops;
        int32_t overrun;
    };
    const abort_case cases[] = {
        {4, 10, 100, 0, 25, 6},    // nothing run of the budget, 6 owed; the abort's 100 run whole
        {4, 10, 102, 0, 26, 8},    // 2 past the abort's budget, on top of the 6
        {4, 10, 0, 0, 0, 6},       // no abort
        {10, 0, 100, 0, 28, 2},    // the abort pays the 2 the budget ran past first
        {20, 0, 100, 2, 30, 0},    // asked from inside the run
        {20, 30, 100, 0, 25, 10},  // 10 of 30 paid by the budget
    };
    for (const abort_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "budget " << c.budget << ", owing " << c.owed << ", abort "
                                          << c.abort << " at read " << c.set_at);
        nop_bus bus;
        auto cpu = at_a_nop(bus);
        const int reads_before = bus.reads;
        cpu->overrun = c.owed;
        cpu->icount = c.budget;
        if (c.set_at == 0) {
            cpu->slice_abort_cycles = c.abort;
        } else {
            bus.act_at = reads_before + c.set_at;
            bus.act = [&](m68000_device& d) { d.slice_abort_cycles = c.abort; };
        }
        cpu->run();
        EXPECT_EQ(bus.reads - reads_before, c.nops);  // each NOP one fetch
        EXPECT_EQ(cpu->overrun, c.overrun);
        EXPECT_EQ(cpu->icount, 0);
        EXPECT_EQ(cpu->slice_abort_cycles, 0);
        EXPECT_TRUE(loads(saved(*cpu)));
    }
}

// A callback may write any count into `icount`: it is the budget left before the access's own 4
// cycles, what the charges leave below 0 is the overrun (stopping at INT32_MAX), a count within a
// charge of INT32_MIN stops there rather than wrap, and with a retry asked the slice ends with the
// access to make again. Every state saved afterwards loads, and the device runs on.
TEST(RunLoop, AnyCountACallbackWritesEndsTheSliceSoundly) {
    constexpr uint16_t nop = 0x4E71, tas_ind = 0x4AD0;  // TAS (A0): read, 2 idle, write, fetch
    struct count_case {
        uint16_t program;  // filling the memory from 0x1000
        int32_t count;     // written by the first instruction's first access (the run's 7th read)
        bool retry;
        int32_t overrun;
    };
    const count_case cases[] = {
        {nop, INT32_MIN, false, INT32_MAX},
        {nop, INT32_MIN + 3, false, INT32_MAX},  // the charge would wrap
        {nop, INT32_MIN + 4, false, INT32_MAX},
        {nop, -1000, false, 1004},
        {nop, 0, false, 4},
        {nop, 4, false, 0},
        {nop, 5, false, 3},     // one cycle left: the next NOP's fetch runs past it
        {nop, 1000, false, 0},  // 249 NOPs more than the budget gave
        {nop, 2, true, 0},      // a retry never leaves budget to go on with
        {nop, -10, true, 10},
        {nop, INT32_MIN, true, INT32_MAX - 3},
        {tas_ind, INT32_MIN, false, INT32_MAX},
        {tas_ind, 0, false, 10},
        {tas_ind, 2, true, 0},
    };
    for (const count_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.program << std::dec << ": " << c.count
                                          << (c.retry ? " with a retry" : ""));
        nop_bus bus;
        std::fill(bus.words.begin() + 0x800, bus.words.end(), c.program);
        auto cpu = std::make_unique<m68000_device>();
        bus.attach(*cpu);
        cpu->reset();
        bus.act_at = 7;  // the reset sequence reads 6 words
        bus.act = [&](m68000_device& d) {
            d.icount = c.count;
            d.bus_retry = c.retry;
        };
        cpu->icount = 1000;
        cpu->run();
        EXPECT_EQ(cpu->icount, 0);
        EXPECT_EQ(cpu->overrun, c.overrun);
        EXPECT_EQ(cpu->step % 2, c.retry ? 1 : 0);
        EXPECT_EQ(cpu->bus_retry, 0);
        EXPECT_TRUE(loads(saved(*cpu)));
        for (int slice = 0; slice < 3; ++slice) {
            cpu->icount = 50;
            cpu->run();
            ASSERT_TRUE(loads(saved(*cpu))) << "slice " << slice;
        }
    }
}

// The tests below run a counter stored through A0, read back, and around again.
const std::initializer_list<uint16_t> store_loop = {
    0x41F8, 0x2000,  // 1000 lea $2000.w,a0
    0x5280,          // 1004 addq.l #1,d0
    0x20C0,          // 1006 move.l d0,(a0)+
    0x2210,          // 1008 move.l (a0),d1
    0x60F8,          // 100A bra.s $1004
};

// Inside its own run a callback cannot reach the entries that would change the device under the
// handler that called it: a load is refused (false, the reader failed at the block's start),
// reset, start, run and copy assignment do nothing, and the run goes on as one without them.
TEST(RunLoop, ADevicesOwnEntriesAreRefusedFromInsideItsRun) {
    const std::initializer_list<uint16_t> program = store_loop;
    // A device of the same program stopped elsewhere, in the middle of an instruction.
    nop_bus other_bus;
    other_bus.put(0x1000, program);
    auto other = reset_and_run(other_bus);
    other->icount = 150;
    other->run();
    ASSERT_NE(other->step, 0);
    const std::vector<uint8_t> block = saved(*other);

    struct entry_case {
        const char* what;
        std::function<bool(m68000_device&)> act;  // true: refused as it should be
    };
    const entry_case cases[] = {
        {"load_state from a reader",
         [&](m68000_device& d) {
             state_reader in(block.data(), block.size());
             return !d.load_state(in) && in.failed && in.position == 0;
         }},
        {"load_state of a payload",
         [&](m68000_device& d) { return !d.load_state(block.data(), block.size()); }},
        {"reset", [](m68000_device& d) { return d.reset(), true; }},
        {"start", [](m68000_device& d) { return d.start(), true; }},
        {"run", [](m68000_device& d) { return d.run(), true; }},
        {"copy assignment", [&](m68000_device& d) { return d = *other, true; }},
    };
    for (const entry_case& c : cases) {
        for (int act_at : {3, 8, 13}) {
            SCOPED_TRACE(::testing::Message() << c.what << " at read " << act_at);
            nop_bus acting_bus, reference_bus;
            acting_bus.put(0x1000, program);
            reference_bus.put(0x1000, program);
            auto acting = reset_and_run(acting_bus), reference = reset_and_run(reference_bus);
            bool refused = false;
            acting_bus.act_at = acting_bus.reads + act_at;
            acting_bus.act = [&](m68000_device& d) { refused = c.act(d); };
            for (int slice = 0; slice < 5; ++slice) {
                acting->icount = reference->icount = 30 + 7 * slice;
                acting->run();
                reference->run();
                ASSERT_EQ(saved(*acting), saved(*reference)) << "slice " << slice;
                ASSERT_EQ(acting_bus.words, reference_bus.words) << "slice " << slice;
            }
            EXPECT_TRUE(refused);
            EXPECT_FALSE(acting->in_run());
            // Between runs the same entries are the owner's again.
            EXPECT_TRUE(acting->load_state(block.data(), block.size()));
            EXPECT_EQ(saved(*acting), block);
        }
    }
}

struct callback_threw {};

// Each entry works on a device that ends a run through a throw or was made inside one: a state
// it saves loads into a fresh device and into itself, and after a reset, a start and a run it
// runs from its reset vector.
void expect_usable(m68000_device& d, nop_bus& bus) {
    EXPECT_FALSE(d.in_run());
    const std::vector<uint8_t> state = saved(d);
    EXPECT_TRUE(loads(state));
    EXPECT_TRUE(d.load_state(state.data(), state.size()));
    EXPECT_EQ(saved(d), state);
    d.reset();
    EXPECT_EQ(d.form, m68000_device::form_state_reset);
    d.start();
    const int reads = bus.reads;
    d.icount = 200;
    d.run();
    EXPECT_GT(bus.reads, reads) << "the run was refused";
    EXPECT_NE(d.form, m68000_device::form_state_reset);
}

// A callback that throws ends the run at its access, the throw passing through to the caller:
// nothing is left marked as inside the run, so load, reset, start and run all work again.
TEST(RunLoop, AThrowFromACallbackLeavesTheDeviceUsable) {
    for (int act_at : {1, 3, 8, 13}) {
        SCOPED_TRACE(::testing::Message() << "at read " << act_at);
        nop_bus bus;
        bus.put(0x1000, store_loop);
        auto device = reset_and_run(bus);
        bus.act_at = bus.reads + act_at;
        bus.act = [](m68000_device&) { throw callback_threw{}; };
        device->icount = 200;
        EXPECT_THROW(device->run(), callback_threw);
        expect_usable(*device, bus);
    }
}

// A device copied or assigned from inside its own run is a device between runs: the copy runs,
// resets, starts and loads, and the source goes on as one never copied; assigned back after the
// run, the copy locks nothing.
TEST(RunLoop, ADeviceCopiedInsideItsRunIsADeviceBetweenRuns) {
    for (int act_at : {3, 8, 13}) {
        SCOPED_TRACE(::testing::Message() << "at read " << act_at);
        nop_bus acting_bus, reference_bus;
        acting_bus.put(0x1000, store_loop);
        reference_bus.put(0x1000, store_loop);
        auto acting = reset_and_run(acting_bus), reference = reset_and_run(reference_bus);
        std::unique_ptr<m68000_device> copied;
        auto assigned = std::make_unique<m68000_device>();
        acting_bus.act_at = acting_bus.reads + act_at;
        acting_bus.act = [&](m68000_device& d) {
            copied = std::make_unique<m68000_device>(d);
            *assigned = d;
        };
        for (int slice = 0; slice < 5; ++slice) {
            acting->icount = reference->icount = 30 + 7 * slice;
            acting->run();
            reference->run();
            ASSERT_EQ(saved(*acting), saved(*reference)) << "slice " << slice;
        }
        ASSERT_NE(copied, nullptr);
        for (m68000_device* copy : {copied.get(), assigned.get()}) {
            SCOPED_TRACE(copy == copied.get() ? "copy" : "assigned");
            // The copies keep the acting device's bus; its act is spent.
            expect_usable(*copy, acting_bus);
        }
        *acting = *copied;
        expect_usable(*acting, acting_bus);
    }
}

}  // namespace

}  // namespace arcade_runtime
