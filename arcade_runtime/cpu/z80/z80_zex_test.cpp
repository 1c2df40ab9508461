// The instruction exercisers under a minimal CP/M shim. Labelled `long`: a full run is ~10^10
// T-states per program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "z80_test_bus.h"

namespace arcade_runtime {

namespace {

// 0x0000 holds HALT (the warm boot ends the run); the BDOS entry at 0x0005 jumps to a stub at
// 0xF000 that performs the call through OUT (0),A and returns. The word at 0x0006 doubles as the
// program's stack top.
struct cpm_machine {
    z80_core core;
    z80_test_bus bus;
    std::string console;

    bool load(const std::filesystem::path& program) {
        std::ifstream in(program, std::ios::binary);
        if (!in) return false;
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bus.attach(core);
        std::copy(bytes.begin(), bytes.end(), bus.ram.begin() + 0x100);
        bus.load(0x0000, {0x76});
        bus.load(0x0005, {0xC3, 0x00, 0xF0});
        bus.load(0xF000, {0xD3, 0x00, 0xC9});
        // Plain RAM access without the test bus's logging hook: these runs are long.
        core.bus.read8 = [](void* user, uint16_t a) { return static_cast<z80_test_bus*>(user)->ram[a]; };
        core.bus.write8 = [](void* user, uint16_t a, uint8_t v) {
            static_cast<z80_test_bus*>(user)->ram[a] = v;
        };
        core.bus.out8 = [](void* user, uint16_t, uint8_t) {
            auto* m = reinterpret_cast<cpm_machine*>(static_cast<char*>(user) - offsetof(cpm_machine, bus));
            m->bdos();
        };
        core.pc = 0x0100;
        return true;
    }
    void bdos() {
        if (core.C() == 2) {
            console += char(core.E());
        } else if (core.C() == 9) {
            for (uint16_t a = uint16_t(core.de); bus.ram[a] != '$'; ++a) console += char(bus.ram[a]);
        }
    }
    // Runs to the warm boot; returns the T-states taken.
    int64_t run(int64_t limit) {
        int64_t total = 0;
        while (!core.halted && total < limit) {
            // Added, not assigned: the debt of the last run is paid out of the next slice, which
            // is far longer than any debt, so every run is entered with budget left.
            core.icount += 50'000'000;
            const int32_t budget = core.icount;
            core.execute();
            total += budget - core.icount;
        }
        return total;
    }
};

void run_exerciser(const char* name) {
    const auto path = std::filesystem::path(z80_testdata_dir()) / "z80-programs" / name;
    if (!std::filesystem::exists(path)) GTEST_SKIP() << "exerciser not found at " << path;
    auto machine = std::make_unique<cpm_machine>();
    ASSERT_TRUE(machine->load(path));
    const auto begin = std::chrono::steady_clock::now();
    const int64_t tstates = machine->run(int64_t(1) << 36);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const std::string& out = machine->console;
    std::printf("%s\n[ %s ] %lld T-states in %.2f s (%.2f G T-states/s)\n", out.c_str(), name,
                static_cast<long long>(tstates), seconds, tstates / seconds / 1e9);

    ASSERT_TRUE(machine->core.halted) << "did not reach the warm boot";
    EXPECT_EQ(out.find("ERROR"), std::string::npos);
    size_t ok_lines = 0;
    for (size_t at = out.find("OK"); at != std::string::npos; at = out.find("OK", at + 2)) ++ok_lines;
    EXPECT_EQ(ok_lines, 67u);
    EXPECT_NE(out.find("Tests complete"), std::string::npos);
}

TEST(z80_exerciser, zexdoc_passes_every_group) { run_exerciser("zexdoc.com"); }
TEST(z80_exerciser, zexall_passes_every_group) { run_exerciser("zexall.com"); }

}  // namespace

}  // namespace arcade_runtime
