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
