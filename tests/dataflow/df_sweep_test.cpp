// Sweep marks (df_sweep.h): a solve that skips the blocks whose read sets did
// not change ends every sweep with the sets of a solve that walks them all.
#include <gtest/gtest.h>

#include <stdint.h>

#include <vector>

#include "dataflow/df_sweep.h"

namespace {

// A forward availability solve over 64-bit sets on a small graph (block 0
// unused), out = gen | (meet of the predecessors' outs & ~killed), every
// block but the entry starting full.  Returns the outs after each sweep.
struct graph {
    std::vector<std::vector<u4>> preds;
    std::vector<uint64_t> gen, killed;
};

std::vector<std::vector<uint64_t>> solve(const graph& g, bool skip, u4* walks)
{
    u4 n = static_cast<u4>(g.preds.size());
    std::vector<uint64_t> out(n, ~0ull);
    out[1] = g.gen[1];
    std::vector<u4> read(n), changed(n);
    sweep_marks marks{read.data(), changed.data(), 0, n};
    std::vector<std::vector<uint64_t>> sweeps;
    *walks = 0;
    for (bool again = true; again;) {
        again = false;
        for (u4 b = 2; b < n; b++) {
            if (skip && !stale_from(&marks, b, g.preds[b].data(), static_cast<u4>(g.preds[b].size())))
                continue;
            mark_read(&marks, b);
            ++*walks;
            uint64_t in = ~0ull;
            for (u4 p : g.preds[b])
                in &= out[p];
            uint64_t v = g.gen[b] | (in & ~g.killed[b]);
            if (v != out[b]) {
                out[b] = v;
                mark_changed(&marks, b);
                again = true;
            }
        }
        sweeps.push_back(out);
    }
    return sweeps;
}

TEST(SweepMarks, SkippingKeepsEverySweep)
{
    // 1 -> 2 -> 3 -> 4 -> 5, back edges 4 -> 2 (read before it changes) and
    // 3 -> 3 (a block that reads itself), 5 -> 3.
    graph g;
    g.preds = {{}, {}, {1, 4}, {2, 3, 5}, {3}, {4}};
    g.gen = {0, 0x1, 0x2, 0x4, 0x10, 0x20};
    g.killed = {0, 0, 0x1, 0x2, 0x4, 0x8};
    u4 full_walks, skip_walks;
    auto full = solve(g, false, &full_walks);
    auto skipped = solve(g, true, &skip_walks);
    EXPECT_EQ(full, skipped);
    EXPECT_LT(skip_walks, full_walks);
}

TEST(SweepMarks, StaleCases)
{
    u4 read[4] = {}, changed[4] = {};
    sweep_marks s{read, changed, 0, 4};
    const u4 preds[] = {1, 2};
    EXPECT_TRUE(stale_from(&s, 3, preds, 2));      // never walked
    mark_read(&s, 3);
    EXPECT_FALSE(stale_from(&s, 3, preds, 2));     // nothing changed since
    mark_read(&s, 1);
    mark_changed(&s, 1);
    EXPECT_TRUE(stale_from(&s, 3, preds, 2));      // a read block changed after
    mark_read(&s, 3);
    EXPECT_FALSE(stale_from(&s, 3, preds, 2));
    mark_changed(&s, 3);                            // its own walk changed it
    const u4 self[] = {3};
    EXPECT_TRUE(stale_from(&s, 3, self, 1));
    EXPECT_TRUE(stale_self(&s, 3));
    sweep_marks none{nullptr, nullptr, 0, 4};      // no memory: always walked
    mark_read(&none, 3);
    EXPECT_TRUE(stale_from(&none, 3, preds, 2));
}

} // namespace
