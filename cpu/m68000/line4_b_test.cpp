// Line-4 forms beyond what the public vectors reach, and what they cannot show. Some forms appear
// there only with an address error or not at all, the PC-indexed MOVEM loads never take a long
// index, and no list is empty: those cases are built here from their accesses and cycles and run
// straight and with every kind of suspension. The vectors carry no interrupts: where each form
// samples the request is checked on the vectors themselves, and MOVE to SR against its new mask.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cpu/m68000/test_rig.h"

namespace {

using namespace m68k_test;

rig& shared() {
    static rig r;
    return r;
}

// One instruction at 0x1000 followed by a NOP (where the run ends) and a filler word, with the
// accesses it must make, in order. `user` gives the function codes of the accesses that follow.
struct builder : model {
    builder(std::string name, std::vector<uint16_t> words, uint16_t sr) : model(std::move(name), !(sr & 0x2000)) {
        for (unsigned i = 0; i < 8; ++i) regs[i] = 0x10203040u + 0x01010101u * i;
        for (unsigned i = 0; i < 7; ++i) regs[8 + i] = 0x00300000u + 0x00011000u * i;
        regs[15] = 0x00380000;
        regs[16] = 0x00390000;
        registers_to(v.initial);
        v.initial.sr = sr;
        prog = std::move(words);
        place_program();
    }
    // The registers as the case sets them; the final state starts from them.
    cpu_state& in() { return v.initial; }
    void begin() { v.final = v.initial; }
    cpu_state& out() { return v.final; }

    void memory(uint32_t address, uint8_t byte, bool final_only = false) {
        if (!final_only) v.initial.ram.emplace_back(address & 0xFFFFFF, byte);
        v.final.ram.emplace_back(address & 0xFFFFFF, byte);
    }
    void read_w(uint32_t address, uint16_t word, bool program = false) {
        memory(address, uint8_t(word >> 8));
        memory(address + 1, uint8_t(word));
        model::word("r", program ? program_fc() : data_fc(), address, word);
    }
    void read_b(uint32_t address, uint8_t byte) {
        memory(address, byte);
        model::byte("r", data_fc(), address, byte);
    }
    void write_w(uint32_t address, uint16_t word) {
        v.initial.ram.emplace_back(address & 0xFFFFFF, 0);
        v.initial.ram.emplace_back((address + 1) & 0xFFFFFF, 0);
        memory(address, uint8_t(word >> 8), true);
        memory(address + 1, uint8_t(word), true);
        model::word("w", data_fc(), address, word);
    }
    vector_case done() { return finish(fetch_address); }
};

std::vector<vector_case> uncovered_cases() {
    std::vector<vector_case> cases;
    {  // The new SR clears S: the refetch and the closing fetch are user program reads.
        builder b("move.w $8100.w,sr", {0x46F8, 0x8100}, 0x2700);
        b.begin();
        b.fetch();
        b.read_w(0xFFFF8100, 0x5BF5);
        b.idle(4);
        b.user = true;
        b.fetch_at(0x1004);
        b.fetch();
        b.out().sr = 0x0315;
        cases.push_back(b.done());
    }
    {
        builder b("move.w $0100.w,ccr user", {0x44F8, 0x0100}, 0x0700);
        b.begin();
        b.fetch();
        b.read_w(0x0100, 0xFFFF);
        b.idle(4);
        b.fetch_at(0x1004);
        b.fetch();
        b.out().sr = 0x071F;
        cases.push_back(b.done());
    }
    for (const bool long_index : {false, true}) {
        // Word index: A2's low word 0x2010 with -16; long index: all of D3 with +4. The base is
        // the extension word's address.
        const uint16_t ext = long_index ? 0x3804 : 0xA0F0;
        builder b(std::string("move.w d8(pc,xn),ccr") + (long_index ? " long" : " word"), {0x44FB, ext},
                  0xA71F);
        b.in().a[2] = 0x00342010;
        b.in().d[3] = 0x00012000;
        b.begin();
        const uint32_t ea = long_index ? 0x1002 + 4 + 0x12000 : 0x1002 - 16 + 0x2010;
        b.idle(2);
        b.fetch();
        b.read_w(ea, 0xFF0A, true);
        b.idle(4);
        b.fetch_at(0x1004);
        b.fetch();
        b.out().sr = 0xA70A;
        cases.push_back(b.done());
    }
    {  // An odd byte address reads the low lane; X survives, V and C clear.
        builder b("tst.b $8123.w", {0x4A38, 0x8123}, 0x2713);
        b.begin();
        b.fetch();
        b.read_b(0xFFFF8123, 0x80);
        b.fetch();
        b.out().sr = 0x2718;
        cases.push_back(b.done());
    }
    {  // N comes from bit 31 alone; a non-zero low word clears Z.
        builder b("tst.l $00123456.l user", {0x4AB9, 0x0012, 0x3456}, 0x0704);
        b.begin();
        b.fetch();
        b.fetch();
        b.read_w(0x123456, 0x0000);
        b.read_w(0x123458, 0x8000);
        b.fetch();
        b.out().sr = 0x0700;
        cases.push_back(b.done());
    }
    {  // D0, A0 and the active stack pointer, lowest register at the lowest address.
        builder b("movem.w d0/a0/a7,$00ff8000.l", {0x48B9, 0x8101, 0x00FF, 0x8000}, 0x2700);
        b.begin();
        b.fetch();
        b.fetch();
        b.fetch();
        b.write_w(0xFF8000, uint16_t(b.in().d[0]));
        b.write_w(0xFF8002, uint16_t(b.in().a[0]));
        b.write_w(0xFF8004, uint16_t(b.in().ssp));
        b.fetch();
        cases.push_back(b.done());
    }
    {  // Two registers of two words each and the extra read behind them.
        builder b("movem.l $8000.w,d7/a0", {0x4CF8, 0x0180, 0x8000}, 0x2700);
        b.begin();
        b.fetch();
        b.fetch();
        b.read_w(0xFF8000, 0x8765);
        b.read_w(0xFF8002, 0x4321);
        b.read_w(0xFF8004, 0x0012);
        b.read_w(0xFF8006, 0x3456);
        b.read_w(0xFF8008, 0xAAAA);
        b.fetch();
        b.out().d[7] = 0x87654321;
        b.out().a[0] = 0x00123456;
        cases.push_back(b.done());
    }
    {  // Long index on D0, which the list loads too: the address uses its value from before.
        builder b("movem.w d8(pc,d0.l),d0/d1", {0x4CBB, 0x0003, 0x0810}, 0x2700);
        b.in().d[0] = 0x00002000;
        b.begin();
        b.fetch();
        b.idle(2);
        b.fetch();
        b.read_w(0x3014, 0x8001, true);
        b.read_w(0x3016, 0x1234, true);
        b.read_w(0x3018, 0x5555, true);
        b.fetch();
        b.out().d[0] = 0xFFFF8001;
        b.out().d[1] = 0x00001234;
        cases.push_back(b.done());
    }
    {  // Index register 15 and list bit 15 are both the active (here the user) stack pointer.
        builder b("movem.l d8(pc,a7.l),a7 user", {0x4CFB, 0x8000, 0xF8FC}, 0x0700);
        b.begin();
        b.fetch();
        b.idle(2);
        b.fetch();
        b.read_w(0x381000, 0x0044, true);
        b.read_w(0x381002, 0x5566, true);
        b.read_w(0x381004, 0x7777, true);
        b.fetch();
        b.out().usp = 0x00445566;
        cases.push_back(b.done());
    }
    {  // An empty list writes nothing, so an odd address does not fault.
        builder b("movem.w <none>,(a1) odd", {0x4891, 0x0000}, 0x2700);
        b.in().a[1] = 0x00310001;
        b.begin();
        b.fetch();
        b.fetch();
        cases.push_back(b.done());
    }
    {  // An empty list still reads once, and leaves An where it was.
        builder b("movem.l (a1)+,<none>", {0x4CD9, 0x0000}, 0x2700);
        b.begin();
        b.fetch();
        b.read_w(b.in().a[1], 0x1234);
        b.fetch();
        cases.push_back(b.done());
    }
    return cases;
}

TEST(Line4_UncoveredForms, MatchTheirAccessesStraightAndSuspended) {
    for (const vector_case& v : uncovered_cases()) {
        ASSERT_TRUE(vector_built(v)) << v.name;
        const std::string diff = check_suspended(shared().bus, *shared().pristine, v);
        EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
    }
}

// Every form samples the interrupt request right before its last access (the closing fetch, or
// the write behind it), except not.l Dn and nbcd Dn, whose sample follows their closing fetch:
// a request raised while a form is stopped behind an earlier access is taken at its end, one
// raised behind the last access waits for the next instruction.
TEST(Line4_InterruptSample, FallsRightBeforeTheLastAccess) {
    const char* const operations[] = {"MOVEtoCCR", "MOVEtoSR", "NOT.b", "NOT.w", "NOT.l",   "NBCD",
                                      "SWAP",      "PEA",      "EXT.w", "EXT.l", "MOVEM.w", "MOVEM.l",
                                      "TST.b",     "TST.w",    "TST.l", "TAS"};
    auto& bus = shared().bus;
    int checked = 0;
    for (const char* op : operations) {
        std::vector<vector_case> cases;
        if (!load_vectors(testdata_dir() + "/m68000/" + op + ".json", cases)) continue;
        for (const vector_case& v : cases) {
            const uint16_t form = vector_form(v);
            bool faults = false;
            for (const auto& t : v.transactions) faults |= t.kind == "re" || t.kind == "we";
            const bool privileged = form >= form_move_w_dn_sr && form <= form_move_w_imm_sr;
            if (!vector_built(v) || faults || (privileged && !(v.initial.sr & 0x2000))) continue;
            // Level 7 is an edge: requested whatever the mask.
            const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                      [](m68000_device& c) { c.set_interrupt_line(7, true); });
            ASSERT_TRUE(run.finished) << v.name;
            const bool late = form == form_not_l_dn || form == form_nbcd_b_dn;
            for (size_t k = 0; k < run.at.size(); ++k) {
                ASSERT_NE(run.at[k].step, 0) << v.name << " did not stop behind access " << k;
                const bool taken = late || k + 1 < run.log.size();
                EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(form_state_interrupt) : end_marker)
                    << v.name << ", request behind access " << k;
                ++checked;
            }
        }
    }
    if (checked == 0) GTEST_SKIP() << "no 68000 vectors under " << testdata_dir();
}

// MOVE to SR recomputes the request against its new mask before its closing fetch samples it.
TEST(MOVE_to_SR_Interrupts, TheNewMaskDecidesWhetherAnAssertedLevelIsTaken) {
    struct row {
        uint16_t sr_before, sr_after;
        bool taken;
    } rows[] = {
        {0x2700, 0x2300, true},   // unmasked by the move
        {0x2700, 0x2400, false},  // level 4 is not above mask 4
        {0x2300, 0x2700, false},  // masked by the move before it could be taken
        {0x2300, 0x0000, true},   // and into user mode
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        builder b("move.w #imm,sr", {0x46FC, r.sr_after}, r.sr_before);
        b.begin();
        const vector_case v = b.done();
        auto c = prepare(bus, *shared().pristine, v);
        c->set_interrupt_line(4, true);
        c->icount = 1000;
        (c.get()->*m68000_device::start_handlers[c->form])();
        EXPECT_EQ(c->sr, r.sr_after) << std::hex << r.sr_before << " -> " << r.sr_after;
        EXPECT_EQ(c->sp_slot, (r.sr_after & 0x2000) ? 16u : 15u);
        EXPECT_EQ(c->form, r.taken ? uint16_t(form_state_interrupt) : end_marker)
            << std::hex << r.sr_before << " -> " << r.sr_after;
    }
}

}  // namespace
