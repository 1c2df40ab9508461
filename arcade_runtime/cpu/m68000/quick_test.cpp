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

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

// Dn to d8(An,Xn) equal their opcode mode field.
enum mode { DN, AN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL };
// Indexed by mode, so the order here must follow the enum; a mode added to one without the other
// would mislabel failures or read past the end.
const char* const mode_names[] = {"Dn",      "An",        "(An)",  "(An)+", "-(An)",
                                  "d16(An)", "d8(An,Xn)", "abs.w", "abs.l"};
// The order carries meaning: build and the tests split the family with k <= SUBQ, k <= SF and k >=
// DBT. A new kind has to go in the range whose opcode, flags and access pattern it shares.
enum kind { ADDQ, SUBQ, ST, SF, DBT, DBF };
// Indexed by kind, in the order of the enum above.
const char* const kind_names[] = {"addq", "subq", "st", "sf", "dbt", "dbf"};

// One run of one form. Whatever the fields do not fix (register number, quick value, operand,
// starting flags, displacement) build derives from seed, so a name printed by describe is enough
// to repeat a failing case.
struct shape {
    kind k;
    unsigned size;  // 0 byte, 1 word, 2 long (ADDQ and SUBQ)
    mode m;
    bool user, long_index;
    // Bit 0 selects an odd byte address; the bits above it choose the register, and operand and
    // quick value come from multiples of the whole seed.
    unsigned seed;
};

// Gives the vector its name for failure messages. The size letter appears for ADDQ and SUBQ only.
// DBT and DBF carry mode AN internally, so they print a label operand in place of a mode name that
// would mislead.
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

// A vector together with the one latch the first test compares separately after a straight run.
struct built {
    vector_case v;
    uint16_t alu_flags;  // what the form leaves there, SR or not
};

// X C, N, Z, V of a whole-width ADDQ or SUBQ of q (1-8) to d, and its result.
uint16_t quick_flags(kind k, uint32_t d, unsigned q, unsigned width, uint32_t& result) {
    // Width 32 needs its own mask because shifting a 32-bit 1 by 32 is undefined.
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1, sign = 1u << (width - 1);
    // Working in 64 bits leaves the carry or borrow in bit number width. For bytes, 0xFF + 1 gives
    // 0x100 with bit 8 set, and 0 - 1 wraps to all ones, which sets bit 8 too. This needs d to be
    // already cut to the width; stray upper bits would land in the carry.
    const uint64_t wide = k == ADDQ ? uint64_t(d) + q : uint64_t(d) - q;
    result = uint32_t(wide) & mask;
    const bool carry = (wide >> width) & 1;
    // Since q is at most 8, its sign bit is clear at every width used. An addition therefore
    // overflows only from positive to negative (0x7F + 1 = 0x80), a subtraction only from negative
    // to positive (0x80 - 1 = 0x7F).
    const bool overflow = k == ADDQ ? (~d & result & sign) : (d & ~result & sign);
    // X and C move together as 0x11. For a byte, 0xFF + 1 leaves result 0 with a carry, giving
    // 0x11 | 0x04 = 0x15.
    return uint16_t((carry ? 0x11 : 0) | (result & sign ? 0x08 : 0) | (result ? 0 : 0x04) |
                    (overflow ? 0x02 : 0));
}

// Works out one complete vector without the device. It lays out registers and program, copies them
// as the initial state, computes result and flags over the whole width, then plays the accesses
// and idle cycles into the model in bus order while changing the registers in place, and at the
// end copies those registers as the final state. Steps therefore cannot be moved across the two
// registers_to calls without changing what counts as before and after.
built build(const shape& s) {
    // The register number skips bit 0 of the seed, so two seeds that differ only in parity use the
    // same register. ST, SF, DBT and DBF take width 8, whatever size says.
    const unsigned rn = (s.seed >> 1) % 8, width = s.k <= SUBQ ? 8u << s.size : 8u;
    const unsigned bytes = width / 8;
    const bool odd = s.seed & 1, odd_ea = odd && bytes == 1;  // words and longs stay aligned
    model m(describe(s), s.user);
    auto& regs = m.regs;
    // Data registers are 0x1000 apart, so within one case they all differ and a form using the
    // wrong one shows up. They are kept even because any of them may serve as an index, where an
    // odd value would upset the intended address parity.
    for (unsigned n = 0; n < 8; ++n) regs[n] = (0x00A1F000u + 0x1000u * n + 0x36u * s.seed) & ~1u;
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + 0x100 * ((s.seed + n) % 8);
    regs[15] = 0x00280100;
    // Index 16 is the supervisor stack pointer and 15 the user one. They differ, so a form that
    // picks the wrong A7 for its mode touches another address.
    regs[16] = 0x00290100;
    // Bit 13 is the supervisor bit and 0x0300 an interrupt mask of 3. The five flags come from
    // seed * 7 modulo 32; as 7 is odd, seeds that differ modulo 32 start with different flags.
    const uint16_t sr = uint16_t((s.user ? 0 : 0x2000) | 0x0300 | (s.seed * 7 % 32));

    // An opcode field of 0 stands for a quick value of 8. Seed 2 gives (10 >> 1) % 8 = 5 and adds
    // 5; seed 0 gives field 0 and adds 8.
    const unsigned qfield = (s.seed * 5 >> 1) % 8, q = qfield ? qfield : 8;
    const uint32_t mask = width == 32 ? 0xFFFFFFFFu : (1u << width) - 1;
    // The row follows the operand size: 1, 2 or 4 bytes select row 0, 1 or 2. ST and SF use the
    // byte row, though only as old contents that they overwrite.
    const uint32_t d = operands[bytes == 4 ? 2 : bytes - 1][(s.seed * 3 >> 1) % 8];

    const uint32_t A = model::origin;
    // The low six bits of the opcode. Both absolute modes share mode field 7 and are told apart by
    // the register field, giving 0x38 for abs.w and 0x39 for abs.l; the other modes put rn there.
    const unsigned field = s.m == ABSW ? 7 << 3 : s.m == ABSL ? 7 << 3 | 1 : unsigned(s.m) << 3 | rn;
    std::vector<uint16_t>& prog = m.prog;
    uint16_t displacement = 0;
    switch (s.k) {
        case ADDQ:
        case SUBQ:
            // For #8 to d2 in word size the field is 0, the size bits add 0x40 and the register
            // adds 2, which makes 0x5042, the opcode the latch test below uses for the same
            // instruction.
            prog = {uint16_t(0x5000 | qfield << 9 | (s.k == SUBQ ? 0x100 : 0) | s.size << 6 | field)};
            break;
        case ST:
        case SF:
            // Size bits 11 turn the quick opcode into Scc. Bit 8 is the lowest bit of the
            // condition field, where 0 means true and 1 means false.
            prog = {uint16_t(0x50C0 | (s.k == SF ? 0x100 : 0) | field)};
            break;
        default: {
            // Forward and backward targets. The odd entry is for DBT; for DBF bit 0 is cleared,
            // because DBF reads at its target even when the counter expires and that address has
            // to be even.
            const uint16_t displacements[] = {0x0020, 0xFF80, 0x1001, 0xFFF0};
            // DBT never uses its displacement, odd or not.
            displacement = uint16_t(displacements[s.seed % 4] & (s.k == DBT ? 0xFFFF : 0xFFFE));
            // Includes 0, which expires, 1, which counts down to zero without expiring, and
            // 0x8000, whose decrement overflows. The entry is chosen by seed / 2, so bit 0 of the
            // seed has no part in it.
            const uint16_t counters[] = {0x0001, 0x8000, 0x0000, 0xFFFF, 0x8001, 0x0000, 0x7FFF, 0x0002};
            // Only the low word is the counter. The high word keeps its earlier value, so a form
            // that borrowed out of the low word would be caught.
            regs[rn] = (regs[rn] & 0xFFFF0000) | counters[(s.seed / 2) % 8];
            // 0x50C8 is the Scc pattern with mode field 1, which is why forms() lists DBT and DBF
            // under mode AN.
            prog = {uint16_t(0x50C8 | (s.k == DBF ? 0x100 : 0) | rn), displacement};
            break;
        }
    }
    switch (s.m) {
        case DISP:
            // Either -16 or +32766, so both signs of the 16-bit displacement occur. The base
            // register is even, which leaves bit 0 of the displacement to make a byte address odd.
            prog.push_back(uint16_t((s.seed & 2 ? 0xFFF0 : 0x7FFE) | odd_ea));
            break;
        // Bits 12-15 name the index register, address registers included, and bit 11 asks for all
        // 32 bits of it. The 8-bit displacement is -128 or +126, before the parity bit is added.
        case INDEX:
            // Bits 8-10 take no part; every register is even, so the displacement gives the parity.
            prog.push_back(uint16_t(((s.seed * 5 + 3) % 16) << 12 | (s.long_index ? 0x800 : 0) |
                                    (s.seed & 2 ? 0x700 : 0) | (s.seed & 4 ? 0x80 : 0x7E) | odd_ea));
            break;
        case ABSW:
            // One address from each side of the sign bit: 0x8100 extends to 0xFFFF8100, while
            // 0x7F00 stays in low memory.
            prog.push_back(uint16_t((s.seed & 2 ? 0x8100 : 0x7F00) | odd_ea));
            break;
        case ABSL:
            // The high half comes first in the instruction stream. A low half of 0x8000 shows that
            // it is joined on as it is: 0x0034 and 0x8000 make 0x00348000, with no borrow from a
            // sign extension.
            prog.push_back(s.seed & 2 ? 0x0034 : 0x00FF);
            prog.push_back(uint16_t((s.seed & 4 ? 0x5670 : 0x8000) | odd_ea));
            break;
        default:
            break;
    }
    // These modes have no extension word to carry the parity, so the register itself becomes odd.
    // With -(An) the byte step then turns it over again, except for A7, which steps by 2 and stays
    // odd.
    if ((s.m == IND || s.m == POSTINC || s.m == PREDEC) && odd_ea) m.areg(rn) |= 1;
    // Has to follow the last push_back: both the fetches before the operand and the address of the
    // next instruction are counted from it.
    const size_t extension_words = prog.size() - 1;
    built b;
    vector_case& v = m.v;
    cpu_state& in = v.initial;
    // Replaces only as many bits as the operand has. The rest keep their distinct value, so a byte
    // or word form that writes too much of the register changes something the final state checks.
    if (s.m == DN && s.k <= SF) regs[rn] = (regs[rn] & ~mask) | (d & mask);
    // The edge operand goes into the low word only, where the first 16-bit step works, and the
    // high word stays non-zero. DBT and DBF pass here as well because of their mode, which merely
    // gives an address register they do not use another value.
    if (s.m == AN) m.areg(rn) = (m.areg(rn) & 0xFFFF0000) | (d & 0xFFFF);
    // The snapshot has to be taken here, since the same registers are counted, stepped and written
    // below.
    m.registers_to(in);
    in.sr = sr;
    m.place_program();
    const int data_fc = m.data_fc(), program_fc = m.program_fc();

    // The result and its flags, over the whole width at once.
    // A long's alu_flags come from its high-word step: Z of the high word alone.
    uint16_t out_sr = sr;
    uint32_t result = 0;
    // DBT keeps this value, as it does no arithmetic; the other kinds replace it below.
    b.alu_flags = sr & 0x1F;
    if (s.k <= SUBQ) {
        const uint16_t flags = quick_flags(s.k, d, q, width, result);
        out_sr = uint16_t((sr & ~0x1F) | flags);
        // Z is the one flag where the whole result and the high-word step can disagree. 8 - 2 = 6
        // leaves Z clear in SR, yet its high word is zero, so alu_flags ends with 0x04 set.
        b.alu_flags = width == 32 ? uint16_t((flags & ~0x04) | (result >> 16 ? 0 : 0x04)) : flags;
    } else if (s.k <= SF) {
        result = s.k == ST ? 0xFF : 0x00;
        // X is kept, N or Z describes the byte written, and V and C are clear. These flags stay in
        // the latch: out_sr is left equal to sr, since ST and SF do not alter the condition codes.
        b.alu_flags = uint16_t((sr & 0x10) | (s.k == ST ? 0x08 : 0x04));
    }

    uint32_t next = A + 2 + 2 * uint32_t(extension_words);  // address of the next opcode
    if (s.k >= DBT) {
        // The displacement is signed and counts from the extension word at A + 2, not from the
        // opcode. With A at 0x1000, 0x0020 leads to 0x1022 and 0xFF80 to 0x0F82.
        const uint32_t B = A + 2 + uint32_t(int32_t(int16_t(displacement)));
        m.idle(2);
        // The condition is already true, so the counter is not touched and the target not read.
        // The two fetches refill the prefetch with the instruction behind the displacement.
        if (s.k == DBT) {
            m.idle(2);
            m.fetch();
            m.fetch();
        } else {
            // The target lies outside the instruction's own words, so its contents are planted
            // here. The same two values are given to finish when the branch is taken.
            put(in.ram, B, 2, 0x4E75);  // the opcode at the target
            put(in.ram, B + 2, 2, 0xA5A5);
            const uint16_t counter = uint16_t(regs[rn]);
            // The counter's flags are those of counter + 0xFFFF.
            const uint16_t r = uint16_t(counter - 1);
            // Adding 0xFFFF carries out for every counter but 0. Counter 0x8000 gives 0x7FFF with
            // carry and overflow, 0x13; counter 1 gives 0 and 0x15; counter 0 gives 0xFFFF without
            // a carry, 0x08.
            b.alu_flags = uint16_t((counter ? 0x11 : 0) | (r & 0x8000 ? 0x08 : 0) | (r ? 0 : 0x04) |
                                   (counter == 0x8000 ? 0x02 : 0));
            // Written back on expiry too, so a counter of 0 ends as 0xFFFF.
            regs[rn] = (regs[rn] & 0xFFFF0000) | uint16_t(counter - 1);
            // The read at the target comes first on both paths. When the counter has expired, that
            // word is dropped and two ordinary fetches follow, three accesses in all; otherwise
            // the word behind it completes the pair.
            m.word("r", program_fc, B, 0x4E75);
            if (counter == 0) {
                m.fetch();
                m.fetch();
            } else {
                m.word("r", program_fc, B + 2, 0xA5A5);
                // Moves the expected end of the instruction to the target, which the comparison
                // near the end of build recognises as a taken branch.
                next = B;
            }
        }
    } else if (s.m == DN) {
        m.fetch();
        // The internal cycles fall behind the only fetch: two for ST, four for a long operation,
        // none for SF or for byte and word arithmetic.
        if (s.k == ST) m.idle(2);
        if (s.k <= SUBQ && s.size == 2) m.idle(4);
        regs[rn] = (regs[rn] & ~mask) | result;
    } else if (s.m == AN) {
        m.fetch();
        m.idle(4);
        // Takes back the flags set above: arithmetic on an address register leaves SR alone, and
        // only alu_flags shows that the ALU ran.
        out_sr = sr;
        // Passing the same register as operand and as result is sound because d is a copy made
        // before the function stores through the reference.
        const uint16_t flags =
            quick_flags(s.k, m.areg(rn), q, 32, m.areg(rn));  // the whole register, in word size too
        b.alu_flags = uint16_t((flags & ~0x04) | (m.areg(rn) >> 16 ? 0 : 0x04));
    } else {
        // A byte step on A7 is 2, which keeps the stack pointer even; on other address registers
        // it is 1.
        const unsigned step = bytes == 1 && rn == 7 ? 2 : bytes;
        uint32_t ea = 0;
        switch (s.m) {
            case IND:
                ea = m.areg(rn);
                break;
            case POSTINC:
                // The old value is the address. The register moves by the whole operand size, 4
                // for a long, although the reads advance by 2.
                ea = m.areg(rn);
                m.areg(rn) += step;
                break;
            case PREDEC:
                // Both -(An) and the indexed mode spend two internal cycles on the address ahead
                // of any bus access.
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
        // Only 24 address lines exist, so 0xFFFF8100 appears on the bus as 0xFF8100. The cut
        // applies to ea alone; An keeps its full 32 bits.
        ea &= 0xFFFFFF;
        // One fetch for each extension word used, all before the operand read. The closing fetch
        // is counted separately in each size's branch below.
        for (size_t i = 0; i < extension_words; ++i) m.fetch();
        // Big-endian order: i = 0 takes the most significant byte, a shift of 24 for a long.
        // Initial and final memory list the same addresses, the operand in one and the result in
        // the other.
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
            // The high word is read first but written last, since the low word's carry must be
            // known before the high result exists. Swapping the two writes would leave memory the
            // same and still fail on access order.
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
    // Only a taken DBF moves next, and none of the displacements in the table leads to the
    // following instruction, so unequal addresses are a reliable sign of a branch.
    const bool branched = next != A + 2 + 2 * extension_words;
    // The program counter ends two words past the next opcode because both prefetch words are
    // loaded. Since in, v and out refer into the model, everything must be stored through them
    // before this call.
    b.v = branched ? m.finish(next + 4, 0x4E75, 0xA5A5) : m.finish(next + 4);
    return b;
}

// A form without its run data; shapes turns each one into concrete cases.
struct family_case {
    kind k;
    unsigned size;
    mode m;
};

// Every form of the family.
std::vector<family_case> forms() {
    // Comes to 70 forms: 26 each for ADDQ and SUBQ, 8 each for ST and SF, and DBT and DBF. This
    // matches the handlers that the FORM tables in quick.cpp generate.
    std::vector<family_case> out;
    for (kind k : {ADDQ, SUBQ})
        for (unsigned size = 0; size < 3; ++size)
            for (int m = DN; m <= ABSL; ++m)
                if (!(m == AN && size == 0)) out.push_back({k, size, mode(m)});
    // Mode 1 is left out here because that encoding belongs to DBcc, which is added on its own
    // below.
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
        // Kind, size and mode shift the starting seed, so forms do not all run through the same
        // operands in the same order. Bit 0 is then replaced by that of i: a computed 12 at i = 4
        // stays 12, while a computed 18 at i = 5 becomes 19.
        const unsigned seed = i * 3 + unsigned(f.m) + f.size * 5 + unsigned(f.k) * 7;
        out.push_back({f.k, f.size, f.m, bool(i & 2), bool(i & 4), (seed & ~1u) | (i & 1)});
    }
    return out;
}

// The bus and the pristine device are built at first use and then shared by all tests here. Cases
// must start from prepared state and cannot rely on what an earlier one left on the bus.
rig& shared() {
    static rig r;
    return r;
}

// Runs 70 forms with 16 shapes each. Each vector goes through check_suspended, which reports the
// first difference as text, and is then run once more without stops to read alu_flags.
TEST(Quick, EveryFormMatchesTheModelStraightAndSuspended) {
    auto& bus = shared().bus;
    for (const family_case& f : forms())
        for (const shape& s : shapes(f)) {
            const built b = build(s);
            const vector_case& v = b.v;
            // Asserted before anything runs, so a form left out of the build is reported by name
            // and ends the test there.
            ASSERT_TRUE(m68000_device::form_built[vector_form(v)]) << v.name;
            const std::string diff = check_suspended(bus, *shared().pristine, v);
            EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
            // Prepared again from the pristine device, so the latch read below belongs to this run
            // and not to one of the suspended ones.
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
    // Only the low 16 bits are compared below, so a request that was taken shows as 4.
    const uint32_t request = 4u | 6u << 24;
    for (const family_case& f : forms()) {
        // One shape is enough to place the sample. For DBF the first seed is 36, whose counter is
        // 0, so the path followed here is the expired one with three accesses.
        const shape s = shapes(f)[0];
        const vector_case v = build(s).v;
        // The test on k matters as much as the mode: DBT and DBF also carry mode AN but sample
        // before their last access.
        const bool behind_last =
            (s.k <= SUBQ && (s.m == AN || (s.m == DN && s.size == 2))) || (s.k == ST && s.m == DN);
        const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                  [&](m68000_device& c) { c.interrupt_form = request; });
        ASSERT_TRUE(run.finished) << v.name;
        for (size_t k = 0; k < run.at.size(); ++k) {
            ASSERT_NE(run.at[k].step, 0) << v.name << " did not stop behind access " << k;
            // A byte ADDQ to (An) makes three accesses, so requests behind accesses 0 and 1 are
            // taken and one behind the write, access 2, is not. Where the sample follows the only
            // read, behind_last makes that single stop count as taken.
            const bool taken = k + 1 < run.log.size() || behind_last;
            EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker)
                << v.name << ", request behind access " << k;
        }
    }
}

// What a form holds behind each of its accesses, worked out from its steps: the opcode at
// A = 0x1000, the next opcode 0x4E71 behind the instruction's words and 0x5A5A behind that.
// Every operand has high and low halves that differ, every register value is distinct, and SR
// starts with flags the form must replace, keep or merge. A field a form has not written yet
// still holds what the previous instruction left, which in these cases is the untouched
// device's 0 (temp_address) or SR's flags (alu_flags).
TEST(Quick, AStopBehindEachAccessLeavesTheStepsLatches) {
    // Register numbers in the order build uses: data registers from 0, address registers from 8.
    // Number 15, the user stack pointer, needs no constant because no case sets it.
    constexpr unsigned D1 = 1, D2 = 2, D3 = 3, D4 = 4, D5 = 5, D6 = 6, D7 = 7;
    constexpr unsigned A0 = 8, A1 = 9, A2 = 10, A3 = 11, A4 = 12, A5 = 13, A6 = 14, SSP = 16;
    // The fixture's parts are, in order, the instruction words, the registers to set, the memory
    // words to plant and the starting SR.
    const auto at = [](const char* what, const fixture& f) { return small_case(what, f); };

    // Register forms: byte and word to Dn finish everything before the closing fetch (the byte
    // step keeping its unreduced difference); a long to Dn and either size to An have only the
    // low word done there, with the next opcode in ir but not yet decoded.
    const vector_case subq_b_dn = at("subq.b #3,d1", {{0x5701}, {{D1, 0x1234FF02}}, {}, 0x271F});
    // 0xFFF8 + 8 carries out of the word and leaves 0, so the flags become 0x15 while the 0xABCD
    // half must stay.
    const vector_case addq_w_dn = at("addq.w #8,d2", {{0x5042}, {{D2, 0xABCDFFF8}}, {}, 0x270A});
    // 0x0001FFFF + 1 needs the carry between the halves. At the stop d3 reads 0x00010000 with Z
    // set from the low word; afterwards it is 0x00020000 and Z is gone.
    const vector_case addq_l_dn = at("addq.l #1,d3", {{0x5283}, {{D3, 0x0001FFFF}}, {}, 0x270A});
    // 0x0000 - 2 borrows from the high word, so 0x0029 becomes 0x0028. SR stays 0x2704 throughout,
    // and the user stack pointer must not move.
    const vector_case subq_w_a7 = at("subq.w #2,a7", {{0x554F}, {{SSP, 0x00290000}}, {}, 0x2704});
    // Byte memory: (A7)+ steps by 2; -(An) takes pc on before its read; an odd address uses the
    // low lane and keeps the word read whole; abs.w is sign-extended.
    const vector_case addq_b_postinc = at("addq.b #1,(a7)+", {{0x521F}, {}, {{0x290100, 0x7F11}}, 0x2704});
    // A1 steps from an even address to 0x203001, so the operand is the low byte, 0x00. bus_data
    // holds the whole 0x5500, and only the masked byte may reach the subtraction.
    const vector_case subq_b_predec =
        at("subq.b #1,-(a1)", {{0x5321}, {{A1, 0x00203002}}, {{0x203000, 0x5500}}});
    // 0x8010 is -0x7FF0 and takes 0x204000 down to 0x1FC010. 0xFE + 2 leaves 0x100 in alu_result,
    // ninth bit included, while the byte written is 0.
    const vector_case addq_b_disp =
        at("addq.b #2,d16(a2)", {{0x542A, 0x8010}, {{A2, 0x00204000}}, {{0x1FC010, 0xFE33}}});
    const vector_case subq_b_index_l =
        at("subq.b #4,d8(a3,d4.l)",
           {{0x5933, 0x48F0}, {{D4, 0xFFFF0020}, {A3, 0x00205000}}, {{0x1F5010, 0x8044}}, 0x271D});
    // The same registers as the long-index case above. Of D4 = 0xFFFF0020 the word index takes
    // just +0x20, which gives 0x205010 instead of 0x1F5010.
    const vector_case subq_b_index_w =
        at("subq.b #4,d8(a3,d4.w)",
           {{0x5933, 0x40F0}, {{D4, 0xFFFF0020}, {A3, 0x00205000}}, {{0x205010, 0x8044}}, 0x271D});
    const vector_case addq_b_absw = at("addq.b #3,abs.w", {{0x5638, 0x9001}, {}, {{0xFF9000, 0x00FD}}});
    const vector_case subq_b_absl =
        at("subq.b #5,abs.l", {{0x5B39, 0x0021, 0x6003}, {}, {{0x216002, 0x1203}}});
    // Word memory: An steps by 2 before the read.
    const vector_case addq_w_postinc =
        at("addq.w #1,(a0)+", {{0x5258}, {{A0, 0x00209000}}, {{0x209000, 0x7FFF}}});
    const vector_case subq_w_predec =
        at("subq.w #1,-(a4)", {{0x5364}, {{A4, 0x00206002}}, {{0x206000, 0x8000}}});
    const vector_case addq_w_absl =
        at("addq.w #7,abs.l", {{0x5E79, 0x0021, 0x7000}, {}, {{0x217000, 0xFFFA}}});
    // Long memory: the high word waits in alu_ext, SR holds the low word's flags between the two
    // steps, the low word is written first; temp_address takes the low word's address at its
    // read, and (An)+ steps only behind the high word's read.
    const vector_case addq_l_ind = at(
        "addq.l #3,(a5)", {{0x5695}, {{A5, 0x00207000}}, {{0x207000, 0x1234}, {0x207002, 0xFFFE}}, 0x270A});
    // 0x00010000 - 1 borrows through the low word and ends as 0x0000FFFF. The high-word step alone
    // yields zero and sets Z in alu_flags, yet SR must show Z clear because the low word was not
    // zero.
    const vector_case subq_l_postinc =
        at("subq.l #1,(a6)+", {{0x539E}, {{A6, 0x00208000}}, {{0x208000, 0x0001}, {0x208002, 0x0000}}});
    // User mode steps the user stack pointer to 0x2800FC. 0x7FFFFFF8 + 8 gives a zero low word
    // with Z set, then a high word of 0x8000 that clears Z and sets N and V.
    const vector_case addq_l_predec_user =
        at("addq.l #8,-(a7) user", {{0x50A7}, {}, {{0x2800FC, 0x7FFF}, {0x2800FE, 0xFFF8}}, 0x0000});
    const vector_case subq_l_index_l = at(
        "subq.l #2,d8(a0,a1.l)",
        {{0x55B0, 0x9804}, {{A0, 0x00209000}, {A1, 0x00001000}}, {{0x20A004, 0x0005}, {0x20A006, 0x0001}}});
    // A1 holds 0x00011000, of which a word index uses 0x1000, so the address matches the long
    // case. Taking all 32 bits would give 0x21A004.
    const vector_case subq_l_index_w = at(
        "subq.l #2,d8(a0,a1.w)",
        {{0x55B0, 0x9004}, {{A0, 0x00209000}, {A1, 0x00011000}}, {{0x20A004, 0x0005}, {0x20A006, 0x0001}}});
    const vector_case addq_l_disp =
        at("addq.l #1,d16(a2)",
           {{0x52AA, 0x0100}, {{A2, 0x00204000}}, {{0x204100, 0x0000}, {0x204102, 0x0001}}});
    const vector_case addq_l_absw =
        at("addq.l #4,abs.w", {{0x58B8, 0xA000}, {}, {{0xFFA000, 0x1234}, {0xFFA002, 0xFFFF}}});
    const vector_case subq_l_absl =
        at("subq.l #6,abs.l", {{0x5DB9, 0x0020, 0xB000}, {}, {{0x20B000, 0x0000}, {0x20B002, 0x0005}}});
    // ST and SF: a Dn form on its path's side of the fetch (ST holding temp_address in
    // address_unit across it); memory reads the byte, decides, then fetches before writing. The
    // index size rides in step_condition until the outcome.
    const vector_case st_dn = at("st d5", {{0x50C5}, {{D5, 0x12345600}}, {}, 0x2710});
    const vector_case sf_dn = at("sf d6", {{0x51C6}, {{D6, 0x123456AB}}, {}, 0x2710});
    const vector_case st_postinc = at("st (a7)+", {{0x50DF}, {}, {{0x290100, 0x1234}}});
    const vector_case sf_predec =
        at("sf -(a3)", {{0x51E3}, {{A3, 0x00203001}}, {{0x203000, 0x1234}}, 0x2715});
    const vector_case st_disp =
        at("st d16(a2)", {{0x50EA, 0xFFFE}, {{A2, 0x00204001}}, {{0x203FFE, 0x00AA}}});
    // D2 is zero in its low word, so only a long index reaches 0x215006; a word index would stop
    // at 0x205006.
    const vector_case sf_index_l =
        at("sf d8(a1,d2.l)",
           {{0x51F1, 0x2806}, {{D2, 0x00010000}, {A1, 0x00205000}}, {{0x215006, 0x5555}}, 0x2710});
    const vector_case sf_absw = at("sf abs.w", {{0x51F8, 0x3000}, {}, {{0x3000, 0x9999}}});
    // DBT steps over its displacement (odd: never used) and leaves the ALU alone; DBF reads at
    // the target first, carrying the new counter in alu_result and expiry in step_condition.
    const vector_case dbt = at("dbt d7", {{0x50CF, 0x0011}, {{D7, 0}}, {}, 0x2715});
    const vector_case dbf_branch =
        at("dbf d1 (branch)", {{0x51C9, 0x0010}, {{D1, 0xABCD0005}}, {{0x1012, 0x4E71}, {0x1014, 0x5A5A}}});
    // The target holds 0x7777, which passes through prefetch and must be gone once the
    // fall-through opcode has been fetched.
    const vector_case dbf_expired =
        at("dbf d1 (expired)", {{0x51C9, 0x0010}, {{D1, 0xABCD0000}}, {{0x1012, 0x7777}}});

    // Each row gives a case, the access it stops behind, the step held there and the expected
    // fields; 0, 0 stands for the finished instruction. In the ADDQ and SUBQ bodies the step is
    // twice the access number, not the position: subq.b with a long index first stops at step 10,
    // as K = 2 and the long-index fetch is number K + 3 = 5.
    const std::vector<latch_stop> rows = {
        {subq_b_dn, 1, 2,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"access_status", 0x12}, {"ir", 0x4E71},
          {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"temp_data", 3}, {"alu_result", 0xFFFF},
          {"alu_flags", 0x19}, {"sr", 0x2719}, {"d1", 0x1234FFFF}, {"prefetch", 0x4E71},
          {"bus_data", 0x5A5A}}},
        {addq_w_dn, 1, 2,
         {{"d2", 0xABCD0000}, {"sr", 0x2715}, {"alu_flags", 0x15}, {"alu_result", 0}, {"temp_data", 8},
          {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}}},
        {addq_l_dn, 1, 2,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"ir", 0x4E71}, {"temp_data", 1}, {"d3", 0x00010000},
          {"sr", 0x2715}, {"alu_flags", 0x15}, {"alu_result", 0}, {"address_unit", 0x1004},
          {"decoded_opcode", 0x5283}, {"prefetch", 0x4E71}, {"bus_data", 0x5A5A}}},
        {addq_l_dn, 0, 0,
         {{"d3", 0x00020000}, {"sr", 0x2700}, {"alu_flags", 0}, {"alu_result", 2}, {"address_unit", 0x1006},
          {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"decoded_opcode", 0x4E71}}},
        {subq_w_a7, 1, 2,
         {{"ssp", 0x0029FFFE}, {"usp", 0x00280100}, {"sr", 0x2704}, {"alu_flags", 0x19},
          {"alu_result", 0xFFFE}, {"temp_data", 2}, {"address_unit", 0x1004}, {"decoded_opcode", 0x554F},
          {"ir", 0x4E71}, {"pc", 0x1004}}},
        {subq_w_a7, 0, 0, {{"ssp", 0x0028FFFE}, {"alu_result", 0x0028}, {"alu_flags", 0}, {"sr", 0x2704}}},

        {addq_b_postinc, 1, 2,
         {{"bus_address", 0x290100}, {"temp_address", 0x290100}, {"ssp", 0x290102}, {"address_unit", 0x1004},
          {"pc", 0x1002}, {"access_status", 0x11}, {"bus_data", 0x7F}, {"sr", 0x2704}}},
        {addq_b_postinc, 2, 4,
         {{"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x290100}, {"ir", 0x4E71},
          {"data_in", 0x7F}, {"temp_data", 1}, {"alu_result", 0x80}, {"alu_flags", 0x0A}, {"sr", 0x270A},
          {"decoded_opcode", 0x521F}, {"access_status", 0x12}, {"prefetch", 0x4E71}}},
        {addq_b_postinc, 3, 6,
         {{"bus_address", 0x290100}, {"data_out", 0x8080}, {"decoded_opcode", 0x4E71},
          {"address_unit", 0x1006}, {"access_status", 0x01}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}}},
        {addq_b_postinc, 0, 0,
         {{"bus_address", 0x290100}, {"temp_address", 0x290100}, {"data_out", 0x8080}, {"alu_flags", 0x0A},
          {"sr", 0x270A}, {"temp_data", 1}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"ssp", 0x290102}}},
        {subq_b_predec, 1, 2,
         {{"pc", 0x1004}, {"a1", 0x00203001}, {"bus_address", 0x203001}, {"temp_address", 0x203001},
          {"address_unit", 0x1004}, {"bus_data", 0x5500}}},
        {subq_b_predec, 2, 4,
         {{"address_unit", 0x203001}, {"alu_result", 0xFFFF}, {"alu_flags", 0x19}, {"sr", 0x2719},
          {"data_in", 0x5500}, {"bus_address", 0x1004}}},
        {subq_b_predec, 3, 6, {{"data_out", 0xFFFF}, {"bus_address", 0x203001}, {"address_unit", 0x1006}}},
        {addq_b_disp, 1, 2,
         {{"bus_address", 0x1004}, {"address_unit", 0x1FC010}, {"pc", 0x1002}, {"prefetch", 0x8010},
          {"bus_data", 0x4E71}}},
        {addq_b_disp, 2, 4,
         {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"bus_address", 0x1FC010}, {"temp_address", 0x1FC010},
          {"address_unit", 0x1006}, {"bus_data", 0xFE}, {"pc", 0x1002}}},
        {addq_b_disp, 3, 6,
         {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1FC010}, {"ir", 0x4E71},
          {"alu_result", 0x100}, {"alu_flags", 0x15}, {"sr", 0x2715}, {"data_in", 0xFE},
          {"decoded_opcode", 0x542A}}},
        {addq_b_disp, 4, 8,
         {{"data_out", 0}, {"bus_address", 0x1FC010}, {"address_unit", 0x1008}, {"decoded_opcode", 0x4E71},
          {"prefetch", 0x5A5A}}},
        {subq_b_index_l, 1, 10, {{"bus_address", 0x1004}, {"address_unit", 0x1F5010}, {"pc", 0x1002}}},
        {subq_b_index_l, 2, 4,
         {{"bus_address", 0x1F5010}, {"temp_address", 0x1F5010}, {"address_unit", 0x1006},
          {"prefetch", 0x4E71}, {"bus_data", 0x80}}},
        {subq_b_index_l, 3, 6,
         {{"pc", 0x1006}, {"address_unit", 0x1F5010}, {"alu_result", 0x7C}, {"alu_flags", 0x02},
          {"sr", 0x2702}}},
        {subq_b_index_l, 4, 8, {{"data_out", 0x7C7C}, {"address_unit", 0x1008}}},
        {subq_b_index_w, 1, 2, {{"address_unit", 0x205010}}},
        {addq_b_absw, 1, 2,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0xFFFF9001},
          {"address_unit", 0xFFFF9001}}},
        {addq_b_absw, 2, 4,
         {{"bus_address", 0xFFFF9001}, {"address_unit", 0x1006}, {"access_status", 0x11},
          {"bus_data", 0x00FD}, {"prefetch", 0x4E71}}},
        {addq_b_absw, 3, 6,
         {{"pc", 0x1006}, {"address_unit", 0xFFFF9001}, {"alu_result", 0x100}, {"alu_flags", 0x15}}},
        {addq_b_absw, 4, 8, {{"data_out", 0}, {"bus_address", 0xFFFF9001}}},
        {subq_b_absl, 1, 2,
         {{"bus_address", 0x1004}, {"temp_address", 0x00210000}, {"address_unit", 0x1006}, {"pc", 0x1002},
          {"data_in", 0x0021}, {"prefetch", 0x0021}, {"bus_data", 0x6003}}},
        {subq_b_absl, 2, 4,
         {{"data_in", 0x6003}, {"prefetch", 0x0021}, {"bus_address", 0x1006}, {"pc", 0x1006},
          {"temp_address", 0x216003}, {"address_unit", 0x216003}, {"bus_data", 0x4E71}}},
        {subq_b_absl, 3, 6,
         {{"prefetch", 0x4E71}, {"bus_address", 0x216003}, {"address_unit", 0x1008}, {"bus_data", 0x1203}}},
        {subq_b_absl, 4, 8,
         {{"pc", 0x1008}, {"address_unit", 0x216003}, {"alu_result", 0xFFFE}, {"alu_flags", 0x19},
          {"sr", 0x2719}}},
        {subq_b_absl, 5, 10,
         {{"data_out", 0xFEFE}, {"address_unit", 0x100A}, {"decoded_opcode", 0x4E71}, {"prefetch", 0x5A5A}}},

        {addq_w_postinc, 1, 2, {{"a0", 0x209002}, {"bus_address", 0x209000}, {"temp_address", 0x209000}}},
        {addq_w_postinc, 2, 4, {{"alu_result", 0x8000}, {"alu_flags", 0x0A}, {"address_unit", 0x209000}}},
        {subq_w_predec, 1, 2,
         {{"pc", 0x1004}, {"a4", 0x206000}, {"bus_address", 0x206000}, {"temp_address", 0x206000},
          {"address_unit", 0x1004}, {"bus_data", 0x8000}}},
        {subq_w_predec, 2, 4,
         {{"address_unit", 0x206000}, {"alu_result", 0x7FFF}, {"alu_flags", 0x02}, {"sr", 0x2702},
          {"data_in", 0x8000}}},
        {subq_w_predec, 3, 6, {{"data_out", 0x7FFF}, {"address_unit", 0x1006}, {"access_status", 0x01}}},
        {addq_w_absl, 4, 8,
         {{"alu_result", 0x0001}, {"alu_flags", 0x11}, {"sr", 0x2711}, {"pc", 0x1008},
          {"address_unit", 0x217000}}},

        {addq_l_ind, 1, 2,
         {{"bus_address", 0x207000}, {"address_unit", 0x207002}, {"access_status", 0x11},
          {"bus_data", 0x1234}, {"pc", 0x1002}, {"temp_address", 0}}},
        {addq_l_ind, 2, 4,
         {{"alu_ext", 0x1234}, {"data_in", 0x1234}, {"bus_address", 0x207002}, {"temp_address", 0x207002},
          {"address_unit", 0x1004}, {"bus_data", 0xFFFE}}},
        {addq_l_ind, 3, 6,
         {{"data_in", 0xFFFE}, {"ir", 0x4E71}, {"temp_data", 3}, {"alu_result", 0x0001}, {"alu_flags", 0x11},
          {"sr", 0x2711}, {"pc", 0x1004}, {"address_unit", 0x207002}, {"bus_address", 0x1004},
          {"decoded_opcode", 0x5695}, {"access_status", 0x12}}},
        {addq_l_ind, 4, 8,
         {{"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"bus_address", 0x207002}, {"data_out", 0x0001},
          {"address_unit", 0x207000}, {"alu_result", 0x1235}, {"alu_flags", 0}, {"sr", 0x2700},
          {"access_status", 0x01}, {"decoded_opcode", 0x5695}}},
        {addq_l_ind, 5, 10,
         {{"bus_address", 0x207000}, {"decoded_opcode", 0x4E71}, {"data_out", 0x1235},
          {"address_unit", 0x1006}}},
        {addq_l_ind, 0, 0,
         {{"bus_address", 0x207000}, {"temp_address", 0x207002}, {"data_out", 0x1235}, {"alu_result", 0x1235},
          {"alu_flags", 0}, {"temp_data", 3}, {"access_status", 0x01}, {"pc", 0x1004},
          {"address_unit", 0x1006}, {"prefetch", 0x5A5A}, {"data_in", 0x5A5A}, {"ir", 0x4E71},
          {"decoded_opcode", 0x4E71}}},
        {subq_l_postinc, 1, 2,
         {{"a6", 0x208000}, {"bus_address", 0x208000}, {"address_unit", 0x208002}, {"temp_address", 0}}},
        {subq_l_postinc, 2, 4,
         {{"a6", 0x208004}, {"bus_address", 0x208002}, {"temp_address", 0x208002}, {"address_unit", 0x1004},
          {"alu_ext", 0x0001}}},
        {subq_l_postinc, 3, 6, {{"alu_result", 0xFFFF}, {"alu_flags", 0x19}, {"sr", 0x2719}}},
        {subq_l_postinc, 4, 8,
         {{"alu_result", 0}, {"alu_flags", 0x04}, {"sr", 0x2700}, {"data_out", 0xFFFF},
          {"address_unit", 0x208000}}},
        {addq_l_predec_user, 1, 2,
         {{"usp", 0x2800FC}, {"ssp", 0x290100}, {"bus_address", 0x2800FC}, {"address_unit", 0x2800FE},
          {"pc", 0x1002}, {"temp_address", 0}}},
        {addq_l_predec_user, 3, 6, {{"alu_flags", 0x15}, {"sr", 0x0015}, {"alu_result", 0}}},
        {addq_l_predec_user, 4, 8,
         {{"alu_flags", 0x0A}, {"sr", 0x000A}, {"alu_result", 0x8000}, {"data_out", 0}}},
        {subq_l_index_l, 1, 14,
         {{"address_unit", 0x20A004}, {"bus_address", 0x1004}, {"pc", 0x1002}, {"temp_address", 0}}},
        {subq_l_index_l, 2, 4,
         {{"prefetch", 0x4E71}, {"bus_address", 0x20A004}, {"address_unit", 0x20A006}, {"temp_address", 0},
          {"bus_data", 0x0005}}},
        {subq_l_index_l, 3, 6,
         {{"bus_address", 0x20A006}, {"temp_address", 0x20A006}, {"address_unit", 0x1006},
          {"alu_ext", 0x0005}}},
        {subq_l_index_l, 4, 8,
         {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x20A006}, {"alu_result", 0xFFFF},
          {"alu_flags", 0x19}, {"sr", 0x2719}}},
        {subq_l_index_l, 5, 10,
         {{"data_out", 0xFFFF}, {"address_unit", 0x20A004}, {"alu_result", 0x0004}, {"alu_flags", 0},
          {"sr", 0x2700}}},
        {subq_l_index_l, 6, 12, {{"data_out", 0x0004}, {"bus_address", 0x20A004}, {"address_unit", 0x1008}}},
        {subq_l_index_w, 1, 2, {{"address_unit", 0x20A004}, {"temp_address", 0}}},
        {addq_l_disp, 1, 2, {{"address_unit", 0x204100}, {"temp_address", 0}, {"pc", 0x1002}}},
        {addq_l_disp, 2, 4, {{"bus_address", 0x204100}, {"address_unit", 0x204102}, {"temp_address", 0}}},
        {addq_l_disp, 3, 6,
         {{"bus_address", 0x204102}, {"temp_address", 0x204102}, {"address_unit", 0x1006}, {"alu_ext", 0}}},
        {addq_l_absw, 1, 2,
         {{"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0xFFFFA000},
          {"temp_address", 0xFFFFA000}}},
        {addq_l_absw, 2, 4,
         {{"bus_address", 0xFFFFA000}, {"address_unit", 0xFFFFA002}, {"temp_address", 0xFFFFA000}}},
        {addq_l_absw, 3, 6,
         {{"bus_address", 0xFFFFA002}, {"temp_address", 0xFFFFA002}, {"address_unit", 0x1006}}},
        {subq_l_absl, 1, 2,
         {{"temp_address", 0x00200000}, {"address_unit", 0x1006}, {"bus_address", 0x1004}}},
        {subq_l_absl, 2, 4,
         {{"pc", 0x1006}, {"temp_address", 0x20B000}, {"address_unit", 0x20B000}, {"bus_address", 0x1006},
          {"data_in", 0xB000}, {"prefetch", 0x0020}}},
        {subq_l_absl, 3, 6,
         {{"prefetch", 0x4E71}, {"bus_address", 0x20B000}, {"address_unit", 0x20B002},
          {"temp_address", 0x20B000}}},
        {subq_l_absl, 4, 8, {{"temp_address", 0x20B002}, {"address_unit", 0x1008}, {"alu_ext", 0}}},
        {subq_l_absl, 5, 10, {{"pc", 0x1008}, {"alu_result", 0xFFFF}, {"alu_flags", 0x19}, {"sr", 0x2719}}},

        {st_dn, 1, 4,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"ir", 0x4E71}, {"step_condition", 1},
          {"alu_result", 0xFF}, {"alu_flags", 0x18}, {"d5", 0x12345600}, {"decoded_opcode", 0x50C5},
          {"address_unit", 0}}},
        {st_dn, 0, 0, {{"d5", 0x123456FF}, {"address_unit", 0x1006}, {"decoded_opcode", 0x4E71}}},
        {sf_dn, 1, 2,
         {{"d6", 0x12345600}, {"decoded_opcode", 0x4E71}, {"address_unit", 0x1006}, {"step_condition", 0},
          {"alu_result", 0}, {"alu_flags", 0x14}, {"pc", 0x1004}}},
        {st_postinc, 1, 2,
         {{"bus_address", 0x290100}, {"temp_address", 0x290100}, {"ssp", 0x290102}, {"address_unit", 0x1004},
          {"pc", 0x1002}, {"bus_data", 0x12}}},
        {st_postinc, 2, 8,
         {{"ir", 0x4E71}, {"step_condition", 1}, {"alu_result", 0xFF}, {"alu_flags", 0x08},
          {"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x290100}, {"decoded_opcode", 0x50DF},
          {"data_in", 0x12}}},
        {st_postinc, 3, 6,
         {{"data_out", 0xFFFF}, {"bus_address", 0x290100}, {"decoded_opcode", 0x4E71},
          {"address_unit", 0x1006}, {"access_status", 0x01}}},
        {sf_predec, 1, 2,
         {{"pc", 0x1004}, {"a3", 0x203000}, {"bus_address", 0x203000}, {"temp_address", 0x203000},
          {"address_unit", 0x1004}, {"bus_data", 0x12}}},
        {sf_predec, 2, 4,
         {{"step_condition", 0}, {"alu_result", 0}, {"alu_flags", 0x14}, {"address_unit", 0x203000},
          {"sr", 0x2715}}},
        {sf_predec, 3, 6, {{"data_out", 0}, {"address_unit", 0x1006}}},
        {st_disp, 1, 2, {{"address_unit", 0x203FFF}, {"pc", 0x1002}, {"bus_address", 0x1004}}},
        {st_disp, 2, 4,
         {{"bus_address", 0x203FFF}, {"temp_address", 0x203FFF}, {"address_unit", 0x1006},
          {"bus_data", 0x00AA}}},
        {st_disp, 3, 10, {{"pc", 0x1006}, {"address_unit", 0x203FFF}, {"alu_result", 0xFF}}},
        {st_disp, 4, 8, {{"data_out", 0xFFFF}, {"address_unit", 0x1008}}},
        {sf_index_l, 1, 12, {{"step_condition", 0x800}, {"address_unit", 0x215006}}},
        {sf_index_l, 2, 4, {{"step_condition", 0x800}, {"temp_address", 0x215006}}},
        {sf_index_l, 3, 6, {{"step_condition", 0}, {"alu_flags", 0x14}}},
        {sf_absw, 1, 2, {{"temp_address", 0x3000}, {"address_unit", 0x3000}, {"pc", 0x1004}}},
        {sf_absw, 2, 4, {{"bus_address", 0x3000}, {"address_unit", 0x1006}, {"bus_data", 0x99}}},
        {sf_absw, 3, 6, {{"pc", 0x1006}, {"address_unit", 0x3000}, {"alu_result", 0}}},
        {sf_absw, 4, 8, {{"data_out", 0}, {"address_unit", 0x1008}}},

        {dbt, 1, 8,
         {{"step_condition", 1}, {"bus_address", 0x1004}, {"address_unit", 0x1006}, {"pc", 0x1002}, {"d7", 0},
          {"alu_flags", 0x15}, {"prefetch", 0x0011}, {"data_in", 0x0011}, {"temp_address", 0}}},
        {dbt, 2, 10,
         {{"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1008}, {"ir", 0x4E71},
          {"decoded_opcode", 0x4E71}, {"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"alu_flags", 0x15}}},
        {dbf_branch, 1, 2,
         {{"bus_address", 0x1012}, {"temp_address", 0x1012}, {"address_unit", 0x1014}, {"pc", 0x1004},
          {"step_condition", 0}, {"alu_operand", 5}, {"alu_result", 4}, {"alu_flags", 0x11},
          {"d1", 0xABCD0005}, {"prefetch", 0x0010}, {"bus_data", 0x4E71}}},
        {dbf_branch, 2, 4,
         {{"prefetch", 0x4E71}, {"data_in", 0x0010}, {"d1", 0xABCD0004}, {"pc", 0x1014},
          {"bus_address", 0x1014}, {"address_unit", 0x1016}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71}}},
        {dbf_expired, 1, 2,
         {{"step_condition", 4}, {"alu_operand", 0}, {"alu_result", 0xFFFF}, {"alu_flags", 0x08},
          {"d1", 0xABCD0000}}},
        {dbf_expired, 2, 6,
         {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"prefetch", 0x7777},
          {"data_in", 0x0010}, {"bus_data", 0x4E71}, {"d1", 0xABCD0000}}},
        {dbf_expired, 3, 4,
         {{"prefetch", 0x4E71}, {"data_in", 0x4E71}, {"pc", 0x1006}, {"bus_address", 0x1006},
          {"address_unit", 0x1008}, {"d1", 0xABCDFFFF}, {"ir", 0x4E71}, {"decoded_opcode", 0x4E71},
          {"bus_data", 0x5A5A}}},
    };
    // Each stop also as a retry asked at its access leaves it, the pair's odd step over the same
    // fields (nothing of what follows the access has run, nothing before it is left undone), and
    // saved there and loaded.
    EXPECT_EQ(check_stops_every_way(shared().bus, *shared().pristine, rows), "");
}

}  // namespace

}  // namespace arcade_runtime
