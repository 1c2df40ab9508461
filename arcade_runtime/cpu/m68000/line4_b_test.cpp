// Line-4 forms beyond what the public vectors reach, and what they cannot show. Some forms appear
// there only with an address error or not at all, the PC-indexed MOVEM loads never take a long
// index, and no list is empty: those cases are built here from their accesses and cycles and run
// straight and with every kind of suspension. The vectors carry no interrupts: where each form
// samples the request is checked on the vectors themselves, and MOVE to SR against its new mask.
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
        start_form(*c, c->form);
        EXPECT_EQ(c->sr, r.sr_after) << std::hex << r.sr_before << " -> " << r.sr_after;
        EXPECT_EQ(c->sp_slot, (r.sr_after & 0x2000) ? 16u : 15u);
        EXPECT_EQ(c->form, r.taken ? uint16_t(form_state_interrupt) : end_marker)
            << std::hex << r.sr_before << " -> " << r.sr_after;
    }
}

// The step each form saves behind each of its accesses, in bus order, for a budget ending there
// (a retry saves the odd step of the same pair). The fetch after a long index word takes the pair
// past the form's other accesses, the accesses after it keeping their numbers; every store or
// load of a MOVEM list takes its form's one pair (two for a long register) whatever the register.
TEST(Line4_SavedSteps, FollowTheStepPlans) {
    struct row {
        const char* what;
        fixture f;
        std::vector<uint16_t> steps;
    };
    const uint32_t a0 = 0x3000;
    const row rows[] = {
        {"move.w d0,ccr", {{0x44C0}}, {2, 4}},
        {"move.w d8(a0,d1.l),ccr", {{0x44F0, 0x1802}, {{8, a0}}}, {10, 4, 6, 8}},
        {"move.w abs.l,sr", {{0x46F9, 0x0000, 0x3000}}, {2, 4, 6, 8, 10}},
        {"move.w #imm,sr", {{0x46FC, 0x2700}}, {2, 4, 6}},
        {"not.w d8(a0,d1.l)", {{0x4670, 0x1802}, {{8, a0}}}, {10, 4, 6, 8}},
        {"not.l (a0)", {{0x4690}, {{8, a0}}}, {2, 4, 6, 8, 10}},
        {"not.l d0", {{0x4680}}, {2}},
        {"nbcd -(a0)", {{0x4820}, {{8, a0}}}, {2, 4, 6}},
        {"swap d0", {{0x4840}}, {2}},
        {"pea d8(pc,d1.l)", {{0x487B, 0x1802}}, {10, 4, 6, 8}},
        {"pea abs.l", {{0x4879, 0x0012, 0x3456}}, {2, 4, 6, 8, 10}},
        {"tst.b d8(a0,d1.l)", {{0x4A30, 0x1802}, {{8, a0}}}, {8, 4, 6}},
        {"tst.l d8(a0,d1.l)", {{0x4AB0, 0x1802}, {{8, a0}}}, {10, 4, 6, 8}},
        {"tst.l abs.l", {{0x4AB9, 0x0000, 0x3000}}, {2, 4, 6, 8, 10}},
        {"movem.w d0/d1,(a0)", {{0x4890, 0x0003}, {{8, a0}}}, {2, 4, 4, 6}},
        {"movem.l d0/d1,-(a0)", {{0x48E0, 0xC000}, {{8, a0}}}, {2, 4, 6, 4, 6, 8}},
        {"movem.w d0,d8(a0,d1.l)", {{0x48B0, 0x0001, 0x1802}, {{8, a0}}}, {2, 10, 6, 8}},
        {"movem.l d0,abs.l", {{0x48F9, 0x0001, 0x0000, 0x3000}}, {2, 4, 6, 8, 10, 12}},
        {"movem.w (a0)+,d0/d1", {{0x4C98, 0x0003}, {{8, a0}}}, {2, 4, 6, 6, 8}},
        {"movem.l d8(a0,d1.l),d0", {{0x4CF0, 0x0001, 0x1802}, {{8, a0}}}, {2, 14, 6, 8, 10, 12}},
        {"movem.w d8(pc,d1.l),d0", {{0x4CBB, 0x0001, 0x1802}}, {2, 12, 6, 8, 10}},
        {"movem.l abs.l,d0/d1", {{0x4CF9, 0x0003, 0x0000, 0x3000}}, {2, 4, 6, 8, 10, 12, 10, 12, 14}},
        {"movem.l (a0),<none>", {{0x4CD0, 0x0000}, {{8, a0}}}, {2, 4, 10}},
    };
    for (const row& r : rows) {
        const vector_case v = small_case(r.what, r.f);
        const std::string diff = check_saved_steps(shared().bus, *shared().pristine, v, r.steps);
        EXPECT_TRUE(diff.empty()) << r.what << ": " << diff;
    }
}

// What each form holds behind each of its accesses (from 1 in bus order; 0: at its end), as the
// steps before that point leave it. The opcode is at 0x1000, its extension words follow, then
// the next opcode (0x4E71) and the word after it (0x5A5A): P is 0x1002 and F the closing fetch's
// address. A stop shows the access made and nothing of the step after it: the word read is in
// bus_data only.
TEST(Line4_Latches, AtEachStopAsTheStepsLeaveThem) {
    const auto at = [](const char* what, const fixture& f, unsigned access, uint16_t step,
                       std::vector<latch_value> latches) {
        return latch_stop{small_case(what, f), access, step, std::move(latches)};
    };
    // move.w d16(a1),ccr: the operand read, the CCR step (4 internal cycles), the next opcode read
    // again at F - 2 and the closing fetch at F = 0x1006.
    const fixture ccr{{0x44E9, 0xFFF0}, {{9, 0x3000}}, {{0x2FF0, 0xFF0A}}, 0x2715};
    // move.w #imm,sr clearing S: the user stack pointer is active from the SR step on.
    const fixture sr_imm{{0x46FC, 0x071F}, {}, {}, 0x2700};
    // move.w (a7)+,sr pops from the supervisor stack before the new SR clears S.
    const fixture sr_pop{{0x46DF}, {}, {{0x00290100, 0x0700}}, 0x2700};
    // not.l -(a2): high word 0x1234 read first, low word 0xFFFF, whose complement is 0.
    const fixture not_l{{0x46A2}, {{10, 0x3008}}, {{0x3004, 0x1234}, {0x3006, 0xFFFF}}, 0x2713};
    // not.l d3: the low word and SR before the closing fetch, the high word behind it.
    const fixture not_l_dn{{0x4683}, {{3, 0xFFFF1234}}, {}, 0x2704};
    // not.b (a1) at an odd address: the low lane, the whole word in data_in.
    const fixture not_b{{0x4611}, {{9, 0x3001}}, {{0x3000, 0x775A}}, 0x2715};
    // nbcd (a1): 0 - 0x45 - X = 0x54 with X, C and V; Z cleared.
    const fixture nbcd{{0x4811}, {{9, 0x3000}}, {{0x3000, 0x4511}}, 0x2714};
    // nbcd d2: 0 - 0x01 = 0x99, the register's byte written behind the closing fetch.
    const fixture nbcd_dn{{0x4802}, {{2, 0x12345601}}, {}, 0x2704};
    const fixture swap{{0x4844}, {{4, 0x12340000}}, {}, 0x271F};
    const fixture ext_w{{0x4885}, {{5, 0x12345680}}, {}, 0x2713};
    const fixture ext_l{{0x48C6}, {{6, 0xFFFF0000}}, {}, 0x2719};
    // pea d16(a3) with -2: the displacement rides in alu_result across its fetch.
    const fixture pea_disp{{0x486B, 0xFFFE}, {{11, 0x00123456}}, {}, 0x2713};
    const fixture pea_absl{{0x4879, 0x8012, 0x3456}, {}, {}, 0x2713};
    // tst.l (a4)+: a zero high word and a non-zero low word; a4 steps after the first read.
    const fixture tst_l{{0x4A9C}, {{12, 0x3010}}, {{0x3010, 0x0000}, {0x3012, 0x0001}}, 0x271B};
    const fixture tst_w{{0x4A65}, {{13, 0x3022}}, {{0x3020, 0x8000}}, 0x2700};
    // tst.b d8(a0,d1.l) at an odd address: alu_result keeps the whole word the bus returned.
    const fixture tst_b{{0x4A30, 0x1805}, {{1, 0x00010000}, {8, 0x3000}}, {{0x13004, 0x12FF}}, 0x2700};
    const fixture tas{{0x4AD1}, {{9, 0x3031}}, {{0x3030, 0x6600}}, 0x2713};
    // move.w d16(pc),sr: the operand read goes through program space; the base is P.
    const fixture sr_pc{{0x46FA, 0x0100}, {}, {{0x1102, 0x2704}}, 0x2700};
    // move.w d0,sr: the next opcode is read again at P itself.
    const fixture sr_dn{{0x46C0}, {{0, 0x12342015}}, {}, 0x2700};
    // pea (a7) pushes the stack pointer as it was before the push.
    const fixture pea_sp{{0x4857}, {}, {}, 0x2700};
    const fixture pea_absw{{0x4878, 0x8000}, {}, {}, 0x2700};
    const fixture tst_b_dn{{0x4A00}, {{0, 0x12340100}}, {}, 0x2713};
    const fixture tst_l_dn{{0x4A80}, {{0, 0x0000FFFF}}, {}, 0x2713};
    const fixture tst_absl{{0x4AB9, 0x0012, 0x3456}, {}, {{0x123456, 0x8000}, {0x123458, 0x0000}}, 0x2700};
    // The same behind tst.w $abcc.w, which leaves its address in temp_address: the first address
    // word replaces only the high half.
    const fixture tst_absl_after{{0x4A78, 0xABCC, 0x4AB9, 0x0012, 0x3456},
                                 {},
                                 {{0xFFABCC, 0x0001}, {0x123456, 0x8000}, {0x123458, 0x0000}},
                                 0x2700};
    const fixture tas_dn{{0x4AC7}, {{7, 0x12345600}}, {}, 0x2700};
    const std::vector<latch_stop> rows = {
        at("move.w d16(a1),ccr", ccr, 1, 2,
           {{"bus_address", 0x1004}, {"access_status", 0x12}, {"pc", 0x1002}, {"sr", 0x2715}}),
        at("move.w d16(a1),ccr", ccr, 2, 4,
           {{"bus_address", 0x2FF0}, {"access_status", 0x11}, {"pc", 0x1002}, {"prefetch", 0x4E71},
            {"data_in", 0x4E71}, {"bus_data", 0xFF0A}, {"sr", 0x2715}}),
        at("move.w d16(a1),ccr", ccr, 3, 6,
           {{"sr", 0x270A}, {"alu_flags", 0x270A}, {"data_in", 0xFF0A}, {"pc", 0x1004},
            {"bus_address", 0x1004}, {"address_unit", 0x1006}, {"access_status", 0x12},
            {"decoded_opcode", 0x44E9}}),
        at("move.w d16(a1),ccr", ccr, 4, 8,
           {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"prefetch", 0x4E71}, {"pc", 0x1006},
            {"bus_address", 0x1006}, {"address_unit", 0x1008}, {"sr", 0x270A}}),
        at("move.w #imm,sr", sr_imm, 1, 2,
           {{"temp_data", 0x071F}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"sr", 0x2700}, {"sp_slot", 16}}),
        at("move.w #imm,sr", sr_imm, 2, 4,
           {{"sr", 0x071F}, {"alu_flags", 0x071F}, {"sp_slot", 15}, {"pc", 0x1004}, {"bus_address", 0x1004},
            {"address_unit", 0x1006}, {"decoded_opcode", 0x46FC}}),
        at("move.w #imm,sr", sr_imm, 3, 6,
           {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006}, {"address_unit", 0x1008}}),
        at("move.w (a7)+,sr", sr_pop, 1, 2,
           {{"ssp", 0x00290102}, {"bus_address", 0x00290100}, {"pc", 0x1002}, {"sp_slot", 16}}),
        at("move.w (a7)+,sr", sr_pop, 2, 4,
           {{"sr", 0x0700}, {"sp_slot", 15}, {"ssp", 0x00290102}, {"usp", 0x00280100}, {"pc", 0x1002},
            {"bus_address", 0x1002}, {"address_unit", 0x1004}}),
        at("not.l -(a2)", not_l, 1, 2,
           {{"a2", 0x3004}, {"pc", 0x1002}, {"bus_address", 0x3004}, {"access_status", 0x11},
            {"sr", 0x2713}}),
        at("not.l -(a2)", not_l, 2, 4,
           {{"alu_operand", 0x1234}, {"data_in", 0x1234}, {"bus_address", 0x3006}, {"pc", 0x1002}}),
        // The low half is in SR until the high half merges behind the closing fetch.
        at("not.l -(a2)", not_l, 3, 6,
           {{"sr", 0x2714}, {"alu_flags", 0x04}, {"alu_result", 0x0000}, {"alu_operand", 0x1234},
            {"data_in", 0xFFFF}, {"ir", 0x4E71}, {"decoded_opcode", 0x46A2}, {"pc", 0x1004},
            {"bus_address", 0x1004}}),
        at("not.l -(a2)", not_l, 4, 8,
           {{"data_out", 0x0000}, {"alu_result", 0xEDCB}, {"alu_flags", 0x08}, {"sr", 0x2718},
            {"bus_address", 0x3006}, {"access_status", 0x01}, {"decoded_opcode", 0x46A2},
            {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}}),
        at("not.l -(a2)", not_l, 5, 10,
           {{"data_out", 0xEDCB}, {"bus_address", 0x3004}, {"decoded_opcode", 0x4E71}, {"pc", 0x1004},
            {"address_unit", 0x1006}, {"a2", 0x3004}}),
        at("not.l d3", not_l_dn, 1, 2,
           {{"d3", 0xFFFFEDCB}, {"alu_result", 0x0000}, {"alu_flags", 0x04}, {"sr", 0x2700}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4683}, {"pc", 0x1004}}),
        at("not.l d3", not_l_dn, 0, 0, {{"d3", 0x0000EDCB}, {"decoded_opcode", 0x4E71}, {"alu_flags", 0x04}}),
        at("not.b (a1)", not_b, 1, 2, {{"bus_address", 0x3001}, {"bus_data", 0x775A}, {"sr", 0x2715}}),
        at("not.b (a1)", not_b, 2, 4,
           {{"data_in", 0x775A}, {"alu_result", 0x00A5}, {"alu_flags", 0x08}, {"sr", 0x2718},
            {"ir", 0x4E71}, {"decoded_opcode", 0x4611}, {"pc", 0x1004}, {"bus_address", 0x1004}}),
        at("not.b (a1)", not_b, 3, 6,
           {{"data_out", 0xA5A5}, {"bus_address", 0x3001}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"prefetch", 0x5A5A}}),
        at("nbcd (a1)", nbcd, 1, 2, {{"bus_data", 0x0045}, {"bus_address", 0x3000}, {"sr", 0x2714}}),
        // The effective address waits in address_unit across the closing fetch.
        at("nbcd (a1)", nbcd, 2, 4,
           {{"data_in", 0x0045}, {"alu_result", 0xFF54}, {"alu_flags", 0x13}, {"sr", 0x2713},
            {"ir", 0x4E71}, {"decoded_opcode", 0x4811}, {"pc", 0x1004}, {"bus_address", 0x1004},
            {"address_unit", 0x3000}, {"temp_address", 0x3000}}),
        at("nbcd (a1)", nbcd, 3, 6,
           {{"data_out", 0x5454}, {"bus_address", 0x3000}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}}),
        at("nbcd d2", nbcd_dn, 1, 2,
           {{"d2", 0x12345601}, {"alu_result", 0xFF99}, {"alu_flags", 0x19}, {"sr", 0x2719}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4802}}),
        at("nbcd d2", nbcd_dn, 0, 0, {{"d2", 0x12345699}, {"alu_flags", 0x19}}),
        // SWAP, EXT: the register, SR and the sample all before the closing fetch.
        at("swap d4", swap, 1, 2,
           {{"d4", 0x00001234}, {"sr", 0x2710}, {"alu_flags", 0x14}, {"alu_result", 0x0000}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}),
        at("ext.w d5", ext_w, 1, 2,
           {{"d5", 0x1234FF80}, {"sr", 0x2718}, {"alu_flags", 0x08}, {"alu_result", 0xFF80}}),
        at("ext.l d6", ext_l, 1, 2,
           {{"d6", 0x00000000}, {"sr", 0x2714}, {"alu_flags", 0x14}, {"alu_result", 0x0000}}),
        at("pea d16(a3)", pea_disp, 1, 2,
           {{"alu_result", 0xFFFE}, {"alu_flags", 0x13}, {"pc", 0x1002}, {"bus_address", 0x1004}}),
        at("pea d16(a3)", pea_disp, 2, 4,
           {{"temp_address", 0x00123454}, {"alu_result", 0x3454}, {"alu_flags", 0x10},
            {"address_unit", 0x002900FC}, {"ssp", 0x00290100}, {"pc", 0x1006}, {"bus_address", 0x1006},
            {"ir", 0x4E71}, {"decoded_opcode", 0x486B}, {"sr", 0x2713}}),
        at("pea d16(a3)", pea_disp, 3, 6,
           {{"ssp", 0x002900FC}, {"bus_address", 0x002900FC}, {"data_out", 0x0012}, {"access_status", 0x01},
            {"decoded_opcode", 0x486B}, {"prefetch", 0x5A5A}, {"pc", 0x1006}}),
        at("pea d16(a3)", pea_disp, 4, 8,
           {{"bus_address", 0x002900FE}, {"data_out", 0x3454}, {"decoded_opcode", 0x4E71},
            {"address_unit", 0x1008}}),
        at("pea abs.l", pea_absl, 1, 2,
           {{"temp_address", 0x80120000}, {"pc", 0x1002}, {"bus_address", 0x1004}, {"prefetch", 0x8012},
            {"bus_data", 0x3456}}),
        at("pea abs.l", pea_absl, 2, 4,
           {{"temp_address", 0x80123456}, {"pc", 0x1006}, {"bus_address", 0x1006},
            {"address_unit", 0x002900FC}, {"data_in", 0x3456}, {"prefetch", 0x8012}, {"ssp", 0x00290100}}),
        at("pea abs.l", pea_absl, 3, 6,
           {{"ssp", 0x002900FC}, {"data_out", 0x8012}, {"bus_address", 0x002900FC}, {"prefetch", 0x4E71},
            {"pc", 0x1006}}),
        at("pea abs.l", pea_absl, 4, 8,
           {{"data_out", 0x3456}, {"bus_address", 0x002900FE}, {"decoded_opcode", 0x4879}}),
        at("pea abs.l", pea_absl, 5, 10,
           {{"pc", 0x1008}, {"bus_address", 0x1008}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71},
            {"address_unit", 0x100A}, {"alu_flags", 0x13}, {"alu_result", 0x0000}}),
        at("tst.l (a4)+", tst_l, 1, 2,
           {{"a4", 0x3010}, {"bus_address", 0x3010}, {"pc", 0x1002}, {"sr", 0x271B}}),
        at("tst.l (a4)+", tst_l, 2, 4,
           {{"a4", 0x3014}, {"alu_operand", 0x0000}, {"data_in", 0x0000}, {"bus_address", 0x3012}}),
        at("tst.l (a4)+", tst_l, 3, 6,
           {{"sr", 0x2710}, {"alu_flags", 0x14}, {"alu_result", 0x0000}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006},
            {"data_in", 0x0001}}),
        at("tst.w -(a5)", tst_w, 1, 2, {{"a5", 0x3020}, {"pc", 0x1004}, {"bus_address", 0x3020}}),
        at("tst.w -(a5)", tst_w, 2, 4,
           {{"sr", 0x2708}, {"alu_flags", 0x08}, {"alu_result", 0x8000}, {"pc", 0x1004},
            {"address_unit", 0x1006}, {"decoded_opcode", 0x4E71}}),
        at("tst.b d8(a0,d1.l)", tst_b, 1, 8, {{"pc", 0x1002}, {"bus_address", 0x1004}}),
        at("tst.b d8(a0,d1.l)", tst_b, 2, 4,
           {{"bus_address", 0x13005}, {"access_status", 0x11}, {"prefetch", 0x4E71}, {"bus_data", 0x12FF}}),
        at("tst.b d8(a0,d1.l)", tst_b, 3, 6,
           {{"alu_result", 0x12FF}, {"alu_flags", 0x08}, {"sr", 0x2708}, {"data_in", 0x12FF},
            {"pc", 0x1006}}),
        // TAS: a budget ending at the read still lets the write follow; the stop is behind it.
        at("tas (a1)", tas, 1, 4,
           {{"bus_address", 0x3031}, {"access_status", 0x01}, {"data_out", 0x8080}, {"data_in", 0x6600},
            {"alu_result", 0x6600}, {"alu_flags", 0x14}, {"sr", 0x2714}, {"pc", 0x1004},
            {"decoded_opcode", 0x4AD1}}),
        at("tas (a1)", tas, 2, 4, {{"data_out", 0x8080}, {"sr", 0x2714}, {"temp_address", 0x3031}}),
        at("tas (a1)", tas, 3, 6,
           {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004},
            {"address_unit", 0x1006}}),
        at("move.w d16(pc),sr", sr_pc, 2, 4,
           {{"bus_address", 0x1102}, {"access_status", 0x12}, {"pc", 0x1002}, {"bus_data", 0x2704},
            {"sr", 0x2700}}),
        at("move.w d16(pc),sr", sr_pc, 3, 6,
           {{"sr", 0x2704}, {"alu_flags", 0x2704}, {"data_in", 0x2704}, {"pc", 0x1004},
            {"bus_address", 0x1004}, {"address_unit", 0x1006}}),
        at("move.w d0,sr", sr_dn, 1, 2,
           {{"sr", 0x2015}, {"alu_flags", 0x2015}, {"pc", 0x1002}, {"bus_address", 0x1002},
            {"address_unit", 0x1004}, {"decoded_opcode", 0x46C0}}),
        at("move.w d0,sr", sr_dn, 2, 4,
           {{"ir", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}),
        at("pea (a7)", pea_sp, 1, 2,
           {{"temp_address", 0x00290100}, {"alu_result", 0x0100}, {"alu_flags", 0x00},
            {"address_unit", 0x002900FC}, {"ssp", 0x00290100}, {"pc", 0x1004}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4857}}),
        at("pea (a7)", pea_sp, 2, 4,
           {{"ssp", 0x002900FC}, {"data_out", 0x0029}, {"bus_address", 0x002900FC}}),
        at("pea (a7)", pea_sp, 3, 6,
           {{"data_out", 0x0100}, {"bus_address", 0x002900FE}, {"decoded_opcode", 0x4E71}}),
        at("pea abs.w", pea_absw, 1, 2,
           {{"temp_address", 0xFFFF8000}, {"address_unit", 0x002900FC}, {"pc", 0x1004},
            {"bus_address", 0x1004}, {"alu_flags", 0x00}, {"alu_result", 0x0000}}),
        at("pea abs.w", pea_absw, 2, 4,
           {{"ssp", 0x002900FC}, {"data_out", 0xFFFF}, {"decoded_opcode", 0x4878}}),
        at("pea abs.w", pea_absw, 3, 6,
           {{"data_out", 0x8000}, {"bus_address", 0x002900FE}, {"decoded_opcode", 0x4878}}),
        at("pea abs.w", pea_absw, 4, 8,
           {{"pc", 0x1006}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x1008}}),
        at("tst.b d0", tst_b_dn, 1, 2,
           {{"sr", 0x2714}, {"alu_flags", 0x14}, {"alu_result", 0x0100}, {"decoded_opcode", 0x4E71}}),
        // N from bit 31 and Z over the whole register in SR; alu_flags and alu_result of the high word.
        at("tst.l d0", tst_l_dn, 1, 2, {{"sr", 0x2710}, {"alu_flags", 0x14}, {"alu_result", 0x0000}}),
        at("tst.l abs.l", tst_absl, 1, 2,
           {{"temp_address", 0x00120000}, {"pc", 0x1002}, {"prefetch", 0x0012}}),
        at("tst.l abs.l", tst_absl, 2, 4,
           {{"temp_address", 0x00123456}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"data_in", 0x3456},
            {"prefetch", 0x0012}}),
        at("tst.w abs.w; tst.l abs.l", tst_absl_after, 4, 2,
           {{"form", form_tst_l_absl}, {"temp_address", 0x0012ABCC}, {"pc", 0x1006},
            {"bus_address", 0x1008}}),
        at("tst.l abs.l", tst_absl, 3, 6, {{"bus_address", 0x123456}, {"pc", 0x1006}, {"prefetch", 0x4E71}}),
        at("tst.l abs.l", tst_absl, 4, 8,
           {{"alu_operand", 0x8000}, {"bus_address", 0x123458}, {"sr", 0x2700}}),
        at("tst.l abs.l", tst_absl, 5, 10,
           {{"sr", 0x2708}, {"alu_flags", 0x08}, {"alu_result", 0x8000}, {"pc", 0x1008},
            {"address_unit", 0x100A}}),
        at("tas d7", tas_dn, 1, 2,
           {{"d7", 0x12345680}, {"sr", 0x2704}, {"alu_flags", 0x04}, {"alu_result", 0x5600},
            {"decoded_opcode", 0x4E71}}),
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");

    // TST and TAS keep the operand's address in the address unit over the fetch behind the
    // extension words and a long's low-word address there over its first read; temp_address is
    // theirs only in the absolute modes (and TAS's from the read on), so on a rig with marked
    // latches the displaced and indexed modes leave its mark. a0 = 0x3000, d1 = 0x10; stopped by
    // the budget, by a retry and through a saved state.
    const uint32_t mark = 0xA5A5C3C3;
    const auto ea_case = [](std::vector<uint16_t> words, uint32_t a0 = 0x3000) {
        return fixture{std::move(words), {{1, 0x10}, {8, a0}}, {}, 0x2700};
    };
    const std::vector<latch_stop> addressed = {
        at("tst.b d16(a0)", ea_case({0x4A28, 0x0010}), 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1002}, {"address_unit", 0x3010}, {"temp_address", mark}}),
        at("tst.b d16(a0)", ea_case({0x4A28, 0x0010}), 2, 4,
           {{"bus_address", 0x3010}, {"address_unit", 0x1006}, {"temp_address", mark}}),
        at("tst.b d16(a0)", ea_case({0x4A28, 0x0010}), 0, 0, {{"address_unit", 0x1008}, {"temp_address", mark}}),
        at("tst.w d8(a0,d1.w)", ea_case({0x4A70, 0x1004}), 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1002}, {"address_unit", 0x3014}, {"temp_address", mark}}),
        at("tst.w d8(a0,d1.w)", ea_case({0x4A70, 0x1004}), 2, 4,
           {{"bus_address", 0x3014}, {"address_unit", 0x1006}, {"temp_address", mark}}),
        at("tst.w abs.w", ea_case({0x4A78, 0x2000}), 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}),
        at("tst.b abs.l", ea_case({0x4A39, 0x0000, 0x2001}), 2, 4,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x2001}, {"temp_address", 0x2001}}),
        at("tst.l (a0)", ea_case({0x4A90}), 1, 2, {{"bus_address", 0x3000}, {"address_unit", 0x3002}}),
        at("tst.l (a0)+", ea_case({0x4A98}), 1, 2,
           {{"bus_address", 0x3000}, {"address_unit", 0x3002}, {"a0", 0x3000}}),
        at("tst.l -(a0)", ea_case({0x4AA0}, 0x3004), 1, 2,
           {{"bus_address", 0x3000}, {"address_unit", 0x3002}, {"a0", 0x3000}, {"pc", 0x1002}}),
        at("tst.l d16(a0)", ea_case({0x4AA8, 0x0010}), 1, 2,
           {{"bus_address", 0x1004}, {"address_unit", 0x3010}, {"temp_address", mark}}),
        at("tst.l d16(a0)", ea_case({0x4AA8, 0x0010}), 2, 4,
           {{"bus_address", 0x3010}, {"address_unit", 0x3012}, {"temp_address", mark}}),
        at("tst.l d16(a0)", ea_case({0x4AA8, 0x0010}), 3, 6,
           {{"bus_address", 0x3012}, {"address_unit", 0x1006}, {"temp_address", mark}}),
        at("tst.l d8(a0,d1.l)", ea_case({0x4AB0, 0x1804}), 1, 10,
           {{"bus_address", 0x1004}, {"address_unit", 0x3014}, {"temp_address", mark}}),
        at("tst.l d8(a0,d1.l)", ea_case({0x4AB0, 0x1804}), 2, 4,
           {{"bus_address", 0x3014}, {"address_unit", 0x3016}}),
        at("tst.l abs.w", ea_case({0x4AB8, 0x2000}), 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}),
        at("tst.l abs.w", ea_case({0x4AB8, 0x2000}), 2, 4,
           {{"bus_address", 0x2000}, {"address_unit", 0x2002}, {"temp_address", 0x2000}}),
        at("tst.l abs.l", ea_case({0x4AB9, 0x0000, 0x2000}), 2, 4,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}),
        at("tst.l abs.l", ea_case({0x4AB9, 0x0000, 0x2000}), 3, 6,
           {{"bus_address", 0x2000}, {"address_unit", 0x2002}}),
        // TAS: behind the fetch only, as a stop behind its read falls behind its write.
        at("tas d16(a0)", ea_case({0x4AE8, 0x0010}), 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1002}, {"address_unit", 0x3010}, {"temp_address", mark}}),
        at("tas d8(a0,d1.w)", ea_case({0x4AF0, 0x1004}), 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1002}, {"address_unit", 0x3014}, {"temp_address", mark}}),
        at("tas abs.w", ea_case({0x4AF8, 0x2000}), 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}),
        at("tas abs.l", ea_case({0x4AF9, 0x0000, 0x2000}), 2, 4,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}),
    };
    static marked_rig marked;
    EXPECT_EQ(check_stops_every_way(marked.bus, *marked.pristine, addressed), "");
}

// TAS asked for a retry: at the read nothing is written or merged yet; at the write the byte and
// the flags are there once already, and the unit starts again from the read. Either way the
// read's redo step is saved and the write's redo step never.
TEST(TAS_Unit, ARetryAtEitherAccessGoesBackToTheRead) {
    const vector_case v = small_case("tas (a1)", {{0x4AD1}, {{9, 0x3031}}, {{0x3030, 0x6600}}, 0x2713});
    struct row {
        size_t k;
        std::vector<latch_value> want;
    } rows[] = {
        {0, {{"step", 1}, {"bus_address", 0x3031}, {"access_status", 0x11}, {"sr", 0x2713},
             {"alu_flags", 0x13}}},
        {1, {{"step", 1}, {"bus_address", 0x3031}, {"access_status", 0x01}, {"sr", 0x2714},
             {"data_out", 0x8080}}},
    };
    for (const row& r : rows) {
        const auto c = stop_behind_access(shared().bus, *shared().pristine, v, r.k, true);
        ASSERT_TRUE(c);
        EXPECT_EQ(check_fields(*c, r.want), "") << "retry at access " << r.k + 1;
    }
    // abs.l: the two extension fetches stop as usual, the unit behind its write (or at the read on
    // a retry), then the closing fetch.
    const vector_case absl = small_case("tas abs.l", {{0x4AF9, 0x0000, 0x3030}, {}, {{0x3030, 0x7F00}}});
    const uint16_t budget[] = {2, 4, 8, 8, 10}, retry[] = {1, 3, 5, 5, 9};
    for (size_t k = 0; k < 5; ++k) {
        for (const bool r : {false, true}) {
            const auto c = stop_behind_access(shared().bus, *shared().pristine, absl, k, r);
            ASSERT_TRUE(c) << k;
            EXPECT_EQ(c->step, r ? retry[k] : budget[k])
                << "tas abs.l, access " << k + 1 << (r ? " retry" : "");
        }
    }
}

// MOVEM: the list position lives in the latches, not the step. Behind a store: the register
// selected for it (movem_register) and the list left after that selection (movem_mask), the
// last-register mark, the word and its address, and the next address in address_unit; -(An)
// keeps each write's address in temp_address for An. Behind a load: the register the word read
// before it went into (already written, a long one half), the address of the read that began
// the register (temp_address, the (An)+ value) and the next read's address.
TEST(MOVEM_Latches, BetweenRegistersTheLatchesCarryTheList) {
    const auto at = [](const char* what, const fixture& f, unsigned access, uint16_t step,
                       std::vector<latch_value> latches) {
        return latch_stop{small_case(what, f), access, step, std::move(latches)};
    };
    const fixture w_ind{{0x4892, 0x8201}, {{0, 0x11112222}, {9, 0x33334444}, {10, 0x3040}}};
    // Reversed list under -(An): bit 2 is A5, bit 14 is D1; A5 first, low word first.
    const fixture l_predec{{0x48E2, 0x4004}, {{1, 0x11112222}, {13, 0x55556666}, {10, 0x3060}}};
    // d8 = -16 plus D4's low word 0x20: the displacement byte's flags and value stay behind.
    const fixture l_index{
        {0x48F3, 0x0004, 0x40F0}, {{2, 0x22223333}, {4, 0x12340020}, {11, 0x3080}}, {}, 0x2715};
    const fixture w_absl{{0x48B9, 0x0001, 0x0012, 0x30A0}, {{0, 0x0000BEEF}}};
    const fixture empty_odd{{0x4891, 0x0000}, {{9, 0x00310001}}};
    // Loads. A2 is in its own (An)+ list: loaded, then replaced by the address of the extra read.
    const fixture w_post{{0x4C9A, 0x0601},
                         {{10, 0x30C0}},
                         {{0x30C0, 0x8001}, {0x30C2, 0x1234}, {0x30C4, 0xFFFE}, {0x30C6, 0x7777}}};
    const fixture l_disp{{0x4CEB, 0x1002, 0xFFF8},
                         {{1, 0xAAAABBBB}, {12, 0xCCCCDDDD}, {11, 0x30E8}},
                         {{0x30E0, 0x1111}, {0x30E2, 0x2222}, {0x30E4, 0x4444}, {0x30E6, 0x5555},
                          {0x30E8, 0x9999}}};
    // Long index through D0, PC-relative: the base is the index word's address, 0x1004.
    const fixture w_pcindex{
        {0x4CBB, 0x0002, 0x0810}, {{0, 0x00002000}}, {{0x3014, 0x8001}, {0x3016, 0x1234}}, 0x2711};
    const fixture l_absl{
        {0x4CF9, 0x0001, 0xFF00, 0x3100}, {}, {{0x3100, 0x1357}, {0x3102, 0x2468}, {0x3104, 0xAAAA}}};
    const fixture l_empty{{0x4CD9, 0x0000}, {{9, 0x3120}}, {{0x3120, 0x1234}}};
    const std::vector<latch_stop> rows = {
        at("movem.w d0/a1/a7,(a2)", w_ind, 1, 2,
           {{"movem_mask", 0x8201}, {"step_condition", 0}, {"pc", 0x1006}, {"address_unit", 0x3040},
            {"movem_register", 0}, {"bus_address", 0x1004}}),
        at("movem.w d0/a1/a7,(a2)", w_ind, 2, 4,
           {{"movem_register", 0}, {"movem_mask", 0x8200}, {"step_condition", 0}, {"bus_address", 0x3040},
            {"data_out", 0x2222}, {"address_unit", 0x3042}, {"access_status", 0x01}, {"prefetch", 0x4E71}}),
        at("movem.w d0/a1/a7,(a2)", w_ind, 3, 4,
           {{"movem_register", 9}, {"movem_mask", 0x8000}, {"step_condition", 0}, {"bus_address", 0x3042},
            {"data_out", 0x4444}, {"address_unit", 0x3044}}),
        at("movem.w d0/a1/a7,(a2)", w_ind, 4, 4,
           {{"movem_register", 16}, {"movem_mask", 0}, {"step_condition", 1}, {"bus_address", 0x3044},
            {"data_out", 0x0100}, {"address_unit", 0x3046}}),
        at("movem.w d0/a1/a7,(a2)", w_ind, 5, 6,
           {{"movem_register", 0}, {"movem_mask", 0}, {"step_condition", 1}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4E71}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1008},
            {"a2", 0x3040}}),
        at("movem.l d1/a5,-(a2)", l_predec, 1, 2,
           {{"temp_address", 0x3060}, {"address_unit", 0x305E}, {"movem_mask", 0x4004},
            {"step_condition", 0}, {"pc", 0x1006}}),
        at("movem.l d1/a5,-(a2)", l_predec, 2, 4,
           {{"movem_register", 13}, {"movem_mask", 0x4000}, {"step_condition", 0}, {"bus_address", 0x305E},
            {"temp_address", 0x305E}, {"address_unit", 0x305C}, {"data_out", 0x6666}, {"a2", 0x3060}}),
        at("movem.l d1/a5,-(a2)", l_predec, 3, 6,
           {{"movem_register", 13}, {"step_condition", 0}, {"bus_address", 0x305C},
            {"temp_address", 0x305C}, {"address_unit", 0x305A}, {"data_out", 0x5555}}),
        at("movem.l d1/a5,-(a2)", l_predec, 4, 4,
           {{"movem_register", 1}, {"movem_mask", 0}, {"step_condition", 0}, {"bus_address", 0x305A},
            {"temp_address", 0x305A}, {"address_unit", 0x3058}, {"data_out", 0x2222}}),
        at("movem.l d1/a5,-(a2)", l_predec, 5, 6,
           {{"movem_register", 1}, {"step_condition", 1}, {"bus_address", 0x3058}, {"temp_address", 0x3058},
            {"address_unit", 0x3056}, {"data_out", 0x1111}, {"a2", 0x3060}}),
        at("movem.l d1/a5,-(a2)", l_predec, 6, 8,
           {{"a2", 0x3058}, {"movem_register", 16}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006}}),
        at("movem.l d2,d8(a3,d4.w)", l_index, 1, 2,
           {{"bus_address", 0x1004}, {"movem_mask", 0x0004}, {"alu_flags", 0x15}}),
        at("movem.l d2,d8(a3,d4.w)", l_index, 2, 4,
           {{"alu_flags", 0x08}, {"alu_result", 0xFFF0}, {"pc", 0x1008}, {"step_condition", 0},
            {"address_unit", 0x3090}, {"prefetch", 0x40F0}, {"data_in", 0x40F0}, {"bus_address", 0x1006}}),
        at("movem.l d2,d8(a3,d4.w)", l_index, 3, 6,
           {{"movem_register", 2}, {"movem_mask", 0}, {"step_condition", 0}, {"bus_address", 0x3090},
            {"data_out", 0x2222}, {"address_unit", 0x3092}}),
        at("movem.l d2,d8(a3,d4.w)", l_index, 4, 8,
           {{"step_condition", 1}, {"bus_address", 0x3092}, {"data_out", 0x3333}, {"address_unit", 0x3094}}),
        at("movem.l d2,d8(a3,d4.w)", l_index, 5, 10,
           {{"alu_flags", 0x08}, {"alu_result", 0xFFF0}, {"movem_register", 0}}),
        at("movem.w d0,abs.l", w_absl, 2, 4,
           {{"temp_address", 0x00120000}, {"prefetch", 0x0012}, {"data_in", 0x0012}, {"bus_data", 0x30A0}}),
        at("movem.w d0,abs.l", w_absl, 3, 6,
           {{"address_unit", 0x001230A0}, {"pc", 0x100A}, {"step_condition", 0}, {"data_in", 0x30A0},
            {"prefetch", 0x0012}}),
        at("movem.w d0,abs.l", w_absl, 4, 8,
           {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_address", 0x001230A0}, {"data_out", 0xBEEF}}),
        at("movem.w <none>,(a1)", empty_odd, 1, 2, {{"step_condition", 1}, {"movem_mask", 0}}),
        at("movem.w <none>,(a1)", empty_odd, 2, 6, {{"movem_register", 0}, {"a1", 0x00310001}}),
        at("movem.w (a2)+,d0/a1/a2", w_post, 1, 2,
           {{"movem_mask", 0x0601}, {"bus_address", 0x1004}, {"pc", 0x1002}, {"address_unit", 0x1006}}),
        at("movem.w (a2)+,d0/a1/a2", w_post, 2, 4,
           {{"bus_address", 0x30C0}, {"temp_address", 0x30C0}, {"address_unit", 0x30C2},
            {"step_condition", 0}, {"pc", 0x1006}, {"prefetch", 0x4E71}, {"data_in", 0x4E71},
            {"movem_mask", 0x0601}, {"access_status", 0x11}}),
        at("movem.w (a2)+,d0/a1/a2", w_post, 3, 6,
           {{"data_in", 0x8001}, {"movem_register", 0}, {"movem_mask", 0x0600}, {"d0", 0xFFFF8001},
            {"bus_address", 0x30C2}, {"temp_address", 0x30C2}, {"address_unit", 0x30C4},
            {"step_condition", 0}}),
        at("movem.w (a2)+,d0/a1/a2", w_post, 4, 6,
           {{"data_in", 0x1234}, {"movem_register", 9}, {"movem_mask", 0x0400}, {"a1", 0x00001234},
            {"bus_address", 0x30C4}, {"temp_address", 0x30C4}, {"address_unit", 0x30C6},
            {"step_condition", 0}}),
        at("movem.w (a2)+,d0/a1/a2", w_post, 5, 6,
           {{"data_in", 0xFFFE}, {"movem_register", 10}, {"movem_mask", 0}, {"a2", 0xFFFFFFFE},
            {"bus_address", 0x30C6}, {"temp_address", 0x30C6}, {"address_unit", 0x30C8},
            {"step_condition", 1}}),
        at("movem.w (a2)+,d0/a1/a2", w_post, 6, 8,
           {{"a2", 0x30C6}, {"movem_register", 0}, {"movem_mask", 0}, {"step_condition", 1},
            {"data_in", 0x7777}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006},
            {"bus_address", 0x1006}, {"address_unit", 0x1008}}),
        at("movem.l d16(a3),d1/a4", l_disp, 1, 2,
           {{"pc", 0x1004}, {"bus_address", 0x1004}, {"movem_mask", 0x1002}, {"address_unit", 0x1006}}),
        at("movem.l d16(a3),d1/a4", l_disp, 2, 4,
           {{"temp_address", 0x30E0}, {"bus_address", 0x1006}, {"address_unit", 0x1008}, {"pc", 0x1004},
            {"prefetch", 0xFFF8}, {"data_in", 0xFFF8}}),
        at("movem.l d16(a3),d1/a4", l_disp, 3, 6,
           {{"bus_address", 0x30E0}, {"temp_address", 0x30E0}, {"address_unit", 0x30E2}, {"pc", 0x1008},
            {"step_condition", 0}, {"prefetch", 0x4E71}, {"data_in", 0xFFF8}}),
        at("movem.l d16(a3),d1/a4", l_disp, 4, 8,
           {{"data_in", 0x1111}, {"movem_register", 1}, {"movem_mask", 0x1000}, {"d1", 0x1111BBBB},
            {"bus_address", 0x30E2}, {"address_unit", 0x30E4}, {"temp_address", 0x30E0},
            {"step_condition", 0}}),
        at("movem.l d16(a3),d1/a4", l_disp, 5, 10,
           {{"data_in", 0x2222}, {"movem_register", 1}, {"d1", 0x11112222}, {"bus_address", 0x30E4},
            {"temp_address", 0x30E4}, {"address_unit", 0x30E6}, {"step_condition", 0}}),
        at("movem.l d16(a3),d1/a4", l_disp, 6, 8,
           {{"data_in", 0x4444}, {"movem_register", 12}, {"movem_mask", 0}, {"a4", 0x4444DDDD},
            {"bus_address", 0x30E6}, {"address_unit", 0x30E8}, {"temp_address", 0x30E4}}),
        at("movem.l d16(a3),d1/a4", l_disp, 7, 10,
           {{"data_in", 0x5555}, {"a4", 0x44445555}, {"bus_address", 0x30E8}, {"temp_address", 0x30E8},
            {"address_unit", 0x30EA}, {"step_condition", 1}}),
        at("movem.l d16(a3),d1/a4", l_disp, 8, 12,
           {{"movem_register", 0}, {"data_in", 0x9999}, {"a3", 0x30E8}, {"decoded_opcode", 0x4E71},
            {"pc", 0x1008}, {"address_unit", 0x100A}}),
        at("movem.w d8(pc,d0.l),d1", w_pcindex, 1, 2,
           {{"pc", 0x1004}, {"bus_address", 0x1004}, {"movem_mask", 0x0002}}),
        // The index size rides in step_condition across the fetch whose pair it picks.
        at("movem.w d8(pc,d0.l),d1", w_pcindex, 2, 12,
           {{"step_condition", 0x800}, {"pc", 0x1004}, {"alu_flags", 0x11}, {"bus_address", 0x1006},
            {"address_unit", 0x3014}, {"prefetch", 0x0810}, {"data_in", 0x0810}}),
        at("movem.w d8(pc,d0.l),d1", w_pcindex, 3, 6,
           {{"alu_flags", 0x10}, {"alu_result", 0x0810}, {"bus_address", 0x3014}, {"temp_address", 0x3014},
            {"address_unit", 0x3016}, {"pc", 0x1008}, {"access_status", 0x12}, {"step_condition", 0},
            {"prefetch", 0x4E71}, {"data_in", 0x0810}}),
        at("movem.w d8(pc,d0.l),d1", w_pcindex, 4, 8,
           {{"d1", 0xFFFF8001}, {"movem_register", 1}, {"movem_mask", 0}, {"step_condition", 1},
            {"bus_address", 0x3016}, {"temp_address", 0x3016}, {"address_unit", 0x3018}}),
        at("movem.w d8(pc,d0.l),d1", w_pcindex, 5, 10, {{"movem_register", 0}, {"data_in", 0x1234}}),
        at("movem.l abs.l,d0", l_absl, 2, 4,
           {{"temp_data", 0xFF000000}, {"prefetch", 0xFF00}, {"data_in", 0xFF00}, {"pc", 0x1004},
            {"bus_address", 0x1006}}),
        at("movem.l abs.l,d0", l_absl, 3, 6,
           {{"temp_data", 0xFF003100}, {"pc", 0x1008}, {"bus_address", 0x1008}, {"address_unit", 0x100A},
            {"data_in", 0x3100}, {"prefetch", 0xFF00}}),
        at("movem.l abs.l,d0", l_absl, 4, 8,
           {{"temp_address", 0xFF003100}, {"bus_address", 0xFF003100}, {"address_unit", 0xFF003102},
            {"pc", 0x100A}, {"prefetch", 0x4E71}, {"data_in", 0x4E71}}),
        at("movem.l abs.l,d0", l_absl, 5, 10,
           {{"d0", 0x13570000}, {"movem_register", 0}, {"movem_mask", 0}, {"step_condition", 0}}),
        at("movem.l abs.l,d0", l_absl, 6, 12,
           {{"d0", 0x13572468}, {"step_condition", 1}, {"temp_address", 0xFF003104}}),
        at("movem.l abs.l,d0", l_absl, 7, 14, {{"data_in", 0xAAAA}, {"movem_register", 0}}),
        at("movem.l (a1)+,<none>", l_empty, 2, 4,
           {{"step_condition", 1}, {"movem_mask", 0}, {"bus_address", 0x3120}}),
        at("movem.l (a1)+,<none>", l_empty, 3, 10,
           {{"a1", 0x3120}, {"movem_register", 0}, {"data_in", 0x1234}}),
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");

    // A retry inside the list redoes the access from what its step already left: the register
    // written before a load, the word and address of a store.
    struct retry_row {
        const char* what;
        fixture f;
        size_t k;  // from 0, in bus order
        std::vector<latch_value> want;
    };
    const retry_row retries[] = {
        {"movem.l d16(a3),d1/a4", l_disp, 4,
         {{"step", 9}, {"bus_address", 0x30E4}, {"d1", 0x11112222}, {"temp_address", 0x30E4},
          {"address_unit", 0x30E6}, {"movem_register", 1}, {"movem_mask", 0x1000}, {"step_condition", 0}}},
        {"movem.w d0/a1/a7,(a2)", w_ind, 2,
         {{"step", 3}, {"bus_address", 0x3042}, {"data_out", 0x4444}, {"movem_register", 9},
          {"movem_mask", 0x8000}, {"address_unit", 0x3044}}},
    };
    for (const retry_row& r : retries) {
        const vector_case v = small_case(r.what, r.f);
        const auto c = stop_behind_access(shared().bus, *shared().pristine, v, r.k, true);
        ASSERT_TRUE(c) << r.what;
        EXPECT_EQ(check_fields(*c, r.want), "") << r.what << ", retry at access " << r.k + 1;
    }
}

}  // namespace

}  // namespace arcade_runtime
