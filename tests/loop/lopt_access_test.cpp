// The array-access graph on hand-made DAGs: accesses of one array whose
// indexes differ by a constant are linked with that difference (what the
// size-check elimination and value commoning rely on), accesses of
// different arrays or blocks that do not dominate each other never are,
// and size checks are matched to the dimension they guard.
#include "lopt_dag_fixture.h"

namespace {

using ArrayAccess = looptest::LoptDag;

TEST_F(ArrayAccess, LinksAccessesOfOneArrayByTheirIndexDifference)
{
    dag_node* a = extdef(1);
    dag_node* b = extdef(2);
    dag_node* i = extdef(3);
    dag_node* i1 = node(OPC_IOP2, QOP_ADD, 4, use(i), arg(QK_IMMEDIATE, 1));
    dag_node* x = node(OPC_IALOAD, 0, 5, use(a), use(i));
    dag_node* y = node(OPC_IALOAD, 0, 6, use(a), use(i1));
    dag_node* z = node(OPC_IALOAD, 0, 7, use(b), use(i));
    // w has the same array and index as y, so only its place in the graph can keep it from being
    // linked.
    dag_node* w = node(OPC_IALOAD, 0, 8, use(a), use(i1));   // in a block x's does not dominate
    for (dag_node* n : {x, y, z, w})
        n->flags = DAGN_ARRAY | (1u << DAGN_TYPE_SHIFT);
    // Blocks are numbered in the order they are added: x, y and z share block 0, and w is in block
    // 2. The pair {0, 1} passed below leaves block 2 unrelated to block 0.
    block({i1, x, y, z});
    block({});
    block({w});
    finish_pdg({{0, 1}});
    ASSERT_EQ(generate_array_access_graph(&v, &mc), 1);

    u4 count;
    array_access_graph** graphs = lopt_array_access_graphs(&v, &count);
    ASSERT_EQ(count, 2u);                     // a[i..], b[i]
    // The order of the two graphs is not assumed: z is the sole access of b, so the graph that
    // starts with z is b's and the other is a's.
    array_access_graph* ga = graphs[0]->accesses->nodes[0] == z ? graphs[1] : graphs[0];
    array_access_graph* gb = ga == graphs[0] ? graphs[1] : graphs[0];
    EXPECT_EQ(gb->direct_links, nullptr);
    array_access_link* link = ga->direct_links;
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->next, nullptr);             // w's block is not dominated by x's
    EXPECT_EQ(link->first->nodes[0], x);
    EXPECT_EQ(link->second->nodes[0], y);
    ASSERT_EQ(link->position_count, 1u);
    // The difference is the second index minus the first: (i + 1) - i = 1. Expressions are
    // compared by pointer, which works because equal ones are interned to one object.
    EXPECT_EQ(link->differences[0], k(1));
    EXPECT_EQ(link->first->link_count, 1u);
    // The link carries no cost until calc_eaddrgen_cost_array_access_graph runs, so this check has
    // to stay ahead of that call.
    EXPECT_EQ(link->address_cost, LOPT_NO_COST);
    calc_eaddrgen_cost_array_access_graph(&v, &mc);
    EXPECT_EQ(calc_eaddrgen_cost_expression(link->differences[0]), 1);
    EXPECT_EQ(link->address_cost, 1);
    EXPECT_EQ(link->second_cost, 2);
}

TEST_F(ArrayAccess, AddressCostsByIndexShape)
{
    dnf_expression* i = var(extdef(1));
    dnf_expression* j = var(extdef(2));
    dnf_expression* n = var(extdef(3));
    // The rows fit one rule: each variable term costs 1, whether added or subtracted, and a
    // constant adds nothing beside a variable but costs 1 alone. So i + j + 1 costs 2 and i + j -
    // n costs 3.
    struct {
        const char* what;
        dnf_expression* e;
        s4 cost;
    } cases[] = {
        {"constant", k(8), 1},
        {"i", i, 1},
        {"i + 4", add(i, k(4)), 1},
        {"i + j", add(i, j), 2},
        {"i + j + 1", add(add(i, j), k(1)), 2},
        {"i + j - n", sub(add(i, j), n), 3},
    };
    for (auto& c : cases)
        EXPECT_EQ(calc_eaddrgen_cost_expression(c.e), c.cost) << c.what;
    dnf_expression* two[] = {i, add(i, j)};
    // Each position adds its own cost plus one, and one is taken off the total: i gives 2, i + j
    // gives 3, so the result is 4. With no positions only the final -1 remains, as the next check
    // expects.
    EXPECT_EQ(calculate_access_cost_by_expression_array(two, 2), (1 + 1) + (2 + 1) - 1);
    EXPECT_EQ(calculate_access_cost_by_expression_array(two, 0), -1);
}

TEST_F(ArrayAccess, MatchesSizeChecksPerDimension)
{
    dag_node* a = extdef(1);
    dag_node* i = extdef(2);
    dag_node* j = extdef(3);
    dag_node* len = node(OPC_ARRAYLENGTH, 0, 4, use(a));
    dag_node* check = node(OPC_SIZECHECK, 0, 5, use(i), use(len));
    dag_node* row = node(OPC_AALOAD, 0, 6, use(a), use(i));            // a[i]
    dag_node* cell = node(OPC_IALOAD, 0, 7, use(row), use(j));         // a[i][j]
    // Its first operand is j, the index of the second dimension, but its second is i and not an
    // array length, so it must not be taken as that dimension's guard.
    dag_node* other = node(OPC_SIZECHECK, 0, 8, use(j), use(i));       // not against a length
    row->flags = DAGN_ARRAY | (LTYPE_REF << DAGN_TYPE_SHIFT);
    cell->flags = DAGN_ARRAY | (1u << DAGN_TYPE_SHIFT);
    block({len, check, other, row, cell});
    finish_pdg({});
    ASSERT_EQ(generate_array_access_graph(&v, &mc), 1);
    u4 count;
    array_access_graph** graphs = lopt_array_access_graphs(&v, &count);
    // The row load is an array access in its own right, so every graph is searched for the entry
    // with two dimensions, where cell's base is the result of row.
    lainfo* two_dim = nullptr;
    for (u4 g = 0; g < count; g++)
        for (lainfo* x = graphs[g]->accesses; x; x = x->next)
            if (x->dimension_count == 2)
                two_dim = x;
    ASSERT_NE(two_dim, nullptr);
    EXPECT_EQ(two_dim->base, intern_dnf_term_by_def(a, 1, &v, pool));
    EXPECT_EQ(two_dim->nodes[0], row);
    EXPECT_EQ(two_dim->nodes[1], cell);
    EXPECT_EQ(two_dim->indexes[1], var(j));
    ASSERT_NE(two_dim->size_checks[0], nullptr);
    // check compares i with the length of a, which guards dimension 0; dimension 1 has no matching
    // check and stays null.
    EXPECT_EQ(two_dim->size_checks[0]->node, check);
    EXPECT_EQ(two_dim->size_checks[1], nullptr);
    EXPECT_EQ(two_dim->flags & LAINFO_KIND_MASK, 0x100u);
}

}  // namespace
