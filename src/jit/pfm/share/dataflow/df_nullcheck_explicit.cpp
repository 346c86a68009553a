// Explicit null-check removal over quadruples
// (`dataflow_Q_eliminate_explicit_nullcheck`; see df_nullcheck.cpp for the
// three null-check passes and what they share).

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_sweep.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

#include "dataflow/df_nullcheck.h"
#include "dataflow/df_fixpoint.h"

// ---- explicit null-check removal --------------------------------------------------------

namespace {

using namespace nullcheck;

enum { X_EARLY, X_BARRED, X_IN, X_OUT };

struct explicit_removal {
    method_compile_context* m;
    u4 nvars;
    u4 w;
    block_slots sets;
    u8* A;
    s4* next_body;      // per local in A: the body of the check or dereference that raises first; -1 unknown
    bool seen_flagged;
    u4 removed;
    u4* stamp;          // per block: the hand-over walk that last entered it
    u4 walk;            // the current hand-over walk
    u4* stack;          // blocks the current hand-over walk still has to enter
};

void forget_bodies(explicit_removal& e)
{
    for (u4 x = 0; x < e.nvars; x++)
        e.next_body[x] = -1;
}

// Dereferences that raise the exception of a null object themselves.
bool raising_dereference(const quadruple* q)
{
    if (!dereferences(q) || q->opcode == OPC_ATHROW || q->opcode == OPC_NULLCHECK_MARK)
        return false;
    if (q->opcode >= OPC_ICALL && q->opcode <= OPC_CALL_MARK) {
        u4 sub = q->subcode & QS_KIND_MASK;
        if (sub == 3 || sub == 4)
            return false;
    }
    return true;
}

// The dereferences of local x that follow a deleted check on every path
// raise its exception now: they lose the mark that says they raise none.
// Left with it, a later pass takes such a load for one that cannot raise and
// moves it, with its exception, out of its place (commoning took the string
// length of a loop body out in front of the loop, ahead of the body's own
// code, and the exception then named the inlined callee whose identical
// load was chosen for the move).  The walk goes forward from position k of
// block id to the first check or dereference of x on each path; the removal
// only deletes a check when there is one before any barrier or redefinition.
void hand_over(explicit_removal& e, u4 id, u4 k, u4 x)
{
    method_compile_context* m = e.m;
    if (++e.walk == 0) {
        memset(e.stamp, 0, m->bb_count * sizeof(u4));
        e.walk = 1;
    }
    u4 depth = 0;
    for (;;) {
        const bbattr* b = m->bb_table[id];
        bool stopped = false;
        for (u4 j = k; j < b->quad_count && !stopped; j++) {
            quadruple* q = b->catbl[j];
            if (df_deleted(q))
                continue;
            if (q->opcode == OPC_NULLCHECK) {
                stopped = local_of(q->src1, e.nvars) == static_cast<s4>(x);
                continue;
            }
            if (raising_dereference(q) && object_local(q, e.nvars, false) == static_cast<s4>(x)) {
                q->opcount = static_cast<u2>(q->opcount & ~NO_NULL_EXCEPTION);
                q->flags_b = static_cast<u1>(q->flags_b & ~QB_ARRAY_PROVEN);
                stopped = true;
                continue;
            }
            bool two;
            s4 d = defined_local(q, e.nvars, &two);
            if (d == static_cast<s4>(x) || (two && d + 1 == static_cast<s4>(x)) || barrier(q))
                stopped = true;
        }
        if (!stopped)
            for (u4 i = 0; i < b->succ_count; i++) {
                u4 s = bb_succ_block(b->succ[i]);
                if (s != 0 && s < m->bb_count && e.stamp[s] != e.walk && depth < m->bb_count) {
                    e.stamp[s] = e.walk;
                    e.stack[depth++] = s;
                }
            }
        if (depth == 0)
            return;
        id = e.stack[--depth];
        k = 0;
    }
}

// Walks block id from its last quadruple to its first with the running set A.
void remove_block(explicit_removal& e, u4 id, bool rewrite)
{
    bbattr* b = e.m->bb_table[id];
    u8* early = e.sets.at(id, X_EARLY);
    u8* barred = e.sets.at(id, X_BARRED);
    for (u4 k = b->quad_count; k-- > 0;) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        if (q->opcode == OPC_NULLCHECK) {
            s4 x = local_of(q->src1, e.nvars);
            if (x < 0) {
                if (!rewrite) {
                    fill(barred, e.w, ~0ULL);
                    fill(early, e.w, 0);
                }
                fill(e.A, e.w, 0);
                continue;
            }
            bool gone = false;
            if (flagged(q)) {
                e.seen_flagged = true;
                if (has(e.A, static_cast<u4>(x))
                    && (!frames_recorded(e.m) || e.next_body[x] == static_cast<s4>(q->body))) {
                    ChangeNOP(e.m, static_cast<s4>(id), static_cast<s4>(k));
                    e.removed++;
                    gone = true;
                    hand_over(e, id, k + 1, static_cast<u4>(x));
                }
            }
            if (!rewrite)
                add(early, static_cast<u4>(x));
            add(e.A, static_cast<u4>(x));
            if (!gone)
                e.next_body[x] = q->body;
            continue;
        }
        bool two;
        s4 x = defined_local(q, e.nvars, &two);
        if (x >= 0) {
            if (!rewrite) {
                define(barred, x, two, e.nvars);
                kill(early, x, two, e.nvars);
            }
            kill(e.A, x, two, e.nvars);
        }
        if (barrier(q)) {
            if (!rewrite) {
                fill(barred, e.w, ~0ULL);
                fill(early, e.w, 0);
            }
            fill(e.A, e.w, 0);
        }
        if (raising_dereference(q)) {
            s4 y = object_local(q, e.nvars, false);
            if (y >= 0) {
                if (!rewrite)
                    add(early, static_cast<u4>(y));
                add(e.A, static_cast<u4>(y));
                e.next_body[y] = q->body;
            }
        }
    }
}

bool continues_backward(const bbattr* b, const bbattr* prev)
{
    return prev != nullptr && b->succ_count == 1 && b->succ[0] == prev->id && b->try_region == prev->try_region;
}

} // namespace

int dataflow_Q_eliminate_explicit_nullcheck(method_compile_context* m, dataflow_pass_context* pc)
{
    u4 count;
    u4* order;
    if (!start_pass(m, pc, &count, &order))
        return 0;
    explicit_removal e{};
    e.m = m;
    e.nvars = m->local_count;
    // The limit: four vectors a block, or 64 bytes a block above 128 blocks.
    u4 limit = e.nvars > 64 || m->bb_count > 128 ? DF_VECTOR_LIMIT : 0;
    if (count < 2 || !alloc_slots(m, pc, &e.sets, e.nvars, 4, limit, e.nvars > 64 ? 4 : 8)) {
        pc->flags &= ~DFP_BUSY;
        return 0;
    }
    e.w = e.sets.words;
    e.A = static_cast<u8*>(df_alloc(m, pc, e.w * 8));
    e.next_body = static_cast<s4*>(df_alloc(m, pc, e.nvars * 4));
    e.stamp = static_cast<u4*>(df_alloc(m, pc, m->bb_count * 4));
    e.stack = static_cast<u4*>(df_alloc(m, pc, m->bb_count * 4));
    if (e.A == nullptr || e.next_body == nullptr || e.stamp == nullptr || e.stack == nullptr) {
        pc->flags &= ~DFP_BUSY;
        return 0;
    }
    memset(e.stamp, 0, m->bb_count * sizeof(u4));
    forget_bodies(e);
    u8* tmp = static_cast<u8*>(df_alloc(m, pc, e.w * 8));

    bool anything = false, single_chain = true;
    const bbattr* prev = nullptr;
    for (u4 i = count; i-- > 1;) {
        u4 id = order[i];
        const bbattr* b = m->bb_table[id];
        if (!walked(b))
            continue;
        if (!continues_backward(b, prev)) {
            fill(e.A, e.w, 0);
            if (prev != nullptr)
                single_chain = false;
        }
        prev = b;
        remove_block(e, id, false);
        if (!empty(e.sets.at(id, X_EARLY), e.w))
            anything = true;
    }
    if (e.seen_flagged && anything && !single_chain) {
        // Dereferences anticipated at block boundaries: a local counts at a
        // block's exit when every successor dereferences it first.  A
        // successor in another try region raises into another handler.
        sweep_marks every{};       // every block every sweep
        fixpoint_marked<false>(
            &every, fixpoint_order{order, 1, count, true}, FIXPOINT_UNBOUNDED,
            [&](u4 id) { return (m->bb_table[id]->flags & BB_DEAD) != 0; },
            [](const sweep_marks*, u4) { return true; },
            [&](u4 id) {
                const bbattr* b = m->bb_table[id];
                u8* out = e.sets.at(id, X_OUT);
                if (b->succ_count > 0) {
                    fill(out, e.w, ~0ULL);
                    for (u4 k = 0; k < b->succ_count; k++) {
                        u4 s = bb_succ_block(b->succ[k]);
                        const bbattr* sb = m->bb_table[s];
                        const u8* in = e.sets.at(s, X_IN);
                        for (u4 j = 0; j < e.w; j++)
                            out[j] &= sb->try_region == b->try_region ? in[j] : 0;
                    }
                }
                gen_kill(tmp, e.sets.at(id, X_EARLY), out, e.sets.at(id, X_BARRED), e.w);
                u8* in = e.sets.at(id, X_IN);
                if (same(tmp, in, e.w))
                    return false;
                copy(in, tmp, e.w);
                return true;
            });
        // A chain that starts from an empty set walks as in the first walk,
        // which deleted all it would delete: it is passed over.
        prev = nullptr;
        bool same_as_first = false;
        for (u4 i = count; i-- > 1;) {
            u4 id = order[i];
            const bbattr* b = m->bb_table[id];
            if (!walked(b))
                continue;
            if (!continues_backward(b, prev)) {
                // What the successors dereference first is known by local
                // only, not by body.
                same_as_first = empty(e.sets.at(id, X_OUT), e.w);
                copy(e.A, e.sets.at(id, X_OUT), e.w);
                forget_bodies(e);
            }
            prev = b;
            if (same_as_first)
                continue;
            remove_block(e, id, true);
        }
    }
    pc->flags &= ~DFP_BUSY;
    return 0;
}

