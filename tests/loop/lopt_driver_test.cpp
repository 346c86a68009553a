// The loop optimizer's driver: the gates that keep a loop as it is, the
// option and environment switches, and the numbering of the locals the
// optimizer adds.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <vector>

#include "dataflow/dataflow.h"
#include "dataflow/df_records.h"
#include "df_graph.h"
#include "df_qpass_graph.h"
#include "df_vm_env.h"
#include "base/options.h"
#include "frontend/qgen.h"
#include "loop/loop.h"
#include "loop/lopt_dag.h"
#include "loop_quads.h"

namespace {

using dftest::graph;
using namespace looptest;

class LoopDriver : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

// 1 -> header 2 -> 3 -> 4 -> 2 or out to 5.
loop_table_record* three_block_loop(graph& g, const std::vector<u4>& quads)
{
    g.build(7, {{1}, {2}, {3}, {4}, {2, 5}, {6}});
    for (u4 i = 0; i < 3; i++)
        g.set_quads(2 + i, std::vector<u1>(quads[i], OPC_OTHER));
    EXPECT_EQ(generate_dfs_list_traditional(&g.m), 1);
    EXPECT_EQ(construct_loop_structure(&g.m), 1);
    EXPECT_EQ(g.m.loop_count, 1u);
    return mcc_loop(&g.m, 0);
}

} // namespace

// 400 quadruples in all and 200 in one block are allowed, one more is not;
// blocks removed from the loop do not count, deleted quadruples do.
TEST_F(LoopDriver, SizeGates)
{
    dftest::run([&](EE*) {
        struct {
            std::vector<u4> quads;
            int removed_block;      // a block flagged removed, or -1
            int passes;
        } cases[] = {
            {{200, 199, 1}, -1, 1},
            {{200, 200, 0}, -1, 1},
            {{200, 200, 1}, -1, 0},
            {{201, 0, 0}, -1, 0},
            {{1, 201, 1}, -1, 0},
            {{1, 201, 1}, 3, 1},
        };
        for (auto& c : cases) {
            graph g;
            loop_table_record* loop = three_block_loop(g, c.quads);
            if (c.removed_block >= 0)
                g.block(static_cast<u4>(c.removed_block))->flags |= BB_LOOP_REMOVED;
            EXPECT_EQ(lopt_loop_passes_gates(&g.m, loop), c.passes)
                << c.quads[0] << " " << c.quads[1] << " " << c.quads[2] << " removed " << c.removed_block;
        }
    });
}

// A quadruple whose opcode forbids loop optimization (a call) keeps the loop
// even where it can never run, unless it is marked deleted; so do the loop
// record's own marks and a loop without an exit.
TEST_F(LoopDriver, OpcodeAndRecordGates)
{
    dftest::run([&](EE*) {
        graph g;
        loop_table_record* loop = three_block_loop(g, {1, 1, 1});
        ASSERT_EQ(lopt_loop_passes_gates(&g.m, loop), 1);
        g.set_quads(3, {OPC_GOTO, OPC_ICALL});          // after the jump: unreachable
        EXPECT_EQ(lopt_loop_passes_gates(&g.m, loop), 0);
        g.block(3)->catbl[1]->opcount |= QC_DELETED;
        EXPECT_EQ(lopt_loop_passes_gates(&g.m, loop), 1);
        for (u4 flag : {LOOP_INVALID, 0x1u, LOOP_RARE_PATH, 0x40u, 0x200000u}) {
            loop->flags |= flag;
            EXPECT_EQ(lopt_loop_passes_gates(&g.m, loop), 0) << flag;
            loop->flags &= ~flag;
        }
        int16_t exits = loop->body->exit_count;
        loop->body->exit_count = 0;
        EXPECT_EQ(lopt_loop_passes_gates(&g.m, loop), 0);
        loop->body->exit_count = exits;
    });
}

// With "NLOPT2" or "NLOOPVERSIONING" the pass reports success and touches
// nothing (not even the liveness run).  Without them, a method whose loops
// all fail the gates is marked as loop-optimized but keeps its blocks, DFS
// list and local count.
TEST_F(LoopDriver, SwitchesAndNoReplacedLoop)
{
    dftest::run([&](EE*) {
        graph g;
        three_block_loop(g, {1, 1, 1});
        g.set_quads(3, {OPC_ICALL});
        g.m.local_count = 2;
        dataflow_pass_context pc;
        df_init_pass_context(&g.m, &pc);
        std::vector<u4> dfs_before = g.dfs();

        {
            options o(compile_option_flag, compile_option2_flag | OPT2_NLOPT2, compile_option3_flag);
            EXPECT_EQ(do_loop_optimization2(&g.m, &pc), 1);
        }
        {
            options o(compile_option_flag | OPT1_NLOOPVERSIONING, compile_option2_flag, compile_option3_flag);
            EXPECT_EQ(do_loop_optimization2(&g.m, &pc), 1);
        }
        EXPECT_EQ(g.m.optimizer_byte & MCC_STAGE_LOOPS_OPTIMIZED, 0);

        u4 blocks = g.m.bb_count;
        EXPECT_EQ(do_loop_optimization2(&g.m, &pc), 1);
        EXPECT_EQ(g.m.optimizer_byte & MCC_STAGE_LOOPS_OPTIMIZED, MCC_STAGE_LOOPS_OPTIMIZED);
        EXPECT_EQ(g.m.optimizer_byte & (MCC_STAGE_LOOPS_REPLACED | MCC_STAGE_LOOP_LOCALS), 0);
        EXPECT_EQ(pc.flags & DFP_LIVE_BLOCKS_ONLY, 0u);
        EXPECT_EQ(g.m.bb_count, blocks);
        EXPECT_EQ(g.dfs(), dfs_before);
        EXPECT_EQ(g.m.local_count, 2);
    });
}

namespace {

// What liveness leaves for the passes after the loop optimizer: the blocks'
// live-in and live-out sets, the register manager's handler set, the pass
// context's exit and handler sets, and the operands' dead marks.
struct liveness_state {
    std::vector<u4> words;
    bool operator==(const liveness_state&) const = default;
};

liveness_state liveness_left(graph& g, const dataflow_pass_context& pc)
{
    liveness_state s;
    for (u4 b = 0; b < g.m.bb_count; b++) {
        bbattr* bb = g.block(b);
        for (u4 w = 0; w < 2; w++)
            s.words.insert(s.words.end(), {df_bb_live_in(bb)[w], df_bb_live_out(bb)[w]});
        for (u4 k = 0; k < bb->quad_count; k++) {
            const quadruple* q = bb->catbl[k];
            s.words.insert(s.words.end(), {q->result.kind, q->result.number, q->src1.kind, q->src1.number,
                                           q->src2.kind, q->src2.number});
        }
    }
    s.words.insert(s.words.end(), {df_mcc_handler_set(&g.m)[0], df_mcc_handler_set(&g.m)[1], pc.word3,
                                   pc.exit_set[0], pc.exit_set[1], pc.handler_set[0], pc.handler_set[1],
                                   g.m.state_flags & MCC_LIVENESS_UNAVAILABLE});
    return s;
}

} // namespace

// A method without a loop the driver works on gets no liveness run from the
// driver where coloring, right after it, runs liveness over the same blocks
// anyway: what the two passes leave is what they left with the driver's
// run.  Where coloring is switched off or has no locals to merge, the
// driver still runs it.  The method: 1 -> 2 or 3 -> 4, a division in a
// try range in 2, a call in 3, a handler 5 that reads a local, and in the
// last case a back edge 4 -> 1 whose loop fails the gates (the call).
TEST_F(LoopDriver, LivenessOfAMethodWithoutLoopsIsLeftToColoring)
{
    dftest::run([&](EE*) {
        struct {
            const char* name;
            u2 locals;
            u4 option1, option3;
            bool loop;
        } cases[] = {
            {"plain", 4, 0, 0, false},
            {"NSHRINKLVAR", 4, OPT1_NSHRINKLVAR, 0, false},
            {"NCOLORQUAD", 4, 0, OPT3_NCOLORQUAD, false},
            {"no locals", 0, 0, 0, false},
            {"loop with a call", 4, 0, 0, true},
        };
        for (auto& c : cases) {
            liveness_state left[2];
            for (int with_driver = 0; with_driver < 2; with_driver++) {
                graph g;
                g.build(7, {{1, 5}, {2, 3}, {4}, {4}, {c.loop ? 1 : 6}, {6}});
                dftest::method_shape(g, c.locals, "()I", 0);
                bool locals = c.locals > 0;
                using dftest::C;
                using dftest::L;
                dftest::fill(g, 1, {dftest::op2(OPC_IOP2, QOP_ADD, locals ? L(0) : dftest::NONE(), C(1), C(2)),
                                    dftest::plain(OPC_IFZ)});
                dftest::fill(g, 2, {dftest::op2(OPC_IOP2, QOP_DIV, locals ? L(1) : dftest::NONE(),
                                                locals ? L(0) : C(3), C(3), 0)});
                g.block(2)->flags |= BB_IN_TRY;
                dftest::fill(g, 3, {dftest::call({locals ? L(2) : C(1)}, locals ? L(1) : dftest::NONE())});
                dftest::fill(g, 4, {dftest::ret(locals ? L(1) : C(0))});
                dftest::fill(g, 5, {dftest::ret(locals ? L(2) : C(0))});
                g.block(5)->flags |= BB_HANDLER;
                ASSERT_EQ(generate_dfs_list_traditional(&g.m), 1);
                ASSERT_EQ(construct_loop_structure(&g.m), 1);
                ASSERT_EQ(g.m.loop_count, c.loop ? 1u : 0u) << c.name;
                options o(compile_option_flag | c.option1, compile_option2_flag, compile_option3_flag | c.option3);
                dataflow_pass_context pc;
                df_init_pass_context(&g.m, &pc);
                if (with_driver) {
                    ASSERT_EQ(do_loop_optimization2(&g.m, &pc), 1) << c.name;
                } else {
                    // The driver's run as it was made for every method.
                    pc.flags |= DFP_LIVE_BLOCKS_ONLY;
                    ASSERT_EQ(dataflow_Q_livevar(&g.m, &pc), 0) << c.name;
                    pc.flags &= ~DFP_LIVE_BLOCKS_ONLY;
                    g.m.optimizer_byte |= MCC_STAGE_LOOPS_OPTIMIZED;
                }
                EXPECT_EQ(g.m.optimizer_byte & MCC_STAGE_LOOPS_OPTIMIZED, MCC_STAGE_LOOPS_OPTIMIZED);
                ASSERT_EQ(coloring_driver(&g.m, &pc), 0) << c.name;
                left[with_driver] = liveness_left(g, pc);
                g.release();
            }
            EXPECT_TRUE(left[0] == left[1]) << c.name;
        }
    });
}

// Locals the optimizer adds are numbered densely above the method's own and
// the other loops' ones, by the word size of their type.
TEST_F(LoopDriver, AddedLocalsAreDense)
{
    dftest::run([&](EE*) {
        const u4 sizes[] = {1, 1, 1, 1, 1, 1, 2, 1, 2, 1, 0, 0};
        for (u4 t = 0; t < 12; t++)
            EXPECT_EQ(lopt_type_word_size(t), sizes[t]) << t;
        graph g;
        loop_table_record* loop = three_block_loop(g, {1, 1, 1});
        g.m.local_count = 5;
        mlopt* ms = create_mlopt(&g.m);
        ASSERT_NE(ms, nullptr);
        ms->added_local_words = 3;          // an earlier loop's
        lopt* lp = create_lopt(loop, &g.m);
        ASSERT_NE(lp, nullptr);
        EXPECT_EQ(lp->loop, loop);
        EXPECT_EQ(lp->flags, 0u);
        lp->method_state = ms;
        EXPECT_EQ(lopt_alloc_local_variable(LTYPE_LONG, lp), 8u);
        EXPECT_EQ(lopt_alloc_local_variable(LTYPE_REF, lp), 10u);
        EXPECT_EQ(lopt_alloc_local_variable(LTYPE_DOUBLE, lp), 11u);
        EXPECT_EQ(lp->added_local_words, 5u);
    });
}

// The interpreter transfer marks the loop that holds its pc block or its
// resume block; a transfer that resumes off the loop's header also marks
// it for the body (the loop is left alone).  The transfer record decides
// (the passes that merge blocks keep it right); a number outside the block
// table names no loop.
TEST_F(LoopDriver, TransferPointInTheLoop)
{
    dftest::run([&](EE*) {
        struct {
            bool transfer_compile;
            u4 block;
            u4 resume;
            u4 flags;
        } cases[] = {
            {false, 4, 2, 0},
            {true, 4, 2, LOPT_TRANSFER},
            {true, 2, 2, LOPT_TRANSFER},
            {true, 99, 2, LOPT_TRANSFER},
            {true, 3, 4, LOPT_TRANSFER | LOPT_TRANSFER_BODY},
            {true, 3, 0, LOPT_TRANSFER | LOPT_TRANSFER_BODY},
            {true, 5, 6, 0},
            {true, 0, 0, 0},
            {true, 99, 99, 0},
        };
        for (auto& c : cases) {
            graph g;
            loop_table_record* loop = three_block_loop(g, {1, 1, 1});
            ASSERT_EQ(loop->body->entry_id, 2u);
            if (c.transfer_compile)
                g.m.state_flags |= MCC_MMI2JIT;
            g.m.frontend_words[TR_PC_BLOCK] = c.block;
            g.m.frontend_words[TR_RESUME] = c.resume;
            lopt* lp = create_lopt(loop, &g.m);
            lopt_note_transfer_and_nesting(lp);
            EXPECT_EQ(lp->flags, c.flags) << c.transfer_compile << " " << c.block << " " << c.resume;
            EXPECT_EQ(lp->transfer_point != nullptr, c.flags != 0);
        }
    });
}
