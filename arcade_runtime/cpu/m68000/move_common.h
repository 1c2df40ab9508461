// What the move families share: the effective-address modes and how a source delivers
// its operand (a register read in the destination's step, a memory read, or an immediate).
#pragma once

#include "operands.h"

namespace arcade_runtime {

enum class src_class { reg, mem, imm };

// Accesses of a byte or word move's destination: its extension words, the write and the
// closing fetch.
constexpr unsigned move_dest_accesses(ea m) {
    switch (m) {
        case ea::dn: case ea::an: return 1;
        case ea::ind: case ea::postinc: case ea::predec: return 2;
        case ea::absl: return 4;
        default: return 3;
    }
}

// Step numbers of a move form: the source's K0 accesses, then the destination's. The
// long-index pair of an indexed destination follows the last access (LD), that of an indexed
// source comes after it (LS).
#define MOVE_STEP_NUMBERS(source_accesses, dest_accesses, dst)                              \
    constexpr unsigned K0 = (source_accesses);                                             \
    constexpr unsigned total = K0 + (dest_accesses);                                       \
    [[maybe_unused]] constexpr unsigned LD = total + 1;                                    \
    [[maybe_unused]] constexpr unsigned LS = total + 1 + (ea::dst == ea::index ? 1 : 0);

// Both handlers of the form `name`, from the family's body macro BODY(src, cls, dst, resume).
#define MOVE_FORM(BODY, name, src, cls, dst)                                 \
    START_HANDLER(name, BODY(src, cls, dst, false))                          \
    void m68000_device::name##_resume() { BODY(src, cls, dst, true) }

// The forms prefix_<source>_dst of every source but An, and of every source.
#define MOVE_SOURCES_BUT_AN(BODY, prefix, dst)                          \
    MOVE_FORM(BODY, prefix##_dn_##dst, dn, reg, dst)                    \
    MOVE_FORM(BODY, prefix##_ind_##dst, ind, mem, dst)                  \
    MOVE_FORM(BODY, prefix##_postinc_##dst, postinc, mem, dst)          \
    MOVE_FORM(BODY, prefix##_predec_##dst, predec, mem, dst)            \
    MOVE_FORM(BODY, prefix##_disp_##dst, disp, mem, dst)                \
    MOVE_FORM(BODY, prefix##_index_##dst, index, mem, dst)              \
    MOVE_FORM(BODY, prefix##_absw_##dst, absw, mem, dst)                \
    MOVE_FORM(BODY, prefix##_absl_##dst, absl, mem, dst)                \
    MOVE_FORM(BODY, prefix##_pcdisp_##dst, pcdisp, mem, dst)            \
    MOVE_FORM(BODY, prefix##_pcindex_##dst, pcindex, mem, dst)          \
    MOVE_FORM(BODY, prefix##_imm_##dst, imm, imm, dst)
#define MOVE_SOURCES(BODY, prefix, dst)                                 \
    MOVE_FORM(BODY, prefix##_an_##dst, an, reg, dst)                    \
    MOVE_SOURCES_BUT_AN(BODY, prefix, dst)

// ---- destination steps: accesses K0+1.., LD the long-index pair of an indexed destination ----
// The byte and word destinations below take the size letter z and the moved word V (data_in
// after a memory source); set_move_flags_z leaves V in alu_result, which the write takes it
// from. IR is what runs before the write of (An), d16(An) and d8(An,Xn): MOVE.W has the next
// opcode in ir there after a register or immediate source, MOVE.B only from the close on.

// A byte goes out on both halves of the bus.
#define MOVE_OUT_b(v) uint16_t(((v) & 0xFF) * 0x0101)
#define MOVE_OUT_w(v) (v)

// The destination's own extension word: after a memory source it was parked in alu_result.
#define MOVE_DEST_EXT (C == src_class::mem ? alu_result : data_in)

#define MOVE_DST_IND(z, V, IR)                   \
    bus_address = areg(reg_high());              \
    IR                                           \
    pc = address_unit;                           \
    set_move_flags_##z(V);                       \
    data_out = MOVE_OUT_##z(alu_result);         \
    OPERAND_WRITE_##z(K0 + 1)                    \
    CLOSE(K0 + 2)

// (An)+: the register takes An + size in the close step, once the write(s) are done; the new
// value waits in address_unit until then.
#define MOVE_POSTINC_CLOSE                       \
    bus_address = pc;                            \
    decoded_opcode = ir;                         \
    sample_interrupt();                          \
    areg(reg_high()) = address_unit;             \
    address_unit = pc + 2;
#define MOVE_DST_POSTINC(z, V)                                       \
    bus_address = areg(reg_high());                                  \
    ir = prefetch;                                                   \
    pc = address_unit;                                               \
    address_unit = areg(reg_high()) + OPERAND_STEP_##z(reg_high());  \
    set_move_flags_##z(V);                                           \
    data_out = MOVE_OUT_##z(alu_result);                             \
    OPERAND_WRITE_##z(K0 + 1)                                        \
    MOVE_POSTINC_CLOSE                                               \
    FETCH(K0 + 2)                                                    \
    FINISH

// -(An): the closing fetch comes first, with the lowered address worked out in address_unit
// (FLAGS runs before it); the register takes it, interrupts are sampled and the form ends in
// the step of the last write.
#define MOVE_PREDEC_FETCH(by, FLAGS)             \
    bus_address = address_unit;                  \
    ir = prefetch;                               \
    pc = address_unit;                           \
    address_unit = areg(reg_high()) - (by);      \
    FLAGS                                        \
    FETCH(K0 + 1)
#define MOVE_PREDEC_LAST_WRITE(WRITE, OUT, k)    \
    bus_address = address_unit;                  \
    decoded_opcode = ir;                         \
    sample_interrupt();                          \
    data_out = OUT;                              \
    areg(reg_high()) = address_unit;             \
    address_unit = pc + 2;                       \
    WRITE(k)                                     \
    FINISH
#define MOVE_DST_PREDEC(z, V)                                              \
    MOVE_PREDEC_FETCH(OPERAND_STEP_##z(reg_high()), set_move_flags_##z(V);) \
    MOVE_PREDEC_LAST_WRITE(OPERAND_WRITE_##z, MOVE_OUT_##z(alu_result), K0 + 2)

// d16(An), d8(An,Xn), abs.w and abs.l fetch the next opcode into prefetch before their
// write(s), the destination address going to address_unit; BEFORE runs right before the fetch.
#define MOVE_FETCH_AHEAD(k, target, BEFORE)      \
    bus_address = address_unit;                  \
    pc = address_unit;                           \
    address_unit = (target);                     \
    BEFORE                                       \
    FETCH_RAW(k) prefetch = bus_data;
// d8 comes from the destination's extension word (after a memory source, from the parked
// copy), the index register and its size from prefetch. After a register or immediate source
// the fetch fills data_in as well.
#define MOVE_INDEX_FETCH(BEFORE)                                                               \
    IDLE(2)                                                                                    \
    bus_address = address_unit;                                                                \
    pc = address_unit;                                                                         \
    address_unit = areg(reg_high()) +                                                          \
                   index_value(C == src_class::mem ? uint16_t((prefetch & 0xFF00) | (alu_result & 0xFF)) : data_in); \
    BEFORE                                                                                     \
    FETCH_INDEXED_RAW(K0 + 1, LD, prefetch & 0x800)                                            \
    prefetch = bus_data;                                                                       \
    if (C != src_class::mem) data_in = bus_data;
// abs.l's first extension fetch: the high address word waits in temp_address, the low one
// goes to data_in only.
#define MOVE_ABSL_HIGH_FETCH(k)                                       \
    bus_address = address_unit;                                       \
    temp_address = whole_word((temp_address & 0xFFFF) | uint32_t(data_in) << 16); \
    address_unit += 2;                                                \
    FETCH_RAW(k) data_in = bus_data;
#define MOVE_ABSL_TARGET ((temp_address & 0xFFFF0000) | data_in)

// The byte or word write behind the fetch ahead, then the close.
#define MOVE_WRITE_AHEAD(z, k)                   \
    bus_address = address_unit;                  \
    data_out = MOVE_OUT_##z(alu_result);         \
    address_unit = pc + 2;                       \
    OPERAND_WRITE_##z(k)                         \
    CLOSE(k + 1)

// After a memory source d16(An) and d8(An,Xn) set the flags before the fetch; a register or
// immediate source sets them after it.
#define MOVE_DST_DISP(z, V, IR)                                                                 \
    MOVE_FETCH_AHEAD(K0 + 1, areg(reg_high()) + sx16(MOVE_DEST_EXT),                            \
                     if (C == src_class::mem) set_move_flags_##z(V);)                           \
    IR                                                                                          \
    if (C != src_class::mem) set_move_flags_##z(V);                                             \
    MOVE_WRITE_AHEAD(z, K0 + 2)
#define MOVE_DST_INDEX(z, V, IR)                                        \
    MOVE_INDEX_FETCH(if (C == src_class::mem) set_move_flags_##z(V);)   \
    IR                                                                  \
    if (C != src_class::mem) set_move_flags_##z(V);                     \
    MOVE_WRITE_AHEAD(z, K0 + 2)
// abs.w sets the flags before the fetch after every source.
#define MOVE_DST_ABSW(z, V)                                                         \
    MOVE_FETCH_AHEAD(K0 + 1, sx16(MOVE_DEST_EXT), set_move_flags_##z(V);)            \
    MOVE_WRITE_AHEAD(z, K0 + 2)
// abs.l, by source class: a register or immediate source fetches both address words and the
// next opcode before the write; a memory source writes right after the low address word and
// fetches the next opcode after it, so a write there is the opcode passed on.
#define MOVE_DST_ABSL_reg(z, V)                                                        \
    MOVE_ABSL_HIGH_FETCH(K0 + 1)                                                       \
    MOVE_FETCH_AHEAD(K0 + 2, MOVE_ABSL_TARGET, set_move_flags_##z(V);)                 \
    MOVE_WRITE_AHEAD(z, K0 + 3)
#define MOVE_DST_ABSL_imm MOVE_DST_ABSL_reg
#define MOVE_DST_ABSL_mem(z, V)                                                  \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    temp_address = whole_word((temp_address & 0xFFFF) | uint32_t(alu_result) << 16); \
    set_move_flags_##z(V);                                                       \
    FETCH_RAW(K0 + 1) data_in = bus_data;                                        \
    bus_address = MOVE_ABSL_TARGET;                                              \
    data_out = MOVE_OUT_##z(alu_result);                                         \
    address_unit = pc + 2;                                                       \
    OPERAND_WRITE_##z(K0 + 2)                                                    \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    address_unit = pc + 2;                                                       \
    FETCH(K0 + 3)                                                                \
    CLOSE(K0 + 4)

}  // namespace arcade_runtime
