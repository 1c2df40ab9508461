// ORI, ANDI and EORI to SR beyond what the public vectors show: what the new SR does to the
// instructions around it. A mask lowered by the form lets a presented interrupt in as soon as
// the form ends, one raised withdraws a request not yet taken; T set by the form traces the next
// instruction and not this one; S cleared by the form switches address register 7 to the user
// stack pointer from the SR write on. Each case runs through the core's own run loop with
// budgets counted from the cycles the forms should take.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

rig& shared() {
    static rig r;
    return r;
}

constexpr uint16_t ori_sr = 0x007C, andi_sr = 0x027C, eori_sr = 0x0A7C;
constexpr int sr_form_cycles = 20;

// The device at the start of the case, with the opcode after it decoding to its own form again
// (the rig's end marker would stop nothing that run() does).
std::unique_ptr<m68000_device> start(const fixture& f) {
    const vector_case v = small_case("status form", f);
    auto c = prepare(shared().bus, *shared().pristine, v);
    c->decode_table[model::next_opcode] = shared().pristine->decode_table[model::next_opcode];
    return c;
}

// One run() of `cycles`. A budget ending with the form's last access leaves it stopped behind
// that access; one cycle more lets its end choose the next form and start it.
void run_for(m68000_device& c, int cycles) {
    c.icount = cycles;
    c.run();
}

TEST(StatusForms, TheNewMaskDecidesAtTheFormsEndWhetherARequestIsTaken) {
    struct row {
        const char* what;
        uint16_t opcode, imm, sr;
        int level;          // presented before the form starts
        int level_stopped;  // presented while the form is stopped behind its first access (0: none)
        bool taken;
    };
    const row rows[] = {
        {"andi #$f8ff,sr: mask 7 to 0, level 3", andi_sr, 0xF8FF, 0x2700, 3, 0, true},
        {"eori #$0600,sr: mask 7 to 1, level 3", eori_sr, 0x0600, 0x2700, 3, 0, true},
        {"eori #$0400,sr: mask 7 to 3, level 3 is not above it", eori_sr, 0x0400, 0x2700, 3, 0, false},
        {"andi #$f8ff,sr: level 3 raised while stopped before the SR write", andi_sr, 0xF8FF, 0x2700, 0, 3, true},
        {"ori #$0700,sr: mask 0 to 7 withdraws a presented level 3", ori_sr, 0x0700, 0x2000, 3, 0, false},
        {"ori #$0700,sr: mask 0 to 7, level 2 raised while stopped", ori_sr, 0x0700, 0x2000, 0, 2, false},
        {"ori #$0700,sr: a level 7 edge is not masked", ori_sr, 0x0700, 0x2000, 7, 0, true},
    };
    for (const row& r : rows) {
        auto c = start({{r.opcode, r.imm}, {}, {}, r.sr});
        if (r.level) c->set_interrupt_line(r.level, true);
        if (r.level_stopped) {
            run_for(*c, 4);
            ASSERT_EQ(c->step, 2) << r.what;
            c->set_interrupt_line(r.level_stopped, true);
            run_for(*c, sr_form_cycles - 4);
        } else {
            run_for(*c, sr_form_cycles);
        }
        // Stopped behind the closing fetch, which has sampled the request.
        const int level = r.level ? r.level : r.level_stopped;
        EXPECT_EQ(c->step, 6) << r.what;
        EXPECT_EQ(c->pending_form, r.taken ? (4u | uint32_t(level) << 24) : 0u) << r.what;
        run_for(*c, 1);
        EXPECT_EQ(c->form, r.taken ? uint16_t(form_state_interrupt) : uint16_t(form_nop)) << r.what;
    }
}

// T is looked at by the form's own end: set, it asks for a trace after the next instruction;
// cleared, it cannot take back the trace this instruction was started under.
TEST(StatusForms, TraceFollowsTheTBitFromTheInstructionAfterTheWrite) {
    struct row {
        const char* what;
        uint16_t opcode, imm, sr;
        uint32_t pending_before;   // what the end of the instruction before left
        uint16_t form_after;       // the form its end starts
        uint32_t pending_after;    // once that form has begun
        uint16_t form_after_next;  // the form the NOP after it starts (0: not run)
    };
    const row rows[] = {
        {"ori #$8000,sr sets T", ori_sr, 0x8000, 0x2700, 0, form_nop, 5, form_state_trace},
        {"andi #$7fff,sr clears T of a traced instruction", andi_sr, 0x7FFF, 0xA700, 5, form_state_trace, 0, 0},
        {"eori #$8000,sr clears T of a traced instruction", eori_sr, 0x8000, 0xA700, 5, form_state_trace, 0, 0},
    };
    for (const row& r : rows) {
        auto c = start({{r.opcode, r.imm}, {}, {}, r.sr});
        c->pending_form = r.pending_before;
        run_for(*c, sr_form_cycles + 1);
        EXPECT_EQ(c->form, r.form_after) << r.what;
        EXPECT_EQ(c->pending_form, r.pending_after) << r.what;
        if (!r.form_after_next) continue;
        run_for(*c, 4);
        EXPECT_EQ(c->form, r.form_after_next) << r.what;
    }
}

// The SR write switches the stack pointer at once: a stop behind the second access already has
// the user one active, and the instruction after the form reads it as A7. Neither stack pointer
// changes.
TEST(StatusForms, ClearingSSwitchesA7ToTheUserStackPointer) {
    const uint32_t usp = 0x00280100, ssp = 0x00290100;
    const uint16_t move_a7_d0 = 0x200F;  // move.l a7,d0, 4 cycles
    for (const uint16_t opcode : {andi_sr, eori_sr}) {
        const fixture f{{opcode, uint16_t(opcode == andi_sr ? 0x0700 : 0x2000), move_a7_d0}, {{0, 0}}, {}, 0x2700};
        const auto stopped = stop_behind_access(shared().bus, *shared().pristine, small_case("sr", f), 1, false);
        ASSERT_TRUE(stopped);
        EXPECT_EQ(stopped->step, 4);
        const std::string at_stop = check_fields(*stopped, {{"sr", 0x0700}, {"sp_slot", 15}, {"usp", usp}, {"ssp", ssp}});
        EXPECT_TRUE(at_stop.empty()) << std::hex << opcode << ": " << at_stop;

        auto c = start(f);
        run_for(*c, sr_form_cycles + 4 + 1);
        const std::string after = check_fields(*c, {{"sr", 0x0700}, {"sp_slot", 15}, {"d0", usp}, {"usp", usp}, {"ssp", ssp}});
        EXPECT_TRUE(after.empty()) << std::hex << opcode << ": " << after;
    }
}

}  // namespace

}  // namespace arcade_runtime
