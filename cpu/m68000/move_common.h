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

// Step numbers of a move form: the source's K0 accesses, then the destination's. The
// long-index pair of an indexed destination follows the last access (LD), that of an indexed
// source comes after it (LS).
#define MOVE_STEP_NUMBERS(source_accesses, dest_accesses, dst)                              \
    constexpr unsigned K0 = (source_accesses);                                             \
    constexpr unsigned total = K0 + (dest_accesses);                                       \
    [[maybe_unused]] constexpr unsigned LD = total + 1;                                    \
    [[maybe_unused]] constexpr unsigned LS = total + 1 + (ea::dst == ea::index ? 1 : 0);

// Both handlers of the form `name`, from the family's body macro BODY(src, cls, dst, resume).
#define MOVE_FORM(BODY, name, src, cls, dst)                                 \
    void m68000_device::name##_start() { BODY(src, cls, dst, false) }      \
    void m68000_device::name##_resume() { BODY(src, cls, dst, true) }

// The forms prefix_<source>_dst of every source but An, and of every source.
#define MOVE_SOURCES_BUT_AN(BODY, prefix, dst)                          \
    MOVE_FORM(BODY, prefix##_dn_##dst, dn, reg, dst)                    \
    MOVE_FORM(BODY, prefix##_ind_##dst, ind, mem, dst)                  \
    MOVE_FORM(BODY, prefix##_postinc_##dst, postinc, mem, dst)          \
    MOVE_FORM(BODY, prefix##_predec_##dst, predec, mem, dst)            \
    MOVE_FORM(BODY, prefix##_disp_##dst, disp, mem, dst)                \
    MOVE_FORM(BODY, prefix##_index_##dst, index, mem, dst)              \
    MOVE_FORM(BODY, prefix##_absw_##dst, absw, mem, dst)                \
    MOVE_FORM(BODY, prefix##_absl_##dst, absl, mem, dst)                \
    MOVE_FORM(BODY, prefix##_pcdisp_##dst, pcdisp, mem, dst)            \
    MOVE_FORM(BODY, prefix##_pcindex_##dst, pcindex, mem, dst)          \
    MOVE_FORM(BODY, prefix##_imm_##dst, imm, imm, dst)
#define MOVE_SOURCES(BODY, prefix, dst)                                 \
    MOVE_FORM(BODY, prefix##_an_##dst, an, reg, dst)                    \
    MOVE_SOURCES_BUT_AN(BODY, prefix, dst)
