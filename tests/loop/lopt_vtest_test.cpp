// Versioning tests and the DAG edits that feed them, on hand-made DAGs: a
// fact must be shared with an equal fact already on the version's chain (a
// duplicated test costs every loop entry; a lost one lets the fast version
// run unchecked), the chain must keep its links (the blocks are wired from
// them), and taking a check out of the side-effect order must keep every
// order it implied between its neighbours.
#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <set>

#include "df_vm_env.h"
#include "base/compile_context.h"
#include "driver/driver.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

class VersioningTest : public testing::Test {
protected:
    method_compile_context m = {};
    mlopt ms = {};
    lopt l = {};
    version_info fast = {}, fallback = {};
    work_pool* pool = nullptr;
    std::deque<dag_node> nodes;
    std::deque<dag_arg> args;

    void SetUp() override
    {
        DF_REQUIRE_BOOT();
        m.pool1 = jit_wmem_init(0);
        m.pool2 = jit_wmem_init(0);
        m.local_count = 10;
        pool = lopt_work_pool(&m);
        l.context = &m;
        l.method_state = &ms;
        l.side_effects = create_hash_table(5, pool);
        fast.owner = fallback.owner = &l;
        fast.dnf_terms = create_hash_table(7, pool);
        fast.dnf_exps = create_hash_table(7, pool);
        fast.dnf_memo = create_hash_table(7, pool);
        ASSERT_EQ(generate_trivial_versioning_test(&fast, &fallback, &l), 1);
    }
    void TearDown() override
    {
        jit_wmem_free(m.pool1);
        jit_wmem_free(m.pool2);
    }

    dag_node* node(u1 opcode, u2 local = 0)
    {
        dag_node& n = nodes.emplace_back();
        memset(&n, 0, sizeof n);
        n.opcode = opcode;
        n.number = static_cast<u4>(nodes.size());
        dag_arg& r = args.emplace_back();
        memset(&r, 0, sizeof r);
        r.operand.kind = 0x21;
        r.operand.number = local;
        n.result = &r;
        return &n;
    }
    // The variable term of a local defined before the loop.
    dnf_term* outside(u2 local) { return intern_dnf_term_by_def(node(DAGOP_EXTDEF, local), local, &fast, pool); }
    dnf_expression* constant(s4 c) { return intern_dnf_expression_from_constant(c, &fast, pool); }
    dnf_expression* var_plus(dnf_term* t, s4 c)
    {
        dnf_expression* e = intern_dnf_expression_from_term(t, 0, &fast, pool);
        return c == 0 ? e : add_dnf_expression(e, constant(c), &fast, pool);
    }
    index_test_list* range(dnf_expression* lo, dnf_expression* hi)
    {
        index_test_list* e = create_index_test_list(pool);
        e->minimum = lo;
        e->maximum = hi;
        return e;
    }
    u4 test_count() const
    {
        u4 n = 0;
        for (versioning_test* t = l.tests; t != nullptr; t = t->next_in_list)
            n++;
        return n;
    }
    static u4 entries(const versioning_test* t)
    {
        u4 n = 0;
        for (index_test_list* e = t->index_list; e != nullptr; e = e->next)
            n++;
        return n;
    }
};

// The first fact fills the trivial test; the next fact of another kind opens
// a new test at the end of the chain, which alone keeps the success version.
TEST_F(VersioningTest, FactsFillTheTrivialTestThenExtendTheChain)
{
    versioning_test* first = l.first_test;
    EXPECT_EQ(lopt_versioning_test_kind(first), 0u);
    EXPECT_EQ(first->success_version, &fast);
    EXPECT_EQ(first->failure_version, &fallback);

    dnf_term* a = outside(3);
    u4 local = 0;
    ASSERT_EQ(append_base_null_test_to_versioning_test(a, &local, &fast, pool, &l), 1);
    EXPECT_EQ(local, 3u);
    EXPECT_EQ(vtest_kind(first), VTEST_BASE_NULL);
    EXPECT_EQ(test_count(), 1u);

    ASSERT_EQ(append_index_test_to_versioning_test(range(constant(0), var_plus(outside(4), -1)), 3, &fast, pool, &l), 1);
    ASSERT_EQ(test_count(), 2u);
    versioning_test* second = first->next_test;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(vtest_kind(second), VTEST_INDEX);
    EXPECT_EQ(second->local, 3u);
    EXPECT_EQ(first->success_version, nullptr);
    EXPECT_EQ(second->success_version, &fast);
    EXPECT_EQ(second->failure_version, &fallback);
    EXPECT_EQ(second->previous_test, first);
    EXPECT_EQ(fast.current_test, second);
    EXPECT_NE(first->number, second->number);

    // The same base again is the same test and the same local.
    local = 0;
    ASSERT_EQ(append_base_null_test_to_versioning_test(a, &local, &fast, pool, &l), 1);
    EXPECT_EQ(local, 3u);
    EXPECT_EQ(test_count(), 2u);
}

// a[i] and a[i+1]: one test on a with two ranges; a[0] and a[5]: one range
// widened to 5; a range already tested adds nothing.
TEST_F(VersioningTest, IndexRangesOfOneArrayShareOneTest)
{
    dnf_term* n = outside(4);
    struct step {
        dnf_expression* lo;
        dnf_expression* hi;
        u4 entries;     // of the test on the array afterwards
    };
    const step steps[] = {
        {constant(0), var_plus(n, -1), 1},
        {constant(1), var_plus(n, 0), 2},
        {constant(0), var_plus(n, -1), 2},
        {constant(2), constant(2), 3},
        {constant(2), constant(5), 3},
        {constant(2), constant(4), 3},
    };
    for (const step& s : steps) {
        ASSERT_EQ(append_index_test_to_versioning_test(range(s.lo, s.hi), 7, &fast, pool, &l), 1);
        EXPECT_EQ(test_count(), 1u);
        EXPECT_EQ(entries(l.first_test), s.entries);
    }
    index_test_list* widened = l.first_test->index_list->next->next;
    s4 hi = 0;
    ASSERT_TRUE(dnf_exp_constant_value(widened->maximum, &hi));
    EXPECT_EQ(hi, 5) << "a[2] and a[5] need the length to exceed 5; a[4] must not narrow it";

    // Another array gets its own test.
    ASSERT_EQ(append_index_test_to_versioning_test(range(constant(0), constant(0)), 8, &fast, pool, &l), 1);
    EXPECT_EQ(test_count(), 2u);
}

// Equal cached values share one cache local; a loop that stores into
// arrays of references caches nothing.
TEST_F(VersioningTest, CachedValuesShareTheirLocal)
{
    index_cache_list* e = nullptr;
    ASSERT_EQ(is_invariant_array_index(constant(2), &e, &fast, pool, &l), 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(icache_kind(e), ICACHE_CONST_INDEX);
    u4 c1 = 0, c2 = 0, c3 = 0;
    ASSERT_EQ(append_array_null_test_to_versioning_test(e, 3, &c1, &fast, pool, &l), 1);
    index_cache_list* again = nullptr;
    ASSERT_EQ(is_invariant_array_index(constant(2), &again, &fast, pool, &l), 1);
    ASSERT_EQ(append_array_null_test_to_versioning_test(again, 3, &c2, &fast, pool, &l), 1);
    EXPECT_EQ(c1, c2);
    EXPECT_GE(c1, 10u) << "a new local above the method's own";

    index_cache_list* other = nullptr;
    ASSERT_EQ(is_invariant_array_index(var_plus(outside(5), 0), &other, &fast, pool, &l), 1);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(icache_kind(other), ICACHE_INVARIANT_INDEX);
    EXPECT_EQ(other->value, 5u);
    ASSERT_EQ(append_array_null_test_to_versioning_test(other, 3, &c3, &fast, pool, &l), 1);
    EXPECT_NE(c3, c1);
    EXPECT_EQ(test_count(), 1u);

    dag_node* store = node(OPC_AASTORE);
    auto* entry = static_cast<dag_list*>(jit_wmem_alloc(pool, sizeof(dag_list)));
    entry->item = store;
    entry->next = nullptr;
    l.side_effects->buckets[1] = entry;
    EXPECT_EQ(does_contain_aastore(&l), 1);
    index_cache_list* none = e;
    ASSERT_EQ(is_invariant_array_index(constant(2), &none, &fast, pool, &l), 1);
    EXPECT_EQ(none, nullptr);
}

// A constant index bounds itself; an index computed inside the loop has no
// bound and so no test.
TEST_F(VersioningTest, OnlyIndexesBoundedBeforeTheLoopGetARange)
{
    index_test_list* e = nullptr;
    ASSERT_EQ(is_bounded_array_index(constant(6), &e, &fast, pool, &l), 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->constant_index, 6);
    EXPECT_EQ(e->maximum, e->minimum);

    dnf_expression* n1 = var_plus(outside(4), -1);
    ASSERT_EQ(is_bounded_array_index(n1, &e, &fast, pool, &l), 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->maximum, n1);
    EXPECT_EQ(e->minimum, n1);

    dag_node* loaded = node(OPC_IALOAD, 6);
    dnf_expression* inside = intern_dnf_expression_from_def(loaded, &fast, pool);
    ASSERT_EQ(is_bounded_array_index(inside, &e, &fast, pool, &l), 1);
    EXPECT_EQ(e, nullptr);
}

class DagEdit : public VersioningTest {
protected:
    // Orders a before b in the side-effect order.
    void order(dag_node* a, dag_node* b, u2 flags = 0)
    {
        ASSERT_EQ(connect_seff_dag_link(&fast, &m, a, b, flags), 1);
    }
    static std::set<dag_node*> succs(const dag_node* n)
    {
        std::set<dag_node*> s;
        for (dag_link* l = n->seff_succs; l != nullptr; l = l->next)
            s.insert(l->target);
        return s;
    }
    static std::set<dag_node*> preds(const dag_node* n)
    {
        std::set<dag_node*> s;
        for (dag_link* l = n->seff_preds; l != nullptr; l = l->next)
            s.insert(l->target);
        return s;
    }
};

// p1, p2 -> check -> s1, s2: without the check every p still precedes every
// s, across the back edge when either removed link crossed it, and nothing
// points at the check any more.
TEST_F(DagEdit, ShorteningKeepsTheOrderAroundTheNode)
{
    dag_node* p1 = node(OPC_IASTORE);
    dag_node* p2 = node(OPC_IASTORE);
    dag_node* check = node(OPC_SIZECHECK);
    dag_node* s1 = node(OPC_IASTORE);
    dag_node* s2 = node(OPC_IASTORE);
    order(p1, check);
    order(p2, check, DAGL_BACK);
    order(check, s1);
    order(check, s2);
    order(p1, s1);      // already ordered: not doubled

    ASSERT_EQ(shorten_side_effect_constraint(check, &fast), 1);
    EXPECT_EQ(check->seff_preds, nullptr);
    EXPECT_EQ(check->seff_succs, nullptr);
    for (dag_node* n : {p1, p2, s1, s2}) {
        EXPECT_EQ(succs(n).count(check), 0u);
        EXPECT_EQ(preds(n).count(check), 0u);
    }
    EXPECT_EQ(succs(p1), (std::set<dag_node*>{s1, s2}));
    EXPECT_EQ(succs(p2), (std::set<dag_node*>{s1, s2}));
    EXPECT_EQ(preds(s1), (std::set<dag_node*>{p1, p2}));
    u4 links_p1_s1 = 0;
    for (dag_link* k = p1->seff_succs; k != nullptr; k = k->next)
        links_p1_s1 += k->target == s1;
    EXPECT_EQ(links_p1_s1, 1u);
    for (dag_link* k = p2->seff_succs; k != nullptr; k = k->next)
        EXPECT_TRUE(k->flags & DAGL_BACK);
    for (dag_link* k = p1->seff_succs; k != nullptr; k = k->next)
        EXPECT_FALSE(k->flags & DAGL_BACK);
}

// Only the null checks that use the node's value leave the order; another
// check stays where it was.
TEST_F(DagEdit, BaseNullCheckLeavesTheOrder)
{
    dag_node* base = node(DAGOP_EXTDEF, 3);
    dag_node* user_check = node(OPC_NULLCHECK);
    dag_node* other_check = node(OPC_NULLCHECK);
    dag_node* before = node(OPC_IASTORE);
    dag_node* after = node(OPC_IASTORE);
    dag_arg operand[1] = {};
    user_check->args = operand;
    user_check->arg_count = 1;
    auto* use = static_cast<dag_link*>(jit_wmem_alloc(pool, sizeof(dag_link)));
    memset(use, 0, sizeof *use);
    use->target = user_check;
    base->result->links = use;
    order(before, user_check);
    order(user_check, other_check);
    order(other_check, after);

    ASSERT_EQ(eliminate_base_null_check(base, &fast), 1);
    EXPECT_EQ(user_check->seff_preds, nullptr);
    EXPECT_EQ(user_check->seff_succs, nullptr);
    EXPECT_EQ(succs(before), std::set<dag_node*>{other_check});
    EXPECT_EQ(succs(other_check), std::set<dag_node*>{after});
}

// Cutting a node out of the DAG removes the reverse entry of each of its
// data links in the partner, leaving the partner's other links.
TEST_F(DagEdit, SeparatingAnArgumentUnlinksBothSides)
{
    dag_node* def = node(OPC_IOP2, 4);
    dag_node* user = node(OPC_IOP2, 5);
    dag_node* other = node(OPC_IOP2, 6);
    dag_arg operands[2] = {};
    operands[1].index = 1;
    user->args = operands;
    user->arg_count = 2;
    auto link = [&](dag_node* target, u2 index) {
        auto* k = static_cast<dag_link*>(jit_wmem_alloc(pool, sizeof(dag_link)));
        memset(k, 0, sizeof *k);
        k->target = target;
        k->index = index;
        return k;
    };
    operands[1].links = link(def, 1);
    def->result->links = concat_dag_link(link(other, 0), link(user, 1));
    separate_dag_argument(&operands[1], user);
    EXPECT_EQ(operands[1].links, nullptr);
    ASSERT_NE(def->result->links, nullptr);
    EXPECT_EQ(def->result->links->target, other);
    EXPECT_EQ(def->result->links->next, nullptr);
}

} // namespace

namespace {

// Temporaries are made once: growing the stack past its capacity keeps the
// locals already handed out (code already made reads them), and asking
// for fewer entries neither shrinks nor renumbers the stack.
TEST_F(VersioningTest, TemporaryStackGrowsWithoutRenumbering)
{
    ASSERT_EQ(require_stack_lopt(3, &l), 1);
    EXPECT_EQ(l.temp_depth, 3u);
    EXPECT_EQ(l.temp_capacity, 16u);
    u4 first[3] = {l.temp_base[0], l.temp_base[1], l.temp_base[2]};
    EXPECT_EQ(first[0], 10u) << "numbered above the method's locals";
    EXPECT_EQ(first[2], 12u);

    ASSERT_EQ(require_stack_lopt(1, &l), 1);
    EXPECT_EQ(l.temp_depth, 3u);
    ASSERT_EQ(require_stack_lopt(40, &l), 1);
    EXPECT_EQ(l.temp_depth, 40u);
    EXPECT_EQ(l.temp_capacity, 48u);
    EXPECT_EQ(l.temp_base[0], first[0]);
    EXPECT_EQ(l.temp_base[2], first[2]);
    std::set<u4> distinct(l.temp_base, l.temp_base + 40);
    EXPECT_EQ(distinct.size(), 40u);
    EXPECT_EQ(l.added_local_words, 40u);
}

} // namespace

namespace {

const quadruple* last(const bbattr* b) { return b->catbl[b->quad_count - 1]; }

// Test blocks run in chain order and each one's failure is a branch: a
// block wired past its successor test, or a check that does not end its
// block, would let the fast version run on an unproven fact.
TEST_F(VersioningTest, TestBlocksChainAndBranchOnEachFailure)
{
    dnf_term* a = outside(3);
    dnf_term* n = outside(4);
    u4 local = 0;
    ASSERT_EQ(append_base_null_test_to_versioning_test(a, &local, &fast, pool, &l), 1);
    ASSERT_EQ(append_index_test_to_versioning_test(range(constant(0), var_plus(n, 0)), 3, &fast, pool, &l), 1);
    ASSERT_EQ(append_index_test_to_versioning_test(range(constant(2), constant(2)), 3, &fast, pool, &l), 1);
    index_cache_list* e = nullptr;
    ASSERT_EQ(is_invariant_array_index(constant(2), &e, &fast, pool, &l), 1);
    u4 cache = 0;
    ASSERT_EQ(append_array_null_test_to_versioning_test(e, 3, &cache, &fast, pool, &l), 1);
    ASSERT_EQ(generate_versioning_test(&l), 1);

    versioning_test* base = l.first_test;
    versioning_test* index = base->next_test;
    versioning_test* cached = index->next_test;
    ASSERT_NE(cached, nullptr);
    EXPECT_EQ(cached->next_test, nullptr);
    ASSERT_EQ(base->block_count, 1u);
    ASSERT_EQ(index->block_count, 3u) << "one block for the range with two ends, the length block, the minimum block";
    ASSERT_EQ(cached->block_count, 1u);

    // Fall-through chain; the last test falls into the success version (null).
    EXPECT_EQ(base->successor_pairs[0], index->blocks[0]);
    EXPECT_EQ(index->successor_pairs[0], index->blocks[1]);
    EXPECT_EQ(index->successor_pairs[2], index->blocks[2]);
    EXPECT_EQ(index->successor_pairs[4], cached->blocks[0]);
    EXPECT_EQ(cached->successor_pairs[0], nullptr);
    for (versioning_test* t : {base, index, cached})
        for (u4 k = 0; k < t->block_count; k++) {
            EXPECT_EQ(t->blocks[k]->succ_count, 2u);
            EXPECT_EQ(vtest_block_branches(t, k), 1);
        }

    const quadruple* q = last(base->blocks[0]);
    EXPECT_EQ(q->opcode, OPC_IFNULL);
    EXPECT_EQ(q->src1.number, 3);

    // The range n..0 is checked for a wrapped maximum: branch when max < min.
    q = last(index->blocks[0]);
    EXPECT_EQ(q->opcode, OPC_IFCMP);
    EXPECT_EQ(q->op, QCC_LT);
    EXPECT_EQ(q->src1.number, 4) << "the maximum, n";
    EXPECT_EQ(q->src2.kind & QK_KIND_MASK, QK_IMMEDIATE);
    EXPECT_EQ(q->src2.number, 0);
    // length(a) <= largest maximum, then smallest minimum < 0.
    const bbattr* length = index->blocks[1];
    const quadruple* len = length->catbl[length->quad_count - 2];
    EXPECT_EQ(len->opcode, OPC_ARRAYLENGTH);
    EXPECT_EQ(len->src1.number, 3);
    EXPECT_EQ(len->result.number, l.temp_base[0]);
    q = last(length);
    EXPECT_EQ(q->opcode, OPC_IFCMP);
    EXPECT_EQ(q->op, QCC_LE);
    EXPECT_EQ(q->src1.number, l.temp_base[0]);
    EXPECT_EQ(q->src2.number, l.temp_base[2]);
    q = last(index->blocks[2]);
    EXPECT_EQ(q->op, QCC_LT);
    EXPECT_EQ(q->src1.number, l.temp_base[1]);
    EXPECT_EQ(q->src2.kind & QK_KIND_MASK, QK_IMMEDIATE);
    // The ranges are merged: the first moves, the second takes min / max.
    const quadruple* move_lo = index->blocks[0]->catbl[0];
    EXPECT_EQ(move_lo->opcode, OPC_IMOVE);
    EXPECT_EQ(move_lo->result.number, l.temp_base[1]);
    const quadruple* merge_lo = length->catbl[0];
    EXPECT_EQ(merge_lo->opcode, OPC_IOP2);
    EXPECT_EQ(merge_lo->op, 8);
    EXPECT_EQ(merge_lo->src1.number, l.temp_base[1]);
    EXPECT_EQ(length->catbl[1]->op, 7);

    // The cached element a[2] is loaded into its local and tested for null.
    const bbattr* c = cached->blocks[0];
    ASSERT_EQ(c->quad_count, 2u);
    EXPECT_EQ(c->catbl[0]->opcode, OPC_AALOAD);
    EXPECT_EQ(c->catbl[0]->result.number, cache);
    EXPECT_EQ(c->catbl[0]->src1.number, 3);
    EXPECT_EQ(c->catbl[0]->src2.number, 2);
    EXPECT_EQ(last(c)->opcode, OPC_IFNULL);
    EXPECT_EQ(last(c)->src1.number, cache);
}

// A trivial test is one no-operation block that only falls through.
TEST_F(VersioningTest, TrivialTestIsOneBlockWithoutBranch)
{
    ASSERT_EQ(generate_versioning_test(&l), 1);
    versioning_test* t = l.first_test;
    ASSERT_EQ(t->block_count, 1u);
    EXPECT_EQ(t->blocks[0]->catbl[0]->opcode, OPC_OTHER);
    EXPECT_EQ(t->blocks[0]->succ_count, 1u);
    EXPECT_EQ(vtest_block_branches(t, 0), 0);
    EXPECT_EQ(t->successor_pairs[0], nullptr);
}

} // namespace

namespace {

// s += a[n] with a and n from outside the loop: the test proves a is not
// null and n lies inside it, and the size check no longer orders the
// loop's side effects (so it is not generated).  The same access with a
// base loaded inside the loop is left as it is.
class CheckElimination : public DagEdit {
protected:
    array_access_graph graph = {};
    array_access_graph* graphs[1] = {&graph};
    lainfo access = {};
    dnf_expression* indexes[1] = {};
    dag_node* loads[1] = {};
    size_check_info check_info = {};
    size_check_info* checks[1] = {&check_info};
    dag_node* before = nullptr;
    dag_node* check = nullptr;
    dag_node* after = nullptr;

    void SetUp() override
    {
        VersioningTest::SetUp();
        ASSERT_EQ(allocate_dag_link_pool(&fast, &m, 64), 1);
        fast.array_graphs = graphs;
        fast.array_graph_count = 1;
        graph.accesses = &access;
        access.dimension_count = 1;
        access.indexes = indexes;
        access.nodes = loads;
        access.size_checks = checks;
        before = node(OPC_IASTORE);
        check = node(OPC_SIZECHECK);
        after = node(OPC_IASTORE);
        order(before, check);
        order(check, after);
        check_info.node = check;
    }
    // The access a[n] with the array from `array_def` (local 1).
    void access_of(dag_node* array_def)
    {
        dag_node* load = node(OPC_IALOAD, 9);
        auto* operands = static_cast<dag_arg*>(jit_wmem_alloc(pool, 2 * sizeof(dag_arg)));
        memset(operands, 0, 2 * sizeof(dag_arg));
        operands[0].operand.kind = 0x21;
        operands[0].operand.number = 1;
        operands[1].index = 1;
        load->args = operands;
        load->arg_count = 2;
        ASSERT_EQ(connect_du_dag_link(&fast, &m, array_def, load, 0, DAGL_EXTERNAL), 1);
        loads[0] = load;
        access.base = intern_dnf_term_by_def(array_def, 1, &fast, pool);
        indexes[0] = var_plus(outside(4), 0);
    }
};

TEST_F(CheckElimination, InvariantArrayAndIndexMoveIntoTests)
{
    access_of(node(DAGOP_EXTDEF, 1));
    ASSERT_EQ(try_size_check_elimination(&fast, pool, &l), 1);

    versioning_test* base = l.first_test;
    EXPECT_EQ(vtest_kind(base), VTEST_BASE_NULL);
    EXPECT_EQ(base->local, 1u);
    versioning_test* index = base->next_test;
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(vtest_kind(index), VTEST_INDEX);
    EXPECT_EQ(index->local, 1u);
    ASSERT_NE(index->index_list, nullptr);
    EXPECT_EQ(index->index_list->maximum, indexes[0]);
    EXPECT_EQ(index->index_list->next, nullptr);
    EXPECT_EQ(check->seff_preds, nullptr);
    EXPECT_EQ(check->seff_succs, nullptr);
    EXPECT_EQ(succs(before), std::set<dag_node*>{after});
    EXPECT_EQ(loads[0]->args[0].operand.number, 1) << "the array is still read from its own local";

    // Running again over the same access adds nothing.
    ASSERT_EQ(try_size_check_elimination(&fast, pool, &l), 1);
    EXPECT_EQ(test_count(), 2u);
}

TEST_F(CheckElimination, ArrayLoadedInsideTheLoopKeepsItsChecks)
{
    access_of(node(OPC_AALOAD, 1));
    ASSERT_EQ(try_size_check_elimination(&fast, pool, &l), 1);
    EXPECT_EQ(vtest_kind(l.first_test), VTEST_TRIVIAL);
    EXPECT_EQ(test_count(), 1u);
    EXPECT_EQ(preds(check), std::set<dag_node*>{before});
    EXPECT_EQ(succs(check), std::set<dag_node*>{after});
}

} // namespace

namespace {

// a != b is the same fact as b != a; a != c is a new test after c's null
// test (c's local may be loaded only by that test).
TEST_F(VersioningTest, AliasFactsShareEitherWayRound)
{
    dnf_term* a = outside(1);
    dnf_term* b = outside(2);
    dnf_term* c = outside(3);
    auto alias = [&](dnf_term* first, dnf_term* second) {
        alias_test_list* e = create_alias_test_list(pool);
        e->term = second;
        u4 local = 99;
        EXPECT_EQ(append_alias_test_to_versioning_test(e, first, &local, &fast, pool, &l), 1);
        return local;
    };
    EXPECT_EQ(alias(a, b), 1u);
    u4 tests = test_count();
    EXPECT_EQ(tests, 3u) << "a and b not null, then a != b";
    EXPECT_EQ(alias(a, b), 1u);
    EXPECT_EQ(alias(b, a), 2u) << "the entry's local";
    EXPECT_EQ(test_count(), tests);
    EXPECT_EQ(alias(a, c), 1u);
    EXPECT_EQ(test_count(), tests + 2);
    versioning_test* t = fast.current_test;
    EXPECT_EQ(vtest_kind(t), VTEST_ALIAS);
    EXPECT_EQ(vtest_kind(t->previous_test), VTEST_BASE_NULL);
    EXPECT_EQ(t->previous_test->local, 3u);
    ASSERT_NE(t->alias_list, nullptr);
    EXPECT_EQ(t->alias_list->local, 3u);
}

} // namespace

namespace {

// The index range of a unit-step loop variable must hold for the values the
// variable really takes, wrapping included: the index test computes its
// bounds in 32 bits, and a range that names fewer values than the loop
// visits lets the fast version read or write outside the array.  Each row
// runs the loop by hand, evaluates the range the test would compute, and
// requires that a passing test means every index is inside the array.
class IndexRange : public VersioningTest {
protected:
    static constexpr u2 INIT = 5, LIMIT = 2, OFFSET = 3, VAR = 6;
    static constexpr s4 LENGTH = 200;

    // Runs the loop by hand in 32-bit arithmetic and says whether every
    // access a[i + c] stays inside the array.  With a header test the exit
    // test comes first and `ahead` puts the access before it, where it also
    // sees the failing value; without one the test follows the step.
    static bool accesses_stay_inside(s4 step, s4 init, s4 n, s4 c, bool header, bool ahead)
    {
        bool inside = true;
        u4 i = static_cast<u4>(init);
        for (u4 visits = 0; visits <= 1000; visits++) {
            bool go_on = step > 0 ? static_cast<s4>(i) < n : static_cast<s4>(i) > n;
            if (!header || ahead || go_on) {
                s4 at = static_cast<s4>(i + static_cast<u4>(c));
                inside = inside && at >= 0 && at < LENGTH;
            }
            if (header && !go_on)
                break;
            i += static_cast<u4>(step);
            if (!header && !(step > 0 ? static_cast<s4>(i) < n : static_cast<s4>(i) > n))
                break;
        }
        return inside;
    }

    // i + c where i is the loop variable of a loop whose exit compares
    // the advanced value with n (do { ...; i += step } while (i < n)) or,
    // when `header`, the header value (while (i < n) { ...; i += step }).
    // The loop's shape for an index used at a known node: the header
    // `head` holds the exit test and enters `body` alone; head dominates
    // body.
    pdg_node head{}, body{};
    pdg_link head_to_body{}, head_out{}, body_from_head{};
    pdg_itvl itvl{};
    pdg_node* members[2] = {&head, &body};
    pdg_statement test_statement{};
    u4 dom_head = 1u << 1, dom_body = 1u << 1 | 1u << 2;
    u4* dom[3] = {nullptr, &dom_head, &dom_body};

    void shape_loop(loop_variable_info* lv)
    {
        head.id = 1;
        body.id = 2;
        head_to_body.target = &body;
        head_out.flags = PDGL_EXIT;
        head_to_body.next = &head_out;
        head.succs = &head_to_body;
        body_from_head.target = &head;
        body.preds = &body_from_head;
        itvl.header = &head;
        itvl.node_count = 2;
        itvl.nodes = members;
        test_statement.node = &head;
        lv->compare->statement = &test_statement;
        lv->interval = &itvl;
        fast.dom = dom;
    }

    // `step_value` and `initial`, when given, replace the constant step and
    // the entry value held in INIT.
    dnf_expression* index_of_variable(s4 step, u4 condition, bool header, bool own_test = true,
                                      dnf_expression* step_value = nullptr, dnf_expression* initial = nullptr)
    {
        dag_node* merge = node(DAGOP_MERGE, VAR);
        dnf_term* i = intern_dnf_term_by_def(merge, VAR, &fast, pool);
        loop_variable_info* lv = create_loop_variable_info(pool);
        lv->flags = LVAR_VARIABLE | LVAR_SINGLE_PATH | LVAR_INDUCTIVE | (header ? LVAR_MERGE_COMPARED : 0);
        lv->merge = merge;
        lv->step = step_value != nullptr ? step_value : constant(step);
        lv->initial = initial != nullptr ? initial : var_plus(outside(INIT), 0);
        dnf_expression* n = var_plus(outside(LIMIT), 0);
        lv->limit = header ? add_dnf_expression(n, lv->step, &fast, pool) : n;
        lv->condition = condition;
        lv->compare = own_test ? node(OPC_IFCMP) : nullptr;
        if (own_test)
            shape_loop(lv);
        i->loop_variable = lv;
        return add_dnf_expression(intern_dnf_expression_from_term(i, 0, &fast, pool), var_plus(outside(OFFSET), 0),
                                  &fast, pool);
    }

    static s4 eval(const dnf_expression* e, const s4* locals)
    {
        u4 sum = 0;
        for (u4 k = 0; k < e->count; k++) {
            const dnf_term* t = e->terms[k];
            u4 x = 0;
            if (dnf_kind(t) == DNF_CONSTANT) {
                x = t->value;
            } else if (dnf_kind(t) == DNF_VARIABLE) {
                x = static_cast<u4>(locals[t->value]);
            } else if (t->function_code == DNF_FN_PRODUCT) {
                x = 1;
                for (u4 a = 0; a < t->value; a++)
                    x *= static_cast<u4>(eval(t->arguments[a], locals));
            } else if (t->function_code == DNF_FN_AND) {
                x = ~0u;
                for (u4 a = 0; a < t->value; a++)
                    x &= static_cast<u4>(eval(t->arguments[a], locals));
            } else if (t->function_code == DNF_FN_REMAINDER) {
                s4 dividend = eval(t->arguments[0], locals), divisor = eval(t->arguments[1], locals);
                // The test's own division: a divisor of 0 faults, -1 with
                // MIN_VALUE overflows.
                EXPECT_GE(divisor, 1) << "the test divides by " << divisor;
                x = divisor >= 1 ? static_cast<u4>(dividend % divisor) : 0;
            } else {
                s4 best = eval(t->arguments[0], locals);
                for (u4 a = 1; a < t->value; a++) {
                    s4 y = eval(t->arguments[a], locals);
                    best = t->function_code == DNF_FN_MAXIMUM ? (y > best ? y : best) : (y < best ? y : best);
                }
                x = static_cast<u4>(best);
            }
            sum = dnf_is_subtracted(e->signs, k) ? sum - x : sum + x;
        }
        return static_cast<s4>(sum);
    }

    // What the index test decides for the range: its guards hold, its ends
    // did not cross, and both lie inside the array.
    static bool test_passes(const index_test_list* e, const s4* locals)
    {
        for (const index_guard* g = e->guards; g != nullptr; g = g->next)
            if (eval(g->low, locals) > eval(g->high, locals))
                return false;
        s4 lo = eval(e->minimum, locals), hi = eval(e->maximum, locals);
        return lo <= hi && lo >= 0 && hi < LENGTH;
    }
};

TEST_F(IndexRange, PassingTestMeansEveryIndexIsInside)
{
    const s4 MAX = 0x7fffffff, MIN = -MAX - 1;
    struct row {
        s4 step;
        bool header;
        s4 init, n, c;
    };
    const row rows[] = {
        {1, false, 0, 200, 0},              // the plain loop passes
        {1, false, 0, 201, 0},              // length == maximum index
        {1, false, -1, 100, 0},             // minimum -1
        {1, false, 150, 10, 0},             // one unguarded iteration
        {1, false, MAX, MIN + 3, MIN + 100},  // the first increment wraps
        {1, false, MAX, MIN + 3, MIN + 199},
        {1, false, MAX - 2, MIN + 1, MIN + 10},
        {1, true, 0, 199, 0},
        {1, true, 0, 200, 0},
        {1, true, MAX - 5, MAX, MIN + 20},  // i < MAX_INT cannot wrap
        {1, true, 10, 5, 0},
        {-1, false, 199, -1, 0},
        {-1, false, MIN, MAX - 3, MIN + 190},  // the first decrement wraps
        {-1, false, MIN, MAX - 3, MIN + 1},
        {-1, true, 150, 3, 0},
        {-1, true, MIN + 5, MIN, MAX - 10},
        // Steps above one: the run is not contiguous once it wraps, so the
        // last step must not overflow.
        {2, false, 0, 200, 0},
        {2, false, 0, 201, 0},
        {3, false, 1, 200, 0},
        {3, true, 0, 198, 0},
        {7, false, 150, 10, 0},
        {2, false, MAX - 10, MAX, MIN + 20},  // wraps after MAX - 2, comes back into the array
        {3, false, MAX - 7, MAX, MIN + 9},
        {3, true, MAX - 7, MAX, MIN + 9},
        {2, true, MAX - 1, MAX, MIN + 5},
        {MAX, false, 0, 5, 0},
        {MAX, true, 5, 6, 0},
        {100, false, MIN, MIN + 150, MIN},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "step " << r.step << (r.header ? " header" : " advanced") << " init "
                                        << r.init << " n " << r.n << " c " << r.c);
        index_test_list* e = nullptr;
        dnf_expression* index = index_of_variable(r.step, r.step > 0 ? LOPT_CMP_LT : LOPT_CMP_GT, r.header);
        ASSERT_EQ(is_bounded_array_index(index, &e, &fast, pool, &l), 1);
        ASSERT_NE(e, nullptr);
        s4 locals[10] = {};
        locals[INIT] = r.init;
        locals[LIMIT] = r.n;
        locals[OFFSET] = r.c;
        s4 lo = eval(e->minimum, locals), hi = eval(e->maximum, locals);
        if (test_passes(e, locals)) {
            EXPECT_TRUE(accesses_stay_inside(r.step, r.init, r.n, r.c, r.header, false))
                << "the test passes [" << lo << ", " << hi << "] but the loop leaves the array";
        }
    }
    // A step of 2 from 0 below 200 passes: [0, 199] with its guard.
    {
        index_test_list* e = nullptr;
        ASSERT_EQ(is_bounded_array_index(index_of_variable(2, LOPT_CMP_LT, false), &e, &fast, pool, &l), 1);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->guards, nullptr);
        s4 locals[10] = {};
        locals[LIMIT] = LENGTH;
        EXPECT_TRUE(test_passes(e, locals));
        locals[LIMIT] = MAX;
        locals[OFFSET] = MIN;
        EXPECT_FALSE(test_passes(e, locals)) << "a counter that may overflow on its last step";
    }
    // The plain loop's own range: [0, 199], the test passes.
    index_test_list* e = nullptr;
    ASSERT_EQ(is_bounded_array_index(index_of_variable(1, LOPT_CMP_LT, false), &e, &fast, pool, &l), 1);
    s4 locals[10] = {};
    locals[LIMIT] = LENGTH;
    EXPECT_EQ(eval(e->minimum, locals), 0);
    EXPECT_EQ(eval(e->maximum, locals), LENGTH - 1);
}

// A loop that tests its header value (while (i < n)) hands the failing
// value n to an access ahead of the test, but only values below n to one
// after it: the tighter range of the latter (what lets a[i + 1] under
// i < a.length - 1 have the fast version) must not reach the former.
TEST_F(IndexRange, HeaderTestBoundsOnlyAccessesAfterIt)
{
    const s4 MAX = 0x7fffffff, MIN = -MAX - 1;
    struct row {
        s4 step, init, n, c;
    };
    const row rows[] = {
        {1, 0, 199, 1},    {1, 0, 200, 0},    {1, 0, 199, 0},     {1, 10, 5, 0},   {1, MAX - 5, MAX, MIN + 20},
        {1, 0, MIN, 5},    {1, -1, 100, 1},   {-1, 150, 3, 0},    {-1, 198, 0, 1}, {-1, 199, -1, 0},
        {-1, MIN + 5, MIN, MAX - 10}, {-1, 5, MAX, 0},
        {2, 0, 198, 1},    {2, 0, 199, 1},    {4, 3, 199, 0},     {4, 3, 200, 0},  {3, MAX - 5, MAX, MIN + 20},
        {5, MAX - 12, MAX - 4, MIN + 20},
    };
    for (const row& r : rows)
        for (bool after : {false, true}) {
            SCOPED_TRACE(testing::Message() << "step " << r.step << " init " << r.init << " n " << r.n << " c "
                                            << r.c << (after ? " after the test" : " ahead of the test"));
            index_test_list* e = nullptr;
            dnf_expression* index = index_of_variable(r.step, r.step > 0 ? LOPT_CMP_LT : LOPT_CMP_GT, true);
            ASSERT_EQ(is_bounded_array_index(index, &e, &fast, pool, &l, after ? &body : &head), 1);
            ASSERT_NE(e, nullptr);
            s4 locals[10] = {};
            locals[INIT] = r.init;
            locals[LIMIT] = r.n;
            locals[OFFSET] = r.c;
            s4 lo = eval(e->minimum, locals), hi = eval(e->maximum, locals);
            if (test_passes(e, locals)) {
                EXPECT_TRUE(accesses_stay_inside(r.step, r.init, r.n, r.c, true, !after))
                    << "the test passes [" << lo << ", " << hi << "] but the loop leaves the array";
            }
        }
    // while (i < n) { a[i + 1] }: [1, n] after the test, [1, n + 1] ahead of it.
    for (bool after : {false, true}) {
        index_test_list* e = nullptr;
        ASSERT_EQ(is_bounded_array_index(index_of_variable(1, LOPT_CMP_LT, true), &e, &fast, pool, &l,
                                         after ? &body : &head),
                  1);
        s4 locals[10] = {};
        locals[LIMIT] = LENGTH - 1;
        locals[OFFSET] = 1;
        EXPECT_EQ(eval(e->minimum, locals), 1);
        EXPECT_EQ(eval(e->maximum, locals), after ? LENGTH - 1 : LENGTH);
    }
}

// A grid index built in the body: i + y * W + c, with i the inner counter,
// y the outer counter and W fixed over the nest.  Two terms vary, so the
// range holds only under guards that keep both factors of the row offset
// small and both varying terms non-negative; wherever the test passes, every
// index of the nest must lie inside the array.
TEST_F(IndexRange, RowOffsetPlusCounterStaysInsideWhenTheTestPasses)
{
    const s4 MAX = 0x7fffffff, MIN = -MAX - 1;
    constexpr u2 PROD = 4, ROW = 7, ROW_INIT = 8, ROW_LIMIT = 9, WIDTH = 1;
    // The outer counter y (while (y < ROW_LIMIT)) and the product node.
    dag_node* row_merge = node(DAGOP_MERGE, ROW);
    dnf_term* y = intern_dnf_term_by_def(row_merge, ROW, &fast, pool);
    loop_variable_info* ylv = create_loop_variable_info(pool);
    ylv->flags = LVAR_VARIABLE | LVAR_SINGLE_PATH | LVAR_INDUCTIVE | LVAR_MERGE_COMPARED;
    ylv->merge = row_merge;
    ylv->step = constant(1);
    ylv->initial = var_plus(outside(ROW_INIT), 0);
    ylv->limit = add_dnf_expression(var_plus(outside(ROW_LIMIT), 0), ylv->step, &fast, pool);
    ylv->condition = LOPT_CMP_LT;
    ylv->compare = node(OPC_IFCMP);
    y->loop_variable = ylv;
    dag_node* width = node(DAGOP_EXTDEF, WIDTH);
    dag_node* mul = node(OPC_IOP2, PROD);
    mul->subopcode = QOP_MUL;
    dag_arg factors[2] = {};
    auto link = [&](dag_node* target) {
        auto* k = static_cast<dag_link*>(jit_wmem_alloc(pool, sizeof(dag_link)));
        memset(k, 0, sizeof *k);
        k->target = target;
        return k;
    };
    factors[0].operand.kind = QK_VARIABLE;
    factors[0].operand.number = ROW;
    factors[0].links = link(row_merge);
    factors[1].operand.kind = QK_VARIABLE;
    factors[1].operand.number = WIDTH;
    factors[1].links = link(width);
    factors[1].index = 1;
    mul->args = factors;
    mul->arg_count = 2;
    dnf_expression* offset = intern_dnf_expression_from_term(intern_dnf_term_by_def(mul, PROD, &fast, pool), 0,
                                                             &fast, pool);
    dnf_expression* index = add_dnf_expression(index_of_variable(1, LOPT_CMP_LT, true), offset, &fast, pool);
    ASSERT_NE(index, nullptr);

    struct row {
        s4 y0, y1, w, x0, x1, c;
        bool passes;        // the test is expected to pass
    };
    const row rows[] = {
        {1, 9, 10, 1, 9, 0, true},               // a relaxation sweep over a 10 x 10 grid
        {0, 4, 40, 0, 40, 0, true},              // the outer counter taken up to its limit: [0, 199]
        {0, 4, 40, 0, 40, 1, false},             // one past the end of that
        {0, 4, 40, 0, 40, -1, false},            // -1 at the first iteration
        {3, 3, 40, 0, 40, 0, true},              // no rows
        {65536, 65537, 65536, 1, 9, 2, false},   // y * W = 2^32 wraps to 0
        {46341, 46342, 46341, 0, 4, 2147479018, false},   // 46341^2 wraps
        {46340, 46341, 46340, 0, 4, -2147395600, false},  // the limit 46341 is a factor too large
        {46339, 46340, 46340, 0, 4, -2147395600, false},  // 46340^2 fits, the sum is past the end
        {46339, 46340, 1, 0, 4, -46339, true},
        {1, 3, -10, 0, 9, 40, false},            // a negative width
        {-3, -1, 10, 0, 9, 40, false},           // negative rows
        {0, 2, 10, MAX - 5, MAX, MIN + 10, true},   // the sum wraps back inside, as it does in the loop
        {0, 2, 10, -5, 3, 7, false},             // a negative column
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "rows " << r.y0 << ".." << r.y1 << " width " << r.w << " columns "
                                        << r.x0 << ".." << r.x1 << " c " << r.c);
        index_test_list* e = nullptr;
        ASSERT_EQ(is_bounded_array_index(index, &e, &fast, pool, &l, &body), 1);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->guards, nullptr);
        s4 locals[10] = {};
        locals[ROW_INIT] = r.y0;
        locals[ROW_LIMIT] = r.y1;
        locals[WIDTH] = r.w;
        locals[INIT] = r.x0;
        locals[LIMIT] = r.x1;
        locals[OFFSET] = r.c;
        bool inside = true;
        for (s4 yy = r.y0; yy < r.y1; yy++)
            for (s4 xx = r.x0; xx < r.x1; xx++) {
                s4 at = static_cast<s4>(static_cast<u4>(yy) * static_cast<u4>(r.w) + static_cast<u4>(xx)
                                        + static_cast<u4>(r.c));
                inside = inside && at >= 0 && at < LENGTH;
            }
        bool passes = test_passes(e, locals);
        EXPECT_EQ(passes, r.passes);
        if (passes) {
            EXPECT_TRUE(inside) << "the test passes [" << eval(e->minimum, locals) << ", "
                                << eval(e->maximum, locals) << "] but the nest leaves the array";
        }
    }
}

// A counter with a step above one ends at the last value its step reaches,
// not at its limit: the pair a[i], a[i + 1] under i < n with i += 2 passes
// for an even n, for a constant and for an invariant step.  Wherever the
// test passes, every index of the loop must be inside the array.
TEST_F(IndexRange, SteppedRunEndsAtTheLastValueItReaches)
{
    const s4 MAX = 0x7fffffff, MIN = -MAX - 1;
    constexpr u2 STEP = 1;
    enum { FAILS, PASSES, EITHER };
    struct row {
        s4 step;
        bool header;
        s4 init, n, c;
        int expect;
    };
    const row rows[] = {
        {2, true, 0, 200, 1, PASSES},       // i = 198 last: a[199]
        {2, true, 0, 199, 1, PASSES},
        {2, true, 1, 200, 1, FAILS},        // i = 199: a[200]
        {2, true, 0, 201, 1, FAILS},
        {4, true, 3, 200, 0, PASSES},
        {4, true, 3, 200, 3, FAILS},        // i = 199 + 3
        {4, true, 3, 197, 3, PASSES},       // i = 195 last
        {3, false, 0, 198, 2, PASSES},      // do { } while ((i += 3) < n): i = 195 last
        {3, false, 0, 199, 2, FAILS},
        {3, false, 150, 10, 0, PASSES},     // one unguarded iteration
        {2, true, 10, 5, 0, PASSES},        // no iteration
        {5, true, -20, 170, 20, PASSES},
        {5, true, -21, 170, 20, FAILS},
        {2, true, MIN, MIN + 100, MIN, EITHER},
        {3, true, MAX - 7, MAX, MIN + 9, EITHER},
        {2, false, MAX - 10, MAX, MIN + 20, EITHER},
        {7, true, MIN + 3, MAX, 0, FAILS},  // a span beyond MAX_INT
        {100, false, MIN, MIN + 150, MIN, EITHER},
    };
    for (bool invariant : {false, true})
        for (const row& r : rows) {
            SCOPED_TRACE(testing::Message() << (invariant ? "invariant " : "constant ") << "step " << r.step
                                            << (r.header ? " header" : " advanced") << " init " << r.init << " n "
                                            << r.n << " c " << r.c);
            index_test_list* e = nullptr;
            dnf_expression* step = invariant ? var_plus(outside(STEP), 0) : nullptr;
            dnf_expression* index = index_of_variable(r.step, LOPT_CMP_LT, r.header, true, step);
            ASSERT_EQ(is_bounded_array_index(index, &e, &fast, pool, &l, r.header ? &body : nullptr), 1);
            ASSERT_NE(e, nullptr);
            s4 locals[10] = {};
            locals[INIT] = r.init;
            locals[LIMIT] = r.n;
            locals[OFFSET] = r.c;
            locals[STEP] = r.step;
            bool passes = test_passes(e, locals);
            if (r.expect != EITHER) {
                EXPECT_EQ(passes, r.expect == PASSES);
            }
            if (passes) {
                EXPECT_TRUE(accesses_stay_inside(r.step, r.init, r.n, r.c, r.header, false))
                    << "the test passes [" << eval(e->minimum, locals) << ", " << eval(e->maximum, locals)
                    << "] but the loop leaves the array";
            }
        }
    // Steps the loop would not advance by (or not upward) fail the test
    // without a faulting division.
    for (s4 bad : {0, -1, MIN}) {
        index_test_list* e = nullptr;
        dnf_expression* index = index_of_variable(2, LOPT_CMP_LT, true, true, var_plus(outside(STEP), 0));
        ASSERT_EQ(is_bounded_array_index(index, &e, &fast, pool, &l, &body), 1);
        ASSERT_NE(e, nullptr);
        s4 locals[10] = {};
        locals[LIMIT] = 100;
        locals[STEP] = bad;
        EXPECT_FALSE(test_passes(e, locals)) << "step " << bad;
    }
}

// The inner counter of a nest starts at the outer counter (b = a; b < n;
// b += s for a from a0 below a1: an FFT butterfly with s = 2 len and a <
// len).  Its runs end below n - len when n is a multiple of s, so b + len
// passes; when the outer counter spreads over s or more the runs reach
// n - 1 and the test must bound them so.
TEST_F(IndexRange, SteppedRunsOfANestEndWhereTheirStepsDo)
{
    const s4 MAX = 0x7fffffff, MIN = -MAX - 1;
    constexpr u2 STEP = 1, OUTER = 7, OUTER_INIT = 8, OUTER_LIMIT = 9;
    enum { FAILS, PASSES, EITHER };
    struct row {
        s4 a0, a1, s, n, c;
        int expect;
    };
    const row rows[] = {
        {0, 4, 8, 200, 4, PASSES},          // len 4
        {0, 20, 40, 200, 20, PASSES},       // len 20
        {0, 100, 200, 200, 100, PASSES},    // len 100: one iteration each
        {0, 4, 8, 200, 5, FAILS},           // one past
        {0, 5, 8, 200, 4, FAILS},           // a = 4 reaches 196 + 4
        {0, 4, 8, 196, 4, PASSES},          // n not a multiple: b <= 195
        {0, 10, 2, 200, 0, PASSES},         // the spread covers the step: up to n - 1
        {0, 10, 2, 200, 1, FAILS},
        {0, 8, 8, 200, 0, PASSES},
        {0, 8, 8, 200, 1, FAILS},           // b = 199 from a = 7
        {0, 8, 8, 198, 2, PASSES},          // from a = 7 the run ends at 191, from a = 5 at 197
        {0, 8, 8, 198, 3, FAILS},
        {3, 4, 8, 200, 4, PASSES},          // one outer iteration
        {6, 2, 8, 200, 0, PASSES},          // the outer loop's one unguarded iteration
        {-10, -5, 4, 100, 10, PASSES},
        {-12, -5, 4, 100, 10, FAILS},
        {MAX - 5, MAX, 3, MAX, MIN + 20, EITHER},
        {MIN, MIN + 4, 8, MIN + 150, MIN + 4, EITHER},
        {MIN, MIN + 4, 8, MAX, 0, FAILS},   // a span beyond MAX_INT
    };
    for (bool invariant : {false, true})
        for (bool header : {false, true})
            for (const row& r : rows) {
                SCOPED_TRACE(testing::Message() << (invariant ? "invariant " : "constant ") << "step " << r.s
                                                << (header ? " header" : " advanced") << " outer " << r.a0 << ".."
                                                << r.a1 << " n " << r.n << " c " << r.c);
                // The outer counter: do { ...; a++ } while (a < a1).
                dag_node* outer_merge = node(DAGOP_MERGE, OUTER);
                dnf_term* a = intern_dnf_term_by_def(outer_merge, OUTER, &fast, pool);
                loop_variable_info* alv = create_loop_variable_info(pool);
                alv->flags = LVAR_VARIABLE | LVAR_SINGLE_PATH | LVAR_INDUCTIVE;
                alv->merge = outer_merge;
                alv->step = constant(1);
                alv->initial = var_plus(outside(OUTER_INIT), 0);
                alv->limit = var_plus(outside(OUTER_LIMIT), 0);
                alv->condition = LOPT_CMP_LT;
                alv->compare = node(OPC_IFCMP);
                a->loop_variable = alv;
                dnf_expression* step = invariant ? var_plus(outside(STEP), 0) : nullptr;
                dnf_expression* index = index_of_variable(r.s, LOPT_CMP_LT, header, true, step,
                                                          intern_dnf_expression_from_term(a, 0, &fast, pool));
                index_test_list* e = nullptr;
                ASSERT_EQ(is_bounded_array_index(index, &e, &fast, pool, &l, header ? &body : nullptr), 1);
                ASSERT_NE(e, nullptr);
                s4 locals[10] = {};
                locals[OUTER_INIT] = r.a0;
                locals[OUTER_LIMIT] = r.a1;
                locals[LIMIT] = r.n;
                locals[OFFSET] = r.c;
                locals[STEP] = r.s;
                bool inside = true;
                u4 outer = static_cast<u4>(r.a0);
                for (int visits = 0; visits < 1000; visits++) {
                    inside = inside && accesses_stay_inside(r.s, static_cast<s4>(outer), r.n, r.c, header, false);
                    outer++;
                    if (!(static_cast<s4>(outer) < r.a1))
                        break;
                }
                bool passes = test_passes(e, locals);
                if (r.expect != EITHER) {
                    EXPECT_EQ(passes, r.expect == PASSES);
                }
                if (passes) {
                    EXPECT_TRUE(inside) << "the test passes [" << eval(e->minimum, locals) << ", "
                                        << eval(e->maximum, locals) << "] but the nest leaves the array";
                }
            }
}

// Variables that may wrap anywhere give no range: steps down other than
// -1, a non-strict exit (i <= n runs for ever when n is MAX_INT), and a
// variable whose limit was derived from another variable's trip count.
// (Steps up by more than one get a range with guards, above.)
TEST_F(IndexRange, WrappingVariablesGiveNoRange)
{
    struct row {
        s4 step;
        u4 condition;
        bool own_test;
    };
    const row rows[] = {
        {2, LOPT_CMP_LE, true},
        {-3, LOPT_CMP_GT, true},
        {1, LOPT_CMP_LE, true},
        {-1, LOPT_CMP_GE, true},
        {1, LOPT_CMP_LT, false},
    };
    for (const row& r : rows) {
        index_test_list* e = reinterpret_cast<index_test_list*>(1);
        for (bool header : {false, true}) {
            ASSERT_EQ(is_bounded_array_index(index_of_variable(r.step, r.condition, header, r.own_test), &e, &fast,
                                             pool, &l),
                      1);
            EXPECT_EQ(e, nullptr) << "step " << r.step << " condition " << r.condition;
        }
    }
}

} // namespace
