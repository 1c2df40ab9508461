// What the move families share: the effective-address modes and how a source delivers
// its operand (a register read in the destination's step, a memory read, or an immediate).
#pragma once

#include "cpu/m68000/steps.h"

enum class ea { dn, an, ind, postinc, predec, disp, index, absw, absl, pcdisp, pcindex, imm };
enum class src_class { reg, mem, imm };

// Steps an address register by a byte: A7 keeps its parity.
#define BYTE_STEP(n) ((n) == 7 ? 2u : 1u)
