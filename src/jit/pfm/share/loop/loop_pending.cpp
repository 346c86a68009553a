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
