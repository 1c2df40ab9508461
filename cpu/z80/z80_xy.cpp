// The DD and FD pages: one generic body per index register, selected by the last prefix byte.
#include "cpu/z80/z80_ops.h"

z80_core::pass_regs z80_core::prefix_dd(pass_regs cur) { return prefix_index(cur, 1); }
z80_core::pass_regs z80_core::prefix_fd(pass_regs cur) { return prefix_index(cur, 2); }

// The page's own fetches leave `prev_q` as it stood before the first prefix: SCF and CCF under a
// prefix see the Q of the instruction before it, as the chip does.
//
// A run of DD/FD bytes is consumed here as a loop. Once the budget is spent before a further
// prefix byte, that byte is handed back (PC, R and its charge restored) so the pass ends and
// the next one starts on it: memory full of prefixes cannot keep one pass going for ever, and a
// chain cut this way keeps its meaning, since only the last prefix decides the index register.
z80_core::pass_regs z80_core::prefix_index(pass_regs cur, int X) {
    const uint8_t before_prefix_q = prev_q;
    uint8_t op = fetch_opcode(cur);
    prev_q = before_prefix_q;
    while ((op | 0x20) == 0xFD) {
        if (cur.icount + m1_cycles <= 0) {
            cur.pc = (cur.pc - 1) & 0xFFFF;
            cur.icount += m1_cycles;
            --r;
            q = before_prefix_q;  // so the next pass's fetch hands the same Q on
            return cur;
        }
        X = op == 0xDD ? 1 : 2;
        op = fetch_opcode(cur);
        prev_q = before_prefix_q;
    }
    if (X == 1) {
        switch (op) {
#define Z80_IX_CASE(n)        \
    case (n):                 \
        op_main<(n), 1>(cur); \
        break;
            Z80_OPCODES(Z80_IX_CASE)
#undef Z80_IX_CASE
        }
    } else {
        switch (op) {
#define Z80_IY_CASE(n)        \
    case (n):                 \
        op_main<(n), 2>(cur); \
        break;
            Z80_OPCODES(Z80_IY_CASE)
#undef Z80_IY_CASE
        }
    }
    return cur;
}
