/*
 * Runs several clocked devices in turn along one emulated time line and fires timers between their
 * runs. A timeslice applies the queued line events, sets a target no later than the first timer
 * expiry, runs each device up to it, then fires the due timers and moves base_ to the target.
 * While a device runs, executing_ points at it, and the current time is worked out from its cycle
 * counter. A line change or a synchronisation asked for during a run cuts that run short, and the
 * target shrinks with it. State is saved and loaded between slices, into a scheduler with the same
 * devices and timers added in the same order.
 */
#include "board/scheduler.h"

#include <cstdio>
#include <cstdlib>

#include "common/state_io.h"

// ---- exec_device ----

void exec_device::set_input_line(int32_t line, exec_line_state state, uint32_t vector) {
    if (line < 0 || line >= input_lines) return;
    if (event_count == max_events) {
        // Events drain before every slice and each one queued mid-run ends that run, so a
        // full queue means a caller is stuck in a loop: there is no sane way to go on.
        std::fprintf(stderr, "exec_device %s: line event queue overflow\n", tag);
        std::abort();
    }
    // Only queued here; apply_events passes it on at the start of the next timeslice. The run
    // ended below is that of whichever device is executing, which need not be the one whose line
    // changes.
    events[event_count++] = {line, state, vector};
    if (scheduler) scheduler->end_slice();
}

// A held line drops by itself once acknowledged, while an asserted one stays up until an event
// clears it. The vector is returned either way and is not erased. The reset line and anything
// outside the range give 0.
uint32_t exec_device::acknowledge(int32_t line) {
    if (line < 0 || line >= reset_line) return 0;
    if (line_states[line] == line_hold) {
        set_input(context, line, 0);
        line_states[line] = line_clear;
    }
    return line_vectors[line];
}

// Events take effect in the order they were queued, so a raise and a clear in one batch both reach
// the device. Reset acts on release: the device is reset when the line goes from any other state
// to clear, and clearing an already clear line does nothing. That reset also wipes vectors set by
// earlier events of the batch, but not those of later ones.
void exec_device::apply_events() {
    for (int32_t i = 0; i < event_count; ++i) {
        const line_event& event = events[i];
        const exec_line_state before = line_states[event.line];
        line_states[event.line] = event.state;
        line_vectors[event.line] = event.vector;
        if (event.line < reset_line) {
            set_input(context, event.line, event.state == line_clear ? 0 : 1);
        } else if (event.line == reset_line && before != line_clear && event.state == line_clear) {
            reset(context);
            for (uint32_t& vector : line_vectors) vector = 0;
        }
    }
    event_count = 0;
}

// ---- board_scheduler: set-up and timers ----

bool board_scheduler::add_device(exec_device& device) {
    if (device_count_ == max_devices) return false;
    device.scheduler = this;
    device.cycle_period = board_time::cycle_attoseconds(device.clock);
    // A device joins at the current base time, so it owes no cycles for time already past. The
    // order of adding is also the order of running within a slice.
    device.local_time = base_;
    devices_[device_count_++] = &device;
    return true;
}

board_timer* board_scheduler::add_timer(board_timer_fn callback, void* context) {
    if (timer_count_ == max_timers) return nullptr;
    board_timer& timer = timers_[timer_count_++];
    timer = board_timer{};
    timer.callback = callback;
    timer.context = context;
    return &timer;
}

// Keeps active_ sorted by expiry, soonest first. The comparison is strict, so equal expiries stay
// in the order they were armed: a timer for 8 put into 5, 8, 9 lands after the 8. The timer must
// not be listed already.
void board_scheduler::insert(board_timer* timer) {
    int32_t i = active_count_;
    while (i > 0 && active_[i - 1]->expire > timer->expire) {
        active_[i] = active_[i - 1];
        --i;
    }
    active_[i] = timer;
    ++active_count_;
    timer->enabled = true;
}

void board_scheduler::remove(board_timer* timer) {
    int32_t i = 0;
    while (i < active_count_ && active_[i] != timer) ++i;
    if (i == active_count_) return;
    for (--active_count_; i < active_count_; ++i) active_[i] = active_[i + 1];
    timer->enabled = false;
}

void board_scheduler::adjust(board_timer& timer, board_time delay, int32_t param, board_time period) {
    if (timer.enabled) remove(&timer);
    timer.param = param;
    timer.period = period;
    timer.start = time();
    timer.expire = timer.start + delay;
    insert(&timer);
    // The running device was given cycles up to the old target. If the new expiry comes sooner,
    // its run ends now, so the next slice can aim at that expiry; an expiry exactly on the target
    // is met anyway.
    if (executing_ && timer.expire < target_) end_slice();
}

void board_scheduler::disable(board_timer& timer) {
    if (timer.enabled) remove(&timer);
}

void board_scheduler::synchronize(board_timer_fn callback, void* context, int32_t param) {
    board_timer* timer = syncs_;
    while (timer->enabled) {
        if (++timer == syncs_ + max_syncs) {
            // Each one ends the run that made it, so this many means a caller is looping.
            std::fprintf(stderr, "board_scheduler: more than %d synchronisations in one slice\n", max_syncs);
            std::abort();
        }
    }
    timer->callback = callback;
    timer->context = context;
    timer->param = param;
    timer->period = {};
    // Due at once, so it fires at the end of this slice, when the target has shrunk to where the
    // caller stopped. The zero period keeps it from being listed again, which frees the slot.
    timer->start = timer->expire = time();
    insert(timer);
    end_slice();
}

void board_scheduler::end_slice() {
    if (!executing_) return;
    const int32_t left = *executing_->icount;
    if (left > 0) {
        // The unused cycles leave the budget as well as the counter, so budget minus icount, and
        // with it time(), does not change: 1000 with 400 left becomes 600 with 0 left, still 600
        // run.
        executing_->budget -= left;
        *executing_->icount = 0;
        slice_cut_ = true;
    }
}

board_time board_scheduler::time() const {
    if (!executing_) return base_;
    const exec_device& device = *executing_;
    // Mid-run the clock is the device's own: its time at the start of the run plus the cycles used
    // so far. This can be ahead of base_, which stands still until the timers fire.
    return device.local_time +
           board_time::from_cycles(device.budget - *device.icount, device.clock, device.cycle_period);
}

// ---- board_scheduler: the timeslice ----

void board_scheduler::timeslice() {
    for (int32_t i = 0; i < device_count_; ++i) {
        if (devices_[i]->event_count) devices_[i]->apply_events();
    }

    target_ = base_ + timeslice_limit;
    // Stopping at the first expiry keeps devices from running past a timer. One due right now
    // gives a slice of no length, in which the devices stand still and the timer fires.
    if (active_count_ && active_[0]->expire < target_) target_ = active_[0]->expire;

    for (int32_t i = 0; i < device_count_; ++i) {
        exec_device& device = *devices_[i];
        // A device that overran its last budget may already be at or past this target; it sits out
        // until the target passes it.
        if (device.suspended() || device.local_time >= target_) continue;
        const int64_t cycles = (target_ - device.local_time).to_cycles(device.clock, device.cycle_period);
        if (cycles <= 0) continue;

        device.budget = static_cast<int32_t>(cycles);
        *device.icount = device.budget;
        slice_cut_ = false;
        executing_ = &device;
        device.run(device.context);
        executing_ = nullptr;

        // A negative rest is cycles run past the budget: they move this device's time on,
        // and it starts that much later in the next slice.
        const int64_t ran = int64_t{device.budget} - *device.icount;
        // After a cut the budget is already the reduced one. If it is 600 and the device finishes
        // an instruction 4 cycles beyond it, icount is -4 and 604 cycles are counted.
        device.cycles_run += static_cast<uint64_t>(ran);
        device.local_time += board_time::from_cycles(ran, device.clock, device.cycle_period);
        // Cut short: the devices after it only catch up to where it stopped. (A run that
        // used its whole budget may still end a fraction of a cycle before the target.)
        if (slice_cut_ && device.local_time < target_) {
            // Clamped to base_ because a device can lag it by a fraction of a cycle, and a target
            // before base_ would turn time back.
            target_ = device.local_time > base_ ? device.local_time : base_;
        }
    }

    // A suspended device idles through the slice, so it resumes at the current time.
    for (int32_t i = 0; i < device_count_; ++i) {
        exec_device& device = *devices_[i];
        if (device.suspended() && device.local_time < target_) device.local_time = target_;
    }

    // Must come before base_ takes the target, since base_ steps through the expiries while the
    // callbacks run.
    fire_due_timers();
    base_ = target_;
}

void board_scheduler::fire_due_timers() {
    // The head is looked up afresh each time, so a timer that a callback arms for the target or
    // sooner still fires in this pass. A callback that keeps arming itself with no delay would
    // hold the loop here.
    while (active_count_ && active_[0]->expire <= target_) {
        board_timer* timer = active_[0];
        // Each callback sees its own expiry as the current time, so what it arms is timed
        // from there rather than from the end of the slice.
        if (timer->expire > base_) base_ = timer->expire;
        // Copied first: the callback may re-arm this timer, and a zero-delay one is free
        // for reuse as soon as it is off the list.
        const board_timer_fn callback = timer->callback;
        void* const context = timer->context;
        const int32_t param = timer->param;
        remove(timer);
        // Listed again before the callback, which can therefore still disable or adjust it. The
        // next expiry counts from the last one, so periods do not drift.
        if (timer->period > board_time{}) {
            timer->start = timer->expire;
            timer->expire += timer->period;
            insert(timer);
        }
        callback(context, param);
    }
}

// ---- board_scheduler: state ----

namespace {

void write_time(state_writer& out, board_time t) {
    out.write(t.seconds);
    out.write(t.attoseconds);
}

// Only ever clears valid, so a caller can read many times and check the flag once at the end.
board_time read_time(state_reader& in, bool& valid) {
    board_time t;
    in.read(t.seconds);
    in.read(t.attoseconds);
    if (!t.is_normalised() || t.seconds < 0) valid = false;
    return t;
}

bool valid_state(uint8_t state) { return state <= line_hold; }

}  // namespace

void board_scheduler::save_state(state_writer& out) const {
    write_time(out, base_);

    out.write(static_cast<uint32_t>(timer_count_));
    for (int32_t i = 0; i < timer_count_; ++i) {
        const board_timer& timer = timers_[i];
        out.write(timer.param);
        write_time(out, timer.period);
        write_time(out, timer.start);
        write_time(out, timer.expire);
    }
    // Zero-delay timers never outlive the slice that armed them, so between slices the
    // list holds added timers only.
    uint32_t order[max_timers];
    uint32_t armed = 0;
    for (int32_t i = 0; i < active_count_; ++i) {
        for (int32_t t = 0; t < timer_count_; ++t) {
            // Pointers are saved as indexes into timers_, soonest first, so timers with equal
            // expiries keep their order after loading.
            if (active_[i] == &timers_[t]) order[armed++] = static_cast<uint32_t>(t);
        }
    }
    out.write(armed);
    for (uint32_t i = 0; i < armed; ++i) out.write(order[i]);

    out.write(static_cast<uint32_t>(device_count_));
    for (int32_t d = 0; d < device_count_; ++d) {
        const exec_device& device = *devices_[d];
        write_time(out, device.local_time);
        out.write(device.cycles_run);
        for (exec_line_state state : device.line_states) out.write(static_cast<uint8_t>(state));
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
    // Everything is read and checked before anything is taken over.
    struct timer_block {
        int32_t param;
        board_time period, start, expire;
    };
    struct device_block {
        board_time local_time;
        uint64_t cycles_run;
        uint8_t line_states[exec_device::input_lines];
        uint32_t line_vectors[exec_device::input_lines];
        uint32_t event_count;
        exec_device::line_event events[exec_device::max_events];
    };
    timer_block timers[max_timers];
    uint32_t order[max_timers];
    device_block devices[max_devices];
    bool valid = true;

    const board_time base = read_time(in, valid);

    uint32_t timer_count = 0;
    in.read(timer_count);
    // Callbacks and contexts are not in the state, so the saved timers only make sense for a
    // scheduler set up with as many.
    if (timer_count != static_cast<uint32_t>(timer_count_)) return false;
    for (uint32_t i = 0; i < timer_count; ++i) {
        in.read(timers[i].param);
        timers[i].period = read_time(in, valid);
        timers[i].start = read_time(in, valid);
        timers[i].expire = read_time(in, valid);
    }
    uint32_t armed = 0;
    in.read(armed);
    if (armed > timer_count) return false;
    bool listed[max_timers] = {};
    for (uint32_t i = 0; i < armed; ++i) {
        in.read(order[i]);
        if (order[i] >= timer_count || listed[order[i]]) return false;
        listed[order[i]] = true;
        // The list must arrive sorted, because the slice looks at its first entry alone to find
        // the next expiry. Equal neighbours are allowed.
        if (i > 0 && timers[order[i]].expire < timers[order[i - 1]].expire) return false;
    }

    uint32_t device_count = 0;
    in.read(device_count);
    if (device_count != static_cast<uint32_t>(device_count_)) return false;
    for (uint32_t d = 0; d < device_count; ++d) {
        device_block& block = devices[d];
        block.local_time = read_time(in, valid);
        in.read(block.cycles_run);
        for (uint8_t& state : block.line_states) {
            in.read(state);
            valid &= valid_state(state);
        }
        for (uint32_t& vector : block.line_vectors) in.read(vector);
        in.read(block.event_count);
        // Returns at once instead of clearing valid, as the count bounds the writes into
        // block.events that follow.
        if (block.event_count > static_cast<uint32_t>(exec_device::max_events)) return false;
        for (uint32_t i = 0; i < block.event_count; ++i) {
            uint8_t line = 0, state = 0;
            in.read(line);
            in.read(state);
            in.read(block.events[i].vector);
            // apply_events uses the line as an index without checking it, so a bad one has to be
            // refused here.
            valid &= line < exec_device::input_lines && valid_state(state);
            block.events[i].line = line;
            block.events[i].state = static_cast<exec_line_state>(state);
        }
    }
    if (!valid || in.failed) return false;

    base_ = base;
    target_ = base;
    executing_ = nullptr;
    active_count_ = 0;
    // The list was just emptied, so a slot left enabled would look taken to synchronize for good.
    for (board_timer& sync : syncs_) sync.enabled = false;
    for (uint32_t i = 0; i < timer_count; ++i) {
        board_timer& timer = timers_[i];
        timer.param = timers[i].param;
        timer.period = timers[i].period;
        timer.start = timers[i].start;
        timer.expire = timers[i].expire;
        timer.enabled = false;
    }
    for (uint32_t i = 0; i < armed; ++i) {
        active_[active_count_++] = &timers_[order[i]];
        timers_[order[i]].enabled = true;
    }
    for (uint32_t d = 0; d < device_count; ++d) {
        exec_device& device = *devices_[d];
        const device_block& block = devices[d];
        device.local_time = block.local_time;
        device.cycles_run = block.cycles_run;
        for (int32_t line = 0; line < exec_device::input_lines; ++line) {
            // Only the scheduler's record is restored; set_input is not called, so a device has to
            // bring back its own view of its inputs.
            device.line_states[line] = static_cast<exec_line_state>(block.line_states[line]);
            device.line_vectors[line] = block.line_vectors[line];
        }
        device.event_count = static_cast<int32_t>(block.event_count);
        for (uint32_t i = 0; i < block.event_count; ++i) device.events[i] = block.events[i];
    }
    return true;
}
