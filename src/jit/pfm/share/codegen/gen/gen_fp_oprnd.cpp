// The two x87 operand services through which the floating-point generators
// reach their operands: bringing an operand to the top as a value an
// operation may work on, and making a value left in an entry the
// destination's (cached in an x87 entry, stored into a local's frame slot,
// or both), narrowed or rounded to the destination's width where the value
// would otherwise keep excess precision.
#include "codegen/glue/generators.h"
#include "codegen/gen/gen_fp.h"
#include "codegen/regman/reg_manager.h"
#include "frontend/quad.h"

namespace {

const quadruple* current_quad(codegen_context* cg, quadruple** slot)
{
    return slot != nullptr ? *slot : current_quadruple(cg);
}

u1 qtype(const quad_operand& o) { return (u1)(o.kind >> QT_SHIFT); }

// The operand names the quadruple's result variable (its number and its
// type: one variable number may carry a float and later a double).
bool names_result(const quadruple* q, const reg_operand* op)
{
    if (q == nullptr || op->kind != OPND_LOCAL)
        return false;
    u1 type = op->type == 'F' ? QT_FLOAT : QT_DOUBLE;
    return (q->result.kind & QK_KIND_MASK) == QK_VARIABLE && q->result.number == op->value &&
           qtype(q->result) == type;
}

bool in_handler_range(codegen_context* cg)
{
    return cg->cur_bb > 0 && cg->bbtable != nullptr && (cg->bbtable[cg->cur_bb]->flags & BB_IN_TRY);
}

bool in_loop_body(codegen_context* cg)
{
    return cg->cur_bb > 0 && cg->bbtable != nullptr && (cg->bbtable[cg->cur_bb]->flags & BB_KIND_MASK) == BB_KIND_LOOP;
}

bool is_const_kind(const reg_operand* op)
{
    return op->kind == OPND_CONST || op->kind == OPND_XCONST || op->kind == OPND_YCONST;
}

}  // namespace

namespace {

// What the quadruple asks of the operand brought to the top (see
// get_top_fp86_oprnd).
struct top_rules {
    bool value_result;     // the quadruple makes a float or double value
    bool same;             // the operand is the quadruple's result
    bool truncate;         // a double consumed by a float operation
    bool constant_form;    // a constant copied as it is
};

top_rules rules_for_top(const quadruple* q, const reg_operand* op)
{
    top_rules r = {false, false, false, false};
    if (q != nullptr) {
        u1 rt = qtype(q->result);
        u1 rk = q->result.kind & QK_KIND_MASK;
        r.value_result = (rt == QT_FLOAT || rt == QT_DOUBLE) && rk != 0 && rk != 2;
        r.same = names_result(q, op) || (op->source != nullptr && (op->source->flags & 0x100));
        u4 attr = opc_info_quadruple[q->opcode];
        r.truncate = op->type == 'D' && opc_takes_float(q->opcode) && !(attr & OPA_SIDE_EFFECT);
        r.constant_form = !r.truncate && (attr & OPA_COPY) && is_const_kind(op);
    }
    return r;
}

// The entry of a local dying at this quadruple that the operation may take
// as its own, or -1.
s4 dying_own_entry(codegen_context* cg, const quadruple* q, reg_operand* op, const top_rules& r)
{
    if (r.same || r.truncate || !fp_local_dies_here(cg, q, op))
        return -1;
    s4 own = query_fp_oprnd(cg, op);
    if (own >= 0 && sw_has(CUR(cg)->fmask, fp_slot(own), RS_VALID) && freg_has_value(cg, fp_slot(own)) &&
        !sw_has(CUR(cg)->fmask, fp_slot(own), RS_LOCKED))
        return own;
    return -1;
}

// The dying local's entry `own`, below the top, may be exchanged with the
// top.  Not in a loop body, and never a local cached at block entry: the
// locals moved would have to be put back in place at the back edge (FFT's
// butterfly loop grew from 88 to 117 instructions with the exchanges).
bool dying_exchange_allowed(codegen_context* cg, s4 own)
{
    s4 top = fp_top(cg) - 1;
    int ts = fp_slot(top);
    reg_operand held;
    operand_from_entry(&held, &CUR(cg)->fent[ts]);
    return own != top && !in_loop_body(cg) && held.kind == OPND_LOCAL && !sw_has(CUR(cg)->fmask, ts, RS_LOCKED) &&
           sw_has(CUR(cg)->fmask, ts, RS_VALID) && freg_has_value(cg, ts) && !is_initially_cached_fp_oprnd(cg, &held);
}

// The operand's own entry on the top serves as the operation's (see
// get_top_fp86_oprnd).
bool own_top_entry(codegen_context* cg, reg_operand* op, const top_rules& r)
{
    return op->kind == OPND_LOCAL && is_op_FPR0_nonST(cg, op) &&
           (!(r.value_result || r.truncate || r.constant_form) || r.same);
}

}  // namespace

// Brings the operand to the top of the stack for an operation.  A local
// cached in an x87 entry that the quadruple redefines (d = d op s) is used
// in its own entry; anything else becomes a copy on the top (an
// operand-stack value is used in place).  popped answers 1 when the entry
// is the caller's to consume (pop or give to the destination), 0 when it is
// the operand's own.  A double consumed by a float operation is narrowed
// to float first.
int get_top_fp86_oprnd(codegen_context* cg, reg_operand* op, int* popped, quadruple** slot)
{
    const quadruple* q = current_quad(cg, slot);
    top_rules rules = rules_for_top(q, op);
    bool same = rules.same, truncate = rules.truncate;
    // A local dying here gives its own entry: brought to the top by an
    // exchange with the local cached there when it lies below.
    s4 own = dying_own_entry(cg, q, op, rules);
    if (own >= 0) {
        s4 top = fp_top(cg) - 1;
        if (dying_exchange_allowed(cg, own)) {
            rm_exchange_fregs(cg, own, top);
            own = top;
            cg_form(cg, "fget_top_dying_xchg");
        }
        if (own == top) {
            s4 r = _get_rd_fp_oprnd(cg, op, 0);
            change_fplocalreg_as_work(cg, r);
            if (popped != nullptr)
                *popped = 1;
            cg_form(cg, "fget_top_dying");
            return r;
        }
    }
    if (own_top_entry(cg, op, rules)) {
        int pop = is_pop_allowed_local(cg, op);
        s4 r = _get_rd_fp_oprnd(cg, op, 0);
        if (pop && !same)
            change_fplocalreg_as_work(cg, r);
        if (popped != nullptr)
            *popped = pop;
        cg_form(cg, "fget_top_own");
        return r;
    }
    s4 c = cg_kept_accumulator_copy(cg, op);
    if (c < 0)
        c = get_wt_fp86_oprnd(cg, op);
    s4 top = fp_top(cg) - 1;
    if (c != top)
        rm_exchange_fregs(cg, c, top);
    if (popped != nullptr)
        *popped = 1;
    if (truncate)
        spilloutin_fr_w_check(cg, top, 4);
    return top;
}

// The entry an operation may consume where it lies, without bringing it
// to the top: an operand-stack value's own entry, or the entry of a local
// dying at this quadruple (as get_top_fp86_oprnd would take it); -1 for
// anything else.
s4 fp_consumable_entry(codegen_context* cg, reg_operand* op, quadruple** slot)
{
    if (op->kind == OPND_ARG) {
        s4 c = query_fp_oprnd(cg, op);
        if (c < 0 || !sw_has(CUR(cg)->fmask, fp_slot(c), RS_VALID))
            return -1;
        u1 k = CUR(cg)->fent[fp_slot(c)].kind;
        return k == RK_STACK || k == RK_TEMP ? c : -1;
    }
    if (op->kind != OPND_LOCAL)
        return -1;
    const quadruple* q = current_quad(cg, slot);
    return dying_own_entry(cg, q, op, rules_for_top(q, op));
}

// Takes the entry fp_consumable_entry answered as the operation's own work
// entry, to pop or to receive the result.
s4 fp_take_consumable_entry(codegen_context* cg, reg_operand* op)
{
    if (op->kind == OPND_ARG)
        return _get_wt_fp_oprnd(cg, op);
    s4 r = _get_rd_fp_oprnd(cg, op, 0);
    change_fplocalreg_as_work(cg, r);
    return r;
}

bool top_fp86_oprnd_is_new_copy(codegen_context* cg, reg_operand* op, quadruple** slot)
{
    if (op->kind != OPND_LOCAL && op->kind != OPND_XCONST && op->kind != OPND_YCONST)
        return false;
    const quadruple* q = current_quad(cg, slot);
    top_rules rules = rules_for_top(q, op);
    if (rules.truncate)
        return false;
    if (rules.same) {
        // The result's own operand: a new entry only when no x87 entry
        // names it (else that entry is updated in place).
        return _search_freg(cg, op, 0) < 0;
    }
    s4 own = dying_own_entry(cg, q, op, rules);
    if (own >= 0 && (own == fp_top(cg) - 1 || dying_exchange_allowed(cg, own)))
        return false;
    if (own_top_entry(cg, op, rules))
        return !is_pop_allowed_local(cg, op);
    return true;
}

// The two quadruples after the current one in its block: acc = x (a move
// of another local into the x87 accumulator) and acc' = acc op `op`, an
// operator with a register form where local op dies and which is not
// scaled.  The move and the operator are then one operation on the
// stack's top two entries (move_takes_next_operation).
static bool consumed_after_next_move(codegen_context* cg, const reg_operand* op)
{
    if (op->kind != OPND_LOCAL || cg->cur_bb <= 0 || cg->bbtable == nullptr || cg->bbtable[cg->cur_bb] == nullptr)
        return false;
    bbattr* bb = cg->bbtable[cg->cur_bb];
    const quadruple* seq[2] = {nullptr, nullptr};
    int found = 0;
    for (u4 j = (u4)cg->cur_quad + 1; j < bb->quad_count && found < 2; j++)
        if (!(bb->catbl[j]->opcount & QC_DELETED))
            seq[found++] = bb->catbl[j];
    if (found < 2)
        return false;
    const quadruple* mv = seq[0];
    const quadruple* n = seq[1];
    u1 qt = op->type == 'D' ? QT_DOUBLE : QT_FLOAT;
    if (mv->opcode != (op->type == 'D' ? OPC_DMOVE : OPC_FMOVE) || (mv->flags_a & QA_KEEP_FP_POP) ||
        (mv->result.kind & QK_KIND_MASK) != QK_ACCUMULATOR || (mv->src1.kind & QK_KIND_MASK) != QK_VARIABLE ||
        mv->src1.number == op->value)
        return false;
    if (n->opcode != (op->type == 'D' ? OPC_DOP2 : OPC_FOP2) || (n->flags_a & QA_KEEP_FP_POP) ||
        (n->src1.kind & QK_KIND_MASK) != QK_ACCUMULATOR || (n->src2.kind & QK_KIND_MASK) != QK_VARIABLE ||
        n->src2.number != op->value || (u1)(n->src2.kind >> QT_SHIFT) != qt)
        return false;
    switch (n->op) {
    case FOPR_ADD: case FOPR_SUB: case FOPR_SUBR:
        break;
    case FOPR_MUL: case FOPR_DIV: case FOPR_DIVR:
        if (op->type == 'D' && fp_strict_quad(cg, n))
            return false;   // a scaled product or quotient takes its own path
        break;
    default:
        return false;
    }
    return fp_local_dies_here(cg, n, op);
}

// The entry that is to cache local op, which has none, when it receives
// the value in entry `position` (pop: the entry is given up): that entry
// itself, a copy pushed above it, or -1 (the value goes to the frame slot).
static s4 new_local_entry(codegen_context* cg, reg_operand* op, int position, int pop, bool* filled = nullptr)
{
    if (in_handler_range(cg) && is_EH_Use(cg, (s4)op->value))
        return -1;
    s4 e = fp86_find_entry(cg, op, pop);
    // (The value's own entry, a work entry, does not count.)
    for (int i = 0; i < 8 && e >= 0; i++) {
        if (i == fp_slot(position))
            continue;
        const register_entry& x = CUR(cg)->fent[i];
        if (x.kind == RK_STACK && x.type == RT_DOUBLE && x.index == 0 && sw_has(CUR(cg)->fmask, i, RS_BUSY))
            e = -1;
    }
    // Only the destination's own new entry: the value's entry given to it,
    // or a copy pushed above it.
    if (e >= 0 && !(pop && e == position) && !(!pop && e == fp_top(cg)))
        e = -1;
    // A full stack keeps a free entry for the operations to come; a value
    // in its own top entry that the operator after the next move consumes
    // there fills it only until then (the product of a.vx -= dx * bm,
    // bound to the front end's temporary: stored into its frame slot, it
    // would be read back by the operator).
    if (e < 0 && pop && position == fp_top(cg) - 1 && fp_top(cg) - fp_bottom(cg) == 8 &&
        consumed_after_next_move(cg, op)) {
        e = position;
        if (filled != nullptr)
            *filled = true;
    }
    return e;
}

// Whether _assoc_fp86_oprnd, given a new double value for the local op in
// the top entry (pop, no rounding), would make that very entry the local's
// cache and leave it on the top; otherwise the value would be stored into
// the frame slot, moved into another entry, or settled below an
// operand-stack value waiting under it (a float kept on the top for a later
// reader: s = s + f * 1.5f; d = d + i * 0.1 + s).
bool fp_local_cached_on_top(codegen_context* cg, reg_operand* op)
{
    s4 top = fp_top(cg) - 1;
    return op->kind == OPND_LOCAL && op->type == 'D' && query_fp_dest_oprnd(cg, op) < 0
           && new_local_entry(cg, op, top, 1) == top && !fp_local_settles_below(cg, top);
}

// Makes the value in entry `position` the destination's.  pop: the entry
// is given up (to the destination's cache, or released after a store into
// a local); 0: it keeps what it holds and the destination gets a copy.
// rounded: the value already has the destination's width; truncate: it must
// be rounded through memory now.  A float destination receiving a value
// made in double precision (a double operation, a double load or
// conversion, a narrowing move) is narrowed.  A local is cached in an x87
// entry when the block has room for it, else stored into its frame slot
// (which rounds it).  Answers 1 when the value is now rounded.
int _assoc_fp86_oprnd(codegen_context* cg, reg_operand* op, int position, int pop, int rounded, int truncate)
{
    const quadruple* q = current_quad(cg, nullptr);
    s4 top = fp_top(cg) - 1;
    if (op->kind == OPND_LOCAL && position != top) {
        // The local's own entry, changed in place below the top.
        if (query_fp_dest_oprnd(cg, op) == position) {
            _assoc_fp_oprnd(cg, op, position, 0, 0);
            if (truncate)
                spilloutin_fr(cg, position, op, 0);
            return rounded || truncate;
        }
        rm_exchange_fregs(cg, position, top);
        position = top;
    }
    bool narrow = false;
    if (q != nullptr && !rounded && op->type == 'F' && !truncate) {
        u4 attr = opc_info_quadruple[q->opcode];
        bool double_source = q->opcode == OPC_D2F || ((attr & OPA_COPY) && qtype(q->src1) == QT_DOUBLE);
        switch (q->opcode) {
        case OPC_DOP2: case OPC_DOP1: case OPC_DALOAD: case OPC_DGETFIELD: case OPC_DGETSTATIC:
        case OPC_I2D: case OPC_L2D: case OPC_DCMOVE:
            narrow = true;
            break;
        default:
            narrow = double_source;
        }
    }
    if (op->kind != OPND_LOCAL) {
        if (position != top && pop) {
            rm_exchange_fregs(cg, position, top);
            position = top;
        }
        if (truncate)
            spilloutin_fr(cg, position, op, 0);
        if (pop) {
            if (narrow) {
                spilloutin_fr_op_w_check(cg, position, op);
                cg_form(cg, "fnarrow_spill");
            }
            _assoc_fp_oprnd(cg, op, position, 0, 0);
        } else {
            narrow = false;
        }
        return narrow || truncate || rounded;
    }
    // A local: the entry that is to cache it.
    s4 e = query_fp_dest_oprnd(cg, op);
    bool filled = false;     // the value's top entry fills the stack
    if (e < 0) {
        if (narrow) {
            e = -1;
        } else {
            e = new_local_entry(cg, op, position, pop, &filled);
            if (e >= 0 && !truncate && !rounded && q != nullptr && (q->opcode == OPC_DOP2 || q->opcode == OPC_FOP2)) {
                truncate = tobe_truncated(cg, op, q->op, 1);
                if (truncate)
                    narrow = false;
            }
            if (e >= 0 && truncate && fp_top(cg) - fp_bottom(cg) == 8) {
                s4 m = fp86_make_room(cg, op, 1);
                if (m == e || m == -1)
                    e = -1;
            }
        }
        if (e < 0) {
            narrow = false;
            truncate = false;
        } else if (filled) {
            cg_form(cg, "fassoc_fills_stack");
        }
    }
    if (truncate) {
        spilloutin_fr(cg, position, op, 0);
    } else if (e < 0) {
        gen_move_local_freg_p(cg, (s4)op->value, position, op->type == 'D', pop);
        if (pop)
            _free_fp_reg(cg, position, 0);
        // The slot's words now hold this value: an entry caching another
        // local over them (a double whose high word this float reuses) is
        // stale, and written back later it would overwrite the value.
        _drop_overlapping_local_copies(cg, op);
        cg_form(cg, "fassoc_store");
        return rounded ? 1 : 0;
    }
    if (e == position) {
        if (narrow) {
            spilloutin_fr_op_w_check(cg, position, op);
            cg_form(cg, "fnarrow_local");
        }
        _assoc_fp_oprnd(cg, op, e, 0, 0);
    } else if (e < position) {
        // The local's entry below the top receives the value (fstp st(i)).
        if (narrow)
            spilloutin_fr_op_w_check(cg, position, op);
        gen_move_fr_fr_p(cg, e, position, pop);
        if (pop)
            _assoc_fp_oprnd(cg, op, position, 0, 0);
        else
            _assoc_fp_oprnd(cg, op, e, 0, 0);
    } else {
        // A copy pushed above the value becomes the local's entry.
        if (narrow)
            spilloutin_fr_op_w_check(cg, position, op);
        if (fp_top(cg) - fp_bottom(cg) == 8)
            fp86_make_room(cg, op, 2);
        position = fp_top(cg) - 1;
        s4 c = _alloc_fp_reg(cg, RM_ALL_FP, 0);
        gen_move_freg_freg(cg, c, position);
        _assoc_fp_oprnd(cg, op, c, 0, 0);
        cg_form(cg, "fassoc_copy");
    }
    return narrow || truncate || rounded;
}

// The x87 operand whose value a folded load reads: loaded from that memory
// operand onto the stack; the new stack register.
int fp_load_folded_oprnd(codegen_context* cg, reg_operand* op, quadruple** slot)
{
    memop m;
    _memop_getregs(cg, &m, op, slot, 0x7F, 0, 0x7F, 0);
    return _memop_alloc_move_to_reg(cg, &m, 0x7F, 0, 0x7F, 0, 0, 0);
}
