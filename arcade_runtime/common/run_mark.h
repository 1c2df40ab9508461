// The mark a core keeps while its run is under way, and the guard that sets it.
#pragma once

namespace arcade_runtime {

// A value that reads `idle` except while its owner's run is under way: the entries a callback
// must not reach (a run, a reset, a load of the same core) test it. It is no part of what a copy
// copies: a copy starts idle and an assignment keeps the target's own, so a core copied inside its
// run (from a callback) is a core between runs, and one assigned from it later is not locked by
// it. The run sets it under a run_scope, which puts `idle` back however the run ends: by
// returning, or by a throw from a host's callback passing through, so a throw leaves the core as
// usable as a return does. A run may keep a value of its own in it (the 68000 keeps its threading
// floor), so that testing the mark costs nothing more.
template <class T, T idle>
class run_mark {
  public:
    constexpr run_mark() = default;
    constexpr run_mark(const run_mark&) noexcept {}
    constexpr run_mark& operator=(const run_mark&) noexcept { return *this; }

    constexpr bool in_run() const { return value_ != idle; }
    constexpr T value() const { return value_; }
    // For the run, under its scope: a value other than `idle` marks it.
    constexpr void set(T held) { value_ = held; }

  private:
    T value_ = idle;
};

// Marks a run for as long as it lives: from its start with `held`, or from the run's first
// set(). Named by the owner's member (run_scope<&core::mark>) and holding the owner rather than
// the mark, so that the cleanup on a throw finds the mark from the register the run keeps its
// owner in, and the run's own code is as it would be with no scope.
template <auto mark>
class run_scope;

template <class Owner, class T, T idle, run_mark<T, idle> Owner::*mark>
class run_scope<mark> {
  public:
    explicit run_scope(Owner& owner) : owner_(owner) {}
    run_scope(Owner& owner, T held) : owner_(owner) { (owner.*mark).set(held); }
    ~run_scope() { (owner_.*mark).set(idle); }
    run_scope(const run_scope&) = delete;
    run_scope& operator=(const run_scope&) = delete;

  private:
    Owner& owner_;
};

}  // namespace arcade_runtime
