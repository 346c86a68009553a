// DNF expressions generated as quadruples for the versioning tests: the
// generated code, run by a small evaluator over the temporaries, must give
// the value of the expression (a wrong bound lets the fast loop version
// index out of bounds), and its length must be what count_code_of_dnf_exp
// promised the caller who sized the block.
#include <map>

#include "lopt_dag_fixture.h"

namespace {

struct DnfCode : looptest::LoptDag {
    u4 temps[8] = {100, 101, 102, 103, 104, 105, 106, 107};
    std::map<u4, s4> locals;

    void SetUp() override
    {
        looptest::LoptDag::SetUp();
        l.temp_base = temps;
        l.temp_capacity = 8;
    }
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
            EXPECT_GE(q.result.number, 100);            // only temporaries are written
            locals[q.result.number] = r;
        }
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
        std::vector<quadruple> code(length + 1);
        quad_operand target = {};
        ASSERT_EQ(generate_code_from_dnf_exp(c.e, code.data(), 0, &target, &l), 1) << c.what;
        EXPECT_EQ(run(code.data(), length, target), c.value) << c.what;
        EXPECT_EQ(code[length].opcode, 0) << c.what << ": code past its count";
    }
}

TEST_F(DnfCode, FailsWithoutTemporaries)
{
    l.temp_capacity = 0;
    dnf_expression* e = add(var(extdef(1)), k(1));
    std::vector<quadruple> code(count_code_of_dnf_exp(e));
    quad_operand target = {};
    EXPECT_EQ(generate_code_from_dnf_exp(e, code.data(), 0, &target, &l), 0);
}

}  // namespace
