// Dead-store elimination over quadruples: which stores the backward scans
// and the liveness between blocks leave standing.
#include <gtest/gtest.h>

#include "dataflow/df_operand.h"
#include "../loop/loop_quads.h"

namespace {

using dftest::graph;
using namespace looptest;

class DeadStore : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

constexpr u2 CANNOT_RAISE = 0xF000;
constexpr u1 LONG_IMM = 0x33;

quadruple* move(method_compile_context* m, u1 opcode, quad_operand to, quad_operand from)
{
    return quad(m, opcode, 0, to, from, none(), 1 | CANNOT_RAISE);
}

bool deleted(const quadruple* q) { return (q->opcount & QC_DELETED) != 0; }

// Guards against three faults of the sweeps that skip work: a loop block
// that is its own successor keeping the OUT it had before its IN grew (the
// increment read only round the loop went); a store in the block that
// leads into a chain, live only through the chain's restart, surviving
// because the chain's notes were kept at the wrong block; and a long
// whose second slot starts a new word of the sets not covering that slot
// (the int store into slot 32, overwritten by the long at 31, stayed).
// Methods of few locals and of many take different ways through the pass.
TEST_F(DeadStore, LoopChainsAndWordBoundaries)
{
    options o(0, 0, 0);
    dftest::run([&](EE*) {
        for (u2 locals : {u2(8), u2(40)}) {
            // 1 -> 2, the loop 2 -> {3, 2}, 3 -> exit 4.
            graph g;
            g.build(5, {{1}, {2}, {3, 2}, {4}});
            g.m.local_count = locals;
            g.m.state_flags |= MCC_QUAD_FORM;
            method_compile_context* m = &g.m;
            bool wide_case = locals > 32;
            u2 kept = wide_case ? 31 : 4;           // a long read at the end
            quadruple* start = move(m, OPC_IMOVE, opnd(INT_LOCAL, 1), opnd(INT_IMM, 0));
            quadruple* limit = move(m, OPC_IMOVE, opnd(INT_LOCAL, 2), opnd(INT_IMM, 5));
            quadruple* unread = move(m, OPC_IMOVE, opnd(INT_LOCAL, 3), opnd(INT_IMM, 9));
            quadruple* narrow = move(m, OPC_IMOVE, opnd(INT_LOCAL, static_cast<u2>(kept + 1)), opnd(INT_IMM, 1));
            quadruple* wide = move(m, OPC_LMOVE, opnd(LONG_LOCAL, kept), opnd(LONG_IMM, 2));
            quadruple* jump = quad(m, OPC_GOTO, 0, none(), none(), none(), CANNOT_RAISE);
            jump->target = 2;
            put(g, 1, {start, limit, unread, narrow, wide, jump});
            quadruple* step = quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 1), opnd(INT_LOCAL, 1), opnd(INT_IMM, 1),
                                   2 | CANNOT_RAISE);
            quadruple* test = quad(m, OPC_IFZ, QCC_NE, none(), opnd(INT_LOCAL, 2), none(), 1 | CANNOT_RAISE);
            test->target = 2;
            put(g, 2, {step, test});
            put(g, 3, {quad(m, OPC_LRETURN, 0, none(), opnd(LONG_LOCAL, kept), none(), 1 | CANNOT_RAISE)});
            dfs(g, {0, 1, 2, 3, 4});
            dataflow_pass_context pc;
            df_init_pass_context(m, &pc);
            ASSERT_EQ(dataflow_Q_deadstore(m, &pc), 0);
            EXPECT_FALSE(deleted(step)) << locals;
            EXPECT_FALSE(deleted(start)) << locals;
            EXPECT_FALSE(deleted(limit)) << locals;
            EXPECT_TRUE(deleted(unread)) << locals;
            EXPECT_TRUE(deleted(narrow)) << locals;
            EXPECT_FALSE(deleted(wide)) << locals;
            g.release();
        }
    });
}

// The liveness between blocks evaluates a block again when a successor's IN
// grows.  Here the loop head reads local 3 and the latch, 35 blocks further
// on in the visiting order (another word of positions), stores it before
// the back edge: the head's IN grows only after the latch was evaluated, so
// the latch must be evaluated again or its store, live only round the loop,
// goes.
TEST_F(DeadStore, LoopBackEdgeAcrossManyBlocks)
{
    options o(0, 0, 0);
    dftest::run([&](EE*) {
        constexpr u4 LATCH = 36;
        constexpr u4 BLOCKS = LATCH + 3;    // then the return block and the exit
        std::vector<std::vector<s4>> succ;
        std::vector<u4> order;
        for (u4 b = 0; b + 1 < BLOCKS; b++) {
            order.push_back(b);
            if (b == LATCH)
                succ.push_back({static_cast<s4>(b + 1), 2});
            else
                succ.push_back({static_cast<s4>(b + 1)});
        }
        order.push_back(BLOCKS - 1);
        graph g;
        g.build(BLOCKS, succ);
        g.m.local_count = 8;
        g.m.state_flags |= MCC_QUAD_FORM;
        method_compile_context* m = &g.m;
        quadruple* before = move(m, OPC_IMOVE, opnd(INT_LOCAL, 3), opnd(INT_IMM, 0));
        quadruple* flag = move(m, OPC_IMOVE, opnd(INT_LOCAL, 2), opnd(INT_IMM, 1));
        quadruple* loop_store = move(m, OPC_IMOVE, opnd(INT_LOCAL, 3), opnd(INT_IMM, 7));
        quadruple* unread = move(m, OPC_IMOVE, opnd(INT_LOCAL, 5), opnd(INT_IMM, 9));
        put(g, 1, {before, flag, unread});
        quadruple* read = move(m, OPC_IMOVE, opnd(INT_LOCAL, 4), opnd(INT_LOCAL, 3));
        quadruple* use = quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 2), opnd(INT_LOCAL, 2), opnd(INT_LOCAL, 4),
                              2 | CANNOT_RAISE);
        put(g, 2, {read, use});
        quadruple* test = quad(m, OPC_IFZ, QCC_NE, none(), opnd(INT_LOCAL, 2), none(), 1 | CANNOT_RAISE);
        test->target = 2;
        put(g, LATCH, {loop_store, test});
        put(g, LATCH + 1, {quad(m, OPC_IRETURN, 0, none(), opnd(INT_LOCAL, 2), none(), 1 | CANNOT_RAISE)});
        dfs(g, order);
        dataflow_pass_context pc;
        df_init_pass_context(m, &pc);
        ASSERT_EQ(dataflow_Q_deadstore(m, &pc), 0);
        EXPECT_FALSE(deleted(loop_store));
        EXPECT_FALSE(deleted(read));
        EXPECT_FALSE(deleted(before));
        EXPECT_TRUE(deleted(unread));
        g.release();
    });
}

}  // namespace
