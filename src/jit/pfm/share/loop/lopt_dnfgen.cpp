// DNF expressions back into executable form: quadruples for the versioning
// test blocks, and DAG nodes for the entry pad of an interval.
//
// Both compute a value into the loop optimizer's stack of temporary locals:
// a term at depth d may use the temporaries d and deeper, and leaves its
// value in temporary d (or names it directly when it is a constant or a
// variable).  An expression of n terms is a chain: a move of term 0 into
// temporary d, then one add or subtract per further term, each term computed
// at depth d + 1 first.  A function term is a chain over its arguments with
// its function code as the operator.
//
// The quadruple generator fills a caller's array, whose size the caller
// takes from count_code_of_dnf_exp: each term's own code comes first and its
// combining quadruple at cursor + that code's length.
#include <string.h>

#include "base/base.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

constexpr u1 INT_TEMP = QK_VARIABLE | QT_INT << QT_SHIFT;        // kind 17
constexpr u1 INT_IMM = QK_IMMEDIATE | QT_INT << QT_SHIFT;        // kind 19
constexpr u1 INT_NEG_IMM = QK_NEG_IMMEDIATE | QT_INT << QT_SHIFT;// kind 20
constexpr u1 INT_CONST32 = QK_CONSTANT | QT_INT << QT_SHIFT;
constexpr u4 SMALL_CONSTANT_MAX = 65535;

void set_operand(quad_operand* o, u1 kind, u4 number)
{
    memset(o, 0, sizeof *o);
    o->kind = kind;
    o->number = static_cast<u2>(number);
}

bool temporary(u4 depth, lopt* l, u4* local)
{
    if (!require_stack_lopt(depth + 1, l) || !l->temp_base)
        return false;
    *local = l->temp_base[depth];
    return true;
}

quadruple* start_quad(quadruple* q, u1 opcode, u2 op, u4 sources)
{
    memset(q, 0, sizeof *q);
    q->opcode = opcode;
    q->op = op;
    q->opcount = static_cast<u2>(sources);
    set_operand(&q->auxop, 0, QUAD_NO_NUMBER);
    set_operand(&q->src2, 0, QUAD_NO_NUMBER);
    return q;
}

u4 term_cost(dnf_term* t, bool negate)
{
    switch (dnf_kind(t)) {
    case DNF_CONSTANT:
        return t->value > SMALL_CONSTANT_MAX ? 1 : 0;
    case DNF_VARIABLE:
        return negate ? 1 : 0;
    case DNF_FUNCTION: {
        u4 cost = negate ? 1 : 0;
        for (u4 i = 0; i < t->value; i++)
            cost += 1 + count_code_of_dnf_exp(t->arguments[i]);
        return cost;
    }
    default:
        return 0;
    }
}

// Emits a chain over `count` values into temporary d: value 0 is moved, each
// further one combined by op (opcode 4) after its own code at depth d + 1.
template <typename Op, typename Value, typename Emit>
bool emit_chain(u4 count, Op op, Value cost_of, Emit emit, quadruple* cursor, u4 d, lopt* l)
{
    u4 temp;
    if (!temporary(d, l, &temp))
        return false;
    quadruple* q = cursor;
    for (u4 i = 0; i < count; i++) {
        u4 own = cost_of(i);
        quadruple* combine = q + own;
        if (i == 0) {
            start_quad(combine, OPC_IMOVE, 0, 1);
            if (!emit(i, q, d, &combine->src1))
                return false;
        } else {
            start_quad(combine, OPC_IOP2, static_cast<u2>(op(i)), 2);
            set_operand(&combine->src1, INT_TEMP, temp);
            if (!emit(i, q, d + 1, &combine->src2))
                return false;
        }
        set_operand(&combine->result, INT_TEMP, temp);
        q = combine + 1;
    }
    return true;
}

}  // namespace

// ---- quadruples ---------------------------------------------------------------------

u4 count_code_of_dnf_term(dnf_term* t, int negate) { return term_cost(t, negate != 0); }

u4 count_code_of_dnf_exp(dnf_expression* e)
{
    if (e->count == 0)
        return 0;
    if (e->count == 1)
        return term_cost(e->terms[0], dnf_is_subtracted(e->signs, 0));
    u4 cost = 0;
    for (u4 i = 0; i < e->count; i++)
        cost += 1 + term_cost(e->terms[i], i == 0 && dnf_is_subtracted(e->signs, 0));
    return cost;
}

int generate_code_from_dnf_term(dnf_term* t, int negate, quadruple* cursor, u4 depth, quad_operand* target, lopt* l)
{
    u4 temp;
    switch (dnf_kind(t)) {
    case DNF_CONSTANT:
        if (t->value <= SMALL_CONSTANT_MAX) {
            set_operand(target, negate && t->value ? INT_NEG_IMM : INT_IMM, t->value);
            return 1;
        }
        if (!temporary(depth, l, &temp))
            return 0;
        start_quad(cursor, OPC_IMOVE, 0, 1);
        set_operand(&cursor->result, INT_TEMP, temp);
        set_operand(&cursor->src1, INT_CONST32, 0);
        cursor->value = negate ? 0u - t->value : t->value;
        set_operand(target, INT_TEMP, temp);
        return 1;
    case DNF_VARIABLE:
    case DNF_FUNCTION:
        break;
    default:
        return 0;
    }
    if (negate) {
        if (!temporary(depth, l, &temp))
            return 0;
        quadruple* neg = cursor + term_cost(t, false);
        start_quad(neg, OPC_IOP1, QOP_NEG, 1);
        if (!generate_code_from_dnf_term(t, 0, cursor, depth + 1, &neg->src1, l))
            return 0;
        set_operand(&neg->result, INT_TEMP, temp);
        set_operand(target, INT_TEMP, temp);
        return 1;
    }
    if (dnf_kind(t) == DNF_VARIABLE) {
        set_operand(target, INT_TEMP, t->value);
        return 1;
    }
    bool ok = emit_chain(
        t->value, [&](u4) { return t->function_code; },
        [&](u4 i) { return count_code_of_dnf_exp(t->arguments[i]); },
        [&](u4 i, quadruple* at, u4 d, quad_operand* into) {
            return generate_code_from_dnf_exp(t->arguments[i], at, d, into, l) != 0;
        },
        cursor, depth, l);
    if (!ok || !temporary(depth, l, &temp))
        return 0;
    set_operand(target, INT_TEMP, temp);
    return 1;
}

int generate_code_from_dnf_exp(dnf_expression* e, quadruple* cursor, u4 depth, quad_operand* target, lopt* l)
{
    if (e->count == 0) {
        set_operand(target, INT_IMM, 0);
        return 1;
    }
    if (e->count == 1)
        return generate_code_from_dnf_term(e->terms[0], dnf_is_subtracted(e->signs, 0), cursor, depth, target, l);
    bool ok = emit_chain(
        e->count, [&](u4 i) { return dnf_is_subtracted(e->signs, i) ? QOP_SUB : QOP_ADD; },
        [&](u4 i) { return term_cost(e->terms[i], i == 0 && dnf_is_subtracted(e->signs, 0)); },
        [&](u4 i, quadruple* at, u4 d, quad_operand* into) {
            bool neg = i == 0 && dnf_is_subtracted(e->signs, 0);
            return generate_code_from_dnf_term(e->terms[i], neg, at, d, into, l) != 0;
        },
        cursor, depth, l);
    u4 temp;
    if (!ok || !temporary(depth, l, &temp))
        return 0;
    set_operand(target, INT_TEMP, temp);
    return 1;
}

// ---- DAG nodes ----------------------------------------------------------------------
//
// Each node is made before the nodes that compute its operands, and every new
// node is pushed at the front of the out list: the list is then in an order
// where every definition precedes its uses, which is the order the entry
// pad's statement takes.  The operands carry the int type as the quadruples'
// do: regeneration copies them into the pad's quadruples unchanged.

namespace {

struct dag_gen {
    version_info* v;
    method_compile_context* m;
    lopt* l;
    dag_list** out;
};

bool gen_expression(dag_gen* g, dnf_expression* e, u4 d, dag_node* user, dag_arg* use);

// A new node of `count` operands writing temporary d.
dag_node* new_node(dag_gen* g, u1 opcode, u2 op, u4 count, u4 d)
{
    u4 temp;
    if (!temporary(d, g->l, &temp))
        return nullptr;
    dag_node* n = create_dag_node(g->v, g->m);
    if (!n)
        return nullptr;
    n->opcode = opcode;
    n->subopcode = op;
    n->number = g->v->dag_node_count++;
    n->flags = DAGN_DEF_LOCAL;
    n->result = create_dag_arg(g->v, g->m, 1);
    n->args = create_dag_arg(g->v, g->m, count);
    n->arg_count = count;
    dag_list* item = create_dag_list(g->v, g->m, n);
    if (!n->result || !n->args || !item)
        return nullptr;
    set_operand(&n->result->operand, INT_TEMP, temp);
    item->next = *g->out;
    *g->out = item;
    return n;
}

// The using argument reads the value of n (temporary d).
bool feed(dag_gen* g, dag_node* n, dag_node* user, dag_arg* use)
{
    use->operand = n->result->operand;
    return connect_du_dag_link(g->v, g->m, n, user, use->index, 0) != 0;
}

bool gen_term(dag_gen* g, dnf_term* t, bool negate, u4 d, dag_node* user, dag_arg* use)
{
    if (dnf_kind(t) == DNF_CONSTANT) {
        if (t->value <= SMALL_CONSTANT_MAX) {
            set_operand(&use->operand, negate && t->value ? INT_NEG_IMM : INT_IMM, t->value);
            return true;
        }
        dag_node* mv = new_node(g, OPC_IMOVE, 0, 1, d);
        if (!mv)
            return false;
        set_operand(&mv->args[0].operand, INT_CONST32, 0);
        mv->args[0].extra = negate ? 0u - t->value : t->value;
        return feed(g, mv, user, use);
    }
    if (negate) {
        dag_node* neg = new_node(g, OPC_IOP1, QOP_NEG, 1, d);
        return neg && feed(g, neg, user, use) && gen_term(g, t, false, d + 1, neg, &neg->args[0]);
    }
    if (dnf_kind(t) == DNF_VARIABLE) {
        dag_node* def = t->definition;
        set_operand(&use->operand, INT_TEMP, t->value);
        int linked = def->opcode == DAGOP_EXTDEF ? connect_ext_def_dag_link(g->v, g->m, def, user, use->index)
                                                 : connect_du_dag_link(g->v, g->m, def, user, use->index, 0);
        if (!linked)
            return false;
        // The use must come before every later definition of the local.
        for (dag_link* k = def->result ? def->result->links2 : nullptr; k; k = k->next)
            if (!connect_ud_dag_link(g->v, g->m, user, k->target, 0))
                return false;
        return true;
    }
    // The chain below takes the arguments in reverse: only for functions
    // whose order does not matter.
    if (dnf_kind(t) != DNF_FUNCTION || t->value == 0 || !dnf_fn_commutative(t->function_code))
        return false;
    if (t->value == 1)
        return gen_expression(g, t->arguments[0], d, user, use);
    // The chain's last node combines argument 0; the first combines the
    // last two arguments.
    dag_node* n = new_node(g, OPC_IOP2, t->function_code, 2, d);
    if (!n || !feed(g, n, user, use))
        return false;
    for (u4 i = 0; i + 2 < t->value; i++) {
        if (!gen_expression(g, t->arguments[i], d + 1, n, &n->args[1]))
            return false;
        dag_node* prev = new_node(g, OPC_IOP2, t->function_code, 2, d);
        if (!prev || !feed(g, prev, n, &n->args[0]))
            return false;
        n = prev;
    }
    u4 last = t->value - 1;
    return gen_expression(g, t->arguments[last - 1], d + 1, n, &n->args[1])
           && gen_expression(g, t->arguments[last], d, n, &n->args[0]);
}

bool gen_expression(dag_gen* g, dnf_expression* e, u4 d, dag_node* user, dag_arg* use)
{
    if (e->count == 0) {
        set_operand(&use->operand, INT_IMM, 0);
        return true;
    }
    if (e->count == 1)
        return gen_term(g, e->terms[0], dnf_is_subtracted(e->signs, 0), d, user, use);
    // From the last combining node back to the move of term 0.
    dag_node* n = nullptr;
    dag_node* reader = user;
    dag_arg* into = use;
    for (u4 i = e->count; i-- > 0;) {
        n = i == 0 ? new_node(g, OPC_IMOVE, 0, 1, d)
                   : new_node(g, OPC_IOP2, dnf_is_subtracted(e->signs, i) ? QOP_SUB : QOP_ADD, 2, d);
        if (!n || !feed(g, n, reader, into))
            return false;
        bool ok = i == 0 ? gen_term(g, e->terms[0], dnf_is_subtracted(e->signs, 0), d, n, &n->args[0])
                         : gen_term(g, e->terms[i], false, d + 1, n, &n->args[1]);
        if (!ok)
            return false;
        reader = n;
        into = &n->args[0];
    }
    return true;
}

}  // namespace

bool lopt_leads_with_side_effect(const pdg_statement* s)
{
    if (s->count == 0)
        return false;
    const dag_node* first = s->nodes[0];
    return first->opcode == DAGOP_SEFF || (first->flags & (DAGN_ALONE | DAGN_ALONE_OP));
}

int generate_dag_nodes_from_expression(dnf_expression* e, dag_node* user, dag_arg* use_arg, dag_list** out,
                                       version_info* v, work_pool* pool, lopt* l)
{
    (void)pool;
    dag_gen g = {v, l->context, l, out};
    return gen_expression(&g, e, 0, user, use_arg) ? 1 : 0;
}

int insert_dag_nodes_into_entrypad(dag_list* nodes, u4 interval_index, version_info* v, work_pool* pool, lopt* l)
{
    (void)pool;
    method_compile_context* m = l->context;
    pdg_itvl* itvl = v->intervals;
    while (itvl && itvl->id != interval_index)
        itvl = itvl->next;
    if (!itvl || !itvl->entries || !itvl->entries->item)
        return 0;
    pdg_node* pad = itvl->entries->item;
    u4 count = 0;
    for (dag_list* e = nodes; e; e = e->next)
        count++;
    pdg_statement* s = create_pdg_statement(v, m);
    dag_node** table = count ? create_dagn_tbl(v, m, count) : nullptr;
    if (!s || (count && !table))
        return 0;
    s->id = v->statement_counter++;
    s->node = pad;
    s->count = count;
    s->nodes = table;
    u4 i = 0;
    for (dag_list* e = nodes; e; e = e->next) {
        table[i++] = e->item;
        e->item->statement = s;
    }
    pdg_statement* before = pad->statements;
    pdg_statement* last = nullptr;
    while (before && !lopt_leads_with_side_effect(before)) {
        last = before;
        before = before->next;
    }
    s->next = before;
    s->prev = last;
    if (before)
        before->prev = s;
    if (last)
        last->next = s;
    else
        pad->statements = s;
    return 1;
}
