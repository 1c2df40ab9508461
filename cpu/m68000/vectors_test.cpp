// The public per-instruction vectors, run straight and with every kind of suspension: a
// budget ending right behind each access, a retry asked at each access, a write that takes
// the rest of the slice, and one-cycle slices with the whole device saved and loaded into a
// fresh one at every suspension. Every run must end as the vector says.
#include <gtest/gtest.h>

#include <filesystem>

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

std::string check_vector(const vector_case& v) {
    return check_suspended(shared().bus, *shared().pristine, v);
}

class Vectors : public ::testing::TestWithParam<std::string> {};

TEST_P(Vectors, PassStraightAndSuspended) {
    if (GetParam().empty()) GTEST_SKIP() << "no 68000 vectors under " << testdata_dir() << " (set TESTDATA_DIR)";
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
