// The block editor on graphs whose dead part has cycles: a block that
// loses its last entry goes with everything only it reached, and nothing a
// live path still reaches goes with it.  Guards against the fault where a
// dead self-loop counted its own edge as a lost entry twice and took the
// live block after it along (a switch on a constant whose dead default arm
// held a one-block do/while).
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "df_graph.h"
#include "df_vm_env.h"

namespace {

using dftest::graph;
using list = std::vector<u4>;

class BlockEditor : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

// One graph: block 1 ends in a switch whose edges to `cut` are folded away
// (each one given up on its own, as the constant folding does), the
// blocks expected to go, and the predecessor counts expected of some live
// blocks afterwards.
struct edit_case {
    const char* name;
    u4 n;
    std::vector<std::vector<s4>> succ;
    std::set<u4> cut;
    std::set<u4> dead;
    std::vector<std::pair<u4, u4>> preds;   // (block, predecessor count)
    bool loops;                             // the loop table is built first
};

// Gives every block its branch: a switch in block 1, a conditional branch
// where two successors differ, a goto elsewhere.
void give_branches(graph& g, const edit_case& c)
{
    for (u4 b = 1; b + 1 < c.n; b++) {
        bbattr* bb = g.block(b);
        u1 op = b == 1 ? OPC_SWITCH : bb->succ_count == 2 ? OPC_IFZ : OPC_GOTO;
        g.set_quads(b, {op});
        if (bb->succ_count > 0)
            bb->catbl[0]->target = bb->succ[bb->succ_count - 1];
    }
}

void fold_switch(graph& g, const edit_case& c)
{
    bbattr* sw = g.block(1);
    list released, kept;
    for (u4 k = 0; k < sw->succ_count; k++)
        (c.cut.count(sw->succ[k]) ? released : kept).push_back(sw->succ[k]);
    for (u4 k = 0; k < kept.size(); k++)
        sw->succ[k] = kept[k];
    sw->succ_count = static_cast<u4>(kept.size());
    for (u4 s : released)
        DecrementBackward(&g.m, 1, s);
}

const edit_case kCases[] = {
    // The dead default arm 3 loops to itself and falls out to 4, which the
    // live arm 2 reaches too.
    {"self-loop arm", 6, {{1}, {2, 3}, {4}, {3, 4}, {5}}, {3}, {3}, {{2, 1}, {4, 1}}, true},
    {"self-loop arm, exit edge first", 6, {{1}, {2, 3}, {4}, {4, 3}, {5}}, {3}, {3}, {{2, 1}, {4, 1}}, true},
    // Without a loop table the self-loop keeps its own edge: it stays, and
    // so does the live block after it, counted right.
    {"self-loop arm, no loops", 6, {{1}, {2, 3}, {4}, {3, 4}, {5}}, {3}, {}, {{3, 1}, {4, 2}}, false},
    // Several cases share the dead loop 3, and two share the live arm 2.
    {"several edges", 6, {{1}, {2, 3, 3, 2, 3}, {4}, {3, 4}, {5}}, {3}, {3}, {{2, 2}, {4, 1}}, true},
    // A chain of dead blocks with a diamond in it.
    {"chain", 9, {{1}, {2, 3}, {7}, {4}, {5, 6}, {6}, {7}, {8}}, {3}, {3, 4, 5, 6}, {{7, 1}}, false},
    // A dead loop of three blocks whose exit falls into the live code.
    {"loop of blocks", 8, {{1}, {2, 3}, {6}, {4}, {5, 6}, {3}, {7}}, {3}, {3, 4, 5}, {{6, 1}}, true},
    // Nested dead loops: 4..6 around the self-loop 5, left from 4.
    {"nested loops", 10, {{1}, {2, 3}, {8}, {4}, {5, 7}, {5, 6}, {4}, {8}, {9}}, {3}, {3, 4, 5, 6, 7}, {{8, 1}},
     true},
    // The loop 4 is still entered from the live arm 2: only 3 goes.
    {"loop still entered", 7, {{1}, {2, 3}, {4}, {4}, {4, 5}, {6}}, {3}, {3}, {{4, 2}, {5, 1}}, true},
    // A dead arm whose loop returns: the exit block forgets it.
    {"loop to the exit", 6, {{1}, {2, 3}, {5}, {3, 4}, {5}}, {3}, {3, 4}, {{2, 1}}, true},
};

TEST_F(BlockEditor, DeadArmsGoAndLiveCodeStays)
{
    dftest::run([&](EE*) {
        for (const edit_case& c : kCases) {
            SCOPED_TRACE(c.name);
            graph g;
            g.build(c.n, c.succ);
            give_branches(g, c);
            if (c.loops) {
                ASSERT_EQ(generate_dfs_list_traditional(&g.m), 1);
                ASSERT_EQ(construct_loop_structure(&g.m), 1);
                ASSERT_GT(g.m.loop_count, 0u);
            }
            u4 quads_before = g.m.total_quad_count;
            fold_switch(g, c);
            for (u4 b = 1; b + 1 < c.n; b++)
                EXPECT_EQ((g.block(b)->flags & BB_DEAD) != 0, c.dead.count(b) != 0) << "block " << b;
            for (auto [b, preds] : c.preds)
                EXPECT_EQ(g.block(b)->pred_count, preds) << "block " << b;
            EXPECT_EQ(g.m.total_quad_count, quads_before - static_cast<u4>(c.dead.size()));
            // The exit block lists exactly the live blocks that reach it.
            bbattr* exit = g.block(c.n - 1);
            std::multiset<u4> listed(exit->succ, exit->succ + exit->pred_count), want;
            for (u4 b = 1; b + 1 < c.n; b++)
                if (!(g.block(b)->flags & BB_DEAD))
                    for (u4 k = 0; k < g.block(b)->succ_count; k++)
                        if (g.block(b)->succ[k] == c.n - 1)
                            want.insert(b);
            EXPECT_EQ(listed, want);
            // Every loop left whole still has its header.
            for (u4 r = 0; r < g.m.loop_count; r++) {
                const loop_table_record* loop = mcc_loop(&g.m, r);
                if (!(loop->flags & LOOP_INVALID)) {
                    EXPECT_FALSE(g.block(loop->body->entry_id)->flags & BB_DEAD) << "loop " << r;
                }
            }
            g.release();
        }
    });
}

// A transfer compile enters the loop 3..4 at 4: when the switch no longer
// reaches its header, the loop is no loop any more, but the transfer still
// runs its blocks, so none of them goes.
TEST_F(BlockEditor, LoopEnteredByTheTransferStays)
{
    dftest::run([&](EE*) {
        graph g;
        g.build(8, {{1, 6}, {2, 3}, {5}, {4}, {3, 5}, {7}, {4}});
        edit_case c{"transfer", 8, {}, {3}, {}, {}, true};
        give_branches(g, c);
        g.m.state_flags |= MCC_MMI2JIT;
        g.m.frontend_words[TR_ENTRY] = 6;
        g.block(6)->flags2 |= BB2_EMPTY_ENTRY;
        ASSERT_EQ(generate_dfs_list_with_precise_ehandler(&g.m), 1);
        ASSERT_EQ(construct_loop_structure(&g.m), 1);
        fold_switch(g, c);
        for (u4 b = 1; b < 7; b++)
            EXPECT_FALSE(g.block(b)->flags & BB_DEAD) << "block " << b;
        EXPECT_EQ(g.block(3)->pred_count, 1u);
        EXPECT_EQ(g.block(4)->pred_count, 2u);
        EXPECT_EQ(g.block(5)->pred_count, 2u);
        for (u4 r = 0; r < g.m.loop_count; r++)
            EXPECT_TRUE(mcc_loop(&g.m, r)->flags & LOOP_INVALID);
        g.release();
    });
}

} // namespace
