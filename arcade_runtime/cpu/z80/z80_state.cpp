// The saved state: state_size bytes, little-endian, no tags.
#include "z80.h"

namespace arcade_runtime {

namespace {

// One field list for both directions keeps save and load in the same order.
template <typename Core, typename Visit>
void each_field(Core& c, Visit&& visit) {
    visit(c.prev_pc);
    visit(c.pc);
    visit(c.sp);
    visit(c.af);
    visit(c.bc);
    visit(c.de);
    visit(c.hl);
    visit(c.ix);
    visit(c.iy);
    visit(c.wz);
    visit(c.af2);
    visit(c.bc2);
    visit(c.de2);
    visit(c.hl2);
    visit(c.r);
    visit(c.r7);
    visit(c.prev_q);
    visit(c.q);
    visit(c.iff1);
    visit(c.iff2);
    visit(c.halted);
    visit(c.im);
    visit(c.i);
    visit(c.nmi_state);
    visit(c.nmi_pending);
    visit(c.irq_state);
    visit(c.hold);
    visit(c.line6_state);
    visit(c.after_ei);
    visit(c.after_ld_a_ir);
    visit(c.ea);
    visit(c.icount);
}

bool is_flag(uint8_t v) { return v <= 1; }

// Values this core can never produce are refused rather than run: a crafted block must not
// reach the tables through a register's high half or an out-of-range mode. `icount` may hold
// any count: an owner may assign any budget and save before, during or after the run.
bool well_formed(const z80_core& c) {
    for (uint32_t w :
         {c.prev_pc, c.pc, c.sp, c.af, c.bc, c.de, c.hl, c.ix, c.iy, c.wz, c.af2, c.bc2, c.de2, c.hl2, c.ea})
        if (w > 0xFFFF) return false;
    return (c.r7 & 0x7F) == 0 && (c.q == 0 || c.q == 0x28) && (c.prev_q == 0 || c.prev_q == 0x28) &&
           is_flag(c.iff1) && is_flag(c.iff2) && is_flag(c.halted) && c.im <= 2 && is_flag(c.nmi_pending) &&
           is_flag(c.after_ei) && is_flag(c.after_ld_a_ir);
}

}  // namespace

void z80_core::save_state(state_writer& out) const {
    each_field(*this, [&](const auto& field) { out.write(field); });
}

// Refused, the reader is failed and back at the block's start, as every device leaves it.
bool z80_core::load_state(state_reader& in) {
    const size_t start = in.position;
    if (running.in_run()) return in.refuse(start);
    z80_core loaded = *this;
    each_field(loaded, [&](auto& field) { in.read(field); });
    if (in.failed || !well_formed(loaded)) return in.refuse(start);
    *this = loaded;
    return true;
}

bool z80_core::load_state(const void* payload, size_t size) {
    if (size != state_size) return false;
    state_reader in(payload, size);
    return load_state(in);
}

}  // namespace arcade_runtime
