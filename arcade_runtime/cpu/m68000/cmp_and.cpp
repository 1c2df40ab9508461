// Lines B and C: CMP, CMPA, CMPM, EOR, AND, MULU, MULS, ABCD and EXG.
//
// Most forms are an operand sequence followed by the form's own tail: the source sequence of
// the mode and size (extension words, then the operand read, high word first for a long), or,
// for EOR and AND into memory, the same sequence followed by the closing fetch and the write
// back to the same address (the low word first for a long). The tails differ in where the ALU
// step falls relative to the closing fetch and where interrupts are sampled:
//
//   CMP.B/W, AND.B/W <ea>,Dn, EOR.B/W Dn,Dn, CMPM   step, sample, fetch
//   CMP.L, CMPA, AND.L <ea>,Dn, EOR.L Dn,Dn,         step, fetch, sample (a long register
//   ABCD Dy,Dx, EXG                                   write may straddle the fetch)
//   EOR/AND Dn,<ea>, ABCD -(Ay),-(Ax)                 step, fetch, sample, write
//   MULU, MULS                                        set-up, fetch, multiply, sample
//
// A suspension at the closing fetch therefore finds the step done; the resume never repeats it.

#include "alu_tails.h"

namespace arcade_runtime {

namespace {
// The 32-bit compare, as two chained word subtractions leave it: N, V and C from the high
// word, Z only when both words are zero; alu_flags and alu_result keep the high word's own
// codes and difference. One 32-bit subtraction gives them all.
inline void compare_long(m68000_device& c, uint32_t s, uint32_t d) {
    uint32_t r;
    const uint16_t codes = m68000_detail::arith_flags<true, 31, false>(s, d, 0, r);
    const uint32_t staged = long_step_codes(uint32_t(c.sr & 0xFFF0) | (codes & 0x0F), codes, r);
    c.sr = uint16_t(staged);
    c.alu_flags = uint16_t(staged >> 16);
    c.alu_result = uint16_t(r >> 16);
}

// Decimal add of two bytes with X as carry in, adjusted digit by digit from the plain sum;
// bytes that are not BCD go through the same adjustments. Z is only ever cleared.
inline void bcd_add(m68000_device& c, unsigned s, unsigned d) {
    const unsigned x = (c.sr >> 4) & 1;
    const unsigned b = s + d + x;
    unsigned r = ((s & 15) + (d & 15) + x) >= 10 ? b + 6 : b;
    if (r >= 0xA0) r += 0x60;
    c.alu_result = uint16_t(r);
    c.alu_flags = uint16_t((r >= 0x100 ? 0x11 : 0) | ((r & 0x80) ? 0x08 : 0) | ((r & 0xFF) ? 0 : 0x04) |
                           ((r & ~b & 0x80) ? 0x02 : 0));
    c.sr = uint16_t((c.sr & 0xFFE0) | (c.alu_flags & 0x1B) | (c.sr & c.alu_flags & 0x04));
}

// The shift-and-add loops of the multiplies make no access, so all that shows of them is the
// product (high word in alu_result, low word in alu_ext) and their time: 2 cycles for each of
// the 16 shift steps and for each add step (MULU: one per set multiplier bit) or add or
// subtract step (MULS: one per position whose Booth pair s(k), s(k-1) differs, s(-1) = 0).
inline void mulu_loop(m68000_device& c) {
    const uint32_t p = uint32_t(c.alu_operand) * c.alu_ext;
    c.icount -= 2 * (16 + set_bits16(c.alu_ext));
    c.alu_result = uint16_t(p >> 16);
    c.alu_ext = uint16_t(p);
}
inline void muls_loop(m68000_device& c) {
    const unsigned s = c.alu_ext;
    const uint32_t p = uint32_t(int32_t(int16_t(c.alu_operand)) * int32_t(int16_t(s)));
    c.icount -= 2 * (16 + set_bits16((s ^ (s << 1)) & 0xFFFFu));
    c.alu_result = uint16_t(p >> 16);
    c.alu_ext = uint16_t(p);
}
// alu_flags shows N, or else the high word's Z.
inline void multiply_flags(m68000_device& c, uint32_t p) {
    c.alu_flags = uint16_t((c.sr & 0x10) | ((p & 0x80000000u) ? 0x08 : (p >> 16) ? 0 : 0x04));
    c.sr = uint16_t((c.sr & 0xFFF0) | ((p & 0x80000000u) ? 0x08 : 0) | (p ? 0 : 0x04));
}
}  // namespace

// ---- the family's own operand sequences (the rest come from alu_tails.h) ----

// -(An) puts the closing fetch's address back in the address unit before the read.
#define S_predec(z, L)                                       \
    pc = address_unit;                                       \
    IDLE(2)                                                  \
    areg(reg_low()) -= OPERAND_STEP_##z(reg_low());          \
    bus_address = temp_address = areg(reg_low());            \
    address_unit = pc;                                       \
    OPERAND_READ_##z(1) data_in = bus_data;
// The absolute modes leave their address in the address unit as well as in temp_address.
#define S_absw(z, L) OPERAND_ABSW(OPERAND_READ_##z, temp_address = address_unit =, )
#define S_absl(z, L) OPERAND_ABSL(OPERAND_READ_##z, temp_address = address_unit =, )
#define LS_absw(L) OPERAND_L_ABSW(LS_HI, temp_address = address_unit =, temp_address =, )
#define LS_absl(L) OPERAND_L_ABSL(LS_HI, temp_address =, )

// Byte and word compare: N, Z, V and C from the difference, X kept.
#define SUB_b(a, b)                                                  \
    set_flags_sub8(uint16_t((a) & 0xFF), uint16_t((b) & 0xFF));      \
    sr = uint16_t((sr & 0xFFF0) | (alu_flags & 0x0F));
#define SUB_w(a, b)                                                  \
    set_flags_sub16(uint16_t(a), uint16_t(b));                       \
    sr = uint16_t((sr & 0xFFF0) | (alu_flags & 0x0F));

#define EOR_b(a, b) uint16_t(((a) ^ (b)) & 0xFF)
#define EOR_w(a, b) uint16_t((a) ^ (b))
#define AND_b(a, b) uint16_t((a) & (b))
#define AND_w(a, b) uint16_t((a) & (b))

// ---- tails: name(z, cls), with name##_N(z) their number of accesses ----

#define T_CMP_N(z) 1
#define T_CMP(z, cls)                                        \
    SUB_##z(OPW_##cls, DN)                                   \
    CLOSE(A + 1)

#define CMP_SRC_l(cls) OPL_##cls
#define CMPA_SRC_w(cls) sx16(OPW_##cls)
#define CMPA_SRC_l(cls) OPL_##cls
#define T_CMPL_N(z) 1
#define T_CMPL(z, cls)                                       \
    PRE_CLOSE                                                \
    compare_long(*this, CMP_SRC_##z(cls), DN);               \
    CLOSE_LATE(A + 1)                                        \
    IDLE(2)                                                  \
    FINISH
// The address register is read whole at the compare, after any step the source made to it.
#define T_CMPA_N(z) 1
#define T_CMPA(z, cls)                                       \
    PRE_CLOSE                                                \
    compare_long(*this, CMPA_SRC_##z(cls), areg(reg_high())); \
    CLOSE_LATE(A + 1)                                        \
    IDLE(2)                                                  \
    FINISH

// AND.B into Dn takes the low bytes alone, so its result word is the byte zero-extended; AND.B
// into memory takes the read's word and Dn's low word whole, writing only the low byte.
#define AND_DN_b(a, b) uint16_t((a) & (b) & 0xFF)
#define AND_DN_w(a, b) AND_w(a, b)
#define T_AND_N(z) 1
#define T_AND(z, cls) LOGIC_TO_DN(z, cls, AND_DN)

#define T_ANDL_N(z) 1
#define ANDL_dn LOGIC_L_REG(DN, OPL_dn, &, A + 1)
#define ANDL_imm LOGIC_L_REG(DN, OPL_imm, &, A + 1)
#define ANDL_mem LOGIC_L_MEM(&)
#define T_ANDL(z, cls) ANDL_##cls

#define T_EORM_N(z) RMW_N_##z
#define T_EORM(z, cls) RMW_##z(EOR)
#define T_ANDM_N(z) RMW_N_##z
#define T_ANDM(z, cls) RMW_##z(AND)

// MULU and MULS: the set-up clears Dn's low word and holds everything the multiply needs; the
// closing fetch leaves pc alone, and pc, address_unit and decoded_opcode are rebuilt from the
// fetch address at the end. A suspension at the fetch resumes from those fields alone.
#define T_MUL_N(z) 1
#define MUL_TAIL(cls, loop)                                          \
    bus_address = address_unit;                                      \
    ir = prefetch;                                                   \
    alu_operand = uint16_t(DN);                                      \
    alu_ext = OPW_##cls;                                             \
    temp_address = address_unit;                                     \
    address_unit = sx16(opcode_constant);                            \
    alu_result = 0;                                                  \
    alu_flags = uint16_t((sr & 0x10) | 0x04);                        \
    sr = uint16_t((sr & 0xFFF0) | 0x04);                             \
    step_condition = alu_ext & 1;                                    \
    DN &= 0xFFFF0000u;                                               \
    FETCH(A + 1)                                                     \
    loop(*this);                                                     \
    step_condition = 0;                                              \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    pc = temp_address;                                               \
    DN = uint32_t(alu_result) << 16 | alu_ext;                       \
    address_unit = temp_address + 2;                                 \
    multiply_flags(*this, DN);                                       \
    IDLE(2)                                                          \
    FINISH
#define T_MULU_N(z) 1
#define T_MULU(z, cls) MUL_TAIL(cls, mulu_loop)
#define T_MULS_N(z) 1
#define T_MULS(z, cls) MUL_TAIL(cls, muls_loop)

// A form: its operand sequence of size z and mode src, then its tail.
#define BODY(z, src, cls, tail, resume)                              \
    constexpr unsigned A = ACC_##z(ea::src);                         \
    [[maybe_unused]] constexpr unsigned L = A + tail##_N(z) + 1;     \
    BEGIN(resume)                                                    \
    SEQ_##z(src, L) tail(z, cls)                                     \
    END

// ---- forms with sequences of their own ----

// EOR Dn,Dy: the byte or word lands in Dy before the closing fetch; a long writes its low word
// before it and its high word after it.
#define EOR_DD_BODY(z, resume)                                       \
    BEGIN(resume)                                                    \
    LOGIC_##z(EOR_##z(uint16_t(dreg(reg_low())), uint16_t(DN)))      \
    SET_LOW_##z(dreg(reg_low()), alu_result)                         \
    CLOSE(1)                                                         \
    END
#define EOR_L_DD_BODY(resume)                                        \
    BEGIN(resume)                                                    \
    LOGIC_L_REG(dreg(reg_low()), DN, ^, 1)                           \
    END

// CMPM (Ay)+,(Ax)+: Ay steps before each of its reads; Ax's stepped value waits in
// address_unit and lands only after its last read, so (A0)+,(A0)+ reads on from where the
// source left A0.
#define CMPM_BODY(z, resume)                                         \
    BEGIN(resume)                                                    \
    bus_address = areg(reg_low());                                   \
    pc = address_unit;                                               \
    areg(reg_low()) += OPERAND_STEP_##z(reg_low());                  \
    temp_address = areg(reg_low());                                  \
    address_unit = temp_address + 2;                                 \
    OPERAND_READ_##z(1) data_in = bus_data;                          \
    bus_address = areg(reg_high());                                  \
    ir = prefetch;                                                   \
    address_unit = areg(reg_high()) + OPERAND_STEP_##z(reg_high());  \
    alu_result = data_in;                                            \
    OPERAND_READ_##z(2) data_in = bus_data;                          \
    bus_address = pc;                                                \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    areg(reg_high()) = address_unit;                                 \
    address_unit = pc + 2;                                           \
    SUB_##z(alu_result, data_in)                                     \
    FETCH(3)                                                         \
    FINISH                                                           \
    END
#define CMPM_L_BODY(resume)                                                  \
    BEGIN(resume)                                                            \
    bus_address = areg(reg_low());                                           \
    pc = address_unit;                                                       \
    areg(reg_low()) += 2;                                                    \
    temp_address = areg(reg_low());                                          \
    address_unit = temp_address + 2;                                         \
    READ_W(1) data_in = bus_data;                                            \
    bus_address = temp_address;                                              \
    alu_operand = data_in;                                                   \
    areg(reg_low()) = address_unit;                                          \
    READ_W(2) data_in = bus_data;                                            \
    bus_address = areg(reg_high());                                          \
    ir = prefetch;                                                           \
    address_unit = areg(reg_high()) + 2;                                     \
    alu_result = data_in;                                                    \
    READ_W(3) data_in = bus_data;                                            \
    bus_address = address_unit;                                              \
    alu_ext = data_in;                                                       \
    address_unit += 2;                                                       \
    READ_W(4) data_in = bus_data;                                            \
    bus_address = pc;                                                        \
    areg(reg_high()) = address_unit;                                         \
    address_unit = pc + 2;                                                   \
    decoded_opcode = ir;                                                     \
    sample_interrupt();                                                      \
    compare_long(*this, uint32_t(alu_operand) << 16 | alu_result, uint32_t(alu_ext) << 16 | data_in); \
    FETCH(5)                                                                 \
    FINISH                                                                   \
    END

#define ABCD_STEP(s, d) bcd_add(*this, s, d);
#define ABCD_DD_BODY(resume) BCD_DD_BODY(ABCD_STEP, resume)
#define ABCD_MM_BODY(resume) BCD_MM_BODY(ABCD_STEP, resume)

// EXG: the registers swap before the closing fetch; a resume behind it does not swap again.
#define EXG_BODY(rx, ry, resume)                                     \
    BEGIN(resume)                                                    \
    PRE_CLOSE                                                        \
    {                                                                \
        const uint32_t v = rx;                                       \
        rx = ry;                                                     \
        ry = v;                                                      \
    }                                                                \
    CLOSE_LATE(1)                                                    \
    IDLE(2)                                                          \
    FINISH                                                           \
    END

#define OWN(name, body, ...)                                                     \
    START_HANDLER(name, body(__VA_ARGS__ __VA_OPT__(,) false))                   \
    void m68000_device::name##_resume() { body(__VA_ARGS__ __VA_OPT__(,) true) }

// ---- line B ----

DATA_SOURCE_FORMS(cmp, b, dn, T_CMP)
ALL_SOURCE_FORMS(cmp, w, dn, T_CMP)
ALL_SOURCE_FORMS(cmp, l, dn, T_CMPL)
ALL_SOURCE_FORMS(cmpa, w, an, T_CMPA)
ALL_SOURCE_FORMS(cmpa, l, an, T_CMPA)

OWN(eor_b_dn_dn, EOR_DD_BODY, b)
OWN(eor_w_dn_dn, EOR_DD_BODY, w)
OWN(eor_l_dn_dn, EOR_L_DD_BODY)
MEMORY_DEST_FORMS(eor, b, T_EORM)
MEMORY_DEST_FORMS(eor, w, T_EORM)
MEMORY_DEST_FORMS(eor, l, T_EORM)

OWN(cmpm_b_postinc_postinc, CMPM_BODY, b)
OWN(cmpm_w_postinc_postinc, CMPM_BODY, w)
OWN(cmpm_l_postinc_postinc, CMPM_L_BODY)

// ---- line C ----

DATA_SOURCE_FORMS(and, b, dn, T_AND)
DATA_SOURCE_FORMS(and, w, dn, T_AND)
DATA_SOURCE_FORMS(and, l, dn, T_ANDL)
DATA_SOURCE_FORMS(mulu, w, dn, T_MULU)
DATA_SOURCE_FORMS(muls, w, dn, T_MULS)
OWN(abcd_dn_dn, ABCD_DD_BODY)
OWN(abcd_predec_predec, ABCD_MM_BODY)
MEMORY_DEST_FORMS(and, b, T_ANDM)
MEMORY_DEST_FORMS(and, w, T_ANDM)
MEMORY_DEST_FORMS(and, l, T_ANDM)
OWN(exg_dn_dn, EXG_BODY, dreg(reg_high()), dreg(reg_low()))
OWN(exg_an_an, EXG_BODY, areg(reg_high()), areg(reg_low()))
OWN(exg_dn_an, EXG_BODY, dreg(reg_high()), areg(reg_low()))

}  // namespace arcade_runtime
