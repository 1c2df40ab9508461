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

#include "cpu/m68000/test_rig.h"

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
        (c.get()->*m68000_device::start_handlers[c->form])();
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

std::string kind_label(const ::testing::TestParamInfo<kind>& info) {
    const char* const names[] = {"ToDataRegister", "ToAddressRegister", "ToMemory", "ExtendedRegisters", "ExtendedMemory"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, AddSub, ::testing::Values(to_dn, to_an, to_mem, x_dn, x_mem), kind_label);

}  // namespace
