// Loop reshaping of nests on small hand-made graphs laid out as the loop
// stage leaves them: every level of a nest gets its controller copy and its
// pads, outermost first; an imperfect nest is split into a collapsed region
// around the rest; a level whose header ends in a guard keeps its shape.
// Each result is also checked against the loop table's own invariants, which
// is what the later loop users rely on.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "df_graph.h"
#include "df_vm_env.h"
#include "base/options.h"
#include "loop/loop.h"

namespace {

using dftest::graph;
using list = std::vector<u4>;

class LoopReshape : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

// Builds the graph with the branches its edges need: a two-way block ends
// in "if >= goto succ[1]", a one-way block jumping backwards in a goto.
void build(graph& g, u4 n, const std::vector<std::vector<s4>>& succ)
{
    g.build(n, succ);
    for (u4 b = 1; b + 1 < n; b++) {
        bbattr* x = g.block(b);
        if (x->succ_count == 2) {
            g.set_quads(b, {OPC_IFZ});
            x->catbl[0]->op = QCC_GE;
            x->catbl[0]->target = x->succ[1];
        } else if (x->succ_count == 1 && x->succ[0] <= b) {
            g.set_quads(b, {OPC_GOTO});
            x->catbl[0]->op = QCC_ALWAYS;
            x->catbl[0]->target = x->succ[0];
        }
    }
}

void run_loop_stage(graph& g)
{
    ASSERT_EQ(generate_dfs_list_traditional(&g.m), 1);
    u4 saved = compile_option_flag;
    compile_option_flag = saved & ~OPT1_NDUPLPCNTR;
    int result = construct_loops(&g.m);
    compile_option_flag = saved;
    ASSERT_EQ(result, 0);
}

list succs(graph& g, u4 b)
{
    return list(g.block(b)->succ, g.block(b)->succ + g.block(b)->succ_count);
}

bool encloses(loop_table_record* outer, loop_table_record* rec)
{
    for (loop_table_record* e = rec->enclosing; e != nullptr; e = e->enclosing)
        if (e == outer)
            return true;
    return false;
}

// The invariants of the loop table after renumbering: each level is one run
// of blocks listed once, holding its header; a block of a nest names the
// nest and the innermost of its levels that holds it; a collapsed region's
// blocks name it or a nest inside it; the exit count is the number of edges
// that leave the level, and the outermost level lists their sources.
void expect_consistent(graph& g)
{
    for (u4 r = 0; r < g.m.loop_count; r++) {
        loop_table_record* rec = mcc_loop(&g.m, r);
        bool collapsed = (rec->flags & LOOP_INVALID) != 0;
        s4 depth = collapsed ? 1 : rec->depth;
        ASSERT_TRUE(collapsed || rec->levels != nullptr) << r;
        EXPECT_EQ(rec->body, collapsed ? rec->body : rec->levels[depth - 1]) << r;
        std::set<u4> inner;
        for (s4 k = 0; k < depth; k++) {
            loopattribute* a = collapsed ? rec->body : rec->levels[k];
            std::set<u4> ids;
            for (u4 j = 0; j < a->block_count; j++)
                ids.insert(a->blocks[j]->id);
            ASSERT_EQ(ids.size(), a->block_count) << r << "/" << k << ": a block listed twice";
            EXPECT_EQ(*ids.begin(), a->first_id) << r << "/" << k;
            EXPECT_EQ(*ids.rbegin(), a->last_id) << r << "/" << k;
            EXPECT_EQ(a->last_id - a->first_id + 1, a->block_count) << r << "/" << k << ": not one run";
            EXPECT_TRUE(ids.count(a->entry_id)) << r << "/" << k;
            s4 exits = 0;
            for (u4 id : ids) {
                bbattr* b = g.block(id);
                for (u4 s = 0; s < b->succ_count; s++)
                    exits += ids.count(b->succ[s]) ? 0 : 1;
                EXPECT_TRUE(b->flags & BB_LOOP_MEMBER) << r << "/" << k << " block " << id;
                if (collapsed) {
                    bool own = b->loop_index == static_cast<int16_t>(r);
                    EXPECT_TRUE(own || encloses(rec, mcc_loop(&g.m, static_cast<u4>(b->loop_index))))
                        << r << " block " << id;
                } else {
                    EXPECT_EQ(b->loop_index, static_cast<int16_t>(r)) << r << "/" << k << " block " << id;
                    EXPECT_EQ(b->loop_depth, inner.count(id) ? b->loop_depth : static_cast<u2>(k))
                        << r << "/" << k << " block " << id;
                    EXPECT_LE(b->loop_depth, static_cast<u2>(k)) << r << "/" << k << " block " << id;
                }
            }
            EXPECT_EQ(a->exit_count, exits) << r << "/" << k;
            if (k == depth - 1 && exits > 0) {
                ASSERT_NE(a->exits, nullptr) << r;
                for (s4 e = 0; e < a->exit_count; e++)
                    EXPECT_TRUE(ids.count(a->exits[e])) << r << ": exit " << a->exits[e];
            }
            inner = ids;
        }
        EXPECT_TRUE(g.block(rec->body->first_id)->flags & BB_LOOP_FIRST) << r;
        EXPECT_TRUE(g.block(rec->body->last_id)->flags & BB_LOOP_LAST) << r;
    }
}

// A pad: one no-op, one successor.
void expect_pad(graph& g, u4 b, u4 successor)
{
    EXPECT_EQ(succs(g, b), (list{successor})) << b;
    ASSERT_EQ(g.block(b)->quad_count, 1u) << b;
}

} // namespace

// Two while loops, one in the other, each with its test at the top: both
// levels become guarded do-while loops.  The inner guard stays in the outer
// level; the inner level's pads lie in the outer one; the outer copy jumps
// back to the block after the outer guard's pad.
TEST_F(LoopReshape, TwoLevelWhileNestReshapedAtBothLevels)
{
    dftest::run([&](EE*) {
        graph g;
        // 2: outer test, 3: inner init, 4: inner test, 5: inner body,
        // 6: outer latch, 7: after the nest.
        build(g, 9, {{1}, {2}, {3, 7}, {4}, {5, 6}, {4}, {2}, {8}});
        ASSERT_NO_FATAL_FAILURE(run_loop_stage(g));
        // 2 outer guard, 3 outer pad, 4 init, 5 inner guard, 6 inner pad,
        // 7 inner body, 8 inner copy, 9 inner exit pad, 10 outer latch,
        // 11 outer copy, 12 outer exit pad, 13 after, 14 exit.
        ASSERT_EQ(g.m.bb_count, 15u);
        EXPECT_EQ(succs(g, 2), (list{3, 13}));
        expect_pad(g, 3, 4);
        EXPECT_EQ(succs(g, 5), (list{6, 10}));
        expect_pad(g, 6, 7);
        EXPECT_EQ(succs(g, 7), (list{8}));
        EXPECT_EQ(g.block(7)->catbl[0]->target, 8u);
        EXPECT_EQ(succs(g, 8), (list{9, 7}));
        EXPECT_EQ(g.block(8)->catbl[0]->target, 7u);
        EXPECT_EQ(g.block(8)->catbl[0]->op, QCC_LT);
        expect_pad(g, 9, 10);
        EXPECT_EQ(succs(g, 10), (list{11}));
        EXPECT_EQ(succs(g, 11), (list{12, 4}));
        EXPECT_EQ(g.block(11)->catbl[0]->target, 4u);
        expect_pad(g, 12, 13);
        EXPECT_EQ(g.block(13)->pred_count, 2u);
        EXPECT_EQ(g.block(10)->pred_count, 2u);
        ASSERT_EQ(g.m.loop_count, 1u);
        loop_table_record* rec = mcc_loop(&g.m, 0);
        ASSERT_EQ(rec->depth, 2);
        EXPECT_EQ(rec->levels[1]->entry_block, g.block(3));
        EXPECT_EQ(rec->levels[1]->first_id, 3u);
        EXPECT_EQ(rec->levels[1]->last_id, 12u);
        EXPECT_EQ(rec->levels[0]->entry_block, g.block(6));
        EXPECT_EQ(rec->levels[0]->first_id, 6u);
        EXPECT_EQ(rec->levels[0]->last_id, 9u);
        EXPECT_FALSE(g.block(2)->flags & BB_LOOP_MEMBER);
        EXPECT_EQ(g.block(5)->loop_depth, 1);
        for (u4 b = 6; b <= 9; b++)
            EXPECT_EQ(g.block(b)->flags & (BB_INNERMOST_LOOP | BB_LOOP_MARK), BB_INNERMOST_LOOP | BB_LOOP_MARK) << b;
        EXPECT_TRUE(g.block(6)->flags & BB_LOOP_INNERMOST_HEAD);
        EXPECT_TRUE(g.block(3)->flags & BB_LOOP_HEAD);
        EXPECT_FALSE(g.block(5)->flags & (BB_LOOP_ENTRY_MARKS | BB_LOOP_EXIT_MARKS));
        // The cycle heads keep the header mark, the guards lose it.
        for (u4 b : {4u, 7u})
            EXPECT_TRUE(g.block(b)->flags & BB_LOOP_HEADER) << b;
        for (u4 b : {2u, 5u})
            EXPECT_FALSE(g.block(b)->flags & BB_LOOP_HEADER) << b;
        EXPECT_EQ(g.dfs(), (list{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
        expect_consistent(g);
        g.release();
    });
}

// Three perfectly nested while loops: every level is reshaped, each guard
// sits in the level around it and the table stays consistent.
TEST_F(LoopReshape, ThreeLevelNest)
{
    dftest::run([&](EE*) {
        graph g;
        // Tests 2, 4, 6 (with inits 3 and 5), innermost body 7, latches 8
        // and 9, after the nest 10.
        build(g, 12, {{1}, {2}, {3, 10}, {4}, {5, 9}, {6}, {7, 8}, {6}, {4}, {2}, {11}});
        ASSERT_NO_FATAL_FAILURE(run_loop_stage(g));
        ASSERT_EQ(g.m.loop_count, 1u);
        loop_table_record* rec = mcc_loop(&g.m, 0);
        ASSERT_EQ(rec->depth, 3);
        EXPECT_EQ(g.m.bb_count, 12u + 9u);      // a copy and two pads per level
        for (s4 k = 0; k < 3; k++) {
            loopattribute* a = rec->levels[k];
            ASSERT_NE(a->entry_block, nullptr) << k;
            EXPECT_EQ(a->entry_block->id, a->first_id) << k;
            EXPECT_EQ(g.block(a->first_id)->succ_count, 1u) << k;
            EXPECT_EQ(g.block(a->last_id)->succ_count, 1u) << k;   // the exit pad
            if (k > 0) {
                EXPECT_LT(a->first_id, rec->levels[k - 1]->first_id) << k;
                EXPECT_GT(a->last_id, rec->levels[k - 1]->last_id) << k;
                // The inner level's guard lies in this level, in front of the inner pad.
                bbattr* guard = g.block(rec->levels[k - 1]->first_id - 1);
                EXPECT_EQ(guard->succ_count, 2u) << k;
                EXPECT_EQ(guard->loop_depth, k) << k;
            }
        }
        list order;
        for (u4 b = 0; b < g.m.bb_count; b++)
            order.push_back(b);
        EXPECT_EQ(g.dfs(), order);
        expect_consistent(g);
        g.release();
    });
}

// The imperfect nest below: 2 outer test, 3 test skipping 4, 5 inner test,
// 6 inner body (an increment of local 3 and a store into `stored`), 7 outer
// latch, 8 after the nest.  The loop stage sees the front-end form, where a
// local access names its local in `op` and the operand descriptors still
// hold whatever the work pool had: here they say the opposite of the locals.
void build_imperfect_nest(graph& g, u2 stored)
{
    build(g, 10, {{1}, {2}, {3, 8}, {4, 5}, {5}, {6, 7}, {5}, {2}, {9}});
    g.set_quads(6, {OPC_IINC, OPC_ISTORE, OPC_GOTO});
    quadruple** q = g.block(6)->catbl;
    q[0]->op = 3;
    q[1]->op = stored;
    q[2]->op = QCC_ALWAYS;
    q[2]->target = 5;
    q[0]->result.kind = q[1]->result.kind = QT_INT << 4;
    q[0]->result.number = 0xE31A;
    q[1]->result.number = stored == 3 ? 0x0102 : 0xE31A;
}

// An outer level holding more than a controller in front of its inner loop
// (here a test that may skip a block) and an inner level that moves a value
// into the variable it counts: the outer level becomes a collapsed region of
// its own that encloses the inner loop's record, which alone is reshaped.
// (The split once compared the stale descriptors, so whether it happened
// depended on earlier compilations.)
TEST_F(LoopReshape, ImperfectNestIsSplit)
{
    dftest::run([&](EE*) {
        graph g;
        build_imperfect_nest(g, 3);
        ASSERT_NO_FATAL_FAILURE(run_loop_stage(g));
        ASSERT_EQ(g.m.loop_count, 2u);
        loop_table_record* nest = mcc_loop(&g.m, 0);
        loop_table_record* region = mcc_loop(&g.m, 1);
        EXPECT_EQ(region->flags & (LOOP_FRESH | LOOP_INVALID), LOOP_FRESH | LOOP_INVALID);
        EXPECT_EQ(region->depth, 1);
        EXPECT_EQ(region->levels, nullptr);
        EXPECT_EQ(nest->enclosing, region);
        EXPECT_EQ(nest->depth, 1);
        // The outer level keeps its shape; the inner loop is a guarded
        // do-while loop: 5 guard, 6 pad, 7 body, 8 copy, 9 exit pad.
        ASSERT_EQ(g.m.bb_count, 13u);
        EXPECT_EQ(succs(g, 2), (list{3, 11}));
        EXPECT_EQ(succs(g, 5), (list{6, 10}));
        expect_pad(g, 6, 7);
        EXPECT_EQ(succs(g, 8), (list{9, 7}));
        expect_pad(g, 9, 10);
        EXPECT_EQ(nest->body->first_id, 6u);
        EXPECT_EQ(nest->body->last_id, 9u);
        EXPECT_EQ(region->body->first_id, 2u);
        EXPECT_EQ(region->body->last_id, 10u);
        for (u4 b : {2u, 3u, 4u, 5u, 10u}) {
            EXPECT_EQ(g.block(b)->loop_index, 1) << b;
            EXPECT_TRUE(g.block(b)->flags & BB_LOOP_INVALID) << b;
        }
        for (u4 b = 6; b <= 9; b++) {
            EXPECT_EQ(g.block(b)->loop_index, 0) << b;
            EXPECT_FALSE(g.block(b)->flags & BB_LOOP_INVALID) << b;
        }
        expect_consistent(g);
        g.release();
    });
}

// The same nest whose inner level stores into another local than the one it
// counts stays one record of two levels, whatever the stale descriptors say.
TEST_F(LoopReshape, ImperfectNestWithoutCountedMoveStaysWhole)
{
    dftest::run([&](EE*) {
        graph g;
        build_imperfect_nest(g, 4);
        ASSERT_NO_FATAL_FAILURE(run_loop_stage(g));
        ASSERT_EQ(g.m.loop_count, 1u);
        loop_table_record* nest = mcc_loop(&g.m, 0);
        EXPECT_EQ(nest->flags & LOOP_INVALID, 0u);
        EXPECT_EQ(nest->depth, 2);
        EXPECT_EQ(nest->enclosing, nullptr);
        expect_consistent(g);
        g.release();
    });
}

// A while loop whose header ends in a class-hierarchy guard keeps its shape;
// the same loop testing a local is reshaped (the control).
TEST_F(LoopReshape, GuardedHeaderIsNotReshaped)
{
    dftest::run([&](EE*) {
        struct {
            u1 header_opcode;
            u4 blocks_after;
        } rows[] = {
            {OPC_IFZ, 9},
            {OPC_CHA_GUARD, 6},
        };
        for (auto& row : rows) {
            graph g;
            build(g, 6, {{1}, {2}, {3, 4}, {2}, {5}});
            g.set_quads(2, {row.header_opcode});
            quadruple* q = g.block(2)->catbl[0];
            q->op = row.header_opcode == OPC_CHA_GUARD ? 1 : QCC_GE;
            q->target = row.header_opcode == OPC_CHA_GUARD ? 3 : 4;
            ASSERT_NO_FATAL_FAILURE(run_loop_stage(g));
            EXPECT_EQ(g.m.bb_count, row.blocks_after) << int(row.header_opcode);
            ASSERT_EQ(g.m.loop_count, 1u);
            if (row.header_opcode == OPC_CHA_GUARD) {
                loopattribute* a = mcc_loop(&g.m, 0)->body;
                EXPECT_EQ(a->entry_id, 2u);
                EXPECT_EQ(a->entry_block, nullptr);
                EXPECT_TRUE(g.block(2)->flags & BB_LOOP_HEADER);
            }
            expect_consistent(g);
            g.release();
        }
    });
}

// A while loop with a second latch (a continue jumping back to the test):
// both latches reach the controller copy, so that the old test is left only
// as the guard in front of the loop and no path inside the loop runs the
// guard or the entry pad again.
TEST_F(LoopReshape, EveryLatchReachesTheCopy)
{
    dftest::run([&](EE*) {
        graph g;
        // 2: test, 3: continue test back to 2, 4: body end, 5: after.
        build(g, 7, {{1}, {2}, {3, 5}, {4, 2}, {2}, {6}});
        ASSERT_NO_FATAL_FAILURE(run_loop_stage(g));
        // 2 guard, 3 pad, 4 continue test, 5 body end, 6 copy, 7 exit pad, 8 after.
        ASSERT_EQ(g.m.bb_count, 10u);
        EXPECT_EQ(succs(g, 4), (list{5, 6}));
        EXPECT_EQ(g.block(4)->catbl[0]->target, 6u);
        EXPECT_EQ(succs(g, 5), (list{6}));
        EXPECT_EQ(g.block(6)->pred_count, 2u);
        EXPECT_EQ(g.block(2)->pred_count, 1u);
        expect_consistent(g);
        g.release();
    });
}

// Where the controller copy must stop: before the first block that holds an
// array access, or, in a nest that holds the interpreter-to-compiled
// transfer point below the header, before the block that carries it (the
// transfer enters the compiled code there with the interpreter's values, so
// the test may not be moved away from it).  A transfer point at the header
// stays with the test left in front of the loop, and the loop is rotated as
// any other.  A stop at the header leaves the loop as it is, with its test
// at the top.
TEST_F(LoopReshape, ControllerCopyStopsBeforeTransferPointOrArrayAccess)
{
    dftest::run([&](EE*) {
        struct {
            const char* name;
            bool header_array, header_transfer, body_transfer;
            bool rotated;
        } rows[] = {
            {"plain", false, false, false, true},
            {"array access in the header", true, false, false, false},
            {"transfer point at the header", false, true, false, true},
            {"array access and transfer point in the header", true, true, false, false},
            {"transfer point in the body", false, false, true, true},
            // With the transfer point in the nest only it decides: the header's
            // array access is copied with the test.
            {"array access in the header, transfer point in the body", true, false, true, true},
        };
        for (auto& row : rows) {
            graph g;
            // 2: test, 3: body, 4: latch back to 2, 5: after, 6: exit.
            build(g, 7, {{1}, {2}, {3, 5}, {4}, {2}, {6}});
            if (row.header_array) {
                g.set_quads(2, {OPC_IALOAD, OPC_IFZ});
                quadruple* q = g.block(2)->catbl[1];
                q->op = QCC_GE;
                q->target = 5;
            }
            if (row.header_transfer)
                g.block(2)->flags2 |= BB2_TRANSFER_POINT;
            if (row.body_transfer)
                g.block(3)->flags2 |= BB2_TRANSFER_POINT;
            ASSERT_NO_FATAL_FAILURE(run_loop_stage(g));
            ASSERT_EQ(g.m.loop_count, 1u) << row.name;
            loopattribute* a = mcc_loop(&g.m, 0)->body;
            // Rotated: guard 2, entry pad 3, body 4 and 5, copy 6 jumping
            // back to 4, exit pad 7.
            EXPECT_EQ(g.m.bb_count, row.rotated ? 10u : 7u) << row.name;
            if (row.rotated) {
                EXPECT_EQ(succs(g, 6), (list{7, 4})) << row.name;
                quadruple* back = g.block(6)->catbl[g.block(6)->quad_count - 1];
                EXPECT_EQ(back->target, 4u) << row.name;
                EXPECT_EQ(back->op, QCC_LT) << row.name;
                EXPECT_EQ(g.block(6)->quad_count, row.header_array ? 2u : 1u) << row.name;
                // The transfer resumes at the guard, never at the copy.
                if (row.header_transfer) {
                    EXPECT_NE(g.block(2)->flags2 & BB2_TRANSFER_POINT, 0u) << row.name;
                    EXPECT_EQ(g.block(6)->flags2 & BB2_TRANSFER_POINT, 0u) << row.name;
                }
            } else {
                EXPECT_EQ(a->entry_id, 2u) << row.name;
                EXPECT_EQ(succs(g, 4), (list{2})) << row.name;
            }
            expect_consistent(g);
            g.release();
        }
    });
}
