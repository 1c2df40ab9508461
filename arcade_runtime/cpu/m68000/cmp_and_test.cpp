// Lines B and C beyond the public vectors, which never reach some forms (CMP.W and CMP.L #imm,
// CMPA.W #imm, AND.B d16(PC), AND.L abs.l, AND.W and AND.L Dn into abs.w and abs.l) and reach
// others only once or twice. Every form that fetches an operand through an addressing mode is
// run here from an instruction-level model (extension words in order, the operand high word
// first, the closing fetch, then the writes low word first, internal cycles where they fall),
// straight and with every kind of suspension, on both index paths and in user and supervisor
// mode; then where each kind of form samples an interrupt request, and what a stop behind each
// access of every shape of step program leaves in the latches.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;
using namespace m68k_test::modes;

// The operations with an addressing mode; the *M ones are Dn into memory.
enum op { CMP, CMPA, AND, MULU, MULS, EORM, ANDM };
const char* const op_names[] = {"cmp", "cmpa", "and", "mulu", "muls", "eor", "and"};

struct shape {
    op o;
    unsigned size;  // 1, 2, 4
    mode m;
    bool long_index, user;
    unsigned seed;
};

std::string describe(const shape& s) {
    std::string d = std::string(op_names[s.o]) + "." + "bwxl"[s.size - 1] + " " + mode_names[s.m] +
                    (s.o >= EORM ? " as destination" : "");
    if (is_indexed(s.m)) d += s.long_index ? " long index" : " word index";
    return d + (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

uint16_t opcode_of(const shape& s, unsigned rn, unsigned rm) {
    const unsigned ea = (s.m < ABSW ? unsigned(s.m) << 3 | rm : 0x38 | unsigned(s.m - ABSW));
    const unsigned sz = s.size == 1 ? 0 : s.size == 2 ? 1 : 2;
    switch (s.o) {
        case CMP: return uint16_t(0xB000 | rn << 9 | sz << 6 | ea);
        case CMPA: return uint16_t(0xB000 | rn << 9 | (s.size == 2 ? 3 : 7) << 6 | ea);
        case AND: return uint16_t(0xC000 | rn << 9 | sz << 6 | ea);
        case MULU: return uint16_t(0xC0C0 | rn << 9 | ea);
        case MULS: return uint16_t(0xC1C0 | rn << 9 | ea);
        case EORM: return uint16_t(0xB100 | rn << 9 | sz << 6 | ea);
        case ANDM: return uint16_t(0xC100 | rn << 9 | sz << 6 | ea);
    }
    return 0;
}

uint32_t mask_of(unsigned size) { return size == 4 ? 0xFFFFFFFFu : (1u << 8 * size) - 1; }
uint32_t msb_of(unsigned size) { return 1u << (8 * size - 1); }

// N, Z, V, C of d - s at the size; X kept.
uint16_t compare_flags(uint16_t sr, uint32_t d, uint32_t s, unsigned size) {
    const uint32_t m = mask_of(size), r = (d - s) & m;
    return uint16_t((sr & 0xFFF0) | ((r & msb_of(size)) ? 8 : 0) | (r ? 0 : 4) |
                    ((((d ^ s) & (d ^ r)) & msb_of(size)) ? 2 : 0) | ((s & m) > (d & m) ? 1 : 0));
}
uint16_t logic_flags(uint16_t sr, uint32_t r, unsigned size) {
    return uint16_t((sr & 0xFFF0) | ((r & msb_of(size)) ? 8 : 0) | ((r & mask_of(size)) ? 0 : 4));
}

const uint32_t longs[] = {0x00000000, 0x80000000, 0x00008000, 0x00010000,
                          0x12345678, 0xFFFF0000, 0x0000FFFF, 0x7FFF8001};

vector_case build(const shape& s) {
    const unsigned rm = s.seed % 8, rn = (s.seed * 3 + 1) % 8;
    const bool odd_seed = s.seed & 1;
    model md(describe(s), s.user);
    auto& regs = md.regs;
    // Data registers double as index registers: their low words stay even.
    for (unsigned n = 0; n < 8; ++n) regs[n] = longs[(n + s.seed) % 8] & ~1u;
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((n + s.seed) % 8);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed * 7 % 32));
    // Byte operands may sit at odd addresses; word and long ones may not.
    const uint32_t byte_odd = s.size == 1 && odd_seed ? 1 : 0;

    std::vector<uint16_t>& prog = md.prog;
    prog = {opcode_of(s, rn, rm)};
    const uint32_t imm = longs[(s.seed + 5) % 8] ^ 0x00A5005A;
    switch (s.m) {
        case DISP: prog.push_back(uint16_t((odd_seed ? 0xFFF0 : 0x0010) | byte_odd)); break;
        case INDEX: case PCINDEX:
            prog.push_back(uint16_t(((s.seed * 7 + 3) % 16) << 12 | (s.long_index ? 0x800 : 0) |
                                    (odd_seed ? 0xF0 : 0x20) | byte_odd));
            break;
        case ABSW: prog.push_back(uint16_t((odd_seed ? 0x8100 : 0x7F00) | byte_odd)); break;
        case ABSL: prog.push_back(odd_seed ? 0xFF34 : 0x0034); prog.push_back(uint16_t(0x5670 | byte_odd)); break;
        case PCDISP: prog.push_back(uint16_t(0x0100 | byte_odd)); break;
        case IMM:
            if (s.size == 4) prog.push_back(uint16_t(imm >> 16));
            prog.push_back(uint16_t(imm));
            break;
        default: break;
    }
    const size_t ext = prog.size() - 1;
    vector_case& v = md.v;
    cpu_state& in = v.initial;
    md.registers_to(in);
    in.sr = sr;
    md.place_program();
    const int data_fc = md.data_fc(), program_fc = md.program_fc();

    // The operand sequence.
    const unsigned step = s.size == 1 && rm == 7 ? 2 : s.size;
    uint32_t ea = md.operand_address(s.m, rm, step), value = 0;
    switch (s.m) {
        case DN: value = regs[rm]; break;
        case AN: value = md.areg(rm); break;
        case IMM: value = imm; break;
        default: break;
    }
    for (size_t i = 0; i < ext; ++i) md.fetch();
    const unsigned read_size = s.o == CMPA || s.o == MULU || s.o == MULS ? (s.o == CMPA ? s.size : 2) : s.size;
    ea &= 0xFFFFFF;
    if (is_memory(s.m)) {
        value = longs[(s.seed * 5 + 2) % 8] ^ 0x5A0000A5;
        const int fc = (s.m == PCDISP || s.m == PCINDEX) ? program_fc : data_fc;
        for (unsigned i = 0; i < read_size; ++i)
            in.ram.emplace_back(ea + i, uint8_t(value >> 8 * (read_size - 1 - i)));
        if (read_size == 1) md.byte("r", fc, ea, uint8_t(value));
        if (read_size >= 2) md.word("r", fc, ea, uint16_t(value >> (read_size == 4 ? 16 : 0)));
        if (read_size == 4) md.word("r", fc, ea + 2, uint16_t(value));
    }
    value &= mask_of(read_size);
    md.fetch();  // the closing fetch

    // The operation.
    uint16_t final_sr = sr;
    uint32_t& dn = regs[rn];
    const uint32_t m = mask_of(s.size);
    switch (s.o) {
        case CMP:
            final_sr = compare_flags(sr, dn, value, s.size);
            if (s.size == 4) md.idle(2);
            break;
        case CMPA: {
            const uint32_t src = s.size == 2 ? uint32_t(int32_t(int16_t(value))) : value;
            final_sr = compare_flags(sr, md.areg(rn), src, 4);
            md.idle(2);
            break;
        }
        case AND:
            dn = (dn & ~m) | (dn & value & m);
            final_sr = logic_flags(sr, dn, s.size);
            if (s.size == 4) md.idle(is_memory(s.m) ? 2 : 4);
            break;
        case MULU: case MULS: {
            const uint16_t w = uint16_t(value);
            const uint32_t p = s.o == MULU ? uint32_t(uint16_t(dn)) * w
                                           : uint32_t(int32_t(int16_t(dn)) * int32_t(int16_t(w)));
            dn = p;
            final_sr = logic_flags(sr, p, 4);
            // 2 cycles a shift step, an add step per set bit (MULU) or per change between
            // neighbouring bits of the multiplier with a 0 below it (MULS), 2 at the end.
            const unsigned steps = s.o == MULU ? std::popcount(unsigned(w)) : std::popcount((w ^ (w << 1)) & 0xFFFFu);
            md.idle(int(2 * (16 + steps) + 2));
            break;
        }
        case EORM: case ANDM: {
            const uint32_t r = (s.o == EORM ? value ^ dn : value & dn) & m;
            final_sr = logic_flags(sr, r, s.size);
            if (s.size == 1) md.byte("w", data_fc, ea, uint8_t(r));
            if (s.size == 2) md.word("w", data_fc, ea, uint16_t(r));
            if (s.size == 4) md.word("w", data_fc, ea + 2, uint16_t(r)), md.word("w", data_fc, ea, uint16_t(r >> 16));
            for (unsigned i = 0; i < s.size; ++i) v.final.ram.emplace_back(ea + i, uint8_t(r >> 8 * (s.size - 1 - i)));
            break;
        }
    }

    cpu_state& out = v.final;
    md.registers_to(out);
    out.sr = final_sr;
    return md.finish(md.fetch_address);
}

rig& shared() {
    static rig r;
    return r;
}

struct family {
    op o;
    unsigned size;
    std::vector<mode> modes;
};
const std::vector<mode> all_sources = {DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX, IMM};
const std::vector<mode> with_an = {DN, AN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX, IMM};
const std::vector<mode> alterable = {IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL};
const family families[] = {
    {CMP, 1, all_sources}, {CMP, 2, with_an},      {CMP, 4, with_an},      {CMPA, 2, with_an},
    {CMPA, 4, with_an},    {AND, 1, all_sources},  {AND, 2, all_sources},  {AND, 4, all_sources},
    {MULU, 2, all_sources}, {MULS, 2, all_sources}, {EORM, 1, alterable},  {EORM, 2, alterable},
    {EORM, 4, alterable},  {ANDM, 1, alterable},   {ANDM, 2, alterable},   {ANDM, 4, alterable},
};

void PrintTo(const family& f, std::ostream* os) { *os << op_names[f.o] << "." << "bwxl"[f.size - 1]; }

class LinesBC : public ::testing::TestWithParam<family> {};

// Every form of the operation against the model, straight and suspended every way. A long
// index takes the step pair above the form's own: a budget that ends behind the indexed fetch
// saves 2N + 2.
TEST_P(LinesBC, EveryFormMatchesTheModelStraightAndSuspended) {
    const family& f = GetParam();
    auto& bus = shared().bus;
    for (mode m : f.modes)
        for (unsigned k = 0; k < 8; ++k) {
            const shape s{f.o, f.size, m, is_indexed(m) && (k & 2), bool(k & 1), unsigned(m * 8 + f.o * 3 + k)};
            const vector_case v = build(s);
            EXPECT_NE(shared().pristine->decode_table[v.initial.prefetch[0]], form_state_illegal) << v.name;
            const std::string diff = check_suspended(bus, *shared().pristine, v);
            EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
            if (!s.long_index) continue;
            auto c = prepare(bus, *shared().pristine, v);
            const uint16_t form = c->form;
            c->icount = 3;  // the 2 idle cycles before the fetch never suspend on their own
            start_form(*c, form);
            unsigned accesses = 0;
            for (const auto& t : v.transactions) accesses += t.kind != "n";
            EXPECT_EQ(c->step, 2 * accesses + 2) << v.name;
            EXPECT_EQ(c->step, m68000_device::largest_step[form]) << v.name;
        }
}

INSTANTIATE_TEST_SUITE_P(M68000, LinesBC, ::testing::ValuesIn(families),
                         [](const ::testing::TestParamInfo<family>& info) {
                             return std::string(op_names[info.param.o]) + (info.param.o >= EORM ? "_to_memory_" : "_") +
                                    "bwxl"[info.param.size - 1];
                         });

// A form samples the interrupt request once: before its last access (the closing fetch, or
// the last write of a form that writes memory) or after it (behind the closing fetch, or at the
// end of a multiply). A request raised while the form is stopped behind an access before the
// sample is taken at this instruction's end; one raised behind the last access of a form that
// sampled before it waits for the next instruction.
TEST(LinesBC, InterruptSampleFallsWhereEachKindOfFormPutsIt) {
    struct row {
        uint16_t opcode;
        const char* what;
        bool sampled_before_last_access;
    };
    const row rows[] = {
        {0xB041, "cmp.w d1,d0", true},          {0xB081, "cmp.l d1,d0", false},
        {0xB0C9, "cmpa.w a1,a0", false},        {0xB1C1, "cmpa.l d1,a0", false},
        {0xB349, "cmpm.w (a1)+,(a1)+", true},   {0xB388, "cmpm.l (a0)+,(a1)+", true},
        {0xB300, "eor.b d1,d0", true},          {0xB380, "eor.l d1,d0", false},
        {0xB350, "eor.w d1,(a0)", true},        {0xB390, "eor.l d1,(a0)", true},
        {0xC001, "and.b d1,d0", true},          {0xC081, "and.l d1,d0", false},
        {0xC090, "and.l (a0),d0", false},       {0xC3A0, "and.l d1,-(a0)", true},
        {0xC0C1, "mulu.w d1,d0", false},        {0xC1D0, "muls.w (a0),d0", false},
        {0xC101, "abcd d1,d0", false},          {0xC109, "abcd -(a1),-(a0)", true},
        {0xC341, "exg d1,d0", false},           {0xC389, "exg d1,a1", false},
    };
    auto& bus = shared().bus;
    const uint32_t request = 4u | 6u << 24;
    for (const row& r : rows) {
        // Any operand will do: the model's register and memory set-up around this opcode.
        vector_case v = build({CMP, 2, IND, false, false, 2});
        replace_opcode(v, r.opcode);
        const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                  [&](m68000_device& c) { c.interrupt_form = request; });
        ASSERT_TRUE(run.finished) << r.what;
        for (size_t k = 0; k < run.at.size(); ++k) {
            ASSERT_NE(run.at[k].step, 0) << r.what << " did not stop behind access " << k;
            const bool taken = k + 1 < run.log.size() || !r.sampled_before_last_access;
            EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker) << r.what << ", request behind access " << k;
        }
    }
}

// ---- what a stop behind an access leaves ----

// The untouched device with the latches that no instruction sets at its start holding values of
// their own, so that a step which should leave one alone, or only half of it, shows whether it did.
const m68000_device& seeded() {
    static const std::unique_ptr<m68000_device> device = [] {
        auto c = std::make_unique<m68000_device>(*shared().pristine);
        c->temp_address = 0xA1B2C3D4;
        c->temp_data = 0x5A6B7C8D;
        c->alu_operand = 0x0E0E;
        c->alu_ext = 0x0F0F;
        c->alu_result = 0x0D0D;
        c->data_out = 0x0C0C;
        c->step_condition = 0x55;
        return c;
    }();
    return *device;
}

// Each shape of step program of the two lines stopped behind each of its accesses (and, at access
// 0, run to its end): the step it saves and the latches the steps before that point leave, worked
// out by hand. The opcode is at 0x1000 and the next one (0x4E71, followed by 0x5A5A) comes right
// after the instruction's extension words; d8(An,Xn) with a long index saves its first access as
// the pair above the form's others.
TEST(LinesBC, AStopBehindEachAccessLeavesTheLatchesItsStepsSet) {
    constexpr unsigned A0 = 8, A1 = 9, A2 = 10, A3 = 11, SSP = 16;
    const auto at = [](const char* what, fixture f) { return small_case(what, f); };
    // CMP.B and CMP.W: the compare and the sample before the closing fetch.
    const vector_case cmp_w_postinc =
        at("cmp.w (a0)+,d0", {{0xB058}, {{0, 0x12340001}, {A0, 0x2000}}, {{0x2000, 0x8001}}, 0x2710});
    const vector_case cmp_b_index_l =
        at("cmp.b d8(a0,d1.l),d2",
           {{0xB430, 0x18FE}, {{1, 0x00010003}, {2, 0xAAAA5501}, {A0, 0x2000}}, {{0x12000, 0x3380}}});
    const vector_case cmp_w_absl =
        at("cmp.w abs.l,d3", {{0xB679, 0x0001, 0x2002}, {{3, 0x0000FFFF}}, {{0x12002, 0x7FFF}}, 0x2717});
    const vector_case cmp_b_imm = at("cmp.b #imm,d4", {{0xB83C, 0x7F80}, {{4, 0x12345680}}});
    const vector_case cmp_w_pcdisp =
        at("cmp.w d16(pc),d5", {{0xBA7A, 0x0100}, {{5, 0xFFFF1235}}, {{0x1102, 0x1234}}, 0x271F});
    const vector_case cmp_w_predec_sp = at("cmp.w -(a7),d6", {{0xBC67}, {{6, 3}}, {{0x2900FE, 0x0005}}});
    // CMP.L and CMPA: the 32-bit compare before the closing fetch, the sample after it.
    const vector_case cmp_l_imm =
        at("cmp.l #imm,d0", {{0xB0BC, 0x0001, 0x8000}, {{0, 0x00050000}}, {}, 0x2715});
    const vector_case cmp_l_postinc =
        at("cmp.l (a1)+,d1", {{0xB299}, {{1, 1}, {A1, 0x3000}}, {{0x3000, 0x8000}, {0x3002, 0x0001}}});
    const vector_case cmp_l_pcindex_w = at("cmp.l d8(pc,a2.w),d2", {{0xB4BB, 0xA010},
                                                                    {{2, 0xFFFFFFFE}, {A2, 0x00050100}},
                                                                    {{0x1112, 0xFFFF}, {0x1114, 0xFFFE}},
                                                                    0x271B});
    const vector_case cmpa_w_postinc_self =
        at("cmpa.w (a0)+,a0", {{0xB0D8}, {{A0, 0x4000}}, {{0x4000, 0x4002}}});
    const vector_case cmpa_l_predec_self =
        at("cmpa.l -(a1),a1", {{0xB3E1}, {{A1, 0x5008}}, {{0x5004, 0x0001}, {0x5006, 0x5004}}, 0x2704});
    const vector_case cmpa_w_imm = at("cmpa.w #imm,a2", {{0xB4FC, 0xFFFF}, {{A2, 0x0000FFFF}}});
    const vector_case cmpa_l_absw =
        at("cmpa.l abs.w,a3",
           {{0xB7F8, 0x8000}, {{A3, 0x00010002}}, {{0xFF8000, 0x0001}, {0xFF8002, 0x0002}}, 0x270B});
    const vector_case cmpa_w_dn_usp = at("cmpa.w d1,a7 user", {{0xBEC1}, {{1, 0x12340100}}, {}, 0x070F});
    // CMPM: Ay stepped before each of its reads, Ax's step held in address_unit to the end.
    const vector_case cmpm_b_self =
        at("cmpm.b (a0)+,(a0)+", {{0xB108}, {{A0, 0x6001}}, {{0x6000, 0xC334}, {0x6002, 0x9977}}, 0x2710});
    const vector_case cmpm_l =
        at("cmpm.l (a1)+,(a2)+", {{0xB589},
                                  {{A1, 0x7000}, {A2, 0x7100}},
                                  {{0x7000, 0x1234}, {0x7002, 0x0001}, {0x7100, 0x1235}, {0x7102, 0x0000}},
                                  0x271F});
    // EOR into a data register, and into memory.
    const vector_case eor_b_dd = at("eor.b d1,d2", {{0xB302}, {{1, 0x1111AAF0}, {2, 0x22225570}}});
    const vector_case eor_w_dd =
        at("eor.w d1,d2", {{0xB342}, {{1, 0x1111F0F0}, {2, 0x22220FF0}}, {}, 0x2713});
    const vector_case eor_l_dd =
        at("eor.l d1,d2", {{0xB382}, {{1, 0x0001FFFF}, {2, 0x00000FFF}}, {}, 0x2717});
    const vector_case eor_l_index_l =
        at("eor.l d3,d8(a0,d1.l)", {{0xB7B0, 0x1804},
                                    {{1, 0x00010000}, {3, 0xFFFF0000}, {A0, 0x2000}},
                                    {{0x12004, 0x1234}, {0x12006, 0x5678}},
                                    0x2704});
    const vector_case eor_b_predec_sp = at("eor.b d0,-(a7)", {{0xB127}, {{0, 0x0F}}, {{0x2900FE, 0xA5C3}}});
    // AND into a data register: byte and word early, long late, a memory long with its flags
    // final before the closing fetch.
    const vector_case and_w_disp = at(
        "and.w d16(a1),d0", {{0xC069, 0xFFF0}, {{0, 0x1234F0FF}, {A1, 0x3010}}, {{0x3000, 0x8F0F}}, 0x2707});
    const vector_case and_b_imm = at("and.b #imm,d1", {{0xC23C, 0x7F0F}, {{1, 0xFFFFFFFF}}});
    const vector_case and_b_dd =
        at("and.b d2,d1", {{0xC202}, {{1, 0x1234FF81}, {2, 0x5678FF80}}, {}, 0x2713});
    const vector_case and_b_odd =
        at("and.b (a0),d1", {{0xC210}, {{1, 0xFFFFFF3C}, {A0, 0x2001}}, {{0x2000, 0xA50F}}});
    const vector_case and_l_dd =
        at("and.l d1,d0", {{0xC081}, {{0, 0x1234FFFF}, {1, 0x00FF8000}}, {}, 0x2713});
    const vector_case and_l_imm = at("and.l #imm,d2", {{0xC4BC, 0x0001, 0x0000}, {{2, 0xFFFFFFFF}}});
    const vector_case and_l_ind =
        at("and.l (a0),d3",
           {{0xC690}, {{3, 0xF0F00F0F}, {A0, 0x2000}}, {{0x2000, 0x8001}, {0x2002, 0x00F0}}, 0x2705});
    // AND from a data register into memory.
    const vector_case and_l_to_postinc =
        at("and.l d0,(a0)+",
           {{0xC198}, {{0, 0xFFFF00FF}, {A0, 0x2000}}, {{0x2000, 0x0001}, {0x2002, 0xFF00}}, 0x2713});
    const vector_case and_b_to_absw =
        at("and.b d1,abs.w", {{0xC338, 0x3001}, {{1, 0xABCD1F0F}}, {{0x3000, 0x12F3}}, 0x270F});
    // MULU and MULS: the set-up before the closing fetch, pc left as the source left it.
    const vector_case mulu_predec =
        at("mulu.w -(a1),d2", {{0xC4E1}, {{2, 0xABCD0005}, {A1, 0x4002}}, {{0x4000, 0x0003}}, 0x271B});
    const vector_case mulu_absl =
        at("mulu.w abs.l,d3", {{0xC6F9, 0x0000, 0x4000}, {{3, 0x77770003}}, {{0x4000, 0x8000}}, 0x2710});
    const vector_case muls_dd = at("muls.w d1,d0", {{0xC1C1}, {{0, 0x56780007}, {1, 0x1234FFFD}}});
    // ABCD and EXG.
    const vector_case abcd_dd = at("abcd d1,d0", {{0xC101}, {{0, 0x12345645}, {1, 0x77777738}}, {}, 0x2714});
    const vector_case abcd_mm =
        at("abcd -(a1),-(a2)",
           {{0xC509}, {{A1, 0x6001}, {A2, 0x5001}}, {{0x6000, 0x38C7}, {0x5000, 0x4566}}, 0x2714});
    const vector_case exg_d_sp = at("exg d1,a7", {{0xC38F}, {{1, 0x11112222}, {SSP, 0x00290100}}});

    // clang-format off
    const std::vector<latch_stop> rows = {
        // cmp.w (a0)+,d0: a0 stepped and the address kept before the read; the compare (0x0001 -
        // 0x8001: N, V, C with X beside it in alu_flags; sr keeps its X) before the fetch.
        {cmp_w_postinc, 1, 2, {{"bus_address", 0x2000}, {"temp_address", 0x2000}, {"a0", 0x2002},
                               {"address_unit", 0x1004}, {"pc", 0x1002}, {"access_status", 0x11},
                               {"sr", 0x2710}, {"ir", 0xB058}}},
        {cmp_w_postinc, 2, 4, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"ir", 0x4E71},
                               {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"alu_result", 0x8000},
                               {"alu_flags", 0x1B}, {"sr", 0x271B}, {"access_status", 0x12},
                               {"d0", 0x12340001}}},
        // cmp.b d8(a0,d1.l),d2: the whole of d1 and a negative displacement; the byte at an odd
        // address leaves its whole word in data_in, of which the low byte is compared.
        {cmp_b_index_l, 1, 8, {{"bus_address", 0x1004}, {"address_unit", 0x12001}, {"pc", 0x1002},
                               {"temp_address", 0xA1B2C3D4}}},
        {cmp_b_index_l, 2, 4, {{"bus_address", 0x12001}, {"temp_address", 0x12001}, {"address_unit", 0x1006},
                               {"prefetch", 0x4E71}, {"bus_data", 0x3380}, {"access_status", 0x11}}},
        {cmp_b_index_l, 3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008},
                               {"data_in", 0x3380}, {"alu_result", 0xFF81}, {"alu_flags", 0x1B},
                               {"sr", 0x270B}, {"d2", 0xAAAA5501}}},
        // cmp.w abs.l,d3: the high address word into temp_address's high half, the low one into
        // data_in alone, so prefetch keeps W1 until the fetch of the next opcode.
        {cmp_w_absl, 1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x1006}, {"pc", 0x1002},
                            {"temp_address", 0x0001C3D4}}},
        {cmp_w_absl, 2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0x00012002},
                            {"address_unit", 0x00012002}, {"data_in", 0x2002}, {"prefetch", 0x0001}}},
        {cmp_w_absl, 3, 6, {{"bus_address", 0x00012002}, {"address_unit", 0x1008}, {"pc", 0x1006},
                            {"prefetch", 0x4E71}, {"ir", 0xB679}, {"sr", 0x2717}, {"opcode_constant", 0}}},
        {cmp_w_absl, 4, 8, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x100A},
                            {"decoded_opcode", 0x4E71}, {"alu_result", 0x8000}, {"alu_flags", 0x08},
                            {"sr", 0x2718}}},
        // cmp.b #imm,d4: the immediate in temp_data's low half, its high byte not compared.
        {cmp_b_imm, 1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006},
                           {"temp_data", 0x5A6B7F80}}},
        {cmp_b_imm, 2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008},
                           {"alu_result", 0}, {"alu_flags", 0x04}, {"sr", 0x2704}}},
        // cmp.w d16(pc),d5: the base is the extension word's address; the read is in program space.
        {cmp_w_pcdisp, 1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x1102}, {"pc", 0x1002}}},
        {cmp_w_pcdisp, 2, 4, {{"bus_address", 0x1102}, {"temp_address", 0x1102}, {"address_unit", 0x1006},
                              {"access_status", 0x12}}},
        {cmp_w_pcdisp, 3, 6, {{"alu_result", 0x0001}, {"alu_flags", 0x00}, {"sr", 0x2710},
                              {"address_unit", 0x1008}}},
        // cmp.w -(a7),d6: pc moves on before the read; the address unit takes it back.
        {cmp_w_predec_sp, 1, 2, {{"pc", 0x1004}, {"ssp", 0x002900FE}, {"bus_address", 0x002900FE},
                                 {"temp_address", 0x002900FE}, {"address_unit", 0x1004}}},
        {cmp_w_predec_sp, 2, 4, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006},
                                 {"alu_result", 0xFFFE}, {"alu_flags", 0x19}, {"sr", 0x2709}}},
        // cmp.l #imm,d0: the high immediate word waits in temp_data's high half; the compare
        // (0x50000 - 0x18000: the low words borrow) is in sr before the fetch, the sample after it,
        // alu_flags and alu_result holding the high word's codes and difference.
        {cmp_l_imm, 1, 2, {{"bus_address", 0x1004}, {"pc", 0x1002}, {"address_unit", 0x1006},
                           {"temp_data", 0x00017C8D}}},
        {cmp_l_imm, 2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008},
                           {"temp_data", 0x00018000}, {"data_in", 0x8000}, {"prefetch", 0x0001}}},
        {cmp_l_imm, 3, 6, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"ir", 0x4E71},
                           {"decoded_opcode", 0xB0BC}, {"address_unit", 0x1008}, {"alu_result", 0x0003},
                           {"alu_flags", 0x00}, {"sr", 0x2710}}},
        {cmp_l_imm, 0, 0, {{"decoded_opcode", 0x4E71}, {"address_unit", 0x100A}, {"pc", 0x1008},
                           {"d0", 0x00050000}}},
        // cmp.l (a1)+,d1: a1 steps by 4 only behind the high word's read.
        {cmp_l_postinc, 1, 2, {{"bus_address", 0x3000}, {"address_unit", 0x3002}, {"a1", 0x3000},
                               {"alu_operand", 0x0E0E}}},
        {cmp_l_postinc, 2, 4, {{"bus_address", 0x3002}, {"temp_address", 0x3002}, {"a1", 0x3004},
                               {"address_unit", 0x1004}, {"alu_operand", 0x8000}, {"alu_ext", 0x8000},
                               {"pc", 0x1002}}},
        {cmp_l_postinc, 3, 6, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1004},
                               {"decoded_opcode", 0xB299}, {"alu_result", 0x8000}, {"alu_flags", 0x1B},
                               {"sr", 0x270B}}},
        // cmp.l d8(pc,a2.w),d2: the index from a2's low word, sign-extended.
        {cmp_l_pcindex_w, 1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x1112}}},
        {cmp_l_pcindex_w, 2, 4, {{"bus_address", 0x1112}, {"address_unit", 0x1114}, {"access_status", 0x12}}},
        {cmp_l_pcindex_w, 3, 6, {{"bus_address", 0x1114}, {"temp_address", 0x1114}, {"address_unit", 0x1006},
                                 {"alu_operand", 0xFFFF}, {"alu_ext", 0xFFFF}}},
        {cmp_l_pcindex_w, 4, 8, {{"pc", 0x1006}, {"address_unit", 0x1006}, {"alu_result", 0},
                                 {"alu_flags", 0x04}, {"sr", 0x2714}}},
        // cmpa.w (a0)+,a0 compares the sign-extended word with a0 as stepped: equal.
        {cmpa_w_postinc_self, 1, 2, {{"a0", 0x4002}, {"bus_address", 0x4000}, {"temp_address", 0x4000},
                                     {"address_unit", 0x1004}}},
        {cmpa_w_postinc_self, 2, 4, {{"sr", 0x2704}, {"alu_flags", 0x04}, {"alu_result", 0},
                                     {"decoded_opcode", 0xB0D8}, {"address_unit", 0x1004}, {"pc", 0x1004}}},
        // cmpa.l -(a1),a1: the long -(An) takes its cycles and steps first and leaves pc alone;
        // 0x5004 - 0x15004 leaves N and C, the high word's codes 0x19 and difference 0xFFFF.
        {cmpa_l_predec_self, 1, 2, {{"a1", 0x5004}, {"bus_address", 0x5004}, {"address_unit", 0x5006},
                                    {"pc", 0x1002}}},
        {cmpa_l_predec_self, 2, 4, {{"bus_address", 0x5006}, {"temp_address", 0x5006},
                                    {"address_unit", 0x1004}, {"alu_operand", 0x0001}, {"alu_ext", 0x0001}}},
        {cmpa_l_predec_self, 3, 6, {{"sr", 0x2709}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF},
                                    {"pc", 0x1004}}},
        // cmpa.w #imm,a2: 0xFFFF - 0xFFFFFFFF: the low words equal, the high ones borrow.
        {cmpa_w_imm, 1, 2, {{"temp_data", 0x5A6BFFFF}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
        {cmpa_w_imm, 2, 4, {{"sr", 0x2701}, {"alu_flags", 0x11}, {"alu_result", 0x0001},
                            {"address_unit", 0x1006}}},
        // cmpa.l abs.w,a3: the address sign-extended to 32 bits in temp_address and address_unit.
        {cmpa_l_absw, 1, 2, {{"pc", 0x1004}, {"bus_address", 0x1004}, {"temp_address", 0xFFFF8000},
                             {"address_unit", 0xFFFF8000}}},
        {cmpa_l_absw, 2, 4, {{"bus_address", 0xFFFF8000}, {"address_unit", 0xFFFF8002}, {"pc", 0x1004}}},
        {cmpa_l_absw, 3, 6, {{"bus_address", 0xFFFF8002}, {"temp_address", 0xFFFF8002},
                             {"address_unit", 0x1006}, {"alu_operand", 0x0001}, {"alu_ext", 0x0001}}},
        {cmpa_l_absw, 4, 8, {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1006},
                             {"sr", 0x2704}, {"alu_flags", 0x04}, {"alu_result", 0}}},
        // cmpa.w d1,a7 in user mode: the user stack pointer, whole, against d1's low word.
        {cmpa_w_dn_usp, 1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1004},
                               {"decoded_opcode", 0xBEC1}, {"sr", 0x0700}, {"alu_flags", 0x00},
                               {"alu_result", 0x0028}}},
        // cmpm.b (a0)+,(a0)+: the source byte at the odd a0 keeps its whole word; the destination
        // read starts where the source's step left a0, whose own step waits in address_unit.
        {cmpm_b_self, 1, 2, {{"bus_address", 0x6001}, {"pc", 0x1004}, {"a0", 0x6002},
                             {"temp_address", 0x6002}, {"address_unit", 0x6004}, {"bus_data", 0xC334},
                             {"decoded_opcode", 0xB108}}},
        {cmpm_b_self, 2, 4, {{"bus_address", 0x6002}, {"ir", 0x4E71}, {"address_unit", 0x6003},
                             {"alu_result", 0xC334}, {"a0", 0x6002}, {"bus_data", 0x0099}, {"sr", 0x2710}}},
        {cmpm_b_self, 3, 6, {{"bus_address", 0x1004}, {"decoded_opcode", 0x4E71}, {"a0", 0x6003},
                             {"address_unit", 0x1006}, {"alu_result", 0x0065}, {"alu_flags", 0x02},
                             {"sr", 0x2712}}},
        // cmpm.l (a1)+,(a2)+: 0x12350000 - 0x12340001.
        {cmpm_l, 1, 2, {{"bus_address", 0x7000}, {"pc", 0x1004}, {"a1", 0x7002}, {"temp_address", 0x7002},
                        {"address_unit", 0x7004}}},
        {cmpm_l, 2, 4, {{"bus_address", 0x7002}, {"alu_operand", 0x1234}, {"a1", 0x7004}}},
        {cmpm_l, 3, 6, {{"bus_address", 0x7100}, {"ir", 0x4E71}, {"address_unit", 0x7102},
                        {"alu_result", 0x0001}, {"a2", 0x7100}}},
        {cmpm_l, 4, 8, {{"bus_address", 0x7102}, {"alu_ext", 0x1235}, {"address_unit", 0x7104},
                        {"a2", 0x7100}}},
        {cmpm_l, 5, 10, {{"bus_address", 0x1004}, {"a2", 0x7104}, {"address_unit", 0x1006},
                         {"decoded_opcode", 0x4E71}, {"alu_result", 0}, {"alu_flags", 0x04}, {"sr", 0x2710}}},
        // eor.b and eor.w into a register: the register and the sample before the only access;
        // the byte result zero-extended.
        {eor_b_dd, 1, 2, {{"d2", 0x22225580}, {"alu_result", 0x0080}, {"alu_flags", 0x08}, {"sr", 0x2708},
                          {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"pc", 0x1004}}},
        {eor_w_dd, 1, 2, {{"d2", 0x2222FF00}, {"alu_result", 0xFF00}, {"alu_flags", 0x18}, {"sr", 0x2718},
                          {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"bus_address", 0x1004}}},
        // eor.l d1,d2: the low word and its flags before the fetch, the high word after it.
        {eor_l_dd, 1, 2, {{"d2", 0x0000F000}, {"alu_result", 0xF000}, {"alu_flags", 0x18}, {"sr", 0x2718},
                          {"decoded_opcode", 0xB382}, {"address_unit", 0x1004}, {"pc", 0x1004}}},
        {eor_l_dd, 0, 0, {{"d2", 0x0001F000}, {"alu_result", 0x0001}, {"alu_flags", 0x10}, {"sr", 0x2710},
                          {"address_unit", 0x1006}}},
        // eor.l d3,d8(a0,d1.l): the memory high word in alu_ext; the low word's step before the
        // closing fetch, the high word's before the first write.
        {eor_l_index_l, 1, 14, {{"bus_address", 0x1004}, {"address_unit", 0x12004}, {"pc", 0x1002}}},
        {eor_l_index_l, 2, 4, {{"bus_address", 0x12004}, {"address_unit", 0x12006}, {"prefetch", 0x4E71}}},
        {eor_l_index_l, 3, 6, {{"bus_address", 0x12006}, {"temp_address", 0x12006}, {"address_unit", 0x1006},
                               {"alu_ext", 0x1234}}},
        {eor_l_index_l, 4, 8, {{"ir", 0x4E71}, {"bus_address", 0x1006}, {"pc", 0x1006},
                               {"address_unit", 0x12006}, {"alu_result", 0x5678}, {"alu_flags", 0x00},
                               {"sr", 0x2700}, {"decoded_opcode", 0xB7B0}}},
        {eor_l_index_l, 5, 10, {{"bus_address", 0x12006}, {"data_out", 0x5678}, {"address_unit", 0x12004},
                                {"alu_result", 0xEDCB}, {"alu_flags", 0x08}, {"sr", 0x2708},
                                {"decoded_opcode", 0xB7B0}, {"access_status", 0x01}}},
        {eor_l_index_l, 6, 12, {{"bus_address", 0x12004}, {"data_out", 0xEDCB}, {"decoded_opcode", 0x4E71},
                                {"address_unit", 0x1008}}},
        // eor.b d0,-(a7): the stack pointer steps by 2 for a byte.
        {eor_b_predec_sp, 1, 2, {{"pc", 0x1004}, {"ssp", 0x002900FE}, {"bus_address", 0x002900FE},
                                 {"temp_address", 0x002900FE}, {"address_unit", 0x1004}}},
        {eor_b_predec_sp, 2, 4, {{"ir", 0x4E71}, {"bus_address", 0x1004}, {"address_unit", 0x002900FE},
                                 {"alu_result", 0x00AA}, {"alu_flags", 0x08}, {"sr", 0x2708},
                                 {"decoded_opcode", 0xB127}, {"data_out", 0x0C0C}}},
        {eor_b_predec_sp, 3, 6, {{"bus_address", 0x002900FE}, {"data_out", 0xAAAA},
                                 {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}}},
        // and.w d16(a1),d0: the register's low word and the sample before the closing fetch.
        {and_w_disp, 1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x3000}, {"pc", 0x1002}}},
        {and_w_disp, 2, 4, {{"bus_address", 0x3000}, {"temp_address", 0x3000}, {"address_unit", 0x1006},
                            {"d0", 0x1234F0FF}}},
        {and_w_disp, 3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"decoded_opcode", 0x4E71},
                            {"address_unit", 0x1008}, {"d0", 0x1234800F}, {"alu_result", 0x800F},
                            {"alu_flags", 0x08}, {"sr", 0x2708}}},
        // and.b: the low bytes alone, the result zero-extended, whatever the source word's high
        // byte (an immediate's, a register's, the word of a byte at an odd address) and Dn's bits
        // 8-15 hold.
        {and_b_imm, 1, 2, {{"temp_data", 0x5A6B7F0F}, {"pc", 0x1004}}},
        {and_b_imm, 2, 4, {{"d1", 0xFFFFFF0F}, {"alu_result", 0x000F}, {"alu_flags", 0x00}, {"sr", 0x2700},
                           {"decoded_opcode", 0x4E71}, {"address_unit", 0x1008}}},
        {and_b_dd, 1, 2, {{"d1", 0x1234FF80}, {"alu_result", 0x0080}, {"alu_flags", 0x18}, {"sr", 0x2718}}},
        {and_b_odd, 1, 2, {{"bus_address", 0x2001}, {"temp_address", 0x2001}, {"bus_data", 0xA50F}}},
        {and_b_odd, 2, 4, {{"data_in", 0xA50F}, {"d1", 0xFFFFFF0C}, {"alu_result", 0x000C},
                           {"alu_flags", 0x00}, {"sr", 0x2700}}},
        // and.l d1,d0: N from the low word while stopped at the fetch, from bit 31 at the end.
        {and_l_dd, 1, 2, {{"d0", 0x12348000}, {"alu_result", 0x8000}, {"alu_flags", 0x18}, {"sr", 0x2718},
                          {"decoded_opcode", 0xC081}, {"address_unit", 0x1004}}},
        {and_l_dd, 0, 0, {{"d0", 0x00348000}, {"alu_result", 0x0034}, {"alu_flags", 0x10}, {"sr", 0x2710}}},
        // and.l #imm,d2: a zero low word sets Z only until the high word is known.
        {and_l_imm, 1, 2, {{"temp_data", 0x00017C8D}, {"address_unit", 0x1006}, {"pc", 0x1002}}},
        {and_l_imm, 2, 4, {{"temp_data", 0x00010000}, {"pc", 0x1006}, {"address_unit", 0x1008},
                           {"prefetch", 0x0001}}},
        {and_l_imm, 3, 6, {{"d2", 0xFFFF0000}, {"alu_result", 0}, {"alu_flags", 0x04}, {"sr", 0x2704},
                           {"pc", 0x1008}, {"address_unit", 0x1008}, {"decoded_opcode", 0xC4BC}}},
        {and_l_imm, 0, 0, {{"d2", 0x00010000}, {"alu_result", 0x0001}, {"alu_flags", 0x00}, {"sr", 0x2700},
                           {"address_unit", 0x100A}}},
        // and.l (a0),d3: the flags final before the fetch, the high result word in alu_result
        // for the register's high word behind it.
        {and_l_ind, 2, 4, {{"bus_address", 0x2002}, {"temp_address", 0x2002}, {"alu_operand", 0x8001},
                           {"address_unit", 0x1004}}},
        {and_l_ind, 3, 6, {{"d3", 0xF0F00000}, {"alu_result", 0x8000}, {"alu_flags", 0x08}, {"sr", 0x2708},
                           {"decoded_opcode", 0xC690}, {"address_unit", 0x1004}}},
        {and_l_ind, 0, 0, {{"d3", 0x80000000}, {"address_unit", 0x1006}}},
        // and.l d0,(a0)+: the memory's high word in alu_ext, the address back in address_unit for
        // the writes; the low result (zero) sets Z until the high word's step.
        {and_l_to_postinc, 1, 2, {{"bus_address", 0x2000}, {"address_unit", 0x2002}, {"a0", 0x2000}}},
        {and_l_to_postinc, 2, 4, {{"bus_address", 0x2002}, {"temp_address", 0x2002}, {"a0", 0x2004},
                                  {"address_unit", 0x1004}, {"alu_ext", 0x0001}}},
        {and_l_to_postinc, 3, 6, {{"ir", 0x4E71}, {"bus_address", 0x1004}, {"pc", 0x1004},
                                  {"address_unit", 0x2002}, {"alu_result", 0}, {"alu_flags", 0x14},
                                  {"sr", 0x2714}}},
        {and_l_to_postinc, 4, 8, {{"bus_address", 0x2002}, {"data_out", 0}, {"address_unit", 0x2000},
                                  {"alu_result", 0x0001}, {"alu_flags", 0x10}, {"sr", 0x2710},
                                  {"decoded_opcode", 0xC198}}},
        {and_l_to_postinc, 5, 10, {{"bus_address", 0x2000}, {"decoded_opcode", 0x4E71}, {"data_out", 0x0001},
                                   {"address_unit", 0x1006}}},
        // and.b d1,abs.w at an odd address: the byte's word kept whole, the result byte in both
        // halves of the write.
        {and_b_to_absw, 1, 2, {{"pc", 0x1004}, {"temp_address", 0x3001}, {"address_unit", 0x3001}}},
        {and_b_to_absw, 2, 4, {{"bus_address", 0x3001}, {"address_unit", 0x1006}, {"bus_data", 0x12F3}}},
        {and_b_to_absw, 3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x3001},
                               {"data_in", 0x12F3}, {"alu_flags", 0x00}, {"sr", 0x2700}}},
        {and_b_to_absw, 4, 8, {{"bus_address", 0x3001}, {"data_out", 0x0303}, {"decoded_opcode", 0x4E71},
                               {"address_unit", 0x1008}, {"access_status", 0x01}}},
        // mulu.w -(a1),d2: the set-up before the closing fetch; pc stays where -(An) put it and
        // the fetch address waits in temp_address while address_unit counts the steps.
        {mulu_predec, 1, 2, {{"pc", 0x1004}, {"a1", 0x4000}, {"bus_address", 0x4000},
                             {"address_unit", 0x1004}, {"d2", 0xABCD0005}}},
        {mulu_predec, 2, 4, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"ir", 0x4E71},
                             {"decoded_opcode", 0xC4E1}, {"alu_operand", 0x0005}, {"alu_ext", 0x0003},
                             {"alu_result", 0}, {"temp_address", 0x1004}, {"address_unit", 15},
                             {"alu_flags", 0x14}, {"sr", 0x2714}, {"step_condition", 1}, {"d2", 0xABCD0000},
                             {"opcode_constant", 15}}},
        {mulu_predec, 0, 0, {{"d2", 0x0000000F}, {"alu_result", 0}, {"alu_ext", 0x000F}, {"alu_flags", 0x14},
                             {"sr", 0x2710}, {"step_condition", 0}, {"temp_address", 0x1004}, {"pc", 0x1004},
                             {"address_unit", 0x1006}}},
        // mulu.w abs.l,d3: pc at the second address word through the closing fetch.
        {mulu_absl, 4, 8, {{"bus_address", 0x1008}, {"pc", 0x1006}, {"temp_address", 0x1008},
                           {"address_unit", 15}, {"alu_operand", 0x0003}, {"alu_ext", 0x8000},
                           {"step_condition", 0}, {"d3", 0x77770000}}},
        {mulu_absl, 0, 0, {{"d3", 0x00018000}, {"alu_result", 0x0001}, {"alu_ext", 0x8000},
                           {"alu_flags", 0x10}, {"sr", 0x2710}, {"pc", 0x1008}, {"address_unit", 0x100A},
                           {"temp_address", 0x1008}}},
        // muls.w d1,d0: -3 times 7.
        {muls_dd, 1, 2, {{"pc", 0x1002}, {"bus_address", 0x1004}, {"ir", 0x4E71}, {"alu_operand", 0x0007},
                         {"alu_ext", 0xFFFD}, {"alu_result", 0}, {"temp_address", 0x1004},
                         {"address_unit", 15}, {"alu_flags", 0x04}, {"sr", 0x2704}, {"step_condition", 1},
                         {"d0", 0x56780000}}},
        {muls_dd, 0, 0, {{"d0", 0xFFFFFFEB}, {"alu_result", 0xFFFF}, {"alu_ext", 0xFFEB}, {"alu_flags", 0x08},
                         {"sr", 0x2708}, {"step_condition", 0}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
        // abcd d1,d0: 0x38 + 0x45 + X: the flags before the fetch (Z only cleared), d0 after it.
        {abcd_dd, 1, 2, {{"sr", 0x270A}, {"alu_flags", 0x0A}, {"alu_result", 0x0084}, {"d0", 0x12345645},
                         {"decoded_opcode", 0xC101}, {"pc", 0x1004}, {"address_unit", 0x1004}}},
        {abcd_dd, 0, 0, {{"d0", 0x12345684}, {"address_unit", 0x1006}}},
        // abcd -(a1),-(a2): a1 steps before the first read, a2 before the second; the source
        // byte waits in alu_operand.
        {abcd_mm, 1, 2, {{"pc", 0x1004}, {"a1", 0x6000}, {"bus_address", 0x6000}, {"address_unit", 0x5000},
                         {"a2", 0x5001}, {"bus_data", 0x0038}}},
        {abcd_mm, 2, 4, {{"bus_address", 0x5000}, {"ir", 0x4E71}, {"alu_operand", 0x0038},
                         {"temp_address", 0x5000}, {"a2", 0x5000}, {"sr", 0x2714}}},
        {abcd_mm, 3, 6, {{"bus_address", 0x1004}, {"address_unit", 0x5000}, {"alu_result", 0x0084},
                         {"alu_flags", 0x0A}, {"sr", 0x270A}, {"decoded_opcode", 0xC509}}},
        {abcd_mm, 4, 8, {{"bus_address", 0x5000}, {"data_out", 0x8484}, {"decoded_opcode", 0x4E71},
                         {"address_unit", 0x1006}}},
        // exg d1,a7: the supervisor stack pointer, exchanged before the fetch.
        {exg_d_sp, 1, 2, {{"d1", 0x00290100}, {"ssp", 0x11112222}, {"usp", 0x00280100}, {"pc", 0x1004},
                          {"ir", 0x4E71}, {"decoded_opcode", 0xC38F}, {"address_unit", 0x1004},
                          {"sr", 0x2700}, {"alu_flags", 0x00}, {"alu_result", 0x0D0D}}},
        {exg_d_sp, 0, 0, {{"d1", 0x00290100}, {"ssp", 0x11112222}, {"address_unit", 0x1006}}},
    };
    // clang-format on
    EXPECT_EQ(check_stops(shared().bus, seeded(), rows), "");
    // A retry asked at the same access saves the odd step of its pair, with the same latches: the
    // access is made again on resuming, from the fields as they stand.
    for (const latch_stop& r : rows) {
        if (r.access == 0) continue;
        const auto c = stop_behind_access(shared().bus, seeded(), r.v, r.access - 1, true);
        ASSERT_TRUE(c) << r.v.name;
        EXPECT_EQ(c->step, r.step - 1) << r.v.name << ", retry at access " << r.access;
        std::vector<latch_value> want;
        for (const latch_value& l : r.latches)
            if (std::string(l.first) != "bus_data") want.push_back(l);
        EXPECT_EQ(check_fields(*c, want), "") << r.v.name << ", retry at access " << r.access;
    }
}

}  // namespace

}  // namespace arcade_runtime
