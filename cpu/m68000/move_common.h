// What the move families share: the effective-address modes and how a source delivers
// its operand (a register read in the destination's step, a memory read, or an immediate).
#pragma once

#include "cpu/m68000/operands.h"

enum class src_class { reg, mem, imm };

// Accesses of a byte or word move's destination: its extension words, the write and the
// closing fetch.
constexpr unsigned move_dest_accesses(ea m) {
    switch (m) {
        case ea::dn: case ea::an: return 1;
        case ea::ind: case ea::postinc: case ea::predec: return 2;
        case ea::absl: return 4;
        default: return 3;
    }
}
