// Array-access graph of a loop version and the effective-address costs of
// its links.
//
// Requires the version's DAG, reverse postorder, dominator sets and
// value-numbering tables, and the loop variables (detect_loop_variable).
// Produces the version's array of graphs: the accesses of one base array
// whose indexes share their variable part form a graph, and two accesses of
// one graph are linked, with the differences of their indexes, when one
// dominates the other.  Size checks against an array's length are entered
// in the version's size-check table and matched to the accesses they guard.
#include <string.h>

#include "base/base.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"

namespace {

// Returns cleared memory, or null when the pool has none, so each caller tests the result. The
// records below rely on the clearing: list links, counts and size-check slots start out null or
// zero without being set.
void* zalloc(work_pool* pool, u4 size)
{
    void* p = jit_wmem_alloc(pool, size);
    if (p)
        memset(p, 0, size);
    return p;
}

// Follows only the first definition link of the argument, even when there are more; null when the
// argument has none.
dag_node* first_definition(const dag_arg* a) { return a->links ? a->links->target : nullptr; }

// Argument 0 is the array and argument 1 the index, which is why two arguments are required before
// later code reads them.
bool is_array_access(const dag_node* n) { return (n->flags & DAGN_ARRAY) && n->arg_count >= 2; }

bool is_size_check(const dag_node* n)
{
    return (n->opcode == OPC_SIZECHECK || n->opcode == OPC_SIZECHECK_RANGE) && n->arg_count >= 2;
}

bool is_zero(const dnf_expression* e)
{
    // Only a sum of exactly one constant term counts; an expression without terms is not taken as
    // zero here.
    return e->count == 1 && dnf_kind(e->terms[0]) == DNF_CONSTANT && e->terms[0]->value == 0;
}

// A node that belongs to no statement has no block, and link_graph then skips the pair since
// dominance cannot be asked.
pdg_node* pdg_of(const dag_node* n) { return n->statement ? n->statement->node : nullptr; }

// The array term of a dimension: the base for the outermost, else the
// result of the enclosing dimension's access.
dnf_term* dimension_array(const lainfo* a, u4 d, version_info* v, work_pool* pool)
{
    if (d == 0)
        return a->base;
    dag_node* outer = a->nodes[d - 1];
    // The term is looked up by definition and number in the same way as generate_size_check_info
    // does for the array of a length, so that search_size_check_lainfo can compare the two by
    // pointer.
    return intern_dnf_term_by_def(outer, outer->result ? outer->result->operand.number : QUAD_NO_NUMBER, v, pool);
}

// Two one-dimensional accesses at two different constant indexes never meet.
bool different_constants(const lainfo* x, const lainfo* y)
{
    if (x->dimension_count != 1 || y->dimension_count != 1)
        return false;
    s4 a, b;
    // The values are compared only after both calls have succeeded, so neither is read unset. For
    // example a[0] and a[1] give true and stay unlinked, while a[0] twice, or a[0] and a[i], give
    // false.
    return dnf_exp_constant_value(x->indexes[0], &a) && dnf_exp_constant_value(y->indexes[0], &b) && a != b;
}

// Appends a link from first to second to the graph's direct links. Returns 0 when memory or a
// difference cannot be had, and the access counts are raised only once every difference exists, so
// a failed link is never counted.
int link_accesses(array_access_graph* g, lainfo* first, lainfo* second, version_info* v, work_pool* pool)
{
    array_access_link* k = create_array_access_link(pool);
    if (!k)
        return 0;
    u4 n = first->dimension_count < second->dimension_count ? first->dimension_count : second->dimension_count;
    k->first = first;
    k->second = second;
    k->position_count = n;
    k->differences = static_cast<dnf_expression**>(zalloc(pool, (n ? n : 1) * sizeof(dnf_expression*)));
    if (!k->differences)
        return 0;
    for (u4 i = 0; i < n; i++) {
        // The difference is measured from the first access: with a[i+1] first and a[i+3] second it
        // is 2. Swapping the operands would flip the sign for every reader of the link.
        k->differences[i] = subtract_dnf_expression(second->indexes[i], first->indexes[i], v, pool);
        if (!k->differences[i])
            return 0;
    }
    first->link_count++;
    second->link_count++;
    // Walks to the null pointer that ends the list, so an empty list needs no separate case and
    // links keep the order in which they were made.
    array_access_link** p = &g->direct_links;
    while (*p)
        p = &(*p)->next;
    *p = k;
    return 1;
}

int link_graph(array_access_graph* g, version_info* v, work_pool* pool)
{
    // The list is in reverse postorder, so of two accesses in one block the
    // earlier one comes first.
    for (lainfo* x = g->accesses; x; x = x->next)
        for (lainfo* y = x->next; y; y = y->next) {
            // Bases are compared by pointer, which works because they come from the interning
            // functions. The kind and dimension tests also ensure that the positions of the two
            // index arrays correspond.
            if ((x->flags & LAINFO_KIND_MASK) != (y->flags & LAINFO_KIND_MASK)
                || x->dimension_count != y->dimension_count || x->base != y->base || different_constants(x, y))
                continue;
            pdg_node* px = pdg_of(x->nodes[0]);
            pdg_node* py = pdg_of(y->nodes[0]);
            if (!px || !py)
                continue;
            // The dominating access becomes the link's first one whichever way round the list has
            // them. When neither dominates the other, as with the two arms of a branch, no link is
            // made.
            if (pdg_dominates(v, px, py)) {
                if (!link_accesses(g, x, y, v, pool))
                    return 0;
            } else if (pdg_dominates(v, py, px)) {
                if (!link_accesses(g, y, x, v, pool))
                    return 0;
            }
        }
    return 1;
}

int enter_access(hash_table* table, lainfo* a, work_pool* pool)
{
    // The key leaves out constant terms, so a[i] and a[i+1] land in one graph, while a[i] and a[j]
    // are kept apart as long as their keys differ.
    u4 key = get_lainfo_key(a);
    void** b = &table->buckets[key % table->bucket_count];
    array_access_graph* g = static_cast<array_access_graph*>(*b);
    // Different keys can share a bucket, so the base and the full key are compared too. Reading
    // g->accesses without a test relies on each graph in the table having at least one access: a
    // new graph gets its first one right after it is entered.
    for (; g; g = g->next)
        if (g->accesses->base == a->base && get_lainfo_key(g->accesses) == key)
            break;
    if (!g) {
        g = create_array_access_graph(pool);
        if (!g)
            return 0;
        g->next = static_cast<array_access_graph*>(*b);
        *b = g;
    }
    g->accesses = concat_array_access_info(g->accesses, a);
    return 1;
}

}  // namespace

// ---- records --------------------------------------------------------------------

array_access_graph* create_array_access_graph(work_pool* pool)
{
    return static_cast<array_access_graph*>(zalloc(pool, sizeof(array_access_graph)));
}

// Appends at the tail and returns the head, which is g itself when the list was empty; the caller
// has to store the result. The other concat functions follow the same rule.
array_access_graph* concat_array_access_graph(array_access_graph* list, array_access_graph* g)
{
    if (!list)
        return g;
    array_access_graph* p = list;
    while (p->next)
        p = p->next;
    p->next = g;
    return list;
}

lainfo* create_array_access_info(work_pool* pool) { return static_cast<lainfo*>(zalloc(pool, sizeof(lainfo))); }

lainfo* concat_array_access_info(lainfo* list, lainfo* a)
{
    if (!list)
        return a;
    lainfo* p = list;
    while (p->next)
        p = p->next;
    p->next = a;
    return list;
}

array_access_link* create_array_access_link(work_pool* pool)
{
    auto* k = static_cast<array_access_link*>(zalloc(pool, sizeof(array_access_link)));
    if (k) {
        // Cleared memory will not do for these fields: a saving of 0 is a possible computed
        // result, so "not computed" needs its own marker.
        k->address_cost = LOPT_NO_COST;
        k->second_cost = LOPT_NO_COST;
        k->saving = LOPT_NO_SAVING;
    }
    return k;
}

size_check_info* create_size_check_info(work_pool* pool)
{
    return static_cast<size_check_info*>(zalloc(pool, sizeof(size_check_info)));
}

size_check_info* concat_size_check_info(size_check_info* list, size_check_info* s)
{
    if (!list)
        return s;
    size_check_info* p = list;
    while (p->next)
        p = p->next;
    p->next = s;
    return list;
}

// ---- keys -----------------------------------------------------------------------

u4 get_dnf_expression_variable_key(const dnf_expression* e)
{
    // Terms are added up, so their order does not matter, and a purely constant index gives 0.
    u4 key = 0;
    for (u4 i = 0; i < e->count; i++)
        if (dnf_kind(e->terms[i]) == DNF_VARIABLE)
            key += get_dnf_term_key(e->terms[i]);
    return key;
}

// Being a sum over the dimensions, the key does not depend on their order: a[i][j] and a[j][i]
// with the same base get the same key. Needs base and all indexes to be set.
u4 get_lainfo_key(const lainfo* a)
{
    u4 key = get_dnf_term_key(a->base);
    for (u4 d = 0; d < a->dimension_count; d++)
        key += get_dnf_expression_variable_key(a->indexes[d]);
    return key;
}

u4 get_size_check_key(const dnf_term* array, const dnf_expression* index)
{
    // Unlike the key of an access graph, this one takes in the whole index with its constants,
    // because a check of i says nothing about i+1.
    return get_dnf_term_key(array) + get_dnf_expression_key(index);
}

// ---- accesses and size checks ---------------------------------------------------------

int generate_array_access_info(lainfo** out, dag_node* n, version_info* v, method_compile_context* m)
{
    // Returning 0 means failure and ends the pass. Returning 1 with *out null means the access
    // cannot be described and is just left out, so callers must test both.
    work_pool* pool = lopt_work_pool(m);
    *out = nullptr;
    // Walk the chain of enclosing dimensions down to the base.
    u4 dims = 1;
    // For a[i][j] the node n loads from the row that a[i] yields, so one step back finds a second
    // access and dims becomes 2. The limit of 256 bounds the walk.
    for (dag_node* x = first_definition(&n->args[0]); x && is_array_access(x) && dims < 256;
         x = first_definition(&x->args[0]))
        dims++;
    lainfo* a = create_array_access_info(pool);
    if (!a)
        return 0;
    a->dimension_count = dims;
    a->indexes = static_cast<dnf_expression**>(zalloc(pool, dims * sizeof(dnf_expression*)));
    a->nodes = static_cast<dag_node**>(zalloc(pool, dims * sizeof(dag_node*)));
    a->size_checks = static_cast<size_check_info**>(zalloc(pool, dims * sizeof(size_check_info*)));
    if (!a->indexes || !a->nodes || !a->size_checks)
        return 0;
    dag_node* x = n;
    // Fills from the innermost dimension outwards, since n is the last access of the chain. For
    // a[i][j], slot 1 gets n with index j, then slot 0 gets the a[i] node with index i.
    for (u4 d = dims; d-- > 0;) {
        a->nodes[d] = x;
        // An index the sums cannot stand for leaves the access out of the
        // graph (it keeps its checks).
        a->indexes[d] = intern_dnf_expression_from_dagarg(&x->args[1], 0, v, pool);
        if (!a->indexes[d])
            return 1;
        // No step is taken after slot 0, so x stays on the outermost access and its argument 0 is
        // the base array read below.
        if (d > 0)
            x = first_definition(&x->args[0]);
    }
    dag_node* base_def = first_definition(&x->args[0]);
    if (!base_def)
        return 1;                               // an array from nowhere: no access info
    a->base = intern_dnf_term_by_def(base_def, x->args[0].operand.number, v, pool);
    if (!a->base)
        return 0;
    if (n->flags & DAGN_SIDE_EFFECT)
        a->flags |= LAINFO_NODE_FLAG4;
    a->flags |= (n->flags & DAGN_TYPE_MASK) >> 8;
    *out = a;
    return 1;
}

int generate_size_check_info(dag_node* check, version_info* v, method_compile_context* m)
{
    work_pool* pool = lopt_work_pool(m);
    dag_node* length = first_definition(&check->args[1]);
    // Only a check against the length of an array can be tied to an access; a limit from elsewhere
    // is passed over without being an error.
    if (!length || length->opcode != OPC_ARRAYLENGTH || length->arg_count < 1 || !v->size_checks)
        return 1;
    dag_node* array_def = first_definition(&length->args[0]);
    if (!array_def)
        return 1;
    size_check_info* s = create_size_check_info(pool);
    if (!s)
        return 0;
    s->array = intern_dnf_term_by_def(array_def, length->args[0].operand.number, v, pool);
    s->index = intern_dnf_expression_from_dagarg(&check->args[0], 0, v, pool);
    s->node = check;
    if (!s->array)
        return 0;
    // A null index is a sum that cannot be expressed, so the check is merely not entered, whereas
    // a null array term just above counts as failure.
    if (!s->index)
        return 1;
    hash_table* t = v->size_checks;
    // Keeps the modulo below from dividing by zero.
    if (!t->bucket_count)
        return 1;
    void** b = &t->buckets[get_size_check_key(s->array, s->index) % t->bucket_count];
    *b = concat_size_check_info(static_cast<size_check_info*>(*b), s);
    return 1;
}

// Looks up a recorded check for each dimension, and leaves null where there is none. It sees only
// checks entered so far, so it depends on generate_array_access_graph visiting statements in
// order.
int search_size_check_lainfo(lainfo* a, version_info* v, method_compile_context* m)
{
    hash_table* t = v->size_checks;
    if (!t || !t->bucket_count)
        return 1;
    for (u4 d = 0; d < a->dimension_count; d++) {
        dnf_term* array = dimension_array(a, d, v, lopt_work_pool(m));
        if (!array)
            return 0;
        auto* s = static_cast<size_check_info*>(t->buckets[get_size_check_key(array, a->indexes[d]) % t->bucket_count]);
        // Both sides are interned, so equal arrays and equal index sums are the same pointers.
        for (; s; s = s->next)
            if (s->array == array && s->index == a->indexes[d])
                break;
        a->size_checks[d] = s;
    }
    return 1;
}

int generate_array_access_graph(version_info* v, method_compile_context* m)
{
    work_pool* pool = lopt_work_pool(m);
    // Cleared first and set again only at the very end, so a failure midway leaves the version
    // with no graphs instead of half-linked ones.
    v->array_graphs = nullptr;
    v->array_graph_count = 0;
    // At least one bucket, because enter_access takes the key modulo this count.
    u4 buckets = v->dag_node_count ? v->dag_node_count : 1;
    hash_table* table = create_hash_table(buckets, pool);
    if (!table)
        return 0;
    for (u4 r = 0; r < v->rpo_count; r++)
        for (pdg_statement* s = v->rpo[r]->statements; s; s = s->next)
            for (u4 i = 0; i < s->count; i++) {
                dag_node* n = s->nodes[i];
                // Checks are entered before accesses are searched, and in reverse postorder, so a
                // check standing ahead of its access in a block is already in the table.
                if (is_size_check(n) && !generate_size_check_info(n, v, m))
                    return 0;
                if (!is_array_access(n))
                    continue;
                lainfo* a;
                if (!generate_array_access_info(&a, n, v, m))
                    return 0;
                if (!a)
                    continue;
                if (!search_size_check_lainfo(a, v, m) || !enter_access(table, a, pool))
                    return 0;
            }
    u4 count = 0;
    for (u4 b = 0; b < table->bucket_count; b++)
        for (auto* g = static_cast<array_access_graph*>(table->buckets[b]); g; g = g->next)
            count++;
    // One slot is allocated even without graphs, so that null here means only that memory ran out.
    auto** graphs = static_cast<array_access_graph**>(zalloc(pool, (count ? count : 1) * sizeof(array_access_graph*)));
    if (!graphs)
        return 0;
    u4 k = 0;
    for (u4 b = 0; b < table->bucket_count; b++)
        for (auto* g = static_cast<array_access_graph*>(table->buckets[b]); g; g = g->next)
            graphs[k++] = g;
    for (u4 i = 0; i < count; i++) {
        // Reuses the field that chained graphs within a bucket to chain them in array order. This
        // is possible only because all buckets have been read by now; the table must not be walked
        // afterwards.
        graphs[i]->next = i + 1 < count ? graphs[i + 1] : nullptr;
        if (!link_graph(graphs[i], v, pool))
            return 0;
    }
    v->array_graphs = graphs;
    v->array_graph_count = count;
    return 1;
}

array_access_graph** lopt_array_access_graphs(version_info* v, u4* count)
{
    *count = v->array_graph_count;
    return static_cast<array_access_graph**>(v->array_graphs);
}

// ---- effective-address costs ------------------------------------------------------

s4 calc_eaddrgen_cost_expression(const dnf_expression* e)
{
    u4 n = e->count, variables = 0;
    for (u4 i = 0; i < n; i++)
        if (dnf_kind(e->terms[i]) != DNF_CONSTANT)
            variables++;
    // Up to two terms with at most one non-constant cost 1, so i and i+4 both give 1. Otherwise
    // the cost is the number of non-constant terms: i+j and i+j+4 both give 2.
    if (n == 0 || ((n == 1 || n == 2) && variables <= 1))
        return 1;
    return static_cast<s4>(variables);
}

s4 calculate_access_cost_by_expression_array(dnf_expression* const* expressions, u4 count)
{
    // Starting at -1 charges one extra between positions but not for the first: costs 1 and 2 give
    // -1 + 2 + 3 = 4. An empty array gives -1.
    s4 cost = -1;
    for (u4 i = 0; i < count; i++)
        cost += calc_eaddrgen_cost_expression(expressions[i]) + 1;
    return cost;
}

void calc_eaddrgen_cost_array_access_graph(version_info* v, method_compile_context* m)
{
    (void)m;
    u4 count;
    array_access_graph** graphs = lopt_array_access_graphs(v, &count);
    for (u4 i = 0; i < count; i++) {
        array_access_graph* g = graphs[i];
        for (array_access_link* k = g->direct_links; k; k = k->next) {
            k->address_cost = calculate_access_cost_by_expression_array(k->differences, k->position_count);
            k->second_cost = k->address_cost + 1;
        }
        for (array_access_link* k = g->difference_links; k; k = k->next) {
            u4 skip = 0;
            // Leading positions with a zero difference address the same row in both accesses, so
            // they add nothing to the cost. Zeros after the first non-zero position are still
            // charged.
            while (skip < k->position_count && is_zero(k->differences[skip]))
                skip++;
            s4 cost = calculate_access_cost_by_expression_array(k->differences + skip, k->position_count - skip);
            k->address_cost = cost;
            k->second_cost = cost;
            if (cost == LOPT_NO_COST) {
                k->saving = LOPT_NO_SAVING;
                continue;
            }
            s4 own1 = calculate_access_cost_by_expression_array(k->first->indexes, k->first->dimension_count);
            s4 own2 = calculate_access_cost_by_expression_array(k->second->indexes, k->second->dimension_count);
            // The saving is against the dearer of the two accesses computed on its own. For
            // a[i][j] and a[i][j+4] the differences are 0 and 4: cost is 1, each access alone
            // costs 3, and the saving is 2.
            k->saving = (own1 > own2 ? own1 : own2) - cost;
        }
    }
}
