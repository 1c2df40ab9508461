// Runs the whole board on the bundled 68000 program: it installs the sound CPU's program,
// releases the sound CPU and trades the bytes of a message with it through the sound
// latches. Prints what came back and how fast the board ran against real time.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "arcade_runtime/board/board.h"

using arcade_runtime::board;
using arcade_runtime::board_scheduler;
using arcade_runtime::board_time;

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

constexpr double max_seconds = 3600;

int usage() {
    std::fprintf(stderr,
                 "usage: board_demo [SECONDS]\n"
                 "  SECONDS: emulated seconds to run, a decimal number from one timeslice (1/60 s, 0.0167)\n"
                 "  to %.0f; 10 when not given\n",
                 max_seconds);
    return 64;
}

// The whole argument as a decimal number, or nothing: digits with an optional fraction and
// exponent (1, 0.5, .5, 2e1); no sign, no hex, no spaces, no infinity or NaN. The form is checked
// here, by the same rule whatever the standard library, and only a number of that form reaches
// the C library's conversion (in the "C" locale this program never leaves).
std::optional<double> parse_seconds(const char* text) {
    const char* p = text;
    const auto digits = [&p] {
        const char* from = p;
        while (*p >= '0' && *p <= '9') ++p;
        return p != from;
    };
    bool mantissa = digits();
    if (*p == '.') {
        ++p;
        mantissa = digits() || mantissa;
    }
    if (!mantissa) return std::nullopt;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!digits()) return std::nullopt;
    }
    if (*p != '\0') return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end != p) return std::nullopt;
    return value;
}

board_time to_board_time(double seconds) {
    const int64_t whole = int64_t(seconds);
    return board_time(whole, int64_t((seconds - double(whole)) * 1e18));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) return usage();
    double seconds = 10.0;
    if (argc == 2) {
        const std::optional<double> parsed = parse_seconds(argv[1]);
        // A span shorter than one timeslice times next to nothing: its speed figure would mean nothing.
        if (!parsed || !(*parsed > 0 && *parsed <= max_seconds) ||
            to_board_time(*parsed) < board_scheduler::timeslice_limit)
            return usage();
        seconds = *parsed;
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
    const board_time span = to_board_time(seconds);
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
