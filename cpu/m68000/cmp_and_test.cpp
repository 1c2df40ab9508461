// Lines B and C beyond the public vectors, which never reach some forms (CMP.W and CMP.L #imm,
// CMPA.W #imm, AND.B d16(PC), AND.L abs.l, AND.W and AND.L Dn into abs.w and abs.l) and reach
// others only once or twice. Every form that fetches an operand through an addressing mode is
// run here from an instruction-level model (extension words in order, the operand high word
// first, the closing fetch, then the writes low word first, internal cycles where they fall),
// straight and with every kind of suspension, on both index paths and in user and supervisor
// mode; then where each kind of form samples an interrupt request.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

#include "cpu/m68000/test_rig.h"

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
            (c.get()->*m68000_device::start_handlers[form])();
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

}  // namespace
