// What the public vectors leave out of the program-flow forms: they hold only byte-size
// branches, so BRA.W, BSR.W and Bcc.W run here as vectors built from the documented bus
// cycles, for every condition under every flag combination, straight, with a retry at
// every access and in one-cycle slices with the device saved and loaded at each
// suspension. Also the condition helper that the Scc and DBcc forms share.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "arcade_runtime/common/state_io.h"
#include "conditions.h"
#include "test_rig.h"

namespace arcade_runtime {

namespace {

using namespace m68k_test;

rig& shared() {
    static rig r;
    return r;
}

// The conditions by their definitions on N, Z, V, C.
bool holds(unsigned cc, uint16_t sr) {
    const bool c = sr & 1, v = sr & 2, z = sr & 4, n = sr & 8;
    const bool results[16] = {true,   false,  !c && !z, c || z, !c,     c,      !z,           z,
                              !v,     v,      !n,       n,      n == v, n != v, !z && n == v, z || n != v};
    return results[cc];
}

TEST(Conditions, AgreeWithTheirDefinitionsAndKeepTheTestedBit) {
    for (unsigned cc = 0; cc < 16; ++cc) {
        for (uint16_t flags = 0; flags < 32; ++flags) {
            const uint16_t sr = uint16_t(0xA700 | flags);
            const uint32_t value = condition_value(cc, sr);
            EXPECT_EQ(value != 0, holds(cc, sr)) << "cc " << cc << " flags " << flags;
            // cs, eq, vs and mi keep the bit they test; the others give 1.
            const uint32_t kept[16] = {1, 0, 1, 1, 1, 1, 1, 4, 1, 2, 1, 8, 1, 1, 1, 1};
            if (value) {
                EXPECT_EQ(value, kept[cc]) << "cc " << cc;
            }
        }
    }
}

// ---- word-size branches as vectors ----

constexpr uint32_t base = 0x20000;  // opcode address
constexpr uint16_t next_opcode = 0x4E71;
constexpr uint16_t after_next = 0x5A5A;
constexpr uint16_t target_opcode = 0x1234;
constexpr uint16_t after_target = 0x6B6B;

transaction idle(int cycles) { return {"n", cycles, 0, 0, false, 0, false, false}; }
transaction access(const char* kind, int fc, uint32_t address, uint16_t data) {
    return {kind, 4, fc, address, true, data, true, true};
}

// Bcc.W / BRA.W / BSR.W with condition field `cc` (0 BRA, 1 BSR) and displacement `disp`:
// taken n2 np np (BSR n2 nW nW np np), not taken n4 np np.
vector_case word_branch(unsigned cc, uint16_t flags, uint16_t disp, bool supervisor) {
    vector_case v;
    const uint16_t opcode = uint16_t(0x6000 | cc << 8);
    const uint32_t target = base + 2 + uint32_t(int32_t(int16_t(disp)));
    const uint32_t sp = 0x8000;
    const int fc_program = supervisor ? 6 : 2, fc_data = supervisor ? 5 : 1;
    cpu_state& s = v.initial;
    std::memset(s.d, 0, sizeof s.d);
    for (int i = 0; i < 7; ++i) s.a[i] = 0x100 * uint32_t(i);
    s.usp = s.ssp = sp;
    s.sr = uint16_t((supervisor ? 0x2700 : 0x0000) | flags);
    s.pc = base + 4;
    s.prefetch[0] = opcode;
    s.prefetch[1] = disp;
    // Six words, big-endian, written as one list: GCC's overflow check misreads a vector grown
    // one element at a time here once the test is optimised across units.
    for (const auto& [address, word] : {std::pair<uint32_t, uint16_t>{base + 4, next_opcode},
                                       {base + 6, after_next},
                                       {target, target_opcode},
                                       {target + 2, after_target},
                                       {sp - 4, 0},
                                       {sp - 2, 0}})
        s.ram.insert(s.ram.end(), {{address, uint8_t(word >> 8)}, {address + 1, uint8_t(word)}});

    v.final = s;
    const bool bsr = cc == 1, taken = bsr || holds(cc, s.sr);
    v.transactions.push_back(idle(taken ? 2 : 4));
    if (bsr) {
        const uint32_t ret = base + 4;
        v.transactions.push_back(access("w", fc_data, sp - 4, uint16_t(ret >> 16)));
        v.transactions.push_back(access("w", fc_data, sp - 2, uint16_t(ret)));
        (supervisor ? v.final.ssp : v.final.usp) = sp - 4;
        for (auto& [a, b] : v.final.ram)
            if (a >= sp - 4 && a < sp) b = uint8_t(ret >> (8 * (sp - 1 - a)));
    }
    if (taken) {
        v.transactions.push_back(access("r", fc_program, target, target_opcode));
        v.transactions.push_back(access("r", fc_program, target + 2, after_target));
        v.final.pc = target + 4;
        v.final.prefetch[0] = target_opcode;
        v.final.prefetch[1] = after_target;
    } else {
        v.transactions.push_back(access("r", fc_program, base + 4, next_opcode));
        v.transactions.push_back(access("r", fc_program, base + 6, after_next));
        v.final.pc = base + 8;
        v.final.prefetch[0] = next_opcode;
        v.final.prefetch[1] = after_next;
    }
    v.length = 0;
    for (const auto& t : v.transactions) v.length += t.cycles;
    v.name = "cc " + std::to_string(cc) + " flags " + std::to_string(flags) + " disp " + std::to_string(disp);
    return v;
}

// Runs `v` straight against its vector, then stopped, retried and saved/loaded at every access.
std::string check(const vector_case& v) { return check_suspended(shared().bus, *shared().pristine, v); }

TEST(WordBranches, EveryConditionUnderEveryFlagCombination) {
    for (unsigned cc = 0; cc < 16; ++cc)
        for (uint16_t flags = 0; flags < 32; flags += (cc < 2 ? 31 : 1))
            for (uint16_t disp : {uint16_t(0x0100), uint16_t(0xFF00)}) {
                const vector_case v = word_branch(cc, flags, disp, true);
                EXPECT_EQ(check(v), "") << v.name;
            }
}

TEST(WordBranches, FarDisplacementsAndUserMode) {
    for (uint16_t disp : {uint16_t(0x7FFE), uint16_t(0x8000), uint16_t(0x0006), uint16_t(0xFFFE)})
        for (unsigned cc : {0u, 1u, 6u}) {
            const vector_case v = word_branch(cc, 0, disp, false);
            EXPECT_EQ(check(v), "") << v.name;
        }
}

// A word-size branch to an odd target hands the address-error state what its frame stacks:
// the target as the access address of a program read, and as the PC the displacement's
// address (Bcc, BRA) or the target (BSR, after its push).
TEST(WordBranches, OddTargetFaultsOnItsFirstRead) {
    struct {
        uint16_t opcode;
        bool pushes;
    } cases[] = {{0x6000, false}, {0x6600, false}, {0x6100, true}};
    for (auto c : cases) {
        auto cpu = std::make_unique<m68000_device>(*shared().pristine);
        flat_bus& bus = shared().bus;
        bus.log.clear();
        bus.retry_at = bus.end_slice_at = -1;
        bus.attach(*cpu);
        cpu->sr = 0x2700;
        cpu->select_stack_pointer();
        cpu->regs[16] = 0x8000;
        cpu->ir = cpu->opcode = cpu->decoded_opcode = c.opcode;
        cpu->prefetch = cpu->data_in = 0x0011;
        cpu->pc = base + 2;
        cpu->address_unit = base + 4;
        cpu->icount = 1000;
        cpu->form = cpu->decode_table[c.opcode];
        start_form(*cpu, cpu->form);
        const uint32_t target = base + 2 + 0x11;
        EXPECT_EQ(cpu->form, form_state_address_error) << std::hex << c.opcode;
        EXPECT_EQ(cpu->step, 0);
        EXPECT_EQ(cpu->bus_address, target);
        EXPECT_EQ(cpu->access_status, 0x12);
        EXPECT_EQ(cpu->pc, c.pushes ? target : base + 2);
        EXPECT_EQ(cpu->regs[16], c.pushes ? 0x7FFCu : 0x8000u);
        EXPECT_EQ(cpu->icount, 1000 - 2 - (c.pushes ? 8 : 0) - 8);
    }
}

}  // namespace

}  // namespace arcade_runtime
