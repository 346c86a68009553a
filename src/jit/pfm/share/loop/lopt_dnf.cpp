// DNF expressions of the loop optimizer: integer values of a loop version
// (indexes, bounds, trip counts) as signed sums of interned terms.
//
// Requires the version's value-numbering tables (init_value_numbering_table)
// and, for values taken from DAG arguments, the DAG's use-def links.  Every
// term and expression is interned in its version, so equal values are the
// same record; identity is the record's address, used alike for hash keys
// and for term order.
//
// Constant arithmetic is checked: a sum of constants that leaves the signed
// 32-bit range is never folded into a wrapped constant (a wrapped bound
// would let the fast loop version index out of bounds).  Interning such a
// sum yields null; the bounds over the loop report "no bound" instead.
#include <string.h>

#include "base/base.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"

namespace {

// The address is cut to 32 bits. As a hash key this is enough, because a clash merely puts two
// records in one bucket and the searches below compare whole pointers or contents.
inline u4 identity(const void* p) { return static_cast<u4>(reinterpret_cast<uintptr_t>(p)); }

// Zeroed memory is part of the contract: a new record starts with a null `next`, which
// append_chain needs to find the end of a chain, and a new sign array starts with all terms added.
// A failed allocation comes back as null for the caller to test.
void* zalloc(work_pool* pool, u4 size)
{
    void* p = jit_wmem_alloc(pool, size);
    if (p)
        memset(p, 0, size);
    return p;
}

// Writes the bit in both directions, since sorting overwrites signs in place and a stale 1 would
// turn an addition into a subtraction. Term 35, for example, has its sign in word 1, bit 3.
void set_sign(u4* signs, u4 i, bool sub)
{
    if (sub)
        signs[i / 32] |= 1u << (i % 32);
    else
        signs[i / 32] &= ~(1u << (i % 32));
}

// Returns the slot and not the chain's head, so that callers can link a record into an empty
// bucket. Null stands for a missing table or one without buckets, which also keeps the modulo from
// dividing by zero; searches take it as "not found" and interning as failure.
void** bucket_of(hash_table* t, u4 key)
{
    if (!t || !t->bucket_count || !t->buckets)
        return nullptr;
    return &t->buckets[key % t->bucket_count];
}

// Appends a record at the end of a chain whose records link through `next`.
template <typename T> void append_chain(void** head, T* r)
{
    // `p` addresses the link to be written, first the bucket slot and then the `next` of each
    // record, so an empty chain needs no case of its own. The new record's `next` must already be
    // null.
    T** p = reinterpret_cast<T**>(head);
    while (*p)
        p = &(*p)->next;
    *p = r;
}

// Term order: non-constants before the constant, lower identity first, a
// subtracted occurrence before an added one of the same term.
bool term_precedes(const dnf_term* x, bool xs, const dnf_term* y, bool ys)
{
    bool xc = dnf_kind(x) == DNF_CONSTANT, yc = dnf_kind(y) == DNF_CONSTANT;
    if (xc != yc)
        return !xc;
    if (x != y)
        return identity(x) < identity(y);
    return xs && !ys;
}

// Insertion sort that moves each sign together with its term. The fixed order is what lets
// search_dnf_exp_by_terms compare arrays byte by byte: a + b and b + a end as the same array.
void sort_terms(dnf_term** terms, u4* signs, u4 n)
{
    for (u4 i = 1; i < n; i++) {
        dnf_term* t = terms[i];
        // The sign is read before the shifting starts, because the first shift overwrites bit i.
        bool s = dnf_is_subtracted(signs, i);
        u4 j = i;
        while (j > 0 && term_precedes(t, s, terms[j - 1], dnf_is_subtracted(signs, j - 1))) {
            terms[j] = terms[j - 1];
            set_sign(signs, j, dnf_is_subtracted(signs, j - 1));
            j--;
        }
        terms[j] = t;
        set_sign(signs, j, s);
    }
}

// Overflow is kept apart from lack of memory because the bound functions answer them differently:
// overflow means "no bound" and the work goes on, while lack of memory fails the call.
enum normal_status { NORMAL_NO_MEMORY = 0, NORMAL_OK = 1, NORMAL_OVERFLOW = 2 };

// Normalises n (>= 1 slots of room) terms in place; *count gets the new
// count.  The constant sum is kept in 64 bits and refused when it leaves
// the signed 32-bit range.
normal_status normalize(dnf_term** terms, u4* signs, u4 n, version_info* v, work_pool* pool, u4* count)
{
    int64_t sum = 0;
    u4 kept = 0;
    // At least one sign word is needed even for n = 0, since the constant 0 is then written to
    // slot 0.
    u4 words = dnf_sign_words(n ? n : 1);
    auto* packed_signs = static_cast<u4*>(zalloc(pool, words * 4));
    if (!packed_signs)
        return NORMAL_NO_MEMORY;
    for (u4 i = 0; i < n; i++) {
        dnf_term* t = terms[i];
        // A null slot is a variable that an earlier term has already cancelled.
        if (!t)
            continue;
        bool sub = dnf_is_subtracted(signs, i);
        if (dnf_kind(t) == DNF_CONSTANT) {
            // The constant's value is an unsigned magnitude, so it is widened before it is
            // negated. A subtracted 2147483648 thus counts as -2147483648, which still fits the
            // final range.
            sum += sub ? -static_cast<int64_t>(t->value) : static_cast<int64_t>(t->value);
            continue;
        }
        // Only variables cancel against their opposite; function terms of opposite sign both stay.
        // Each term removes at most one partner: in i - i + i the first two go and the third is
        // kept.
        if (dnf_kind(t) == DNF_VARIABLE) {
            bool cancelled = false;
            for (u4 j = i + 1; j < n; j++)
                if (terms[j] == t && dnf_is_subtracted(signs, j) != sub) {
                    terms[j] = nullptr;
                    cancelled = true;
                    break;
                }
            if (cancelled)
                continue;
        }
        // `kept` never passes i, so packing in place cannot overwrite a term that is still to be
        // read.
        terms[kept] = t;
        set_sign(packed_signs, kept, sub);
        kept++;
    }
    // The check is made on the final sum, so intermediate values may leave the range: 2147483647 +
    // 1 - 1 is accepted, 2147483647 + 1 is refused. On refusal the caller's terms have already
    // been rearranged and must not be used further.
    if (sum < INT32_MIN || sum > INT32_MAX)
        return NORMAL_OVERFLOW;
    // A sum of zero is dropped unless nothing else is left, so a normal form has at least one
    // term. For i + 5 - i - 2 the variables cancel and the single term 3 remains; for i - i it is
    // the constant 0. There is room for the constant: a nonzero sum means that at least one
    // constant gave up its slot.
    if (sum != 0 || kept == 0) {
        dnf_term* c = intern_dnf_term_by_cnst(static_cast<u4>(sum < 0 ? -sum : sum), v, pool);
        if (!c)
            return NORMAL_NO_MEMORY;
        terms[kept] = c;
        // The constant term holds the magnitude and the sign bit holds the sign, so 3 and -3 share
        // one term record.
        set_sign(packed_signs, kept, sum < 0);
        kept++;
    }
    // Copying whole words also clears the sign bits of the slots beyond `kept`. Expression lookup
    // compares entire sign words, so a leftover bit there would make equal expressions look
    // different.
    memcpy(signs, packed_signs, words * 4);
    // Sorting follows the addition of the constant, which puts the constant last.
    sort_terms(terms, signs, kept);
    *count = kept;
    return NORMAL_OK;
}

// Takes over the arrays without copying them. They must come from the pool and stay unchanged from
// here on, since the bucket is derived from their contents. There is no search for an equal
// expression here, so callers look first to keep expressions unique.
dnf_expression* create_expression_of(dnf_term** terms, u4* signs, u4 count, version_info* v, work_pool* pool)
{
    dnf_expression* e = create_dnf_expression(pool);
    if (!e)
        return nullptr;
    e->count = count;
    e->terms = terms;
    e->signs = signs;
    void** b = bucket_of(v->dnf_exps, get_dnf_expression_key(e));
    if (!b)
        return nullptr;
    append_chain(b, e);
    return e;
}

// Interns normalised arrays (kept by a new expression).
dnf_expression* intern_normal(dnf_term** terms, u4* signs, u4 count, version_info* v, work_pool* pool)
{
    dnf_expression* e = search_dnf_exp_by_terms(terms, signs, count, v);
    return e ? e : create_expression_of(terms, signs, count, v, pool);
}

dnf_expression* intern_checked(dnf_term** terms, u4* signs, u4 n, version_info* v, work_pool* pool,
                               normal_status* status)
{
    u4 count = 0;
    *status = normalize(terms, signs, n, v, pool, &count);
    // Null with NORMAL_OVERFLOW means the sum has no representation; the caller decides whether
    // that is a failure.
    if (*status != NORMAL_OK)
        return nullptr;
    return intern_normal(terms, signs, count, v, pool);
}

// Room for n terms (at least one) and their sign words, all signs clear.
bool alloc_terms(u4 n, dnf_term*** terms, u4** signs, work_pool* pool)
{
    if (n == 0)
        n = 1;
    *terms = static_cast<dnf_term**>(zalloc(pool, n * sizeof(dnf_term*)));
    *signs = static_cast<u4*>(zalloc(pool, dnf_sign_words(n) * 4));
    return *terms && *signs;
}

// a's terms, then b's (inverted when `negate_b`), normalised and interned.
dnf_expression* combine(dnf_expression* a, dnf_expression* b, bool negate_b, version_info* v, work_pool* pool,
                        normal_status* status)
{
    dnf_term** terms;
    u4* signs;
    *status = NORMAL_NO_MEMORY;
    if (!alloc_terms(a->count + b->count, &terms, &signs, pool))
        return nullptr;
    // The terms are copied because normalize works in place and the arrays of `a` and `b` belong
    // to interned expressions that others may share.
    for (u4 i = 0; i < a->count; i++) {
        terms[i] = a->terms[i];
        set_sign(signs, i, dnf_is_subtracted(a->signs, i));
    }
    for (u4 i = 0; i < b->count; i++) {
        terms[a->count + i] = b->terms[i];
        // Comparing with `negate_b` flips the sign when it is true. With a = i + 5 and b = i + 2
        // the list becomes i + 5 - i - 2, which normalises to 3.
        set_sign(signs, a->count + i, dnf_is_subtracted(b->signs, i) != negate_b);
    }
    return intern_checked(terms, signs, a->count + b->count, v, pool, status);
}

// ---- flattening a DAG argument ----------------------------------------------------

dag_node* first_definition(const dag_arg* a) { return a->links ? a->links->target : nullptr; }

// Operations that pass one value on unchanged; collect_leaves looks through them to the value's
// source, so that a copy and its original give the same term.
bool is_move(u1 op) { return op == OPC_ILOAD || op == OPC_ICONST || op == OPC_ISTORE || op == OPC_IMOVE; }

// Lets collect_leaves run twice over the same argument: first with `terms` null to learn how many
// leaves there are, then with arrays of that size to fill them.
struct leaf_sink {
    dnf_term** terms;       // null: only count
    u4* signs;
    u4 count;
    u4 room;
    version_info* v;
    work_pool* pool;
};

bool add_leaf(leaf_sink* s, dnf_term* t, bool sub)
{
    if (s->terms) {
        // In the filling pass a null term means that interning failed, and the whole flattening is
        // given up. In the counting pass null is what the callers hand in, so it is not tested
        // there.
        if (!t || s->count >= s->room)
            return false;
        s->terms[s->count] = t;
        set_sign(s->signs, s->count, sub);
    }
    s->count++;
    return true;
}

bool variable_leaf(leaf_sink* s, dag_node* def, const dag_arg* a, bool sub)
{
    // Nothing is interned while counting, so an argument that turns out not to be a sum leaves no
    // terms behind.
    return add_leaf(s, s->terms ? intern_dnf_term_by_def(def, a->operand.number, s->v, s->pool) : nullptr, sub);
}

// The recursion bound guards a DAG that loops without a merge node.
bool collect_leaves(leaf_sink* s, const dag_arg* a, bool sub, u4 depth)
{
    if (depth > 64)
        return false;
    switch (a->operand.kind & QK_KIND_MASK) {
    case QK_IMMEDIATE:
        return add_leaf(s, s->terms ? intern_dnf_term_by_cnst(a->operand.number, s->v, s->pool) : nullptr, sub);
    case QK_NEG_IMMEDIATE:
        // The operand's number is the magnitude of a negative value, hence the inverted sign:
        // subtracting an immediate -4 adds the constant 4.
        return add_leaf(s, s->terms ? intern_dnf_term_by_cnst(a->operand.number, s->v, s->pool) : nullptr, !sub);
    case QK_CONSTANT: {
        // A 32-bit constant held by the operation itself counts with its
        // value; dropping it would make the sum wrong.
        s4 c = static_cast<s4>(a->extra);
        // Negating in unsigned arithmetic also works for the smallest s4, whose magnitude
        // 2147483648 does not fit an s4. For c = -7 under a subtraction the leaf is an added 7, as
        // the signs differ from each other only once.
        u4 magnitude = c < 0 ? 0u - static_cast<u4>(c) : static_cast<u4>(c);
        return add_leaf(s, s->terms ? intern_dnf_term_by_cnst(magnitude, s->v, s->pool) : nullptr, (c < 0) != sub);
    }
    case QK_VARIABLE:
    case QK_ARGUMENT:
        break;
    default:
        return false;                   // a value the sum cannot stand for
    }
    // A variable is known by the node that defines it, taken from its first use-def link. Without
    // a link there is nothing to identify it by, and the sum as a whole is refused.
    dag_node* def = first_definition(a);
    if (!def)
        return false;
    // The sign is carried down and flipped for the right side of a subtraction, so nested sums
    // come out flat: a - (b - c) yields a added, b subtracted and c added.
    if (def->opcode == OPC_IOP2 && def->arg_count >= 2 && (def->subopcode == QOP_ADD || def->subopcode == QOP_SUB))
        return collect_leaves(s, &def->args[0], sub, depth + 1)
               && collect_leaves(s, &def->args[1], def->subopcode == QOP_SUB ? !sub : sub, depth + 1);
    if (def->opcode == OPC_IOP1 && def->arg_count >= 1 && def->subopcode == QOP_NEG)
        return collect_leaves(s, &def->args[0], !sub, depth + 1);
    if (is_move(def->opcode) && def->arg_count >= 1) {
        // A move is followed only when its source is a variable or an immediate. For other sources
        // the moved value becomes a leaf of its own, identified by the move.
        u1 k = def->args[0].operand.kind & QK_KIND_MASK;
        if (k == QK_VARIABLE || k == QK_IMMEDIATE || k == QK_NEG_IMMEDIATE)
            return collect_leaves(s, &def->args[0], sub, depth + 1);
    }
    // Whatever the sum cannot be opened into, such as a load or a merge, stays as an opaque
    // variable keyed by its defining node.
    return variable_leaf(s, def, a, sub);
}

// ---- bounds ---------------------------------------------------------------------

int bound_of_term(dnf_term* t, dnf_term** out, bool maximum, version_info* v, work_pool* pool, lopt* l);

// Bound of an expression; *status tells a constant overflow apart.
int bound_of_exp(dnf_expression* e, dnf_expression** out, bool maximum, version_info* v, work_pool* pool, lopt* l)
{
    *out = nullptr;
    dnf_term** terms;
    u4* signs;
    // Fresh arrays are needed because the bounds replace the terms of an interned expression. The
    // result 0 means a lack of memory; 1 with a null `*out` means that no bound is known.
    if (!alloc_terms(e->count, &terms, &signs, pool))
        return 0;
    for (u4 i = 0; i < e->count; i++) {
        bool sub = dnf_is_subtracted(e->signs, i);
        dnf_term* b = nullptr;
        // A subtracted term needs the opposite bound: the maximum of i - j is max(i) - min(j).
        // With i at most 9 and j at least 2 this gives 9 - 2 = 7.
        if (!bound_of_term(e->terms[i], &b, maximum != sub, v, pool, l))
            return 0;
        // One term without a bound leaves the sum without one, which is a valid answer and not an
        // error.
        if (!b)
            return 1;
        terms[i] = b;
        set_sign(signs, i, sub);
    }
    normal_status status;
    *out = intern_checked(terms, signs, e->count, v, pool, &status);
    return status != NORMAL_NO_MEMORY;
}

int function_bound(dnf_term* t, dnf_term** out, bool maximum, version_info* v, work_pool* pool, lopt* l)
{
    // A maximum is taken only over a maximum term and a minimum only over a minimum term. Both
    // functions grow with their arguments, so bounding each argument in the same direction bounds
    // the term.
    u2 code = maximum ? DNF_FN_MAXIMUM : DNF_FN_MINIMUM;
    if (t->function_code != code)
        return 1;
    // For a function term `value` is the number of arguments.
    auto** args = static_cast<dnf_expression**>(zalloc(pool, t->value * sizeof(dnf_expression*)));
    if (!args && t->value)
        return 0;
    for (u4 i = 0; i < t->value; i++) {
        if (!bound_of_exp(t->arguments[i], &args[i], maximum, v, pool, l))
            return 0;
        if (!args[i])
            return 1;
    }
    *out = intern_dnf_term_by_expression(code, args, t->value, v, pool);
    return *out != nullptr;
}

// max over the merge's operands, each bounded as a variable of its own.
int merge_maximum(dnf_term* t, dnf_term** out, version_info* v, work_pool* pool, lopt* l)
{
    dag_node* merge = t->definition;
    u4 n = merge->arg_count;
    if (n == 0)
        return 1;
    auto** args = static_cast<dnf_expression**>(zalloc(pool, n * sizeof(dnf_expression*)));
    if (!args)
        return 0;
    for (u4 i = 0; i < n; i++) {
        dag_node* def = first_definition(&merge->args[i]);
        // An operand that is itself a merge ends the search without a bound, so this function does
        // not step from merge to merge around a loop.
        if (!def || def->opcode == DAGOP_MERGE)
            return 1;
        dnf_term* var = intern_dnf_term_by_def(def, merge->args[i].operand.number, v, pool);
        if (!var)
            return 0;
        dnf_term* b = nullptr;
        if (!bound_of_term(var, &b, true, v, pool, l))
            return 0;
        if (!b)
            return 1;
        // Function arguments are expressions, so the operand's bound is wrapped as an expression
        // with one added term.
        args[i] = intern_dnf_expression_from_term(b, 0, v, pool);
        if (!args[i])
            return 0;
    }
    *out = intern_dnf_term_by_expression(DNF_FN_MAXIMUM, args, n, v, pool);
    return *out != nullptr;
}

// The bound a loop variable reaches: max(initial, L) or max(initial, L - 1)
// counting up, min(initial, L) or min(initial, L + 1) counting down; the
// initial value bounds the other direction.
int loop_variable_bound(loop_variable_info* lv, dnf_term** out, bool maximum, version_info* v, work_pool* pool,
                        lopt* l)
{
    s4 step;
    // The direction of counting has to be known, so a step that is not a constant gives no bound.
    // A step of 0 passes here but is neither `toward` nor `away` below, with the same outcome.
    if (!lv->step || !dnf_exp_constant_value(lv->step, &step))
        return 1;
    bool toward = maximum ? step >= 1 : step <= -1;
    if (toward) {
        if (!(lv->flags & LVAR_INDUCTIVE) || !lv->initial || !lv->limit)
            return 1;
        u4 inclusive = maximum ? LOPT_CMP_LE : LOPT_CMP_GE;
        u4 strict = maximum ? LOPT_CMP_LT : LOPT_CMP_GT;
        // The comparison must stop the variable in the direction it moves: < or <= when counting
        // up, > or >= when counting down. With any other condition the limit says nothing about
        // the last value.
        if (lv->condition != inclusive && lv->condition != strict)
            return 1;
        dnf_expression* limit = lv->limit;
        // A limit that can be computed before the loop is used as it stands. Otherwise it may
        // change inside the loop and is replaced by its own bound in the same direction.
        if (!is_extdef_dnf_exp(limit, l, v, pool)) {
            if (!bound_of_exp(lv->limit, &limit, maximum, v, pool, l))
                return 0;
            if (!limit)
                return 1;
        }
        if (lv->condition == strict) {
            dnf_expression* one = intern_dnf_expression_from_constant(1, v, pool);
            if (!one)
                return 0;
            normal_status status;
            // The last argument negates `one` for a maximum, giving L - 1, and leaves it added for
            // a minimum, giving L + 1. For i from 0 while i < 10 with step 1 the result is max(0,
            // 9).
            limit = combine(limit, one, maximum, v, pool, &status);
            // Overflow of L - 1 or L + 1 returns 1 with `*out` still null, meaning no bound; a
            // lack of memory returns 0.
            if (!limit)
                return status == NORMAL_OVERFLOW;
        }
        dnf_expression* args[2] = {lv->initial, limit};
        // A new function term keeps the pointer to its argument array, so the array has to be in
        // the pool and not on the stack.
        auto** kept = static_cast<dnf_expression**>(zalloc(pool, sizeof args));
        if (!kept)
            return 0;
        memcpy(kept, args, sizeof args);
        *out = intern_dnf_term_by_expression(maximum ? DNF_FN_MAXIMUM : DNF_FN_MINIMUM, kept, 2, v, pool);
        return *out != nullptr;
    }
    bool away = maximum ? step <= -1 : step >= 1;
    // A variable that moves away from its start is bounded by the start: counting down from n, the
    // maximum is n. The result is a bare term without a sign, so an initial value such as n + 1 or
    // -1 yields no bound here.
    if (away && lv->initial && lv->initial->count == 1 && !dnf_is_subtracted(lv->initial->signs, 0))
        *out = lv->initial->terms[0];
    return 1;
}

int bound_of_term(dnf_term* t, dnf_term** out, bool maximum, version_info* v, work_pool* pool, lopt* l)
{
    *out = nullptr;
    switch (dnf_kind(t)) {
    case DNF_CONSTANT:
        *out = t;
        return 1;
    case DNF_FUNCTION:
        return function_bound(t, out, maximum, v, pool, l);
    case DNF_VARIABLE:
        break;
    default:
        return 1;
    }
    dag_node* def = t->definition;
    if (!def)
        return 1;
    // Such a value is its own maximum and minimum.
    if (def->opcode == DAGOP_EXTDEF) {
        *out = t;
        return 1;
    }
    // Masking with a non-negative immediate keeps the result between 0 and the mask, whatever the
    // other operand is: x & 7 lies in 0 to 7. The mask is recognised as the second argument only.
    if (def->opcode == OPC_IOP2 && def->subopcode == QOP_AND && def->arg_count >= 2
        && (def->args[1].operand.kind & QK_KIND_MASK) == QK_IMMEDIATE && def->args[1].operand.number != 0) {
        *out = intern_dnf_term_by_cnst(maximum ? def->args[1].operand.number : 0, v, pool);
        return *out != nullptr;
    }
    // Loop variables are tried before merges: a term with loop-variable information is bounded by
    // its step and limit, and not by going through the merge's operands.
    if (t->loop_variable)
        return loop_variable_bound(t->loop_variable, out, maximum, v, pool, l);
    // Merges are bounded only from above; a minimum falls through to "no bound".
    if (def->opcode == DAGOP_MERGE && maximum)
        return merge_maximum(t, out, v, pool, l);
    return 1;
}

// The field a load or store names.
bool same_field(const dag_node* a, const dag_node* b)
{
    // With an origin on both nodes the field is told by `aux` and `value` together; if either
    // lacks one, the nodes' `subopcode` is compared instead.
    if (a->origin && b->origin)
        return a->origin->aux == b->origin->aux && a->origin->value == b->origin->value;
    return a->subopcode == b->subopcode;
}

int conflicting_store(dag_node* load, lopt* l, u4 key, u1 first, u1 last)
{
    void** b = bucket_of(l->side_effects, key);
    // A missing table reads as "no conflict", so the side-effect table has to be filled before
    // this is asked.
    if (!b)
        return 0;
    for (auto* e = static_cast<dag_list*>(*b); e; e = e->next) {
        dag_node* s = e->item;
        // Different keys can share a bucket, so the field is compared as well. The opcode test
        // takes `first` to `last` as one unbroken range of store opcodes.
        if (s && s->opcode >= first && s->opcode <= last && same_field(s, load))
            return 1;
    }
    return 0;
}

}  // namespace

// ---- records and keys -------------------------------------------------------------

hash_table* create_hash_table(u4 bucket_count, work_pool* pool)
{
    auto* t = static_cast<hash_table*>(zalloc(pool, sizeof(hash_table)));
    if (!t)
        return nullptr;
    t->bucket_count = bucket_count;
    // A table with no buckets is valid: bucket_of returns null for it, so nothing is found in it
    // and nothing can be added.
    if (bucket_count) {
        t->buckets = static_cast<void**>(zalloc(pool, bucket_count * sizeof(void*)));
        if (!t->buckets)
            return nullptr;
    }
    return t;
}

// The four value tables of a version, each with one bucket per DAG node.
// A version without DAG nodes gets none (nothing will be interned in it).
// Called again after the loop was reshaped: the new tables start empty, so
// no term of the old shape is found again.
int init_value_numbering_table(version_info* v, method_compile_context* m)
{
    u4 count = v->dag_node_count;
    if (count == 0)
        return 1;
    work_pool* pool = lopt_work_pool(m);
    v->dnf_terms = create_hash_table(count, pool);
    v->dnf_exps = create_hash_table(count, pool);
    v->size_checks = create_hash_table(count, pool);
    v->dnf_memo = create_hash_table(count, pool);
    // Any one failed table makes the whole call fail, though the version's pointers have already
    // been replaced by then.
    return v->dnf_terms && v->dnf_exps && v->size_checks && v->dnf_memo;
}

dnf_term* create_dnf_term(work_pool* pool) { return static_cast<dnf_term*>(zalloc(pool, sizeof(dnf_term))); }

dnf_term* concat_dnf_term(dnf_term* list, dnf_term* t)
{
    // The local `head` plays the part of a bucket slot, so a null list works too and the new
    // record becomes the head.
    void* head = list;
    append_chain(&head, t);
    return static_cast<dnf_term*>(head);
}

dnf_expression* create_dnf_expression(work_pool* pool)
{
    return static_cast<dnf_expression*>(zalloc(pool, sizeof(dnf_expression)));
}

dnf_expression* concat_dnf_exp(dnf_expression* list, dnf_expression* e)
{
    void* head = list;
    append_chain(&head, e);
    return static_cast<dnf_expression*>(head);
}

dnf_memo* create_dnf_memo(work_pool* pool) { return static_cast<dnf_memo*>(zalloc(pool, sizeof(dnf_memo))); }

dnf_memo* concat_dnf_memo(dnf_memo* entry, dnf_memo* list)
{
    // Puts the entry in front, unlike the term and expression lists, so the caller must store the
    // returned head.
    entry->next = list;
    return entry;
}

u4 get_constant_dnf_term_key(u4 value) { return value; }
u4 get_variable_dnf_term_key(const dag_node* definition) { return identity(definition); }

// A plain sum of identities, wrapping on overflow, so the order of the arguments does not change
// the bucket. Terms of all kinds share one table, which is why the searches test the kind before
// anything else.
u4 get_function_dnf_term_key(dnf_expression* const* arguments, u4 count)
{
    u4 key = 0;
    for (u4 i = 0; i < count; i++)
        key += identity(arguments[i]);
    return key;
}

u4 get_dnf_term_key(const dnf_term* t)
{
    switch (dnf_kind(t)) {
    case DNF_CONSTANT: return get_constant_dnf_term_key(t->value);
    case DNF_VARIABLE: return get_variable_dnf_term_key(t->definition);
    default: return get_function_dnf_term_key(t->arguments, t->value);
    }
}

// Must give the same key as the sum in search_dnf_exp_by_terms; otherwise an expression would be
// stored in one bucket and looked for in another.
u4 get_dnf_expression_key(const dnf_expression* e)
{
    u4 key = 0;
    for (u4 i = 0; i < e->count; i++)
        key += identity(e->terms[i]);
    return key;
}

// a - b and b - a share a key, and the search tells them apart by testing minuend and subtrahend
// separately.
u4 get_dnf_memo_key(const dnf_expression* a, const dnf_expression* b) { return identity(a) + identity(b); }

// ---- terms ----------------------------------------------------------------------

dnf_term* search_dnf_term_by_cnst(u4 value, version_info* v)
{
    void** b = bucket_of(v->dnf_terms, get_constant_dnf_term_key(value));
    for (auto* t = b ? static_cast<dnf_term*>(*b) : nullptr; t; t = t->next)
        if (dnf_kind(t) == DNF_CONSTANT && t->value == value)
            return t;
    return nullptr;
}

// `value` is a magnitude; a negative constant is expressed by the sign bit of the expression that
// uses the term.
dnf_term* intern_dnf_term_by_cnst(u4 value, version_info* v, work_pool* pool)
{
    if (dnf_term* t = search_dnf_term_by_cnst(value, v))
        return t;
    void** b = bucket_of(v->dnf_terms, get_constant_dnf_term_key(value));
    dnf_term* t = b ? create_dnf_term(pool) : nullptr;
    if (!t)
        return nullptr;
    t->flags = DNF_CONSTANT;
    t->value = value;
    append_chain(b, t);
    return t;
}

dnf_term* search_dnf_term_by_def(dag_node* definition, version_info* v)
{
    void** b = bucket_of(v->dnf_terms, get_variable_dnf_term_key(definition));
    for (auto* t = b ? static_cast<dnf_term*>(*b) : nullptr; t; t = t->next)
        if (dnf_kind(t) == DNF_VARIABLE && t->definition == definition)
            return t;
    return nullptr;
}

// `local` is recorded but takes no part in the identity: a second call for the same definition
// with another `local` returns the first term with its first number.
dnf_term* intern_dnf_term_by_def(dag_node* definition, u4 local, version_info* v, work_pool* pool)
{
    if (dnf_term* t = search_dnf_term_by_def(definition, v))
        return t;
    void** b = bucket_of(v->dnf_terms, get_variable_dnf_term_key(definition));
    dnf_term* t = b ? create_dnf_term(pool) : nullptr;
    if (!t)
        return nullptr;
    t->flags = DNF_VARIABLE;
    t->definition = definition;
    t->value = local;
    append_chain(b, t);
    return t;
}

dnf_term* search_dnf_term_by_expression(u2 code, dnf_expression** arguments, u4 count, version_info* v)
{
    void** b = bucket_of(v->dnf_terms, get_function_dnf_term_key(arguments, count));
    for (auto* t = b ? static_cast<dnf_term*>(*b) : nullptr; t; t = t->next) {
        if (dnf_kind(t) != DNF_FUNCTION || t->function_code != code || t->value != count)
            continue;
        u4 i = 0;
        // Comparing pointers is enough, because arguments are interned expressions and equal ones
        // are the same record.
        while (i < count && t->arguments[i] == arguments[i])
            i++;
        if (i == count)
            return t;
    }
    return nullptr;
}

dnf_term* intern_dnf_term_by_expression(u2 code, dnf_expression** arguments, u4 count, version_info* v,
                                        work_pool* pool)
{
    // Ascending identity, so that max(a, b) and max(b, a) are one term.
    for (u4 i = 1; i < count && dnf_fn_commutative(code); i++) {
        // The insertion sort reorders the caller's array itself, and it has to come before the
        // search, which compares arguments position by position.
        dnf_expression* e = arguments[i];
        u4 j = i;
        for (; j > 0 && identity(arguments[j - 1]) > identity(e); j--)
            arguments[j] = arguments[j - 1];
        arguments[j] = e;
    }
    if (dnf_term* t = search_dnf_term_by_expression(code, arguments, count, v))
        return t;
    void** b = bucket_of(v->dnf_terms, get_function_dnf_term_key(arguments, count));
    dnf_term* t = b ? create_dnf_term(pool) : nullptr;
    if (!t)
        return nullptr;
    t->flags = DNF_FUNCTION;
    t->function_code = code;
    // The array is kept and not copied, so the caller must leave it alone after this call.
    t->arguments = arguments;
    t->value = count;
    append_chain(b, t);
    return t;
}

// ---- expressions ----------------------------------------------------------------

dnf_expression* search_dnf_exp_by_terms(dnf_term** terms, u4* signs, u4 count, version_info* v)
{
    u4 key = 0;
    for (u4 i = 0; i < count; i++)
        key += identity(terms[i]);
    void** b = bucket_of(v->dnf_exps, key);
    for (auto* e = b ? static_cast<dnf_expression*>(*b) : nullptr; e; e = e->next) {
        if (e->count != count)
            continue;
        if (memcmp(e->terms, terms, count * sizeof(dnf_term*)) != 0)
            continue;
        // Whole words are compared, including bits beyond `count`, which therefore have to be
        // clear in both arrays.
        if (memcmp(e->signs, signs, dnf_sign_words(count) * 4) != 0)
            continue;
        return e;
    }
    return nullptr;
}

dnf_expression* intern_dnf_expression_from_term(dnf_term* t, int negate, version_info* v, work_pool* pool)
{
    // One term is already in normal form, so normalising is skipped. The search runs on stack
    // arrays, and pool memory is spent only when a new expression is needed.
    dnf_term* terms[1] = {t};
    u4 signs[1] = {negate ? 1u : 0u};
    if (dnf_expression* e = search_dnf_exp_by_terms(terms, signs, 1, v))
        return e;
    dnf_term** kept_terms;
    u4* kept_signs;
    if (!alloc_terms(1, &kept_terms, &kept_signs, pool))
        return nullptr;
    kept_terms[0] = t;
    kept_signs[0] = signs[0];
    return create_expression_of(kept_terms, kept_signs, 1, v, pool);
}

dnf_expression* intern_dnf_expression_from_constant(s4 value, version_info* v, work_pool* pool)
{
    // Unsigned negation covers the smallest s4. The value -4 becomes the constant term 4 with its
    // sign bit set.
    u4 magnitude = value < 0 ? 0u - static_cast<u4>(value) : static_cast<u4>(value);
    dnf_term* t = intern_dnf_term_by_cnst(magnitude, v, pool);
    return t ? intern_dnf_expression_from_term(t, value < 0, v, pool) : nullptr;
}

dnf_expression* intern_dnf_expression_from_def(dag_node* n, version_info* v, work_pool* pool)
{
    u4 local = n->result ? n->result->operand.number : QUAD_NO_NUMBER;
    dnf_term* t = intern_dnf_term_by_def(n, local, v, pool);
    return t ? intern_dnf_expression_from_term(t, 0, v, pool) : nullptr;
}

u4 normalize_dnf_terms(dnf_term** terms, u4* signs, u4 n, version_info* v, work_pool* pool)
{
    u4 count = 0;
    // 0 means failure, either by overflow or for lack of memory; a success is at least 1 because
    // the normal form is never empty. Even for n = 0 the arrays need room for one term.
    return normalize(terms, signs, n, v, pool, &count) == NORMAL_OK ? count : 0;
}

dnf_expression* intern_dnf_expression_from_terms(dnf_term** terms, u4* signs, u4 count, version_info* v,
                                                 work_pool* pool)
{
    // An empty sum is the constant 0, not a failure.
    if (count == 0)
        return intern_dnf_expression_from_constant(0, v, pool);
    normal_status status;
    return intern_checked(terms, signs, count, v, pool, &status);
}

dnf_expression* intern_dnf_expression_from_dagarg(dag_arg* a, int negate, version_info* v, work_pool* pool)
{
    // The counting pass fixes the room for the filling pass. Both walk the argument by the same
    // rules and so meet the same leaves; `negate` enters as the sign of the outermost value.
    leaf_sink counter = {nullptr, nullptr, 0, 0, v, pool};
    if (!collect_leaves(&counter, a, negate != 0, 0))
        return nullptr;
    leaf_sink s = {nullptr, nullptr, 0, counter.count, v, pool};
    if (!alloc_terms(counter.count, &s.terms, &s.signs, pool))
        return nullptr;
    if (!collect_leaves(&s, a, negate != 0, 0))
        return nullptr;
    return intern_dnf_expression_from_terms(s.terms, s.signs, s.count, v, pool);
}

bool dnf_exp_constant_value(const dnf_expression* e, s4* value)
{
    if (e->count != 1 || dnf_kind(e->terms[0]) != DNF_CONSTANT)
        return false;
    // The magnitude is widened so that its sign can be applied without loss: 2147483648 is a valid
    // s4 only when subtracted, and is rejected by the range check when added.
    int64_t x = e->terms[0]->value;
    if (dnf_is_subtracted(e->signs, 0))
        x = -x;
    if (x < INT32_MIN || x > INT32_MAX)
        return false;
    *value = static_cast<s4>(x);
    return true;
}

dnf_expression* add_dnf_expression(dnf_expression* a, dnf_expression* b, version_info* v, work_pool* pool)
{
    normal_status status;
    // The status is dropped, so null covers both an overflow and a lack of memory.
    return combine(a, b, false, v, pool, &status);
}

dnf_expression* subtract_dnf_expression(dnf_expression* a, dnf_expression* b, version_info* v, work_pool* pool)
{
    void** bucket = bucket_of(v->dnf_memo, get_dnf_memo_key(a, b));
    if (!bucket)
        return nullptr;
    // Results are remembered per ordered pair of records, which works because equal expressions
    // are the same record.
    for (auto* m = static_cast<dnf_memo*>(*bucket); m; m = m->next)
        if (m->minuend == a && m->subtrahend == b)
            return m->result;
    dnf_expression* r;
    s4 x, y;
    // Equal operands give 0 at once, without flattening and cancelling. This also settles function
    // terms, which normalize does not cancel.
    if (a == b) {
        r = intern_dnf_expression_from_constant(0, v, pool);
    } else if (dnf_exp_constant_value(a, &x) && dnf_exp_constant_value(b, &y)) {
        int64_t d = static_cast<int64_t>(x) - y;
        // This refusal is not remembered, so the same pair is worked out again on the next call.
        if (d < INT32_MIN || d > INT32_MAX)
            return nullptr;
        r = intern_dnf_expression_from_constant(static_cast<s4>(d), v, pool);
    } else {
        normal_status status;
        r = combine(a, b, true, v, pool, &status);
    }
    if (!r)
        return nullptr;
    dnf_memo* m = create_dnf_memo(pool);
    if (!m)
        return nullptr;
    m->minuend = a;
    m->subtrahend = b;
    m->result = r;
    *bucket = concat_dnf_memo(m, static_cast<dnf_memo*>(*bucket));
    return r;
}

// ---- bounds over the loop ---------------------------------------------------------

int get_maximum_of_dnf_term(dnf_term* t, dnf_term** out, version_info* v, work_pool* pool, lopt* l)
{
    // Here and in the three functions below, 0 means failure, and 1 with a null `*out` means no
    // bound is known, so callers have to test both.
    return bound_of_term(t, out, true, v, pool, l);
}

int get_minimum_of_dnf_term(dnf_term* t, dnf_term** out, version_info* v, work_pool* pool, lopt* l)
{
    return bound_of_term(t, out, false, v, pool, l);
}

int get_maximum_of_dnf_exp(dnf_expression* e, dnf_expression** out, version_info* v, work_pool* pool, lopt* l)
{
    return bound_of_exp(e, out, true, v, pool, l);
}

int get_minimum_of_dnf_exp(dnf_expression* e, dnf_expression** out, version_info* v, work_pool* pool, lopt* l)
{
    return bound_of_exp(e, out, false, v, pool, l);
}

// ---- computable before the loop --------------------------------------------------------

int does_contain_conflicting_putstatic(dag_node* load, lopt* l)
{
    return conflicting_store(load, l, get_conflicting_putstatic_key(load), OPC_IPUTSTATIC, OPC_APUTSTATIC);
}

int does_contain_conflicting_putfield(dag_node* load, lopt* l)
{
    return conflicting_store(load, l, get_conflicting_putfield_key(load), OPC_IPUTFIELD, OPC_APUTFIELD);
}

int is_extdef_dnf_term(dnf_term* t, lopt* l, version_info* v, work_pool* pool)
{
    switch (dnf_kind(t)) {
    case DNF_CONSTANT:
        return 1;
    case DNF_FUNCTION:
        // A function can be computed before the loop when each of its arguments can.
        for (u4 i = 0; i < t->value; i++)
            if (!is_extdef_dnf_exp(t->arguments[i], l, v, pool))
                return 0;
        return 1;
    case DNF_VARIABLE:
        break;
    default:
        return 0;
    }
    dag_node* def = t->definition;
    if (!def)
        return 0;
    if (def->opcode == DAGOP_EXTDEF)
        return 1;
    // Of the loads, only those of references qualify, and only if no store in the loop optimizer's
    // side-effect table names the same field.
    bool is_static = def->opcode == OPC_AGETSTATIC;
    if (!is_static && def->opcode != OPC_AGETFIELD)
        return 0;
    if ((def->flags & DAGN_UNRESOLVED) || (l->flags & LOPT_NO_LOOPOPT))
        return 0;
    if (is_static)
        return !does_contain_conflicting_putstatic(def, l);
    if (does_contain_conflicting_putfield(def, l) || def->arg_count < 1)
        return 0;
    dag_node* object_def = first_definition(&def->args[0]);
    if (!object_def)
        return 0;
    // A field load also needs its object before the loop, so the question is repeated for the
    // object; a chain such as a.b.c is followed back load by load.
    dnf_term* object = intern_dnf_term_by_def(object_def, def->args[0].operand.number, v, pool);
    if (!object || !is_extdef_dnf_term(object, l, v, pool))
        return 0;
    // A side effect of a positive answer: the term remembers its object's term. It is set only for
    // field loads, after the object itself has qualified.
    t->object_term = object;
    return 1;
}

int is_extdef_dnf_exp(dnf_expression* e, lopt* l, version_info* v, work_pool* pool)
{
    for (u4 i = 0; i < e->count; i++)
        if (!is_extdef_dnf_term(e->terms[i], l, v, pool))
            return 0;
    return 1;
}
