// The libraries' one guard for work a scope must finish however it ends. Internal: included by
// the libraries' sources alone.
#pragma once

namespace arcade_runtime {

// Runs `f` when the scope ends, by a return or by a throw passing through: what a callback's
// throw must not leave undone.
template <class F>
class at_scope_exit {
  public:
    explicit at_scope_exit(F f) : f_(f) {}
    ~at_scope_exit() { f_(); }
    at_scope_exit(const at_scope_exit&) = delete;
    at_scope_exit& operator=(const at_scope_exit&) = delete;

  private:
    F f_;
};

}  // namespace arcade_runtime
