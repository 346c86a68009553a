// Null-exception propagation over quadruples (`dataflow_Q_nullexception_propa`;
// see df_nullcheck.cpp for the three null-check passes and what they share).

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_sweep.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

#include "dataflow/df_nullcheck.h"
#include "dataflow/df_fixpoint.h"

// ---- null-exception propagation ----------------------------------------------------------

namespace {

using namespace nullcheck;

enum { P_SUMMARY, P_TOUCHED, P_IN, P_OUT, P_UNUSED4, P_PENDING, P_KILL };

struct propagation {
    method_compile_context* m;
    u4 nvars;
    u4 w;
    block_slots sets;
    const u4* order;
    u4 count;
    u8* P;
    u4 removed;
};

// Whether, after position k of block b, the first check or dereference of
// local x, or of a copy of it, comes from an inlined body other than `body`:
// a check whose exception would pass there stays.  A check whose duty
// leaves the block, or whose local is redefined first, goes as always (a
// check placed by anticipation may have no dereference after it on some
// path, and must not raise there).
bool handed_to_other_body(const propagation& p, const bbattr* b, u4 k, u4 x, u2 body)
{
    constexpr u4 MAX_COPIES = 8;
    s4 watched[MAX_COPIES] = {static_cast<s4>(x)};
    u4 n = 1;
    auto find = [&](s4 y) {
        for (u4 i = 0; i < n; i++)
            if (y >= 0 && watched[i] == y)
                return true;
        return false;
    };
    for (u4 j = k + 1; j < b->quad_count && n > 0; j++) {
        const quadruple* q = b->catbl[j];
        if (df_deleted(q))
            continue;
        if (q->opcode == OPC_NULLCHECK) {
            if (find(local_of(q->src1, p.nvars)))
                return q->body != body;
            continue;
        }
        if (dereferences(q) && find(object_local(q, p.nvars, false)))
            return q->body != body;
        bool two;
        s4 d = defined_local(q, p.nvars, &two);
        if (d < 0)
            continue;
        for (u4 i = 0; i < n;) {
            if (watched[i] == d || (two && watched[i] == d + 1))
                watched[i] = watched[--n];
            else
                i++;
        }
        if ((attr(q) & OPA_COPY) && find(local_of(q->src1, p.nvars)) && n < MAX_COPIES)
            watched[n++] = d;
    }
    return false;
}

// One walk of a block: unflagged checks of locals go (in the first walk),
// their locals become pending, and dereferences of pending locals take the
// exception over.
void propagate_block(propagation& p, u4 id, bool first_walk)
{
    bbattr* b = p.m->bb_table[id];
    u8* touched = p.sets.at(id, P_TOUCHED);
    u8* pending = p.sets.at(id, P_PENDING);
    u8* kill_set = p.sets.at(id, P_KILL);
    for (u4 k = 0; k < b->quad_count; k++) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        if (q->opcode == OPC_NULLCHECK) {
            if (flagged(q))
                continue;
            s4 x = local_of(q->src1, p.nvars);
            if (x < 0) {
                if (null_constant(q->src1))
                    set_flagged(q);
                continue;
            }
            if (frames_recorded(p.m) && handed_to_other_body(p, b, k, static_cast<u4>(x), q->body)) {
                // The check stays: it raises, in its own body's frame.
                drop(pending, static_cast<u4>(x));
                drop(p.P, static_cast<u4>(x));
                add(kill_set, static_cast<u4>(x));
                continue;
            }
            if (!has(p.P, static_cast<u4>(x))) {
                add(pending, static_cast<u4>(x));
                add(p.P, static_cast<u4>(x));
            }
            if (first_walk) {
                ChangeNOP(p.m, static_cast<s4>(id), static_cast<s4>(k));
                p.removed++;
            }
            continue;
        }
        if (dereferences(q)) {
            s4 x = object_local(q, p.nvars, false);
            if (x >= 0) {
                if (has(p.P, static_cast<u4>(x))) {
                    // It raises in the deleted check's place: it proves nothing.
                    q->opcount = static_cast<u2>(q->opcount & ~NO_NULL_EXCEPTION);
                    q->flags_b = static_cast<u1>(q->flags_b & ~QB_ARRAY_PROVEN);
                }
                add(touched, static_cast<u4>(x));
                add(kill_set, static_cast<u4>(x));
                drop(pending, static_cast<u4>(x));
                drop(p.P, static_cast<u4>(x));
            }
        }
        bool two;
        s4 x = defined_local(q, p.nvars, &two);
        if (x >= 0) {
            s4 y = local_of(q->src1, p.nvars);
            bool carries = (attr(q) & OPA_COPY) && y >= 0 && has(p.P, static_cast<u4>(y));
            define(touched, x, two, p.nvars);
            define(kill_set, x, two, p.nvars);
            kill(pending, x, two, p.nvars);
            kill(p.P, x, two, p.nvars);
            if (carries) {
                add(pending, static_cast<u4>(x));
                add(p.P, static_cast<u4>(x));
            }
        }
    }
}

} // namespace

int dataflow_Q_nullexception_propa(method_compile_context* m, dataflow_pass_context* pc)
{
    // Whether or not it runs, no check hands its duty on after it.
    pc->flags |= DFP_DUTIES_SETTLED;
    u4 count;
    u4* order;
    if (!start_pass(m, pc, &count, &order))
        return 0;
    propagation p{};
    p.m = m;
    p.nvars = m->local_count;
    p.order = order;
    p.count = count;
    // Six sets of a block count against the limit of the vector form.
    u4 limit = p.nvars > 64 ? DF_VECTOR_LIMIT : 0;
    if (count < 2 || !alloc_slots(m, pc, &p.sets, p.nvars, 7, limit, 6)) {
        pc->flags &= ~DFP_BUSY;
        return 0;
    }
    p.w = p.sets.words;
    p.P = static_cast<u8*>(df_alloc(m, pc, p.w * 8));
    u8* tmp = static_cast<u8*>(df_alloc(m, pc, p.w * 8));

    // Init: the checks go, and each block's own pending and kill sets.
    bool anything = false, any_pending = false, single_chain = true;
    const bbattr* prev = nullptr;
    for (u4 i = 1; i < count; i++) {
        u4 id = order[i];
        bbattr* b = m->bb_table[id];
        if (!walked(b))
            continue;
        if (!continues_chain(b, prev)) {
            fill(p.P, p.w, 0);
            if (prev != nullptr)
                single_chain = false;
        }
        prev = b;
        propagate_block(p, id, true);
        if (!empty(p.sets.at(id, P_PENDING), p.w))
            any_pending = true;
        else if (!empty(p.sets.at(id, P_TOUCHED), p.w))
            anything = true;
    }
    // With nothing pending at any block's end every entry set stays empty,
    // and a walk of a chain from an empty entry set repeats the first walk --
    // unless the first walk deleted checks that a hand-over to another body
    // looked at, which a second look passes over.
    bool rescan = frames_recorded(m) && p.removed > 0;
    anything = any_pending || (anything && rescan);
    if (anything && !single_chain) {
        // Solve: a local is pending at a block's entry when it is pending at
        // the end of some predecessor.
        // Every block every sweep (no marks): a visit pushes into its
        // successors' entry sets.
        sweep_marks every{};
        fixpoint_marked<true>(
            &every, fixpoint_order{order, 1, count, false}, FIXPOINT_UNBOUNDED,
            [&](u4 id) { return (m->bb_table[id]->flags & BB_DEAD) != 0; },
            [](const sweep_marks*, u4) { return true; },
            [&](u4 id) {
                const bbattr* b = m->bb_table[id];
                u8* out = p.sets.at(id, P_OUT);
                gen_kill(out, p.sets.at(id, P_PENDING), p.sets.at(id, P_IN), p.sets.at(id, P_KILL), p.w);
                if (holds_every_fact(m, b))
                    return false;
                bool changed = false;
                for (u4 k = 0; k < b->succ_count; k++) {
                    u4 s = bb_succ_block(b->succ[k]);
                    if (s == 0)
                        continue;
                    u8* sin = p.sets.at(s, P_IN);
                    for (u4 j = 0; j < p.w; j++) {
                        u8 v = sin[j] | out[j];
                        if (v != sin[j]) {
                            sin[j] = v;
                            changed = true;
                        }
                    }
                }
                return changed;
            });
        // Rewrite: the walk again, each chain starting from its entry set.
        // A chain whose entry set is empty walks as in the first walk, which
        // did all it would do: it is passed over.
        prev = nullptr;
        bool same_as_first = false;
        for (u4 i = 1; i < count; i++) {
            u4 id = order[i];
            bbattr* b = m->bb_table[id];
            if (!walked(b))
                continue;
            if (!continues_chain(b, prev)) {
                same_as_first = !rescan && empty(p.sets.at(id, P_IN), p.w);
                copy(p.P, p.sets.at(id, P_IN), p.w);
            }
            prev = b;
            if (same_as_first)
                continue;
            copy(tmp, p.sets.at(id, P_PENDING), p.w);
            propagate_block(p, id, false);
            copy(p.sets.at(id, P_PENDING), tmp, p.w);
        }
    }
    pc->flags &= ~DFP_BUSY;
    return 0;
}
