// DNF expressions generated as quadruples for the versioning tests: the
// generated code, run by a small evaluator over the temporaries, must give
// the value of the expression (a wrong bound lets the fast loop version
// index out of bounds), and its length must be what count_code_of_dnf_exp
// promised the caller who sized the block.
#include <map>

#include "lopt_dag_fixture.h"

namespace {

// Fixture that lends the generator eight ready temporaries and interprets what it emits.
// Expression variables get small numbers and temporaries start at 100, so the number alone tells
// an input from a scratch result.
struct DnfCode : looptest::LoptDag {
    u4 temps[8] = {100, 101, 102, 103, 104, 105, 106, 107};
    // Variables and temporaries share one map keyed by local number. The lookup in read uses at(),
    // which throws for a number that nothing has written, so code that uses a temporary before
    // defining it cannot pass quietly.
    std::map<u4, s4> locals;

    void SetUp() override
    {
        looptest::LoptDag::SetUp();
        l.temp_base = temps;
        l.temp_capacity = 8;
        // Depth equals capacity here, so the generator starts with all eight temporaries
        // available; the short-stack test sets both to 0 instead.
        l.temp_depth = 8;
    }
    // The operand kind decides where the value lives: in the map, in the operand's own number, in
    // that number negated, or in the value word of the quadruple q. The last kind is why the
    // quadruple is passed along with its operand.
    s4 read(const quadruple& q, const quad_operand& o)
    {
        switch (o.kind) {
        case 0x11: return locals.at(o.number);
        case 0x13: return o.number;
        case 0x14: return -static_cast<s4>(o.number);
        case 0x15: return static_cast<s4>(q.value);
        default: ADD_FAILURE() << "operand kind " << int(o.kind); return 0;
        }
    }
    // Runs the code and returns what the target operand reads.
    s4 run(const quadruple* code, u4 n, const quad_operand& target)
    {
        for (u4 i = 0; i < n; i++) {
            const quadruple& q = code[i];
            // The first source is read before the opcode is examined, because each accepted form
            // has one. The second is read only for OPC_IOP2, since the one-operand forms need not
            // hold a readable operand there.
            s4 a = read(q, q.src1), r = 0;
            if (q.opcode == OPC_IMOVE) {
                EXPECT_EQ(q.opcount, 1);
                r = a;
            } else if (q.opcode == OPC_IOP1 && q.op == QOP_NEG) {
                EXPECT_EQ(q.opcount, 1);
                r = -a;
            } else if (q.opcode == OPC_IOP2) {
                EXPECT_EQ(q.opcount, 2);
                s4 b = read(q, q.src2);
                r = q.op == QOP_ADD ? a + b : q.op == QOP_SUB ? a - b : q.op == QOP_MUL ? a * b
                    : q.op == QOP_MAX ? (a > b ? a : b) : q.op == QOP_MIN ? (a < b ? a : b) : 0;
            } else {
                ADD_FAILURE() << "opcode " << int(q.opcode);
            }
            EXPECT_EQ(q.result.kind, 0x11);
            // A write below 100 would overwrite an input such as i or n, and later quadruples
            // would then compute from the wrong value.
            EXPECT_GE(q.result.number, 100);            // only temporaries are written
            locals[q.result.number] = r;
        }
        // The target is read against an empty quadruple whose value word is 0. A target of kind
        // 0x15 would therefore read as 0, so a constant such as 70000 has to arrive in a
        // temporary.
        quadruple none = {};
        return read(none, target);
    }
};

TEST_F(DnfCode, GeneratedCodeComputesTheExpression)
{
    dag_node* di = extdef(1);
    dag_node* dj = extdef(2);
    dag_node* dn = extdef(3);
    locals = {{1, 7}, {2, -3}, {3, 40}};
    dnf_expression* i = var(di);
    dnf_expression* j = var(dj);
    dnf_expression* n = var(dn);
    struct {
        const char* what;
        dnf_expression* e;
        s4 value;
        // Expected number of quadruples. It is 0 when the target operand can name the result
        // directly, as for i, 5 and -5, while 70000 costs one quadruple to load.
        u4 length;
    } cases[] = {
        {"i", i, 7, 0},
        {"-i", sub(k(0), i), -7, 1},
        {"5", k(5), 5, 0},
        {"-5", k(-5), -5, 0},
        {"70000", k(70000), 70000, 1},
        {"-70000", k(-70000), -70000, 1},
        {"i - j + 5", add(sub(i, j), k(5)), 15, 3},
        {"-i + j", sub(j, i), -10, 3},
        {"n - 70000", sub(n, k(70000)), 40 - 70000, 3},
        {"max(i, n - 1) + n - 1", sub(add(fn(DNF_FN_MAXIMUM, i, sub(n, k(1))), n), k(1)), 39 + 40 - 1, 7},
        {"-min(i, j)", sub(k(0), fn(DNF_FN_MINIMUM, i, j)), 3, 3},
        {"i + n * j", add(i, fn(DNF_FN_PRODUCT, n, j)), 7 - 120, 4},
    };
    for (auto& c : cases) {
        u4 length = count_code_of_dnf_exp(c.e);
        EXPECT_EQ(length, c.length) << c.what;
        // One zeroed quadruple is added behind the promised length. Its opcode must still be 0
        // after generation, which shows that nothing was written just past the count.
        std::vector<quadruple> code(length + 1);
        quad_operand target = {};
        ASSERT_EQ(generate_code_from_dnf_exp(c.e, code.data(), 0, &target, &l), 1) << c.what;
        EXPECT_EQ(run(code.data(), length, target), c.value) << c.what;
        EXPECT_EQ(code[length].opcode, 0) << c.what << ": code past its count";
    }
}

// A short temporary stack grows: the new temporaries are locals past the
// method's own.
TEST_F(DnfCode, TemporariesAreMadeWhenTheStackIsShort)
{
    l.temp_capacity = 0;
    l.temp_depth = 0;
    // New temporaries are numbered from the method's local count, so 100 keeps them clear of
    // variable 1 and satisfies the lower bound that run checks.
    mc.local_count = 100;
    locals = {{1, 7}};
    dnf_expression* e = add(var(extdef(1)), k(1));
    u4 length = count_code_of_dnf_exp(e);
    std::vector<quadruple> code(length + 1);
    quad_operand target = {};
    ASSERT_EQ(generate_code_from_dnf_exp(e, code.data(), 0, &target, &l), 1);
    EXPECT_EQ(run(code.data(), length, target), 8);
    EXPECT_GE(l.temp_depth, 1u);
}

// The same expressions as DAG nodes for an entry pad: the nodes, evaluated
// through their links, give the value at the using argument, and the out
// list puts every definition before its uses (the statement's order).
struct DnfDag : DnfCode {
    // Place of each generated node in the current out list, rebuilt for every case. eval_arg uses
    // it to reject a node that is reachable through links but was left out of the list.
    std::map<dag_node*, u4> position;

    // Evaluates recursively from a use back to its definitions, following the first link of each
    // variable argument. Recursion ends at constants and at DAGOP_EXTDEF nodes, whose values come
    // from locals and which do not belong to the out list.
    s4 eval_arg(const dag_arg& a)
    {
        switch (a.operand.kind & QK_KIND_MASK) {
        case QK_IMMEDIATE: return a.operand.number;
        case QK_NEG_IMMEDIATE: return -static_cast<s4>(a.operand.number);
        case QK_CONSTANT: return static_cast<s4>(a.extra);
        case QK_VARIABLE: break;
        default: ADD_FAILURE() << "argument kind " << int(a.operand.kind); return 0;
        }
        if (!a.links) {
            ADD_FAILURE() << "an unlinked variable";
            return 0;
        }
        dag_node* d = a.links->target;
        if (d->opcode == DAGOP_EXTDEF)
            return locals.at(d->result->operand.number);
        EXPECT_TRUE(position.count(d)) << "a node outside the out list";
        s4 x = eval_arg(d->args[0]);
        // Moves and negations return here, before the second argument is evaluated, because they
        // have only one operand to read.
        switch (d->opcode) {
        case OPC_IMOVE: return x;
        case OPC_IOP1: return -x;
        default: break;
        }
        s4 y = eval_arg(d->args[1]);
        switch (d->subopcode) {
        case QOP_ADD: return x + y;
        case QOP_SUB: return x - y;
        case QOP_MUL: return x * y;
        case QOP_MAX: return x > y ? x : y;
        default: return x < y ? x : y;
        }
    }
};

TEST_F(DnfDag, NodesComputeTheExpressionInDefinitionOrder)
{
    dag_node* di = extdef(1);
    dag_node* dj = extdef(2);
    dag_node* dn = extdef(3);
    locals = {{1, 7}, {2, -3}, {3, 40}};
    dnf_expression* i = var(di);
    dnf_expression* j = var(dj);
    dnf_expression* n = var(dn);
    dnf_expression* a = var(extdef(4));
    dnf_expression* b = var(extdef(5));
    locals[4] = 11;
    locals[5] = 2;
    struct {
        const char* what;
        dnf_expression* e;
        s4 value;
    } cases[] = {
        {"i", i, 7},
        {"-70000", k(-70000), -70000},
        {"-i", sub(k(0), i), -7},
        {"i - j + 5", add(sub(i, j), k(5)), 15},
        {"-i + j - 70000", sub(sub(j, i), k(70000)), -70010},
        {"max(i, n - 1) + n - 1", sub(add(fn(DNF_FN_MAXIMUM, i, sub(n, k(1))), n), k(1)), 39 + 40 - 1},
        {"-min(i, j)", sub(k(0), fn(DNF_FN_MINIMUM, i, j)), 3},
        {"max of four", [&] {
             // The four-operand maximum is interned as a single term rather than nested from
             // two-operand calls. The operand array comes from the pool, so it outlives the
             // lambda. The values are 7, -3, 11 and 2, giving 11.
             auto** xs = static_cast<dnf_expression**>(jit_wmem_alloc(pool, 4 * sizeof(dnf_expression*)));
             xs[0] = i; xs[1] = j; xs[2] = a; xs[3] = b;
             return intern_dnf_expression_from_term(intern_dnf_term_by_expression(DNF_FN_MAXIMUM, xs, 4, &v, pool),
                                                    0, &v, pool);
         }(), 11},
    };
    for (auto& c : cases) {
        dag_node* user = node(OPC_IOP2, QOP_ADD, 9, arg(QK_IMMEDIATE, 0), arg(QK_IMMEDIATE, 0));
        dag_arg* use_arg = &user->args[1];
        use_arg->index = 1;
        dag_list* out = nullptr;
        // Taken after the user node is created, so that node is not counted as generated. Every
        // listed node must be numbered from here on, and the growth of the counter must equal the
        // list length, so no new node is missing from the list.
        u4 before = v.dag_node_count;
        ASSERT_EQ(generate_dag_nodes_from_expression(c.e, user, use_arg, &out, &v, pool, &l), 1) << c.what;
        position.clear();
        u4 at = 0;
        for (dag_list* e = out; e; e = e->next) {
            position[e->item] = at++;
            EXPECT_GE(e->item->number, before) << c.what;
        }
        EXPECT_EQ(v.dag_node_count - before, at) << c.what;
        // Links to nodes outside the list, such as the external definitions, are skipped. For the
        // others the definition must stand strictly earlier, since the list order becomes the
        // statement order.
        for (dag_list* e = out; e; e = e->next)
            for (u4 x = 0; x < e->item->arg_count; x++)
                for (dag_link* d = e->item->args[x].links; d; d = d->next)
                    if (position.count(d->target)) {
                        EXPECT_LT(position[d->target], position[e->item]) << c.what << ": a use before its definition";
                    }
        EXPECT_EQ(eval_arg(*use_arg), c.value) << c.what;
    }
}

TEST_F(DnfDag, EntryPadStatementGoesBeforeTheFirstSideEffect)
{
    dag_node* plain = node(OPC_IMOVE, 0, 1, arg(QK_IMMEDIATE, 1));
    dag_node* anchor = node(DAGOP_SEFF, 0, QUAD_NO_NUMBER);
    pdg_node* pad = block({plain});
    pdg_statement* effects = &statements.emplace_back();
    *effects = {};
    effects->count = 1;
    effects->nodes = static_cast<dag_node**>(jit_wmem_alloc(pool, sizeof(dag_node*)));
    effects->nodes[0] = anchor;
    effects->node = pad;
    // The pad now holds the plain statement followed by the one with the side-effect anchor,
    // linked in both directions by hand. The new statement has to land between these two.
    pad->statements->next = effects;
    effects->prev = pad->statements;
    pdg_list entry = {pad, nullptr};
    pdg_itvl itvl = {};
    itvl.id = 3;
    itvl.entries = &entry;
    v.intervals = &itvl;

    dag_node* user = node(OPC_IOP2, QOP_ADD, 9, arg(QK_IMMEDIATE, 0), arg(QK_IMMEDIATE, 0));
    user->args[1].index = 1;
    dag_list* out = nullptr;
    // The constant -70000 gets a node of its own, which gives the insertion something to place;
    // the node's first argument carries the value in extra as its unsigned bit pattern.
    ASSERT_EQ(generate_dag_nodes_from_expression(k(-70000), user, &user->args[1], &out, &v, pool, &l), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->item->args[0].extra, static_cast<u4>(-70000));
    ASSERT_EQ(insert_dag_nodes_into_entrypad(out, 3, &v, pool, &l), 1);
    pdg_statement* s = pad->statements->next;
    ASSERT_NE(s, effects);
    // Both directions of the list are checked, as are the block owning the statement and the
    // node's pointer back to it.
    EXPECT_EQ(s->next, effects);
    EXPECT_EQ(effects->prev, s);
    EXPECT_EQ(s->node, pad);
    ASSERT_EQ(s->count, 1u);
    EXPECT_EQ(s->nodes[0], out->item);
    EXPECT_EQ(out->item->statement, s);
    EXPECT_EQ(insert_dag_nodes_into_entrypad(out, 4, &v, pool, &l), 0);   // no such interval
}

}  // namespace
