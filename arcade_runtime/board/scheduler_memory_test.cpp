// The outside queue's memory, counted from outside: every allocation of this program goes
// through the operators below, which keep the bytes live. A queue that has held more than 256
// entries at once gives its memory back once it is empty, by whichever path it empties: its
// last entry landing from the run or from the heap beside it, a device's release dropping the
// last, a load clearing it; one that held fewer keeps what it grew, and lands as many again
// allocating nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "arcade_runtime/board/scheduler.h"
#include "arcade_runtime/common/state_io.h"

namespace {

std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;  // the most live since last set
unsigned long allocations = 0;

// Each block is preceded by a header holding its size and the header's own.
void* allocate(std::size_t size, std::size_t align) {
    const std::size_t header = std::max(align, alignof(std::max_align_t));
    const std::size_t whole = (header + size + header - 1) / header * header;
    auto* block = static_cast<unsigned char*>(std::aligned_alloc(header, whole));
    if (!block) throw std::bad_alloc();
    const std::size_t sizes[2] = {header, size};
    std::memcpy(block + header - sizeof sizes, sizes, sizeof sizes);
    live_bytes += size;
    peak_bytes = std::max(peak_bytes, live_bytes);
    ++allocations;
    return block + header;
}

void deallocate(void* p) noexcept {
    if (!p) return;
    auto* at = static_cast<unsigned char*>(p);
    std::size_t sizes[2];
    std::memcpy(sizes, at - sizeof sizes, sizeof sizes);
    live_bytes -= sizes[1];
    std::free(at - sizes[0]);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, alignof(std::max_align_t)); }
void* operator new(std::size_t size, std::align_val_t align) {
    return allocate(size, static_cast<std::size_t>(align));
}
void operator delete(void* p) noexcept { deallocate(p); }
void operator delete(void* p, std::size_t) noexcept { deallocate(p); }
void operator delete(void* p, std::align_val_t) noexcept { deallocate(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { deallocate(p); }

namespace arcade_runtime {
namespace {

constexpr uint32_t clock_hz = 20'000'000;
constexpr int32_t near = 8;                   // a lead that lands within the slice
constexpr int32_t deep_debt = clock_hz / 10;  // one that waits some slices ahead

// A device whose next run makes `changes` changes of line 0, the first `lead` cycles in and
// each later one 4 cycles after it, every one past the cut the one before made (a debt): they
// wait in the outside queue, each for its own time. A run with none to make idles. Told to
// `throw_now`, its next run changes the line at its first cycle and throws.
struct debt_maker {
    struct thrown {};
    int32_t icount = 0;
    int32_t lead = 0;
    int32_t changes = 0;
    bool throw_now = false;
    int64_t landed = 0;
    exec_device device;

    explicit debt_maker(uint32_t clock = clock_hz) {
        device.clock = clock;
        device.icount = &icount;
        device.context = this;
        device.run = [](void* context) {
            debt_maker& maker = *static_cast<debt_maker*>(context);
            if (maker.throw_now) {
                maker.throw_now = false;
                maker.device.set_input_line(0, exec_device::line_assert);
                throw thrown{};
            }
            maker.icount -= maker.lead;
            for (; maker.changes > 0; --maker.changes) {
                maker.device.set_input_line(
                    0, maker.changes & 1 ? exec_device::line_assert : exec_device::line_clear);
                maker.icount = 4 - 8;  // the counter put back past the cut, then the next access
            }
            maker.icount = std::min(maker.icount, 0);
        };
        device.set_input = [](void* context, int32_t, int32_t) {
            ++static_cast<debt_maker*>(context)->landed;
        };
        device.reset = [](void*) {};
    }
    debt_maker(const debt_maker&) = delete;
};

// Two devices on one scheduler. In one slice the first's run makes its changes in order (the
// queue's run), then the second's from the same base: with the same lead, two cycles after
// each of the first's, every one due before the first's last (the heap).
struct two_runs {
    board_scheduler scheduler;
    debt_maker makers[2];

    two_runs() {
        for (debt_maker& maker : makers) EXPECT_TRUE(scheduler.add_device(maker.device));
    }
    void make(int32_t first, int32_t second, int32_t first_lead, int32_t second_lead) {
        makers[0].lead = first_lead;
        makers[0].changes = first;
        makers[1].lead = second_lead + 2;
        makers[1].changes = second;
        scheduler.timeslice();
        makers[0].lead = makers[1].lead = 0;
    }
    void make(int32_t first, int32_t second, int32_t lead) { make(first, second, lead, lead); }
    // Timeslices until the devices have seen `first` and `second` land; false if they never do.
    bool land(int64_t first, int64_t second) {
        for (int64_t slices = 0; slices < 4 * (first + second) + 100; ++slices) {
            if (makers[0].landed >= first && makers[1].landed >= second) break;
            scheduler.timeslice();
        }
        return makers[0].landed == first && makers[1].landed == second;
    }
    std::vector<uint8_t> save() const {
        state_writer out;
        EXPECT_TRUE(scheduler.save_state(out));
        return out.buffer;
    }
    bool load(const std::vector<uint8_t>& bytes) {
        state_reader in(bytes.data(), bytes.size());
        return scheduler.load_state(in);
    }
};

// The two runs and a device behind them at a clock whose cycles fall between theirs (the sound
// CPU's): a slice ends a fraction of one of its cycles past the last it ran, so its next run
// begins that fraction behind the base. Its change there is due before the base (the heap beside
// the queue's run), and its throw makes the end of the pass renumber the queue, moving that
// change up to the base.
struct throwing_board : two_runs {
    debt_maker behind{3'579'545};

    throwing_board() { EXPECT_TRUE(scheduler.add_device(behind.device)); }
    // Timeslices until `landed` of the first device's changes have landed, then one that
    // throws; false if they never land so, or the device behind does not stand behind the base.
    bool throw_after(int64_t landed) {
        for (int64_t slices = 0; slices < 4 * landed + 100 && makers[0].landed < landed; ++slices)
            scheduler.timeslice();
        if (makers[0].landed != landed) return false;
        if (!(behind.device.local_time < scheduler.base_time())) return false;
        behind.throw_now = true;
        EXPECT_THROW(scheduler.timeslice(), debt_maker::thrown);
        return true;
    }
};

constexpr size_t entry_bytes = sizeof(void*) * 4;  // no more than an entry takes, on any host

// Two runs of `first` and `second` changes a few cycles into a slice, landed: the queue's memory
// once they have, against that before them.
void lands_giving_back(int32_t first, int32_t second) {
    two_runs board;
    const size_t before = peak_bytes = live_bytes;
    board.make(first, second, near);
    ASSERT_TRUE(board.land(first, second));
    // Both parts grown from their room: the whole held at once.
    EXPECT_GE(peak_bytes, before + size_t(first + second - 2 * 64) * entry_bytes);
    EXPECT_LE(live_bytes, before);
}

TEST(OutsideQueueMemory, PastTwoHundredAndFiftySixInAllItIsGivenBackByWhicheverPartLandsLast) {
    struct shape {
        int32_t first, second;
        const char* last;  // the part the last entry lands from
    };
    const shape shapes[] = {
        {250, 250, "the heap"}, {200, 57, "the run"}, {129, 128, "the heap"}, {2000, 1000, "the run"}};
    for (const shape& shape : shapes) {
        SCOPED_TRACE(std::to_string(shape.first) + " in the run and " + std::to_string(shape.second) +
                     " in the heap, the last from " + shape.last);
        lands_giving_back(shape.first, shape.second);
    }
    // And at every size past 256 up to twice it, in halves (each part below 256) and in thirds.
    for (int32_t total = 257; total <= 512; ++total) {
        for (const int32_t second : {total / 3, total / 2}) {
            SCOPED_TRACE(std::to_string(total - second) + " and " + std::to_string(second));
            lands_giving_back(total - second, second);
            if (HasFailure()) return;
        }
    }
}

TEST(OutsideQueueMemory, ADropOrALoadThatEmptiesItGivesItBack) {
    {
        SCOPED_TRACE("the run's device released, the heap's then landing");
        two_runs board;
        const size_t before = live_bytes;
        board.make(2000, 1000, deep_debt);
        board.makers[0].device = exec_device{};
        ASSERT_TRUE(board.land(0, 1000));
        EXPECT_LE(live_bytes, before);
    }
    {
        SCOPED_TRACE("the heap's landed, then the run's device released while all of its wait");
        two_runs board;
        const size_t before = live_bytes;
        board.make(300, 100, deep_debt, near);
        ASSERT_TRUE(board.land(0, 100));
        board.makers[0].device = exec_device{};
        EXPECT_LE(live_bytes, before);
    }
    {
        SCOPED_TRACE("a load of a state saved empty");
        two_runs board;
        const std::vector<uint8_t> empty = board.save();
        const size_t before = live_bytes;
        board.make(200, 100, deep_debt);
        ASSERT_TRUE(board.load(empty));
        EXPECT_LE(live_bytes, before);
    }
    {
        SCOPED_TRACE("a state saved with both parts held, loaded into another scheduler and landed there");
        two_runs board;
        board.make(250, 250, deep_debt);
        const std::vector<uint8_t> held = board.save();
        two_runs loaded;
        const size_t before = live_bytes;
        ASSERT_TRUE(loaded.load(held));
        ASSERT_TRUE(loaded.land(250, 250));
        EXPECT_LE(live_bytes, before);
    }
}

// Libraries built with the whole-state check save the state into a fresh buffer after every call.
#if ARCADE_RUNTIME_CHECK_STATES && !defined(NDEBUG)
constexpr bool calls_allocate = true;
#else
constexpr bool calls_allocate = false;
#endif

// A throw whose pass ends renumbering the queue, its heap merged into its run: what the run
// held before is not forgotten, and the queue is given back once all has landed, keeping the
// room in which a next round lands allocating nothing (where the whole-state check is not built
// in).
TEST(OutsideQueueMemory, AMergeAfterAThrowForgetsNothingTheQueueHeld) {
    struct shape {
        const char* what;
        int32_t first, second;  // made deep in debt, by the first device and the second
        int32_t left;           // of the first's, at the throw
        bool loaded;            // the changes made, saved and loaded into another scheduler
    };
    const shape shapes[] = {
        {"300 in the run, 250 left", 300, 0, 250, false},
        {"600 in the run, 255 left", 600, 0, 255, false},
        {"300 in the run, 200 left", 300, 0, 200, false},
        {"300 in the run loaded, 250 left", 300, 0, 250, true},
        {"200 in the run and 100 in the heap, 5 left", 200, 100, 5, false},
    };
    for (const shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        throwing_board board;
        const size_t before = live_bytes;
        if (shape.loaded) {
            throwing_board made;
            made.make(shape.first, shape.second, deep_debt);
            const std::vector<uint8_t> state = made.save();
            ASSERT_TRUE(board.load(state));
        } else {
            board.make(shape.first, shape.second, deep_debt);
        }
        ASSERT_TRUE(board.throw_after(shape.first - shape.left));
        ASSERT_TRUE(board.land(shape.first, shape.second));
        EXPECT_LE(live_bytes, before);
        if (calls_allocate) continue;
        const unsigned long landed = allocations;
        board.make(30, 29, near);
        ASSERT_TRUE(board.land(shape.first + 30, shape.second + 29));
        EXPECT_EQ(allocations, landed) << "the next round allocated";
    }
}

// A queue landed once lands a second round allocating nothing: past 256 in all, a few runs' in
// the room it kept; at 256, as many again in what it grew.
TEST(OutsideQueueMemory, WhatItKeepsTakesTheNextRoundAllocatingNothing) {
    if (calls_allocate) GTEST_SKIP() << "the whole-state check allocates after every call";
    struct rounds {
        int32_t first, second, again_first, again_second;
    };
    const rounds cases[] = {{250, 250, 30, 30}, {200, 56, 200, 56}};
    for (const rounds& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " and " + std::to_string(c.second) + ", then " +
                     std::to_string(c.again_first) + " and " + std::to_string(c.again_second));
        two_runs board;
        board.make(c.first, c.second, near);
        ASSERT_TRUE(board.land(c.first, c.second));
        const unsigned long before = allocations;
        board.make(c.again_first, c.again_second, near);
        ASSERT_TRUE(board.land(c.first + c.again_first, c.second + c.again_second));
        EXPECT_EQ(allocations, before);
    }
}

}  // namespace
}  // namespace arcade_runtime
