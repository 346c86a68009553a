// The successor choice of the DFS walks, inline for the walk loops that ask
// it once per successor taken (dfs_walk) and behind the exported entries of
// df_dfs.cpp for everyone else.
#ifndef ORVA_DATAFLOW_DF_DFS_CHOICE_H
#define ORVA_DATAFLOW_DF_DFS_CHOICE_H

#include "base/base.h"
#include "frontend/frontend.h"

// Member b of a block set of 32-bit words.
inline bool dfs_test_bit(const u4* set, u4 b) { return (set[b >> 5] >> (b & 31)) & 1; }

// A walk asks each block for its successors again after every one it took.
// Whether a successor passes the first phase's test depends only on fixed
// flags of the two blocks, and a visited one stays visited until the walk
// ends, so the successors already passed over in either phase would still be
// passed over: the choice resumes below the one it made last instead of
// scanning the list again from its end.  The block table and count come from
// the caller, whose loop keeps them in registers (the visited set and the
// block flags it writes are words the compiler must otherwise assume alias
// the compile context).
inline int dfs_resume_choice_in(bbattr* const* table, u4 n, const bbattr* b, const u4* visited, u4* position,
                                u4* phase, int forward_rule)
{
    u4 terminal = n - 1;
    auto candidate = [&](u4 i) -> s4 {
        u4 s = b->succ[i];
        if (s - 1u >= n - 1u || dfs_test_bit(visited, s))     // 0, or past the table
            return -1;
        return static_cast<s4>(s);
    };
    // Phase 1: from the end of the list, a successor that leaves the block's
    // loop, or one that leads straight to the exit (position 0 only when the
    // block carries the branch-sense flag); with the forward rule also the
    // taken side of a forward conditional branch.
    u4 from = *position;
    if (*phase == 1) {
        bool in_loop = (b->flags & BB_KIND_MASK) == BB_KIND_LOOP;
        bool sense = (b->flags & BB_DFS_RULE) != 0;
        bool forward = forward_rule && (b->flags2 & BB2_FORWARD_BRANCH);
        for (u4 i = from; i-- > 0;) {
            s4 s = candidate(i);
            if (s < 0)
                continue;
            // Any of the three tests picks s at i, so the forward rule needs
            // no look at the successor.
            bool take = forward && i != 0;
            if (!take) {
                const bbattr* sb = table[s];
                take = (in_loop && (!(sb->flags & BB_LOOP_MEMBER) || sb->loop_index != b->loop_index))
                       || (sense ? i == 0 : (sb->succ_count > 0 && sb->succ[0] == terminal));
            }
            if (take) {
                *position = i;
                return s;
            }
        }
        from = b->succ_count;
    }
    // Phase 2: the last unvisited successor in list order.
    for (u4 i = from; i-- > 0;) {
        s4 s = candidate(i);
        if (s >= 0) {
            *position = i;
            *phase = 2;
            return s;
        }
    }
    return 0;
}

inline int dfs_resume_choice(const method_compile_context* m, const bbattr* b, const u4* visited, u4* position,
                             u4* phase, int forward_rule)
{
    return dfs_resume_choice_in(m->bb_table, m->bb_count, b, visited, position, phase, forward_rule);
}

#endif
