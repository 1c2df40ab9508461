// The execution loop and the unprefixed page.
//
// The loop is threaded: every opcode body ends with its own copy of the end-of-pass test, the
// next opcode fetch and the indirect jump, so the host predicts each jump from the opcode that
// precedes it rather than from one shared dispatch point. A conditional jump, call or return
// has one copy for each way it can go: the taken and the untaken way lead to different code,
// and a copy shared by both would have to tell them apart from the history alone.
#include <cassert>
#include <cstdint>

#include "z80_ops.h"

namespace arcade_runtime {

namespace {

constexpr bool may_leave_marks(unsigned op) { return op == 0xFB || op == 0xED || op == 0xDD || op == 0xFD; }
constexpr bool may_halt(unsigned op) { return op == 0x76 || op == 0xDD || op == 0xFD; }

// Q as an unprefixed opcode leaves it: 0 where it writes F, 0x28 where it leaves F alone, and
// -1 for the prefixes, whose Q depends on the bytes after them.
constexpr int q_after(unsigned op) {
    const unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if (op == 0xCB || op == 0xDD || op == 0xED || op == 0xFD) return -1;
    const bool writes_f =
        (x == 0 && (z == 4 || z == 5 || z == 7 || (z == 1 && (y & 1)))) || x == 2 || (x == 3 && z == 6);
    return writes_f ? 0 : 0x28;
}

}  // namespace

// The loop is built twice: once for the cycle counts the constructor wires, charged as constants,
// and once reading the record's counts at every access, for a core wired otherwise.
void z80_core::execute() {
    // Asked by a callback of this run: the pass under way would find the core run on under it.
    if (running.in_run()) return;
    // Once a run rather than once an access: the accesses call read8 and write8 untested.
    if (__builtin_expect(!bus.read8 || !bus.write8, 0)) wire_unset_memory();
    // Only a debt within a pass of INT32_MIN is lifted, so that no pass wraps the count.
    if (__builtin_expect(icount < lowest_count, 0)) icount = lowest_count;
    if (m1_cycles == wired_m1_cycles && mem_cycles == wired_mem_cycles && io_cycles == wired_io_cycles)
        run<wired_pass>();
    else
        run<pass_regs>();
}

template <class P>
__attribute__((noinline)) void z80_core::run() {
    P cur{load_pass()};
    // Cleared however the run ends: a throw from a callback passes through and leaves the core
    // as usable as a return.
    const run_scope<&z80_core::running> marked(*this, true);
#define Z80_LABEL_ADDRESS(n) &&op_##n,
    static void* const page[256] = {Z80_OPCODES(Z80_LABEL_ADDRESS)};
#undef Z80_LABEL_ADDRESS

// Hold, a pending NMI, an asserted IRQ line and HALT are the rare cases, kept off the common
// path by folding them into the budget test: a pass leaves the threaded path once the budget is
// at or below `leave_at`, which is 0, or the largest count while one of them needs attention so
// that every pass leaves. It is the record's: a callback that changes a line inside the run sets
// it to the largest count (set_input_line), so the line is looked at before the next instruction,
// and the slow path works it out again. The only other change within a run is a HALT: the
// opcodes that can halt, directly or under a DD/FD prefix, work it out again too. The EI and
// LD A,I / LD A,R marks last one instruction boundary and are cleared right after it; only the
// opcodes that can leave one set (EI, and the ED page directly or under a DD/FD prefix) need to
// clear them, every other opcode finds them clear already.
#define Z80_LEAVE_AT() ((hold | nmi_pending | irq_state | halted) != 0 ? INT32_MAX : 0)
#define Z80_NEXT_PASS(n)                                            \
    assert(q_after(n) < 0 || q == q_after(n));                      \
    if constexpr (may_halt(n)) leave_at = Z80_LEAVE_AT();           \
    if (__builtin_expect(cur.icount <= leave_at, 0)) goto leave;    \
    if constexpr (may_leave_marks(n)) after_ei = after_ld_a_ir = 0; \
    prev_pc = cur.pc;                                               \
    if constexpr (q_after(n) < 0) {                                 \
        goto* page[fetch_opcode(cur)];                              \
    } else {                                                        \
        goto* page[fetch_opcode_after(cur, uint8_t(q_after(n)))];   \
    }

    // A run always makes at least one pass, whatever the budget on entry.
    leave_at = Z80_LEAVE_AT();
    if (__builtin_expect(leave_at != 0, 0)) goto slow;
    after_ei = after_ld_a_ir = 0;
    prev_pc = cur.pc;
    goto* page[fetch_opcode(cur)];

leave:
    if (cur.icount > 0) goto slow;
done:
    store_pass(cur);
    return;

slow:
    if (hold) {
        cur.icount = 0;
        goto done;
    }
    store_pass(cur);
    check_interrupts();
    static_cast<pass_regs&>(cur) = load_pass();
    leave_at = Z80_LEAVE_AT();
    after_ei = after_ld_a_ir = 0;
    prev_pc = cur.pc;
    if (halted) {
        // HALT re-reads the byte after it once per pass and stays where it is.
        fetch_opcode(cur);
        cur.pc = prev_pc;
        if (cur.icount <= 0) goto done;
        goto slow;
    }
    goto* page[fetch_opcode(cur)];

// clang-format off
#define Z80_OPCODE_BODY(n)               \
    op_##n : if (op_main<n, 0>(cur)) {   \
        Z80_NEXT_PASS(n)                 \
    }                                    \
    Z80_NEXT_PASS(n)
    // clang-format on
    Z80_OPCODES(Z80_OPCODE_BODY)
#undef Z80_OPCODE_BODY
#undef Z80_NEXT_PASS
#undef Z80_LEAVE_AT
}

}  // namespace arcade_runtime
