// Long moves beyond what the public vectors reach: a third of the 108 forms never appear there
// and others only with an address error. Every form is run here from an instruction-level model
// (which accesses, in which order, with which data, where the internal cycles fall), straight and
// with every kind of suspension, on both index paths, in user and supervisor mode and with
// coinciding registers. The steps a suspension records are checked against the forms table, and
// an odd destination against the rule that a faulting write stores nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;
using namespace m68k_test::modes;

struct shape {
    mode src, dst;
    bool src_long, dst_long;  // index register taken whole
    bool user;
    unsigned seed;
    // Register numbers; by default spread by the seed.
    int rs = -1, rd = -1;
    // The destination address made odd (the model's trace and final state then do not hold).
    bool odd_dst = false;
};

std::string describe(const shape& s) {
    std::string d =
        std::string("move") + (s.dst == AN ? "a" : "") + ".l " + mode_names[s.src] + "," + mode_names[s.dst];
    if (is_indexed(s.src)) d += s.src_long ? " src.l" : " src.w";
    if (s.dst == INDEX) d += s.dst_long ? " dst.l" : " dst.w";
    return d + (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

// Values with every flag outcome: zero, a zero half on either side, N from bit 31 only.
const uint32_t longs[] = {0x00000000, 0x80000000, 0x00008000, 0x00010000,
                          0x12345678, 0xFFFF0000, 0x0000FFFF, 0x80018000};

// The instruction and what it must do, from the 68000's long-move rules: extension words are
// fetched in order; the operand is read high word first; the writes are high word first and come
// before the closing fetch, except for -(An), which closes first and writes the low word at An - 2
// before the high word at An - 4; the displacement, indexed and absolute destinations fetch the
// next opcode before their writes, except abs.l after a memory source, which writes right after
// the low address word and fetches the next opcode after the writes.
vector_case build(const shape& s) {
    const unsigned rs = s.rs >= 0 ? unsigned(s.rs) : s.seed % 8,
                   rd = s.rd >= 0 ? unsigned(s.rd) : (s.seed * 3) % 8;
    model m(describe(s), s.user);
    auto& regs = m.regs;
    // Every data register is also an index register: all of them keep addresses even.
    for (unsigned n = 0; n < 8; ++n) regs[n] = longs[(n + s.seed) % 8] & ~1u;
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((n + 3 * s.seed) % 8);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed * 7 % 32));
    const bool odd_seed = s.seed & 1;

    std::vector<uint16_t>& prog = m.prog;
    prog = {uint16_t(0x2000 | reg_field(s.dst, rd) << 9 | mode_field(s.dst) << 6 |
                                           mode_field(s.src) << 3 | reg_field(s.src, rs))};
    const uint32_t imm = longs[(s.seed + 5) % 8] ^ 0x00010001;
    const uint16_t src_index =
        uint16_t(((s.seed * 7 + 3) % 16) << 12 | (s.src_long ? 0x800 : 0) | (odd_seed ? 0xF0 : 0x20));
    const uint16_t dst_index =
        uint16_t(((s.seed * 5 + 2) % 16) << 12 | (s.dst_long ? 0x800 : 0) | (odd_seed ? 0x10 : 0xE0));
    switch (s.src) {
        case DISP:
            prog.push_back(odd_seed ? 0xFFF0 : 0x0010);
            break;
        case INDEX:
        case PCINDEX:
            prog.push_back(src_index);
            break;
        case ABSW:
            prog.push_back(odd_seed ? 0x8100 : 0x7F00);
            break;
        case ABSL:
            prog.push_back(odd_seed ? 0xFF34 : 0x0034);
            prog.push_back(0x5670);
            break;
        case PCDISP:
            prog.push_back(0x0100);
            break;
        case IMM:
            prog.push_back(uint16_t(imm >> 16));
            prog.push_back(uint16_t(imm));
            break;
        default:
            break;
    }
    const size_t src_ext = prog.size() - 1;
    switch (s.dst) {
        case DISP:
            prog.push_back(odd_seed ? 0x0030 : 0xFFD0);
            break;
        case INDEX:
            prog.push_back(dst_index);
            break;
        case ABSW:
            prog.push_back(odd_seed ? 0x7E00 : 0x8200);
            break;
        case ABSL:
            prog.push_back(odd_seed ? 0x0036 : 0xA136);
            prog.push_back(0x1230);
            break;
        default:
            break;
    }
    const size_t ext = prog.size() - 1;
    if (s.odd_dst) {
        if (s.dst == IND || s.dst == POSTINC || s.dst == PREDEC)
            m.areg(rd) |= 1;
        else
            prog[ext] |= 1;  // the displacement, d8 or the address's low word
    }
    vector_case& v = m.v;
    cpu_state& in = v.initial;
    m.registers_to(in);
    in.sr = sr;
    m.place_program();
    const int data_fc = m.data_fc(), program_fc = m.program_fc();

    // Source.
    const uint32_t ea = m.operand_address(s.src, rs, 4);
    uint32_t value = 0;
    switch (s.src) {
        case DN:
            value = regs[rs];
            break;
        case AN:
            value = m.areg(rs);
            break;
        case IMM:
            value = imm;
            break;
        default:
            break;
    }
    for (size_t i = 0; i < src_ext; ++i) m.fetch();
    if (is_memory(s.src)) {
        value = longs[(s.seed * 5 + 1) % 8] ^ (odd_seed ? 0x00020001 : 0);
        const int fc = (s.src == PCDISP || s.src == PCINDEX) ? program_fc : data_fc;
        put(in.ram, ea, 4, value);
        m.word("r", fc, ea, uint16_t(value >> 16));
        m.word("r", fc, ea + 2, uint16_t(value));
    }

    // Destination.
    auto write = [&](uint32_t at, uint16_t word) {
        m.word("w", data_fc, at, word);
        put(v.final.ram, at, 2, word);
    };
    switch (s.dst) {
        case DN:
            regs[rd] = value;
            m.fetch();
            break;
        case AN:
            m.areg(rd) = value;
            m.fetch();
            break;
        default:
            m.move_to_memory(s.dst, rd, 4, 1 + src_ext, is_memory(s.src), [&](uint32_t dst) {
                if (s.dst == PREDEC) {
                    write(dst + 2, uint16_t(value));
                    write(dst, uint16_t(value >> 16));
                } else {
                    write(dst, uint16_t(value >> 16));
                    write(dst + 2, uint16_t(value));
                }
            });
            break;
    }
    EXPECT_EQ(m.fetch_address, model::origin + 4 + 2 * (ext + 1)) << v.name;

    cpu_state& out = v.final;
    m.registers_to(out);
    out.sr =
        s.dst == AN ? sr : uint16_t((sr & 0xFFF0) | ((value & 0x80000000) ? 0x08 : 0) | (value ? 0 : 0x04));
    return m.finish(model::origin + 2 * uint32_t(ext + 1) + 4);
}

rig& shared() {
    static rig r;
    return r;
}

// The steps the instruction records when every access ends a slice, in order.
std::vector<uint16_t> recorded_steps(const vector_case& v) {
    auto cpu = prepare(shared().bus, *shared().pristine, v);
    std::vector<uint16_t> steps;
    slicing s;
    s.budget = [](int) { return 1; };
    // A slice that the overrun of the one before swallows leaves the same step again.
    s.between = [&steps](std::unique_ptr<m68000_device>& dev) {
        if (dev->step && (steps.empty() || steps.back() != dev->step)) steps.push_back(dev->step);
    };
    run_instruction(cpu, shared().bus, s, 1 << 10);
    return steps;
}

const mode destinations[] = {DN, AN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL};

// Every source to the destination, on each index path, in both modes and with a few seeds.
template <class F>
void for_each_case(mode dst, F&& f) {
    for (int src = DN; src <= IMM; ++src)
        for (int paths = 0; paths < 4; ++paths) {
            const bool src_long = paths & 1, dst_long = paths & 2;
            if ((src_long && !is_indexed(mode(src))) || (dst_long && dst != INDEX)) continue;
            for (unsigned k = 0; k < 4; ++k)
                f(build({mode(src), dst, src_long, dst_long, bool(k & 1), unsigned(src * 4 + dst * 48 + k)}));
        }
}

class MOVE_l_EveryForm : public ::testing::TestWithParam<mode> {};

TEST_P(MOVE_l_EveryForm, MatchesTheModelStraightAndSuspended) {
    for_each_case(GetParam(), [](const vector_case& v) {
        ASSERT_NE(shared().pristine->decode_table[v.initial.prefetch[0]], form_state_illegal) << v.name;
        const std::string diff = check_suspended(shared().bus, *shared().pristine, v);
        EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
    });
}

// Over both index paths the even steps a form records are exactly 2, 4, ... up to the largest
// step of the forms table.
TEST(MOVE_l, RecordedStepsFillTheTableLargestStep) {
    std::map<uint16_t, std::set<uint16_t>> seen;
    for (mode dst : destinations)
        for_each_case(dst, [&](const vector_case& v) {
            for (uint16_t step : recorded_steps(v))
                seen[shared().pristine->decode_table[v.initial.prefetch[0]]].insert(step);
        });
    for (uint16_t form = form_move_l_dn_dn; form <= form_move_l_imm_absl; ++form) {
        std::set<uint16_t> want;
        for (uint16_t step = 2; step <= m68000_device::largest_step[form]; step += 2) want.insert(step);
        EXPECT_EQ(seen[form], want) << m68000_device::form_names[form];
    }
}

// The same register as source and destination, base or index: what the source steps change is
// what the destination steps see.
TEST(MOVE_l, CoincidingRegisters) {
    const mode address_sources[] = {AN, IND, POSTINC, PREDEC, DISP, INDEX};
    for (mode src : address_sources)
        for (mode dst : destinations)
            for (unsigned k = 0; k < 2; ++k) {
                if (dst == DN || dst == ABSW || dst == ABSL) continue;
                shape s{src, dst, false, false, bool(k), 7 + 8 * k + unsigned(src)};
                s.rs = s.rd = int(k ? 7 : 2);  // A7 or A2
                const vector_case v = build(s);
                const std::string diff = check_suspended(shared().bus, *shared().pristine, v);
                EXPECT_TRUE(diff.empty()) << v.name << " same register: " << diff;
            }
}

std::string destination_label(const ::testing::TestParamInfo<mode>& info) {
    const char* const names[] = {"Dn", "An", "ind", "postinc", "predec", "disp", "index", "absw", "absl"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Destinations, MOVE_l_EveryForm, ::testing::ValuesIn(destinations),
                         destination_label);

// The fetch after an index computation takes its long-index pair when bit 11 is set; with two
// index words the destination's pair comes before the source's.
TEST(MOVE_l, LongIndexStepPairs) {
    struct {
        shape s;
        std::vector<uint16_t> steps;
    } cases[] = {
        {{INDEX, DN, true, false, false, 2}, {10, 4, 6, 8}},
        {{PCINDEX, DISP, true, false, true, 3}, {16, 4, 6, 8, 10, 12, 14}},
        {{DN, INDEX, false, true, false, 4}, {10, 4, 6, 8}},
        {{DISP, INDEX, false, true, true, 5}, {2, 4, 6, 16, 10, 12, 14}},
        {{INDEX, INDEX, true, true, false, 6}, {18, 4, 6, 16, 10, 12, 14}},
        {{PCINDEX, INDEX, true, false, true, 7}, {18, 4, 6, 8, 10, 12, 14}},
        {{INDEX, INDEX, false, true, false, 8}, {2, 4, 6, 16, 10, 12, 14}},
        {{ABSL, INDEX, false, true, false, 9}, {2, 4, 6, 8, 18, 12, 14, 16}},
        {{PCINDEX, ABSL, true, false, false, 10}, {18, 4, 6, 8, 10, 12, 14, 16}},
        {{IMM, INDEX, false, true, true, 11}, {2, 4, 14, 8, 10, 12}},
    };
    for (const auto& c : cases) {
        const vector_case v = build(c.s);
        EXPECT_EQ(recorded_steps(v), c.steps) << v.name;
        // A retry asked at the index fetch stores the odd step of the same pair.
        auto cpu = prepare(shared().bus, *shared().pristine, v);
        const size_t k = size_t(std::find_if(c.steps.begin(), c.steps.end(),
                                             [&](uint16_t st) { return st > 2 * c.steps.size(); }) -
                                c.steps.begin());
        shared().bus.retry_at = int(k);
        uint16_t retried = 0;
        slicing s;
        s.between = [&](std::unique_ptr<m68000_device>& dev) {
            if (!retried) retried = dev->step;
        };
        run_instruction(cpu, shared().bus, s);
        EXPECT_EQ(retried, c.steps[k] - 1) << v.name;
    }
}

// A long written to an odd address: the high word's write takes the address error without a
// write callback, so no byte of memory changes, and the low word is never written.
TEST(MOVE_l, OddDestinationStoresNothing) {
    const mode sources[] = {DN, IND, IMM};
    const mode dests[] = {IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL};
    for (mode src : sources)
        for (mode dst : dests) {
            shape s{src, dst, false, false, false, 10};
            s.odd_dst = true;
            const vector_case v = build(s);
            auto cpu = prepare(shared().bus, *shared().pristine, v);
            const std::vector<uint8_t> before = shared().bus.ram;
            cpu->icount = 1000;
            start_form(*cpu, cpu->form);
            EXPECT_EQ(cpu->form, form_state_address_error) << v.name;
            EXPECT_EQ(cpu->bus_address & 1, 1u) << v.name;
            EXPECT_EQ(cpu->access_status, 0x01) << v.name;
            EXPECT_TRUE(shared().bus.ram == before) << v.name << ": memory changed";
            for (const auto& a : shared().bus.log) EXPECT_EQ(a.kind, 'r') << v.name;
        }
}

}  // namespace

// What a suspension shows between the flag stages: a register source to d16(An) takes a high
// stage on the old flags (V and C kept) before its low stage; a memory source to abs.l has only
// the low stage in before its second write; a register source to abs.w has it in before the
// fetch of the next opcode.
TEST(MOVE_l, FlagStagesSeenAtSuspensions) {
    struct {
        mode src, dst;
        uint32_t value;
        uint16_t flags_before;
        std::map<uint16_t, uint16_t> flags_at_step;
    } cases[] = {
        {DN, DISP, 0x00001234, 0x1F, {{2, 0x1F}, {4, 0x17}, {6, 0x10}, {8, 0x10}}},
        {DN, DISP, 0x00000000, 0x10, {{2, 0x10}, {4, 0x10}, {6, 0x14}, {8, 0x14}}},
        {DN, INDEX, 0x0000FFFF, 0x03, {{2, 0x03}, {4, 0x03}, {6, 0x08}, {8, 0x00}}},
        {IND, ABSL, 0x00010000, 0x0B, {{6, 0x0B}, {8, 0x04}, {10, 0x00}, {14, 0x00}}},
        {DN, ABSW, 0x80000000, 0x00, {{2, 0x04}, {4, 0x08}}},
        {DN, PREDEC, 0x00018000, 0x07, {{2, 0x08}, {4, 0x00}}},
    };
    for (const auto& c : cases) {
        shape s{c.src, c.dst, false, false, false, 1};
        s.rs = 0;
        s.rd = 1;
        const vector_case v = build(s);
        auto cpu = prepare(shared().bus, *shared().pristine, v);
        cpu->sr = uint16_t((cpu->sr & ~0x1F) | c.flags_before);
        if (c.src == DN)
            cpu->dreg(0) = c.value;
        else
            shared().bus.poke32(cpu->areg(0), c.value);
        std::map<uint16_t, uint16_t> seen;
        slicing sl;
        sl.budget = [](int) { return 1; };
        sl.between = [&seen](std::unique_ptr<m68000_device>& dev) {
            if (dev->step) seen[dev->step] = dev->sr & 0x1F;
        };
        run_instruction(cpu, shared().bus, sl, 1 << 10);
        for (const auto& [step, flags] : c.flags_at_step)
            EXPECT_EQ(seen[step], flags) << v.name << " at step " << step;
        EXPECT_EQ(cpu->sr & 0x1F, c.flags_at_step.rbegin()->second) << v.name;
    }
}

// The interrupt sample falls in the step of the form's last access: behind a suspension before
// it, a request raised between the slices is taken at this instruction's end; behind one at the
// last access it waits. -(An) closes first and samples in the step of its last write.
TEST(MOVE_l, InterruptSampleBeforeTheLastAccess) {
    struct {
        mode src, dst;
        uint16_t stop_step;
        bool taken;
    } cases[] = {
        {DN, PREDEC, 2, true},  {DN, PREDEC, 4, true},   {DN, PREDEC, 6, false},
        {DN, POSTINC, 4, true}, {DN, POSTINC, 6, false}, {IND, ABSL, 12, true},
        {IND, ABSL, 14, false}, {IMM, INDEX, 10, true},  {DN, DN, 2, false},
    };
    const uint32_t request = 4 | 6u << 24;
    for (const auto& c : cases) {
        const vector_case v = build({c.src, c.dst, false, false, false, 1});
        auto cpu = prepare(shared().bus, *shared().pristine, v);
        cpu->icount = 1;
        start_form(*cpu, cpu->form);
        while (cpu->step && cpu->step != c.stop_step) {
            cpu->icount = 1;
            resume_form(*cpu, cpu->form);
        }
        ASSERT_EQ(cpu->step, c.stop_step) << v.name;
        cpu->interrupt_form = request;
        cpu->icount = 1000;
        resume_form(*cpu, cpu->form);
        EXPECT_EQ(cpu->step, 0) << v.name;
        EXPECT_EQ(cpu->pending_form, c.taken ? request : 0u) << v.name << " stopped at step " << c.stop_step;
    }
}

namespace {

// The cases of the latch tables below. What a long move holds behind each of its accesses, worked out from the steps of each shape:
// a memory source parks the word after its extension words in alu_result and gets its halves
// into alu_ext, alu_operand and data_in only once each read is done; each destination stages
// the flags, the low word, the next opcode and its addresses in its own fields. The opcode is
// at 0x1000, so pc starts at P = 0x1002 with the next opcode (0x4E71) after the instruction's
// words and 0x5A5A after it. d0 = 0x80010000 and d3 = 0x00018000 as register sources,
// d1 = 0x11111111, d2 = 0x00010004 as index (+4 as a word, +0x10004 whole), a0 = 0x2000 and
// a1 = 0x3000; every source address holds 0x00018000; SR starts as 0x2717 (X Z V C set), so
// the low stage of 0x00018000 shows 0x2718 and its end 0x2710, the first high stage of
// 0x80010000 0x271B, its low stage 0x2714 and its end 0x2718.
vector_case at(const char* what, std::vector<uint16_t> words, std::vector<std::pair<unsigned, uint32_t>> more = {}) {
    fixture f;
    f.words = std::move(words);
    f.regs = {{0, 0x80010000}, {1, 0x11111111}, {2, 0x00010004}, {3, 0x00018000}, {8, 0x2000}, {9, 0x3000}};
    f.regs.insert(f.regs.end(), more.begin(), more.end());
    for (const uint32_t ea : {0x2000u, 0x2014u, 0x2100u, 0x12000u, 0x12014u, 0x1084u, 0x11084u}) {
        f.memory.push_back({ea, 0x0001});
        f.memory.push_back({ea + 2, 0x8000});
    }
    f.sr = 0x2717;
    return small_case(what, f);
}

TEST(MOVE_l_Latches, AtEachStopAsTheStepsLeaveThem) {
    const vector_case ind_dn = at("move.l (a0),d1", {0x2210});
    const vector_case postinc_dn = at("move.l (a0)+,d1", {0x2218});
    const vector_case predec_dn = at("move.l -(a0),d1", {0x2220}, {{8, 0x2004}});
    const vector_case disp_dn = at("move.l d16(a0),d1", {0x2228, 0x0100});
    const vector_case index_dn = at("move.l d8(a0,d2.l),d1", {0x2230, 0x2810});
    const vector_case absw_dn = at("move.l abs.w,d1", {0x2238, 0x2000});
    const vector_case absl_dn = at("move.l abs.l,d1", {0x2239, 0x0001, 0x2000});
    const vector_case pcdisp_dn = at("move.l d16(pc),d1", {0x223A, 0x0FFE});
    const vector_case pcindex_dn = at("move.l d8(pc,d2.w),d1", {0x223B, 0x207E});
    const vector_case imm_dn = at("move.l #imm,d1", {0x223C, 0x8002, 0x0040});
    const vector_case dn_dn = at("move.l d0,d1", {0x2200});
    const vector_case ind_an = at("movea.l (a0),a2", {0x2450});
    const vector_case imm_an = at("movea.l #imm,a2", {0x247C, 0x8002, 0x0040});
    const vector_case dn_ind = at("move.l d0,(a1)", {0x2280});
    const vector_case ind_ind = at("move.l (a0),(a1)", {0x2290});
    const vector_case imm_ind = at("move.l #imm,(a1)", {0x22BC, 0x8002, 0x0000});
    const vector_case dn_postinc = at("move.l d0,(a1)+", {0x22C0});
    const vector_case ind_postinc = at("move.l (a0),(a1)+", {0x22D0});
    const vector_case dn_predec = at("move.l d0,-(a1)", {0x2300});
    const vector_case ind_predec = at("move.l (a0),-(a1)", {0x2310});
    const vector_case dn_disp = at("move.l d0,d16(a1)", {0x2340, 0x0020});
    const vector_case ind_disp = at("move.l (a0),d16(a1)", {0x2350, 0x0020});
    const vector_case absl_disp = at("move.l abs.l,d16(a1)", {0x2379, 0x0001, 0x2000, 0x0020});
    const vector_case pcindex_disp = at("move.l d8(pc,d2.l),d16(a1)", {0x237B, 0x287E, 0x0020});
    const vector_case imm_disp = at("move.l #imm,d16(a1)", {0x237C, 0x8002, 0x0000, 0x0020});
    const vector_case dn_index = at("move.l d0,d8(a1,d2.w)", {0x2380, 0x2040});
    const vector_case dn_index_l = at("move.l d0,d8(a1,d2.l)", {0x2380, 0x2840});
    const vector_case ind_index_l = at("move.l (a0),d8(a1,d2.l)", {0x2390, 0x2840});
    const vector_case index_l_index = at("move.l d8(a0,d2.l),d8(a1,d2.w)", {0x23B0, 0x2810, 0x2040});
    const vector_case index_index_l = at("move.l d8(a0,d2.w),d8(a1,d2.l)", {0x23B0, 0x2010, 0x2840});
    const vector_case imm_index = at("move.l #imm,d8(a1,d2.w)", {0x23BC, 0x8002, 0x0000, 0x2040});
    const vector_case dn_absw = at("move.l d3,abs.w", {0x21C3, 0xC000});
    const vector_case ind_absw = at("move.l (a0),abs.w", {0x21D0, 0xC000});
    const vector_case imm_absw = at("move.l #imm,abs.w", {0x21FC, 0x8002, 0x0040, 0xC000});
    const vector_case dn_absl = at("move.l d3,abs.l", {0x23C3, 0xAB00, 0x4000});
    const vector_case ind_absl = at("move.l (a0),abs.l", {0x23D0, 0xAB00, 0x4000});
    const vector_case imm_absl = at("move.l #imm,abs.l", {0x23FC, 0x8002, 0x0040, 0xAB00, 0x4000});
    const vector_case dn_an = at("movea.l d0,a2", {0x2440});
    const vector_case an_predec = at("move.l a1,-(a1)", {0x2309});
    const vector_case absl_absw = at("move.l abs.l,abs.w", {0x21F9, 0x0001, 0x2000, 0xC000});
    const vector_case index_l_absw = at("move.l d8(a0,d2.l),abs.w", {0x21F0, 0x2810, 0xC000});
    const vector_case index_l_absl = at("move.l d8(a0,d2.l),abs.l", {0x23F0, 0x2810, 0xAB00, 0x4000});

    const std::vector<latch_stop> rows = {
        // Memory sources: the word after the source's extension words waits in alu_result; a
        // read's word stays in bus_data until its step is passed.
        {ind_dn, 1, 2, {{"bus_address", 0x2000}, {"address_unit", 0x2002}, {"alu_result", 0x4E71}, {"bus_data", 0x0001},
                        {"data_in", 0x4E71}, {"access_status", 0x11}, {"pc", 0x1002}}},
        {ind_dn, 2, 4, {{"bus_address", 0x2002}, {"address_unit", 0x1004}, {"data_in", 0x0001}, {"alu_ext", 0x0001},
                        {"alu_operand", 0x0001}, {"bus_data", 0x8000}}},
        // To Dn: the register and both flag stages before the closing fetch.
        {ind_dn, 3, 6, {{"d1", 0x00018000}, {"sr", 0x2710}, {"alu_flags", 0x10}, {"alu_result", 0x0001},
                        {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004},
                        {"address_unit", 0x1006}, {"data_in", 0x8000}, {"access_status", 0x12}}},
        // (An)+ steps its register only behind the high word's read; -(An) before both.
        {postinc_dn, 1, 2, {{"a0", 0x2000}, {"address_unit", 0x2002}}},
        {postinc_dn, 2, 4, {{"a0", 0x2004}, {"bus_address", 0x2002}, {"address_unit", 0x1004}}},
        {predec_dn, 1, 2, {{"a0", 0x2000}, {"bus_address", 0x2000}, {"address_unit", 0x2002}, {"alu_result", 0x4E71},
                           {"pc", 0x1002}}},
        {predec_dn, 2, 4, {{"bus_address", 0x2002}, {"address_unit", 0x1004}, {"a0", 0x2000}}},
        // d16(An): the address in address_unit across the fetch, pc left at P.
        {disp_dn, 1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x2100}, {"pc", 0x1002}, {"data_in", 0x0100},
                         {"bus_data", 0x4E71}}},
        {disp_dn, 2, 4, {{"bus_address", 0x2100}, {"address_unit", 0x2102}, {"alu_result", 0x4E71}, {"prefetch", 0x4E71},
                         {"data_in", 0x4E71}}},
        {disp_dn, 3, 6, {{"bus_address", 0x2102}, {"address_unit", 0x1006}, {"alu_ext", 0x0001}}},
        {disp_dn, 4, 8, {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1008}, {"d1", 0x00018000}}},
        // A long index: the fetch stops under its own pair, the reads keep theirs.
        {index_dn, 1, 10, {{"bus_address", 0x1004}, {"address_unit", 0x12014}, {"pc", 0x1002}}},
        {index_dn, 2, 4, {{"bus_address", 0x12014}, {"address_unit", 0x12016}, {"alu_result", 0x4E71}}},
        {index_dn, 3, 6, {{"address_unit", 0x1006}}},
        {index_dn, 4, 8, {{"pc", 0x1006}}},
        // abs.w moves pc at once and keeps its address in address_unit alone.
        {absw_dn, 1, 2, {{"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x2000}, {"temp_address", 0}}},
        {absw_dn, 2, 4, {{"bus_address", 0x2000}, {"address_unit", 0x2002}, {"alu_result", 0x4E71}}},
        {absw_dn, 3, 6, {{"bus_address", 0x2002}, {"address_unit", 0x1006}}},
        // abs.l: the high address word in temp_address, the low one into data_in alone.
        {absl_dn, 1, 2, {{"bus_address", 0x1004}, {"temp_address", 0x00010000}, {"address_unit", 0x1006}, {"pc", 0x1002},
                         {"prefetch", 0x0001}, {"data_in", 0x0001}}},
        {absl_dn, 2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0x00012000}, {"address_unit", 0x12000},
                         {"data_in", 0x2000}, {"prefetch", 0x0001}}},
        {absl_dn, 3, 6, {{"bus_address", 0x12000}, {"address_unit", 0x12002}, {"alu_result", 0x4E71}, {"prefetch", 0x4E71}}},
        {absl_dn, 4, 8, {{"bus_address", 0x12002}, {"address_unit", 0x1008}}},
        // The PC-relative sources: P as base, program reads.
        {pcdisp_dn, 1, 2, {{"address_unit", 0x2000}, {"pc", 0x1002}}},
        {pcdisp_dn, 2, 4, {{"bus_address", 0x2000}, {"address_unit", 0x2002}, {"access_status", 0x12}}},
        {pcdisp_dn, 3, 6, {{"bus_address", 0x2002}, {"access_status", 0x12}, {"address_unit", 0x1006}}},
        {pcindex_dn, 1, 2, {{"address_unit", 0x1084}}},
        {pcindex_dn, 2, 4, {{"bus_address", 0x1084}, {"access_status", 0x12}}},
        // #imm: the high word waits in temp_data, the low one goes to data_in alone.
        {imm_dn, 1, 2, {{"bus_address", 0x1004}, {"temp_data", 0x80020000}, {"address_unit", 0x1006}, {"pc", 0x1002},
                        {"prefetch", 0x8002}, {"data_in", 0x8002}}},
        {imm_dn, 2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_data", 0x80020040}, {"address_unit", 0x1008},
                        {"data_in", 0x0040}, {"prefetch", 0x8002}}},
        {imm_dn, 3, 6, {{"d1", 0x80020040}, {"sr", 0x2718}, {"alu_flags", 0x18}, {"alu_result", 0x8002}, {"pc", 0x1008},
                        {"ir", 0x4E71}, {"address_unit", 0x100A}}},
        {dn_dn, 1, 2, {{"d1", 0x80010000}, {"sr", 0x2718}, {"alu_flags", 0x18}, {"alu_result", 0x8001}, {"ir", 0x4E71},
                       {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}},
        // MOVEA: the register before the closing fetch; no flag stage touches sr, alu_flags or
        // the parked word.
        {ind_an, 3, 6, {{"a2", 0x00018000}, {"sr", 0x2717}, {"alu_flags", 0x17}, {"alu_result", 0x4E71}, {"pc", 0x1004},
                        {"ir", 0x4E71}}},
        {imm_an, 3, 6, {{"a2", 0x80020040}, {"sr", 0x2717}, {"alu_flags", 0x17}, {"pc", 0x1008}}},
        {dn_an, 1, 2, {{"a2", 0x80010000}, {"sr", 0x2717}, {"alu_flags", 0x17}, {"pc", 0x1004}}},
        // (An) after a register or immediate source: the high word with sr untouched, the next
        // opcode in ir and the low stage for the low word, the high stage before the close.
        {dn_ind, 1, 2, {{"bus_address", 0x3000}, {"data_out", 0x8001}, {"alu_operand", 0x8001}, {"pc", 0x1004},
                        {"address_unit", 0x3002}, {"ir", 0x2280}, {"sr", 0x2717}, {"access_status", 0x01}}},
        {dn_ind, 2, 4, {{"bus_address", 0x3002}, {"ir", 0x4E71}, {"data_out", 0x0000}, {"address_unit", 0x1004},
                        {"sr", 0x2714}, {"alu_result", 0x0000}, {"alu_flags", 0x14}, {"decoded_opcode", 0x2280}}},
        {dn_ind, 3, 6, {{"bus_address", 0x1004}, {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"address_unit", 0x1006},
                        {"sr", 0x2718}, {"alu_result", 0x8001}, {"alu_flags", 0x18}}},
        // (An) after a memory source: both stages before the writes of their words; ir only in
        // the close step.
        {ind_ind, 3, 6, {{"bus_address", 0x3000}, {"data_out", 0x0001}, {"pc", 0x1004}, {"address_unit", 0x3002},
                         {"sr", 0x2718}, {"alu_result", 0x8000}, {"alu_flags", 0x18}, {"ir", 0x2290}}},
        {ind_ind, 4, 8, {{"bus_address", 0x3002}, {"data_out", 0x8000}, {"sr", 0x2710}, {"alu_result", 0x0001},
                         {"alu_flags", 0x10}, {"address_unit", 0x3002}, {"ir", 0x2290}}},
        {ind_ind, 5, 10, {{"bus_address", 0x1004}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006},
                          {"pc", 0x1004}}},
        {imm_ind, 3, 6, {{"bus_address", 0x3000}, {"data_out", 0x8002}, {"alu_operand", 0x8002}, {"pc", 0x1008},
                         {"address_unit", 0x3002}, {"sr", 0x2717}}},
        {imm_ind, 4, 8, {{"bus_address", 0x3002}, {"ir", 0x4E71}, {"data_out", 0x0000}, {"address_unit", 0x1008},
                         {"sr", 0x2714}}},
        {imm_ind, 5, 10, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x100A}, {"sr", 0x2718}}},
        // (An)+: An + 4 waits in address_unit across the second write; An takes it in the close
        // step.
        {dn_postinc, 1, 2, {{"bus_address", 0x3000}, {"data_out", 0x8001}, {"alu_operand", 0x8001}, {"pc", 0x1004},
                            {"address_unit", 0x3002}, {"a1", 0x3000}}},
        {dn_postinc, 2, 4, {{"bus_address", 0x3002}, {"ir", 0x4E71}, {"data_out", 0x0000}, {"address_unit", 0x3004},
                            {"sr", 0x2714}, {"a1", 0x3000}, {"decoded_opcode", 0x22C0}}},
        {dn_postinc, 3, 6, {{"bus_address", 0x1004}, {"decoded_opcode", 0x4E71}, {"a1", 0x3004}, {"address_unit", 0x1006},
                            {"sr", 0x2718}, {"pc", 0x1004}}},
        {ind_postinc, 3, 6, {{"bus_address", 0x3000}, {"data_out", 0x0001}, {"pc", 0x1004}, {"address_unit", 0x3002},
                             {"sr", 0x2718}, {"alu_result", 0x8000}, {"ir", 0x22D0}}},
        {ind_postinc, 4, 8, {{"bus_address", 0x3002}, {"ir", 0x4E71}, {"data_out", 0x8000}, {"address_unit", 0x3004},
                             {"sr", 0x2710}, {"alu_result", 0x0001}, {"a1", 0x3000}, {"decoded_opcode", 0x22D0}}},
        {ind_postinc, 5, 10, {{"a1", 0x3004}, {"decoded_opcode", 0x4E71}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}},
        // -(An): the close first with the low stage in; the low word at An - 2 with the high
        // stage in; An, the sample and the high word in the last write's step.
        {dn_predec, 1, 2, {{"bus_address", 0x1004}, {"ir", 0x4E71}, {"pc", 0x1004}, {"address_unit", 0x2FFE},
                           {"sr", 0x2714}, {"alu_result", 0x0000}, {"decoded_opcode", 0x2300}, {"a1", 0x3000},
                           {"prefetch", 0x4E71}, {"bus_data", 0x5A5A}}},
        {dn_predec, 2, 4, {{"bus_address", 0x2FFE}, {"data_out", 0x0000}, {"address_unit", 0x2FFC}, {"sr", 0x2718},
                           {"alu_result", 0x8001}, {"alu_flags", 0x18}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A},
                           {"a1", 0x3000}, {"decoded_opcode", 0x2300}}},
        {dn_predec, 3, 6, {{"bus_address", 0x2FFC}, {"decoded_opcode", 0x4E71}, {"data_out", 0x8001}, {"a1", 0x2FFC},
                           {"address_unit", 0x1006}, {"pc", 0x1004}}},
        // An as source and destination: its low word before the close, its high word read again
        // for the second stage (alu_flags the high word's Z alone), both before An moves.
        {an_predec, 1, 2, {{"alu_result", 0x3000}, {"address_unit", 0x2FFE}, {"sr", 0x2710}, {"a1", 0x3000}}},
        {an_predec, 2, 4, {{"data_out", 0x3000}, {"alu_result", 0x0000}, {"alu_flags", 0x14}, {"sr", 0x2710},
                           {"address_unit", 0x2FFC}, {"a1", 0x3000}}},
        {an_predec, 3, 6, {{"data_out", 0x0000}, {"a1", 0x2FFC}, {"bus_address", 0x2FFC}}},
        {ind_predec, 3, 6, {{"bus_address", 0x1004}, {"ir", 0x4E71}, {"pc", 0x1004}, {"address_unit", 0x2FFE},
                            {"sr", 0x2718}, {"alu_result", 0x8000}}},
        {ind_predec, 4, 8, {{"bus_address", 0x2FFE}, {"data_out", 0x8000}, {"address_unit", 0x2FFC}, {"sr", 0x2710},
                            {"alu_result", 0x0001}}},
        {ind_predec, 5, 10, {{"bus_address", 0x2FFC}, {"data_out", 0x0001}, {"a1", 0x2FFC}, {"address_unit", 0x1006},
                             {"decoded_opcode", 0x4E71}}},
        // d16(An) after a register source: the next opcode into prefetch alone (data_in keeps
        // the displacement), then three flag stages, the first on the flags from before.
        {dn_disp, 1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3020}, {"sr", 0x2717},
                         {"data_in", 0x0020}, {"bus_data", 0x4E71}}},
        {dn_disp, 2, 4, {{"bus_address", 0x3020}, {"data_out", 0x8001}, {"alu_operand", 0x8001}, {"address_unit", 0x3022},
                         {"sr", 0x271B}, {"alu_flags", 0x18}, {"alu_result", 0x8001}, {"prefetch", 0x4E71},
                         {"data_in", 0x0020}, {"ir", 0x2340}}},
        {dn_disp, 3, 6, {{"bus_address", 0x3022}, {"ir", 0x4E71}, {"data_out", 0x0000}, {"address_unit", 0x1006},
                         {"sr", 0x2714}, {"alu_result", 0x0000}, {"alu_flags", 0x14}, {"decoded_opcode", 0x2340}}},
        {dn_disp, 4, 8, {{"bus_address", 0x1006}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006}, {"address_unit", 0x1008},
                         {"sr", 0x2718}, {"alu_flags", 0x18}, {"alu_result", 0x8001}}},
        {dn_disp, 0, 0, {{"sr", 0x2718}, {"alu_flags", 0x18}, {"alu_result", 0x8001}}},
        // d16(An) after a memory source: the displacement from alu_result, the low stage before
        // the fetch, the low word in temp_address's low half across the high word's write.
        {ind_disp, 1, 2, {{"alu_result", 0x0020}, {"address_unit", 0x2002}}},
        {ind_disp, 2, 4, {{"address_unit", 0x1004}, {"alu_result", 0x0020}}},
        {ind_disp, 3, 6, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3020}, {"sr", 0x2718},
                          {"alu_result", 0x8000}, {"alu_flags", 0x18}, {"data_in", 0x8000}}},
        {ind_disp, 4, 8, {{"bus_address", 0x3020}, {"data_out", 0x0001}, {"temp_address", 0x00008000},
                          {"address_unit", 0x3022}, {"sr", 0x2710}, {"alu_result", 0x0001}, {"alu_flags", 0x10},
                          {"prefetch", 0x4E71}, {"data_in", 0x8000}}},
        {ind_disp, 5, 10, {{"bus_address", 0x3022}, {"data_out", 0x8000}, {"address_unit", 0x1006}, {"ir", 0x2350}}},
        {ind_disp, 6, 12, {{"bus_address", 0x1006}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006},
                           {"address_unit", 0x1008}}},
        // Only temp_address's low half takes the low word: the abs.l source's high address word
        // stays above it.
        {absl_disp, 5, 10, {{"pc", 0x1008}, {"bus_address", 0x1008}, {"address_unit", 0x3020},
                            {"temp_address", 0x00012000}}},
        {absl_disp, 6, 12, {{"temp_address", 0x00018000}, {"bus_address", 0x3020}, {"address_unit", 0x3022}}},
        {absl_disp, 7, 14, {{"data_out", 0x8000}, {"address_unit", 0x100A}}},
        {pcindex_disp, 1, 16, {{"address_unit", 0x11084}, {"pc", 0x1002}, {"bus_address", 0x1004}}},
        {pcindex_disp, 2, 4, {{"bus_address", 0x11084}, {"alu_result", 0x0020}, {"access_status", 0x12}}},
        {pcindex_disp, 4, 8, {{"address_unit", 0x3020}, {"pc", 0x1006}, {"sr", 0x2718}, {"bus_address", 0x1006}}},
        {imm_disp, 3, 6, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x3020}, {"data_in", 0x0020},
                          {"temp_data", 0x80020000}, {"sr", 0x2717}}},
        {imm_disp, 4, 8, {{"data_out", 0x8002}, {"alu_operand", 0x8002}, {"sr", 0x271B}, {"address_unit", 0x3022},
                          {"data_in", 0x0020}}},
        {imm_disp, 5, 10, {{"ir", 0x4E71}, {"data_out", 0x0000}, {"address_unit", 0x100A}, {"sr", 0x2714}}},
        {imm_disp, 6, 12, {{"pc", 0x100A}, {"sr", 0x2718}, {"address_unit", 0x100C}}},
        // d8(An,Xn) after a register or immediate source: the next opcode into both prefetch
        // and data_in.
        {dn_index, 1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3044}, {"sr", 0x2717}}},
        {dn_index, 2, 4, {{"data_in", 0x4E71}, {"prefetch", 0x4E71}, {"bus_address", 0x3044}, {"data_out", 0x8001},
                          {"alu_operand", 0x8001}, {"address_unit", 0x3046}, {"sr", 0x271B}}},
        {dn_index, 3, 6, {{"ir", 0x4E71}, {"data_out", 0x0000}, {"address_unit", 0x1006}, {"sr", 0x2714}}},
        {dn_index, 4, 8, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"sr", 0x2718}}},
        {dn_index_l, 1, 10, {{"address_unit", 0x13044}}},
        // After a memory source: the index word waits in alu_result and prefetch, the next
        // opcode goes to prefetch alone.
        {ind_index_l, 1, 2, {{"alu_result", 0x2840}, {"prefetch", 0x2840}}},
        {ind_index_l, 2, 4, {{"address_unit", 0x1004}}},
        {ind_index_l, 3, 14, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x13044}, {"sr", 0x2718},
                              {"alu_result", 0x8000}, {"data_in", 0x8000}}},
        {ind_index_l, 4, 8, {{"bus_address", 0x13044}, {"data_out", 0x0001}, {"temp_address", 0x00008000},
                             {"address_unit", 0x13046}, {"sr", 0x2710}, {"prefetch", 0x4E71}, {"data_in", 0x8000}}},
        {ind_index_l, 5, 10, {{"data_out", 0x8000}, {"address_unit", 0x1006}}},
        {ind_index_l, 6, 12, {{"ir", 0x4E71}, {"pc", 0x1006}}},
        // Two index words: the destination's long pair first, the source's after it.
        {index_l_index, 1, 18, {{"address_unit", 0x12014}, {"prefetch", 0x2810}, {"bus_data", 0x2040}}},
        {index_l_index, 2, 4, {{"alu_result", 0x2040}, {"bus_address", 0x12014}}},
        {index_l_index, 4, 8, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x3044}}},
        {index_index_l, 1, 2, {{"address_unit", 0x2014}}},
        {index_index_l, 4, 16, {{"address_unit", 0x13044}, {"pc", 0x1006}}},
        {imm_index, 2, 4, {{"pc", 0x1006}, {"temp_data", 0x80020000}, {"address_unit", 0x1008}}},
        {imm_index, 3, 6, {{"pc", 0x1008}, {"bus_address", 0x1008}, {"address_unit", 0x3044}, {"data_in", 0x2040},
                           {"sr", 0x2717}}},
        {imm_index, 4, 8, {{"data_in", 0x4E71}, {"prefetch", 0x4E71}, {"data_out", 0x8002}, {"sr", 0x271B},
                           {"address_unit", 0x3046}}},
        // abs.w: the low word to temp_address and the low stage before the fetch of the next
        // opcode (into prefetch alone), the high stage before the first write; a register
        // source's high word never passes alu_operand.
        {dn_absw, 1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0x00008000},
                         {"address_unit", 0xFFFFC000}, {"sr", 0x2718}, {"alu_result", 0x8000}, {"alu_flags", 0x18},
                         {"data_in", 0xC000}}},
        {dn_absw, 2, 4, {{"bus_address", 0xFFFFC000}, {"data_out", 0x0001}, {"address_unit", 0xFFFFC002}, {"sr", 0x2710},
                         {"alu_result", 0x0001}, {"alu_flags", 0x10}, {"prefetch", 0x4E71}, {"data_in", 0xC000},
                         {"alu_operand", 0}}},
        {dn_absw, 3, 6, {{"bus_address", 0xFFFFC002}, {"data_out", 0x8000}, {"address_unit", 0x1006}}},
        {dn_absw, 4, 8, {{"pc", 0x1006}, {"ir", 0x4E71}, {"address_unit", 0x1008}}},
        {ind_absw, 2, 4, {{"address_unit", 0x1004}, {"alu_result", 0xC000}}},
        {ind_absw, 3, 6, {{"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0xFFFFC000}, {"sr", 0x2718},
                          {"alu_result", 0x8000}}},
        {ind_absw, 4, 8, {{"bus_address", 0xFFFFC000}, {"data_out", 0x0001}, {"temp_address", 0x00008000},
                          {"address_unit", 0xFFFFC002}, {"sr", 0x2710}, {"data_in", 0x8000}, {"prefetch", 0x4E71}}},
        {ind_absw, 5, 10, {{"data_out", 0x8000}, {"address_unit", 0x1006}}},
        // The abs.l source's address stays in temp_address until the low word replaces its low half.
        {absl_absw, 2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0x00012000},
                           {"address_unit", 0x12000}}},
        {absl_absw, 5, 10, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0xFFFFC000},
                            {"temp_address", 0x00012000}, {"sr", 0x2718}}},
        {absl_absw, 6, 12, {{"temp_address", 0x00018000}, {"address_unit", 0xFFFFC002}, {"data_out", 0x0001}}},
        {index_l_absw, 1, 16, {{"address_unit", 0x12014}, {"pc", 0x1002}}},
        {index_l_absw, 2, 4, {{"alu_result", 0xC000}, {"bus_address", 0x12014}}},
        {imm_absw, 3, 6, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"temp_address", 0x00000040},
                          {"address_unit", 0xFFFFC000}, {"sr", 0x2710}, {"alu_result", 0x0040}}},
        {imm_absw, 4, 8, {{"data_out", 0x8002}, {"sr", 0x2718}, {"address_unit", 0xFFFFC002}}},
        {imm_absw, 5, 10, {{"data_out", 0x0040}, {"address_unit", 0x100A}}},
        // abs.l after a register or immediate source: H in temp_address's high half, the low
        // word in its low half and the low stage before the fetch of the next opcode; all 32
        // address bits stay in address_unit and bus_address.
        {dn_absl, 1, 2, {{"bus_address", 0x1004}, {"temp_address", 0xAB000000}, {"address_unit", 0x1006}, {"sr", 0x2717},
                         {"prefetch", 0xAB00}, {"data_in", 0xAB00}}},
        {dn_absl, 2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0xAB008000},
                         {"address_unit", 0xAB004000}, {"sr", 0x2718}, {"data_in", 0x4000}, {"prefetch", 0xAB00}}},
        {dn_absl, 3, 6, {{"bus_address", 0xAB004000}, {"data_out", 0x0001}, {"address_unit", 0xAB004002}, {"sr", 0x2710},
                         {"prefetch", 0x4E71}, {"data_in", 0x4000}}},
        {dn_absl, 4, 8, {{"bus_address", 0xAB004002}, {"data_out", 0x8000}, {"address_unit", 0x1008}}},
        {dn_absl, 5, 10, {{"pc", 0x1008}, {"ir", 0x4E71}, {"address_unit", 0x100A}}},
        // After a memory source: no flag stage before L's fetch (alu_result takes the high
        // word), the low stage before the first write and the high stage before the second,
        // then the next opcode into both prefetch and data_in.
        {ind_absl, 1, 2, {{"alu_result", 0xAB00}}},
        {ind_absl, 2, 4, {{"address_unit", 0x1004}, {"alu_operand", 0x0001}, {"alu_ext", 0x0001}}},
        {ind_absl, 3, 6, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0xAB008000}, {"alu_result", 0x0001},
                          {"sr", 0x2717}, {"data_in", 0x8000}, {"prefetch", 0xAB00}}},
        {ind_absl, 4, 8, {{"bus_address", 0xAB004000}, {"data_out", 0x0001}, {"address_unit", 0xAB004002},
                          {"sr", 0x2718}, {"alu_result", 0x8000}, {"alu_flags", 0x18}, {"data_in", 0x4000},
                          {"prefetch", 0xAB00}}},
        {ind_absl, 5, 10, {{"bus_address", 0xAB004002}, {"data_out", 0x8000}, {"address_unit", 0x1006}, {"sr", 0x2710},
                           {"alu_result", 0x0001}}},
        {ind_absl, 6, 12, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"prefetch", 0xAB00},
                           {"bus_data", 0x4E71}}},
        {ind_absl, 7, 14, {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71},
                           {"pc", 0x1008}, {"address_unit", 0x100A}, {"bus_address", 0x1008}}},
        {ind_absl, 0, 0, {{"sr", 0x2710}, {"alu_flags", 0x10}, {"alu_result", 0x0001}}},
        {index_l_absl, 1, 18, {{"address_unit", 0x12014}}},
        {index_l_absl, 4, 8, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0xAB008000},
                              {"alu_result", 0x0001}}},
        {imm_absl, 3, 6, {{"bus_address", 0x1008}, {"temp_address", 0xAB000000}, {"address_unit", 0x100A}}},
        {imm_absl, 4, 8, {{"bus_address", 0x100A}, {"pc", 0x100A}, {"temp_address", 0xAB000040},
                          {"address_unit", 0xAB004000}, {"sr", 0x2710}}},
        {imm_absl, 5, 10, {{"data_out", 0x8002}, {"sr", 0x2718}, {"address_unit", 0xAB004002}}},
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

// An odd destination: the high word's write takes the address error (4 more cycles, nothing
// stored), and the state finds pc, sr and the queue as the steps before that write left them:
// sr after the first high stage for a register or immediate source to d16(An) or d8(An,Xn),
// the low stage alone for a memory source to (An), (An)+ and abs.l, the final flags wherever
// both stages come before the first write; -(An) has closed and faults at its low word. Fixtures
// as in the latch table.
TEST(MOVE_l_Latches, AnOddDestinationLeavesTheStateItsSteps) {
    struct row {
        vector_case v;
        int cycles;
        uint32_t fault;
        std::vector<latch_value> latches;
    };
    const row rows[] = {
        {at("move.l d0,(a1)", {0x2280}, {{9, 0x3001}}), 8, 0x3001,
         {{"pc", 0x1004}, {"sr", 0x2717}, {"ir", 0x2280}, {"prefetch", 0x4E71}}},
        {at("move.l (a0),(a1)+", {0x22D0}, {{9, 0x3001}}), 16, 0x3001,
         {{"pc", 0x1004}, {"sr", 0x2718}, {"ir", 0x22D0}, {"a1", 0x3001}}},
        {at("move.l d0,-(a1)", {0x2300}, {{9, 0x3003}}), 12, 0x3001,
         {{"pc", 0x1004}, {"sr", 0x2718}, {"ir", 0x4E71}, {"prefetch", 0x5A5A}, {"a1", 0x3003}}},
        {at("move.l d0,d16(a1)", {0x2340, 0x0021}), 12, 0x3021,
         {{"pc", 0x1004}, {"sr", 0x271B}, {"address_unit", 0x3023}, {"prefetch", 0x4E71}}},
        {at("move.l (a0),d16(a1)", {0x2350, 0x0021}), 20, 0x3021, {{"pc", 0x1004}, {"sr", 0x2710}}},
        {at("move.l d8(pc,d2.l),d16(a1)", {0x237B, 0x287E, 0x0021}), 26, 0x3021, {{"pc", 0x1006}, {"sr", 0x2710}}},
        {at("move.l #imm,d16(a1)", {0x237C, 0x8002, 0x0000, 0x0021}), 20, 0x3021, {{"pc", 0x1008}, {"sr", 0x271B}}},
        {at("move.l d0,d8(a1,d2.w)", {0x2380, 0x2041}), 14, 0x3045,
         {{"pc", 0x1004}, {"sr", 0x271B}, {"data_in", 0x4E71}}},
        {at("move.l (a0),d8(a1,d2.w)", {0x2390, 0x2041}), 22, 0x3045, {{"pc", 0x1004}, {"sr", 0x2710}}},
        {at("move.l d8(a0,d2.l),d8(a1,d2.w)", {0x23B0, 0x2810, 0x2041}), 28, 0x3045, {{"pc", 0x1006}, {"sr", 0x2710}}},
        {at("move.l #imm,d8(a1,d2.w)", {0x23BC, 0x8002, 0x0000, 0x2041}), 22, 0x3045,
         {{"pc", 0x1008}, {"sr", 0x271B}, {"data_in", 0x4E71}}},
        {at("move.l d3,abs.w", {0x21C3, 0xC001}), 12, 0xFFFFC001,
         {{"pc", 0x1004}, {"sr", 0x2710}, {"prefetch", 0x4E71}}},
        {at("move.l (a0),abs.w", {0x21D0, 0xC001}), 20, 0xFFFFC001, {{"pc", 0x1004}, {"sr", 0x2710}}},
        {at("move.l d3,abs.l", {0x23C3, 0xAB00, 0x4001}), 16, 0xAB004001,
         {{"pc", 0x1006}, {"sr", 0x2710}, {"prefetch", 0x4E71}}},
        {at("move.l (a0),abs.l", {0x23D0, 0xAB00, 0x4001}), 20, 0xAB004001,
         {{"pc", 0x1004}, {"sr", 0x2718}, {"prefetch", 0xAB00}, {"address_unit", 0xAB004003}}},
        {at("move.l #imm,abs.l", {0x23FC, 0x8002, 0x0040, 0xAB00, 0x4001}), 24, 0xAB004001,
         {{"pc", 0x100A}, {"sr", 0x2718}, {"prefetch", 0x4E71}}},
    };
    for (const row& r : rows) {
        auto cpu = prepare(shared().bus, *shared().pristine, r.v);
        cpu->icount = 1000;
        start_form(*cpu, cpu->form);
        EXPECT_EQ(cpu->form, form_state_address_error) << r.v.name;
        EXPECT_EQ(1000 - cpu->icount, r.cycles) << r.v.name;
        EXPECT_EQ(cpu->bus_address, r.fault) << r.v.name;
        EXPECT_EQ(cpu->access_status, 0x01) << r.v.name;
        EXPECT_EQ(cpu->decoded_opcode, r.v.initial.prefetch[0]) << r.v.name;
        EXPECT_EQ(check_fields(*cpu, r.latches), "") << r.v.name;
    }
}

}  // namespace

}  // namespace arcade_runtime
