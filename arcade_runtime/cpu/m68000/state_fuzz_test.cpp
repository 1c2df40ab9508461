// State loads against blocks the core could not have saved: a table of impossible fields,
// then every truncation and many thousand mutations of states saved in the middle of
// instructions of many forms. A block is either refused, leaving the device as it was, or
// taken and then run within its budget, after which the device saves a block it takes again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "arcade_runtime/common/state_mutations.h"
#include "form_numbers.h"
#include "m68000.h"

namespace arcade_runtime {

namespace {

// Flat RAM over the 24-bit space that counts its accesses; CPU-space reads answer with an
// autovector.
struct counting_bus {
    std::vector<uint8_t> ram = std::vector<uint8_t>(1u << 24);
    int64_t accesses = 0;
    m68000_bus_t record{&read16, &write16, this};

    static uint16_t read16(void* user, uint32_t address, uint16_t) {
        auto& self = *static_cast<counting_bus*>(user);
        ++self.accesses;
        if (address & 0x1000000) return 0xFFFF;
        const uint32_t a = address & 0xFFFFFE;
        return uint16_t(self.ram[a] << 8 | self.ram[a + 1]);
    }
    static void write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
        auto& self = *static_cast<counting_bus*>(user);
        ++self.accesses;
        const uint32_t a = address & 0xFFFFFE;
        if (mem_mask & 0xFF00) self.ram[a] = uint8_t(data >> 8);
        if (mem_mask & 0x00FF) self.ram[a + 1] = uint8_t(data);
    }
    void poke16(uint32_t address, uint16_t value) {
        ram[address & 0xFFFFFF] = uint8_t(value >> 8);
        ram[(address + 1) & 0xFFFFFF] = uint8_t(value);
    }
    void poke32(uint32_t address, uint32_t value) {
        poke16(address, uint16_t(value >> 16));
        poke16(address + 2, uint16_t(value));
    }
};

using state_mutations::block;

block saved(const m68000_device& d) {
    state_writer w;
    d.save_state(w);
    return w.buffer;
}

// A saved block with a retry request in it, which no save writes: the block ends with
// `bus_retry`, `interrupt_lines` and `slice_abort_cycles`.
block with_retry(block b) {
    b[b.size() - 1 - 1 - 4] = 1;
    return b;
}

bool load(m68000_device& d, const block& b) {
    state_reader r(b.data(), b.size());
    return d.load_state(r);
}

// States saved between slices of random code, each stopped behind an access (step not 0),
// at most `per_form` of each form. The code is random words, one in eight an opcode whose
// fields carry a count, a list or a wait across its accesses (MOVEM, register shifts, the
// multiply and divide, STOP, the SR writes), with every vector pointing into it and the
// interrupt inputs toggled now and then, so exceptions, interrupts and the address error all
// take part; a core that halts is reset with fresh code.
std::vector<block> mid_instruction_states(counting_bus& bus, unsigned seed, size_t per_form) {
    std::mt19937 rng(seed);
    std::vector<block> out;
    std::vector<size_t> taken(form_count, 0);
    auto cpu = std::make_unique<m68000_device>();
    cpu->set_bus(bus.record);
    for (int epoch = 0; epoch < 400; ++epoch) {
        constexpr uint32_t code = 0x1000, words = 0x800;
        static constexpr uint16_t seeded[] = {0x4E72, 0x4CD8, 0x4C90, 0x48E7, 0x48A0, 0x4CD0, 0x48D0,
                                              0xE1A8, 0xE0A1, 0xE3B9, 0xE52A, 0x80C1, 0xC0C1, 0x81C1,
                                              0xC1C1, 0x4E73, 0x4E40, 0x46FC, 0x007C, 0x027C, 0x0A7C};
        for (uint32_t i = 0; i < words; ++i)
            bus.poke16(code + 2 * i, rng() % 8 ? uint16_t(rng()) : seeded[rng() % std::size(seeded)]);
        bus.poke32(0, 0x00F000 + (rng() & 0x7FE));
        bus.poke32(4, code);
        for (uint32_t v = 2; v < 256; ++v) bus.poke32(4 * v, code + (rng() % words) * 2);
        cpu->reset();
        for (int slice = 0; slice < 300; ++slice) {
            if (rng() % 16 == 0) cpu->set_interrupt_line(int(1 + rng() % 7), rng() & 1);
            cpu->icount = int32_t(1 + rng() % 24);
            cpu->run();
            if (cpu->form == form_state_double_fault) break;
            if (cpu->step != 0 && taken[cpu->form] < per_form) {
                ++taken[cpu->form];
                out.push_back(saved(*cpu));
            }
        }
    }
    return out;
}

class StateLoad : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        bus = new counting_bus;
        states = new std::vector<block>(mid_instruction_states(*bus, 1234, 3));
    }
    static void TearDownTestSuite() {
        delete states;
        delete bus;
    }
    static counting_bus* bus;
    static std::vector<block>* states;

    // The device to load into, holding one of the saved states.
    m68000_device& target(size_t which) {
        if (!device) {
            device = std::make_unique<m68000_device>();
            device->set_bus(bus->record);
        }
        EXPECT_TRUE(load(*device, (*states)[which % states->size()]));
        return *device;
    }

    // Refused with the device unchanged, or taken and run: the run makes no more accesses
    // than its budgets pay for, and what it leaves is a block the core takes again.
    void check(m68000_device& d, const block& b, const char* what) {
        const block before = saved(d);
        if (!load(d, b)) {
            ASSERT_EQ(saved(d), before) << what << ": a refused block changed the device";
            return;
        }
        ++accepted;
        // A long budget runs as the first 2^16 cycles of it do, only for longer.
        d.icount = std::min(d.icount, 1 << 16);
        d.slice_abort_cycles = std::min(d.slice_abort_cycles, 1 << 16);
        for (int run = 0; run < 3; ++run) {
            const int64_t budget =
                std::max(int64_t(d.icount), int64_t(0)) + std::max(d.slice_abort_cycles, 0);
            const int64_t start = bus->accesses;
            d.run();
            ASSERT_LE(bus->accesses - start, budget / 4 + 1) << what << ": run past its budget";
            ASSERT_TRUE(load(*fresh, saved(d)))
                << what << ": refused a block the core saved, form " << d.form << " step " << d.step;
            d.icount = 40;
        }
    }

    size_t accepted = 0;
    std::unique_ptr<m68000_device> device, fresh = std::make_unique<m68000_device>();
};

counting_bus* StateLoad::bus = nullptr;
std::vector<block>* StateLoad::states = nullptr;

TEST_F(StateLoad, SavesStopInTheMiddleOfManyForms) {
    std::set<uint16_t> forms;
    for (const block& b : *states) {
        m68000_device d;
        ASSERT_TRUE(load(d, b));
        ASSERT_NE(d.step, 0);
        forms.insert(d.form);
    }
    // Random code reaches most of the table; the mutations below start from all of them.
    EXPECT_GT(forms.size(), 600u);
    for (uint16_t f :
         {uint16_t(form_state_interrupt), uint16_t(form_state_address_error), uint16_t(form_stop),
          uint16_t(form_movem_l_ind_list), uint16_t(form_movem_w_list_predec)})
        EXPECT_TRUE(forms.count(f)) << m68000_device::form_names[f];
}

// Fields no run can leave so, each set on a device stopped where the field matters.
TEST_F(StateLoad, RefusesFieldsTheCoreNeverSaves) {
    struct stop_case {
        const char* what;
        uint16_t form;  // a saved state of this form is the base (0: any)
        std::function<void(m68000_device&)> set;
    };
    const stop_case cases[] = {
        {"MOVEM register far outside regs", form_movem_l_ind_list,
         [](auto& d) { d.movem_register = 0x40000000; }},
        {"MOVEM register on the device's own fields", form_movem_l_list_predec,
         [](auto& d) { d.movem_register = 17; }},
        {"overrun below 0", 0, [](auto& d) { d.overrun = -1; }},
        {"overrun of -2^31", 0, [](auto& d) { d.overrun = INT32_MIN; }},
        {"user stack in supervisor mode", 0, [](auto& d) { d.sr |= 0x2000, d.sp_slot = 15; }},
        {"supervisor stack in user mode", 0, [](auto& d) { d.sr &= ~0x2000, d.sp_slot = 16; }},
        {"SR bit no write sets", 0, [](auto& d) { d.sr |= 0x0800; }},
        {"shift by 64", form_lsl_l_dn_dn, [](auto& d) { d.step_condition = 0, d.address_unit = 0x3F; }},
        {"shift step condition other than 0 or 1", form_asr_w_quick_dn,
         [](auto& d) { d.step_condition = 2; }},
        {"STOP at a step it has not", form_stop, [](auto& d) { d.step = 1; }},
        {"level without its input", 0, [](auto& d) { d.interrupt_lines = 0, d.ipl = 3; }},
        {"input above level 7", 0, [](auto& d) { d.interrupt_lines = 0x80; }},
        {"level-7 edge not a flag", 0, [](auto& d) { d.level7_edge = 2; }},
        {"request the inputs do not make", 0, [](auto& d) { d.interrupt_form = 0x06000004; }},
        {"step beyond the form", form_movem_l_ind_list, [](auto& d) { d.step = 400; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto it = std::find_if(states->begin(), states->end(), [&](const block& b) {
            m68000_device d;
            return load(d, b) && (c.form == 0 || d.form == c.form);
        });
        ASSERT_NE(it, states->end()) << "no saved state of form " << c.form;
        m68000_device bad;
        ASSERT_TRUE(load(bad, *it));
        c.set(bad);
        m68000_device& d = target(0);
        const block before = saved(d);
        EXPECT_FALSE(load(d, saved(bad)));
        EXPECT_EQ(saved(d), before);
    }
    // A retry left over: a save writes none, even one a callback has just asked for.
    m68000_device& d = target(0);
    const block before = saved(d);
    m68000_device asking;
    ASSERT_TRUE(load(asking, states->front()));
    asking.bus_retry = 1;
    EXPECT_EQ(saved(asking), states->front());
    EXPECT_FALSE(load(d, with_retry(states->front())));
    EXPECT_EQ(saved(d), before);
}

// Any count is a budget an owner may write and save, and any overrun from 0 up one a run can
// leave: a state holding one loads.
TEST_F(StateLoad, TakesEveryBudgetAndOverrun) {
    const std::function<void(m68000_device&)> sets[] = {
        [](auto& d) { d.icount = INT32_MAX; },
        [](auto& d) { d.icount = INT32_MIN; },
        [](auto& d) { d.icount = -8; },
        [](auto& d) { d.slice_abort_cycles = INT32_MAX; },
        [](auto& d) { d.slice_abort_cycles = INT32_MIN; },
        [](auto& d) { d.overrun = INT32_MAX; },
    };
    for (const auto& set : sets) {
        m68000_device holding;
        ASSERT_TRUE(load(holding, states->front()));
        set(holding);
        m68000_device& d = target(0);
        EXPECT_TRUE(load(d, saved(holding)));
        EXPECT_EQ(saved(d), saved(holding));
    }
}

// Read from a longer stream, a block leaves the reader at its end; refused, at its start and
// failed. The payload form takes exactly one block.
TEST_F(StateLoad, TheReaderStopsAtTheBlockAndThePayloadFormTakesExactlyOne) {
    block stream = states->front();
    const size_t size = stream.size();
    stream.push_back(0x5A);
    m68000_device& d = target(0);
    state_reader in(stream.data(), stream.size());
    ASSERT_TRUE(d.load_state(in));
    EXPECT_EQ(in.position, size);
    EXPECT_EQ(saved(d), states->front());

    const block refused = with_retry(states->front());
    state_reader refused_in(refused.data(), refused.size());
    EXPECT_FALSE(d.load_state(refused_in));
    EXPECT_TRUE(refused_in.failed);
    EXPECT_EQ(refused_in.position, 0u);

    EXPECT_FALSE(d.load_state(stream.data(), stream.size()));
    EXPECT_FALSE(d.load_state(stream.data(), size - 1));
    EXPECT_EQ(saved(d), states->front());
    EXPECT_TRUE(d.load_state(stream.data(), size));
}

TEST_F(StateLoad, EveryTruncationIsRefused) {
    state_mutations::truncations(*states, 1, [&](size_t n, const block& b, const char* what) {
        check(target(n / 8), b, what);
        return !HasFatalFailure();
    });
    EXPECT_EQ(accepted, 0u);
}

TEST_F(StateLoad, MutatedBlocksAreRefusedOrRunWithinTheirBudget) {
    state_mutations::mutations(*states, 98765, 20000, [&](size_t n, const block& b, const char* what) {
        check(target(n), b, what);
        return !HasFatalFailure();
    });
    // Most mutations touch a field that only has to be in range; those blocks are taken.
    EXPECT_GT(accepted, 2000u);
}

// Whatever a caller does that the header allows (budgets from one cycle to more than a frame,
// each assigned, lines changed and the core reset between slices), the device saves only
// states a fresh device takes, and the two then run on alike. Random code as above, so
// exceptions, interrupts, the address error and the double fault all take part.
TEST(StateProperty, EveryStateTheCoreSavesLoadsIntoAFreshDeviceThatRunsOnAlike) {
    std::mt19937 rng(2468);
    auto bus = std::make_unique<counting_bus>();
    auto twin_bus = std::make_unique<counting_bus>();
    auto cpu = std::make_unique<m68000_device>();
    cpu->set_bus(bus->record);
    const uint32_t budgets[] = {1, 2, 3, 4, 5, 7, 8, 13, 40, 100, 1000, 20'000, 333'333, 1 << 20};
    for (int epoch = 0; epoch < 12; ++epoch) {
        constexpr uint32_t code = 0x1000, words = 0x800;
        for (uint32_t i = 0; i < words; ++i) bus->poke16(code + 2 * i, uint16_t(rng()));
        bus->poke32(0, 0x00F000 + (rng() & 0x7FE));
        bus->poke32(4, code);
        for (uint32_t v = 2; v < 256; ++v) bus->poke32(4 * v, code + (rng() % words) * 2);
        cpu->reset();
        for (int slice = 0; slice < 40; ++slice) {
            if (rng() % 8 == 0) cpu->set_interrupt_line(int(1 + rng() % 7), rng() & 1);
            if (rng() % 97 == 0) cpu->reset();
            cpu->icount = int32_t(budgets[rng() % std::size(budgets)]);
            const block before_run = saved(*cpu);
            twin_bus->ram = bus->ram;
            auto twin = std::make_unique<m68000_device>();
            twin->set_bus(twin_bus->record);
            ASSERT_TRUE(load(*twin, before_run)) << "epoch " << epoch << " slice " << slice;
            cpu->run();
            twin->run();
            const block after = saved(*cpu);
            ASSERT_EQ(saved(*twin), after) << "epoch " << epoch << " slice " << slice;
            ASSERT_TRUE(twin_bus->ram == bus->ram) << "epoch " << epoch << " slice " << slice;
            m68000_device fresh;
            ASSERT_TRUE(load(fresh, after)) << "form " << cpu->form << " step " << cpu->step;
        }
    }
}

// A copy holds the bus callbacks itself: it runs on after the device it was copied from is gone.
TEST(Core, CopyOutlivesItsSource) {
    counting_bus bus;
    for (uint32_t i = 0; i < 64; ++i) bus.poke16(0x1000 + 2 * i, 0x4E71);  // NOPs
    bus.poke32(0, 0x8000);
    bus.poke32(4, 0x1000);
    auto source = std::make_unique<m68000_device>();
    source->set_bus(bus.record);
    source->icount = 40;
    source->run();
    m68000_device copy(*source);
    m68000_device assigned;
    assigned = *source;
    source.reset();
    for (m68000_device* d : {&copy, &assigned}) {
        for (const m68000_space_t* s : {&d->data_space, &d->program_space, &d->cpu_space}) {
            EXPECT_EQ(s->bus.read16, bus.record.read16);
            EXPECT_EQ(s->bus.write16, bus.record.write16);
            EXPECT_EQ(s->bus.user, bus.record.user);
        }
        const int64_t start = bus.accesses;
        d->icount = 40;
        d->run();
        EXPECT_EQ(bus.accesses - start, 10);
    }
    EXPECT_EQ(saved(copy), saved(assigned));
}

}  // namespace

}  // namespace arcade_runtime
