// The loop optimizer's graph of a loop (PDG, trees, intervals, statements),
// the value flow of its DAG and the copy made for versioning, on small
// hand-made loops.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>

#include <vector>

#include "dataflow/dataflow.h"
#include "base/options.h"
#include "df_graph.h"
#include "df_vm_env.h"
#include "loop/loop.h"
#include "loop/lopt_dag.h"
#include "loop_quads.h"

namespace {

using dftest::graph;
using namespace looptest;

class LoopPdg : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

// Builds the DFS list and loop table; the first loop record.
loop_table_record* loop_of(graph& g)
{
    EXPECT_EQ(generate_dfs_list_traditional(&g.m), 1);
    EXPECT_EQ(construct_loop_structure(&g.m), 1);
    EXPECT_GE(g.m.loop_count, 1u);
    return g.m.loop_count ? mcc_loop(&g.m, 0) : nullptr;
}

lopt* pdg_of(graph& g, loop_table_record* loop)
{
    lopt* lp = create_lopt(loop, &g.m);
    EXPECT_NE(lp, nullptr);
    EXPECT_EQ(generate_pdg(lp), 1);
    return lp;
}

std::vector<u4> ids(const pdg_list* l)
{
    std::vector<u4> v;
    for (; l != nullptr; l = l->next)
        v.push_back(l->item->block != nullptr ? l->item->block->id : 1000 + l->item->id);
    return v;
}

u4 count_links(const pdg_link* l, u2 flag)
{
    u4 n = 0;
    for (; l != nullptr; l = l->next)
        n += (l->flags & flag) == flag;
    return n;
}

std::vector<dag_node*> merges_of(const pdg_node* x)
{
    std::vector<dag_node*> v;
    for (pdg_statement* s = x->statements; s != nullptr; s = s->next)
        for (u4 k = 0; k < s->count; k++)
            if (s->nodes[k]->opcode == DAGOP_MERGE)
                v.push_back(s->nodes[k]);
    return v;
}

dag_node* only_def(const dag_arg& a)
{
    return a.links != nullptr && a.links->next == nullptr ? a.links->target : nullptr;
}

} // namespace

// Exits leaving from three different blocks: three exit sources, three exit
// links into the one exit node (each naming its outside block), the entry
// node leads to the header, and the header dominates every block while the
// exit node post-dominates everything.
TEST_F(LoopPdg, ThreeExitingBlocksShareTheExitNode)
{
    dftest::run([&](EE*) {
        graph g;
        // 1 -> header 2 -> 3 -> 4 -> 2; 2, 3 and 4 may leave to 5, 6, 7.
        g.build(9, {{1}, {2}, {3, 5}, {4, 6}, {2, 7}, {8}, {8}, {8}});
        loop_table_record* loop = loop_of(g);
        ASSERT_NE(loop, nullptr);
        lopt* lp = pdg_of(g, loop);
        ASSERT_EQ(lp->flags & LOPT_LEAVE_ALONE, 0u);
        version_info* v = lp->base_version;
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->flags & VERSION_UNCHANGED, VERSION_UNCHANGED);
        EXPECT_EQ(v->pdg_node_count, 5u);                       // entry, 3 blocks, exit
        EXPECT_EQ(ids(v->exit_sources).size(), 3u);
        EXPECT_EQ(count_links(v->exit->preds, PDGL_EXIT), 3u);
        std::vector<u4> outside;
        for (pdg_link* l = v->exit->preds; l != nullptr; l = l->next)
            outside.push_back(l->outside->id);
        std::sort(outside.begin(), outside.end());
        EXPECT_EQ(outside, (std::vector<u4>{5, 6, 7}));
        pdg_node* header = v->block_to_node[2];
        ASSERT_NE(header, nullptr);
        ASSERT_NE(v->entry->succs, nullptr);
        EXPECT_EQ(v->entry->succs->target, header);
        EXPECT_EQ(v->rpo[0], v->entry);
        EXPECT_EQ(count_links(header->preds, PDGL_BACK), 1u);
        for (u4 b : {2u, 3u, 4u}) {
            EXPECT_TRUE(pdg_dominates(v, header, v->block_to_node[b])) << b;
            EXPECT_TRUE(pdg_post_dominates(v, v->exit, v->block_to_node[b])) << b;
        }
        EXPECT_EQ(v->block_to_node[3]->idom, header);
        EXPECT_FALSE(pdg_dominates(v, v->block_to_node[4], v->block_to_node[3]));
        // 3 runs only when 2 stays in the loop: control dependent on 2.
        bool dependent = false;
        for (pdg_link* l = header->cd_succs; l != nullptr; l = l->next)
            dependent |= l->target == v->block_to_node[3];
        EXPECT_TRUE(dependent);
        ASSERT_NE(v->intervals, nullptr);
        EXPECT_EQ(v->intervals->header, header);
        EXPECT_EQ(v->intervals->node_count, 3u);
        EXPECT_EQ(ids(v->intervals->exits).size(), 3u);
    });
}

// Two back edges to one header make one interval whose header is the loop
// header, with both latches; a nest makes an inner interval that its
// blocks name as their innermost and that is numbered after the loop's.
TEST_F(LoopPdg, IntervalsOfTwoLatchesAndOfANest)
{
    dftest::run([&](EE*) {
        graph g;
        // Header 2 -> 3 or 4, both jump back to 2; 3 may leave to 5.
        g.build(7, {{1}, {2}, {3, 4}, {2, 5}, {2}, {6}});
        lopt* lp = pdg_of(g, loop_of(g));
        version_info* v = lp->base_version;
        ASSERT_EQ(lp->flags & LOPT_LEAVE_ALONE, 0u);
        ASSERT_NE(v->intervals, nullptr);
        EXPECT_EQ(v->intervals->next, nullptr);
        EXPECT_EQ(v->intervals->header, v->block_to_node[2]);
        std::vector<u4> latches = ids(v->intervals->latches);
        std::sort(latches.begin(), latches.end());
        EXPECT_EQ(latches, (std::vector<u4>{3, 4}));

        graph n;
        // Outer header 2 -> inner header 3 <-> 4, 4 -> 5 -> 2 or out to 6.
        n.build(8, {{1}, {2}, {3}, {4}, {3, 5}, {2, 6}, {7}});
        lopt* nl = pdg_of(n, loop_of(n));
        version_info* nv = nl->base_version;
        ASSERT_EQ(nl->flags & LOPT_LEAVE_ALONE, 0u);
        pdg_itvl* outer = nv->intervals;
        ASSERT_NE(outer, nullptr);
        pdg_itvl* inner = outer->next;
        ASSERT_NE(inner, nullptr);
        EXPECT_EQ(outer->header, nv->block_to_node[2]);
        EXPECT_EQ(inner->header, nv->block_to_node[3]);
        EXPECT_LT(outer->seq, inner->seq);
        EXPECT_EQ(outer->node_count, 4u);
        EXPECT_EQ(inner->node_count, 2u);
        EXPECT_EQ(nv->block_to_node[4]->itvl, inner);
        EXPECT_EQ(nv->block_to_node[5]->itvl, outer);
        ASSERT_NE(inner->preds, nullptr);
        EXPECT_EQ(reinterpret_cast<pdg_itvl*>(inner->preds->item), outer);
    });
}

// A quadruple that must stand alone splits its block into up to three
// statements; the block's final branch is a statement of its own.  The
// DAG node carries the operands, the array mark and the value type.
TEST_F(LoopPdg, StatementsAndDagNodesFromQuadruples)
{
    dftest::run([&](EE*) {
        graph g;
        g.build(5, {{1}, {2}, {2, 3}, {4}});
        method_compile_context* m = &g.m;
        m->local_count = 4;
        put(g, 2, {quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 0), opnd(INT_IMM, 1), 2),
                   quad(m, OPC_NEW, 0, opnd(REF_LOCAL, 1), none(), none(), 0),
                   quad(m, OPC_LOP2, QOP_ADD, opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 2), 2),
                   quad(m, OPC_IALOAD, 0, opnd(INT_LOCAL, 0), opnd(REF_LOCAL, 1), opnd(INT_LOCAL, 0), 2),
                   quad(m, OPC_IFZ, QCC_NE, none(), opnd(INT_LOCAL, 0), none(), 1)});
        g.block(2)->catbl[3]->subcode = 3;          // element kind code 3: the first typed kind
        lopt* lp = pdg_of(g, loop_of(g));
        version_info* v = lp->base_version;
        pdg_node* x = v->block_to_node[2];
        std::vector<u4> sizes;
        std::vector<u1> first_ops;
        for (pdg_statement* s = x->statements; s != nullptr; s = s->next) {
            if (s->count == 1 && s->nodes[0]->opcode == DAGOP_SEFF)
                continue;       // the side-effect anchor
            EXPECT_EQ(s->node, x);
            sizes.push_back(s->count);
            first_ops.push_back(s->nodes[0]->opcode);
            for (u4 k = 0; k < s->count; k++)
                EXPECT_EQ(s->nodes[k]->statement, s);
        }
        EXPECT_EQ(sizes, (std::vector<u4>{1, 1, 2, 1}));
        EXPECT_EQ(first_ops, (std::vector<u1>{OPC_IOP2, OPC_NEW, OPC_LOP2, OPC_IFZ}));
        dag_node* add = x->statements->nodes[0];
        EXPECT_EQ(add->subopcode, QOP_ADD);
        EXPECT_EQ(add->arg_count, 2u);
        EXPECT_EQ(add->flags & DAGN_DEF_LOCAL, DAGN_DEF_LOCAL);
        EXPECT_EQ(add->args[1].operand.number, 1);
        dag_node* lop = x->statements->next->next->nodes[0];
        dag_node* load = x->statements->next->next->nodes[1];
        EXPECT_EQ(dag_node_type(lop), LTYPE_LONG);
        EXPECT_EQ(load->flags & DAGN_ARRAY, DAGN_ARRAY);
        EXPECT_EQ(dag_node_type(load), 1u);
        EXPECT_EQ(lp->flags & LOPT_ARRAY_ACCESS, LOPT_ARRAY_ACCESS);
        EXPECT_EQ(x->statements->next->nodes[0]->flags & DAGN_ALONE_OP, DAGN_ALONE_OP);
    });
}

// The value flow: a local assigned in the loop and live on entry gets one
// merge at the header with an operand per predecessor (the entry's from an
// external definition, the latch's across the back edge); a local only
// read is linked to an external definition; a long local is merged once,
// under its first number; a value live after the loop reaches an
// external-use node.
TEST_F(LoopPdg, MergesExternalDefinitionsAndUses)
{
    dftest::run([&](EE*) {
        graph g;
        // 1 -> header 2 -> 3 -> 2 or out to 4.
        g.build(6, {{1}, {2}, {3}, {2, 4}, {5}});
        method_compile_context* m = &g.m;
        m->local_count = 4;
        put(g, 2, {quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 1), 2)});
        m->max_stack = 2;
        put(g, 3, {quad(m, OPC_LOP2, QOP_ADD, opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 2), 2),
                   quad(m, OPC_IOP2, QOP_ADD, opnd(0x12, 0), opnd(0x12, 1), opnd(INT_IMM, 1), 2),
                   quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 1), 2)});
        // Locals 0..3 live into the loop; local 0 and the long live after it.
        live(g, 2, 0xF, 0xF);
        live(g, 3, 0xF, 0xD);
        lopt* lp = pdg_of(g, loop_of(g));
        ASSERT_EQ(lp->flags & LOPT_LEAVE_ALONE, 0u);
        version_info* v = lp->base_version;
        pdg_node* header = v->block_to_node[2];
        std::vector<dag_node*> merges = merges_of(header);
        ASSERT_EQ(merges.size(), 2u);                           // local 0 and the long 2/3
        dag_node* m0 = merges[0]->result->operand.number == 0 ? merges[0] : merges[1];
        dag_node* m2 = m0 == merges[0] ? merges[1] : merges[0];
        EXPECT_EQ(m2->result->operand.number, 2);
        EXPECT_EQ(dag_node_type(m2), LTYPE_LONG);
        ASSERT_EQ(m0->arg_count, 2u);                           // entry and latch
        u4 back = 0, external = 0;
        for (u4 i = 0; i < 2; i++) {
            dag_link* l = m0->args[i].links;
            ASSERT_NE(l, nullptr);
            back += (l->flags & DAGL_BACK) != 0;
            external += l->target->opcode == DAGOP_EXTDEF;
        }
        EXPECT_EQ(back, 1u);
        EXPECT_EQ(external, 1u);
        // The add reads the merge and the external definition of local 1.
        dag_node* add = nullptr;
        for (pdg_statement* s = header->statements; s != nullptr; s = s->next)
            if (s->nodes[0]->opcode == OPC_IOP2)
                add = s->nodes[0];
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(only_def(add->args[0]), m0);
        ASSERT_NE(only_def(add->args[1]), nullptr);
        EXPECT_EQ(only_def(add->args[1])->opcode, DAGOP_EXTDEF);
        EXPECT_EQ(only_def(add->args[1])->result->operand.number, 1);
        // A stack slot read before it is written comes from outside too.
        dag_node* slot_add = nullptr;
        for (pdg_statement* s = v->block_to_node[3]->statements; s != nullptr; s = s->next)
            for (u4 k = 0; k < s->count; k++)
                if (s->nodes[k]->opcode == OPC_IOP2)
                    slot_add = s->nodes[k];
        ASSERT_NE(slot_add, nullptr);
        EXPECT_EQ(slot_add->flags & DAGN_DEF_STACK, DAGN_DEF_STACK);
        dag_node* slot_def = only_def(slot_add->args[0]);
        ASSERT_NE(slot_def, nullptr);
        EXPECT_EQ(slot_def->opcode, DAGOP_EXTDEF);
        EXPECT_EQ(slot_def->flags & (DAGN_DEF_STACK | DAGN_DEF_LOCAL), DAGN_DEF_STACK);
        EXPECT_EQ(slot_def->result->operand.kind & QK_KIND_MASK, QK_ARGUMENT);
        EXPECT_EQ(slot_def->result->operand.number, 1);
        // Live after the loop: the add (local 0) and the long; not local 1.
        std::vector<u4> used_after;
        for (dag_node* u = v->extuses; u != nullptr; u = u->next) {
            EXPECT_EQ(u->opcode, DAGOP_EXTUSE);
            ASSERT_NE(only_def(u->args[0]), nullptr);
            used_after.push_back(u->args[0].operand.number);
        }
        EXPECT_EQ(used_after, (std::vector<u4>{0, 2}));
    });
}

// Two longs side by side, the lower one (0/1) written before it is read in
// a conditional block and dead where the paths join, the upper one (2/3)
// written there and live around the loop: the header and the join merge
// the upper long once, under its first number, and never the lower long's
// second word, which is not a variable of its own.  The join's merge takes
// the conditional store and the header's merge, and the add after the join
// reads it.
TEST_F(LoopPdg, AdjacentLongsMergeUnderTheirFirstWord)
{
    dftest::run([&](EE*) {
        graph g;
        // 1 -> header 2 -> (3) -> join 4 -> 2 or out to 5.
        g.build(7, {{1}, {2}, {3, 4}, {4}, {2, 5}, {6}});
        method_compile_context* m = &g.m;
        m->local_count = 6;
        put(g, 2, {quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, 4), opnd(INT_LOCAL, 5), 2)});
        quadruple* store = quad(m, OPC_LOP2, QOP_ADD, opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 0), 2);
        put(g, 3, {quad(m, OPC_LOP2, QOP_ADD, opnd(LONG_LOCAL, 0), opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 2), 2), store});
        put(g, 4, {quad(m, OPC_LOP2, QOP_ADD, opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 2), 2),
                   quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, 4), opnd(INT_LOCAL, 5), 2)});
        // The upper long and the two ints are live throughout; the lower
        // long only between its store and its read in block 3.
        for (u4 b : {2u, 3u, 4u})
            live(g, b, 0x3C, 0x3C);
        lopt* lp = pdg_of(g, loop_of(g));
        ASSERT_EQ(lp->flags & LOPT_LEAVE_ALONE, 0u);
        version_info* v = lp->base_version;
        std::vector<dag_node*> at_header = merges_of(v->block_to_node[2]);
        ASSERT_EQ(at_header.size(), 1u);
        EXPECT_EQ(at_header[0]->result->operand.number, 2);
        EXPECT_EQ(dag_node_type(at_header[0]), LTYPE_LONG);
        pdg_node* join = v->block_to_node[4];
        std::vector<dag_node*> at_join = merges_of(join);
        ASSERT_EQ(at_join.size(), 1u);
        dag_node* mg = at_join[0];
        EXPECT_EQ(mg->result->operand.number, 2);
        EXPECT_EQ(dag_node_type(mg), LTYPE_LONG);
        ASSERT_EQ(mg->arg_count, 2u);
        std::vector<dag_node*> inputs = {only_def(mg->args[0]), only_def(mg->args[1])};
        EXPECT_NE(std::find(inputs.begin(), inputs.end(), at_header[0]), inputs.end());
        bool from_store = false;
        for (dag_node* d : inputs)
            from_store |= d != nullptr && d->origin == store;
        EXPECT_TRUE(from_store);
        dag_node* add = nullptr;
        for (pdg_statement* s = join->statements; s != nullptr; s = s->next)
            for (u4 k = 0; k < s->count; k++)
                if (s->nodes[k]->opcode == OPC_LOP2)
                    add = s->nodes[k];
        ASSERT_NE(add, nullptr);
        EXPECT_EQ(only_def(add->args[0]), mg);
        EXPECT_EQ(only_def(add->args[1]), mg);
    });
}

// The copy made for versioning has the loop's blocks and quadruples, takes
// over the unchanged mark and hands back the base version as the fast one.
TEST_F(LoopPdg, NewVersionCopiesTheLoop)
{
    dftest::run([&](EE*) {
        graph g;
        g.build(7, {{1}, {2}, {3, 4}, {2, 5}, {2}, {6}}, 3);
        lopt* lp = pdg_of(g, loop_of(g));
        version_info* base = lp->base_version;
        version_info* fast = nullptr;
        version_info* copy = generate_new_version(base, &fast, lopt_work_pool(&g.m), lp);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(fast, base);
        EXPECT_EQ(base->flags & VERSION_UNCHANGED, 0u);
        EXPECT_EQ(copy->flags & VERSION_UNCHANGED, VERSION_UNCHANGED);
        EXPECT_EQ(lp->versions, base);
        EXPECT_EQ(base->next, copy);
        EXPECT_NE(copy->number, base->number);
        auto shape = [](version_info* v) {
            u4 blocks = 0, quads = 0;
            for (u4 i = 0; i < v->rpo_count; i++) {
                pdg_node* x = v->rpo[i];
                if (x->block == nullptr)
                    continue;
                blocks++;
                for (pdg_statement* s = x->statements; s != nullptr; s = s->next)
                    for (u4 k = 0; k < s->count; k++)
                        quads += s->nodes[k]->origin != nullptr;
            }
            return std::vector<u4>{blocks, quads, v->rpo_count, count_links(v->exit->preds, PDGL_EXIT)};
        };
        EXPECT_EQ(shape(copy), shape(base));
        EXPECT_EQ(shape(copy)[1], 9u);
        ASSERT_NE(copy->intervals, nullptr);
        EXPECT_EQ(copy->intervals->header, copy->block_to_node[2]);
        EXPECT_NE(copy->block_to_node[2], base->block_to_node[2]);
        for (u4 i = 0; i < copy->rpo_count; i++)
            for (pdg_statement* s = copy->rpo[i]->statements; s != nullptr; s = s->next)
                for (u4 k = 0; k < s->count; k++)
                    EXPECT_EQ(s->nodes[k]->args == nullptr || s->nodes[k]->args[0].links == nullptr, true);
    });
}

// A loop that reshaping gave an entry and an exit pad: the pads are blocks
// of the level but not of the cycle, and the loop is still a proper loop
// (it once came out flagged as not proper, so no reshaped loop was ever
// optimized).  The entry node leads to the entry pad, the interval's header
// is the old header, and the exit pad is where the loop is left.
TEST_F(LoopPdg, ReshapedLoopWithPads)
{
    dftest::run([&](EE*) {
        graph g;
        // Do-while: 1 -> 2 -> 3, 3 branches back to 2 or falls out to 4.
        g.build(6, {{1}, {2}, {3}, {4, 2}, {5}});
        g.set_quads(3, {OPC_IFZ});
        g.block(3)->catbl[0]->op = QCC_GE;
        g.block(3)->catbl[0]->target = 2;
        ASSERT_EQ(generate_dfs_list_traditional(&g.m), 1);
        u4 saved = compile_option_flag;
        compile_option_flag = saved & ~OPT1_NDUPLPCNTR;
        int result = construct_loops(&g.m);
        compile_option_flag = saved;
        ASSERT_EQ(result, 0);
        ASSERT_EQ(g.m.loop_count, 1u);
        loop_table_record* loop = mcc_loop(&g.m, 0);
        ASSERT_GE(loop->body->block_count, 4u);              // two pads joined the level
        lopt* lp = pdg_of(g, loop);
        EXPECT_EQ(lp->flags & LOPT_LEAVE_ALONE, 0u);
        version_info* v = lp->base_version;
        ASSERT_NE(v->entry->succs, nullptr);
        pdg_node* pad = v->entry->succs->target;
        ASSERT_NE(pad->block, nullptr);
        EXPECT_EQ(pad->block->id, loop->body->entry_id);
        EXPECT_EQ(pad->block->succ_count, 1u);
        ASSERT_NE(v->intervals, nullptr);
        pdg_node* header = v->intervals->header;
        EXPECT_NE(header, pad);
        EXPECT_EQ(pad->succs->target, header);
        EXPECT_EQ(v->intervals->node_count, 2u);
        ASSERT_EQ(ids(v->exit_sources).size(), 1u);
        pdg_node* exit_pad = v->exit_sources->item;
        EXPECT_EQ(exit_pad->block->succ_count, 1u);
        EXPECT_NE(exit_pad->itvl, v->intervals);
    });
}

// A copy of the loop's interval (as peeling makes it): the control flow
// among the copies keeps its branch numbers, the back edge into the copied
// head is dropped without a second copy and comes from the second copy's
// latch with one; values made inside the interval are read from their
// copies, values from outside the loop from the external definition.
TEST_F(LoopPdg, IntervalCopyLinks)
{
    dftest::run([&](EE*) {
        graph g;
        g.build(6, {{1}, {2}, {3}, {2, 4}, {5}});
        method_compile_context* m = &g.m;
        m->local_count = 2;
        put(g, 2, {quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 1), 2)});
        put(g, 3, {quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 1), 2)});
        live(g, 2, 0x3, 0x3);
        live(g, 3, 0x3, 0x1);
        lopt* lp = pdg_of(g, loop_of(g));
        version_info* v = lp->base_version;
        pdg_itvl* it = v->intervals;
        ASSERT_NE(it, nullptr);
        u4 old_nodes = v->pdg_node_count, old_dag = v->dag_node_count;
        std::vector<pdg_node*> map(old_nodes, nullptr);
        std::vector<dag_node*> dmap(old_dag, nullptr);
        for (u4 j = 0; j < it->node_count; j++) {
            pdg_node* x = it->nodes[j];
            pdg_node* c = duplicate_pdg_node(v, m, x);
            ASSERT_NE(c, nullptr);
            map[x->id] = c;
            for (pdg_statement *s = x->statements, *t = c->statements; s != nullptr; s = s->next, t = t->next)
                for (u4 k = 0; k < s->count; k++)
                    dmap[s->nodes[k]->number] = t->nodes[k];
        }
        pdg_node* head = map[v->block_to_node[2]->id];
        pdg_node* tail = map[v->block_to_node[3]->id];
        ASSERT_EQ(replicate_interval_scc_pdg_link(v, m, it, map.data(), nullptr), 1);
        EXPECT_EQ(head->preds, nullptr);
        ASSERT_NE(tail->preds, nullptr);
        EXPECT_EQ(tail->preds->target, head);
        EXPECT_EQ(tail->preds->number, 0);
        EXPECT_EQ(count_links(head->succs, 0), 1u);
        ASSERT_EQ(replicate_interval_scc_pdg_link(v, m, it, map.data(), map.data()), 1);
        ASSERT_NE(head->preds, nullptr);
        EXPECT_EQ(head->preds->target, tail);
        EXPECT_EQ(head->preds->flags, 0);

        ASSERT_EQ(replicate_interval_scc_dag_link(v, m, it, dmap.data(), nullptr, 0), 1);
        dag_node* add = nullptr;
        dag_node* cmp = nullptr;
        for (pdg_statement* s = head->statements; s != nullptr; s = s->next)
            if (s->nodes[0]->opcode == OPC_IOP2)
                add = s->nodes[0];
        for (pdg_statement* s = tail->statements; s != nullptr; s = s->next)
            if (s->nodes[0]->opcode == OPC_IFCMP)
                cmp = s->nodes[0];
        ASSERT_NE(add, nullptr);
        ASSERT_NE(cmp, nullptr);
        EXPECT_EQ(only_def(cmp->args[0]), add);
        ASSERT_NE(only_def(cmp->args[1]), nullptr);
        EXPECT_EQ(only_def(cmp->args[1])->opcode, DAGOP_EXTDEF);
        EXPECT_EQ(cmp->args[1].links->flags & DAGL_EXTERNAL, DAGL_EXTERNAL);
        ASSERT_NE(only_def(add->args[1]), nullptr);
        EXPECT_EQ(only_def(add->args[1])->opcode, DAGOP_EXTDEF);
    });
}
