// Field privatization: block facts and the placement dataflow.
//
// Requires the candidates of the analysis (df_privatize.cpp); produces, per
// block, the sets the rewrite reads (INSERT, AVIN, KILL, FLUSH, WRITEOUT,
// EXITWB, the last kill point).  A block with a kill point gets a pseudo
// block that stands for the code after its last kill point, so that a load
// can be placed after the kill.  The loads are placed by lazy code motion
// (anticipability, possible unavailability, delay, isolation); availability
// follows the insertions; dirtiness and the coming-writes problem decide
// where a write may stay in the cache local only, and the write-backs before
// the method's exits.
//
// Two points where a plainer formulation goes wrong:
//   - a block that kills a candidate after inserting its load does not hand
//     the value on: AVOUT = (AVIN | INSERT) & ~KILL;
//   - a write may stay in the cache local only when no path reads the memory
//     copy before the next write or write-back: a block that reads the field
//     from memory (an insertion, or a read the cache does not serve) stops
//     the coming-writes problem like a flush point does.
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_privatize.h"
#include "dataflow/df_fixpoint.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

namespace {

constexpr u8 ALL = ~0ull;

void kill_set(privatize_block_sets& b, u8 kills, u4 index)
{
    if (kills == 0)
        return;
    b.kill |= kills;
    b.flush |= kills;
    b.afterread &= ~kills;
    b.dirtygen &= ~kills;
    b.last_kill = static_cast<s4>(index);
}

void block_facts(privatize_state* st, u4 block, bool* any_antloc)
{
    bbattr* bb = st->m->bb_table[block];
    privatize_block_sets& b = st->sets[block];
    b.last_kill = -1;
    if (bb->flags2 & BB2_TRANSFER_POINT) {
        // Entered from the interpreter too: nothing is cached or dirty here.
        b.kill = ALL;
        b.flush = ALL;
    }
    for (u4 i = 0; i < bb->quad_count; i++) {
        pv_event ev;
        pv_step(st, bb->catbl, i, &ev);
        // A check that may fail: nothing read through the local before it
        // may be carried past it (the load would move the exception).
        if (ev.deref_local >= 0)
            kill_set(b, pv_local_kills(st, ev.deref_local), i);
        if (ev.access != PV_NO_ACCESS) {
            s4 c = ev.recordable ? privatize_lookup_candidate(st, ev.base, ev.fb) : -1;
            if (c >= 0) {
                u8 m = pv_mask(c);
                if (ev.access == PV_READ_ACCESS) {
                    if (!(b.kill & m)) {
                        b.antloc |= m;
                        *any_antloc = true;
                    }
                    b.afterread |= m;
                } else {
                    if (!(b.flush & m))
                        b.writeup |= m;
                    b.dirtygen |= m;
                }
            }
                kill_set(b, pv_alias_kills(st, ev.base, ev.fb), i);
        }
        if (ev.store_local >= 0)
            kill_set(b, pv_local_kills(st, ev.store_local) | pv_local_kills(st, ev.store_local2), i);
        if (ev.full_kill) {
            b.kill = ALL;
            b.afterread = 0;
        }
        if (ev.full_kill || ev.full_flush) {
            b.flush = ALL;
            b.dirtygen = 0;
            b.last_kill = static_cast<s4>(i);
        }
    }
}

u4* node_list(privatize_state* st, u4 n)
{
    return n == 0 ? nullptr : static_cast<u4*>(jit_wmem_alloc(st->m->pool1, n * sizeof(u4)));
}

bool is_entry(const privatize_state* st, u4 x) { return x == 0 || st->edges[x].pred_count == 0; }

bool is_exit(const privatize_state* st, u4 x) { return x == st->real_blocks - 1 || st->edges[x].succ_count == 0; }

u8 meet_and(const privatize_state* st, const u4* list, u2 n, u8 privatize_block_sets::*field)
{
    u8 r = ALL;
    for (u2 i = 0; i < n; i++)
        r &= st->sets[list[i]].*field;
    return r;
}

u8 meet_or(const privatize_state* st, const u4* list, u2 n, u8 privatize_block_sets::*field)
{
    u8 r = 0;
    for (u2 i = 0; i < n; i++)
        r |= st->sets[list[i]].*field;
    return r;
}

u8 meet_and_words(const u8* sets, const u4* list, u2 n)
{
    u8 r = ALL;
    for (u2 i = 0; i < n; i++)
        r &= sets[list[i]];
    return r;
}

// Iterates `visit` over the order (forward or backward) until a sweep
// changes nothing; `visit` answers whether the node's result changed.
// A visit is a function of the node's own constant sets and of its
// predecessors' results (forward) or its successors' (backward), so a node
// none of whose neighbours changed since its last visit would come out the
// same: only nodes woken are visited again (df_fixpoint.h), and every sweep
// makes the changes the plain sweep would, in the same order.
template <typename F>
[[gnu::always_inline]] inline void solve_until_stable(privatize_state* st, bool forward, F visit)
{
    fixpoint_order order{st->order, 0, st->order_count, !forward};
    fixpoint_worklist work;
    fixpoint_start(&work, st->pending, st->total_blocks, order);
    fixpoint_solve(&work, order, [&](u4 x) {
        if (!visit(x))
            return;
        const privatize_block_edges& e = st->edges[x];
        const u4* next = forward ? e.succs : e.preds;
        u2 n = forward ? e.succ_count : e.pred_count;
        for (u2 i = 0; i < n; i++)
            fixpoint_wake(&work, next[i]);
    });
}

// The flow graph over blocks and pseudo blocks, and the visit order.
void build_graph(method_compile_context* m, privatize_state* st)
{
    st->order = node_list(st, st->total_blocks);
    st->order_count = 0;
    st->exit_pred = static_cast<u1*>(jit_wmem_alloc(m->pool1, st->real_blocks));
    memset(st->exit_pred, 0, st->real_blocks);
    st->pending = static_cast<u1*>(jit_wmem_alloc(m->pool1, st->total_blocks));
    u4 exit = st->real_blocks - 1;
    for (u4 k = 0; k < m->dfs_count; k++) {
        u4 x = m->dfs_array[k];
        bbattr* b = m->bb_table[x];
        if (b->flags & BB_DEAD)
            continue;
        st->order[st->order_count++] = x;
        u4 n = 0;
        // The exit block's list names its predecessors.
        u4 count = x == exit ? 0 : b->succ_count;
        u4* succs = node_list(st, count);
        for (u4 s = 0; s < count; s++) {
            u4 t = bb_succ_block(b->succ[s]);
            if (t >= m->bb_count || (m->bb_table[t]->flags & BB_DEAD))
                continue;
            succs[n++] = t;
            if (t == exit)
                st->exit_pred[x] = 1;
        }
        s4 p = st->edges[x].pseudo;
        if (p > 0) {
            st->order[st->order_count++] = static_cast<u4>(p);
            st->edges[p].succs = succs;
            st->edges[p].succ_count = static_cast<u2>(n);
            u4* one = node_list(st, 1);
            one[0] = static_cast<u4>(p);
            st->edges[x].succs = one;
            st->edges[x].succ_count = 1;
        } else {
            st->edges[x].succs = succs;
            st->edges[x].succ_count = static_cast<u2>(n);
        }
    }
    // Predecessor lists from the successor lists.
    for (u4 k = 0; k < st->order_count; k++) {
        const privatize_block_edges& e = st->edges[st->order[k]];
        for (u2 s = 0; s < e.succ_count; s++)
            st->edges[e.succs[s]].pred_count++;
    }
    for (u4 k = 0; k < st->order_count; k++) {
        privatize_block_edges& e = st->edges[st->order[k]];
        e.preds = node_list(st, e.pred_count);
        e.pred_count = 0;
    }
    for (u4 k = 0; k < st->order_count; k++) {
        u4 x = st->order[k];
        const privatize_block_edges& e = st->edges[x];
        for (u2 s = 0; s < e.succ_count; s++) {
            privatize_block_edges& t = st->edges[e.succs[s]];
            t.preds[t.pred_count++] = x;
        }
    }
}

} // namespace

int privatize_local_facts(method_compile_context* m, privatize_state* st)
{
    bool any_antloc = false;
    u4 next_pseudo = st->real_blocks;
    st->writeup_union = 0;
    u4 prev = 0xFFFFFFFFu;
    for (u4 k = 0; k < m->dfs_count; k++) {
        u4 block = m->dfs_array[k];
        st->sets[block].last_kill = -1;
        if (!pv_block_walked(m, block))
            continue;
        pv_begin_block(st, block, prev);
        block_facts(st, block, &any_antloc);
        st->nn_end[block] = st->nonnull;
        st->nn_stored[block] = st->stored;
        prev = block;
        privatize_block_sets& b = st->sets[block];
        if (b.kill != 0 && next_pseudo < st->alloc_blocks) {
            u4 p = next_pseudo++;
            st->edges[block].pseudo = static_cast<s4>(p);
            st->edges[p].pseudo = static_cast<s4>(block);
            st->sets[p].antloc = b.afterread & b.kill;
            st->sets[p].last_kill = -1;
            // A value read again after the block's last kill is worth its
            // cache local too.
            if (st->sets[p].antloc != 0)
                any_antloc = true;
        }
        st->writeup_union |= b.writeup;
    }
    st->total_blocks = next_pseudo;
    return any_antloc ? 1 : 0;
}

int privatize_solve(method_compile_context* m, privatize_state* st)
{
    build_graph(m, st);
    privatize_block_sets* s = st->sets;
    privatize_block_edges* e = st->edges;
    for (u4 k = 0; k < st->order_count; k++) {
        u4 x = st->order[k];
        s[x].antin = ALL;
        s[x].unavout = 0;
        s[x].later = ALL;
        s[x].isolin = ALL;
        s[x].avout = ALL;
        s[x].dirtyout = 0;
        s[x].writein = ALL;
    }
    // 1. Anticipability.
    solve_until_stable(st, false, [&](u4 x) {
        privatize_block_sets& b = s[x];
        b.antout = is_exit(st, x) ? 0 : meet_and(st, e[x].succs, e[x].succ_count, &privatize_block_sets::antin);
        u8 in = b.antloc | (b.antout & ~b.kill);
        bool changed = in != b.antin;
        b.antin = in;
        return changed;
    });
    // 2. Possible unavailability.
    solve_until_stable(st, true, [&](u4 x) {
        privatize_block_sets& b = s[x];
        b.unavin = is_entry(st, x) ? ALL : meet_or(st, e[x].preds, e[x].pred_count, &privatize_block_sets::unavout);
        u8 out = (b.unavin & ~b.antin) | b.kill;
        bool changed = out != b.unavout;
        b.unavout = out;
        return changed;
    });
    // 3. Earliest.
    for (u4 k = 0; k < st->order_count; k++) {
        u4 x = st->order[k];
        s[x].earliest = s[x].antin & s[x].unavin;
    }
    // 4. Delay.
    solve_until_stable(st, true, [&](u4 x) {
        privatize_block_sets& b = s[x];
        u8 in = is_entry(st, x) ? b.earliest
                                : meet_and(st, e[x].preds, e[x].pred_count, &privatize_block_sets::later) | b.earliest;
        b.laterin = in;
        u8 out = in & ~b.antloc;
        bool changed = out != b.later;
        b.later = out;
        return changed;
    });
    // 5. Latest.
    for (u4 k = 0; k < st->order_count; k++) {
        u4 x = st->order[k];
        u8 succ_laterin = meet_and(st, e[x].succs, e[x].succ_count, &privatize_block_sets::laterin);
        s[x].latest = s[x].laterin & (s[x].antloc | ~succ_laterin);
    }
    // 6. Isolation.
    solve_until_stable(st, false, [&](u4 x) {
        privatize_block_sets& b = s[x];
        b.isolout = is_exit(st, x) ? ALL : meet_and(st, e[x].succs, e[x].succ_count, &privatize_block_sets::isolin);
        u8 in = (b.isolout & ~b.antloc) | b.latest;
        bool changed = in != b.isolin;
        b.isolin = in;
        return changed;
    });
    // 7. Insertions; none in the entry block.
    for (u4 k = 0; k < st->order_count; k++) {
        u4 x = st->order[k];
        s[x].insert = is_entry(st, x) ? 0 : s[x].latest & ~s[x].isolout;
    }
    // 8. Availability after the insertions.
    solve_until_stable(st, true, [&](u4 x) {
        privatize_block_sets& b = s[x];
        b.avin = is_entry(st, x) ? 0 : meet_and(st, e[x].preds, e[x].pred_count, &privatize_block_sets::avout);
        u8 out = (b.avin | b.insert) & ~b.kill;
        bool changed = out != b.avout;
        b.avout = out;
        return changed;
    });
    // 9. Drop insertions of values already available.
    st->insert_union = 0;
    for (u4 k = 0; k < st->order_count; k++) {
        u4 x = st->order[k];
        s[x].insert &= ~(s[x].avin & ~s[x].kill);
        st->insert_union |= s[x].insert;
    }
    if (st->insert_union == 0 || st->writeup_union == 0)
        return st->insert_union != 0;
    // 10. A write counts as coming only where the cache local holds the value.
    for (u4 k = 0; k < st->order_count; k++) {
        u4 x = st->order[k];
        s[x].writeup &= s[x].avin;
    }
    // 11. Dirtiness.
    solve_until_stable(st, true, [&](u4 x) {
        privatize_block_sets& b = s[x];
        b.dirtyin = is_entry(st, x) ? 0 : meet_or(st, e[x].preds, e[x].pred_count, &privatize_block_sets::dirtyout);
        u8 out = (b.dirtyin & ~b.flush) | b.dirtygen;
        bool changed = out != b.dirtyout;
        b.dirtyout = out;
        return changed;
    });
    // 12. Write-backs at the start of the blocks that leave the method.
    for (u4 k = 0; k < st->order_count; k++) {
        u4 x = st->order[k];
        if (x >= st->real_blocks || !st->exit_pred[x])
            continue;
        s[x].exitwb = s[x].avin & s[x].dirtyin & ~s[x].writeup;
        s[x].writeup |= s[x].exitwb;
    }
    // 13. Coming writes: every path meets a write (or a write-back) before
    // memory is read or must be current.
    solve_until_stable(st, false, [&](u4 x) {
        privatize_block_sets& b = s[x];
        b.writeout = is_exit(st, x) ? 0 : meet_and(st, e[x].succs, e[x].succ_count, &privatize_block_sets::writein);
        u8 barrier = b.flush | b.insert | (b.antloc & ~b.avin);
        u8 in = (b.writeout & ~barrier) | b.writeup;
        bool changed = in != b.writein;
        b.writein = in;
        return changed;
    });
    return 1;
}

// The locals known non-null at the end of every block and pseudo block on
// every path from the entry (a must problem over the walked graph), then
// every kept candidate of an object local whose load or write-back would be
// placed where that local is not among them is left alone.
void privatize_check_bases(method_compile_context* m, privatize_state* st)
{
    privatize_block_sets* s = st->sets;
    privatize_block_edges* e = st->edges;
    u8* out = static_cast<u8*>(jit_wmem_alloc(m->pool1, st->alloc_blocks * sizeof(u8)));
    u8* in = static_cast<u8*>(jit_wmem_alloc(m->pool1, st->alloc_blocks * sizeof(u8)));
    for (u4 k = 0; k < st->order_count; k++)
        out[st->order[k]] = ALL;
    // The interpreter hands over a frame that came to the transfer point
    // along the method's own paths: its entry block adds no path of its own.
    u4 transfer_entry = (m->state_flags & MCC_MMI2JIT) ? m->frontend_words[TR_ENTRY] : 0;
    solve_until_stable(st, true, [&](u4 x) {
        if (transfer_entry != 0 && x == transfer_entry)
            return false;
        u8 i = is_entry(st, x) ? st->nonnull_at_start : meet_and_words(out, e[x].preds, e[x].pred_count);
        in[x] = i;
        u8 o = x < st->real_blocks ? st->nn_end[x] | (i & ~st->nn_stored[x]) : i;
        bool changed = o != out[x];
        out[x] = o;
        return changed;
    });
    for (s4 c = 0; c < st->kept; c++) {
        field_cache_candidate& cand = st->cand[c];
        if (cand.base < 0 || (cand.type_code & PVT_BELOW_THRESHOLD))
            continue;
        u8 m1 = pv_mask(c);
        u8 base = cand.base < 64 ? pv_mask(cand.base) : 0;
        bool safe = true;
        for (u4 k = 0; k < st->order_count && safe; k++) {
            u4 x = st->order[k];
            if (x >= st->real_blocks)
                continue;
            s4 p = e[x].pseudo;
            bool load = (((s[x].insert & ~s[x].kill) | (p > 0 ? s[p].insert : 0)) & m1) != 0;
            bool start_wb = (s[x].exitwb & m1) && (s[x].flush & m1);
            bool end_wb = (s[x].exitwb & m1) && !(s[x].flush & m1);
            if (((load || end_wb) && !(out[x] & base)) || (start_wb && !(in[x] & base)))
                safe = false;
        }
        if (!safe)
            cand.type_code |= PVT_BELOW_THRESHOLD;
    }
}
