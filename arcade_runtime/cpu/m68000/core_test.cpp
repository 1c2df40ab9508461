// The decode table against the forms table, and the core's own routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "test_rig.h"

namespace arcade_runtime {

namespace {

TEST(DecodeTable, EveryOpcodeTakesItsFirstMatchingPatternOrIllegal) {
    auto cpu = std::make_unique<m68000_device>();
    EXPECT_EQ(m68000_device::pattern_count, 1527);
    int matched = 0;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        uint16_t want = form_state_illegal;
        for (const m68000_device::decode_pattern_t* p = m68000_device::decode_patterns; p->mask; ++p) {
            if ((op & p->mask) == p->match) {
                want = p->form;
                break;
            }
        }
        matched += want != form_state_illegal;
        ASSERT_EQ(cpu->decode_table[op], want) << std::hex << "opcode 0x" << op;
    }
    EXPECT_GT(matched, 40000);
}

TEST(DecodeTable, NoPatternIsShadowedAndFormsAreInOpcodeOrder) {
    auto cpu = std::make_unique<m68000_device>();
    std::vector<bool> reached(form_count, false);
    for (uint32_t op = 0; op < 0x10000; ++op) reached[cpu->decode_table[op]] = true;
    for (const m68000_device::decode_pattern_t* p = m68000_device::decode_patterns; p->mask; ++p) {
        EXPECT_EQ(p->match & ~p->mask, 0) << m68000_device::form_names[p->form];
        EXPECT_TRUE(reached[p->form]) << m68000_device::form_names[p->form] << " is shadowed";
    }
    for (uint16_t f = 10; f < form_count; ++f) EXPECT_TRUE(reached[f]) << m68000_device::form_names[f];
}

TEST(DecodeTable, SpotChecks) {
    auto cpu = std::make_unique<m68000_device>();
    struct {
        uint16_t opcode;
        uint16_t form;
    } cases[] = {
        {0x1000, form_move_b_dn_dn},   {0x1E3C, form_move_b_imm_dn},  {0x13FC, form_move_b_imm_absl},
        {0x1008, form_state_illegal},  // byte move from an address register
        {0x103D, form_state_illegal},  // source mode 7 register 5
        {0x1040, form_state_illegal},  // byte move to an address register
        {0x4E71, form_nop},            {0x4E76, form_trapv},          {0x6000, form_bra_w},
        {0x6001, form_bra_b},          {0x7000, form_moveq},          {0xA123, form_state_line_a},
        {0xF123, form_state_line_f},   {0x4AFC, form_state_illegal},
    };
    for (auto c : cases) EXPECT_EQ(cpu->decode_table[c.opcode], c.form) << std::hex << c.opcode;
    EXPECT_EQ(form_trapv, 769);
}

TEST(Core, OpcodeConstantByLine) {
    m68000_device cpu;
    struct {
        uint16_t opcode, constant;
    } cases[] = {{0x4E71, 0x80}, {0x5000, 8}, {0x5E00, 7}, {0xE200, 1}, {0x70FF, 0xFFFF},
                 {0x6080, 0xFF80}, {0x8000, 15}, {0xC000, 15}, {0x1000, 0}, {0xD000, 0}};
    for (auto c : cases) {
        cpu.decoded_opcode = c.opcode;
        cpu.set_opcode_constant();
        EXPECT_EQ(cpu.opcode_constant, c.constant) << std::hex << c.opcode;
    }
}

TEST(Core, InterruptLinesAndMask) {
    m68000_device cpu;
    cpu.sr = 0x2300;
    cpu.set_interrupt_line(3, true);
    EXPECT_EQ(cpu.interrupt_form, 0u);  // masked
    cpu.set_interrupt_line(5, true);
    EXPECT_EQ(cpu.interrupt_form, 5u << 24 | 4);
    cpu.set_interrupt_line(5, false);
    EXPECT_EQ(cpu.interrupt_form, 0u);
    cpu.sr = 0x2700;
    cpu.set_interrupt_line(7, true);  // level 7 is an edge: never masked
    EXPECT_EQ(cpu.interrupt_form, 7u << 24 | 4);
    EXPECT_EQ(cpu.level7_edge, 1u);
}

TEST(Core, FlagHelpers) {
    m68000_device cpu;
    cpu.set_flags_sub16(1, 0);  // 0 - 1
    EXPECT_EQ(cpu.alu_result, 0xFFFF);
    EXPECT_EQ(cpu.alu_flags, 0x19);
    cpu.set_flags_add16(0x7FFF, 1);
    EXPECT_EQ(cpu.alu_flags, 0x0A);
    cpu.set_flags_add8(0xFF, 0x01);
    EXPECT_EQ(cpu.alu_result, 0x100);
    EXPECT_EQ(cpu.alu_flags, 0x15);
    cpu.alu_flags = 1;
    cpu.set_flags_sub16_borrow(0, 0);  // high word of a borrow chain
    EXPECT_EQ(cpu.alu_result, 0xFFFF);
    EXPECT_EQ(cpu.alu_flags, 0x19);
    cpu.sr = 0x02;
    cpu.set_flags_asl1(0x4000);
    EXPECT_EQ(cpu.alu_result, 0x8000);
    EXPECT_EQ(cpu.alu_flags, 0x0A);  // V kept and set, N from bit 14
}

// The flags taken from the host's arithmetic against the portable rule they stand for: every
// byte pair and carry, words around each sign and carry edge plus a seeded spread, and longs
// made of those words.
template <bool sub, unsigned top>
void expect_arith_matches(uint32_t a, uint32_t b, uint32_t c) {
    uint32_t fast_r = 0, rule_r = 0;
    const uint16_t fast = c ? m68000_detail::arith_flags<sub, top>(a, b, c, fast_r)
                              : m68000_detail::arith_flags<sub, top, false>(a, b, 0, fast_r);
    const uint16_t rule = m68000_detail::arith_flags_portable<sub, top>(a, b, c, rule_r);
    ASSERT_EQ(fast, rule) << (sub ? "sub" : "add") << top << " a=" << a << " b=" << b << " c=" << c;
    ASSERT_EQ(fast_r, rule_r);
}

TEST(Core, ArithmeticFlagsMatchTheirRule) {
    for (uint32_t a = 0; a < 256; ++a)
        for (uint32_t b = 0; b < 256; ++b)
            for (uint32_t c = 0; c < 2; ++c) {
                expect_arith_matches<false, 7>(a, b, c);
                expect_arith_matches<true, 7>(a, b, c);
            }
    const uint32_t edges[] = {0, 1, 2, 0x7F, 0x80, 0xFF, 0x100, 0x3FFF, 0x7FFE, 0x7FFF, 0x8000, 0x8001, 0xFFFE, 0xFFFF};
    uint32_t seed = 12345;
    const size_t edges_count = std::size(edges);
    std::vector<uint32_t> words(std::begin(edges), std::end(edges));
    for (int i = 0; i < 600; ++i) words.push_back((seed = seed * 1103515245u + 12345u) >> 16);
    for (uint32_t a : words)
        for (uint32_t b : words)
            for (uint32_t c = 0; c < 2; ++c) {
                expect_arith_matches<false, 15>(a, b, c);
                expect_arith_matches<true, 15>(a, b, c);
            }
    std::vector<uint32_t> longs;
    for (uint32_t high : edges)
        for (uint32_t low : edges) longs.push_back(high << 16 | low);
    for (int i = 0; i < 100; ++i) longs.push_back(words[edges_count + i] << 16 | words[edges_count + 100 + i]);
    for (uint32_t a : longs)
        for (uint32_t b : longs)
            for (uint32_t c = 0; c < 2; ++c) {
                expect_arith_matches<false, 31>(a, b, c);
                expect_arith_matches<true, 31>(a, b, c);
            }
    for (uint32_t w = 0; w < 0x10000; ++w)
        ASSERT_EQ(m68000_device::word_nz_flags(uint16_t(w)), ((w & 0x8000) ? 0x08 : 0) | (w ? 0 : 0x04)) << w;
}

// A long on a data register runs as two word steps, and what the high word's step leaves stays
// in the ALU latches: alu_flags its own codes (X N Z V C, Z of the high word alone; a logic
// step keeps SR's X, with V and C clear) and alu_result its word. SR takes N, V and C from that
// step and Z from the whole long (ADDX and SUBX only ever clear it). The model runs the two
// steps on words, as the chip does, for each form and for operands whose low words carry into,
// borrow from or leave alone the high words.
TEST(Core, LongRegisterFormsLeaveTheHighWordStepInTheAluLatches) {
    enum kind { CMP, ADD, SUB, ADDQ, SUBQ, ADDX, SUBX, AND, OR, EOR };
    struct form {
        const char* name;
        kind k;
        uint16_t opcode;  // d0 (or #3) into d1
    } forms[] = {{"cmp.l", CMP, 0xB280},   {"add.l", ADD, 0xD280},   {"sub.l", SUB, 0x9280},
                 {"addq.l", ADDQ, 0x5681}, {"subq.l", SUBQ, 0x5781}, {"addx.l", ADDX, 0xD380},
                 {"subx.l", SUBX, 0x9380}, {"and.l", AND, 0xC280},   {"or.l", OR, 0x8280},
                 {"eor.l", EOR, 0xB181}};
    const std::pair<uint32_t, uint32_t> operands[] = {  // d0, d1
        {0x00000001, 0x00010000}, {0x0000FFFF, 0x00000001}, {0x80000000, 0x7FFFFFFF},
        {0x12345678, 0x12345678}, {0xFFFF0001, 0x0000FFFF}, {0x00000000, 0x00000000}};
    // One word step: d + s + c or d - s - c, its codes in SR order with X equal to C.
    const auto word_step = [](bool sub, uint32_t s, uint32_t d, uint32_t c, uint32_t& r) {
        r = (sub ? d - s - c : d + s + c) & 0x1FFFF;
        const uint32_t v = sub ? (s ^ d) & (d ^ r) : (s ^ r) & (d ^ r);
        return uint16_t(((r >> 16) ? 0x11 : 0) | ((r & 0x8000) ? 0x08 : 0) | ((r & 0xFFFF) ? 0 : 0x04) |
                        ((v & 0x8000) ? 0x02 : 0));
    };
    m68k_test::rig rig;
    for (const form& f : forms)
        for (const auto& [d0, d1] : operands)
            for (uint16_t ccr : {0x00, 0x14}) {
                const bool sub = f.k == CMP || f.k == SUB || f.k == SUBQ || f.k == SUBX;
                const uint32_t s = f.k == ADDQ || f.k == SUBQ ? 3 : d0;
                uint16_t flags, ccr_after;
                uint32_t high, value;
                if (f.k >= AND) {
                    value = f.k == AND ? d1 & s : f.k == OR ? d1 | s : d1 ^ s;
                    high = value >> 16;
                    flags = uint16_t((ccr & 0x10) | ((high & 0x8000) ? 0x08 : 0) | (high ? 0 : 0x04));
                    ccr_after = uint16_t((ccr & 0x10) | (flags & 0x08) | (value ? 0 : 0x04));
                } else {
                    const uint32_t x = f.k == ADDX || f.k == SUBX ? (ccr >> 4) & 1 : 0;
                    uint32_t low;
                    const uint16_t low_codes = word_step(sub, s & 0xFFFF, d1 & 0xFFFF, x, low);
                    flags = word_step(sub, s >> 16, d1 >> 16, low_codes & 1, high);
                    value = (high & 0xFFFF) << 16 | (low & 0xFFFF);
                    high &= 0xFFFF;
                    const bool zero = value == 0 && (f.k < ADDX || (ccr & 0x04));
                    ccr_after = uint16_t((f.k == CMP ? ccr & 0x10 : flags & 0x10) | (flags & 0x0B) | (zero ? 0x04 : 0));
                }
                const std::string what = std::string(f.name) + " d0=" + std::to_string(d0) + " d1=" + std::to_string(d1) +
                                         " ccr=" + std::to_string(ccr);
                const m68k_test::vector_case v =
                    m68k_test::program_case(what, {f.opcode}, {{0, d0}, {1, d1}}, uint16_t(0x2700 | ccr));
                auto c = m68k_test::prepare(rig.bus, *rig.pristine, v);
                ASSERT_TRUE(m68k_test::run_instruction(c, rig.bus, {}).finished) << what;
                EXPECT_EQ(c->regs[1], f.k == CMP ? d1 : value) << what;
                EXPECT_EQ(c->sr & 0x1F, ccr_after) << what;
                EXPECT_EQ(c->alu_flags, flags) << what;
                EXPECT_EQ(c->alu_result, high) << what;
            }
}

TEST(Core, MovemRegisterOrder) {
    m68000_device cpu;
    cpu.sp_slot = 16;
    cpu.movem_mask = 0x8001;
    cpu.movem_next_register();
    EXPECT_EQ(cpu.movem_register, 0u);
    cpu.movem_next_register();
    EXPECT_EQ(cpu.movem_register, 16u);  // bit 15 is the active stack pointer
    EXPECT_EQ(cpu.movem_mask, 0);
    cpu.movem_mask = 0x0003;
    cpu.movem_next_register_predec();
    EXPECT_EQ(cpu.movem_register, 16u);  // bit 0 names A7 in the predecrement list
    cpu.movem_next_register_predec();
    EXPECT_EQ(cpu.movem_register, 14u);
}

TEST(CoreState, RoundTripAndRejectsInconsistentBlocks) {
    m68000_device a;
    a.regs[3] = 0x12345678;
    a.form = form_move_b_disp_ind;
    a.step = 5;
    a.sr = 0x0700;
    a.sp_slot = 15;
    state_writer w;
    a.save_state(w);

    m68000_device b;
    state_reader r(w.buffer.data(), w.buffer.size());
    ASSERT_TRUE(b.load_state(r));
    state_writer w2;
    b.save_state(w2);
    EXPECT_EQ(w.buffer, w2.buffer);

    // A short block, a form outside the table, a step the form does not have, a bad stack
    // slot: each fails and leaves the device as it was.
    auto corrupt = [&](auto mutate) {
        m68000_device bad = {};
        mutate(bad);
        state_writer wb;
        bad.save_state(wb);
        return wb.buffer;
    };
    std::vector<std::vector<uint8_t>> blocks = {
        std::vector<uint8_t>(w.buffer.begin(), w.buffer.end() - 1),
        corrupt([](m68000_device& d) { d.form = 1535; }),
        corrupt([](m68000_device& d) { d.form = form_move_b_dn_dn, d.step = 3; }),
        corrupt([](m68000_device& d) { d.sp_slot = 17; }),
        corrupt([](m68000_device& d) { d.pending_form = 0x1234; }),
    };
    for (const auto& block : blocks) {
        state_reader rb(block.data(), block.size());
        EXPECT_FALSE(b.load_state(rb));
        state_writer after;
        b.save_state(after);
        EXPECT_EQ(after.buffer, w.buffer);
    }
}

// A RAM bus of NOPs behind a reset vector (SSP 0x8000, PC 0x1000), the 64 KiB repeated over the
// address space, that logs every access and calls `act` at its read `act_at` (1 = the first).
struct acting_bus {
    std::vector<uint16_t> words = std::vector<uint16_t>(0x8000, 0x4E71);
    m68000_device* cpu = nullptr;
    int reads = 0, act_at = 0;
    std::function<void(m68000_device&)> act;
    std::vector<std::pair<uint32_t, uint16_t>> log;  // the address (bit 31 for a write) and the data

    acting_bus() {
        words[1] = 0x8000, words[3] = 0x1000;
        // lea $2000.w,a0; loop: addq.l #1,d0; move.l d0,(a0)+; move.l (a0),d1; bra.s loop
        const uint16_t program[] = {0x41F8, 0x2000, 0x5280, 0x20C0, 0x2210, 0x60F8};
        std::copy(std::begin(program), std::end(program), words.begin() + 0x800);
    }
    void attach(m68000_device& device) {
        cpu = &device;
        device.set_bus({&read16, &write16, this});
    }
    static uint16_t read16(void* user, uint32_t address, uint16_t) {
        auto& bus = *static_cast<acting_bus*>(user);
        const uint16_t value = bus.words[(address & 0xFFFF) >> 1];
        bus.log.push_back({address, value});
        if (++bus.reads == bus.act_at) bus.act(*bus.cpu);
        return value;
    }
    static void write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
        auto& bus = *static_cast<acting_bus*>(user);
        bus.log.push_back({address | 0x80000000u, data});
        uint16_t& word = bus.words[(address & 0xFFFF) >> 1];
        word = uint16_t((word & ~mem_mask) | (data & mem_mask));
    }
};

struct callback_threw {};

std::vector<uint8_t> saved_block(const m68000_device& d) {
    state_writer out;
    d.save_state(out);
    return out.buffer;
}

// A callback that asks for a retry and then throws leaves `bus_retry` set, and a load the device
// refuses keeps it so with every other field: offered a short or corrupt block through a reader
// (at the stream's start or further in) or a payload of the wrong size, the device answers false
// and then holds and runs exactly as its twin, which was offered nothing.
TEST(CoreState, ARefusedLoadKeepsTheRetryAThrowingCallbackAskedFor) {
    // A block this program's device saves between runs, elsewhere in its loop.
    acting_bus donor_bus;
    auto donor = std::make_unique<m68000_device>();
    donor_bus.attach(*donor);
    donor->reset();
    donor->icount = 333;
    donor->run();
    const std::vector<uint8_t> good = saved_block(*donor);
    const auto corrupt = [&](auto mutate) {
        auto bad = std::make_unique<m68000_device>(*donor);
        mutate(*bad);
        return saved_block(*bad);
    };
    const std::vector<uint8_t> short_block(good.begin(), good.end() - 1);
    const std::vector<uint8_t> bad_form =
        corrupt([](m68000_device& d) { d.form = m68000_device::form_count; });
    const std::vector<uint8_t> bad_stack = corrupt([](m68000_device& d) { d.sp_slot = 15; });
    std::vector<uint8_t> long_payload = good;
    long_payload.push_back(0);
    // Three bytes of something else, then the corrupt block.
    std::vector<uint8_t> after_prefix(3 + bad_stack.size(), 0xAA);
    std::copy(bad_stack.begin(), bad_stack.end(), after_prefix.begin() + 3);

    struct offer_case {
        const char* what;
        const std::vector<uint8_t>* bytes;
        bool payload;  // the payload form, else a reader over the bytes
        size_t start;  // where the reader's block begins
    };
    const std::vector<uint8_t> empty;
    const offer_case offers[] = {
        {"a reader one byte short", &short_block, false, 0},
        {"a reader with a form outside the table", &bad_form, false, 0},
        {"a reader with a stack slot SR does not select", &bad_stack, false, 0},
        {"a reader past other bytes, its block corrupt", &after_prefix, false, 3},
        {"an empty reader", &empty, false, 0},
        {"a payload one byte short", &short_block, true, 0},
        {"a payload one byte long", &long_payload, true, 0},
        {"an empty payload", &empty, true, 0},
    };
    struct retry_case {
        const char* what;
        int32_t count;  // what the callback leaves in `icount` before it throws; -1: as it was
    };
    const retry_case retries[] = {{"the slice ended", 0}, {"budget left", -1}};
    for (const retry_case& r : retries) {
        for (const offer_case& o : offers) {
            SCOPED_TRACE(std::string(o.what) + ", " + r.what);
            acting_bus bus, twin_bus;
            auto cpu = std::make_unique<m68000_device>(), twin = std::make_unique<m68000_device>();
            for (auto [b, d] : {std::pair{&bus, cpu.get()}, std::pair{&twin_bus, twin.get()}}) {
                b->attach(*d);
                d->reset();
                d->icount = 100;
                d->run();
                b->act_at = b->reads + 5;
                b->act = [&r](m68000_device& device) {
                    device.bus_retry = 1;
                    if (r.count >= 0) device.icount = r.count;
                    throw callback_threw{};
                };
                d->icount = 200;
                EXPECT_THROW(d->run(), callback_threw);
                EXPECT_EQ(d->bus_retry, 1) << "the retry the callback asked for";
            }

            bool refused = false;
            if (o.payload) {
                refused = !cpu->load_state(o.bytes->data(), o.bytes->size());
            } else {
                state_reader in(o.bytes->data(), o.bytes->size());
                in.position = o.start;
                refused = !cpu->load_state(in);
                EXPECT_TRUE(in.failed);
                EXPECT_EQ(in.position, o.start);
            }
            EXPECT_TRUE(refused);
            // Every field: the block (which holds no retry) and the retry itself.
            EXPECT_EQ(cpu->bus_retry, 1);
            EXPECT_EQ(saved_block(*cpu), saved_block(*twin));
            // And the runs after it: the retry is taken where the first slice ends.
            const size_t logged = bus.log.size();
            ASSERT_EQ(logged, twin_bus.log.size());
            for (int slice = 0; slice < 6; ++slice) {
                cpu->icount = twin->icount = 9 + 11 * slice;
                cpu->run();
                twin->run();
                ASSERT_EQ(cpu->bus_retry, twin->bus_retry) << "slice " << slice;
                ASSERT_EQ(saved_block(*cpu), saved_block(*twin)) << "slice " << slice;
            }
            EXPECT_TRUE(bus.log == twin_bus.log);
            EXPECT_GT(bus.log.size(), logged);
        }
    }
}

}  // namespace

}  // namespace arcade_runtime
