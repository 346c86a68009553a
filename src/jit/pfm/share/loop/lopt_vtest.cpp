// Versioning tests of the loop optimizer: the facts that, proven once
// before a loop, make the fast version's checks redundant.
//
// Facts are appended while the fast version is optimized (lopt_sizecheck.cpp
// and value commoning) and are shared: each append first looks along the
// version's chain of tests for a test of the same kind on the same local.
// A version's chain runs from the loop's first test through `next_test` to
// the version's current test (the one whose success version it is).  When
// the loop is replaced, every test becomes blocks in front of the versions
// (generate_versioning_test).
#include <string.h>

#include "driver/driver.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"


namespace {

void* zalloc(work_pool* pool, u4 size)
{
    void* p = jit_wmem_alloc(pool, size);
    if (p != nullptr)
        memset(p, 0, size);
    return p;
}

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

bool single_constant(const dnf_expression* e, s4* value) { return e != nullptr && dnf_exp_constant_value(e, value); }

} // namespace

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

// The values a unit-step loop variable takes over the loop, as the first
// and the last value of the run it counts through: `*first` the initial
// value and `*last` the value of the last iteration, both computable before
// the loop; both null when the variable gives no such range.
//
// The run is contiguous modulo 2^32 even when the variable wraps, so the
// index test's bounds (first + offset, last + offset, computed in 32 bits)
// stand for it exactly: a run that crosses the wrap point gives a maximum
// below the minimum and fails the test.  The plain bound
// max(initial, limit - 1) is not that last value when the variable wraps:
// a loop that tests the advanced value (i + 1 < n) runs its first
// iteration unguarded, and from MAX_INT the increment wraps to MIN_INT
// and goes on up to n - 1, while max(MAX_INT, n - 1) names MAX_INT alone.
// So that shape takes max(initial + 1, limit) - 1, which is the same value
// when nothing wraps and n - 1 when the first increment does.  A loop that
// tests the header value (i < n) cannot wrap: every advanced value passed
// the test first.  Its header value reaches n itself on the way out, so the
// run ends at max(initial, n) for an access anywhere in the loop, but at
// max(initial, n - 1) for one that runs only after the test passed in the
// same iteration (`tested`): without that, a[i + 1] under i < a.length - 1
// never got the fast version.  Other steps and non-strict exits (i <= n
// with n at MAX_INT runs forever) may wrap anywhere: no range.
int unit_step_run(loop_variable_info* lv, dnf_expression** first, dnf_expression** last, bool tested,
                  version_info* v, work_pool* pool, lopt* l)
{
    *first = *last = nullptr;
    s4 step;
    if (lv->step == nullptr || !dnf_exp_constant_value(lv->step, &step) || (step != 1 && step != -1))
        return 1;
    // A variable whose limit was derived from another's trip count may wrap
    // at any iteration; only a variable's own exit test bounds it.
    if (!(lv->flags & LVAR_INDUCTIVE) || lv->compare == nullptr || lv->initial == nullptr || lv->limit == nullptr)
        return 1;
    if (lv->condition != (step == 1 ? LOPT_CMP_LT : LOPT_CMP_GT))
        return 1;
    if (!is_extdef_dnf_exp(lv->initial, l, v, pool) || !is_extdef_dnf_exp(lv->limit, l, v, pool))
        return 1;
    dnf_expression* one = intern_dnf_expression_from_constant(step, v, pool);
    if (one == nullptr)
        return 0;
    // limit - step is the header value that failed the test, limit - 2 step
    // the last that passed it.
    dnf_expression* a = lv->initial;
    dnf_expression* b = subtract_dnf_expression(lv->limit, one, v, pool);
    bool merge_compared = (lv->flags & LVAR_MERGE_COMPARED) != 0;
    if (merge_compared && tested && b != nullptr)
        b = subtract_dnf_expression(b, one, v, pool);
    if (!merge_compared) {
        a = add_dnf_expression(lv->initial, one, v, pool);
        b = lv->limit;
    }
    if (a == nullptr || b == nullptr)
        return 1;   // a constant part beyond 32 bits
    auto** args = static_cast<dnf_expression**>(jit_wmem_alloc(pool, 2 * sizeof(dnf_expression*)));
    if (args == nullptr)
        return 0;
    args[0] = a;
    args[1] = b;
    dnf_term* f = intern_dnf_term_by_expression(step == 1 ? DNF_FN_MAXIMUM : DNF_FN_MINIMUM, args, 2, v, pool);
    dnf_expression* e = f != nullptr ? intern_dnf_expression_from_term(f, 0, v, pool) : nullptr;
    if (e == nullptr)
        return 0;
    if (!merge_compared) {
        e = subtract_dnf_expression(e, one, v, pool);
        if (e == nullptr)
            return 1;
    }
    *first = lv->initial;
    *last = e;
    return 1;
}

bool in_interval(const pdg_node* p, const pdg_itvl* itvl)
{
    for (u4 i = 0; i < itvl->node_count; i++)
        if (itvl->nodes[i] == p)
            return true;
    return false;
}

// 1 when `at` runs only after the variable's own exit test passed in the
// same iteration: the test's node has one successor S that stays in the
// loop, S is entered from the test alone and dominates `at`.
bool after_exit_test(const loop_variable_info* lv, const pdg_node* at, const version_info* v)
{
    if (at == nullptr || lv->compare == nullptr || lv->compare->statement == nullptr || v->dom == nullptr
        || lv->interval == nullptr)
        return false;
    const pdg_node* x = lv->compare->statement->node;
    if (x == nullptr)
        return false;
    pdg_node* stay = nullptr;
    for (pdg_link* k = x->succs; k != nullptr; k = k->next) {
        if ((k->flags & PDGL_EXIT) || k->target == nullptr || !in_interval(k->target, lv->interval))
            continue;
        if (stay != nullptr)
            return false;
        stay = k->target;
    }
    if (stay == nullptr || stay == lv->interval->header)
        return false;
    for (pdg_link* k = stay->preds; k != nullptr; k = k->next)
        if (k->target != x)
            return false;
    return pdg_dominates(v, stay, at) != 0;
}

// State of one index's range walk: where the range is used and the
// guards the range collected so far.
struct range_walk {
    const pdg_node* at;
    version_info* v;
    work_pool* pool;
    lopt* l;
    index_guard* guards;
    u4 depth;                           // nesting of scaled operands
};

constexpr u4 RANGE_DEPTH_MAX = 8;

// Adds `low <= high` to the walk's guards, once.
int add_guard(range_walk* w, dnf_expression* low, dnf_expression* high)
{
    s4 a, b;
    if (low == high || (single_constant(low, &a) && single_constant(high, &b) && a <= b))
        return 1;
    for (index_guard* g = w->guards; g != nullptr; g = g->next)
        if (g->low == low && g->high == high)
            return 1;
    auto* g = static_cast<index_guard*>(zalloc(w->pool, sizeof(index_guard)));
    if (g == nullptr)
        return 0;
    g->low = low;
    g->high = high;
    g->next = w->guards;
    w->guards = g;
    return 1;
}

// The function term code(a, b) as an expression (a and b in this order
// for a remainder), or null.
dnf_expression* function_of(u2 code, dnf_expression* a, dnf_expression* b, range_walk* w)
{
    auto** args = static_cast<dnf_expression**>(jit_wmem_alloc(w->pool, 2 * sizeof(dnf_expression*)));
    if (args == nullptr)
        return nullptr;
    args[0] = a;
    args[1] = b;
    dnf_term* f = intern_dnf_term_by_expression(code, args, 2, w->v, w->pool);
    return f != nullptr ? intern_dnf_expression_from_term(f, 0, w->v, w->pool) : nullptr;
}

dnf_expression* product_of(dnf_expression* a, dnf_expression* b, range_walk* w)
{
    return function_of(DNF_FN_PRODUCT, a, b, w);
}

int expression_range(dnf_expression* e, dnf_expression** lo, dnf_expression** hi, range_walk* w);

// *out = the value of e, fixed over the loop and computable before it
// (a product of such values taken as one), or null.
int fixed_value(dnf_expression* e, dnf_expression** out, range_walk* w)
{
    *out = nullptr;
    if (is_extdef_dnf_exp(e, w->l, w->v, w->pool)) {
        *out = e;
        return 1;
    }
    index_guard* saved = w->guards;
    dnf_expression *lo, *hi;
    if (!expression_range(e, &lo, &hi, w))
        return 0;
    if (lo != nullptr && lo == hi)
        *out = lo;
    else
        w->guards = saved;
    return 1;
}

// The greatest last value of a run that starts at an entry value a in
// [a0, a1] (a0 <= a1 guarded) and steps by s >= 1 while it stays at or
// below R = max(a1, ...): a value the test computes, at most R.
//
// From a1 the run ends at R - r with r = (R - a1) % s.  From a1 - d it ends
// d below that, plus s when r + d reaches s, as long as d < s: so while the
// spread a1 - a0 stays below s - r, every run ends at or below R - r (an
// FFT butterfly: a < len, s = 2 len, n a multiple of s), and otherwise at
// or below R.  The test takes R - r * max(0, min(1, s - (a1 - a0) - r)),
// which is R - r for a fixed entry value.
//
// Every difference is computed in 32 bits.  R - a1 and a1 - a0 have true
// values in [0, 2^32): the guards 0 <= R - a1 and 0 <= a1 - a0 hold
// exactly when they did not wrap.  Then r lies in [0, s) and s - (a1 -
// a0) - r in [1 - MAX, s]: nothing else leaves int.  A constant power of
// two takes r as (R - a1) & (s - 1), any other constant divides by itself,
// and an invariant step by max(s, 1): the guard 1 <= s may come after the
// division in the test, and no division of the test may fault.  *out stays
// null when an expression does not intern (a constant part beyond 32 bits).
int exact_run_end(dnf_expression* a0, dnf_expression* a1, dnf_expression* run_end, dnf_expression* s,
                  s4 constant_step, dnf_expression** out, range_walk* w)
{
    version_info* v = w->v;
    work_pool* pool = w->pool;
    *out = nullptr;
    dnf_expression* zero = intern_dnf_expression_from_constant(0, v, pool);
    dnf_expression* one = intern_dnf_expression_from_constant(1, v, pool);
    if (zero == nullptr || one == nullptr)
        return 0;
    dnf_expression* span = subtract_dnf_expression(run_end, a1, v, pool);
    dnf_expression* spread = subtract_dnf_expression(a1, a0, v, pool);
    if (span == nullptr || spread == nullptr)
        return 1;
    dnf_expression* r;
    s4 known = 0;
    if (dnf_exp_constant_value(span, &known) && known >= 0) {
        r = intern_dnf_expression_from_constant(constant_step > 0 ? known % constant_step : 0, v, pool);
    } else if (constant_step > 0 && (constant_step & (constant_step - 1)) == 0) {
        dnf_expression* mask = intern_dnf_expression_from_constant(constant_step - 1, v, pool);
        r = mask != nullptr ? function_of(DNF_FN_AND, span, mask, w) : nullptr;
    } else {
        dnf_expression* divisor = constant_step > 0 ? s : function_of(DNF_FN_MAXIMUM, s, one, w);
        r = divisor != nullptr ? function_of(DNF_FN_REMAINDER, span, divisor, w) : nullptr;
    }
    if (r == nullptr)
        return 0;
    if (!add_guard(w, zero, span) || !add_guard(w, zero, spread))
        return 0;
    if (a0 != a1) {
        dnf_expression* room = subtract_dnf_expression(s, spread, v, pool);
        room = room != nullptr ? subtract_dnf_expression(room, r, v, pool) : nullptr;
        if (room == nullptr)
            return 1;
        dnf_expression* below = function_of(DNF_FN_MINIMUM, one, room, w);
        dnf_expression* within = below != nullptr ? function_of(DNF_FN_MAXIMUM, zero, below, w) : nullptr;
        r = within != nullptr ? product_of(within, r, w) : nullptr;
        if (r == nullptr)
            return 0;
    }
    *out = subtract_dnf_expression(run_end, r, v, pool);
    return 1;
}

// The run of a counter that steps up by a constant above one or by a
// loop-invariant amount s, while it stays below n: its values are
// a, a + s, ... up to at most R = max(a, n - 1), and they are that only
// while no step overflows, so the range comes with the guard R <= MAX - s
// (and 1 <= s for an invariant step).  Unlike a unit step, such a run is
// not contiguous modulo 2^32 when it wraps, so the guard is what makes the
// range sound.  The header value of a loop that tests it (i < n) reaches
// the first value at or past n on the way out: at most R + s, which is
// max(a, limit - 1) with the compare's limit held as n + s; a use after the
// test passed sees R alone.
//
// R is not the last value the step reaches unless s divides R - a: the
// pair a[i], a[i + 1] under i < a.length with i += 2 needs R + 1 < length,
// which holds for the true last value (length - 2 for an even length) but
// not for R = length - 1.  For
// an entry value fixed over the loop that value is R - (R - a) % s,
// computed by the test itself, and for an entry value that varies with an
// outer loop a bound of the same kind; see exact_run_end.
int stepped_run(loop_variable_info* lv, dnf_expression** first, dnf_expression** last, bool tested, range_walk* w)
{
    version_info* v = w->v;
    work_pool* pool = w->pool;
    s4 step = 0;
    bool constant = dnf_exp_constant_value(lv->step, &step);
    if (constant && step < 2)
        return 1;
    if (!(lv->flags & LVAR_INDUCTIVE) || lv->compare == nullptr || lv->initial == nullptr || lv->limit == nullptr
        || lv->condition != LOPT_CMP_LT)
        return 1;
    // The entry value may vary with an outer loop: the run then starts at
    // its least value and ends at most at max(its greatest value, n - 1).
    // Its range is taken as seen anywhere in the loop.
    dnf_expression *s, *limit, *initial = nullptr, *initial_hi = nullptr;
    if (!fixed_value(lv->step, &s, w) || !fixed_value(lv->limit, &limit, w))
        return 0;
    if (s == nullptr || limit == nullptr)
        return 1;
    const pdg_node* at = w->at;
    w->at = nullptr;
    int ok = expression_range(lv->initial, &initial, &initial_hi, w);
    w->at = at;
    if (!ok)
        return 0;
    if (initial == nullptr || initial_hi == nullptr)
        return 1;
    if (initial != initial_hi && !add_guard(w, initial, initial_hi))
        return 0;
    bool merge_compared = (lv->flags & LVAR_MERGE_COMPARED) != 0;
    dnf_expression* one = intern_dnf_expression_from_constant(1, v, pool);
    dnf_expression* most = intern_dnf_expression_from_constant(INT32_MAX, v, pool);
    if (one == nullptr || most == nullptr)
        return 0;
    dnf_expression* n = merge_compared ? subtract_dnf_expression(limit, s, v, pool) : limit;
    dnf_expression* n1 = n != nullptr ? subtract_dnf_expression(n, one, v, pool) : nullptr;
    dnf_expression* room = subtract_dnf_expression(most, s, v, pool);
    if (n1 == nullptr || room == nullptr)
        return 1;
    auto max_of = [&](dnf_expression* a, dnf_expression* b) { return function_of(DNF_FN_MAXIMUM, a, b, w); };
    dnf_expression* run_end = max_of(initial_hi, n1);
    if (run_end == nullptr)
        return 0;
    if (!constant && !add_guard(w, one, s))
        return 0;
    if (!add_guard(w, run_end, room))
        return 0;
    dnf_expression* end = run_end;
    {
        dnf_expression* exact = nullptr;
        if (!exact_run_end(initial, initial_hi, run_end, s, constant ? step : 0, &exact, w))
            return 0;
        if (exact != nullptr) {
            end = exact;
            // The header value on the way out is the last value plus s, at
            // most R + s <= MAX by the guard above.
            if (merge_compared && !tested)
                end = add_dnf_expression(exact, s, v, pool);
            if (end == nullptr)
                return 1;
            *first = initial;
            *last = end;
            return 1;
        }
    }
    if (merge_compared && !tested) {
        dnf_expression* l1 = subtract_dnf_expression(limit, one, v, pool);
        if (l1 == nullptr)
            return 1;
        end = max_of(initial_hi, l1);
        if (end == nullptr)
            return 0;
    }
    *first = initial;
    *last = end;
    return 1;
}

// A constant operand of a DAG node's argument.
bool constant_arg(const dag_arg* a, s4* value)
{
    switch (a->operand.kind & QK_KIND_MASK) {
    case QK_IMMEDIATE:
        *value = static_cast<s4>(a->operand.number);
        return true;
    case QK_NEG_IMMEDIATE:
        *value = -static_cast<s4>(a->operand.number);
        return true;
    case QK_CONSTANT:
        *value = static_cast<s4>(a->extra);
        return true;
    default:
        return false;
    }
}

constexpr s4 FACTOR_MAX = 46340;        // the largest n with n * n <= INT32_MAX

// The range of v * f for v running over [vlo, vhi] and f fixed over the
// loop, under the guards 0 <= vlo <= vhi <= FACTOR_MAX and
// 0 <= f <= FACTOR_MAX.
int factor_product_range(dnf_expression* vlo, dnf_expression* vhi, dnf_expression* f, dnf_expression** lo,
                         dnf_expression** hi, range_walk* w)
{
    dnf_expression* zero = intern_dnf_expression_from_constant(0, w->v, w->pool);
    dnf_expression* most = intern_dnf_expression_from_constant(FACTOR_MAX, w->v, w->pool);
    if (zero == nullptr || most == nullptr || !add_guard(w, zero, vlo) || !add_guard(w, vlo, vhi)
        || !add_guard(w, vhi, most) || !add_guard(w, zero, f) || !add_guard(w, f, most))
        return 0;
    *lo = product_of(vlo, f, w);
    *hi = product_of(vhi, f, w);
    return *lo != nullptr && *hi != nullptr;
}

// The range of a product x * c (an int multiply, or a left shift by k as
// c = 2^k).  A product of values fixed over the loop is that one value,
// wrapped as the program's own multiply wraps.  A varying x gives
// [xlo * c, xhi * c] for a positive c, under the guards that x's run did
// not wrap (xlo <= xhi) and that no product leaves int
// (MIN / c <= xlo, xhi <= MAX / c).
int scaled_range(dnf_term* t, dnf_expression** lo, dnf_expression** hi, range_walk* w)
{
    dag_node* def = t->definition;
    if (def != nullptr && def->opcode == DAGOP_MERGE)
        def = lopt_one_value_merge(def);
    if (def == nullptr || def->opcode != OPC_IOP2 || def->arg_count < 2 || w->depth >= RANGE_DEPTH_MAX)
        return 1;
    const dag_arg* x_arg = &def->args[0];
    const dag_arg* y_arg = &def->args[1];
    s4 c = 0;
    bool scaled = false;
    if (def->subopcode == QOP_SHL) {
        s4 k;
        if (!constant_arg(y_arg, &k))
            return 1;
        k &= 31;
        c = static_cast<s4>(1u << k);
        scaled = true;
    } else if (def->subopcode == QOP_MUL) {
        if (constant_arg(x_arg, &c)) {
            const dag_arg* swap = x_arg;
            x_arg = y_arg;
            y_arg = swap;
            scaled = true;
        } else if (constant_arg(y_arg, &c)) {
            scaled = true;
        }
    } else {
        return 1;
    }
    version_info* v = w->v;
    work_pool* pool = w->pool;
    dnf_expression* x = intern_dnf_expression_from_dagarg(const_cast<dag_arg*>(x_arg), 0, v, pool);
    if (x == nullptr)
        return 1;
    dnf_expression *xlo, *xhi;
    w->depth++;
    int ok = expression_range(x, &xlo, &xhi, w);
    w->depth--;
    if (!ok)
        return 0;
    if (xlo == nullptr)
        return 1;
    dnf_expression* y;
    if (scaled) {
        y = intern_dnf_expression_from_constant(c, v, pool);
    } else {
        dnf_expression* y0 = intern_dnf_expression_from_dagarg(const_cast<dag_arg*>(y_arg), 0, v, pool);
        if (y0 == nullptr)
            return 1;
        dnf_expression* yhi;
        w->depth++;
        ok = expression_range(y0, &y, &yhi, w);
        w->depth--;
        if (!ok)
            return 0;
        if (y == nullptr || yhi == nullptr)
            return 1;
        if (xlo != xhi && y != yhi)
            return 1;
        if (xlo != xhi || y != yhi) {
            // A counter times a value fixed over the loop (the row offset
            // y * n of a grid): both factors are held to [0, 46340] by
            // guards, so no product of them leaves int (46340^2 < 2^31) and
            // the products run from lo * f to hi * f.
            dnf_expression *lo_v = xlo, *hi_v = xhi, *f = y;
            if (xlo == xhi) {
                lo_v = y;
                hi_v = yhi;
                f = xlo;
            }
            return factor_product_range(lo_v, hi_v, f, lo, hi, w);
        }
    }
    if (y == nullptr)
        return 0;
    if (xlo == xhi) {
        *lo = *hi = product_of(xlo, y, w);
        return *lo != nullptr;
    }
    if (c < 1)
        return 1;
    dnf_expression* least = intern_dnf_expression_from_constant(INT32_MIN / c, v, pool);
    dnf_expression* most = intern_dnf_expression_from_constant(INT32_MAX / c, v, pool);
    if (least == nullptr || most == nullptr || !add_guard(w, xlo, xhi) || !add_guard(w, least, xlo)
        || !add_guard(w, xhi, most))
        return 0;
    if (c == 1) {
        *lo = xlo;
        *hi = xhi;
        return 1;
    }
    *lo = product_of(xlo, y, w);
    *hi = product_of(xhi, y, w);
    return *lo != nullptr && *hi != nullptr;
}

// The least and the greatest value of one term over the loop as
// expressions, or both null.
int term_range(dnf_term* t, dnf_expression** lo, dnf_expression** hi, range_walk* w)
{
    version_info* v = w->v;
    work_pool* pool = w->pool;
    lopt* l = w->l;
    *lo = *hi = nullptr;
    if (dnf_kind(t) == DNF_VARIABLE && t->loop_variable != nullptr) {
        dnf_expression *first, *last;
        bool tested = after_exit_test(t->loop_variable, w->at, v);
        if (!unit_step_run(t->loop_variable, &first, &last, tested, v, pool, l))
            return 0;
        if (first == nullptr && !stepped_run(t->loop_variable, &first, &last, tested, w))
            return 0;
        if (first == nullptr)
            return 1;
        s4 step = 0;
        dnf_exp_constant_value(t->loop_variable->step, &step);
        bool down = step == -1;
        *lo = down ? last : first;
        *hi = down ? first : last;
        return 1;
    }
    if (dnf_kind(t) == DNF_VARIABLE && !is_extdef_dnf_term(t, l, v, pool)) {
        index_guard* saved = w->guards;
        if (!scaled_range(t, lo, hi, w))
            return 0;
        if (*lo != nullptr && *hi != nullptr)
            return 1;
        *lo = *hi = nullptr;
        w->guards = saved;
    }
    dnf_term *top = nullptr, *bottom = nullptr;
    if (!get_maximum_of_dnf_term(t, &top, v, pool, l) || !get_minimum_of_dnf_term(t, &bottom, v, pool, l))
        return 0;
    if (top == nullptr || bottom == nullptr)
        return 1;
    *hi = intern_dnf_expression_from_term(top, 0, v, pool);
    *lo = intern_dnf_expression_from_term(bottom, 0, v, pool);
    return *hi != nullptr && *lo != nullptr;
}

// The least and the greatest value of a sum over the loop, both computable
// before it, or both null.
int expression_range(dnf_expression* index, dnf_expression** lo, dnf_expression** hi, range_walk* w)
{
    version_info* v = w->v;
    work_pool* pool = w->pool;
    *lo = *hi = nullptr;
    dnf_expression* maximum = intern_dnf_expression_from_constant(0, v, pool);
    dnf_expression* minimum = maximum;
    if (maximum == nullptr)
        return 0;
    // A sum without a range leaves no guard behind.
    index_guard* saved = w->guards;
    u4 varying = 0;
    dnf_expression* first_lo = nullptr;
    dnf_expression* first_hi = nullptr;
    for (u4 i = 0; i < index->count; i++) {
        dnf_expression *tlo, *thi;
        if (!term_range(index->terms[i], &tlo, &thi, w))
            return 0;
        w->guards = tlo != nullptr && thi != nullptr ? w->guards : saved;
        if (tlo == nullptr || thi == nullptr)
            return 1;
        // The wrap check of the test (a maximum below its minimum) is
        // sound only while the bounds differ from the index's true range
        // by one common multiple of 2^32.  One varying term spans fewer
        // than 2^32 values; a second one (a counter plus a row offset
        // y * n) is taken when both run inside [0, INT32_MAX] by guards
        // (0 <= lo <= hi), so that the two spans add up to less than 2^32.
        if (tlo != thi) {
            if (varying == 1) {
                dnf_expression* zero = intern_dnf_expression_from_constant(0, v, pool);
                if (zero == nullptr || !add_guard(w, zero, first_lo) || !add_guard(w, first_lo, first_hi)
                    || !add_guard(w, zero, tlo) || !add_guard(w, tlo, thi))
                    return 0;
            }
            first_lo = tlo;
            first_hi = thi;
            if (varying++ > 1) {
                w->guards = saved;
                return 1;
            }
        }
        // The largest sum takes the added terms' maxima and the subtracted
        // terms' minima; the smallest the other way round.
        if (dnf_is_subtracted(index->signs, i)) {
            maximum = subtract_dnf_expression(maximum, tlo, v, pool);
            minimum = subtract_dnf_expression(minimum, thi, v, pool);
        } else {
            maximum = add_dnf_expression(maximum, thi, v, pool);
            minimum = add_dnf_expression(minimum, tlo, v, pool);
        }
        // A bound whose constant part leaves 32 bits does not intern: no test.
        if (maximum == nullptr || minimum == nullptr) {
            w->guards = saved;
            return 1;
        }
    }
    if (!is_extdef_dnf_exp(maximum, w->l, v, pool) || !is_extdef_dnf_exp(minimum, w->l, v, pool)) {
        w->guards = saved;
        return 1;
    }
    *lo = minimum;
    *hi = maximum;
    return 1;
}

} // namespace

int is_bounded_array_index(dnf_expression* index, index_test_list** out, version_info* v, work_pool* pool, lopt* l,
                           const pdg_node* at)
{
    *out = nullptr;
    s4 constant;
    if (single_constant(index, &constant)) {
        index_test_list* e = create_index_test_list(pool);
        if (e == nullptr)
            return 0;
        e->constant_index = constant;
        e->maximum = index;
        e->minimum = index;
        *out = e;
        return 1;
    }
    range_walk w = {at, v, pool, l, nullptr, 0};
    dnf_expression *minimum, *maximum;
    if (!expression_range(index, &minimum, &maximum, &w))
        return 0;
    if (minimum == nullptr)
        return 1;
    index_test_list* e = create_index_test_list(pool);
    if (e == nullptr)
        return 0;
    e->maximum = maximum;
    e->minimum = minimum;
    e->guards = w.guards;
    *out = e;
    return 1;
}

int does_contain_aastore(lopt* l)
{
    hash_table* table = l->side_effects;
    if (table == nullptr || table->buckets == nullptr)
        return 0;
    for (u4 b = 0; b < table->bucket_count; b++)
        for (auto* e = static_cast<dag_list*>(table->buckets[b]); e != nullptr; e = e->next)
            if (e->item != nullptr && e->item->opcode == OPC_AASTORE)
                return 1;
    return 0;
}

int is_invariant_array_index(dnf_expression* index, index_cache_list** out, version_info* v, work_pool* pool,
                             lopt* l)
{
    *out = nullptr;
    // A store into an array of references may replace the cached sub-array.
    if (does_contain_aastore(l))
        return 1;
    s4 constant;
    u4 kind, value;
    if (single_constant(index, &constant)) {
        kind = ICACHE_CONST_INDEX;
        value = static_cast<u4>(constant);
    } else if (is_extdef_dnf_exp(index, l, v, pool) && index->count > 0) {
        kind = ICACHE_INVARIANT_INDEX;
        value = index->terms[0]->value;
    } else {
        return 1;
    }
    index_cache_list* e = create_index_cache_list(pool);
    if (e == nullptr)
        return 0;
    e->flags = kind;
    e->value = value;
    e->index = index;
    *out = e;
    return 1;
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

// ---- the blocks of the tests ---------------------------------------------------------
//
// Successor pairs name the next test's first block; a null fall-through
// means the success version's first block and a branch at the end of a
// block always goes to the failure version's first block.  Both are known
// only when the versions have blocks, so the splicing step
// (replace_this_loop_in_method) fills them in.
//
// The index test checks each range for wrapping before it merges the
// ranges: its bounds are computed in 32 bits, and a range of which only
// one end wrapped (its maximum below its minimum) would otherwise pass
// with a wrapped maximum and let the fast version index out of bounds.

namespace {

constexpr u1 OPND_INT_VAR = QK_VARIABLE | QT_INT << QT_SHIFT;      // 17
constexpr u1 OPND_REF_VAR = QK_VARIABLE | QT_REF << QT_SHIFT;      // 33
constexpr u1 OPND_INT_IMM = QK_IMMEDIATE | QT_INT << QT_SHIFT;     // 19
constexpr u2 IOP_MAXIMUM = 7, IOP_MINIMUM = 8;
constexpr u2 REF_BRANCH_IF_NULL = 2, REF_BRANCH_IF_SAME = 2;

// Temporaries of the index test: 0 the length, 1 the smallest minimum, 2
// the largest maximum; a range's own bounds at depths 3 and 4 and up.
constexpr u4 TEMP_LENGTH = 0, TEMP_MIN = 1, TEMP_MAX = 2, DEPTH_MIN = 3, DEPTH_MAX = 4;

quad_operand operand(u1 kind, u4 number)
{
    quad_operand o;
    memset(&o, 0, sizeof o);
    o.kind = kind;
    o.number = static_cast<u2>(number);
    return o;
}
quad_operand temp(lopt* l, u4 k) { return operand(OPND_INT_VAR, l->temp_base[k]); }
quad_operand ref_local(u4 local) { return operand(OPND_REF_VAR, local); }

bbattr* new_block(method_compile_context* m, u4 quads)
{
    auto* b = static_cast<bbattr*>(jit_wmem_alloc(m->pool1, sizeof(bbattr)));
    auto* table = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (quads + 1) * sizeof(quadruple*)));
    if (b == nullptr || table == nullptr)
        return nullptr;
    memset(b, 0, sizeof *b);
    b->try_region = -1;
    b->loop_index = -1;
    b->mb = m->mb;
    b->quad_count = quads;
    b->catbl = table;
    // One array: the expression generator writes a bound's code into
    // consecutive quadruples from the first one it is given.  (Quadruples
    // taken one by one lay apart where the pool started a new chunk, and
    // the code went past the block into whatever lay behind it.)
    auto* array = static_cast<quadruple*>(jit_wmem_alloc(m->pool1, (quads > 0 ? quads : 1) * sizeof(quadruple)));
    if (array == nullptr)
        return nullptr;
    memset(array, 0, (quads > 0 ? quads : 1) * sizeof(quadruple));
    for (u4 k = 0; k < quads; k++) {
        quadruple* q = &array[k];
        q->result = q->auxop = q->src1 = q->src2 = operand(QK_NONE, QUAD_NO_NUMBER);
        table[k] = q;
    }
    return b;
}

void set_quad(quadruple* q, u1 opcode, u2 op, quad_operand result, quad_operand a, quad_operand b, u2 sources)
{
    q->opcode = opcode;
    q->op = op;
    q->result = result;
    q->src1 = a;
    q->src2 = b;
    q->opcount = static_cast<u2>((q->opcount & ~QC_SRC_MASK) | sources);
}

int allocate_blocks(versioning_test* t, u4 count, method_compile_context* m)
{
    t->block_count = count;
    t->blocks = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, (count + 1) * sizeof(bbattr*)));
    t->successor_pairs = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, (2 * count + 1) * sizeof(bbattr*)));
    if (t->blocks == nullptr || t->successor_pairs == nullptr)
        return 0;
    memset(t->successor_pairs, 0, (2 * count + 1) * sizeof(bbattr*));
    return 1;
}

// Code of a range's bound, then its merge into the running bound `into`.
quadruple** emit_bound(quadruple** cursor, dnf_expression* e, u4 depth, u4 into, u2 merge_op, bool first, lopt* l,
                       quad_operand* value, int* ok)
{
    u4 cost = count_code_of_dnf_exp(e);
    if (!generate_code_from_dnf_exp(e, *cursor, depth, value, l))
        *ok = 0;
    cursor += cost;
    if (first)
        set_quad(*cursor, OPC_IMOVE, 0, temp(l, into), *value, operand(QK_NONE, QUAD_NO_NUMBER), 1);
    else
        set_quad(*cursor, OPC_IOP2, merge_op, temp(l, into), temp(l, into), *value, 2);
    return cursor + 1;
}

// 1 when an earlier range of the test has the same guard.
bool guard_seen(const versioning_test* t, const index_test_list* upto, const index_guard* g)
{
    for (const index_test_list* e = t->index_list; e != upto; e = e->next)
        for (const index_guard* h = e->guards; h != nullptr; h = h->next)
            if (h->low == g->low && h->high == g->high)
                return true;
    for (const index_guard* h = upto->guards; h != g; h = h->next)
        if (h->low == g->low && h->high == g->high)
            return true;
    return false;
}

int generate_index_test_blocks(versioning_test* t, method_compile_context* m, lopt* l)
{
    // Each guard gets a block that fails when its low side is above its
    // high side; ranges with two different ends get a block each that ends
    // in their wrap check; single-value ranges go into the length block.
    u4 ranges = 0, guards = 0, fixed_quads = 0;
    for (index_test_list* e = t->index_list; e != nullptr; e = e->next) {
        for (index_guard* g = e->guards; g != nullptr; g = g->next)
            guards += guard_seen(t, e, g) ? 0 : 1;
        if (e->minimum != e->maximum)
            ranges++;
        else
            fixed_quads += count_code_of_dnf_exp(e->minimum) + count_code_of_dnf_exp(e->maximum) + 2;
    }
    if (!allocate_blocks(t, guards + ranges + 2, m))
        return 0;
    int ok = 1;
    bool first = true;
    u4 k = 0;
    for (index_test_list* e = t->index_list; e != nullptr; e = e->next)
        for (index_guard* g = e->guards; g != nullptr; g = g->next) {
            if (guard_seen(t, e, g))
                continue;
            u4 low_cost = count_code_of_dnf_exp(g->low);
            bbattr* b = new_block(m, low_cost + count_code_of_dnf_exp(g->high) + 1);
            if (b == nullptr)
                return 0;
            quad_operand lo, hi;
            if (!generate_code_from_dnf_exp(g->low, b->catbl[0], DEPTH_MIN, &lo, l)
                || !generate_code_from_dnf_exp(g->high, b->catbl[low_cost], DEPTH_MAX, &hi, l))
                ok = 0;
            set_quad(b->catbl[b->quad_count - 1], OPC_IFCMP, QCC_LT, operand(QK_NONE, QUAD_NO_NUMBER), hi, lo, 2);
            t->blocks[k++] = b;
        }
    for (index_test_list* e = t->index_list; e != nullptr; e = e->next) {
        if (e->minimum == e->maximum)
            continue;
        u4 quads = count_code_of_dnf_exp(e->minimum) + count_code_of_dnf_exp(e->maximum) + 3;
        bbattr* b = new_block(m, quads);
        if (b == nullptr)
            return 0;
        quad_operand lo, hi;
        quadruple** c = emit_bound(b->catbl, e->minimum, DEPTH_MIN, TEMP_MIN, IOP_MINIMUM, first, l, &lo, &ok);
        c = emit_bound(c, e->maximum, DEPTH_MAX, TEMP_MAX, IOP_MAXIMUM, first, l, &hi, &ok);
        set_quad(*c, OPC_IFCMP, QCC_LT, operand(QK_NONE, QUAD_NO_NUMBER), hi, lo, 2);
        first = false;
        t->blocks[k++] = b;
    }
    bbattr* length = new_block(m, fixed_quads + 2);
    bbattr* low = new_block(m, 1);
    if (length == nullptr || low == nullptr)
        return 0;
    quadruple** c = length->catbl;
    for (index_test_list* e = t->index_list; e != nullptr; e = e->next) {
        if (e->minimum != e->maximum)
            continue;
        quad_operand lo, hi;
        c = emit_bound(c, e->minimum, DEPTH_MIN, TEMP_MIN, IOP_MINIMUM, first, l, &lo, &ok);
        c = emit_bound(c, e->maximum, DEPTH_MIN, TEMP_MAX, IOP_MAXIMUM, first, l, &hi, &ok);
        first = false;
    }
    set_quad(c[0], OPC_ARRAYLENGTH, 0, temp(l, TEMP_LENGTH), ref_local(t->local), operand(QK_NONE, QUAD_NO_NUMBER),
             1);
    set_quad(c[1], OPC_IFCMP, QCC_LE, operand(QK_NONE, QUAD_NO_NUMBER), temp(l, TEMP_LENGTH), temp(l, TEMP_MAX), 2);
    set_quad(low->catbl[0], OPC_IFCMP, QCC_LT, operand(QK_NONE, QUAD_NO_NUMBER), temp(l, TEMP_MIN),
             operand(OPND_INT_IMM, 0), 2);
    t->blocks[k++] = length;
    t->blocks[k++] = low;
    return ok;
}

int generate_base_null_test_blocks(versioning_test* t, method_compile_context* m)
{
    dag_node* def = t->base != nullptr ? t->base->definition : nullptr;
    bool reload = def != nullptr && def->opcode == OPC_AGETSTATIC;
    if (!allocate_blocks(t, 1, m))
        return 0;
    bbattr* b = new_block(m, reload ? 2 : 1);
    if (b == nullptr)
        return 0;
    quadruple** c = b->catbl;
    if (reload) {
        // The static is read again here: the loop's own load of it is after
        // the test.
        quadruple* q = *c++;
        set_quad(q, def->opcode, def->subopcode, ref_local(t->local), operand(QK_NONE, QUAD_NO_NUMBER),
                 operand(QK_NONE, QUAD_NO_NUMBER), 0);
        if (def->origin != nullptr) {
            q->op = def->origin->op;
            q->aux = def->origin->aux;
            q->value = def->origin->value;
            q->target = def->origin->target;
        }
    }
    set_quad(*c, OPC_IFNULL, REF_BRANCH_IF_NULL, operand(QK_NONE, QUAD_NO_NUMBER), ref_local(t->local),
             operand(QK_NONE, QUAD_NO_NUMBER), 1);
    t->blocks[0] = b;
    return 1;
}

int generate_cache_test_blocks(versioning_test* t, method_compile_context* m, lopt* l)
{
    u4 count = 0;
    for (index_cache_list* e = t->cache_list; e != nullptr; e = e->next)
        count++;
    if (!allocate_blocks(t, count, m))
        return 0;
    int ok = 1;
    u4 k = 0;
    for (index_cache_list* e = t->cache_list; e != nullptr; e = e->next) {
        bool field = icache_kind(e) == ICACHE_FIELD;
        u4 cost = field ? 0 : count_code_of_dnf_exp(e->index);
        bbattr* b = new_block(m, cost + 2);
        if (b == nullptr)
            return 0;
        quadruple** c = b->catbl;
        if (field) {
            set_quad(c[0], OPC_AGETFIELD, 0, ref_local(e->cache_local), ref_local(t->local),
                     operand(QK_NONE, QUAD_NO_NUMBER), 1);
            c[0]->aux = e->field_word1;
            c[0]->value = e->field_word2;
        } else {
            quad_operand index;
            if (!generate_code_from_dnf_exp(e->index, c[0], 0, &index, l))
                ok = 0;
            set_quad(c[cost], OPC_AALOAD, 0, ref_local(e->cache_local), ref_local(t->local), index, 2);
        }
        set_quad(c[cost + 1], OPC_IFNULL, REF_BRANCH_IF_NULL, operand(QK_NONE, QUAD_NO_NUMBER),
                 ref_local(e->cache_local), operand(QK_NONE, QUAD_NO_NUMBER), 1);
        t->blocks[k++] = b;
    }
    return ok;
}

int generate_alias_test_blocks(versioning_test* t, method_compile_context* m)
{
    u4 count = 0;
    for (alias_test_list* e = t->alias_list; e != nullptr; e = e->next)
        count++;
    if (!allocate_blocks(t, count, m))
        return 0;
    u4 k = 0;
    for (alias_test_list* e = t->alias_list; e != nullptr; e = e->next) {
        bbattr* b = new_block(m, 1);
        if (b == nullptr)
            return 0;
        set_quad(b->catbl[0], OPC_IFACMP, REF_BRANCH_IF_SAME, operand(QK_NONE, QUAD_NO_NUMBER), ref_local(t->local),
                 ref_local(e->local), 2);
        t->blocks[k++] = b;
    }
    return 1;
}

int generate_test_blocks(versioning_test* t, method_compile_context* m, lopt* l)
{
    switch (vtest_kind(t)) {
    case VTEST_INDEX:
        return generate_index_test_blocks(t, m, l);
    case VTEST_BASE_NULL:
        return generate_base_null_test_blocks(t, m);
    case VTEST_CACHE_NULL:
        return generate_cache_test_blocks(t, m, l);
    case VTEST_ALIAS:
        return generate_alias_test_blocks(t, m);
    default: {
        if (!allocate_blocks(t, 1, m))
            return 0;
        bbattr* b = new_block(m, 1);
        if (b == nullptr)
            return 0;
        b->catbl[0]->subcode = OTHER_NOP_DELETED;
        t->blocks[0] = b;
        return 1;
    }
    }
}

} // namespace

int vtest_block_branches(const versioning_test* t, u4 k)
{
    const bbattr* b = t->blocks[k];
    if (vtest_kind(t) == VTEST_TRIVIAL || b->quad_count == 0)
        return 0;
    return (opc_info_quadruple[b->catbl[b->quad_count - 1]->opcode] & OPA_ENDS_BLOCK) != 0;
}

int generate_versioning_test(lopt* l)
{
    method_compile_context* m = l->context;
    if (!require_stack_lopt(DEPTH_MAX + 1, l))
        return 0;
    // Depth first: a test's successor exists before its own blocks are wired.
    u4 count = 0;
    for (versioning_test* t = l->first_test; t != nullptr; t = t->next_test)
        count++;
    for (u4 i = count; i > 0; i--) {
        versioning_test* t = l->first_test;
        for (u4 j = 1; j < i; j++)
            t = t->next_test;
        if (!generate_test_blocks(t, m, l))
            return 0;
        for (u4 k = 0; k < t->block_count; k++) {
            bbattr* next = k + 1 < t->block_count ? t->blocks[k + 1]
                           : t->next_test != nullptr ? t->next_test->blocks[0] : nullptr;
            t->successor_pairs[2 * k] = next;
            t->blocks[k]->succ_count = vtest_block_branches(t, k) ? 2 : 1;
        }
    }
    return 1;
}
