// NEGX, NEG, CLR, MOVE from SR and CHK beyond what the public vectors reach: several forms
// appear there only with an address error (negx.w abs.l, neg.w abs.w, neg.l abs.l) and CHK
// misses one outcome or another in most modes. Every form is run here from an access-level
// model, straight and with every kind of suspension, on both index paths, in user and
// supervisor mode; then what the vectors cannot show: the alu_flags a form leaves, where the
// interrupt sample falls, and what a stop inside a form leaves half done.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;
using namespace m68k_test::modes;

enum op { NEGX, NEG, CLR, MOVE_SR, CHK };
const char* const op_names[] = {"negx", "neg", "clr", "move_sr", "chk"};

struct shape {
    op operation;
    unsigned size;  // operand bytes
    mode m;
    bool long_index;
    bool user;
    unsigned seed;
    enum { pass, trap_after_4, trap_after_6 } chk = pass;
};

std::string describe(const shape& s) {
    const char* const outcome[] = {" pass", " trap after n4", " trap after n6"};
    return std::string(op_names[s.operation]) + "." + "?bw?l"[s.size] + " " + mode_names[s.m] +
           (s.m == INDEX || s.m == PCINDEX ? (s.long_index ? " Xn.l" : " Xn.w") : "") +
           (s.operation == CHK ? outcome[s.chk] : "") + (s.user ? " user" : " super") + " seed " +
           std::to_string(s.seed);
}

struct built {
    vector_case v;
    uint16_t alu_flags;  // what the form leaves there
};

const uint16_t words[] = {0x0000, 0x8000, 0x0001, 0xFFFF, 0x7FFE, 0x0080, 0x00FF, 0xFF00};

// The instruction and what it must do, from the 68000's rules for these instructions:
// extension words first (n2 ahead of -(An) and the indexed modes), the operand read (a long
// one high word first), the closing fetch, then the result written (a long one low word
// first); CHK reads its bound, spends n4, n2 more unless b - c is negative or overflows, and
// either closes or stacks PC low, SR, PC high and continues at vector 6.
built build(const shape& s) {
    const unsigned rn = s.seed % 8;
    model m(describe(s), s.user);
    auto& regs = m.regs;
    for (unsigned n = 0; n < 8; ++n)
        regs[n] = uint32_t(0x0010 + n) << 16 | uint16_t(words[(n + s.seed) % 8] & ~1u);
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((n + 3 * s.seed) % 8);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    // A byte operand sits at an odd address every other seed.
    const bool odd_byte = s.size == 1 && (s.seed & 1);
    if (odd_byte && (s.m == IND || s.m == POSTINC || s.m == PREDEC)) m.areg(rn) |= 1;
    uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed * 7 % 32));

    const uint32_t A = model::origin;
    const unsigned dc = (s.seed * 3 + 1) % 8;  // CHK's register
    const uint16_t base[] = {0x4000, 0x4400, 0x4200, 0x40C0, 0x4180};
    uint16_t opcode = uint16_t(base[s.operation] | mode_field(s.m) << 3 | reg_field(s.m, rn));
    if (s.operation <= CLR) opcode |= uint16_t((s.size == 1 ? 0 : s.size == 2 ? 1 : 2) << 6);
    if (s.operation == CHK) opcode |= uint16_t(dc << 9);
    std::vector<uint16_t>& prog = m.prog;
    prog = {opcode};
    const uint16_t index = uint16_t(((s.seed * 5 + 2) % 16) << 12 | (s.long_index ? 0x800 : 0) |
                                    (s.seed & 2 ? 0xF0 : 0x20) | odd_byte);
    switch (s.m) {
        case DISP:
            prog.push_back(uint16_t((s.seed & 2 ? 0xFFF0 : 0x0010) | odd_byte));
            break;
        case INDEX:
        case PCINDEX:
            prog.push_back(index);
            break;
        case ABSW:
            prog.push_back(uint16_t((s.seed & 2 ? 0x8100 : 0x7F00) | odd_byte));
            break;
        case ABSL:
            prog.push_back(s.seed & 2 ? 0xFF34 : 0x0034);
            prog.push_back(uint16_t(0x5670 | odd_byte));
            break;
        case PCDISP:
            prog.push_back(0x0100);
            break;
        case IMM:
            prog.push_back(0);
            break;  // the bound, set below
        default:
            break;
    }
    const size_t ext_words = prog.size() - 1;
    const uint32_t next = A + 2 * uint32_t(1 + ext_words);

    // The operand (or CHK's register c and bound b), placed before the start state is taken.
    const uint32_t top = 1u << (8 * s.size - 1), mask = top * 2 - 1;
    const uint32_t operand = (s.size == 4 ? uint32_t(words[(s.seed * 3) % 8]) << 16 | words[(s.seed + 6) % 8]
                                          : words[(s.seed * 3 + 1) % 8]) &
                             mask;
    const uint16_t chk_c[3][2] = {{0, 5}, {6, 0x8000}, {0xFFFF, 0xFFF0}};
    const uint16_t chk_b[3][2] = {{0, 5}, {5, 0x7FFF}, {5, 0x0100}};
    uint16_t c = chk_c[s.chk][s.seed & 1], bound = chk_b[s.chk][s.seed & 1];
    if (s.operation == CHK) {
        regs[dc] = (regs[dc] & 0xFFFF0000) | c;
        if (s.m == DN && rn == dc) bound = c;  // the register checked against itself
        if (s.m == DN) regs[rn] = (regs[rn] & 0xFFFF0000) | bound;
        if (s.m == IMM) prog[1] = bound;
    } else if (s.m == DN) {
        regs[rn] = (regs[rn] & ~mask) | operand;
    }

    built b;
    vector_case& v = m.v;
    cpu_state& in = v.initial;
    m.registers_to(in);
    in.sr = sr;
    m.place_program();

    const int data_fc = m.data_fc(), program_fc = m.program_fc();
    auto access = [&](const char* kind, int fc, uint32_t address, bool word, uint16_t data) {
        if (word)
            m.word(kind, fc, address, data);
        else
            m.byte(kind, fc, address, uint8_t(data));
    };

    // Effective address; a long operand steps (An)+ only after its first word, further down.
    const unsigned step = s.size == 1 && rn == 7 ? 2 : s.size;
    uint32_t ea = m.operand_address(s.m, rn, s.m == POSTINC && s.size == 4 ? 0 : step);
    ea &= 0xFFFFFF;
    for (size_t i = 0; i < ext_words; ++i) m.fetch();
    uint16_t alu_flags = sr & 0x1F;
    // Where the case continues, and the two words it has prefetched there.
    uint32_t end_pc = next + 4;
    uint16_t end_words[2] = {model::next_opcode, model::after_next};

    if (s.operation == CHK) {
        if (s.m != DN && s.m != IMM) {
            put(in.ram, ea, 2, bound);
            access("r", s.m == PCDISP || s.m == PCINDEX ? program_fc : data_fc, ea, true, bound);
        }
        sr = uint16_t((sr & 0xFFF0) | (c & 0x8000 ? 0x08 : 0) | (c ? 0 : 0x04));
        alu_flags = sr & 0x1F;
        const uint16_t diff = uint16_t(bound - c);
        const bool n_or_v = (diff | ((bound ^ c) & (bound ^ diff))) & 0x8000;
        if (!n_or_v && !(c & 0x8000)) {
            m.idle(6);
            m.fetch();
        } else {
            m.idle(n_or_v ? 8 : 10);
            const uint32_t ssp = regs[16], V = 0x00003000, R = next;
            const uint16_t saved = sr;
            sr = uint16_t((sr & 0x5FFF) | 0x2000);
            access("w", 5, ssp - 2, true, uint16_t(R));
            access("w", 5, ssp - 6, true, saved);
            access("w", 5, ssp - 4, true, uint16_t(R >> 16));
            put(in.ram, 0x18, 4, V);
            put(in.ram, V, 4, 0x70014E75);
            access("r", 5, 0x18, true, uint16_t(V >> 16));
            access("r", 5, 0x1A, true, uint16_t(V));
            access("r", 6, V, true, 0x7001);
            m.idle(2);
            access("r", 6, V + 2, true, 0x4E75);
            regs[16] = ssp - 6;
            put(v.final.ram, ssp - 6, 2, saved);
            put(v.final.ram, ssp - 4, 4, R);
            end_pc = V + 4;
            end_words[0] = 0x7001;
            end_words[1] = 0x4E75;
        }
    } else {
        // The result; the high stage of a long one leaves its own flags in alu_flags.
        auto negate_flags = [](uint32_t value, uint32_t borrow, uint32_t sign) {
            const uint32_t r = (0u - value - borrow) & (sign * 2 - 1);
            return uint16_t((value + borrow ? 0x11 : 0) | (r & sign ? 0x08 : 0) | (r ? 0 : 0x04) |
                            (value & r & sign ? 0x02 : 0));
        };
        uint32_t r = 0;
        if (s.operation == NEGX || s.operation == NEG) {
            const uint32_t borrow = s.operation == NEGX ? (sr >> 4) & 1 : 0;
            r = (0u - operand - borrow) & mask;
            const bool z = r == 0 && (s.operation == NEG || (sr & 0x04));
            sr = uint16_t((sr & 0xFFE0) | (operand + borrow ? 0x11 : 0) | (r & top ? 0x08 : 0) |
                          (z ? 0x04 : 0) | (operand & r & top ? 0x02 : 0));
            alu_flags = s.size == 4 ? negate_flags(operand >> 16, (operand & 0xFFFF) + borrow != 0, 0x8000)
                                    : negate_flags(operand, borrow, top);
        } else if (s.operation == CLR) {
            sr = uint16_t((sr & 0xFFF0) | 0x04);
            alu_flags = uint16_t((sr & 0x10) | 0x04);
        } else {
            r = sr;
            if (s.m != DN) alu_flags = uint16_t((sr & 0x10) | (sr & 0x8000 ? 0x08 : 0) | (sr ? 0 : 0x04));
        }
        if (s.m == DN) {
            m.fetch();
            if (s.size == 4 || s.operation == MOVE_SR) m.idle(2);
            const uint32_t result_mask = s.operation == MOVE_SR ? 0xFFFF : mask;
            regs[rn] = (regs[rn] & ~result_mask) | r;
        } else {
            const unsigned size = s.operation == MOVE_SR ? 2 : s.size;
            const uint32_t in_ram = s.operation == MOVE_SR ? 0xA55A : operand;
            put(in.ram, ea, size, in_ram);
            if (size == 4) {
                access("r", data_fc, ea, true, uint16_t(in_ram >> 16));
                if (s.m == POSTINC) m.areg(rn) += 4;
                access("r", data_fc, ea + 2, true, uint16_t(in_ram));
                m.fetch();
                access("w", data_fc, ea + 2, true, uint16_t(r));
                access("w", data_fc, ea, true, uint16_t(r >> 16));
            } else {
                access("r", data_fc, ea, size == 2, uint16_t(in_ram));
                m.fetch();
                access("w", data_fc, ea, size == 2, uint16_t(r));
            }
            put(v.final.ram, ea, size, r);
        }
    }

    cpu_state& out = v.final;
    m.registers_to(out);
    out.sr = sr;
    b.v = m.finish(end_pc, end_words[0], end_words[1]);
    b.alu_flags = alu_flags;
    return b;
}

rig& shared() {
    static rig r;
    return r;
}

const mode alterable[] = {DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL};
const mode chk_modes[] = {DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX, IMM};

// Every shape of the family: each operation, size and mode on both index paths, CHK with each
// outcome, over seeds that give every register, both byte lanes and both privilege states.
std::vector<shape> every_shape() {
    std::vector<shape> out;
    const struct {
        op o;
        unsigned size;
    } sized[] = {{NEGX, 1}, {NEGX, 2}, {NEGX, 4}, {NEG, 1}, {NEG, 2},
                 {NEG, 4},  {CLR, 1},  {CLR, 2},  {CLR, 4}, {MOVE_SR, 2}};
    for (const auto& z : sized)
        for (mode m : alterable)
            for (int paths = 0; paths < (m == INDEX ? 2 : 1); ++paths)
                for (unsigned seed = 0; seed < 8; ++seed)
                    out.push_back({z.o, z.size, m, bool(paths), bool(seed & 4), seed});
    for (mode m : chk_modes)
        for (int paths = 0; paths < (m == INDEX || m == PCINDEX ? 2 : 1); ++paths)
            for (int outcome = 0; outcome < 3; ++outcome)
                for (unsigned seed = 0; seed < 4; ++seed) {
                    shape s{CHK, 2, m, bool(paths), bool(seed & 2), seed * 2 + unsigned(outcome)};
                    s.chk = decltype(s.chk)(outcome);
                    out.push_back(s);
                }
    return out;
}

TEST(Line4A, EveryFormMatchesTheModelStraightAndSuspended) {
    for (const shape& s : every_shape()) {
        const built b = build(s);
        ASSERT_NE(shared().pristine->decode_table[b.v.initial.prefetch[0]], form_state_illegal) << b.v.name;
        const std::string diff = check_suspended(shared().bus, *shared().pristine, b.v);
        EXPECT_TRUE(diff.empty()) << b.v.name << ": " << diff;
    }
}

// alu_flags outlives the instruction and the vectors do not carry it.
TEST(Line4A, LeavesTheDocumentedAluFlags) {
    auto& bus = shared().bus;
    for (const shape& s : every_shape()) {
        const built b = build(s);
        auto c = prepare(bus, *shared().pristine, b.v);
        ASSERT_TRUE(run_instruction(c, bus, {}).finished) << b.v.name;
        EXPECT_EQ(c->alu_flags, b.alu_flags) << b.v.name;
    }
}

// The sample falls right before the last access, or after it in the forms whose register
// write and internal cycles follow the closing fetch: a request raised while the form is
// stopped behind an earlier access is taken at this instruction's end, one raised behind a
// later access waits.
TEST(Line4A, SamplesInterruptsWhereEachFormPutsIt) {
    auto& bus = shared().bus;
    for (const shape& s : every_shape()) {
        if (s.seed > 1) continue;
        const built b = build(s);
        // Unmaskable: the CHK trap's own update keeps it.
        const stops run = stop_behind_each_access(bus, *shared().pristine, b.v,
                                                  [](m68000_device& c) { c.set_interrupt_line(7, true); });
        ASSERT_TRUE(run.finished) << b.v.name;
        const bool after_last = s.m == DN && (s.size == 4 || s.operation == MOVE_SR);
        const size_t sample_before = after_last ? run.log.size() : run.log.size() - 1;
        for (size_t k = 0; k < run.at.size(); ++k) {
            ASSERT_NE(run.at[k].step, 0) << b.v.name << " did not stop behind access " << k;
            // Past the sample the request waits, and the instruction simply ends.
            const uint16_t want = k < sample_before ? uint16_t(4) : end_marker;
            EXPECT_EQ(run.at[k].resumed, want) << b.v.name << ", request behind access " << k;
        }
    }
}

// What a stop leaves half done, for a save taken there: the long register forms have the low
// word and the flags but not yet the high word, a long memory form shows the low stage's
// flags, LEA abs.l has Ad's new high half only.
TEST(Line4A, AStopInsideAFormLeavesTheDocumentedHalf) {
    auto& bus = shared().bus;
    struct row {
        const char* what;
        uint16_t opcode, ext0, ext1;
        uint32_t d0, a0;
        uint16_t sr, operand_hi, operand_lo;
        int stop_behind;  // access index
        uint32_t want_d0, want_a0;
        uint16_t want_sr;
    } rows[] = {
        {"neg.l D0", 0x4480, 0x4E71, 0x5A5A, 0x00010001, 0x00200000, 0x2700, 0, 0, 0, 0x0001FFFF, 0x00200000,
         0x2719},
        {"negx.l D0", 0x4080, 0x4E71, 0x5A5A, 0xFFFF0000, 0x00200000, 0x2714, 0, 0, 0, 0xFFFFFFFF, 0x00200000,
         0x2711},
        {"clr.l D0", 0x4280, 0x4E71, 0x5A5A, 0x12345678, 0x00200000, 0x2703, 0, 0, 0, 0x12340000, 0x00200000,
         0x2704},
        {"neg.l (A0)", 0x4490, 0x4E71, 0x5A5A, 0, 0x00200000, 0x2700, 0x0001, 0x0000, 2, 0, 0x00200000,
         0x2704},
        {"lea abs.l,A0", 0x41F9, 0x0012, 0x3456, 0, 0x00200000, 0x2700, 0, 0, 0, 0, 0x00120000, 0x2700},
    };
    for (const row& r : rows) {
        vector_case v;
        v.name = r.what;
        v.initial = {};
        v.initial.d[0] = r.d0;
        v.initial.a[0] = r.a0;
        v.initial.ssp = 0x00290100;
        v.initial.sr = r.sr;
        v.initial.pc = 0x1004;
        v.initial.prefetch[0] = r.opcode;
        v.initial.prefetch[1] = r.ext0;
        v.initial.ram = {{0x1004, uint8_t(r.ext1 >> 8)},         {0x1005, uint8_t(r.ext1)},
                         {r.a0, uint8_t(r.operand_hi >> 8)},     {r.a0 + 1, uint8_t(r.operand_hi)},
                         {r.a0 + 2, uint8_t(r.operand_lo >> 8)}, {r.a0 + 3, uint8_t(r.operand_lo)}};
        v.final.prefetch[0] = 0x7777;  // never reached
        auto c = prepare(bus, *shared().pristine, v);
        c->icount = 4 * (r.stop_behind + 1);
        start_form(*c, c->form);
        EXPECT_EQ(c->step, 2 * (r.stop_behind + 1)) << r.what;
        EXPECT_EQ(c->regs[0], r.want_d0) << r.what;
        EXPECT_EQ(c->regs[8], r.want_a0) << r.what;
        EXPECT_EQ(c->sr, r.want_sr) << r.what;
    }
}

// Indexed LEA keeps the displacement byte's N and Z in alu_flags and changes no flag of SR;
// the other forms leave alu_flags alone.
TEST(Line4A, LeaTouchesAluFlagsOnlyWhenIndexed) {
    auto& bus = shared().bus;
    const struct {
        uint16_t opcode, ext;
        uint16_t want;
    } rows[] = {{0x41F0, 0x0080, 0x08}, {0x41F0, 0x0000, 0x04}, {0x41FB, 0x1801, 0x00},
                {0x41E8, 0x0080, 0x1F}, {0x41D0, 0x4E71, 0x1F}, {0x41F8, 0x8000, 0x1F}};
    for (const auto& r : rows) {
        vector_case v;
        v.name = "lea";
        v.initial = {};
        v.initial.a[0] = 0x00200000;
        v.initial.ssp = 0x00290100;
        v.initial.sr = 0x271F;
        v.initial.pc = 0x1004;
        v.initial.prefetch[0] = r.opcode;
        v.initial.prefetch[1] = r.ext;
        v.initial.ram = {{0x1004, 0x4E}, {0x1005, 0x71}, {0x1006, 0x4E}, {0x1007, 0x71}};
        v.final.prefetch[0] = 0x4E71;
        auto c = prepare(bus, *shared().pristine, v);
        ASSERT_TRUE(run_instruction(c, bus, {}).finished) << std::hex << r.opcode;
        EXPECT_EQ(c->alu_flags, r.want) << std::hex << r.opcode << " " << r.ext;
        EXPECT_EQ(c->sr, 0x271F) << std::hex << r.opcode;
    }
}

// CHK's trap, stopped behind each access: the bound's address stays in temp_address until the
// third frame write takes the vector offset, which opcode_constant has held since the second;
// the vector's high word then joins it in the high half and the low word never replaces it.
// Also the step each path records: the trap's accesses come between the bound and the closing
// fetch, whose steps both paths share; the long-index fetch takes the pair above all of them.
TEST(Line4A, ChkStopsLeaveTheTrapsLatchesAndSteps) {
    const uint32_t ssp = 0x00290100, ea = 0x2000;
    const auto with_vector = [](fixture f) {
        f.memory.insert(f.memory.end(),
                        {{0x18, 0x0001}, {0x1A, 0x3000}, {0x13000, 0x4E71}, {0x13002, 0x5A5A}});
        return f;
    };
    const fixture trap = with_vector({{0x4190}, {{0, 6}, {8, ea}}, {{ea, 5}}});  // chk.w (a0),d0: 6 > 5
    struct latch_row {
        size_t k;  // the access stopped behind, counted from 1 in the order they are made
        std::vector<std::pair<const char*, uint32_t>> want;
    };
    const latch_row latches[] = {
        {1, {{"bus_address", ea}, {"temp_address", ea}, {"sr", 0x2700}}},
        {2, {{"pc", 0x1002}, {"address_unit", ssp - 6}, {"alu_result", 0x2700}, {"temp_address", ea},
             {"ssp", ssp}, {"alu_operand", 6}, {"alu_flags", 0x00}}},
        {3, {{"opcode_constant", 0x18}, {"alu_result", 0x0000}, {"address_unit", ssp - 4}, {"ssp", ssp - 6}}},
        {4, {{"temp_address", 0x18}}},
        {5, {{"pc", 0x18}, {"bus_address", 0x18}}},
        {6, {{"temp_address", 0x00010018}}},
        {7, {{"bus_address", 0x00013000}, {"temp_address", 0x00010018}}},
        {8, {{"pc", 0x00013002}, {"temp_address", 0x00010018}, {"alu_flags", 0x00}, {"alu_operand", 6}}},
    };
    auto& bus = shared().bus;
    const vector_case tv = small_case("chk.w (a0),d0 trap", trap);
    for (const latch_row& r : latches) {
        const auto c = stop_behind_access(bus, *shared().pristine, tv, r.k - 1, false);
        ASSERT_TRUE(c) << "no access " << r.k;
        const std::string diff = check_fields(*c, r.want);
        EXPECT_TRUE(diff.empty()) << "behind access " << r.k << ": " << diff;
    }

    struct step_row {
        const char* what;
        fixture f;
        std::vector<uint16_t> steps;  // by access, in the order they are made
    };
    const step_row steps[] = {
        {"chk.w (a0),d0 trap", trap, {2, 4, 6, 8, 10, 12, 14, 16}},
        {"chk.w d1,d0 no trap", {{0x4181}, {{0, 5}, {1, 5}}}, {14}},
        {"chk.w #imm,d0 trap", with_vector({{0x41BC, 0xFFFE}, {{0, 0}}}), {2, 4, 6, 8, 10, 12, 14, 16}},
        {"chk.w d8(a0,d1.l),d0 no trap", {{0x41B0, 0x1804}, {{0, 1}, {8, ea}}, {{ea + 4, 5}}}, {20, 4, 18}},
        {"chk.w d8(a0,d1.w),d0 trap", with_vector({{0x41B0, 0x1004}, {{0, 9}, {8, ea}}, {{ea + 4, 5}}}),
         {2, 4, 6, 8, 10, 12, 14, 16, 18}},
    };
    for (const step_row& r : steps) {
        const std::string diff = check_saved_steps(bus, *shared().pristine, small_case(r.what, r.f), r.steps);
        EXPECT_TRUE(diff.empty()) << r.what << ": " << diff;
    }
}

// Every other step-program shape stopped behind each of its accesses: the step saved and the
// latches the steps before it have left. A stop shows the access made and nothing of the step
// after it, so the word read is in bus_data only. Programs sit at 0x1000: P = 0x1002, the next
// opcode 0x4E71 at F - 2 and 0x5A5A at F.
TEST(Line4A, StopsLeaveEachShapesLatchesAndSteps) {
    const auto at = [](const char* what, const fixture& f, unsigned access, uint16_t step,
                       std::vector<latch_value> latches) {
        return latch_stop{small_case(what, f), access, step, std::move(latches)};
    };
    // neg.b (a1) at an odd address, the low lane: 0 - 0x81 = 0x7F, X and C only.
    const fixture neg_b{{0x4411}, {{9, 0x3001}}, {{0x3000, 0x7781}}, 0x2715};
    // negx.w -(a2): 0 - 1 - X = 0xFFFE; pc is P + 2 at the read.
    const fixture negx_w{{0x4062}, {{10, 0x3008}}, {{0x3006, 0x0001}}, 0x2714};
    // negx.l (a3)+ of 0x80000001: the low stage 0xFFFF borrows into the high one, 0x7FFF;
    // a3 steps only behind the first read.
    const fixture negx_l{{0x409B}, {{11, 0x3010}}, {{0x3010, 0x8000}, {0x3012, 0x0001}}, 0x2704};
    // neg.l d8(a0,a1.l) of 0xFFFF8000: the low stage N V X C, the high word 0 with its own Z.
    const fixture neg_l{
        {0x44B0, 0x98FC}, {{8, 0x3000}, {9, 0x00010020}}, {{0x1301C, 0xFFFF}, {0x1301E, 0x8000}}, 0x2704};
    // clr.b d8(a2,d3.w): the word index 0xFFF0 is -16, so ea is the odd 0x2FF5.
    const fixture clr_b{{0x4232, 0x3005}, {{3, 0x7777FFF0}, {10, 0x3000}}, {{0x2FF4, 0x6699}}, 0x2719};
    // negx.b $8101.w, sign-extended: 0 - 0xFE - X = 0x01; pc is P + 2 from the p on.
    const fixture negx_b{{0x4038, 0x8101}, {}, {{0xFF8100, 0x12FE}}, 0x2710};
    const fixture clr_w{{0x4279, 0x0012, 0x3456}, {}, {{0x123456, 0xBEEF}}, 0x270B};
    const fixture neg_w{{0x446D, 0xFFF0}, {{13, 0x3020}}, {{0x3010, 0x0100}}, 0x2704};
    const fixture neg_b_dn{{0x4400}, {{0, 0x12345601}}, {}, 0x2704};
    // negx.l d1 of 0x80000001: the low word 0xFFFF and SR before the closing fetch, 0x7FFF behind.
    const fixture negx_l_dn{{0x4081}, {{1, 0x80000001}}, {}, 0x2704};
    const fixture sr_dn{{0x40C3}, {{3, 0xAAAA5555}}, {}, 0x271F};
    // move.w sr,-(a7) in user mode: the user stack, the word at ea read and not used.
    const fixture sr_predec{{0x40E7}, {}, {{0x002800FE, 0xA55A}}, 0x0715};
    const fixture sr_index{{0x40F1, 0xA810}, {{9, 0x3000}, {10, 0x00010004}}, {{0x13014, 0x1111}}, 0x2704};
    // chk.w d16(pc),d1: the bound 0x50 from program space, c = 0x40 passes.
    const fixture chk_pc{{0x43BA, 0x0100}, {{1, 0x77770040}}, {{0x1102, 0x0050}}, 0x271F};
    // A CHK trap's vector 0x00013000 and the handler's first two words.
    const auto with_vector = [](fixture f) {
        f.memory.insert(f.memory.end(),
                        {{0x18, 0x0001}, {0x1A, 0x3000}, {0x13000, 0x4E71}, {0x13002, 0x5A5A}});
        return f;
    };
    // chk.w #5,d2 in user mode with c = -1: no N or V from b - c, so the trap comes after n6.
    const fixture chk_imm = with_vector({{0x45BC, 0x0005}, {{2, 0x1234FFFF}}, {}, 0x0713});
    const fixture chk_dn{{0x4983}, {{3, 0x00050007}, {4, 0xFFFF0003}}, {}, 0x271B};
    const fixture chk_absl{{0x4BB9, 0x0001, 0x2000}, {{5, 0x12340100}}, {{0x12000, 0x7000}}, 0x2713};
    const fixture lea_ind{{0x45D1}, {{9, 0x12345678}, {10, 0x0BADF00D}}};
    // lea d16(a3),a3 with -0x8000: the old a3 is the base.
    const fixture lea_disp{{0x47EB, 0x8000}, {{11, 0x00123456}}};
    const fixture lea_absw{{0x49F8, 0x8001}, {{12, 0x11111111}}};
    // lea d8(a0,d1.w),a5 with d8 = -128: the sum waits in address_unit across the p.
    const fixture lea_index{{0x4BF0, 0x1080}, {{1, 0x55550100}, {8, 0x3000}, {13, 0xDEADBEEF}}, {}, 0x2715};
    // lea 0(pc,a7.l),a6 in user mode: the user stack pointer, whole, on the base P.
    const fixture lea_pcindex{{0x4DFB, 0xF800}, {{14, 0x01010101}}, {}, 0x0700};
    const fixture lea_absl{{0x43F9, 0x0012, 0x3456}, {{9, 0xAAAABBBB}}};
    const fixture lea_pcdisp{{0x45FA, 0xFFFE}, {{10, 0x5555AAAA}}};
    // clr.l -(a4): lowered by 4 before the first read, pc still P at both reads.
    const fixture clr_l{{0x42A4}, {{12, 0x3028}}, {{0x3024, 0x1234}, {0x3026, 0x5678}}, 0x271B};
    // chk.w -(a0),d0: a word operand, so pc is P + 2 at the read.
    const fixture chk_predec{{0x41A0}, {{0, 0x00000002}, {8, 0x3032}}, {{0x3030, 0x0009}}, 0x2700};
    const std::vector<latch_stop> rows = {
        at("neg.b (a1)", neg_b, 1, 2,
           {{"bus_address", 0x3001}, {"access_status", 0x11}, {"bus_data", 0x7781}, {"pc", 0x1002},
            {"sr", 0x2715}, {"a1", 0x3001}}),
        at("neg.b (a1)", neg_b, 2, 4,
           {{"data_in", 0x7781}, {"alu_flags", 0x11}, {"sr", 0x2711}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4411}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"access_status", 0x12},
            {"prefetch", 0x4E71}}),
        at("neg.b (a1)", neg_b, 3, 6,
           {{"data_out", 0x7F7F}, {"bus_address", 0x3001}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A},
            {"pc", 0x1004}}),
        at("negx.w -(a2)", negx_w, 1, 2,
           {{"a2", 0x3006}, {"pc", 0x1004}, {"bus_address", 0x3006}, {"access_status", 0x11},
            {"bus_data", 0x0001}, {"sr", 0x2714}}),
        at("negx.w -(a2)", negx_w, 2, 4,
           {{"data_in", 0x0001}, {"alu_result", 0xFFFE}, {"alu_flags", 0x19}, {"sr", 0x2719}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4062}, {"pc", 0x1004}, {"bus_address", 0x1004}}),
        at("negx.w -(a2)", negx_w, 3, 6,
           {{"data_out", 0xFFFE}, {"bus_address", 0x3006}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"prefetch", 0x5A5A}, {"a2", 0x3006}}),
        at("negx.l (a3)+", negx_l, 1, 2,
           {{"a3", 0x3010}, {"bus_address", 0x3010}, {"access_status", 0x11}, {"pc", 0x1002},
            {"bus_data", 0x8000}, {"sr", 0x2704}}),
        at("negx.l (a3)+", negx_l, 2, 4,
           {{"alu_operand", 0x8000}, {"data_in", 0x8000}, {"a3", 0x3014}, {"bus_address", 0x3012},
            {"bus_data", 0x0001}, {"pc", 0x1002}, {"sr", 0x2704}}),
        at("negx.l (a3)+", negx_l, 3, 6,
           {{"data_in", 0x0001}, {"alu_result", 0xFFFF}, {"alu_flags", 0x19}, {"sr", 0x2719},
            {"alu_operand", 0x8000}, {"ir", 0x4E71}, {"decoded_opcode", 0x409B}, {"pc", 0x1004},
            {"bus_address", 0x1004}, {"access_status", 0x12}}),
        at("negx.l (a3)+", negx_l, 4, 8,
           {{"data_out", 0xFFFF}, {"alu_result", 0x7FFF}, {"alu_flags", 0x11}, {"sr", 0x2711},
            {"bus_address", 0x3012}, {"access_status", 0x01}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A},
            {"decoded_opcode", 0x409B}}),
        at("negx.l (a3)+", negx_l, 5, 10,
           {{"data_out", 0x7FFF}, {"bus_address", 0x3010}, {"decoded_opcode", 0x4E71},
            {"address_unit", 0x1006}, {"pc", 0x1004}, {"a3", 0x3014}}),
        at("neg.l d8(a0,a1.l)", neg_l, 1, 14,
           {{"bus_address", 0x1004}, {"access_status", 0x12}, {"pc", 0x1002}, {"prefetch", 0x98FC},
            {"bus_data", 0x4E71}, {"sr", 0x2704}}),
        at("neg.l d8(a0,a1.l)", neg_l, 2, 4,
           {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_address", 0x1301C}, {"access_status", 0x11},
            {"pc", 0x1002}}),
        at("neg.l d8(a0,a1.l)", neg_l, 3, 6,
           {{"alu_operand", 0xFFFF}, {"data_in", 0xFFFF}, {"bus_address", 0x1301E}, {"pc", 0x1002}}),
        at("neg.l d8(a0,a1.l)", neg_l, 4, 8,
           {{"data_in", 0x8000}, {"alu_result", 0x8000}, {"alu_flags", 0x1B}, {"sr", 0x271B}, {"ir", 0x4E71},
            {"decoded_opcode", 0x44B0}, {"pc", 0x1006}, {"bus_address", 0x1006}}),
        at("neg.l d8(a0,a1.l)", neg_l, 5, 10,
           {{"data_out", 0x8000}, {"alu_result", 0x0000}, {"alu_flags", 0x15}, {"sr", 0x2711},
            {"bus_address", 0x1301E}, {"access_status", 0x01}, {"prefetch", 0x5A5A},
            {"decoded_opcode", 0x44B0}}),
        at("neg.l d8(a0,a1.l)", neg_l, 6, 12,
           {{"data_out", 0x0000}, {"bus_address", 0x1301C}, {"decoded_opcode", 0x4E71},
            {"address_unit", 0x1008}, {"a0", 0x3000}, {"a1", 0x00010020}}),
        at("clr.b d8(a2,d3.w)", clr_b, 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1002}, {"sr", 0x2719}, {"prefetch", 0x3005}}),
        at("clr.b d8(a2,d3.w)", clr_b, 2, 4,
           {{"bus_address", 0x2FF5}, {"access_status", 0x11}, {"bus_data", 0x6699}, {"prefetch", 0x4E71},
            {"data_in", 0x4E71}, {"pc", 0x1002}}),
        at("clr.b d8(a2,d3.w)", clr_b, 3, 6,
           {{"data_in", 0x6699}, {"alu_flags", 0x14}, {"alu_result", 0}, {"sr", 0x2714}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4232}, {"pc", 0x1006}, {"bus_address", 0x1006}}),
        at("clr.b d8(a2,d3.w)", clr_b, 4, 8,
           {{"data_out", 0x0000}, {"bus_address", 0x2FF5}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1008}, {"prefetch", 0x5A5A}}),
        at("negx.b abs.w", negx_b, 1, 2,
           {{"pc", 0x1004}, {"bus_address", 0x1004}, {"access_status", 0x12}, {"sr", 0x2710}}),
        at("negx.b abs.w", negx_b, 2, 4,
           {{"bus_address", 0xFFFF8101}, {"access_status", 0x11}, {"pc", 0x1004}, {"bus_data", 0x12FE},
            {"prefetch", 0x4E71}, {"data_in", 0x4E71}}),
        at("negx.b abs.w", negx_b, 3, 6,
           {{"data_in", 0x12FE}, {"alu_flags", 0x11}, {"sr", 0x2711}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4038}, {"pc", 0x1006}, {"bus_address", 0x1006}}),
        at("negx.b abs.w", negx_b, 4, 8,
           {{"data_out", 0x0101}, {"bus_address", 0xFFFF8101}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1008}, {"prefetch", 0x5A5A}}),
        at("clr.w abs.l", clr_w, 1, 2,
           {{"pc", 0x1002}, {"bus_address", 0x1004}, {"prefetch", 0x0012}, {"temp_address", 0x00120000},
            {"access_status", 0x12}}),
        at("clr.w abs.l", clr_w, 2, 4,
           {{"data_in", 0x3456}, {"prefetch", 0x0012}, {"pc", 0x1006}, {"bus_address", 0x1006}}),
        at("clr.w abs.l", clr_w, 3, 6,
           {{"bus_address", 0x123456}, {"access_status", 0x11}, {"pc", 0x1006}, {"prefetch", 0x4E71},
            {"data_in", 0x4E71}, {"bus_data", 0xBEEF}, {"sr", 0x270B}}),
        at("clr.w abs.l", clr_w, 4, 8,
           {{"data_in", 0xBEEF}, {"alu_flags", 0x04}, {"alu_result", 0}, {"sr", 0x2704}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4279}, {"pc", 0x1008}, {"bus_address", 0x1008}}),
        at("clr.w abs.l", clr_w, 5, 10,
           {{"data_out", 0}, {"bus_address", 0x123456}, {"access_status", 0x01}, {"decoded_opcode", 0x4E71},
            {"address_unit", 0x100A}, {"prefetch", 0x5A5A}}),
        at("neg.w d16(a5)", neg_w, 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1002}, {"access_status", 0x12}, {"prefetch", 0xFFF0}}),
        at("neg.w d16(a5)", neg_w, 2, 4,
           {{"bus_address", 0x3010}, {"access_status", 0x11}, {"pc", 0x1002}, {"prefetch", 0x4E71},
            {"data_in", 0x4E71}, {"bus_data", 0x0100}}),
        at("neg.w d16(a5)", neg_w, 3, 6,
           {{"data_in", 0x0100}, {"alu_result", 0xFF00}, {"alu_flags", 0x19}, {"sr", 0x2719}, {"ir", 0x4E71},
            {"decoded_opcode", 0x446D}, {"pc", 0x1006}, {"bus_address", 0x1006}}),
        at("neg.w d16(a5)", neg_w, 4, 8,
           {{"data_out", 0xFF00}, {"bus_address", 0x3010}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1008}, {"prefetch", 0x5A5A}}),
        // A register form of .b and .w samples before its only access.
        at("neg.b d0", neg_b_dn, 1, 2,
           {{"d0", 0x123456FF}, {"alu_flags", 0x19}, {"sr", 0x2719}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4E71},
            {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006}, {"access_status", 0x12}}),
        at("negx.l d1", negx_l_dn, 1, 2,
           {{"d1", 0x8000FFFF}, {"alu_result", 0x7FFF}, {"alu_flags", 0x11}, {"sr", 0x2711}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4081}, {"pc", 0x1004}, {"bus_address", 0x1004}}),
        at("negx.l d1", negx_l_dn, 0, 0,
           {{"d1", 0x7FFFFFFF}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"alu_flags", 0x11},
            {"sr", 0x2711}}),
        // The register has SR before the closing fetch; the sample and n2 come behind it.
        at("move.w sr,d3", sr_dn, 1, 2,
           {{"d3", 0xAAAA271F}, {"ir", 0x4E71}, {"decoded_opcode", 0x40C3}, {"pc", 0x1004},
            {"bus_address", 0x1004}, {"address_unit", 0x1004}, {"alu_flags", 0x1F}, {"sr", 0x271F}}),
        at("move.w sr,d3", sr_dn, 0, 0,
           {{"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"alu_flags", 0x1F}}),
        at("move.w sr,-(a7)", sr_predec, 1, 2,
           {{"usp", 0x002800FE}, {"ssp", 0x00290100}, {"pc", 0x1004}, {"bus_address", 0x002800FE},
            {"access_status", 0x11}, {"bus_data", 0xA55A}, {"sr", 0x0715}}),
        at("move.w sr,-(a7)", sr_predec, 2, 4,
           {{"alu_result", 0x0715}, {"alu_flags", 0x10}, {"sr", 0x0715}, {"data_in", 0xA55A}, {"ir", 0x4E71},
            {"decoded_opcode", 0x40E7}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"access_status", 0x12}}),
        at("move.w sr,-(a7)", sr_predec, 3, 6,
           {{"data_out", 0x0715}, {"bus_address", 0x002800FE}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"prefetch", 0x5A5A}}),
        at("move.w sr,d8(a1,a2.l)", sr_index, 1, 10,
           {{"bus_address", 0x1004}, {"pc", 0x1002}, {"prefetch", 0xA810}}),
        at("move.w sr,d8(a1,a2.l)", sr_index, 2, 4,
           {{"bus_address", 0x13014}, {"access_status", 0x11}, {"pc", 0x1002}, {"prefetch", 0x4E71}}),
        at("move.w sr,d8(a1,a2.l)", sr_index, 3, 6,
           {{"alu_result", 0x2704}, {"alu_flags", 0x00}, {"data_in", 0x1111}, {"pc", 0x1006},
            {"bus_address", 0x1006}, {"ir", 0x4E71}, {"decoded_opcode", 0x40F1}}),
        at("move.w sr,d8(a1,a2.l)", sr_index, 4, 8,
           {{"data_out", 0x2704}, {"bus_address", 0x13014}, {"access_status", 0x01},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1008}}),
        at("chk.w d16(pc),d1", chk_pc, 1, 2,
           {{"bus_address", 0x1004}, {"pc", 0x1002}, {"access_status", 0x12}}),
        at("chk.w d16(pc),d1", chk_pc, 2, 4,
           {{"bus_address", 0x1102}, {"access_status", 0x12}, {"pc", 0x1002}, {"bus_data", 0x0050},
            {"prefetch", 0x4E71}, {"sr", 0x271F}}),
        at("chk.w d16(pc),d1", chk_pc, 3, 18,
           {{"data_in", 0x0050}, {"alu_operand", 0x0040}, {"sr", 0x2710}, {"alu_flags", 0x10}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4E71}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1008}}),
        at("chk.w #imm,d2", chk_imm, 1, 2,
           {{"temp_data", 0x0005}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"sr", 0x0713}, {"sp_slot", 15}}),
        at("chk.w #imm,d2", chk_imm, 2, 4,
           {{"sr", 0x2718}, {"sp_slot", 16}, {"opcode_constant", 0x0718}, {"alu_result", 0x0718},
            {"data_out", 0x1004}, {"bus_address", 0x002900FE}, {"access_status", 0x01}, {"pc", 0x1004},
            {"alu_operand", 0xFFFF}, {"alu_flags", 0x18}, {"ssp", 0x00290100}, {"usp", 0x00280100},
            {"data_in", 0x4E71}, {"address_unit", 0x002900FA}}),
        at("chk.w #imm,d2", chk_imm, 3, 6,
           {{"ssp", 0x002900FA}, {"data_out", 0x0718}, {"opcode_constant", 0x18}, {"alu_result", 0x0000},
            {"bus_address", 0x002900FA}, {"address_unit", 0x002900FC}}),
        at("chk.w #imm,d2", chk_imm, 4, 8,
           {{"data_out", 0x0000}, {"temp_address", 0x18}, {"bus_address", 0x002900FC}}),
        at("chk.w #imm,d2", chk_imm, 5, 10, {{"pc", 0x18}, {"bus_address", 0x18}, {"access_status", 0x11}}),
        at("chk.w #imm,d2", chk_imm, 6, 12,
           {{"data_in", 0x0001}, {"temp_address", 0x00010018}, {"bus_address", 0x1A}}),
        at("chk.w #imm,d2", chk_imm, 7, 14,
           {{"data_in", 0x3000}, {"bus_address", 0x13000}, {"access_status", 0x12}, {"address_unit", 0x13002},
            {"pc", 0x18}}),
        at("chk.w #imm,d2", chk_imm, 8, 16,
           {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x13002}, {"bus_address", 0x13002},
            {"address_unit", 0x13004}, {"sr", 0x2718}, {"usp", 0x00280100}, {"ssp", 0x002900FA}}),
        // The Dn form checks in step 0, taking its bound from the register.
        at("chk.w d3,d4", chk_dn, 1, 14,
           {{"temp_data", 0}, {"alu_operand", 0x0003}, {"sr", 0x2710}, {"alu_flags", 0x10}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}),
        at("chk.w abs.l,d5", chk_absl, 1, 2,
           {{"temp_address", 0x00010000}, {"pc", 0x1002}, {"bus_address", 0x1004}, {"prefetch", 0x0001}}),
        at("chk.w abs.l,d5", chk_absl, 2, 4,
           {{"pc", 0x1006}, {"bus_address", 0x1006}, {"data_in", 0x2000}, {"prefetch", 0x0001}}),
        at("chk.w abs.l,d5", chk_absl, 3, 6,
           {{"bus_address", 0x12000}, {"pc", 0x1006}, {"prefetch", 0x4E71}, {"access_status", 0x11},
            {"sr", 0x2713}}),
        at("chk.w abs.l,d5", chk_absl, 4, 20,
           {{"data_in", 0x7000}, {"alu_operand", 0x0100}, {"sr", 0x2710}, {"alu_flags", 0x10}, {"pc", 0x1008},
            {"bus_address", 0x1008}, {"address_unit", 0x100A}}),
        at("clr.l -(a4)", clr_l, 1, 2,
           {{"a4", 0x3024}, {"pc", 0x1002}, {"bus_address", 0x3024}, {"bus_data", 0x1234}, {"sr", 0x271B}}),
        at("clr.l -(a4)", clr_l, 2, 4,
           {{"a4", 0x3024}, {"pc", 0x1002}, {"bus_address", 0x3026}, {"data_in", 0x1234}}),
        at("clr.l -(a4)", clr_l, 3, 6,
           {{"data_in", 0x5678}, {"sr", 0x2714}, {"alu_flags", 0x14}, {"alu_result", 0}, {"pc", 0x1004},
            {"ir", 0x4E71}, {"decoded_opcode", 0x42A4}}),
        at("clr.l -(a4)", clr_l, 4, 8,
           {{"bus_address", 0x3026}, {"data_out", 0}, {"access_status", 0x01}, {"decoded_opcode", 0x42A4},
            {"prefetch", 0x5A5A}}),
        at("clr.l -(a4)", clr_l, 5, 10,
           {{"bus_address", 0x3024}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"a4", 0x3024}}),
        at("chk.w -(a0),d0", chk_predec, 1, 2,
           {{"a0", 0x3030}, {"pc", 0x1004}, {"bus_address", 0x3030}, {"temp_address", 0x3030},
            {"access_status", 0x11}}),
        at("chk.w -(a0),d0", chk_predec, 2, 16,
           {{"data_in", 0x0009}, {"alu_operand", 0x0002}, {"sr", 0x2700}, {"alu_flags", 0x00}, {"pc", 0x1004},
            {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}}),
        at("lea (a1),a2", lea_ind, 1, 2,
           {{"a2", 0x12345678}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1004},
            {"address_unit", 0x1006}, {"bus_address", 0x1004}, {"access_status", 0x12}}),
        at("lea d16(a3),a3", lea_disp, 1, 2,
           {{"a3", 0x0011B456}, {"pc", 0x1002}, {"bus_address", 0x1004}, {"address_unit", 0x1006},
            {"prefetch", 0x8000}}),
        at("lea d16(a3),a3", lea_disp, 2, 4,
           {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006}, {"address_unit", 0x1008},
            {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_address", 0x1006}}),
        // abs.w keeps pc at P across its p.
        at("lea abs.w,a4", lea_absw, 1, 2, {{"a4", 0xFFFF8001}, {"pc", 0x1002}, {"bus_address", 0x1004}}),
        at("lea abs.w,a4", lea_absw, 2, 4, {{"a4", 0xFFFF8001}, {"pc", 0x1006}, {"address_unit", 0x1008}}),
        at("lea d8(a0,d1.w),a5", lea_index, 1, 2,
           {{"address_unit", 0x3080}, {"a5", 0xDEADBEEF}, {"alu_flags", 0x08}, {"sr", 0x2715}, {"pc", 0x1002},
            {"bus_address", 0x1004}}),
        at("lea d8(a0,d1.w),a5", lea_index, 2, 4,
           {{"a5", 0x3080}, {"address_unit", 0x1008}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"ir", 0x4E71},
            {"decoded_opcode", 0x4E71}, {"prefetch", 0x4E71}, {"alu_flags", 0x08}, {"sr", 0x2715}}),
        at("lea 0(pc,a7.l),a6", lea_pcindex, 1, 6,
           {{"address_unit", 0x00281102}, {"a6", 0x01010101}, {"alu_flags", 0x04}, {"pc", 0x1002}}),
        at("lea 0(pc,a7.l),a6", lea_pcindex, 2, 4,
           {{"a6", 0x00281102}, {"address_unit", 0x1008}, {"sr", 0x0700}}),
        at("lea abs.l,a1", lea_absl, 1, 2,
           {{"a1", 0x0012BBBB}, {"address_unit", 0x1006}, {"pc", 0x1002}, {"bus_address", 0x1004},
            {"prefetch", 0x0012}}),
        at("lea abs.l,a1", lea_absl, 2, 4,
           {{"a1", 0x00123456}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"data_in", 0x3456},
            {"prefetch", 0x0012}, {"bus_address", 0x1006}}),
        at("lea abs.l,a1", lea_absl, 3, 6,
           {{"pc", 0x1008}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x100A},
            {"prefetch", 0x4E71}, {"bus_address", 0x1008}}),
        at("lea d16(pc),a2", lea_pcdisp, 1, 2, {{"a2", 0x1000}, {"pc", 0x1002}, {"address_unit", 0x1006}}),
    };
    const std::string diff = check_stops(shared().bus, *shared().pristine, rows);
    EXPECT_TRUE(diff.empty()) << diff;

    // The steps behind each access, by a budget ending there and by a retry asked there: the
    // long-index fetch takes the pair after the form's last access and the rest keep theirs;
    // a CHK trap's accesses come between the bound and the shared closing fetch.
    const struct {
        const char* what;
        fixture f;
        std::vector<uint16_t> steps;
    } step_rows[] = {
        {"neg.l d8(a0,a1.l)", neg_l, {14, 4, 6, 8, 10, 12}},
        {"clr.b d8(a2,d3.w)", clr_b, {2, 4, 6, 8}},
        {"move.w sr,d8(a1,a2.l)", sr_index, {10, 4, 6, 8}},
        {"negx.l d1", negx_l_dn, {2}},
        {"lea 0(pc,a7.l),a6", lea_pcindex, {6, 4}},
        {"lea d8(a0,d1.w),a5", lea_index, {2, 4}},
        {"lea abs.l,a1", lea_absl, {2, 4, 6}},
        {"chk.w d16(pc),d1", chk_pc, {2, 4, 18}},
        {"chk.w abs.l,d5", chk_absl, {2, 4, 6, 20}},
        {"chk.w d3,d4 trap", with_vector({{0x4983}, {{3, 0x00050007}, {4, 0x00000008}}}),
         {2, 4, 6, 8, 10, 12, 14}},
        {"chk.w abs.l,d5 trap", with_vector({{0x4BB9, 0x0001, 0x2000}, {{5, 0x8000}}, {{0x12000, 0x7000}}}),
         {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}},
        {"chk.w d8(pc,d0.l),d1", {{0x43BB, 0x0810}, {{0, 0x00000100}, {1, 0x0003}}, {{0x1112, 0x0004}}},
         {20, 4, 18}},
    };
    for (const auto& r : step_rows) {
        const vector_case v = small_case(r.what, r.f);
        const std::string d = check_saved_steps(shared().bus, *shared().pristine, v, r.steps);
        EXPECT_TRUE(d.empty()) << r.what << ": " << d;
    }
}

}  // namespace

}  // namespace arcade_runtime
