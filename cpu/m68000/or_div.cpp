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
#include <bit>

#include "cpu/m68000/move_common.h"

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
        c.step_condition = 0;
        c.sr = uint16_t((c.sr & 0xFFF0) | 0x0A);
        c.alu_flags = 0x0A;
        return div_overflow;
    }
    const uint32_t aq = magnitude / m;
    const uint32_t ar = magnitude % m;
    const bool negate = divisor_negative != dividend_negative;
    c.icount -= 98 + 2 * (15 - std::popcount(aq & 0xFFFEu)) + 6 + (negate ? 2 : 0) + (dividend_negative ? 2 : 0);
    c.alu_result = uint16_t(ar);
    c.alu_ext = uint16_t(aq);
    c.temp_address = (c.temp_address & 0xFFFF0000) | ar;
    c.step_condition = negate;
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

// ---- operand sequences: accesses 1..A; L is the long-index step pair ----
// Byte and word sequences leave the operand in data_in (an immediate in temp_data) and the
// address in temp_address; long ones the high word in alu_operand and alu_ext, the low word in
// data_in and EA + 2 in temp_address. Both leave address_unit at the closing fetch's address.

#define WR_b OPERAND_WRITE_b
#define WR_w OPERAND_WRITE_w
#define ACC_b word_operand_accesses
#define ACC_w word_operand_accesses
#define ACC_l long_operand_accesses

#define S_dn(z, L)
#define S_ind(z, L) OPERAND_IND(OPERAND_READ_##z, temp_address =, )
// The register steps before the read, so a fault at an odd address leaves it stepped; the
// address unit moves to the closing fetch's address before the read.
#define S_postinc(z, L)                                      \
    bus_address = temp_address = areg(reg_low());            \
    areg(reg_low()) += OPERAND_STEP_##z(reg_low());          \
    address_unit = pc + 2;                                   \
    OPERAND_READ_##z(1) data_in = bus_data;
#define S_predec(z, L) OPERAND_PREDEC_KEEP(OPERAND_READ_##z, OPERAND_STEP_##z, temp_address =, )
#define S_disp(z, L) OPERAND_DISPLACED(areg(reg_low()), OPERAND_READ_##z, temp_address =, )
#define S_index(z, L) OPERAND_INDEXED(areg(reg_low()), OPERAND_READ_##z, L, temp_address =, )
#define S_pcdisp(z, L) OPERAND_DISPLACED(pc, OPERAND_READ_PC_##z, temp_address =, )
#define S_pcindex(z, L) OPERAND_INDEXED(pc, OPERAND_READ_PC_##z, L, temp_address =, )
#define S_absw(z, L) OPERAND_ABSW(OPERAND_READ_##z, temp_address =, )
#define S_absl(z, L) OPERAND_ABSL(OPERAND_READ_##z, temp_address =, )
#define S_imm(z, L) OPERAND_IMM

// Long: the high word is kept in alu_operand and alu_ext, the second read's address (EA + 2)
// in temp_address.
#define LS_HI data_in = alu_operand = alu_ext = bus_data;
#define LS_dn(L)
#define LS_ind(L) OPERAND_L_IND(LS_HI, temp_address =, )
#define LS_postinc(L) OPERAND_L_POSTINC(LS_HI, temp_address =, )
#define LS_predec(L) OPERAND_L_PREDEC(LS_HI, temp_address =, )
#define LS_disp(L) OPERAND_L_DISPLACED(areg(reg_low()), READ_W, LS_HI, temp_address =, )
#define LS_index(L) OPERAND_L_INDEXED(areg(reg_low()), READ_W, L, LS_HI, temp_address =, )
#define LS_pcdisp(L) OPERAND_L_DISPLACED(pc, READ_W_PC, LS_HI, temp_address =, )
#define LS_pcindex(L) OPERAND_L_INDEXED(pc, READ_W_PC, L, LS_HI, temp_address =, )
// The absolute modes put their address in temp_address alone: the address unit keeps the
// extension word's address across the last extension fetch, and the reads start from
// temp_address.
#define LS_ABS_READS(k)                                      \
    bus_address = temp_address;                              \
    address_unit = temp_address + 2;                         \
    READ_W(k) LS_HI                                          \
    bus_address = temp_address = address_unit;               \
    address_unit = pc + 2;                                   \
    READ_W(k + 1) data_in = bus_data;
#define LS_absw(L)                                           \
    bus_address = address_unit;                              \
    pc = address_unit;                                       \
    temp_address = sx16(data_in);                            \
    FETCH(1)                                                 \
    LS_ABS_READS(2)
#define LS_absl(L)                                           \
    OPERAND_ABSL_ADDRESS(temp_address =)                     \
    LS_ABS_READS(3)
#define LS_imm(L) OPERAND_L_IMM

#define SEQ_b(src, L) S_##src(b, L)
#define SEQ_w(src, L) S_##src(w, L)
#define SEQ_l(src, L) LS_##src(L)

// The source operand as the sequence left it, by class: the low word (OPW) or all 32 bits (OPL).
#define OPW_dn uint16_t(dreg(reg_low()))
#define OPW_mem data_in
#define OPW_imm uint16_t(temp_data)
#define OPL_dn dreg(reg_low())
#define OPL_mem (uint32_t(alu_operand) << 16 | data_in)
#define OPL_imm temp_data

#define DN dreg(reg_high())

// ---- shared pieces of the tails ----

// The closing fetch's set-up when interrupts are sampled only after it (late sampling).
#define PRE_CLOSE                                            \
    bus_address = address_unit;                              \
    ir = prefetch;                                           \
    pc = address_unit;
#define CLOSE_LATE(k)                                        \
    FETCH(k)                                                 \
    decoded_opcode = ir;                                     \
    sample_interrupt();                                      \
    address_unit = pc + 2;

// OR: the result (a byte zero-extended), N and Z from it, V and C cleared, X kept; the move
// flag rule is exactly that.
#define OR_b(a, b) uint16_t(((a) | (b)) & 0xFF)
#define OR_w(a, b) uint16_t((a) | (b))
#define LOGIC_b(r) set_move_flags_b(r);
#define LOGIC_w(r) set_move_flags_w(r);
#define BYTE_BOTH(r) uint16_t(((r) & 0xFF) * 0x0101)
#define OUT_b(r) BYTE_BOTH(r)
#define OUT_w(r) (r)
#define SET_LOW_b(reg, r) reg = (reg & ~0xFFu) | ((r) & 0xFF);
#define SET_LOW_w(reg, r) reg = (reg & 0xFFFF0000u) | (r);
#define SET_HIGH(reg, r) reg = (reg & 0xFFFFu) | uint32_t(r) << 16;

// ---- tails: name(z, cls), with name##_N(z) their number of accesses ----

#define T_OR_N(z) 1
#define T_OR(z, cls)                                         \
    LOGIC_##z(OR_##z(OPW_##cls, uint16_t(DN)))               \
    SET_LOW_##z(DN, alu_result)                              \
    CLOSE(A + 1)

// OR.L into Dn writes the low word before the closing fetch and the high word after it. A
// register or immediate source works the high word out after the fetch, from Dn as it then
// stands and the low word's Z left in sr; a memory source has the whole result and its flags
// before the fetch and carries the high word across it in alu_result.
#define T_ORL_N(z) 1
#define ORL_REG(cls)                                                \
    PRE_CLOSE                                                       \
    LOGIC_w(uint16_t(OPL_##cls | DN))                               \
    SET_LOW_w(DN, alu_result)                                       \
    FETCH(A + 1)                                                    \
    set_move_flags_l_high(uint16_t((DN | OPL_##cls) >> 16));        \
    IDLE(2)                                                         \
    decoded_opcode = ir;                                            \
    sample_interrupt();                                             \
    SET_HIGH(DN, alu_result)                                        \
    address_unit = pc + 2;                                          \
    IDLE(2)                                                         \
    FINISH
#define ORL_dn ORL_REG(dn)
#define ORL_imm ORL_REG(imm)
#define ORL_mem                                                     \
    PRE_CLOSE                                                       \
    LOGIC_w(uint16_t(data_in | DN))                                 \
    SET_LOW_w(DN, alu_result)                                       \
    set_move_flags_l_high(uint16_t(alu_operand | (DN >> 16)));      \
    CLOSE_LATE(A + 1)                                               \
    SET_HIGH(DN, alu_result)                                        \
    IDLE(2)                                                         \
    FINISH
#define T_ORL(z, cls) ORL_##cls

// Dn into memory: the step before the closing fetch, the sample and the write after it. A long
// writes the low result at EA + 2, works the high word out, then writes it at EA.
#define T_ORM_N_b 2
#define T_ORM_N_w 2
#define T_ORM_N_l 3
#define T_ORM_N(z) T_ORM_N_##z
#define ORM_BW(z)                                                    \
    ir = prefetch;                                                   \
    bus_address = address_unit;                                      \
    pc = address_unit;                                               \
    address_unit = temp_address;                                     \
    LOGIC_##z(OR_##z(data_in, uint16_t(DN)))                         \
    FETCH(A + 1)                                                     \
    bus_address = address_unit;                                      \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    data_out = OUT_##z(alu_result);                                  \
    address_unit = pc + 2;                                           \
    WR_##z(A + 2)                                                    \
    FINISH
#define ORM_b ORM_BW(b)
#define ORM_w ORM_BW(w)
#define ORM_l                                                        \
    ir = prefetch;                                                   \
    bus_address = address_unit;                                      \
    pc = address_unit;                                               \
    address_unit = temp_address;                                     \
    LOGIC_w(OR_w(data_in, uint16_t(DN)))                             \
    FETCH(A + 1)                                                     \
    bus_address = address_unit;                                      \
    data_out = alu_result;                                           \
    address_unit -= 2;                                               \
    set_move_flags_l_high(OR_w(alu_ext, uint16_t(DN >> 16)));        \
    WRITE_W(A + 2)                                                   \
    bus_address = address_unit;                                      \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    data_out = alu_result;                                           \
    address_unit = pc + 2;                                           \
    WRITE_W(A + 3)                                                   \
    FINISH
#define T_ORM(z, cls) ORM_##z

// DIVU and DIVS: the divide, then the closing fetch after an overflow (access A + 1) or after
// a result (A + 2), or the zero-divide trap (accesses A + 3 .. A + 9). The trap stacks the
// address of the next instruction and the SR with the divide's flags already in it.
#define T_DIVU_N(z) 9
#define T_DIVS_N(z) 9
#define DIV_TAIL(cls, divide)                                        \
    pc = address_unit;                                               \
    step_condition = divide(*this, OPW_##cls);                       \
    if (step_condition == div_zero) {                                \
        trap_enter(5);                                               \
        address_unit -= 2;                                           \
        pc = address_unit;                                           \
        IDLE(2)                                                      \
        trap_sequence(A + 2, false);                                 \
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
            trap_sequence(A + 2, true);                              \
            return;                                                  \
        }                                                            \
    }                                                                \
    BEGIN(resume)                                                    \
    SEQ_##z(src, L) tail(z, cls)                                     \
    END

#define FORM(name, z, src, cls, tail)                                          \
    void m68000_device::name##_start() { BODY(z, src, cls, tail, false) }     \
    void m68000_device::name##_resume() { BODY(z, src, cls, tail, true) }

// ---- SBCD ----

// SBCD Dy,Dx: flags before the closing fetch, Dx's low byte after it.
#define SBCD_DD_BODY(resume)                                         \
    BEGIN(resume)                                                    \
    PRE_CLOSE                                                        \
    bcd_sub(*this, int(dreg(reg_low()) & 0xFF), int(DN & 0xFF));     \
    CLOSE_LATE(1)                                                    \
    SET_LOW_b(DN, alu_result)                                        \
    IDLE(2)                                                          \
    FINISH                                                           \
    END
// SBCD -(Ay),-(Ax): Ax is read after Ay was stepped, so -(A0),-(A0) steps A0 twice.
#define SBCD_MM_BODY(resume)                                         \
    BEGIN(resume)                                                    \
    pc = address_unit;                                               \
    IDLE(2)                                                          \
    areg(reg_low()) -= BYTE_STEP(reg_low());                         \
    bus_address = areg(reg_low());                                   \
    address_unit = areg(reg_high()) - BYTE_STEP(reg_high());         \
    READ_B(1) data_in = bus_data;                                    \
    bus_address = address_unit;                                      \
    ir = prefetch;                                                   \
    alu_operand = data_in;                                           \
    temp_address = address_unit;                                     \
    areg(reg_high()) = address_unit;                                 \
    READ_B(2) data_in = bus_data;                                    \
    bcd_sub(*this, int(alu_operand & 0xFF), int(data_in & 0xFF));    \
    bus_address = pc;                                                \
    address_unit = temp_address;                                     \
    FETCH(3)                                                         \
    bus_address = address_unit;                                      \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    data_out = BYTE_BOTH(alu_result);                                \
    address_unit = pc + 2;                                           \
    WRITE_B(4)                                                       \
    FINISH                                                           \
    END

HANDLERS(sbcd_dn_dn, SBCD_DD_BODY)
HANDLERS(sbcd_predec_predec, SBCD_MM_BODY)

// ---- OR <ea>,Dn ----

FORM(or_b_dn_dn,         b, dn,      dn,  T_OR)
FORM(or_b_ind_dn,        b, ind,     mem, T_OR)
FORM(or_b_postinc_dn,    b, postinc, mem, T_OR)
FORM(or_b_predec_dn,     b, predec,  mem, T_OR)
FORM(or_b_disp_dn,       b, disp,    mem, T_OR)
FORM(or_b_index_dn,      b, index,   mem, T_OR)
FORM(or_b_absw_dn,       b, absw,    mem, T_OR)
FORM(or_b_absl_dn,       b, absl,    mem, T_OR)
FORM(or_b_pcdisp_dn,     b, pcdisp,  mem, T_OR)
FORM(or_b_pcindex_dn,    b, pcindex, mem, T_OR)
FORM(or_b_imm_dn,        b, imm,     imm, T_OR)
FORM(or_w_dn_dn,         w, dn,      dn,  T_OR)
FORM(or_w_ind_dn,        w, ind,     mem, T_OR)
FORM(or_w_postinc_dn,    w, postinc, mem, T_OR)
FORM(or_w_predec_dn,     w, predec,  mem, T_OR)
FORM(or_w_disp_dn,       w, disp,    mem, T_OR)
FORM(or_w_index_dn,      w, index,   mem, T_OR)
FORM(or_w_absw_dn,       w, absw,    mem, T_OR)
FORM(or_w_absl_dn,       w, absl,    mem, T_OR)
FORM(or_w_pcdisp_dn,     w, pcdisp,  mem, T_OR)
FORM(or_w_pcindex_dn,    w, pcindex, mem, T_OR)
FORM(or_w_imm_dn,        w, imm,     imm, T_OR)
FORM(or_l_dn_dn,         l, dn,      dn,  T_ORL)
FORM(or_l_ind_dn,        l, ind,     mem, T_ORL)
FORM(or_l_postinc_dn,    l, postinc, mem, T_ORL)
FORM(or_l_predec_dn,     l, predec,  mem, T_ORL)
FORM(or_l_disp_dn,       l, disp,    mem, T_ORL)
FORM(or_l_index_dn,      l, index,   mem, T_ORL)
FORM(or_l_absw_dn,       l, absw,    mem, T_ORL)
FORM(or_l_absl_dn,       l, absl,    mem, T_ORL)
FORM(or_l_pcdisp_dn,     l, pcdisp,  mem, T_ORL)
FORM(or_l_pcindex_dn,    l, pcindex, mem, T_ORL)
FORM(or_l_imm_dn,        l, imm,     imm, T_ORL)

// ---- DIVU.W, DIVS.W ----

FORM(divu_w_dn_dn,       w, dn,      dn,  T_DIVU)
FORM(divu_w_ind_dn,      w, ind,     mem, T_DIVU)
FORM(divu_w_postinc_dn,  w, postinc, mem, T_DIVU)
FORM(divu_w_predec_dn,   w, predec,  mem, T_DIVU)
FORM(divu_w_disp_dn,     w, disp,    mem, T_DIVU)
FORM(divu_w_index_dn,    w, index,   mem, T_DIVU)
FORM(divu_w_absw_dn,     w, absw,    mem, T_DIVU)
FORM(divu_w_absl_dn,     w, absl,    mem, T_DIVU)
FORM(divu_w_pcdisp_dn,   w, pcdisp,  mem, T_DIVU)
FORM(divu_w_pcindex_dn,  w, pcindex, mem, T_DIVU)
FORM(divu_w_imm_dn,      w, imm,     imm, T_DIVU)
FORM(divs_w_dn_dn,       w, dn,      dn,  T_DIVS)
FORM(divs_w_ind_dn,      w, ind,     mem, T_DIVS)
FORM(divs_w_postinc_dn,  w, postinc, mem, T_DIVS)
FORM(divs_w_predec_dn,   w, predec,  mem, T_DIVS)
FORM(divs_w_disp_dn,     w, disp,    mem, T_DIVS)
FORM(divs_w_index_dn,    w, index,   mem, T_DIVS)
FORM(divs_w_absw_dn,     w, absw,    mem, T_DIVS)
FORM(divs_w_absl_dn,     w, absl,    mem, T_DIVS)
FORM(divs_w_pcdisp_dn,   w, pcdisp,  mem, T_DIVS)
FORM(divs_w_pcindex_dn,  w, pcindex, mem, T_DIVS)
FORM(divs_w_imm_dn,      w, imm,     imm, T_DIVS)

// ---- OR Dn,<ea> ----

FORM(or_b_dn_ind,        b, ind,     mem, T_ORM)
FORM(or_b_dn_postinc,    b, postinc, mem, T_ORM)
FORM(or_b_dn_predec,     b, predec,  mem, T_ORM)
FORM(or_b_dn_disp,       b, disp,    mem, T_ORM)
FORM(or_b_dn_index,      b, index,   mem, T_ORM)
FORM(or_b_dn_absw,       b, absw,    mem, T_ORM)
FORM(or_b_dn_absl,       b, absl,    mem, T_ORM)
FORM(or_w_dn_ind,        w, ind,     mem, T_ORM)
FORM(or_w_dn_postinc,    w, postinc, mem, T_ORM)
FORM(or_w_dn_predec,     w, predec,  mem, T_ORM)
FORM(or_w_dn_disp,       w, disp,    mem, T_ORM)
FORM(or_w_dn_index,      w, index,   mem, T_ORM)
FORM(or_w_dn_absw,       w, absw,    mem, T_ORM)
FORM(or_w_dn_absl,       w, absl,    mem, T_ORM)
FORM(or_l_dn_ind,        l, ind,     mem, T_ORM)
FORM(or_l_dn_postinc,    l, postinc, mem, T_ORM)
FORM(or_l_dn_predec,     l, predec,  mem, T_ORM)
FORM(or_l_dn_disp,       l, disp,    mem, T_ORM)
FORM(or_l_dn_index,      l, index,   mem, T_ORM)
FORM(or_l_dn_absw,       l, absw,    mem, T_ORM)
FORM(or_l_dn_absl,       l, absl,    mem, T_ORM)
