// DNF expressions on hand-made DAG nodes: interning must make equal values
// the same record (the versioning tests compare bounds by identity), the
// subtraction memo must answer repeats, bounds over the loop must follow the
// loop variables, and constant arithmetic must never wrap.
#include "lopt_dag_fixture.h"

namespace {

using Dnf = looptest::LoptDag;

TEST_F(Dnf, EqualValuesInternToOneRecord)
{
    dnf_expression* i = var(extdef(1));
    dnf_expression* j = var(extdef(2));
    dnf_expression* zero = k(0);
    ASSERT_NE(i, nullptr);
    struct {
        const char* what;
        dnf_expression* a;
        dnf_expression* b;
    } same[] = {
        {"i + 3 - 3 is i", sub(add(i, k(3)), k(3)), i},
        {"i - i is 0", add(i, sub(zero, i)), zero},
        {"5 - 5 is 0", add(k(5), k(-5)), zero},
        {"3 + i is i + 3", add(k(3), i), add(i, k(3))},
        {"j - i is -i + j", sub(j, i), add(sub(zero, i), j)},
        {"(i + 7) - (i + 2) is 5", sub(add(i, k(7)), add(i, k(2))), k(5)},
    };
    for (auto& c : same) {
        ASSERT_NE(c.a, nullptr) << c.what;
        EXPECT_EQ(c.a, c.b) << c.what;
    }
    EXPECT_NE(sub(j, i), sub(i, j));
    dnf_expression* e = add(k(3), i);
    ASSERT_EQ(e->count, 2u);
    EXPECT_EQ(dnf_kind(e->terms[1]), DNF_CONSTANT);   // the constant is last
    EXPECT_EQ(zero->count, 1u);
    EXPECT_EQ(zero->terms[0]->value, 0u);
}

TEST_F(Dnf, SubtractionUsesTheMemo)
{
    dnf_expression* i = var(extdef(1));
    dnf_expression* j = var(extdef(2));
    EXPECT_EQ(sub(i, i), k(0));
    dnf_expression* d = sub(j, i);
    // A repeat is answered from the memo: the entry is at the front of its bucket.
    auto* m = static_cast<dnf_memo*>(v.dnf_memo->buckets[get_dnf_memo_key(j, i) % v.dnf_memo->bucket_count]);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->minuend, j);
    EXPECT_EQ(m->subtrahend, i);
    m->result = i;                        // a poisoned entry shows the memo is read
    EXPECT_EQ(sub(j, i), i);
    m->result = d;
}

TEST_F(Dnf, FunctionTermsAreCommutativeAndDoNotCancel)
{
    dnf_expression* a = var(extdef(1));
    dnf_expression* b = var(extdef(2));
    EXPECT_EQ(fn(DNF_FN_MAXIMUM, a, b), fn(DNF_FN_MAXIMUM, b, a));
    EXPECT_NE(fn(DNF_FN_MAXIMUM, a, b), fn(DNF_FN_MINIMUM, a, b));
    dnf_expression* m = fn(DNF_FN_MAXIMUM, a, b);
    EXPECT_EQ(sub(m, m), k(0));           // the same record: zero without normalising
    EXPECT_EQ(add(m, sub(k(0), m))->count, 2u);
}

TEST_F(Dnf, FlattensDagArguments)
{
    dag_node* a = extdef(1);
    dag_node* b = extdef(2);
    dag_node* d = node(OPC_IOP2, QOP_SUB, 5, use(a), use(b));            // a - b
    dag_node* mv = node(OPC_IMOVE, 0, 6, use(d));                        // copy of a - b
    dag_node* ng = node(OPC_IOP1, QOP_NEG, 7, arg(QK_NEG_IMMEDIATE, 5)); // -(-5)
    dag_node* big = node(OPC_IMOVE, 0, 8, arg(QK_CONSTANT, 0));          // 32-bit constant
    dag_node* mul = node(OPC_IOP2, QOP_MUL, 9, use(a), use(b));
    dag_arg* minus = arg(QK_CONSTANT, 0);
    minus->extra = static_cast<u4>(-100000);
    dag_node* sum32 = node(OPC_IOP2, QOP_ADD, 10, use(a), minus);   // not dropped: a - 100000
    struct {
        const char* what;
        dag_arg* a;
        int negate;
        dnf_expression* expect;
    } cases[] = {
        {"a - b", use(d), 0, sub(var(a), var(b))},
        {"-(a - b) through a move is b - a", use(mv), 1, sub(var(b), var(a))},
        {"-(-5) is 5", use(ng), 0, k(5)},
        {"negated -5 is 5", arg(QK_NEG_IMMEDIATE, 5), 1, k(5)},
        {"a constant of 65535", arg(QK_IMMEDIATE, 65535), 0, k(65535)},
        {"a 32-bit constant stays its move's value", use(big), 0, var(big)},
        {"a product is a variable", use(mul), 1, sub(k(0), var(mul))},
        {"a stack slot is followed like a local", [&] {
             dag_arg* x = use(d);
             x->operand.kind = QK_ARGUMENT;
             return x;
         }(), 0, sub(var(a), var(b))},
        {"a - 100000 held in the operation", use(sum32), 0, sub(var(a), k(100000))},
    };
    for (auto& c : cases)
        EXPECT_EQ(intern_dnf_expression_from_dagarg(c.a, c.negate, &v, pool), c.expect) << c.what;
    // A value the sum cannot stand for is refused, never read as 0.
    EXPECT_EQ(intern_dnf_expression_from_dagarg(arg(QK_CONST_PTR, 0), 0, &v, pool), nullptr);
}

// i counts up from 0 by 1 while i < n, n invariant.
TEST_F(Dnf, BoundsFollowTheLoopVariable)
{
    dag_node* n = extdef(2);
    dag_node* init = extdef(1);
    dag_node* merge = node(DAGOP_MERGE, 0, 1, use(init));
    dnf_term* i = intern_dnf_term_by_def(merge, 1, &v, pool);
    loop_variable_info lv = {};
    lv.flags = LVAR_VARIABLE | LVAR_INDUCTIVE;
    lv.step = k(1);
    lv.initial = k(0);
    lv.limit = var(n);
    lv.condition = LOPT_CMP_LT;
    i->loop_variable = &lv;
    dnf_expression* index = sub(add(var(merge), var(n)), k(1));   // i + n - 1

    dnf_expression* hi = nullptr;
    ASSERT_EQ(get_maximum_of_dnf_exp(index, &hi, &v, pool, &l), 1);
    dnf_expression* max_i = fn(DNF_FN_MAXIMUM, k(0), sub(var(n), k(1)));
    EXPECT_EQ(hi, sub(add(max_i, var(n)), k(1)));

    dnf_expression* lo = nullptr;
    ASSERT_EQ(get_minimum_of_dnf_exp(index, &lo, &v, pool, &l), 1);
    EXPECT_EQ(lo, sub(var(n), k(1)));

    // i <= n: max(0, n); counting down from 0 while i >= n: max is 0.
    lv.condition = LOPT_CMP_LE;
    ASSERT_EQ(get_maximum_of_dnf_exp(var(merge), &hi, &v, pool, &l), 1);
    EXPECT_EQ(hi, fn(DNF_FN_MAXIMUM, k(0), var(n)));
    lv.step = k(-1);
    lv.condition = LOPT_CMP_GE;
    ASSERT_EQ(get_maximum_of_dnf_exp(var(merge), &hi, &v, pool, &l), 1);
    EXPECT_EQ(hi, k(0));
    ASSERT_EQ(get_minimum_of_dnf_exp(var(merge), &lo, &v, pool, &l), 1);
    EXPECT_EQ(lo, fn(DNF_FN_MINIMUM, k(0), var(n)));
    // A step of 2 or no trip count gives no bound upward.
    lv.step = k(2);
    lv.condition = LOPT_CMP_LT;
    ASSERT_EQ(get_maximum_of_dnf_exp(var(merge), &hi, &v, pool, &l), 1);
    EXPECT_EQ(hi, fn(DNF_FN_MAXIMUM, k(0), sub(var(n), k(1))));
    lv.flags = LVAR_VARIABLE;
    ASSERT_EQ(get_maximum_of_dnf_exp(var(merge), &hi, &v, pool, &l), 1);
    EXPECT_EQ(hi, nullptr);
}

TEST_F(Dnf, MergesAndMasksBoundTheirValues)
{
    dag_node* a = extdef(1);
    dag_node* b = extdef(2);
    dag_node* m1 = node(DAGOP_MERGE, 0, 3, use(a), use(b));
    dag_node* m2 = node(DAGOP_MERGE, 0, 3, use(b), use(a));
    dag_node* mm = node(DAGOP_MERGE, 0, 3, use(m1), use(m2));
    dag_node* masked = node(OPC_IOP2, QOP_AND, 4, use(a), arg(QK_IMMEDIATE, 255));
    dnf_expression* out = nullptr;
    ASSERT_EQ(get_maximum_of_dnf_exp(var(m1), &out, &v, pool, &l), 1);
    EXPECT_EQ(out, fn(DNF_FN_MAXIMUM, var(a), var(b)));
    ASSERT_EQ(get_maximum_of_dnf_exp(var(mm), &out, &v, pool, &l), 1);
    EXPECT_EQ(out, nullptr);               // a merge of merges has no known maximum
    ASSERT_EQ(get_minimum_of_dnf_exp(var(m1), &out, &v, pool, &l), 1);
    EXPECT_EQ(out, nullptr);               // the minimum does not follow merges
    ASSERT_EQ(get_maximum_of_dnf_exp(var(masked), &out, &v, pool, &l), 1);
    EXPECT_EQ(out, k(255));
    ASSERT_EQ(get_minimum_of_dnf_exp(sub(k(10), var(masked)), &out, &v, pool, &l), 1);
    EXPECT_EQ(out, k(-245));
}

// A sum of constants beyond 32 bits must not wrap: a wrapped bound would
// pass a versioning test that the real index fails.
TEST_F(Dnf, ConstantSumsNeverWrap)
{
    dnf_expression* i = var(extdef(1));
    EXPECT_EQ(add(k(INT32_MAX), k(1)), nullptr);
    EXPECT_EQ(sub(k(INT32_MIN), k(1)), nullptr);
    EXPECT_EQ(add(k(INT32_MIN), k(0)), k(INT32_MIN));
    EXPECT_EQ(sub(add(i, k(INT32_MAX)), sub(i, k(1))), nullptr);
    dag_node* masked = node(OPC_IOP2, QOP_AND, 4, use(extdef(3)), arg(QK_IMMEDIATE, 2));
    dnf_expression* e = add(var(masked), k(INT32_MAX - 1));
    ASSERT_NE(e, nullptr);
    dnf_expression* out = k(0);
    ASSERT_EQ(get_maximum_of_dnf_exp(e, &out, &v, pool, &l), 1);
    EXPECT_EQ(out, nullptr);               // 2 + 0x7ffffffe: no bound, not a wrapped one
}

TEST_F(Dnf, FieldLoadsAreComputableBeforeTheLoopUnlessStoredTo)
{
    dag_node* s = node(OPC_AGETSTATIC, 12, 1);
    dag_node* obj = extdef(4);
    dag_node* f = node(OPC_AGETFIELD, 20, 2, use(obj));
    dnf_term* st = intern_dnf_term_by_def(s, 1, &v, pool);
    dnf_term* ft = intern_dnf_term_by_def(f, 2, &v, pool);
    EXPECT_EQ(is_extdef_dnf_term(st, &l, &v, pool), 1);
    EXPECT_EQ(is_extdef_dnf_term(ft, &l, &v, pool), 1);
    EXPECT_EQ(ft->object_term, intern_dnf_term_by_def(obj, 4, &v, pool));

    l.flags = LOPT_NO_LOOPOPT;
    EXPECT_EQ(is_extdef_dnf_term(st, &l, &v, pool), 0);
    l.flags = 0;

    // Stores to the same static and to another field.
    dag_node* put = node(OPC_IPUTSTATIC, 12, 0);
    dag_node* other = node(OPC_IPUTFIELD, 21, 0);
    for (dag_node* x : {put, other}) {
        u4 key = x == put ? get_conflicting_putstatic_key(x) : get_conflicting_putfield_key(x);
        auto* e = static_cast<dag_list*>(jit_wmem_alloc(pool, sizeof(dag_list)));
        e->item = x;
        void** b = &l.side_effects->buckets[key % l.side_effects->bucket_count];
        e->next = static_cast<dag_list*>(*b);
        *b = e;
    }
    EXPECT_EQ(is_extdef_dnf_term(st, &l, &v, pool), 0);
    EXPECT_EQ(is_extdef_dnf_term(ft, &l, &v, pool), 1);
    dnf_expression* e = add(intern_dnf_expression_from_term(ft, 0, &v, pool), k(3));
    EXPECT_EQ(is_extdef_dnf_exp(e, &l, &v, pool), 1);
    EXPECT_EQ(is_extdef_dnf_exp(add(e, intern_dnf_expression_from_term(st, 1, &v, pool)), &l, &v, pool), 0);
}

}  // namespace
