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

}  // namespace
