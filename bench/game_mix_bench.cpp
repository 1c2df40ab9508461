// The 68000 core on compiled C code against its bus floor: the accesses the program made,
// recorded once, replayed through the same callback record with no instruction logic.
// Both report the program's emulated cycles per host second; the core also reports
// instructions and accesses per second. Before anything is timed, the program must return
// on the 68000 what the same C returns on the host.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "arcade_runtime/cpu/m68000/m68000.h"
#include "bench_bus.h"
#include "game_mix_runner.h"
#include "programs/game_mix.h"

using arcade_runtime::m68000_bus_t;
using arcade_runtime::m68000_device;
using arcade_runtime::m68000_space_t;

namespace {

constexpr int32_t slice = 20000;
constexpr int64_t cycle_limit = int64_t(1) << 32;

// One access as the core made it; bit 31 of `address` marks a write.
struct access_record {
    uint32_t address;
    uint16_t data;
    uint16_t mem_mask;
};
constexpr uint32_t write_flag = 0x80000000u;

// What one run of the program is, measured once.
struct program_profile {
    std::string error;                 // why the program cannot be timed, if it cannot
    uint32_t checksum = 0;             // the host build's result
    int64_t cycles = 0;                // from reset to the program's status store, exactly
    int64_t instructions = 0;          // counted in trace mode
    std::vector<access_record> trace;  // every access up to the status store
};

// The bench bus with every access recorded, noting the cycle at which the program stores
// its status (the low word of the status long).
struct recording_bus {
    bench_bus* ram = nullptr;
    const m68000_device* cpu = nullptr;
    std::vector<access_record>* trace = nullptr;
    int64_t slice_base = 0;
    int64_t end_cycle = -1;
    m68000_bus_t record{&read16, &write16, this};

    static uint16_t read16(void* user, uint32_t address, uint16_t mem_mask) {
        auto& self = *static_cast<recording_bus*>(user);
        if (self.end_cycle < 0) self.trace->push_back({address, 0, mem_mask});
        return bench_bus::read16(self.ram, address, mem_mask);
    }
    static void write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
        auto& self = *static_cast<recording_bus*>(user);
        if (self.end_cycle < 0) {
            self.trace->push_back({address | write_flag, data, mem_mask});
            // The core charges an access behind its callback: this one ends 4 cycles on.
            if (address == GAME_MIX_STATUS + 2)
                self.end_cycle = self.slice_base + slice - self.cpu->icount + 4;
        }
        bench_bus::write16(self.ram, address, data, mem_mask);
    }
};

std::string check_outcome(const std::vector<uint8_t>& ram, uint32_t checksum, const char* run) {
    const uint32_t status = game_mix::peek32(ram, GAME_MIX_STATUS);
    const uint32_t result = game_mix::peek32(ram, GAME_MIX_RESULT);
    char text[160] = "";
    if (status != GAME_MIX_DONE)
        std::snprintf(text, sizeof text, "%s: the program did not finish (status %u, result %08X)", run,
                      status, result);
    else if (result != checksum)
        std::snprintf(text, sizeof text, "%s: checksum %08X, the host's is %08X", run, result, checksum);
    return text;
}

program_profile measure() {
    program_profile p;
    p.checksum = game_mix_run();

    auto ram = std::make_unique<bench_bus>();
    auto cpu = std::make_unique<m68000_device>();
    recording_bus recorder;
    recorder.ram = ram.get();
    recorder.cpu = cpu.get();
    recorder.trace = &p.trace;
    cpu->set_bus(recorder.record);
    game_mix::load(ram->ram);
    game_mix::run_to_stop(*cpu, slice, cycle_limit, [&](int64_t spent) { recorder.slice_base = spent; });
    p.error = check_outcome(ram->ram, p.checksum, "recorded run");
    p.cycles = recorder.end_cycle;

    // Each instruction of a traced program is followed by the trace handler's count.
    auto traced = std::make_unique<bench_bus>();
    cpu->set_bus(traced->record);
    game_mix::load(traced->ram, 0xA700);
    game_mix::run_to_stop(*cpu, slice, 4 * cycle_limit);
    if (p.error.empty()) p.error = check_outcome(traced->ram, p.checksum, "traced run");
    p.instructions = game_mix::peek32(traced->ram, GAME_MIX_TRACE_COUNT);
    return p;
}

const program_profile& profile() {
    static const program_profile p = measure();
    return p;
}

void BM_game_mix_core(benchmark::State& state) {
    const program_profile& p = profile();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    auto bus = std::make_unique<bench_bus>();
    auto cpu = std::make_unique<m68000_device>();
    cpu->set_bus(bus->record);
    int64_t runs = 0;
    for (auto _ : state) {
        game_mix::load(bus->ram);
        game_mix::run_to_stop(*cpu, slice, cycle_limit);
        ++runs;
    }
    const std::string error = check_outcome(bus->ram, p.checksum, "timed run");
    if (!error.empty()) state.SkipWithError(error.c_str());
    using benchmark::Counter;
    state.counters["cycles/s"] = Counter(double(runs * p.cycles), Counter::kIsRate);
    state.counters["instructions/s"] = Counter(double(runs * p.instructions), Counter::kIsRate);
    state.counters["accesses/s"] = Counter(double(bus->accesses), Counter::kIsRate);
    state.counters["cycles/instruction"] = double(p.cycles) / double(p.instructions);
    state.counters["accesses/instruction"] = double(p.trace.size()) / double(p.instructions);
}

// The floor: the recorded accesses through the same record, one budget compare each,
// the budget refilled slice by slice as the core's owner would.
void BM_game_mix_bus_floor(benchmark::State& state) {
    const program_profile& p = profile();
    if (!p.error.empty()) {
        state.SkipWithError(p.error.c_str());
        return;
    }
    auto bus = std::make_unique<bench_bus>();
    game_mix::load(bus->ram);
    m68000_space_t space{bus->record, 0};
    // The core reaches the callback through memory it cannot see through; so must the floor.
    benchmark::DoNotOptimize(space);
    benchmark::ClobberMemory();
    const access_record* const begin = p.trace.data();
    const access_record* const end = begin + p.trace.size();
    int64_t runs = 0;
    uint16_t sink = 0;
    for (auto _ : state) {
        for (const access_record* a = begin; a != end;) {
            const int64_t left = end - a;
            int32_t icount = left < slice / 4 ? int32_t(4 * left) : slice;
            while (icount > 0) {
                const uint32_t address = a->address & m68000_space_t::address_mask;
                if (a->address & write_flag)
                    space.bus.write16(space.bus.user, address, a->data, a->mem_mask);
                else
                    sink ^= space.bus.read16(space.bus.user, address | space.tag_bits, a->mem_mask);
                ++a;
                icount -= 4;
            }
        }
        ++runs;
    }
    benchmark::DoNotOptimize(sink);
    using benchmark::Counter;
    state.counters["cycles/s"] = Counter(double(runs * p.cycles), Counter::kIsRate);
    state.counters["accesses/s"] = Counter(double(bus->accesses), Counter::kIsRate);
}

// Notes each benchmark's emulated cycles per second for the core-to-floor ratio: the
// median when the runs are repeated, else the last run.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    // Colour on a terminal only, as the library's own reporter does by default.
    ratio_reporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Color : OO_None) {}

    struct rate {
        double value = 0;
        bool median = false;
    };
    std::map<std::string, rate> cycles_per_second;
    bool any_error = false;  // a run that did not return the host's result, or could not start

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            any_error |= run.error_occurred;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto it = run.counters.find("cycles/s");
            if (run.error_occurred || (run.run_type == Run::RT_Aggregate && !median) ||
                it == run.counters.end())
                continue;
            rate& slot = cycles_per_second[run.run_name.function_name];
            if (median || !slot.median) slot = {it->second.value, median};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_game_mix_core)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_game_mix_bus_floor)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto core = reporter.cycles_per_second.find("BM_game_mix_core");
    const auto floor = reporter.cycles_per_second.find("BM_game_mix_bus_floor");
    if (core != reporter.cycles_per_second.end() && floor != reporter.cycles_per_second.end() &&
        floor->second.value > 0) {
        const program_profile& p = profile();
        std::printf(
            "game mix: %lld cycles, %lld instructions, %zu accesses per run; core at %.2f of its bus floor\n",
            (long long)p.cycles, (long long)p.instructions, p.trace.size(),
            core->second.value / floor->second.value);
    }
    benchmark::Shutdown();
    return reporter.any_error ? 1 : 0;
}
