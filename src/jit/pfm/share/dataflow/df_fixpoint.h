// The sweeps of the passes' own iterative block solves.
//
// A solve visits the blocks of a visiting order, forward or the order
// reversed, in sweeps until nothing is left to do.  The pass supplies the
// visit (its transfer and meet, over sets of any width: the one-word forms
// instantiate the same sweeps); the sweeps here decide which blocks are
// visited and when the solve ends, in one of two ways:
//
//  - fixpoint_marked: the sweep marks of df_sweep.h.  A block is visited
//    only when a set it reads changed since its last visit (the pass's
//    `stale` test names what it reads: its own entry set, its
//    predecessors' or its successors' sets); the solve ends after a sweep
//    that changed nothing, or fails after `max_sweeps` sweeps that each
//    changed something.  The visit answers whether it changed the block's
//    own set (the sweeps mark it), or marks what it changed itself
//    (`marks_own`: a forward visit that narrows its successors' entry
//    sets).  fixpoint_marked_restarting starts each sweep after the first
//    at the first block that may still be stale, and makes none when there
//    is none.
//  - fixpoint_worklist: blocks wait by a flag.  Every block of the order
//    waits at the start; a sweep visits the waiting blocks in order, each
//    stops waiting as its visit starts, and a visit wakes the blocks whose
//    inputs it changed.  The solve ends as soon as no block waits, without
//    a last sweep that would visit nothing; a block woken ahead of the
//    sweep is taken by the same sweep.
//
// Either way a block is visited exactly when its inputs changed since its
// last visit, in the order of a plain round-robin sweep, so the sets and
// every decision a visit makes come out as when every block is visited
// every sweep.  The sweeps are forced inline, as the loops they replace
// were written inline: the visit becomes the loop's body.
#ifndef ORVA_DATAFLOW_DF_FIXPOINT_H
#define ORVA_DATAFLOW_DF_FIXPOINT_H

#include <string.h>

#include "base/base.h"
#include "dataflow/df_sweep.h"

// Positions [first, end) of a visiting order, walked up or (backward) down.
struct fixpoint_order {
    const u4* blocks;
    u4 first;
    u4 end;
    bool backward;
};

constexpr u4 FIXPOINT_UNBOUNDED = 0xFFFFFFFFu;

namespace fixpoint_detail {

[[gnu::always_inline]] inline u4 position(const fixpoint_order& o, u4 step)
{
    return o.backward ? o.end - 1 - step : o.first + step;
}

// One marked sweep from step `from` (0: the sweep's first position) to the
// end; true when a visit changed something.  `first(b)` runs before the
// first sweep's visit of b.
template <bool marks_own, typename Skip, typename Stale, typename Visit, typename First>
[[gnu::always_inline]] inline bool marked_sweep(sweep_marks* marks, const fixpoint_order& o, u4 from, Skip& skip,
                                                Stale& stale, Visit& visit, First& first)
{
    bool changed = false;
    for (u4 step = from, steps = o.end - o.first; step < steps; step++) {
        u4 b = o.blocks[position(o, step)];
        if (skip(b) || !stale(marks, b))
            continue;
        first(b);
        mark_read(marks, b);
        if (visit(b)) {
            if (!marks_own)
                mark_changed(marks, b);
            changed = true;
        }
    }
    return changed;
}

} // namespace fixpoint_detail

// The marked sweeps.  `skip(b)`: b is outside the solve (removed, an entry
// the solve leaves at its start value); `stale(marks, b)`: a set b reads
// changed since its last visit; `visit(b)`: recomputes b, true when it
// changed something.  False when `max_sweeps` sweeps each changed
// something.  The caller resets the marks for a new solve.
template <bool marks_own, typename Skip, typename Stale, typename Visit>
[[gnu::always_inline]] inline bool fixpoint_marked(sweep_marks* marks, const fixpoint_order& o, u4 max_sweeps,
                                                   Skip skip, Stale stale, Visit visit)
{
    auto none = [](u4) {};
    for (u4 sweep = 0; sweep < max_sweeps; sweep++)
        if (!fixpoint_detail::marked_sweep<marks_own>(marks, o, 0, skip, stale, visit, none))
            return true;
    return false;
}

// The marked sweeps that restart where a block may still be stale.  At the
// end of a sweep only a block that reads ahead (in the first sweep it read
// the set of a block visited after it: `reads_ahead(marks, b)`, asked
// before its visit) can be stale: every other block was checked or visited
// after the last change of each set it reads.  So each sweep after the
// first starts at the first such block that is stale, and none is made
// when there is none.  A block listed twice in the order breaks the
// argument: the sweeps then start at the top while anything changes.  The
// marks of the blocks that read ahead are `ahead` bits in `flags`, set
// and never cleared (a block that read ahead in an earlier solve over the
// same graph reads ahead again).  Unbounded.
template <typename Skip, typename Stale, typename Ahead, typename Visit>
[[gnu::always_inline]] inline void fixpoint_marked_restarting(sweep_marks* marks, const fixpoint_order& o, u1* flags,
                                                              u1 ahead, Skip skip, Stale stale, Ahead reads_ahead,
                                                              Visit visit)
{
    bool once = true;       // no block visited twice in the first sweep
    auto first = [&](u4 b) {
        if (marks->read_at == nullptr)
            return;
        if (marks->read_at[b] != 0)
            once = false;
        if (reads_ahead(marks, b))
            flags[b] |= ahead;
    };
    auto none = [](u4) {};
    const u4 steps = o.end - o.first;
    bool changed = fixpoint_detail::marked_sweep<false>(marks, o, 0, skip, stale, visit, first);
    once &= marks->read_at != nullptr;
    while (changed) {
        u4 from = 0;
        if (once) {
            for (from = 0; from < steps; from++) {
                u4 b = o.blocks[fixpoint_detail::position(o, from)];
                if (!skip(b) && (flags[b] & ahead) && stale(marks, b))
                    break;
            }
            if (from == steps)
                return;
        }
        changed = fixpoint_detail::marked_sweep<false>(marks, o, from, skip, stale, visit, none);
    }
}

// The worklist's flags: per block one of these.
constexpr u1 FIXPOINT_IDLE = 0;         // visited since its inputs last changed
constexpr u1 FIXPOINT_WAITING = 1;
constexpr u1 FIXPOINT_OUTSIDE = 2;      // not in the order: never waits

struct fixpoint_worklist {
    u1* flags;          // per block (`blocks` of them)
    u4 blocks;
    u4 waiting;         // blocks whose flag is FIXPOINT_WAITING
    u4 sweep;           // the sweep under way, from 1
};

// Every block of positions [o.first, o.end) waits, the others never do;
// `flags` has room for `blocks` flags.
[[gnu::always_inline]] inline void fixpoint_start(fixpoint_worklist* w, u1* flags, u4 blocks,
                                                  const fixpoint_order& o)
{
    w->flags = flags;
    w->blocks = blocks;
    w->waiting = 0;
    w->sweep = 0;
    memset(flags, FIXPOINT_OUTSIDE, blocks);
    for (u4 pos = o.first; pos < o.end; pos++) {
        u4 b = o.blocks[pos];
        if (b < blocks && flags[b] == FIXPOINT_OUTSIDE) {
            flags[b] = FIXPOINT_WAITING;
            w->waiting++;
        }
    }
}

// Block b's inputs changed: it waits for its next visit (if in the order).
[[gnu::always_inline]] inline void fixpoint_wake(fixpoint_worklist* w, u4 b)
{
    if (w->flags[b] == FIXPOINT_IDLE) {
        w->flags[b] = FIXPOINT_WAITING;
        w->waiting++;
    }
}

// Sweeps until no block waits; `visit(b)` recomputes b and wakes, with
// fixpoint_wake, the blocks that read what it changed.
template <typename Visit>
[[gnu::always_inline]] inline void fixpoint_solve(fixpoint_worklist* w, const fixpoint_order& o, Visit visit)
{
    u1* flags = w->flags;
    auto step = [&](u4 b) {
        if (b >= w->blocks || flags[b] != FIXPOINT_WAITING)
            return;
        flags[b] = FIXPOINT_IDLE;
        w->waiting--;
        visit(b);
    };
    while (w->waiting != 0) {
        w->sweep++;
        if (o.backward)
            for (u4 pos = o.end; pos-- > o.first && w->waiting != 0;)
                step(o.blocks[pos]);
        else
            for (u4 pos = o.first; pos < o.end && w->waiting != 0;)
                step(o.blocks[pos++]);
    }
}

#endif // ORVA_DATAFLOW_DF_FIXPOINT_H
