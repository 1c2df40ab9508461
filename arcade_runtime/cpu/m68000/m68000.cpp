// The core around the handlers: decode table, run loop, reset, interrupt inputs, the
// routines shared by the handler families, and the state block.
#include "m68000.h"

#include <algorithm>
#include <cstring>

#include "arcade_runtime/common/scope_exit.h"
#include "arcade_runtime/common/state_io.h"
#include "families.h"

namespace arcade_runtime {

m68000_device::m68000_device() {
    start();
    set_bus({});
}

void m68000_device::start() {
    if (in_run()) return;
    std::memcpy(start_table, start_calls, sizeof start_table);
    for (auto& entry : decode_table) entry = form_state_illegal;
    // The first matching pattern wins: a later one only takes opcodes still illegal.
    for (const decode_pattern_t* p = decode_patterns; p->mask != 0; ++p) {
        const uint16_t free_bits = uint16_t(~p->mask);
        // Walk every opcode whose free bits vary: sub = (sub - free) & free enumerates subsets.
        uint16_t sub = 0;
        do {
            const uint16_t op = uint16_t(p->match | sub);
            if (decode_table[op] == form_state_illegal) decode_table[op] = p->form;
            sub = uint16_t((sub - free_bits) & free_bits);
        } while (sub != 0);
    }
}

uint16_t m68000_device::open_bus_read16(void*, uint32_t, uint16_t) { return 0xFFFF; }
void m68000_device::dropped_write16(void*, uint32_t, uint16_t, uint16_t) {}

// Here rather than in run(): the accesses call the spaces' callbacks untested.
void m68000_device::set_bus(const m68000_bus_t& bus_record) {
    m68000_bus_t wired = bus_record;
    if (!wired.read16) wired.read16 = open_bus_read16;
    if (!wired.write16) wired.write16 = dropped_write16;
    data_space.bus = program_space.bus = cpu_space.bus = wired;
}

// The budget in `icount` less the overrun, counted wide: what is left to run, or 0 with the
// rest kept as the overrun (a negative budget adds to it, up to INT32_MAX).
void m68000_device::take_overrun() {
    const int64_t left = int64_t(icount) - overrun;
    if (left > 0) {
        icount = int32_t(left);
        overrun = 0;
    } else {
        icount = 0;
        overrun = int32_t(std::min<int64_t>(-left, INT32_MAX));
    }
}

void m68000_device::run() {
    // Asked by a callback of this run: the handler under way would find the device run on
    // under it.
    if (in_run()) return;
    // Marked from the first handler's call on, and cleared however the run ends: a throw from a
    // callback passes through and leaves the device as usable as a return.
    const run_scope<&m68000_device::thread_floor> marked(*this);
    // Ended with no second budget asked for, however it ends: one a callback asked for and then
    // threw is dropped, as a return that took it leaves none.
    const at_scope_exit budget_ended([this] {
        if (slice_abort_cycles > 0) slice_abort_cycles = 0;
    });
    // Cycles the last slice ran past its budget come off this one.
    if (overrun != 0 || icount < 0) take_overrun();
    // A handler that ends its instruction with budget left starts the next form itself (see
    // end_instruction), so the loop below is entered again only after an exception state, a
    // suspension or every thread_span cycles.
    for (;;) {
        // Kept as a value of its own, so that the first start needs no second look at `icount`.
        bool budget_left = icount > 0;
        if (budget_left && step != 0) {
            set_thread_floor();
            resume_calls[form](this);
            budget_left = icount > 0;
        }
        while (budget_left) {
            if (form >= form_state_illegal) {
                instruction_address = pc - 2;
                opcode = decoded_opcode;
            }
            set_thread_floor();
            start_calls[form](this, opcode);
            budget_left = icount > 0;
        }
        if (slice_abort_cycles <= 0) break;
        // The new budget pays for what this one ran past it (`icount` is 0 or below here). An
        // overrun the slice could not pay stays owed: the next slice's budget pays it.
        icount += slice_abort_cycles;
        slice_abort_cycles = 0;
    }
    // What the slice ran past its budget joins what is still owed, up to INT32_MAX: a callback
    // may have left `icount` anywhere down to INT32_MIN.
    if (icount < 0) {
        const int64_t owed = int64_t(overrun) - icount;
        overrun = owed < INT32_MAX ? int32_t(owed) : INT32_MAX;
        icount = 0;
    }
}

void m68000_device::suspend_at(unsigned redo_step, unsigned done_step) {
    // Spent yet above 0: the callback left the count so near INT32_MIN that the charge wrapped;
    // it stops at INT32_MIN instead.
    if (icount > 0) icount = INT32_MIN;
    if (bus_retry) {
        bus_retry = 0;
        // The count the callback left, though never above 0: the slice ends here.
        icount = icount < -4 ? icount + 4 : 0;
        step = uint16_t(redo_step);
    } else {
        step = uint16_t(done_step);
    }
}

void m68000_device::reset() {
    if (in_run()) return;
    form = form_state_reset;
    step = 0;
    overrun = 0;
    pending_form = 0;
    bus_retry = 0;
}

void m68000_device::set_interrupt_line(int line, bool asserted) {
    if (line < 1 || line > 7) return;
    const uint32_t old_level = ipl;
    const uint8_t bit = uint8_t(1u << (line - 1));
    interrupt_lines = asserted ? uint8_t(interrupt_lines | bit) : uint8_t(interrupt_lines & ~bit);
    ipl = 0;
    for (int level = 7; level >= 1; --level) {
        if (interrupt_lines & (1u << (level - 1))) {
            ipl = uint32_t(level);
            break;
        }
    }
    // Level 7 cannot be masked: it is taken on the rising edge only.
    if (ipl == 7 && old_level != 7) level7_edge = 1;
    update_interrupt();
}

uint32_t m68000_device::select_stack_pointer() {
    sp_slot = (sr & 0x2000) ? 16 : 15;
    return sp_slot;
}

void m68000_device::update_interrupt() {
    if (level7_edge)
        interrupt_form = 7u << 24 | 4;
    else if (ipl > ((sr >> 8) & 7u))
        interrupt_form = ipl << 24 | 4;
    else
        interrupt_form = 0;
}

void m68000_device::movem_next_register() {
    if (!movem_mask) {
        movem_register = 0;
        return;
    }
    const unsigned k = unsigned(__builtin_ctz(movem_mask));
    movem_register = k == 15 ? sp_slot : k;
    movem_mask = uint16_t(movem_mask & (movem_mask - 1));
}

void m68000_device::movem_next_register_predec() {
    if (!movem_mask) {
        movem_register = sp_slot;
        return;
    }
    const unsigned k = unsigned(__builtin_ctz(movem_mask));
    movem_register = k == 0 ? sp_slot : 15 - k;
    movem_mask = uint16_t(movem_mask & (movem_mask - 1));
}

void m68000_device::set_flags_asl1(uint16_t value) {
    alu_result = uint16_t(value << 1);
    alu_flags = uint16_t((sr & 0x02) | ((value & 0x8000) ? 0x11 : 0) | ((value & 0x4000) ? 0x08 : 0) |
                         ((value & 0x7FFF) ? 0 : 0x04) | (((value ^ (value << 1)) & 0x8000) ? 0x02 : 0));
}

void m68000_device::divide_shift_step(uint16_t high) {
    const uint16_t ext = alu_ext;
    alu_ext = uint16_t(ext << 1);
    alu_result = uint16_t((high << 1) | (ext >> 15));
    alu_flags = uint16_t((sr & 0x10) | ((high & 0x4000) ? 0x08 : 0) |
                         (((high & 0x7FFF) == 0 && ext == 0) ? 0x04 : 0) | ((high & 0x8000) ? 0x01 : 0));
}

void m68000_device::divide_shift_step_set(uint16_t high) {
    const uint16_t ext = alu_ext;
    alu_ext = uint16_t((ext << 1) | 1);
    alu_result = uint16_t((high << 1) | (ext >> 15));
    alu_flags = uint16_t((sr & 0x10) | ((high & 0x4000) ? 0x08 : 0) | ((high & 0x8000) ? 0x01 : 0));
}

void m68000_device::unbuilt_form() {
    // The illegal-instruction state takes the place of a form not built yet.
    form = form_state_illegal;
    state_illegal_start();
}

void m68000_device::unbuilt_form_begin(uint16_t begin_opcode) {
    opcode = begin_opcode;
    unbuilt_form();
}

// ---- state block ----

template <typename F, typename... Devices>
static void for_each_field(F&& f, Devices&... d) {
    f(d.regs...);
    f(d.sp_slot...), f(d.pc...), f(d.address_unit...), f(d.temp_address...), f(d.bus_address...);
    f(d.temp_data...), f(d.step_condition...), f(d.movem_register...), f(d.instruction_address...);
    f(d.pending_form...), f(d.interrupt_form...), f(d.ipl...), f(d.level7_edge...), f(d.icount...);
    f(d.overrun...), f(d.sr...), f(d.alu_flags...), f(d.alu_result...), f(d.alu_ext...);
    f(d.alu_operand...), f(d.movem_mask...), f(d.data_in...), f(d.data_out...), f(d.bus_data...);
    f(d.prefetch...), f(d.ir...), f(d.decoded_opcode...), f(d.opcode_constant...), f(d.opcode...);
    f(d.access_status...), f(d.form...), f(d.step...), f(d.bit_number...), f(d.bus_retry...);
    f(d.interrupt_lines...), f(d.slice_abort_cycles...);
}

// The spaces hold their callbacks by value, so the copy needs nothing of the source after.
void m68000_device::copy_from(const m68000_device& other) {
    for_each_field([](auto& to, const auto& from) { std::memcpy(&to, &from, sizeof to); }, *this, other);
    data_space = other.data_space;
    program_space = other.program_space;
    cpu_space = other.cpu_space;
    std::memcpy(decode_table, other.decode_table, sizeof decode_table);
    std::memcpy(start_table, start_calls, sizeof start_table);
}

m68000_device::m68000_device(const m68000_device& other) { copy_from(other); }

m68000_device& m68000_device::operator=(const m68000_device& other) {
    if (this != &other && !in_run()) copy_from(other);
    return *this;
}

void m68000_device::save_state(state_writer& out) const {
    // A retry a callback has just asked for belongs to the access under way, which a state
    // holds as not yet made or made: never the request itself.
    for_each_field(
        [&](const auto& field) {
            if (static_cast<const void*>(&field) == &bus_retry) {
                out.write(uint8_t{0});
            } else {
                out.write(field);
            }
        },
        *this);
}

namespace {

bool valid_form_word(uint32_t word, bool allow_trace) {
    if (word == 0 || (allow_trace && word == 5)) return true;
    const uint32_t level = word >> 24;
    return (word & 0xFFFFFF) == 4 && level >= 1 && level <= 7;
}

uint32_t highest_level(uint8_t lines) { return lines ? 32 - uint32_t(__builtin_clz(lines)) : 0; }

// Whether a loaded block is one this device could have saved, as far as any field steers an
// index, a shift, a loop or a budget: the stack slot follows SR.S (every write of SR keeps its
// unused bits clear), the MOVEM register is an entry of `regs` (a stack pointer chosen before
// a change of S stays there), the interrupt words agree with the inputs and the mask, the
// saved step is within the form, no retry is left over (the access that asks for one takes
// it), and the rule of the form's family holds. The budgets may hold any count: an owner may
// write any into `icount` and `slice_abort_cycles` and save before, during or after the run;
// the overrun is never below 0.
bool state_consistent(const m68000_device& d) {
    if (d.form >= m68000_device::form_count || d.step > m68000_device::largest_step[d.form]) return false;
    if ((d.sr & ~0xA71Fu) != 0 || d.sp_slot != ((d.sr & 0x2000) ? 16u : 15u)) return false;
    if (d.movem_register > 16) return false;
    if (!valid_form_word(d.pending_form, true) || !valid_form_word(d.interrupt_form, false)) return false;
    if (d.interrupt_lines > 0x7F || d.ipl != highest_level(d.interrupt_lines) || d.level7_edge > 1)
        return false;
    const uint32_t request = d.level7_edge ? 7 : d.ipl > ((d.sr >> 8) & 7u) ? d.ipl : 0;
    if (d.interrupt_form != (request ? request << 24 | 4 : 0)) return false;
    if (d.bus_retry != 0) return false;
    if (d.overrun < 0) return false;
    const auto rule = m68000_detail::m68000_state_rules[d.form];
    return !rule || rule(d);
}

}  // namespace

bool m68000_device::load_state(state_reader& in) {
    if (in_run()) return in.refuse(in.position);
    // Every field as it stands, the retry request among them (which a save writes as none), so
    // that a refused load leaves the device exactly as it was.
    state_writer backup;
    for_each_field([&](const auto& field) { backup.write(field); }, *this);
    const size_t start = in.position;
    for_each_field([&](auto& field) { in.read(field); }, *this);
    if (!in.failed && state_consistent(*this)) return true;
    state_reader restore(backup.buffer.data(), backup.buffer.size());
    for_each_field([&](auto& field) { restore.read(field); }, *this);
    return in.refuse(start);
}

bool m68000_device::load_state(const void* payload, size_t size) {
    size_t block = 0;
    for_each_field([&](const auto& field) { block += sizeof field; }, *this);
    state_reader in(payload, size);
    return size == block && load_state(in);
}

}  // namespace arcade_runtime
