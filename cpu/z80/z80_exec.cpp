// The execution loop and the unprefixed page.
#include "cpu/z80/z80_ops.h"

void z80_core::execute() {
    for (;;) {
        // Hold, a pending NMI, an asserted IRQ line and HALT are the rare cases; one test keeps
        // them off the common path.
        if (__builtin_expect((hold | nmi_pending | irq_state | halted) != 0, 0)) {
            if (hold) {
                icount = 0;
                return;
            }
            check_interrupts();
            if (halted) {
                after_ei = after_ld_a_ir = 0;
                prev_pc = pc;
                fetch_opcode();
                pc = prev_pc;
                if (icount > 0) continue;
                return;
            }
        }
        after_ei = after_ld_a_ir = 0;
        prev_pc = pc;
        const uint8_t op = fetch_opcode();
        switch (op) {
#define Z80_MAIN_CASE(n) \
    case (n):            \
        op_main<(n), 0>(); \
        break;
            Z80_CASES256(Z80_MAIN_CASE)
#undef Z80_MAIN_CASE
        }
        if (icount <= 0) return;
    }
}
