// Array bound-check elimination over quadruples, step 3: the walk of one
// block (see df_arraycheck.cpp).  From a block's entry facts it applies the
// block's events in order; the solves use it as the block's transfer, and
// with `rewrite` it deletes the checks the facts cover and trims those they
// cover at one end.
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_arraycheck.h"
#include "dataflow/df_sweep.h"
#include "dataflow/df_arraycheck_pass.h"

namespace arraycheck {


void facts_step(const pass* p, facts* f, const event* v, s4 shift)
{
    s4 i = index_number(p, v->index), a = array_number(p, v->index);
    if (a >= 0)
        facts_kill_array(f, static_cast<u4>(a));
    if (i >= 0)
        facts_shift(f, static_cast<u4>(i), shift);
}

// Local v was written: no fact names it, as an index or as an array.
void facts_kill_local(const pass* p, facts* f, u2 v)
{
    s4 i = index_number(p, v), a = array_number(p, v);
    if (i >= 0)
        f->pairs[i] = 0;
    if (a >= 0)
        facts_kill_array(f, static_cast<u4>(a));
}

// Drops the events that concern no numbered variable.

// Moves a check onto its base index with the offsets [low, high].
void rewrite_check(pass* p, event* e, s4 low, s4 high)
{
    quadruple* q = e->quad;
    if (!is_int_local(q->src1) || q->src1.number != e->index) {
        q->src1.kind = KB_INT_LOCAL;
        q->src1.flags = 0;
        q->src1.number = e->index;
        q->src1.value = 0;
        p->operands_changed = true;
        p->m->state_flags |= MCC_REACHDEF_STALE;   // the chains no longer describe this read
    }
    set_check_range(q, low, high);
    e->low = static_cast<int8_t>(low);
    e->high = static_cast<int8_t>(high);
}

void delete_check(pass* p, event* e)
{
    if (!df_deleted(e->quad)) {
        ChangeNOP(p->m, e->block, static_cast<s4>(e->quad_index));
        p->stats->deleted++;
        p->pc->flags |= DFP_DEADSTORE_WANTED;
    }
    e->kind = EV_DONE;
}

// Forward walk of one block from `f` (its entry facts); with `rewrite`
// covered checks are deleted and partly covered ones trimmed.
void walk_block(pass* p, u4 b, facts* f, bool rewrite)
{
    for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
        event* v = &p->ev[e];
        u2 kind = v->kind & EV_KIND_MASK;
        switch (kind) {
        case EV_CHECK:
        case EV_GENERATE: {
            s4 a = array_number(p, v->array);
            bool covered = false;
            if (v->kind & EVK_CONSTANT) {
                s4 c = v->index;
                if (c <= f->cmax[a])
                    covered = true;
                else
                    f->cmax[a] = c;
            } else {
                s4 i = index_number(p, v->index), low, high;
                if (!facts_has(f, i, a, &low, &high)) {
                    facts_put(f, i, a, v->low, v->high);
                } else if (low <= v->low && v->high <= high) {
                    covered = true;
                } else {
                    if (rewrite && kind == EV_CHECK && !df_deleted(v->quad)) {
                        // Only the other end can fail, and it is what
                        // the check reports then: the low end covered
                        // leaves a check of the high end alone, and the
                        // other way round.  (Cutting i + 0..2 to 1..2
                        // behind a check of i would report i + 1 where the
                        // access i + 2 fails.)
                        s4 nlow = v->low, nhigh = v->high;
                        if (low <= nlow && nlow <= high)
                            nlow = nhigh;           // low end covered
                        else if (low <= nhigh && nhigh <= high)
                            nhigh = nlow;           // high end covered
                        if (nlow != v->low || nhigh != v->high) {
                            rewrite_check(p, v, nlow, nhigh);
                            p->stats->trimmed++;
                        }
                    }
                    facts_put(f, i, a, low < v->low ? low : v->low, high > v->high ? high : v->high);
                }
            }
            if (covered && rewrite && kind == EV_CHECK) {
                if (e > p->ev_first[b] && (p->ev[e - 1].kind & EV_KIND_MASK) == EV_BARRIER
                    && p->ev[e - 1].quad_index == v->quad_index)
                    p->ev[e - 1].kind = EV_DONE;
                delete_check(p, v);
            }
            break;
        }
        case EV_KILL: {
            s4 i = index_number(p, v->index), a = array_number(p, v->index);
            if (i >= 0)
                f->pairs[i] = 0;
            if (a >= 0)
                facts_kill_array(f, static_cast<u4>(a));
            break;
        }
        case EV_INCREMENT:
            facts_step(p, f, v, v->low);
            break;
        case EV_MIDPOINT: {
            // y and z inside a (0 in both ranges) put (y + z) / 2 inside a.
            s4 x = index_number(p, v->index), y = index_number(p, static_cast<u2>(v->low)),
               z = index_number(p, static_cast<u2>(v->high)), ax = array_number(p, v->index);
            u8 both = 0;
            if (x >= 0 && y >= 0 && z >= 0) {
                both = f->pairs[y] & f->pairs[z];
                for (u4 a = 0; a < f->narray; a++) {
                    if (!df_test(both, a))
                        continue;
                    s4 yl = 0, yh = 0, zl = 0, zh = 0;   // both bits are set: facts_has writes them
                    facts_has(f, static_cast<u4>(y), a, &yl, &yh);
                    facts_has(f, static_cast<u4>(z), a, &zl, &zh);
                    if (yl > 0 || yh < 0 || zl > 0 || zh < 0)
                        both &= ~ABIT_llshr[a];
                }
            }
            if (x >= 0)
                f->pairs[x] = 0;
            if (ax >= 0)
                facts_kill_array(f, static_cast<u4>(ax));
            for (u4 a = 0; a < f->narray && both != 0; a++)
                if (df_test(both, a))
                    facts_put(f, static_cast<u4>(x), a, 0, 0);
            break;
        }
        case EV_KILL_ALL:
            facts_kill_all(f);
            break;
        default:
            break;
        }
    }
}

// Entry facts of block b: the meet of its predecessors' exits.  The entry
// block, a block the interpreter may hand over to, and a block with a
// predecessor outside the walk start empty.
//
// With `changed_at` (the solve's sweep marks) the exits of the solved blocks
// are kept lazily: a solved block whose exit never changed in this solve
// still holds the optimistic start, every fact, and its record was never
// written.  Meeting with every fact leaves a meet as it is (each range lies
// inside -128..127, each constant below TOP_CONSTANT), so such a
// predecessor is passed over; with none left the entry is every fact.  (A
// range with its ends the wrong way round would be dropped by a meet with
// every fact: the caller passes no marks when an event carries one.)
void entry_facts(const pass_graph* g, u4 b, facts* into, const facts* exits, const u1* visited, u4 entry,
                 const u4* changed_at)
{
    bbattr* bb = g->m->bb_table[b];
    if (b == entry || g->npred[b] == 0 || (bb->flags2 & BB2_TRANSFER_POINT)) {
        facts_clear(into);
        return;
    }
    bool first = true;
    for (u4 k = 0; k < g->npred[b]; k++) {
        u4 pb = g->pred[b][k];
        if (!visited[pb]) {
            facts_clear(into);
            return;
        }
        if (changed_at != nullptr && pb != entry && changed_at[pb] == 0)
            continue;
        if (first)
            facts_copy(into, &exits[pb]);
        else
            facts_meet(into, &exits[pb]);
        first = false;
    }
    if (first)
        facts_top(into);
}

} // namespace arraycheck
