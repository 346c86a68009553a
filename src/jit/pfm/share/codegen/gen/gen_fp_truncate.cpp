// The rounding rule of x87 results.  The x87 computes a float at 53 (or 64)
// bits when the method does not run in 24-bit precision, and a result kept
// on the stack keeps those bits: a chain of float operations then rounds
// once at its end instead of after every operation, and Java sees a value
// no float can hold (and an overflow that should have been infinity).
// `tobe_truncated` decides whether one result must be rounded to its
// declared width now (through memory, gen_fp_round.cpp); a result whose
// only use rounds it anyway (a store of its width) is left alone.
//
// Requires: the current block and quadruple index of the context (the
// consumer of an operand-stack result is searched from there).  Sets the
// spill-area request bits of the context flag word, which the measuring pass
// leaves for the writing pass so that the frame reserves the slot.
#include <cstring>

#include "codegen/glue/generators.h"
#include "codegen/gen/gen_fp.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_records.h"
#include "base/options.h"
#include "frontend/qgen.h"
#include "vm_abi.h"

namespace {

// Access kind of a quadruple operand that is the x87 operand-stack value.
constexpr u1 QK_FP_STACK = 12;

bool is_fp_stack(const quad_operand& op) { return (op.kind & QK_KIND_MASK) == QK_FP_STACK; }

// The stored value (the last entry) of an array store's operand list is the
// x87 operand-stack value.
bool list_stores_fp_stack(const quadruple* q)
{
    const quad_operand_list_entry* last = nullptr;
    for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
        last = e;
    return last != nullptr && (last->kind & QK_KIND_MASK) == QK_FP_STACK;
}

// A consumer that writes the value with its declared width, so that the
// store itself rounds it.  Conversions to int or long are not among them:
// they truncate the unrounded value (4097f * 4097f is 16785409 at 53 bits,
// but the float Java computes is 16785408).
bool consumer_rounds(u1 opcode)
{
    switch (opcode) {
    case OPC_FASTORE: case OPC_DASTORE:
    case OPC_FPUTFIELD: case OPC_DPUTFIELD:
    case OPC_FPUTSTATIC: case OPC_DPUTSTATIC:
    case OPC_D2F:
        return true;
    default:
        return false;
    }
}

bool is_fp_move(u1 opcode)
{
    switch (opcode) {
    case OPC_FLOAD: case OPC_FCONST: case OPC_FSTORE: case OPC_DLOAD: case OPC_DCONST: case OPC_DSTORE:
    case OPC_F2D: case OPC_FMOVE: case OPC_DMOVE:
        return true;
    default:
        return false;
    }
}

// A move that passes a value of the given type on unchanged in width.
bool is_same_width_move(u1 opcode, u1 type)
{
    switch (opcode) {
    case OPC_FLOAD: case OPC_FSTORE: case OPC_FMOVE:
        return type == QT_FLOAT;
    case OPC_DLOAD: case OPC_DSTORE: case OPC_DMOVE:
        return type == QT_DOUBLE;
    default:
        return false;
    }
}

// A quadruple that rounds a value of the given type where it reads it.
bool use_rounds(u1 opcode, u1 type)
{
    switch (opcode) {
    case OPC_FASTORE: case OPC_FPUTFIELD: case OPC_FPUTSTATIC:
        return type == QT_FLOAT;
    case OPC_DASTORE: case OPC_DPUTFIELD: case OPC_DPUTSTATIC:
    case OPC_D2F: case OPC_D2I: case OPC_D2L:
        return type == QT_DOUBLE;
    default:
        return false;
    }
}

// Whether one of q's sources is the local (variable) n.
bool reads_local(const quadruple* q, u2 n)
{
    bool found = false;
    df_for_each_source(const_cast<quadruple*>(q), [&](df_operand* o) {
        if (df_is_local(o) && o->number == n)
            found = true;
    });
    return found;
}

// R for an operand-stack destination: the first quadruple after the current
// one in the block that reads the x87 operand-stack value decides.
int stack_result_needs_rounding(codegen_context* cg, u1 type, bool* at_use)
{
    if (cg->cur_bb <= 0 || cg->bbtable == nullptr)
        return 1;
    bbattr* b = cg->bbtable[cg->cur_bb];
    if (b == nullptr || b->catbl == nullptr)
        return 1;
    for (u4 i = (u4)cg->cur_quad + 1; i < b->quad_count; i++) {
        quadruple** slot = &b->catbl[i];
        const quadruple* q = *slot;
        if (q->opcount & QC_DELETED)
            continue;
        if ((q->opcount & QC_SRC_MASK) == QC_SRC_LIST) {
            if ((q->opcode == OPC_FASTORE || q->opcode == OPC_DASTORE) && list_stores_fp_stack(q))
                return (q->flags_a & QA_KEEP_FP_POP) ? 1 : 0;
            continue;
        }
        if ((q->opcode == OPC_FOP1 || q->opcode == OPC_DOP1) && (q->op == FOPR_NEG || q->op == FOPR_ABS))
            continue;   // exact: the value passes through unchanged in precision
        if (!is_fp_stack(q->src1) && !is_fp_stack(q->src2))
            continue;
        if (q->flags_a & QA_KEEP_FP_POP)
            return 1;
        if (consumer_rounds(q->opcode))
            return 0;
        if (is_fp_move(q->opcode)) {
            // A float widened on its way (F2D) would reach its store with
            // 53 bits: rounded here.
            if (!is_same_width_move(q->opcode, type))
                return 1;
            *at_use = use_rounds_value(cg, slot) != 0;
            return *at_use ? 0 : 1;
        }
        return 1;
    }
    return 1;
}

}  // namespace

// Whether the value the quadruple at `slot` defines reaches, through moves
// of its own width only, one quadruple that rounds it to that width: a
// store of a float to a float field, static or element (fst m32 rounds the
// 53-bit value once, to the float the operation would have given), a store
// of a double, or a conversion of a double to float, int or long (the
// double is already exact to 53 bits; only its exponent may lie beyond the
// double range, where the conversion gives the same answer).  Such a value
// need not be rounded where it is made.
//
// The walk follows the single def-use link that reaching definitions leave
// on a local destination (the chain word with the single-reference mark).
// The links are current when the code generator runs exactly when the
// reaching-definitions stale bit is clear: the last reaching-definitions run
// clears it, and the passes after it (liveness, colouring preferences,
// meantime, call marks, delayed indexing, constraints) leave every float
// and double definition and use where it was.  A use that reaches a handler
// or a subroutine counts as one more use, so such a value keeps its
// rounding.  Not followed: F2D (the float would be stored with 53 bits) and
// F2I/F2L (they truncate the unrounded value: 4097f * 4097f is 16785409 at
// 53 bits, 16785408 as a float).
int use_rounds_value(codegen_context* cg, quadruple** slot)
{
    const method_compile_context* m = cg->m;
    if (m == nullptr || (m->state_flags & MCC_REACHDEF_STALE) || slot == nullptr || *slot == nullptr)
        return 0;
    const quadruple* q = *slot;
    u1 type = (u1)((q->result.kind >> QT_SHIFT) & 0xF);
    if (type != QT_FLOAT && type != QT_DOUBLE)
        return 0;
    // A chain of moves is short; a bound keeps a cycle of moves through a
    // loop from running on.
    for (int step = 0; step < 16; step++) {
        const df_operand* d = df_opnd(const_cast<quad_operand*>(&q->result));
        if (!df_is_local(d) || !(d->kind & DFO_SINGLE_REF) || d->chain == 0)
            return 0;
        u4 block = quad_ref_block(d->chain), index = quad_ref_index(d->chain);
        if (block == 0 || block + 1 >= m->bb_count)
            return 0;
        const bbattr* b = m->bb_table[block];
        if (b == nullptr || (b->flags & BB_DEAD) || b->catbl == nullptr || index >= b->quad_count)
            return 0;
        const quadruple* use = b->catbl[index];
        if (use == nullptr || (use->opcount & QC_DELETED) || !reads_local(use, d->number))
            return 0;
        if (is_same_width_move(use->opcode, type)) {
            q = use;
            continue;
        }
        return use_rounds(use->opcode, type) ? 1 : 0;
    }
    return 0;
}

// The words of a double constant source of q (a small integer, or one the
// quadruple's value word gives); false for any other source.
static bool quad_double_constant(const quadruple* q, const quad_operand& op, u4* lo, u4* hi)
{
    if ((op.kind >> QT_SHIFT) != QT_DOUBLE)
        return false;
    u8 bits;
    switch (op.kind & QK_KIND_MASK) {
    case QK_IMMEDIATE:
    case QK_NEG_IMMEDIATE: {
        double v = (op.kind & QK_KIND_MASK) == QK_IMMEDIATE ? (double)(s4)op.number : -(double)(s4)op.number;
        memcpy(&bits, &v, 8);
        break;
    }
    case QK_CONSTANT:
    case QK_CONST_PTR:
        memcpy(&bits, reinterpret_cast<const void*>((uintptr_t)q->value), 8);
        break;
    default:
        return false;
    }
    *lo = (u4)bits;
    *hi = (u4)(bits >> 32);
    return true;
}

// How the double that the current quadruple leaves on the x87 top for the
// operand stack or a local (d) may be made already scaled for the next
// quadruple, its only reader: FP_PRESCALED_K when that is a double product or quotient
// that scales this factor (the dividend of a quotient) by 2^-15360,
// FP_PRESCALED_CONST (with the constant's words) when it is a product with
// a double constant, which is then scaled in its place; 0 otherwise.  The
// consumer must be the very next quadruple, so that nothing runs between.
int next_scales_top(codegen_context* cg, const reg_operand* d, u4* lo, u4* hi)
{
    u1 k = (u1)d->kind;
    if ((k != RK_STACK && k != RK_LOCAL) || (u1)d->type != RT_DOUBLE || (cg->flags & FPM_MASK) == FPM_SINGLE)
        return 0;
    if (cg->cur_bb <= 0 || cg->bbtable == nullptr)
        return 0;
    const bbattr* b = cg->bbtable[cg->cur_bb];
    if (b == nullptr || b->catbl == nullptr || (u4)cg->cur_quad + 1 >= b->quad_count)
        return 0;
    const quadruple* q = b->catbl[cg->cur_quad + 1];
    if (q == nullptr || (q->opcount & QC_DELETED) || q->opcode != OPC_DOP2 || (q->flags_a & QA_KEEP_FP_POP))
        return 0;
    if (!fp_strict_quad(cg, q))
        return 0;   // not scaled: see scales_double_result
    if ((q->opcount & QC_SRC_MASK) == QC_SRC_LIST)
        return 0;
    // An operand-stack value is read once; a local (a temporary the front
    // end made) must die at the consumer, or be replaced by its result.
    auto reads_d = [&](const quad_operand& o) {
        if (k == RK_STACK)
            return is_fp_stack(o);
        return (o.kind & QK_KIND_MASK) == QK_VARIABLE && o.number == d->value;
    };
    bool s1 = reads_d(q->src1), s2 = reads_d(q->src2);
    if (s1 == s2 || (k == RK_LOCAL && !fp_local_ends_here(cg, q, d, false) && !fp_local_ends_here(cg, q, d, true)))
        return 0;
    const quad_operand& other = s1 ? q->src2 : q->src1;
    if ((other.kind & QK_KIND_MASK) == QK_IMMEDIATE && (other.number == 1 || other.number == 2))
        return 0;   // x * 1, x / 1, x * 2: exact, not scaled
    if (q->op == FOPR_DIV)
        return s1 ? FP_PRESCALED_K : 0;
    if (q->op != FOPR_MUL)
        return 0;
    return quad_double_constant(q, other, lo, hi) ? FP_PRESCALED_CONST : FP_PRESCALED_K;
}

// Whether quadruple q (the one being generated when null) comes from
// FP-strict code: the compiled method's, or the inlined method's whose
// bytecode made it (its context).  A strict method inlined into a
// non-strict one keeps the double exponent range, so that a product
// overflowing it is infinite at once; a non-strict method inlined into a
// strict one is rounded as strict code, which its own rules allow.
int fp_strict_quad(codegen_context* cg, const quadruple* q)
{
    if (jit_fp_strict(cg->mb))
        return 1;
    if (q == nullptr) {
        if (cg->cur_bb <= 0 || cg->bbtable == nullptr || cg->bbtable[cg->cur_bb]->catbl == nullptr)
            return 0;
        q = cg->bbtable[cg->cur_bb]->catbl[cg->cur_quad];
    }
    const auto* owner = q != nullptr ? reinterpret_cast<const methodblock*>((uintptr_t)q->context) : nullptr;
    return owner != nullptr && (owner->access & ACC_STRICT) ? 1 : 0;
}

int tobe_truncated(codegen_context* cg, const reg_operand* d, int op, int assume_cached)
{
    // Negation, absolute value, max and min of a rounded value are exact.
    if (op == FOPR_MAX || op == FOPR_MIN || op == FOPR_NEG || op == FOPR_ABS)
        return 0;
    int strict = fp_strict_quad(cg, nullptr);
    int r = 0;
    bool at_use = false;     // left unrounded for the store that rounds it
    if ((u1)d->kind == RK_LOCAL) {
        if (assume_cached || is_cached_fp_oprnd(cg, d)) {
            quadruple** slot = nullptr;
            if (cg->cur_bb > 0 && cg->bbtable != nullptr && cg->bbtable[cg->cur_bb]->catbl != nullptr)
                slot = &cg->bbtable[cg->cur_bb]->catbl[cg->cur_quad];
            at_use = slot != nullptr && use_rounds_value(cg, slot);
            r = at_use ? 0 : 1;
        }
    } else if ((u1)d->kind == RK_STACK) {
        r = stack_result_needs_rounding(cg, (u1)d->type == RT_FLOAT ? QT_FLOAT : QT_DOUBLE, &at_use);
    }
    if (op == 0) {
        if (r)
            cg->flags |= CG_FP_SPILL_ROUNDED | ((u1)d->type == RT_FLOAT ? CG_FP_SPILL_ROUNDED_4 : CG_FP_SPILL_ROUNDED_8);
        if (at_use && !strict)
            cg_form(cg, "fp_round_at_use");
        return r | strict;
    }
    // A result made in 24-bit precision, or a double made in 53-bit
    // precision, has the significand of its width; only its exponent may lie
    // beyond the float or double range (1e200 * 1e200 is 1e400 on the x87,
    // and 1e400 * 1e-300 is 1e100 where strict Java has infinity).  Code
    // that is not FP-strict may keep such a value in its registers, locals
    // and operand stack: it is rounded where a store of its width, a
    // conversion or a call's memory operand rounds it anyway, and not here.
    // Strict code rounds every such result (its products and quotients are
    // also scaled for the subnormal range, gen_fp_scale_top).  A method that
    // uses a special constant (the largest or smallest value, an infinity)
    // looks at the range's edges: its results are rounded as R says.  That
    // flag is set where the constant is met, so the measuring pass may see
    // it only after a result that the writing pass then rounds: the
    // measuring pass follows R, and reserves the code and the spill slot
    // for every rounding the writing pass may make.
    bool exact_width = (cg->flags & FPM_MASK) == FPM_SINGLE || (u1)d->type == RT_DOUBLE;
    if (exact_width && !(cg->flags & (CG_FLOAT_SPECIAL_CONST | CG_DOUBLE_SPECIAL_CONST))) {
        cg->flags |= CG_FP_SPILL_ROUNDED;
        if (cg->pass != CG_PASS_MEASURE) {
            if (!strict && r)
                cg_form(cg, "fp_extended_kept");
            return strict;
        }
    }
    if (at_use && !strict)
        cg_form(cg, "fp_round_at_use");
    return r | strict;
}
