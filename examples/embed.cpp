// Embeds the runtime the way a frontend would: each CPU core on a bus of its own, then the
// whole board with a program image, run, saved and restored (built with EMBED_CORES_ONLY: the
// cores alone). Exits non-zero on any mismatch.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#ifndef EMBED_CORES_ONLY
#include "arcade_runtime/board/board.h"
#endif
#include "arcade_runtime/common/state_io.h"
#include "arcade_runtime/cpu/m68000/m68000.h"
#include "arcade_runtime/cpu/z80/z80.h"
#include "programs.h"

using arcade_runtime::m68000_device;
using arcade_runtime::state_writer;
using arcade_runtime::z80_core;
#ifndef EMBED_CORES_ONLY
using arcade_runtime::board;
using arcade_runtime::board_time;
#endif

namespace {

int failures = 0;

void expect(bool ok, const char* what, uint64_t got, uint64_t want) {
    if (ok) return;
    std::fprintf(stderr, "embed: %s: got 0x%llx, want 0x%llx\n", what, (unsigned long long)got,
                 (unsigned long long)want);
    ++failures;
}
void expect_eq(const char* what, uint64_t got, uint64_t want) { expect(got == want, what, got, want); }

// ---- the 68000 on 64 KiB of RAM ----
struct m68000_ram {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000);

    // The bus hands over word addresses; bit 24 marks CPU space, whose one read is the interrupt
    // acknowledge: its answer is not memory but the vector (see m68000_bus_t).
    static uint16_t read16(void* user, uint32_t address, uint16_t) {
        auto& ram = *static_cast<m68000_ram*>(user);
        if (address & 0x1000000) return 0xFFFF;  // a high byte not 0: the autovector, 24 + level
        address &= 0xFFFE;
        return uint16_t(ram.bytes[address] << 8 | ram.bytes[address + 1]);
    }
    static void write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
        auto& ram = *static_cast<m68000_ram*>(user);
        address &= 0xFFFE;
        if (mem_mask & 0xFF00) ram.bytes[address] = uint8_t(data >> 8);
        if (mem_mask & 0x00FF) ram.bytes[address + 1] = uint8_t(data);
    }
};

void run_m68000() {
    auto ram = std::make_unique<m68000_ram>();
    put_words(ram->bytes, 0x0000, {0x0000, 0x8000, 0x0000, 0x0100});  // reset SSP 0x8000, PC 0x100
    put_words(ram->bytes, 0x0100, {
                                      0x7005,          // moveq  #5,d0
                                      0x7207,          // moveq  #7,d1
                                      0xD081,          // add.l  d1,d0
                                      0x2400,          // move.l d0,d2
                                      0x31C0, 0x2000,  // move.w d0,($2000).w
                                      0x60FE,          // bra.s  *
                                  });
    // The device holds its decode table: about 200 KiB, not for the stack.
    auto cpu = std::make_unique<m68000_device>();
    cpu->set_bus({&m68000_ram::read16, &m68000_ram::write16, ram.get()});
    cpu->reset();
    cpu->icount = 1000;  // the reset sequence and the program, then the loop spins
    cpu->run();
    expect_eq("68000 D0 after moveq, moveq, add.l", cpu->regs[0], 12);
    expect_eq("68000 D2 after move.l d0,d2", cpu->regs[2], 12);
    expect_eq("68000 word written to $2000", m68000_ram::read16(ram.get(), 0x2000, 0xFFFF), 12);
    expect_eq("68000 SSP from the reset vector", cpu->regs[16], 0x8000);
}

// ---- the Z80 on 64 KiB of RAM ----
struct z80_ram {
    uint8_t bytes[0x10000] = {};
    static uint8_t read8(void* user, uint16_t address) { return static_cast<z80_ram*>(user)->bytes[address]; }
    static void write8(void* user, uint16_t address, uint8_t value) {
        static_cast<z80_ram*>(user)->bytes[address] = value;
    }
};

void run_z80() {
    auto ram = std::make_unique<z80_ram>();
    const uint8_t program[] = {
        0x3E, 0x05,        // ld a,5          7 T-states
        0xC6, 0x07,        // add a,7         7
        0x32, 0x00, 0x80,  // ld (0x8000),a  13
        0x47,              // ld b,a          4
        0x76,              // halt            4
    };
    std::copy(std::begin(program), std::end(program), ram->bytes);
    z80_core core;
    core.start();  // power-on: a new core has every register at 0
    core.bus = {&z80_ram::read8, &z80_ram::write8, nullptr, nullptr, ram.get()};
    // Slices of 3 T-states, shorter than any instruction: each run ends past its budget, and the
    // next budget is added to what is left (a negative count), so no cycle is lost or counted twice.
    // With the debt kept in `icount`, the core runs only while there is budget: a run always makes
    // one pass, so one entered at 0 or below would only deepen the debt.
    int64_t given = 0;
    for (int slice = 0; slice < 100 && !core.halted; ++slice) {
        core.icount += 3;
        given += 3;
        if (core.icount > 0) core.execute();
    }
    expect_eq("Z80 halted", core.halted, 1);
    expect_eq("Z80 A after ld a,5 and add a,7", core.A(), 12);
    expect_eq("Z80 B after ld b,a", core.B(), 12);
    expect_eq("Z80 byte written to 0x8000", ram->bytes[0x8000], 12);
    expect_eq("Z80 T-states up to and with the halt", uint64_t(given - core.icount), 35);
}

#ifndef EMBED_CORES_ONLY
// ---- the board ----
uint32_t main_long(board& b, uint32_t address) {
    return uint32_t(b.read_main(address, 0xFFFF)) << 16 | b.read_main(address + 2, 0xFFFF);
}

void run_board() {
    const std::vector<uint8_t> image = counting_program();
    auto b = std::make_unique<board>();
    if (!b->load_program(image.data(), image.size())) {
        std::fprintf(stderr, "embed: the board refused the program image\n");
        ++failures;
        return;
    }
    b->start();
    const board_time ms = board_time::from_cycles(board::maincpu_clock / 1000, board::maincpu_clock);
    b->run_until(b->scheduler.base_time() + ms);
    const uint32_t counted = b->maincpu.regs[0];
    const uint32_t stored = main_long(*b, board::work_ram_base);
    expect(counted > 100, "board: D0 counts up", counted, 100);
    expect(stored == counted || stored + 1 == counted, "board: work RAM holds the count", stored, counted);

    state_writer saved;
    b->save_state(saved);
    const board_time at_save = b->scheduler.base_time();
    b->run_until(at_save + ms);
    const uint32_t later = b->maincpu.regs[0];
    const uint32_t later_stored = main_long(*b, board::work_ram_base);
    expect(later > counted, "board: D0 counts on", later, counted);

    // A cut payload is refused and leaves the board as it was.
    expect(!b->load_state(saved.buffer.data(), saved.buffer.size() / 2), "board: a cut state is refused", 1, 0);
    expect_eq("board: D0 after the refused load", b->maincpu.regs[0], later);

    // Back to the saved moment, and the same millisecond again.
    expect(b->load_state(saved.buffer.data(), saved.buffer.size()), "board: the saved state loads", 0, 1);
    expect_eq("board: D0 after the load", b->maincpu.regs[0], counted);
    expect(b->scheduler.base_time() == at_save, "board: time after the load", 0, 0);
    b->run_until(at_save + ms);
    expect_eq("board: D0 after running again", b->maincpu.regs[0], later);
    expect_eq("board: work RAM after running again", main_long(*b, board::work_ram_base), later_stored);
}
#endif

}  // namespace

int main() {
#ifdef EMBED_CORES_ONLY
    const bool board_too = false;
#else
    const bool board_too = true;
#endif
    run_m68000();
    run_z80();
#ifndef EMBED_CORES_ONLY
    run_board();
#endif
    if (failures) {
        std::fprintf(stderr, "embed: %d mismatches\n", failures);
        return 1;
    }
    std::printf("embed: the cores%s ran as expected\n", board_too ? " and the board" : "");
    return 0;
}
