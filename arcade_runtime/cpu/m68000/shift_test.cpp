// Shifts and rotates beyond what the public vectors reach. The memory forms appear there only a
// few times each (some never, many only with an address error): every one is run here from an
// access-level model, straight and with every kind of suspension, on both index paths, through
// A7 in user and supervisor mode. The register forms get the counts that random registers rarely
// hit (0, 64, the width, past it, multiples of the rotation length). Then where each kind of form
// samples the interrupt request.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

enum op { ASR, ASL, LSR, LSL, ROXR, ROXL, ROR, ROL };  // opcode type << 1 | direction
const char* const op_names[] = {"asr", "asl", "lsr", "lsl", "roxr", "roxl", "ror", "rol"};
enum mode { IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL };
const char* const mode_names[] = {"(An)", "(An)+", "-(An)", "d16(An)", "d8(An,Xn)", "abs.w", "abs.l"};
const char* const form_suffixes[] = {"ind", "postinc", "predec", "disp", "index", "absw", "absl"};

rig& shared() {
    static rig r;
    return r;
}

// Where a case ends: behind the word after the next opcode.
vector_case& finish(model& m) { return m.finish(model::origin + 2 * uint32_t(m.prog.size())); }

// ---- memory forms ----

struct memory_shape {
    op o;
    mode m;
    bool long_index;
    bool user;
    unsigned seed;
};

std::string describe(const memory_shape& s) {
    return std::string(op_names[s.o]) + ".w " + mode_names[s.m] + (s.m == INDEX ? (s.long_index ? " X.l" : " X.w") : "") +
           (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

// One bit of the operation on a word, as the condition codes come out of it.
uint16_t shift_word(op o, uint16_t w, uint16_t sr, uint16_t& ccr) {
    const unsigned x = (sr >> 4) & 1;
    unsigned c = (o == ASL || o == LSL || o == ROXL || o == ROL) ? w >> 15 : w & 1;
    uint16_t r = 0;
    switch (o) {
        case ASR: r = uint16_t((w >> 1) | (w & 0x8000)); break;
        case ASL: case LSL: r = uint16_t(w << 1); break;
        case LSR: r = uint16_t(w >> 1); break;
        case ROXR: r = uint16_t((w >> 1) | x << 15); break;
        case ROXL: r = uint16_t((w << 1) | x); break;
        case ROR: r = uint16_t((w >> 1) | (w << 15)); break;
        case ROL: r = uint16_t((w << 1) | (w >> 15)); break;
    }
    const bool v = o == ASL && ((w ^ (w << 1)) & 0x8000);
    const unsigned new_x = (o == ROR || o == ROL) ? x : c;
    ccr = uint16_t(new_x << 4 | ((r & 0x8000) ? 0x08 : 0) | (r ? 0 : 0x04) | (v ? 0x02 : 0) | c);
    return r;
}

// The instruction and what it must do: a read of the word, the fetch of the next opcode's
// successor, the write of the shifted word last; the displaced, indexed and absolute modes first
// fetch their extension words' successors (abs.l its second word, then the next opcode); -(An)
// and d8(An,Xn) spend 2 cycles before their first access.
vector_case build(const memory_shape& s) {
    const uint16_t words[] = {0x0000, 0x0001, 0x8000, 0x8001, 0x4000, 0xC000, 0x7FFF, 0xFFFF, 0x5555, 0xAAAA};
    const unsigned n = s.seed % 8;
    model m(describe(s), s.user);
    auto& regs = m.regs;
    // Every register may serve as an index: all of them keep addresses even.
    for (unsigned i = 0; i < 8; ++i) regs[i] = (0x00010000u * (i + 1) + 0x0200u * ((i + s.seed) % 8)) | (s.seed & 2 ? 0xFFFF0000u : 0);
    for (unsigned i = 0; i < 7; ++i) regs[8 + i] = 0x00200000 + 0x10000 * i + 0x100 * ((i + 3 * s.seed) % 8);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed % 5 == 4 ? 0x8000 : 0) | (s.seed * 7 % 32));
    const bool odd_seed = s.seed & 1;

    const unsigned mode_field = s.m < ABSW ? unsigned(s.m) + 2 : 7;
    const unsigned reg_field = s.m < ABSW ? n : unsigned(s.m - ABSW);
    std::vector<uint16_t>& prog = m.prog;
    prog = {uint16_t(0xE0C0 | unsigned(s.o) << 8 | mode_field << 3 | reg_field)};
    const uint16_t index_ext =
        uint16_t(((s.seed * 5 + 3) % 16) << 12 | (s.long_index ? 0x800 : 0) | (s.seed & 4 ? 0x0700 : 0) | (odd_seed ? 0xF0 : 0x20));
    switch (s.m) {
        case DISP: prog.push_back(odd_seed ? 0x8010 : 0x0010); break;
        case INDEX: prog.push_back(index_ext); break;
        case ABSW: prog.push_back(odd_seed ? 0x8100 : 0x7F00); break;
        case ABSL: prog.push_back(odd_seed ? 0xFF34 : 0x0034); prog.push_back(0x5670); break;
        default: break;
    }
    m.place_program();
    vector_case& v = m.v;
    const int data_fc = m.data_fc();

    uint32_t ea = 0;
    switch (s.m) {
        case IND: ea = m.areg(n); break;
        case POSTINC: ea = m.areg(n); m.areg(n) += 2; break;
        case PREDEC: m.idle(); ea = m.areg(n) -= 2; break;
        case DISP: ea = m.areg(n) + uint32_t(int32_t(int16_t(prog[1]))); m.fetch(); break;
        case INDEX: m.idle(); ea = m.areg(n) + m.index_value(prog[1]); m.fetch(); break;
        case ABSW: ea = uint32_t(int32_t(int16_t(prog[1]))); m.fetch(); break;
        case ABSL: ea = uint32_t(prog[1]) << 16 | prog[2]; m.fetch(); m.fetch(); break;
    }
    const uint16_t w = words[(s.seed * 3 + unsigned(s.o)) % 10];
    uint16_t ccr = 0;
    const uint16_t r = shift_word(s.o, w, sr, ccr);
    put(v.initial.ram, ea & 0xFFFFFE, 2, w);
    m.word("r", data_fc, ea, w);
    m.fetch();
    m.word("w", data_fc, ea, r);
    put(v.final.ram, ea & 0xFFFFFE, 2, r);

    m.registers_to(v.final);
    v.final.sr = uint16_t((sr & 0xFFE0) | ccr);
    // The initial registers are the final ones with the address register's update undone.
    if (s.m == POSTINC) m.areg(n) -= 2;
    if (s.m == PREDEC) m.areg(n) += 2;
    m.registers_to(v.initial);
    v.initial.sr = sr;
    return finish(m);
}

std::string check(const vector_case& v) { return check_suspended(shared().bus, *shared().pristine, v); }

// One test per operation, over every mode, both index sizes, both stack pointers and a spread of
// operand words and X.
class ShiftMemory : public ::testing::TestWithParam<op> {};

TEST_P(ShiftMemory, EveryModeMatchesTheModelStraightAndSuspended) {
    for (int m = IND; m <= ABSL; ++m)
        for (int long_index = 0; long_index < (m == INDEX ? 2 : 1); ++long_index)
            for (unsigned seed = 0; seed < 8; ++seed) {
                const memory_shape s{GetParam(), mode(m), bool(long_index), bool(seed & 1), seed + 8 * unsigned(m)};
                const vector_case v = build(s);
                ASSERT_EQ(m68000_device::form_names[shared().pristine->decode_table[v.initial.prefetch[0]]],
                          std::string(op_names[s.o]) + "_w_" + form_suffixes[m])
                    << v.name;
                const std::string diff = check(v);
                EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
            }
}

// The request is sampled once the closing fetch has completed: one raised while the form is
// stopped behind any access up to that fetch is taken at this instruction's end, one raised
// behind the write waits. The step a stop records is the one the forms table bounds.
TEST_P(ShiftMemory, StopsAtEveryAccessAndSamplesInterruptsAfterTheClosingFetch) {
    auto& bus = shared().bus;
    const uint32_t request = 4u | 6u << 24;
    for (int m = IND; m <= ABSL; ++m) {
        const vector_case v = build({GetParam(), mode(m), m == INDEX, false, 2});
        const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                  [&](m68000_device& c) { c.interrupt_form = request; });
        ASSERT_TRUE(run.finished) << v.name;
        for (size_t k = 0; k < run.at.size(); ++k) {
            // A long index numbers the first fetch as access 5.
            const unsigned want_step = m == INDEX && k == 0 ? 10 : 2 * unsigned(k + 1);
            ASSERT_EQ(run.at[k].step, want_step) << v.name << " behind access " << k;
            EXPECT_LE(want_step, m68000_device::largest_step[run.at[k].form]) << v.name;
            const bool taken = run.log[k].kind == 'r';
            EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker) << v.name << ", request behind access " << k;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, ShiftMemory, ::testing::Values(ASR, ASL, LSR, LSL, ROXR, ROXL, ROR, ROL),
                         [](const ::testing::TestParamInfo<op>& info) { return std::string(op_names[info.param]); });

// ---- register forms ----

enum size { B, W, L };

struct register_row {
    op o;
    size sz;
    bool by_register;  // count in D1 (or D0 when same), else the immediate in the opcode
    uint32_t count;    // immediate 1-8, or the whole count register
    uint32_t operand;  // D0
    uint16_t ccr_in;
    uint32_t result;
    uint16_t ccr_out;
    int cycles;
    bool same_register = false;  // the count register is D0 itself
};

vector_case build(const register_row& r) {
    const unsigned x = r.same_register ? 0 : 1;
    const unsigned field = r.by_register ? x : r.count & 7;
    const uint16_t opcode =
        uint16_t(0xE000 | field << 9 | (unsigned(r.o) & 1) << 8 | unsigned(r.sz) << 6 | (r.by_register ? 0x20 : 0) | (unsigned(r.o) >> 1) << 3);
    model m(std::string(op_names[r.o]) + "." + "bwl"[r.sz] + (r.by_register ? " Dx" : " #") +
                std::to_string(r.count) + " of " + std::to_string(r.operand),
            false);
    vector_case& v = m.v;
    cpu_state* states[] = {&v.initial, &v.final};
    for (cpu_state* st : states) {
        for (unsigned i = 0; i < 8; ++i) st->d[i] = 0x01010101u * i;
        for (unsigned i = 0; i < 7; ++i) st->a[i] = 0x00300000 + i;
        st->usp = 0x00280100;
        st->ssp = 0x00290100;
        if (r.by_register && !r.same_register) st->d[1] = r.count;
    }
    v.initial.d[0] = r.operand;
    v.final.d[0] = r.result;
    v.initial.sr = uint16_t(0x2700 | r.ccr_in);
    v.final.sr = uint16_t(0x2700 | r.ccr_out);
    m.prog = {opcode};
    m.place_program();
    m.fetch();
    m.idle(r.cycles - 4);
    return finish(m);
}

// Result, flags and cycles from what k steps leave (k = count & 63), each row checked straight
// and suspended.
TEST(ShiftRegister, CountsAtTheEdgesMatchStraightAndSuspended) {
    const register_row rows[] = {
        // #8 from a count field of 0; the bits above the byte stay.
        {ASL, B, false, 8, 0x12345601, 0x00, 0x12345600, 0x17, 22},
        // Z describes the word, not the register.
        {LSR, W, false, 1, 0xABCD0001, 0x00, 0xABCD0000, 0x15, 8},
        {ASR, L, false, 8, 0x80000000, 0x1F, 0xFF800000, 0x08, 24},
        {ROR, B, false, 1, 0x00000001, 0x10, 0x00000080, 0x19, 8},
        {ROXR, B, false, 1, 0x00000001, 0x10, 0x00000080, 0x19, 8},
        // ASL's V stays set once any step changed the sign.
        {ASL, B, false, 2, 0x000000C0, 0x00, 0x00000000, 0x17, 10},
        {ASL, B, false, 1, 0x000000C0, 0x02, 0x00000080, 0x19, 8},
        // Counts of 0 and 64: no step; long forms test all 32 bits, ROX sets C from X, V clears.
        {LSR, L, true, 64, 0x80000000, 0x13, 0x80000000, 0x18, 8},
        {ASR, L, true, 0, 0x00008000, 0x00, 0x00008000, 0x00, 8},
        {ASR, W, true, 0, 0x00008000, 0x00, 0x00008000, 0x08, 6},
        {ROXL, W, true, 0, 0x12340000, 0x12, 0x12340000, 0x15, 6},
        {ROXL, L, true, 0x40, 0x00000000, 0x10, 0x00000000, 0x15, 8},
        // Only the low six bits of the register count; bit 16 with 2 shifts by 2.
        {ASR, W, true, 0x00010002, 0x00008000, 0x00, 0x0000E000, 0x08, 10},
        {ROXR, L, true, 97, 0xDEADBEEF, 0x10, 0xDEADBEEF, 0x19, 74},
        // At and past the width.
        {LSR, L, true, 32, 0x80000000, 0x00, 0x00000000, 0x15, 72},
        {LSR, L, true, 33, 0x80000000, 0x00, 0x00000000, 0x04, 74},
        {LSL, L, true, 32, 0x00000001, 0x00, 0x00000000, 0x15, 72},
        {ASR, L, true, 63, 0x80000000, 0x00, 0xFFFFFFFF, 0x19, 134},
        {ASR, L, true, 63, 0x40000000, 0x00, 0x00000000, 0x04, 134},
        {ASR, B, true, 63, 0xFFFFFF7F, 0x00, 0xFFFFFF00, 0x04, 132},
        {ASL, B, true, 9, 0x00000001, 0x00, 0x00000000, 0x06, 24},
        {ASL, B, true, 9, 0x00000000, 0x02, 0x00000000, 0x04, 24},
        {ASL, W, true, 15, 0x0000FFFF, 0x00, 0x00008000, 0x19, 36},
        {ASL, W, true, 16, 0x0000FFFF, 0x00, 0x00000000, 0x17, 38},
        {ASL, L, true, 32, 0x00000001, 0x00, 0x00000000, 0x17, 72},
        {LSR, B, true, 8, 0x000000FF, 0x00, 0x00000000, 0x15, 22},
        {LSR, B, true, 9, 0x000000FF, 0x10, 0x00000000, 0x04, 24},
        // Rotations by multiples of their length give the operand back.
        {ROL, W, true, 16, 0x00008001, 0x00, 0x00008001, 0x09, 38},
        {ROL, W, true, 17, 0x00008001, 0x00, 0x00000003, 0x01, 40},
        {ROR, B, true, 8, 0x00000001, 0x10, 0x00000001, 0x10, 22},
        {ROR, L, true, 32, 0x00000001, 0x00, 0x00000001, 0x00, 72},
        {ROXL, B, true, 9, 0x00000080, 0x10, 0x00000080, 0x19, 24},
        {ROXL, B, true, 18, 0x00000080, 0x00, 0x00000080, 0x08, 42},
        {ROXL, L, true, 32, 0x80000000, 0x00, 0x40000000, 0x00, 72},
        {ROXR, W, true, 17, 0x00000001, 0x00, 0x00000001, 0x00, 40},
        {ROXR, B, true, 9, 0x00000055, 0x10, 0x00000055, 0x11, 24},
        {ROXL, B, false, 8, 0x00000080, 0x10, 0x000000C0, 0x08, 22},
        // The count is the register's value before the shift.
        {LSL, W, true, 3, 0x00000003, 0x00, 0x00000018, 0x00, 12, true},
    };
    for (const register_row& r : rows) {
        const vector_case v = build(r);
        const std::string diff = check(v);
        EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
    }
}

// The one access is the closing fetch, and the request is sampled after it: one raised while the
// form is stopped behind the fetch is taken at this instruction's end.
TEST(ShiftRegister, SamplesInterruptsAfterTheClosingFetch) {
    auto& bus = shared().bus;
    const uint32_t request = 4u | 3u << 24;
    // With the ccr the operand test leaves while the form waits behind its fetch.
    const std::pair<register_row, uint16_t> cases[] = {{{ROXL, B, false, 8, 0x80, 0x10, 0xC0, 0x08, 22}, 0x19},
                                                       {{ASL, L, true, 32, 1, 0x02, 0, 0x17, 72}, 0x00}};
    for (const auto& [r, waiting_ccr] : cases) {
        const vector_case v = build(r);
        auto c = prepare(bus, *shared().pristine, v);
        c->icount = 4;
        start_form(*c, c->form);
        ASSERT_EQ(c->step, 2) << v.name;
        EXPECT_EQ(c->sr & 0x1F, waiting_ccr) << v.name;
        EXPECT_EQ(c->regs[0], r.operand) << v.name;
        c->interrupt_form = request;
        c->icount = 1000;
        resume_form(*c, c->form);
        EXPECT_EQ(c->form, uint16_t(request)) << v.name;
        EXPECT_EQ(c->regs[0], r.result) << v.name;
        EXPECT_EQ(1000 - c->icount, r.cycles - 4) << v.name;
    }
}

// ---- what each stop holds ----

// Latches no shift form sets start with values of their own, so a field left alone reads back
// as that and one a form sets by mistake shows; bus_data as well.
rig& marked() {
    static marked_rig r = [] {
        marked_rig m;
        m.pristine->bus_data = 0x1F1F;
        return m;
    }();
    return r;
}

// Each plan's stops, checked by the rig (its opcode is at 0x1000, the next opcode 0x4E71 and
// the word 0x5A5A follow the instruction).
void check_plans(const std::vector<stop_plan>& plans) { EXPECT_EQ(check_plans(marked(), plans), ""); }

// A register form stops only behind its closing fetch, which comes first: the operand test has
// latched the count (the step counter, count - 1, and whether any step runs), the operand's
// words and the N and Z of its low byte or word with V and C clear (ROX: C = X), while the
// register still holds its operand and prefetch the next opcode. The steps, worked out at once
// behind the fetch, leave what that many one-bit steps would: their result and last flags, and
// for a long its high word tested last.
TEST(ShiftRegister_Latches, BehindTheClosingFetchTheOperandTestAndAtTheEndTheSteps) {
    const std::vector<latch_value> untouched = {{"temp_address", 0xA5A5C3C3}, {"data_out", 0x9292}};
    const auto fetching = [](uint16_t opcode, uint16_t constant, std::vector<latch_value> test) {
        test.insert(test.end(), {{"pc", 0x1004}, {"bus_address", 0x1004}, {"ir", 0x4E71}, {"decoded_opcode", opcode},
                                 {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_data", 0x5A5A},
                                 {"access_status", 0x12}, {"opcode_constant", constant}});
        return test;
    };
    const auto ended = [](std::vector<latch_value> steps) {
        steps.insert(steps.end(), {{"pc", 0x1004}, {"address_unit", 0x1006}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71},
                                   {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"step_condition", 1},
                                   {"opcode_constant", 0x80}});
        return steps;
    };
    std::vector<latch_value> word_kept = untouched;
    word_kept.push_back({"alu_operand", 0x3D3D});
    check_plans({
        // Immediate count (3 from the opcode): the step counter is 2; V set by the first step
        // stays through the other two.
        {"asl.w #3,d2", {{0xE742}, {{2, 0x9ABC6F35}}, {}, 0x271F}, {2},
         {fetching(0xE742, 3, {{"step_condition", 0}, {"address_unit", 2}, {"alu_ext", 0x9ABC}, {"alu_result", 0x6F35},
                               {"alu_flags", 0x10}, {"sr", 0x2710}, {"d2", 0x9ABC6F35}}),
          ended({{"alu_result", 0x79A8}, {"alu_ext", 0x9ABC}, {"alu_flags", 0x13}, {"sr", 0x2713},
                 {"d2", 0x9ABC79A8}})},
         word_kept},
        // ROXR.B latches the third byte and the low byte alone; C takes X in the test. Under
        // trace the end leaves the trace state pending.
        {"roxr.b #1,d5", {{0xE215}, {{5, 0x12C34501}}, {}, 0xA710}, {2},
         {fetching(0xE215, 1, {{"step_condition", 0}, {"address_unit", 0}, {"alu_ext", 0x00C3}, {"alu_result", 0x0001},
                               {"alu_flags", 0x11}, {"sr", 0xA711}, {"pending_form", 0}, {"d5", 0x12C34501}}),
          ended({{"alu_result", 0x0080}, {"alu_ext", 0x00C3}, {"alu_flags", 0x19}, {"sr", 0xA719},
                 {"pending_form", 5}, {"d5", 0x12C34580}})},
         word_kept},
        // A long: tested on its low word at the fetch; at the end alu_operand, alu_ext and
        // alu_result hold the result's high word and alu_flags its test (X of the steps).
        {"lsr.l #8,d3", {{0xE08B}, {{3, 0xF00F8080}}, {}, 0x2707}, {2},
         {fetching(0xE08B, 8, {{"step_condition", 0}, {"address_unit", 7}, {"alu_ext", 0xF00F}, {"alu_result", 0x8080},
                               {"alu_flags", 0x08}, {"sr", 0x2708}, {"d3", 0xF00F8080}, {"alu_operand", 0x3D3D}}),
          ended({{"alu_operand", 0x00F0}, {"alu_ext", 0x00F0}, {"alu_result", 0x00F0}, {"alu_flags", 0x10},
                 {"sr", 0x2711}, {"d3", 0x00F00F80}})},
         untouched},
        // Register count: the counter is the count's low word sign-extended, less one, though
        // only six bits of the register count.
        {"asr.w d1,d4", {{0xE264}, {{1, 0x0001FFC1}, {4, 0x55558421}}, {}, 0x2703}, {2},
         {fetching(0xE264, 1, {{"step_condition", 0}, {"address_unit", 0xFFFFFFC0}, {"alu_ext", 0x5555},
                               {"alu_result", 0x8421}, {"alu_flags", 0x08}, {"sr", 0x2708}, {"d4", 0x55558421}}),
          ended({{"alu_result", 0xC210}, {"alu_ext", 0x5555}, {"alu_flags", 0x19}, {"sr", 0x2719}, {"d4", 0x5555C210},
                 {"d1", 0x0001FFC1}})},
         word_kept},
        // A byte form latches the whole low word; the count is the register before the shift.
        {"lsl.b d0,d0", {{0xE128}, {{0, 0x12345603}}, {}, 0x271F}, {2},
         {fetching(0xE128, 8, {{"step_condition", 0}, {"address_unit", 0x5602}, {"alu_ext", 0x1234},
                               {"alu_result", 0x5603}, {"alu_flags", 0x10}, {"sr", 0x2710}, {"d0", 0x12345603}}),
          ended({{"alu_result", 0x0018}, {"alu_ext", 0x1234}, {"alu_flags", 0x00}, {"sr", 0x2700},
                 {"d0", 0x12345618}})},
         word_kept},
        // A count of 64: no step; the high-word test then turns the low word's Z into the
        // long's N, C staying X.
        {"roxl.l d6,d7", {{0xEDB7}, {{6, 0x00000040}, {7, 0x80000000}}, {}, 0x2712}, {2},
         {fetching(0xEDB7, 6, {{"step_condition", 1}, {"address_unit", 0x3F}, {"alu_ext", 0x8000},
                               {"alu_result", 0x0000}, {"alu_flags", 0x15}, {"sr", 0x2715}, {"alu_operand", 0x3D3D}}),
          ended({{"alu_operand", 0x8000}, {"alu_ext", 0x8000}, {"alu_result", 0x8000}, {"alu_flags", 0x19},
                 {"sr", 0x2719}, {"d7", 0x80000000}})},
         untouched},
        // ROL carries X with C in the steps' flags but leaves SR.X; the count 0x44 shifts by 4.
        {"rol.l d1,d2", {{0xE3BA}, {{1, 0x00000044}, {2, 0x12345678}}, {}, 0x2710}, {2},
         {fetching(0xE3BA, 1, {{"step_condition", 0}, {"address_unit", 0x43}, {"alu_ext", 0x1234},
                               {"alu_result", 0x5678}, {"alu_flags", 0x10}, {"sr", 0x2710}, {"d2", 0x12345678}}),
          ended({{"alu_operand", 0x2345}, {"alu_ext", 0x2345}, {"alu_result", 0x2345}, {"alu_flags", 0x10},
                 {"sr", 0x2711}, {"d2", 0x23456781}})},
         untouched},
    });
}

// The steps behind the fetch start from SR as the form finds it there: ROXL and ROXR rotate its
// X in, and ASL keeps its V (cleared by the operand test in any run the device makes itself,
// but a loaded state carries what it carries).
TEST(ShiftRegister_Latches, StepsBehindTheFetchTakeXAndVFromSr) {
    const struct {
        const char* what;
        fixture f;
        uint16_t set;  // SR bits set while the form waits behind its fetch
        uint32_t d0;
        uint16_t sr;
    } rows[] = {
        {"asl.w #1,d0", {{0xE340}, {{0, 0x00000001}}, {}, 0x2700}, 0x02, 0x00000002, 0x2702},
        {"asl.b #1,d0", {{0xE300}, {{0, 0x00000001}}, {}, 0x2700}, 0x02, 0x00000002, 0x2702},
        {"asl.l d1,d0", {{0xE3A0}, {{0, 0x00000001}, {1, 3}}, {}, 0x2700}, 0x02, 0x00000008, 0x2702},
        {"lsl.w #1,d0", {{0xE348}, {{0, 0x00000001}}, {}, 0x2700}, 0x02, 0x00000002, 0x2700},
        {"roxl.b #1,d0", {{0xE310}, {{0, 0x12345600}}, {}, 0x2700}, 0x10, 0x12345601, 0x2700},
        {"roxr.w d1,d0", {{0xE270}, {{0, 0x00000000}, {1, 1}}, {}, 0x2700}, 0x10, 0x00008000, 0x2708},
    };
    auto& r = marked();
    for (const auto& row : rows) {
        auto c = stop_behind_access(r.bus, *r.pristine, small_case(row.what, row.f), 0, false);
        ASSERT_TRUE(c) << row.what;
        ASSERT_EQ(c->step, 2) << row.what;
        c->sr |= row.set;
        c->icount = 1000;
        resume_form(*c, c->form);
        EXPECT_EQ(c->regs[0], row.d0) << row.what;
        EXPECT_EQ(c->sr, row.sr) << row.what;
    }
}

// A memory form reads the word, works the one step and puts its flags in SR before the closing
// fetch, samples and writes last. The address goes from bus_address and temp_address to
// address_unit across the closing fetch and back to bus_address for the write; the modes with
// an extension word refill prefetch first, with the address in address_unit across that fetch.
TEST(ShiftMemory_Latches, AtEachStopAsTheStepsLeaveThem) {
    const std::vector<latch_value> untouched = {{"alu_ext", 0x7C7C}, {"alu_operand", 0x3D3D}, {"step_condition", 0x77}};
    check_plans({
        {"asr.w (a3)", {{0xE0D3}, {{11, 0x00203000}}, {{0x203000, 0x8001}}, 0x270F}, {2, 4, 6},
         {{{"bus_address", 0x203000}, {"temp_address", 0x203000}, {"address_unit", 0x1004}, {"pc", 0x1002},
           {"access_status", 0x11}, {"bus_data", 0x8001}, {"data_in", 0x4E71}, {"prefetch", 0x4E71}, {"ir", 0xE0D3},
           {"sr", 0x270F}, {"alu_result", 0x6B6B}, {"alu_flags", 0x0F}, {"data_out", 0x9292}},
          {{"data_in", 0x8001}, {"ir", 0x4E71}, {"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x203000},
           {"temp_address", 0x203000}, {"alu_result", 0xC000}, {"alu_flags", 0x19}, {"sr", 0x2719},
           {"access_status", 0x12}, {"bus_data", 0x5A5A}, {"prefetch", 0x4E71}, {"decoded_opcode", 0xE0D3},
           {"data_out", 0x9292}},
          {{"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"bus_address", 0x203000}, {"decoded_opcode", 0x4E71},
           {"data_out", 0xC000}, {"address_unit", 0x1006}, {"pc", 0x1004}, {"access_status", 0x01},
           {"opcode_constant", 8}, {"sr", 0x2719}},
          {{"opcode_constant", 0x80}, {"bus_address", 0x203000}, {"temp_address", 0x203000}, {"a3", 0x203000}}},
         untouched},
        // The register steps before the read, and only once.
        {"lsl.w (a7)+", {{0xE3DF}, {}, {{0x290100, 0x4000}}, 0x2713}, {2, 4, 6},
         {{{"ssp", 0x290102}, {"usp", 0x280100}, {"bus_address", 0x290100}, {"temp_address", 0x290100},
           {"pc", 0x1002}, {"address_unit", 0x1004}, {"sr", 0x2713}},
          {{"ssp", 0x290102}, {"address_unit", 0x290100}, {"alu_result", 0x8000}, {"alu_flags", 0x08}, {"sr", 0x2708}},
          {{"ssp", 0x290102}, {"data_out", 0x8000}, {"bus_address", 0x290100}},
          {{"ssp", 0x290102}, {"usp", 0x280100}}},
         untouched},
        // -(An) moves pc to the next fetch before the read.
        {"roxl.w -(a0)", {{0xE5E0}, {{8, 0x00202000}}, {{0x201FFE, 0x8000}}, 0x2710}, {2, 4, 6},
         {{{"a0", 0x201FFE}, {"bus_address", 0x201FFE}, {"temp_address", 0x201FFE}, {"pc", 0x1004},
           {"address_unit", 0x1004}, {"access_status", 0x11}},
          {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x201FFE}, {"alu_result", 0x0001},
           {"alu_flags", 0x11}, {"sr", 0x2711}, {"data_in", 0x8000}},
          {{"address_unit", 0x1006}, {"data_out", 0x0001}, {"bus_address", 0x201FFE}, {"a0", 0x201FFE}},
          {{"a0", 0x201FFE}}},
         untouched},
        // d16 of 0x8010 subtracts; temp_address takes the address only after the refill.
        {"rol.w d16(a2)", {{0xE7EA, 0x8010}, {{10, 0x00212000}}, {{0x20A010, 0x8000}}, 0x270E}, {2, 4, 6, 8},
         {{{"bus_address", 0x1004}, {"address_unit", 0x20A010}, {"temp_address", 0xA5A5C3C3}, {"pc", 0x1002},
           {"prefetch", 0x8010}, {"data_in", 0x8010}, {"bus_data", 0x4E71}, {"access_status", 0x12}},
          {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_address", 0x20A010}, {"temp_address", 0x20A010},
           {"address_unit", 0x1006}, {"pc", 0x1002}, {"access_status", 0x11}, {"bus_data", 0x8000}, {"ir", 0xE7EA},
           {"sr", 0x270E}},
          {{"data_in", 0x8000}, {"ir", 0x4E71}, {"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x20A010},
           {"alu_result", 0x0001}, {"alu_flags", 0x11}, {"sr", 0x2701}, {"access_status", 0x12}, {"bus_data", 0x5A5A},
           {"decoded_opcode", 0xE7EA}},
          {{"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"bus_address", 0x20A010}, {"decoded_opcode", 0x4E71},
           {"data_out", 0x0001}, {"address_unit", 0x1008}, {"access_status", 0x01}, {"pc", 0x1006}},
          {{"pc", 0x1006}, {"address_unit", 0x1008}, {"temp_address", 0x20A010}}},
         untouched},
        // A word index: d8 0xF0 and the index's low word 0xFFFE subtract; bits 10-8 do nothing.
        {"lsr.w d8(a1,d3.w)", {{0xE2F1, 0x35F0}, {{9, 0x00221000}, {3, 0x7777FFFE}}, {{0x220FEE, 0x8001}}, 0x270C},
         {2, 4, 6, 8},
         {{{"bus_address", 0x1004}, {"address_unit", 0x220FEE}, {"pc", 0x1002}, {"temp_address", 0xA5A5C3C3}},
          {{"bus_address", 0x220FEE}, {"temp_address", 0x220FEE}, {"address_unit", 0x1006}, {"prefetch", 0x4E71}},
          {{"alu_result", 0x4000}, {"alu_flags", 0x11}, {"sr", 0x2711}, {"pc", 0x1006}, {"address_unit", 0x220FEE}},
          {{"data_out", 0x4000}, {"address_unit", 0x1008}, {"bus_address", 0x220FEE}},
          {{"d3", 0x7777FFFE}, {"a1", 0x00221000}}},
         untouched},
        // A long index (A6 whole) numbers the refill as access 5.
        {"asl.w d8(a4,a6.l)", {{0xE1F4, 0xE810}, {{12, 0x00230000}, {14, 0x00010010}}, {{0x240020, 0x4000}}, 0x2711},
         {10, 4, 6, 8},
         {{{"bus_address", 0x1004}, {"address_unit", 0x240020}, {"pc", 0x1002}},
          {{"bus_address", 0x240020}, {"temp_address", 0x240020}, {"address_unit", 0x1006}},
          {{"alu_result", 0x8000}, {"alu_flags", 0x0A}, {"sr", 0x270A}, {"address_unit", 0x240020}},
          {{"data_out", 0x8000}, {"decoded_opcode", 0x4E71}, {"bus_address", 0x240020}},
          {{"a6", 0x00010010}}},
         untouched},
        // abs.w: pc moves to the refill, and the address (sign-extended) waits in temp_address
        // and address_unit across it; ROR carries X in alu_flags only. Under trace nothing is
        // pending up to the write, and the trace state is at the end.
        {"ror.w abs.w", {{0xE6F8, 0x8100}, {}, {{0xFF8100, 0x0001}}, 0xA700}, {2, 4, 6, 8},
         {{{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0xFFFF8100}, {"address_unit", 0xFFFF8100},
           {"prefetch", 0x8100}, {"data_in", 0x8100}, {"access_status", 0x12}},
          {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_address", 0xFFFF8100}, {"address_unit", 0x1006},
           {"access_status", 0x11}, {"bus_data", 0x0001}},
          {{"data_in", 0x0001}, {"ir", 0x4E71}, {"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0xFFFF8100},
           {"alu_result", 0x8000}, {"alu_flags", 0x19}, {"sr", 0xA709}},
          {{"prefetch", 0x5A5A}, {"bus_address", 0xFFFF8100}, {"decoded_opcode", 0x4E71}, {"data_out", 0x8000},
           {"address_unit", 0x1008}, {"access_status", 0x01}, {"pending_form", 0}},
          {{"sr", 0xA709}, {"pending_form", 5}}},
         untouched},
        // abs.l: the high address word goes into temp_address's high half alone, the low one
        // to data_in alone, and pc stays until the refill.
        {"roxr.w abs.l", {{0xE4F9, 0x1234, 0x5678}, {}, {{0x345678, 0x0001}}, 0x270A}, {2, 4, 6, 8, 10},
         {{{"bus_address", 0x1004}, {"temp_address", 0x1234C3C3}, {"address_unit", 0x1006}, {"pc", 0x1002},
           {"prefetch", 0x1234}, {"data_in", 0x1234}, {"bus_data", 0x5678}, {"access_status", 0x12}},
          {{"data_in", 0x5678}, {"prefetch", 0x1234}, {"bus_address", 0x1006}, {"pc", 0x1006},
           {"temp_address", 0x12345678}, {"address_unit", 0x12345678}, {"bus_data", 0x4E71}},
          {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_address", 0x12345678}, {"address_unit", 0x1008},
           {"access_status", 0x11}, {"bus_data", 0x0001}, {"sr", 0x270A}},
          {{"data_in", 0x0001}, {"ir", 0x4E71}, {"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x12345678},
           {"alu_result", 0x0000}, {"alu_flags", 0x15}, {"sr", 0x2715}, {"bus_data", 0x5A5A}},
          {{"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"bus_address", 0x12345678}, {"decoded_opcode", 0x4E71},
           {"data_out", 0x0000}, {"address_unit", 0x100A}, {"access_status", 0x01}},
          {{"temp_address", 0x12345678}}},
         untouched},
        // ASL's V comes from the operand alone: the V set before is gone.
        {"asl.w abs.l", {{0xE1F9, 0x0020, 0x4000}, {}, {{0x204000, 0x0001}}, 0x2703}, {2, 4, 6, 8, 10},
         {{{"temp_address", 0x0020C3C3}},
          {{"temp_address", 0x00204000}},
          {{"bus_address", 0x00204000}, {"sr", 0x2703}},
          {{"alu_result", 0x0002}, {"alu_flags", 0x00}, {"sr", 0x2700}},
          {{"data_out", 0x0002}},
          {{"sr", 0x2700}}},
         untouched},
    });
}

// An odd address fails behind the access that names it, before anything that follows it: the
// address-error state finds the access's address and status, the registers already stepped, SR
// and memory as they were, and the cycles up to the access with 4 more. A register form can
// meet one only at its fetch, with the operand test done and the register untouched.
TEST(Shift_Latches, AnOddAddressLeavesWhatTheStepsBeforeItDid) {
    struct {
        const char* what;
        fixture f;
        bool odd_fetch;  // start with address_unit odd
        int cycles;
        std::vector<latch_value> want;
    } rows[] = {
        {"asl.l #2,d1", {{0xE581}, {{1, 0x40008001}}, {}, 0x271F}, true, 8,
         {{"bus_address", 0x1005}, {"pc", 0x1005}, {"ir", 0x4E71}, {"access_status", 0x12}, {"address_unit", 1},
          {"step_condition", 0}, {"alu_ext", 0x4000}, {"alu_result", 0x8001}, {"alu_flags", 0x18}, {"sr", 0x2718},
          {"d1", 0x40008001}, {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_data", 0x5A5A},
          {"alu_operand", 0x3D3D}, {"decoded_opcode", 0xE581}}},
        {"lsr.w (a5)+", {{0xE2DD}, {{13, 0x00204001}}, {{0x204000, 0x1234}}, 0x2705}, false, 8,
         {{"a5", 0x00204003}, {"bus_address", 0x00204001}, {"temp_address", 0x00204001}, {"access_status", 0x11},
          {"address_unit", 0x1004}, {"pc", 0x1002}, {"ir", 0xE2DD}, {"decoded_opcode", 0xE2DD}, {"prefetch", 0x4E71},
          {"data_in", 0x4E71}, {"bus_data", 0x1234}, {"sr", 0x2705}, {"alu_result", 0x6B6B}}},
        {"asr.w -(a0)", {{0xE0E0}, {{8, 0x00000001}}, {{0xFFFFFE, 0x0F0F}}, 0x2700}, false, 10,
         {{"a0", 0xFFFFFFFF}, {"bus_address", 0xFFFFFFFF}, {"temp_address", 0xFFFFFFFF}, {"pc", 0x1004},
          {"address_unit", 0x1004}, {"bus_data", 0x0F0F}, {"sr", 0x2700}}},
        {"roxl.w d16(a1)", {{0xE5E9, 0x0011}, {{9, 0x00205000}}, {{0x205010, 0xBEEF}}, 0x2710}, false, 12,
         {{"bus_address", 0x00205011}, {"temp_address", 0x00205011}, {"access_status", 0x11}, {"prefetch", 0x4E71},
          {"data_in", 0x4E71}, {"pc", 0x1002}, {"address_unit", 0x1006}, {"ir", 0xE5E9}, {"bus_data", 0xBEEF},
          {"sr", 0x2710}}},
        {"rol.w d8(a1,d2.l)", {{0xE7F1, 0x2801}, {{9, 0x00206000}, {2, 0x00010000}}, {{0x216000, 0xBEEF}}, 0x2700},
         false, 14,
         {{"bus_address", 0x00216001}, {"temp_address", 0x00216001}, {"prefetch", 0x4E71}, {"pc", 0x1002},
          {"address_unit", 0x1006}}},
        {"asl.w abs.w", {{0xE1F8, 0x3001}, {}, {{0x3000, 0xBEEF}}, 0x2700}, false, 12,
         {{"bus_address", 0x3001}, {"temp_address", 0x3001}, {"pc", 0x1004}, {"prefetch", 0x4E71}, {"data_in", 0x4E71},
          {"address_unit", 0x1006}, {"ir", 0xE1F8}, {"decoded_opcode", 0xE1F8}}},
        {"lsl.w abs.l", {{0xE3F9, 0x0020, 0x7001}, {}, {{0x207000, 0xBEEF}}, 0x2700}, false, 16,
         {{"bus_address", 0x00207001}, {"temp_address", 0x00207001}, {"pc", 0x1006}, {"prefetch", 0x4E71},
          {"address_unit", 0x1008}, {"access_status", 0x11}}},
    };
    auto& r = marked();
    for (const auto& row : rows) {
        auto c = prepare(r.bus, *r.pristine, small_case(row.what, row.f));
        if (row.odd_fetch) c->address_unit = 0x1005;
        c->icount = 1000;
        start_form(*c, c->form);
        EXPECT_EQ(c->form, form_state_address_error) << row.what;
        EXPECT_EQ(c->step, 0) << row.what;
        EXPECT_EQ(1000 - c->icount, row.cycles) << row.what;
        EXPECT_EQ(check_fields(*c, row.want), "") << row.what;
        for (const auto& a : r.bus.log) EXPECT_NE(a.kind, 'w') << row.what;
    }
}
}  // namespace

}  // namespace arcade_runtime
