// Entries of the loop optimizer that the optimizer drivers and the DFS list
// builders call and that are still to come.  Every entry is weak: the pass's
// strong definition replaces it, and the pass deletes its stand-in here when
// it lands.  Each keeps its pass's gate and answers "did nothing".
#include <string.h>

#include "driver/driver.h"
#include "dataflow/dataflow.h"
#include "loop/loop.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_version.h"

#define PENDING __attribute__((weak))

// Phases of the loop optimizer that its driver and graph builder call.  Each
// leaves the loop as it is: the driver then replaces nothing.

// A table of no buckets (bucket count 0, no bucket array): nothing is entered.
PENDING hash_table* create_hash_table(u4 count, work_pool* pool)
{
    auto* t = static_cast<hash_table*>(jit_wmem_alloc(pool, 8));
    if (t != nullptr)
        memset(t, 0, 8);
    return t;
}
PENDING int init_value_numbering_table(version_info* v, method_compile_context* m) { return 1; }
PENDING int detect_loop_variable(version_info* v, method_compile_context* m) { return 1; }
PENDING int generate_array_access_graph(version_info* v, method_compile_context* m) { return 1; }
PENDING void calc_eaddrgen_cost_array_access_graph(version_info* v, method_compile_context* m) {}
PENDING int generate_trivial_versioning_test(version_info* fast, version_info* fallback, lopt* l) { return 1; }
PENDING int try_loop_simplification(version_info* v, method_compile_context* m, lopt* lp, mlopt* ms) { return 1; }
PENDING int move_unused_inductive_calculation(version_info* v, method_compile_context* m, lopt* lp) { return 1; }
PENDING int try_size_check_elimination(version_info* v, work_pool* pool, lopt* l) { return 1; }
PENDING int lopt_reduce_strength(version_info* v, method_compile_context* m, dataflow_pass_context* pc) { return 1; }
PENDING int do_simple_value_commoning(version_info* v, method_compile_context* m, lopt* lp) { return 1; }
PENDING int schedule_and_generate_dagn_rpo(version_info* v, method_compile_context* m, lopt* l) { return 1; }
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
PENDING void separate_dag_argument(dag_arg* a, dag_node* n) {}
PENDING dag_node* get_forward_src_pred_dagn(dag_node* merge) { return nullptr; }
PENDING dag_node* get_backward_src_pred_dagn(dag_node* merge) { return nullptr; }

// Still to come: the loop's dependence graph (lopt_dag.h), which the DNF
// expressions, loop variables and array-access graph read.
#include "loop/lopt_dag.h"
PENDING u4 get_conflicting_putfield_key(const dag_node* n) { return n->subopcode; }
PENDING u4 get_conflicting_putstatic_key(const dag_node* n) { return n->subopcode; }

// Still to come: the driver's local allocation, the DAG's connectors and
// external definitions (lopt_dag.h), which the versioning tests and the check elimination call.  The local
// allocation and the connectors already do their work in the plainest way,
// so that the versioning tests can be tried on hand-made DAGs.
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

// Still to come: the scheduler's temporary stack (lopt_version.h).  Without
// it only a stack already large enough serves.
#include "loop/lopt_version.h"
PENDING int require_stack_lopt(u4 n, lopt* l) { return l->temp_capacity >= n; }

// Still to come: the DAG's record pools and data connectors (lopt_dag.h),
// which the DNF expressions' entry-pad code makes its nodes with.  They
// already do their work in the plainest way (records zeroed from the work
// pool, links and their mirrors appended), so that the code can be tried on
// hand-made DAGs.
namespace {
void* pending_zalloc(method_compile_context* m, u4 size)
{
    void* p = jit_wmem_alloc(lopt_work_pool(m), size);
    if (p != nullptr)
        memset(p, 0, size);
    return p;
}
} // namespace

PENDING dag_node* create_dag_node(version_info* v, method_compile_context* m)
{
    return static_cast<dag_node*>(pending_zalloc(m, sizeof(dag_node)));
}
PENDING dag_arg* create_dag_arg(version_info* v, method_compile_context* m, u4 count)
{
    auto* a = static_cast<dag_arg*>(pending_zalloc(m, (count ? count : 1) * sizeof(dag_arg)));
    for (u4 i = 0; a != nullptr && i < count; i++)
        a[i].index = static_cast<u2>(i);
    return a;
}
PENDING dag_node** create_dagn_tbl(version_info* v, method_compile_context* m, u4 count)
{
    return static_cast<dag_node**>(pending_zalloc(m, (count ? count : 1) * sizeof(dag_node*)));
}
PENDING dag_list* create_dag_list(version_info* v, method_compile_context* m, dag_node* item)
{
    auto* e = static_cast<dag_list*>(pending_zalloc(m, sizeof(dag_list)));
    if (e != nullptr)
        e->item = item;
    return e;
}
PENDING pdg_statement* create_pdg_statement(version_info* v, method_compile_context* m)
{
    return static_cast<pdg_statement*>(pending_zalloc(m, sizeof(pdg_statement)));
}
PENDING int connect_du_dag_link(version_info* v, method_compile_context* m, dag_node* def, dag_node* use, u2 index,
                                u2 flags)
{
    dag_link* a = pending_link(m, use, flags, index);
    dag_link* b = pending_link(m, def, flags, index);
    if (a == nullptr || b == nullptr)
        return 0;
    def->result->links = concat_dag_link(def->result->links, a);
    use->args[index].links = concat_dag_link(use->args[index].links, b);
    return 1;
}
PENDING int connect_ud_dag_link(version_info* v, method_compile_context* m, dag_node* use, dag_node* def, u2 flags)
{
    dag_link* a = pending_link(m, def, static_cast<u2>(flags | DAGL_ORDER_B), 0);
    dag_link* b = pending_link(m, use, static_cast<u2>(flags | DAGL_ORDER_B), 0);
    if (a == nullptr || b == nullptr)
        return 0;
    use->seff_succs = concat_dag_link(use->seff_succs, a);
    def->seff_preds = concat_dag_link(def->seff_preds, b);
    return 1;
}
