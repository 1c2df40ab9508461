// The run loop against one handler call at a time: inside `run` an instruction's end starts
// the next form itself, and the opcode constant comes from a table by opcode.
// Neither may change anything a slice, a callback or a saved state can see.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "test_rig.h"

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
            if (c.icount > 0 && c.step != 0) (c.*m68000_device::resume_handlers[c.form])();
            while (c.icount > 0) {
                if (c.form >= form_state_illegal) {
                    c.instruction_address = c.pc - 2;
                    c.opcode = c.decoded_opcode;
                }
                (c.*m68000_device::start_handlers[c.form])();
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
        EXPECT_EQ(threaded.cpu->thread_floor, m68000_device::no_threading);
    }
}

// Memory of NOPs behind a reset vector (SSP 0x8000, PC 0x1000), its reads counted; the read
// `save_at` (1 = the first) saves the device's state and ends the slice, as a scheduler would.
struct nop_bus {
    std::vector<uint16_t> words = std::vector<uint16_t>(0x8000, 0x4E71);
    m68000_device* cpu = nullptr;
    int reads = 0;
    int save_at = 0;
    std::vector<uint8_t> during;

    nop_bus() { words[0] = 0x0000, words[1] = 0x8000, words[2] = 0x0000, words[3] = 0x1000; }
    static uint16_t read16(void* user, uint32_t address, uint16_t) {
        auto& bus = *static_cast<nop_bus*>(user);
        if (++bus.reads == bus.save_at) {
            state_writer out;
            bus.cpu->save_state(out);
            bus.during = out.buffer;
            bus.cpu->icount = 0;
        }
        return bus.words[(address & 0xFFFF) >> 1];
    }
    static void write16(void*, uint32_t, uint16_t, uint16_t) {}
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

}  // namespace
