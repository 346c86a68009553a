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

namespace {

// 1: guard -> 2 fast, 3 fall-back; both reach 4 (B), which holds
// `join_quads` quadruples and a branch: fall-through 5, target 6.  5 and 6
// hold `s0` and `s1` quadruples and then guards (5 -> 7 fast, 8 fall-back;
// 6 -> 9 fast, 10 fall-back); 7 to 10 reach 11.
void compare_join(graph& g, u4 join_quads, u4 s0, u4 s1, u1 branch = OPC_IFZ)
{
    g.build(13, {{1}, {2, 3}, {4}, {4}, {5, 6}, {7, 8}, {9, 10}, {11}, {11}, {11}, {11}, {12}});
    g.set_quads(1, {OPC_OTHER, OPC_OTHER});
    std::vector<u1> b(join_quads, OPC_OTHER);
    b.push_back(branch);
    g.set_quads(4, b);
    g.block(4)->catbl[join_quads]->target = 6;
    g.set_quads(5, std::vector<u1>(s0 + 1, OPC_OTHER));
    g.set_quads(6, std::vector<u1>(s1 + 1, OPC_OTHER));
    guard(g, 1, 1, 3);
    guard(g, 5, 1, 8);
    guard(g, 6, 1, 10);
    generate_dfs_list_traditional(&g.m);
}

// What the compare-ended reshaping left, read through the blocks' records
// (renumbering moves the numbers).
struct compare_result {
    bbattr* copy;           // Y's successor, null when Y still reaches B
    bbattr* succ[2];        // the copy's successors
};

compare_result read_compare(graph& g, bbattr* Y, bbattr* B)
{
    compare_result r{nullptr, {nullptr, nullptr}};
    bbattr* next = g.block(Y->succ[0]);
    if (next == B)
        return r;
    r.copy = next;
    for (u4 k = 0; k < 2; k++)
        r.succ[k] = g.block(next->succ[k]);
    return r;
}

} // namespace

// Guards against the fall-back side of a guard running back into the next
// guards through a join that ends with a compare: the fall-back path gets a
// rare copy of the join whose branch leads to rare copies of each guarded
// successor's argument code, each going straight to its guard's fall-back;
// the fast path keeps the join and both guards; calls in the copies count.
TEST_F(ChaGuard, CompareEndedJoinIsSplit)
{
    option_words o(0, 0);
    dftest::run([&](EE*) {
        graph g;
        compare_join(g, 2, 3, 1);
        bbattr* X = g.block(2);
        bbattr* Y = g.block(3);
        bbattr* B = g.block(4);
        bbattr* S0 = g.block(5);
        bbattr* S1 = g.block(6);
        bbattr* F0 = g.block(8);
        bbattr* F1 = g.block(10);
        B->catbl[0]->op = 41;
        S0->catbl[0]->opcode = OPC_ICALL;
        S0->catbl[1]->op = 51;
        g.m.invocation_count = 1;
        ASSERT_EQ(cha_opt(&g.m), 0);
        ASSERT_EQ(g.m.bb_count, 16u);
        compare_result r = read_compare(g, Y, B);
        ASSERT_NE(r.copy, nullptr);
        EXPECT_TRUE(r.copy->flags2 & BB2_RARE);
        ASSERT_EQ(r.copy->quad_count, 3u);
        EXPECT_EQ(r.copy->catbl[0]->op, 41);
        EXPECT_NE(r.copy->catbl[0], B->catbl[0]);
        EXPECT_EQ(r.copy->catbl[2]->opcode, OPC_IFZ);
        EXPECT_EQ(r.copy->catbl[2]->target, r.copy->succ[1]);
        EXPECT_EQ(B->catbl[2]->target, S1->id);
        const bbattr* fallbacks[2] = {F0, F1};
        const bbattr* guarded[2] = {S0, S1};
        for (u4 k = 0; k < 2; k++) {
            bbattr* c = r.succ[k];
            EXPECT_TRUE(c->flags2 & BB2_RARE) << k;
            EXPECT_EQ(c->quad_count, guarded[k]->quad_count - 1) << k;
            EXPECT_EQ(c->succ_count, 1u);
            EXPECT_EQ(g.block(c->succ[0]), fallbacks[k]) << k;
            EXPECT_EQ(fallbacks[k]->pred_count, 2u) << k;
            EXPECT_EQ(guarded[k]->pred_count, 1u) << k;
            EXPECT_EQ(guarded[k]->catbl[guarded[k]->quad_count - 1]->opcode, OPC_CHA_GUARD);
        }
        EXPECT_EQ(r.succ[0]->catbl[1]->op, 51);
        EXPECT_NE(r.succ[0]->catbl[1], S0->catbl[1]);
        EXPECT_EQ(r.succ[0]->invocation_count, 1u);
        EXPECT_EQ(g.m.invocation_count, 2u);
        // The fast side is as it was.
        EXPECT_EQ(g.block(X->succ[0]), B);
        EXPECT_EQ(B->pred_count, 1u);
        EXPECT_EQ(g.block(B->succ[0]), S0);
        EXPECT_EQ(g.block(B->succ[1]), S1);
        EXPECT_EQ(g.dfs().size(), 16u);
        g.release();
    });
}

// The gates of the compare-ended reshaping: a join with more than two
// predecessors, bit 0x8 on the block before it, a guard and join on
// different sides of a try region's edge, and a join whose branch is a
// method-table address check with no array or field access since the guard
// keep everything; a successor with another predecessor, outside the join's
// try region, or whose argument code and the join's number 21 quadruples or
// more stays the join's successor on both sides, while the other successor
// is still copied.
TEST_F(ChaGuard, CompareEndedJoinGates)
{
    option_words o(0, 0);
    enum change { NONE, JOIN_PREDS, BEFORE_BIT, TRY_DIFFERS, MT_CHECK, MT_CHECK_FIELD, S0_PREDS, S0_TRY, S0_LIMIT };
    struct row {
        change c;
        u4 s0;              // quadruples of 5 before its guard
        bool split;         // a copy of the join is made
        bool s0_copied;
    } rows[] = {
        {NONE, 15, true, true},         // 5 + 15 = 20: copied
        {S0_LIMIT, 16, true, false},    // 5 + 16 = 21: left alone
        {JOIN_PREDS, 1, false, false},
        {BEFORE_BIT, 1, false, false},
        {TRY_DIFFERS, 1, false, false},
        {MT_CHECK, 1, false, false},
        {MT_CHECK_FIELD, 1, true, true},
        {S0_PREDS, 1, true, false},
        {S0_TRY, 1, true, false},
    };
    dftest::run([&](EE*) {
        for (const row& r : rows) {
            graph g;
            u1 branch = r.c == MT_CHECK || r.c == MT_CHECK_FIELD ? OPC_MTADDRESSCHECK : OPC_IFZ;
            compare_join(g, 4, r.s0, 2, branch);
            bbattr* Y = g.block(3);
            bbattr* B = g.block(4);
            bbattr* S0 = g.block(5);
            bbattr* S1 = g.block(6);
            switch (r.c) {
            case JOIN_PREDS: B->pred_count = 3; break;
            case BEFORE_BIT: Y->flags |= 0x8; break;
            case TRY_DIFFERS:
                for (u4 b : {4u, 5u, 6u}) {
                    g.block(b)->flags |= BB_IN_TRY;
                    g.block(b)->try_region = 0;
                }
                break;
            case MT_CHECK_FIELD: g.block(2)->catbl[0]->opcode = OPC_IGETFIELD; break;
            case S0_PREDS: S0->pred_count = 2; break;
            case S0_TRY: S0->flags |= BB_IN_TRY; S0->try_region = 0; break;
            default: break;
            }
            u4 count = g.m.bb_count;
            ASSERT_EQ(cha_opt(&g.m), 0) << r.c;
            compare_result res = read_compare(g, Y, B);
            EXPECT_EQ(res.copy != nullptr, r.split) << r.c;
            if (!r.split) {
                EXPECT_EQ(g.m.bb_count, count) << r.c;
                EXPECT_EQ(B->pred_count, r.c == JOIN_PREDS ? 3u : 2u) << r.c;
                g.release();
                continue;
            }
            EXPECT_EQ(g.m.bb_count, count + (r.s0_copied ? 3 : 2)) << r.c;
            EXPECT_EQ(res.succ[0] == S0, !r.s0_copied) << r.c;
            if (!r.s0_copied) {
                EXPECT_EQ(S0->pred_count, r.c == S0_PREDS ? 3u : 2u) << r.c;
            }
            EXPECT_NE(res.succ[1], S1) << r.c;
            EXPECT_EQ(g.block(res.succ[1]->succ[0]), g.block(S1->succ[1])) << r.c;
            g.release();
        }
    });
}

// A malformed guard after a compare-ended join fails the pass like one in a
// guard-ended join.
TEST_F(ChaGuard, CompareEndedJoinWithMalformedGuard)
{
    option_words o(0, 0);
    dftest::run([&](EE*) {
        graph g;
        compare_join(g, 1, 1, 1);
        g.block(6)->catbl[1]->op = 7;
        EXPECT_EQ(cha_opt(&g.m), 1);
        EXPECT_EQ(g.block(3)->succ[0], 4u);
        g.release();
    });
}
