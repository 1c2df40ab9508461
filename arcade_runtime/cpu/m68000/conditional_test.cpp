// Scc and DBcc beyond the public vectors, which miss a fifth of the Scc forms and never let a
// DBcc counter expire. Every one of the 126 forms is run here from an instruction-level model
// (accesses in order, their data, where the internal cycles fall), on both outcomes (all three
// for DBcc), both index sizes, user and supervisor mode, straight and with every kind of
// suspension; the model also gives the alu_flags each form leaves. Then where each form samples
// interrupts, and what each step program holds behind each of its accesses and at a fault.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

// (An) to d8(An,Xn) equal their opcode mode field.
enum mode { DN, DBCC, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL };
const char* const mode_names[] = {"Dn",      "DBcc",      "(An)",  "(An)+", "-(An)",
                                  "d16(An)", "d8(An,Xn)", "abs.w", "abs.l"};
const char* const condition_names[] = {"t",  "f",  "hi", "ls", "cc", "cs", "ne", "eq",
                                       "vc", "vs", "pl", "mi", "ge", "lt", "gt", "le"};

// The conditions in flag terms, by opcode field.
bool holds(unsigned cc, uint16_t sr) {
    const bool c = sr & 1, v = sr & 2, z = sr & 4, n = sr & 8;
    switch (cc) {
        case 2:
            return !c && !z;
        case 3:
            return c || z;
        case 4:
            return !c;
        case 5:
            return c;
        case 6:
            return !z;
        case 7:
            return z;
        case 8:
            return !v;
        case 9:
            return v;
        case 10:
            return !n;
        case 11:
            return n;
        case 12:
            return n == v;
        case 13:
            return n != v;
        case 14:
            return !z && n == v;
        default:
            return z || n != v;
    }
}

enum path { FALSE, TRUE, EXPIRED };  // EXPIRED: DBcc's condition false with the counter at 0

struct shape {
    unsigned cc;  // opcode field, 2..15
    mode m;
    path outcome;
    bool user, long_index, trace;
    unsigned seed;
};

struct built {
    vector_case v;
    uint16_t alu_flags;  // what the form leaves there
};

std::string describe(const shape& s) {
    const char* const outcomes[] = {"false", "true", "expired"};
    std::string d = std::string(s.m == DBCC ? "db" : "s") + condition_names[s.cc] + " " + mode_names[s.m] +
                    " " + outcomes[s.outcome];
    if (s.m == INDEX) d += s.long_index ? " Xn.l" : " Xn.w";
    return d + (s.user ? " user" : " super") + (s.trace ? " T" : "") + " seed " + std::to_string(s.seed);
}

built build(const shape& s) {
    const uint16_t words16[] = {0x0001, 0x8000, 0x1234, 0xFFFE, 0x7FFF, 0x0040, 0xFF80, 0x0000};
    const unsigned rn = s.seed % 8;
    const bool odd = s.seed & 1;
    model m(describe(s), s.user);
    auto& regs = m.regs;
    for (unsigned n = 0; n < 8; ++n) regs[n] = uint32_t(0x00A1 + n) << 16 | words16[(n + s.seed) % 8];
    for (unsigned n = 0; n < 7; ++n)
        regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((s.seed + n) % 8) + odd;
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;

    // A flag combination for which the condition comes out as wanted.
    std::vector<uint16_t> fitting;
    for (uint16_t ccr = 0; ccr < 32; ++ccr)
        if (holds(s.cc, ccr) == (s.outcome == TRUE)) fitting.push_back(ccr);
    const uint16_t sr = uint16_t((s.trace ? 0x8000 : 0) | (s.user ? 0 : 0x2000) | 0x0300 |
                                 fitting[(s.seed * 7) % fitting.size()]);

    const uint32_t A = model::origin;
    std::vector<uint16_t>& prog = m.prog;
    uint16_t displacement = 0;
    switch (s.m) {
        case DN:
            prog = {uint16_t(0x50C0 | s.cc << 8 | rn)};
            break;
        case DBCC: {
            const uint16_t displacements[] = {0x0020, 0xFF80, 0x1000, 0xFFF0};
            displacement = displacements[s.seed % 4];
            // Counters around the flag edges; 0 expires, so a branch gets 2 in its place.
            const uint16_t counters[] = {0x0001, 0x8000, 0x0005, 0xFFFF, 0x8001, 0x0000, 0x7FFF, 0x0100};
            uint16_t counter = s.outcome == EXPIRED ? 0 : counters[s.seed % 8];
            if (s.outcome == FALSE && counter == 0) counter = 2;
            regs[rn] = (regs[rn] & 0xFFFF0000) | counter;
            prog = {uint16_t(0x50C8 | s.cc << 8 | rn), displacement};
            break;
        }
        default: {
            const unsigned field = s.m == ABSW ? 7 << 3 : s.m == ABSL ? 7 << 3 | 1 : unsigned(s.m) << 3 | rn;
            prog = {uint16_t(0x50C0 | s.cc << 8 | field)};
            break;
        }
    }
    switch (s.m) {
        case DISP:
            prog.push_back(odd ? 0xFFF0 : 0x7FFE);
            break;
        case INDEX:
            // Bits 8-10 of the extension word take no part.
            prog.push_back(uint16_t(((s.seed * 5 + 3) % 16) << 12 | (s.long_index ? 0x800 : 0) |
                                    (s.seed & 2 ? 0x700 : 0) | (odd ? 0x80 : 0x7F)));
            break;
        case ABSW:
            prog.push_back(uint16_t((odd ? 0x8100 : 0x7F00) | (s.seed & 2 ? 1 : 0)));
            break;
        case ABSL:
            prog.push_back(odd ? 0x0034 : 0x00FF);
            prog.push_back(s.seed & 2 ? 0x5671 : 0x8000);
            break;
        default:
            break;
    }
    const size_t extension_words = prog.size() - 1;
    built b;
    vector_case& v = m.v;
    cpu_state& in = v.initial;
    m.registers_to(in);
    in.sr = sr;
    m.place_program();
    const int data_fc = m.data_fc();
    auto word_read = [&](uint32_t address, uint16_t data) { m.word("r", m.program_fc(), address, data); };

    const bool set = s.outcome == TRUE;
    const uint16_t byte = set ? 0xFF : 0x00;
    uint32_t next = A + 2 + 2 * uint32_t(extension_words);  // address of the next opcode
    b.alu_flags = uint16_t((sr & 0x10) | (set ? 0x08 : 0x04));
    if (s.m == DN) {
        m.fetch();
        if (set) m.idle();
        regs[rn] = (regs[rn] & ~0xFFu) | byte;
    } else if (s.m == DBCC) {
        const uint32_t B = A + 2 + uint32_t(int32_t(int16_t(displacement)));
        put(in.ram, B, 2, 0x4E75);  // the opcode at the target
        put(in.ram, B + 2, 2, 0xA5A5);
        m.idle();
        if (set) {
            m.idle();
            m.fetch();
            m.fetch();
            b.alu_flags = sr & 0x1F;  // as the run left it: untouched
        } else {
            const uint32_t counter = regs[rn] & 0xFFFF, sum = counter + 0xFFFF;
            b.alu_flags = uint16_t((sum > 0xFFFF ? 0x11 : 0) | (sum & 0x8000 ? 0x08 : 0) |
                                   ((sum & 0xFFFF) ? 0 : 0x04) | (counter == 0x8000 ? 0x02 : 0));
            regs[rn] = (regs[rn] & 0xFFFF0000) | (sum & 0xFFFF);
            word_read(B, 0x4E75);
            if (s.outcome == EXPIRED) {
                m.fetch();
                m.fetch();
            } else {
                word_read(B + 2, 0xA5A5);
                next = B;
            }
        }
    } else {
        uint32_t ea = 0;
        switch (s.m) {
            case IND:
                ea = m.areg(rn);
                break;
            case POSTINC:
                ea = m.areg(rn);
                m.areg(rn) += rn == 7 ? 2 : 1;
                break;
            case PREDEC:
                m.idle();
                ea = m.areg(rn) -= rn == 7 ? 2 : 1;
                break;
            case DISP:
                ea = m.areg(rn) + uint32_t(int32_t(int16_t(prog[1])));
                break;
            case INDEX:
                m.idle();
                ea = m.areg(rn) + m.index_value(prog[1]);
                break;
            case ABSW:
                ea = uint32_t(int32_t(int16_t(prog[1])));
                break;
            default:
                ea = uint32_t(prog[1]) << 16 | prog[2];
                break;
        }
        ea &= 0xFFFFFF;
        for (size_t i = 0; i < extension_words; ++i) m.fetch();
        const uint8_t old = uint8_t(0x3C + s.seed);
        in.ram.emplace_back(ea, old);
        m.byte("r", data_fc, ea, old);
        m.fetch();
        m.byte("w", data_fc, ea, uint8_t(byte));
        v.final.ram.emplace_back(ea, byte);
    }
    if (s.m != DBCC || s.outcome != FALSE) {
        EXPECT_EQ(m.fetch_address, A + 4 + 2 * (extension_words + 1)) << v.name;
    }

    cpu_state& out = v.final;
    m.registers_to(out);
    out.sr = sr;
    const bool branched = next != A + 2 + 2 * extension_words;
    b.v = branched ? m.finish(next + 4, 0x4E75, 0xA5A5) : m.finish(next + 4);
    return b;
}

// The shapes of one form: every outcome, both index sizes, both modes, with and without trace.
std::vector<shape> shapes(unsigned cc, mode m) {
    std::vector<shape> out;
    const int outcomes = m == DBCC ? 3 : 2;
    for (int o = 0; o < outcomes; ++o)
        for (unsigned k = 0; k < (m == INDEX ? 8u : 4u); ++k) {
            const unsigned seed = cc * 11 + unsigned(m) * 5 + unsigned(o) * 3 + k;
            out.push_back({cc, m, path(o), bool(k & 1), bool(k & 4), k == 2, seed});
        }
    return out;
}

rig& shared() {
    static rig r;
    return r;
}

class Conditional_EveryForm : public ::testing::TestWithParam<mode> {};

TEST_P(Conditional_EveryForm, MatchesTheModelStraightAndSuspended) {
    auto& bus = shared().bus;
    for (unsigned cc = 2; cc < 16; ++cc)
        for (const shape& s : shapes(cc, GetParam())) {
            const built b = build(s);
            const vector_case& v = b.v;
            EXPECT_TRUE(m68000_device::form_built[vector_form(v)]) << v.name;
            const std::string diff = check_suspended(bus, *shared().pristine, v);
            EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
            // What the straight run leaves in alu_flags, which SR never sees.
            auto c = prepare(bus, *shared().pristine, v);
            ASSERT_TRUE(run_instruction(c, bus, {}).finished) << v.name;
            EXPECT_EQ(c->alu_flags, b.alu_flags) << v.name;
            if (s.m == DBCC && s.outcome != TRUE) {
                EXPECT_EQ(c->alu_operand, uint16_t(v.initial.d[s.seed % 8])) << v.name;
            }
        }
}

// One sample per instruction: right before the last access, except in Scc Dn with the condition
// true, which samples behind its only access. A request raised while the form is stopped behind
// an access before the sample is taken at this instruction's end; one raised after it waits.
TEST_P(Conditional_EveryForm, SamplesInterruptsOnce) {
    auto& bus = shared().bus;
    const uint32_t request = 4u | 6u << 24;
    for (unsigned cc : {2u, 7u, 13u})
        for (const shape& s : shapes(cc, GetParam())) {
            if (s.trace || s.long_index) continue;
            const vector_case v = build(s).v;
            const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                      [&](m68000_device& c) { c.interrupt_form = request; });
            ASSERT_TRUE(run.finished) << v.name;
            for (size_t k = 0; k < run.at.size(); ++k) {
                ASSERT_NE(run.at[k].step, 0) << v.name << " did not stop behind access " << k;
                const bool taken = k + 1 < run.log.size() || (s.m == DN && s.outcome == TRUE);
                EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker)
                    << v.name << ", request behind access " << k;
            }
        }
}

std::string mode_label(const ::testing::TestParamInfo<mode>& info) {
    const char* const names[] = {"Scc_Dn",   "DBcc",      "Scc_ind",  "Scc_postinc", "Scc_predec",
                                 "Scc_disp", "Scc_index", "Scc_absw", "Scc_absl"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Modes, Conditional_EveryForm,
                         ::testing::Values(DN, DBCC, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL),
                         mode_label);

// The step each form saves behind each of its accesses, in bus order (a retry saves the odd step
// of the same pair): each path has its own numbers, ST and SF those of their one path, and the
// fetch after a long index word takes the pair past the others. sr 0x2704: Z set, so eq holds.
TEST(Conditional_SavedSteps, FollowEachPathsNumbers) {
    struct {
        const char* what;
        std::vector<uint16_t> words;
        uint32_t d1;
        std::vector<uint16_t> steps;
    } rows[] = {
        {"seq d1 (true)", {0x57C1}, 0, {4}},
        {"sne d1 (false)", {0x56C1}, 0, {2}},
        {"st d1", {0x50C1}, 0, {4}},
        {"sf d1", {0x51C1}, 0, {2}},
        {"seq (a0) (true)", {0x57D0}, 0, {2, 8, 6}},
        {"sne (a0) (false)", {0x56D0}, 0, {2, 4, 6}},
        {"seq d8(a0,d0.w) (true)", {0x57F0, 0x0010}, 0, {2, 4, 10, 8}},
        {"seq d8(a0,d0.l) (true)", {0x57F0, 0x0810}, 0, {12, 4, 10, 8}},
        {"sne d8(a0,d0.l) (false)", {0x56F0, 0x0810}, 0, {12, 4, 6, 8}},
        {"st d8(a0,d0.l)", {0x50F0, 0x0810}, 0, {12, 4, 10, 8}},
        {"sf d8(a0,d0.l)", {0x51F0, 0x0810}, 0, {12, 4, 6, 8}},
        {"st abs.l", {0x50F9, 0x0000, 0x3000}, 0, {2, 4, 6, 12, 10}},
        {"sf abs.l", {0x51F9, 0x0000, 0x3000}, 0, {2, 4, 6, 8, 10}},
        {"dbeq d1 (true)", {0x57C9, 0x0004}, 5, {8, 10}},
        {"dbne d1 (branch)", {0x56C9, 0x0004}, 5, {2, 4}},
        {"dbne d1 (expired)", {0x56C9, 0x0004}, 0, {2, 6, 4}},
        {"dbt d1", {0x50C9, 0x0004}, 5, {8, 10}},
        {"dbf d1 (expired)", {0x51C9, 0x0004}, 0, {2, 6, 4}},
    };
    for (const auto& r : rows) {
        // The branch target, 0x1006, holds the opcode the run ends at.
        const vector_case v = program_case(r.what, r.words, {{0, 0x00010000}, {1, r.d1}, {8, 0x2000}}, 0x2704,
                                           {{0x1006, 0x4E}, {0x1007, 0x71}});
        EXPECT_EQ(check_saved_steps(shared().bus, *shared().pristine, v, r.steps), "") << r.what;
    }
}

// What a form holds behind an access. The opcode is at A = 0x1000; sr 0x2704 (eq holds, ne not);
// d0 = 0x10000, a0 = 0x2000.
TEST(Conditional_Latches, AtEachStopAsTheStepsLeaveThem) {
    const auto at = [](const char* what, std::vector<uint16_t> words, uint32_t d1 = 0) {
        return program_case(what, std::move(words), {{0, 0x00010000}, {1, d1}, {8, 0x2000}}, 0x2704,
                            {{0x1012, 0x4E}, {0x1013, 0x71}});
    };
    const std::vector<latch_stop> rows = {
        // Scc Dn: the false path has cleared the byte and taken the next opcode before its fetch,
        // the true path writes the byte after it.
        {at("seq d1", {0x57C1}, 0x1234), 1, 4,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"ir", 0x4E71}, {"alu_result", 0xFF}, {"d1", 0x1234},
          {"decoded_opcode", 0x57C1}}},
        {at("sne d1", {0x56C1}, 0x1234), 1, 2,
         {{"d1", 0x1200}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}}},
        // abs.l: the high address word waits in temp_address, then the address is in temp_address
        // and address_unit across the fetch of the next opcode, in ST and SF as in Scc.
        {at("st abs.l", {0x50F9, 0x0001, 0x3000}), 1, 2,
         {{"temp_address", 0x00010000}, {"address_unit", 0x1006}, {"pc", 0x1002}}},
        {at("st abs.l", {0x50F9, 0x0001, 0x3000}), 2, 4,
         {{"temp_address", 0x00013000}, {"address_unit", 0x00013000}, {"pc", 0x1006}}},
        {at("sf abs.l", {0x51F9, 0x0001, 0x3000}), 2, 4,
         {{"temp_address", 0x00013000}, {"address_unit", 0x00013000}, {"pc", 0x1006}}},
        {at("seq abs.l", {0x57F9, 0x0001, 0x3000}), 2, 4,
         {{"temp_address", 0x00013000}, {"address_unit", 0x00013000}, {"pc", 0x1006}}},
        {at("st abs.l", {0x50F9, 0x0001, 0x3000}), 3, 6,
         {{"bus_address", 0x00013000}, {"temp_address", 0x00013000}, {"address_unit", 0x1008}, {"prefetch", 0x4E71}}},
        {at("st abs.l", {0x50F9, 0x0001, 0x3000}), 4, 12,
         {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x00013000}, {"ir", 0x4E71},
          {"alu_result", 0xFF}, {"decoded_opcode", 0x50F9}}},
        {at("st abs.l", {0x50F9, 0x0001, 0x3000}), 5, 10,
         {{"bus_address", 0x00013000}, {"data_out", 0xFFFF}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x100A}}},
        {at("st abs.w", {0x50F8, 0x3000}), 1, 2, {{"temp_address", 0x3000}, {"address_unit", 0x3000}, {"pc", 0x1004}}},
        {at("sf d16(a0)", {0x51E8, 0x0010}), 1, 2, {{"address_unit", 0x2010}, {"pc", 0x1002}}},
        // The index size rides in step_condition until the outcome takes it over.
        {at("st d8(a0,d0.l)", {0x50F0, 0x0810}), 1, 12, {{"step_condition", 0x0800}, {"address_unit", 0x12010}}},
        {at("st d8(a0,d0.l)", {0x50F0, 0x0810}), 3, 10, {{"step_condition", 1}, {"address_unit", 0x12010}}},
        // DBcc: the counted path reads at the target (0x1012) first; the new counter waits in
        // alu_result until the closing fetch.
        {at("dbne d1 (branch)", {0x56C9, 0x0010}, 5), 1, 2,
         {{"bus_address", 0x1012}, {"address_unit", 0x1014}, {"pc", 0x1004}, {"step_condition", 0},
          {"alu_result", 4}, {"d1", 5}, {"temp_address", 0x1012}}},
        {at("dbne d1 (branch)", {0x56C9, 0x0010}, 5), 2, 4, {{"pc", 0x1014}, {"d1", 4}, {"address_unit", 0x1016}}},
        {at("dbne d1 (expired)", {0x56C9, 0x0010}, 0), 1, 2, {{"step_condition", 4}, {"alu_result", 0xFFFF}}},
        {at("dbne d1 (expired)", {0x56C9, 0x0010}, 0), 2, 6,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"alu_result", 0xFFFF}, {"d1", 0}}},
        {at("dbeq d1 (true)", {0x57C9, 0x0010}, 5), 1, 8,
         {{"bus_address", 0x1004}, {"address_unit", 0x1006}, {"pc", 0x1002}}},
        {at("dbeq d1 (true)", {0x57C9, 0x0010}, 5), 2, 10,
         {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"decoded_opcode", 0x4E71}}},
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

// Resumed behind the true path's fetch, Scc Dn writes the byte the state holds in alu_result, as
// the memory forms drive it from there: the step after the fetch takes no value of its own.
TEST(Conditional_Latches, TheTruePathsByteBehindItsFetchIsAluResults) {
    for (const uint16_t opcode : {uint16_t(0x57C1), uint16_t(0x50C1)}) {  // seq d1 (eq holds), st d1
        const vector_case v = program_case("s<cc> d1", {opcode}, {{1, 0x1234}}, 0x2704, {{0x1002, 0x4E}, {0x1003, 0x71}});
        auto c = stop_behind_access(shared().bus, *shared().pristine, v, 0, false);
        ASSERT_TRUE(c);
        ASSERT_EQ(c->step, 4);
        c->alu_result = 0x5A;
        c->icount = 1000;
        resume_form(*c, c->form);
        EXPECT_EQ(c->regs[1], 0x125Au) << std::hex << opcode;
        EXPECT_EQ(c->step, 0) << std::hex << opcode;
    }
}

// ---- what every step program leaves behind each of its accesses ----

// The copy every case below starts from holds, in the latches these forms write only on some
// paths, values that no step of theirs computes: a stop then shows which of them the steps
// before it have written and which they have left alone.
constexpr uint32_t stale_address = 0xCAFE0F0E, stale_condition = 0x77;
constexpr uint16_t stale_result = 0x3C3C, stale_out = 0x9696, stale_operand = 0x4B4B;
constexpr uint16_t nop = model::next_opcode, after = model::after_next;

struct stale_rig : rig {
    stale_rig() {
        pristine->temp_address = stale_address;
        pristine->step_condition = stale_condition;
        pristine->alu_result = stale_result;
        pristine->data_out = stale_out;
        pristine->alu_operand = stale_operand;
    }
};

rig& stale() {
    static stale_rig r;
    return r;
}

// The rows, then each stop again with the bus asking there for the access to be made again: the
// pair's odd step over the same fields, nothing after the access run, nothing before it undone.
// Then the resumed steps: from each stop, budget or retry, the resume handler run to the row
// after it (the next access of the same case, or its end) leaves what the straight steps leave.
void expect_stops(const std::vector<latch_stop>& rows) {
    rig& r = stale();
    EXPECT_EQ(check_stops(r.bus, *r.pristine, rows), "");
    for (const latch_stop& row : rows) {
        if (row.access == 0) continue;
        const auto c = stop_behind_access(r.bus, *r.pristine, row.v, row.access - 1, true);
        ASSERT_TRUE(c) << row.v.name;
        EXPECT_EQ(c->step, row.step - 1) << row.v.name << ", retry at access " << row.access;
        EXPECT_EQ(check_fields(*c, row.latches), "") << row.v.name << ", retry at access " << row.access;
    }
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const latch_stop &from = rows[i], &to = rows[i + 1];
        const bool next_row = to.v.name == from.v.name && (to.access == 0 || to.access == from.access + 1);
        if (from.access == 0 || !next_row) continue;
        auto probe = prepare(r.bus, *r.pristine, from.v);
        ASSERT_TRUE(run_instruction(probe, r.bus, {}).finished) << from.v.name;
        const std::vector<bus_access> straight = r.bus.log;
        // The cycles from behind access `from` to 4 into access `to`, or plenty to the end.
        const int64_t stopped = straight[from.access - 1].position + 4;
        const int64_t next = to.access ? straight[to.access - 1].position + 4 : stopped + 1000;
        for (const bool retry : {false, true}) {
            auto c = stop_behind_access(r.bus, *r.pristine, from.v, from.access - 1, retry);
            ASSERT_TRUE(c) << from.v.name;
            c->icount = int32_t(next - stopped + (retry ? 4 : 0));  // a retried access is made again
            resume_form(*c, c->form);
            const std::string at = from.v.name + " resumed" + (retry ? " after a retry" : "") +
                                   " at access " + std::to_string(from.access) + " to " +
                                   (to.access ? "access " + std::to_string(to.access) : "the end");
            EXPECT_EQ(c->step, to.step) << at;
            EXPECT_EQ(check_fields(*c, to.latches), "") << at;
            if (!to.access) {
                EXPECT_EQ(c->form, end_marker) << at;
            }
        }
    }
}

// Scc Dn and DBcc behind each access (from 1 in bus order; 0: at the end). The opcode is at
// 0x1000 and the word after it at 0x1002; sr 0x2714 (X and Z) makes eq hold and ne fail. Scc Dn
// is followed by the next opcode 0x4E71 and 0x5A5A; DBcc's displacement 0x0020 is followed by
// them, and its target is 0x1022.
TEST(Conditional_Latches, EveryRegisterPathBehindEachAccess) {
    const auto at = [](const char* what, const fixture& f, unsigned access, uint16_t step,
                       std::vector<latch_value> latches) {
        return latch_stop{small_case(what, f), access, step, std::move(latches)};
    };
    const fixture seq{{0x57C3}, {{3, 0x123456A5}}, {}, 0x2714};
    const fixture sne{{0x56C3}, {{3, 0x123456A5}}, {}, 0x2714};
    // A counter of 0x8000 branches to 0x7FFF with X, C and V; one of 0 expires. The branch ends
    // at the target; the expired path reads it (0x7E7E) and drops the word.
    const fixture dbeq{{0x57CD, 0x0020}, {{5, 0xABCD8000}}, {}, 0x2714};
    const fixture dbne_branch{{0x56CD, 0x0020}, {{5, 0xABCD8000}}, {{0x1022, nop}, {0x1024, 0xB0B0}}, 0x2714};
    const fixture dbne_expired{{0x56CD, 0x0020}, {{5, 0xABCD0000}}, {{0x1022, 0x7E7E}}, 0x2714};
    // The same with T set.
    const fixture dbeq_trace{{0x57CD, 0x0020}, {{5, 0xABCD8000}}, {}, 0xA714};
    const fixture dbne_expired_trace{{0x56CD, 0x0020}, {{5, 0xABCD0000}}, {{0x1022, 0x7E7E}}, 0xA714};
    expect_stops({
        // True: the byte waits in alu_result behind the fetch, address_unit holding what
        // temp_address held; nothing is sampled or written before the fetch.
        at("seq d3", seq, 1, 4,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"access_status", 0x12}, {"ir", nop},
            {"decoded_opcode", 0x57C3}, {"prefetch", nop}, {"data_in", nop}, {"bus_data", after},
            {"step_condition", 4}, {"alu_result", 0xFF}, {"alu_flags", 0x18}, {"address_unit", stale_address},
            {"temp_address", stale_address}, {"d3", 0x123456A5}, {"sr", 0x2714}}),
        at("seq d3", seq, 0, 0,
           {{"d3", 0x123456FF}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"ir", nop},
            {"decoded_opcode", nop},
            {"prefetch", after}, {"data_in", after}, {"alu_result", 0xFF}, {"alu_flags", 0x18},
             {"sr", 0x2714}}),
        // False: the byte is cleared and the next opcode decoded before the fetch.
        at("sne d3", sne, 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"access_status", 0x12}, {"ir", nop},
            {"decoded_opcode", nop},
            {"d3", 0x12345600}, {"address_unit", 0x1006}, {"prefetch", nop}, {"data_in", nop},
            {"bus_data", after}, {"step_condition", 0}, {"alu_result", 0}, {"alu_flags", 0x14},
            {"temp_address", stale_address}}),
        at("sne d3", sne, 0, 0,
           {{"d3", 0x12345600}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", after},
            {"data_in", after}, {"alu_flags", 0x14}, {"sr", 0x2714}}),

        // True: two fetches past the displacement, nothing of the count's latches touched.
        at("dbeq d5", dbeq, 1, 8,
           {{"bus_address", 0x1004}, {"address_unit", 0x1006}, {"pc", 0x1002}, {"access_status", 0x12},
            {"step_condition", 4}, {"prefetch", 0x0020}, {"data_in", 0x0020}, {"bus_data", nop},
            {"ir", 0x57CD}, {"decoded_opcode", 0x57CD}, {"d5", 0xABCD8000}, {"alu_flags", 0x14},
            {"alu_result", stale_result}, {"alu_operand", stale_operand}, {"temp_address", stale_address}}),
        at("dbeq d5", dbeq, 2, 10,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"ir", nop},
            {"decoded_opcode", nop}, {"prefetch", nop}, {"data_in", nop}, {"bus_data", after},
            {"d5", 0xABCD8000}, {"alu_flags", 0x14}, {"alu_result", stale_result}}),
        at("dbeq d5", dbeq, 0, 0,
           {{"pc", 0x1006}, {"address_unit", 0x1008}, {"prefetch", after}, {"data_in", after},
            {"d5", 0xABCD8000}, {"alu_flags", 0x14}, {"sr", 0x2714}}),
        // Branch: the target read with the new counter waiting in alu_result, then the counter
        // written and the target's opcode decoded before the fetch behind it.
        at("dbne d5 (branch)", dbne_branch, 1, 2,
           {{"bus_address", 0x1022}, {"temp_address", 0x1022}, {"address_unit", 0x1024}, {"pc", 0x1004},
            {"access_status", 0x12}, {"step_condition", 0}, {"alu_operand", 0x8000}, {"alu_result", 0x7FFF},
            {"alu_flags", 0x13}, {"d5", 0xABCD8000}, {"prefetch", 0x0020}, {"data_in", 0x0020},
            {"bus_data", nop}, {"ir", 0x56CD}, {"decoded_opcode", 0x56CD}}),
        at("dbne d5 (branch)", dbne_branch, 2, 4,
           {{"bus_address", 0x1024}, {"pc", 0x1024}, {"address_unit", 0x1026}, {"d5", 0xABCD7FFF},
            {"ir", nop}, {"decoded_opcode", nop}, {"prefetch", nop}, {"data_in", 0x0020},
            {"bus_data", 0xB0B0}, {"alu_result", 0x7FFF}, {"alu_flags", 0x13}}),
        at("dbne d5 (branch)", dbne_branch, 0, 0,
           {{"pc", 0x1024}, {"address_unit", 0x1026}, {"prefetch", 0xB0B0}, {"data_in", 0xB0B0},
            {"d5", 0xABCD7FFF}, {"alu_flags", 0x13}, {"alu_operand", 0x8000}, {"sr", 0x2714}}),
        // Expired: the target's word is replaced by the next opcode, the counter written only
        // then.
        at("dbne d5 (expired)", dbne_expired, 1, 2,
           {{"bus_address", 0x1022}, {"temp_address", 0x1022}, {"address_unit", 0x1024}, {"pc", 0x1004},
            {"step_condition", 4}, {"alu_operand", 0}, {"alu_result", 0xFFFF}, {"alu_flags", 0x08},
            {"d5", 0xABCD0000}, {"prefetch", 0x0020}, {"bus_data", 0x7E7E}}),
        at("dbne d5 (expired)", dbne_expired, 2, 6,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"access_status", 0x12},
            {"prefetch", 0x7E7E}, {"data_in", 0x0020}, {"bus_data", nop}, {"d5", 0xABCD0000},
            {"alu_result", 0xFFFF}, {"step_condition", 4}, {"ir", 0x56CD}, {"decoded_opcode", 0x56CD}}),
        at("dbne d5 (expired)", dbne_expired, 3, 4,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"d5", 0xABCDFFFF},
            {"ir", nop}, {"decoded_opcode", nop}, {"prefetch", nop}, {"data_in", nop}, {"bus_data", after}}),
        at("dbne d5 (expired)", dbne_expired, 0, 0,
           {{"pc", 0x1006}, {"address_unit", 0x1008}, {"prefetch", after}, {"data_in", after},
            {"d5", 0xABCDFFFF}, {"alu_flags", 0x08}, {"alu_operand", 0}, {"sr", 0x2714}}),
        // With T set the trace is left pending at the instruction's end alone, on every path: the
        // form chosen there is the next instruction's, the trace follows that one.
        at("dbeq d5, T", dbeq_trace, 1, 8, {{"pending_form", 0}}),
        at("dbeq d5, T", dbeq_trace, 2, 10, {{"pending_form", 0}, {"decoded_opcode", nop}}),
        at("dbeq d5, T", dbeq_trace, 0, 0, {{"pending_form", 5}, {"sr", 0xA714}}),
        at("dbne d5 (expired), T", dbne_expired_trace, 1, 2, {{"pending_form", 0}}),
        at("dbne d5 (expired), T", dbne_expired_trace, 2, 6, {{"pending_form", 0}}),
        at("dbne d5 (expired), T", dbne_expired_trace, 3, 4, {{"pending_form", 0}, {"d5", 0xABCDFFFF}}),
        at("dbne d5 (expired), T", dbne_expired_trace, 0, 0, {{"pending_form", 5}}),
    });
}

// Scc to memory behind each access, on both paths, in every mode. A path's forms make the same
// accesses; only the closing fetch's step tells them apart. Phases: `before` the condition step
// (the byte's read not yet continued: ir and decoded_opcode still the opcode, nothing of the
// outcome stored), `tested` (the outcome in step_condition, alu_result and alu_flags, the next
// opcode in ir, data_out not yet set) and `written` (the write set up: data_out, the next opcode
// decoded). Every sr here has X, so alu_flags is 0x18 (true) or 0x14 (false).
TEST(Conditional_Latches, EveryMemoryModeOnBothPathsBehindEachAccess) {
    enum phase { before, tested, written };
    struct stop {
        unsigned access;               // from 1 in bus order; 0: the end
        uint16_t if_false, if_true;    // the step it saves on each path
        phase at;
        std::vector<latch_value> latches;
    };
    struct form {
        const char* mode;
        uint16_t holds, fails;  // opcodes whose condition holds and fails under the fixture's sr
        fixture f;              // its words begin with 0 for the opcode of the path
        uint32_t held;          // step_condition where the condition holds
        std::vector<stop> stops;
    };
    constexpr uint32_t A2 = 10, A1 = 9, A0 = 8, A4 = 12, D2 = 2;
    const form forms[] = {
        // smi/spl (a2) at an odd address: the low lane, the whole word in bus_data.
        {"(a2)", 0x5BD2, 0x5AD2, {{0}, {{A2, 0x00203041}}, {{0x203040, 0x11C3}}, 0x2718}, 8,
         {{1, 2, 2, before,
           {{"bus_address", 0x203041}, {"temp_address", 0x203041}, {"access_status", 0x11}, {"pc", 0x1002},
            {"address_unit", 0x1004}, {"prefetch", nop}, {"data_in", nop}, {"bus_data", 0x11C3},
            {"step_condition", stale_condition}, {"a2", 0x203041}}},
          {2, 4, 8, tested,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x203041},
            {"temp_address", 0x203041}, {"data_in", 0x11C3}, {"prefetch", nop}, {"bus_data", after}}},
          {3, 6, 6, written,
           {{"bus_address", 0x203041}, {"prefetch", after}, {"data_in", after}, {"pc", 0x1004},
            {"address_unit", 0x1006}, {"temp_address", 0x203041}, {"a2", 0x203041}}},
          {0, 0, 0, written,
           {{"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", after}, {"sr", 0x2718}}}}},
        // svs/svc (a7)+ in supervisor mode: the stack pointer steps by 2 before the read.
        {"(a7)+", 0x59DF, 0x58DF, {{0}, {}, {{0x290100, 0xC3A5}}, 0x2712}, 2,
         {{1, 2, 2, before,
           {{"bus_address", 0x290100}, {"temp_address", 0x290100}, {"ssp", 0x290102}, {"usp", 0x280100},
            {"access_status", 0x11}, {"pc", 0x1002}, {"address_unit", 0x1004}, {"prefetch", nop},
            {"data_in", nop}, {"bus_data", 0x00C3}, {"step_condition", stale_condition}}},
          {2, 4, 8, tested,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x290100},
            {"temp_address", 0x290100}, {"data_in", 0x00C3}, {"ssp", 0x290102}}},
          {3, 6, 6, written,
           {{"bus_address", 0x290100}, {"address_unit", 0x1006}, {"prefetch", after}, {"ssp", 0x290102}}},
          {0, 0, 0, written, {{"ssp", 0x290102}, {"usp", 0x280100}, {"address_unit", 0x1006}}}}},
        // scs/scc -(a4) from an odd a4: the 2 cycles and pc's step come first, the lowered
        // register is the address, even now.
        {"-(a4)", 0x55E4, 0x54E4, {{0}, {{A4, 0x00204001}}, {{0x204000, 0x5A3C}}, 0x2711}, 1,
         {{1, 2, 2, before,
           {{"a4", 0x204000}, {"bus_address", 0x204000}, {"temp_address", 0x204000}, {"access_status", 0x11},
            {"pc", 0x1004}, {"address_unit", 0x1004}, {"prefetch", nop}, {"bus_data", 0x005A},
            {"step_condition", stale_condition}}},
          {2, 4, 8, tested,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x204000},
            {"temp_address", 0x204000}, {"data_in", 0x005A}, {"a4", 0x204000}}},
          {3, 6, 6, written, {{"bus_address", 0x204000}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
          {0, 0, 0, written, {{"a4", 0x204000}, {"address_unit", 0x1006}}}}},
        // sge/slt d16(a1) with sr N and V: the summed address in address_unit across the fetch
        // of the next opcode, temp_address taking it only behind that fetch.
        {"d16(a1)", 0x5CE9, 0x5DE9, {{0, 0xFFF1}, {{A1, 0x00201000}}, {{0x200FF0, 0x7E81}}, 0x271A}, 1,
         {{1, 2, 2, before,
           {{"bus_address", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x200FF1}, {"pc", 0x1002},
            {"prefetch", 0xFFF1}, {"data_in", 0xFFF1}, {"bus_data", nop}, {"temp_address", stale_address},
            {"step_condition", stale_condition}}},
          {2, 4, 4, before,
           {{"bus_address", 0x200FF1}, {"temp_address", 0x200FF1}, {"access_status", 0x11}, {"pc", 0x1002},
            {"address_unit", 0x1006}, {"prefetch", nop}, {"data_in", nop}, {"bus_data", 0x7E81},
            {"step_condition", stale_condition}}},
          {3, 6, 10, tested,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"access_status", 0x12}, {"address_unit", 0x200FF1},
            {"temp_address", 0x200FF1}, {"data_in", 0x7E81}, {"prefetch", nop}, {"bus_data", after}}},
          {4, 8, 8, written,
           {{"bus_address", 0x200FF1}, {"prefetch", after}, {"data_in", after}, {"pc", 0x1006},
            {"address_unit", 0x1008}}},
          {0, 0, 0, written, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"a1", 0x00201000}}}}},
        // sgt/sle d8(a0,d2.w), bits 8-10 set: the index is 0xFFF0 sign-extended; the size bit
        // (clear) rides in step_condition until the outcome replaces it.
        {"d8(a0,d2.w)", 0x5EF0, 0x5FF0,
         {{0, 0x2704}, {{A0, 0x00208000}, {D2, 0x0001FFF0}}, {{0x207FF4, 0x9966}}, 0x2710}, 1,
         {{1, 2, 2, before,
           {{"bus_address", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x207FF4}, {"pc", 0x1002},
            {"step_condition", 0}, {"prefetch", 0x2704}, {"data_in", 0x2704}, {"bus_data", nop},
            {"temp_address", stale_address}}},
          {2, 4, 4, before,
           {{"bus_address", 0x207FF4}, {"temp_address", 0x207FF4}, {"access_status", 0x11}, {"pc", 0x1002},
            {"address_unit", 0x1006}, {"prefetch", nop}, {"data_in", nop}, {"bus_data", 0x0099},
            {"step_condition", 0}}},
          {3, 6, 10, tested,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x207FF4}, {"temp_address", 0x207FF4},
            {"data_in", 0x0099}}},
          {4, 8, 8, written, {{"bus_address", 0x207FF4}, {"address_unit", 0x1008}, {"prefetch", after}}},
          {0, 0, 0, written, {{"pc", 0x1006}, {"address_unit", 0x1008}}}}},
        // shi/sls d8(a0,d2.l) with d8 = -128: the whole register, and the fetch after the
        // extension word numbered past the others.
        {"d8(a0,d2.l)", 0x52F0, 0x53F0,
         {{0, 0x2880}, {{A0, 0x00208000}, {D2, 0x0001FFF0}}, {{0x227F70, 0x4411}}, 0x2710}, 1,
         {{1, 12, 12, before,
           {{"bus_address", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x227F70}, {"pc", 0x1002},
            {"step_condition", 0x800}, {"prefetch", 0x2880}, {"data_in", 0x2880}, {"bus_data", nop},
            {"temp_address", stale_address}}},
          {2, 4, 4, before,
           {{"bus_address", 0x227F70}, {"temp_address", 0x227F70}, {"access_status", 0x11}, {"pc", 0x1002},
            {"address_unit", 0x1006}, {"prefetch", nop}, {"bus_data", 0x0044}, {"step_condition", 0x800}}},
          {3, 6, 10, tested,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x227F70}, {"temp_address", 0x227F70},
            {"data_in", 0x0044}}},
          {4, 8, 8, written, {{"bus_address", 0x227F70}, {"address_unit", 0x1008}}},
          {0, 0, 0, written, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"d2", 0x0001FFF0}}}}},
        // seq/sne $8001.w: all 32 bits of the sign-extended address kept, pc past the word at once.
        {"abs.w", 0x57F8, 0x56F8, {{0, 0x8001}, {}, {{0xFF8000, 0x2277}}, 0x2714}, 4,
         {{1, 2, 2, before,
           {{"bus_address", 0x1004}, {"pc", 0x1004}, {"access_status", 0x12}, {"temp_address", 0xFFFF8001},
            {"address_unit", 0xFFFF8001}, {"prefetch", 0x8001}, {"data_in", 0x8001}, {"bus_data", nop},
            {"step_condition", stale_condition}}},
          {2, 4, 4, before,
           {{"bus_address", 0xFFFF8001}, {"temp_address", 0xFFFF8001}, {"access_status", 0x11},
            {"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", nop}, {"data_in", nop},
            {"bus_data", 0x2277}}},
          {3, 6, 10, tested,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0xFFFF8001},
            {"temp_address", 0xFFFF8001}, {"data_in", 0x2277}}},
          {4, 8, 8, written, {{"bus_address", 0xFFFF8001}, {"pc", 0x1006}, {"address_unit", 0x1008}}},
          {0, 0, 0, written, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"temp_address", 0xFFFF8001}}}}},
        // smi/spl $01234568.l: the high word replaces only the high half of temp_address, the
        // low word goes to data_in alone; the bus sees the low 24 bits.
        {"abs.l", 0x5BF9, 0x5AF9, {{0, 0x0123, 0x4568}, {}, {{0x234568, 0x6655}}, 0x2718}, 8,
         {{1, 2, 2, before,
           {{"bus_address", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x1006}, {"pc", 0x1002},
            {"temp_address", 0x01230F0E}, {"prefetch", 0x0123}, {"data_in", 0x0123}, {"bus_data", 0x4568}}},
          {2, 4, 4, before,
           {{"bus_address", 0x1006}, {"pc", 0x1006}, {"access_status", 0x12}, {"temp_address", 0x01234568},
            {"address_unit", 0x01234568}, {"prefetch", 0x0123}, {"data_in", 0x4568}, {"bus_data", nop}}},
          {3, 6, 6, before,
           {{"bus_address", 0x01234568}, {"temp_address", 0x01234568}, {"access_status", 0x11},
            {"pc", 0x1006}, {"address_unit", 0x1008}, {"prefetch", nop}, {"data_in", nop},
            {"bus_data", 0x0066}, {"step_condition", stale_condition}}},
          {4, 8, 12, tested,
           {{"bus_address", 0x1008}, {"pc", 0x1008}, {"access_status", 0x12}, {"address_unit", 0x01234568},
            {"temp_address", 0x01234568}, {"data_in", 0x0066}, {"prefetch", nop}, {"bus_data", after}}},
          {5, 10, 10, written,
           {{"bus_address", 0x01234568}, {"prefetch", after}, {"data_in", after}, {"pc", 0x1008},
            {"address_unit", 0x100A}}},
          {0, 0, 0, written, {{"pc", 0x1008}, {"address_unit", 0x100A}}}}},
    };
    rig& r = stale();
    for (const form& m : forms)
        for (const bool holds : {false, true}) {
            const uint16_t opcode = holds ? m.holds : m.fails;
            fixture f = m.f;
            f.words[0] = opcode;
            const std::string what = std::string("s<cc> ") + m.mode + (holds ? " (true)" : " (false)");
            const vector_case v = small_case(what, f);
            std::vector<latch_stop> rows;
            std::vector<uint16_t> steps;
            for (const stop& s : m.stops) {
                latch_stop row{v, s.access, holds ? s.if_true : s.if_false, s.latches};
                auto& l = row.latches;
                if (s.at == before) {
                    l.insert(l.end(), {{"ir", opcode},
                                       {"decoded_opcode", opcode},
                                       {"alu_result", stale_result},
                                       {"data_out", stale_out}});
                } else {
                    l.insert(l.end(), {{"ir", nop},
                                       {"decoded_opcode", s.at == tested ? opcode : nop},
                                       {"step_condition", holds ? m.held : 0},
                                       {"alu_result", holds ? 0xFF : 0},
                                       {"alu_flags", holds ? 0x18 : 0x14},
                                       {"data_out", s.at == tested ? stale_out : holds ? 0xFFFF : 0}});
                    if (s.at == written) l.push_back({"access_status", 0x01});
                }
                if (s.access) steps.push_back(row.step);
                rows.push_back(std::move(row));
            }
            expect_stops(rows);
            EXPECT_EQ(check_saved_steps(r.bus, *r.pristine, v, steps), "") << what;
        }
}

// An odd program read faults right behind it (8 cycles for the read) with what the steps before
// it left and nothing after: Scc Dn's false path has already cleared its byte and decoded the
// next opcode, the true path neither; a memory form has read its byte but not written it, its
// address register stays stepped and its outcome is in place; a DBcc with an odd target faults
// there with the counter untouched, whether or not it would have expired. The opcode is at
// 0x1000; an odd word after it (pc 0x1003, address_unit 0x1005) makes every program read odd, as
// an odd opcode address would.
TEST(Conditional_Latches, AnOddProgramReadFaultsWithWhatTheStepsBeforeItLeft) {
    constexpr uint32_t A0 = 8, A1 = 9, A4 = 12, D2 = 2, D3 = 3, D5 = 5;
    const struct {
        const char* what;
        fixture f;
        bool odd_pc;      // else the displacement makes the target odd
        int cycles;       // charged up to the fault
        size_t accesses;  // made, the faulting read the last
        uint16_t step;    // saved when the budget ends behind the faulting read
        std::vector<latch_value> latches;
    } rows[] = {
        {"sne d3", {{0x56C3}, {{D3, 0x123456A5}}, {}, 0x2714}, true, 8, 1, 2,
         {{"d3", 0x12345600}, {"ir", nop}, {"decoded_opcode", nop}, {"pc", 0x1005},
          {"address_unit", 0x1007}}},
        {"seq d3", {{0x57C3}, {{D3, 0x123456A5}}, {}, 0x2714}, true, 8, 1, 4,
         {{"d3", 0x123456A5}, {"ir", nop}, {"decoded_opcode", 0x57C3}, {"pc", 0x1005}, {"alu_result", 0xFF},
          {"address_unit", stale_address}}},
        {"svs (a7)+", {{0x59DF}, {}, {{0x290100, 0xC3A5}}, 0x2712}, true, 12, 2, 8,
         {{"ssp", 0x290102}, {"pc", 0x1005}, {"ir", nop}, {"decoded_opcode", 0x59DF},
          {"address_unit", 0x290100},
          {"step_condition", 2}, {"alu_result", 0xFF}, {"data_out", stale_out}}},
        {"scc -(a4)", {{0x54E4}, {{A4, 0x00204001}}, {{0x204000, 0x5A3C}}, 0x2711}, true, 14, 2, 4,
         {{"a4", 0x204000}, {"pc", 0x1005}, {"ir", nop}, {"decoded_opcode", 0x54E4},
          {"address_unit", 0x204000},
          {"step_condition", 0}, {"alu_result", 0}, {"data_out", stale_out}}},
        {"sge d16(a1)", {{0x5CE9, 0xFFF1}, {{A1, 0x00201000}}, {}, 0x271A}, true, 8, 1, 2,
         {{"pc", 0x1003}, {"address_unit", 0x200FF1}, {"temp_address", stale_address}, {"ir", 0x5CE9},
          {"decoded_opcode", 0x5CE9}}},
        {"shi d8(a0,d2.l)", {{0x52F0, 0x2880}, {{A0, 0x00208000}, {D2, 0x0001FFF0}}, {}, 0x2710}, true, 10, 1,
         12,
         {{"pc", 0x1003}, {"address_unit", 0x227F70}, {"step_condition", 0x800}, {"decoded_opcode", 0x52F0}}},
        {"seq abs.w", {{0x57F8, 0x8001}, {}, {}, 0x2714}, true, 8, 1, 2,
         {{"pc", 0x1005}, {"temp_address", 0xFFFF8001}, {"address_unit", 0xFFFF8001},
          {"decoded_opcode", 0x57F8}}},
        {"smi abs.l", {{0x5BF9, 0x0123, 0x4568}, {}, {}, 0x2718}, true, 8, 1, 2,
         {{"pc", 0x1003}, {"address_unit", 0x1007}, {"temp_address", 0x01230F0E},
          {"decoded_opcode", 0x5BF9}}},
        {"dbne d5 (branch)", {{0x56CD, 0x0021}, {{D5, 0xABCD8000}}, {}, 0x2714}, false, 10, 1, 2,
         {{"d5", 0xABCD8000}, {"pc", 0x1004}, {"step_condition", 0}, {"alu_result", 0x7FFF},
          {"decoded_opcode", 0x56CD}}},
        {"dbne d5 (expired)", {{0x56CD, 0x0021}, {{D5, 0xABCD0000}}, {}, 0x2714}, false, 10, 1, 2,
         {{"d5", 0xABCD0000}, {"pc", 0x1004}, {"step_condition", 4}, {"alu_result", 0xFFFF},
          {"decoded_opcode", 0x56CD}}},
    };
    rig& r = stale();
    const std::vector<latch_value> fault = {
        {"form", form_state_address_error}, {"step", 0}, {"access_status", 0x12}};
    for (const auto& row : rows)
        // Straight, and with the budget ending behind the faulting read: the resumed step then
        // tests the address first.
        for (const bool stopped : {false, true}) {
            const std::string what = std::string(row.what) + (stopped ? ", resumed" : "");
            auto c = prepare(r.bus, *r.pristine, small_case(row.what, row.f));
            if (row.odd_pc) {
                c->pc |= 1;
                c->address_unit |= 1;
            }
            const int32_t budget = stopped ? row.cycles - 4 : 1 << 20;
            c->icount = budget;
            start_form(*c, c->form);
            int64_t spent = budget - c->icount;
            if (stopped) {
                ASSERT_EQ(c->step, row.step) << what;
                c->icount = 1000;
                resume_form(*c, c->form);
                spent += 1000 - c->icount;
            }
            EXPECT_EQ(spent, row.cycles) << what;
            EXPECT_EQ(check_fields(*c, fault), "") << what;
            EXPECT_EQ(c->bus_address & 1, 1u) << what;
            EXPECT_EQ(r.bus.log.size(), row.accesses) << what;
            for (const bus_access& a : r.bus.log) EXPECT_EQ(a.kind, 'r') << what;
            EXPECT_EQ(check_fields(*c, row.latches), "") << what;
        }
}

// The internal cycles before a form's first access are charged with no test: with 1 or 2 cycles
// left the access is still made, and the form stops behind it owing the rest.
TEST(Conditional_Latches, InternalCyclesBeforeTheFirstAccessNeverStopIt) {
    constexpr uint32_t A0 = 8, A4 = 12, D2 = 2, D5 = 5;
    const struct {
        const char* what;
        fixture f;
        int32_t budget;  // at entry
        uint16_t step;
        int32_t left;
    } rows[] = {
        {"scs -(a4)", {{0x55E4}, {{A4, 0x00204001}}, {{0x204000, 0x5A3C}}, 0x2711}, 1, 2, -5},
        {"scc -(a4)", {{0x54E4}, {{A4, 0x00204001}}, {{0x204000, 0x5A3C}}, 0x2711}, 2, 2, -4},
        {"shi d8(a0,d2.l)", {{0x52F0, 0x2880}, {{A0, 0x00208000}, {D2, 0x0001FFF0}}, {}, 0x2710}, 2, 12, -4},
        {"sgt d8(a0,d2.w)", {{0x5EF0, 0x2704}, {{A0, 0x00208000}, {D2, 0x0001FFF0}}, {}, 0x2710}, 6, 2, 0},
        {"dbeq d5", {{0x57CD, 0x0020}, {{D5, 0xABCD8000}}, {}, 0x2714}, 1, 8, -7},
        {"dbne d5", {{0x56CD, 0x0020}, {{D5, 0xABCD8000}}, {{0x1022, nop}}, 0x2714}, 2, 2, -4},
    };
    rig& r = stale();
    for (const auto& row : rows) {
        auto c = prepare(r.bus, *r.pristine, small_case(row.what, row.f));
        c->icount = row.budget;
        start_form(*c, c->form);
        EXPECT_EQ(c->step, row.step) << row.what;
        EXPECT_EQ(c->icount, row.left) << row.what;
        EXPECT_EQ(r.bus.log.size(), 1u) << row.what;
    }
}

// A saved step beyond a form's last does nothing at all. The last steps: Scc Dn 4, DBcc 10, Scc
// to (An), (An)+ and -(An) 8, d16(An) and abs.w 10, d8(An,Xn) (its long-index pair) and abs.l 12.
TEST(Conditional_Resume, AboveTheLargestStepChangesNothing) {
    const unsigned largest[] = {4, 10, 8, 8, 8, 10, 12, 10, 12};  // by form, from s<cc>_dn on
    rig& r = stale();
    for (unsigned f = form_shi_dn; f <= form_sle_absl; ++f) {
        const unsigned last = largest[(f - form_shi_dn) % 9];
        const char* const name = m68000_device::form_names[f];
        EXPECT_EQ(m68000_device::largest_step[f], last) << name;
        const vector_case v = small_case(name, {{0x57D0}, {{8, 0x2000}}});
        EXPECT_EQ(check_past_last_step(r.bus, *r.pristine, v, uint16_t(f)), "") << name;
    }
}

}  // namespace

}  // namespace arcade_runtime
