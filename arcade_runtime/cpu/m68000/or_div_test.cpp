// Line 8 beyond the public vectors. They never reach some forms (OR.B #imm, OR.W abs.l and
// d16(PC), OR.L abs.w, OR.W Dn into abs.l), reach others only once or with an odd address, and
// almost never divide by zero. Every OR, DIVU and DIVS form is run here from an
// instruction-level model (extension words in order, the operand high word first, the closing
// fetch, then the writes low word first; for a divide its data-dependent time, both overflow
// exits and the zero-divide trap), straight and with every kind of suspension, on both index
// paths and in user and supervisor mode. Then what the trap does with an odd stack or vector,
// and what each divide outcome leaves for TRAPV.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

enum mode { DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX, IMM };
const char* const mode_names[] = {"Dn",    "(An)",  "(An)+",   "-(An)",     "d16(An)", "d8(An,Xn)",
                                  "abs.w", "abs.l", "d16(PC)", "d8(PC,Xn)", "#imm"};
bool is_indexed(mode m) { return m == INDEX || m == PCINDEX; }
bool is_memory(mode m) { return m != DN && m != IMM; }
unsigned ea_field(mode m, unsigned reg) {
    return m < ABSW ? unsigned(m == DN ? 0 : m + 1) << 3 | reg : 0x38 | unsigned(m - ABSW);
}

enum op { OR, ORM, DIVU, DIVS };
const char* const op_names[] = {"or", "or", "divu", "divs"};

struct shape {
    op o;
    unsigned size;  // 1, 2, 4
    mode m;
    bool long_index, user;
    unsigned seed;
};

std::string describe(const shape& s) {
    std::string d = std::string(op_names[s.o]) + "." + "bwxl"[s.size - 1] + " " + mode_names[s.m] +
                    (s.o == ORM ? " as destination" : "");
    if (is_indexed(s.m)) d += s.long_index ? " long index" : " word index";
    return d + (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

uint16_t opcode_of(const shape& s, unsigned rn, unsigned rm) {
    const unsigned ea = ea_field(s.m, rm);
    const unsigned sz = s.size == 1 ? 0 : s.size == 2 ? 1 : 2;
    switch (s.o) {
        case OR:
            return uint16_t(0x8000 | rn << 9 | sz << 6 | ea);
        case ORM:
            return uint16_t(0x8100 | rn << 9 | sz << 6 | ea);
        case DIVU:
            return uint16_t(0x80C0 | rn << 9 | ea);
        case DIVS:
            return uint16_t(0x81C0 | rn << 9 | ea);
    }
    return 0;
}

uint32_t mask_of(unsigned size) { return size == 4 ? 0xFFFFFFFFu : (1u << 8 * size) - 1; }
uint32_t msb_of(unsigned size) { return 1u << (8 * size - 1); }
uint16_t logic_flags(uint16_t sr, uint32_t r, unsigned size) {
    return uint16_t((sr & 0xFFF0) | ((r & msb_of(size)) ? 8 : 0) | ((r & mask_of(size)) ? 0 : 4));
}

// Dividend and divisor by seed: results, both overflows and zero divisors in every mode.
struct division {
    uint32_t dividend;
    uint16_t divisor;
};
const division unsigned_cases[8] = {{0x00012345, 7}, {0x00000005, 0}, {0x00070000, 7}, {0xFFFEFFFF, 0xFFFF},
                                    {0x8000FFFF, 0}, {0x0006FFFF, 7}, {0x00000000, 1}, {123456789, 40000}};
const division signed_cases[8] = {{100, 7},
                                  {uint32_t(-100), uint16_t(-7)},
                                  {5, 0},
                                  {0x80000000, 3},
                                  {32768, 1},
                                  {0xFFFFFFFF, 0},
                                  {uint32_t(-5), 7},
                                  {0x40000000, 0x8000}};

// The divide as the 68000 times it. Returns the internal cycles before the closing fetch, or
// -1 for a zero divisor; sets Dn and the flags.
int divide(op o, uint32_t& dn, uint16_t d, uint16_t& sr) {
    if (d == 0) {
        sr = uint16_t((sr & 0xFFF0) | (o == DIVS ? 0x04 : ((dn >> 28) & 8) | ((dn >> 16) ? 0 : 4)));
        return -1;
    }
    if (o == DIVU) {
        if ((dn >> 16) >= d) {
            sr = uint16_t((sr & 0xFFF0) | 0x0A);
            return 6;
        }
        // Each of the first 15 shifts costs 4 when it moves out a 1, else 6 when the divisor
        // then fits and 8 when it does not; the last one 6.
        uint32_t rem = dn >> 16;
        int cycles = 6 + 6;
        for (int i = 15; i >= 0; --i) {
            const bool out = rem & 0x8000;
            rem = rem << 1 | ((dn >> i) & 1);
            const bool fits = rem >= d;
            if (fits) rem -= d;
            if (i) cycles += out ? 4 : fits ? 6 : 8;
        }
        const uint32_t q = dn / d;
        dn = (dn % d) << 16 | q;
        sr = uint16_t((sr & 0xFFF0) | ((q & 0x8000) ? 8 : 0) | (q ? 0 : 4));
        return cycles;
    }
    const int64_t a = int32_t(dn), b = int16_t(d);
    const bool dividend_negative = a < 0;
    const uint32_t ma = uint32_t(dividend_negative ? -a : a), mb = uint32_t(b < 0 ? -b : b);
    if ((ma >> 16) >= mb) {
        sr = uint16_t((sr & 0xFFF0) | 0x0A);
        return dividend_negative ? 14 : 12;
    }
    const uint32_t aq = ma / mb;
    const int cycles = 116 + 2 * (15 - std::popcount(aq & 0xFFFEu)) + ((a < 0) != (b < 0) ? 2 : 0) +
                       (dividend_negative ? 4 : 0);
    const int64_t q = a / b, r = a % b;
    if (q > 32767 || q < -32768) {
        sr = uint16_t((sr & 0xFFF0) | 0x0A);
        return cycles;
    }
    dn = uint32_t(uint16_t(r)) << 16 | uint16_t(q);
    sr = uint16_t((sr & 0xFFF0) | ((q < 0) ? 8 : 0) | (q ? 0 : 4));
    return cycles;
}

const uint32_t longs[] = {0x00000000, 0x80000000, 0x00008000, 0x00010000,
                          0x12345678, 0xFFFF0000, 0x0000FFFF, 0x7FFF8001};
constexpr uint32_t handler = 0x3000;

vector_case build(const shape& s) {
    const unsigned rm = s.seed % 8, rn = (s.seed * 3 + 1) % 8;  // never equal
    const bool odd_seed = s.seed & 1;
    const bool divide_op = s.o == DIVU || s.o == DIVS;
    const division dv = (s.o == DIVS ? signed_cases : unsigned_cases)[s.seed % 8];
    model md(describe(s), s.user);
    auto& regs = md.regs;
    for (unsigned n = 0; n < 8; ++n) regs[n] = longs[(n + s.seed) % 8] ^ 0x00C3003C;
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((n + s.seed) % 8);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    if (divide_op) regs[rn] = dv.dividend;
    if (divide_op && s.m == DN) regs[rm] = (regs[rm] & 0xFFFF0000) | dv.divisor;
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed * 7 % 32));
    const uint32_t byte_odd = s.size == 1 && odd_seed ? 1 : 0;

    const uint32_t X = model::origin;
    std::vector<uint16_t>& prog = md.prog;
    prog = {opcode_of(s, rn, rm)};
    const uint32_t imm = divide_op ? dv.divisor : longs[(s.seed + 5) % 8] ^ 0x00A5005A;
    switch (s.m) {
        case DISP:
            prog.push_back(uint16_t((odd_seed ? 0xFFF0 : 0x0010) | byte_odd));
            break;
        case INDEX:
        case PCINDEX:
            // An address register indexes, so a divide's odd operands never make the address odd.
            prog.push_back(uint16_t((8 + s.seed % 8) << 12 | (s.long_index ? 0x800 : 0) |
                                    (odd_seed ? 0xF0 : 0x20) | byte_odd));
            break;
        case ABSW:
            prog.push_back(uint16_t((odd_seed ? 0x8100 : 0x7F00) | byte_odd));
            break;
        case ABSL:
            prog.push_back(odd_seed ? 0xFF34 : 0x0034);
            prog.push_back(uint16_t(0x5670 | byte_odd));
            break;
        case PCDISP:
            prog.push_back(uint16_t(0x0100 | byte_odd));
            break;
        case IMM:
            if (s.size == 4) prog.push_back(uint16_t(imm >> 16));
            prog.push_back(uint16_t(imm));
            break;
        default:
            break;
    }
    const size_t ext = prog.size() - 1;
    vector_case& v = md.v;
    cpu_state& in = v.initial;
    md.registers_to(in);
    in.sr = sr;
    md.place_program();
    auto put16 = [](std::vector<std::pair<uint32_t, uint8_t>>& ram, uint32_t a, uint16_t w) { put(ram, a, 2, w); };
    const int data_fc = md.data_fc(), program_fc = md.program_fc();

    // The operand sequence.
    const uint32_t P = X + 2;
    const unsigned step = s.size == 1 && rm == 7 ? 2 : s.size;
    uint32_t ea = 0, value = 0;
    switch (s.m) {
        case DN:
            value = regs[rm];
            break;
        case IND:
            ea = md.areg(rm);
            break;
        case POSTINC:
            ea = md.areg(rm);
            md.areg(rm) += step;
            break;
        case PREDEC:
            md.idle(2);
            ea = md.areg(rm) -= step;
            break;
        case DISP:
            ea = md.areg(rm) + uint32_t(int32_t(int16_t(prog[1])));
            break;
        case INDEX:
            md.idle(2);
            ea = md.areg(rm) + md.index_value(prog[1]);
            break;
        case ABSW:
            ea = uint32_t(int32_t(int16_t(prog[1])));
            break;
        case ABSL:
            ea = uint32_t(prog[1]) << 16 | prog[2];
            break;
        case PCDISP:
            ea = P + uint32_t(int32_t(int16_t(prog[1])));
            break;
        case PCINDEX:
            md.idle(2);
            ea = P + md.index_value(prog[1]);
            break;
        case IMM:
            value = imm;
            break;
    }
    for (size_t i = 0; i < ext; ++i) md.fetch();
    const unsigned read_size = divide_op ? 2 : s.size;
    ea &= 0xFFFFFF;
    if (is_memory(s.m)) {
        value = divide_op ? dv.divisor : longs[(s.seed * 5 + 2) % 8] ^ 0x5A0000A5;
        const int fc = (s.m == PCDISP || s.m == PCINDEX) ? program_fc : data_fc;
        for (unsigned i = 0; i < read_size; ++i)
            in.ram.emplace_back(ea + i, uint8_t(value >> 8 * (read_size - 1 - i)));
        if (read_size == 1) md.byte("r", fc, ea, uint8_t(value));
        if (read_size >= 2) md.word("r", fc, ea, uint16_t(value >> (read_size == 4 ? 16 : 0)));
        if (read_size == 4) md.word("r", fc, ea + 2, uint16_t(value));
    }
    value &= mask_of(read_size);

    // The operation.
    uint16_t final_sr = sr;
    uint32_t& dn = regs[rn];
    const uint32_t m = mask_of(s.size);
    cpu_state& out = v.final;
    uint16_t after = model::after_next;  // the second word prefetched where the case continues
    switch (s.o) {
        case OR:
            md.fetch();
            dn = (dn & ~m) | ((dn | value) & m);
            final_sr = logic_flags(sr, dn, s.size);
            if (s.size == 4) md.idle(is_memory(s.m) ? 2 : 4);
            break;
        case ORM: {
            md.fetch();
            const uint32_t r = (value | dn) & m;
            final_sr = logic_flags(sr, r, s.size);
            if (s.size == 1) md.byte("w", data_fc, ea, uint8_t(r));
            if (s.size == 2) md.word("w", data_fc, ea, uint16_t(r));
            if (s.size == 4)
                md.word("w", data_fc, ea + 2, uint16_t(r)),
                    md.word("w", data_fc, ea, uint16_t(r >> 16));
            for (unsigned i = 0; i < s.size; ++i)
                out.ram.emplace_back(ea + i, uint8_t(r >> 8 * (s.size - 1 - i)));
            break;
        }
        case DIVU:
        case DIVS: {
            const int cycles = divide(s.o, dn, uint16_t(value), final_sr);
            if (cycles >= 0) {
                md.idle(cycles);
                md.fetch();
                break;
            }
            // The zero-divide trap: the next instruction's address and the SR with the divide's
            // flags go below the supervisor stack pointer; the vector is read in data space.
            const uint32_t next = X + 2 + 2 * uint32_t(ext);
            const uint16_t stacked = final_sr;
            final_sr = uint16_t((final_sr & 0x5FFF) | 0x2000);
            md.idle(8);
            const uint32_t ssp = regs[16];
            md.word("w", 5, ssp - 2, uint16_t(next));
            md.word("w", 5, ssp - 6, stacked);
            md.word("w", 5, ssp - 4, uint16_t(next >> 16));
            regs[16] = ssp - 6;
            put16(out.ram, ssp - 6, stacked);
            put16(out.ram, ssp - 4, uint16_t(next >> 16));
            put16(out.ram, ssp - 2, uint16_t(next));
            put16(in.ram, 0x14, uint16_t(handler >> 16));
            put16(in.ram, 0x16, uint16_t(handler));
            put16(in.ram, handler, 0x4E71);
            put16(in.ram, handler + 2, 0x1234);
            md.word("r", 5, 0x14, uint16_t(handler >> 16));
            md.word("r", 5, 0x16, uint16_t(handler));
            md.word("r", 6, handler, 0x4E71);
            md.idle(2);
            md.word("r", 6, handler + 2, 0x1234);
            md.fetch_address = handler + 4;
            after = 0x1234;
            break;
        }
    }

    md.registers_to(out);
    out.sr = final_sr;
    return md.finish(md.fetch_address, model::next_opcode, after);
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
const std::vector<mode> all_sources = {DN,   IND,  POSTINC, PREDEC,  DISP, INDEX,
                                       ABSW, ABSL, PCDISP,  PCINDEX, IMM};
const std::vector<mode> alterable = {IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL};
const family families[] = {
    {OR, 1, all_sources}, {OR, 2, all_sources}, {OR, 4, all_sources},   {ORM, 1, alterable},
    {ORM, 2, alterable},  {ORM, 4, alterable},  {DIVU, 2, all_sources}, {DIVS, 2, all_sources},
};

void PrintTo(const family& f, std::ostream* os) {
    *os << op_names[f.o] << "."
        << "bwxl"[f.size - 1];
}

class Line8 : public ::testing::TestWithParam<family> {};

// Every form against the model, straight and suspended every way, for every seed's operands
// (a divide meets a result, both overflows and a zero divisor in each mode). A long index takes
// the step pair above every access the form can make.
TEST_P(Line8, EveryFormMatchesTheModelStraightAndSuspended) {
    const family& f = GetParam();
    auto& bus = shared().bus;
    for (mode m : f.modes)
        for (unsigned k = 0; k < 8; ++k) {
            const shape s{f.o, f.size, m, is_indexed(m) && (k & 2), bool(k & 1), k};
            const vector_case v = build(s);
            EXPECT_NE(shared().pristine->decode_table[v.initial.prefetch[0]], form_state_illegal) << v.name;
            const std::string diff = check_suspended(bus, *shared().pristine, v);
            EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
            if (!s.long_index) continue;
            auto c = prepare(bus, *shared().pristine, v);
            const uint16_t form = c->form;
            c->icount = 3;  // the 2 idle cycles before the fetch never suspend on their own
            start_form(*c, form);
            EXPECT_EQ(c->step, m68000_device::largest_step[form]) << v.name;
        }
}

INSTANTIATE_TEST_SUITE_P(M68000, Line8, ::testing::ValuesIn(families),
                         [](const ::testing::TestParamInfo<family>& info) {
                             return std::string(op_names[info.param.o]) +
                                    (info.param.o == ORM ? "_to_memory_" : "_") + "bwxl"[info.param.size - 1];
                         });

// ---- stops at a chosen access ----

// The tables' cases, with the divide-by-zero vector pointing at a handler at 0x13000 that
// starts with the same next opcode, so every way out ends the run.
vector_case case_of(const std::string& name, const fixture& f) {
    vector_case v = small_case(name, f);
    put(v.initial.ram, 0x14, 4, 0x00013000);
    put(v.initial.ram, 0x13000, 2, model::next_opcode);
    put(v.initial.ram, 0x13002, 2, model::after_next);
    return v;
}

constexpr unsigned A0 = 8, A1 = 9;

// The step a form records behind each of its accesses when the budget ends there, by the
// access numbering of each form: the extension fetch of a long index takes the pair above all
// the others; a divide numbers its overflow fetch, its result fetch and the seven trap accesses
// after its source, whichever way out it takes. A retry there records the step below.
TEST(Line8, SavedStepBehindEachAccessFollowsTheFormsNumbering) {
    struct row {
        const char* what;
        fixture f;
        std::vector<uint16_t> steps;  // by access, in the order they are made
    };
    const uint32_t ea = 0x2000;
    const row rows[] = {
        {"or.b d8(a0,d1.w),d0", {{0x8030, 0x1004}, {{A0, ea}}}, {2, 4, 6}},
        {"or.b d8(a0,d1.l),d0", {{0x8030, 0x1804}, {{A0, ea}}}, {8, 4, 6}},
        {"or.w abs.l,d0", {{0x8079, 0x0000, 0x2000}}, {2, 4, 6, 8}},
        {"or.w #imm,d0", {{0x807C, 0x1234}}, {2, 4}},
        {"or.l d1,d0", {{0x8081}}, {2}},
        {"or.l -(a0),d0", {{0x80A0}, {{A0, ea}}}, {2, 4, 6}},
        {"or.l d8(pc,d1.w),d0", {{0x80BB, 0x1010}}, {2, 4, 6, 8}},
        {"or.l d8(pc,d1.l),d0", {{0x80BB, 0x1810}}, {10, 4, 6, 8}},
        {"or.l abs.l,d0", {{0x80B9, 0x0000, 0x2000}}, {2, 4, 6, 8, 10}},
        {"or.l #imm,d0", {{0x80BC, 0x1234, 0x5678}}, {2, 4, 6}},
        {"or.b d0,(a0)", {{0x8110}, {{A0, ea}}}, {2, 4, 6}},
        {"or.w d0,d8(a0,d1.l)", {{0x8170, 0x1804}, {{A0, ea}}}, {10, 4, 6, 8}},
        {"or.b d0,abs.l", {{0x8139, 0x0000, 0x2001}}, {2, 4, 6, 8, 10}},
        {"or.l d0,-(a0)", {{0x81A0}, {{A0, ea}}}, {2, 4, 6, 8, 10}},
        {"or.l d0,d8(a0,d1.w)", {{0x81B0, 0x1004}, {{A0, ea}}}, {2, 4, 6, 8, 10, 12}},
        {"or.l d0,d8(a0,d1.l)", {{0x81B0, 0x1804}, {{A0, ea}}}, {14, 4, 6, 8, 10, 12}},
        {"or.l d0,abs.l", {{0x81B9, 0x0000, 0x2000}}, {2, 4, 6, 8, 10, 12, 14}},
        {"sbcd d1,d0", {{0x8101}}, {2}},
        {"sbcd -(a1),-(a0)", {{0x8109}, {{A0, ea}, {A1, 0x3000}}}, {2, 4, 6, 8}},
        {"divu d1,d0 result", {{0x80C1}, {{0, 100}, {1, 7}}}, {4}},
        {"divu d1,d0 overflow", {{0x80C1}, {{0, 0x00070000}, {1, 7}}}, {2}},
        {"divu d1,d0 by zero", {{0x80C1}, {{0, 100}}}, {6, 8, 10, 12, 14, 16, 18}},
        {"divu d8(a0,d1.l),d0 result", {{0x80F0, 0x1804}, {{A0, ea}}, {{0x2004, 7}}}, {24, 4, 8}},
        {"divu d8(a0,d1.l),d0 overflow", {{0x80F0, 0x1804}, {{0, 0x00070000}, {A0, ea}}, {{0x2004, 7}}},
         {24, 4, 6}},
        {"divu d8(a0,d1.l),d0 by zero", {{0x80F0, 0x1804}, {{A0, ea}}, {{0x2004, 0}}},
         {24, 4, 10, 12, 14, 16, 18, 20, 22}},
        {"divu abs.l,d0 by zero", {{0x80F9, 0x0000, 0x2000}, {}, {{0x2000, 0}}},
         {2, 4, 6, 12, 14, 16, 18, 20, 22, 24}},
        {"divu #imm,d0 result", {{0x80FC, 7}, {{0, 100}}}, {2, 6}},
        {"divs d1,d0 second overflow", {{0x81C1}, {{0, 32768}, {1, 1}}}, {2}},
        {"divs d8(pc,d1.l),d0 result", {{0x81FB, 0x1810}, {{0, uint32_t(-100)}}, {{0x1012, 7}}}, {24, 4, 8}},
        {"divs -(a0),d0 by zero", {{0x81E0}, {{0, 5}, {A0, ea}}, {{0x1FFE, 0}}}, {2, 8, 10, 12, 14, 16, 18, 20}},
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        const std::string diff = check_saved_steps(bus, *shared().pristine, case_of(r.what, r.f), r.steps);
        EXPECT_TRUE(diff.empty()) << r.what << ": " << diff;
    }
}

// What a stop behind an access leaves in the latches the rest of the form reads, or that a
// saved state holds there: the absolute address waiting in the address unit for a long source
// and for OR into memory (a byte or word source keeps it in temp_address alone); a register or
// immediate OR.L with only sr touched before its closing fetch; the compare's difference in
// alu_result behind an early overflow; and the zero-divide trap carrying its vector offset
// through opcode_constant into temp_address, whose low half keeps it to the end.
TEST(Line8, AStopBehindAnAccessLeavesTheFormsLatches) {
    struct row {
        const char* what;
        const fixture* f;
        size_t k;  // the access stopped behind, counted from 1 in the order they are made
        std::vector<std::pair<const char*, uint32_t>> want;
    };
    const fixture or_l_absw{{0x80B8, 0x2000}, {}, {{0x2000, 0x1234}, {0x2002, 0x5678}}};
    const fixture or_l_absl{{0x80B9, 0x0000, 0x2000}, {}, {{0x2000, 0x1234}, {0x2002, 0x5678}}};
    const fixture or_w_absw_dn{{0x8078, 0x2000}, {}, {{0x2000, 0x1234}}};
    const fixture or_l_dn{{0x8081}, {{0, 0x00010000}, {1, 0x00008000}}, {}, 0x2714};
    const fixture or_l_imm{{0x80BC, 0x0000, 0x8000}, {{0, 0x00010000}}, {}, 0x2714};
    const fixture or_w_to_absw{{0x8178, 0x2000}, {{0, 0x00F0}}, {{0x2000, 0x0F00}}};
    const fixture or_b_to_absl{{0x8139, 0x0000, 0x2001}, {{0, 0x01}}, {{0x2000, 0x0080}}};
    const fixture or_b_to_absw{{0x8138, 0x2001}, {{0, 0x01}}, {{0x2000, 0x0080}}};
    const fixture or_w_to_absl{{0x8179, 0x0000, 0x2000}, {{0, 0x00F0}}, {{0x2000, 0x0F00}}};
    const fixture or_l_to_absw{{0x81B8, 0x2000}, {{0, 0x00008000}}, {{0x2000, 0}, {0x2002, 0}}};
    const fixture or_l_to_absl{{0x81B9, 0x0000, 0x2000}, {{0, 1}}, {{0x2000, 0}, {0x2002, 0}}};
    const fixture sbcd_mm{{0x8109}, {{A0, 0x2002}, {A1, 0x3001}}, {{0x3000, 0x1700}, {0x2000, 0x0045}}, 0x2704};
    const fixture divu_over{{0x80C1}, {{0, 0x00090000}, {1, 7}}};
    const fixture divs_over{{0x81C1}, {{0, 0xFFF00000}, {1, 7}}};
    const fixture divu_zero{{0x80C1}, {{0, 0x8000FFFF}, {1, 0}}};
    const fixture divs_zero{{0x81E0}, {{0, 5}, {A0, 0x2002}}, {{0x2000, 0}}};
    const uint32_t ssp = 0x00290100;
    const row rows[] = {
        {"or.l abs.w,d0", &or_l_absw, 1, {{"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x2000},
                                          {"temp_address", 0x2000}}},
        {"or.l abs.w,d0", &or_l_absw, 2, {{"pc", 0x1004}, {"bus_address", 0x2000}, {"address_unit", 0x2002}}},
        {"or.l abs.w,d0", &or_l_absw, 3, {{"bus_address", 0x2002}, {"address_unit", 0x1006}, {"alu_operand", 0x1234}}},
        {"or.l abs.w,d0", &or_l_absw, 4, {{"pc", 0x1006}, {"bus_address", 0x1006}, {"alu_result", 0x1234},
                                          {"alu_flags", 0x00}, {"sr", 0x2700}, {"d0", 0x00005678}}},
        {"or.l abs.l,d0", &or_l_absl, 1, {{"bus_address", 0x1004}, {"address_unit", 0x1006}}},
        {"or.l abs.l,d0", &or_l_absl, 2, {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x2000},
                                          {"temp_address", 0x2000}}},
        {"or.w abs.w,d0", &or_w_absw_dn, 1, {{"pc", 0x1004}, {"address_unit", 0x1004}, {"temp_address", 0x2000}}},
        {"or.l d1,d0", &or_l_dn, 1, {{"pc", 0x1004}, {"bus_address", 0x1004}, {"d0", 0x00018000},
                                     {"sr", 0x2718}, {"alu_flags", 0x14}, {"alu_result", 0}}},
        {"or.l #imm,d0", &or_l_imm, 3, {{"pc", 0x1008}, {"bus_address", 0x1008}, {"temp_data", 0x00008000},
                                        {"d0", 0x00018000}, {"sr", 0x2718}, {"alu_flags", 0x14}, {"alu_result", 0}}},
        {"or.w d0,abs.w", &or_w_to_absw, 1, {{"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x2000},
                                             {"temp_address", 0x2000}}},
        {"or.w d0,abs.w", &or_w_to_absw, 2, {{"bus_address", 0x2000}, {"temp_address", 0x2000}, {"address_unit", 0x1006}}},
        {"or.w d0,abs.w", &or_w_to_absw, 3, {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x2000},
                                             {"alu_result", 0x0FF0}, {"alu_flags", 0}, {"sr", 0x2700}}},
        {"or.w d0,abs.w", &or_w_to_absw, 4, {{"bus_address", 0x2000}, {"data_out", 0x0FF0}, {"address_unit", 0x1008},
                                             {"decoded_opcode", model::next_opcode}}},
        {"or.b d0,abs.w", &or_b_to_absw, 1, {{"pc", 0x1004}, {"address_unit", 0x2001}, {"temp_address", 0x2001}}},
        {"or.w d0,abs.l", &or_w_to_absl, 2, {{"pc", 0x1006}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}},
        {"or.b d0,abs.l", &or_b_to_absl, 1, {{"bus_address", 0x1004}, {"address_unit", 0x1006}}},
        {"or.b d0,abs.l", &or_b_to_absl, 2, {{"pc", 0x1006}, {"address_unit", 0x2001}, {"temp_address", 0x2001}}},
        {"or.b d0,abs.l", &or_b_to_absl, 4, {{"address_unit", 0x2001}, {"alu_result", 0x81}, {"alu_flags", 0x08},
                                             {"sr", 0x2708}}},
        {"or.b d0,abs.l", &or_b_to_absl, 5, {{"bus_address", 0x2001}, {"data_out", 0x8181}}},
        {"or.l d0,abs.w", &or_l_to_absw, 1, {{"address_unit", 0x2000}, {"temp_address", 0x2000}}},
        {"or.l d0,abs.w", &or_l_to_absw, 2, {{"bus_address", 0x2000}, {"address_unit", 0x2002}}},
        {"or.l d0,abs.w", &or_l_to_absw, 3, {{"bus_address", 0x2002}, {"temp_address", 0x2002},
                                             {"address_unit", 0x1006}, {"alu_ext", 0}}},
        {"or.l d0,abs.w", &or_l_to_absw, 4, {{"pc", 0x1006}, {"address_unit", 0x2002}, {"alu_result", 0x8000},
                                             {"alu_flags", 0x08}, {"sr", 0x2708}}},
        {"or.l d0,abs.w", &or_l_to_absw, 5, {{"bus_address", 0x2002}, {"data_out", 0x8000}, {"address_unit", 0x2000},
                                             {"alu_result", 0}, {"alu_flags", 0x04}, {"sr", 0x2700}}},
        {"or.l d0,abs.w", &or_l_to_absw, 6, {{"bus_address", 0x2000}, {"data_out", 0}, {"address_unit", 0x1008}}},
        {"or.l d0,abs.l", &or_l_to_absl, 2, {{"pc", 0x1006}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}},
        {"sbcd -(a1),-(a0)", &sbcd_mm, 1, {{"pc", 0x1004}, {"bus_address", 0x3000}, {"address_unit", 0x2001},
                                           {"a1", 0x3000}, {"a0", 0x2002}}},
        {"sbcd -(a1),-(a0)", &sbcd_mm, 2, {{"bus_address", 0x2001}, {"alu_operand", 0x17}, {"temp_address", 0x2001},
                                           {"a0", 0x2001}}},
        {"sbcd -(a1),-(a0)", &sbcd_mm, 3, {{"bus_address", 0x1004}, {"address_unit", 0x2001}, {"alu_result", 0x28},
                                           {"alu_flags", 0}, {"sr", 0x2700}}},
        {"sbcd -(a1),-(a0)", &sbcd_mm, 4, {{"bus_address", 0x2001}, {"data_out", 0x2828}, {"address_unit", 0x1006}}},
        {"divu d1,d0 early overflow", &divu_over, 1, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"alu_result", 2},
                                                      {"alu_flags", 0x0A}, {"sr", 0x270A}, {"d0", 0x00090000}}},
        {"divs d1,d0 early overflow", &divs_over, 1, {{"pc", 0x1004}, {"alu_result", 9}, {"alu_flags", 0x0A},
                                                      {"sr", 0x270A}, {"d0", 0xFFF00000}}},
        {"divu d1,d0 by zero", &divu_zero, 1, {{"pc", 0x1002}, {"address_unit", ssp - 6}, {"alu_result", 0x2708},
                                               {"temp_address", 0x00008000}, {"ssp", ssp}, {"sr", 0x2708}}},
        {"divu d1,d0 by zero", &divu_zero, 2, {{"address_unit", ssp - 4}, {"alu_result", 0}, {"opcode_constant", 0x14},
                                               {"ssp", ssp - 6}}},
        {"divu d1,d0 by zero", &divu_zero, 3, {{"temp_address", 0x14}}},
        {"divu d1,d0 by zero", &divu_zero, 4, {{"pc", 0x14}, {"bus_address", 0x14}, {"address_unit", 0x16}}},
        {"divu d1,d0 by zero", &divu_zero, 5, {{"bus_address", 0x16}, {"temp_address", 0x00010014}}},
        {"divu d1,d0 by zero", &divu_zero, 6, {{"bus_address", 0x13000}, {"address_unit", 0x13002},
                                               {"temp_address", 0x00010014}}},
        {"divu d1,d0 by zero", &divu_zero, 7, {{"temp_address", 0x00010014}, {"alu_flags", 0x04}, {"alu_result", 0}}},
        {"divs -(a0),d0 by zero", &divs_zero, 2, {{"pc", 0x1002}, {"address_unit", ssp - 6}, {"alu_result", 0x2704}}},
        {"divs -(a0),d0 by zero", &divs_zero, 3, {{"address_unit", ssp - 4}, {"opcode_constant", 0x14}}},
        {"divs -(a0),d0 by zero", &divs_zero, 4, {{"temp_address", 0x14}}},
        {"divs -(a0),d0 by zero", &divs_zero, 7, {{"address_unit", 0x13002}, {"temp_address", 0x00010014}}},
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        const vector_case v = case_of(r.what, *r.f);
        const auto c = stop_behind_access(bus, *shared().pristine, v, r.k - 1, false);
        ASSERT_TRUE(c) << r.what << " makes no access " << r.k;
        const std::string diff = check_fields(*c, r.want);
        EXPECT_TRUE(diff.empty()) << r.what << ", behind access " << r.k << ": " << diff;
    }
}

// ---- the latches at every stop, by step-program shape ----
//
// Each form below is stopped behind each of its accesses (from 1 in bus order; 0: at its end)
// and checked against what the steps before that point leave. The opcode is at 0x1000, its
// extension words follow, then the next opcode (0x4E71) and the word after it (0x5A5A): the
// opcode's pc is 0x1002 and the address unit 0x1004 on entry. A stop shows the access made and
// nothing of the steps after it, so a word just read is in bus_data alone.

latch_stop stop_at(const char* what, const fixture& f, unsigned access, uint16_t step,
                   std::vector<latch_value> latches) {
    return latch_stop{case_of(what, f), access, step, std::move(latches)};
}

constexpr uint16_t NEXT = model::next_opcode, AFTER = model::after_next;
constexpr unsigned A2 = 10, A3 = 11, A4 = 12;

// OR <ea>,Dn in byte and word size: the source steps of each class of mode, then the OR step,
// the sample and the closing fetch, with Dd and sr final before that fetch is made.
TEST(Line8_Latches, OrIntoADataRegisterByteAndWord) {
    // or.b d1,d0: 0x0F | 0x80, bits 8-31 kept; V and C cleared, X kept.
    const fixture b_dn{{0x8001}, {{0, 0x1234560F}, {1, 0xABCDEF80}}, {}, 0x2713};
    // or.b (a7)+,d0: the stack pointer steps by 2; the even byte comes down to the low half.
    const fixture b_postinc{{0x801F}, {{0, 0xFFFFFF00}}, {{0x00290100, 0x40C3}}, 0x270B};
    // or.w -(a1),d2: pc moves to the closing fetch's address before the read.
    const fixture w_predec{{0x8461}, {{2, 0x12340100}, {9, 0x3000}}, {{0x2FFE, 0x8001}}, 0x2704};
    // or.b -15(a2),d3 at an odd address: the whole word stays in bus_data.
    const fixture b_disp{{0x862A, 0xFFF1}, {{3, 0x000000C0}, {A2, 0x3010}}, {{0x3000, 0x1122}}, 0x2710};
    // or.w -128(a3,d1.l),d4: the long index adds the high word of d1.
    const fixture w_index{{0x8873, 0x1880}, {{1, 0x00010000}, {4, 0x55550000}, {A3, 0x5080}}, {{0x15000, 0}},
                          0x2719};
    // or.w $10(pc,d2.w),d0: d2's low word sign-extended; the operand comes from program space.
    const fixture w_pcindex{{0x807B, 0x2010}, {{0, 0xFFFF0000}, {2, 0x0001FFFE}}, {{0x1010, 0x0F0F}}, 0x2700};
    // or.w $15000.l,d5: the high address word waits in temp_address over the first fetch.
    const fixture w_absl{{0x8A79, 0x0001, 0x5000}, {{5, 0x0000000F}}, {{0x15000, 0x00F0}}, 0x2700};
    // or.b #$12F0,d6: only the immediate's low byte takes part.
    const fixture b_imm{{0x8C3C, 0x12F0}, {{6, 0x0000000F}}, {}, 0x2710};
    const std::vector<latch_stop> rows = {
        stop_at("or.b d1,d0", b_dn, 1, 2,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"pc", 0x1004}, {"address_unit", 0x1006},
                 {"ir", NEXT}, {"decoded_opcode", NEXT}, {"bus_data", AFTER}, {"d0", 0x1234568F},
                 {"alu_result", 0x8F}, {"alu_flags", 0x18}, {"sr", 0x2718}}),
        stop_at("or.b (a7)+,d0", b_postinc, 1, 2,
                {{"bus_address", 0x00290100}, {"access_status", 0x11}, {"ssp", 0x00290102}, {"pc", 0x1002},
                 {"address_unit", 0x1004}, {"bus_data", 0x40}, {"d0", 0xFFFFFF00}, {"sr", 0x270B}}),
        stop_at("or.b (a7)+,d0", b_postinc, 2, 4,
                {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"ir", NEXT},
                 {"decoded_opcode", NEXT}, {"d0", 0xFFFFFF40}, {"alu_result", 0x40}, {"alu_flags", 0},
                 {"sr", 0x2700}}),
        stop_at("or.w -(a1),d2", w_predec, 1, 2,
                {{"bus_address", 0x2FFE}, {"access_status", 0x11}, {"a1", 0x2FFE}, {"pc", 0x1004},
                 {"address_unit", 0x1004}, {"bus_data", 0x8001}, {"d2", 0x12340100}, {"sr", 0x2704}}),
        stop_at("or.w -(a1),d2", w_predec, 2, 4,
                {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"d2", 0x12348101},
                 {"alu_result", 0x8101}, {"alu_flags", 0x08}, {"sr", 0x2708}}),
        stop_at("or.b d16(a2),d3", b_disp, 1, 2,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x3001}, {"pc", 0x1002},
                 {"prefetch", 0xFFF1}, {"data_in", 0xFFF1}, {"bus_data", NEXT}}),
        stop_at("or.b d16(a2),d3", b_disp, 2, 4,
                {{"bus_address", 0x3001}, {"access_status", 0x11}, {"address_unit", 0x1006}, {"pc", 0x1002},
                 {"prefetch", NEXT}, {"data_in", NEXT}, {"bus_data", 0x1122}, {"d3", 0xC0}}),
        stop_at("or.b d16(a2),d3", b_disp, 3, 6,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"ir", NEXT},
                 {"decoded_opcode", NEXT}, {"d3", 0xE2}, {"alu_result", 0xE2}, {"alu_flags", 0x18},
                 {"sr", 0x2718}}),
        stop_at("or.w d8(a3,d1.l),d4", w_index, 1, 8,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x15000},
                 {"pc", 0x1002}}),
        stop_at("or.w d8(a3,d1.l),d4", w_index, 2, 4,
                {{"bus_address", 0x15000}, {"access_status", 0x11}, {"address_unit", 0x1006},
                 {"prefetch", NEXT}}),
        stop_at("or.w d8(a3,d1.l),d4", w_index, 3, 6,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"d4", 0x55550000},
                 {"alu_result", 0}, {"alu_flags", 0x14}, {"sr", 0x2714}}),
        stop_at("or.w d8(pc,d2.w),d0", w_pcindex, 1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x1010}}),
        stop_at("or.w d8(pc,d2.w),d0", w_pcindex, 2, 4,
                {{"bus_address", 0x1010}, {"access_status", 0x12}, {"bus_data", 0x0F0F},
                 {"address_unit", 0x1006}}),
        stop_at("or.w abs.l,d5", w_absl, 1, 2,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x1006}, {"pc", 0x1002},
                 {"temp_address", 0x00010000}, {"prefetch", 0x0001}, {"bus_data", 0x5000}}),
        stop_at("or.w abs.l,d5", w_absl, 2, 4,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1006},
                 {"temp_address", 0x00015000}, {"data_in", 0x5000}, {"prefetch", 0x0001},
                 {"bus_data", NEXT}}),
        stop_at("or.w abs.l,d5", w_absl, 3, 6,
                {{"bus_address", 0x00015000}, {"access_status", 0x11}, {"address_unit", 0x1008},
                 {"pc", 0x1006}, {"prefetch", NEXT}, {"data_in", NEXT}, {"bus_data", 0x00F0}}),
        stop_at("or.w abs.l,d5", w_absl, 4, 8,
                {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x100A}, {"ir", NEXT},
                 {"d5", 0x000000FF}, {"alu_result", 0x00FF}, {"sr", 0x2700}}),
        stop_at("or.b #imm,d6", b_imm, 1, 2,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"pc", 0x1004}, {"address_unit", 0x1006},
                 {"temp_data", 0x000012F0}, {"d6", 0x0F}}),
        stop_at("or.b #imm,d6", b_imm, 2, 4,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"prefetch", NEXT},
                 {"d6", 0xFF}, {"alu_result", 0x00FF}, {"alu_flags", 0x18}, {"sr", 0x2718}}),
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

// OR.L <ea>,Dn from memory, high word first: both halves worked out behind the low word's
// read, the low half of Dd written then and the high half (waiting in alu_result) behind the
// closing fetch, which leaves decoded_opcode to the step after it. An immediate long waits in
// temp_data over its two fetches. SBCD Dy,Dx has its flags final before the closing fetch and
// writes Dx's byte behind it.
TEST(Line8_Latches, OrLongIntoADataRegisterAndSbcd) {
    // or.l (a0)+,d0: 0x12008000 | 0x00400001; the high word's Z and N make alu_flags, the
    // long's make sr.
    const fixture l_postinc{{0x8098}, {{0, 0x00400001}, {8, 0x3000}}, {{0x3000, 0x1200}, {0x3002, 0x8000}},
                            0x2713};
    // or.l 4(a1,a2.l),d1: the long index adds all of a2.
    const fixture l_index{{0x82B1, 0xA804}, {{9, 0x5000}, {A2, 0x00010000}},
                          {{0x15004, 0xFFFF}, {0x15006, 0x0001}}};
    // or.l -(a1),d0: unlike a byte or word, the long leaves pc on the opcode's next word.
    const fixture l_predec{{0x80A1}, {{9, 0x3008}}, {{0x3004, 0x0001}, {0x3006, 0x0002}}};
    const fixture l_imm{{0x80BC, 0x1234, 0x5678}, {{0, 0}}, {}, 0x2700};
    // sbcd d1,d0: 0x00 - 0x01 = 0x99 with X, C and N; Z cleared.
    const fixture sbcd_dd{{0x8101}, {{0, 0x12345600}, {1, 0xABCDEF01}}, {}, 0x2704};
    // or.l $2000.w,d0 and or.l $00002000.l,d0: temp_address keeps the address as it was formed
    // over both reads and to the end; only the address unit steps to the low word.
    const fixture l_absw{{0x80B8, 0x2000}, {{0, 0x00010000}}, {{0x2000, 0x1234}, {0x2002, 0x5678}}};
    const fixture l_absl{{0x80B9, 0x0000, 0x2000}, {{0, 0x00010000}}, {{0x2000, 0x1234}, {0x2002, 0x5678}}};
    const std::vector<latch_stop> rows = {
        stop_at("or.l abs.w,d0", l_absw, 3, 6,
                {{"bus_address", 0x2002}, {"temp_address", 0x2000}, {"address_unit", 0x1006},
                 {"alu_operand", 0x1234}, {"pc", 0x1004}}),
        stop_at("or.l abs.w,d0", l_absw, 4, 8,
                {{"bus_address", 0x1006}, {"temp_address", 0x2000}, {"d0", 0x00015678}, {"alu_result", 0x1235}}),
        stop_at("or.l abs.w,d0", l_absw, 0, 0, {{"temp_address", 0x2000}, {"d0", 0x12355678}}),
        stop_at("or.l abs.l,d0", l_absl, 4, 8,
                {{"bus_address", 0x2002}, {"temp_address", 0x2000}, {"address_unit", 0x1008}, {"pc", 0x1006}}),
        stop_at("or.l abs.l,d0", l_absl, 5, 10, {{"bus_address", 0x1008}, {"temp_address", 0x2000}}),
        stop_at("or.l (a0)+,d0", l_postinc, 1, 2,
                {{"bus_address", 0x3000}, {"access_status", 0x11}, {"address_unit", 0x3002}, {"a0", 0x3000},
                 {"pc", 0x1002}, {"bus_data", 0x1200}}),
        stop_at("or.l (a0)+,d0", l_postinc, 2, 4,
                {{"bus_address", 0x3002}, {"address_unit", 0x1004}, {"a0", 0x3004}, {"alu_operand", 0x1200},
                 {"data_in", 0x1200}, {"bus_data", 0x8000}, {"d0", 0x00400001}, {"sr", 0x2713}}),
        stop_at("or.l (a0)+,d0", l_postinc, 3, 6,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"pc", 0x1004}, {"address_unit", 0x1004},
                 {"ir", NEXT}, {"decoded_opcode", 0x8098}, {"data_in", 0x8000}, {"d0", 0x00408001},
                 {"alu_result", 0x1240}, {"alu_flags", 0x10}, {"sr", 0x2710}}),
        stop_at("or.l (a0)+,d0", l_postinc, 0, 0,
                {{"d0", 0x12408001}, {"decoded_opcode", NEXT}, {"address_unit", 0x1006}, {"sr", 0x2710}}),
        stop_at("or.l d8(a1,a2.l),d1", l_index, 1, 10,
                {{"bus_address", 0x1004}, {"address_unit", 0x15004}, {"pc", 0x1002}}),
        stop_at("or.l d8(a1,a2.l),d1", l_index, 2, 4,
                {{"bus_address", 0x15004}, {"address_unit", 0x15006}, {"prefetch", NEXT}, {"data_in", NEXT}}),
        stop_at("or.l d8(a1,a2.l),d1", l_index, 3, 6,
                {{"bus_address", 0x15006}, {"address_unit", 0x1006}, {"alu_operand", 0xFFFF},
                 {"pc", 0x1002}}),
        stop_at("or.l -(a1),d0", l_predec, 1, 2,
                {{"bus_address", 0x3004}, {"a1", 0x3004}, {"address_unit", 0x3006}, {"pc", 0x1002}}),
        stop_at("or.l -(a1),d0", l_predec, 2, 4,
                {{"bus_address", 0x3006}, {"address_unit", 0x1004}, {"alu_operand", 0x0001}, {"pc", 0x1002}}),
        stop_at("or.l #imm,d0", l_imm, 1, 2,
                {{"bus_address", 0x1004}, {"address_unit", 0x1006}, {"pc", 0x1002}, {"temp_data", 0x12340000},
                 {"prefetch", 0x1234}, {"bus_data", 0x5678}}),
        stop_at("or.l #imm,d0", l_imm, 2, 4,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"temp_data", 0x12345678},
                 {"data_in", 0x5678}, {"prefetch", 0x1234}, {"d0", 0}}),
        stop_at("sbcd d1,d0", sbcd_dd, 1, 2,
                {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1004}, {"ir", NEXT},
                 {"decoded_opcode", 0x8101}, {"alu_result", 0xFF99}, {"alu_flags", 0x19}, {"sr", 0x2719},
                 {"d0", 0x12345600}}),
        stop_at("sbcd d1,d0", sbcd_dd, 0, 0, {{"d0", 0x12345699}, {"address_unit", 0x1006}, {"sr", 0x2719}}),
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

// OR Dn,<ea>: the address steps of the mode, the read, the OR step with sr final (a long: its
// low word's codes), the closing fetch, then the write of the result from data_out. The
// effective address waits in temp_address over the read and in the address unit over the
// closing fetch; a long reads EA then EA + 2, writes EA + 2 then EA, and does its high word's
// step behind the fetch, with the long's Z in sr and the high word's in alu_flags.
TEST(Line8_Latches, OrIntoMemory) {
    // or.b d1,-(a7): the stack pointer steps by 2; 0x88 | 0x11.
    const fixture b_predec{{0x8327}, {{1, 0x00000011}}, {{0x002900FE, 0x8855}}, 0x2700};
    // or.w d2,(a3)+: 0x0F00 | 0x00F0, Z cleared, X kept.
    const fixture w_postinc{{0x855B}, {{2, 0xFFFF00F0}, {A3, 0x3000}}, {{0x3000, 0x0F00}}, 0x2714};
    const fixture w_disp{{0x816C, 0x0010}, {{0, 0x00000001}, {A4, 0x3000}}, {{0x3010, 0x8000}}, 0x2700};
    // or.b d1,-127(a4,a7.l): index 15 is the active stack pointer, taken whole; odd address.
    const fixture b_index{{0x8334, 0xF881}, {{1, 0x00000080}, {A4, 0x3000}}, {{0x00293080, 0x1234}}, 0x2700};
    // or.l d1,(a0)+: the low word's result 0 sets Z at first; the high word's 0x1334 clears it.
    const fixture l_postinc{{0x8398}, {{1, 0x12340000}, {8, 0x3000}}, {{0x3000, 0x0100}, {0x3002, 0x0000}},
                            0x2713};
    const fixture l_predec{{0x83A1}, {{1, 0}, {9, 0x3008}}, {{0x3004, 0x0001}, {0x3006, 0x0002}}, 0x2700};
    // or.l d1,-4(a2): 0x80000001 | 0x00010002, N from the high word only.
    const fixture l_disp{{0x83AA, 0xFFFC}, {{1, 0x00010002}, {A2, 0x3008}},
                         {{0x3004, 0x8000}, {0x3006, 0x0001}}, 0x2700};
    const fixture l_index{{0x83B3, 0x2804}, {{2, 0x00010000}, {A3, 0x5000}}, {{0x15004, 0}, {0x15006, 0}}};
    const fixture l_absl{{0x81B9, 0x0001, 0x5000}, {{0, 0x00020001}}, {{0x15000, 0x0100}, {0x15002, 0x0010}},
                         0x2700};
    const std::vector<latch_stop> rows = {
        stop_at("or.b d1,-(a7)", b_predec, 1, 2,
                {{"bus_address", 0x002900FE}, {"access_status", 0x11}, {"temp_address", 0x002900FE},
                 {"ssp", 0x002900FE}, {"pc", 0x1004}, {"address_unit", 0x1004}, {"bus_data", 0x88},
                 {"sr", 0x2700}}),
        stop_at("or.b d1,-(a7)", b_predec, 2, 4,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"pc", 0x1004},
                 {"address_unit", 0x002900FE}, {"ir", NEXT}, {"decoded_opcode", 0x8327}, {"data_in", 0x88},
                 {"alu_result", 0x99}, {"alu_flags", 0x08}, {"sr", 0x2708}}),
        stop_at("or.b d1,-(a7)", b_predec, 3, 6,
                {{"bus_address", 0x002900FE}, {"access_status", 0x01}, {"data_out", 0x9999},
                 {"address_unit", 0x1006}, {"decoded_opcode", NEXT}, {"prefetch", AFTER},
                 {"data_in", AFTER}}),
        stop_at("or.w d2,(a3)+", w_postinc, 1, 2,
                {{"bus_address", 0x3000}, {"temp_address", 0x3000}, {"a3", 0x3002}, {"address_unit", 0x1004},
                 {"pc", 0x1002}}),
        stop_at("or.w d2,(a3)+", w_postinc, 2, 4,
                {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3000}, {"data_in", 0x0F00},
                 {"alu_result", 0x0FF0}, {"alu_flags", 0x10}, {"sr", 0x2710}}),
        stop_at("or.w d2,(a3)+", w_postinc, 3, 6,
                {{"bus_address", 0x3000}, {"data_out", 0x0FF0}, {"address_unit", 0x1006}}),
        stop_at("or.w d0,d16(a4)", w_disp, 1, 2,
                {{"bus_address", 0x1004}, {"address_unit", 0x3010}, {"pc", 0x1002}}),
        stop_at("or.w d0,d16(a4)", w_disp, 2, 4,
                {{"bus_address", 0x3010}, {"temp_address", 0x3010}, {"address_unit", 0x1006},
                 {"prefetch", NEXT}, {"pc", 0x1002}}),
        stop_at("or.w d0,d16(a4)", w_disp, 3, 6,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x3010}, {"alu_result", 0x8001},
                 {"sr", 0x2708}}),
        stop_at("or.w d0,d16(a4)", w_disp, 4, 8,
                {{"bus_address", 0x3010}, {"data_out", 0x8001}, {"address_unit", 0x1008}}),
        stop_at("or.b d1,d8(a4,a7.l)", b_index, 1, 10,
                {{"bus_address", 0x1004}, {"address_unit", 0x00293081}, {"pc", 0x1002}}),
        stop_at("or.b d1,d8(a4,a7.l)", b_index, 2, 4,
                {{"bus_address", 0x00293081}, {"temp_address", 0x00293081}, {"address_unit", 0x1006},
                 {"bus_data", 0x1234}}),
        stop_at("or.b d1,d8(a4,a7.l)", b_index, 3, 6,
                {{"pc", 0x1006}, {"address_unit", 0x00293081}, {"alu_result", 0xB4}, {"alu_flags", 0x08},
                 {"sr", 0x2708}}),
        stop_at("or.b d1,d8(a4,a7.l)", b_index, 4, 8, {{"bus_address", 0x00293081}, {"data_out", 0xB4B4}}),
        stop_at("or.l d1,(a0)+", l_postinc, 1, 2,
                {{"bus_address", 0x3000}, {"address_unit", 0x3002}, {"a0", 0x3000}, {"pc", 0x1002},
                 {"bus_data", 0x0100}}),
        stop_at("or.l d1,(a0)+", l_postinc, 2, 4,
                {{"bus_address", 0x3002}, {"temp_address", 0x3002}, {"address_unit", 0x1004}, {"a0", 0x3004},
                 {"alu_ext", 0x0100}, {"data_in", 0x0100}}),
        stop_at("or.l d1,(a0)+", l_postinc, 3, 6,
                {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3002}, {"ir", NEXT},
                 {"decoded_opcode", 0x8398}, {"data_in", 0}, {"alu_result", 0}, {"alu_flags", 0x14},
                 {"sr", 0x2714}}),
        stop_at("or.l d1,(a0)+", l_postinc, 4, 8,
                {{"bus_address", 0x3002}, {"access_status", 0x01}, {"data_out", 0}, {"address_unit", 0x3000},
                 {"prefetch", AFTER}, {"decoded_opcode", 0x8398}, {"alu_result", 0x1334}, {"alu_flags", 0x10},
                 {"sr", 0x2710}}),
        stop_at("or.l d1,(a0)+", l_postinc, 5, 10,
                {{"bus_address", 0x3000}, {"data_out", 0x1334}, {"address_unit", 0x1006},
                 {"decoded_opcode", NEXT}}),
        stop_at("or.l d1,-(a1)", l_predec, 1, 2,
                {{"bus_address", 0x3004}, {"a1", 0x3004}, {"address_unit", 0x3006}, {"pc", 0x1002}}),
        stop_at("or.l d1,-(a1)", l_predec, 2, 4,
                {{"bus_address", 0x3006}, {"temp_address", 0x3006}, {"address_unit", 0x1004},
                 {"alu_ext", 0x0001}}),
        stop_at("or.l d1,d16(a2)", l_disp, 1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x3004}}),
        stop_at("or.l d1,d16(a2)", l_disp, 2, 4,
                {{"bus_address", 0x3004}, {"address_unit", 0x3006}, {"prefetch", NEXT}, {"pc", 0x1002}}),
        stop_at("or.l d1,d16(a2)", l_disp, 3, 6,
                {{"bus_address", 0x3006}, {"temp_address", 0x3006}, {"address_unit", 0x1006},
                 {"alu_ext", 0x8000}}),
        stop_at("or.l d1,d16(a2)", l_disp, 4, 8,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x3006}, {"alu_result", 0x0003},
                 {"alu_flags", 0}, {"sr", 0x2700}}),
        stop_at("or.l d1,d16(a2)", l_disp, 5, 10,
                {{"bus_address", 0x3006}, {"data_out", 0x0003}, {"address_unit", 0x3004},
                 {"alu_result", 0x8001}, {"alu_flags", 0x08}, {"sr", 0x2708}}),
        stop_at("or.l d1,d16(a2)", l_disp, 6, 12,
                {{"bus_address", 0x3004}, {"data_out", 0x8001}, {"address_unit", 0x1008},
                 {"decoded_opcode", NEXT}}),
        stop_at("or.l d1,d8(a3,d2.l)", l_index, 1, 14, {{"bus_address", 0x1004}, {"address_unit", 0x15004}}),
        stop_at("or.l d0,abs.l", l_absl, 1, 2,
                {{"bus_address", 0x1004}, {"address_unit", 0x1006}, {"temp_address", 0x00010000},
                 {"prefetch", 0x0001}, {"pc", 0x1002}}),
        stop_at("or.l d0,abs.l", l_absl, 2, 4,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x00015000},
                 {"temp_address", 0x00015000}, {"data_in", 0x5000}, {"prefetch", 0x0001}}),
        stop_at("or.l d0,abs.l", l_absl, 3, 6,
                {{"bus_address", 0x00015000}, {"address_unit", 0x00015002}, {"prefetch", NEXT},
                 {"pc", 0x1006}}),
        stop_at("or.l d0,abs.l", l_absl, 4, 8,
                {{"bus_address", 0x00015002}, {"temp_address", 0x00015002}, {"address_unit", 0x1008},
                 {"alu_ext", 0x0100}}),
        stop_at("or.l d0,abs.l", l_absl, 5, 10,
                {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x00015002},
                 {"alu_result", 0x0011}}),
        stop_at("or.l d0,abs.l", l_absl, 6, 12,
                {{"bus_address", 0x00015002}, {"data_out", 0x0011}, {"address_unit", 0x00015000},
                 {"alu_result", 0x0102}}),
        stop_at("or.l d0,abs.l", l_absl, 7, 14,
                {{"bus_address", 0x00015000}, {"data_out", 0x0102}, {"address_unit", 0x100A},
                 {"decoded_opcode", NEXT}}),
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

// DIVU and DIVS: the divide runs whole in the call that completes the source, so a stop falls
// in the source steps (nothing of the divide done), at the closing fetch of a result or of an
// overflow (Dn, sr and alu_flags final, the next opcode in ir and decoded_opcode) or in the
// zero-divide trap (SR switched before its first write, the frame built below the supervisor
// stack pointer from user mode too).
TEST(Line8_Latches, Divides) {
    // divu d1,d0: 0x12345 / 7, the divisor's high half ignored; X stays out of alu_flags.
    const fixture divu_dn{{0x80C1}, {{0, 0x00012345}, {1, 0xFFFF0007}}, {}, 0x2710};
    // divu d1,d0: 0x9ABCD / 7 overflows at the set-up's compare.
    const fixture divu_over{{0x80C1}, {{0, 0x0009ABCD}, {1, 7}}, {}, 0x2710};
    // divu (a0)+,d3: 0x100 / 0x10.
    const fixture divu_postinc{{0x86D8}, {{3, 0x00000100}, {8, 0x3000}}, {{0x3000, 0x0010}}, 0x2700};
    // divs $8000.w,d0: -100 / 7 = -14 remainder -2; the address word sign-extends.
    const fixture divs_absw{{0x81F8, 0x8000}, {{0, 0xFFFFFF9C}}, {{0xFF8000, 0x0007}}, 0x2710};
    // divs d1,d0: 100 / -7 = -14 remainder 2.
    const fixture divs_dn{{0x81C1}, {{0, 100}, {1, 0x1234FFF9}}, {}, 0x2700};
    // divs d1,d0: the magnitude 0x00100001 of the dividend has a high word above 7.
    const fixture divs_early{{0x81C1}, {{0, 0xFFEFFFFF}, {1, 0xFFF9}}, {}, 0x2710};
    // divs 4(a0,d1.l),d2: the long index's fetch takes the step pair above all the others.
    const fixture divs_index{{0x85F0, 0x1804}, {{1, 0x00010000}, {2, 100}, {8, 0x5000}}, {{0x15004, 7}},
                             0x2700};
    // divs d1,d0: 32768 / 1 fits only as -32768: the overflow after the whole divide.
    const fixture divs_over{{0x81C1}, {{0, 0x00008000}, {1, 1}}, {}, 0x2710};
    // divs d1,d0 by zero from user mode with T set: the stacked SR is X and Z with T and the
    // rest as they were; the live one has S set and T clear.
    const fixture divs_zero{{0x81C1}, {{0, 0x80001234}, {1, 0x12340000}}, {}, 0x8011};
    const uint32_t ssp = 0x00290100;
    const std::vector<latch_stop> rows = {
        stop_at("divu d1,d0", divu_dn, 1, 4,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"pc", 0x1004}, {"address_unit", 0x1006},
                 {"ir", NEXT}, {"decoded_opcode", NEXT}, {"d0", 0x0001299C}, {"sr", 0x2710}, {"alu_flags", 0},
                 {"alu_operand", 7}, {"alu_ext", 0x299C}, {"alu_result", 0x299C}}),
        stop_at("divu d1,d0 overflow", divu_over, 1, 2,
                {{"d0", 0x0009ABCD}, {"sr", 0x271A}, {"alu_flags", 0x0A}, {"alu_operand", 7},
                 {"alu_ext", 0xABCD}, {"temp_address", 0x00070009}, {"alu_result", 2}}),
        stop_at("divu (a0)+,d3", divu_postinc, 1, 2,
                {{"bus_address", 0x3000}, {"access_status", 0x11}, {"a0", 0x3002}, {"pc", 0x1002},
                 {"address_unit", 0x1004}, {"bus_data", 0x0010}, {"d3", 0x100}, {"sr", 0x2700}}),
        stop_at("divu (a0)+,d3", divu_postinc, 2, 6,
                {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"decoded_opcode", NEXT},
                 {"d3", 0x10}, {"sr", 0x2700}, {"alu_flags", 0}}),
        stop_at("divs abs.w,d0", divs_absw, 1, 2,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"pc", 0x1004},
                 {"temp_address", 0xFFFF8000}, {"d0", 0xFFFFFF9C}, {"sr", 0x2710}}),
        stop_at("divs abs.w,d0", divs_absw, 2, 4,
                {{"bus_address", 0xFFFF8000}, {"access_status", 0x11}, {"pc", 0x1004},
                 {"address_unit", 0x1006}, {"prefetch", NEXT}, {"data_in", NEXT}, {"bus_data", 7},
                 {"d0", 0xFFFFFF9C}}),
        stop_at("divs abs.w,d0", divs_absw, 3, 8,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"ir", NEXT},
                 {"decoded_opcode", NEXT}, {"d0", 0xFFFEFFF2}, {"sr", 0x2718}, {"alu_flags", 0x18},
                 {"alu_operand", 7}, {"alu_ext", 14}, {"alu_result", 0xFFFE}}),
        stop_at("divs d1,d0", divs_dn, 1, 4,
                {{"d0", 0x0002FFF2}, {"sr", 0x2708}, {"alu_flags", 0x08}, {"alu_operand", 7}, {"alu_ext", 14},
                 {"alu_result", 0xFFF2}}),
        stop_at("divs d1,d0 early overflow", divs_early, 1, 2,
                {{"d0", 0xFFEFFFFF}, {"sr", 0x271A}, {"alu_flags", 0x0A}, {"alu_operand", 7},
                 {"alu_ext", 0x0001}, {"temp_address", 0xFFF90010}, {"alu_result", 9}}),
        stop_at("divs d8(a0,d1.l),d2", divs_index, 1, 24,
                {{"bus_address", 0x1004}, {"access_status", 0x12}, {"address_unit", 0x15004},
                 {"pc", 0x1002}}),
        stop_at("divs d8(a0,d1.l),d2", divs_index, 2, 4,
                {{"bus_address", 0x15004}, {"access_status", 0x11}, {"address_unit", 0x1006}, {"pc", 0x1002},
                 {"prefetch", NEXT}, {"d2", 100}}),
        stop_at("divs d8(a0,d1.l),d2", divs_index, 3, 8,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"d2", 0x0002000E},
                 {"sr", 0x2700}, {"alu_flags", 0}}),
        stop_at("divs d1,d0 second overflow", divs_over, 1, 2,
                {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"decoded_opcode", NEXT},
                 {"d0", 0x00008000}, {"sr", 0x271A}, {"alu_flags", 0x0A}}),
        stop_at("divs d1,d0 by zero", divs_zero, 1, 6,
                {{"bus_address", ssp - 2}, {"access_status", 0x01}, {"data_out", 0x1002}, {"pc", 0x1002},
                 {"address_unit", ssp - 6}, {"alu_result", 0x8014}, {"opcode_constant", 0x8014},
                 {"sr", 0x2014}, {"sp_slot", 16}, {"ssp", ssp}, {"usp", 0x00280100}, {"d0", 0x80001234}}),
        stop_at("divs d1,d0 by zero", divs_zero, 2, 8,
                {{"bus_address", ssp - 6}, {"data_out", 0x8014}, {"ssp", ssp - 6}, {"address_unit", ssp - 4},
                 {"alu_result", 0}, {"opcode_constant", 0x14}}),
        stop_at("divs d1,d0 by zero", divs_zero, 3, 10,
                {{"bus_address", ssp - 4}, {"data_out", 0}, {"temp_address", 0x14}}),
        // The vector (0x00013000) is read in data space, then the handler's first two words.
        stop_at("divs d1,d0 by zero", divs_zero, 4, 12,
                {{"bus_address", 0x14}, {"access_status", 0x11}, {"pc", 0x14}, {"address_unit", 0x16},
                 {"bus_data", 0x0001}}),
        stop_at("divs d1,d0 by zero", divs_zero, 5, 14,
                {{"bus_address", 0x16}, {"access_status", 0x11}, {"address_unit", 0x18}, {"data_in", 0x0001},
                 {"temp_address", 0x00010014}, {"bus_data", 0x3000}}),
        stop_at("divs d1,d0 by zero", divs_zero, 6, 16,
                {{"bus_address", 0x13000}, {"access_status", 0x12}, {"address_unit", 0x13002},
                 {"data_in", 0x3000}, {"pc", 0x14}, {"bus_data", NEXT}}),
        stop_at("divs d1,d0 by zero", divs_zero, 7, 18,
                {{"bus_address", 0x13002}, {"access_status", 0x12}, {"pc", 0x13002},
                 {"address_unit", 0x13004}, {"prefetch", NEXT}, {"ir", NEXT}, {"decoded_opcode", NEXT},
                 {"bus_data", AFTER}}),
        stop_at("divs d1,d0 by zero", divs_zero, 0, 0,
                {{"sr", 0x2014}, {"alu_flags", 0x14}, {"alu_result", 0}, {"ssp", ssp - 6},
                 {"usp", 0x00280100}, {"d0", 0x80001234}, {"pc", 0x13002}, {"alu_operand", 0},
                 {"alu_ext", 0x1234}}),
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");

    // DIVS reads its source with SUB.W's steps: an absolute address waits in the address unit
    // over the fetch behind it, and no other mode touches temp_address before the divide, so on
    // a rig with marked latches its mark is still there. Each is 100 / 7, the divisor at the
    // operand's address; stopped by the budget, by a retry and through a saved state.
    const uint32_t mark = 0xA5A5C3C3;
    const auto divs_of = [](std::vector<uint16_t> words, uint32_t ea) {
        return fixture{std::move(words), {{0, 100}, {1, 0x10}, {A0, 0x3000}}, {{ea, 7}}};
    };
    const std::vector<latch_stop> source = {
        stop_at("divs abs.w,d0", divs_of({0x81F8, 0x2000}, 0x2000), 1, 2,
                {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}),
        stop_at("divs abs.l,d0", divs_of({0x81F9, 0x0000, 0x2000}, 0x2000), 2, 4,
                {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x2000}, {"temp_address", 0x2000}}),
        stop_at("divs (a0),d0", divs_of({0x81D0}, 0x3000), 1, 2,
                {{"bus_address", 0x3000}, {"address_unit", 0x1004}, {"temp_address", mark}}),
        stop_at("divs (a0)+,d0", divs_of({0x81D8}, 0x3000), 1, 2,
                {{"bus_address", 0x3000}, {"a0", 0x3002}, {"address_unit", 0x1004}, {"temp_address", mark}}),
        stop_at("divs -(a0),d0", divs_of({0x81E0}, 0x2FFE), 1, 2,
                {{"bus_address", 0x2FFE}, {"a0", 0x2FFE}, {"pc", 0x1004}, {"temp_address", mark}}),
        stop_at("divs d16(a0),d0", divs_of({0x81E8, 0x0010}, 0x3010), 2, 4,
                {{"bus_address", 0x3010}, {"address_unit", 0x1006}, {"temp_address", mark}}),
        stop_at("divs d8(a0,d1.w),d0", divs_of({0x81F0, 0x1004}, 0x3014), 2, 4,
                {{"bus_address", 0x3014}, {"address_unit", 0x1006}, {"temp_address", mark}}),
        stop_at("divs d16(pc),d0", divs_of({0x81FA, 0x0100}, 0x1102), 2, 4,
                {{"bus_address", 0x1102}, {"access_status", 0x12}, {"address_unit", 0x1006},
                 {"temp_address", mark}}),
        stop_at("divs d8(pc,d1.w),d0", divs_of({0x81FB, 0x1004}, 0x1016), 2, 4,
                {{"bus_address", 0x1016}, {"access_status", 0x12}, {"address_unit", 0x1006},
                 {"temp_address", mark}}),
    };
    static marked_rig marked;
    EXPECT_EQ(check_stops_every_way(marked.bus, *marked.pristine, source), "");
}

// A zero divide with an odd supervisor stack pointer stops at the first frame write, with the
// SR already switched; with an odd vector it stops at the handler fetch, the frame written.
// Either way the address error costs 8 for the faulting access.
TEST(Line8, ZeroDivideStopsAtAnOddStackOrVector) {
    struct row {
        const char* what;
        op o;
        bool odd_stack;
        uint32_t fault_address;
        int cycles;  // up to and including the faulting access
    };
    const row rows[] = {
        {"divu, odd stack", DIVU, true, 0x002900FF, 8 + 8},
        {"divs, odd stack", DIVS, true, 0x002900FF, 8 + 8},
        {"divu, odd vector", DIVU, false, handler | 1, 8 + 5 * 4 + 8},
        {"divs, odd vector", DIVS, false, handler | 1, 8 + 5 * 4 + 8},
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        vector_case v = build({r.o, 2, DN, false, true, r.o == DIVU ? 1u : 2u});
        if (r.odd_stack) v.initial.ssp |= 1;
        for (auto& [a, b] : v.initial.ram)
            if (a == 0x17 && !r.odd_stack) b |= 1;
        auto c = prepare(bus, *shared().pristine, v);
        c->icount = 1000;
        start_form(*c, c->form);
        EXPECT_EQ(c->form, form_state_address_error) << r.what;
        EXPECT_EQ(c->step, 0) << r.what;
        EXPECT_EQ(1000 - c->icount, r.cycles) << r.what;
        EXPECT_EQ(c->bus_address, r.fault_address) << r.what;
        EXPECT_EQ(c->sr & 0xA000, 0x2000) << r.what;
        EXPECT_EQ(c->sp_slot, 16u) << r.what;
        EXPECT_EQ(c->regs[16], r.odd_stack ? v.initial.ssp : v.initial.ssp - 6) << r.what;
        EXPECT_EQ(c->pc, r.odd_stack ? 0x1002u : 0x14u) << r.what;
        EXPECT_EQ(c->regs[15], v.initial.usp) << r.what;
    }
}

// What each way out of a divide leaves in alu_flags, where a following TRAPV looks for V: the
// quotient's N and Z (with X for DIVS only) after a result, N and V after either overflow, X
// and Z after the zero-divide trap.
TEST(Line8, DivideOutcomesLeaveTheirFlagsForTrapv) {
    struct row {
        op o;
        uint32_t dividend;
        uint16_t divisor;
        uint16_t alu_flags;
    };
    const row rows[] = {
        {DIVU, 0x00012345, 7, 0x00},     {DIVU, 0x0000FFFF, 1, 0x08}, {DIVU, 3, 7, 0x04},
        {DIVU, 0x00070000, 7, 0x0A},     {DIVU, 0xFFFF0000, 0, 0x14}, {DIVS, 100, 7, 0x10},
        {DIVS, uint32_t(-100), 7, 0x18}, {DIVS, 3, 7, 0x14},          {DIVS, 0x80000000, 3, 0x0A},
        {DIVS, 32768, 1, 0x0A},          {DIVS, 5, 0, 0x14},
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        vector_case v = build({r.o, 2, DN, false, false, 0});
        v.initial.d[1] = r.dividend;  // seed 0 divides D1 by D0
        v.initial.d[0] = r.divisor;
        v.initial.sr |= 0x10;
        auto c = prepare(bus, *shared().pristine, v);
        c->icount = 1000;
        start_form(*c, c->form);
        EXPECT_EQ(c->alu_flags & 0x1F, r.alu_flags)
            << op_names[r.o] << " " << std::hex << r.dividend << " / " << r.divisor;
    }
}

// A form samples the interrupt request once: before its last access (the closing fetch, the
// last write of a form that writes memory, the trap's second handler fetch) or behind the
// closing fetch. A request raised while the form is stopped behind an access before the sample
// is taken at this instruction's end; one raised behind the last access of a form that sampled
// before it waits for the next instruction.
TEST(Line8, InterruptSampleFallsWhereEachKindOfFormPutsIt) {
    struct row {
        uint16_t opcode;
        const char* what;
        bool sampled_before_last_access;
        bool zero_divisor;
    };
    const row rows[] = {
        {0x8001, "or.b d1,d0", true, false},          {0x8050, "or.w (a0),d0", true, false},
        {0x8081, "or.l d1,d0", false, false},         {0x8090, "or.l (a0),d0", false, false},
        {0x8350, "or.w d1,(a0)", true, false},        {0x8390, "or.l d1,(a0)", true, false},
        {0x80C1, "divu.w d1,d0", true, false},        {0x81C1, "divs.w d1,d0", true, false},
        {0x80C1, "divu.w d1,d0 by zero", true, true}, {0x81C1, "divs.w d1,d0 by zero", true, true},
        {0x8101, "sbcd d1,d0", false, false},         {0x8109, "sbcd -(a1),-(a0)", true, false},
    };
    auto& bus = shared().bus;
    const uint32_t request = 4u | 6u << 24;
    for (const row& r : rows) {
        // Any operands will do: the model's register and memory set-up around this opcode.
        vector_case v = build({OR, 2, IND, false, false, 2});
        replace_opcode(v, r.opcode);
        if (r.zero_divisor) {
            // The handler starts at the next opcode, which ends the run.
            v.initial.d[1] = 0;
            v.initial.ram.insert(v.initial.ram.end(), {{0x14, 0}, {0x15, 0}, {0x16, 0x10}, {0x17, 0x02}});
        }
        const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                  [&](m68000_device& c) { c.interrupt_form = request; });
        ASSERT_TRUE(run.finished) << r.what;
        for (size_t k = 0; k < run.at.size(); ++k) {
            ASSERT_NE(run.at[k].step, 0) << r.what << " did not stop behind access " << k;
            const bool taken = k + 1 < run.log.size() || !r.sampled_before_last_access;
            EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker)
                << r.what << ", request behind access " << k;
        }
    }
}

}  // namespace

}  // namespace arcade_runtime
