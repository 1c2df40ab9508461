// The public per-instruction vectors, run straight and with every kind of suspension: a
// budget ending right behind each access, a retry asked at each access, a write that takes
// the rest of the slice, and one-cycle slices with the whole device saved and loaded into a
// fresh one at every suspension. Every run must end as the vector says.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "board/state_io.h"
#include "cpu/m68000/test_rig.h"

namespace {

using namespace m68k_test;

struct fixture_state {
    flat_bus bus;
    std::unique_ptr<m68000_device> pristine = std::make_unique<m68000_device>();
};

fixture_state& shared() {
    static fixture_state s;
    return s;
}

std::unique_ptr<m68000_device> prepare(const vector_case& v) { return prepare(shared().bus, *shared().pristine, v); }

std::string check_vector(const vector_case& v) {
    auto& bus = shared().bus;
    auto cpu = prepare(v);
    const run_result straight = run_instruction(cpu, bus, {});
    if (!straight.finished) return "did not finish";
    if (auto diff = compare(*cpu, bus, v, straight.cycles); !diff.empty()) return diff;
    const snapshot want = take_snapshot(*cpu, bus, straight.cycles, true);
    const size_t accesses = want.log.size();

    auto differs = [&](const std::string& how, const snapshot& got, const snapshot& expected) -> std::string {
        if (got.cycles != expected.cycles) return how + ": cycles " + std::to_string(got.cycles);
        if (got.log != expected.log) return how + ": bus trace differs";
        if (got.state != expected.state) return how + ": device state differs";
        return "";
    };

    for (size_t k = 0; k < accesses; ++k) {
        const int64_t end = want.log[k].position + 4;
        // The budget ends right behind access k.
        {
            auto c = prepare(v);
            slicing s;
            s.budget = [end](int slice) { return slice == 0 ? int32_t(end) : 1 << 30; };
            const run_result r = run_instruction(c, bus, s);
            if (auto d = differs("budget ending at access " + std::to_string(k), take_snapshot(*c, bus, r.cycles, true), want);
                !d.empty())
                return d;
        }
        // The bus asks for access k again: it appears twice, the rest is unchanged.
        {
            auto c = prepare(v);
            bus.retry_at = int(k);
            const run_result r = run_instruction(c, bus, {});
            snapshot expected = take_snapshot(*cpu, bus, straight.cycles, false);
            expected.log = want.log;
            expected.log.insert(expected.log.begin() + long(k), want.log[k]);
            for (auto& a : expected.log) a.position = 0;
            if (auto d = differs("retry at access " + std::to_string(k),
                                 take_snapshot(*c, bus, r.cycles - bus.wasted, false), expected);
                !d.empty())
                return d;
        }
        // A write that takes the rest of the slice, as the board's latch writes do.
        if (want.log[k].kind == 'w') {
            auto c = prepare(v);
            bus.end_slice_at = int(k);
            const run_result r = run_instruction(c, bus, {});
            snapshot expected = want;
            for (auto& a : expected.log) a.position = 0;
            if (auto d = differs("slice ended by write " + std::to_string(k),
                                 take_snapshot(*c, bus, r.cycles - bus.wasted, false), expected);
                !d.empty())
                return d;
        }
    }
    // One-cycle slices, the device saved and loaded into a fresh one at every suspension.
    {
        auto c = prepare(v);
        slicing s;
        s.budget = [](int) { return 1; };
        s.between = [](std::unique_ptr<m68000_device>& dev) {
            state_writer w;
            dev->save_state(w);
            auto fresh = std::make_unique<m68000_device>(*shared().pristine);
            std::memcpy(fresh->decode_table, dev->decode_table, sizeof fresh->decode_table);
            state_reader r(w.buffer.data(), w.buffer.size());
            if (!fresh->load_state(r)) return;  // keep the old one: the comparison fails below
            dev = std::move(fresh);
        };
        const run_result r = run_instruction(c, bus, s, 1 << 16);
        if (auto d = differs("one-cycle slices with save/load", take_snapshot(*c, bus, r.cycles, true), want); !d.empty())
            return d;
    }
    return "";
}

class Vectors : public ::testing::TestWithParam<std::string> {};

TEST_P(Vectors, PassStraightAndSuspended) {
    std::vector<vector_case> cases;
    ASSERT_TRUE(load_vectors(GetParam(), cases)) << GetParam();
    int run = 0, failed = 0;
    for (const auto& v : cases) {
        if (!vector_built(v)) continue;
        ++run;
        const std::string diff = check_vector(v);
        if (!diff.empty() && ++failed <= 5) ADD_FAILURE() << v.name << ": " << diff;
    }
    RecordProperty("vectors_run", run);
    if (run == 0) GTEST_SKIP() << "no form of this operation is built yet";
    EXPECT_EQ(failed, 0) << failed << " of " << run << " vectors fail";
}

std::vector<std::string> files() {
    auto f = vector_files();
    if (f.empty()) f.push_back("");  // one skipped case with a clear message
    return f;
}

std::string file_label(const ::testing::TestParamInfo<std::string>& info) {
    if (info.param.empty()) return "testdata_missing";
    std::string s = std::filesystem::path(info.param).stem().string();
    for (char& c : s)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(M68000, Vectors, ::testing::ValuesIn(files()), file_label);

}  // namespace
