// MOVE.W and MOVEA.W: every source (Dn, An, (An), (An)+, -(An), d16(An), d8(An,Xn), abs.w,
// abs.l, d16(PC), d8(PC,Xn), #imm) to Dn, to An (MOVEA) and to every alterable memory mode.
// A form is its source steps followed by its destination's steps; the two handlers of a form
// share one body. Every access is a word access and takes the address error at an odd address
// after its charge and budget test, so the state a fault leaves is whatever the steps before it
// have done: where `pc` and the registers move inside the source steps matters.
#include "cpu/m68000/move_common.h"

namespace {
// Destinations whose own extension word must survive the source read.
constexpr bool word_dest_parks(ea m) { return m == ea::disp || m == ea::index || m == ea::absw || m == ea::absl; }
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
// abs.w and abs.l keep the address in temp_address only.
#define WSRC_absw(L) OPERAND_ABSW(READ_W, temp_address =, WPARK)
#define WSRC_absl(L) OPERAND_ABSL(READ_W, temp_address =, WPARK)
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
    dreg(reg_high()) = (dreg(reg_high()) & 0xFFFF0000u) | alu_result;             \
    CLOSE(K0 + 1)

// MOVEA changes no condition code; of alu_flags only V changes, ending clear (TRAPV reads
// SR.V, so a V set before still traps).
#define WDST_an                                 \
    areg(reg_high()) = sx16(WORD_V);            \
    alu_flags = uint16_t(alu_flags & ~0x02);    \
    CLOSE(K0 + 1)

// Register and immediate sources have the next opcode in ir before the write, the others
// only from the closing fetch on.
#define WDST_ind                                \
    bus_address = areg(reg_high());             \
    if (C != src_class::mem) ir = prefetch;     \
    pc = address_unit;                          \
    set_move_flags_w(WORD_V);                   \
    data_out = alu_result;                      \
    WRITE_W(K0 + 1)                             \
    CLOSE(K0 + 2)

// The register takes its new value only once the write has passed its odd-address test.
#define WDST_postinc                            \
    bus_address = areg(reg_high());             \
    ir = prefetch;                              \
    pc = address_unit;                          \
    address_unit = areg(reg_high()) + 2;        \
    set_move_flags_w(WORD_V);                   \
    data_out = alu_result;                      \
    WRITE_W(K0 + 1)                             \
    bus_address = pc;                           \
    decoded_opcode = ir;                        \
    sample_interrupt();                         \
    areg(reg_high()) = address_unit;            \
    address_unit = pc + 2;                      \
    FETCH(K0 + 2)                               \
    FINISH

// The closing fetch comes before the write, which samples interrupts and ends the form; the
// register is decremented between the two.
#define WDST_predec                             \
    bus_address = address_unit;                 \
    ir = prefetch;                              \
    pc = address_unit;                          \
    address_unit = areg(reg_high()) - 2;        \
    set_move_flags_w(WORD_V);                   \
    FETCH(K0 + 1)                               \
    bus_address = address_unit;                 \
    decoded_opcode = ir;                        \
    sample_interrupt();                         \
    data_out = alu_result;                      \
    areg(reg_high()) = address_unit;            \
    address_unit = pc + 2;                      \
    WRITE_W(K0 + 2)                             \
    FINISH

// The displacement, absolute and indexed destinations fetch the next opcode (into prefetch
// only) before the write. After a memory source the destination word waits in alu_result and
// the flags are set before that fetch; a register or immediate source sets them after it.
#define WDST_disp_mem                                        \
    bus_address = address_unit;                              \
    pc = address_unit;                                       \
    address_unit = areg(reg_high()) + sx16(alu_result);      \
    set_move_flags_w(data_in);                               \
    FETCH_RAW(K0 + 1) prefetch = bus_data;                   \
    bus_address = address_unit;                              \
    data_out = alu_result;                                   \
    address_unit = pc + 2;                                   \
    WRITE_W(K0 + 2)                                          \
    CLOSE(K0 + 3)
#define WDST_disp_reg                                        \
    bus_address = address_unit;                              \
    pc = address_unit;                                       \
    address_unit = areg(reg_high()) + sx16(data_in);         \
    FETCH_RAW(K0 + 1) prefetch = bus_data;                   \
    bus_address = address_unit;                              \
    ir = prefetch;                                           \
    set_move_flags_w(WORD_V);                                \
    data_out = alu_result;                                   \
    address_unit = pc + 2;                                   \
    WRITE_W(K0 + 2)                                          \
    CLOSE(K0 + 3)
#define WDST_disp_imm WDST_disp_reg

// d8 comes from the parked word, the index register and its size from prefetch.
#define WDST_index_mem                                                                          \
    IDLE(2)                                                                                     \
    bus_address = address_unit;                                                                 \
    pc = address_unit;                                                                          \
    address_unit = areg(reg_high()) + index_value(uint16_t((prefetch & 0xFF00) | (alu_result & 0xFF))); \
    set_move_flags_w(data_in);                                                                  \
    FETCH_INDEXED_RAW(K0 + 1, LD, prefetch & 0x800)                                             \
    prefetch = bus_data;                                                                        \
    bus_address = address_unit;                                                                 \
    data_out = alu_result;                                                                      \
    address_unit = pc + 2;                                                                      \
    WRITE_W(K0 + 2)                                                                             \
    CLOSE(K0 + 3)
// Here the fetch of the next opcode fills both prefetch and data_in.
#define WDST_index_reg                                                                          \
    IDLE(2)                                                                                     \
    bus_address = address_unit;                                                                 \
    pc = address_unit;                                                                          \
    address_unit = areg(reg_high()) + index_value(data_in);                                     \
    FETCH_INDEXED(K0 + 1, LD, prefetch & 0x800)                                                 \
    bus_address = address_unit;                                                                 \
    ir = prefetch;                                                                              \
    set_move_flags_w(WORD_V);                                                                   \
    data_out = alu_result;                                                                      \
    address_unit = pc + 2;                                                                      \
    WRITE_W(K0 + 2)                                                                             \
    CLOSE(K0 + 3)
#define WDST_index_imm WDST_index_reg

#define WDST_absw_any                                                            \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    address_unit = sx16(C == src_class::mem ? alu_result : data_in);             \
    set_move_flags_w(WORD_V);                                                    \
    FETCH_RAW(K0 + 1) prefetch = bus_data;                                       \
    bus_address = address_unit;                                                  \
    data_out = alu_result;                                                       \
    address_unit = pc + 2;                                                       \
    WRITE_W(K0 + 2)                                                              \
    CLOSE(K0 + 3)
#define WDST_absw_mem WDST_absw_any
#define WDST_absw_reg WDST_absw_any
#define WDST_absw_imm WDST_absw_any

// abs.l: register and immediate sources fetch both address words and the next opcode before
// the write; memory sources write right after the low address word and fetch the next opcode
// after it, so a write there is the opcode passed on.
#define WDST_absl_reg                                                            \
    bus_address = address_unit;                                                  \
    temp_address = (temp_address & 0xFFFF) | uint32_t(data_in) << 16;            \
    address_unit += 2;                                                           \
    FETCH_RAW(K0 + 1) data_in = bus_data;                                        \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    address_unit = (temp_address & 0xFFFF0000) | data_in;                        \
    set_move_flags_w(WORD_V);                                                    \
    FETCH_RAW(K0 + 2) prefetch = bus_data;                                       \
    bus_address = address_unit;                                                  \
    data_out = alu_result;                                                       \
    address_unit = pc + 2;                                                       \
    WRITE_W(K0 + 3)                                                              \
    CLOSE(K0 + 4)
#define WDST_absl_imm WDST_absl_reg
#define WDST_absl_mem                                                            \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    temp_address = (temp_address & 0xFFFF) | uint32_t(alu_result) << 16;         \
    set_move_flags_w(data_in);                                                   \
    FETCH_RAW(K0 + 1) data_in = bus_data;                                        \
    bus_address = (temp_address & 0xFFFF0000) | data_in;                         \
    data_out = alu_result;                                                       \
    address_unit = pc + 2;                                                       \
    WRITE_W(K0 + 2)                                                              \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    address_unit = pc + 2;                                                       \
    FETCH(K0 + 3)                                                                \
    CLOSE(K0 + 4)

#define WDST_dn_SEL(cls) WDST_dn
#define WDST_an_SEL(cls) WDST_an
#define WDST_ind_SEL(cls) WDST_ind
#define WDST_postinc_SEL(cls) WDST_postinc
#define WDST_predec_SEL(cls) WDST_predec
#define WDST_disp_SEL(cls) WDST_disp_##cls
#define WDST_index_SEL(cls) WDST_index_##cls
#define WDST_absw_SEL(cls) WDST_absw_##cls
#define WDST_absl_SEL(cls) WDST_absl_##cls

#define MOVE_W_BODY(src, cls, dst, resume)                                                  \
    [[maybe_unused]] constexpr ea S = ea::src;                                             \
    [[maybe_unused]] constexpr src_class C = src_class::cls;                               \
    [[maybe_unused]] constexpr bool PARK = word_dest_parks(ea::dst);                       \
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
