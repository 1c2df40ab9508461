// Effective-address operands as the handler families share them: the modes, how many
// accesses a mode's operand takes, and the source steps that form the address and read the
// operand.
//
// The step macros are the sequences the families have in common, with what differs between
// them passed in:
//   READ  the operand read (READ_B, READ_W, READ_B_PC, READ_W_PC)
//   STEP  the address-register step of (An)+ and -(An), a function of the register number
//   L     the step numbers of an indexed fetch that takes the index register whole
//   KEEP  `temp_address =` where the family keeps the operand's address in temp_address for
//         its tail (for a long, the address of the low word), else nothing
//   TAKE  the fields an absolute address is put in before its last extension fetch
//   PARK  what runs right before the (first) operand read: a family whose word in data_in
//         must outlive the read moves it aside here
//   HI    what a long's high word goes to once read
// Every sequence leaves the operand in data_in (a long's low word) and numbers its accesses
// from 1. Only handler files include this header.
#pragma once

#include "steps.h"

namespace arcade_runtime {

enum class ea { dn, an, ind, postinc, predec, disp, index, absw, absl, pcdisp, pcindex, imm };

// Accesses of a byte or word source operand: its extension words and its read.
constexpr unsigned word_operand_accesses(ea m) {
    switch (m) {
        case ea::dn: case ea::an: return 0;
        case ea::ind: case ea::postinc: case ea::predec: case ea::imm: return 1;
        case ea::absl: return 3;
        default: return 2;
    }
}
// Accesses of a long source operand: its extension words and its two reads, so one more
// than a byte or word operand wherever there is memory or an immediate to read.
constexpr unsigned long_operand_accesses(ea m) {
    const unsigned words = word_operand_accesses(m);
    return words + (words != 0);
}
// Extension words a mode fetches before its operand (an immediate counts as one).
constexpr unsigned extension_words(ea m) {
    switch (m) {
        case ea::absl: return 2;
        case ea::disp: case ea::index: case ea::absw: case ea::pcdisp: case ea::pcindex: case ea::imm: return 1;
        default: return 0;
    }
}

// Steps an address register by a byte: A7 keeps its parity.
#define BYTE_STEP(n) ((n) == 7 ? 2u : 1u)

// Operand accesses and address-register steps by size letter.
#define OPERAND_READ_b READ_B
#define OPERAND_READ_w READ_W
#define OPERAND_READ_PC_b READ_B_PC
#define OPERAND_READ_PC_w READ_W_PC
#define OPERAND_WRITE_b WRITE_B
#define OPERAND_WRITE_w WRITE_W
#define OPERAND_STEP_b(n) BYTE_STEP(n)
#define OPERAND_STEP_w(n) 2u

// ---- byte and word sources ----

#define OPERAND_IND(READ, KEEP, PARK)                    \
    bus_address = KEEP areg(reg_low());                  \
    PARK                                                 \
    READ(1) data_in = bus_data;
// The register moves before the read, so a fault at an odd address leaves it moved.
#define OPERAND_POSTINC_KEEP(READ, STEP, KEEP, PARK)    \
    bus_address = KEEP areg(reg_low());                  \
    areg(reg_low()) += STEP(reg_low());                  \
    PARK                                                 \
    READ(1) data_in = bus_data;
#define OPERAND_POSTINC(READ, STEP, PARK) OPERAND_POSTINC_KEEP(READ, STEP, , PARK)
#define OPERAND_PREDEC_KEEP(READ, STEP, KEEP, PARK)     \
    pc = address_unit;                                   \
    IDLE(2)                                              \
    areg(reg_low()) -= STEP(reg_low());                  \
    bus_address = KEEP areg(reg_low());                  \
    PARK                                                 \
    READ(1) data_in = bus_data;
#define OPERAND_PREDEC(READ, STEP, PARK) OPERAND_PREDEC_KEEP(READ, STEP, , PARK)
// d16(An) and d16(PC), d8(An,Xn) and d8(PC,Xn) differ only in their base and the space of
// the read; the PC-relative base is the address of the extension word.
#define OPERAND_DISPLACED(base, READ, KEEP, PARK)        \
    bus_address = address_unit;                          \
    address_unit = (base) + sx16(data_in);               \
    FETCH(1)                                             \
    bus_address = KEEP address_unit;                     \
    address_unit = pc + 4;                               \
    PARK                                                 \
    READ(2) data_in = bus_data;
// NOTE runs before the indexed fetch, for a family that records the index size itself.
#define OPERAND_INDEXED_NOTE(base, READ, L, KEEP, NOTE, PARK) \
    IDLE(2)                                              \
    bus_address = address_unit;                          \
    NOTE                                                 \
    address_unit = (base) + index_value(data_in);        \
    FETCH_INDEXED(1, L, prefetch & 0x800)                \
    bus_address = KEEP address_unit;                     \
    address_unit = pc + 4;                               \
    PARK                                                 \
    READ(2) data_in = bus_data;
#define OPERAND_INDEXED(base, READ, L, KEEP, PARK) OPERAND_INDEXED_NOTE(base, READ, L, KEEP, , PARK)
#define OPERAND_ABSW(READ, TAKE, PARK)                   \
    bus_address = address_unit;                          \
    pc = address_unit;                                   \
    TAKE sx16(data_in);                                  \
    FETCH(1)                                             \
    bus_address = temp_address;                          \
    address_unit = pc + 2;                               \
    PARK                                                 \
    READ(2) data_in = bus_data;
// The high address word waits in temp_address; the low one goes to data_in only, so
// prefetch keeps the high word.
#define OPERAND_ABSL_ADDRESS(TAKE)                                    \
    bus_address = address_unit;                                       \
    temp_address = whole_word((temp_address & 0xFFFF) | uint32_t(data_in) << 16); \
    address_unit += 2;                                                \
    FETCH_RAW(1) data_in = bus_data;                                  \
    bus_address = address_unit;                                       \
    pc = address_unit;                                                \
    TAKE whole_word((temp_address & 0xFFFF0000) | data_in);            \
    FETCH(2)
#define OPERAND_ABSL(READ, TAKE, PARK)                   \
    OPERAND_ABSL_ADDRESS(TAKE)                           \
    bus_address = temp_address;                          \
    address_unit = pc + 2;                               \
    PARK                                                 \
    READ(3) data_in = bus_data;
// The immediate ends in the low half of temp_data.
#define OPERAND_IMM                                      \
    bus_address = address_unit;                          \
    pc = address_unit;                                   \
    temp_data = whole_word((temp_data & 0xFFFF0000) | data_in); \
    address_unit += 2;                                   \
    FETCH(1)

// The byte and word source steps of ADD and SUB, which DIVS takes too: accesses 1..K0 of mode
// `mode` at size SZ (b or w), L the long-index number of the fetch. The operand ends in data_in
// (a byte in its low half), an immediate in the low half of temp_data; only an absolute address
// is kept, in temp_address and address_unit both.
#define SRCW_dn(SZ, L)
#define SRCW_an(SZ, L)
#define SRCW_ind(SZ, L) OPERAND_IND(OPERAND_READ_##SZ, , )
#define SRCW_postinc(SZ, L) OPERAND_POSTINC(OPERAND_READ_##SZ, OPERAND_STEP_##SZ, )
#define SRCW_predec(SZ, L) OPERAND_PREDEC(OPERAND_READ_##SZ, OPERAND_STEP_##SZ, )
#define SRCW_disp(SZ, L) OPERAND_DISPLACED(areg(reg_low()), OPERAND_READ_##SZ, , )
#define SRCW_index(SZ, L) OPERAND_INDEXED(areg(reg_low()), OPERAND_READ_##SZ, L, , )
#define SRCW_pcdisp(SZ, L) OPERAND_DISPLACED(pc, OPERAND_READ_PC_##SZ, , )
#define SRCW_pcindex(SZ, L) OPERAND_INDEXED(pc, OPERAND_READ_PC_##SZ, L, , )
#define SRCW_absw(SZ, L) OPERAND_ABSW(OPERAND_READ_##SZ, temp_address = address_unit =, )
#define SRCW_absl(SZ, L) OPERAND_ABSL(OPERAND_READ_##SZ, temp_address = address_unit =, )
#define SRCW_imm(SZ, L) OPERAND_IMM

// ---- long sources: two word reads, the high word at EA, the low word at EA + 2 ----

// The two word reads of a long at `address_unit`: the high word (its value to HI), then the
// low word, after which `address_unit` takes the closing fetch's address `next`.
#define OPERAND_L_READS(READ, k, HI, KEEP, PARK, next)   \
    bus_address = address_unit;                          \
    address_unit += 2;                                   \
    PARK                                                 \
    READ(k) HI                                           \
    bus_address = KEEP address_unit;                     \
    address_unit = next;                                 \
    READ((k) + 1) data_in = bus_data;
#define OPERAND_L_IND(HI, KEEP, PARK)                    \
    address_unit = areg(reg_low());                      \
    OPERAND_L_READS(READ_W, 1, HI, KEEP, PARK, pc + 2)
// The register steps only once the high word's read has passed its odd-address test.
#define OPERAND_L_POSTINC(HI, KEEP, PARK)                \
    bus_address = areg(reg_low());                       \
    address_unit = bus_address + 2;                      \
    PARK                                                 \
    READ_W(1) HI                                         \
    bus_address = KEEP address_unit;                     \
    areg(reg_low()) = address_unit + 2;                  \
    address_unit = pc + 2;                               \
    READ_W(2) data_in = bus_data;
// The register steps before either read: a fault at an odd address leaves it lowered.
#define OPERAND_L_PREDEC(HI, KEEP, PARK)                 \
    address_unit = areg(reg_low()) - 4;                  \
    IDLE(2)                                              \
    areg(reg_low()) = address_unit;                      \
    OPERAND_L_READS(READ_W, 1, HI, KEEP, PARK, pc + 2)
#define OPERAND_L_DISPLACED(base, READ, HI, KEEP, PARK)  \
    bus_address = address_unit;                          \
    address_unit = (base) + sx16(data_in);               \
    FETCH(1)                                             \
    OPERAND_L_READS(READ, 2, HI, KEEP, PARK, pc + 4)
#define OPERAND_L_INDEXED(base, READ, L, HI, KEEP, PARK) \
    IDLE(2)                                              \
    bus_address = address_unit;                          \
    address_unit = (base) + index_value(data_in);        \
    FETCH_INDEXED(1, L, prefetch & 0x800)                \
    OPERAND_L_READS(READ, 2, HI, KEEP, PARK, pc + 4)
#define OPERAND_L_ABSW(HI, TAKE, KEEP, PARK)             \
    bus_address = address_unit;                          \
    pc = address_unit;                                   \
    TAKE sx16(data_in);                                  \
    FETCH(1)                                             \
    OPERAND_L_READS(READ_W, 2, HI, KEEP, PARK, pc + 2)
#define OPERAND_L_ABSL(HI, KEEP, PARK)                   \
    OPERAND_ABSL_ADDRESS(temp_address = address_unit =)  \
    OPERAND_L_READS(READ_W, 3, HI, KEEP, PARK, pc + 2)
// The high immediate word waits in temp_data while the low one is fetched into data_in alone.
#define OPERAND_L_IMM                                                 \
    bus_address = address_unit;                                       \
    temp_data = whole_word((temp_data & 0xFFFF) | uint32_t(data_in) << 16); \
    address_unit += 2;                                                \
    FETCH_RAW(1) data_in = bus_data;                                  \
    bus_address = address_unit;                                       \
    pc = address_unit;                                                \
    temp_data = whole_word((temp_data & 0xFFFF0000) | data_in);       \
    address_unit += 2;                                                \
    FETCH(2)

}  // namespace arcade_runtime
