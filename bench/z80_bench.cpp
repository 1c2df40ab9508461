// Z80 core throughput: emulated T-states per host second on zexdoc's test loop, beside the bus
// floor (the same number of callbacks through the same record, with no instruction logic).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "arcade_runtime/cpu/z80/z80.h"

using arcade_runtime::z80_bus_t;
using arcade_runtime::z80_core;

namespace {

struct flat_ram {
    std::array<uint8_t, 65536> bytes{};
    uint64_t calls = 0;  // counted only while calibrating
};

uint8_t ram_read(void* user, uint16_t address) { return static_cast<flat_ram*>(user)->bytes[address]; }
void ram_write(void* user, uint16_t address, uint8_t value) {
    static_cast<flat_ram*>(user)->bytes[address] = value;
}
uint8_t counting_read(void* user, uint16_t address) {
    auto* ram = static_cast<flat_ram*>(user);
    ++ram->calls;
    return ram->bytes[address];
}
void counting_write(void* user, uint16_t address, uint8_t value) {
    auto* ram = static_cast<flat_ram*>(user);
    ++ram->calls;
    ram->bytes[address] = value;
}
// The BDOS stub's OUT: nothing is printed, the exerciser just carries on.
void ignore_out(void*, uint16_t, uint8_t) {}

std::string testdata_dir() {
    if (const char* env = std::getenv("TESTDATA_DIR"); env && *env) return env;
    return TESTDATA_DIR;
}

// zexdoc loaded as its harness runs it: warm boot at 0x0000 halts, BDOS calls return at once.
bool load_zexdoc(flat_ram& ram, z80_core& core) {
    std::ifstream in(std::filesystem::path(testdata_dir()) / "z80-programs" / "zexdoc.com", std::ios::binary);
    if (!in) return false;
    std::vector<char> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ram.bytes.fill(0);
    std::copy(program.begin(), program.end(), ram.bytes.begin() + 0x100);
    ram.bytes[0x0000] = 0x76;
    ram.bytes[0x0005] = 0xC3;
    ram.bytes[0x0006] = 0x00;
    ram.bytes[0x0007] = 0xF0;
    ram.bytes[0xF000] = 0xD3;  // OUT (0),A
    ram.bytes[0xF001] = 0x00;
    ram.bytes[0xF002] = 0xC9;  // RET
    core.start();
    core.bus = {ram_read, ram_write, nullptr, ignore_out, &ram};
    core.pc = 0x0100;
    return true;
}

constexpr int32_t slice = 1 << 20;  // T-states per execute call, about a scheduler timeslice's order

// Callbacks per T-state of the same mix, measured once over a long stretch of it.
double callbacks_per_tstate() {
    static double ratio = [] {
        auto ram = std::make_unique<flat_ram>();
        z80_core core;
        if (!load_zexdoc(*ram, core)) return 0.0;
        core.bus.read8 = counting_read;
        core.bus.write8 = counting_write;
        int64_t tstates = 0;
        for (int k = 0; k < 64; ++k) {
            core.icount = slice;
            core.execute();
            tstates += slice - core.icount;
        }
        return double(ram->calls) / double(tstates);
    }();
    return ratio;
}

// The floor's work: `calls` callbacks (one write per five reads, the mix's proportion is close)
// through a z80_bus_t at walking addresses, the record opaque to the compiler as the core's is.
uint8_t floor_callbacks(z80_bus_t bus, int64_t calls, uint16_t& address) {
    benchmark::DoNotOptimize(bus);
    uint16_t at = address;
    uint8_t sink = 0;
    for (int64_t k = 0; k < calls; k += 6) {
        sink ^= bus.read8(bus.user, at++);
        sink ^= bus.read8(bus.user, at++);
        sink ^= bus.read8(bus.user, at++);
        sink ^= bus.read8(bus.user, at++);
        sink ^= bus.read8(bus.user, at++);
        bus.write8(bus.user, uint16_t(at + 0x8000), sink);
    }
    address = at;
    return sink;
}

// The mix, and beside it (untimed by the benchmark, timed here) the floor's callbacks for every
// slice: `of_floor` compares the two under the same load of the host, which the two separate
// benchmarks, run one after the other, cannot promise.
void z80_zexdoc_mix(benchmark::State& state) {
    auto ram = std::make_unique<flat_ram>();
    z80_core core;
    if (!load_zexdoc(*ram, core)) {
        state.SkipWithError("zexdoc.com not found under TESTDATA_DIR");
        return;
    }
    const double ratio = callbacks_per_tstate();
    auto floor_ram = std::make_unique<flat_ram>();
    const z80_bus_t floor_bus{ram_read, ram_write, nullptr, nullptr, floor_ram.get()};
    uint16_t floor_address = 0;
    uint8_t sink = 0;
    using clock = std::chrono::steady_clock;
    clock::duration mix_time{}, floor_time{};
    int64_t tstates = 0;
    for (auto _ : state) {
        const auto begin = clock::now();
        core.icount = slice;
        core.execute();
        const int32_t ran = slice - core.icount;
        const auto middle = clock::now();
        state.PauseTiming();
        const auto floor_begin = clock::now();
        sink ^= floor_callbacks(floor_bus, int64_t(ran * ratio), floor_address);
        floor_time += clock::now() - floor_begin;
        mix_time += middle - begin;
        tstates += ran;
        if (core.halted) load_zexdoc(*ram, core);  // never within a benchmark run, but stay honest
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sink);
    state.counters["T-states/s"] = benchmark::Counter(double(tstates), benchmark::Counter::kIsRate);
    state.counters["of_floor"] = std::chrono::duration<double>(floor_time).count() /
                                 std::chrono::duration<double>(mix_time).count();
}
BENCHMARK(z80_zexdoc_mix)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The floor: the mix's callbacks through a z80_bus_t, counted as the T-states they stand for.
void z80_bus_floor(benchmark::State& state) {
    const double ratio = callbacks_per_tstate();
    if (ratio == 0.0) {
        state.SkipWithError("zexdoc.com not found under TESTDATA_DIR");
        return;
    }
    auto ram = std::make_unique<flat_ram>();
    const z80_bus_t bus{ram_read, ram_write, nullptr, nullptr, ram.get()};
    const int64_t calls = int64_t(slice * ratio);
    int64_t done = 0;
    uint16_t address = 0;
    uint8_t sink = 0;
    for (auto _ : state) {
        sink ^= floor_callbacks(bus, calls, address);
        done += calls;
    }
    benchmark::DoNotOptimize(sink);
    state.counters["T-states/s"] = benchmark::Counter(double(done) / ratio, benchmark::Counter::kIsRate);
    state.counters["callbacks/T"] = ratio;
}
BENCHMARK(z80_bus_floor)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

// Without the program both benchmarks have nothing to time; a run that reports nothing must not
// read as a success.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto path = std::filesystem::path(testdata_dir()) / "z80-programs" / "zexdoc.com";
    if (!std::ifstream(path, std::ios::binary)) {
        std::fprintf(stderr, "z80_bench: %s not found (set TESTDATA_DIR)\n", path.string().c_str());
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
