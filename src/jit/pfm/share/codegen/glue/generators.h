// Exports of the quadruple generators and the services around them: the
// records of block linkage and back-patching, the operand set of a
// quadruple's generator, and the functions of gen_branch.cpp, gen_operand.cpp,
// gen_memop.cpp, the register-argument services (glue/gen_regargs.cpp), the
// quadruple generators and the method glue, grouped by file.
#ifndef ORVA_CODEGEN_GLUE_GENERATORS_H
#define ORVA_CODEGEN_GLUE_GENERATORS_H

#include <stdarg.h>
#include <stdio.h>

#include "codegen/codegen.h"
#include "codegen/memop.h"
#include "codegen/regman/reg_manager.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "base/compile_context.h"

// ---------------------------------------------------------------------------
// Back-patch record: one jump whose target block's address is not known when
// it is written.  16 bytes, in the table `backpatch_cursor` walks.
// ---------------------------------------------------------------------------
struct backpatch_rec {
    u1* site;        // pass 2: the code position just after the jump
    u4 target;       // target block; b + nBB names block b's linkage stub
    u4 position;     // pass 1: code_size after the jump; pass 2: as site
    u2 is_short;     // written in the 2-byte form in pass 2 (JITbackPatch0)
    u2 reconcile;    // reconciliation code sits between a reversed short branch and the jump
};
static_assert(sizeof(backpatch_rec) == 16);
static_assert(offsetof(backpatch_rec, site) == 0);
static_assert(offsetof(backpatch_rec, target) == 4);
static_assert(offsetof(backpatch_rec, position) == 8);
static_assert(offsetof(backpatch_rec, is_short) == 12);
static_assert(offsetof(backpatch_rec, reconcile) == 14);

// Block link record: a block's pending linkage (register state to reconcile
// on the way to its target).  28 bytes, one per block.
struct bb_link {
    void* saved;            // saved register state; 0 when no linkage is pending
    u4 target;              // block the pending linkage leads to
    u4 waiting;             // in the target's record: the block whose linkage leads here
    backpatch_rec* bp;      // back-patch record of the pending jump (0: class-hierarchy jump)
    backpatch_rec* bp2;     // second back-patch record
    u1 pending;             // linkage (with its stack offset) still to be emitted
    u1 pad0;
    s2 sp_offset;           // sp_offset at the jump
    u4 spare;
};
static_assert(sizeof(bb_link) == 28);
static_assert(offsetof(bb_link, saved) == 0);
static_assert(offsetof(bb_link, target) == 4);
static_assert(offsetof(bb_link, waiting) == 8);
static_assert(offsetof(bb_link, bp) == 12);
static_assert(offsetof(bb_link, bp2) == 16);
static_assert(offsetof(bb_link, pending) == 20);
static_assert(offsetof(bb_link, sp_offset) == 22);

// One entry of the code-position table (one per quadruple).
constexpr u4 CG_CP_ENTRY_SIZE = 32;

// Exception-handler block lists of the compile context (m->handler_lists):
// a count, then one record per handler.
struct handler_block_list {
    u4 block_count;         // blocks in the handler's list
    u4* blocks;             // their indexes, in generation order
};
struct handler_block_lists {
    u4 count;
    handler_block_list* list;
};

// Block flags read by the code generator (frontend/bb.h names the others).
constexpr u4 BB_GENERATED = BB_VISITED;        // code generated in this pass
constexpr u4 MCC_NO_TICK = 0x20;               // compile-context flag byte: no _TICK after generators
constexpr u2 ACC_CODE_INSTALLED_MARK = 0x4000; // access bit: the method is not to be (re)compiled

// ---------------------------------------------------------------------------
// The operands of one quadruple as its generator receives them: the set-up
// routine of its dispatch route fills r[] (result, first source, second
// source; two words each: [0] result low, [1] result high, [2], [3] the first
// source, [4], [5] the second) and, for operand lists, list[].
// ---------------------------------------------------------------------------
constexpr int CG_LIST_MAX = 16;

struct cg_operands {
    reg_operand r[6];
    reg_operand x[6];       // a second set-up ("int, long", "int, float"): same order as r

    reg_operand list[CG_LIST_MAX];
    int list_n;
    u1 long_flag;           // set_3loperands: the source's flag byte (0: an int-typed value)
    u1 pad[3];
};

// A quadruple code generator: 0 done, 1 failure (the pass fails); the float
// compare-and-branch generator returns the branch condition instead.
typedef int cg_generator(codegen_context* cg, quadruple** slot, cg_operands* o);

// ---------------------------------------------------------------------------
// gen_branch.cpp
// ---------------------------------------------------------------------------
u4 reverse_jump_cond(u4 cond);
u4 reverse_jump(codegen_context* cg, u4 cond, u4 block, u4 new_first);
void gen_jmp_and_patch(codegen_context* cg, u4 cond, u4 target, u4 source, s4 next, int fall_through);
void gen_cond_branch(codegen_context* cg, u4 cond, u4 target, s4 next);   // after the compare
void gen_jmp_and_patch_cha(codegen_context* cg, u4 target, u4 source, s4 next, int flag);
void gen_switch_and_patch(codegen_context* cg, u4 cond, u4 target, u4 source, s4 next, int flag);
void gen_bb_linkage(codegen_context* cg, int all);
void gen_single_bb_linkage(codegen_context* cg, u4 source, u4 target, int patch);
void gen_switch_entry_bb_linkage(codegen_context* cg, u4 source, u4 target);
void JITbackPatch0(codegen_context* cg, backpatch_rec* table);
void JITbackPatch(backpatch_rec* start, backpatch_rec* end, const u4* addresses);
int use_ireg_oprnd1(codegen_context* cg, reg_operand* op, quadruple** slot);
int use_ireg_oprnd2(codegen_context* cg, reg_operand* op1, reg_operand* op2, quadruple** slot);
int use_ireg_oprnd2_for_long(codegen_context* cg, reg_operand* op1, reg_operand* op2, quadruple** slot);

// ---------------------------------------------------------------------------
// glue/gen_regargs.cpp
// ---------------------------------------------------------------------------
extern u4 bit_int_regpass;
u4 int_regpass_reg(u4 i);
u4 fp_regpass_reg(u4 i);
u4 get_optlink_reg_bit(void);
void init_optlink(void);
int n_this_callee_saved_regs(codegen_context* cg);
void init_use_regs(codegen_context* cg);
int cg_count_int_arg_words(const char* signature, int is_static, int* has_float);
void save_callee_saved_regs(codegen_context* cg);
void save_callee_saved_regs2(codegen_context* cg);
void save_callee_saved_regs_nm(codegen_context* cg, s4 offset, u4 mask);
void restore_callee_saved_regs(codegen_context* cg);
void restore_callee_saved_regs2(codegen_context* cg);
void restore_callee_saved_regs_nm(codegen_context* cg, s4 offset, u4 mask);
int is_callee_saved(codegen_context* cg, u4 bit);
void pack_csr(u4 mask, u4* out, u4 ebx, u4 ebp, u4 esi, u4 edi);
void copy_csr(u4* destination, const u4* packed);
void setup_BB0_reginfo(codegen_context* cg);
void gen_setup_parameters_optlink(codegen_context* cg, quadruple** slot);
void gen_clear_parameters_optlink(codegen_context* cg, quadruple** slot);
u4 wo_ireg_bit(u4 mask, u4 reg);
s4 get_specific_target_reg(void);
u4 output_int_reg_mask(u4 a, u4 b, u4 mask);

// ---------------------------------------------------------------------------
// gen_operand.cpp
// ---------------------------------------------------------------------------
// The quadruple being generated, or null outside a block's quadruples.
const quadruple* current_quadruple(codegen_context* cg);
void set_ioperand(codegen_context* cg, quadruple** slot, reg_operand* out, quad_operand* op);
void set_3ioperands(codegen_context* cg, quadruple** slot, reg_operand* res, reg_operand* s1, reg_operand* s2);
void set_loperand(codegen_context* cg, quadruple** slot, reg_operand* lo, reg_operand* hi, quad_operand* op);
void set_3loperands(codegen_context* cg, quadruple** slot, reg_operand* rl, reg_operand* rh, reg_operand* s1l,
                    reg_operand* s1h, reg_operand* s2l, reg_operand* s2h);
void set_foperand(codegen_context* cg, quadruple** slot, reg_operand* out, quad_operand* op, s4 spare);
void set_3foperands(codegen_context* cg, quadruple** slot, reg_operand* res, reg_operand* s1, reg_operand* s2);
int set_operand_list(codegen_context* cg, quadruple** slot, reg_operand* out, int n);
void jit_InitializeCodeGen(void);
void gen_uninstall_exc_handler(codegen_context* cg);
void gen_init_try_region(codegen_context* cg, u4 value);
void gen_load_exception_object(codegen_context* cg, reg_operand* op);
int signature_return_kind(int fallback, methodblock* mb);
s4 cg_fp_spare_index(codegen_context* cg, quadruple* q);
// Whether v is the x87 accumulator (an operand of kind 'S' that names no
// operand-stack word).
bool cg_is_accumulator(const reg_operand* v);
// Whether v is the x87 accumulator read by the quadruple being generated
// with the keep flag: the value stays on the top for the next reader.
bool cg_keeps_accumulator(codegen_context* cg, const reg_operand* v);
// For an operation that consumes its x87 operand v: when v is a kept
// accumulator, a copy of it pushed above the stack (its counter value), so
// that the accumulator's own entry stays for the next reader; else -1.
s4 cg_kept_accumulator_copy(codegen_context* cg, const reg_operand* v);
// With two or more values handed on through the x87 accumulator on the x87
// stack: the entry of the one whose quadruple comes last in the block (the
// uppermost when the quadruple of one is not found); -1 with fewer than two.
s4 newest_accumulator_entry(codegen_context* cg);
// The x87 value of a float or double store brought to the top: answers the
// store's pop flag.  A value below the top is copied up (fld st(k), *copied
// set; the model is unchanged and the copy is popped by the store); a kept
// accumulator is stored without a pop.  *counter receives the value's
// counter value; `live`, when given, the live-state word of the x87 stack
// as a resolve stub at the store sees it (the copy included).
int fp_value_to_top(codegen_context* cg, const reg_operand* v, s4* counter, bool* copied, u4* live = nullptr);
constexpr reg_operand CG_EMPTY_OPERAND = {0, 0, 0, 0xFFFFFFFFu, nullptr};

// ---------------------------------------------------------------------------
// gen_memop.cpp
// ---------------------------------------------------------------------------
typedef int memop_handler(codegen_context* cg, memop* m, reg_operand* lo, reg_operand* hi, quadruple** slot,
                          int a, int b, int c, int d);
struct memop_pattern_row {
    u4 def_opcode;
    const u1* users;          // 0-terminated list of using opcodes; MEMOP_ANY_USER accepts all
    memop_handler* handler;
    u4 zero;
};
extern const u1 MEMOP_ANY_USER[];
const memop_pattern_row* memop_pattern_table(u2 type_word);
const memop_pattern_row* memop_definition_search(u2 type_word, bbattr* b, s4 pos, quadruple*** slot,
                                                 codegen_context* cg);
int _memop_getregs(codegen_context* cg, memop* m, reg_operand* op, quadruple** slot, int a, int b, int c, int d);
int memop_is_defined(codegen_context* cg, reg_operand* op);
// Whether the index addition at slot is left out: every read of its result
// is an element access that folds the constant into its displacement (the
// register manager then keeps the addition's source alive up to the last).
bool index_fold_skips_sum(codegen_context* cg, quadruple** slot);
int Qmemop_is_defined(u2 type_word, bbattr* b, s4 pos, codegen_context* cg);
int memop_is_used(codegen_context* cg, quad_operand* op, u4 reg);
// The load folded into the current quadruple as `op`, or null.
const quadruple* memop_folded_def(codegen_context* cg, quad_operand* op);
// The length read folded into the current quadruple as `op` when it still
// checks its array for null: the compare that reads it must record the
// fault in its name.  Null otherwise.
const quadruple* memop_null_check_site(codegen_context* cg, quad_operand* op);
quadruple** Qmemop_is_used(u2 type_word, bbattr* b, s4 pos, codegen_context* cg);
void _memop_assign_spill_offset(codegen_context* cg, memop* m, int which);
u4 memop_used_regbits(const memop* m);
void memop_freeregs_w_rsvbits(codegen_context* cg, u4 reserved, memop* m);
void memop_freeregs(codegen_context* cg, u4 a, u4 b, memop* m);
void memop_invalidate_if_lastuse(codegen_context* cg, u4 a, u4 b, memop* m);
int _memop_alloc_move_to_reg_w_rsvbits(codegen_context* cg, memop* m, u4 lo_mask, u4 lo_avoid, u4 hi_mask,
                                       u4 hi_avoid, u4 reserved);
int _memop_alloc_move_to_reg(codegen_context* cg, memop* m, u4 lo_mask, u4 lo_avoid, u4 hi_mask, u4 hi_avoid,
                             u4 reg1, u4 reg2);
void memop_move_to_destregs_(codegen_context* cg, memop* m, u4 dst, u4 dst_hi);
int gen_op2_memopX(codegen_context* cg, int op, reg_operand* a, reg_operand* b, reg_operand* src_lo,
                   reg_operand* src_hi, quadruple** slot);
extern const u1 memop_alu_4[7], memop_alu_8lo[7], memop_alu_8hi[7];

// ---------------------------------------------------------------------------
// Quadruple code generators and method glue (subsystem of the generators;
// weak stand-ins in cg5_pending.cpp).  Generators of the dispatch table have
// the cg_generator form and are listed in CG5_GENERATORS.
// ---------------------------------------------------------------------------
#define CG5_GENERATORS(X)                                                                            \
    X(gen_move_II) X(gen_op2_III) X(gen_op1_II) X(gen_iaload) X(gen_iastore) X(gen_cmp_II)            \
    X(gen_test_II) X(gen_move_LL) X(gen_op2_LLL) X(gen_op15_LLI) X(gen_op1_LL) X(gen_laload)          \
    X(gen_lastore) X(gen_cmp_ILL) X(gen_move_FF) X(gen_op2_FFF) X(gen_op1_FF) X(gen_faload)           \
    X(gen_fastore) X(gen_fcmpu_IFF) X(gen_method_ireturn) X(gen_method_lreturn)                       \
    X(gen_method_freturn) X(gen_method_return) X(gen_tableswitch) X(gen_lookupswitch)                 \
    X(gen_resolve_new) X(gen_new) X(gen_resolve_checkcast) X(gen_and_register_class_cache)           \
    X(gen_resolve_instanceof) X(gen_monitor) X(gen_normal_invoke) X(gen_optimized_invoke)            \
    X(set_return_register) X(gen_resolve_igetfield) X(gen_igetfield) X(gen_resolve_lgetfield)        \
    X(gen_lgetfield) X(gen_resolve_fgetfield) X(gen_fgetfield) X(gen_resolve_iputfield)              \
    X(gen_iputfield) X(gen_resolve_lputfield) X(gen_lputfield) X(gen_resolve_fputfield)              \
    X(gen_fputfield) X(gen_resolve_igetstatic) X(gen_igetstatic) X(gen_resolve_lgetstatic)           \
    X(gen_lgetstatic) X(gen_resolve_fgetstatic) X(gen_fgetstatic) X(gen_resolve_iputstatic)          \
    X(gen_iputstatic) X(gen_resolve_lputstatic) X(gen_lputstatic) X(gen_resolve_fputstatic)          \
    X(gen_fputstatic) X(gen_newarray) X(gen_anewarray) X(gen_argset_multianewarray)                  \
    X(gen_multianewarray) X(gen_arraylength) X(gen_I2L) X(gen_L2I) X(gen_I2F) X(gen_L2F)             \
    X(gen_F2I) X(gen_F2L) X(gen_resolve_ldc) X(gen_ldc) X(gen_athrow) X(gen_jsr) X(gen_eaddr)        \
    X(gen_ldctable) X(gen_memset) X(gen_argcopy) X(gen_localcopy) X(gen_classfieldload)              \
    X(gen_explicit_nullpointer_check) X(gen_sizecheck) X(gen_sizecheck_range) X(gen_classtypecheck)  \
    X(gen_fcmpu_CFF) X(gen_cmp_CLL) X(gen_inlined_System_arraycopy) X(gen_pindown)                   \
    X(gen_load_methodblock) X(gen_load_methodtable) X(gen_methodblockcheck) X(gen_mtaddresscheck)    \
    X(gen_syncenter) X(gen_syncexit) X(gen_execute_static_initializer) X(gen_cmove_IIIII)

#define X(name) int name(codegen_context* cg, quadruple** slot, cg_operands* o);
CG5_GENERATORS(X)
#undef X

// Method glue and out-of-line tails.
void adjust_method_entry_point(codegen_context* cg, methodblock* mb, u4* pad);
void gen_method_prolog(codegen_context* cg, u4* pad);
u4 gen_fp_decide_precision(codegen_context* cg);
u4 gen_fp_set_mode(codegen_context* cg, u4 mode);
// A pre-scaled x87 top that quadruple q does not take is scaled back (gen_float_quad.cpp).
void fp_prescaled_settle(codegen_context* cg, const quadruple* q);
void init_cha_patch(codegen_context* cg);
void init_slow_sync(codegen_context* cg);
void init_invokevirtualobject(method_compile_context* m);
void init_invoke_back_patch(method_compile_context* m);
void init_class_cache(method_compile_context* m);
void init_resolve_backpatch_anchor(method_compile_context* m);
void init_allocation_slow_path_anchor(method_compile_context* m);
void init_invalid_fop_exception(method_compile_context* m);
void init_gen_datatable(method_compile_context* m);
int init_invokeinterface_before_1st_pass(codegen_context* cg, void* state, void* scratch);
void init_invokeinterface_before_2nd_pass(codegen_context* cg, void* state);
void gen_call_allocation_slow_path(codegen_context* cg);
void gen_call_rtlib_to_throw_exception(codegen_context* cg, int a, int b);
void gen_invoke_initial_target(method_compile_context* m, codegen_context* cg);
void gen_call_rtlib_in_class_cache_miss(codegen_context* cg);
void gen_call_runtime_resolver(codegen_context* cg);
void gen_invalid_fop_recovery(codegen_context* cg);
void gen_datatable(codegen_context* cg);
void gen_slow_sync_target(codegen_context* cg);
void gen_cha_patch(codegen_context* cg, u1* code_start);
void gen_guess_and_load_mb(codegen_context* cg);
void register_chapatch_info_to_patched_bb(method_compile_context* m);
void register_cha_patch_list(codegen_context* cg, bbattr** table, u4 block);
void create_sp_offset_info(codegen_context* cg, method_compile_context* m, u4 used);
void set_rmmi_info(codegen_context* cg);
u4 getNativeMethodGlueSize(methodblock* mb);
void gen_glue4interpreter(codegen_context* cg, u4 pad);
void gen_method_pre_header(codegen_context* cg, method_compile_context* m);
void _gen_test_and_throw_exception(codegen_context* cg, int a, int b, int c, int d, int e, int f, u4 code,
                                   methodblock* mb, int g);
void gen_JNInativemethod_glue(codegen_context* cg, u4 pad);
void gen_change_execmode(codegen_context* cg, int mode);
void gen_copy_data_for_alias_local(codegen_context* cg);
void gen_copy_data_for_alias_local_nshrinklvar(codegen_context* cg);
u4 get_imm_long_op(codegen_context* cg, reg_operand* op);
void gen_op_memop_i4(codegen_context* cg, int op, memop* m, s4 imm);
// gen_cmp.cpp: compares in place on memory operands, narrow where exact.
// gen_cmp_II_cond may turn *cond into its unsigned twin; the flags then
// answer the new condition.
int gen_cmp_II_cond(codegen_context* cg, quadruple** slot, cg_operands* o, u4* cond);
void gen_cmp_flags(codegen_context* cg, quadruple** slot, reg_operand* a, reg_operand* b, int* cond, u4 keep,
                   int release);
void gen_cmp_memop_i4(codegen_context* cg, memop* m, s4 imm);
void gen_cmp_memop_gr4(codegen_context* cg, memop* m, u4 reg);
void gen_cmp_gr_memop(codegen_context* cg, u4 reg, memop* m);
int need_widen_memop_cmp(codegen_context* cg, memop* m, reg_operand* other, int* cond);
int memop_def_matches_width(codegen_context* cg, quadruple** def, int width, int is_signed);
// gen_cmove.cpp: the moves of the conditional move (reg: an emitter id).
void gen_move_gr_I(codegen_context* cg, u4 reg, const reg_operand* op);
void gen_cmove_gr_I(codegen_context* cg, int cond, u4 reg, const reg_operand* op);
void gen_jmp_move_gr_I(codegen_context* cg, int cond, u4 reg, const reg_operand* op);
void gen_jmp_move_gr_II(codegen_context* cg, int cond, u4 reg, const reg_operand* t, const reg_operand* f);
void gen_op_memop_gr4(codegen_context* cg, int op, memop* m, u4 reg);
void gen_op_memop8_i8(codegen_context* cg, int op, memop* m, s4 lo, s4 hi);
void gen_op_memop8_gr(codegen_context* cg, int op, memop* m, u4 lo, u4 hi);
void spilloutin_fr_w_check(codegen_context* cg, int position, int size);

// ---------------------------------------------------------------------------
// gen_raise.cpp, gen_datatable.cpp, gen/gen_array.cpp, gen/gen_switch.cpp:
// checks and raise paths, the data table, array access and switches.
// ---------------------------------------------------------------------------
// Compare kinds of _gen_test_and_throw_exception (a, b, c, d its operands).
constexpr int THROW_CMP_REG_MEM = 0;       // cmp reg a, [b + c]
constexpr int THROW_CMP_REG_REG = 2;       // cmp reg a, reg b
constexpr int THROW_CMP_REG_IMM = 3;       // cmp reg a, imm c
constexpr int THROW_CMP_TEST_REG = 4;      // test reg a, reg a (d = 1: the byte registers)
constexpr int THROW_CMP_TEST_MEM_IMM = 5;  // test dword [b + c], imm a
constexpr int THROW_CMP_MEM_IMM = 6;       // cmp dword [b + c], imm a
constexpr int THROW_CMP_OR = 8;            // or reg a, reg b
constexpr int THROW_CMP_XOR_IMM = 9;       // xor reg a, imm c
constexpr int THROW_CMP_FLAGS = 10;        // no compare: the flags of the code before

// Compile-context list words of these files.
constexpr int MCC_LIST_DATATABLE = 6;      // data-table records
constexpr int MCC_LIST_THROW_RECORDS = 7;  // raise-path records

void init_test_and_throw_exception(codegen_context* cg);
// The scheduler moved the jump whose displacement was at old_disp to end
// before `end` (patch_cmp_jmp_code, gen_jmp_patch.cpp, calls it).
void throw_records_moved(codegen_context* cg, u1* old_disp, u1* end);
// gen_jmp_patch.cpp: the scheduler's report of a moved compare-and-jump
// (codegen_context.hooks.jmp_moved).
void patch_cmp_jmp_code(codegen_context* cg, u1* old_disp, u1* end);
void gen_test_and_throw_exception(codegen_context* cg, int cond, int kind, int a, int b, int c, int d, u4 code,
                                  u4 arg1, u4 arg2);
// An array-index check raising ArrayIndexOutOfBoundsException with `index`
// (a register id, or the value when index_is_constant) as its message.
void gen_index_check(codegen_context* cg, int cond, int kind, int a, int b, int c, u4 index, int index_is_constant);
// The same, its compare reading the length word of an array that may be
// null: the compare records the fault position of `site` (the folded length
// read), as the load would have.
void gen_index_check_at(codegen_context* cg, int cond, int kind, int a, int b, int c, u4 index, int index_is_constant,
                        const quadruple* site);
// End of the running compile's back-patch table (set by the driver; defined
// in gen_datatable.cpp, whose jump tables fill it too).
extern backpatch_rec* cg_backpatch_limit;
// Data-table kinds of register_datatable.
constexpr int DT_CONST_TABLE = 0;          // gen_ldctable's constants
constexpr int DT_TABLESWITCH = 1;          // a tableswitch jump table
constexpr int DT_LOOKUPSWITCH = 2;         // a dense lookupswitch jump table
constexpr int DT_CONST32 = 3;              // one 32-bit constant
constexpr int DT_CONST64 = 4;              // one 64-bit constant
constexpr int DT_RUNTIME_CELL = 5;         // a word rewritten at run time (class-cache cell,
                                           // interface guess), never shared: word1 its initial
                                           // contents, word2 a second address field or 0
constexpr int DT_SCALED_DOUBLE = 6;        // a double constant's words times 2^-15360, placed as
                                           // an 80-bit value in 12 bytes (scaled_double_bits)
// The 80-bit value of the double with words lo, hi times 2^-15360, in the
// three little-endian words of its 12-byte placement (the last two bytes
// 0).  Exact for every double: see gen_datatable.cpp.
void scaled_double_bits(u4 lo, u4 hi, u4 out[3]);
// owner: the quadruple (kinds 0-2) or 0; slot: the 4-byte address field
// written when the table is placed (pass 2); size in bytes.
void register_datatable(codegen_context* cg, quadruple* owner, u1* slot, int kind, u4 word1, u4 word2, u4 size);
// The register manager's form (codegen_context.hooks.register_const): a 32-
// or 64-bit constant whose words are at `words`, for the 4-byte address field
// `field` (0 while measuring).
void register_datatable(codegen_context* cg, int kind, const u4* words, int size, u1* field);

// gen_callsite.cpp: the call sequence the glue's stubs share with the
// generators' calls.
// call dword [mb + 0x48]: the method's compiled entry, or its gate while it
// is not compiled.
void gen_call_compiled_slot(codegen_context* cg, methodblock* mb);

#endif // ORVA_CODEGEN_GLUE_GENERATORS_H
