// Program flow: LINK, UNLK, NOP, RTS, RTR, JSR, JMP, BRA, BSR, Bcc and MOVEQ.
//
// A transfer of control refills the prefetch pair at its target: the first read brings the
// new opcode into `prefetch`, the closing fetch the word after it. JSR and BSR push the
// return address high word first, at the new stack pointer, then the low word above it.
// A target at an odd address faults on its first read; `pc` then holds what the frame
// stacks: the return address for JSR, the target for BSR, the PC of the extension word
// (or of the next opcode, for the one-word forms) otherwise.
//
//   NOP, MOVEQ   np                        4     UNLK         nR nR np                12
//   LINK         np nW nW np              16     RTS          nR nR np np             16
//   RTR          nR nR nR np np           20
//   JMP          (An) np np 8, d16(An) abs.w d16(PC) n2 np np 10, abs.l np np np 12,
//                d8(An,Xn) d8(PC,Xn) n6 np np 14
//   JSR          the same address steps, then np nW nW np: 16, 18, 20, 22
//   BRA, Bcc taken      n2 np np               10
//   Bcc not taken       byte n4 np 8, word n4 np np 12
//   BSR          n2 nW nW np np           18
#include "conditions.h"
#include "steps.h"

namespace arcade_runtime {

namespace {
inline uint32_t sx8(uint16_t v) { return uint32_t(int32_t(int8_t(v))); }
}  // namespace

#define FORM(name, body, ...)                                            \
    START_HANDLER(name, body(false, __VA_ARGS__))                        \
    void m68000_device::name##_resume() { body(true, __VA_ARGS__) }

// ---- shared steps ----

// The first read at a target (in `bus_address`): the new opcode goes to `prefetch`, and
// the closing fetch that follows reads the word after it.
#define FETCH_TARGET(k)                  \
    address_unit = bus_address + 2;      \
    FETCH(k)

// Pushes a long word as accesses k and k+1; the stack pointer moves as the first is set up.
#define PUSH_LONG(value, k)                  \
    bus_address = areg(7) - 4;               \
    areg(7) = bus_address;                   \
    data_out = uint16_t((value) >> 16);      \
    WRITE_W(k)                               \
    bus_address += 2;                        \
    data_out = uint16_t(value);              \
    WRITE_W((k) + 1)

// Pops a long word into `temp_address` as accesses k and k+1, leaving the stack pointer
// behind it.
#define POP_LONG(k)                                  \
    READ_W(k)                                        \
    temp_address = uint32_t(bus_data) << 16;         \
    bus_address += 2;                                \
    READ_W((k) + 1)                                  \
    temp_address |= bus_data;                        \
    areg(7) = bus_address + 2;

// ---- NOP, MOVEQ ----

#define NOP_BODY(resume, unused) \
    BEGIN(resume)                \
        CLOSE(1)                 \
    END

// The long result has the byte's sign, so the word flag rule gives its N and Z.
#define MOVEQ_BODY(resume, unused)                   \
    BEGIN(resume)                                    \
        dreg(reg_high()) = sx8(opcode);              \
        set_move_flags_w(uint16_t(sx8(opcode)));     \
        CLOSE(1)                                     \
    END

FORM(nop, NOP_BODY, 0)
FORM(moveq, MOVEQ_BODY, 0)

// ---- LINK, UNLK ----

// The displacement waits in temp_data while the next opcode is fetched; A7 pushes its
// value from before the push.
#define LINK_BODY(resume, unused)                    \
    BEGIN(resume)                                    \
        bus_address = address_unit;                  \
        address_unit += 2;                           \
        temp_data = sx16(data_in);                   \
        FETCH(1)                                     \
        temp_address = areg(reg_low());              \
        PUSH_LONG(temp_address, 2)                   \
        areg(reg_low()) = areg(7);                   \
        areg(7) += temp_data;                        \
        CLOSE(4)                                     \
    END

// The stack pointer takes An + 4 and An the long word at An, in that order, so UNLK A7
// leaves A7 the popped value. A fault at an odd An changes neither and stacks the PC of
// the word after the next opcode, where `pc` moves before the first read.
#define UNLK_BODY(resume, unused)                    \
    BEGIN(resume)                                    \
        bus_address = areg(reg_low());               \
        pc = address_unit;                           \
        POP_LONG(1)                                  \
        areg(reg_low()) = temp_address;              \
        CLOSE(3)                                     \
    END

FORM(link, LINK_BODY, 0)
FORM(unlk, UNLK_BODY, 0)

// ---- RTS, RTR ----

#define RTS_BODY(resume, unused)                     \
    BEGIN(resume)                                    \
        bus_address = areg(7);                       \
        POP_LONG(1)                                  \
        bus_address = temp_address;                  \
        FETCH_TARGET(3)                              \
        CLOSE(4)                                     \
    END

// The condition codes come from the low five bits of the first word, as soon as it is read.
#define RTR_BODY(resume, unused)                     \
    BEGIN(resume)                                    \
        bus_address = areg(7);                       \
        READ_W(1)                                    \
        alu_flags = bus_data & 0x1F;                 \
        sr = uint16_t((sr & 0xFF00) | alu_flags);    \
        bus_address += 2;                            \
        POP_LONG(2)                                  \
        bus_address = temp_address;                  \
        FETCH_TARGET(4)                              \
        CLOSE(5)                                     \
    END

FORM(rts, RTS_BODY, 0)
FORM(rtr, RTR_BODY, 0)

// ---- JMP, JSR ----
// TARGET_<mode> leaves the target in bus_address and address_unit behind the instruction's
// last extension word; only abs.l reads (access 1) for it.

#define TARGET_ind      bus_address = areg(reg_low());
#define TARGET_disp     IDLE(2) bus_address = areg(reg_low()) + sx16(data_in);
#define TARGET_index    IDLE(6) bus_address = areg(reg_low()) + index_value(data_in);
#define TARGET_absw     IDLE(2) bus_address = sx16(data_in);
#define TARGET_pcdisp   IDLE(2) bus_address = pc + sx16(data_in);
#define TARGET_pcindex  IDLE(6) bus_address = pc + index_value(data_in);
#define TARGET_absl                                          \
    bus_address = address_unit;                              \
    address_unit += 2;                                       \
    FETCH_RAW(1)                                             \
    bus_address = uint32_t(data_in) << 16 | bus_data;

#define TARGET_READS_ind 0
#define TARGET_READS_disp 0
#define TARGET_READS_index 0
#define TARGET_READS_absw 0
#define TARGET_READS_absl 1
#define TARGET_READS_pcdisp 0
#define TARGET_READS_pcindex 0

// JSR stacks its return address from `pc`: the one-word (An) form returns to the next
// opcode, which `pc` already addresses, the others to the word behind their extension.
#define SET_RETURN_ind
#define SET_RETURN_disp pc = address_unit;
#define SET_RETURN_index pc = address_unit;
#define SET_RETURN_absw pc = address_unit;
#define SET_RETURN_absl pc = address_unit;
#define SET_RETURN_pcdisp pc = address_unit;
#define SET_RETURN_pcindex pc = address_unit;

#define JMP_BODY(resume, mode)                                   \
    constexpr unsigned K0 = TARGET_READS_##mode;                 \
    BEGIN(resume)                                                \
        TARGET_##mode                                            \
        FETCH_TARGET(K0 + 1)                                     \
        CLOSE(K0 + 2)                                            \
    END

#define JSR_BODY(resume, mode)                                   \
    constexpr unsigned K0 = TARGET_READS_##mode;                 \
    BEGIN(resume)                                                \
        TARGET_##mode                                            \
        SET_RETURN_##mode                                        \
        FETCH_TARGET(K0 + 1)                                     \
        PUSH_LONG(pc, K0 + 2)                                    \
        CLOSE(K0 + 4)                                            \
    END

#define JUMP_FORMS(op, BODY)                                     \
    FORM(op##_ind, BODY, ind) FORM(op##_disp, BODY, disp)        \
    FORM(op##_index, BODY, index) FORM(op##_absw, BODY, absw)    \
    FORM(op##_absl, BODY, absl) FORM(op##_pcdisp, BODY, pcdisp)  \
    FORM(op##_pcindex, BODY, pcindex)

JUMP_FORMS(jmp, JMP_BODY)
JUMP_FORMS(jsr, JSR_BODY)

// ---- BRA, BSR, Bcc ----
// The byte form carries its displacement in the opcode, the word form in the word after it;
// both count from that word's address, which is `pc`.

#define DISPLACEMENT_b sx8(opcode)
#define DISPLACEMENT_w sx16(data_in)
#define RETURN_b pc
#define RETURN_w address_unit

#define BRANCH_TAKEN(size)                           \
    IDLE(2)                                          \
    bus_address = pc + DISPLACEMENT_##size;          \
    FETCH_TARGET(1)                                  \
    CLOSE(2)

// Not taken: the byte form's next opcode is already in `prefetch`; the word form fetches
// it from behind its displacement first.
#define BRANCH_NOT_TAKEN_b                           \
    IDLE(4)                                          \
    CLOSE(3)
#define BRANCH_NOT_TAKEN_w                           \
    IDLE(4)                                          \
    bus_address = address_unit;                      \
    address_unit += 2;                               \
    FETCH(3)                                         \
    CLOSE(4)

#define BRA_BODY(resume, size)                       \
    BEGIN(resume)                                    \
        BRANCH_TAKEN(size)                           \
    END

#define BCC_BODY(resume, cc, size)                   \
    BEGIN(resume)                                    \
        if (condition_value(cc, sr)) {               \
            BRANCH_TAKEN(size)                       \
        }                                            \
        BRANCH_NOT_TAKEN_##size                      \
    END

// `pc` takes the target before the push, so a fault at an odd target stacks the target.
#define BSR_BODY(resume, size)                       \
    BEGIN(resume)                                    \
        IDLE(2)                                      \
        temp_data = RETURN_##size;                   \
        pc += DISPLACEMENT_##size;                   \
        PUSH_LONG(temp_data, 1)                      \
        bus_address = pc;                            \
        FETCH_TARGET(3)                              \
        CLOSE(4)                                     \
    END

FORM(bra_w, BRA_BODY, w)
FORM(bra_b, BRA_BODY, b)
FORM(bsr_w, BSR_BODY, w)
FORM(bsr_b, BSR_BODY, b)

#define BCC_FORMS(name, cc) FORM(name##_w, BCC_BODY, cc, w) FORM(name##_b, BCC_BODY, cc, b)

BCC_FORMS(bhi, 2)
BCC_FORMS(bls, 3)
BCC_FORMS(bcc, 4)
BCC_FORMS(bcs, 5)
BCC_FORMS(bne, 6)
BCC_FORMS(beq, 7)
BCC_FORMS(bvc, 8)
BCC_FORMS(bvs, 9)
BCC_FORMS(bpl, 10)
BCC_FORMS(bmi, 11)
BCC_FORMS(bge, 12)
BCC_FORMS(blt, 13)
BCC_FORMS(bgt, 14)
BCC_FORMS(ble, 15)

}  // namespace arcade_runtime
