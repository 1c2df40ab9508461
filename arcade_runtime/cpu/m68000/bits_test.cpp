// Bit instructions beyond what the public vectors reach: several forms never appear there (the
// immediate-numbered abs.l forms, btst #imm,d16(PC), bchg #imm,Dn, bclr Dn,abs.l) and others
// only on one index path. Every BTST, BCHG, BCLR and BSET form is run from an instruction-level
// model (program words in order, the idle cycles where the 68000 takes them, the byte read, the
// fetch after the next opcode, then the write), straight and with every kind of suspension, on
// both index paths, in user and supervisor mode, with the bit register as destination too. Then
// where each form samples interrupts, what it hands on in alu_flags, and for one form of each
// step program (MOVEP's too) the latches it holds behind every access.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

enum opk { BTST, BCHG, BCLR, BSET };
enum mode { DN, IMM, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX };
const char* const op_names[] = {"btst", "bchg", "bclr", "bset"};
const char* const mode_names[] = {"Dn",        "#imm",  "(An)",  "(An)+",   "-(An)",    "d16(An)",
                                  "d8(An,Xn)", "abs.w", "abs.l", "d16(PC)", "d8(PC,Xn)"};

struct shape {
    opk op;
    bool imm_number;  // bit number in an extension word, else in Dm
    mode m;
    bool long_index;
    bool user;
    unsigned seed;
};

std::string describe(const shape& s) {
    return std::string(op_names[s.op]) + (s.imm_number ? " #n," : " Dm,") + mode_names[s.m] +
           (s.m == INDEX || s.m == PCINDEX ? (s.long_index ? " Xn.l" : " Xn.w") : "") +
           (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

bool valid(const shape& s) {
    if (s.m == IMM) return s.op == BTST && !s.imm_number;
    return s.op == BTST || (s.m != PCDISP && s.m != PCINDEX);
}

uint16_t opcode_of(const shape& s, unsigned rs, unsigned rd) {
    const unsigned ea = s.m == DN     ? rd
                        : s.m >= ABSW ? 7u << 3 | unsigned(s.m - ABSW)
                        : s.m == IMM  ? 0x3C
                                      : unsigned(s.m) << 3 | rd;
    return uint16_t((s.imm_number ? 0x0800 : 0x0100 | rs << 9) | unsigned(s.op) << 6 | ea);
}

// Bit numbers with noise where the rules ignore it: 0x21 is bit 1, 0x10 bit 16 of a register
// (bit 0 of a byte), 0x3F bit 31 / 7, 0xE7 bit 7 / 7.
const uint8_t numbers[] = {0x00, 0x21, 0x10, 0x3F, 0x0F, 0x1F, 0x09, 0xE7};
const uint32_t values[] = {0x00000000, 0xFFFFFFFF, 0x80008000, 0x00010001,
                           0x12345678, 0x7FFF7FFF, 0x0000FFFF, 0xFFFF0000};
const uint8_t bytes[] = {0x00, 0xFF, 0x80, 0x01, 0x5A, 0xA5, 0x7F, 0xFE};

// The 68000's bit rules: the number counts modulo 32 in a register, modulo 8 elsewhere; Z is
// the bit before the change; the change of a register bit waits for the closing fetch, a memory
// byte is written after it.
vector_case build(const shape& s) {
    const unsigned rs = s.seed % 8, rd = (s.seed * 3 + s.op) % 8;
    model m(describe(s), s.user);
    auto& regs = m.regs;
    for (unsigned n = 0; n < 8; ++n)
        regs[n] = uint32_t(0x00F1 + n) << 16 | 0x0300 | numbers[(n + s.seed) % 8];
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200080 + 0x10000 * n + 0x100 * ((s.seed + n) % 8);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    if (s.m == DN && rd != rs) regs[rd] = values[(s.seed / 2 + s.op) % 8];
    const bool odd = s.seed & 1;
    if (odd && (s.m == IND || s.m == POSTINC || s.m == PREDEC)) m.areg(rd) |= 1;

    const uint32_t A = model::origin;
    std::vector<uint16_t>& prog = m.prog;
    prog = {opcode_of(s, rs, rd)};
    const uint16_t imm_word =
        uint16_t(((s.seed * 0x35 + 0xA0) & 0xFF) << 8 | numbers[(s.seed * 5 + s.op) % 8]);
    if (s.imm_number || s.m == IMM) prog.push_back(imm_word);
    const uint32_t base = A + 2 * uint32_t(prog.size());  // the first extension word
    uint32_t ea = 0;
    switch (s.m) {
        case DISP:
        case PCDISP: {
            const uint32_t b = s.m == DISP ? m.areg(rd) : base;
            const uint16_t d16 = uint16_t(((s.seed & 2) ? 0xFF00 : 0x0100) | (odd != bool(b & 1)));
            prog.push_back(d16);
            ea = b + uint32_t(int32_t(int16_t(d16)));
            break;
        }
        case INDEX:
        case PCINDEX: {
            const uint32_t b = s.m == INDEX ? m.areg(rd) : base;
            // Bits 8-10 of the extension word play no part.
            uint16_t ext = uint16_t(((s.seed * 5 + 3 + s.op) % 16) << 12 | (s.long_index ? 0x800 : 0) |
                                    ((s.seed & 2) ? 0x0500 : 0) | ((s.seed & 4) ? 0xF0 : 0x40));
            if (bool((m.index_value(ext) + b) & 1) != odd) ext ^= 1;
            prog.push_back(ext);
            ea = b + m.index_value(ext);
            break;
        }
        case ABSW: {
            const uint16_t w = uint16_t(((s.seed & 2) ? 0x8100 : 0x7F00) | odd);
            prog.push_back(w);
            ea = uint32_t(int32_t(int16_t(w)));
            break;
        }
        case ABSL: {
            const uint16_t hi = (s.seed & 2) ? 0xFF34 : 0x0034, lo = uint16_t(0x5670 | odd);
            prog.push_back(hi);
            prog.push_back(lo);
            ea = uint32_t(hi) << 16 | lo;
            break;
        }
        case IND:
        case POSTINC:
            ea = m.areg(rd);
            break;
        case PREDEC:
            ea = m.areg(rd) - (rd == 7 ? 2 : 1);
            break;
        default:
            break;
    }
    const uint32_t N = A + 2 * uint32_t(prog.size());  // the next opcode

    vector_case& v = m.v;
    cpu_state& in = v.initial;
    m.registers_to(in);
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed * 7 + s.op) % 32);
    in.sr = sr;
    m.place_program();
    ea &= 0xFFFFFF;
    const uint8_t byte = bytes[(s.seed + 3 * s.op) % 8], neighbour = odd ? 0x3C : 0xC3;
    const bool memory = s.m >= IND;
    if (memory) {
        in.ram.emplace_back(ea & ~1u, (ea & 1) ? neighbour : byte);
        in.ram.emplace_back(ea | 1, (ea & 1) ? byte : neighbour);
    }

    const int data_fc = m.data_fc(), program_fc = m.program_fc();
    auto data = [&](const char* kind, int fc, uint8_t value) { m.byte(kind, fc, ea, value); };

    const uint8_t number = s.imm_number ? uint8_t(imm_word) : uint8_t(regs[rs]);
    const bool register_dst = s.m == DN;
    const unsigned bit = register_dst ? number & 31 : number & 7;
    const uint32_t unit = register_dst ? regs[rd] : s.m == IMM ? imm_word & 0xFF : byte;
    const bool was_set = (unit >> bit) & 1;
    const uint32_t changed = s.op == BCHG   ? unit ^ (1u << bit)
                             : s.op == BCLR ? unit & ~(1u << bit)
                             : s.op == BSET ? unit | (1u << bit)
                                            : unit;

    const bool idle_first = s.m == PREDEC || s.m == INDEX || s.m == PCINDEX;
    if (idle_first && !s.imm_number) m.idle(2);
    for (uint32_t address = A + 4; address <= N; address += 2) {
        m.fetch_at(address);
        if (address == A + 4 && idle_first && s.imm_number) m.idle(2);
    }
    if (memory) data("r", s.m >= PCDISP ? program_fc : data_fc, byte);
    m.fetch_at(N + 2);
    if (register_dst) {
        const bool high = bit >= 16;
        m.idle(2 + (s.op == BTST ? 0 : s.op == BCLR ? (high ? 4 : 2) : (high ? 2 : 0)));
        regs[rd] = changed;
    } else if (s.m == IMM) {
        m.idle(2);
    } else if (s.op != BTST) {
        data("w", data_fc, uint8_t(changed));
    }
    if (s.m == POSTINC) m.areg(rd) += rd == 7 ? 2 : 1;
    if (s.m == PREDEC) m.areg(rd) -= rd == 7 ? 2 : 1;

    cpu_state& out = v.final;
    m.registers_to(out);
    out.sr = uint16_t((sr & ~0x04) | (was_set ? 0 : 0x04));
    out.ram = in.ram;
    if (memory && s.op != BTST) out.ram[out.ram.size() - 2 + (ea & 1)].second = uint8_t(changed);
    return m.finish(N + 4);
}

rig& shared() {
    static rig r;
    return r;
}

std::vector<shape> shapes_of(opk op) {
    std::vector<shape> out;
    for (int source = 0; source < 2; ++source)
        for (int m = DN; m <= PCINDEX; ++m)
            for (int path = 0; path < (m == INDEX || m == PCINDEX ? 2 : 1); ++path)
                for (unsigned seed = 0; seed < 8; ++seed) {
                    const shape s{op,
                                  source == 1,
                                  mode(m),
                                  path == 1,
                                  bool(seed & 1) == bool(seed & 4),
                                  seed + 8 * unsigned(m)};
                    if (valid(s)) out.push_back(s);
                }
    return out;
}

class Bits_EveryForm : public ::testing::TestWithParam<opk> {};

TEST_P(Bits_EveryForm, MatchesTheModelStraightAndSuspended) {
    for (const shape& s : shapes_of(GetParam())) {
        const vector_case v = build(s);
        ASSERT_TRUE(m68000_device::form_built[vector_form(v)]) << v.name;
        const std::string diff = check_suspended(shared().bus, *shared().pristine, v);
        EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
    }
}

// A request raised while a form is stopped behind any access but its last is taken at this
// instruction's end. Behind the last one it waits, except in the forms that end in their
// closing fetch and sample after it: a register or immediate destination.
TEST_P(Bits_EveryForm, SamplesInterruptsWhereTheFormSays) {
    auto& bus = shared().bus;
    const uint32_t request = 4u | 5u << 24;
    for (const shape& s : shapes_of(GetParam())) {
        if (s.seed % 8 != 2) continue;
        const vector_case v = build(s);
        const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                  [&](m68000_device& c) { c.interrupt_form = request; });
        ASSERT_TRUE(run.finished) << v.name;
        for (size_t k = 0; k < run.at.size(); ++k) {
            ASSERT_NE(run.at[k].step, 0) << v.name << " did not stop behind access " << k;
            const bool taken = k + 1 < run.log.size() || s.m == DN || s.m == IMM;
            EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker)
                << v.name << ", request behind access " << k;
        }
    }
}

std::string op_label(const ::testing::TestParamInfo<opk>& info) { return op_names[info.param]; }

INSTANTIATE_TEST_SUITE_P(Operations, Bits_EveryForm, ::testing::Values(BTST, BCHG, BCLR, BSET), op_label);

// MOVEP samples before its closing fetch, its last access.
TEST(Bits_Movep, SamplesInterruptsBeforeTheClosingFetch) {
    auto& bus = shared().bus;
    const uint32_t request = 4u | 5u << 24;
    for (const char* file : {"MOVEP.w", "MOVEP.l"}) {
        std::vector<vector_case> cases;
        if (!load_vectors(testdata_dir() + "/m68000/" + file + ".json", cases)) GTEST_SKIP() << "no vectors";
        for (size_t i = 0; i < 8 && i < cases.size(); ++i) {
            const vector_case& v = cases[i];
            const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                      [&](m68000_device& c) { c.interrupt_form = request; });
            ASSERT_TRUE(run.finished) << v.name;
            for (size_t k = 0; k < run.at.size(); ++k) {
                ASSERT_NE(run.at[k].step, 0) << v.name;
                EXPECT_EQ(run.at[k].resumed, k + 1 < run.log.size() ? uint16_t(request) : end_marker)
                    << v.name << " " << k;
            }
        }
    }
}

// What a bit form hands on: alu_result the tested bit in place, alu_flags X copied from SR, Z
// for a clear bit, N for a set top bit of the unit (bit 15 of either register half, bit 7 of a
// byte), never V or C, whatever SR holds.
TEST(Bits_AluLatches, HoldTheTest) {
    struct row {
        opk op;
        mode m;
        uint32_t dn;  // destination register (Dn forms)
        uint8_t number, byte;
        uint16_t ccr, flags, result;
    } rows[] = {
        {BTST, DN, 0x80000000, 0x1F, 0, 0x1F, 0x18, 0x8000},  // bit 31: N, SR keeps V and C
        {BTST, DN, 0x00008000, 0x2F, 0, 0x00, 0x08, 0x8000},  // bit 15
        {BTST, DN, 0x00004000, 0x0E, 0, 0x0B, 0x00, 0x4000},
        {BCLR, DN, 0x00010000, 0x30, 0, 0x10, 0x10, 0x0001},  // bit 16, high half
        {BSET, DN, 0x00000000, 0x1F, 0, 0x0F, 0x04, 0x0000},
        {BCHG, IND, 0, 0x0F, 0x80, 0x02, 0x08, 0x0080},  // bit 7 of the byte
        {BCLR, IND, 0, 0x0B, 0x08, 0x13, 0x10, 0x0008},
        {BTST, IND, 0, 0x06, 0xBF, 0x1F, 0x14, 0x0000},
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        const shape s{r.op, false, r.m, false, false, 1};
        vector_case v = build(s);
        auto c = prepare(bus, *shared().pristine, v);
        const unsigned rs = s.seed % 8, rd = (s.seed * 3 + s.op) % 8;
        c->regs[rs] = r.number;
        if (r.m == DN) c->regs[rd] = r.dn;
        if (r.m == IND) bus.poke(c->regs[8 + rd] & 0xFFFFFF, r.byte);
        c->sr = uint16_t((c->sr & 0xFFE0) | r.ccr);
        ASSERT_TRUE(run_instruction(c, bus, {}).finished) << v.name;
        EXPECT_EQ(c->sr & 0x1F, (r.ccr & ~0x04) | (r.flags & 0x04)) << v.name;
        EXPECT_EQ(c->alu_flags, r.flags) << v.name << " number " << int(r.number);
        EXPECT_EQ(c->alu_result, r.result) << v.name << " number " << int(r.number);
    }
}

// A saved step beyond a form's last does nothing at all, in every form of the family.
TEST(Bits_Resume, AboveTheLargestStepChangesNothing) {
    auto& bus = shared().bus;
    for (unsigned f = 0; f < form_count; ++f) {
        const std::string name = m68000_device::form_names[f];
        const bool ours = name.rfind("btst_", 0) == 0 || name.rfind("bchg_", 0) == 0 ||
                          name.rfind("bclr_", 0) == 0 || name.rfind("bset_", 0) == 0 ||
                          name.rfind("movep_", 0) == 0;
        if (!ours) continue;
        const vector_case v = build({BSET, false, IND, false, false, 1});
        EXPECT_EQ(check_past_last_step(bus, *shared().pristine, v, uint16_t(f)), "") << name;
    }
}

// The step each form saves behind each of its accesses, in bus order, for a budget ending there
// (a retry saves the odd step of the same pair). The fetch after a long index word takes the
// pair past the form's other accesses; the accesses after it keep their numbers.
TEST(Bits_SavedSteps, FollowTheStepPlans) {
    const uint32_t a0 = 0x2000, d1 = 0x00010000;
    struct {
        const char* what;
        std::vector<uint16_t> words;
        std::vector<uint16_t> steps;
    } rows[] = {
        {"btst d0,d1", {0x0101}, {2}},
        {"btst d0,#imm", {0x013C, 0x00AB}, {2, 4}},
        {"btst #n,d1", {0x0801, 0x0005}, {2, 4}},
        {"btst d0,-(a0)", {0x0120}, {2, 4}},
        {"btst d0,d8(a0,d1.w)", {0x0130, 0x1010}, {2, 4, 6}},
        {"btst d0,d8(a0,d1.l)", {0x0130, 0x1810}, {8, 4, 6}},
        {"btst d0,d8(pc,d1.l)", {0x013B, 0x1810}, {8, 4, 6}},
        {"btst #n,d8(pc,d1.l)", {0x083B, 0x0001, 0x1810}, {2, 10, 6, 8}},
        {"btst #n,abs.l", {0x0839, 0x0003, 0x0012, 0x3456}, {2, 4, 6, 8, 10}},
        {"bchg d0,d1", {0x0141}, {2}},
        {"bclr #n,d1", {0x0881, 0x0003}, {2, 4}},
        {"bchg d0,-(a0)", {0x0160}, {2, 4, 6}},
        {"bset d0,abs.w", {0x01F8, 0x3000}, {2, 4, 6, 8}},
        {"bchg d0,d8(a0,d1.w)", {0x0170, 0x1010}, {2, 4, 6, 8}},
        {"bchg d0,d8(a0,d1.l)", {0x0170, 0x1810}, {10, 4, 6, 8}},
        {"bset #n,d8(a0,d1.l)", {0x08F0, 0x0002, 0x1810}, {2, 12, 6, 8, 10}},
        {"bclr #n,abs.l", {0x08B9, 0x0004, 0x0012, 0x3456}, {2, 4, 6, 8, 10, 12}},
        {"movep.l d16(a0),d0", {0x0148, 0x0010}, {2, 4, 6, 8, 10, 12}},
        {"movep.w d0,d16(a0)", {0x0188, 0x0010}, {2, 4, 6, 8}},
    };
    for (const auto& r : rows) {
        const vector_case v = program_case(r.what, r.words, {{0, 1}, {1, d1}, {8, a0}});
        EXPECT_EQ(check_saved_steps(shared().bus, *shared().pristine, v, r.steps), "") << r.what;
    }
}

// What a form holds behind an access, and what it leaves at its end (access 0). The opcode is at
// 0x1000 and the next one (0x4E71) follows the instruction.
TEST(Bits_Latches, AtEachStopAsTheStepsLeaveThem) {
    const auto movep = [](const char* what, uint16_t opcode) {
        return program_case(what, {opcode, 0x0010}, {{8, 0x2000}}, 0x2700,
                            {{0x2010, 0x12}, {0x2012, 0x34}, {0x2014, 0x56}, {0x2016, 0x78}});
    };
    const std::vector<latch_stop> rows = {
        // btst Dm,Dn: the bit number, its half and the low word are latched before the closing
        // fetch; a high half is tested straight from the register and alu_operand keeps the low word.
        {program_case("btst d0,d1", {0x0101}, {{0, 20}, {1, 0x00101234}}), 1, 2,
         {{"bit_number", 20}, {"step_condition", 0x10}, {"alu_operand", 0x1234}, {"ir", 0x4E71},
          {"bus_address", 0x1004}}},
        {program_case("btst d0,d1", {0x0101}, {{0, 20}, {1, 0x00101234}}), 0, 0,
         {{"alu_operand", 0x1234}, {"alu_result", 0x0010}, {"alu_flags", 0x00}, {"sr", 0x2700}}},
        // The register destinations fetch the next opcode first: it is in ir from that access on.
        {program_case("btst #n,d1", {0x0801, 0x0014}, {{1, 0x00101234}}), 1, 2,
         {{"ir", 0x4E71}, {"temp_data", 0x0014}, {"bus_address", 0x1004}}},
        {program_case("btst #n,d1", {0x0801, 0x0014}, {{1, 0x00101234}}), 2, 4,
         {{"bit_number", 0x14}, {"step_condition", 0x10}, {"alu_operand", 0x1234}, {"ir", 0x4E71},
          {"bus_address", 0x1006}}},
        {program_case("btst #n,d1", {0x0801, 0x0014}, {{1, 0x00101234}}), 0, 0,
         {{"alu_operand", 0x1234}, {"alu_result", 0x0010}}},
        {program_case("bchg #n,d1", {0x0841, 0x0014}, {{1, 0x00101234}}), 1, 2, {{"ir", 0x4E71}}},
        {program_case("bclr #n,d1", {0x0881, 0x0003}, {{1, 0x0000000F}}), 1, 2, {{"ir", 0x4E71}}},
        {program_case("bset #n,d1", {0x08C1, 0x0001}, {{1, 0}}), 1, 2, {{"ir", 0x4E71}}},
        // The changing forms latch the high half before the change.
        {program_case("bchg #n,d1", {0x0841, 0x0014}, {{1, 0x00101234}}), 0, 0,
         {{"alu_operand", 0x0010}, {"alu_result", 0x0010}, {"d1", 0x00001234}}},
        {program_case("bclr #n,d1", {0x0881, 0x0003}, {{1, 0x0000000F}}), 2, 4,
         {{"alu_operand", 0x000F}, {"alu_result", 0x000F}, {"step_condition", 0}}},
        {program_case("bchg d0,d1", {0x0141}, {{0, 3}, {1, 0x00000001}}), 1, 2,
         {{"alu_operand", 0x0001}, {"alu_result", 0x0009}, {"step_condition", 0}}},
        // btst Dm,#imm keeps the word in both halves of temp_data, one per half the number picks.
        {program_case("btst d2,#imm", {0x053C, 0xAB80}, {{2, 7}}), 1, 2,
         {{"ir", 0x4E71}, {"temp_address", 0xAB800000}, {"temp_data", 0x0000AB80}}},
        {program_case("btst d2,#imm", {0x053C, 0xAB80}, {{2, 7}}), 2, 4,
         {{"temp_data", 0xAB80AB80}, {"alu_operand", 0xAB80}, {"step_condition", 0}, {"bit_number", 7}}},
        // The memory forms: the address in address_unit across the fetch that follows it (d16),
        // in temp_address for the absolute ones, then in bus_address and temp_address for the read.
        {program_case("btst d0,d16(a0)", {0x0128, 0x0100}, {{8, 0x2000}}), 1, 2, {{"address_unit", 0x2100}}},
        {program_case("btst d0,d16(a0)", {0x0128, 0x0100}, {{8, 0x2000}}), 2, 4,
         {{"bus_address", 0x2100}, {"temp_address", 0x2100}, {"address_unit", 0x1006}}},
        {program_case("btst #n,abs.l", {0x0839, 0x0003, 0x0012, 0x3456}, {}), 1, 2, {{"temp_data", 0x0003}}},
        {program_case("btst #n,abs.l", {0x0839, 0x0003, 0x0012, 0x3456}, {}), 2, 4,
         {{"temp_address", 0x00120000}, {"prefetch", 0x0012}}},
        {program_case("btst #n,abs.l", {0x0839, 0x0003, 0x0012, 0x3456}, {}), 3, 6,
         {{"temp_address", 0x00123456}, {"bit_number", 3}}},
        {program_case("btst #n,abs.l", {0x0839, 0x0003, 0x0012, 0x3456}, {}), 4, 8,
         {{"bus_address", 0x00123456}, {"temp_address", 0x00123456}, {"address_unit", 0x100A}}},
        {program_case("btst #n,d8(a0,d1.l)", {0x0830, 0x0001, 0x1810}, {{1, 0x00010000}, {8, 0x2000}}), 2, 10,
         {{"address_unit", 0x12010}, {"temp_data", 0x0001}}},
        // bchg Dm,(An) at an odd address: the byte before and after the change, then the write.
        {program_case("bchg d0,(a0)", {0x0150}, {{0, 1}, {8, 0x2001}}, 0x2700, {{0x2001, 0x5A}}), 1, 2,
         {{"bus_address", 0x2001}, {"temp_address", 0x2001}}},
        {program_case("bchg d0,(a0)", {0x0150}, {{0, 1}, {8, 0x2001}}, 0x2700, {{0x2001, 0x5A}}), 2, 4,
         {{"alu_operand", 0x5A}, {"alu_result", 0x58}, {"temp_address", 0x2001}, {"ir", 0x4E71}}},
        {program_case("bchg d0,(a0)", {0x0150}, {{0, 1}, {8, 0x2001}}, 0x2700, {{0x2001, 0x5A}}), 3, 6,
         {{"bus_address", 0x2001}, {"data_out", 0x5858}, {"decoded_opcode", 0x4E71}, {"alu_result", 0x02}}},
        // MOVEP: the address in address_unit, stepped by 2 as each byte access is set up and
        // pointing at the closing fetch from the last; a pair's first byte waits in data_in.
        {movep("movep.w d16(a0),d1", 0x0308), 1, 2, {{"address_unit", 0x2010}}},
        {movep("movep.w d16(a0),d1", 0x0308), 2, 4, {{"bus_address", 0x2010}, {"address_unit", 0x2012}}},
        {movep("movep.w d16(a0),d1", 0x0308), 3, 6,
         {{"bus_address", 0x2012}, {"address_unit", 0x1006}, {"data_in", 0x1271}, {"d1", 0}}},
        {movep("movep.w d16(a0),d1", 0x0308), 0, 0, {{"d1", 0x1234}}},
        {movep("movep.l d16(a0),d1", 0x0348), 4, 8, {{"d1", 0x12340000}, {"address_unit", 0x2016}}},
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

// ---- every step program, stop by stop ----

// Latches a form may set only in part, or not at all, start with values of their own.
void check_plans(const std::vector<stop_plan>& plans) {
    static marked_rig r;
    EXPECT_EQ(check_plans(r, plans), "");
}

// Register and immediate destinations: the bit number, its half and the low word latched before
// the closing fetch (with the changed low word ready); the decode, the sample, the change and
// the test behind it, SR unchanged until then. The opcode is at 0x1000; the next opcode 0x4E71
// and the word 0x5A5A follow the instruction.
TEST(Bits_Plans, RegisterAndImmediateDestinations) {
    const std::vector<latch_value> no_memory = {{"temp_address", 0xA5A5C3C3}, {"data_out", 0x9292},
                                                {"alu_ext", 0x7C7C}};
    const auto with = [&](std::vector<latch_value> more) {
        more.insert(more.end(), no_memory.begin(), no_memory.end());
        return more;
    };
    check_plans({
        // Bit 31 (0x3F): the high half, tested from the register behind the fetch; N from its
        // top bit; alu_operand keeps the low word.
        {"btst d0,d1", {{0x0101}, {{0, 0x0000013F}, {1, 0x80011234}}, {}, 0x2715}, {2},
         {fetch_latches(0x1004, 0x5A5A, {{"bit_number", 0x3F}, {"step_condition", 0x10}, {"alu_operand", 0x1234},
                                         {"ir", 0x4E71}, {"decoded_opcode", 0x0101}, {"pc", 0x1004},
                                         {"address_unit", 0x1006}, {"prefetch", 0x4E71}, {"data_in", 0x4E71},
                                         {"sr", 0x2715}, {"alu_flags", 0x15}, {"alu_result", 0x6B6B}}),
          end_latches(0x1002, {{"sr", 0x2711}, {"alu_flags", 0x18}, {"alu_result", 0x8000}, {"alu_operand", 0x1234}})},
         with({{"temp_data", 0x9696C3C3}, {"d1", 0x80011234}})},
        // BCLR on the high half (bit 17): the low word with the bit set is ready before the
        // fetch but not stored; behind it the high half is latched, cleared and tested.
        {"bclr d2,d3", {{0x0583}, {{2, 0x00000011}, {3, 0x0003ABCD}}, {}, 0x2704}, {2},
         {fetch_latches(0x1004, 0x5A5A, {{"bit_number", 0x11}, {"step_condition", 0x10}, {"alu_operand", 0xABCD},
                                         {"alu_result", 0xABCF}, {"d3", 0x0003ABCD}, {"sr", 0x2704},
                                         {"ir", 0x4E71}, {"decoded_opcode", 0x0583}}),
          end_latches(0x1002, {{"d3", 0x0001ABCD}, {"alu_operand", 0x0003}, {"alu_result", 0x0002},
                               {"alu_flags", 0x00}, {"sr", 0x2700}})},
         with({{"temp_data", 0x9696C3C3}})},
        // An immediate number on the low half (0x2F: bit 15, the high byte ignored): the word
        // waits in temp_data's low half over the first fetch, which brings the next opcode.
        {"bchg #n,d4", {{0x0844, 0xFF2F}, {{4, 0x12340F00}}, {}, 0x2713}, {2, 4},
         {fetch_latches(0x1004, 0x4E71, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", 0xFF2F},
                                         {"data_in", 0xFF2F}, {"ir", 0x4E71}, {"bit_number", 0x55},
                                         {"step_condition", 0x77}, {"alu_operand", 0x3D3D}}),
          fetch_latches(0x1006, 0x5A5A, {{"bit_number", 0x2F}, {"step_condition", 0}, {"alu_operand", 0x0F00},
                                         {"alu_result", 0x8F00}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                         {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"d4", 0x12340F00},
                                         {"sr", 0x2713}, {"decoded_opcode", 0x0844}}),
          end_latches(0x1004, {{"d4", 0x12348F00}, {"alu_operand", 0x0F00}, {"alu_result", 0x0000},
                               {"alu_flags", 0x14}, {"sr", 0x2717}})},
         with({{"temp_data", 0x9696FF2F}})},
        // btst Dn,#imm: the word in temp_address's high half and temp_data's low half over the
        // first fetch, in both halves of temp_data behind it; bit 31 tests bit 7 of the low byte.
        {"btst d5,#imm", {{0x0B3C, 0xAB80}, {{5, 0x0000001F}}, {}, 0x2704}, {2, 4},
         {fetch_latches(0x1004, 0x4E71, {{"temp_data", 0x9696AB80}, {"ir", 0x4E71}, {"prefetch", 0xAB80},
                                         {"data_in", 0xAB80}, {"bit_number", 0x55}, {"pc", 0x1004},
                                         {"address_unit", 0x1006}}),
          fetch_latches(0x1006, 0x5A5A, {{"temp_data", 0xAB80AB80}, {"bit_number", 0x1F}, {"step_condition", 0x10},
                                         {"alu_operand", 0xAB80}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                         {"sr", 0x2704}, {"decoded_opcode", 0x0B3C}, {"prefetch", 0x4E71}}),
          end_latches(0x1004, {{"temp_data", 0xAB80AB80}, {"alu_result", 0x0080}, {"alu_flags", 0x08}, {"sr", 0x2700}})},
         {{"temp_address", 0xAB80C3C3}, {"data_out", 0x9292}}},
    });
}

// BTST on memory: the byte's address in bus_address and temp_address for the read (behind the
// extension fetch, where address_unit held it), the byte in data_in, the test, decode and sample
// before the closing fetch. Neither step_condition nor alu_operand is used.
TEST(Bits_Plans, TestsOfMemory) {
    const std::vector<latch_value> untouched = {{"step_condition", 0x77}, {"alu_operand", 0x3D3D},
                                                {"temp_data", 0x9696C3C3}, {"data_out", 0x9292}};
    const auto with = [&](std::vector<latch_value> more) {
        more.insert(more.end(), untouched.begin(), untouched.end());
        return more;
    };
    check_plans({
        // -(A7): 2 idle cycles and A7 lowered by 2 before the read; Dm = 9 tests bit 1.
        {"btst d0,-(a7)", {{0x0127}, {{0, 0x00000009}}, {{0x2900FE, 0x02FF}}, 0x2704}, {2, 4},
         {{{"ssp", 0x2900FE}, {"bus_address", 0x2900FE}, {"temp_address", 0x2900FE}, {"bit_number", 9},
           {"bus_data", 0x0002}, {"access_status", 0x11}, {"pc", 0x1002}, {"address_unit", 0x1004},
           {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"sr", 0x2704}, {"alu_result", 0x6B6B}},
          fetch_latches(0x1004, 0x5A5A, {{"data_in", 0x0002}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71},
                                         {"pc", 0x1004}, {"address_unit", 0x1006}, {"sr", 0x2700},
                                         {"alu_result", 0x0002}, {"alu_flags", 0x00}}),
          end_latches(0x1002, {{"ssp", 0x2900FE}, {"sr", 0x2700}})},
         with({{"usp", 0x280100}})},
        // d16(PC): the base is the displacement's address; the byte through program space.
        {"btst d3,d16(pc)", {{0x073A, 0xFFF0}, {{3, 0x00000006}}, {{0x0FF2, 0x4000}}, 0x2704}, {2, 4, 6},
         {fetch_latches(0x1004, 0x4E71, {{"address_unit", 0x0FF2}, {"pc", 0x1002}, {"prefetch", 0xFFF0},
                                         {"data_in", 0xFFF0}, {"bit_number", 0x55}, {"temp_address", 0xA5A5C3C3}}),
          {{"bus_address", 0x0FF2}, {"temp_address", 0x0FF2}, {"address_unit", 0x1006}, {"bit_number", 6},
           {"bus_data", 0x0040}, {"access_status", 0x12}, {"prefetch", 0x4E71}},
          fetch_latches(0x1006, 0x5A5A, {{"data_in", 0x0040}, {"alu_result", 0x0040}, {"alu_flags", 0x00},
                                         {"sr", 0x2700}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006},
                                         {"address_unit", 0x1008}}),
          end_latches(0x1004, {{"sr", 0x2700}})},
         with({})},
        // d8(PC,A7.l): the index the whole active stack pointer, the extension fetch saving
        // 7/8; bit 7 set: N in alu_flags, SR only loses Z.
        {"btst d1,d8(pc,a7.l)", {{0x033B, 0xF810}, {{1, 0x00000007}}, {{0x291112, 0x8000}}, 0x2714}, {8, 4, 6},
         {fetch_latches(0x1004, 0x4E71, {{"address_unit", 0x00291112}, {"pc", 0x1002}, {"prefetch", 0xF810},
                                         {"data_in", 0xF810}, {"bit_number", 0x55}, {"temp_address", 0xA5A5C3C3}}),
          {{"bus_address", 0x291112}, {"temp_address", 0x291112}, {"address_unit", 0x1006}, {"bit_number", 7},
           {"bus_data", 0x0080}, {"access_status", 0x12}, {"pc", 0x1002}},
          fetch_latches(0x1006, 0x5A5A, {{"data_in", 0x0080}, {"alu_result", 0x0080}, {"alu_flags", 0x18},
                                         {"sr", 0x2710}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006},
                                         {"address_unit", 0x1008}}),
          end_latches(0x1004, {{"sr", 0x2710}, {"alu_flags", 0x18}})},
         with({})},
    });
}

// The changes of memory: the byte read into alu_operand and changed into alu_result before the
// closing fetch; behind it the address back to bus_address, decode and sample, the changed byte
// into data_out (both halves), and the test of the byte as it was; the write last.
TEST(Bits_Plans, ChangesOfMemory) {
    check_plans({
        // (A7)+ moves A7 by 2 before the read; 0x100 in Dm is bit 0.
        {"bchg d0,(a7)+", {{0x015F}, {{0, 0x00000100}}, {{0x290100, 0x0100}}, 0x2704}, {2, 4, 6},
         {{{"bus_address", 0x290100}, {"temp_address", 0x290100}, {"ssp", 0x290102}, {"bit_number", 0},
           {"bus_data", 0x0001}, {"access_status", 0x11}, {"alu_operand", 0x3D3D}, {"alu_result", 0x6B6B}},
          fetch_latches(0x1004, 0x5A5A, {{"alu_operand", 0x0001}, {"alu_result", 0x0000}, {"ir", 0x4E71},
                                         {"decoded_opcode", 0x015F}, {"pc", 0x1004}, {"address_unit", 0x1006},
                                         {"sr", 0x2704}, {"data_out", 0x9292}}),
          {{"bus_address", 0x290100}, {"data_out", 0x0000}, {"alu_result", 0x0001}, {"alu_flags", 0x00}, {"sr", 0x2700},
           {"decoded_opcode", 0x4E71}, {"access_status", 0x01}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}},
          end_latches(0x1002, {{"ssp", 0x290102}, {"sr", 0x2700}})},
         {{"temp_data", 0x9696C3C3}, {"step_condition", 0x77}}},
        // An immediate number to -(An): the 2 idle cycles and the register step behind the first
        // fetch. BCLR of bit 7 of 0x80: N, and the byte written 0.
        {"bclr #n,-(a3)", {{0x08A3, 0x000F}, {{11, 0x00223001}}, {{0x223000, 0x80EE}}, 0x2704}, {2, 4, 6, 8},
         {fetch_latches(0x1004, 0x4E71, {{"a3", 0x00223001}, {"ir", 0x08A3}, {"bit_number", 0x55}}),
          {{"a3", 0x00223000}, {"bus_address", 0x223000}, {"temp_address", 0x223000}, {"bit_number", 0x0F},
           {"bus_data", 0x0080}, {"pc", 0x1004}, {"address_unit", 0x1006}},
          fetch_latches(0x1006, 0x5A5A, {{"alu_operand", 0x0080}, {"alu_result", 0x0000}, {"ir", 0x4E71},
                                         {"pc", 0x1006}, {"address_unit", 0x1008}, {"sr", 0x2704}}),
          {{"bus_address", 0x223000}, {"data_out", 0x0000}, {"alu_result", 0x0080}, {"alu_flags", 0x08},
           {"sr", 0x2700}, {"decoded_opcode", 0x4E71}},
          end_latches(0x1004, {{"a3", 0x00223000}})},
         {{"temp_data", 0x9696000F}, {"step_condition", 0x77}}},
        // abs.w to an odd byte: the number latched and the address in temp_address before the
        // fetch of the next opcode; the byte in the low lane, its neighbour left in bus_data.
        {"bchg #n,abs.w", {{0x0878, 0x0003, 0x8001}, {}, {{0xFF8000, 0x7708}}, 0x2714}, {2, 4, 6, 8, 10},
         {fetch_latches(0x1004, 0x8001, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"ir", 0x0878},
                                         {"prefetch", 0x0003}, {"data_in", 0x0003}, {"bit_number", 0x55},
                                         {"temp_address", 0xA5A5C3C3}}),
          fetch_latches(0x1006, 0x4E71, {{"temp_address", 0xFFFF8001}, {"bit_number", 3}, {"pc", 0x1004},
                                         {"prefetch", 0x8001}, {"data_in", 0x8001}}),
          {{"bus_address", 0xFFFF8001}, {"temp_address", 0xFFFF8001}, {"address_unit", 0x1008}, {"bus_data", 0x7708},
           {"access_status", 0x11}, {"alu_operand", 0x3D3D}},
          fetch_latches(0x1008, 0x5A5A, {{"alu_operand", 0x0008}, {"alu_result", 0x0000}, {"ir", 0x4E71},
                                         {"pc", 0x1008}, {"address_unit", 0x100A}, {"decoded_opcode", 0x0878},
                                         {"sr", 0x2714}, {"data_out", 0x9292}}),
          {{"bus_address", 0xFFFF8001}, {"data_out", 0x0000}, {"alu_result", 0x0008}, {"alu_flags", 0x10},
           {"sr", 0x2710}, {"decoded_opcode", 0x4E71}, {"access_status", 0x01}},
          end_latches(0x1006, {{"temp_address", 0xFFFF8001}})},
         {{"temp_data", 0x96960003}, {"step_condition", 0x77}}},
        // abs.l: the high address word in temp_address's high half over the low word's fetch,
        // which fills data_in only; the number latched behind it.
        {"bset #n,abs.l", {{0x08F9, 0x0000, 0x0022, 0x4000}, {}, {{0x224000, 0xFEEE}}, 0x2700}, {2, 4, 6, 8, 10, 12},
         {fetch_latches(0x1004, 0x0022, {{"temp_address", 0xA5A5C3C3}, {"pc", 0x1004}, {"address_unit", 0x1006}}),
          fetch_latches(0x1006, 0x4000, {{"temp_address", 0x0022C3C3}, {"prefetch", 0x0022}, {"data_in", 0x0022},
                                         {"bit_number", 0x55}, {"pc", 0x1004}}),
          fetch_latches(0x1008, 0x4E71, {{"temp_address", 0x00224000}, {"bit_number", 0}, {"prefetch", 0x0022},
                                         {"data_in", 0x4000}, {"pc", 0x1004}}),
          {{"bus_address", 0x224000}, {"temp_address", 0x224000}, {"address_unit", 0x100A}, {"bus_data", 0x00FE},
           {"prefetch", 0x4E71}},
          fetch_latches(0x100A, 0x5A5A, {{"alu_operand", 0x00FE}, {"alu_result", 0x00FF}, {"pc", 0x100A},
                                         {"address_unit", 0x100C}, {"ir", 0x4E71}, {"decoded_opcode", 0x08F9}}),
          {{"bus_address", 0x224000}, {"data_out", 0xFFFF}, {"alu_result", 0x0000}, {"alu_flags", 0x04},
           {"sr", 0x2704}, {"decoded_opcode", 0x4E71}},
          end_latches(0x1008, {{"sr", 0x2704}})},
         {{"temp_data", 0x96960000}, {"step_condition", 0x77}}},
    });
}

// The brief index on both paths, with a register number: the 2 idle cycles before any access,
// the address in address_unit over the fetch of the next opcode, which saves 9/10 when the index
// counts whole. A word index of 0xFFFE is -2; the byte is at an odd address.
TEST(Bits_Plans, IndexedChangeOnBothPaths) {
    for (const bool whole : {false, true}) {
        const uint16_t ext = whole ? 0x7803 : 0x7003;
        const uint32_t e = whole ? 0x00260001 : 0x00220001;
        check_plans({
            {whole ? "bset d6,d8(a2,d7.l)" : "bset d6,d8(a2,d7.w)",
             {{0x0DF2, ext}, {{6, 0x0000000E}, {7, 0x0003FFFE}, {10, 0x00220000}}, {{e - 1, 0x11A5}}, 0x2700},
             {uint16_t(whole ? 10 : 2), 4, 6, 8},
             {fetch_latches(0x1004, 0x4E71, {{"address_unit", e}, {"pc", 0x1002}, {"prefetch", ext}, {"data_in", ext},
                                             {"bit_number", 0x55}, {"temp_address", 0xA5A5C3C3}}),
              {{"bus_address", e}, {"temp_address", e}, {"address_unit", 0x1006}, {"bit_number", 0x0E},
               {"bus_data", 0x11A5}, {"prefetch", 0x4E71}},
              fetch_latches(0x1006, 0x5A5A, {{"alu_operand", 0x00A5}, {"alu_result", 0x00E5}, {"ir", 0x4E71},
                                             {"pc", 0x1006}, {"address_unit", 0x1008}, {"decoded_opcode", 0x0DF2},
                                             {"sr", 0x2700}}),
              {{"bus_address", e}, {"data_out", 0xE5E5}, {"alu_result", 0x0000}, {"alu_flags", 0x04}, {"sr", 0x2704},
               {"decoded_opcode", 0x4E71}, {"prefetch", 0x5A5A}},
              end_latches(0x1004, {{"sr", 0x2704}})},
             {{"temp_data", 0x9696C3C3}, {"step_condition", 0x77}, {"d7", 0x0003FFFE}, {"a2", 0x00220000}}},
        });
    }
}

// MOVEP: the address in address_unit over the first fetch, stepped by 2 as each byte access is
// set up and pointing at the closing fetch from the last; every byte in the lane of the address.
// In, a pair's first byte waits in data_in's high half and a long's high word reaches the
// register at once; out, data_out takes each register byte in both halves. Nothing else moves,
// alu_flags included.
TEST(Bits_Plans, Movep) {
    const std::vector<latch_value> untouched = {{"alu_result", 0x6B6B}, {"alu_operand", 0x3D3D},
                                                {"temp_address", 0xA5A5C3C3}, {"temp_data", 0x9696C3C3},
                                                {"alu_flags", 0x1F}, {"sr", 0x271F}};
    const auto with = [&](std::vector<latch_value> more) {
        more.insert(more.end(), untouched.begin(), untouched.end());
        return more;
    };
    check_plans({
        {"movep.w d1,d16(a0)", {{0x0388, 0xFFFF}, {{1, 0xA1B2C3D4}, {8, 0x00225002}}, {}, 0x271F}, {2, 4, 6, 8},
         {fetch_latches(0x1004, 0x4E71, {{"pc", 0x1004}, {"address_unit", 0x00225001}, {"prefetch", 0xFFFF},
                                         {"data_in", 0xFFFF}, {"data_out", 0x9292}}),
          {{"bus_address", 0x225001}, {"address_unit", 0x225003}, {"data_out", 0xC3C3}, {"access_status", 0x01},
           {"prefetch", 0x4E71}},
          {{"bus_address", 0x225003}, {"address_unit", 0x1006}, {"data_out", 0xD4D4}, {"pc", 0x1004}},
          fetch_latches(0x1006, 0x5A5A, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"ir", 0x4E71},
                                         {"decoded_opcode", 0x4E71}}),
          end_latches(0x1004, {})},
         with({{"d1", 0xA1B2C3D4}})},
        {"movep.l d2,d16(a7)", {{0x05CF, 0x0010}, {{2, 0x11223344}}, {}, 0x271F}, {2, 4, 6, 8, 10, 12},
         {fetch_latches(0x1004, 0x4E71, {{"address_unit", 0x290110}}),
          {{"bus_address", 0x290110}, {"address_unit", 0x290112}, {"data_out", 0x1111}},
          {{"bus_address", 0x290112}, {"address_unit", 0x290114}, {"data_out", 0x2222}},
          {{"bus_address", 0x290114}, {"address_unit", 0x290116}, {"data_out", 0x3333}},
          {{"bus_address", 0x290116}, {"address_unit", 0x1006}, {"data_out", 0x4444}},
          fetch_latches(0x1006, 0x5A5A, {{"address_unit", 0x1008}, {"decoded_opcode", 0x4E71}}),
          end_latches(0x1004, {})},
         with({{"d2", 0x11223344}})},
        {"movep.l d16(a4),d3", {{0x074C, 0x0020}, {{3, 0xCAFEBABE}, {12, 0x00226000}},
          {{0x226020, 0x12EE}, {0x226022, 0x34EE}, {0x226024, 0x56EE}, {0x226026, 0x78EE}}, 0x271F},
         {2, 4, 6, 8, 10, 12},
         {fetch_latches(0x1004, 0x4E71, {{"address_unit", 0x226020}, {"data_in", 0x0020}}),
          {{"bus_address", 0x226020}, {"address_unit", 0x226022}, {"bus_data", 0x0012}, {"data_in", 0x4E71},
           {"access_status", 0x11}},
          {{"bus_address", 0x226022}, {"address_unit", 0x226024}, {"bus_data", 0x0034}, {"data_in", 0x1271},
           {"d3", 0xCAFEBABE}},
          {{"bus_address", 0x226024}, {"address_unit", 0x226026}, {"bus_data", 0x0056}, {"data_in", 0x1234},
           {"d3", 0x1234BABE}},
          {{"bus_address", 0x226026}, {"address_unit", 0x1006}, {"bus_data", 0x0078}, {"data_in", 0x5634},
           {"d3", 0x1234BABE}},
          fetch_latches(0x1006, 0x5A5A, {{"data_in", 0x5678}, {"d3", 0x12345678}, {"address_unit", 0x1008},
                                         {"decoded_opcode", 0x4E71}}),
          end_latches(0x1004, {{"d3", 0x12345678}})},
         with({{"data_out", 0x9292}})},
        // A negative displacement to an odd address: the low lane, the neighbour left in bus_data.
        {"movep.w d16(a5),d4", {{0x090D, 0x8001}, {{4, 0xFFFF0000}, {13, 0x00238000}},
          {{0x230000, 0xEE9A}, {0x230002, 0xEEBC}}, 0x271F},
         {2, 4, 6, 8},
         {fetch_latches(0x1004, 0x4E71, {{"address_unit", 0x230001}, {"data_in", 0x8001}}),
          {{"bus_address", 0x230001}, {"address_unit", 0x230003}, {"bus_data", 0xEE9A}, {"data_in", 0x4E71}},
          {{"bus_address", 0x230003}, {"address_unit", 0x1006}, {"bus_data", 0xEEBC}, {"data_in", 0x9A71},
           {"d4", 0xFFFF0000}},
          fetch_latches(0x1006, 0x5A5A, {{"data_in", 0x9ABC}, {"d4", 0xFFFF9ABC}, {"address_unit", 0x1008}}),
          end_latches(0x1004, {{"d4", 0xFFFF9ABC}})},
         with({{"data_out", 0x9292}})},
    });
}

}  // namespace

}  // namespace arcade_runtime
