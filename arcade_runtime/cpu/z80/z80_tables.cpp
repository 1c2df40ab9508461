// The flag tables shared by every core of the process: constant data worked out by the compiler,
// so no core ever builds them and any number of cores may start on any threads at once.
#include "z80_ops.h"

namespace arcade_runtime {

namespace z80_detail {

namespace {

constexpr uint8_t szxy(unsigned n) { return uint8_t((n & 0xA8) | (n == 0 ? 0x40 : 0)); }

// `now` is the result, `old` the accumulator before the operation; the operand follows from them.
// Each entry is one expression with no call in it, and the half tables below are filled with
// plain subscripts: the compilers count the work of a constant evaluation by statements and
// calls, and these run 65,536 times per half table.
constexpr uint8_t add_entry(unsigned carry, unsigned old, unsigned now) {
    return uint8_t((now & 0xA8) | (now == 0 ? 0x40 : 0) |
                   ((carry ? (now & 0x0F) <= (old & 0x0F) : (now & 0x0F) < (old & 0x0F)) ? 0x10 : 0) |
                   (((old ^ (now - old - carry)) & 0x80) == 0 && ((now ^ old) & 0x80) != 0 ? 0x04 : 0) |
                   ((carry ? now <= old : now < old) ? 0x01 : 0));
}
constexpr uint8_t sub_entry(unsigned carry, unsigned old, unsigned now) {
    return uint8_t((now & 0xA8) | (now == 0 ? 0x40 : 0) | 0x02 |
                   ((carry ? (now & 0x0F) >= (old & 0x0F) : (now & 0x0F) > (old & 0x0F)) ? 0x10 : 0) |
                   (((old ^ (old - now - carry)) & 0x80) != 0 && ((now ^ old) & 0x80) != 0 ? 0x04 : 0) |
                   ((carry ? now >= old : now > old) ? 0x01 : 0));
}

// Each half is a constant of its own: one evaluation per half keeps the work within what every
// compiler allows a single constant expression.
template <uint8_t (*entry)(unsigned, unsigned, unsigned), unsigned carry>
constexpr wide_flags::half half_table() {
    wide_flags::half t{};
    for (unsigned index = 0; index < 65536; ++index) t.entry[index] = entry(carry, index >> 8, index & 0xFF);
    return t;
}
template <uint8_t (*entry)(unsigned, unsigned, unsigned)>
struct halves {
    static constexpr wide_flags::half without_carry = half_table<entry, 0>();
    static constexpr wide_flags::half with_carry = half_table<entry, 1>();
};

template <class F>
constexpr std::array<uint8_t, 256> byte_table(F entry) {
    std::array<uint8_t, 256> t{};
    for (unsigned n = 0; n < t.size(); ++n) t[n] = entry(n);
    return t;
}

constexpr bool even_parity(unsigned n) { return (std::popcount(n) & 1) == 0; }

}  // namespace

constexpr std::array<uint8_t, 256> z80_flags_sz = byte_table(szxy);
constexpr std::array<uint8_t, 256> z80_flags_sz_bit =
    byte_table([](unsigned n) { return n == 0 ? uint8_t(0x44) : uint8_t(n & 0xA8); });
constexpr std::array<uint8_t, 256> z80_flags_szp =
    byte_table([](unsigned n) { return uint8_t(szxy(n) | (even_parity(n) ? 0x04 : 0)); });
constexpr std::array<uint8_t, 256> z80_flags_inc = byte_table(
    [](unsigned n) { return uint8_t(szxy(n) | (n == 0x80 ? 0x04 : 0) | ((n & 0x0F) == 0 ? 0x10 : 0)); });
constexpr std::array<uint8_t, 256> z80_flags_dec = byte_table(
    [](unsigned n) { return uint8_t(szxy(n) | 0x02 | (n == 0x7F ? 0x04 : 0) | ((n & 0x0F) == 0x0F ? 0x10 : 0)); });
constexpr wide_flags z80_flags_add{{halves<add_entry>::without_carry, halves<add_entry>::with_carry}};
constexpr wide_flags z80_flags_sub{{halves<sub_entry>::without_carry, halves<sub_entry>::with_carry}};

}  // namespace z80_detail

}  // namespace arcade_runtime
