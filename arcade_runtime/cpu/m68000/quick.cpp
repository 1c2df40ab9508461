// ADDQ and SUBQ to every alterable destination in three sizes, and the fixed-condition members
// of the Scc and DBcc line: ST, SF, DBT and DBF.
//
// The quick value q is opcode_constant, left by the previous instruction end; temp_data keeps
// it as a 32-bit source whose high half (0) feeds the high-word step of a long operation.
//
// Every memory form is a read-modify-write whose closing prefetch is split: its read comes
// between the operand read and the operand write, and interrupts are sampled behind it, so the
// operand write is the form's last access. ST and SF run the Scc path of their fixed outcome with
// that path's access numbers, leaving the other path's numbers unused; DBT and DBF likewise.
//
//   ADDQ/SUBQ Dn .b .w   np 4           .l 8 (np n4)      An .w .l  np n4 8
//   ADDQ/SUBQ mem .b .w  (ea) nr np nw   .l (ea) nR nr np nw nW      ea: as any operand
//   ST/SF Dn             ST np n2 6, SF np 4
//   ST/SF mem            (ea) nr np nw
//   DBT                  n2 n2 np np 12
//   DBF                  n2 np np 10 (branch); n2 np np np 14 (counter expired)
#include "move_common.h"
#include "scc_steps.h"

#define FORM(name, body, ...)                                            \
    START_HANDLER(name, body(false, __VA_ARGS__))                        \
    void m68000_device::name##_resume() { body(true, __VA_ARGS__) }

// ---- the arithmetic steps: source q, destination d ----
#define STEP8_add(d) set_flags_add8(opcode_constant, (d));
#define STEP8_sub(d) set_flags_sub8(opcode_constant, (d));
#define STEP16_add(d) set_flags_add16(opcode_constant, (d));
#define STEP16_sub(d) set_flags_sub16(opcode_constant, (d));
#define SUB_add false
#define SUB_sub true
// The high word of a long: source the high half of temp_data, carry or borrow in alu_flags bit 0.
#define CHAIN_add(d) set_flags_add16_carry(uint16_t(temp_data >> 16), (d));
#define CHAIN_sub(d) set_flags_sub16_borrow(uint16_t(temp_data >> 16), (d));

// All five flags from one step.
#define MERGE_ALL sr = uint16_t((sr & ~0x1Fu) | alu_flags);
// Behind a high-word step: Z survives only where the low word's step left it set.
#define MERGE_HIGH sr = uint16_t((sr & 0xFFE0u) | (sr & alu_flags & 0x04u) | (alu_flags & 0x1Bu));

// ---- ADDQ and SUBQ to a register ----

// Byte and word to Dn finish everything, the interrupt sample included, before the read.
#define QUICK_DN_BODY(resume, op, width, mask)                                   \
    BEGIN(resume)                                                                \
        bus_address = pc = address_unit;                                         \
        ir = prefetch;                                                           \
        temp_data = sx16(opcode_constant);                                       \
        STEP##width##_##op(uint16_t(dreg(reg_low()) & (mask)))                   \
        MERGE_ALL                                                                \
        decoded_opcode = ir;                                                     \
        sample_interrupt();                                                      \
        dreg(reg_low()) = whole_word((dreg(reg_low()) & ~uint32_t(mask)) | (alu_result & (mask))); \
        address_unit = pc + 2;                                                   \
        FETCH(1)                                                                 \
        FINISH                                                                   \
    END

// A long to Dn and either size to An: the low word before the read, the high word and the
// bookkeeping of the closing prefetch behind it (a start body works the whole long out before
// the read, see STAGE). Only Dn takes the flags.
#define QUICK_LONG_REG_BODY(resume, op, REG, FLAGS)                              \
    BEGIN(resume)                                                                \
        bus_address = pc = address_unit;                                         \
        ir = prefetch;                                                           \
        temp_data = sx16(opcode_constant);                                       \
        STAGE_DECLARE                                                            \
        if (!resumed_body) {                                                     \
            uint32_t r_;                                                         \
            const uint32_t codes_ = arith_long_codes<SUB_##op>(sr, temp_data, REG, FLAGS, r_); \
            STAGE(REG, r_, codes_)                                               \
        }                                                                        \
        STEP16_##op(uint16_t(REG))                                               \
        if (FLAGS) MERGE_ALL                                                     \
        REG = whole_word((REG & 0xFFFF0000u) | alu_result);                      \
        FETCH(1)                                                                 \
        STAGED_HIGH(REG, CHAIN_##op(uint16_t(REG >> 16)) if (FLAGS) MERGE_HIGH)  \
        IDLE(2)                                                                  \
        decoded_opcode = ir;                                                     \
        sample_interrupt();                                                      \
        address_unit = pc + 2;                                                   \
        IDLE(2)                                                                  \
        FINISH                                                                   \
    END

#define QUICK_L_DN_BODY(resume, op) QUICK_LONG_REG_BODY(resume, op, dreg(reg_low()), true)
#define QUICK_AN_BODY(resume, op) QUICK_LONG_REG_BODY(resume, op, areg(reg_low()), false)

// ---- the operand phase of the memory forms ----
// SRC_<mode>(z, L, NOTE) forms the address and reads a byte or word operand (access K, as
// extension_words counts the fetches before it), leaving the address in temp_address and, in
// address_unit, that of the closing prefetch. L numbers the long-index fetch of d8(An,Xn);
// NOTE runs there before the fetch.
#define SRC_ind(z, L, NOTE) OPERAND_IND(OPERAND_READ_##z, temp_address =, )
#define SRC_postinc(z, L, NOTE) OPERAND_POSTINC_KEEP(OPERAND_READ_##z, OPERAND_STEP_##z, temp_address =, )
#define SRC_predec(z, L, NOTE) OPERAND_PREDEC_KEEP(OPERAND_READ_##z, OPERAND_STEP_##z, temp_address =, )
#define SRC_disp(z, L, NOTE) OPERAND_DISPLACED(areg(reg_low()), OPERAND_READ_##z, temp_address =, )
#define SRC_index(z, L, NOTE) \
    OPERAND_INDEXED_NOTE(areg(reg_low()), OPERAND_READ_##z, L, temp_address =, NOTE, )
#define SRC_absw(z, L, NOTE) OPERAND_ABSW(OPERAND_READ_##z, temp_address = address_unit =, )
#define SRC_absl(z, L, NOTE) OPERAND_ABSL(OPERAND_READ_##z, temp_address = address_unit =, )

// A long reads its high word (kept in alu_ext) and moves (An)+ only behind that read; the low
// word is left in data_in and bus_data, EA + 2 in temp_address. temp_address takes EA + 2 at the
// low word's read and nothing before it: until then it holds what the instruction before left,
// except in the absolute modes, which form their address there.
#define LSRC_HI data_in = alu_ext = bus_data;
#define LSRC_ind(L) OPERAND_L_IND(LSRC_HI, temp_address =, )
#define LSRC_postinc(L) OPERAND_L_POSTINC(LSRC_HI, temp_address =, )
#define LSRC_predec(L) OPERAND_L_PREDEC(LSRC_HI, temp_address =, )
#define LSRC_disp(L) OPERAND_L_DISPLACED(areg(reg_low()), READ_W, LSRC_HI, temp_address =, )
#define LSRC_index(L) OPERAND_L_INDEXED(areg(reg_low()), READ_W, L, LSRC_HI, temp_address =, )
#define LSRC_absw(L) OPERAND_L_ABSW(LSRC_HI, temp_address = address_unit =, temp_address =, )
#define LSRC_absl(L) OPERAND_L_ABSL(LSRC_HI, temp_address =, )

// ---- closing-prefetch read and write behind the byte and word operand read ----
// K is the operand read, KP the closing prefetch's read, K + 2 the write. OPERATE runs between
// the read and the closing prefetch with the operand in bus_data; the written value is DATA.
#define RMW(K, KP, WRITE, OPERATE, DATA)                         \
    ir = prefetch;                                               \
    bus_address = pc = address_unit;                             \
    address_unit = temp_address;                                 \
    OPERATE                                                      \
    FETCH(KP)                                                    \
    bus_address = address_unit;                                  \
    decoded_opcode = ir;                                         \
    sample_interrupt();                                          \
    data_out = (DATA);                                           \
    address_unit = pc + 2;                                       \
    WRITE(K + 2)                                                 \
    FINISH

#define BYTE_DATA uint16_t((alu_result & 0xFF) * 0x0101)

#define QUICK_B_MEM_BODY(resume, op, mode)                                           \
    constexpr unsigned K = extension_words(ea::mode) + 1;                            \
    BEGIN(resume)                                                                    \
        SRC_##mode(b, K + 3, )                                                       \
        RMW(K, K + 1, WRITE_B,                                                       \
            temp_data = sx16(opcode_constant); STEP8_##op(uint16_t(bus_data & 0xFF)) MERGE_ALL, \
            BYTE_DATA)                                                               \
    END

#define QUICK_W_MEM_BODY(resume, op, mode)                                           \
    constexpr unsigned K = extension_words(ea::mode) + 1;                            \
    BEGIN(resume)                                                                    \
        SRC_##mode(w, K + 3, )                                                       \
        RMW(K, K + 1, WRITE_W,                                                       \
            temp_data = sx16(opcode_constant); STEP16_##op(bus_data) MERGE_ALL,      \
            alu_result)                                                              \
    END

// ---- the long read-modify-write ----
// High word read first, low word written first; the closing prefetch's read sits between the
// two steps, its bookkeeping between the two writes.
#define QUICK_L_MEM_BODY(resume, op, mode)                                           \
    constexpr unsigned K = extension_words(ea::mode) + 1;                            \
    BEGIN(resume)                                                                    \
        LSRC_##mode(K + 5)                                                           \
        ir = prefetch;                                                               \
        temp_data = sx16(opcode_constant);                                           \
        STEP16_##op(bus_data)                                                        \
        MERGE_ALL                                                                    \
        bus_address = pc = address_unit;                                             \
        address_unit = temp_address;                                                 \
        FETCH(K + 2)                                                                 \
        bus_address = address_unit;                                                  \
        data_out = alu_result;                                                       \
        address_unit = temp_address - 2;                                             \
        CHAIN_##op(alu_ext)                                                          \
        MERGE_HIGH                                                                   \
        WRITE_W(K + 3)                                                               \
        bus_address = address_unit;                                                  \
        decoded_opcode = ir;                                                         \
        sample_interrupt();                                                          \
        data_out = alu_result;                                                       \
        address_unit = pc + 2;                                                       \
        WRITE_W(K + 4)                                                               \
        FINISH                                                                       \
    END

#define QUICK_MEMORY_FORMS(op, sz, SIZE)                                             \
    FORM(op##q_##sz##_quick_ind, QUICK_##SIZE##_MEM_BODY, op, ind)                   \
    FORM(op##q_##sz##_quick_postinc, QUICK_##SIZE##_MEM_BODY, op, postinc)           \
    FORM(op##q_##sz##_quick_predec, QUICK_##SIZE##_MEM_BODY, op, predec)             \
    FORM(op##q_##sz##_quick_disp, QUICK_##SIZE##_MEM_BODY, op, disp)                 \
    FORM(op##q_##sz##_quick_index, QUICK_##SIZE##_MEM_BODY, op, index)               \
    FORM(op##q_##sz##_quick_absw, QUICK_##SIZE##_MEM_BODY, op, absw)                 \
    FORM(op##q_##sz##_quick_absl, QUICK_##SIZE##_MEM_BODY, op, absl)

#define QUICK_FORMS(op)                                                              \
    FORM(op##q_b_quick_dn, QUICK_DN_BODY, op, 8, 0xFFu)                              \
    FORM(op##q_w_quick_dn, QUICK_DN_BODY, op, 16, 0xFFFFu)                           \
    FORM(op##q_l_quick_dn, QUICK_L_DN_BODY, op)                                      \
    FORM(op##q_w_quick_an, QUICK_AN_BODY, op)                                        \
    FORM(op##q_l_quick_an, QUICK_AN_BODY, op)                                        \
    QUICK_MEMORY_FORMS(op, b, B)                                                     \
    QUICK_MEMORY_FORMS(op, w, W)                                                     \
    QUICK_MEMORY_FORMS(op, l, L)

namespace arcade_runtime {

QUICK_FORMS(add)
QUICK_FORMS(sub)

// ---- ST and SF, DBT and DBF: the Scc and DBcc steps of their one outcome ----
// A memory form's closing fetch has its path's number only; a Dn form carries both paths, as
// Scc Dn does, and takes its own.

#define SET_DN_BODY(resume, T) SCC_DN_STEPS(resume, (T))
#define SET_MEM_BODY(resume, T, mode) \
    SCC_MEMORY_STEPS(resume, mode, (T), FETCH((T) ? K + 3 : K + 1))

#define SET_FORMS(name, T)                                       \
    FORM(name##_dn, SET_DN_BODY, T)                              \
    FORM(name##_ind, SET_MEM_BODY, T, ind)                       \
    FORM(name##_postinc, SET_MEM_BODY, T, postinc)               \
    FORM(name##_predec, SET_MEM_BODY, T, predec)                 \
    FORM(name##_disp, SET_MEM_BODY, T, disp)                     \
    FORM(name##_index, SET_MEM_BODY, T, index)                   \
    FORM(name##_absw, SET_MEM_BODY, T, absw)                     \
    FORM(name##_absl, SET_MEM_BODY, T, absl)

SET_FORMS(st, true)
SET_FORMS(sf, false)

#define DBT_BODY(resume, unused) DBT_STEPS(resume)
#define DBF_BODY(resume, unused) DBF_STEPS(resume)

FORM(dbt_dn, DBT_BODY, 0)
FORM(dbf_dn, DBF_BODY, 0)

}  // namespace arcade_runtime
