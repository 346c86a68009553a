// Splicing regenerated loop versions into the method: the branch at the end
// of a block follows its successors, and switching from the old loop to the
// new blocks leaves no live edge into the old loop.
#include <gtest/gtest.h>

#include <vector>

#include "df_graph.h"
#include "df_vm_env.h"
#include "loop/loop.h"
#include "loop/lopt_version.h"

namespace {

using dftest::graph;

class LoopRegen : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

// A branch left pointing at a block that moved makes the code generator
// jump into a deleted loop: each branch kind must take the successor slot
// that holds its taken side, and non-branches must be left alone.
TEST_F(LoopRegen, PatchTakesTheBranchSuccessorOfEachKind)
{
    struct row {
        u1 opcode;
        u2 kind;        // kind nibble of the sub-code
        u4 expected;    // target after the patch (successors are 7 and 8)
    };
    const row rows[] = {
        {OPC_GOTO, 0, 7},        {OPC_IFZ, 0, 8},           {OPC_IFCMP, 0, 8},        {OPC_IFNULL, 0, 8},
        {OPC_IFACMP, 0, 8},      {OPC_JSR, 0, 8},           {OPC_FCMP_BRANCH, 0, 8},  {OPC_DCMP_BRANCH, 0, 8},
        {OPC_LCMP_BRANCH, 0, 8}, {OPC_METHODBLOCKCHECK, 0, 8}, {OPC_MTADDRESSCHECK, 0, 8},
        {OPC_CHA_GUARD, 1, 8},   {OPC_CHA_GUARD, 2, 7},     {OPC_CHA_GUARD, 0, 99},   {OPC_IOP2, 0, 99},
    };
    for (const row& r : rows) {
        graph g;
        g.build(4, {{1}, {2, 2}, {3}});
        g.set_quads(1, {OPC_OTHER, r.opcode});
        bbattr* b = g.block(1);
        quadruple* q = b->catbl[1];
        q->subcode = r.kind;
        q->target = 99;
        b->succ[0] = 7;
        b->succ[1] = 8;
        EXPECT_EQ(patch_bb_jump_targets(b, &g.m), 1);
        EXPECT_EQ(q->target, r.expected) << "opcode " << int(r.opcode) << " kind " << r.kind;
        EXPECT_EQ(b->catbl[0]->target, 0u) << "only the last quadruple is a branch";
    }
}

// Old loop 2..3 (header 2, exit 3 to the terminal 5), entered from 1 by a
// goto; block 4 stands for the first new block.  After the switch the old
// blocks are deleted, their quadruples leave the method's count, the goto
// enters the new block, and the terminal no longer lists the dead exit.
TEST_F(LoopRegen, SwitchRedirectsEveryEntryAndDropsTheOldLoop)
{
    graph g;
    g.build(6, {{1}, {2}, {3}, {2, 5}, {5}});
    g.set_quads(1, {OPC_OTHER, OPC_GOTO});
    g.block(1)->catbl[1]->target = 2;
    g.set_quads(3, {OPC_OTHER, OPC_IFZ});
    g.block(3)->catbl[1]->target = 5;
    g.block(3)->succ[0] = 5;        // falls out, branches back
    g.block(3)->succ[1] = 2;
    u4 total = g.m.total_quad_count;

    bbattr* blocks[] = {g.block(2), g.block(3)};
    u4 exits[] = {3};
    loopattribute body = {};
    body.entry_id = 2;
    body.first_id = 2;
    body.last_id = 3;
    body.block_count = 2;
    body.blocks = blocks;
    body.exit_count = 1;
    body.exits = exits;
    loop_table_record old = {};
    old.body = &body;

    u4 header_preds = g.block(2)->pred_count;
    loop_link* entries = nullptr;
    ASSERT_EQ(switch_to_new_loop(&old, &entries, g.block(4), &g.m), 1);

    EXPECT_TRUE(g.block(2)->flags & BB_DEAD);
    EXPECT_TRUE(g.block(3)->flags & BB_DEAD);
    EXPECT_EQ(g.m.total_quad_count, total - g.block(2)->quad_count - g.block(3)->quad_count);
    EXPECT_EQ(g.block(1)->succ[0], 4u);
    EXPECT_EQ(g.block(1)->catbl[1]->target, 4u);
    EXPECT_EQ(g.block(4)->pred_count, 1u);
    EXPECT_EQ(g.block(2)->pred_count, header_preds - 1) << "the dead latch's edge is not redirected";
    ASSERT_NE(entries, nullptr);
    EXPECT_EQ(entries->value, 1u);
    EXPECT_EQ(entries->next, nullptr);
    bbattr* terminal = g.block(5);
    std::vector<u4> listed(terminal->succ, terminal->succ + terminal->pred_count);
    EXPECT_EQ(listed, std::vector<u4>{4});
}

} // namespace
