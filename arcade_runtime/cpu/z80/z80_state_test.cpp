// The Z80 block of the board save state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "arcade_runtime/common/state_io.h"
#include "z80_test_bus.h"

// The core's header keeps its own helpers to itself.
#ifdef Z80_INLINE
#error "z80.h leaks Z80_INLINE"
#endif

namespace arcade_runtime {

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

// Refused, a load leaves the core as it was and the reader failed at the block's start, here
// behind a 3-byte header of the stream.
TEST(z80_state, a_short_or_malformed_block_fails_and_leaves_the_core_as_it_was) {
    z80_core source, target;
    fill_distinct(source);
    const auto block = saved(source);
    target.pc = 0x4242;
    const auto before = saved(target);
    const std::vector<uint8_t> header = {0xA1, 0xA2, 0xA3};
    auto refused_at_the_start = [&](const std::vector<uint8_t>& b, size_t length) {
        std::vector<uint8_t> stream = header;
        stream.insert(stream.end(), b.begin(), b.begin() + long(length));
        state_reader in(stream.data(), stream.size());
        in.position = header.size();
        EXPECT_FALSE(target.load_state(in));
        EXPECT_TRUE(in.failed);
        EXPECT_EQ(in.position, header.size());
        EXPECT_EQ(saved(target), before);
    };

    for (size_t length : {size_t(0), size_t(2), size_t(66), size_t(85)}) {
        SCOPED_TRACE(length);
        refused_at_the_start(block, length);
    }
    struct corruption {
        size_t offset;
        uint8_t value;
    };
    for (auto [offset, value] : {corruption{6, 0x01},   // PC above 16 bits
                                 corruption{14, 0xFF},  // A's high neighbour: AF above 16 bits
                                 corruption{57, 0x40}, corruption{59, 0x07}, corruption{60, 2},
                                 corruption{63, 3}, corruption{66, 9}}) {
        SCOPED_TRACE(offset);
        auto bad = block;
        bad[offset] = value;
        refused_at_the_start(bad, bad.size());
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

// ---- every state a caller can make the core save loads, and runs on as the saved core does ----

// What a bus callback does at one access of a run: a line change, or the end of the slice.
enum class act : uint8_t { irq_on, irq_off, nmi_pulse, hold_on, hold_off, spare_on, end_slice };

// A flat RAM whose callbacks carry out a plan: at the k-th access of the run, the k-th action.
struct planned_bus {
    struct step {
        uint32_t at;
        act what;
    };
    z80_core* core = nullptr;
    std::array<uint8_t, 65536> ram{};
    uint64_t accesses = 0;  // over the bus's life, compared between the two cores
    uint32_t in_run = 0;
    std::vector<step> plan;  // sorted by `at`
    size_t next = 0;
    uint32_t vector = 0;  // what an acknowledge answers

    void attach(z80_core& c) {
        core = &c;
        attach_acting_memory(c, *this);
        c.bus.in8 = [](void* u, uint16_t port) {
            static_cast<planned_bus*>(u)->access();
            return uint8_t(port ^ (port >> 8));
        };
        c.bus.out8 = [](void* u, uint16_t, uint8_t) { static_cast<planned_bus*>(u)->access(); };
        c.exec = this;
        c.acknowledge = [](void* exec, int32_t) { return static_cast<planned_bus*>(exec)->vector; };
    }
    void access() {
        ++accesses;
        ++in_run;
        for (; next < plan.size() && plan[next].at == in_run; ++next) act_on(*core, plan[next].what);
    }
    static void act_on(z80_core& c, act what) {
        switch (what) {
            case act::irq_on:
                c.set_input_line(z80_core::irq_line, 1);
                break;
            case act::irq_off:
                c.set_input_line(z80_core::irq_line, 0);
                break;
            case act::nmi_pulse:
                c.set_input_line(z80_core::nmi_line, 1);
                c.set_input_line(z80_core::nmi_line, 0);
                break;
            case act::hold_on:
                c.set_input_line(z80_core::hold_line, 1);
                break;
            case act::hold_off:
                c.set_input_line(z80_core::hold_line, 0);
                break;
            case act::spare_on:
                c.set_input_line(z80_core::spare_line, 1);
                break;
            case act::end_slice:
                c.icount = 0;
                break;
        }
    }
    void run() {
        in_run = 0;
        next = 0;
        core->execute();
    }
};

// Random code, one byte in eight one that leaves state across an instruction boundary (EI, DI,
// HALT, the modes, LD A,I and LD A,R, the prefixes, the block repeats, RETI/RETN).
void fill_code(std::mt19937& rng, std::array<uint8_t, 65536>& ram) {
    static constexpr uint8_t seeded[] = {0xFB, 0xF3, 0x76, 0xED, 0xDD, 0xFD, 0xCB};
    static constexpr uint8_t after_ed[] = {0x46, 0x56, 0x5E, 0x57, 0x5F, 0xB0, 0xB8, 0xB2, 0xB3, 0x4D, 0x45};
    for (size_t i = 0; i < ram.size(); ++i) {
        const uint8_t b = rng() % 8 ? uint8_t(rng()) : seeded[rng() % std::size(seeded)];
        ram[i] = b;
        if (b == 0xED && i + 1 < ram.size()) ram[++i] = after_ed[rng() % std::size(after_ed)];
    }
}

std::vector<uint8_t> saved_block(const z80_core& c) {
    state_writer w;
    c.save_state(w);
    return w.buffer;
}

// How a caller hands a slice to the core.
enum class handing { add_to_debt, assign_and_count };

struct caller_pattern {
    const char* name;
    handing how;
    uint8_t m1, mem, io;  // the access T-states the owner wires
    unsigned seed;
    bool tiny_slices;  // every slice 1 to 3 T-states, shorter than any instruction
};

// One machine the test drives, the other a fresh core that loads each state it saves before a
// run and must then run that step as it does. Slices from 1 T-state to a whole frame, lines
// changed between runs and from callbacks inside them.
TEST(z80_state, every_state_a_caller_can_make_the_core_save_loads_and_runs_on_alike) {
    constexpr int32_t frame = 8'467'200 / 60;
    const caller_pattern patterns[] = {
        {"adding each slice to the debt", handing::add_to_debt, 4, 3, 4, 11, false},
        {"assigning each budget, counting the run", handing::assign_and_count, 4, 3, 4, 12, false},
        {"adding, with wait states", handing::add_to_debt, 5, 4, 6, 13, false},
        {"adding slices shorter than an instruction", handing::add_to_debt, 4, 3, 4, 14, true},
    };
    for (const caller_pattern& p : patterns) {
        SCOPED_TRACE(p.name);
        std::mt19937 rng(p.seed);
        auto a_bus = std::make_unique<planned_bus>(), b_bus = std::make_unique<planned_bus>();
        auto a = std::make_unique<z80_core>();
        a_bus->attach(*a);
        a->m1_cycles = p.m1;
        a->mem_cycles = p.mem;
        a->io_cycles = p.io;
        struct {
            bool debt = false, halted = false, held = false, nmi_waiting = false;
        } seen;
        for (int step = 0; step < 3000; ++step) {
            if (step % 500 == 0) {
                fill_code(rng, a_bus->ram);
                a->reset();
                a->sp = rng() & 0xFFFF;
            }
            // The slice: mostly short, now and then a whole frame.
            const uint32_t pick = p.tiny_slices ? 0 : rng() % 16;
            const int32_t slice = p.tiny_slices ? int32_t(1 + rng() % 3)
                                  : pick < 6    ? int32_t(1 + rng() % 8)
                                  : pick < 12   ? int32_t(1 + rng() % 400)
                                  : pick < 15   ? int32_t(1 + rng() % 20000)
                                                : frame;
            // Lines between runs.
            if (rng() % 8 == 0) a->set_input_line(z80_core::irq_line, int32_t(rng() & 1));
            if (rng() % 16 == 0) planned_bus::act_on(*a, act::nmi_pulse);
            if (!p.tiny_slices && rng() % 64 == 0) a->set_input_line(z80_core::hold_line, 1);
            if (a->hold && rng() % 4 == 0) a->set_input_line(z80_core::hold_line, 0);
            if (rng() % 128 == 0) a->set_input_line(z80_core::spare_line, int32_t(rng() & 3));
            // Lines and the end of the slice from callbacks inside the run.
            std::vector<planned_bus::step> plan;
            // A caller of tiny slices neither holds the core nor ends a slice early: either would
            // drop what it owes, and the walk is to show that it is paid off, step by step.
            const uint32_t actions = p.tiny_slices ? uint32_t(act::hold_on) : uint32_t(act::end_slice) + 1;
            for (uint32_t n = rng() % 4; n > 0; --n)
                plan.push_back({1 + uint32_t(rng() % (uint32_t(slice) / 3 + 2)), act(rng() % actions)});
            std::sort(plan.begin(), plan.end(), [](auto& x, auto& y) { return x.at < y.at; });
            const uint32_t vectors[] = {uint32_t(rng() & 0xFF),
                                        0xFF,
                                        0xFB,
                                        uint32_t(0xC30000 | (rng() & 0xFFFF)),
                                        uint32_t(0xCD0000 | (rng() & 0xFFFF)),
                                        0};
            a_bus->vector = vectors[rng() % std::size(vectors)];
            a_bus->plan = plan;

            if (p.how == handing::add_to_debt)
                a->icount += slice;
            else
                a->icount = slice;

            // The fresh core takes the state as the caller would hand it over, budget and all.
            const auto before = saved_block(*a);
            auto b = std::make_unique<z80_core>();
            b_bus->attach(*b);
            b->m1_cycles = p.m1;
            b->mem_cycles = p.mem;
            b->io_cycles = p.io;
            ASSERT_TRUE(b->load_state(before.data(), before.size())) << "step " << step;
            b_bus->ram = a_bus->ram;
            b_bus->accesses = a_bus->accesses;
            b_bus->plan = a_bus->plan;
            b_bus->vector = a_bus->vector;

            // An owner that keeps the debt in `icount` runs the core only while there is budget.
            if (p.how == handing::assign_and_count || a->icount > 0) {
                a_bus->run();
                b_bus->run();
            }
            seen.debt |= a->icount < 0;
            seen.halted |= a->halted != 0;
            seen.held |= a->hold != 0;
            seen.nmi_waiting |= a->nmi_pending != 0;

            const auto after = saved_block(*a);
            ASSERT_EQ(saved_block(*b), after) << "step " << step;
            ASSERT_EQ(b_bus->accesses, a_bus->accesses) << "step " << step;
            ASSERT_TRUE(b_bus->ram == a_bus->ram) << "step " << step;
            ASSERT_TRUE(z80_core{}.load_state(after.data(), after.size()))
                << "step " << step << " after the run";
            ASSERT_GE(a->icount, -z80_core::max_overrun);
        }
        // The walk went through the states that matter: owing, halted, held, an NMI waiting.
        EXPECT_TRUE(seen.debt && seen.halted && seen.nmi_waiting);
        EXPECT_TRUE(seen.held || p.tiny_slices);
    }
}

}  // namespace

}  // namespace arcade_runtime
