// BTST, BCHG, BCLR and BSET with the bit number in a data register or in an immediate word, and
// MOVEP between a data register and every other byte of memory.
//
// A bit form is an optional fetch of the word after the immediate bit number, the destination's
// address steps and a tail. A data register counts bits modulo 32 (bit 4 picks the half; the
// register changes after the closing fetch, a high half 2 cycles slower); a byte counts
// modulo 8. A memory change reads the byte, fetches the word after the next opcode and
// only then writes the byte back; BTST ends with that fetch. Z takes the bit as it was before the
// change, nothing else in SR moves, and alu_flags keeps X, Z and N of the tested unit.
//
//                  Dn    #imm  (An) (An)+ -(An) d16(An) d8(An,Xn) abs.w abs.l d16(PC) d8(PC,Xn)
//   btst Dn,<ea>    6     10     8    8    10     12       14      12    16     12      14
//   btst #,<ea>    10      -    12   12    14     16       18      16    20     16      18
//   bchg/bset Dn   6/8    -    12   12    14     16       18      16    20
//   bclr Dn        8/10   -    12   12    14     16       18      16    20
//   #imm forms: one fetch (4 cycles) more than the Dn forms
//
// MOVEP: the displacement's fetch, the bytes at EA, EA+2 ... in the lane of EA (most significant
// first), then the closing fetch; 16 cycles for a word, 24 for a long.
#include "move_common.h"

namespace arcade_runtime {

namespace {

enum class bop { btst, bchg, bclr, bset };
enum class dst { dn, imm, ind, postinc, predec, disp, index, absw, absl, pcdisp, pcindex };

// Program reads of the destination's address before the next opcode.
constexpr unsigned extension_reads(dst m) {
    switch (m) {
        case dst::disp:
        case dst::index:
        case dst::absw:
        case dst::pcdisp:
        case dst::pcindex:
            return 1;
        case dst::absl:
            return 2;
        default:
            return 0;
    }
}

template <bop O>
constexpr uint16_t changed(uint16_t v, uint16_t mask) {
    return uint16_t(O == bop::bchg ? v ^ mask : O == bop::bclr ? v & ~mask : v | mask);
}

// Z from the tested bit into SR; alu_result the tested value, alu_flags X, Z and N (the bit
// was the unit's top bit and set), V and C clear whatever SR holds.
inline void bit_test(m68000_device& c, uint16_t v, uint16_t mask, uint16_t top) {
    const uint16_t t = uint16_t(v & mask);
    c.alu_result = t;
    c.alu_flags = uint16_t((c.sr & 0x10) | (t ? ((t & top) ? 0x08 : 0) : 0x04));
    c.sr = uint16_t((c.sr & ~0x04) | (t ? 0 : 0x04));
}

}  // namespace

#define BYTE_MASK uint16_t(1u << (bit_number & 7))
#define HALF_MASK uint16_t(1u << (bit_number & 15))
#define BIT_NUMBER bit_number = uint8_t(IMM ? temp_data : dreg(reg_high()));

// A first fetch that brings the next opcode (the register destinations and btst Dn,#imm) puts
// it in ir at the access itself, as the bus returns it.
#define FIRST_FETCH(opcode_next)                          \
    access_status = 0x12;                                 \
    REDO(1) bus_data = bus_read(program_space, 0xFFFF);   \
    if (opcode_next) ir = bus_data;                       \
    SPEND(1) DONE(1) ODD_TEST prefetch = data_in = bus_data;

// ---- the bit number ----
// An immediate one is the word already in data_in; it waits in temp_data while the word after
// it is fetched, from which pc counts the destination's extension words.
#define HEAD_dn
#define HEAD_imm                                    \
    temp_data = (temp_data & 0xFFFF0000) | data_in; \
    bus_address = address_unit;                     \
    pc = address_unit;                              \
    address_unit += 2;                              \
    FIRST_FETCH(REG_DST)

// ---- destination address steps, after access K0 ----
// They leave the byte's address in bus_address and temp_address, with address_unit at the word
// after the next opcode; pc holds the address of the first extension word.
#define EA_dn
#define EA_ind                                    \
    bus_address = temp_address = areg(reg_low()); \
    BIT_NUMBER
#define EA_postinc                                \
    bus_address = temp_address = areg(reg_low()); \
    areg(reg_low()) += BYTE_STEP(reg_low());      \
    BIT_NUMBER
#define EA_predec                                 \
    IDLE(2)                                       \
    areg(reg_low()) -= BYTE_STEP(reg_low());      \
    bus_address = temp_address = areg(reg_low()); \
    BIT_NUMBER
// The address waits in address_unit while the next opcode is fetched.
#define EA_FROM_UNIT                           \
    bus_address = temp_address = address_unit; \
    address_unit = pc + 4;
#define EA_DISPLACED(base)                 \
    bus_address = address_unit;            \
    address_unit = (base) + sx16(data_in); \
    FETCH(K0 + 1)                          \
    BIT_NUMBER                             \
    EA_FROM_UNIT
#define EA_INDEXED(base)                          \
    IDLE(2)                                       \
    bus_address = address_unit;                   \
    address_unit = (base) + index_value(data_in); \
    FETCH_INDEXED(K0 + 1, LIDX, prefetch & 0x800) \
    BIT_NUMBER                                    \
    EA_FROM_UNIT
#define EA_disp EA_DISPLACED(areg(reg_low()))
#define EA_index EA_INDEXED(areg(reg_low()))
#define EA_pcdisp EA_DISPLACED(pc)
#define EA_pcindex EA_INDEXED(pc)
#define EA_absw                   \
    BIT_NUMBER                    \
    temp_address = sx16(data_in); \
    bus_address = address_unit;   \
    FETCH(K0 + 1)                 \
    bus_address = temp_address;   \
    address_unit = pc + 4;
// The low address word goes to data_in only; prefetch keeps the high one.
#define EA_absl                                                       \
    temp_address = (temp_address & 0xFFFF) | uint32_t(data_in) << 16; \
    bus_address = address_unit;                                       \
    FETCH_RAW(K0 + 1) data_in = bus_data;                             \
    BIT_NUMBER                                                        \
    temp_address = (temp_address & 0xFFFF0000) | data_in;             \
    bus_address = pc + 4;                                             \
    FETCH(K0 + 2)                                                     \
    bus_address = temp_address;                                       \
    address_unit = pc + 6;

// btst Dn,#imm tests the low byte of its extension word and reads no data. The word is kept
// in both halves of temp_data, one per half the bit number might pick.
#define EA_imm                                                                                  \
    temp_address = (temp_address & 0xFFFF) | uint32_t(data_in) << 16;                           \
    temp_data = (temp_data & 0xFFFF0000) | data_in;                                             \
    bus_address = address_unit;                                                                 \
    pc = address_unit;                                                                          \
    address_unit += 2;                                                                          \
    FIRST_FETCH(true)                                                                           \
    bit_number = uint8_t(dreg(reg_high()));                                                     \
    temp_data = (temp_data & 0xFFFF) | (temp_address & 0xFFFF0000);                             \
    step_condition = bit_number & 0x10;                                                         \
    alu_operand = uint16_t(temp_data);                                                          \
    CLOSING_FETCH(2)                                                                            \
    decoded_opcode = ir;                                                                        \
    sample_interrupt();                                                                         \
    bit_test(*this, step_condition ? uint16_t(temp_data >> 16) : alu_operand, BYTE_MASK, 0x80); \
    IDLE(2)                                                                                     \
    FINISH

// ---- tails ----

// The fetch of the word after the next opcode, leaving the interrupt sample to the caller.
#define CLOSING_FETCH(k)   \
    ir = prefetch;         \
    pc = address_unit;     \
    bus_address = pc;      \
    address_unit = pc + 2; \
    FETCH(k)

// A register destination is changed after the closing fetch. The low half's new word is ready
// before it (BCLR has set the bit and clears it as it stores, 2 cycles); a high half is taken
// from the register as it then stands (2 cycles, BCLR 4). BTST tests a high half straight from
// the register and keeps the low word in alu_operand; the changing forms latch the high half
// there, the value before the change.
#define REG_TAIL                                                                                           \
    BIT_NUMBER                                                                                             \
    step_condition = bit_number & 0x10;                                                                    \
    alu_operand = uint16_t(dreg(reg_low()));                                                               \
    if (OP != bop::btst) alu_result = OP == bop::bchg ? alu_operand ^ HALF_MASK : alu_operand | HALF_MASK; \
    CLOSING_FETCH(K0 + 1)                                                                                  \
    decoded_opcode = ir;                                                                                   \
    sample_interrupt();                                                                                    \
    if (step_condition) {                                                                                  \
        const uint16_t high = uint16_t(dreg(reg_low()) >> 16);                                             \
        if (OP != bop::btst) {                                                                             \
            alu_operand = high;                                                                            \
            dreg(reg_low()) = (dreg(reg_low()) & 0xFFFF) | uint32_t(changed<OP>(high, HALF_MASK)) << 16;   \
            IDLE(OP == bop::bclr ? 4 : 2)                                                                  \
        }                                                                                                  \
        bit_test(*this, high, HALF_MASK, 0x8000);                                                          \
    } else {                                                                                               \
        if (OP != bop::btst) {                                                                             \
            dreg(reg_low()) = (dreg(reg_low()) & 0xFFFF0000) |                                             \
                              uint16_t(OP == bop::bclr ? alu_result ^ HALF_MASK : alu_result);             \
            if (OP == bop::bclr) IDLE(2)                                                                   \
        }                                                                                                  \
        bit_test(*this, alu_operand, HALF_MASK, 0x8000);                                                   \
    }                                                                                                      \
    IDLE(2)                                                                                                \
    FINISH

// A byte read at an odd address leaves the other byte in bus_data; only the low one counts.
#define MEM_btst(READ)                         \
    READ(KR) data_in = bus_data & 0xFF;        \
    bit_test(*this, data_in, BYTE_MASK, 0x80); \
    CLOSE(KR + 1)
#define MEM_CHANGE(READ)                                     \
    READ(KR) alu_operand = bus_data & 0xFF;                  \
    alu_result = changed<OP>(alu_operand, BYTE_MASK) & 0xFF; \
    CLOSING_FETCH(KR + 1)                                    \
    bus_address = temp_address;                              \
    decoded_opcode = ir;                                     \
    sample_interrupt();                                      \
    data_out = uint16_t(alu_result * 0x0101);                \
    bit_test(*this, alu_operand, BYTE_MASK, 0x80);           \
    WRITE_B(KR + 2)                                          \
    FINISH
#define MEM_bchg MEM_CHANGE
#define MEM_bclr MEM_CHANGE
#define MEM_bset MEM_CHANGE
// The PC-relative modes read their byte through program space.
#define TAIL_ind(O) MEM_##O(READ_B)
#define TAIL_postinc(O) MEM_##O(READ_B)
#define TAIL_predec(O) MEM_##O(READ_B)
#define TAIL_disp(O) MEM_##O(READ_B)
#define TAIL_index(O) MEM_##O(READ_B)
#define TAIL_absw(O) MEM_##O(READ_B)
#define TAIL_absl(O) MEM_##O(READ_B)
#define TAIL_pcdisp(O) MEM_##O(READ_B_PC)
#define TAIL_pcindex(O) MEM_##O(READ_B_PC)
#define TAIL_dn(O) REG_TAIL
#define TAIL_imm(O)

// ---- the bit forms ----
// K0 is the fetch after an immediate bit number (none: 0), KR the byte read; the fetch after a
// long index takes the number past the form's last access (LIDX).
#define BIT_BODY(O, S, M, resume)                                              \
    [[maybe_unused]] constexpr bop OP = bop::O;                                \
    [[maybe_unused]] constexpr bool IMM = SOURCE_IMM_##S;                      \
    [[maybe_unused]] constexpr unsigned K0 = IMM ? 1 : 0;                      \
    [[maybe_unused]] constexpr bool REG_DST = dst::M == dst::dn;              \
    [[maybe_unused]] constexpr unsigned KR = K0 + extension_reads(dst::M) + 1; \
    [[maybe_unused]] constexpr unsigned LIDX = KR + (OP == bop::btst ? 2 : 3); \
    BEGIN(resume)                                                              \
    HEAD_##S EA_##M TAIL_##M(O) END
#define SOURCE_IMM_dn false
#define SOURCE_IMM_imm true

#define BIT_FORM(O, S, M)                                                    \
    START_HANDLER(O##_##S##_##M, BIT_BODY(O, S, M, false))                   \
    void m68000_device::O##_##S##_##M##_resume() { BIT_BODY(O, S, M, true) }

#define BIT_ALTERABLE(O, S) \
    BIT_FORM(O, S, dn)      \
    BIT_FORM(O, S, ind)     \
    BIT_FORM(O, S, postinc) \
    BIT_FORM(O, S, predec)  \
    BIT_FORM(O, S, disp)    \
    BIT_FORM(O, S, index)   \
    BIT_FORM(O, S, absw)    \
    BIT_FORM(O, S, absl)
#define BIT_TESTED(S)         \
    BIT_ALTERABLE(btst, S)    \
    BIT_FORM(btst, S, pcdisp) \
    BIT_FORM(btst, S, pcindex)

BIT_TESTED(dn)
BIT_FORM(btst, dn, imm)
BIT_TESTED(imm)
BIT_ALTERABLE(bchg, dn)
BIT_ALTERABLE(bclr, dn)
BIT_ALTERABLE(bset, dn)
BIT_ALTERABLE(bchg, imm)
BIT_ALTERABLE(bclr, imm)
BIT_ALTERABLE(bset, imm)

// ---- MOVEP ----
// The displacement is in data_in; the next opcode is fetched with the address waiting in
// address_unit, which then walks the bytes two apart and, at the last, points past the next
// opcode for the closing fetch.
#define MOVEP_ADDRESS                               \
    bus_address = address_unit;                     \
    pc = address_unit;                              \
    address_unit = areg(reg_low()) + sx16(data_in); \
    FETCH(1)
#define MOVEP_NEXT_BYTE(last)   \
    bus_address = address_unit; \
    address_unit = (last) ? pc + 2 : address_unit + 2;
// Two bytes make a word in data_in, the first in its high half.
#define MOVEP_IN_PAIR(k, last, STORE)                                         \
    MOVEP_NEXT_BYTE(false)                                                    \
    READ_B(k) data_in = uint16_t((data_in & 0xFF) | (bus_data & 0xFF) << 8);  \
    MOVEP_NEXT_BYTE(last)                                                     \
    READ_B(k + 1) data_in = uint16_t((data_in & 0xFF00) | (bus_data & 0xFF)); \
    STORE
#define MOVEP_LOW dreg(reg_high()) = (dreg(reg_high()) & 0xFFFF0000) | data_in;
#define MOVEP_HIGH dreg(reg_high()) = (dreg(reg_high()) & 0xFFFF) | uint32_t(data_in) << 16;
#define MOVEP_OUT(k, last, shift)                                         \
    MOVEP_NEXT_BYTE(last)                                                 \
    data_out = uint16_t(((dreg(reg_high()) >> (shift)) & 0xFF) * 0x0101); \
    WRITE_B(k)

#define MOVEP_W_IN(resume) BEGIN(resume) MOVEP_ADDRESS MOVEP_IN_PAIR(2, true, MOVEP_LOW) CLOSE(4) END
#define MOVEP_L_IN(resume) \
    BEGIN(resume)          \
    MOVEP_ADDRESS MOVEP_IN_PAIR(2, false, MOVEP_HIGH) MOVEP_IN_PAIR(4, true, MOVEP_LOW) CLOSE(6) END
#define MOVEP_W_OUT(resume) \
    BEGIN(resume) MOVEP_ADDRESS MOVEP_OUT(2, false, 8) MOVEP_OUT(3, true, 0) CLOSE(4) END
#define MOVEP_L_OUT(resume)                                                              \
    BEGIN(resume)                                                                        \
    MOVEP_ADDRESS MOVEP_OUT(2, false, 24) MOVEP_OUT(3, false, 16) MOVEP_OUT(4, false, 8) \
        MOVEP_OUT(5, true, 0) CLOSE(6) END

HANDLERS(movep_w_disp_dn, MOVEP_W_IN)
HANDLERS(movep_l_disp_dn, MOVEP_L_IN)
HANDLERS(movep_w_dn_disp, MOVEP_W_OUT)
HANDLERS(movep_l_dn_disp, MOVEP_L_OUT)

}  // namespace arcade_runtime
