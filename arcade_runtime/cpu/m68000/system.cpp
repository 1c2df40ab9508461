// System-control forms: TRAP, MOVE An,USP, MOVE USP,An, RESET, STOP, RTE, TRAPV.
//
// The privileged ones (MOVE USP, RESET, STOP, RTE) enter the privilege-violation state
// before any access when SR.S is clear. Cycles are the MC68000's: TRAP 34, TRAPV 4 or 34,
// MOVE USP 4, RESET 132, STOP 4 and then waiting, RTE 20.
#include "families.h"
#include "steps.h"

#define PRIVILEGED                      \
    if (!(sr & 0x2000)) {               \
        form = form_state_privilege;    \
        return;                         \
    }

namespace arcade_runtime {

// ---- TRAP #n: the trap sequence at vector 32 + n, stacking the next instruction ----

START_HANDLER(trap_quick,
    trap_enter(32 + (opcode & 15));
    IDLE(4)
    trap_sequence(0, false);)

void m68000_device::trap_quick_resume() {
    if (step == 0)
        trap_quick_start();
    else
        trap_sequence(0, true);
}

// ---- MOVE An,USP and MOVE USP,An ----

#define MOVE_AN_USP_BODY(resume)        \
    BEGIN(resume)                       \
        PRIVILEGED                      \
        regs[15] = areg(reg_low());     \
        CLOSE(1)                        \
    END

#define MOVE_USP_AN_BODY(resume)        \
    BEGIN(resume)                       \
        PRIVILEGED                      \
        areg(reg_low()) = regs[15];     \
        CLOSE(1)                        \
    END

HANDLERS(move_an_usp, MOVE_AN_USP_BODY)
HANDLERS(move_usp_an, MOVE_USP_AN_BODY)

// ---- RESET: the reset line is held for 124 cycles (128 internal in all), then the fetch.
// Nothing on the board is reset by it.

#define RESET_INSTRUCTION_BODY(resume)  \
    BEGIN(resume)                       \
        PRIVILEGED                      \
        IDLE(128)                       \
        CLOSE(1)                        \
    END

HANDLERS(reset, RESET_INSTRUCTION_BODY)

// ---- STOP #imm ----
// SR takes the immediate word (already in `prefetch`) after 4 internal cycles; nothing is
// fetched. The form then waits at `stop_wait_step`: each call there either wakes (a trace
// requested before STOP, or an interrupt request above the new mask) or spends the whole
// budget, so waiting costs nothing per cycle. Both handlers continue the wait, since the
// run loop calls the start handler again while budget remains. On waking, `pc` is moved
// on as if the next opcode had been fetched, so the trace or interrupt state stacks the
// address after STOP.

#define STOP_BODY(resume)                                               \
    switch (step) {                                                     \
        case 0:                                                         \
            PRIVILEGED                                                  \
            IDLE(4)                                                     \
            sr = uint16_t(prefetch & 0xA71F);                           \
            select_stack_pointer();                                     \
            update_interrupt();                                         \
            step = stop_wait_step;                                      \
            return;                                                     \
        case stop_wait_step:                                            \
            if (pending_form != 5 && interrupt_form == 0) {             \
                icount = 0;                                             \
                return;                                                 \
            }                                                           \
            sample_interrupt();                                         \
            pc = address_unit + 2;                                      \
            address_unit += 4;                                          \
            form = uint16_t(pending_form);                              \
            step = 0;                                                   \
            return;                                                     \
        default:                                                        \
            (void)(resume);                                             \
            return;                                                     \
    }

HANDLERS(stop, STOP_BODY)

// ---- RTE: SR, then the PC, from the supervisor stack (data space); the fetch at the new
// PC is made with `pc` still on the word after RTE, so an odd PC stacks that address.

#define RTE_BODY(resume)                                                     \
    BEGIN(resume)                                                            \
        PRIVILEGED                                                           \
        bus_address = regs[16];                                              \
        READ_W(1)                                                            \
        temp_data = bus_data;                                                \
        bus_address = regs[16] + 2;                                          \
        READ_W(2)                                                            \
        temp_address = uint32_t(bus_data) << 16;                             \
        bus_address = regs[16] + 4;                                          \
        READ_W(3)                                                            \
        data_in = bus_data;                                                  \
        temp_address = whole_word((temp_address & 0xFFFF0000) | bus_data);   \
        regs[16] += 6;                                                       \
        sr = uint16_t(temp_data & 0xA71F);                                   \
        select_stack_pointer();                                              \
        update_interrupt();                                                  \
        bus_address = temp_address;                                          \
        address_unit = temp_address + 2;                                     \
        FETCH(4)                                                             \
        CLOSE(5)                                                             \
    END

HANDLERS(rte, RTE_BODY)

// ---- TRAPV: without V (read from SR, not from alu_flags) the closing
// fetch of an ordinary instruction end. With V the trap is entered first (the fetch is
// already a supervisor one), then the same fetch, then the trap sequence at vector 7,
// stacking the next instruction. Access 1 is that fetch on both paths.

void m68000_device::trapv_body(bool resume) {
    if (resume && step > 2) {
        trap_sequence(1, true);
        return;
    }
    if (sr & 0x02) {
        BEGIN(resume)
            trap_enter(7);
            bus_address = address_unit;
            FETCH_RAW(1)
            trap_sequence(1, false);
            return;
        END
    }
    BEGIN(resume)
        CLOSE(1)
    END
}

START_HANDLER(trapv, trapv_body(false);)
void m68000_device::trapv_resume() { trapv_body(true); }

// STOP has no step but its wait: at any other both its handlers would return at once with the
// budget unspent, and the run loop would call them for ever.
bool m68000_detail::m68000_system_state_rule(const m68000_device& d) {
    return d.form != m68000_device::form_stop || d.step == 0 || d.step == m68000_device::stop_wait_step;
}

}  // namespace arcade_runtime
