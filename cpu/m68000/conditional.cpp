// Scc and DBcc for the fourteen conditions hi .. le (ST, SF, DBT and DBF live with the quick
// forms). None of them writes SR; each leaves in alu_flags the flags of what it produced (the
// byte Scc stores, the counter DBcc decrements), so a later reader of alu_flags sees them.
//
// Every path of a form has its own access numbers, so a suspended form carries its path in the
// step it saved: Scc Dn closes as access 1 (false) or 2 (true). In memory Scc closes as access
// m+1 (false) or m+3 (true), m being its dummy read and m+2 its write.
//
//   Scc Dn        false: np 4                true: np n2 6
//   Scc memory    (An) (An)+ 12, -(An) 14, d16(An) abs.w 16, d8(An,Xn) 18, abs.l 20:
//                 the address words, then nr np nw whatever the condition
//   DBcc          true: n2 n2 np np 12; false, branch: n2 np np 10;
//                 false, counter expired: n2 np (at the target, discarded) np np 14
#include "cpu/m68000/conditions.h"
#include "cpu/m68000/move_common.h"

#define FORM(name, body, ...)                                            \
    void m68000_device::name##_start() { body(false, __VA_ARGS__) }      \
    void m68000_device::name##_resume() { body(true, __VA_ARGS__) }

// alu_flags of a set byte: X kept, N for 0xFF, Z for 0x00.
#define SET_FLAGS_TRUE uint16_t((sr & 0x10) | 0x08)
#define SET_FLAGS_FALSE uint16_t((sr & 0x10) | 0x04)

// ---- Scc Dn ----
// The false path clears the byte and samples interrupts before its closing fetch, the true path
// after it; the true path's 2 internal cycles follow the fetch. address_unit holds a stale
// temp_address across the true path's fetch and gets its real value behind it.

#define SCC_DN_BODY(resume, cc)                                  \
    BEGIN(resume)                                                \
        bus_address = address_unit;                              \
        ir = prefetch;                                           \
        step_condition = condition_value(cc, sr);                \
        pc = address_unit;                                       \
        alu_flags = SET_FLAGS_FALSE;                             \
        alu_result = 0;                                          \
        if (step_condition) {                                    \
            address_unit = temp_address;                         \
            alu_flags = SET_FLAGS_TRUE;                          \
            alu_result = 0xFF;                                   \
            FETCH(2)                                             \
            decoded_opcode = ir;                                 \
            sample_interrupt();                                  \
            dreg(reg_low()) |= 0xFFu;                            \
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

// ---- DBcc ----
// A false condition decides between branch and expiry before its first read and carries the
// choice in step_condition (4: expired). The counter is written only once the target read has
// passed its odd-address test, so a fault leaves Dn as it was; the expired path reads the target
// all the same and drops the word.

#define DBCC_BODY(resume, cc)                                                        \
    BEGIN(resume)                                                                    \
        IDLE(2)                                                                      \
        step_condition = condition_value(cc, sr);                                    \
        address_unit = pc + sx16(data_in);                                           \
        if (step_condition) {                                                        \
            IDLE(2)                                                                  \
            bus_address = pc + 2;                                                    \
            address_unit = pc + 4;                                                   \
            FETCH(4)                                                                 \
            CLOSE(5)                                                                 \
        }                                                                            \
        bus_address = temp_address = address_unit;                                   \
        alu_operand = uint16_t(dreg(reg_low()));                                     \
        step_condition = alu_operand ? 0 : 4;                                        \
        pc += 2;                                                                     \
        address_unit = bus_address + 2;                                              \
        /* the flags of counter + 0xFFFF */                                          \
        alu_result = uint16_t(alu_operand - 1);                                      \
        alu_flags = uint16_t((alu_operand ? 0x11 : 0) | ((alu_result & 0x8000) ? 0x08 : 0) | \
                             (alu_operand == 1 ? 0x04 : 0) | (alu_operand == 0x8000 ? 0x02 : 0)); \
        FETCH_RAW(1) prefetch = bus_data;                                            \
        if (step_condition) {                                                        \
            bus_address = pc;                                                        \
            address_unit = pc + 2;                                                   \
            FETCH(3)                                                                 \
        }                                                                            \
        dreg(reg_low()) = (dreg(reg_low()) & 0xFFFF0000u) | alu_result;              \
        CLOSE(2)                                                                     \
    END

// ---- Scc to memory ----
// EA_<mode> leaves the effective address in bus_address and temp_address and the address of the
// closing fetch in address_unit; M_<mode> is the number of the dummy read that follows.

#define M_ind 1
#define M_postinc 1
#define M_predec 1
#define M_disp 2
#define M_index 2
#define M_absw 2
#define M_absl 3

#define EA_ind bus_address = temp_address = areg(reg_low());
#define EA_postinc                                       \
    bus_address = temp_address = areg(reg_low());        \
    areg(reg_low()) += BYTE_STEP(reg_low());
#define EA_predec                                        \
    pc = address_unit;                                   \
    IDLE(2)                                              \
    bus_address = temp_address = areg(reg_low()) - BYTE_STEP(reg_low()); \
    areg(reg_low()) = bus_address;
#define EA_disp                                          \
    bus_address = address_unit;                          \
    address_unit = areg(reg_low()) + sx16(data_in);      \
    FETCH(1)                                             \
    bus_address = temp_address = address_unit;           \
    address_unit = pc + 4;
// The index size rides in step_condition until the condition test takes it over.
#define EA_index                                                 \
    IDLE(2)                                                      \
    bus_address = address_unit;                                  \
    step_condition = prefetch & 0x0800;                          \
    address_unit = areg(reg_low()) + index_value(data_in);       \
    FETCH_INDEXED(1, 6, step_condition)                          \
    bus_address = temp_address = address_unit;                   \
    address_unit = pc + 4;
#define EA_absw                                          \
    bus_address = address_unit;                          \
    pc = address_unit;                                   \
    temp_address = address_unit = sx16(data_in);         \
    FETCH(1)                                             \
    bus_address = temp_address;                          \
    address_unit = pc + 2;
// The low address word goes to data_in only: prefetch keeps the high one until the next opcode.
#define EA_absl                                                                  \
    bus_address = address_unit;                                                  \
    temp_address = (temp_address & 0xFFFFu) | uint32_t(data_in) << 16;           \
    address_unit += 2;                                                           \
    FETCH_RAW(1) data_in = bus_data;                                             \
    bus_address = pc = address_unit;                                             \
    temp_address = address_unit = (temp_address & 0xFFFF0000u) | bus_data;       \
    FETCH(2)                                                                     \
    bus_address = temp_address;                                                  \
    address_unit = pc + 2;

// The byte is read and dropped, the condition decides the byte to write and the number of the
// closing fetch, which comes before the write; interrupts are sampled between the two.
#define SCC_MEMORY_BODY(resume, cc, mode)                        \
    constexpr unsigned M = M_##mode;                             \
    BEGIN(resume)                                                \
        EA_##mode                                                \
        READ_B(M)                                                \
        data_in = bus_data;                                      \
        ir = prefetch;                                           \
        step_condition = condition_value(cc, sr);                \
        alu_flags = SET_FLAGS_FALSE;                             \
        alu_result = 0;                                          \
        bus_address = pc = address_unit;                         \
        address_unit = temp_address;                             \
        if (step_condition) {                                    \
            alu_flags = SET_FLAGS_TRUE;                          \
            alu_result = 0xFF;                                   \
        }                                                        \
        /* one fetch, numbered by the path */                    \
        FETCH_INDEXED(M + 1, M + 3, step_condition)              \
        bus_address = address_unit;                              \
        decoded_opcode = ir;                                     \
        sample_interrupt();                                      \
        data_out = uint16_t((alu_result & 0xFF) * 0x0101);       \
        address_unit = pc + 2;                                   \
        WRITE_B(M + 2)                                           \
        FINISH                                                   \
    END

#define CONDITION_FORMS(name, cc)                                \
    FORM(s##name##_dn, SCC_DN_BODY, cc)                          \
    FORM(db##name##_dn, DBCC_BODY, cc)                           \
    FORM(s##name##_ind, SCC_MEMORY_BODY, cc, ind)                \
    FORM(s##name##_postinc, SCC_MEMORY_BODY, cc, postinc)        \
    FORM(s##name##_predec, SCC_MEMORY_BODY, cc, predec)          \
    FORM(s##name##_disp, SCC_MEMORY_BODY, cc, disp)              \
    FORM(s##name##_index, SCC_MEMORY_BODY, cc, index)            \
    FORM(s##name##_absw, SCC_MEMORY_BODY, cc, absw)              \
    FORM(s##name##_absl, SCC_MEMORY_BODY, cc, absl)

CONDITION_FORMS(hi, 2)
CONDITION_FORMS(ls, 3)
CONDITION_FORMS(cc, 4)
CONDITION_FORMS(cs, 5)
CONDITION_FORMS(ne, 6)
CONDITION_FORMS(eq, 7)
CONDITION_FORMS(vc, 8)
CONDITION_FORMS(vs, 9)
CONDITION_FORMS(pl, 10)
CONDITION_FORMS(mi, 11)
CONDITION_FORMS(ge, 12)
CONDITION_FORMS(lt, 13)
CONDITION_FORMS(gt, 14)
CONDITION_FORMS(le, 15)
