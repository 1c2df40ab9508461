// The small 68000 and Z80 programs and the board set-up the board's tests share.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "arcade_runtime/common/state_io.h"
#include "board.h"

namespace arcade_runtime::board_test_programs {

inline constexpr uint32_t latch_low[3] = {board::sound_latch_address[0] + 1, board::sound_latch_address[1] + 1,
                                          board::sound_latch_address[2] + 1};
inline constexpr uint32_t program_start = 0x400;

// ---- 68000 programs: MOVE.B only ----

struct program68k {
    std::vector<uint16_t> words;

    program68k() {
        // Reset vectors: SSP at the top of work RAM, PC at the program.
        words.assign(program_start / 2, 0);
        words[0] = uint16_t((board::work_ram_base + board::work_ram_size) >> 16);
        words[3] = uint16_t(program_start);
    }
    void put_long(uint32_t v) {
        words.push_back(uint16_t(v >> 16));
        words.push_back(uint16_t(v));
    }
    program68k& move_b_imm(uint8_t value, uint32_t to) {  // move.b #value,(to).l
        words.push_back(0x13FC);
        words.push_back(value);
        put_long(to);
        return *this;
    }
    program68k& move_b_abs(uint32_t from, uint32_t to) {  // move.b (from).l,(to).l
        words.push_back(0x13F9);
        put_long(from);
        put_long(to);
        return *this;
    }
    // The program ends in STOP #$2700, so the 68000 idles once it is through.
    std::vector<uint8_t> image() const {
        std::vector<uint8_t> bytes;
        std::vector<uint16_t> all = words;
        all.push_back(0x4E72);
        all.push_back(0x2700);
        for (uint16_t w : all) {
            bytes.push_back(uint8_t(w >> 8));
            bytes.push_back(uint8_t(w));
        }
        return bytes;
    }
};

// ---- Z80 programs ----

// Idles; each NMI counts itself at 0x1100, keeps latch 1 at 0x1101 and answers it plus one
// through latch 2.
inline std::vector<uint8_t> z80_answerer() {
    std::vector<uint8_t> p(0x80, 0);
    const uint8_t main[] = {0x31, 0x00, 0xF0,  // ld sp,0xF000
                            0x18, 0xFE};       // jr $
    const uint8_t nmi[] = {0xF5,               // push af
                           0xC5,               // push bc
                           0x01, 0x00, 0x82,   // ld bc,0x8200
                           0xED, 0x78,         // in a,(c)
                           0x32, 0x01, 0x11,   // ld (0x1101),a
                           0x3C,               // inc a
                           0x06, 0x84,         // ld b,0x84
                           0xED, 0x79,         // out (c),a
                           0x21, 0x00, 0x11,   // ld hl,0x1100
                           0x34,               // inc (hl)
                           0xC1,               // pop bc
                           0xF1,               // pop af
                           0xED, 0x45};        // retn
    std::copy(std::begin(main), std::end(main), p.begin());
    std::copy(std::begin(nmi), std::end(nmi), p.begin() + 0x66);
    return p;
}

// Counts at 0x1000 for ever.
inline std::vector<uint8_t> z80_counter() {
    return {0x3A, 0x00, 0x10,  // loop: ld a,(0x1000)
            0x3C,              // inc a
            0x32, 0x00, 0x10,  // ld (0x1000),a
            0x18, 0xF7};       // jr loop
}

// ---- boards ----

inline std::unique_ptr<board> make_board(const program68k& program, const std::vector<uint8_t>& z80) {
    auto b = std::make_unique<board>();
    const std::vector<uint8_t> image = program.image();
    EXPECT_TRUE(b->load_program(image.data(), image.size()));
    EXPECT_TRUE(b->start());
    std::copy(z80.begin(), z80.end(), b->sound_ram);
    return b;
}

// Releases the sound CPU from outside any run: the write lands in an empty slice.
inline void release_soundcpu(board& b) {
    b.write_main(board::sound_control_address, board::sound_release, 0xFFFF);
    b.timeslice();
}

// What the board saves now; a save between slices is never refused.
inline std::vector<uint8_t> state_of(const board& b) {
    state_writer out;
    EXPECT_TRUE(b.save_state(out)) << "a save between slices is refused";
    return out.buffer;
}

// A periodic timer that does nothing but end slices.
inline void chop_slices(board& b, int64_t every_attoseconds) {
    board_timer* timer = b.scheduler.add_timer([](void*, int32_t) {}, nullptr);
    ASSERT_NE(timer, nullptr);
    b.scheduler.adjust(*timer, board_time{0, every_attoseconds}, 0, board_time{0, every_attoseconds});
}

}  // namespace arcade_runtime::board_test_programs
