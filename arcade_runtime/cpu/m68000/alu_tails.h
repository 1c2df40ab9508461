// What line 8 (OR, DIVU, DIVS, SBCD) and lines B and C (CMP, CMPA, EOR, AND, MULU, MULS, ABCD)
// have in common: the operand sequences that keep the operand's address in temp_address for a
// write back, the names of the operand as a sequence leaves it, the pieces of the closing fetch,
// and the logic and decimal tails that differ only in their operation.
//
// What differs between the two lines stays in the family: where -(An) leaves address_unit, what
// the absolute modes put their address in, and the family's BODY (line 8's carries the
// zero-divide trap). Only handler files include this header.
#pragma once

#include "operands.h"

#define ACC_b word_operand_accesses
#define ACC_w word_operand_accesses
#define ACC_l long_operand_accesses
#define WR_b OPERAND_WRITE_b
#define WR_w OPERAND_WRITE_w

// ---- operand sequences: accesses 1..A; L is the long-index step pair ----
// Byte and word sequences leave the operand in data_in (an immediate in temp_data) and the
// address in temp_address; long ones the high word in alu_operand and alu_ext, the low word in
// data_in and EA + 2 in temp_address. Both leave address_unit at the closing fetch's address.
// The family adds S_predec, S_absw, S_absl, LS_absw and LS_absl.

#define S_dn(z, L)
#define S_an(z, L)
#define S_ind(z, L) OPERAND_IND(OPERAND_READ_##z, temp_address =, )
// The register steps before the read, so a fault at an odd address leaves it stepped; the
// address unit moves to the closing fetch's address before the read.
#define S_postinc(z, L)                                      \
    bus_address = temp_address = areg(reg_low());            \
    areg(reg_low()) += OPERAND_STEP_##z(reg_low());          \
    address_unit = pc + 2;                                   \
    OPERAND_READ_##z(1) data_in = bus_data;
#define S_disp(z, L) OPERAND_DISPLACED(areg(reg_low()), OPERAND_READ_##z, temp_address =, )
#define S_index(z, L) OPERAND_INDEXED(areg(reg_low()), OPERAND_READ_##z, L, temp_address =, )
#define S_pcdisp(z, L) OPERAND_DISPLACED(pc, OPERAND_READ_PC_##z, temp_address =, )
#define S_pcindex(z, L) OPERAND_INDEXED(pc, OPERAND_READ_PC_##z, L, temp_address =, )
#define S_imm(z, L) OPERAND_IMM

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

// Logic steps: N and Z from the result word, V and C cleared, X kept; the move flag rule is
// exactly that. OP_b and OP_w (OR_b, AND_w, ...) give the result word, a byte zero-extended.
#define LOGIC_b(r) set_move_flags_b(r);
#define LOGIC_w(r) set_move_flags_w(r);
#define BYTE_BOTH(r) uint16_t(((r) & 0xFF) * 0x0101)
#define OUT_b(r) BYTE_BOTH(r)
#define OUT_w(r) (r)
#define SET_LOW_b(reg, r) reg = whole_word((reg & ~0xFFu) | ((r) & 0xFF));
#define SET_LOW_w(reg, r) reg = whole_word((reg & 0xFFFF0000u) | (r));
#define SET_HIGH(reg, r) reg = whole_word((reg & 0xFFFFu) | uint32_t(r) << 16);

// ---- logic tails; OP is the operation's name (OR, AND, EOR) or, for a long, its operator ----

// <ea>,Dn byte and word: step, sample, fetch.
#define LOGIC_TO_DN(z, cls, OP)                              \
    LOGIC_##z(OP##_##z(OPW_##cls, uint16_t(DN)))             \
    SET_LOW_##z(DN, alu_result)                              \
    CLOSE(A + 1)

// A long into data register D from a register or immediate S writes the low word before the
// closing fetch k and the high word after it, working the high word out after the fetch from
// D as it then stands and the low word's Z left in sr (a start body works the whole long out
// before the fetch, see STAGE). LOW is the low word's flag step.
#define LOGIC_L_REG(D, S, OP, k) LOGIC_L_REG_STAGED(D, S, OP, k, LOGIC_w)
#define LOGIC_L_REG_STAGED(D, S, OP, k, LOW)                        \
    PRE_CLOSE                                                       \
    STAGE_DECLARE                                                   \
    if (!resumed_body) {                                            \
        const uint32_t value_ = D OP S;                             \
        STAGE(D, value_, move_codes_l(sr, value_))                  \
    }                                                               \
    LOW(uint16_t(S OP D))                                           \
    SET_LOW_w(D, uint16_t(S OP D))                                  \
    FETCH(k)                                                        \
    STAGED_HIGH(D, set_move_flags_l_high(uint16_t((D OP S) >> 16));) \
    IDLE(2)                                                         \
    decoded_opcode = ir;                                            \
    sample_interrupt();                                             \
    address_unit = pc + 2;                                          \
    IDLE(2)                                                         \
    FINISH
// A memory source has the whole result and its flags before the fetch and carries the high
// word across it in alu_result.
#define LOGIC_L_MEM(OP)                                             \
    PRE_CLOSE                                                       \
    LOGIC_w(uint16_t(data_in OP DN))                                \
    SET_LOW_w(DN, alu_result)                                       \
    set_move_flags_l_high(uint16_t(alu_operand OP (DN >> 16)));     \
    CLOSE_LATE(A + 1)                                               \
    SET_HIGH(DN, alu_result)                                        \
    IDLE(2)                                                         \
    FINISH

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

// ---- decimal forms; STEP(s, d) is the family's byte step, d the destination ----

// Dy,Dx: flags before the closing fetch, Dx's low byte after it.
#define BCD_DD_BODY(STEP, resume)                                    \
    BEGIN(resume)                                                    \
    PRE_CLOSE                                                        \
    STEP(dreg(reg_low()) & 0xFF, DN & 0xFF)                          \
    CLOSE_LATE(1)                                                    \
    SET_LOW_b(DN, alu_result)                                        \
    IDLE(2)                                                          \
    FINISH                                                           \
    END
// -(Ay),-(Ax): Ax is read after Ay was stepped, so -(A0),-(A0) steps A0 twice.
#define BCD_MM_BODY(STEP, resume)                                    \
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
    STEP(alu_operand & 0xFF, data_in & 0xFF)                         \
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

// ---- the forms: the family's BODY(z, src, cls, tail, resume) in both handlers ----

#define FORM(name, z, src, cls, tail)                                          \
    START_HANDLER(name, BODY(z, src, cls, tail, false))                        \
    void m68000_device::name##_resume() { BODY(z, src, cls, tail, true) }

// op_z_<src>_dst for the data sources (every mode but An), or for all of them.
#define MEMORY_SOURCE_FORMS(op, z, dst, tail)                        \
    FORM(op##_##z##_ind_##dst,     z, ind,     mem, tail)            \
    FORM(op##_##z##_postinc_##dst, z, postinc, mem, tail)            \
    FORM(op##_##z##_predec_##dst,  z, predec,  mem, tail)            \
    FORM(op##_##z##_disp_##dst,    z, disp,    mem, tail)            \
    FORM(op##_##z##_index_##dst,   z, index,   mem, tail)            \
    FORM(op##_##z##_absw_##dst,    z, absw,    mem, tail)            \
    FORM(op##_##z##_absl_##dst,    z, absl,    mem, tail)            \
    FORM(op##_##z##_pcdisp_##dst,  z, pcdisp,  mem, tail)            \
    FORM(op##_##z##_pcindex_##dst, z, pcindex, mem, tail)            \
    FORM(op##_##z##_imm_##dst,     z, imm,     imm, tail)
#define DATA_SOURCE_FORMS(op, z, dst, tail)                          \
    FORM(op##_##z##_dn_##dst,      z, dn,      dn,  tail)            \
    MEMORY_SOURCE_FORMS(op, z, dst, tail)
#define ALL_SOURCE_FORMS(op, z, dst, tail)                           \
    FORM(op##_##z##_dn_##dst,      z, dn,      dn,  tail)            \
    FORM(op##_##z##_an_##dst,      z, an,      an,  tail)            \
    MEMORY_SOURCE_FORMS(op, z, dst, tail)
// op_z_dn_<dst> for the seven alterable memory destinations.
#define MEMORY_DEST_FORMS(op, z, tail)                               \
    FORM(op##_##z##_dn_ind,        z, ind,     mem, tail)            \
    FORM(op##_##z##_dn_postinc,    z, postinc, mem, tail)            \
    FORM(op##_##z##_dn_predec,     z, predec,  mem, tail)            \
    FORM(op##_##z##_dn_disp,       z, disp,    mem, tail)            \
    FORM(op##_##z##_dn_index,      z, index,   mem, tail)            \
    FORM(op##_##z##_dn_absw,       z, absw,    mem, tail)            \
    FORM(op##_##z##_dn_absl,       z, absl,    mem, tail)

namespace arcade_runtime {

}  // namespace arcade_runtime
