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

#include "driver/driver.h"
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
