// x87 stack model operand handling: the small services the floating-point
// generators call to ask the register manager's x87 model for operands
// (allocate, read, write, query, pop, release on last use).  Positions count
// upwards from the bottom of the stack; the emit layer turns a position r
// into st(top - 1 - r).
#include "codegen/regman/reg_manager.h"
#include "codegen/regman/reg_records.h"
#include "frontend/qgen.h"

static int quad_reads_local(const quadruple* q, u4 local);

// Whether the quadruple being generated may take the local's x87 entry as
// its own (pop it, compute into it): the local dies here (its operand's
// last-use mark, or `flag`) and the quadruple reads it only once.  A local
// named twice (v != v, fcmpl v, v) keeps its entry: a dirty entry is the
// value's only copy, and the second read would otherwise load the frame
// slot, which was never stored.
int _is_pop_allowed_local(codegen_context* cg, reg_operand* op, int flag)
{
    if (op->type != 'F' && op->type != 'D')
        return 0;
    if (is_initially_cached_fp_oprnd(cg, op) || op->source == nullptr)
        return 0;
    if (!flag && !(op->source->flags & QF_LAST_USE))
        return 0;
    if ((u1)op->kind == RK_LOCAL && cg->cur_bb > 0 && cg->bbtable != nullptr && cg->bbtable[cg->cur_bb] != nullptr &&
        cg->bbtable[cg->cur_bb]->catbl != nullptr && cg->cur_quad >= 0 &&
        (u4)cg->cur_quad < cg->bbtable[cg->cur_bb]->quad_count &&
        quad_reads_local(cg->bbtable[cg->cur_bb]->catbl[cg->cur_quad], op->value) > 1)
        return 0;
    return 1;
}

int is_pop_allowed_local(codegen_context* cg, reg_operand* op) { return _is_pop_allowed_local(cg, op, 0); }

namespace {


// A quadruple operand naming local `local` (either word of a two-word value).
bool names_local(u1 kind, u2 number, u4 local)
{
    return (kind & QK_KIND_MASK) == QK_VARIABLE && (number == local || number + 1u == local || number == local + 1u);
}

}  // namespace

// How many source operands of q name variable `local` itself.
static int quad_reads_local(const quadruple* q, u4 local)
{
    auto names = [local](u1 kind, u2 number) { return (kind & QK_KIND_MASK) == QK_VARIABLE && number == local; };
    int named = 0;
    u4 n = q->opcount & QC_SRC_MASK;
    if (n == QC_SRC_LIST) {
        for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            named += names((u1)e->kind, e->number);
    } else {
        named += n >= 1 && names(q->src1.kind, q->src1.number);
        named += n >= 2 && names(q->src2.kind, q->src2.number);
    }
    return named;
}

// The quadruple after the current one in its block (deleted ones skipped),
// or null; *pos receives its index.
quadruple* next_quadruple(codegen_context* cg, s4* pos)
{
    if (cg->cur_bb <= 0 || cg->bbtable == nullptr || cg->bbtable[cg->cur_bb] == nullptr)
        return nullptr;
    bbattr* bb = cg->bbtable[cg->cur_bb];
    for (u4 j = (u4)cg->cur_quad + 1; j < bb->quad_count; j++)
        if (!(bb->catbl[j]->opcount & QC_DELETED)) {
            *pos = (s4)j;
            return bb->catbl[j];
        }
    return nullptr;
}

// The one answer to "does this float or double local die at quadruple q":
// the operand of q that names it carries the liveness pass's last-use mark
// (a quadruple's source descriptor in its flag byte, an operand-list entry,
// such as an element store's value, in the high byte of its kind halfword),
// q names it in no other operand (x * x, d = d op x, a list naming it
// twice), the local was not cached at block entry (those entries keep their
// places to the block's end), and no handler covers the block.  Without
// live information no mark is trusted.  The quadruple may then take
// the local's x87 entry as its own: an operation computes into it, a store
// pops it.
bool fp_local_dies_here(codegen_context* cg, const quadruple* q, const reg_operand* op)
{
    return fp_local_ends_here(cg, q, op, false);
}

// As fp_local_dies_here, or (replaced) q reads the local once and writes
// its own result into it (t = t * c): the value read is not read again.
bool fp_local_ends_here(codegen_context* cg, const quadruple* q, const reg_operand* op, bool replaced)
{
    if (q == nullptr || (u1)op->kind != RK_LOCAL || (op->type != 'F' && op->type != 'D'))
        return false;
    if (op->source == nullptr || is_initially_cached_fp_oprnd(cg, op))
        return false;
    if (all_locals_eh(cg) || mcc_no_live_sets(cg->m))
        return false;
    // In a block a handler covers the mark is not enough: it is made with
    // the locals live after q, while q itself (an element store) may raise
    // into a handler that reads the local.
    if (cg->cur_bb > 0 && cg->bbtable != nullptr && (cg->bbtable[cg->cur_bb]->flags & BB_HANDLER_COVERED))
        return false;
    bool overwritten = names_local(q->result.kind, q->result.number, op->value);
    if (overwritten != replaced)
        return false;
    int named = 0;
    bool marked = false;
    auto see = [&](u1 kind, u2 number, u1 marks) {
        if (names_local(kind, number, op->value)) {
            named++;
            marked = (marks & QF_LAST_USE) != 0;
        }
    };
    u4 n = q->opcount & QC_SRC_MASK;
    if (n == QC_SRC_LIST) {
        for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            see((u1)e->kind, e->number, (u1)(e->kind >> 8));
    } else {
        if (n >= 1)
            see(q->src1.kind, q->src1.number, q->src1.flags);
        if (n >= 2)
            see(q->src2.kind, q->src2.number, q->src2.flags);
    }
    return named == 1 && (marked || replaced);
}

void change_fplocalreg_as_work(codegen_context* cg, int position)
{
    if (cg->regs.rm == nullptr)
        return;
    register_entry* e = &cg->regs.rm->cur.fent[position & 7];
    e->kind = (u1)OPND_FREG;
    e->index = position;
}

// ---------------------------------------------------------------------------
// Making room on a full hardware stack.  The register manager's model keeps
// the entries in push order from its bottom counter up; its bottom-spill
// writes the oldest entries to their homes (dirty locals first stored) and
// raises the bottom.  The entry chosen is never a locked one (locked entries
// belong to the quadruple being generated) nor a work entry: with the
// per-local next-use distances of the block (the tick arrays), the entry
// whose next use lies farthest ahead, a dead entry at once; without them,
// the entry just above the locals cached at block entry, which live across
// the block's loop.  Cached-at-entry locals are the last choice either way:
// spilling one inside a loop body makes every iteration reload it.
// ---------------------------------------------------------------------------
static int model_ready(codegen_context* cg) { return cg->regs.rm != nullptr; }

static int fp_locked(codegen_context* cg, s4 position)
{
    return sw_has(CUR(cg)->fmask, fp_slot(position), RS_LOCKED);
}

// Distance in quadruples from the current one to the next use of the
// entry's value (large: not used again in the block).
static s4 fp_next_use_distance(codegen_context* cg, s4 position)
{
    const register_entry& e = CUR(cg)->fent[fp_slot(position)];
    if (e.kind != RK_LOCAL)
        return 0;   // an operand-stack value or constant: needed soon, or cheap
    if (e.index < 0 || e.index >= mcc_nlocals(cg->m))
        return 0;
    s4 next = (s4)cg->tick_val[e.index] + (s4)cg->tick_pos[e.index];
    return next - cg->cur_quad;
}

// The oldest unlocked entry that is not a work entry, or -1.
static s4 oldest_unlocked(codegen_context* cg)
{
    for (s4 p = fp_bottom(cg); p < fp_top(cg); p++)
        if (!fp_locked(cg, p) && CUR(cg)->fent[fp_slot(p)].kind != RK_TEMP)
            return p;
    return -1;
}

static bool entry_initially_cached(codegen_context* cg, s4 position)
{
    const register_entry& e = CUR(cg)->fent[fp_slot(position)];
    if (e.kind != RK_LOCAL)
        return false;
    reg_operand op;
    operand_from_entry(&op, &e);
    return is_initially_cached_fp_oprnd(cg, &op) != 0;
}

static bool spillable(codegen_context* cg, s4 p)
{
    return !fp_locked(cg, p) && CUR(cg)->fent[fp_slot(p)].kind != RK_TEMP;
}

int fp86_make_room(codegen_context* cg, reg_operand* op, int mode)
{
    if (!model_ready(cg))
        return -1;
    if ((op != nullptr && is_cached_fp_oprnd(cg, op)) || fp_top(cg) - fp_bottom(cg) != 8)
        return -1;
    s4 candidate = -1;
    bool ticks = !(cg->m->state_flags & MCC_NO_TICKS) && cg->tick_val != nullptr && cg->tick_pos != nullptr;
    if (!ticks) {
        // The entry just above the highest one cached at block entry.
        for (s4 p = fp_top(cg) - 1; p >= fp_bottom(cg); p--) {
            if (entry_initially_cached(cg, p)) {
                for (s4 q = p + 1; q < fp_top(cg); q++)
                    if (spillable(cg, q)) {
                        candidate = q;
                        break;
                    }
                break;
            }
        }
    } else {
        s4 best = -1, best_distance = -1;
        for (s4 p = fp_top(cg) - 1; p >= fp_bottom(cg); p--) {
            if (!spillable(cg, p))
                continue;
            if (entry_initially_cached(cg, p))
                continue;
            int s = fp_slot(p);
            if (!sw_has(CUR(cg)->fmask, s, RS_VALID)) {
                best = p;
                break;
            }
            s4 d = CUR(cg)->fent[s].kind == RK_LOCAL ? fp_next_use_distance(cg, p) : -1;
            if (d > best_distance) {
                best = p;
                best_distance = d;
            }
        }
        // Only a local whose next use lies ahead: an operand-stack value or
        // constant goes the old way.
        if (best >= 0 && (best_distance > 0 || !sw_has(CUR(cg)->fmask, fp_slot(best), RS_VALID)))
            candidate = best;
    }
    if (candidate < 0)
        candidate = oldest_unlocked(cg);
    if (mode == 1 || candidate < 0)
        return candidate;
    // Bring the candidate to the bottom, then let the manager spill it.
    if (candidate != fp_bottom(cg)) {
        gen_xchg_fr_fr(cg, (int)candidate, (int)fp_bottom(cg));
        _swap_assoc_fregs(cg, fp_slot(candidate), fp_slot(fp_bottom(cg)), 0);
        cg_form(cg, "fp_room_by_use");
    }
    s4 spilled = fp_bottom(cg);
    spillout_hw_fp_stack_bottom(cg, 1);
    return spilled;
}

int alloc_fp86_reg(codegen_context* cg, u4 mask)
{
    fp86_make_room(cg, nullptr, 0);
    return _alloc_fp_reg(cg, mask, 0);
}

int get_rd_fp86_oprnd(codegen_context* cg, reg_operand* op)
{
    fp86_make_room(cg, op, 0);
    return _get_rd_fp_oprnd(cg, op, 0);
}

int get_wt_fp86_oprnd(codegen_context* cg, reg_operand* op)
{
    fp86_make_room(cg, op->kind == OPND_ARG ? op : nullptr, 0);
    return _get_wt_fp_oprnd(cg, op);
}

// The entry that is to cache a value (read form: one above the top; write
// form: the top), or a free entry the manager finds.
int fp86_find_entry(codegen_context* cg, reg_operand* op, int for_write)
{
    if (!model_ready(cg))
        return -1;
    bbattr* bb = cg->bbtable[cg->cur_bb];
    if ((bb->flags & BB_IN_TRY) && op->kind == OPND_LOCAL && is_EH_Use(cg, (s4)op->value))
        return -1;
    s4 free_entries = 8 - (fp_top(cg) - fp_bottom(cg));
    int strict;
    if ((bb->flags & BB_KIND_MASK) == BB_KIND_LOOP) {
        const auto* loop =
            cg->loop_table != nullptr ? static_cast<const loop_table_record*>(cg->loop_table[bb->loop_index]) : nullptr;
        strict = loop == nullptr || !(loop->flags & LOOP_X87_LOOSE);
    } else {
        const auto* tiles = reinterpret_cast<const tile_record*>(cg->m->tile_table);
        strict = bb->tile_number == 0 || tiles == nullptr
                 || !(tiles[bb->tile_number - 1].flag_byte2 & TR2_HOLDS_CALL_KIND);
    }
    if (for_write) {
        if (free_entries >= (strict ? 1 : 0))
            return fp_top(cg) - 1;
    } else if (free_entries >= (strict ? 2 : 1)) {
        if (fp_top(cg) - fp_bottom(cg) != 8 || fp86_make_room(cg, op, 1) != -1)
            return fp_top(cg);
    }
    return _search_invalid_freg(cg, op, 1);
}

// Releases the entry at `position`.  discard 0: the operand stays associated
// with it, as dirty as it was (the entry was only read: a local written into
// it and not stored yet must still be stored before the entry is given up).
// Otherwise the entry is freed, and the entries above it that hold
// dead float locals not cached at block entry are popped and leave the model
// (an entry left above the top would still name its local, and a later
// write of that local would go to a register off the stack).
void free_fp86_reg(codegen_context* cg, int position, int discard)
{
    if (!model_ready(cg))
        return;
    reg_operand op;
    operand_from_entry(&op, &CUR(cg)->fent[fp_slot(position)]);
    if (!discard) {
        int s = fp_slot(position);
        bool dirty = sw_has(CUR(cg)->fmask, s, RS_DIRTY);
        _assoc_fp_oprnd(cg, &op, position, 0, 1);
        const register_entry& e = CUR(cg)->fent[s];
        if (dirty && entry_matches(&e, &op))
            sw_set(CUR(cg)->fmask, s, SW(RS_DIRTY));
        return;
    }
    _free_fp_reg(cg, position, 1);
    if (op.kind == OPND_CONST || op.kind == OPND_XCONST || op.kind == OPND_YCONST)
        return;
    while (fp_top(cg) > fp_bottom(cg)) {
        s4 top = fp_top(cg) - 1;
        reg_operand t;
        operand_from_entry(&t, &CUR(cg)->fent[fp_slot(top)]);
        if (t.kind != OPND_LOCAL || (t.type != 'F' && t.type != 'D') || is_initially_cached_fp_oprnd(cg, &t) ||
            sw_has(CUR(cg)->fmask, fp_slot(top), RS_VALID))
            break;
        gen_pop_freg(cg);
        freg_empty(cg, fp_slot(top));
    }
}

// get_top_fp86_oprnd and _assoc_fp86_oprnd, which lean on the register
// manager's exchanges and the rounding through memory, are in
// gen_fp_oprnd.cpp.

int query_fp_dest_oprnd(codegen_context* cg, reg_operand* op)
{
    if (!is_cached_fp_oprnd(cg, op))
        return -1;
    int pos = _search_freg(cg, op, 0);
    return pos < 0 ? -1 : _freg_num(cg, pos);
}

int is_op_FPR0_nonST(codegen_context* cg, reg_operand* op)
{
    if (op->kind == OPND_ARG)
        return 0;
    int r = query_fp_oprnd(cg, op);
    return r >= 0 && r + 1 == cg->regs.fp_depth;
}

// The model's top counter is cg->regs.fp_depth, its bottom counter the
// register manager's.
void pop_stack_md(codegen_context* cg, int, int n)
{
    int depth = cg->regs.fp_depth - (cg->regs.rm != nullptr ? cg->regs.rm->cur.fp_bottom : 0);
    for (int i = 0; i < n && i < depth; i++)
        gen_pop_freg(cg);
}

void invalidate_if_lastuse(codegen_context* cg, reg_operand* op)
{
    if (op == nullptr || op->source == nullptr || !(op->source->flags & QF_LAST_USE))
        return;
    if (op->type == 'I' || op->type == 'O' || op->type == '1' || op->type == '2') {
        int r = query_int_oprnd(cg, op);
        if (r >= 0)
            _invalidate_int_cache_regs(cg, 0x7Fu & ~(1u << r));
    } else {
        int r = query_fp_oprnd(cg, op);
        if (r >= 0)
            _invalidate_fp_cache_regs(cg, 0xFFu & ~(1u << (r & 7)));
    }
}
