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

// Phases of the loop optimizer that its driver calls.  Each leaves the loop
// as it is: the driver then replaces nothing.
PENDING int move_unused_inductive_calculation(version_info* v, method_compile_context* m, lopt* lp) { return 1; }
