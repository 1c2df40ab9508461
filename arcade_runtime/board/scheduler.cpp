#include "scheduler.h"

#include <algorithm>
#include <cassert>
#include <functional>
#include <iterator>

#include "arcade_runtime/common/scope_exit.h"
#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

// ---- exec_device ----

bool exec_device::queue_elsewhere(int32_t line, line_state state, uint32_t vector) {
    // A scheduler lists every device that holds it: the link goes when either side does.
    const bool listed = scheduler != nullptr;
    if (listed && !scheduler->in_slice()) {
        scheduler->queue_outside(board_scheduler::outside_entry::change(this, {line, state, vector}));
        return true;
    }
    // During a run nothing may reach a core: the change lands at the time it was made, in the
    // outside queue, behind what the device had queued before.
    if (listed && scheduler->executing_)
        return scheduler->queue_from_run(board_scheduler::outside_entry::change(this, {line, state, vector}));
    if (event_count == max_events) {
        // A device never added has no slice to apply it in (nor, maybe, the callbacks yet).
        if (!listed) return false;
        // Inside a timer callback the queue can be applied now: the next slice begins with
        // it, before any device runs. From inside the device's own pass it is being applied
        // already, and stays full.
        apply_queued();
        if (event_count == max_events) return false;
    }
    events[event_count++] = {line, state, vector};
    return true;
}

uint32_t exec_device::acknowledge(int32_t line) {
    if (line < 0 || line >= reset_line) return 0;
    if (line_states[line] == line_hold) {
        set_input(context, line, 0);
        line_states[line] = line_clear;
    }
    return line_vectors[line];
}

void exec_device::apply_event(const line_event& event) {
    const line_state before = line_states[event.line];
    line_states[event.line] = event.state;
    line_vectors[event.line] = event.vector;
    if (event.line < reset_line) {
        set_input(context, event.line, event.state == line_clear ? 0 : 1);
    } else if (event.line == reset_line && before != line_clear && event.state == line_clear) {
        // The core is reset, then the vectors are cleared: after a reset callback that throws
        // too, so that the lines are left as a return leaves them.
        const at_scope_exit cleared([this] {
            for (uint32_t& vector : line_vectors) vector = 0;
        });
        reset(context);
    }
}

void exec_device::apply_events() {
    // A device never added may not have its callbacks yet, and during a run nothing may
    // reach a core: the next slice applies them.
    if (!scheduler || scheduler->executing_) return;
    if (scheduler->in_slice()) {
        apply_queued();
        return;
    }
    // Between slices its callbacks are inside a pass of the scheduler's, as a slice's are.
    board_scheduler& owner = *scheduler;
    owner.passing_ = true;
    const at_scope_exit passed([&owner] { owner.end_pass(); });
    apply_queued();
}

void exec_device::apply_queued() {
    // Inside the device's own pass (from one of its callbacks) the pass applies the rest.
    if (applying_.in_run()) return;
    const run_scope<&exec_device::applying_> applying(*this, true);
    apply_rest();
}

void exec_device::apply_rest() {
    // Each change is taken off before its callback is called: one that throws counts as
    // applied, those behind it stay queued, and a callback that reaches the queue finds it whole.
    while (event_count) {
        const line_event event = events[0];
        // A queue holds a change or two as a rule: the second moved up by hand, which a library
        // move would make a call.
        if (event_count == 2) {
            events[0] = events[1];
        } else if (event_count > 2) {
            std::copy(events + 1, events + event_count, events);
        }
        --event_count;
        apply_event(event);
    }
}

void exec_device::apply_outside(const line_event& event) {
    // Outside writes land from the timers' pass alone, which no pass of a device's encloses.
    assert(!applying_.in_run());
    // A pass of the device's own, the change first: what its callback queues on the device is
    // applied behind it, in the order made, before the writes behind it land.
    const run_scope<&exec_device::applying_> applying(*this, true);
    apply_event(event);
    apply_rest();
}

void exec_device::release_from_scheduler() { scheduler->release(*this); }

// ---- board_scheduler: set-up and timers ----

board_scheduler::~board_scheduler() {
    for (int32_t i = 0; i < device_count_; ++i) devices_[i]->scheduler = nullptr;
}

void board_scheduler::release(exec_device& device) {
    // The slice under way holds the device (the loop has its place, a run may be under way
    // in it): taking it off now would leave the slice calling through a record that is gone.
    assert(!in_slice() && "an added device is destroyed or assigned to between slices");
    if (in_slice()) return;
    const int32_t index = device_index(&device);
    if (index >= 0) {
        std::copy(devices_ + index + 1, devices_ + device_count_, devices_ + index);
        devices_[--device_count_] = nullptr;
    }
    // What no save could name any more goes with it: its line changes made between slices.
    outside_.drop_if([&](const outside_entry& entry) { return entry.device == &device; });
    arm_outside();
    device.scheduler = nullptr;
}

bool board_scheduler::add_device(exec_device& device) {
    // A device another scheduler runs (or this one already) is not taken: it would reach
    // that board. One a scheduler released holds none, and is taken.
    if (in_slice() || device_count_ == max_devices || device.clock == 0) return false;
    if (device.scheduler) return false;
    if (!device.icount || !device.run || !device.set_input || !device.reset) return false;
    device.scheduler = this;
    device.cycle_period = board_time::cycle_attoseconds(device.clock);
    device.cycle_reciprocal = board_time::cycle_reciprocal(device.cycle_period);
    // Its count starts with its time: a load checks the one against the other.
    device.local_time = base_;
    device.cycles_run = 0;
    devices_[device_count_++] = &device;
    outside_.reserve();
    check_state();
    return true;
}

board_timer* board_scheduler::add_timer(board_timer_fn callback, void* context) {
    if (in_slice() || timer_count_ == max_timers || !callback) return nullptr;
    board_timer& timer = timers_[timer_count_++];
    timer = board_timer{};
    timer.callback = callback;
    timer.context = context;
    check_state();
    return &timer;
}

void board_scheduler::insert(board_timer* timer) {
    // Armed now: behind every outside write made so far that is due at the same time.
    timer->writes_before = writes_made_;
    int32_t i = active_count_;
    while (i > 0 && active_[i - 1]->expire > timer->expire) {
        active_[i] = active_[i - 1];
        --i;
    }
    active_[i] = timer;
    ++active_count_;
    timer->enabled = true;
}

[[gnu::noinline]] void board_scheduler::remove(board_timer* timer) {
    int32_t i = 0;
    while (i < active_count_ && active_[i] != timer) ++i;
    if (i == active_count_) return;
    for (--active_count_; i < active_count_; ++i) active_[i] = active_[i + 1];
    timer->enabled = false;
}

bool board_scheduler::owns(const board_timer& timer) const {
    const std::less<const board_timer*> before;
    return !before(&timer, timers_) && before(&timer, timers_ + timer_count_);
}

bool board_scheduler::adjust(board_timer& timer, board_time delay, int32_t param, board_time period) {
    // Another scheduler's timer would be saved with an index no load takes, and would reach
    // the other board.
    if (!owns(timer)) return false;
    if (timer.enabled) remove(&timer);
    // A time before now would move the base time backwards when the timer fires: it is due
    // now instead, and a period below zero is no period.
    const board_time zero{}, last = last_time;
    timer.param = param;
    timer.period = period > zero ? (period < last ? period : last) : zero;
    // A device whose debt has carried it past the end of time arms its timers at the end.
    timer.start = time();
    if (timer.start > last) timer.start = last;
    // Cut before the sum too, which then cannot overflow.
    timer.expire = timer.start + (delay > zero ? (delay < last ? delay : last) : zero);
    if (timer.expire > last) timer.expire = last;
    insert(&timer);
    if (executing_ && timer.expire < target_) end_slice();
    check_state();
    return true;
}

bool board_scheduler::disable(board_timer& timer) {
    if (!owns(timer)) return false;
    if (timer.enabled) remove(&timer);
    check_state();
    return true;
}

bool board_scheduler::add_sync_callback(board_timer_fn callback, void* context, bool (*valid_param)(int32_t)) {
    if (in_slice() || sync_callback_count_ == max_sync_callbacks || !callback) return false;
    sync_callbacks_[sync_callback_count_++] = {callback, context, valid_param};
    check_state();
    return true;
}

int32_t board_scheduler::sync_callback_index(board_timer_fn callback, void* context) const {
    for (int32_t i = 0; i < sync_callback_count_; ++i) {
        if (sync_callbacks_[i].callback == callback && sync_callbacks_[i].context == context) return i;
    }
    return -1;
}

int32_t board_scheduler::device_index(const exec_device* device) const {
    for (int32_t i = 0; i < device_count_; ++i) {
        if (devices_[i] == device) return i;
    }
    return -1;
}

bool board_scheduler::accepts(board_timer_fn callback, void* context, int32_t param) const {
    // A null callback is never added, so it matches none.
    const int32_t index = sync_callback_index(callback, context);
    if (index < 0) return false;
    const auto valid_param = sync_callbacks_[index].valid_param;
    return !valid_param || valid_param(param);
}

namespace {

// A one-shot timer calling `callback(context, param)` at `at`, not yet on the armed list.
void set_one_shot(board_timer& timer, board_timer_fn callback, void* context, int32_t param, board_time at) {
    timer.callback = callback;
    timer.context = context;
    timer.param = param;
    timer.period = {};
    timer.start = timer.expire = at;
}

}  // namespace

bool board_scheduler::synchronize(board_timer_fn callback, void* context, int32_t param) {
    // Between runs synchronize_between_runs checks it, for every caller.
    if (executing_ && !accepts(callback, context, param)) return false;
    return synchronize_added(callback, context, param);
}

bool board_scheduler::synchronize_added(board_timer_fn callback, void* context, int32_t param) {
    if (!executing_) return synchronize_between_runs(callback, context, param);
    board_timer* timer = syncs_;
    while (timer->enabled) {
        // Full only when runs that went on after their slices were ended have asked again and
        // again: nothing may reach a core now, so the request waits in the outside queue. The
        // set fires between runs alone, so every request after it in the slice goes there too.
        if (++timer == syncs_ + max_syncs) [[unlikely]]
            return queue_from_run(callback, context, param);
    }
    timer->callback = callback;
    timer->context = context;
    timer->param = param;
    // A synchronisation's period stays zero: nothing gives one to these timers. The slice is
    // cut before the insertion, which then leaves the running device's counter in a register;
    // the time is the one the cut counts.
    const int64_t ran = counted();
    cut_at(ran);
    timer->start = timer->expire = run_time(ran);
    insert(timer);
    return true;
}

bool board_scheduler::queue_from_run(board_timer_fn callback, void* context, int32_t param) {
    return queue_from_run(outside_entry::write(callback, context, param));
}

bool board_scheduler::queue_from_run(const outside_entry& entry) {
    const int64_t ran = counted();
    cut_at(ran);
    queue_at(entry, run_time(ran));
    return true;
}

void board_scheduler::queue_at(outside_entry entry, board_time at) {
    // Each write lands at the time it was made: behind those due no later, which were made
    // before it, and ahead of those due later (another device's run, or a debt, may have
    // made them first).
    entry.time = at;
    entry.id = writes_made_++;
    if (outside_.push(entry)) arm_outside();
}

void board_scheduler::arm_outside() {
    if (outside_timer_.enabled) remove(&outside_timer_);
    const outside_entry* const queued = outside_.first();
    outside_pending_ = queued != nullptr;
    if (!queued) return;
    const outside_entry& first = *queued;
    set_one_shot(outside_timer_, &board_scheduler::settle_outside, this, 0, first.time);
    outside_timer_.writes_before = first.id;
    int32_t i = active_count_;
    while (i > 0 && lands_before(first, *active_[i - 1])) {
        active_[i] = active_[i - 1];
        --i;
    }
    active_[i] = &outside_timer_;
    ++active_count_;
    outside_timer_.enabled = true;
}

bool board_scheduler::synchronize_between_runs(board_timer_fn callback, void* context, int32_t param) {
    // Checked here for every caller, the owner's handlers too: between slices they are
    // reached from outside (a board not yet set up has added nothing).
    if (!accepts(callback, context, param)) return false;
    if (firing_) {
        // Inside a timer callback: due now, so it fires in this same pass, behind everything
        // armed or queued before it (the outside writes due now among them). With no room, it
        // goes to the outside queue, which keeps the same order.
        for (int32_t i = 0; i < max_syncs; ++i) {
            board_timer& timer = syncs_[i];
            if (timer.enabled) continue;
            set_one_shot(timer, callback, context, param, base_);
            insert(&timer);
            return true;
        }
    }
    queue_outside(outside_entry::write(callback, context, param));
    return true;
}

void board_scheduler::queue_outside(const outside_entry& entry) { queue_at(entry, time()); }

void board_scheduler::settle_outside(void* context, int32_t) {
    board_scheduler& scheduler = *static_cast<board_scheduler*>(context);
    // The writes land one by one, each in its place among the timers: those due now ahead of
    // every armed timer in this one call, and the timer armed again for the first left when the
    // call ends, by a return or a throw.
    const at_scope_exit rearmed([&scheduler] { scheduler.arm_outside(); });
    for (;;) {
        const outside_entry entry = *scheduler.outside_.first();
        if (entry.device) {
            // The changes queued on the device before it go first: one of theirs that throws
            // leaves this one queued.
            entry.device->apply_queued();
            // Taken off before the callback: one that throws counts as landed.
            scheduler.outside_.pop();
            entry.device->apply_outside(entry.event);
        } else {
            scheduler.outside_.pop();
            entry.callback(entry.context, entry.param);
        }
        const outside_entry* const next = scheduler.outside_.first();
        if (!next || next->time > scheduler.target_ ||
            (scheduler.active_count_ && !lands_before(*next, *scheduler.active_[0])))
            return;
        if (next->time > scheduler.base_) scheduler.base_ = next->time;
    }
}

void board_scheduler::renumber() {
    // The armed timers and the outside writes, merged in landing order, numbered afresh: each
    // timer behind the writes that land before it.
    uint64_t written = 0;
    int32_t i = 0;
    const auto number_timers_before = [&](const outside_entry* entry) {
        for (; i < active_count_; ++i) {
            board_timer& timer = *active_[i];
            if (&timer == &outside_timer_) continue;
            if (entry && lands_before(*entry, timer)) return;
            timer.writes_before = written;
        }
    };
    outside_.change_each([&](outside_entry& entry) {
        number_timers_before(&entry);
        entry.id = written++;
    });
    number_timers_before(nullptr);
    writes_made_ = written;
    if (outside_pending_) outside_timer_.writes_before = outside_.first()->id;
}

// ---- board_scheduler: the outside queue ----

namespace {

// The orders the standard algorithms are handed: lambdas of this file's own, whose instantiations
// stay inside the library (one for the entries alone would be exported with the scheduler).
constexpr auto landing_order = [](const auto& a, const auto& b) { return a.lands_before(b); };
// The heap's: its algorithms keep the greatest first, here the first to land.
constexpr auto heap_order = [](const auto& a, const auto& b) { return b.lands_before(a); };

}  // namespace

bool board_scheduler::outside_queue::push_heap(const outside_entry& entry) {
    heap_.push_back(entry);
    std::push_heap(heap_.begin(), heap_.end(), heap_order);
    return heap_.front().id == entry.id && heap_first();
}

void board_scheduler::outside_queue::pop_heap() {
    std::pop_heap(heap_.begin(), heap_.end(), heap_order);
    heap_.pop_back();
    if (heap_.empty() && first_ == run_.size()) clear();
}

void board_scheduler::outside_queue::reuse_taken() {
    run_.erase(run_.begin(), run_.begin() + static_cast<ptrdiff_t>(first_));
    first_ = 0;
}

void board_scheduler::outside_queue::merge() {
    if (heap_.empty()) return;
    note_held();
    std::sort(heap_.begin(), heap_.end(), landing_order);
    // Into a run as large as the one it replaces, so that a merge takes nothing off what the
    // queue's memory shows clear(): the room reserve() made, and a run grown past `kept`.
    std::vector<outside_entry> merged;
    merged.reserve(std::max(size(), run_.capacity()));
    std::merge(run_.begin() + static_cast<ptrdiff_t>(first_), run_.end(), heap_.begin(), heap_.end(),
               std::back_inserter(merged), landing_order);
    run_.swap(merged);
    first_ = 0;
    heap_.clear();
}

template <class Visit>
void board_scheduler::outside_queue::for_each(Visit visit) const {
    std::vector<const outside_entry*> heap;
    heap.reserve(heap_.size());
    for (const outside_entry& entry : heap_) heap.push_back(&entry);
    std::sort(heap.begin(), heap.end(), [](const outside_entry* a, const outside_entry* b) { return a->lands_before(*b); });
    auto next = heap.begin();
    for (size_t i = first_; i < run_.size(); ++i) {
        for (; next != heap.end() && (*next)->lands_before(run_[i]); ++next) visit(**next);
        visit(run_[i]);
    }
    for (; next != heap.end(); ++next) visit(**next);
}

template <class Change>
void board_scheduler::outside_queue::change_each(Change change) {
    merge();
    for (size_t i = first_; i < run_.size(); ++i) change(run_[i]);
}

template <class Drop>
void board_scheduler::outside_queue::drop_if(Drop drop) {
    note_held();
    run_.erase(std::remove_if(run_.begin() + static_cast<ptrdiff_t>(first_), run_.end(), drop), run_.end());
    heap_.erase(std::remove_if(heap_.begin(), heap_.end(), drop), heap_.end());
    std::make_heap(heap_.begin(), heap_.end(), heap_order);
    if (empty()) {
        clear();
    } else if (first_ == run_.size()) {
        run_.clear();
        first_ = 0;
    }
}

void board_scheduler::outside_queue::clear() {
    // A long queue keeps no more memory than the room for a few runs once it is empty, in
    // whichever part its entries stood.
    note_held();
    const bool long_queue = held_long_ || run_.capacity() > kept || heap_.capacity() > kept;
    for (std::vector<outside_entry>* part : {&run_, &heap_}) {
        if (long_queue && part->capacity() > room) {
            std::vector<outside_entry> fresh;
            fresh.reserve(room);
            fresh.swap(*part);
        } else {
            part->clear();
        }
    }
    first_ = 0;
    held_long_ = false;
}

void board_scheduler::outside_queue::reserve(size_t entries) {
    if (run_.capacity() < entries) run_.reserve(entries);
    for (std::vector<outside_entry>* part : {&run_, &heap_}) {
        if (part->capacity() < room) part->reserve(room);
    }
}

// ---- board_scheduler: the timeslice ----

// Called from the timeslice alone, and built into it.
inline void board_scheduler::fire_due_timers() {
    firing_ = true;
    // A callback that throws ends the pass: it counts as fired, and the rest stay armed.
    const at_scope_exit fired([this] { firing_ = false; });
    do {
        board_timer* timer = active_[0];
        // Each callback sees its own expiry as the current time, so what it arms is timed
        // from there rather than from the end of the slice.
        if (timer->expire > base_) base_ = timer->expire;
        // Copied first: the callback may re-arm this timer, and a zero-delay one is free
        // for reuse as soon as it is off the list.
        const board_timer_fn callback = timer->callback;
        void* const context = timer->context;
        const int32_t param = timer->param;
        // Off the front of the list: at most one other is pending as a rule, moved by hand;
        // a longer list is closed up out of line, so that the slice keeps nothing on the
        // stack for it.
        if (active_count_ > 2) {
            remove(timer);
        } else {
            if (--active_count_) active_[0] = active_[1];
            timer->enabled = false;
        }
        if (timer->period > board_time{}) {
            timer->start = timer->expire;
            timer->expire += timer->period;
            if (timer->expire <= last_time) {
                insert(timer);
            } else {
                timer->expire = timer->start;
            }
        }
        callback(context, param);
    } while (active_count_ && active_[0]->expire <= target_);
}

// Built into both callers: a run of slices then keeps the scheduler's fields in registers
// from one to the next.
[[gnu::always_inline]] inline board_time board_scheduler::run_slice() {
    exec_device* const* const devices = devices_;
    const int32_t device_count = device_count_;
    for (int32_t i = 0; i < device_count; ++i) {
        if (devices[i]->event_count) devices[i]->apply_queued();
    }

    board_time limit = base_ + timeslice_limit;
    if (active_count_ && active_[0]->expire < limit) limit = active_[0]->expire;
    target_ = limit;

    // Lines change only between slices, so who is suspended stays the same throughout.
    // What a run cannot change (the device's time, the slice's target and base) is read back
    // from the records after it rather than kept across the call.
    bool any_suspended = false;
    for (int32_t i = 0; i < device_count; ++i) {
        exec_device& device = *devices[i];
        if (device.suspended()) {
            any_suspended = true;
            continue;
        }
        const board_time from = device.local_time;
        const board_time until = target_;
        if (from >= until) continue;
        const int64_t cycles =
            (until - from).to_cycles(device.clock, device.cycle_period, device.cycle_reciprocal);
        if (cycles <= 0) continue;

        device.budget = cycles;
        *device.icount = static_cast<int32_t>(cycles);
        slice_cut_ = 0;
        executing_ = &device;
        // Counted however the run ends: a throw from a callback passes through with what the
        // device ran up to it counted, and nothing left running.
        {
            const at_scope_exit counted([&] {
                executing_ = nullptr;
                // A negative rest is cycles run past the budget: they move this device's time
                // on, and it starts that much later in the next slice. Whatever a handler left in
                // the counter is taken here, once, as time() took it during the run: a debt whole
                // (a cut counted at most run_count_ceiling before it), a count above what the
                // budget gave as no cycle run, and with budget left, no less than was counted.
                const int64_t ran = run_count(device, INT64_MAX);
                device.cycles_run += static_cast<uint64_t>(ran);
                const board_time reached =
                    device.local_time + board_time::from_cycles(ran, device.clock, device.cycle_period);
                device.local_time = reached;
                // Cut short: the devices after it only catch up to where it stopped. (A run that
                // used its whole budget may still end a fraction of a cycle before the target.)
                if ((slice_cut_ & cut_short) && reached < target_) target_ = reached > base_ ? reached : base_;
            });
            device.run(device.context);
        }
        // A run that returns with budget left, its slice not cut short, hands the rest back: it
        // idles to the slice's end, as a suspended device does. (One that throws ends where
        // it got to.)
        if (*device.icount > 0 && !(slice_cut_ & cut_short) && device.local_time < target_) [[unlikely]]
            device.local_time = target_;
    }
    const board_time target = target_;

    // A suspended device idles through the slice, so it resumes at the current time.
    for (int32_t i = 0; any_suspended && i < device_count; ++i) {
        exec_device& device = *devices[i];
        if (device.suspended() && device.local_time < target) device.local_time = target;
    }

    if (active_count_ && active_[0]->expire <= target) fire_due_timers();
    // From the local, which equals target_: the record's copy may have been stored as two
    // halves a few instructions back, and one wide load of it would not be forwarded.
    base_ = target;
    return target;
}

void board_scheduler::timeslice() {
    if (in_slice()) return;
    passing_ = true;
    const at_scope_exit passed([this] { end_pass(); });
    if (base_ < time_horizon) {
        run_slice();
        return;
    }
    // The end of time: what is queued and due still takes effect, in a slice of no length.
    for (int32_t i = 0; i < device_count_; ++i) {
        if (devices_[i]->event_count) devices_[i]->apply_queued();
    }
    target_ = base_;
    if (active_count_ && active_[0]->expire <= base_) fire_due_timers();
}

void board_scheduler::run_until(board_time until) {
    if (in_slice()) return;
    passing_ = true;
    const at_scope_exit passed([this] { end_pass(); });
    // Cut once, here, so that the slices themselves check nothing more.
    if (until > time_horizon) until = time_horizon;
    // The base time carried in a local from one slice to the next: see the end of run_slice.
    for (board_time base = base_; base < until;) base = run_slice();
}

// ---- board_scheduler: state ----

namespace {

void write_time(state_writer& out, board_time t) {
    out.write(t.seconds);
    out.write(t.attoseconds);
}

// `latest`: the most seconds the time may hold. max_seconds for any time but a device's (and
// a synchronisation it made), which a handler's debt may carry past last_time.
board_time read_time(state_reader& in, bool& valid, int64_t latest = board_scheduler::max_seconds) {
    board_time t;
    in.read(t.seconds);
    in.read(t.attoseconds);
    if (t.is_normalised() && t.seconds >= 0 && t.seconds <= latest) return t;
    // Zero in its place keeps the checks that follow free of overflow.
    valid = false;
    return board_time{};
}

// Marks an armed-list entry that is a synchronisation (the rest is its callback's index)
// or, with line_entry too, a line change: the device's index in bits 16-28, the state in bits
// 8-15, the line in bits 0-7, and the vector in the parameter. With outside_mark, it is a
// write or line change of the outside queue (every line change is); without, a pending
// synchronisation, which may be due at the base time as the outside writes are.
constexpr uint32_t sync_entry = 0x80000000;
constexpr uint32_t line_entry = 0x40000000;
constexpr uint32_t outside_mark = 0x20000000;

uint32_t line_code(int32_t device, const exec_device::line_event& event) {
    return sync_entry | line_entry | outside_mark | static_cast<uint32_t>(device) << 16 |
           static_cast<uint32_t>(event.state) << 8 | static_cast<uint32_t>(event.line);
}
uint32_t line_code_device(uint32_t code) { return (code >> 16) & 0x1FFF; }
uint32_t line_code_state(uint32_t code) { return (code >> 8) & 0xFF; }
uint32_t line_code_line(uint32_t code) { return code & 0xFF; }

// Every pending synchronisation has its callback's index: synchronize takes no other.
uint32_t sync_code(int32_t callback) { return sync_entry | static_cast<uint32_t>(callback); }
// The index of a synchronisation's callback, in or out of the outside queue.
uint32_t sync_code_callback(uint32_t code) { return code & ~(sync_entry | outside_mark); }

bool valid_state(uint8_t state) { return state <= exec_device::line_hold; }

// Whether running `cycles` can have brought a device to `local`. Each run moves the device's
// time on by from_cycles of what it ran, and such a sum falls behind from_cycles of the total
// by r = 10^18 mod clock attoseconds at each whole second of cycles the total crosses; time
// only gains otherwise (a suspended device idles forward). So every state a device reaches
// has from_cycles(cycles) <= local + (cycles / clock) * r, and running on keeps it so, at any
// clock. On top of that, a cycle per second of time and two more: what earlier builds took.
bool plausible_cycles(board_time local, uint64_t cycles, uint32_t clock, int64_t period) {
    const uint64_t seconds = static_cast<uint64_t>(local.seconds) + 2;
    // A reached state's whole seconds of cycles exceed its time's by under 10 (r < clock, and
    // there are at most max_seconds + longest_run / clock + 2 seconds, so their product with r
    // stays below 2^62 + 2^34); refusing more keeps the products below within 63 bits.
    if (cycles / clock > seconds + 10 + seconds / clock) return false;
    const int64_t r = board_time::attoseconds_per_second % clock;
    const board_time allowance = board_time::from_cycles(static_cast<int64_t>(seconds), clock, period) +
                                 board_time(0, static_cast<int64_t>(cycles / clock + 2) * r);
    return board_time::from_cycles(static_cast<int64_t>(cycles), clock, period) <= local + allowance;
}

}  // namespace

bool board_scheduler::save_state(state_writer& out) const {
    // Inside a slice the list holds what the pass in progress has yet to fire, and the
    // outside queue may be part taken: no load could carry that on.
    if (in_slice()) return false;
    // What is written is checked as a load checks it, so that a save never reports a state
    // its load refuses.
    const size_t start = out.buffer.size();
    write_state(out);
    state_reader in(out.buffer.data() + start, out.buffer.size() - start);
    saved_state block;
    if (read_state(in, block) && in.remaining() == 0) return true;
    out.buffer.resize(start);
    return false;
}

void board_scheduler::check_state() const {
#if ARCADE_RUNTIME_CHECK_STATES && !defined(NDEBUG)
    if (check_skipped()) return;
    state_writer out;
    assert(save_state(out) && "every state between slices loads");
#endif
}

void board_scheduler::end_pass() {
    passing_ = false;
    // A slice that ends whole has fired everything behind its end. One a throw ended may leave
    // what a device armed or queued in its first cycle, a fraction of one behind the base: that
    // moves to the base, where the next slice lands it first, in its order, so that no time
    // goes back. Numbered afresh first, in the order they land, which the move keeps.
    if (active_count_ && active_[0]->expire < base_) [[unlikely]] {
        renumber();
        for (int32_t i = 0; i < active_count_ && active_[i]->expire < base_; ++i) active_[i]->expire = base_;
        outside_.change_each([this](outside_entry& entry) {
            if (entry.time < base_) entry.time = base_;
        });
    }
    check_state();
}

void board_scheduler::write_state(state_writer& out) const {
    write_time(out, base_);
    out.write(static_cast<uint32_t>(timer_count_));
    for (int32_t i = 0; i < timer_count_; ++i) {
        const board_timer& timer = timers_[i];
        out.write(timer.param);
        write_time(out, timer.period);
        write_time(out, timer.start);
        write_time(out, timer.expire);
    }
    // The armed list in landing order: an added timer by its index, a synchronisation by its
    // callback's index with its parameter and time, and the outside writes among them, each at
    // its own time. A synchronisation made in a run outlives its slice when a later device cut
    // the slice short of it: it lies past the base time.
    out.write(static_cast<uint32_t>(active_count_ - (outside_pending_ ? 1 : 0) +
                                    static_cast<int32_t>(outside_.size())));
    const auto write_outside = [&](const outside_entry& entry) {
        if (entry.device) {
            out.write(line_code(device_index(entry.device), entry.event));
            out.write(static_cast<int32_t>(entry.event.vector));
        } else {
            out.write(sync_code(sync_callback_index(entry.callback, entry.context)) | outside_mark);
            out.write(entry.param);
        }
        write_time(out, entry.time);
    };
    const auto write_timer = [&](const board_timer* timer) {
        const std::less<const board_timer*> before;
        if (before(timer, syncs_) || !before(timer, syncs_ + max_syncs)) {
            out.write(static_cast<uint32_t>(timer - timers_));
        } else {
            out.write(sync_code(sync_callback_index(timer->callback, timer->context)));
            out.write(timer->param);
            write_time(out, timer->expire);
        }
    };
    int32_t next = 0;
    const auto write_timers_before = [&](const outside_entry* entry) {
        for (; next < active_count_; ++next) {
            const board_timer* timer = active_[next];
            if (timer == &outside_timer_) continue;
            if (entry && lands_before(*entry, *timer)) return;
            write_timer(timer);
        }
    };
    outside_.for_each([&](const outside_entry& entry) {
        write_timers_before(&entry);
        write_outside(entry);
    });
    write_timers_before(nullptr);

    out.write(static_cast<uint32_t>(device_count_));
    for (int32_t d = 0; d < device_count_; ++d) {
        const exec_device& device = *devices_[d];
        write_time(out, device.local_time);
        out.write(device.cycles_run);
        for (exec_device::line_state state : device.line_states) out.write(static_cast<uint8_t>(state));
        for (uint32_t vector : device.line_vectors) out.write(vector);
        out.write(static_cast<uint32_t>(device.event_count));
        for (int32_t i = 0; i < device.event_count; ++i) {
            const exec_device::line_event& event = device.events[i];
            out.write(static_cast<uint8_t>(event.line));
            out.write(static_cast<uint8_t>(event.state));
            out.write(event.vector);
        }
    }
}

bool board_scheduler::load_state(state_reader& in) {
    saved_state block;
    if (!read_state(in, block)) return false;
    take_state(block);
    return true;
}

bool board_scheduler::read_state(state_reader& in, saved_state& block) const {
    // The slice in progress would carry on from its own times after the load.
    if (in_slice()) return false;
    // Every time is checked against the base time, so that no span the timeslice turns
    // into a cycle budget can be larger than a slice.
    bool valid = true;
    block.base = read_time(in, valid);
    const board_time base = block.base;

    uint32_t timer_count = 0;
    in.read(timer_count);
    if (in.failed || timer_count != static_cast<uint32_t>(timer_count_)) return false;
    for (uint32_t i = 0; i < timer_count; ++i) {
        saved_state::timer_block& timer = block.timers[i];
        in.read(timer.param);
        timer.period = read_time(in, valid);
        timer.start = read_time(in, valid);
        timer.expire = read_time(in, valid);
        valid &= timer.start <= timer.expire;
    }

    uint32_t armed = 0;
    in.read(armed);
    // Each entry takes at least its code's 4 bytes: a count the payload cannot hold is turned
    // away before the outside writes grow for it.
    if (in.failed || armed > in.remaining() / 4) return false;
    bool listed[max_timers] = {};
    int32_t pending = 0, count = 0;
    block.outside.clear();
    board_time previous = base;
    for (uint32_t i = 0; i < armed; ++i) {
        uint32_t code = 0;
        in.read(code);
        if (in.failed) return false;
        board_time expire;
        if (code & sync_entry) {
            int32_t param = 0;
            in.read(param);
            // At a device's time, at most a run's longest count (at 1 Hz) past last_time.
            expire = read_time(in, valid, max_seconds + longest_run + 1);
            const bool outside = (code & outside_mark) != 0;
            if (code & line_entry) {
                const uint32_t device = line_code_device(code), state = line_code_state(code),
                               line = line_code_line(code);
                // Line changes wait in the outside queue alone.
                if (!outside || device >= static_cast<uint32_t>(device_count_)) return false;
                valid &= valid_state(static_cast<uint8_t>(state)) &&
                         line < static_cast<uint32_t>(exec_device::input_lines);
            } else {
                const uint32_t callback = sync_code_callback(code);
                if (callback >= static_cast<uint32_t>(sync_callback_count_)) return false;
                const auto valid_param = sync_callbacks_[callback].valid_param;
                valid &= !valid_param || valid_param(param);
            }
            if (outside) {
                block.outside.push_back({code, param, expire});
            } else {
                // As many as the set holds.
                if (++pending > max_syncs) return false;
                block.armed[count++] = {-1, static_cast<int32_t>(sync_code_callback(code)), param, expire,
                                        block.outside.size()};
            }
        } else {
            if (code >= timer_count || listed[code]) return false;
            listed[code] = true;
            expire = block.timers[code].expire;
            block.armed[count++] = {static_cast<int32_t>(code), -1, block.timers[code].param, expire,
                                    block.outside.size()};
        }
        // Whatever was due by the base time has fired, so nothing armed lies behind it.
        valid &= expire >= base;
        if (expire < previous) return false;
        previous = expire;
    }
    block.armed_count = count;

    uint32_t device_count = 0;
    in.read(device_count);
    if (in.failed || device_count != static_cast<uint32_t>(device_count_)) return false;
    for (uint32_t d = 0; d < device_count; ++d) {
        const exec_device& device = *devices_[d];
        saved_state::device_block& saved = block.devices[d];
        saved.local_time = read_time(in, valid, max_seconds + longest_run / device.clock + 2);
        // A device ends a slice at most a fraction of a cycle short of the base. Past it, at
        // most a slice (when a later device cut the slice short) and the longest a run counts,
        // which only a handler's debts make longer than a slice: with a slice to spare.
        const board_time lead = timeslice_limit + timeslice_limit +
                                board_time::from_cycles(longest_run, device.clock, device.cycle_period);
        valid &= saved.local_time <= base + lead;
        valid &= saved.local_time >= base || base - saved.local_time < board_time{0, device.cycle_period};
        in.read(saved.cycles_run);
        valid &= plausible_cycles(saved.local_time, saved.cycles_run, device.clock, device.cycle_period);
        for (exec_device::line_state& state : saved.line_states) {
            uint8_t raw = 0;
            in.read(raw);
            valid &= valid_state(raw);
            state = static_cast<exec_device::line_state>(raw);
        }
        for (uint32_t& vector : saved.line_vectors) in.read(vector);
        uint32_t event_count = 0;
        in.read(event_count);
        if (in.failed || event_count > static_cast<uint32_t>(exec_device::max_events)) return false;
        saved.event_count = static_cast<int32_t>(event_count);
        for (uint32_t i = 0; i < event_count; ++i) {
            uint8_t line = 0, state = 0;
            in.read(line);
            in.read(state);
            in.read(saved.events[i].vector);
            valid &= line < exec_device::input_lines && valid_state(state);
            saved.events[i].line = line;
            saved.events[i].state = static_cast<exec_device::line_state>(state);
        }
    }
    // A pending synchronisation may lie ahead of every device: the device that made it may
    // have been destroyed since. Its time is bounded as a device's is.
    return valid && !in.failed;
}

void board_scheduler::take_state(const saved_state& block) {
    if (in_slice()) return;
    base_ = block.base;
    target_ = block.base;
    executing_ = nullptr;
    firing_ = false;
    slice_cut_ = 0;
    active_count_ = 0;
    for (board_timer& sync : syncs_) sync.enabled = false;
    outside_timer_.enabled = false;
    outside_pending_ = false;
    outside_.clear();
    for (int32_t i = 0; i < timer_count_; ++i) {
        board_timer& timer = timers_[i];
        timer.param = block.timers[i].param;
        timer.period = block.timers[i].period;
        timer.start = block.timers[i].start;
        timer.expire = block.timers[i].expire;
        timer.enabled = false;
    }
    // Numbered in the order saved: each timer behind the outside writes saved before it.
    int32_t free_sync = 0;
    for (int32_t i = 0; i < block.armed_count; ++i) {
        const saved_state::armed_entry& entry = block.armed[i];
        board_timer* timer = nullptr;
        if (entry.timer >= 0) {
            timer = &timers_[entry.timer];
        } else {
            timer = &syncs_[free_sync++];
            const sync_callback& callback = sync_callbacks_[entry.callback];
            set_one_shot(*timer, callback.callback, callback.context, entry.param, entry.expire);
        }
        timer->writes_before = entry.writes_before;
        timer->enabled = true;
        active_[active_count_++] = timer;
    }
    // Saved in landing order, so each goes in at the end, numbered in that order.
    outside_.reserve(block.outside.size());
    writes_made_ = 0;
    for (const saved_state::outside_block& saved : block.outside) {
        outside_entry entry;
        if (saved.code & line_entry) {
            entry = outside_entry::change(devices_[line_code_device(saved.code)],
                                          {static_cast<int32_t>(line_code_line(saved.code)),
                                           static_cast<exec_device::line_state>(line_code_state(saved.code)),
                                           static_cast<uint32_t>(saved.param)});
        } else {
            const sync_callback& callback = sync_callbacks_[sync_code_callback(saved.code)];
            entry = outside_entry::write(callback.callback, callback.context, saved.param);
        }
        entry.time = saved.expire;
        entry.id = writes_made_++;
        outside_.push(entry);
    }
    arm_outside();
    for (int32_t d = 0; d < device_count_; ++d) {
        exec_device& device = *devices_[d];
        const saved_state::device_block& saved = block.devices[d];
        device.local_time = saved.local_time;
        device.cycles_run = saved.cycles_run;
        for (int32_t line = 0; line < exec_device::input_lines; ++line) {
            device.line_states[line] = saved.line_states[line];
            device.line_vectors[line] = saved.line_vectors[line];
        }
        device.event_count = saved.event_count;
        for (int32_t i = 0; i < saved.event_count; ++i) device.events[i] = saved.events[i];
    }
    check_state();
}

}  // namespace arcade_runtime
