// SUB, ADD, SUBA, ADDA, SUBX and ADDX in every size and mode.
//
// A form is its operand steps followed by its family's tail; the two handlers of a form share
// one body, and every SUB form has an ADD twin that differs only in the ALU operation. Where
// the tail puts its ALU steps and register writes around the closing fetch, and when it samples
// interrupts, differs per family; a suspension or an address error at the fetch shows it:
//
//   <ea>,Dn byte and word   ALU, Dn, SR and the interrupt sample before the closing fetch
//   <ea>,Dn long            low word before the fetch, the high word (register and immediate
//                           sources) or only its write (memory sources) after it; 2 + 2 or
//                           2 idle cycles at the end; the sample after the fetch
//   Dn,<ea> byte and word   read, ALU and SR, closing fetch, sample, write
//   Dn,<ea> long            read high and low, low ALU, closing fetch, high ALU, write low,
//                           sample, write high
//   SUBA/ADDA               as <ea>,Dn long on the address register, no condition code
//   SUBX/ADDX               X in, Z only cleared; -(Ay),-(Ax) steps Ay before Ax
//
// A long operation is two word steps chained by bit 0 of alu_flags; its Z in SR is set only
// when both halves are zero, while alu_flags keeps the high step's own flags.
#include "move_common.h"

namespace arcade_runtime {

namespace {

// SR after the high step of a long: X N V C from it, Z only where both steps set it.
inline uint16_t merge_high(uint16_t sr, uint16_t flags) {
    return uint16_t((sr & 0xFFE0) | (flags & 0x1B) | (sr & flags & 0x04));
}

}  // namespace

#define AS_FORM(name, body, ...)                                         \
    START_HANDLER(name, body(false, __VA_ARGS__))                        \
    void m68000_device::name##_resume() { body(true, __VA_ARGS__) }

// Operand accesses and address-register steps by size.
#define RD_b OPERAND_READ_b
#define RD_w OPERAND_READ_w
#define WR_b OPERAND_WRITE_b
#define WR_w OPERAND_WRITE_w
#define STEP_b OPERAND_STEP_b
#define STEP_w OPERAND_STEP_w

// ---- byte and word source steps: SRCW_<mode> (operands.h) ----

// ---- long source steps: the high word ends in alu_operand, the low word in data_in ----

#define SRCL_HI data_in = alu_operand = bus_data;
#define SRCL_dn(L)
#define SRCL_an(L)
#define SRCL_ind(L) OPERAND_L_IND(SRCL_HI, , )
#define SRCL_postinc(L) OPERAND_L_POSTINC(SRCL_HI, , )
#define SRCL_predec(L) OPERAND_L_PREDEC(SRCL_HI, , )
#define SRCL_disp(L) OPERAND_L_DISPLACED(areg(reg_low()), READ_W, SRCL_HI, , )
#define SRCL_index(L) OPERAND_L_INDEXED(areg(reg_low()), READ_W, L, SRCL_HI, , )
#define SRCL_pcdisp(L) OPERAND_L_DISPLACED(pc, READ_W_PC, SRCL_HI, , )
#define SRCL_pcindex(L) OPERAND_L_INDEXED(pc, READ_W_PC, L, SRCL_HI, , )
#define SRCL_absw(L) OPERAND_L_ABSW(SRCL_HI, temp_address = address_unit =, , )
#define SRCL_absl(L) OPERAND_L_ABSL(SRCL_HI, , )
#define SRCL_imm(L) OPERAND_L_IMM

// The source operand's words. A register source is read when the step that uses it runs, so
// the high word of a register source comes after the low word of the destination was written.
#define SRC_REG32 (S == ea::dn ? dreg(reg_low()) : areg(reg_low()))
#define SRC_LO uint16_t(S == ea::dn || S == ea::an ? SRC_REG32 : S == ea::imm ? temp_data : data_in)
#define SRC_HI uint16_t(S == ea::dn || S == ea::an ? SRC_REG32 >> 16 : S == ea::imm ? temp_data >> 16 : alu_operand)

// Closing-fetch set-up shared by the register-destination tails: the next opcode to ir.
#define CLOSE_SETUP                  \
    bus_address = address_unit;      \
    ir = prefetch;                   \
    pc = address_unit;

// The second half of a closing fetch that samples after its read.
#define CLOSE_LATE                   \
    decoded_opcode = ir;             \
    sample_interrupt();

#define SET_LOW(field, w) field = whole_word(((field) & 0xFFFF0000u) | (w));
#define SET_HIGH(field, w) field = whole_word(((field) & 0xFFFFu) | uint32_t(w) << 16);

// Word step on alu_flags and alu_result: STEP16 takes no carry in, STEP16_CHAIN the carry or
// borrow the low word's step left in bit 0 of alu_flags (the high word of a long).
#define STEP16_WITH(SUB, a, b, CARRY_IN, c)                            \
    {                                                                  \
        uint32_t r_;                                                   \
        alu_flags = m68000_detail::arith_flags<SUB, 15, CARRY_IN>((a), (b), (c), r_); \
        alu_result = uint16_t(r_);                                     \
    }
#define STEP16(SUB, a, b) STEP16_WITH(SUB, a, b, false, 0)
#define STEP16_CHAIN(SUB, a, b) STEP16_WITH(SUB, a, b, true, alu_flags & 1u)

// ---- SUB/ADD <ea>,Dn, byte and word ----
// The result and SR are in place, and interrupts sampled, before the closing fetch.

// The byte step leaves alu_result alone.
#define ALU_TO_DN_b(SUB)                                                                         \
    {                                                                                            \
        uint32_t r_;                                                                             \
        alu_flags = m68000_detail::arith_flags<SUB, 7, false>(SRC_LO & 0xFFu, dreg(reg_high()) & 0xFFu, 0, r_); \
        sr = uint16_t((sr & ~0x1F) | alu_flags);                                                 \
        dreg(reg_high()) = whole_word((dreg(reg_high()) & ~0xFFu) | (r_ & 0xFF));                \
    }
#define ALU_TO_DN_w(SUB)                                        \
    STEP16(SUB, SRC_LO, uint16_t(dreg(reg_high())))             \
    sr = uint16_t((sr & ~0x1F) | alu_flags);                    \
    SET_LOW(dreg(reg_high()), alu_result)

#define TO_DN_BW(resume, src, cls, SUB, SZ)                       \
    [[maybe_unused]] constexpr ea S = ea::src;                    \
    constexpr unsigned K0 = word_operand_accesses(S);             \
    [[maybe_unused]] constexpr unsigned L = K0 + 2;               \
    BEGIN(resume)                                                 \
    SRCW_##src(SZ, L)                                             \
    ALU_TO_DN_##SZ(SUB)                                           \
    CLOSE(K0 + 1)                                                 \
    END

// ---- SUB/ADD <ea>,Dn, long ----
// Register and immediate sources: the low step and its SR merge before the closing fetch, the
// high step after it (reading the source's high word then). Memory sources: both steps before
// the fetch, only the high word's write after it.

// A long into register R as two word steps: LO and HI are the source's words, CC_LO and CC_HI
// what each step does to SR (nothing for an address register), TO_SR whether SR takes the
// codes; a start body works the whole long out before the fetch (see STAGE). Both follow
// CLOSE_SETUP.
#define LONG_TAIL_REG(SUB, R, LO, HI, CC_LO, CC_HI, TO_SR)        \
    STAGE_DECLARE                                                 \
    if (!resumed_body) {                                          \
        uint32_t r_;                                              \
        const uint32_t codes_ = arith_long_codes<SUB>(sr, uint32_t(HI) << 16 | (LO), R, TO_SR, r_); \
        STAGE(R, r_, codes_)                                      \
    }                                                             \
    STEP16(SUB, LO, uint16_t(R))                                  \
    SET_LOW(R, alu_result)                                        \
    CC_LO                                                         \
    FETCH(K0 + 1)                                                 \
    STAGED_HIGH(R, STEP16_CHAIN(SUB, HI, R >> 16) CC_HI)          \
    IDLE(2)                                                       \
    CLOSE_LATE                                                    \
    address_unit = pc + 2;                                        \
    IDLE(2)                                                       \
    FINISH
#define LONG_TAIL_MEM(SUB, R, CC_LO, CC_HI)                       \
    STEP16(SUB, SRC_LO, uint16_t(R))                              \
    SET_LOW(R, alu_result)                                        \
    CC_LO                                                         \
    STEP16_CHAIN(SUB, SRC_HI, R >> 16)                            \
    CC_HI                                                         \
    FETCH(K0 + 1)                                                 \
    CLOSE_LATE                                                    \
    SET_HIGH(R, alu_result)                                       \
    address_unit = pc + 2;                                        \
    IDLE(2)                                                       \
    FINISH

#define DN_CC_LO sr = uint16_t((sr & ~0x1F) | alu_flags);
#define DN_CC_HI sr = merge_high(sr, alu_flags);
#define TO_DN_L_TAIL_reg(SUB) CLOSE_SETUP LONG_TAIL_REG(SUB, dreg(reg_high()), SRC_LO, SRC_HI, DN_CC_LO, DN_CC_HI, true)
#define TO_DN_L_TAIL_imm TO_DN_L_TAIL_reg
#define TO_DN_L_TAIL_mem(SUB) CLOSE_SETUP LONG_TAIL_MEM(SUB, dreg(reg_high()), DN_CC_LO, DN_CC_HI)

// A long source into a register: the source steps, then TAIL##cls.
#define TO_REG_L(resume, src, cls, SUB, TAIL)                     \
    [[maybe_unused]] constexpr ea S = ea::src;                    \
    constexpr unsigned K0 = long_operand_accesses(S);             \
    [[maybe_unused]] constexpr unsigned L = K0 + 2;               \
    BEGIN(resume)                                                 \
    SRCL_##src(L)                                                 \
    TAIL##cls(SUB)                                                \
    END
#define TO_DN_L(resume, src, cls, SUB, SZ) TO_REG_L(resume, src, cls, SUB, TO_DN_L_TAIL_)

// ---- SUBA/ADDA ----
// Two word steps on the address register, the low one before the closing fetch; no condition
// code changes, but alu_flags and alu_result keep the high step's values.

// A word source is sign-extended into temp_address, where both word steps take it from.
#define TO_AN_W(resume, src, cls, SUB, SZ)                        \
    [[maybe_unused]] constexpr ea S = ea::src;                    \
    constexpr unsigned K0 = word_operand_accesses(S);             \
    [[maybe_unused]] constexpr unsigned L = K0 + 2;               \
    BEGIN(resume)                                                 \
    SRCW_##src(w, L)                                              \
    CLOSE_SETUP                                                   \
    temp_address = sx16(SRC_LO);                                  \
    LONG_TAIL_REG(SUB, areg(reg_high()), uint16_t(temp_address), temp_address >> 16, , , false) \
    END

#define TO_AN_L_TAIL_reg(SUB) CLOSE_SETUP LONG_TAIL_REG(SUB, areg(reg_high()), SRC_LO, SRC_HI, , , false)
#define TO_AN_L_TAIL_imm TO_AN_L_TAIL_reg
#define TO_AN_L_TAIL_mem(SUB) CLOSE_SETUP LONG_TAIL_MEM(SUB, areg(reg_high()), , )

#define TO_AN_L(resume, src, cls, SUB, SZ) TO_REG_L(resume, src, cls, SUB, TO_AN_L_TAIL_)

// ---- SUB/ADD Dn,<ea>, byte and word ----
// The address steps leave the operand address in bus_address and temp_address and the closing
// fetch's address in address_unit. The read is followed by the ALU step, the closing fetch
// (sampling after it) and the write.

#define DSTW_ind(SZ, L)                                   \
    bus_address = temp_address = areg(reg_low());
#define DSTW_postinc(SZ, L)                               \
    bus_address = temp_address = areg(reg_low());         \
    areg(reg_low()) += STEP_##SZ(reg_low());              \
    address_unit = pc + 2;
#define DSTW_predec(SZ, L)                                \
    pc = address_unit;                                    \
    IDLE(2)                                               \
    areg(reg_low()) -= STEP_##SZ(reg_low());              \
    bus_address = temp_address = areg(reg_low());
#define DSTW_disp(SZ, L)                                  \
    bus_address = address_unit;                           \
    address_unit = areg(reg_low()) + sx16(data_in);       \
    FETCH(1)                                              \
    bus_address = temp_address = address_unit;            \
    address_unit = pc + 4;
#define DSTW_index(SZ, L)                                 \
    IDLE(2)                                               \
    bus_address = address_unit;                           \
    address_unit = areg(reg_low()) + index_value(data_in);\
    FETCH_INDEXED(1, L, prefetch & 0x800)                 \
    bus_address = temp_address = address_unit;            \
    address_unit = pc + 4;
#define DSTW_absw(SZ, L)                                  \
    bus_address = address_unit;                           \
    pc = address_unit;                                    \
    temp_address = sx16(data_in);                         \
    FETCH(1)                                              \
    bus_address = temp_address;                           \
    address_unit = pc + 2;
#define DSTW_absl(SZ, L)                                  \
    OPERAND_ABSL_ADDRESS(temp_address =)                  \
    bus_address = temp_address;                           \
    address_unit = pc + 2;

#define ALU_TO_MEM_b(SUB)                                                                         \
    {                                                                                             \
        uint32_t r_;                                                                              \
        alu_flags = m68000_detail::arith_flags<SUB, 7, false>(dreg(reg_high()) & 0xFFu, data_in & 0xFFu, 0, r_); \
        alu_result = uint16_t(r_);                                                                \
    }
#define ALU_TO_MEM_w(SUB) STEP16(SUB, uint16_t(dreg(reg_high())), data_in)
#define RESULT_b uint16_t((alu_result & 0xFF) * 0x0101)
#define RESULT_w alu_result

#define TO_MEM_BW(resume, dst, SUB, SZ)                           \
    constexpr unsigned K0 = extension_words(ea::dst);             \
    [[maybe_unused]] constexpr unsigned L = K0 + 4;               \
    BEGIN(resume)                                                 \
    DSTW_##dst(SZ, L)                                             \
    RD_##SZ(K0 + 1)                                               \
    data_in = bus_data;                                           \
    ir = prefetch;                                                \
    pc = address_unit;                                            \
    address_unit = temp_address;                                  \
    bus_address = pc;                                             \
    ALU_TO_MEM_##SZ(SUB)                                          \
    sr = uint16_t((sr & ~0x1F) | alu_flags);                      \
    FETCH(K0 + 2)                                                 \
    bus_address = address_unit;                                   \
    CLOSE_LATE                                                    \
    data_out = RESULT_##SZ;                                       \
    address_unit = pc + 2;                                        \
    WR_##SZ(K0 + 3)                                               \
    FINISH                                                        \
    END

// ---- SUB/ADD Dn,<ea>, long ----
// The address steps leave EA in bus_address and EA + 2 in address_unit. The high word is read
// first and kept in alu_ext; the low word of the result is written before the high word, and
// interrupts are sampled between the two writes.

#define DSTL_ind(L)                                       \
    bus_address = areg(reg_low());                        \
    address_unit = bus_address + 2;
#define DSTL_postinc(L) DSTL_ind(L)
#define DSTL_predec(L)                                    \
    IDLE(2)                                               \
    bus_address = areg(reg_low()) - 4;                    \
    areg(reg_low()) = bus_address;                        \
    address_unit = bus_address + 2;
#define DSTL_disp(L)                                      \
    bus_address = address_unit;                           \
    address_unit = areg(reg_low()) + sx16(data_in);       \
    FETCH(1)                                              \
    bus_address = address_unit;                           \
    address_unit += 2;
#define DSTL_index(L)                                     \
    IDLE(2)                                               \
    bus_address = address_unit;                           \
    address_unit = areg(reg_low()) + index_value(data_in);\
    FETCH_INDEXED(1, L, prefetch & 0x800)                 \
    bus_address = address_unit;                           \
    address_unit += 2;
#define DSTL_absw(L)                                      \
    bus_address = address_unit;                           \
    pc = address_unit;                                    \
    temp_address = address_unit = sx16(data_in);          \
    FETCH(1)                                              \
    bus_address = address_unit;                           \
    address_unit += 2;
#define DSTL_absl(L)                                      \
    OPERAND_ABSL_ADDRESS(temp_address = address_unit =)   \
    bus_address = address_unit;                           \
    address_unit += 2;

// (An)+ steps its register only once the high word's read has passed its odd-address test.
#define DSTL_AFTER_HIGH_postinc areg(reg_low()) = bus_address + 2;
#define DSTL_AFTER_HIGH_ind
#define DSTL_AFTER_HIGH_predec
#define DSTL_AFTER_HIGH_disp
#define DSTL_AFTER_HIGH_index
#define DSTL_AFTER_HIGH_absw
#define DSTL_AFTER_HIGH_absl

#define TO_MEM_L(resume, dst, SUB, SZ)                                        \
    constexpr unsigned K0 = extension_words(ea::dst);                         \
    [[maybe_unused]] constexpr unsigned L = K0 + 6;                           \
    constexpr uint32_t close_offset = (ea::dst == ea::disp || ea::dst == ea::index) ? 4 : 2; \
    BEGIN(resume)                                                             \
    DSTL_##dst(L)                                                             \
    READ_W(K0 + 1)                                                            \
    data_in = alu_ext = bus_data;                                             \
    bus_address = temp_address = address_unit;                                \
    address_unit = pc + close_offset;                                         \
    DSTL_AFTER_HIGH_##dst                                                     \
    READ_W(K0 + 2)                                                            \
    data_in = bus_data;                                                       \
    ir = prefetch;                                                            \
    bus_address = pc = address_unit;                                          \
    address_unit = temp_address;                                              \
    STEP16(SUB, uint16_t(dreg(reg_high())), data_in)                          \
    sr = uint16_t((sr & ~0x1F) | alu_flags);                                  \
    FETCH(K0 + 3)                                                             \
    bus_address = address_unit;                                               \
    data_out = alu_result;                                                    \
    address_unit -= 2;                                                        \
    STEP16_CHAIN(SUB, dreg(reg_high()) >> 16, alu_ext)                        \
    sr = merge_high(sr, alu_flags);                                           \
    WRITE_W(K0 + 4)                                                           \
    bus_address = address_unit;                                               \
    CLOSE_LATE                                                                \
    data_out = alu_result;                                                    \
    address_unit = pc + 2;                                                    \
    WRITE_W(K0 + 5)                                                           \
    FINISH                                                                    \
    END

// ---- SUBX/ADDX ----
// X is the carry in; a non-zero step clears Z, a zero one leaves it.

#define MERGE_X sr = uint16_t((sr & ~0x1F) | (alu_flags & 0x1B) | (sr & alu_flags & 0x04));

#define STEPX(SUB, TOP, a, b, c)                               \
    {                                                          \
        uint32_t r_;                                           \
        alu_flags = m68000_detail::arith_flags<SUB, TOP>((a), (b), (c), r_);  \
        alu_result = uint16_t(r_);                             \
    }                                                          \
    MERGE_X

#define TOP_b 7
#define TOP_w 15
#define MASK_b 0xFFu
#define MASK_w 0xFFFFu
#define SET_b(field, w) field = whole_word(((field) & ~0xFFu) | ((w) & 0xFFu));
#define SET_w(field, w) SET_LOW(field, w)

// Dy,Dx byte and word: everything before the closing fetch, which samples before its read.
#define X_DN_BW(resume, SUB, SZ)                                                               \
    BEGIN(resume)                                                                              \
    STEPX(SUB, TOP_##SZ, dreg(reg_low()) & MASK_##SZ, dreg(reg_high()) & MASK_##SZ, (sr >> 4) & 1u) \
    SET_##SZ(dreg(reg_high()), alu_result)                                                     \
    CLOSE(1)                                                                                   \
    END

// Dy,Dx long: the high step after the closing fetch, which samples after its read. A start
// body works the whole long out before the fetch (see STAGE): Z in SR is the old Z and the
// long's, as after the two steps (the merge_high rule, here on 32-bit values).
#define X_DN_L(resume, SUB, SZ)                                                          \
    BEGIN(resume)                                                                        \
    CLOSE_SETUP                                                                          \
    STAGE_DECLARE                                                                        \
    if (!resumed_body) {                                                                 \
        uint32_t r_;                                                                     \
        const uint16_t c_ = m68000_detail::arith_flags<SUB, 31>(dreg(reg_low()), dreg(reg_high()), (sr >> 4) & 1u, r_); \
        STAGE(dreg(reg_high()), r_, long_step_codes((sr & ~0x1Fu) | (c_ & 0x1Bu) | (sr & c_ & 0x04u), c_, r_)) \
    }                                                                                    \
    STEPX(SUB, 15, uint16_t(dreg(reg_low())), uint16_t(dreg(reg_high())), (sr >> 4) & 1u) \
    SET_LOW(dreg(reg_high()), alu_result)                                                \
    FETCH(1)                                                                             \
    STAGED_HIGH(dreg(reg_high()), STEPX(SUB, 15, dreg(reg_low()) >> 16, dreg(reg_high()) >> 16, alu_flags & 1u)) \
    IDLE(2)                                                                              \
    CLOSE_LATE                                                                           \
    address_unit = pc + 2;                                                               \
    IDLE(2)                                                                              \
    FINISH                                                                               \
    END

// -(Ay),-(Ax) byte and word: Ay steps before the source read and Ax (read after Ay was
// written) before the destination read; the write follows the closing fetch.
#define X_MEM_BW(resume, SUB, SZ)                                                        \
    BEGIN(resume)                                                                        \
    pc = address_unit;                                                                   \
    areg(reg_low()) -= STEP_##SZ(reg_low());                                             \
    bus_address = address_unit = areg(reg_low());                                        \
    IDLE(2)                                                                              \
    address_unit = areg(reg_high()) - STEP_##SZ(reg_high());                             \
    RD_##SZ(1)                                                                           \
    data_in = bus_data;                                                                  \
    bus_address = address_unit;                                                          \
    ir = prefetch;                                                                       \
    alu_operand = data_in;                                                               \
    temp_address = address_unit;                                                         \
    areg(reg_high()) = address_unit;                                                     \
    RD_##SZ(2)                                                                           \
    data_in = bus_data;                                                                  \
    bus_address = pc;                                                                    \
    address_unit = temp_address;                                                         \
    STEPX(SUB, TOP_##SZ, alu_operand & MASK_##SZ, data_in & MASK_##SZ, (sr >> 4) & 1u)   \
    FETCH(3)                                                                             \
    bus_address = address_unit;                                                          \
    CLOSE_LATE                                                                           \
    data_out = RESULT_##SZ;                                                              \
    address_unit = pc + 2;                                                               \
    WR_##SZ(4)                                                                           \
    FINISH                                                                               \
    END

// -(Ay),-(Ax) long: each operand's low word first; the low result word is written before the
// closing fetch, the high one after it.
#define X_MEM_L(resume, SUB, SZ)                                                         \
    BEGIN(resume)                                                                        \
    pc = address_unit;                                                                   \
    bus_address = areg(reg_low()) - 2;                                                   \
    IDLE(2)                                                                              \
    address_unit = areg(reg_low()) - 4;                                                  \
    READ_W(1)                                                                            \
    data_in = bus_data;                                                                  \
    bus_address = address_unit;                                                          \
    areg(reg_low()) = address_unit;                                                      \
    alu_result = data_in;                                                                \
    address_unit = areg(reg_high()) - 2;                                                 \
    READ_W(2)                                                                            \
    data_in = bus_data;                                                                  \
    bus_address = address_unit;                                                          \
    alu_operand = data_in;                                                               \
    address_unit = bus_address - 2;                                                      \
    READ_W(3)                                                                            \
    data_in = bus_data;                                                                  \
    bus_address = temp_address = address_unit;                                           \
    areg(reg_high()) = address_unit;                                                     \
    address_unit += 2;                                                                   \
    STEPX(SUB, 15, alu_result, data_in, (sr >> 4) & 1u)                                  \
    READ_W(4)                                                                            \
    data_in = bus_data;                                                                  \
    bus_address = address_unit;                                                          \
    ir = prefetch;                                                                       \
    data_out = alu_result;                                                               \
    WRITE_W(5)                                                                           \
    bus_address = pc;                                                                    \
    address_unit = temp_address;                                                         \
    STEPX(SUB, 15, alu_operand, data_in, alu_flags & 1u)                                 \
    FETCH(6)                                                                             \
    bus_address = address_unit;                                                          \
    CLOSE_LATE                                                                           \
    data_out = alu_result;                                                               \
    address_unit = pc + 2;                                                               \
    WRITE_W(7)                                                                           \
    FINISH                                                                               \
    END

// ---- the forms ----

#define BYTE_SOURCES(F, ...)                                                                  \
    F(dn, reg, __VA_ARGS__) F(ind, mem, __VA_ARGS__) F(postinc, mem, __VA_ARGS__)             \
    F(predec, mem, __VA_ARGS__) F(disp, mem, __VA_ARGS__) F(index, mem, __VA_ARGS__)          \
    F(absw, mem, __VA_ARGS__) F(absl, mem, __VA_ARGS__) F(pcdisp, mem, __VA_ARGS__)           \
    F(pcindex, mem, __VA_ARGS__) F(imm, imm, __VA_ARGS__)
#define ALL_SOURCES(F, ...) F(dn, reg, __VA_ARGS__) F(an, reg, __VA_ARGS__) \
    F(ind, mem, __VA_ARGS__) F(postinc, mem, __VA_ARGS__)                   \
    F(predec, mem, __VA_ARGS__) F(disp, mem, __VA_ARGS__) F(index, mem, __VA_ARGS__)          \
    F(absw, mem, __VA_ARGS__) F(absl, mem, __VA_ARGS__) F(pcdisp, mem, __VA_ARGS__)           \
    F(pcindex, mem, __VA_ARGS__) F(imm, imm, __VA_ARGS__)
#define MEMORY_DESTS(F, ...)                                                                  \
    F(ind, __VA_ARGS__) F(postinc, __VA_ARGS__) F(predec, __VA_ARGS__) F(disp, __VA_ARGS__)   \
    F(index, __VA_ARGS__) F(absw, __VA_ARGS__) F(absl, __VA_ARGS__)

#define TO_DN_FORM(src, cls, op, SUB, SZ, BODY) AS_FORM(op##_##SZ##_##src##_dn, BODY, src, cls, SUB, SZ)
#define TO_AN_FORM(src, cls, op, SUB, SZ, BODY) AS_FORM(op##a_##SZ##_##src##_an, BODY, src, cls, SUB, SZ)
#define TO_MEM_FORM(dst, op, SUB, SZ, BODY) AS_FORM(op##_##SZ##_dn_##dst, BODY, dst, SUB, SZ)

#define OPERATION(op, SUB)                                                       \
    BYTE_SOURCES(TO_DN_FORM, op, SUB, b, TO_DN_BW)                               \
    ALL_SOURCES(TO_DN_FORM, op, SUB, w, TO_DN_BW)                                \
    ALL_SOURCES(TO_DN_FORM, op, SUB, l, TO_DN_L)                                 \
    ALL_SOURCES(TO_AN_FORM, op, SUB, w, TO_AN_W)                                 \
    ALL_SOURCES(TO_AN_FORM, op, SUB, l, TO_AN_L)                                 \
    MEMORY_DESTS(TO_MEM_FORM, op, SUB, b, TO_MEM_BW)                             \
    MEMORY_DESTS(TO_MEM_FORM, op, SUB, w, TO_MEM_BW)                             \
    MEMORY_DESTS(TO_MEM_FORM, op, SUB, l, TO_MEM_L)                              \
    AS_FORM(op##x_b_dn_dn, X_DN_BW, SUB, b)                                      \
    AS_FORM(op##x_w_dn_dn, X_DN_BW, SUB, w)                                      \
    AS_FORM(op##x_l_dn_dn, X_DN_L, SUB, l)                                       \
    AS_FORM(op##x_b_predec_predec, X_MEM_BW, SUB, b)                             \
    AS_FORM(op##x_w_predec_predec, X_MEM_BW, SUB, w)                             \
    AS_FORM(op##x_l_predec_predec, X_MEM_L, SUB, l)

OPERATION(sub, true)
OPERATION(add, false)

}  // namespace arcade_runtime
