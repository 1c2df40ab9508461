// The execution loop and the unprefixed page.
//
// The loop is threaded: every opcode body ends with its own copy of the end-of-pass test, the
// next opcode fetch and the indirect jump, so the host predicts each jump from the opcode that
// precedes it rather than from one shared dispatch point.
#include "cpu/z80/z80_ops.h"

void z80_core::execute() {
#define Z80_LABEL_ADDRESS(n) &&op_##n,
    static void* const page[256] = {Z80_OPCODES(Z80_LABEL_ADDRESS)};
#undef Z80_LABEL_ADDRESS

// Hold, a pending NMI, an asserted IRQ line and HALT are the rare cases; one test keeps them
// off the common path.
#define Z80_NEXT_PASS                                                                   \
    if (icount <= 0) return;                                                            \
    if (__builtin_expect((hold | nmi_pending | irq_state | halted) != 0, 0)) goto slow; \
    after_ei = after_ld_a_ir = 0;                                                       \
    prev_pc = pc;                                                                       \
    goto* page[fetch_opcode()];

    // A run always makes at least one pass, whatever the budget on entry.
    if (__builtin_expect((hold | nmi_pending | irq_state | halted) != 0, 0)) goto slow;
    after_ei = after_ld_a_ir = 0;
    prev_pc = pc;
    goto* page[fetch_opcode()];

slow:
    if (hold) {
        icount = 0;
        return;
    }
    check_interrupts();
    after_ei = after_ld_a_ir = 0;
    prev_pc = pc;
    if (halted) {
        // HALT re-reads the byte after it once per pass and stays where it is.
        fetch_opcode();
        pc = prev_pc;
        if (icount <= 0) return;
        goto slow;
    }
    goto* page[fetch_opcode()];

#define Z80_OPCODE_BODY(n)    \
    op_##n : op_main<n, 0>(); \
    Z80_NEXT_PASS
    Z80_OPCODES(Z80_OPCODE_BODY)
#undef Z80_OPCODE_BODY
#undef Z80_NEXT_PASS
}
