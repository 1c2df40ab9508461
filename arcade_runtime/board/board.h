// The board: both CPUs, the sound chip, the memories and the scheduler that runs them
// together, the 68000 address map, the sound CPU's memory and port map, and the board state.
//
// The cores reach their board only through the thunks below, which take it from the bus
// records' user pointer and the exec records' context: any number of boards can live and run
// side by side, each on one thread at a time. A board is large (the memories are inside it):
// make it on the heap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "arcade_runtime/common/export.h"
#include "arcade_runtime/common/state_io.h"
#include "arcade_runtime/cpu/m68000/m68000.h"
#include "arcade_runtime/cpu/z80/z80.h"
#include "scheduler.h"
#include "sound_chip.h"

namespace arcade_runtime {

class ARCADE_RUNTIME_API board {
  public:
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t maincpu_clock = 20'000'000;
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t soundcpu_clock = 8'467'200;

    // ---- the 68000 address map (24-bit; one table, board.cpp) ----
    enum class region : uint8_t { unmapped, program_rom, work_ram, sound_io, sound_ram_window };
    struct map_entry {
        uint32_t start, end;  // inclusive
        region kind;
        const char* what;
    };
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t program_rom_base = 0x000000, program_rom_size = 0x80000;
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t work_ram_base = 0x800000, work_ram_size = 0x20000;
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t sound_io_base = 0x900000;
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t sound_control_address = 0x900000;
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t sound_latch_address[3] = {0x900002, 0x900004, 0x900006};
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t sound_ram_window_base = 0xA00000, sound_ram_size = 0x10000;
    // What of an outside caller's address the map sees: the 24 bus bits. CPU space (the
    // interrupt acknowledge) is the 68000's own and is not reachable from outside.
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t address_mask = 0xFFFFFF;
    ARCADE_RUNTIME_LOCAL static constexpr map_entry main_map[] = {
        {program_rom_base, program_rom_base + program_rom_size - 1, region::program_rom,
         "program ROM: the loaded image, reset vectors (SSP, PC) at 0; writes ignored"},
        {work_ram_base, work_ram_base + work_ram_size - 1, region::work_ram, "work RAM, 128 KiB"},
        {sound_io_base, sound_io_base + 7, region::sound_io,
         "sound control word at +0, sound latches 1-3 at +2, +4, +6 (the low byte: odd address)"},
        {sound_ram_window_base, sound_ram_window_base + sound_ram_size - 1, region::sound_ram_window,
         "the sound CPU's 64 KiB RAM: Z80 byte n at 68000 byte address base + n"},
    };
    // The control-word value that releases the sound CPU; any other holds it.
    ARCADE_RUNTIME_LOCAL static constexpr uint16_t sound_release = 0x5050;

    // Every interrupt acknowledge is answered with an autovector: the read returns 0xFFFF
    // (a high byte not 0), so the core takes vector 24 + level. The read ends on an E-clock
    // period (10 cycles) counted from power-on; the wait is charged to icount.
    ARCADE_RUNTIME_LOCAL static constexpr int32_t e_clock_divider = 10;
    ARCADE_RUNTIME_LOCAL static constexpr uint16_t autovector_answer = 0xFFFF;

    // ---- the board state ----
    ARCADE_RUNTIME_LOCAL static constexpr char state_magic[4] = {'R', 'Z', 'S', 'T'};
    // 2: the scheduler block holds the pending synchronisations.
    // 3: the outside writes marked apart from the pending synchronisations.
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t state_format = 3;
    // Changes whenever a block's layout changes. Written for the frontend's use; a load does
    // not check it (nor the version index): the fingerprint and the blocks' own checks do.
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t state_build_identity = 0x00010004;

    board();
    ~board();
    board(const board&) = delete;
    board& operator=(const board&) = delete;

    // Copies the program image into the ROM region (the part past its size reads 0) and
    // takes its CRC-32 as the ROM fingerprint. False, and nothing changed, when it does not fit.
    bool load_program(const uint8_t* image, size_t size);

    // Power-on, reset: set-up then device reset. Set-up rebuilds the scheduler and the reset
    // reaches both CPUs, so from a callback or a bus handler (inside a timeslice) all three
    // refuse: false, nothing changed.
    bool start();
    bool setup();
    bool reset_devices();

    // Runs scheduler timeslices; from a callback, nothing (the slice in progress goes on).
    void timeslice();
    void run_until(board_time until);

    // The board state: the scheduler with whatever is pending between two slices, both CPUs,
    // the sound chip, the latches and the memories. It leaves out the program ROM, which the
    // loading board must hold already (the load checks its fingerprint). A state is taken
    // between slices only: from a timer or synchronisation callback the save writes nothing
    // and returns false. What a save writes is checked as a load checks it: true, a state the
    // board's load takes; otherwise (a CPU left in a state no board run leaves, say, by a host
    // writing its fields) it writes nothing and returns false.
    bool save_state(state_writer& out) const;
    // Takes the block at the reader's position, or none of it: false, the board as it was and
    // the reader marked failed, on any fault. Every block is checked before any is taken.
    // From a callback the load is refused the same way. A load needs the board made ready as
    // the saving one was: the same program image loaded (load_program) and start() called,
    // which hands both CPUs to the scheduler; a board holding only its program refuses every
    // state.
    bool load_state(state_reader& in);
    // The same, for a payload that must be exactly one block.
    bool load_state(const void* payload, size_t size);

    // ---- 68000 side ----
    // The memory map as an outside caller (a debugger, a test) sees it between slices: the
    // 24-bit bus address, an odd address acting on the word it is part of. Neither touches
    // a CPU's budget or retry state.
    uint16_t read_main(uint32_t address, uint16_t mem_mask);
    void write_main(uint32_t address, uint16_t data, uint16_t mem_mask);
    static uint16_t maincpu_read16(void* user, uint32_t address, uint16_t mem_mask);
    static void maincpu_write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask);
    static void maincpu_run(void* context);
    static void maincpu_set_input(void* context, int32_t line, int32_t level);
    static void maincpu_reset(void* context);

    // ---- sound CPU side ----
    static void soundcpu_run(void* context);
    static void soundcpu_set_input(void* context, int32_t line, int32_t level);
    static void soundcpu_reset(void* context);
    static uint8_t z80_read8(void* user, uint16_t address);
    static void z80_write8(void* user, uint16_t address, uint8_t value);
    static uint8_t z80_in8(void* user, uint16_t port);
    static void z80_out8(void* user, uint16_t port, uint8_t value);

    // ---- devices and memories ----
    // What a handler may do with the CPU it runs on, and with its count, is in that CPU's
    // header (m68000.h, z80.h), and what it may ask of the scheduler in scheduler.h: the board
    // adds no rule of its own to those lists. A handler reaches the other CPU between its runs.
    // The sound CPU's debt is carried whole as time by the scheduler, which bounds the count it
    // reads (see board_scheduler::time), so that every state saved afterwards loads.
    // A caller changes a CPU's inputs through its exec record, between slices or from a
    // callback: maincpu_exec's lines 1-7 are the 68000's interrupt levels (answered with
    // autovectors); soundcpu_exec's are the Z80's (z80_core::irq_line, z80_core::nmi_line),
    // and on both exec_device::halt_line holds the CPU and exec_device::reset_line resets it
    // when it is let go. Latch and control-word writes and line changes land in the order
    // made between slices; inside a callback a line change is an event of the CPU, applied
    // when it next runs, so one made after a latch write can land before the write. No latch
    // or control-word write is dropped, from either CPU or from outside: past the scheduler's
    // set of pending synchronisations (a handler that raises the count after each write may
    // fill it in one run) they wait in its queue that grows, and land in the order made.
    board_scheduler scheduler;
    m68000_device maincpu;
    exec_device maincpu_exec;
    z80_core soundcpu;
    exec_device soundcpu_exec;
    sound_chip sound;

    uint16_t program_rom[program_rom_size / 2] = {};  // host-order words
    uint16_t work_ram[work_ram_size / 2] = {};        // host-order words
    uint8_t sound_ram[sound_ram_size] = {};
    uint8_t sound_latch[3] = {};  // as the sound CPU reads them; a write lands when it synchronises
    uint16_t sound_control = 0;

    uint32_t rom_fingerprint = 0;
    uint32_t version_index = 0;

  private:
    // Built from main_map, by address bits 16-24 (bit 24: CPU space). ROM reads and work
    // RAM reads and writes take a compare of their own before it.
    region page_kind_[512] = {};

    uint16_t read_bus(uint32_t address);
    void write_bus(uint32_t address, uint16_t data, uint16_t mem_mask);
    uint16_t read_region(uint32_t address);

    // Where the libraries are built with ARCADE_RUNTIME_CHECK_STATES and assertions, run after
    // every public call: between slices, the board's state saves (and so loads).
    void check_state() const;
    bool load_block(state_reader& in, bool whole);
    void write_devices(state_writer& out) const;
    bool read_front(state_reader& in, board_scheduler::saved_state& scheduler_block, bool whole) const;
    size_t devices_state_size() const;
    mutable size_t devices_state_size_ = 0;
    bool devices_pass(state_reader in) const;
    void take_devices(state_reader& in, const board_scheduler::saved_state& scheduler_block);
    uint16_t acknowledge_interrupt(uint32_t address);
    void write_sound_io(uint32_t offset, uint16_t data, uint16_t mem_mask);
    static void latch_landed(void* context, int32_t param);
    static bool valid_latch_param(int32_t param);
    static void control_landed(void* context, int32_t param);
    static void sound_irq_changed(void* context, bool raised);
};

}  // namespace arcade_runtime
