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

namespace arcade_runtime {

// The state-load rule of each family (see m68000_device::load_state): a family whose forms
// carry a count or a step of their own across a suspension checks it in its own file; 0 for
// the families whose fields the general checks cover.
class m68000_device;
#pragma GCC visibility push(hidden)
namespace m68000_detail {
using m68000_state_rule = bool (*)(const m68000_device&);
bool m68000_system_state_rule(const m68000_device& d);
bool m68000_shift_state_rule(const m68000_device& d);
extern const m68000_state_rule m68000_state_rules[];
}  // namespace m68000_detail
#pragma GCC visibility pop

#define M68K_STATE_RULE_exceptions 0
#define M68K_STATE_RULE_flow 0
#define M68K_STATE_RULE_system m68000_detail::m68000_system_state_rule
#define M68K_STATE_RULE_immediate 0
#define M68K_STATE_RULE_bits 0
#define M68K_STATE_RULE_move_b 0
#define M68K_STATE_RULE_move_l 0
#define M68K_STATE_RULE_move_w 0
#define M68K_STATE_RULE_line4_a 0
#define M68K_STATE_RULE_line4_b 0
#define M68K_STATE_RULE_quick 0
#define M68K_STATE_RULE_conditional 0
#define M68K_STATE_RULE_or_div 0
#define M68K_STATE_RULE_add_sub 0
#define M68K_STATE_RULE_cmp_and 0
#define M68K_STATE_RULE_shift m68000_detail::m68000_shift_state_rule

}  // namespace arcade_runtime
