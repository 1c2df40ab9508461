// Byte moves beyond what the public vectors reach: a third of the 88 forms never appear there
// (several abs.w, abs.l, d16(PC), d8(PC,Xn) and #imm sources, most abs.l destinations). Every form
// is run here from an instruction-level model (which accesses, in which order, with which data
// and byte lane, where the internal cycles fall), straight and with every kind of suspension, on
// both index paths, in user and supervisor mode, at even and odd addresses (byte accesses never
// fault: an odd address takes the low lane). Then the steps and latches a stop leaves.
#include <gtest/gtest.h>

#include <memory>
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
    int rs = -1, rd = -1;  // register numbers; by default spread by the seed
};

std::string describe(const shape& s) {
    std::string d = std::string("move.b ") + mode_names[s.src] + "," + mode_names[s.dst];
    if (is_indexed(s.src)) d += s.src_long ? " src.l" : " src.w";
    if (s.dst == INDEX) d += s.dst_long ? " dst.l" : " dst.w";
    return d + (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

// Bytes with every flag outcome in the low half of words whose high half must not matter.
const uint16_t words16[] = {0x0000, 0x8080, 0x1234, 0xFF7F, 0x7F00, 0x0001, 0x80FF, 0x0180};

// The instruction and what it must do, from the 68000's byte-move rules: extension words are
// fetched in order; the source byte is read in the lane its address selects, after the source's
// own words; the write falls before the closing fetch (after it for -(An)), after the fetch of
// the next opcode for the displacement, indexed and absolute destinations, and for abs.l with a
// memory source right after the low address word. (An)+ and -(An) step by 1, A7 by 2. Only the
// low byte of Dn changes; N and Z come from the byte.
vector_case build(const shape& s) {
    const unsigned rs = s.rs >= 0 ? unsigned(s.rs) : s.seed % 8, rd = s.rd >= 0 ? unsigned(s.rd) : (s.seed * 3) % 8;
    model m(describe(s), s.user);
    auto& regs = m.regs;
    const bool odd = s.seed & 1;  // odd operand addresses, where the mode lets the seed choose
    // The data registers are index registers too: their low words stay even.
    for (unsigned n = 0; n < 8; ++n) regs[n] = uint32_t(0x00F1 + n) << 16 | (words16[(n + s.seed) % 8] & 0xFFFE);
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((n + 3 * s.seed) % 8) + odd;
    regs[15] = 0x00280100 + odd;
    regs[16] = 0x00290100 + odd;
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed * 7 % 32));

    std::vector<uint16_t>& prog = m.prog;
    prog = {uint16_t(0x1000 | reg_field(s.dst, rd) << 9 | mode_field(s.dst) << 6 | mode_field(s.src) << 3 |
                     reg_field(s.src, rs))};
    const uint16_t imm = words16[(s.seed + 5) % 8] ^ 0x0100;
    const uint16_t src_index = uint16_t(((s.seed * 7 + 3) % 16) << 12 | (s.src_long ? 0x800 : 0) | (odd ? 0xF0 : 0x20));
    const uint16_t dst_index = uint16_t(((s.seed * 5 + 2) % 16) << 12 | (s.dst_long ? 0x800 : 0) | (odd ? 0x10 : 0xE0));
    switch (s.src) {
        case DISP: prog.push_back(odd ? 0xFFF0 : 0x0010); break;
        case INDEX: case PCINDEX: prog.push_back(src_index); break;
        case ABSW: prog.push_back(odd ? 0x8101 : 0x7F00); break;
        case ABSL: prog.push_back(odd ? 0xFF34 : 0x0034); prog.push_back(uint16_t(0x5670 | odd)); break;
        case PCDISP: prog.push_back(uint16_t(0x0100 | odd)); break;
        case IMM: prog.push_back(imm); break;
        default: break;
    }
    const size_t src_ext = prog.size() - 1;
    switch (s.dst) {
        case DISP: prog.push_back(odd ? 0x0030 : 0xFFD1); break;
        case INDEX: prog.push_back(dst_index); break;
        case ABSW: prog.push_back(odd ? 0x7E01 : 0x8200); break;
        case ABSL: prog.push_back(odd ? 0x0036 : 0xA136); prog.push_back(uint16_t(0x1230 | !odd)); break;
        default: break;
    }
    const size_t ext = prog.size() - 1;

    m.registers_to(m.v.initial);
    m.v.initial.sr = sr;
    m.place_program();
    cpu_state& in = m.v.initial;
    const int data_fc = m.data_fc(), program_fc = m.program_fc();
    const auto step = [](unsigned n) { return n == 7 ? 2u : 1u; };

    // Source.
    const uint32_t ea = m.operand_address(s.src, rs, step(rs));
    uint8_t value = 0;
    switch (s.src) {
        case DN: value = uint8_t(regs[rs]); break;
        case IMM: value = uint8_t(imm); break;
        default: break;
    }
    for (size_t i = 0; i < src_ext; ++i) m.fetch();
    if (is_memory(s.src)) {
        value = uint8_t(words16[(s.seed * 5 + 1) % 8] >> (odd ? 8 : 0));
        put(in.ram, ea, 1, value);
        put(in.ram, ea ^ 1, 1, 0xA5);  // the other byte of the word plays no part
        m.byte("r", (s.src == PCDISP || s.src == PCINDEX) ? program_fc : data_fc, ea, value);
    }

    // Destination.
    if (s.dst == DN) {
        regs[rd] = (regs[rd] & ~0xFFu) | value;
        m.fetch();
    } else {
        m.move_to_memory(s.dst, rd, step(rd), 1 + src_ext, is_memory(s.src), [&](uint32_t dst) {
            m.byte("w", data_fc, dst, value);
            put(m.v.final.ram, dst, 1, value);
        });
    }
    EXPECT_EQ(m.fetch_address, model::origin + 4 + 2 * (ext + 1)) << m.v.name;

    cpu_state& out = m.v.final;
    m.registers_to(out);
    out.sr = uint16_t((sr & 0xFFF0) | ((value & 0x80) ? 0x08 : 0) | (value ? 0 : 0x04));
    return m.finish(model::origin + 2 * uint32_t(ext + 1) + 4);
}

rig& shared() {
    static rig r;
    return r;
}

const mode sources[] = {DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX, IMM};

// One test per destination, each over all eleven sources.
class MOVE_b_EveryForm : public ::testing::TestWithParam<mode> {};

TEST_P(MOVE_b_EveryForm, MatchesTheModelStraightAndSuspended) {
    const mode dst = GetParam();
    for (mode src : sources)
        for (int paths = 0; paths < 4; ++paths) {
            const bool src_long = paths & 1, dst_long = paths & 2;
            if ((src_long && !is_indexed(src)) || (dst_long && dst != INDEX)) continue;
            for (unsigned k = 0; k < 4; ++k) {
                const shape s{src, dst, src_long, dst_long, bool(k & 2), unsigned(src * 4 + dst * 48 + k)};
                const vector_case v = build(s);
                EXPECT_NE(shared().pristine->decode_table[v.initial.prefetch[0]], form_state_illegal) << v.name;
                const std::string diff = check_suspended(shared().bus, *shared().pristine, v);
                EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
            }
        }
}

std::string destination_label(const ::testing::TestParamInfo<mode>& info) {
    const char* const names[] = {"Dn", "ind", "postinc", "predec", "disp", "index", "absw", "absl"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Destinations, MOVE_b_EveryForm,
                         ::testing::Values(DN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL), destination_label);

// The same address register as source and destination, A7 and another: the destination steps see
// what the source steps left.
TEST(MOVE_b, CoincidingRegisters) {
    const mode address_modes[] = {IND, POSTINC, PREDEC, DISP, INDEX};
    for (mode src : address_modes)
        for (mode dst : address_modes)
            for (unsigned k = 0; k < 2; ++k) {
                shape s{src, dst, false, false, bool(k), 5 + 8 * k + unsigned(src)};
                s.rs = s.rd = int(k ? 7 : 3);
                const vector_case v = build(s);
                const std::string diff = check_suspended(shared().bus, *shared().pristine, v);
                EXPECT_TRUE(diff.empty()) << v.name << " same register: " << diff;
            }
}

// The interrupt request is sampled once, right before the form's last access.
TEST(MOVE_b, SamplesInterruptsRightBeforeTheLastAccess) {
    const uint32_t request = 4u | 6u << 24;
    for (mode dst : {DN, IND, PREDEC, INDEX, ABSL})
        for (mode src : sources) {
            const vector_case v = build({src, dst, false, false, false, unsigned(src * 4 + dst * 48 + 2)});
            const stops run = stop_behind_each_access(shared().bus, *shared().pristine, v,
                                                      [&](m68000_device& c) { c.interrupt_form = request; });
            ASSERT_TRUE(run.finished) << v.name;
            for (size_t k = 0; k < run.at.size(); ++k) {
                ASSERT_NE(run.at[k].step, 0) << v.name << " did not stop behind access " << k;
                EXPECT_EQ(run.at[k].resumed, k + 1 < run.log.size() ? uint16_t(request) : end_marker)
                    << v.name << ", request behind access " << k;
            }
        }
}

// The step each form saves behind each of its accesses, in bus order (a retry saves the odd step
// of the same pair). A long index takes its fetch past the form's other accesses; with two index
// words the destination's pair comes first.
TEST(MOVE_b_SavedSteps, FollowTheAccessSequences) {
    struct {
        const char* what;
        std::vector<uint16_t> words;
        std::vector<uint16_t> steps;
    } rows[] = {
        {"move.b d0,d1", {0x1200}, {2}},
        {"move.b d8(a0,d0.l),d1", {0x1230, 0x0810}, {8, 4, 6}},
        {"move.b d8(pc,d0.l),(a1)", {0x12BB, 0x0810}, {10, 4, 6, 8}},
        {"move.b d8(a0,d0.l),d16(a1)", {0x1370, 0x0810, 0x0010}, {12, 4, 6, 8, 10}},
        {"move.b d0,-(a1)", {0x1300}, {2, 4}},
        {"move.b (a0),-(a1)", {0x1310}, {2, 4, 6}},
        {"move.b d0,d8(a1,d0.l)", {0x1380, 0x0810}, {8, 4, 6}},
        {"move.b d8(a0,d0.l),d8(a1,d0.l)", {0x13B0, 0x0810, 0x0810}, {14, 4, 12, 8, 10}},
        {"move.b abs.l,d8(a1,d0.l)", {0x13B9, 0x0001, 0x2000, 0x0810}, {2, 4, 6, 14, 10, 12}},
        {"move.b #imm,d8(a1,d0.l)", {0x13BC, 0x0012, 0x0810}, {2, 10, 6, 8}},
        {"move.b d8(a0,d0.l),abs.w", {0x11F0, 0x0810, 0x3000}, {12, 4, 6, 8, 10}},
        {"move.b d8(a0,d0.l),abs.l", {0x13F0, 0x0810, 0x0001, 0x3000}, {14, 4, 6, 8, 10, 12}},
        {"move.b abs.l,abs.l", {0x13F9, 0x0001, 0x2000, 0x0001, 0x3000}, {2, 4, 6, 8, 10, 12, 14}},
        {"move.b #imm,abs.l", {0x13FC, 0x0012, 0x0001, 0x3000}, {2, 4, 6, 8, 10}},
        {"move.b (a0),abs.l", {0x13D0, 0x0001, 0x3000}, {2, 4, 6, 8, 10}},
    };
    for (const auto& r : rows) {
        const vector_case v = program_case(r.what, r.words, {{0, 0x00010000}, {8, 0x2000}, {9, 0x3000}});
        EXPECT_EQ(check_saved_steps(shared().bus, *shared().pristine, v, r.steps), "") << r.what;
    }
}

// What a form holds behind an access, and at its end (access 0). The opcode is at 0x1000, so a
// form starts with pc = P = 0x1002 and the next opcode (0x4E71) in data_in when it has no
// extension word; d0 = 0x1234, a0 = 0x2000 (holding 0x80), a1 = 0x3000.
TEST(MOVE_b_Latches, AtEachStopAsTheStepsLeaveThem) {
    const auto at = [](const char* what, std::vector<uint16_t> words) {
        return program_case(what, std::move(words), {{0, 0x1234}, {8, 0x2000}, {9, 0x3000}}, 0x2700,
                            {{0x2000, 0x80}, {0x2001, 0x01}});
    };
    const std::vector<latch_stop> rows = {
        // A memory source parks the word after its extension words in alu_result for its read.
        {at("move.b (a0),d1", {0x1210}), 1, 2, {{"bus_address", 0x2000}, {"alu_result", 0x4E71}}},
        {at("move.b -(a0),d1", {0x1220}), 1, 2,
         {{"a0", 0x1FFF}, {"bus_address", 0x1FFF}, {"pc", 0x1002}, {"alu_result", 0x4E71}}},
        // abs.w and abs.l hold the address in temp_address alone; pc steps from itself.
        {at("move.b abs.w,d1", {0x1238, 0x2000}), 1, 2,
         {{"temp_address", 0x2000}, {"pc", 0x1004}, {"address_unit", 0x1004}}},
        {at("move.b abs.w,d1", {0x1238, 0x2000}), 2, 4,
         {{"bus_address", 0x2000}, {"address_unit", 0x1006}, {"alu_result", 0x4E71}}},
        {at("move.b abs.l,d1", {0x1239, 0x0001, 0x2000}), 1, 2,
         {{"temp_address", 0x00010000}, {"address_unit", 0x1006}, {"pc", 0x1002}, {"prefetch", 0x0001}}},
        {at("move.b abs.l,d1", {0x1239, 0x0001, 0x2000}), 2, 4, {{"temp_address", 0x00012000}, {"pc", 0x1006}}},
        {at("move.b abs.l,d1", {0x1239, 0x0001, 0x2000}), 3, 6, {{"bus_address", 0x00012000}, {"address_unit", 0x1008}}},
        // An immediate is the low byte of its word; the whole word reaches alu_result.
        {at("move.b #imm,d1", {0x123C, 0x0155}), 1, 2, {{"temp_data", 0x0155}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
        {at("move.b #imm,d1", {0x123C, 0x0155}), 0, 0, {{"d1", 0x55}, {"alu_result", 0x0155}, {"sr", 0x2700}}},
        // (An): the next opcode stays out of ir until the close.
        {at("move.b d0,(a1)", {0x1280}), 1, 2,
         {{"ir", 0x1280}, {"pc", 0x1004}, {"bus_address", 0x3000}, {"data_out", 0x3434}}},
        // (An)+: the new An waits in address_unit across the write.
        {at("move.b (a0),(a1)+", {0x12D0}), 2, 4,
         {{"ir", 0x4E71}, {"pc", 0x1004}, {"address_unit", 0x3001}, {"a1", 0x3000}, {"bus_address", 0x3000},
          {"data_out", 0x8080}, {"sr", 0x2708}}},
        // -(An): the closing fetch first, with the lowered address in address_unit.
        {at("move.b d0,-(a1)", {0x1300}), 1, 2,
         {{"ir", 0x4E71}, {"pc", 0x1004}, {"address_unit", 0x2FFF}, {"alu_result", 0x1234}, {"decoded_opcode", 0x1300},
          {"a1", 0x3000}}},
        {at("move.b d0,-(a1)", {0x1300}), 2, 4,
         {{"a1", 0x2FFF}, {"decoded_opcode", 0x4E71}, {"data_out", 0x3434}, {"address_unit", 0x1006},
          {"bus_address", 0x2FFF}}},
        // d16(An) after a memory source: the displacement parked across the read, the flags before
        // the fetch of the next opcode, the address in address_unit across it.
        {at("move.b d16(a0),d16(a1)", {0x1368, 0x0001, 0x0020}), 1, 2, {{"address_unit", 0x2001}, {"pc", 0x1002}}},
        {at("move.b d16(a0),d16(a1)", {0x1368, 0x0001, 0x0020}), 2, 4,
         {{"alu_result", 0x0020}, {"bus_address", 0x2001}, {"address_unit", 0x1006}}},
        {at("move.b d16(a0),d16(a1)", {0x1368, 0x0001, 0x0020}), 3, 6,
         {{"pc", 0x1006}, {"address_unit", 0x3020}, {"sr", 0x2700}, {"alu_result", 0x8001}}},
        {at("move.b d16(a0),d16(a1)", {0x1368, 0x0001, 0x0020}), 4, 8,
         {{"bus_address", 0x3020}, {"data_out", 0x0101}, {"address_unit", 0x1008}}},
        // abs.l after a memory source: the high address word in temp_address and the flags before
        // the low word's fetch, the write right after it, the next opcode after the write.
        {at("move.b (a0),abs.l", {0x13D0, 0x0001, 0x4000}), 2, 4,
         {{"pc", 0x1004}, {"temp_address", 0x00010000}, {"sr", 0x2708}, {"alu_result", 0x0080}}},
        {at("move.b (a0),abs.l", {0x13D0, 0x0001, 0x4000}), 3, 6,
         {{"bus_address", 0x00014000}, {"data_out", 0x8080}, {"address_unit", 0x1006}}},
        {at("move.b (a0),abs.l", {0x13D0, 0x0001, 0x4000}), 4, 8, {{"pc", 0x1006}, {"address_unit", 0x1008}}},
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

}  // namespace
