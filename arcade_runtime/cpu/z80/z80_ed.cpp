// The ED page.
#include "z80_ops.h"

namespace arcade_runtime {

z80_core::pass_regs z80_core::prefix_ed(pass_regs cur) {
    const uint8_t op = fetch_opcode(cur);
    switch (op) {
#define Z80_ED_CASE(n)   \
    case (n):            \
        op_ed<(n)>(cur); \
        break;
        Z80_OPCODES(Z80_ED_CASE)
#undef Z80_ED_CASE
    }
    return cur;
}

// A repeating INIR/INDR/OTIR/OTDR step leaves flags shaped by the PC rewind and by the
// B-adjust the chip performs internally while it repeats.
void z80_core::block_io_repeat_flags(uint8_t value, uint32_t rewound_pc) {
    using z80_detail::odd_parity;
    const uint8_t b = B();
    uint8_t f = uint8_t((F() & 0xD7) | ((rewound_pc >> 8) & 0x28));
    if (f & CF) {
        f &= uint8_t(~HF);
        if (value & 0x80) {
            if (odd_parity(uint8_t((b - 1) & 7))) f ^= VF;
            if ((b & 0x0F) == 0x00) f |= HF;
        } else {
            if (odd_parity(uint8_t((b + 1) & 7))) f ^= VF;
            if ((b & 0x0F) == 0x0F) f |= HF;
        }
    } else if (odd_parity(uint8_t(b & 7))) {
        f ^= VF;
    }
    F() = f;
}

}  // namespace arcade_runtime
