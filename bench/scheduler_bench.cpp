// The scheduler's outside queue under load: the line changes runs make past their cuts and the
// writes made between slices, N of each kind, queued and landed. Each iteration times one whole
// round on a fresh scheduler, from the first run to the last change landed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <memory>

#include "arcade_runtime/board/scheduler.h"

using arcade_runtime::board_scheduler;
using arcade_runtime::exec_device;

namespace {

constexpr uint32_t clock_hz = 20'000'000;
constexpr int32_t raised = 4;     // what the handler puts back in the counter after each change
constexpr int32_t access = 8;     // the next access, charged from there: each change 4 cycles on
constexpr int32_t run_line = 0;   // the runs' changes
constexpr int32_t host_line = 1;  // the writes made between slices

struct queue_board;

// A core whose first run makes `changes` changes of its own run_line: the first `lead` cycles
// in (past the budget, a debt), each later one a few cycles after the last, the handler that
// made it having raised the counter past the cut. Later runs idle.
struct changing_core {
    int32_t icount = 0;
    exec_device* device = nullptr;
    int32_t lead = 0;
    int32_t changes = 0;
    queue_board* board = nullptr;

    static void run(void* context) {
        changing_core& core = *static_cast<changing_core*>(context);
        core.icount -= core.lead;
        core.lead = 0;
        for (; core.changes > 0; --core.changes) {
            core.device->set_input_line(
                run_line, core.changes & 1 ? exec_device::line_assert : exec_device::line_clear);
            core.icount = raised;
            core.icount -= access;
        }
        if (core.icount > 0) core.icount = 0;
    }
    static void set_input(void* context, int32_t line, int32_t level);
    static void reset(void*) {}
};

struct queue_board {
    board_scheduler scheduler;
    changing_core cores[2];
    exec_device devices[2];
    bool wired = true;
    int64_t landed = 0;
    // Of the writes made between slices, how many had landed when the first change a run made
    // did; -1 before it.
    int64_t host_before_run = -1;
    int64_t host_landed = 0;

    // `leads`: one device per entry, each making `changes` changes.
    queue_board(std::initializer_list<int32_t> leads, int32_t changes) {
        int32_t i = 0;
        for (const int32_t lead : leads) {
            changing_core& core = cores[i];
            exec_device& device = devices[i++];
            core = {0, &device, lead, changes, this};
            device.clock = clock_hz;
            device.icount = &core.icount;
            device.context = &core;
            device.run = changing_core::run;
            device.set_input = changing_core::set_input;
            device.reset = changing_core::reset;
            wired &= scheduler.add_device(device);
        }
    }
    queue_board(const queue_board&) = delete;

    // Timeslices until `total` changes have landed; false if they never do.
    bool land(int64_t total) {
        if (!wired) return false;
        for (int64_t slices = 0; landed < total; ++slices) {
            if (slices > 4 * total + 100) return false;
            scheduler.timeslice();
        }
        return landed == total;
    }
};

void changing_core::set_input(void* context, int32_t line, int32_t) {
    queue_board& board = *static_cast<changing_core*>(context)->board;
    ++board.landed;
    if (line == host_line) {
        ++board.host_landed;
    } else if (board.host_before_run < 0) {
        board.host_before_run = board.host_landed;
    }
}

// Two devices' runs in one timeslice, N changes each past their cuts: the first device's at
// increasing times, then the second's (from the same base, two cycles later each), every one
// going in between two of the first's.
void BM_outside_queue_interleaved_runs(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::unique_ptr<queue_board> board;
    for (auto _ : state) {
        state.PauseTiming();
        board = std::make_unique<queue_board>(std::initializer_list<int32_t>{8, 10}, n);
        state.ResumeTiming();
        if (!board->land(2 * int64_t{n})) {
            state.SkipWithError("not every line change landed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

// A run that takes a debt 0.1 s deep and makes N changes there, which wait in the queue; then
// N writes from the host between slices, at the base time, each going in ahead of them all.
void BM_outside_queue_host_writes_ahead_of_debt(benchmark::State& state) {
    const int32_t n = static_cast<int32_t>(state.range(0));
    constexpr int32_t debt = clock_hz / 10;
    std::unique_ptr<queue_board> board;
    for (auto _ : state) {
        state.PauseTiming();
        board = std::make_unique<queue_board>(std::initializer_list<int32_t>{debt}, n);
        state.ResumeTiming();
        board->scheduler.timeslice();
        for (int32_t i = 0; i < n; ++i)
            board->devices[0].set_input_line(host_line,
                                             i & 1 ? exec_device::line_assert : exec_device::line_clear);
        if (!board->land(2 * int64_t{n}) || board->host_before_run != n) {
            state.SkipWithError("the line changes did not all land, the host's first");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * n);
}

}  // namespace

BENCHMARK(BM_outside_queue_interleaved_runs)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2'000)
    ->Arg(8'000)
    ->Arg(32'000);
BENCHMARK(BM_outside_queue_host_writes_ahead_of_debt)
    ->Unit(benchmark::kMillisecond)
    ->Arg(2'000)
    ->Arg(8'000)
    ->Arg(32'000);
BENCHMARK_MAIN();
