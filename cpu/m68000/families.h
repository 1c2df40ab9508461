// Which handler families are built. A form of a family marked 0 runs the
// illegal-instruction state and is reported as not built by the conformance run.
#pragma once

#define M68K_BUILT_exceptions 1
#define M68K_BUILT_flow 1
#define M68K_BUILT_system 1
#define M68K_BUILT_immediate 1
#define M68K_BUILT_bits 1
#define M68K_BUILT_move_b 1
#define M68K_BUILT_move_l 1
#define M68K_BUILT_move_w 1
#define M68K_BUILT_line4_a 1
#define M68K_BUILT_line4_b 1
#define M68K_BUILT_quick 1
#define M68K_BUILT_conditional 1
#define M68K_BUILT_or_div 1
#define M68K_BUILT_add_sub 1
#define M68K_BUILT_cmp_and 1
#define M68K_BUILT_shift 1
