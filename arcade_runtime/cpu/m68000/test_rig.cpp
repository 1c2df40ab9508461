/*
 * Runs an m68000_device over a flat 16 MB memory, one instruction at a time, and compares
 * registers, memory, cycles and bus accesses with test vectors. Vectors are read from JSON or
 * built through the model helpers. prepare turns one into a fresh device and a cleaned bus,
 * run_instruction drives it to the end marker, and compare judges the result. The bus callbacks
 * log accesses, move cycles between device and driver, and can ask for a retry or end a slice. The
 * suspension checks repeat a vector with such interruptions. One bus serves many runs, so each run
 * starts with prepare.
 */
#include "test_rig.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <type_traits>

#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

namespace m68k_test {

flat_bus::flat_bus() : ram(1u << 24, 0) {
    record.read16 = &flat_bus::read16;
    record.write16 = &flat_bus::write16;
    // The record keeps the address of this object, so the bus must not move while a device uses
    // it.
    record.user = this;
}

// Keeps a plain pointer to the device, which the callbacks use for icount and SR. Whoever replaces
// the device has to attach the new one before it runs.
void flat_bus::attach(m68000_device& device) {
    cpu = &device;
    device.set_bus(record);
}

// Gives the device the cycles kept back from it. Both icount and slice_start grow by the same
// amount, so their difference, the cycles spent in this slice, stays the same: 1 and -3 with 99
// held become 100 and 96, still 4 spent.
void flat_bus::hand_over() {
    if (held == 0) return;
    cpu->icount += int32_t(held);
    slice_start += int32_t(held);
    held = 0;
}

// Leaves the device 5 cycles after an access: 4 for the access itself and one to carry on with.
// With icount 100, 95 are held and slice_start drops by 95 too. Without this the end marker, which
// spends whatever budget it finds, would swallow the rest of the slice. When holding is off, as in
// the checks that call run directly, the budget is left alone.
void flat_bus::hold_back() {
    if (!holding || cpu->icount <= 5) return;
    const int32_t extra = cpu->icount - 5;
    cpu->icount -= extra;
    slice_start -= extra;
    held = extra;
}

// Acts on the access just logged, whose index is the log size less one. Since the log grows with a
// repeated access, the same index is not met twice and a retry is asked for once.
void flat_bus::hooks(bool is_write) {
    // With recording off the log stays empty: index -1 must not meet an unset (-1) hook.
    const int index = int(log.size()) - 1;
    if (index < 0) return;
    if (index == retry_at) {
        // The budget thrown away is counted here, because run_instruction sees it as spent;
        // check_suspended subtracts it before comparing cycles.
        wasted += cpu->icount;
        cpu->icount = 0;
        cpu->bus_retry = 1;
    }
    if (is_write && index == end_slice_at) {
        wasted += cpu->icount;
        cpu->icount = 0;
    }
}

// Bit 24 of the address marks CPU space, which goes to the cpu_space_read callback or reads as
// 0xFFFF when none is set. Memory reads return the whole aligned big-endian word whatever mem_mask
// says; the mask is merely logged.
uint16_t flat_bus::read16(void* user, uint32_t address, uint16_t mem_mask) {
    auto& self = *static_cast<flat_bus*>(user);
    self.hand_over();
    uint16_t value;
    if (address & 0x1000000) {
        value = self.cpu_space_read ? self.cpu_space_read(address) : 0xFFFF;
    } else {
        const uint32_t a = address & 0xFFFFFE;
        value = uint16_t(self.ram[a] << 8 | self.ram[a + 1]);
    }
    if (self.recording) {
        const m68000_device& c = *self.cpu;
        // The position is the cycle at which the access starts, counted from the start of the
        // instruction: the cycles of earlier hand-outs plus those spent in this one.
        self.log.push_back({'r', address, mem_mask, value, c.access_status, c.sr,
                            self.slice_base + (self.slice_start - c.icount)});
    }
    // The hooks come before hold_back, so that a hook that clears icount takes the full budget
    // into wasted. The other way round, part of it would already be in held and would come back
    // later.
    self.hooks(false);
    self.hold_back();
    return value;
}

// Stores the driven lanes and logs the write, in the same order of hand_over, log, hooks and
// hold_back as read16.
void flat_bus::write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) {
    auto& self = *static_cast<flat_bus*>(user);
    self.hand_over();
    const uint32_t a = address & 0xFFFFFE;
    // A write the bus asks to have made again has not taken place.
    const bool refused = self.recording && int(self.log.size()) == self.retry_at;
    // This access is not logged yet, so the log size compared above is its own index. Memory
    // changes when the repeat arrives, by which time the log is one longer.
    if ((mem_mask & 0xFF00) && !refused) self.ram[a] = uint8_t(data >> 8);
    if ((mem_mask & 0x00FF) && !refused) self.ram[a + 1] = uint8_t(data);
    if (self.recording) {
        const m68000_device& c = *self.cpu;
        // Data is masked to the driven lanes, so what the device leaves on the other half of the
        // bus does not enter trace comparisons.
        self.log.push_back({'w', address, mem_mask, uint16_t(data & mem_mask), c.access_status, c.sr,
                            self.slice_base + (self.slice_start - c.icount)});
    }
    self.hooks(true);
    self.hold_back();
}

// setup points the opcode that follows the instruction at end_marker in the decode table, so
// choosing that form at step 0 means the instruction is over. STOP fetches no next opcode and is
// recognised by stopped() instead.
bool instruction_ended(const m68000_device& c) {
    // The halted state is the marker only when the instruction's end chose it.
    return (c.form == end_marker && c.step == 0 && c.decode_table[c.decoded_opcode] == end_marker) || c.stopped();
}

// Runs until the instruction ends or max_slices is used up; in the latter case finished stays
// false. Each slice budget is handed to the device one cycle at a time, with the rest in bus.held,
// and the bus callbacks release it at the next access. Budget overruns are kept here rather than
// in the device.
run_result run_instruction(std::unique_ptr<m68000_device>& cpu, flat_bus& bus, const slicing& s, int max_slices) {
    run_result r;
    int64_t behind = 0;  // cycles run past what earlier slices had
    for (int slice = 0; slice < max_slices && !r.finished; ++slice) {
        if (slice > 0 && s.between) {
            s.between(cpu);
            // between may have put another device in the pointer, and the bus still refers to the
            // old one.
            bus.attach(*cpu);
        }
        m68000_device& c = *cpu;
        int64_t left = s.budget(slice);
        // Earlier overruns are paid off before anything runs. With one-cycle slices and an overrun
        // of 3, the next three slices just repay and the fourth runs the device again.
        const int64_t repaid = std::min(left, behind);
        left -= repaid;
        behind -= repaid;
        while (left > 0 && !r.finished) {
            // A halted core (not the marker) spends what it is handed: hand it the slice whole.
            const int32_t hand = c.form == form_state_double_fault ? int32_t(left) : 1;
            // slice_base and slice_start must be set before run, since the callbacks compute
            // access positions from them.
            bus.slice_base = r.cycles;
            bus.slice_start = hand;
            bus.held = left - hand;
            bus.holding = true;
            c.icount = hand;
            c.run();
            bus.holding = false;
            // What the bus still holds was not touched by the device and remains available in this
            // slice.
            left = bus.held;
            bus.held = 0;
            // The overrun is taken out of the device so that it does not repay it a second time,
            // and so that saved states compare equal however the run was sliced.
            const int32_t past = c.overrun;
            c.overrun = 0;
            // Example for one fetch and a slice of 100: hand 1, held 99; the access raises
            // slice_start to 100 and then lowers it to 5 with 95 held. The fetch costs 4, the
            // marker spends the last cycle, the sum is 5, and the correction below makes it 4.
            r.cycles = bus.slice_base + bus.slice_start + past;
            // The overrun comes out of this slice's remainder first; what does not fit is owed by
            // later slices.
            const int64_t from_slice = std::min(left, int64_t(past));
            left -= from_slice;
            behind += past - from_slice;
            if (instruction_ended(c)) {
                r.finished = true;
                // Nothing after an access runs on more than one cycle, and every charge is even:
                // an end that overran nothing left that cycle to the marker, which spent it.
                if (past == 0 && !c.stopped()) r.cycles -= 1;
            }
        }
        ++r.slices;
    }
    return r;
}

// ---- vectors ----

std::string testdata_dir() {
    // The environment variable wins over the path set at build time; with neither, the path is
    // relative to the working directory.
    if (const char* env = std::getenv("TESTDATA_DIR")) return env;
#ifdef TESTDATA_DIR
    return TESTDATA_DIR;
#else
    return "../shared/testdata";
#endif
}

std::string vector_dir() { return (std::filesystem::path(testdata_dir()) / "m68000").string(); }

// An empty dir stands for vector_dir(). An unreadable directory yields an empty list, and an error
// on the way ends the walk with the files found so far.
std::vector<std::string> vector_files(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    // Stepped with the error code: the range-for's increment would throw on a read error.
    for (std::filesystem::directory_iterator it(dir.empty() ? vector_dir() : dir, ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".json") files.push_back(it->path().string());
    // Directory order is unspecified; sorting makes runs repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

namespace {

using json = nlohmann::json;

// Reads a vector file without throwing: every field is looked up and its kind and range checked
// before it is taken, and the first one that is missing or of the wrong kind is named in `error`
// with its place in the file (the tools that read these files take them from anywhere).
struct vector_reader {
    std::string error;

    // Keeps the first error, which is the most precise one, and returns false so that callers can
    // return its result directly.
    bool fail(const std::string& where, const char* what) {
        if (error.empty()) error = where + ": " + what;
        return false;
    }
    // Returns null after recording the error. number and text accept that null and return false,
    // so lookups can be nested without a check in between.
    const json* member(const json& j, const char* key, const std::string& where) {
        if (!j.is_object()) {
            fail(where, "not an object");
            return nullptr;
        }
        const auto it = j.find(key);
        if (it == j.end()) {
            fail(where + "." + key, "missing");
            return nullptr;
        }
        return &*it;
    }
    const json* element(const json& j, size_t index, const std::string& where) {
        if (!j.is_array()) {
            fail(where, "not an array");
            return nullptr;
        }
        if (index >= j.size()) {
            fail(where + "[" + std::to_string(index) + "]", "missing");
            return nullptr;
        }
        return &j[index];
    }
    template <typename T>
    bool number(const json* j, const std::string& where, T& out) {
        if (!j) return false;
        if (!j->is_number_integer()) return fail(where, "not an integer");
        // The library may hold an integer as signed or unsigned, so both are tested before the
        // value is narrowed. For uint8_t, 255 passes while 256 and -1 are out of range; a float
        // such as 1.0 has already failed as not an integer.
        if constexpr (std::is_unsigned_v<T>) {
            if (!j->is_number_unsigned() || j->get<uint64_t>() > std::numeric_limits<T>::max())
                return fail(where, "out of range");
        } else if (j->is_number_unsigned()) {
            if (j->get<uint64_t>() > uint64_t(std::numeric_limits<T>::max())) return fail(where, "out of range");
        } else {
            const int64_t value = j->get<int64_t>();
            if (value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
                return fail(where, "out of range");
        }
        out = j->get<T>();
        return true;
    }
    bool text(const json* j, const std::string& where, std::string& out) {
        if (!j) return false;
        if (!j->is_string()) return fail(where, "not a string");
        out = j->get<std::string>();
        return true;
    }
    template <typename T>
    bool field(const json& j, const char* key, const std::string& where, T& out) {
        return number(member(j, key, where), where + "." + key, out);
    }

    // Fills s field by field and stops at the first bad one, so after false the contents are
    // partial and must be dropped. RAM cells are appended, so s has to start empty.
    bool state(const json& j, const std::string& where, cpu_state& s) {
        for (int i = 0; i < 8; ++i)
            if (!field(j, ("d" + std::to_string(i)).c_str(), where, s.d[i])) return false;
        // A7 has no field of its own: it is usp or ssp, depending on the S bit.
        for (int i = 0; i < 7; ++i)
            if (!field(j, ("a" + std::to_string(i)).c_str(), where, s.a[i])) return false;
        if (!field(j, "usp", where, s.usp) || !field(j, "ssp", where, s.ssp) || !field(j, "pc", where, s.pc) ||
            !field(j, "sr", where, s.sr))
            return false;
        const json* prefetch = member(j, "prefetch", where);
        if (!prefetch) return false;
        for (size_t i = 0; i < 2; ++i)
            if (!number(element(*prefetch, i, where + ".prefetch"), where + ".prefetch[" + std::to_string(i) + "]",
                        s.prefetch[i]))
                return false;
        const json* ram = member(j, "ram", where);
        if (!ram) return false;
        if (!ram->is_array()) return fail(where + ".ram", "not an array");
        for (size_t k = 0; k < ram->size(); ++k) {
            const std::string at = where + ".ram[" + std::to_string(k) + "]";
            std::pair<uint32_t, uint8_t> cell;
            if (!number(element((*ram)[k], 0, at), at + "[0]", cell.first) ||
                !number(element((*ram)[k], 1, at), at + "[1]", cell.second))
                return false;
            s.ram.push_back(cell);
        }
        return true;
    }

    bool transfer(const json& t, const std::string& at, transaction& x) {
        if (!text(element(t, 0, at), at + "[0]", x.kind) || !number(element(t, 1, at), at + "[1]", x.cycles))
            return false;
        // An idle entry carries just its kind and length. The other fields keep the zeros the
        // caller gave them.
        if (x.kind == "n") return true;
        std::string size;
        int uds = 0, lds = 0;
        if (!number(element(t, 2, at), at + "[2]", x.fc) || !number(element(t, 3, at), at + "[3]", x.address) ||
            !text(element(t, 4, at), at + "[4]", size) || !number(element(t, 5, at), at + "[5]", x.data) ||
            !number(element(t, 6, at), at + "[6]", uds) || !number(element(t, 7, at), at + "[7]", lds))
            return false;
        // Any size text other than ".w" is taken as a byte transfer.
        x.word = size == ".w";
        x.uds = uds != 0;
        x.lds = lds != 0;
        return true;
    }

    bool vector(const json& e, const std::string& where, vector_case& v) {
        // The name is read first so that later errors can quote it beside the case number.
        if (!text(member(e, "name", where), where + ".name", v.name)) return false;
        const std::string named = where + " (" + v.name + ")";
        const json* initial = member(e, "initial", named);
        if (!initial || !state(*initial, named + ".initial", v.initial)) return false;
        const json* final = member(e, "final", named);
        if (!final || !state(*final, named + ".final", v.final)) return false;
        const json* transactions = member(e, "transactions", named);
        if (!transactions) return false;
        if (!transactions->is_array()) return fail(named + ".transactions", "not an array");
        for (size_t k = 0; k < transactions->size(); ++k) {
            transaction x{};
            if (!transfer((*transactions)[k], named + ".transactions[" + std::to_string(k) + "]", x)) return false;
            v.transactions.push_back(x);
        }
        return field(e, "length", named, v.length);
    }
};

}  // namespace

// Appends the cases of one file to out, or leaves out unchanged when anything in the file is
// wrong: cases are gathered in a local list and moved over after the last one has been read. error
// may be null.
bool load_vectors(const std::string& path, std::vector<vector_case>& out, std::string* error) {
    vector_reader reader;
    const bool read = [&] {
        std::ifstream f(path);
        if (!f) return reader.fail(path, "cannot be opened");
        // With the last argument false the parser reports bad input as a discarded value rather
        // than an exception.
        const auto j = json::parse(f, nullptr, false);
        if (j.is_discarded()) return reader.fail(path, "not valid JSON");
        if (!j.is_array()) return reader.fail(path, "not an array of cases");
        std::vector<vector_case> cases;
        for (size_t k = 0; k < j.size(); ++k) {
            vector_case v;
            if (!reader.vector(j[k], path + ": case " + std::to_string(k), v)) return false;
            cases.push_back(std::move(v));
        }
        out.insert(out.end(), std::make_move_iterator(cases.begin()), std::make_move_iterator(cases.end()));
        return true;
    }();
    if (!read && error) *error = reader.error;
    return read;
}

// Puts the device where it would stand just before the instruction's first step, with both
// prefetch words already loaded, and fills memory. It changes the device's decode table, so it is
// meant for a copy; prepare makes one.
void setup(m68000_device& cpu, flat_bus& bus, const vector_case& v) {
    const cpu_state& s = v.initial;
    for (int i = 0; i < 8; ++i) cpu.regs[i] = s.d[i];
    for (int i = 0; i < 7; ++i) cpu.regs[8 + i] = s.a[i];
    cpu.regs[15] = s.usp;
    cpu.regs[16] = s.ssp;
    cpu.sr = s.sr;
    // Has to follow the SR assignment, since the S bit decides which stack register A7 means.
    cpu.select_stack_pointer();
    cpu.alu_flags = s.sr & 0x1F;
    cpu.ir = cpu.opcode = cpu.decoded_opcode = s.prefetch[0];
    cpu.prefetch = cpu.data_in = s.prefetch[1];
    // The vector's PC lies two words past the opcode and the device's pc one word past it: for an
    // opcode at 0x1000 they are 0x1004 and 0x1002. address_unit holds the vector's value, and
    // compare adds the 2 back.
    cpu.pc = s.pc - 2;
    cpu.address_unit = s.pc;
    cpu.pending_form = 0;
    cpu.interrupt_form = 0;
    cpu.step = 0;
    // Looked up before the marker is written below. When the next opcode equals this one, the
    // other order would start the vector in end_marker and nothing would be run.
    cpu.form = cpu.decode_table[s.prefetch[0]];
    cpu.set_opcode_constant();  // as the instruction end before it left it
    cpu.decode_table[v.final.prefetch[0]] = end_marker;
    for (const auto& [a, b] : s.ram) bus.poke(a, b);
    bus.attach(cpu);
}

static std::string hex(uint32_t v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", v);
    return buf;
}

// Returns the first difference as text, or an empty string. Registers, memory and total cycles
// come first, and the bus trace is walked if those agree.
std::string compare(const m68000_device& cpu, const flat_bus& bus, const vector_case& v, int64_t cycles) {
    const cpu_state& f = v.final;
    std::ostringstream o;
    auto check = [&](const std::string& what, uint32_t got, uint32_t want) {
        // Once something has been written, later mismatches are ignored, so the message names the
        // first.
        if (got != want && o.tellp() == 0) o << what << ": got " << hex(got) << ", want " << hex(want);
    };
    for (int i = 0; i < 8; ++i) check("d" + std::to_string(i), cpu.regs[i], f.d[i]);
    for (int i = 0; i < 7; ++i) check("a" + std::to_string(i), cpu.regs[8 + i], f.a[i]);
    check("usp", cpu.regs[15], f.usp);
    check("ssp", cpu.regs[16], f.ssp);
    check("sr", cpu.sr, f.sr);
    check("pc", cpu.pc + 2, f.pc);
    check("prefetch[0]", cpu.ir, f.prefetch[0]);
    check("prefetch[1]", cpu.prefetch, f.prefetch[1]);
    for (const auto& [a, b] : f.ram) check("ram[" + hex(a) + "]", bus.peek(a), b);
    check("cycles", uint32_t(cycles), uint32_t(v.length));
    if (o.tellp() != 0) return o.str();

    // The bus trace.
    size_t n = 0;
    int64_t position = 0;
    for (const auto& t : v.transactions) {
        const int64_t at = position;
        // Every transaction moves the position on, including the idle and faulting ones skipped
        // below; otherwise the accesses after them would be expected too early.
        position += t.cycles;
        if (t.kind == "n" || t.kind == "we") continue;  // a faulting write stores nothing
        std::ostringstream where;
        where << "access " << n << " (" << t.kind << " " << hex(t.address) << ")";
        if (n >= bus.log.size()) return where.str() + ": missing";
        const bus_access& a = bus.log[n++];
        const bool want_write = t.kind == "w";
        // A word drives both halves; a byte drives the upper half at an even address (UDS) and the
        // lower half at an odd one.
        const uint16_t mask = t.word ? 0xFFFF : (t.uds ? 0xFF00 : 0x00FF);
        // The function code is the low three status bits with SR.S adding 4: status 0x12 gives 2,
        // user program, and in supervisor mode 6, supervisor program.
        const int fc = (a.status & 7) | ((a.sr & 0x2000) ? 4 : 0);
        check(where.str() + " kind", a.kind == 'w', want_write);
        // Bit 0 is dropped on both sides, since the mask check already tells the two bytes of a
        // word apart. CPU-space bit 24 is dropped as well.
        check(where.str() + " address", a.address & 0xFFFFFE, t.address & 0xFFFFFE);
        check(where.str() + " mask", a.mem_mask, mask);
        // The word a faulting read returns lies outside the vector's RAM: not compared.
        if (t.kind != "re") check(where.str() + " data", a.data & mask, t.data & mask);
        check(where.str() + " fc", uint32_t(t.fc == 7 ? 7 : fc), uint32_t(t.fc));
        check(where.str() + " cycle", uint32_t(a.position), uint32_t(at));
        if (o.tellp() != 0) return o.str();
    }
    // The log must be used up exactly: too few accesses are caught in the loop, surplus ones here.
    if (n != bus.log.size()) return "extra access " + std::to_string(n) + " at " + hex(bus.log[n].address);
    return "";
}

uint16_t vector_form(const vector_case& v) {
    // A device of its own is kept for decoding, because setup overwrites an entry in the table of
    // a device prepared for a run.
    static const auto* decoder = new m68000_device;
    return decoder->decode_table[v.initial.prefetch[0]];
}

// A vector with a faulting access ends in the address-error state, so that form must be built as
// well as the instruction's own.
bool vector_built(const vector_case& v) {
    if (!m68000_device::form_built[vector_form(v)]) return false;
    for (const auto& t : v.transactions)
        if ((t.kind == "re" || t.kind == "we") && !m68000_device::form_built[form_state_address_error]) return false;
    return true;
}

// Undoes what the previous run wrote, using its log, then copies the pristine device and loads the
// vector. The log is read before it is cleared, and zeros are poked before setup, so that a byte
// in both the initial and final lists ends up with its initial value.
std::unique_ptr<m68000_device> prepare(flat_bus& bus, const m68000_device& pristine, const vector_case& v) {
    // Only the lanes a write drove: the other byte of its word may be one that a byte read
    // of the same word returns beside its own.
    for (const auto& a : bus.log) {
        if (a.kind != 'w') continue;
        if (a.mem_mask & 0xFF00) bus.poke(a.address & ~1u, 0);
        if (a.mem_mask & 0x00FF) bus.poke(a.address | 1u, 0);
    }
    bus.log.clear();
    // Bytes the vector lists only in its final state are taken to start as 0; an earlier
    // vector's initial state may have left something there.
    for (const auto& [a, b] : v.final.ram) bus.poke(a, 0);
    // Hooks are switched off here, so a caller sets its own after prepare, not before.
    bus.retry_at = bus.end_slice_at = -1;
    bus.wasted = 0;
    auto cpu = std::make_unique<m68000_device>(pristine);
    setup(*cpu, bus, v);
    return cpu;
}

// Captures the saved device state, the bus log and the cycle count for comparison.
snapshot take_snapshot(const m68000_device& cpu, const flat_bus& bus, int64_t cycles, bool with_positions) {
    snapshot s;
    state_writer w;
    cpu.save_state(w);
    s.state = std::move(w.buffer);
    // The driver leaves icount at 0 and keeps its own overrun, so budget fields compare equal.
    s.log = bus.log;
    // Runs with a retry or a slice cut short count discarded budget in their positions, so those
    // are compared without them.
    if (!with_positions)
        for (auto& a : s.log) a.position = 0;
    s.cycles = cycles;
    return s;
}

// Runs the vector straight through and checks it against its expected result. Then it repeats it
// with the budget ending at each access, with each access retried, with the slice ended by each
// write, and in one-cycle slices through save and load. All must give the straight run's state,
// trace and cycles, apart from the additions a retry brings. The first difference is returned.
std::string check_suspended(flat_bus& bus, const m68000_device& pristine, const vector_case& v) {
    auto cpu = prepare(bus, pristine, v);
    const run_result straight = run_instruction(cpu, bus, {});
    if (!straight.finished) return "did not finish";
    if (auto diff = compare(*cpu, bus, v, straight.cycles); !diff.empty()) return diff;
    const snapshot want = take_snapshot(*cpu, bus, straight.cycles, true);
    snapshot want_unplaced = want;
    for (auto& a : want_unplaced.log) a.position = 0;

    auto differs = [](const std::string& how, const snapshot& got, const snapshot& expected) -> std::string {
        if (got.cycles != expected.cycles) return how + ": cycles " + std::to_string(got.cycles);
        if (got.log != expected.log) return how + ": bus trace differs";
        if (got.state != expected.state) return how + ": device state differs";
        return "";
    };
    for (size_t k = 0; k < want.log.size(); ++k) {
        const std::string at = " at access " + std::to_string(k);
        {
            auto c = prepare(bus, pristine, v);
            slicing s;
            const int64_t end = want.log[k].position + 4;
            // An access takes 4 cycles, so one starting at 8 gives a first budget of 12, spent
            // just as the access completes. The next slice is large enough for the rest.
            s.budget = [end](int slice) { return slice == 0 ? int32_t(end) : 1 << 30; };
            const run_result r = run_instruction(c, bus, s);
            if (auto d = differs("budget ending" + at, take_snapshot(*c, bus, r.cycles, true), want);
                !d.empty())
                return d;
        }
        // The access appears twice, the rest is unchanged. A retry asked at TAS's write runs its
        // unit again from the read, which still carries the write's status, and charges the
        // read's 4 cycles and the 2 internal ones once more.
        {
            auto c = prepare(bus, pristine, v);
            bus.retry_at = int(k);
            const run_result r = run_instruction(c, bus, {});
            snapshot expected = want_unplaced;
            const uint16_t f = vector_form(v);
            // A range test on form numbers, which relies on the TAS memory forms being numbered in
            // one run.
            if (f >= form_tas_b_ind && f <= form_tas_b_absl && want.log[k].kind == 'w') {
                bus_access reread = want_unplaced.log[k - 1];
                reread.status = want_unplaced.log[k].status;
                reread.sr = want_unplaced.log[k].sr;
                // With the read at k - 1 and the write at k, the trace becomes read, write, read,
                // write: both additions go behind the refused write.
                expected.log.insert(expected.log.begin() + long(k) + 1, {reread, want_unplaced.log[k]});
                expected.cycles += 6;
            } else {
                expected.log.insert(expected.log.begin() + long(k), want_unplaced.log[k]);
            }
            if (auto d =
                    differs("retry" + at, take_snapshot(*c, bus, r.cycles - bus.wasted, false), expected);
                !d.empty())
                return d;
        }
        // end_slice_at has an effect on writes alone, so reads are skipped. The write stands, and
        // the run has to go on behind it with fresh budget and no extra access.
        if (want.log[k].kind == 'w') {
            auto c = prepare(bus, pristine, v);
            bus.end_slice_at = int(k);
            const run_result r = run_instruction(c, bus, {});
            if (auto d = differs("slice ended by the write" + at,
                                 take_snapshot(*c, bus, r.cycles - bus.wasted, false), want_unplaced);
                !d.empty())
                return d;
        }
    }
    auto c = prepare(bus, pristine, v);
    slicing s;
    s.budget = [](int) { return 1; };
    bool rejected = false;
    // Between slices the device is saved and replaced by a new one loaded from that state, so
    // anything the instruction needs later but the state lacks shows up as a difference. When
    // loading fails, the old device stays in use and the failure is reported after the run.
    s.between = [&pristine, &rejected](std::unique_ptr<m68000_device>& dev) {
        state_writer w;
        dev->save_state(w);
        auto fresh = std::make_unique<m68000_device>(pristine);
        // The pristine table lacks the end marker that setup wrote, so the running device's table
        // is carried over before the state is loaded.
        std::memcpy(fresh->decode_table, dev->decode_table, sizeof fresh->decode_table);
        state_reader r(w.buffer.data(), w.buffer.size());
        if (fresh->load_state(r))
            dev = std::move(fresh);
        else
            rejected = true;
    };
    const run_result r = run_instruction(c, bus, s, 1 << 16);
    if (rejected) return "one-cycle slices with save/load: a saved state was rejected";
    return differs("one-cycle slices with save/load", take_snapshot(*c, bus, r.cycles, true), want);
}

// ---- access-level models ----

model::model(std::string name, bool user_mode) : user(user_mode) { v.name = std::move(name); }

// Reads a brief extension word: bits 15-12 name the register, with 15 meaning the active stack
// pointer; bit 11 selects the long register over its sign-extended low word; the low byte is a
// signed displacement. With D1 = 0x0001FFFE, 0x1002 gives -2 + 2 = 0, and 0x1802 gives 0x00020000.
uint32_t model::index_value(uint16_t ext) const {
    const unsigned n = ext >> 12;
    const uint32_t r = n == 15 ? regs[user ? 15 : 16] : regs[n];
    return ((ext & 0x800) ? r : uint32_t(int32_t(int16_t(r)))) + uint32_t(int32_t(int8_t(ext)));
}

void model::registers_to(cpu_state& s) const {
    std::memcpy(s.d, regs, sizeof s.d);
    std::memcpy(s.a, regs + 8, sizeof s.a);
    s.usp = regs[15];
    s.ssp = regs[16];
}

// Computes the address of an operand and also applies what the mode does on the way: it steps the
// register and records the internal cycles. It must therefore be called once per operand, in the
// order of the bus activity. step is the amount for (An)+ and -(An), and first is the index in
// prog of the operand's extension words.
uint32_t model::operand_address(modes::mode m, unsigned reg, unsigned step, size_t first) {
    using namespace modes;
    // PC-relative modes count from the extension word itself: with the program at 0x1000 and first
    // = 1, a displacement of 0x10 gives 0x1012.
    const uint32_t pc = origin + 2 * uint32_t(first);
    const uint16_t* ext = prog.data() + first;
    const auto d16 = [](uint16_t w) { return uint32_t(int32_t(int16_t(w))); };
    switch (m) {
        case IND: return areg(reg);
        case POSTINC: {
            const uint32_t at = areg(reg);
            areg(reg) += step;
            return at;
        }
        case PREDEC: idle(); return areg(reg) -= step;
        case DISP: return areg(reg) + d16(ext[0]);
        case INDEX: idle(); return areg(reg) + index_value(ext[0]);
        // Short absolute addresses are sign-extended, so 0x8000 means 0xFFFF8000.
        case ABSW: return d16(ext[0]);
        case ABSL: return uint32_t(ext[0]) << 16 | ext[1];
        case PCDISP: return pc + d16(ext[0]);
        case PCINDEX: idle(); return pc + index_value(ext[0]);
        default: return 0;
    }
}

// Appends the two words that follow the instruction and lays the program out in memory and
// prefetch. It has to be called once, after prog is complete. pc is given in the vectors'
// convention, two words past the opcode.
void model::place_program() {
    prog.push_back(next_opcode);
    prog.push_back(after_next);
    cpu_state& in = v.initial;
    in.pc = origin + 4;
    in.prefetch[0] = prog[0];
    in.prefetch[1] = prog[1];
    for (size_t i = 0; i < prog.size(); ++i) put(in.ram, origin + 2 * uint32_t(i), 2, prog[i]);
}

void model::word(const char* kind, int fc, uint32_t address, uint16_t data) {
    v.transactions.push_back({kind, 4, fc, address & 0xFFFFFE, true, data, true, true});
}

// A byte travels on the half its address selects: 0x5A at an even address is recorded as 0x5A00
// with UDS, at an odd one as 0x005A with LDS.
void model::byte(const char* kind, int fc, uint32_t address, uint8_t data) {
    const bool upper = !(address & 1);
    v.transactions.push_back(
        {kind, 4, fc, address & 0xFFFFFE, false, uint16_t(upper ? data << 8 : data), upper, !upper});
}

// Records the destination half of a MOVE and returns the address. The caller's write callback
// makes the store, so the one routine covers every operand size; what matters here is where the
// prefetches fall around it. first is the index of the destination's extension words.
uint32_t model::move_to_memory(modes::mode m, unsigned reg, unsigned step, size_t first, bool memory_source,
                               const std::function<void(uint32_t)>& write) {
    using namespace modes;
    const uint16_t* ext = prog.data() + first;
    const auto d16 = [](uint16_t w) { return uint32_t(int32_t(int16_t(w))); };
    uint32_t dst = 0;
    switch (m) {
        case IND:
        case POSTINC:
            dst = areg(reg);
            if (m == POSTINC) areg(reg) += step;
            write(dst);
            fetch();
            break;
        // Predecrement is the mode where the prefetch comes before the write; (An) and (An)+ write
        // first.
        case PREDEC:
            dst = areg(reg) -= step;
            fetch();
            write(dst);
            break;
        case DISP:
        case INDEX:
        case ABSW:
            if (m == INDEX) idle();
            dst = m == DISP ? areg(reg) + d16(ext[0]) : m == INDEX ? areg(reg) + index_value(ext[0]) : d16(ext[0]);
            fetch();
            write(dst);
            fetch();
            break;
        case ABSL:
            dst = uint32_t(ext[0]) << 16 | ext[1];
            fetch();
            // Of the three fetches, two precede the write for a register or immediate source, but
            // just one when the source is in memory; the other then follows it.
            if (!memory_source) fetch();
            write(dst);
            fetch();
            if (memory_source) fetch();
            break;
        default:
            break;
    }
    return dst;
}

void model::idle(int cycles) { v.transactions.push_back({"n", cycles, 0, 0, false, 0, false, false}); }

// Closes the case: the length is the sum of all transactions, so it must come after the last of
// them is recorded.
vector_case& model::finish(uint32_t pc, uint16_t prefetch0, uint16_t prefetch1) {
    v.final.pc = pc;
    v.final.prefetch[0] = prefetch0;
    v.final.prefetch[1] = prefetch1;
    v.length = 0;
    for (const auto& t : v.transactions) v.length += t.cycles;
    return v;
}

// Stores the value with its high byte first: 0x4E71 in two bytes at 0x1000 gives 0x4E there and
// 0x71 at 0x1001. Addresses wrap at 24 bits.
void put(std::vector<std::pair<uint32_t, uint8_t>>& ram, uint32_t address, unsigned bytes, uint32_t value) {
    for (unsigned i = 0; i < bytes; ++i)
        ram.emplace_back((address + i) & 0xFFFFFF, uint8_t(value >> (8 * (bytes - 1 - i))));
}

// Stops the vector behind each access in turn, lets raise change the device there, then runs on to
// see which form follows. If the straight run does not finish, the result has no stops.
stops stop_behind_each_access(flat_bus& bus, const m68000_device& pristine, const vector_case& v,
                              const std::function<void(m68000_device&)>& raise) {
    stops out;
    auto probe = prepare(bus, pristine, v);
    const run_result whole = run_instruction(probe, bus, {});
    out.finished = whole.finished;
    if (!out.finished) return out;
    const int64_t straight = whole.cycles;
    // Copied, because every prepare below clears the bus log.
    out.log = bus.log;
    for (size_t k = 0; k < out.log.size(); ++k) {
        auto c = prepare(bus, pristine, v);
        const int32_t stop = int32_t(out.log[k].position + 4);
        c->icount = stop;
        c->run();
        // The form and step are recorded before raise and the second run can change them.
        stop_outcome o{c->form, c->step, 0};
        if (c->step != 0) {
            raise(*c);
            // The rest of the instruction and one cycle: its end chooses the next form and
            // the run loop starts it, but that form cannot get past its first access.
            c->icount = int32_t(straight - stop) + 1;
            c->run();
            o.resumed = c->form;
        }
        out.at.push_back(o);
        // Step 0 means the instruction has ended at this access, so there are no further points
        // inside it and the list may be shorter than the log.
        if (o.step == 0) break;
    }
    return out;
}

// Builds a case from opcode words, registers and memory bytes for checks that need just a starting
// point: no transactions are recorded, so its length is 0. SR.S decides which stack pointer the
// model uses.
vector_case program_case(const std::string& name, std::vector<uint16_t> words,
                         std::initializer_list<std::pair<unsigned, uint32_t>> regs, uint16_t sr,
                         std::initializer_list<std::pair<uint32_t, uint8_t>> ram) {
    model m(name, !(sr & 0x2000));
    for (const auto& [n, value] : regs) m.regs[n] = value;
    m.prog = std::move(words);
    m.registers_to(m.v.initial);
    m.v.initial.sr = sr;
    m.place_program();
    // Added after the program, so a byte given here replaces a program byte at the same address
    // when setup pokes the list in order.
    for (const auto& b : ram) m.v.initial.ram.push_back(b);
    return m.finish(0);
}

// Like program_case, but memory is given as words and both stack pointers have defaults, which the
// fixture's own registers may override because they are applied afterwards.
vector_case small_case(const std::string& name, const fixture& f) {
    model md(name, !(f.sr & 0x2000));
    md.prog = f.words;
    md.regs[15] = 0x00280100;
    md.regs[16] = 0x00290100;
    for (const auto& [n, value] : f.regs) md.regs[n] = value;
    md.registers_to(md.v.initial);
    md.v.initial.sr = f.sr;
    md.place_program();
    for (const auto& [a, w] : f.memory) put(md.v.initial.ram, a, 2, w);
    return md.finish(model::origin + 4);
}

// Returns the device as it stands after access k, counted from 0, or null when the vector does not
// finish or has fewer accesses. A first full run finds the access's position; the second stops
// there, either by a budget that ends with the access or by a retry.
std::unique_ptr<m68000_device> stop_behind_access(flat_bus& bus, const m68000_device& pristine,
                                                  const vector_case& v, size_t k, bool retry) {
    auto probe = prepare(bus, pristine, v);
    if (!run_instruction(probe, bus, {}).finished || k >= bus.log.size()) return nullptr;
    const int64_t position = bus.log[k].position;
    auto c = prepare(bus, pristine, v);
    if (retry) bus.retry_at = int(k);
    // For a retry the budget is merely ample: the bus hook sets icount to 0 at access k, and that
    // ends the run.
    c->icount = retry ? 1 << 20 : int32_t(position + 4);
    c->run();
    // Switched off again so that later use of the bus is not interrupted at the same index.
    bus.retry_at = -1;
    return c;
}

// Looks a field up by name, widening 16-bit ones, so that expected values can be written as plain
// tables. An unknown name gives nullopt.
std::optional<uint32_t> field_value(const m68000_device& c, const std::string& name) {
    static const std::pair<const char*, uint32_t m68000_device::*> wide[] = {
        {"pc", &m68000_device::pc},
        {"address_unit", &m68000_device::address_unit},
        {"temp_address", &m68000_device::temp_address},
        {"bus_address", &m68000_device::bus_address},
        {"temp_data", &m68000_device::temp_data},
        {"step_condition", &m68000_device::step_condition},
        {"pending_form", &m68000_device::pending_form},
        {"sp_slot", &m68000_device::sp_slot},
        {"movem_register", &m68000_device::movem_register},
        {"interrupt_form", &m68000_device::interrupt_form},
    };
    static const std::pair<const char*, uint16_t m68000_device::*> narrow[] = {
        {"sr", &m68000_device::sr},
        {"alu_flags", &m68000_device::alu_flags},
        {"alu_result", &m68000_device::alu_result},
        {"alu_ext", &m68000_device::alu_ext},
        {"alu_operand", &m68000_device::alu_operand},
        {"movem_mask", &m68000_device::movem_mask},
        {"data_in", &m68000_device::data_in},
        {"data_out", &m68000_device::data_out},
        {"bus_data", &m68000_device::bus_data},
        {"prefetch", &m68000_device::prefetch},
        {"ir", &m68000_device::ir},
        {"decoded_opcode", &m68000_device::decoded_opcode},
        {"opcode_constant", &m68000_device::opcode_constant},
        {"access_status", &m68000_device::access_status},
        {"form", &m68000_device::form},
        {"step", &m68000_device::step},
    };
    for (const auto& [n, member] : wide)
        if (name == n) return c.*member;
    for (const auto& [n, member] : narrow)
        if (name == n) return c.*member;
    if (name == "bit_number") return c.bit_number;
    if (name == "usp") return c.regs[15];
    if (name == "ssp") return c.regs[16];
    if (name.size() == 2 && (name[0] == 'd' || name[0] == 'a') && name[1] >= '0' && name[1] <= '7') {
        const unsigned n = unsigned(name[1] - '0');
        if (name[0] == 'd') return c.regs[n];
        // "a7" is not accepted, since it depends on the mode; "usp" and "ssp" name the two
        // registers outright.
        if (n < 7) return c.regs[8 + n];
    }
    return std::nullopt;
}

std::string check_fields(const m68000_device& cpu, const std::vector<latch_value>& want) {
    for (const auto& [name, value] : want) {
        const auto got = field_value(cpu, name);
        // A misspelt name counts as a failure rather than being passed over.
        if (!got) return std::string("no field ") + name;
        if (*got != value) return std::string(name) + ": got " + hex(*got) + ", want " + hex(value);
    }
    return "";
}

std::vector<latch_stop> latch_rows(const std::vector<stops_of_form>& forms) {
    std::vector<latch_stop> rows;
    for (const stops_of_form& fm : forms) {
        const vector_case v = small_case(fm.what, fm.f);
        for (const stop_at& st : fm.stops) rows.push_back({v, st.access, st.step, st.latches});
    }
    return rows;
}

// row.access counts from 1, and 0 stands for the end of the instruction. The step is compared
// before the latches, because the expected latches belong to that step.
std::string check_stop(flat_bus& bus, const m68000_device& pristine, const latch_stop& row) {
    std::unique_ptr<m68000_device> c;
    if (row.access == 0) {
        c = prepare(bus, pristine, row.v);
        if (!run_instruction(c, bus, {}).finished) return "did not finish";
    } else {
        c = stop_behind_access(bus, pristine, row.v, row.access - 1, false);
        if (!c) return "makes fewer accesses";
    }
    if (c->step != row.step) return "step " + std::to_string(c->step) + ", want " + std::to_string(row.step);
    return check_fields(*c, row.latches);
}

// Goes through all rows and returns one line per failing one, so an empty string means that all
// passed.
std::string check_stops(flat_bus& bus, const m68000_device& pristine, const std::vector<latch_stop>& rows) {
    std::string out;
    for (const latch_stop& r : rows)
        if (const std::string d = check_stop(bus, pristine, r); !d.empty())
            out += r.v.name + " behind access " + std::to_string(r.access) + ": " + d + "\n";
    return out;
}

// The row's stop made by a retry asked at the access (the pair's odd step over the same fields),
// and its budget stop saved and loaded into a device that has never run.
static std::string check_stop_retried_and_loaded(flat_bus& bus, const m68000_device& pristine, const latch_stop& row) {
    // access must not be 0 here, or the index would wrap; check_stops_every_way keeps end rows
    // out.
    const auto retried = stop_behind_access(bus, pristine, row.v, row.access - 1, true);
    if (!retried) return "retried: makes fewer accesses";
    // An access has two resume steps: one makes it again, and the next carries on behind it. A row
    // with step 4 therefore expects 3 after a retry, with the same latches.
    if (retried->step != row.step - 1)
        return "retried: step " + std::to_string(retried->step) + ", want " + std::to_string(row.step - 1);
    if (const std::string d = check_fields(*retried, row.latches); !d.empty()) return "retried: " + d;
    const auto stopped = stop_behind_access(bus, pristine, row.v, row.access - 1, false);
    if (!stopped) return "makes fewer accesses";
    state_writer w;
    stopped->save_state(w);
    // Built from scratch rather than from pristine, so every value checked below has to come out
    // of the saved state. No bus is attached, since this device is not run.
    auto loaded = std::make_unique<m68000_device>();
    state_reader in(w.buffer.data(), w.buffer.size());
    if (!loaded->load_state(in)) return "saved there, the state does not load";
    if (loaded->step != row.step) return "loaded: step " + std::to_string(loaded->step);
    if (const std::string d = check_fields(*loaded, row.latches); !d.empty()) return "loaded: " + d;
    return "";
}

std::string check_stops_every_way(flat_bus& bus, const m68000_device& pristine, const std::vector<latch_stop>& rows) {
    std::string out;
    for (const latch_stop& r : rows) {
        std::string d = check_stop(bus, pristine, r);
        if (d.empty() && r.access != 0) d = check_stop_retried_and_loaded(bus, pristine, r);
        if (!d.empty()) out += r.v.name + " behind access " + std::to_string(r.access) + ": " + d + "\n";
    }
    return out;
}

// steps lists the expected step behind each access in order. Both kinds of stop are tried at each,
// the retry being one lower, and the count of accesses must match as well.
std::string check_saved_steps(flat_bus& bus, const m68000_device& pristine, const vector_case& v,
                              const std::vector<uint16_t>& steps) {
    for (size_t k = 0; k < steps.size(); ++k)
        for (const bool retry : {false, true}) {
            const std::string at = (retry ? "retry at access " : "budget ending behind access ") + std::to_string(k + 1);
            const auto c = stop_behind_access(bus, pristine, v, k, retry);
            if (!c) return at + ": no such access";
            const unsigned want = steps[k] - (retry ? 1u : 0u);
            if (c->step != want) return at + ": step " + std::to_string(c->step) + ", want " + std::to_string(want);
        }
    // One index past the list must find no access; otherwise the list is too short.
    if (stop_behind_access(bus, pristine, v, steps.size(), false)) return "more than " + std::to_string(steps.size()) + " accesses";
    return "";
}

// Resumes a form at a step beyond its largest and requires that nothing happens: the saved state
// must be the same before and after, and the bus log empty.
std::string check_past_last_step(flat_bus& bus, const m68000_device& pristine, const vector_case& v,
                                uint16_t form) {
    auto c = prepare(bus, pristine, v);
    c->form = form;
    c->step = uint16_t(m68000_device::largest_step[form] + 1);
    c->icount = 1000;
    state_writer before, after;
    c->save_state(before);
    // The handler is called directly, not through the run loop, which would keep calling it while
    // budget remains.
    resume_form(*c, form);
    c->save_state(after);
    if (before.buffer != after.buffer) return "the device changed";
    if (!bus.log.empty()) return std::to_string(bus.log.size()) + " accesses";
    return "";
}

// Checks one form completely: the steps saved at its accesses, then the latches at each stop and
// at the end. at therefore holds one list more than steps, the last being for the end of the
// instruction.
std::string check_plan(flat_bus& bus, const m68000_device& pristine, const stop_plan& p) {
    if (p.at.size() != p.steps.size() + 1) return std::string(p.what) + ": one latch list per access and one for the end\n";
    const vector_case v = small_case(p.what, p.f);
    std::string out;
    if (const std::string d = check_saved_steps(bus, pristine, v, p.steps); !d.empty()) out += std::string(p.what) + ": " + d + "\n";
    std::vector<latch_stop> rows;
    for (size_t k = 0; k < p.at.size(); ++k) {
        std::vector<latch_value> want = p.kept;
        // The latches in kept are expected at every stop, and the stop's own list is added to
        // them.
        want.insert(want.end(), p.at[k].begin(), p.at[k].end());
        const bool end = k == p.steps.size();
        // The final row uses access 0 and step 0, which check_stop reads as a run to the end.
        rows.push_back({v, end ? 0u : unsigned(k + 1), end ? uint16_t(0) : p.steps[k], std::move(want)});
    }
    return out + check_stops_every_way(bus, pristine, rows);
}

// Fills working latches with values that are easy to recognise, so a check can tell one left alone
// from one written. setup assigns none of these fields itself, so marks made on a pristine device
// carry over into the copies prepare makes.
void mark_latches(m68000_device& cpu) {
    cpu.temp_data = 0x9696C3C3;
    cpu.temp_address = 0xA5A5C3C3;
    cpu.alu_result = 0x6B6B;
    cpu.alu_ext = 0x7C7C;
    cpu.alu_operand = 0x3D3D;
    cpu.data_out = 0x9292;
    cpu.step_condition = 0x77;
    cpu.bit_number = 0x55;
}

std::string check_plans(rig& r, const std::vector<stop_plan>& plans) {
    std::string out;
    for (const stop_plan& p : plans) out += check_plan(r.bus, *r.pristine, p);
    return out;
}

// Adds what a program fetch leaves behind: its address, the word read and the access status, whose
// low bits are 2 for program space.
std::vector<latch_value> fetch_latches(uint32_t address, uint16_t word, std::vector<latch_value> more) {
    more.insert(more.end(), {{"bus_address", address}, {"bus_data", word}, {"access_status", 0x12}});
    return more;
}

std::vector<latch_value> end_latches(uint32_t next, std::vector<latch_value> more) {
    more.insert(more.end(), {{"ir", model::next_opcode}, {"decoded_opcode", model::next_opcode},
                             {"prefetch", model::after_next}, {"data_in", model::after_next},
                             {"bus_data", model::after_next}, {"pc", next + 2}, {"address_unit", next + 4},
                             {"opcode_constant", 0x80}, {"pending_form", 0}});
    return more;
}

// Swaps the first instruction of a finished case for another opcode followed by NOP (0x4E71).
// Prefetch and memory are changed together so that they agree.
void replace_opcode(vector_case& v, uint16_t opcode) {
    v.initial.prefetch[0] = opcode;
    v.initial.prefetch[1] = 0x4E71;
    // Written by index: the first four RAM entries must be the bytes of the first two program
    // words, as place_program leaves them when the list was empty before.
    v.initial.ram[0] = {0x1000, uint8_t(opcode >> 8)};
    v.initial.ram[1] = {0x1001, uint8_t(opcode)};
    v.initial.ram[2] = {0x1002, 0x4E};
    v.initial.ram[3] = {0x1003, 0x71};
}

}  // namespace m68k_test

}  // namespace arcade_runtime
