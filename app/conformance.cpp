// Runs the public 68000 vectors and prints, per operation, how many pass, fail, or belong
// to forms whose handlers are not built yet.
//
//   conformance [DIR] [--op NAME ...] [--show N]
//
// DIR is the folder of vector files (by default m68000/ under the test data); --op keeps the
// operations named (the file names without .json, e.g. ADD.w), and --show prints the first N
// failing cases of each operation with what differs first.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "cpu/m68000/test_rig.h"

using namespace m68k_test;

namespace {
int usage() {
    std::fprintf(stderr, "usage: conformance [DIR] [--op NAME ...] [--show N]\n");
    return 64;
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
            show = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || show < 0) return usage();
        } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
            dir = arg;
        } else {
            return usage();
        }
    }
    const auto files = vector_files(dir);
    if (files.empty()) {
        std::printf("no 68000 vectors found under %s (give DIR or set TESTDATA_DIR)\n",
                    (dir.empty() ? vector_dir() : dir).c_str());
        return 1;
    }
    auto bus = std::make_unique<flat_bus>();
    const auto pristine = std::make_unique<m68000_device>();
    int total_pass = 0, total_fail = 0, total_unbuilt = 0;
    std::set<std::string> seen;
    std::printf("%-16s %8s %8s %10s\n", "operation", "passed", "failed", "not built");
    for (const auto& path : files) {
        const std::string op = std::filesystem::path(path).stem().string();
        if (!ops.empty() && !ops.count(op)) continue;
        seen.insert(op);
        std::vector<vector_case> cases;
        if (!load_vectors(path, cases)) {
            std::printf("%-16s unreadable\n", op.c_str());
            ++total_fail;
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
    for (const auto& op : ops)
        if (!seen.count(op)) {
            std::printf("%-16s no such operation\n", op.c_str());
            ++total_fail;
        }
    std::printf("total: %d passed, %d failed, %d not built\n", total_pass, total_fail, total_unbuilt);
    return total_fail == 0 ? 0 : 2;
}
