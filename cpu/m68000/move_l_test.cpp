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

#include "cpu/m68000/test_rig.h"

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
            (cpu.get()->*m68000_device::start_handlers[cpu->form])();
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
        (cpu.get()->*m68000_device::start_handlers[cpu->form])();
        while (cpu->step && cpu->step != c.stop_step) {
            cpu->icount = 1;
            (cpu.get()->*m68000_device::resume_handlers[cpu->form])();
        }
        ASSERT_EQ(cpu->step, c.stop_step) << v.name;
        cpu->interrupt_form = request;
        cpu->icount = 1000;
        (cpu.get()->*m68000_device::resume_handlers[cpu->form])();
        EXPECT_EQ(cpu->step, 0) << v.name;
        EXPECT_EQ(cpu->pending_form, c.taken ? request : 0u) << v.name << " stopped at step " << c.stop_step;
    }
}
