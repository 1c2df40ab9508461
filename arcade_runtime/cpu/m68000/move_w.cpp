// MOVE.W and MOVEA.W: every source (Dn, An, (An), (An)+, -(An), d16(An), d8(An,Xn), abs.w,
// abs.l, d16(PC), d8(PC,Xn), #imm) to Dn, to An (MOVEA) and to every alterable memory mode.
// A form is its source steps followed by its destination's steps; the two handlers of a form
// share one body. Every access is a word access and takes the address error at an odd address
// after its charge and budget test, so the state a fault leaves is whatever the steps before it
// have done: where `pc` and the registers move inside the source steps matters.
#include "move_common.h"

namespace arcade_runtime {

namespace {
// Destinations whose own extension word must survive the source read.
constexpr bool word_dest_parks(ea m) { return m == ea::disp || m == ea::index || m == ea::absw || m == ea::absl; }
// Destinations with which an absolute source's address is held in address_unit as well.
constexpr bool word_dest_unit_holds_ea(ea m) {
    return m == ea::dn || m == ea::an || m == ea::predec || m == ea::disp || m == ea::index;
}
}  // namespace

// ---- source steps: accesses 1..K0; L is the long-index pair of an indexed source ----
// A memory source reads its word into data_in; when the destination has an extension word of
// its own (already in data_in by then), it is parked in alu_result across the read.

#define WPARK \
    if (PARK) alu_result = data_in;

#define WSRC_dn(L)
#define WSRC_an(L)
#define WSRC_ind(L) OPERAND_IND(READ_W, , WPARK)
#define WSRC_postinc(L) OPERAND_POSTINC(READ_W, OPERAND_STEP_w, WPARK)
#define WSRC_predec(L) OPERAND_PREDEC(READ_W, OPERAND_STEP_w, WPARK)
#define WSRC_disp(L) OPERAND_DISPLACED(areg(reg_low()), READ_W, , WPARK)
#define WSRC_index(L) OPERAND_INDEXED(areg(reg_low()), READ_W, L, , WPARK)
#define WSRC_pcdisp(L) OPERAND_DISPLACED(pc, READ_W_PC, , WPARK)
#define WSRC_pcindex(L) OPERAND_INDEXED(pc, READ_W_PC, L, , WPARK)
// abs.w and abs.l keep the address in temp_address across the fetch that follows it; with a Dn,
// An, -(An), d16(An) or d8(An,Xn) destination address_unit holds it too until the read, with the
// others (An), (An)+, abs.w and abs.l address_unit stays at the next program address (the copy
// goes to a sink the compiler drops).
#define WTAKE temp_address = (UNIT_HOLDS_EA ? address_unit : ea_sink) =
#define WSRC_absw(L) OPERAND_ABSW(READ_W, WTAKE, WPARK)
#define WSRC_absl(L) OPERAND_ABSL(READ_W, WTAKE, WPARK)
#define WSRC_imm(L) OPERAND_IMM

// The moved word. A register source is read where the destination steps use it.
#define WORD_V                                                                     \
    (S == ea::dn    ? uint16_t(dreg(reg_low()))                                    \
     : S == ea::an  ? uint16_t(areg(reg_low()))                                    \
     : S == ea::imm ? uint16_t(temp_data)                                          \
                    : data_in)

// ---- destination steps: accesses K0+1.., LD the long-index pair of an indexed destination ----
// set_move_flags_w leaves the word in alu_result, which the writes take it from.

#define WDST_dn                                                                   \
    set_move_flags_w(WORD_V);                                                     \
    dreg(reg_high()) = whole_word((dreg(reg_high()) & 0xFFFF0000u) | alu_result); \
    CLOSE(K0 + 1)

// MOVEA changes no condition code; alu_flags is left holding SR's X alone, V and C clear
// (N and Z there are scratch; TRAPV reads SR.V, so a V set before still traps).
#define WDST_an                                 \
    areg(reg_high()) = sx16(WORD_V);            \
    alu_flags = uint16_t(sr & 0x10);            \
    CLOSE(K0 + 1)

// After a register or immediate source (An), d16(An) and d8(An,Xn) have the next opcode in ir
// before the write, after a memory source only from the close on.
#define WIR if (C != src_class::mem) ir = prefetch;

#define WDST_dn_SEL(cls) WDST_dn
#define WDST_an_SEL(cls) WDST_an
#define WDST_ind_SEL(cls) MOVE_DST_IND(w, WORD_V, WIR)
#define WDST_postinc_SEL(cls) MOVE_DST_POSTINC(w, WORD_V)
#define WDST_predec_SEL(cls) MOVE_DST_PREDEC(w, WORD_V)
#define WDST_disp_SEL(cls) MOVE_DST_DISP(w, WORD_V, WIR)
#define WDST_index_SEL(cls) MOVE_DST_INDEX(w, WORD_V, WIR)
#define WDST_absw_SEL(cls) MOVE_DST_ABSW(w, WORD_V)
#define WDST_absl_SEL(cls) MOVE_DST_ABSL_##cls(w, WORD_V)

#define MOVE_W_BODY(src, cls, dst, resume)                                                  \
    [[maybe_unused]] constexpr ea S = ea::src;                                             \
    [[maybe_unused]] constexpr src_class C = src_class::cls;                               \
    [[maybe_unused]] constexpr bool PARK = word_dest_parks(ea::dst);                       \
    [[maybe_unused]] constexpr bool UNIT_HOLDS_EA = word_dest_unit_holds_ea(ea::dst);     \
    [[maybe_unused]] uint32_t ea_sink;                                                     \
    MOVE_STEP_NUMBERS(word_operand_accesses(ea::src), move_dest_accesses(ea::dst), dst)    \
    BEGIN(resume)                                                                           \
    WSRC_##src(LS) WDST_##dst##_SEL(cls)                                                   \
    END

MOVE_SOURCES(MOVE_W_BODY, move_w, dn)
MOVE_SOURCES(MOVE_W_BODY, movea_w, an)
MOVE_SOURCES(MOVE_W_BODY, move_w, ind)
MOVE_SOURCES(MOVE_W_BODY, move_w, postinc)
MOVE_SOURCES(MOVE_W_BODY, move_w, predec)
MOVE_SOURCES(MOVE_W_BODY, move_w, disp)
MOVE_SOURCES(MOVE_W_BODY, move_w, index)
MOVE_SOURCES(MOVE_W_BODY, move_w, absw)
MOVE_SOURCES(MOVE_W_BODY, move_w, absl)

}  // namespace arcade_runtime
