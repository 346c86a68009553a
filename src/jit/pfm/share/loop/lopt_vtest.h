// Helpers shared by the three files of the versioning tests: the chains of
// tests and their facts (lopt_vtest.cpp), the ranges of array indexes over a
// loop (lopt_vrange.cpp) and the blocks of the tests (lopt_vtestgen.cpp).
#ifndef ORVA_LOOP_LOPT_VTEST_H
#define ORVA_LOOP_LOPT_VTEST_H

#include "vm_abi.h"

struct work_pool;
struct dnf_expression;

// ---- lopt_vtest.cpp ---------------------------------------------------------
// Zeroed work memory, or null.
void* zalloc(work_pool* pool, u4 size);
// Whether the expression is one constant (*value).
bool single_constant(const dnf_expression* e, s4* value);

#endif // ORVA_LOOP_LOPT_VTEST_H
