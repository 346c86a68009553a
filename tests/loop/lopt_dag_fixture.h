// A hand-made loop version for the loop optimizer's value tests: DAG nodes
// with their operands and use-def links, the value-numbering tables and a
// loop state, all from one work pool.
#ifndef ORVA_TESTS_LOOP_LOPT_DAG_FIXTURE_H
#define ORVA_TESTS_LOOP_LOPT_DAG_FIXTURE_H

#include <gtest/gtest.h>
#include <string.h>

#include <deque>

#include "df_vm_env.h"
#include "driver/driver.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"

namespace looptest {

// Builds the small graphs and tables that the value-numbering calls need, without compiling a
// method. Nodes, operands and links sit in deques, while hash tables, operand arrays and dominator
// sets come from one pool that SetUp takes and TearDown frees. Tests make definitions first, wrap
// them with use() as operands of later nodes, and may group nodes into blocks before finish_pdg().
// The expression helpers all pass the same version and pool, so their results can be compared by
// pointer.
class LoptDag : public testing::Test {
public:
    work_pool* pool = nullptr;
    version_info v = {};
    lopt l = {};
    // Deques, because emplace_back leaves earlier elements where they are, and nodes, links and
    // tests hold raw pointers to them.
    std::deque<dag_node> nodes;
    std::deque<dag_arg> args;
    std::deque<dag_link> links;
    std::deque<pdg_node> pnodes;
    std::deque<pdg_statement> statements;
    method_compile_context mc = {};
    mlopt ms = {};

    void SetUp() override
    {
        DF_REQUIRE_BOOT();
        pool = jit_wmem_init(0);
        v.dnf_terms = create_hash_table(7, pool);
        v.dnf_exps = create_hash_table(7, pool);
        v.dnf_memo = create_hash_table(7, pool);
        v.size_checks = create_hash_table(7, pool);
        v.owner = &l;
        v.dag_node_count = 64;
        mc.pool2 = pool;
        l.context = &mc;
        l.method_state = &ms;
        l.side_effects = create_hash_table(5, pool);
    }
    void TearDown() override
    {
        // The pool is still null if SetUp stopped before taking it.
        if (pool)
            jit_wmem_free(pool);
    }

    // With a def the operand gets a single use-def link to it; without one, links stays null.
    dag_arg* arg(u1 kind, u2 number, dag_node* def = nullptr)
    {
        dag_arg& a = args.emplace_back();
        memset(&a, 0, sizeof a);
        a.operand.kind = kind;
        a.operand.number = number;
        if (def) {
            dag_link& k = links.emplace_back();
            memset(&k, 0, sizeof k);
            k.target = def;
            a.links = &k;
        }
        return &a;
    }
    // A node defining `local` from up to two operands.
    dag_node* node(u1 opcode, u2 sub, u2 local, dag_arg* a0 = nullptr, dag_arg* a1 = nullptr)
    {
        dag_node& n = nodes.emplace_back();
        memset(&n, 0, sizeof n);
        n.opcode = opcode;
        n.subopcode = sub;
        n.result = arg(QK_VARIABLE, local);
        // a1 may be given only together with a0, since a count of 2 copies both.
        n.arg_count = a1 ? 2 : a0 ? 1 : 0;
        if (n.arg_count) {
            // Operands of one node are consecutive.
            n.args = static_cast<dag_arg*>(jit_wmem_alloc(pool, 2 * sizeof(dag_arg)));
            // Operands are copied by value, so a field such as extra must be set before node() is
            // called; later changes to a0 do not reach the node.
            n.args[0] = *a0;
            if (a1)
                n.args[1] = *a1;
        }
        return &n;
    }
    dag_node* extdef(u2 local) { return node(DAGOP_EXTDEF, 0, local); }
    // Each call makes a fresh operand, so a test can alter one use without touching the others.
    dag_arg* use(dag_node* def) { return arg(QK_VARIABLE, def->result->operand.number, def); }

    // A PDG node whose one statement holds these DAG nodes.
    pdg_node* block(std::initializer_list<dag_node*> ns)
    {
        pdg_node& p = pnodes.emplace_back();
        memset(&p, 0, sizeof p);
        p.id = static_cast<u4>(pnodes.size() - 1);
        pdg_statement& s = statements.emplace_back();
        memset(&s, 0, sizeof s);
        s.node = &p;
        s.count = static_cast<u4>(ns.size());
        s.nodes = static_cast<dag_node**>(jit_wmem_alloc(pool, (s.count + 1) * sizeof(dag_node*)));
        u4 i = 0;
        for (dag_node* n : ns) {
            s.nodes[i++] = n;
            // A node points back to one statement only, so listing it in a second block would
            // redirect it there.
            n->statement = &s;
        }
        p.statements = &s;
        return &p;
    }
    // Reverse postorder in creation order and dominator sets from the
    // (dominator, node) pairs; every node dominates itself.
    void finish_pdg(std::initializer_list<std::pair<u4, u4>> dominates)
    {
        u4 n = static_cast<u4>(pnodes.size());
        v.rpo_count = n;
        v.rpo = static_cast<pdg_node**>(jit_wmem_alloc(pool, n * sizeof(pdg_node*)));
        v.dom = static_cast<u4**>(jit_wmem_alloc(pool, n * sizeof(u4*)));
        // One bit per node, rounded up to whole words: 32 nodes take 1 word, 33 take 2.
        v.set_words = (n + 31) / 32;
        for (u4 i = 0; i < n; i++) {
            v.rpo[i] = &pnodes[i];
            pnodes[i].rpo = i;
            v.dom[i] = static_cast<u4*>(jit_wmem_alloc(pool, v.set_words * 4));
            memset(v.dom[i], 0, v.set_words * 4);
            v.dom[i][i / 32] |= 1u << (i % 32);
        }
        // The pair (0, 2) sets bit 0 in dom[2]. Nothing is closed transitively: with (0, 1) and
        // (1, 2), the pair (0, 2) must still be listed.
        for (auto& d : dominates)
            v.dom[d.second][d.first / 32] |= 1u << (d.first % 32);
    }

    dnf_expression* var(dag_node* def) { return intern_dnf_expression_from_def(def, &v, pool); }
    dnf_expression* k(s4 c) { return intern_dnf_expression_from_constant(c, &v, pool); }
    dnf_expression* add(dnf_expression* a, dnf_expression* b) { return add_dnf_expression(a, b, &v, pool); }
    dnf_expression* sub(dnf_expression* a, dnf_expression* b) { return subtract_dnf_expression(a, b, &v, pool); }
    dnf_expression* fn(u2 code, dnf_expression* a, dnf_expression* b)
    {
        // The operand array comes from the pool and so lasts as long as the interned terms.
        auto** xs = static_cast<dnf_expression**>(jit_wmem_alloc(pool, 2 * sizeof(dnf_expression*)));
        xs[0] = a;
        xs[1] = b;
        dnf_term* t = intern_dnf_term_by_expression(code, xs, 2, &v, pool);
        return intern_dnf_expression_from_term(t, 0, &v, pool);
    }
};

}  // namespace looptest

#endif  // ORVA_TESTS_LOOP_LOPT_DAG_FIXTURE_H
