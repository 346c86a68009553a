// Strength reduction and value commoning on loops built from quadruples
// through the whole analysis (PDG, DAG, loop variables, array accesses).
// A value re-linked wrongly reads a stale element or a local no one writes,
// so each case checks where a user's operand now gets its value from, and
// the cases that must stay as they are matter as much as those that change.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <vector>

#include "dataflow/dataflow.h"
#include "dataflow/df_records.h"
#include "df_graph.h"
#include "df_vm_env.h"
#include "loop/loop.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"
#include "loop_quads.h"

namespace {

using dftest::graph;
using namespace looptest;

constexpr u1 ARRAY_ELEMENT_INT = 3;     // element kind code of int arrays

class LoopSimplify : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

// Locals: 0 i, 1 array a, 2 n, 3, 4, 8 and 9 values in the loop, 5 s (summed and
// live after the loop), 6 x (read only), 7 array b.
constexpr u4 LIVE_AROUND = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 5 | 1u << 6 | 1u << 7;

// 1 -> header 2 -> 3 -> 2 or out to 4; `body` fills block 2, block 3 counts
// i up to n.  Returns the analysed base version.
version_info* analysed_loop(graph& g, const std::function<std::vector<quadruple*>(method_compile_context*)>& body,
                            lopt** out)
{
    g.build(6, {{1}, {2}, {3}, {2, 4}, {5}});
    method_compile_context* m = &g.m;
    m->local_count = 12;
    put(g, 2, body(m));
    put(g, 3, {quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 0), opnd(INT_IMM, 1), 2),
               quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 2), 2)});
    live(g, 2, LIVE_AROUND, LIVE_AROUND);
    live(g, 3, LIVE_AROUND, LIVE_AROUND);
    EXPECT_EQ(generate_dfs_list_traditional(m), 1);
    EXPECT_EQ(construct_loop_structure(m), 1);
    EXPECT_GE(m->loop_count, 1u);
    lopt* lp = create_lopt(mcc_loop(m, 0), m);
    lp->method_state = create_mlopt(m);
    lp->side_effects = create_hash_table(m->total_quad_count, lopt_work_pool(m));
    EXPECT_EQ(generate_pdg(lp), 1);
    version_info* v = lp->base_version;
    EXPECT_NE(v->dnf_terms, nullptr);
    EXPECT_EQ(detect_loop_variable(v, m), 1);
    EXPECT_EQ(generate_array_access_graph(v, m), 1);
    *out = lp;
    return v;
}

quadruple* load(method_compile_context* m, u2 into, u2 array, u2 index)
{
    quadruple* q = quad(m, OPC_IALOAD, 0, opnd(INT_LOCAL, into), opnd(REF_LOCAL, array), opnd(INT_LOCAL, index), 2);
    q->subcode = ARRAY_ELEMENT_INT;
    return q;
}
// a[k] for a constant k.
quadruple* load_at(method_compile_context* m, u2 into, u2 array, u2 k)
{
    quadruple* q = quad(m, OPC_IALOAD, 0, opnd(INT_LOCAL, into), opnd(REF_LOCAL, array), opnd(INT_IMM, k), 2);
    q->subcode = ARRAY_ELEMENT_INT;
    return q;
}
quadruple* sum_into_s(method_compile_context* m, u2 local)
{
    return quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 5), opnd(INT_LOCAL, 5), opnd(INT_LOCAL, local), 2);
}

// The DAG node made from the k-th quadruple of block b.
dag_node* node_of(version_info* v, graph& g, u4 b, u4 k)
{
    quadruple* q = g.block(b)->catbl[k];
    pdg_node* x = v->block_to_node[b];
    for (pdg_statement* s = x->statements; s != nullptr; s = s->next)
        for (u4 i = 0; i < s->count; i++)
            if (s->nodes[i]->origin == q)
                return s->nodes[i];
    return nullptr;
}

// The node whose value an operand reads, through moves.
dag_node* source_of(const dag_arg& a)
{
    dag_link* l = a.links;
    while (l != nullptr && (l->flags & (DAGL_ORDER_A | DAGL_ORDER_B)))
        l = l->next;
    if (l == nullptr)
        return nullptr;
    dag_node* d = l->target;
    if (d->opcode == OPC_IMOVE && d->arg_count == 1)
        return source_of(d->args[0]);
    return d;
}

} // namespace

// Two loads of a[i] (a from outside the loop) in one iteration: the second
// sum reads the first load's value, in the local the first load writes;
// between them a node that forbids loop optimization, or a store into a
// itself, keeps both loads.
TEST_F(LoopSimplify, SecondLoadOfAnElementTakesTheFirstValue)
{
    dftest::run([&](EE*) {
        struct {
            const char* what;
            std::function<quadruple*(method_compile_context*)> between;     // null: nothing
            bool commoned;
        } cases[] = {
            {"nothing between", nullptr, true},
            {"a field store between",
             [](method_compile_context* m) {
                 return quad(m, OPC_IPUTFIELD, 0, opnd(REF_LOCAL, 7), opnd(INT_LOCAL, 6), none(), 1);
             },
             true},
            {"a node that forbids loop optimization",
             [](method_compile_context* m) { return quad(m, OPC_CALL_MARK, 0, none(), none(), none(), 0); }, false},
            {"a lock taken", [](method_compile_context* m) { return quad(m, OPC_MONITOR, 0, none(), opnd(REF_LOCAL, 7), none(), 1); },
             false},
        };
        for (auto& c : cases) {
            graph g;
            lopt* lp = nullptr;
            version_info* v = analysed_loop(
                g,
                [&](method_compile_context* m) {
                    std::vector<quadruple*> qs = {load(m, 3, 1, 0)};
                    if (c.between)
                        qs.push_back(c.between(m));
                    qs.push_back(load(m, 4, 1, 0));
                    qs.push_back(sum_into_s(m, 3));
                    qs.push_back(sum_into_s(m, 4));
                    return qs;
                },
                &lp);
            u4 k = c.between ? 1 : 0;
            dag_node* first = node_of(v, g, 2, 0);
            dag_node* second = node_of(v, g, 2, 1 + k);
            dag_node* use = node_of(v, g, 2, 3 + k);
            ASSERT_NE(first, nullptr) << c.what;
            ASSERT_NE(use, nullptr) << c.what;
            ASSERT_EQ(source_of(use->args[1]), second) << c.what;
            ASSERT_EQ(do_simple_value_commoning(v, &g.m, lp), 1) << c.what;
            if (c.commoned) {
                EXPECT_EQ(source_of(use->args[1]), first) << c.what;
                // What the use reads is the local the first load writes, or
                // the move of it.
                dag_node* direct = use->args[1].links->target;
                EXPECT_EQ(use->args[1].operand.number, direct->result->operand.number) << c.what;
            } else {
                EXPECT_EQ(source_of(use->args[1]), second) << c.what;
            }
        }
    });
}

// A store between the two loads: into the same array it always keeps the
// second load; into another array from outside the loop it commons the
// loads behind a run-time test that the arrays differ.
TEST_F(LoopSimplify, StoresBetweenTheLoads)
{
    dftest::run([&](EE*) {
        struct {
            const char* what;
            u2 stored_array;
            bool commoned;
        } cases[] = {
            {"store into a", 1, false},
            {"store into b", 7, true},
        };
        for (auto& c : cases) {
            graph g;
            lopt* lp = nullptr;
            version_info* v = analysed_loop(
                g,
                [&](method_compile_context* m) {
                    quadruple* st = quad(m, OPC_IASTORE, 0, none(), none(), none(), 0);
                    operand_list(m, st, {{REF_LOCAL, c.stored_array}, {INT_LOCAL, 0}, {INT_LOCAL, 6}});
                    st->subcode = ARRAY_ELEMENT_INT;
                    return std::vector<quadruple*>{load(m, 3, 1, 0), st, load(m, 4, 1, 0), sum_into_s(m, 3),
                                                   sum_into_s(m, 4)};
                },
                &lp);
            version_info* fallback = nullptr;
            version_info* fast = nullptr;
            fallback = generate_new_version(v, &fast, lopt_work_pool(&g.m), lp);
            ASSERT_NE(fallback, nullptr);
            ASSERT_EQ(fast, v);
            ASSERT_EQ(generate_trivial_versioning_test(fast, fallback, lp), 1);
            dag_node* first = node_of(v, g, 2, 0);
            dag_node* second = node_of(v, g, 2, 2);
            dag_node* use = node_of(v, g, 2, 4);
            ASSERT_EQ(source_of(use->args[1]), second) << c.what;
            ASSERT_EQ(do_simple_value_commoning(v, &g.m, lp), 1) << c.what;
            EXPECT_EQ(source_of(use->args[1]), c.commoned ? first : second) << c.what;
            EXPECT_EQ(lp->first_test != nullptr && vtest_kind(lp->first_test) != 0, c.commoned) << c.what;
        }
    });
}

// !!x is x: the user of the outer "not" reads x itself (here from outside
// the loop, local 6), and the pass asks for copy propagation.  When the
// inner "not" has a user of its own, or x is written again in the loop (the
// user would read the new x), the pair stays.
TEST_F(LoopSimplify, DoubleBooleanNotIsItsOperand)
{
    dftest::run([&](EE*) {
        enum { PLAIN, INNER_USED, X_WRITTEN };
        for (int c : {PLAIN, INNER_USED, X_WRITTEN}) {
            graph g;
            lopt* lp = nullptr;
            version_info* v = analysed_loop(
                g,
                [&](method_compile_context* m) {
                    std::vector<quadruple*> qs = {
                        quad(m, OPC_IOP1, QOP_BOOLNOT, opnd(INT_LOCAL, 3), opnd(INT_LOCAL, 6), none(), 1),
                        quad(m, OPC_IOP1, QOP_BOOLNOT, opnd(INT_LOCAL, 4), opnd(INT_LOCAL, 3), none(), 1),
                        sum_into_s(m, 4)};
                    if (c == INNER_USED)
                        qs.push_back(sum_into_s(m, 3));
                    if (c == X_WRITTEN)
                        qs.insert(qs.begin() + 1, quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 6), opnd(INT_LOCAL, 6),
                                                       opnd(INT_IMM, 1), 2));
                    return qs;
                },
                &lp);
            u4 k = c == X_WRITTEN ? 1 : 0;
            dag_node* outer = node_of(v, g, 2, 1 + k);
            dag_node* use = node_of(v, g, 2, 2 + k);
            ASSERT_EQ(source_of(use->args[1]), outer);
            dataflow_pass_context pc = {};
            ASSERT_EQ(lopt_reduce_strength(v, &g.m, &pc), 1);
            if (c != PLAIN) {
                EXPECT_EQ(source_of(use->args[1]), outer) << c;
                EXPECT_EQ(pc.flags & DFP_COPYPROPA_WANTED, 0u) << c;
                continue;
            }
            dag_node* x = source_of(use->args[1]);
            ASSERT_NE(x, nullptr);
            EXPECT_EQ(x->opcode, DAGOP_EXTDEF);
            EXPECT_EQ(use->args[1].operand.number, 6);
            EXPECT_EQ(outer->result->links, nullptr);
            EXPECT_EQ(pc.flags & DFP_COPYPROPA_WANTED, DFP_COPYPROPA_WANTED);
        }
    });
}

// Two loads of a[i][i]: a store of a row into another array between them
// may replace a[i] itself (the arrays may be one), so the element is loaded
// again; with no store between, the second load takes the first value.
TEST_F(LoopSimplify, RowStoreBetweenTwoDimensionalLoads)
{
    dftest::run([&](EE*) {
        for (bool row_store : {false, true}) {
            graph g;
            lopt* lp = nullptr;
            version_info* v = analysed_loop(
                g,
                [&](method_compile_context* m) {
                    auto row = [&](u2 into) {
                        return quad(m, OPC_AALOAD, 0, opnd(REF_LOCAL, into), opnd(REF_LOCAL, 1), opnd(INT_LOCAL, 0), 2);
                    };
                    std::vector<quadruple*> qs = {row(3), load(m, 4, 3, 0)};
                    if (row_store) {
                        quadruple* st = quad(m, OPC_AASTORE, 0, none(), none(), none(), 0);
                        operand_list(m, st, {{REF_LOCAL, 7}, {INT_LOCAL, 0}, {REF_LOCAL, 3}});
                        qs.push_back(st);
                    }
                    qs.push_back(row(8));
                    qs.push_back(load(m, 9, 8, 0));
                    qs.push_back(sum_into_s(m, 4));
                    qs.push_back(sum_into_s(m, 9));
                    return qs;
                },
                &lp);
            version_info* fast = nullptr;
            ASSERT_NE(generate_new_version(v, &fast, lopt_work_pool(&g.m), lp), nullptr);
            ASSERT_EQ(generate_trivial_versioning_test(fast, lp->versions->next, lp), 1);
            u4 k = row_store ? 1 : 0;
            dag_node* first = node_of(v, g, 2, 1);
            dag_node* second = node_of(v, g, 2, 3 + k);
            dag_node* use = node_of(v, g, 2, 5 + k);
            ASSERT_EQ(source_of(use->args[1]), second) << row_store;
            ASSERT_EQ(do_simple_value_commoning(v, &g.m, lp), 1) << row_store;
            EXPECT_EQ(source_of(use->args[1]), row_store ? second : first) << row_store;
        }
    });
}

// A version without DAG nodes gets no value tables; one with nodes gets
// four, each with a bucket per node.
TEST_F(LoopSimplify, ValueTablesFollowTheNodeCount)
{
    dftest::run([&](EE*) {
        method_compile_context m = {};
        m.pool2 = jit_wmem_init(0);
        for (u4 nodes : {0u, 5u}) {
            version_info v = {};
            v.dag_node_count = nodes;
            ASSERT_EQ(init_value_numbering_table(&v, &m), 1);
            for (hash_table* t : {v.dnf_terms, v.dnf_exps, v.size_checks, v.dnf_memo}) {
                if (nodes == 0) {
                    EXPECT_EQ(t, nullptr);
                } else {
                    ASSERT_NE(t, nullptr);
                    EXPECT_EQ(t->bucket_count, nodes);
                }
            }
        }
        jit_wmem_free(m.pool2);
    });
}

// Three loads of a[i]: both later ones read the first one's value, and the
// second, whether it became a copy or lost its users, is never what the
// third reads.
TEST_F(LoopSimplify, ThreeLoadsShareTheFirst)
{
    dftest::run([&](EE*) {
        graph g;
        lopt* lp = nullptr;
        version_info* v = analysed_loop(
            g,
            [&](method_compile_context* m) {
                return std::vector<quadruple*>{load(m, 3, 1, 0), load(m, 4, 1, 0), load(m, 8, 1, 0),
                                               sum_into_s(m, 3), sum_into_s(m, 4), sum_into_s(m, 8)};
            },
            &lp);
        dag_node* first = node_of(v, g, 2, 0);
        ASSERT_EQ(do_simple_value_commoning(v, &g.m, lp), 1);
        for (u4 k : {3u, 4u, 5u})
            EXPECT_EQ(source_of(node_of(v, g, 2, k)->args[1]), first) << k;
    });
}

// a[0] loaded before and after an inner loop whose body stores into a: the
// walk between the loads meets the inner loop and the second load stays.
// The inner body comes after the second load in reverse postorder, so a
// walk that only looked between the two would miss the store.
TEST_F(LoopSimplify, InnerLoopBetweenTheLoadsKeepsTheSecond)
{
    dftest::run([&](EE*) {
        graph g;
        // 1 -> outer header 2 -> inner header 3 -> body 4 -> 3; 3 -> 5 -> 2
        // or out to 6.
        g.build(8, {{1}, {2}, {3}, {4, 5}, {3}, {2, 6}, {7}});
        method_compile_context* m = &g.m;
        m->local_count = 12;
        put(g, 2, {load_at(m, 3, 1, 0), sum_into_s(m, 3)});
        put(g, 3, {quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, 10), opnd(INT_LOCAL, 2), 2)});
        quadruple* st = quad(m, OPC_IASTORE, 0, none(), none(), none(), 0);
        operand_list(m, st, {{REF_LOCAL, 1}, {INT_IMM, 0}, {INT_LOCAL, 6}});
        st->subcode = ARRAY_ELEMENT_INT;
        put(g, 4, {st, quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 10), opnd(INT_LOCAL, 10), opnd(INT_IMM, 1), 2)});
        put(g, 5, {load_at(m, 4, 1, 0), sum_into_s(m, 4),
                   quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 0), opnd(INT_IMM, 1), 2),
                   quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 2), 2)});
        u4 around = LIVE_AROUND | 1u << 10;
        for (u4 b : {2u, 3u, 4u, 5u})
            live(g, b, around, around);
        ASSERT_EQ(generate_dfs_list_traditional(m), 1);
        ASSERT_EQ(construct_loop_structure(m), 1);
        loop_table_record* outer = nullptr;
        for (u4 i = 0; i < m->loop_count; i++)
            if (mcc_loop(m, i)->body != nullptr && mcc_loop(m, i)->body->entry_id == 2)
                outer = mcc_loop(m, i);
        ASSERT_NE(outer, nullptr);
        lopt* lp = create_lopt(outer, m);
        lp->method_state = create_mlopt(m);
        lp->side_effects = create_hash_table(m->total_quad_count, lopt_work_pool(m));
        ASSERT_EQ(generate_pdg(lp), 1);
        ASSERT_EQ(lp->flags & LOPT_LEAVE_ALONE, 0u);
        version_info* v = lp->base_version;
        ASSERT_EQ(detect_loop_variable(v, m), 1);
        ASSERT_EQ(generate_array_access_graph(v, m), 1);
        ASSERT_GT(v->block_to_node[4]->rpo, v->block_to_node[5]->rpo);
        dag_node* second = node_of(v, g, 5, 0);
        dag_node* use = node_of(v, g, 5, 1);
        ASSERT_EQ(source_of(use->args[1]), second);
        ASSERT_EQ(do_simple_value_commoning(v, m, lp), 1);
        EXPECT_EQ(source_of(use->args[1]), second);
    });
}
