// Ranges of array indexes over a loop, for the versioning tests
// (lopt_vtest.cpp): the least and the greatest value an index expression
// (a sum of DNF terms) takes over the loop, as expressions computable before
// it, from the runs its loop variables count through, and the cached-index
// facts of a constant or loop-invariant index.
//
// A range that holds only when values known before the loop are in order
// (a step of at least one, the factors of a product inside the bounds where
// it cannot overflow) carries guards `low <= high`, which the index test
// checks in front of the loop too.  Every bound is computed in 32 bits; a
// run that wraps gives a maximum below its minimum, which the test rejects.
#include <string.h>

#include "base/base.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"
#include "loop/lopt_vtest.h"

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
