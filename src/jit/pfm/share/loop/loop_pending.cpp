// Entries of the loop optimizer that the optimizer drivers and the DFS list
// builders call and that are still to come.  Every entry is weak: the pass's
// strong definition replaces it, and the pass deletes its stand-in here when
// it lands.  Each keeps its pass's gate and answers "did nothing".
#include "driver/driver.h"
#include "dataflow/dataflow.h"
#include "loop/loop.h"

#define PENDING __attribute__((weak))

// Still to come: the loop optimizer (off under NLOOPVERSIONING or NLOPT2).
// Nothing to do counts as success (1).
PENDING int do_loop_optimization2(method_compile_context* m, dataflow_pass_context* pc) { return 1; }

// Still to come: the loop's dependence graph (lopt_dag.h), which the DNF
// expressions, loop variables and array-access graph read.
#include "loop/lopt_dag.h"
PENDING u4 get_conflicting_putfield_key(const dag_node* n) { return n->subopcode; }
PENDING u4 get_conflicting_putstatic_key(const dag_node* n) { return n->subopcode; }

// Still to come: the driver's local allocation, the DAG's connectors and
// external definitions (lopt_dag.h), which the versioning tests and the
// check elimination call.  The local allocation and the connectors already
// do their work in the plainest way, so that the versioning tests can be tried on hand-made DAGs.
#include "loop/lopt_dnf.h"
#include <string.h>

namespace {
dag_link* pending_link(method_compile_context* m, dag_node* target, u2 flags, u2 index)
{
    auto* l = static_cast<dag_link*>(jit_wmem_alloc(lopt_work_pool(m), sizeof(dag_link)));
    if (l == nullptr)
        return nullptr;
    memset(l, 0, sizeof *l);
    l->target = target;
    l->flags = flags;
    l->index = index;
    return l;
}
} // namespace

PENDING u4 lopt_alloc_local_variable(u4 type, lopt* lp)
{
    u4 local = lp->context->local_count + lp->method_state->added_local_words + lp->added_local_words;
    lp->added_local_words += (type == LTYPE_LONG || type == LTYPE_DOUBLE) ? 2 : 1;
    return local;
}
PENDING int connect_seff_dag_link(version_info* v, method_compile_context* m, dag_node* first, dag_node* later,
                                  u2 flags)
{
    dag_link* a = pending_link(m, later, flags, 0);
    dag_link* b = pending_link(m, first, flags, 0);
    if (a == nullptr || b == nullptr)
        return 0;
    first->seff_succs = concat_dag_link(first->seff_succs, a);
    later->seff_preds = concat_dag_link(later->seff_preds, b);
    return 1;
}
PENDING int connect_ext_def_dag_link(version_info* v, method_compile_context* m, dag_node* extdef, dag_node* use,
                                     u2 index)
{
    dag_link* a = pending_link(m, use, DAGL_EXTERNAL, index);
    dag_link* b = pending_link(m, extdef, DAGL_EXTERNAL, index);
    if (a == nullptr || b == nullptr)
        return 0;
    extdef->result->links = concat_dag_link(extdef->result->links, a);
    use->args[index].links = concat_dag_link(use->args[index].links, b);
    return 1;
}
PENDING dag_node* generate_extdef_dag_node(version_info* v, method_compile_context* m, u4 local, u4 subkind)
{
    return nullptr;
}
PENDING dag_link* concat_dag_link(dag_link* list, dag_link* l)
{
    if (list == nullptr)
        return l;
    dag_link* p = list;
    while (p->next != nullptr)
        p = p->next;
    p->next = l;
    return list;
}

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
