// What the public vectors do not cover of the exception states and the interrupt logic:
// reset from the vectors, the double fault, interrupts (sample point, level-7 edge,
// acknowledge retried, vectored and autovectored), trace, STOP woken by an interrupt, and
// a differential test of these sequences run straight against one-cycle slices with the
// device saved and loaded at every suspension.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "arcade_runtime/common/state_io.h"
#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

constexpr uint16_t filler = 0x1200;       // MOVE.B D0,D1: a 4-cycle instruction, closing fetch only
constexpr uint16_t move_predec = 0x1300;  // MOVE.B D0,-(A1): closing fetch, then the write
constexpr uint32_t ssp0 = 0x10000;

// Handler addresses by vector.
constexpr uint32_t address_error_handler = 0x3000;
constexpr uint32_t illegal_handler = 0x3100;
constexpr uint32_t trace_handler = 0x3200;
constexpr uint32_t privilege_handler = 0x3300;
constexpr uint32_t autovector_handler(int level) { return 0x3400 + 0x10 * uint32_t(level); }
constexpr uint32_t vector64_handler = 0x3600;

struct machine {
    std::unique_ptr<flat_bus> bus = std::make_unique<flat_bus>();
    std::unique_ptr<m68000_device> cpu = std::make_unique<m68000_device>();
    int64_t time = 0;

    machine() {
        bus->attach(*cpu);
        flat_bus& b = *bus;
        b.poke32(0, ssp0);
        b.poke32(4, 0x1000);
        b.poke32(0x0C, address_error_handler);
        b.poke32(0x10, illegal_handler);
        b.poke32(0x20, privilege_handler);
        b.poke32(0x24, trace_handler);
        for (int level = 0; level <= 7; ++level) b.poke32(0x60 + 4 * uint32_t(level), autovector_handler(level));
        b.poke32(0x100, vector64_handler);
        for (uint32_t a = 0x1000; a < 0x1100; a += 2) b.poke16(a, filler);
        for (uint32_t a = 0x3000; a < 0x3700; a += 2) b.poke16(a, filler);
        cpu->reset();
    }

    // One slice of `budget` cycles through the run loop.
    void slice(int32_t budget) {
        bus->slice_base = time;
        bus->slice_start = budget;
        cpu->icount = budget;
        cpu->run();
        time += budget;
    }
    // Power-on: the reset state (40 cycles) with its last fetch completed.
    void power_on() { slice(40); }
    void set_sr(uint16_t value) {
        cpu->sr = value;
        cpu->select_stack_pointer();
        cpu->update_interrupt();
    }
    uint32_t peek32(uint32_t a) const {
        return uint32_t(bus->peek(a)) << 24 | uint32_t(bus->peek(a + 1)) << 16 | uint32_t(bus->peek(a + 2)) << 8 |
               bus->peek(a + 3);
    }
    uint16_t peek16(uint32_t a) const { return uint16_t(bus->peek(a) << 8 | bus->peek(a + 1)); }
    // The 6-byte frame at the supervisor stack pointer.
    uint16_t stacked_sr() const { return peek16(cpu->regs[16]); }
    uint32_t stacked_pc() const { return peek32(cpu->regs[16] + 2); }
    // Accesses logged since index `from` to CPU space.
    int acknowledges(size_t from = 0) const {
        int n = 0;
        for (size_t i = from; i < bus->log.size(); ++i) n += (bus->log[i].address >> 24) == 1;
        return n;
    }
};

// ---- reset and double fault ----

TEST(Reset, LoadsStackPointerAndPcFromTheVectors) {
    machine m;
    m.cpu->sr = 0x8015;  // T set, user mode: reset must leave neither
    m.cpu->form = form_move_b_dn_absl;  // a suspended instruction is dropped
    m.cpu->step = 3;
    m.cpu->reset();
    m.power_on();
    const m68000_device& c = *m.cpu;
    EXPECT_EQ(c.regs[16], ssp0);
    EXPECT_EQ(c.sp_slot, 16u);
    EXPECT_EQ(c.sr, 0x2715);
    EXPECT_EQ(c.pc, 0x1002u);
    EXPECT_EQ(c.address_unit, 0x1004u);
    EXPECT_EQ(c.ir, filler);
    EXPECT_EQ(c.decoded_opcode, filler);
    EXPECT_EQ(c.bus_data, filler);
    EXPECT_EQ(c.pending_form, 0u);
    // The last fetch spent the budget: the state is suspended behind it.
    EXPECT_EQ(c.form, form_state_reset);
    EXPECT_EQ(c.step, 12);
    const uint32_t want[] = {0, 2, 4, 6, 0x1000, 0x1002};
    ASSERT_EQ(m.bus->log.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(m.bus->log[i].kind, 'r');
        EXPECT_EQ(m.bus->log[i].address, want[i]);
        EXPECT_EQ(m.bus->log[i].position, int64_t(16 + 4 * i));
        EXPECT_EQ(m.bus->log[i].status, 0x12);
    }
    m.slice(4);  // the reset ends, the first instruction runs
    EXPECT_EQ(m.cpu->data_in, filler);
    EXPECT_EQ(m.cpu->form, form_move_b_dn_dn);
    EXPECT_EQ(m.cpu->pc, 0x1004u);
    EXPECT_EQ(m.cpu->step, 2);
}

TEST(DoubleFault, OddResetPcHaltsUntilTheNextReset) {
    machine m;
    m.bus->poke32(4, 0x1001);
    m.slice(100);
    EXPECT_EQ(m.cpu->form, form_state_double_fault);
    EXPECT_EQ(m.bus->log.size(), 5u);  // the vectors and the faulting fetch
    for (int i = 0; i < 5; ++i) m.slice(1000);
    EXPECT_EQ(m.cpu->form, form_state_double_fault);
    EXPECT_EQ(m.bus->log.size(), 5u);
    m.cpu->set_interrupt_line(7, true);  // not even a level-7 interrupt wakes it
    m.slice(1000);
    EXPECT_EQ(m.cpu->form, form_state_double_fault);
    EXPECT_EQ(m.bus->log.size(), 5u);
    m.cpu->set_interrupt_line(7, false);
    m.bus->poke32(4, 0x1000);
    m.cpu->reset();
    m.power_on();
    EXPECT_EQ(m.cpu->pc, 0x1002u);
}

TEST(DoubleFault, AddressErrorAtAnOddSupervisorStackHalts) {
    machine m;
    m.bus->poke32(0, 0x10001);  // odd SSP
    m.bus->poke16(0x1000, 0x4AFC);  // ILLEGAL
    m.power_on();
    m.slice(200);
    EXPECT_EQ(m.cpu->form, form_state_double_fault);
    for (const auto& a : m.bus->log) EXPECT_NE(a.kind, 'w') << "an odd word write reached the bus";
}

TEST(AddressError, OddVectorOfAGroup1Exception) {
    machine m;
    m.bus->poke32(0x10, 0x3101);  // odd illegal-instruction handler
    m.bus->poke16(0x1000, 0x4AFC);
    m.power_on();
    m.slice(32 + 50);  // the illegal state up to its faulting fetch, then the address error
    // The illegal frame (6 bytes), then the address-error frame (14 bytes) below it.
    EXPECT_EQ(m.cpu->regs[16], ssp0 - 20);
    EXPECT_EQ(m.peek32(m.cpu->regs[16] + 2), 0x3101u);  // the access address
    EXPECT_EQ(m.peek16(m.cpu->regs[16] + 6), 0x4AFC);     // the instruction word
    EXPECT_EQ(m.peek16(m.cpu->regs[16]), (0x4AFC & 0xFFE0) | 0x12 | 4);
    EXPECT_EQ(m.peek32(m.cpu->regs[16] + 10), 0x10u);  // pc held the vector address
    EXPECT_EQ(m.cpu->pc, address_error_handler + 2);
    EXPECT_EQ(m.cpu->step, 22);  // behind its last fetch
}

// ---- interrupts ----

TEST(Interrupt, AutovectorAtTheInstructionBoundary) {
    machine m;
    m.power_on();
    m.set_sr(0x2000);
    m.cpu->set_interrupt_line(3, true);
    const size_t before = m.bus->log.size();
    m.slice(4 + 44);
    const m68000_device& c = *m.cpu;
    EXPECT_EQ(c.pc, autovector_handler(3) + 2);
    EXPECT_EQ(c.sr & 0xFF00, 0x2300);
    EXPECT_EQ(c.regs[16], ssp0 - 6);
    EXPECT_EQ(m.stacked_sr() & 0xFF00, 0x2000);
    EXPECT_EQ(m.stacked_pc(), 0x1002u);  // the instruction after the one that ran
    EXPECT_EQ(c.interrupt_form, 0u);     // the mask now hides level 3
    EXPECT_EQ(c.form, form_state_interrupt);
    EXPECT_EQ(c.step, 16);  // behind its last fetch
    // fetch, write, acknowledge, 2 writes, vector, 2 fetches
    ASSERT_EQ(m.bus->log.size(), before + 9);
    const bus_access& ack = m.bus->log[before + 2];
    EXPECT_EQ(ack.kind, 'r');
    EXPECT_EQ(ack.address, 0x1000000u | 0xFFFFF6u);
    EXPECT_EQ(ack.mem_mask, 0x00FF);
    EXPECT_EQ(ack.position, m.bus->log[before].position + 4 + 6 + 4);
    EXPECT_EQ(m.bus->log[before + 5].address, 0x6Cu);  // vector 27
    EXPECT_EQ(m.bus->log[before + 8].position, m.bus->log[before].position + 4 + 40);
}

TEST(Interrupt, VectorNumberFromTheAcknowledge) {
    machine m;
    m.bus->cpu_space_read = [](uint32_t address) { return uint16_t(address == 0x1FFFFFA ? 0x40 : 0xFFFF); };
    m.power_on();
    m.set_sr(0x2000);
    m.cpu->set_interrupt_line(5, true);
    m.slice(4 + 44);
    EXPECT_EQ(m.cpu->pc, vector64_handler + 2);
    EXPECT_EQ(m.cpu->sr & 0xFF00, 0x2500);
}

TEST(Interrupt, NotTakenAtOrBelowTheMask) {
    machine m;
    m.power_on();
    m.set_sr(0x2300);
    m.cpu->set_interrupt_line(3, true);
    m.slice(400);
    EXPECT_LT(m.cpu->pc, 0x1100u);
    EXPECT_EQ(m.acknowledges(), 0);
    m.cpu->set_interrupt_line(4, true);  // the highest asserted line counts
    m.slice(4 + 44);
    EXPECT_EQ(m.cpu->sr & 0x0700, 0x0400);
}

// The sample point decides: MOVE.B D0,D1 samples before its closing fetch, so a request
// raised while it is suspended there waits for the next instruction; MOVE.B D0,-(A1)
// samples after it (before its write), so the request is taken after this instruction.
TEST(Interrupt, RaisedWhileSuspendedAtTheClosingFetch) {
    for (const bool sample_after_fetch : {false, true}) {
        machine m;
        if (sample_after_fetch) m.bus->poke16(0x1000, move_predec);
        m.cpu->regs[9] = 0x8000;
        m.power_on();
        m.set_sr(0x2000);
        m.slice(4);  // the first instruction stops right behind its closing fetch
        ASSERT_EQ(m.cpu->step, 2) << sample_after_fetch;
        m.cpu->set_interrupt_line(2, true);
        m.slice(200);
        // The frame of the interrupt tells where it was taken.
        EXPECT_EQ(m.cpu->regs[16], ssp0 - 6) << sample_after_fetch;
        EXPECT_EQ(m.stacked_pc(), sample_after_fetch ? 0x1002u : 0x1004u) << sample_after_fetch;
        EXPECT_EQ(m.cpu->sr & 0x0700, 0x0200);
    }
}

TEST(Interrupt, Level7IsTakenOnItsRisingEdgeOnly) {
    machine m;
    m.power_on();  // mask 7
    m.cpu->set_interrupt_line(6, true);
    m.slice(200);
    EXPECT_EQ(m.acknowledges(), 0);  // level 6 is masked
    m.cpu->set_interrupt_line(7, true);
    EXPECT_EQ(m.cpu->level7_edge, 1u);
    EXPECT_EQ(m.cpu->interrupt_form, 0x07000004u);
    m.slice(4 + 44);
    EXPECT_EQ(m.acknowledges(), 1);
    EXPECT_EQ(m.cpu->pc, autovector_handler(7) + 2);
    EXPECT_EQ(m.cpu->level7_edge, 0u);
    EXPECT_EQ(m.cpu->interrupt_form, 0u);
    m.slice(400);  // held at 7 with mask 7: no second interrupt
    EXPECT_EQ(m.acknowledges(), 1);
    m.cpu->set_interrupt_line(7, false);
    m.slice(40);
    m.cpu->set_interrupt_line(7, true);  // a new edge
    m.slice(4 + 44);
    EXPECT_EQ(m.acknowledges(), 2);
    EXPECT_EQ(m.cpu->regs[16], ssp0 - 12);
    EXPECT_EQ(m.cpu->pc, autovector_handler(7) + 2);
}

// A retry the acknowledge's callback asks for ends the slice at the acknowledge whatever count it
// leaves, in a run of instructions or waking from STOP: the request is taken there (never left
// for a later access), a state saved then loads, and the next slice makes the acknowledge again.
TEST(Interrupt, AcknowledgeRepeatedAfterRetryAtAnyCount) {
    struct retry_case {
        const char* what;
        int32_t left;  // the count the callback leaves
        bool stopped;  // the interrupt wakes STOP
    };
    const retry_case cases[] = {
        {"budget zeroed (the board's E-clock wait)", 0, false},
        {"1000 left", 1000, false},
        {"a debt of 100", -100, false},
        {"1000 left, woken from STOP", 1000, true},
    };
    for (const retry_case& c : cases) {
        SCOPED_TRACE(c.what);
        machine m;
        int calls = 0;
        m.bus->cpu_space_read = [&m, &calls, &c](uint32_t) -> uint16_t {
            if (calls++ == 0) {
                m.bus->cpu->icount = c.left;
                m.bus->cpu->bus_retry = 1;
                return 0;
            }
            return 0xFFFF;
        };
        if (c.stopped) {
            m.bus->poke16(0x1000, 0x4E72);  // stop #$2000
            m.bus->poke16(0x1002, 0x2000);
        }
        m.power_on();
        m.set_sr(0x2000);
        if (c.stopped) {
            m.slice(100);
            EXPECT_TRUE(m.cpu->stopped());
        }
        m.cpu->set_interrupt_line(4, true);
        m.slice(5000);
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(m.cpu->form, form_state_interrupt);
        EXPECT_EQ(m.cpu->step, 3);  // access 2 (the acknowledge) to be made again
        EXPECT_EQ(m.cpu->bus_retry, 0);
        EXPECT_EQ(m.cpu->icount, 0);
        EXPECT_EQ(m.cpu->overrun, c.left < 0 ? -c.left : 0);
        state_writer out;
        m.cpu->save_state(out);
        m68000_device loaded;
        EXPECT_TRUE(loaded.load_state(out.buffer.data(), out.buffer.size()));

        m.slice(c.left < 0 ? 44 - 6 - 4 - c.left : 44 - 6 - 4);  // the acknowledge again and the rest
        EXPECT_EQ(calls, 2);
        EXPECT_EQ(m.acknowledges(), 2);
        EXPECT_EQ(m.stacked_pc(), c.stopped ? 0x1004u : 0x1002u);
        EXPECT_EQ(m.stacked_sr() & 0xFF00, 0x2000);
        EXPECT_EQ(m.cpu->pc, autovector_handler(4) + 2);
        EXPECT_EQ(m.cpu->step, 16);
    }
}

// ---- trace ----

TEST(Trace, TakenAfterAnInstructionRunWithTSet) {
    machine m;
    m.power_on();
    m.slice(4);        // the first instruction, suspended behind its closing fetch
    m.set_sr(0xA700);  // T set from here on (as by MOVE to SR): it ends with T set
    m.slice(4);        // so the instruction at 0x1002 is traced
    EXPECT_EQ(m.cpu->pending_form, 5u);
    m.slice(34);
    EXPECT_EQ(m.cpu->pc, trace_handler + 2);
    EXPECT_EQ(m.cpu->sr & 0xFF00, 0x2700);
    EXPECT_EQ(m.stacked_sr() & 0xFF00, 0xA700);
    EXPECT_EQ(m.stacked_pc(), 0x1004u);
    EXPECT_EQ(m.cpu->pending_form, 0u);
    m.slice(40);  // T is clear in the handler: no further trace
    EXPECT_EQ(m.cpu->regs[16], ssp0 - 6);
}

// ---- STOP ----

TEST(Stop, WaitsAtNoCostUntilAnInterrupt) {
    machine m;
    m.bus->poke16(0x1000, 0x4E72);
    m.bus->poke16(0x1002, 0x2000);
    m.power_on();
    m.slice(4);
    EXPECT_TRUE(m.cpu->stopped());
    EXPECT_EQ(m.cpu->sr, 0x2000);
    const size_t before = m.bus->log.size();
    for (int i = 0; i < 10; ++i) m.slice(100000);
    EXPECT_TRUE(m.cpu->stopped());
    EXPECT_EQ(m.bus->log.size(), before);
    EXPECT_EQ(m.cpu->overrun, 0);
    m.cpu->set_interrupt_line(1, true);
    m.slice(44);
    EXPECT_FALSE(m.cpu->stopped());
    EXPECT_EQ(m.stacked_pc(), 0x1004u);  // the instruction after STOP
    EXPECT_EQ(m.stacked_sr(), 0x2000);
    EXPECT_EQ(m.cpu->pc, autovector_handler(1) + 2);
    EXPECT_EQ(m.cpu->sr, 0x2100);
    EXPECT_EQ(m.bus->log[before].position, m.time - 44 + 6);
}

TEST(Stop, PendingTraceEndsItAtOnce) {
    machine m;
    m.bus->poke16(0x1002, 0x4E72);
    m.bus->poke16(0x1004, 0x2700);
    m.power_on();
    m.slice(4);  // the instruction before STOP, suspended behind its closing fetch
    m.set_sr(0xA700);  // it ends with T set: STOP is traced
    m.slice(4 + 34);
    EXPECT_EQ(m.cpu->pc, trace_handler + 2);
    EXPECT_EQ(m.stacked_pc(), 0x1006u);
    EXPECT_EQ(m.stacked_sr(), 0x2700);
}

TEST(Stop, PrivilegedInUserMode) {
    machine m;
    m.bus->poke16(0x1000, 0x4E72);
    m.power_on();
    m.set_sr(0x0000);
    m.cpu->regs[15] = 0x20000;
    m.slice(34);
    EXPECT_EQ(m.cpu->pc, privilege_handler + 2);
    EXPECT_EQ(m.stacked_pc(), 0x1000u);
}

// ---- straight against one-cycle slices with save/load at every suspension ----

struct segment {
    int32_t cycles;
    std::function<void(machine&)> then;  // applied between slices, at the segment's end
};
struct scenario {
    const char* name;
    std::function<void(machine&)> prepare;
    std::vector<segment> segments;
};

snapshot run_scenario(const scenario& s, bool sliced) {
    machine m;
    s.prepare(m);
    for (const auto& seg : s.segments) {
        if (!sliced) {
            m.slice(seg.cycles);
        } else {
            for (int32_t i = 0; i < seg.cycles; ++i) {
                state_writer w;
                m.cpu->save_state(w);
                auto fresh = std::make_unique<m68000_device>();
                state_reader r(w.buffer.data(), w.buffer.size());
                EXPECT_TRUE(fresh->load_state(r)) << s.name;
                m.bus->attach(*fresh);
                m.cpu = std::move(fresh);
                m.slice(1);
            }
        }
        if (seg.then) seg.then(m);
    }
    return take_snapshot(*m.cpu, *m.bus, m.time, true);
}

TEST(ExceptionSequences, StraightEqualsOneCycleSlicesWithSaveLoad) {
    auto line = [](int level, bool on) { return [=](machine& m) { m.cpu->set_interrupt_line(level, on); }; };
    auto sr = [](uint16_t v) { return [=](machine& m) { m.set_sr(v); }; };
    const scenario cases[] = {
        {"reset", [](machine&) {}, {{200, nullptr}}},
        {"autovector", [](machine&) {}, {{41, sr(0x2000)}, {3, line(3, true)}, {150, nullptr}}},
        {"vectored",
         [](machine& m) { m.bus->cpu_space_read = [](uint32_t) { return uint16_t(0x40); }; },
         {{40, sr(0x2000)}, {6, line(6, true)}, {150, nullptr}}},
        {"sample after the closing fetch",
         [](machine& m) {
             m.bus->poke16(0x1000, move_predec);
             m.cpu->regs[9] = 0x8000;
         },
         {{40, sr(0x2000)}, {4, line(2, true)}, {150, nullptr}}},
        {"level 7 edge", [](machine&) {}, {{45, line(7, true)}, {100, line(7, false)}, {10, line(7, true)}, {150, nullptr}}},
        {"trace", [](machine&) {}, {{44, sr(0xA700)}, {150, nullptr}}},
        {"trace and interrupt", [](machine&) {}, {{44, sr(0xA000)}, {1, line(5, true)}, {200, nullptr}}},
        {"stop and wake",
         [](machine& m) {
             m.bus->poke16(0x1000, 0x4E72);
             m.bus->poke16(0x1002, 0x2000);
         },
         {{300, line(1, true)}, {150, nullptr}}},
        {"odd vector: address error", [](machine& m) {
             m.bus->poke32(0x10, 0x3101);
             m.bus->poke16(0x1000, 0x4AFC);
         },
         {{200, nullptr}}},
        {"double fault", [](machine& m) {
             m.bus->poke32(0, 0x10001);
             m.bus->poke16(0x1000, 0x4AFC);
         },
         {{200, nullptr}}},
    };
    for (const auto& s : cases) {
        const snapshot straight = run_scenario(s, false);
        const snapshot sliced = run_scenario(s, true);
        EXPECT_EQ(straight.log.size(), sliced.log.size()) << s.name;
        EXPECT_TRUE(straight.log == sliced.log) << s.name << ": bus trace differs";
        EXPECT_TRUE(straight.state == sliced.state) << s.name << ": device state differs";
        EXPECT_GE(straight.log.size(), 6u) << s.name;
    }
}

}  // namespace

}  // namespace arcade_runtime
