// Line 8: OR in both directions, DIVU.W, DIVS.W and SBCD.
//
// Every form is an operand sequence followed by its tail: the source sequence of the mode and
// size (extension words, then the operand read, high word first for a long), or, for OR into
// memory, the same sequence followed by the closing fetch and the write back to the same
// address (the low word first for a long). Where the tails put the interrupt sample:
//
//   OR.B/W <ea>,Dn                 step, sample, fetch
//   OR.L <ea>,Dn, SBCD Dy,Dx       step, fetch, sample (a long register write straddles it)
//   OR Dn,<ea>, SBCD -(Ay),-(Ax)   step, fetch, sample, write (a long: between its writes)
//   DIVU, DIVS                     divide, sample, fetch (or the zero-divide trap)
//
// The divides make no access, so they run whole in the call that completes the source; a
// suspension can only fall in the source, at the closing fetch or in the trap sequence.

#include "alu_tails.h"

namespace arcade_runtime {

namespace {
// Decimal subtract of two bytes with X as borrow in: the digit corrections look at the plain
// differences, not at the corrected value; bytes that are not BCD go through the same steps.
// Z is only ever cleared, so a chain over a long number keeps it only if every byte is 0.
inline void bcd_sub(m68000_device& c, int s, int d) {
    const int x = (c.sr >> 4) & 1;
    const int bin = d - s - x;
    const int lo = (d & 15) - (s & 15) - x;
    int r = bin;
    if (lo < 0) r -= 6;
    if (bin < 0) r -= 0x60;
    const unsigned u = unsigned(r) & 0xFFFF;
    c.alu_result = uint16_t(u);
    c.alu_flags = uint16_t(((u & 0x300) ? 0x11 : 0) | ((u & 0x80) ? 0x08 : 0) | ((u & 0xFF) ? 0 : 0x04) |
                           ((bin & 0x80) && !(u & 0x80) ? 0x02 : 0));
    c.sr = uint16_t((c.sr & 0xFFE0) | (c.alu_flags & 0x1B) | (c.sr & c.alu_flags & 0x04));
}

// How a divide ends: the closing fetch after a result, the earlier one after an overflow, or
// the zero-divide trap.
enum : uint32_t { div_result = 0, div_overflow = 1, div_zero = 2 };
constexpr unsigned zero_divide_vector = 5;

// N and Z of a long's low word into sr, V and C cleared, X kept; alu_flags and alu_result are
// left for the high word's stage.
inline void low_word_codes(m68000_device& c, uint16_t low) {
    c.sr = uint16_t((c.sr & 0xFFF0) | ((low & 0x8000) ? 0x08 : 0) | (low ? 0 : 0x04));
}

// DIVU.W: 6 cycles of set-up, then the 16 shift-and-compare iterations. Each of the first 15
// costs 4 when the shift moves out a 1 (the divisor always fits), 6 when it moves out a 0 and
// the divisor fits, 8 when it does not; the last costs 6. The set-up's compare of the
// dividend's high word decides the overflow before the loop.
inline uint32_t divu(m68000_device& c, uint16_t divisor) {
    uint32_t& dn = c.dreg(c.reg_high());
    const uint16_t high = uint16_t(dn >> 16);
    c.alu_operand = divisor;
    c.alu_ext = uint16_t(dn);
    c.temp_address = uint32_t(divisor) << 16 | high;
    c.icount -= 6;
    // The zero-divide trap stacks these: the dividend's N and high-word Z.
    c.sr = uint16_t((c.sr & 0xFFF0) | ((high & 0x8000) ? 0x08 : 0) | (high ? 0 : 0x04));
    if (divisor == 0) return div_zero;
    if (high >= divisor) {
        // The compare's difference stays behind an early overflow.
        c.alu_result = uint16_t(high - divisor);
        c.sr = uint16_t((c.sr & 0xFFF0) | 0x0A);
        c.alu_flags = 0x0A;
        return div_overflow;
    }
    uint32_t r = high, q = uint16_t(dn);
    int spent = 0;
    for (int i = 0; i < 16; ++i) {
        const bool out = r & 0x8000;
        r = ((r << 1) | (q >> 15)) & 0x1FFFF;
        q = (q << 1) & 0xFFFF;
        const bool fits = r >= divisor;
        if (fits) {
            r -= divisor;
            q |= 1;
        }
        spent += i == 15 ? 6 : out ? 4 : fits ? 6 : 8;
    }
    c.icount -= spent;
    c.alu_result = uint16_t(q);
    c.alu_ext = uint16_t(q);
    c.temp_address = (c.temp_address & 0xFFFF0000) | r;
    dn = r << 16 | q;
    c.alu_flags = uint16_t(((q & 0x8000) ? 0x08 : 0) | (q ? 0 : 0x04));
    c.sr = uint16_t((c.sr & 0xFFF0) | c.alu_flags);
    return div_result;
}

// DIVS.W on the magnitudes. Set-up: the divisor test (4), the dividend's magnitude (4, 6 when
// negative), the first overflow test (4). Loop: a first shift of 8, then 6 per quotient bit 1
// and 8 per quotient bit 0 among the first 15 compares. End: 6, 2 more when the quotient is
// negated, 2 more when the remainder is; the second overflow test pays the same end.
inline uint32_t divs(m68000_device& c, uint16_t divisor) {
    uint32_t& dn = c.dreg(c.reg_high());
    c.alu_operand = divisor;
    c.alu_ext = uint16_t(dn);
    c.icount -= 4;
    // The divisor test's flags (of 0 - D) stay only on a zero divide: 0100.
    c.sr = uint16_t((c.sr & 0xFFF0) | 0x04);
    if (divisor == 0) {
        c.step_condition = 2;
        c.icount -= 2;
        return div_zero;
    }
    const bool divisor_negative = divisor & 0x8000;
    const bool dividend_negative = dn & 0x80000000u;
    const uint16_t m = divisor_negative ? uint16_t(0 - divisor) : divisor;
    const uint32_t magnitude = dividend_negative ? 0 - dn : dn;
    c.alu_operand = m;
    c.alu_ext = uint16_t(magnitude);
    c.temp_address = uint32_t(divisor) << 16 | (magnitude >> 16);
    c.icount -= dividend_negative ? 14 - 4 : 12 - 4;
    if ((magnitude >> 16) >= m) {
        // The first overflow test's difference stays behind.
        c.alu_result = uint16_t((magnitude >> 16) - m);
        c.step_condition = 0;
        c.sr = uint16_t((c.sr & 0xFFF0) | 0x0A);
        c.alu_flags = 0x0A;
        return div_overflow;
    }
    const uint32_t aq = magnitude / m;
    const uint32_t ar = magnitude % m;
    const bool negate = divisor_negative != dividend_negative;
    c.icount -= 98 + 2 * (15 - set_bits16(aq & 0xFFFEu)) + 6 + (negate ? 2 : 0) + (dividend_negative ? 2 : 0);
    c.alu_ext = uint16_t(aq);
    c.temp_address = (c.temp_address & 0xFFFF0000) | ar;
    c.step_condition = negate;
    // The end's negations go through the subtract step, so alu_result keeps the last of them:
    // the remainder's with a negative dividend, else the quotient's when the signs differ,
    // else the remainder the loop left; on either exit, as the end charges both alike.
    c.alu_result = dividend_negative ? uint16_t(0 - ar) : negate ? uint16_t(0 - aq) : uint16_t(ar);
    if (negate ? aq > 0x8000 : (aq & 0x8000) != 0) {
        c.sr = uint16_t((c.sr & 0xFFF0) | 0x0A);
        c.alu_flags = 0x0A;
        return div_overflow;
    }
    const uint16_t q = negate ? uint16_t(0 - aq) : uint16_t(aq);
    const uint16_t r = dividend_negative ? uint16_t(0 - ar) : uint16_t(ar);
    dn = uint32_t(r) << 16 | q;
    c.alu_flags = uint16_t((c.sr & 0x10) | ((q & 0x8000) ? 0x08 : 0) | (q ? 0 : 0x04));
    c.sr = uint16_t((c.sr & 0xFFF0) | (c.alu_flags & 0x0C));
    return div_result;
}
}  // namespace

// ---- the family's own operand sequences (the rest come from alu_tails.h) ----

#define S_predec(z, L) OPERAND_PREDEC_KEEP(OPERAND_READ_##z, OPERAND_STEP_##z, temp_address =, )
// Where the absolute address waits across its last extension fetch: a byte or word source
// (OR <ea>,Dn, DIVU) keeps it in temp_address alone, the address unit still on the program; a
// long source and every OR into memory have it in the address unit as well. (The byte and word
// SUB into memory keeps it in temp_address alone; OR into memory does not follow its twin
// there.)
#define S_absw(z, L) OPERAND_ABSW(OPERAND_READ_##z, temp_address =, )
#define S_absl(z, L) OPERAND_ABSL(OPERAND_READ_##z, temp_address =, )
#define LS_absw(L) OPERAND_L_ABSW(LS_HI, temp_address = address_unit =, temp_address =, )
#define LS_absl(L) OPERAND_L_ABSL(LS_HI, temp_address =, )

// OR.L <ea>,Dn from an absolute address: temp_address keeps the address it was formed as across
// both reads; only the write back of OR into memory needs the low word's address there.
#define LR_absw(L) OPERAND_L_ABSW(LS_HI, temp_address = address_unit =, , )
#define LR_absl(L) OPERAND_L_ABSL(LS_HI, , )
#define LR_dn LS_dn
#define LR_ind LS_ind
#define LR_postinc LS_postinc
#define LR_predec LS_predec
#define LR_disp LS_disp
#define LR_index LS_index
#define LR_pcdisp LS_pcdisp
#define LR_pcindex LS_pcindex
#define LR_imm LS_imm

// The operand sequence of OR Dn,<ea>: the source's, but for the absolute modes above.
#define D_ind S_ind
#define D_postinc S_postinc
#define D_predec S_predec
#define D_disp S_disp
#define D_index S_index
#define D_absw(z, L) OPERAND_ABSW(OPERAND_READ_##z, temp_address = address_unit =, )
#define D_absl(z, L) OPERAND_ABSL(OPERAND_READ_##z, temp_address = address_unit =, )
#define DSEQ_b(src, L) D_##src(b, L)
#define DSEQ_w(src, L) D_##src(w, L)
#define DSEQ_l(src, L) LS_##src(L)

#define OR_b(a, b) uint16_t(((a) | (b)) & 0xFF)
#define OR_w(a, b) uint16_t((a) | (b))

// ---- tails: name(z, cls), with name##_N(z) their number of accesses and name##_SEQ the
// operand sequence they follow ----

#define T_OR_N(z) 1
#define T_OR_SEQ(z, src, L) SEQ_##z(src, L)
#define T_OR(z, cls) LOGIC_TO_DN(z, cls, OR)

// A register or immediate long: the low word's N and Z go to sr alone before the closing
// fetch; alu_flags and alu_result take only the high word's stage after it.
#define LOW_CODES_ONLY(r) low_word_codes(*this, r);
#define T_ORL_N(z) 1
#define T_ORL_SEQ(z, src, L) LR_##src(L)
#define ORL_dn LOGIC_L_REG_STAGED(DN, OPL_dn, |, A + 1, LOW_CODES_ONLY)
#define ORL_imm LOGIC_L_REG_STAGED(DN, OPL_imm, |, A + 1, LOW_CODES_ONLY)
#define ORL_mem LOGIC_L_MEM(|)
#define T_ORL(z, cls) ORL_##cls

#define T_ORM_N(z) RMW_N_##z
#define T_ORM_SEQ(z, src, L) DSEQ_##z(src, L)
#define T_ORM(z, cls) RMW_##z(OR)

// DIVU and DIVS: the divide, then the closing fetch after an overflow (access A + 1) or after
// a result (A + 2), or the zero-divide trap (accesses A + 3 .. A + 9). The trap stacks the
// address of the next instruction and the SR with the divide's flags already in it.
#define T_DIVU_N(z) 9
#define T_DIVS_N(z) 9
#define T_DIVU_SEQ(z, src, L) SEQ_##z(src, L)
// DIVS reads its source with SUB.W's steps, not DIVU's: an absolute address waits in the
// address unit as well as in temp_address, and no other mode puts its address in temp_address.
#define T_DIVS_SEQ(z, src, L) SRCW_##src(z, L)
#define DIV_TAIL(cls, divide)                                        \
    pc = address_unit;                                               \
    step_condition = divide(*this, OPW_##cls);                       \
    if (step_condition == div_zero) {                                \
        trap_switch_sr();                                            \
        address_unit -= 2;                                           \
        pc = address_unit;                                           \
        IDLE(2)                                                      \
        trap_sequence(A + 2, false, zero_divide_vector);             \
        return;                                                      \
    }                                                                \
    if (step_condition == div_overflow) {                            \
        CLOSE(A + 1)                                                 \
    }                                                                \
    CLOSE(A + 2)
#define T_DIVU(z, cls) DIV_TAIL(cls, divu)
#define T_DIVS(z, cls) DIV_TAIL(cls, divs)

// A form: its operand sequence of size z and mode src, then its tail. Steps above the tail's
// closing fetch belong to the zero-divide trap.
#define BODY(z, src, cls, tail, resume)                              \
    constexpr unsigned A = ACC_##z(ea::src);                         \
    constexpr unsigned N = tail##_N(z);                              \
    [[maybe_unused]] constexpr unsigned L = A + N + 1;               \
    if constexpr (N == 9) {                                          \
        if ((resume) && step > 2 * (A + 2) && step <= 2 * (A + 9)) { \
            trap_sequence(A + 2, true, zero_divide_vector);          \
            return;                                                  \
        }                                                            \
    }                                                                \
    BEGIN(resume)                                                    \
    tail##_SEQ(z, src, L) tail(z, cls)                               \
    END

// ---- SBCD ----

#define SBCD_STEP(s, d) bcd_sub(*this, int(s), int(d));
#define SBCD_DD_BODY(resume) BCD_DD_BODY(SBCD_STEP, resume)
#define SBCD_MM_BODY(resume) BCD_MM_BODY(SBCD_STEP, resume)

HANDLERS(sbcd_dn_dn, SBCD_DD_BODY)
HANDLERS(sbcd_predec_predec, SBCD_MM_BODY)

// ---- OR <ea>,Dn ----

DATA_SOURCE_FORMS(or, b, dn, T_OR)
DATA_SOURCE_FORMS(or, w, dn, T_OR)
DATA_SOURCE_FORMS(or, l, dn, T_ORL)

// ---- DIVU.W, DIVS.W ----

DATA_SOURCE_FORMS(divu, w, dn, T_DIVU)
DATA_SOURCE_FORMS(divs, w, dn, T_DIVS)

// ---- OR Dn,<ea> ----

MEMORY_DEST_FORMS(or, b, T_ORM)
MEMORY_DEST_FORMS(or, w, T_ORM)
MEMORY_DEST_FORMS(or, l, T_ORM)

}  // namespace arcade_runtime
