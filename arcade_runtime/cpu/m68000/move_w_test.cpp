// Word moves beyond what the public vectors reach: many forms appear there only with an
// address error or not at all. Every one of the 108 forms is run here from an instruction-level
// model (which accesses, in which order, with which data, where the internal cycles fall),
// straight and with every kind of suspension, on both index paths, in user and supervisor
// mode and with coinciding source and destination registers. Then what odd addresses leave.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;
using namespace m68k_test::modes;

// One case for build(): the form, plus the choices that fix everything else about it. The same
// shape gives the same case, so a failure can be repeated from the printed name, as long as no
// address was made odd, since describe() leaves odd out.
struct shape {
    mode src, dst;
    bool src_long, dst_long;  // index register taken whole
    // Picks the starting SR, 0x0700 for user or 0x2700 for supervisor, and with it which of the
    // two stack pointers stands behind A7.
    bool user;
    // Register numbers, register contents, extension words, condition codes and the word in memory
    // are all computed from this number. Its lowest bit also picks between two sets of
    // displacements and absolute addresses.
    unsigned seed;
    // The default lets callers leave this member out of the braces and get even addresses.
    enum { none, odd_source, odd_destination } odd = none;  // which address is made odd
};

// build() returns the two positions along with the case because the odd-address test has to know
// which transaction faults and what precedes it.
struct built {
    vector_case v;
    // Each stays at -1 when the form has no such access: read for a Dn, An or immediate source,
    // write for a Dn or An destination. Test for that before casting one to size_t.
    int read = -1, write = -1;  // their indices in v.transactions
};

// Names a case in failure messages. The index width is added only for an operand that has an
// index; for the destination a plain comparison with INDEX is enough, because a PC-relative
// operand can't be written.
std::string describe(const shape& s) {
    std::string d = std::string("move") + (s.dst == AN ? "a" : "") + ".w " + mode_names[s.src] + "," + mode_names[s.dst];
    if (is_indexed(s.src)) d += s.src_long ? " src.l" : " src.w";
    if (s.dst == INDEX) d += s.dst_long ? " dst.l" : " dst.w";
    return d + (s.user ? " user" : " super") + " seed " + std::to_string(s.seed);
}

// The instruction and what it must do, built from the 68000's word-move rules: extension words
// are fetched in order; the source read follows the source's own words; the write falls before
// the closing fetch (after it for -(An)), after the fetch of the next opcode for the
// displacement, indexed and absolute destinations, and for abs.l with a memory source right
// after the low address word.
built build(const shape& s) {
    // Zero, negative and positive words, among them 0x8000 and the near-limit 0x7FFE and 0xFFFE.
    // All are even, so a register used as an index never makes an address odd by itself.
    const uint16_t words16[] = {0x0000, 0x8000, 0x1234, 0xFFFE, 0x7FFE, 0x0040, 0x8040, 0x0100};
    // The two numbers coincide exactly when the seed is a multiple of 4: seed 4 gives 4 and 12 % 8
    // = 4, while seed 5 gives 5 and 15 % 8 = 7. Callers pick seeds with this in mind, so a change
    // here changes which cases cover coinciding registers.
    const unsigned rs = s.seed % 8, rd = (s.seed * 3) % 8;
    model m(describe(s), s.user);
    // A reference into the model, so these values are what registers_to() copies out. It is first
    // the starting state and later, as the steps below change it, the expected final one.
    auto& regs = m.regs;
    // The upper half is never zero, so a word move that disturbs it shows, and a word index
    // differs from a whole one. With seed 5, D0 is 0x00F10040, which adds 0x40 as a word and
    // 0xF10040 as a long.
    for (unsigned n = 0; n < 8; ++n) regs[n] = uint32_t(0x00F1 + n) << 16 | words16[(n + s.seed) % 8];
    // Each address register gets its own 64K block, and the mask clears the low byte, so the
    // address is even and blocks don't overlap. With seed 5, A5 is 0x00250000 + 0x7F00 =
    // 0x00257F00.
    for (unsigned n = 0; n < 7; ++n) regs[8 + n] = 0x00200000 + 0x10000 * n + (words16[(n + 3 * s.seed) % 8] & 0xFF00);
    // Slots 15 and 16 are the two stack pointers. They hold different values, so using the wrong
    // one for A7 gives a wrong address instead of passing by luck.
    regs[15] = 0x00280100;
    regs[16] = 0x00290100;
    // These three modes take the address from the register alone, so the register itself is made
    // odd, before the initial state is copied from it. Stepping by 2 keeps it odd. The caller
    // needs a seed with distinct registers, or the other operand would turn odd as well.
    if (s.odd == shape::odd_source && (s.src == IND || s.src == POSTINC || s.src == PREDEC)) m.areg(rs) |= 1;
    if (s.odd == shape::odd_destination && (s.dst == IND || s.dst == POSTINC || s.dst == PREDEC)) m.areg(rd) |= 1;
    // The interrupt mask is 7 in both modes. Since 7 and 32 have no common factor, 32 successive
    // seeds run through all 32 condition code settings. Seed 5 gives 35 % 32 = 3, so V and C start
    // set and the move has to clear them.
    const uint16_t sr = uint16_t((s.user ? 0x0700 : 0x2700) | (s.seed * 7 % 32));
    const bool odd_seed = s.seed & 1;

    std::vector<uint16_t>& prog = m.prog;
    // The destination fields of a MOVE are swapped against the source's: register in bits 11-9,
    // then mode in bits 8-6, while the source has mode in bits 5-3 and register in bits 2-0. D5 to
    // D7 gives 0x3000 | 7 << 9 | 5 = 0x3E05.
    prog = {uint16_t(0x3000 | reg_field(s.dst, rd) << 9 | mode_field(s.dst) << 6 | mode_field(s.src) << 3 |
                     reg_field(s.src, rs))};
    // The set low bit means an immediate is never zero, so these cases don't reach the Z flag
    // through it. Seed 5 gives 0x1234 | 1 = 0x1235.
    const uint16_t imm = words16[(s.seed + 5) % 8] | 1;
    // A brief extension word: index register in bits 15-12 (8 and up meaning An), bit 11 for a
    // whole index, and a signed displacement in the low byte. With seed 5 and a word index it is
    // 0x60F0, that is D6 as a word with a displacement of -16.
    const uint16_t src_index = uint16_t(((s.seed * 7 + 3) % 16) << 12 | (s.src_long ? 0x800 : 0) | (odd_seed ? 0xF0 : 0x20));
    // Built like the source's word but with other multipliers and displacements, so the two index
    // operands normally differ. With seed 5 and a word index it is 0xB010, that is A3 as a word
    // with +16.
    const uint16_t dst_index = uint16_t(((s.seed * 5 + 2) % 16) << 12 | (s.dst_long ? 0x800 : 0) | (odd_seed ? 0x10 : 0xE0));
    // The source's words have to be pushed before the destination's, because the instruction
    // stores and fetches them in that order.
    switch (s.src) {
        // 0xFFF0 is -16, so the sign extension of a 16-bit displacement is exercised as well as a
        // positive value.
        case DISP: prog.push_back(odd_seed ? 0xFFF0 : 0x0010); break;
        case INDEX: case PCINDEX: prog.push_back(src_index); break;
        // 0x8100 sign-extends to 0xFFFF8100, near the top of the address space, while 0x7F00 stays
        // near the bottom.
        case ABSW: prog.push_back(odd_seed ? 0x8100 : 0x7F00); break;
        // Both choices reach 0x345670 on the 24-bit bus. The one with 0xFF in its top byte shows
        // that those eight bits are kept in the address but don't select other memory.
        case ABSL: prog.push_back(odd_seed ? 0xFF34 : 0x0034); prog.push_back(0x5670); break;
        case PCDISP: prog.push_back(0x0100); break;
        case IMM: prog.push_back(imm); break;
        default: break;
    }
    // prog[0] is the opcode, so this is both the number of source words and the index of the last
    // one. An abs.l source leaves three words in prog and gives 2; a source without words gives 0.
    const size_t src_ext = prog.size() - 1;
    switch (s.dst) {
        // Offsets of 48 bytes against the source's 16, with the opposite sign. Even when both
        // operands use the same An, the word read and the word written lie apart.
        case DISP: prog.push_back(odd_seed ? 0x0030 : 0xFFD0); break;
        case INDEX: prog.push_back(dst_index); break;
        // The sign is opposite to that of an abs.w source for the same seed, so with abs.w on both
        // sides one address is sign-extended to the top of memory and the other is not.
        case ABSW: prog.push_back(odd_seed ? 0x7E00 : 0x8200); break;
        // Reaches 0x361230 on the bus with or without a top byte, well apart from the abs.l source
        // address.
        case ABSL: prog.push_back(odd_seed ? 0x0036 : 0xA136); prog.push_back(0x1230); break;
        default: break;
    }
    // The same count over both operands: the instruction is ext + 1 words long, and prog[ext] is
    // its last word.
    const size_t ext = prog.size() - 1;
    // For abs.l the last word pushed is the low half of the address, so setting its bit 0 makes
    // the address odd. Indexed sources are not in the list, so odd_source has no effect on them.
    // This has to happen before place_program() puts the words in memory.
    if (s.odd == shape::odd_source && (s.src == DISP || s.src == ABSW || s.src == ABSL || s.src == PCDISP)) prog[src_ext] |= 1;
    // For an indexed destination bit 0 belongs to the displacement byte: 0x10 becomes 0x11, and
    // since base and index are even the sum turns odd.
    if (s.odd == shape::odd_destination && (s.dst == DISP || s.dst == INDEX || s.dst == ABSW || s.dst == ABSL)) prog[ext] |= 1;

    built b;
    // The initial state has to be taken here, before the steps below change regs into the expected
    // result.
    m.registers_to(m.v.initial);
    m.v.initial.sr = sr;
    m.place_program();
    cpu_state& in = m.v.initial;
    const int data_fc = m.data_fc(), program_fc = m.program_fc();

    // Source.
    const uint32_t ea = m.operand_address(s.src, rs, 2);
    uint16_t value = 0;
    switch (s.src) {
        case DN: value = uint16_t(regs[rs]); break;
        case AN: value = uint16_t(m.areg(rs)); break;
        case IMM: value = imm; break;
        default: break;
    }
    // Each source word used up is replaced by one fetch, and these all come before the operand
    // read. An abs.l source therefore makes two fetches here, an immediate makes one, and (An)
    // makes none.
    for (size_t i = 0; i < src_ext; ++i) m.fetch();
    if (is_memory(s.src)) {
        // Never zero: an even seed picks 0x8000, 0xFFFE, 0x0040 or 0x0100, and an odd one picks
        // from the other four and sets the low bit, so 0x0000 becomes 0x0001. Zero comes only from
        // a register source; for Dn, whenever the seed is a multiple of 4.
        value = words16[(s.seed * 5 + 1) % 8] ^ (odd_seed ? 0x0001 : 0);
        // The mask keeps the 24 address bits of the bus and drops bit 0, so for an odd source the
        // word lies at the even address just below.
        put(in.ram, ea & 0xFFFFFE, 2, value);
        // Taken before the read is appended, so the current size is the index the read is about to
        // get.
        b.read = int(m.v.transactions.size());
        // A PC-relative operand is read from program space and every other memory operand from
        // data space, which the function code on the bus has to show.
        m.word("r", (s.src == PCDISP || s.src == PCINDEX) ? program_fc : data_fc, ea, value);
    }

    // Destination.
    switch (s.dst) {
        // Only the low word changes: 0x8421 moved into 0x5555AAAA leaves 0x55558421. The fetch is
        // the closing one, the only access a register destination adds.
        case DN: regs[rd] = (regs[rd] & 0xFFFF0000) | value; m.fetch(); break;
        // The casts sign-extend, so the whole register is replaced: 0x8421 becomes 0xFFFF8421. The
        // assignment comes after the source steps, so with the same register on both sides the
        // loaded word wins over the increment.
        case AN: m.areg(rd) = uint32_t(int32_t(int16_t(value))); m.fetch(); break;
        default:
            // The helper decides where the write falls among the fetches and calls back at that
            // point. It needs the index in prog of the first destination word, 1 + src_ext, and
            // whether the source was memory, since that changes the order for abs.l.
            m.move_to_memory(s.dst, rd, 2, 1 + src_ext, is_memory(s.src), [&](uint32_t dst) {
                // As with the read, the size before appending is the index of the write.
                b.write = int(m.v.transactions.size());
                m.word("w", data_fc, dst, value);
                put(m.v.final.ram, dst & 0xFFFFFE, 2, value);
            });
            break;
    }
    // One fetch per instruction word, starting at origin + 4 because the opcode and the word after
    // it are already in the prefetch queue. For abs.l to abs.l, ext is 4, so five fetches from
    // 0x1004 end at 0x100E. A mismatch means the model itself is wrong, whatever the device does.
    EXPECT_EQ(m.fetch_address, model::origin + 4 + 2 * (ext + 1)) << m.v.name;

    cpu_state& out = m.v.final;
    m.registers_to(out);
    // The mask keeps X and the system byte and clears N, Z, V and C; then N is bit 15 of the word
    // and Z is set for zero. From 0x271F, moving 0x8421 gives 0x2718 and moving 0x7FF0 gives
    // 0x2710. MOVEA leaves SR as it was.
    out.sr = s.dst == AN ? sr : uint16_t((sr & 0xFFF0) | ((value & 0x8000) ? 0x08 : 0) | (value ? 0 : 0x04));
    b.v = m.finish(model::origin + 2 * uint32_t(ext + 1) + 4);
    return b;
}

// Built on first use and then kept, so every test in this program works on the same bus object.
// Its memory and log belong to whichever case ran last; set a case up with prepare() or one of the
// check helpers before reading them.
rig& shared() {
    static rig r;
    return r;
}

// The case straight against the model, then every suspension against the straight run.
std::string check(const vector_case& v) { return check_suspended(shared().bus, *shared().pristine, v); }

// One test per destination, each over all twelve sources.
class MOVE_w_EveryForm : public ::testing::TestWithParam<mode> {};

TEST_P(MOVE_w_EveryForm, MatchesTheModelStraightAndSuspended) {
    const mode dst = GetParam();
    // The cast back to mode relies on the twelve sources being consecutive values from DN to IMM,
    // and the seed formula below relies on the same numbering.
    for (int src = DN; src <= IMM; ++src)
        for (int paths = 0; paths < 4; ++paths) {
            // Bit 0 is the source's index width and bit 1 the destination's, so the four values of
            // paths cover every pairing.
            const bool src_long = paths & 1, dst_long = paths & 2;
            // A long index means nothing without an index register, and running it anyway would
            // only repeat a case. Dn to Dn runs once, d8(An,Xn) to Dn twice, and d8(An,Xn) to
            // d8(An,Xn) all four times.
            if ((src_long && !is_indexed(mode(src))) || (dst_long && dst != INDEX)) continue;
            for (unsigned k = 0; k < 4; ++k) {
                // Twelve sources times four values of k fill the 48 seeds a destination owns, so
                // no two combinations share one. As 4 and 48 are multiples of 4, seed % 4 equals
                // k: k = 0 gives coinciding registers, and odd k gives user mode together with the
                // second set of displacements and addresses.
                const shape s{mode(src), dst, src_long, dst_long, bool(k & 1), unsigned(src * 4 + dst * 48 + k)};
                const vector_case v = build(s).v;
                // prefetch[0] is the opcode. Checking its table entry first reports a form that
                // was never entered in the table by name, instead of as a puzzling state
                // difference.
                EXPECT_NE(shared().pristine->decode_table[v.initial.prefetch[0]], form_state_illegal) << v.name;
                const std::string diff = check(v);
                EXPECT_TRUE(diff.empty()) << v.name << ": " << diff;
            }
        }
}

// The interrupt request is sampled once, right before the form's last access (the closing fetch,
// or the write of -(An)): a request raised while the form is stopped behind any earlier access is
// taken at this instruction's end, one raised behind the last access waits.
TEST_P(MOVE_w_EveryForm, SamplesInterruptsRightBeforeTheLastAccess) {
    const mode dst = GetParam();
    auto& bus = shared().bus;
    // Only the low sixteen bits, here 4, are compared below; the cast to uint16_t cuts off the 6
    // in the top byte.
    const uint32_t request = 4u | 6u << 24;
    for (int src = DN; src <= IMM; ++src) {
        // Supervisor mode, word indexes and even addresses. The + 1 keeps seed % 4 at 1, so the
        // source and destination registers differ.
        const vector_case v = build({mode(src), dst, false, false, false, unsigned(src * 4 + dst * 48 + 1)}).v;
        // The callback runs at every stop, so the request is raised anew behind each access in
        // turn, and run.at[k] tells what followed from raising it behind access k.
        const stops run = stop_behind_each_access(bus, *shared().pristine, v,
                                                  [&](m68000_device& c) { c.interrupt_form = request; });
        // The comparison below uses the length of the log as the number of accesses, which only
        // holds for an instruction that ran to its end.
        ASSERT_TRUE(run.finished) << v.name;
        for (size_t k = 0; k < run.at.size(); ++k) {
            ASSERT_NE(run.at[k].step, 0) << v.name << " did not stop behind access " << k;
            // True for every access but the last. For move.w d0,-(a1) the log holds the fetch and
            // the write: a request behind the fetch is taken, one behind the write comes after the
            // sampling point and leaves end_marker.
            const bool taken = k + 1 < run.log.size();
            EXPECT_EQ(run.at[k].resumed, taken ? uint16_t(request) : end_marker) << v.name << ", request behind access " << k;
        }
    }
}

// An odd address faults after the access's charge plus 4 cycles, with the steps before it done
// and none after. A write there makes no bus callback, so memory keeps every byte.
TEST(MOVE_w_OddAddress, FaultsWithTheStateItLeavesAndWritesNothing) {
    // The expected leftovers differ by form because each one moves pc and the registers at its own
    // point. A write to abs.l faults with pc at +6 after a Dn source, which has fetched the next
    // opcode by then, but at +4 after a memory source, which writes before that fetch.
    struct row {
        mode src, dst;
        bool at_write;
        uint32_t pc;     // pc at the fault, from the opcode's address
        // Both (An)+ and -(An) have already changed the source register when the read faults,
        // hence +2 and -2 even in the rows where the read never succeeds.
        int src_delta;   // how far As has moved
        // Only -(An) shows a change. The raised value of (An)+ waits outside the register until
        // after the write, so a faulting write leaves the register at its old value.
        int dst_delta;   // how far Ad has moved
        // True only for -(An), whose closing fetch comes before its write; for the other
        // destinations the write faults while the running opcode is still in place.
        bool next_decoded;  // decoded_opcode already holds the next opcode
    } rows[] = {
        {IND, DN, false, 2, 0, 0, false},      {POSTINC, DN, false, 2, 2, 0, false},
        {PREDEC, DN, false, 4, -2, 0, false},  {DISP, DN, false, 2, 0, 0, false},
        {ABSW, DN, false, 4, 0, 0, false},     {ABSL, DN, false, 6, 0, 0, false},
        {PCDISP, DN, false, 2, 0, 0, false},   {POSTINC, AN, false, 2, 2, 0, false},
        {DN, IND, true, 4, 0, 0, false},       {IND, IND, true, 4, 0, 0, false},
        {DN, POSTINC, true, 4, 0, 0, false},   {POSTINC, POSTINC, true, 4, 2, 0, false},
        {DN, PREDEC, true, 4, 0, -2, true},    {PREDEC, PREDEC, true, 4, -2, -2, true},
        {DN, DISP, true, 4, 0, 0, false},      {IMM, DISP, true, 6, 0, 0, false},
        {DN, INDEX, true, 4, 0, 0, false},     {IND, INDEX, true, 4, 0, 0, false},
        {DN, ABSW, true, 4, 0, 0, false},      {IND, ABSW, true, 4, 0, 0, false},
        {DN, ABSL, true, 6, 0, 0, false},      {IND, ABSL, true, 4, 0, 0, false},
        {IMM, ABSL, true, 8, 0, 0, false},
    };
    auto& bus = shared().bus;
    for (const row& r : rows) {
        shape s{r.src, r.dst, false, false, false, 5};  // seed 5: distinct source and destination registers
        // Exactly one address is odd, so the fault must come at the access the row names and not
        // at an earlier one.
        s.odd = r.at_write ? shape::odd_destination : shape::odd_source;
        built b = build(s);
        vector_case& v = b.v;
        const int fault = r.at_write ? b.write : b.read;
        // Catches a row whose form has no such access; the -1 would turn into a huge index in the
        // cast below.
        ASSERT_GE(fault, 0) << v.name;
        // A reference into v.transactions. It stays valid because the lines below add only to
        // v.initial.ram.
        const transaction& t = v.transactions[size_t(fault)];
        v.initial.ram.emplace_back(t.address, 0xA5);  // what must survive a faulting write
        v.initial.ram.emplace_back(t.address + 1, 0x5A);

        auto c = prepare(bus, *shared().pristine, v);
        // A full copy of the starting state, since the register checks are about how far An has
        // moved and not about its absolute value.
        const m68000_device before = *c;
        // Far more cycles than any form uses, so the budget never runs out and the only thing that
        // can stop the form is the address error.
        const int32_t budget = 1 << 20;
        c->icount = budget;
        // Starts the form directly from c->form, so afterwards c->form tells which state follows,
        // before any exception processing has changed pc, SR or the stack.
        start_form(*c, c->form);

        // The faulting access costs its own 4 cycles plus 4 more; the loop adds everything before
        // it. For move.w d0,abs.l three fetches of 4 cycles come first, so the write faults after
        // 12 + 8 = 20 cycles.
        int64_t want_cycles = 8;
        size_t want_accesses = r.at_write ? 0 : 1;  // the faulting read reaches the bus
        for (int i = 0; i < fault; ++i) {
            want_cycles += v.transactions[size_t(i)].cycles;
            // Entries of kind "n" are internal cycles: they cost time, so the line above counts
            // them, but they never reach the bus log.
            want_accesses += v.transactions[size_t(i)].kind != "n";
        }
        // The same formulas as in build(), worked out for seed 5: source A5, destination A7. They
        // have to change together with the seed or with the formulas there.
        const unsigned rs = 5, rd = 15 % 8;
        // A7 has two slots, and sp_slot says which one is active. The destination here is register
        // 7, so this branch is really used.
        auto areg = [](const m68000_device& d, unsigned n) { return n == 7 ? d.regs[d.sp_slot] : d.regs[8 + n]; };
        EXPECT_EQ(c->form, form_state_address_error) << v.name;
        EXPECT_EQ(budget - c->icount, want_cycles) << v.name;
        EXPECT_EQ(bus.log.size(), want_accesses) << v.name;
        // Together with the next line this shows that neither byte was touched, so a write that
        // only reached one half of the word would be noticed too.
        EXPECT_EQ(bus.peek(t.address), 0xA5) << v.name;
        EXPECT_EQ(bus.peek(t.address + 1), 0x5A) << v.name;
        EXPECT_EQ(c->bus_address & 1, 1u) << v.name;
        // 0x10 marks a read; the low digit is 1 for data space and 2 for program space. A write
        // gives 0x01, an ordinary source read 0x11 and the PC-relative one 0x12.
        EXPECT_EQ(c->access_status, r.at_write ? 0x01 : r.src == PCDISP ? 0x12 : 0x11) << v.name;
        EXPECT_EQ(c->pc, 0x1000 + r.pc) << v.name;
        // 0x4E71 is the NOP that follows the instruction in memory.
        EXPECT_EQ(c->decoded_opcode, r.next_decoded ? 0x4E71 : v.initial.prefetch[0]) << v.name;
        if (r.src == IND || r.src == POSTINC || r.src == PREDEC) {
            // The delta may be negative; converted to uint32_t, -2 becomes 0xFFFFFFFE and the
            // addition wraps round to a subtraction of 2.
            EXPECT_EQ(areg(*c, rs), areg(before, rs) + uint32_t(r.src_delta)) << v.name;
        }
        if (r.dst == IND || r.dst == POSTINC || r.dst == PREDEC) {
            EXPECT_EQ(areg(*c, rd), areg(before, rd) + uint32_t(r.dst_delta)) << v.name;
        }
        // A faulting write carries the new flags; a faulting source read leaves them.
        EXPECT_EQ(c->sr, r.at_write ? v.final.sr : v.initial.sr) << v.name;
    }
}

// MOVEA changes no condition code; alu_flags is left with SR's X, V and C clear, whatever it
// held before (here each flag the opposite of SR's), from a register, memory or immediate source.
TEST(MOVEA_w_Flags, KeepEveryConditionCodeAndLeaveXFromSrWithVAndCClearInAluFlags) {
    auto& bus = shared().bus;
    // One source of each class, because each reaches the shared destination steps by a different
    // way. Seed 2 makes the source register 2 and the destination register 6, so they don't
    // interfere.
    for (const mode src : {DN, POSTINC, IMM})
        for (uint16_t ccr : {0x00, 0x02, 0x1F, 0x15}) {
            vector_case v = build({src, AN, false, false, false, 2}).v;
            // Both states get the same SR since MOVEA has to keep it; this replaces the condition
            // codes build() derived from the seed. The four values are none set, V alone, all five
            // set, and X, Z and C together.
            v.initial.sr = v.final.sr = uint16_t(0x2700 | ccr);
            auto c = prepare(bus, *shared().pristine, v);
            // Every flag starts as the opposite of SR's, so anything left over shows. With 0x15 in
            // SR, alu_flags starts at 0x0A, with V set and X clear, and has to end with the
            // reverse.
            c->alu_flags = uint16_t(ccr ^ 0x1F);
            ASSERT_TRUE(run_instruction(c, bus, {}).finished);
            EXPECT_EQ(compare(*c, bus, v, v.length), "") << v.name;
            // The mask 0x13 selects X, V and C and leaves out N and Z, which hold no defined value
            // here. For 0x1F the expected result is 0x10: X is copied from SR while V and C are
            // clear although SR has them set.
            EXPECT_EQ(c->alu_flags & 0x13, ccr & 0x10) << v.name << ", ccr " << ccr;
        }
}

// Turns the position in the value list into the readable part of the test name. GoogleTest accepts
// only letters, digits and underscores there and needs each name to be unique.
std::string destination_label(const ::testing::TestParamInfo<mode>& info) {
    const char* const names[] = {"Dn", "An", "ind", "postinc", "predec", "disp", "index", "absw", "absl"};
    return names[info.index];
}

// The order has to match the names in destination_label(), which looks them up by position; a
// value added here needs its name there, or the lookup runs past the end of the array. Nine
// destinations times twelve sources make the 108 forms.
INSTANTIATE_TEST_SUITE_P(Destinations, MOVE_w_EveryForm,
                         ::testing::Values(DN, AN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL), destination_label);

// The step each form saves behind each of its accesses, in bus order (a retry saves the odd step
// of the same pair). A long index takes its fetch past the form's other accesses; with two index
// words the destination's pair comes first.
TEST(MOVE_w_SavedSteps, FollowTheStepPrograms) {
    // Access k normally saves step 2k. A long index uses a pair beyond the others instead:
    // d8(a0,d0.l) to d1 has three accesses, which end at 6, so its first one saves 8. With two
    // long indexes in a five-access form, the destination takes 12 and the source 14.
    struct {
        const char* what;
        std::vector<uint16_t> words;
        std::vector<uint16_t> steps;
    } rows[] = {
        {"move.w d0,d1", {0x3200}, {2}},
        {"move.w abs.l,d1", {0x3239, 0x0001, 0x2000}, {2, 4, 6, 8}},
        {"move.w d8(a0,d0.w),d1", {0x3230, 0x0010}, {2, 4, 6}},
        {"move.w d8(a0,d0.l),d1", {0x3230, 0x0810}, {8, 4, 6}},
        {"movea.w d8(pc,d0.l),a1", {0x327B, 0x0810}, {8, 4, 6}},
        {"move.w d8(a0,d0.l),(a1)", {0x32B0, 0x0810}, {10, 4, 6, 8}},
        {"move.w d8(a0,d0.l),d16(a1)", {0x3370, 0x0810, 0x0010}, {12, 4, 6, 8, 10}},
        {"move.w d0,-(a1)", {0x3300}, {2, 4}},
        {"move.w (a0),-(a1)", {0x3310}, {2, 4, 6}},
        {"move.w d0,d8(a1,d0.l)", {0x3380, 0x0810}, {8, 4, 6}},
        {"move.w (a0),d8(a1,d0.l)", {0x3390, 0x0810}, {2, 10, 6, 8}},
        {"move.w d8(a0,d0.l),d8(a1,d0.l)", {0x33B0, 0x0810, 0x0810}, {14, 4, 12, 8, 10}},
        {"move.w abs.l,d8(a1,d0.l)", {0x33B9, 0x0001, 0x2000, 0x0810}, {2, 4, 6, 14, 10, 12}},
        {"move.w #imm,d8(a1,d0.l)", {0x33BC, 0x1234, 0x0810}, {2, 10, 6, 8}},
        {"move.w (a0),abs.l", {0x33D0, 0x0001, 0x3000}, {2, 4, 6, 8, 10}},
        {"move.w d0,abs.l", {0x33C0, 0x0001, 0x3000}, {2, 4, 6, 8}},
    };
    for (const auto& r : rows) {
        // Keys 0 to 7 are data registers and 8 and up address registers. D0 is 0x00010000, so as a
        // word index it adds nothing and as a whole one 0x10000, which keeps the two index paths
        // on different addresses.
        const vector_case v = program_case(r.what, r.words, {{0, 0x00010000}, {8, 0x2000}, {9, 0x3000}});
        EXPECT_EQ(check_saved_steps(shared().bus, *shared().pristine, v, r.steps), "") << r.what;
    }
}

// What a form holds behind an access. The opcode is at 0x1000, so a form starts with pc = P =
// 0x1002; d0 = 0x1234, a0 = 0x2000 (holding 0x8001), a1 = 0x3000.
TEST(MOVE_w_Latches, AtEachStopAsTheStepsLeaveThem) {
    // Builds every row on the same registers and memory, so a row only has to give its opcode and
    // extension words. SR starts as 0x2700 with all condition codes clear, and a set N can only
    // come from the word moved.
    const auto at = [](const char* what, std::vector<uint16_t> words) {
        return program_case(what, std::move(words), {{0, 0x1234}, {8, 0x2000}, {9, 0x3000}}, 0x2700,
                            {{0x2000, 0x80}, {0x2001, 0x01}});
    };
    // Each row names a case, the access it stops behind (counted from 1), the step saved there and
    // the latches to compare; latches not named are not checked. In d8(a1,d0.w) with extension
    // word 0x0010 the address is 0x3000 + 0x1234 + 0x10 = 0x4244.
    const std::vector<latch_stop> rows = {
        // An absolute source's address: with a Dn, An, -(An), d16(An) or d8(An,Xn) destination
        // address_unit holds it beside temp_address across the fetch after it; with (An), (An)+,
        // abs.w and abs.l destinations it stays the next program address.
        {at("move.w abs.w,d1", {0x3238, 0x2000}), 1, 2,
         {{"temp_address", 0x2000}, {"address_unit", 0x2000}, {"pc", 0x1004}}},
        {at("move.w abs.l,d1", {0x3239, 0x0000, 0x2000}), 1, 2,
         {{"temp_address", 0x00000000}, {"address_unit", 0x1006}, {"pc", 0x1002}}},
        {at("move.w abs.l,d1", {0x3239, 0x0001, 0x2000}), 2, 4,
         {{"temp_address", 0x00012000}, {"address_unit", 0x00012000}, {"pc", 0x1006}}},
        {at("movea.w abs.w,a2", {0x3478, 0x2000}), 1, 2, {{"temp_address", 0x2000}, {"address_unit", 0x2000}}},
        {at("move.w abs.w,-(a1)", {0x3338, 0x2000}), 1, 2, {{"temp_address", 0x2000}, {"address_unit", 0x2000}}},
        {at("move.w abs.l,d16(a1)", {0x3379, 0x0000, 0x2000, 0x0010}), 2, 4,
         {{"temp_address", 0x2000}, {"address_unit", 0x2000}, {"pc", 0x1006}}},
        {at("move.w abs.w,d8(a1,d0.w)", {0x33B8, 0x2000, 0x0010}), 1, 2,
         {{"temp_address", 0x2000}, {"address_unit", 0x2000}}},
        {at("move.w abs.w,(a1)", {0x32B8, 0x2000}), 1, 2,
         {{"temp_address", 0x2000}, {"address_unit", 0x1004}, {"pc", 0x1004}}},
        {at("move.w abs.l,(a1)+", {0x32F9, 0x0000, 0x2000}), 2, 4,
         {{"temp_address", 0x2000}, {"address_unit", 0x1006}, {"pc", 0x1006}}},
        {at("move.w abs.w,abs.w", {0x31F8, 0x2000, 0x4000}), 1, 2,
         {{"temp_address", 0x2000}, {"address_unit", 0x1004}}},
        {at("move.w abs.l,abs.l", {0x33F9, 0x0000, 0x2000, 0x0000, 0x4000}), 2, 4,
         {{"temp_address", 0x2000}, {"address_unit", 0x1006}}},
        // The displacement and index sources hold their address in address_unit.
        {at("move.w d16(a0),(a1)", {0x32A8, 0x0100}), 1, 2, {{"address_unit", 0x2100}, {"pc", 0x1002}}},
        {at("move.w d16(a0),(a1)", {0x32A8, 0x0100}), 2, 4, {{"address_unit", 0x1006}, {"pc", 0x1002}}},
        // A destination word parked across the read, then the flags before the write.
        {at("move.w (a0),d16(a1)", {0x3350, 0x0010}), 1, 2,
         {{"alu_result", 0x0010}, {"address_unit", 0x1004}, {"pc", 0x1002}}},
        {at("move.w (a0),d16(a1)", {0x3350, 0x0010}), 2, 4,
         {{"address_unit", 0x3010}, {"pc", 0x1004}, {"alu_result", 0x8001}, {"sr", 0x2708}}},
        {at("move.w d0,-(a1)", {0x3300}), 1, 2, {{"address_unit", 0x2FFE}, {"alu_result", 0x1234}, {"a1", 0x3000}}},
        {at("move.w d0,-(a1)", {0x3300}), 2, 4, {{"a1", 0x2FFE}, {"decoded_opcode", 0x4E71}}},
        {at("move.w #imm,(a1)", {0x32BC, 0x5555}), 1, 2,
         {{"temp_data", 0x5555}, {"address_unit", 0x1006}, {"pc", 0x1004}}},
        // d8(An,Xn): after a register source the next opcode is in ir from the write on; after
        // a memory source the destination's word rides in alu_result across the read.
        {at("move.w d0,d8(a1,d0.w)", {0x3380, 0x0010}), 1, 2, {{"address_unit", 0x4244}, {"pc", 0x1004}}},
        {at("move.w d0,d8(a1,d0.w)", {0x3380, 0x0010}), 2, 4,
         {{"ir", 0x4E71}, {"address_unit", 0x1006}, {"pc", 0x1004}, {"sr", 0x2700}}},
        {at("move.w (a0),d8(a1,d0.w)", {0x3390, 0x0010}), 1, 2,
         {{"alu_result", 0x0010}, {"prefetch", 0x0010}, {"address_unit", 0x1004}, {"pc", 0x1002}}},
        {at("move.w (a0),d8(a1,d0.w)", {0x3390, 0x0010}), 2, 4,
         {{"address_unit", 0x4244}, {"pc", 0x1004}, {"alu_result", 0x8001}, {"sr", 0x2708}}},
        // abs.l: ir keeps the running opcode until the closing fetch.
        {at("move.w d0,abs.l", {0x33C0, 0x0001, 0x4000}), 1, 2, {{"temp_address", 0x00010000}, {"address_unit", 0x1006}}},
        {at("move.w d0,abs.l", {0x33C0, 0x0001, 0x4000}), 2, 4,
         {{"address_unit", 0x00014000}, {"alu_result", 0x1234}, {"pc", 0x1006}, {"sr", 0x2700}, {"ir", 0x33C0}}},
    };
    // An empty string means that every row matched; otherwise the text carries the difference into
    // the failure message.
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, rows), "");
}

// Every step-program shape stopped behind each of its accesses: each source part into Dn, the
// register, memory and immediate classes into every destination, MOVEA and both index pairs.
// The opcode is at 0x1000, so P = 0x1002 and the next opcode (nop) follows the instruction's
// words. d0 = 0xABCD8421 (its low word negative), d1 = 0x5555AAAA, d2 = 0x00010040 (the index:
// +0x40 as a word, +0x10040 whole), a0 = 0x2000, a1 = 0x3000; each source address holds its own
// word; every condition code starts set, so a move's V and C clear and its X stays.
TEST(MOVE_w_Latches, EveryShapeAtEachStop) {
    // The two words placed after the instruction. After the closing fetch the first one is in
    // prefetch and the second is on bus_data, which is how the rows tell a finished refill from a
    // pending one.
    constexpr uint16_t nop = model::next_opcode, after = model::after_next;
    // A form with all its stops in bus order. Keeping them together lets one entry describe a
    // whole instruction, and latch_rows() turns them into single rows at the end.
    struct form {
        const char* what;
        std::vector<uint16_t> words;
        std::vector<stop_at> stops;
    };
    // The shared starting state for all forms. The expected addresses and values below are worked
    // out by hand from these registers and words, so changing one here means recalculating the
    // rows that use it.
    const auto at = [](std::vector<uint16_t> words) {
        // Each source mode has its own word, so a read from a wrong address gives a wrong value.
        // Examples: 0x2000 + 0x10 + 0x40 = 0x2050 for the word index, 0x12050 for the whole one,
        // 0x1002 + 0x100 = 0x1102 relative to pc, and 0xFFA200 for abs.w 0xA200 after sign
        // extension.
        return fixture{std::move(words),
                       {{0, 0xABCD8421}, {1, 0x5555AAAA}, {2, 0x00010040}, {8, 0x2000}, {9, 0x3000}},
                       {{0x2000, 0x7FF0}, {0x1FFE, 0x8002}, {0x2100, 0x8003}, {0x2050, 0x8004}, {0x12050, 0x8005},
                        {0xFFA200, 0x8006}, {0x12300, 0x8007}, {0x1102, 0x8008}, {0x11052, 0x8009}},
                       0x271F};
    };
    // Each stop gives the access number, the saved step and the latches to compare. SR starts as
    // 0x271F, so it reads 0x2718 once a negative word has set the flags and 0x2710 after a
    // positive one; while it is still 0x271F the flags have not been touched. For 0x20F0 on A1 the
    // address is 0x3000 - 0x10 + 0x40 = 0x3030, and for 0x28F0, with the whole index, 0x13030.
    const std::vector<form> forms = {
        // ---- into Dn: every source part; Dn and the flags change in the closing group ----
        {"move.w d0,d1", {0x3200},
         {{1, 2, {{"d1", 0x55558421}, {"sr", 0x2718}, {"alu_flags", 0x18}, {"alu_result", 0x8421}, {"ir", nop},
                  {"decoded_opcode", nop}, {"pc", 0x1004}, {"bus_address", 0x1004}, {"address_unit", 0x1006},
                  {"prefetch", nop}, {"bus_data", after}}}}},
        {"move.w (a0),d1", {0x3210},
         {{1, 2, {{"bus_address", 0x2000}, {"access_status", 0x11}, {"bus_data", 0x7FF0}, {"address_unit", 0x1004},
                  {"pc", 0x1002}, {"d1", 0x5555AAAA}, {"sr", 0x271F}, {"ir", 0x3210}}},
          {2, 4, {{"data_in", 0x7FF0}, {"d1", 0x55557FF0}, {"sr", 0x2710}, {"alu_flags", 0x10}, {"alu_result", 0x7FF0},
                  {"ir", nop}, {"decoded_opcode", nop}, {"pc", 0x1004}, {"bus_address", 0x1004},
                  {"address_unit", 0x1006}, {"access_status", 0x12}}}}},
        {"move.w (a0)+,d1", {0x3218},
         {{1, 2, {{"a0", 0x2002}, {"bus_address", 0x2000}, {"pc", 0x1002}, {"address_unit", 0x1004}}},
          {2, 4, {{"a0", 0x2002}, {"d1", 0x55557FF0}, {"pc", 0x1004}, {"address_unit", 0x1006}}}}},
        {"move.w -(a0),d1", {0x3220},
         {{1, 2, {{"a0", 0x1FFE}, {"bus_address", 0x1FFE}, {"bus_data", 0x8002}, {"pc", 0x1004},
                  {"address_unit", 0x1004}, {"sr", 0x271F}}},
          {2, 4, {{"d1", 0x55558002}, {"sr", 0x2718}, {"pc", 0x1004}, {"bus_address", 0x1004},
                  {"address_unit", 0x1006}, {"ir", nop}}}}},
        {"move.w d16(a0),d1", {0x3228, 0x0100},
         {{1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x2100}, {"pc", 0x1002}, {"prefetch", 0x0100},
                  {"bus_data", nop}}},
          {2, 4, {{"bus_address", 0x2100}, {"address_unit", 0x1006}, {"pc", 0x1002}, {"prefetch", nop},
                  {"data_in", nop}, {"bus_data", 0x8003}, {"ir", 0x3228}}},
          {3, 6, {{"d1", 0x55558003}, {"sr", 0x2718}, {"alu_result", 0x8003}, {"data_in", 0x8003}, {"ir", nop},
                  {"decoded_opcode", nop}, {"pc", 0x1006}, {"bus_address", 0x1006}, {"address_unit", 0x1008}}}}},
        {"move.w d8(a0,d2.w),d1", {0x3230, 0x2010},
         {{1, 2, {{"bus_address", 0x1004}, {"address_unit", 0x2050}, {"pc", 0x1002}}},
          {2, 4, {{"bus_address", 0x2050}, {"bus_data", 0x8004}, {"address_unit", 0x1006}, {"prefetch", nop}}},
          {3, 6, {{"d1", 0x55558004}, {"pc", 0x1006}, {"address_unit", 0x1008}}}}},
        {"move.w d8(a0,d2.l),d1", {0x3230, 0x2810},
         {{1, 8, {{"bus_address", 0x1004}, {"address_unit", 0x12050}, {"pc", 0x1002}}},
          {2, 4, {{"bus_address", 0x12050}, {"bus_data", 0x8005}, {"address_unit", 0x1006}}},
          {3, 6, {{"d1", 0x55558005}, {"pc", 0x1006}}}}},
        {"move.w abs.w,d1", {0x3238, 0xA200},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0xFFFFA200}, {"address_unit", 0xFFFFA200}}},
          {2, 4, {{"bus_address", 0xFFFFA200}, {"bus_data", 0x8006}, {"address_unit", 0x1006}, {"pc", 0x1004},
                  {"prefetch", nop}}},
          {3, 6, {{"d1", 0x55558006}, {"pc", 0x1006}, {"address_unit", 0x1008}}}}},
        {"move.w abs.l,d1", {0x3239, 0x0001, 0x2300},
         {{1, 2, {{"bus_address", 0x1004}, {"temp_address", 0x00010000}, {"address_unit", 0x1006}, {"pc", 0x1002},
                  {"prefetch", 0x0001}}},
          {2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0x00012300}, {"address_unit", 0x00012300},
                  {"data_in", 0x2300}, {"prefetch", 0x0001}}},
          {3, 6, {{"bus_address", 0x00012300}, {"address_unit", 0x1008}, {"prefetch", nop}, {"bus_data", 0x8007}}},
          {4, 8, {{"d1", 0x55558007}, {"pc", 0x1008}, {"bus_address", 0x1008}, {"address_unit", 0x100A}}}}},
        {"move.w d16(pc),d1", {0x323A, 0x0100},
         {{1, 2, {{"address_unit", 0x1102}, {"pc", 0x1002}}},
          {2, 4, {{"bus_address", 0x1102}, {"access_status", 0x12}, {"bus_data", 0x8008}, {"address_unit", 0x1006}}},
          {3, 6, {{"d1", 0x55558008}, {"pc", 0x1006}}}}},
        {"move.w d8(pc,d2.l),d1", {0x323B, 0x2810},
         {{1, 8, {{"address_unit", 0x11052}, {"pc", 0x1002}}},
          {2, 4, {{"bus_address", 0x11052}, {"access_status", 0x12}, {"bus_data", 0x8009}, {"address_unit", 0x1006}}},
          {3, 6, {{"d1", 0x55558009}, {"pc", 0x1006}}}}},
        {"move.w #imm,d1", {0x323C, 0x9ABC},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_data", 0x9ABC}, {"address_unit", 0x1006},
                  {"d1", 0x5555AAAA}, {"sr", 0x271F}}},
          {2, 4, {{"d1", 0x55559ABC}, {"sr", 0x2718}, {"alu_result", 0x9ABC}, {"ir", nop}, {"pc", 0x1006},
                  {"bus_address", 0x1006}, {"address_unit", 0x1008}}}}},
        // ---- MOVEA.W: the whole register, no condition code ----
        {"movea.w d0,a1", {0x3240},
         {{1, 2, {{"a1", 0xFFFF8421}, {"sr", 0x271F}, {"ir", nop}, {"decoded_opcode", nop}, {"pc", 0x1004},
                  {"address_unit", 0x1006}}}}},
        {"movea.w (a0)+,a0", {0x3058},
         {{1, 2, {{"a0", 0x2002}, {"bus_address", 0x2000}, {"sr", 0x271F}}},
          {2, 4, {{"a0", 0x00007FF0}, {"sr", 0x271F}, {"ir", nop}, {"pc", 0x1004}, {"address_unit", 0x1006}}}}},
        {"movea.w d8(a0,d2.l),a1", {0x3270, 0x2810},
         {{1, 8, {{"address_unit", 0x12050}, {"a1", 0x3000}}},
          {2, 4, {{"bus_address", 0x12050}, {"address_unit", 0x1006}, {"a1", 0x3000}}},
          {3, 6, {{"a1", 0xFFFF8005}, {"sr", 0x271F}, {"pc", 0x1006}, {"address_unit", 0x1008}}}}},
        {"movea.w #imm,a1", {0x327C, 0x9ABC},
         {{1, 2, {{"temp_data", 0x9ABC}, {"pc", 0x1004}, {"address_unit", 0x1006}, {"a1", 0x3000}}},
          {2, 4, {{"a1", 0xFFFF9ABC}, {"sr", 0x271F}, {"ir", nop}, {"pc", 0x1006}}}}},
        // ---- (An): the write before the closing fetch; ir early only after a register or
        // immediate source ----
        {"move.w d0,(a1)", {0x3280},
         {{1, 2, {{"bus_address", 0x3000}, {"access_status", 0x01}, {"data_out", 0x8421}, {"ir", nop},
                  {"decoded_opcode", 0x3280}, {"pc", 0x1004}, {"address_unit", 0x1004}, {"sr", 0x2718},
                  {"alu_result", 0x8421}}},
          {2, 4, {{"decoded_opcode", nop}, {"bus_address", 0x1004}, {"address_unit", 0x1006}, {"pc", 0x1004}}}}},
        {"move.w d16(a0),(a1)", {0x32A8, 0x0100},
         {{1, 2, {{"address_unit", 0x2100}, {"pc", 0x1002}}},
          {2, 4, {{"bus_address", 0x2100}, {"address_unit", 0x1006}, {"pc", 0x1002}, {"sr", 0x271F}}},
          {3, 6, {{"bus_address", 0x3000}, {"data_out", 0x8003}, {"alu_result", 0x8003}, {"sr", 0x2718},
                  {"pc", 0x1006}, {"ir", 0x32A8}, {"decoded_opcode", 0x32A8}, {"address_unit", 0x1006}}},
          {4, 8, {{"ir", nop}, {"decoded_opcode", nop}, {"bus_address", 0x1006}, {"address_unit", 0x1008}}}}},
        {"move.w #imm,(a1)", {0x32BC, 0x9ABC},
         {{1, 2, {{"temp_data", 0x9ABC}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
          {2, 4, {{"bus_address", 0x3000}, {"data_out", 0x9ABC}, {"ir", nop}, {"decoded_opcode", 0x32BC},
                  {"pc", 0x1006}, {"sr", 0x2718}}},
          {3, 6, {{"bus_address", 0x1006}, {"decoded_opcode", nop}, {"address_unit", 0x1008}}}}},
        // ---- (An)+: the new An waits in address_unit across the write; ir early after every source ----
        {"move.w d0,(a1)+", {0x32C0},
         {{1, 2, {{"bus_address", 0x3000}, {"data_out", 0x8421}, {"address_unit", 0x3002}, {"a1", 0x3000},
                  {"ir", nop}, {"decoded_opcode", 0x32C0}, {"pc", 0x1004}, {"sr", 0x2718}}},
          {2, 4, {{"a1", 0x3002}, {"decoded_opcode", nop}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}}}},
        {"move.w (a0)+,(a0)+", {0x30D8},
         {{1, 2, {{"a0", 0x2002}, {"bus_address", 0x2000}, {"sr", 0x271F}}},
          {2, 4, {{"bus_address", 0x2002}, {"data_out", 0x7FF0}, {"address_unit", 0x2004}, {"a0", 0x2002},
                  {"ir", nop}, {"decoded_opcode", 0x30D8}, {"pc", 0x1004}, {"sr", 0x2710}}},
          {3, 6, {{"a0", 0x2004}, {"decoded_opcode", nop}, {"bus_address", 0x1004}, {"address_unit", 0x1006}}}}},
        {"move.w #imm,(a1)+", {0x32FC, 0x9ABC},
         {{1, 2, {{"temp_data", 0x9ABC}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
          {2, 4, {{"bus_address", 0x3000}, {"data_out", 0x9ABC}, {"address_unit", 0x3002}, {"a1", 0x3000},
                  {"ir", nop}, {"pc", 0x1006}}},
          {3, 6, {{"a1", 0x3002}, {"bus_address", 0x1006}, {"address_unit", 0x1008}}}}},
        // ---- -(An): the closing fetch first, the lowered An in address_unit across it ----
        {"move.w d0,-(a1)", {0x3300},
         {{1, 2, {{"bus_address", 0x1004}, {"ir", nop}, {"decoded_opcode", 0x3300}, {"pc", 0x1004},
                  {"address_unit", 0x2FFE}, {"a1", 0x3000}, {"sr", 0x2718}, {"alu_result", 0x8421}}},
          {2, 4, {{"a1", 0x2FFE}, {"bus_address", 0x2FFE}, {"data_out", 0x8421}, {"decoded_opcode", nop},
                  {"address_unit", 0x1006}, {"prefetch", after}}}}},
        {"move.w (a0)+,-(a0)", {0x3118},
         {{1, 2, {{"a0", 0x2002}, {"bus_address", 0x2000}}},
          {2, 4, {{"bus_address", 0x1004}, {"address_unit", 0x2000}, {"a0", 0x2002}, {"ir", nop},
                  {"decoded_opcode", 0x3118}, {"sr", 0x2710}, {"alu_result", 0x7FF0}}},
          {3, 6, {{"a0", 0x2000}, {"bus_address", 0x2000}, {"data_out", 0x7FF0}, {"decoded_opcode", nop},
                  {"address_unit", 0x1006}}}}},
        {"move.w #imm,-(a1)", {0x333C, 0x9ABC},
         {{1, 2, {{"temp_data", 0x9ABC}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
          {2, 4, {{"bus_address", 0x1006}, {"address_unit", 0x2FFE}, {"ir", nop}, {"pc", 0x1006}, {"sr", 0x2718}}},
          {3, 6, {{"a1", 0x2FFE}, {"bus_address", 0x2FFE}, {"data_out", 0x9ABC}, {"address_unit", 0x1008}}}}},
        // ---- d16(An): the next opcode into prefetch alone before the write ----
        {"move.w d0,d16(a1)", {0x3340, 0xFFF0},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x2FF0}, {"sr", 0x271F}, {"ir", 0x3340}}},
          {2, 4, {{"bus_address", 0x2FF0}, {"data_out", 0x8421}, {"address_unit", 0x1006}, {"ir", nop},
                  {"decoded_opcode", 0x3340}, {"sr", 0x2718}, {"prefetch", nop}, {"data_in", 0xFFF0}}},
          {3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}, {"decoded_opcode", nop}}}}},
        {"move.w (a0),d16(a1)", {0x3350, 0xFFF0},
         {{1, 2, {{"bus_address", 0x2000}, {"alu_result", 0xFFF0}, {"address_unit", 0x1004}, {"pc", 0x1002}}},
          {2, 4, {{"bus_address", 0x1004}, {"address_unit", 0x2FF0}, {"pc", 0x1004}, {"alu_result", 0x7FF0},
                  {"data_in", 0x7FF0}, {"sr", 0x2710}}},
          {3, 6, {{"bus_address", 0x2FF0}, {"data_out", 0x7FF0}, {"address_unit", 0x1006}, {"prefetch", nop},
                  {"data_in", 0x7FF0}, {"ir", 0x3350}}},
          {4, 8, {{"ir", nop}, {"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}}}}},
        {"move.w d8(a0,d2.l),d16(a1)", {0x3370, 0x2810, 0xFFF0},
         {{1, 12, {{"bus_address", 0x1004}, {"address_unit", 0x12050}, {"pc", 0x1002}}},
          {2, 4, {{"bus_address", 0x12050}, {"alu_result", 0xFFF0}, {"address_unit", 0x1006}, {"prefetch", 0xFFF0}}},
          {3, 6, {{"bus_address", 0x1006}, {"address_unit", 0x2FF0}, {"pc", 0x1006}, {"alu_result", 0x8005},
                  {"sr", 0x2718}}},
          {4, 8, {{"bus_address", 0x2FF0}, {"data_out", 0x8005}, {"address_unit", 0x1008}, {"ir", 0x3370}}},
          {5, 10, {{"ir", nop}, {"pc", 0x1008}, {"address_unit", 0x100A}}}}},
        {"move.w #imm,d16(a1)", {0x337C, 0x9ABC, 0xFFF0},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_data", 0x9ABC}, {"address_unit", 0x1006}}},
          {2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x2FF0}, {"sr", 0x271F},
                  {"prefetch", 0xFFF0}}},
          {3, 6, {{"bus_address", 0x2FF0}, {"data_out", 0x9ABC}, {"ir", nop}, {"address_unit", 0x1008},
                  {"sr", 0x2718}, {"alu_result", 0x9ABC}}},
          {4, 8, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"decoded_opcode", nop}}}}},
        // ---- d8(An,Xn): d8 -16, the index +0x40 or +0x10040 ----
        {"move.w d0,d8(a1,d2.w)", {0x3380, 0x20F0},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3030}, {"sr", 0x271F}}},
          {2, 4, {{"bus_address", 0x3030}, {"data_out", 0x8421}, {"ir", nop}, {"data_in", nop}, {"prefetch", nop},
                  {"address_unit", 0x1006}, {"sr", 0x2718}}},
          {3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"decoded_opcode", nop}}}}},
        {"move.w d0,d8(a1,d2.l)", {0x3380, 0x28F0},
         {{1, 8, {{"bus_address", 0x1004}, {"address_unit", 0x13030}}},
          {2, 4, {{"bus_address", 0x13030}, {"address_unit", 0x1006}}},
          {3, 6, {{"bus_address", 0x1006}}}}},
        {"move.w (a0),d8(a1,d2.l)", {0x3390, 0x28F0},
         {{1, 2, {{"bus_address", 0x2000}, {"alu_result", 0x28F0}, {"prefetch", 0x28F0}, {"address_unit", 0x1004},
                  {"pc", 0x1002}}},
          {2, 10, {{"bus_address", 0x1004}, {"address_unit", 0x13030}, {"pc", 0x1004}, {"alu_result", 0x7FF0},
                   {"sr", 0x2710}}},
          {3, 6, {{"bus_address", 0x13030}, {"data_out", 0x7FF0}, {"address_unit", 0x1006}, {"ir", 0x3390},
                  {"data_in", 0x7FF0}, {"prefetch", nop}}},
          {4, 8, {{"ir", nop}, {"pc", 0x1006}}}}},
        {"move.w d8(a0,d2.l),d8(a1,d2.w)", {0x33B0, 0x2810, 0x20F0},
         {{1, 14, {{"bus_address", 0x1004}, {"address_unit", 0x12050}}},
          {2, 4, {{"bus_address", 0x12050}, {"alu_result", 0x20F0}, {"address_unit", 0x1006}}},
          {3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x3030}, {"alu_result", 0x8005},
                  {"sr", 0x2718}}},
          {4, 8, {{"bus_address", 0x3030}, {"data_out", 0x8005}, {"address_unit", 0x1008}}},
          {5, 10, {{"bus_address", 0x1008}, {"pc", 0x1008}}}}},
        {"move.w d8(a0,d2.w),d8(a1,d2.l)", {0x33B0, 0x2010, 0x28F0},
         {{1, 2, {{"address_unit", 0x2050}}},
          {2, 4, {{"bus_address", 0x2050}, {"alu_result", 0x28F0}}},
          {3, 12, {{"bus_address", 0x1006}, {"address_unit", 0x13030}, {"alu_result", 0x8004}}},
          {4, 8, {{"bus_address", 0x13030}, {"data_out", 0x8004}}},
          {5, 10, {{"bus_address", 0x1008}}}}},
        {"move.w -(a0),d8(a1,d2.w)", {0x33A0, 0x20F0},
         {{1, 2, {{"a0", 0x1FFE}, {"bus_address", 0x1FFE}, {"pc", 0x1004}, {"alu_result", 0x20F0},
                  {"address_unit", 0x1004}}},
          {2, 4, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0x3030}, {"alu_result", 0x8002},
                  {"sr", 0x2718}}},
          {3, 6, {{"bus_address", 0x3030}, {"data_out", 0x8002}, {"address_unit", 0x1006}}},
          {4, 8, {{"bus_address", 0x1006}, {"pc", 0x1006}}}}},
        {"move.w #imm,d8(a1,d2.w)", {0x33BC, 0x9ABC, 0x20F0},
         {{1, 2, {{"temp_data", 0x9ABC}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
          {2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x3030}, {"sr", 0x271F}}},
          {3, 6, {{"bus_address", 0x3030}, {"data_out", 0x9ABC}, {"ir", nop}, {"data_in", nop}, {"sr", 0x2718},
                  {"address_unit", 0x1008}}},
          {4, 8, {{"bus_address", 0x1008}, {"pc", 0x1008}}}}},
        // ---- abs.w: the flags before the fetch of the next opcode after every source ----
        {"move.w d0,abs.w", {0x31C0, 0x8000},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0xFFFF8000}, {"sr", 0x2718},
                  {"alu_result", 0x8421}, {"ir", 0x31C0}}},
          {2, 4, {{"bus_address", 0xFFFF8000}, {"data_out", 0x8421}, {"address_unit", 0x1006}, {"prefetch", nop},
                  {"data_in", 0x8000}, {"ir", 0x31C0}}},
          {3, 6, {{"bus_address", 0x1006}, {"ir", nop}, {"pc", 0x1006}}}}},
        {"move.w -(a0),abs.w", {0x31E0, 0x8000},
         {{1, 2, {{"a0", 0x1FFE}, {"bus_address", 0x1FFE}, {"pc", 0x1004}, {"alu_result", 0x8000},
                  {"address_unit", 0x1004}}},
          {2, 4, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"address_unit", 0xFFFF8000}, {"alu_result", 0x8002},
                  {"sr", 0x2718}}},
          {3, 6, {{"bus_address", 0xFFFF8000}, {"data_out", 0x8002}, {"address_unit", 0x1006}}},
          {4, 8, {{"bus_address", 0x1006}, {"pc", 0x1006}}}}},
        {"move.w #imm,abs.w", {0x31FC, 0x9ABC, 0x8000},
         {{1, 2, {{"temp_data", 0x9ABC}, {"pc", 0x1004}, {"address_unit", 0x1006}}},
          {2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0xFFFF8000}, {"sr", 0x2718},
                  {"alu_result", 0x9ABC}}},
          {3, 6, {{"bus_address", 0xFFFF8000}, {"data_out", 0x9ABC}, {"address_unit", 0x1008}}},
          {4, 8, {{"bus_address", 0x1008}, {"pc", 0x1008}}}}},
        // ---- abs.l: the write between the fetches of L and the next opcode after a memory source,
        // behind both after a register or immediate one ----
        {"move.w d0,abs.l", {0x33C0, 0x0001, 0x4000},
         {{1, 2, {{"bus_address", 0x1004}, {"temp_address", 0x00010000}, {"address_unit", 0x1006}, {"pc", 0x1002},
                  {"sr", 0x271F}}},
          {2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x00014000}, {"data_in", 0x4000},
                  {"sr", 0x2718}, {"alu_result", 0x8421}}},
          {3, 6, {{"bus_address", 0x00014000}, {"data_out", 0x8421}, {"address_unit", 0x1008}, {"prefetch", nop},
                  {"data_in", 0x4000}, {"ir", 0x33C0}}},
          {4, 8, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"ir", nop}}}}},
        {"move.w (a0),abs.l", {0x33D0, 0x0001, 0x4000},
         {{1, 2, {{"bus_address", 0x2000}, {"alu_result", 0x0001}, {"address_unit", 0x1004}, {"pc", 0x1002}}},
          {2, 4, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_address", 0x00010000}, {"alu_result", 0x7FF0},
                  {"sr", 0x2710}, {"address_unit", 0x1004}}},
          {3, 6, {{"bus_address", 0x00014000}, {"data_out", 0x7FF0}, {"address_unit", 0x1006}, {"data_in", 0x4000},
                  {"prefetch", 0x0001}}},
          {4, 8, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"address_unit", 0x1008}}},
          {5, 10, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x100A}, {"ir", nop},
                   {"prefetch", nop}}}}},
        {"move.w d8(a0,d2.l),abs.l", {0x33F0, 0x2810, 0x0001, 0x4000},
         {{1, 14, {{"bus_address", 0x1004}, {"address_unit", 0x12050}}},
          {2, 4, {{"bus_address", 0x12050}, {"alu_result", 0x0001}, {"address_unit", 0x1006}}},
          {3, 6, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0x00010000}, {"alu_result", 0x8005},
                  {"sr", 0x2718}}},
          {4, 8, {{"bus_address", 0x00014000}, {"data_out", 0x8005}, {"address_unit", 0x1008}}},
          {5, 10, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x100A}}},
          {6, 12, {{"bus_address", 0x100A}, {"pc", 0x100A}, {"ir", nop}}}}},
        {"move.w abs.l,abs.l", {0x33F9, 0x0001, 0x2300, 0x0002, 0x4000},
         {{1, 2, {{"bus_address", 0x1004}, {"temp_address", 0x00010000}, {"address_unit", 0x1006}, {"pc", 0x1002},
                  {"prefetch", 0x0001}}},
          {2, 4, {{"bus_address", 0x1006}, {"pc", 0x1006}, {"temp_address", 0x00012300}, {"address_unit", 0x1006},
                  {"data_in", 0x2300}}},
          {3, 6, {{"bus_address", 0x00012300}, {"bus_data", 0x8007}, {"address_unit", 0x1008}, {"alu_result", 0x0002},
                  {"prefetch", 0x0002}}},
          {4, 8, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"temp_address", 0x00022300}, {"address_unit", 0x1008},
                  {"alu_result", 0x8007}, {"sr", 0x2718}}},
          {5, 10, {{"bus_address", 0x00024000}, {"data_out", 0x8007}, {"address_unit", 0x100A}, {"data_in", 0x4000}}},
          {6, 12, {{"bus_address", 0x100A}, {"pc", 0x100A}, {"address_unit", 0x100C}, {"ir", 0x33F9}}},
          {7, 14, {{"bus_address", 0x100C}, {"pc", 0x100C}, {"address_unit", 0x100E}, {"ir", nop}, {"decoded_opcode", nop},
                   {"prefetch", nop}, {"data_in", nop}}}}},
        {"move.w #imm,abs.l", {0x33FC, 0x9ABC, 0x0001, 0x4000},
         {{1, 2, {{"bus_address", 0x1004}, {"pc", 0x1004}, {"temp_data", 0x9ABC}, {"address_unit", 0x1006}}},
          {2, 4, {{"bus_address", 0x1006}, {"temp_address", 0x00010000}, {"address_unit", 0x1008}, {"pc", 0x1004}}},
          {3, 6, {{"bus_address", 0x1008}, {"pc", 0x1008}, {"address_unit", 0x00014000}, {"alu_result", 0x9ABC},
                  {"sr", 0x2718}}},
          {4, 8, {{"bus_address", 0x00014000}, {"data_out", 0x9ABC}, {"address_unit", 0x100A}}},
          {5, 10, {{"bus_address", 0x100A}, {"pc", 0x100A}, {"ir", nop}}}}},
    };
    std::vector<stops_of_form> cases;
    // Every form gets a fixture of its own, so nothing one form changes in registers or memory can
    // reach the next.
    for (const form& fm : forms) cases.push_back({fm.what, at(fm.words), fm.stops});
    EXPECT_EQ(check_stops(shared().bus, *shared().pristine, latch_rows(cases)), "");
}

}  // namespace

}  // namespace arcade_runtime
