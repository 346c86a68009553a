// Giving the running code generation up.  Every layer, down to the
// encoders, may find that a method cannot be compiled (a broken invariant, a
// jump out of reach, a pass 2 longer than pass 1, memory that ran out, a
// service not built yet); it calls cg_service_missing, which jumps to the
// recovery point that the driver above set for the run (the driver answers
// 1 and the method stays with the interpreter).  The point is handed down as
// data, so that no layer calls back into the driver.
#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codegen/codegen.h"

const char* cg_missing_service;

namespace {
// One code generation runs at a time (under the global compile lock).
sigjmp_buf* give_up_target;
}

sigjmp_buf* cg_set_give_up_target(sigjmp_buf* target)
{
    sigjmp_buf* previous = give_up_target;
    give_up_target = target;
    return previous;
}

void cg_service_missing(const char* name)
{
    cg_missing_service = name;
    if (give_up_target != nullptr)
        siglongjmp(*give_up_target, 1);
    fprintf(stderr, "JIT internal error: %s is not available\n", name);
    exit(-1);
}

void cg_give_up_formatted(const char* format, int value)
{
    char text[96];
    snprintf(text, sizeof text, format, value);
    size_t n = strlen(text);
    if (n > 0 && text[n - 1] == '\n')
        text[n - 1] = '\0';
    cg_internal_error("%s", text);
}

void cg_contract_broken(const char* format, ...)
{
    static char reason[160];
    int n = snprintf(reason, sizeof reason, "contract: ");
    va_list args;
    va_start(args, format);
    vsnprintf(reason + n, sizeof reason - static_cast<size_t>(n), format, args);
    va_end(args);
    cg_service_missing(reason);
}
