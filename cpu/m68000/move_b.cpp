// MOVE.B: every source (Dn, (An), (An)+, -(An), d16(An), d8(An,Xn), abs.w, abs.l, d16(PC),
// d8(PC,Xn), #imm) to every data-alterable destination. A form is its source steps followed
// by its destination's steps; the two handlers of a form share one body.
#include "cpu/m68000/move_common.h"


// ---- source steps: accesses 1..K0; L is the long-index pair of an indexed source ----
// Memory sources park the word after their extension words in alu_result across the read;
// the byte ends in data_in.

#define SRC_dn(L)
// The read replaces data_in with the operand byte, so this copy has to come first. With a memory
// source, the displacement, indexed and absolute destinations take their first extension word from
// it. set_move_flags_b then reuses alu_result for the moved value, so a destination must use the
// parked word before it sets the flags.
#define BPARK alu_result = data_in;
// The register is used as it stands and there is no extension word, so the word parked is the one
// right behind the opcode. For move.b (a0),d1 that is the next opcode, 0x4E71 in the latch test,
// while bus_address holds 0x2000.
#define SRC_ind(L) OPERAND_IND(READ_B, , BPARK)
// BYTE_STEP depends on the register number: 1 in general, 2 for A7, so an even stack pointer stays
// even. The source steps finish before the destination reads its register, so with the same
// register on both sides the destination starts from the stepped value.
#define SRC_postinc(L) OPERAND_POSTINC(READ_B, BYTE_STEP, BPARK)
// -(An) steps the register before its idle cycles and leaves pc where it is.
#define SRC_predec(L)                                    \
    areg(reg_low()) -= BYTE_STEP(reg_low());             \
    bus_address = areg(reg_low());                       \
    BPARK                                                \
    IDLE(2)                                              \
    READ_B(1) data_in = bus_data;
// The address waits in address_unit while the word behind the displacement is fetched. With a0 =
// 0x2000 and a displacement of 1, address_unit holds 0x2001 behind access 1 and bus_address takes
// it for access 2.
#define SRC_disp(L) OPERAND_DISPLACED(areg(reg_low()), READ_B, , BPARK)
// L names the step pair used for the extension fetch when the index register is taken whole. In
// move.b d8(a0,d0.l),d1 that fetch saves step 8, past the read (4) and the closing fetch (6),
// although it comes first on the bus.
#define SRC_index(L) OPERAND_INDEXED(areg(reg_low()), READ_B, L, , BPARK)
// pc still points at the extension word when the address is formed, so it serves as the base
// unadjusted: an opcode at 0x1000 with displacement 0x0100 reads 0x1102. READ_B_PC makes the
// operand read a program-space access, unlike the An form.
#define SRC_pcdisp(L) OPERAND_DISPLACED(pc, READ_B_PC, , BPARK)
// Same base and program-space read as d16(PC), with the index added. For an opcode at 0x1000,
// extension word 0x0810 and d0 = 0x00010000, the address is 0x1002 + 0x10000 + 0x10 = 0x11012.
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
// On entry data_in holds the high address word, which must reach temp_address before the first
// fetch replaces it with the low word. For an opcode at 0x1000 and words 0x0001, 0x2000: the low
// word comes from 0x1004, temp_address becomes 0x00012000, the word behind it comes from 0x1006,
// and the byte is read last. bus_address is computed from pc + 4 before pc itself moves; swapping
// those two lines would fetch from 0x100A.
#define SRC_absl(L)                                                   \
    bus_address = address_unit;                                       \
    address_unit = pc + 4;                                            \
    temp_address = (temp_address & 0xFFFF) | uint32_t(data_in) << 16; \
    FETCH_RAW(1) data_in = bus_data;                                  \
    bus_address = pc + 4;                                             \
    pc += 4;                                                          \
    temp_address = (temp_address & 0xFFFF0000) | data_in;             \
    FETCH(2)                                                          \
    bus_address = temp_address;                                       \
    address_unit = pc + 2;                                            \
    BPARK                                                             \
    READ_B(3) data_in = bus_data;
// There is no operand read, only the fetch that refills data_in, so the immediate word has to move
// to temp_data first. The whole word is kept, 0x0155 for example, and users mask the low byte
// 0x55. address_unit is derived from the already advanced pc: 0x1004, then 0x1006.
#define SRC_imm(L)                                         \
    bus_address = address_unit;                            \
    pc += 2;                                               \
    temp_data = (temp_data & 0xFFFF0000) | data_in;        \
    address_unit = pc + 2;                                 \
    FETCH(1)

// The word that carries the source byte in its low half.
#define SOURCE_WORD \
    (C == src_class::reg ? uint16_t(dreg(reg_low())) : C == src_class::imm ? uint16_t(temp_data) : data_in)
// Puts the byte on both lanes, so the written data is right for even and odd addresses alike:
// 0x1234 gives 0x34 * 0x0101 = 0x3434. The mask keeps the product within 16 bits, at most 0xFFFF.
#define BOTH_HALVES(w) uint16_t(((w) & 0xFF) * 0x0101)

// ---- destination steps: accesses K0+1.., LD the long-index pair of an indexed destination ----

#define DST_dn                                                                   \
    dreg(reg_high()) = (dreg(reg_high()) & ~0xFFu) | (SOURCE_WORD & 0xFF);       \
    set_move_flags_b(SOURCE_WORD);                                               \
    CLOSE(K0 + 1)

// The write comes before the closing fetch. pc already moves on here, but ir keeps the old opcode
// until CLOSE, so a stop behind the write of move.b d0,(a1) shows ir = 0x1280 with pc = 0x1004.
#define DST_ind                                  \
    bus_address = areg(reg_high());              \
    data_out = BOTH_HALVES(SOURCE_WORD);         \
    pc = address_unit;                           \
    set_move_flags_b(SOURCE_WORD);               \
    WRITE_B(K0 + 1)                              \
    CLOSE(K0 + 2)

// The register takes its new value in the close step, after the write's suspension point.
#define DST_postinc                                                  \
    bus_address = areg(reg_high());                                  \
    ir = prefetch;                                                   \
    data_out = BOTH_HALVES(SOURCE_WORD);                             \
    pc = address_unit;                                               \
    address_unit = areg(reg_high()) + BYTE_STEP(reg_high());         \
    set_move_flags_b(SOURCE_WORD);                                   \
    WRITE_B(K0 + 1)                                                  \
    bus_address = pc;                                                \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    areg(reg_high()) = address_unit;                                 \
    address_unit = pc + 2;                                           \
    FETCH(K0 + 2)                                                    \
    FINISH

// The closing fetch comes before the write, which samples interrupts and ends the form.
#define DST_predec                                                   \
    bus_address = address_unit;                                      \
    ir = prefetch;                                                   \
    pc = address_unit;                                               \
    address_unit = areg(reg_high()) - BYTE_STEP(reg_high());         \
    set_move_flags_b(SOURCE_WORD);                                   \
    FETCH(K0 + 1)                                                    \
    bus_address = address_unit;                                      \
    decoded_opcode = ir;                                             \
    sample_interrupt();                                              \
    data_out = BOTH_HALVES(alu_result);                              \
    areg(reg_high()) = address_unit;                                 \
    address_unit = pc + 2;                                           \
    WRITE_B(K0 + 2)                                                  \
    FINISH

// A memory source parked the displacement in alu_result and sets the flags before the
// fetch; a register or immediate source takes it from data_in and sets them after.
#define DST_disp                                                                             \
    bus_address = address_unit;                                                              \
    pc = address_unit;                                                                       \
    address_unit = areg(reg_high()) + sx16(C == src_class::mem ? alu_result : data_in);      \
    if (C == src_class::mem) set_move_flags_b(data_in);                                      \
    FETCH_RAW(K0 + 1) prefetch = bus_data;                                                   \
    bus_address = address_unit;                                                              \
    if (C != src_class::mem) set_move_flags_b(SOURCE_WORD);                                  \
    data_out = BOTH_HALVES(alu_result);                                                      \
    address_unit = pc + 2;                                                                   \
    WRITE_B(K0 + 2)                                                                          \
    CLOSE(K0 + 3)

// The address must be complete before anything else changes: setting the flags overwrites the
// parked word in alu_result, and the fetched opcode replaces the extension word in prefetch. Bit
// 11 of that word (0x800) picks the long-index pair LD, so prefetch may only be reloaded after the
// fetch. With a1 = 0x3000, d0 = 0x00010000 and extension word 0x0810, the write goes to 0x13010.
// When both operands have long indexes, the saved steps run 14, 4, 12, 8, 10: this fetch takes 12
// and the source's takes 14.
#define DST_index                                                                            \
    IDLE(2)                                                                                  \
    bus_address = address_unit;                                                              \
    pc = address_unit;                                                                       \
    address_unit = areg(reg_high()) +                                                        \
                   index_value(C == src_class::mem ? uint16_t((prefetch & 0xFF00) | (alu_result & 0xFF)) : data_in); \
    if (C == src_class::mem) set_move_flags_b(data_in);                                      \
    FETCH_INDEXED_RAW(K0 + 1, LD, prefetch & 0x800)                                          \
    prefetch = bus_data;                                                                     \
    if (C != src_class::mem) {                                                               \
        data_in = bus_data;                                                                  \
        set_move_flags_b(SOURCE_WORD);                                                       \
    }                                                                                        \
    bus_address = address_unit;                                                              \
    data_out = BOTH_HALVES(alu_result);                                                      \
    address_unit = pc + 2;                                                                   \
    WRITE_B(K0 + 2)                                                                          \
    CLOSE(K0 + 3)

// The address word is sign-extended, so 0x8200 means 0xFFFF8200. It has to be taken before
// set_move_flags_b, which reuses alu_result for the source value; data_out is then built from that
// value after the fetch. Unlike d16(An), the flags are set before the fetch for every source
// class.
#define DST_absw                                                                 \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    address_unit = sx16(C == src_class::mem ? alu_result : data_in);             \
    set_move_flags_b(SOURCE_WORD);                                               \
    FETCH_RAW(K0 + 1) prefetch = bus_data;                                       \
    bus_address = address_unit;                                                  \
    data_out = BOTH_HALVES(alu_result);                                          \
    address_unit = pc + 2;                                                       \
    WRITE_B(K0 + 2)                                                              \
    CLOSE(K0 + 3)

// abs.l: register and immediate sources fetch both address words before the write, memory
// sources write between them.
#define DST_absl_reg                                                             \
    bus_address = address_unit;                                                  \
    temp_address = (temp_address & 0xFFFF) | uint32_t(data_in) << 16;            \
    address_unit += 2;                                                           \
    FETCH_RAW(K0 + 1) data_in = bus_data;                                        \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    address_unit = (temp_address & 0xFFFF0000) | data_in;                        \
    set_move_flags_b(SOURCE_WORD);                                               \
    FETCH_RAW(K0 + 2) prefetch = bus_data;                                       \
    bus_address = address_unit;                                                  \
    data_out = BOTH_HALVES(alu_result);                                          \
    address_unit = pc + 2;                                                       \
    WRITE_B(K0 + 3)                                                              \
    CLOSE(K0 + 4)
// An immediate can share the register steps because SOURCE_WORD finds it in temp_data, which the
// address fetches leave alone, and SRC_imm leaves the high address word in data_in. For #imm the
// accesses are three fetches, the write and the closing fetch, saving steps 2, 4, 6, 8 and 10.
#define DST_absl_imm DST_absl_reg
// The high address word was parked in alu_result and must reach temp_address before the flags
// overwrite it. For move.b (a0),abs.l at 0x1000 with words 0x0001, 0x4000: temp_address becomes
// 0x00010000, the low word is fetched from 0x1004, and the byte goes to 0x00014000. Only then is
// the next opcode fetched, from 0x1006, so this path needs its own FETCH before CLOSE.
#define DST_absl_mem                                                             \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    temp_address = (temp_address & 0xFFFF) | uint32_t(alu_result) << 16;         \
    set_move_flags_b(data_in);                                                   \
    FETCH_RAW(K0 + 1) data_in = bus_data;                                        \
    bus_address = (temp_address & 0xFFFF0000) | data_in;                         \
    data_out = BOTH_HALVES(alu_result);                                          \
    address_unit = pc + 2;                                                       \
    WRITE_B(K0 + 2)                                                              \
    bus_address = address_unit;                                                  \
    pc = address_unit;                                                           \
    address_unit = pc + 2;                                                       \
    FETCH(K0 + 3)                                                                \
    CLOSE(K0 + 4)


#define MOVE_B_BODY(src, cls, dst, resume)                                                  \
    [[maybe_unused]] constexpr src_class C = src_class::cls;                               \
    MOVE_STEP_NUMBERS(word_operand_accesses(ea::src), move_dest_accesses(ea::dst), dst)    \
    BEGIN(resume)                                                                           \
    SRC_##src(LS) DST_##dst##_SEL(cls)                                                     \
    END

// The body pastes the destination name in front of _SEL and passes the source class. These
// wrappers drop the class, since the steps they name test C themselves where it matters.
#define DST_dn_SEL(cls) DST_dn
#define DST_ind_SEL(cls) DST_ind
#define DST_postinc_SEL(cls) DST_postinc
#define DST_predec_SEL(cls) DST_predec
#define DST_disp_SEL(cls) DST_disp
#define DST_index_SEL(cls) DST_index
#define DST_absw_SEL(cls) DST_absw
// Here the sequence of accesses itself depends on the class, so the class name is pasted into the
// macro name. The suffixes reg, imm and mem must therefore match the src_class enumerators.
#define DST_absl_SEL(cls) DST_absl_##cls

// MOVE.B has no An source.
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, dn)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, ind)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, postinc)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, predec)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, disp)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, index)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, absw)
MOVE_SOURCES_BUT_AN(MOVE_B_BODY, move_b, absl)
