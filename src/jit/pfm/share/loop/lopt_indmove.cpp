// Moving an outer loop's induction variable into its inner loop's entry pad.
//
// Runs on a changed version of a loop (not the unchanged fallback) after
// its loop variables and trip counts are known (lopt_loopvar.cpp).  A
// variable k of the loop that is advanced by an invariant step once per
// iteration and read only inside the loop's one inner loop need not be
// carried around the outer loop: its value at the inner loop's entry is a
// function of the outer iteration number,
//
//     k = init_k + step_k * (c + d)
//
// where c is the number of outer iterations completed and d is 1 when k's
// increment runs before the inner loop in an iteration (0 when after it).
// c comes from the loop's controlling variable i (step 1, the one whose
// exit gives the trip count): c = i - init_i, read at the pad from i's
// header merge, or from i's incremented value minus 1 when i is advanced
// before the pad (e = 1 then, else 0).  The part that does not change,
//
//     base = init_k - step_k * init_i + step_k * (d - e)
//
// is computed once in the outer loop's entry pad into a new local (the
// entry values live in k's and i's own locals, which the loop overwrites;
// a base that fits an immediate operand needs no local), and the inner
// entry pad computes k = base + step_k * i into k's own local, so the inner
// loop's merges of k stay as they were.  k's increment
// is removed; its header merge and the merges that only carried it lose
// their last reader and are not scheduled (lopt_schedule.cpp).
//
// A loop entered by the interpreter-to-compiled transfer is left alone: the
// transfer skips the outer pad that sets the base.  So is a loop inside a
// try region (a handler reads locals wherever the loop throws), a variable
// whose value is read after the loop or in the outer loop's own blocks, and
// one whose increment may or may not run before the inner loop.
#include <string.h>

#include "base/base.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

constexpr u4 BB_RESHAPE_PAD = 0x4;      // block made by loop reshaping (an entry or exit pad)
constexpr u4 MAX_CARRIERS = 32;         // merges that may carry one variable's value
constexpr u4 MAX_REDIRECTS = 64;        // reads of it inside the inner loop
constexpr s4 FOLD_LIMIT = 46340;        // constants whose product fits in 32 bits

pdg_node* pdg_of(const dag_node* n) { return n->statement != nullptr ? n->statement->node : nullptr; }

bool is_extdef(const dag_node* n)
{
    return n->opcode == DAGOP_EXTDEF || n->opcode == DAGOP_EXTDEF_FFFF || n->opcode == DAGOP_EXTDEF_FFFE;
}

bool data_link(const dag_link* l) { return (l->flags & (DAGL_ORDER_A | DAGL_ORDER_B)) == 0; }

bool in_interval(const pdg_node* p, const pdg_itvl* itvl)
{
    if (p == nullptr)
        return false;
    for (u4 i = 0; i < itvl->node_count; i++)
        if (itvl->nodes[i] == p)
            return true;
    return false;
}

// 1 when n runs before the pad's new statement in every iteration, 0 when
// it never does (it runs after the pad, or on a path that skips the inner
// loop), -1 when it may or may not.
int runs_before_pad(const dag_node* n, pdg_node* pad, const version_info* v)
{
    pdg_node* p = pdg_of(n);
    if (p == nullptr)
        return -1;
    if (p == pad) {
        for (pdg_statement* s = pad->statements; s != nullptr && !lopt_leads_with_side_effect(s); s = s->next)
            if (s == n->statement)
                return 1;
        return 0;
    }
    if (pdg_dominates(v, p, pad))
        return 1;
    // No path of one iteration leads from n to the pad (the reachability
    // table leaves out back edges).
    if (v->reach != nullptr && !lopt_bit(v->reach[pad->id], p->id))
        return 0;
    return -1;
}

// n lies in the loop's own blocks and runs once in every iteration that
// goes back to the header.
bool runs_every_iteration(const dag_node* n, const pdg_itvl* loop, const version_info* v)
{
    pdg_node* p = pdg_of(n);
    if (p == nullptr || p->itvl != loop || loop->latches == nullptr)
        return false;
    for (pdg_list* e = loop->latches; e != nullptr; e = e->next)
        if (!pdg_dominates(v, p, e->item))
            return false;
    return true;
}

// The variable's header merge and increment both write its own local.
bool writes_own_local(const loop_variable_info* lv)
{
    const dag_node* inc = lv->increment;
    const dag_node* merge = lv->merge;
    return inc != nullptr && merge != nullptr && inc->result != nullptr && merge->result != nullptr
           && (inc->result->operand.kind & QK_KIND_MASK) == QK_VARIABLE
           && inc->result->operand.number == lv->local && merge->result->operand.number == lv->local
           && dag_node_type(inc) == LTYPE_NONE;
}

// A value the outer pad can read: constants, and values from before the
// loop (the pad runs before the loop's first iteration).
bool readable_before_loop(const dnf_expression* e, u4 depth)
{
    if (depth > 8)
        return false;
    for (u4 i = 0; i < e->count; i++) {
        const dnf_term* t = e->terms[i];
        switch (dnf_kind(t)) {
        case DNF_CONSTANT:
            break;
        case DNF_VARIABLE:
            if (!is_extdef(t->definition))
                return false;
            break;
        case DNF_FUNCTION:
            for (u4 k = 0; k < t->value; k++)
                if (!readable_before_loop(t->arguments[k], depth + 1))
                    return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

// A value the inner pad can read in every iteration: constants, and values
// from before the loop whose local the loop never writes.
bool readable_in_loop(const dnf_expression* e)
{
    for (u4 i = 0; i < e->count; i++) {
        const dnf_term* t = e->terms[i];
        if (dnf_kind(t) == DNF_CONSTANT)
            continue;
        if (dnf_kind(t) != DNF_VARIABLE || !is_extdef(t->definition) || t->definition->result == nullptr)
            return false;
        for (dag_link* l = t->definition->result->links2; l != nullptr; l = l->next)
            if (l->flags & DAGL_ORDER_A)
                return false;
    }
    return true;
}

struct mover {
    version_info* v;
    method_compile_context* m;
    lopt* l;
    work_pool* pool;
    pdg_itvl* outer;
    pdg_itvl* inner;
    pdg_node* outer_pad;        // null when the loop has no pad block of its own
    pdg_node* inner_pad;
};

dnf_expression* constant(mover& w, s4 value) { return intern_dnf_expression_from_constant(value, w.v, w.pool); }

// a * b, folded when both are small constants or one is 0, 1 or -1.
dnf_expression* multiply(mover& w, dnf_expression* a, dnf_expression* b)
{
    s4 x, y;
    bool ca = dnf_exp_constant_value(a, &x), cb = dnf_exp_constant_value(b, &y);
    if (ca && cb && x >= -FOLD_LIMIT && x <= FOLD_LIMIT && y >= -FOLD_LIMIT && y <= FOLD_LIMIT)
        return constant(w, x * y);
    if (ca && !cb) {
        dnf_expression* t = a;
        a = b;
        b = t;
        y = x;
        cb = true;
    }
    if (cb) {
        if (y == 0)
            return constant(w, 0);
        if (y == 1)
            return a;
        if (y == -1) {
            dnf_expression* zero = constant(w, 0);
            return zero != nullptr ? subtract_dnf_expression(zero, a, w.v, w.pool) : nullptr;
        }
    }
    auto** args = static_cast<dnf_expression**>(jit_wmem_alloc(w.pool, 2 * sizeof(dnf_expression*)));
    if (args == nullptr)
        return nullptr;
    args[0] = a;
    args[1] = b;
    dnf_term* product = intern_dnf_term_by_expression(DNF_FN_PRODUCT, args, 2, w.v, w.pool);
    return product != nullptr ? intern_dnf_expression_from_term(product, 0, w.v, w.pool) : nullptr;
}

// The controlling variable: the one the unit-step trip count comes from.
loop_variable_info* controlling_variable(pdg_itvl* loop)
{
    for (loop_variable_info* lv = loop->loop_variables; lv != nullptr; lv = lv->next) {
        s4 step;
        if (!(lv->flags & LVAR_INDUCTIVE) || lv->step == nullptr || !dnf_exp_constant_value(lv->step, &step)
            || step != 1)
            continue;
        if (lv->condition < QCC_EQ || lv->condition > QCC_LE || lv->limit == nullptr || lv->initial == nullptr)
            continue;
        return lv;
    }
    return nullptr;
}

// The nodes that hold k's value in the loop (its header merge, its
// increment, and merges that only pass them on) and the reads of them
// inside the inner loop, which are to read the pad's value instead.
struct carriers {
    dag_node* node[MAX_CARRIERS];
    u4 count;
    dag_node* reader[MAX_REDIRECTS];
    u2 index[MAX_REDIRECTS];
    u4 reads;
};

bool carries(const carriers& c, const dag_node* n)
{
    for (u4 i = 0; i < c.count; i++)
        if (c.node[i] == n)
            return true;
    return false;
}

// A value leaves the loop for every variable live out of the block it
// leaves from, which counts the variables the loop itself goes on to read;
// the value is read after the loop only when it is live into a block
// outside the loop that the exit leads to.
bool read_after_exit(mover& w, const dag_node* use, u4 local)
{
    auto* from = static_cast<const pdg_node*>(use->aux);
    if (from == nullptr)
        return true;
    for (pdg_link* l = from->succs; l != nullptr; l = l->next)
        if ((l->flags & PDGL_EXIT) && (l->outside == nullptr || lopt_live_into_block(w.m, l->outside, local)))
            return true;
    return false;
}

// False when some read lies outside the inner loop: in the loop's own
// blocks, after the loop, or in a merge that also takes another value.
bool collect_carriers(mover& w, const loop_variable_info* lv, carriers& c)
{
    c.count = 0;
    c.reads = 0;
    c.node[c.count++] = lv->merge;
    c.node[c.count++] = lv->increment;
    for (u4 i = 0; i < c.count; i++) {
        dag_node* x = c.node[i];
        for (dag_link* l = x->result->links; l != nullptr; l = l->next) {
            if (!data_link(l))
                continue;
            dag_node* u = l->target;
            if (u == lv->increment || u == lv->merge || carries(c, u))
                continue;
            if (u->opcode == DAGOP_MERGE) {
                if (c.count == MAX_CARRIERS || u->result == nullptr || u->result->operand.number != lv->local)
                    return false;
                c.node[c.count++] = u;
                continue;
            }
            if (u->opcode == DAGOP_EXTUSE && !read_after_exit(w, u, lv->local))
                continue;
            if (u->opcode == DAGOP_EXTUSE || !in_interval(pdg_of(u), w.inner))
                return false;
        }
    }
    for (u4 i = 0; i < c.count; i++) {
        dag_node* x = c.node[i];
        // A merge that also takes a value from elsewhere does not only
        // carry k.
        if (x->opcode == DAGOP_MERGE && x != lv->merge)
            for (u4 k = 0; k < x->arg_count; k++)
                for (dag_link* l = x->args[k].links; l != nullptr; l = l->next)
                    if (data_link(l) && l->target != x && !carries(c, l->target))
                        return false;
        // Reads that cross into the inner loop from outside it.
        if (in_interval(pdg_of(x), w.inner))
            continue;
        for (dag_link* l = x->result->links; l != nullptr; l = l->next) {
            if (!data_link(l) || !in_interval(pdg_of(l->target), w.inner))
                continue;
            if ((l->flags & DAGL_BACK) || c.reads == MAX_REDIRECTS || l->index >= l->target->arg_count)
                return false;
            c.reader[c.reads] = l->target;
            c.index[c.reads++] = l->index;
        }
    }
    return c.reads > 0;
}

dag_node* new_node(mover& w, u1 opcode, u2 op, u4 arg_count, const quad_operand& result)
{
    dag_node* n = create_dag_node(w.v, w.m);
    if (n == nullptr)
        return nullptr;
    n->opcode = opcode;
    n->subopcode = op;
    n->number = w.v->dag_node_count++;
    n->flags = DAGN_DEF_LOCAL;
    n->result = create_dag_arg(w.v, w.m, 1);
    n->args = create_dag_arg(w.v, w.m, arg_count);
    n->arg_count = arg_count;
    if (n->result == nullptr || n->args == nullptr)
        return nullptr;
    n->result->operand = result;
    return n;
}

// The base computed once before the loop: a new local written in the outer
// pad, or the constant itself when it fits an immediate operand.  Returns
// the expression the inner pad reads, null when it cannot be placed
// (*failed on memory failure).
dnf_expression* place_base(mover& w, dnf_expression* base, bool* failed)
{
    s4 value;
    if (dnf_exp_constant_value(base, &value) && value >= -65535 && value <= 65535)
        return base;
    if (w.outer_pad == nullptr || !readable_before_loop(base, 0))
        return nullptr;
    quad_operand local = {};
    local.kind = QK_VARIABLE | QT_INT << QT_SHIFT;
    local.number = static_cast<u2>(lopt_alloc_local_variable(LTYPE_NONE, w.l));
    dag_node* save = new_node(w, OPC_IMOVE, 0, 1, local);
    dag_list* list = save != nullptr ? create_dag_list(w.v, w.m, save) : nullptr;
    dnf_term* t = save != nullptr ? intern_dnf_term_by_def(save, local.number, w.v, w.pool) : nullptr;
    dnf_expression* read = t != nullptr ? intern_dnf_expression_from_term(t, 0, w.v, w.pool) : nullptr;
    if (read == nullptr
        || !generate_dag_nodes_from_expression(base, save, &save->args[0], &list, w.v, w.pool, w.l)
        || !insert_dag_nodes_into_entrypad(list, w.outer->id, w.v, w.pool, w.l)) {
        *failed = true;
        return nullptr;
    }
    return read;
}

// 1 when k was moved or left alone, 0 on memory failure.
int move_one(mover& w, loop_variable_info* lv, loop_variable_info* ctl, u4* moved)
{
    if (lv == ctl || !(lv->flags & LVAR_VARIABLE) || !(lv->flags & LVAR_SINGLE_PATH) || lv->initial == nullptr
        || lv->step == nullptr || !writes_own_local(lv) || !runs_every_iteration(lv->increment, w.outer, w.v)
        || !readable_in_loop(lv->step))
        return 1;
    int d = runs_before_pad(lv->increment, w.inner_pad, w.v);
    int e = runs_before_pad(ctl->increment, w.inner_pad, w.v);
    if (d < 0 || e < 0)
        return 1;
    carriers c;
    if (!collect_carriers(w, lv, c))
        return 1;

    // base = init_k - step_k * init_i + step_k * (d - e)
    dnf_expression* start = multiply(w, lv->step, ctl->initial);
    dnf_expression* base = start != nullptr ? subtract_dnf_expression(lv->initial, start, w.v, w.pool) : nullptr;
    dnf_expression* turns = base != nullptr ? constant(w, d - e) : nullptr;
    dnf_expression* shift = turns != nullptr ? multiply(w, lv->step, turns) : nullptr;
    base = shift != nullptr ? add_dnf_expression(base, shift, w.v, w.pool) : nullptr;
    dag_node* at_pad = e ? ctl->increment : ctl->merge;
    dnf_term* i_term = intern_dnf_term_by_def(at_pad, ctl->local, w.v, w.pool);
    dnf_expression* i_now = i_term != nullptr ? intern_dnf_expression_from_term(i_term, 0, w.v, w.pool) : nullptr;
    dnf_expression* advance = i_now != nullptr ? multiply(w, lv->step, i_now) : nullptr;
    if (base == nullptr || advance == nullptr)
        return 0;
    bool failed = false;
    dnf_expression* base_read = place_base(w, base, &failed);
    if (failed)
        return 0;
    if (base_read == nullptr)
        return 1;

    // k = base + step_k * i, in the inner pad, into k's own local.
    dag_node* value = new_node(w, OPC_IOP2, QOP_ADD, 2, lv->increment->result->operand);
    dag_list* list = value != nullptr ? create_dag_list(w.v, w.m, value) : nullptr;
    if (list == nullptr
        || !generate_dag_nodes_from_expression(base_read, value, &value->args[0], &list, w.v, w.pool, w.l)
        || !generate_dag_nodes_from_expression(advance, value, &value->args[1], &list, w.v, w.pool, w.l)
        || !insert_dag_nodes_into_entrypad(list, w.inner->id, w.v, w.pool, w.l))
        return 0;
    for (u4 r = 0; r < c.reads; r++) {
        dag_node* u = c.reader[r];
        separate_dag_argument(&u->args[c.index[r]], u);
        if (!connect_du_dag_link(w.v, w.m, value, u, c.index[r], 0))
            return 0;
    }
    if (!eliminate_dag_node(lv->increment, w.v))
        return 0;
    (*moved)++;
    return 1;
}

// A handler may read k at any point of the loop, where only the pad's
// value is right.
bool inside_try_region(const pdg_itvl* loop)
{
    for (u4 i = 0; i < loop->node_count; i++) {
        const bbattr* b = loop->nodes[i]->block;
        if (b != nullptr && (b->try_region >= 0 || (b->flags & BB_IN_TRY)))
            return true;
    }
    return false;
}

// The outer loop's own entry pad, when loop reshaping made one that the
// version regenerates as its first block.
pdg_node* outer_entry_pad(const pdg_itvl* outer, const version_info* v, const lopt* l)
{
    if (outer->entries == nullptr || outer->entries->next != nullptr || v->entry == nullptr
        || v->entry->succs == nullptr)
        return nullptr;
    pdg_node* p = outer->entries->item;
    if (p != v->entry->succs->target || p->block == nullptr || !(p->block->flags & BB_RESHAPE_PAD))
        return nullptr;
    const loopattribute* body = l->loop != nullptr ? l->loop->body : nullptr;
    if (body != nullptr && body->entry_block != nullptr && body->entry_block != p->block)
        return nullptr;
    return p;
}

}  // namespace

int move_unused_inductive_calculation(version_info* v, method_compile_context* m, lopt* l)
{
    pdg_itvl* outer = v->intervals;
    if (outer == nullptr || outer->loop_variables == nullptr || (v->flags & VERSION_SIMPLIFIED)
        || (l->flags & LOPT_TRANSFER) || v->dom == nullptr || v->reach == nullptr)
        return 1;
    work_pool* pool = lopt_work_pool(m);
    if (get_trip_count_itvl(outer, v, pool) == nullptr)
        return 1;
    if (outer->succs == nullptr || outer->succs->next != nullptr || inside_try_region(outer))
        return 1;
    auto* inner = reinterpret_cast<pdg_itvl*>(outer->succs->item);
    if (inner == nullptr || inner->entries == nullptr || inner->entries->next != nullptr
        || inner->entries->item == nullptr || inner->entries->item->itvl != outer)
        return 1;
    loop_variable_info* ctl = controlling_variable(outer);
    if (ctl == nullptr || !(ctl->flags & LVAR_SINGLE_PATH) || !writes_own_local(ctl)
        || !runs_every_iteration(ctl->increment, outer, v))
        return 1;
    mover w = {v, m, l, pool, outer, inner, outer_entry_pad(outer, v, l), inner->entries->item};
    u4 moved = 0;
    for (loop_variable_info* lv = outer->loop_variables; lv != nullptr; lv = lv->next)
        if (!move_one(w, lv, ctl, &moved))
            return 0;
    if (moved > 0 && hist_fp != nullptr)
        jit_hist_printf("Loop %u of [%s]: %u induction value%s computed in the inner entry pad\n", l->loop->id,
                        m->mb != nullptr ? m->mb->name : "?", moved, moved == 1 ? "" : "s");
    return 1;
}

