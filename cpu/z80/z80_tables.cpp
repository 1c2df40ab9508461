// The flag tables shared by every core of the process.
#include "cpu/z80/z80.h"

uint8_t z80_flags_sz[256];
uint8_t z80_flags_sz_bit[256];
uint8_t z80_flags_szp[256];
uint8_t z80_flags_inc[256];
uint8_t z80_flags_dec[256];
uint8_t z80_flags_add[2 * 65536];
uint8_t z80_flags_sub[2 * 65536];
uint8_t z80_flag_tables_built = 0;

void z80_build_flag_tables() {
    for (unsigned carry = 0; carry < 2; ++carry) {
        for (unsigned old = 0; old < 256; ++old) {
            for (unsigned now = 0; now < 256; ++now) {
                const unsigned index = (carry << 16) | (old << 8) | now;
                const uint8_t szxy = uint8_t((now & 0xA8) | (now == 0 ? 0x40 : 0));

                const unsigned added = (now - old - carry) & 0xFF;  // the operand that gives `now`
                uint8_t f = szxy;
                if (carry ? (now & 0x0F) <= (old & 0x0F) : (now & 0x0F) < (old & 0x0F)) f |= 0x10;
                if (carry ? now <= old : now < old) f |= 0x01;
                if (((old ^ added) & 0x80) == 0 && ((now ^ old) & 0x80) != 0) f |= 0x04;
                z80_flags_add[index] = f;

                const unsigned taken = (old - now - carry) & 0xFF;
                f = uint8_t(szxy | 0x02);
                if (carry ? (now & 0x0F) >= (old & 0x0F) : (now & 0x0F) > (old & 0x0F)) f |= 0x10;
                if (carry ? now >= old : now > old) f |= 0x01;
                if (((old ^ taken) & 0x80) != 0 && ((now ^ old) & 0x80) != 0) f |= 0x04;
                z80_flags_sub[index] = f;
            }
        }
    }
    for (unsigned n = 0; n < 256; ++n) {
        const uint8_t sz = uint8_t((n & 0xA8) | (n == 0 ? 0x40 : 0));
        z80_flags_sz[n] = sz;
        z80_flags_sz_bit[n] = n == 0 ? 0x44 : uint8_t(n & 0xA8);
        z80_flags_szp[n] = uint8_t(sz | ((__builtin_popcount(n) & 1) ? 0 : 0x04));
        z80_flags_inc[n] = uint8_t(sz | (n == 0x80 ? 0x04 : 0) | ((n & 0x0F) == 0 ? 0x10 : 0));
        z80_flags_dec[n] = uint8_t(sz | 0x02 | (n == 0x7F ? 0x04 : 0) | ((n & 0x0F) == 0x0F ? 0x10 : 0));
    }
}
