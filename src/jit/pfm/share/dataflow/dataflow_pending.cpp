// Entries of the optimizer passes that the two optimizer drivers call and
// that are still to come.
//
// Every entry is weak: the pass's own strong definition replaces it at link
// time, and the pass deletes its stand-in here when it lands (the test
// check_standins keeps the list of the stand-ins allowed to remain).  Each
// stand-in keeps the gate of its pass (option bit, environment switch, state
// of the method) and answers what its caller treats as "did nothing"; where
// the pass leaves a mark that tells later stages its results are missing
// (null check skipped), the stand-in leaves that mark, since it computed
// nothing.  Under ORVA_COMPILEOPT=NALL every optional pass is off by its own
// gate.
#include <stdlib.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_commoning.h"

#define PENDING __attribute__((weak))

int df_env_switch(s4* holder, const char* name)
{
    if (*holder < 0) {
        const char* text = getenv(name);
        *holder = text != nullptr ? static_cast<s4>(strtol(text, nullptr, 10)) : 0;
        if (*holder < 0)
            *holder = 1;
    }
    return *holder;
}
