// Immediate-source arithmetic and logic beyond what the public vectors reach (abs.w and abs.l
// hardly appear there, long indexes and A7 rarely). Every one of the 144 ORI, ANDI, SUBI, ADDI,
// EORI and CMPI forms is run from an instruction-level model: program words read in order, the
// operand read (a long high word first), the fetch of the word after the next opcode, then the
// write (a long low word first), with the idle cycles where the 68000 takes them; straight and
// with every kind of suspension. Then where each form samples interrupts, what an odd operand
// address leaves, and the flags a form hands on in alu_flags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cpu/m68000/test_rig.h"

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
            (c.get()->*m68000_device::start_handlers[c->form])();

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
