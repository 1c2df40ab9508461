// Immediate-source arithmetic and logic beyond what the public vectors reach (abs.w and abs.l
// hardly appear there, long indexes and A7 rarely). Every one of the 144 ORI, ANDI, SUBI, ADDI,
// EORI and CMPI forms is run from an instruction-level model: program words read in order, the
// operand read (a long high word first), the fetch of the word after the next opcode, then the
// write (a long low word first), with the idle cycles where the 68000 takes them; straight and
// with every kind of suspension. Then where each form samples interrupts, what an odd operand
// address leaves, the flags a form hands on in alu_flags, and for one form of each step program
// the latches it holds behind every access.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

enum opk { ORI, ANDI, SUBI, ADDI, EORI, CMPI };
enum mode { DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL };
const char* const op_names[] = {"ori", "andi", "subi", "addi", "eori", "cmpi"};
const char* const mode_names[] = {"Dn", "(An)", "(An)+", "-(An)", "d16(An)", "d8(An,Xn)", "abs.w", "abs.l"};
const char size_names[] = {'b', 'w', 'l'};
constexpr uint16_t op_base[] = {0x0000, 0x0200, 0x0400, 0x0600, 0x0A00, 0x0C00};

struct shape {
    opk op;
    int size;  // 0 byte, 1 word, 2 long
    mode m;
    bool long_index;
    bool user;
    unsigned seed;
    bool odd = false;  // make a word or long operand address odd
    bool explicit_values = false;
    uint32_t d = 0, s = 0;  // destination and immediate when explicit
    uint16_t ccr = 0;
};

std::string describe(const shape& s) {
    return std::string(op_names[s.op]) + "." + size_names[s.size] + " #imm," + mode_names[s.m] +
           (s.m == INDEX ? (s.long_index ? " Xn.l" : " Xn.w") : "") + (s.user ? " user" : " super") +
           " seed " + std::to_string(s.seed);
}

struct outcome {
    uint32_t r;
    uint16_t ccr;
};

// The whole-width operation and its condition codes, as the programmer's manual states them.
outcome operate(opk op, int size, uint32_t d, uint32_t s, uint16_t ccr) {
    const uint64_t mask = size == 0 ? 0xFF : size == 1 ? 0xFFFF : 0xFFFFFFFF;
    const uint64_t msb = (mask >> 1) + 1;
    const uint64_t D = d & mask, S = s & mask;
    uint64_t r = 0;
    bool c = false, v = false, x = ccr & 0x10;
    switch (op) {
        case ORI:
            r = D | S;
            break;
        case ANDI:
            r = D & S;
            break;
        case EORI:
            r = D ^ S;
            break;
        case ADDI:
            r = (D + S) & mask;
            c = x = D + S > mask;
            v = (~(D ^ S) & (D ^ r)) & msb;
            break;
        case SUBI:
        case CMPI:
            r = (D - S) & mask;
            c = S > D;
            if (op == SUBI) x = c;
            v = ((D ^ S) & (D ^ r)) & msb;
            break;
    }
    return {uint32_t(r), uint16_t((x ? 0x10 : 0) | ((r & msb) ? 0x08 : 0) | (r ? 0 : 0x04) | (v ? 0x02 : 0) |
                                  (c ? 0x01 : 0))};
}

vector_case build(const shape& s) {
    const uint32_t bytes[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0x5A, 0x0F, 0xF0};
    const uint32_t words[] = {0x0000, 0x0001, 0x7FFF, 0x8000, 0xFFFF, 0x1234, 0x00FF, 0xFF00};
    const uint32_t longs[] = {0x00000000, 0x00000001, 0x7FFFFFFF, 0x80000000,
                              0xFFFFFFFF, 0x00010000, 0x0000FFFF, 0x12340000};
    const uint32_t* values = s.size == 0 ? bytes : s.size == 1 ? words : longs;
    const uint32_t mask = s.size == 0 ? 0xFF : s.size == 1 ? 0xFFFF : 0xFFFFFFFF;
    const unsigned bytes_wide = s.size == 0 ? 1 : s.size == 1 ? 2 : 4;
    const uint32_t d = s.explicit_values ? s.d : values[s.seed % 8];
    const uint32_t imm = s.explicit_values ? s.s : values[(s.seed * 3 + s.op + 1) % 8];
    const uint16_t ccr = s.explicit_values ? s.ccr : uint16_t((s.seed * 7 + s.op) % 32);
    const unsigned rd = (s.seed + 3 * s.op) % 8;

    model m(describe(s), s.user);
    auto& regs = m.regs;
    for (unsigned n = 0; n < 8; ++n) regs[n] = uint32_t(0x00F1 + n) << 16 | words[(n + s.seed) % 8];
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((s.seed + n) % 8);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    // A byte operand lands on either lane; a word or long one stays even unless asked.
    const bool odd_byte = s.size == 0 && (s.seed & 1);
    if (odd_byte || (s.odd && (s.m == IND || s.m == POSTINC || s.m == PREDEC))) m.areg(rd) |= 1;
    if (s.m == DN) regs[rd] = (regs[rd] & ~mask) | (d & mask);

    const uint32_t A = model::origin;
    std::vector<uint16_t>& prog = m.prog;
    prog = {uint16_t(
        op_base[s.op] | s.size << 6 |
        (s.m == ABSW || s.m == ABSL ? 7u << 3 | (s.m == ABSL) : (s.m == DN ? 0u : s.m + 1u) << 3 | rd))};
    if (s.size == 2) {
        prog.push_back(uint16_t(imm >> 16));
        prog.push_back(uint16_t(imm));
    } else {
        prog.push_back(uint16_t(s.size == 0 ? ((s.seed * 0x35 + 0xA0) & 0xFF) << 8 | imm
                                            : imm));  // a byte ignores bits 8-15
    }
    uint32_t ea = 0;
    const bool want_odd = s.size == 0 ? odd_byte : s.odd;
    switch (s.m) {
        case DISP: {
            const uint16_t d16s[] = {0x0010, 0xFFF0, 0x7FFE, 0x8000};
            const uint16_t d16 = uint16_t(d16s[s.seed % 4] | (want_odd != bool(m.areg(rd) & 1)));
            prog.push_back(d16);
            ea = m.areg(rd) + uint32_t(int32_t(int16_t(d16)));
            break;
        }
        case INDEX: {
            // Bits 8-10 of the extension word play no part.
            uint16_t ext = uint16_t(((s.seed * 5 + 3 + s.op) % 16) << 12 | (s.long_index ? 0x800 : 0) |
                                    ((s.seed & 2) ? 0x0500 : 0) | ((s.seed & 4) ? 0xF0 : 0x10));
            if (bool((m.index_value(ext) + m.areg(rd)) & 1) != want_odd) ext ^= 1;
            prog.push_back(ext);
            ea = m.areg(rd) + m.index_value(ext);
            break;
        }
        case ABSW: {
            const uint16_t ws[] = {0x7F00, 0x8100, 0x2346, 0xC002};
            const uint16_t w = uint16_t(ws[s.seed % 4] | want_odd);
            prog.push_back(w);
            ea = uint32_t(int32_t(int16_t(w)));
            break;
        }
        case ABSL: {
            const uint16_t hi = (s.seed & 2) ? 0xFF34 : 0x0034,
                           lo = uint16_t(((s.seed & 4) ? 0x9A02 : 0x5670) | want_odd);
            prog.push_back(hi);
            prog.push_back(lo);
            ea = uint32_t(hi) << 16 | lo;
            break;
        }
        case IND:
            ea = m.areg(rd);
            break;
        case POSTINC:
            ea = m.areg(rd);
            break;
        case PREDEC:
            ea = m.areg(rd) - (s.size == 0 && rd == 7 ? 2 : bytes_wide);
            break;
        case DN:
            break;
    }
    const uint32_t N = A + 2 * uint32_t(prog.size());  // the next opcode

    vector_case& v = m.v;
    cpu_state& in = v.initial;
    m.registers_to(in);
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | ccr);
    in.sr = sr;
    m.place_program();

    // The operand in memory: a byte shares its word with a neighbour that must not leak in.
    ea &= 0xFFFFFF;
    const uint32_t word_at = ea & 0xFFFFFE;
    const uint8_t neighbour = (s.seed & 2) ? 0xFF : 0x3C;
    std::vector<uint8_t> operand;
    if (s.m != DN) {
        if (s.size == 0) {
            operand = (ea & 1) ? std::vector<uint8_t>{neighbour, uint8_t(d)}
                               : std::vector<uint8_t>{uint8_t(d), neighbour};
        } else {
            for (unsigned i = 0; i < bytes_wide; ++i)
                operand.push_back(uint8_t(d >> (8 * (bytes_wide - 1 - i))));
        }
        for (size_t i = 0; i < operand.size(); ++i) in.ram.emplace_back(word_at + i, operand[i]);
    }

    const outcome o = operate(s.op, s.size, d, imm, ccr);
    const int data_fc = m.data_fc();
    auto data = [&](const char* kind, uint32_t address, uint32_t value) {
        address &= 0xFFFFFF;
        if (s.size == 0) {
            m.byte(kind, data_fc, address, uint8_t(value));
        } else {  // an odd address stays as it is: the fault comes before the bus sees it
            v.transactions.push_back({kind, 4, data_fc, address, true, uint16_t(value), true, true});
        }
    };

    const uint32_t Y = A + (s.size == 2 ? 6 : 4);
    for (uint32_t address = A + 4; address <= N; address += 2) {
        m.fetch_at(address);
        if (address == Y && (s.m == PREDEC || s.m == INDEX)) m.idle(2);
    }
    std::vector<uint8_t> result = operand;
    if (s.m == DN) {
        m.fetch_at(N + 2);
        if (s.size == 2) m.idle(s.op == CMPI ? 2 : 4);
        if (s.op != CMPI) regs[rd] = (regs[rd] & ~mask) | o.r;
    } else {
        if (s.size == 2) {
            data("r", ea, d >> 16);
            data("r", ea + 2, d);
        } else {
            data("r", ea, d);
        }
        m.fetch_at(N + 2);
        if (s.op != CMPI) {
            if (s.size == 2) {
                data("w", ea + 2, o.r);
                data("w", ea, o.r >> 16);
            } else {
                data("w", ea, o.r);
            }
            if (s.size == 0)
                result[ea & 1] = uint8_t(o.r);
            else
                for (unsigned i = 0; i < bytes_wide; ++i)
                    result[i] = uint8_t(o.r >> (8 * (bytes_wide - 1 - i)));
        }
        if (s.m == POSTINC) m.areg(rd) += (s.size == 0 && rd == 7) ? 2 : bytes_wide;
        if (s.m == PREDEC) m.areg(rd) -= (s.size == 0 && rd == 7) ? 2 : bytes_wide;
    }

    cpu_state& out = v.final;
    m.registers_to(out);
    out.sr = uint16_t((sr & 0xFFE0) | o.ccr);
    out.ram = in.ram;
    for (size_t i = 0; i < result.size(); ++i) out.ram[out.ram.size() - result.size() + i].second = result[i];
    return m.finish(N + 4);
}

rig& shared() {
    static rig r;
    return r;
}

// Every shape of one operation: three sizes, eight modes, both index paths, both modes of the
// processor, a handful of operand sets each.
std::vector<shape> shapes_of(opk op) {
    std::vector<shape> out;
    for (int size = 0; size < 3; ++size)
        for (int m = DN; m <= ABSL; ++m)
            for (int path = 0; path < (m == INDEX ? 2 : 1); ++path)
                for (unsigned seed = 0; seed < 8; ++seed)
                    out.push_back({op, size, mode(m), path == 1, bool(seed & 1) == bool(seed & 4),
                                   seed + 8 * unsigned(m)});
    return out;
}

class Immediate_EveryForm : public ::testing::TestWithParam<opk> {};

TEST_P(Immediate_EveryForm, MatchesTheModelStraightAndSuspended) {
    for (const shape& s : shapes_of(GetParam())) {
        const vector_case v = build(s);
        ASSERT_TRUE(m68000_device::form_built[vector_form(v)]) << v.name;
        const std::string diff = check_suspended(shared().bus, *shared().pristine, v);
        EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
    }
}

// A request raised while a form is stopped behind any access but its last is taken at this
// instruction's end; behind the last one it waits, except in the long register forms, which
// sample after their closing fetch.
TEST_P(Immediate_EveryForm, SamplesInterruptsWhereTheFormSays) {
    auto& bus = shared().bus;
    const uint32_t request = 4u | 5u << 24;
    for (int size = 0; size < 3; ++size)
        for (int m = DN; m <= ABSL; ++m) {
            const shape s{GetParam(), size, mode(m), false, false, 2};
            const vector_case v = build(s);
            const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                      [&](m68000_device& c) { c.interrupt_form = request; });
            ASSERT_TRUE(run.finished) << v.name;
            for (size_t k = 0; k < run.at.size(); ++k) {
                ASSERT_NE(run.at[k].step, 0) << v.name << " did not stop behind access " << k;
                const bool taken = k + 1 < run.log.size() || (m == DN && size == 2);
                EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker)
                    << v.name << ", request behind access " << k;
            }
        }
}

// An odd word or long operand address: the first operand read reaches the bus at the even
// address below, 4 more cycles follow and the address-error state takes over. Nothing is
// written, SR is as it was, and pc is what the frame will stack.
TEST_P(Immediate_EveryForm, OddOperandAddressFaultsOnTheFirstRead) {
    struct row {
        mode m;
        uint32_t pc_word, pc_long;  // pc at the fault, from the opcode's address
        int an_word, an_long;       // how far An has moved
    } rows[] = {
        {IND, 4, 6, 0, 0},   {POSTINC, 4, 6, 2, 0}, {PREDEC, 6, 6, -2, -4}, {DISP, 4, 6, 0, 0},
        {INDEX, 4, 6, 0, 0}, {ABSW, 6, 8, 0, 0},    {ABSL, 8, 10, 0, 0},
    };
    auto& bus = shared().bus;
    for (const row& r : rows)
        for (int size = 1; size < 3; ++size) {
            shape s{GetParam(), size, r.m, false, false, 6};
            s.odd = true;
            const vector_case v = build(s);
            auto c = prepare(bus, *shared().pristine, v);
            const m68000_device before = *c;
            c->icount = 1 << 20;
            start_form(*c, c->form);

            int64_t want_cycles = 4;
            size_t reads = 0;
            for (const transaction& t : v.transactions) {
                want_cycles += t.cycles;
                if (t.kind == "n") continue;
                ++reads;
                if (t.fc == 5) break;  // the operand's first word
            }
            const unsigned rd = (6 + 3 * GetParam()) % 8;
            const uint32_t an = rd == 7 ? before.regs[before.sp_slot] : before.regs[8 + rd];
            const uint32_t an_now = rd == 7 ? c->regs[c->sp_slot] : c->regs[8 + rd];
            EXPECT_EQ(c->form, form_state_address_error) << v.name;
            EXPECT_EQ((1 << 20) - c->icount, want_cycles) << v.name;
            ASSERT_EQ(bus.log.size(), reads) << v.name;
            EXPECT_EQ(bus.log.back().address, c->bus_address & 0xFFFFFE) << v.name;
            EXPECT_EQ(c->bus_address & 1, 1u) << v.name;
            EXPECT_EQ(c->access_status, 0x11) << v.name;
            EXPECT_EQ(c->pc, 0x1000 + (size == 2 ? r.pc_long : r.pc_word)) << v.name;
            EXPECT_EQ(c->decoded_opcode, v.initial.prefetch[0]) << v.name;
            EXPECT_EQ(c->sr, before.sr) << v.name;
            if (r.m == IND || r.m == POSTINC || r.m == PREDEC) {
                EXPECT_EQ(an_now, an + uint32_t(size == 2 ? r.an_long : r.an_word)) << v.name;
            }
        }
}

std::string op_label(const ::testing::TestParamInfo<opk>& info) { return op_names[info.param]; }

INSTANTIATE_TEST_SUITE_P(Operations, Immediate_EveryForm,
                         ::testing::Values(ORI, ANDI, SUBI, ADDI, EORI, CMPI), op_label);

// What a form hands on in alu_flags and alu_result: the flags of its last step (a long's high
// word alone for Z), the byte difference to 16 bits, the byte sum to 9.
TEST(Immediate_AluLatches, HoldTheLastStep) {
    struct row {
        opk op;
        int size;
        uint32_t d, s;
        uint16_t ccr, sr_ccr, flags, result;
    } rows[] = {
        {CMPI, 0, 0x00, 0x01, 0x00, 0x09, 0x19, 0xFFFF},
        {SUBI, 0, 0x00, 0x01, 0x00, 0x19, 0x19, 0xFFFF},
        {ADDI, 0, 0xFF, 0x01, 0x00, 0x15, 0x15, 0x0100},
        {EORI, 0, 0x5A, 0xFF, 0x13, 0x18, 0x18, 0x00A5},
        {ORI, 2, 0x00000000, 0x00000001, 0x10, 0x10, 0x14, 0x0000},
        {EORI, 2, 0x12340001, 0x12340000, 0x0F, 0x00, 0x04, 0x0000},
        {ANDI, 2, 0x0000FFFF, 0xFFFF0000, 0x03, 0x04, 0x04, 0x0000},
        {SUBI, 2, 0x00010000, 0x00000001, 0x1F, 0x00, 0x04, 0x0000},
        {ADDI, 2, 0x00000001, 0x0000FFFF, 0x00, 0x00, 0x00, 0x0001},
        {CMPI, 2, 0x00010000, 0x00000001, 0x10, 0x10, 0x04, 0x0000},
        {CMPI, 2, 0x80000000, 0x00000001, 0x00, 0x02, 0x02, 0x7FFF},
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        shape s{r.op, r.size, DN, false, false, 0};
        s.explicit_values = true;
        s.d = r.d;
        s.s = r.s;
        s.ccr = r.ccr;
        const vector_case v = build(s);
        auto c = prepare(bus, *shared().pristine, v);
        ASSERT_TRUE(run_instruction(c, bus, {}).finished) << v.name;
        EXPECT_EQ(compare(*c, bus, v, v.length), "") << v.name;
        EXPECT_EQ(c->sr & 0x1F, r.sr_ccr) << v.name;
        EXPECT_EQ(c->alu_flags, r.flags) << v.name;
        EXPECT_EQ(c->alu_result, r.result) << v.name;
    }
}

// A saved step beyond a form's last does nothing at all, in every form of the family.
TEST(Immediate_Resume, AboveTheLargestStepChangesNothing) {
    auto& bus = shared().bus;
    for (unsigned f = 0; f < form_count; ++f) {
        const std::string name = m68000_device::form_names[f];
        const bool ours =
            name.find("_imm_") != std::string::npos &&
            (name.rfind("ori_", 0) == 0 || name.rfind("andi_", 0) == 0 || name.rfind("subi_", 0) == 0 ||
             name.rfind("addi_", 0) == 0 || name.rfind("eori_", 0) == 0 || name.rfind("cmpi_", 0) == 0);
        if (!ours) continue;
        const vector_case v = build({ORI, 1, IND, false, false, 1});
        EXPECT_EQ(check_past_last_step(bus, *shared().pristine, v, uint16_t(f)), "") << name;
    }
}

// The step each form saves behind each of its accesses, in bus order (a retry saves the odd step
// of the same pair); the fetch after a long index word takes the pair past the form's others.
TEST(Immediate_SavedSteps, FollowTheStepPlans) {
    struct {
        const char* what;
        std::vector<uint16_t> words;
        std::vector<uint16_t> steps;
    } rows[] = {
        {"ori.b #imm,d1", {0x0001, 0x000F}, {2, 4}},
        {"addi.l #imm,d1", {0x0681, 0x0001, 0x0001}, {2, 4, 6}},
        {"cmpi.l #imm,d1", {0x0C81, 0x0001, 0x0001}, {2, 4, 6}},
        {"andi.w #imm,-(a0)", {0x0260, 0x00FF}, {2, 4, 6, 8}},
        {"cmpi.w #imm,(a0)", {0x0C50, 0x00FF}, {2, 4, 6}},
        {"eori.b #imm,d8(a0,d0.w)", {0x0A30, 0x00FF, 0x0010}, {2, 4, 6, 8, 10}},
        {"eori.b #imm,d8(a0,d0.l)", {0x0A30, 0x00FF, 0x0810}, {2, 12, 6, 8, 10}},
        {"cmpi.w #imm,d8(a0,d0.l)", {0x0C70, 0x0001, 0x0810}, {2, 10, 6, 8}},
        {"subi.l #imm,d8(a0,d0.l)", {0x04B0, 0x0000, 0x0001, 0x0810}, {2, 4, 18, 8, 10, 12, 14, 16}},
        {"cmpi.l #imm,d8(a0,d0.l)", {0x0CB0, 0x0000, 0x0001, 0x0810}, {2, 4, 14, 8, 10, 12}},
        {"addi.l #imm,abs.l", {0x06B9, 0x0000, 0x0001, 0x0000, 0x2000}, {2, 4, 6, 8, 10, 12, 14, 16, 18}},
        {"ori.b #imm,ccr", {0x003C, 0x0011}, {2, 4, 6}},
        {"eori.w #imm,sr", {0x0A7C, 0x0001}, {2, 4, 6}},
    };
    for (const auto& r : rows) {
        const vector_case v = program_case(r.what, r.words, {{0, 0x00010000}, {8, 0x2000}});
        EXPECT_EQ(check_saved_steps(shared().bus, *shared().pristine, v, r.steps), "") << r.what;
    }
}

// What a form holds behind an access. The opcode is at X = 0x1000; d0 = 0x10000, d1 = 0x12345678,
// a0 = 0x2000 holding 0x80014002.
TEST(Immediate_Latches, AtEachStopAsTheStepsLeaveThem) {
    const auto at = [](const char* what, std::vector<uint16_t> words) {
        return program_case(what, std::move(words), {{0, 0x00010000}, {1, 0x12345678}, {8, 0x2000}}, 0x2700,
                            {{0x2000, 0x80}, {0x2001, 0x01}, {0x2002, 0x40}, {0x2003, 0x02}});
    };
    const std::vector<latch_stop> rows = {
        // Byte and word Dn: the immediate waits in temp_data; the register, ir and the sample
        // are done before the closing fetch.
        {at("eori.w #imm,d1", {0x0A41, 0x00FF}), 1, 2,
         {{"temp_data", 0x00FF}, {"address_unit", 0x1006}, {"pc", 0x1004}, {"bus_address", 0x1004}}},
        {at("eori.w #imm,d1", {0x0A41, 0x00FF}), 2, 4,
         {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"bus_address", 0x1006}, {"pc", 0x1006},
          {"address_unit", 0x1008}, {"d1", 0x12345687}, {"alu_result", 0x5687}}},
        // Long Dn: the high immediate word first, the low word of the register before the
        // closing fetch, the high word after it.
        {at("addi.l #imm,d1", {0x0681, 0x0001, 0x0001}), 1, 2,
         {{"temp_data", 0x00010000}, {"address_unit", 0x1006}, {"bus_address", 0x1004}, {"pc", 0x1002}}},
        {at("addi.l #imm,d1", {0x0681, 0x0001, 0x0001}), 2, 4,
         {{"temp_data", 0x00010001}, {"pc", 0x1006}, {"address_unit", 0x1008}}},
        {at("addi.l #imm,d1", {0x0681, 0x0001, 0x0001}), 3, 6,
         {{"ir", 0x4E71}, {"bus_address", 0x1008}, {"pc", 0x1008}, {"d1", 0x12345679}, {"alu_result", 0x5679},
          {"decoded_opcode", 0x0681}}},
        // Byte memory: E in temp_address for the read, in address_unit across the closing fetch.
        {at("ori.b #imm,(a0)", {0x0010, 0x000F}), 1, 2, {{"temp_data", 0x000F}}},
        {at("ori.b #imm,(a0)", {0x0010, 0x000F}), 2, 4,
         {{"bus_address", 0x2000}, {"temp_address", 0x2000}, {"address_unit", 0x1006}, {"prefetch", 0x4E71}}},
        {at("ori.b #imm,(a0)", {0x0010, 0x000F}), 3, 6,
         {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x2000}, {"ir", 0x4E71}, {"alu_result", 0x8F}}},
        {at("ori.b #imm,(a0)", {0x0010, 0x000F}), 4, 8,
         {{"bus_address", 0x2000}, {"decoded_opcode", 0x4E71}, {"data_out", 0x8F8F}, {"address_unit", 0x1008}}},
        // Long memory: the high word waits in alu_ext; E+2 in temp_address; the low word is
        // written first, with the high result ready.
        {at("subi.l #imm,(a0)", {0x0490, 0x0000, 0x0001}), 2, 4, {{"pc", 0x1006}, {"temp_data", 0x00000001}}},
        {at("subi.l #imm,(a0)", {0x0490, 0x0000, 0x0001}), 3, 6, {{"bus_address", 0x2000}, {"address_unit", 0x2002}}},
        {at("subi.l #imm,(a0)", {0x0490, 0x0000, 0x0001}), 4, 8,
         {{"bus_address", 0x2002}, {"temp_address", 0x2002}, {"address_unit", 0x1008}, {"alu_ext", 0x8001},
          {"alu_operand", 0x8001}}},
        {at("subi.l #imm,(a0)", {0x0490, 0x0000, 0x0001}), 5, 10,
         {{"ir", 0x4E71}, {"pc", 0x1008}, {"bus_address", 0x1008}, {"address_unit", 0x2002}, {"alu_result", 0x4001}}},
        {at("subi.l #imm,(a0)", {0x0490, 0x0000, 0x0001}), 6, 12,
         {{"bus_address", 0x2002}, {"data_out", 0x4001}, {"address_unit", 0x2000}, {"alu_result", 0x8001}}},
        {at("subi.l #imm,(a0)", {0x0490, 0x0000, 0x0001}), 7, 14,
         {{"bus_address", 0x2000}, {"data_out", 0x8001}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x100A}}},
        // The absolute modes hold E in temp_address and address_unit across the fetch of the
        // next opcode; abs.l keeps the high address word in temp_address before.
        {at("eori.w #imm,abs.w", {0x0A78, 0x00FF, 0x2000}), 2, 4,
         {{"temp_address", 0x2000}, {"address_unit", 0x2000}, {"pc", 0x1006}}},
        {at("eori.w #imm,abs.w", {0x0A78, 0x00FF, 0x2000}), 3, 6,
         {{"bus_address", 0x2000}, {"temp_address", 0x2000}, {"address_unit", 0x1008}}},
        {at("eori.b #imm,abs.l", {0x0A39, 0x00FF, 0x0001, 0x2000}), 2, 4, {{"temp_address", 0x00010000}}},
        {at("eori.b #imm,abs.l", {0x0A39, 0x00FF, 0x0001, 0x2000}), 3, 6,
         {{"temp_address", 0x00012000}, {"address_unit", 0x00012000}, {"pc", 0x1008}}},
        {at("cmpi.w #imm,d8(a0,d0.l)", {0x0C70, 0x0001, 0x0810}), 2, 10, {{"address_unit", 0x12010}}},
        // To CCR: the new SR before the second read of the next opcode, at the same address.
        {at("ori.b #imm,ccr", {0x003C, 0x0011}), 1, 2, {{"temp_data", 0x0011}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
        {at("ori.b #imm,ccr", {0x003C, 0x0011}), 2, 4,
         {{"sr", 0x2711}, {"alu_flags", 0x2711}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}},
        {at("ori.b #imm,ccr", {0x003C, 0x0011}), 3, 6,
         {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006}, {"address_unit", 0x1008}}},
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

}  // namespace

namespace {

// ---- every step program, stop by stop ----

// Latches a form may set only in part, or not at all, start with values of their own.
marked_rig& marked() {
    static marked_rig r;
    return r;
}

void check_plans(const std::vector<stop_plan>& plans) { EXPECT_EQ(check_plans(marked(), plans), ""); }

const auto fetched = fetch_latches;
const auto ended = end_latches;

// Register destinations. The opcode is at 0x1000; the next opcode 0x4E71 and the word 0x5A5A
// follow the instruction.
TEST(Immediate_Plans, RegisterDestinations) {
    const std::vector<latch_value> untouched = {{"temp_address", 0xA5A5C3C3}, {"data_out", 0x9292},
                                                {"alu_ext", 0x7C7C}, {"alu_operand", 0x3D3D}};
    const auto with = [&](std::vector<latch_value> more) {
        more.insert(more.end(), untouched.begin(), untouched.end());
        return more;
    };
    check_plans({
        // Byte: only bits 0-7 of the immediate word count, the high half of temp_data stays;
        // the register, SR and the sample come before the closing fetch. 0x01 - 0x81 borrows and
        // overflows; alu_result keeps the difference's low word.
        {"subi.b #imm,d2", {{0x0402, 0xA781}, {{2, 0x12345601}}, {}, 0x2704}, {2, 4},
         {fetched(0x1004, 0x4E71, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", 0xA781},
                                   {"data_in", 0xA781}, {"ir", 0x0402}, {"decoded_opcode", 0x0402},
                                   {"d2", 0x12345601}, {"sr", 0x2704}, {"alu_flags", 0x04}, {"alu_result", 0x6B6B}}),
          fetched(0x1006, 0x5A5A, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"prefetch", 0x4E71},
                                   {"data_in", 0x4E71}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71},
                                   {"d2", 0x12345680}, {"sr", 0x271B}, {"alu_flags", 0x1B}, {"alu_result", 0xFF80},
                                   {"opcode_constant", 0}}),
          ended(0x1004, {{"d2", 0x12345680}, {"sr", 0x271B}})},
         with({{"temp_data", 0x9696A781}})},
        // CMPI word: the same steps without the register write; 0 - 0x8000 borrows and
        // overflows, X stays clear although alu_flags carries C in its bit 4.
        {"cmpi.w #imm,d7", {{0x0C47, 0x8000}, {{7, 0xFEDC0000}}, {}, 0x2704}, {2, 4},
         {fetched(0x1004, 0x4E71, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"sr", 0x2704}}),
          fetched(0x1006, 0x5A5A, {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006},
                                   {"address_unit", 0x1008}, {"sr", 0x270B}, {"alu_flags", 0x1B},
                                   {"alu_result", 0x8000}}),
          ended(0x1004, {{"sr", 0x270B}, {"alu_flags", 0x1B}})},
         with({{"temp_data", 0x96968000}, {"d7", 0xFEDC0000}})},
        // Long: the high immediate word first (pc stays), the low one into data_in and
        // temp_data; the low word of the register before the closing fetch, the high word
        // after it. alu_flags ends with the high word's Z alone.
        {"eori.l #imm,d5", {{0x0A85, 0x0F0F, 0x00FF}, {{5, 0x0F0F1234}}, {}, 0x2713}, {2, 4, 6},
         {fetched(0x1004, 0x00FF, {{"temp_data", 0x0F0FC3C3}, {"pc", 0x1002}, {"address_unit", 0x1006},
                                   {"prefetch", 0x0F0F}, {"data_in", 0x0F0F}, {"sr", 0x2713}}),
          fetched(0x1006, 0x4E71, {{"temp_data", 0x0F0F00FF}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                   {"prefetch", 0x0F0F}, {"data_in", 0x00FF}, {"d5", 0x0F0F1234}, {"sr", 0x2713}}),
          fetched(0x1008, 0x5A5A, {{"temp_data", 0x0F0F00FF}, {"pc", 0x1008}, {"address_unit", 0x1008},
                                   {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"ir", 0x4E71},
                                   {"decoded_opcode", 0x0A85}, {"d5", 0x0F0F12CB}, {"sr", 0x2710},
                                   {"alu_flags", 0x10}, {"alu_result", 0x12CB}}),
          ended(0x1006, {{"d5", 0x000012CB}, {"sr", 0x2710}, {"alu_flags", 0x14}, {"alu_result", 0x0000}})},
         untouched},
        // SUBI long: the low word's borrow waits in bit 0 of alu_flags over the closing fetch,
        // with SR holding the low word's codes and the register its new low word.
        {"subi.l #imm,d6", {{0x0486, 0x0001, 0x0001}, {{6, 0x00050000}}, {}, 0x2704}, {2, 4, 6},
         {fetched(0x1004, 0x0001, {{"temp_data", 0x0001C3C3}, {"pc", 0x1002}, {"address_unit", 0x1006}}),
          fetched(0x1006, 0x4E71, {{"temp_data", 0x00010001}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                   {"d6", 0x00050000}, {"sr", 0x2704}}),
          fetched(0x1008, 0x5A5A, {{"temp_data", 0x00010001}, {"pc", 0x1008}, {"address_unit", 0x1008},
                                   {"ir", 0x4E71}, {"decoded_opcode", 0x0486}, {"d6", 0x0005FFFF},
                                   {"sr", 0x2719}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF}}),
          ended(0x1006, {{"d6", 0x0003FFFF}, {"sr", 0x2700}, {"alu_flags", 0x00}, {"alu_result", 0x0003}})},
         untouched},
        // CMPI long: both words compared before the closing fetch (the low borrow taken into
        // the high word), the register untouched, X kept; the sample after the fetch.
        {"cmpi.l #imm,d3", {{0x0C83, 0x0001, 0x0002}, {{3, 0x00050001}}, {}, 0x2706}, {2, 4, 6},
         {fetched(0x1004, 0x0002, {{"temp_data", 0x0001C3C3}, {"pc", 0x1002}, {"address_unit", 0x1006},
                                   {"prefetch", 0x0001}, {"data_in", 0x0001}}),
          fetched(0x1006, 0x4E71, {{"temp_data", 0x00010002}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                   {"prefetch", 0x0001}, {"data_in", 0x0002}, {"sr", 0x2706}}),
          fetched(0x1008, 0x5A5A, {{"temp_data", 0x00010002}, {"pc", 0x1008}, {"address_unit", 0x1008},
                                   {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"ir", 0x4E71},
                                   {"decoded_opcode", 0x0C83}, {"sr", 0x2700}, {"alu_flags", 0x00},
                                   {"alu_result", 0x0003}}),
          ended(0x1006, {{"sr", 0x2700}, {"alu_flags", 0x00}, {"alu_result", 0x0003}})},
         with({{"d3", 0x00050001}})},
    });
}

// Byte and word memory destinations: the operand's address in bus_address and temp_address for
// the read, in address_unit across the closing fetch, back in bus_address for the write; the
// result in alu_result until data_out takes it behind the fetch (a byte in both halves).
TEST(Immediate_Plans, ByteAndWordMemory) {
    const std::vector<latch_value> untouched = {{"alu_ext", 0x7C7C}, {"alu_operand", 0x3D3D}};
    const auto with = [&](std::vector<latch_value> more) {
        more.insert(more.end(), untouched.begin(), untouched.end());
        return more;
    };
    check_plans({
        // An odd byte: the low lane, the neighbour byte left in bus_data and data_in but not in
        // the sum (0x7F + 0x01: N and V; alu_result the 9-bit sum).
        {"addi.b #imm,(a1)", {{0x0611, 0x3C01}, {{9, 0x00203001}}, {{0x203000, 0xFF7F}}, 0x2715}, {2, 4, 6, 8},
         {fetched(0x1004, 0x4E71, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", 0x3C01},
                                   {"data_in", 0x3C01}, {"temp_address", 0xA5A5C3C3}, {"alu_result", 0x6B6B}}),
          {{"bus_address", 0x203001}, {"temp_address", 0x203001}, {"address_unit", 0x1006}, {"pc", 0x1004},
           {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_data", 0xFF7F}, {"access_status", 0x11}, {"ir", 0x0611},
           {"sr", 0x2715}, {"alu_result", 0x6B6B}, {"data_out", 0x9292}},
          fetched(0x1006, 0x5A5A, {{"pc", 0x1006}, {"address_unit", 0x203001}, {"temp_address", 0x203001},
                                   {"prefetch", 0x4E71}, {"data_in", 0xFF7F}, {"ir", 0x4E71},
                                   {"decoded_opcode", 0x0611}, {"alu_result", 0x0080}, {"alu_flags", 0x0A},
                                   {"sr", 0x270A}, {"data_out", 0x9292}}),
          {{"bus_address", 0x203001}, {"address_unit", 0x1008}, {"pc", 0x1006}, {"prefetch", 0x5A5A},
           {"data_in", 0x5A5A}, {"decoded_opcode", 0x4E71}, {"data_out", 0x8080}, {"access_status", 0x01},
           {"sr", 0x270A}},
          ended(0x1004, {{"sr", 0x270A}, {"alu_flags", 0x0A}, {"alu_result", 0x0080}, {"bus_address", 0x203001}})},
         with({{"temp_data", 0x96963C01}, {"a1", 0x00203001}})},
        // An even byte through A7: shifted down, and A7 moved by 2 before the read.
        {"ori.b #imm,(a7)+", {{0x001F, 0x0080}, {}, {{0x290100, 0x41C3}}, 0x271F}, {2, 4, 6, 8},
         {fetched(0x1004, 0x4E71, {{"ssp", 0x290100}}),
          {{"ssp", 0x290102}, {"bus_address", 0x290100}, {"temp_address", 0x290100}, {"bus_data", 0x0041},
           {"address_unit", 0x1006}, {"pc", 0x1004}},
          fetched(0x1006, 0x5A5A, {{"ssp", 0x290102}, {"data_in", 0x0041}, {"address_unit", 0x290100},
                                   {"alu_result", 0x00C1}, {"alu_flags", 0x18}, {"sr", 0x2718}}),
          {{"ssp", 0x290102}, {"bus_address", 0x290100}, {"data_out", 0xC1C1}, {"address_unit", 0x1008}},
          ended(0x1004, {{"ssp", 0x290102}, {"sr", 0x2718}})},
         with({{"usp", 0x280100}})},
        // -(An): 2 idle cycles and the register lowered behind the first fetch, pc moved on.
        {"andi.w #imm,-(a2)", {{0x0262, 0x8F0F}, {{10, 0x00204002}}, {{0x204000, 0xF0F0}}, 0x2704}, {2, 4, 6, 8},
         {fetched(0x1004, 0x4E71, {{"a2", 0x00204002}, {"pc", 0x1004}, {"address_unit", 0x1006}}),
          {{"a2", 0x00204000}, {"bus_address", 0x204000}, {"temp_address", 0x204000}, {"pc", 0x1006},
           {"address_unit", 0x1006}, {"bus_data", 0xF0F0}, {"prefetch", 0x4E71}, {"data_in", 0x4E71}},
          fetched(0x1006, 0x5A5A, {{"data_in", 0xF0F0}, {"ir", 0x4E71}, {"pc", 0x1006}, {"address_unit", 0x204000},
                                   {"alu_result", 0x8000}, {"alu_flags", 0x08}, {"sr", 0x2708}}),
          {{"data_out", 0x8000}, {"bus_address", 0x204000}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x1008}},
          ended(0x1004, {{"a2", 0x00204000}, {"sr", 0x2708}})},
         with({{"temp_data", 0x96968F0F}})},
        // d16(An) with a negative displacement: the address waits in address_unit across the
        // fetch of the next opcode; temp_address takes it only behind that fetch.
        {"subi.w #imm,d16(a3)", {{0x046B, 0x0001, 0x8010}, {{11, 0x00215000}}, {{0x20D010, 0x0000}}, 0x2700},
         {2, 4, 6, 8, 10},
         {fetched(0x1004, 0x8010, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", 0x0001},
                                   {"data_in", 0x0001}}),
          fetched(0x1006, 0x4E71, {{"pc", 0x1004}, {"address_unit", 0x0020D010}, {"temp_address", 0xA5A5C3C3},
                                   {"prefetch", 0x8010}, {"data_in", 0x8010}}),
          {{"bus_address", 0x0020D010}, {"temp_address", 0x0020D010}, {"address_unit", 0x1008}, {"pc", 0x1004},
           {"bus_data", 0x0000}, {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"access_status", 0x11}},
          fetched(0x1008, 0x5A5A, {{"data_in", 0x0000}, {"ir", 0x4E71}, {"pc", 0x1008}, {"address_unit", 0x0020D010},
                                   {"alu_result", 0xFFFF}, {"alu_flags", 0x19}, {"sr", 0x2719}}),
          {{"data_out", 0xFFFF}, {"bus_address", 0x0020D010}, {"address_unit", 0x100A}, {"decoded_opcode", 0x4E71},
           {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}},
          ended(0x1006, {{"sr", 0x2719}, {"alu_flags", 0x19}})},
         with({{"temp_data", 0x96960001}})},
        // abs.w 0x8100 reaches down to 0xFFFF8100: pc moves to the next opcode behind the
        // address word, the address waits in temp_address and address_unit.
        {"ori.w #imm,abs.w", {{0x0078, 0x0101, 0x8100}, {}, {{0xFF8100, 0x1010}}, 0x2700}, {2, 4, 6, 8, 10},
         {fetched(0x1004, 0x8100, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"temp_address", 0xA5A5C3C3}}),
          fetched(0x1006, 0x4E71, {{"pc", 0x1006}, {"address_unit", 0xFFFF8100}, {"temp_address", 0xFFFF8100},
                                   {"prefetch", 0x8100}, {"data_in", 0x8100}}),
          {{"bus_address", 0xFFFF8100}, {"temp_address", 0xFFFF8100}, {"address_unit", 0x1008}, {"pc", 0x1006},
           {"bus_data", 0x1010}},
          fetched(0x1008, 0x5A5A, {{"data_in", 0x1010}, {"ir", 0x4E71}, {"pc", 0x1008}, {"address_unit", 0xFFFF8100},
                                   {"alu_result", 0x1111}, {"alu_flags", 0x00}, {"sr", 0x2700}}),
          {{"data_out", 0x1111}, {"bus_address", 0xFFFF8100}, {"address_unit", 0x100A}, {"decoded_opcode", 0x4E71}},
          ended(0x1006, {{"temp_address", 0xFFFF8100}})},
         with({{"temp_data", 0x96960101}})},
        // CMPI to abs.l at an odd address: the high address word goes into temp_address's high
        // half, the low one into data_in only; the compare, decode and sample before the closing
        // fetch, which is the last access; X kept though alu_flags has it.
        {"cmpi.b #imm,abs.l", {{0x0C39, 0x0081, 0x0021, 0x7001}, {}, {{0x217000, 0xEE80}}, 0x2704},
         {2, 4, 6, 8, 10},
         {fetched(0x1004, 0x0021, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"temp_address", 0xA5A5C3C3}}),
          fetched(0x1006, 0x7001, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"temp_address", 0x0021C3C3},
                                   {"prefetch", 0x0021}, {"data_in", 0x0021}}),
          fetched(0x1008, 0x4E71, {{"pc", 0x1008}, {"address_unit", 0x00217001}, {"temp_address", 0x00217001},
                                   {"prefetch", 0x0021}, {"data_in", 0x7001}}),
          {{"bus_address", 0x00217001}, {"temp_address", 0x00217001}, {"address_unit", 0x100A}, {"pc", 0x1008},
           {"bus_data", 0xEE80}, {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"access_status", 0x11}},
          fetched(0x100A, 0x5A5A, {{"data_in", 0xEE80}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x100A},
                                   {"address_unit", 0x100C}, {"alu_result", 0xFFFF}, {"alu_flags", 0x19},
                                   {"sr", 0x2709}}),
          ended(0x1008, {{"sr", 0x2709}, {"alu_flags", 0x19}})},
         with({{"temp_data", 0x96960081}, {"data_out", 0x9292}})},
        // CMPI word to (An)+: the register stepped before the read, nothing written.
        {"cmpi.w #imm,(a5)+", {{0x0C5D, 0x0001}, {{13, 0x00218000}}, {{0x218000, 0x8000}}, 0x2711}, {2, 4, 6},
         {fetched(0x1004, 0x4E71, {{"a5", 0x00218000}}),
          {{"a5", 0x00218002}, {"bus_address", 0x218000}, {"temp_address", 0x218000}, {"address_unit", 0x1006},
           {"pc", 0x1004}, {"bus_data", 0x8000}},
          fetched(0x1006, 0x5A5A, {{"data_in", 0x8000}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006},
                                   {"address_unit", 0x1008}, {"alu_result", 0x7FFF}, {"alu_flags", 0x02},
                                   {"sr", 0x2712}}),
          ended(0x1004, {{"a5", 0x00218002}, {"sr", 0x2712}})},
         with({{"data_out", 0x9292}})},
    });
}

// The brief-index destinations on both paths: the 2 idle cycles and the address in address_unit
// behind the extension word; the fetch of the next opcode saves the pair past the form's others
// when the index register counts whole. Bits 8-10 of the extension word play no part.
TEST(Immediate_Plans, IndexedByteOnBothPaths) {
    for (const bool whole : {false, true}) {
        const uint16_t ext = whole ? 0x6D04 : 0x6504;
        const uint32_t e = whole ? 0x00235FF4 : 0x00215FF4;
        check_plans({
            {whole ? "eori.b #imm,d8(a4,d6.l)" : "eori.b #imm,d8(a4,d6.w)",
             {{0x0A34, 0x00FF, ext}, {{6, 0x0001FFF0}, {12, 0x00216000}}, {{e & ~1u, 0x3CAA}}, 0x2712},
             {2, uint16_t(whole ? 12 : 4), 6, 8, 10},
             {fetched(0x1004, ext, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", 0x00FF}}),
              fetched(0x1006, 0x4E71, {{"pc", 0x1004}, {"address_unit", e}, {"prefetch", ext}, {"data_in", ext},
                                       {"temp_address", 0xA5A5C3C3}}),
              {{"bus_address", e}, {"temp_address", e}, {"address_unit", 0x1008}, {"bus_data", 0x003C},
               {"prefetch", 0x4E71}, {"data_in", 0x4E71}},
              fetched(0x1008, 0x5A5A, {{"data_in", 0x003C}, {"ir", 0x4E71}, {"pc", 0x1008}, {"address_unit", e},
                                       {"alu_result", 0x00C3}, {"alu_flags", 0x18}, {"sr", 0x2718}}),
              {{"data_out", 0xC3C3}, {"bus_address", e}, {"address_unit", 0x100A}, {"decoded_opcode", 0x4E71},
               {"prefetch", 0x5A5A}},
              ended(0x1006, {{"sr", 0x2718}})},
             {{"temp_data", 0x969600FF}, {"d6", 0x0001FFF0}, {"a4", 0x00216000}}},
        });
    }
}

// Long memory destinations: the high word read first and kept in alu_ext (and alu_operand), the
// low word's address in temp_address from then on; the low step before the closing fetch, the
// high step behind it with the low word's carry or borrow from alu_flags; the low word written
// first, the sample between the writes.
TEST(Immediate_Plans, LongMemory) {
    check_plans({
        // (An)+ steps the register only behind the high word's read. 0x7FFF8000 + 0x00018000:
        // the low word carries into the high one, which overflows.
        {"addi.l #imm,(a6)+", {{0x069E, 0x0001, 0x8000}, {{14, 0x00219000}}, {{0x219000, 0x7FFF}, {0x219002, 0x8000}}, 0x2708},
         {2, 4, 6, 8, 10, 12, 14},
         {fetched(0x1004, 0x8000, {{"temp_data", 0x0001C3C3}, {"pc", 0x1002}, {"address_unit", 0x1006},
                                   {"prefetch", 0x0001}, {"data_in", 0x0001}}),
          fetched(0x1006, 0x4E71, {{"temp_data", 0x00018000}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                   {"prefetch", 0x0001}, {"data_in", 0x8000}}),
          {{"bus_address", 0x219000}, {"address_unit", 0x219002}, {"pc", 0x1006}, {"a6", 0x00219000},
           {"temp_address", 0xA5A5C3C3}, {"bus_data", 0x7FFF}, {"alu_ext", 0x7C7C}, {"alu_operand", 0x3D3D},
           {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"access_status", 0x11}},
          {{"bus_address", 0x219002}, {"temp_address", 0x219002}, {"address_unit", 0x1008}, {"a6", 0x00219004},
           {"data_in", 0x7FFF}, {"alu_ext", 0x7FFF}, {"alu_operand", 0x7FFF}, {"bus_data", 0x8000}, {"pc", 0x1006}},
          fetched(0x1008, 0x5A5A, {{"data_in", 0x8000}, {"ir", 0x4E71}, {"pc", 0x1008}, {"address_unit", 0x219002},
                                   {"alu_result", 0x0000}, {"alu_flags", 0x17}, {"sr", 0x2717},
                                   {"decoded_opcode", 0x069E}, {"data_out", 0x9292}}),
          {{"bus_address", 0x219002}, {"data_out", 0x0000}, {"address_unit", 0x219000}, {"alu_result", 0x8001},
           {"alu_flags", 0x0A}, {"sr", 0x270A}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"decoded_opcode", 0x069E},
           {"access_status", 0x01}},
          {{"bus_address", 0x219000}, {"data_out", 0x8001}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x100A},
           {"temp_address", 0x219002}},
          ended(0x1006, {{"a6", 0x00219004}, {"sr", 0x270A}, {"alu_flags", 0x0A}, {"alu_result", 0x8001}})},
         {}},
        // -(An) lowers the register by 4 behind the first fetch of a word after the immediate;
        // pc stays. 0x00050000 - 0x00010001: the low borrow reaches the high step.
        {"subi.l #imm,-(a0)", {{0x04A0, 0x0001, 0x0001}, {{8, 0x0021A004}}, {{0x21A000, 0x0005}, {0x21A002, 0x0000}}, 0x2704},
         {2, 4, 6, 8, 10, 12, 14},
         {fetched(0x1004, 0x0001, {{"a0", 0x0021A004}}),
          fetched(0x1006, 0x4E71, {{"a0", 0x0021A004}, {"temp_data", 0x00010001}, {"pc", 0x1006}}),
          {{"a0", 0x0021A000}, {"bus_address", 0x21A000}, {"address_unit", 0x21A002}, {"pc", 0x1006},
           {"bus_data", 0x0005}},
          {{"alu_ext", 0x0005}, {"alu_operand", 0x0005}, {"bus_address", 0x21A002}, {"temp_address", 0x21A002},
           {"address_unit", 0x1008}, {"bus_data", 0x0000}},
          fetched(0x1008, 0x5A5A, {{"alu_result", 0xFFFF}, {"alu_flags", 0x19}, {"sr", 0x2719}, {"ir", 0x4E71},
                                   {"pc", 0x1008}, {"address_unit", 0x21A002}}),
          {{"data_out", 0xFFFF}, {"bus_address", 0x21A002}, {"address_unit", 0x21A000}, {"alu_result", 0x0003},
           {"alu_flags", 0x00}, {"sr", 0x2700}},
          {{"data_out", 0x0003}, {"bus_address", 0x21A000}, {"address_unit", 0x100A}, {"decoded_opcode", 0x4E71}},
          ended(0x1006, {{"a0", 0x0021A000}, {"sr", 0x2700}})},
         {}},
        // d8(An,Xn) with a whole address register as index: the fetch of the next opcode saves
        // 17/18. The high step sets N from bit 31.
        {"eori.l #imm,d8(a1,a2.l)", {{0x0AB1, 0xFFFF, 0x0000, 0xA8FE}, {{9, 0x00100000}, {10, 0x0011B002}},
          {{0x21B000, 0x1234}, {0x21B002, 0x5678}}, 0x2715},
         {2, 4, 18, 8, 10, 12, 14, 16},
         {fetched(0x1004, 0x0000, {{"temp_data", 0xFFFFC3C3}, {"pc", 0x1002}, {"address_unit", 0x1006}}),
          fetched(0x1006, 0xA8FE, {{"temp_data", 0xFFFF0000}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                   {"prefetch", 0xFFFF}, {"data_in", 0x0000}}),
          fetched(0x1008, 0x4E71, {{"pc", 0x1006}, {"address_unit", 0x0021B000}, {"prefetch", 0xA8FE},
                                   {"data_in", 0xA8FE}}),
          {{"bus_address", 0x21B000}, {"address_unit", 0x21B002}, {"pc", 0x1006}, {"bus_data", 0x1234},
           {"temp_address", 0xA5A5C3C3}, {"prefetch", 0x4E71}},
          {{"alu_ext", 0x1234}, {"bus_address", 0x21B002}, {"temp_address", 0x21B002}, {"address_unit", 0x100A},
           {"bus_data", 0x5678}},
          fetched(0x100A, 0x5A5A, {{"ir", 0x4E71}, {"pc", 0x100A}, {"address_unit", 0x21B002}, {"alu_result", 0x5678},
                                   {"alu_flags", 0x10}, {"sr", 0x2710}, {"data_in", 0x5678}}),
          {{"data_out", 0x5678}, {"bus_address", 0x21B002}, {"address_unit", 0x21B000}, {"alu_result", 0xEDCB},
           {"alu_flags", 0x18}, {"sr", 0x2718}},
          {{"data_out", 0xEDCB}, {"bus_address", 0x21B000}, {"address_unit", 0x100C}, {"decoded_opcode", 0x4E71}},
          ended(0x1008, {{"sr", 0x2718}})},
         {}},
        // abs.l holds the address in temp_address from the address words on (then the low word's
        // address). N comes from the high step: 0x00008000 is not negative.
        {"ori.l #imm,abs.l", {{0x00B9, 0x0000, 0x0000, 0x0021, 0xC000}, {}, {{0x21C000, 0x0000}, {0x21C002, 0x8000}}, 0x2704},
         {2, 4, 6, 8, 10, 12, 14, 16, 18},
         {fetched(0x1004, 0x0000, {{"temp_data", 0x0000C3C3}, {"pc", 0x1002}}),
          fetched(0x1006, 0x0021, {{"temp_data", 0x00000000}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                   {"temp_address", 0xA5A5C3C3}}),
          fetched(0x1008, 0xC000, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"temp_address", 0x0021C3C3},
                                   {"prefetch", 0x0021}, {"data_in", 0x0021}}),
          fetched(0x100A, 0x4E71, {{"pc", 0x100A}, {"address_unit", 0x0021C000}, {"temp_address", 0x0021C000},
                                   {"prefetch", 0x0021}, {"data_in", 0xC000}}),
          {{"bus_address", 0x21C000}, {"address_unit", 0x21C002}, {"temp_address", 0x21C000}, {"pc", 0x100A},
           {"bus_data", 0x0000}},
          {{"bus_address", 0x21C002}, {"temp_address", 0x21C002}, {"address_unit", 0x100C}, {"alu_ext", 0x0000},
           {"bus_data", 0x8000}},
          fetched(0x100C, 0x5A5A, {{"alu_result", 0x8000}, {"alu_flags", 0x08}, {"sr", 0x2708}, {"pc", 0x100C},
                                   {"address_unit", 0x21C002}, {"ir", 0x4E71}}),
          {{"data_out", 0x8000}, {"bus_address", 0x21C002}, {"address_unit", 0x21C000}, {"alu_result", 0x0000},
           {"alu_flags", 0x04}, {"sr", 0x2700}},
          {{"data_out", 0x0000}, {"bus_address", 0x21C000}, {"address_unit", 0x100E}, {"decoded_opcode", 0x4E71}},
          ended(0x100A, {{"sr", 0x2700}, {"alu_flags", 0x04}})},
         {}},
        // abs.w: pc moves to the next opcode behind the address word.
        {"andi.l #imm,abs.w", {{0x02B8, 0x0F0F, 0xF0F0, 0x7F00}, {}, {{0x7F00, 0xFFFF}, {0x7F02, 0x0000}}, 0x2709},
         {2, 4, 6, 8, 10, 12, 14, 16},
         {fetched(0x1004, 0xF0F0, {{"temp_data", 0x0F0FC3C3}, {"pc", 0x1002}}),
          fetched(0x1006, 0x7F00, {{"temp_data", 0x0F0FF0F0}, {"pc", 0x1006}, {"address_unit", 0x1008},
                                   {"temp_address", 0xA5A5C3C3}}),
          fetched(0x1008, 0x4E71, {{"pc", 0x1008}, {"address_unit", 0x7F00}, {"temp_address", 0x7F00},
                                   {"prefetch", 0x7F00}, {"data_in", 0x7F00}}),
          {{"bus_address", 0x7F00}, {"address_unit", 0x7F02}, {"temp_address", 0x7F00}, {"pc", 0x1008},
           {"bus_data", 0xFFFF}},
          {{"alu_ext", 0xFFFF}, {"alu_operand", 0xFFFF}, {"data_in", 0xFFFF}, {"bus_address", 0x7F02},
           {"temp_address", 0x7F02}, {"address_unit", 0x100A}, {"bus_data", 0x0000}},
          fetched(0x100A, 0x5A5A, {{"alu_result", 0x0000}, {"alu_flags", 0x04}, {"sr", 0x2704}, {"ir", 0x4E71},
                                   {"pc", 0x100A}, {"address_unit", 0x7F02}}),
          {{"data_out", 0x0000}, {"bus_address", 0x7F02}, {"address_unit", 0x7F00}, {"alu_result", 0x0F0F},
           {"alu_flags", 0x00}, {"sr", 0x2700}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}},
          {{"data_out", 0x0F0F}, {"bus_address", 0x7F00}, {"address_unit", 0x100C}, {"decoded_opcode", 0x4E71}},
          ended(0x1008, {{"sr", 0x2700}})},
         {}},
        // CMPI long to d16(An): both steps, the decode and the sample behind the low word's
        // read; the closing fetch last. Z of the low word in SR, not in the high step's flags.
        {"cmpi.l #imm,d16(a2)", {{0x0CAA, 0x0001, 0x0000, 0x0010}, {{10, 0x0021CFF0}}, {{0x21D000, 0x0002}, {0x21D002, 0x0000}}, 0x271B},
         {2, 4, 6, 8, 10, 12},
         {fetched(0x1004, 0x0000, {{"temp_data", 0x0001C3C3}, {"pc", 0x1002}, {"address_unit", 0x1006}}),
          fetched(0x1006, 0x0010, {{"temp_data", 0x00010000}, {"pc", 0x1006}, {"address_unit", 0x1008}}),
          fetched(0x1008, 0x4E71, {{"pc", 0x1006}, {"address_unit", 0x0021D000}, {"prefetch", 0x0010},
                                   {"data_in", 0x0010}}),
          {{"bus_address", 0x21D000}, {"address_unit", 0x21D002}, {"pc", 0x1006}, {"bus_data", 0x0002},
           {"temp_address", 0xA5A5C3C3}},
          {{"bus_address", 0x21D002}, {"temp_address", 0x21D002}, {"address_unit", 0x100A}, {"alu_ext", 0x0002},
           {"bus_data", 0x0000}, {"sr", 0x271B}},
          fetched(0x100A, 0x5A5A, {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x100A}, {"address_unit", 0x100C},
                                   {"alu_result", 0x0001}, {"alu_flags", 0x00}, {"sr", 0x2710}, {"data_in", 0x0000}}),
          ended(0x1008, {{"sr", 0x2710}, {"alu_flags", 0x00}})},
         {{"data_out", 0x9292}}},
    });
}

// To CCR and SR: the next opcode read, SR (and alu_flags, whole) changed, the same word read
// again, then the closing fetch. A new S picks the stack pointer at once.
TEST(Immediate_Plans, StatusRegister) {
    check_plans({
        {"andi.b #imm,ccr", {{0x023C, 0xFFE5}, {}, {}, 0x271F}, {2, 4, 6},
         {fetched(0x1004, 0x4E71, {{"temp_data", 0x9696FFE5}, {"pc", 0x1004}, {"address_unit", 0x1006},
                                   {"prefetch", 0xFFE5}, {"data_in", 0xFFE5}, {"sr", 0x271F}}),
          fetched(0x1004, 0x4E71, {{"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", 0x4E71}, {"data_in", 0x4E71},
                                   {"sr", 0x2705}, {"alu_flags", 0x2705}, {"ir", 0x023C}, {"decoded_opcode", 0x023C}}),
          fetched(0x1006, 0x5A5A, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"ir", 0x4E71},
                                   {"decoded_opcode", 0x4E71}, {"sr", 0x2705}}),
          ended(0x1004, {{"sr", 0x2705}, {"alu_flags", 0x2705}})},
         {{"temp_address", 0xA5A5C3C3}, {"alu_result", 0x6B6B}, {"data_out", 0x9292}}},
        {"eori.w #imm,sr", {{0x0A7C, 0x2011}, {}, {}, 0x2704}, {2, 4, 6},
         {fetched(0x1004, 0x4E71, {{"temp_data", 0x96962011}, {"sp_slot", 16}, {"sr", 0x2704}}),
          fetched(0x1004, 0x4E71, {{"sr", 0x0715}, {"alu_flags", 0x0715}, {"sp_slot", 15}, {"pc", 0x1004},
                                   {"address_unit", 0x1006}}),
          fetched(0x1006, 0x5A5A, {{"sr", 0x0715}, {"sp_slot", 15}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}}),
          ended(0x1004, {{"sr", 0x0715}, {"sp_slot", 15}})},
         {{"usp", 0x280100}, {"ssp", 0x290100}}},
    });
}

// A mask lowered below the level presented makes the request at once, behind the SR change;
// the closing fetch samples it, so the interrupt follows this instruction.
TEST(Immediate_Plans, LoweredMaskRequestsBeforeTheClosingFetch) {
    auto& r = marked();
    const uint32_t request = 4u | 3u << 24;
    const vector_case v = small_case("andi.w #imm,sr", {{0x027C, 0xF8FF}, {}, {}, 0x2704});
    const std::vector<std::vector<latch_value>> at = {
        {{"sr", 0x2704}, {"interrupt_form", 0}, {"pending_form", 0}},
        {{"sr", 0x2004}, {"alu_flags", 0x2004}, {"interrupt_form", request}, {"pending_form", 0}},
        {{"sr", 0x2004}, {"interrupt_form", request}, {"pending_form", request}, {"decoded_opcode", 0x4E71}},
    };
    // The interrupt takes the place of the next opcode, so the run never reaches the rig's end
    // marker: the stops are made by hand, by a budget ending 4 cycles into access k (the 8 idle
    // cycles come before access 2) or a retry asked there.
    const int32_t budget[] = {4, 16, 20};
    for (size_t k = 0; k < at.size(); ++k)
        for (const bool retry : {false, true}) {
            auto c = prepare(r.bus, *r.pristine, v);
            c->set_interrupt_line(3, true);  // masked by the 7 the case starts with
            c->icount = retry ? 1000 : budget[k];
            r.bus.retry_at = retry ? int(k) : -1;
            start_form(*c, c->form);
            r.bus.retry_at = -1;
            EXPECT_EQ(c->step, 2 * (k + 1) - (retry ? 1 : 0)) << k;
            EXPECT_EQ(check_fields(*c, at[k]), "") << "behind access " << k + 1 << (retry ? ", retried" : "");
        }
}

// A budget spent on the read of an odd operand address: the form stops behind it as behind any
// read, with nothing of the operation done, and its resume takes the address error first, with
// the 4 cycles of the entry and the latches the state stacks from.
TEST(Immediate_Plans, OddOperandReadStoppedThenFaultsOnResume) {
    const struct {
        const char* what;
        fixture f;
        int32_t budget;  // up to the end of the operand's first read
        uint16_t step;
        std::vector<latch_value> latches;  // behind the read and after the resume alike
    } rows[] = {
        {"ori.w #imm,(a1)", {{0x0051, 0x00FF}, {{9, 0x00203001}}, {}, 0x2704}, 8, 4,
         {{"bus_address", 0x203001}, {"pc", 0x1004}, {"a1", 0x203001}, {"access_status", 0x11}, {"sr", 0x2704},
          {"decoded_opcode", 0x0051}, {"alu_result", 0x6B6B}}},
        {"subi.l #imm,(a0)+", {{0x0498, 0x0001, 0x0002}, {{8, 0x00203003}}, {}, 0x2704}, 12, 6,
         {{"bus_address", 0x203003}, {"pc", 0x1006}, {"a0", 0x203003}, {"access_status", 0x11}, {"sr", 0x2704},
          {"decoded_opcode", 0x0498}, {"alu_ext", 0x7C7C}}},
        {"cmpi.w #imm,-(a2)", {{0x0C62, 0x0001}, {{10, 0x00203003}}, {}, 0x2704}, 10, 4,
         {{"bus_address", 0x203001}, {"pc", 0x1006}, {"a2", 0x203001}, {"access_status", 0x11}, {"sr", 0x2704},
          {"decoded_opcode", 0x0C62}, {"alu_result", 0x6B6B}}},
    };
    auto& r = marked();
    for (const auto& row : rows) {
        auto c = prepare(r.bus, *r.pristine, small_case(row.what, row.f));
        const uint16_t own_form = c->form;
        c->icount = row.budget;
        start_form(*c, own_form);
        EXPECT_EQ(c->step, row.step) << row.what;
        EXPECT_EQ(c->form, own_form) << row.what;
        EXPECT_EQ(check_fields(*c, row.latches), "") << row.what << " behind the read";
        c->icount = 1000;
        resume_form(*c, own_form);
        EXPECT_EQ(c->form, form_state_address_error) << row.what;
        EXPECT_EQ(c->step, 0) << row.what;
        EXPECT_EQ(c->icount, 1000 - 4) << row.what;
        EXPECT_EQ(check_fields(*c, row.latches), "") << row.what << " at the fault";
    }
}

}  // namespace

}  // namespace arcade_runtime
