// Opcode bodies of every page, written once as templates on the opcode byte so that each
// page's 256-way switch inlines a body whose operands are fixed at compile time.
// Internal to the core: included by the page sources only.
#pragma once

#include <array>
#include <utility>

#include "z80.h"

// Carries out one Z80 instruction per call on the registers of z80_core, with the opcode byte
// split at compile time into the bit fields x (7-6), y (5-3), z (2-0), p and odd. op_main covers
// the unprefixed page and its DD and FD variants, chosen by X, and hands CB and ED to their prefix
// handlers; op_cb, op_index_cb and op_ed are the bodies of those pages. Small helpers resolve
// operands and compute flags, mostly by table lookup. The fast-changing pc and cycle count travel
// in `cur`, while registers, wz, ea and q stay in the core. Bodies that compute flags clear q,
// which SCF and CCF depend on through prev_q.
#define Z80_INLINE inline __attribute__((always_inline))

// Internal to the library, so its code reaches the tables directly, not through the global
// offset table a position-independent build would otherwise go by.
#pragma GCC visibility push(hidden)

namespace arcade_runtime {

namespace z80_detail {

// Process-wide flag tables: constant data, ready before any core exists (z80_tables.cpp).
// The two wide tables are indexed by carry * 65536 + old * 256 + new, as one table would be.
struct wide_flags {
    // One 64 KiB table for a fixed carry-in: the high byte of the index is the accumulator before
    // the operation, the low byte the result.
    struct half {
        uint8_t entry[65536];
    };
    // Element 0 serves operations without a carry-in, element 1 those with one.
    half by_carry[2];
    // Bit 16 picks the half, so the index must stay below 0x20000. For example 0x17F80 reads
    // by_carry[1].entry[0x7F80].
    constexpr uint8_t operator[](uint32_t index) const { return by_carry[index >> 16].entry[index & 0xFFFF]; }
};
static_assert(sizeof(wide_flags) == 2 * 65536, "the two halves lie end to end, as one table");
extern const std::array<uint8_t, 256> z80_flags_sz;
extern const std::array<uint8_t, 256> z80_flags_sz_bit;
extern const std::array<uint8_t, 256> z80_flags_szp;
// The INC and DEC tables are indexed by the value after the step, which is enough to know the
// value before it.
extern const std::array<uint8_t, 256> z80_flags_inc;
extern const std::array<uint8_t, 256> z80_flags_dec;
// The operand needs no place in the index, because old, new and carry-in determine it. The
// carry-in does: with A = 0x10 and result 0x10, the operand was 0x00 without carry but 0xFF with
// it, and just the second case carries out.
extern const wide_flags z80_flags_add;
extern const wide_flags z80_flags_sub;

using core = z80_core;

// A pair read whole as its two bytes: a pair one of whose bytes was just written alone is then
// served from the host's store buffer, where a read of the whole field has to wait until that
// byte has reached the cache. The empty asm keeps the compiler from merging the two reads back
// into one.
Z80_INLINE uint32_t word(uint32_t& pair) {
    // Composing the result from two bytes also limits it to 16 bits, whatever the upper half of
    // the field holds.
    uint32_t high = core::hi(pair);
    asm("" : "+r"(high));
    return uint32_t(core::lo(pair)) | high << 8;
}

// X names the page in use: 0 is plain HL, 1 is IX after DD, 2 is IY after FD. The reference lets
// callers write through it into the core.
template <int X>
Z80_INLINE uint32_t& index_reg(core& c) {
    if constexpr (X == 0)
        return c.hl;
    else if constexpr (X == 1)
        return c.ix;
    else
        return c.iy;
}

// 8-bit operand codes 0-5 and 7; under a DD/FD prefix codes 4 and 5 are the index halves.
template <unsigned code, int X>
Z80_INLINE uint8_t& reg8(core& c) {
    // Code 6 stands for the memory operand and has no register to refer to, so callers must branch
    // it off first; forgetting that fails to compile.
    static_assert(code != 6 && code < 8);
    if constexpr (code == 0)
        return c.B();
    else if constexpr (code == 1)
        return c.C();
    else if constexpr (code == 2)
        return c.D();
    else if constexpr (code == 3)
        return c.E();
    else if constexpr (code == 4)
        return core::hi(index_reg<X>(c));
    else if constexpr (code == 5)
        return core::lo(index_reg<X>(c));
    else
        return c.A();
}

// Pair codes of LD rr,nn / INC rr / ADD HL,rr (3 = SP) and of PUSH / POP (3 = AF).
template <unsigned p, int X>
Z80_INLINE uint32_t& rp(core& c) {
    if constexpr (p == 0)
        return c.bc;
    else if constexpr (p == 1)
        return c.de;
    else if constexpr (p == 2)
        return index_reg<X>(c);
    else
        return c.sp;
}
// Code 3 is the one difference from rp: PUSH and POP reach AF where the other pair instructions
// reach SP.
template <unsigned p, int X>
Z80_INLINE uint32_t& rp2(core& c) {
    if constexpr (p == 3)
        return c.af;
    else
        return rp<p, X>(c);
}

// Marks the taken side of a repeat so that it stays a host branch rather than a conditional move:
// the host then predicts what follows from the way the repeat went.
Z80_INLINE void branch_taken() { asm volatile(""); }

// Codes run NZ, Z, NC, C, PO, PE, P, M: the upper two bits of cc choose the flag and the lowest
// bit chooses whether it must be set.
template <unsigned cc>
Z80_INLINE bool condition(core& c) {
    const uint8_t f = c.F();
    if constexpr (cc == 0)
        return !(f & core::ZF);
    else if constexpr (cc == 1)
        return f & core::ZF;
    else if constexpr (cc == 2)
        return !(f & core::CF);
    else if constexpr (cc == 3)
        return f & core::CF;
    else if constexpr (cc == 4)
        return !(f & core::VF);
    else if constexpr (cc == 5)
        return f & core::VF;
    else if constexpr (cc == 6)
        return !(f & core::SF);
    else
        return f & core::SF;
}

// Address of the (HL) operand: HL itself, or IX+d / IY+d with the displacement read after the
// opcode and 5 internal cycles.
template <int X, class P>
Z80_INLINE uint32_t mem_operand(core& c, P& cur) {
    // Call this once per instruction: the indexed form consumes a byte of the instruction stream
    // and spends cycles. The plain form leaves ea and wz alone.
    if constexpr (X == 0) {
        return word(c.hl);
    } else {
        const int8_t d = int8_t(c.fetch_arg8(cur));
        // The displacement is sign-extended to 32 bits and the mask wraps the sum within 64 KiB:
        // IX = 0x0001 with d = -2 gives 0xFFFF. Indexed CB opcodes likewise take their operand
        // address from ea.
        c.ea = (index_reg<X>(c) + uint32_t(d)) & 0xFFFF;
        c.wz = c.ea;
        c.eat_cycles(cur, 5);
        return c.ea;
    }
}

// ADD ADC SUB SBC AND XOR OR CP, by bits 5-3 of the opcode.
template <unsigned y>
Z80_INLINE void alu(core& c, uint8_t v) {
    // Both A and the carry must be taken before F and A are overwritten. Without a carry-in the
    // index stays below 65536; with one, bit 16 selects the other half. ADD of 0x01 to 0x7F looks
    // up 0x7F80.
    const uint32_t a = c.A();
    if constexpr (y == 0) {
        const uint8_t res = uint8_t(a + v);
        c.F() = z80_flags_add[(a << 8) | res];
        c.A() = res;
    } else if constexpr (y == 1) {
        const uint32_t carry = c.F() & core::CF;
        const uint8_t res = uint8_t(a + v + carry);
        c.F() = z80_flags_add[(carry << 16) | (a << 8) | res];
        c.A() = res;
    } else if constexpr (y == 2) {
        const uint8_t res = uint8_t(a - v);
        c.F() = z80_flags_sub[(a << 8) | res];
        c.A() = res;
    } else if constexpr (y == 3) {
        const uint32_t carry = c.F() & core::CF;
        const uint8_t res = uint8_t(a - v - carry);
        c.F() = z80_flags_sub[(carry << 16) | (a << 8) | res];
        c.A() = res;
    } else if constexpr (y == 4) {
        const uint8_t res = uint8_t(a & v);
        c.F() = z80_flags_szp[res] | core::HF;
        c.A() = res;
    } else if constexpr (y == 5) {
        const uint8_t res = uint8_t(a ^ v);
        c.F() = z80_flags_szp[res];
        c.A() = res;
    } else if constexpr (y == 6) {
        const uint8_t res = uint8_t(a | v);
        c.F() = z80_flags_szp[res];
        c.A() = res;
    } else {
        const uint8_t res = uint8_t(a - v);
        // CP drops the difference and keeps A. Bits 5 and 3 of F come from the operand rather than
        // from the result, hence the 0xD7 mask on the table entry.
        c.F() = uint8_t((z80_flags_sub[(a << 8) | res] & 0xD7) | (v & 0x28));
    }
    c.q = 0;
}

// Carry survives INC and DEC, so it is merged back from the old F. The remaining flags follow from
// the result: 0x80 can come just from 0x7F, the signed overflow, and a low nibble of 0 means a
// carry out of bit 3.
Z80_INLINE uint8_t inc8(core& c, uint8_t v) {
    v = uint8_t(v + 1);
    c.F() = uint8_t((c.F() & core::CF) | z80_flags_inc[v]);
    c.q = 0;
    return v;
}
// Mirror of inc8: a result of 0x7F marks the overflow from 0x80, and a low nibble of 0xF marks a
// borrow from bit 4. Decrementing 0 yields 0xFF and leaves carry as it was.
Z80_INLINE uint8_t dec8(core& c, uint8_t v) {
    v = uint8_t(v - 1);
    c.F() = uint8_t((c.F() & core::CF) | z80_flags_dec[v]);
    c.q = 0;
    return v;
}

// RLC RRC RL RR SLA SRA SLL SRL, by bits 5-3 of the CB opcode.
template <unsigned y>
Z80_INLINE uint8_t rotate(core& c, uint8_t v) {
    // The bit shifted out becomes the new carry. RL and RR feed in the old carry, so F has to be
    // read before it is rewritten; in RR the cast keeps just bit 0 of F, moved to bit 7. SLL
    // shifts in a 1. For example RLC of 0x81 gives 0x03 with carry set.
    uint8_t res, carry;
    if constexpr (y == 0)
        res = uint8_t((v << 1) | (v >> 7)), carry = v >> 7;
    else if constexpr (y == 1)
        res = uint8_t((v >> 1) | (v << 7)), carry = v & 1;
    else if constexpr (y == 2)
        res = uint8_t((v << 1) | (c.F() & core::CF)), carry = v >> 7;
    else if constexpr (y == 3)
        res = uint8_t((v >> 1) | (c.F() << 7)), carry = v & 1;
    else if constexpr (y == 4)
        res = uint8_t(v << 1), carry = v >> 7;
    else if constexpr (y == 5)
        res = uint8_t((v >> 1) | (v & 0x80)), carry = v & 1;
    else if constexpr (y == 6)
        res = uint8_t((v << 1) | 1), carry = v >> 7;
    else
        res = uint8_t(v >> 1), carry = v & 1;
    // The whole of F is replaced here, unlike the accumulator rotates in op_main, which preserve
    // S, Z and P/V.
    c.F() = uint8_t(z80_flags_szp[res] | carry);
    c.q = 0;
    return res;
}

// BIT n: X and Y come from `xy_source`, which differs by form (register, W, high byte of EA).
template <unsigned n>
Z80_INLINE void bit_test(core& c, uint8_t v, uint8_t xy_source) {
    // The lookup index is 0 or the single tested bit, so S can appear just for bit 7. The 0xC7
    // mask clears bits 5, 4 and 3 of the entry; H is then forced on, carry is kept from the old F,
    // and the other two bits come from xy_source.
    c.F() = uint8_t((z80_flags_sz_bit[v & (1u << n)] & 0xC7) | core::HF | (c.F() & core::CF) |
                    (xy_source & 0x28));
    c.q = 0;
}

// The rotate / RES / SET result of a CB-family opcode (group 0, 2 or 3).
template <unsigned op>
Z80_INLINE uint8_t cb_result(core& c, uint8_t v) {
    // BIT (x == 1) must not be sent here, since it would fall into the SET branch. RES and SET
    // touch neither F nor q. Opcode 0x86 gives x = 2, y = 0 and so clears bit 0.
    constexpr unsigned x = op >> 6, y = (op >> 3) & 7;
    if constexpr (x == 0)
        return rotate<y>(c, v);
    else if constexpr (x == 2)
        return uint8_t(v & ~(1u << y));
    else
        return uint8_t(v | (1u << y));
}

// The P/V bit of the table entry is set for even parity, hence the negation.
Z80_INLINE bool odd_parity(uint8_t v) { return !(z80_flags_szp[v] & core::VF); }

}  // namespace z80_detail
#pragma GCC visibility pop

// Handles CALL cc,nn and returns whether the call was made. Both address bytes are consumed and wz
// receives the target in either case, while ea, the stack and the extra cycle belong to the taken
// side.
template <class P>
Z80_INLINE bool z80_core::op_call_cc(P& cur, bool taken) {
    const uint16_t lo8 = fetch_arg8(cur);
    const uint16_t nn = uint16_t(lo8 | (read_mem(cur, cur.pc) << 8));
    // pc must pass the second address byte before the push, so that the return address is the next
    // instruction: a CALL at 0x1000 pushes 0x1003.
    cur.pc = (cur.pc + 1) & 0xFFFF;
    wz = nn;
    if (taken) {
        eat_cycles(cur, 1);
        ea = nn;
        push16(cur, cur.pc);
        cur.pc = nn;
        return true;
    }
    return false;
}

// On entry cur.pc is already past the opcode byte. The result is true when a conditional DJNZ, JR,
// RET, JP or CALL is taken; unconditional transfers return false like ordinary instructions.
template <unsigned op, int X, class P>
Z80_INLINE bool z80_core::op_main(P& cur) {
    using namespace z80_detail;
    // Opcode 0x34, for example, splits into x = 0, y = 6, z = 4, which is INC (HL).
    constexpr unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, odd = y & 1;
    if constexpr (x == 0) {
        if constexpr (z == 0) {
            if constexpr (y == 0) {  // NOP
            } else if constexpr (y == 1) {
                // Although F changes, q is left alone: on the Z80 an exchange or a POP AF does not
                // count as an instruction that computed flags.
                std::swap(af, af2);
            } else if constexpr (y == 2) {  // DJNZ
                eat_cycles(cur, 1);
                uint8_t& b = B();
                // B = 0 wraps to 0xFF and the jump is taken, so a loop entered with 0 runs 256
                // times. No flag changes.
                --b;
                const int8_t d = int8_t(fetch_arg8(cur));
                if (b) {
                    eat_cycles(cur, 5);
                    // The offset counts from the byte after the displacement, which fetch_arg8 has
                    // already passed. A DJNZ at 0x0100 with displacement 0xFE (-2) goes from
                    // 0x0102 back to 0x0100.
                    cur.pc = (cur.pc + uint32_t(d)) & 0xFFFF;
                    wz = cur.pc;
                    return true;
                }
            } else if constexpr (y == 3) {  // JR
                const int8_t d = int8_t(fetch_arg8(cur));
                eat_cycles(cur, 5);
                cur.pc = (cur.pc + uint32_t(d)) & 0xFFFF;
                wz = cur.pc;
            } else {  // JR cc
                const int8_t d = int8_t(fetch_arg8(cur));
                // y runs from 4 to 7 here, so y - 4 covers just NZ, Z, NC and C. When the test
                // fails the displacement has still been consumed, but wz and the 5 extra cycles
                // are not touched.
                if (condition<y - 4>(*this)) {
                    eat_cycles(cur, 5);
                    cur.pc = (cur.pc + uint32_t(d)) & 0xFFFF;
                    wz = cur.pc;
                    return true;
                }
            }
        } else if constexpr (z == 1) {
            if constexpr (!odd) {
                rp<p, X>(*this) = fetch_arg16(cur);
            } else {  // ADD HL,rr
                uint32_t& h = index_reg<X>(*this);
                // Both operands are copied before the result is stored, so that ADD HL,HL, or ADD
                // IX,IX under a prefix, doubles the original value.
                const uint32_t v = word(rp<p, X>(*this));
                const uint32_t old = word(h);
                const uint32_t sum = old + v;
                eat_cycles(cur, 7);
                wz = (old + 1) & 0xFFFF;
                // S, Z and P/V are preserved by the 0xC4 mask. XORing both operands with the sum
                // exposes the carry into each bit, and bit 12 is the half carry: 0x0FFF + 0x0001
                // gives 0x1FFE, which shifted by 8 sets H. Carry is bit 16 of the unmasked sum.
                F() = uint8_t((F() & 0xC4) | (((old ^ v ^ sum) >> 8) & HF) | ((sum >> 16) & CF) |
                              ((sum >> 8) & 0x28));
                h = sum & 0xFFFF;
                q = 0;
            }
        } else if constexpr (z == 2) {
            if constexpr (y == 0 || y == 2) {  // LD (BC),A / LD (DE),A
                const uint32_t addr = word(rp<p, X>(*this));
                write_mem(cur, addr, A());
                // Just the low byte of the address is incremented, with no carry into the high
                // byte, which is A. Address 0x12FF with A = 0x34 leaves wz = 0x3400; the loads
                // below use a full 16-bit increment instead.
                wz = (uint32_t(A()) << 8) | ((addr + 1) & 0xFF);
            } else if constexpr (y == 1 || y == 3) {  // LD A,(BC) / LD A,(DE)
                const uint32_t addr = word(rp<p, X>(*this));
                A() = read_mem(cur, addr);
                wz = (addr + 1) & 0xFFFF;
            } else if constexpr (y == 4) {  // LD (nn),HL
                const uint16_t nn = fetch_arg16(cur);
                ea = nn;
                uint32_t& h = index_reg<X>(*this);
                write_mem(cur, nn, lo(h));
                // The address of the high byte wraps, so with nn = 0xFFFF it goes to 0x0000.
                write_mem(cur, (nn + 1) & 0xFFFF, hi(h));
                wz = (nn + 1) & 0xFFFF;
            } else if constexpr (y == 5) {  // LD HL,(nn)
                const uint16_t nn = fetch_arg16(cur);
                ea = nn;
                uint32_t& h = index_reg<X>(*this);
                lo(h) = read_mem(cur, nn);
                hi(h) = read_mem(cur, (nn + 1) & 0xFFFF);
                wz = (nn + 1) & 0xFFFF;
            } else if constexpr (y == 6) {  // LD (nn),A
                const uint16_t nn = fetch_arg16(cur);
                ea = nn;
                write_mem(cur, nn, A());
                wz = (uint32_t(A()) << 8) | ((nn + 1) & 0xFF);
            } else {  // LD A,(nn)
                const uint16_t nn = fetch_arg16(cur);
                ea = nn;
                A() = read_mem(cur, nn);
                wz = (nn + 1) & 0xFFFF;
            }
        } else if constexpr (z == 3) {  // INC rr / DEC rr
            eat_cycles(cur, 2);
            uint32_t& rr = rp<p, X>(*this);
            // Adding 0xFFFF and masking is a decrement: 0x1234 becomes 0x11233, then 0x1233. These
            // 16-bit steps leave F and q untouched.
            rr = (word(rr) + (odd ? 0xFFFF : 1)) & 0xFFFF;
        } else if constexpr (z == 4 || z == 5) {  // INC r / DEC r
            if constexpr (y == 6) {
                // The address is resolved once and used for both the read and the write; a second
                // mem_operand call under a prefix would swallow the next instruction byte as a
                // displacement.
                const uint32_t addr = mem_operand<X>(*this, cur);
                const uint8_t v = read_mem_wait(cur, addr);
                write_mem(cur, addr, z == 4 ? inc8(*this, v) : dec8(*this, v));
            } else {
                uint8_t& reg = reg8<y, X>(*this);
                reg = z == 4 ? inc8(*this, reg) : dec8(*this, reg);
            }
        } else if constexpr (z == 6) {  // LD r,n
            if constexpr (y == 6) {
                if constexpr (X == 0) {
                    const uint8_t n = fetch_arg8(cur);
                    write_mem(cur, hl, n);
                } else {  // the immediate follows the displacement and replaces 3 of the 5 internal cycles
                    const int8_t d = int8_t(fetch_arg8(cur));
                    const uint8_t n = fetch_arg8(cur);
                    // mem_operand cannot be used, because it would spend its cycles before the
                    // immediate is fetched; ea and wz are set here in the same way.
                    ea = (index_reg<X>(*this) + uint32_t(d)) & 0xFFFF;
                    wz = ea;
                    eat_cycles(cur, 2);
                    write_mem(cur, ea, n);
                }
            } else {
                reg8<y, X>(*this) = fetch_arg8(cur);
            }
        } else {  // z == 7: accumulator rotates and flag operations
            // Old copies of A and F are taken because each branch below writes F before it has
            // finished with the old values. The rotates keep S, Z and P/V through the 0xC4 mask.
            const uint8_t a = A(), f = F();
            if constexpr (y == 0) {
                const uint8_t res = uint8_t((a << 1) | (a >> 7));
                // After RLCA the old bit 7 sits in bit 0 of the result, so the mask 0x29 picks up
                // carry along with bits 5 and 3. A = 0x81 gives 0x03 with carry set.
                F() = uint8_t((f & 0xC4) | (res & 0x29));
                A() = res;
            } else if constexpr (y == 1) {
                const uint8_t res = uint8_t((a >> 1) | (a << 7));
                F() = uint8_t((f & 0xC4) | (a & CF) | (res & 0x28));
                A() = res;
            } else if constexpr (y == 2) {
                const uint8_t res = uint8_t((a << 1) | (f & CF));
                F() = uint8_t((f & 0xC4) | (a >> 7) | (res & 0x28));
                A() = res;
            } else if constexpr (y == 3) {
                const uint8_t res = uint8_t((a >> 1) | (f << 7));
                F() = uint8_t((f & 0xC4) | (a & CF) | (res & 0x28));
                A() = res;
            } else if constexpr (y == 4) {  // DAA
                // Both corrections are decided from the original A, before either is applied.
                // After an addition that left A = 0x3C with H and C clear, low is 0x06 and the
                // result 0x42. A = 0x9A gets 0x66 added and becomes 0x00 with carry set.
                const uint8_t low = ((f & HF) || (a & 0x0F) > 9) ? 0x06 : 0x00;
                const uint8_t high = ((f & CF) || a > 0x99) ? 0x60 : 0x00;
                uint8_t res, half;
                if (f & NF) {
                    half = uint8_t((a ^ (a - low)) & HF);
                    res = uint8_t(a - low - high);
                } else {
                    half = uint8_t((a ^ (a + low)) & HF);
                    res = uint8_t(a + low + high);
                }
                // N and the old carry are carried over, so DAA can set carry but not clear it. H
                // reports the nibble crossing of the low correction alone.
                F() = uint8_t((f & 0x03) | z80_flags_szp[res] | half | (a > 0x99 ? CF : 0));
                A() = res;
            } else if constexpr (y == 5) {  // CPL
                const uint8_t res = uint8_t(~a);
                F() = uint8_t((f & 0xC5) | (res & 0x28) | HF | NF);
                A() = res;
            } else if constexpr (y == 6) {  // SCF
                // Bits 5 and 3 depend on the previous instruction: with prev_q = 0 they come from
                // A alone, with prev_q = 0x28 the old bits of F are ORed in.
                F() = uint8_t((f & 0xC4) | (((prev_q & f) | a) & 0x28) | CF);
            } else {  // CCF
                // The old carry is copied to H before the final XOR inverts it: F = 0x01 with A =
                // 0 and prev_q = 0 gives 0x10.
                F() = uint8_t(((f & 0xC5) | ((f & CF) << 4) | (((prev_q & f) | a) & 0x28)) ^ CF);
            }
            q = 0;
        }
    } else if constexpr (x == 1) {
        // 0x76 sits where LD (HL),(HL) would be, so it has to be tested before the two memory
        // cases; reg8 has no code 6.
        if constexpr (op == 0x76) {
            halted = 1;
        } else if constexpr (y == 6) {  // LD (HL),r: H and L stay plain under a prefix
            const uint32_t addr = mem_operand<X>(*this, cur);
            write_mem(cur, addr, reg8<z, 0>(*this));
        } else if constexpr (z == 6) {
            const uint32_t addr = mem_operand<X>(*this, cur);
            reg8<y, 0>(*this) = read_mem(cur, addr);
        } else if constexpr (y != z) {
            reg8<y, X>(*this) = reg8<z, X>(*this);
        }
    } else if constexpr (x == 2) {
        if constexpr (z == 6)
            alu<y>(*this, read_mem(cur, mem_operand<X>(*this, cur)));
        else
            alu<y>(*this, reg8<z, X>(*this));
    } else {
        if constexpr (z == 0) {  // RET cc
            // This cycle is spent whether or not the return is taken.
            eat_cycles(cur, 1);
            if (condition<y>(*this)) {
                cur.pc = pop16(cur);
                wz = cur.pc;
                return true;
            }
        } else if constexpr (z == 1) {
            if constexpr (!odd) {
                // POP AF loads F from the stack without clearing q.
                rp2<p, X>(*this) = pop16(cur);
            } else if constexpr (p == 0) {  // RET
                cur.pc = pop16(cur);
                wz = cur.pc;
            } else if constexpr (p == 1) {  // EXX
                std::swap(bc, bc2);
                std::swap(de, de2);
                std::swap(hl, hl2);
            } else if constexpr (p == 2) {  // JP (HL)
                // Despite the usual notation no memory is read: the register value itself becomes
                // pc, and wz keeps its value.
                cur.pc = word(index_reg<X>(*this));
            } else {  // LD SP,HL
                eat_cycles(cur, 2);
                sp = word(index_reg<X>(*this));
            }
        } else if constexpr (z == 2) {  // JP cc,nn
            const uint16_t nn = fetch_arg16(cur);
            // wz takes the target even if the jump is not made.
            wz = nn;
            if (condition<y>(*this)) {
                cur.pc = nn;
                return true;
            }
        } else if constexpr (z == 3) {
            if constexpr (y == 0) {  // JP nn
                cur.pc = fetch_arg16(cur);
                wz = cur.pc;
            } else if constexpr (y == 1) {
                // The handler returns the registers it ended with. The cast assigns them to the
                // pass_regs part of cur, whose type P may be wider, and leaves the rest of cur as
                // it is.
                if constexpr (X == 0)
                    static_cast<pass_regs&>(cur) = prefix_cb(cur);
                else if constexpr (X == 1)
                    static_cast<pass_regs&>(cur) = op_ddcb(cur);
                else
                    static_cast<pass_regs&>(cur) = op_fdcb(cur);
            } else if constexpr (y == 2) {  // OUT (n),A
                const uint8_t n = fetch_arg8(cur);
                const uint8_t a = A();
                port_out(cur, (uint32_t(a) << 8) | n, a);
                // As with LD (nn),A, the increment stays inside the low byte: A = 0x12 and n =
                // 0xFF leave 0x1200. IN A,(n) carries into the high byte and leaves 0x1300.
                wz = (uint32_t(a) << 8) | ((n + 1) & 0xFF);
            } else if constexpr (y == 3) {  // IN A,(n)
                const uint8_t n = fetch_arg8(cur);
                // The port's upper half is the old A, so it is captured before the input replaces
                // A.
                const uint32_t port = (uint32_t(A()) << 8) | n;
                A() = port_in(cur, port);
                wz = (port + 1) & 0xFFFF;
            } else if constexpr (y == 4) {  // EX (SP),HL
                uint32_t& h = index_reg<X>(*this);
                // Both stack bytes are read before either is overwritten, and the register is
                // loaded last because the writes still need its old value. SP itself does not
                // move.
                const uint16_t low = read_mem(cur, sp);
                const uint16_t high = read_mem_wait(cur, (sp + 1) & 0xFFFF);
                write_mem(cur, (sp + 1) & 0xFFFF, hi(h));
                write_mem(cur, sp, lo(h));
                eat_cycles(cur, 2);
                h = uint32_t(low | (high << 8));
                wz = h;
            } else if constexpr (y == 5) {  // EX DE,HL: never the index register
                const uint32_t d = word(de);
                de = word(hl);
                hl = d;
            } else if constexpr (y == 6) {
                iff1 = iff2 = 0;
            } else {
                iff1 = iff2 = 1;
                // The Z80 accepts no maskable interrupt until the instruction after EI has run,
                // which lets EI followed by RET leave a handler first; after_ei records that EI
                // has just executed.
                after_ei = 1;
            }
        } else if constexpr (z == 4) {
            return op_call_cc(cur, condition<y>(*this));
        } else if constexpr (z == 5) {
            if constexpr (!odd) {  // PUSH
                eat_cycles(cur, 1);
                push_pair(cur, rp2<p, X>(*this));
            } else if constexpr (p == 0) {  // CALL nn
                const uint16_t lo8 = fetch_arg8(cur);
                const uint16_t nn = uint16_t(lo8 | (read_mem_wait(cur, cur.pc) << 8));
                cur.pc = (cur.pc + 1) & 0xFFFF;
                ea = nn;
                wz = nn;
                push16(cur, cur.pc);
                cur.pc = nn;
            } else if constexpr (p == 2) {
                // An ED opcode ignores a preceding DD or FD: op_ed works on HL whatever X is.
                static_cast<pass_regs&>(cur) = prefix_ed(cur);
            } else if constexpr (X == 0) {  // prefixes within the DD/FD pages are consumed by their loop
                if constexpr (p == 1)
                    static_cast<pass_regs&>(cur) = prefix_dd(cur);
                else
                    static_cast<pass_regs&>(cur) = prefix_fd(cur);
            }
        } else if constexpr (z == 6) {
            alu<y>(*this, fetch_arg8(cur));
        } else {  // RST p
            eat_cycles(cur, 1);
            push16(cur, cur.pc);
            // y is the vector number, so opcode 0xFF (y = 7) jumps to 0x0038.
            cur.pc = y * 8;
            wz = cur.pc;
        }
    }
    return false;
}

// Serves the plain CB page, where z = 6 means (HL) and X is fixed at 0. BIT writes nothing back;
// the other groups store the result where the operand came from.
template <unsigned op>
Z80_INLINE void z80_core::op_cb(pass_regs& cur) {
    using namespace z80_detail;
    constexpr unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    if constexpr (z == 6) {
        const uint8_t v = read_mem_wait(cur, word(hl));
        if constexpr (x == 1)
            bit_test<y>(*this, v, hi(wz));
        else
            write_mem(cur, word(hl), cb_result<op>(*this, v));
    } else {
        uint8_t& reg = reg8<z, 0>(*this);
        if constexpr (x == 1)
            bit_test<y>(*this, reg, reg);
        else
            reg = cb_result<op>(*this, reg);
    }
}

// Serves the DD CB and FD CB pages. The displacement precedes the final opcode byte there, so ea
// must already hold the operand address when this runs; nothing is fetched here.
template <unsigned op>
Z80_INLINE void z80_core::op_index_cb(pass_regs& cur) {
    using namespace z80_detail;
    constexpr unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7;
    const uint8_t v = read_mem_wait(cur, ea);
    if constexpr (x == 1) {
        bit_test<y>(*this, v, uint8_t(ea >> 8));
    } else {
        const uint8_t res = cb_result<op>(*this, v);
        // With z other than 6 the result goes to a register as well as to memory. X = 0 makes
        // codes 4 and 5 the real H and L, not index halves.
        if constexpr (z != 6) reg8<z, 0>(*this) = res;
        write_mem(cur, ea, res);
    }
}

// Serves the ED page, again with pc past both opcode bytes. Opcodes outside the x == 1 group and
// the block group fall through without effect.
template <unsigned op>
Z80_INLINE void z80_core::op_ed(pass_regs& cur) {
    using namespace z80_detail;
    constexpr unsigned x = op >> 6, y = (op >> 3) & 7, z = op & 7, p = y >> 1, odd = y & 1;
    if constexpr (x == 1) {
        if constexpr (z == 0) {  // IN r,(C) / IN (C)
            const uint32_t port = bc;
            const uint8_t v = port_in(cur, port);
            // The y = 6 form sets flags from the input but stores it in no register.
            if constexpr (y != 6) reg8<y, 0>(*this) = v;
            F() = uint8_t((F() & CF) | z80_flags_szp[v]);
            q = 0;
            wz = (port + 1) & 0xFFFF;   // the port address, read before B or C is replaced
        } else if constexpr (z == 1) {  // OUT (C),r / OUT (C),0
            uint8_t v = 0;
            if constexpr (y != 6) v = reg8<y, 0>(*this);
            port_out(cur, bc, v);
            wz = (bc + 1) & 0xFFFF;
        } else if constexpr (z == 2) {  // SBC HL,rr / ADC HL,rr
            const uint32_t h = hl & 0xFFFF, v = rp<p, 0>(*this) & 0xFFFF, carry = F() & CF;
            // Unsigned 32-bit arithmetic lets bit 16 serve as carry or borrow: 0x0000 - 0x0001
            // gives 0xFFFFFFFF, whose bit 16 is set.
            const uint32_t res = odd ? h + v + carry : h - v - carry;
            // ADC overflows when the operands share a sign that the result lacks; SBC when the
            // operand signs differ and the result's sign differs from that of h. For example
            // 0x8000 - 0x0001 = 0x7FFF overflows.
            const uint32_t overflow = odd ? (~(h ^ v) & (h ^ res) & 0x8000) : ((h ^ v) & (h ^ res) & 0x8000);
            eat_cycles(cur, 7);
            wz = (h + 1) & 0xFFFF;
            // Unlike ADD HL,rr this replaces all the flags, and Z tests the full 16-bit result.
            F() = uint8_t(((res >> 8) & (SF | YF | XF)) | ((res & 0xFFFF) ? 0 : ZF) |
                          (((h ^ v ^ res) >> 8) & HF) | (overflow ? VF : 0) | (odd ? 0 : NF) |
                          ((res >> 16) & CF));
            hl = res & 0xFFFF;
            q = 0;
        } else if constexpr (z == 3) {  // LD (nn),rr / LD rr,(nn)
            const uint16_t nn = fetch_arg16(cur);
            ea = nn;
            uint32_t& rr = rp<p, 0>(*this);
            if constexpr (!odd) {
                write_mem(cur, nn, lo(rr));
                write_mem(cur, (nn + 1) & 0xFFFF, hi(rr));
            } else {
                lo(rr) = read_mem(cur, nn);
                hi(rr) = read_mem(cur, (nn + 1) & 0xFFFF);
            }
            wz = (nn + 1) & 0xFFFF;
        } else if constexpr (z == 4) {  // NEG
            const uint8_t res = uint8_t(0 - A());
            // NEG is 0 - A, so the old-value and carry parts of the index are 0 and the result
            // alone is the index: A = 0x01 looks up 0x00FF.
            F() = z80_flags_sub[res];
            A() = res;
            q = 0;
        } else if constexpr (z == 5) {  // RETN / RETI
            cur.pc = pop16(cur);
            wz = cur.pc;
            // This brings back the interrupt enable kept in iff2; both return forms do it.
            iff1 = iff2;
        } else if constexpr (z == 6) {
            constexpr unsigned mode = y & 3;
            // The modes repeat for y = 4 to 7. y & 3 of 0 or 1 selects mode 0, 2 selects mode 1
            // and 3 selects mode 2, so im stays within 0 to 2.
            im = mode == 2 ? 1 : mode == 3 ? 2 : 0;
        } else {
            if constexpr (y == 0) {  // LD I,A
                eat_cycles(cur, 1);
                i = A();
            } else if constexpr (y == 1) {  // LD R,A
                eat_cycles(cur, 1);
                r = A();
                // Bit 7 of R is kept apart because the refresh count runs through the low seven
                // bits. LD A,R joins r & 0x7F with r7, so bit 7 reads back as last loaded however
                // far r has counted.
                r7 = A() & 0x80;
            } else if constexpr (y == 2 || y == 3) {  // LD A,I / LD A,R
                eat_cycles(cur, 1);
                const uint8_t v = y == 2 ? i : uint8_t((r & 0x7F) | r7);
                A() = v;
                // P/V shows iff2, which is how a program can read the interrupt enable state.
                F() = uint8_t((F() & CF) | z80_flags_sz[v] | (iff2 ? VF : 0));
                q = 0;
                after_ld_a_ir = 1;
            } else if constexpr (y == 4 || y == 5) {  // RRD / RLD
                const uint8_t v = read_mem(cur, hl);
                eat_cycles(cur, 4);
                const uint8_t a = A();
                if constexpr (y == 4) {
                    // The three nibbles rotate through memory and the low half of A. With memory
                    // 0x12 and A = 0x34, RRD leaves memory 0x41 and A = 0x32; RLD leaves 0x24 and
                    // 0x31.
                    write_mem(cur, hl, uint8_t((a << 4) | (v >> 4)));
                    A() = uint8_t((a & 0xF0) | (v & 0x0F));
                } else {
                    write_mem(cur, hl, uint8_t((v << 4) | (a & 0x0F)));
                    A() = uint8_t((a & 0xF0) | (v >> 4));
                }
                F() = uint8_t((F() & CF) | z80_flags_szp[A()]);
                q = 0;
                wz = (hl + 1) & 0xFFFF;
            }
        }
    } else if constexpr (x == 2 && y >= 4 && z <= 3) {  // block instructions
        constexpr bool down = y & 1, repeat = y >= 6;
        // Adding 0xFFFF under a 16-bit mask steps an address down by one.
        constexpr uint32_t step = down ? 0xFFFF : 1;
        if constexpr (z == 0) {  // LDI LDD LDIR LDDR
            const uint8_t v = read_mem(cur, hl);
            write_mem(cur, de, v);
            eat_cycles(cur, 2);
            hl = (hl + step) & 0xFFFF;
            de = (de + step) & 0xFFFF;
            bc = (bc - 1) & 0xFFFF;
            // Bits 5 and 3 of F come from A plus the moved byte, with bit 1 of the sum going to
            // bit 5. A sum of 0x0A sets both.
            const uint8_t n = uint8_t(A() + v);
            F() = uint8_t((F() & 0xC1) | ((n & 0x02) << 4) | (n & XF) | (bc ? VF : 0));
            q = 0;
            // bc is tested after its decrement, so starting from 0 moves 65536 bytes. A repeat
            // moves pc back over the two opcode bytes, so that the instruction is fetched anew for
            // each byte.
            if (repeat && bc) {
                branch_taken();
                eat_cycles(cur, 5);
                cur.pc = (cur.pc - 2) & 0xFFFF;
                wz = (cur.pc + 1) & 0xFFFF;
                // On a repeating pass bits 5 and 3 come from the high byte of the rewound pc, so
                // pc must be adjusted first.
                F() = uint8_t((F() & 0xC1) | ((cur.pc >> 8) & 0x28) | VF);
            }
        } else if constexpr (z == 1) {  // CPI CPD CPIR CPDR
            const uint8_t v = read_mem(cur, hl);
            eat_cycles(cur, 5);
            wz = (wz + step) & 0xFFFF;
            hl = (hl + step) & 0xFFFF;
            bc = (bc - 1) & 0xFFFF;
            const uint8_t a = A();
            const uint8_t res = uint8_t(a - v);
            const uint8_t half = uint8_t((a ^ v ^ res) & HF);
            // Bits 5 and 3 derive from the difference less the half borrow. A = 0x10 against 0x01
            // gives res = 0x0F with H set, hence n = 0x0E, which sets both flags. Carry is kept
            // from before.
            const uint8_t n = uint8_t(res - (half >> 4));
            F() = uint8_t((z80_flags_sz[res] & 0xD5) | half | (F() & CF) | NF | ((n & 0x02) << 4) | (n & XF) |
                          (bc ? VF : 0));
            q = 0;
            // The search ends on a match or when bc runs out. Z tells the match, and P/V tells
            // whether bytes remain.
            if (repeat && bc && res) {
                branch_taken();
                eat_cycles(cur, 5);
                cur.pc = (cur.pc - 2) & 0xFFFF;
                wz = (cur.pc + 1) & 0xFFFF;
                F() = uint8_t((F() & 0x97) | ((cur.pc >> 8) & 0x28));
            }
        } else {  // INI IND INIR INDR / OUTI OUTD OTIR OTDR
            eat_cycles(cur, 1);
            uint8_t v;
            uint32_t k;
            if constexpr (z == 2) {
                v = port_in(cur, bc);
                // Input uses B before its decrement for both the port address and wz; the output
                // form below decrements B first, so there both see the new value.
                wz = (bc + step) & 0xFFFF;
                --B();
                write_mem(cur, hl, v);
                hl = (hl + step) & 0xFFFF;
                // The sum behind H and C uses C stepped by one and wrapped to 8 bits: for INI with
                // C = 0xFE and v = 0x01, k is 0x100 and both flags are set. Output uses L after HL
                // has been stepped.
                k = uint32_t(uint8_t(C() + (down ? -1 : 1))) + v;
            } else {
                v = read_mem(cur, hl);
                --B();
                wz = (bc + step) & 0xFFFF;
                port_out(cur, bc, v);
                hl = (hl + step) & 0xFFFF;
                k = uint32_t(L()) + v;
            }
            const uint8_t b = B();
            // S and Z describe the decremented B, N is bit 7 of the transferred byte, and P/V is
            // the parity of the low three bits of k XORed with B.
            F() = uint8_t(z80_flags_sz[b] | ((v >> 6) & NF) | (k > 0xFF ? (HF | CF) : 0) |
                          (z80_flags_szp[(k & 7) ^ b] & VF));
            q = 0;
            // B is tested after its decrement, so starting from 0 transfers 256 bytes.
            if (repeat && b) {
                branch_taken();
                eat_cycles(cur, 5);
                cur.pc = (cur.pc - 2) & 0xFFFF;
                wz = (cur.pc + 1) & 0xFFFF;
                block_io_repeat_flags(v, cur.pc);
            }
        }
    }
    // every other second byte does nothing beyond its two fetches
}

// Every opcode byte, for the 256-way dispatch of each page (as literals, so they can name labels).
// clang-format off
#define Z80_OPCODES(M) \
    M(0x00) M(0x01) M(0x02) M(0x03) M(0x04) M(0x05) M(0x06) M(0x07) M(0x08) M(0x09) M(0x0A) M(0x0B) M(0x0C) M(0x0D) M(0x0E) M(0x0F) \
    M(0x10) M(0x11) M(0x12) M(0x13) M(0x14) M(0x15) M(0x16) M(0x17) M(0x18) M(0x19) M(0x1A) M(0x1B) M(0x1C) M(0x1D) M(0x1E) M(0x1F) \
    M(0x20) M(0x21) M(0x22) M(0x23) M(0x24) M(0x25) M(0x26) M(0x27) M(0x28) M(0x29) M(0x2A) M(0x2B) M(0x2C) M(0x2D) M(0x2E) M(0x2F) \
    M(0x30) M(0x31) M(0x32) M(0x33) M(0x34) M(0x35) M(0x36) M(0x37) M(0x38) M(0x39) M(0x3A) M(0x3B) M(0x3C) M(0x3D) M(0x3E) M(0x3F) \
    M(0x40) M(0x41) M(0x42) M(0x43) M(0x44) M(0x45) M(0x46) M(0x47) M(0x48) M(0x49) M(0x4A) M(0x4B) M(0x4C) M(0x4D) M(0x4E) M(0x4F) \
    M(0x50) M(0x51) M(0x52) M(0x53) M(0x54) M(0x55) M(0x56) M(0x57) M(0x58) M(0x59) M(0x5A) M(0x5B) M(0x5C) M(0x5D) M(0x5E) M(0x5F) \
    M(0x60) M(0x61) M(0x62) M(0x63) M(0x64) M(0x65) M(0x66) M(0x67) M(0x68) M(0x69) M(0x6A) M(0x6B) M(0x6C) M(0x6D) M(0x6E) M(0x6F) \
    M(0x70) M(0x71) M(0x72) M(0x73) M(0x74) M(0x75) M(0x76) M(0x77) M(0x78) M(0x79) M(0x7A) M(0x7B) M(0x7C) M(0x7D) M(0x7E) M(0x7F) \
    M(0x80) M(0x81) M(0x82) M(0x83) M(0x84) M(0x85) M(0x86) M(0x87) M(0x88) M(0x89) M(0x8A) M(0x8B) M(0x8C) M(0x8D) M(0x8E) M(0x8F) \
    M(0x90) M(0x91) M(0x92) M(0x93) M(0x94) M(0x95) M(0x96) M(0x97) M(0x98) M(0x99) M(0x9A) M(0x9B) M(0x9C) M(0x9D) M(0x9E) M(0x9F) \
    M(0xA0) M(0xA1) M(0xA2) M(0xA3) M(0xA4) M(0xA5) M(0xA6) M(0xA7) M(0xA8) M(0xA9) M(0xAA) M(0xAB) M(0xAC) M(0xAD) M(0xAE) M(0xAF) \
    M(0xB0) M(0xB1) M(0xB2) M(0xB3) M(0xB4) M(0xB5) M(0xB6) M(0xB7) M(0xB8) M(0xB9) M(0xBA) M(0xBB) M(0xBC) M(0xBD) M(0xBE) M(0xBF) \
    M(0xC0) M(0xC1) M(0xC2) M(0xC3) M(0xC4) M(0xC5) M(0xC6) M(0xC7) M(0xC8) M(0xC9) M(0xCA) M(0xCB) M(0xCC) M(0xCD) M(0xCE) M(0xCF) \
    M(0xD0) M(0xD1) M(0xD2) M(0xD3) M(0xD4) M(0xD5) M(0xD6) M(0xD7) M(0xD8) M(0xD9) M(0xDA) M(0xDB) M(0xDC) M(0xDD) M(0xDE) M(0xDF) \
    M(0xE0) M(0xE1) M(0xE2) M(0xE3) M(0xE4) M(0xE5) M(0xE6) M(0xE7) M(0xE8) M(0xE9) M(0xEA) M(0xEB) M(0xEC) M(0xED) M(0xEE) M(0xEF) \
    M(0xF0) M(0xF1) M(0xF2) M(0xF3) M(0xF4) M(0xF5) M(0xF6) M(0xF7) M(0xF8) M(0xF9) M(0xFA) M(0xFB) M(0xFC) M(0xFD) M(0xFE) M(0xFF)
// clang-format on

}  // namespace arcade_runtime
