// Scc and DBcc for the fourteen conditions hi .. le (ST, SF, DBT and DBF live with the quick
// forms); their step bodies are in scc_steps.h.
//
// Every path of a form has its own access numbers, so a suspended form carries its path in the
// step it saved: Scc Dn closes as access 1 (false) or 2 (true). In memory Scc closes as access
// m+1 (false) or m+3 (true), m being its dummy read and m+2 its write.
//
//   Scc Dn        false: np 4                true: np n2 6
//   Scc memory    (An) (An)+ 12, -(An) 14, d16(An) abs.w 16, d8(An,Xn) 18, abs.l 20:
//                 the address words, then nr np nw whatever the condition
//   DBcc          true: n2 n2 np np 12; false, branch: n2 np np 10;
//                 false, counter expired: n2 np (at the target, discarded) np np 14
#include "conditions.h"
#include "scc_steps.h"

#define FORM(name, body, ...)                                            \
    START_HANDLER(name, body(false, __VA_ARGS__))                        \
    void m68000_device::name##_resume() { body(true, __VA_ARGS__) }

// Every outcome is possible, so every step of both paths is there and the closing fetch of a
// memory form takes its number from the outcome.
#define SCC_DN_BODY(resume, cc) SCC_DN_STEPS(resume, condition_value(cc, sr))
#define DBCC_BODY(resume, cc) DBCC_STEPS(resume, condition_value(cc, sr))
#define SCC_MEMORY_BODY(resume, cc, mode)                                        \
    SCC_MEMORY_STEPS(resume, mode, condition_value(cc, sr),                      \
                     FETCH_INDEXED(K + 1, K + 3, step_condition))

#define CONDITION_FORMS(name, cc)                                \
    FORM(s##name##_dn, SCC_DN_BODY, cc)                          \
    FORM(db##name##_dn, DBCC_BODY, cc)                           \
    FORM(s##name##_ind, SCC_MEMORY_BODY, cc, ind)                \
    FORM(s##name##_postinc, SCC_MEMORY_BODY, cc, postinc)        \
    FORM(s##name##_predec, SCC_MEMORY_BODY, cc, predec)          \
    FORM(s##name##_disp, SCC_MEMORY_BODY, cc, disp)              \
    FORM(s##name##_index, SCC_MEMORY_BODY, cc, index)            \
    FORM(s##name##_absw, SCC_MEMORY_BODY, cc, absw)              \
    FORM(s##name##_absl, SCC_MEMORY_BODY, cc, absl)

namespace arcade_runtime {

CONDITION_FORMS(hi, 2)
CONDITION_FORMS(ls, 3)
CONDITION_FORMS(cc, 4)
CONDITION_FORMS(cs, 5)
CONDITION_FORMS(ne, 6)
CONDITION_FORMS(eq, 7)
CONDITION_FORMS(vc, 8)
CONDITION_FORMS(vs, 9)
CONDITION_FORMS(pl, 10)
CONDITION_FORMS(mi, 11)
CONDITION_FORMS(ge, 12)
CONDITION_FORMS(lt, 13)
CONDITION_FORMS(gt, 14)
CONDITION_FORMS(le, 15)

}  // namespace arcade_runtime
