// Tally of the instruction forms the generators choose.
//
// A generator that picks one of several encodings for a quadruple (a memory
// source operand, an in-place update, LEA for a three-address add, a CMOV
// max, an x87 operation on memory, ...) names the form it emitted.  The
// writing pass counts the names; after a method is installed the driver
// prints them to the compile history as one line
//     Forms [class][method] signature: name=count name=count ...
// so that a test can show which forms real programs reach.  Counting costs a
// test per call while the driver does not ask for them.

#include "codegen/codegen.h"

#include <stdio.h>
#include <string.h>

namespace {

constexpr int FORM_SLOTS = 96;

struct form_count {
    const char* name;
    u4 count;
};

// One compilation at a time per thread; plain zero-initialised storage.
thread_local form_count forms[FORM_SLOTS];
thread_local int form_total;
thread_local int form_counting;

} // namespace

void cg_form(const codegen_context* cg, const char* name)
{
    if (cg->pass != CG_PASS_WRITE || !form_counting)
        return;
    for (int i = 0; i < form_total; i++) {
        if (forms[i].name == name || strcmp(forms[i].name, name) == 0) {
            forms[i].count++;
            return;
        }
    }
    if (form_total == FORM_SLOTS)
        return;     // more names than slots: the rest go uncounted
    forms[form_total].name = name;
    forms[form_total].count = 1;
    form_total++;
}

void cg_forms_begin(int counting)
{
    form_counting = counting;
    form_total = 0;
}

void cg_forms_reset(void)
{
    form_total = 0;
}

int cg_forms_line(char* line, u4 size)
{
    u4 used = 0;
    line[0] = '\0';
    for (int i = 0; i < form_total && used + 64 < size; i++) {
        int n = snprintf(line + used, size - used, " %s=%u", forms[i].name, forms[i].count);
        if (n < 0)
            break;
        used += static_cast<u4>(n);
    }
    int any = form_total != 0;
    form_total = 0;
    return any;
}
