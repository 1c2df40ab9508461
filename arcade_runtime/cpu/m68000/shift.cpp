// Shifts and rotates: ASL, ASR, LSL, LSR, ROL, ROR, ROXL and ROXR on a data register by an
// immediate count or by a count register, in byte, word and long size, and on one memory word
// by one bit in every alterable memory mode.
//
// A register form's one access is its closing fetch, and it comes first: the operand test
// (N and Z of the operand, V and C clear, ROXL/ROXR: C = X) is done before it, the steps and
// the register write after it, so a form stopped behind the fetch has the test's flags in SR
// and the register untouched. The count and the operand are latched before the fetch and
// never read from the registers again. A memory form reads the word, sets the flags, makes the
// closing fetch, samples interrupts and writes the word last.
//
//   #q,Dn and Dx,Dy   np [2k]                  byte, word 6 + 2k; long 8 + 2k (k = count & 63)
//   (An), (An)+       nr np nw                 12        -(An)      n2 nr np nw          14
//   d16(An), abs.w    np nr np nw              16        d8(An,Xn)  n2 np nr np nw       18
//   abs.l             np np nr np nw           20
#include "families.h"
#include "steps.h"

namespace arcade_runtime {

namespace {

enum class shift_op { asl, asr, lsl, lsr, rol, ror, roxl, roxr };

constexpr bool is_rox(shift_op o) { return o == shift_op::roxl || o == shift_op::roxr; }
constexpr bool is_ro(shift_op o) { return o == shift_op::rol || o == shift_op::ror; }

struct shifted {
    uint32_t value;
    uint16_t flags;  // X N Z V C as SR lays them out; a carry sets X and C together
};

// k one-bit steps (1 to 63) at once on the w-bit value o, with x the X bit the first step
// sees; V is taken to start clear. The flags are those the last step leaves, except ASL's V,
// which stays set once any step has changed the sign bit.
template <shift_op O, unsigned W>
[[gnu::always_inline]] inline shifted shift_steps(uint32_t o, unsigned k, unsigned x) {
    constexpr uint64_t mask = (uint64_t(1) << W) - 1;
    constexpr unsigned msb = W - 1;
    const uint64_t u = o;
    uint64_t r = 0;
    unsigned c = 0;
    bool v = false;
    if constexpr (O == shift_op::asl || O == shift_op::lsl) {
        r = (u << k) & mask;
        c = unsigned((u << (k - 1)) >> msb) & 1;
        if constexpr (O == shift_op::asl) {
            // The sign changes at some step unless the top k+1 bits (zeros below bit 0) agree.
            if (k >= W) {
                v = o != 0;
            } else {
                const uint64_t top = u >> (msb - k);
                v = top != 0 && top != (uint64_t(2) << k) - 1;
            }
        }
    } else if constexpr (O == shift_op::asr) {
        const int64_t s = int64_t(u << (64 - W)) >> (64 - W);
        r = uint64_t(s >> k) & mask;
        c = unsigned(s >> (k - 1)) & 1;
    } else if constexpr (O == shift_op::lsr) {
        r = u >> k;
        c = unsigned(u >> (k - 1)) & 1;
    } else if constexpr (O == shift_op::rol || O == shift_op::ror) {
        const unsigned n = k % W;
        r = n == 0 ? u : O == shift_op::rol ? ((u << n) | (u >> (W - n))) & mask : ((u >> n) | (u << (W - n))) & mask;
        c = unsigned(O == shift_op::rol ? r : r >> msb) & 1;
    } else {
        // X rotates with the operand as its bit w.
        constexpr uint64_t mask9 = (uint64_t(2) << W) - 1;
        const uint64_t wide = uint64_t(x) << W | u;
        const unsigned n = k % (W + 1);
        const uint64_t rw = n == 0                    ? wide
                            : O == shift_op::roxl ? ((wide << n) | (wide >> (W + 1 - n))) & mask9
                                                  : ((wide >> n) | (wide << (W + 1 - n))) & mask9;
        r = rw & mask;
        c = unsigned(rw >> W) & 1;
    }
    return {uint32_t(r), uint16_t((c ? 0x11 : 0) | ((r >> msb) & 1 ? 0x08 : 0) | (r == 0 ? 0x04 : 0) | (v ? 0x02 : 0))};
}

// Rotates without X leave SR.X alone, although alu_flags carries it with C.
template <shift_op O>
[[gnu::always_inline]] inline void merge_flags(m68000_device& d) {
    if constexpr (is_ro(O))
        d.sr = uint16_t((d.sr & ~0x0F) | (d.alu_flags & 0x0F));
    else
        d.sr = uint16_t((d.sr & ~0x1F) | d.alu_flags);
}

// The operand test of a register form, before its fetch: the count c (the whole count
// register, or the immediate) becomes the step counter and the no-step condition; ROXL.B and
// ROXR.B latch only the bytes they rotate.
template <shift_op O, unsigned W>
[[gnu::always_inline]] inline void operand_test(m68000_device& d, uint32_t c, uint32_t v) {
    constexpr bool narrow = is_rox(O) && W == 8;
    d.step_condition = (c & 0x3F) == 0;
    d.alu_ext = narrow ? uint16_t((v >> 16) & 0xFF) : uint16_t(v >> 16);
    d.address_unit = sx16(uint16_t(c)) - 1;
    const uint16_t t = W == 8 ? uint16_t(v & 0xFF) : uint16_t(v);
    const uint16_t x = d.sr & 0x10;
    d.alu_flags = uint16_t((is_rox(O) && x ? 0x11 : x) | (t == 0 ? 0x04 : 0) | ((t >> (W == 8 ? 7 : 15)) & 1 ? 0x08 : 0));
    d.alu_result = narrow ? uint16_t(v & 0xFF) : uint16_t(v);
    d.sr = uint16_t((d.sr & ~0x0F) | (d.alu_flags & (is_rox(O) ? 0x0D : 0x0C)));
}

// The steps of a register form, after its fetch: none when the count was a multiple of 64,
// else as many as the counter's low six bits plus one, charged 2 cycles each. The first step
// takes ASL's V from SR, which the operand test has just cleared in a start body; a resumed
// body takes it as the state it resumes holds it.
template <shift_op O, unsigned W>
[[gnu::always_inline]] inline void register_steps(m68000_device& d, bool resumed) {
    if (d.step_condition) return;
    const unsigned k = (d.address_unit & 0x3F) + 1;
    const uint32_t o = W == 32 ? uint32_t(d.alu_ext) << 16 | d.alu_result : d.alu_result & ((1u << W) - 1);
    shifted s = shift_steps<O, W>(o, k, (d.sr >> 4) & 1);
    if (O == shift_op::asl && resumed) s.flags |= d.sr & 0x02;
    d.alu_result = uint16_t(s.value);
    if constexpr (W == 32) d.alu_ext = uint16_t(s.value >> 16);
    d.alu_flags = s.flags;
    merge_flags<O>(d);
    d.step_condition = 1;
    d.icount -= int32_t(2 * k);
}

// A long result's high word: N from it, Z kept only if the low steps left it set. After any
// step SR stays as it was; with none it turns the low word's N and Z into the long's.
template <shift_op O>
[[gnu::always_inline]] inline void high_word_test(m68000_device& d) {
    const uint16_t h = d.alu_ext;
    const uint16_t x = d.sr & 0x10;
    d.alu_flags = uint16_t((is_rox(O) && x ? 0x11 : x) | (h == 0 ? 0x04 : 0) | ((h & 0x8000) ? 0x08 : 0));
    d.alu_result = h;
    d.sr = uint16_t((d.sr & ~0x0C) | (d.sr & d.alu_flags & 0x04) | (d.alu_flags & 0x08));
}

// The one-bit step of a memory form on the word in data_in; V never carries over.
template <shift_op O>
[[gnu::always_inline]] inline void memory_step(m68000_device& d) {
    const shifted s = shift_steps<O, 16>(d.data_in, 1, (d.sr >> 4) & 1);
    d.alu_result = uint16_t(s.value);
    d.alu_flags = s.flags;
    merge_flags<O>(d);
}

}  // namespace

// ---- register forms ----

#define COUNT_quick opcode_constant
#define COUNT_reg dreg(reg_high())

// Byte and word results merge into the register as it stands at the write.
#define REGISTER_WRITE(O, W)                                                                      \
    if constexpr (W == 32) {                                                                      \
        alu_operand = alu_ext;                                                                    \
        dreg(reg_low()) = uint32_t(alu_ext) << 16 | alu_result;                                   \
        IDLE(2)                                                                                   \
        decoded_opcode = ir;                                                                      \
        sample_interrupt();                                                                       \
        address_unit = pc + 2;                                                                    \
        high_word_test<shift_op::O>(*this);                                                       \
    } else {                                                                                      \
        decoded_opcode = ir;                                                                      \
        sample_interrupt();                                                                       \
        constexpr uint32_t keep = W == 8 ? 0xFFFFFF00u : 0xFFFF0000u;                             \
        dreg(reg_low()) = whole_word((dreg(reg_low()) & keep) | (alu_result & ~keep));            \
        address_unit = pc + 2;                                                                    \
    }

#define REGISTER_BODY(resume, O, W, count)                                       \
    BEGIN(resume)                                                                \
        bus_address = address_unit;                                              \
        ir = prefetch;                                                           \
        pc = address_unit;                                                       \
        operand_test<shift_op::O, W>(*this, COUNT_##count, dreg(reg_low()));     \
        FETCH(1)                                                                 \
        register_steps<shift_op::O, W>(*this, resumed_body);                     \
        REGISTER_WRITE(O, W)                                                     \
        IDLE(2)                                                                  \
        FINISH                                                                   \
    END

// ---- memory forms ----
// EA_<mode> runs the mode's accesses before the operand read and leaves the effective address
// in bus_address and temp_address, and in address_unit the program word after the next opcode.

#define EA_ind                                                   \
    bus_address = temp_address = areg(reg_low());
// The register moves before the read, so a fault leaves it moved.
#define EA_postinc                                               \
    bus_address = temp_address = areg(reg_low());                \
    areg(reg_low()) += 2;
#define EA_predec                                                \
    pc = address_unit;                                           \
    IDLE(2)                                                      \
    bus_address = temp_address = areg(reg_low()) - 2;            \
    areg(reg_low()) = temp_address;
// The displaced and indexed modes refill the prefetch with the next opcode first.
#define EA_REFILLED                                              \
    bus_address = temp_address = address_unit;                   \
    address_unit = pc + 4;
#define EA_disp                                                  \
    bus_address = address_unit;                                  \
    address_unit = areg(reg_low()) + sx16(data_in);              \
    FETCH(1)                                                     \
    EA_REFILLED
// d8 comes from data_in, the index register and its size from prefetch; a long index numbers
// the refill as access 5.
#define EA_index                                                                                    \
    IDLE(2)                                                                                         \
    bus_address = address_unit;                                                                     \
    address_unit = areg(reg_low()) + index_value(uint16_t((prefetch & 0xFF00) | (data_in & 0xFF))); \
    FETCH_INDEXED(1, 5, prefetch & 0x800)                                                           \
    EA_REFILLED
#define EA_absw                                                  \
    bus_address = pc = address_unit;                             \
    temp_address = address_unit = sx16(data_in);                 \
    FETCH(1)                                                     \
    bus_address = temp_address;                                  \
    address_unit = pc + 2;
// The low address word goes to data_in only; the fetch of the next opcode refills prefetch.
#define EA_absl                                                                \
    bus_address = address_unit;                                                \
    temp_address = whole_word((temp_address & 0xFFFF) | uint32_t(data_in) << 16); \
    address_unit += 2;                                                         \
    FETCH_RAW(1) data_in = bus_data;                                           \
    bus_address = pc = address_unit;                                           \
    temp_address = address_unit = whole_word((temp_address & 0xFFFF0000) | data_in); \
    FETCH(2)                                                                   \
    bus_address = temp_address;                                                \
    address_unit = pc + 2;

#define EA_READS_ind 0
#define EA_READS_postinc 0
#define EA_READS_predec 0
#define EA_READS_disp 1
#define EA_READS_index 1
#define EA_READS_absw 1
#define EA_READS_absl 2

// Read, flags into SR, closing fetch, interrupt sample, then the write as the last access.
#define MEMORY_BODY(resume, O, mode)                             \
    constexpr unsigned K = EA_READS_##mode + 1;                  \
    BEGIN(resume)                                                \
        EA_##mode                                                \
        READ_W(K) data_in = bus_data;                            \
        ir = prefetch;                                           \
        bus_address = pc = address_unit;                         \
        address_unit = temp_address;                             \
        memory_step<shift_op::O>(*this);                         \
        FETCH(K + 1)                                             \
        bus_address = address_unit;                              \
        decoded_opcode = ir;                                     \
        sample_interrupt();                                      \
        data_out = alu_result;                                   \
        address_unit = pc + 2;                                   \
        WRITE_W(K + 2)                                           \
        FINISH                                                   \
    END

// ---- the forms ----

#define REGISTER_FORM(name, O, W, count)                                              \
    START_HANDLER(name, REGISTER_BODY(false, O, W, count))                            \
    void m68000_device::name##_resume() { REGISTER_BODY(true, O, W, count) }
#define MEMORY_FORM(name, O, mode)                                                    \
    START_HANDLER(name, MEMORY_BODY(false, O, mode))                                  \
    void m68000_device::name##_resume() { MEMORY_BODY(true, O, mode) }

#define SHIFT_FORMS(O)                                                                \
    REGISTER_FORM(O##_b_quick_dn, O, 8, quick) REGISTER_FORM(O##_b_dn_dn, O, 8, reg)  \
    REGISTER_FORM(O##_w_quick_dn, O, 16, quick) REGISTER_FORM(O##_w_dn_dn, O, 16, reg) \
    REGISTER_FORM(O##_l_quick_dn, O, 32, quick) REGISTER_FORM(O##_l_dn_dn, O, 32, reg) \
    MEMORY_FORM(O##_w_ind, O, ind) MEMORY_FORM(O##_w_postinc, O, postinc)             \
    MEMORY_FORM(O##_w_predec, O, predec) MEMORY_FORM(O##_w_disp, O, disp)             \
    MEMORY_FORM(O##_w_index, O, index) MEMORY_FORM(O##_w_absw, O, absw)               \
    MEMORY_FORM(O##_w_absl, O, absl)

SHIFT_FORMS(asl)
SHIFT_FORMS(asr)
SHIFT_FORMS(lsl)
SHIFT_FORMS(lsr)
SHIFT_FORMS(rol)
SHIFT_FORMS(ror)
SHIFT_FORMS(roxl)
SHIFT_FORMS(roxr)

// A register form stopped at its fetch carries its count: `step_condition` 1 when there are
// no steps (a count that is a multiple of 64), else 0 with the count less one in the low six
// bits of `address_unit`, which are then never 63 (64 steps, a shift by the full width).
#undef REGISTER_FORM
#undef MEMORY_FORM
#define REGISTER_FORM(name, O, W, count) m68000_device::form_##name,
#define MEMORY_FORM(name, O, mode)
namespace {
constexpr uint16_t register_forms[] = {SHIFT_FORMS(asl) SHIFT_FORMS(asr) SHIFT_FORMS(lsl) SHIFT_FORMS(lsr)
                                           SHIFT_FORMS(rol) SHIFT_FORMS(ror) SHIFT_FORMS(roxl) SHIFT_FORMS(roxr)};
}  // namespace

bool m68000_detail::m68000_shift_state_rule(const m68000_device& d) {
    if (d.step == 0) return true;
    for (const uint16_t f : register_forms)
        if (d.form == f) return d.step_condition == 1 || (d.step_condition == 0 && (d.address_unit & 0x3F) != 0x3F);
    return true;
}

}  // namespace arcade_runtime
