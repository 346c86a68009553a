// Code-generation driver, pass and dispatcher: the dispatch records and the
// functions of cg_driver.cpp, cg_pass.cpp and cg_dispatch.cpp.  The services
// they drive (generators, branches, operands, memory operands, method glue,
// register manager, emit layer) are declared in the headers of the layers
// below, included here.
#ifndef ORVA_CODEGEN_CORE_CG_CORE_H
#define ORVA_CODEGEN_CORE_CG_CORE_H

#include "codegen/glue/generators.h"

struct work_pool;

// ---------------------------------------------------------------------------
// cg_driver.cpp
// ---------------------------------------------------------------------------
int JITGenNativeCode_state(method_compile_context* m);
int JITGenNativeCode_glue(methodblock* mb, method_compile_context** request);
u4 cg_table_pool_size(const method_compile_context* m);
// Fills codegen_context.hooks with the register manager, raise-path and
// data-table services (every context the driver builds has them).
void cg_install_hooks(codegen_context* cg);

// ---------------------------------------------------------------------------
// cg_pass.cpp
// ---------------------------------------------------------------------------
// `pool` holds the register manager's state for the pass; the caller owns
// it and clears it between the passes.
s4 gen_method_code_pass(codegen_context* cg, method_compile_context* m, u2 pass, u1** entry_out, u4* entry_pad,
                        work_pool* pool);

// ---------------------------------------------------------------------------
// cg_dispatch.cpp
// ---------------------------------------------------------------------------
int gen_code_for_bb_list(codegen_context* cg, u4* blocks, s4 count);
u4 exchange_jump_cond(u4 cond);
void gen_spset(codegen_context* cg, quadruple* q);
void init_search_reg(codegen_context* cg);
s2 cg_fixed_stack_offset(codegen_context* cg);

// Dispatch routes: one row per opcode 0..180.
enum cg_setup : u1 { SU_NONE, SU_INT, SU_LONG, SU_FLOAT, SU_LIST, SU_INT_LONG, SU_INT_FLOAT,
                     SU_LONG_INT, SU_INT_LIST, SU_BY_TYPE };
enum cg_route : u1 {
    RT_GEN,           // the generator (resolving / direct pair when gen2 is set)
    RT_NOTHING,       // nothing is emitted
    RT_UNEXPECTED,    // "Unexpected Bytecode %d\n"
    RT_BAD,           // "Bad Single OPCODE found (opcode no=%d)\n"
    RT_SPECIAL,       // handled in the dispatcher's own code
};
struct cg_dispatch_row {
    u1 opcode;
    cg_setup setup;
    cg_route route;
    const char* gen1_name;   // generator (or resolving generator of a pair)
    cg_generator* gen1;
    const char* gen2_name;   // direct generator of a pair, or a second generator
    cg_generator* gen2;
};
extern const cg_dispatch_row cg_dispatch_table[OPC_LAST_GENERATED + 1];

#endif // ORVA_CODEGEN_CORE_CG_CORE_H
