#include "board.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "board_test_programs.h"

// The board programs, assembled and embedded by the build.
extern const uint8_t main_program_image[];
extern const size_t main_program_image_size;
extern const uint8_t stress_main_image[];
extern const size_t stress_main_image_size;

namespace arcade_runtime {

namespace {

using namespace board_test_programs;

// The sanitizers' allocators keep freed memory aside, so the host's count of it means
// nothing there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_allocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool sanitized_allocator = true;
#else
constexpr bool sanitized_allocator = false;
#endif
#else
constexpr bool sanitized_allocator = false;
#endif

// Puts the 68000 where the reset state leaves it: supervisor, mask 7, the opcode at `pc`
// decoded and the word after it in the prefetch.
void place_68000(board& b, uint32_t pc, uint32_t ssp) {
    m68000_device& cpu = b.maincpu;
    cpu.sr = 0x2700;
    cpu.regs[16] = ssp;
    cpu.select_stack_pointer();
    cpu.alu_flags = 0;
    cpu.ir = cpu.opcode = cpu.decoded_opcode = b.read_main(pc, 0xFFFF);
    cpu.prefetch = cpu.data_in = b.read_main(pc + 2, 0xFFFF);
    cpu.set_opcode_constant();
    cpu.pc = pc + 2;
    cpu.address_unit = pc + 4;
    cpu.pending_form = cpu.interrupt_form = 0;
    cpu.step = 0;
    cpu.form = cpu.decode_table[cpu.decoded_opcode];
}

// ---- Z80 programs ----

// Reads latch `port_high` in a loop and stores what it read at 0x1000; an NMI returns at once.
std::vector<uint8_t> z80_latch_reader(uint8_t port_high) {
    std::vector<uint8_t> p = {0x01, 0x00, port_high,  // ld bc,port
                              0xED, 0x78,             // loop: in a,(c)
                              0x32, 0x00, 0x10,       // ld (0x1000),a
                              0x18, 0xF9};            // jr loop
    p.resize(0x68, 0);
    p[0x66] = 0xED;  // retn
    p[0x67] = 0x45;
    return p;
}

// ---- the address map ----

TEST(BoardMap, RegionsReadAndWriteThroughTheTable) {
    program68k program;
    auto b = make_board(program, {});
    const std::vector<uint8_t> image = program.image();
    // ROM: the image, big-endian words; writes are ignored.
    EXPECT_EQ(b->read_main(4, 0xFFFF), 0x0000);
    EXPECT_EQ(b->read_main(6, 0xFFFF), program_start);
    b->write_main(6, 0x1234, 0xFFFF);
    EXPECT_EQ(b->read_main(6, 0xFFFF), program_start);
    // Work RAM merges under the mask and returns the whole word.
    b->write_main(0x800010, 0xABCD, 0xFFFF);
    b->write_main(0x800010, 0x1111, 0x00FF);
    EXPECT_EQ(b->read_main(0x800010, 0xFF00), 0xAB11);
    b->write_main(0x81FFFE, 0x2222, 0xFF00);
    EXPECT_EQ(b->read_main(0x81FFFE, 0xFFFF), 0x2200);
    // The sound RAM window: Z80 byte n at 68000 byte n.
    b->write_main(0xA01234, 0x5A6B, 0xFFFF);
    EXPECT_EQ(b->sound_ram[0x1234], 0x5A);
    EXPECT_EQ(b->sound_ram[0x1235], 0x6B);
    b->write_main(0xA0FFFE, 0x7700, 0xFF00);
    EXPECT_EQ(b->sound_ram[0xFFFE], 0x77);
    EXPECT_EQ(b->read_main(0xA0FFFE, 0xFFFF), 0x7700);
    // Unmapped reads 0 and ignores writes.
    for (uint32_t address : {0x080000u, 0x7FFFFEu, 0x820000u, 0x900008u, 0xA10000u, 0xFFFFFEu}) {
        b->write_main(address, 0xFFFF, 0xFFFF);
        EXPECT_EQ(b->read_main(address, 0xFFFF), 0) << std::hex << address;
    }
    // The program image is what the fingerprint covers.
    const auto again = std::make_unique<board>();
    std::vector<uint8_t> other = image;
    other.back() ^= 1;
    ASSERT_TRUE(again->load_program(other.data(), other.size()));
    EXPECT_NE(again->rom_fingerprint, b->rom_fingerprint);
    std::vector<uint8_t> too_big(board::program_rom_size + 1, 0);
    EXPECT_FALSE(again->load_program(too_big.data(), too_big.size()));
}

TEST(BoardMap, TheDirectRegionsEndWhereTheirArraysEnd) {
    // A full-size image: its last word is the ROM's last, and the word past it is unmapped.
    std::vector<uint8_t> image(board::program_rom_size, 0);
    image[board::program_rom_size - 2] = 0xC3;
    image[board::program_rom_size - 1] = 0x5A;
    const auto b = std::make_unique<board>();
    ASSERT_TRUE(b->load_program(image.data(), image.size()));
    // The work RAM's first and last words, and address bits past the map reaching neither.
    b->write_main(board::work_ram_base, 0x0102, 0xFFFF);
    b->write_main(board::work_ram_base + board::work_ram_size - 2, 0x0304, 0xFFFF);
    EXPECT_EQ(b->read_main(board::program_rom_size - 2, 0xFFFF), 0xC35A);
    EXPECT_EQ(b->read_main(board::program_rom_size, 0xFFFF), 0);
    EXPECT_EQ(b->work_ram[0], 0x0102);
    EXPECT_EQ(b->work_ram[board::work_ram_size / 2 - 1], 0x0304);
    b->write_main(0x2000000 | board::work_ram_base, 0x0506, 0xFFFF);
    EXPECT_EQ(b->read_main(0x2000000 | board::work_ram_base, 0xFFFF), 0x0506);
    EXPECT_EQ(b->read_main(0x2000000 | (board::program_rom_size - 2), 0xFFFF), 0xC35A);
}

// Odd addresses are not what the core sends, but the map functions are public: an odd
// address acts on the word it is part of, and bits past the bus's 24 are ignored.
TEST(BoardMap, OddSoundIoAddressesActOnTheirWord) {
    auto b = make_board(program68k{}, {});
    b->sound_control = 0x1234;
    const uint8_t latches[3] = {0x11, 0x22, 0x33};
    std::copy(std::begin(latches), std::end(latches), b->sound_latch);
    const uint16_t words[4] = {0x1234, 0x11, 0x22, 0x33};
    for (uint32_t offset = 0; offset < 8; ++offset)
        EXPECT_EQ(b->read_main(board::sound_io_base + offset, 0xFFFF), words[offset / 2]) << offset;

    b->write_main(board::sound_io_base + 1, 0x0050, 0x00FF);  // the control word's low byte
    b->write_main(board::sound_io_base + 3, 0x0077, 0x00FF);
    b->write_main(board::sound_io_base + 7, 0x0099, 0x00FF);
    b->timeslice();
    EXPECT_EQ(b->sound_control, 0x1250);
    EXPECT_EQ(b->sound_latch[0], 0x77);
    EXPECT_EQ(b->sound_latch[1], 0x22);
    EXPECT_EQ(b->sound_latch[2], 0x99);
    EXPECT_EQ(b->read_main(0xFE000006, 0xFFFF), b->read_main(6, 0xFFFF));
}

// ---- latches ----

struct latch_case {
    const char* what;
    int latch;          // 0-2
    uint8_t port_high;  // where the Z80 reads it
};

TEST(BoardLatches, MainWriteEndsSliceSuspendedAtEvenStepAndZ80SeesItFromTheWriteOn) {
    const latch_case cases[] = {{"latch 1", 0, 0x82}, {"latch 2", 1, 0x84}, {"latch 3", 2, 0x81}};
    for (const latch_case& c : cases) {
        SCOPED_TRACE(c.what);
        program68k program;
        for (int i = 0; i < 8; ++i) program.move_b_abs(0x800000, 0x800002);
        program.move_b_imm(0xC3, latch_low[c.latch]);
        auto b = make_board(program, z80_latch_reader(c.port_high));
        b->sound_ram[0x1000] = 0xEE;
        release_soundcpu(*b);
        place_68000(*b, program_start, board::work_ram_base + board::work_ram_size);
        const board_time before = b->scheduler.base_time();

        b->timeslice();
        // The 68000 stopped right behind the write: the handler's charge took icount from 0
        // to -4, which run() carries as overrun, and the form waits at an even step.
        EXPECT_EQ(b->maincpu.form, b->maincpu.decode_table[0x13FC]);
        EXPECT_NE(b->maincpu.step, 0);
        EXPECT_EQ(b->maincpu.step % 2, 0);
        EXPECT_EQ(b->maincpu.overrun, 4);
        EXPECT_EQ(b->maincpu.icount, 0);
        // Eight move.b abs,abs (28 each), then the immediate and both address words (12):
        // the slice ends at the write.
        EXPECT_EQ(b->scheduler.base_time() - before,
                  board_time::from_cycles(8 * 28 + 12, board::maincpu_clock));
        EXPECT_EQ(b->maincpu_exec.local_time, b->scheduler.base_time());
        // The Z80 ran up to the write (within its last instruction) without seeing it; the
        // latch holds the value once the slice is over.
        const board_time z80_lead = b->soundcpu_exec.local_time - b->scheduler.base_time();
        EXPECT_LT(z80_lead, board_time::from_cycles(12, board::soundcpu_clock));
        EXPECT_EQ(b->sound_ram[0x1000], 0) << "read before the write";
        EXPECT_EQ(b->sound_latch[c.latch], 0xC3);

        // The next slice: the Z80's first read from there on sees it.
        b->timeslice();
        EXPECT_EQ(b->sound_ram[0x1000], 0xC3);
    }
}

struct nmi_case {
    const char* what;
    std::vector<uint32_t> writes;  // byte addresses, each written with 1, 2, 3...
    int nmis;
    uint8_t last_seen;
};

TEST(BoardLatches, EveryMainWriteToLatch1LowBytePulsesTheZ80Nmi) {
    const uint32_t latch1_high = board::sound_latch_address[0];
    const nmi_case cases[] = {
        {"three low-byte writes", {latch_low[0], latch_low[0], latch_low[0]}, 3, 3},
        {"high byte only", {latch1_high, latch1_high}, 0, 0},
        {"latches 2 and 3", {latch_low[1], latch_low[2]}, 0, 0},
        {"mixed", {latch_low[1], latch_low[0], latch1_high, latch_low[2], latch_low[0]}, 2, 5},
    };
    for (const nmi_case& c : cases) {
        SCOPED_TRACE(c.what);
        program68k program;
        uint8_t value = 0;
        for (uint32_t address : c.writes) {
            program.move_b_imm(++value, address);
            // Room for the Z80 to take each NMI before the next write.
            for (int i = 0; i < 8; ++i) program.move_b_abs(0x800000, 0x800002);
        }
        auto b = make_board(program, z80_answerer());
        release_soundcpu(*b);
        b->run_until(b->scheduler.base_time() + board_time::from_cycles(4000, board::maincpu_clock));
        EXPECT_EQ(b->sound_ram[0x1100], c.nmis);
        EXPECT_EQ(b->sound_ram[0x1101], c.last_seen);
        // Each answer went back through latch 2 (a Z80 write to latch 1 would raise no NMI).
        if (c.nmis) {
            EXPECT_EQ(b->sound_latch[1], c.last_seen + 1);
        }
    }
    // The sound CPU's own write to latch 1 lands there but raises no NMI.
    std::vector<uint8_t> z80 = z80_answerer();
    const uint8_t writes_latch1[] = {0x01, 0x00, 0x82,  // ld bc,0x8200
                                     0x3E, 0x05,        // ld a,5
                                     0xED, 0x79,        // out (c),a
                                     0x18, 0xFE};       // jr $
    std::copy(std::begin(writes_latch1), std::end(writes_latch1), z80.begin());
    auto b = make_board(program68k{}, z80);
    release_soundcpu(*b);
    b->run_until(b->scheduler.base_time() + board_time::from_cycles(4000, board::maincpu_clock));
    EXPECT_EQ(b->sound_latch[0], 5);
    EXPECT_EQ(b->sound_ram[0x1100], 0);
}

// More writes and line changes between two slices than the scheduler keeps pending: all
// of them take effect, in order, as if each had had room.
TEST(BoardLatches, ManyWritesAndLineChangesBetweenSlicesAllLandInOrder) {
    auto b = make_board(program68k{}, z80_answerer());
    for (int i = 0; i < 21; ++i)
        b->write_main(board::sound_control_address, i % 2 ? 0x5000 : board::sound_release, 0xFFFF);
    for (int i = 1; i <= 40; ++i) b->write_main(latch_low[0], uint16_t(i), 0x00FF);
    for (int i = 0; i < 41; ++i) EXPECT_TRUE(b->maincpu_exec.set_input_line(3, i % 2 ? exec_device::line_clear : exec_device::line_assert));
    b->run_until(b->scheduler.base_time() + board_time::from_cycles(4000, board::maincpu_clock));
    EXPECT_EQ(b->sound_control, board::sound_release);
    EXPECT_EQ(b->sound_latch[0], 40);
    // The pulses all reach the sound CPU before it runs again: one NMI, answering the last.
    EXPECT_EQ(b->sound_ram[0x1100], 1);
    EXPECT_EQ(b->sound_latch[1], 41);
    EXPECT_EQ(b->maincpu_exec.line_states[3], exec_device::line_assert);
}

// Writes and line changes made between slices land in the next timeslice, not before, in
// the order they were made, whatever their number: the sound CPU's halt line changed after
// the release holds it again, and changed before the release does not.
TEST(BoardLatches, WritesBetweenSlicesLandInTheNextSliceInTheOrderTheyWereMade) {
    for (int writes : {1, 15, 16, 17, 40}) {
        for (bool held_after : {true, false}) {
            SCOPED_TRACE(std::to_string(writes) + " latch writes, the halt line changed " +
                         (held_after ? "after" : "before") + " the release");
            auto b = make_board(program68k{}, z80_counter());
            b->timeslice();
            for (int i = 1; i <= writes; ++i) b->write_main(latch_low[1], uint16_t(i), 0x00FF);
            if (!held_after) {
                EXPECT_TRUE(b->soundcpu_exec.set_input_line(exec_device::halt_line, exec_device::line_hold));
            }
            b->write_main(board::sound_control_address, board::sound_release, 0xFFFF);
            if (held_after) {
                EXPECT_TRUE(b->soundcpu_exec.set_input_line(exec_device::halt_line, exec_device::line_hold));
            }
            EXPECT_EQ(b->read_main(board::sound_latch_address[1], 0xFFFF), 0) << "landed before the slice";
            EXPECT_EQ(b->sound_control, 0);

            const board_time base = b->scheduler.base_time();
            b->timeslice();
            EXPECT_EQ(b->scheduler.base_time(), base);
            EXPECT_EQ(b->sound_latch[1], writes);
            EXPECT_EQ(b->sound_control, board::sound_release);
            b->run_until(base + board_time::from_cycles(2000, board::maincpu_clock));
            EXPECT_EQ(b->soundcpu_exec.suspended(), held_after);
            EXPECT_EQ(b->sound_ram[0x1000] != 0, !held_after);
        }
    }
}

// Twenty writes to latch 2 made from one callback, more than the scheduler keeps
// synchronisations for, land in the order made: 20 is left, from a synchronisation callback
// (one made between slices, and one made in a timer callback) and from a timer callback,
// and behind a write made between slices before them. The line changes made with them land
// in their own order too.
struct callback_writes_case {
    const char* what;
    bool from_timer;           // the writes are made in a timer callback, else a synchronisation callback
    bool sync_from_timer;      // that synchronisation is made in a timer callback, else between slices
    bool outside_write_first;  // latch 2 written between slices with 99 after the timer was armed
};

struct twenty_writes {
    board* b = nullptr;
    static void write(void* self, int32_t) {
        board& b = *static_cast<twenty_writes*>(self)->b;
        for (int i = 1; i <= 20; ++i) {
            b.write_main(latch_low[1], uint16_t(i), 0x00FF);
            // 41 changes, more than a device queues: the last asserts.
            EXPECT_TRUE(b.maincpu_exec.set_input_line(3, exec_device::line_assert));
            EXPECT_TRUE(b.maincpu_exec.set_input_line(3, exec_device::line_clear));
        }
        EXPECT_TRUE(b.maincpu_exec.set_input_line(3, exec_device::line_assert));
    }
    static void synchronize(void* self, int32_t) {
        board& b = *static_cast<twenty_writes*>(self)->b;
        EXPECT_TRUE(b.scheduler.synchronize(&write, self, 0));
    }
};

TEST(BoardLatches, TwentyWritesFromACallbackLandInTheOrderMade) {
    const callback_writes_case cases[] = {
        {"synchronisation made between slices", false, false, false},
        {"synchronisation made in a timer callback", false, true, false},
        {"timer callback", true, false, false},
        {"timer armed before a write between slices", true, false, true},
        {"synchronisation made in a timer armed before a write between slices", false, true, true},
    };
    for (const callback_writes_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = make_board(program68k{}, z80_counter());
        b->timeslice();
        twenty_writes writer{b.get()};
        ASSERT_TRUE(b->scheduler.add_sync_callback(&twenty_writes::write, &writer));
        if (c.from_timer || c.sync_from_timer) {
            board_timer* timer = b->scheduler.add_timer(
                c.from_timer ? &twenty_writes::write : &twenty_writes::synchronize, &writer);
            ASSERT_TRUE(b->scheduler.adjust(*timer, {}));
        } else {
            ASSERT_TRUE(b->scheduler.synchronize(&twenty_writes::write, &writer, 0));
        }
        if (c.outside_write_first) b->write_main(latch_low[1], 99, 0x00FF);
        b->timeslice();
        EXPECT_EQ(b->sound_latch[1], 20);
        b->timeslice();
        EXPECT_EQ(b->maincpu_exec.line_states[3], exec_device::line_assert);
    }
}

// The queue of writes made between slices grows with them and gives its memory back once
// they have landed: five million writes, about 200 MB queued, leave the board as large as
// it was before them.
TEST(BoardLatches, FiveMillionWritesBetweenSlicesGiveTheirMemoryBackOnceLanded) {
    if (sanitized_allocator) GTEST_SKIP() << "the allocator keeps what is freed";
    auto b = make_board(program68k{}, z80_counter());
    b->timeslice();
    const auto in_use = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    constexpr size_t megabyte = 1 << 20;
    const size_t before = in_use();
    constexpr int writes = 5'000'000;
    for (int i = 0; i < writes; ++i) b->write_main(latch_low[1], uint16_t(i), 0x00FF);
    EXPECT_GT(in_use(), before + 100 * megabyte) << "the queue's memory is seen";
    b->timeslice();
    EXPECT_EQ(b->sound_latch[1], uint8_t(writes - 1));
    EXPECT_LT(in_use(), before + 20 * megabyte);
    // And once more, from a full queue after a save and a load.
    for (int i = 0; i < writes / 5; ++i) b->write_main(latch_low[1], uint16_t(i), 0x00FF);
    auto loaded = make_board(program68k{}, z80_counter());
    {
        const std::vector<uint8_t> saved = state_of(*b);
        ASSERT_TRUE(loaded->load_state(saved.data(), saved.size()));
    }
    b.reset();
    loaded->timeslice();
    EXPECT_EQ(loaded->sound_latch[1], uint8_t(writes / 5 - 1));
    EXPECT_LT(in_use(), before + 20 * megabyte);
}

// ---- the sound CPU's hold and release ----

TEST(BoardSoundCpu, HeldFromPowerOnUntil5050AndHeldAgainByAnyOtherValue) {
    constexpr uint32_t control_high = board::sound_control_address, control_low = control_high + 1;
    program68k program;
    // 0x5000 (still held), 0x5050 (released), then 0x5000 (held again), with time between.
    program.move_b_imm(0x50, control_high);
    for (int i = 0; i < 40; ++i) program.move_b_abs(0x800000, 0x800002);
    program.move_b_imm(0x50, control_low);
    for (int i = 0; i < 40; ++i) program.move_b_abs(0x800000, 0x800002);
    program.move_b_imm(0x00, control_low);
    auto b = make_board(program, z80_counter());
    b->soundcpu.pc = 0x0003;  // the reset pulse must bring it back to 0
    b->sound.write(1, 7);
    b->sound.write(2, 0x99);

    auto slice_until_control = [&](uint16_t value) {
        for (int i = 0; i < 100 && b->sound_control != value; ++i) b->timeslice();
        ASSERT_EQ(b->sound_control, value);
    };
    // Power-on and 0x5000: held, though it keeps time with the board.
    slice_until_control(0x5000);
    EXPECT_TRUE(b->soundcpu_exec.suspended());
    EXPECT_EQ(b->soundcpu_exec.cycles_run, 0u);
    EXPECT_EQ(b->soundcpu_exec.local_time, b->scheduler.base_time());
    EXPECT_EQ(b->sound_ram[0x1000], 0);
    EXPECT_EQ(b->sound.registers[7], 0x99);

    slice_until_control(0x5050);
    const board_time released = b->scheduler.base_time();
    EXPECT_EQ(b->sound.registers[7], 0) << "the sound chip is reset on release";
    // The next slice runs up to the write of 0x5000, the Z80 from pc 0 up to there.
    b->timeslice();
    EXPECT_GT(b->sound_ram[0x1000], 0);
    EXPECT_EQ(b->soundcpu_exec.line_states[exec_device::reset_line], exec_device::line_clear);
    slice_until_control(0x5000);
    const board_time held_again = b->scheduler.base_time();
    b->timeslice();
    EXPECT_TRUE(b->soundcpu_exec.suspended());
    const uint8_t count = b->sound_ram[0x1000];
    const uint64_t cycles = b->soundcpu_exec.cycles_run;
    b->run_until(b->scheduler.base_time() + board_time::from_cycles(1000, board::maincpu_clock));
    EXPECT_EQ(b->sound_ram[0x1000], count);
    EXPECT_EQ(b->soundcpu_exec.cycles_run, cycles);
    // It ran from pc 0 for the time it was free: 9 instructions of 13+4+13+12 = 42 cycles.
    const int64_t free_cycles = (held_again - released).to_cycles(board::soundcpu_clock);
    EXPECT_NEAR(double(count), double(free_cycles) / 42.0, 1.0);
}

TEST(BoardSoundCpu, SoundChipInterruptDrivesLine0AndItsPortIsOnZ80Ports8000To8003) {
    auto b = make_board(program68k{}, {});
    board::z80_out8(b.get(), 0x8001, 0x12);
    board::z80_out8(b.get(), 0x8002, 0x34);
    board::z80_out8(b.get(), 0x8003, 0x56);
    EXPECT_EQ(b->sound.registers[0x12], 0x5634);
    EXPECT_EQ(board::z80_in8(b.get(), 0x8001), 0x12);
    EXPECT_EQ(board::z80_in8(b.get(), 0x8003), 0x56);
    EXPECT_EQ(board::z80_in8(b.get(), 0x8000), 0x00);
    EXPECT_EQ(board::z80_in8(b.get(), 0x7000), 0) << "unmapped port";

    b->sound.set_interrupt(true);
    b->timeslice();
    EXPECT_EQ(b->soundcpu_exec.line_states[0], exec_device::line_assert);
    EXPECT_EQ(b->soundcpu.irq_state, 1);
    EXPECT_EQ(board::z80_in8(b.get(), 0x8000), 0x80);
    b->sound.reset();
    b->timeslice();
    EXPECT_EQ(b->soundcpu_exec.line_states[0], exec_device::line_clear);
    EXPECT_EQ(b->soundcpu.irq_state, 0);
    EXPECT_EQ(b->sound.registers[0x12], 0);
}

// ---- the interrupt acknowledge ----

struct acknowledge_case {
    uint64_t cycles_before;  // the 68000's count at the start of the run
    int32_t used;            // cycles of the run spent before the read
    int32_t left;            // icount at the read
    int32_t icount_after;
    bool retry;
};

TEST(BoardAcknowledge, AutovectorAfterTheEClockWaitOrRetryWhenTheWaitDoesNotFit) {
    // The read plus the core's 4-cycle charge ends on a multiple of 10 cycles.
    const acknowledge_case cases[] = {
        {0, 6, 100, 100, false},        // 6 + 4 = 10: no wait
        {0, 0, 100, 94, false},         // 0 + 4: 6 to wait
        {1000, 7, 50, 41, false},       // 1011: 9 to wait
        {1000, 7, 9, 0, false},         // the wait just fits
        {1000, 7, 8, 0, true},          // one cycle short
        {1000, 5, 0, 0, true},          // nothing left, 1 to wait
        {999'999'995, 1, 3, 3, false},  // on the boundary of a large count
        {999'999'995, 2, 3, 0, true},
    };
    for (const acknowledge_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cycles_before) + "+" + std::to_string(c.used) + ", " +
                     std::to_string(c.left) + " left");
        auto b = std::make_unique<board>();
        b->start();
        for (uint32_t level = 1; level <= 7; ++level) {
            b->maincpu_exec.cycles_run = c.cycles_before;
            b->maincpu_exec.budget = c.used + c.left;
            b->maincpu.icount = c.left;
            b->maincpu.bus_retry = 0;
            const uint16_t word = board::maincpu_read16(b.get(), 0x1000000 | 0xFFFFF0 | level << 1, 0xFFFF);
            EXPECT_EQ(b->maincpu.icount, c.icount_after);
            EXPECT_EQ(b->maincpu.bus_retry, c.retry ? 1 : 0);
            EXPECT_EQ(word, c.retry ? 0 : 0xFFFF);
        }
    }
    // Data and program reads never touch the budget, and an outside caller never reaches
    // CPU space: bit 24 and above are not the bus's, so such an address reads the work RAM
    // word under it.
    auto b = std::make_unique<board>();
    b->start();
    b->maincpu.icount = -4;
    b->work_ram[0x7FFF] = 0x4A5B;
    EXPECT_EQ(b->read_main(0xFF80FFFE, 0xFFFF), 0x4A5B);
    b->write_main(0x0180FFFE, 0x1234, 0xFFFF);
    EXPECT_EQ(b->work_ram[0x7FFF], 0x1234);
    b->read_main(0x900000, 0xFFFF);
    b->read_main(0x000000, 0xFFFF);
    EXPECT_EQ(b->maincpu.icount, -4);
    EXPECT_EQ(b->maincpu.bus_retry, 0);
}

// The 68000's interrupt state through the board: level 7 (taken at any mask) is raised at a
// fixed time while a periodic timer chops the slices at different points; wherever a slice
// ends, the acknowledge's E-clock wait lands the handler on the same cycle, and some of the
// choppings end a slice inside the wait, so the acknowledge is retried.
TEST(BoardAcknowledge, RetriedAcknowledgeTakesTheInterruptOnTheSameCycle) {
    program68k program;
    program.words[0x7C / 2] = 0;  // level 7 autovector (31) -> the handler
    program.words[0x7E / 2] = 0x600;
    for (int i = 0; i < 60; ++i) program.move_b_abs(0x800000, 0x800002);
    program.words.resize(0x600 / 2, 0x4E71);
    program.move_b_imm(0x77, latch_low[2]);  // the handler marks its first write
    const board_time raise_at = board_time::from_cycles(333, board::maincpu_clock);

    bool retried = false;
    board_time marked_first{};
    for (int64_t chop_cycles : {0, 7, 9, 11, 13, 17, 19, 23, 29, 31, 37}) {
        SCOPED_TRACE("chopped every " + std::to_string(chop_cycles) + " cycles");
        auto b = make_board(program, {});
        if (chop_cycles)
            chop_slices(*b, board_time::from_cycles(chop_cycles, board::maincpu_clock).attoseconds);
        board_timer* raise = b->scheduler.add_timer(
            [](void* context, int32_t) {
                static_cast<board*>(context)->maincpu_exec.set_input_line(7, exec_device::line_assert);
            },
            b.get());
        b->scheduler.adjust(*raise, raise_at);
        board_time marked{};
        for (int i = 0; i < 2000 && b->sound_latch[2] != 0x77; ++i) {
            b->timeslice();
            retried |= b->maincpu.form == m68000_device::form_state_interrupt && b->maincpu.step == 3;
            marked = b->scheduler.base_time();
        }
        ASSERT_EQ(b->sound_latch[2], 0x77);
        if (chop_cycles == 0) marked_first = marked;
        EXPECT_EQ(marked, marked_first);
    }
    EXPECT_TRUE(retried);
}

// A held 68000 line is let go by the acknowledge of its interrupt; an asserted one stays
// and is taken again after every RTE.
TEST(BoardAcknowledge, HeldLineIsReleasedByItsAcknowledgeAndAnAssertedOneStays) {
    struct line_case {
        exec_device::line_state state;
        bool once;
    };
    for (const line_case c : {line_case{exec_device::line_hold, true}, line_case{exec_device::line_assert, false}}) {
        SCOPED_TRACE(int(c.state));
        program68k program;
        program.words[0x6C / 2 + 1] = 0x600;  // level 3 autovector (27)
        for (uint16_t w : {0x46FC, 0x2000, 0x60FE}) program.words.push_back(w);  // move #$2000,sr; bra *
        program.words.resize(0x600 / 2, 0x4E71);
        for (uint16_t w : {0x5239, 0x0080, 0x0100, 0x4E73}) program.words.push_back(w);  // addq.b #1,$800100; rte
        auto b = make_board(program, {});
        b->timeslice();
        b->maincpu_exec.set_input_line(3, c.state);
        b->run_until(b->scheduler.base_time() + board_time::from_cycles(4000, board::maincpu_clock));
        const int taken = b->work_ram[0x100 / 2] >> 8;
        if (c.once) {
            EXPECT_EQ(taken, 1);
            EXPECT_EQ(b->maincpu_exec.line_states[3], exec_device::line_clear);
        } else {
            EXPECT_GT(taken, 1);
            EXPECT_EQ(b->maincpu_exec.line_states[3], exec_device::line_assert);
        }
    }
}

// The sound CPU's maskable interrupt the way the board raises it (the sound chip's output on
// line 0), taken in each interrupt mode through the board's acknowledge, which answers
// vector 0 and lets go of a held line but not of the chip's asserted one.
TEST(BoardAcknowledge, SoundCpuTakesItsInterruptInEachModeThroughTheBoardsAcknowledge) {
    struct mode_case {
        const char* what;
        uint8_t im_opcode;  // ED xx
        bool held;          // raised as a held line instead of by the sound chip
        bool enters;        // the entry reaches the handler at 0x38
    };
    const mode_case cases[] = {
        {"mode 1, chip", 0x56, false, true},
        {"mode 2, chip: vector 0 picks the table's first entry", 0x5E, false, true},
        {"mode 0, chip: nothing on the bus, so only the enables go", 0x46, false, false},
        {"mode 1, held line", 0x56, true, true},
        {"mode 2, held line", 0x5E, true, true},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> z80 = {0xF3,              // di
                                    0x31, 0x00, 0xF0,  // ld sp,0xF000
                                    0xED, c.im_opcode, // im n
                                    0x3E, 0x10,        // ld a,0x10
                                    0xED, 0x47,        // ld i,a
                                    0xFB,              // ei
                                    0x18, 0xFE};       // jr $
        z80.resize(0x1002, 0);
        const uint8_t handler[] = {0x21, 0x00, 0x11,  // ld hl,0x1100
                                   0x34,              // inc (hl)
                                   0xFB,              // ei
                                   0xED, 0x4D};       // reti
        std::copy(std::begin(handler), std::end(handler), z80.begin() + 0x38);
        z80[0x1000] = 0x38;  // mode 2's table at I * 256: the handler
        auto b = make_board(program68k{}, z80);
        release_soundcpu(*b);
        b->timeslice();
        if (c.held)
            b->soundcpu_exec.set_input_line(0, exec_device::line_hold);
        else
            b->sound.set_interrupt(true);
        b->run_until(b->scheduler.base_time() + board_time::from_cycles(2000, board::maincpu_clock));
        const int taken = b->sound_ram[0x1100];
        if (!c.enters) {
            EXPECT_EQ(taken, 0);
            EXPECT_EQ(b->soundcpu.iff1, 0);
        } else if (c.held) {
            EXPECT_EQ(taken, 1);
        } else {
            EXPECT_GT(taken, 1) << "an asserted line is taken again after every reti";
        }
        EXPECT_EQ(b->soundcpu_exec.line_states[0], c.held ? exec_device::line_clear : exec_device::line_assert);
        EXPECT_EQ(b->soundcpu.irq_state, c.held ? 0 : 1);
        // The chip lowers its output: no interrupt from there on.
        b->sound.set_interrupt(false);
        b->timeslice();
        const int settled = b->sound_ram[0x1100];
        b->run_until(b->scheduler.base_time() + board_time::from_cycles(2000, board::maincpu_clock));
        EXPECT_EQ(b->sound_ram[0x1100], settled);
        EXPECT_EQ(b->soundcpu_exec.line_states[0], exec_device::line_clear);
    }
}

// ---- board state ----

// A board where both CPUs trade bytes: the 68000 writes latch 1 forty times and keeps
// each answer from latch 2; a periodic timer chops the slices at odd points.
program68k exchange_program() {
    program68k program;
    for (int i = 1; i <= 40; ++i) {
        program.move_b_imm(uint8_t(i * 7), latch_low[0]);
        for (int k = 0; k < 14; ++k) program.move_b_abs(0x800000 + k, 0x800100 + k);
        program.move_b_abs(latch_low[1], 0x800200 + uint32_t(i));
    }
    return program;
}

std::unique_ptr<board> exchange_board(int64_t chop) {
    auto b = make_board(exchange_program(), z80_answerer());
    for (int i = 0; i < 3; ++i) b->work_ram[i] = uint16_t(0x1111 * (i + 1));
    chop_slices(*b, chop);
    release_soundcpu(*b);
    return b;
}

TEST(BoardState, SavedMidRunAndLoadedIntoAFreshBoardBothRunsContinueIdentically) {
    constexpr int64_t chop = 1'234'567'891;  // about 24.7 68000 cycles
    bool saw_suspended_68000 = false, saw_z80_overrun = false;
    for (int save_after : {1, 7, 23, 40, 61, 97, 150, 240}) {
        SCOPED_TRACE("saved after slice " + std::to_string(save_after));
        auto a = exchange_board(chop);
        for (int i = 0; i < save_after; ++i) a->timeslice();
        saw_suspended_68000 |= a->maincpu.step != 0;
        saw_z80_overrun |= a->soundcpu_exec.local_time > a->scheduler.base_time();
        const std::vector<uint8_t> saved = state_of(*a);

        auto b = make_board(exchange_program(), {});
        chop_slices(*b, chop);
        ASSERT_TRUE(b->load_state(saved.data(), saved.size()));
        ASSERT_EQ(state_of(*b), saved);
        for (int i = 0; i < 300; ++i) {
            a->timeslice();
            b->timeslice();
            ASSERT_EQ(state_of(*a), state_of(*b)) << "after " << i + 1 << " more slices";
        }
    }
    EXPECT_TRUE(saw_suspended_68000);
    EXPECT_TRUE(saw_z80_overrun);
    // And the run did what it was for: every byte came back plus one.
    auto a = exchange_board(chop);
    a->run_until(board_time::from_cycles(40 * 440 + 2000, board::maincpu_clock));
    EXPECT_EQ(a->sound_ram[0x1100], 40);
    for (int i = 1; i <= 40; ++i) {
        const uint16_t word = a->work_ram[(0x200 + i) / 2];
        const uint8_t got = (i & 1) ? uint8_t(word) : uint8_t(word >> 8);
        EXPECT_EQ(got, uint8_t(i * 7 + 1)) << i;
    }
}

// Runs a board straight and, beside it, one that is saved and loaded into a fresh board
// before every slice `reload_before` picks; `between` pokes both the same way before each
// slice (so before the save). Both must hold the same state after every slice.
void expect_reloads_change_nothing(const std::function<std::unique_ptr<board>()>& make, int slices,
                                   const std::function<bool(int)>& reload_before,
                                   const std::function<void(board&, int)>& between = {}) {
    auto straight = make();
    auto reloaded = make();
    state_writer saved, compared;  // kept, so that the saves in the loop do not allocate anew
    for (int slice = 0; slice < slices; ++slice) {
        if (between) {
            for (board* b : {straight.get(), reloaded.get()}) {
                between(*b, slice);
            }
        }
        if (reload_before(slice)) {
            saved.buffer.clear();
            reloaded->save_state(saved);
            reloaded = make();
            ASSERT_TRUE(reloaded->load_state(saved.buffer.data(), saved.buffer.size())) << "before slice " << slice;
        }
        straight->timeslice();
        reloaded->timeslice();
        saved.buffer.clear();
        compared.buffer.clear();
        straight->save_state(saved);
        reloaded->save_state(compared);
        ASSERT_TRUE(saved.buffer == compared.buffer) << "after slice " << slice;
    }
}

// The 68000's latch write synchronises, and the sound CPU, running second, cuts the slice
// short of it with a latch write of its own: the 68000's synchronisation is still pending
// when the slice ends. A write made between slices is pending in the same way.
TEST(BoardState, PendingSynchronisationsAndWritesBetweenSlicesSurviveASaveAndLoad) {
    program68k program;
    program.move_b_imm(0x50, board::sound_control_address);
    program.move_b_imm(0x50, board::sound_control_address + 1);
    for (int i = 0; i < 30; ++i) program.move_b_abs(0x800000, 0x800002);
    program.move_b_imm(0x42, latch_low[0]);
    const uint8_t writes_latch3[] = {0x31, 0x00, 0xF0,  // ld sp,0xF000
                                     0x01, 0x00, 0x81,  // ld bc,0x8100
                                     0xED, 0x79,        // loop: out (c),a  (latch 3)
                                     0x18, 0xFC};       // jr loop
    const uint8_t nmi[] = {0xC5, 0x01, 0x00, 0x82,      // push bc; ld bc,0x8200
                           0xED, 0x78,                  // in a,(c)
                           0x32, 0x00, 0x10,            // ld (0x1000),a
                           0xC1, 0xED, 0x45};           // pop bc; retn
    std::vector<uint8_t> z80(0x66 + sizeof nmi, 0);
    std::copy(std::begin(writes_latch3), std::end(writes_latch3), z80.begin());
    std::copy(std::begin(nmi), std::end(nmi), z80.begin() + 0x66);
    const auto make = [&] { return make_board(program, z80); };
    {
        auto straight = make();
        straight->run_until(board_time::from_cycles(3000, board::maincpu_clock));
        ASSERT_EQ(straight->sound_ram[0x1000], 0x42);
    }
    for (int reload = 1; reload <= 10; ++reload) {
        SCOPED_TRACE("reloaded before slice " + std::to_string(reload));
        expect_reloads_change_nothing(make, 40, [&](int slice) { return slice == reload; });
    }
    // Written between slices, then saved before the slice that would land it.
    expect_reloads_change_nothing(
        make, 40, [](int slice) { return slice == 3; },
        [](board& b, int slice) {
            if (slice == 3) b.write_main(latch_low[0], 0x77, 0x00FF);
        });
}

// A state holding pending synchronisations that no device has run up to is not one the
// board saves (it keeps one pending only behind the device whose run made it, one per device
// at most): turned away, so the writes of the next slice always find room. The board that
// refused it runs on, and its 68000's latch write lands with its NMI.
TEST(BoardState, PendingSynchronisationsNoDeviceHasReachedAreRefused) {
    program68k program;
    for (int i = 0; i < 30; ++i) program.move_b_abs(0x800000, 0x800002);
    program.move_b_imm(0xC3, latch_low[0]);
    auto b = make_board(program, z80_answerer());
    release_soundcpu(*b);
    const std::vector<uint8_t> good = state_of(*b);
    constexpr size_t armed_at = 20 + 16 + 4;  // header, base, no timers
    uint32_t armed = 1;
    std::memcpy(&armed, &good[armed_at], 4);
    ASSERT_EQ(armed, 0u);
    const board_time due = b->scheduler.base_time() + board_scheduler::timeslice_limit;
    for (uint32_t count : {1u, 15u, 16u}) {
        SCOPED_TRACE(std::to_string(count) + " due a slice past the base");
        std::vector<uint8_t> bad(good.begin(), good.begin() + armed_at);
        const auto put = [&](const auto& value) {
            const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
            bad.insert(bad.end(), bytes, bytes + sizeof value);
        };
        put(count);
        for (uint32_t i = 0; i < count; ++i) {
            put(uint32_t{0x80000000});  // the latch callback
            put(int32_t{0x5500 | 2});   // 0x55 into latch 3
            put(due.seconds);
            put(due.attoseconds);
        }
        bad.insert(bad.end(), good.begin() + armed_at + 4, good.end());
        auto target = make_board(program, z80_answerer());
        EXPECT_FALSE(target->load_state(bad.data(), bad.size()));
    }
    b->run_until(b->scheduler.base_time() + board_time::from_cycles(3000, board::maincpu_clock));
    EXPECT_EQ(b->sound_latch[0], 0xC3);
    EXPECT_EQ(b->sound_ram[0x1100], 1);
}

std::unique_ptr<board> board_running(const uint8_t* image, size_t size) {
    auto b = std::make_unique<board>();
    EXPECT_TRUE(b->load_program(image, size));
    b->start();
    return b;
}

std::unique_ptr<board> demo_board() { return board_running(main_program_image, main_program_image_size); }
std::unique_ptr<board> stress_board() { return board_running(stress_main_image, stress_main_image_size); }

// What the stress test does to a board between slices, the same for a given slice every
// time: 68000 lines on every level (assert, hold, clear), the sound chip's interrupt, latch
// and control-word writes, and now and then more writes than the scheduler keeps pending.
// Asserted lines are soon cleared again, or the interrupts would take all the time.
void stress_pokes(board& b, int slice) {
    uint32_t r = uint32_t(slice) * 2654435761u;
    r ^= r >> 15;
    if (slice % 2 == 0) {
        for (int32_t level = 1; level <= 7; ++level)
            if (b.maincpu_exec.line_states[level] == exec_device::line_assert) b.maincpu_exec.set_input_line(level, exec_device::line_clear);
        b.sound.set_interrupt(false);
    }
    if (r % 5 == 0) b.maincpu_exec.set_input_line(int32_t(1 + (r >> 4) % 7), exec_device::line_state((r >> 8) % 3));
    if (r % 13 == 0) b.sound.set_interrupt(true);
    if (r % 11 == 0) b.write_main(latch_low[(r >> 5) % 3], uint16_t(r >> 16), 0x00FF);
    if (r % 97 == 0) {
        for (int i = 0; i < 20; ++i) b.write_main(latch_low[0], uint16_t(i), 0x00FF);
    }
    if (r % 89 == 0) b.write_main(board::sound_control_address, (r >> 9) & 1 ? board::sound_release : 0x5000, 0xFFFF);
}

void run_stress(board& b, int from, int to) {
    for (int slice = from; slice < to; ++slice) {
        stress_pokes(b, slice);
        b.timeslice();
    }
}

// The whole board, saved and loaded into a fresh board after every slice, runs exactly as
// it runs straight: the demo's latch exchange, and the stress program with pokes between
// the slices.
TEST(BoardState, ReloadedAfterEverySliceTheBoardRunsAsItRunsStraight) {
    constexpr int stress_slices = 1600;
    {
        SCOPED_TRACE("demo");
        expect_reloads_change_nothing(demo_board, 800, [](int) { return true; });
    }
    {
        SCOPED_TRACE("stress");
        expect_reloads_change_nothing(stress_board, stress_slices, [](int) { return true; }, stress_pokes);
    }
    // The stress run did what it is for.
    auto b = stress_board();
    run_stress(*b, 0, stress_slices);
    const auto count = [&](int level) { return b->work_ram[2 * (level - 1) + 1]; };
    for (int level = 1; level <= 7; ++level) EXPECT_GT(count(level), 0) << "level " << level;
    EXPECT_GT(b->sound_ram[0x2000], 0) << "NMIs";
    EXPECT_GT(b->sound_ram[0x2001], 0) << "maskable interrupts";
}

// A board block inside a longer stream loads through the reader, which stops at its end;
// the payload convenience takes exactly one block. A refused block leaves the reader failed
// at the block's start and the board as it was.
TEST(BoardState, TheReaderTakesOneBlockOfALongerStreamAndThePayloadFormExactlyOne) {
    auto source = demo_board();
    for (int i = 0; i < 40; ++i) source->timeslice();
    std::vector<uint8_t> stream = state_of(*source);
    const size_t block = stream.size();
    stream.push_back(0xAB);

    auto target = demo_board();
    state_reader in(stream.data(), stream.size());
    ASSERT_TRUE(target->load_state(in));
    EXPECT_EQ(in.position, block);
    EXPECT_FALSE(in.failed);
    EXPECT_TRUE(state_of(*target) == state_of(*source));

    auto fresh = demo_board();
    const std::vector<uint8_t> before = state_of(*fresh);
    EXPECT_FALSE(fresh->load_state(stream.data(), stream.size())) << "a byte past the block";
    EXPECT_FALSE(fresh->load_state(stream.data(), block - 1)) << "a block one byte short";
    state_reader short_stream(stream.data(), block - 1);
    EXPECT_FALSE(fresh->load_state(short_stream));
    EXPECT_TRUE(short_stream.failed);
    EXPECT_EQ(short_stream.position, 0u);
    EXPECT_TRUE(state_of(*fresh) == before);
    EXPECT_TRUE(fresh->load_state(stream.data(), block));
}

// Offsets of the blocks in a payload, from the blocks themselves.
struct layout {
    size_t scheduler, maincpu, soundcpu, sound, memories, end;
};

layout layout_of(const board& b) {
    state_writer w;
    layout l{};
    l.scheduler = 20;
    b.scheduler.save_state(w);
    l.maincpu = l.scheduler + w.buffer.size();
    w.buffer.clear();
    b.maincpu.save_state(w);
    l.soundcpu = l.maincpu + w.buffer.size();
    w.buffer.clear();
    b.soundcpu.save_state(w);
    l.sound = l.soundcpu + w.buffer.size();
    w.buffer.clear();
    b.sound.save_state(w);
    l.memories = l.sound + w.buffer.size();
    l.end = state_of(b).size();
    return l;
}

TEST(BoardState, EveryMalformedPayloadFailsWithTheBoardUnchanged) {
    auto source = exchange_board(1'234'567'891);
    for (int i = 0; i < 61; ++i) source->timeslice();
    const std::vector<uint8_t> good = state_of(*source);
    const layout l = layout_of(*source);
    ASSERT_EQ(l.end, good.size());

    // The target is another running board, so "unchanged" is not just "fresh".
    auto target = exchange_board(1'234'567'891);
    for (int i = 0; i < 17; ++i) target->timeslice();
    const std::vector<uint8_t> before = state_of(*target);
    ASSERT_NE(before, good);
    auto expect_rejected = [&](const std::vector<uint8_t>& payload, size_t size, const std::string& what) {
        EXPECT_FALSE(target->load_state(payload.data(), size)) << what;
        const std::vector<uint8_t> now = state_of(*target);
        if (now != before) {
            ADD_FAILURE() << what << ": board changed";
            return false;
        }
        return true;
    };

    // Every truncation through the header and the device blocks, then through the
    // memories in steps, and the last bytes.
    for (size_t size = 0; size < l.memories + 64; ++size)
        if (!expect_rejected(good, size, "truncated to " + std::to_string(size))) break;
    for (size_t size = l.memories + 64; size < l.end; size += 997)
        if (!expect_rejected(good, size, "truncated to " + std::to_string(size))) break;
    // Both sides of each memory's end, and every length through the latches and control word.
    for (size_t edge : {l.memories + sizeof source->work_ram,
                        l.memories + sizeof source->work_ram + sizeof source->sound_ram})
        for (size_t size = edge - 2; size <= edge + 2; ++size)
            expect_rejected(good, size, "truncated to " + std::to_string(size));
    for (size_t size = l.end - 8; size < l.end; ++size)
        expect_rejected(good, size, "truncated to " + std::to_string(size));
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    expect_rejected(longer, longer.size(), "one byte too many");

    struct flip {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    const flip flips[] = {
        {"magic", 0, 'X'},
        {"magic last byte", 3, 't'},
        {"format of an older build", 4, 1},
        {"fingerprint", 16, uint8_t(good[16] ^ 0x01)},
        {"fingerprint high byte", 19, uint8_t(good[19] ^ 0x80)},
        {"scheduler: seconds negative", l.scheduler + 7, 0x80},
        {"scheduler: timer count", l.scheduler + 16, 5},
        {"68000: form past the table", l.maincpu + 0, 0},  // patched below
        {"Z80: interrupt mode 3", l.soundcpu + 0, 0},      // patched below
        {"sound chip: interrupt flag 2", l.memories - 1, 2},
    };
    for (flip f : flips) {
        std::vector<uint8_t> bad = good;
        if (std::string(f.what).starts_with("68000")) {
            // The form field of the 68000 block, found by a known value.
            m68000_device probe;
            probe.form = 0x7777;
            state_writer w;
            probe.save_state(w);
            size_t at = 0;
            while (at + 1 < w.buffer.size() && !(w.buffer[at] == 0x77 && w.buffer[at + 1] == 0x77)) ++at;
            ASSERT_LT(at + 1, w.buffer.size());
            bad[l.maincpu + at] = 0xFF;
            bad[l.maincpu + at + 1] = 0xFF;
        } else if (std::string(f.what).starts_with("Z80")) {
            z80_core probe;
            probe.im = 0x5B;
            state_writer w;
            probe.save_state(w);
            size_t at = 0;
            while (at < w.buffer.size() && w.buffer[at] != 0x5B) ++at;
            ASSERT_LT(at, w.buffer.size());
            bad[l.soundcpu + at] = 3;
        } else {
            bad[f.offset] = f.value;
        }
        ASSERT_NE(bad, good) << f.what;
        expect_rejected(bad, bad.size(), f.what);
    }

    // The build identity and the version index are the frontend's: a load takes them as given.
    for (size_t offset : {8u, 12u}) {
        std::vector<uint8_t> other = good;
        other[offset] ^= 0x40;
        auto fresh = exchange_board(1'234'567'891);
        EXPECT_TRUE(fresh->load_state(other.data(), other.size()));
    }
    EXPECT_TRUE(target->load_state(good.data(), good.size()));
    EXPECT_EQ(state_of(*target), good);
}

// A board that holds what its own load would refuse (a line change of a state no load
// takes, registers out of range) refuses payloads that fail in any block, and keeps every
// field: nothing is taken before every block has passed.
TEST(BoardState, ARefusedLoadChangesNoFieldWhateverTheBoardHeld) {
    auto source = exchange_board(1'234'567'891);
    for (int i = 0; i < 61; ++i) source->timeslice();
    const std::vector<uint8_t> good = state_of(*source);
    const layout l = layout_of(*source);
    const auto patched = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bad = good;
        bad[at] = value;
        return bad;
    };
    const auto field_at = [](const auto& device) {
        state_writer w;
        device.save_state(w);
        return w.buffer;
    };
    // The Z80's interrupt mode, found by a known value.
    z80_core z80_probe;
    z80_probe.im = 0x5B;
    const std::vector<uint8_t> z80_block = field_at(z80_probe);
    const size_t im_at = size_t(std::find(z80_block.begin(), z80_block.end(), 0x5B) - z80_block.begin());
    ASSERT_LT(im_at, z80_block.size());
    // A second budget inside a run (the 68000's last field): its block passes its own check,
    // the board's not.
    std::vector<uint8_t> second_budget = good;
    const int32_t eight = 8;
    std::memcpy(&second_budget[l.soundcpu - sizeof eight], &eight, sizeof eight);

    struct refused {
        const char* what;
        std::vector<uint8_t> payload;
    };
    const refused payloads[] = {
        {"scheduler: a timer count", patched(l.scheduler + 16, 5)},
        {"68000: a second budget", second_budget},
        {"Z80: interrupt mode 3", patched(l.soundcpu + im_at, 3)},
        {"sound chip: interrupt flag 2", patched(l.memories - 1, 2)},
    };

    auto target = exchange_board(1'234'567'891);
    for (int i = 0; i < 17; ++i) target->timeslice();
    target->write_main(latch_low[2], 0x44, 0x00FF);  // pending between slices
    target->maincpu_exec.events[target->maincpu_exec.event_count++] = {3, exec_device::line_state(7), 0};
    target->soundcpu.af = 0x12345;
    target->maincpu.slice_abort_cycles = 3;
    {
        state_writer refused_save;
        ASSERT_FALSE(target->save_state(refused_save)) << "the target holds a state no load takes";
        EXPECT_TRUE(refused_save.buffer.empty());
    }
    // Every field a load could reach, as it stands (the save would refuse them).
    const auto fields_of = [](const board& b) {
        state_writer w;
        w.write(b.scheduler.base_time());
        for (const exec_device* exec : {&b.maincpu_exec, &b.soundcpu_exec}) {
            w.write(exec->local_time);
            w.write(exec->cycles_run);
            w.write(exec->line_states);
            w.write(exec->line_vectors);
            w.write(exec->event_count);
            w.write(exec->events);
        }
        b.maincpu.save_state(w);
        b.soundcpu.save_state(w);
        b.sound.save_state(w);
        w.write(b.work_ram);
        w.write(b.sound_ram);
        w.write(b.sound_latch);
        w.write(b.sound_control);
        return w.buffer;
    };
    const std::vector<uint8_t> before = fields_of(*target);
    for (const refused& r : payloads) {
        SCOPED_TRACE(r.what);
        ASSERT_NE(r.payload, good);
        EXPECT_FALSE(target->load_state(r.payload.data(), r.payload.size()));
        EXPECT_TRUE(fields_of(*target) == before);
        EXPECT_EQ(target->soundcpu.af, 0x12345u);
    }
    EXPECT_TRUE(target->load_state(good.data(), good.size()));
    EXPECT_TRUE(state_of(*target) == good);
}

// ---- the CPUs reached from their own handlers ----

// Handlers an embedder wraps around the board's, on one CPU: at their `at`-th access (counted
// from the wrapping) they do `act` to the board, from inside that CPU's run.
struct wrapped_handlers {
    board* b = nullptr;
    int accesses = 0, at = 0;
    std::function<void(board&)> act;

    void access() {
        if (++accesses == at) act(*b);
    }
    // The board's handler, then the access counted (a read's value is taken first).
    template <auto handler, typename... Args>
    static auto around(void* self, Args... args) {
        auto& w = *static_cast<wrapped_handlers*>(self);
        if constexpr (std::is_void_v<decltype(handler(w.b, args...))>) {
            handler(w.b, args...);
            w.access();
        } else {
            const auto value = handler(w.b, args...);
            w.access();
            return value;
        }
    }
    void wrap(board& on, bool sound_cpu) {
        b = &on;
        if (sound_cpu) {
            on.soundcpu.bus = {
                &around<board::z80_read8, uint16_t>, &around<board::z80_write8, uint16_t, uint8_t>,
                &around<board::z80_in8, uint16_t>, &around<board::z80_out8, uint16_t, uint8_t>, this};
        } else {
            on.maincpu.set_bus({&around<board::maincpu_read16, uint32_t, uint16_t>,
                                &around<board::maincpu_write16, uint32_t, uint16_t, uint16_t>, this});
        }
    }
};

// From one of its own handlers the running CPU refuses a load, a reset, a start and a run of its
// own, and the board runs on as one whose handler did not ask; any count a handler writes into the
// running CPU's budget leaves the scheduler's counts whole and every state saved afterwards loads.
TEST(BoardHandlers, TheRunningCpuRefusesItsOwnEntriesAndAnyCountItIsGivenLeavesStatesThatLoad) {
    // Each CPU's block from another stress board, somewhere else in its run.
    auto donor = stress_board();
    release_soundcpu(*donor);
    run_stress(*donor, 0, 37);
    state_writer main_block, sound_block;
    donor->maincpu.save_state(main_block);
    donor->soundcpu.save_state(sound_block);
    const std::vector<uint8_t>& main_bytes = main_block.buffer;
    const std::vector<uint8_t>& sound_bytes = sound_block.buffer;

    struct handler_case {
        const char* what;
        bool sound_cpu;
        bool refused;                     // a call the CPU refuses: the board runs as if not made
        std::function<bool(board&)> act;  // false: the call did not answer as it should
        int32_t count = 0;                // a count written into the CPU's `icount`
    };
    const auto count = [](bool sound_cpu, int32_t value) {
        return [=](board& b) {
            (sound_cpu ? b.soundcpu.icount : b.maincpu.icount) = value;
            return true;
        };
    };
    const handler_case cases[] = {
        {"68000 load", false, true,
         [&](board& b) { return !b.maincpu.load_state(main_bytes.data(), main_bytes.size()); }},
        {"68000 reset", false, true, [](board& b) { return b.maincpu.reset(), true; }},
        {"68000 start", false, true, [](board& b) { return b.maincpu.start(), true; }},
        {"68000 run", false, true, [](board& b) { return b.maincpu.run(), true; }},
        {"Z80 load", true, true,
         [&](board& b) { return !b.soundcpu.load_state(sound_bytes.data(), sound_bytes.size()); }},
        {"Z80 reset", true, true, [](board& b) { return b.soundcpu.reset(), true; }},
        {"Z80 start", true, true, [](board& b) { return b.soundcpu.start(), true; }},
        {"Z80 execute", true, true, [](board& b) { return b.soundcpu.execute(), true; }},
        {"board reset from the 68000", false, true, [](board& b) { return !b.reset_devices(); }},
        {"board reset from the Z80", true, true, [](board& b) { return !b.reset_devices(); }},
        {"board start from the Z80", true, true, [](board& b) { return !b.start(); }},
        {"68000 given INT32_MIN", false, false, count(false, INT32_MIN), INT32_MIN},
        {"68000 given -1000", false, false, count(false, -1000), -1000},
        {"Z80 given INT32_MIN", true, false, count(true, INT32_MIN), INT32_MIN},
        {"Z80 given -20,000,000", true, false, count(true, -20'000'000), -20'000'000},
        {"Z80 given -1000", true, false, count(true, -1000), -1000},
        // A second budget asked from a callback: none below 0, and a huge one run out in the run.
        {"68000 slice abort -1", false, false,
         [](board& b) { return b.maincpu.slice_abort_cycles = -1, true; }},
        {"68000 slice abort INT32_MIN", false, false,
         [](board& b) { return b.maincpu.slice_abort_cycles = INT32_MIN, true; }},
        {"68000 slice abort of 2^24", false, false,
         [](board& b) { return b.maincpu.slice_abort_cycles = 1 << 24, true; }},
    };
    for (const handler_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto b = stress_board(), reference = stress_board();
        wrapped_handlers wrapped, reference_wrapped;
        for (board* on : {b.get(), reference.get()}) release_soundcpu(*on);
        wrapped.wrap(*b, c.sound_cpu);
        reference_wrapped.wrap(*reference, c.sound_cpu);
        bool answered = false;
        wrapped.at = 300;
        wrapped.act = [&](board& on) { answered = c.act(on); };
        for (int slice = 0; slice < 30; ++slice) {
            for (board* on : {b.get(), reference.get()}) {
                stress_pokes(*on, slice);
                on->timeslice();
            }
            const std::vector<uint8_t> state = state_of(*b);
            ASSERT_TRUE(stress_board()->load_state(state.data(), state.size())) << "after slice " << slice;
            if (c.refused) {
                ASSERT_TRUE(state == state_of(*reference)) << "after slice " << slice;
            }
        }
        EXPECT_GE(wrapped.accesses, wrapped.at);
        EXPECT_TRUE(answered);
        // The 68000 keeps a debt itself and pays it from its next budgets; the scheduler
        // carries the Z80's whole, as time: it is charged every cycle the count says (down to
        // the lowest the core takes one as), and runs again only once time has caught up.
        const board_time reached = b->scheduler.base_time();
        for (const exec_device* device : {&b->maincpu_exec, &b->soundcpu_exec}) {
            const uint64_t debt = device == &b->soundcpu_exec && c.sound_cpu
                                      ? uint64_t(-int64_t{std::max(c.count, z80_core::lowest_count)})
                                      : 0;
            EXPECT_LE(device->cycles_run,
                      uint64_t(reached.to_cycles(device->clock)) + device->clock / 60 + debt)
                << device->tag;
            EXPECT_GE(device->cycles_run, debt) << device->tag;
        }
    }
}

// A sound program of DD prefixes alone (legal code: each prefix costs 4 T-states and the next
// takes its place) runs a pass of 262,148 T-states, nearly two timeslices: every T-state it runs
// is charged, slice by slice, and every state saved on the way loads.
TEST(BoardHandlers, ASoundProgramWhosePassOutrunsASliceHasEveryCycleCharged) {
    auto b = make_board(program68k(), std::vector<uint8_t>(0x10000, 0xDD));
    wrapped_handlers fetches;  // counts the Z80's accesses: in a DD chain, opcode fetches alone
    fetches.wrap(*b, true);
    release_soundcpu(*b);
    for (int slice = 0; slice < 12; ++slice) {
        b->timeslice();
        EXPECT_EQ(b->soundcpu_exec.cycles_run, 4 * uint64_t(fetches.accesses)) << "after slice " << slice;
        const std::vector<uint8_t> state = state_of(*b);
        ASSERT_TRUE(make_board(program68k(), {})->load_state(state.data(), state.size()))
            << "after slice " << slice;
    }
    EXPECT_GE(fetches.accesses, 5 * 65537);  // a few whole passes, each past a slice
}

// The board's latch handler wrapped by an embedder's that writes a count into the running CPU's
// budget at its first write to latch 2, before or after calling the board's: the writes around
// it (latch 2 = 0x41, latch 3 = 0x43, latch 2 = 0x42, in that order) all land, in order, on
// either CPU, whatever the count; a debt is charged whole, a raised count after the cut lets the
// CPU run on and write again in the same run; every state saved on the way loads.
struct count_around_latch {
    board* b = nullptr;
    bool after = false;  // the count written after the board's handler, not before
    int32_t count = 0;
    bool done = false;

    int32_t& icount(bool sound_cpu) const { return sound_cpu ? b->soundcpu.icount : b->maincpu.icount; }
    template <typename Call>
    void around(bool sound_cpu, bool first_latch2, Call&& call) {
        if (!first_latch2 || done) return call();
        done = true;
        if (!after) icount(sound_cpu) = count;
        call();
        if (after) icount(sound_cpu) = count;
    }
    static void write16(void* self, uint32_t address, uint16_t data, uint16_t mem_mask) {
        auto& w = *static_cast<count_around_latch*>(self);
        w.around(false, address == board::sound_latch_address[1],
                 [&] { board::maincpu_write16(w.b, address, data, mem_mask); });
    }
    static void out8(void* self, uint16_t port, uint8_t value) {
        auto& w = *static_cast<count_around_latch*>(self);
        w.around(true, (port >> 8) == 0x84, [&] { board::z80_out8(w.b, port, value); });
    }
};

TEST(BoardHandlers, AnyCountAHandlerWritesAroundALatchWriteLeavesEveryWriteLandedInOrder) {
    program68k writes_from_main;
    writes_from_main.move_b_imm(0x41, latch_low[1])
        .move_b_imm(0x43, latch_low[2])
        .move_b_imm(0x42, latch_low[1]);
    const std::vector<uint8_t> writes_from_z80 = {
        0x3E, 0x41, 0x01, 0x00, 0x84, 0xED, 0x79,  // ld a,0x41; ld bc,0x8400; out (c),a
        0x3E, 0x43, 0x06, 0x81, 0xED, 0x79,        // ld a,0x43; ld b,0x81; out (c),a
        0x3E, 0x42, 0x06, 0x84, 0xED, 0x79,        // ld a,0x42; ld b,0x84; out (c),a
        0x18, 0xFE};                               // jr $
    const int32_t counts[] = {0, -1, -20'000'000, INT32_MIN, INT32_MAX};
    for (const bool sound_cpu : {false, true}) {
        for (const bool after : {false, true}) {
            for (const int32_t count : counts) {
                SCOPED_TRACE(std::string(sound_cpu ? "Z80" : "68000") + (after ? ", after" : ", before") +
                             " the board's handler, count " + std::to_string(count));
                const program68k program = sound_cpu ? program68k() : writes_from_main;
                const std::vector<uint8_t> z80 = sound_cpu ? writes_from_z80 : z80_counter();
                auto b = make_board(program, z80);
                count_around_latch wrapper{b.get(), after, count};
                if (sound_cpu) {
                    b->soundcpu.bus.out8 = &count_around_latch::out8;
                    b->soundcpu.bus.user = &wrapper;
                    b->soundcpu.bus.read8 = [](void* self, uint16_t a) {
                        return board::z80_read8(static_cast<count_around_latch*>(self)->b, a);
                    };
                    b->soundcpu.bus.write8 = [](void* self, uint16_t a, uint8_t v) {
                        board::z80_write8(static_cast<count_around_latch*>(self)->b, a, v);
                    };
                    b->soundcpu.bus.in8 = [](void* self, uint16_t p) {
                        return board::z80_in8(static_cast<count_around_latch*>(self)->b, p);
                    };
                    release_soundcpu(*b);
                } else {
                    // The board's read handler, reached through the wrapper's record.
                    m68000_bus_t bus{[](void* self, uint32_t a, uint16_t m) {
                                         return board::maincpu_read16(
                                             static_cast<count_around_latch*>(self)->b, a, m);
                                     },
                                     &count_around_latch::write16, &wrapper};
                    b->maincpu.set_bus(bus);
                }
                // A debt holds the CPU back for as long as it says (at most 2^31 cycles at its clock):
                // run until it has caught up and written all three.
                const uint32_t clock = sound_cpu ? board::soundcpu_clock : board::maincpu_clock;
                const board_time end =
                    b->scheduler.base_time() + board_time::from_cycles((int64_t{1} << 31) + clock, clock);
                int checked = 0;
                while (b->scheduler.base_time() < end &&
                       !(b->sound_latch[1] == 0x42 && b->sound_latch[2] == 0x43)) {
                    b->run_until(b->scheduler.base_time() + board_time{1, 0});
                    const std::vector<uint8_t> state = state_of(*b);
                    ASSERT_TRUE(make_board(program, z80)->load_state(state.data(), state.size()))
                        << "after " << checked << " s";
                    ++checked;
                }
                EXPECT_TRUE(wrapper.done);
                EXPECT_EQ(b->sound_latch[1], 0x42);
                EXPECT_EQ(b->sound_latch[2], 0x43);
                if (sound_cpu && count < 0) {
                    // The Z80's debt is the scheduler's: charged whole (down to the lowest count the
                    // core takes one as).
                    EXPECT_GE(b->soundcpu_exec.cycles_run,
                              uint64_t(-int64_t{std::max(count, z80_core::lowest_count)}));
                }
            }
        }
    }
}

struct callback_threw {};

// Handlers wrapped around the board's on both CPUs, and an embedder's timer and synchronisation
// callback, each throwing at the `at`-th call of the one `which` names.
struct throwing_handlers {
    enum kind { main_read, main_acknowledge, main_write, z80_read, z80_write, z80_in, z80_out, callback };
    board* b = nullptr;
    kind which = main_read;
    int calls = 0, at = 0;
    board_timer* timer = nullptr;

    void call(kind k) {
        if (k == which && ++calls == at) throw callback_threw{};
    }
    static throwing_handlers& of(void* self) { return *static_cast<throwing_handlers*>(self); }
    static uint16_t read16(void* self, uint32_t address, uint16_t mem_mask) {
        of(self).call(address & 0x1000000 ? main_acknowledge : main_read);
        return board::maincpu_read16(of(self).b, address, mem_mask);
    }
    static void write16(void* self, uint32_t address, uint16_t data, uint16_t mem_mask) {
        of(self).call(main_write);
        board::maincpu_write16(of(self).b, address, data, mem_mask);
    }
    static uint8_t read8(void* self, uint16_t address) {
        of(self).call(z80_read);
        return board::z80_read8(of(self).b, address);
    }
    static void write8(void* self, uint16_t address, uint8_t value) {
        of(self).call(z80_write);
        board::z80_write8(of(self).b, address, value);
    }
    static uint8_t in8(void* self, uint16_t port) {
        of(self).call(z80_in);
        return board::z80_in8(of(self).b, port);
    }
    static void out8(void* self, uint16_t port, uint8_t value) {
        of(self).call(z80_out);
        board::z80_out8(of(self).b, port, value);
    }
    static void timer_or_sync(void* self, int32_t) { of(self).call(callback); }

    // The stress board, its sound CPU released, wrapped so; a board that is to load its states
    // is made the same way (the timer and the callback added).
    std::unique_ptr<board> make() {
        auto made = stress_board();
        release_soundcpu(*made);
        b = made.get();
        made->maincpu.set_bus({&read16, &write16, this});
        made->soundcpu.bus = {&read8, &write8, &in8, &out8, this};
        timer = made->scheduler.add_timer(&timer_or_sync, this);
        EXPECT_TRUE(made->scheduler.add_sync_callback(&timer_or_sync, this));
        return made;
    }
};

// A throw from any callback of a timeslice (a bus handler of either CPU, a timer, a
// synchronisation) passes through the board's timeslice and leaves the board and both CPUs
// usable: the state saved then loads, into a fresh board and back into the same one, and a reset,
// a start and the runs after them work, every state on the way loading.
TEST(BoardHandlers, AThrowFromAnyCallbackLeavesTheBoardAndBothCpusUsable) {
    using kind = throwing_handlers::kind;
    struct throw_case {
        const char* what;
        kind which;
        int at;
        void (*arm)(throwing_handlers&, board&);  // for the embedder's timer and callback
    };
    const throw_case cases[] = {
        {"68000 read", kind::main_read, 5000, nullptr},
        {"68000 interrupt acknowledge", kind::main_acknowledge, 2, nullptr},
        {"68000 write", kind::main_write, 700, nullptr},
        {"Z80 memory read", kind::z80_read, 3000, nullptr},
        {"Z80 memory write", kind::z80_write, 300, nullptr},
        {"Z80 port in", kind::z80_in, 20, nullptr},
        {"Z80 port out", kind::z80_out, 5, nullptr},
        {"timer", kind::callback, 1,
         [](throwing_handlers& t, board& b) {
             EXPECT_TRUE(b.scheduler.adjust(*t.timer, board_time{0, 3'000'000'000'000}));
         }},
        {"synchronisation", kind::callback, 1,
         [](throwing_handlers& t, board& b) {
             EXPECT_TRUE(b.scheduler.synchronize(&throwing_handlers::timer_or_sync, &t, 0));
         }},
    };
    const auto loads = [](const std::vector<uint8_t>& state) {
        throwing_handlers other;
        return other.make()->load_state(state.data(), state.size());
    };
    for (const throw_case& c : cases) {
        SCOPED_TRACE(c.what);
        throwing_handlers t;
        auto b = t.make();
        t.which = c.which;
        t.at = c.at;
        if (c.arm) c.arm(t, *b);
        int slice = 0;
        const auto run_until_it_throws = [&] {
            for (; slice < 200; ++slice) {
                stress_pokes(*b, slice);
                b->timeslice();
            }
        };
        EXPECT_THROW(run_until_it_throws(), callback_threw);
        ASSERT_LT(slice, 200) << "nothing threw";
        EXPECT_FALSE(b->scheduler.in_slice());

        const std::vector<uint8_t> state = state_of(*b);
        EXPECT_TRUE(loads(state));
        EXPECT_TRUE(b->load_state(state.data(), state.size()));
        EXPECT_EQ(state_of(*b), state);
        // Both CPUs run on from there, and what they save loads.
        const uint64_t main_ran = b->maincpu_exec.cycles_run, sound_ran = b->soundcpu_exec.cycles_run;
        for (int more = 0; more < 5; ++more) b->timeslice();
        EXPECT_GT(b->maincpu_exec.cycles_run, main_ran);
        EXPECT_GT(b->soundcpu_exec.cycles_run, sound_ran);
        EXPECT_TRUE(loads(state_of(*b)));

        ASSERT_TRUE(b->reset_devices());
        EXPECT_EQ(b->maincpu.form, m68000_device::form_state_reset);
        EXPECT_EQ(b->soundcpu.pc, 0u);
        ASSERT_TRUE(b->start());
        release_soundcpu(*b);
        run_stress(*b, 0, 20);
        EXPECT_GT(b->soundcpu_exec.cycles_run, 0u);
        const std::vector<uint8_t> restarted = state_of(*b);
        EXPECT_TRUE(stress_board()->load_state(restarted.data(), restarted.size()));
    }
}

// ---- the state fuzz test ----

// Payloads of the stress board saved mid-run (with writes and line changes pending) are cut
// at every length and mutated many ways. Each is either rejected, the board left exactly as
// it was, or taken, and then the board runs a few slices in bounded time and cycles.
// (Under the sanitizers this also shows that no access leaves the board's own arrays.)
TEST(BoardState, FuzzedPayloadsAreRejectedUnchangedOrRunBounded) {
    auto source = stress_board();
    run_stress(*source, 0, 150);
    const std::vector<uint8_t> other = state_of(*source);
    run_stress(*source, 150, 300);
    source->write_main(latch_low[0], 0x5A, 0x00FF);
    source->write_main(board::sound_control_address, 0x5000, 0xFFFF);
    source->maincpu_exec.set_input_line(4, exec_device::line_hold);
    const std::vector<uint8_t> good = state_of(*source);
    const layout l = layout_of(*source);
    ASSERT_EQ(l.end, good.size());

    auto target = stress_board();
    run_stress(*target, 0, 100);
    const std::vector<uint8_t> before = state_of(*target);

    // Every truncation. They are turned away before anything is taken, so the board is
    // compared now and then rather than after each (a change would persist to the next).
    for (size_t size = 0; size < good.size(); ++size) {
        ASSERT_FALSE(target->load_state(good.data(), size)) << size;
        if (size % 4099 == 0) {
            ASSERT_EQ(state_of(*target), before) << "truncated to " << size;
        }
    }
    ASSERT_EQ(state_of(*target), before);

    // Mutations, most of them in the blocks in front of the memories, where the fields are.
    std::mt19937_64 random(20261227);
    const auto pick = [&](size_t n) { return size_t(random() % n); };
    const auto offset = [&] { return pick(8) ? pick(l.memories) : pick(good.size()); };
    const uint64_t extremes[] = {0, 1, ~uint64_t{0}, uint64_t{1} << 63, (uint64_t{1} << 63) - 1, 0x80, 0x7F,
                                 0x8000, 0x80000000, 0x7FFFFFFF, 1'000'000'000'000'000'000};
    constexpr int mutations = 12000;
    const int64_t limit_cycles[2] = {board::maincpu_clock / 60, board::soundcpu_clock / 60};
    int accepted = 0;
    std::vector<uint8_t> bad;
    state_writer now;  // kept, so that no save in the loop allocates anew
    const auto unchanged = [&] {
        now.buffer.clear();
        target->save_state(now);
        return now.buffer == before;
    };
    for (int n = 0; n < mutations; ++n) {
        bad = good;
        std::string what;
        switch (n % 5) {
            case 0: {
                const size_t at = offset();
                bad[at] ^= uint8_t(1u << pick(8));
                what = "bit flip at " + std::to_string(at);
                break;
            }
            case 1: {
                const size_t at = offset(), count = 1 + pick(8);
                for (size_t i = at; i < std::min(at + count, bad.size()); ++i) bad[i] = uint8_t(random());
                what = "random bytes at " + std::to_string(at);
                break;
            }
            case 2: {
                // Fields are 1, 2, 4 or 8 bytes wide and mostly aligned to their size.
                const size_t width = size_t(1) << pick(4);
                const size_t at = std::min(offset() & ~(width - 1), bad.size() - width);
                const uint64_t value = extremes[pick(std::size(extremes))];
                std::memcpy(&bad[at], &value, width);
                what = "extreme " + std::to_string(value) + " at " + std::to_string(at);
                break;
            }
            case 3: {
                // The blocks of the other state may sit a few bytes off: that is a mutation too.
                const size_t at = offset() % other.size(), count = std::min<size_t>(1 + pick(24), other.size() - at);
                std::copy_n(other.begin() + ptrdiff_t(at), count, bad.begin() + ptrdiff_t(at));
                what = "copied from another state at " + std::to_string(at);
                break;
            }
            default: {
                const size_t at = offset(), count = 1 + pick(8);
                if (pick(2)) {
                    bad.insert(bad.begin() + ptrdiff_t(at), count, uint8_t(random()));
                } else {
                    bad.erase(bad.begin() + ptrdiff_t(at), bad.begin() + ptrdiff_t(std::min(at + count, bad.size())));
                }
                what = "length changed at " + std::to_string(at);
                break;
            }
        }
        if (!target->load_state(bad.data(), bad.size())) {
            ASSERT_TRUE(unchanged()) << what;
            continue;
        }
        ++accepted;
        const board_time base = target->scheduler.base_time();
        const uint64_t cycles[2] = {target->maincpu_exec.cycles_run, target->soundcpu_exec.cycles_run};
        for (int i = 0; i < 3; ++i) target->timeslice();
        ASSERT_LE(target->scheduler.base_time() - base, board_time::from_cycles(3, 60)) << what;
        const uint64_t ran[2] = {target->maincpu_exec.cycles_run - cycles[0],
                                 target->soundcpu_exec.cycles_run - cycles[1]};
        for (int d = 0; d < 2; ++d) ASSERT_LE(ran[d], uint64_t(5 * limit_cycles[d] + 1024)) << what << " device " << d;
        ASSERT_TRUE(target->load_state(before.data(), before.size()));
    }
    EXPECT_GT(accepted, 0);
    EXPECT_LT(accepted, mutations);
}

// ---- every saved state loads ----

// Adds `seconds` to every point in time of a board payload's scheduler block (the periods
// are spans and stay): the state of a board that has run that much longer.
void shift_times(std::vector<uint8_t>& payload, int64_t seconds) {
    size_t at = 20;  // the header
    const auto shift = [&] {
        int64_t s = 0;
        std::memcpy(&s, &payload[at], 8);
        s += seconds;
        std::memcpy(&payload[at], &s, 8);
        at += 16;
    };
    const auto u32 = [&] {
        uint32_t v = 0;
        std::memcpy(&v, &payload[at], 4);
        at += 4;
        return v;
    };
    shift();
    for (uint32_t timers = u32(); timers > 0; --timers) {
        at += 4 + 16;
        shift();
        shift();
    }
    for (uint32_t armed = u32(); armed > 0; --armed) {
        if (u32() & 0x80000000) {
            at += 4;
            shift();
        }
    }
    for (uint32_t devices = u32(); devices > 0; --devices) {
        shift();
        at += 8 + exec_device::input_lines * 5;
        at += 6 * u32();
    }
}

// One call an embedder can make, drawn from `random`: slices from a cycle to a few frames,
// by timeslice and by run_until to any time (behind the base too); reads and writes at any
// address, bits past the bus's 24 included, often at the sound I/O words and in runs longer
// than any queue; line changes on either CPU, any line, state and vector; the sound chip's
// interrupt. The same draw does the same to any board.
struct embedder_step {
    uint64_t draw;

    void operator()(board& b) const {
        std::mt19937_64 random(draw);
        const auto pick = [&](uint64_t n) { return random() % n; };
        const auto address = [&]() -> uint32_t {
            const uint32_t high = pick(4) == 0 ? uint32_t(random()) & 0xFF000000 : 0;
            switch (pick(5)) {
                case 0:
                    return uint32_t(random());
                case 1:
                    return high | (board::sound_io_base + uint32_t(pick(8)));
                case 2:
                    return high | (board::work_ram_base + uint32_t(pick(board::work_ram_size)));
                case 3:
                    return high | (board::sound_ram_window_base + uint32_t(pick(board::sound_ram_size)));
                default:
                    return high | uint32_t(pick(board::program_rom_size));
            }
        };
        const uint16_t masks[] = {0xFFFF, 0x00FF, 0xFF00};
        switch (pick(8)) {
            case 0:
                for (uint64_t n = 1 + pick(3); n > 0; --n) b.timeslice();
                break;
            case 1: {
                // From one 68000 cycle to half a second, or a time already passed.
                const int64_t most = pick(4) ? 3 * board::maincpu_clock / 60 : board::maincpu_clock / 2;
                const int64_t cycles = pick(3) == 0 ? int64_t(1 + pick(64)) : int64_t(pick(uint64_t(most)));
                const board_time span = board_time::from_cycles(cycles, board::maincpu_clock);
                b.run_until(pick(10) == 0 ? b.scheduler.base_time() - span : b.scheduler.base_time() + span);
                break;
            }
            case 2:
            case 3: {
                // Up to twice what any queue holds, mostly to the latches and the control word.
                for (uint64_t n = 1 + pick(2 * board_scheduler::max_syncs + 8); n > 0; --n) {
                    uint32_t at = pick(3)
                                      ? (board::sound_io_base + uint32_t(pick(8))) | (pick(4) ? 0 : 0x3000000)
                                      : address();
                    uint16_t data = uint16_t(random());
                    if (at == board::sound_control_address && pick(2))
                        data = pick(2) ? board::sound_release : 0x5000;
                    b.write_main(at, data, masks[pick(3)]);
                }
                break;
            }
            case 4:
                for (uint64_t n = 1 + pick(8); n > 0; --n) b.read_main(address(), masks[pick(3)]);
                break;
            case 5:
            case 6: {
                for (uint64_t n = 1 + pick(2 * exec_device::max_events + 4); n > 0; --n) {
                    exec_device& device = pick(3) ? b.maincpu_exec : b.soundcpu_exec;
                    // The 68000's levels mostly; now and then reset, halt, or a line it has not.
                    const int32_t line =
                        pick(8) ? int32_t(1 + pick(7)) : int32_t(pick(exec_device::input_lines));
                    exec_device::line_state state = exec_device::line_state(pick(3));
                    // Lines left asserted would take all the time: most changes clear.
                    if (pick(3)) state = exec_device::line_clear;
                    device.set_input_line(line, state, uint32_t(random()));
                }
                break;
            }
            default:
                b.sound.set_interrupt(pick(2) == 0);
                break;
        }
    }
};

// Saves `b`, loads that into a fresh board, and checks the load takes it, the fresh board
// saves the same, and both run the next step identically. Returns the fresh board.
std::unique_ptr<board> expect_reload_runs_the_same(board& b, const embedder_step& next,
                                                   const std::string& what) {
    const std::vector<uint8_t> saved = state_of(b);
    auto fresh = stress_board();
    EXPECT_TRUE(fresh->load_state(saved.data(), saved.size())) << what;
    EXPECT_TRUE(state_of(*fresh) == saved) << what;
    next(b);
    next(*fresh);
    EXPECT_TRUE(state_of(*fresh) == state_of(b)) << what << ", then the next step";
    return fresh;
}

TEST(BoardState, EveryStateTheBoardSavesLoadsWhateverItsEmbedderDoes) {
    struct start_case {
        const char* what;
        int64_t shift_seconds;  // the start moved this much later in time
        int steps;
    };
    const start_case starts[] = {
        {"from power-on", 0, 600},
        // Half a second before time stops: the steps run up to it and on past it.
        {"from a loaded state near the end of time", board_scheduler::time_horizon.seconds - 1, 400},
    };
    std::mt19937_64 draws(20261228);
    for (const start_case& start : starts) {
        SCOPED_TRACE(start.what);
        auto b = stress_board();
        run_stress(*b, 0, 30);
        std::vector<uint8_t> saved = state_of(*b);
        shift_times(saved, start.shift_seconds);
        b = stress_board();
        ASSERT_TRUE(b->load_state(saved.data(), saved.size()));
        const board_time from = b->scheduler.base_time();
        for (int step = 0; step < start.steps; ++step) {
            // Now and then the board loaded from the save carries on in the place of the old.
            auto fresh =
                expect_reload_runs_the_same(*b, embedder_step{draws()}, "step " + std::to_string(step));
            if (HasFailure()) return;
            if (step % 3 == 0) b = std::move(fresh);
        }
        // The steps did what they are for: time went on (up to the horizon, near it), and
        // both CPUs ran.
        EXPECT_GT(b->scheduler.base_time() - from, board_time(0, 400'000'000'000'000'000));
        if (start.shift_seconds) {
            EXPECT_GE(b->scheduler.base_time(), board_scheduler::time_horizon);
        }
        EXPECT_GT(b->soundcpu_exec.cycles_run, 0u);
    }
}

// A state is the board's between slices. From a timer or synchronisation callback a save
// writes nothing and says so, and a load, a start and a slice of its own are refused: the
// board carries on from its own time (at 1 s and at 1000 s), and its next save, between
// slices, loads into a fresh board that runs on the same. The writes made around a
// synchronisation whose callback tried all that land as they would have.
struct inside_attempts {
    board* b = nullptr;
    board_timer* timer = nullptr;
    const std::vector<uint8_t>* payload = nullptr;  // a state this board loads between slices
    int tries = 0;

    // A stress board with this timer and synchronisation callback added.
    std::unique_ptr<board> make() {
        auto made = stress_board();
        b = made.get();
        timer = made->scheduler.add_timer(&attempt, this);
        EXPECT_TRUE(made->scheduler.add_sync_callback(&attempt, this));
        return made;
    }
    static void attempt(void* self, int32_t) {
        inside_attempts& a = *static_cast<inside_attempts*>(self);
        board& b = *a.b;
        const board_time now = b.scheduler.time();
        state_writer out;
        out.buffer.push_back(0x5A);
        EXPECT_FALSE(b.save_state(out));
        EXPECT_EQ(out.buffer.size(), 1u);
        EXPECT_FALSE(b.load_state(a.payload->data(), a.payload->size()));
        state_reader in(a.payload->data(), a.payload->size());
        EXPECT_FALSE(b.load_state(in));
        EXPECT_TRUE(in.failed);
        EXPECT_EQ(in.position, 0u);
        EXPECT_FALSE(b.start());
        EXPECT_FALSE(b.reset_devices());
        EXPECT_EQ(b.scheduler.add_timer(&attempt, self), nullptr);
        EXPECT_FALSE(b.scheduler.add_sync_callback(&attempt, self));
        b.timeslice();
        b.run_until(now + board_time{1, 0});
        EXPECT_EQ(b.scheduler.time(), now);
        ++a.tries;
    }
};

TEST(BoardState, InsideASliceASaveIsRefusedVisiblyAndALoadIsRefusedWithTimeKept) {
    // A state of 0.0003 s, the payload tried from inside.
    inside_attempts early;
    auto early_board = early.make();
    early_board->run_until(board_time::from_cycles(6000, board::maincpu_clock));
    const std::vector<uint8_t> early_state = state_of(*early_board);
    {
        inside_attempts check;
        ASSERT_TRUE(check.make()->load_state(early_state.data(), early_state.size())) << "between slices";
    }
    for (const int64_t seconds : {int64_t{1}, int64_t{1000}}) {
        SCOPED_TRACE(std::to_string(seconds) + " s");
        inside_attempts first, second, third;
        auto b = first.make();
        run_stress(*b, 0, 30);
        std::vector<uint8_t> saved = state_of(*b);
        shift_times(saved, seconds);
        b = second.make();
        ASSERT_TRUE(b->load_state(saved.data(), saved.size()));
        second.payload = &early_state;
        const board_time base = b->scheduler.base_time();
        ASSERT_GE(base, (board_time{seconds, 0}));

        // Latch 1 written, the synchronisation, latches 2 and 3 written; the timer later.
        b->write_main(latch_low[0], 0x11, 0x00FF);
        ASSERT_TRUE(b->scheduler.synchronize(&inside_attempts::attempt, &second, 0));
        b->write_main(latch_low[1], 0x22, 0x00FF);
        b->write_main(latch_low[2], 0x33, 0x00FF);
        ASSERT_TRUE(b->scheduler.adjust(*second.timer, board_time::from_cycles(2000, board::maincpu_clock)));
        b->timeslice();
        EXPECT_EQ(second.tries, 1);
        EXPECT_EQ(b->scheduler.base_time(), base);
        EXPECT_EQ(b->sound_latch[0], 0x11);
        EXPECT_EQ(b->sound_latch[1], 0x22);
        EXPECT_EQ(b->sound_latch[2], 0x33);
        const board_time until = base + board_time::from_cycles(20'000, board::maincpu_clock);
        b->run_until(until);
        EXPECT_EQ(second.tries, 2);
        EXPECT_GE(b->scheduler.base_time(), until);
        EXPECT_LT(b->scheduler.base_time(), until + board_scheduler::timeslice_limit);
        for (const exec_device* device : {&b->maincpu_exec, &b->soundcpu_exec}) {
            EXPECT_LT(device->local_time, b->scheduler.base_time() + board_scheduler::timeslice_limit);
            EXPECT_GE(device->local_time + board_scheduler::timeslice_limit, b->scheduler.base_time());
        }

        const std::vector<uint8_t> next = state_of(*b);
        auto fresh = third.make();
        ASSERT_TRUE(fresh->load_state(next.data(), next.size()));
        for (int slice = 0; slice < 40; ++slice) {
            b->timeslice();
            fresh->timeslice();
            ASSERT_TRUE(state_of(*fresh) == state_of(*b)) << "after slice " << slice;
        }
    }
}

// ---- every saved state loads, whatever the embedder's own callbacks do ----

// An embedder's own device on the stress board: a timer and a synchronisation callback,
// each doing what its parameter draws, so that a board loaded from a save carries on the
// same. From inside the slice it writes the latches and the control word (now and then more
// than the scheduler keeps synchronisations for), changes lines (now and then with values no
// load takes: refused), re-arms or stops its timer (often with no delay, so that it fires
// again in the same pass), synchronises again, and tries to save, load, start and run
// slices of its own: all refused, and changing nothing.
struct embedder_device {
    struct tally {
        int calls[2] = {};  // from the timer, from the synchronisation
        int most_writes = 0, refusals = 0;
    };
    board* b = nullptr;
    board_timer* timer = nullptr;
    tally* counts = nullptr;
    const std::vector<uint8_t>* payload = nullptr;  // a state the board loads between slices
    bool tries_inside = true;                       // false: skips the refused calls, drawing the same

    static void on_timer(void* self, int32_t param) { static_cast<embedder_device*>(self)->act(param, 0); }
    static void on_sync(void* self, int32_t param) { static_cast<embedder_device*>(self)->act(param, 1); }

    void act(int32_t param, int from) {
        std::mt19937_64 random(uint64_t(uint32_t(param)) << 1 | uint64_t(from));
        const auto pick = [&](uint64_t n) { return random() % n; };
        board& on = *b;
        ++counts->calls[from];
        EXPECT_TRUE(on.scheduler.in_slice());
        const board_time now = on.scheduler.time();
        const uint16_t masks[] = {0xFFFF, 0x00FF, 0xFF00};
        const int writes = int(pick(3) ? pick(5) : pick(2 * board_scheduler::max_syncs + 8));
        counts->most_writes = std::max(counts->most_writes, writes);
        for (int n = 0; n < writes; ++n) {
            const uint32_t at = board::sound_io_base + uint32_t(pick(8));
            uint16_t data = uint16_t(random());
            if (at == board::sound_control_address && pick(2)) data = pick(2) ? board::sound_release : 0x5000;
            on.write_main(at, data, masks[pick(3)]);
        }
        const int changes = int(pick(3) ? pick(3) : pick(2 * exec_device::max_events + 4));
        for (int n = 0; n < changes; ++n) {
            exec_device& device = pick(3) ? on.maincpu_exec : on.soundcpu_exec;
            const int32_t line = pick(8) ? int32_t(1 + pick(7)) : int32_t(pick(exec_device::input_lines));
            exec_device::line_state state = exec_device::line_state(pick(3));
            if (pick(3)) state = exec_device::line_clear;
            EXPECT_TRUE(device.set_input_line(line, state, uint32_t(random())));
        }
        if (pick(4) == 0) {
            exec_device& device = pick(2) ? on.maincpu_exec : on.soundcpu_exec;
            EXPECT_FALSE(device.set_input_line(int32_t(1 + pick(7)), exec_device::line_state(3 + pick(253))));
            EXPECT_FALSE(device.set_input_line(exec_device::input_lines + int32_t(pick(200)),
                                               exec_device::line_assert));
            ++counts->refusals;
        }
        const int32_t next = int32_t(random());
        switch (pick(6)) {
            case 0:
                EXPECT_TRUE(on.scheduler.disable(*timer));
                break;
            case 1:
            case 2:
                EXPECT_TRUE(on.scheduler.adjust(*timer, {}, next));
                break;
            case 3:
            case 4:
                EXPECT_TRUE(on.scheduler.adjust(
                    *timer, board_time::from_cycles(int64_t(1 + pick(40'000)), board::maincpu_clock), next));
                break;
            default:
                break;
        }
        if (pick(3) == 0) {
            EXPECT_TRUE(on.scheduler.synchronize(&on_sync, this, int32_t(random())));
        }
        if (pick(3) == 0 && tries_inside) {
            state_writer out;
            out.buffer.push_back(0x5A);
            EXPECT_FALSE(on.save_state(out));
            EXPECT_EQ(out.buffer.size(), 1u);
            EXPECT_FALSE(on.load_state(payload->data(), payload->size()));
            EXPECT_FALSE(on.start());
            on.timeslice();
            on.run_until(now + board_time{1, 0});
            EXPECT_EQ(on.scheduler.time(), now);
            ++counts->refusals;
        }
    }
};

// A stress board with its embedder's device added. The device outlives the board.
struct hooked_board {
    std::unique_ptr<embedder_device> device = std::make_unique<embedder_device>();
    std::unique_ptr<board> b;

    explicit hooked_board(embedder_device::tally& counts, const std::vector<uint8_t>* payload) {
        b = stress_board();
        device->b = b.get();
        device->counts = &counts;
        device->payload = payload;
        device->timer = b->scheduler.add_timer(&embedder_device::on_timer, device.get());
        EXPECT_TRUE(b->scheduler.add_sync_callback(&embedder_device::on_sync, device.get()));
    }
};

// One step of the embedder between slices: what embedder_step does, or its own device armed,
// stopped or synchronised among latch writes; then a few slices or up to a few milliseconds,
// so that the device's callbacks have their turn.
struct hooked_step {
    uint64_t draw;

    void operator()(hooked_board& h) const {
        std::mt19937_64 random(draw);
        const auto pick = [&](uint64_t n) { return random() % n; };
        board& b = *h.b;
        switch (pick(6)) {
            case 0:
            case 1: {
                const board_time delay =
                    board_time::from_cycles(pick(3) ? int64_t(pick(60'000)) : 0, board::maincpu_clock);
                const board_time period =
                    pick(4) ? board_time{}
                            : board_time::from_cycles(int64_t(2000 + pick(100'000)), board::maincpu_clock);
                EXPECT_TRUE(b.scheduler.adjust(*h.device->timer, delay, int32_t(random()), period));
                break;
            }
            case 2:
                EXPECT_TRUE(b.scheduler.disable(*h.device->timer));
                EXPECT_FALSE(b.maincpu_exec.set_input_line(int32_t(1 + pick(7)),
                                                           exec_device::line_state(3 + pick(253))));
                break;
            case 3:
                for (uint64_t n = 1 + pick(2 * board_scheduler::max_syncs); n > 0; --n) {
                    if (pick(3)) {
                        b.write_main(latch_low[pick(3)], uint16_t(random()), 0x00FF);
                    } else {
                        EXPECT_TRUE(b.scheduler.synchronize(&embedder_device::on_sync, h.device.get(),
                                                            int32_t(random())));
                    }
                }
                break;
            default:
                embedder_step{random()}(b);
                break;
        }
        if (pick(2)) {
            for (uint64_t n = 1 + pick(3); n > 0; --n) b.timeslice();
        } else {
            b.run_until(b.scheduler.base_time() +
                        board_time::from_cycles(int64_t(pick(80'000)), board::maincpu_clock));
        }
    }
};

TEST(BoardState, EveryStateLoadsAndRunsOnWhateverTheEmbedderDoesFromItsCallbacks) {
    struct start_case {
        const char* what;
        int64_t shift_seconds;
        int steps;
    };
    const start_case starts[] = {
        {"from power-on", 0, 200},
        {"from a loaded state at 1000 s", 1000, 100},
        {"from a loaded state near the end of time", board_scheduler::time_horizon.seconds - 1, 100},
    };
    std::mt19937_64 draws(20261229);
    embedder_device::tally counts;
    for (const start_case& start : starts) {
        SCOPED_TRACE(start.what);
        std::vector<uint8_t> saved;
        {
            hooked_board first(counts, nullptr);
            run_stress(*first.b, 0, 30);
            saved = state_of(*first.b);
        }
        shift_times(saved, start.shift_seconds);
        auto current = std::make_unique<hooked_board>(counts, &saved);
        ASSERT_TRUE(current->b->load_state(saved.data(), saved.size()));
        const board_time from = current->b->scheduler.base_time();
        for (int step = 0; step < start.steps; ++step) {
            const std::string what = "step " + std::to_string(step);
            const hooked_step next{draws()};
            const std::vector<uint8_t> state = state_of(*current->b);
            auto fresh = std::make_unique<hooked_board>(counts, &saved);
            fresh->device->tries_inside = false;
            EXPECT_TRUE(fresh->b->load_state(state.data(), state.size())) << what;
            EXPECT_TRUE(state_of(*fresh->b) == state) << what;
            next(*current);
            next(*fresh);
            EXPECT_TRUE(state_of(*fresh->b) == state_of(*current->b)) << what << ", then the next step";
            if (HasFailure()) return;
            if (step % 3 == 0) {
                fresh->device->tries_inside = true;
                current = std::move(fresh);
            }
        }
        EXPECT_GT(current->b->scheduler.base_time() - from, board_time(0, 200'000'000'000'000'000));
    }
    // The callbacks did what they are for.
    EXPECT_GT(counts.calls[0], 200);
    EXPECT_GT(counts.calls[1], 200);
    EXPECT_GT(counts.most_writes, board_scheduler::max_syncs);
    EXPECT_GT(counts.refusals, 100);
}

// ---- synchronisations asked from a handler wired around the board's own ----

// An embedder's 68000 bus around the board's: every access goes on to the board's handler,
// and each work RAM write then asks the scheduler for a synchronisation of the embedder's
// choosing. Its own callback, added at every set-up, takes even parameters alone and keeps
// what it is handed; `other` is never added.
struct wrapped_bus {
    board* b = nullptr;
    board_timer_fn callback = nullptr;
    int32_t param = 0;
    int asked = 0, taken = 0;
    std::vector<int32_t> handed;

    static bool even(int32_t param) { return param % 2 == 0; }
    static void landed(void* self, int32_t param) {
        static_cast<wrapped_bus*>(self)->handed.push_back(param);
    }
    static void other(void* self, int32_t param) { landed(self, param); }
    static uint16_t read16(void* self, uint32_t address, uint16_t mem_mask) {
        return board::maincpu_read16(static_cast<wrapped_bus*>(self)->b, address, mem_mask);
    }
    static void write16(void* self, uint32_t address, uint16_t data, uint16_t mem_mask) {
        wrapped_bus& w = *static_cast<wrapped_bus*>(self);
        board::maincpu_write16(w.b, address, data, mem_mask);
        if (address - board::work_ram_base >= board::work_ram_size) return;
        ++w.asked;
        w.taken += w.b->scheduler.synchronize(w.callback, &w, w.param);
    }

    // The demo board with this callback added; the bus wrapped when `wrap` is set (a state
    // does not hold the bus, so a board loads it either way).
    std::unique_ptr<board> make(bool wrap) {
        auto made = demo_board();
        b = made.get();
        EXPECT_TRUE(made->scheduler.add_sync_callback(&landed, this, &even));
        if (wrap) made->maincpu.set_bus({&read16, &write16, this});
        return made;
    }
};

// From inside a run, a synchronisation with a null callback, one never added or a parameter
// the callback's check refuses is refused at the call and changes nothing: the board runs
// as one whose bus is not wrapped, every state it saves loads into a fresh board, and no
// callback is handed a parameter its check refuses. One the scheduler takes lands.
TEST(BoardState, ASynchronisationAskedFromAWrappedBusHandlerIsRefusedUnlessALoadTakesIt) {
    struct request_case {
        const char* what;
        board_timer_fn callback;
        int32_t param;
        bool taken;
    };
    const request_case cases[] = {
        {"a null callback", nullptr, 2, false},
        {"a callback never added", &wrapped_bus::other, 2, false},
        {"a parameter its check refuses", &wrapped_bus::landed, 3, false},
        {"an added callback with a parameter it takes", &wrapped_bus::landed, 4, true},
    };
    // Saved and loaded after every slice, up to 30 ms or 1000 slices (those a taken request
    // ends come every few cycles).
    const board_time end = board_time::from_cycles(600'000, board::maincpu_clock);
    for (const request_case& c : cases) {
        SCOPED_TRACE(c.what);
        wrapped_bus w, plain_bus;
        w.callback = c.callback;
        w.param = c.param;
        auto b = w.make(true);
        auto plain = plain_bus.make(false);
        wrapped_bus fresh_bus;
        auto fresh = fresh_bus.make(false);  // each load takes the whole state
        for (int slice = 0; slice < 1000 && b->scheduler.base_time() < end; ++slice) {
            b->timeslice();
            state_writer out;
            ASSERT_TRUE(b->save_state(out));
            ASSERT_TRUE(fresh->load_state(out.buffer.data(), out.buffer.size())) << "after slice " << slice;
            if (!c.taken) {
                plain->timeslice();
                ASSERT_TRUE(out.buffer == state_of(*plain)) << "after slice " << slice;
            }
        }
        EXPECT_GT(w.asked, 100);
        EXPECT_EQ(w.taken > 0, c.taken);
        for (const int32_t param : w.handed) EXPECT_TRUE(wrapped_bus::even(param)) << param;
        EXPECT_EQ(w.handed.empty(), !c.taken);
    }
}

// An embedder's own device on the board's scheduler. A start rebuilds the scheduler, so
// the device is not the board's until it is added again: its line changes wait on it,
// every state the board saves loads into a board set up as it then is, and adding it again
// takes it, changes and all.
TEST(BoardState, AnEmbeddersDeviceIsNoLongerTheBoardsAfterAStartUntilAddedAgain) {
    struct own_core {
        int32_t icount = 0;
        std::vector<int32_t> lines;
        static void run(void* self) { static_cast<own_core*>(self)->icount = 0; }
        static void set_input(void* self, int32_t line, int32_t) {
            static_cast<own_core*>(self)->lines.push_back(line);
        }
        static void reset(void*) {}
    };
    const auto add = [](board& b, own_core& core, exec_device& device) {
        device.clock = 1'000'000;
        device.icount = &core.icount;
        device.context = &core;
        device.run = &own_core::run;
        device.set_input = &own_core::set_input;
        device.reset = &own_core::reset;
        return b.scheduler.add_device(device);
    };
    const auto loads = [&](const std::vector<uint8_t>& state, bool with_device) {
        own_core core;
        exec_device device;
        auto fresh = demo_board();
        if (with_device) {
            EXPECT_TRUE(add(*fresh, core, device));
        }
        return fresh->load_state(state.data(), state.size());
    };
    own_core core;
    exec_device device;
    auto b = demo_board();
    ASSERT_TRUE(add(*b, core, device));
    b->run_until(board_time{0, 300'000'000'000'000});
    ASSERT_TRUE(b->start());

    for (int32_t line = 0; line < exec_device::max_events; ++line)
        EXPECT_TRUE(device.set_input_line(line, exec_device::line_assert));
    EXPECT_FALSE(device.set_input_line(20, exec_device::line_assert)) << "past its queue's room";
    b->run_until(board_time{0, 100'000'000'000'000});
    device.apply_events();
    EXPECT_TRUE(core.lines.empty());
    EXPECT_EQ(device.scheduler, nullptr) << "released by the scheduler it was added to";
    EXPECT_TRUE(loads(state_of(*b), false));

    ASSERT_TRUE(add(*b, core, device)) << "added again";
    EXPECT_EQ(device.cycles_run, 0u);
    EXPECT_TRUE(device.set_input_line(20, exec_device::line_assert));
    const std::vector<uint8_t> pending = state_of(*b);
    EXPECT_TRUE(loads(pending, true));
    b->timeslice();
    EXPECT_EQ(core.lines.size(), size_t(exec_device::max_events + 1));
    EXPECT_TRUE(loads(state_of(*b), true));
}

// ---- any number of boards ----

// A board run for `frames` sixtieths of a second, the stress pokes before each frame when
// `poked`, saved and loaded into a fresh board (the old one dropped) every `reload_every`
// frames: its state at the end.
std::vector<uint8_t> run_alone(const std::function<std::unique_ptr<board>()>& make, int frames, bool poked,
                               int reload_every) {
    auto b = make();
    for (int frame = 0; frame < frames; ++frame) {
        if (poked) stress_pokes(*b, frame);
        if (reload_every && frame % reload_every == reload_every - 1) {
            const std::vector<uint8_t> saved = state_of(*b);
            b = make();
            if (!b->load_state(saved.data(), saved.size())) return {};
        }
        b->run_until(board_time::from_cycles(frame + 1, 60));
    }
    return state_of(*b);
}

// Two boards on two threads, each made, run, saved, loaded and dropped on its own thread,
// end exactly as each does run alone: no board reaches another's memory or scheduler.
TEST(BoardThreads, TwoBoardsOnTwoThreadsEachEndAsABoardRunAlone) {
    constexpr int frames = 180;  // 3 emulated seconds
    const std::vector<uint8_t> demo_alone = run_alone(demo_board, frames, false, 0);
    const std::vector<uint8_t> stress_alone = run_alone(stress_board, frames, true, 0);
    ASSERT_FALSE(demo_alone.empty());
    for (int reload_every : {0, 7}) {
        SCOPED_TRACE("reloaded every " + std::to_string(reload_every) + " frames");
        std::vector<uint8_t> demo_result, stress_result, demo_again;
        std::thread demo([&] { demo_result = run_alone(demo_board, frames, false, reload_every); });
        std::thread stress([&] { stress_result = run_alone(stress_board, frames, true, reload_every); });
        std::thread second_demo([&] { demo_again = run_alone(demo_board, frames, false, reload_every); });
        demo.join();
        stress.join();
        second_demo.join();
        EXPECT_TRUE(demo_result == demo_alone);
        EXPECT_TRUE(demo_again == demo_alone);
        EXPECT_TRUE(stress_result == stress_alone);
    }
}

// Two boards alive in one thread, run in alternate frames, with a third made, run and
// dropped between them now and then: each ends as it does alone.
TEST(BoardThreads, InterleavedBoardsInOneThreadEachEndAsAlone) {
    constexpr int frames = 60;
    auto demo = demo_board();
    auto stress = stress_board();
    for (int frame = 0; frame < frames; ++frame) {
        demo->run_until(board_time::from_cycles(frame + 1, 60));
        if (frame % 10 == 5) {
            auto third = stress_board();
            for (int i = 0; i < 50; ++i) {
                stress_pokes(*third, 1000 + i);
                third->timeslice();
            }
        }
        stress_pokes(*stress, frame);
        stress->run_until(board_time::from_cycles(frame + 1, 60));
    }
    EXPECT_TRUE(state_of(*demo) == run_alone(demo_board, frames, false, 0));
    EXPECT_TRUE(state_of(*stress) == run_alone(stress_board, frames, true, 0));
}

}  // namespace

}  // namespace arcade_runtime
