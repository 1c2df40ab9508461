// Line 4, second half: MOVE to CCR and SR, NOT, NBCD, SWAP, EXT, PEA, MOVEM, TST and TAS.
//
// Operand forms read their operand, then either close (TST, MOVE to CCR/SR after a refetch of
// the next opcode) or make the closing fetch and write the result behind it (NOT, NBCD); a long
// operand is read high word first and written low word first. TAS reads and writes its byte as
// one unit with no suspension between the two. PEA pushes its address behind the closing fetch,
// except in the absolute forms. MOVEM runs one loop whose every store or load uses the same
// access number, so a suspension anywhere in a list resumes from `movem_mask`,
// `movem_register`, `step_condition` and `address_unit` alone.
//
//   TST        .b/.w: ea rb|rw pf; .l: ea rw rw pf
//   NOT, NBCD  ea rb|rw pf wb|ww; .l: ea rw rw pf ww(ea+2) ww(ea); Dn .l and NBCD Dn: pf n2
//   CCR, SR    ea [rw] n4 p(refetch) pf
//   TAS        ea rb n2 wb pf
//   PEA        ea pf ww ww (abs: ea ww ww pf)
//   MOVEM      p.. [ww]*n pf;  p.. rw [rw]*n pf (one extra read)
#include "move_common.h"

namespace arcade_runtime {

namespace {
inline uint32_t sx8(uint16_t v) { return uint32_t(int32_t(int8_t(v))); }
// N and Z of a byte or a word.
constexpr uint16_t nz8(uint32_t v) { return uint16_t(((v & 0x80) ? 0x08 : 0) | ((v & 0xFF) ? 0 : 0x04)); }
constexpr uint16_t nz16(uint32_t v) { return uint16_t(((v & 0x8000) ? 0x08 : 0) | ((v & 0xFFFF) ? 0 : 0x04)); }

constexpr unsigned size_bytes(char s) { return s == 'b' ? 1 : s == 'w' ? 2 : 4; }

// Decimal 0 - b - X: the byte result in the low byte of alu_result, X and C on any borrow,
// V where the correction clears bit 7, Z in SR only ever cleared.
void nbcd_step(m68000_device& d, uint16_t operand) {
    const uint32_t x = (d.sr >> 4) & 1, b = operand & 0xFF;
    const uint32_t c = b + x;
    const uint32_t diff = 0u - c;
    uint32_t f = diff;
    if ((b & 0xF) + x != 0) f -= 6;
    if (c != 0) f -= 0x60;
    const uint32_t r = f & 0xFF;
    d.alu_result = uint16_t(f);
    d.alu_flags = uint16_t(((f & 0x300) ? 0x11 : 0) | nz8(r) | (((diff & 0x80) && !(r & 0x80)) ? 0x02 : 0));
    d.sr = uint16_t((d.sr & 0xFFE0) | (d.alu_flags & 0x1B) | (d.sr & d.alu_flags & 0x04));
}
}  // namespace

#define FORM(name, body, ...)                                            \
    START_HANDLER(name, body(false, __VA_ARGS__))                        \
    void m68000_device::name##_resume() { body(true, __VA_ARGS__) }

// Every form body starts from these: the mode, the operand size, the extension words read
// first, and L, the pair the long-index path gives the fetch after a brief extension word
// (the one after the form's last access).
#define FORM_CONSTANTS(mode, size, accesses)                              \
    [[maybe_unused]] constexpr ea M = ea::mode;                           \
    [[maybe_unused]] constexpr unsigned SZ = size_bytes(#size[0]);        \
    [[maybe_unused]] constexpr unsigned K0 = extension_words(M);          \
    [[maybe_unused]] constexpr unsigned L = (accesses) + 1;

// ---- the closing fetch when writes or register steps follow it ----
// The next opcode moves to `ir` and F is read; the sample comes later, in the step that issues
// the last write or just before the last register write. HOLD runs in the step that issues the
// fetch, once `address_unit` has given up F.
#define PREFETCH_EARLY_HOLDING(k, HOLD)      \
    ir = prefetch;                           \
    pc = address_unit;                       \
    bus_address = pc;                        \
    HOLD                                     \
    FETCH(k)
#define PREFETCH_EARLY(k) PREFETCH_EARLY_HOLDING(k, )
#define SAMPLE_LATE                          \
    decoded_opcode = ir;                     \
    sample_interrupt();                      \
    address_unit = pc + 2;
// The closing fetch at `pc`, where `address_unit` was busy with operand addresses.
#define CLOSE_AT_PC(k)                       \
    ir = decoded_opcode = prefetch;          \
    sample_interrupt();                      \
    bus_address = pc;                        \
    address_unit = pc + 2;                   \
    FETCH(k)                                 \
    FINISH

// ---- operand addressing ----
// Leaves the operand's address in `bus_address` and `address_unit` at F, the address of the
// closing fetch. `pc` is where a faulting operand read stacks it: P, but P + 2 for -(An) of a
// byte or word, abs.w and #imm, and P + 4 for abs.l.

#define EA_dn
#define EA_ind bus_address = areg(reg_low());
#define EA_postinc                                                    \
    bus_address = areg(reg_low());                                    \
    if (SZ != 4) areg(reg_low()) += SZ == 1 ? BYTE_STEP(reg_low()) : 2u;
#define EA_predec                                                     \
    IDLE(2)                                                           \
    if (SZ != 4) pc = address_unit;                                   \
    areg(reg_low()) -= SZ == 1 ? BYTE_STEP(reg_low()) : SZ;           \
    bus_address = areg(reg_low());
#define EA_DISPLACED(base)                                            \
    temp_address = (base) + sx16(data_in);                            \
    bus_address = address_unit;                                       \
    address_unit = pc + 4;                                            \
    FETCH(1)                                                          \
    bus_address = temp_address;
#define EA_INDEXED(base)                                              \
    IDLE(2)                                                           \
    temp_address = (base) + index_value(data_in);                     \
    bus_address = address_unit;                                       \
    address_unit = pc + 4;                                            \
    FETCH_INDEXED(1, L, prefetch & 0x800)                             \
    bus_address = temp_address;
#define EA_disp EA_DISPLACED(areg(reg_low()))
#define EA_index EA_INDEXED(areg(reg_low()))
#define EA_pcdisp EA_DISPLACED(pc)
#define EA_pcindex EA_INDEXED(pc)
#define EA_absw                                                       \
    bus_address = pc = address_unit;                                  \
    temp_address = sx16(data_in);                                     \
    address_unit = pc + 2;                                            \
    FETCH(1)                                                          \
    bus_address = temp_address;
// The low address word goes to data_in only; prefetch keeps the high word until the next p,
// which reads at P + 4 with address_unit already past it.
#define EA_absl                                                       \
    OPERAND_ABSL_ADDRESS(address_unit = pc + 2; temp_address =)       \
    bus_address = temp_address;
// The immediate waits in the low half of temp_data across the fetch behind it.
#define EA_imm                                                        \
    temp_data = whole_word((temp_data & 0xFFFF0000u) | data_in);      \
    bus_address = pc = address_unit;                                  \
    address_unit += 2;                                                \
    FETCH(1)

// Word reads of the PC-relative modes go through program space.
#define RW_ind READ_W
#define RW_postinc READ_W
#define RW_predec READ_W
#define RW_disp READ_W
#define RW_index READ_W
#define RW_absw READ_W
#define RW_absl READ_W
#define RW_pcdisp READ_W_PC
#define RW_pcindex READ_W_PC

// The operand into data_in as access k (a long one: its high word also into alu_operand,
// access k + 1 reading the low word). (An)+ of a long steps An only once the high word has
// passed its odd-address test.
#define READ_OPERAND_b(mode, k) READ_B(k) data_in = bus_data;
#define READ_OPERAND_w(mode, k) RW_##mode(k) data_in = bus_data;
#define READ_OPERAND_l(mode, k)                              \
    RW_##mode(k) alu_operand = data_in = bus_data;           \
    if (M == ea::postinc) areg(reg_low()) += 4;              \
    bus_address += 2;                                        \
    RW_##mode((k) + 1) data_in = bus_data;
#define READS_b 1
#define READS_w 1
#define READS_l 2

// ---- TST ----

#define TEST_b(word) set_move_flags_b(word);
#define TEST_w(word) set_move_flags_w(word);
// N from the high word, Z over both; alu_flags and alu_result describe the high word alone.
#define TEST_l(hi, lo)                                                        \
    alu_flags = uint16_t((sr & 0x10) | nz16(hi));                             \
    alu_result = uint16_t(hi);                                                \
    sr = uint16_t((sr & 0xFFF0) | (alu_flags & 0x08) | ((((hi) | (lo)) & 0xFFFF) ? 0 : 0x04));

#define TST_DN_BODY(resume, size)                                             \
    BEGIN(resume)                                                             \
        TST_DN_##size                                                         \
        CLOSE(1)                                                              \
    END
#define TST_DN_b TEST_b(uint16_t(dreg(reg_low())))
#define TST_DN_w TEST_w(uint16_t(dreg(reg_low())))
#define TST_DN_l TEST_l(uint16_t(dreg(reg_low()) >> 16), uint16_t(dreg(reg_low())))

#define TST_MEM_b TEST_b(data_in)
#define TST_MEM_w TEST_w(data_in)
#define TST_MEM_l TEST_l(alu_operand, data_in)

// TST and TAS address their operand unlike the read-modify-write forms: the address unit holds
// the operand's address across the fetch behind the extension words (temp_address takes it only
// in the absolute modes, which form it there), and a long's low-word address across its first
// read. F, the closing fetch's address, goes back into the address unit right before the last
// operand read.
#define TEST_EA_ind EA_ind
#define TEST_EA_postinc EA_postinc
#define TEST_EA_predec EA_predec
#define TEST_EA_DISPLACED(ea)                                         \
    {                                                                 \
        const uint32_t ea_ = (ea);                                    \
        bus_address = address_unit;                                   \
        address_unit = ea_;                                           \
    }
#define TEST_EA_disp                                                  \
    TEST_EA_DISPLACED(areg(reg_low()) + sx16(data_in))                \
    FETCH(1)                                                          \
    bus_address = address_unit;
#define TEST_EA_index                                                 \
    IDLE(2)                                                           \
    TEST_EA_DISPLACED(areg(reg_low()) + index_value(data_in))         \
    FETCH_INDEXED(1, L, prefetch & 0x800)                             \
    bus_address = address_unit;
#define TEST_EA_absw                                                  \
    bus_address = pc = address_unit;                                  \
    temp_address = address_unit = sx16(data_in);                      \
    FETCH(1)                                                          \
    bus_address = temp_address;
#define TEST_EA_absl                                                  \
    OPERAND_ABSL_ADDRESS(temp_address = address_unit =)               \
    bus_address = temp_address;
// F once the operand's address is no longer needed. A byte or word operand of (An), (An)+ and
// -(An) never took the address unit off F.
#define TEST_F_ind (pc + 2)
#define TEST_F_postinc (pc + 2)
#define TEST_F_predec (pc + 2)
#define TEST_F_disp (pc + 4)
#define TEST_F_index (pc + 4)
#define TEST_F_absw (pc + 2)
#define TEST_F_absl (pc + 2)
#define TEST_TO_F(mode) \
    if (M != ea::ind && M != ea::postinc && M != ea::predec) address_unit = TEST_F_##mode;

// The operand into data_in as access k, as READ_OPERAND does, but with the address unit as above.
#define TEST_READ_b(mode, k) TEST_TO_F(mode) READ_B(k) data_in = bus_data;
#define TEST_READ_w(mode, k) TEST_TO_F(mode) RW_##mode(k) data_in = bus_data;
#define TEST_READ_l(mode, k)                                 \
    address_unit = bus_address + 2;                          \
    RW_##mode(k) alu_operand = data_in = bus_data;           \
    if (M == ea::postinc) areg(reg_low()) += 4;              \
    bus_address = address_unit;                              \
    address_unit = TEST_F_##mode;                            \
    RW_##mode((k) + 1) data_in = bus_data;

#define TST_BODY(resume, mode, size, unused)                                        \
    FORM_CONSTANTS(mode, size, extension_words(ea::mode) + READS_##size + 1)        \
    BEGIN(resume)                                                             \
        TEST_EA_##mode                                                        \
        TEST_READ_##size(mode, K0 + 1)                                        \
        TST_MEM_##size                                                        \
        CLOSE(K0 + READS_##size + 1)                                          \
    END

// ---- NOT and NBCD: read, closing fetch, write ----
// alu_flags of NOT holds N and Z only; X is never copied there.

#define NOT_b(v)                                                              \
    alu_result = uint16_t(~(v) & 0xFF);                                       \
    alu_flags = nz8(alu_result);                                              \
    sr = uint16_t((sr & 0xFFF0) | alu_flags);
#define NOT_w(v)                                                              \
    alu_result = uint16_t(~(v));                                              \
    alu_flags = nz16(alu_result);                                             \
    sr = uint16_t((sr & 0xFFF0) | alu_flags);
// The low half first, into SR at once; until the high half merges after the closing fetch,
// SR shows the low word's N and Z.
#define NOT_l(v) NOT_w(v)
#define NOT_HIGH                                                              \
    alu_result = uint16_t(~alu_operand);                                      \
    alu_flags = nz16(alu_result);                                             \
    sr = uint16_t(alu_result ? (sr & 0xFFF0) | (alu_flags & 0x08) : sr & 0xFFF4);
#define NBCD_b(v) nbcd_step(*this, v);
// Across the closing fetch NBCD keeps the operand's address in address_unit as well; the sample
// before its write takes address_unit back to F + 2.
#define NOT_HOLD
#define NBCD_HOLD address_unit = temp_address;

// The result (in alu_result) goes back to the operand's address, kept in temp_address; a long
// one low word first at ea + 2, the sample between the two writes.
#define WRITE_BACK_b(OP, k)                                                   \
    SAMPLE_LATE                                                               \
    data_out = uint16_t((alu_result & 0xFF) * 0x101);                         \
    bus_address = temp_address;                                               \
    WRITE_B(k)                                                                \
    FINISH
#define WRITE_BACK_w(OP, k)                                                   \
    SAMPLE_LATE                                                               \
    data_out = alu_result;                                                    \
    bus_address = temp_address;                                               \
    WRITE_W(k)                                                                \
    FINISH
#define WRITE_BACK_l(OP, k)                                                   \
    data_out = alu_result;                                                    \
    OP##_HIGH                                                                 \
    bus_address = temp_address;                                               \
    WRITE_W(k)                                                                \
    SAMPLE_LATE                                                               \
    data_out = alu_result;                                                    \
    bus_address -= 2;                                                         \
    WRITE_W((k) + 1)                                                          \
    FINISH
#define WRITES_b 1
#define WRITES_w 1
#define WRITES_l 2

#define RMW_BODY(resume, mode, size, OP)                                              \
    FORM_CONSTANTS(mode, size, extension_words(ea::mode) + READS_##size + 1 + WRITES_##size) \
    BEGIN(resume)                                                                     \
        EA_##mode                                                                     \
        READ_OPERAND_##size(mode, K0 + 1)                                             \
        temp_address = bus_address;                                                   \
        OP##_##size(data_in)                                                          \
        PREFETCH_EARLY_HOLDING(K0 + READS_##size + 1, OP##_HOLD)                      \
        WRITE_BACK_##size(OP, K0 + READS_##size + 2)                                  \
    END

// The byte and word register forms write the register and SR before the closing fetch, which
// samples as usual.
#define NOT_DN_BODY(resume, size)                                                     \
    BEGIN(resume)                                                                     \
        NOT_##size(uint16_t(dreg(reg_low())))                                         \
        dreg(reg_low()) = whole_word((dreg(reg_low()) & (SZ_MASK_##size)) | alu_result); \
        CLOSE(1)                                                                      \
    END
#define SZ_MASK_b 0xFFFFFF00u
#define SZ_MASK_w 0xFFFF0000u

// not.l Dn: SR takes the whole result's flags and the low word is written before the closing
// fetch; the high word waits in alu_result until after it.
#define NOT_L_DN_BODY(resume, unused)                                                 \
    BEGIN(resume)                                                                     \
        alu_result = uint16_t(~dreg(reg_low()));                                      \
        dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFF0000u) | alu_result);   \
        alu_result = uint16_t(~(dreg(reg_low()) >> 16));                              \
        alu_flags = nz16(alu_result);                                                 \
        sr = uint16_t((sr & 0xFFF0) | (alu_flags & 0x08) |                            \
                      ((alu_result | uint16_t(dreg(reg_low()))) ? 0 : 0x04));         \
        PREFETCH_EARLY(1)                                                             \
        SAMPLE_LATE                                                                   \
        dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFFu) | uint32_t(alu_result) << 16); \
        IDLE(2)                                                                       \
        FINISH                                                                        \
    END

#define NBCD_DN_BODY(resume, unused)                                                  \
    BEGIN(resume)                                                                     \
        nbcd_step(*this, uint16_t(dreg(reg_low())));                                  \
        PREFETCH_EARLY(1)                                                             \
        SAMPLE_LATE                                                                   \
        dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFFFF00u) | (alu_result & 0xFF)); \
        IDLE(2)                                                                       \
        FINISH                                                                        \
    END

// ---- SWAP, EXT: one step before the closing fetch ----

#define SWAP_BODY(resume, unused)                                                     \
    BEGIN(resume)                                                                     \
        dreg(reg_low()) = dreg(reg_low()) << 16 | dreg(reg_low()) >> 16;              \
        alu_result = uint16_t(dreg(reg_low()) >> 16);                                 \
        alu_flags = uint16_t((sr & 0x10) | nz16(alu_result));                         \
        sr = uint16_t((sr & 0xFFF0) | (alu_flags & 0x08) | (dreg(reg_low()) ? 0 : 0x04)); \
        CLOSE(1)                                                                      \
    END
// EXT.W leaves X out of alu_flags, EXT.L copies it.
#define EXT_W_BODY(resume, unused)                                                    \
    BEGIN(resume)                                                                     \
        alu_result = uint16_t(sx8(uint16_t(dreg(reg_low()))));                        \
        dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFF0000u) | alu_result);   \
        alu_flags = nz16(alu_result);                                                 \
        sr = uint16_t((sr & 0xFFF0) | alu_flags);                                     \
        CLOSE(1)                                                                      \
    END
#define EXT_L_BODY(resume, unused)                                                    \
    BEGIN(resume)                                                                     \
        alu_result = uint16_t(dreg(reg_low()));                                       \
        dreg(reg_low()) = sx16(alu_result);                                           \
        alu_flags = uint16_t((sr & 0x10) | nz16(alu_result));                         \
        sr = uint16_t((sr & 0xFFF0) | (alu_flags & 0x0C));                            \
        CLOSE(1)                                                                      \
    END

// ---- TAS ----

// The byte read and the write of the byte with bit 7 set are one unit: after the read the form
// stops only when the bus asks for it again, and a retry asked at the write runs the unit again
// from the read, so the byte tested is always the one the completing write replaced. Neither the
// read's done step nor the write's redo step is ever stored; a loaded state holding one goes on
// by the usual rule (the rest of the unit's charge, or the write made again).
#define TAS_UNIT(k)                                                                   \
    access_status = 0x11;                                                             \
    REDO(k) bus_data = read_byte(data_space);                                         \
    if (icount <= 4 || bus_retry) {                                                   \
        const bool retry = bus_retry;                                                 \
        bus_retry = 0;                                                                \
        if (retry) {                                                                  \
            if (icount > 0) icount = 0;                                               \
            step = uint16_t(2 * (k) - 1);                                             \
            return;                                                                   \
        }                                                                             \
        /* a count so near INT32_MIN that the charges below would wrap stops there */ \
        if (icount < INT32_MIN + 6) icount = INT32_MIN + 6;                           \
    }                                                                                 \
    icount -= 4;                                                                      \
    DONE(k) IDLE(2)                                                                   \
    data_in = bus_data;                                                               \
    pc = address_unit;                                                                \
    set_move_flags_b(data_in);                                                        \
    bus_address = temp_address;                                                       \
    data_out = uint16_t(uint8_t(data_in | opcode_constant) * 0x101);                  \
    access_status = 0x01;                                                             \
    REDO((k) + 1) write_byte();                                                       \
    if (charge_access()) [[unlikely]] {                                               \
        suspend_at(2 * (k) - 1, 2 * (k) + 2);                                         \
        return;                                                                       \
    }                                                                                 \
    DONE((k) + 1)

#define TAS_DN_BODY(resume, unused)                                                   \
    BEGIN(resume)                                                                     \
        set_move_flags_b(uint16_t(dreg(reg_low())));                                  \
        dreg(reg_low()) |= uint8_t(opcode_constant);                                  \
        CLOSE(1)                                                                      \
    END

#define TAS_BODY(resume, mode, size, unused)                                              \
    FORM_CONSTANTS(mode, b, extension_words(ea::mode) + 3)                                \
    BEGIN(resume)                                                                     \
        TEST_EA_##mode                                                                \
        TEST_TO_F(mode)                                                               \
        temp_address = bus_address;                                                   \
        TAS_UNIT(K0 + 1)                                                              \
        CLOSE(K0 + 3)                                                                 \
    END

// ---- MOVE to CCR, MOVE to SR ----
// The operand, the status step with its 4 internal cycles, a second fetch of the next opcode
// (which becomes `ir`) and the closing fetch, which samples interrupts against the new mask.

#define STATUS_WORD_reg uint16_t(dreg(reg_low()))
#define STATUS_WORD_mem data_in
#define STATUS_WORD_imm uint16_t(temp_data)
#define STATUS_READ_reg(mode, k)
#define STATUS_READ_imm(mode, k)
#define STATUS_READ_mem(mode, k) RW_##mode(k) data_in = bus_data;
#define STATUS_READS_reg 0
#define STATUS_READS_imm 0
#define STATUS_READS_mem 1

#define PRIVILEGE_ccr
#define PRIVILEGE_sr                                                                  \
    if (!(sr & 0x2000)) {                                                             \
        form = form_state_privilege;                                                  \
        return;                                                                       \
    }
// Both leave address_unit at the refetch's address, F - 2.
#define STATUS_STEP_ccr(word)                                                         \
    sr = uint16_t((sr & 0xA700) | ((word) & 0x1F));                                   \
    alu_flags = sr;                                                                   \
    IDLE(4)                                                                           \
    address_unit -= 2;
#define STATUS_STEP_sr(word)                                                          \
    address_unit -= 2;                                                                \
    IDLE(2)                                                                           \
    sr = uint16_t((word) & 0xA71F);                                                   \
    alu_flags = sr;                                                                   \
    select_stack_pointer();                                                           \
    update_interrupt();                                                               \
    IDLE(2)

#define STATUS_BODY(resume, mode, cls, to)                                            \
    FORM_CONSTANTS(mode, w, extension_words(ea::mode) + STATUS_READS_##cls + 2)       \
    constexpr unsigned K = K0 + STATUS_READS_##cls + 1;                               \
    BEGIN(resume)                                                                     \
        PRIVILEGE_##to                                                                \
        EA_##mode                                                                     \
        STATUS_READ_##cls(mode, K0 + 1)                                               \
        STATUS_STEP_##to(STATUS_WORD_##cls)                                           \
        bus_address = pc = address_unit;                                              \
        address_unit += 2;                                                            \
        FETCH(K)                                                                      \
        CLOSE(K + 1)                                                                  \
    END

// ---- PEA ----
// The address goes to temp_address, its low word to alu_result with its N and Z in alu_flags
// (SR untouched). The absolute forms leave both fields alone and push from temp_address.

#define PEA_LOW                                                                       \
    alu_result = uint16_t(temp_address);                                              \
    alu_flags = uint16_t((sr & 0x10) | nz16(alu_result));

// The stack pointer moves just before the first write, so an odd one faults already lowered.
#define PUSH_ADDRESS(k, low)                                                          \
    areg(7) = address_unit;                                                           \
    bus_address = address_unit;                                                       \
    data_out = uint16_t(temp_address >> 16);                                          \
    WRITE_W(k)                                                                        \
    PUSH_SECOND(k, low)
// Only the non-absolute forms sample here, between their two writes.
#define PUSH_SECOND(k, low)                                                           \
    bus_address += 2;                                                                 \
    data_out = (low);                                                                 \
    WRITE_W((k) + 1)

// Closing fetch first, then the push.
#define PEA_LATE(k)                                                                   \
    ir = prefetch;                                                                    \
    pc = address_unit;                                                                \
    bus_address = pc;                                                                 \
    address_unit = areg(7) - 4;                                                       \
    FETCH(k)                                                                          \
    areg(7) = address_unit;                                                           \
    bus_address = address_unit;                                                       \
    data_out = uint16_t(temp_address >> 16);                                          \
    WRITE_W((k) + 1)                                                                  \
    SAMPLE_LATE                                                                       \
    bus_address += 2;                                                                 \
    data_out = alu_result;                                                            \
    WRITE_W((k) + 2)                                                                  \
    FINISH

#define PEA_ind_STEPS                                                                 \
    temp_address = areg(reg_low());                                                   \
    PEA_LOW                                                                           \
    PEA_LATE(1)
// The displacement rides in alu_result across its fetch; the sum is formed after it.
#define PEA_DISPLACED_STEPS(base)                                                     \
    alu_result = data_in;                                                             \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    temp_address = (base) + sx16(alu_result);                                         \
    PEA_LOW                                                                           \
    PEA_LATE(2)
#define PEA_INDEXED_STEPS(base)                                                       \
    IDLE(2)                                                                           \
    temp_address = (base) + index_value(data_in);                                     \
    PEA_LOW                                                                           \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH_INDEXED(1, L, prefetch & 0x800)                                             \
    IDLE(2)                                                                           \
    PEA_LATE(2)
#define PEA_disp_STEPS PEA_DISPLACED_STEPS(areg(reg_low()))
#define PEA_pcdisp_STEPS PEA_DISPLACED_STEPS(pc)
#define PEA_index_STEPS PEA_INDEXED_STEPS(areg(reg_low()))
#define PEA_pcindex_STEPS PEA_INDEXED_STEPS(pc)
#define PEA_absw_STEPS                                                                \
    bus_address = pc = address_unit;                                                  \
    temp_address = sx16(data_in);                                                     \
    address_unit = areg(7) - 4;                                                       \
    FETCH(1)                                                                          \
    PUSH_ADDRESS(2, uint16_t(temp_address))                                           \
    address_unit = pc + 2;                                                            \
    CLOSE(4)
#define PEA_absl_STEPS                                                                \
    bus_address = address_unit;                                                       \
    temp_address = uint32_t(data_in) << 16;                                           \
    address_unit += 2;                                                                \
    FETCH_RAW(1) data_in = bus_data;                                                  \
    temp_address |= data_in;                                                          \
    bus_address = pc = address_unit;                                                  \
    address_unit = areg(7) - 4;                                                       \
    FETCH(2)                                                                          \
    PUSH_ADDRESS(3, uint16_t(temp_address))                                           \
    address_unit = pc + 2;                                                            \
    CLOSE(5)

#define PEA_ACCESSES_ind 3
#define PEA_ACCESSES_disp 4
#define PEA_ACCESSES_index 4
#define PEA_ACCESSES_absw 4
#define PEA_ACCESSES_absl 5
#define PEA_ACCESSES_pcdisp 4
#define PEA_ACCESSES_pcindex 4

#define PEA_BODY(resume, mode, unused)                                                \
    FORM_CONSTANTS(mode, l, PEA_ACCESSES_##mode)                                      \
    BEGIN(resume)                                                                     \
        PEA_##mode##_STEPS                                                            \
    END

// ---- MOVEM, registers to memory ----
// The list goes to movem_mask at once; the last extension fetch (which brings the next opcode)
// sets step_condition for an empty list, `pc` to F and address_unit to the first write's
// address. -(An) stores from A7 down through a reversed list, each write's address kept in
// temp_address, which An takes with the closing fetch.

#define STORE_EA_ind                                                                  \
    bus_address = address_unit;                                                       \
    pc = address_unit + 2;                                                            \
    address_unit = areg(reg_low());                                                   \
    step_condition = movem_mask == 0;                                                 \
    FETCH(1)
#define STORE_EA_predec                                                               \
    bus_address = address_unit;                                                       \
    pc = address_unit + 2;                                                            \
    temp_address = areg(reg_low());                                                   \
    address_unit = temp_address - 2;                                                  \
    step_condition = movem_mask == 0;                                                 \
    FETCH(1)
#define STORE_LAST_FETCH(k, address)                                                  \
    bus_address = address_unit;                                                       \
    pc = address_unit + 2;                                                            \
    address_unit = (address);                                                         \
    step_condition = movem_mask == 0;                                                 \
    FETCH(k)
#define STORE_EA_disp                                                                 \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    STORE_LAST_FETCH(2, areg(reg_low()) + sx16(data_in))
// The displacement byte's N and Z (no X) and the byte itself outlive the instruction.
#define STORE_EA_index                                                                \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    IDLE(2)                                                                           \
    alu_result = uint16_t(sx8(data_in));                                              \
    alu_flags = nz8(data_in);                                                         \
    bus_address = address_unit;                                                       \
    pc = address_unit + 2;                                                            \
    address_unit = areg(reg_low()) + index_value(data_in);                            \
    step_condition = movem_mask == 0;                                                 \
    FETCH_INDEXED(2, L, prefetch & 0x800)
#define STORE_EA_absw                                                                 \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    STORE_LAST_FETCH(2, sx16(data_in))
#define STORE_EA_absl                                                                 \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    temp_address = uint32_t(data_in) << 16;                                           \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH_RAW(2) data_in = bus_data;                                                  \
    temp_address |= data_in;                                                          \
    STORE_LAST_FETCH(3, temp_address)

#define LIST_FETCHES_ind 1
#define LIST_FETCHES_predec 1
#define LIST_FETCHES_postinc 1
#define LIST_FETCHES_disp 2
#define LIST_FETCHES_index 2
#define LIST_FETCHES_absw 2
#define LIST_FETCHES_pcdisp 2
#define LIST_FETCHES_pcindex 2
#define LIST_FETCHES_absl 3

// One write's address from address_unit, which moves on by a word.
#define STORE_ADDRESS                                                                 \
    bus_address = address_unit;                                                       \
    if (M == ea::predec) {                                                            \
        temp_address = address_unit;                                                  \
        address_unit -= 2;                                                            \
    } else {                                                                          \
        address_unit += 2;                                                            \
    }
#define SELECT                                                                        \
    if (M == ea::predec)                                                              \
        movem_next_register_predec();                                                 \
    else                                                                              \
        movem_next_register();

#define STORE_LOOP_w(k)                                                               \
    SELECT                                                                            \
    while (!step_condition) {                                                         \
        STORE_ADDRESS                                                                 \
        step_condition = movem_mask == 0;                                             \
        data_out = uint16_t(regs[movem_register]);                                    \
        WRITE_W(k)                                                                    \
        SELECT                                                                        \
    }
// A long register goes high word first at rising addresses, low word first under -(An).
#define STORE_LOOP_l(k)                                                               \
    SELECT                                                                            \
    while (!step_condition) {                                                         \
        STORE_ADDRESS                                                                 \
        data_out = uint16_t(M == ea::predec ? regs[movem_register] : regs[movem_register] >> 16); \
        WRITE_W(k)                                                                    \
        STORE_ADDRESS                                                                 \
        step_condition = movem_mask == 0;                                             \
        data_out = uint16_t(M == ea::predec ? regs[movem_register] >> 16 : regs[movem_register]); \
        WRITE_W((k) + 1)                                                              \
        SELECT                                                                        \
    }
#define STORE_WRITES_w 1
#define STORE_WRITES_l 2

#define MOVEM_STORE_BODY(resume, mode, size)                                          \
    FORM_CONSTANTS(mode, size, LIST_FETCHES_##mode + STORE_WRITES_##size + 1)         \
    constexpr unsigned KW = LIST_FETCHES_##mode + 1;                                  \
    BEGIN(resume)                                                                     \
        movem_mask = data_in;                                                         \
        STORE_EA_##mode                                                               \
        STORE_LOOP_##size(KW)                                                         \
        if (M == ea::predec) areg(reg_low()) = temp_address;                          \
        CLOSE_AT_PC(KW + STORE_WRITES_##size)                                         \
    END

// ---- MOVEM, memory to registers ----
// The extension fetches leave the first read's address in temp_address and `pc` at F; the
// fetch of the next opcode fills prefetch alone where data_in still holds an address word.

#define LOAD_EA_ind                                                                   \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    pc = address_unit;                                                                \
    temp_address = areg(reg_low());
#define LOAD_EA_postinc LOAD_EA_ind
#define LOAD_NEXT_OPCODE(k)                                                           \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH_RAW(k) prefetch = bus_data;                                                 \
    pc = address_unit;
// The PC-relative base is the address of the extension word, in `pc` until the next opcode.
#define LOAD_DISPLACED(base)                                                          \
    pc = bus_address = address_unit;                                                  \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    temp_address = (base) + sx16(data_in);                                            \
    LOAD_NEXT_OPCODE(2)
// step_condition carries the index size across the fetch whose pair it chooses, and
// address_unit the address it sums to.
#define LOAD_INDEXED(base)                                                            \
    pc = bus_address = address_unit;                                                  \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    IDLE(2)                                                                           \
    step_condition = prefetch & 0x800;                                                \
    bus_address = address_unit;                                                       \
    address_unit = (base) + index_value(data_in);                                     \
    FETCH_INDEXED_RAW(2, L, step_condition) prefetch = bus_data;                      \
    temp_address = address_unit;                                                      \
    pc += 4;                                                                          \
    alu_result = data_in;                                                             \
    alu_flags = uint16_t((sr & 0x10) | nz16(data_in));
#define LOAD_EA_disp LOAD_DISPLACED(areg(reg_low()))
#define LOAD_EA_pcdisp LOAD_DISPLACED(pc)
#define LOAD_EA_index LOAD_INDEXED(areg(reg_low()))
#define LOAD_EA_pcindex LOAD_INDEXED(pc)
#define LOAD_EA_absw                                                                  \
    pc = bus_address = address_unit;                                                  \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    LOAD_NEXT_OPCODE(2)                                                               \
    temp_address = sx16(data_in);
#define LOAD_EA_absl                                                                  \
    pc = bus_address = address_unit;                                                  \
    address_unit += 2;                                                                \
    FETCH(1)                                                                          \
    temp_data = uint32_t(data_in) << 16;                                              \
    bus_address = address_unit;                                                       \
    address_unit += 2;                                                                \
    FETCH_RAW(2) data_in = bus_data;                                                  \
    temp_data |= data_in;                                                             \
    pc = bus_address = address_unit;                                                  \
    address_unit += 2;                                                                \
    FETCH(3)                                                                          \
    pc = address_unit;                                                                \
    temp_address = temp_data;

// Each register is written from the word just read, in the step that issues the next read; the
// read behind the last register is made and dropped. temp_address follows the read that starts
// each register, ending at the (An)+ write-back value.
#define LOAD_LOOP_w(mode, k)                                                          \
    for (;;) {                                                                        \
        data_in = bus_data;                                                           \
        movem_next_register();                                                        \
        if (step_condition) break;                                                    \
        bus_address = temp_address = address_unit;                                    \
        step_condition = movem_mask == 0;                                             \
        regs[movem_register] = sx16(data_in);                                         \
        address_unit += 2;                                                            \
        RW_##mode(k)                                                                  \
    }
// A long register takes its high word first: stopped between its reads, it is half loaded.
#define LOAD_LOOP_l(mode, k)                                                          \
    for (;;) {                                                                        \
        data_in = bus_data;                                                           \
        movem_next_register();                                                        \
        if (step_condition) break;                                                    \
        bus_address = address_unit;                                                   \
        regs[movem_register] = (regs[movem_register] & 0xFFFFu) | uint32_t(data_in) << 16; \
        address_unit += 2;                                                            \
        RW_##mode(k)                                                                  \
        data_in = bus_data;                                                           \
        bus_address = temp_address = address_unit;                                    \
        step_condition = movem_mask == 0;                                             \
        regs[movem_register] = (regs[movem_register] & 0xFFFF0000u) | data_in;        \
        address_unit += 2;                                                            \
        RW_##mode((k) + 1)                                                            \
    }
#define LOAD_READS_w 1
#define LOAD_READS_l 2

#define MOVEM_LOAD_BODY(resume, mode, size)                                           \
    FORM_CONSTANTS(mode, size, LIST_FETCHES_##mode + LOAD_READS_##size + 2)           \
    constexpr unsigned KF = LIST_FETCHES_##mode + 1;                                  \
    BEGIN(resume)                                                                     \
        movem_mask = data_in;                                                         \
        LOAD_EA_##mode                                                                \
        bus_address = temp_address;                                                   \
        step_condition = movem_mask == 0;                                             \
        address_unit = temp_address + 2;                                              \
        RW_##mode(KF)                                                                 \
        LOAD_LOOP_##size(mode, KF + 1)                                                \
        if (M == ea::postinc) areg(reg_low()) = temp_address;                         \
        CLOSE_AT_PC(KF + LOAD_READS_##size + 1)                                       \
    END

// ---- the forms ----

#define ALTERABLE(op, size, BODY, ...)                                                \
    FORM(op##_##size##_ind, BODY, ind, size, __VA_ARGS__)                             \
    FORM(op##_##size##_postinc, BODY, postinc, size, __VA_ARGS__)                     \
    FORM(op##_##size##_predec, BODY, predec, size, __VA_ARGS__)                       \
    FORM(op##_##size##_disp, BODY, disp, size, __VA_ARGS__)                           \
    FORM(op##_##size##_index, BODY, index, size, __VA_ARGS__)                         \
    FORM(op##_##size##_absw, BODY, absw, size, __VA_ARGS__)                           \
    FORM(op##_##size##_absl, BODY, absl, size, __VA_ARGS__)

#define STATUS_SOURCES(to)                                                            \
    FORM(move_w_dn_##to, STATUS_BODY, dn, reg, to)                                    \
    FORM(move_w_ind_##to, STATUS_BODY, ind, mem, to)                                  \
    FORM(move_w_postinc_##to, STATUS_BODY, postinc, mem, to)                          \
    FORM(move_w_predec_##to, STATUS_BODY, predec, mem, to)                            \
    FORM(move_w_disp_##to, STATUS_BODY, disp, mem, to)                                \
    FORM(move_w_index_##to, STATUS_BODY, index, mem, to)                              \
    FORM(move_w_absw_##to, STATUS_BODY, absw, mem, to)                                \
    FORM(move_w_absl_##to, STATUS_BODY, absl, mem, to)                                \
    FORM(move_w_pcdisp_##to, STATUS_BODY, pcdisp, mem, to)                            \
    FORM(move_w_pcindex_##to, STATUS_BODY, pcindex, mem, to)                          \
    FORM(move_w_imm_##to, STATUS_BODY, imm, imm, to)

STATUS_SOURCES(ccr)
STATUS_SOURCES(sr)

FORM(not_b_dn, NOT_DN_BODY, b)
FORM(not_w_dn, NOT_DN_BODY, w)
FORM(not_l_dn, NOT_L_DN_BODY, 0)
ALTERABLE(not, b, RMW_BODY, NOT)
ALTERABLE(not, w, RMW_BODY, NOT)
ALTERABLE(not, l, RMW_BODY, NOT)

FORM(nbcd_b_dn, NBCD_DN_BODY, 0)
ALTERABLE(nbcd, b, RMW_BODY, NBCD)

FORM(swap_dn, SWAP_BODY, 0)
FORM(ext_w_dn, EXT_W_BODY, 0)
FORM(ext_l_dn, EXT_L_BODY, 0)

FORM(pea_l_ind, PEA_BODY, ind, 0)
FORM(pea_l_disp, PEA_BODY, disp, 0)
FORM(pea_l_index, PEA_BODY, index, 0)
FORM(pea_l_absw, PEA_BODY, absw, 0)
FORM(pea_l_absl, PEA_BODY, absl, 0)
FORM(pea_l_pcdisp, PEA_BODY, pcdisp, 0)
FORM(pea_l_pcindex, PEA_BODY, pcindex, 0)

#define STORE_MODES(size)                                                             \
    FORM(movem_##size##_list_ind, MOVEM_STORE_BODY, ind, size)                        \
    FORM(movem_##size##_list_predec, MOVEM_STORE_BODY, predec, size)                  \
    FORM(movem_##size##_list_disp, MOVEM_STORE_BODY, disp, size)                      \
    FORM(movem_##size##_list_index, MOVEM_STORE_BODY, index, size)                    \
    FORM(movem_##size##_list_absw, MOVEM_STORE_BODY, absw, size)                      \
    FORM(movem_##size##_list_absl, MOVEM_STORE_BODY, absl, size)
#define LOAD_MODES(size)                                                              \
    FORM(movem_##size##_ind_list, MOVEM_LOAD_BODY, ind, size)                         \
    FORM(movem_##size##_postinc_list, MOVEM_LOAD_BODY, postinc, size)                 \
    FORM(movem_##size##_disp_list, MOVEM_LOAD_BODY, disp, size)                       \
    FORM(movem_##size##_index_list, MOVEM_LOAD_BODY, index, size)                     \
    FORM(movem_##size##_absw_list, MOVEM_LOAD_BODY, absw, size)                       \
    FORM(movem_##size##_absl_list, MOVEM_LOAD_BODY, absl, size)                       \
    FORM(movem_##size##_pcdisp_list, MOVEM_LOAD_BODY, pcdisp, size)                   \
    FORM(movem_##size##_pcindex_list, MOVEM_LOAD_BODY, pcindex, size)

STORE_MODES(w)
STORE_MODES(l)
LOAD_MODES(w)
LOAD_MODES(l)

FORM(tst_b_dn, TST_DN_BODY, b)
FORM(tst_w_dn, TST_DN_BODY, w)
FORM(tst_l_dn, TST_DN_BODY, l)
ALTERABLE(tst, b, TST_BODY, 0)
ALTERABLE(tst, w, TST_BODY, 0)
ALTERABLE(tst, l, TST_BODY, 0)

FORM(tas_b_dn, TAS_DN_BODY, 0)
ALTERABLE(tas, b, TAS_BODY, 0)

}  // namespace arcade_runtime
