// Step machinery of the instruction handlers.
//
// A handler body is one switch on `step`: the start handler enters it at case 0, the resume
// handler at the saved step. Every bus access k carries two labels: 2k-1 right before the
// callback (redo the access) and 2k right after its budget test (continue behind it), so a
// body reads as its step program:
//
//     BEGIN(resume)
//         bus_address = areg(reg_low());
//         READ_B(1)
//         ...
//         CLOSE(2)
//     END
//
// A resumed body takes `step` and leaves 0 behind, the value between instructions, so an
// instruction's end has nothing to clear; a suspension stores the step it stops at.
// `access_status` is stored before the redo label, so a redone access does not store it
// again; anything computed before an access is never computed twice. A step the form does
// not have goes to `default`, which puts it back and returns with nothing changed. Only
// handler files include this header.
#pragma once

#include "m68000.h"

namespace arcade_runtime {

inline uint32_t sx16(uint16_t v) { return uint32_t(int32_t(int16_t(v))); }

// Set bits of a word, worked in place: the shipped build targets no host with a population count
// instruction, and std::popcount there is a library call in the handler.
inline unsigned set_bits16(uint32_t v) {
    v = v - ((v >> 1) & 0x5555u);
    v = (v & 0x3333u) + ((v >> 2) & 0x3333u);
    v = (v + (v >> 4)) & 0x0F0Fu;
    return (v + (v >> 8)) & 0x1Fu;
}

#define BEGIN(resume)                                                 \
    {                                                                 \
        [[maybe_unused]] const bool resumed_body = (resume);          \
        const unsigned resumed_at = (resume) ? take_step() : 0u;      \
        switch (resumed_at) {                                         \
            default:                                                  \
                step = uint16_t(resumed_at);                          \
                return;                                               \
            case 0:
#define END     \
    return;     \
    }           \
    }

#define REDO(k) [[fallthrough]]; case 2 * (k) - 1:
#define DONE(k) [[fallthrough]]; case 2 * (k):

// The 4-cycle charge and the budget test behind access k (k may be chosen at run time).
#define SPEND(k)                        \
    if (charge_access()) [[unlikely]] { \
        suspend(k);                     \
        return;                         \
    }
#define ODD_TEST                        \
    if (bus_address & 1) [[unlikely]] { \
        address_error();                \
        return;                         \
    }

// Data-space accesses at `bus_address`; a write drives `data_out`.
#define READ_B(k)     access_status = 0x11; REDO(k) bus_data = read_byte(data_space); SPEND(k) DONE(k)
#define READ_W(k)     access_status = 0x11; REDO(k) bus_data = bus_read(data_space, 0xFFFF); SPEND(k) DONE(k) ODD_TEST
#define WRITE_B(k)    access_status = 0x01; REDO(k) write_byte(); SPEND(k) DONE(k)
#define WRITE_W(k)    access_status = 0x01; REDO(k) write_word(); SPEND(k) DONE(k) ODD_TEST
// Operand reads of the PC-relative modes go through program space.
#define READ_B_PC(k)  access_status = 0x12; REDO(k) bus_data = read_byte(program_space); SPEND(k) DONE(k)
#define READ_W_PC(k)  access_status = 0x12; REDO(k) bus_data = bus_read(program_space, 0xFFFF); SPEND(k) DONE(k) ODD_TEST

// Program-space word at `bus_address`, left in `bus_data` only.
#define FETCH_RAW(k)  access_status = 0x12; REDO(k) bus_data = bus_read(program_space, 0xFFFF); SPEND(k) DONE(k) ODD_TEST
// Extension-word fetch: the word goes to `prefetch` and `data_in`.
#define FETCH(k)      FETCH_RAW(k) prefetch = data_in = bus_data;
// The fetch after a brief extension word: its step numbers are k, or kl when the index
// register is taken whole (`is_long`, evaluated before the fetch completes).
#define FETCH_INDEXED(k, kl, is_long) FETCH_INDEXED_RAW(k, kl, is_long) prefetch = data_in = bus_data;

#define FETCH_INDEXED_RAW(k, kl, is_long)                                \
    access_status = 0x12;                                                \
    REDO(k) REDO(kl) bus_data = bus_read(program_space, 0xFFFF);         \
    SPEND((is_long) ? (kl) : (k))                                        \
    DONE(k) DONE(kl) ODD_TEST

#define IDLE(n) icount -= (n);

// The instruction's end; inside `run` the next form starts from here (a tail call). The next
// opcode is read back from `decoded_opcode`: kept in a register across the closing fetch's
// callback, it would cost every handler a second saved register and the stack adjustment
// that comes with it, more than the one load.
#define FINISH                                                                           \
    if (end_instruction(decoded_opcode)) return start_table[form](this, decoded_opcode); \
    return;

// Closing fetch as the form's last access, sampling interrupts in its own step: the next
// opcode moves to `ir`, the word after it is fetched, and the instruction ends.
#define CLOSE(k)                                             \
    ir = decoded_opcode = prefetch;                          \
    sample_interrupt();                                      \
    pc = address_unit;                                       \
    bus_address = pc;                                        \
    address_unit = pc + 2;                                   \
    FETCH(k)                                                 \
    FINISH

// Defines the start handler of a form, `name`_start, as its entry with the opcode passed in,
// `name`_begin, which stores it and runs the start body given.
#define START_HANDLER(name, ...)                                                  \
    void m68000_device::name##_start() { name##_begin(opcode); }                  \
    void m68000_device::name##_begin(uint16_t begin_opcode) {                     \
        opcode = begin_opcode;                                                    \
        __VA_ARGS__                                                               \
    }

// Defines both handlers of a form from one body macro taking the resume flag.
#define HANDLERS(name, body)                                 \
    START_HANDLER(name, body(false))                         \
    void m68000_device::name##_resume() { body(true) }

// The last step of a long on a register, behind its closing fetch: HIGH (on the fields) and
// the write of REG's high word from alu_result. A callback changes nothing of the device but
// `icount` and `bus_retry`, so a start body knows before the fetch what that step leaves. The
// compiler cannot: across the call it loads the fields back and does the step again. So a
// start body works the whole long out before the fetch and keeps REG's address, its new value
// and sr | alu_flags << 16 as the step leaves them (STAGE, after STAGE_DECLARE); behind the
// fetch (STAGED_HIGH) it only stores them. The fields meanwhile hold what the low step left, as
// the fetch, a suspension at it and an address error must find them. A resumed body may enter
// behind the fetch with only the fields to go on, so it does the step there.
#define STAGE_DECLARE                                                                     \
    [[maybe_unused]] uint32_t* staged_reg_;                                               \
    [[maybe_unused]] uint32_t staged_value_;                                              \
    [[maybe_unused]] uint32_t staged_codes_;
#define STAGE(REG, VALUE, CODES)                                                          \
    staged_reg_ = &(REG);                                                                 \
    staged_value_ = (VALUE);                                                              \
    staged_codes_ = (CODES);
#define STAGED_HIGH(REG, ...)                                                             \
    if (resumed_body) {                                                                   \
        __VA_ARGS__                                                                       \
        REG = whole_word((REG & 0xFFFFu) | uint32_t(alu_result) << 16);                   \
    } else {                                                                              \
        *staged_reg_ = whole_word(staged_value_);                                         \
        sr = uint16_t(staged_codes_);                                                     \
        alu_flags = uint16_t(staged_codes_ >> 16);                                        \
        alu_result = uint16_t(staged_value_ >> 16);                                       \
    }

// SR as given (low half) and what the high word step of a long leaves in alu_flags (high half),
// from the long's codes (arith_flags on 32 bits) and result r: X N V C are the long's, Z the
// high word's alone.
inline uint32_t long_step_codes(uint32_t sr, uint32_t long_codes, uint32_t r) {
    return sr | ((long_codes & 0x1B) | ((r >> 16) ? 0 : 0x04)) << 16;
}

// The whole long of an add (sub false) or subtract of s and d, r its result: sr | alu_flags << 16
// as the two word steps leave them, SR taking the long's codes only where `to_sr`.
template <bool sub>
inline uint32_t arith_long_codes(uint16_t sr, uint32_t s, uint32_t d, bool to_sr, uint32_t& r) {
    const uint16_t c = m68000_detail::arith_flags<sub, 31, false>(s, d, 0, r);
    return long_step_codes(to_sr ? (sr & 0xFFE0u) | c : sr, c, r);
}

}  // namespace arcade_runtime
