// What the scheduler promises its callbacks and its states: a callback inside a slice is inside
// it (and refused what only a caller between slices may do), a device reaching its own queue
// from its own callback applies each change once, a throw from any callback leaves a state that
// loads and runs on as the scheduler that threw, a run's count is what it ran and never less
// than it reported, and every write and line change lands at the time it was made, in the order
// made.
#include "scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

namespace {

constexpr uint32_t main_clock = 20'000'000;
constexpr uint32_t sound_clock = 8'467'200;
// 64 us is 64.000192 of its cycles: every line's slice ends between two of them.
constexpr uint32_t odd_clock = 1'000'003;
constexpr int64_t as_per_us = 1'000'000'000'000;
constexpr board_time line_time{0, 64 * as_per_us};

board_time us(int64_t n) { return board_time{0, n * as_per_us}; }
std::string when(board_time t) { return std::to_string(t.seconds) + ":" + std::to_string(t.attoseconds); }

struct thrown {};

struct rig;

// A core that spends its budget a cycle at a time and, `act_after` cycles into its next run,
// makes one 4-cycle access whose callback does `act` (once: it is cleared before it is called,
// so a throw from it leaves the core as a return would).
struct core {
    rig* owner = nullptr;
    std::string name;
    int32_t icount = 0;
    int32_t budget = 0;  // of the run in progress, or the last
    int32_t leave = 0;   // every run returns once its counter is down to this
    int32_t act_after = 0;
    std::function<void()> act;
    bool quit = false;  // set by an act: the run returns right after it, the access not charged
    std::function<void(int32_t line)> on_input;  // after the change is logged
    std::function<void()> on_reset;
    exec_device exec;

    void wire(rig& r, const char* tag, uint32_t clock) {
        owner = &r;
        name = tag;
        exec.tag = tag;
        exec.clock = clock;
        exec.icount = &icount;
        exec.context = this;
        exec.run = run;
        exec.set_input = set_input;
        exec.reset = reset;
    }
    static void run(void* context);
    static void set_input(void* context, int32_t line, int32_t level);
    static void reset(void* context);
};

struct device_wiring {
    const char* name;
    uint32_t clock;
};

// Devices on one scheduler (by default a main CPU and a sound CPU, in that order), one
// synchronisation callback and three timers, the first a 64 us scanline. Every callback logs
// what it is handed and when, then calls the hook a case gives it.
struct rig {
    board_scheduler scheduler;
    std::vector<std::string> log;
    std::vector<std::unique_ptr<core>> cores;
    board_timer* timers[3] = {};
    std::function<void(int32_t param)> on_timer, on_sync;
    core spare;  // wired whole and never added: what a callback tries to add

    explicit rig(std::initializer_list<device_wiring> devices = {{"main", main_clock},
                                                                 {"sound", sound_clock}}) {
        for (const device_wiring& d : devices) {
            cores.push_back(std::make_unique<core>());
            cores.back()->wire(*this, d.name, d.clock);
            EXPECT_TRUE(scheduler.add_device(cores.back()->exec));
        }
        spare.wire(*this, "spare", main_clock);
        EXPECT_TRUE(scheduler.add_sync_callback(sync_callback, this));
        for (board_timer*& timer : timers) timer = scheduler.add_timer(timer_callback, this);
        EXPECT_TRUE(scheduler.adjust(*timers[0], line_time, 0, line_time));
    }
    rig(const rig&) = delete;
    rig& operator=(const rig&) = delete;

    core& device(const std::string& name) {
        for (const std::unique_ptr<core>& c : cores)
            if (c->name == name) return *c;
        ADD_FAILURE() << "no device " << name;
        return spare;
    }
    core& main() { return device("main"); }
    core& sound() { return device("sound"); }

    static void timer_callback(void* context, int32_t param) {
        rig& r = *static_cast<rig*>(context);
        r.log.push_back("timer " + std::to_string(param) + " @" + when(r.scheduler.time()));
        if (r.on_timer) r.on_timer(param);
    }
    static void sync_callback(void* context, int32_t param) {
        rig& r = *static_cast<rig*>(context);
        r.log.push_back("sync " + std::to_string(param) + " @" + when(r.scheduler.time()));
        if (r.on_sync) r.on_sync(param);
    }

    bool save(std::vector<uint8_t>& bytes) const {
        state_writer out;
        const bool saved = scheduler.save_state(out);
        bytes = std::move(out.buffer);
        return saved;
    }
    bool load(const std::vector<uint8_t>& bytes) {
        state_reader in(bytes.data(), bytes.size());
        return scheduler.load_state(in) && in.remaining() == 0;
    }
    void slices(int count) {
        for (int i = 0; i < count; ++i) scheduler.timeslice();
    }
    // Drops every hook a case set, so that what runs on is what a fresh rig runs.
    void disarm() {
        on_timer = {};
        on_sync = {};
        for (const std::unique_ptr<core>& c : cores) {
            c->act = {};
            c->quit = false;
            c->on_input = {};
            c->on_reset = {};
        }
    }
};

void core::run(void* context) {
    core& c = *static_cast<core*>(context);
    c.budget = c.icount;
    c.owner->log.push_back(c.name + " run " + std::to_string(c.budget));
    while (c.icount > c.leave) {
        if (c.act && c.budget - c.icount >= c.act_after) {
            const std::function<void()> act = std::exchange(c.act, {});
            act();
            if (std::exchange(c.quit, false)) return;
            c.icount -= 4;  // the access is charged after its callback
            continue;
        }
        --c.icount;
    }
}

void core::set_input(void* context, int32_t line, int32_t level) {
    core& c = *static_cast<core*>(context);
    c.owner->log.push_back(c.name + " input " + std::to_string(line) + "=" + std::to_string(level));
    if (c.on_input) c.on_input(line);
}

void core::reset(void* context) {
    core& c = *static_cast<core*>(context);
    c.owner->log.push_back(c.name + " reset");
    if (c.on_reset) c.on_reset();
}

using rig_maker = std::function<std::unique_ptr<rig>()>;
std::unique_ptr<rig> two_devices() { return std::make_unique<rig>(); }
// The main CPU at a clock whose every line ends between two of its cycles.
std::unique_ptr<rig> odd_clock_first() {
    return std::make_unique<rig>(
        std::initializer_list<device_wiring>{{"main", odd_clock}, {"sound", sound_clock}});
}

// What a log shows landing, in order: the runs left out, each entry without its time.
std::vector<std::string> landed(const std::vector<std::string>& log) {
    std::vector<std::string> out;
    for (const std::string& entry : log)
        if (entry.find(" run ") == std::string::npos) out.push_back(entry.substr(0, entry.find(" @")));
    return out;
}

std::vector<std::string> entries_of(const std::vector<std::string>& log, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& entry : log)
        if (entry.starts_with(prefix)) out.push_back(entry);
    return out;
}

// The state `a` saves now loads into a fresh rig `make` sets up, and back into `a` once `a` has
// run on from it: all three run the same `slices` timeslices from there, log the same and then
// save the same. Returns what they logged.
std::vector<std::string> expect_replays(rig& a, const rig_maker& make, int slices = 4) {
    std::vector<uint8_t> saved;
    EXPECT_TRUE(a.save(saved)) << "the save";
    if (saved.empty()) {
        ADD_FAILURE() << "the save wrote nothing";
        return {};
    }
    const std::unique_ptr<rig> fresh = make();
    EXPECT_TRUE(fresh->load(saved)) << "into a fresh one";
    std::vector<uint8_t> again;
    EXPECT_TRUE(fresh->save(again));
    EXPECT_TRUE(again == saved) << "the fresh one saves what it loaded";

    const auto run_on = [slices](rig& r, std::vector<uint8_t>& after) {
        r.log.clear();
        r.slices(slices);
        EXPECT_TRUE(r.save(after)) << "the save after running on";
        return r.log;
    };
    std::vector<uint8_t> original_after, fresh_after, same_after;
    const std::vector<std::string> original = run_on(a, original_after);
    EXPECT_EQ(run_on(*fresh, fresh_after), original) << "the fresh one runs on as the original";
    EXPECT_TRUE(fresh_after == original_after) << "and saves the same after";
    EXPECT_TRUE(a.load(saved)) << "into the same one";
    EXPECT_EQ(run_on(a, same_after), original) << "the same one runs on as it did";
    EXPECT_TRUE(same_after == original_after) << "and saves the same after";
    return original;
}

// ---- inside a slice ----

// What a callback found it could do from inside the slice. Each refusal starts as if taken.
struct inside_report {
    int calls = 0;
    bool in_slice = false;
    bool entries_idle = false;  // timeslice and run_until did nothing
    bool saved = true, wrote = true, loaded = true, read = true;
    bool added_device = true, added_timer = true, added_sync = true;
};

// Everything only a caller between slices may do, tried from inside one. `other` is a state a
// load between slices takes (one from before the slice, so one taken would show).
void try_from_inside(rig& r, const std::vector<uint8_t>& other, inside_report& report) {
    // A slice wrongly entered from here would reach this callback again: counted, not repeated.
    if (++report.calls > 1) return;
    report.in_slice = r.scheduler.in_slice();
    const board_time base = r.scheduler.base_time();
    const size_t logged = r.log.size();
    r.scheduler.timeslice();
    r.scheduler.run_until(base + board_time{1, 0});
    report.entries_idle = r.scheduler.base_time() == base && r.log.size() == logged;
    state_writer out;
    report.saved = r.scheduler.save_state(out);
    report.wrote = !out.buffer.empty();
    state_reader in(other.data(), other.size());
    report.loaded = r.scheduler.load_state(in);
    board_scheduler::saved_state block;
    state_reader read_in(other.data(), other.size());
    report.read = r.scheduler.read_state(read_in, block);
    report.added_device = r.scheduler.add_device(r.spare.exec) || r.spare.exec.scheduler != nullptr;
    report.added_timer = r.scheduler.add_timer(rig::timer_callback, &r) != nullptr;
    report.added_sync = r.scheduler.add_sync_callback(rig::sync_callback, &r);
}

// From every callback a slice makes (and the owner's apply_events between slices makes), entered
// by timeslice() and by run_until(): the callback is inside the slice, both entries do nothing
// there, a save is refused and writes nothing, a load and a read are refused, and no wiring is
// taken. A twin whose callback tries none of it ends the slice logging and saving the same, so
// nothing refused changed anything; the state after loads and runs on alike.
TEST(SliceReentry, EveryCallbackOfASliceIsInsideItAndRefusedWhatOnlyBetweenSlicesMayDo) {
    using inside_fn = std::function<void()>;
    struct inside_case {
        const char* what;
        std::function<void(rig&, const inside_fn&)> arm;  // between slices: `inside` is reached next
        bool own_pass;  // entered by the main CPU's apply_events between slices, not by a slice
    };
    const inside_case cases[] = {
        {"a device's set_input as the slice applies its queued changes",
         [](rig& r, const inside_fn& inside) {
             r.main().on_input = [inside](int32_t line) {
                 if (line == 3) inside();
             };
             EXPECT_TRUE(r.main().exec.set_input_line(3, exec_device::line_assert));
         },
         false},
        {"a device's reset as the slice applies its queued changes",
         [](rig& r, const inside_fn& inside) {
             r.sound().on_reset = inside;
             EXPECT_TRUE(r.sound().exec.set_input_line(exec_device::reset_line, exec_device::line_assert));
             EXPECT_TRUE(r.sound().exec.set_input_line(exec_device::reset_line, exec_device::line_clear));
         },
         false},
        {"the first device's run", [](rig& r, const inside_fn& inside) { r.main().act = inside; }, false},
        {"the second device's run", [](rig& r, const inside_fn& inside) { r.sound().act = inside; }, false},
        {"a timer",
         [](rig& r, const inside_fn& inside) {
             r.on_timer = [inside](int32_t param) {
                 if (param == 5) inside();
             };
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[1], us(5), 5));
         },
         false},
        {"a synchronisation made in a run",
         [](rig& r, const inside_fn& inside) {
             r.main().act_after = 100;
             r.main().act = [&r] { EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 6)); };
             r.on_sync = [inside](int32_t param) {
                 if (param == 6) inside();
             };
         },
         false},
        {"an outside write",
         [](rig& r, const inside_fn& inside) {
             EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 7));
             r.on_sync = [inside](int32_t param) {
                 if (param == 7) inside();
             };
         },
         false},
        {"an outside line change",
         [](rig& r, const inside_fn& inside) {
             EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 8));
             EXPECT_TRUE(r.main().exec.set_input_line(4, exec_device::line_assert));  // behind the write
             r.main().on_input = [inside](int32_t line) {
                 if (line == 4) inside();
             };
         },
         false},
        {"a device's set_input as its owner applies its changes between slices",
         [](rig& r, const inside_fn& inside) {
             r.main().on_input = [inside](int32_t line) {
                 if (line == 3) inside();
             };
             EXPECT_TRUE(r.main().exec.set_input_line(3, exec_device::line_assert));
         },
         true},
        {"a device's reset as its owner applies its changes between slices",
         [](rig& r, const inside_fn& inside) {
             r.main().on_reset = inside;
             EXPECT_TRUE(r.main().exec.set_input_line(exec_device::reset_line, exec_device::line_assert));
             EXPECT_TRUE(r.main().exec.set_input_line(exec_device::reset_line, exec_device::line_clear));
         },
         true},
    };
    for (const inside_case& c : cases) {
        for (const bool by_run_until : {false, true}) {
            if (c.own_pass && by_run_until) continue;
            const char* entry = c.own_pass ? "" : by_run_until ? ", run_until" : ", timeslice";
            SCOPED_TRACE(std::string(c.what) + entry);
            rig probing, twin;
            std::vector<uint8_t> early;
            ASSERT_TRUE(probing.save(early));
            probing.slices(1);
            twin.slices(1);
            inside_report seen, twin_seen;
            c.arm(probing, [&] { try_from_inside(probing, early, seen); });
            c.arm(twin, [&] {
                ++twin_seen.calls;
                twin_seen.in_slice = twin.scheduler.in_slice();
            });
            for (rig* r : {&probing, &twin}) {
                if (c.own_pass) {
                    r->main().exec.apply_events();
                } else if (by_run_until) {
                    r->scheduler.run_until(r->scheduler.base_time() + us(10));
                } else {
                    r->scheduler.timeslice();
                }
                EXPECT_FALSE(r->scheduler.in_slice()) << "after it";
            }
            EXPECT_EQ(seen.calls, 1);
            EXPECT_EQ(twin_seen.calls, 1);
            EXPECT_TRUE(seen.in_slice);
            EXPECT_TRUE(twin_seen.in_slice);
            EXPECT_TRUE(seen.entries_idle) << "timeslice or run_until ran from inside";
            EXPECT_FALSE(seen.saved);
            EXPECT_FALSE(seen.wrote) << "a refused save writes nothing";
            EXPECT_FALSE(seen.loaded);
            EXPECT_FALSE(seen.read);
            EXPECT_FALSE(seen.added_device);
            EXPECT_FALSE(seen.added_timer);
            EXPECT_FALSE(seen.added_sync);
            EXPECT_EQ(probing.log, twin.log);
            std::vector<uint8_t> probed_state, twin_state;
            EXPECT_TRUE(probing.save(probed_state));
            EXPECT_TRUE(twin.save(twin_state));
            EXPECT_TRUE(probed_state == twin_state) << "what was refused changed nothing";
            probing.disarm();
            expect_replays(probing, two_devices);
        }
    }
}

// A device's set_input or reset that reaches the device's own queue while that queue is being
// applied (at a slice's start, from the owner's apply_events between slices, from a timer
// callback): its apply_events does nothing, the changes it makes join the pass while the queue
// has room and one past the room is refused, and the pass applies each change once, in the order
// made, the count never below 0 nor above the room. The queue then takes and applies changes as ever.
TEST(SliceReentry, ADeviceReachingItsOwnQueueFromItsCallbackAppliesEachChangeOnceInOrder) {
    using queue_fn = std::function<void()>;
    struct own_queue_case {
        const char* what;
        // Makes the main CPU's changes (`queue`) and has them applied where the case says.
        std::function<void(rig&, const queue_fn& queue)> apply;
    };
    const own_queue_case cases[] = {
        {"at a slice's start",
         [](rig& r, const queue_fn& queue) {
             queue();
             r.scheduler.timeslice();
         }},
        {"at the start of run_until's first slice",
         [](rig& r, const queue_fn& queue) {
             queue();
             r.scheduler.run_until(r.scheduler.base_time() + us(10));
         }},
        {"between slices, by the owner's apply_events",
         [](rig& r, const queue_fn& queue) {
             queue();
             r.main().exec.apply_events();
         }},
        {"by apply_events from a timer callback",
         [](rig& r, const queue_fn& queue) {
             r.on_timer = [&r, queue](int32_t param) {
                 if (param != 5) return;
                 queue();
                 r.main().exec.apply_events();
             };
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[1], us(5), 5));
             r.scheduler.timeslice();
         }},
    };
    for (const own_queue_case& c : cases) {
        for (const bool from_reset : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (from_reset ? ", from reset" : ", from set_input"));
            rig r;
            r.slices(1);
            core& main = r.main();
            std::vector<int32_t> counts;  // the queue's count in each callback
            int32_t joined = 0, tried = 0;
            bool reentered = false;
            const auto reenter = [&] {
                counts.push_back(main.exec.event_count);
                if (reentered) return;
                reentered = true;
                main.exec.apply_events();
                counts.push_back(main.exec.event_count);
                for (int32_t extra = 10; extra < exec_device::reset_line; ++extra) {
                    ++tried;
                    if (!main.exec.set_input_line(extra, exec_device::line_assert)) break;
                    ++joined;
                }
                main.exec.apply_events();
                counts.push_back(main.exec.event_count);
            };
            // The second change reenters: line 2, or a pulse of the reset line in its place.
            main.on_input = [&](int32_t line) {
                counts.push_back(main.exec.event_count);
                if (line == 2) reenter();
            };
            main.on_reset = reenter;
            r.log.clear();
            c.apply(r, [&main, from_reset] {
                exec_device& exec = main.exec;
                EXPECT_TRUE(exec.set_input_line(1, exec_device::line_assert));
                if (from_reset) {
                    EXPECT_TRUE(exec.set_input_line(exec_device::reset_line, exec_device::line_assert));
                    EXPECT_TRUE(exec.set_input_line(exec_device::reset_line, exec_device::line_clear));
                } else {
                    EXPECT_TRUE(exec.set_input_line(2, exec_device::line_assert));
                }
                EXPECT_TRUE(exec.set_input_line(3, exec_device::line_assert));
                EXPECT_TRUE(exec.set_input_line(4, exec_device::line_assert));
            });
            EXPECT_TRUE(reentered);
            std::vector<std::string> expected = {"main input 1=1",
                                                 from_reset ? "main reset" : "main input 2=1",
                                                 "main input 3=1", "main input 4=1"};
            for (int32_t i = 0; i < joined; ++i)
                expected.push_back("main input " + std::to_string(10 + i) + "=1");
            std::vector<std::string> changes;
            for (const std::string& entry : r.log)
                if (entry.starts_with("main input") || entry.starts_with("main reset"))
                    changes.push_back(entry);
            EXPECT_EQ(changes, expected);
            EXPECT_GE(joined, 1) << "a change made in the pass joins it";
            EXPECT_LT(joined, tried) << "one past the queue's room is refused";
            for (const int32_t count : counts) {
                EXPECT_GE(count, 0);
                EXPECT_LE(count, exec_device::max_events);
            }
            EXPECT_EQ(main.exec.event_count, 0);

            main.on_input = {};
            main.on_reset = {};
            r.log.clear();
            EXPECT_TRUE(main.exec.set_input_line(6, exec_device::line_assert, 0x44));
            EXPECT_EQ(main.exec.event_count, 1);
            r.scheduler.timeslice();
            EXPECT_EQ(entries_of(r.log, "main input"), std::vector<std::string>{"main input 6=1"});
            EXPECT_EQ(main.exec.event_count, 0);
            EXPECT_EQ(main.exec.line_vectors[6], 0x44u);
            expect_replays(r, two_devices);
        }
    }
}

// ---- a throw from a callback ----

// A throw from each kind of callback a slice makes leaves a state that saves, loads into a fresh
// scheduler set up the same way and into the same one, and runs on as the one that threw; what
// was queued behind the callback that threw lands first in the next slice, before what the
// callbacks that landed made. A device that starts its run a fraction of a cycle behind the
// base and synchronises or arms a timer at its first access reports the base for it.
TEST(ThrowRecovery, AStateSavedAfterAThrowFromAnyCallbackLoadsAndRunsOnAlike) {
    using rig_fn = std::function<void(rig&)>;
    struct throw_case {
        const char* what;
        rig_maker make;
        rig_fn arm;                            // between slices: makes the next slice throw
        rig_fn after;                          // between slices, once it has thrown (empty: nothing)
        std::vector<std::string> lands_first;  // by the slices after (as landed() gives it)
        std::string at_base;                   // what the slices after log at the base time the throw left
    };
    const auto throw_at = [](std::function<bool(int32_t)> which) {
        return [which](int32_t value) {
            if (which(value)) throw thrown{};
        };
    };
    const auto is = [](int32_t wanted) { return [wanted](int32_t value) { return value == wanted; }; };
    // The device starts its next run a fraction of a cycle behind the base; at its first access
    // it does `action`, then throws.
    const auto behind_then = [](const char* name, rig_fn action) -> rig_fn {
        return [name, action](rig& r) {
            core& c = r.device(name);
            const board_time base = r.scheduler.base_time();
            EXPECT_LT(c.exec.local_time, base);
            const board_time one_cycle{0, c.exec.cycle_period};
            EXPECT_GT(c.exec.local_time + one_cycle, base);
            c.act_after = 0;
            c.act = [&r, action] {
                action(r);
                throw thrown{};
            };
        };
    };
    const rig_fn synchronise = [](rig& r) {
        EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 81));
    };
    const rig_fn arm_now = [](rig& r) { EXPECT_TRUE(r.scheduler.adjust(*r.timers[1], {}, 82)); };
    // Armed a fraction of a cycle behind the base, and moved up to it by the throw's end.
    const rig_fn armed_at_base = [](rig& r) {
        EXPECT_LT(r.timers[1]->start, r.scheduler.base_time());
        EXPECT_EQ(r.timers[1]->expire, r.scheduler.base_time());
    };
    uint32_t vector_at_reset = 0;

    const throw_case cases[] = {
        {"a device's run",
         two_devices,
         [](rig& r) {
             r.main().act_after = 100;
             r.main().act = [] { throw thrown{}; };
         },
         {},
         {},
         ""},
        {"a device's set_input at the slice's start",
         two_devices,
         [&](rig& r) {
             r.main().on_input = throw_at(is(5));
             for (const int32_t line : {3, 5, 7})
                 EXPECT_TRUE(r.main().exec.set_input_line(line, exec_device::line_assert));
         },
         {},
         {"main input 7=1"},
         ""},
        // The reset callback is called before the line vectors are cleared, and they are
        // cleared all the same when it throws.
        {"a device's reset at the slice's start",
         two_devices,
         [&](rig& r) {
             r.main().on_reset = [&r, &vector_at_reset] {
                 vector_at_reset = r.main().exec.line_vectors[0];
                 throw thrown{};
             };
             exec_device& main = r.main().exec;
             EXPECT_TRUE(main.set_input_line(0, exec_device::line_hold, 0x38));
             EXPECT_TRUE(main.set_input_line(exec_device::reset_line, exec_device::line_assert));
             EXPECT_TRUE(main.set_input_line(exec_device::reset_line, exec_device::line_clear));
             EXPECT_TRUE(main.set_input_line(4, exec_device::line_assert, 0x44));
         },
         [&](rig& r) {
             EXPECT_EQ(vector_at_reset, 0x38u) << "the reset callback sees the vectors";
             for (const uint32_t vector : r.main().exec.line_vectors) EXPECT_EQ(vector, 0u);
         },
         {"main input 4=1"},
         ""},
        {"a timer",
         two_devices,
         [&](rig& r) {
             r.on_timer = throw_at(is(11));
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[1], us(5), 11));
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[2], us(5), 12));
         },
         {},
         {"timer 12"},
         ""},
        {"a synchronisation made in a run",
         two_devices,
         [&](rig& r) {
             r.main().act_after = 100;
             r.main().act = [&r] { EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 21)); };
             r.on_sync = throw_at(is(21));
         },
         {},
         {},
         ""},
        // A timer armed now, behind the writes, is still due when they are put back: they
        // land before it.
        {"an outside write",
         two_devices,
         [&](rig& r) {
             for (const int32_t param : {31, 32, 33})
                 EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, param));
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[2], {}, 34));
             r.on_sync = throw_at(is(32));
         },
         {},
         {"sync 33", "timer 34"},
         ""},
        {"an outside line change",
         two_devices,
         [&](rig& r) {
             EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 41));
             EXPECT_TRUE(r.main().exec.set_input_line(5, exec_device::line_assert));
             EXPECT_TRUE(r.main().exec.set_input_line(6, exec_device::line_assert));
             r.main().on_input = throw_at(is(5));
         },
         {},
         {"main input 6=1"},
         ""},
        // The write's callback queues line 3 on the main CPU; the outside change of its line 5
        // behind the write applies that first, and line 3 throws: line 5 is still to land.
        {"a change an outside write queued, applied before the device's outside change",
         two_devices,
         [&](rig& r) {
             EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 51));
             EXPECT_TRUE(r.main().exec.set_input_line(5, exec_device::line_assert));
             r.on_sync = [&r](int32_t param) {
                 if (param == 51) {
                     EXPECT_TRUE(r.main().exec.set_input_line(3, exec_device::line_assert));
                 }
             };
             r.main().on_input = throw_at(is(3));
         },
         {},
         {"main input 5=1"},
         ""},
        // The writes behind the one that threw land before what the batch's callbacks made, and
        // a write made after the throw lands behind both.
        {"the second of three outside writes, the first having synchronised",
         two_devices,
         [&](rig& r) {
             for (const int32_t param : {61, 62, 63})
                 EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, param));
             r.on_sync = [&r](int32_t param) {
                 if (param == 61) {
                     EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 69));
                 }
                 if (param == 62) throw thrown{};
             };
         },
         [](rig& r) { EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 65)); },
         {"sync 63", "sync 69", "sync 65"},
         ""},
        // Three things due at the base, each of a kind of its own: a synchronisation left
        // pending by the throw, a timer and an outside write made after it.
        {"a timer that synchronised, then a timer armed now and an outside write",
         two_devices,
         [&](rig& r) {
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[1], us(5), 71));
             r.on_timer = [&r](int32_t param) {
                 if (param != 71) return;
                 EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 72));
                 throw thrown{};
             };
         },
         [](rig& r) {
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[2], {}, 73));
             EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 74));
         },
         {"sync 72", "timer 73", "sync 74"},
         ""},
        {"the second device, behind the base, synchronising at its first access",
         two_devices,
         behind_then("sound", synchronise),
         {},
         {"sync 81"},
         "sync 81"},
        {"the second device, behind the base, arming a timer now at its first access",
         two_devices,
         behind_then("sound", arm_now),
         armed_at_base,
         {"timer 82"},
         "timer 82"},
        {"the first device, behind the base, synchronising at its first access",
         odd_clock_first,
         behind_then("main", synchronise),
         {},
         {"sync 81"},
         "sync 81"},
        {"the first device, behind the base, arming a timer now at its first access",
         odd_clock_first,
         behind_then("main", arm_now),
         armed_at_base,
         {"timer 82"},
         "timer 82"},
    };
    for (const throw_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<rig> a = c.make();
        a->slices(1);
        const board_time main_before = a->main().exec.local_time, sound_before = a->sound().exec.local_time;
        c.arm(*a);
        EXPECT_THROW(a->scheduler.timeslice(), thrown);
        EXPECT_FALSE(a->scheduler.in_slice());
        EXPECT_GE(a->main().exec.local_time, main_before);
        EXPECT_GE(a->sound().exec.local_time, sound_before);
        const board_time base = a->scheduler.base_time();
        a->disarm();
        if (c.after) c.after(*a);

        const std::vector<std::string> replay = expect_replays(*a, c.make);
        const std::vector<std::string> lands = landed(replay);
        const size_t first = std::min(lands.size(), c.lands_first.size());
        EXPECT_EQ(std::vector<std::string>(lands.begin(), lands.begin() + static_cast<ptrdiff_t>(first)),
                  c.lands_first);
        if (!c.at_base.empty()) {
            EXPECT_NE(std::find(replay.begin(), replay.end(), c.at_base + " @" + when(base)), replay.end())
                << "no time reported before the base";
        }
        // Every device runs on.
        EXPECT_FALSE(entries_of(replay, "main run").empty());
        EXPECT_FALSE(entries_of(replay, "sound run").empty());
    }
}

// ---- what a run reports and counts ----

// A device that begins its run a fraction of a cycle behind the base (the slice before ended
// between two of its cycles) reports its own time for that first cycle: the time it reads, the
// time of a synchronisation it makes and the start of a timer it arms. What it arms there fires
// at the base (none is due before what has fired already), one armed ahead at its own time, the
// base never goes back, and the state after loads and runs on alike.
TEST(RunTimes, ADeviceBehindTheBaseReportsItsOwnTimeAndWhatItArmsThereFiresAtTheBase) {
    struct report_case {
        const char* what;
        std::function<board_time(rig&)> report;  // at the first access: what the device is told
        std::string logged;                      // what lands for it (empty: nothing)
        board_time after;                        // how long after the device's time it lands
        bool at_base;                            // due behind the base: lands at the base
    };
    const report_case cases[] = {
        {"a time read", [](rig& r) { return r.scheduler.time(); }, "", {}, false},
        {"a synchronisation",
         [](rig& r) {
             EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, 85));
             return r.scheduler.time();
         },
         "sync 85",
         {},
         true},
        {"a timer armed now",
         [](rig& r) {
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[1], {}, 86));
             return r.timers[1]->start;
         },
         "timer 86",
         {},
         true},
        {"a timer armed a microsecond ahead",
         [](rig& r) {
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[1], us(1), 87));
             return r.timers[1]->start;
         },
         "timer 87",
         us(1),
         false},
    };
    struct behind_case {
        const char* device;
        rig_maker make;
    };
    const behind_case devices[] = {{"sound", two_devices}, {"main", odd_clock_first}};
    for (const behind_case& d : devices) {
        for (const report_case& c : cases) {
            SCOPED_TRACE(std::string(d.device) + ": " + c.what);
            const std::unique_ptr<rig> a = d.make();
            a->slices(1);
            core& behind = a->device(d.device);
            const board_time base = a->scheduler.base_time();
            const board_time own = behind.exec.local_time;
            ASSERT_LT(own, base);
            board_time reported;
            behind.act = [&] { reported = c.report(*a); };
            a->log.clear();
            a->slices(2);
            EXPECT_EQ(reported, own);
            EXPECT_GT(a->scheduler.base_time(), base);
            if (!c.logged.empty()) {
                EXPECT_EQ(entries_of(a->log, c.logged + " @"),
                          std::vector<std::string>{c.logged + " @" + when(c.at_base ? base : own + c.after)});
            }
            expect_replays(*a, d.make);
        }
    }
}

// A run that returns with budget left (its counter above 0, the slice not cut) counts what it
// ran, hands the rest back and idles to the slice's end, as a suspended device does: the slice
// is as long as without it, and the devices after it run their whole budgets.
TEST(RunCounts, ARunReturningWithBudgetLeftCountsWhatItRanAndIdlesToTheSliceEnd) {
    struct left_case {
        const char* device;
        int32_t leave;
    };
    const left_case cases[] = {{"main", 1000}, {"sound", 100}, {"main", INT32_MAX}};
    for (const left_case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " leaving " + std::to_string(c.leave));
        const rig_maker make = [c] {
            std::unique_ptr<rig> r = std::make_unique<rig>();
            r->device(c.device).leave = c.leave;
            return r;
        };
        const std::unique_ptr<rig> a = make();
        rig reference;
        const char* other = c.device == std::string("main") ? "sound" : "main";
        core& quitter = a->device(c.device);
        uint64_t ran = 0;
        for (int slice = 0; slice < 3; ++slice) {
            SCOPED_TRACE(slice);
            a->log.clear();
            a->scheduler.timeslice();
            reference.scheduler.timeslice();
            ASSERT_EQ(entries_of(a->log, std::string(c.device) + " run ").size(), 1u);
            ran += static_cast<uint64_t>(std::max<int64_t>(0, int64_t{quitter.budget} - c.leave));
            EXPECT_EQ(quitter.exec.cycles_run, ran) << "only what it ran";
            EXPECT_EQ(quitter.exec.local_time, a->scheduler.base_time()) << "idled to the slice's end";
            EXPECT_EQ(a->scheduler.base_time(), reference.scheduler.base_time()) << "no cut";
            EXPECT_EQ(a->device(other).exec.cycles_run, reference.device(other).exec.cycles_run);
        }
        expect_replays(*a, make);
    }
}

// What a run reports through time() it reaches: a count raised after the read (back to the
// whole budget, or past it) takes none of that back, whether the run then returns or spends
// the count. The sound CPU begins its run a fraction of a cycle behind the base.
TEST(RunCounts, ACountRaisedAfterATimeReadEndsTheRunNoEarlierThanTheRead) {
    struct raise_case {
        const char* what;
        const char* device;
        bool past_the_budget;  // raised to INT32_MAX rather than to the budget
        bool quit;             // the run returns at once
    };
    const raise_case cases[] = {
        {"back to the budget, then returning", "main", false, true},
        {"to INT32_MAX, then returning", "main", true, true},
        {"back to the budget, then spending it", "main", false, false},
        {"back to the budget from behind the base, then returning", "sound", false, true},
        {"to INT32_MAX from behind the base, then returning", "sound", true, true},
    };
    for (const raise_case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + ": " + c.what);
        rig a;
        a.slices(1);
        core& raiser = a.device(c.device);
        const board_time from = raiser.exec.local_time;
        const uint64_t cycles_before = raiser.exec.cycles_run;
        board_time read;
        raiser.act_after = 100;
        raiser.act = [&] {
            read = a.scheduler.time();
            raiser.icount = c.past_the_budget ? INT32_MAX : raiser.budget;
            raiser.quit = c.quit;
        };
        a.scheduler.timeslice();
        EXPECT_GE(read, from + board_time::from_cycles(100, raiser.exec.clock));
        EXPECT_GE(raiser.exec.local_time, read);
        EXPECT_GE(raiser.exec.cycles_run - cycles_before, 100u);
        EXPECT_LE(raiser.exec.cycles_run - cycles_before, static_cast<uint64_t>(raiser.budget))
            << "no more than the budget gave";
        expect_replays(a, two_devices);
    }
}

// A debt counts as the counter holds it when the run ends: a handler that reads the time in
// debt and then raises the debt takes back what the read saw (a core may carry its debt itself,
// so no read stands in for it), and the state after loads and runs on alike.
TEST(RunCounts, ADebtRaisedAfterATimeReadCountsAsTheCounterHoldsIt) {
    rig a;
    a.slices(1);
    core& main = a.main();
    const board_time from = main.exec.local_time;
    const uint64_t cycles_before = main.exec.cycles_run;
    board_time read;
    main.act_after = 100;
    main.act = [&] {
        main.icount = -20000;
        read = a.scheduler.time();
        main.icount = -15000;
    };
    a.scheduler.timeslice();
    EXPECT_EQ(read, from + board_time::from_cycles(int64_t{main.budget} + 20000, main.exec.clock));
    EXPECT_EQ(main.exec.cycles_run - cycles_before, static_cast<uint64_t>(main.budget) + 15004)
        << "the debt as the counter holds it, and the access's own 4 cycles";
    EXPECT_LT(main.exec.local_time, read);
    expect_replays(a, two_devices);
}

// ---- landing times ----

// What a case made and what landed, each with its time: made as the call is made (time() there),
// landed as its callback sees it.
struct landing_notes {
    std::vector<std::pair<std::string, board_time>> made, landed;
};

constexpr uint32_t mhz = 1'000'000;
std::unique_ptr<rig> two_at_a_megahertz() {
    return std::make_unique<rig>(std::initializer_list<device_wiring>{{"main", mhz}, {"sound", mhz}});
}

void note_made(rig& r, landing_notes& notes, const std::string& what) {
    notes.made.emplace_back(what, r.scheduler.time());
}

// A change of `device`'s line, noted as made.
void change_line(rig& r, landing_notes& notes, core& device, int32_t line, bool assert_it) {
    note_made(r, notes, device.name + " " + std::to_string(line) + "=" + (assert_it ? "1" : "0"));
    EXPECT_TRUE(
        device.exec.set_input_line(line, assert_it ? exec_device::line_assert : exec_device::line_clear));
}

void synchronize_noted(rig& r, landing_notes& notes, int32_t param) {
    note_made(r, notes, "sync " + std::to_string(param));
    EXPECT_TRUE(r.scheduler.synchronize(rig::sync_callback, &r, param));
}

// Every synchronisation, timer and line change lands in `notes`, then `react` is handed its name.
void note_landings(rig& r, landing_notes& notes, const std::function<void(const std::string&)>& react) {
    const auto landed = [&r, &notes, react](const std::string& what) {
        notes.landed.emplace_back(what, r.scheduler.time());
        if (react) react(what);
    };
    r.on_sync = [landed](int32_t param) { landed("sync " + std::to_string(param)); };
    r.on_timer = [landed](int32_t param) { landed("timer " + std::to_string(param)); };
    for (const std::unique_ptr<core>& c : r.cores) {
        core* device = c.get();
        device->on_input = [landed, device](int32_t line) {
            landed(device->name + " " + std::to_string(line) + "=" +
                   (device->exec.line_states[line] == exec_device::line_clear ? "0" : "1"));
        };
    }
}

// The landings of what `made` names, in the order they came.
std::vector<std::pair<std::string, board_time>> landings_of(const landing_notes& notes) {
    std::vector<std::pair<std::string, board_time>> out;
    for (const auto& landing : notes.landed) {
        const auto named = [&](const auto& made) { return made.first == landing.first; };
        if (std::any_of(notes.made.begin(), notes.made.end(), named)) out.push_back(landing);
    }
    return out;
}

// Whatever a run makes past the room of the synchronisation set or of a device's queue (a core
// that goes on after its slice was cut, each call a debt after the last), and whatever is made
// between slices behind it, lands at the time it was made: among the timers in time order, in
// the order made among equal times, none waiting for one made later or by another device. A
// device's line ends at the last level made, whichever path each change took. A state saved
// while they are pending, at their own times, loads into a fresh scheduler and lands the rest
// alike.
TEST(LandingTimes, WhatARunMakesPastTheRoomLandsEachAtItsOwnTimeInTheOrderMade) {
    struct landing_case {
        const char* what;
        std::function<void(rig&, landing_notes&)> act;        // the main CPU's, 10 cycles in
        std::function<void(rig&, landing_notes&)> sound_act;  // the sound CPU's, 30 cycles in
        std::function<void(rig&, landing_notes&)> between;    // once both have acted
        // Reacts to a landing (made in the callback that saw it), in the original and its twin.
        std::function<void(rig&, landing_notes&, const std::string&)> react;
        std::vector<std::string> inputs;  // the main CPU's changes of lines 5 and 6, as they land
    };
    // Sixteen changes of line 7 fill the main CPU's queue, 10 cycles apart.
    const auto fill_queue = [](rig& r) {
        for (int i = 0; i < exec_device::max_events; ++i) {
            EXPECT_TRUE(
                r.main().exec.set_input_line(7, i % 2 ? exec_device::line_clear : exec_device::line_assert));
            r.main().icount -= 10;
        }
    };
    const auto clear_line_5 = [](rig& r, landing_notes&, const std::string& what) {
        if (what == "sync 50" || what == "timer 51") {
            EXPECT_TRUE(r.main().exec.set_input_line(5, exec_device::line_clear));
        }
    };
    const std::vector<std::string> assert_clear_assert = {"main 5=1", "main 5=0", "main 6=1"};
    const landing_case cases[] = {
        {"a line asserted past the queue's room, cleared by a synchronisation, then another "
         "asserted past the room",
         [fill_queue](rig& r, landing_notes& n) {
             fill_queue(r);
             change_line(r, n, r.main(), 5, true);
             r.main().icount -= 10;
             synchronize_noted(r, n, 50);
             r.main().icount -= 10;
             change_line(r, n, r.main(), 6, true);
         },
         {},
         {},
         clear_line_5,
         assert_clear_assert},
        {"the same, cleared by a timer armed with no delay",
         [fill_queue](rig& r, landing_notes& n) {
             fill_queue(r);
             change_line(r, n, r.main(), 5, true);
             r.main().icount -= 10;
             note_made(r, n, "timer 51");
             EXPECT_TRUE(r.scheduler.adjust(*r.timers[1], {}, 51));
             r.main().icount -= 10;
             change_line(r, n, r.main(), 6, true);
         },
         {},
         {},
         clear_line_5,
         assert_clear_assert},
        {"nineteen synchronisations of one run, 9 ms apart",
         [](rig& r, landing_notes& n) {
             for (int i = 0; i < 19; ++i) {
                 synchronize_noted(r, n, i);
                 r.main().icount -= 9000;
             }
         },
         {},
         {},
         {},
         {}},
        {"two devices past the set's room, the second's write made at an earlier time",
         [](rig& r, landing_notes& n) {
             for (int i = 0; i < 19; ++i) {
                 synchronize_noted(r, n, i);
                 r.main().icount -= i < 15 ? 1 : 9000;
             }
         },
         [](rig& r, landing_notes& n) { synchronize_noted(r, n, 40); },
         {},
         {},
         {}},
        {"a line change between slices behind a write a debt put 0.1 s ahead",
         [](rig& r, landing_notes& n) {
             for (int i = 0; i < 17; ++i) {
                 if (i == 16) r.main().icount -= 100'000;
                 synchronize_noted(r, n, i);
                 r.main().icount -= 10;
             }
         },
         {},
         [](rig& r, landing_notes& n) { change_line(r, n, r.sound(), 2, true); },
         {},
         {}},
        {"a run's line changes of another device, one before that device cuts the slice short of "
         "it and one made past the slice's end in a debt",
         [](rig& r, landing_notes& n) {
             change_line(r, n, r.sound(), 5, true);
             r.main().icount -= 100;
             change_line(r, n, r.sound(), 5, false);
         },
         [](rig& r, landing_notes& n) { synchronize_noted(r, n, 40); },
         {},
         {},
         {}},
        {"a change a line change's callback makes, seen by the write made behind it",
         {},
         {},
         [](rig& r, landing_notes& n) {
             synchronize_noted(r, n, 60);
             change_line(r, n, r.main(), 1, true);
             synchronize_noted(r, n, 61);
         },
         [](rig& r, landing_notes&, const std::string& what) {
             if (what == "main 1=1") {
                 EXPECT_TRUE(r.main().exec.set_input_line(2, exec_device::line_assert));
                 r.main().exec.apply_events();
             }
             if (what == "sync 61") {
                 EXPECT_EQ(r.main().exec.line_states[2], exec_device::line_assert) << "seen in the same pass";
             }
         },
         {}},
    };
    for (const landing_case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<rig> a = two_at_a_megahertz();
        landing_notes notes;
        const auto react = [&c](rig& r, landing_notes& n) {
            note_landings(r, n, [&c, &r, &n](const std::string& what) {
                if (c.react) c.react(r, n, what);
            });
        };
        react(*a, notes);
        core& main = a->main();
        main.act_after = 10;
        if (c.act) main.act = [&] { c.act(*a, notes); };
        a->sound().act_after = 30;
        if (c.sound_act) a->sound().act = [&] { c.sound_act(*a, notes); };
        a->slices(1);
        for (int i = 0; i < 100 && (main.act || a->sound().act); ++i) a->slices(1);
        if (c.between) c.between(*a, notes);
        std::vector<uint8_t> saved;
        ASSERT_TRUE(a->save(saved));
        const size_t landed_before = notes.landed.size();

        // Run until everything made has had its time, and a slice more.
        board_time last;
        for (const auto& made : notes.made) last = std::max(last, made.second);
        const auto run_past = [last](rig& r) {
            for (int i = 0; i < 100'000 && r.scheduler.base_time() <= last; ++i) r.scheduler.timeslice();
            r.scheduler.timeslice();
        };
        run_past(*a);

        // Each lands once, at its own time, in (time, made) order.
        std::vector<std::pair<std::string, board_time>> expected = notes.made;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& x, const auto& y) { return x.second < y.second; });
        const auto landings = landings_of(notes);
        ASSERT_EQ(landings.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(landings[i].first, expected[i].first) << i;
            EXPECT_EQ(when(landings[i].second), when(expected[i].second)) << landings[i].first;
        }
        if (!c.inputs.empty()) {
            std::vector<std::string> inputs;
            for (const auto& landing : notes.landed)
                if (landing.first.starts_with("main 5=") || landing.first.starts_with("main 6="))
                    inputs.push_back(landing.first);
            EXPECT_EQ(inputs, c.inputs);
            EXPECT_EQ(main.exec.line_states[5], exec_device::line_clear) << "the level made last";
        }

        // A twin that loads the state saved while they were pending lands the rest alike.
        const std::unique_ptr<rig> twin = two_at_a_megahertz();
        landing_notes twin_notes;
        react(*twin, twin_notes);
        ASSERT_TRUE(twin->load(saved));
        run_past(*twin);
        const std::vector<std::pair<std::string, board_time>> rest(
            notes.landed.begin() + static_cast<ptrdiff_t>(landed_before), notes.landed.end());
        EXPECT_EQ(twin_notes.landed, rest);
    }
}

// A state the build before this one saved held the writes a run made past the set's room as
// one run of entries at the latest time among them (it landed them together then). Such a state
// still loads, and lands them together, in their order, at that time; what this build saves of
// it loads alike.
TEST(LandingTimes, AStateHoldingPastTheRoomWritesAtOneTimeLoadsAndLandsThemTogether) {
    const std::unique_ptr<rig> a = two_at_a_megahertz();
    a->main().act_after = 10;
    a->main().act = [&a] {
        for (int32_t i = 0; i < 19; ++i) {
            EXPECT_TRUE(a->scheduler.synchronize(rig::sync_callback, a.get(), i));
            a->main().icount -= 9000;
        }
    };
    for (int i = 0; i < 4 && a->main().act; ++i) a->slices(1);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(a->save(saved));
    a->slices(3000);

    // The armed list: each synchronisation's code, parameter and time (the outside writes marked
    // 0x20000000); an added timer's index alone. Every outside write is moved to the last one's
    // time, as that build saved them.
    state_reader in(saved.data(), saved.size());
    in.position = 16;
    uint32_t timers = 0, armed = 0;
    in.read(timers);
    in.position += timers * (4 + 3 * 16);
    in.read(armed);
    std::vector<size_t> outside_times;
    for (uint32_t i = 0; i < armed; ++i) {
        uint32_t code = 0;
        in.read(code);
        if (!(code & 0x80000000)) continue;
        in.position += 4;
        if (code & 0x20000000) outside_times.push_back(in.position);
        in.position += 16;
    }
    ASSERT_FALSE(in.failed);
    ASSERT_EQ(outside_times.size(), 3u);
    for (size_t at : outside_times) std::memcpy(saved.data() + at, saved.data() + outside_times.back(), 16);
    board_time together;
    std::memcpy(&together.seconds, saved.data() + outside_times.back(), 8);
    std::memcpy(&together.attoseconds, saved.data() + outside_times.back() + 8, 8);

    const std::unique_ptr<rig> old = two_at_a_megahertz();
    ASSERT_TRUE(old->load(saved));
    std::vector<uint8_t> again;
    ASSERT_TRUE(old->save(again));
    EXPECT_EQ(again, saved) << "saved as it was loaded";
    while (old->scheduler.base_time() <= together) old->slices(1);
    std::vector<std::string> expected;
    for (int32_t i = 16; i < 19; ++i) expected.push_back("sync " + std::to_string(i) + " @" + when(together));
    std::vector<std::string> past_the_room;
    for (int32_t i = 16; i < 19; ++i) {
        for (const std::string& entry : entries_of(old->log, "sync " + std::to_string(i) + " @"))
            past_the_room.push_back(entry);
    }
    EXPECT_EQ(past_the_room, expected);
    EXPECT_EQ(entries_of(old->log, "sync 15 @"), entries_of(a->log, "sync 15 @"))
        << "the set's own at their times";
}

// ---- saves ----

// A save checks what it writes as a load would: a scheduler whose device holds a line state no
// load takes (an owner wrote the field) writes nothing and answers false, what the writer held
// before kept; with the field put back it saves again.
TEST(SchedulerSaves, AStateNoLoadTakesIsNotSavedAndNothingIsWritten) {
    rig a;
    a.slices(2);
    a.main().exec.line_states[5] = static_cast<exec_device::line_state>(7);
    state_writer out;
    out.write(uint32_t{0xA5A5A5A5});
    const std::vector<uint8_t> before = out.buffer;
    EXPECT_FALSE(a.scheduler.save_state(out));
    EXPECT_EQ(out.buffer, before);
    a.main().exec.line_states[5] = exec_device::line_clear;
    EXPECT_TRUE(a.scheduler.save_state(out));
    EXPECT_GT(out.buffer.size(), before.size());
}

// ---- lifetimes ----

// The first of three devices synchronises 100 cycles into its run and the second cuts the slice
// short 10 cycles into its own: the synchronisation stays pending, ahead of every other device.
// Destroyed then, the device leaves a scheduler whose state saves, loads into a fresh one with
// the two others and back into itself, and runs on alike.
TEST(DeviceLifetimes, ADeviceDestroyedWhileItsSynchronisationIsAheadLeavesAStateThatLoads) {
    rig a({{"doomed", main_clock}, {"main", main_clock}, {"sound", sound_clock}});
    core& doomed = a.device("doomed");
    doomed.act_after = 100;
    doomed.act = [&a] { EXPECT_TRUE(a.scheduler.synchronize(rig::sync_callback, &a, 91)); };
    a.main().act_after = 10;
    a.main().act = [&a] { EXPECT_TRUE(a.scheduler.synchronize(rig::sync_callback, &a, 92)); };
    a.scheduler.timeslice();
    ASSERT_EQ(entries_of(a.log, "sync 92").size(), 1u);
    ASSERT_TRUE(entries_of(a.log, "sync 91").empty()) << "still pending";
    ASSERT_LT(a.main().exec.local_time, doomed.exec.local_time);
    ASSERT_LT(a.sound().exec.local_time, doomed.exec.local_time);
    std::vector<uint8_t> with_it;
    ASSERT_TRUE(a.save(with_it));

    a.cores.erase(a.cores.begin());
    expect_replays(a, two_devices);
}

}  // namespace

}  // namespace arcade_runtime
