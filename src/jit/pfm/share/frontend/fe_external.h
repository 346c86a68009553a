// Entries of other stages that the front half calls: the prescan and the
// flow-graph utilities, the stack pass and the inlining analysis.  Only the front half's own files
// include this header; fe_pending.cpp keeps a weak stand-in for each entry
// whose owner has not landed (the owner's strong definition replaces it at
// link time), and the entries whose owners landed are declared here in the
// same form as in their owners' headers.
#ifndef ORVA_FRONTEND_FE_EXTERNAL_H
#define ORVA_FRONTEND_FE_EXTERNAL_H

#include <stdint.h>

#include "vm_abi.h"
#include "frontend/qgen.h"

struct method_compile_context;
struct misinfo;
struct mi_call_site;

// Prescan and instruction lengths (inline/mi_prescan.h).
extern int16_t opcode_length[256];

// Stack pass (frontend/stackpass.h).
int dup2copy(method_compile_context* m);

// Trivial-method expansion, block copies.
int trivGenerateQuadruple(method_compile_context* m, quadruple** slot, bbattr* b, u2 first_free,
                          u2 remap_bound);
void fill_nop_in_bb(bbattr* b, u4 first, u4 last);   // frontend/mi_copy.cpp

#endif // ORVA_FRONTEND_FE_EXTERNAL_H
