// Cycle-exact MC68000 core.
//
// Every instruction form is a pair of member handlers: the start handler runs the form from
// its first step; the resume handler continues it at `step` after a slice ran out of cycles
// right behind a bus access. All state that must survive a suspension lives in the fields
// below, so the core can be saved and loaded between any two bus accesses.
//
// Using it: construct it (on the heap: the record holds its 64K-entry decode table and is
// about 140 KiB), give it a bus with set_bus, call reset(), then run slices: write the
// budget in cycles into `icount` and call run(). A slice can end a few cycles past its
// budget; the core keeps that overrun itself (`overrun`, with `icount` left at 0) and takes
// it from the next slice's budget, so the caller assigns each new budget. Any int32 is a
// budget, and a state holds whatever `icount` holds: one of 0 or below runs nothing, a
// negative one adding its size to the overrun (which stops at INT32_MAX). A device with no bus
// set runs on an open bus (see m68000_bus_t).
// The device has no other ties: any number of them can run, each on one thread at a time.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>

#include "arcade_runtime/common/export.h"
#include "arcade_runtime/common/run_mark.h"
#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

// The bus callbacks of the main CPU. Neither reports a failure. A callback may end the slice by
// setting the device's `icount` to 0 (the access under way is charged after it, and the form
// stops behind it); only a CPU-space read (the interrupt acknowledge) may otherwise lower
// `icount` by a wait it fits and set `bus_retry`. Any other count a callback writes is taken as
// the budget left before the access's 4 cycles. Above 4 the slice goes on for what it leaves
// (cycles the owner's budget never gave, so a scheduler does not count them). At 4 or below the
// form stops behind the access (TAS's read: behind the write that goes with it), and what the
// charges leave below 0 joins the overrun, which stops at INT32_MAX; a count within a charge of
// INT32_MIN stops at INT32_MIN rather than wrap.
//
// `bus_retry` set by a callback asks for its access to be made again at the start of the next
// slice, `icount` kept as the callback left it but not above 0. At the interrupt acknowledge
// and TAS's read the slice ends at the access whatever count the callback leaves. At any other
// access the request is taken only where the slice ends behind that access (the count the
// callback leaves at 4 or below, as a callback that sets `icount` to 0 does); asked there with
// more left, the access goes on and the request stays set: the next access behind which the
// form stops takes it (testing it at every access would cost each one a compare). So a callback
// asks for a retry at its own access only together with a count that ends the slice there. The
// acknowledge drops one left over before its read, so none asked elsewhere (by an owner between
// runs, or while STOP waits, where no access is under way) reaches it, and no state holds one
// (save_state writes it as 0).
//
// What else a callback may do with its own device, inside its run: read any field; save the
// state (it holds the instruction under way as it stood at its last suspension or start, so it
// loads, but a run from it does not go on as this one does: a state to resume from is saved
// between runs); set_interrupt_line (taken at the next sample point); set_bus (the next access
// uses it); write `slice_abort_cycles`. Everything else would change the device under the
// handler that called it, which goes on from what it had worked out before the access: run,
// reset, start and copy assignment to the device do nothing there, and load_state is refused
// (false, the reader marked failed, the device unchanged).
//
// A callback may throw: run lets the exception pass (the library catches nothing) and ends at the
// access that threw, that access's 4 cycles not charged, `icount` and `bus_retry` as the callback
// left them and `slice_abort_cycles` at 0 or below (a second budget it asked for is dropped, as a
// run that returns ends with none asked for). The device is left as the callback saw it, the
// instruction under way part done, and is between runs again: every entry works, and a state
// saved then is one the callback could have saved, which loads (a retry the callback asked for
// before it threw is not part of it: save_state writes none). A run from it starts the form
// under way again from its first step rather than going on as the run would have: reset, or
// load a state saved between runs, to go on from a known point.
//
// Addresses are word addresses (bit 0 clear); a CPU-space access has bit 24 set as well.
// The interrupt acknowledge is the CPU-space read of 0x1FFFFF0 | level << 1 (the level being
// taken, 1 to 7), mem_mask 0x00FF. Its answer picks the vector: a word whose high
// byte is not 0 asks for the autovector, 24 + level (0xFFFF does); one whose high byte is 0
// names the vector by its low byte, 0 to 255 (the vector at 4 times it: 15 is the uninitialised
// interrupt, 24 the spurious one). A read that cannot fit its wait sets `icount` to 0 and
// `bus_retry` to 1: the acknowledge is made again at the start of the next slice.
//
// Unset, a callback is an open bus: a read answers 0xFFFF (an autovector to an acknowledge)
// and a write is dropped. A new device holds open_bus_read16 and dropped_write16 in every
// space, and set_bus puts them in place of a null callback of its record, so every access is
// one call with no test (a space's callbacks written by hand must not be null).
struct m68000_bus_t {
    uint16_t (*read16)(void* user, uint32_t address, uint16_t mem_mask) = nullptr;
    void (*write16)(void* user, uint32_t address, uint16_t data, uint16_t mem_mask) = nullptr;
    void* user = nullptr;
};

// One access descriptor: its own copy of the bus callbacks (an access loads them from here
// with no record to reach first), the mask ANDed into every address and the bits ORed into
// every read address, the space's tag already at bit 24. The mask keeps bit 0 clear: the
// bus takes word addresses. The mask is the same for every space: an access takes it as a
// constant rather than loading it.
struct m68000_space_t {
    m68000_bus_t bus;
    ARCADE_RUNTIME_LOCAL static constexpr uint32_t address_mask = 0xFFFFFE;
    uint32_t tag_bits = 0;
};

// The core's arithmetic helpers: not part of its interface, but defined here so that every
// handler computes its flags in line.
namespace m68000_detail {

// Condition codes of b + a + c or b - a - c on operands of the width whose sign bit is `top`
// (7, 15 or 31), in SR layout (X N Z V C); r takes the sum or difference of the operands cut to
// that width, carry or borrow out in bit top + 1 (a long has no room for it).
template <bool sub, unsigned top>
constexpr uint16_t arith_flags_portable(uint32_t a, uint32_t b, uint32_t c, uint32_t& r) {
    constexpr uint64_t width = (uint64_t(2) << top) - 1;
    const uint64_t x = a & width, y = b & width;
    const uint64_t s = sub ? y - x - c : y + x + c;
    const uint64_t v = sub ? (x ^ y) & (y ^ s) : (x ^ s) & (y ^ s);
    r = uint32_t(top == 31 ? s & width : s);
    return uint16_t(((s >> (top + 1)) & 1) * 0x11 | ((s >> (top - 3)) & 0x08) | ((s & width) ? 0 : 0x04) |
                    ((v >> (top - 1)) & 0x02));
}

#if defined(__GCC_ASM_FLAG_OUTPUTS__) && defined(__x86_64__)
// N, Z and C (with X) of the host's flags byte as LAHF leaves it (SF bit 7, ZF bit 6, CF bit 0).
// x86-64 only: the byte is read into a 64-bit register; other hosts take the portable rules.
struct host_flag_table {
    uint8_t codes[256];
    constexpr host_flag_table() : codes() {
        for (unsigned f = 0; f < 256; ++f)
            codes[f] = uint8_t(((f & 0x80) ? 0x08 : 0) | ((f & 0x40) ? 0x04 : 0) | ((f & 0x01) ? 0x11 : 0));
    }
};
ARCADE_RUNTIME_LOCAL inline constexpr host_flag_table host_flags{};

// The host's own add or subtract gives the codes: one operation, LAHF and SETO in place of a
// dozen shifts and masks. A carry or borrow in (`carry_in`) goes in through CF.
#define M68K_HOST_ARITH(carry_in, insn, mod, cons, T, ...)                               \
    __asm__(carry_in insn " %" mod "[a], %" mod "[x]\n\tlahf\n\tseto %b[o]\n\tmovzbl %%ah, %k[h]" \
            : [x] "+" cons(x), [h] "=&a"(host), [o] "=&q"(overflow)                      \
            : [a] cons(T(a))__VA_ARGS__                                                  \
            : "cc")
#define M68K_HOST_ARITH_WIDTH(T, cons, mod, add, adc, sub, sbb)                           \
    T x = T(b);                                                                           \
    if constexpr (is_sub) {                                                               \
        if constexpr (!carry_in) M68K_HOST_ARITH("", sub, mod, cons, T);                  \
        else M68K_HOST_ARITH("btl $0, %k[c]\n\t", sbb, mod, cons, T, , [c] "r"(c));       \
    } else {                                                                              \
        if constexpr (!carry_in) M68K_HOST_ARITH("", add, mod, cons, T);                  \
        else M68K_HOST_ARITH("btl $0, %k[c]\n\t", adc, mod, cons, T, , [c] "r"(c));       \
    }
#endif

// `carry_in` false: c is 0, and the host operation takes none.
template <bool is_sub, unsigned top, bool carry_in = true>
inline uint16_t arith_flags(uint32_t a, uint32_t b, uint32_t c, uint32_t& r) {
#if defined(__GCC_ASM_FLAG_OUTPUTS__) && defined(__x86_64__)
    static_assert(top == 7 || top == 15 || top == 31);
    constexpr uint32_t width = uint32_t((uint64_t(2) << top) - 1);
    r = is_sub ? (b & width) - (a & width) - c : (b & width) + (a & width) + c;
    uint64_t host;  // the flags byte, zero-extended for the table index
    uint8_t overflow;
    if constexpr (top == 7) {
        M68K_HOST_ARITH_WIDTH(uint8_t, "q", "b", "addb", "adcb", "subb", "sbbb")
    } else if constexpr (top == 15) {
        M68K_HOST_ARITH_WIDTH(uint16_t, "r", "w", "addw", "adcw", "subw", "sbbw")
    } else {
        M68K_HOST_ARITH_WIDTH(uint32_t, "r", "k", "addl", "adcl", "subl", "sbbl")
        r = x;
    }
    return uint16_t(host_flags.codes[host] | overflow << 1);
#else
    return arith_flags_portable<is_sub, top>(a, b, c, r);
#endif
}
#undef M68K_HOST_ARITH
#undef M68K_HOST_ARITH_WIDTH

}  // namespace m68000_detail

class ARCADE_RUNTIME_API m68000_device {
public:
    // Form numbers, one per row of the forms table: 10 exception states, then the
    // instruction forms. `form` holds the one the next slice runs.
    enum form_number : uint16_t {
#define M68K_STATE(n, name, family, largest) form_##name = n,
#define M68K_FORM(n, name, match, mask, family, largest) form_##name = n,
#include "forms.def"
        form_count
    };
    struct decode_pattern_t {
        uint16_t match;
        uint16_t mask;
        uint16_t form;
    };

    using handler_fn = void (m68000_device::*)();
    // The same handlers as plain functions: what the run loop and the threaded dispatch call.
    using handler_call = void (*)(m68000_device*);
    // A start handler as a plain function taking the opcode it stores in `opcode`: the threaded
    // dispatch hands it over in a register, so the body's register fields need not wait for it
    // to come back from memory.
    using start_call = void (*)(m68000_device*, uint16_t opcode);

    // Decode patterns in opcode order (first match wins), then an all-zero terminator.
    ARCADE_RUNTIME_LOCAL static constexpr int pattern_count = 0
#define M68K_FORM(n, name, match, mask, family, largest) +1
#define M68K_PATTERN(n, match, mask) +1
#include "forms.def"
        ;
    static const decode_pattern_t decode_patterns[pattern_count + 1];
    static const handler_fn start_handlers[form_count];
    static const handler_fn resume_handlers[form_count];
    static const start_call start_calls[form_count];
    static const handler_call resume_calls[form_count];
    static const uint8_t largest_step[form_count];
    static const bool form_built[form_count];
    static const char* const form_names[form_count];

    m68000_device();
    // A copy takes every field, the decode table and the three spaces with their bus
    // callbacks, so it outlives the device it was copied from. It is a device between runs
    // wherever it is made, from a callback inside the source's run too: it runs, resets, starts
    // and loads, and the source goes on with its run.
    m68000_device(const m68000_device& other);
    m68000_device& operator=(const m68000_device& other);
    virtual ~m68000_device() = default;

    // Builds `decode_table` from `decode_patterns` (the constructor calls it). Inside the
    // device's own run (from a callback), this, reset, run, load_state and copy assignment to
    // it are refused; see m68000_bus_t.
    void start();

    // Installs the bus record for all three spaces (data, program, CPU space), an open bus in
    // place of a null callback. Set it before the first run; a load leaves it as it is.
    void set_bus(const m68000_bus_t& bus_record);

    // Runs the budget already written into `icount` (the scheduler writes it through a
    // pointer), finishing a suspended form first.
    void run();
    // The open bus: what a new device and set_bus put in place of an unset callback.
    static uint16_t open_bus_read16(void* user, uint32_t address, uint16_t mem_mask);
    static void dropped_write16(void* user, uint32_t address, uint16_t data, uint16_t mem_mask);
    // Power-on / RESET line: the next slice takes the reset state (form 0).
    void reset();
    // Interrupt inputs: line 1-7 (the level it requests) asserted or cleared; the highest
    // asserted line is the requested level. Takes effect at the next sample point. Other
    // line numbers are ignored.
    void set_interrupt_line(int line, bool asserted);

    // The state block: every register, latch and the step a suspended form stopped at, so a
    // device loaded from it resumes as the saved one would. It leaves out the bus record
    // (set_bus) and the decode table, which a device has from its construction.
    void save_state(state_writer& out) const;
    // Takes the block at the reader's position, or none of it: false, the device unchanged and
    // the reader marked failed, on a short block or on one this device could not have saved
    // (see `state_consistent` in m68000.cpp).
    bool load_state(state_reader& in);
    // The same, for a payload that must be exactly one block.
    bool load_state(const void* payload, size_t size);
    // The longest budget: any count `icount` or `slice_abort_cycles` is given. The most cycles
    // a slice given a budget above 0 runs past it (a form charges at most a few hundred between
    // two budget tests); a negative budget can leave more, up to INT32_MAX.
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_budget = INT32_MAX;
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_overrun = 1 << 12;

    // The one virtual operation: keeps `sp_slot` in step with SR.S and returns it.
    virtual uint32_t select_stack_pointer();
    void update_interrupt();
    // The constant the next instruction may take from its opcode: by line, 0x80 (line 4),
    // the quick value 1-8 (lines 5 and E), the sign-extended low byte (lines 6 and 7),
    // 15 (lines 8 and C), else 0; one entry per opcode.
    static const std::array<uint16_t, 65536> opcode_constants;
    void set_opcode_constant() { opcode_constant = opcode_constants[decoded_opcode]; }

    void movem_next_register();
    void movem_next_register_predec();

    // Defined here so each ALU tail computes its flags in line, with no call around them.
    void set_flags_add8(uint16_t a, uint16_t b) { set_flags_add<7, false>(a, b, 0); }
    void set_flags_sub8(uint16_t a, uint16_t b) { set_flags_sub<7, false>(a, b, 0); }
    void set_flags_add16(uint16_t a, uint16_t b) { set_flags_add<15, false>(a, b, 0); }
    void set_flags_add16_carry(uint16_t a, uint16_t b) { set_flags_add<15, true>(a, b, alu_flags & 1); }
    void set_flags_addx16(uint16_t a, uint16_t b) { set_flags_add<15, true>(a, b, (sr >> 4) & 1); }
    void set_flags_sub16(uint16_t a, uint16_t b) { set_flags_sub<15, false>(a, b, 0); }
    void set_flags_sub16_borrow(uint16_t a, uint16_t b) { set_flags_sub<15, true>(a, b, alu_flags & 1); }
    void set_flags_subx16(uint16_t a, uint16_t b) { set_flags_sub<15, true>(a, b, (sr >> 4) & 1); }
    void set_flags_asl1(uint16_t value);
    void divide_shift_step(uint16_t high);
    void divide_shift_step_set(uint16_t high);

    // ---- registers and internal latches ----
    // The state block lists them in its own order (see m68000.cpp). Here the fields every
    // access or instruction touches come first, within 128 bytes of the record's start, where
    // an instruction reaches them with a one-byte offset: the handlers' code is about a tenth
    // smaller for it, which a program whose handlers crowd the instruction cache feels.
    m68000_space_t program_space{{}, 0};
    m68000_space_t data_space{{}, 0};
    int32_t icount = 0;  // the slice's budget in cycles: written before run, what is left after
    // Not the architectural program counter: the address of the last word the prefetch read
    // (the word in `prefetch`). Between two instructions the next one's opcode, in `ir`, is at
    // pc - 2.
    uint32_t pc = 0;
    uint32_t address_unit = 0;
    uint32_t bus_address = 0;
    uint32_t pending_form = 0;
    uint32_t temp_address = 0;
    uint32_t interrupt_form = 0;
    uint16_t sr = 0x2700;
    uint16_t alu_flags = 0;
    uint16_t alu_result = 0;
    uint16_t data_in = 0;
    uint16_t bus_data = 0;
    uint16_t prefetch = 0;
    uint16_t ir = 0;
    uint16_t decoded_opcode = 0;
    uint16_t opcode_constant = 0;
    uint16_t opcode = 0;
    uint16_t access_status = 0;
    uint16_t form = form_state_reset;
    // Indexed, so only its start needs to lie in the first 128 bytes.
    // D0-D7, A0-A6, then both stack pointers: USP at 15, SSP at 16. `sp_slot` is the index of
    // the one that is A7 now (16 while SR.S is set); areg(7) reads it.
    uint32_t regs[17] = {};
    uint32_t temp_data = 0;
    uint32_t sp_slot = 16;
    uint16_t data_out = 0;
    uint16_t step = 0;
    uint16_t alu_ext = 0;
    uint16_t alu_operand = 0;
    uint16_t movem_mask = 0;
    uint8_t bit_number = 0;
    uint8_t bus_retry = 0;
    uint32_t step_condition = 0;
    uint32_t movem_register = 0;
    uint32_t instruction_address = 0;
    uint32_t ipl = 0;
    uint32_t level7_edge = 0;
    int32_t overrun = 0;
    uint8_t interrupt_lines = 0;  // bit n-1 set while input level n is asserted
    // A new budget that the owner asks the run loop to take once the current one is spent,
    // without leaving `run` (0 or below: none, left as it is). It pays first for what the spent
    // one ran past; an overrun still owed from an earlier slice stays owed, and the next slice
    // pays it. A run taking one sets it to 0, and a run a callback's throw ends drops one, so a
    // run always ends with it at 0 or below.
    int32_t slice_abort_cycles = 0;
    // An instruction's end starts the next form itself only while `icount` is above this
    // (`no_threading` outside `run`). Not saved, nor copied: `run` sets it before every call,
    // `thread_span` cycles below the budget, and its scope clears it however the run ends.
    // Every instruction spends at least 4 cycles, so the chain of calls stays within
    // thread_span / 4 in a build that does not turn them into jumps; the test is one compare,
    // with no counter to keep.
    ARCADE_RUNTIME_LOCAL static constexpr int32_t no_threading = INT32_MAX;
    run_mark<int32_t, no_threading> thread_floor;
    ARCADE_RUNTIME_LOCAL static constexpr int32_t thread_span = 4 * 64;
    void set_thread_floor() { thread_floor.set(icount > thread_span ? icount - thread_span : 0); }
    // Whether a handler is under way inside `run`, the only place callbacks are made from: the
    // entries a callback must not reach look at it. The floor doubles as the mark, so that no
    // run pays for one.
    bool in_run() const { return thread_floor.in_run(); }

    ARCADE_RUNTIME_LOCAL static constexpr uint32_t cpu_space_tag = 1u << 24;
    m68000_space_t cpu_space{{}, cpu_space_tag};

    uint16_t decode_table[65536];
    // The start handlers again, within the record: an instruction's end reaches them from the
    // record's own address rather than loading the table's address first.
    start_call start_table[form_count];

    // ---- the handlers, two per form ----
    // Reached through the tables, never by name from outside: a shared build keeps them in.
#define M68K_STATE(n, name, family, largest) \
    ARCADE_RUNTIME_LOCAL void name##_start(); ARCADE_RUNTIME_LOCAL void name##_resume(); \
    ARCADE_RUNTIME_LOCAL void name##_begin(uint16_t begin_opcode);
#define M68K_FORM(n, name, match, mask, family, largest) \
    ARCADE_RUNTIME_LOCAL void name##_start(); ARCADE_RUNTIME_LOCAL void name##_resume(); \
    ARCADE_RUNTIME_LOCAL void name##_begin(uint16_t begin_opcode);
#include "forms.def"

    // Stand-in for a form whose handlers are not built yet: the illegal-instruction state.
    ARCADE_RUNTIME_LOCAL void unbuilt_form();
    ARCADE_RUNTIME_LOCAL void unbuilt_form_begin(uint16_t begin_opcode);

    // ---- exception entry shared with the instruction families (exceptions.cpp) ----
    // A trap taken inside a form (TRAP, TRAPV, CHK, the zero divide): with `pc` the PC to
    // stack, call trap_enter(vector) (trap_switch_sr: old SR to `opcode_constant`, S set, T
    // clear, stack pointer and interrupt request updated; then the vector's address to
    // `temp_address`), charge the form's own internal cycles, then
    // trap_sequence(k, false): the three frame writes, the two vector reads and the two
    // handler fetches become accesses k+1..k+7 of the form (steps 2k+1..2k+14) and end it;
    // its resume handler passes every step above 2k to trap_sequence(k, true).
    void trap_enter(unsigned vector);
    void trap_switch_sr();
    // CHK and the zero divide name their vector here instead of in trap_enter (they call
    // trap_switch_sr): its offset goes to `opcode_constant` as the second frame write is
    // issued and on to `temp_address` at the third, whose low half then keeps it; the
    // vector's low word goes to `data_in` alone.
    void trap_sequence(unsigned k, bool resume, unsigned instruction_vector = 0);
    void copy_alu_operand();
    void group0_sequence(unsigned vector, bool resume);
    void trapv_body(bool resume);
    // STOP waits at this step of its form (the start handler continues it there too); a
    // waiting core spends every budget until an interrupt above the mask or a trace.
    ARCADE_RUNTIME_LOCAL static constexpr uint16_t stop_wait_step = 2;
    bool stopped() const { return form == form_stop && step == stop_wait_step; }

    // ---- the shared step machinery (see steps.h) ----
    // A 32-bit latch or register given a new half or low byte goes back as a whole word:
    // compilers store just the part that changed, and the whole read that soon follows then
    // cannot take its value from that store and waits for it to reach the cache.
    static uint32_t whole_word(uint32_t value) {
#if defined(__GNUC__)
        __asm__("" : "+r"(value));
#endif
        return value;
    }
    // Register fields of the running opcode; address register 7 is the active stack pointer.
    uint32_t& dreg(unsigned n) { return regs[n]; }
    // One array access with the index chosen, not a choice of two references: the compiler then
    // knows a register written here is no other field, and keeps what it stored in those.
    uint32_t& areg(unsigned n) { return regs[n == 7 ? sp_slot : 8 + n]; }
    uint32_t dreg(unsigned n) const { return regs[n]; }
    uint32_t areg(unsigned n) const { return regs[n == 7 ? sp_slot : 8 + n]; }
    unsigned reg_low() const { return opcode & 7; }
    unsigned reg_high() const { return (opcode >> 9) & 7; }
    // Index register and displacement of a brief extension word.
    uint32_t index_value(uint16_t ext) {
        const unsigned n = ext >> 12;
        const uint32_t r = n == 15 ? regs[sp_slot] : regs[n];
        const uint32_t x = (ext & 0x800) ? r : uint32_t(int32_t(int16_t(r)));
        return x + uint32_t(int32_t(int8_t(ext)));
    }

    // Every access names its space, so the tag is known where it is issued: the data and program
    // spaces have none, and only CPU space's is ORed in.
    uint16_t bus_read(const m68000_space_t& s, uint16_t mem_mask) {
        const bool cpu = &s == &cpu_space;
        const uint32_t tag = __builtin_constant_p(cpu) ? (cpu ? cpu_space_tag : 0) : s.tag_bits;
        return s.bus.read16(s.bus.user, (bus_address & m68000_space_t::address_mask) | tag, mem_mask);
    }
    void bus_write(uint16_t mem_mask) {
        data_space.bus.write16(data_space.bus.user, bus_address & m68000_space_t::address_mask, data_out, mem_mask);
    }
    // A byte read at an even address takes the upper lane and moves it down; at an odd
    // address the word stays as the bus returned it.
    uint16_t read_byte(const m68000_space_t& s) {
        if (bus_address & 1) return bus_read(s, 0x00FF);
        return bus_read(s, 0xFF00) >> 8;
    }
    void write_byte() { bus_write((bus_address & 1) ? 0x00FF : 0xFF00); }
    // A word write at an odd address never reaches the bus: the address error stops it.
    void write_word() {
        if (!(bus_address & 1)) bus_write(0xFFFF);
    }

    // An access's 4 cycles off the budget: true when it is spent. On x86 one subtraction in
    // memory gives the test too; the compiler would otherwise keep the old budget in a
    // register for the rare paths and spend three more instructions on every access.
    bool charge_access() {
#if defined(__GCC_ASM_FLAG_OUTPUTS__) && (defined(__x86_64__) || defined(__i386__))
        bool spent;
        __asm__("subl $4, %0" : "+m"(icount), "=@ccle"(spent));
        return spent;
#else
        // As the subtraction above tests it: the budget before the charge against 4, and a
        // count a callback left within 4 of INT32_MIN wraps as the host's would (suspend
        // stops it there).
        const int32_t before = icount;
        icount = int32_t(uint32_t(before) - 4u);
        return before <= 4;
#endif
    }
    // The step a resumed body continues at; `step` is 0 from there until a suspension.
    unsigned take_step() {
        const unsigned at = step;
        step = 0;
        return at;
    }
    // The budget ended right behind access k: redo it next slice if the bus asked for a
    // retry (giving back its charge), else continue after it. Out of line: the handlers hold
    // thousands of suspension points, and a slice ends at one of them.
    void suspend(unsigned k) { suspend_at(2 * k - 1, 2 * k); }
    // Not local: suspend, inline here, reaches it from a caller's code too.
    [[gnu::cold, gnu::noinline]] void suspend_at(unsigned redo_step, unsigned done_step);
    void address_error() {
        icount -= 4;
        form = form_state_address_error;
        step = 0;
    }
    void sample_interrupt() {
        if (pending_form != 5) pending_form = interrupt_form;
    }
    // The instruction's end, `next` being `decoded_opcode`: the next form (a pending exception
    // state, else the decoded opcode's) with its constant. Inside `run`, with budget left, the
    // caller starts a decoded form itself, as the run loop would have: true when it is to.
    bool end_instruction(uint16_t next) {
        opcode_constant = opcode_constants[next];
        const uint32_t pending = pending_form;
        if (sr & 0x8000) pending_form = 5;
        if (pending) {
            form = uint16_t(pending);
            return false;
        }
        form = decode_table[next];
        if (icount <= thread_floor.value()) return false;
        instruction_address = pc - 2;
        return true;
    }
    // Byte flag rule of a move: N and Z from the byte, V and C cleared, X kept.
    static const std::array<uint8_t, 256> byte_nz_flags;  // N and Z of each byte
    // alu_flags takes X, N, Z, V and C as SR has them afterwards.
    void set_move_flags_b(uint16_t word) { set_move_flags_nz(word, byte_nz_flags[word & 0xFF]); }
    void set_move_flags_w(uint16_t word) { set_move_flags_nz(word, word_nz_flags(word)); }
    // N and Z of a word.
    static uint16_t word_nz_flags(uint16_t word) {
#if defined(__GCC_ASM_FLAG_OUTPUTS__) && defined(__x86_64__)
        uint64_t host;
        __asm__("testw %w[w], %w[w]\n\tlahf\n\tmovzbl %%ah, %k[h]" : [h] "=a"(host) : [w] "r"(word) : "cc");
        return m68000_detail::host_flags.codes[host];  // TEST clears CF: no C or X
#else
        return uint16_t(((word >> 12) & 0x08) | (word ? 0 : 0x04));
#endif
    }
    void set_move_flags_nz(uint16_t word, uint16_t nz) {
        const uint16_t status = uint16_t((sr & 0xFFF0) | nz);
        sr = status;
        alu_flags = status & 0x1F;
        alu_result = word;
    }
    // High stage of the long rule: N from the high word, Z kept only if both halves are 0.
    // V and C are left alone: a high stage taken before any low stage shows the old ones.
    void set_move_flags_l_high(uint16_t hi) {
        alu_flags = (sr & 0x10) | ((hi & 0x8000) ? 0x08 : 0) | (hi ? 0 : 0x04);
        alu_result = hi;
        sr = (sr & 0xFFF3) | (alu_flags & 0x08) | (sr & alu_flags & 0x04);
    }
    // The low stage, then the high stage, on a whole long: what they leave, formed at once.
    void set_move_flags_l(uint32_t value) {
        const uint32_t codes = move_codes_l(sr, value);
        alu_flags = uint16_t(codes >> 16);
        alu_result = uint16_t(value >> 16);
        sr = uint16_t(codes);
    }
    // What they leave in sr (low half) and alu_flags (high half), from sr before them.
    static uint32_t move_codes_l(uint16_t sr, uint32_t value) {
        const uint16_t hi = uint16_t(value >> 16);
        const uint16_t high_nz = uint16_t(((hi >> 12) & 0x08) | (hi ? 0 : 0x04));
        return uint32_t((sr & 0xFFF0) | (high_nz & 0x08) | (value ? 0 : 0x04)) | uint32_t((sr & 0x10) | high_nz) << 16;
    }

private:
    void take_overrun();
    void copy_from(const m68000_device& other);
    // b + a + carry and b - a - borrow, on words or bytes (`top` is the sign bit).
    template <unsigned top, bool carry_in>
    void set_flags_add(uint32_t a, uint32_t b, uint32_t carry) {
        uint32_t r;
        alu_flags = m68000_detail::arith_flags<false, top, carry_in>(a, b, carry, r);
        alu_result = uint16_t(r);
    }
    template <unsigned top, bool borrow_in>
    void set_flags_sub(uint32_t a, uint32_t b, uint32_t borrow) {
        uint32_t r;
        alu_flags = m68000_detail::arith_flags<true, top, borrow_in>(a, b, borrow, r);
        alu_result = uint16_t(r);
    }
};

}  // namespace arcade_runtime
