// The CB page and the DD CB / FD CB indexed bit instructions.
#include "cpu/z80/z80_ops.h"

void z80_core::prefix_cb() {
    const uint8_t op = fetch_opcode();
    switch (op) {
#define Z80_CB_CASE(n) \
    case (n):          \
        op_cb<(n)>();  \
        break;
        Z80_OPCODES(Z80_CB_CASE)
#undef Z80_CB_CASE
    }
}

namespace {

// Displacement and operation byte are plain memory reads: they advance neither R nor Q.
Z80_INLINE void index_cb(z80_core& c, uint32_t index) {
    const int8_t d = int8_t(c.fetch_arg8());
    c.ea = (index + uint32_t(d)) & 0xFFFF;
    c.wz = c.ea;
    const uint8_t op = c.bus.read8(c.bus.user, uint16_t(c.pc));
    c.icount -= c.mem_cycles + 2;
    c.pc = (c.pc + 1) & 0xFFFF;
    switch (op) {
#define Z80_XYCB_CASE(n)      \
    case (n):                 \
        c.op_index_cb<(n)>(); \
        break;
        Z80_OPCODES(Z80_XYCB_CASE)
#undef Z80_XYCB_CASE
    }
}

}  // namespace

void z80_core::op_ddcb() { index_cb(*this, ix); }
void z80_core::op_fdcb() { index_cb(*this, iy); }
