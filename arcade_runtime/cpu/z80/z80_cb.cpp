// The CB page and the DD CB / FD CB indexed bit instructions.
#include "z80_ops.h"

namespace arcade_runtime {

z80_core::pass_regs z80_core::prefix_cb(pass_regs cur) {
    const uint8_t op = fetch_opcode(cur);
    switch (op) {
#define Z80_CB_CASE(n)   \
    case (n):            \
        op_cb<(n)>(cur); \
        break;
        Z80_OPCODES(Z80_CB_CASE)
#undef Z80_CB_CASE
    }
    return cur;
}

// Displacement and operation byte are plain memory reads: they advance neither R nor Q. The page
// is built once: the index register's value is all that tells DD CB from FD CB.
z80_core::pass_regs z80_core::index_cb(pass_regs cur, uint32_t index) {
    const int8_t d = int8_t(fetch_arg8(cur));
    ea = (index + uint32_t(d)) & 0xFFFF;
    wz = ea;
    store_pass(cur);
    const uint8_t op = charge(cur, bus.read8(bus.user, uint16_t(cur.pc)), [this] { return mem_cycles + 2; });
    cur.pc = (cur.pc + 1) & 0xFFFF;
    switch (op) {
#define Z80_XYCB_CASE(n)       \
    case (n):                  \
        op_index_cb<(n)>(cur); \
        break;
        Z80_OPCODES(Z80_XYCB_CASE)
#undef Z80_XYCB_CASE
    }
    return cur;
}

z80_core::pass_regs z80_core::op_ddcb(pass_regs cur) { return index_cb(cur, ix); }
z80_core::pass_regs z80_core::op_fdcb(pass_regs cur) { return index_cb(cur, iy); }

}  // namespace arcade_runtime
