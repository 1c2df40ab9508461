// ORI, ANDI, SUBI, ADDI, EORI and CMPI with an immediate source, byte, word and long, to every
// data-alterable destination; ORI, ANDI and EORI to CCR and to SR.
//
// A form is the immediate's fetch, the destination's address steps and a tail. The
// read-modify-write tails read the operand, fetch the word after the next opcode and only then
// write the result back, a long one low word first; CMPI reads and ends with that fetch. The
// interrupt request is sampled before the closing fetch in the byte and word register forms and
// in CMPI (but for cmpi.l to Dn), right after it in the other register forms and the byte and
// word memory forms, and between the two writes of a long memory form.
//
//                 Dn  (An) (An)+ -(An) d16(An) d8(An,Xn) abs.w abs.l
//   byte, word     8   16   16    18     20       22      20    24
//   long          16   28   28    30     32       34      32    36
//   CMPI b, w      8   12   12    14     16       18      16    20
//   CMPI long     14   20   20    22     24       26      24    28
//   to CCR or SR: np n8 np np, 20 (the next opcode is read twice; SR needs S set)
#include "steps.h"

namespace arcade_runtime {

namespace {

enum class op { ori, andi, subi, addi, eori, cmpi };
enum class dst { dn, ind, postinc, predec, disp, index, absw, absl };

// Program reads between the one after the immediate and the operand read.
constexpr unsigned extension_reads(dst m) {
    switch (m) {
        case dst::disp:
        case dst::index:
        case dst::absw:
            return 1;
        case dst::absl:
            return 2;
        default:
            return 0;
    }
}
// Accesses from the operand read on: the read(s), the closing fetch and the write(s).
constexpr unsigned tail_accesses(op o, bool is_long) {
    if (o == op::cmpi) return is_long ? 3 : 2;
    return is_long ? 5 : 3;
}

template <op O>
constexpr uint32_t logic(uint32_t d, uint32_t s) {
    return O == op::ori ? d | s : O == op::andi ? d & s : d ^ s;
}

// One operation step on `TOP`+1 bits: result, flags, and their merge into SR. The high word of
// a long takes the low word's carry or borrow from bit 0 of alu_flags, and keeps Z in SR only
// if the low word set it; alu_flags keeps the high word's own Z. CMPI never touches X.
template <op O, unsigned TOP, bool HIGH>
inline void operate(m68000_device& c, uint32_t d, uint32_t s) {
    constexpr uint32_t mask = (2u << TOP) - 1;
    d &= mask;
    s &= mask;
    if constexpr (O == op::ori || O == op::andi || O == op::eori) {
        const uint32_t r = logic<O>(d, s);
        const uint16_t f = uint16_t((c.sr & 0x10) | ((r >> TOP) & 1 ? 0x08 : 0) | (r ? 0 : 0x04));
        c.alu_result = uint16_t(r);
        c.alu_flags = f;
        c.sr = uint16_t((c.sr & 0xFFF0) | (f & (HIGH ? 0x08 : 0x0C)) | (HIGH ? c.sr & f & 0x04 : 0));
    } else {
        const uint32_t carry = HIGH ? c.alu_flags & 1u : 0u;
        uint32_t r, overflow;
        if constexpr (O == op::addi) {
            r = d + s + carry;
            overflow = (s & d & ~r) | (~s & ~d & r);
        } else {
            r = d - s - carry;
            overflow = (s & ~d & r) | (d & ~s & ~r);
        }
        const uint16_t f = uint16_t(((r >> (TOP + 1)) & 1 ? 0x11 : 0) | ((r >> TOP) & 1 ? 0x08 : 0) |
                                    ((r & mask) ? 0 : 0x04) | ((overflow >> TOP) & 1 ? 0x02 : 0));
        c.alu_result = uint16_t(r);
        c.alu_flags = f;
        constexpr uint16_t keep = O == op::cmpi ? 0xFFF0 : 0xFFE0;
        constexpr uint16_t take = uint16_t((O == op::cmpi ? 0x0F : 0x1F) & (HIGH ? ~0x04 : ~0));
        c.sr = uint16_t((c.sr & keep) | (f & take) | (HIGH ? c.sr & f & 0x04 : 0));
    }
}

// A long to Dn worked out at once, for a start body (see STAGE): the new value to r, and
// sr | alu_flags << 16 as the two word steps leave them.
template <op O>
inline uint32_t long_codes(uint16_t sr, uint32_t d, uint32_t s, uint32_t& r) {
    if constexpr (O == op::ori || O == op::andi || O == op::eori) {
        r = logic<O>(d, s);
        return m68000_device::move_codes_l(sr, r);
    } else {
        return arith_long_codes<O == op::subi>(sr, s, d, true, r);
    }
}

}  // namespace

#define OPERATE(high, d, s) operate<OP, TOP, high>(*this, (d), (s));

#define SIZE_LONG_b false
#define SIZE_LONG_w false
#define SIZE_LONG_l true
#define SIZE_TOP_b 7
#define SIZE_TOP_w 15
#define SIZE_TOP_l 15
// How far (An)+ and -(An) move the register; a byte keeps A7 even.
#define SIZE_STEP_b ((opcode & 7) == 7 ? 2u : 1u)
#define SIZE_STEP_w 2u
#define SIZE_STEP_l 4u

// ---- the immediate: the word after the opcode is already in data_in ----
// Access 1 (or 2 for a long, whose first access brings the low word) reads the word after the
// immediate into prefetch and data_in: the next opcode, or the destination's first extension.

#define HEAD_SHORT                                  \
    temp_data = (temp_data & 0xFFFF0000) | data_in; \
    bus_address = address_unit;                     \
    pc = address_unit;                              \
    address_unit += 2;                              \
    FETCH(1)
#define HEAD_b HEAD_SHORT
#define HEAD_w HEAD_SHORT
#define HEAD_l                                                  \
    temp_data = (temp_data & 0xFFFF) | uint32_t(data_in) << 16; \
    bus_address = address_unit;                                 \
    address_unit += 2;                                          \
    FETCH_RAW(1) data_in = bus_data;                            \
    temp_data = (temp_data & 0xFFFF0000) | data_in;             \
    bus_address = address_unit;                                 \
    pc = address_unit;                                          \
    address_unit += 2;                                          \
    FETCH(2)

// ---- destination address steps, after access K0 ----
// They end with the operand's address in bus_address; byte and word forms hold it in
// temp_address too, with address_unit past the next opcode, long forms point address_unit at
// the operand's low word. pc is what an address error on the operand read stacks.

// (An), (An)+ and -(An): the next opcode is already in hand. A long (An)+ moves the register
// only after its first read, so an odd address leaves it as it was.
#define EA_SHORT_DONE                   \
    if (LONG)                           \
        address_unit = bus_address + 2; \
    else                                \
        temp_address = bus_address;
#define EA_dn
#define EA_ind                     \
    bus_address = areg(reg_low()); \
    EA_SHORT_DONE
#define EA_postinc                   \
    bus_address = areg(reg_low());   \
    if (!LONG) areg(reg_low()) += S; \
    EA_SHORT_DONE
#define EA_predec                  \
    IDLE(2)                        \
    areg(reg_low()) -= S;          \
    bus_address = areg(reg_low()); \
    if (!LONG) pc = address_unit;  \
    EA_SHORT_DONE

// The other modes fetch the next opcode after their extension words, with the address
// waiting in address_unit; `next` is how far the next opcode + 2 lies beyond pc.
#define EA_AFTER_FETCH(next)         \
    bus_address = address_unit;      \
    if (LONG) {                      \
        address_unit += 2;           \
    } else {                         \
        temp_address = address_unit; \
        address_unit = pc + (next);  \
    }
#define EA_disp                                     \
    bus_address = address_unit;                     \
    address_unit = areg(reg_low()) + sx16(data_in); \
    FETCH(K0 + 1)                                   \
    EA_AFTER_FETCH(4)
#define EA_index                                           \
    IDLE(2)                                                \
    bus_address = address_unit;                            \
    address_unit = areg(reg_low()) + index_value(data_in); \
    FETCH_INDEXED(K0 + 1, LIDX, prefetch & 0x800)          \
    EA_AFTER_FETCH(4)
#define EA_absw                   \
    bus_address = address_unit;   \
    pc = address_unit;            \
    address_unit = sx16(data_in); \
    temp_address = address_unit;  \
    FETCH(K0 + 1)                 \
    EA_AFTER_FETCH(2)
// The low address word goes to data_in only; prefetch keeps the high one.
#define EA_absl                                                       \
    bus_address = address_unit;                                       \
    temp_address = (temp_address & 0xFFFF) | uint32_t(data_in) << 16; \
    FETCH_RAW(K0 + 1) data_in = bus_data;                             \
    pc += 4;                                                          \
    temp_address = (temp_address & 0xFFFF0000) | data_in;             \
    address_unit = temp_address;                                      \
    bus_address = pc;                                                 \
    FETCH(K0 + 2)                                                     \
    EA_AFTER_FETCH(2)

// ---- tails ----

#define SET_LOW_b dreg(reg_low()) = (dreg(reg_low()) & ~0xFFu) | (alu_result & 0xFFu);
#define SET_LOW_w dreg(reg_low()) = (dreg(reg_low()) & ~0xFFFFu) | alu_result;
#define OUT_b uint16_t((alu_result & 0xFF) * 0x0101)
#define OUT_w alu_result

// Byte and word to Dn: the register and SR change before the closing fetch.
#define TAIL_RMW_reg_SHORT(SET_LOW)            \
    OPERATE(false, dreg(reg_low()), temp_data) \
    SET_LOW                                    \
    CLOSE(2)
#define TAIL_RMW_reg_b TAIL_RMW_reg_SHORT(SET_LOW_b)
#define TAIL_RMW_reg_w TAIL_RMW_reg_SHORT(SET_LOW_w)
#define TAIL_CMP_reg_b                         \
    OPERATE(false, dreg(reg_low()), temp_data) \
    CLOSE(2)
#define TAIL_CMP_reg_w TAIL_CMP_reg_b

// Long to Dn: the low word before the closing fetch, the high word after it, so a suspension
// there leaves the new low word with the old high word and SR with the low word's flags (a
// start body works the whole long out before the fetch, see STAGE).
#define TAIL_RMW_reg_l                                                          \
    ir = prefetch;                                                              \
    pc = address_unit;                                                          \
    bus_address = pc;                                                           \
    STAGE_DECLARE                                                               \
    if (!resumed_body) {                                                        \
        uint32_t r_;                                                            \
        const uint32_t codes_ = long_codes<OP>(sr, dreg(reg_low()), temp_data, r_); \
        STAGE(dreg(reg_low()), r_, codes_)                                      \
    }                                                                           \
    OPERATE(false, dreg(reg_low()), temp_data)                                  \
    dreg(reg_low()) = (dreg(reg_low()) & 0xFFFF0000u) | alu_result;             \
    FETCH(3)                                                                    \
    STAGED_HIGH(dreg(reg_low()), OPERATE(true, dreg(reg_low()) >> 16, temp_data >> 16)) \
    decoded_opcode = ir;                                                        \
    sample_interrupt();                                                         \
    address_unit = pc + 2;                                                      \
    IDLE(4)                                                                     \
    FINISH
// CMPI compares both words first and samples after the closing fetch.
#define TAIL_CMP_reg_l                                    \
    ir = prefetch;                                        \
    pc = address_unit;                                    \
    bus_address = pc;                                     \
    OPERATE(false, dreg(reg_low()), temp_data)            \
    OPERATE(true, dreg(reg_low()) >> 16, temp_data >> 16) \
    FETCH(3)                                              \
    decoded_opcode = ir;                                  \
    sample_interrupt();                                   \
    address_unit = pc + 2;                                \
    IDLE(2)                                               \
    FINISH

// Byte and word to memory: read, operate, closing fetch, write. A byte read at an odd address
// leaves the other byte in bus_data; the operation masks it off.
#define TAIL_RMW_mem_SHORT(READ, WRITE, OUT) \
    READ(KR) data_in = bus_data;             \
    ir = prefetch;                           \
    pc = address_unit;                       \
    bus_address = pc;                        \
    address_unit = temp_address;             \
    OPERATE(false, bus_data, temp_data)      \
    FETCH(KR + 1)                            \
    bus_address = address_unit;              \
    decoded_opcode = ir;                     \
    sample_interrupt();                      \
    data_out = OUT;                          \
    address_unit = pc + 2;                   \
    WRITE(KR + 2)                            \
    FINISH
#define TAIL_RMW_mem_b TAIL_RMW_mem_SHORT(READ_B, WRITE_B, OUT_b)
#define TAIL_RMW_mem_w TAIL_RMW_mem_SHORT(READ_W, WRITE_W, OUT_w)
#define TAIL_CMP_mem_SHORT(READ)        \
    READ(KR) data_in = bus_data;        \
    ir = prefetch;                      \
    pc = address_unit;                  \
    bus_address = pc;                   \
    address_unit += 2;                  \
    OPERATE(false, bus_data, temp_data) \
    decoded_opcode = ir;                \
    sample_interrupt();                 \
    FETCH(KR + 1)                       \
    FINISH
#define TAIL_CMP_mem_b TAIL_CMP_mem_SHORT(READ_B)
#define TAIL_CMP_mem_w TAIL_CMP_mem_SHORT(READ_W)

// Long memory operands: the high word at E, then the low word at E+2 (where address_unit
// points); the high word waits in alu_ext. Only the first read can meet an odd address.
#define READ_LONG_OPERAND                                  \
    READ_W(KR) data_in = alu_ext = alu_operand = bus_data; \
    temp_address = address_unit;                           \
    bus_address = address_unit;                            \
    address_unit = pc + NEXT;                              \
    if (MODE == dst::postinc) areg(reg_low()) += 4;        \
    READ_W(KR + 1) data_in = bus_data;                     \
    ir = prefetch;                                         \
    pc = address_unit;                                     \
    bus_address = pc;

// Both result words are complete before the low one is written, at E+2, then the high one.
#define TAIL_RMW_mem_l                      \
    READ_LONG_OPERAND                       \
    address_unit = temp_address;            \
    OPERATE(false, bus_data, temp_data)     \
    FETCH(KR + 2)                           \
    bus_address = address_unit;             \
    data_out = alu_result;                  \
    address_unit -= 2;                      \
    OPERATE(true, alu_ext, temp_data >> 16) \
    WRITE_W(KR + 3)                         \
    bus_address = address_unit;             \
    decoded_opcode = ir;                    \
    sample_interrupt();                     \
    data_out = alu_result;                  \
    address_unit = pc + 2;                  \
    WRITE_W(KR + 4)                         \
    FINISH
#define TAIL_CMP_mem_l                      \
    READ_LONG_OPERAND                       \
    address_unit += 2;                      \
    OPERATE(false, bus_data, temp_data)     \
    decoded_opcode = ir;                    \
    sample_interrupt();                     \
    OPERATE(true, alu_ext, temp_data >> 16) \
    FETCH(KR + 2)                           \
    FINISH

// ---- the forms ----
// K0 is the access that reads the word after the immediate, KR the operand read; the fetch
// after a long index takes the number past the form's last access (LIDX).

#define IMM_BODY(O, SZ, M, TAIL, resume)                                                        \
    [[maybe_unused]] constexpr op OP = op::O;                                                   \
    [[maybe_unused]] constexpr dst MODE = dst::M;                                               \
    [[maybe_unused]] constexpr bool LONG = SIZE_LONG_##SZ;                                      \
    [[maybe_unused]] constexpr unsigned TOP = SIZE_TOP_##SZ;                                    \
    [[maybe_unused]] constexpr unsigned K0 = LONG ? 2 : 1;                                      \
    [[maybe_unused]] constexpr unsigned KR = K0 + extension_reads(MODE) + 1;                    \
    [[maybe_unused]] constexpr unsigned LIDX = KR + tail_accesses(OP, LONG);                    \
    [[maybe_unused]] constexpr unsigned NEXT = MODE == dst::disp || MODE == dst::index ? 4 : 2; \
    [[maybe_unused]] const unsigned S = SIZE_STEP_##SZ;                                         \
    BEGIN(resume)                                                                               \
    HEAD_##SZ EA_##M TAIL_##TAIL##_##SZ END

#define IMM_FORM(name, O, SZ, M, TAIL)                                     \
    START_HANDLER(name, IMM_BODY(O, SZ, M, TAIL, false))                   \
    void m68000_device::name##_resume() { IMM_BODY(O, SZ, M, TAIL, true) }

#define IMM_MODES(O, SZ, KIND)                                   \
    IMM_FORM(O##_##SZ##_imm_dn, O, SZ, dn, KIND##_reg)           \
    IMM_FORM(O##_##SZ##_imm_ind, O, SZ, ind, KIND##_mem)         \
    IMM_FORM(O##_##SZ##_imm_postinc, O, SZ, postinc, KIND##_mem) \
    IMM_FORM(O##_##SZ##_imm_predec, O, SZ, predec, KIND##_mem)   \
    IMM_FORM(O##_##SZ##_imm_disp, O, SZ, disp, KIND##_mem)       \
    IMM_FORM(O##_##SZ##_imm_index, O, SZ, index, KIND##_mem)     \
    IMM_FORM(O##_##SZ##_imm_absw, O, SZ, absw, KIND##_mem)       \
    IMM_FORM(O##_##SZ##_imm_absl, O, SZ, absl, KIND##_mem)

#define IMM_SIZES(O, KIND) IMM_MODES(O, b, KIND) IMM_MODES(O, w, KIND) IMM_MODES(O, l, KIND)

IMM_SIZES(ori, RMW)
IMM_SIZES(andi, RMW)
IMM_SIZES(subi, RMW)
IMM_SIZES(addi, RMW)
IMM_SIZES(eori, RMW)
IMM_SIZES(cmpi, CMP)

// ---- to CCR and SR ----
// The immediate word is in data_in. The next opcode is read, SR changes, the same word is read
// again and the closing fetch follows. The SR forms need S; a new S picks the stack pointer
// and a new mask the interrupt request before the closing fetch samples it. alu_flags takes
// the whole new SR.
#define STATUS_BODY(O, IS_SR, resume)                                                    \
    BEGIN(resume)                                                                        \
    if (IS_SR && !(sr & 0x2000)) {                                                       \
        form = form_state_privilege;                                                     \
        return;                                                                          \
    }                                                                                    \
    temp_data = (temp_data & 0xFFFF0000) | data_in;                                      \
    bus_address = address_unit;                                                          \
    pc = address_unit;                                                                   \
    address_unit += 2;                                                                   \
    FETCH(1)                                                                             \
    if (IS_SR) {                                                                         \
        IDLE(6)                                                                          \
        sr = alu_flags = uint16_t(logic<op::O>(sr, temp_data) & 0xA71F);                 \
        select_stack_pointer();                                                          \
        update_interrupt();                                                              \
        IDLE(2)                                                                          \
    } else {                                                                             \
        sr = alu_flags = uint16_t((sr & 0xA700) | (logic<op::O>(sr, temp_data) & 0x1F)); \
        IDLE(8)                                                                          \
    }                                                                                    \
    bus_address = pc;                                                                    \
    address_unit = pc + 2;                                                               \
    FETCH(2)                                                                             \
    CLOSE(3)                                                                             \
    END

#define STATUS_FORM(name, O, IS_SR)                                     \
    START_HANDLER(name, STATUS_BODY(O, IS_SR, false))                   \
    void m68000_device::name##_resume() { STATUS_BODY(O, IS_SR, true) }

STATUS_FORM(ori_b_imm_ccr, ori, false)
STATUS_FORM(ori_w_imm_sr, ori, true)
STATUS_FORM(andi_b_imm_ccr, andi, false)
STATUS_FORM(andi_w_imm_sr, andi, true)
STATUS_FORM(eori_b_imm_ccr, eori, false)
STATUS_FORM(eori_w_imm_sr, eori, true)

}  // namespace arcade_runtime
