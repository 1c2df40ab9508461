// MOVE.L and MOVEA.L: every source (Dn, An, (An), (An)+, -(An), d16(An), d8(An,Xn), abs.w,
// abs.l, d16(PC), d8(PC,Xn), #imm) to Dn, to An (MOVEA) and to every alterable memory mode.
// A form is its source steps followed by its destination's steps; the two handlers of a form
// share one body. A long moves as two word accesses, high word first (except the writes of
// -(An)), and its condition codes are set in stages: a low stage on the low word and a high
// stage that folds in the high word. Where the stages fall, and which fields carry the halves
// across the accesses, differs per destination; a suspension or an address error shows it.
#include "move_common.h"

namespace arcade_runtime {

namespace {
constexpr unsigned long_dest_accesses(ea m) {
    switch (m) {
        case ea::dn: case ea::an: return 1;
        case ea::ind: case ea::postinc: case ea::predec: return 3;
        case ea::absl: return 5;
        default: return 4;
    }
}
}  // namespace

// ---- source steps: accesses 1..K0; L is the long-index pair of an indexed source ----
// A memory source reads the high word into alu_ext and alu_operand and the low word into
// data_in. The word that follows the source's extension words (the destination's first
// extension word, if it has one) is parked in alu_result across the two reads.

#define LSRC_dn(L)
#define LSRC_an(L)
#define LHI data_in = alu_operand = alu_ext = bus_data;
#define LPARK alu_result = data_in;
#define LSRC_ind(L) OPERAND_L_IND(LHI, , LPARK)
#define LSRC_postinc(L) OPERAND_L_POSTINC(LHI, , LPARK)
#define LSRC_predec(L) OPERAND_L_PREDEC(LHI, , LPARK)
#define LSRC_disp(L) OPERAND_L_DISPLACED(areg(reg_low()), READ_W, LHI, , LPARK)
#define LSRC_index(L) OPERAND_L_INDEXED(areg(reg_low()), READ_W, L, LHI, , LPARK)
#define LSRC_pcdisp(L) OPERAND_L_DISPLACED(pc, READ_W_PC, LHI, , LPARK)
#define LSRC_pcindex(L) OPERAND_L_INDEXED(pc, READ_W_PC, L, LHI, , LPARK)
// abs.w keeps its address in address_unit only.
#define LSRC_absw(L) OPERAND_L_ABSW(LHI, address_unit =, , LPARK)
// abs.l and #imm set address_unit from pc; the low address word goes to data_in only, and
// prefetch keeps the high word.
#define LSRC_absl(L)                                                  \
    bus_address = address_unit;                                       \
    temp_address = whole_word((temp_address & 0xFFFF) | uint32_t(data_in) << 16); \
    address_unit = pc + 4;                                            \
    FETCH_RAW(1) data_in = bus_data;                                  \
    bus_address = address_unit;                                       \
    pc = address_unit;                                                \
    temp_address = whole_word((temp_address & 0xFFFF0000) | data_in); \
    address_unit = temp_address;                                      \
    FETCH(2)                                                          \
    bus_address = address_unit;                                       \
    address_unit += 2;                                                \
    LPARK                                                             \
    READ_W(3) LHI                                                     \
    bus_address = address_unit;                                       \
    address_unit = pc + 2;                                            \
    READ_W(4) data_in = bus_data;
#define LSRC_imm(L)                                                   \
    bus_address = address_unit;                                       \
    temp_data = whole_word((temp_data & 0xFFFF) | uint32_t(data_in) << 16); \
    address_unit = pc + 4;                                            \
    FETCH_RAW(1) data_in = bus_data;                                  \
    bus_address = address_unit;                                       \
    pc = address_unit;                                                \
    temp_data = whole_word((temp_data & 0xFFFF0000) | data_in);       \
    address_unit = pc + 2;                                            \
    FETCH(2)

// The halves of the moved long. A register source is read where the destination steps use
// each half, so the two halves may come from two different moments.
#define LREG (S == ea::dn ? dreg(reg_low()) : areg(reg_low()))
#define LONG_V                                                     \
    (C == src_class::reg   ? LREG                                  \
     : C == src_class::imm ? temp_data                             \
                           : uint32_t(alu_ext) << 16 | data_in)
#define HI_V uint16_t(C == src_class::reg ? LREG >> 16 : C == src_class::imm ? temp_data >> 16 : alu_ext)
#define LO_V uint16_t(C == src_class::reg ? LREG : C == src_class::imm ? temp_data : data_in)
// The high word the high stage works on: a memory source keeps it in alu_operand.
#define HI_FLAG_V (C == src_class::mem ? alu_operand : HI_V)
#define SET_LOW_HALF(field, w) field = whole_word(((field) & 0xFFFF0000) | (w));

// ---- destination steps: accesses K0+1.., LD the long-index pair of an indexed destination ----

#define LDST_dn_any                                  \
    {                                                \
        const uint32_t v = LONG_V;                   \
        dreg(reg_high()) = v;                        \
        set_move_flags_l(v);                         \
    }                                                \
    CLOSE(K0 + 1)

// MOVEA changes no condition code.
#define LDST_an_any                 \
    areg(reg_high()) = LONG_V;      \
    CLOSE(K0 + 1)

// (An) and (An)+: the high word at An, the low word at An + 2, then the closing fetch. A
// register or immediate source takes the low stage before the second write and the high stage
// before the close; a memory source takes both before the writes of their words. `next` is
// what address_unit holds across the second write: pc for (An), An + 4 for (An)+.
#define LWRITES_AN_REG(next)                        \
    bus_address = areg(reg_high());                 \
    data_out = alu_operand = HI_V;                  \
    pc = address_unit;                              \
    address_unit = bus_address + 2;                 \
    WRITE_W(K0 + 1)                                 \
    bus_address = address_unit;                     \
    ir = prefetch;                                  \
    data_out = LO_V;                                \
    address_unit = (next);                          \
    set_move_flags_w(LO_V);                         \
    WRITE_W(K0 + 2)
// SECOND runs before the second write: (An)+ takes the next opcode into ir and An + 4 into
// address_unit there, (An) neither.
#define LWRITES_AN_MEM(SECOND)                      \
    bus_address = areg(reg_high());                 \
    data_out = alu_ext;                             \
    pc = address_unit;                              \
    address_unit = bus_address + 2;                 \
    set_move_flags_w(data_in);                      \
    WRITE_W(K0 + 1)                                 \
    bus_address = address_unit;                     \
    SECOND                                          \
    data_out = alu_result;                          \
    set_move_flags_l_high(alu_operand);             \
    WRITE_W(K0 + 2)

#define LDST_ind_reg                                \
    LWRITES_AN_REG(pc)                              \
    set_move_flags_l_high(alu_operand);             \
    CLOSE(K0 + 3)
#define LDST_ind_imm LDST_ind_reg
#define LDST_ind_mem                                \
    LWRITES_AN_MEM()                                \
    ir = decoded_opcode = prefetch;                 \
    sample_interrupt();                             \
    bus_address = pc;                               \
    address_unit = pc + 2;                          \
    FETCH(K0 + 3)                                   \
    FINISH

#define LDST_postinc_reg                            \
    LWRITES_AN_REG(bus_address + 2)                 \
    MOVE_POSTINC_CLOSE                              \
    set_move_flags_l_high(alu_operand);             \
    FETCH(K0 + 3)                                   \
    FINISH
#define LDST_postinc_imm LDST_postinc_reg
#define LDST_postinc_mem                                       \
    LWRITES_AN_MEM(ir = prefetch; address_unit = bus_address + 2;) \
    MOVE_POSTINC_CLOSE                                         \
    FETCH(K0 + 3)                                              \
    FINISH

// -(An): the low word at An - 2, then the high word at An - 4.
#define LDST_predec_any                             \
    MOVE_PREDEC_FETCH(2, set_move_flags_w(LO_V);)   \
    bus_address = address_unit;                     \
    data_out = alu_result;                          \
    address_unit = bus_address - 2;                 \
    set_move_flags_l_high(HI_FLAG_V);               \
    WRITE_W(K0 + 2)                                 \
    MOVE_PREDEC_LAST_WRITE(WRITE_W, alu_result, K0 + 3)

// The writes after the next opcode's fetch (into prefetch) of d16(An), d8(An,Xn), abs.w and
// abs.l. A memory source, and every source to an absolute address, has the low stage in
// before that fetch and the high stage before the first write; the low word rides in
// temp_address across it.
#define LWRITE_STAGED(k)                                          \
    bus_address = address_unit;                                   \
    data_out = HI_V;                                              \
    if (C == src_class::mem) SET_LOW_HALF(temp_address, alu_result) \
    address_unit += 2;                                            \
    set_move_flags_l_high(HI_FLAG_V);                             \
    WRITE_W(k)                                                    \
    bus_address = address_unit;                                   \
    data_out = uint16_t(temp_address);                            \
    address_unit = pc + 2;                                        \
    WRITE_W(k + 1)                                                \
    CLOSE(k + 2)
// A register or immediate source to d16(An) or d8(An,Xn) sets the flags three times: a high
// stage on the flags from before the instruction (V and C kept), a low stage, and a high stage
// again before the close.
#define LWRITE_THREE_STAGES(k)                                    \
    bus_address = address_unit;                                   \
    data_out = alu_operand = HI_V;                                \
    address_unit += 2;                                            \
    set_move_flags_l_high(alu_operand);                           \
    WRITE_W(k)                                                    \
    bus_address = address_unit;                                   \
    ir = prefetch;                                                \
    data_out = LO_V;                                              \
    address_unit = pc + 2;                                        \
    set_move_flags_w(LO_V);                                       \
    WRITE_W(k + 1)                                                \
    set_move_flags_l_high(alu_operand);                           \
    CLOSE(k + 2)

#define LDST_disp_reg                                                         \
    MOVE_FETCH_AHEAD(K0 + 1, areg(reg_high()) + sx16(MOVE_DEST_EXT), )        \
    LWRITE_THREE_STAGES(K0 + 2)
#define LDST_disp_imm LDST_disp_reg
#define LDST_disp_mem                                                         \
    MOVE_FETCH_AHEAD(K0 + 1, areg(reg_high()) + sx16(MOVE_DEST_EXT), set_move_flags_w(data_in);) \
    LWRITE_STAGED(K0 + 2)

#define LDST_index_reg MOVE_INDEX_FETCH() LWRITE_THREE_STAGES(K0 + 2)
#define LDST_index_imm LDST_index_reg
#define LDST_index_mem MOVE_INDEX_FETCH(set_move_flags_w(data_in);) LWRITE_STAGED(K0 + 2)

// abs.w, and the fetch of the next opcode of abs.l after a register or immediate source: the
// low word goes to temp_address and the low stage is taken before the fetch.
#define LFETCH_AHEAD(k, target)                                                                \
    MOVE_FETCH_AHEAD(k, target,                                                                \
                     if (C != src_class::mem) SET_LOW_HALF(temp_address, LO_V) set_move_flags_w(LO_V);)
#define LDST_absw_any                                                         \
    LFETCH_AHEAD(K0 + 1, sx16(MOVE_DEST_EXT))                                 \
    LWRITE_STAGED(K0 + 2)
#define LDST_absw_reg LDST_absw_any
#define LDST_absw_imm LDST_absw_any
#define LDST_absw_mem LDST_absw_any

// abs.l: a register or immediate source fetches both address words and the next opcode
// before the writes; a memory source writes right after the low address word and fetches the
// next opcode after the writes, so a write there is the opcode passed on.
#define LDST_absl_reg                                                            \
    MOVE_ABSL_HIGH_FETCH(K0 + 1)                                                 \
    LFETCH_AHEAD(K0 + 2, MOVE_ABSL_TARGET)                                       \
    LWRITE_STAGED(K0 + 3)
#define LDST_absl_imm LDST_absl_reg
// Here no flag stage comes before the writes: the low stage falls before the first, the high
// stage before the second.
#define LDST_absl_mem                                                            \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    temp_address = uint32_t(alu_result) << 16 | data_in;                         \
    alu_result = alu_operand;                                                    \
    FETCH_RAW(K0 + 1) data_in = bus_data;                                        \
    bus_address = MOVE_ABSL_TARGET;                                              \
    data_out = alu_result;                                                       \
    address_unit = bus_address + 2;                                              \
    set_move_flags_w(uint16_t(temp_address));                                    \
    WRITE_W(K0 + 2)                                                              \
    bus_address = address_unit;                                                  \
    data_out = alu_result;                                                       \
    address_unit = pc + 2;                                                       \
    set_move_flags_l_high(alu_operand);                                          \
    WRITE_W(K0 + 3)                                                              \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    address_unit += 2;                                                           \
    FETCH(K0 + 4)                                                                \
    CLOSE(K0 + 5)

#define MOVE_L_BODY(src, cls, dst, resume)                                                  \
    [[maybe_unused]] constexpr ea S = ea::src;                                             \
    [[maybe_unused]] constexpr src_class C = src_class::cls;                               \
    MOVE_STEP_NUMBERS(long_operand_accesses(ea::src), long_dest_accesses(ea::dst), dst)    \
    BEGIN(resume)                                                                           \
    LSRC_##src(LS) LDST_##dst##_SEL(cls)                                                   \
    END

#define LDST_dn_SEL(cls) LDST_dn_any
#define LDST_an_SEL(cls) LDST_an_any
#define LDST_ind_SEL(cls) LDST_ind_##cls
#define LDST_postinc_SEL(cls) LDST_postinc_##cls
#define LDST_predec_SEL(cls) LDST_predec_any
#define LDST_disp_SEL(cls) LDST_disp_##cls
#define LDST_index_SEL(cls) LDST_index_##cls
#define LDST_absw_SEL(cls) LDST_absw_##cls
#define LDST_absl_SEL(cls) LDST_absl_##cls

MOVE_SOURCES(MOVE_L_BODY, move_l, dn)
MOVE_SOURCES(MOVE_L_BODY, movea_l, an)
MOVE_SOURCES(MOVE_L_BODY, move_l, ind)
MOVE_SOURCES(MOVE_L_BODY, move_l, postinc)
MOVE_SOURCES(MOVE_L_BODY, move_l, predec)
MOVE_SOURCES(MOVE_L_BODY, move_l, disp)
MOVE_SOURCES(MOVE_L_BODY, move_l, index)
MOVE_SOURCES(MOVE_L_BODY, move_l, absw)
MOVE_SOURCES(MOVE_L_BODY, move_l, absl)

}  // namespace arcade_runtime
