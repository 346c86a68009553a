// Entries of the loop optimizer that the optimizer drivers and the DFS list
// builders call and that are still to come.  Every entry is weak: the pass's
// strong definition replaces it, and the pass deletes its stand-in here when
// it lands.  Each keeps its pass's gate and answers "did nothing".
#include <string.h>

#include "driver/driver.h"
#include "dataflow/dataflow.h"
#include "loop/loop.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

#define PENDING __attribute__((weak))

// Still to come: quadruples from DNF expressions (lopt_dnf.h).  Until then
// only an expression of one term, which needs no code, is made; any other
// fails, and the loop is left alone.
PENDING u4 count_code_of_dnf_exp(dnf_expression* e) { return 0; }
PENDING int generate_code_from_dnf_exp(dnf_expression* e, quadruple* cursor, u4 depth, quad_operand* target, lopt* l)
{
    memset(target, 0, sizeof *target);
    if (e == nullptr || e->count != 1 || dnf_is_subtracted(e->signs, 0))
        return 0;
    dnf_term* t = e->terms[0];
    if (dnf_kind(t) == DNF_CONSTANT && t->value <= 65535) {
        target->kind = QK_IMMEDIATE | QT_INT << QT_SHIFT;
        target->number = static_cast<u2>(t->value);
        return 1;
    }
    if (dnf_kind(t) == DNF_VARIABLE) {
        target->kind = QK_VARIABLE | QT_INT << QT_SHIFT;
        target->number = static_cast<u2>(t->value);
        return 1;
    }
    return 0;
}

// Phases of the loop optimizer that its driver calls.  Each leaves the loop
// as it is: the driver then replaces nothing.
PENDING int init_value_numbering_table(version_info* v, method_compile_context* m) { return 1; }
PENDING int try_loop_simplification(version_info* v, method_compile_context* m, lopt* lp, mlopt* ms) { return 1; }
PENDING int move_unused_inductive_calculation(version_info* v, method_compile_context* m, lopt* lp) { return 1; }
PENDING int lopt_reduce_strength(version_info* v, method_compile_context* m, dataflow_pass_context* pc) { return 1; }
PENDING int do_simple_value_commoning(version_info* v, method_compile_context* m, lopt* lp) { return 1; }
PENDING int generate_versioned_loop_body(version_info* v, loop_table_record* old, method_compile_context* m)
{
    return 1;
}
// The loop stays in the method: marked as not changed after all.
PENDING int replace_this_loop_in_method(lopt* l)
{
    l->flags |= LOPT_UNCHANGED;
    return 1;
}
