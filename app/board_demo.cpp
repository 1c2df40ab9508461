// Runs the whole board on the bundled 68000 program: it installs the sound CPU's program,
// releases the sound CPU and trades the bytes of a message with it through the sound
// latches. Prints what came back and how fast the board ran against real time.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "board/board.h"

extern const uint8_t main_program_image[];
extern const size_t main_program_image_size;

namespace {

constexpr uint32_t message_address = 0x100;       // where the program keeps its message
constexpr uint16_t answer_count_address = 0x100;  // the sound CPU program's 32-bit answer count

uint8_t main_byte(board& b, uint32_t address) {
    const uint16_t word = b.read_main(address & ~1u, 0xFFFF);
    return (address & 1) ? uint8_t(word) : uint8_t(word >> 8);
}

std::string main_string(board& b, uint32_t address, size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += char(main_byte(b, address + uint32_t(i)));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    // Emulated seconds for the speed run (the first argument, default 10).
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(seconds > 0 && seconds < 1e6)) {
        std::fprintf(stderr, "usage: board_demo [emulated seconds]\n");
        return 1;
    }
    auto b = std::make_unique<board>();
    if (!b->load_program(main_program_image, main_program_image_size)) {
        std::fprintf(stderr, "board_demo: the program does not fit the ROM region\n");
        return 1;
    }
    b->start();

    size_t length = 0;
    while (main_byte(*b, message_address + uint32_t(length)) != 0) ++length;
    const std::string sent = main_string(*b, message_address, length);

    // One round of the whole message first (it takes about 1 ms), to show what came back.
    b->run_until(board_time::from_cycles(100'000, board::maincpu_clock));
    const std::string answered = main_string(*b, board::work_ram_base, length);

    const board_time emulated_start = b->scheduler.base_time();
    const int64_t whole = int64_t(seconds);
    const board_time span(whole, int64_t((seconds - double(whole)) * 1e18));
    const auto host_start = std::chrono::steady_clock::now();
    b->run_until(emulated_start + span);
    const double host = std::chrono::duration<double>(std::chrono::steady_clock::now() - host_start).count();
    const board_time ran = b->scheduler.base_time() - emulated_start;
    const double emulated = double(ran.seconds) + double(ran.attoseconds) * 1e-18;

    uint32_t answers = 0;
    for (int i = 3; i >= 0; --i) answers = answers << 8 | b->sound_ram[answer_count_address + i];
    std::printf("sent through sound latch 1:     \"%s\"\n", sent.c_str());
    std::printf("answered through sound latch 2: \"%s\"\n", answered.c_str());
    std::printf("bytes the sound CPU answered:   %u in %.3f s emulated\n", answers,
                emulated + 100'000.0 / board::maincpu_clock);
    std::printf("whole board: %.3f s emulated in %.3f s = %.1fx real time\n", emulated, host,
                emulated / host);
    // The sound CPU's program answers letters in lower case.
    std::string expected = sent;
    for (char& c : expected) c = (c >= 'A' && c <= 'Z') ? char(c | 0x20) : c;
    if (answered != expected || answers == 0) {
        std::fprintf(stderr, "board_demo: expected \"%s\" back\n", expected.c_str());
        return 1;
    }
    return 0;
}
