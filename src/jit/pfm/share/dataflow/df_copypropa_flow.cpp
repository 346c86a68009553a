// Forward copy and constant propagation: the between-block problem (see
// df_copypropa.cpp).  Each block's GEN (the facts alive at its end) and KILL
// (the candidates its definitions drop), and the forward must-problem over
// them: a candidate is available at a block's entry only when available at
// the end of every predecessor.
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "frontend/qgen.h"
#include "dataflow/df_copypropa.h"
#include "dataflow/df_fixpoint.h"

namespace copypropa {

namespace {

// Each block's KILL: the union of `killed_by` over the locals it defines
// that are `killing` (both hold locals below nlocals only).  W as for solve.
template <u4 W>
void gather_kills(cp_run* r, const u8* killed_by, const u4* killing, u4 words)
{
    const u4 n = r->m->bb_count, vec_words = r->vec_words, nw = W != 0 ? W : words;
    for (u4 b = 1; b + 1 < n; b++) {
        const u4* defined = defined_row(r, b);
        u8* kill = r->set_store + (b * 4 + SET_KILL) * nw;
        for (u4 vw = 0; vw < vec_words; vw++) {
            for (u4 bits = defined[vw] & killing[vw]; bits != 0; bits &= bits - 1) {
                u4 local = vw * 32 + static_cast<u4>(__builtin_ctz(bits));
                const u8* row = killed_by + local * nw;
                for (u4 k = 0; k < nw; k++)
                    kill[k] |= row[k];
            }
        }
    }
}

} // namespace

void build_sets(cp_run* r)
{
    copypropa_work& w = r->w;
    method_compile_context* m = r->m;
    u4 n = m->bb_count, words = set_words(&w);
    bool grouped = w.candidate_count <= DF_WORD_ITEMS;
    r->set_words = words;
    r->set_store = static_cast<u8*>(df_alloc(m, w.pc, n * 4 * words * sizeof(u8)));
    memset(r->set_store, 0, n * 4 * words * sizeof(u8));
    // Masks: a group of equal candidates shares its members' bits.
    auto* masks = static_cast<u8*>(df_alloc(m, w.pc, w.candidate_count * words * sizeof(u8)));
    memset(masks, 0, w.candidate_count * words * sizeof(u8));
    for (s4 i = w.candidate_count - 1; i >= 0; i--)
        set_bit(masks + i * words, static_cast<u4>(i));
    if (grouped) {
        // Equal candidates have the same local: each is looked for among
        // the lower candidates of its local only (`same_local`, a list per
        // local from the highest candidate down; at most 64 candidates).
        constexpr u1 NONE = 0xFF;
        u4 count = static_cast<u4>(w.candidate_count);
        auto* grouped_flag = static_cast<u1*>(df_alloc(m, w.pc, count));
        auto* same_local = static_cast<u1*>(df_alloc(m, w.pc, count));
        auto* last_of = static_cast<u1*>(df_alloc(m, w.pc, w.nlocals));
        memset(grouped_flag, 0, count);
        memset(last_of, NONE, w.nlocals);
        for (u4 i = 0; i < count; i++) {
            u2 local = w.candidates[i].local;
            same_local[i] = last_of[local];
            last_of[local] = static_cast<u1>(i);
        }
        for (s4 i = w.candidate_count - 1; i >= 0; i--) {
            if (grouped_flag[i])
                continue;
            const copy_candidate& ci = w.candidates[i];
            u8 mask = masks[i];
            for (u4 j = same_local[i]; j != NONE; j = same_local[j]) {
                const copy_candidate& cj = w.candidates[j];
                if (!grouped_flag[j] && cj.kind == ci.kind && cj.value == ci.value && cj.src_type == ci.src_type
                    && cj.dst_row == ci.dst_row) {
                    grouped_flag[j] = 1;
                    mask |= masks[j];
                }
            }
            masks[i] = mask;
            for (u4 j = same_local[i]; j != NONE; j = same_local[j])
                if (mask & ABIT_llshr[j])
                    masks[j] = mask;
        }
    }
    // A candidate dies in every block that defines its local or, for a
    // copy, its source (either word of a two-word value): gather per local
    // the masks its definition kills, then give each block the union over
    // the locals it defines.  Only the locals whose definition kills some
    // candidate (`killing`) are looked up.
    u4 nlocals = w.nlocals;
    auto* killed_by = static_cast<u8*>(df_alloc(m, w.pc, nlocals * words * sizeof(u8)));
    memset(killed_by, 0, nlocals * words * sizeof(u8));
    auto* killing = static_cast<u4*>(df_alloc(m, w.pc, r->vec_words * sizeof(u4)));
    memset(killing, 0, r->vec_words * sizeof(u4));
    auto add_kill = [&](u4 local, const u8* mask) {
        if (local >= nlocals)
            return;
        killing[local >> 5] |= 1u << (local & 31);
        u8* row = killed_by + local * words;
        for (u4 k = 0; k < words; k++)
            row[k] |= mask[k];
    };
    for (s4 i = w.candidate_count - 1; i >= 0; i--) {
        const copy_candidate& c = w.candidates[i];
        const u8* mask = masks + i * words;
        u8* gen = block_set(r, c.block, SET_GEN);
        for (u4 k = 0; k < words; k++)
            gen[k] |= mask[k];
        add_kill(c.local, mask);
        if (two_word(c.dst_row))
            add_kill(c.local + 1u, mask);
        if (c.kind == CPV_LOCAL) {
            add_kill(c.value, mask);
            if (two_word(c.src_type))
                add_kill(c.value + 1u, mask);
        }
    }
    if (words == 1)
        gather_kills<1>(r, killed_by, killing, words);
    else
        gather_kills<0>(r, killed_by, killing, words);
}

// The visiting order, then every live block it does not name (so that no
// edge escapes the meet).
u4* iteration_list(cp_run* r, u4* count)
{
    method_compile_context* m = r->m;
    u4 n = m->bb_count;
    auto* list = static_cast<u4*>(df_alloc(m, r->w.pc, (static_cast<u4>(r->w.order_count) + n) * sizeof(u4)));
    memset(r->done, 0, n);
    u4 k = 0;
    for (s4 i = 0; i < r->w.order_count; i++) {
        u4 b = r->w.order[i];
        if (b < n && !r->done[b]) {
            r->done[b] = 1;
            list[k++] = b;
        }
    }
    for (u4 b = 0; b < n; b++)
        if (!r->done[b] && !(m->bb_table[b]->flags & BB_DEAD))
            list[k++] = b;
    *count = k;
    return list;
}

// The facts that do not hold where an interpreter frame resumes in front of
// a rotated loop (a block marked BB2_NO_FACTS carrying the transfer point),
// or null when no block needs them.  The interpreter comes from the loop's
// back edge, which reaches the copies of the test now, not this block.  Its
// frame passed the block's entry on the way into the loop, where every fact
// available there held (it ran the method from its start); what the loop
// did since is in the bytecode, not in the quadruples: a store that the
// compiled code lost (the dead-store pass sees no read of it, the block
// that read it being out of the loop now) was still made by the interpreter.
// So only a constant fact about a local whose slots the bytecode stores
// into once, the store that made it, survives the transfer.  The local must
// be the method's own (its slots known through the shrinking map) and one
// word wide; copy facts never survive (the source may be such a store).
u8* lost_over_rotated_transfer(cp_run* r, u4 words)
{
    copypropa_work& w = r->w;
    method_compile_context* m = r->m;
    bool needed = false;
    for (u4 b = 1; b + 1 < m->bb_count && !needed; b++) {
        u4 f = m->bb_table[b]->flags2;
        needed = !(m->bb_table[b]->flags & BB_DEAD) && (f & BB2_NO_FACTS) && (f & BB2_TRANSFER_POINT);
    }
    if (!needed)
        return nullptr;
    auto* lost = static_cast<u8*>(df_alloc(m, w.pc, words * sizeof(u8)));
    for (u4 k = 0; k < words; k++)
        lost[k] = ~0ull;
    u4 slots = m->mb != nullptr ? m->mb->nlocals : 0;
    u1* stores = slots != 0 ? static_cast<u1*>(df_alloc(m, w.pc, slots)) : nullptr;
    if (stores == nullptr || !bytecode_store_counts(m, stores))
        return lost;
    const s4* map = (w.pc->flags & DFP_LVAR_SHRUNK) && !(compile_option_flag & OPT1_NSHRINKLVAR) ? mcc_shrink_map(m)
                                                                                                  : nullptr;
    u4 mapped = map != nullptr ? mcc_shrink_map_count(m) : slots;
    for (s4 i = 0; i < w.candidate_count; i++) {
        const copy_candidate& c = w.candidates[i];
        if (c.kind != CPV_INT || two_word(c.dst_row))
            continue;
        // Every slot the local stands for, and no local of the compiler's.
        u4 own = 0, made = 0;
        bool foreign = false;
        for (u4 s = 0; s < mapped; s++) {
            if ((map != nullptr ? static_cast<u4>(map[s]) : s) != c.local)
                continue;
            if (s >= slots)
                foreign = true;
            else {
                own++;
                made += stores[s];
            }
        }
        if (own != 0 && !foreign && made <= 1)
            lost[i >> 6] &= ~ABIT_llshr[i & 63];
    }
    return lost;
}

// The sweeps of `iterate` until no block is left to visit.  W is the number
// of words per set when it is known at compile time (1: the one-word sets of
// 64 candidates or fewer, the common case), else 0 and `words` says.  Only a
// block whose IN shrank is visited again: every block is visited once (all
// start on the list), the sets only shrink, and the greatest solution does
// not depend on the order, so a sweep may stop at the last block waiting.
template <u4 W>
void solve(cp_run* r, fixpoint_worklist* work, const fixpoint_order& list, const u8* foreign, const u8* lost,
           u4 words)
{
    method_compile_context* m = r->m;
    u4 n = m->bb_count;
    const u4 nw = W != 0 ? W : words;
    fixpoint_solve(work, list, [&](u4 b) {
            bbattr* bb = m->bb_table[b];
            if (bb->flags & BB_DEAD)
                return;
            u8* gen = r->set_store + b * 4 * nw;
            u8* kill = gen + SET_KILL * nw;
            u8* in = gen + SET_IN * nw;
            u8* out = gen + SET_OUT * nw;
            u4 f = bb->flags2;
            if ((f & BB2_NO_FACTS) && (f & BB2_TRANSFER_POINT))
                for (u4 k = 0; k < nw; k++)
                    in[k] &= lost != nullptr ? ~lost[k] : 0;
            if (f & BB2_TRANSFER_POINT)
                for (u4 k = 0; k < nw; k++)
                    in[k] &= ~foreign[k];
            if ((f & BB2_TRANSPARENT) && !(f & BB2_NO_FACTS))
                for (u4 k = 0; k < nw; k++)
                    out[k] = ~kill[k] | gen[k];
            else
                for (u4 k = 0; k < nw; k++)
                    out[k] = (in[k] & ~kill[k]) | gen[k];
            for (u4 j = 0; j < bb->succ_count; j++) {
                u4 t = bb_succ_block(bb->succ[j]);
                if (t >= n)
                    continue;
                u8* tin = r->set_store + (t * 4 + SET_IN) * nw;
                bool moved = false;
                for (u4 k = 0; k < nw; k++) {
                    u8 v = tin[k] & out[k];
                    if (v != tin[k]) {
                        tin[k] = v;
                        moved = true;
                    }
                }
                if (moved)
                    fixpoint_wake(work, t);
            }
        });
}

int iterate(cp_run* r)
{
    copypropa_work& w = r->w;
    method_compile_context* m = r->m;
    u4 words = set_words(&w), n = m->bb_count;
    u1* flags = static_cast<u1*>(df_alloc(m, w.pc, n));
    u4 count;
    u4* list = iteration_list(r, &count);
    // Every block of the list waits for its first visit; a block off the
    // list is never visited.
    fixpoint_order order{list, 0, count, false};
    fixpoint_worklist work;
    fixpoint_start(&work, flags, n, order);
    // Nothing is known at the method's entry, nor at the entry of a handler
    // or a subroutine (the entry block's successors).
    for (u4 i = 0; i < count; i++) {
        if (list[i] != 0)
            fill_set(block_set(r, list[i], SET_IN), words, ~u8{0});
    }
    bbattr* entry = m->bb_table[0];
    for (u4 j = 0; j < entry->succ_count; j++) {
        u4 t = bb_succ_block(entry->succ[j]);
        if (t < n)
            fill_set(block_set(r, t, SET_IN), words, 0);
    }
    // Where an interpreter frame continues in compiled code only the method's
    // own locals arrive (the transfer entry passes on every fact about them:
    // the interpreter computed the same values); a fact that names one of
    // the compiler's locals does not hold there.
    u8* foreign = static_cast<u8*>(df_alloc(m, w.pc, words * sizeof(u8)));
    memset(foreign, 0, words * sizeof(u8));
    const dataflow_pass_context* pc = w.pc;
    for (s4 i = 0; i < w.candidate_count; i++) {
        const copy_candidate& c = w.candidates[i];
        if (!df_local_in_set(pc->orig_count, pc->orig_set, c.local)
            || (c.kind == CPV_LOCAL && !df_local_in_set(pc->orig_count, pc->orig_set, c.value)))
            set_bit(foreign, static_cast<u4>(i));
    }
    const u8* lost = lost_over_rotated_transfer(r, words);
    if (words == 1)
        solve<1>(r, &work, order, foreign, lost, words);
    else
        solve<0>(r, &work, order, foreign, lost, words);
    return 1;
}

} // namespace copypropa
