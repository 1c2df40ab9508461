// NEGX, NEG, CLR and MOVE from SR in every data-alterable mode, CHK.W with every data
// source, LEA with every control mode.
//
// NEGX, NEG, CLR and MOVE from SR in memory read their operand (a long one high word
// first), make the closing fetch and then write (a long result low word first, in every
// mode, -(An) included); the interrupt sample falls just before the last write. A long
// result is computed in two word stages: the low one before the closing fetch, the high one
// right before the first write, so a suspension in between shows the low stage in `sr`.
//
//   .b/.w   Dn pf 4 (.l: pf n2 6), (An) and (An)+ 12, -(An) 14, d16(An) abs.w 16,
//           d8(An,Xn) 18, abs.l 20; .l memory forms 8 more
//   CHK     bound, n4 [n2], pf (10 for Dn), or a trap taken after n4 or n6 with the
//           shared trap sequence; the closing fetch is the same access on both paths
//   LEA     (An) 4, d16(An) abs.w d16(PC) 8, abs.l 12, d8(An,Xn) d8(PC,Xn) n2 p n2 pf 12
#include "move_common.h"

namespace arcade_runtime {

namespace {
// 0 - s - borrow on an operand whose sign bit is `top`: the result word and all five flags.
inline void negate(m68000_device& d, uint32_t s, uint32_t borrow, unsigned top) {
    const uint32_t r = 0u - s - borrow;
    d.alu_result = uint16_t(r);
    d.alu_flags = uint16_t(((r >> (top + 1)) & 1 ? 0x11 : 0) | ((r >> top) & 1 ? 0x08 : 0) |
                           ((r & ((2u << top) - 1)) ? 0 : 0x04) | (((s & r) >> top) & 1 ? 0x02 : 0));
}
// X, N, V and C from alu_flags; Z can only be cleared (the multi-precision chain).
inline void merge_chained(m68000_device& d) {
    d.sr = uint16_t((d.sr & 0xFFE0) | (d.alu_flags & 0x1B) | (d.sr & d.alu_flags & 0x04));
}
inline void merge_all(m68000_device& d) { d.sr = uint16_t((d.sr & 0xFFE0) | d.alu_flags); }
}  // namespace

#define SIZE_b 1
#define SIZE_w 2
#define SIZE_l 4

// ---- effective address: leaves ea in temp_address, `pc` where an operand fault stacks it
// and address_unit at the closing fetch. S is the operand size, L the long-index pair. ----

#define EA_ind temp_address = areg(reg_low());
// A long operand steps the register only after its first word's odd-address test.
#define EA_postinc                                                    \
    temp_address = areg(reg_low());                                   \
    if (S != 4) areg(reg_low()) += S == 1 ? BYTE_STEP(reg_low()) : 2;
#define EA_predec                                                     \
    IDLE(2)                                                           \
    areg(reg_low()) -= S == 1 ? BYTE_STEP(reg_low()) : S;             \
    temp_address = areg(reg_low());                                   \
    if (S != 4) pc = address_unit;
#define EA_DISPLACED(base)                                            \
    bus_address = address_unit;                                       \
    address_unit += 2;                                                \
    temp_address = (base) + sx16(data_in);                            \
    FETCH(1)
#define EA_INDEXED(base)                                              \
    IDLE(2)                                                           \
    bus_address = address_unit;                                       \
    address_unit += 2;                                                \
    temp_address = (base) + index_value(data_in);                     \
    FETCH_INDEXED(1, L, prefetch & 0x800)
#define EA_disp EA_DISPLACED(areg(reg_low()))
#define EA_index EA_INDEXED(areg(reg_low()))
#define EA_pcdisp EA_DISPLACED(pc)
#define EA_pcindex EA_INDEXED(pc)
#define EA_absw                                                       \
    bus_address = pc = address_unit;                                  \
    address_unit += 2;                                                \
    temp_address = sx16(data_in);                                     \
    FETCH(1)
// The first p brings the low address word into data_in only.
#define EA_absl                                                       \
    bus_address = address_unit;                                       \
    address_unit += 2;                                                \
    temp_address = uint32_t(data_in) << 16;                           \
    FETCH_RAW(1) data_in = bus_data;                                  \
    bus_address = pc = address_unit;                                  \
    address_unit += 2;                                                \
    temp_address |= data_in;                                          \
    FETCH(2)

// ---- closing fetch followed by writes ----

// The closing fetch before the writes; the next opcode waits in `ir` until the sample.
#define OPEN_FETCH(k)            \
    ir = prefetch;               \
    bus_address = pc = address_unit; \
    FETCH(k)
#define SAMPLE                   \
    decoded_opcode = ir;         \
    sample_interrupt();          \
    address_unit = pc + 2;

// ---- the operations: result in alu_result, flags in alu_flags and sr ----
// _b and _w take the operand, _lo and _hi the low and high word of a long one.

#define OP_negx_b(x) negate(*this, uint8_t(x), (sr >> 4) & 1, 7); merge_chained(*this);
#define OP_negx_w(x) negate(*this, uint16_t(x), (sr >> 4) & 1, 15); merge_chained(*this);
#define OP_negx_lo(x) OP_negx_w(x)
#define OP_negx_hi(x) negate(*this, uint16_t(x), alu_flags & 1, 15); merge_chained(*this);

#define OP_neg_b(x) negate(*this, uint8_t(x), 0, 7); merge_all(*this);
#define OP_neg_w(x) negate(*this, uint16_t(x), 0, 15); merge_all(*this);
#define OP_neg_lo(x) OP_neg_w(x)
#define OP_neg_hi(x) OP_negx_hi(x)

#define OP_clr_b(x)                              \
    alu_flags = uint16_t((sr & 0x10) | 0x04);    \
    alu_result = 0;                              \
    sr = uint16_t((sr & 0xFFF0) | 0x04);
#define OP_clr_w(x) OP_clr_b(x)
#define OP_clr_lo(x) OP_clr_b(x)
#define OP_clr_hi(x)

// The word stored is the whole SR; only alu_flags sees its N and Z.
#define OP_sr_w(x)                                                                   \
    alu_result = sr;                                                                 \
    alu_flags = uint16_t((sr & 0x10) | ((sr & 0x8000) ? 0x08 : 0) | (sr ? 0 : 0x04));

// ---- memory operand, after the effective address (E accesses) ----

#define RMW_MEM_b(op)                                          \
    bus_address = temp_address;                                \
    READ_B(E + 1)                                              \
    data_in = bus_data;                                        \
    OP_##op##_b(data_in)                                       \
    OPEN_FETCH(E + 2)                                          \
    SAMPLE                                                     \
    data_out = uint16_t((alu_result & 0xFF) * 0x0101);         \
    bus_address = temp_address;                                \
    WRITE_B(E + 3)                                             \
    FINISH
#define RMW_MEM_w(op)                                          \
    bus_address = temp_address;                                \
    READ_W(E + 1)                                              \
    data_in = bus_data;                                        \
    OP_##op##_w(data_in)                                       \
    OPEN_FETCH(E + 2)                                          \
    SAMPLE                                                     \
    data_out = alu_result;                                     \
    bus_address = temp_address;                                \
    WRITE_W(E + 3)                                             \
    FINISH
// The high operand word waits in alu_operand for the high stage.
#define RMW_MEM_l(op)                                          \
    bus_address = temp_address;                                \
    READ_W(E + 1)                                              \
    alu_operand = data_in = bus_data;                          \
    if (M == ea::postinc) areg(reg_low()) = temp_address + 4;  \
    bus_address = temp_address + 2;                            \
    READ_W(E + 2)                                              \
    data_in = bus_data;                                        \
    OP_##op##_lo(data_in)                                      \
    OPEN_FETCH(E + 3)                                          \
    data_out = alu_result;                                     \
    OP_##op##_hi(alu_operand)                                  \
    bus_address = temp_address + 2;                            \
    WRITE_W(E + 4)                                             \
    SAMPLE                                                     \
    data_out = alu_result;                                     \
    bus_address = temp_address;                                \
    WRITE_W(E + 5)                                             \
    FINISH

// ---- register operand ----

#define RMW_DN_b(op)                                                           \
    OP_##op##_b(dreg(reg_low()))                                               \
    dreg(reg_low()) = whole_word((dreg(reg_low()) & ~0xFFu) | (alu_result & 0xFF)); \
    CLOSE(1)
#define RMW_DN_w(op)                                                           \
    OP_##op##_w(dreg(reg_low()))                                               \
    dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFF0000) | alu_result); \
    CLOSE(1)
// Both stages and the low word before the closing fetch; the high word, waiting in
// alu_result, after it.
#define RMW_DN_l(op)                                                           \
    OP_##op##_lo(dreg(reg_low()))                                              \
    dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFF0000) | alu_result); \
    OP_##op##_hi(dreg(reg_low()) >> 16)                                        \
    OPEN_FETCH(1)                                                              \
    SAMPLE                                                                     \
    dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFF) | uint32_t(alu_result) << 16); \
    IDLE(2)                                                                    \
    FINISH

#define RMW_dn(op, sz) RMW_DN_##sz(op)
#define RMW_ind(op, sz) EA_ind RMW_MEM_##sz(op)
#define RMW_postinc(op, sz) EA_postinc RMW_MEM_##sz(op)
#define RMW_predec(op, sz) EA_predec RMW_MEM_##sz(op)
#define RMW_disp(op, sz) EA_disp RMW_MEM_##sz(op)
#define RMW_index(op, sz) EA_index RMW_MEM_##sz(op)
#define RMW_absw(op, sz) EA_absw RMW_MEM_##sz(op)
#define RMW_absl(op, sz) EA_absl RMW_MEM_##sz(op)

// The long-index p takes the pair after the last access.
#define RMW_BODY(op, sz, mode, resume)                                  \
    [[maybe_unused]] constexpr ea M = ea::mode;                         \
    [[maybe_unused]] constexpr unsigned S = SIZE_##sz;                  \
    [[maybe_unused]] constexpr unsigned E = extension_words(M);         \
    [[maybe_unused]] constexpr unsigned L = E + (S == 4 ? 6 : 4);       \
    BEGIN(resume)                                                       \
    RMW_##mode(op, sz)                                                  \
    END

#define RMW_FORM(op, sz, mode)                                                               \
    START_HANDLER(op##_##sz##_##mode, RMW_BODY(op, sz, mode, false))                         \
    void m68000_device::op##_##sz##_##mode##_resume() { RMW_BODY(op, sz, mode, true) }

#define RMW_MODES(op, sz)                                                                    \
    RMW_FORM(op, sz, dn) RMW_FORM(op, sz, ind) RMW_FORM(op, sz, postinc)                     \
    RMW_FORM(op, sz, predec) RMW_FORM(op, sz, disp) RMW_FORM(op, sz, index)                  \
    RMW_FORM(op, sz, absw) RMW_FORM(op, sz, absl)

RMW_MODES(negx, b)
RMW_MODES(negx, w)
RMW_MODES(negx, l)
RMW_MODES(neg, b)
RMW_MODES(neg, w)
RMW_MODES(neg, l)
RMW_MODES(clr, b)
RMW_MODES(clr, w)
RMW_MODES(clr, l)

// ---- MOVE from SR ----

#define SR_BODY(mode, resume)                                           \
    [[maybe_unused]] constexpr ea M = ea::mode;                         \
    [[maybe_unused]] constexpr unsigned S = 2;                          \
    [[maybe_unused]] constexpr unsigned E = extension_words(M);         \
    [[maybe_unused]] constexpr unsigned L = E + 4;                      \
    BEGIN(resume)                                                       \
    SR_##mode                                                           \
    END

// The register takes SR before the closing fetch; alu_flags stays as it was.
#define SR_dn                                                               \
    dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFF0000) | sr);      \
    OPEN_FETCH(1)                                                           \
    SAMPLE                                                                  \
    IDLE(2)                                                                 \
    FINISH
#define SR_ind EA_ind RMW_MEM_w(sr)
#define SR_postinc EA_postinc RMW_MEM_w(sr)
#define SR_predec EA_predec RMW_MEM_w(sr)
#define SR_disp EA_disp RMW_MEM_w(sr)
#define SR_index EA_index RMW_MEM_w(sr)
#define SR_absw EA_absw RMW_MEM_w(sr)
#define SR_absl EA_absl RMW_MEM_w(sr)

#define SR_FORM(mode)                                                                       \
    START_HANDLER(move_w_sr_##mode, SR_BODY(mode, false))                                   \
    void m68000_device::move_w_sr_##mode##_resume() { SR_BODY(mode, true) }

SR_FORM(dn)
SR_FORM(ind)
SR_FORM(postinc)
SR_FORM(predec)
SR_FORM(disp)
SR_FORM(index)
SR_FORM(absw)
SR_FORM(absl)

// ---- CHK.W ----
// E accesses bring the bound into data_in (#imm: temp_data; Dn reads its register at the
// check, which runs in step 0 and leaves temp_data alone); then the check. The trap
// path hands over to the shared trap sequence as accesses E+1..E+7, whose last is the same
// closing fetch the other path makes, so every step above 2E belongs to that sequence; the
// long-index p comes after it, at E+8.

constexpr unsigned chk_vector = 6;

#define CHK_BOUND_READ(READ)    \
    bus_address = temp_address; \
    READ(E)                     \
    data_in = bus_data;
#define CHK_dn
#define CHK_ind EA_ind CHK_BOUND_READ(READ_W)
#define CHK_postinc EA_postinc CHK_BOUND_READ(READ_W)
#define CHK_predec EA_predec CHK_BOUND_READ(READ_W)
#define CHK_disp EA_disp CHK_BOUND_READ(READ_W)
#define CHK_index EA_index CHK_BOUND_READ(READ_W)
#define CHK_absw EA_absw CHK_BOUND_READ(READ_W)
#define CHK_absl EA_absl CHK_BOUND_READ(READ_W)
#define CHK_pcdisp EA_pcdisp CHK_BOUND_READ(READ_W_PC)
#define CHK_pcindex EA_pcindex CHK_BOUND_READ(READ_W_PC)
#define CHK_imm                      \
    bus_address = pc = address_unit; \
    address_unit += 2;               \
    temp_data = data_in;             \
    FETCH(1)

#define CHK_TRAP                          \
    {                                     \
        trap_switch_sr();                 \
        IDLE(4)                           \
        trap_sequence(E, false, chk_vector); \
        return;                           \
    }

// A register above the bound traps after n4 (b - c negative or overflowing), a negative one
// after n6 otherwise. The comparison's flags are not kept.
#define CHK_CHECK(bound)                                                                       \
    {                                                                                          \
        const uint16_t b = (bound);                                                            \
        alu_operand = uint16_t(dreg(reg_high()));                                              \
        pc = address_unit - 2;                                                                 \
        sr = uint16_t((sr & 0xFFF0) | ((alu_operand & 0x8000) ? 0x08 : 0) | (alu_operand ? 0 : 0x04)); \
        alu_flags = sr & 0x1F;                                                                 \
        IDLE(4)                                                                                \
        const uint16_t diff = uint16_t(b - alu_operand);                                       \
        if ((diff | ((b ^ alu_operand) & (b ^ diff))) & 0x8000) CHK_TRAP                       \
    }                                                                                          \
    IDLE(2)                                                                                    \
    if (alu_operand & 0x8000) CHK_TRAP                                                         \
    CLOSE(E + 7)

#define CHK_BOUND_dn dreg(reg_low())
#define CHK_BOUND_imm temp_data
#define CHK_BOUND_MEM data_in
#define CHK_BOUND_ind CHK_BOUND_MEM
#define CHK_BOUND_postinc CHK_BOUND_MEM
#define CHK_BOUND_predec CHK_BOUND_MEM
#define CHK_BOUND_disp CHK_BOUND_MEM
#define CHK_BOUND_index CHK_BOUND_MEM
#define CHK_BOUND_absw CHK_BOUND_MEM
#define CHK_BOUND_absl CHK_BOUND_MEM
#define CHK_BOUND_pcdisp CHK_BOUND_MEM
#define CHK_BOUND_pcindex CHK_BOUND_MEM

#define CHK_BODY(mode, resume)                                          \
    [[maybe_unused]] constexpr ea M = ea::mode;                         \
    [[maybe_unused]] constexpr unsigned S = 2;                          \
    constexpr unsigned E = extension_words(M) + (M == ea::dn || M == ea::imm ? 0 : 1); \
    [[maybe_unused]] constexpr unsigned L = E + 8;                      \
    if ((resume) && step > 2 * E && step <= 2 * E + 14) {               \
        trap_sequence(E, true, chk_vector);                             \
        return;                                                         \
    }                                                                   \
    BEGIN(resume)                                                       \
    CHK_##mode                                                          \
    CHK_CHECK(uint16_t(CHK_BOUND_##mode))                               \
    END

#define CHK_FORM(mode)                                                                      \
    START_HANDLER(chk_w_##mode##_dn, CHK_BODY(mode, false))                                 \
    void m68000_device::chk_w_##mode##_dn_resume() { CHK_BODY(mode, true) }

CHK_FORM(dn)
CHK_FORM(ind)
CHK_FORM(postinc)
CHK_FORM(predec)
CHK_FORM(disp)
CHK_FORM(index)
CHK_FORM(absw)
CHK_FORM(absl)
CHK_FORM(pcdisp)
CHK_FORM(pcindex)
CHK_FORM(imm)

// ---- LEA ----
// No operand access: Ad is written before the p of a one-word form (abs.w keeps `pc` at the
// extension word meanwhile), after it in the indexed forms, and in halves around the first
// p of abs.l.

#define LEA_ind                                  \
    areg(reg_high()) = areg(reg_low());          \
    CLOSE(1)
#define LEA_ONE_WORD(value)                      \
    areg(reg_high()) = (value);                  \
    bus_address = address_unit;                  \
    address_unit += 2;                           \
    FETCH(1)                                     \
    CLOSE(2)
#define LEA_disp LEA_ONE_WORD(areg(reg_low()) + sx16(data_in))
#define LEA_absw LEA_ONE_WORD(sx16(data_in))
#define LEA_pcdisp LEA_ONE_WORD(pc + sx16(data_in))
// The sum, formed from the registers' old values, waits in address_unit across the p;
// alu_flags keeps the displacement byte's N and Z.
#define LEA_INDEXED(base)                                                        \
    IDLE(2)                                                                      \
    alu_flags = uint16_t(((data_in & 0x80) ? 0x08 : 0) | ((data_in & 0xFF) ? 0 : 0x04)); \
    bus_address = address_unit;                                                  \
    address_unit = (base) + index_value(data_in);                                \
    FETCH_INDEXED(1, 3, prefetch & 0x800)                                        \
    areg(reg_high()) = address_unit;                                             \
    IDLE(2)                                                                      \
    address_unit = pc + 4;                                                       \
    CLOSE(2)
#define LEA_index LEA_INDEXED(areg(reg_low()))
#define LEA_pcindex LEA_INDEXED(pc)
#define LEA_absl                                                                 \
    areg(reg_high()) = whole_word((areg(reg_high()) & 0xFFFF) | uint32_t(data_in) << 16); \
    bus_address = address_unit;                                                  \
    address_unit += 2;                                                           \
    FETCH_RAW(1) data_in = bus_data;                                             \
    bus_address = pc = address_unit;                                             \
    address_unit += 2;                                                           \
    areg(reg_high()) = whole_word((areg(reg_high()) & 0xFFFF0000) | data_in);    \
    FETCH(2)                                                                     \
    CLOSE(3)

#define LEA_BODY(mode, resume) \
    BEGIN(resume)              \
    LEA_##mode                 \
    END

#define LEA_FORM(mode)                                                                      \
    START_HANDLER(lea_l_##mode##_an, LEA_BODY(mode, false))                                 \
    void m68000_device::lea_l_##mode##_an_resume() { LEA_BODY(mode, true) }

LEA_FORM(ind)
LEA_FORM(disp)
LEA_FORM(index)
LEA_FORM(absw)
LEA_FORM(absl)
LEA_FORM(pcdisp)
LEA_FORM(pcindex)

}  // namespace arcade_runtime
