// MOVE.B: every source (Dn, (An), (An)+, -(An), d16(An), d8(An,Xn), abs.w, abs.l, d16(PC),
// d8(PC,Xn), #imm) to every data-alterable destination. A form is its source steps followed
// by its destination's steps; the two handlers of a form share one body.
#include "move_common.h"

// ---- source steps: accesses 1..K0; L is the long-index pair of an indexed source ----
// Memory sources park the word after their extension words in alu_result across the read;
// the byte ends in data_in.

#define SRC_dn(L)
#define BPARK alu_result = data_in;
#define SRC_ind(L) OPERAND_IND(READ_B, , BPARK)
#define SRC_postinc(L) OPERAND_POSTINC(READ_B, BYTE_STEP, BPARK)
// -(An) steps the register before its idle cycles and leaves pc where it is.
#define SRC_predec(L)                                    \
    areg(reg_low()) -= BYTE_STEP(reg_low());             \
    bus_address = areg(reg_low());                       \
    BPARK                                                \
    IDLE(2)                                              \
    READ_B(1) data_in = bus_data;
#define SRC_disp(L) OPERAND_DISPLACED(areg(reg_low()), READ_B, , BPARK)
#define SRC_index(L) OPERAND_INDEXED(areg(reg_low()), READ_B, L, , BPARK)
#define SRC_pcdisp(L) OPERAND_DISPLACED(pc, READ_B_PC, , BPARK)
#define SRC_pcindex(L) OPERAND_INDEXED(pc, READ_B_PC, L, , BPARK)
// abs.w, abs.l and #imm step pc from itself rather than from address_unit.
#define SRC_absw(L)                                      \
    bus_address = address_unit;                          \
    pc += 2;                                             \
    temp_address = sx16(data_in);                        \
    FETCH(1)                                             \
    bus_address = temp_address;                          \
    address_unit = pc + 2;                               \
    BPARK                                                \
    READ_B(2) data_in = bus_data;
#define SRC_absl(L)                                                   \
    bus_address = address_unit;                                       \
    address_unit = pc + 4;                                            \
    temp_address = whole_word((temp_address & 0xFFFF) | uint32_t(data_in) << 16); \
    FETCH_RAW(1) data_in = bus_data;                                  \
    bus_address = pc + 4;                                             \
    pc += 4;                                                          \
    temp_address = whole_word((temp_address & 0xFFFF0000) | data_in); \
    FETCH(2)                                                          \
    bus_address = temp_address;                                       \
    address_unit = pc + 2;                                            \
    BPARK                                                             \
    READ_B(3) data_in = bus_data;
#define SRC_imm(L)                                         \
    bus_address = address_unit;                            \
    pc += 2;                                               \
    temp_data = whole_word((temp_data & 0xFFFF0000) | data_in); \
    address_unit = pc + 2;                                 \
    FETCH(1)

// The word that carries the source byte in its low half.
#define SOURCE_WORD \
    (C == src_class::reg ? uint16_t(dreg(reg_low())) : C == src_class::imm ? uint16_t(temp_data) : data_in)

// ---- destination steps: accesses K0+1.., LD the long-index pair of an indexed destination ----
// (An), d16(An) and d8(An,Xn) leave the next opcode out of ir until the close, whatever the
// source.

#define DST_dn                                                                   \
    dreg(reg_high()) = whole_word((dreg(reg_high()) & ~0xFFu) | (SOURCE_WORD & 0xFF)); \
    set_move_flags_b(SOURCE_WORD);                                               \
    CLOSE(K0 + 1)

#define MOVE_B_BODY(src, cls, dst, resume)                                                  \
    [[maybe_unused]] constexpr src_class C = src_class::cls;                               \
    MOVE_STEP_NUMBERS(word_operand_accesses(ea::src), move_dest_accesses(ea::dst), dst)    \
    BEGIN(resume)                                                                           \
    SRC_##src(LS) DST_##dst##_SEL(cls)                                                     \
    END

#define DST_dn_SEL(cls) DST_dn
#define DST_ind_SEL(cls) MOVE_DST_IND(b, SOURCE_WORD, )
#define DST_postinc_SEL(cls) MOVE_DST_POSTINC(b, SOURCE_WORD)
#define DST_predec_SEL(cls) MOVE_DST_PREDEC(b, SOURCE_WORD)
#define DST_disp_SEL(cls) MOVE_DST_DISP(b, SOURCE_WORD, )
#define DST_index_SEL(cls) MOVE_DST_INDEX(b, SOURCE_WORD, )
#define DST_absw_SEL(cls) MOVE_DST_ABSW(b, SOURCE_WORD)
#define DST_absl_SEL(cls) MOVE_DST_ABSL_##cls(b, SOURCE_WORD)

namespace arcade_runtime {

// MOVE.B has no An source.
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, dn)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, ind)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, postinc)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, predec)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, disp)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, index)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, absw)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, absl)

}  // namespace arcade_runtime
