// Runs the public 68000 vectors and prints, per operation, how many pass, fail, or belong
// to forms whose handlers are not built yet.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "cpu/m68000/test_rig.h"

using namespace m68k_test;

int main() {
    const auto files = vector_files();
    if (files.empty()) {
        std::printf("no 68000 vectors found under %s/m68000 (set TESTDATA_DIR)\n", testdata_dir().c_str());
        return 1;
    }
    auto bus = std::make_unique<flat_bus>();
    const auto pristine = std::make_unique<m68000_device>();
    int total_pass = 0, total_fail = 0, total_unbuilt = 0;
    std::printf("%-16s %8s %8s %10s\n", "operation", "passed", "failed", "not built");
    for (const auto& path : files) {
        std::vector<vector_case> cases;
        if (!load_vectors(path, cases)) continue;
        int pass = 0, fail = 0, unbuilt = 0;
        for (const auto& v : cases) {
            if (!vector_built(v)) {
                ++unbuilt;
                continue;
            }
            auto cpu = prepare(*bus, *pristine, v);
            const run_result r = run_instruction(cpu, *bus, {});
            if (r.finished && compare(*cpu, *bus, v, r.cycles).empty())
                ++pass;
            else
                ++fail;
        }
        std::printf("%-16s %8d %8d %10d\n", std::filesystem::path(path).stem().c_str(), pass, fail, unbuilt);
        total_pass += pass, total_fail += fail, total_unbuilt += unbuilt;
    }
    std::printf("total: %d passed, %d failed, %d not built\n", total_pass, total_fail, total_unbuilt);
    return total_fail == 0 ? 0 : 2;
}
