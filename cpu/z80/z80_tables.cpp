// The flag tables shared by every core of the process: constant data worked out by the compiler,
// so no core ever builds them and any number of cores may start on any threads at once.
#include "cpu/z80/z80.h"

namespace {

constexpr uint8_t szxy(unsigned n) { return uint8_t((n & 0xA8) | (n == 0 ? 0x40 : 0)); }

// `now` is the result, `old` the accumulator before the operation; the operand follows from them.
constexpr uint8_t add_entry(unsigned carry, unsigned old, unsigned now) {
    const unsigned added = (now - old - carry) & 0xFF;
    const bool half = carry ? (now & 0x0F) <= (old & 0x0F) : (now & 0x0F) < (old & 0x0F);
    const bool out = carry ? now <= old : now < old;
    const bool overflow = ((old ^ added) & 0x80) == 0 && ((now ^ old) & 0x80) != 0;
    return uint8_t(szxy(now) | (half ? 0x10 : 0) | (overflow ? 0x04 : 0) | (out ? 0x01 : 0));
}
constexpr uint8_t sub_entry(unsigned carry, unsigned old, unsigned now) {
    const unsigned taken = (old - now - carry) & 0xFF;
    const bool half = carry ? (now & 0x0F) >= (old & 0x0F) : (now & 0x0F) > (old & 0x0F);
    const bool out = carry ? now >= old : now > old;
    const bool overflow = ((old ^ taken) & 0x80) != 0 && ((now ^ old) & 0x80) != 0;
    return uint8_t(szxy(now) | 0x02 | (half ? 0x10 : 0) | (overflow ? 0x04 : 0) | (out ? 0x01 : 0));
}

// Each half is a constant of its own: one evaluation per half keeps the work within what every
// compiler allows a single constant expression.
template <uint8_t (*entry)(unsigned, unsigned, unsigned), unsigned carry>
constexpr std::array<uint8_t, 65536> half_table() {
    std::array<uint8_t, 65536> t{};
    for (unsigned index = 0; index < t.size(); ++index) t[index] = entry(carry, index >> 8, index & 0xFF);
    return t;
}
template <uint8_t (*entry)(unsigned, unsigned, unsigned)>
struct halves {
    static constexpr std::array<uint8_t, 65536> without_carry = half_table<entry, 0>();
    static constexpr std::array<uint8_t, 65536> with_carry = half_table<entry, 1>();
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
constexpr z80_wide_flags z80_flags_add{{halves<add_entry>::without_carry, halves<add_entry>::with_carry}};
constexpr z80_wide_flags z80_flags_sub{{halves<sub_entry>::without_carry, halves<sub_entry>::with_carry}};
