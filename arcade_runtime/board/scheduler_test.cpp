#include "scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

namespace {

constexpr uint32_t maincpu_clock = 20'000'000;
constexpr uint32_t soundcpu_clock = 8'467'200;
constexpr int64_t soundcpu_period = 118'102'796'674;  // 10^18 / 8,467,200, rounded down
constexpr int64_t as_per_us = 1'000'000'000'000;
constexpr board_time line_time{0, 64 * as_per_us};

board_time us(int64_t n) { return board_time{0, n * as_per_us}; }
std::string when(board_time t) { return std::to_string(t.seconds) + ":" + std::to_string(t.attoseconds); }

// ---- board_time ----

struct time_case {
    board_time a, b, sum, difference;
};

TEST(BoardTime, AdditionSubtractionAndOrderCarryAcrossSeconds) {
    constexpr int64_t s = board_time::attoseconds_per_second;
    const time_case cases[] = {
        {{0, 1}, {0, 2}, {0, 3}, {-1, s - 1}},
        {{0, 600'000'000'000'000'000}, {0, 600'000'000'000'000'000}, {1, 200'000'000'000'000'000}, {0, 0}},
        {{2, 100}, {0, s - 1}, {3, 99}, {1, 101}},
        {{5, 0}, {3, 1}, {8, 1}, {1, s - 1}},
        {{0, s - 1}, {0, 1}, {1, 0}, {0, s - 2}},
    };
    for (const time_case& c : cases) {
        SCOPED_TRACE(when(c.a) + " and " + when(c.b));
        EXPECT_EQ(c.a + c.b, c.sum);
        EXPECT_EQ(c.a - c.b, c.difference);
        EXPECT_EQ(c.sum - c.b, c.a);
        board_time t = c.a;
        t += c.b;
        t -= c.a;
        EXPECT_EQ(t, c.b);
        EXPECT_EQ(c.a < c.b, c.difference.seconds < 0);
    }
    // The constructor normalises whatever it is given.
    EXPECT_EQ(board_time(0, 2 * s + 5), board_time(2, 5));
    EXPECT_EQ(board_time(0, -1), board_time(-1, s - 1));
    EXPECT_LT(board_time(0, s - 1), board_time(1, 0));
}

struct cycle_case {
    uint32_t clock;
    int64_t cycles;
    board_time time;
};

TEST(BoardTime, CyclesToTimeAndBackAtBothClocks) {
    const cycle_case exact[] = {
        {maincpu_clock, 1, {0, 50'000'000'000}},
        {maincpu_clock, 1280, line_time},
        {maincpu_clock, 20'000'000, {1, 0}},
        {maincpu_clock, 50'000'001, {2, 500'000'050'000'000'000}},
        {soundcpu_clock, 1, {0, soundcpu_period}},
        {soundcpu_clock, 541, {0, 541 * soundcpu_period}},
        // Whole seconds are exact although the rounded period would fall short of them.
        {soundcpu_clock, 8'467'199, {0, 8'467'199 * soundcpu_period}},
        {soundcpu_clock, 8'467'200, {1, 0}},
        {soundcpu_clock, 8'467'201, {1, soundcpu_period}},
    };
    EXPECT_EQ(board_time::cycle_attoseconds(soundcpu_clock), soundcpu_period);
    for (const cycle_case& c : exact) {
        SCOPED_TRACE(std::to_string(c.cycles) + " cycles at " + std::to_string(c.clock));
        EXPECT_EQ(board_time::from_cycles(c.cycles, c.clock), c.time);
        EXPECT_EQ(c.time.to_cycles(c.clock), c.cycles);
    }

    // Times between cycles round down to the cycles completed.
    const cycle_case rounded[] = {
        {maincpu_clock, 333'333, board_scheduler::timeslice_limit},
        {soundcpu_clock, 141'120, board_scheduler::timeslice_limit},
        {soundcpu_clock, 541, line_time},
        {soundcpu_clock, 1083, line_time + line_time},
        {maincpu_clock, 0, {0, 49'999'999'999}},
        {maincpu_clock, 19'999'999, {0, board_time::attoseconds_per_second - 1}},
        // The last attoseconds of a second hold less than the rounded period: no extra cycle.
        {soundcpu_clock, 8'467'199, {0, board_time::attoseconds_per_second - 1}},
        {soundcpu_clock, 2 * 8'467'200 + 8'467'199, {2, board_time::attoseconds_per_second - 1}},
    };
    for (const cycle_case& c : rounded) {
        SCOPED_TRACE(when(c.time) + " at " + std::to_string(c.clock));
        EXPECT_EQ(c.time.to_cycles(c.clock), c.cycles);
        EXPECT_LE(board_time::from_cycles(c.cycles, c.clock), c.time);
        EXPECT_GT(board_time::from_cycles(c.cycles + 1, c.clock), c.time);
    }
}

TEST(BoardTime, ReciprocalCountMatchesTheDivisionAtEveryCycleEdge) {
    // Around each sampled cycle boundary (one attosecond before, on it, after, and the last
    // attosecond of that cycle), up to the end of a second and at the clocks' extremes.
    for (const uint32_t clock : {maincpu_clock, soundcpu_clock, 60u, 1u, 4'294'967'295u}) {
        const int64_t period = board_time::cycle_attoseconds(clock);
        const uint64_t reciprocal = board_time::cycle_reciprocal(period);
        for (int64_t k = 0; k <= int64_t{clock}; k += 1 + int64_t{clock} / 4099) {
            for (const int64_t atto : {k * period - 1, k * period, k * period + 1, k * period + period - 1,
                                       board_time::attoseconds_per_second - 1 - k}) {
                if (atto < 0 || atto >= board_time::attoseconds_per_second) continue;
                const board_time t{3, atto};
                ASSERT_EQ(t.to_cycles(clock, period, reciprocal), t.to_cycles(clock))
                    << when(t) << " at " << clock;
            }
        }
    }
}

// ---- fixture: two fake CPUs on one scheduler ----

// A core that burns its budget `step` cycles at a time and can make one 4-cycle access
// part-way through a run whose callback does `act`.
struct fake_core {
    std::string name;
    std::vector<std::string>* log = nullptr;
    exec_device* device = nullptr;
    int32_t icount = 0;
    int32_t step = 1;
    int32_t act_after = 0;  // cycles into the first run that gets that far
    std::function<void()> act;
    bool acted = false;
    int32_t icount_after_act = 0;
    std::vector<int32_t> budgets;

    static void run(void* context) {
        fake_core& core = *static_cast<fake_core*>(context);
        const int32_t budget = core.icount;
        core.budgets.push_back(budget);
        core.log->push_back(core.name + " run " + std::to_string(budget));
        while (core.icount > 0) {
            if (!core.acted && core.act && budget - core.icount >= core.act_after) {
                core.acted = true;
                core.act();
                core.icount_after_act = core.icount;
                core.icount -= 4;  // the access is charged after its callback
                continue;
            }
            core.icount -= core.step;
        }
    }
    static void set_input(void* context, int32_t line, int32_t level) {
        fake_core& core = *static_cast<fake_core*>(context);
        core.log->push_back(core.name + " input " + std::to_string(line) + "=" + std::to_string(level));
    }
    static void reset(void* context) {
        fake_core& core = *static_cast<fake_core*>(context);
        core.log->push_back(core.name + " reset");
    }
};

struct two_cpus {
    board_scheduler scheduler;
    std::vector<std::string> log;
    fake_core main, sound;
    exec_device main_exec, sound_exec;

    two_cpus() {
        wire(main, main_exec, "maincpu", maincpu_clock);
        wire(sound, sound_exec, "soundcpu", soundcpu_clock);
    }
    two_cpus(const two_cpus&) = delete;

    void wire(fake_core& core, exec_device& device, const char* tag, uint32_t clock) {
        core.name = tag == std::string("maincpu") ? "main" : "sound";
        core.log = &log;
        core.device = &device;
        device.tag = tag;
        connect(core, device, clock);
        EXPECT_TRUE(scheduler.add_device(device));
    }
    // The device's record filled in for the core, not added.
    static void connect(fake_core& core, exec_device& device, uint32_t clock) {
        device.clock = clock;
        device.icount = &core.icount;
        device.context = &core;
        device.run = fake_core::run;
        device.set_input = fake_core::set_input;
        device.reset = fake_core::reset;
    }

    // Timer callbacks log their parameter and the time they see.
    static void log_timer(void* context, int32_t param) {
        two_cpus& board = *static_cast<two_cpus*>(context);
        board.log.push_back("timer " + std::to_string(param) + " @" + when(board.scheduler.time()));
    }
    board_timer* add_timer() { return scheduler.add_timer(log_timer, this); }

    void run_until(board_time end) {
        while (scheduler.base_time() < end) scheduler.timeslice();
    }
    std::vector<std::string> take_log() { return std::exchange(log, {}); }
};

std::string timer_entry(int32_t param, board_time t) {
    return "timer " + std::to_string(param) + " @" + when(t);
}

// ---- timers ----

TEST(Timers, FireInExpiryOrderEqualExpiriesInArmingOrder) {
    two_cpus board;
    board_timer* timers[5];
    for (board_timer*& t : timers) t = board.add_timer();
    board.scheduler.adjust(*timers[0], us(30), 0);
    board.scheduler.adjust(*timers[1], us(10), 1);
    board.scheduler.adjust(*timers[2], us(20), 2);
    board.scheduler.adjust(*timers[3], us(10), 3);
    board.scheduler.adjust(*timers[4], us(5), 4);
    board.scheduler.adjust(*timers[2], us(40), 2);  // re-armed: moves behind timer 0
    board.scheduler.disable(*timers[4]);
    EXPECT_FALSE(timers[4]->enabled);

    board.run_until(us(50));
    std::vector<std::string> fired;
    for (const std::string& entry : board.log) {
        if (entry.rfind("timer", 0) == 0) fired.push_back(entry);
    }
    EXPECT_EQ(fired, (std::vector<std::string>{timer_entry(1, us(10)), timer_entry(3, us(10)),
                                               timer_entry(0, us(30)), timer_entry(2, us(40))}));
    for (board_timer* t : timers) EXPECT_FALSE(t->enabled);
}

TEST(Timers, PeriodicTimerRefiresEveryPeriodUntilDisabled) {
    two_cpus board;
    board_timer* scanline = board.add_timer();
    board.scheduler.adjust(*scanline, us(10), 7, line_time);
    board.run_until(us(138));
    EXPECT_EQ(scanline->start, us(138));
    EXPECT_EQ(scanline->expire, us(202));
    board.scheduler.disable(*scanline);
    board.run_until(us(400));

    std::vector<std::string> fired;
    for (const std::string& entry : board.log) {
        if (entry.rfind("timer", 0) == 0) fired.push_back(entry);
    }
    EXPECT_EQ(fired, (std::vector<std::string>{timer_entry(7, us(10)), timer_entry(7, us(74)),
                                               timer_entry(7, us(138))}));
}

TEST(Timers, ADelayOrPeriodBelowZeroCountsAsZero) {
    two_cpus board;
    board_timer* timer = board.add_timer();
    board.run_until(us(100));
    const board_time now = board.scheduler.base_time();
    // Armed in the past, the timer is due now; time never runs backwards for it.
    board.scheduler.adjust(*timer, board_time{} - us(50), 3, board_time{} - us(10));
    EXPECT_EQ(timer->expire, now);
    EXPECT_EQ(timer->period, board_time{});
    board.scheduler.timeslice();
    EXPECT_GE(board.scheduler.base_time(), now);
    EXPECT_FALSE(timer->enabled);
    EXPECT_EQ(board.take_log().back(), timer_entry(3, now));
}

// ---- the timeslice ----

TEST(Timeslice, EachDeviceRunsUpToTheNextTimerInTurn) {
    two_cpus board;
    board.scheduler.adjust(*board.add_timer(), line_time, 1, line_time);

    board.scheduler.timeslice();
    board.scheduler.timeslice();
    // The sound CPU's line is not a whole number of cycles: the part left over runs next time.
    EXPECT_EQ(board.take_log(),
              (std::vector<std::string>{"main run 1280", "sound run 541", timer_entry(1, line_time),
                                        "main run 1280", "sound run 542", timer_entry(1, us(128))}));
    EXPECT_EQ(board.scheduler.base_time(), us(128));
    EXPECT_EQ(board.main_exec.cycles_run, 2560u);
    EXPECT_EQ(board.sound_exec.cycles_run, 1083u);
    EXPECT_EQ(board.sound_exec.local_time, board_time::from_cycles(1083, soundcpu_clock));
}

TEST(Timeslice, WithoutTimersASliceEndsAtTheLimit) {
    two_cpus board;
    board.scheduler.timeslice();
    EXPECT_EQ(board.take_log(), (std::vector<std::string>{"main run 333333", "sound run 141120"}));
    EXPECT_EQ(board.scheduler.base_time(), board_scheduler::timeslice_limit);
}

TEST(Timeslice, CyclesRunPastTheBudgetCountAndShortenTheNextRun) {
    two_cpus board;
    board.sound.step = 7;  // 541 is not a multiple of 7: the run ends 5 cycles past its budget
    board.scheduler.adjust(*board.add_timer(), line_time, 1, line_time);
    board.scheduler.timeslice();
    EXPECT_EQ(board.sound.icount, -5);
    EXPECT_EQ(board.sound_exec.cycles_run, 546u);
    EXPECT_EQ(board.sound_exec.local_time, board_time::from_cycles(546, soundcpu_clock));
    board.scheduler.timeslice();
    EXPECT_EQ(board.sound.budgets, (std::vector<int32_t>{541, 1083 - 546}));
}

// ---- synchronize ----

struct sync_case {
    const char* syncing;  // which CPU makes the write that synchronises
    std::vector<std::string> two_slices;
    board_time base_after_first;
};

TEST(Synchronize, EndsTheRunningSliceAtOnceAndFiresRightAfterTheSlice) {
    const board_time main_at_sync = board_time::from_cycles(100, maincpu_clock);
    const board_time main_stop = board_time::from_cycles(104, maincpu_clock);  // the write is charged
    const board_time sound_at_sync = board_time::from_cycles(100, soundcpu_clock);
    const sync_case cases[] = {
        // The sound CPU catches up only to where the main CPU stopped: 5.2 us, 44 cycles.
        {"main",
         {"main run 1280", "sound run 44", timer_entry(90, main_at_sync), "main run 1176", "sound run 497",
          timer_entry(1, line_time)},
         main_stop},
        // The main CPU has run its whole line already; it sits the next slice out.
        {"sound",
         {"main run 1280", "sound run 541", timer_entry(90, sound_at_sync), "sound run 437",
          timer_entry(1, line_time)},
         board_time::from_cycles(104, soundcpu_clock)},
    };
    for (const sync_case& c : cases) {
        SCOPED_TRACE(c.syncing);
        two_cpus board;
        board.scheduler.add_sync_callback(two_cpus::log_timer, &board);
        board.scheduler.adjust(*board.add_timer(), line_time, 1, line_time);
        fake_core& core = c.syncing == std::string("main") ? board.main : board.sound;
        core.act_after = 100;
        core.act = [&] {
            board.scheduler.synchronize(two_cpus::log_timer, &board, 90);
            board.log.push_back("synchronized");  // shows the callback has not run yet
        };

        board.scheduler.timeslice();
        EXPECT_EQ(core.icount_after_act, 0);
        EXPECT_EQ(core.icount, -4);
        EXPECT_EQ(core.device->cycles_run, 104u);
        EXPECT_EQ(board.scheduler.base_time(), c.base_after_first);
        board.scheduler.timeslice();
        std::vector<std::string> expected = c.two_slices;
        expected.insert(expected.begin() + (core.name == "main" ? 1 : 2), "synchronized");
        EXPECT_EQ(board.take_log(), expected);
    }
}

// A callback may give its core more cycles; one that then synchronises stops the run there, and
// what it gave counts as no time run: the device's time and count only move on.
TEST(Synchronize, ACountRaisedBeforeTheCallIsNoTimeRun) {
    for (const int32_t raised : {333'334, 10'000'000, INT32_MAX}) {  // the budget is 333,333
        SCOPED_TRACE(raised);
        two_cpus board;
        board.scheduler.add_sync_callback(two_cpus::log_timer, &board);
        board.main.act_after = 100;
        board.main.act = [&] {
            board.main.icount = raised;
            EXPECT_TRUE(board.scheduler.synchronize(two_cpus::log_timer, &board, 90));
        };
        board.scheduler.timeslice();
        EXPECT_EQ(board.main_exec.cycles_run, 4u);  // the access charged after the callback
        EXPECT_EQ(board.main_exec.local_time, board_time::from_cycles(4, maincpu_clock));
        EXPECT_EQ(board.scheduler.base_time(), board.main_exec.local_time);
        board.run_until(line_time);
        EXPECT_GE(board.main_exec.local_time, line_time);
    }
}

TEST(Synchronize, TimerArmedMidRunBeforeTheSliceEndFiresOnTime) {
    two_cpus board;
    board.scheduler.adjust(*board.add_timer(), line_time, 1, line_time);
    board_timer* soon = board.add_timer();
    board.main.act_after = 200;
    board.main.act = [&] { board.scheduler.adjust(*soon, us(1), 5); };
    board.scheduler.timeslice();
    board.scheduler.timeslice();
    EXPECT_EQ(board.main.icount_after_act, 0);
    EXPECT_EQ(board.take_log(), (std::vector<std::string>{"main run 1280", "sound run 86", "main run 16",
                                                          "sound run 7", timer_entry(5, us(11))}));
}

// Inside a run nothing can be settled: a core's synchronisations (the first ends its slice)
// land in the order made while the set has room, and one past it, or a line change past the
// queue's room, is refused and says so. Between slices every write and line change lands,
// whatever their number, in the order they were made, in the next timeslice.
// Past the set's room and the device's queue, a run's writes and line changes wait in the
// outside queue: none is refused, and all land in the order made.
TEST(Synchronize, InARunAndBetweenSlicesEveryOneLandsInOrderWhateverTheRoom) {
    two_cpus board;
    board.scheduler.add_sync_callback(two_cpus::log_timer, &board);
    std::vector<bool> synced, queued;
    board.main.act_after = 100;
    board.main.act = [&] {
        for (int i = 0; i < 20; ++i) synced.push_back(board.scheduler.synchronize(two_cpus::log_timer, &board, i));
        for (int i = 0; i < 20; ++i) queued.push_back(board.sound_exec.set_input_line(5, i % 2 ? exec_device::line_clear : exec_device::line_assert));
    };
    board.scheduler.timeslice();
    board.scheduler.timeslice();
    const std::vector<bool> accepted(20, true);
    EXPECT_EQ(synced, accepted);
    EXPECT_EQ(queued, accepted);

    const auto fired = [&] {
        std::vector<std::string> entries;
        for (const std::string& entry : board.take_log())
            if (entry.starts_with("timer ") || entry.starts_with("sound input"))
                entries.push_back(entry.substr(0, entry.find(" @")));
        return entries;
    };
    std::vector<std::string> landed;
    for (int i = 0; i < 20; ++i) landed.push_back("timer " + std::to_string(i));
    for (int i = 0; i < 20; ++i) landed.push_back(i % 2 ? "sound input 5=0" : "sound input 5=1");
    EXPECT_EQ(fired(), landed);

    // A line change before the first write goes to the device's own queue; the rest follow
    // the writes in the order they were made.
    EXPECT_TRUE(board.sound_exec.set_input_line(5, exec_device::line_assert));
    std::vector<std::string> in_order = {"sound input 5=1"};
    for (int i = 0; i < 40; ++i) {
        EXPECT_TRUE(board.scheduler.synchronize(two_cpus::log_timer, &board, i));
        in_order.push_back("timer " + std::to_string(i));
        const bool clear = i % 2 == 0;
        EXPECT_TRUE(
            board.sound_exec.set_input_line(5, clear ? exec_device::line_clear : exec_device::line_assert));
        in_order.push_back(clear ? "sound input 5=0" : "sound input 5=1");
    }
    EXPECT_EQ(board.sound_exec.line_states[5], exec_device::line_clear) << "nothing lands before the slice";
    const board_time base = board.scheduler.base_time();
    board.scheduler.timeslice();
    EXPECT_EQ(board.scheduler.base_time(), base) << "the slice that takes them runs no device";
    EXPECT_EQ(fired(), in_order);
    EXPECT_EQ(board.sound_exec.line_states[5], exec_device::line_assert);
    board.scheduler.timeslice();
    EXPECT_EQ(board.take_log(), (std::vector<std::string>{"main run 333333", "sound run 141120"}));
}

// ---- input lines ----

TEST(InputLines, EventsQueuedDuringARunApplyBeforeTheNextSlice) {
    two_cpus board;
    board.scheduler.adjust(*board.add_timer(), line_time, 1, line_time);
    board.main.act_after = 100;
    board.main.act = [&] {
        board.sound_exec.set_input_line(10, exec_device::line_assert);
        board.sound_exec.set_input_line(10, exec_device::line_clear);
        board.sound_exec.set_input_line(0, exec_device::line_hold, 0x38);
        board.sound_exec.apply_events();  // not during a run: they still wait for the slice
    };
    board.scheduler.timeslice();
    board.scheduler.timeslice();
    EXPECT_EQ(board.main.icount_after_act, 0);
    EXPECT_EQ(board.take_log(),
              (std::vector<std::string>{"main run 1280", "sound run 44", "sound input 10=1",
                                        "sound input 10=0", "sound input 0=1", "main run 1176",
                                        "sound run 497", timer_entry(1, line_time)}));
    EXPECT_EQ(board.sound_exec.line_states[0], exec_device::line_hold);
    EXPECT_EQ(board.sound_exec.line_states[10], exec_device::line_clear);
    EXPECT_EQ(board.sound_exec.event_count, 0);
}

// A device never added keeps its line changes up to its queue's room and refuses the rest:
// nothing reaches its callbacks, which need not be wired yet. The first slice after it is
// added applies those it kept, in order.
TEST(InputLines, ChangesQueuedBeforeTheDeviceWasAddedApplyAtTheNextSlice) {
    two_cpus board;
    board.scheduler.timeslice();
    fake_core third;
    exec_device third_exec;
    std::vector<std::string> kept;
    for (int32_t line = 0; line < 2 * exec_device::max_events + 1; ++line) {
        const bool queued = third_exec.set_input_line(line, exec_device::line_assert);
        EXPECT_EQ(queued, line < exec_device::max_events) << line;
        if (queued) kept.push_back(std::string("third input ").append(std::to_string(line)).append("=1"));
    }
    third_exec.apply_events();  // nothing to apply them to yet
    EXPECT_EQ(third_exec.event_count, exec_device::max_events);
    board.wire(third, third_exec, "thirdcpu", soundcpu_clock);
    third.name = "third";
    board.take_log();
    board.scheduler.timeslice();
    ASSERT_GE(board.log.size(), kept.size());
    EXPECT_EQ(std::vector<std::string>(board.log.begin(), board.log.begin() + std::ssize(kept)), kept);
    EXPECT_EQ(third_exec.event_count, 0);
}

TEST(InputLines, HaltLineKeepsTheCoreFromRunning) {
    for (exec_device::line_state state : {exec_device::line_assert, exec_device::line_hold}) {
        SCOPED_TRACE(int(state));
        two_cpus board;
        board.scheduler.adjust(*board.add_timer(), line_time, 1, line_time);
        board.sound_exec.set_input_line(exec_device::halt_line, state);
        for (int i = 0; i < 3; ++i) board.scheduler.timeslice();
        EXPECT_TRUE(board.sound.budgets.empty());
        EXPECT_EQ(board.sound_exec.cycles_run, 0u);
        EXPECT_EQ(board.main.budgets.size(), 3u);

        // Released, it runs from the current time, not through the time it was held.
        board.sound_exec.set_input_line(exec_device::halt_line, exec_device::line_clear);
        board.scheduler.timeslice();
        EXPECT_EQ(board.sound.budgets, std::vector<int32_t>{541});
        for (const std::string& entry : board.log) EXPECT_EQ(entry.find("input"), std::string::npos) << entry;
    }
}

TEST(InputLines, ResetLineResetsTheCoreWhenReleasedAndClearsAllVectors) {
    two_cpus board;
    exec_device& dev = board.sound_exec;
    dev.set_input_line(0, exec_device::line_hold, 0x38);
    dev.set_input_line(5, exec_device::line_assert, 9);
    board.scheduler.timeslice();
    board.take_log();

    struct step {
        std::vector<exec_device::line_state> reset_line;  // queued before one slice
        bool resets;
    };
    const step steps[] = {
        {{exec_device::line_assert, exec_device::line_clear}, true},  // a pulse
        {{exec_device::line_clear}, false},              // already clear
        {{exec_device::line_assert}, false},
        {{exec_device::line_clear}, true},
        {{exec_device::line_hold}, false},
        {{exec_device::line_clear}, true},
    };
    int n = 0;
    for (const step& s : steps) {
        SCOPED_TRACE(n++);
        for (exec_device::line_state state : s.reset_line) dev.set_input_line(exec_device::reset_line, state);
        board.scheduler.timeslice();
        const std::vector<std::string> log = board.take_log();
        // Before either core runs, and the line itself never reaches the core.
        EXPECT_EQ(std::count(log.begin(), log.end(), "sound reset"), s.resets ? 1 : 0);
        EXPECT_EQ(log.front() == "sound reset", s.resets);
        EXPECT_EQ(log.size(), s.resets ? 3u : 2u);
    }
    EXPECT_EQ(dev.acknowledge(5), 0u);
    EXPECT_EQ(dev.line_states[5], exec_device::line_assert);  // states stay; only the vectors go
    EXPECT_EQ(dev.acknowledge(0), 0u);
}

TEST(InputLines, AcknowledgeClearsAHeldLineAtOnceAndLeavesAnAssertedOne) {
    two_cpus board;
    exec_device& dev = board.sound_exec;
    dev.set_input_line(0, exec_device::line_hold, 0x38);
    dev.set_input_line(1, exec_device::line_assert, 7);
    board.scheduler.timeslice();
    board.take_log();

    uint32_t vectors[3] = {};
    board.sound.act_after = 0;
    board.sound.act = [&] {
        vectors[0] = dev.acknowledge(0);
        vectors[1] = dev.acknowledge(0);
        vectors[2] = dev.acknowledge(1);
        board.log.push_back("acknowledged");
    };
    board.scheduler.timeslice();
    EXPECT_EQ(vectors[0], 0x38u);
    EXPECT_EQ(vectors[1], 0x38u);
    EXPECT_EQ(vectors[2], 7u);
    EXPECT_EQ(board.take_log(), (std::vector<std::string>{"main run 333333", "sound run 141120",
                                                          "sound input 0=0", "acknowledged"}));
    EXPECT_EQ(dev.line_states[0], exec_device::line_clear);
    EXPECT_EQ(dev.line_states[1], exec_device::line_assert);
}

// ---- state ----

// Two timers (a periodic one and a one-shot), the sound CPU overrunning its budgets, and
// line events still queued at the point of the save.
struct saved_board : two_cpus {
    board_timer* scanline = add_timer();
    board_timer* oneshot = add_timer();
    saved_board() { sound.step = 7; }

    void start_and_run_to(board_time end) {
        scheduler.adjust(*scanline, us(10), 1, line_time);
        scheduler.adjust(*oneshot, us(100), 2);
        run_until(end);
        sound_exec.set_input_line(0, exec_device::line_hold, 0x38);
        sound_exec.set_input_line(exec_device::halt_line, exec_device::line_assert);
    }
    std::vector<uint8_t> save() const {
        state_writer out;
        scheduler.save_state(out);
        return out.buffer;
    }
    bool load(const std::vector<uint8_t>& bytes, size_t size) {
        state_reader in(bytes.data(), size);
        return scheduler.load_state(in);
    }
};

TEST(SchedulerState, LoadedSchedulerContinuesExactlyAsTheSavedOne) {
    saved_board a;
    a.start_and_run_to(us(70));
    const std::vector<uint8_t> bytes = a.save();

    saved_board b;
    ASSERT_TRUE(b.load(bytes, bytes.size()));
    EXPECT_EQ(b.save(), bytes);
    EXPECT_EQ(b.sound_exec.local_time, a.sound_exec.local_time);
    EXPECT_TRUE(b.oneshot->enabled);

    a.take_log();
    for (saved_board* board : {&a, &b}) {
        board->sound_exec.set_input_line(exec_device::halt_line, exec_device::line_clear);
        board->run_until(us(200));
    }
    EXPECT_EQ(a.log, b.log);
    EXPECT_EQ(a.main_exec.cycles_run, b.main_exec.cycles_run);
    EXPECT_EQ(a.sound_exec.cycles_run, b.sound_exec.cycles_run);
    EXPECT_NE(std::find(b.log.begin(), b.log.end(), timer_entry(2, us(100))), b.log.end());
    EXPECT_NE(std::find(b.log.begin(), b.log.end(), "sound input 0=1"), b.log.end());
}

// The changes queued in a state are applied by the first slice after the load, into a
// scheduler that has run slices of its own as much as into a fresh one.
TEST(SchedulerState, QueuedChangesOfALoadedStateApplyAtTheNextSlice) {
    saved_board a;
    a.start_and_run_to(us(70));
    const std::vector<uint8_t> bytes = a.save();

    saved_board b;
    b.scheduler.timeslice();
    ASSERT_TRUE(b.load(bytes, bytes.size()));
    b.take_log();
    b.scheduler.timeslice();
    ASSERT_FALSE(b.log.empty());
    EXPECT_EQ(b.log.front(), "sound input 0=1");
    EXPECT_EQ(b.sound_exec.event_count, 0);
    EXPECT_TRUE(b.sound_exec.suspended());
}

TEST(SchedulerState, ShortOrInconsistentBlocksAreRejectedAndChangeNothing) {
    saved_board a;
    a.start_and_run_to(us(70));
    const std::vector<uint8_t> bytes = a.save();

    saved_board target;
    target.start_and_run_to(us(20));
    const std::vector<uint8_t> before = target.save();

    for (size_t size = 0; size < bytes.size(); ++size) {
        ASSERT_FALSE(target.load(bytes, size)) << size;
        ASSERT_EQ(target.save(), before) << size;
    }

    // Offsets of the fields below, from the block's layout.
    constexpr size_t time_bytes = 16, timer_bytes = 4 + 3 * time_bytes;
    constexpr size_t timer_count_at = time_bytes;
    constexpr size_t armed_at = timer_count_at + 4 + 2 * timer_bytes;  // both timers are armed
    constexpr size_t device_count_at = armed_at + 4 + 2 * 4;
    constexpr size_t main_at = device_count_at + 4;
    constexpr size_t device_bytes = time_bytes + 8 + 35 + 35 * 4 + 4;  // with no events
    constexpr size_t sound_at = main_at + device_bytes;
    constexpr size_t sound_events_at = sound_at + device_bytes - 4;
    struct corruption {
        const char* what;
        size_t offset;
        uint64_t value;  // written little-end first over `width` bytes
        size_t width;
    };
    const corruption corruptions[] = {
        {"base attoseconds out of range", 8, board_time::attoseconds_per_second, 8},
        // The devices' times are about 70 us: budgets from a base this far off would not fit.
        {"base 200 s past the devices", 0, 200, 8},
        {"base past what seconds times a clock can hold", 0, 500'000'000'000, 8},
        // Past a slice and the deepest debt a counter holds (2^31 cycles: 107 s at 20 MHz).
        {"a device 1000 s ahead of the base", main_at, 1000, 8},
        {"a device far behind the base", sound_at + 8, 0, 8},
        {"more cycles run than the device's time holds", main_at + time_bytes, uint64_t{1} << 40, 8},
        {"an armed timer behind the base", timer_count_at + 4 + timer_bytes + 4 + 2 * time_bytes + 8, 0, 8},
        {"timer count", timer_count_at, 3, 4},
        {"armed count above the timers", armed_at, 3, 4},
        {"armed index out of range", armed_at + 4, 2, 4},
        {"armed index twice", armed_at + 8, 1, 4},
        {"armed list out of expiry order", armed_at + 4, uint64_t{1} << 32, 8},
        {"device count", device_count_at, 3, 4},
        {"line state", main_at + time_bytes + 8, 3, 1},
        {"event count", sound_events_at, exec_device::max_events + 1, 4},
        {"event line", sound_events_at + 4, exec_device::input_lines, 1},
        {"event state", sound_events_at + 5, 3, 1},
    };
    ASSERT_EQ(bytes.size(), sound_events_at + 4 + 2 * 6);
    uint32_t first_armed = 0;
    std::memcpy(&first_armed, &bytes[armed_at + 4], 4);
    ASSERT_EQ(first_armed, 1u);  // the one-shot (100 us) comes before the scanline (128 us)

    for (const corruption& c : corruptions) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = bytes;
        std::memcpy(&bad[c.offset], &c.value, c.width);
        EXPECT_FALSE(target.load(bad, bad.size()));
        EXPECT_EQ(target.save(), before);
    }
}

// A synchronisation made between slices is pending at the save: it is saved by its
// callback's index and parameter, and the loaded scheduler fires it as the saved one would.
std::vector<uint8_t> scheduler_state(const two_cpus& board) {
    state_writer out;
    board.scheduler.save_state(out);
    return out.buffer;
}

// The saving board `a` and the board `b` that loaded its state run `slices` timeslices each
// and log the same events (a's log up to the save is dropped first).
void expect_slices_alike(two_cpus& a, two_cpus& b, int slices) {
    a.take_log();
    for (two_cpus* board : {&a, &b}) {
        for (int i = 0; i < slices; ++i) board->scheduler.timeslice();
    }
    EXPECT_EQ(a.log, b.log);
}

TEST(SchedulerState, PendingSynchronisationIsSavedByItsCallbackAndChecked) {
    const auto small_params = [](int32_t param) { return param >= 0 && param < 100; };
    auto make = [&](two_cpus& board) {
        EXPECT_TRUE(board.scheduler.add_sync_callback(two_cpus::log_timer, &board, small_params));
    };
    two_cpus a;
    make(a);
    a.scheduler.timeslice();
    const board_time saved_at = a.scheduler.base_time();
    EXPECT_TRUE(a.scheduler.synchronize(two_cpus::log_timer, &a, 42));
    const std::vector<uint8_t> bytes = scheduler_state(a);

    two_cpus b;
    make(b);
    state_reader in(bytes.data(), bytes.size());
    ASSERT_TRUE(b.scheduler.load_state(in));
    expect_slices_alike(a, b, 2);
    ASSERT_FALSE(b.log.empty());
    EXPECT_EQ(b.log.front(), timer_entry(42, saved_at));

    // base, timer count, armed count, then the entry: code, parameter, time.
    constexpr size_t entry_at = 16 + 4 + 4, param_at = entry_at + 4;
    struct corruption {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const corruption corruptions[] = {
        {"a callback the scheduler does not have", entry_at, 0x80000001},
        {"a parameter the callback is never handed", param_at, 100},
        {"a line change outside the outside queue", entry_at, 0xC0000000},
    };
    for (const corruption& c : corruptions) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bad = bytes;
        std::memcpy(&bad[c.offset], &c.value, 4);
        two_cpus fresh;
        make(fresh);
        state_reader bad_in(bad.data(), bad.size());
        EXPECT_FALSE(fresh.scheduler.load_state(bad_in));
    }
    two_cpus without;
    state_reader plain(bytes.data(), bytes.size());
    EXPECT_FALSE(without.scheduler.load_state(plain)) << "no callbacks added";
}

// Writes and line changes made between slices are saved in their order, at the base time,
// marked apart from a synchronisation a run left pending, which is saved at its time (taken
// back ahead of every device too: the device that made it may have been destroyed since).
TEST(SchedulerState, OutsideWritesAndPendingSynchronisationsAreSavedInOrderAndChecked) {
    const auto make = [](two_cpus& board) {
        EXPECT_TRUE(board.scheduler.add_sync_callback(two_cpus::log_timer, &board));
    };
    // The main CPU's write is left pending: the sound CPU, behind it, cuts the slice short.
    two_cpus a;
    make(a);
    a.main.act_after = 100;
    a.main.act = [&] { a.scheduler.synchronize(two_cpus::log_timer, &a, 1); };
    a.sound.act_after = 10;
    a.sound.act = [&] { a.scheduler.synchronize(two_cpus::log_timer, &a, 2); };
    a.scheduler.timeslice();
    EXPECT_TRUE(a.sound_exec.set_input_line(5, exec_device::line_assert));  // the device's own queue
    EXPECT_TRUE(a.scheduler.synchronize(two_cpus::log_timer, &a, 42));
    EXPECT_TRUE(a.sound_exec.set_input_line(6, exec_device::line_hold, 0x38));
    EXPECT_TRUE(a.scheduler.synchronize(two_cpus::log_timer, &a, 43));
    const std::vector<uint8_t> bytes = scheduler_state(a);

    two_cpus b;
    make(b);
    {
        state_reader in(bytes.data(), bytes.size());
        ASSERT_TRUE(b.scheduler.load_state(in));
        state_writer again;
        b.scheduler.save_state(again);
        EXPECT_EQ(again.buffer, bytes);
    }
    expect_slices_alike(a, b, 3);
    std::vector<std::string> landed;
    for (const std::string& entry : b.log)
        if (!entry.starts_with("main run") && !entry.starts_with("sound run"))
            landed.push_back(entry.substr(0, entry.find(" @")));
    EXPECT_EQ(landed, (std::vector<std::string>{"sound input 5=1", "timer 42", "sound input 6=1", "timer 43",
                                                "timer 1"}));

    // The base, no timers, the armed count, then the entries, each a code, a parameter and a
    // time: the three outside ones first, at the base, and the pending one after.
    constexpr size_t armed_at = 16 + 4, entry_bytes = 4 + 4 + 16;
    constexpr size_t outside_line_at = armed_at + 4 + entry_bytes,
                     pending_sync_at = armed_at + 4 + 3 * entry_bytes;
    uint32_t code = 0;
    std::memcpy(&code, &bytes[outside_line_at], 4);
    ASSERT_EQ(code & 0xC0000000, 0xC0000000u) << "the line change, second of the outside entries";
    std::memcpy(&code, &bytes[pending_sync_at], 4);
    ASSERT_EQ(code, 0x80000000u) << "the pending synchronisation, last";
    struct corruption {
        const char* what;
        size_t offset;
        uint64_t value;
        size_t width;
    };
    const uint32_t line_code = 0xE0000000u | 1u << 16 | 2u << 8 | 6u;
    const corruption corruptions[] = {
        {"a line change of a device the scheduler does not have", outside_line_at, line_code + (1u << 16), 4},
        {"a line change to a state there is not", outside_line_at, line_code + (1u << 8), 4},
        {"a line change of a line there is not", outside_line_at,
         (line_code & ~0xFFu) | exec_device::input_lines, 4},
        {"a line change at another time than the queue's", outside_line_at + 8, 1, 8},
        {"a pending synchronisation behind the base", pending_sync_at + 8 + 8, 0, 8},
        {"more entries than the payload holds", armed_at, 0xFFFFFFFF, 4},
    };
    two_cpus c;
    make(c);
    state_writer fresh_state;
    c.scheduler.save_state(fresh_state);
    for (const corruption& k : corruptions) {
        SCOPED_TRACE(k.what);
        std::vector<uint8_t> bad = bytes;
        std::memcpy(&bad[k.offset], &k.value, k.width);
        ASSERT_NE(bad, bytes);
        state_reader in(bad.data(), bad.size());
        EXPECT_FALSE(c.scheduler.load_state(in));
        state_writer now;
        c.scheduler.save_state(now);
        EXPECT_EQ(now.buffer, fresh_state.buffer);
    }
    {
        std::vector<uint8_t> ahead = bytes;
        const uint64_t later = 999'000'000'000'000;
        std::memcpy(&ahead[pending_sync_at + 8 + 8], &later, 8);
        two_cpus d;
        make(d);
        state_reader in(ahead.data(), ahead.size());
        EXPECT_TRUE(d.scheduler.load_state(in)) << "a pending synchronisation ahead of every device";
    }
    // The same pending synchronisation again and again: a run that went on after its slice
    // was ended makes as many as the set holds, and no more.
    for (const int32_t copies : {2, board_scheduler::max_syncs, board_scheduler::max_syncs + 1}) {
        SCOPED_TRACE(copies);
        std::vector<uint8_t> again(bytes.begin(), bytes.begin() + ptrdiff_t(pending_sync_at));
        for (int32_t i = 0; i < copies; ++i)
            again.insert(again.end(), bytes.begin() + ptrdiff_t(pending_sync_at),
                         bytes.begin() + ptrdiff_t(pending_sync_at + entry_bytes));
        again.insert(again.end(), bytes.begin() + ptrdiff_t(pending_sync_at + entry_bytes), bytes.end());
        again[armed_at] += uint8_t(copies - 1);
        two_cpus d;
        make(d);
        state_reader in(again.data(), again.size());
        EXPECT_EQ(d.scheduler.load_state(in), copies <= board_scheduler::max_syncs);
    }
}

// During a run, from whatever handler is wired around a core's bus, a synchronisation no
// load would take is refused at the call: false, the slice not cut, nothing pending and
// nothing fired, and every save after it loads into a scheduler set up the same. The sound
// CPU synchronises earlier in each slice, so that a request the main CPU made is still
// pending between slices.
TEST(SchedulerState, ASynchronisationNoLoadTakesIsRefusedAtTheCallDuringARun) {
    struct request_case {
        const char* what;
        board_timer_fn callback;
        bool added_context;  // false: another scheduler's fixture, a pair never added here
        int32_t param;
        bool taken;
    };
    const request_case cases[] = {
        {"a null callback", nullptr, true, 7, false},
        {"a callback never added", two_cpus::log_timer, false, 7, false},
        {"a parameter its check refuses", two_cpus::log_timer, true, 100, false},
        {"an added callback with a parameter it takes", two_cpus::log_timer, true, 7, true},
    };
    const auto small_params = [](int32_t param) { return param >= 0 && param < 100; };
    const auto make = [&](two_cpus& board) {
        EXPECT_TRUE(board.scheduler.add_sync_callback(two_cpus::log_timer, &board, small_params));
    };
    for (const request_case& c : cases) {
        SCOPED_TRACE(c.what);
        two_cpus board, other;
        make(board);
        bool made = !c.taken;
        board.main.act_after = 100;
        board.main.act = [&] {
            made = board.scheduler.synchronize(c.callback, c.added_context ? &board : &other, c.param);
        };
        board.sound.act_after = 10;
        board.sound.act = [&] { EXPECT_TRUE(board.scheduler.synchronize(two_cpus::log_timer, &board, 1)); };
        for (int slice = 0; slice < 3; ++slice) {
            board.scheduler.timeslice();
            const std::vector<uint8_t> bytes = scheduler_state(board);
            two_cpus fresh;
            make(fresh);
            state_reader in(bytes.data(), bytes.size());
            EXPECT_TRUE(fresh.scheduler.load_state(in) && in.remaining() == 0) << "after slice " << slice;
        }
        EXPECT_EQ(made, c.taken);
        EXPECT_EQ(board.main.icount_after_act == 0, c.taken) << "only a request taken ends the slice";
        std::vector<std::string> fired;
        for (const std::string& entry : board.take_log())
            if (entry.starts_with("timer ")) fired.push_back(entry.substr(0, entry.find(" @")));
        std::vector<std::string> expected = {"timer 1"};
        if (c.taken) expected.push_back("timer 7");
        EXPECT_EQ(fired, expected);
        EXPECT_TRUE(other.log.empty());
    }
}

// ---- bounds: what the scheduler reaches, its load takes ----

// Whatever a load would refuse is refused at the call, between slices, during a run and from
// a callback: false, and nothing changed (the scheduler saves as before and nothing lands). A line
// outside 0-34, a state other than clear, assert or hold, a synchronisation with a callback
// never added or a parameter its check refuses, another scheduler's timer, a device added
// already (here or to another scheduler), a null callback.
TEST(SchedulerState, EveryValueALoadRefusesIsRefusedAtTheCall) {
    const auto small_params = [](int32_t param) { return param >= 0 && param < 100; };
    two_cpus board, other;
    ASSERT_TRUE(board.scheduler.add_sync_callback(two_cpus::log_timer, &board, small_params));
    board_timer* foreign = other.add_timer();
    board_timer* own = board.add_timer();
    const auto refusals = [&] {
        for (exec_device* device : {&board.main_exec, &board.sound_exec}) {
            for (const int32_t state : {3, 4, 0x80, 0xFF})
                EXPECT_FALSE(device->set_input_line(3, exec_device::line_state(state))) << state;
            for (const int32_t line : {-1, exec_device::input_lines, 255, INT32_MIN})
                EXPECT_FALSE(device->set_input_line(line, exec_device::line_assert)) << line;
        }
        EXPECT_FALSE(board.scheduler.synchronize(two_cpus::log_timer, &other, 1)) << "never added";
        EXPECT_FALSE(board.scheduler.synchronize(two_cpus::log_timer, &board, 100)) << "its check refuses it";
        EXPECT_FALSE(board.scheduler.synchronize(nullptr, &board, 1));
        EXPECT_FALSE(board.scheduler.adjust(*foreign, us(5)));
        EXPECT_FALSE(board.scheduler.disable(*foreign));
        EXPECT_FALSE(foreign->enabled);
    };
    EXPECT_EQ(board.scheduler.add_timer(nullptr, &board), nullptr);
    EXPECT_FALSE(board.scheduler.add_sync_callback(nullptr, &board));
    EXPECT_FALSE(board.scheduler.add_device(board.main_exec)) << "added already";
    EXPECT_FALSE(board.scheduler.add_device(other.main_exec)) << "another scheduler's";

    board.scheduler.timeslice();
    board.take_log();
    // Between slices, with an outside write pending and without.
    const std::vector<uint8_t> before = scheduler_state(board);
    refusals();
    EXPECT_TRUE(scheduler_state(board) == before);
    EXPECT_TRUE(board.scheduler.synchronize(two_cpus::log_timer, &board, 7));
    const std::vector<uint8_t> pending = scheduler_state(board);
    refusals();
    EXPECT_TRUE(scheduler_state(board) == pending);
    board.scheduler.timeslice();
    EXPECT_EQ(board.take_log().size(), 1u) << "the one write alone";

    // During a run, from the running core's bus access: nothing ends its slice either. Wiring
    // is refused there too (between slices it was taken above).
    fake_core third;
    exec_device third_exec;
    two_cpus::connect(third, third_exec, maincpu_clock);
    board.main.act_after = 100;
    board.main.act = [&] {
        refusals();
        EXPECT_EQ(board.add_timer(), nullptr);
        EXPECT_FALSE(board.scheduler.add_sync_callback(two_cpus::log_timer, &board));
        EXPECT_FALSE(board.scheduler.add_device(third_exec));
        EXPECT_EQ(third_exec.scheduler, nullptr);
    };
    board.scheduler.timeslice();
    EXPECT_TRUE(board.main.acted);
    EXPECT_GT(board.main.icount_after_act, 0);
    EXPECT_EQ(board.main_exec.event_count + board.sound_exec.event_count, 0);
    for (const std::string& entry : board.take_log()) EXPECT_FALSE(entry.starts_with("timer")) << entry;

    // From a timer callback.
    bool called = false;
    std::pair<std::function<void()>, bool*> context{refusals, &called};
    board_timer* checking = board.scheduler.add_timer(
        [](void* pair, int32_t) {
            auto& [check, flag] = *static_cast<std::pair<std::function<void()>, bool*>*>(pair);
            check();
            *flag = true;
        },
        &context);
    ASSERT_TRUE(board.scheduler.adjust(*checking, us(3)));
    ASSERT_TRUE(board.scheduler.adjust(*own, board_time{1, 0}, 5));
    board.scheduler.run_until(board.scheduler.base_time() + us(10));
    EXPECT_TRUE(called);
    for (const std::string& entry : board.take_log()) EXPECT_FALSE(entry.starts_with("timer")) << entry;
    EXPECT_EQ(board.main_exec.event_count + board.sound_exec.event_count, 0);
    EXPECT_TRUE(own->enabled);
}

// A bare core that spends each budget in one go and runs `overrun` cycles past it.
struct flat_core {
    int32_t icount = 0;
    int64_t overrun = 0;  // up to 2^31: the run ends at INT32_MIN
    static void run(void* context) {
        flat_core& core = *static_cast<flat_core*>(context);
        core.icount = static_cast<int32_t>(-core.overrun);
    }
    static void set_input(void*, int32_t, int32_t) {}
    static void reset(void*) {}
    // `exec` made this core's record, every field the scheduler calls filled in.
    void wire(exec_device& exec, uint32_t clock) {
        exec.clock = clock;
        exec.icount = &icount;
        exec.context = this;
        exec.run = run;
        exec.set_input = set_input;
        exec.reset = reset;
    }
};

// One such core and a timer that chops its slices at odd points.
struct one_cpu {
    board_scheduler scheduler;
    flat_core core;
    exec_device exec;
    board_timer* chop = nullptr;

    explicit one_cpu(uint32_t clock) {
        core.wire(exec, clock);
        EXPECT_TRUE(scheduler.add_device(exec));
        chop = scheduler.add_timer([](void*, int32_t) {}, nullptr);
    }
    one_cpu(const one_cpu&) = delete;
    std::vector<uint8_t> save() const {
        state_writer out;
        scheduler.save_state(out);
        return out.buffer;
    }
    bool load(const std::vector<uint8_t>& bytes) {
        state_reader in(bytes.data(), bytes.size());
        return scheduler.load_state(in) && in.remaining() == 0;
    }
};

// Saves `a`, loads that into a fresh scheduler of the same make and checks it saves the same.
void expect_reloads(const one_cpu& a, const std::string& what) {
    const std::vector<uint8_t> bytes = a.save();
    one_cpu b(a.exec.clock);
    ASSERT_TRUE(b.load(bytes)) << what;
    EXPECT_EQ(b.save(), bytes) << what;
}

TEST(SchedulerBounds, EveryStateLoadsAtEveryClockAFakeCoreCanRunAt) {
    // The cycle count falls behind the time a little at each whole second, the more the
    // higher the clock: at 3 GHz by about 3 cycles a second.
    struct clock_case {
        uint32_t clock;
        int32_t most_overrun;
    };
    const clock_case cases[] = {{1, 0},
                                {60, 0},
                                {soundcpu_clock, 23},
                                {maincpu_clock, 160},
                                {999'999'937, 200},
                                {3'000'000'000u, 200},
                                {4'294'967'295u, 200}};
    for (const clock_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clock) + " Hz");
        one_cpu a(c.clock);
        a.scheduler.adjust(*a.chop, {0, 3'700'000'000'000'001}, 0, {0, 3'700'000'000'000'001});
        uint32_t random = 12345;
        for (int second = 1; second <= 60; ++second) {
            for (int part = 1; part <= 8; ++part) {
                random = random * 1103515245u + 12345u;
                a.core.overrun = c.most_overrun ? int32_t(random >> 8) % (c.most_overrun + 1) : 0;
                a.scheduler.run_until(board_time{second - 1, part * 125'000'000'000'000'000 - 1});
            }
            expect_reloads(a, "after " + std::to_string(second) + " s");
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(a.exec.cycles_run, 59 * uint64_t{c.clock});
    }
    one_cpu none(maincpu_clock);
    exec_device no_clock;
    EXPECT_FALSE(none.scheduler.add_device(no_clock)) << "a device with no clock";
}

// The timeslice calls a device's run callback and its counter with no test, and its line
// changes reach set_input and reset the same way: a device missing any of them or its clock
// is refused, false, and the scheduler runs and saves on as before without it.
TEST(SchedulerBounds, ADeviceMissingWhatTheTimesliceCallsIsRefused) {
    struct missing_case {
        const char* what;
        void (*clear)(exec_device&);
    };
    const missing_case cases[] = {
        {"no clock", [](exec_device& d) { d.clock = 0; }},
        {"no counter", [](exec_device& d) { d.icount = nullptr; }},
        {"no run callback", [](exec_device& d) { d.run = nullptr; }},
        {"no set_input callback", [](exec_device& d) { d.set_input = nullptr; }},
        {"no reset callback", [](exec_device& d) { d.reset = nullptr; }},
    };
    for (const missing_case& c : cases) {
        SCOPED_TRACE(c.what);
        one_cpu a(maincpu_clock);
        a.scheduler.run_until(us(100));
        const std::vector<uint8_t> before = a.save();
        flat_core core;
        exec_device device;
        core.wire(device, soundcpu_clock);
        c.clear(device);
        EXPECT_FALSE(a.scheduler.add_device(device));
        EXPECT_EQ(device.scheduler, nullptr);
        EXPECT_EQ(a.save(), before);
        // Queued on the device alone, where nothing calls them.
        EXPECT_TRUE(device.set_input_line(3, exec_device::line_assert));
        EXPECT_TRUE(device.set_input_line(exec_device::reset_line, exec_device::line_assert));
        EXPECT_TRUE(device.set_input_line(exec_device::reset_line, exec_device::line_clear));
        a.scheduler.run_until(us(200));
        expect_reloads(a, "run on without it");
        core.wire(device, soundcpu_clock);
        EXPECT_TRUE(a.scheduler.add_device(device)) << "wired whole";
    }
}

// Adds `seconds` to every point in time of a one_cpu scheduler block (not to the periods).
void shift_times(std::vector<uint8_t>& bytes, int64_t seconds) {
    size_t at = 0;
    const auto shift = [&] {
        int64_t s = 0;
        std::memcpy(&s, &bytes[at], 8);
        s += seconds;
        std::memcpy(&bytes[at], &s, 8);
        at += 16;
    };
    const auto u32 = [&] {
        uint32_t v = 0;
        std::memcpy(&v, &bytes[at], 4);
        at += 4;
        return v;
    };
    shift();  // base
    const uint32_t timers = u32();
    for (uint32_t i = 0; i < timers; ++i) {
        at += 4 + 16;  // param, period
        shift();       // start
        shift();       // expire
    }
    const uint32_t armed = u32();
    for (uint32_t i = 0; i < armed; ++i) {
        if (u32() & 0x80000000) {
            at += 4;
            shift();
        }
    }
    ASSERT_EQ(u32(), 1u);
    shift();  // the device's time
}

// A device whose run ends at INT32_MIN (a handler's count, kept by a core that carries its
// debt in its counter) is charged every cycle of it, runs again once time has caught up, and
// every state saved on the way loads: at the sound CPU's clock, and near the end of time at a
// clock slow enough for the debt to carry it past last_time.
TEST(SchedulerBounds, ADeviceEndingARunAtINT32_MINIsChargedWholeAndEverySaveLoads) {
    one_cpu a(soundcpu_clock);
    a.core.overrun = int64_t{1} << 31;
    a.scheduler.timeslice();
    const uint64_t budget = uint64_t(board_scheduler::timeslice_limit.to_cycles(soundcpu_clock));
    EXPECT_EQ(a.exec.cycles_run, budget + (uint64_t{1} << 31));
    EXPECT_EQ(a.exec.local_time, board_time::from_cycles(int64_t(a.exec.cycles_run), soundcpu_clock));
    expect_reloads(a, "after the run");
    a.core.overrun = 0;
    const board_time caught_up = a.exec.local_time;
    for (int step = 0; a.scheduler.base_time() <= caught_up; ++step) {
        a.scheduler.run_until(a.scheduler.base_time() + board_time{20, 0});
        expect_reloads(a, "step " + std::to_string(step));
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(a.exec.local_time, caught_up) << "runs again";

    one_cpu near(1000);
    near.scheduler.run_until({0, 500'000'000'000'000'000});
    std::vector<uint8_t> bytes = near.save();
    shift_times(bytes, board_scheduler::time_horizon.seconds - 1);
    one_cpu b(1000);
    ASSERT_TRUE(b.load(bytes));
    b.core.overrun = int64_t{1} << 31;
    b.scheduler.timeslice();
    EXPECT_GT(b.exec.local_time, board_scheduler::last_time);
    expect_reloads(b, "past the end of time");
    for (int i = 0; i < 100; ++i) b.scheduler.run_until(b.scheduler.base_time() + board_time{1, 0});
    expect_reloads(b, "at the end of time");
}

TEST(SchedulerBounds, ABoardLoadedNearTheEndOfTimeStopsThereAndEverySaveLoads) {
    constexpr board_time horizon = board_scheduler::time_horizon;
    one_cpu a(maincpu_clock);
    a.core.overrun = 100;
    a.scheduler.adjust(*a.chop, {0, 7'000'000'000'000'001}, 0, {0, 7'000'000'000'000'001});
    a.scheduler.run_until({0, 500'000'000'000'000'000});
    std::vector<uint8_t> bytes = a.save();
    const int64_t shift = horizon.seconds - 1;
    shift_times(bytes, shift);

    one_cpu b(maincpu_clock);
    b.core.overrun = 100;
    ASSERT_TRUE(b.load(bytes));
    ASSERT_EQ(b.scheduler.base_time().seconds, shift);
    const uint64_t cycles = b.exec.cycles_run;
    // Up to the horizon and past it by run_until and by single slices: time stops within a
    // slice of it, and every state on the way loads.
    for (int step = 1; step <= 12; ++step) {
        b.scheduler.run_until(b.scheduler.base_time() + board_time{0, 250'000'000'000'000'000});
        for (int i = 0; i < 20; ++i) b.scheduler.timeslice();
        expect_reloads(b, "step " + std::to_string(step));
    }
    const board_time end = b.scheduler.base_time();
    EXPECT_GE(end, horizon);
    EXPECT_LT(end, horizon + board_scheduler::timeslice_limit);
    const uint64_t at_end = b.exec.cycles_run;
    EXPECT_GT(at_end, cycles + 4 * uint64_t{maincpu_clock} / 10) << "half a second up to the horizon";
    b.scheduler.run_until(board_scheduler::last_time);
    b.scheduler.timeslice();
    EXPECT_EQ(b.scheduler.base_time(), end);
    EXPECT_EQ(b.exec.cycles_run, at_end);
    // What is written there still lands, in the next timeslice.
    int landed = 0;
    const board_timer_fn count = [](void* counter, int32_t) { ++*static_cast<int*>(counter); };
    EXPECT_TRUE(b.scheduler.add_sync_callback(count, &landed));
    EXPECT_TRUE(b.scheduler.synchronize(count, &landed, 0));
    EXPECT_TRUE(b.exec.set_input_line(3, exec_device::line_assert));
    b.scheduler.timeslice();
    EXPECT_EQ(landed, 1);
    EXPECT_EQ(b.exec.line_states[3], exec_device::line_assert);

    // Timers armed as far off as a board_time goes are held at the last time a state holds.
    board_timer* far = b.scheduler.add_timer([](void*, int32_t) {}, nullptr);
    one_cpu fresh(maincpu_clock);
    fresh.scheduler.add_timer([](void*, int32_t) {}, nullptr);
    for (const board_time delay :
         {board_time{int64_t{1} << 40, 0}, board_time{INT64_MAX, 0}, board_time{1, 0}}) {
        SCOPED_TRACE(when(delay));
        b.scheduler.adjust(*far, delay, 0, delay);
        EXPECT_LE(far->expire, board_scheduler::last_time);
        for (int i = 0; i < 3; ++i) b.scheduler.timeslice();
        const std::vector<uint8_t> saved = b.save();
        state_reader in(saved.data(), saved.size());
        EXPECT_TRUE(fresh.scheduler.load_state(in));
    }
}

// ---- a throw through a slice; lifetimes ----

struct callback_threw {};

// A synchronisation or timer callback that logs as log_timer does, and throws for parameter 1.
void throwing_callback(void* context, int32_t param) {
    if (param == 1) throw callback_threw{};
    two_cpus::log_timer(context, param);
}
// A device's set_input that logs as the fake core's does, and throws for line 5.
void throwing_input(void* context, int32_t line, int32_t level) {
    if (line == 5) throw callback_threw{};
    fake_core::set_input(context, line, level);
}

// A throw from any callback a slice makes passes through the timeslice and ends the slice as far
// as it got: nothing is left inside a slice, the state saved then loads and the loaded scheduler
// goes on as the one that threw, every device runs again, what was queued behind the callback
// that threw lands, and no device's time goes back.
TEST(Throws, ACallbackThatThrowsEndsTheSliceAsFarAsItGot) {
    struct setup {
        board_timer* throwing_timer;
        board_timer* logging_timer;
    };
    const auto set_up = [](two_cpus& b) {
        EXPECT_TRUE(b.scheduler.add_sync_callback(throwing_callback, &b));
        return setup{b.scheduler.add_timer(throwing_callback, &b), b.add_timer()};
    };
    struct throw_case {
        const char* what;
        std::function<void(two_cpus&, const setup&)> arm;  // the throw, for the next slice
        const char* lands;                                 // what the slices after it log
    };
    const auto throw_from = [](fake_core& core) {
        core.act_after = 100;
        core.act = [] { throw callback_threw{}; };
    };
    const throw_case cases[] = {
        {"the first device's run", [&](two_cpus& b, const setup&) { throw_from(b.main); }, "sound run"},
        {"the second device's run", [&](two_cpus& b, const setup&) { throw_from(b.sound); }, "main run"},
        {"a timer",
         [](two_cpus& b, const setup& s) {
             b.scheduler.adjust(*s.throwing_timer, us(5), 1);
             b.scheduler.adjust(*s.logging_timer, us(5), 2);
         },
         "timer 2"},
        {"a synchronisation made in a run",
         [](two_cpus& b, const setup&) {
             b.main.act_after = 100;
             b.main.act = [&b] { b.scheduler.synchronize(throwing_callback, &b, 1); };
         },
         "sound run"},
        {"a write made between slices",
         [](two_cpus& b, const setup&) {
             for (int32_t param : {0, 1, 2})
                 EXPECT_TRUE(b.scheduler.synchronize(throwing_callback, &b, param));
         },
         "timer 2"},
        {"a line change",
         [](two_cpus& b, const setup&) {
             b.main_exec.set_input = throwing_input;
             for (int32_t line : {3, 5, 7})
                 EXPECT_TRUE(b.main_exec.set_input_line(line, exec_device::line_assert));
         },
         "main input 7=1"},
    };
    for (const throw_case& c : cases) {
        SCOPED_TRACE(c.what);
        two_cpus b;
        const setup s = set_up(b);
        b.scheduler.timeslice();
        c.arm(b, s);
        const board_time main_time = b.main_exec.local_time, sound_time = b.sound_exec.local_time;
        EXPECT_THROW(b.scheduler.timeslice(), callback_threw);
        EXPECT_FALSE(b.scheduler.in_slice());
        EXPECT_GE(b.main_exec.local_time, main_time);
        EXPECT_GE(b.sound_exec.local_time, sound_time);

        state_writer out;
        ASSERT_TRUE(b.scheduler.save_state(out));
        two_cpus loaded;
        set_up(loaded);
        state_reader in(out.buffer.data(), out.buffer.size());
        ASSERT_TRUE(loaded.scheduler.load_state(in));
        expect_slices_alike(b, loaded, 3);
        const auto logged = [&](const std::string& what) {
            return std::any_of(b.log.begin(), b.log.end(),
                               [&](const std::string& e) { return e.starts_with(what); });
        };
        EXPECT_TRUE(logged(c.lands));
        EXPECT_TRUE(logged("main run") && logged("sound run"));
        EXPECT_NE(b.add_timer(), nullptr) << "wiring refused after the throw";
    }
}

// A synchronisation callback that changes a line of the main CPU, then throws if its parameter
// says so.
void change_then_throw(void* context, int32_t param) {
    two_cpus& b = *static_cast<two_cpus*>(context);
    EXPECT_TRUE(b.main_exec.set_input_line(3, exec_device::line_assert));
    if (param) throw callback_threw{};
}

// What an outside write's callback made before a throw stands as made: its line change waits on
// its device and is applied as the next slice begins, ahead of the outside writes still queued,
// where a slice the throw does not end lands those first.
TEST(Throws, ALineChangeMadeBeforeAThrowIsAppliedAheadOfTheOutsideWritesStillQueued) {
    for (const bool throws : {false, true}) {
        SCOPED_TRACE(throws ? "the callback throws" : "the callback returns");
        two_cpus b;
        ASSERT_TRUE(b.scheduler.add_sync_callback(change_then_throw, &b));
        b.scheduler.timeslice();
        ASSERT_TRUE(b.scheduler.synchronize(change_then_throw, &b, throws));
        ASSERT_TRUE(b.sound_exec.set_input_line(4, exec_device::line_assert));  // behind it, outside
        if (throws) {
            EXPECT_THROW(b.scheduler.timeslice(), callback_threw);
        } else {
            b.scheduler.timeslice();
        }
        b.scheduler.timeslice();
        std::vector<std::string> inputs;
        for (const std::string& entry : b.take_log())
            if (entry.find(" input ") != std::string::npos) inputs.push_back(entry);
        const std::vector<std::string> applied = throws
            ? std::vector<std::string>{"main input 3=1", "sound input 4=1"}
            : std::vector<std::string>{"sound input 4=1", "main input 3=1"};
        EXPECT_EQ(inputs, applied);
    }
}

// A scheduler destroyed before its devices releases them: no device holds it, each keeps its
// lines and its queued changes as one never added (nothing reaches its callbacks), and another
// scheduler takes it, its count from 0, and applies them.
TEST(Lifetimes, ASchedulerDestroyedFirstReleasesItsDevicesToTheNext) {
    std::vector<std::string> log;
    fake_core core;
    core.name = "main";
    core.log = &log;
    exec_device device;
    two_cpus::connect(core, device, maincpu_clock);
    auto first = std::make_unique<board_scheduler>();
    ASSERT_TRUE(first->add_device(device));
    first->timeslice();
    EXPECT_TRUE(device.set_input_line(3, exec_device::line_assert));
    first.reset();
    EXPECT_EQ(device.scheduler, nullptr);
    EXPECT_TRUE(device.set_input_line(4, exec_device::line_assert));
    log.clear();
    device.apply_events();
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(device.event_count, 2);

    board_scheduler second;
    ASSERT_TRUE(second.add_device(device));
    EXPECT_EQ(device.scheduler, &second);
    EXPECT_EQ(device.cycles_run, 0u);
    second.timeslice();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0], "main input 3=1");
    EXPECT_EQ(log[1], "main input 4=1");
    EXPECT_TRUE(log[2].starts_with("main run"));
}

// A device destroyed, or assigned to, leaves its scheduler, which then runs, saves and calls
// nothing through it (under AddressSanitizer a call would read freed memory): its line changes
// queued between slices go with it, and what it saves loads into a scheduler without it. A copy
// of an added device is a device never added, and the source stays added.
TEST(Lifetimes, ADeviceDestroyedOrAssignedLeavesItsScheduler) {
    struct leave_case {
        const char* what;
        std::function<void(std::unique_ptr<exec_device>&)> leave;
    };
    const leave_case cases[] = {
        {"destroyed", [](std::unique_ptr<exec_device>& d) { d.reset(); }},
        {"assigned a record never added", [](std::unique_ptr<exec_device>& d) { *d = exec_device{}; }},
        {"assigned its own copy", [](std::unique_ptr<exec_device>& d) { *d = exec_device(*d); }},
    };
    for (const leave_case& c : cases) {
        SCOPED_TRACE(c.what);
        two_cpus board;
        ASSERT_TRUE(board.scheduler.add_sync_callback(two_cpus::log_timer, &board));
        fake_core third_core;
        auto third = std::make_unique<exec_device>();
        two_cpus::connect(third_core, *third, soundcpu_clock);
        third_core.name = "third";
        third_core.log = &board.log;
        ASSERT_TRUE(board.scheduler.add_device(*third));
        board.scheduler.timeslice();
        // Behind an outside write, the line change waits in the scheduler's queue.
        ASSERT_TRUE(board.scheduler.synchronize(two_cpus::log_timer, &board, 9));
        ASSERT_TRUE(third->set_input_line(3, exec_device::line_assert));
        exec_device copy = *third;
        EXPECT_EQ(copy.scheduler, nullptr);
        const exec_device& same = *third;
        *third = same;
        EXPECT_EQ(third->scheduler, &board.scheduler) << "assigned itself, it stays";

        c.leave(third);
        if (third) {
            EXPECT_EQ(third->scheduler, nullptr);
        }
        board.take_log();
        board.scheduler.timeslice();
        board.scheduler.timeslice();
        for (const std::string& entry : board.log) EXPECT_FALSE(entry.starts_with("third")) << entry;
        EXPECT_TRUE(std::any_of(board.log.begin(), board.log.end(),
                                [](const std::string& e) { return e.starts_with("timer 9"); }));
        two_cpus without;
        ASSERT_TRUE(without.scheduler.add_sync_callback(two_cpus::log_timer, &without));
        const std::vector<uint8_t> state = scheduler_state(board);
        state_reader in(state.data(), state.size());
        EXPECT_TRUE(without.scheduler.load_state(in));

        EXPECT_TRUE(board.scheduler.add_device(copy)) << "a copy is never added";
        if (third) {
            two_cpus::connect(third_core, *third, soundcpu_clock);
            EXPECT_TRUE(board.scheduler.add_device(*third)) << "taken again";
        }
    }
}

// Destroying or assigning an added device from inside a slice would leave the slice calling
// through a record that is gone: a Debug build stops there.
TEST(LifetimesDeathTest, ADeviceAssignedInsideASliceStopsADebugBuild) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check is a Debug build's";
#else
    EXPECT_DEATH(
        {
            two_cpus board;
            board.main.act = [&] { board.sound_exec = exec_device{}; };
            board.scheduler.timeslice();
        },
        "between slices");
#endif
}

}  // namespace

}  // namespace arcade_runtime
