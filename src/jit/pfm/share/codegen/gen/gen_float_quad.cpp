// Float and double quadruples on the x87 stack: binary operators, unary
// operators and the three-way compare; the moves (loads, constants, stores,
// widening and narrowing) and the int load are in gen_fp_move.cpp.
//
// Operand access goes through the register manager: a source is brought to
// a counter value (`_get_wt_fp_oprnd` gives a writable copy of a local or
// constant, or the operand-stack value itself), the result is left on the
// top of the x87 stack and bound to the destination with `_assoc_fp_oprnd`.
// Operand order of every quadruple: r[0] the destination, r[2] the first
// source, r[4] the second.
#include "codegen/glue/generators.h"
#include "codegen/gen/gen_fp.h"
#include "codegen/gen/gen_float_quad.h"
#include "codegen/glue/gen_arith.h"
#include "codegen/regman/reg_manager.h"
#include "frontend/qgen.h"
#include "frontend/quad.h"

#include <string.h>
#include <initializer_list>
#include <utility>

s4 fp_top1(codegen_context* cg) { return fp_top(cg) - 1; }

namespace {

// Kind of the model entry a counter value holds.
u1 entry_kind(codegen_context* cg, s4 c) { return CUR(cg)->fent[fp_slot(c)].kind; }

// A value the operation may consume (pop): an operand-stack value or a
// temporary, never a cached local or constant.
bool poppable(codegen_context* cg, s4 c)
{
    u1 k = entry_kind(cg, c);
    return k == RK_STACK || k == RK_TEMP;
}

}  // namespace

// The same operand: one local, constant or operand-stack value.
bool same_operand(const reg_operand* a, const reg_operand* b)
{
    return a->kind == b->kind && a->kind != 0 && a->type == b->type && a->value == b->value && a->aux == b->aux;
}

namespace {

// The second source brought on the top above the first, already placed at
// ta, both poppable.  Returns the first's counter value (the second is the
// top).
s4 load_second(codegen_context* cg, const reg_operand* a, s4 ta, const reg_operand* b)
{
    // The first source may move while the second is brought in: an exchange,
    // a spill below the top, or the spill of a full ring, after which the
    // locked top entries sit one counter value lower.  It is found again by
    // its operand-stack entry, which a fresh copy of a local or constant has
    // as well.
    const register_entry first = CUR(cg)->fent[fp_slot(ta)];
    bool on_stack = first.kind == RK_STACK;
    s4 first_index = first.index;
    auto same_entry = [&](s4 c) {
        const register_entry& e = CUR(cg)->fent[fp_slot(c)];
        return e.kind == first.kind && e.type == first.type && e.index == first.index && e.opnd == first.opnd;
    };
    auto find_first = [&] {
        if (on_stack) {
            int s = _simple_search_freg(cg, RK_STACK, first_index, 0);
            if (s >= 0)
                ta = _freg_num(cg, s);
            return;
        }
        // A cached local or a work entry: the nearest entry to the top that
        // is still the first's (a full ring's spill moved it lower).
        if (ta < fp_top(cg) && ta >= fp_bottom(cg) && same_entry(ta))
            return;
        for (s4 c = fp_top(cg) - 1; c >= fp_bottom(cg); c--) {
            if (same_entry(c)) {
                ta = c;
                return;
            }
        }
    };
    s4 tb = cg_kept_accumulator_copy(cg, b);
    if (tb < 0)
        tb = _get_wt_fp_oprnd(cg, b);
    find_first();
    if (!poppable(cg, tb) || tb == ta) {
        // The second operand's entry is not the operation's to pop (or is
        // the first's own: x op x on one operand-stack value): the operation
        // works on a copy of it, pushed on the top.
        const register_entry src = CUR(cg)->fent[fp_slot(tb)];
        bool shared = tb == ta;
        s4 c = _alloc_fp_reg(cg, RM_ALL_FP, 0);
        int s = _simple_search_freg(cg, src.kind, src.index, 0);
        if (s >= 0)
            tb = _freg_num(cg, s);
        gen_move_freg_freg(cg, c, tb);
        if (!shared)
            _free_fp_reg(cg, tb, 0);
        tb = c;
        find_first();
        cg_form(cg, "fop_second_copy");
    }
    s4 top = fp_top1(cg);
    if (tb != top) {
        rm_exchange_fregs(cg, tb, top);
        // The first on the top (a constant loaded first) went where the
        // second was: it is followed there, else the next exchange would
        // bring the second back down.
        if (ta == top)
            ta = tb;
    }
    tb = top;
    if (ta != tb - 1) {
        rm_exchange_fregs(cg, ta, tb - 1);
        ta = tb - 1;
    }
    return ta;
}

}  // namespace

// The operand's own entry, which get_top_fp86_oprnd left on the top (popped
// 0: a local that lives on), copied onto a new top entry for the operation to
// consume.  The own entry is released once copied: the hand-out locked it, and
// no bind or pop of this quadruple releases it.  (Fault mended: the lock
// outlived the quadruple, so a later write of a local overlapping it under
// another type kept the entry as a clean copy of a frame slot never stored,
// where an unlocked one is dropped.)  Returns the copy's counter value (the top).
s4 copy_own_entry_to_top(codegen_context* cg)
{
    alloc_fp86_reg(cg, RM_ALL_FP);
    s4 own = fp_top1(cg) - 1;
    gen_move_freg_freg(cg, fp_top1(cg), own);
    _free_fp_reg(cg, own, 0);
    return fp_top1(cg);
}

namespace {

// Both sources on the x87 stack, poppable: the second on the top, the first
// just below it.  Returns the first's counter value (the second is the top).
s4 load_pair(codegen_context* cg, const reg_operand* a, const reg_operand* b)
{
    int popped;
    s4 ta = get_top_fp86_oprnd(cg, const_cast<reg_operand*>(a), &popped, nullptr);
    if (!popped) {
        // A local that lives on keeps its entry: the pair's first is a copy
        // of it (the operation pops both).
        ta = copy_own_entry_to_top(cg);
    }
    return load_second(cg, a, ta, b);
}

// The counter value of the x87 slot that holds a local's or constant's
// value, or -1 (an operand-stack value or temporary, or not held).
s4 held_in_place(codegen_context* cg, const reg_operand* op)
{
    u1 k = (u1)op->kind;
    if (k != RK_LOCAL && !rk_is_const(k))
        return -1;
    int s = _search_freg(cg, op, 0);
    if (s < 0 || !sw_has(CUR(cg)->fmask, s, RS_VALID) || !freg_has_value(cg, s))
        return -1;
    return _freg_num(cg, s);
}

// Operators with a register form st(0) = st(0) op st(i).
bool has_st0_form(int op)
{
    switch (op) {
    case FOPR_ADD: case FOPR_SUB: case FOPR_MUL: case FOPR_DIV: case FOPR_SUBR: case FOPR_DIVR:
        return true;
    }
    return false;
}

}  // namespace

// esp-relative displacement of an operand's own frame word (a local's slot,
// or an operand-stack slot, which is first brought above esp by a store of
// `fill` when it lies below).
s4 home_disp(codegen_context* cg, const reg_operand* op)
{
    if ((u1)op->kind == RK_LOCAL)
        return C_Style_local(cg, (s4)op->value, 0) - cg->mci->sp_offset;
    if (C_Style_stack(cg, op->aux, 0) - cg->mci->sp_offset < 0)
        gen_move_stack_ival(cg, op->aux, 0);
    return C_Style_stack(cg, op->aux, 0) - cg->mci->sp_offset;
}

namespace {

bool is_binary_operator(int op)
{
    switch (op) {
    case FOPR_ADD: case FOPR_SUB: case FOPR_MUL: case FOPR_DIV: case FOPR_SUBR: case FOPR_DIVR:
    case FOPR_MAX: case FOPR_MIN: case FOPR_REM: case FOPR_IEREM: case FOPR_POW:
        return true;
    }
    return false;
}

// x * 1 and x / 1 (nothing to emit) and x * 2 (x + x): a small constant
// second operand (0, 1, 2 stand for 0.0, 1.0, 2.0).  Each is exact, so the
// double scaling of a product or quotient is not needed.
enum { TRIVIAL_NONE, TRIVIAL_IDENTITY, TRIVIAL_DOUBLE };
int trivial_constant(int op, const reg_operand* b)
{
    if ((u1)b->kind != RK_CONST)
        return TRIVIAL_NONE;
    if ((op == FOPR_MUL || op == FOPR_DIV) && b->value == 1)
        return TRIVIAL_IDENTITY;
    if (op == FOPR_MUL && b->value == 2)
        return TRIVIAL_DOUBLE;
    return TRIVIAL_NONE;
}

// Size in memory of a float (4) or double (8) operand.
int fp_size(const reg_operand* op) { return (u1)op->type == RT_DOUBLE ? 8 : 4; }

// The operand's memory operand: a local's frame slot, a constant of the
// constant table (its address) or of the method's data table.  Answers
// false for any other operand.
bool memory_operand_of(codegen_context* cg, const reg_operand* b, memop* m)
{
    memset(m, 0, sizeof *m);
    m->size = fp_size(b);
    m->where = 'M';
    switch ((u1)b->kind) {
    case RK_LOCAL:
        m->base = GR_ESP;
        m->disp = C_Style_local(cg, (s4)b->value, m->size == 8 ? 1 : 0) - cg->mci->sp_offset;
        m->form = MEMOP_FORM_LOCAL;
        return true;
    case RK_XCONST:
        m->disp = (s4)b->value;
        m->form = MEMOP_FORM_CONST;
        return true;
    case RK_YCONST:
        m->disp = (s4)MEMOP_DISP_IN_DISP2;
        m->disp2 = (s4)b->value;
        m->form = MEMOP_FORM_CONST;
        return true;
    }
    return false;
}

// The second operand as a memory operand, when it has one that is current:
// a local no x87 register holds, or a constant.  Answers false when the
// operand must be brought onto the stack.
bool second_in_memory(codegen_context* cg, const reg_operand* b, memop* m)
{
    if ((u1)b->kind == RK_LOCAL && _search_freg(cg, b, 0) >= 0)
        return false;
    if (!memory_operand_of(cg, b, m))
        return false;
    if ((u1)b->kind == RK_LOCAL)
        x87chk_local_read(cg, (s4)b->value, m->size == 8);
    return true;
}

// r = r op [m] for a memory operand of memory_operand_of.
void gen_op_fr_memory(codegen_context* cg, int op, s4 r, memop* m)
{
    if (m->disp == (s4)MEMOP_DISP_IN_DISP2) {
        // A data-table constant: its address is patched in.
        m->disp = (s4)0xDEADBEEF;
        gen_op_fr_memop(cg, op, r, m);
        register_datatable(cg, m->size == 8 ? 4 : 3, reinterpret_cast<const u4*>((uintptr_t)m->disp2), m->size,
                           cg->pass == CG_PASS_WRITE ? cg->code - 4 : nullptr);
    } else {
        gen_op_fr_memop(cg, op, r, m);
    }
}

// A float or double field, static or array element load whose value this
// operation reads from memory (the load itself emitted nothing).
bool folded_load(codegen_context* cg, const reg_operand* b)
{
    return (u1)b->kind == RK_LOCAL && b->source != nullptr && memop_is_used(cg, b->source, 0);
}

// A double product or quotient of FP-strict code (quadruple q, the current
// one when null), computed in 53-bit precision: rounded once, as IEEE 754
// and the interpreter round it, only when computed from a scaled operand
// (gen_fp_scale_top).  Code that is not FP-strict may hold the result with
// the x87's wider exponent, where a subnormal double is a normal number
// with a 53-bit significand: it is not scaled.  Float results need no
// scaling: a float product is exact at 53 bits, and a float quotient
// rounded to 53 bits and then to a float's 24 (or fewer, subnormal) rounds
// as once.
bool scales_double_result(codegen_context* cg, const reg_operand* d, int op, const quadruple* q = nullptr)
{
    if ((u1)d->type != RT_DOUBLE || (cg->flags & FPM_MASK) == FPM_SINGLE)
        return false;
    if (op != FOPR_MUL && op != FOPR_DIV && op != FOPR_DIVR)
        return false;
    return fp_strict_quad(cg, q) != 0;
}

int reverse_operator(int op)
{
    switch (op) {
    case FOPR_SUB: return FOPR_SUBR;
    case FOPR_SUBR: return FOPR_SUB;
    case FOPR_DIV: return FOPR_DIVR;
    case FOPR_DIVR: return FOPR_DIV;
    }
    return op;
}

// The top r is the operation's own value (a copy or an operand-stack
// value it consumes) and b, a local dying at this quadruple, lies in its
// entry just below it.
bool b_dies_below(codegen_context* cg, quadruple** slot, s4 r, s4 tb, const reg_operand* b)
{
    if (slot == nullptr || *slot == nullptr)
        return false;
    u1 k = CUR(cg)->fent[fp_slot(r)].kind;
    if ((k != RK_TEMP && k != RK_STACK) || sw_has(CUR(cg)->fmask, fp_slot(tb), RS_LOCKED))
        return false;
    return fp_local_dies_here(cg, *slot, b);
}

}  // namespace

// acc = x (x a local held below the top) followed by acc' = acc op y, y a
// local that dies there and is held on the top: the pair is one reversed
// operator on y's entry, st(0) = st(k) op st(0) (fsubr st,st(k) for
// acc - y), where the move alone would copy x up (fld st(k)) and the
// operation pop into y's entry.  The operation's one rounding is the same:
// no precision switch falls between two floating quadruples, and the
// scaled double products and quotients are left to their own path.  The
// next quadruple then only binds its result (fp_done_quad).  Answers true
// when the operation was emitted.
bool move_takes_next_operation(codegen_context* cg, reg_operand* d, reg_operand* x)
{
    if (!cg_is_accumulator(d) || x->kind != OPND_LOCAL || folded_load(cg, x) || cg_keeps_accumulator(cg, d))
        return false;
    // (An operation that keeps the accumulator for a later reader works
    // on a copy: acc itself must stay.)
    s4 at = 0;
    quadruple* n = next_quadruple(cg, &at);
    if (n == nullptr || (n->opcode != OPC_FOP2 && n->opcode != OPC_DOP2) || !has_st0_form(n->op) ||
        (n->flags_a & QA_KEEP_FP_POP))
        return false;
    if ((n->src1.kind & QK_KIND_MASK) != QK_ACCUMULATOR || (n->src2.kind & QK_KIND_MASK) != QK_VARIABLE)
        return false;
    char type = n->opcode == OPC_DOP2 ? 'D' : 'F';
    u1 qt = type == 'D' ? QT_DOUBLE : QT_FLOAT;
    if (x->type != type || d->type != type || (u1)(n->src2.kind >> QT_SHIFT) != qt ||
        (u1)(n->result.kind >> QT_SHIFT) != qt)
        return false;
    // y read in place from memory by the operation (a field or element
    // load folded into it) is no entry of the stack: its temporary's number
    // may name an older value still held there.  Whether the load folds is
    // decided at the operation, not at this move.
    if (Qmemop_is_used((u2)(n->src2.kind | n->src2.flags << 8), cg->bbtable[cg->cur_bb], at, cg) != nullptr)
        return false;
    reg_operand y = {OPND_LOCAL, type, 0, n->src2.number, &n->src2};
    if (same_operand(x, &y) || scales_double_result(cg, &y, n->op, n))
        return false;
    s4 top = fp_top1(cg);
    s4 tx = held_in_place(cg, x);
    if (tx < 0 || tx == top || held_in_place(cg, &y) != top || !fp_local_dies_here(cg, n, &y))
        return false;
    if (tx == top - 1 && fp_local_dies_here(cg, current_quadruple(cg), x) &&
        !sw_has(CUR(cg)->fmask, fp_slot(tx), RS_LOCKED)) {
        // x dies at this move as well, just below y: the operator pops y
        // into x's entry (st(1) = st(1) op st(0)), which leaves no dead
        // entry of x behind on the stack.
        gen_op_fr_fr(cg, n->op, tx, top, 1);
        change_fplocalreg_as_work(cg, tx);
        change_fplocalreg_as_work(cg, top);
        _free_fp_reg(cg, top, 0);
        _assoc_fp86_oprnd(cg, d, tx, 1, 0, 0);
        cg->regs.rm->fp_done_quad = n;
        cg_form(cg, "fop_pop_both_dying");
        return true;
    }
    gen_op_fr_fr(cg, reverse_operator(n->op), top, tx, 0);
    change_fplocalreg_as_work(cg, top);
    _assoc_fp86_oprnd(cg, d, top, 1, 0, 0);
    cg->regs.rm->fp_done_quad = n;
    cg_form(cg, "fop_top_reversed");
    return true;
}

namespace {

// An operand-stack value that a quadruple after position `at` of the
// current block reads before one defines it again (a value the move kept).
bool stack_value_read_after(codegen_context* cg, s4 at, const quad_operand* v)
{
    bbattr* bb = cg->bbtable[cg->cur_bb];
    u1 kind = v->kind & QK_KIND_MASK;
    auto same = [&](u1 k, u2 number) { return (k & QK_KIND_MASK) == kind && number == v->number; };
    for (u4 j = (u4)at + 1; j < bb->quad_count; j++) {
        const quadruple* q = bb->catbl[j];
        if (q->opcount & QC_DELETED)
            continue;
        if (quad_any_source(q, same))
            return true;
        if (same(q->result.kind, q->result.number))
            return false;
    }
    return false;
}

// v = x op y (or y op x), v and x operand-stack values (or the x87
// accumulator) and y a local held in an x87 register, followed by y = v (sum +=
// a[i] * b[i]): the operation pops x into y's entry (faddp st(k),st;
// fsubrp for x - y), which then holds y's new value, where it would
// compute on the top and store the top into y's entry with a second pop.
// The value is rounded for y as the in-place update y = y op x rounds it;
// nothing can raise between the two quadruples.  The move then only sees
// its work done (fp_done_quad).  Answers true when the operation was
// emitted.
bool op_takes_next_move(codegen_context* cg, quadruple** slot, int op, reg_operand* d, reg_operand* a,
                        reg_operand* b)
{
    quadruple* q = *slot;
    if (d->kind != OPND_ARG || d->source == nullptr || (q->flags_a & QA_KEEP_FP_POP) || !has_st0_form(op) ||
        same_operand(a, b))
        return false;
    bool y_first = a->kind == OPND_LOCAL;
    reg_operand* x = y_first ? b : a;
    reg_operand* y = y_first ? a : b;
    if (x->kind != OPND_ARG || y->kind != OPND_LOCAL || folded_load(cg, x) ||
        folded_load(cg, y) || scales_double_result(cg, d, op, q))
        return false;
    s4 at = 0;
    quadruple* n = next_quadruple(cg, &at);
    if (n == nullptr || (n->flags_a & QA_KEEP_FP_POP))
        return false;
    char type = d->type;
    if (type != x->type || type != y->type)
        return false;
    u1 qt = type == 'D' ? QT_DOUBLE : QT_FLOAT;
    u1 move = type == 'D' ? OPC_DSTORE : OPC_FSTORE;
    u1 copy = type == 'D' ? OPC_DMOVE : OPC_FMOVE;
    u1 dk = d->source->kind & QK_KIND_MASK;
    if ((n->opcode != move && n->opcode != copy) || (n->src1.kind & QK_KIND_MASK) != dk ||
        (dk != QK_ACCUMULATOR && n->src1.number != d->source->number) || stack_value_read_after(cg, at, d->source) ||
        (n->result.kind & QK_KIND_MASK) != QK_VARIABLE || (u1)(n->src1.kind >> QT_SHIFT) != qt ||
        (u1)(n->result.kind >> QT_SHIFT) != qt || n->result.number != y->value)
        return false;
    reg_operand yd = {OPND_LOCAL, type, 0, n->result.number, &n->result};
    if (held_in_place(cg, y) < 0 || query_fp_dest_oprnd(cg, &yd) < 0)
        return false;
    int t = tobe_truncated(cg, &yd, op, 0);
    s4 r = _get_rd_fp_oprnd(cg, y, 0);
    r = gen_op_fr_oprnd_inplace(cg, slot, y_first ? op : reverse_operator(op), r, x);
    r = query_fp_oprnd(cg, y);
    _assoc_fp86_oprnd(cg, &yd, r, 0, 0, t);
    cg->regs.rm->fp_done_quad = n;
    cg_form(cg, "fop_pop_into_stored_local");
    return true;
}
}  // namespace

// r = r op b for the top register r: x * 1 and x / 1 emit nothing, x * 2 is
// fadd st,st; b held in an x87 register gives op st,st(i); b in memory (a
// frame slot, a constant) the memory form; any other b is brought onto the
// stack above r and popped by the operation.  Returns r's counter value
// (the top), which may have moved when b was brought in.
int gen_op_fr_oprnd(codegen_context* cg, quadruple** slot, int op, int r, const reg_operand* b)
{
    switch (trivial_constant(op, b)) {
    case TRIVIAL_IDENTITY:
        cg_form(cg, "fop_x1");
        return r;
    case TRIVIAL_DOUBLE:
        gen_op_fr_fr(cg, FOPR_ADD, r, r, 0);
        cg_form(cg, "fop_x2_fadd");
        return r;
    }
    if (has_st0_form(op)) {
        memop m;
        if (folded_load(cg, b)) {
            // A field or element load folded into the operation: its
            // address registers are freed once the instruction reads it.
            // The load emitted nothing, so an x87 register still naming
            // its local (a temporary the front end reuses) holds the
            // local's previous value: that copy is dropped, never read.
            _invalidate_fregs(cg, -1, b);
            _memop_getregs(cg, &m, const_cast<reg_operand*>(b), slot, 0, 0, 0, 0);
            gen_op_fr_memop(cg, op, r, &m);
            memop_freeregs(cg, 0, 0, &m);
            memop_invalidate_if_lastuse(cg, 0, 0, &m);
            cg_form(cg, "fop_memop_fold");
            return r;
        }
        s4 tb = held_in_place(cg, b);
        if (tb >= 0 && tb + 1 == r && r == fp_top1(cg) && b_dies_below(cg, slot, r, tb, b)) {
            // b dies just below the top: the operation pops the top into
            // b's entry (fop st(1),st reversed), which holds the result.
            gen_op_fr_fr(cg, reverse_operator(op), tb, r, 1);
            change_fplocalreg_as_work(cg, tb);
            _free_fp_reg(cg, r, 0);
            cg_form(cg, "fop_pop_dying");
            return tb;
        }
        if (tb >= 0 && tb != r) {
            gen_op_fr_fr(cg, op, r, tb, 0);   // st(0) = st(0) op st(i)
            return r;
        }
        if (tb < 0 && second_in_memory(cg, b, &m)) {
            gen_op_fr_memory(cg, op, r, &m);
            cg_form(cg, m.form == MEMOP_FORM_LOCAL ? "fop_memop_local" : "fop_memop_const");
            return r;
        }
    }
    r = load_second(cg, nullptr, r, b);
    s4 tb = r + 1;
    gen_op_fr_fr(cg, op, r, tb, 1);
    // A run-time routine's scratch room may have spilled entries below
    // the operands, which then sit lower: they are still the top two.
    tb = fp_top1(cg);
    _free_fp_reg(cg, tb, 0);
    return tb - 1;
}

namespace {

// Entries r (the operation's own, locked for it) and t may change places:
// both hold a value, t is unlocked, and neither is a local cached at the
// block's entry (its place there is the one the block's exits hand on, and
// an exchange would have to be undone at a back edge).
bool exchange_keeps_block_entry(codegen_context* cg, s4 r, s4 t)
{
    for (s4 c : {r, t}) {
        int s = fp_slot(c);
        reg_operand held;
        operand_from_entry(&held, &CUR(cg)->fent[s]);
        if ((c != r && sw_has(CUR(cg)->fmask, s, RS_LOCKED)) || !sw_has(CUR(cg)->fmask, s, RS_VALID) ||
            !freg_has_value(cg, s) ||
            (held.kind == OPND_LOCAL && is_initially_cached_fp_oprnd(cg, &held)))
            return false;
    }
    return true;
}

}  // namespace

// d = d op s, d held in register r (st(k)): the second operand is taken from
// a register, from memory, or brought onto the top and popped by the
// operation (fop st(k),st).  Only the operators with a register form.
// Returns r's counter value afterwards.
int gen_op_fr_oprnd_inplace(codegen_context* cg, quadruple** slot, int op, int r, reg_operand* s)
{
    s4 top = fp_top1(cg);
    if (r == top) {
        // On the top: every form of the second operand (register, memory,
        // constant, or brought in and popped) applies.
        cg_form(cg, "fop_inplace_top");
        return gen_op_fr_oprnd(cg, slot, op, r, s);
    }
    if (folded_load(cg, s) && exchange_keeps_block_entry(cg, r, top)) {
        // A folded load read in place on the top (fsubr [m]) after an
        // exchange, where loading it and popping it into r take as many
        // instructions: d's new value is left on the top, where a store
        // that ends it pops it.
        rm_exchange_fregs(cg, r, top);
        cg_form(cg, "fop_inplace_fold_xchg");
        return gen_op_fr_oprnd(cg, slot, op, top, s);
    }
    // Below the top: the second operand is brought onto the top (an
    // operand-stack value already there is used in place) and popped.
    // Bringing it in may spill entries and so move r: r is found again by
    // its entry.
    const register_entry held = CUR(cg)->fent[fp_slot(r)];
    int popped = 1;
    if (folded_load(cg, s)) {
        // A field or element load folded into the operation: the memory
        // forms work on st(0) only, so the value is loaded onto the top from
        // its memory operand (the load itself emitted nothing, and the
        // local's frame slot was never written).  An x87 register still
        // naming the local holds its previous value: dropped, never read.
        _invalidate_fregs(cg, -1, s);
        fp_load_folded_oprnd(cg, s, slot);
        cg_form(cg, "fop_inplace_fold_load");
    } else if (s->kind == OPND_ARG && query_fp_oprnd(cg, s) == top)
        _get_wt_fp_oprnd(cg, s);
    else
        get_top_fp86_oprnd(cg, s, &popped, slot);
    int again = _simple_search_freg(cg, held.kind, held.index, 0);
    if (again >= 0)
        r = _freg_num(cg, again);
    top = fp_top1(cg);
    gen_op_fr_fr(cg, op, r, top, popped);
    // Popped: the second leaves the model; else it is a local's own entry,
    // released (unlocked) in place.
    _free_fp_reg(cg, top, 0);
    cg_form(cg, "fop_inplace_st_i");
    return r;
}

namespace {

// In-place operators: those with both register forms.
bool inplace_operator(int op) { return has_st0_form(op); }

// The source on the top as a value the operation may change: a source
// that keeps its own entry (and is not the destination) is copied.
s4 operand_to_consume(codegen_context* cg, reg_operand* a, const reg_operand* d, quadruple** slot)
{
    int popped;
    get_top_fp86_oprnd(cg, a, &popped, slot);
    if (!popped && !same_operand(a, d))
        copy_own_entry_to_top(cg);
    return fp_top1(cg);
}

// The first operand of a double product or quotient scaled where a copy
// of it would be made (top_fp86_oprnd_is_new_copy): the scale constant is
// loaded into the new top entry and multiplied there by the operand, in its
// register or in memory (fld K; fmul st,st(i) or fmul [m]): one instruction
// and one x87 load fewer than copying the operand up and scaling the copy.
// The product is exact, so the order of the factors leaves it the same.
// Returns the top.
s4 scaled_copy_to_top(codegen_context* cg, const reg_operand* a, int up)
{
    fp86_make_room(cg, nullptr, 0);
    s4 held;
    s4 t = _alloc_fp_copy_entry(cg, a, &held);
    gen_fp_load_scale(cg, up);
    if (held >= 0) {
        gen_op_fr_fr(cg, FOPR_MUL, t, held, 0);
        cg_form(cg, "fp_scale_copy_reg");
    } else {
        memop m;
        if (!memory_operand_of(cg, a, &m))
            cg_internal_error("scaled_copy_to_top: operand %d has no memory form", (int)a->kind);
        if ((u1)a->kind == RK_LOCAL)
            x87chk_local_read(cg, (s4)a->value, m.size == 8);
        gen_op_fr_memory(cg, FOPR_MUL, t, &m);
        cg_form(cg, "fp_scale_copy_mem");
    }
    return fp_top1(cg);
}

// The words of a double constant operand (a small integer constant, one
// of the constant table or of the data table); false for any other operand.
bool double_constant_words(const reg_operand* c, u4* lo, u4* hi)
{
    if ((u1)c->type != RT_DOUBLE)
        return false;
    u8 bits;
    switch ((u1)c->kind) {
    case RK_CONST: {
        double v = (double)(s4)c->value;
        memcpy(&bits, &v, 8);
        break;
    }
    case RK_XCONST:
    case RK_YCONST:
        memcpy(&bits, reinterpret_cast<const void*>((uintptr_t)c->value), 8);
        break;
    default:
        return false;
    }
    *lo = (u4)bits;
    *hi = (u4)(bits >> 32);
    return true;
}

// The result of operator op, on the top ta, made the destination's and
// rounded to its width where tobe_truncated says so.  A double rounded
// through memory (the frame's spill area, or the frame slot of a local
// whose new cache is this top entry) whose only reader is the next
// quadruple's scaled product or quotient is read back already scaled for
// it: fstp [T]; fld K (or the scaled constant factor); fmul [T], the reload
// folded into the scaling, one x87 load fewer than fstp [T]; fld [T];
// fld K; fmulp.  The factor read is the stored double, rounded with the
// double exponent range (a sum beyond the largest double reads back as
// infinity), and K * [T] is exact, so the top is the value the consumer
// would have scaled itself (op_on_prescaled_top takes it).  A local's slot
// keeps the rounded value; its cache holds the scaled one only until the
// consumer, where the local ends (next_scales_top).
void bind_result(codegen_context* cg, reg_operand* d, s4 ta, int op)
{
    u1 k = (u1)d->kind;
    bool local_top = k == RK_LOCAL && ta == fp_top1(cg) && fp_local_cached_on_top(cg, d);
    u4 lo = 0, hi = 0;
    s4 by = 0;
    if (ta == fp_top1(cg) && (k == RK_STACK || local_top))
        by = next_scales_top(cg, d, &lo, &hi);
    // A local with no entry yet is rounded as the entry it is to get
    // (_assoc_fp86_oprnd asks the same of its new cache).
    int t = tobe_truncated(cg, d, op, local_top && by != 0 ? 1 : 0);
    if (!t)
        by = 0;
    if (by == 0) {
        _assoc_fp86_oprnd(cg, d, ta, 1, 0, t);
        return;
    }
    s4 disp;
    if (k == RK_LOCAL) {
        disp = C_Style_local(cg, (s4)d->value, 1) - cg->mci->sp_offset;
        gen_move_local_freg_p(cg, (s4)d->value, ta, 1, 1);
    } else {
        disp = get_offset_of_fpspillarea_in_frame_w_check(cg, 8) - cg->mci->sp_offset;
        gen_move_mm_fr8(cg, GR_ESP, 0, 0, disp, 1, FRAME_STORE_ATTR);
    }
    // st0 = K (or C * 2^-15360) in the entry the store gave up.
    if (by == FP_PRESCALED_CONST)
        gen_fp_load_scaled_double(cg, lo, hi);
    else
        gen_fp_load_scale(cg, 0);
    gen_mul_fr_mm(cg, 0, GR_ESP, 0, 0, disp, 8);
    cg_form(cg, k == RK_LOCAL ? "fp_round_scaled_reload_local" : "fp_round_scaled_reload");
    _assoc_fp86_oprnd(cg, d, ta, 1, 1, 0);
    if (k == RK_LOCAL && query_fp_oprnd(cg, d) != fp_top1(cg))
        cg_internal_error("bind_result: the scaled value left the x87 top");
    cg->fp_prescaled = cg->cur_quad + 2;
    cg->fp_prescaled_by = by;
}

// d = x * C for a double constant C (words lo, hi), rounded once as a
// double: the constant is scaled instead of x (gen_fp_load_scaled_double),
// so the operation is fld C'; fmul x (x held in a register, in memory, or
// a folded load) or, x a value on the top the operation consumes, fld C';
// fmulp st(1),st; then the scale back up.
int product_with_scaled_constant(codegen_context* cg, quadruple** slot, reg_operand* d, reg_operand* x, u4 lo,
                                 u4 hi)
{
    memop m;
    if (folded_load(cg, x) || held_in_place(cg, x) >= 0 || memory_operand_of(cg, x, &m)) {
        fp86_make_room(cg, nullptr, 0);
        alloc_fp86_reg(cg, RM_ALL_FP);
        gen_fp_load_scaled_double(cg, lo, hi);
        gen_op_fr_oprnd(cg, slot, FOPR_MUL, fp_top1(cg), x);
    } else {
        operand_to_consume(cg, x, d, slot);
        alloc_fp86_reg(cg, RM_ALL_FP);
        gen_fp_load_scaled_double(cg, lo, hi);
        s4 k = fp_top1(cg);
        gen_op_fr_fr(cg, FOPR_MUL, k - 1, k, 1);
        _free_fp_reg(cg, k, 0);
    }
    gen_fp_scale_top(cg, 1);
    bind_result(cg, d, fp_top1(cg), FOPR_MUL);
    return 0;
}

// d = a op b where both operands are the operation's to consume where they
// lie, a just below b on the top (b.x loaded after a.x, each load keeping
// its own instruction): the operation pops b into a's entry, fsubrp
// st(1),st, where bringing a to the top would exchange the two first.
// Answers true when the operation was emitted and its result bound.
bool op_pops_pair_in_place(codegen_context* cg, quadruple** slot, int op, reg_operand* d, reg_operand* a,
                           reg_operand* b)
{
    if (trivial_constant(op, b) != TRIVIAL_NONE || folded_load(cg, a) || folded_load(cg, b))
        return false;
    s4 top = fp_top1(cg);
    if (top - 1 < fp_bottom(cg) || fp_consumable_entry(cg, b, slot) != top ||
        fp_consumable_entry(cg, a, slot) != top - 1)
        return false;
    s4 rb = fp_take_consumable_entry(cg, b);
    s4 ra = fp_take_consumable_entry(cg, a);
    if (ra != top - 1 || rb != top)
        cg_internal_error("op_pops_pair_in_place: the operands moved");
    gen_op_fr_fr(cg, op, ra, rb, 1);
    _free_fp_reg(cg, rb, 0);
    cg_form(cg, "fop_pair_pop_in_place");
    bind_result(cg, d, ra, op);
    return true;
}

// d = a op b computed on a copy of a brought to the top; the result is
// made d's.
int gen_op_on_top(codegen_context* cg, quadruple** slot, int op, reg_operand* d, reg_operand* a, reg_operand* b)
{
    if (folded_load(cg, a)) {
        // The first operand is a field or element load folded into the
        // operation (b.vx - t): the second becomes the register operand and
        // the operator is reversed, fsubr [b.vx] on t, so that the load
        // takes no instruction and no entry of its own.  A double product
        // or quotient of FP-strict code is scaled on the register operand
        // as usual (b / a as a DIVR from b scaled up).
        if (!has_st0_form(op) || folded_load(cg, b))
            cg_internal_error("gen_op_on_top: a folded first operand of operator %d", op);
        cg_form(cg, "fop_memop_fold_first");
        return gen_op_on_top(cg, slot, reverse_operator(op), d, b, a);
    }
    if (same_operand(a, b) && (a->kind == OPND_ARG || same_operand(a, d))) {
        // x op x on one operand-stack value, or x = x op x: a copy of x is
        // pushed above it, and only the copy is scaled (a product of two
        // scaled factors would be scaled twice).
        s4 tx = operand_to_consume(cg, a, d, slot);
        s4 c = alloc_fp86_reg(cg, RM_ALL_FP);
        tx = c - 1;
        gen_move_freg_freg(cg, c, tx);
        bool scaled = scales_double_result(cg, d, op);
        if (scaled)
            gen_fp_scale_top(cg, op == FOPR_DIVR);
        c = fp_top1(cg);
        tx = c - 1;
        if (has_st0_form(op)) {
            gen_op_fr_fr(cg, op, c, tx, 0);      // st(0) = x' op x
            gen_move_fr_fr_p(cg, tx, c, 1);      // into x's entry, popped
        } else {
            gen_op_fr_fr(cg, op, tx, c, 1);
        }
        _free_fp_reg(cg, fp_top1(cg), 0);
        if (scaled)
            gen_fp_scale_top(cg, 1);
        cg_form(cg, "fop_self_copy");
        bind_result(cg, d, fp_top1(cg), op);
        return 0;
    }
    // The register operand is scaled, whatever form the second takes (a
    // memory operand included), so that the one rounding of the result is
    // the double's: a / b and a * b from a scaled down, b / a (DIVR) from a
    // scaled up.
    bool scaled = trivial_constant(op, b) == TRIVIAL_NONE && scales_double_result(cg, d, op);
    u4 lo, hi;
    if (scaled && op == FOPR_MUL) {
        if (double_constant_words(b, &lo, &hi))
            return product_with_scaled_constant(cg, slot, d, a, lo, hi);
        if (double_constant_words(a, &lo, &hi))
            return product_with_scaled_constant(cg, slot, d, b, lo, hi);
    }
    if (!scaled && has_st0_form(op) && !same_operand(a, b) && op_pops_pair_in_place(cg, slot, op, d, a, b))
        return 0;
    s4 ta;
    if (scaled && top_fp86_oprnd_is_new_copy(cg, a, slot)) {
        ta = scaled_copy_to_top(cg, a, op == FOPR_DIVR);
    } else {
        ta = operand_to_consume(cg, a, d, slot);
        if (scaled) {
            gen_fp_scale_top(cg, op == FOPR_DIVR);
            ta = fp_top1(cg);
        }
    }
    ta = gen_op_fr_oprnd(cg, slot, op, ta, b);
    if (scaled) {
        gen_fp_scale_top(cg, 1);
        ta = fp_top1(cg);
    }
    bind_result(cg, d, ta, op);
    return 0;
}

// d = a op b where the top, a (or b of a product), the operand-stack value
// the previous quadruple made, is already scaled for it: by 2^-15360 (by
// FP_PRESCALED_K), or by the other factor, a constant, scaled by 2^-15360
// (FP_PRESCALED_CONST).  What remains is the operation with the other
// operand and the scale back up.  Answers false when this operation does
// not take the scaled value so; the top has then been scaled back.
bool op_on_prescaled_top(codegen_context* cg, quadruple** slot, int op, reg_operand* d, reg_operand* a,
                         reg_operand* b, s4 by)
{
    s4 top = fp_top1(cg);
    bool am = query_fp_oprnd(cg, a) == top;
    bool bm = !am && query_fp_oprnd(cg, b) == top;
    reg_operand* x = am ? a : b;
    reg_operand* y = am ? b : a;
    u4 lo, hi;
    bool takes = (am || (bm && op == FOPR_MUL)) && !same_operand(a, b) && trivial_constant(op, y) == TRIVIAL_NONE &&
                 scales_double_result(cg, d, op) &&
                 ((u1)x->kind == RK_STACK || ((u1)x->kind == RK_LOCAL && (fp_local_dies_here(cg, *slot, x) || fp_local_ends_here(cg, *slot, x, true))));
    if (by == FP_PRESCALED_CONST)
        takes = takes && op == FOPR_MUL && double_constant_words(y, &lo, &hi);
    if (!takes) {
        if (by != FP_PRESCALED_K || !(am || bm))
            cg_internal_error("scaled x87 top not taken by its product");
        gen_fp_scale_top(cg, 1);
        cg_form(cg, "fp_prescale_undone");
        return false;
    }
    s4 t = operand_to_consume(cg, x, d, slot);
    if (by == FP_PRESCALED_K)
        t = gen_op_fr_oprnd(cg, slot, op, t, y);
    gen_fp_scale_top(cg, 1);
    bind_result(cg, d, fp_top1(cg), op);
    return true;
}

}  // namespace

// A pre-scaled x87 top (gen_I2F, the rounding of a sum) that the quadruple
// about to be generated does not take: scaled back first.  Not reached
// while the producer and its consumer agree, but a value scaled twice or
// never would be wrong silently.
void fp_prescaled_settle(codegen_context* cg, const quadruple* q)
{
    if (cg->fp_prescaled == 0)
        return;
    if (cg->fp_prescaled == cg->cur_quad + 1 && q->opcode == OPC_DOP2)
        return;
    if (cg->fp_prescaled_by != FP_PRESCALED_K)
        cg_internal_error("scaled x87 top left for another quadruple");
    cg->fp_prescaled = 0;
    gen_fp_scale_top(cg, 1);
    cg_form(cg, "fp_prescale_undone");
}

namespace {

// d = d op s, d's entry on the top and s, a local dying here, in the entry
// just below it (ti = p + ti with p made just before ti): the operation
// pops d's old value into s's entry (faddp st(1),st; fsubrp for d - s),
// which becomes d's, where the update in place would leave s's dead entry
// on the stack to be popped at the block's end.  Neither local may be one
// cached at block entry (their places are the ones the block's exits hand
// on).  Answers true when the operation was emitted and d bound.
bool inplace_pops_into_dying(codegen_context* cg, quadruple** slot, int op, reg_operand* d, reg_operand* s)
{
    if (slot == nullptr || *slot == nullptr || s->kind != OPND_LOCAL || folded_load(cg, s) ||
        trivial_constant(op, s) != TRIVIAL_NONE || is_initially_cached_fp_oprnd(cg, d))
        return false;
    s4 top = fp_top1(cg);
    s4 ts = held_in_place(cg, s);
    if (held_in_place(cg, d) != top || ts != top - 1 || ts < fp_bottom(cg) ||
        sw_has(CUR(cg)->fmask, fp_slot(ts), RS_LOCKED) || sw_has(CUR(cg)->fmask, fp_slot(top), RS_LOCKED) ||
        !fp_local_dies_here(cg, *slot, s))
        return false;
    int t = tobe_truncated(cg, d, op, 0);
    gen_op_fr_fr(cg, reverse_operator(op), ts, top, 1);   // st(1) = st(0) op st(1), popped
    change_fplocalreg_as_work(cg, ts);
    change_fplocalreg_as_work(cg, top);
    _free_fp_reg(cg, top, 0);
    _assoc_fp_oprnd(cg, d, ts, 0, 0);
    if (t)
        spilloutin_fr(cg, ts, d, 0);
    cg_form(cg, "fop_inplace_pop_dying");
    return true;
}

}  // namespace

// d = d op s.  A local d held in an x87 register is updated in its own
// register (no copy to the top and back); the result is rounded there
// when its width requires it.
int gen_op2_FF(codegen_context* cg, int op, reg_operand* d, reg_operand* s, quadruple** slot)
{
    bool scaled = trivial_constant(op, s) == TRIVIAL_NONE && scales_double_result(cg, d, op);
    if (d->kind == OPND_LOCAL && inplace_operator(op) && !scaled && !same_operand(d, s) &&
        inplace_pops_into_dying(cg, slot, op, d, s))
        return 0;
    if (d->kind == OPND_LOCAL && inplace_operator(op) && !scaled && !same_operand(d, s) &&
        query_fp_dest_oprnd(cg, d) >= 0) {
        int t = tobe_truncated(cg, d, op, 0);
        s4 r = _get_rd_fp_oprnd(cg, d, 0);
        r = gen_op_fr_oprnd_inplace(cg, slot, op, r, s);
        // Bringing s in may have spilled entries below d's register.
        r = query_fp_oprnd(cg, d);
        _assoc_fp86_oprnd(cg, d, r, 0, 0, t);
        return 0;
    }
    return gen_op_on_top(cg, slot, op, d, d, s);
}

// d = a op b.  The destination that is also a source is updated in place
// (gen_op2_FF); otherwise the first source becomes a writable value on the
// top.  A second source that is a local or constant already held in an x87
// slot is used where it is (op st(0),st(i): no copy, nothing popped); any
// other is brought on the top above the first (a copy when it is a cached
// local or a constant, so that it can be popped), and the operation pops it.
int gen_op2_FFF(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int op = (*slot)->op;
    if (!is_binary_operator(op))
        cg_service_missing("unsupported floating binary operator");
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    reg_operand* b = &o->r[4];
    if (cg->regs.rm->fp_done_quad == *slot) {
        // The move before computed this operation on the top (see
        // move_takes_next_operation): only the result is bound.
        cg->regs.rm->fp_done_quad = nullptr;
        s4 t = get_wt_fp86_oprnd(cg, a);
        if (t != fp_top1(cg))
            cg_internal_error("gen_op2_FFF: the computed operation is not on the top");
        _assoc_fp86_oprnd(cg, d, t, 1, 0, tobe_truncated(cg, d, op, 0));
        return 0;
    }
    if (cg->fp_prescaled == cg->cur_quad + 1) {
        s4 by = cg->fp_prescaled_by;
        cg->fp_prescaled = 0;
        if (op_on_prescaled_top(cg, slot, op, d, a, b, by))
            return 0;
    }
    if (op_takes_next_move(cg, slot, op, d, a, b))
        return 0;
    if (d->kind == OPND_LOCAL && !same_operand(a, b)) {
        if (same_operand(d, a))
            return gen_op2_FF(cg, op, d, b, slot);
        bool commutative = op == FOPR_ADD || op == FOPR_MUL;
        if (same_operand(d, b) && (commutative || op == FOPR_SUB || op == FOPR_DIV))
            return gen_op2_FF(cg, commutative ? op : reverse_operator(op), d, a, slot);
    }
    return gen_op_on_top(cg, slot, op, d, a, b);
}

// d = op a: negation, absolute value, square root, rounding and the
// library functions, on the top.
int gen_op1_FF(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int op = (*slot)->op;
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    s4 t = operand_to_consume(cg, a, d, slot);
    gen_op_fr(cg, op, t);
    // The operand is still the top, one counter value lower for each entry
    // spilled to make scratch room for the instruction or routine.  (Fault
    // mended: the result was bound at the old counter value, above the top,
    // and the model lost track of the hardware stack: garbage sums and a
    // drifting esp in a loop keeping eight doubles.)
    bind_result(cg, d, fp_top1(cg), op);
    return 0;
}

// The register that holds the three-way compare's second operand where it
// can be read in place: a local or constant of the compare's own type held
// in an x87 register below the top (the first operand goes to the top), not
// a folded memory operand, not the first operand itself; else -1.
static s4 fcmp3_second_in_place(codegen_context* cg, quadruple** slot, const reg_operand* a, const reg_operand* b)
{
    if (same_operand(a, b) || b->kind == OPND_ARG)
        return -1;
    if (b->type != (opc_takes_float((*slot)->opcode) ? 'F' : 'D'))
        return -1;
    if (b->source != nullptr && memop_is_used(cg, b->source, 0))
        return -1;
    s4 r = held_in_place(cg, b);
    return r == fp_top1(cg) ? -1 : r;
}

// d = fcmpl/fcmpg(a, b): -1, 0 or +1 in an integer register; NaN gives -1
// (fcmpl) or +1 (fcmpg).  A second operand held in an x87 register is
// compared where it is (the operands exchanged when only the first is so
// held, which switches the rule and negates the answers); otherwise both
// are loaded and popped by the compare.
int gen_fcmpu_IFF(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int qrule = (*slot)->op;
    if (qrule != QOP_CMPL && qrule != QOP_CMPG)
        cg_service_missing("floating compare with an unknown NaN rule");
    int rule = qrule == QOP_CMPL ? FCMP_NAN_LESS : FCMP_NAN_GREATER;
    const reg_operand* d = &o->r[0];
    reg_operand* a = &o->x[2];
    reg_operand* b = &o->x[4];
    int exchanged = 0;
    if (fcmp3_second_in_place(cg, slot, a, b) < 0 && fcmp3_second_in_place(cg, slot, b, a) >= 0) {
        std::swap(a, b);
        rule = rule == FCMP_NAN_LESS ? FCMP_NAN_GREATER : FCMP_NAN_LESS;
        exchanged = 1;
    }
    if (fcmp3_second_in_place(cg, slot, a, b) >= 0) {
        int popped;
        s4 ta = get_top_fp86_oprnd(cg, a, &popped, nullptr);
        // Making room for the first may have moved the second or given
        // up its register.
        if (fcmp3_second_in_place(cg, slot, a, b) >= 0 && ta == fp_top1(cg)) {
            s4 tb = _get_rd_fp_oprnd(cg, b, 0);
            int r = gi_alloc(cg, RM_ALL_INT, 0);
            fcmp3_fr_cached(cg, rule, gid(r), ta, tb, exchanged, popped);
            free_fp86_reg(cg, ta, popped);
            free_fp86_reg(cg, tb, 0);
            invalidate_if_lastuse(cg, b);
            if (a->kind != OPND_ARG)
                invalidate_if_lastuse(cg, a);
            gi_bind(cg, d, r);
            return 0;
        }
        if (!popped)
            ta = copy_own_entry_to_top(cg);
        ta = load_second(cg, a, ta, b);
        int r = gi_alloc(cg, RM_ALL_INT, 0);
        fcmp3_fr_loaded(cg, rule, gid(r), ta, exchanged, 1);
        _free_fp_reg(cg, ta + 1, 0);
        _free_fp_reg(cg, ta, 0);
        gi_bind(cg, d, r);
        return 0;
    }
    s4 ta = load_pair(cg, a, b);
    s4 tb = ta + 1;
    int r = gi_alloc(cg, RM_ALL_INT, 0);
    fcmp3_fr_loaded(cg, rule, gid(r), ta, exchanged, 1);
    _free_fp_reg(cg, tb, 0);
    _free_fp_reg(cg, ta, 0);
    gi_bind(cg, d, r);
    return 0;
}

// gen_fcmpu_CFF, the compare of a compare-and-branch quadruple, is in
// gen_fp_cmp.cpp.
