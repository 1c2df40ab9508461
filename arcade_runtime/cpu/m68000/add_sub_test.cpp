// SUB, ADD, SUBA, ADDA, SUBX and ADDX beyond what the public vectors reach: a dozen forms never
// appear there without an address error (the PC-relative, absolute and immediate sources of
// several sizes) and some index paths not at all. Every form is run here from an
// instruction-level model (which accesses, in which order, with which data, where the internal
// cycles fall, and the arithmetic on whole operands), straight and with every kind of
// suspension, on both index paths, in user and supervisor mode and with coinciding registers.
// Then where each family samples interrupts and which step a suspension records.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;
using namespace m68k_test::modes;

const char* const mode_tokens[] = {"dn",   "an",   "ind",  "postinc", "predec",  "disp",
                                   "index", "absw", "absl", "pcdisp",  "pcindex", "imm"};
bool is_register_or_imm(mode m) { return m == DN || m == AN || m == IMM; }
uint32_t sx16(uint32_t v) { return uint32_t(int32_t(int16_t(v))); }

// <ea>,Dn; <ea>,An; Dn,<ea>; Dy,Dx and -(Ay),-(Ax) with X.
enum kind { to_dn, to_an, to_mem, x_dn, x_mem };

struct shape {
    kind k;
    bool sub;
    unsigned size;  // 1, 2, 4
    mode m;         // the source (to_dn, to_an) or the destination (to_mem)
    bool long_index;
    bool user;
    unsigned seed;
};

std::string form_name(const shape& s) {
    const std::string op = s.sub ? "sub" : "add";
    const std::string sz = s.size == 1 ? "_b_" : s.size == 2 ? "_w_" : "_l_";
    switch (s.k) {
        case to_dn: return op + sz + mode_tokens[s.m] + "_dn";
        case to_an: return op + "a" + sz + mode_tokens[s.m] + "_an";
        case to_mem: return op + sz + "dn_" + mode_tokens[s.m];
        case x_dn: return op + "x" + sz + "dn_dn";
        case x_mem: return op + "x" + sz + "predec_predec";
    }
    return "";
}

std::string describe(const shape& s) {
    return form_name(s) + (is_indexed(s.m) && s.k <= to_mem ? (s.long_index ? " Xn.l" : " Xn.w") : "") +
           (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

// Operands with every flag outcome in every width: zero, sign boundaries, carries across the
// halves, all ones.
const uint32_t values[] = {0x00000000, 0x80000000, 0x00008000, 0x00010000, 0x12345678, 0xFFFF0000,
                           0x0000FFFF, 0x80018000, 0x7FFFFFFF, 0xFFFFFFFF, 0x00000001, 0x00FF0080};
constexpr unsigned value_count = sizeof values / sizeof values[0];

// d - s - x or d + s + x on `size` bytes, with the condition codes of SUB and ADD.
struct result {
    uint32_t r;
    uint16_t ccr;
};
result arith(bool sub, unsigned size, uint32_t s, uint32_t d, uint32_t x) {
    const uint64_t mask = (uint64_t(1) << (8 * size)) - 1, top = uint64_t(1) << (8 * size - 1);
    s &= mask;
    d &= mask;
    const uint64_t wide = sub ? uint64_t(d) - s - x : uint64_t(d) + s + x;
    const uint32_t r = uint32_t(wide & mask);
    const bool carry = sub ? uint64_t(s) + x > d : wide > mask;
    const bool overflow = sub ? ((d ^ s) & (d ^ r) & top) != 0 : (~(d ^ s) & (d ^ r) & top) != 0;
    return {r, uint16_t((carry ? 0x11 : 0) | ((r & top) ? 0x08 : 0) | (r ? 0 : 0x04) | (overflow ? 0x02 : 0))};
}

struct built {
    vector_case v;
    int sampled = -1;  // accesses made when the model samples interrupts
};

// The instruction and what it must do, from the 68000's rules for these operations: extension
// words in order; a long operand high word first (low word first for -(Ay),-(Ax)); the
// destination write after the closing fetch (the low word of a long before it); the interrupt
// sample before the closing fetch for the byte and word register forms, after it elsewhere.
built build(const shape& s) {
    const unsigned rs = s.seed % 8, rd = (s.seed * 3) % 8;  // fields 0-2 and 9-11; equal for seeds 0, 4 mod 8
    const bool odd_seed = s.seed & 1;
    const bool odd_byte = s.size == 1 && odd_seed;  // byte operands at odd addresses too
    const uint32_t mask = s.size == 4 ? 0xFFFFFFFF : (1u << (8 * s.size)) - 1;
    const unsigned step = s.size == 1 ? 1 : s.size;

    model md(describe(s), s.user);
    auto& regs = md.regs;
    for (unsigned n = 0; n < 8; ++n) regs[n] = values[(n + s.seed) % value_count];
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + (values[(n + 3 * s.seed) % value_count] & 0xFF00);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    const uint16_t index_word = uint16_t(((s.seed * 7 + 3) % 16) << 12 | (s.long_index ? 0x800 : 0) |
                                         (odd_seed ? 0xF0 : 0x20) | (odd_byte ? 1 : 0));
    {  // word and long operands stay at even addresses
        const unsigned x = index_word >> 12;
        uint32_t& xr = x == 15 ? md.areg(7) : regs[x];
        if (s.size > 1) xr &= ~1u;
        if (odd_byte && s.k == to_mem) md.areg(rs) |= 1;
        if (odd_byte && (s.m == IND || s.m == POSTINC || s.m == PREDEC) && s.k == to_dn) md.areg(rs) |= 1;
    }
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed * 7 % 32));

    // The opcode and its extension words.
    const uint16_t base = s.sub ? 0x9000 : 0xD000;
    const unsigned size_code = s.size == 1 ? 0 : s.size == 2 ? 1 : 2;
    uint16_t op = 0;
    switch (s.k) {
        case to_dn: op = uint16_t(base | rd << 9 | size_code << 6); break;
        case to_an: op = uint16_t(base | rd << 9 | (s.size == 2 ? 3 : 7) << 6); break;
        case to_mem: op = uint16_t(base | rd << 9 | (4 + size_code) << 6); break;
        default: op = uint16_t(base | 0x100 | rd << 9 | size_code << 6 | (s.k == x_mem ? 8 : 0) | rs); break;
    }
    if (s.k <= to_mem) op = uint16_t(op | mode_field(s.m) << 3 | reg_field(s.m, rs));
    std::vector<uint16_t>& prog = md.prog;
    prog = {op};
    const uint32_t imm = values[(s.seed + 5) % value_count];
    if (s.k <= to_mem) switch (s.m) {
            case DISP: prog.push_back(uint16_t((odd_seed ? 0xFFF0 : 0x0010) | odd_byte)); break;
            case INDEX: case PCINDEX: prog.push_back(index_word); break;
            case ABSW: prog.push_back(uint16_t((odd_seed ? 0x8100 : 0x7F00) | odd_byte)); break;
            case ABSL: prog.push_back(odd_seed ? 0xFF34 : 0x0034); prog.push_back(uint16_t(0x5670 | odd_byte)); break;
            case PCDISP: prog.push_back(uint16_t(0x0100 | odd_byte)); break;
            case IMM:
                if (s.size == 4) prog.push_back(uint16_t(imm >> 16));
                // A byte immediate's high byte takes no part.
                prog.push_back(uint16_t(s.size == 1 ? 0xAB00 | (imm & 0xFF) : imm));
                break;
            default: break;
        }
    const size_t ext = prog.size() - 1;

    built b;
    vector_case& v = md.v;
    cpu_state& in = v.initial;
    md.registers_to(in);
    in.sr = sr;
    const uint32_t A = model::origin;
    md.place_program();

    // The bus, over a byte map of the operands.
    std::map<uint32_t, uint8_t> mem;
    unsigned placed = 0;
    // A byte operand's word is listed whole: the bus returns both lanes.
    auto place = [&](uint32_t address, unsigned bytes) {
        const uint32_t value = values[(s.seed * 5 + 1 + placed++) % value_count];
        if (bytes == 1 && !mem.count((address ^ 1) & 0xFFFFFF)) {
            mem[(address ^ 1) & 0xFFFFFF] = 0x5C;
            in.ram.emplace_back((address ^ 1) & 0xFFFFFF, 0x5C);
        }
        for (unsigned i = 0; i < bytes; ++i) {
            const uint32_t a = (address + i) & 0xFFFFFF;
            mem[a] = uint8_t(value >> (8 * (bytes - 1 - i)));
            in.ram.emplace_back(a, mem[a]);
        }
    };
    const int data_fc = md.data_fc(), program_fc = md.program_fc();
    // One access of a byte or a word.
    auto read = [&](uint32_t address, bool word, int fc) -> uint32_t {
        address &= 0xFFFFFF;
        if (!word) {
            const uint8_t value = mem.at(address);
            v.transactions.push_back({"r", 4, fc, address & ~1u, false, uint16_t(value * 0x0101), !(address & 1), bool(address & 1)});
            return value;
        }
        const uint16_t value = uint16_t(mem.at(address) << 8 | mem.at(address + 1));
        v.transactions.push_back({"r", 4, fc, address, true, value, true, true});
        return value;
    };
    auto write = [&](uint32_t address, bool word, uint32_t value) {
        address &= 0xFFFFFF;
        if (!word) {
            v.transactions.push_back({"w", 4, data_fc, address & ~1u, false, uint16_t((value & 0xFF) * 0x0101), !(address & 1), bool(address & 1)});
            v.final.ram.emplace_back(address, uint8_t(value));
            return;
        }
        v.transactions.push_back({"w", 4, data_fc, address, true, uint16_t(value), true, true});
        v.final.ram.emplace_back(address, uint8_t(value >> 8));
        v.final.ram.emplace_back(address + 1, uint8_t(value));
    };
    // An operand of `size` at `address`, high word first, through program space for fc 2/6.
    auto read_operand = [&](uint32_t address, int fc) -> uint32_t {
        if (s.size == 4) {
            const uint32_t hi = read(address, true, fc);
            return hi << 16 | read(address + 2, true, fc);
        }
        return read(address, s.size == 2, fc);
    };
    auto sample = [&] {
        b.sampled = 0;
        for (const auto& t : v.transactions) b.sampled += t.kind != "n";
    };

    const uint32_t P = A + 2;  // the extension word's address: the PC-relative base
    const uint16_t x_in = (sr >> 4) & 1;
    uint16_t ccr = sr & 0x1F;
    const uint16_t* e = &prog[1];
    // The effective address of a memory mode, with its fetches and internal cycles; the
    // register steps of (An)+ and -(An) are made here.
    auto address_of = [&](mode m) -> uint32_t {
        switch (m) {
            case IND: return md.areg(rs);
            case POSTINC: { const uint32_t a = md.areg(rs); md.areg(rs) += rs == 7 && step == 1 ? 2 : step; return a; }
            case PREDEC: md.idle(2); return md.areg(rs) -= rs == 7 && step == 1 ? 2 : step;
            case DISP: md.fetch(); return md.areg(rs) + sx16(e[0]);
            case INDEX: md.idle(2); md.fetch(); return md.areg(rs) + md.index_value(e[0]);
            case ABSW: md.fetch(); return sx16(e[0]);
            case ABSL: md.fetch(); md.fetch(); return uint32_t(e[0]) << 16 | e[1];
            case PCDISP: md.fetch(); return P + sx16(e[0]);
            case PCINDEX: md.idle(2); md.fetch(); return P + md.index_value(e[0]);
            default: return 0;
        }
    };

    switch (s.k) {
        case to_dn:
        case to_an: {
            uint32_t src = 0;
            if (s.m == DN) src = regs[rs];
            else if (s.m == AN) src = md.areg(rs);
            else if (s.m == IMM) {
                md.fetch();
                if (s.size == 4) md.fetch();
                src = imm;
            } else {
                const uint32_t a = address_of(s.m);
                place(a, s.size);
                src = read_operand(a, s.m == PCDISP || s.m == PCINDEX ? program_fc : data_fc);
            }
            src &= mask;
            if (s.k == to_dn) {
                const result r = arith(s.sub, s.size, src, regs[rd], 0);
                regs[rd] = (regs[rd] & ~mask) | r.r;
                ccr = r.ccr;
                if (s.size < 4) sample();
                md.fetch();
                if (s.size == 4) {
                    sample();
                    md.idle(is_register_or_imm(s.m) ? 4 : 2);
                }
            } else {
                const uint32_t operand = s.size == 2 ? sx16(src) : src;
                md.areg(rd) = s.sub ? md.areg(rd) - operand : md.areg(rd) + operand;
                md.fetch();
                sample();
                md.idle(s.size == 2 || is_register_or_imm(s.m) ? 4 : 2);
            }
            break;
        }
        case to_mem: {
            const uint32_t a = address_of(s.m);
            place(a, s.size);
            const result r = arith(s.sub, s.size, regs[rd], read_operand(a, data_fc), 0);
            ccr = r.ccr;
            md.fetch();
            if (s.size == 4) write(a + 2, true, r.r & 0xFFFF);
            sample();
            if (s.size == 4) write(a, true, r.r >> 16);
            else write(a, s.size == 2, r.r);
            break;
        }
        case x_dn: {
            const result r = arith(s.sub, s.size, regs[rs], regs[rd], x_in);
            regs[rd] = (regs[rd] & ~mask) | r.r;
            ccr = uint16_t((r.ccr & ~0x04) | (r.ccr & ccr & 0x04));
            if (s.size < 4) sample();
            md.fetch();
            if (s.size == 4) {
                sample();
                md.idle(4);
            }
            break;
        }
        case x_mem: {
            const unsigned qy = rs == 7 && step == 1 ? 2 : step, qx = rd == 7 && step == 1 ? 2 : step;
            md.idle(2);
            result r;
            if (s.size < 4) {
                const uint32_t src_at = md.areg(rs) -= qy;
                place(src_at, s.size);
                const uint32_t src = read(src_at, s.size == 2, data_fc);
                const uint32_t dst_at = md.areg(rd) -= qx;
                place(dst_at, s.size);
                r = arith(s.sub, s.size, src, read(dst_at, s.size == 2, data_fc), x_in);
                md.fetch();
                sample();
                write(dst_at, s.size == 2, r.r);
            } else {
                const uint32_t src_at = md.areg(rs) - 4;
                place(src_at, 4);
                const uint32_t src_lo = read(src_at + 2, true, data_fc);
                md.areg(rs) = src_at;
                const uint32_t src = read(src_at, true, data_fc) << 16 | src_lo;
                const uint32_t dst_at = md.areg(rd) - 4;
                place(dst_at, 4);
                const uint32_t dst_lo = read(dst_at + 2, true, data_fc);
                md.areg(rd) = dst_at;
                const uint32_t dst = read(dst_at, true, data_fc) << 16 | dst_lo;
                r = arith(s.sub, 4, src, dst, x_in);
                write(dst_at + 2, true, r.r & 0xFFFF);
                md.fetch();
                sample();
                write(dst_at, true, r.r >> 16);
            }
            ccr = uint16_t((r.ccr & ~0x04) | (r.ccr & ccr & 0x04));
            break;
        }
    }
    EXPECT_EQ(md.fetch_address, A + 4 + 2 * (ext + 1)) << v.name;

    cpu_state& out = v.final;
    md.registers_to(out);
    out.sr = uint16_t((sr & 0xFFE0) | ccr);
    b.v = md.finish(md.fetch_address);
    return b;
}

// Every shape of a kind: both operations, every size and mode it has, both index paths, user
// and supervisor mode, seeds that make the registers coincide and that spread the flags.
std::vector<shape> shapes(kind k, unsigned seeds) {
    std::vector<shape> out;
    const std::vector<unsigned> sizes = k == to_an ? std::vector<unsigned>{2, 4} : std::vector<unsigned>{1, 2, 4};
    for (const bool sub : {true, false})
        for (const unsigned size : sizes)
            for (int m = k == to_mem ? IND : DN; m <= (k == to_mem ? ABSL : IMM); ++m) {
                if (k >= x_dn && m > DN) break;
                if (k == to_dn && size == 1 && m == AN) continue;
                for (const bool long_index : {false, true}) {
                    if (long_index && !(k <= to_mem && is_indexed(mode(m)))) continue;
                    for (unsigned seed = 0; seed < seeds; ++seed)
                        out.push_back({k, sub, size, mode(m), long_index, bool(seed & 2), seed * 13 + unsigned(m) + size});
                }
            }
    return out;
}

rig& shared() {
    static rig r;
    return r;
}

class AddSub : public ::testing::TestWithParam<kind> {};

TEST_P(AddSub, EveryFormMatchesTheModelStraightAndSuspended) {
    const m68000_device& pristine = *shared().pristine;
    for (const shape& s : shapes(GetParam(), 6)) {
        const vector_case v = build(s).v;
        EXPECT_EQ(m68000_device::form_names[pristine.decode_table[v.initial.prefetch[0]]], form_name(s)) << v.name;
        const std::string diff = check_suspended(shared().bus, pristine, v);
        EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
    }
}

// A form stopped behind access k records step 2k (the long-index fetch its own number, one past
// the word path's last access), and an interrupt requested while it is stopped is taken at this
// instruction's end only if the form samples after that point.
TEST_P(AddSub, RecordsItsStepsAndSamplesInterruptsWhereItsFamilyDoes) {
    auto& bus = shared().bus;
    const uint32_t request = 4u | 6u << 24;
    for (const shape& s : shapes(GetParam(), 2)) {
        const built b = build(s);
        const vector_case& v = b.v;
        const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                  [&](m68000_device& c) { c.interrupt_form = request; });
        ASSERT_TRUE(run.finished) << v.name;
        const std::vector<bus_access>& log = run.log;
        ASSERT_EQ(run.at.size(), log.size()) << v.name << " did not stop behind every access";
        for (size_t k = 0; k < log.size(); ++k) {
            const bool long_fetch = k == 0 && s.long_index && is_indexed(s.m) && s.k <= to_mem;
            EXPECT_EQ(run.at[k].step, long_fetch ? 2 * (log.size() + 1) : 2 * (k + 1)) << v.name << ", behind access " << k;
            const bool taken = int(k) < b.sampled;
            EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker) << v.name << ", request behind access " << k;
        }
    }
}

// An odd operand address faults on the first operand read, after the steps before it and with
// none after: the forms here never fault in the public vectors.
TEST(AddSub_OddOperand, FaultsOnTheFirstReadWithTheStateBeforeIt) {
    struct row {
        shape s;
        size_t odd_word;    // the program word whose bit 0 makes the address odd
        int64_t cycles;     // charged up to the fault
        uint32_t pc;        // pc at the fault, from the opcode's address
        uint16_t status;    // access_status of the faulting read
    } rows[] = {
        {{to_dn, true, 2, PCINDEX, false, false, 2}, 1, 14, 2, 0x12},
        {{to_dn, false, 4, PCINDEX, false, true, 3}, 1, 14, 2, 0x12},
        {{to_dn, true, 4, ABSL, false, false, 5}, 2, 16, 6, 0x11},
        {{to_mem, false, 4, ABSL, false, true, 6}, 2, 16, 6, 0x11},
        {{to_mem, true, 4, ABSL, false, false, 7}, 2, 16, 6, 0x11},
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        vector_case v = build(r.s).v;
        for (auto& [address, byte] : v.initial.ram)
            if (address == 0x1000 + 2 * r.odd_word + 1) byte |= 1;
        if (r.odd_word == 1) v.initial.prefetch[1] |= 1;
        auto c = prepare(bus, *shared().pristine, v);
        const m68000_device before = *c;
        c->icount = 1 << 20;
        start_form(*c, c->form);
        EXPECT_EQ(c->form, form_state_address_error) << v.name;
        EXPECT_EQ((1 << 20) - c->icount, r.cycles) << v.name;
        EXPECT_EQ(c->bus_address & 1, 1u) << v.name;
        EXPECT_EQ(c->access_status, r.status) << v.name;
        EXPECT_EQ(c->pc, 0x1000 + r.pc) << v.name;
        EXPECT_EQ(c->decoded_opcode, v.initial.prefetch[0]) << v.name;
        EXPECT_EQ(c->sr, before.sr) << v.name;
        EXPECT_EQ(std::memcmp(c->regs, before.regs, sizeof c->regs), 0) << v.name;
        ASSERT_FALSE(bus.log.empty()) << v.name;
        EXPECT_EQ(bus.log.back().address, c->bus_address & 0xFFFFFE) << v.name << ": the faulting read is the last access";
    }
}

// What a stop behind each access of a form leaves in the latches, and what the form leaves at
// its end (access 0), one form of each step program: the operand classes of <ea>,Dn in each
// size, the register and memory halves of a long, SUBA and ADDA, each destination size, the
// four SUBX templates, and the long-index fetch on each path it numbers differently. The opcode
// is at 0x1000, its first extension word (or the next opcode 0x4E71) at 0x1002, and 0x5A5A
// follows the next opcode.
TEST(AddSub_Latches, AtEachStopAsTheStepsBeforeItLeaveThem) {
    constexpr unsigned D0 = 0, D1 = 1, D2 = 2, D3 = 3, D4 = 4, D5 = 5, A0 = 8, A1 = 9, A2 = 10, A4 = 12;
    constexpr uint16_t nop = model::next_opcode, after = model::after_next;
    const std::vector<stops_of_form> forms = {
        // Byte from (An)+ at an odd address: the low lane as the bus returned it, A0 stepped
        // before the read; everything but the fetch done before it. A byte step leaves
        // alu_result alone.
        {"sub.b (a0)+,d1", {{0x9218}, {{A0, 0x2001}, {D1, 0x12345612}}, {{0x2000, 0x5A81}}},
         {{1, 2, {{"a0", 0x2002}, {"bus_address", 0x2001}, {"temp_address", 0}, {"bus_data", 0x5A81}, {"access_status", 0x11},
                  {"pc", 0x1002}, {"address_unit", 0x1004}, {"d1", 0x12345612}, {"sr", 0x2700},
                  {"ir", 0x9218}, {"decoded_opcode", 0x9218}, {"data_in", nop}}},
          {2, 4, {{"d1", 0x12345691}, {"sr", 0x271B}, {"alu_flags", 0x1B}, {"alu_result", 0}, {"ir", nop},
                  {"decoded_opcode", nop}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006},
                  {"access_status", 0x12}, {"data_in", 0x5A81}, {"prefetch", nop}, {"bus_data", after}}},
          {0, 0, {{"prefetch", after}, {"data_in", after}, {"alu_result", 0}}}}},
        // Byte immediate: the word in temp_data's low half, its high byte no part of the sum.
        {"add.b #imm,d2", {{0xD43C, 0xAB05}, {{D2, 0x876543FF}}, {}, 0x270E},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_data", 0x0000AB05}, {"address_unit", 0x1006},
                  {"prefetch", 0xAB05}, {"data_in", 0xAB05}, {"bus_data", nop}, {"d2", 0x876543FF},
                  {"sr", 0x270E}, {"decoded_opcode", 0xD43C}}},
          {2, 4, {{"prefetch", nop}, {"data_in", nop}, {"d2", 0x87654304}, {"sr", 0x2711}, {"alu_flags", 0x11},
                  {"ir", nop}, {"decoded_opcode", nop}, {"pc", 0x1006}, {"bus_address", 0x1006},
                  {"address_unit", 0x1008}}}}},
        // Word through a long index: the fetch numbered past the form's other accesses, the
        // address waiting in address_unit across it.
        {"sub.w d8(a1,d2.l),d3", {{0x9671, 0x2810}, {{A1, 0x00200000}, {D2, 0x00010002}, {D3, 0xCAFE0001}},
                                  {{0x210012, 0x8000}}},
         {{1, 8, {{"bus_address", 0x1004}, {"address_unit", 0x210012}, {"pc", 0x1002}, {"prefetch", 0x2810},
                   {"data_in", 0x2810}, {"bus_data", nop}, {"access_status", 0x12}}},
          {2, 4, {{"bus_address", 0x210012}, {"address_unit", 0x1006}, {"prefetch", nop}, {"data_in", nop},
                  {"bus_data", 0x8000}, {"access_status", 0x11}, {"pc", 0x1002}, {"d3", 0xCAFE0001}, {"sr", 0x2700}}},
          {3, 6, {{"d3", 0xCAFE8001}, {"sr", 0x271B}, {"alu_flags", 0x1B}, {"alu_result", 0x8001}, {"pc", 0x1006},
                  {"bus_address", 0x1006}, {"address_unit", 0x1008}, {"ir", nop}, {"decoded_opcode", nop},
                  {"data_in", 0x8000}}}}},
        // abs.l: the high address word in temp_address's high half, the low one in data_in alone.
        {"add.w abs.l,d4", {{0xD879, 0x0021, 0x3456}, {{D4, 0x5555FFFF}}, {{0x213456, 0x0001}}},
         {{1, 2, {{"bus_address", 0x1004}, {"temp_address", 0x00210000}, {"address_unit", 0x1006}, {"pc", 0x1002},
                  {"prefetch", 0x0021}, {"data_in", 0x0021}, {"bus_data", 0x3456}}},
          {2, 4, {{"data_in", 0x3456}, {"prefetch", 0x0021}, {"bus_address", 0x1006}, {"pc", 0x1006},
                  {"temp_address", 0x00213456}, {"address_unit", 0x00213456}, {"bus_data", nop}}},
          {3, 6, {{"prefetch", nop}, {"data_in", nop}, {"bus_address", 0x00213456}, {"address_unit", 0x1008},
                  {"temp_address", 0x00213456}, {"bus_data", 0x0001}, {"access_status", 0x11}, {"d4", 0x5555FFFF}}},
          {4, 8, {{"d4", 0x55550000}, {"sr", 0x2715}, {"alu_flags", 0x15}, {"alu_result", 0}, {"pc", 0x1008},
                  {"bus_address", 0x1008}, {"address_unit", 0x100A}, {"decoded_opcode", nop}}}}},
        // Word -(An): pc moves to the closing fetch's address before the read.
        {"sub.w -(a2),d5", {{0x9A62}, {{A2, 0x00202002}, {D5, 0x77770000}}, {{0x202000, 0x0001}}},
         {{1, 2, {{"pc", 0x1004}, {"a2", 0x00202000}, {"bus_address", 0x00202000}, {"address_unit", 0x1004},
                  {"bus_data", 0x0001}, {"d5", 0x77770000}}},
          {2, 4, {{"d5", 0x7777FFFF}, {"sr", 0x2719}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF}, {"pc", 0x1004},
                  {"bus_address", 0x1004}, {"address_unit", 0x1006}}}}},
        // Long from a register: only the low word before the closing fetch, with its codes in sr
        // and alu_flags; decoded_opcode and address_unit wait for the fetch.
        {"sub.l d1,d0", {{0x9081}, {{D0, 0x00010000}, {D1, 1}}, {}, 0x271F},
         {{1, 2, {{"d0", 0x0001FFFF}, {"sr", 0x2719}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF}, {"ir", nop},
                  {"decoded_opcode", 0x9081}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1004}}},
          {0, 0, {{"d0", 0x0000FFFF}, {"sr", 0x2700}, {"alu_flags", 0x04}, {"alu_result", 0},
                  {"decoded_opcode", nop}, {"address_unit", 0x1006}}}}},
        // Long immediate: the high word waits in temp_data (and prefetch) while the low one is
        // fetched into data_in alone.
        {"add.l #imm,d1", {{0xD2BC, 0x0001, 0x8000}, {{D1, 0x7FFF8000}}},
         {{1, 2, {{"bus_address", 0x1004}, {"temp_data", 0x00010000}, {"address_unit", 0x1006}, {"pc", 0x1002},
                  {"prefetch", 0x0001}, {"data_in", 0x0001}, {"bus_data", 0x8000}}},
          {2, 4, {{"data_in", 0x8000}, {"prefetch", 0x0001}, {"bus_address", 0x1006}, {"pc", 0x1006},
                  {"temp_data", 0x00018000}, {"address_unit", 0x1008}, {"bus_data", nop}}},
          {3, 6, {{"prefetch", nop}, {"data_in", nop}, {"d1", 0x7FFF0000}, {"sr", 0x2717}, {"alu_flags", 0x17},
                  {"alu_result", 0}, {"ir", nop}, {"decoded_opcode", 0xD2BC}, {"pc", 0x1008},
                  {"bus_address", 0x1008}, {"address_unit", 0x1008}}},
          {0, 0, {{"d1", 0x80010000}, {"sr", 0x270A}, {"alu_flags", 0x0A}, {"alu_result", 0x8001},
                  {"address_unit", 0x100A}, {"decoded_opcode", nop}}}}},
        // Long from memory: the high word in alu_operand after the first read; both steps done
        // before the closing fetch, the high result waiting in alu_result.
        {"sub.l (a0),d2", {{0x9490}, {{A0, 0x00203000}, {D2, 0x00030000}}, {{0x203000, 0x0002}, {0x203002, 0x0001}},
                           0x271F},
         {{1, 2, {{"bus_address", 0x00203000}, {"address_unit", 0x00203002}, {"bus_data", 0x0002},
                  {"alu_operand", 0}, {"data_in", nop}}},
          {2, 4, {{"alu_operand", 0x0002}, {"alu_ext", 0}, {"data_in", 0x0002}, {"bus_address", 0x00203002},
                  {"address_unit", 0x1004}, {"bus_data", 0x0001}, {"d2", 0x00030000}, {"sr", 0x271F}, {"temp_address", 0}}},
          {3, 6, {{"d2", 0x0003FFFF}, {"sr", 0x2700}, {"alu_flags", 0x04}, {"alu_result", 0}, {"ir", nop},
                  {"decoded_opcode", 0x9490}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1004},
                  {"data_in", 0x0001}}},
          {0, 0, {{"d2", 0x0000FFFF}, {"address_unit", 0x1006}, {"decoded_opcode", nop}}}}},
        // Long from d8(PC,Xn.l): the fetch takes the pair past the four word-path accesses.
        {"add.l d8(pc,d1.l),d3", {{0xD6BB, 0x1810}, {{D1, 0x00010000}, {D3, 0x0000B000}},
                                  {{0x11012, 0x1234}, {0x11014, 0x5678}}, 0x2704},
         {{1, 10, {{"bus_address", 0x1004}, {"address_unit", 0x11012}, {"pc", 0x1002}, {"prefetch", 0x1810},
                   {"data_in", 0x1810}, {"bus_data", nop}}},
          {2, 4, {{"prefetch", nop}, {"data_in", nop}, {"bus_address", 0x11012}, {"address_unit", 0x11014},
                  {"access_status", 0x12}, {"bus_data", 0x1234}}},
          {3, 6, {{"alu_operand", 0x1234}, {"data_in", 0x1234}, {"bus_address", 0x11014}, {"address_unit", 0x1006},
                  {"bus_data", 0x5678}, {"access_status", 0x12}}},
          {4, 8, {{"d3", 0x00000678}, {"sr", 0x2700}, {"alu_flags", 0}, {"alu_result", 0x1235}, {"pc", 0x1006},
                  {"bus_address", 0x1006}, {"address_unit", 0x1006}, {"ir", nop}, {"decoded_opcode", 0xD6BB},
                  {"data_in", 0x5678}}},
          {0, 0, {{"d3", 0x12350678}, {"address_unit", 0x1008}}}}},
        // Long -(An): the register lowered by 4 before the first read; pc stays at A.
        {"sub.l -(a1),d4", {{0x98A1}, {{A1, 0x00204004}, {D4, 0x00010005}}, {{0x204000, 0x8000}, {0x204002, 0x0003}}},
         {{1, 2, {{"a1", 0x00204000}, {"pc", 0x1002}, {"bus_address", 0x00204000}, {"address_unit", 0x00204002},
                  {"bus_data", 0x8000}}},
          {2, 4, {{"alu_operand", 0x8000}, {"bus_address", 0x00204002}, {"address_unit", 0x1004}, {"pc", 0x1002}}},
          {3, 6, {{"d4", 0x00010002}, {"sr", 0x271B}, {"alu_flags", 0x1B}, {"alu_result", 0x8001}, {"pc", 0x1004},
                  {"bus_address", 0x1004}, {"address_unit", 0x1004}, {"data_in", 0x0003}}},
          {0, 0, {{"d4", 0x80010002}, {"sr", 0x271B}}}}},
        // SUBA.W: the sign-extended source in temp_address across the closing fetch, the low
        // word of An and the low step's flags in place; sr never changes.
        {"suba.w #imm,a0", {{0x90FC, 0x8000}, {{A0, 0x00001000}}, {}, 0x2705},
         {{1, 2, {{"temp_data", 0x00008000}, {"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006},
                  {"data_in", 0x8000}, {"prefetch", 0x8000}, {"bus_data", nop}}},
          {2, 4, {{"temp_address", 0xFFFF8000}, {"a0", 0x00009000}, {"alu_flags", 0x1B}, {"alu_result", 0x9000},
                  {"sr", 0x2705}, {"ir", nop}, {"decoded_opcode", 0x90FC}, {"pc", 0x1006}, {"bus_address", 0x1006},
                  {"address_unit", 0x1006}, {"prefetch", nop}, {"data_in", nop}}},
          {0, 0, {{"a0", 0x00009000}, {"alu_flags", 0x15}, {"alu_result", 0}, {"sr", 0x2705},
                  {"address_unit", 0x1008}, {"decoded_opcode", nop}}}}},
        {"suba.w a0,a0", {{0x90C8}, {{A0, 0x00018000}}},
         {{1, 2, {{"temp_address", 0xFFFF8000}, {"a0", 0x00010000}, {"alu_flags", 0x04}, {"alu_result", 0}}},
          {0, 0, {{"a0", 0x00020000}, {"alu_flags", 0x11}, {"alu_result", 0x0002}, {"sr", 0x2700}}}}},
        // (An)+ into the same An: the register stepped before the read is the minuend.
        {"adda.w (a2)+,a2", {{0xD4DA}, {{A2, 0x00205000}}, {{0x205000, 0x8000}}},
         {{1, 2, {{"a2", 0x00205002}, {"bus_address", 0x00205000}, {"address_unit", 0x1004}, {"pc", 0x1002},
                  {"bus_data", 0x8000}}},
          {2, 4, {{"a2", 0x0020D002}, {"temp_address", 0xFFFF8000}, {"alu_flags", 0x08}, {"alu_result", 0xD002},
                  {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1004}, {"data_in", 0x8000}}},
          {0, 0, {{"a2", 0x001FD002}, {"alu_flags", 0x11}, {"alu_result", 0x001F}, {"sr", 0x2700}}}}},
        // SUBA.L from a register: the high step after the fetch, from the source as it stands.
        {"adda.l a2,a2", {{0xD5CA}, {{A2, 0x0001C000}}},
         {{1, 2, {{"a2", 0x00018000}, {"alu_flags", 0x19}, {"alu_result", 0x8000}, {"ir", nop},
                  {"decoded_opcode", 0xD5CA}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1004},
                  {"sr", 0x2700}}},
          {0, 0, {{"a2", 0x00038000}, {"alu_flags", 0}, {"alu_result", 0x0003}, {"address_unit", 0x1006}}}}},
        // A long (A7)+ into A7: the stack pointer steps only behind the high word's read, and
        // the stepped value is the augend.
        {"adda.l (a7)+,a7", {{0xDFDF}, {}, {{0x290100, 0x0001}, {0x290102, 0xFFFF}}},
         {{1, 2, {{"ssp", 0x00290100}, {"bus_address", 0x00290100}, {"address_unit", 0x00290102}, {"bus_data", 0x0001}}},
          {2, 4, {{"ssp", 0x00290104}, {"alu_operand", 0x0001}, {"bus_address", 0x00290102}, {"address_unit", 0x1004},
                  {"bus_data", 0xFFFF}}},
          {3, 6, {{"ssp", 0x00290103}, {"alu_flags", 0}, {"alu_result", 0x002B}, {"bus_address", 0x1004},
                  {"address_unit", 0x1004}, {"decoded_opcode", 0xDFDF}}},
          {0, 0, {{"ssp", 0x002B0103}, {"usp", 0x00280100}, {"alu_flags", 0}, {"alu_result", 0x002B}}}}},
        // SUBA.L from abs.w: the address in temp_address and address_unit across its fetch.
        {"suba.l abs.w,a4", {{0x99F8, 0x6000}, {{A4, 0x00300001}}, {{0x6000, 0x0001}, {0x6002, 0x0002}}},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0x6000}, {"address_unit", 0x6000},
                  {"prefetch", 0x6000}, {"data_in", 0x6000}, {"bus_data", nop}}},
          {2, 4, {{"prefetch", nop}, {"data_in", nop}, {"bus_address", 0x6000}, {"address_unit", 0x6002},
                  {"bus_data", 0x0001}, {"pc", 0x1004}}},
          {3, 6, {{"alu_operand", 0x0001}, {"bus_address", 0x6002}, {"address_unit", 0x1006}, {"bus_data", 0x0002}}},
          {4, 8, {{"a4", 0x0030FFFF}, {"alu_flags", 0}, {"alu_result", 0x002E}, {"pc", 0x1006},
                  {"bus_address", 0x1006}, {"address_unit", 0x1006}, {"sr", 0x2700}, {"decoded_opcode", 0x99F8},
                  {"data_in", 0x0002}}},
          {0, 0, {{"a4", 0x002EFFFF}, {"alu_flags", 0}, {"alu_result", 0x002E}}}}},
        // Byte into d16(An) at an odd address: the address in address_unit across the fetch and
        // in temp_address from the read on; the hand-over before the closing fetch, the write
        // after it, the byte in both halves of data_out. A byte borrow leaves 0xFF above it.
        {"sub.b d1,d16(a0)", {{0x9328, 0x0011}, {{A0, 0x00206000}, {D1, 0x7F7F7F81}}, {{0x206010, 0x5A12}}},
         {{1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x00206011}, {"pc", 0x1002}, {"temp_address", 0},
                  {"prefetch", 0x0011}, {"data_in", 0x0011}, {"bus_data", nop}}},
          {2, 4, {{"prefetch", nop}, {"data_in", nop}, {"bus_address", 0x00206011}, {"temp_address", 0x00206011},
                  {"address_unit", 0x1006}, {"bus_data", 0x5A12}, {"access_status", 0x11}, {"sr", 0x2700}}},
          {3, 6, {{"data_in", 0x5A12}, {"ir", nop}, {"pc", 0x1006}, {"address_unit", 0x00206011},
                  {"bus_address", 0x1006}, {"alu_flags", 0x1B}, {"alu_result", 0xFF91}, {"sr", 0x271B},
                  {"decoded_opcode", 0x9328}, {"prefetch", nop}}},
          {4, 8, {{"prefetch", after}, {"data_in", after}, {"bus_address", 0x00206011}, {"decoded_opcode", nop},
                  {"data_out", 0x9191}, {"address_unit", 0x1008}, {"access_status", 0x01}}}}},
        // Word into abs.w: the address in temp_address alone across its fetch.
        {"add.w d2,abs.w", {{0xD578, 0x7000}, {{D2, 0xABCD0001}}, {{0x7000, 0x7FFF}}},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0x7000}, {"address_unit", 0x1004},
                  {"prefetch", 0x7000}, {"data_in", 0x7000}}},
          {2, 4, {{"bus_address", 0x7000}, {"address_unit", 0x1006}, {"prefetch", nop}, {"data_in", nop},
                  {"temp_address", 0x7000}, {"bus_data", 0x7FFF}}},
          {3, 6, {{"ir", nop}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x7000},
                  {"data_in", 0x7FFF}, {"sr", 0x270A}, {"alu_flags", 0x0A}, {"alu_result", 0x8000},
                  {"decoded_opcode", 0xD578}}},
          {4, 8, {{"bus_address", 0x7000}, {"data_out", 0x8000}, {"address_unit", 0x1008}, {"decoded_opcode", nop},
                  {"prefetch", after}, {"data_in", after}}}}},
        {"sub.w d3,d8(a0,d1.l)", {{0x9770, 0x1804}, {{A0, 0x00207000}, {D1, 0x00010000}, {D3, 1}}, {{0x217004, 0}}},
         {{1, 10, {{"bus_address", 0x1004}, {"address_unit", 0x00217004}, {"prefetch", 0x1804}, {"data_in", 0x1804}}},
          {2, 4, {{"bus_address", 0x00217004}, {"temp_address", 0x00217004}, {"address_unit", 0x1006},
                  {"prefetch", nop}, {"data_in", nop}}},
          {3, 6, {{"address_unit", 0x00217004}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"alu_result", 0xFFFF},
                  {"alu_flags", 0x19}, {"sr", 0x2719}}},
          {4, 8, {{"bus_address", 0x00217004}, {"data_out", 0xFFFF}, {"address_unit", 0x1008}}}}},
        // Byte into -(A7): the stack pointer steps by 2; the even lane shifted down.
        {"add.b d0,-(a7)", {{0xD127}, {{D0, 1}}, {{0x2900FE, 0x7F00}}},
         {{1, 2, {{"pc", 0x1004}, {"ssp", 0x002900FE}, {"bus_address", 0x002900FE}, {"temp_address", 0x002900FE},
                  {"address_unit", 0x1004}, {"bus_data", 0x007F}, {"access_status", 0x11}}},
          {2, 4, {{"data_in", 0x007F}, {"ir", nop}, {"pc", 0x1004}, {"address_unit", 0x002900FE},
                  {"bus_address", 0x1004}, {"alu_result", 0x0080}, {"alu_flags", 0x0A}, {"sr", 0x270A}}},
          {3, 6, {{"bus_address", 0x002900FE}, {"data_out", 0x8080}, {"address_unit", 0x1006},
                  {"decoded_opcode", nop}, {"prefetch", after}, {"data_in", after}}}}},
        // Long into (An)+: the register steps only behind the high word's read; Dh waits in
        // alu_ext; the low half's codes at the fetch, the whole long's at the first write, the
        // sample between the writes.
        {"sub.l d3,(a2)+", {{0x979A}, {{A2, 0x00208000}, {D3, 1}}, {{0x208000, 0x0001}, {0x208002, 0}}, 0x2704},
         {{1, 2, {{"a2", 0x00208000}, {"bus_address", 0x00208000}, {"address_unit", 0x00208002}, {"bus_data", 0x0001}}},
          {2, 4, {{"a2", 0x00208004}, {"alu_ext", 0x0001}, {"data_in", 0x0001}, {"bus_address", 0x00208002},
                  {"temp_address", 0x00208002}, {"address_unit", 0x1004}, {"bus_data", 0}}},
          {3, 6, {{"ir", nop}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x00208002},
                  {"alu_flags", 0x19}, {"alu_result", 0xFFFF}, {"sr", 0x2719}, {"data_in", 0},
                  {"decoded_opcode", 0x979A}}},
          {4, 8, {{"bus_address", 0x00208002}, {"data_out", 0xFFFF}, {"address_unit", 0x00208000}, {"alu_flags", 0x04},
                  {"alu_result", 0}, {"sr", 0x2700}, {"prefetch", after}, {"data_in", after},
                  {"decoded_opcode", 0x979A}}},
          {5, 10, {{"bus_address", 0x00208000}, {"decoded_opcode", nop}, {"data_out", 0}, {"address_unit", 0x1006}}}}},
        // Long into -(An): the register lowered before the first read, pc at A until the hand-over.
        {"add.l d1,-(a0)", {{0xD3A0}, {{A0, 0x0020E008}, {D1, 0x00020003}}, {{0x20E004, 0x0001}, {0x20E006, 0xFFFF}}},
         {{1, 2, {{"a0", 0x0020E004}, {"pc", 0x1002}, {"bus_address", 0x0020E004}, {"address_unit", 0x0020E006}}},
          {2, 4, {{"alu_ext", 0x0001}, {"bus_address", 0x0020E006}, {"temp_address", 0x0020E006}, {"address_unit", 0x1004},
                  {"pc", 0x1002}, {"a0", 0x0020E004}}},
          {3, 6, {{"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x0020E006}, {"alu_flags", 0x11},
                  {"alu_result", 0x0002}, {"sr", 0x2711}}},
          {4, 8, {{"bus_address", 0x0020E006}, {"data_out", 0x0002}, {"address_unit", 0x0020E004}, {"alu_flags", 0},
                  {"alu_result", 0x0004}, {"sr", 0x2700}}},
          {5, 10, {{"bus_address", 0x0020E004}, {"data_out", 0x0004}, {"address_unit", 0x1006}}}}},
        {"add.l d0,abs.l", {{0xD1B9, 0x0021, 0x8000}, {{D0, 2}}, {{0x218000, 0xFFFF}, {0x218002, 0xFFFF}}, 0x270E},
         {{1, 2, {{"bus_address", 0x1004}, {"temp_address", 0x00210000}, {"address_unit", 0x1006}, {"pc", 0x1002},
                  {"prefetch", 0x0021}, {"data_in", 0x0021}, {"bus_data", 0x8000}}},
          {2, 4, {{"data_in", 0x8000}, {"prefetch", 0x0021}, {"bus_address", 0x1006}, {"pc", 0x1006},
                  {"temp_address", 0x00218000}, {"address_unit", 0x00218000}, {"bus_data", nop}}},
          {3, 6, {{"prefetch", nop}, {"data_in", nop}, {"bus_address", 0x00218000}, {"address_unit", 0x00218002}}},
          {4, 8, {{"alu_ext", 0xFFFF}, {"data_in", 0xFFFF}, {"bus_address", 0x00218002}, {"temp_address", 0x00218002},
                  {"address_unit", 0x1008}}},
          {5, 10, {{"pc", 0x1008}, {"bus_address", 0x1008}, {"address_unit", 0x00218002}, {"alu_flags", 0x11},
                   {"alu_result", 0x0001}, {"sr", 0x2711}, {"ir", nop}}},
          {6, 12, {{"bus_address", 0x00218002}, {"data_out", 0x0001}, {"address_unit", 0x00218000}, {"alu_flags", 0x15},
                   {"alu_result", 0}, {"sr", 0x2711}}},
          {7, 14, {{"bus_address", 0x00218000}, {"data_out", 0}, {"address_unit", 0x100A}, {"decoded_opcode", nop}}}}},
        {"sub.l d1,d8(a0,d2.l)", {{0x93B0, 0x28FE}, {{A0, 0x00209000}, {D1, 1}, {D2, 0x00010000}},
                                  {{0x218FFE, 0x1234}, {0x219000, 0x5678}}},
         {{1, 14, {{"bus_address", 0x1004}, {"address_unit", 0x00218FFE}, {"prefetch", 0x28FE}}},
          {2, 4, {{"bus_address", 0x00218FFE}, {"address_unit", 0x00219000}}},
          {4, 8, {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x00219000}, {"alu_result", 0x5677}}}}},
        // SUBX Dy,Dx byte: all before the fetch; X in, Z only cleared; a borrow leaves 0xFF
        // above the byte in alu_result.
        {"subx.b d1,d0", {{0x9101}, {{D0, 0x12345600}, {D1, 0}}, {}, 0x2714},
         {{1, 2, {{"d0", 0x123456FF}, {"sr", 0x2719}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF}, {"ir", nop},
                  {"decoded_opcode", nop}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}}}},
        // SUBX.L Dy,Dx: the low word and its codes before the fetch.
        {"subx.l d1,d0", {{0x9181}, {{D0, 0x00010000}, {D1, 1}}, {}, 0x2704},
         {{1, 2, {{"d0", 0x0001FFFF}, {"sr", 0x2719}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF}, {"ir", nop},
                  {"decoded_opcode", 0x9181}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1004}}},
          {0, 0, {{"d0", 0x0000FFFF}, {"sr", 0x2700}, {"alu_flags", 0x04}, {"alu_result", 0}, {"address_unit", 0x1006}}}}},
        // SUBX -(Ay),-(Ax) word: Ay stepped before the source read, Ax (waiting in address_unit)
        // written behind it; the source in alu_operand; the write after the fetch.
        {"subx.w -(a1),-(a0)", {{0x9149}, {{A0, 0x0020B002}, {A1, 0x0020A002}}, {{0x20A000, 0x0003}, {0x20B000, 0x0001}},
                                0x2714},
         {{1, 2, {{"pc", 0x1004}, {"a1", 0x0020A000}, {"a0", 0x0020B002}, {"bus_address", 0x0020A000},
                  {"address_unit", 0x0020B000}, {"bus_data", 0x0003}, {"ir", 0x9149}}},
          {2, 4, {{"data_in", 0x0003}, {"bus_address", 0x0020B000}, {"ir", nop}, {"alu_operand", 0x0003},
                  {"temp_address", 0x0020B000}, {"a0", 0x0020B000}, {"decoded_opcode", 0x9149}, {"sr", 0x2714},
                  {"bus_data", 0x0001}}},
          {3, 6, {{"data_in", 0x0001}, {"bus_address", 0x1004}, {"address_unit", 0x0020B000}, {"alu_flags", 0x19},
                  {"alu_result", 0xFFFD}, {"sr", 0x2719}, {"decoded_opcode", 0x9149}, {"prefetch", nop}}},
          {4, 8, {{"bus_address", 0x0020B000}, {"decoded_opcode", nop}, {"data_out", 0xFFFD}, {"address_unit", 0x1006},
                  {"prefetch", after}, {"data_in", after}, {"access_status", 0x01}}}}},
        // Byte -(A0),-(A0) from an odd A0: the source in the high lane at A0 - 1, the
        // destination in the low lane below it.
        {"subx.b -(a0),-(a0)", {{0x9108}, {{A0, 0x00003001}}, {{0x3000, 0x4000}, {0x2FFE, 0x5A30}}},
         {{1, 2, {{"a0", 0x3000}, {"bus_address", 0x3000}, {"address_unit", 0x2FFF}, {"bus_data", 0x0040}}},
          {2, 4, {{"a0", 0x2FFF}, {"alu_operand", 0x0040}, {"temp_address", 0x2FFF}, {"bus_address", 0x2FFF},
                  {"bus_data", 0x5A30}}},
          {3, 6, {{"data_in", 0x5A30}, {"alu_result", 0xFFF0}, {"alu_flags", 0x19}, {"sr", 0x2719}}},
          {4, 8, {{"data_out", 0xF0F0}, {"bus_address", 0x2FFF}}}}},
        // ADDX.L -(Ay),-(Ax): each operand's low word first; the source low word in alu_result
        // until the low step; the low result written before the fetch.
        {"addx.l -(a1),-(a2)", {{0xD589}, {{A1, 0x0020C004}, {A2, 0x0020D004}},
                                {{0x20C000, 0x0001}, {0x20C002, 0x8000}, {0x20D000, 0x0002}, {0x20D002, 0x8000}}, 0x2714},
         {{1, 2, {{"pc", 0x1004}, {"bus_address", 0x0020C002}, {"address_unit", 0x0020C000}, {"a1", 0x0020C004},
                  {"bus_data", 0x8000}}},
          {2, 4, {{"data_in", 0x8000}, {"bus_address", 0x0020C000}, {"a1", 0x0020C000}, {"alu_result", 0x8000},
                  {"address_unit", 0x0020D002}, {"bus_data", 0x0001}}},
          {3, 6, {{"data_in", 0x0001}, {"bus_address", 0x0020D002}, {"alu_operand", 0x0001}, {"address_unit", 0x0020D000},
                  {"bus_data", 0x8000}, {"a2", 0x0020D004}}},
          {4, 8, {{"data_in", 0x8000}, {"bus_address", 0x0020D000}, {"temp_address", 0x0020D000}, {"a2", 0x0020D000},
                  {"address_unit", 0x0020D002}, {"sr", 0x2713}, {"alu_flags", 0x13}, {"alu_result", 0x0001},
                  {"bus_data", 0x0002}}},
          {5, 10, {{"data_in", 0x0002}, {"bus_address", 0x0020D002}, {"ir", nop}, {"data_out", 0x0001},
                   {"access_status", 0x01}, {"decoded_opcode", 0xD589}}},
          {6, 12, {{"bus_address", 0x1004}, {"address_unit", 0x0020D000}, {"alu_result", 0x0004}, {"alu_flags", 0},
                   {"sr", 0x2700}, {"access_status", 0x12}}},
          {7, 14, {{"bus_address", 0x0020D000}, {"decoded_opcode", nop}, {"data_out", 0x0004}, {"address_unit", 0x1006},
                   {"prefetch", after}, {"data_in", after}}}}},
    };
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, latch_rows(forms)), "");
}

// A closing fetch at an odd address faults with what the steps before it did and nothing after
// it: a byte or word form has its result, codes and next opcode in place; a long on a register
// from a register only its low word and the low word's codes, with this opcode still in
// decoded_opcode; one from memory both words' codes and the high word in alu_result.
TEST(AddSub_Latches, AnOddClosingFetchFaultsWithWhatItsStepsLeftBeforeIt) {
    constexpr unsigned D0 = 0, D1 = 1, D2 = 2, A0 = 8, A2 = 10;
    constexpr uint16_t nop = model::next_opcode;
    const struct {
        const char* what;
        fixture f;
        int cycles;  // charged up to the fault
        std::vector<latch_value> latches;
    } rows[] = {
        {"sub.w d1,d0", {{0x9041}, {{D0, 0x00010000}, {D1, 1}}}, 8,
         {{"d0", 0x0001FFFF}, {"sr", 0x2719}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF}, {"ir", nop},
          {"decoded_opcode", nop}, {"address_unit", 0x1007}}},
        {"sub.l d1,d0", {{0x9081}, {{D0, 0x00010000}, {D1, 1}}}, 8,
         {{"d0", 0x0001FFFF}, {"sr", 0x2719}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF}, {"ir", nop},
          {"decoded_opcode", 0x9081}, {"address_unit", 0x1005}}},
        {"sub.l (a0),d2", {{0x9490}, {{A0, 0x00203000}, {D2, 0x00030000}}, {{0x203000, 0x0002}, {0x203002, 0x0001}},
                           0x271F},
         16, {{"d2", 0x0003FFFF}, {"sr", 0x2700}, {"alu_flags", 0x04}, {"alu_result", 0}, {"decoded_opcode", 0x9490}}},
        {"suba.w a0,a0", {{0x90C8}, {{A0, 0x00018000}}}, 8,
         {{"a0", 0x00010000}, {"temp_address", 0xFFFF8000}, {"alu_flags", 0x04}, {"alu_result", 0}, {"sr", 0x2700},
          {"decoded_opcode", 0x90C8}}},
        {"adda.l a2,a2", {{0xD5CA}, {{A2, 0x0001C000}}}, 8,
         {{"a2", 0x00018000}, {"alu_flags", 0x19}, {"alu_result", 0x8000}, {"decoded_opcode", 0xD5CA}}},
        {"subx.l d1,d0", {{0x9181}, {{D0, 0x00010000}, {D1, 1}}, {}, 0x2704}, 8,
         {{"d0", 0x0001FFFF}, {"sr", 0x2719}, {"alu_flags", 0x19}, {"alu_result", 0xFFFF}, {"decoded_opcode", 0x9181}}},
    };
    auto& bus = shared().bus;
    for (const auto& r : rows) {
        auto c = prepare(bus, *shared().pristine, small_case(r.what, r.f));
        c->pc |= 1;  // the word after the opcode, and so the closing fetch, at an odd address
        c->address_unit |= 1;
        c->icount = 1 << 20;
        start_form(*c, c->form);
        EXPECT_EQ((1 << 20) - c->icount, r.cycles) << r.what;
        EXPECT_EQ(check_fields(*c, {{"form", form_state_address_error}, {"step", 0}, {"access_status", 0x12}}), "")
            << r.what;
        EXPECT_EQ(c->bus_address, c->pc) << r.what;
        EXPECT_EQ(c->pc & 1, 1u) << r.what;
        EXPECT_EQ(check_fields(*c, r.latches), "") << r.what;
    }
}

std::string kind_label(const ::testing::TestParamInfo<kind>& info) {
    const char* const names[] = {"ToDataRegister", "ToAddressRegister", "ToMemory", "ExtendedRegisters", "ExtendedMemory"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, AddSub, ::testing::Values(to_dn, to_an, to_mem, x_dn, x_mem), kind_label);

}  // namespace

}  // namespace arcade_runtime
