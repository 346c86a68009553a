// The class-hierarchy guard passes on hand-made graphs: the reshaping of a
// guard whose join ends with the next guard, a malformed guard, and the
// rare-path marks.
#include <gtest/gtest.h>

#include <vector>

#include "df_graph.h"
#include "df_vm_env.h"
#include "inline/inline.h"

namespace {

using dftest::graph;

class ChaGuard : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

struct option_words {
    u4 saved[3];
    option_words(u4 w2, u4 w3)
    {
        saved[0] = compile_option_flag;
        saved[1] = compile_option2_flag;
        saved[2] = compile_option3_flag;
        compile_option_flag = 0;
        compile_option2_flag = w2;
        compile_option3_flag = w3;
    }
    ~option_words()
    {
        compile_option_flag = saved[0];
        compile_option2_flag = saved[1];
        compile_option3_flag = saved[2];
    }
};

// Block b ends with a guard of the given form whose fall-back is `fallback`.
void guard(graph& g, u4 b, u2 form, u4 fallback)
{
    bbattr* bb = g.block(b);
    quadruple* q = bb->catbl[bb->quad_count - 1];
    q->opcode = OPC_CHA_GUARD;
    q->op = form;
    q->target = fallback;
}

// 1: guard -> 2 fast, 3 fall-back; both reach 4, which holds `join_quads`
// quadruples and then the guard of the next call (-> 5 fast, 6 fall-back);
// 5 and 6 reach 7.
void chain(graph& g, u4 join_quads, u2 first_form = 1, u2 second_form = 1)
{
    g.build(9, {{1}, {2, 3}, {4}, {4}, {5, 6}, {7}, {7}, {8}});
    g.set_quads(1, {OPC_OTHER, OPC_OTHER});
    g.set_quads(4, std::vector<u1>(join_quads + 1, OPC_OTHER));
    guard(g, 1, first_form, 3);
    guard(g, 4, second_form, 6);
    generate_dfs_list_traditional(&g.m);
}

} // namespace

// Guards against the reshaping letting the fall-back path back onto the fast
// path: after it, the fall-back of the first guard runs a rare copy of the
// join's quadruples and goes straight to the next fall-back; the fast path
// runs its own copy into the guard, which keeps one predecessor.
TEST_F(ChaGuard, JoinEndingWithAGuardIsSplit)
{
    option_words o(0, 0);
    dftest::run([&](EE*) {
        graph g;
        chain(g, 2);
        bbattr* X = g.block(2);
        bbattr* Y = g.block(3);
        bbattr* J = g.block(4);
        bbattr* T = g.block(6);
        quadruple* originals[2] = {J->catbl[0], J->catbl[1]};
        originals[0]->op = 11;
        originals[1]->op = 12;
        ASSERT_EQ(cha_opt(&g.m), 0);
        ASSERT_EQ(g.m.bb_count, 11u);
        bbattr* N1 = g.block(X->succ[0]);
        bbattr* N2 = g.block(Y->succ[0]);
        ASSERT_NE(N1, J);
        ASSERT_NE(N2, J);
        EXPECT_EQ(N1->succ[0], J->id);
        EXPECT_EQ(N2->succ[0], T->id);
        EXPECT_FALSE(N1->flags2 & BB2_RARE);
        EXPECT_TRUE(N2->flags2 & BB2_RARE);
        for (bbattr* n : {N1, N2}) {
            ASSERT_EQ(n->quad_count, 2u);
            for (u4 k = 0; k < 2; k++) {
                EXPECT_EQ(n->catbl[k]->op, 11 + k);
                EXPECT_NE(n->catbl[k], originals[k]);
            }
        }
        EXPECT_NE(N1->catbl[0], N2->catbl[0]);
        EXPECT_EQ(J->pred_count, 1u);
        EXPECT_EQ(T->pred_count, 2u);
        EXPECT_EQ(J->catbl[J->quad_count - 1]->opcode, OPC_CHA_GUARD);
        for (u4 k = 0; k + 1 < J->quad_count; k++)
            EXPECT_EQ(quad_kind_nibble(J->catbl[k]), OTHER_NOP_DELETED);
        // The DFS list was rebuilt over the new blocks.
        std::vector<u4> order = g.dfs();
        EXPECT_EQ(order.size(), 11u);
        g.release();
    });
}

// A join that holds only the guard needs no new block: the fall-back path
// is led to the next fall-back directly.  Under NCHAOPT nothing changes.
TEST_F(ChaGuard, GuardOnlyJoinAndSwitchedOff)
{
    dftest::run([&](EE*) {
        {
            option_words o(0, 0);
            graph g;
            chain(g, 0);
            ASSERT_EQ(cha_opt(&g.m), 0);
            EXPECT_EQ(g.m.bb_count, 9u);
            EXPECT_EQ(g.block(3)->succ[0], 6u);
            EXPECT_EQ(g.block(4)->pred_count, 1u);
            EXPECT_EQ(g.block(6)->pred_count, 2u);
            g.release();
        }
        {
            option_words o(0, OPT3_NCHAOPT);
            graph g;
            chain(g, 2);
            ASSERT_EQ(cha_opt(&g.m), 0);
            EXPECT_EQ(g.m.bb_count, 9u);
            EXPECT_EQ(g.block(3)->succ[0], 4u);
            EXPECT_EQ(g.block(4)->pred_count, 2u);
            g.release();
        }
    });
}

// Guards against a malformed guard ending the process: the pass answers 1
// (the driver gives up optimizing the method) and leaves the graph alone,
// whether the bad form is on the first guard or on the one in the join.
TEST_F(ChaGuard, MalformedGuardFailsThePass)
{
    option_words o(0, 0);
    struct row {
        u2 first, second;
        int result;
    } rows[] = {{0, 1, 1}, {3, 1, 1}, {0xF, 1, 1}, {1, 0, 1}, {1, 5, 1}, {2, 1, 0}, {1, 2, 0}};
    dftest::run([&](EE*) {
        for (const row& r : rows) {
            graph g;
            // Form 2 falls through to successor 1: swap the first guard's
            // successors so that 3 stays its fall-back.
            chain(g, 1, r.first, r.second);
            if (r.first == 2) {
                g.block(1)->succ[0] = 3;
                g.block(1)->succ[1] = 2;
            }
            if (r.second == 2) {
                g.block(4)->succ[0] = 6;
                g.block(4)->succ[1] = 5;
            }
            EXPECT_EQ(cha_opt(&g.m), r.result) << r.first << " " << r.second;
            if (r.result == 1) {
                EXPECT_EQ(g.m.bb_count, 9u);
                EXPECT_EQ(g.block(3)->succ[0], 4u);
            }
            g.release();
        }
    });
}

// Guards against fall-back blocks counted as hot and hot blocks as rare:
// only blocks that no fast edge reaches are rare; a block reached both
// ways stays hot; an entry block rare beforehand keeps its mark and what
// only it reaches is rare; a guard block's flags 0x80000 / 0x40000 close
// its first / second edge; the switches leave every mark as it was.
TEST_F(ChaGuard, RarePaths)
{
    // 0 -> 1, 8 (8 an entry that was rare); 1: guard -> 2 fast, 3 fall-back;
    // 3 -> 4 (only via the fall-back) -> 5; 2 -> 5 (reached both ways) ->
    // 6: branch -> 7, 9 (flag 0x80000 closes 7); 8 -> 9; 7 -> 10, 9 -> 10.
    auto build = [](graph& g) {
        g.build(11, {{1, 8}, {2, 3}, {5}, {4}, {5}, {6}, {7, 9}, {10}, {9}, {10}});
        guard(g, 1, 1, 3);
        g.block(6)->flags2 |= BB2_GUARD_FIRST_RARE;
        g.block(8)->flags2 |= BB2_RARE;
        g.block(3)->flags2 |= BB2_RARE;
        g.block(2)->flags2 |= BB2_RARE;      // a stale mark on a hot block
    };
    dftest::run([&](EE*) {
        {
            option_words o(0, 0);
            graph g;
            build(g);
            ASSERT_EQ(propagate_non_rare_path_with_dfs_search(&g.m), 0);
            std::vector<bool> rare;
            for (u4 b = 1; b < 10; b++)
                rare.push_back((g.block(b)->flags2 & BB2_RARE) != 0);
            //                                1      2      3     4     5      6      7     8     9
            EXPECT_EQ(rare, (std::vector<bool>{false, false, true, true, false, false, true, true, false}));
            EXPECT_TRUE(g.m.state_flags & MCC_RARE_PATH_ORDER);
            g.release();
        }
        for (auto words : {std::vector<u4>{0, OPT3_NCHAOPT}, std::vector<u4>{OPT2_NSEPARATE_RARE_PATH, 0}}) {
            option_words o(words[0], words[1]);
            graph g;
            build(g);
            ASSERT_EQ(propagate_non_rare_path_with_dfs_search(&g.m), 0);
            for (u4 b = 1; b < 10; b++)
                EXPECT_EQ((g.block(b)->flags2 & BB2_RARE) != 0, b == 2 || b == 3 || b == 8) << b;
            EXPECT_FALSE(g.m.state_flags & MCC_RARE_PATH_ORDER);
            g.release();
        }
    });
}
