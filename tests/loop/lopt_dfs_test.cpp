// The DFS list with handlers and subroutines as roots on small hand-made
// graphs: the successor order of its walks, handlers that no try region
// reaches (deleted with their catch frames), subroutine entries of removed
// blocks, the sweep's cascade, and a graph it refuses.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "df_graph.h"
#include "df_vm_env.h"
#include "frontend/catch.h"
#include "loop/loop.h"

namespace {

using dftest::graph;
using list = std::vector<u4>;

class PreciseDfs : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

struct frame_spec {
    u2 start, end, handler;
};

// The compile's catch tables for these entries: the block-level table, one
// directory slot per entry listing the entry and the later ones enclosing it,
// and block 0's handler entries; the blocks of each range get its index as
// their try region (the lowest index wins).
void catch_frames(graph& g, const std::vector<frame_spec>& frames)
{
    u4 n = static_cast<u4>(frames.size());
    auto* table = static_cast<bb_exception_entry*>(jit_wmem_alloc(g.m.pool1, n * sizeof(bb_exception_entry)));
    auto* dir = static_cast<catch_directory_slot*>(jit_wmem_alloc(g.m.pool1, n * sizeof(catch_directory_slot)));
    memset(table, 0, n * sizeof(bb_exception_entry));
    for (u4 i = 0; i < n; i++) {
        table[i].start_bb = frames[i].start;
        table[i].end_bb = frames[i].end;
        table[i].handler_bb = frames[i].handler;
    }
    for (u4 i = 0; i < n; i++) {
        dir[i].records = static_cast<catch_handler_record*>(jit_wmem_alloc(g.m.pool1, n * sizeof(catch_handler_record)));
        dir[i].count = 0;
        for (u4 j = i; j < n; j++)
            if (table[j].start_bb <= table[i].start_bb && table[i].end_bb <= table[j].end_bb)
                dir[i].records[dir[i].count++] = {0, nullptr, j, 1};
    }
    for (u4 i = n; i-- > 0;)
        for (u4 b = frames[i].start; b < frames[i].end; b++) {
            g.block(b)->try_region = static_cast<int32_t>(i);
            g.block(b)->flags |= BB_IN_TRY;
        }
    for (u4 i = 0; i < n; i++)
        g.block(frames[i].handler)->flags |= BB_HANDLER;
    g.m.exc_bb_table = table;
    g.m.catch_frame_table = dir;
    g.m.exc_count = n;
}

bb_exception_entry* frames_of(graph& g) { return static_cast<bb_exception_entry*>(g.m.exc_bb_table); }
catch_directory_slot* directory_of(graph& g) { return static_cast<catch_directory_slot*>(g.m.catch_frame_table); }
list entry_list(graph& g) { return list(g.block(0)->succ, g.block(0)->succ + g.block(0)->succ_count); }

void set_jsr(graph& g, u4 block, u4 target, u2 record)
{
    g.set_quads(block, {OPC_JSR});
    g.block(block)->catbl[0]->target = target;
    g.block(block)->catbl[0]->op = record;
}

} // namespace

// Without handlers or subroutines the list is the reverse post-order from
// the first block, block 0 first and the exit last; at each block the
// successors that leave its loop, lead straight to the exit or are the taken
// side of a forward branch are walked first and so land after the rest.
TEST_F(PreciseDfs, SuccessorOrderOfThePlainList)
{
    struct row {
        const char* name;
        u4 n;
        std::vector<std::vector<s4>> succ;
        std::vector<u4> loop_blocks;
        u4 forward_block;       // gets the forward-branch flag; 0 = none
        list expected;
    };
    const row rows[] = {
        // 2 returns at once: it is walked first and laid last.
        {"exit path last", 6, {{1}, {2, 3}, {5}, {4}, {5}}, {}, 0, {0, 1, 3, 4, 2, 5}},
        // The forward branch's taken side (3) goes first instead.
        {"forward branch", 6, {{1}, {2, 3}, {5}, {4}, {5}}, {}, 1, {0, 1, 2, 3, 4, 5}},
        // Header 2 leaves the loop to 5 through successor 0: without the loop
        // marks the body (3, 4) comes last, with them the exit does.
        {"loop unmarked", 8, {{1}, {2}, {5, 3}, {4}, {2}, {6}, {7}}, {}, 0, {0, 1, 2, 5, 6, 3, 4, 7}},
        {"loop exit after body", 8, {{1}, {2}, {5, 3}, {4}, {2}, {6}, {7}}, {2, 3, 4}, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    dftest::run([&](EE*) {
        for (const row& r : rows) {
            graph g;
            g.build(r.n, r.succ);
            for (u4 b : r.loop_blocks) {
                g.block(b)->flags |= BB_KIND_LOOP;
                g.block(b)->loop_index = 0;
            }
            if (r.forward_block != 0)
                g.block(r.forward_block)->flags2 |= BB2_FORWARD_BRANCH;
            // A block flagged removed earlier that the walk reaches is live again.
            g.block(r.n - 2)->flags |= BB_DEAD;
            ASSERT_EQ(generate_dfs_list_with_precise_ehandler(&g.m), 1) << r.name;
            EXPECT_EQ(g.dfs(), r.expected) << r.name;
            for (u4 b = 0; b < r.n; b++)
                EXPECT_FALSE(g.block(b)->flags & BB_DEAD) << r.name << " block " << b;
            g.release();
        }
    });
}

// A handler whose try region no reached block lies in is removed with its
// catch frame: block 0's entry, the frame (later frames move down), the
// directory's records naming it (later ones renumbered) and the try-region
// index of the blocks above it.  The live handler is walked after the main
// path and marked as reached from a handler.
TEST_F(PreciseDfs, UnreachedHandlerLosesItsCatchFrame)
{
    dftest::run([&](EE*) {
        graph g;
        // 1 -> 2 -> 3 -> exit; 2 is covered by frame 1 (handler 4); frame 0
        // covers block 5, which nothing reaches, with handler 6; frame 2
        // encloses both ranges (and its own handler 4).
        g.build(8, {{1, 6, 4, 4}, {2}, {3}, {7}, {7}, {3}, {7}});
        catch_frames(g, {{5, 6, 6}, {2, 3, 4}, {2, 6, 4}});
        u4 total = g.m.total_quad_count;
        ASSERT_EQ(generate_dfs_list_with_precise_ehandler(&g.m), 1);
        EXPECT_EQ(g.dfs(), (list{0, 1, 2, 3, 4, 7}));
        for (u4 b : {5u, 6u})
            EXPECT_TRUE(g.block(b)->flags & BB_DEAD) << b;
        EXPECT_EQ(g.m.total_quad_count, total - 2);
        EXPECT_TRUE(g.block(4)->flags & BB_HANDLER);
        EXPECT_TRUE(g.block(4)->flags & BB_FROM_HANDLER);
        EXPECT_FALSE(g.block(3)->flags & BB_FROM_HANDLER);

        EXPECT_EQ(g.m.exc_count, 2u);
        EXPECT_EQ(entry_list(g), (list{1, 4, 4}));
        EXPECT_EQ(frames_of(g)[0].handler_bb, 4);
        EXPECT_EQ(frames_of(g)[0].start_bb, 2);
        EXPECT_EQ(g.block(2)->try_region, 0);
        EXPECT_EQ(g.block(3)->try_region, 1);
        catch_directory_slot* dir = directory_of(g);
        ASSERT_EQ(dir[0].count, 2);
        EXPECT_EQ(dir[0].records[0].handler, 0u);
        EXPECT_EQ(dir[0].records[1].handler, 1u);
        g.release();
    });
}

// A subroutine that no live jsr enters leaves block 0's list and the table:
// the run's last record takes its place and the jsr naming that record is
// made to name the new place.  The live subroutine's blocks form its list
// and stay out of the DFS list.
TEST_F(PreciseDfs, UnreachedSubroutineEntryLeavesTheTable)
{
    dftest::run([&](EE*) {
        graph g;
        // 2 jsr 6 (record 1); subroutine 4 -> 5 (record 0) is never entered.
        g.build(8, {{1, -4, -6}, {2}, {3}, {7}, {5}, {7}, {7}});
        g.subroutines(2);
        set_jsr(g, 2, 6, 1);
        g.subroutine(1).flags2 = 0x5a;      // travels with its record
        ASSERT_EQ(generate_dfs_list_with_precise_ehandler(&g.m), 1);
        EXPECT_EQ(g.dfs(), (list{0, 1, 2, 3, 7}));
        for (u4 b : {4u, 5u})
            EXPECT_TRUE(g.block(b)->flags & BB_DEAD) << b;
        EXPECT_FALSE(g.block(6)->flags & BB_DEAD);
        EXPECT_TRUE(g.block(6)->flags & BB_SUBROUTINE);
        EXPECT_EQ(entry_list(g), (list{1, static_cast<u4>(-6)}));
        ASSERT_EQ(g.m.subroutine_count, 1u);
        subroutine_info& s = g.subroutine(0);
        EXPECT_EQ(s.flags2, 0x5a);
        EXPECT_EQ(list(s.blocks, s.blocks + s.block_count), (list{6}));
        EXPECT_EQ(g.block(2)->catbl[0]->op, 0);
        g.release();
    });
}

// An unreached block whose successor has no other predecessor takes it
// along in the same call, whether the successor comes later (same sweep) or
// earlier (another sweep), even when the walk had marked it.
TEST_F(PreciseDfs, SweepTakesOrphanedSuccessorsAlong)
{
    struct row {
        std::vector<std::vector<s4>> succ;
        u4 dead_root;           // left out of the visited set
        u4 orphan;              // its only predecessor is dead_root
    };
    const row rows[] = {
        {{{1}, {6}, {3}, {6}, {6}, {6}}, 2, 3},
        {{{1}, {6}, {6}, {6}, {2}, {6}}, 4, 2},
    };
    dftest::run([&](EE*) {
        for (const row& r : rows) {
            graph g;
            g.build(7, r.succ);
            u4 visited[2] = {0, 0};
            for (u4 b = 0; b < 7; b++)
                if (b != r.dead_root)
                    visited[b >> 5] |= 1u << (b & 31);
            eliminate_unreachable_bbs(&g.m, visited);
            for (u4 b = 0; b < 7; b++) {
                bool dead = b == r.dead_root || b == r.orphan;
                EXPECT_EQ((g.block(b)->flags & BB_DEAD) != 0, dead) << "block " << b << " root " << r.dead_root;
            }
            EXPECT_EQ(g.block(r.orphan)->succ_count, 0u);
            g.release();
        }
    });
}

// A handler that the main flow also enters is refused: the list, the flags
// and the tables stay as they were, and generate_dfs_list takes the classic
// list instead.
TEST_F(PreciseDfs, HandlerOnTheMainFlowIsRefused)
{
    dftest::run([&](EE*) {
        graph g;
        g.build(6, {{1, 3}, {2}, {3}, {4}, {5}});
        catch_frames(g, {{2, 3, 3}});
        g.m.dfs_count = 2;
        g.m.dfs_array[0] = 0;
        g.m.dfs_array[1] = 5;
        ASSERT_EQ(generate_dfs_list_with_precise_ehandler(&g.m), 0);
        EXPECT_EQ(g.dfs(), (list{0, 5}));
        EXPECT_TRUE(g.block(3)->flags & BB_HANDLER);
        EXPECT_EQ(g.m.exc_count, 1u);
        EXPECT_EQ(generate_dfs_list(&g.m), 1);
        EXPECT_EQ(g.dfs(), (list{0, 1, 2, 3, 4, 5}));
        g.release();
    });
}
