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
