// Scc and DBcc beyond the public vectors, which miss a fifth of the Scc forms and never let a
// DBcc counter expire. Every one of the 126 forms is run here from an instruction-level model
// (accesses in order, their data, where the internal cycles fall), on both outcomes (all three
// for DBcc), both index sizes, user and supervisor mode, straight and with every kind of
// suspension; the model also gives the alu_flags each form leaves. Then where each form samples
// interrupts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cpu/m68000/test_rig.h"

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
        (c.get()->*m68000_device::resume_handlers[c->form])();
        EXPECT_EQ(c->regs[1], 0x125Au) << std::hex << opcode;
        EXPECT_EQ(c->step, 0) << std::hex << opcode;
    }
}

}  // namespace
