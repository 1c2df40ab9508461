// Step bodies of the Scc and DBcc line, for the fourteen conditions (conditional.cpp) and for
// the fixed ones, ST, SF, DBT and DBF (quick.cpp). A fixed form is the same instruction with its
// outcome known: it runs its one path with that path's access numbers and has no step of the
// other path, so a saved step always names the path it was taken on.
//
// None of them writes SR; each leaves in alu_flags the flags of what it produced (the byte Scc
// stores, the counter DBcc decrements), so a later reader of alu_flags sees them.
#pragma once

#include "operands.h"

// alu_flags of a set byte: X kept, N for 0xFF (true), Z for 0x00 (false).
#define SCC_FLAGS(t) uint16_t((sr & 0x10) | ((t) ? 0x08 : 0x04))

// The outcome goes to step_condition, the byte to alu_result, its flags to alu_flags.
#define SCC_OUTCOME(OUTCOME)                                     \
    step_condition = (OUTCOME);                                  \
    alu_flags = SCC_FLAGS(step_condition);                       \
    alu_result = step_condition ? 0xFF : 0;

// ---- Scc Dn ----
// The true path's byte behind its fetch is alu_result's: a start body knows it is 0xFF there, a
// resumed one takes it from the state it resumes.
#define SCC_DN_SET_BYTE                                                                        \
    if (resumed_body)                                                                          \
        dreg(reg_low()) = whole_word((dreg(reg_low()) & ~0xFFu) | (alu_result & 0xFFu));       \
    else                                                                                       \
        dreg(reg_low()) |= 0xFFu;

// The false path clears the byte and samples interrupts before its closing fetch (access 1),
// the true path after it (access 2); the true path's 2 internal cycles follow the fetch.
// address_unit holds a stale temp_address across the true path's fetch and gets its real value
// behind it. Both paths are in every Dn form; a fixed OUTCOME only ever takes its own.
#define SCC_DN_STEPS(resume, OUTCOME)                            \
    BEGIN(resume)                                                \
        bus_address = pc = address_unit;                         \
        ir = prefetch;                                           \
        SCC_OUTCOME(OUTCOME)                                     \
        if (step_condition) {                                    \
            address_unit = temp_address;                         \
            FETCH(2)                                             \
            decoded_opcode = ir;                                 \
            sample_interrupt();                                  \
            SCC_DN_SET_BYTE                                      \
            address_unit = pc + 2;                               \
            IDLE(2)                                              \
            FINISH                                               \
        }                                                        \
        decoded_opcode = ir;                                     \
        sample_interrupt();                                      \
        dreg(reg_low()) &= ~0xFFu;                               \
        address_unit = pc + 2;                                   \
        FETCH(1)                                                 \
        FINISH                                                   \
    END

// ---- Scc to memory ----
// The address phase reads the byte (access K, behind the mode's extension words) and leaves
// the address in temp_address and that of the closing fetch in address_unit. The index size
// rides in step_condition until the outcome takes it over. abs.w and abs.l hold the address in
// address_unit as well across the fetch that follows it, in ST and SF as in every Scc.
#define SCC_ADDRESS_ind OPERAND_IND(READ_B, temp_address =, )
#define SCC_ADDRESS_postinc OPERAND_POSTINC_KEEP(READ_B, BYTE_STEP, temp_address =, )
#define SCC_ADDRESS_predec OPERAND_PREDEC_KEEP(READ_B, BYTE_STEP, temp_address =, )
#define SCC_ADDRESS_disp OPERAND_DISPLACED(areg(reg_low()), READ_B, temp_address =, )
#define SCC_ADDRESS_index \
    OPERAND_INDEXED_NOTE(areg(reg_low()), READ_B, K + 4, temp_address =, step_condition = prefetch & 0x0800;, )
#define SCC_ADDRESS_absw OPERAND_ABSW(READ_B, temp_address = address_unit =, )
#define SCC_ADDRESS_absl OPERAND_ABSL(READ_B, temp_address = address_unit =, )

// The byte read is dropped; the outcome decides the byte to write and the number of the closing
// fetch, K + 1 (false) or K + 3 (true), which comes before the write (K + 2); interrupts are
// sampled between the two. CLOSING_FETCH is that fetch: numbered at run time by a condition,
// by the one path of a fixed form.
#define SCC_MEMORY_STEPS(resume, mode, OUTCOME, CLOSING_FETCH) \
    constexpr unsigned K = extension_words(ea::mode) + 1;        \
    BEGIN(resume)                                                \
        SCC_ADDRESS_##mode                                       \
        ir = prefetch;                                           \
        bus_address = pc = address_unit;                         \
        address_unit = temp_address;                             \
        SCC_OUTCOME(OUTCOME)                                     \
        CLOSING_FETCH                                            \
        bus_address = address_unit;                              \
        decoded_opcode = ir;                                     \
        sample_interrupt();                                      \
        data_out = uint16_t((alu_result & 0xFF) * 0x0101);       \
        address_unit = pc + 2;                                   \
        WRITE_B(K + 2)                                           \
        FINISH                                                   \
    END

// ---- DBcc ----
// A true condition only steps over the displacement word (accesses 4 and 5).
#define DBCC_TRUE_PATH                                           \
    IDLE(2)                                                      \
    bus_address = pc + 2;                                        \
    address_unit = pc + 4;                                       \
    FETCH(4)                                                     \
    CLOSE(5)

// A false one counts, with the branch target in address_unit. It decides between branch and
// expiry before its first read and carries the choice in step_condition (4: expired). The
// counter is written only once the target read has passed its odd-address test, so a fault
// leaves Dn as it was; the expired path reads the target all the same and drops the word.
// The counter's flags are those of counter + 0xFFFF.
#define DBCC_COUNT_PATH                                          \
    bus_address = temp_address = address_unit;                   \
    alu_operand = uint16_t(dreg(reg_low()));                     \
    step_condition = alu_operand ? 0 : 4;                        \
    pc += 2;                                                     \
    address_unit = bus_address + 2;                              \
    set_flags_add16(0xFFFF, alu_operand);                        \
    FETCH_RAW(1) prefetch = bus_data;                            \
    if (step_condition) {                                        \
        bus_address = pc;                                        \
        address_unit = pc + 2;                                   \
        FETCH(3)                                                 \
    }                                                            \
    dreg(reg_low()) = whole_word((dreg(reg_low()) & 0xFFFF0000u) | alu_result); \
    CLOSE(2)

#define DBCC_STEPS(resume, OUTCOME)                              \
    BEGIN(resume)                                                \
        IDLE(2)                                                  \
        step_condition = (OUTCOME);                              \
        address_unit = pc + sx16(data_in);                       \
        if (step_condition) {                                    \
            DBCC_TRUE_PATH                                       \
        }                                                        \
        DBCC_COUNT_PATH                                          \
    END

#define DBT_STEPS(resume)                                        \
    BEGIN(resume)                                                \
        IDLE(2)                                                  \
        step_condition = 1;                                      \
        DBCC_TRUE_PATH                                           \
    END

#define DBF_STEPS(resume)                                        \
    BEGIN(resume)                                                \
        IDLE(2)                                                  \
        address_unit = pc + sx16(data_in);                       \
        DBCC_COUNT_PATH                                          \
    END

namespace arcade_runtime {

}  // namespace arcade_runtime
