// The condition field of Bcc, Scc and DBcc (opcode bits 8-11), evaluated on SR.
#pragma once

#include <cstdint>

namespace arcade_runtime {

// Non-zero when condition `cc` holds. The value is the one the Scc and DBcc forms keep in
// `step_condition`: the tested bit itself for cs, eq, vs and mi, else 1. X and the bits
// above 4 never take part. With `cc` a constant the switch folds to the one test.
constexpr uint32_t condition_value(unsigned cc, uint16_t sr) {
    const uint32_t n_xor_v = ((sr >> 3) ^ (sr >> 1)) & 1;
    const uint32_t z = (sr >> 2) & 1;
    switch (cc & 15) {
        case 0: return 1;                         // t
        case 1: return 0;                         // f
        case 2: return (sr & 0x05) == 0;          // hi
        case 3: return (sr & 0x05) != 0;          // ls
        case 4: return (sr & 0x01) ^ 1;           // cc
        case 5: return sr & 0x01;                 // cs
        case 6: return (sr & 0x04) == 0;          // ne
        case 7: return sr & 0x04;                 // eq
        case 8: return (sr & 0x02) == 0;          // vc
        case 9: return sr & 0x02;                 // vs
        case 10: return (sr & 0x08) == 0;         // pl
        case 11: return sr & 0x08;                // mi
        case 12: return n_xor_v ^ 1;              // ge
        case 13: return n_xor_v;                  // lt
        case 14: return (n_xor_v | z) ^ 1;        // gt
        default: return n_xor_v | z;              // le
    }
}

}  // namespace arcade_runtime
