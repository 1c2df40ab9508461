// What the board promises around its handlers: a callback that throws, a retried access, or a
// handler that keeps the 68000 running after its latch writes leaves a board that saves, whose
// state loads into a fresh board and back into the same one, and every write lands in order.
#include "board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "board_test_programs.h"

namespace arcade_runtime {

namespace {

using namespace board_test_programs;

// ---- Z80 programs ----

// Writes 1, 2, 3 ... to latch 2, each only once the one before has landed (it reads latch 2
// back until it holds it), reading latch 1 all the while; an NMI returns at once. A write that
// never lands stops it for good.
std::vector<uint8_t> z80_waiting_writer() {
    std::vector<uint8_t> p = {0x31, 0x00, 0xF0,  // ld sp,0xF000
                              0x3E, 0x01,        // ld a,1
                              0x0E, 0x00,        // ld c,0
                              0x06, 0x84,        // loop: ld b,0x84
                              0xED, 0x79,        // out (c),a      latch 2
                              0x06, 0x82,        // wait: ld b,0x82
                              0xED, 0x50,        // in d,(c)       latch 1
                              0x06, 0x84,        // ld b,0x84
                              0xED, 0x58,        // in e,(c)       latch 2
                              0xBB,              // cp e
                              0x20, 0xF5,        // jr nz,wait
                              0x3C,              // inc a
                              0x18, 0xEE};       // jr loop
    p.resize(0x68, 0);
    p[0x66] = 0xED;  // retn
    p[0x67] = 0x45;
    return p;
}

// ---- boards ----

// The state `original` saves now is taken, loads into a fresh board that `make` sets up as the
// original was and back into the original, and the two then run `slices` timeslices alike; what
// they save at the end loads into a fresh board too.
void expect_resumes_alike(board& original, const std::function<std::unique_ptr<board>()>& make, int slices) {
    state_writer out;
    ASSERT_TRUE(original.save_state(out)) << "the save is refused";
    const std::vector<uint8_t> saved = out.buffer;
    auto fresh = make();
    ASSERT_TRUE(fresh->load_state(saved.data(), saved.size())) << "a fresh board refuses the state";
    ASSERT_TRUE(original.load_state(saved.data(), saved.size())) << "the board that saved it refuses it";
    ASSERT_TRUE(state_of(*fresh) == saved);
    ASSERT_TRUE(state_of(original) == saved);
    for (int slice = 0; slice < slices; ++slice) {
        original.timeslice();
        fresh->timeslice();
        ASSERT_TRUE(state_of(original) == state_of(*fresh)) << "apart after " << slice + 1 << " slices";
    }
    const std::vector<uint8_t> later = state_of(original);
    ASSERT_TRUE(make()->load_state(later.data(), later.size())) << "the state saved after them";
}

struct callback_threw {};

// ---- a throw after a second budget was asked for ----

// The board's 68000 handlers wrapped: at the `at`-th access of the kind `latch_only` picks (any
// access, or a write to a latch), the wrapper asks for a second budget and throws, before or
// after calling the board's handler.
struct budget_then_throw {
    board* b = nullptr;
    bool latch_only = false;
    bool board_first = false;
    int at = 0, count = 0;
    int32_t second_budget = 0;
    bool threw = false;

    void access(bool latch_write, const std::function<void()>& handler) {
        if ((latch_only && !latch_write) || ++count != at) return handler();
        if (board_first) handler();
        b->maincpu.slice_abort_cycles = second_budget;
        threw = true;
        throw callback_threw{};
    }
    static budget_then_throw& of(void* self) { return *static_cast<budget_then_throw*>(self); }
    static uint16_t read16(void* self, uint32_t address, uint16_t mem_mask) {
        uint16_t value = 0;
        of(self).access(false, [&] { value = board::maincpu_read16(of(self).b, address, mem_mask); });
        return value;
    }
    static void write16(void* self, uint32_t address, uint16_t data, uint16_t mem_mask) {
        const bool latch =
            address >= board::sound_latch_address[0] && address <= board::sound_latch_address[2];
        of(self).access(latch, [&] { board::maincpu_write16(of(self).b, address, data, mem_mask); });
    }
};

// Both CPUs trade bytes: the 68000 writes latch 1 forty times and keeps each answer from
// latch 2, and a periodic timer ends the slices every 24.7 68000 cycles or so, so that the
// 68000 is stopped inside its instructions.
program68k exchange_program() {
    program68k program;
    for (int i = 1; i <= 40; ++i) {
        program.move_b_imm(uint8_t(i * 7), latch_low[0]);
        for (int k = 0; k < 14; ++k) program.move_b_abs(0x800000 + uint32_t(k), 0x800100 + uint32_t(k));
        program.move_b_abs(latch_low[1], 0x800200 + uint32_t(i));
    }
    return program;
}
constexpr int64_t exchange_chop = 1'234'567'891'234;

std::unique_ptr<board> exchange_board(bool released) {
    auto b = make_board(exchange_program(), released ? z80_answerer() : std::vector<uint8_t>{});
    chop_slices(*b, exchange_chop);
    if (released) release_soundcpu(*b);
    return b;
}

// A bus callback that asks the 68000 for a second budget (slice_abort_cycles above 0) and then
// throws, at accesses picked at random through the exchange program and at its latch writes:
// the run ends with no second budget asked for, as a run that returns does, and the board's
// state after the throw saves, loads into a fresh board and into the same one, and both run on
// alike.
TEST(BoardGuarantees, ASecondBudgetAskedBeforeAThrowIsDroppedAndTheStateResumes) {
    constexpr int accesses = 2000;  // the exchange program makes more than that
    struct throw_case {
        bool latch_only;
        int at;
        bool board_first;
        int32_t second_budget;
    };
    std::vector<throw_case> cases;
    std::mt19937 pick(20240611);
    const int32_t budgets[] = {1, 4, 1000, 1 << 24, INT32_MAX};
    for (int i = 0; i < 32; ++i) {
        cases.push_back(
            {false, 1 + int(pick() % accesses), pick() % 2 == 0, budgets[pick() % std::size(budgets)]});
    }
    for (int at : {1, 2, 13, 40}) {
        for (bool board_first : {false, true}) cases.push_back({true, at, board_first, 1000});
    }
    for (const throw_case& c : cases) {
        SCOPED_TRACE(std::string(c.latch_only ? "latch write " : "access ") + std::to_string(c.at) +
                     (c.board_first ? ", after the board's handler" : ", before the board's handler") +
                     ", second budget " + std::to_string(c.second_budget));
        auto b = exchange_board(true);
        budget_then_throw wrapper{b.get(), c.latch_only, c.board_first, c.at, 0, c.second_budget};
        b->maincpu.set_bus({&budget_then_throw::read16, &budget_then_throw::write16, &wrapper});
        int slice = 0;
        const auto run_until_it_throws = [&] {
            for (; slice < 4000 && !wrapper.threw; ++slice) b->timeslice();
        };
        EXPECT_THROW(run_until_it_throws(), callback_threw);
        ASSERT_TRUE(wrapper.threw) << "nothing threw";
        EXPECT_FALSE(b->scheduler.in_slice());
        EXPECT_FALSE(b->maincpu.in_run());
        EXPECT_LE(b->maincpu.slice_abort_cycles, 0);
        const auto fresh = [] { return exchange_board(false); };
        expect_resumes_alike(*b, fresh, 12);
    }
}

// ---- a retried latch write that throws ----

// The 68000's write handler wrapped: the first latch write is asked to be made again (the count
// set to 0 and bus_retry to 1, the board's handler reached or not); the next access, the write
// made again as the next run's first, reaches the board's handler (or not) and throws.
struct retry_then_throw {
    board* b = nullptr;
    bool board_at_request = false;  // the board's handler reached by the write asked to be made again
    bool board_at_throw = true;     // the board's handler reached by the write that throws
    bool retry_at_throw = false;    // that write asks for a retry too before it throws
    enum phase { before_request, requested, thrown } now = before_request;
    bool made_again = false;   // the access after the request is the same write
    bool behind_base = false;  // the 68000's run began behind the base time
    uint32_t latch_address = 0;

    static retry_then_throw& of(void* self) { return *static_cast<retry_then_throw*>(self); }
    void after_request(bool write, uint32_t address) {
        now = thrown;
        made_again = write && address == latch_address;
        behind_base = b->maincpu_exec.local_time < b->scheduler.base_time();
    }
    static uint16_t read16(void* self, uint32_t address, uint16_t mem_mask) {
        retry_then_throw& w = of(self);
        if (w.now == requested) {
            w.after_request(false, address);
            throw callback_threw{};
        }
        return board::maincpu_read16(w.b, address, mem_mask);
    }
    static void write16(void* self, uint32_t address, uint16_t data, uint16_t mem_mask) {
        retry_then_throw& w = of(self);
        const bool latch =
            address >= board::sound_latch_address[0] && address <= board::sound_latch_address[2];
        if (w.now == before_request && latch) {
            w.now = requested;
            w.latch_address = address;
            if (w.board_at_request) board::maincpu_write16(w.b, address, data, mem_mask);
            w.b->maincpu.icount = 0;
            w.b->maincpu.bus_retry = 1;
            return;
        }
        if (w.now == requested) {
            w.after_request(true, address);
            if (w.board_at_throw) board::maincpu_write16(w.b, address, data, mem_mask);
            if (w.retry_at_throw) {
                w.b->maincpu.icount = 0;
                w.b->maincpu.bus_retry = 1;
            }
            throw callback_threw{};
        }
        board::maincpu_write16(w.b, address, data, mem_mask);
    }
};

// A latch write asked to be made again ends the 68000's run with its whole budget counted, a
// fraction of a cycle short of the slice's end; made again as the next run's first access, it
// synchronises at the base time and its handler throws. The state saved then is taken, loads
// into a fresh board and into the same one, and both run on alike.
TEST(BoardGuarantees, ALatchWriteMadeAgainAtARunsStartThatThrowsLeavesAStateThatResumes) {
    struct retry_case {
        const char* what;
        bool board_at_request, board_at_throw, retry_at_throw;
        bool starts_behind;  // the run that makes the write again begins behind the base
    };
    const retry_case cases[] = {
        {"the write held back, then made and thrown from", false, true, false, true},
        {"the write held back, then thrown from before it is made", false, false, false, true},
        {"the write held back, then made, asked again and thrown from", false, true, true, true},
        {"the write made and asked again, then made and thrown from", true, true, false, false},
    };
    for (const retry_case& c : cases) {
        for (int fillers : {0, 1, 8, 30}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(fillers) + " moves before it");
            program68k program;
            for (int i = 0; i < fillers; ++i) program.move_b_abs(0x800000, 0x800002);
            program.move_b_imm(0x5A, latch_low[1]);
            for (int i = 0; i < 4; ++i) program.move_b_abs(0x800000, 0x800002);
            program.move_b_imm(0xA5, latch_low[2]);
            const auto make = [&] { return make_board(program, {}); };
            auto b = make_board(program, z80_counter());
            release_soundcpu(*b);
            retry_then_throw wrapper{b.get(), c.board_at_request, c.board_at_throw, c.retry_at_throw};
            b->maincpu.set_bus({&retry_then_throw::read16, &retry_then_throw::write16, &wrapper});
            int slice = 0;
            const auto run_until_it_throws = [&] {
                for (; slice < 20 && wrapper.now != retry_then_throw::thrown; ++slice) b->timeslice();
            };
            EXPECT_THROW(run_until_it_throws(), callback_threw);
            ASSERT_EQ(wrapper.now, retry_then_throw::thrown) << "nothing threw";
            EXPECT_TRUE(wrapper.made_again) << "the access after the request is another";
            if (c.starts_behind) {
                EXPECT_TRUE(wrapper.behind_base) << "the 68000 did not begin behind the base";
            }
            EXPECT_FALSE(b->scheduler.in_slice());
            expect_resumes_alike(*b, make, 8);
        }
    }
}

// ---- many latch writes in one run ----

// A board whose 68000 write handler raises the count after each latch write (all but the last
// `per_run` of a run), so that one run makes up to `per_run` writes to latch 1, and whose sound
// side is watched: the NMIs the writes pulse, the values the Z80 reads from latch 1, and the
// values it writes to latch 2.
struct latch_traffic {
    std::unique_ptr<board> b;
    int per_run = 0;
    int runs = 0, in_run = 0;
    struct main_write {
        int run;
        uint8_t value;
    };
    std::vector<main_write> main_writes;  // in the order made
    std::vector<uint8_t> z80_saw;         // latch 1 as the Z80 read it, each change once
    std::vector<uint8_t> z80_wrote;       // to latch 2, in the order made
    int z80_wrote_while_main_pending = 0;
    int nmi_pulses = 0;

    static program68k program() {
        program68k p;
        for (int i = 1; i <= 240; ++i) {
            p.move_b_imm(uint8_t(i), latch_low[0]);
            // Time for the Z80 to write latch 2 before the 68000's next run reaches its first
            // write, so that its writes cut the slices short of the 68000's.
            for (int k = 0; k < 10; ++k) p.move_b_abs(0x800000, 0x800002);
        }
        return p;
    }

    latch_traffic(int writes_per_run, bool released) : per_run(writes_per_run) {
        b = make_board(program(), released ? z80_waiting_writer() : std::vector<uint8_t>{});
        b->maincpu.set_bus({&main_read, &main_write16, this});
        b->maincpu_exec.run = &main_run;
        b->soundcpu.bus = {&z80_read, &z80_write, &z80_in, &z80_out, this};
        b->soundcpu_exec.set_input = &sound_input;
        if (released) release_soundcpu(*b);
    }
    latch_traffic(const latch_traffic&) = delete;
    latch_traffic& operator=(const latch_traffic&) = delete;

    static latch_traffic& of(void* self) { return *static_cast<latch_traffic*>(self); }
    // The exec callbacks are handed the board: the watcher is the CPU's bus user.
    static latch_traffic& main_of(void* context) {
        return of(static_cast<board*>(context)->maincpu.data_space.bus.user);
    }
    static latch_traffic& sound_of(void* context) {
        return of(static_cast<board*>(context)->soundcpu.bus.user);
    }

    static void main_run(void* context) {
        latch_traffic& t = main_of(context);
        ++t.runs;
        t.in_run = 0;
        board::maincpu_run(context);
    }
    static uint16_t main_read(void* self, uint32_t address, uint16_t mem_mask) {
        return board::maincpu_read16(of(self).b.get(), address, mem_mask);
    }
    static void main_write16(void* self, uint32_t address, uint16_t data, uint16_t mem_mask) {
        latch_traffic& t = of(self);
        board::maincpu_write16(t.b.get(), address, data, mem_mask);
        if (address != board::sound_latch_address[0] || !(mem_mask & 0x00FF)) return;
        t.main_writes.push_back({t.runs, uint8_t(data)});
        // Enough for the moves and the next write (300 cycles): the run goes on.
        if (++t.in_run < t.per_run) t.b->maincpu.icount = 400;
    }
    static uint8_t z80_read(void* self, uint16_t address) {
        return board::z80_read8(of(self).b.get(), address);
    }
    static void z80_write(void* self, uint16_t address, uint8_t value) {
        board::z80_write8(of(self).b.get(), address, value);
    }
    static uint8_t z80_in(void* self, uint16_t port) {
        latch_traffic& t = of(self);
        const uint8_t value = board::z80_in8(t.b.get(), port);
        if ((port >> 8) == 0x82 && (t.z80_saw.empty() || t.z80_saw.back() != value))
            t.z80_saw.push_back(value);
        return value;
    }
    static void z80_out(void* self, uint16_t port, uint8_t value) {
        latch_traffic& t = of(self);
        if ((port >> 8) == 0x84) {
            t.z80_wrote.push_back(value);
            if (!t.main_writes.empty() && t.b->sound_latch[0] != t.main_writes.back().value)
                ++t.z80_wrote_while_main_pending;
        }
        board::z80_out8(t.b.get(), port, value);
    }
    static void sound_input(void* context, int32_t line, int32_t level) {
        if (line == z80_core::nmi_line && level) ++sound_of(context).nmi_pulses;
        board::soundcpu_set_input(context, line, level);
    }

    // The 68000's writes made and not yet landed (they land together, a run's at a time).
    bool main_pending() const {
        return !main_writes.empty() && b->sound_latch[0] != main_writes.back().value;
    }
    // The writes of the 68000's last run that made any (all pending while main_pending()).
    int pending_from_last_run() const {
        if (!main_pending()) return 0;
        const int run = main_writes.back().run;
        return int(std::count_if(main_writes.begin(), main_writes.end(),
                                 [&](const main_write& w) { return w.run == run; }));
    }
    bool done() const { return main_writes.size() == 240 && !main_pending(); }
};

// The board of latch_traffic with `per_run` writes in a run, run until the 68000's program is
// through, then reloaded part way as the test below says.
void expect_every_latch_write_lands(int per_run) {
    constexpr int slice_limit = 3000;
    latch_traffic t(per_run, true);
    std::vector<int> pending_at;  // slices after which a run's writes fill the set or more
    int slices = 0;
    for (; slices < slice_limit && !t.done(); ++slices) {
        t.b->timeslice();
        if (t.pending_from_last_run() >= 16) pending_at.push_back(slices + 1);
    }
    // The Z80 goes on writing once the 68000 is through: each of its writes lands.
    const size_t z80_wrote_by_then = t.z80_wrote.size();
    for (int i = 0; i < 20; ++i) t.b->timeslice();
    slices += 20;
    EXPECT_GE(t.z80_wrote.size(), z80_wrote_by_then + 10);
    ASSERT_EQ(t.main_writes.size(), 240u) << "the 68000's program did not get through";

    // The writes were made in program order, up to per_run in a run; a run's writes are the
    // last it made, which is what the Z80 can see of them.
    std::vector<uint8_t> last_of_runs;
    int most_in_a_run = 0, in_this_run = 0;
    for (size_t i = 0; i < t.main_writes.size(); ++i) {
        ASSERT_EQ(t.main_writes[i].value, uint8_t(i + 1));
        most_in_a_run = std::max(most_in_a_run, ++in_this_run);
        if (i + 1 == t.main_writes.size() || t.main_writes[i + 1].run != t.main_writes[i].run) {
            last_of_runs.push_back(t.main_writes[i].value);
            in_this_run = 0;
        }
    }
    EXPECT_EQ(most_in_a_run, per_run);
    // None dropped: each pulsed the NMI once, and the last is what the latch holds.
    EXPECT_EQ(t.nmi_pulses, 240);
    EXPECT_EQ(t.b->sound_latch[0], 240);
    // In order: the Z80 reads only the last write of each run, the runs in order, the very last
    // at the end.
    std::vector<uint8_t> saw = t.z80_saw;
    if (!saw.empty() && saw.front() == 0) saw.erase(saw.begin());
    ASSERT_FALSE(saw.empty());
    EXPECT_EQ(saw.back(), 240);
    size_t next = 0;
    for (uint8_t value : saw) {
        while (next < last_of_runs.size() && last_of_runs[next] != value) ++next;
        ASSERT_LT(next, last_of_runs.size())
            << "the Z80 read " << int(value) << ", no run's last write, or out of order";
        ++next;
    }
    // The Z80's own writes: 1, 2, 3 ..., each made once the one before had landed, many of
    // them while the 68000's were pending.
    ASSERT_FALSE(t.z80_wrote.empty());
    for (size_t i = 0; i < t.z80_wrote.size(); ++i) ASSERT_EQ(t.z80_wrote[i], uint8_t(i + 1));
    EXPECT_GT(t.z80_wrote_while_main_pending, 0);
    EXPECT_EQ(t.b->sound_latch[1], t.z80_wrote.back());

    // Saved with a run's writes pending, as many as the set holds or more: after the first,
    // a middle and the last such slice.
    ASSERT_FALSE(pending_at.empty()) << "no slice ended with the set of synchronisations full";
    for (int at : {pending_at.front(), pending_at[pending_at.size() / 2], pending_at.back()}) {
        SCOPED_TRACE("saved after slice " + std::to_string(at));
        latch_traffic straight(per_run, true), reloaded(per_run, true);
        for (int i = 0; i < at; ++i) {
            straight.b->timeslice();
            reloaded.b->timeslice();
        }
        ASSERT_TRUE(reloaded.main_pending());
        state_writer out;
        ASSERT_TRUE(reloaded.b->save_state(out));
        latch_traffic fresh(per_run, false);
        ASSERT_TRUE(fresh.b->load_state(out.buffer.data(), out.buffer.size())) << "into a fresh board";
        ASSERT_TRUE(reloaded.b->load_state(out.buffer.data(), out.buffer.size())) << "into the same board";
        const int nmis_before = straight.nmi_pulses;
        for (int i = at; i < slices; ++i) {
            straight.b->timeslice();
            reloaded.b->timeslice();
            fresh.b->timeslice();
            const std::vector<uint8_t> expected = state_of(*straight.b);
            ASSERT_TRUE(state_of(*reloaded.b) == expected) << "the same board, apart after slice " << i + 1;
            ASSERT_TRUE(state_of(*fresh.b) == expected) << "the fresh board, apart after slice " << i + 1;
        }
        EXPECT_EQ(fresh.nmi_pulses, straight.nmi_pulses - nmis_before);
        EXPECT_EQ(fresh.b->sound_latch[0], 240);
    }
}

// A handler that raises the 68000's count after each of its latch writes keeps the run going:
// one run makes more latch writes than the scheduler keeps synchronisations for. Every write
// lands, in the order made: each pulses the sound CPU's NMI, and what the Z80 reads from the
// latch is the last write of a run, run after run. The Z80's own latch writes, made in the same
// slices while the 68000's are pending, all land too (it makes the next only once it has seen
// the last land). Saved while a run's writes are pending and loaded into a fresh board and into
// the same one, the board replays as it runs straight.
TEST(BoardGuarantees, EveryLatchWriteOfARunThatGoesOnLandsInOrderOnTheSoundSide) {
    for (int per_run : {16, 17, 40, 120}) {
        SCOPED_TRACE(std::to_string(per_run) + " latch writes in a run");
        expect_every_latch_write_lands(per_run);
    }
}

}  // namespace

}  // namespace arcade_runtime
