// The public per-instruction vectors, run straight and with every kind of suspension: a
// budget ending right behind each access, a retry asked at each access, a write that takes
// the rest of the slice, and one-cycle slices with the whole device saved and loaded into a
// fresh one at every suspension. Every run must end as the vector says.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_rig.h"

namespace arcade_runtime {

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

// The operations whose vector files were there when the build was configured. They fix the
// list of tests, not what the binary finds when it starts: a test whose file is gone when it
// runs then reports itself skipped instead of dropping out of the run unseen.
const std::vector<std::string> configured_operations = {
#include "m68000_vector_operations.inc"
};

std::string vector_path(const std::string& operation) {
    return (std::filesystem::path(vector_dir()) / (operation + ".json")).string();
}

class Vectors : public ::testing::TestWithParam<std::string> {};

TEST_P(Vectors, PassStraightAndSuspended) {
    if (GetParam().empty()) GTEST_SKIP() << "no 68000 vectors were found when the build was configured (set TESTDATA_DIR)";
    const std::string path = vector_path(GetParam());
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) GTEST_SKIP() << path << " not found (set TESTDATA_DIR)";
    std::vector<vector_case> cases;
    std::string error;
    ASSERT_TRUE(load_vectors(path, cases, &error)) << error;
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

// A file that came after the configuration would have no test: configure again to run it.
TEST(VectorFiles, EachHasItsTest) {
    const auto files = vector_files();
    if (files.empty()) GTEST_SKIP() << "no 68000 vectors under " << vector_dir() << " (set TESTDATA_DIR)";
    for (const auto& path : files) {
        const std::string operation = std::filesystem::path(path).stem().string();
        EXPECT_NE(std::find(configured_operations.begin(), configured_operations.end(), operation),
                  configured_operations.end())
            << path << " has no test: configure the build again";
    }
}

std::vector<std::string> operations() {
    auto f = configured_operations;
    if (f.empty()) f.push_back("");  // one skipped case with a clear message
    return f;
}

std::string file_label(const ::testing::TestParamInfo<std::string>& info) {
    if (info.param.empty()) return "testdata_missing";
    std::string s = info.param;
    for (char& c : s)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return s;
}

INSTANTIATE_TEST_SUITE_P(M68000, Vectors, ::testing::ValuesIn(operations()), file_label);

}  // namespace

}  // namespace arcade_runtime
