// Z80 sound CPU core: the record, its bus contract and its entry points.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

struct state_writer;
struct state_reader;
struct exec_device;  // the board scheduler's record of this CPU; opaque to the core

static_assert(std::endian::native == std::endian::little, "register halves are addressed as host bytes");

// Memory and port callbacks. read8/write8 must be set before the first execute; an unset
// in8 reads 0xFF and an unset out8 drops the write, both still charging their cycles.
struct z80_bus_t {
    uint8_t (*read8)(void* user, uint16_t address) = nullptr;
    void (*write8)(void* user, uint16_t address, uint8_t value) = nullptr;
    uint8_t (*in8)(void* user, uint16_t port) = nullptr;
    void (*out8)(void* user, uint16_t port, uint8_t value) = nullptr;
    void* user = nullptr;
};

// Interrupt-acknowledge hook: the board sets `exec` to its exec_device and `acknowledge` to a thunk
// calling exec_device::acknowledge(exec, line); with `acknowledge` null every vector reads as 0.
using z80_acknowledge_fn = uint32_t (*)(exec_device* exec, int32_t line);

// Process-wide flag tables: constant data, ready before any core exists (z80_tables.cpp).
// The two wide tables are indexed by carry * 65536 + old * 256 + new, as one table would be.
struct z80_wide_flags {
    struct half {
        uint8_t entry[65536];
    };
    half by_carry[2];
    constexpr uint8_t operator[](uint32_t index) const { return by_carry[index >> 16].entry[index & 0xFFFF]; }
};
static_assert(sizeof(z80_wide_flags) == 2 * 65536, "the two halves lie end to end, as one table");
extern const std::array<uint8_t, 256> z80_flags_sz;
extern const std::array<uint8_t, 256> z80_flags_sz_bit;
extern const std::array<uint8_t, 256> z80_flags_szp;
extern const std::array<uint8_t, 256> z80_flags_inc;
extern const std::array<uint8_t, 256> z80_flags_dec;
extern const z80_wide_flags z80_flags_add;
extern const z80_wide_flags z80_flags_sub;

#define Z80_INLINE inline __attribute__((always_inline))

struct z80_core {
    // F bits.
    static constexpr uint8_t SF = 0x80, ZF = 0x40, YF = 0x20, HF = 0x10, XF = 0x08, VF = 0x04, NF = 0x02,
                             CF = 0x01;

    z80_bus_t bus;
    exec_device* exec = nullptr;
    z80_acknowledge_fn acknowledge = nullptr;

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
    int32_t icount = 0;
    static constexpr uint8_t wired_m1_cycles = 4, wired_mem_cycles = 3, wired_io_cycles = 4;
    uint8_t m1_cycles = wired_m1_cycles;
    uint8_t mem_cycles = wired_mem_cycles;
    uint8_t io_cycles = wired_io_cycles;

    z80_core() = default;

    void start();
    void reset();
    void set_input_line(int32_t line, int32_t state);
    void execute();
    void save_state(state_writer& out) const;
    void load_state(state_reader& in);

    // ---- register halves (host little-endian bytes of the u32 fields) ----
    static Z80_INLINE uint8_t& hi(uint32_t& w) { return reinterpret_cast<uint8_t*>(&w)[1]; }
    static Z80_INLINE uint8_t& lo(uint32_t& w) { return reinterpret_cast<uint8_t*>(&w)[0]; }
    Z80_INLINE uint8_t& A() { return hi(af); }
    Z80_INLINE uint8_t& F() { return lo(af); }
    Z80_INLINE uint8_t& B() { return hi(bc); }
    Z80_INLINE uint8_t& C() { return lo(bc); }
    Z80_INLINE uint8_t& D() { return hi(de); }
    Z80_INLINE uint8_t& E() { return lo(de); }
    Z80_INLINE uint8_t& H() { return hi(hl); }
    Z80_INLINE uint8_t& L() { return lo(hl); }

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
        static constexpr bool as_wired = false;
    };
    // A pass on the cycle counts the constructor wires, as execute finds them when it starts:
    // the charges are then constants in the code, with no load of the record's count after each
    // callback. Nothing changes the counts once a core runs, so a pass need not read them again.
    struct wired_pass : pass_regs {
        static constexpr bool as_wired = true;
    };
    template <class P>
    Z80_INLINE int32_t m1_cost() const {
        return P::as_wired ? wired_m1_cycles : m1_cycles;
    }
    template <class P>
    Z80_INLINE int32_t mem_cost() const {
        return P::as_wired ? wired_mem_cycles : mem_cycles;
    }
    template <class P>
    Z80_INLINE int32_t io_cost() const {
        return P::as_wired ? wired_io_cycles : io_cycles;
    }
    Z80_INLINE pass_regs load_pass() const { return {pc, icount}; }
    Z80_INLINE void store_pass(const pass_regs& cur) {
        pc = cur.pc;
        icount = cur.icount;
    }

    // ---- access operations: each charge lands after its callback has returned ----
    // A callback may move the budget (a slice ended from inside it sets it to 0), so the count
    // left after it is the record's. It almost never does, so that count is only compared with
    // the copy kept in a host register, and the charge is taken from the copy: loaded back and
    // charged, the field just stored would put the store-to-load latency on every access and
    // chain each access's charge on the one before it. The empty asms keep that so: the one on
    // the rare side keeps it a branch, which the compiler would otherwise fold into a plain copy
    // of the record's count, and reads the count again there, so that the usual side compares
    // the field in place; the one on the usual side hides that the two are equal there, which
    // would let the compiler charge the loaded count all the same.
    Z80_INLINE void charge(pass_regs& cur, int32_t cycles) {
        if (__builtin_expect(icount != cur.icount, 0)) {
            asm volatile("" ::: "memory");
            cur.icount = icount;
        } else {
            asm("" : "+r"(cur.icount));
        }
        cur.icount -= cycles;
    }
    // The opcode fetch. `q_before` is the Q the instruction before it left: the record's, or
    // after an unprefixed opcode a constant fixed by that opcode, which need not be read back.
    // Q is brought up to date before the callback, so an instruction's own write of Q can be
    // overwritten before anything reads it: no callback looks at Q, and SCF and CCF, a run's end
    // and a save find it as the chip has it.
    template <class P>
    Z80_INLINE uint8_t fetch_opcode_after(P& cur, uint8_t q_before) {
        prev_q = q_before;
        q = 0x28;
        store_pass(cur);
        uint8_t v = bus.read8(bus.user, uint16_t(cur.pc));
        charge(cur, m1_cost<P>());
        cur.pc = (cur.pc + 1) & 0xFFFF;
        ++r;
        return v;
    }
    template <class P>
    Z80_INLINE uint8_t fetch_opcode(P& cur) {
        return fetch_opcode_after(cur, q);
    }
    template <class P>
    Z80_INLINE uint8_t fetch_arg8(P& cur) {
        store_pass(cur);
        uint8_t v = bus.read8(bus.user, uint16_t(cur.pc));
        charge(cur, mem_cost<P>());
        cur.pc = (cur.pc + 1) & 0xFFFF;
        return v;
    }
    template <class P>
    Z80_INLINE uint16_t fetch_arg16(P& cur) {
        uint16_t lo8 = fetch_arg8(cur);
        return uint16_t(lo8 | (fetch_arg8(cur) << 8));
    }
    template <class P>
    Z80_INLINE uint8_t read_mem(P& cur, uint32_t address) {
        store_pass(cur);
        uint8_t v = bus.read8(bus.user, uint16_t(address));
        charge(cur, mem_cost<P>());
        return v;
    }
    template <class P>
    Z80_INLINE uint8_t read_mem_wait(P& cur, uint32_t address) {
        store_pass(cur);
        uint8_t v = bus.read8(bus.user, uint16_t(address));
        charge(cur, mem_cost<P>() + 1);
        return v;
    }
    template <class P>
    Z80_INLINE void write_mem(P& cur, uint32_t address, uint8_t value) {
        store_pass(cur);
        bus.write8(bus.user, uint16_t(address), value);
        charge(cur, mem_cost<P>());
    }
    template <class P>
    Z80_INLINE uint8_t port_in(P& cur, uint32_t port) {
        if (!bus.in8) {
            cur.icount -= io_cost<P>();
            return 0xFF;
        }
        store_pass(cur);
        uint8_t v = bus.in8(bus.user, uint16_t(port));
        charge(cur, io_cost<P>());
        return v;
    }
    template <class P>
    Z80_INLINE void port_out(P& cur, uint32_t port, uint8_t value) {
        if (!bus.out8) {
            cur.icount -= io_cost<P>();
            return;
        }
        store_pass(cur);
        bus.out8(bus.user, uint16_t(port), value);
        charge(cur, io_cost<P>());
    }
    // SP moves once per push or pop, before the first access: no callback looks at it, and each
    // access need not read it back after the callback before it.
    template <class P>
    Z80_INLINE void push16(P& cur, uint32_t value) {
        const uint32_t top = sp;
        sp = (top - 2) & 0xFFFF;
        write_mem(cur, (top - 1) & 0xFFFF, uint8_t(value >> 8));
        write_mem(cur, (top - 2) & 0xFFFF, uint8_t(value));
    }
    // A register pair is read a byte at a time, each byte just before its write: a pair whose
    // half was just written as a byte is then never read back whole, which the host cannot
    // serve from its store buffer.
    template <class P>
    Z80_INLINE void push_pair(P& cur, uint32_t& pair) {
        const uint32_t top = sp;
        sp = (top - 2) & 0xFFFF;
        write_mem(cur, (top - 1) & 0xFFFF, hi(pair));
        write_mem(cur, (top - 2) & 0xFFFF, lo(pair));
    }
    template <class P>
    Z80_INLINE uint16_t pop16(P& cur) {
        const uint32_t top = sp;
        sp = (top + 2) & 0xFFFF;
        const uint16_t lo8 = read_mem(cur, top);
        return uint16_t(lo8 | (read_mem(cur, (top + 1) & 0xFFFF) << 8));
    }
    Z80_INLINE void eat_cycles(pass_regs& cur, uint8_t n) { cur.icount -= n; }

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
    template <class P>
    bool op_call_cc(P& cur, bool condition);

    // Opcode bodies, one instantiation per opcode byte (z80_ops.h). X selects what the
    // unprefixed page calls HL: 0 HL, 1 IX, 2 IY. op_main returns true where a conditional
    // jump, call or return went the taken way (and false for every other opcode), so that the
    // loop can follow each way with its own dispatch.
    template <unsigned op, int X, class P>
    bool op_main(P& cur);
    template <unsigned op>
    void op_cb(pass_regs& cur);
    template <unsigned op>
    void op_ed(pass_regs& cur);
    template <unsigned op>
    void op_index_cb(pass_regs& cur);  // the DD CB / FD CB operation on the byte at `ea`

  private:
    template <class P>
    void run();
    pass_regs prefix_index(pass_regs cur, int X);
    void block_io_repeat_flags(uint8_t value, uint32_t rewound_pc);
};
