// A host with a global `sound_chip` and a global `board` of its own links the runtime's board,
// and each class runs its own code: the runtime's board and chip are built, started and reset by
// the runtime, the host's by the host.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "arcade_runtime/board/board.h"
#include "own_classes.h"

namespace {

int failures = 0;

void expect_eq(const char* what, uint64_t got, uint64_t want) {
    if (got == want) return;
    std::fprintf(stderr, "own_classes_host: %s: got 0x%llx, want 0x%llx\n", what, (unsigned long long)got,
                 (unsigned long long)want);
    ++failures;
}

}  // namespace

int main() {
    sound_chip own;
    own.reset();

    ::board frontend;
    expect_eq("host board title", frontend.title[0] == 't', 1);

    auto b = std::make_unique<arcade_runtime::board>();
    // The board's chip, as the runtime's own constructor leaves it.
    for (int r = 0; r < arcade_runtime::sound_chip::register_count; ++r)
        expect_eq("board chip register", b->sound.registers[r], 0);
    expect_eq("board chip select", b->sound.select, 0);
    expect_eq("board chip interrupt", b->sound.interrupt(), 0);

    // SSP at the top of work RAM, PC 8: moveq #0,d0; addq.l #1,d0; bra.s the addq.
    const std::vector<uint8_t> image = {0x00, 0x82, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0x08, 0x70, 0x00, 0x52, 0x80, 0x60, 0xFC};
    expect_eq("program loaded", b->load_program(image.data(), image.size()), 1);
    b->start();
    b->sound.write(1, 0x21);
    b->sound.write(2, 0x34);
    b->sound.write(3, 0x12);
    expect_eq("board chip register 0x21", b->sound.registers[0x21], 0x1234);
    expect_eq("board chip reads back its low byte", b->sound.read(2), 0x34);
    const uint32_t clock = arcade_runtime::board::maincpu_clock;
    b->run_until(arcade_runtime::board_time::from_cycles(clock / 1000, clock));
    expect_eq("68000 counts in D0", b->maincpu.regs[0] > 1000, 1);

    // The board's reset resets its own chip, and the host's chip is left as the host had it.
    expect_eq("the runtime's board restarts", b->start(), 1);
    expect_eq("board chip register 0x21 after the board's reset", b->sound.registers[0x21], 0);
    expect_eq("host chip resets", own.resets, 1);
    expect_eq("host chip volume", own.volume, 0x1111);
    expect_eq("host chip voice 1", own.voices[1], 0xBEEF);
    own.reset();
    expect_eq("host chip resets after its own reset", own.resets, 2);
    expect_eq("board chip register 0x21 after the host's reset", b->sound.registers[0x21], 0);

    expect_eq("the host's board starts by its own code", frontend.start(), 0);
    expect_eq("host board starts", frontend.starts, 1);
    b.reset();
    expect_eq("host board outlives the runtime's", frontend.title[0] == 't', 1);

    if (failures) return 1;
    std::printf(
        "own_classes_host: the runtime's board and chip and the host's each kept to their own code\n");
    return 0;
}
