// The 68000 core against its bus floor: the same bus callbacks driven with no instruction
// logic at all. Both report emulated cycles per host second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "arcade_runtime/cpu/m68000/m68000.h"
#include "bench_bus.h"

using arcade_runtime::m68000_device;
using arcade_runtime::m68000_space_t;

namespace {

constexpr uint32_t code_start = 0x1000;
constexpr uint32_t code_end = 0x100000;

// A mix of moves over registers, memory and immediates whose address registers stay put,
// repeated through 1 MiB of code.
const std::vector<uint16_t> byte_mix = {
    0x1200,          // move.b d0,d1
    0x1410,          // move.b (a0),d2
    0x12C3,          // move.b d3,(a1)+
    0x1221,          // move.b -(a1),d1
    0x183C, 0x0042,  // move.b #$42,d4
    0x1A28, 0x0010,  // move.b 16(a0),d5
    0x1168, 0x0002, 0x0004,  // move.b 2(a0),4(a0)
    0x13C6, 0x0010, 0x0200,  // move.b d6,$100200
    0x1E39, 0x0010, 0x0200,  // move.b $100200,d7
};

const std::vector<uint16_t> word_mix = {
    0x3200,          // move.w d0,d1
    0x3410,          // move.w (a0),d2
    0x32C3,          // move.w d3,(a1)+
    0x3221,          // move.w -(a1),d1
    0x383C, 0x1234,  // move.w #$1234,d4
    0x3A28, 0x0010,  // move.w 16(a0),d5
    0x3168, 0x0002, 0x0004,  // move.w 2(a0),4(a0)
    0x33C6, 0x0010, 0x0200,  // move.w d6,$100200
    0x3E39, 0x0010, 0x0200,  // move.w $100200,d7
    0x3448,          // movea.w a0,a2
};

const std::vector<uint16_t> long_mix = {
    0x2200,          // move.l d0,d1
    0x2410,          // move.l (a0),d2
    0x22C3,          // move.l d3,(a1)+
    0x2221,          // move.l -(a1),d1
    0x283C, 0x1234, 0x5678,  // move.l #$12345678,d4
    0x2A28, 0x0010,  // move.l 16(a0),d5
    0x2168, 0x0002, 0x0004,  // move.l 2(a0),4(a0)
    0x23C6, 0x0010, 0x0200,  // move.l d6,$100200
    0x2E39, 0x0010, 0x0200,  // move.l $100200,d7
    0x2448,          // movea.l a0,a2
};

const std::vector<uint16_t> register_moves = {0x1200};

// The block repeated through the code region, then a branch back to its start: 1 MiB of
// straight-line code per lap, so the one branch costs nothing measurable.
void load_program(bench_bus& bus, const std::vector<uint16_t>& block) {
    constexpr uint32_t jmp_size = 6;  // jmp abs.l
    uint32_t a = code_start;
    while (a + 2 * block.size() + jmp_size < code_end)
        for (uint16_t w : block) bus.poke16(a, w), a += 2;
    bus.poke16(a, 0x4EF9);  // jmp code_start
    bus.poke16(a + 2, uint16_t(code_start >> 16));
    bus.poke16(a + 4, uint16_t(code_start));
}

// Puts the core at the start of the code with the pipeline filled, as after a jump.
void start_at_code(m68000_device& cpu, bench_bus& bus) {
    auto word = [&](uint32_t a) { return uint16_t(bus.ram[a] << 8 | bus.ram[a + 1]); };
    cpu.pc = code_start + 2;
    cpu.address_unit = code_start + 4;
    cpu.ir = cpu.decoded_opcode = word(code_start);
    cpu.prefetch = cpu.data_in = word(code_start + 2);
    cpu.form = cpu.decode_table[cpu.decoded_opcode];
    cpu.step = 0;
}

void BM_m68000_core(benchmark::State& state, const std::vector<uint16_t>* block) {
    auto bus = std::make_unique<bench_bus>();
    load_program(*bus, *block);
    auto cpu = std::make_unique<m68000_device>();
    cpu->set_bus(bus->record);
    cpu->sr = 0x2700;
    cpu->regs[8] = cpu->regs[9] = 0x100100;
    start_at_code(*cpu, *bus);
    int64_t cycles = 0;
    for (auto _ : state) {
        cpu->icount = 20000;
        cpu->run();
        cycles += 20000;
    }
    state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["accesses/s"] = benchmark::Counter(double(bus->accesses), benchmark::Counter::kIsRate);
}

// The floor: one callback through the same space per 4 cycles, one budget compare each.
void BM_m68000_bus_floor(benchmark::State& state) {
    auto bus = std::make_unique<bench_bus>();
    m68000_space_t space{bus->record, 0};
    // The core reaches the callback through memory it cannot see through; so must the floor.
    benchmark::DoNotOptimize(space);
    benchmark::ClobberMemory();
    int64_t cycles = 0;
    uint32_t address = code_start;
    uint16_t sink = 0;
    for (auto _ : state) {
        int32_t icount = 20000;
        while (icount > 0) {
            sink ^= space.bus.read16(space.bus.user, (address & m68000_space_t::address_mask) | space.tag_bits, 0xFFFF);
            address += 2;
            icount -= 4;
        }
        if (address > code_end) address = code_start;
        cycles += 20000;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["cycles/s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
    state.counters["accesses/s"] = benchmark::Counter(double(bus->accesses), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(BM_m68000_core, move_b_mix, &byte_mix);
BENCHMARK_CAPTURE(BM_m68000_core, move_w_mix, &word_mix);
BENCHMARK_CAPTURE(BM_m68000_core, move_l_mix, &long_mix);
BENCHMARK_CAPTURE(BM_m68000_core, register_moves, &register_moves);
BENCHMARK(BM_m68000_bus_floor);
BENCHMARK_MAIN();
