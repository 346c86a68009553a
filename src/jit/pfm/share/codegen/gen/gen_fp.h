// x87 floating-point generators below the quadruple level: precision
// control, operators on stack registers, compares that feed a branch or
// give -1/0/+1, and the float-to-integer conversion with Java's truncation
// and saturation.
//
// Registers are the register manager's x87 model registers (counter values);
// an instruction names st(fp_depth - 1 - r).  These routines emit code only:
// the caller keeps the model (a register popped here is released by the
// caller), except where a routine says otherwise.
#ifndef ORVA_CODEGEN_GEN_FP_H
#define ORVA_CODEGEN_GEN_FP_H

#include "codegen/codegen.h"

// Run-time routines of the routine table used here.
constexpr int RT_POWEROF = 31, RT_LOGOF = 32, RT_EXPOF = 33, RT_MAXOF = 34, RT_MINOF = 35, RT_FLOOROF = 36,
              RT_FLOOROF2 = 37, RT_CEILOF = 38, RT_CEILOF2 = 39, RT_GET_CORRECT_F2I = 40;

// NaN rules of a floating compare: NaN compares as less (fcmpl) or greater (fcmpg).
constexpr int FCMP_NAN_LESS = 4, FCMP_NAN_GREATER = 6;

// Whether the processor has FCOMI and CMOV.
int fp_has_cmov(void);

// gen_fp_set_mode is declared in generators.h (u4 gen_fp_set_mode(codegen_context*, u4)).
u4 gen_fp_set_mode(codegen_context* cg, u4 mode);

// Operators.  gen_op_fr: on register r (the top).  gen_op_fr_fr: first op=
// second, the result in `first`; with pop the second (the top) is popped.
// max, min, rem and IErem need the second operand on the top and the first
// just below it and always pop the second.  gen_op_fr_mm: the top op= a
// float (size 4) or double (size 8) in memory.
int gen_op_fr(codegen_context* cg, int op, int r);
int gen_op_fr_fr(codegen_context* cg, int op, int first, int second, int pop);
int gen_op_fr_mm(codegen_context* cg, int op, int r, u4 base, u4 index, int scale, s4 disp, int size);
// gen_op_fr_mm on a memory operand descriptor (base, index, scale, disp and
// size of the value: 4 a float, 8 a double).
struct memop;
int gen_op_fr_memop(codegen_context* cg, int op, int r, const memop* m);
// The top register r op= a quadruple's second operand b, in the form b
// allows (nothing, fadd st,st, a register, memory, or b brought onto the
// stack and popped); returns r's counter value afterwards.
struct reg_operand;
struct quadruple;
int gen_op_fr_oprnd(codegen_context* cg, quadruple** slot, int op, int r, const reg_operand* b);
// d = d op s (d also the first source), in d's own register when it has
// one; the in-place step on register r (d's), returning r afterwards.
int gen_op2_FF(codegen_context* cg, int op, reg_operand* d, reg_operand* s, quadruple** slot);
int gen_op_fr_oprnd_inplace(codegen_context* cg, quadruple** slot, int op, int r, reg_operand* s);
int gen_fp_max(codegen_context* cg, int first, int second);
int gen_fp_min(codegen_context* cg, int first, int second);
int gen_fp_rem(codegen_context* cg, int op, int first, int second);
// The top scaled by 2^-15360 (up 0) or 2^15360 (up 1) for a double product
// or quotient rounded as a double; keeps an x87 register free first, which
// may spill the oldest entries and so renumber the ones above them (the
// top stays the top).
void gen_fp_scale_top(codegen_context* cg, int up);
void gen_fp_load_scale(codegen_context* cg, int up);
// The double constant with words lo, hi times 2^-15360 loaded into the
// caller's new top entry.
void gen_fp_load_scaled_double(codegen_context* cg, u4 lo, u4 hi);

// Compares.  The returned condition (COND_*) holds, after the emitted code,
// when the first operand stands in the asked relation to the second.
void swap_fcmp_operands(int* first, int* second, int* rule, int* cond);
int fcmp_status_test(codegen_context* cg, int mask, int pattern, int branch_if_match, int i, int j, int pop);
int fcmp_fr_fr_cond(codegen_context* cg, int rule, int cond, int first, int second, int pop);
int fcmp_fr_fr_cond_loaded(codegen_context* cg, int rule, int cond, int first, int second, int pop_first);
// -1/0/+1 into integer register `reg` (hw id): the second operand on the
// top, the first at `first`; `exchanged` negates the result constants.
// Branch compares of st(0) (register r) with a memory operand, NaN rule 4:
// [base + index*scale + disp] of `width` bytes, or a memop (a local's frame
// slot, a folded field or array element, a constant).
struct memop;
int fcmp_mm_test(codegen_context* cg, int rule, int cond, int r, u4 base, u4 index, int scale, s4 disp, int width,
                 int pop);
int fcmp_fr_memop_cond(codegen_context* cg, int rule, int cond, int r, memop* m, int pop);
// EQ/NE of operands rounded through the frame's spill slot: 1 when it
// emitted the compare, 0 when it declines the shape.
struct reg_operand;
struct quadruple;
int fcmp_rounded_eq(codegen_context* cg, reg_operand* first, reg_operand* second, quadruple** slot, int round_first,
                    int round_second, int cond);
// Stores st(0) (register r) into the spill slot of `width` and releases it;
// the slot's frame offset (negative), or -1 (nothing emitted) when the frame
// has none.
s4 spillout_fr(codegen_context* cg, int r, int width, int pop);
int fcmp3_fr_loaded(codegen_context* cg, int rule, u4 reg, int first, int exchanged, int pop_both);
// The same with the first operand in st(0) (register `first`, popped when
// `pop`) and the second read in place from register `second`.
int fcmp3_fr_cached(codegen_context* cg, int rule, u4 reg, int first, int second, int exchanged, int pop);

// Float to int (`is_long` 0: result in `lo`) or long (lo, hi) with Java
// truncation toward zero, NaN to 0 and saturation; the value stays on the
// top.  [base+disp] is a scratch slot of 4 (int) or 8 (long) bytes; the long
// form needs one free x87 register (it stores a copy with FISTP).
int gen_f2i_fr(codegen_context* cg, int is_long, u4 lo, u4 hi, u4 base, s4 disp);

// gen_fp_round.cpp: rounding an x87 entry to float (4) or double (8)
// through memory: a float local's own slot, else the frame's spill area.
s4 get_offset_of_fpspillarea_in_frame(codegen_context* cg);
s4 get_offset_of_fpspillarea_in_frame_w_check(codegen_context* cg, int size);
struct reg_operand;
void spilloutin_fr(codegen_context* cg, int position, const reg_operand* op, int size);
void spilloutin_fr_op_w_check(codegen_context* cg, int position, const reg_operand* op);

// gen_fp_recovery.cpp: a check that jumps (near, on `cond`) to recovery code
// after the body, which computes operator `op` of the operand(s) on the x87
// top by the library call; the recovery jumps back to where
// invalid_fop_resume_here is called.
struct invalid_fop_record;
invalid_fop_record* register_invalid_fop_recovery(codegen_context* cg, int cond, int op);
void invalid_fop_resume_here(codegen_context* cg, invalid_fop_record* r);

// gen_fp_truncate.cpp: whether a result written to `d` by operator `op`
// (0: a move) must be rounded to its declared width now; assume_cached: a
// local destination will be held in an x87 register.
struct quadruple;
int tobe_truncated(codegen_context* cg, const reg_operand* d, int op, int assume_cached);
int use_rounds_value(codegen_context* cg, quadruple** slot);
int next_scales_top(codegen_context* cg, const reg_operand* d, u4* lo, u4* hi);
// Whether quadruple q (the current one when null) is FP-strict code.
int fp_strict_quad(codegen_context* cg, const quadruple* q);
// gen_fp_oprnd.cpp: an x87 operand read through its folded memory load.
int fp_load_folded_oprnd(codegen_context* cg, reg_operand* op, quadruple** slot);
// The entry of an operand the operation may consume where it lies (an
// operand-stack value, or a local dying here), or -1; and the taking of it.
s4 fp_consumable_entry(codegen_context* cg, reg_operand* op, quadruple** slot);
s4 fp_take_consumable_entry(codegen_context* cg, reg_operand* op);

#endif // ORVA_CODEGEN_GEN_FP_H
