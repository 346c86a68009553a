// Loop variables and trip counts of a loop version.
//
// Requires the base version's DAG with its use-def links (merge nodes at
// the interval headers), the intervals with their member nodes and exits,
// and the value-numbering tables.  Produces the invariance level of every
// DAG node, each interval's list of loop variables (each attached to the
// DNF term of its header merge) and, for variables compared at an exit, the
// exit condition and the limit that the trip count is derived from.
//
// A loop variable: walking back from the value a header merge receives over
// the back edge, every path reaches the merge through moves, inner merges
// and exactly one add or subtract of a value invariant in the interval.
//
// Invariance in an interval is decided by membership: a value is invariant
// when it is defined outside the interval, or computed inside it (not by a
// merge nor by an operation with memory or side effects) from invariant
// operands only.  The invariance levels are kept on the nodes for the
// later phases, but a level alone cannot tell a value of an inner loop
// (which changes in every iteration of the enclosing loop) from a value
// fixed in it, so the tests here do not rest on them.
#include <string.h>

#include "base/base.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"

namespace {

// Flags of nodes that read or write memory or have side effects: such a
// node starts a level of its own.
constexpr u4 DAGN_VARYING_FLAGS = 0x258c;
constexpr u4 INVARIANCE_DEPTH = 32;

dag_node* first_definition(const dag_arg* a) { return a->links ? a->links->target : nullptr; }

bool is_external(const dag_node* n)
{
    return n->opcode == DAGOP_EXTDEF || n->opcode == DAGOP_EXTDEF_FFFF || n->opcode == DAGOP_EXTDEF_FFFE
           || !n->statement;
}

bool is_copy(u1 op) { return op == OPC_ILOAD || op == OPC_ISTORE || op == OPC_IMOVE; }

pdg_node* pdg_of(const dag_node* n) { return n->statement ? n->statement->node : nullptr; }

bool in_interval(const pdg_node* p, const pdg_itvl* itvl)
{
    if (!p)
        return false;
    for (u4 i = 0; i < itvl->node_count; i++)
        if (itvl->nodes[i] == p)
            return true;
    return false;
}

bool defined_in(const dag_node* n, const pdg_itvl* itvl) { return !is_external(n) && in_interval(pdg_of(n), itvl); }

bool node_invariant(const dag_node* n, const pdg_itvl* itvl, u4 depth);
dag_node* one_value_merge(dag_node* n, const dag_node* header_merge, u4 depth);

bool arg_invariant(const dag_arg* a, const pdg_itvl* itvl, u4 depth)
{
    switch (a->operand.kind & QK_KIND_MASK) {
    case QK_IMMEDIATE:
    case QK_NEG_IMMEDIATE:
        return true;
    case QK_VARIABLE:
    case QK_ARGUMENT:
        for (dag_link* k = a->links; k; k = k->next)
            if (!node_invariant(k->target, itvl, depth))
                return false;
        return true;
    default:
        return false;
    }
}

bool node_invariant(const dag_node* n, const pdg_itvl* itvl, u4 depth)
{
    if (!defined_in(n, itvl))
        return true;
    if (depth > INVARIANCE_DEPTH || (n->flags & DAGN_VARYING_FLAGS))
        return false;
    if (n->opcode == DAGOP_MERGE) {
        // A merge that carries one value around this loop unchanged (a
        // value of the outer loop merged at this header, such as a step the
        // outer loop computes, that comes back as the merge itself) is that
        // value.
        bool carried = false;
        for (u4 i = 0; i < n->arg_count; i++)
            carried |= n->args[i].links != nullptr && n->args[i].links->target == n;
        dag_node* value = carried ? one_value_merge(const_cast<dag_node*>(n), nullptr, 0) : nullptr;
        return value != nullptr && value != n && node_invariant(value, itvl, depth + 1);
    }
    for (u4 i = 0; i < n->arg_count; i++) {
        u1 kind = n->args[i].operand.kind & QK_KIND_MASK;
        if (kind == QK_CONSTANT || kind == QK_CONST_PTR || kind == QK_NONE)
            continue;
        if (!arg_invariant(&n->args[i], itvl, depth + 1))
            return false;
    }
    return true;
}

u4 interval_count(const version_info* v)
{
    u4 n = 0;
    for (pdg_itvl* i = v->intervals; i; i = i->next)
        n++;
    return n;
}

// ---- the walk from the back-edge value to the header merge ------------------------

struct walk_state {
    dag_node* header_merge;
    pdg_itvl* itvl;
    version_info* v;
    work_pool* pool;
    dag_node* increment;        // the first increment met
    dnf_expression* step;       // its step: every path must agree
    bool several_paths;
    bool failed;
};

// A merge whose operands all carry one value (each operand is that value
// or the merge itself, around an inner loop that leaves the variable
// alone) stands for that value: the value, else the merge.  The value flow
// merges an outer loop's variables at the inner loop's header too, and a
// copy of the incremented value kept across the inner loop met such merges
// on its way back and hid the outer loop's variable.
dag_node* one_value_merge(dag_node* n, const dag_node* header_merge, u4 depth)
{
    if (n == nullptr || n->opcode != DAGOP_MERGE || n == header_merge || depth > 8)
        return n;
    dag_node* value = nullptr;
    for (u4 i = 0; i < n->arg_count; i++) {
        dag_link* k = n->args[i].links;
        if (k == nullptr || k->next != nullptr)
            return n;
        dag_node* d = one_value_merge(k->target, header_merge, depth + 1);
        if (d == n)
            continue;
        if (value != nullptr && value != d)
            return n;
        value = d;
    }
    return value != nullptr ? value : n;
}

// Walks one path back from n; `advanced` tells whether an increment was
// met on it already.  Every path must meet exactly one increment.
void walk_back(walk_state* s, dag_node* n, bool advanced, u4 depth)
{
    if (s->failed)
        return;
    if (!n || depth > 64) {
        s->failed = true;
        return;
    }
    if (n == s->header_merge) {
        if (!advanced)
            s->failed = true;
        return;
    }
    if (is_external(n) || !in_interval(pdg_of(n), s->itvl)) {
        s->failed = true;
        return;
    }
    if (n->opcode == OPC_IOP2 && (n->subopcode == QOP_ADD || n->subopcode == QOP_SUB) && n->arg_count >= 2) {
        dag_node* first = first_definition(&n->args[0]);
        if (advanced || !first || !defined_in(first, s->itvl) || !arg_invariant(&n->args[1], s->itvl, 0)) {
            s->failed = true;
            return;
        }
        dnf_expression* step = intern_dnf_expression_from_dagarg(&n->args[1], n->subopcode == QOP_SUB, s->v, s->pool);
        if (!step || !is_loop_invariant_dnf_exp(step, s->itvl) || (s->step && s->step != step)) {
            s->failed = true;
            return;
        }
        if (!s->increment)
            s->increment = n;
        s->step = step;
        walk_back(s, first, true, depth + 1);
        return;
    }
    if (is_copy(n->opcode) && n->arg_count >= 1) {
        dag_node* src = first_definition(&n->args[0]);
        if (!src || !defined_in(src, s->itvl)) {
            s->failed = true;
            return;
        }
        walk_back(s, src, advanced, depth + 1);
        return;
    }
    if (n->opcode == DAGOP_MERGE) {
        dag_node* value = one_value_merge(n, s->header_merge, 0);
        if (value != n) {
            walk_back(s, value, advanced, depth + 1);
            return;
        }
        s->several_paths = true;
        for (u4 i = 0; i < n->arg_count && !s->failed; i++) {
            dag_link* k = n->args[i].links;
            if (!k || (k->flags & DAGL_BACK)) {
                s->failed = true;
                return;
            }
            walk_back(s, k->target, advanced, depth + 1);
        }
        return;
    }
    s->failed = true;
}

int find_loop_variable(dag_node* merge, pdg_itvl* itvl, version_info* v, work_pool* pool)
{
    dag_node* back = get_backward_src_pred_dagn(merge);
    dag_arg* forward = get_forward_src_darg_dagn(merge);
    if (!back || !forward)
        return 1;
    walk_state s = {merge, itvl, v, pool, nullptr, nullptr, false, false};
    walk_back(&s, back, false, 0);
    if (s.failed || !s.increment)
        return 1;
    dnf_expression* initial = intern_dnf_expression_from_dagarg(forward, 0, v, pool);
    if (!initial)
        return 1;                       // an entry value the sums cannot stand for
    loop_variable_info* lv = create_loop_variable_info(pool);
    if (!lv)
        return 0;
    lv->flags = LVAR_VARIABLE | (s.several_paths ? 0 : LVAR_SINGLE_PATH);
    lv->local = s.increment->args[0].operand.number;
    lv->forward_source = get_forward_src_pred_dagn(merge);
    lv->increment = s.increment;
    lv->merge = merge;
    lv->interval = itvl;
    lv->step = s.step;
    lv->initial = initial;
    dnf_term* t = intern_dnf_term_by_def(merge, merge->result ? merge->result->operand.number : lv->local, v, pool);
    if (!t)
        return 0;
    t->loop_variable = lv;
    itvl->loop_variables = concat_loop_variable_info(itvl->loop_variables, lv);
    return 1;
}

// The unit-step trip count: limit - initial (+ 1 for == and <=).  Null when
// no variable gives one or the constant arithmetic would leave 32 bits.
dnf_expression* unit_step_count(pdg_itvl* itvl, version_info* v, work_pool* pool)
{
    for (loop_variable_info* lv = itvl->loop_variables; lv; lv = lv->next) {
        s4 step;
        if (!(lv->flags & LVAR_INDUCTIVE) || !lv->step || !dnf_exp_constant_value(lv->step, &step) || step != 1)
            continue;
        if (lv->condition < QCC_EQ || lv->condition > QCC_LE || !lv->limit || !lv->initial)
            continue;
        dnf_expression* count = subtract_dnf_expression(lv->limit, lv->initial, v, pool);
        if (count && (lv->condition == QCC_EQ || lv->condition == QCC_LE)) {
            dnf_expression* one = intern_dnf_expression_from_constant(1, v, pool);
            count = one ? add_dnf_expression(count, one, v, pool) : nullptr;
        }
        return count;
    }
    return nullptr;
}

}  // namespace

// ---- records ----------------------------------------------------------------------

loop_variable_info* create_loop_variable_info(work_pool* pool)
{
    auto* lv = static_cast<loop_variable_info*>(jit_wmem_alloc(pool, sizeof(loop_variable_info)));
    if (lv)
        memset(lv, 0, sizeof *lv);
    return lv;
}

loop_variable_info* concat_loop_variable_info(loop_variable_info* list, loop_variable_info* lv)
{
    if (!list)
        return lv;
    loop_variable_info* p = list;
    while (p->next)
        p = p->next;
    p->next = lv;
    return list;
}

u4 reverse_condition_cmpop(u4 code)
{
    static constexpr u4 pairs[][2] = {{2, 3}, {4, 7}, {5, 6}, {8, 11}, {9, 10}, {18, 21}, {19, 20}};
    for (auto& p : pairs) {
        if (code == p[0])
            return p[1];
        if (code == p[1])
            return p[0];
    }
    return 0;
}

// ---- merges and single definitions ------------------------------------------------------

dag_arg* get_forward_src_darg_dagn(dag_node* merge)
{
    for (u4 i = 0; i < merge->arg_count; i++)
        if (merge->args[i].links && !(merge->args[i].links->flags & DAGL_BACK))
            return &merge->args[i];
    return nullptr;
}

dag_node* get_forward_src_pred_dagn(dag_node* merge)
{
    dag_arg* a = get_forward_src_darg_dagn(merge);
    return a ? a->links->target : nullptr;
}

dag_node* get_backward_src_pred_dagn(dag_node* merge)
{
    for (u4 i = 0; i < merge->arg_count; i++)
        if (merge->args[i].links && (merge->args[i].links->flags & DAGL_BACK))
            return merge->args[i].links->target;
    return nullptr;
}

dag_node* get_singledef_darg_in_itvl(dag_arg* a, pdg_itvl* itvl)
{
    dag_node* found = nullptr;
    for (dag_link* k = a->links; k; k = k->next) {
        if (is_external(k->target))
            continue;
        pdg_node* p = pdg_of(k->target);
        if (!p || p->itvl != itvl)
            continue;
        if (found)
            return nullptr;
        found = k->target;
    }
    return found;
}

dag_node* get_singledef_darg_into_itvl(dag_arg* a, pdg_itvl* itvl)
{
    dag_node* found = nullptr;
    for (dag_link* k = a->links; k; k = k->next) {
        pdg_node* p = pdg_of(k->target);
        if (!is_external(k->target) && p && p->itvl == itvl)
            continue;
        if (found)
            return nullptr;
        found = k->target;
    }
    return found;
}

// ---- invariance ---------------------------------------------------------------------

int mark_loop_dependence_dag_nodes(version_info* v, method_compile_context* m)
{
    (void)m;
    u4 count = interval_count(v);
    for (dag_node* x = v->extdefs; x; x = x->next)
        x->level = count + 1;
    for (u4 r = 0; r < v->rpo_count; r++) {
        pdg_node* p = v->rpo[r];
        for (pdg_statement* s = p->statements; s; s = s->next)
            for (u4 i = 0; i < s->count; i++) {
                dag_node* n = s->nodes[i];
                if (n->opcode == DAGOP_MERGE || (n->flags & DAGN_VARYING_FLAGS)) {
                    n->level = p->itvl ? p->itvl->seq : count;
                    continue;
                }
                u4 level = count + 1;
                for (u4 a = 0; a < n->arg_count; a++) {
                    if ((n->args[a].operand.kind & QK_KIND_MASK) != QK_VARIABLE)
                        continue;
                    for (dag_link* k = n->args[a].links; k; k = k->next)
                        if (!is_external(k->target) && k->target->level < level)
                            level = k->target->level;
                }
                n->level = level;
            }
    }
    return 1;
}

int is_loop_invariant_darg(dag_arg* a, pdg_itvl* itvl) { return arg_invariant(a, itvl, 0); }

int is_loop_invariant_dnf_term(dnf_term* t, pdg_itvl* itvl)
{
    switch (dnf_kind(t)) {
    case DNF_CONSTANT:
        return 1;
    case DNF_VARIABLE:
        return t->definition && node_invariant(t->definition, itvl, 0);
    case DNF_FUNCTION:
        for (u4 i = 0; i < t->value; i++)
            if (!is_loop_invariant_dnf_exp(t->arguments[i], itvl))
                return 0;
        return 1;
    default:
        return 1;
    }
}

int is_loop_invariant_dnf_exp(dnf_expression* e, pdg_itvl* itvl)
{
    for (u4 i = 0; i < e->count; i++)
        if (!is_loop_invariant_dnf_term(e->terms[i], itvl))
            return 0;
    return 1;
}

// ---- loop variables and trip counts ---------------------------------------------------

int get_number_of_iterations_itvl(dag_node* compare, u4 direction, pdg_itvl* itvl, version_info* v,
                                  method_compile_context* m)
{
    work_pool* pool = lopt_work_pool(m);
    bool against_zero = compare->opcode == OPC_IFZ && compare->arg_count >= 1;
    bool two = compare->opcode == OPC_IFCMP && compare->arg_count >= 2;
    if (!against_zero && !two)
        return 1;
    if (two && !is_loop_invariant_darg(&compare->args[1], itvl))
        return 1;
    dag_node* src = first_definition(&compare->args[0]);
    if (!src || !defined_in(src, itvl))
        return 1;
    for (u4 depth = 0; depth < 64; depth++) {
        dag_node* same = one_value_merge(src, nullptr, 0);
        if (same != src && same != nullptr && defined_in(same, itvl)) {
            src = same;
            continue;
        }
        if (!is_copy(src->opcode) || src->arg_count < 1)
            break;
        dag_node* next = first_definition(&src->args[0]);
        if (!next || !defined_in(next, itvl))
            break;
        src = next;
    }
    loop_variable_info* lv = itvl->loop_variables;
    while (lv && lv->increment != src && lv->merge != src)
        lv = lv->next;
    if (!lv)
        return 1;
    u4 condition = direction == 1 ? compare->subopcode : reverse_condition_cmpop(compare->subopcode);
    if (condition == 0)
        return 1;
    bool merge_compared = lv->merge == src;
    dnf_expression* limit;
    if (against_zero) {
        limit = merge_compared ? lv->step : intern_dnf_expression_from_constant(0, v, pool);
    } else {
        limit = intern_dnf_expression_from_dagarg(&compare->args[1], 0, v, pool);
        if (limit && merge_compared)
            limit = add_dnf_expression(limit, lv->step, v, pool);
    }
    if (!limit)
        return 1;                      // a limit beyond 32 bits: no count
    lv->flags |= LVAR_INDUCTIVE | (merge_compared ? LVAR_MERGE_COMPARED : 0);
    lv->compare = compare;
    lv->condition = condition;
    lv->limit = limit;
    if (!(lv->flags & LVAR_SINGLE_PATH))
        return 1;
    dnf_expression* count = unit_step_count(itvl, v, pool);
    if (!count)
        return 1;
    for (loop_variable_info* o = itvl->loop_variables; o; o = o->next) {
        if (o == lv || !(o->flags & LVAR_VARIABLE) || !o->initial || o->limit || !o->step)
            continue;
        auto** args = static_cast<dnf_expression**>(jit_wmem_alloc(pool, 2 * sizeof(dnf_expression*)));
        if (!args)
            return 0;
        args[0] = count;
        args[1] = o->step;
        dnf_term* product = intern_dnf_term_by_expression(DNF_FN_PRODUCT, args, 2, v, pool);
        dnf_expression* moved = product ? intern_dnf_expression_from_term(product, 0, v, pool) : nullptr;
        if (!moved)
            return 0;
        dnf_expression* at_exit = add_dnf_expression(o->initial, moved, v, pool);
        if (!at_exit)
            continue;
        o->flags |= LVAR_INDUCTIVE;
        o->condition = condition;
        o->limit = at_exit;
    }
    return 1;
}

dag_node* lopt_one_value_merge(dag_node* n) { return one_value_merge(n, nullptr, 0); }

dnf_expression* get_trip_count_itvl(pdg_itvl* itvl, version_info* v, work_pool* pool)
{
    return unit_step_count(itvl, v, pool);
}

// An exit test bounds the variable only when it runs in every iteration: it
// lies in the interval itself (not in an inner loop) and dominates every
// node that goes back to the header.  A test on a path that an iteration may
// skip would give a limit the variable can pass.
static bool tested_every_iteration(pdg_node* x, pdg_itvl* itvl, version_info* v)
{
    if (x->itvl != itvl || !v->dom)
        return false;
    for (u4 i = 0; i < itvl->node_count; i++) {
        pdg_node* p = itvl->nodes[i];
        for (pdg_link* k = p->succs; k; k = k->next)
            if (k->target == itvl->header && (k->flags & PDGL_BACK) && !pdg_dominates(v, x, p))
                return false;
    }
    return true;
}

int detect_loop_variable_of_interval(pdg_itvl* itvl, version_info* v, method_compile_context* m)
{
    work_pool* pool = lopt_work_pool(m);
    if (!itvl->header)
        return 1;
    for (pdg_statement* s = itvl->header->statements; s; s = s->next)
        for (u4 i = 0; i < s->count; i++)
            if (s->nodes[i]->opcode == DAGOP_MERGE && !find_loop_variable(s->nodes[i], itvl, v, pool))
                return 0;
    for (pdg_list* e = itvl->exits; e; e = e->next) {
        pdg_node* x = e->item;
        // The successor that stays in the interval gives the direction.
        pdg_link* stay = x->succs;
        while (stay && ((stay->flags & PDGL_EXIT) || !in_interval(stay->target, itvl)))
            stay = stay->next;
        if (!stay || !tested_every_iteration(x, itvl, v))
            continue;
        for (pdg_statement* s = x->statements; s; s = s->next)
            for (u4 i = 0; i < s->count; i++)
                if ((s->nodes[i]->flags & DAGN_ALONE)
                    && !get_number_of_iterations_itvl(s->nodes[i], stay->number, itvl, v, m))
                    return 0;
    }
    return 1;
}

int detect_loop_variable(version_info* v, method_compile_context* m)
{
    if (!mark_loop_dependence_dag_nodes(v, m))
        return 0;
    u4 count = interval_count(v);
    if (count == 0)
        return 1;
    auto** order = static_cast<pdg_itvl**>(jit_wmem_alloc(lopt_work_pool(m), count * sizeof(pdg_itvl*)));
    if (!order)
        return 0;
    u4 k = 0;
    for (pdg_itvl* i = v->intervals; i; i = i->next)
        order[k++] = i;
    while (k-- > 0)
        if (!detect_loop_variable_of_interval(order[k], v, m))
            return 0;
    return 1;
}
