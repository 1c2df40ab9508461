// Lifecycle, input lines and the interrupt entries.
#include "z80.h"

namespace arcade_runtime {

void z80_core::start() {
    if (running.in_run()) return;
    prev_pc = pc = sp = af = bc = de = hl = wz = 0;
    af2 = bc2 = de2 = hl2 = 0;
    q = prev_q = r = r7 = 0;
    iff1 = iff2 = halted = im = i = 0;
    nmi_state = nmi_pending = irq_state = 0;
    hold = line6_state = 0;
    after_ei = after_ld_a_ir = 0;
    ea = 0;
    ix = iy = 0xFFFF;
    af = 0x0040;
}

uint8_t z80_core::open_bus_read8(void*, uint16_t) { return 0xFF; }
void z80_core::dropped_write8(void*, uint16_t, uint8_t) {}

void z80_core::wire_unset_memory() {
    if (!bus.read8) bus.read8 = open_bus_read8;
    if (!bus.write8) bus.write8 = dropped_write8;
}

// The RESET pin. IM survives it, as the board's sound driver has always seen it do.
void z80_core::reset() {
    if (running.in_run()) return;
    halted = 0;
    pc = 0;
    i = 0;
    nmi_pending = 0;
    after_ei = after_ld_a_ir = 0;
    r = r7 = 0;
    iff1 = iff2 = 0;
    wz = 0;
}

// A line may change inside a run, from a callback: the loop looks at the lines again before
// the next instruction.
void z80_core::set_input_line(int32_t line, int32_t state) {
    leave_at = INT32_MAX;
    switch (line) {
        case irq_line:
            irq_state = uint8_t(state);
            break;
        case hold_line:
            hold = uint32_t(state);
            break;
        case spare_line:
            line6_state = uint32_t(state);
            break;
        case nmi_line:
            if (state != 0 && nmi_state == 0) nmi_pending = 1;
            nmi_state = uint8_t(state);
            break;
        default:
            break;
    }
}

void z80_core::check_interrupts() {
    if (nmi_pending) {
        take_nmi();
        return;
    }
    if (irq_state && iff1 && !after_ei) take_irq();
}

void z80_core::take_nmi() {
    pass_regs cur = load_pass();
    halted = 0;
    iff1 = 0;
    ++r;
    eat_cycles(cur, 5);
    push16(cur, cur.pc);
    cur.pc = 0x0066;
    wz = 0x0066;
    nmi_pending = 0;
    store_pass(cur);
}

// The lift kept a branch, which the compiler would make a select: it is rarer still than the
// call.
z80_core::counted_back z80_core::count_back(uint32_t value) const {
    int32_t count = icount;
    if (__builtin_expect(count < lowest_count, 0)) {
        asm volatile("");
        count = lowest_count;
    }
    return {count, value};
}

void z80_core::take_irq() {
    halted = 0;
    iff1 = iff2 = 0;
    ++r;
    const uint32_t v = acknowledge ? acknowledge(exec, irq_line) : 0;
    pass_regs cur{pc, count_back(0).count};  // after the acknowledge, which may have moved the budget
    eat_cycles(cur, 2);
    if (im == 1) {
        eat_cycles(cur, 5);
        push16(cur, cur.pc);
        cur.pc = 0x0038;
    } else if (im == 2) {
        eat_cycles(cur, 5);
        push16(cur, cur.pc);
        const uint32_t table = (uint32_t(i) << 8) | (v & 0xFF);
        const uint16_t low = read_mem(cur, table);
        cur.pc = uint32_t(low | (read_mem(cur, (table + 1) & 0xFFFF) << 8));
    } else if (v == 0) {
        // mode 0 with nothing on the bus: the entry only clears the enables
    } else if ((v & 0xFF0000) == 0xC30000) {
        eat_cycles(cur, 10);
        cur.pc = v & 0xFFFF;
    } else if ((v & 0xFF0000) == 0xCD0000) {
        eat_cycles(cur, 11);
        push16(cur, cur.pc);
        cur.pc = v & 0xFFFF;
    } else if (v == 0xFB) {
        eat_cycles(cur, 4);
        iff1 = iff2 = 1;
    } else if ((v & 0xC7) == 0xC7) {
        eat_cycles(cur, 5);
        push16(cur, cur.pc);
        cur.pc = v & 0x38;
    }
    wz = cur.pc;
    store_pass(cur);
}

}  // namespace arcade_runtime
