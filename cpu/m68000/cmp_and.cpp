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
#include <bit>

#include "cpu/m68000/move_common.h"

namespace {
// The 32-bit compare as two chained word subtractions: N, V and C from the high word, Z only
// when both words are zero. alu_flags keeps the high word's own codes.
inline void compare_long(m68000_device& c, uint32_t s, uint32_t d) {
    c.set_flags_sub16(uint16_t(s), uint16_t(d));
    const uint16_t low_z = c.alu_flags & 0x04;
    c.set_flags_sub16_borrow(uint16_t(s >> 16), uint16_t(d >> 16));
    c.sr = uint16_t((c.sr & 0xFFF0) | (c.alu_flags & 0x0B) | (low_z & c.alu_flags));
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
    c.icount -= 2 * (16 + std::popcount(unsigned(c.alu_ext)));
    c.alu_result = uint16_t(p >> 16);
    c.alu_ext = uint16_t(p);
}
inline void muls_loop(m68000_device& c) {
    const unsigned s = c.alu_ext;
    const uint32_t p = uint32_t(int32_t(int16_t(c.alu_operand)) * int32_t(int16_t(s)));
    c.icount -= 2 * (16 + std::popcount((s ^ (s << 1)) & 0xFFFFu));
    c.alu_result = uint16_t(p >> 16);
    c.alu_ext = uint16_t(p);
}
// alu_flags shows N, or else the high word's Z.
inline void multiply_flags(m68000_device& c, uint32_t p) {
    c.alu_flags = uint16_t((c.sr & 0x10) | ((p & 0x80000000u) ? 0x08 : (p >> 16) ? 0 : 0x04));
    c.sr = uint16_t((c.sr & 0xFFF0) | ((p & 0x80000000u) ? 0x08 : 0) | (p ? 0 : 0x04));
}
}  // namespace

// ---- operand sequences: accesses 1..A; L is the long-index step pair ----
// Byte and word sequences leave the operand in data_in (an immediate in temp_data) and the
// address in temp_address; long ones the high word in alu_operand and alu_ext, the low word in
// data_in and EA + 2 in temp_address. Both leave address_unit at the closing fetch's address.

#define RD_b OPERAND_READ_b
#define RD_w OPERAND_READ_w
#define WR_b OPERAND_WRITE_b
#define WR_w OPERAND_WRITE_w
#define STEP_b OPERAND_STEP_b
#define STEP_w OPERAND_STEP_w
#define ACC_b word_operand_accesses
#define ACC_w word_operand_accesses
#define ACC_l long_operand_accesses

#define S_dn(z, L)
#define S_an(z, L)
#define S_ind(z, L) OPERAND_IND(OPERAND_READ_##z, temp_address =, )
// The register steps before the read, so a fault at an odd address leaves it stepped; both
// leave address_unit at the closing fetch's address.
#define S_postinc(z, L)                                      \
    bus_address = temp_address = areg(reg_low());            \
    areg(reg_low()) += STEP_##z(reg_low());                  \
    address_unit = pc + 2;                                   \
    RD_##z(1) data_in = bus_data;
#define S_predec(z, L)                                       \
    pc = address_unit;                                       \
    IDLE(2)                                                  \
    areg(reg_low()) -= STEP_##z(reg_low());                  \
    bus_address = temp_address = areg(reg_low());            \
    address_unit = pc;                                       \
    RD_##z(1) data_in = bus_data;
#define S_disp(z, L) OPERAND_DISPLACED(areg(reg_low()), OPERAND_READ_##z, temp_address =, )
#define S_index(z, L) OPERAND_INDEXED(areg(reg_low()), OPERAND_READ_##z, L, temp_address =, )
#define S_pcdisp(z, L) OPERAND_DISPLACED(pc, OPERAND_READ_PC_##z, temp_address =, )
#define S_pcindex(z, L) OPERAND_INDEXED(pc, OPERAND_READ_PC_##z, L, temp_address =, )
#define S_absw(z, L) OPERAND_ABSW(OPERAND_READ_##z, temp_address = address_unit =, )
#define S_absl(z, L) OPERAND_ABSL(OPERAND_READ_##z, temp_address = address_unit =, )
#define S_imm(z, L) OPERAND_IMM

// Long: the high word is kept in alu_operand and alu_ext, the second read's address (EA + 2)
// in temp_address.
#define LS_HI data_in = alu_operand = alu_ext = bus_data;
#define LS_dn(L)
#define LS_an(L)
#define LS_ind(L) OPERAND_L_IND(LS_HI, temp_address =, )
#define LS_postinc(L) OPERAND_L_POSTINC(LS_HI, temp_address =, )
#define LS_predec(L) OPERAND_L_PREDEC(LS_HI, temp_address =, )
#define LS_disp(L) OPERAND_L_DISPLACED(areg(reg_low()), READ_W, LS_HI, temp_address =, )
#define LS_index(L) OPERAND_L_INDEXED(areg(reg_low()), READ_W, L, LS_HI, temp_address =, )
#define LS_pcdisp(L) OPERAND_L_DISPLACED(pc, READ_W_PC, LS_HI, temp_address =, )
#define LS_pcindex(L) OPERAND_L_INDEXED(pc, READ_W_PC, L, LS_HI, temp_address =, )
#define LS_absw(L) OPERAND_L_ABSW(LS_HI, temp_address = address_unit =, temp_address =, )
#define LS_absl(L) OPERAND_L_ABSL(LS_HI, temp_address =, )
#define LS_imm(L) OPERAND_L_IMM

#define SEQ_b(src, L) S_##src(b, L)
#define SEQ_w(src, L) S_##src(w, L)
#define SEQ_l(src, L) LS_##src(L)

// The source operand as the sequence left it, by class: the low word (OPW) or all 32 bits (OPL).
#define OPW_dn uint16_t(dreg(reg_low()))
#define OPW_an uint16_t(areg(reg_low()))
#define OPW_mem data_in
#define OPW_imm uint16_t(temp_data)
#define OPL_dn dreg(reg_low())
#define OPL_an areg(reg_low())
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

// Byte and word compare: N, Z, V and C from the difference, X kept.
#define SUB_b(a, b)                                                  \
    set_flags_sub8(uint16_t((a) & 0xFF), uint16_t((b) & 0xFF));      \
    sr = uint16_t((sr & 0xFFF0) | (alu_flags & 0x0F));
#define SUB_w(a, b)                                                  \
    set_flags_sub16(uint16_t(a), uint16_t(b));                       \
    sr = uint16_t((sr & 0xFFF0) | (alu_flags & 0x0F));

// Logic steps: the result word (a byte result of EOR zero-extended), N and Z from it, V and C
// cleared, X kept; the move flag rule is exactly that.
#define EOR_b(a, b) uint16_t(((a) ^ (b)) & 0xFF)
#define EOR_w(a, b) uint16_t((a) ^ (b))
#define AND_b(a, b) uint16_t((a) & (b))
#define AND_w(a, b) uint16_t((a) & (b))
#define LOGIC_b(r) set_move_flags_b(r);
#define LOGIC_w(r) set_move_flags_w(r);
#define BYTE_BOTH(r) uint16_t(((r) & 0xFF) * 0x0101)
#define OUT_b(r) BYTE_BOTH(r)
#define OUT_w(r) (r)
#define SET_LOW_b(reg, r) reg = (reg & ~0xFFu) | ((r) & 0xFF);
#define SET_LOW_w(reg, r) reg = (reg & 0xFFFF0000u) | (r);
#define SET_HIGH(reg, r) reg = (reg & 0xFFFFu) | uint32_t(r) << 16;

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

#define T_AND_N(z) 1
#define T_AND(z, cls)                                        \
    LOGIC_##z(AND_##z(OPW_##cls, uint16_t(DN)))              \
    SET_LOW_##z(DN, alu_result)                              \
    CLOSE(A + 1)

// AND.L into Dn writes the low word before the closing fetch and the high word after it. A
// register or immediate source works the high word out after the fetch, from Dn as it then
// stands and the low word's Z left in sr; a memory source has the whole result and its flags
// before the fetch and carries the high word across it in alu_result.
#define T_ANDL_N(z) 1
#define ANDL_REG(cls)                                               \
    PRE_CLOSE                                                       \
    LOGIC_w(uint16_t(OPL_##cls & DN))                               \
    SET_LOW_w(DN, alu_result)                                       \
    FETCH(A + 1)                                                    \
    set_move_flags_l_high(uint16_t((DN & OPL_##cls) >> 16));        \
    IDLE(2)                                                         \
    decoded_opcode = ir;                                            \
    sample_interrupt();                                             \
    SET_HIGH(DN, alu_result)                                        \
    address_unit = pc + 2;                                          \
    IDLE(2)                                                         \
    FINISH
#define ANDL_dn ANDL_REG(dn)
#define ANDL_imm ANDL_REG(imm)
#define ANDL_mem                                                    \
    PRE_CLOSE                                                       \
    LOGIC_w(uint16_t(data_in & DN))                                 \
    SET_LOW_w(DN, alu_result)                                       \
    set_move_flags_l_high(uint16_t(alu_operand & (DN >> 16)));      \
    CLOSE_LATE(A + 1)                                               \
    SET_HIGH(DN, alu_result)                                        \
    IDLE(2)                                                         \
    FINISH
#define T_ANDL(z, cls) ANDL_##cls

// Dn into memory: the step before the closing fetch, the sample and the write after it. A long
// writes the low result at EA + 2, works the high word out, then writes it at EA.
#define RMW_N_b 2
#define RMW_N_w 2
#define RMW_N_l 3
#define RMW_BW(z, OP)                                                \
    ir = prefetch;                                                   \
    bus_address = address_unit;                                      \
    pc = address_unit;                                               \
    address_unit = temp_address;                                     \
    LOGIC_##z(OP##_##z(data_in, uint16_t(DN)))                       \
    FETCH(A + 1)                                                     \
    bus_address = address_unit;                                      \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    data_out = OUT_##z(alu_result);                                  \
    address_unit = pc + 2;                                           \
    WR_##z(A + 2)                                                    \
    FINISH
#define RMW_b(OP) RMW_BW(b, OP)
#define RMW_w(OP) RMW_BW(w, OP)
#define RMW_l(OP)                                                    \
    ir = prefetch;                                                   \
    bus_address = address_unit;                                      \
    pc = address_unit;                                               \
    address_unit = temp_address;                                     \
    LOGIC_w(OP##_w(data_in, uint16_t(DN)))                           \
    FETCH(A + 1)                                                     \
    bus_address = address_unit;                                      \
    data_out = alu_result;                                           \
    address_unit -= 2;                                               \
    set_move_flags_l_high(OP##_w(alu_ext, uint16_t(DN >> 16)));      \
    WRITE_W(A + 2)                                                   \
    bus_address = address_unit;                                      \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    data_out = alu_result;                                           \
    address_unit = pc + 2;                                           \
    WRITE_W(A + 3)                                                   \
    FINISH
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

#define FORM(name, z, src, cls, tail)                                          \
    void m68000_device::name##_start() { BODY(z, src, cls, tail, false) }     \
    void m68000_device::name##_resume() { BODY(z, src, cls, tail, true) }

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
    PRE_CLOSE                                                        \
    LOGIC_w(uint16_t(dreg(reg_low()) ^ DN))                          \
    SET_LOW_w(dreg(reg_low()), alu_result)                           \
    FETCH(1)                                                         \
    set_move_flags_l_high(uint16_t((dreg(reg_low()) ^ DN) >> 16));   \
    IDLE(2)                                                          \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    SET_HIGH(dreg(reg_low()), alu_result)                            \
    address_unit = pc + 2;                                           \
    IDLE(2)                                                          \
    FINISH                                                           \
    END

// CMPM (Ay)+,(Ax)+: Ay steps before each of its reads; Ax's stepped value waits in
// address_unit and lands only after its last read, so (A0)+,(A0)+ reads on from where the
// source left A0.
#define CMPM_BODY(z, resume)                                         \
    BEGIN(resume)                                                    \
    bus_address = areg(reg_low());                                   \
    pc = address_unit;                                               \
    areg(reg_low()) += STEP_##z(reg_low());                          \
    temp_address = areg(reg_low());                                  \
    address_unit = temp_address + 2;                                 \
    RD_##z(1) data_in = bus_data;                                    \
    bus_address = areg(reg_high());                                  \
    ir = prefetch;                                                   \
    address_unit = areg(reg_high()) + STEP_##z(reg_high());          \
    alu_result = data_in;                                            \
    RD_##z(2) data_in = bus_data;                                    \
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

// ABCD Dy,Dx: flags before the closing fetch, Dx's low byte after it.
#define ABCD_DD_BODY(resume)                                         \
    BEGIN(resume)                                                    \
    PRE_CLOSE                                                        \
    bcd_add(*this, dreg(reg_low()) & 0xFF, DN & 0xFF);               \
    CLOSE_LATE(1)                                                    \
    SET_LOW_b(DN, alu_result)                                        \
    IDLE(2)                                                          \
    FINISH                                                           \
    END
// ABCD -(Ay),-(Ax): Ax is read after Ay was stepped, so -(A0),-(A0) steps A0 twice.
#define ABCD_MM_BODY(resume)                                         \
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
    bcd_add(*this, alu_operand & 0xFF, data_in & 0xFF);              \
    bus_address = pc;                                                \
    address_unit = temp_address;                                     \
    FETCH(3)                                                         \
    bus_address = address_unit;                                      \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    data_out = BYTE_BOTH(alu_result);                              \
    address_unit = pc + 2;                                           \
    WRITE_B(4)                                                       \
    FINISH                                                           \
    END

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
    void m68000_device::name##_start() { body(__VA_ARGS__ __VA_OPT__(,) false) } \
    void m68000_device::name##_resume() { body(__VA_ARGS__ __VA_OPT__(,) true) }

// ---- line B ----

FORM(cmp_b_dn_dn,        b, dn,      dn,  T_CMP)
FORM(cmp_b_ind_dn,       b, ind,     mem, T_CMP)
FORM(cmp_b_postinc_dn,   b, postinc, mem, T_CMP)
FORM(cmp_b_predec_dn,    b, predec,  mem, T_CMP)
FORM(cmp_b_disp_dn,      b, disp,    mem, T_CMP)
FORM(cmp_b_index_dn,     b, index,   mem, T_CMP)
FORM(cmp_b_absw_dn,      b, absw,    mem, T_CMP)
FORM(cmp_b_absl_dn,      b, absl,    mem, T_CMP)
FORM(cmp_b_pcdisp_dn,    b, pcdisp,  mem, T_CMP)
FORM(cmp_b_pcindex_dn,   b, pcindex, mem, T_CMP)
FORM(cmp_b_imm_dn,       b, imm,     imm, T_CMP)
FORM(cmp_w_dn_dn,        w, dn,      dn,  T_CMP)
FORM(cmp_w_an_dn,        w, an,      an,  T_CMP)
FORM(cmp_w_ind_dn,       w, ind,     mem, T_CMP)
FORM(cmp_w_postinc_dn,   w, postinc, mem, T_CMP)
FORM(cmp_w_predec_dn,    w, predec,  mem, T_CMP)
FORM(cmp_w_disp_dn,      w, disp,    mem, T_CMP)
FORM(cmp_w_index_dn,     w, index,   mem, T_CMP)
FORM(cmp_w_absw_dn,      w, absw,    mem, T_CMP)
FORM(cmp_w_absl_dn,      w, absl,    mem, T_CMP)
FORM(cmp_w_pcdisp_dn,    w, pcdisp,  mem, T_CMP)
FORM(cmp_w_pcindex_dn,   w, pcindex, mem, T_CMP)
FORM(cmp_w_imm_dn,       w, imm,     imm, T_CMP)
FORM(cmp_l_dn_dn,        l, dn,      dn,  T_CMPL)
FORM(cmp_l_an_dn,        l, an,      an,  T_CMPL)
FORM(cmp_l_ind_dn,       l, ind,     mem, T_CMPL)
FORM(cmp_l_postinc_dn,   l, postinc, mem, T_CMPL)
FORM(cmp_l_predec_dn,    l, predec,  mem, T_CMPL)
FORM(cmp_l_disp_dn,      l, disp,    mem, T_CMPL)
FORM(cmp_l_index_dn,     l, index,   mem, T_CMPL)
FORM(cmp_l_absw_dn,      l, absw,    mem, T_CMPL)
FORM(cmp_l_absl_dn,      l, absl,    mem, T_CMPL)
FORM(cmp_l_pcdisp_dn,    l, pcdisp,  mem, T_CMPL)
FORM(cmp_l_pcindex_dn,   l, pcindex, mem, T_CMPL)
FORM(cmp_l_imm_dn,       l, imm,     imm, T_CMPL)
FORM(cmpa_w_dn_an,       w, dn,      dn,  T_CMPA)
FORM(cmpa_w_an_an,       w, an,      an,  T_CMPA)
FORM(cmpa_w_ind_an,      w, ind,     mem, T_CMPA)
FORM(cmpa_w_postinc_an,  w, postinc, mem, T_CMPA)
FORM(cmpa_w_predec_an,   w, predec,  mem, T_CMPA)
FORM(cmpa_w_disp_an,     w, disp,    mem, T_CMPA)
FORM(cmpa_w_index_an,    w, index,   mem, T_CMPA)
FORM(cmpa_w_absw_an,     w, absw,    mem, T_CMPA)
FORM(cmpa_w_absl_an,     w, absl,    mem, T_CMPA)
FORM(cmpa_w_pcdisp_an,   w, pcdisp,  mem, T_CMPA)
FORM(cmpa_w_pcindex_an,  w, pcindex, mem, T_CMPA)
FORM(cmpa_w_imm_an,      w, imm,     imm, T_CMPA)
FORM(cmpa_l_dn_an,       l, dn,      dn,  T_CMPA)
FORM(cmpa_l_an_an,       l, an,      an,  T_CMPA)
FORM(cmpa_l_ind_an,      l, ind,     mem, T_CMPA)
FORM(cmpa_l_postinc_an,  l, postinc, mem, T_CMPA)
FORM(cmpa_l_predec_an,   l, predec,  mem, T_CMPA)
FORM(cmpa_l_disp_an,     l, disp,    mem, T_CMPA)
FORM(cmpa_l_index_an,    l, index,   mem, T_CMPA)
FORM(cmpa_l_absw_an,     l, absw,    mem, T_CMPA)
FORM(cmpa_l_absl_an,     l, absl,    mem, T_CMPA)
FORM(cmpa_l_pcdisp_an,   l, pcdisp,  mem, T_CMPA)
FORM(cmpa_l_pcindex_an,  l, pcindex, mem, T_CMPA)
FORM(cmpa_l_imm_an,      l, imm,     imm, T_CMPA)

OWN(eor_b_dn_dn, EOR_DD_BODY, b)
OWN(eor_w_dn_dn, EOR_DD_BODY, w)
OWN(eor_l_dn_dn, EOR_L_DD_BODY)
FORM(eor_b_dn_ind,       b, ind,     mem, T_EORM)
FORM(eor_b_dn_postinc,   b, postinc, mem, T_EORM)
FORM(eor_b_dn_predec,    b, predec,  mem, T_EORM)
FORM(eor_b_dn_disp,      b, disp,    mem, T_EORM)
FORM(eor_b_dn_index,     b, index,   mem, T_EORM)
FORM(eor_b_dn_absw,      b, absw,    mem, T_EORM)
FORM(eor_b_dn_absl,      b, absl,    mem, T_EORM)
FORM(eor_w_dn_ind,       w, ind,     mem, T_EORM)
FORM(eor_w_dn_postinc,   w, postinc, mem, T_EORM)
FORM(eor_w_dn_predec,    w, predec,  mem, T_EORM)
FORM(eor_w_dn_disp,      w, disp,    mem, T_EORM)
FORM(eor_w_dn_index,     w, index,   mem, T_EORM)
FORM(eor_w_dn_absw,      w, absw,    mem, T_EORM)
FORM(eor_w_dn_absl,      w, absl,    mem, T_EORM)
FORM(eor_l_dn_ind,       l, ind,     mem, T_EORM)
FORM(eor_l_dn_postinc,   l, postinc, mem, T_EORM)
FORM(eor_l_dn_predec,    l, predec,  mem, T_EORM)
FORM(eor_l_dn_disp,      l, disp,    mem, T_EORM)
FORM(eor_l_dn_index,     l, index,   mem, T_EORM)
FORM(eor_l_dn_absw,      l, absw,    mem, T_EORM)
FORM(eor_l_dn_absl,      l, absl,    mem, T_EORM)

OWN(cmpm_b_postinc_postinc, CMPM_BODY, b)
OWN(cmpm_w_postinc_postinc, CMPM_BODY, w)
OWN(cmpm_l_postinc_postinc, CMPM_L_BODY)

// ---- line C ----

FORM(and_b_dn_dn,        b, dn,      dn,  T_AND)
FORM(and_b_ind_dn,       b, ind,     mem, T_AND)
FORM(and_b_postinc_dn,   b, postinc, mem, T_AND)
FORM(and_b_predec_dn,    b, predec,  mem, T_AND)
FORM(and_b_disp_dn,      b, disp,    mem, T_AND)
FORM(and_b_index_dn,     b, index,   mem, T_AND)
FORM(and_b_absw_dn,      b, absw,    mem, T_AND)
FORM(and_b_absl_dn,      b, absl,    mem, T_AND)
FORM(and_b_pcdisp_dn,    b, pcdisp,  mem, T_AND)
FORM(and_b_pcindex_dn,   b, pcindex, mem, T_AND)
FORM(and_b_imm_dn,       b, imm,     imm, T_AND)
FORM(and_w_dn_dn,        w, dn,      dn,  T_AND)
FORM(and_w_ind_dn,       w, ind,     mem, T_AND)
FORM(and_w_postinc_dn,   w, postinc, mem, T_AND)
FORM(and_w_predec_dn,    w, predec,  mem, T_AND)
FORM(and_w_disp_dn,      w, disp,    mem, T_AND)
FORM(and_w_index_dn,     w, index,   mem, T_AND)
FORM(and_w_absw_dn,      w, absw,    mem, T_AND)
FORM(and_w_absl_dn,      w, absl,    mem, T_AND)
FORM(and_w_pcdisp_dn,    w, pcdisp,  mem, T_AND)
FORM(and_w_pcindex_dn,   w, pcindex, mem, T_AND)
FORM(and_w_imm_dn,       w, imm,     imm, T_AND)
FORM(and_l_dn_dn,        l, dn,      dn,  T_ANDL)
FORM(and_l_ind_dn,       l, ind,     mem, T_ANDL)
FORM(and_l_postinc_dn,   l, postinc, mem, T_ANDL)
FORM(and_l_predec_dn,    l, predec,  mem, T_ANDL)
FORM(and_l_disp_dn,      l, disp,    mem, T_ANDL)
FORM(and_l_index_dn,     l, index,   mem, T_ANDL)
FORM(and_l_absw_dn,      l, absw,    mem, T_ANDL)
FORM(and_l_absl_dn,      l, absl,    mem, T_ANDL)
FORM(and_l_pcdisp_dn,    l, pcdisp,  mem, T_ANDL)
FORM(and_l_pcindex_dn,   l, pcindex, mem, T_ANDL)
FORM(and_l_imm_dn,       l, imm,     imm, T_ANDL)
FORM(mulu_w_dn_dn,       w, dn,      dn,  T_MULU)
FORM(mulu_w_ind_dn,      w, ind,     mem, T_MULU)
FORM(mulu_w_postinc_dn,  w, postinc, mem, T_MULU)
FORM(mulu_w_predec_dn,   w, predec,  mem, T_MULU)
FORM(mulu_w_disp_dn,     w, disp,    mem, T_MULU)
FORM(mulu_w_index_dn,    w, index,   mem, T_MULU)
FORM(mulu_w_absw_dn,     w, absw,    mem, T_MULU)
FORM(mulu_w_absl_dn,     w, absl,    mem, T_MULU)
FORM(mulu_w_pcdisp_dn,   w, pcdisp,  mem, T_MULU)
FORM(mulu_w_pcindex_dn,  w, pcindex, mem, T_MULU)
FORM(mulu_w_imm_dn,      w, imm,     imm, T_MULU)
OWN(abcd_dn_dn, ABCD_DD_BODY)
OWN(abcd_predec_predec, ABCD_MM_BODY)
FORM(and_b_dn_ind,       b, ind,     mem, T_ANDM)
FORM(and_b_dn_postinc,   b, postinc, mem, T_ANDM)
FORM(and_b_dn_predec,    b, predec,  mem, T_ANDM)
FORM(and_b_dn_disp,      b, disp,    mem, T_ANDM)
FORM(and_b_dn_index,     b, index,   mem, T_ANDM)
FORM(and_b_dn_absw,      b, absw,    mem, T_ANDM)
FORM(and_b_dn_absl,      b, absl,    mem, T_ANDM)
OWN(exg_dn_dn, EXG_BODY, dreg(reg_high()), dreg(reg_low()))
OWN(exg_an_an, EXG_BODY, areg(reg_high()), areg(reg_low()))
FORM(and_w_dn_ind,       w, ind,     mem, T_ANDM)
FORM(and_w_dn_postinc,   w, postinc, mem, T_ANDM)
FORM(and_w_dn_predec,    w, predec,  mem, T_ANDM)
FORM(and_w_dn_disp,      w, disp,    mem, T_ANDM)
FORM(and_w_dn_index,     w, index,   mem, T_ANDM)
FORM(and_w_dn_absw,      w, absw,    mem, T_ANDM)
FORM(and_w_dn_absl,      w, absl,    mem, T_ANDM)
OWN(exg_dn_an, EXG_BODY, dreg(reg_high()), areg(reg_low()))
FORM(and_l_dn_ind,       l, ind,     mem, T_ANDM)
FORM(and_l_dn_postinc,   l, postinc, mem, T_ANDM)
FORM(and_l_dn_predec,    l, predec,  mem, T_ANDM)
FORM(and_l_dn_disp,      l, disp,    mem, T_ANDM)
FORM(and_l_dn_index,     l, index,   mem, T_ANDM)
FORM(and_l_dn_absw,      l, absw,    mem, T_ANDM)
FORM(and_l_dn_absl,      l, absl,    mem, T_ANDM)
FORM(muls_w_dn_dn,       w, dn,      dn,  T_MULS)
FORM(muls_w_ind_dn,      w, ind,     mem, T_MULS)
FORM(muls_w_postinc_dn,  w, postinc, mem, T_MULS)
FORM(muls_w_predec_dn,   w, predec,  mem, T_MULS)
FORM(muls_w_disp_dn,     w, disp,    mem, T_MULS)
FORM(muls_w_index_dn,    w, index,   mem, T_MULS)
FORM(muls_w_absw_dn,     w, absw,    mem, T_MULS)
FORM(muls_w_absl_dn,     w, absl,    mem, T_MULS)
FORM(muls_w_pcdisp_dn,   w, pcdisp,  mem, T_MULS)
FORM(muls_w_pcindex_dn,  w, pcindex, mem, T_MULS)
FORM(muls_w_imm_dn,      w, imm,     imm, T_MULS)
