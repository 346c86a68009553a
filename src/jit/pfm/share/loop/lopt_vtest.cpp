// Versioning tests of the loop optimizer: the facts that, proven once
// before a loop, make the fast version's checks redundant.
//
// Facts are appended while the fast version is optimized (lopt_sizecheck.cpp
// and value commoning) and are shared: each append first looks along the
// version's chain of tests for a test of the same kind on the same local.
// A version's chain runs from the loop's first test through `next_test` to
// the version's current test (the one whose success version it is).  The
// ranges an index test checks are computed in lopt_vrange.cpp.  When the
// loop is replaced, every test becomes blocks in front of the versions
// (generate_versioning_test, lopt_vtestgen.cpp).
#include <string.h>

#include "base/base.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"
#include "loop/lopt_vtest.h"

void* zalloc(work_pool* pool, u4 size)
{
    void* p = jit_wmem_alloc(pool, size);
    if (p != nullptr)
        memset(p, 0, size);
    return p;
}

namespace {

template <typename T> T* append(T* list, T* e)
{
    if (list == nullptr)
        return e;
    T* p = list;
    while (p->next != nullptr)
        p = p->next;
    p->next = e;
    return list;
}

// The test of the version's chain that holds facts of this kind on this
// local, or null.
versioning_test* shared_test(version_info* v, u4 kind, u4 local)
{
    for (versioning_test* t = v->current_test; t != nullptr; t = t->previous_test)
        if (vtest_kind(t) == kind && t->local == local)
            return t;
    return nullptr;
}

// The test a new fact goes into: the current test while it is still
// trivial, else a new one at the end of the chain.
versioning_test* fresh_test(u4 kind, u4 local, version_info* v, work_pool* pool, lopt* l)
{
    versioning_test* t = v->current_test;
    if (t == nullptr || vtest_kind(t) != VTEST_TRIVIAL) {
        if (!append_new_versioning_test(v, pool, l))
            return nullptr;
        t = v->current_test;
    }
    t->flags = (t->flags & ~VTEST_KIND_MASK) | kind;
    t->local = local;
    return t;
}

} // namespace

bool single_constant(const dnf_expression* e, s4* value) { return e != nullptr && dnf_exp_constant_value(e, value); }

u4 lopt_versioning_test_kind(const versioning_test* t) { return t == nullptr ? 0 : vtest_kind(t); }

versioning_test* create_versioning_test(work_pool* pool)
{
    return static_cast<versioning_test*>(zalloc(pool, sizeof(versioning_test)));
}

versioning_test* concat_versioning_test(versioning_test* list, versioning_test* t)
{
    if (list == nullptr)
        return t;
    versioning_test* p = list;
    while (p->next_in_list != nullptr)
        p = p->next_in_list;
    p->next_in_list = t;
    return list;
}

index_cache_list* create_index_cache_list(work_pool* pool)
{
    return static_cast<index_cache_list*>(zalloc(pool, sizeof(index_cache_list)));
}
index_cache_list* concat_index_cache_list(index_cache_list* list, index_cache_list* e) { return append(list, e); }
index_test_list* create_index_test_list(work_pool* pool)
{
    return static_cast<index_test_list*>(zalloc(pool, sizeof(index_test_list)));
}
index_test_list* concat_index_test_list(index_test_list* list, index_test_list* e) { return append(list, e); }
alias_test_list* create_alias_test_list(work_pool* pool)
{
    return static_cast<alias_test_list*>(zalloc(pool, sizeof(alias_test_list)));
}
alias_test_list* concat_alias_test_list(alias_test_list* list, alias_test_list* e) { return append(list, e); }

int generate_trivial_versioning_test(version_info* fast, version_info* fallback, lopt* l)
{
    versioning_test* t = create_versioning_test(lopt_work_pool(l->context));
    if (t == nullptr)
        return 0;
    t->number = l->test_counter++;
    t->success_version = fast;
    t->failure_version = fallback;
    fast->current_test = t;
    l->tests = concat_versioning_test(l->tests, t);
    l->first_test = t;
    return 1;
}

int append_new_versioning_test(version_info* v, work_pool* pool, lopt* l)
{
    versioning_test* t = create_versioning_test(pool);
    if (t == nullptr)
        return 0;
    t->number = l->test_counter++;
    l->tests = concat_versioning_test(l->tests, t);
    versioning_test* old = v->current_test;
    if (old != nullptr) {
        old->next_test = t;
        old->success_version = nullptr;
        t->failure_version = old->failure_version;
    } else if (l->first_test == nullptr) {
        l->first_test = t;
    }
    t->success_version = v;
    t->previous_test = old;
    v->current_test = t;
    return 1;
}

versioning_test* lopt_current_versioning_test(version_info* v, lopt* l)
{
    (void)l;
    return v->current_test;
}

namespace {

// Adds the guards x does not have yet (the same range may come from two
// indexes that rest on different guards).
int merge_guards(index_test_list* x, index_guard* guards, work_pool* pool)
{
    for (index_guard* g = guards; g != nullptr; g = g->next) {
        index_guard* h = x->guards;
        while (h != nullptr && !(h->low == g->low && h->high == g->high))
            h = h->next;
        if (h != nullptr)
            continue;
        auto* copy = static_cast<index_guard*>(zalloc(pool, sizeof(index_guard)));
        if (copy == nullptr)
            return 0;
        copy->low = g->low;
        copy->high = g->high;
        copy->next = x->guards;
        x->guards = copy;
    }
    return 1;
}

} // namespace

int append_index_test_to_versioning_test(index_test_list* e, u4 array_local, version_info* v, work_pool* pool,
                                         lopt* l)
{
    versioning_test* t = shared_test(v, VTEST_INDEX, array_local);
    if (t != nullptr) {
        s4 old_max, new_max;
        for (index_test_list* x = t->index_list; x != nullptr; x = x->next) {
            if (x->minimum != e->minimum)
                continue;
            if (x->maximum == e->maximum)
                return merge_guards(x, e->guards, pool);
            if (single_constant(x->maximum, &old_max) && single_constant(e->maximum, &new_max)) {
                if (new_max > old_max) {
                    dnf_expression* wider = intern_dnf_expression_from_constant(new_max, v, pool);
                    if (wider == nullptr)
                        return 0;
                    x->maximum = wider;
                }
                return 1;
            }
        }
        e->next = nullptr;
        t->index_list = concat_index_test_list(t->index_list, e);
        return 1;
    }
    t = fresh_test(VTEST_INDEX, array_local, v, pool, l);
    if (t == nullptr)
        return 0;
    e->next = nullptr;
    t->index_list = concat_index_test_list(t->index_list, e);
    return 1;
}

int append_array_null_test_to_versioning_test(index_cache_list* e, u4 local, u4* out_cache_local, version_info* v,
                                              work_pool* pool, lopt* l)
{
    versioning_test* t = shared_test(v, VTEST_CACHE_NULL, local);
    if (t != nullptr) {
        for (index_cache_list* x = t->cache_list; x != nullptr; x = x->next)
            if (icache_kind(x) == icache_kind(e) && x->value == e->value && x->field_word1 == e->field_word1
                && x->field_word2 == e->field_word2 && x->index == e->index) {
                *out_cache_local = x->cache_local;
                return 1;
            }
    } else {
        t = fresh_test(VTEST_CACHE_NULL, local, v, pool, l);
        if (t == nullptr)
            return 0;
    }
    e->cache_local = lopt_alloc_local_variable(LTYPE_REF, l);
    e->next = nullptr;
    t->cache_list = concat_index_cache_list(t->cache_list, e);
    *out_cache_local = e->cache_local;
    return 1;
}

int append_base_null_test_to_versioning_test(dnf_term* base, u4* out_local, version_info* v, work_pool* pool,
                                             lopt* l)
{
    if (base == nullptr || dnf_kind(base) != DNF_VARIABLE || base->definition == nullptr)
        return 1;
    dag_node* def = base->definition;
    if (def->opcode == DAGOP_EXTDEF || def->opcode == OPC_AGETSTATIC) {
        for (versioning_test* t = v->current_test; t != nullptr; t = t->previous_test)
            if (vtest_kind(t) == VTEST_BASE_NULL && t->base == base) {
                *out_local = t->local;
                return 1;
            }
        versioning_test* t = fresh_test(VTEST_BASE_NULL, base->value, v, pool, l);
        if (t == nullptr)
            return 0;
        t->base = base;
        *out_local = base->value;
        return 1;
    }
    if (def->opcode == OPC_AGETFIELD && base->object_term != nullptr) {
        // The object must be there before its field can be loaded early.
        dnf_term* object = base->object_term;
        u4 object_local = object->value;
        if (!append_base_null_test_to_versioning_test(object, &object_local, v, pool, l))
            return 0;
        if (object->definition != nullptr && !liberate_null_check(object->definition, v))
            return 0;
        index_cache_list* e = create_index_cache_list(pool);
        if (e == nullptr)
            return 0;
        e->flags = ICACHE_FIELD;
        e->value = def->origin != nullptr ? def->origin->aux : def->subopcode;
        e->field_word1 = def->origin != nullptr ? def->origin->aux : 0;
        e->field_word2 = def->origin != nullptr ? def->origin->value : 0;
        if (!append_array_null_test_to_versioning_test(e, object_local, out_local, v, pool, l))
            return 0;
        if (!liberate_null_check(def, v) || !shorten_side_effect_constraint(def, v))
            return 0;
        return 1;
    }
    return 1;
}

int append_alias_test_to_versioning_test(alias_test_list* e, dnf_term* first, u4* out_local, version_info* v,
                                         work_pool* pool, lopt* l)
{
    for (versioning_test* t = v->current_test; t != nullptr; t = t->previous_test) {
        if (vtest_kind(t) != VTEST_ALIAS)
            continue;
        for (alias_test_list* x = t->alias_list; x != nullptr; x = x->next) {
            if (t->base == first && x->term == e->term) {
                *out_local = t->local;
                return 1;
            }
            if (t->base == e->term && x->term == first) {
                *out_local = x->local;
                return 1;
            }
        }
    }
    u4 first_local = first->value;
    if (!append_base_null_test_to_versioning_test(first, &first_local, v, pool, l))
        return 0;
    u4 second_local = e->term != nullptr ? e->term->value : 0;
    if (e->term != nullptr && !append_base_null_test_to_versioning_test(e->term, &second_local, v, pool, l))
        return 0;
    // A new pair gets a test of its own after the null tests just appended:
    // an earlier alias test on the first reference could run before the
    // second reference's local is loaded (a static reloaded by its test).
    versioning_test* t = fresh_test(VTEST_ALIAS, first_local, v, pool, l);
    if (t == nullptr)
        return 0;
    t->base = first;
    e->local = second_local;
    e->next = nullptr;
    t->alias_list = concat_alias_test_list(t->alias_list, e);
    *out_local = first_local;
    return 1;
}
