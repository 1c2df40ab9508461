// Runs the public 68000 vectors and prints, per operation, how many pass, fail, or belong
// to forms whose handlers are not built yet.
//
//   conformance [DIR] [--op NAME]... [--show N]
//
// DIR is the folder of vector files (by default m68000/ under the test data); --op keeps the
// operations named, one --op each (the file names without .json, e.g. ADD.w), and --show prints the first N
// failing cases of each operation with what differs first.
//
// Exit status: 0 when every vector run passes, 2 when some fail, 64 on a wrong command line or an
// operation with no file, 65 when a file is not a vector file, 66 when DIR holds no vector files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "arcade_runtime/cpu/m68000/test_rig.h"

using arcade_runtime::m68000_device;
namespace m68k_test = arcade_runtime::m68k_test;

using namespace m68k_test;

namespace {

constexpr int exit_failed = 2, exit_usage = 64, exit_bad_file = 65, exit_no_input = 66;

int usage() {
    std::fprintf(stderr, "usage: conformance [DIR] [--op NAME]... [--show N]\n  --op NAME, once per operation: a vector file's name without .json, e.g. --op ADD.w --op DIVS\n");
    return exit_usage;
}

// Why `dir` gives no vector files, for the message; empty when it gives some.
std::string why_no_vectors(const std::string& dir, const std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(dir, ec)) return "no such folder";
    if (!fs::is_directory(dir, ec)) return "not a folder";
    if (files.empty()) return "no .json vector files in the folder";
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    std::string dir;
    std::set<std::string> ops;
    long show = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--op") {
            if (i + 1 >= argc) return usage();
            ops.insert(argv[++i]);
        } else if (arg == "--show") {
            if (i + 1 >= argc) return usage();
            char* end = nullptr;
            const char* count = argv[++i];
            errno = 0;
            show = std::strtol(count, &end, 10);
            if (end == count || *end != '\0' || errno == ERANGE || show < 0) return usage();
        } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
            dir = arg;
        } else {
            return usage();
        }
    }
    const std::string folder = dir.empty() ? vector_dir() : dir;
    const auto files = vector_files(folder);
    if (const std::string why = why_no_vectors(folder, files); !why.empty()) {
        std::fprintf(stderr, "conformance: %s: %s%s\n", folder.c_str(), why.c_str(),
                     dir.empty() ? " (give DIR or set TESTDATA_DIR)" : "");
        return exit_no_input;
    }
    // Every operation asked for must have its file: a misspelt name would otherwise run nothing.
    std::set<std::string> available;
    for (const auto& path : files) available.insert(std::filesystem::path(path).stem().string());
    bool unknown = false;
    for (const auto& op : ops)
        if (!available.count(op)) {
            std::fprintf(stderr, "conformance: unknown operation %s (no %s.json in %s)\n", op.c_str(), op.c_str(),
                         folder.c_str());
            unknown = true;
        }
    if (unknown) return exit_usage;
    auto bus = std::make_unique<flat_bus>();
    const auto pristine = std::make_unique<m68000_device>();
    int total_pass = 0, total_fail = 0, total_unbuilt = 0, unreadable = 0;
    std::printf("%-16s %8s %8s %10s\n", "operation", "passed", "failed", "not built");
    for (const auto& path : files) {
        const std::string op = std::filesystem::path(path).stem().string();
        if (!ops.empty() && !ops.count(op)) continue;
        std::vector<vector_case> cases;
        std::string error;
        if (!load_vectors(path, cases, &error)) {
            std::printf("%-16s unreadable\n", op.c_str());
            std::fprintf(stderr, "conformance: %s\n", error.c_str());
            ++unreadable;
            continue;
        }
        int pass = 0, fail = 0, unbuilt = 0;
        std::vector<std::string> shown;
        for (const auto& v : cases) {
            if (!vector_built(v)) {
                ++unbuilt;
                continue;
            }
            auto cpu = prepare(*bus, *pristine, v);
            const run_result r = run_instruction(cpu, *bus, {});
            const std::string diff = r.finished ? compare(*cpu, *bus, v, r.cycles) : "did not finish";
            if (diff.empty()) {
                ++pass;
                continue;
            }
            ++fail;
            if (long(shown.size()) < show) shown.push_back(v.name + ": " + diff);
        }
        std::printf("%-16s %8d %8d %10d\n", op.c_str(), pass, fail, unbuilt);
        for (const auto& line : shown) std::printf("    %s\n", line.c_str());
        total_pass += pass, total_fail += fail, total_unbuilt += unbuilt;
    }
    std::printf("total: %d passed, %d failed, %d not built", total_pass, total_fail, total_unbuilt);
    if (unreadable) std::printf(", %d files unreadable", unreadable);
    std::printf("\n");
    if (unreadable) return exit_bad_file;
    return total_fail == 0 ? 0 : exit_failed;
}
