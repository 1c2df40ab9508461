#include "board.h"

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <iterator>
#include <memory>

#include "arcade_runtime/common/scope_exit.h"
#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

namespace {

constexpr int32_t latch_from_main = 1 << 16;

uint32_t z80_acknowledge(void* exec, int32_t line) {
    return static_cast<exec_device*>(exec)->acknowledge(line);
}

// The word at an even byte offset into an array of host-order words: the offset indexes
// the bytes as it stands, with no shift between the address and the access.
uint16_t& word_at(uint16_t* words, uint32_t offset) {
    return *reinterpret_cast<uint16_t*>(reinterpret_cast<char*>(words) + offset);
}

}  // namespace

// The board's bus handlers vouch for what they synchronise (a callback the board added, a
// parameter it built): the scheduler's key lets them skip its checks.
class board_handlers {
  public:
    static board_scheduler::handler_key key() { return {}; }
};

board::board() {
    for (const map_entry& entry : main_map) {
        for (uint32_t page = entry.start >> 16; page <= entry.end >> 16; ++page)
            page_kind_[page] = entry.kind;
    }
}

board::~board() = default;

bool board::load_program(const uint8_t* image, size_t size) {
    if (size > program_rom_size) return false;
    const size_t whole = size / 2;
    for (size_t i = 0; i < whole; ++i) program_rom[i] = uint16_t(image[2 * i] << 8 | image[2 * i + 1]);
    std::fill(std::begin(program_rom) + whole, std::end(program_rom), uint16_t{0});
    if (size & 1) program_rom[whole] = uint16_t(image[size - 1] << 8);
    rom_fingerprint = uint32_t(crc32(crc32(0L, Z_NULL, 0), image, uInt(size)));
    return true;
}

// ---- set-up and reset ----

bool board::start() { return setup() && reset_devices(); }

bool board::setup() {
    // Inside a slice the pass in progress would go on with the rebuilt scheduler.
    if (scheduler.in_slice()) return false;
    // A start can come at any time (the frontend's reset): the scheduler and the devices'
    // records are rebuilt rather than patched.
    std::destroy_at(&scheduler);
    std::construct_at(&scheduler);

    maincpu_exec = exec_device{};
    maincpu_exec.tag = "maincpu";
    maincpu_exec.clock = maincpu_clock;
    maincpu_exec.icount = &maincpu.icount;
    maincpu_exec.context = this;
    maincpu_exec.run = &board::maincpu_run;
    maincpu_exec.set_input = &board::maincpu_set_input;
    maincpu_exec.reset = &board::maincpu_reset;
    m68000_bus_t main_bus;
    main_bus.read16 = &board::maincpu_read16;
    main_bus.write16 = &board::maincpu_write16;
    main_bus.user = this;
    maincpu.set_bus(main_bus);

    soundcpu_exec = exec_device{};
    soundcpu_exec.tag = "soundcpu";
    soundcpu_exec.clock = soundcpu_clock;
    soundcpu_exec.icount = &soundcpu.icount;
    soundcpu_exec.context = this;
    soundcpu_exec.run = &board::soundcpu_run;
    soundcpu_exec.set_input = &board::soundcpu_set_input;
    soundcpu_exec.reset = &board::soundcpu_reset;
    soundcpu.exec = &soundcpu_exec;
    soundcpu.acknowledge = &z80_acknowledge;
    soundcpu.bus = z80_bus_t{};
    soundcpu.bus.read8 = &board::z80_read8;
    soundcpu.bus.write8 = &board::z80_write8;
    soundcpu.bus.in8 = &board::z80_in8;
    soundcpu.bus.out8 = &board::z80_out8;
    soundcpu.bus.user = this;
    soundcpu.start();

    // The 68000 runs first in every slice: a latch write cuts its slice, and the Z80 then
    // runs up to the moment of the write.
    scheduler.add_device(maincpu_exec);
    scheduler.add_device(soundcpu_exec);
    // In this order at every set-up: a pending synchronisation is saved by this index.
    scheduler.add_sync_callback(&board::latch_landed, this, &board::valid_latch_param);
    scheduler.add_sync_callback(&board::control_landed, this);

    sound.irq_changed = &board::sound_irq_changed;
    sound.irq_context = this;
    check_state();
    return true;
}

bool board::reset_devices() {
    if (scheduler.in_slice()) return false;
    maincpu.reset();
    soundcpu.reset();
    for (uint32_t& vector : soundcpu_exec.line_vectors) vector = 0;
    soundcpu_exec.set_input_line(exec_device::halt_line, exec_device::line_hold);
    sound.reset();
    for (uint8_t& latch : sound_latch) latch = 0;
    sound_control = 0;
    check_state();
    return true;
}

// Both check the state they leave, by a return or a throw.
void board::timeslice() {
    const at_scope_exit checked([this] { check_state(); });
    scheduler.timeslice();
}

void board::run_until(board_time until) {
    const at_scope_exit checked([this] { check_state(); });
    scheduler.run_until(until);
}

// ---- 68000 address map ----

// The core's addresses never pass bit 24 and always have bit 0 clear, so its thunks skip
// the mask that keeps any other caller's address inside the page table and on a word.
uint16_t board::maincpu_read16(void* user, uint32_t address, uint16_t) {
    return static_cast<board*>(user)->read_bus(address);
}

void board::maincpu_write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
    static_cast<board*>(user)->write_bus(address, data, mem_mask);
}

// An odd address acts on the word it is part of.
uint16_t board::read_main(uint32_t address, uint16_t) { return read_bus(address & address_mask & ~1u); }

void board::write_main(uint32_t address, uint16_t data, uint16_t mem_mask) {
    write_bus(address & address_mask & ~1u, data, mem_mask);
}

uint16_t board::read_bus(uint32_t address) {
    // Nearly every read is a fetch from the ROM at the bottom of the map, and most of the
    // rest are work RAM: a compare apiece takes them straight to the board's own arrays,
    // with no table load in the address's path.
    if (address - program_rom_base < program_rom_size)
        return word_at(program_rom, address - program_rom_base);
    if (address - work_ram_base < work_ram_size) return word_at(work_ram, address - work_ram_base);
    return read_region(address);
}

uint16_t board::read_region(uint32_t address) {
    if (address & 0x1000000) return acknowledge_interrupt(address);
    switch (page_kind_[address >> 16]) {
        case region::program_rom:
        case region::work_ram:
            break;  // read before the switch: never reached
        case region::sound_ram_window: {
            const uint32_t n = address & 0xFFFE;
            return uint16_t(sound_ram[n] << 8 | sound_ram[n + 1]);
        }
        case region::sound_io: {
            // An odd address reads the word it is part of.
            const uint32_t word = (address - sound_io_base) >> 1;
            if (word == 0) return sound_control;
            if (word <= std::size(sound_latch)) return sound_latch[word - 1];
            return 0;
        }
        case region::unmapped:
            break;
    }
    return 0;
}

void board::write_bus(uint32_t address, uint16_t data, uint16_t mem_mask) {
    if (address - work_ram_base < work_ram_size) {
        uint16_t& word = word_at(work_ram, address - work_ram_base);
        word = uint16_t((word & ~mem_mask) | (data & mem_mask));
        return;
    }
    switch (page_kind_[address >> 16]) {
        case region::sound_ram_window: {
            const uint32_t n = address & 0xFFFE;
            if (mem_mask & 0xFF00) sound_ram[n] = uint8_t(data >> 8);
            if (mem_mask & 0x00FF) sound_ram[n + 1] = uint8_t(data);
            break;
        }
        case region::sound_io:
            write_sound_io(address - sound_io_base, data, mem_mask);
            break;
        case region::work_ram:  // written before the switch: never reached
        case region::program_rom:
        case region::unmapped:
            break;
    }
}

void board::write_sound_io(uint32_t offset, uint16_t data, uint16_t mem_mask) {
    // An odd address writes the word it is part of, under the mask.
    const uint32_t word = offset >> 1;
    if (word == 0) {
        scheduler.synchronize_added(board_handlers::key(), &board::control_landed, this,
                                    int32_t(uint32_t(mem_mask) << 16 | data));
    } else if (word <= std::size(sound_latch) && (mem_mask & 0x00FF)) {
        // The latches are a byte wide, on the low lane; a write to the high lane alone
        // never reaches the sound CPU.
        const int32_t index = int32_t(word - 1);
        scheduler.synchronize_added(board_handlers::key(), &board::latch_landed, this,
                                    latch_from_main | (data & 0xFF) << 8 | index);
    }
}

bool board::valid_latch_param(int32_t param) {
    // latch_from_main, the byte and the latch's index, and nothing else.
    return (param & ~(latch_from_main | 0xFFFF)) == 0 && (param & 0xFF) < int32_t(std::size(sound_latch_address));
}

uint16_t board::acknowledge_interrupt(uint32_t address) {
    // The cycle count since power-on at this read; the core charges the access's own 4
    // cycles after it returns, and the read ends on the E clock's next period boundary.
    const int64_t now = int64_t(maincpu_exec.cycles_run) + (maincpu_exec.budget - maincpu.icount);
    const int32_t wait = int32_t((e_clock_divider - (now + 4) % e_clock_divider) % e_clock_divider);
    if (wait > maincpu.icount) {
        // The wait runs past the budget: the slice ends here and the access is made again
        // at the start of the next one, from where the E clock then stands.
        maincpu.icount = 0;
        maincpu.bus_retry = 1;
        return 0;
    }
    maincpu.icount -= wait;
    // A held line is let go by its acknowledge (the vector the line carries is not used:
    // every answer is an autovector).
    maincpu_exec.acknowledge(int32_t(address >> 1) & 7);
    return autovector_answer;
}

// Latch and control-word writes take effect when their synchronisation fires, after the
// slice the writer cut: by then every CPU has run up to the moment of the write.
void board::latch_landed(void* context, int32_t param) {
    board& b = *static_cast<board*>(context);
    const int index = param & 0xFF;
    b.sound_latch[index] = uint8_t(param >> 8);
    if (index == 0 && (param & latch_from_main)) {
        b.soundcpu_exec.set_input_line(z80_core::nmi_line, exec_device::line_assert);
        b.soundcpu_exec.set_input_line(z80_core::nmi_line, exec_device::line_clear);
    }
}

void board::control_landed(void* context, int32_t param) {
    board& b = *static_cast<board*>(context);
    const uint16_t mask = uint16_t(uint32_t(param) >> 16);
    b.sound_control = uint16_t((b.sound_control & ~mask) | (uint16_t(param) & mask));
    if (b.sound_control == sound_release) {
        // The sound stream would be brought up to date here; this board produces none.
        b.sound.reset();
        b.soundcpu_exec.set_input_line(exec_device::halt_line, exec_device::line_clear);
        b.soundcpu_exec.set_input_line(exec_device::reset_line, exec_device::line_assert);
        b.soundcpu_exec.set_input_line(exec_device::reset_line, exec_device::line_clear);
    } else {
        b.soundcpu_exec.set_input_line(exec_device::halt_line, exec_device::line_hold);
    }
}

void board::sound_irq_changed(void* context, bool raised) {
    static_cast<board*>(context)->soundcpu_exec.set_input_line(z80_core::irq_line,
                                                               raised ? exec_device::line_assert : exec_device::line_clear);
}

// ---- the CPUs' device callbacks ----

void board::maincpu_run(void* context) { static_cast<board*>(context)->maincpu.run(); }

void board::maincpu_set_input(void* context, int32_t line, int32_t level) {
    static_cast<board*>(context)->maincpu.set_interrupt_line(line, level != 0);
}

void board::maincpu_reset(void* context) { static_cast<board*>(context)->maincpu.reset(); }

// A run ends at most a pass below 0, or as deep as a handler left the count: the scheduler
// carries all of it as time.
void board::soundcpu_run(void* context) { static_cast<board*>(context)->soundcpu.execute(); }

void board::soundcpu_set_input(void* context, int32_t line, int32_t level) {
    static_cast<board*>(context)->soundcpu.set_input_line(line, level);
}

void board::soundcpu_reset(void* context) { static_cast<board*>(context)->soundcpu.reset(); }

// ---- sound CPU memory and ports ----

uint8_t board::z80_read8(void* user, uint16_t address) { return static_cast<board*>(user)->sound_ram[address]; }

void board::z80_write8(void* user, uint16_t address, uint8_t value) {
    static_cast<board*>(user)->sound_ram[address] = value;
}

uint8_t board::z80_in8(void* user, uint16_t port) {
    board& b = *static_cast<board*>(user);
    if (port >= 0x8000 && port <= 0x8003) return b.sound.read(port & 3);
    switch (port >> 8) {
        case 0x82:
            return b.sound_latch[0];
        case 0x84:
            return b.sound_latch[1];
        case 0x81:
            return b.sound_latch[2];
        default:
            return 0;
    }
}

void board::z80_out8(void* user, uint16_t port, uint8_t value) {
    board& b = *static_cast<board*>(user);
    if (port >= 0x8000 && port <= 0x8003) {
        b.sound.write(port & 3, value);
        return;
    }
    int32_t index;
    switch (port >> 8) {
        case 0x82:
            index = 0;
            break;
        case 0x84:
            index = 1;
            break;
        case 0x81:
            index = 2;
            break;
        default:
            return;
    }
    b.scheduler.synchronize_added(board_handlers::key(), &board::latch_landed, &b,
                                  int32_t(value) << 8 | index);
}

// ---- board state ----

bool board::save_state(state_writer& out) const {
    if (scheduler.in_slice()) return false;
    const size_t start = out.buffer.size();
    // The memories are nearly all of it; the blocks before them take well under 8 KiB.
    out.buffer.reserve(start + sizeof work_ram + sizeof sound_ram + 8192);
    out.append(state_magic, sizeof state_magic);
    out.write(state_format);
    out.write(state_build_identity);
    out.write(version_index);
    out.write(rom_fingerprint);
    // What is written is checked as a load checks it: a save never reports a state its load
    // refuses, and writes nothing when it would.
    if (scheduler.save_state(out)) {
        write_devices(out);
        state_reader in(out.buffer.data() + start, out.buffer.size() - start);
        board_scheduler::saved_state scheduler_block;
        if (read_front(in, scheduler_block, true) && devices_pass(in)) return true;
    }
    out.buffer.resize(start);
    return false;
}

void board::write_devices(state_writer& out) const {
    maincpu.save_state(out);
    soundcpu.save_state(out);
    sound.save_state(out);
    out.write(work_ram);
    out.write(sound_ram);
    out.write(sound_latch);
    out.write(sound_control);
}

void board::check_state() const {
#if ARCADE_RUNTIME_CHECK_STATES && !defined(NDEBUG)
    if (scheduler.check_skipped(board_handlers::key())) return;
    state_writer out;
    assert(save_state(out) && "every state between slices loads");
#endif
}

bool board::load_state(state_reader& in) { return load_block(in, false); }

bool board::load_state(const void* payload, size_t size) {
    state_reader in(payload, size);
    return load_block(in, true);
}

bool board::load_block(state_reader& in, bool whole) {
    const size_t start = in.position;
    board_scheduler::saved_state scheduler_block;
    // Every block is checked before any is taken, so a refusal has nothing to undo, whatever
    // the board held.
    if (read_front(in, scheduler_block, whole) && devices_pass(in)) {
        take_devices(in, scheduler_block);
        check_state();
        return true;
    }
    return in.refuse(start);
}

bool board::read_front(state_reader& in, board_scheduler::saved_state& scheduler_block, bool whole) const {
    // The header and the scheduler block give the block's one right length, so a short,
    // long or malformed payload is turned away before anything is taken.
    char magic[4];
    uint32_t format = 0, build_identity = 0, version = 0, fingerprint = 0;
    in.read(magic);
    in.read(format);
    in.read(build_identity);
    in.read(version);
    in.read(fingerprint);
    if (in.failed || std::memcmp(magic, state_magic, sizeof magic) != 0 || format != state_format ||
        fingerprint != rom_fingerprint || !scheduler.read_state(in, scheduler_block))
        return false;
    // Both CPUs stay added for the board's life, so each pending synchronisation was made by one
    // that has run up to its time, or at the base, where a CPU's run may begin a fraction of a
    // cycle behind.
    board_time reached = scheduler_block.base;
    for (const auto& device : scheduler_block.devices) {
        if (device.local_time > reached) reached = device.local_time;
    }
    for (int32_t i = 0; i < scheduler_block.armed_count; ++i) {
        if (scheduler_block.armed[i].timer == -1 && scheduler_block.armed[i].expire > reached) return false;
    }
    // So was each outside write, a write or line change a run made past its room among them.
    for (const auto& write : scheduler_block.outside) {
        if (write.expire > reached) return false;
    }
    return whole ? in.remaining() == devices_state_size() : in.remaining() >= devices_state_size();
}

size_t board::devices_state_size() const {
    // The devices' blocks have fixed fields, so their size is found once.
    if (devices_state_size_ == 0) {
        state_writer blocks;
        maincpu.save_state(blocks);
        soundcpu.save_state(blocks);
        sound.save_state(blocks);
        devices_state_size_ =
            blocks.buffer.size() + sizeof work_ram + sizeof sound_ram + sizeof sound_latch + sizeof sound_control;
    }
    return devices_state_size_;
}

// Whether the devices' blocks at the reader's position (a copy: the caller's stays) all load,
// each tried on a copy of its device. The memories after them take any bytes, and
// read_front has found them all there.
bool board::devices_pass(state_reader in) const {
    const auto main_copy = std::make_unique<m68000_device>(maincpu);
    // The board never hands the 68000 a second budget inside a run (the scheduler counts
    // only the one it gave), so a state holding one is not this board's; a count of 0 or below
    // asks for none (a callback may have left one: every run, returned or thrown, ends so).
    if (!main_copy->load_state(in) || main_copy->slice_abort_cycles > 0) return false;
    auto sound_cpu_copy = soundcpu;
    if (!sound_cpu_copy.load_state(in)) return false;
    auto sound_copy = sound;
    return sound_copy.load_state(in);
}

// Takes the blocks devices_pass has passed: each device's load takes the same bytes again.
void board::take_devices(state_reader& in, const board_scheduler::saved_state& scheduler_block) {
    scheduler.take_state(scheduler_block);
    maincpu.load_state(in);
    soundcpu.load_state(in);
    sound.load_state(in);
    in.read(work_ram);
    in.read(sound_ram);
    in.read(sound_latch);
    in.read(sound_control);
}

}  // namespace arcade_runtime
