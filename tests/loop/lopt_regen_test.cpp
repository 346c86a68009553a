// Splicing regenerated loop versions into the method: the branch at the end
// of a block follows its successors, and switching from the old loop to the
// new blocks leaves no live edge into the old loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dataflow/dataflow.h"
#include "dataflow/df_records.h"
#include "df_graph.h"
#include "df_vm_env.h"
#include "loop/loop.h"
#include "frontend/qgen.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_version.h"
#include "loop_quads.h"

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

// Quadruple -> DAG node -> quadruple must give back the same quadruple
// (renaming aside): a lost word (the source pc, a field or call reference,
// a 32-bit constant, a fixed operand-list assignment) miscompiles the loop
// silently.  The block keeps only real nodes; a node of anchors and merges
// alone still gets its no-operation.
TEST_F(LoopRegen, QuadruplesSurviveTheDagAndComeBackInPlacedOrder)
{
    using namespace looptest;
    graph g;
    g.build(3, {{1}, {2}});
    method_compile_context* m = &g.m;
    version_info v = {};
    ASSERT_EQ(allocate_dag_node_pool(&v, m, 16), 1);
    ASSERT_EQ(allocate_dag_arg_pool(&v, m, 64), 1);

    quadruple* add = quad(m, OPC_IOP2, 1, opnd(INT_LOCAL, 5), opnd(INT_LOCAL, 1), opnd(INT_IMM, 7), 2);
    add->src2.value = 1234;                 // source pc
    quadruple* big = quad(m, OPC_IMOVE, 0, opnd(INT_LOCAL, 6), opnd(INT_CONST, 0), none(), 1);
    big->value = 0x12345678;
    big->flags_a = QA_CONSTANT;
    quadruple* field = quad(m, OPC_AGETFIELD, 0, opnd(REF_LOCAL, 7), opnd(REF_LOCAL, 2), none(), 1);
    field->aux = 0xABCD;
    field->value = 0x4242;
    quadruple* call = quad(m, OPC_ICALL, 3, opnd(INT_LOCAL, 8), none(), none(), 0);
    operand_list(m, call, {{INT_LOCAL, 5}, {INT_LOCAL, 6}, {REF_LOCAL, 7}});
    quad_list_head(call)->extra = 3;
    quad_list_head(call)->kind |= QL_FIXED;
    call->target = 0x5150;
    quadruple* branch = quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, 5), opnd(INT_LOCAL, 8), 2);
    branch->target = 2;
    std::vector<quadruple*> quads = {add, big, field, call, branch};

    pdg_statement st = {};
    pdg_node p = {};
    p.statements = &st;
    p.flags = PDGN_RARE;
    p.block_attr = 0x00030004;
    std::vector<dag_node*> placed;
    dag_node anchor = {}, merge = {};
    anchor.opcode = DAGOP_SEFF;
    merge.opcode = DAGOP_MERGE;
    placed.push_back(&merge);
    for (quadruple* q : quads) {
        dag_node* n = generate_dag_node_from_cattr(q, &v, m, nullptr);
        ASSERT_NE(n, nullptr);
        placed.push_back(n);
    }
    placed.push_back(&anchor);
    st.nodes = placed.data();
    st.count = static_cast<u4>(placed.size());

    bbattr* b = generate_bbattr_from_pdg_node(&p, m);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->word_104, 0x00030004u);
    EXPECT_TRUE(b->flags2 & 0x40) << "the rare-path mark comes back";
    ASSERT_EQ(generate_code_into_bbattr(b, &p, nullptr, &v, m), 1);
    ASSERT_EQ(b->quad_count, quads.size());
    for (size_t k = 0; k < quads.size(); k++) {
        const quadruple* a = quads[k];
        const quadruple* c = b->catbl[k];
        EXPECT_NE(a, c) << "fresh quadruples";
        if ((a->opcount & QC_SRC_MASK) == QC_SRC_LIST) {
            quadruple x = *a, y = *c;
            memset(&x.src1, 0, sizeof x.src1);
            memset(&y.src1, 0, sizeof y.src1);
            EXPECT_EQ(memcmp(&x, &y, sizeof x), 0) << "quadruple " << k;
            quad_operand_list_entry* e = quad_list_head(a);
            quad_operand_list_entry* f = quad_list_head(c);
            for (; e != nullptr && f != nullptr; e = e->next, f = f->next) {
                EXPECT_EQ(e->kind, f->kind);
                EXPECT_EQ(e->number, f->number);
                EXPECT_EQ(e->extra, f->extra);
            }
            EXPECT_EQ(e, nullptr);
            EXPECT_EQ(f, nullptr);
        } else {
            EXPECT_EQ(memcmp(a, c, sizeof *a), 0) << "quadruple " << k;
        }
    }

    // Anchors and merges alone: one no-operation.
    pdg_statement empty = {};
    dag_node* only[] = {&merge, &anchor};
    empty.nodes = only;
    empty.count = 2;
    pdg_node q = {};
    q.statements = &empty;
    bbattr* nop = generate_bbattr_from_pdg_node(&q, m);
    ASSERT_EQ(generate_code_into_bbattr(nop, &q, nullptr, &v, m), 1);
    ASSERT_EQ(nop->quad_count, 1u);
    EXPECT_EQ(nop->catbl[0]->opcode, OPC_OTHER);
}

// Splicing a loop's versions: block 1 enters the loop 2 -> 3 -> 2 that
// leaves from 3 to the terminal 4.  Each version is the two-node cycle of
// that loop, regenerated.  Without a test only the fast version replaces the
// loop and keeps its number; with a test the fallback keeps the number, the
// fast version takes a new one, block 1 enters the test block, the test
// falls through into the fast version and branches to the fallback.  Every
// jump to the terminal still reaches it after the terminal moved up.  In a
// collapsed region the region lists every new block, and only the test
// block takes the region's mark: a version's blocks marked as the region's
// read as straight-line code, and the loop ran once per trip of the region.
TEST_F(LoopRegen, VersionsReplaceTheLoop)
{
    struct row {
        bool with_test;
        bool in_region;
        u4 new_blocks;          // test block + version blocks
        u4 loops;
    };
    const row rows[] = {{false, false, 2, 1}, {true, false, 5, 2}, {false, true, 2, 1}, {true, true, 5, 2}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.with_test ? "with a test" : "no test");
        SCOPED_TRACE(r.in_region ? "in a region" : "outermost");
        graph g;
        g.build(5, {{1}, {2}, {3}, {4, 2}});
        method_compile_context* m = &g.m;
        g.set_quads(3, {OPC_OTHER, OPC_IFZ});
        g.block(3)->catbl[1]->target = 2;
        g.block(4)->pred_count = 1;
        g.block(4)->succ = static_cast<u4*>(jit_wmem_alloc(m->pool1, sizeof(u4)));
        g.block(4)->succ[0] = 3;
        ASSERT_EQ(generate_dfs_list_traditional(m), 1);
        ASSERT_EQ(construct_loop_structure(m), 1);
        ASSERT_EQ(m->loop_count, 1u);
        loop_table_record* old = mcc_loop(m, 0);
        bbattr* terminal = g.block(4);
        loop_table_record region = {};
        loopattribute region_body = {};
        bbattr* region_blocks[] = {g.block(1)};
        if (r.in_region) {
            region.flags = LOOP_INVALID;
            region_body.blocks = region_blocks;
            region_body.block_count = region_body.capacity = 1;
            region.body = &region_body;
            old->enclosing = &region;
        }

        lopt l = {};
        mlopt ms = {};
        l.context = m;
        l.loop = old;
        l.method_state = &ms;
        version_info* versions[2] = {};
        for (int k = 0; k < 2; k++) {
            version_info* v = create_version_info(m);
            ASSERT_NE(v, nullptr);
            v->flags = k == 1 ? VERSION_UNCHANGED : 0;      // fast first, then the fallback
            ASSERT_EQ(allocate_pdg_node_pool(v, m, 8), 1);
            ASSERT_EQ(allocate_pdg_link_pool(v, m, 16), 1);
            ASSERT_EQ(allocate_dag_node_pool(v, m, 4), 1);
            ASSERT_EQ(allocate_dag_arg_pool(v, m, 8), 1);
            pdg_node* entry = create_pdg_node(v, m);
            pdg_node* h = create_pdg_node(v, m);
            pdg_node* latch = create_pdg_node(v, m);
            pdg_node* exit = create_pdg_node(v, m);
            h->block = g.block(2);
            latch->block = g.block(3);
            // The latch ends in the loop's branch back to the header.
            static dag_node* branch[2];
            static pdg_statement st[2];
            branch[k] = generate_dag_node_from_cattr(g.block(3)->catbl[1], v, m, nullptr);
            ASSERT_NE(branch[k], nullptr);
            st[k] = pdg_statement{};
            st[k].nodes = &branch[k];
            st[k].count = 1;
            latch->statements = &st[k];
            v->entry = entry;
            v->exit = exit;
            ASSERT_EQ(connect_cfg_link(v, m, entry, h, 0, 0), 1);
            ASSERT_EQ(connect_cfg_link(v, m, h, latch, 0, 0), 1);
            ASSERT_EQ(connect_cfg_exit_link(v, m, latch, terminal, 0, exit), 1);
            ASSERT_EQ(connect_cfg_link(v, m, latch, h, 1, 1), 1);
            static pdg_node* rpo[2][4];
            rpo[k][0] = entry, rpo[k][1] = h, rpo[k][2] = latch, rpo[k][3] = exit;
            v->rpo = rpo[k];
            v->rpo_count = 4;
            auto* it = create_pdg_itvl(v, m);
            static pdg_node* members[2][2];
            members[k][0] = h, members[k][1] = latch;
            it->nodes = members[k];
            it->node_count = 2;
            it->header = h;
            v->intervals = it;
            l.versions = concat_version_info(l.versions, v);
            versions[k] = v;
        }
        ASSERT_EQ(generate_trivial_versioning_test(versions[0], versions[1], &l), 1);
        if (r.with_test) {
            l.first_test->flags = VTEST_BASE_NULL;
            l.first_test->local = 1;
        }
        for (version_info* v : versions)
            if (!(v->flags & VERSION_UNCHANGED) || r.with_test) {
                ASSERT_EQ(generate_versioned_loop_body(v, old, m), 1);
            }
        ASSERT_EQ(replace_this_loop_in_method(&l), 1);
        ASSERT_FALSE(l.flags & LOPT_UNCHANGED);

        EXPECT_EQ(m->bb_count, 5 + r.new_blocks);
        EXPECT_EQ(m->loop_count, r.loops);
        EXPECT_EQ(m->bb_table[m->bb_count - 1], terminal);
        EXPECT_EQ(terminal->id, m->bb_count - 1);
        EXPECT_TRUE(g.block(2)->flags & BB_DEAD);
        EXPECT_TRUE(g.block(3)->flags & BB_DEAD);
        EXPECT_EQ(g.block(1)->succ[0], 4u) << "block 1 enters the first new block";

        version_info* fast = versions[0];
        version_info* fallback = versions[1];
        bbattr* fast_header = fast->new_blocks[0];
        EXPECT_EQ(fast_header->id, r.with_test ? 5u : 4u);
        if (r.with_test) {
            bbattr* test = m->bb_table[4];
            ASSERT_EQ(test->succ_count, 2u);
            EXPECT_EQ(test->succ[0], fast_header->id) << "the test falls through into the fast version";
            EXPECT_EQ(test->succ[1], fallback->new_blocks[0]->id);
            EXPECT_EQ(test->catbl[test->quad_count - 1]->target, fallback->new_blocks[0]->id);
            EXPECT_EQ(fallback->new_loop->id, old->id) << "the fallback keeps the loop's number";
            EXPECT_EQ(fast->new_loop->id, 1u);
            EXPECT_TRUE(fallback->new_blocks[0]->flags2 & BB2_LOOP_FALLBACK);
            EXPECT_EQ(mcc_loop(m, 1), fast->new_loop);
        } else {
            EXPECT_EQ(fast->new_loop->id, old->id);
        }
        EXPECT_EQ(mcc_loop(m, 0), r.with_test ? fallback->new_loop : fast->new_loop);

        std::vector<u4> to_terminal(terminal->succ, terminal->succ + terminal->pred_count);
        for (version_info* v : versions) {
            if (v->new_loop == nullptr)
                continue;
            bbattr* latch = v->new_blocks[1];
            ASSERT_EQ(latch->succ_count, 2u);
            EXPECT_EQ(latch->succ[0], terminal->id) << "the exit still reaches the terminal";
            EXPECT_EQ(latch->succ[1], v->new_blocks[0]->id);
            EXPECT_EQ(latch->catbl[latch->quad_count - 1]->target, v->new_blocks[0]->id)
                << "the back branch follows its successor";
            EXPECT_NE(std::find(to_terminal.begin(), to_terminal.end(), latch->id), to_terminal.end());
            loopattribute* body = v->new_loop->body;
            EXPECT_EQ(body->entry_id, v->new_blocks[0]->id);
            EXPECT_EQ(body->block_count, 2u);
            ASSERT_EQ(body->exit_count, 1);
            EXPECT_EQ(body->exits[0], latch->id);
            EXPECT_EQ(v->new_blocks[0]->loop_index, static_cast<int16_t>(v->new_loop->id));
            for (u4 i = 0; i < v->new_block_count; i++)
                EXPECT_FALSE(v->new_blocks[i]->flags & BB_LOOP_INVALID) << "a version's block stays its loop's";
        }
        if (r.in_region) {
            ASSERT_EQ(region_body.block_count, 1 + r.new_blocks);
            for (u4 i = 0; i < r.new_blocks; i++)
                EXPECT_EQ(region_body.blocks[1 + i], m->bb_table[4 + i]) << "the region lists every new block";
            if (r.with_test) {
                EXPECT_TRUE(m->bb_table[4]->flags & BB_LOOP_INVALID) << "the test block is the region's";
            }
        }
        EXPECT_EQ(std::count(to_terminal.begin(), to_terminal.end(), 3u), 0) << "the dead exit left the list";
        ASSERT_NE(mcc_cins_list(m), nullptr);
        EXPECT_EQ(mcc_cins_list(m)->first, 4);
        EXPECT_EQ(mcc_cins_list(m)->last, static_cast<s4>(3 + r.new_blocks));
    }
}

} // namespace

// The versioning tests run before a version's entry pad.  A pad that wrote
// a local the tests read would give them a value the loop never sees (the
// fast version could index out of bounds); a pad that calls or stores could
// change what the tests loaded; a pad reading a local of the method that a
// test overwrote would see the test's value.  The tests here read the array
// local 1 and the bound local 2, use the temporary 11 of the loop, and
// reload the static held in local 4.  The fast version's own reload of that
// static is deleted (it indexes the array the tests checked); the
// fallback's stays.
TEST_F(LoopRegen, TestsMayPrecedeOnlyAPadThatComputesWhatTheyDoNotRead)
{
    using namespace looptest;
    constexpr u4 STATIC_AUX = 0x77, STATIC_WORD = 0x1234;
    struct row {
        const char* what;
        u1 opcode;
        quad_operand result, src1;
        u2 sources;
        u2 subcode;
        int ok;
    };
    const row rows[] = {
        {"a field load into a local of its own", OPC_AGETFIELD, opnd(REF_LOCAL, 5), opnd(REF_LOCAL, 0), 1, 0, 1},
        {"a move into the bound", OPC_IMOVE, opnd(INT_LOCAL, 2), opnd(INT_LOCAL, 3), 1, 0, 0},
        {"a long into the words 0 and 1", OPC_LGETFIELD, opnd(LONG_LOCAL, 0), opnd(REF_LOCAL, 6), 1, 0, 0},
        {"a read of the tests' temporary", OPC_IMOVE, opnd(INT_LOCAL, 7), opnd(INT_LOCAL, 11), 1, 0, 1},
        {"a read of the reloaded static's local", OPC_IMOVE, opnd(INT_LOCAL, 7), opnd(REF_LOCAL, 4), 1, 0, 0},
        {"a call", OPC_ICALL, opnd(INT_LOCAL, 7), none(), 0, 0, 0},
        {"a field store", OPC_IPUTFIELD, none(), opnd(REF_LOCAL, 0), 1, 0, 0},
        {"an unresolved field load", OPC_IGETFIELD, opnd(INT_LOCAL, 5), opnd(REF_LOCAL, 0), 1, QS_UNRESOLVED, 0},
        {"the static's own reload", OPC_AGETSTATIC, opnd(REF_LOCAL, 4), none(), 0, 0, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        graph g;
        g.build(3, {{1}, {2}});
        method_compile_context* m = &g.m;
        m->local_count = 10;
        lopt l = {};
        mlopt ms = {};
        l.context = m;
        l.method_state = &ms;
        l.added_local_words = 4;

        quadruple* reload = quad(m, OPC_AGETSTATIC, 0, opnd(REF_LOCAL, 4), none(), none(), 0);
        reload->aux = STATIC_AUX;
        reload->value = STATIC_WORD;
        quadruple* tests[] = {
            reload,
            quad(m, OPC_IFNULL, 2, none(), opnd(REF_LOCAL, 4), none(), 1),
            quad(m, OPC_ARRAYLENGTH, 0, opnd(INT_LOCAL, 11), opnd(REF_LOCAL, 1), none(), 1),
            quad(m, OPC_IFCMP, QCC_LE, none(), opnd(INT_LOCAL, 11), opnd(INT_LOCAL, 2), 2),
        };
        bbattr test_block = {};
        test_block.catbl = tests;
        test_block.quad_count = 4;
        bbattr* blocks[] = {&test_block};
        versioning_test t = {};
        t.flags = VTEST_INDEX;
        t.block_count = 1;
        t.blocks = blocks;
        l.first_test = &t;

        quadruple* pad_quads[2][1];
        bbattr pads[2] = {};
        loopattribute attrs[2] = {};
        loopattribute* levels[2];
        loop_table_record recs[2] = {};
        version_info versions[2] = {};
        for (int k = 0; k < 2; k++) {
            quadruple* q = quad(m, r.opcode, 0, r.result, r.src1, none(), r.sources);
            q->subcode = r.subcode;
            if (r.opcode == OPC_AGETSTATIC) {
                q->aux = STATIC_AUX;
                q->value = STATIC_WORD;
            }
            pad_quads[k][0] = q;
            pads[k].catbl = pad_quads[k];
            pads[k].quad_count = 1;
            attrs[k].entry_successor = &pads[k];
            levels[k] = &attrs[k];
            recs[k].depth = 1;
            recs[k].levels = &levels[k];
            versions[k].new_loop = &recs[k];
            versions[k].flags = VERSION_PAD_BLOCK | (k == 1 ? VERSION_UNCHANGED : 0);
            l.versions = concat_version_info(l.versions, &versions[k]);
        }
        int ok = -1;
        ASSERT_EQ(tests_may_precede_pads(&l, &ok), 1);
        EXPECT_EQ(ok, r.ok);
        if (r.opcode == OPC_AGETSTATIC) {
            EXPECT_TRUE(pad_quads[0][0]->opcount & QC_DELETED) << "the fast version indexes what the tests checked";
            EXPECT_FALSE(pad_quads[1][0]->opcount & QC_DELETED) << "the fallback loads the static itself";
        }
    }
}
