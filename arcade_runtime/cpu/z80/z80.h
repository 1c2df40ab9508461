// Z80 core: the record, its bus contract and its entry points.
//
// Embedding. A z80_core is small (a couple of hundred bytes, no heap, no pointer into itself):
// keep it by value wherever its owner lives, on the stack, in a board record or
// in an array of cores; any number may run at once on any threads, as they share only constant
// tables.
//
// Wiring. The constructor leaves every register and latch at 0 and every callback unset, with
// the access T-states at 4, 3 and 4; start() is the power-on, to call before the first run. The
// owner sets `bus` (read8 and write8 at least) and, when it answers interrupt acknowledges,
// `exec` and `acknowledge`; `m1_cycles`, `mem_cycles` and `io_cycles` hold the T-states of each
// access and may be raised for a bus with wait states. None of these is part of a saved state: a
// fresh core that is to run a loaded state needs them set by hand, as the core that saved it had
// them. A run that finds read8 or write8 unset puts open_bus_read8 or dropped_write8 in its place
// (see z80_bus_t), so a core with no memory wired runs rather than crashes.
//
// Running. `icount` is the budget in T-states. execute() runs whole instructions, always at least
// one (even when `icount` is 0 or below on entry), until the budget is spent, and returns with
// what is left, 0 or below: a negative `icount` is the overshoot, the T-states the last
// instruction (and an interrupt entry before it) ran past the budget, at most max_overrun. While
// the hold line is asserted a run executes nothing and leaves `icount` at 0: the whole budget
// counts as spent. The owner assigns each slice's budget to `icount`, counts the budget minus
// what is left as the T-states run, and carries the overshoot on its own side (the next budget
// is that much shorter). An owner that keeps the overshoot in `icount` instead, adding each slice
// to what is left (`icount += slice`), must not call execute() while `icount` is 0 or below:
// the run would make its one pass all the same and the debt would grow with every such call.
// Any int32 is a budget. A run entered below 0 makes its pass and keeps the overshoot exactly
// (a NOP entered at -20,000,000 ends at -20,000,004), except within a pass of INT32_MIN: a run
// entered below lowest_count starts from lowest_count, so no count wraps. A state holds whatever
// `icount` holds.
//
// Callbacks. Bus callbacks and the acknowledge run inside execute(). They may read `pc`,
// `icount` and the registers, may save the state (it holds the instruction under way as far as
// it has gone, and loads, but a run from it does not go on as this one does: a state to resume
// from is saved between runs), may call set_input_line (the line is looked at before the next
// instruction), and may end the run early by setting `icount` to 0: the instruction under way
// completes and its remaining charges become the overshoot. Any other count they write is the
// budget left before the access's own T-states, charged from there: a pass that ends above 0
// goes on to the next (T-states the owner's budget never gave, so an owner counting the budget
// minus what is left does not count them), one at or below 0 ends the run with that overshoot,
// and a count below lowest_count is taken as lowest_count, so that none wraps. Everything else
// would change the core under the instruction under way, which goes on from what it had read
// before the access: from inside its own run execute(), start() and reset() do nothing and
// load_state is refused (false, the reader marked failed, the core unchanged); nor may a
// callback assign to the core. A copy of the core, made anywhere (from a callback inside its run
// too), is a core between runs: it runs, resets, starts and loads, and the source goes on.
//
// A callback may throw: execute() lets the exception pass (the library catches nothing) and the
// run ends at the access that threw, `pc` as the callback saw it and `icount` as it left it
// (that access's T-states not charged) and the instruction under way part done. The core is
// between runs again: every entry works, and a state saved then is one the callback could have
// saved, which loads (a run from it fetches its next opcode at `pc`, inside that instruction:
// reset, start or load a state saved between runs to go on from a known point).
//
// State. save_state writes state_size bytes: every register, the interrupt and line state and
// `icount`. load_state takes a block whole or not at all, and takes every block a core saves,
// whenever it saves it.

#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "arcade_runtime/common/export.h"
#include "arcade_runtime/common/run_mark.h"
#include "arcade_runtime/common/state_io.h"

namespace arcade_runtime {

static_assert(std::endian::native == std::endian::little, "register halves are addressed as host bytes");

// Memory and port callbacks, all four called with `user` first. Unset, each is an open bus:
// a read answers 0xFF and a write is dropped, every access still charging its T-states. The
// ports are tested at each access; an unset read8 or write8 is replaced, once per run, by
// z80_core::open_bus_read8 or z80_core::dropped_write8, so a memory access is always one call.
struct z80_bus_t {
    uint8_t (*read8)(void* user, uint16_t address) = nullptr;
    void (*write8)(void* user, uint16_t address, uint8_t value) = nullptr;
    uint8_t (*in8)(void* user, uint16_t port) = nullptr;
    void (*out8)(void* user, uint16_t port, uint8_t value) = nullptr;
    void* user = nullptr;
};

// Interrupt acknowledge: called with the core's `exec` and the line (always irq_line) when a
// maskable interrupt is taken; returns the vector the interrupting device puts on the bus (the
// low byte in mode 2, the whole value decoded as an instruction in mode 0). With `acknowledge`
// unset every vector reads as 0.
using z80_acknowledge_fn = uint32_t (*)(void* exec, int32_t line);

struct ARCADE_RUNTIME_API z80_core {
    // F bits.
    ARCADE_RUNTIME_LOCAL static constexpr uint8_t SF = 0x80, ZF = 0x40, YF = 0x20, HF = 0x10, XF = 0x08,
                                                  VF = 0x04, NF = 0x02, CF = 0x01;

    // Input lines of set_input_line, with state 0 (clear) or non-zero (asserted).
    // maskable interrupt, level: taken while asserted
    ARCADE_RUNTIME_LOCAL static constexpr int32_t irq_line = 0;
    // while asserted a run spends its budget and runs nothing
    ARCADE_RUNTIME_LOCAL static constexpr int32_t hold_line = 4;
    // stored and saved, read by nothing
    ARCADE_RUNTIME_LOCAL static constexpr int32_t spare_line = 6;
    // non-maskable interrupt: each rising edge is taken once
    ARCADE_RUNTIME_LOCAL static constexpr int32_t nmi_line = 10;

    // The longest budget: any count a run is given. The most one pass takes, and so the most a
    // run given a budget above 0 ends below 0: an interrupt entry and one instruction, every
    // access at the most T-states the counts hold and the instruction the longest chain of
    // prefixes (see prefix_index in z80_xy.cpp).
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_budget = INT32_MAX;
    ARCADE_RUNTIME_LOCAL static constexpr int32_t max_overrun = 1 << 24;
    // The lowest count a run starts from and a callback's count is taken as: a pass from here
    // ends above INT32_MIN.
    ARCADE_RUNTIME_LOCAL static constexpr int32_t lowest_count = INT32_MIN + max_overrun;
    // The size of a saved state in bytes.
    ARCADE_RUNTIME_LOCAL static constexpr size_t state_size = 86;

    // ---- wiring: set by the owner, not saved ----
    z80_bus_t bus;
    void* exec = nullptr;  // handed to `acknowledge` as it is; the core never looks at it
    z80_acknowledge_fn acknowledge = nullptr;

    // ---- registers and latches: all saved ----
    // Between runs `pc` is the address of the next opcode to fetch (while halted, the byte after
    // the HALT) and `prev_pc` that of the last instruction begun. Pairs hold 16 bits in 32.
    uint32_t prev_pc = 0;
    uint32_t pc = 0;
    uint32_t sp = 0;
    uint32_t af = 0;
    uint32_t bc = 0;
    uint32_t de = 0;
    uint32_t hl = 0;
    uint32_t ix = 0;
    uint32_t iy = 0;
    uint32_t wz = 0;
    uint32_t af2 = 0, bc2 = 0, de2 = 0, hl2 = 0;
    uint8_t q = 0;       // 0x28 after an opcode fetch, 0 once the instruction has written F
    uint8_t prev_q = 0;  // q of the previous instruction (SCF/CCF)
    uint8_t r = 0;
    uint8_t r7 = 0;  // bit 7 of R as last loaded by LD R,A
    uint8_t iff1 = 0, iff2 = 0;
    uint8_t halted = 0;
    uint8_t im = 0;
    uint8_t i = 0;
    uint8_t nmi_state = 0;
    uint8_t nmi_pending = 0;
    uint8_t irq_state = 0;
    uint32_t hold = 0;
    uint32_t line6_state = 0;
    uint8_t after_ei = 0;
    uint8_t after_ld_a_ir = 0;
    uint32_t ea = 0;
    int32_t icount = 0;  // the budget left; below 0 the overshoot (see Running above)

    // Not saved, worked out afresh by every run: the budget at or below which the loop leaves
    // its fast path to look at the lines (see run in z80_exec.cpp).
    int32_t leave_at = 0;

    // ---- T-states per access: set by the owner, not saved ----
    ARCADE_RUNTIME_LOCAL static constexpr uint8_t wired_m1_cycles = 4, wired_mem_cycles = 3,
                                                  wired_io_cycles = 4;
    uint8_t m1_cycles = wired_m1_cycles;
    uint8_t mem_cycles = wired_mem_cycles;
    uint8_t io_cycles = wired_io_cycles;

    // Not saved, nor copied: set while execute() is under way, and cleared however it ends. The
    // entries a callback must not reach test it; a copy made inside a run is a core between runs.
    run_mark<bool, false> running;

    // Every register and latch 0 (AF and IX and IY too), the callbacks unset, the access
    // T-states 4, 3 and 4: not yet powered on.
    z80_core() = default;

    // Power-on: every register and latch to its power-on value (AF 0x0040, IX and IY 0xFFFF,
    // the rest 0, interrupts disabled, mode 0, no line asserted). The wiring, the access
    // T-states and `icount` are left as they are. From a callback of the core's own run this,
    // reset, execute and load_state are refused (see Callbacks above).
    void start();
    // The RESET pin: PC, I, R, WZ, the interrupt enables and a pending NMI cleared, HALT left;
    // the mode and the other registers kept.
    void reset();
    void set_input_line(int32_t line, int32_t state);
    void execute();

    void save_state(state_writer& out) const;
    // Reads one state_size block. Returns true when it was taken; on false (a short block, or
    // one this core could not have saved) the reader is marked failed and the core is unchanged.
    bool load_state(state_reader& in);
    // The same for a payload that is the block and nothing more: a longer one is refused too.
    bool load_state(const void* payload, size_t size);

    // What a run puts in place of an unset read8 and write8: the read answers 0xFF, the write
    // is dropped.
    static uint8_t open_bus_read8(void* user, uint16_t address);
    static void dropped_write8(void* user, uint16_t address, uint8_t value);

    // ---- register halves (host little-endian bytes of the u32 fields) ----
    [[gnu::always_inline]] static uint8_t& hi(uint32_t& w) { return reinterpret_cast<uint8_t*>(&w)[1]; }
    [[gnu::always_inline]] static uint8_t& lo(uint32_t& w) { return reinterpret_cast<uint8_t*>(&w)[0]; }
    [[gnu::always_inline]] uint8_t& A() { return hi(af); }
    [[gnu::always_inline]] uint8_t& F() { return lo(af); }
    [[gnu::always_inline]] uint8_t& B() { return hi(bc); }
    [[gnu::always_inline]] uint8_t& C() { return lo(bc); }
    [[gnu::always_inline]] uint8_t& D() { return hi(de); }
    [[gnu::always_inline]] uint8_t& E() { return lo(de); }
    [[gnu::always_inline]] uint8_t& H() { return hi(hl); }
    [[gnu::always_inline]] uint8_t& L() { return lo(hl); }
    uint8_t A() const { return uint8_t(af >> 8); }
    uint8_t F() const { return uint8_t(af); }
    uint8_t B() const { return uint8_t(bc >> 8); }
    uint8_t C() const { return uint8_t(bc); }
    uint8_t D() const { return uint8_t(de >> 8); }
    uint8_t E() const { return uint8_t(de); }
    uint8_t H() const { return uint8_t(hl >> 8); }
    uint8_t L() const { return uint8_t(hl); }

    // ---- the running pass's PC and budget ----
    // Between callbacks PC and the budget live in a pass_regs the compiler can keep in host
    // registers: were they read and written through the record, every opaque callback would
    // force them back through memory and chain each fetch on the last one's store. The record's
    // own `pc` and `icount` are brought up to date before every callback (which may read them,
    // and may move the budget, so it is read back afterwards) and whenever a run ends. Code
    // outside the loop takes and returns a pass_regs by value, so none of them has an address.
    struct pass_regs {
        uint32_t pc;
        int32_t icount;
        ARCADE_RUNTIME_LOCAL static constexpr bool as_wired = false;
    };
    // A pass on the cycle counts the constructor wires, as execute finds them when it starts:
    // the charges are then constants in the code, with no load of the record's count after each
    // callback. Nothing changes the counts once a core runs, so a pass need not read them again.
    struct wired_pass : pass_regs {
        ARCADE_RUNTIME_LOCAL static constexpr bool as_wired = true;
    };
    template <class P>
    [[gnu::always_inline]] int32_t m1_cost() const {
        return P::as_wired ? wired_m1_cycles : m1_cycles;
    }
    template <class P>
    [[gnu::always_inline]] int32_t mem_cost() const {
        return P::as_wired ? wired_mem_cycles : mem_cycles;
    }
    template <class P>
    [[gnu::always_inline]] int32_t io_cost() const {
        return P::as_wired ? wired_io_cycles : io_cycles;
    }
    [[gnu::always_inline]] pass_regs load_pass() const { return {pc, icount}; }
    [[gnu::always_inline]] void store_pass(const pass_regs& cur) {
        pc = cur.pc;
        icount = cur.icount;
    }

    // ---- access operations: each charge lands after its callback has returned ----
    // A callback may move the budget (a slice ended from inside it sets it to 0), so the count
    // left after it is the record's. It almost never does, so that count is only compared with
    // the copy kept in a host register, and the charge is taken from the copy: loaded back and
    // charged, the field just stored would put the store-to-load latency on every access and
    // chain each access's charge on the one before it. The rare side is one call, out of line
    // for every access: count_back takes the record's count there, so that the usual side
    // compares the field in place. The empty asms keep that so: the one on the rare side keeps
    // the compiler from moving other code onto that side (the library is some 6 KB smaller with
    // it); the one on the usual side hides that the two counts are equal there, which would let
    // the compiler charge the loaded count all the same. Nothing the usual side holds is kept
    // across the call: a read's charge takes the value the callback returned and gives it back,
    // so the value stays where the callback left it, and the access's T-states (`cycles`, a
    // callable: the record's counts on a pass that reads them) are read after the two sides meet.
    template <class V, class Cycles>
    [[gnu::always_inline]] V charge(pass_regs& cur, V value, Cycles cycles) {
        if (__builtin_expect(icount != cur.icount, 0)) {
            asm volatile("" ::: "memory");
            const counted_back back = count_back(value);
            cur.icount = back.count;
            value = V(back.value);
        } else {
            asm("" : "+r"(cur.icount));
        }
        cur.icount -= cycles();
        return value;
    }
    template <class Cycles>
    [[gnu::always_inline]] void charge(pass_regs& cur, Cycles cycles) {
        charge(cur, uint8_t{0}, cycles);
    }
    // The opcode fetch. `q_before` is the Q the instruction before it left: the record's, or
    // after an unprefixed opcode a constant fixed by that opcode, which need not be read back.
    // Q is brought up to date before the callback, so an instruction's own write of Q can be
    // overwritten before anything reads it: no callback looks at Q, and SCF and CCF, a run's end
    // and a save find it as the chip has it.
    template <class P>
    [[gnu::always_inline]] uint8_t fetch_opcode_after(P& cur, uint8_t q_before) {
        prev_q = q_before;
        q = 0x28;
        store_pass(cur);
        uint8_t v = bus.read8(bus.user, uint16_t(cur.pc));
        v = charge(cur, v, [this] { return m1_cost<P>(); });
        cur.pc = (cur.pc + 1) & 0xFFFF;
        ++r;
        return v;
    }
    template <class P>
    [[gnu::always_inline]] uint8_t fetch_opcode(P& cur) {
        return fetch_opcode_after(cur, q);
    }
    template <class P>
    [[gnu::always_inline]] uint8_t fetch_arg8(P& cur) {
        store_pass(cur);
        uint8_t v = bus.read8(bus.user, uint16_t(cur.pc));
        v = charge(cur, v, [this] { return mem_cost<P>(); });
        cur.pc = (cur.pc + 1) & 0xFFFF;
        return v;
    }
    template <class P>
    [[gnu::always_inline]] uint16_t fetch_arg16(P& cur) {
        uint16_t lo8 = fetch_arg8(cur);
        return uint16_t(lo8 | (fetch_arg8(cur) << 8));
    }
    template <class P>
    [[gnu::always_inline]] uint8_t read_mem(P& cur, uint32_t address) {
        store_pass(cur);
        uint8_t v = bus.read8(bus.user, uint16_t(address));
        v = charge(cur, v, [this] { return mem_cost<P>(); });
        return v;
    }
    template <class P>
    [[gnu::always_inline]] uint8_t read_mem_wait(P& cur, uint32_t address) {
        store_pass(cur);
        uint8_t v = bus.read8(bus.user, uint16_t(address));
        v = charge(cur, v, [this] { return mem_cost<P>() + 1; });
        return v;
    }
    template <class P>
    [[gnu::always_inline]] void write_mem(P& cur, uint32_t address, uint8_t value) {
        store_pass(cur);
        bus.write8(bus.user, uint16_t(address), value);
        charge(cur, [this] { return mem_cost<P>(); });
    }
    template <class P>
    [[gnu::always_inline]] uint8_t port_in(P& cur, uint32_t port) {
        if (!bus.in8) {
            cur.icount -= io_cost<P>();
            return 0xFF;
        }
        store_pass(cur);
        uint8_t v = bus.in8(bus.user, uint16_t(port));
        v = charge(cur, v, [this] { return io_cost<P>(); });
        return v;
    }
    template <class P>
    [[gnu::always_inline]] void port_out(P& cur, uint32_t port, uint8_t value) {
        if (!bus.out8) {
            cur.icount -= io_cost<P>();
            return;
        }
        store_pass(cur);
        bus.out8(bus.user, uint16_t(port), value);
        charge(cur, [this] { return io_cost<P>(); });
    }
    // SP moves once per push or pop, before the first access: no callback looks at it, and each
    // access need not read it back after the callback before it.
    template <class P>
    [[gnu::always_inline]] void push16(P& cur, uint32_t value) {
        const uint32_t top = sp;
        sp = (top - 2) & 0xFFFF;
        write_mem(cur, (top - 1) & 0xFFFF, uint8_t(value >> 8));
        write_mem(cur, (top - 2) & 0xFFFF, uint8_t(value));
    }
    // A register pair is read a byte at a time, each byte just before its write: a pair whose
    // half was just written as a byte is then never read back whole, which the host cannot
    // serve from its store buffer.
    template <class P>
    [[gnu::always_inline]] void push_pair(P& cur, uint32_t& pair) {
        const uint32_t top = sp;
        sp = (top - 2) & 0xFFFF;
        write_mem(cur, (top - 1) & 0xFFFF, hi(pair));
        write_mem(cur, (top - 2) & 0xFFFF, lo(pair));
    }
    template <class P>
    [[gnu::always_inline]] uint16_t pop16(P& cur) {
        const uint32_t top = sp;
        sp = (top + 2) & 0xFFFF;
        const uint16_t lo8 = read_mem(cur, top);
        return uint16_t(lo8 | (read_mem(cur, (top + 1) & 0xFFFF) << 8));
    }
    [[gnu::always_inline]] void eat_cycles(pass_regs& cur, uint8_t n) { cur.icount -= n; }

    // ---- loop, interrupts and pages ----
    void check_interrupts();
    void take_nmi();
    void take_irq();
    pass_regs prefix_cb(pass_regs cur);
    pass_regs prefix_ed(pass_regs cur);
    pass_regs prefix_dd(pass_regs cur);
    pass_regs prefix_fd(pass_regs cur);
    pass_regs op_ddcb(pass_regs cur);
    pass_regs op_fdcb(pass_regs cur);

  private:
    void wire_unset_memory();
    // A charge's rare side, and the acknowledge's: the count the callback left, below
    // lowest_count taken as lowest_count so that no charge of the pass wraps it, and the value
    // the callback returned, handed back.
    struct counted_back {
        int32_t count;
        uint32_t value;
    };
    [[gnu::cold, gnu::noinline]] ARCADE_RUNTIME_LOCAL counted_back count_back(uint32_t value) const;
    // Only execute() runs it; its dispatch tables, local to it, are the library's own.
    template <class P>
    ARCADE_RUNTIME_LOCAL void run();
    // The opcode bodies are defined where the pages are built (z80_ops.h, not installed): a
    // caller outside the library could not instantiate them.
    template <class P>
    bool op_call_cc(P& cur, bool condition);
    // Opcode bodies, one instantiation per opcode byte. X selects what the unprefixed page
    // calls HL: 0 HL, 1 IX, 2 IY. op_main returns true where a conditional jump, call or
    // return went the taken way (and false for every other opcode), so that the loop can
    // follow each way with its own dispatch.
    template <unsigned op, int X, class P>
    bool op_main(P& cur);
    template <unsigned op>
    void op_cb(pass_regs& cur);
    template <unsigned op>
    void op_ed(pass_regs& cur);
    template <unsigned op>
    void op_index_cb(pass_regs& cur);  // the DD CB / FD CB operation on the byte at `ea`
    // The DD CB / FD CB page on `index` (IX or IY), out of line so that both prefixes share it.
    [[gnu::noinline]] pass_regs index_cb(pass_regs cur, uint32_t index);
    pass_regs prefix_index(pass_regs cur, int X);
    void block_io_repeat_flags(uint8_t value, uint32_t rewound_pc);
};

}  // namespace arcade_runtime
