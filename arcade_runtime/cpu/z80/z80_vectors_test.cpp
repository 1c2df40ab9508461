// The public per-instruction vectors: every file of one opcode page per test, each vector run as
// one pass of the loop and compared field by field, with the timing of every bus access.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "z80_test_bus.h"

namespace arcade_runtime {

namespace {

using json = nlohmann::json;
namespace fs = std::filesystem;

// One fixture serves every vector of a page, so RAM carries over from vector to vector. Attaching
// stores the addresses of both members in each other, so a copied fixture would still point at the
// original.
struct vector_fixture {
    z80_core core;
    z80_test_bus bus;
    vector_fixture() { bus.attach(core); }
};

void load_initial(vector_fixture& f, const json& s) {
    z80_core& c = f.core;
    c.start();
    c.pc = s["pc"];
    c.sp = s["sp"];
    c.af = (s["a"].get<uint32_t>() << 8) | s["f"].get<uint32_t>();
    c.bc = (s["b"].get<uint32_t>() << 8) | s["c"].get<uint32_t>();
    c.de = (s["d"].get<uint32_t>() << 8) | s["e"].get<uint32_t>();
    c.hl = (s["h"].get<uint32_t>() << 8) | s["l"].get<uint32_t>();
    c.i = s["i"];
    c.r = s["r"];
    // Bit 7 of R is kept apart in r7, and the final check joins it to the low seven bits of r. An
    // initial R of 0xC5 gives r7 = 0x80.
    c.r7 = c.r & 0x80;
    c.after_ei = s["ei"];
    c.after_ld_a_ir = s["p"];
    c.wz = s["wz"];
    c.ix = s["ix"];
    c.iy = s["iy"];
    c.af2 = s["af_"];
    c.bc2 = s["bc_"];
    c.de2 = s["de_"];
    c.hl2 = s["hl_"];
    c.im = s["im"];
    // The vectors carry the Q register itself (F when the last instruction wrote it, else 0).
    c.q = s["q"].get<int>() != 0 ? 0 : 0x28;
    c.iff1 = s["iff1"];
    c.iff2 = s["iff2"];
    // Only the listed cells are written. Any other address holds whatever an earlier vector left
    // there, so a vector must list each cell whose value it depends on.
    for (const auto& cell : s["ram"]) f.bus.ram[cell[0].get<uint16_t>()] = cell[1].get<uint8_t>();
}

using access = z80_test_bus::access;

// The accesses as the pin trace shows them: reads carry their data on the following T-state.
std::vector<access> expected_accesses(const json& cycles) {
    // The index of a cycle is its T-state. The pin string is tested by position: r, w, m, i, so
    // "r-m-" is a memory read and "-w-i" a port write. A cycle with m but neither r nor w adds
    // nothing.
    std::vector<access> out;
    for (size_t t = 0; t < cycles.size(); ++t) {
        const std::string pins = cycles[t][2];
        const bool io = pins[3] == 'i', mem = pins[2] == 'm';
        if (!io && !mem) continue;
        const uint16_t address = cycles[t][0];
        if (pins[0] == 'r') {
            // A read on the last cycle has no following one, and a null stands in for its data and
            // becomes 0 below. Calling get<int> on a null would throw.
            const json& data = t + 1 < cycles.size() ? cycles[t + 1][1] : json();
            out.push_back({io ? z80_test_bus::port_read : z80_test_bus::mem_read, address,
                           uint8_t(data.is_null() ? 0 : data.get<int>()), int32_t(t)});
        } else if (pins[1] == 'w') {
            out.push_back({io ? z80_test_bus::port_write : z80_test_bus::mem_write, address,
                           uint8_t(cycles[t][1].get<int>()), int32_t(t)});
        }
    }
    return out;
}

std::string describe(const access& a) {
    // Indexed by the access kind, so the order must follow the enum in z80_test_bus. A write of
    // 0x3F to 0x8000 at offset 5 reads "write 8000=3f at T5".
    static const char* names[] = {"read", "write", "in", "out"};
    std::ostringstream s;
    s << names[a.what] << " " << std::hex << a.address << "=" << int(a.value) << " at T" << std::dec
      << a.offset;
    return s.str();
}

// Returns "" when the vector passes, else its first differing field.
std::string run_vector(vector_fixture& f, const json& v) {
    load_initial(f, v["initial"]);
    z80_core& c = f.core;
    // The reply queue is rebuilt for each vector from its "r" port entries, in order. Port writes
    // are not queued; they are compared through the bus log.
    f.bus.port_replies.clear();
    f.bus.next_reply = 0;
    if (v.contains("ports"))
        for (const auto& p : v["ports"])
            if (p[2] == "r") f.bus.port_replies.push_back(p[1].get<uint8_t>());
    f.bus.log.clear();
    f.bus.logging = true;
    // A budget of 1 is used up by the first instruction, which ends the run after one pass. The
    // same value goes into start_icount, so logged offsets count from 0.
    c.icount = 1;
    f.bus.start_icount = c.icount;
    c.execute();
    f.bus.logging = false;

    const json& e = v["final"];
    std::ostringstream why;
    auto check = [&](const char* name, long expected, long actual) {
        // An empty stream means nothing has differed yet, so only the first mismatch is kept and
        // the order of the checks decides which one is reported.
        if (why.tellp() == 0 && expected != actual)
            why << name << ": expected 0x" << std::hex << expected << " got 0x" << actual;
    };
    check("a", e["a"], c.A());
    check("f", e["f"], c.F());
    check("b", e["b"], c.B());
    check("c", e["c"], c.C());
    check("d", e["d"], c.D());
    check("e", e["e"], c.E());
    check("h", e["h"], c.H());
    check("l", e["l"], c.L());
    check("pc", e["pc"], c.pc);
    check("sp", e["sp"], c.sp);
    check("ix", e["ix"], c.ix);
    check("iy", e["iy"], c.iy);
    check("wz", e["wz"], c.wz);
    check("i", e["i"], c.i);
    check("r", e["r"], (c.r & 0x7F) | c.r7);
    check("af_", e["af_"], c.af2);
    check("bc_", e["bc_"], c.bc2);
    check("de_", e["de_"], c.de2);
    check("hl_", e["hl_"], c.hl2);
    check("im", e["im"], c.im);
    check("iff1", e["iff1"], c.iff1);
    check("iff2", e["iff2"], c.iff2);
    check("ei", e["ei"], c.after_ei);
    check("p", e["p"], c.after_ld_a_ir);
    // The core's q has the opposite sense to the vector's: 0 means F was just written. With F =
    // 0x44, q = 0 compares as 0x44 and any other q as 0.
    check("q", e["q"], c.q == 0 ? c.F() : 0);
    for (const auto& cell : e["ram"]) {
        const uint16_t address = cell[0];
        if (why.tellp() == 0 && f.bus.ram[address] != cell[1].get<int>())
            why << "ram[" << std::hex << address << "]: expected 0x" << cell[1].get<int>() << " got 0x"
                << int(f.bus.ram[address]);
    }
    // The overrun shows in the negative count: an instruction of 4 T-states takes icount from 1 to
    // -3, and 1 - (-3) = 4.
    check("T-states", long(v["cycles"].size()), 1 - c.icount);
    if (why.tellp() != 0) return why.str();

    // Pin index of an access: one T-state after it starts for memory, two for ports.
    std::vector<access> actual = f.bus.log;
    for (access& a : actual)
        a.offset += (a.what == z80_test_bus::port_read || a.what == z80_test_bus::port_write) ? 2 : 1;
    const std::vector<access> expected = expected_accesses(v["cycles"]);
    // Running to the longer length catches both missing and extra accesses. Equality includes the
    // offset, so a right access on the wrong T-state fails too.
    for (size_t k = 0; k < std::max(actual.size(), expected.size()); ++k) {
        if (k >= actual.size()) return "bus: missing " + describe(expected[k]);
        if (k >= expected.size()) return "bus: extra " + describe(actual[k]);
        if (!(actual[k] == expected[k]))
            return "bus: expected " + describe(expected[k]) + ", got " + describe(actual[k]);
    }
    return "";
}

struct page {
    const char* name;
    bool (*holds)(const std::string& file);
};

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool starts(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

// The pages must not overlap, or a vector would run twice. A stem beginning dd_cb also begins dd_,
// hence the exclusions for dd and fd.
const page pages[] = {
    {"unprefixed", [](const std::string& f) { return f.size() == 2; }},
    {"cb", [](const std::string& f) { return starts(f, "cb_"); }},
    {"ed", [](const std::string& f) { return starts(f, "ed_"); }},
    {"dd", [](const std::string& f) { return starts(f, "dd_") && !starts(f, "dd_cb"); }},
    {"fd", [](const std::string& f) { return starts(f, "fd_") && !starts(f, "fd_cb"); }},
    {"ddcb", [](const std::string& f) { return starts(f, "dd_cb"); }},
    {"fdcb", [](const std::string& f) { return starts(f, "fd_cb"); }},
};

class z80_vectors : public ::testing::TestWithParam<page> {};

TEST_P(z80_vectors, every_vector_of_the_page_matches) {
    const fs::path dir = fs::path(z80_testdata_dir()) / "z80";
    // A missing directory skips the test, but a directory without files for this page fails it
    // below.
    if (!fs::is_directory(dir)) GTEST_SKIP() << "per-instruction vectors not found at " << dir;

    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string stem = entry.path().stem().string();
        if (entry.path().extension() == ".json" && GetParam().holds(stem)) files.push_back(entry.path());
    }
    // Directory iteration has no specified order; sorting keeps the reported failures the same
    // from run to run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());

    vector_fixture f;
    size_t run = 0, failed = 0;
    for (const auto& file : files) {
        std::ifstream in(file);
        const json vectors = json::parse(in);
        for (const auto& v : vectors) {
            ++run;
            const std::string why = run_vector(f, v);
            // The count rises only for a failing vector, and past 20 failures are counted without
            // being printed.
            if (!why.empty() && ++failed <= 20) ADD_FAILURE() << v["name"].get<std::string>() << ": " << why;
        }
    }
    EXPECT_EQ(failed, 0u) << "of " << run << " vectors in " << files.size() << " files";
    std::printf("[ vectors  ] %s: %zu passed of %zu\n", GetParam().name, run - failed, run);
}

// The page name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(pages, z80_vectors, ::testing::ValuesIn(pages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace arcade_runtime
