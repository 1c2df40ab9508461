// The classic instruction test set: each test runs whole instructions until its T-state count
// has passed, then registers, memory and the order of bus events are compared.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "z80_test_bus.h"

namespace arcade_runtime {

namespace {

// Holds one test from either side: as input, tstates is the budget to run for; as expected result,
// it is the count actually reached. Only read_expected fills events.
struct classic_case {
    std::string name;
    uint32_t regs[13] = {};  // AF BC DE HL AF' BC' DE' HL' IX IY SP PC MEMPTR
    uint32_t i = 0, r = 0, iff1 = 0, iff2 = 0, im = 0, halted = 0, tstates = 0;
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> memory;
    std::vector<z80_test_bus::access> events;  // offsets unused
};

// Reads memory lines until a blank line, a lone -1 or the end of the stream, and consumes that
// terminator, so the caller's next getline starts on fresh text. An immediate terminator gives an
// empty list.
std::vector<std::pair<uint16_t, std::vector<uint8_t>>> read_blocks(std::istream& in) {
    std::vector<std::pair<uint16_t, std::vector<uint8_t>>> blocks;
    std::string line;
    while (std::getline(in, line) && !line.empty() && line != "-1") {
        std::istringstream s(line);
        std::string word;
        s >> word;
        // The first word is the start address and the rest are bytes, all hex: "8000 12 34 -1"
        // puts 0x12 at 0x8000 and 0x34 at 0x8001.
        std::pair<uint16_t, std::vector<uint8_t>> block{uint16_t(std::stoul(word, nullptr, 16)), {}};
        while (s >> word && word != "-1") block.second.push_back(uint8_t(std::stoul(word, nullptr, 16)));
        blocks.push_back(block);
    }
    return blocks;
}

// Both readers share this, because the inputs and the expected results write registers the same
// way. The thirteen values fill regs in file order, which run_case relies on when it pairs them
// with core fields by index.
void read_registers(const std::string& regs, const std::string& rest, classic_case& c) {
    std::istringstream s(regs);
    for (auto& v : c.regs) s >> std::hex >> v;
    std::istringstream t(rest);
    t >> std::hex >> c.i >> c.r >> std::dec >> c.iff1 >> c.iff2 >> c.im >> c.halted >> c.tstates;
}

std::vector<classic_case> read_inputs(std::istream& in) {
    std::vector<classic_case> cases;
    std::string name, regs, rest;
    while (std::getline(in, name)) {
        if (name.empty()) continue;
        classic_case c;
        c.name = name;
        std::getline(in, regs);
        std::getline(in, rest);
        read_registers(regs, rest, c);
        c.memory = read_blocks(in);
        cases.push_back(std::move(c));
    }
    return cases;
}

// Parses like read_inputs, except that a variable number of bus event lines sits between the name
// and the registers.
std::vector<classic_case> read_expected(std::istream& in) {
    std::vector<classic_case> cases;
    std::string name, line, rest;
    while (std::getline(in, name)) {
        if (name.empty()) continue;
        classic_case c;
        c.name = name;
        // Event lines start with a space. The first line that does not is already the register
        // line, so it stays in line for read_registers and only rest is read afterwards.
        while (std::getline(in, line) && !line.empty() && line[0] == ' ') {
            std::istringstream s(line);
            int time;
            std::string kind, address, data;
            s >> time >> kind >> address >> data;
            static const char* kinds[] = {"MR", "MW", "PR", "PW"};
            // The position in kinds is cast straight to the bus's enum, so the two orders must
            // agree. Other event kinds match nothing and are dropped before stoul, which would
            // throw on an empty data field.
            for (int k = 0; k < 4; ++k)
                if (kind == kinds[k])
                    c.events.push_back({z80_test_bus::kind(k), uint16_t(std::stoul(address, nullptr, 16)),
                                        uint8_t(std::stoul(data, nullptr, 16)), 0});
        }
        std::getline(in, rest);
        read_registers(line, rest, c);
        c.memory = read_blocks(in);
        cases.push_back(std::move(c));
    }
    return cases;
}

// Where this set and the chip part ways. The per-instruction vectors, taken against the chip,
// hold the core to the chip's side; here only the named field may differ.
enum class known : uint8_t {
    none,
    // A repeating block step's F and MEMPTR follow the older description: the set predates
    // the finding that they come from the rewound PC and the internal B adjustment.
    repeat_flags,
    // An untaken JR cc / DJNZ still reads its displacement; the set does not log that read.
    untaken_jump_read,
};

// Matches whole names only, so a sibling test of the same opcode is still compared in full.
known known_difference(const std::string& name) {
    for (const char* n : {"edb2_1", "edb3_1", "edb9_2", "edba_1", "edbb_1"})
        if (name == n) return known::repeat_flags;
    for (const char* n : {"10", "20_2", "28_1", "30_2", "38_1"})
        if (name == n) return known::untaken_jump_read;
    return known::none;
}

// Returns an empty string on a match, otherwise a description of the first difference found. The
// later stages run only while nothing has been reported.
std::string run_case(const classic_case& in, const classic_case& out) {
    const known tolerated = known_difference(in.name);
    z80_core core;
    z80_test_bus bus;
    bus.attach(core);
    core.q = 0x28;  // each test starts with Q clear: no instruction before it wrote F
    uint32_t* fields[] = {&core.af,  &core.bc, &core.de, &core.hl, &core.af2, &core.bc2, &core.de2,
                          &core.hl2, &core.ix, &core.iy, &core.sp, &core.pc,  &core.wz};
    for (int k = 0; k < 13; ++k) *fields[k] = in.regs[k];
    core.i = uint8_t(in.i);
    core.r = uint8_t(in.r);
    // Bit 7 of R is kept apart because opcode fetches count in the low seven bits only. Starting
    // from 0xFF, one fetch leaves r at 0x00 and r7 at 0x80, which the check below joins into 0x80.
    core.r7 = core.r & 0x80;
    core.iff1 = uint8_t(in.iff1);
    core.iff2 = uint8_t(in.iff2);
    core.im = uint8_t(in.im);
    core.halted = uint8_t(in.halted);
    for (const auto& [address, bytes] : in.memory)
        for (size_t k = 0; k < bytes.size(); ++k) bus.ram[uint16_t(address + k)] = bytes[k];
    // Taken before the run so that expected memory can be built from it: a stray write to an
    // address the set does not list then shows up as a difference.
    const auto before = bus.ram;

    bus.logging = true;
    core.icount = int32_t(in.tstates);
    bus.start_icount = core.icount;
    core.execute();

    std::ostringstream why;
    // Writes only while why is empty, so the first mismatch is kept and later ones, often its
    // consequences, are ignored.
    auto check = [&](const char* name, uint32_t expected, uint32_t actual) {
        if (why.tellp() == 0 && expected != actual)
            why << name << ": expected 0x" << std::hex << expected << " got 0x" << actual;
    };
    static const char* names[] = {"af",  "bc", "de", "hl", "af'", "bc'",   "de'",
                                  "hl'", "ix", "iy", "sp", "pc",  "memptr"};
    for (int k = 0; k < 13; ++k) {
        uint32_t expected = out.regs[k], actual = *fields[k];
        // After a HALT at 0x0000 the core's PC is 0x0001, so one is taken off before comparing;
        // the mask turns 0 into 0xFFFF.
        if (k == 11 && core.halted) actual = (actual - 1) & 0xFFFF;  // this set keeps PC on the HALT
        // Copies the actual F into the expected value, which leaves A still compared.
        if (tolerated == known::repeat_flags && k == 0) expected = (expected & 0xFF00) | (actual & 0xFF);
        if (tolerated == known::repeat_flags && k == 12) continue;
        check(names[k], expected, actual);
    }
    check("i", out.i, core.i);
    check("r", out.r, (core.r & 0x7F) | core.r7);
    check("iff1", out.iff1, core.iff1);
    check("iff2", out.iff2, core.iff2);
    check("im", out.im, core.im);
    check("halted", out.halted, core.halted);
    // The last instruction may overrun the budget and leave icount negative: a budget of 1 spent
    // on a 4 T-state NOP ends at -3, and 1 - (-3) gives 4.
    check("T-states", out.tstates, uint32_t(int32_t(in.tstates) - core.icount));

    auto expected_ram = before;
    for (const auto& [address, bytes] : out.memory)
        for (size_t k = 0; k < bytes.size(); ++k) expected_ram[uint16_t(address + k)] = bytes[k];
    for (size_t a = 0; a < expected_ram.size() && why.tellp() == 0; ++a)
        if (expected_ram[a] != bus.ram[a]) check("memory", expected_ram[a], bus.ram[a]);

    if (why.tellp() == 0 && tolerated == known::untaken_jump_read) {
        // Drop our one read where the two logs first part.
        size_t k = 0;
        // Stops at the first differing kind or address, or at the end of the shorter log. With
        // reads at 0x0000 and 0x0001 against a single expected read at 0x0000, k ends at 1 and the
        // second read is erased. Just one read is forgiven, so any further extra event still fails
        // below.
        while (k < bus.log.size() && k < out.events.size() && bus.log[k].what == out.events[k].what &&
               bus.log[k].address == out.events[k].address)
            ++k;
        if (k < bus.log.size() && bus.log[k].what == z80_test_bus::mem_read)
            bus.log.erase(bus.log.begin() + ptrdiff_t(k));
    }
    if (why.tellp() == 0) {
        // Sizes are compared first because the loop indexes both lists with the same k.
        if (bus.log.size() != out.events.size()) {
            why << "bus: " << out.events.size() << " events expected, " << bus.log.size() << " made";
        } else {
            for (size_t k = 0; k < bus.log.size(); ++k) {
                const auto& e = out.events[k];
                const auto& a = bus.log[k];
                if (a.what != e.what || a.address != e.address || a.value != e.value) {
                    why << "bus event " << k << " differs (address 0x" << std::hex << e.address << ")";
                    break;
                }
            }
        }
    }
    return why.str();
}

// Inputs and results are paired by position, so a differing count or name aborts the test instead
// of comparing unrelated cases.
TEST(z80_classic_set, every_test_matches_its_expected_state_and_bus_events) {
    const auto dir = std::filesystem::path(z80_testdata_dir()) / "z80-fuse";
    std::ifstream in(dir / "tests.in"), expected(dir / "tests.expected");
    if (!in || !expected) GTEST_SKIP() << "test set not found at " << dir;
    const auto inputs = read_inputs(in);
    const auto outputs = read_expected(expected);
    ASSERT_EQ(inputs.size(), outputs.size());
    size_t failed = 0;
    for (size_t k = 0; k < inputs.size(); ++k) {
        ASSERT_EQ(inputs[k].name, outputs[k].name);
        const std::string why = run_case(inputs[k], outputs[k]);
        // The count goes up for each failing case, but only the first 30 are printed, so the
        // totals below stay exact when many fail.
        if (!why.empty() && ++failed <= 30) ADD_FAILURE() << inputs[k].name << ": " << why;
    }
    EXPECT_EQ(failed, 0u) << "of " << inputs.size();
    std::printf("[ classic set ] %zu passed of %zu\n", inputs.size() - failed, inputs.size());
}

}  // namespace

}  // namespace arcade_runtime
