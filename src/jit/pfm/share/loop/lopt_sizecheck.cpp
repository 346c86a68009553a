// Size-check and null-check elimination in the fast version of a loop, and
// the DAG-editing operations it shares with loop simplification, value
// commoning and strength reduction.
//
// Requires the version's DAG with its links (lopt_dagflow.cpp) and array-
// access graph (lopt_access.cpp).  For each access whose array comes from
// outside the loop and whose index range over the loop is computable before
// it, the proof of its checks moves into versioning tests (lopt_vtest.cpp)
// and the checks leave the side-effect order; a check no statement anchor
// reaches any more is not generated (lopt_schedule.cpp).
//
// Links: each link names its partner node, a kind (bits 2-3 of its flags:
// 0 a data link) and an argument index, and has a reverse entry in the
// partner: a use's operand k lists its definitions, the definition's result
// lists (user, k).
#include <string.h>

#include "base/base.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

constexpr u2 DAGL_KIND_BITS = DAGL_ORDER_A | DAGL_ORDER_B;

inline u4 link_kind(const dag_link* l) { return (l->flags & DAGL_KIND_BITS) >> 2; }

// Removes the reverse entry of a link of `n`'s argument `a` from `partner`.
void unlink_reverse(dag_node* n, const dag_arg* a, const dag_link* l)
{
    dag_node* partner = l->target;
    if (partner == nullptr)
        return;
    u4 kind = link_kind(l);
    if (a == n->result) {
        // n defines, partner uses through its operand l->index.
        if (l->index < partner->arg_count) {
            dag_arg* pa = &partner->args[l->index];
            dag_link* before = pa->links;
            pa->links = delete_dag_link(n, kind, l->index, pa->links);
            if (pa->links == before)
                pa->links2 = delete_dag_link(n, kind, l->index, pa->links2);
        }
        if (partner->result != nullptr && kind != 0) {
            // Order links between two definitions mirror in the results.
            partner->result->links2 = delete_dag_link(n, kind, a->index, partner->result->links2);
        }
        return;
    }
    if (partner->result != nullptr) {
        dag_link* before = partner->result->links;
        partner->result->links = delete_dag_link(n, kind, a->index, partner->result->links);
        if (partner->result->links == before)
            partner->result->links2 = delete_dag_link(n, kind, a->index, partner->result->links2);
    }
}

bool has_seff_link(const dag_node* from, const dag_node* to)
{
    for (const dag_link* l = from->seff_succs; l != nullptr; l = l->next)
        if (l->target == to)
            return true;
    return false;
}

method_compile_context* context_of(version_info* v) { return v->owner->context; }

// The version's external definition of a local, made when missing.
dag_node* extdef_of_local(version_info* v, u4 local, u1 subkind)
{
    for (dag_node* d = v->extdefs; d != nullptr; d = d->next)
        if (d->opcode == DAGOP_EXTDEF && d->result != nullptr && d->result->operand.number == local)
            return d;
    return generate_extdef_dag_node(v, context_of(v), local, subkind);
}

// Makes argument k of `user` read `local`, defined before the loop.
int read_from_local(dag_node* user, u4 k, u4 local, version_info* v)
{
    dag_arg* a = &user->args[k];
    separate_dag_argument(a, user);
    a->operand.number = static_cast<u2>(local);
    dag_node* def = extdef_of_local(v, local, static_cast<u1>(a->operand.kind & 0xF0));
    if (def == nullptr)
        return 0;
    return connect_ext_def_dag_link(v, context_of(v), def, user, static_cast<u2>(k));
}

} // namespace

dag_link* delete_dag_link(dag_node* partner, u4 kind, u4 arg_index, dag_link* list)
{
    dag_link** p = &list;
    while (*p != nullptr) {
        dag_link* l = *p;
        if (l->target == partner && link_kind(l) == kind && l->index == arg_index) {
            *p = l->next;
            return list;
        }
        p = &l->next;
    }
    return list;
}

void separate_dag_argument(dag_arg* a, dag_node* n)
{
    for (dag_link* l = a->links; l != nullptr; l = l->next)
        unlink_reverse(n, a, l);
    for (dag_link* l = a->links2; l != nullptr; l = l->next)
        unlink_reverse(n, a, l);
    a->links = nullptr;
    a->links2 = nullptr;
}

void separate_side_effect_constraint(dag_node* n)
{
    for (dag_link* l = n->seff_preds; l != nullptr; l = l->next) {
        dag_link** p = &l->target->seff_succs;
        while (*p != nullptr && (*p)->target != n)
            p = &(*p)->next;
        if (*p != nullptr)
            *p = (*p)->next;
    }
    for (dag_link* l = n->seff_succs; l != nullptr; l = l->next) {
        dag_link** p = &l->target->seff_preds;
        while (*p != nullptr && (*p)->target != n)
            p = &(*p)->next;
        if (*p != nullptr)
            *p = (*p)->next;
    }
    n->seff_preds = nullptr;
    n->seff_succs = nullptr;
}

int shorten_side_effect_constraint(dag_node* n, version_info* v)
{
    dag_link* preds = n->seff_preds;
    dag_link* succs = n->seff_succs;
    separate_side_effect_constraint(n);
    // The removed links stay readable: work memory is never reused here.
    for (dag_link* p = preds; p != nullptr; p = p->next)
        for (dag_link* s = succs; s != nullptr; s = s->next) {
            if (p->target == s->target || has_seff_link(p->target, s->target))
                continue;
            u2 flags = static_cast<u2>((p->flags | s->flags) & DAGL_BACK);
            if (!connect_seff_dag_link(v, context_of(v), p->target, s->target, flags))
                return 0;
        }
    return 1;
}

int eliminate_dag_node(dag_node* n, version_info* v)
{
    if (n->result != nullptr)
        separate_dag_argument(n->result, n);
    for (u4 k = 0; k < n->arg_count; k++)
        separate_dag_argument(&n->args[k], n);
    return shorten_side_effect_constraint(n, v);
}

int use_cached_array_base2(dag_node* access, u4 local, version_info* v)
{
    if (access->opcode == DAGOP_EXTUSE || access->arg_count == 0 || access->args[0].operand.number == local)
        return 1;
    return read_from_local(access, 0, local, v);
}

int eliminate_base_null_check(dag_node* n, version_info* v)
{
    if (n->result == nullptr)
        return 1;
    // Collect first: shortening edits the lists being walked.
    for (bool again = true; again;) {
        again = false;
        for (dag_link* l = n->result->links; l != nullptr; l = l->next) {
            dag_node* user = l->target;
            if (link_kind(l) == 0 && user != nullptr && user->opcode == OPC_NULLCHECK
                && (user->seff_preds != nullptr || user->seff_succs != nullptr)) {
                if (!shorten_side_effect_constraint(user, v))
                    return 0;
                again = true;
                break;
            }
        }
    }
    return 1;
}

int liberate_null_check(dag_node* n, version_info* v) { return eliminate_base_null_check(n, v); }

namespace {

// The inner array of dimension j now comes from `cache`: its null checks
// leave the side-effect order and its other users read the cache local.
int redirect_element_users(dag_node* load, u4 cache, version_info* v)
{
    if (load->result == nullptr)
        return 1;
    for (bool again = true; again;) {
        again = false;
        for (dag_link* l = load->result->links; l != nullptr; l = l->next) {
            dag_node* user = l->target;
            if (link_kind(l) != 0 || user == nullptr || user->opcode == DAGOP_EXTUSE)
                continue;
            if (user->opcode == OPC_NULLCHECK) {
                if ((user->seff_preds != nullptr || user->seff_succs != nullptr)
                    && !shorten_side_effect_constraint(user, v))
                    return 0;
                continue;
            }
            if (l->index >= user->arg_count)
                continue;
            if (!read_from_local(user, l->index, cache, v))
                return 0;
            again = true;   // the list changed under us
            break;
        }
    }
    return 1;
}

// The ranges to test for one size check whose index ranges over `r`: `r`
// itself for a plain check; for a check that covers index + low .. index +
// high (the array-check pass merges the checks of a[i] and a[i + 1] into
// one such check on i), `r` shifted by low and by high.  Two shifted
// copies rather than one range from min + low to max + high: each copy
// spans no more values than `r`, so the test's wrap check stays sound.
// Null in `*lo_out` when the check's offsets are unknown.
int ranges_of_check(const dag_node* check, index_test_list* r, index_test_list** lo_out, index_test_list** hi_out,
                    version_info* v, work_pool* pool)
{
    *lo_out = r;
    *hi_out = nullptr;
    if (check->opcode != OPC_SIZECHECK_RANGE)
        return 1;
    *lo_out = nullptr;
    if (check->origin == nullptr)
        return 1;
    s4 shifts[2] = {quad_range_low(check->origin), quad_range_high(check->origin)};
    index_test_list* out[2] = {};
    for (int k = 0; k < 2; k++) {
        dnf_expression* by = intern_dnf_expression_from_constant(shifts[k], v, pool);
        index_test_list* e = create_index_test_list(pool);
        if (by == nullptr || e == nullptr)
            return 0;
        e->guards = r->guards;
        e->minimum = add_dnf_expression(r->minimum, by, v, pool);
        e->maximum = add_dnf_expression(r->maximum, by, v, pool);
        if (e->minimum == nullptr || e->maximum == nullptr)
            return 1;   // a constant part beyond 32 bits: no test
        s4 c;
        if (e->minimum == e->maximum && dnf_exp_constant_value(e->minimum, &c))
            e->constant_index = c;
        out[k] = e;
    }
    *lo_out = out[0];
    *hi_out = out[1];
    return 1;
}

// The node where the range of one dimension is used: the check's node when
// it dominates the access (a merged check covers later accesses it
// dominates), else null (no place known).
const pdg_node* use_site(const dag_node* access, const size_check_info* check, const version_info* v)
{
    const pdg_node* at = access != nullptr && access->statement != nullptr ? access->statement->node : nullptr;
    if (check == nullptr || check->node == nullptr)
        return at;
    const pdg_node* c = check->node->statement != nullptr ? check->node->statement->node : nullptr;
    if (at == nullptr || c == nullptr || v->dom == nullptr || !pdg_dominates(v, c, at))
        return nullptr;
    return c;
}

// Moves the checks of one access into versioning tests, dimension by
// dimension, as far as its indexes allow.
int eliminate_checks_of_access(lainfo* a, index_test_list** range, index_cache_list** cached, version_info* v,
                               work_pool* pool, lopt* l)
{
    u4 n = a->dimension_count;
    memset(range, 0, n * sizeof *range);
    memset(cached, 0, n * sizeof *cached);
    for (u4 d = 0; d < n; d++) {
        size_check_info* check = a->size_checks != nullptr ? a->size_checks[d] : nullptr;
        if (!is_bounded_array_index(a->indexes[d], &range[d], v, pool, l, use_site(a->nodes[d], check, v)))
            return 0;
        if (range[d] == nullptr)
            return 1;
        if (check != nullptr && check->node != nullptr) {
            index_test_list *own_lo, *own_hi;
            if (!ranges_of_check(check->node, range[d], &own_lo, &own_hi, v, pool))
                return 0;
            if (own_lo == nullptr)
                return 1;
            u4 array = a->base->value;
            if (!append_base_null_test_to_versioning_test(a->base, &array, v, pool, l))
                return 0;
            if (a->base->definition != nullptr && !eliminate_base_null_check(a->base->definition, v))
                return 0;
            for (u4 j = 0; j < d; j++) {
                u4 cache = 0;
                if (!append_index_test_to_versioning_test(range[j], array, v, pool, l)
                    || !append_array_null_test_to_versioning_test(cached[j], array, &cache, v, pool, l)
                    || !redirect_element_users(a->nodes[j], cache, v))
                    return 0;
                array = cache;
            }
            if (!append_index_test_to_versioning_test(own_lo, array, v, pool, l)
                || (own_hi != nullptr && !append_index_test_to_versioning_test(own_hi, array, v, pool, l))
                || !shorten_side_effect_constraint(check->node, v) || !use_cached_array_base2(a->nodes[d], array, v))
                return 0;
        }
        if (!is_invariant_array_index(a->indexes[d], &cached[d], v, pool, l))
            return 0;
        if (cached[d] == nullptr)
            return 1;
    }
    return 1;
}

} // namespace

int try_size_check_elimination(version_info* v, work_pool* pool, lopt* l)
{
    u4 graph_count = 0;
    array_access_graph** graphs = lopt_array_access_graphs(v, &graph_count);
    u4 most = 0;
    for (u4 g = 0; g < graph_count; g++)
        for (lainfo* a = graphs[g] != nullptr ? graphs[g]->accesses : nullptr; a != nullptr; a = a->next)
            most = a->dimension_count > most ? a->dimension_count : most;
    if (most == 0)
        return 1;
    auto* range = static_cast<index_test_list**>(jit_wmem_alloc(pool, most * sizeof(index_test_list*)));
    auto* cached = static_cast<index_cache_list**>(jit_wmem_alloc(pool, most * sizeof(index_cache_list*)));
    if (range == nullptr || cached == nullptr)
        return 0;
    for (u4 g = 0; g < graph_count; g++)
        for (lainfo* a = graphs[g] != nullptr ? graphs[g]->accesses : nullptr; a != nullptr; a = a->next) {
            if (a->base == nullptr || a->dimension_count == 0 || !is_extdef_dnf_term(a->base, l, v, pool))
                continue;
            if (a->dimension_count >= 2 && (l->flags & LOPT_NO_LOOPOPT))
                continue;
            if (!eliminate_checks_of_access(a, range, cached, v, pool, l))
                return 0;
        }
    return 1;
}
