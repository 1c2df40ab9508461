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

// The fixture of the tables below. The opcode is at 0x1000, so pc starts at P = 0x1002 with the
// next opcode (0x4E71) after the instruction's words and 0x5A5A after it. d0 = 0xCAFE5680 moves
// 0x80 from a low word whose high byte differs; d3 = 0x8000FF00 moves 0 from a word with bit 15
// set; d1 = 0x11111111 takes the byte; d2 = 0x00010004 indexes (+4 as a word, +0x10004 whole);
// a0 = 0x2000, a1 = 0x3000, the stack pointers 0x280100 (user) and 0x290100 (supervisor). Every
// source word holds 0x8001: an even address reads 0x0080 (N), an odd one the word as it is, whose
// low byte 0x01 sets neither N nor Z. SR starts as 0x2717 (X Z V C set), so a byte 0x80 leaves
// 0x2718 (alu_flags 0x18), 0x01 leaves 0x2710 and 0 leaves 0x2714.
vector_case byte_move(const char* what, std::vector<uint16_t> words, uint16_t sr = 0x2717) {
    fixture f;
    f.words = std::move(words);
    f.regs = {{0, 0xCAFE5680}, {1, 0x11111111}, {2, 0x00010004}, {3, 0x8000FF00}, {8, 0x2000}, {9, 0x3000}};
    for (const uint32_t ea : {0x2000u, 0x1FFEu, 0x2100u, 0x2014u, 0x12014u, 0xFFA000u, 0x12000u, 0x1084u, 0x11084u,
                              0x290100u, 0x2900FEu})
        f.memory.push_back({ea, 0x8001});
    f.sr = sr;
    return small_case(what, f);
}

// What every step program of the byte moves holds behind each of its accesses, worked out from
// its steps: each source's own steps (into Dn), each destination after a register, a memory and
// an immediate source, both index paths and the forms with two index words, A7 stepping by 2 in
// either mode, and the byte lanes of odd addresses. A memory source parks the word after its
// extension words in alu_result for its read and leaves the byte's word in data_in only once its
// step is passed; a read or fetch's word waits in bus_data until then.
TEST(MOVE_b_Latches, EveryStepShapeBehindEachAccess) {
    const vector_case ind_dn = byte_move("move.b (a0),d1", {0x1210});
    const vector_case postinc7_dn = byte_move("move.b (a7)+,d1", {0x121F});
    const vector_case predec_dn = byte_move("move.b -(a0),d1", {0x1220});
    const vector_case predec7_dn = byte_move("move.b -(a7),d1", {0x1227});
    const vector_case disp_dn = byte_move("move.b d16(a0),d1", {0x1228, 0x0101});
    const vector_case index_dn = byte_move("move.b d8(a0,d2.w),d1", {0x1230, 0x2010});
    const vector_case index_l_dn = byte_move("move.b d8(a0,d2.l),d1", {0x1230, 0x2810});
    const vector_case absw_dn = byte_move("move.b abs.w,d1", {0x1238, 0xA000});
    const vector_case absl_dn = byte_move("move.b abs.l,d1", {0x1239, 0x0001, 0x2000});
    const vector_case pcdisp_dn = byte_move("move.b d16(pc),d1", {0x123A, 0x0FFE});
    const vector_case pcindex_dn = byte_move("move.b d8(pc,d2.w),d1", {0x123B, 0x207E});
    const vector_case pcindex_l_dn = byte_move("move.b d8(pc,d2.l),d1", {0x123B, 0x287E});
    const vector_case imm_dn = byte_move("move.b #imm,d1", {0x123C, 0x1280});
    const vector_case dn_dn = byte_move("move.b d0,d1", {0x1200});
    const vector_case zero_dn = byte_move("move.b d3,d1", {0x1203});
    const vector_case dn_ind = byte_move("move.b d0,(a1)", {0x1280});
    const vector_case ind_ind = byte_move("move.b (a0),(a1)", {0x1290});
    const vector_case imm_ind = byte_move("move.b #imm,(a1)", {0x12BC, 0x1280});
    const vector_case dn_postinc = byte_move("move.b d0,(a1)+", {0x12C0});
    const vector_case predec_postinc = byte_move("move.b -(a0),(a1)+", {0x12E0});
    const vector_case imm_postinc7 = byte_move("move.b #imm,(a7)+", {0x1EFC, 0x1280});
    const vector_case dn_predec = byte_move("move.b d0,-(a1)", {0x1300});
    const vector_case disp_predec = byte_move("move.b d16(a0),-(a1)", {0x1328, 0x0101});
    const vector_case index_l_predec = byte_move("move.b d8(a0,d2.l),-(a1)", {0x1330, 0x2810});
    const vector_case imm_predec7 = byte_move("move.b #imm,-(a7)", {0x1F3C, 0x1280});
    const vector_case dn_predec7_user = byte_move("move.b d0,-(a7) in user mode", {0x1F00}, 0x0717);
    const vector_case dn_disp = byte_move("move.b d0,d16(a1)", {0x1340, 0x0021});
    const vector_case ind_disp = byte_move("move.b (a0),d16(a1)", {0x1350, 0x0021});
    const vector_case absl_disp = byte_move("move.b abs.l,d16(a1)", {0x1379, 0x0001, 0x2000, 0x0021});
    const vector_case imm_disp = byte_move("move.b #imm,d16(a1)", {0x137C, 0x1280, 0x0021});
    const vector_case dn_index = byte_move("move.b d0,d8(a1,d2.w)", {0x1380, 0x2041});
    const vector_case dn_index_l = byte_move("move.b d0,d8(a1,d2.l)", {0x1380, 0x2841});
    const vector_case ind_index = byte_move("move.b (a0),d8(a1,d2.w)", {0x1390, 0x2041});
    const vector_case ind_index_l = byte_move("move.b (a0),d8(a1,d2.l)", {0x1390, 0x2841});
    const vector_case imm_index_l = byte_move("move.b #imm,d8(a1,d2.l)", {0x13BC, 0x1280, 0x2841});
    const vector_case index_l_index = byte_move("move.b d8(a0,d2.l),d8(a1,d2.w)", {0x13B0, 0x2810, 0x2041});
    const vector_case index_index_l = byte_move("move.b d8(a0,d2.w),d8(a1,d2.l)", {0x13B0, 0x2010, 0x2841});
    const vector_case pcindex_l_index_l = byte_move("move.b d8(pc,d2.l),d8(a1,d2.l)", {0x13BB, 0x287E, 0x2841});
    const vector_case dn_absw = byte_move("move.b d0,abs.w", {0x11C0, 0xC001});
    const vector_case ind_absw = byte_move("move.b (a0),abs.w", {0x11D0, 0xC001});
    const vector_case imm_absw = byte_move("move.b #imm,abs.w", {0x11FC, 0x1280, 0xC001});
    const vector_case pcindex_l_absw = byte_move("move.b d8(pc,d2.l),abs.w", {0x11FB, 0x287E, 0xC001});
    const vector_case dn_absl = byte_move("move.b d0,abs.l", {0x13C0, 0xAB00, 0x4001});
    const vector_case imm_absl = byte_move("move.b #imm,abs.l", {0x13FC, 0x1280, 0xAB00, 0x4001});
    const vector_case predec_absl = byte_move("move.b -(a0),abs.l", {0x13E0, 0xAB00, 0x4001});
    const vector_case absl_absl = byte_move("move.b abs.l,abs.l", {0x13F9, 0x0001, 0x2000, 0xAB00, 0x4001});
    const vector_case index_l_absl = byte_move("move.b d8(a0,d2.l),abs.l", {0x13F0, 0x2810, 0xAB00, 0x4001});

    const std::vector<latch_stop> rows = {
        // Each source into Dn. (An): the read at An, the next opcode parked; the register, the
        // flags and the next opcode's move to ir in the close's step.
        {ind_dn, 1, 2,
         {{"bus_address", 0x2000}, {"alu_result", 0x4E71}, {"data_in", 0x4E71}, {"bus_data", 0x0080},
          {"access_status", 0x11}, {"pc", 0x1002}, {"address_unit", 0x1004}, {"sr", 0x2717}, {"d1", 0x11111111}}},
        {ind_dn, 2, 4,
         {{"d1", 0x11111180}, {"sr", 0x2718}, {"alu_flags", 0x18}, {"alu_result", 0x0080}, {"data_in", 0x0080},
          {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004},
          {"address_unit", 0x1006}, {"access_status", 0x12}, {"prefetch", 0x4E71}, {"bus_data", 0x5A5A}}},
        {ind_dn, 0, 0, {{"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
        // (A7)+ and -(A7) step the stack pointer by 2 before the read.
        {postinc7_dn, 1, 2,
         {{"ssp", 0x290102}, {"bus_address", 0x290100}, {"alu_result", 0x4E71}, {"bus_data", 0x0080}}},
        {predec_dn, 1, 2,
         {{"a0", 0x1FFF}, {"bus_address", 0x1FFF}, {"alu_result", 0x4E71}, {"pc", 0x1002}, {"address_unit", 0x1004},
          {"bus_data", 0x8001}, {"data_in", 0x4E71}}},
        // An odd address: the word as the bus returned it is W, the flags come from its low byte.
        {predec_dn, 2, 4,
         {{"d1", 0x11111101}, {"sr", 0x2710}, {"alu_flags", 0x10}, {"alu_result", 0x8001}, {"data_in", 0x8001},
          {"pc", 0x1004}}},
        {predec7_dn, 1, 2, {{"ssp", 0x2900FE}, {"bus_address", 0x2900FE}, {"bus_data", 0x0080}}},
        // d16(An): the address in address_unit across the fetch, pc left at P, nothing parked
        // before the read's step.
        {disp_dn, 1, 2,
         {{"bus_address", 0x1004}, {"address_unit", 0x2101}, {"pc", 0x1002}, {"access_status", 0x12},
          {"prefetch", 0x0101}, {"data_in", 0x0101}, {"bus_data", 0x4E71}, {"alu_result", 0}}},
        {disp_dn, 2, 4,
         {{"bus_address", 0x2101}, {"address_unit", 0x1006}, {"alu_result", 0x4E71}, {"prefetch", 0x4E71},
          {"data_in", 0x4E71}, {"bus_data", 0x8001}, {"access_status", 0x11}, {"pc", 0x1002}}},
        {disp_dn, 3, 6,
         {{"d1", 0x11111101}, {"sr", 0x2710}, {"alu_result", 0x8001}, {"pc", 0x1006}, {"bus_address", 0x1006},
          {"address_unit", 0x1008}, {"ir", 0x4E71}}},
        {index_dn, 1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x2014}, {"pc", 0x1002}, {"prefetch", 0x2010}}},
        {index_dn, 2, 4,
         {{"bus_address", 0x2014}, {"address_unit", 0x1006}, {"alu_result", 0x4E71}, {"bus_data", 0x0080}}},
        {index_dn, 3, 6, {{"d1", 0x11111180}, {"sr", 0x2718}, {"pc", 0x1006}, {"address_unit", 0x1008}}},
        // A long index: the fetch stops under the pair after the form's last access.
        {index_l_dn, 1, 8, {{"bus_address", 0x1004}, {"address_unit", 0x12014}, {"pc", 0x1002}}},
        {index_l_dn, 2, 4, {{"bus_address", 0x12014}, {"address_unit", 0x1006}}},
        {index_l_dn, 3, 6, {{"pc", 0x1006}}},
        // abs.w moves pc at once and keeps its sign-extended address in temp_address.
        {absw_dn, 1, 2,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0xFFFFA000}, {"address_unit", 0x1004},
          {"data_in", 0xA000}}},
        {absw_dn, 2, 4,
         {{"bus_address", 0xFFFFA000}, {"address_unit", 0x1006}, {"alu_result", 0x4E71}, {"prefetch", 0x4E71},
          {"bus_data", 0x0080}, {"pc", 0x1004}}},
        {absw_dn, 3, 6, {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1008}, {"d1", 0x11111180}}},
        // abs.l: the high address word into temp_address, the low one into data_in alone.
        {absl_dn, 1, 2,
         {{"bus_address", 0x1004}, {"address_unit", 0x1006}, {"temp_address", 0x00010000}, {"pc", 0x1002},
          {"prefetch", 0x0001}, {"data_in", 0x0001}, {"bus_data", 0x2000}}},
        {absl_dn, 2, 4,
         {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0x00012000}, {"data_in", 0x2000},
          {"prefetch", 0x0001}, {"address_unit", 0x1006}, {"bus_data", 0x4E71}}},
        {absl_dn, 3, 6,
         {{"bus_address", 0x00012000}, {"address_unit", 0x1008}, {"alu_result", 0x4E71}, {"prefetch", 0x4E71},
          {"data_in", 0x4E71}}},
        {absl_dn, 4, 8, {{"pc", 0x1008}, {"bus_address", 0x1008}, {"address_unit", 0x100A}}},
        // The PC-relative sources: P as base, the byte read through program space.
        {pcdisp_dn, 1, 2, {{"address_unit", 0x2000}, {"pc", 0x1002}, {"bus_address", 0x1004}}},
        {pcdisp_dn, 2, 4,
         {{"bus_address", 0x2000}, {"access_status", 0x12}, {"address_unit", 0x1006}, {"alu_result", 0x4E71},
          {"bus_data", 0x0080}}},
        {pcdisp_dn, 3, 6, {{"pc", 0x1006}, {"d1", 0x11111180}}},
        {pcindex_dn, 1, 2, {{"address_unit", 0x1084}, {"pc", 0x1002}}},
        {pcindex_dn, 2, 4, {{"bus_address", 0x1084}, {"access_status", 0x12}, {"address_unit", 0x1006}}},
        {pcindex_l_dn, 1, 8, {{"address_unit", 0x11084}}},
        {pcindex_l_dn, 2, 4, {{"bus_address", 0x11084}}},
        // #imm: the word in temp_data's low half; the whole word reaches alu_result.
        {imm_dn, 1, 2,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_data", 0x00001280}, {"address_unit", 0x1006},
          {"prefetch", 0x1280}, {"data_in", 0x1280}, {"bus_data", 0x4E71}, {"sr", 0x2717}}},
        {imm_dn, 2, 4,
         {{"d1", 0x11111180}, {"alu_result", 0x1280}, {"alu_flags", 0x18}, {"sr", 0x2718}, {"ir", 0x4E71},
          {"decoded_opcode", 0x4E71}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1008},
          {"prefetch", 0x4E71}, {"data_in", 0x4E71}}},
        {dn_dn, 1, 2,
         {{"d1", 0x11111180}, {"alu_result", 0x5680}, {"alu_flags", 0x18}, {"sr", 0x2718}, {"ir", 0x4E71},
          {"decoded_opcode", 0x4E71}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006},
          {"access_status", 0x12}}},
        {zero_dn, 1, 2, {{"d1", 0x11111100}, {"alu_result", 0xFF00}, {"alu_flags", 0x14}, {"sr", 0x2714}}},

        // (An): the flags, the byte on both halves and pc before the write; the next opcode
        // reaches ir only in the close's step.
        {dn_ind, 1, 2,
         {{"bus_address", 0x3000}, {"data_out", 0x8080}, {"pc", 0x1004}, {"address_unit", 0x1004},
          {"alu_result", 0x5680}, {"alu_flags", 0x18}, {"sr", 0x2718}, {"access_status", 0x01}, {"ir", 0x1280},
          {"decoded_opcode", 0x1280}}},
        {dn_ind, 2, 4,
         {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"bus_address", 0x1004}, {"pc", 0x1004},
          {"address_unit", 0x1006}, {"access_status", 0x12}, {"bus_data", 0x5A5A}}},
        {ind_ind, 2, 4,
         {{"bus_address", 0x3000}, {"data_out", 0x8080}, {"pc", 0x1004}, {"alu_result", 0x0080}, {"sr", 0x2718},
          {"data_in", 0x0080}, {"ir", 0x1290}, {"address_unit", 0x1004}}},
        {ind_ind, 3, 6,
         {{"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}},
        {imm_ind, 2, 4,
         {{"bus_address", 0x3000}, {"data_out", 0x8080}, {"pc", 0x1006}, {"address_unit", 0x1006},
          {"alu_result", 0x1280}, {"sr", 0x2718}, {"ir", 0x12BC}, {"decoded_opcode", 0x12BC}}},
        {imm_ind, 3, 6, {{"ir", 0x4E71}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1008}}},

        // (An)+: the next opcode in ir and An + 1 in address_unit across the write; An, the
        // sample and decoded_opcode in the close's step.
        {dn_postinc, 1, 2,
         {{"bus_address", 0x3000}, {"ir", 0x4E71}, {"data_out", 0x8080}, {"pc", 0x1004}, {"address_unit", 0x3001},
          {"alu_result", 0x5680}, {"sr", 0x2718}, {"a1", 0x3000}, {"decoded_opcode", 0x12C0},
          {"access_status", 0x01}}},
        {dn_postinc, 2, 4,
         {{"bus_address", 0x1004}, {"decoded_opcode", 0x4E71}, {"a1", 0x3001}, {"address_unit", 0x1006},
          {"access_status", 0x12}, {"pc", 0x1004}}},
        {predec_postinc, 1, 2, {{"a0", 0x1FFF}, {"bus_address", 0x1FFF}, {"alu_result", 0x4E71}}},
        {predec_postinc, 2, 4,
         {{"bus_address", 0x3000}, {"ir", 0x4E71}, {"data_out", 0x0101}, {"pc", 0x1004}, {"address_unit", 0x3001},
          {"alu_result", 0x8001}, {"sr", 0x2710}, {"a1", 0x3000}}},
        {predec_postinc, 3, 6, {{"a1", 0x3001}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}}},
        {imm_postinc7, 2, 4,
         {{"bus_address", 0x290100}, {"ir", 0x4E71}, {"data_out", 0x8080}, {"pc", 0x1006},
          {"address_unit", 0x290102}, {"alu_result", 0x1280}, {"sr", 0x2718}, {"ssp", 0x290100}}},
        {imm_postinc7, 3, 6,
         {{"ssp", 0x290102}, {"bus_address", 0x1006}, {"address_unit", 0x1008}, {"decoded_opcode", 0x4E71}}},

        // -(An): the close first, the flags before it and An - 1 in address_unit across it;
        // decoded_opcode, the sample, An and the write in the last step.
        {dn_predec, 1, 2,
         {{"bus_address", 0x1004}, {"ir", 0x4E71}, {"pc", 0x1004}, {"address_unit", 0x2FFF},
          {"alu_result", 0x5680}, {"alu_flags", 0x18}, {"sr", 0x2718}, {"access_status", 0x12},
          {"decoded_opcode", 0x1300}, {"a1", 0x3000}, {"prefetch", 0x4E71}, {"bus_data", 0x5A5A}}},
        {dn_predec, 2, 4,
         {{"bus_address", 0x2FFF}, {"decoded_opcode", 0x4E71}, {"data_out", 0x8080}, {"a1", 0x2FFF},
          {"address_unit", 0x1006}, {"access_status", 0x01}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A},
          {"pc", 0x1004}}},
        {disp_predec, 2, 4, {{"bus_address", 0x2101}, {"alu_result", 0x4E71}, {"address_unit", 0x1006}}},
        {disp_predec, 3, 6,
         {{"bus_address", 0x1006}, {"ir", 0x4E71}, {"pc", 0x1006}, {"address_unit", 0x2FFF},
          {"alu_result", 0x8001}, {"sr", 0x2710}, {"alu_flags", 0x10}, {"data_in", 0x8001},
          {"decoded_opcode", 0x1328}, {"a1", 0x3000}}},
        {disp_predec, 4, 8,
         {{"bus_address", 0x2FFF}, {"decoded_opcode", 0x4E71}, {"data_out", 0x0101}, {"a1", 0x2FFF},
          {"address_unit", 0x1008}}},
        {index_l_predec, 1, 10, {{"address_unit", 0x12014}, {"pc", 0x1002}}},
        {index_l_predec, 3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x2FFF}, {"sr", 0x2718}}},
        {imm_predec7, 2, 4,
         {{"bus_address", 0x1006}, {"ir", 0x4E71}, {"pc", 0x1006}, {"address_unit", 0x2900FE},
          {"alu_result", 0x1280}, {"sr", 0x2718}, {"ssp", 0x290100}}},
        {imm_predec7, 3, 6,
         {{"bus_address", 0x2900FE}, {"ssp", 0x2900FE}, {"data_out", 0x8080}, {"address_unit", 0x1008},
          {"decoded_opcode", 0x4E71}}},
        {dn_predec7_user, 1, 2, {{"address_unit", 0x2800FE}, {"usp", 0x280100}, {"sr", 0x0718}}},
        {dn_predec7_user, 2, 4, {{"usp", 0x2800FE}, {"ssp", 0x290100}, {"bus_address", 0x2800FE}}},

        // d16(An) after a register source: the displacement from data_in, the next opcode into
        // prefetch alone, the flags only before the write.
        {dn_disp, 1, 2,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3021}, {"sr", 0x2717}, {"alu_flags", 0x17},
          {"alu_result", 0}, {"access_status", 0x12}, {"data_in", 0x0021}, {"prefetch", 0x0021},
          {"bus_data", 0x4E71}}},
        {dn_disp, 2, 4,
         {{"prefetch", 0x4E71}, {"data_in", 0x0021}, {"bus_address", 0x3021}, {"data_out", 0x8080},
          {"address_unit", 0x1006}, {"alu_result", 0x5680}, {"sr", 0x2718}, {"alu_flags", 0x18},
          {"access_status", 0x01}, {"ir", 0x1340}, {"pc", 0x1004}}},
        {dn_disp, 3, 6,
         {{"bus_address", 0x1006}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1006},
          {"address_unit", 0x1008}}},
        // After a memory source: the displacement parked across the read, the flags before the
        // fetch, data_in keeping the byte's word across it.
        {ind_disp, 1, 2, {{"bus_address", 0x2000}, {"alu_result", 0x0021}, {"sr", 0x2717}, {"data_in", 0x0021}}},
        {ind_disp, 2, 4,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3021}, {"alu_result", 0x0080},
          {"sr", 0x2718}, {"alu_flags", 0x18}, {"data_in", 0x0080}, {"access_status", 0x12}}},
        {ind_disp, 3, 6,
         {{"prefetch", 0x4E71}, {"data_in", 0x0080}, {"bus_address", 0x3021}, {"data_out", 0x8080},
          {"address_unit", 0x1006}, {"ir", 0x1350}}},
        {ind_disp, 4, 8, {{"ir", 0x4E71}, {"pc", 0x1006}, {"address_unit", 0x1008}}},
        // An abs.l source: the displacement is the third extension word.
        {absl_disp, 3, 6, {{"bus_address", 0x12000}, {"alu_result", 0x0021}, {"address_unit", 0x1008}}},
        {absl_disp, 4, 8, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x3021}, {"alu_result", 0x0080}}},
        {absl_disp, 5, 10,
         {{"bus_address", 0x3021}, {"data_out", 0x8080}, {"address_unit", 0x100A}, {"prefetch", 0x4E71}}},
        {imm_disp, 1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_data", 0x1280}, {"address_unit", 0x1006}}},
        {imm_disp, 2, 4,
         {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x3021}, {"sr", 0x2717}, {"data_in", 0x0021}}},
        {imm_disp, 3, 6,
         {{"bus_address", 0x3021}, {"data_out", 0x8080}, {"address_unit", 0x1008}, {"alu_result", 0x1280},
          {"sr", 0x2718}, {"prefetch", 0x4E71}, {"data_in", 0x0021}}},
        {imm_disp, 4, 8, {{"pc", 0x1008}, {"address_unit", 0x100A}, {"ir", 0x4E71}}},

        // d8(An,Xn) after a register or immediate source: the next opcode into prefetch and
        // data_in, the flags before the write; the long index's fetch under its own pair.
        {dn_index, 1, 2,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3045}, {"sr", 0x2717}, {"bus_data", 0x4E71}}},
        {dn_index, 2, 4,
         {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_address", 0x3045}, {"data_out", 0x8080},
          {"address_unit", 0x1006}, {"alu_result", 0x5680}, {"sr", 0x2718}}},
        {dn_index, 3, 6, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}}},
        {dn_index_l, 1, 8, {{"address_unit", 0x13045}, {"pc", 0x1004}, {"sr", 0x2717}}},
        {dn_index_l, 2, 4, {{"bus_address", 0x13045}, {"data_in", 0x4E71}}},
        // After a memory source: d8 from the parked word, the flags before the fetch, the next
        // opcode into prefetch alone.
        {ind_index, 1, 2, {{"alu_result", 0x2041}}},
        {ind_index, 2, 4,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3045}, {"alu_result", 0x0080},
          {"sr", 0x2718}, {"data_in", 0x0080}}},
        {ind_index, 3, 6,
         {{"prefetch", 0x4E71}, {"data_in", 0x0080}, {"bus_address", 0x3045}, {"data_out", 0x8080},
          {"address_unit", 0x1006}}},
        {ind_index, 4, 8, {{"pc", 0x1006}}},
        {ind_index_l, 2, 10, {{"address_unit", 0x13045}, {"sr", 0x2718}}},
        {ind_index_l, 3, 6, {{"bus_address", 0x13045}}},
        {imm_index_l, 2, 10,
         {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x13045}, {"sr", 0x2717}, {"data_in", 0x2841}}},
        {imm_index_l, 3, 6,
         {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"data_out", 0x8080}, {"alu_result", 0x1280}, {"sr", 0x2718},
          {"address_unit", 0x1008}, {"bus_address", 0x13045}}},
        {imm_index_l, 4, 8, {{"pc", 0x1008}, {"address_unit", 0x100A}}},
        // Two index words: the destination's long pair comes before the source's.
        {index_l_index, 1, 14, {{"address_unit", 0x12014}, {"bus_address", 0x1004}}},
        {index_l_index, 2, 4, {{"bus_address", 0x12014}, {"alu_result", 0x2041}, {"address_unit", 0x1006}}},
        {index_l_index, 3, 6,
         {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x3045}, {"sr", 0x2718}, {"alu_result", 0x0080}}},
        {index_l_index, 4, 8, {{"bus_address", 0x3045}, {"address_unit", 0x1008}, {"data_out", 0x8080}}},
        {index_l_index, 5, 10, {{"pc", 0x1008}, {"address_unit", 0x100A}}},
        {index_index_l, 1, 2, {{"address_unit", 0x2014}}},
        {index_index_l, 3, 12, {{"address_unit", 0x13045}}},
        {pcindex_l_index_l, 1, 14, {{"address_unit", 0x11084}}},
        {pcindex_l_index_l, 2, 4, {{"bus_address", 0x11084}, {"access_status", 0x12}}},
        {pcindex_l_index_l, 3, 12, {{"address_unit", 0x13045}}},
        {pcindex_l_index_l, 4, 8, {{"bus_address", 0x13045}}},

        // abs.w: the flags before the fetch after every source, the next opcode into prefetch
        // alone, the sign-extended address in address_unit across it.
        {dn_absw, 1, 2,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0xFFFFC001}, {"alu_result", 0x5680},
          {"sr", 0x2718}, {"alu_flags", 0x18}, {"data_in", 0xC001}, {"access_status", 0x12}}},
        {dn_absw, 2, 4,
         {{"prefetch", 0x4E71}, {"data_in", 0xC001}, {"bus_address", 0xFFFFC001}, {"data_out", 0x8080},
          {"address_unit", 0x1006}, {"access_status", 0x01}}},
        {dn_absw, 3, 6, {{"pc", 0x1006}, {"address_unit", 0x1008}, {"ir", 0x4E71}}},
        {ind_absw, 1, 2, {{"alu_result", 0xC001}}},
        {ind_absw, 2, 4,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0xFFFFC001}, {"alu_result", 0x0080},
          {"sr", 0x2718}, {"data_in", 0x0080}}},
        {ind_absw, 3, 6,
         {{"prefetch", 0x4E71}, {"data_in", 0x0080}, {"bus_address", 0xFFFFC001}, {"data_out", 0x8080},
          {"address_unit", 0x1006}}},
        {ind_absw, 4, 8, {{"pc", 0x1006}}},
        {imm_absw, 2, 4,
         {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0xFFFFC001}, {"alu_result", 0x1280},
          {"sr", 0x2718}, {"data_in", 0xC001}}},
        {imm_absw, 3, 6, {{"prefetch", 0x4E71}, {"data_in", 0xC001}, {"data_out", 0x8080}, {"address_unit", 0x1008}}},
        {pcindex_l_absw, 1, 12, {{"address_unit", 0x11084}}},
        {pcindex_l_absw, 2, 4, {{"bus_address", 0x11084}, {"alu_result", 0xC001}}},
        {pcindex_l_absw, 3, 6, {{"address_unit", 0xFFFFC001}, {"pc", 0x1006}}},

        // abs.l after a register or immediate source: the high address word into temp_address,
        // the low one into data_in alone, the flags and the next opcode into prefetch alone,
        // then the write.
        {dn_absl, 1, 2,
         {{"bus_address", 0x1004}, {"temp_address", 0xAB000000}, {"address_unit", 0x1006}, {"pc", 0x1002},
          {"sr", 0x2717}, {"prefetch", 0xAB00}, {"data_in", 0xAB00}, {"bus_data", 0x4001}}},
        {dn_absl, 2, 4,
         {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0xAB004001}, {"alu_result", 0x5680},
          {"sr", 0x2718}, {"data_in", 0x4001}, {"prefetch", 0xAB00}, {"bus_data", 0x4E71}}},
        {dn_absl, 3, 6,
         {{"bus_address", 0xAB004001}, {"data_out", 0x8080}, {"address_unit", 0x1008}, {"prefetch", 0x4E71},
          {"data_in", 0x4001}}},
        {dn_absl, 4, 8, {{"ir", 0x4E71}, {"pc", 0x1008}, {"bus_address", 0x1008}, {"address_unit", 0x100A}}},
        {imm_absl, 2, 4,
         {{"bus_address", 0x1006}, {"temp_address", 0xAB000000}, {"address_unit", 0x1008}, {"pc", 0x1004},
          {"sr", 0x2717}}},
        {imm_absl, 3, 6,
         {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0xAB004001}, {"alu_result", 0x1280},
          {"sr", 0x2718}, {"data_in", 0x4001}, {"prefetch", 0xAB00}}},
        {imm_absl, 4, 8,
         {{"bus_address", 0xAB004001}, {"data_out", 0x8080}, {"address_unit", 0x100A}, {"prefetch", 0x4E71}}},
        {imm_absl, 5, 10, {{"pc", 0x100A}, {"address_unit", 0x100C}}},
        // After a memory source: the high address word from the parked copy and the flags before
        // the low word's fetch, the write right behind it, the next opcode into both after that.
        {predec_absl, 1, 2, {{"a0", 0x1FFF}, {"bus_address", 0x1FFF}, {"alu_result", 0xAB00}, {"bus_data", 0x8001}}},
        {predec_absl, 2, 4,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0xAB000000}, {"alu_result", 0x8001},
          {"sr", 0x2710}, {"alu_flags", 0x10}, {"data_in", 0x8001}, {"prefetch", 0xAB00}, {"bus_data", 0x4001}}},
        {predec_absl, 3, 6,
         {{"data_in", 0x4001}, {"bus_address", 0xAB004001}, {"data_out", 0x0101}, {"address_unit", 0x1006},
          {"pc", 0x1004}}},
        {predec_absl, 4, 8, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"prefetch", 0xAB00}}},
        {predec_absl, 5, 10,
         {{"prefetch", 0x4E71}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"pc", 0x1008},
          {"address_unit", 0x100A}}},
        // Only temp_address's high half takes H: the source address's low word stays below it.
        {absl_absl, 3, 6,
         {{"bus_address", 0x12000}, {"alu_result", 0xAB00}, {"address_unit", 0x1008}, {"temp_address", 0x00012000}}},
        {absl_absl, 4, 8,
         {{"bus_address", 0x1008}, {"pc", 0x1008}, {"temp_address", 0xAB002000}, {"alu_result", 0x0080}}},
        {absl_absl, 5, 10, {{"bus_address", 0xAB004001}, {"address_unit", 0x100A}}},
        {absl_absl, 6, 12, {{"bus_address", 0x100A}, {"pc", 0x100A}, {"address_unit", 0x100C}}},
        {absl_absl, 7, 14, {{"pc", 0x100C}, {"address_unit", 0x100E}}},
        {index_l_absl, 1, 14, {{"address_unit", 0x12014}}},
        {index_l_absl, 2, 4, {{"bus_address", 0x12014}, {"alu_result", 0xAB00}}},
        {index_l_absl, 3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0xAB000000}}},
    };
    EXPECT_EQ(check_stops_every_way(shared().bus, *shared().pristine, rows), "");
}

// A program word at an odd address: the form's first word access (its closing fetch for the
// register and postincrement and predecrement forms without extension words, else its first
// fetch) takes the address error, and the state finds what the steps before it left: the flags
// already taken or not, the registers already stepped, decoded_opcode the next opcode only where
// the sample came before that access. Fixture as in the table above, started with pc = 0x1003.
TEST(MOVE_b_Latches, AnOddProgramCounterLeavesTheStateItsSteps) {
    struct row {
        vector_case v;
        int cycles;
        std::vector<latch_value> latches;
    };
    const row rows[] = {
        {byte_move("move.b d0,d1", {0x1200}), 8,
         {{"pc", 0x1005}, {"bus_address", 0x1005}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}, {"d1", 0x11111180},
          {"sr", 0x2718}}},
        {byte_move("move.b d0,(a1)", {0x1280}), 12,
         {{"pc", 0x1005}, {"bus_address", 0x1005}, {"decoded_opcode", 0x4E71}, {"sr", 0x2718}}},
        {byte_move("move.b -(a0),(a1)+", {0x12E0}), 18,
         {{"pc", 0x1005}, {"bus_address", 0x1005}, {"a0", 0x1FFF}, {"a1", 0x3001}, {"decoded_opcode", 0x4E71},
          {"sr", 0x2710}}},
        {byte_move("move.b (a0)+,-(a1)", {0x1318}), 12,
         {{"pc", 0x1005}, {"bus_address", 0x1005}, {"a0", 0x2001}, {"a1", 0x3000}, {"address_unit", 0x2FFF},
          {"ir", 0x4E71}, {"decoded_opcode", 0x1318}, {"sr", 0x2718}}},
        {byte_move("move.b d16(a0),d1", {0x1228, 0x0101}), 8,
         {{"pc", 0x1003}, {"bus_address", 0x1005}, {"address_unit", 0x2101}, {"sr", 0x2717}}},
        {byte_move("move.b abs.w,d1", {0x1238, 0xA000}), 8, {{"pc", 0x1005}, {"temp_address", 0xFFFFA000}}},
        {byte_move("move.b abs.l,d1", {0x1239, 0x0001, 0x2000}), 8, {{"pc", 0x1003}, {"address_unit", 0x1007}}},
        {byte_move("move.b #imm,d1", {0x123C, 0x1280}), 8, {{"pc", 0x1005}, {"temp_data", 0x1280}}},
        {byte_move("move.b d0,d16(a1)", {0x1340, 0x0021}), 8,
         {{"pc", 0x1005}, {"address_unit", 0x3021}, {"sr", 0x2717}, {"decoded_opcode", 0x1340}}},
        {byte_move("move.b (a0),d16(a1)", {0x1350, 0x0021}), 12,
         {{"pc", 0x1005}, {"sr", 0x2718}, {"decoded_opcode", 0x1350}}},
        {byte_move("move.b d0,d8(a1,d2.w)", {0x1380, 0x2041}), 10, {{"pc", 0x1005}, {"sr", 0x2717}}},
        {byte_move("move.b (a0),d8(a1,d2.w)", {0x1390, 0x2041}), 14, {{"pc", 0x1005}, {"sr", 0x2718}}},
        {byte_move("move.b d0,abs.w", {0x11C0, 0xC001}), 8, {{"pc", 0x1005}, {"sr", 0x2718}}},
        {byte_move("move.b d0,abs.l", {0x13C0, 0xAB00, 0x4001}), 8,
         {{"pc", 0x1003}, {"address_unit", 0x1007}, {"sr", 0x2717}}},
        {byte_move("move.b (a0),abs.l", {0x13D0, 0xAB00, 0x4001}), 12,
         {{"pc", 0x1005}, {"address_unit", 0x1005}, {"sr", 0x2718}}},
    };
    for (const row& r : rows) {
        auto cpu = prepare(shared().bus, *shared().pristine, r.v);
        cpu->pc = 0x1003;
        cpu->address_unit = 0x1005;
        cpu->icount = 1000;
        start_form(*cpu, cpu->form);
        EXPECT_EQ(cpu->form, form_state_address_error) << r.v.name;
        EXPECT_EQ(1000 - cpu->icount, r.cycles) << r.v.name;
        EXPECT_EQ(cpu->access_status, 0x12) << r.v.name;
        EXPECT_EQ(check_fields(*cpu, r.latches), "") << r.v.name;
    }
}

}  // namespace

}  // namespace arcade_runtime
