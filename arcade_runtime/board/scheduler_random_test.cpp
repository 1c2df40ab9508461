// A seeded random walk over a small world of fake devices, timers and synchronisation callbacks.
//
// Each step the driver makes one call between slices (an outside write, a line change, a timer
// armed or disabled, a device's apply_events, a device destroyed or added, a timeslice or a
// run_until); the fake cores and the callbacks do the rest from inside the slices, at points a
// hash picks. Every choice made inside a slice is a function of the seed and of what the
// scheduler saves (a device's id, time, cycle count and queue, a callback's parameter, the time it
// sees, a line's vector), so a fresh world that loads a state behaves from there exactly as the
// world that saved it. After every step the state is saved, loaded into a fresh twin (and at
// times into the same scheduler), and the twins run on beside the original: their logs and their
// saves must match byte for byte.
//
// The original world also keeps a model of what must land when. Everything the armed list fires
// (timers, synchronisations, and line changes gone to the outside queue) must land in the order of
// (the time it was made at, the order made), across devices, and see that time in its callback;
// nothing due may wait past the slice that ends at or after its time, and a slice that begins with
// something due made outside a run runs no device. A line change made in a run goes to the outside
// queue whatever the room, and lands at its time as the rest do. A line change kept in its device's queue lands
// before any outside change of that device pending when it was made or made after it (the queue is
// applied at the next slice's start, or just before such a change lands), and one queued on a
// device from inside its own pass is applied in that pass. Every slice in a few that the base
// time picks has its runs go on past their cuts on debts, making more synchronisations than the
// set holds and more line changes than a queue holds; one line of every device, the watched line,
// is changed from every path, and its level after every step is the one its last change applied.
//
// Parameters and vectors the world makes carry a depth (low 4 bits) that bounds how far
// callbacks chain, a label (bits 4-29) and, for what the driver makes between slices, a mark
// (bit 30) with a sequence number as the label, so that the order such writes land in can be
// checked.
//
// SCHEDULER_RANDOM_SEEDS=n runs seeds 1 to n (6 by default), SCHEDULER_RANDOM_SEED=n that seed
// alone, SCHEDULER_RANDOM_STEPS=n steps per seed (1000). A failure names the seed and the step
// and lists the steps made, for a replay; SCHEDULER_RANDOM_LOG=1 adds the failing step's log,
// SCHEDULER_RANDOM_STATS=1 prints how often each seed reached what the walk is for.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "scheduler.h"

namespace arcade_runtime {

namespace {

// A letter and a number, as the log names things. (Built by hand: GCC 12 warns, wrongly, about
// a string literal added to a temporary string here.)
template <class Number>
std::string named(char letter, Number number) {
    std::string name = std::to_string(number);
    name.insert(name.begin(), letter);
    return name;
}

constexpr int64_t as_per_us = 1'000'000'000'000;
board_time us(int64_t n) { return board_time{0, n * as_per_us}; }
board_time ns(int64_t n) { return board_time{0, n * 1'000'000'000}; }
std::string when(board_time t) { return std::to_string(t.seconds) + ":" + std::to_string(t.attoseconds); }

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EB;
    return x ^ (x >> 31);
}
uint64_t hash_of(std::initializer_list<uint64_t> values) {
    uint64_t h = 0x2545F4914F6CDD1D;
    for (const uint64_t value : values) h = mix(h ^ value);
    return h;
}
uint64_t time_bits(board_time t) { return mix(static_cast<uint64_t>(t.seconds)) ^ static_cast<uint64_t>(t.attoseconds); }

// A stream of choices from one seed.
struct draws {
    uint64_t state;
    uint64_t next() { return state = mix(state); }
    uint32_t below(uint64_t n) { return static_cast<uint32_t>(next() % n); }
    bool percent(uint32_t p) { return below(100) < p; }
    // An index into `weights`, drawn in proportion to them.
    size_t choose(std::initializer_list<uint32_t> weights) {
        uint32_t total = 0;
        for (const uint32_t w : weights) total += w;
        uint32_t pick = below(total);
        size_t i = 0;
        for (const uint32_t w : weights) {
            if (pick < w) return i;
            pick -= w;
            ++i;
        }
        return 0;
    }
};

constexpr uint32_t depth_mask = 0xF, label_mask = 0x3FFFFFF0, driver_mark = 0x40000000;
// In a synchronisation's parameter, the label's lowest bit tells one made during a run, which
// lands at its device's time, from the rest, which land in the order made.
constexpr uint32_t run_made = 0x10;
// Callbacks at this depth make nothing more, so that every chain of callbacks ends.
constexpr uint32_t max_depth = 2;
uint32_t labelled(uint64_t h, uint32_t depth) { return (static_cast<uint32_t>(h) & label_mask) | depth; }
uint32_t driver_made(int64_t seq) { return driver_mark | (static_cast<uint32_t>(seq << 4) & label_mask); }
int64_t driver_seq(uint32_t value) { return (value & label_mask) >> 4; }

// The one exception the world throws; it says where from, and what the throwing run had counted
// when it did nothing but walk its budget.
struct scripted_throw {
    std::string where;
    int32_t device = -1;
    bool from_reset = false;
    bool clean_run = false;
    uint64_t cycles = 0;
    board_time local;
};

struct world_config {
    struct device_entry {
        int32_t id;
        uint32_t clock;
    };
    uint64_t seed = 0;
    std::vector<device_entry> devices;  // in the order the scheduler runs them
    int32_t timers = 0, sync_callbacks = 0, next_id = 0;
    uint32_t run_action_percent = 25, throw_weight = 2;
};

// The line a core marks itself with (see its throw).
constexpr int32_t marker_line = 31;
// The line whose level after every step is checked against the order its changes must land in.
// No core acknowledges it, so only its changes move it.
constexpr int32_t watched_line = 20;
// The share of slices (in hundredths, chosen by the base time) whose runs go on past their cuts
// on debts and make more synchronisations and line changes than the set and a queue hold.
constexpr uint64_t past_room_percent = 10;

constexpr uint32_t clocks[] = {20'000'000, 8'467'200, 3'579'545, 1'000'000, 16'000'000, 7'159'090, 33'333'333};

struct world;

struct fake_device {
    world* owner = nullptr;
    int32_t id = 0;
    exec_device device;
    int32_t icount = 0;
    // How many of its set_input or reset callbacks are on the stack inside its own pass.
    int32_t in_pass = 0;
    // For the checks alone, never for a choice: the latest time a run of it reported, and what
    // a run that did nothing but walk its budget must have counted.
    board_time reported;
    bool reported_at_base = false;
    bool debt_raised_after_read = false;
    struct expectation {
        uint64_t cycles;
        board_time at_least;
    };
    std::optional<expectation> expected;

    static void run(void* context);
    static void set_input(void* context, int32_t line, int32_t level);
    static void reset(void* context);
};

struct callback_ref {
    world* owner;
    int32_t index;
};

bool nonnegative(int32_t param) { return param >= 0; }
void never_added(void*, int32_t) {}

// What went in and what came out, kept by the original world, which is checked against the
// scheduler's rules (the twins are checked against it instead): what was made and has not landed,
// in the orders it must land in, and when each write was made.
struct ledger {
    std::map<std::pair<int32_t, int32_t>, int64_t> syncs;                      // (callback, param)
    std::map<std::tuple<int32_t, int32_t, int32_t, uint32_t>, int64_t> lines;  // (id, line, level, vector)
    std::set<int64_t> driver_syncs;                                           // sequence numbers
    std::vector<std::pair<int32_t, int32_t>> in_order;  // made outside runs, not landed, in the order made
    std::map<int32_t, std::vector<std::pair<int32_t, int32_t>>> by_run;  // made in runs, per device, in order
    std::multimap<std::pair<int32_t, int32_t>, board_time> made_at;
    std::set<std::pair<int64_t, int32_t>> driver_lines;                        // (sequence, id)

    // What the armed list must fire, in the order it must fire it: each armed timer, each
    // synchronisation and each line change of the outside queue (of a line below the reset
    // line, which a callback shows), under the time it was made at (a timer's: its expiry) and
    // its place in the order made. One made a fraction of a cycle behind the base (a run's
    // first cycle) lands at the base it was made under.
    struct due_entry {
        board_time floor;
        char kind;  // 't' a timer, 's' a synchronisation, 'l' a line change
        int32_t who;  // the timer's index, the callback's, the device's id
        int32_t line;
        uint32_t state;
        uint32_t value;  // the parameter or the vector
        char made_in;  // 'r' a run, 'c' a callback, 'd' between slices
    };
    std::map<std::pair<board_time, uint64_t>, due_entry> due;
    uint64_t made_count = 0;
    // Per device id: the changes waiting in its own queue, in the order made (lines below the
    // reset line), and the state the last applied change of the watched line left. A change made
    // on a device inside its own pass (from its own callbacks, an outside line change's among
    // them) is applied in that pass, before anything due lands behind it.
    struct queued_change {
        int32_t line;
        uint32_t state;
        uint32_t vector;
        int64_t step;
        bool in_own_pass;
    };
    std::map<int32_t, std::deque<queued_change>> queued;
    std::map<int32_t, uint32_t> watched;
};

// Names the callback acting for the tallies, and restores the outer one.
struct acting_scope {
    const char*& slot_;
    const char* outer_;
    acting_scope(const char*& slot, const char* now) : slot_(slot), outer_(slot) { slot_ = now; }
    ~acting_scope() { slot_ = outer_; }
    acting_scope(const acting_scope&) = delete;
    acting_scope& operator=(const acting_scope&) = delete;
};

struct world {
    world_config config;
    const bool checked;  // keeps the ledger
    bool quiet = false;  // callbacks and runs make nothing (draining at the end)
    std::vector<std::string> log;
    std::vector<std::string> failures;
    board_scheduler scheduler;
    std::array<callback_ref, board_scheduler::max_timers> timer_refs;
    std::array<callback_ref, board_scheduler::max_sync_callbacks> sync_refs;
    std::vector<board_timer*> timers;
    std::vector<std::unique_ptr<fake_device>> devices;
    fake_device spare;  // wired and never added: what add_device is handed from inside a slice
    std::vector<uint8_t> last_save;  // and the block read from it between slices
    board_scheduler::saved_state last_block{};
    bool has_block = false;
    ledger books;
    board_time last_callback_time, last_base;
    fake_device* running = nullptr;
    bool acknowledging = false;
    // Of the step under way: its number, whether it runs slices, whether a throw ended one.
    int64_t step_count = 0;
    bool slicing_step = false, threw = false;
    // For the tallies alone: which callback is acting, where what landed last was made, the
    // latest time a run of the slice made a write or line change at (and whose), and the last
    // run to go past the rooms.
    static constexpr const char* outside_input = "in set_input of an outside line change";
    const char* acting = "by the driver";
    char landed_from = 0;
    board_time slice_seen, latest_made, past_room_base;
    int32_t latest_maker = -1, past_room_device = -1;
    // How often the walk reached what it is for (SCHEDULER_RANDOM_STATS prints them).
    std::map<std::string, int64_t> reached;
    void tally(const std::string& what) {
        if (checked) ++reached[what];
    }

    world(const world_config& c, bool keeps_ledger) : config(c), checked(keeps_ledger) {
        for (int32_t i = 0; i < board_scheduler::max_timers; ++i) timer_refs[size_t(i)] = {this, i};
        for (int32_t i = 0; i < board_scheduler::max_sync_callbacks; ++i) sync_refs[size_t(i)] = {this, i};
        for (const world_config::device_entry& entry : config.devices) {
            std::unique_ptr<fake_device> made = make_device(entry.id, entry.clock);
            if (!scheduler.add_device(made->device)) fail("add_device refused while building");
            devices.push_back(std::move(made));
        }
        for (int32_t i = 0; i < config.timers; ++i) add_timer_at(i);
        for (int32_t i = 0; i < config.sync_callbacks; ++i) add_sync_at(i);
        wire(spare, -1, clocks[0]);
    }
    world(const world&) = delete;
    world& operator=(const world&) = delete;

    // A step that logs this much is a pass that never ends: it is stopped by a throw, with the
    // entries that repeat as its failure.
    static constexpr size_t runaway_entries = 200'000;
    size_t step_start = 0;
    bool ran_away = false;

    void note(std::string entry) {
        log.push_back(std::move(entry));
        if (ran_away || log.size() - step_start < runaway_entries) return;
        ran_away = true;
        std::string last;
        for (size_t i = log.size() - 24; i < log.size(); ++i) last += "\n    " + log[i];
        fail("one step logged " + std::to_string(runaway_entries) + " entries, ending with:" + last);
        scripted_throw thrown;
        thrown.where = "runaway";
        throw thrown;
    }
    void fail(const std::string& what) { failures.push_back(what); }

    void wire(fake_device& d, int32_t id, uint32_t clock) {
        d.owner = this;
        d.id = id;
        d.device.clock = clock;
        d.device.icount = &d.icount;
        d.device.context = &d;
        d.device.run = fake_device::run;
        d.device.set_input = fake_device::set_input;
        d.device.reset = fake_device::reset;
    }
    std::unique_ptr<fake_device> make_device(int32_t id, uint32_t clock) {
        auto made = std::make_unique<fake_device>();
        wire(*made, id, clock);
        return made;
    }
    void add_timer_at(int32_t i) {
        board_timer* timer = scheduler.add_timer(on_timer, &timer_refs[size_t(i)]);
        if (!timer) fail("add_timer refused between slices");
        timers.push_back(timer);
    }
    void add_sync_at(int32_t i) {
        if (!scheduler.add_sync_callback(on_sync, &sync_refs[size_t(i)], i % 3 == 1 ? nonnegative : nullptr))
            fail("add_sync_callback refused between slices");
    }
    static bool takes(int32_t callback, int32_t param) { return callback % 3 != 1 || param >= 0; }
    fake_device* device_by_id(int32_t id) {
        for (auto& d : devices)
            if (d->id == id) return d.get();
        return nullptr;
    }
    std::string tag(const fake_device& d) const { return named('d', d.id); }

    // ---- what the world makes, from wherever it is made ----

    bool make_sync(int32_t callback, int32_t param, const std::string& who) {
        if (param >= 0 && !(uint32_t(param) & driver_mark))
            param = static_cast<int32_t>(running ? uint32_t(param) | run_made : uint32_t(param) & ~run_made);
        const bool known = callback >= 0;
        const bool made = known ? scheduler.synchronize(on_sync, &sync_refs[size_t(callback)], param)
                                : scheduler.synchronize(never_added, this, param);
        note(who + " sync " + std::to_string(callback) + ":" + std::to_string(param) + (made ? "" : " refused"));
        if (made != (known && takes(callback, param)))
            fail(who + ": synchronize(" + std::to_string(callback) + ", " + std::to_string(param) + ") returned " +
                 (made ? "true" : "false"));
        if (made && checked) ++books.syncs[{callback, param}];
        // When it was made: for a run, the time its cut counted (read again after the cut, it
        // is the same and moves no floor).
        if (made && checked) books.made_at.insert({{callback, param}, scheduler.time()});
        if (made && checked) made_due('s', callback, 0, 0, uint32_t(param), scheduler.time());
        if (made && checked && !running) books.in_order.push_back({callback, param});
        if (made && checked && running) books.by_run[running->id].push_back({callback, param});
        if (!made) tally("synchronize refused");
        if (made && running) tally("synchronize in a run");
        if (made && !running && scheduler.in_slice()) tally("synchronize in a callback");
        return made;
    }

    // Whether set_input_line must take the change.
    bool line_taken(const fake_device& target, int32_t line, uint32_t state) const {
        if (line < 0 || line >= exec_device::input_lines || state > exec_device::line_hold) return false;
        if (!target.device.scheduler) return target.device.event_count < exec_device::max_events;
        if (running) return true;
        return !(target.in_pass > 0 && target.device.event_count == exec_device::max_events);
    }
    bool make_line(fake_device& target, int32_t line, uint32_t state, uint32_t vector, const std::string& who) {
        const bool expected = line_taken(target, line, state);
        const int32_t before = target.device.event_count;
        const bool writes_pending = checked && !scheduler.in_slice() && outside_write_pending();
        const bool made =
            target.device.set_input_line(line, static_cast<exec_device::line_state>(state), vector);
        if (made && checked) took_line(target, line, state, vector, before, writes_pending, who);
        note(who + " line " + tag(target) + " " + std::to_string(line) + "=" + std::to_string(state) + " v" +
             std::to_string(vector) + (made ? "" : " refused"));
        if (made != expected)
            fail(who + ": set_input_line(" + std::to_string(line) + ", " + std::to_string(state) + ") on " +
                 tag(target) + " returned " + (made ? "true" : "false") + ", its queue holding " +
                 std::to_string(target.device.event_count));
        if (made && checked && line < exec_device::reset_line)
            ++books.lines[{target.id, line, state == exec_device::line_clear ? 0 : 1, vector}];
        if (!made && expected == made && target.in_pass > 0) tally("line change refused, its own pass full");
        if (made && running && target.device.event_count == exec_device::max_events) tally("line change in a run, queue full");
        if (made && target.in_pass > 0) tally("line change joining its own pass");
        return made;
    }
    // Inside a run, inside the device's own pass, or on a device never added, apply_events
    // does nothing; otherwise it leaves the queue empty (when it returns).
    void apply_events_of(fake_device& target, const std::string& who) {
        const bool nothing = running || target.in_pass > 0 || !target.device.scheduler;
        const int32_t before = target.device.event_count;
        const size_t logged = log.size();
        note(who + " apply " + tag(target));
        target.device.apply_events();
        tally(!nothing ? "apply_events applying"
              : running ? "apply_events in a run"
              : target.in_pass ? "apply_events in its own pass"
                               : "apply_events never added");
        if (nothing && (target.device.event_count != before || log.size() != logged + 1))
            fail(who + ": apply_events on " + tag(target) + " did something where it must do nothing");
        if (!nothing && target.device.event_count != 0)
            fail(who + ": apply_events on " + tag(target) + " left " + std::to_string(target.device.event_count) +
                 " queued");
    }
    // A time before the base that no device reports: a run may begin a fraction of one of its
    // cycles behind the base, and reports its own time there.
    bool before_reach(board_time t) const {
        const board_time base = scheduler.base_time();
        if (!(t < base)) return false;
        return !running || !(base - t < board_time{0, running->device.cycle_period});
    }
    void arm(int32_t index, board_time delay, uint32_t param, board_time period, const std::string& who) {
        board_timer& timer = *timers[size_t(index)];
        const bool armed = scheduler.adjust(timer, delay, static_cast<int32_t>(param), period);
        if (delay <= board_time{} && scheduler.in_slice()) tally("timer armed due now inside a slice");
        note(who + " arm t" + std::to_string(index) + " +" + when(delay) + " p" + std::to_string(param) + " every " +
             when(period) + " -> " + when(timer.expire));
        if (!armed) fail(who + ": adjust refused a timer of its own scheduler");
        if (checked) {
            drop_due('t', index);
            made_due('t', index, 0, 0, param, timer.expire);
        }
        if (before_reach(timer.start)) fail(who + ": a timer armed before the base time");
        if (timer.expire < timer.start) fail(who + ": a timer expiring before it was armed");
    }
    void arm_drawn(draws& r, uint32_t param, bool zero_allowed, const std::string& who) {
        const int32_t index = static_cast<int32_t>(r.below(timers.size()));
        const board_time delay = pick_delay(r, zero_allowed);
        arm(index, delay, param, pick_period(r), who);
    }
    void disarm(int32_t index, const std::string& who) {
        note(who + " disarm t" + std::to_string(index));
        if (!scheduler.disable(*timers[size_t(index)])) fail(who + ": disable refused a timer of its own scheduler");
        if (checked) drop_due('t', index);
    }

    // ---- the order things land in ----

    using due_iterator = std::map<std::pair<board_time, uint64_t>, ledger::due_entry>::iterator;

    void made_due(char kind, int32_t who, int32_t line, uint32_t state, uint32_t value, board_time at) {
        const board_time base = scheduler.base_time();
        books.due.insert({{at, books.made_count++},
                          {base, kind, who, line, state, value, running ? 'r' : scheduler.in_slice() ? 'c' : 'd'}});
        if (!running || kind == 't') return;
        if (base == slice_seen && at < latest_made && latest_maker != running->id)
            tally("run made before what another device's run made");
        if (base != slice_seen || at >= latest_made) {
            slice_seen = base;
            latest_made = at;
            latest_maker = running->id;
        }
    }
    template <class Match>
    due_iterator find_due(Match match) {
        for (auto it = books.due.begin(); it != books.due.end(); ++it)
            if (match(it->second)) return it;
        return books.due.end();
    }
    void drop_due(char kind, int32_t who) {
        std::erase_if(books.due, [&](const auto& e) { return e.second.kind == kind && e.second.who == who; });
    }
    // A write made between slices, or a line change, waiting in the outside queue: what a line
    // change made between slices goes behind.
    bool outside_write_pending() const {
        for (const auto& [key, entry] : books.due)
            if (entry.kind == 'l' || (entry.kind == 's' && entry.made_in == 'd')) return true;
        return false;
    }
    static std::string due_name(const std::pair<board_time, uint64_t>& key, const ledger::due_entry& entry) {
        std::string name(1, entry.kind);
        name += std::to_string(entry.who);
        if (entry.kind == 'l') name += " line " + std::to_string(entry.line) + "=" + std::to_string(entry.state);
        return name + " p" + std::to_string(entry.value) + " made " + std::to_string(key.second) + "th at " +
               when(key.first);
    }

    // What lands now must be the first of everything due, and land at the time it was made.
    void landed_due(due_iterator it, const std::string& who) {
        check_own_passes(who, "lands");
        const auto& [key, entry] = *it;
        if (it != books.due.begin())
            fail(who + ": lands (" + due_name(key, entry) + ") ahead of " +
                 due_name(books.due.begin()->first, books.due.begin()->second));
        const board_time expected = std::max(key.first, entry.floor);
        if (scheduler.time() != expected)
            fail(who + ": lands at " + when(scheduler.time()) + ", made at " + when(key.first) + " under the base " +
                 when(entry.floor));
        landed_from = entry.made_in;
        if (entry.made_in == 'r' && entry.kind != 't') tally("write or line change made in a run landing at its time");
        books.due.erase(it);
    }
    void check_own_passes(const std::string& who, const char* what) {
        for (const auto& [id, mine] : books.queued) {
            for (const ledger::queued_change& q : mine) {
                if (!q.in_own_pass) continue;
                fail(who + ": " + what + " with " + std::to_string(q.line) + "=" + std::to_string(q.state) + " v" +
                     std::to_string(q.vector) + " left on d" + std::to_string(id) +
                     " by its own callback, after its pass ended");
                break;
            }
        }
    }
    // A throw ends a pass with what it had yet to apply left queued.
    void passes_cut() {
        for (auto& [id, mine] : books.queued)
            for (ledger::queued_change& q : mine) q.in_own_pass = false;
    }
    void landed_timer(int32_t index, const std::string& who) {
        const due_iterator it = find_due([&](const ledger::due_entry& e) { return e.kind == 't' && e.who == index; });
        if (it == books.due.end()) {
            fail(who + ": a timer fires that is not armed");
        } else {
            landed_due(it, who);
        }
        // A periodic timer is armed again as it fires, before its callback.
        const board_timer& timer = *timers[size_t(index)];
        if (timer.enabled) made_due('t', index, 0, 0, uint32_t(timer.param), timer.expire);
    }

    // Which way a change went, and whether the scheduler's rules send it there: into its
    // device's queue, or (made in a run, past the queue's room, or behind outside writes) to the
    // outside queue.
    void took_line(fake_device& target, int32_t line, uint32_t state, uint32_t vector, int32_t before,
                   bool writes_pending, const std::string& who) {
        const exec_device& e = target.device;
        const exec_device::line_event* last = e.event_count > 0 ? &e.events[e.event_count - 1] : nullptr;
        // (Nothing is applied during a run, so there the queue grows by the change if it took it.)
        const bool to_queue = last && (!running || e.event_count > before) && last->line == line &&
                              uint32_t(last->state) == state && last->vector == vector;
        const bool added = e.scheduler != nullptr;
        const bool in_callback = scheduler.in_slice() && !running;
        if ((!added || in_callback) && !to_queue)
            fail(who + ": a line change made in a callback or on a device never added goes to the outside queue");
        if (added && running && to_queue)
            fail(who + ": a line change made in a run goes into " + tag(target) + "'s queue, not to the outside queue");
        if (added && !scheduler.in_slice() && to_queue && (before == exec_device::max_events || writes_pending))
            fail(who + ": a line change made between slices goes into its device's queue ahead of outside writes");
        if (line < exec_device::reset_line) {
            if (to_queue) {
                books.queued[target.id].push_back({line, state, vector, step_count, target.in_pass > 0});
                if (target.in_pass > 0 && acting == outside_input)
                    tally("change queued by an outside line change's callback on its device");
            } else {
                made_due('l', target.id, line, state, vector, scheduler.time());
            }
        }
        if (line != watched_line) return;
        const char* path = running == &target ? "by its own run"
                           : running          ? "by another device's run"
                           : !added           ? "before its device is added"
                                              : acting;
        tally(std::string("watched line changed ") + path + (to_queue ? ", queued" : ", to the outside queue"));
    }

    // A change applied (its set_input called): the first of its device's queue while that holds
    // any, for an outside change lands behind every change queued on its device; otherwise an
    // outside change, the first of everything due.
    void landed_change(const fake_device& d, int32_t line, int32_t level, uint32_t vector, const std::string& who) {
        const auto matches = [&](int32_t l, uint32_t state, uint32_t v) {
            return l == line && v == vector && (state != exec_device::line_clear) == (level != 0);
        };
        std::deque<ledger::queued_change>& mine = books.queued[d.id];
        uint32_t state = 0;
        landed_from = 'q';
        if (!mine.empty()) {
            const auto at = std::find_if(mine.begin(), mine.end(),
                                         [&](const ledger::queued_change& q) { return matches(q.line, q.state, q.vector); });
            if (at != mine.begin())
                fail(who + ": a change applied while " + std::to_string(mine.size()) + " made before it wait in " +
                     tag(d) + "'s queue (the first " + std::to_string(mine.front().line) + "=" +
                     std::to_string(mine.front().state) + " v" + std::to_string(mine.front().vector) + ")");
            if (at != mine.end()) {
                state = at->state;
                mine.erase(at);
                tally("queued change applied");
                if (line == watched_line) books.watched[d.id] = state;
                return;
            }
        }
        const due_iterator it = find_due([&](const ledger::due_entry& e) {
            return e.kind == 'l' && e.who == d.id && matches(e.line, e.state, e.value);
        });
        if (it == books.due.end()) {
            fail(who + ": a change applied that is neither queued on its device nor in the outside queue");
            return;
        }
        state = it->second.state;
        landed_due(it, who);
        tally("outside line change landing");
        if (line == watched_line) books.watched[d.id] = state;
    }

    // A run begins: nothing due before the slice's base may still wait, nor anything made outside
    // a run due at it (a slice that begins with it due runs no device).
    void check_nothing_due(const std::string& who) {
        check_own_passes(who, "runs");
        const board_time base = scheduler.base_time();
        for (const auto& [key, entry] : books.due) {
            if (key.first > base) break;
            if (std::max(key.first, entry.floor) < base || entry.made_in != 'r')
                fail(who + ": a device runs with " + due_name(key, entry) + " still due at the base " + when(base));
        }
    }

    // Between slices: what the model holds against what the scheduler does.
    void check_books(const std::string& who) {
        const board_time base = scheduler.base_time();
        const bool whole = slicing_step && !threw;
        for (const auto& [key, entry] : books.due) {
            const board_time at = std::max(key.first, entry.floor);
            if (at < base || (whole && at == base))
                fail(who + ": " + due_name(key, entry) + " still due after the slice ended at " + when(base));
            if (at > base) break;
        }
        check_own_passes(who, "ends");
        for (const auto& d : devices) {
            const exec_device& e = d->device;
            std::deque<ledger::queued_change>& mine = books.queued[d->id];
            size_t i = 0;
            bool alike = true;
            for (int32_t k = 0; k < e.event_count; ++k) {
                const exec_device::line_event& event = e.events[k];
                if (event.line >= exec_device::reset_line) continue;
                alike = alike && i < mine.size() && mine[i].line == event.line &&
                        mine[i].state == uint32_t(event.state) && mine[i].vector == event.vector;
                ++i;
            }
            if (!alike || i != mine.size())
                fail(who + ": " + tag(*d) + "'s queue holds other changes than were queued on it and not applied");
            if (whole && !mine.empty() && mine.front().step < step_count)
                fail(who + ": " + tag(*d) + " keeps changes queued before a slice that began and ended whole");
            const uint32_t level = books.watched[d->id];
            if (uint32_t(e.line_states[watched_line]) != level)
                fail(who + ": " + tag(*d) + "'s watched line stands at " +
                     std::to_string(uint32_t(e.line_states[watched_line])) + " where its last change applied " +
                     std::to_string(level));
        }
    }

    // Inside a slice every way back in does nothing or is refused.
    void reenter(draws& r, const std::string& who) {
        const board_time base = scheduler.base_time();
        const size_t logged = log.size();
        switch (r.choose({2, 2, 2, 2, 1, 1, 1, has_block ? 1u : 0u})) {
            case 0:
                scheduler.timeslice();
                break;
            case 1:
                scheduler.run_until(base + us(2000));
                break;
            case 2: {
                state_writer out;
                if (scheduler.save_state(out) || !out.buffer.empty()) fail(who + ": save_state inside a slice");
                break;
            }
            case 3: {
                state_reader in(last_save.data(), last_save.size());
                if (scheduler.load_state(in)) fail(who + ": load_state inside a slice");
                board_scheduler::saved_state block;
                state_reader again(last_save.data(), last_save.size());
                if (scheduler.read_state(again, block)) fail(who + ": read_state inside a slice");
                break;
            }
            case 4:
                if (scheduler.add_device(spare.device) || spare.device.scheduler)
                    fail(who + ": add_device inside a slice");
                break;
            case 5:
                if (scheduler.add_timer(on_timer, &timer_refs[0])) fail(who + ": add_timer inside a slice");
                break;
            case 6:
                if (scheduler.add_sync_callback(on_sync, &sync_refs[0]))
                    fail(who + ": add_sync_callback inside a slice");
                break;
            default: {
                std::vector<std::pair<board_time, uint64_t>> before;
                for (const auto& d : devices) before.push_back({d->device.local_time, d->device.cycles_run});
                scheduler.take_state(last_block);
                for (size_t i = 0; i < devices.size(); ++i)
                    if (before[i] != std::make_pair(devices[i]->device.local_time, devices[i]->device.cycles_run))
                        fail(who + ": take_state inside a slice changed a device");
                break;
            }
        }
        tally("a call back into the slice");
        if (scheduler.base_time() != base || log.size() != logged || !scheduler.in_slice())
            fail(who + ": a call from inside a slice moved it on");
    }

    [[noreturn]] void throw_from(const std::string& who, int32_t device = -1, bool from_reset = false) {
        note(who + " throws");
        scripted_throw thrown;
        thrown.where = who;
        thrown.device = device;
        thrown.from_reset = from_reset;
        throw thrown;
    }

    int32_t pick_line(draws& r) const {
        switch (r.choose({30, 15, 7, 8, 2, 8})) {
            case 5:
                return watched_line;
            case 0:
                return static_cast<int32_t>(r.below(8));
            case 1:
                return exec_device::reset_line;
            case 2:
                return exec_device::halt_line;
            case 3:
                return static_cast<int32_t>(8 + r.below(25));
            default:
                return r.percent(50) ? exec_device::input_lines : -1;
        }
    }
    // The halt line mostly released, so that devices are seldom held for long.
    uint32_t pick_state(draws& r, int32_t line) const {
        const size_t pick = line == exec_device::halt_line ? r.choose({25, 70, 5, 0}) : r.choose({45, 40, 13, 2});
        return pick == 3 ? 3u : static_cast<uint32_t>(pick == 0 ? exec_device::line_assert
                                                      : pick == 1 ? exec_device::line_clear
                                                                  : exec_device::line_hold);
    }
    board_time pick_delay(draws& r, bool zero_allowed) const {
        switch (r.choose({zero_allowed ? 25u : 0u, zero_allowed ? 8u : 0u, 30, 35})) {
            case 0:
                return {};
            case 1:
                return board_time{} - us(1 + r.below(50));
            case 2:
                return ns(1 + r.below(100'000));
            default:
                return us(100 + r.below(20'000));
        }
    }
    board_time pick_period(draws& r) const {
        switch (r.choose({70, 2, 10, 10, 8})) {
            case 0:
                return {};
            case 1:
                return us(64);
            case 2:
                return us(500);
            case 3:
                return us(1000);
            default:
                return board_scheduler::timeslice_limit;
        }
    }

    // What a timer, synchronisation, set_input or reset callback does: a few of the calls a
    // board's callbacks make, chosen by `h`.
    void callback_actions(uint64_t h, uint32_t depth, const std::string& who, fake_device* self, bool from_reset) {
        draws r{h};
        const uint32_t count = r.below(3);
        for (uint32_t j = 0; j < count; ++j) {
            const uint64_t label = r.next();
            const bool device_callback = self != nullptr;
            switch (r.choose({device_callback ? 3u : 0u, device_callback ? 3u : 0u,
                              device_callback && depth == 0 && !acknowledging ? 1u : 0u, 3, 2, 3, 2, 2, 2,
                              config.throw_weight})) {
                case 0:  // its own queue, from inside its own pass (or a run)
                    apply_events_of(*self, who);
                    break;
                case 1: {
                    const int32_t line = pick_line(r);
                    make_line(*self, line, pick_state(r, line), labelled(label, depth + 1), who);
                    break;
                }
                case 2:  // its own queue filled from inside its pass: the one past the room is refused
                    for (uint32_t n = 0; n < exec_device::max_events + 1; ++n) {
                        const int32_t line = static_cast<int32_t>(r.below(8));
                        make_line(*self, line, pick_state(r, line) % 3, labelled(label + n, 1), who);
                    }
                    break;
                case 3: {
                    fake_device& target = *devices[r.below(devices.size())];
                    const int32_t line = pick_line(r);
                    make_line(target, line, pick_state(r, line), labelled(label, depth + 1), who);
                    break;
                }
                case 4:
                    apply_events_of(*devices[r.below(devices.size())], who);
                    break;
                case 5:
                    if (depth < max_depth && config.sync_callbacks > 0)
                        make_sync(static_cast<int32_t>(r.below(uint64_t(config.sync_callbacks))),
                                  static_cast<int32_t>(labelled(label, depth + 1)), who);
                    break;
                case 6:
                    if (!timers.empty()) arm_drawn(r, labelled(label, depth + 1), depth < max_depth, who);
                    break;
                case 7:
                    if (!timers.empty()) disarm(static_cast<int32_t>(r.below(timers.size())), who);
                    break;
                case 8:
                    reenter(r, who);
                    break;
                default:
                    throw_from(who, self ? self->id : -1, from_reset);
            }
        }
    }

    // A callback's view of the slice it is in.
    void expect_in_pass(const std::string& who) {
        if (!scheduler.in_slice()) fail(who + ": in_slice() false inside a callback");
        for (const auto& d : devices) {
            if (d->device.event_count < 0 || d->device.event_count > exec_device::max_events)
                fail(who + ": " + tag(*d) + " holds " + std::to_string(d->device.event_count) + " events");
        }
    }
    void expect_time_forward(const std::string& who) {
        const board_time now = scheduler.time();
        if (now < last_callback_time) fail(who + ": a callback sees " + when(now) + " after one saw " + when(last_callback_time));
        last_callback_time = now;
    }

    static void on_timer(void* context, int32_t param) { on_callback(context, param, 't'); }
    static void on_sync(void* context, int32_t param) { on_callback(context, param, 's'); }

    // A timer ('t') fires, a synchronisation ('s') lands; each may act again, a timer down to
    // max_depth, a synchronisation above it no more.
    static void on_callback(void* context, int32_t param, char kind) {
        const callback_ref& ref = *static_cast<callback_ref*>(context);
        world& w = *ref.owner;
        const bool sync = kind == 's';
        const std::string who = named(kind, ref.index);
        w.expect_in_pass(who);
        w.expect_time_forward(who);
        const board_time now = w.scheduler.time();
        w.note(who + (sync ? " lands p" : " fires p") + std::to_string(param) + " @" + when(now));
        if (sync && w.checked) w.landed_sync(ref.index, param, who);
        if (!sync && w.checked) w.landed_timer(ref.index, who);
        const uint32_t depth = static_cast<uint32_t>(param) & depth_mask;
        if (w.quiet || depth > max_depth || (sync && depth == max_depth)) return;
        const acting_scope acting(w.acting, !sync                ? "in a timer callback"
                                            : w.landed_from == 'd' ? "in the callback of a write made between slices"
                                            : w.landed_from == 'r' ? "in the callback of a write made in a run"
                                                                   : "in the callback of a write made in a callback");
        w.callback_actions(hash_of({w.config.seed, uint64_t(kind), uint64_t(ref.index), uint64_t(uint32_t(param)),
                                    time_bits(now)}),
                           depth, who, nullptr, false);
    }

    void landed_sync(int32_t callback, int32_t param, const std::string& who) {
        int64_t& count = books.syncs[{callback, param}];
        if (--count < 0) fail(who + ": a synchronisation landed that was never made, or landed twice");
        if (count == 0) books.syncs.erase({callback, param});
        const auto [first, last] = books.made_at.equal_range({callback, param});
        if (first != last) {
            auto earliest = first;
            for (auto it = first; it != last; ++it)
                if (it->second < earliest->second) earliest = it;
            if (scheduler.time() < earliest->second)
                fail(who + ": a write lands at " + when(scheduler.time()) + ", before it was made at " +
                     when(earliest->second));
            books.made_at.erase(earliest);
        }
        const due_iterator due = find_due([&](const ledger::due_entry& e) {
            return e.kind == 's' && e.who == callback && e.value == uint32_t(param);
        });
        if (due != books.due.end()) landed_due(due, who);
        const auto made = std::find(books.in_order.begin(), books.in_order.end(), std::make_pair(callback, param));
        if (made != books.in_order.end()) {
            tally("write made outside a run landing");
            if (made != books.in_order.begin())
                fail(who + ": a write lands before " + std::to_string(made - books.in_order.begin()) +
                     " made before it outside a run (the first " + std::to_string(books.in_order.front().first) + ":" +
                     std::to_string(books.in_order.front().second) + ")");
            books.in_order.erase(made);
        }
        if (param >= 0 && !(uint32_t(param) & driver_mark) && (uint32_t(param) & run_made)) {
            for (auto& [id, made_in_runs] : books.by_run) {
                const auto at = std::find(made_in_runs.begin(), made_in_runs.end(), std::make_pair(callback, param));
                if (at == made_in_runs.end()) continue;
                tally("write made in a run landing");
                if (at != made_in_runs.begin())
                    fail(who + ": a write d" + std::to_string(id) + " made in a run lands before " +
                         std::to_string(at - made_in_runs.begin()) + " it made before");
                made_in_runs.erase(at);
                break;
            }
        }
        if (param < 0 || !(uint32_t(param) & driver_mark)) return;
        tally("driver write landing");
        const int64_t seq = driver_seq(uint32_t(param));
        if (books.driver_syncs.empty() || *books.driver_syncs.begin() != seq)
            fail(who + ": the outside write made " + std::to_string(seq) + "th lands before an earlier one");
        if (!books.driver_lines.empty() && books.driver_lines.begin()->first < seq)
            fail(who + ": the outside write made " + std::to_string(seq) + "th lands before the line change made " +
                 std::to_string(books.driver_lines.begin()->first) + "th");
        books.driver_syncs.erase(seq);
    }
    void landed_line(const fake_device& d, int32_t line, int32_t level, uint32_t vector, const std::string& who) {
        const auto key = std::make_tuple(d.id, line, level, vector);
        int64_t& count = books.lines[key];
        if (--count < 0) fail(who + ": a line change applied that was never made, or applied twice");
        if (count == 0) books.lines.erase(key);
        if (!(vector & driver_mark)) return;
        tally("driver line change landing");
        const int64_t seq = driver_seq(vector);
        const auto mine = std::find_if(books.driver_lines.begin(), books.driver_lines.end(),
                                       [&](const std::pair<int64_t, int32_t>& e) { return e.second == d.id; });
        if (mine == books.driver_lines.end() || mine->first != seq)
            fail(who + ": the line change made " + std::to_string(seq) + "th lands out of its device's order");
        if (!books.driver_syncs.empty() && *books.driver_syncs.begin() < seq)
            fail(who + ": the line change made " + std::to_string(seq) + "th lands before the outside write made " +
                 std::to_string(*books.driver_syncs.begin()) + "th");
        books.driver_lines.erase({seq, d.id});
    }
    void forget_device(int32_t id) {
        std::erase_if(books.lines, [&](const auto& e) { return std::get<0>(e.first) == id; });
        std::erase_if(books.driver_lines, [&](const auto& e) { return e.second == id; });
        // Its changes in the outside queue go with it, and those in its own queue.
        std::erase_if(books.due, [&](const auto& e) { return e.second.kind == 'l' && e.second.who == id; });
        books.queued.erase(id);
        books.watched.erase(id);
    }

    // What a run that did nothing but walk its budget counted; and what every read promised.
    void settle_counts(const std::string& who) {
        for (auto& d : devices) {
            if (d.get() == running) continue;
            const exec_device& e = d->device;
            if (d->expected) {
                if (e.cycles_run != d->expected->cycles)
                    fail(who + ": " + tag(*d) + " counts " + std::to_string(e.cycles_run) + " cycles, its run " +
                         std::to_string(d->expected->cycles));
                if (e.local_time < d->expected->at_least)
                    fail(who + ": " + tag(*d) + " at " + when(e.local_time) + " short of its run's " +
                         when(d->expected->at_least));
                d->expected.reset();
            }
            // A debt counts as the counter holds it when the run ends: one a handler raised after
            // a read takes back what the read saw.
            const bool straddles = d->reported_at_base && d->reported - e.local_time < board_time{0, e.cycle_period};
            if (e.local_time < d->reported && !straddles && !d->debt_raised_after_read)
                fail(who + ": " + tag(*d) + " at " + when(e.local_time) + ", behind the " + when(d->reported) +
                     " a run of it reported" + (d->debt_raised_after_read ? " (its debt raised after the read)" : ""));
        }
    }
    void forget_expectations() {
        for (auto& d : devices) {
            d->expected.reset();
            d->reported = {};
            d->reported_at_base = false;
            d->debt_raised_after_read = false;
        }
        last_callback_time = {};
    }

    // ---- a run ----

    void read_time(fake_device& self, const std::string& who) {
        const board_time now = scheduler.time();
        note(who + " reads " + when(now));
        if (before_reach(now)) fail(who + ": time() " + when(now) + " before the base");
        if (now >= self.reported) {
            self.reported = now;
            self.reported_at_base = now == scheduler.base_time();
            self.debt_raised_after_read = false;
        }
    }

    // A run that goes on after its slice was cut, on debts, and makes more synchronisations than
    // the set holds and more line changes of one device than its queue holds, each at a time a
    // debt may have moved on from the one before.
    void past_rooms(fake_device& self, draws& r, const std::string& who) {
        fake_device& target = r.percent(50) ? self : *devices[r.below(devices.size())];
        const uint32_t syncs = config.sync_callbacks > 0 ? board_scheduler::max_syncs + 1 + r.below(6) : 0;
        const uint32_t lines = exec_device::max_events + 1 + r.below(6);
        note(who + " goes past the rooms: " + std::to_string(syncs) + " syncs, " + std::to_string(lines) +
             " lines of " + tag(target));
        tally("run past the rooms");
        const board_time base = scheduler.base_time();
        if (base == past_room_base && past_room_device != self.id) tally("two runs past the rooms in one slice");
        past_room_base = base;
        past_room_device = self.id;
        for (uint32_t made_syncs = 0, made_lines = 0; made_syncs < syncs || made_lines < lines;) {
            // Each cut leaves the counter at 0: a debt carries the run on past it.
            if (r.percent(60)) {
                self.icount = -static_cast<int32_t>(1 + r.below(400));
                note(who + " sets its count to " + std::to_string(self.icount));
            }
            const uint64_t label = r.next();
            if (made_lines == lines || (made_syncs < syncs && r.percent(50))) {
                make_sync(static_cast<int32_t>(r.below(uint64_t(config.sync_callbacks))),
                          static_cast<int32_t>(labelled(label, 0)), who);
                ++made_syncs;
            } else {
                const int32_t line = r.percent(40) ? watched_line : static_cast<int32_t>(r.below(8));
                make_line(target, line, pick_state(r, line) % 3, labelled(label, 0), who);
                ++made_lines;
            }
        }
        // A handler raises the counter again, and the core runs on.
        if (r.percent(40)) {
            self.icount = static_cast<int32_t>(1 + r.below(64));
            note(who + " raises its count to " + std::to_string(self.icount));
        }
    }

    enum class run_next { go_on, stop };
    run_next run_action(fake_device& self, draws& r, int32_t budget, bool& clean) {
        exec_device& d = self.device;
        const std::string who = tag(self) + " run";
        const uint64_t label = r.next();
        const size_t pick = r.choose({14, 4, 12, 3, 8, 3, 8, 5, 3, 3, 3, 1, 5, config.throw_weight, 5, 4, 3, 3});
        // Walking, an early return, a throw, a refused call and a no-op keep the run's count known.
        if (!(pick >= 12 && pick <= 16)) clean = false;
        switch (pick) {
            case 0:
            case 1: {
                const uint32_t n = pick == 0 ? 1 : 2 + r.below(19);
                if (n > uint32_t(board_scheduler::max_syncs)) tally("synchronisations in a run past the set's room");
                for (uint32_t i = 0; i < n && config.sync_callbacks > 0; ++i)
                    make_sync(static_cast<int32_t>(r.below(uint64_t(config.sync_callbacks))),
                              static_cast<int32_t>(labelled(label + i, 0)), who);
                break;
            }
            case 2:
            case 3: {
                const uint32_t n = pick == 2 ? 1 : 2 + r.below(19);
                for (uint32_t i = 0; i < n; ++i) {
                    fake_device& target = *devices[r.below(devices.size())];
                    const int32_t line = pick_line(r);
                    make_line(target, line, pick_state(r, line), labelled(label + i, 0), who);
                }
                break;
            }
            case 4:
                if (!timers.empty()) arm_drawn(r, labelled(label, 0), true, who);
                break;
            case 5:
                if (!timers.empty()) disarm(static_cast<int32_t>(r.below(timers.size())), who);
                break;
            case 6:
                read_time(self, who);
                break;
            case 7:
                note(who + " raises its count to the budget");
                self.icount = budget;
                break;
            case 8:
                self.icount = static_cast<int32_t>(std::min<int64_t>(int64_t(self.icount) + 1 + r.below(5000), INT32_MAX));
                note(who + " raises its count to " + std::to_string(self.icount));
                break;
            case 9:
                note(who + " sets its count to 0");
                self.icount = 0;
                break;
            case 10:
                // Deep debts; the deepest only where the device's time stays within a few
                // minutes of the others'.
                self.icount = d.clock >= 16'000'000 && r.percent(5) ? INT32_MIN : -(int32_t{1} << (14 + r.below(5)));
                note(who + " sets its count to " + std::to_string(self.icount));
                // The same handler may read the time in debt, and then raise the debt again.
                if (r.percent(40)) {
                    read_time(self, who);
                    if (r.percent(50)) {
                        self.icount += static_cast<int32_t>(1 + r.below(8000));
                        self.debt_raised_after_read = true;
                        note(who + " raises its count to " + std::to_string(self.icount));
                        tally("debt raised after a read");
                    }
                }
                break;
            case 11:
                self.icount = INT32_MAX;
                note(who + " sets its count to " + std::to_string(self.icount));
                break;
            case 12:
                note(who + " returns with " + std::to_string(self.icount) + " left");
                return run_next::stop;
            case 13: {
                // A throw before the run has counted a cycle leaves the device where it was, and
                // its next run would make the same choices and throw again: it marks itself
                // first, with a line change the next slice applies before it runs.
                if (self.icount == budget) {
                    clean = false;
                    make_line(self, marker_line, exec_device::line_assert, labelled(label, max_depth), who);
                }
                note(who + " throws");
                scripted_throw thrown;
                thrown.where = who;
                thrown.device = self.id;
                if (clean) {
                    const int64_t ran = int64_t(budget) - self.icount;
                    thrown.clean_run = true;
                    thrown.cycles = d.cycles_run + uint64_t(ran);
                    thrown.local = d.local_time + board_time::from_cycles(ran, d.clock, d.cycle_period);
                }
                throw thrown;
            }
            case 14:
                reenter(r, who);
                break;
            case 15:
                apply_events_of(*devices[r.below(devices.size())], who);
                break;
            case 16: {
                // Refused at the call, and the slice not cut.
                const int32_t before = self.icount;
                if (r.percent(50) && config.sync_callbacks > 1)
                    make_sync(1, static_cast<int32_t>(0x80000000u | labelled(label, 0)), who);
                else
                    make_sync(-1, 0, who);
                if (self.icount != before) fail(who + ": a refused synchronisation cut the slice");
                break;
            }
            default: {
                const int32_t line = static_cast<int32_t>(r.below(8));
                struct acknowledging_scope {
                    bool& flag_;
                    explicit acknowledging_scope(bool& flag) : flag_(flag) { flag_ = true; }
                    ~acknowledging_scope() { flag_ = false; }
                };
                uint32_t vector = 0;
                {
                    const acknowledging_scope scope(acknowledging);
                    vector = d.acknowledge(line);
                }
                note(who + " acknowledges " + std::to_string(line) + " v" + std::to_string(vector));
                break;
            }
        }
        return run_next::go_on;
    }
};

void fake_device::run(void* context) {
    fake_device& self = *static_cast<fake_device*>(context);
    world& w = *self.owner;
    exec_device& d = self.device;
    const std::string who = w.tag(self) + " run";
    w.expect_in_pass(who);
    w.settle_counts(who);
    if (w.checked) w.check_nothing_due(who);
    const int32_t budget = self.icount;
    const uint64_t cycles0 = d.cycles_run;
    const board_time local0 = d.local_time;
    if (budget <= 0) w.fail(who + ": a run with a budget of " + std::to_string(budget));
    if (!(local0 + board_time{0, d.cycle_period} > w.scheduler.base_time()))
        w.fail(who + ": starts at " + when(local0) + ", a cycle or more behind the base " + when(w.scheduler.base_time()));
    w.note(who + " budget " + std::to_string(budget) + " from " + when(local0) + " cycles " + std::to_string(cycles0));
    w.tally("run");
    if (local0 < w.scheduler.base_time()) w.tally("run starting behind the base");
    uint64_t lines = 0;
    for (int32_t line = 0; line < exec_device::input_lines; ++line)
        lines = mix(lines ^ (uint64_t(d.line_vectors[line]) << 2 | d.line_states[line]));
    draws r{hash_of({w.config.seed, 'r', uint64_t(self.id), cycles0, time_bits(local0), uint64_t(uint32_t(budget)), lines})};
    bool clean = true;
    // In a slice the base time picks, every run goes past the rooms once, mostly at its first
    // access (a short budget may be spent before a later one).
    const bool past_room = !w.quiet && hash_of({w.config.seed, 'p', time_bits(w.scheduler.base_time())}) % 100 <
                                           past_room_percent;
    const int past_room_at = !past_room ? -1 : r.percent(75) ? 0 : 1 + static_cast<int>(r.below(2));
    struct running_scope {
        world& owner_;
        running_scope(world& owner, fake_device& device) : owner_(owner) { owner_.running = &device; }
        ~running_scope() { owner_.running = nullptr; }
    } scope(w, self);
    for (int iteration = 0; self.icount > 0 && iteration < 48; ++iteration) {
        if (iteration == past_room_at) {
            clean = false;
            w.past_rooms(self, r, who);
            continue;
        }
        if (w.quiet || !r.percent(w.config.run_action_percent)) {
            const int64_t walk = r.percent(50) ? 1 + r.below(8) : 1 + r.below(uint64_t(std::max(budget / 3, 1)));
            self.icount = static_cast<int32_t>(std::max<int64_t>(int64_t(self.icount) - walk, INT32_MIN));
            continue;
        }
        if (w.run_action(self, r, budget, clean) == world::run_next::stop) break;
        // The access is charged after its callback, so that a run always counts a cycle.
        self.icount = static_cast<int32_t>(std::max<int64_t>(int64_t(self.icount) - 1 - r.below(4), INT32_MIN));
    }
    if (clean && self.icount > 0) w.tally("run returning with budget left");
    if (clean) {
        // Counted as budget less counter; a budget handed back idles to the slice's end.
        const int64_t ran = int64_t(budget) - self.icount;
        const int64_t reached = self.icount > 0 ? budget : ran;
        self.expected = expectation{cycles0 + uint64_t(ran),
                                    local0 + board_time::from_cycles(reached, d.clock, d.cycle_period)};
    }
}

void fake_device::set_input(void* context, int32_t line, int32_t level) {
    fake_device& self = *static_cast<fake_device*>(context);
    world& w = *self.owner;
    exec_device& d = self.device;
    const bool ack = w.acknowledging;
    const std::string who = w.tag(self) + " input";
    w.expect_in_pass(who);
    if (line < 0 || line >= exec_device::reset_line) {
        w.fail(who + ": set_input for line " + std::to_string(line));
        return;
    }
    const uint32_t vector = d.line_vectors[line];
    const board_time now = w.scheduler.time();
    w.note(who + " " + std::to_string(line) + "=" + std::to_string(level) + " v" + std::to_string(vector) +
           (ack ? " ack" : "") + " @" + when(now));
    if (w.checked && !ack) w.landed_line(self, line, level, vector, who);
    if (w.checked && !ack) w.landed_change(self, line, level, vector, who);
    const uint32_t depth = vector & depth_mask;
    if (w.quiet || depth >= max_depth) return;
    const acting_scope acting(w.acting, ack                    ? "in set_input of an acknowledge"
                                        : w.landed_from == 'q' ? "in set_input of a queued change"
                                                               : world::outside_input);
    struct pass_scope {
        fake_device& device_;
        bool counted_;
        ~pass_scope() {
            if (counted_) --device_.in_pass;
        }
    } scope{self, !ack};
    if (!ack) ++self.in_pass;
    w.callback_actions(hash_of({w.config.seed, 'i', uint64_t(self.id), uint64_t(line), uint64_t(level), vector,
                                time_bits(now), d.cycles_run, uint64_t(d.event_count)}),
                       depth, who, &self, false);
}

void fake_device::reset(void* context) {
    fake_device& self = *static_cast<fake_device*>(context);
    world& w = *self.owner;
    exec_device& d = self.device;
    const std::string who = w.tag(self) + " reset";
    w.expect_in_pass(who);
    const uint32_t vector = d.line_vectors[exec_device::reset_line];
    uint64_t vectors = 0;
    for (const uint32_t v : d.line_vectors) vectors += v;
    const board_time now = w.scheduler.time();
    w.note(who + " v" + std::to_string(vector) + " sum " + std::to_string(vectors) + " @" + when(now));
    const uint32_t depth = vector & depth_mask;
    if (w.quiet || depth >= max_depth) return;
    struct pass_scope {
        fake_device& device_;
        ~pass_scope() { --device_.in_pass; }
    } scope{self};
    const acting_scope acting(w.acting, "in a reset callback");
    ++self.in_pass;
    w.callback_actions(
        hash_of({w.config.seed, 'z', uint64_t(self.id), vector, time_bits(now), d.cycles_run, uint64_t(d.event_count)}),
        depth, who, &self, true);
}

// ---- the driver's steps ----

struct step {
    enum kind_t {
        timeslice,
        run_until,
        outside_sync,
        outside_line,
        arm_timer,
        disable_timer,
        apply_events,
        destroy_device,
        add_device,
        add_timer,
        add_sync_callback
    } kind = timeslice;
    int32_t a = 0, b = 0;
    uint32_t c = 0, v = 0;
    board_time t1, t2;
    bool replace = false;
    uint32_t clock = 0;
    std::vector<std::pair<int32_t, uint32_t>> queued;  // lines queued on a new device before it is added
    std::vector<uint32_t> queued_vectors;

    std::string describe() const {
        const std::string A = std::to_string(a), B = std::to_string(b), C = std::to_string(c), V = std::to_string(v);
        switch (kind) {
            case timeslice:
                return "timeslice x" + A;
            case run_until:
                return "run_until base+" + when(t1);
            case outside_sync:
                return "synchronize(" + A + ", " + std::to_string(int32_t(v)) + ")";
            case outside_line:
                return "device#" + A + ".set_input_line(" + B + ", " + C + ", " + V + ")";
            case arm_timer:
                return "adjust(t" + A + ", " + when(t1) + ", " + V + ", " + when(t2) + ")";
            case disable_timer:
                return "disable(t" + A + ")";
            case apply_events:
                return "device#" + A + ".apply_events()";
            case destroy_device:
                return "destroy device#" + A + (replace ? " and add one at " + std::to_string(clock) + " Hz" : "") +
                       (queued.empty() ? "" : " with " + std::to_string(queued.size()) + " lines queued");
            case add_device:
                return "add a device at " + std::to_string(clock) + " Hz" +
                       (queued.empty() ? "" : " with " + std::to_string(queued.size()) + " lines queued");
            case add_timer:
                return "add_timer";
            default:
                return "add_sync_callback";
        }
    }
};

struct driver {
    draws r;
    int64_t seq = 0;

    step pick(const world& w) {
        step s;
        const bool can_add = w.devices.size() < size_t(board_scheduler::max_devices);
        const bool has_timers = !w.timers.empty();
        switch (r.choose({22, 6, 12, 12, has_timers ? 9u : 0u, has_timers ? 3u : 0u, 5, 2, can_add ? 2u : 0u,
                          w.config.timers < board_scheduler::max_timers ? 1u : 0u,
                          w.config.sync_callbacks < board_scheduler::max_sync_callbacks ? 1u : 0u})) {
            case 0:
                s.kind = step::timeslice;
                s.a = 1 + static_cast<int32_t>(r.below(4));
                break;
            case 1:
                s.kind = step::run_until;
                s.t1 = us(1 + r.below(40'000));
                break;
            case 2:
                s.kind = step::outside_sync;
                s.a = w.config.sync_callbacks ? static_cast<int32_t>(r.below(uint64_t(w.config.sync_callbacks))) : -1;
                if (r.percent(4)) s.a = -1;
                s.v = driver_made(++seq);
                if (s.a == 1 && r.percent(15)) s.v |= 0x80000000u;  // a parameter its check refuses
                break;
            case 3:
                s.kind = step::outside_line;
                s.a = static_cast<int32_t>(r.below(w.devices.size()));
                s.b = w.pick_line(r);
                s.c = w.pick_state(r, s.b);
                s.v = driver_made(++seq);
                break;
            case 4:
                s.kind = step::arm_timer;
                s.a = static_cast<int32_t>(r.below(w.timers.size()));
                s.t1 = w.pick_delay(r, true);
                s.t2 = w.pick_period(r);
                s.v = labelled(r.next(), 0);
                break;
            case 5:
                s.kind = step::disable_timer;
                s.a = static_cast<int32_t>(r.below(w.timers.size()));
                break;
            case 6:
                s.kind = step::apply_events;
                s.a = static_cast<int32_t>(r.below(w.devices.size()));
                break;
            case 7:
            case 8:
                s.kind = w.devices.size() > 1 && r.percent(70) ? step::destroy_device : step::add_device;
                if (s.kind == step::add_device && !can_add) s.kind = step::destroy_device;
                s.a = static_cast<int32_t>(r.below(w.devices.size()));
                s.replace = s.kind == step::add_device || w.devices.size() <= 2 || r.percent(50);
                s.clock = clocks[r.below(std::size(clocks))];
                if (r.percent(40)) {
                    const uint32_t n = r.percent(20) ? exec_device::max_events + 1 : 1 + r.below(3);
                    for (uint32_t i = 0; i < n; ++i) {
                        s.queued.push_back({static_cast<int32_t>(r.below(8)), r.below(3)});
                        s.queued_vectors.push_back(labelled(r.next(), 0));
                    }
                }
                break;
            case 9:
                s.kind = step::add_timer;
                break;
            default:
                s.kind = step::add_sync_callback;
                break;
        }
        return s;
    }
};

// A throw out of a slice (or a pass between slices), as the board's owner would catch it.
void caught(world& w, const scripted_throw& thrown) {
    w.note("caught " + thrown.where);
    w.threw = true;
    if (w.checked) w.passes_cut();
    w.tally("throw from " + thrown.where.substr(thrown.where.find(' ') + 1));
    if (thrown.clean_run) w.tally("throw from a run whose count is known");
    if (w.scheduler.in_slice()) w.fail("in_slice() still true after a throw out of it");
    fake_device* d = w.device_by_id(thrown.device);
    if (!d) return;
    if (thrown.clean_run) {
        if (d->device.cycles_run != thrown.cycles || d->device.local_time != thrown.local)
            w.fail(thrown.where + ": after its throw the device counts " + std::to_string(d->device.cycles_run) +
                   " cycles at " + when(d->device.local_time) + ", its run " + std::to_string(thrown.cycles) + " at " +
                   when(thrown.local));
        d->expected.reset();
    }
    if (thrown.from_reset) {
        w.tally("reset that threw");
        for (const uint32_t v : d->device.line_vectors) {
            if (v != 0) {
                w.fail(thrown.where + ": the line vectors stay set after a reset callback threw");
                break;
            }
        }
    }
}

template <class F>
void catching(world& w, F f) {
    try {
        f();
    } catch (const scripted_throw& thrown) {
        caught(w, thrown);
    }
}

void add_new_device(world& w, const step& s) {
    const int32_t id = w.config.next_id++;
    std::unique_ptr<fake_device> made = w.make_device(id, s.clock);
    // Changes queued before it is added wait in its queue, and nothing reaches its callbacks.
    for (size_t i = 0; i < s.queued.size(); ++i)
        w.make_line(*made, s.queued[i].first, s.queued[i].second, s.queued_vectors[i], "driver");
    const size_t logged = w.log.size();
    made->device.apply_events();
    if (w.log.size() != logged) w.fail("apply_events reached a device never added");
    if (!w.scheduler.add_device(made->device)) w.fail("add_device refused a device between slices");
    if (w.scheduler.add_device(made->device)) w.fail("add_device took a device added already");
    w.note("added " + w.tag(*made) + " at " + std::to_string(s.clock) + " Hz");
    w.config.devices.push_back({id, s.clock});
    w.devices.push_back(std::move(made));
}

void apply_step(world& w, const step& s) {
    board_scheduler& sch = w.scheduler;
    ++w.step_count;
    w.slicing_step = s.kind == step::timeslice || s.kind == step::run_until;
    w.threw = false;
    switch (s.kind) {
        case step::timeslice:
            for (int32_t i = 0; i < s.a; ++i) catching(w, [&] { sch.timeslice(); });
            break;
        case step::run_until:
            catching(w, [&] { sch.run_until(sch.base_time() + s.t1); });
            break;
        case step::outside_sync: {
            const bool made = w.make_sync(s.a, static_cast<int32_t>(s.v), "driver");
            if (made && w.checked && (s.v & driver_mark) && !(s.v & 0x80000000u))
                w.books.driver_syncs.insert(driver_seq(s.v));
            break;
        }
        case step::outside_line: {
            fake_device& target = *w.devices[size_t(s.a)];
            const bool made = w.make_line(target, s.b, s.c, s.v, "driver");
            if (made && w.checked && s.b < exec_device::reset_line)
                w.books.driver_lines.insert({driver_seq(s.v), target.id});
            break;
        }
        case step::arm_timer:
            w.arm(s.a, s.t1, s.v, s.t2, "driver");
            break;
        case step::disable_timer:
            w.disarm(s.a, "driver");
            break;
        case step::apply_events:
            catching(w, [&] { w.apply_events_of(*w.devices[size_t(s.a)], "driver"); });
            break;
        case step::destroy_device: {
            const int32_t id = w.devices[size_t(s.a)]->id;
            w.note("destroy " + w.tag(*w.devices[size_t(s.a)]));
            w.tally(s.replace ? "device destroyed and replaced" : "device destroyed");
            w.devices.erase(w.devices.begin() + s.a);
            w.config.devices.erase(w.config.devices.begin() + s.a);
            if (w.checked) w.forget_device(id);
            if (s.replace) add_new_device(w, s);
            break;
        }
        case step::add_device:
            add_new_device(w, s);
            break;
        case step::add_timer:
            w.add_timer_at(w.config.timers++);
            break;
        case step::add_sync_callback:
            w.add_sync_at(w.config.sync_callbacks++);
            break;
    }
}

// Between slices: what every world must show after every step.
void check_between_slices(world& w) {
    if (w.scheduler.in_slice()) w.fail("in_slice() true between slices");
    if (w.scheduler.base_time() < w.last_base) w.fail("the base time went back");
    w.last_base = w.scheduler.base_time();
    for (const auto& d : w.devices) {
        if (d->device.event_count < 0 || d->device.event_count > exec_device::max_events)
            w.fail(w.tag(*d) + " holds " + std::to_string(d->device.event_count) + " events");
        if (d->in_pass != 0) w.fail(w.tag(*d) + " left inside its own pass");
    }
    w.settle_counts("between slices");
    if (w.checked) w.check_books("between slices");
    for (const auto& d : w.devices) {
        if (d->device.suspended()) w.tally("device suspended after a step");
        if (d->device.local_time > w.scheduler.base_time() + board_scheduler::timeslice_limit)
            w.tally("device a slice or more ahead after a step");
    }
    for (size_t i = 0; i < w.devices.size(); ++i) w.tally("device after a step");
}

std::vector<uint8_t> saved(const world& w, bool& ok) {
    state_writer out;
    ok = w.scheduler.save_state(out);
    return out.buffer;
}

world_config initial_config(uint64_t seed) {
    draws r{hash_of({seed, 'c'})};
    world_config c;
    c.seed = seed;
    const uint32_t devices = 2 + r.below(3);
    for (uint32_t i = 0; i < devices; ++i) c.devices.push_back({c.next_id++, clocks[r.below(std::size(clocks))]});
    c.timers = 2 + static_cast<int32_t>(r.below(6));
    c.sync_callbacks = 2 + static_cast<int32_t>(r.below(4));
    c.run_action_percent = 15 + r.below(20);
    c.throw_weight = r.below(4);
    return c;
}

struct twin {
    std::unique_ptr<world> w;
    size_t mark;       // where its log starts in the original's, counted from the original's first entry
    size_t compared = 0;
    int32_t slices_left = 3, steps_left = 10;
    int32_t born;
};

uint64_t env_or(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::strtoull(value, nullptr, 0) : fallback;
}

class random_run {
  public:
    random_run(uint64_t seed, uint64_t steps) : seed_(seed), steps_(steps), drive_{{hash_of({seed, 'd'})}} {}

    void go() {
        world_config config = initial_config(seed_);
        original_ = std::make_unique<world>(config, true);
        bool ok = false;
        original_->last_save = saved(*original_, ok);
        for (step_ = 0; step_ < steps_; ++step_) {
            const step s = drive_.pick(*original_);
            done_.push_back(s.describe());
            original_->step_start = original_->log.size();
            original_->ran_away = false;
            apply_step(*original_, s);
            for (twin& t : twins_) {
                t.w->step_start = t.w->log.size();
                t.w->ran_away = false;
                apply_step(*t.w, s);
            }
            if (!check_step(s)) return;
        }
        drain();
        if (std::getenv("SCHEDULER_RANDOM_STATS")) {
            std::string all;
            for (const auto& [what, n] : original_->reached) all += "\n  " + what + ": " + std::to_string(n);
            std::printf("seed %llu:%s\n", static_cast<unsigned long long>(seed_), all.c_str());
        }
    }

  private:
    // A broken rule is reported once per kind and seed, and the walk goes on; a divergence (or
    // a save or load refused) ends it, since nothing after it compares.
    void report(const std::string& what, const std::string& rule = {}) {
        std::string kind;
        for (const char ch : rule.empty() ? what : rule)
            if ((ch < '0' || ch > '9') && kind.size() < 80) kind += ch;
        if (!reported_.insert(kind).second) return;
        std::string steps;
        if (!listed_ || std::getenv("SCHEDULER_RANDOM_LOG")) {
            listed_ = true;
            steps = "\nsteps made:\n";
            for (size_t i = 0; i < done_.size(); ++i) steps += "  " + std::to_string(i) + ": " + done_[i] + "\n";
        }
        if (std::getenv("SCHEDULER_RANDOM_LOG") && original_) {
            steps += "the original's log of the last step:\n";
            const world& o = *original_;
            for (size_t i = std::min(o.step_start, o.log.size()); i < o.log.size(); ++i) steps += "    " + o.log[i] + "\n";
        }
        ADD_FAILURE() << "seed " << seed_ << ", step " << step_ << ": " << what
                      << "\nreplay: SCHEDULER_RANDOM_SEED=" << seed_ << " SCHEDULER_RANDOM_STEPS=" << step_ + 1
                      << steps;
    }
    bool stop(const std::string& what) {
        report(what);
        return false;
    }
    // The rules a world broke in the step; a runaway step ends the walk.
    bool failures_of(world& w, const std::string& which) {
        for (const std::string& f : w.failures) report(which + ": " + f, f.substr(f.find(": ") + 1));
        w.failures.clear();
        return !w.ran_away;
    }

    std::string around(const std::vector<std::string>& log, size_t at, size_t base) const {
        std::string out;
        const size_t from = at > base + 6 ? at - 6 : base;
        for (size_t i = from; i < std::min(log.size(), at + 3); ++i) out += "    " + log[i] + "\n";
        return out;
    }

    bool check_step(const step& s) {
        world& o = *original_;
        check_between_slices(o);
        if (!failures_of(o, "the original")) return false;
        bool ok = false;
        const std::vector<uint8_t> state = saved(o, ok);
        if (!ok) return stop("save_state returned false between slices");

        // The twins ran the same step: the same log and the same save.
        const bool sliced = s.kind == step::timeslice || s.kind == step::run_until;
        for (twin& t : twins_) {
            check_between_slices(*t.w);
            if (!failures_of(*t.w, "the twin loaded at step " + std::to_string(t.born))) return false;
            const std::vector<std::string>& tl = t.w->log;
            for (; t.compared < tl.size(); ++t.compared) {
                const size_t at = t.mark + t.compared - log_base_;
                if (at >= o.log.size() || o.log[at] != tl[t.compared])
                    return stop("the twin loaded at step " + std::to_string(t.born) + " logs\n" +
                                around(tl, t.compared, 0) + "  where the original logs\n" +
                                around(o.log, std::min(at, o.log.size()), 0));
            }
            if (t.mark + t.compared - log_base_ != o.log.size())
                return stop("the twin loaded at step " + std::to_string(t.born) + " logs less than the original:\n" +
                            around(o.log, t.mark + t.compared - log_base_, 0));
            bool twin_ok = false;
            const std::vector<uint8_t> twin_state = saved(*t.w, twin_ok);
            if (!twin_ok) return stop("the twin loaded at step " + std::to_string(t.born) + " refuses to save");
            if (twin_state != state)
                return stop("the twin loaded at step " + std::to_string(t.born) +
                            " saves other bytes than the original (their logs match)");
            o.tally("a twin's step compared");
            if (sliced) --t.slices_left;
            --t.steps_left;
        }
        std::erase_if(twins_, [](const twin& t) { return t.slices_left <= 0 || t.steps_left <= 0; });

        // A refused load changes nothing; an accepted one of a changed copy is undone by loading
        // the state back.
        draws r{hash_of({seed_, 'l', step_})};
        std::vector<uint8_t> bad = state;
        bool must_refuse = true;
        switch (r.below(4)) {
            case 0:
                bad.resize(r.below(bad.size()));
                break;
            case 1: {
                const int64_t second = board_time::attoseconds_per_second;  // the base's attoseconds
                std::memcpy(bad.data() + 8, &second, sizeof second);
                break;
            }
            case 2:
                bad[16] ^= 0x01;  // the number of timers
                break;
            default:
                bad[r.below(bad.size())] ^= static_cast<uint8_t>(1u << r.below(8));
                must_refuse = false;
                break;
        }
        state_reader bad_in(bad.data(), bad.size());
        if (o.scheduler.load_state(bad_in)) {
            original_->tally("a changed state loaded");
            if (must_refuse) report("a short or corrupt state loads");
            state_reader back(state.data(), state.size());
            if (!o.scheduler.load_state(back)) return stop("the state saved does not load back after another load");
            o.forget_expectations();
        }
        if (saved(o, ok) != state) return stop("a load that was refused changed the state");

        // The same scheduler takes its own state back, at times, and runs on as its twins do.
        if (r.percent(30)) {
            o.tally("a state loaded into the same scheduler");
            state_reader in(state.data(), state.size());
            if (!o.scheduler.load_state(in)) return stop("the state saved does not load into the same scheduler");
            o.forget_expectations();
            if (saved(o, ok) != state) return stop("the same scheduler saves other bytes after loading its state");
        }

        // A fresh world built the same way loads it and saves it alike.
        twin t{std::make_unique<world>(o.config, false), log_base_ + o.log.size(), 0, 3, 10, int32_t(step_)};
        state_reader in(state.data(), state.size());
        if (!t.w->scheduler.load_state(in)) return stop("the state saved does not load into a fresh world");
        if (saved(*t.w, ok) != state || !ok) return stop("a fresh world saves other bytes after loading the state");
        if (!failures_of(*t.w, "the fresh world")) return false;
        t.w->last_base = t.w->scheduler.base_time();
        twins_.push_back(std::move(t));
        for (world* each : all_worlds()) {
            each->last_save = state;
            state_reader block_in(state.data(), state.size());
            each->has_block = each->scheduler.read_state(block_in, each->last_block);
            if (!each->has_block) return stop("read_state refuses a state load_state takes");
        }

        // The original's log is kept from the oldest twin's start.
        size_t keep = log_base_ + o.log.size();
        for (const twin& each : twins_) keep = std::min(keep, each.mark);
        if (keep - log_base_ > 4096) {
            o.log.erase(o.log.begin(), o.log.begin() + static_cast<ptrdiff_t>(keep - log_base_));
            log_base_ = keep;
        }
        return true;
    }

    std::vector<world*> all_worlds() {
        std::vector<world*> all{original_.get()};
        for (twin& t : twins_) all.push_back(t.w.get());
        return all;
    }

    // With the world quiet, every write and line change made lands, once.
    void drain() {
        world& o = *original_;
        twins_.clear();
        o.quiet = true;
        done_.push_back("drain");
        const auto pending = [&] {
            const bool queued = std::any_of(o.books.queued.begin(), o.books.queued.end(),
                                            [](const auto& e) { return !e.second.empty(); });
            const bool due = std::any_of(o.books.due.begin(), o.books.due.end(),
                                         [](const auto& e) { return e.second.kind != 't'; });
            return !o.books.syncs.empty() || !o.books.lines.empty() || !o.books.driver_syncs.empty() || !o.books.in_order.empty() ||
                   !o.books.driver_lines.empty() || queued || due;
        };
        o.slicing_step = false;
        for (int slice = 0; slice < 20'000 && pending() && !o.ran_away; ++slice) {
            o.step_start = o.log.size();
            catching(o, [&] { o.scheduler.timeslice(); });
        }
        check_between_slices(o);
        if (!failures_of(o, "the original, draining")) return;
        if (!pending()) return;
        std::string left;
        for (const auto& [key, n] : o.books.syncs)
            left += "\n  sync " + std::to_string(key.first) + ":" + std::to_string(key.second) + " x" + std::to_string(n);
        for (const auto& [key, n] : o.books.lines)
            left += "\n  line d" + std::to_string(std::get<0>(key)) + " " + std::to_string(std::get<1>(key)) + "=" +
                    std::to_string(std::get<2>(key)) + " v" + std::to_string(std::get<3>(key)) + " x" +
                    std::to_string(n);
        stop("writes or line changes never landed (or landed too often) by " + when(o.scheduler.base_time()) + ":" +
             left);
    }

    uint64_t seed_, steps_, step_ = 0;
    driver drive_;
    std::unique_ptr<world> original_;
    std::vector<twin> twins_;
    std::vector<std::string> done_;
    size_t log_base_ = 0;
    std::set<std::string> reported_;
    bool listed_ = false;
};

TEST(SchedulerRandom, SeededWorldsRunOnAlikeFromEverySaveAndKeepTheirRules) {
    const uint64_t steps = env_or("SCHEDULER_RANDOM_STEPS", 1000);
    std::vector<uint64_t> seeds;
    for (uint64_t seed = 1; seed <= env_or("SCHEDULER_RANDOM_SEEDS", 6); ++seed) seeds.push_back(seed);
    if (std::getenv("SCHEDULER_RANDOM_SEED")) seeds = {env_or("SCHEDULER_RANDOM_SEED", 1)};
    for (const uint64_t seed : seeds) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random_run(seed, steps).go();
    }
}

}  // namespace

}  // namespace arcade_runtime
