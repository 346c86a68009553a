// Strength reduction and value commoning on the DAG of a loop version.
//
// Requires the version's DAG with its links (lopt_dagflow.cpp), the loop
// variables and the array-access graph (lopt_loopvar.cpp, lopt_access.cpp).
// Both phases only re-link values; the nodes they make useless stay in
// their statements and the scheduler (lopt_schedule.cpp), which keeps only
// what a side-effect anchor or an external use reaches, drops them.
//
// A use re-linked to another definition must also read that definition's
// local: the scheduler renames only the locals of renamable values, so an
// operand keeps the number it is given here when its producer is not
// renamed.  The re-linked use is ordered before every later definition of
// that local, so the local still holds the value when the use runs.
//
// lopt_reduce_strength: a boolean "not" of a boolean "not" is its operand.
//
// do_simple_value_commoning: of two loads of the same array element, the
// later one takes the earlier one's value when no store between them can
// change the element: nothing but the graph's own loop-invariant base is
// loaded from, and stores into other arrays of the same element kind are
// ruled out by run-time alias tests in the versioning test.
#include <string.h>

#include "dataflow/df_operand.h"
#include "dataflow/df_records.h"
#include "base/base.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

bool data_link(const dag_link* l) { return (l->flags & (DAGL_ORDER_A | DAGL_ORDER_B)) == 0; }

bool is_extdef(const dag_node* n)
{
    return n->opcode == DAGOP_EXTDEF || n->opcode == DAGOP_EXTDEF_FFFF || n->opcode == DAGOP_EXTDEF_FFFE;
}

// The one definition of an argument, or null when it has none or several.
dag_link* single_definition(const dag_arg* a)
{
    dag_link* found = nullptr;
    for (dag_link* l = a->links; l != nullptr; l = l->next) {
        if (!data_link(l))
            continue;
        if (found != nullptr)
            return nullptr;
        found = l;
    }
    return found;
}

bool has_data_use(const dag_arg* result)
{
    for (dag_link* l = result->links; l != nullptr; l = l->next)
        if (data_link(l))
            return true;
    return false;
}

// Uses that cannot read another local: a merge carries its own local
// around the loop, an external use names the local read after the loop.
// A merge nothing reads (its local is dead at the header) does not count.
bool bound_to_local(const dag_node* user)
{
    if (user->opcode == DAGOP_MERGE)
        return user->result != nullptr && has_data_use(user->result);
    return user->opcode == DAGOP_EXTUSE;
}
bool dead_merge(const dag_node* user) { return user->opcode == DAGOP_MERGE && !bound_to_local(user); }

// Argument `index` of `user` reads `def`'s value from the local `from`
// names; ordered before every later definition of that local.
int relink_use(version_info* v, method_compile_context* m, dag_node* def, const quad_operand& from, dag_node* user,
               u2 index, u2 back)
{
    dag_arg* a = &user->args[index];
    a->operand.kind = static_cast<u1>((a->operand.kind & ~QK_KIND_MASK) | (from.kind & QK_KIND_MASK));
    a->operand.number = from.number;
    int ok = is_extdef(def) ? connect_ext_def_dag_link(v, m, def, user, index)
                            : connect_du_dag_link(v, m, def, user, index, back);
    if (!ok)
        return 0;
    for (dag_link* k = def->result != nullptr ? def->result->links2 : nullptr; k != nullptr; k = k->next)
        if (k->target != user && k->target->number > def->number && !connect_ud_dag_link(v, m, user, k->target, 0))
            return 0;
    return 1;
}

// 1 when a node of the loop other than `def` writes a word of the local
// `from` names.  A use re-linked to `def` reads that local where the use
// stands; the order links cannot hold a write made in another statement or
// block away from it, so such a local is not read elsewhere.
u4 words_of(const quad_operand& o)
{
    u1 type = o.kind >> QT_SHIFT;
    return type == QT_LONG || type == QT_DOUBLE ? 2 : 1;
}

bool written_elsewhere(const version_info* v, const dag_node* def, const quad_operand& from)
{
    u4 local = from.number;
    u4 words = words_of(from);
    u1 kind = from.kind & QK_KIND_MASK;
    for (u4 r = 0; r < v->rpo_count; r++)
        for (pdg_statement* s = v->rpo[r]->statements; s != nullptr; s = s->next)
            for (u4 i = 0; i < s->count; i++) {
                const dag_node* n = s->nodes[i];
                if (n == def || n->result == nullptr || n->opcode == DAGOP_MERGE
                    || (n->result->operand.kind & QK_KIND_MASK) != kind)
                    continue;
                u4 w = n->result->operand.number;
                if (w < local + words && local < w + words_of(n->result->operand))
                    return true;
            }
    return false;
}

// The data uses of a result, copied out: re-linking edits the list.
struct use_ref {
    dag_node* user;
    u2 index;
    u2 flags;
};

u4 collect_uses(const dag_arg* result, use_ref* out, u4 capacity)
{
    u4 n = 0;
    for (dag_link* l = result->links; l != nullptr; l = l->next)
        if (data_link(l)) {
            if (n < capacity)
                out[n] = {l->target, l->index, l->flags};
            n++;
        }
    return n;
}

bool is_boolean_not(const dag_node* n)
{
    return n->opcode == OPC_IOP1 && n->subopcode == QOP_BOOLNOT && n->arg_count >= 1 && n->result != nullptr;
}

// Removes one pair !!x: the users of the outer "not" read x.  0 only
// without memory; *done tells whether the pair was removed.
int reduce_pair(version_info* v, method_compile_context* m, dag_node* outer, int* done)
{
    *done = 0;
    dag_link* in = single_definition(&outer->args[0]);
    if (in == nullptr || (in->flags & DAGL_EXTERNAL) || !is_boolean_not(in->target) || in->target == outer)
        return 1;
    dag_node* inner = in->target;
    dag_link* src = single_definition(&inner->args[0]);
    if (src == nullptr || src->target == outer)
        return 1;
    // The inner "not" loses its operand: it must have no other user.
    u4 inner_uses = 0;
    for (dag_link* l = inner->result->links; l != nullptr; l = l->next)
        inner_uses += data_link(l);
    if (inner_uses != 1)
        return 1;
    use_ref local_uses[16];
    u4 count = collect_uses(outer->result, local_uses, 16);
    if (count > 16)
        return 1;
    for (u4 i = 0; i < count; i++)
        if (bound_to_local(local_uses[i].user) || local_uses[i].index >= local_uses[i].user->arg_count)
            return 1;
    dag_node* def = src->target;
    quad_operand from = inner->args[0].operand;
    if (written_elsewhere(v, def, from))
        return 1;
    u2 back = static_cast<u2>((src->flags | in->flags) & DAGL_BACK);
    separate_dag_argument(&inner->args[0], inner);
    separate_dag_argument(outer->result, outer);
    for (u4 i = 0; i < count; i++)
        if (!dead_merge(local_uses[i].user)
            && !relink_use(v, m, def, from, local_uses[i].user, local_uses[i].index,
                        static_cast<u2>(back | (local_uses[i].flags & DAGL_BACK))))
            return 0;
    *done = 1;
    return 1;
}

} // namespace

int lopt_reduce_strength(version_info* v, method_compile_context* m, dataflow_pass_context* pc)
{
    for (u4 r = 0; r < v->rpo_count; r++)
        for (pdg_statement* s = v->rpo[r]->statements; s != nullptr; s = s->next)
            for (u4 i = 0; i < s->count; i++) {
                dag_node* n = s->nodes[i];
                if (!is_boolean_not(n))
                    continue;
                int done = 0;
                if (!reduce_pair(v, m, n, &done))
                    return 0;
                if (done && pc != nullptr)
                    pc->flags |= DFP_COPYPROPA_WANTED;
            }
    return 1;
}

// ---- value commoning ------------------------------------------------------------------

namespace {

bool is_array_store(const dag_node* n) { return (n->flags & DAGN_ARRAY) && (n->flags & DAGN_SIDE_EFFECT); }
bool is_field_store(const dag_node* n)
{
    return (n->opcode >= OPC_IPUTFIELD && n->opcode <= OPC_APUTFIELD)
           || (n->opcode >= OPC_IPUTSTATIC && n->opcode <= OPC_APUTSTATIC);
}

// The base term of the array a store writes, or null.
dnf_term* stored_base(dag_node* store, version_info* v, work_pool* pool)
{
    dag_node* x = store;
    // Down the chain of enclosing dimensions to the outermost array.
    for (u4 guard = 0; guard < 256; guard++) {
        dag_link* d = x->arg_count > 0 ? single_definition(&x->args[0]) : nullptr;
        if (d == nullptr)
            return nullptr;
        if (!(d->target->flags & DAGN_ARRAY))
            return intern_dnf_term_by_def(d->target, x->args[0].operand.number, v, pool);
        x = d->target;
    }
    return nullptr;
}

// The node before the one at (*s, *i) in statement order, crossing into the
// last statement of the PDG node before it in reverse postorder; null at
// the loop's start.  Every node on a path from a dominating node to this one
// within an iteration lies between the two in reverse postorder.
dag_node* previous_node(version_info* v, pdg_statement** s, u4* i)
{
    for (;;) {
        if (*i > 0) {
            --*i;
            return (*s)->nodes[*i];
        }
        if ((*s)->prev != nullptr) {
            *s = (*s)->prev;
            *i = (*s)->count;
            continue;
        }
        pdg_node* p = (*s)->node;
        if (p == nullptr || p->rpo >= v->rpo_count || v->rpo[p->rpo] != p)
            return nullptr;
        pdg_statement* last = nullptr;
        for (u4 r = p->rpo; last == nullptr;) {
            if (r == 0)
                return nullptr;
            last = v->rpo[--r]->statements;
            while (last != nullptr && last->next != nullptr)
                last = last->next;
        }
        *s = last;
        *i = last->count;
    }
}

u4 position_in_statement(const dag_node* n)
{
    for (u4 i = 0; i < n->statement->count; i++)
        if (n->statement->nodes[i] == n)
            return i;
    return 0;
}

// Candidates of one link: 1 when the later access may take the earlier
// one's value; the stored-to bases to test at run time go on the link.
int walk_between(version_info* v, array_access_graph* g, array_access_link* k, lopt* l, int* ok)
{
    method_compile_context* m = l->context;
    work_pool* pool = lopt_work_pool(m);
    *ok = 0;
    dag_node* earlier = k->first->nodes[k->first->dimension_count - 1];
    dag_node* later = k->second->nodes[k->second->dimension_count - 1];
    if (earlier->statement == nullptr || later->statement == nullptr)
        return 1;
    // The walk sees what lies between the two in reverse postorder.  The
    // body of an inner loop between them may follow the later access there
    // (its blocks come first in the walk that made the order), so the two
    // must share their innermost loop and the walk stops at any other.
    pdg_itvl* itvl = later->statement->node != nullptr ? later->statement->node->itvl : nullptr;
    if (earlier->statement->node == nullptr || earlier->statement->node->itvl != itvl)
        return 1;
    u4 kind = k->first->flags & LAINFO_KIND_MASK;
    pdg_statement* at = later->statement;
    u4 position = position_in_statement(later);
    dag_list* bases = nullptr;
    for (dag_node* n = previous_node(v, &at, &position); n != nullptr; n = previous_node(v, &at, &position)) {
        if (n == earlier) {
            k->reuse = bases;
            *ok = 1;
            return 1;
        }
        if ((n->flags & DAGN_NO_LOOPOPT) || n->statement->node->itvl != itvl)
            return 1;
        // A lock taken or released between the loads orders them against
        // other threads: the element is read again.
        if (n->opcode == OPC_MONITOR || n->opcode == OPC_SYNCENTER || n->opcode == OPC_SYNCEXIT)
            return 1;
        if (!(n->flags & DAGN_SIDE_EFFECT))
            continue;
        if (is_field_store(n))
            continue;
        if (!is_array_store(n))
            return 1;                   // writes memory some other way
        u4 stored_kind = (n->flags & DAGN_TYPE_MASK) >> 8;
        // A store of rows between two loads of a[i][j] changes what a[i] is.
        bool rows = k->position_count > 1 && dag_node_type(n) == LTYPE_REF;
        if (stored_kind != kind && !rows)
            continue;
        if (k->position_count > 1)
            return 1;
        dnf_term* base = stored_base(n, v, pool);
        if (base == nullptr || base == g->accesses->base || !is_extdef_dnf_term(base, l, v, pool))
            return 1;
        dag_list* e = create_dag_list(v, m, reinterpret_cast<dag_node*>(base));
        if (e == nullptr)
            return 0;
        e->next = bases;
        bases = e;
    }
    return 1;
}

bool all_zero(const array_access_link* k)
{
    for (u4 i = 0; i < k->position_count; i++) {
        const dnf_expression* d = k->differences[i];
        if (d == nullptr || d->count != 1 || dnf_kind(d->terms[0]) != DNF_CONSTANT || d->terms[0]->value != 0)
            return false;
    }
    return k->position_count > 0;
}

// Whether an access's element load leaves its value in a local.  A load
// kept only for its null and bounds checks (the dead-store pass dropped the
// value it named) has a result with no variable: a later access given that
// result would read an operand of no kind.  (Fault mended: with the
// quadruple commoning off, out[i] = a[i] - f after a dropped a[i] * f read
// nothing for a[i], and the loop stored garbage.)
bool keeps_value(const lainfo* a)
{
    const dag_node* n = a->nodes[a->dimension_count - 1];
    return n->result != nullptr && (n->result->operand.kind & QK_KIND_MASK) == QK_VARIABLE;
}

// An access's float or double value that only x87 arithmetic (or a
// compare) reads: each user reads the element as its memory operand at no
// cost, while a value kept for the later access lives in a temporary the x87
// stack has no slot for, stored to the frame and read back.
bool x87_operands_only(const lainfo* a)
{
    const dag_node* n = a->nodes[a->dimension_count - 1];
    u4 type = dag_node_type(n);
    if ((type != LTYPE_FLOAT && type != LTYPE_DOUBLE) || n->result == nullptr)
        return false;
    bool read = false;
    for (const dag_link* l = n->result->links; l != nullptr; l = l->next) {
        if (!data_link(l))
            continue;
        if (!df_x87_memory_operand_user(l->target->opcode, l->target->subopcode, type == LTYPE_FLOAT))
            return false;
        read = true;
    }
    return read;
}

int select_candidates(version_info* v, array_access_graph* g, lopt* l)
{
    if (g->accesses == nullptr || g->accesses->base == nullptr
        || !is_extdef_dnf_term(g->accesses->base, l, v, lopt_work_pool(l->context)))
        return 1;
    for (array_access_link* k = g->direct_links; k != nullptr; k = k->next) {
        if (!all_zero(k) || ((k->first->flags | k->second->flags) & LAINFO_NODE_FLAG4))
            continue;
        if (k->first->dimension_count != k->second->dimension_count || !keeps_value(k->first))
            continue;
        if (x87_operands_only(k->first) && x87_operands_only(k->second))
            continue;
        int ok = 0;
        if (!walk_between(v, g, k, l, &ok))
            return 0;
        if (!ok)
            continue;
        if (!(k->first->flags & LAINFO_COMMONED2))
            k->first->flags |= LAINFO_COMMONED;
        k->second->flags |= LAINFO_COMMONED2;
        k->flags |= ARRAY_LINK_COMMONED;
    }
    return 1;
}

// The move that copies a value of the loop-optimizer type.
u1 move_opcode(u4 type)
{
    switch (type) {
    case LTYPE_REF:
        return OPC_AMOVE;
    case LTYPE_LONG:
        return OPC_LMOVE;
    case LTYPE_FLOAT:
        return OPC_FMOVE;
    case LTYPE_DOUBLE:
        return OPC_DMOVE;
    default:
        return OPC_IMOVE;
    }
}

// The later access becomes a move of the earlier one's value; 1 with
// *done 0 when the earlier value's local may be overwritten between them.
int turn_into_move(version_info* v, method_compile_context* m, dag_node* earlier, dag_node* later, int* done)
{
    *done = 0;
    if (written_elsewhere(v, earlier, earlier->result->operand))
        return 1;
    *done = 1;
    for (u4 i = 0; i < later->arg_count; i++)
        separate_dag_argument(&later->args[i], later);
    if (!shorten_side_effect_constraint(later, v))
        return 0;
    dag_arg* a = create_dag_arg(v, m, 1);
    if (a == nullptr)
        return 0;
    a->operand = earlier->result->operand;
    later->opcode = move_opcode(dag_node_type(later));
    later->subopcode = 0;
    later->args = a;
    later->arg_count = 1;
    later->flags &= ~(DAGN_ARRAY | DAGN_SIDE_EFFECT | DAGN_ALONE);
    later->origin = nullptr;
    return relink_use(v, m, earlier, earlier->result->operand, later, 0, 0);
}

// The users of the later access read the earlier one's result.
int take_over_users(version_info* v, method_compile_context* m, dag_node* earlier, dag_node* later, int* done)
{
    *done = 0;
    use_ref uses[32];
    u4 count = collect_uses(later->result, uses, 32);
    if (count > 32 || written_elsewhere(v, earlier, earlier->result->operand))
        return 1;
    for (u4 i = 0; i < count; i++)
        if (bound_to_local(uses[i].user) || uses[i].index >= uses[i].user->arg_count)
            return 1;
    separate_dag_argument(later->result, later);
    for (u4 i = 0; i < later->arg_count; i++)
        separate_dag_argument(&later->args[i], later);
    if (!shorten_side_effect_constraint(later, v))
        return 0;
    for (u4 i = 0; i < count; i++)
        if (!dead_merge(uses[i].user)
            && !relink_use(v, m, earlier, earlier->result->operand, uses[i].user, uses[i].index,
                        static_cast<u2>(uses[i].flags & DAGL_BACK)))
            return 0;
    *done = 1;
    return 1;
}

} // namespace

int do_value_commoning_transformation(version_info* v, array_access_graph* g, lopt* l)
{
    method_compile_context* m = l->context;
    work_pool* pool = lopt_work_pool(m);
    for (lainfo* a = g->accesses; a != nullptr; a = a->next) {
        if (!(a->flags & LAINFO_COMMONED))
            continue;
        dag_node* earlier = a->nodes[a->dimension_count - 1];
        if (earlier->result == nullptr)
            continue;
        // A value only the loop reads gets a local of its own, which no
        // other definition in the loop writes.
        if (lopt_renamable_dag_node(earlier)) {
            u4 local = lopt_alloc_local_variable(dag_node_type(earlier), l);
            earlier->result->operand.number = static_cast<u2>(local);
            for (dag_link* k = earlier->result->links; k != nullptr; k = k->next)
                if (data_link(k) && k->index < k->target->arg_count)
                    k->target->args[k->index].operand.number = static_cast<u2>(local);
        }
        if (written_elsewhere(v, earlier, earlier->result->operand))
            continue;
        for (array_access_link* k = g->direct_links; k != nullptr; k = k->next) {
            // A later access takes one earlier value only.
            if (!(k->flags & ARRAY_LINK_COMMONED) || k->first != a || (k->second->flags & LAINFO_REUSED))
                continue;
            k->second->flags |= LAINFO_REUSED;
            dag_node* later = k->second->nodes[k->second->dimension_count - 1];
            if (k->reuse != nullptr) {
                u4 cached = 0;
                for (dag_list* e = k->reuse; e != nullptr; e = e->next) {
                    alias_test_list* t = create_alias_test_list(pool);
                    if (t == nullptr)
                        return 0;
                    t->term = reinterpret_cast<dnf_term*>(e->item);
                    if (!append_alias_test_to_versioning_test(t, g->accesses->base, &cached, v, pool, l))
                        return 0;
                }
                if (!use_cached_array_base2(k->first->nodes[0], cached, v)
                    || !use_cached_array_base2(k->second->nodes[0], cached, v))
                    return 0;
            }
            // An access whose value others take keeps computing it.
            int done = 0;
            if (!(k->second->flags & LAINFO_COMMONED) && lopt_renamable_dag_node(later)
                && !take_over_users(v, m, earlier, later, &done))
                return 0;
            if (!done && !turn_into_move(v, m, earlier, later, &done))
                return 0;
        }
    }
    return 1;
}

int do_simple_value_commoning(version_info* v, method_compile_context* m, lopt* l)
{
    (void)m;
    u4 count = 0;
    array_access_graph** graphs = lopt_array_access_graphs(v, &count);
    for (u4 i = 0; i < count; i++) {
        if (graphs[i] == nullptr)
            continue;
        if (!select_candidates(v, graphs[i], l) || !do_value_commoning_transformation(v, graphs[i], l))
            return 0;
    }
    return 1;
}
