// ADDQ, SUBQ, ST, SF, DBT and DBF beyond the public vectors, which never reach some absolute
// forms, nor ST d8(An,Xn), nor SF to an absolute address. Every form is run here from an
// instruction-level model (accesses in order, their data, where the internal cycles fall, the
// flags of the whole-width result, and the alu_flags left behind) on flag-edge operands, both index sizes,
// user and supervisor mode, straight and with every kind of suspension. Then where each form samples
// interrupts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cpu/m68000/test_rig.h"

namespace {

using namespace m68k_test;

// Dn to d8(An,Xn) equal their opcode mode field.
enum mode { DN, AN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL };
const char* const mode_names[] = {"Dn",      "An",        "(An)",  "(An)+", "-(An)",
                                  "d16(An)", "d8(An,Xn)", "abs.w", "abs.l"};
enum kind { ADDQ, SUBQ, ST, SF, DBT, DBF };
const char* const kind_names[] = {"addq", "subq", "st", "sf", "dbt", "dbf"};

struct shape {
    kind k;
    unsigned size;  // 0 byte, 1 word, 2 long (ADDQ and SUBQ)
    mode m;
    bool user, long_index;
    unsigned seed;
};

std::string describe(const shape& s) {
    std::string d = kind_names[s.k];
    if (s.k <= SUBQ) d += std::string(".") + "bwl"[s.size];
    d += std::string(" ") + (s.k >= DBT ? "Dn,label" : mode_names[s.m]);
    if (s.m == INDEX) d += s.long_index ? " Xn.l" : " Xn.w";
    return d + (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

// The destination operands, around every flag edge of each width.
const uint32_t operands[3][8] = {
    {0xFF, 0x7F, 0x80, 0x00, 0x01, 0xF9, 0x08, 0x3C},
    {0xFFFF, 0x7FFF, 0x8000, 0x0000, 0x0001, 0xFFF8, 0x0008, 0x1234},
    {0x0000FFFF, 0x7FFFFFFF, 0x80000000, 0x00000000, 0x00010000, 0xFFFFFFF8, 0x00000008, 0xFFFFFFFF},
};

struct built {
    vector_case v;
    uint16_t alu_flags;  // what the form leaves there, SR or not
};

// X C, N, Z, V of a whole-width ADDQ or SUBQ of q (1-8) to d, and its result.
uint16_t quick_flags(kind k, uint32_t d, unsigned q, unsigned width, uint32_t& result) {
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1, sign = 1u << (width - 1);
    const uint64_t wide = k == ADDQ ? uint64_t(d) + q : uint64_t(d) - q;
    result = uint32_t(wide) & mask;
    const bool carry = (wide >> width) & 1;
    const bool overflow = k == ADDQ ? (~d & result & sign) : (d & ~result & sign);
    return uint16_t((carry ? 0x11 : 0) | (result & sign ? 0x08 : 0) | (result ? 0 : 0x04) |
                    (overflow ? 0x02 : 0));
}

built build(const shape& s) {
    const unsigned rn = (s.seed >> 1) % 8, width = s.k <= SUBQ ? 8u << s.size : 8u;
    const unsigned bytes = width / 8;
    const bool odd = s.seed & 1, odd_ea = odd && bytes == 1;  // words and longs stay aligned
    model m(describe(s), s.user);
    auto& regs = m.regs;
    for (unsigned n = 0; n < 8; ++n) regs[n] = (0x00A1F000u + 0x1000u * n + 0x36u * s.seed) & ~1u;
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((s.seed + n) % 8);
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    const uint16_t sr = uint16_t((s.user ? 0 : 0x2000) | 0x0300 | (s.seed * 7 % 32));

    const unsigned qfield = (s.seed * 5 >> 1) % 8, q = qfield ? qfield : 8;
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    const uint32_t d = operands[bytes == 4 ? 2 : bytes - 1][(s.seed * 3 >> 1) % 8];

    const uint32_t A = model::origin;
    const unsigned field = s.m == ABSW ? 7 << 3 : s.m == ABSL ? 7 << 3 | 1 : unsigned(s.m) << 3 | rn;
    std::vector<uint16_t>& prog = m.prog;
    uint16_t displacement = 0;
    switch (s.k) {
        case ADDQ:
        case SUBQ:
            prog = {uint16_t(0x5000 | qfield << 9 | (s.k == SUBQ ? 0x100 : 0) | s.size << 6 | field)};
            break;
        case ST:
        case SF:
            prog = {uint16_t(0x50C0 | (s.k == SF ? 0x100 : 0) | field)};
            break;
        default: {
            const uint16_t displacements[] = {0x0020, 0xFF80, 0x1001, 0xFFF0};
            // DBT never uses its displacement, odd or not.
            displacement = uint16_t(displacements[s.seed % 4] & (s.k == DBT ? 0xFFFF : 0xFFFE));
            const uint16_t counters[] = {0x0001, 0x8000, 0x0000, 0xFFFF, 0x8001, 0x0000, 0x7FFF, 0x0002};
            regs[rn] = (regs[rn] & 0xFFFF0000) | counters[(s.seed / 2) % 8];
            prog = {uint16_t(0x50C8 | (s.k == DBF ? 0x100 : 0) | rn), displacement};
            break;
        }
    }
    switch (s.m) {
        case DISP:
            prog.push_back(uint16_t((s.seed & 2 ? 0xFFF0 : 0x7FFE) | odd_ea));
            break;
        case INDEX:
            // Bits 8-10 take no part; every register is even, so the displacement gives the parity.
            prog.push_back(uint16_t(((s.seed * 5 + 3) % 16) << 12 | (s.long_index ? 0x800 : 0) |
                                    (s.seed & 2 ? 0x700 : 0) | (s.seed & 4 ? 0x80 : 0x7E) | odd_ea));
            break;
        case ABSW:
            prog.push_back(uint16_t((s.seed & 2 ? 0x8100 : 0x7F00) | odd_ea));
            break;
        case ABSL:
            prog.push_back(s.seed & 2 ? 0x0034 : 0x00FF);
            prog.push_back(uint16_t((s.seed & 4 ? 0x5670 : 0x8000) | odd_ea));
            break;
        default:
            break;
    }
    if ((s.m == IND || s.m == POSTINC || s.m == PREDEC) && odd_ea) m.areg(rn) |= 1;
    const size_t extension_words = prog.size() - 1;
    built b;
    vector_case& v = m.v;
    cpu_state& in = v.initial;
    if (s.m == DN && s.k <= SF) regs[rn] = (regs[rn] & ~mask) | (d & mask);
    if (s.m == AN) m.areg(rn) = (m.areg(rn) & 0xFFFF0000) | (d & 0xFFFF);
    m.registers_to(in);
    in.sr = sr;
    m.place_program();
    const int data_fc = m.data_fc(), program_fc = m.program_fc();

    // The result and its flags, over the whole width at once.
    // A long's alu_flags come from its high-word step: Z of the high word alone.
    uint16_t out_sr = sr;
    uint32_t result = 0;
    b.alu_flags = sr & 0x1F;
    if (s.k <= SUBQ) {
        const uint16_t flags = quick_flags(s.k, d, q, width, result);
        out_sr = uint16_t((sr & ~0x1F) | flags);
        b.alu_flags = width == 32 ? uint16_t((flags & ~0x04) | (result >> 16 ? 0 : 0x04)) : flags;
    } else if (s.k <= SF) {
        result = s.k == ST ? 0xFF : 0x00;
        b.alu_flags = uint16_t((sr & 0x10) | (s.k == ST ? 0x08 : 0x04));
    }

    uint32_t next = A + 2 + 2 * uint32_t(extension_words);  // address of the next opcode
    if (s.k >= DBT) {
        const uint32_t B = A + 2 + uint32_t(int32_t(int16_t(displacement)));
        m.idle(2);
        if (s.k == DBT) {
            m.idle(2);
            m.fetch();
            m.fetch();
        } else {
            put(in.ram, B, 2, 0x4E75);  // the opcode at the target
            put(in.ram, B + 2, 2, 0xA5A5);
            const uint16_t counter = uint16_t(regs[rn]);
            // The counter's flags are those of counter + 0xFFFF.
            const uint16_t r = uint16_t(counter - 1);
            b.alu_flags = uint16_t((counter ? 0x11 : 0) | (r & 0x8000 ? 0x08 : 0) | (r ? 0 : 0x04) |
                                   (counter == 0x8000 ? 0x02 : 0));
            regs[rn] = (regs[rn] & 0xFFFF0000) | uint16_t(counter - 1);
            m.word("r", program_fc, B, 0x4E75);
            if (counter == 0) {
                m.fetch();
                m.fetch();
            } else {
                m.word("r", program_fc, B + 2, 0xA5A5);
                next = B;
            }
        }
    } else if (s.m == DN) {
        m.fetch();
        if (s.k == ST) m.idle(2);
        if (s.k <= SUBQ && s.size == 2) m.idle(4);
        regs[rn] = (regs[rn] & ~mask) | result;
    } else if (s.m == AN) {
        m.fetch();
        m.idle(4);
        out_sr = sr;
        const uint16_t flags =
            quick_flags(s.k, m.areg(rn), q, 32, m.areg(rn));  // the whole register, in word size too
        b.alu_flags = uint16_t((flags & ~0x04) | (m.areg(rn) >> 16 ? 0 : 0x04));
    } else {
        const unsigned step = bytes == 1 && rn == 7 ? 2 : bytes;
        uint32_t ea = 0;
        switch (s.m) {
            case IND:
                ea = m.areg(rn);
                break;
            case POSTINC:
                ea = m.areg(rn);
                m.areg(rn) += step;
                break;
            case PREDEC:
                m.idle(2);
                ea = m.areg(rn) -= step;
                break;
            case DISP:
                ea = m.areg(rn) + uint32_t(int32_t(int16_t(prog[1])));
                break;
            case INDEX:
                m.idle(2);
                ea = m.areg(rn) + m.index_value(prog[1]);
                break;
            case ABSW:
                ea = uint32_t(int32_t(int16_t(prog[1])));
                break;
            default:
                ea = uint32_t(prog[1]) << 16 | prog[2];
                break;
        }
        ea &= 0xFFFFFF;
        for (size_t i = 0; i < extension_words; ++i) m.fetch();
        for (unsigned i = 0; i < bytes; ++i) {
            in.ram.emplace_back(ea + i, uint8_t(d >> (8 * (bytes - 1 - i))));
            v.final.ram.emplace_back(ea + i, uint8_t(result >> (8 * (bytes - 1 - i))));
        }
        if (bytes == 1) {
            m.byte("r", data_fc, ea, uint8_t(d));  // ST and SF drop what they read
            m.fetch();
            m.byte("w", data_fc, ea, uint8_t(result));
        } else if (bytes == 2) {
            m.word("r", data_fc, ea, uint16_t(d));
            m.fetch();
            m.word("w", data_fc, ea, uint16_t(result));
        } else {
            m.word("r", data_fc, ea, uint16_t(d >> 16));
            m.word("r", data_fc, ea + 2, uint16_t(d));
            m.fetch();
            m.word("w", data_fc, ea + 2, uint16_t(result));
            m.word("w", data_fc, ea, uint16_t(result >> 16));
        }
    }

    cpu_state& out = v.final;
    m.registers_to(out);
    out.sr = out_sr;
    const bool branched = next != A + 2 + 2 * extension_words;
    b.v = branched ? m.finish(next + 4, 0x4E75, 0xA5A5) : m.finish(next + 4);
    return b;
}

struct family_case {
    kind k;
    unsigned size;
    mode m;
};

// Every form of the family.
std::vector<family_case> forms() {
    std::vector<family_case> out;
    for (kind k : {ADDQ, SUBQ})
        for (unsigned size = 0; size < 3; ++size)
            for (int m = DN; m <= ABSL; ++m)
                if (!(m == AN && size == 0)) out.push_back({k, size, mode(m)});
    for (kind k : {ST, SF})
        for (int m = DN; m <= ABSL; ++m)
            if (m != AN) out.push_back({k, 0, mode(m)});
    out.push_back({DBT, 0, AN});
    out.push_back({DBF, 0, AN});
    return out;
}

// Sixteen runs of a form: every operand at both parities, both modes, both index sizes.
std::vector<shape> shapes(const family_case& f) {
    std::vector<shape> out;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned seed = i * 3 + unsigned(f.m) + f.size * 5 + unsigned(f.k) * 7;
        out.push_back({f.k, f.size, f.m, bool(i & 2), bool(i & 4), (seed & ~1u) | (i & 1)});
    }
    return out;
}

rig& shared() {
    static rig r;
    return r;
}

TEST(Quick, EveryFormMatchesTheModelStraightAndSuspended) {
    auto& bus = shared().bus;
    for (const family_case& f : forms())
        for (const shape& s : shapes(f)) {
            const built b = build(s);
            const vector_case& v = b.v;
            ASSERT_TRUE(m68000_device::form_built[vector_form(v)]) << v.name;
            const std::string diff = check_suspended(bus, *shared().pristine, v);
            EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
            auto c = prepare(bus, *shared().pristine, v);
            ASSERT_TRUE(run_instruction(c, bus, {}).finished) << v.name;
            EXPECT_EQ(c->alu_flags, b.alu_flags) << v.name;
        }
}

// Where a form takes its one interrupt sample: a request raised while it is stopped behind an
// access before the sample is taken at this instruction's end, one raised later waits. Every
// form samples before its last access, except where the bookkeeping follows the only read: the
// long and address-register forms of ADDQ and SUBQ and ST Dn sample behind it.
TEST(Quick, SamplesInterruptsOnce) {
    auto& bus = shared().bus;
    const uint32_t request = 4u | 6u << 24;
    for (const family_case& f : forms()) {
        const shape s = shapes(f)[0];
        const vector_case v = build(s).v;
        const bool behind_last =
            (s.k <= SUBQ && (s.m == AN || (s.m == DN && s.size == 2))) || (s.k == ST && s.m == DN);
        const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                  [&](m68000_device& c) { c.interrupt_form = request; });
        ASSERT_TRUE(run.finished) << v.name;
        for (size_t k = 0; k < run.at.size(); ++k) {
            ASSERT_NE(run.at[k].step, 0) << v.name << " did not stop behind access " << k;
            const bool taken = k + 1 < run.log.size() || behind_last;
            EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker)
                << v.name << ", request behind access " << k;
        }
    }
}

}  // namespace
