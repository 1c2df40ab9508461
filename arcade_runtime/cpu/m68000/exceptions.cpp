// The ten exception states (forms 0-9) and the group 1/2 trap sequence they share with
// TRAP, TRAPV, CHK and the zero divide.
//
// Every state is a step program in the conventions of the handler families: one switch on
// `step` whose cases sit behind each bus access, the 4-cycle charge and suspension test
// after every access, and a closing fetch that samples interrupts and ends like an
// instruction. Bus accesses, their order and the cycle counts are the MC68000's:
//
//   reset                  n16, SSP high/low, PC high/low, fetch, fetch               40
//   bus / address error    n4, 7 stack writes, vector high/low, fetch, n2, fetch      50
//   interrupt              n6, write, acknowledge, n4, 2 writes, vector, fetch, n2,
//                          fetch                                                      44
//   trace, illegal, privilege, line A, line F
//                          n4, 3 stack writes, vector high/low, fetch, n2, fetch      34
//
// (the faulting access of an address error is charged 8 by the form that made it). A word
// access at an odd address in a group 0 sequence (reset, bus and address error) halts the
// core in the double-fault state; in the others it raises an address error.
#include "steps.h"

namespace arcade_runtime {

namespace {
constexpr uint16_t vector_address(unsigned vector) { return uint16_t(vector * 4); }
}  // namespace

// ---- shared pieces ----

// The SR moves of every exception: the old SR kept for the frame, S set, T clear.
void m68000_device::trap_switch_sr() {
    opcode_constant = sr;
    sr = uint16_t((sr & 0x5FFF) | 0x2000);
    select_stack_pointer();
    update_interrupt();
}

void m68000_device::trap_enter(unsigned vector) {
    trap_switch_sr();
    temp_address = vector_address(vector);
}

// alu_result takes alu_operand and alu_flags X of SR with N and Z of that word, as the
// trap sequences leave them, so what a form leaves in alu_operand reaches the flags.
void m68000_device::copy_alu_operand() {
    alu_result = alu_operand;
    alu_flags = uint16_t((sr & 0x10) | ((alu_operand & 0x8000) ? 0x08 : 0) | (alu_operand ? 0 : 0x04));
}

// Accesses k+1 .. k+7 of the calling form, steps relative to 2k.
#define X_REDO(n) REDO(n)
#define X_DONE(n) DONE(n)
#define X_WRITE(n, K) access_status = 0x01; X_REDO(n) write_word(); SPEND(K) X_DONE(n) ODD_TEST
#define X_READ(n, K) access_status = 0x11; X_REDO(n) bus_data = bus_read(data_space, 0xFFFF); SPEND(K) X_DONE(n) ODD_TEST
#define X_FETCH(n, K) access_status = 0x12; X_REDO(n) bus_data = bus_read(program_space, 0xFFFF); SPEND(K) X_DONE(n) ODD_TEST

// The end of every exception sequence: the vector's two words, read in data space with `pc`
// holding their address meanwhile; the handler's first word; 2 idle cycles; the closing
// fetch, sampling interrupts before it. READ and FETCH are the sequence's own access macros,
// the parenthesised groups their step numbers. With `keep_low` the vector's low word goes to
// data_in alone and temp_address keeps the vector offset in its low half.
#define VECTOR_AND_HANDLER(READ, FETCH, hi, lo, first, close, keep_low)  \
    bus_address = pc = temp_address;                                     \
    address_unit = temp_address + 2;                                     \
    READ hi data_in = bus_data;                                          \
    temp_address = (temp_address & 0xFFFF) | uint32_t(bus_data) << 16;  \
    bus_address = address_unit;                                          \
    address_unit += 2;                                                   \
    READ lo data_in = bus_data;                                          \
    if (!(keep_low)) temp_address = (temp_address & 0xFFFF0000) | bus_data; \
    bus_address = (temp_address & 0xFFFF0000) | bus_data;                \
    address_unit = bus_address + 2;                                      \
    FETCH first prefetch = bus_data;                                     \
    IDLE(2)                                                              \
    ir = decoded_opcode = prefetch;                                      \
    sample_interrupt();                                                  \
    pc = address_unit;                                                   \
    bus_address = pc;                                                    \
    address_unit = pc + 2;                                               \
    FETCH close prefetch = data_in = bus_data;                           \
    FINISH

void m68000_device::trap_sequence(unsigned k, bool resume, unsigned instruction_vector) {
    const unsigned resumed_at = resume ? take_step() : 0u;
    switch (resume ? resumed_at - 2 * k : 0u) {
        case 0:
            // A: the low word of the stacked PC below the supervisor stack pointer.
            bus_address = regs[16] - 2;
            data_out = uint16_t(pc);
            address_unit = regs[16] - 6;
            alu_result = opcode_constant;
            X_WRITE(1, k + 1)
            // B: the saved SR; the stack pointer takes its new value as B is issued.
            bus_address = address_unit;
            data_out = alu_result;
            regs[16] = address_unit;
            if (instruction_vector) opcode_constant = vector_address(instruction_vector);
            address_unit += 2;
            alu_result = uint16_t(pc >> 16);
            X_WRITE(2, k + 2)
            // C: the PC's high word.
            bus_address = address_unit;
            data_out = alu_result;
            if (instruction_vector) temp_address = sx16(opcode_constant);
            X_WRITE(3, k + 3)
            copy_alu_operand();
            // D to G: the vector, the handler's first word, the closing fetch.
            VECTOR_AND_HANDLER(X_READ, X_FETCH, (4, k + 4), (5, k + 5), (6, k + 6), (7, k + 7),
                               instruction_vector != 0)
        default:
            step = uint16_t(resumed_at);
            return;
    }
}

// ---- group 1/2 states: trace, illegal, privilege, line A, line F ----
// Each clears a pending trace, stacks the address of the instruction it stands for
// (`pc` - 2: the opcode that raised it, or for trace the next instruction) and the SR,
// and continues at its vector after 4 internal cycles.

#define GROUP12_STATE(name, vector)                        \
    START_HANDLER(name,                                    \
        if (pending_form == 5) pending_form = 0;           \
        pc -= 2;                                           \
        trap_enter(vector);                                \
        IDLE(4)                                            \
        trap_sequence(0, false);)                          \
    void m68000_device::name##_resume() {                  \
        if (step == 0)                                     \
            name##_start();                                \
        else                                               \
            trap_sequence(0, true);                        \
    }

GROUP12_STATE(state_trace, 9)
GROUP12_STATE(state_illegal, 4)
GROUP12_STATE(state_privilege, 8)
GROUP12_STATE(state_line_a, 10)
GROUP12_STATE(state_line_f, 11)

// ---- group 0 accesses: a fault inside them halts the core ----

#define HALT_TEST                \
    if (bus_address & 1) {       \
        icount -= 4;             \
        form = form_state_double_fault; \
        step = 0;                \
        return;                  \
    }
#define G0_WRITE(k) access_status = 0x01; REDO(k) write_word(); SPEND(k) DONE(k) HALT_TEST
#define G0_READ(k) access_status = 0x11; REDO(k) bus_data = bus_read(data_space, 0xFFFF); SPEND(k) DONE(k) HALT_TEST
#define G0_FETCH(k) access_status = 0x12; REDO(k) bus_data = bus_read(program_space, 0xFFFF); SPEND(k) DONE(k) HALT_TEST

// ---- bus and address error (forms 1 and 2) ----
// The 14-byte frame from the new SSP up: status word, access address (high, low), the
// instruction word, SR, PC (high, low). Written PC low, SR, PC high, instruction word,
// address low, status word, address high. The status word is `decoded_opcode` bits 5-15
// with `access_status` (read/write bit 0x10, function code) in bits 0-4, plus 4 when the
// faulting access was made in supervisor mode. `temp_data` holds the access address and
// `alu_ext` the status word from the start to their writes.

void m68000_device::group0_sequence(unsigned vector, bool resume) {
    BEGIN(resume)
        if (pending_form == 5) pending_form = 0;
        temp_data = bus_address;
        alu_ext = uint16_t((decoded_opcode & 0xFFE0) | (access_status & 0x1F) | ((sr & 0x2000) ? 4 : 0));
        trap_enter(vector);
        copy_alu_operand();
        IDLE(4)
        bus_address = regs[16] - 2;
        data_out = uint16_t(pc);
        G0_WRITE(1)
        bus_address = regs[16] - 6;
        data_out = opcode_constant;
        regs[16] -= 14;
        G0_WRITE(2)
        bus_address = regs[16] + 10;
        data_out = uint16_t(pc >> 16);
        G0_WRITE(3)
        bus_address = regs[16] + 6;
        data_out = decoded_opcode;
        G0_WRITE(4)
        bus_address = regs[16] + 4;
        data_out = uint16_t(temp_data);
        G0_WRITE(5)
        bus_address = regs[16];
        data_out = alu_ext;
        G0_WRITE(6)
        bus_address = regs[16] + 2;
        data_out = uint16_t(temp_data >> 16);
        G0_WRITE(7)
        VECTOR_AND_HANDLER(G0_READ, G0_FETCH, (8), (9), (10), (11), false)
    END
}

START_HANDLER(state_bus_error, group0_sequence(2, false);)
void m68000_device::state_bus_error_resume() { group0_sequence(2, true); }
START_HANDLER(state_address_error, group0_sequence(3, false);)
void m68000_device::state_address_error_resume() { group0_sequence(3, true); }

// ---- double fault (form 3): halted until the next reset, spending every budget ----

START_HANDLER(state_double_fault, icount = 0;)
void m68000_device::state_double_fault_resume() { icount = 0; }

// ---- reset (form 0) ----
// S set, T clear, mask 7; 16 internal cycles; the supervisor stack pointer from the long
// word at 0 and the PC from the long word at 4 (program space); then the two fetches of
// an instruction start.

#define RESET_BODY(resume)                                                  \
    BEGIN(resume)                                                           \
        sr = uint16_t((sr & 0x001F) | 0x2700);                              \
        select_stack_pointer();                                             \
        pending_form = 0;                                                   \
        update_interrupt();                                                 \
        IDLE(16)                                                            \
        bus_address = 0;                                                    \
        G0_FETCH(1)                                                         \
        temp_address = uint32_t(bus_data) << 16;                            \
        bus_address = 2;                                                    \
        G0_FETCH(2)                                                         \
        regs[16] = (temp_address & 0xFFFF0000) | bus_data;                  \
        bus_address = 4;                                                    \
        G0_FETCH(3)                                                         \
        temp_address = uint32_t(bus_data) << 16;                            \
        bus_address = 6;                                                    \
        G0_FETCH(4)                                                         \
        data_in = bus_data;                                                 \
        temp_address = (temp_address & 0xFFFF0000) | bus_data;              \
        bus_address = temp_address;                                         \
        address_unit = temp_address + 2;                                    \
        G0_FETCH(5)                                                         \
        prefetch = bus_data;                                                \
        ir = decoded_opcode = prefetch;                                     \
        sample_interrupt();                                                 \
        pc = address_unit;                                                  \
        bus_address = pc;                                                   \
        address_unit = pc + 2;                                              \
        G0_FETCH(6)                                                         \
        prefetch = data_in = bus_data;                                      \
        FINISH                                                              \
    END

HANDLERS(state_reset, RESET_BODY)

// ---- interrupt (form 4) ----
// Chosen by an instruction end whose `pending_form` held 4 | level << 24. The level comes
// from there, or from `interrupt_form` when that end has replaced it by a pending trace
// (T was set); a request that has gone away by then is dropped and the next instruction
// runs. The mask rises to the level (S set, T clear), the level-7 edge is consumed, and the
// acknowledge is a CPU-space byte read at 0xFFFFF1 | level << 1 (function code 7). The
// word it returns is the vector number, or autovector 24 + level when its high byte is not
// 0 (the board answers 0xFFFF). A bus that cannot fit its wait zeroes `icount` and sets
// `bus_retry`: the acknowledge is made again at the start of the next slice. A retry asked
// with more left ends the slice there all the same; one left over from an earlier access is
// dropped before the read.

#define INTERRUPT_BODY(resume)                                                        \
    BEGIN(resume) {                                                                   \
        const uint32_t level = (pending_form != 5 ? pending_form : interrupt_form) >> 24; \
        if (level == 0) {                                                             \
            form = decode_table[decoded_opcode];                                      \
            return;                                                                   \
        }                                                                             \
        if (level == 7) level7_edge = 0;                                              \
        pending_form = 0;                                                             \
        opcode_constant = sr;                                                         \
        sr = uint16_t((sr & 0x58FF) | 0x2000 | level << 8);                           \
        select_stack_pointer();                                                       \
        update_interrupt();                                                           \
        pc -= 2;                                                                      \
    }                                                                                 \
        IDLE(6)                                                                       \
        bus_address = regs[16] - 2;                                                   \
        data_out = uint16_t(pc);                                                      \
        address_unit = regs[16] - 6;                                                  \
        alu_result = opcode_constant;                                                 \
        WRITE_W(1)                                                                    \
        bus_address = 0xFFFFF1u | ((sr >> 7) & 0xEu);                                 \
        access_status = 0x17;                                                         \
        REDO(2) bus_retry = 0;                                                        \
        bus_data = read_byte(cpu_space);                                              \
        /* a retry asked here ends the slice whatever the count left (one the charge  \
           wrapped from near INT32_MIN lies past INT32_MAX - 4: suspend stops it) */  \
        if (charge_access() || bus_retry) [[unlikely]] {                              \
            if (icount > 0 && icount <= INT32_MAX - 4) icount = 0;                    \
            suspend(2);                                                               \
            return;                                                                   \
        }                                                                             \
        DONE(2)                                                                       \
        temp_address = vector_address((bus_data & 0xFF00) ? 24 + ((sr >> 8) & 7u) : (bus_data & 0xFFu)); \
        IDLE(4)                                                                       \
        bus_address = address_unit;                                                   \
        data_out = alu_result;                                                        \
        regs[16] = address_unit;                                                      \
        address_unit += 2;                                                            \
        alu_result = uint16_t(pc >> 16);                                              \
        WRITE_W(3)                                                                    \
        bus_address = address_unit;                                                   \
        data_out = alu_result;                                                        \
        WRITE_W(4)                                                                    \
        bus_address = pc = temp_address;                                              \
        address_unit = temp_address + 2;                                              \
        READ_W(5)                                                                     \
        data_in = bus_data;                                                           \
        temp_address = (temp_address & 0xFFFF) | uint32_t(bus_data) << 16;            \
        bus_address = address_unit;                                                   \
        address_unit += 2;                                                            \
        READ_W(6)                                                                     \
        data_in = bus_data;                                                           \
        temp_address = (temp_address & 0xFFFF0000) | bus_data;                        \
        bus_address = temp_address;                                                   \
        address_unit = temp_address + 2;                                              \
        FETCH_RAW(7)                                                                  \
        prefetch = bus_data;                                                          \
        IDLE(2)                                                                       \
        CLOSE(8)                                                                      \
    END

HANDLERS(state_interrupt, INTERRUPT_BODY)

}  // namespace arcade_runtime
