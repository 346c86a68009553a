// Quadruple dispatcher: generates the code of a list of basic blocks.
//
// Per block: the entry state (pending linkage of a predecessor, alignment of
// innermost-loop headers, block address, stack offset, register state, try
// region), then each quadruple handed by its opcode to one operand set-up and
// one generator (the route table below), then the linkage to the successor
// chosen by the opcode of the block's last quadruple.  Out-of-line linkage
// gathered so far is flushed between blocks when control does not fall
// through.  Both passes run the same calls; the pass only decides what is
// recorded (pass-1 offsets, pass-2 stack-offset records).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codegen/core/cg_core.h"
#include "base/base.h"
#include "frontend/qgen.h"

// ---------------------------------------------------------------------------
// Route table.  X(opcode, set-up, route, generator 1, generator 2): a pair is
// resolving / direct (the resolving one when the quadruple's unresolved bit is
// set); for the special routes the names record what the dispatcher calls.
// ---------------------------------------------------------------------------
#define G(name) #name, name
// Keeps a name in the table with a null function pointer, for services that the dispatcher's own
// code calls by name; G keeps the pointer as well. A row on route RT_GEN needs G for its first
// generator, because dispatch_quad calls gen1 there without testing it for null.
#define N(name) #name, nullptr
#define NONE nullptr, nullptr
#define CG_DISPATCH_ROWS(X)                                                                             \
    X(OPC_OTHER, SU_NONE, RT_SPECIAL, N(gen_method_return), N(gen_jmp_gr))                              \
    X(OPC_ILOAD, SU_INT, RT_GEN, G(gen_move_II), NONE)                                                  \
    X(OPC_ICONST, SU_INT, RT_GEN, G(gen_move_II), NONE)                                                 \
    X(OPC_ISTORE, SU_INT, RT_GEN, G(gen_move_II), NONE)                                                 \
    X(OPC_IOP2, SU_INT, RT_GEN, G(gen_op2_III), NONE)                                                   \
    X(OPC_IOP1, SU_INT, RT_GEN, G(gen_op1_II), NONE)                                                    \
    X(OPC_IALOAD, SU_INT, RT_GEN, G(gen_iaload), NONE)                                                  \
    X(OPC_IASTORE, SU_LIST, RT_GEN, G(gen_iastore), NONE)                                               \
    X(OPC_IFZ, SU_INT, RT_SPECIAL, G(gen_cmp_II), N(gen_jmp_and_patch))                                 \
    X(OPC_IFCMP, SU_INT, RT_SPECIAL, G(gen_cmp_II), N(gen_jmp_and_patch))                               \
    X(OPC_LLOAD, SU_LONG, RT_GEN, G(gen_move_LL), NONE)                                                 \
    X(OPC_LCONST, SU_LONG, RT_SPECIAL, G(gen_move_LL), NONE)                                            \
    X(OPC_LSTORE, SU_LONG, RT_GEN, G(gen_move_LL), NONE)                                                \
    X(OPC_LOP2, SU_LONG, RT_GEN, G(gen_op2_LLL), NONE)                                                  \
    X(OPC_LSHIFT, SU_LONG_INT, RT_GEN, G(gen_op15_LLI), NONE)                                           \
    X(OPC_LOP1, SU_LONG, RT_GEN, G(gen_op1_LL), NONE)                                                   \
    X(OPC_LALOAD, SU_INT_LONG, RT_GEN, G(gen_laload), NONE)                                             \
    X(OPC_LASTORE, SU_LIST, RT_GEN, G(gen_lastore), NONE)                                               \
    X(OPC_LCMP, SU_LONG_INT, RT_GEN, G(gen_cmp_ILL), NONE)                                              \
    X(OPC_FLOAD, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                                \
    X(OPC_FCONST, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                               \
    X(OPC_FSTORE, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                               \
    X(OPC_FOP2, SU_FLOAT, RT_GEN, G(gen_op2_FFF), NONE)                                                 \
    X(OPC_FOP1, SU_FLOAT, RT_GEN, G(gen_op1_FF), NONE)                                                  \
    X(OPC_FALOAD, SU_INT_FLOAT, RT_GEN, G(gen_faload), NONE)                                            \
    X(OPC_FASTORE, SU_LIST, RT_GEN, G(gen_fastore), NONE)                                               \
    X(OPC_FCMP, SU_INT_FLOAT, RT_GEN, G(gen_fcmpu_IFF), NONE)                                           \
    X(OPC_DLOAD, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                                \
    X(OPC_DCONST, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                               \
    X(OPC_DSTORE, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                               \
    X(OPC_DOP2, SU_FLOAT, RT_GEN, G(gen_op2_FFF), NONE)                                                 \
    X(OPC_DOP1, SU_FLOAT, RT_GEN, G(gen_op1_FF), NONE)                                                  \
    X(OPC_DALOAD, SU_INT_FLOAT, RT_GEN, G(gen_faload), NONE)                                            \
    X(OPC_DASTORE, SU_LIST, RT_GEN, G(gen_fastore), NONE)                                               \
    X(OPC_DCMP, SU_INT_FLOAT, RT_GEN, G(gen_fcmpu_IFF), NONE)                                           \
    X(OPC_ALOAD, SU_INT, RT_GEN, G(gen_move_II), NONE)                                                  \
    X(OPC_ACONST, SU_INT, RT_GEN, G(gen_move_II), NONE)                                                 \
    X(OPC_ASTORE, SU_INT, RT_GEN, G(gen_move_II), NONE)                                                 \
    X(OPC_IFNULL, SU_INT, RT_SPECIAL, G(gen_cmp_II), N(gen_jmp_and_patch))                              \
    X(OPC_IFACMP, SU_INT, RT_SPECIAL, G(gen_cmp_II), N(gen_jmp_and_patch))                              \
    X(OPC_AALOAD, SU_INT, RT_GEN, G(gen_iaload), NONE)                                                  \
    X(OPC_AASTORE, SU_LIST, RT_GEN, G(gen_iastore), NONE)                                               \
    X(OPC_IINC, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                     \
    X(OPC_IRETURN, SU_INT, RT_SPECIAL, G(gen_method_ireturn), N(BB_reg_finalize))                       \
    X(OPC_LRETURN, SU_LONG, RT_SPECIAL, G(gen_method_lreturn), N(BB_reg_finalize))                      \
    X(OPC_FRETURN, SU_FLOAT, RT_SPECIAL, G(gen_method_freturn), N(BB_reg_finalize))                     \
    X(OPC_DRETURN, SU_FLOAT, RT_SPECIAL, G(gen_method_freturn), N(BB_reg_finalize))                     \
    X(OPC_ARETURN, SU_INT, RT_SPECIAL, G(gen_method_ireturn), N(BB_reg_finalize))                       \
    X(OPC_SWITCH, SU_INT, RT_SPECIAL, G(gen_tableswitch), G(gen_lookupswitch))                          \
    X(OPC_NEW, SU_INT, RT_GEN, G(gen_resolve_new), G(gen_new))                                          \
    X(OPC_CHECKCAST, SU_INT, RT_GEN, G(gen_resolve_checkcast), G(gen_and_register_class_cache))         \
    X(OPC_INSTANCEOF, SU_INT, RT_GEN, G(gen_resolve_instanceof), G(gen_and_register_class_cache))       \
    X(OPC_MONITOR, SU_INT, RT_GEN, G(gen_monitor), NONE)                                                \
    X(OPC_ICALL, SU_INT, RT_SPECIAL, G(gen_normal_invoke), G(gen_optimized_invoke))                     \
    X(OPC_LCALL, SU_LONG, RT_SPECIAL, G(gen_normal_invoke), G(gen_optimized_invoke))                    \
    X(OPC_FCALL, SU_FLOAT, RT_SPECIAL, G(gen_normal_invoke), G(gen_optimized_invoke))                   \
    X(OPC_DCALL, SU_FLOAT, RT_SPECIAL, G(gen_normal_invoke), G(gen_optimized_invoke))                   \
    X(OPC_ACALL, SU_INT, RT_SPECIAL, G(gen_normal_invoke), G(gen_optimized_invoke))                     \
    X(OPC_VCALL, SU_NONE, RT_SPECIAL, G(gen_normal_invoke), G(gen_optimized_invoke))                    \
    X(OPC_CALL_MARK, SU_NONE, RT_NOTHING, NONE, NONE)                                                   \
    X(OPC_IGETFIELD, SU_INT, RT_GEN, G(gen_resolve_igetfield), G(gen_igetfield))                        \
    X(OPC_LGETFIELD, SU_INT_LONG, RT_GEN, G(gen_resolve_lgetfield), G(gen_lgetfield))                   \
    X(OPC_FGETFIELD, SU_INT_FLOAT, RT_GEN, G(gen_resolve_fgetfield), G(gen_fgetfield))                  \
    X(OPC_DGETFIELD, SU_INT_FLOAT, RT_GEN, G(gen_resolve_fgetfield), G(gen_fgetfield))                  \
    X(OPC_AGETFIELD, SU_INT, RT_GEN, G(gen_resolve_igetfield), G(gen_igetfield))                        \
    X(OPC_IPUTFIELD, SU_INT, RT_GEN, G(gen_resolve_iputfield), G(gen_iputfield))                        \
    X(OPC_LPUTFIELD, SU_INT_LONG, RT_GEN, G(gen_resolve_lputfield), G(gen_lputfield))                   \
    X(OPC_FPUTFIELD, SU_INT_FLOAT, RT_GEN, G(gen_resolve_fputfield), G(gen_fputfield))                  \
    X(OPC_DPUTFIELD, SU_INT_FLOAT, RT_GEN, G(gen_resolve_fputfield), G(gen_fputfield))                  \
    X(OPC_APUTFIELD, SU_INT, RT_GEN, G(gen_resolve_iputfield), G(gen_iputfield))                        \
    X(OPC_IGETSTATIC, SU_INT, RT_GEN, G(gen_resolve_igetstatic), G(gen_igetstatic))                     \
    X(OPC_LGETSTATIC, SU_LONG, RT_GEN, G(gen_resolve_lgetstatic), G(gen_lgetstatic))                    \
    X(OPC_FGETSTATIC, SU_FLOAT, RT_GEN, G(gen_resolve_fgetstatic), G(gen_fgetstatic))                   \
    X(OPC_DGETSTATIC, SU_FLOAT, RT_GEN, G(gen_resolve_fgetstatic), G(gen_fgetstatic))                   \
    X(OPC_AGETSTATIC, SU_INT, RT_GEN, G(gen_resolve_igetstatic), G(gen_igetstatic))                     \
    X(OPC_IPUTSTATIC, SU_INT, RT_GEN, G(gen_resolve_iputstatic), G(gen_iputstatic))                     \
    X(OPC_LPUTSTATIC, SU_LONG, RT_GEN, G(gen_resolve_lputstatic), G(gen_lputstatic))                    \
    X(OPC_FPUTSTATIC, SU_FLOAT, RT_GEN, G(gen_resolve_fputstatic), G(gen_fputstatic))                   \
    X(OPC_DPUTSTATIC, SU_FLOAT, RT_GEN, G(gen_resolve_fputstatic), G(gen_fputstatic))                   \
    X(OPC_APUTSTATIC, SU_INT, RT_GEN, G(gen_resolve_iputstatic), G(gen_iputstatic))                     \
    X(OPC_NEWARRAY, SU_INT, RT_GEN, G(gen_newarray), NONE)                                              \
    X(OPC_ANEWARRAY, SU_INT, RT_GEN, G(gen_anewarray), NONE)                                            \
    X(OPC_MULTIANEWARRAY, SU_INT_LIST, RT_SPECIAL, G(gen_argset_multianewarray), G(gen_multianewarray)) \
    X(OPC_ARRAYLENGTH, SU_INT, RT_GEN, G(gen_arraylength), NONE)                                        \
    X(OPC_I2L, SU_INT_LONG, RT_GEN, G(gen_I2L), NONE)                                                   \
    X(OPC_I2F, SU_INT_FLOAT, RT_GEN, G(gen_I2F), NONE)                                                  \
    X(OPC_I2D, SU_INT_FLOAT, RT_GEN, G(gen_I2F), NONE)                                                  \
    X(OPC_L2I, SU_INT_LONG, RT_GEN, G(gen_L2I), NONE)                                                   \
    X(OPC_L2F, SU_LONG_INT, RT_SPECIAL, G(gen_I2F), G(gen_L2F))                                         \
    X(OPC_L2D, SU_LONG_INT, RT_SPECIAL, G(gen_I2F), G(gen_L2F))                                         \
    X(OPC_F2I, SU_INT_FLOAT, RT_GEN, G(gen_F2I), NONE)                                                  \
    X(OPC_F2L, SU_INT_LONG, RT_GEN, G(gen_F2L), NONE)                                                   \
    X(OPC_F2D, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                                  \
    X(OPC_D2I, SU_INT_FLOAT, RT_GEN, G(gen_F2I), NONE)                                                  \
    X(OPC_D2L, SU_INT_LONG, RT_GEN, G(gen_F2L), NONE)                                                   \
    X(OPC_D2F, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                                  \
    X(OPC_POP, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                      \
    X(OPC_POP2, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                     \
    X(OPC_DUP, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                      \
    X(OPC_DUP2, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                     \
    X(OPC_DUP_X1, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                   \
    X(OPC_DUP2_X1, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                  \
    X(OPC_DUP_X2, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                   \
    X(OPC_DUP2_X2, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                  \
    X(OPC_SWAP, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                     \
    X(OPC_LDC, SU_INT, RT_GEN, G(gen_resolve_ldc), G(gen_ldc))                                          \
    X(OPC_ATHROW, SU_INT, RT_SPECIAL, G(gen_athrow), N(BB_reg_finalize))                                \
    X(OPC_JSR, SU_INT, RT_GEN, G(gen_jsr), NONE)                                                        \
    X(OPC_NULLCHECK_MARK, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                           \
    X(OPC_GOTO, SU_NONE, RT_SPECIAL, N(gen_jmp_and_patch), NONE)                                        \
    X(OPC_EADDR, SU_INT, RT_GEN, G(gen_eaddr), NONE)                                                    \
    X(OPC_PLOAD, SU_INT, RT_SPECIAL, N(_get_rd_int_oprnd), N(_assoc_int_oprnd))                         \
    X(OPC_PSTORE, SU_INT, RT_SPECIAL, N(_get_rd_int_oprnd), N(_assoc_int_oprnd))                        \
    X(OPC_XALOAD, SU_BY_TYPE, RT_SPECIAL, G(gen_iaload), NONE)                                          \
    X(OPC_XASTORE, SU_BY_TYPE, RT_SPECIAL, G(gen_iastore), NONE)                                        \
    X(OPC_XSTORE, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                   \
    X(OPC_LDCTABLE, SU_BY_TYPE, RT_SPECIAL, G(gen_ldctable), NONE)                                      \
    X(OPC_MEMSET, SU_LIST, RT_GEN, G(gen_memset), NONE)                                                 \
    X(OPC_NOP118, SU_NONE, RT_NOTHING, NONE, NONE)                                                      \
    X(OPC_FIXREGS, SU_LIST, RT_SPECIAL, N(_set_rd_int_oprnd), N(optim_set))                             \
    X(OPC_UNFIXREGS, SU_LIST, RT_SPECIAL, N(_set_rd_int_oprnd), NONE)                                   \
    X(OPC_REGFIX, SU_BY_TYPE, RT_SPECIAL, N(_spillout_int_oprnd), N(_get_rd_int_oprnd))                 \
    X(OPC_IARGCOPY, SU_INT, RT_SPECIAL, N(gen_spset), G(gen_argcopy))                                   \
    X(OPC_FARGCOPY, SU_FLOAT, RT_SPECIAL, N(gen_spset), G(gen_argcopy))                                 \
    X(OPC_LARGCOPY, SU_LONG, RT_SPECIAL, N(gen_spset), G(gen_argcopy))                                  \
    X(OPC_DARGCOPY, SU_FLOAT, RT_SPECIAL, N(gen_spset), G(gen_argcopy))                                 \
    X(OPC_ILOCALCOPY, SU_INT, RT_GEN, G(gen_localcopy), NONE)                                           \
    X(OPC_FLOCALCOPY, SU_NONE, RT_NOTHING, NONE, NONE)                                                  \
    X(OPC_LLOCALCOPY, SU_LONG, RT_GEN, G(gen_localcopy), NONE)                                          \
    X(OPC_DLOCALCOPY, SU_NONE, RT_NOTHING, NONE, NONE)                                                  \
    X(OPC_ALOCALCOPY, SU_INT, RT_GEN, G(gen_localcopy), NONE)                                           \
    X(OPC_CLASSFIELDLOAD, SU_INT, RT_GEN, G(gen_classfieldload), NONE)                                  \
    X(OPC_IOP2_BRANCH, SU_INT, RT_SPECIAL, G(gen_op2_III), N(gen_jmp_and_patch))                        \
    X(OPC_RESERVED133, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_IMOVE, SU_INT, RT_GEN, G(gen_move_II), NONE)                                                  \
    X(OPC_FMOVE, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                                \
    X(OPC_LMOVE, SU_LONG, RT_GEN, G(gen_move_LL), NONE)                                                 \
    X(OPC_DMOVE, SU_FLOAT, RT_GEN, G(gen_move_FF), NONE)                                                \
    X(OPC_AARGCOPY, SU_INT, RT_SPECIAL, N(gen_spset), G(gen_argcopy))                                   \
    X(OPC_NULLCHECK, SU_INT, RT_SPECIAL, G(gen_explicit_nullpointer_check), N(invalidate_if_lastuse))   \
    X(OPC_ARRAYLENGTH_MARK, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                         \
    X(OPC_SIZECHECK, SU_INT, RT_GEN, G(gen_sizecheck), NONE)                                            \
    X(OPC_SIZECHECK_RANGE, SU_INT, RT_GEN, G(gen_sizecheck_range), NONE)                                \
    X(OPC_PALOAD, SU_INT, RT_GEN, G(gen_iaload), NONE)                                                  \
    X(OPC_CATCH, SU_INT, RT_SPECIAL, N(gen_load_exception_object), N(gen_init_try_region))              \
    X(OPC_CLASSTYPECHECK, SU_INT, RT_GEN, G(gen_classtypecheck), NONE)                                  \
    X(OPC_FCMP_BRANCH, SU_FLOAT, RT_SPECIAL, G(gen_fcmpu_CFF), N(gen_jmp_and_patch))                    \
    X(OPC_DCMP_BRANCH, SU_FLOAT, RT_SPECIAL, G(gen_fcmpu_CFF), N(gen_jmp_and_patch))                    \
    X(OPC_LCMP_BRANCH, SU_LONG, RT_GEN, G(gen_cmp_CLL), NONE)                                           \
    X(OPC_MEMOP2_I, SU_INT_LONG, RT_SPECIAL, N(gen_op2_memopX), NONE)                                   \
    X(OPC_MEMOP2_L, SU_LONG_INT, RT_SPECIAL, N(gen_op2_memopX), NONE)                                   \
    X(OPC_MEMOP2_X, SU_LIST, RT_SPECIAL, N(gen_op2_memopX), NONE)                                       \
    X(OPC_ARGSLOT, SU_NONE, RT_NOTHING, NONE, NONE)                                                     \
    X(OPC_ARRAYCOPY, SU_NONE, RT_GEN, G(gen_inlined_System_arraycopy), NONE)                            \
    X(OPC_PINDOWN, SU_INT, RT_GEN, G(gen_pindown), NONE)                                                \
    X(OPC_CHA_GUARD, SU_NONE, RT_SPECIAL, N(gen_jmp_and_patch_cha), NONE)                               \
    X(OPC_PADD, SU_NONE, RT_BAD, NONE, NONE)                                                            \
    X(OPC_LOAD_METHODBLOCK, SU_INT, RT_GEN, G(gen_load_methodblock), NONE)                              \
    X(OPC_LOAD_METHODTABLE, SU_INT, RT_GEN, G(gen_load_methodtable), NONE)                              \
    X(OPC_RESERVED159, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED160, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED161, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED162, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED163, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED164, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_METHODBLOCKCHECK, SU_INT, RT_SPECIAL, G(gen_methodblockcheck), N(gen_jmp_and_patch))          \
    X(OPC_MTADDRESSCHECK, SU_INT, RT_SPECIAL, G(gen_mtaddresscheck), N(gen_jmp_and_patch))              \
    X(OPC_AMOVE, SU_INT, RT_GEN, G(gen_move_II), NONE)                                                  \
    X(OPC_SYNCENTER, SU_NONE, RT_GEN, G(gen_syncenter), NONE)                                           \
    X(OPC_SYNCEXIT, SU_NONE, RT_GEN, G(gen_syncexit), NONE)                                             \
    X(OPC_RESERVED170, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED171, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_CLINIT, SU_NONE, RT_GEN, G(gen_execute_static_initializer), NONE)                             \
    X(OPC_RESERVED173, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED174, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED175, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED176, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_RESERVED177, SU_NONE, RT_BAD, NONE, NONE)                                                     \
    X(OPC_VMPTR_DEF, SU_NONE, RT_UNEXPECTED, NONE, NONE)                                                \
    X(OPC_ACMOVE, SU_INT_LIST, RT_GEN, G(gen_cmove_IIIII), NONE)                                        \
    X(OPC_ICMOVE, SU_INT_LIST, RT_GEN, G(gen_cmove_IIIII), NONE)

// The index of a row is its opcode: dispatch_quad picks the row by index and does not compare the
// opcode field. Rows therefore have to be added, moved or removed together with the numbering of
// the opcodes.
const cg_dispatch_row cg_dispatch_table[OPC_LAST_GENERATED + 1] = {
#define X(opc, setup, route, a, b) {opc, setup, route, a, b},
    CG_DISPATCH_ROWS(X)
#undef X
};
#undef G
#undef N
#undef NONE

// The table is in opcode order by construction; a missing or misplaced row
// fails here.
static constexpr bool dispatch_rows_in_order()
{
    // Counts the rows while the list is expanded a second time, now as a chain of tests. The first
    // row must have opcode 0, the next opcode 1, and so on; swapping two neighbours makes the
    // first of them differ from i and the function answers false.
    int i = 0;
// The increment sits inside the test, so i moves on for each row that matches, and ends as the
// number of rows.
#define X(opc, setup, route, a, b) if (opc != i++) return false;
    CG_DISPATCH_ROWS(X)
#undef X
    return i == OPC_LAST_GENERATED + 1;
}
// The closing count matters as much as the order. With a row missing at the end, the array would
// still compile, its last record filled with zeros, which reads as route RT_GEN with a null
// generator.
static_assert(dispatch_rows_in_order());

// ---------------------------------------------------------------------------
// Small services.
// ---------------------------------------------------------------------------
u4 exchange_jump_cond(u4 cond)
{
    // Mirrors a condition for exchanged operands; it does not negate it. 5 < x says the same as x
    // > 5, so COND_LT gives COND_GT and not COND_GE. Equality and the other conditions outside the
    // list read the same from both sides here and come back as they are.
    switch (cond) {
    case COND_LT: return COND_GT;
    case COND_GT: return COND_LT;
    case COND_LE: return COND_GE;
    case COND_GE: return COND_LE;
    case COND_A: return COND_B;
    case COND_B: return COND_A;
    case COND_AE: return COND_BE;
    case COND_BE: return COND_AE;
    default: return cond;
    }
}

// Emits nothing. The argument-copy route still calls it once before the first copy of a sequence,
// with spset_done as the guard.
void gen_spset(codegen_context*, quadruple*) {}

void init_search_reg(codegen_context* cg)
{
    // cur_bb must already name the block being entered, so enter_block sets it well before this
    // call. The two bytes are taken from different flag words of the block.
    bbattr* bb = cg->bbtable[cg->cur_bb];
    cg->mci->search_state[0] = (u1)(bb->flags2 & BB2_SEARCH_MASK);
    cg->mci->search_state[1] = (u1)(bb->flags & BB_KIND_MASK);
}

// The fixed stack offset of the frame: -(F + 4 (L - A)) + 4 (L - K), with F
// the frame size without locals, L the locals, A the argument words and K the
// frame-resident locals (all of them in pass 1).
s2 cg_fixed_stack_offset(codegen_context* cg)
{
    // Example with F = 20, L = 5, A = 2 and K = 3: -(20 + 4 * 3) + 4 * 2 = -24. The second term
    // takes back the words of the locals that have no place in the frame, here two of them.
    s4 f = getFrameSizeWithoutLocals(cg);
    s4 l = cg->mb->nlocals;
    s4 a = cg->mb->args_size;
    // In the measuring pass K equals L, so the second term is zero and the example above gives
    // -32. The offset of a block can therefore differ between the two passes.
    s4 k = cg->pass == CG_PASS_MEASURE ? l : cg->frame_locals;
    return (s2)(-(f + 4 * (l - a)) + 4 * (l - k));
}

// Moves the tracked stack-pointer offset to a value fixed by the block structure, without emitting
// an adjustment of the stack pointer itself. Callers use it where control arrives from somewhere
// other than the code generated just before.
static void set_stack_offset(codegen_context* cg, s2 s)
{
    // The change belongs to one exact code position, so the open window is closed before the
    // offset is touched and a new one is opened behind it.
    cg_close_window(cg);
    s2 previous = cg->mci->sp_offset;
    cg->mci->sp_offset = s;
    // The table gets a record just for a real change, and just in the writing pass. Going from -32
    // to -32 adds nothing, while -32 to -24 adds one record.
    if (cg->pass == CG_PASS_WRITE && s != previous)
        update_sp_offset_table(cg, s);
    cg_open_window(cg);
}

// Being noreturn, it lets the cases of a switch that call it stand without a break, as the
// RT_UNEXPECTED and RT_BAD routes do.
[[noreturn]] static void fatal(const char* format, int value) { cg_give_up_formatted(format, value); }

// ---------------------------------------------------------------------------
// Operand set-up.
// ---------------------------------------------------------------------------
static void setup_int(codegen_context* cg, quadruple** slot, reg_operand* r)
{
    // Uses the even slots: 0 for the destination, 2 and 4 for the two sources. The odd slots keep
    // the empty operand that dispatch_quad put there, so the same index means the same operand for
    // int, long and float set-ups.
    set_3ioperands(cg, slot, &r[0], &r[2], &r[4]);
}
static void setup_long(codegen_context* cg, quadruple** slot, reg_operand* r)
{
    // A long takes two neighbouring slots for each operand: 0 and 1 for the destination, 2 and 3
    // for the first source, 4 and 5 for the second.
    set_3loperands(cg, slot, &r[0], &r[1], &r[2], &r[3], &r[4], &r[5]);
}
static void setup_float(codegen_context* cg, quadruple** slot, reg_operand* r)
{
    // Float and double share this set-up, with one slot per operand in the same even places as the
    // int one.
    set_3foperands(cg, slot, &r[0], &r[2], &r[4]);
}

// Turns the quadruple into the operands its generator expects. For a mixed set-up the kind named
// first goes to r[] and the second to x[], both read from the same quadruple: SU_INT_LONG leaves
// ints in r[] and longs in x[], SU_LONG_INT the reverse. A generator and its row must agree on
// this.
static void run_setup(codegen_context* cg, cg_setup setup, quadruple** slot, cg_operands* o)
{
    switch (setup) {
    case SU_INT: setup_int(cg, slot, o->r); break;
    // Here long_flag carries the flags of the first source. Under SU_LONG_INT it holds 0 or 1
    // instead, so its meaning depends on the set-up of the row.
    case SU_LONG: setup_long(cg, slot, o->r); o->long_flag = (*slot)->src1.flags; break;
    case SU_FLOAT: setup_float(cg, slot, o->r); break;
    // list_n is the number of operands that were found. Code that reads the list has to test
    // against it, as the entries beyond it are not cleared by dispatch_quad.
    case SU_LIST: o->list_n = set_operand_list(cg, slot, o->list, CG_LIST_MAX); break;
    case SU_INT_LONG: setup_int(cg, slot, o->r); setup_long(cg, slot, o->x); break;
    case SU_INT_FLOAT: setup_int(cg, slot, o->r); setup_float(cg, slot, o->x); break;
    case SU_LONG_INT:
        setup_long(cg, slot, o->r);
        // Tells the conversions to float and double what their source is: 0 for an int, 1 for
        // anything else. dispatch_quad reads it for OPC_L2F and OPC_L2D to choose the generator.
        o->long_flag = (*slot)->src1.kind >> QT_SHIFT == QT_INT ? 0 : 1;
        setup_int(cg, slot, o->x);
        break;
    case SU_INT_LIST: setup_int(cg, slot, o->r); o->list_n = set_operand_list(cg, slot, o->list, CG_LIST_MAX); break;
    // Both leave the operands empty. With SU_BY_TYPE the opcode alone does not tell the operand
    // kind, so the handler reads the type from the quadruple and runs the set-up itself.
    case SU_NONE:
    case SU_BY_TYPE: break;
    }
}

// Accepts three constant kinds, which is wider than changes_nothing_imm below: that one needs the
// plain value and takes OPND_CONST alone.
static int is_constant(const reg_operand* op)
{
    return op->kind == OPND_CONST || op->kind == OPND_XCONST || op->kind == OPND_YCONST;
}

// Follows cur_bb, so it is valid once enter_block has set that to the block in hand.
static bbattr* cur_block(codegen_context* cg) { return cg->bbtable[cg->cur_bb]; }

// ---------------------------------------------------------------------------
// Compare-and-branch.
// ---------------------------------------------------------------------------
static void branch_tail(codegen_context* cg, quadruple* q, u4 cond, s4 next)
{
    // Handles the taken side. The other side is linked after the block by link_successor, which
    // goes to the first successor.
    gen_cond_branch(cg, cond, q->target, next);
}

// Emits the compare and the conditional branch for int and reference tests. The operands are first
// brought into the order register, then constant where possible, and the condition follows that
// order.
static void dispatch_compare_branch(codegen_context* cg, quadruple** slot, cg_operands* o, s4 next)
{
    quadruple* q = *slot;
    // Notes which quadruple of the block does the branching; the other branch routes set it too
    // before they emit their jump.
    cg->branch_quad = cg->cur_quad;
    u4 cond = q->op;
    if (q->opcode == OPC_IFZ || q->opcode == OPC_IFNULL) {
        // The tests against zero and against null carry one source, so the second becomes the
        // constant 0. A null reference is compared as the number 0.
        o->r[4] = {OPND_CONST, 'I', 0, 0, nullptr};
    } else if (is_constant(&o->r[2]) && !is_constant(&o->r[4])) {
        // The x86 compare takes an immediate just as its second operand, so a constant on the left
        // is moved to the right. With two constants nothing is swapped, since that would gain
        // nothing.
        reg_operand t = o->r[2];
        o->r[2] = o->r[4];
        o->r[4] = t;
        if (!(q->subcode & QS_UNRESOLVED))
            cond = exchange_jump_cond(cond);
    }
    // The condition goes in by address because the generator may replace it to suit the compare it
    // emits. The branch must therefore use cond as it stands after this call, not q->op.
    gen_cmp_II_cond(cg, slot, o, &cond);
    branch_tail(cg, q, cond, next);
}

// An immediate that leaves its operand as it was (x & -1, x + 0, x - 0, x | 0,
// x ^ 0): the emitter drops the instruction, so the flags are not the result's.
static bool changes_nothing_imm(u4 operation, const reg_operand& s2)
{
    // Other kinds of constant do not have their value looked at, and a register or memory operand
    // has no value known here; for them the instruction is taken to be emitted.
    if (s2.kind != OPND_CONST)
        return false;
    // Read as signed, the pattern 0xFFFFFFFF equals -1, which is the mask that keeps each bit of
    // an AND.
    s4 v = (s4)s2.value;
    switch (operation) {
    case QOP_AND: return v == -1;
    case QOP_ADD: case QOP_SUB: case QOP_OR: case QOP_XOR: return v == 0;
    default: return false;
    }
}

// Joins an int operation with the test of its result against zero, so that the flags of the
// operation can serve the branch. Where the flags do not answer the condition, a compare with 0 is
// added. A subtraction or an AND with a separate destination needs no result and becomes a pure
// compare or test.
static void dispatch_op2_branch(codegen_context* cg, quadruple** slot, cg_operands* o, s4 next)
{
    quadruple* q = *slot;
    cg->branch_quad = cg->cur_quad;
    u4 operation = q->op;
    // The condition is kept in the count field here, since op already holds the operation.
    u4 cond = q->count;
    const reg_operand& d = o->r[0];
    const reg_operand& s1 = o->r[2];
    // The destination and the first source are the same operand when kind, type and value agree.
    // The operation then works in place and its result has to be produced, not just its flags.
    if (d.kind == s1.kind && d.type == s1.type && d.value == s1.value) {
        // Judged from the operand as the set-up left it, before the generator gets to work on it.
        int flags_stale = changes_nothing_imm(operation, o->r[4]);
        gen_op2_III(cg, slot, o);
        // After an addition the signed less-than test looks at sign and overflow together, while
        // the sign of the wrapped result is wanted. 0x7FFFFFFF + 1 gives 0x80000000: the sign and
        // overflow flags are both set, so COND_LT would be false, though the result is negative.
        // COND_S looks at the sign alone.
        if (operation == QOP_ADD && cond == COND_LT && !flags_stale) {
            cond = COND_S;
        } else if (flags_stale || (cond != COND_EQ && cond != COND_NE)) {
            // EQ and NE can use the zero flag of the operation directly; the remaining conditions
            // get an explicit compare of the result with 0. Stale flags need it even for EQ: x - 0
            // emits nothing, so the flags are left from earlier code. The compare works on a copy,
            // which leaves the caller's operands as they were.
            cg_operands c = *o;
            c.r[2] = d;
            c.r[4] = {OPND_CONST, 'I', 0, 0, nullptr};
            gen_cmp_II(cg, slot, &c);
        }
    } else if (operation == QOP_SUB) {
        // a - b tested against 0 becomes a compared with b, which sets the flags of the
        // subtraction and writes no result. As in the plain compare route, the condition may come
        // back changed.
        gen_cmp_II_cond(cg, slot, o, &cond);
    } else if (operation == QOP_AND) {
        // The x86 test instruction gives the flags of an AND without storing the result.
        gen_test_II(cg, slot, o);
    }
    branch_tail(cg, q, cond, next);
}

static void dispatch_fcmp_branch(codegen_context* cg, quadruple** slot, cg_operands* o, s4 next)
{
    quadruple* q = *slot;
    cg->branch_quad = cg->cur_quad;
    u4 b = (u4)cg->cur_bb;
    bbattr* bb = cur_block(cg);
    u4 cond = q->op;
    u4 target = q->target;
    if (next >= 0 && target == (u4)next && reverse_jump_cond(cond) != cond) {
        cond = reverse_jump(cg, cond, b, target);
        target = bb->succ_count > 1 ? bb->succ[1] : q->target;
    }
    // The branch uses the condition that the generator returns, so the compare has to come before
    // the jump for its value as well as for the flags.
    cond = (u4)gen_fcmpu_CFF(cg, slot, o);
    // Like the other conditional branches, this covers the target side; link_successor adds the
    // way to the first successor once the block is done.
    gen_jmp_and_patch(cg, cond, target, b, next, 0);
}

// ---------------------------------------------------------------------------
// Calls.
// ---------------------------------------------------------------------------
static void dispatch_call(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    // Wraps a call in its fixed order: floating-point mode, parameters, invocation, removal of the
    // parameters, binding of the result, old mode. The register manager follows these steps, so
    // they cannot be exchanged freely.
    quadruple* q = *slot;
    // Switching the mode returns the one in force before, which is put back at the end once the
    // result has been bound.
    u4 previous = gen_fp_set_mode(cg, 0x2000);
    gen_setup_parameters_optlink(cg, slot);
    // The operand list is gathered after the parameters are set up, and just for a call that has
    // source operands. Otherwise list_n stays 0 from dispatch_quad.
    if (q->opcount & QC_SRC_MASK)
        o->list_n = set_operand_list(cg, slot, o->list, CG_LIST_MAX);
    // An unresolved target takes the general invocation; a resolved one can use the optimized
    // form. Both find the same operands prepared.
    if (q->subcode & QS_UNRESOLVED)
        gen_normal_invoke(cg, slot, o);
    else
        gen_optimized_invoke(cg, slot, o);
    gen_clear_parameters_optlink(cg, slot);
    set_return_register(cg, slot, o);
    gen_fp_set_mode(cg, previous);
    // The argument sequence ends with the call, so the first argument copy of the next call runs
    // gen_spset again.
    cg->spset_done = 0;
}

// ---------------------------------------------------------------------------
// Typed array access and the register-manager-only routes.
// ---------------------------------------------------------------------------
static void dispatch_xaccess(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    // Chooses the array generator by the type in the subcode, because the opcode covers several
    // element kinds. Loads pass their operands in r[] and x[], stores in the list.
    quadruple* q = *slot;
    u4 type = q->subcode & QS_KIND_MASK;
    int load = q->opcode == OPC_XALOAD;
    if (!load)
        o->list_n = set_operand_list(cg, slot, o->list, CG_LIST_MAX);
    switch (type) {
    case 2: case 5: case 8: case 9: case 10: {
        if (load) {
            if (type == 2)
                setup_int(cg, slot, o->r);
            gen_iaload(cg, slot, o);
        } else {
            // The table is indexed by the type number, so it has filler entries for the types that
            // this case does not receive. The stored value has bit 8 added to the entry and is how
            // the store generator learns the type.
            static const u1 size_code[11] = {0, 0, 2, 0, 0, 5, 0, 0, 3, 4, 1};
            o->long_flag = (u1)(8 | size_code[type]);
            gen_iastore(cg, slot, o);
        }
        break;
    }
    // Both floating-point types share one generator. The int set-up goes to r[] and the float one
    // to x[], the same layout that the rows for OPC_FALOAD and OPC_DALOAD get from SU_INT_FLOAT.
    case 6: case 7:
        if (load) {
            setup_int(cg, slot, o->r);
            setup_float(cg, slot, o->x);
            gen_faload(cg, slot, o);
        } else {
            gen_fastore(cg, slot, o);
        }
        break;
    // The long case mirrors the row of OPC_LALOAD: ints in r[], the long in x[].
    case 11:
        if (load) {
            setup_int(cg, slot, o->r);
            setup_long(cg, slot, o->x);
            gen_laload(cg, slot, o);
        } else {
            gen_lastore(cg, slot, o);
        }
        break;
    // A type outside these cases emits no code and does not end the generation.
    default:
        break;
    }
}

static void dispatch_pload(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    int r = (q->src1.flags & QF_LAST_USE) ? _get_rd_int_oprnd(cg, &o->r[2], 0, -1)
                                          : _get_wt_int_oprnd(cg, &o->r[2], 0, -1);
    // Binding the destination to the register that holds the source takes the place of a move
    // between registers.
    _assoc_int_oprnd(cg, &o->r[0], r, 0, 1);
}

static void dispatch_fixregs(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    // The bits follow the register manager's own numbers, not the machine's: 0x20 is bit 5, while
    // x86 encodes esi as 6. Translation to the machine's numbers goes through reg_mgr_to_id, as
    // the OTHER_RET route shows.
    static const u4 masks[3] = {0x08, 0x20, 0x40};   // ebx, esi, edi
    // Pairs operand i of the list with mask i. A shorter list leaves the remaining registers
    // alone, and a fourth operand or later ones would not be looked at.
    for (int i = 0; i < 3 && i < o->list_n; i++) {
        int r = _set_rd_int_oprnd(cg, &o->list[i], masks[i], 0, 0);
        // Both opcodes bring the operand into its register; fixing goes on to bind it to the
        // register that optim_set answers, which may differ from r.
        if ((*slot)->opcode == OPC_FIXREGS)
            _assoc_int_oprnd(cg, &o->list[i], optim_set(cg, r, &o->list[i]), 0, 1);
    }
}

// Carries out a request to the register manager for one source operand: spill it, load and keep
// it, or give up its register. The source type decides between the float and int services, and the
// low bits of the target field choose the action.
static void dispatch_regfix(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    u4 data_type = q->src1.kind >> QT_SHIFT;
    int fp = data_type == QT_DOUBLE || data_type == QT_FLOAT;
    reg_operand* op;
    if (fp) {
        setup_float(cg, slot, o->r);
        op = &o->r[2];
    } else if (data_type == QT_LONG) {
        setup_long(cg, slot, o->r);
        op = &o->r[2];
    } else {
        setup_int(cg, slot, o->r);
        op = &o->r[2];
    }
    // Bit 0 is tested first and wins, so a target of 3 spills just like 1. A target of 2 loads the
    // operand and binds it to its register; with both bits clear the register is freed instead.
    if (q->target & 1) {
        if (fp)
            _spillout_fp_oprnd(cg, op);
        else
            _spillout_int_oprnd(cg, op, 1);
    } else if (q->target & 2) {
        if (fp)
            _assoc_fp_oprnd(cg, op, _get_rd_fp_oprnd(cg, op, 0), 0, 0);
        else
            _assoc_int_oprnd(cg, op, _get_rd_int_oprnd(cg, op, 0, -1), 0, 1);
    } else {
        // The register is found by asking for the operand as for a read, which may have to load it
        // first, and is then released.
        if (fp)
            _free_fp_reg(cg, _get_rd_fp_oprnd(cg, op, 0), 0);
        else
            _free_int_reg(cg, _get_rd_int_oprnd(cg, op, 0, -1), 0, 0, 1);
    }
}

static void dispatch_return(codegen_context* cg, quadruple** slot, cg_operands* o, cg_generator* gen)
{
    // The caller runs in 53-bit precision.
    gen_fp_set_mode(cg, 0);
    // The mode is set back before the generator runs, since code placed after the return
    // instruction would not be reached.
    gen(cg, slot, o);
    // A return has no successor to hand its registers to, so the last block of the method is named
    // in its place, as link_successor also does for a block without successors.
    BB_reg_finalize(cg, (u4)cg->cur_bb, cg->m->bb_count - 1, 1);
}

// Handles the opcode whose meaning lies in its subcode: a return without value, the return from a
// subroutine, and two forms of no-operation.
static void dispatch_other(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    u4 sub = (*slot)->subcode & QS_KIND_MASK;
    switch (sub) {
    case OTHER_RETURN_VOID:
        dispatch_return(cg, slot, o, gen_method_return);
        break;
    case OTHER_RET: {
        setup_int(cg, slot, o->r);
        // Brings the return address of the subroutine into a register and keeps it bound there,
        // since the indirect jump at the end goes through this register.
        int r = _get_rd_int_oprnd(cg, &o->r[2], 0, -1);
        _assoc_int_oprnd(cg, &o->r[2], r, 0, 1);
        gen_fp_set_mode(cg, 1024);
        // Finalized before the jump: code that this may emit would not be reached behind it.
        BB_reg_finalize(cg, (u4)cg->cur_bb, cg->m->bb_count - 1, 1);
        // The register manager's number is translated to the machine's one for the jump. The mask
        // keeps the index within the eight entries it can address.
        gen_jmp_gr(cg, 0, 0, (u4)reg_mgr_to_id[r & 7]);
        break;
    }
    case OTHER_NOP:
    case OTHER_NOP_DELETED:
        break;
    default:
        fatal("Bad SUBOPCODE for OPC_OTHER no=%d\n", (int)sub);
    }
}

// One quadruple.  Returns 1 when a switch generator fails.
static int dispatch_quad(codegen_context* cg, quadruple** slot, s4 next)
{
    // Set-up comes first, the generator second. Generators get the slot and not just the
    // quadruple, and they may move cur_quad forward; the caller's loop picks that up.
    quadruple* q = *slot;
    u4 opc = q->opcode;
    // Checked before the table is indexed, because the table ends at OPC_LAST_GENERATED.
    if (opc > (u4)OPC_LAST_GENERATED)
        fatal("Bad Single OPCODE found (opcode no=%d)\n", (int)opc);
    const cg_dispatch_row& row = cg_dispatch_table[opc];
    cg_operands o;
#pragma GCC unroll 6
    // A set-up fills just the slots of its own kind, and some routes run none. Clearing r[] and
    // x[] for each quadruple keeps operands of the one before from showing through.
    for (int i = 0; i < 6; i++)
        o.r[i] = o.x[i] = CG_EMPTY_OPERAND;
    o.list_n = 0;
    o.long_flag = 0;

    switch (row.route) {
    case RT_NOTHING: return 0;
    case RT_UNEXPECTED: fatal("Unexpected Bytecode %d\n", (int)opc);
    case RT_BAD: fatal("Bad Single OPCODE found (opcode no=%d)\n", (int)opc);
    case RT_GEN:
        run_setup(cg, row.setup, slot, &o);
        if (opc == OPC_LCMP_BRANCH)
            cg->branch_quad = cg->cur_quad;   // its generator branches itself
        if (opc == OPC_LCONST && memop_is_defined(cg, &o.r[0]))
            return 0;
        // With a pair, the first generator serves the unresolved case and the second the resolved
        // one. A row without a second generator uses the first whatever the bit says.
        if (row.gen2 != nullptr && !(q->subcode & QS_UNRESOLVED))
            row.gen2(cg, slot, &o);
        else
            row.gen1(cg, slot, &o);
        // Instanceof's generators drop the object before they bind the
        // result, which may live in the object's own stack slot.
        if (opc == OPC_MONITOR)
            invalidate_if_lastuse(cg, &o.r[2]);
        return 0;
    case RT_SPECIAL: break;
    }

    run_setup(cg, row.setup, slot, &o);
    switch (opc) {
    case OPC_OTHER: dispatch_other(cg, slot, &o); break;
    case OPC_IFZ: case OPC_IFCMP: case OPC_IFNULL: case OPC_IFACMP: dispatch_compare_branch(cg, slot, &o, next); break;
    case OPC_LCONST:
        // When the memory operand of the destination is already defined, the constant needs no
        // move and the quadruple emits nothing.
        if (!memop_is_defined(cg, &o.r[0]))
            gen_move_LL(cg, slot, &o);
        break;
    case OPC_IRETURN: case OPC_ARETURN: dispatch_return(cg, slot, &o, gen_method_ireturn); break;
    case OPC_LRETURN: dispatch_return(cg, slot, &o, gen_method_lreturn); break;
    case OPC_FRETURN: case OPC_DRETURN: dispatch_return(cg, slot, &o, gen_method_freturn); break;
    case OPC_SWITCH: {
        // Subcode kind 0 is the table form, others the lookup form. A result of 1 from either goes
        // up through dispatch_quad and ends gen_code_for_bb_list with 1.
        int r = (q->subcode & QS_KIND_MASK) == 0 ? gen_tableswitch(cg, slot, &o) : gen_lookupswitch(cg, slot, &o);
        if (r == 1)
            return 1;
        break;
    }
    case OPC_ICALL: case OPC_LCALL: case OPC_FCALL: case OPC_DCALL: case OPC_ACALL: case OPC_VCALL:
        dispatch_call(cg, slot, &o);
        break;
    case OPC_MULTIANEWARRAY:
        // The first dimension is last used by its push; the array that the
        // call returns takes the same operand-stack variable, so dropping
        // the dimension after the call would drop the new array instead.
        gen_argset_multianewarray(cg, slot, &o);
        invalidate_if_lastuse(cg, &o.r[2]);
        gen_multianewarray(cg, slot, &o);
        break;
    case OPC_L2F: case OPC_L2D:
        if (o.long_flag == 0) {
            // An int source: gen_I2F takes the int set-up in r[] and the
            // float one in x[] (its destination), as for I2F itself.
            setup_int(cg, slot, o.r);
            setup_float(cg, slot, o.x);
            gen_I2F(cg, slot, &o);
        } else
            gen_L2F(cg, slot, &o);
        break;
    case OPC_ATHROW:
        gen_athrow(cg, slot, &o);
        BB_reg_finalize(cg, (u4)cg->cur_bb, cg->m->bb_count - 1, 1);
        break;
    case OPC_GOTO: {
        bbattr* bb = cur_block(cg);
        // The successor recorded for the block is preferred to the target in the quadruple, which
        // serves when there is none. The jump and its linkage are both dealt with here, so
        // link_successor emits nothing more for a block that ends in a goto.
        gen_jmp_and_patch(cg, COND_ALWAYS, bb->succ_count != 0 ? bb->succ[0] : q->target, (u4)cg->cur_bb, next, 1);
        break;
    }
    case OPC_PLOAD: case OPC_PSTORE: dispatch_pload(cg, slot, &o); break;
    case OPC_XALOAD: case OPC_XASTORE: dispatch_xaccess(cg, slot, &o); break;
    case OPC_LDCTABLE: {
        // The type picks the set-up of the loaded value: 6 and 7 float, 10 int, 11 long. The
        // generator itself is the same for them.
        u4 type = q->subcode & QS_KIND_MASK;
        if (type == 6 || type == 7)
            setup_float(cg, slot, o.r);
        else if (type == 10)
            setup_int(cg, slot, o.r);
        else if (type == 11)
            setup_long(cg, slot, o.r);
        gen_ldctable(cg, slot, &o);
        break;
    }
    case OPC_FIXREGS: case OPC_UNFIXREGS: dispatch_fixregs(cg, slot, &o); break;
    case OPC_REGFIX: dispatch_regfix(cg, slot, &o); break;
    case OPC_IARGCOPY: case OPC_AARGCOPY: case OPC_FARGCOPY: case OPC_DARGCOPY: case OPC_LARGCOPY:
        // Several argument copies can precede one call; the first of them does the common step,
        // and dispatch_call clears the mark again.
        if (!cg->spset_done) {
            gen_spset(cg, q);
            cg->spset_done = 1;
        }
        gen_argcopy(cg, slot, &o);
        break;
    case OPC_IOP2_BRANCH: dispatch_op2_branch(cg, slot, &o, next); break;
    case OPC_NULLCHECK:
        // The check needs the operand, so a last use may be dropped just after it.
        gen_explicit_nullpointer_check(cg, slot, &o);
        invalidate_if_lastuse(cg, &o.r[2]);
        break;
    case OPC_CATCH:
        // Control comes here from a throw, so the handler gets its state built anew: the exception
        // object is bound to the destination, then the try region of this block is set, then the
        // floating-point unit is initialized.
        gen_load_exception_object(cg, &o.r[0]);
        gen_init_try_region(cg, (u4)cur_block(cg)->try_region);
        gen_finit_in_catch(cg);
        break;
    case OPC_FCMP_BRANCH: case OPC_DCMP_BRANCH: dispatch_fcmp_branch(cg, slot, &o, next); break;
    // The service takes two int operands and then the two words of a long. Here the int sources
    // are in r[], and the words are those of the destination, x[0] and x[1].
    case OPC_MEMOP2_I: gen_op2_memopX(cg, q->op, &o.r[2], &o.r[4], &o.x[0], &o.x[1], slot); break;
    // The set-up is the other way round: the int sources are in x[], and the long words are those
    // of the second source, r[4] and r[5].
    case OPC_MEMOP2_L: gen_op2_memopX(cg, q->op, &o.x[2], &o.x[4], &o.r[4], &o.r[5], slot); break;
    case OPC_MEMOP2_X: {
        reg_operand none = CG_EMPTY_OPERAND;
        // A short list is filled up in two ways: a missing first or second operand is passed as a
        // null pointer, a missing third or fourth as an empty operand.
        gen_op2_memopX(cg, q->op, o.list_n > 0 ? &o.list[0] : nullptr, o.list_n > 1 ? &o.list[1] : nullptr,
                       o.list_n > 2 ? &o.list[2] : &none, o.list_n > 3 ? &o.list[3] : &none, slot);
        break;
    }
    case OPC_CHA_GUARD: {
        // A conditional branch to the fall-back block whose jump is not
        // emitted: the fall-back's entry linkage starts from the register
        // state here, which is the state at the patch site, where the jump
        // comes from once the site is patched.
        bbattr* bb = cur_block(cg);
        // The low four bits of op say which successor the guard is bound to: 2 means the second,
        // if there are two, otherwise the first. The fall-back is the other one. link_successor
        // works this out with the same expression, and the two have to stay alike.
        u4 which = (q->op & 0xF) == 2 && bb->succ_count > 1 ? 1 : 0;
        // Example with successors 7 and 9: a low nibble of 2 gives which = 1, so the guard runs on
        // to 9 and falls back to 7. With a single successor the fall-back comes from the
        // quadruple's target.
        u4 fallback = bb->succ_count > 1 ? bb->succ[1 - which] : q->target;
        // The patch site must be an exact position in the code, so no window may be open across
        // it.
        cg_close_window(cg);
        gen_jmp_and_patch_cha(cg, fallback, (u4)cg->cur_bb, next, 0);
        cg_open_window(cg);
        break;
    }
    case OPC_METHODBLOCKCHECK: case OPC_MTADDRESSCHECK:
        if (opc == OPC_METHODBLOCKCHECK)
            gen_methodblockcheck(cg, slot, &o);
        else
            gen_mtaddresscheck(cg, slot, &o);
        // Set after the check is generated and before the jump, with the check's own quadruple as
        // the branching one. The condition is taken from op unchanged.
        cg->branch_quad = cg->cur_quad;
        gen_jmp_and_patch(cg, q->op, q->target, (u4)cg->cur_bb, next, 0);
        break;
    default:
        // Reached when a row is marked RT_SPECIAL but has no case above, so a new special row
        // needs its case here as well.
        fatal("Bad Single OPCODE found (opcode no=%d)\n", (int)opc);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Blocks.
// ---------------------------------------------------------------------------
static void hand_over_after_jsr(codegen_context* cg, bbattr* bb, quadruple* q)
{
    // Prepares the block after a subroutine call. It is entered when the subroutine comes back,
    // not by falling through, so it starts from a default register state and the fixed stack
    // offset instead of the state at the call.
    auto* subs = static_cast<subroutine_info*>(cg->m->subroutine_table);
    // A subroutine known not to return needs no state for the block behind the call. Without a
    // table, or with an index beyond it, the subroutine is taken to return.
    if (subs != nullptr && q->op < cg->m->subroutine_count && (subs[q->op].flags & SUBR_NEVER_RETURNS))
        return;
    if (bb->succ_count == 0)
        return;
    u4 succ = bb->succ[0];
    bbattr* s = cg->bbtable[succ];
    // The successor's expected state has to exist before the current block is finalized towards
    // it, and the current state is cleared so that nothing held before the call is relied on after
    // it.
    create_default_register_info(cg, succ);
    clear_current_register_info(cg);
    set_stack_offset(cg, cg_fixed_stack_offset(cg));
    BB_reg_finalize(cg, (u4)cg->cur_bb, succ, 1);
    // Marking the state as recorded makes enter_block take the stack offset from here and skip the
    // pending linkage of another block.
    s->entry_state = (s->entry_state & ~BBE_RECORDED_MASK) | BBE_RECORDED;
    // Stored unsigned and cast back to signed on entry: -32 is kept as 65504 and reads as -32
    // again.
    s->entry_stack_offset = (u2)cg->mci->sp_offset;
}

// Successor linkage by the last quadruple's opcode; returns whether a linkage
// is still needed after the block.
static int link_successor(codegen_context* cg, bbattr* bb, s4 next)
{
    u4 b = (u4)cg->cur_bb;
    // Needs at least one quadruple; gen_code_for_bb_list skips empty blocks before it gets here.
    quadruple* last = bb->catbl[bb->quad_count - 1];
    u4 opc = last->opcode;
    u4 first = bb->succ_count != 0 ? bb->succ[0] : cg->m->bb_count - 1;
    switch (opc) {
    case OPC_IFZ: case OPC_IFCMP: case OPC_IFNULL: case OPC_IFACMP: case OPC_IOP2_BRANCH:
    case OPC_FCMP_BRANCH: case OPC_DCMP_BRANCH: case OPC_LCMP_BRANCH:
    case OPC_METHODBLOCKCHECK: case OPC_MTADDRESSCHECK:
        first = bb->succ_count != 0 ? bb->succ[0] : first;
        gen_jmp_and_patch(cg, COND_ALWAYS, first, b, next, 1);
        // The conditional jump is already out, so this links the side that is not taken. The
        // answer is 0 when that side is the next block, as control then runs into it, and 1 when
        // code placed behind this block is not reached by falling through.
        return (s4)first != next;
    case OPC_CHA_GUARD: {
        // The guard's own site has no jump: its bound successor runs through
        // it.  When that successor is not the next block in the layout (the
        // blocks in depth-first order, rare paths left in place), a real jump
        // goes to it, or the guard would fall into whatever follows; the
        // successor is then entered from this state, not from the block
        // generated before it (no flush: its entry state is recorded).
        u4 which = (last->op & 0xF) == 2 && bb->succ_count > 1 ? 1 : 0;
        // Takes the bound successor, the opposite of the fall-back that dispatch_quad linked at
        // the guard.
        u4 succ = bb->succ_count != 0 ? bb->succ[which] : first;
        if ((s4)succ != next)
            gen_jmp_and_patch(cg, COND_ALWAYS, succ, b, next, 0);
        else
            gen_jmp_and_patch_cha(cg, succ, b, next, 1);
        return (s4)succ != next;
    }
    case OPC_OTHER: {
        u4 sub = last->subcode & QS_KIND_MASK;
        // Both forms leave by their own return or jump. Answering 1 tells the caller that control
        // does not run on into the next block.
        if (sub == OTHER_RETURN_VOID || sub == OTHER_RET)
            return 1;
        gen_jmp_and_patch(cg, COND_ALWAYS, first, b, next, 1);
        return (s4)first != next;
    }
    case OPC_IRETURN: case OPC_LRETURN: case OPC_FRETURN: case OPC_DRETURN: case OPC_ARETURN: case OPC_ATHROW:
        return 1;
    case OPC_SWITCH: case OPC_GOTO:
        // The generators of these two have emitted their jumps, so just the answer is left to
        // give.
        return (s4)first != next;
    case OPC_JSR:
        hand_over_after_jsr(cg, bb, last);
        return 1;
    // A block that ends in an ordinary quadruple falls through to its first successor, and the
    // linkage makes a jump of it if that block does not come next.
    default:
        gen_jmp_and_patch(cg, COND_ALWAYS, first, b, next, 1);
        return (s4)first != next;
    }
}

// Relies on the five value returns having consecutive opcodes from OPC_IRETURN to OPC_ARETURN. A
// throw and the return from a subroutine do not count, so their blocks have the window closed at
// the end.
static int is_return(const quadruple* q)
{
    return (q->opcode >= OPC_IRETURN && q->opcode <= OPC_ARETURN) ||
           (q->opcode == OPC_OTHER && (q->subcode & QS_KIND_MASK) == OTHER_RETURN_VOID);
}

// Brings the generator into the state in which the block starts. The order matters: pending code
// of another block and alignment come before the address is taken, the linkage from a predecessor
// after it, and the registers are set up once the stack offset is known.
static void enter_block(codegen_context* cg, u4 b, bbattr* bb)
{
    method_compile_context* m = cg->m;
    bb_link* links = static_cast<bb_link*>(cg->link_table);
    u4 nbb = m->bb_count;
    // Concerns a block with zero or several predecessors, no recorded entry state and no switch
    // entry. If the block waiting on it still has its linkage pending, that is generated now, so
    // its code lies ahead of this block's address and jumps to the block do not run through it.
    if (!(bb->flags & BB_SWITCH_ENTRY) && !(bb->pred_count == 1 || (bb->entry_state & BBE_RECORDED_MASK))) {
        u4 w = links[b].waiting;
        if (links[w].pending)
            gen_single_bb_linkage(cg, w, links[w].target, 0);
    }
    // The block's address is an exact position: a window left open by a
    // returning block before is closed first.
    cg_close_window(cg);
    // The padding has to be placed before the offset and the address are noted, so that both name
    // the aligned position. Both flags are needed; other blocks of the loop get no padding.
    if ((bb->flags & BB_INNERMOST_LOOP) && (bb->flags & BB_LOOP_HEADER))
        _make_code_align(cg, 0, 16);
    if (cg->pass == CG_PASS_MEASURE)
        bb->pass1_offset = cg->code_size;
    // The code below lies ahead of the address noted for the block, so ordinary jumps to the block
    // pass it by and just the transfer runs it.
    if (bb->flags2 & BB2_EMPTY_ENTRY) {
        set_stack_offset(cg, cg_fixed_stack_offset(cg));
        // The transfer entry: where the interpreter's transfer continues
        // (the transfer record's free word keeps it for set_rmmi_info).
        cg_close_window(cg);
        // Recorded in the writing pass, in which the code has its final place, and after the
        // window is closed so that the position is exact.
        if (cg->pass == CG_PASS_WRITE)
            m->frontend_words[TR_CLEARED] = (u4)(uintptr_t)cg->code;
        gen_change_execmode(cg, 1);
        // The interpreter runs with the 53-bit control word.
        if ((cg->flags & FPM_MASK) == FPM_SINGLE)
            gen_fldcw_mm(cg, FCW_SINGLE_NEAREST, 0);
        if (compile_option_flag & OPT1_NSHRINKLVAR)
            gen_copy_data_for_alias_local_nshrinklvar(cg);
        else
            gen_copy_data_for_alias_local(cg);
        cg_close_window(cg);
    }
    // Taken after the transfer code and before the linkage from a predecessor: whoever jumps to
    // this address runs the linkage code, if there is some, and then the block.
    cg->bb_address[b] = (u4)(uintptr_t)cg->code;
    // The table has a second half that starts at the block count, with one more word for each
    // block. It is cleared here for this block.
    cg->bb_address[nbb + b] = 0;
    cg->cur_bb = (s4)b;
    if (cg->bb_scratch != nullptr)
        *static_cast<s4*>(cg->bb_scratch) = -1;
    cg->mci->slot_count = (u2)(cg->mb->nlocals + m->max_stack + 11);
    cg->mci->fp_pop_pending = 0;
    cg_open_window(cg);
    // A switch entry is tested first, so such a block uses the switch linkage even if it has a
    // single predecessor.
    if (bb->flags & BB_SWITCH_ENTRY)
        gen_switch_entry_bb_linkage(cg, links[b].waiting, b);
    else if (bb->pred_count == 1)
        gen_single_bb_linkage(cg, links[b].waiting, b, 1);
    // A recorded offset wins. Handlers and the transfer entry are not reached from the code before
    // them and get the fixed offset; another block keeps the offset that the linkage or the
    // previous block left.
    if (bb->entry_state & BBE_RECORDED_MASK)
        set_stack_offset(cg, (s2)bb->entry_stack_offset);
    else if ((bb->flags & BB_HANDLER) || (bb->flags2 & BB2_EMPTY_ENTRY))
        set_stack_offset(cg, cg_fixed_stack_offset(cg));
    // Unlike pass1_offset, this one is taken behind the linkage code, where the block's own
    // quadruples begin.
    bb->code_offset = cg->code_size;
    if (m->max_stack != 0)
        BB_reg_initialize(cg, b);
    x87chk_block_entry(cg, (int)b);
    // Setting the region costs code, so it is done just in methods with an exception table and at
    // blocks marked as a boundary. The block address and linkage are already settled by then.
    if (cg->mb->exception_table_length != 0 && (bb->flags & BB_TRY_BOUNDARY)) {
        cg_close_window(cg);
        gen_init_try_region(cg, (u4)bb->try_region);
        cg_open_window(cg);
    }
    init_search_reg(cg);
    register_cha_patch_list(cg, cg->bbtable, b);
}

// Walks the blocks in the order of the list, which is also their layout in memory. Answers 0 when
// the list is done and 1 as soon as a switch generator fails; the block in hand is then left
// without its successor linkage and its generated mark.
int gen_code_for_bb_list(codegen_context* cg, u4* blocks, s4 count)
{
    method_compile_context* m = cg->m;
    for (s4 i = 0; i < count; i++) {
        u4 b = blocks[i];
        // Behind the last block next is -1, which equals no block number, so the linkage treats
        // each successor as being elsewhere.
        s4 next = i + 1 < count ? (s4)blocks[i + 1] : -1;
        bbattr* bb = cg->bbtable[b];
        // The generated mark, set at the end of this loop, keeps a block that is listed again from
        // being emitted twice.
        if (bb->quad_count == 0 || (bb->flags & (BB_DEAD | BB_GENERATED)))
            continue;
        enter_block(cg, b, bb);
        cg->fp_prescaled = 0;
        for (u4 j = 0; j < bb->quad_count; j++) {
            cg->cur_quad = (s4)j;
            cg->quad_start = 1;
            quadruple** slot = &bb->catbl[j];
            // A deleted quadruple emits nothing and gets no tick, so the last-use marks on it have
            // no effect.
            if ((*slot)->opcount & QC_DELETED)
                continue;
            // A prescaled value left by the quadruple before is settled ahead of the next one. The
            // mark was cleared at block entry, so it does not carry over from another block.
            if (cg->fp_prescaled != 0)
                fp_prescaled_settle(cg, *slot);
            if (x87chk_owner == cg)
                x87chk_boundary(cg, "quadruple");
            if (dispatch_quad(cg, slot, next) == 1)
                return 1;
            // A generator that took the following quadruples in with its
            // own (a run of moves of one constant) left the index at the
            // last of them.
            if ((u4)cg->cur_quad != j) {
                j = (u4)cg->cur_quad;
                slot = &bb->catbl[j];
            }
            // Runs after the generator, when the sources have been read and the result is bound,
            // and on the last quadruple of a run if several were taken together.
            if (!(m->optimizer_byte & MCC_NO_TICK))
                _TICK(cg, slot, TICK_SOURCES | TICK_RESULT);
        }
        rm_block_walk_done(cg);
        // A pop that was put off must be made good before the successor is linked, or the register
        // state handed over would still count the value on the floating-point stack.
        if (cg->mci->fp_pop_pending) {
            reg_operand top = {OPND_ARG, 'D', 0, 0, nullptr};
            int r = _get_rd_fp_oprnd(cg, &top, 0);
            gen_pop_fr(cg);
            _free_fp_reg(cg, r, 0);
        }
        if (x87chk_owner == cg)
            x87chk_boundary(cg, "block end");
        int needed = link_successor(cg, bb, next);
        // A returning block leaves its window open, and enter_block closes it before the next
        // block takes its address.
        if (!is_return(bb->catbl[bb->quad_count - 1]))
            cg_close_window(cg);
        bb->flags |= BB_GENERATED;
        // Control does not run past this point, so the gathered out-of-line code can be placed
        // here without a jump around it. Behind the last block of the list nothing is flushed by
        // this function.
        if (needed && next >= 0) {
            bbattr* nb = cg->bbtable[next];
            // The flush also depends on the block that follows: one of the loop kind, or one with
            // the flush-test flag set, keeps the out-of-line code waiting until a later gap.
            if (!(nb->flags2 & BB2_FLUSH_TEST) && (nb->flags & BB_KIND_MASK) != BB_KIND_LOOP) {
                gen_bb_linkage(cg, 0);
                gen_guess_and_load_mb(cg);
                gen_call_rtlib_to_throw_exception(cg, 0, 0);
            }
        }
    }
    return 0;
}
