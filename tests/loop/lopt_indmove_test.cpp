// Outer induction values moved into the inner loop's entry pad, on a
// two-level nest built from quadruples and analysed as the loop optimizer's
// driver does (PDG, DAG, loop variables).  A variable that is moved must
// give the inner loop the value the carried one had in every outer
// iteration: each case evaluates the pad's nodes for the first outer
// iterations.  A variable read elsewhere must keep its increment.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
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

class InductionPad : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

constexpr u4 BB_RESHAPE_PAD = 0x4;      // block made by loop reshaping

// Locals: 0 i (the counter), 2 n, 5 s (summed and live after the loop), 6 k
// (the candidate), 7 a second inner loop's counter, 10 j (the inner
// counter), 11 x (read only).
constexpr u2 I = 0, N = 2, S = 5, K = 6, J2 = 7, J = 10, X = 11;
constexpr u4 AROUND = 1u << I | 1u << N | 1u << S | 1u << K | 1u << J2 | 1u << J | 1u << X;
constexpr s4 I0 = 2, K0 = 5;

struct nest_case {
    const char* what;
    u2 k_op;            // QOP_ADD or QOP_SUB
    u2 k_step;
    bool k_before;      // k advanced before the inner loop (else after it)
    u2 i_step;          // the counter's step
    bool k_after_loop;  // k read after the loop
    bool k_outer_read;  // k read in the outer loop's own blocks
    bool second_inner;  // a second inner loop after the first
    bool moved;
};

struct nest {
    graph g;
    lopt* lp = nullptr;
    version_info* v = nullptr;
    quadruple* k_inc = nullptr;
    quadruple* i_inc = nullptr;
    quadruple* use = nullptr;   // s += k in the inner loop
};

quadruple* add(method_compile_context* m, u2 op, u2 local, u2 step)
{
    return quad(m, OPC_IOP2, op, opnd(INT_LOCAL, local), opnd(INT_LOCAL, local), opnd(INT_IMM, step), 2);
}
quadruple* below(method_compile_context* m, u2 local, u2 limit)
{
    return quad(m, OPC_IFCMP, QCC_LT, none(), opnd(INT_LOCAL, local), opnd(INT_LOCAL, limit), 2);
}

// 0 -> pad 1 -> outer header 2 -> inner 3 (s += k; j++; j < n: 3) -> 4
// (i++; i < n: 2) -> out 5; with a second inner loop, 4 goes on to 5 (j2++;
// j2 < n: 5) -> 6 (i < n: 2) -> out 7.  k is advanced in 2 or in 4.  A
// compare branches to its block's second successor.
void build_nest(nest& t, const nest_case& c)
{
    graph& g = t.g;
    if (c.second_inner)
        g.build(9, {{1}, {2}, {3}, {4, 3}, {5}, {6, 5}, {7, 2}, {8}});
    else
        g.build(7, {{1}, {2}, {3}, {4, 3}, {5, 2}, {6}});
    method_compile_context* m = &g.m;
    m->local_count = 12;
    t.k_inc = c.k_op == QOP_ADD ? add(m, QOP_ADD, K, c.k_step) : add(m, QOP_SUB, K, c.k_step);
    t.i_inc = add(m, QOP_ADD, I, c.i_step);
    t.use = quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, S), opnd(INT_LOCAL, S), opnd(INT_LOCAL, K), 2);
    quadruple* outer_read = quad(m, OPC_IOP2, QOP_XOR, opnd(INT_LOCAL, X), opnd(INT_LOCAL, X), opnd(INT_LOCAL, K), 2);
    std::vector<quadruple*> head, tail;
    if (c.k_before)
        head.push_back(t.k_inc);
    if (c.k_outer_read)
        head.push_back(outer_read);
    put(g, 1, {quad(m, OPC_IMOVE, 0, opnd(INT_LOCAL, J), opnd(INT_IMM, 0), none(), 1)});
    put(g, 2, head.empty() ? std::vector<quadruple*>{quad(m, OPC_IMOVE, 0, opnd(INT_LOCAL, J), opnd(INT_IMM, 0),
                                                          none(), 1)}
                           : head);
    put(g, 3, {t.use, add(m, QOP_ADD, J, 1), below(m, J, N)});
    if (!c.k_before)
        tail.push_back(t.k_inc);
    tail.push_back(t.i_inc);
    if (c.second_inner) {
        put(g, 4, tail);
        put(g, 5, {add(m, QOP_ADD, J2, 1), below(m, J2, N)});
        put(g, 6, {below(m, I, N)});
    } else {
        tail.push_back(below(m, I, N));
        put(g, 4, tail);
    }
    u4 last = c.second_inner ? 7 : 5;
    for (u4 b = 1; b < last; b++)
        live(g, b, AROUND, AROUND);
    live(g, last, 1u << S | (c.k_after_loop ? 1u << K : 0), 0);
}

// Runs the loop stage and the optimizer's analysis on the outer loop, with
// block 1 as the loop's entry pad.
bool analyse(nest& t)
{
    method_compile_context* m = &t.g.m;
    if (generate_dfs_list_traditional(m) != 1 || construct_loop_structure(m) != 1)
        return false;
    loop_table_record* outer = nullptr;
    for (u4 i = 0; i < m->loop_count; i++)
        if (mcc_loop(m, i)->body != nullptr && mcc_loop(m, i)->body->entry_id == 2)
            outer = mcc_loop(m, i);
    if (outer == nullptr)
        return false;
    // What loop reshaping leaves: the pad heads the outer level.
    loopattribute* body = outer->body;
    bbattr* pad = t.g.block(1);
    pad->flags |= BB_RESHAPE_PAD;
    auto** blocks = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, (body->block_count + 1) * sizeof(bbattr*)));
    blocks[0] = pad;
    memcpy(blocks + 1, body->blocks, body->block_count * sizeof(bbattr*));
    body->blocks = blocks;
    body->block_count++;
    body->entry_id = 1;
    body->entry_block = pad;
    t.lp = create_lopt(outer, m);
    t.lp->method_state = create_mlopt(m);
    t.lp->side_effects = create_hash_table(m->total_quad_count, lopt_work_pool(m));
    if (generate_pdg(t.lp) != 1 || (t.lp->flags & LOPT_LEAVE_ALONE) != 0)
        return false;
    t.v = t.lp->base_version;
    return detect_loop_variable(t.v, m) == 1;
}

dag_node* node_of(version_info* v, const quadruple* q)
{
    for (pdg_node* x = v->nodes; x != nullptr; x = x->next)
        for (pdg_statement* s = x->statements; s != nullptr; s = s->next)
            for (u4 i = 0; i < s->count; i++)
                if (s->nodes[i]->origin == q)
                    return s->nodes[i];
    return nullptr;
}

dag_node* data_source(const dag_arg& a)
{
    for (dag_link* l = a.links; l != nullptr; l = l->next)
        if (!(l->flags & (DAGL_ORDER_A | DAGL_ORDER_B)))
            return l->target;
    return nullptr;
}

// The value of an argument in outer iteration `done` + 1 (done iterations
// completed), with the locals' entry values.
struct evaluator {
    dag_node* i_merge;
    dag_node* i_inc;
    s4 i_step;
    s4 done;
    std::map<u4, s4> entry;

    s4 arg(const dag_arg& a)
    {
        switch (a.operand.kind & QK_KIND_MASK) {
        case QK_IMMEDIATE: return a.operand.number;
        case QK_NEG_IMMEDIATE: return -static_cast<s4>(a.operand.number);
        case QK_CONSTANT: return static_cast<s4>(a.extra);
        case QK_VARIABLE: break;
        default: ADD_FAILURE() << "argument kind " << int(a.operand.kind); return 0;
        }
        EXPECT_EQ(a.operand.kind >> QT_SHIFT, QT_INT) << "an operand without its type";
        dag_node* d = data_source(a);
        if (d == nullptr) {
            ADD_FAILURE() << "an unlinked variable";
            return 0;
        }
        return node(d);
    }
    s4 node(dag_node* d)
    {
        if (d == i_merge)
            return I0 + i_step * done;
        if (d == i_inc)
            return I0 + i_step * (done + 1);
        switch (d->opcode) {
        case DAGOP_EXTDEF: return entry.at(d->result->operand.number);
        case OPC_IMOVE: return arg(d->args[0]);
        case OPC_IOP1: return -arg(d->args[0]);
        case OPC_IOP2: break;
        default: ADD_FAILURE() << "opcode " << int(d->opcode); return 0;
        }
        u4 x = static_cast<u4>(arg(d->args[0])), y = static_cast<u4>(arg(d->args[1]));
        switch (d->subopcode) {
        case QOP_ADD: return static_cast<s4>(x + y);
        case QOP_SUB: return static_cast<s4>(x - y);
        case QOP_MUL: return static_cast<s4>(x * y);
        default: ADD_FAILURE() << "operation " << d->subopcode; return 0;
        }
    }
};

} // namespace

TEST_F(InductionPad, GateAndValuesInEveryOuterIteration)
{
    const nest_case cases[] = {
        {"k += 3 before the inner loop", QOP_ADD, 3, true, 1, false, false, false, true},
        {"k += 3 after the inner loop", QOP_ADD, 3, false, 1, false, false, false, true},
        {"k -= 2 before", QOP_SUB, 2, true, 1, false, false, false, true},
        {"k -= 2 after", QOP_SUB, 2, false, 1, false, false, false, true},
        {"k read after the loop", QOP_ADD, 3, true, 1, true, false, false, false},
        {"k read in the outer loop's blocks", QOP_ADD, 3, true, 1, false, true, false, false},
        {"a counter of step 2 gives no trip count", QOP_ADD, 3, true, 2, false, false, false, false},
        {"two inner loops", QOP_ADD, 3, true, 1, false, false, true, false},
    };
    for (const nest_case& c : cases) {
        dftest::run([&](EE*) {
            nest t;
            build_nest(t, c);
            ASSERT_TRUE(analyse(t)) << c.what;
            method_compile_context* m = &t.g.m;
            dag_node* k_inc = node_of(t.v, t.k_inc);
            dag_node* i_inc = node_of(t.v, t.i_inc);
            dag_node* use = node_of(t.v, t.use);
            ASSERT_NE(k_inc, nullptr) << c.what;
            ASSERT_NE(i_inc, nullptr) << c.what;
            ASSERT_NE(use, nullptr) << c.what;
            loop_variable_info* ctl = nullptr;
            for (loop_variable_info* lv = t.v->intervals->loop_variables; lv != nullptr; lv = lv->next)
                if (lv->increment == i_inc)
                    ctl = lv;
            ASSERT_NE(ctl, nullptr) << c.what;
            u4 nodes_before = t.v->dag_node_count;
            ASSERT_EQ(move_unused_inductive_calculation(t.v, m, t.lp), 1) << c.what;
            bool unlinked = k_inc->result->links == nullptr && k_inc->args[0].links == nullptr;
            EXPECT_EQ(unlinked, c.moved) << c.what << ": the increment";
            if (!c.moved) {
                EXPECT_EQ(t.v->dag_node_count, nodes_before) << c.what;
                return;
            }
            // The inner loop reads k through its header merge, whose value
            // from outside now comes from the pad.
            dag_node* from = data_source(use->args[1]);
            ASSERT_NE(from, nullptr) << c.what;
            while (from->opcode == DAGOP_MERGE) {
                dag_node* next = nullptr;
                for (u4 a = 0; a < from->arg_count && next == nullptr; a++)
                    if (from->args[a].links != nullptr && !(from->args[a].links->flags & DAGL_BACK))
                        next = data_source(from->args[a]);
                ASSERT_NE(next, nullptr) << c.what;
                from = next;
            }
            EXPECT_GE(from->number, nodes_before) << c.what << ": not a new node";
            EXPECT_EQ(from->result->operand.number, K) << c.what << ": the pad writes k's own local";
            ASSERT_NE(from->statement, nullptr) << c.what;
            EXPECT_EQ(from->statement->node, t.v->block_to_node[2]) << c.what << ": not in the inner entry pad";
            evaluator e = {ctl->merge, i_inc, c.i_step, 0, {{I, I0}, {K, K0}, {N, 40}, {S, 0}, {X, 0}, {J, 0}}};
            s4 step = c.k_op == QOP_ADD ? c.k_step : -static_cast<s4>(c.k_step);
            for (s4 done = 0; done < 4; done++) {
                e.done = done;
                EXPECT_EQ(e.node(from), K0 + step * (done + (c.k_before ? 1 : 0)))
                    << c.what << ", after " << done << " outer iterations";
            }
        });
    }
}
