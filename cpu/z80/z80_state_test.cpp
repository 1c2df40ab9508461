// The Z80 block of the board save state.
#include <gtest/gtest.h>

#include <cstring>

#include "common/state_io.h"
#include "cpu/z80/z80_test_bus.h"

// The core's header keeps its own helpers to itself.
#ifdef Z80_INLINE
#error "z80.h leaks Z80_INLINE"
#endif

namespace {

// Every saved field with a value of its own, all within what the core can produce.
void fill_distinct(z80_core& c) {
    uint32_t* words[] = {&c.prev_pc, &c.pc, &c.sp,  &c.af,  &c.bc,  &c.de,  &c.hl, &c.ix,
                         &c.iy,      &c.wz, &c.af2, &c.bc2, &c.de2, &c.hl2, &c.ea};
    uint32_t v = 0x1111;
    for (uint32_t* w : words) *w = (v += 0x0F0F) & 0xFFFF;
    c.r = 0x5A;
    c.r7 = 0x80;
    c.prev_q = 0x28;
    c.q = 0;
    c.iff1 = 1;
    c.iff2 = 1;
    c.halted = 1;
    c.im = 2;
    c.i = 0x3C;
    c.nmi_state = 1;
    c.nmi_pending = 1;
    c.irq_state = 1;
    c.hold = 0x01020304;
    c.line6_state = 0x0A0B0C0D;
    c.after_ei = 1;
    c.after_ld_a_ir = 1;
    c.icount = -7;
}

std::vector<uint8_t> saved(const z80_core& c) {
    state_writer w;
    c.save_state(w);
    return w.buffer;
}

TEST(z80_state, block_has_the_documented_layout) {
    z80_core c;
    fill_distinct(c);
    const auto block = saved(c);
    ASSERT_EQ(block.size(), z80_core::state_size);
    ASSERT_EQ(block.size(), 86u);
    auto u32_at = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, &block[at], 4);
        return v;
    };
    EXPECT_EQ(u32_at(4), c.pc);
    EXPECT_EQ(u32_at(52), c.hl2);
    EXPECT_EQ(block[56], c.r);
    EXPECT_EQ(block[57], c.r7);
    EXPECT_EQ(block[58], c.prev_q);
    EXPECT_EQ(block[59], c.q);
    EXPECT_EQ(block[63], c.im);
    EXPECT_EQ(u32_at(68), c.hold);
    EXPECT_EQ(block[77], c.after_ld_a_ir);
    EXPECT_EQ(u32_at(78), c.ea);
    EXPECT_EQ(int32_t(u32_at(82)), c.icount);
}

TEST(z80_state, save_load_save_round_trips_every_field) {
    z80_core a, b;
    fill_distinct(a);
    const auto first = saved(a);
    state_reader in(first.data(), first.size());
    ASSERT_TRUE(b.load_state(in));
    ASSERT_FALSE(in.failed);
    EXPECT_EQ(in.remaining(), 0u);
    EXPECT_EQ(saved(b), first);

    z80_core c;
    ASSERT_TRUE(c.load_state(first.data(), first.size()));
    EXPECT_EQ(saved(c), first);
}

// The reader form reads one block and leaves the rest to the caller; the payload form takes a
// payload that is exactly one block.
TEST(z80_state, a_payload_is_taken_only_when_it_is_the_block_and_nothing_more) {
    z80_core source;
    fill_distinct(source);
    auto payload = saved(source);
    payload.push_back(0x00);
    z80_core target;
    target.pc = 0x4242;
    const auto before = saved(target);
    for (size_t length : {payload.size(), payload.size() - 2, size_t(0)}) {
        EXPECT_FALSE(target.load_state(payload.data(), length)) << length;
        EXPECT_EQ(saved(target), before) << length;
    }
    state_reader in(payload.data(), payload.size());
    EXPECT_TRUE(target.load_state(in));
    EXPECT_EQ(in.remaining(), 1u);
    EXPECT_TRUE(target.load_state(payload.data(), payload.size() - 1));
}

TEST(z80_state, a_short_or_malformed_block_fails_and_leaves_the_core_as_it_was) {
    z80_core source, target;
    fill_distinct(source);
    const auto block = saved(source);
    target.pc = 0x4242;
    const auto before = saved(target);

    for (size_t length : {size_t(0), size_t(2), size_t(66), size_t(85)}) {
        state_reader in(block.data(), length);
        EXPECT_FALSE(target.load_state(in)) << length;
        EXPECT_TRUE(in.failed) << length;
        EXPECT_EQ(saved(target), before) << length;
    }
    struct corruption {
        size_t offset;
        uint8_t value;
    };
    for (auto [offset, value] : {corruption{6, 0x01},   // PC above 16 bits
                                 corruption{14, 0xFF},  // A's high neighbour: AF above 16 bits
                                 corruption{57, 0x40}, corruption{59, 0x07}, corruption{60, 2},
                                 corruption{63, 3}, corruption{66, 9}}) {
        auto bad = block;
        bad[offset] = value;
        state_reader in(bad.data(), bad.size());
        EXPECT_FALSE(target.load_state(in)) << "offset " << offset;
        EXPECT_TRUE(in.failed) << "offset " << offset;
        EXPECT_EQ(saved(target), before) << "offset " << offset;
    }
}

// A run resumed from a state taken at an instruction boundary behaves as the original would.
TEST(z80_state, a_loaded_core_continues_as_the_saved_one) {
    z80_core original, copy;
    z80_test_bus bus_a, bus_b;
    bus_a.attach(original);
    // EI; NOP; HALT with an IRQ and an NMI arriving: the EI delay, the halt and the pending NMI
    // are all in flight at the save points.
    bus_a.load(0, {0xED, 0x56, 0xFB, 0x00, 0x76});
    bus_a.load(0x38, {0xED, 0x4D});
    original.sp = 0x8000;
    bus_b.ram = bus_a.ram;
    bus_b.attach(copy);

    for (int pass = 0; pass < 12; ++pass) {
        if (pass == 2) original.set_input_line(0, 1);
        if (pass == 6) {
            original.set_input_line(0, 0);
            original.set_input_line(10, 1);
        }
        const auto state = saved(original);
        ASSERT_TRUE(copy.load_state(state.data(), state.size()));
        bus_b.ram = bus_a.ram;
        original.icount = copy.icount = 1;
        original.execute();
        copy.execute();
        ASSERT_EQ(saved(copy), saved(original)) << "pass " << pass;
        ASSERT_EQ(bus_b.ram, bus_a.ram) << "pass " << pass;
    }
}

}  // namespace
