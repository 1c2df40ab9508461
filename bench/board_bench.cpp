// The whole board against the 68000 alone, on the bundled latch-exchange program: the board
// run (both CPUs, the scheduler, the memory map and the latches) and the bare core on a flat
// RAM bus running the same code. Both report emulated time per host second (x real time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "arcade_runtime/board/board.h"

using arcade_runtime::board;
using arcade_runtime::board_time;
using arcade_runtime::m68000_bus_t;
using arcade_runtime::m68000_device;

extern const uint8_t main_program_image[];
extern const size_t main_program_image_size;

namespace {

constexpr double maincpu_hz = board::maincpu_clock;

// Host seconds since `start`, for the real-time multiples: a counter flagged as a rate would do
// the division too, but would print the multiple as a rate per second.
double host_seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_whole_board(benchmark::State& state) {
    auto b = std::make_unique<board>();
    b->load_program(main_program_image, main_program_image_size);
    b->start();
    // Past the copy and the release: the steady exchange.
    b->run_until(board_time::from_cycles(100'000, board::maincpu_clock));
    const board_time step = board_time::from_cycles(20'000'000 / 100, board::maincpu_clock);  // 10 ms
    const board_time start = b->scheduler.base_time();
    const uint64_t z80_start = b->soundcpu_exec.cycles_run;
    board_time until = start;
    const auto host_start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        until += step;
        b->run_until(until);
    }
    const board_time ran = b->scheduler.base_time() - start;
    const double emulated = double(ran.seconds) + double(ran.attoseconds) * 1e-18;
    // Emulated seconds per host second: a ratio, so shown without the rate's "/s".
    state.counters["x_real_time"] = emulated / host_seconds(host_start);
    state.counters["z80_cycles/s"] =
        benchmark::Counter(double(b->soundcpu_exec.cycles_run - z80_start), benchmark::Counter::kIsRate);
}

// The same board stepped one timeslice at a time, as a debugger or a host that interleaves
// devices of its own steps it: every call is a public entry, so this is where checks made
// after each call would show.
void BM_board_by_timeslice(benchmark::State& state) {
    auto b = std::make_unique<board>();
    b->load_program(main_program_image, main_program_image_size);
    b->start();
    b->run_until(board_time::from_cycles(100'000, board::maincpu_clock));
    const board_time start = b->scheduler.base_time();
    const auto host_start = std::chrono::steady_clock::now();
    for (auto _ : state) b->timeslice();
    const board_time ran = b->scheduler.base_time() - start;
    state.counters["x_real_time"] =
        (double(ran.seconds) + double(ran.attoseconds) * 1e-18) / host_seconds(host_start);
}

// The same image on a flat bus: latches and the sound control word are plain memory there,
// so the code runs the same instructions without the board around it.
struct flat_bus {
    std::vector<uint8_t> ram = std::vector<uint8_t>(1u << 24, 0);
    m68000_bus_t record{&read16, &write16, this};

    static uint16_t read16(void* user, uint32_t address, uint16_t) {
        auto& self = *static_cast<flat_bus*>(user);
        if (address & 0x1000000) return 0xFFFF;
        return uint16_t(self.ram[address] << 8 | self.ram[address + 1]);
    }
    static void write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
        auto& self = *static_cast<flat_bus*>(user);
        if (mem_mask & 0xFF00) self.ram[address] = uint8_t(data >> 8);
        if (mem_mask & 0x00FF) self.ram[address + 1] = uint8_t(data);
    }
};

void BM_m68000_alone(benchmark::State& state) {
    auto bus = std::make_unique<flat_bus>();
    std::memcpy(bus->ram.data(), main_program_image, main_program_image_size);
    auto cpu = std::make_unique<m68000_device>();
    cpu->set_bus(bus->record);
    cpu->reset();
    constexpr int32_t slice = 200'000;  // 10 ms
    int64_t cycles = 0;
    const auto host_start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        cpu->icount = slice;
        cpu->run();
        cycles += slice;
    }
    state.counters["x_real_time"] = double(cycles) / maincpu_hz / host_seconds(host_start);
}

}  // namespace

BENCHMARK(BM_whole_board)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_board_by_timeslice);
BENCHMARK(BM_m68000_alone)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
