// Array bound-check elimination over quadruples: checks placed at block
// ends (see df_arraycheck.cpp and the sketch below).
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_arraycheck.h"
#include "dataflow/df_sweep.h"
#include "dataflow/df_arraycheck_pass.h"
#include "dataflow/df_fixpoint.h"

namespace arraycheck {

// ---- checks placed at block ends ---------------------------------------------------------
//
// Checks move up to the end of an earlier block where every path from there
// makes them anyway, so that the checks further on are covered.  Four
// phases decide where:
//  1. anticipation, backward: the check (pair with its range, or constant)
//     that every path from a block's end makes first, before anything
//     kills or bars it and before any other check.  First and exactly the
//     same on every path, so that a placed check that fails raises with the
//     index the path's own first check would have reported.  It is solved
//     from an empty start, so that a path that never reaches a check (a loop
//     that does not end) anticipates nothing;
//  2. placed availability, forward: what, on every path into a block, was
//     anticipated at the end of some earlier block and not killed since;
//  3. trim against successors: a block keeps an anticipated fact only when
//     every successor anticipates it and has it placed-available on entry,
//     so that a placement always covers the checks that follow it;
//  4. trim against predecessors: a block that neither writes the index nor
//     the array drops what all its predecessors already place.
// What is left is placed, walking the block backward from its end: a length
// load and a check go in behind the last check, or the last quadruple that
// may raise, writes memory or writes the index or the array (or at the
// block's start).  The facts are then solved again with the placed checks,
// and only those that were really placed make later checks redundant.
//
// Soundness of a placement rests on these limits:
//  - nothing between the placed check and the checks it stands for may
//    raise or write memory (barriers stop anticipation), and the block is
//    outside every try range and no handler, subroutine or block the
//    interpreter may enter, so an exception it raises leaves the method
//    from the same state, with the same side effects done, as the later
//    check's would;
//  - every path from the placement reaches a check of the pair whose length
//    load cannot raise, with no write of the array in between, so the array
//    is not null there: the inserted length load reads a live array;
//  - the placed check is the one every path makes first: it raises exactly
//    where and with the index the path's first check would have;
//  - the placed check is a copy of one of the checks it stands for, of the
//    same inlined body as the block, so a raise names the same frames.

// Backward over block b's events: f, what every path from the block's end
// checks before anything kills or bars it, becomes the same at its start.
void anticipate_block(const pass* p, u4 b, facts* f)
{
    if (p->ev_first[b] == NO_EVENTS)
        return;
    for (u4 e = p->ev_end[b]; e-- > p->ev_first[b];) {
        const event* v = &p->ev[e];
        switch (v->kind & EV_KIND_MASK) {
        case EV_CHECK: {
            s4 a = array_number(p, v->array);
            if (a < 0)
                break;
            // From here on this check is the first one made.
            s4 i = (v->kind & EVK_CONSTANT) ? -1 : index_number(p, v->index);
            facts_kill_all(f);
            if (v->kind & EVK_CONSTANT) {
                f->cmax[a] = v->index;
                break;
            }
            if (i < 0)
                break;
            u4 s = static_cast<u4>(i) * f->narray + static_cast<u4>(a);
            f->pairs[i] |= ABIT_llshr[a];
            f->low[s] = v->low;
            f->high[s] = v->high;
            break;
        }
        case EV_KILL:
        case EV_MIDPOINT:
            facts_kill_local(p, f, v->index);
            break;
        case EV_INCREMENT:
            facts_step(p, f, v, -v->low);   // later i + k is i + d + k here
            break;
        case EV_KILL_ALL:
        case EV_BARRIER:
            facts_kill_all(f);
            break;
        default:
            break;
        }
    }
}

bool exit_block(const pass* p, u4 b) { return b + 1 == p->m->bb_count; }

// dst = what dst and src both make as their first check: the same pair with
// the same range, or the same constant.
void first_check_meet(facts* dst, const facts* src)
{
    for (u4 i = 0; i < dst->nindex; i++) {
        dst->pairs[i] &= src->pairs[i];
        for (u8 left = dst->pairs[i]; left != 0; left &= left - 1) {
            u4 a = 63 - static_cast<u4>(__builtin_ctzll(left));
            u4 s = i * dst->narray + a;
            if (dst->low[s] != src->low[s] || dst->high[s] != src->high[s])
                facts_drop(dst, i, a);
        }
    }
    for (u4 a = 0; a < dst->narray; a++)
        if (dst->cmax[a] != src->cmax[a])
            dst->cmax[a] = NO_CONSTANT;
}

// Drops from dst what src does not cover.
void keep_covered(facts* dst, const facts* src)
{
    for (u4 i = 0; i < dst->nindex; i++)
        for (u4 a = 0; a < dst->narray && dst->pairs[i] != 0; a++) {
            s4 l, h, sl, sh;
            if (facts_has(dst, i, a, &l, &h) && !(facts_has(src, i, a, &sl, &sh) && sl <= l && h <= sh))
                facts_drop(dst, i, a);
        }
    for (u4 a = 0; a < dst->narray; a++)
        if (dst->cmax[a] >= 0 && src->cmax[a] < dst->cmax[a])
            dst->cmax[a] = NO_CONSTANT;
}

// What every successor of b anticipates at its start; nothing when a
// successor lies outside the walk or b has none.
void anticipated_at_exit(const pass* p, u4 b, const facts* ant, facts* into)
{
    bbattr* bb = p->m->bb_table[b];
    if (bb->succ_count == 0)
        facts_clear(into);
    for (u4 k = 0; k < bb->succ_count; k++) {
        u4 s = bb_succ_block(bb->succ[k]);
        if (s >= p->m->bb_count || !p->visited[s] || exit_block(p, s)) {
            facts_clear(into);
            return;
        }
        if (k == 0)
            facts_copy(into, &ant[s]);
        else
            first_check_meet(into, &ant[s]);
    }
}

// Phase 1: anticipation at every block's start, from the empty start up;
// false when it does not settle within the sweeps allowed.
bool solve_anticipation(const pass* p, facts* ant, facts* run, sweep_marks* marks)
{
    u4 entry = p->order[0];
    reset_marks(marks);
    auto skip = [&](u4 b) { return !p->visited[b] || b == entry || exit_block(p, b); };
    auto stale = [&](const sweep_marks* s, u4 b) { return stale_from_successors(s, p->m->bb_table[b]); };
    return fixpoint_marked<false>(marks, fixpoint_order{p->order, 0, p->order_count, true}, ANTICIPATION_SWEEPS, skip,
                                  stale, [&](u4 b) {
                                      anticipated_at_exit(p, b, ant, run);
                                      anticipate_block(p, b, run);
                                      if (facts_equal(run, &ant[b]))
                                          return false;
                                      facts_take(&ant[b], run);
                                      return true;
                                  });
}

s4 last_live_quad(const bbattr* bb)
{
    for (u4 k = bb->quad_count; k-- > 0;)
        if (bb->catbl[k] != nullptr && !df_deleted(bb->catbl[k]))
            return static_cast<s4>(k);
    return -1;
}

// A block that may take a check at its end: one inside the walk, neither
// the entry nor the exit, outside every try range, no handler, subroutine or
// block the interpreter may enter, whose successors are all ordinary blocks
// of the walk.
bool placement_block(const pass* p, u4 b)
{
    bbattr* bb = p->m->bb_table[b];
    if (!p->visited[b] || b == p->order[0] || exit_block(p, b) || bb->succ_count == 0
        || last_live_quad(bb) < 0 || (bb->flags & (BB_IN_TRY | BB_HANDLER | BB_SUBROUTINE | BB_DEAD))
        || (bb->flags2 & BB2_TRANSFER_POINT))
        return false;
    for (u4 k = 0; k < bb->succ_count; k++) {
        if (static_cast<s4>(bb->succ[k]) < 0)
            return false;
        u4 s = bb->succ[k];
        if (s >= p->m->bb_count || !p->visited[s] || exit_block(p, s))
            return false;
    }
    return true;
}

// Phase 2 transfer: placed-available facts across block b, where only
// definitions kill (a barrier does not make a checked value wrong) and only
// what b places generates.
void place_available_block(const pass* p, u4 b, facts* f, const facts* placed)
{
    if (p->ev_first[b] != NO_EVENTS) {
        for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
            const event* v = &p->ev[e];
            switch (v->kind & EV_KIND_MASK) {
            case EV_KILL:
            case EV_MIDPOINT:
                facts_kill_local(p, f, v->index);
                break;
            case EV_INCREMENT:
                facts_step(p, f, v, v->low);
                break;
            case EV_KILL_ALL:
                facts_kill_all(f);
                break;
            default:
                break;
            }
        }
    }
    for (u4 i = 0; i < f->nindex; i++) {
        for (u8 left = placed->pairs[i]; left != 0; left &= left - 1) {
            u4 a = 63 - static_cast<u4>(__builtin_ctzll(left));
            s4 pl = 0, ph = 0, l, h;   // the bit is set: facts_has writes pl, ph
            facts_has(placed, i, a, &pl, &ph);
            if (facts_has(f, i, a, &l, &h)) {
                pl = pl < l ? pl : l;
                ph = ph > h ? ph : h;
            }
            u4 s = i * f->narray + a;
            f->pairs[i] |= ABIT_llshr[a];
            f->low[s] = static_cast<int8_t>(pl);
            f->high[s] = static_cast<int8_t>(ph);
        }
    }
    for (u4 a = 0; a < f->narray; a++)
        if (placed->cmax[a] > f->cmax[a])
            f->cmax[a] = placed->cmax[a];
}

// Whether block b writes local v (as an index or an array) or kills all.
bool block_writes(const pass* p, u4 b, s4 index, s4 array)
{
    if (p->ev_first[b] == NO_EVENTS)
        return false;
    for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
        const event* v = &p->ev[e];
        switch (v->kind & EV_KIND_MASK) {
        case EV_KILL:
        case EV_MIDPOINT:
        case EV_INCREMENT:
            if ((index >= 0 && index_number(p, v->index) == index)
                || array_number(p, v->index) == array)
                return true;
            break;
        case EV_KILL_ALL:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool empty_facts(const facts* f)
{
    for (u4 i = 0; i < f->nindex; i++)
        if (f->pairs[i] != 0)
            return false;
    for (u4 a = 0; a < f->narray; a++)
        if (f->cmax[a] >= 0)
            return false;
    return true;
}

// The anticipated facts at every block's end (`out`) from those at the
// starts (`ant`, solved by phase 1): nothing but at a block that may take a
// check.  False when nothing is anticipated at any such block: phases 3 and
// 4 only trim what is anticipated, so then nothing is placed.
bool anticipated_at_exits(const pass* p, const facts* ant, facts* out)
{
    bool anticipated = false;
    for (u4 b = 0; b < p->m->bb_count; b++) {
        if (placement_block(p, b)) {
            anticipated_at_exit(p, b, ant, &out[b]);
            anticipated |= !empty_facts(&out[b]);
        } else {
            facts_clear(&out[b]);
        }
    }
    return anticipated;
}

// Phases 2 to 4: from the anticipated facts at every block's end (`out`, set
// by anticipated_at_exits), what each block places, left in `out`.  False
// when nothing is left to place.  `pavin` and `pavout` are bound here, on
// `pav_store`.
bool choose_facts(const pass* p, const pass_graph* g, const facts* ant, facts* out, facts* pavin, facts* pavout,
                  u1* pav_store, const facts* exits, facts* run, sweep_marks* marks)
{
    u4 n = p->m->bb_count, entry = p->order[0];
    facts_bind_all(pavin, pav_store, 2 * n, run->nindex, run->narray);
    // The placed-available facts at the exits start as every fact for the
    // blocks of the walk but the entry, which the solve keeps lazily (see
    // entry_facts) when it can.  Every solved block's entry facts are
    // written before they are read, and no facts of a block outside the
    // walk are read.
    const u4* lazy = marks->read_at != nullptr && !p->inverted_range ? marks->changed_at : nullptr;
    for (u4 b = 0; b < n && lazy == nullptr; b++)
        if (p->visited[b] && b != entry)
            facts_top(&pavout[b]);
    facts_clear(&pavout[entry]);
    facts_clear(&pavin[entry]);
    // Phase 2, forward to a fixed point.
    reset_marks(marks);
    fixpoint_marked<false>(
        marks, fixpoint_order{p->order, 1, p->order_count, false}, ANTICIPATION_SWEEPS,
        [&](u4 b) { return !p->visited[b] || b == entry; },
        [&](const sweep_marks* s, u4 b) { return stale_from(s, b, g->pred[b], g->npred[b]); },
        [&](u4 b) {
            entry_facts(g, b, &pavin[b], pavout, p->visited, entry, lazy);
            facts_copy(run, &pavin[b]);
            place_available_block(p, b, run, &out[b]);
            bool same = lazy != nullptr && lazy[b] == 0 ? facts_is_top(run) : facts_equal(run, &pavout[b]);
            if (same)
                return false;
            facts_take(&pavout[b], run);
            return true;
        });
    // Phase 3, backward: keep what every successor anticipates and receives;
    // what the block knows at its end already needs no placing.
    bool any = false;
    for (u4 pos = p->order_count; pos-- > 1;) {
        u4 b = p->order[pos];
        if (!placement_block(p, b) || empty_facts(&out[b]))
            continue;
        bbattr* bb = p->m->bb_table[b];
        // A block whose one successor has no other predecessor would only
        // move that successor's check up: nothing is gained.
        if (bb->succ_count == 1 && g->npred[bb->succ[0]] == 1) {
            facts_clear(&out[b]);
            continue;
        }
        for (u4 k = 0; k < bb->succ_count; k++) {
            u4 s = bb->succ[k];
            first_check_meet(&out[b], &ant[s]);
            keep_covered(&out[b], &pavin[s]);
        }
        if (exits != nullptr) {
            for (u4 i = 0; i < out[b].nindex; i++)
                for (u4 a = 0; a < out[b].narray && out[b].pairs[i] != 0; a++) {
                    s4 l, h, el, eh;
                    if (facts_has(&out[b], i, a, &l, &h) && facts_has(&exits[b], i, a, &el, &eh) && el <= l
                        && h <= eh)
                        facts_drop(&out[b], i, a);
                }
            for (u4 a = 0; a < out[b].narray; a++)
                if (out[b].cmax[a] >= 0 && exits[b].cmax[a] >= out[b].cmax[a])
                    out[b].cmax[a] = NO_CONSTANT;
        }
        any |= !empty_facts(&out[b]);
    }
    if (!any)
        return false;
    // Phase 4, forward: a block that leaves the pair alone drops what every
    // predecessor (as trimmed so far) places with at least its range.
    for (u4 pos = 1; pos < p->order_count; pos++) {
        u4 b = p->order[pos];
        if (!placement_block(p, b) || empty_facts(&out[b]) || g->npred[b] == 0)
            continue;
        facts* f = &out[b];
        for (u4 i = 0; i < f->nindex; i++)
            for (u4 a = 0; a < f->narray && f->pairs[i] != 0; a++) {
                s4 l, h;
                if (!facts_has(f, i, a, &l, &h))
                    continue;
                bool all = true;
                for (u4 k = 0; k < g->npred[b] && all; k++) {
                    s4 pl, ph;
                    all = facts_has(&out[g->pred[b][k]], i, a, &pl, &ph) && pl <= l && h <= ph;
                }
                if (all && !block_writes(p, b, static_cast<s4>(i), static_cast<s4>(a)))
                    facts_drop(f, i, a);
            }
        for (u4 a = 0; a < f->narray; a++) {
            if (f->cmax[a] < 0)
                continue;
            bool all = true;
            for (u4 k = 0; k < g->npred[b] && all; k++)
                all = out[g->pred[b][k]].cmax[a] >= f->cmax[a];
            if (all && !block_writes(p, b, -1, static_cast<s4>(a)))
                f->cmax[a] = NO_CONSTANT;
        }
    }
    return true;
}

// Whether q may raise, writes memory, or writes index or array.
bool bars_or_writes(const quadruple* q, s4 index, u2 array)
{
    if (is_barrier(q) || q->opcode == OPC_JSR)
        return true;
    if (!is_local(q->result))
        return false;
    s4 v = q->result.number;
    bool two = df_two_slot_type(q->result.kind >> QT_SHIFT & 0xF);
    return v == index || v == array || (two && (v + 1 == index || v + 1 == array));
}

// Local number of an array or index number.
u2 local_of_array(const pass* p, s4 a)
{
    for (u4 v = 0; v < p->nvars; v++)
        if (p->array_of[v] == a)
            return static_cast<u2>(v);
    return NO_NUMBER;
}

u2 local_of_index(const pass* p, s4 i)
{
    for (u4 v = 0; v < p->nvars; v++)
        if (p->index_of[v] == i)
            return static_cast<u2>(v);
    return NO_NUMBER;
}

// A check of (index, array) (any check on the array for a constant) of the
// same inlined body as `like`, with its length load right before it: the
// successors' checks first, then any.
bool find_template(const pass* p, u4 b, u2 index, u2 array, bool constant, const quadruple* like,
                   placement* pl)
{
    bbattr* bb = p->m->bb_table[b];
    for (u4 round = 0; round < 2; round++) {
        for (u4 k = 0; k <= (round == 0 ? bb->succ_count : 0); k++) {
            u4 from = 0, to = p->count;
            if (round == 0) {
                if (k == bb->succ_count)
                    break;
                u4 s = bb->succ[k];
                if (p->ev_first[s] == NO_EVENTS)
                    continue;
                from = p->ev_first[s];
                to = p->ev_end[s];
            }
            for (u4 e = from; e < to; e++) {
                const event* v = &p->ev[e];
                if ((v->kind & EV_KIND_MASK) != EV_CHECK || v->array != array || v->quad == nullptr
                    || df_deleted(v->quad) || (!constant && ((v->kind & EVK_CONSTANT) || v->index != index)))
                    continue;
                if (v->quad->body != like->body || v->quad->context != like->context)
                    continue;
                const quadruple* length = previous_quad(p->m->bb_table[v->block], v->quad_index);
                if (length == nullptr || length->opcode != OPC_ARRAYLENGTH)
                    continue;
                memcpy(&pl->length, length, sizeof(quadruple));
                memcpy(&pl->check, v->quad, sizeof(quadruple));
                return true;
            }
        }
    }
    return false;
}


// Whether a check placed in b would be merged with a check of b on the same
// pair (or constant) into one that reports another index when it fails.
// Only a single index above a single index merges exactly: the merged
// range check tests the lower one first, as the two checks did.
bool merges_inexactly(const pass* p, u4 b, u2 index, u2 array, s4 low, s4 high, bool constant)
{
    if (p->ev_first[b] == NO_EVENTS)
        return false;
    for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
        const event* v = &p->ev[e];
        if ((v->kind & EV_KIND_MASK) != EV_CHECK || v->array != array)
            continue;
        if (constant) {
            if (v->kind & EVK_CONSTANT)
                return true;
            continue;
        }
        if ((v->kind & EVK_CONSTANT) || v->index != index)
            continue;
        if (low != high || v->low != v->high || v->low >= low)
            return true;
    }
    return false;
}

// Records one check to insert in b behind catbl index `after`, unless that is
// the block's last quadruple (its branch), no shape for it is found, or it
// would merge with a check of the block into one that reports another index.
void add_placement(pass* p, placements* out, u4 b, s4 after, u2 index, u2 array, s4 low, s4 high, bool constant)
{
    bbattr* bb = p->m->bb_table[b];
    s4 last = last_live_quad(bb);
    if (last < 0 || after >= last || merges_inexactly(p, b, index, array, low, high, constant))
        return;
    placement pl;
    memset(&pl, 0, sizeof pl);
    if (!find_template(p, b, index, array, constant, bb->catbl[last], &pl))
        return;
    if (out->count == out->capacity) {
        u4 cap = out->capacity == 0 ? 8 : out->capacity * 2;
        auto* bigger = static_cast<placement*>(jit_wmem_alloc(p->m->pool1, cap * sizeof(placement)));
        if (bigger == nullptr)
            return;
        if (out->count != 0)
            memcpy(bigger, out->list, out->count * sizeof(placement));
        out->list = bigger;
        out->capacity = cap;
    }
    pl.block = b;
    pl.after = after;
    pl.index = index;
    pl.array = array;
    pl.low = low;
    pl.high = high;
    pl.constant = constant;
    out->list[out->count++] = pl;
}

// The slot behind the last quadruple from `from` up to `to` (exclusive) that
// bars or writes index or array; `from - 1` when none does.
s4 slot_in(const bbattr* bb, s4 from, s4 to, s4 index, u2 array)
{
    for (s4 k = to - 1; k >= from; k--) {
        const quadruple* q = bb->catbl[k];
        if (q != nullptr && !df_deleted(q) && bars_or_writes(q, index, array))
            return k;
    }
    return from - 1;
}

// Places the pending facts of b that `concerned` selects (all when both are
// -1; else pairs of index i, and pairs and the constant of array a) behind
// the event at `e` (the block's start for NO_EVENTS).
void place_pending(pass* p, placements* out, u4 b, facts* pending, u4 e, s4 only_index, s4 only_array)
{
    bbattr* bb = p->m->bb_table[b];
    bool all = only_index < 0 && only_array < 0;
    s4 from = 0, to = 0;
    bool behind_check = e != NO_EVENTS && (p->ev[e].kind & EV_KIND_MASK) == EV_CHECK;
    if (e != NO_EVENTS) {
        from = static_cast<s4>(p->ev[e].quad_index);
        to = e + 1 < p->ev_end[b] ? static_cast<s4>(p->ev[e + 1].quad_index) : last_live_quad(bb) + 1;
        if (to <= from)
            to = from + 1;
    }
    for (u4 i = 0; i < pending->nindex; i++) {
        for (u4 a = 0; a < pending->narray && pending->pairs[i] != 0; a++) {
            s4 l, h;
            if (!facts_has(pending, i, a, &l, &h))
                continue;
            if (!all && static_cast<s4>(i) != only_index && static_cast<s4>(a) != only_array)
                continue;
            facts_drop(pending, i, a);
            u2 iv = local_of_index(p, static_cast<s4>(i)), av = local_of_array(p, static_cast<s4>(a));
            s4 after = e == NO_EVENTS ? -1 : slot_in(bb, from, to, iv, av);
            if (behind_check && after < from)
                after = from;
            add_placement(p, out, b, after, iv, av, l, h, false);
        }
    }
    for (u4 a = 0; a < pending->narray; a++) {
        if (pending->cmax[a] < 0 || (!all && static_cast<s4>(a) != only_array))
            continue;
        s4 c = pending->cmax[a];
        pending->cmax[a] = NO_CONSTANT;
        u2 av = local_of_array(p, static_cast<s4>(a));
        s4 after = e == NO_EVENTS ? -1 : slot_in(bb, from, to, -1, av);
        if (behind_check && after < from)
            after = from;
        add_placement(p, out, b, after, static_cast<u2>(c), av, 0, 0, true);
    }
}

// The placement walk of block b from its to-place facts (consumed).
void place_block(pass* p, placements* out, u4 b, facts* pending)
{
    if (p->ev_first[b] != NO_EVENTS) {
        for (u4 e = p->ev_end[b]; e-- > p->ev_first[b] && !empty_facts(pending);) {
            event* v = &p->ev[e];
            switch (v->kind & EV_KIND_MASK) {
            case EV_CHECK:
                // What is placed must be the first check made: it goes
                // behind this one.
                place_pending(p, out, b, pending, e, -1, -1);
                break;
            case EV_KILL:
            case EV_MIDPOINT:
            case EV_INCREMENT:
                place_pending(p, out, b, pending, e, index_number(p, v->index), array_number(p, v->index));
                break;
            case EV_KILL_ALL:
            case EV_BARRIER:
                place_pending(p, out, b, pending, e, -1, -1);
                break;
            default:
                break;
            }
        }
    }
    if (!empty_facts(pending))
        place_pending(p, out, b, pending, NO_EVENTS, -1, -1);
}

void fresh_operand(quad_operand* o, u1 kind, u2 number)
{
    o->kind = kind;
    o->flags = 0;
    o->number = number;
    o->reg = 0;
    o->second = 0;
    o->pad6 = 0;
    o->value = 0;
}

// Opens the slots and writes the length load and the check of every
// placement, the later ones of a block first so that earlier slots keep
// their indexes.
void insert_placements(pass* p, placement* list, u4 count)
{
    method_compile_context* m = p->m;
    // Block ascending, slot descending.
    for (u4 x = 1; x < count; x++)
        for (u4 y = x; y > 0; y--) {
            placement& l = list[y - 1];
            placement& r = list[y];
            if (l.block < r.block || (l.block == r.block && l.after >= r.after))
                break;
            placement t;
            memcpy(&t, &l, sizeof t);
            memcpy(&l, &r, sizeof t);
            memcpy(&r, &t, sizeof t);
        }
    u2 length_local = m->local_count;
    bool local_made = false;
    for (u4 x = 0; x < count; x++) {
        placement& pl = list[x];
        u4 shift;
        u4 at = pl.after < 0 ? 0 : static_cast<u4>(pl.after);
        if (InsertNOP_codeattr(m, pl.block, at, pl.after < 0 ? 2 : 0, pl.after < 0 ? 0 : 2, &shift) == 0)
            continue;
        if (!local_made) {
            m->local_count = static_cast<u2>(m->local_count + 1);
            local_made = true;
        }
        bbattr* bb = m->bb_table[pl.block];
        u4 first = pl.after < 0 ? 0 : at + 1;
        quadruple* length = bb->catbl[first];
        quadruple* check = bb->catbl[first + 1];
        memcpy(length, &pl.length, sizeof(quadruple));
        length->opcount = static_cast<u2>(length->opcount & ~QC_DELETED);
        fresh_operand(&length->result, KB_INT_LOCAL, length_local);
        fresh_operand(&length->src1, KB_REF_LOCAL, pl.array);
        memcpy(check, &pl.check, sizeof(quadruple));
        check->opcount = static_cast<u2>(check->opcount & ~QC_DELETED);
        fresh_operand(&check->src1, pl.constant ? KB_INT_IMMEDIATE : KB_INT_LOCAL, pl.index);
        fresh_operand(&check->src2, KB_INT_LOCAL, length_local);
        set_check_range(check, pl.constant ? 0 : pl.low, pl.constant ? 0 : pl.high);
        bb->flags |= BB_ARRAY_ACCESS;
        pl.inserted = true;
        p->stats->hoisted++;
    }
    if (local_made)
        m->state_flags |= MCC_REACHDEF_STALE;
}

// The event list again, with a fact event behind every inserted check and
// the slots of the events behind it moved up by the two new quadruples.
bool add_placed_facts(pass* p, placement* list, u4 count)
{
    method_compile_context* m = p->m;
    u4 placed = 0;
    for (u4 x = 0; x < count; x++) {
        placed += list[x].inserted ? 1 : 0;
        list[x].emitted = false;
    }
    if (placed == 0)
        return false;
    u4 capacity = p->count + placed + 8;
    event* fresh = static_cast<event*>(jit_wmem_alloc(m->pool1, capacity * sizeof(event)));
    u1* seen = static_cast<u1*>(jit_wmem_alloc(m->pool1, m->bb_count));
    if (fresh == nullptr || seen == nullptr)
        return false;
    memset(seen, 0, m->bb_count);
    u4 n = 0;
    for (u4 pos = 0; pos < p->order_count; pos++) {
        u4 b = p->order[pos];
        if (!p->visited[b] || seen[b])
            continue;
        seen[b] = 1;
        bool has_events = p->ev_first[b] != NO_EVENTS, any = has_events;
        for (u4 x = 0; x < count && !any; x++)
            any = list[x].inserted && list[x].block == b;
        if (!any)
            continue;
        u4 first = n, from = has_events ? p->ev_first[b] : 0, end = has_events ? p->ev_end[b] : 0;
        for (u4 e = from;; e++) {
            s4 k = e < end ? static_cast<s4>(p->ev[e].quad_index) : 0x7FFFFFFF;
            for (u4 x = 0; x < count; x++) {
                placement& pl = list[x];
                if (!pl.inserted || pl.emitted || pl.block != b || pl.after >= k)
                    continue;
                pl.emitted = true;
                event* v = &fresh[n++];
                v->position = static_cast<u2>(pos);
                v->block = static_cast<u2>(b);
                v->kind = pl.constant ? static_cast<u2>(EV_GENERATE | EVK_CONSTANT) : EV_GENERATE;
                v->index = pl.index;
                v->array = pl.array;
                v->low = static_cast<int8_t>(pl.low);
                v->high = static_cast<int8_t>(pl.high);
                v->quad_index = static_cast<u4>(pl.after + 2);
                v->quad = nullptr;
            }
            if (e >= end)
                break;
            event* v = &fresh[n++];
            *v = p->ev[e];
            for (u4 x = 0; x < count; x++)
                if (list[x].inserted && list[x].block == b && list[x].after < k)
                    v->quad_index += 2;
        }
        p->ev_first[b] = first;
        p->ev_end[b] = n;
    }
    p->ev = fresh;
    p->count = n;
    p->capacity = capacity;
    return true;
}


} // namespace arraycheck
