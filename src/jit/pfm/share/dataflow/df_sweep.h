// Which blocks a sweep of an iterative block solve walks again.
//
// A block's sets are a function of the sets of the blocks it reads (its
// predecessors in a forward solve, its successors in a backward one, or its
// own entry set where the predecessors push into it) and of what the solve
// never changes.  A block none of whose read sets changed since it last read
// them would compute what it holds already, so a sweep may skip it: every
// sweep then ends with the same sets as a sweep that walks every block, and
// the solve takes the same number of sweeps.
//
// The marks count walks: a block's read step is the step of its last walk, a
// set's change step the step of the walk that changed it.  A block that reads
// its own set (a self loop) sees the change of its own walk as a later one.
// Without memory for the marks every block is walked.
#ifndef ORVA_DATAFLOW_DF_SWEEP_H
#define ORVA_DATAFLOW_DF_SWEEP_H

#include <string.h>

#include "base/base.h"
#include "frontend/bb.h"

struct sweep_marks {
    u4* read_at;        // per block: the step of its last walk; 0 never walked
    u4* changed_at;     // per block: the step of its set's last change
    u4 step;
    u4 blocks;
};

// Marks for the method's blocks, all unwalked; false without memory.
inline bool make_marks(method_compile_context* m, sweep_marks* s)
{
    s->blocks = m->bb_count;
    s->step = 0;
    s->read_at = static_cast<u4*>(jit_wmem_alloc(m->pool1, m->bb_count * 8));
    s->changed_at = s->read_at != nullptr ? s->read_at + m->bb_count : nullptr;
    if (s->read_at != nullptr)
        memset(s->read_at, 0, m->bb_count * 8);
    return s->read_at != nullptr;
}

// Every block unwalked again, for the next solve.
inline void reset_marks(sweep_marks* s)
{
    s->step = 0;
    if (s->read_at != nullptr)
        memset(s->read_at, 0, s->blocks * 8);
}

// Whether block b must be walked, reading the sets of `count` blocks.
inline bool stale_from(const sweep_marks* s, u4 b, const u4* reads, u4 count)
{
    if (s->read_at == nullptr || s->read_at[b] == 0)
        return true;
    for (u4 k = 0; k < count; k++)
        if (reads[k] < s->blocks && s->changed_at[reads[k]] >= s->read_at[b])
            return true;
    return false;
}

// Whether block bb must be walked, reading its successors' sets.
inline bool stale_from_successors(const sweep_marks* s, const bbattr* bb)
{
    if (s->read_at == nullptr || s->read_at[bb->id] == 0)
        return true;
    for (u4 k = 0; k < bb->succ_count; k++) {
        u4 succ = bb_succ_block(bb->succ[k]);
        if (succ < s->blocks && s->changed_at[succ] >= s->read_at[bb->id])
            return true;
    }
    return false;
}

// Whether block b must be walked, reading its own entry set.
inline bool stale_self(const sweep_marks* s, u4 b)
{
    return s->read_at == nullptr || s->read_at[b] == 0 || s->changed_at[b] >= s->read_at[b];
}

inline void mark_read(sweep_marks* s, u4 b)
{
    ++s->step;
    if (s->read_at != nullptr)
        s->read_at[b] = s->step;
}

inline void mark_changed(sweep_marks* s, u4 b)
{
    if (s->read_at != nullptr && b < s->blocks)
        s->changed_at[b] = s->step;
}

#endif // ORVA_DATAFLOW_DF_SWEEP_H
