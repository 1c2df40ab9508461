// Test and tool support for the 68000 core (not part of the production build): a flat
// 16 MiB RAM bus that records every access, a driver that runs one instruction in slices
// of chosen budgets, and the public per-instruction vectors.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "form_numbers.h"
#include "m68000.h"

namespace arcade_runtime {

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

    // Slice bookkeeping for `bus_access::position`: the cycles run before the current run()
    // call, and what that call has been handed.
    int64_t slice_base = 0;
    int32_t slice_start = 0;
    // Cycles of the slice that run_instruction holds back from the device: each access hands
    // them over before it is logged and, while `holding`, takes back all but the 5 that let the
    // access be charged and leave 1, so that whatever runs after an access without another one
    // can overrun only that one cycle.
    int64_t held = 0;
    bool holding = false;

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
    void hand_over();
    void hold_back();
    m68000_bus_t record;
};

// A form's start or resume handler, called through its table as the tests drive a form by hand.
// The pointer is taken out of the table before the call: GCC's bounds check of a call made
// straight through an array of member-function pointers reads the index on one side of the
// pointer's virtual-or-not test and uses it on both, reporting an index the code never used.
inline void start_form(m68000_device& cpu, uint16_t form) {
    const m68000_device::handler_fn handler = m68000_device::start_handlers[form];
    (cpu.*handler)();
}
inline void resume_form(m68000_device& cpu, uint16_t form) {
    const m68000_device::handler_fn handler = m68000_device::resume_handlers[form];
    (cpu.*handler)();
}

// The form the driver puts in decode_table for the opcode after the instruction: the halted
// state, which spends whatever budget it is handed and changes nothing else, so the core's own
// run loop stops there. The instruction has ended when the form chosen at its end is this one.
constexpr uint16_t end_marker = form_state_double_fault;
bool instruction_ended(const m68000_device& cpu);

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

// Runs the instruction the device stands at through the core's run loop, m68000_device::run(),
// until the form chosen at its end is `end_marker` (set in decode_table for the opcode that
// follows it) or STOP waits, in slices of the chosen budgets, cycles run past one slice coming
// off the next. Each slice's budget goes to run() a cycle at first and the rest through the
// bus (flat_bus::held), so the cycles counted are those the instruction took, not what the
// halted state spent of the last slice. The device's overrun is taken into this count after
// every call, so a saved state never carries it.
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
// Appends the file's cases to `out`; false, `out` unchanged and the first wrong field in `error`
// (when given), on a file that cannot be read or is not shaped as a vector file.
bool load_vectors(const std::string& path, std::vector<vector_case>& out, std::string* error = nullptr);
// The .json files of `dir` (by default m68000/ under testdata_dir()), sorted; empty when absent.
std::vector<std::string> vector_files(const std::string& dir = "");
std::string vector_dir();  // that default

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

// ---- access-level models ----

// A bus and an untouched device to copy for each run. A test file keeps its own, so that what
// its runs leave in RAM never meets another file's cases.
struct rig {
    flat_bus bus;
    std::unique_ptr<m68000_device> pristine = std::make_unique<m68000_device>();
};

// The twelve addressing modes, in the order of the opcode's mode field and then of the register
// field under mode 7, for the models that walk all of them. A file opts in with
// `using namespace m68k_test::modes`; a family with a set of its own keeps it.
namespace modes {
enum mode { DN, AN, IND, POSTINC, PREDEC, DISP, INDEX, ABSW, ABSL, PCDISP, PCINDEX, IMM };
inline constexpr const char* mode_names[] = {"Dn",        "An",    "(An)",  "(An)+",   "-(An)",     "d16(An)",
                                             "d8(An,Xn)", "abs.w", "abs.l", "d16(PC)", "d8(PC,Xn)", "#imm"};
constexpr bool is_memory(mode m) { return m != DN && m != AN && m != IMM; }
constexpr bool is_indexed(mode m) { return m == INDEX || m == PCINDEX; }
constexpr unsigned mode_field(mode m) { return m < ABSW ? unsigned(m) : 7; }
constexpr unsigned reg_field(mode m, unsigned reg) { return m < ABSW ? reg : unsigned(m - ABSW); }
}  // namespace modes

// The scaffolding of a case built from a model of a form's accesses: the instruction at
// `origin` followed by the next opcode (where the run ends) and the word after it, the
// registers the model steps through, and the bus cycles it expects, in order.
struct model {
    static constexpr uint32_t origin = 0x1000;
    static constexpr uint16_t next_opcode = 0x4E71, after_next = 0x5A5A;

    vector_case v;
    std::vector<uint16_t> prog;  // the instruction's words; place_program() adds the two behind it
    uint32_t regs[17] = {};      // d0-d7, a0-a6, usp, ssp
    bool user;
    uint32_t fetch_address = origin + 4;  // the program word fetch() reads next

    model(std::string name, bool user_mode);

    int data_fc() const { return user ? 1 : 5; }
    int program_fc() const { return user ? 2 : 6; }
    // A7 is the stack pointer of the mode.
    uint32_t& areg(unsigned n) { return n == 7 ? regs[user ? 15 : 16] : regs[8 + n]; }
    // What a brief extension word adds to its base: the index register (15 the active stack
    // pointer), sign-extended from its low word unless bit 11 takes it whole, plus d8.
    uint32_t index_value(uint16_t ext) const;
    // The registers into a state (d, a, usp, ssp).
    void registers_to(cpu_state& s) const;
    // The address of a memory operand in mode `m` through register `reg`, its extension words
    // from prog[first] on (the PC-relative base is the first one's address). (An)+ and -(An)
    // step An by `step`; -(An) and the indexed modes first spend the 2 cycles they take.
    // 0 for the modes that name no memory.
    uint32_t operand_address(modes::mode m, unsigned reg, unsigned step, size_t first = 1);

    // Appends the next opcode and the word after it and lays the program out at `origin` in
    // the initial state, with pc and prefetch as the instruction starts.
    void place_program();

    // The bus cycles, appended in order. A word access is logged at its even address; a byte
    // access takes the lane its address selects.
    void word(const char* kind, int fc, uint32_t address, uint16_t data);
    void byte(const char* kind, int fc, uint32_t address, uint8_t data);
    void fetch_at(uint32_t address) { word("r", program_fc(), address, prog[(address - origin) / 2]); }
    void fetch() {
        fetch_at(fetch_address);
        fetch_address += 2;
    }
    void idle(int cycles = 2);

    // The memory destination steps that every move shares, for mode `m` through register `reg`
    // (stepped by `step` in (An)+ and -(An)), its extension words from prog[first] on: `write`
    // logs the operand's write(s) at the address it is given, which is returned. The write comes
    // before the closing fetch, after it for -(An), after the fetch of the next opcode for the
    // displacement, indexed and absolute modes, and for abs.l after a memory source right after
    // the low address word.
    uint32_t move_to_memory(modes::mode m, unsigned reg, unsigned step, size_t first, bool memory_source,
                            const std::function<void(uint32_t)>& write);

    // Ends the case where it continues: the final pc and prefetch (by default the next opcode
    // and the word after it), and the length the transactions add up to.
    vector_case& finish(uint32_t pc, uint16_t prefetch0 = next_opcode, uint16_t prefetch1 = after_next);
};

// `bytes` bytes of `value`, most significant first, from a 24-bit address on.
void put(std::vector<std::pair<uint32_t, uint8_t>>& ram, uint32_t address, unsigned bytes, uint32_t value);
// Makes a model case start with another one-word opcode followed by a NOP: its first two
// program words (the model places the program at 0x1000, listed first in its RAM) change.
void replace_opcode(vector_case& v, uint16_t opcode);

// One stop of a case behind one of its accesses, and what followed when it resumed.
struct stop_outcome {
    uint16_t form;     // the form stopped
    uint16_t step;     // the step it recorded (0: it did not stop)
    uint16_t resumed;  // the form chosen once it resumed with the request raised
};
struct stops {
    bool finished = false;         // the straight run that finds the accesses ended
    std::vector<bus_access> log;   // its accesses
    std::vector<stop_outcome> at;  // by access; ends early at a stop that did not happen
};
// Runs the case straight for its accesses, then stops it behind each in turn (the budget of one
// run() ends 4 cycles into the access), lets `raise` raise an interrupt request on the
// suspended device and resumes it through run() with the rest of the instruction's cycles and
// one more: where the form samples the request.
stops stop_behind_each_access(flat_bus& bus, const m68000_device& pristine, const vector_case& v,
                              const std::function<void(m68000_device&)>& raise);

// ---- one stop, and the fields it leaves ----

// A case of the instruction `words` at model::origin in supervisor mode, with `regs` (d0-d7,
// a0-a6, usp, ssp) and `sr`, and `ram` as (address, byte): for stopping it and reading latches.
vector_case program_case(const std::string& name, std::vector<uint16_t> words,
                         std::initializer_list<std::pair<unsigned, uint32_t>> regs, uint16_t sr = 0x2700,
                         std::initializer_list<std::pair<uint32_t, uint8_t>> ram = {});

// A small case for tables of stops: the instruction at `model::origin` with its extension
// words, the registers it names, words of memory, and SR (user mode when S is clear); the run
// ends at the model's next opcode. The rig's RAM keeps what earlier cases placed, so a case
// names every word it reads.
struct fixture {
    std::vector<uint16_t> words;
    std::vector<std::pair<unsigned, uint32_t>> regs = {};    // regs index (0-16) and value
    std::vector<std::pair<uint32_t, uint16_t>> memory = {};  // word address and word
    uint16_t sr = 0x2700;
};
// Stack pointers 0x00280100 (user) and 0x00290100 (supervisor) unless the fixture names them.
vector_case small_case(const std::string& name, const fixture& f);

// The case stopped behind its access k (0-based, in the order of a straight run's callbacks):
// the budget of one run() ends 4 cycles into the access or, with `retry`, the bus asks there for
// the access to be made again. Null when the straight run does not finish or makes no access k.
std::unique_ptr<m68000_device> stop_behind_access(flat_bus& bus, const m68000_device& pristine,
                                                  const vector_case& v, size_t k, bool retry);
// A field of the device by its name as the core spells it ("address_unit", "alu_flags", ...),
// with "d0".."d7", "a0".."a6", "usp" and "ssp" for the registers; for tables of what a stop
// leaves; none for a name it does not know.
std::optional<uint32_t> field_value(const m68000_device& cpu, const std::string& name);

// A field by name (as field_value reads it) and the value it should hold.
using latch_value = std::pair<const char*, uint32_t>;
// Empty when every listed field holds its value, else the first difference.
std::string check_fields(const m68000_device& cpu, const std::vector<latch_value>& want);

// A row of a latch table: the case stopped behind its n-th access (from 1; 0: run to its end)
// must have saved `step` and hold `latches`.
struct latch_stop {
    vector_case v;
    unsigned access;
    uint16_t step;
    std::vector<latch_value> latches;
};
// One form's stops for a latch table: behind its access `access` (from 1 in bus order; 0: at
// its end) it saves `step` and holds `latches`.
struct stop_at {
    unsigned access;
    uint16_t step;
    std::vector<latch_value> latches;
};
struct stops_of_form {
    const char* what;
    fixture f;
    std::vector<stop_at> stops;
};
// The latch rows of each form's stops, its case made by small_case.
std::vector<latch_stop> latch_rows(const std::vector<stops_of_form>& forms);
// Empty when the stop is as the row says, else how it differs.
std::string check_stop(flat_bus& bus, const m68000_device& pristine, const latch_stop& row);
// check_stop over a table: every row that differs, one line each.
std::string check_stops(flat_bus& bus, const m68000_device& pristine, const std::vector<latch_stop>& rows);
// check_stops, and each stop behind an access also made by a retry asked there (which saves the
// pair's odd step over the same fields) and saved there and loaded into a device that has never run.
std::string check_stops_every_way(flat_bus& bus, const m68000_device& pristine, const std::vector<latch_stop>& rows);
// The case's device put at form `form` with a step past the form's last and resumed: empty when
// that changes no field of the device and makes no access, else what it did.
std::string check_past_last_step(flat_bus& bus, const m68000_device& pristine, const vector_case& v,
                                uint16_t form);
// Stops the case behind each of its accesses in turn, by a budget ending there and by a retry
// asked there, and compares the step recorded with `steps` (by access, in the order they are
// made; a retry records the one below). Empty when every stop records its step and the case
// makes no further access, else the first difference.
std::string check_saved_steps(flat_bus& bus, const m68000_device& pristine, const vector_case& v,
                              const std::vector<uint16_t>& steps);

// One form of each step program: the steps it saves behind its accesses, what it holds behind
// each (`at`, one list per access, then one for its end) and what it holds at all of them
// (`kept`).
struct stop_plan {
    const char* what;
    fixture f;
    std::vector<uint16_t> steps;
    std::vector<std::vector<latch_value>> at;
    std::vector<latch_value> kept;
};
// Checks the plan's steps, and each stop as the budget leaves it, as a retry asked at the
// access leaves it (the odd step, the same latches) and saved and loaded into a device that
// has never run. Empty when all hold, else every difference, one line each.
std::string check_plan(flat_bus& bus, const m68000_device& pristine, const stop_plan& p);

// Puts values of their own into the latches a form may set only in part or not at all, so that
// a half or a field a form should leave alone reads back as it was: temp_data 0x9696C3C3,
// temp_address 0xA5A5C3C3, alu_result 0x6B6B, alu_ext 0x7C7C, alu_operand 0x3D3D, data_out
// 0x9292, step_condition 0x77, bit_number 0x55.
void mark_latches(m68000_device& cpu);
// A rig whose untouched device has its latches marked.
struct marked_rig : rig {
    marked_rig() { mark_latches(*pristine); }
};
// check_plan for each plan on the rig: every difference, one line each.
std::string check_plans(rig& r, const std::vector<stop_plan>& plans);
// What a program read behind which the case stopped leaves, with `more`: the word it read waits
// in bus_data at its address (prefetch and data_in still hold what they held).
std::vector<latch_value> fetch_latches(uint32_t address, uint16_t word, std::vector<latch_value> more);
// What a case's end leaves, with `more`, when its next opcode (the model's) is at `next`: that
// opcode decoded and its constant set, the word after it fetched, nothing pending.
std::vector<latch_value> end_latches(uint32_t next, std::vector<latch_value> more);

}  // namespace m68k_test

}  // namespace arcade_runtime
