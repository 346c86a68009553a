// Scheduling one statement of a hand-made loop version and renaming its
// locals: only what the anchor reaches is generated (a detached check must
// vanish, a live one must stay), an array length sits right before its one
// check, the flagged last node stays last, and a freed temporary is reused
// only by a value of its own word size and register class.
#include <gtest/gtest.h>
#include <string.h>

#include <deque>
#include <vector>

#include "df_vm_env.h"
#include "base/compile_context.h"
#include "driver/driver.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

class Schedule : public testing::Test {
protected:
    method_compile_context m = {};
    mlopt ms = {};
    lopt l = {};
    version_info v = {};
    pdg_node p = {};
    pdg_statement s = {};
    pdg_itvl itvl = {};
    pdg_node* rpo[1] = {&p};
    std::deque<dag_node> nodes;
    std::deque<dag_arg> args;
    std::vector<dag_node*> order;       // the statement's nodes before scheduling

    void SetUp() override
    {
        DF_REQUIRE_BOOT();
        m.pool1 = jit_wmem_init(0);
        m.pool2 = jit_wmem_init(0);
        m.local_count = 10;
        l.context = &m;
        l.method_state = &ms;
        v.owner = &l;
        ASSERT_EQ(allocate_dag_link_pool(&v, &m, 64), 1);
        v.rpo = rpo;
        v.rpo_count = 1;
        v.statement_counter = 1;
        itvl.level = 1;
        p.itvl = &itvl;
        p.statements = &s;
        s.node = &p;
    }
    void TearDown() override
    {
        jit_wmem_free(m.pool1);
        jit_wmem_free(m.pool2);
    }

    // A node of the statement (extdefs stand outside it) with `argc` operands.
    dag_node* node(u1 opcode, u4 type = 0, u1 result_kind = 0, u2 local = 0, u4 argc = 0)
    {
        dag_node& n = nodes.emplace_back();
        memset(&n, 0, sizeof n);
        n.opcode = opcode;
        n.number = v.dag_node_count++;
        n.flags = type << DAGN_TYPE_SHIFT;
        dag_arg& r = args.emplace_back();
        memset(&r, 0, sizeof r);
        r.operand.kind = result_kind;
        r.operand.number = local;
        n.result = &r;
        if (argc > 0) {
            auto* a = static_cast<dag_arg*>(jit_wmem_alloc(m.pool2, argc * sizeof(dag_arg)));
            memset(a, 0, argc * sizeof(dag_arg));
            for (u4 k = 0; k < argc; k++) {
                a[k].index = static_cast<u2>(k);
                a[k].operand.kind = 0x11;
            }
            n.args = a;
            n.arg_count = argc;
        }
        if (opcode != DAGOP_EXTDEF) {
            n.statement = &s;
            order.push_back(&n);
        }
        return &n;
    }
    // The user's operand k reads def's value (its local, as the builder copies it).
    void use(dag_node* def, dag_node* user, u2 k)
    {
        user->args[k].operand.number = def->result->operand.number;
        ASSERT_EQ(connect_du_dag_link(&v, &m, def, user, k, def->opcode == DAGOP_EXTDEF ? DAGL_EXTERNAL : 0), 1);
    }
    void seff(dag_node* a, dag_node* b) { ASSERT_EQ(connect_seff_dag_link(&v, &m, a, b, 0), 1); }
    dag_node* anchor(dag_node* after)
    {
        dag_node* a = node(DAGOP_SEFF);
        a->flags |= DAGN_SCHEDULE_LAST;
        p.anchor = a;
        seff(after, a);
        return a;
    }
    std::vector<dag_node*> run()
    {
        s.nodes = order.data();
        s.count = static_cast<u4>(order.size());
        EXPECT_EQ(schedule_and_generate_dagn_rpo(&v, &m, &l), 1);
        return std::vector<dag_node*>(s.nodes, s.nodes + s.count);
    }
    static int position(const std::vector<dag_node*>& placed, const dag_node* n)
    {
        for (size_t i = 0; i < placed.size(); i++)
            if (placed[i] == n)
                return static_cast<int>(i);
        return -1;
    }
};

// a.length feeds the size check as its first operand and is collected
// before the index, its equal on every measure.  The length is deferred to sit right before the check, a
// check taken out of the order with no user is dropped, and the anchor
// (flagged last) ends the statement.
TEST_F(Schedule, LengthBeforeItsCheckDetachedCheckDroppedAnchorLast)
{
    dag_node* a = node(DAGOP_EXTDEF, LTYPE_REF, 0x21, 1);
    dag_node* i = node(DAGOP_EXTDEF, 0, 0x11, 2);
    dag_node* length = node(OPC_ARRAYLENGTH, 0, 0x12, 5, 1);
    use(a, length, 0);
    dag_node* index = node(OPC_IOP1, 0, 0x12, 6, 1);     // ties with the length on every measure
    use(i, index, 0);
    dag_node* check = node(OPC_SIZECHECK, 0, 0, 0, 2);
    use(length, check, 0);
    use(index, check, 1);
    dag_node* dead_check = node(OPC_SIZECHECK, 0, 0, 0, 2);
    use(i, dead_check, 0);
    use(i, dead_check, 1);
    dag_node* last = anchor(check);

    std::vector<dag_node*> placed = run();
    ASSERT_EQ(placed.size(), 4u) << "the detached check is not generated";
    EXPECT_EQ(position(placed, dead_check), -1);
    EXPECT_EQ(position(placed, length) + 1, position(placed, check));
    EXPECT_EQ(position(placed, index), 0);
    EXPECT_EQ(placed.back(), last);
    EXPECT_FALSE(length->flags & DAGN_DEFERRED_LENGTH);
}

// t1 = i + i; t2 = t1 + i; d = (double) t2; the store of d is ordered before
// the anchor.  t2 takes the local t1's last use freed; d, a two-word
// floating value, takes a fresh local, and the readers read the new locals.
TEST_F(Schedule, FreedTemporaryReusedOnlyWithinItsClass)
{
    dag_node* i = node(DAGOP_EXTDEF, 0, 0x11, 2);
    dag_node* t1 = node(OPC_IOP2, 0, 0x11, 3, 2);
    use(i, t1, 0);
    use(i, t1, 1);
    dag_node* t2 = node(OPC_IOP2, 0, 0x11, 4, 2);
    use(t1, t2, 0);
    use(i, t2, 1);
    dag_node* d = node(OPC_I2D, LTYPE_DOUBLE, 0x41, 5, 1);
    use(t2, d, 0);
    dag_node* store = node(OPC_DSTORE, 0, 0, 0, 1);
    use(d, store, 0);
    anchor(store);

    std::vector<dag_node*> placed = run();
    ASSERT_EQ(placed.size(), 5u);
    u4 l1 = t1->result->operand.number, l2 = t2->result->operand.number, ld = d->result->operand.number;
    EXPECT_GE(l1, 10u) << "renamed above the method's own locals";
    EXPECT_EQ(l2, l1) << "t1 died in t2";
    EXPECT_NE(ld, l1) << "a double never takes an int's local";
    EXPECT_GE(ld, 10u);
    EXPECT_EQ(t2->args[0].operand.number, l1);
    EXPECT_EQ(d->args[0].operand.number, l2);
    EXPECT_EQ(store->args[0].operand.number, ld);
    EXPECT_EQ(t1->args[0].operand.number, 2) << "an outside value keeps its local";
}

} // namespace
