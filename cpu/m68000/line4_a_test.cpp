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

#include "cpu/m68000/test_rig.h"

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
        (c.get()->*m68000_device::start_handlers[c->form])();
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
        f.memory.insert(f.memory.end(), {{0x18, 0x0001}, {0x1A, 0x3000}, {0x13000, 0x4E71}, {0x13002, 0x5A5A}});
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

}  // namespace
