// What an embedder relies on when it loads a state: the sound chip takes both load forms as the
// other devices do, and a board takes a state once it holds the same program and has started.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "board.h"
#include "sound_chip.h"

// The board programs, assembled and embedded by the build.
extern const uint8_t main_program_image[];
extern const size_t main_program_image_size;

namespace arcade_runtime {

namespace {

template <class Device>
std::vector<uint8_t> state_of(const Device& device) {
    state_writer out;
    device.save_state(out);
    return out.buffer;
}

// A chip that is not fresh, its interrupt output counting its edges.
struct counted_chip {
    sound_chip chip;
    int edges = 0;
    counted_chip(uint8_t select, uint16_t fill, bool raised) {
        chip.irq_changed = [](void* context, bool) { ++static_cast<counted_chip*>(context)->edges; };
        chip.irq_context = this;
        for (int r = 0; r < sound_chip::register_count; ++r) chip.registers[r] = uint16_t(fill + r);
        chip.select = select;
        chip.set_interrupt(raised);
        edges = 0;
    }
};

struct chip_payload_case {
    const char* what;
    size_t size;         // of the payload: the block, cut or with bytes after it
    int flag;            // the interrupt flag written into the block's last byte
    bool payload_loads;  // load_state(const void*, size_t)
    bool reader_loads;   // load_state(state_reader&) on the same bytes
};

TEST(SoundChipState, BothLoadFormsTakeExactlyWhatTheChipSavesAndLeaveItUnchangedOtherwise) {
    counted_chip source(0x12, 0x3400, true);
    const std::vector<uint8_t> saved = state_of(source.chip);
    ASSERT_EQ(saved.size(), sound_chip::state_size);

    const chip_payload_case cases[] = {
        {"the block", sound_chip::state_size, 1, true, true},
        {"the block, interrupt low", sound_chip::state_size, 0, true, true},
        {"one byte short", sound_chip::state_size - 1, 1, false, false},
        {"no bytes", 0, 1, false, false},
        {"one byte more: the reader takes the block and leaves the byte", sound_chip::state_size + 1, 1,
         false, true},
        {"an interrupt flag of 2", sound_chip::state_size, 2, false, false},
        {"an interrupt flag of 0xFF", sound_chip::state_size, 0xFF, false, false},
    };
    for (const chip_payload_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = saved;
        bytes.resize(std::max(c.size, bytes.size()), 0xEE);
        bytes[sound_chip::state_size - 1] = uint8_t(c.flag);

        counted_chip by_payload(0x40, 0x0100, false);
        const std::vector<uint8_t> before = state_of(by_payload.chip);
        EXPECT_EQ(by_payload.chip.load_state(bytes.data(), c.size), c.payload_loads);
        std::vector<uint8_t> want =
            c.payload_loads ? std::vector<uint8_t>(bytes.begin(), bytes.begin() + sound_chip::state_size)
                            : before;
        EXPECT_EQ(state_of(by_payload.chip), want);
        EXPECT_EQ(by_payload.edges, 0) << "a load sends no edge";

        counted_chip by_reader(0x40, 0x0100, false);
        state_reader in(bytes.data(), c.size);
        EXPECT_EQ(by_reader.chip.load_state(in), c.reader_loads);
        want = c.reader_loads ? std::vector<uint8_t>(bytes.begin(), bytes.begin() + sound_chip::state_size)
                              : before;
        EXPECT_EQ(state_of(by_reader.chip), want);
        EXPECT_EQ(in.failed, !c.reader_loads);
        EXPECT_EQ(in.position, c.reader_loads ? sound_chip::state_size : 0)
            << "a refused block is not consumed";
        EXPECT_EQ(by_reader.edges, 0);
    }
}

// A refused block leaves the device as it was and the reader failed where the block began, so
// that a caller reading a stream of blocks can tell which one was at fault.
template <class Device>
void expect_refused_where_it_began(Device& device, const std::vector<uint8_t>& bytes, size_t size,
                                   const std::string& what) {
    SCOPED_TRACE(what);
    const std::vector<uint8_t> before = state_of(device);
    state_reader in(bytes.data(), size);
    EXPECT_FALSE(device.load_state(in));
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(in.position, 0u);
    EXPECT_EQ(state_of(device), before);
}

TEST(DeviceState, EveryDeviceRefusesABlockWithoutConsumingIt) {
    z80_core z80;
    z80.pc = 0x1234;
    std::vector<uint8_t> z80_block = state_of(z80);
    z80_core target_z80;
    expect_refused_where_it_began(target_z80, z80_block, z80_block.size() - 1, "Z80: one byte short");
    z80_block[2] = 1;  // the first field, the previous PC, past 16 bits
    expect_refused_where_it_began(target_z80, z80_block, z80_block.size(), "Z80: a PC past 16 bits");

    auto m68000 = std::make_unique<m68000_device>();
    const std::vector<uint8_t> m68000_block = state_of(*m68000);
    auto target_m68000 = std::make_unique<m68000_device>();
    target_m68000->regs[3] = 0x33;
    expect_refused_where_it_began(*target_m68000, m68000_block, m68000_block.size() - 1,
                                  "68000: one byte short");

    counted_chip chip(0x12, 0x3400, true);
    std::vector<uint8_t> chip_block = state_of(chip.chip);
    counted_chip target_chip(0x40, 0x0100, false);
    expect_refused_where_it_began(target_chip.chip, chip_block, chip_block.size() - 1,
                                  "sound chip: one byte short");

    auto b = std::make_unique<board>();
    ASSERT_TRUE(b->load_program(main_program_image, main_program_image_size));
    b->start();
    const std::vector<uint8_t> board_block = state_of(*b);
    expect_refused_where_it_began(*b, board_block, board_block.size() - 1, "board: one byte short");
}

// ---- the board ----

std::unique_ptr<board> board_with(const uint8_t* image, size_t size, bool started) {
    auto b = std::make_unique<board>();
    EXPECT_TRUE(b->load_program(image, size));
    if (started) b->start();
    return b;
}

TEST(BoardLoad, AStateLoadsOnceTheBoardHoldsTheSameProgramAndHasStarted) {
    auto source = board_with(main_program_image, main_program_image_size, true);
    source->run_until(board_time::from_cycles(board::maincpu_clock / 100, board::maincpu_clock));
    const std::vector<uint8_t> saved = state_of(*source);

    // The program alone: the state names CPUs the scheduler has not been given yet.
    auto unstarted = board_with(main_program_image, main_program_image_size, false);
    const std::vector<uint8_t> before = state_of(*unstarted);
    EXPECT_FALSE(unstarted->load_state(saved.data(), saved.size()));
    state_reader in(saved.data(), saved.size());
    EXPECT_FALSE(unstarted->load_state(in));
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(in.position, 0u);
    EXPECT_EQ(state_of(*unstarted), before) << "a refused load changes nothing";

    // Started, it takes the state, and runs on as the board that saved it.
    unstarted->start();
    ASSERT_TRUE(unstarted->load_state(saved.data(), saved.size()));
    EXPECT_EQ(state_of(*unstarted), saved);
    const board_time later =
        source->scheduler.base_time() + board_time::from_cycles(20'000, board::maincpu_clock);
    source->run_until(later);
    unstarted->run_until(later);
    EXPECT_EQ(state_of(*unstarted), state_of(*source));

    // Started with another program, or with none, it refuses the state: the fingerprint differs.
    std::vector<uint8_t> other(main_program_image, main_program_image + main_program_image_size);
    other.back() ^= 1;
    std::vector<std::unique_ptr<board>> others;
    others.push_back(board_with(other.data(), other.size(), true));
    others.push_back(std::make_unique<board>());
    others.back()->start();
    for (const auto& b : others) {
        const std::vector<uint8_t> held = state_of(*b);
        EXPECT_FALSE(b->load_state(saved.data(), saved.size()));
        EXPECT_EQ(state_of(*b), held);
    }
}

}  // namespace

}  // namespace arcade_runtime
