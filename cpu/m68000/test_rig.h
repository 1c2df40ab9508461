// Test and tool support for the 68000 core (not part of the production build): a flat
// 16 MiB RAM bus that records every access, a driver that runs one instruction in slices
// of chosen budgets, and the public per-instruction vectors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cpu/m68000/m68000.h"

namespace m68k_test {

struct bus_access {
    char kind;  // 'r' or 'w'
    uint32_t address;
    uint16_t mem_mask;
    uint16_t data;
    uint16_t status;   // access_status at the callback
    uint16_t sr;       // sr at the callback (for the function code)
    int64_t position;  // cycles spent before the access began
    bool operator==(const bus_access&) const = default;
};

// Flat RAM over the whole 24-bit space (CPU-space reads return an autovector-style word).
class flat_bus {
public:
    flat_bus();
    void attach(m68000_device& cpu);

    uint8_t peek(uint32_t address) const { return ram[address & 0xFFFFFF]; }
    void poke(uint32_t address, uint8_t value) { ram[address & 0xFFFFFF] = value; }
    void poke16(uint32_t address, uint16_t value) {
        poke(address, uint8_t(value >> 8));
        poke(address + 1, uint8_t(value));
    }
    void poke32(uint32_t address, uint32_t value) {
        poke16(address, uint16_t(value >> 16));
        poke16(address + 2, uint16_t(value));
    }

    std::vector<uint8_t> ram;
    std::vector<bus_access> log;
    bool recording = true;
    m68000_device* cpu = nullptr;

    // Slice bookkeeping for `bus_access::position`.
    int64_t slice_base = 0;
    int32_t slice_start = 0;

    // Access index (0-based, counting callbacks) at which the bus asks for a retry
    // (zeroing the budget and setting bus_retry), or at which a write takes the rest of
    // the slice the way the board's latch writes do. -1: never.
    int retry_at = -1;
    int end_slice_at = -1;
    int64_t wasted = 0;  // budget the two hooks above threw away

    // What a CPU-space read returns (the acknowledge: vector number, or 0xFFFF).
    std::function<uint16_t(uint32_t address)> cpu_space_read;

private:
    static uint16_t read16(void* user, uint32_t address, uint16_t mem_mask);
    static void write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask);
    void hooks(bool is_write);
    m68000_bus_t record;
};

// Forms at which the driver stops: the instruction has ended.
constexpr uint16_t end_marker = form_count;

// How the budget of each slice is chosen, and what happens between slices.
struct slicing {
    std::function<int32_t(int slice)> budget = [](int) { return 1 << 30; };
    // Called between slices with the suspended device; may return a replacement
    // (e.g. a fresh device loaded from a saved state).
    std::function<void(std::unique_ptr<m68000_device>&)> between;
};

struct run_result {
    int64_t cycles = 0;
    int slices = 0;
    bool finished = false;
};

// Runs the instruction the device stands at until the form chosen at its end is
// `end_marker` (set in decode_table for the opcode that follows it), in slices, with the
// run loop's overrun rule.
run_result run_instruction(std::unique_ptr<m68000_device>& cpu, flat_bus& bus, const slicing& s, int max_slices = 4096);

// ---- public vectors ----

struct cpu_state {
    uint32_t d[8], a[7], usp, ssp, pc;
    uint16_t sr, prefetch[2];
    std::vector<std::pair<uint32_t, uint8_t>> ram;
};

struct transaction {
    std::string kind;  // r w t re we n
    int cycles;
    int fc;
    uint32_t address;
    bool word;
    uint16_t data;
    bool uds, lds;
};

struct vector_case {
    std::string name;
    cpu_state initial, final;
    std::vector<transaction> transactions;
    int length;
};

std::string testdata_dir();  // TESTDATA_DIR from the environment, else the build setting
bool load_vectors(const std::string& path, std::vector<vector_case>& out);
std::vector<std::string> vector_files();  // m68000/*.json, sorted; empty when absent

// Puts the device and RAM into the vector's initial state; the instruction ends when the
// opcode the vector's final prefetch holds is decoded.
void setup(m68000_device& cpu, flat_bus& bus, const vector_case& v);
// Compares the final state and the bus trace with the vector. Empty when equal, else the
// first difference.
std::string compare(const m68000_device& cpu, const flat_bus& bus, const vector_case& v, int64_t cycles);

// The form the vector's opcode decodes to, and whether every form it reaches is built.
uint16_t vector_form(const vector_case& v);
bool vector_built(const vector_case& v);
// A copy of `pristine` in the vector's initial state on `bus`, whose log is cleared, whose
// hooks are off and whose RAM no longer holds what an earlier run wrote.
std::unique_ptr<m68000_device> prepare(flat_bus& bus, const m68000_device& pristine, const vector_case& v);

// Snapshot of everything observable, for differential runs.
struct snapshot {
    std::vector<uint8_t> state;  // save_state block with icount/overrun/step neutralised
    std::vector<bus_access> log;
    int64_t cycles;
    bool operator==(const snapshot&) const = default;
};
snapshot take_snapshot(const m68000_device& cpu, const flat_bus& bus, int64_t cycles, bool with_positions);

// Runs the case straight and compares it with its final state and trace, then with every kind
// of suspension against the straight run: a budget ending right behind each access, a retry
// asked at each access, a write that takes the rest of the slice, and one-cycle slices with the
// whole device saved and loaded into a fresh copy of `pristine` at every suspension. Empty when
// every run ends as the case says, else how the first one differs.
std::string check_suspended(flat_bus& bus, const m68000_device& pristine, const vector_case& v);

}  // namespace m68k_test
