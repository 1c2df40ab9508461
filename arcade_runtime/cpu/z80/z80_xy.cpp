// The DD and FD pages: one generic body per index register, selected by the last prefix byte.
#include "z80_ops.h"

namespace arcade_runtime {

z80_core::pass_regs z80_core::prefix_dd(pass_regs cur) { return prefix_index(cur, 1); }
z80_core::pass_regs z80_core::prefix_fd(pass_regs cur) { return prefix_index(cur, 2); }

// The page's own fetches leave `prev_q` as it stood before the first prefix: SCF and CCF under a
// prefix see the Q of the instruction before it, as the chip does.
//
// A run of DD/FD bytes is one instruction, consumed here as a loop: neither the budget nor the
// interrupt inputs are tested between its bytes, and each byte is fetched once. Memory holding
// nothing but prefixes would keep that loop going for ever, so a chain that has fetched more
// prefix bytes than there are addresses ends the pass after the last of them; the next pass
// starts afresh at the byte after it, as a chain of its own. In such memory that byte is a
// prefix again, and only the last prefix before an opcode decides the index register.
namespace {

constexpr uint32_t longest_chain = 65536;

// The most one pass takes: an interrupt entry (at most 13 internal T-states and 4 accesses),
// the longest chain with its opcode and an ED or CB opcode after it, and the instruction's own
// accesses and internal T-states, every access at 255. A pass from lowest_count, the lowest
// count a run starts from or a callback leaves, then ends above INT32_MIN.
constexpr int64_t longest_pass = int64_t(longest_chain + 2) * 255 + (4 + 8) * 255 + 13 + 16;
static_assert(longest_pass <= z80_core::max_overrun, "one pass takes at most max_overrun T-states");
static_assert(int64_t(z80_core::lowest_count) - longest_pass > INT32_MIN, "no pass wraps the count");

}  // namespace

z80_core::pass_regs z80_core::prefix_index(pass_regs cur, int X) {
    const uint8_t before_prefix_q = prev_q;
    uint8_t op = fetch_opcode(cur);
    prev_q = before_prefix_q;
    uint32_t prefixes = 1;  // the byte that called the page
    while ((op | 0x20) == 0xFD) {
        if (++prefixes > longest_chain) return cur;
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

}  // namespace arcade_runtime
