// Scheduling a loop version's DAG nodes and renaming their locals, and the
// loop optimizer's stack of temporary locals.
//
// The temporary stack holds the locals that the code computed from DNF
// expressions writes (entry d is the temporary of depth d).  Entries are
// made on demand and never released while one loop is optimized, so code
// made for the versioning tests and the entry pads may share them.
#include <string.h>

#include "driver/driver.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_version.h"

namespace {

constexpr u4 TEMP_STACK_GROWTH = 16;

} // namespace

int require_stack_lopt(u4 n, lopt* l)
{
    if (n > l->temp_capacity) {
        u4 capacity = l->temp_capacity;
        while (capacity < n)
            capacity += TEMP_STACK_GROWTH;
        auto* base = static_cast<u4*>(jit_wmem_alloc(lopt_work_pool(l->context), capacity * sizeof(u4)));
        if (base == nullptr)
            return 0;
        if (l->temp_depth > 0)
            memcpy(base, l->temp_base, l->temp_depth * sizeof(u4));
        l->temp_base = base;
        l->temp_capacity = capacity;
    }
    for (u4 d = l->temp_depth; d < n; d++)
        l->temp_base[d] = lopt_alloc_local_variable(LTYPE_NONE, l);
    if (n > l->temp_depth)
        l->temp_depth = n;
    return 1;
}
