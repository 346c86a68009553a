// Loop variables and trip counts on a hand-made loop: header H with the
// merge of i, body B that advances i and tests it at the loop's exit.  A
// wrong variable or count here becomes a wrong bound in the versioning
// tests, so the cases that must not yield one matter as much as those that
// must.
#include "lopt_dag_fixture.h"

namespace {

struct LoopVar : looptest::LoptDag {
    pdg_itvl itvl = {};
    dag_node* init = nullptr;
    dag_node* n = nullptr;
    dag_node* merge = nullptr;
    u2 stay_number = 1;                 // the successor of B that stays: 1 branch target, 0 fall-through
    bool second_latch = false;          // C, not dominated by B, also goes back to H

    // Makes the merge of local 1 (forward from init); `body` builds the
    // back-edge value from it and the compare; the exit leaves from B.
    template <typename F> loop_variable_info* run(F body)
    {
        init = extdef(1);
        n = extdef(2);
        merge = node(DAGOP_MERGE, 0, 1, use(init), use(init));
        std::vector<dag_node*> b_nodes;
        dag_node* back = body(b_nodes);
        merge->args[1].links->target = back;
        merge->args[1].links->flags = DAGL_BACK;
        pdg_node* h = block({merge});
        pdg_node* b = block({});
        b->statements->count = static_cast<u4>(b_nodes.size());
        b->statements->nodes = static_cast<dag_node**>(jit_wmem_alloc(pool, b_nodes.size() * sizeof(dag_node*)));
        for (u4 i = 0; i < b_nodes.size(); i++) {
            b->statements->nodes[i] = b_nodes[i];
            b_nodes[i]->statement = b->statements;
        }
        pdg_node* c = second_latch ? block({}) : nullptr;
        if (c)
            finish_pdg({{0, 1}, {0, 2}});
        else
            finish_pdg({{0, 1}});
        static pdg_link back_from_c;
        back_from_c = {};
        back_from_c.target = h;
        back_from_c.flags = PDGL_BACK;
        if (c)
            c->succs = &back_from_c;
        static pdg_link stay, leave;
        stay = {};
        leave = {};
        stay.target = h;
        stay.number = stay_number;
        stay.flags = PDGL_BACK;
        leave.flags = PDGL_EXIT;
        leave.number = static_cast<u2>(1 - stay_number);
        b->succs = &leave;
        leave.next = &stay;
        itvl.header = h;
        itvl.node_count = c ? 3 : 2;
        itvl.nodes = v.rpo;
        static pdg_list exit_item;
        exit_item = {b, nullptr};
        itvl.exits = &exit_item;
        h->itvl = b->itvl = &itvl;
        if (c)
            c->itvl = &itvl;
        v.intervals = &itvl;
        EXPECT_EQ(detect_loop_variable(&v, &mc), 1);
        return itvl.loop_variables;
    }
    dag_node* compare(u2 cc, dag_arg* a, dag_arg* b)
    {
        dag_node* c = node(OPC_IFCMP, cc, QUAD_NO_NUMBER, a, b);
        c->flags |= DAGN_ALONE;
        return c;
    }
    dnf_expression* count() { return get_trip_count_itvl(&itvl, &v, pool); }
};

TEST_F(LoopVar, CountsUpByOneWhileBelowAnInvariantLimit)
{
    loop_variable_info* lv = run([&](std::vector<dag_node*>& b) {
        dag_node* inc = node(OPC_IOP2, QOP_ADD, 1, use(merge), arg(QK_IMMEDIATE, 1));
        b = {inc, compare(QCC_LT, use(inc), use(n))};
        return inc;
    });
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->next, nullptr);
    EXPECT_EQ(lv->flags, LVAR_VARIABLE | LVAR_SINGLE_PATH | LVAR_INDUCTIVE);
    EXPECT_EQ(lv->step, k(1));
    EXPECT_EQ(lv->initial, var(init));
    EXPECT_EQ(lv->limit, var(n));
    EXPECT_EQ(lv->condition, LOPT_CMP_LT);
    EXPECT_EQ(count(), sub(var(n), var(init)));
    EXPECT_EQ(search_dnf_term_by_def(merge, &v)->loop_variable, lv);
}

TEST_F(LoopVar, LessOrEqualOnTheMergeValueCountsOneMore)
{
    // The test reads i before it is advanced and stays in the loop on the
    // fall-through: "exit when i > n".
    stay_number = 0;
    loop_variable_info* lv = run([&](std::vector<dag_node*>& b) {
        dag_node* inc = node(OPC_IOP2, QOP_ADD, 1, use(merge), arg(QK_IMMEDIATE, 1));
        b = {compare(QCC_GT, use(merge), use(n)), inc};
        return inc;
    });
    ASSERT_NE(lv, nullptr);
    // The branch target leaves: the condition that holds in the loop is <=,
    // and the limit is taken against i + 1.
    EXPECT_EQ(lv->condition, LOPT_CMP_LE);
    EXPECT_EQ(lv->limit, add(var(n), k(1)));
    EXPECT_EQ(count(), add(sub(var(n), var(init)), k(2)));
}

TEST_F(LoopVar, ShapesThatAreNoCountedLoopVariable)
{
    // Step 2: a variable, but no count.
    loop_variable_info* lv = run([&](std::vector<dag_node*>& b) {
        dag_node* inc = node(OPC_IOP2, QOP_ADD, 1, use(merge), arg(QK_IMMEDIATE, 2));
        b = {inc, compare(QCC_LT, use(inc), use(n))};
        return inc;
    });
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->step, k(2));
    EXPECT_EQ(count(), nullptr);
}

TEST_F(LoopVar, AnExitTestThatAnIterationMaySkipGivesNoCount)
{
    second_latch = true;
    loop_variable_info* lv = run([&](std::vector<dag_node*>& b) {
        dag_node* inc = node(OPC_IOP2, QOP_ADD, 1, use(merge), arg(QK_IMMEDIATE, 1));
        b = {inc, compare(QCC_LT, use(inc), use(n))};
        return inc;
    });
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->flags & LVAR_INDUCTIVE, 0u);
    EXPECT_EQ(lv->limit, nullptr);
    EXPECT_EQ(count(), nullptr);
}

TEST_F(LoopVar, TwoIncrementsOnOnePathAreNoLoopVariable)
{
    loop_variable_info* lv = run([&](std::vector<dag_node*>& b) {
        dag_node* inc = node(OPC_IOP2, QOP_ADD, 1, use(merge), arg(QK_IMMEDIATE, 1));
        dag_node* inc2 = node(OPC_IOP2, QOP_ADD, 1, use(inc), arg(QK_IMMEDIATE, 1));
        b = {inc, inc2, compare(QCC_LT, use(inc2), use(n))};
        return inc2;
    });
    EXPECT_EQ(lv, nullptr);
}

TEST_F(LoopVar, AStepThatChangesInTheLoopIsNoLoopVariable)
{
    loop_variable_info* lv = run([&](std::vector<dag_node*>& b) {
        dag_node* s = node(OPC_IGETFIELD, 0, 3, use(n));
        s->flags |= DAGN_SIDE_EFFECT;                          // a load: not invariant
        dag_node* inc = node(OPC_IOP2, QOP_ADD, 1, use(merge), use(s));
        b = {s, inc, compare(QCC_LT, use(inc), use(n))};
        return inc;
    });
    EXPECT_EQ(lv, nullptr);
}

TEST_F(LoopVar, AlternativePathsAdvancingAlikeGiveAVariableOfSeveralPaths)
{
    loop_variable_info* lv = run([&](std::vector<dag_node*>& b) {
        dag_node* a1 = node(OPC_IOP2, QOP_SUB, 1, use(merge), arg(QK_NEG_IMMEDIATE, 5));   // i - (-5)
        dag_node* a2 = node(OPC_IOP2, QOP_ADD, 1, use(merge), arg(QK_IMMEDIATE, 5));
        dag_node* join = node(DAGOP_MERGE, 0, 1, use(a1), use(a2));
        b = {a1, a2, join};
        return join;
    });
    ASSERT_NE(lv, nullptr);
    EXPECT_EQ(lv->flags & LVAR_SINGLE_PATH, 0u);
    EXPECT_EQ(lv->step, k(5));

    // Advanced on one path only: the step is not per iteration.
    itvl = {};
    v.intervals = nullptr;
    lv = run([&](std::vector<dag_node*>& b) {
        dag_node* a1 = node(OPC_IOP2, QOP_ADD, 1, use(merge), arg(QK_IMMEDIATE, 1));
        dag_node* join = node(DAGOP_MERGE, 0, 1, use(a1), use(merge));
        b = {a1, join};
        return join;
    });
    EXPECT_EQ(lv, nullptr);
}

// A value of an inner loop changes in every iteration of the enclosing
// loop: taking it for invariant there would make a wrong step or limit.
TEST_F(LoopVar, InvarianceFollowsTheIntervalsThatHoldTheDefinition)
{
    dag_node* a = extdef(1);
    dag_node* inner_merge = node(DAGOP_MERGE, 0, 2, use(a), use(a));
    dag_node* inner_sum = node(OPC_IOP2, QOP_ADD, 3, use(inner_merge), arg(QK_IMMEDIATE, 1));
    dag_node* outer_sum = node(OPC_IOP2, QOP_MUL, 4, use(a), use(a));
    pdg_node* h = block({});
    pdg_node* b = block({outer_sum});
    pdg_node* in = block({inner_merge, inner_sum});
    finish_pdg({{0, 1}, {0, 2}, {1, 2}});
    pdg_node* outer_nodes[] = {h, b, in};
    pdg_node* inner_nodes[] = {in};
    pdg_itvl outer = {}, inner = {};
    outer.node_count = 3;
    outer.nodes = outer_nodes;
    inner.node_count = 1;
    inner.nodes = inner_nodes;
    inner.seq = 1;
    struct {
        const char* what;
        dag_node* def;
        pdg_itvl* itvl;
        int invariant;
    } cases[] = {
        {"an inner value in the outer loop", inner_sum, &outer, 0},
        {"an inner value in the inner loop", inner_sum, &inner, 0},
        {"an outer product of invariants in the inner loop", outer_sum, &inner, 1},
        {"an outer product of invariants in the outer loop", outer_sum, &outer, 1},
        {"a value from before the loop", a, &outer, 1},
    };
    for (auto& c : cases) {
        EXPECT_EQ(is_loop_invariant_darg(use(c.def), c.itvl), c.invariant) << c.what;
        EXPECT_EQ(is_loop_invariant_dnf_exp(var(c.def), c.itvl), c.invariant) << c.what;
    }
    EXPECT_EQ(is_loop_invariant_darg(arg(QK_NEG_IMMEDIATE, 3), &outer), 1);
}

TEST_F(LoopVar, ReverseConditions)
{
    u4 pairs[][2] = {{2, 3}, {4, 7}, {5, 6}, {8, 11}, {9, 10}, {18, 21}, {19, 20}};
    for (auto& p : pairs) {
        EXPECT_EQ(reverse_condition_cmpop(p[0]), p[1]);
        EXPECT_EQ(reverse_condition_cmpop(p[1]), p[0]);
    }
    EXPECT_EQ(reverse_condition_cmpop(1), 0u);
    EXPECT_EQ(reverse_condition_cmpop(12), 0u);
}

}  // namespace

// The outer loop's i + 1 kept in a local across an inner loop: the value
// flow merges that local at the inner loop's header (the inner loop leaves
// it alone: its back operand is the merge itself) and again where the
// inner loop's guard rejoins.  Such merges carry one value and must not
// hide the variable; a merge whose inner loop changes the local must.
TEST_F(LoopVar, MergesOfOneValueAcrossAnInnerLoop)
{
    for (bool changed_inside : {false, true}) {
        itvl = {};
        v.intervals = nullptr;
        loop_variable_info* lv = run([&](std::vector<dag_node*>& b) {
            dag_node* inc = node(OPC_IOP2, QOP_ADD, 9, use(merge), arg(QK_IMMEDIATE, 1));
            dag_node* inner = node(DAGOP_MERGE, 0, 9, use(inc), use(inc));
            dag_node* other = node(OPC_IOP2, QOP_ADD, 9, use(inner), arg(QK_IMMEDIATE, 1));
            inner->args[1].links->target = changed_inside ? other : inner;
            inner->args[1].links->flags = DAGL_BACK;
            dag_node* join = node(DAGOP_MERGE, 0, 9, use(inc), use(inner));
            dag_node* copy = node(OPC_IMOVE, 0, 1, use(join));
            b = {inc, inner, other, join, copy, compare(QCC_LT, use(join), use(n))};
            return copy;
        });
        if (changed_inside) {
            EXPECT_EQ(lv, nullptr);
            continue;
        }
        ASSERT_NE(lv, nullptr);
        EXPECT_EQ(lv->flags, LVAR_VARIABLE | LVAR_SINGLE_PATH | LVAR_INDUCTIVE);
        EXPECT_EQ(lv->step, k(1));
        EXPECT_EQ(lv->limit, var(n));
        EXPECT_EQ(count(), sub(var(n), var(init)));
    }
}
