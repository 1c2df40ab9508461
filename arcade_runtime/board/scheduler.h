// Emulated time, timers and the timeslice loop that interleaves the board's CPUs.
//
// A timeslice runs every execute device in turn up to the next timer expiry (at most 1/60 s
// past the base time), moves the base time there and fires the timers that are due. A
// device that must be interrupted mid-slice (a write another CPU must see at once) ends its
// run early; the devices after it then run only up to where it stopped.
#pragma once

#include <compare>
#include <cstdint>
#include <vector>

#include "arcade_runtime/common/export.h"
#include "arcade_runtime/common/run_mark.h"
#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

namespace board_time_detail {
#ifdef __SIZEOF_INT128__
// The compiler's 128-bit integers, where the target has them (64-bit hosts); `__extension__`
// keeps a pedantic consumer from warning about the type.
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;
#endif

// The high 64 bits of a * b.
constexpr uint64_t mul_high(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
    return uint64_t(u128(a) * b >> 64);
#else
    // Four 32 by 32-bit products; the middle ones are summed with the low product's high half,
    // which cannot overflow 64 bits.
    const uint64_t a_lo = uint32_t(a), a_hi = a >> 32, b_lo = uint32_t(b), b_hi = b >> 32;
    const uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi;
    const uint64_t middle = (lo_lo >> 32) + uint32_t(hi_lo) + uint32_t(lo_hi);
    return a_hi * b_hi + (hi_lo >> 32) + (lo_hi >> 32) + (middle >> 32);
#endif
}
}  // namespace board_time_detail

// A point or a span of emulated time, kept normalised: 0 <= attoseconds < 10^18.
struct board_time {
    ARCADE_RUNTIME_LOCAL static constexpr int64_t attoseconds_per_second = 1'000'000'000'000'000'000;

    int64_t seconds = 0;
    int64_t attoseconds = 0;

    constexpr board_time() = default;
    constexpr board_time(int64_t whole_seconds, int64_t atto) : seconds(whole_seconds), attoseconds(atto) {
        seconds += attoseconds / attoseconds_per_second;
        attoseconds %= attoseconds_per_second;
        if (attoseconds < 0) {
            attoseconds += attoseconds_per_second;
            --seconds;
        }
    }

    // The length of one cycle at `clock` Hz, rounded down to whole attoseconds.
    static constexpr int64_t cycle_attoseconds(uint32_t clock) { return attoseconds_per_second / clock; }

    // `cycles` at `clock`: whole seconds of cycles are exact, the rest count `period` each.
    static constexpr board_time from_cycles(int64_t cycles, uint32_t clock, int64_t period) {
        if (uint64_t(cycles) < clock) {  // 0 <= cycles < clock, in one compare
            board_time t;
            t.attoseconds = cycles * period;  // < clock * period <= 10^18: already normalised
            return t;
        }
        return board_time(cycles / clock, cycles % clock * period);
    }
    static constexpr board_time from_cycles(int64_t cycles, uint32_t clock) {
        return from_cycles(cycles, clock, cycle_attoseconds(clock));
    }

    // The whole cycles at `clock` that fit in this time (rounded down). The inverse of
    // from_cycles: a cycle count survives the round trip, a time never grows through it.
    constexpr int64_t to_cycles(uint32_t clock, int64_t period) const {
        int64_t part = attoseconds / period;
        // The period is rounded down, so the last few attoseconds of a second would
        // otherwise count one cycle more than the second holds.
        if (part >= clock) part = clock - 1;
        return seconds * clock + part;
    }
    constexpr int64_t to_cycles(uint32_t clock) const { return to_cycles(clock, cycle_attoseconds(clock)); }

    // floor((2^64 - 1) / period): lets to_cycles divide by a multiply.
    static constexpr uint64_t cycle_reciprocal(int64_t period) { return ~uint64_t{0} / uint64_t(period); }
    // The same count as to_cycles(clock, period), the division done by the reciprocal: the
    // high half of attoseconds * reciprocal is the quotient or one less (attoseconds stay
    // below 2^63), and one compare of the remainder settles which.
    constexpr int64_t to_cycles(uint32_t clock, int64_t period, uint64_t reciprocal) const {
        const uint64_t atto = uint64_t(attoseconds);
        uint64_t part = board_time_detail::mul_high(atto, reciprocal);
        if (atto - part * uint64_t(period) >= uint64_t(period)) ++part;
        if (part >= clock) part = clock - 1;
        return seconds * clock + int64_t(part);
    }

    constexpr bool is_normalised() const { return attoseconds >= 0 && attoseconds < attoseconds_per_second; }

    // Both sides are normalised, so one carry or one borrow is all a result needs.
    friend constexpr board_time operator+(board_time a, board_time b) {
        a.seconds += b.seconds;
        a.attoseconds += b.attoseconds;
        if (a.attoseconds >= attoseconds_per_second) {
            a.attoseconds -= attoseconds_per_second;
            ++a.seconds;
        }
        return a;
    }
    friend constexpr board_time operator-(board_time a, board_time b) {
        a.seconds -= b.seconds;
        a.attoseconds -= b.attoseconds;
        if (a.attoseconds < 0) {
            a.attoseconds += attoseconds_per_second;
            --a.seconds;
        }
        return a;
    }
    constexpr board_time& operator+=(board_time b) { return *this = *this + b; }
    constexpr board_time& operator-=(board_time b) { return *this = *this - b; }
    friend constexpr bool operator==(const board_time&, const board_time&) = default;
    // In the order of (seconds, attoseconds). Where the target has 128-bit integers, as one
    // such number: the attoseconds of a normalised time are never negative, so they fill the
    // low half as they stand, and the compare takes no branch.
    friend constexpr std::strong_ordering operator<=>(const board_time& a, const board_time& b) {
#ifdef __SIZEOF_INT128__
        return a.ordering_key() <=> b.ordering_key();
#else
        if (a.seconds != b.seconds) return a.seconds <=> b.seconds;
        return a.attoseconds <=> b.attoseconds;
#endif
    }

  private:
#ifdef __SIZEOF_INT128__
    constexpr board_time_detail::i128 ordering_key() const {
        using namespace board_time_detail;
        return i128(u128(seconds) << 64 | uint64_t(attoseconds));
    }
#endif
};

using board_timer_fn = void (*)(void* context, int32_t param);

struct board_timer {
    board_timer_fn callback = nullptr;
    void* context = nullptr;
    int32_t param = 0;
    bool enabled = false;
    board_time period;  // zero: one-shot
    board_time start;   // when it was armed, or when a periodic timer last fired
    board_time expire;
    // The scheduler's: how many writes had gone to its outside queue when the timer was armed,
    // which places it among those writes due at its expiry.
    uint64_t writes_before = 0;
};

class board_scheduler;
struct exec_device;

// The board library's bus handlers, the one holder of board_scheduler::handler_key.
class board_handlers;

// What ties a device to the scheduler it was added to, no part of what a copy copies: a copy
// is a device never added, and a device assigned to leaves its scheduler first, as one
// destroyed does (see exec_device).
struct scheduler_link {
    board_scheduler* scheduler = nullptr;  // set by add_device; cleared when either side goes

  private:
    // exec_device's alone.
    friend struct exec_device;
    scheduler_link() = default;
    scheduler_link(const scheduler_link&) {}
    inline scheduler_link& operator=(const scheduler_link& other);
};

// The scheduler's record of one CPU. The owner fills in the wiring (tag, clock, the pointer
// to the core's cycle counter and the callbacks) before handing it to
// board_scheduler::add_device.
//
// Lifetimes. Either side may go first. A scheduler destroyed (or rebuilt where it stands, as
// board::setup does) releases its devices: each is then a device never added, with no pointer
// left to the scheduler, and another scheduler takes it. A device destroyed leaves its
// scheduler first, which then runs, saves and calls nothing through it (its line changes
// queued between slices go with it; the devices after it move up one place, so a state saved
// before no longer loads). A copy is never added (the source stays added), and assigning to an
// added device takes it off its scheduler as destroying it does. Both are done between slices:
// the slice under way holds the device, so destroying or assigning an added device from inside
// one (from a callback) is a fault, which a Debug build of the library stops at (an assert) and
// AddressSanitizer reports as the use of a freed record when the slice reaches it.
struct ARCADE_RUNTIME_API alignas(64) exec_device : scheduler_link {
    // An input line: clear, asserted, or held until the core acknowledges it.
    enum line_state : uint8_t { line_clear = 0, line_assert = 1, line_hold = 2 };

    ARCADE_RUNTIME_LOCAL static constexpr int32_t input_lines = 35;
    // reset callback when it goes from set to clear
    ARCADE_RUNTIME_LOCAL static constexpr int32_t reset_line = 33;
    // the core does not run while it is set
    ARCADE_RUNTIME_LOCAL static constexpr int32_t halt_line = 34;
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_events = 16;

    struct line_event {
        int32_t line;
        line_state state;
        uint32_t vector;
    };

    // The fields every timeslice reads come first, so that they share the record's first two
    // cache lines (the record starts on one): the budget's inputs, the run callback and the
    // halt line's state. The scheduler's link (the base) leads, and the clock follows the run
    // state, so that the time stays on 16 bytes, where the timeslice adds to it in place.

    // ---- wiring ----
    int32_t* icount = nullptr;  // the core's counter: the budget goes in, what is left comes out
    void* context = nullptr;    // passed to the three callbacks
    void (*run)(void* context) = nullptr;

    // ---- run state (saved with the scheduler) ----
    board_time local_time;  // how far this device has run
    uint64_t cycles_run = 0;

    // ---- wiring ----
    uint32_t clock = 0;

    // ---- set by the scheduler ----
    int64_t cycle_period = 0;       // attoseconds per cycle
    uint64_t cycle_reciprocal = 0;  // of cycle_period, for to_cycles
    // Of the run in progress: the cycles it counts as run once its counter reads 0. A cut of the
    // slice (a synchronisation, a line change, a timer armed before the target) makes it the
    // cycles counted so far and sets the counter to 0.
    int64_t budget = 0;

    // ---- run state (saved with the scheduler) ----
    int32_t event_count = 0;
    line_state line_states[input_lines] = {};
    uint32_t line_vectors[input_lines] = {};
    line_event events[max_events] = {};

    // ---- wiring ----
    const char* tag = "";
    void (*set_input)(void* context, int32_t line, int32_t level) = nullptr;  // lines below 33
    void (*reset)(void* context) = nullptr;

  private:
    // Set while the device's queued changes are being applied, so that a callback reaching the
    // queue again does not start a second pass; no part of what a copy copies.
    run_mark<bool, false> applying_;

  public:
    exec_device() = default;
    exec_device(const exec_device&) = default;
    exec_device& operator=(const exec_device&) = default;
    ~exec_device() { leave_scheduler(); }

    // Queues a line change, which lands where the paragraphs below say, by where it is made. A
    // line outside 0-34 or a state other than clear, assert or hold is refused: false, nothing
    // queued.
    // Called during a run, it ends the running CPU's slice (as synchronize does) and goes to the
    // scheduler's outside queue, whatever the device's queue holds: nothing can be applied
    // during a run, and the slice may end before the change's time (the run may go on past its
    // cut in a debt, or a later device cut the slice shorter). It lands at the time it was
    // made, among the timers and the other outside writes in time order (in the order made among
    // equal times), after the device's queued changes; where a debt carried the run past the
    // slice's end, that is in a later timeslice than the next. The queue grows.
    // Between slices it is an outside write: once one is queued, or with the queue full, it
    // goes to the scheduler's queue at the base time, behind the writes made before it there,
    // and lands in the next timeslice (which then runs no device), whatever a run queued further
    // ahead.
    // Inside a timer or synchronisation callback, or a callback the scheduler makes as it
    // applies line changes, the change is an event of the device, applied when it next runs
    // or before a later outside line change of it lands (a full queue is applied first: the
    // next slice would begin with that anyway; from inside the device's own pass, which is
    // applying its queue already, a change past the room is refused, false; from an outside line
    // change's callback the change is applied in that same pass, right behind it). On a device
    // never added the change waits in its queue for the first slice after add_device, and
    // nothing reaches its callbacks before then: with the queue full it is refused, false.
    inline bool set_input_line(int32_t line, line_state state, uint32_t vector = 0);

    // The core's interrupt acknowledge: the vector of the last event applied to `line`. A
    // held line is cleared on the way (through set_input); an asserted one stays.
    uint32_t acknowledge(int32_t line);

    bool suspended() const { return line_states[halt_line] != line_clear; }

    // Between timeslices: the queued line changes, in the order they were made. On a device
    // never added (one its scheduler released among them), and during a run, it does nothing:
    // they wait for the next slice. Each change is taken off the queue before its callback
    // (set_input or reset) is called, so one that throws counts as applied and those after it
    // stay queued. From inside one of the device's own callbacks while its queue is being
    // applied (here, at a slice's start, from a timer callback, or as an outside line change of
    // it lands) it does nothing: the pass under way applies the rest, each once, in order, a
    // change the callback makes among them.
    // Called between slices it is a pass of the scheduler's, as a slice is: its callbacks are
    // inside it (in_slice() true there, with the same refusals).
    void apply_events();

  private:
    friend class board_scheduler;
    friend struct scheduler_link;
    void leave_scheduler() {
        if (scheduler) release_from_scheduler();
    }
    void release_from_scheduler();
    // set_input_line past the queue's room or behind outside writes.
    bool queue_elsewhere(int32_t line, line_state state, uint32_t vector);
    void apply_event(const line_event& event);
    void apply_queued();  // apply_events where the scheduler knows the device may take them
    void apply_rest();    // the queue, inside the device's own pass
    // An outside line change of the device (its queue applied already), then what its callback
    // queues on it, in a pass of the device's own.
    void apply_outside(const line_event& event);
};

class ARCADE_RUNTIME_API board_scheduler {
  public:
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_devices = 4;
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_timers = 16;
    // Synchronisations made during runs and in timer callbacks. Each one made during a run
    // ends that run, and a device with one pending does not run again until it has fired; a
    // run that goes on after its slice was ended may make more, while the set has room. (Writes
    // made between slices go to a queue of their own, which grows; so do those a run or a
    // callback makes past the set's room, and every line change a run makes. Each write or line
    // change in it lands at the time it was made. An entry takes 64 bytes on a 64-bit host, and
    // a queue that has held more than 256 at once gives its memory back, keeping room for a few
    // runs', once none is left: all landed, or gone with their device or a load.)
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_syncs = 16;
    static_assert(2 * max_devices <= max_syncs);
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_sync_callbacks = 8;
    ARCADE_RUNTIME_LOCAL static constexpr board_time timeslice_limit = board_time::from_cycles(1, 60);
    // Times past this (about 34 years) are never reached, so a state holding one is not a
    // saved state; below it, seconds times any 32-bit clock stays within 64 bits.
    ARCADE_RUNTIME_LOCAL static constexpr int64_t max_seconds = int64_t{1} << 30;
    ARCADE_RUNTIME_LOCAL static constexpr board_time last_time{max_seconds,
                                                               board_time::attoseconds_per_second - 1};
    // The most a cut of a run's slice counts: a budget and the deepest debt past it, 2^31.
    ARCADE_RUNTIME_LOCAL static constexpr int64_t run_count_ceiling = int64_t{1} << 32;
    // The most a run counts: that and a counter's deepest debt after the last cut.
    ARCADE_RUNTIME_LOCAL static constexpr int64_t longest_run = run_count_ceiling + (int64_t{1} << 31);
    // Emulated time stops here: a timeslice begun at or past it runs no device and moves no
    // time (it still applies what is queued and fires what is due), and run_until goes no
    // further. The last slice ends at most a slice past it, a device at most its last
    // instruction beyond that, and a timer is never armed past last_time: the second
    // between the two keeps every time a saved state holds within what a load takes (but
    // a device's, which a handler's debt may carry up to longest_run cycles further).
    ARCADE_RUNTIME_LOCAL static constexpr board_time time_horizon{max_seconds - 1, 0};

    board_scheduler() = default;
    board_scheduler(const board_scheduler&) = delete;
    board_scheduler& operator=(const board_scheduler&) = delete;
    // Releases its devices: each is then one never added (see exec_device). Not from inside a
    // slice.
    ~board_scheduler();

    // Devices run in the order they are added; the device starts at the current base time,
    // its cycle count at 0.
    // False, nothing changed, when the scheduler is full, the device has no clock, lacks
    // its counter or any of its three callbacks (run, set_input, reset: the timeslice and
    // its line changes call them with no test), or is added already (here or to another
    // scheduler). A device its scheduler released (destroyed, or rebuilt where it stands as
    // board::setup does) is one never added: its line changes wait on it until it is added
    // again, anywhere, which takes it. Wiring is done between slices: from a run or a
    // callback, all three add_ calls refuse (false, null).
    bool add_device(exec_device& device);
    // A disabled timer owned by the scheduler; null when the scheduler is full or the
    // callback is null. Timers are saved by the order they were added in, so a board adds
    // the same timers in the same order every time it is set up.
    board_timer* add_timer(board_timer_fn callback, void* context);

    // Arms `timer` to fire `delay` from now, then every `period` if that is above zero. A
    // delay below zero counts as zero. Time never gets past the horizon, so an expiry past
    // last_time is taken as last_time, and a periodic timer whose next expiry would pass it
    // is left disarmed: it would never fire either way. Both refuse a timer this scheduler
    // did not add (another scheduler's, say): false, nothing changed.
    bool adjust(board_timer& timer, board_time delay, int32_t param = 0, board_time period = {});
    bool disable(board_timer& timer);

    // A synchronisation callback, known by the order it was added in: a pending
    // synchronisation is saved as that index and its parameter, so a board adds the same
    // callbacks in the same order at every set-up. `valid_param`, if given, tells which
    // parameters the callback can be handed; synchronize and a load take no other. False
    // when full or the callback is null.
    bool add_sync_callback(board_timer_fn callback, void* context, bool (*valid_param)(int32_t) = nullptr);

    // Calls `callback(context, param)` at the current time, after the running CPU's slice, which
    // ends at once: its cycle counter is set to 0 (the cycles not yet run are taken back, those
    // run past the budget kept) so the core stops right after the current bus access. `param`
    // carries the value of the deferred action (a latch write, say). Wherever it is called from
    // (between slices, in a callback, or during a run, from any handler wired around a core's
    // bus), a callback not added with add_sync_callback (a null one among them) or a parameter its
    // check refuses is refused at the call: false, nothing queued, the slice not cut (a load would
    // take neither, so no save ever holds one, and no callback is handed a parameter its check
    // refuses). The board's own bus handlers, which pass a callback they added and a parameter
    // they built, take a path of their own that checks neither again. A core that goes on after
    // its slice was ended (a handler raised its count again) may ask again: each request fires at
    // its own time, in the order made, while the set has room (max_syncs pending in all). Past
    // the room (the set fires between runs alone, so for the rest of the slice) a request goes
    // to the outside queue, which grows and lands each at its own time too: among the timers
    // and the set's requests in time order, in the order made among equal times, whichever
    // device made it, and nothing is refused for want of room.
    // Between slices it is an outside write: queued at the base time behind the outside writes
    // and line changes made before it there, whatever their number and whatever a run queued
    // further ahead, and taken in that order at the end of the next timeslice, which runs no
    // device. From a timer or synchronisation callback it fires in the same pass, behind
    // everything due then that was armed or queued before it (the outside writes due then among
    // them): in a synchronisation of its own while there is room, otherwise in the outside
    // queue, which keeps the same order, so a callback's writes land in the order made, whatever
    // their number.
    bool synchronize(board_timer_fn callback, void* context, int32_t param);

    // Emulated now: inside a run, the running device's time to the cycle; inside a timer
    // callback, that timer's expiry; otherwise the base time.
    // A run's time comes from its counter, which any handler may write. With budget left (a
    // counter above 0) it counts as run the budget less the counter, never less than the run
    // counted before (by a time read, a cut of its slice or a synchronisation): a count raised
    // past that is cycles no budget gave, so it takes no time back. A debt (a counter at 0 or
    // below) counts whole, as the counter holds it: a handler that raises a debt takes back
    // what it had put there (a core may carry a debt itself, as the 68000 does, so no earlier
    // read may stand in for it). What is read during the run, and so what a cut of its slice
    // counts, is bounded at run_count_ceiling cycles, so that cut after cut cannot pile up
    // debts; the step after the run takes the count as it stands, so a run counts at most
    // longest_run cycles. So every time read during a run, a synchronisation's among them, is
    // one the device reaches by the run's end, but where a handler raises a debt after it; and
    // a run that throws ends at what it counted, no less than what it read with budget left.
    // A device may begin its run a fraction of a cycle behind the base (a slice ends between
    // two of its cycles), so a time read in its first cycle may lie that far behind the base;
    // what a slice that throws leaves armed there (a synchronisation, a timer armed with no
    // delay) is moved to the base, first among what is due then, in its order.
    // A device may so end up to longest_run cycles past last_time near the end of time (a state
    // holds and loads such a time: its seconds times the device's clock stay within 64 bits);
    // it runs no more.
    inline board_time time() const;
    board_time base_time() const { return base_; }
    // Inside a pass of the scheduler's: from the start of timeslice() or run_until() to its
    // return or unwind (its runs, its timer and synchronisation callbacks, and the devices'
    // set_input and reset as it applies their line changes), and inside a device's apply_events
    // between slices.
    bool in_slice() const { return passing_; }

    // Both do nothing when called inside a timeslice (from a callback): the slice in
    // progress owns the base time.
    //
    // A throw from a callback (a core's bus callback inside a device's run, a timer or
    // synchronisation callback, a device's set_input or reset) passes through both and ends the
    // slice as far as it got. The device whose run threw has its time and cycle count moved on
    // by what it ran up to the throw (its budget less its counter, no less than it had counted),
    // and the devices after it have not run; the timers fired so far have fired, the one that
    // threw among them (a periodic one armed again), and the base time stands at the last one's
    // expiry; the writes and line changes of the outside queue behind the one that threw stay
    // queued, each at its own time and in its place among the timers. What the callbacks of
    // those that landed made stands as made: a write at its own time, in the order made (behind
    // those due then); a line change on its device's queue, applied as the next slice begins,
    // and so ahead of the outside writes still queued (where the slice not cut by the throw would
    // have landed those due in it first). Of a device's line changes, those behind the one whose
    // callback threw stay queued on it. Nothing is left
    // inside a slice: every call works as between slices, a state saved then loads and runs on
    // as this scheduler does, and the next timeslice goes on from there.
    void timeslice();
    // Runs timeslices until the base time reaches `until` (at once, if it has).
    void run_until(board_time until);

    // The scheduler's part of the board state: base time, the added timers, the armed
    // timers, pending synchronisations and the writes and line changes made between slices
    // in firing order, the devices' times, cycle counts, lines and queued events. Loading
    // needs the same timers, synchronisation callbacks and devices added; it either takes
    // the whole block or, on a short or inconsistent block (one no run of this scheduler
    // leaves, such as a timer or synchronisation due before the base), returns false and
    // leaves the scheduler unchanged. A save checks what it wrote as a load would (one check for
    // both): true, a state a load takes; otherwise it writes nothing and returns false.
    // A state is whole only between slices: inside one (from a callback) a save writes
    // nothing and returns false, and a load is refused, false, the scheduler unchanged.
    struct saved_state;
    bool save_state(state_writer& out) const;
    bool load_state(state_reader& in);
    // The two halves of load_state: read and check the block, then take it (between slices,
    // a block read_state passed; inside a slice take_state does nothing).
    bool read_state(state_reader& in, saved_state& block) const;
    void take_state(const saved_state& block);

    // The board's bus handlers' own entry: synchronize for a caller that vouches for an added
    // callback and a parameter its check passes (see synchronize_added below). The key is made
    // only by the board library's board_handlers, so no other class reaches it.
    class handler_key {
        friend class board_handlers;
        handler_key() = default;
    };
    bool synchronize_added(handler_key, board_timer_fn callback, void* context, int32_t param) {
        return synchronize_added(callback, context, param);
    }
    // For the board's whole-state checks: whether they skip a save, as the scheduler's own do
    // (see check_state).
    bool check_skipped(handler_key) const { return check_skipped(); }

  private:
    friend struct exec_device;

    // A write of the outside queue (made between slices, by a run past the set's room or by a
    // callback past the room of the set or of a device's queue, or a line change a run made): a
    // synchronisation (device null) or a line change of `device`, landing at
    // `time`, the time it was made. `id` is its place in the order made, counted by
    // writes_made_.
    struct outside_entry {
        board_time time;
        board_timer_fn callback;
        void* context;
        exec_device* device;
        uint64_t id;
        exec_device::line_event event;
        int32_t param;

        static outside_entry write(board_timer_fn callback, void* context, int32_t param) {
            return {{}, callback, context, nullptr, 0, {}, param};
        }
        static outside_entry change(exec_device* device, const exec_device::line_event& event) {
            return {{}, nullptr, nullptr, device, 0, event, 0};
        }
        // Landing order: by time, and in the order made among equal times.
        bool lands_before(const outside_entry& other) const {
            return time < other.time || (time == other.time && id < other.id);
        }
    };
    static_assert(sizeof(void*) != 8 || sizeof(outside_entry) == 64,
                  "the size the comment on max_syncs gives");

    // The outside writes waiting to land, taken in landing order: by time, and in the order made
    // among equal times. Those that come in that order (the writes made between slices, one
    // run's) stand in a run, in and out at constant cost; those due before the run's last (made
    // by a later device's run at an earlier time, or between slices while a debt's wait ahead)
    // in a heap beside it, in and out at the cost of its depth. The first is the earlier of the
    // two fronts.
    class outside_queue {
      public:
        bool empty() const { return first_ == run_.size() && heap_.empty(); }
        size_t size() const { return run_.size() - first_ + heap_.size(); }
        // The first to land; null when the queue is empty.
        const outside_entry* first() const {
            if (heap_first()) return &heap_.front();
            return first_ == run_.size() ? nullptr : &run_[first_];
        }
        // Queues the entry (made after every one queued: its id is the highest); true if it is
        // now the first.
        bool push(const outside_entry& entry) {
            // Behind those due no later: at the run's end unless one there is due later.
            if (first_ == run_.size() || !(entry.time < run_.back().time)) {
                run_.push_back(entry);
                return first_ + 1 == run_.size() && (heap_.empty() || entry.time < heap_.front().time);
            }
            return push_heap(entry);
        }
        // Takes the first off, from either part; the queue emptied gives its memory back as
        // clear() does.
        void pop() {
            if (!heap_.empty()) {
                note_held();
                if (heap_first()) {
                    pop_heap();
                    return;
                }
            }
            if (++first_ == run_.size()) {
                if (heap_.empty()) {
                    clear();
                } else {
                    run_.clear();
                    first_ = 0;
                }
            } else if (first_ >= kept && first_ * 2 >= run_.size()) {
                reuse_taken();
            }
        }
        // Every entry in landing order, to `visit(entry)`. Where the heap holds any, the call
        // makes a list of them in that order (pointers).
        template <class Visit>
        void for_each(Visit visit) const;
        // Every entry, in landing order, to `change(entry)`, which may move its time no further
        // than keeps that order.
        template <class Change>
        void change_each(Change change);
        // Takes off every entry `drop(entry)` is true for; the queue emptied gives its memory
        // back as clear() does.
        template <class Drop>
        void drop_if(Drop drop);
        // Empties the queue. One that held more than `kept` entries in all since it was last
        // empty, or a part of which grew past them, gives its memory back as one whole: each
        // part keeps the room reserve() makes.
        void clear();
        // Room for `entries` in the run, and for a few runs' entries in each part, so that they
        // allocate nothing as a rule.
        void reserve(size_t entries = room);

        ARCADE_RUNTIME_LOCAL static constexpr size_t kept = 256;
        ARCADE_RUNTIME_LOCAL static constexpr size_t room = 64;

      private:
        bool heap_first() const {
            return !heap_.empty() && (first_ == run_.size() || heap_.front().lands_before(run_[first_]));
        }
        // Whether more than `kept` are held, asked before an entry leaves while the heap holds
        // some, and before a drop, a merge or a clear: the most is held just before one leaves,
        // and the heap still holds some then if it did at the most. Where it held none, the run
        // held them all, and its capacity shows them.
        void note_held() {
            if (!held_long_ && size() > kept) held_long_ = true;
        }
        // Out of line, so that the run's own paths keep no frame for them.
        [[gnu::noinline]] bool push_heap(const outside_entry& entry);
        [[gnu::noinline]] void pop_heap();
        // The places taken at the run's front reused, once they are the greater part.
        [[gnu::noinline]] void reuse_taken();
        // The heap merged into the run, which then holds every entry in landing order, in room
        // no smaller than the run had.
        void merge();

        std::vector<outside_entry> run_;  // from first_ on, in landing order
        size_t first_ = 0;
        std::vector<outside_entry> heap_;
        // More than `kept` held at once since the queue was last empty, where the heap held
        // some (see note_held).
        bool held_long_ = false;
    };

    int32_t sync_callback_index(board_timer_fn callback, void* context) const;
    bool owns(const board_timer& timer) const;
    int32_t device_index(const exec_device* device) const;
    // Takes a destroyed or assigned device off the list (between slices).
    void release(exec_device& device);
    // Only what a load takes back: an added callback, with a parameter its check passes.
    bool accepts(board_timer_fn callback, void* context, int32_t param) const;
    // synchronize for a caller that vouches, during a run, for an added callback and a
    // parameter its check passes (between runs it is checked all the same).
    bool synchronize_added(board_timer_fn callback, void* context, int32_t param);
    // Kept out of synchronize_added, which then needs no frame for it.
    [[gnu::noinline]] bool synchronize_between_runs(board_timer_fn callback, void* context, int32_t param);
    void queue_outside(const outside_entry& entry);
    static void settle_outside(void* context, int32_t);
    // Arms the outside queue's timer for its first write (disarmed when there is none): at
    // that write's time, behind the timers armed before it was made, ahead of those armed after.
    void arm_outside();
    // Whether the outside write lands before `timer`: an earlier time, or the same time and
    // made before the timer was armed.
    static bool lands_before(const outside_entry& entry, const board_timer& timer) {
        return entry.time < timer.expire || (entry.time == timer.expire && entry.id < timer.writes_before);
    }
    // Numbers the armed timers and the outside writes afresh in their landing order.
    void renumber();
    inline void end_slice();
    // The running device's time after `ran` cycles of its run.
    inline board_time run_time(int64_t ran) const;
    // A line change made during a run, or a write (synchronize) past the set's room: the outside
    // queue, at the run's time.
    bool queue_from_run(const outside_entry& entry);
    // The write's form, out of line: synchronize_added jumps to it with its own arguments as
    // they stand, and so keeps no frame for the entry.
    [[gnu::noinline]] bool queue_from_run(board_timer_fn callback, void* context, int32_t param);
    // Into the outside queue at `at`, behind every write due no later.
    void queue_at(outside_entry entry, board_time at);
    // The block save_state writes, unchecked.
    void write_state(state_writer& out) const;
    // Where the libraries are built with ARCADE_RUNTIME_CHECK_STATES and assertions, checked
    // after every public call: between slices, the state saves (and so loads). An outside write
    // is checked as it is made, so a long queue of them (which a save would copy whole at every
    // call) is left to the saves themselves.
    void check_state() const;
    bool check_skipped() const { return in_slice() || outside_.size() > outside_queue::kept; }
    // The end of a pass (see in_slice), by a return or a throw. Out of line: the slice loops
    // that end with it keep their registers for the slices.
    [[gnu::noinline]] void end_pass();
    // The running device's cycles so far, bounded as time() says.
    inline int64_t counted() const;
    // The cycles `device`'s counter gives for its run: the budget less the counter, a debt at
    // most `ceiling`, and a count above 0 no less than the last cut or time read counted
    // (without one, 0).
    inline int64_t run_count(const exec_device& device, int64_t ceiling) const;
    // end_slice for the running device, `ran` being counted().
    inline void cut_at(int64_t ran);
    void insert(board_timer* timer);
    void remove(board_timer* timer);
    inline void fire_due_timers();  // the first armed timer is due
    board_time run_slice();  // one timeslice; returns the new base time

    board_time base_;
    board_time target_;  // end of the slice in progress
    exec_device* executing_ = nullptr;
    bool firing_ = false;   // inside fire_due_timers
    bool passing_ = false;  // see in_slice
    // What the running device's cuts did: cut_short, it was told to stop before its budget was
    // spent (the devices after it run only up to where it stopped); cut_counted, what it had run
    // was counted (by a cut or a time read), run_floor_, and its count may report no less
    // (without one, no less than 0). Every cut counts, so a cut_short is a cut_counted too. A
    // time read notes its count, so both are mutable.
    ARCADE_RUNTIME_LOCAL static constexpr uint8_t cut_short = 1, cut_counted = 2;
    mutable uint8_t slice_cut_ = 0;
    mutable int64_t run_floor_ = 0;
    exec_device* devices_[max_devices] = {};
    int32_t device_count_ = 0;
    board_timer timers_[max_timers];
    int32_t timer_count_ = 0;
    board_timer syncs_[max_syncs];
    struct sync_callback {
        board_timer_fn callback;
        void* context;
        bool (*valid_param)(int32_t);
    };
    sync_callback sync_callbacks_[max_sync_callbacks] = {};
    int32_t sync_callback_count_ = 0;
    // Armed timers in expiry order; among equal expiries, in the order they were armed.
    board_timer* active_[max_timers + max_syncs + 1] = {};
    int32_t active_count_ = 0;
    // The outside writes (room for a few runs' reserved with the first device), and the timer
    // that takes them one by one: armed for the first, so each lands in its place among the
    // other timers.
    outside_queue outside_;
    uint64_t writes_made_ = 0;  // the outside writes made so far, or since the last numbering
    board_timer outside_timer_;
    bool outside_pending_ = false;  // the queue holds a write (its timer is armed)
};

inline scheduler_link& scheduler_link::operator=(
    const scheduler_link& other) {
    if (this != &other) static_cast<exec_device&>(*this).leave_scheduler();
    return *this;
}

inline bool exec_device::set_input_line(int32_t line, line_state state, uint32_t vector) {
    if (static_cast<uint32_t>(line) >= input_lines || static_cast<uint8_t>(state) > line_hold) return false;
    if (event_count == max_events || (scheduler && (scheduler->outside_pending_ || scheduler->executing_)))
        return queue_elsewhere(line, state, vector);
    events[event_count++] = {line, state, vector};
    return true;
}

inline int64_t board_scheduler::run_count(const exec_device& device, int64_t ceiling) const {
    const int32_t left = *device.icount;
    const int64_t ran = device.budget - left;
    // A debt counts whole: a core may carry it itself (the 68000 takes it from its next budget),
    // so no count read before may stand in for it.
    if (left <= 0) return ran > ceiling ? ceiling : ran;
    // Budget left: no less than the run counted before, by a cut or a time read (without one,
    // no less than 0: a count raised past the budget is no cycle run).
    const int64_t floor = slice_cut_ ? run_floor_ : 0;
    return ran < floor ? floor : ran;
}

inline int64_t board_scheduler::counted() const { return run_count(*executing_, run_count_ceiling); }

inline void board_scheduler::cut_at(int64_t ran) {
    // What is counted now is the run's from here on: a count written after this counts from 0.
    slice_cut_ |= *executing_->icount > 0 ? cut_short | cut_counted : cut_counted;
    executing_->budget = ran;
    run_floor_ = ran;
    *executing_->icount = 0;
}

inline void board_scheduler::end_slice() {
    if (executing_) cut_at(counted());
}

inline board_time board_scheduler::run_time(int64_t ran) const {
    const exec_device& device = *executing_;
    return device.local_time + board_time::from_cycles(ran, device.clock, device.cycle_period);
}

inline board_time board_scheduler::time() const {
    if (!executing_) return base_;
    const int64_t ran = counted();
    // What the run reported, it reaches: a count raised after this read takes no time back.
    slice_cut_ |= cut_counted;
    run_floor_ = ran;
    return run_time(ran);
}

// A scheduler block read and checked by read_state, not yet taken.
struct board_scheduler::saved_state {
    struct timer_block {
        int32_t param;
        board_time period, start, expire;
    };
    struct armed_entry {
        int32_t timer;  // an added timer's index; -1: a synchronisation
        int32_t callback;
        int32_t param;
        board_time expire;
        uint64_t writes_before;  // the outside writes saved before it
    };
    struct outside_block {
        uint32_t code;  // as saved
        int32_t param;
        board_time expire;
    };
    struct device_block {
        board_time local_time;
        uint64_t cycles_run;
        exec_device::line_state line_states[exec_device::input_lines];
        uint32_t line_vectors[exec_device::input_lines];
        int32_t event_count;
        exec_device::line_event events[exec_device::max_events];
    };
    board_time base;
    timer_block timers[max_timers];
    armed_entry armed[max_timers + max_syncs];
    int32_t armed_count;
    device_block devices[max_devices];
    std::vector<outside_block> outside;
};

}  // namespace arcade_runtime
