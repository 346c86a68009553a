// Array bound-check elimination over quadruples, step 1: event collection
// (see df_arraycheck.cpp).  One event per check, definition, increment,
// barrier and jsr, in block visit order; the stack temporaries of a[i + 1]
// are read as i + 1 on the array local a through the additions remembered
// in the block.  The variables the events name are then numbered (index
// numbers, array numbers for the first 64 arrays) and the events that name
// none are dropped.
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_arraycheck.h"
#include "dataflow/df_sweep.h"
#include "dataflow/df_arraycheck_pass.h"

namespace arraycheck {

// Twice the room for events; false without memory.
bool grow_events(pass* p)
{
    u4 cap = p->capacity * 2;
    event* bigger = static_cast<event*>(jit_wmem_alloc(p->m->pool1, cap * sizeof(event)));
    if (bigger == nullptr)
        return false;
    memcpy(bigger, p->ev, p->count * sizeof(event));
    p->ev = bigger;
    p->capacity = cap;
    return true;
}

inline bool push(pass* p, u4 pos, u4 block, u2 kind, u2 index, u2 array, s4 low, s4 high, u4 k, quadruple* q)
{
    if (p->count == p->capacity && !grow_events(p))
        return false;
    event* e = &p->ev[p->count++];
    e->position = static_cast<u2>(pos);
    e->block = static_cast<u2>(block);
    e->kind = kind;
    e->index = index;
    e->array = array;
    e->low = static_cast<int8_t>(low);
    e->high = static_cast<int8_t>(high);
    e->quad_index = k;
    e->quad = q;
    return true;
}

bool last_is_barrier(const pass* p, u4 first)
{
    return p->count > first && (p->ev[p->count - 1].kind & EV_KIND_MASK) == EV_BARRIER;
}

inline u8 name_bit(u2 v) { return 1ULL << (v & 63); }

// A write of v ends every remembered addition that defines v or reads it.
void forget_adds(pass* p, u2 v)
{
    if (!(p->add_names & name_bit(v)))
        return;
    u4 n = 0;
    p->add_targets = p->add_names = 0;
    for (u4 k = 0; k < p->nadds; k++)
        if (p->adds[k].t != v && p->adds[k].x != v) {
            p->adds[n++] = p->adds[k];
            p->add_targets |= name_bit(p->adds[k].t);
            p->add_names |= name_bit(p->adds[k].t) | name_bit(p->adds[k].x);
        }
    p->nadds = n;
}

const add_entry* find_add(const pass* p, u2 t)
{
    if (!(p->add_targets & name_bit(t)))
        return nullptr;
    for (u4 k = p->nadds; k-- > 0;)
        if (p->adds[k].t == t)
            return &p->adds[k];
    return nullptr;
}

// A small constant operand, or an int variable that holds one.
bool known_constant(const pass* p, const quad_operand& o, s4* v)
{
    if (small_constant(o, v))
        return true;
    const add_entry* e = is_int_local(o) ? find_add(p, o.number) : nullptr;
    if (e == nullptr || e->x != NO_NUMBER)
        return false;
    *v = e->c;
    return true;
}

// The check's index becomes the constant c (0 .. 65535).
void set_constant_index(pass* p, quadruple* q, s4 c)
{
    if (is_local(q->src1)) {
        p->operands_changed = true;
        p->m->state_flags |= MCC_REACHDEF_STALE;
    }
    q->src1.kind = KB_INT_IMMEDIATE;
    q->src1.flags = 0;
    q->src1.number = static_cast<u2>(c);
    q->src1.value = 0;
}

// t = x + c (c = 0 for a copy of an int or a reference; x = NO_NUMBER for a
// constant c), with x taken back through the additions and copies
// remembered before (read before q's own write, so that S = S + 1 still
// resolves), so that a check of a stack copy of i, or of i + 1 computed into
// a temporary, reads as a check of i itself, and one of a temporary holding
// 9 as a check of the constant 9.
bool addition_of(const pass* p, const quadruple* q, add_entry* out)
{
    s4 c;
    u2 x;
    if (q->opcode == OPC_ICONST && is_int_local(q->result) && small_constant(q->src1, &c)) {
        x = NO_NUMBER;
    } else if ((opc_info_quadruple[q->opcode] & OPA_COPY) && df_shape(q) == 1 && is_local(q->result)
               && q->result.kind == q->src1.kind
               && (q->result.kind == KB_INT_LOCAL || q->result.kind == KB_REF_LOCAL)) {
        x = q->src1.number;
        c = 0;
    } else if (q->opcode != OPC_IOP2 || (q->op != QOP_ADD && q->op != QOP_SUB) || !is_int_local(q->result)) {
        return false;
    } else if (is_int_local(q->src1) && known_constant(p, q->src2, &c)) {
        x = q->src1.number;
        c = q->op == QOP_ADD ? c : -c;
    } else if (q->op == QOP_ADD && known_constant(p, q->src1, &c) && is_int_local(q->src2)) {
        x = q->src2.number;
    } else {
        return false;
    }
    if (x != NO_NUMBER) {
        if (const add_entry* base = find_add(p, x)) {
            x = base->x;
            c += base->c;
        }
    }
    if (x == q->result.number || c < -0xFFFF || c > 0xFFFF)
        return false;
    *out = {q->result.number, x, c};
    return true;
}

void remember_add(pass* p, const add_entry& e)
{
    if (p->nadds == ADD_WINDOW) {
        memmove(&p->adds[0], &p->adds[1], (ADD_WINDOW - 1) * sizeof(add_entry));
        p->nadds--;
    }
    p->adds[p->nadds++] = e;
    // The entry shifted out above may leave its bits set: a set bit only
    // asks for the scan.
    p->add_targets |= name_bit(e.t);
    p->add_names |= name_bit(e.t) | name_bit(e.x);
}

// x = x + d or x = x - d with |d| < 128: d, else 0.
s4 increment_of(const quadruple* q)
{
    if (q->opcode != OPC_IOP2 || (q->op != QOP_ADD && q->op != QOP_SUB) || !is_int_local(q->result))
        return 0;
    s4 c;
    if (is_int_local(q->src1) && q->src1.number == q->result.number && small_constant(q->src2, &c))
        c = q->op == QOP_ADD ? c : -c;
    else if (q->op == QOP_ADD && small_constant(q->src1, &c) && is_int_local(q->src2)
             && q->src2.number == q->result.number)
        ;
    else
        return 0;
    return c > -128 && c < 128 ? c : 0;
}

// x = (y + z) >>> 1, or / 2 and >> 1 when the sum is known non-negative.
bool midpoint_of(bbattr* bb, u4 k, const quadruple* q, u2* y, u2* z)
{
    if (q->opcode != OPC_IOP2 || !is_int_local(q->result) || !is_int_local(q->src1))
        return false;
    s4 c;
    if (!small_constant(q->src2, &c))
        return false;
    bool unsigned_half = q->op == QOP_USHR && c == 1;
    bool signed_half = (q->op == QOP_DIV && c == 2) || (q->op == QOP_SHR && c == 1);
    if (!unsigned_half && !signed_half)
        return false;
    const quadruple* s = previous_quad(bb, k);
    if (s == nullptr || s->opcode != OPC_IOP2 || s->op != QOP_ADD || !is_int_local(s->result)
        || s->result.number != q->src1.number || !is_int_local(s->src1) || !is_int_local(s->src2))
        return false;
    if (s->result.number == s->src1.number || s->result.number == s->src2.number)
        return false;
    // A signed halving of a wrapped sum is negative: only a sum known to be
    // non-negative (a carried range, low bound in the second word) is safe.
    if (signed_half && !((s->subcode & QS_VALUE_RANGE) && static_cast<s4>(s->target) >= 0))
        return false;
    if (s->src1.number >= 128 || s->src2.number >= 128)
        return false;
    *y = s->src1.number;
    *z = s->src2.number;
    return true;
}

// x = i % n, n the length of array a loaded just before, i known non-negative:
// x is inside a.  (A zero length raises before x is written.)
bool remainder_of(const pass* p, bbattr* bb, u4 k, const quadruple* q, u2* array)
{
    if (q->opcode != OPC_IOP2 || q->op != QOP_REM || !is_int_local(q->result) || !is_int_local(q->src2)
        || !is_int_local(q->src1) || !(q->subcode & QS_FIRST_NONNEGATIVE))
        return false;
    const quadruple* l = previous_quad(bb, k);
    if (l == nullptr || l->opcode != OPC_ARRAYLENGTH || !is_int_local(l->result) || !is_local(l->src1)
        || l->result.number != q->src2.number || l->src1.number == l->result.number)
        return false;
    u2 a = l->src1.number;
    if (const add_entry* copy = find_add(p, a); copy != nullptr && copy->c == 0 && copy->x != NO_NUMBER)
        a = copy->x;
    if (q->result.number == a || q->result.number == l->src1.number)
        return false;
    *array = a;
    return true;
}

// A new array of constant length n > 0: its length exceeds n - 1.
bool new_array_length(const pass* p, const quadruple* q, s4* n)
{
    if (q->opcode != OPC_NEWARRAY && q->opcode != OPC_ANEWARRAY && q->opcode != OPC_MULTIANEWARRAY)
        return false;
    if (q->opcode == OPC_MULTIANEWARRAY && df_shape(q) == QC_SRC_LIST)
        return false;
    if (!is_local(q->result))
        return false;
    s4 length = -1;
    if ((q->src1.kind & QK_KIND_MASK) == QK_IMMEDIATE)
        length = q->src1.number;
    else if (const add_entry* c = is_int_local(q->src1) ? find_add(p, q->src1.number) : nullptr; c && c->x == NO_NUMBER)
        length = c->c;
    if (length <= 0 || length > 0x10000)
        return false;
    *n = length;
    return true;
}

bool collect_definition(pass* p, u4 pos, u4 b, bbattr* bb, u4 k, quadruple* q)
{
    u2 v = q->result.number;
    s4 d = increment_of(q);
    u2 y, z, array;
    s4 n;
    bool ok;
    if (d != 0) {
        ok = push(p, pos, b, EV_INCREMENT, v, 0, d, 0, k, q);
    } else if (midpoint_of(bb, k, q, &y, &z)) {
        ok = push(p, pos, b, EV_MIDPOINT, v, 0, y, z, k, q);
    } else {
        ok = push(p, pos, b, EV_KILL, v, 0, 0, 0, k, q);
        if (ok && df_two_slot_type(q->result.kind >> QT_SHIFT & 0xF))
            ok = push(p, pos, b, EV_KILL, static_cast<u2>(v + 1), 0, 0, 0, k, q);
        if (ok && remainder_of(p, bb, k, q, &array))
            ok = push(p, pos, b, EV_GENERATE, v, array, 0, 0, k, q);
        else if (ok && new_array_length(p, q, &n))
            ok = push(p, pos, b, EV_GENERATE | EVK_CONSTANT, static_cast<u2>(n - 1), v, 0, 0, k, q);
    }
    forget_adds(p, v);
    if (df_two_slot_type(q->result.kind >> QT_SHIFT & 0xF))
        forget_adds(p, static_cast<u2>(v + 1));
    return ok;
}

// A check the pass leaves alone still raises where it stands: no other check
// may be merged or placed across it.
bool untouched_check(pass* p, u4 pos, u4 b, u4 k, quadruple* q, u4 first)
{
    return last_is_barrier(p, first) || push(p, pos, b, EV_BARRIER, 0, 0, 0, 0, k, q);
}

bool collect_check(pass* p, u4 pos, u4 b, bbattr* bb, u4 k, quadruple* q, u4 first)
{
    const quadruple* l = previous_quad(bb, k);
    if (l == nullptr || l->opcode != OPC_ARRAYLENGTH || !is_int_local(l->result) || !is_local(l->src1)
        || !is_int_local(q->src2) || l->result.number != q->src2.number || l->src1.number == l->result.number)
        return untouched_check(p, pos, b, k, q, first);   // not tied to an array
    u2 array = l->src1.number;
    if (const add_entry* copy = find_add(p, array); copy != nullptr && copy->c == 0 && copy->x != NO_NUMBER)
        array = copy->x;
    s4 low = check_low(q), high = check_high(q);
    p->stats->checks++;
    const add_entry* add = is_int_local(q->src1) ? find_add(p, q->src1.number) : nullptr;
    bool constant_index = (q->src1.kind & QK_KIND_MASK) == QK_IMMEDIATE || (add != nullptr && add->x == NO_NUMBER);
    if (constant_index) {
        s4 c = (q->src1.kind & QK_KIND_MASK) == QK_IMMEDIATE ? q->src1.number : add->c;
        // The worse end decides; an index below zero always raises and is
        // left alone, as is one past what an immediate holds.
        if (c + low < 0 || c + high > 0xFFFF)
            return untouched_check(p, pos, b, k, q, first);
        if (q->opcode == OPC_SIZECHECK_RANGE || (q->src1.kind & QK_KIND_MASK) != QK_IMMEDIATE) {
            set_constant_index(p, q, c + high);
            set_check_range(q, 0, 0);
        }
        c = q->src1.number;
        if ((bb->flags & BB_IN_TRY) && !last_is_barrier(p, first)
            && !push(p, pos, b, EV_BARRIER, 0, 0, 0, 0, k, q))
            return false;
        return push(p, pos, b, EV_CHECK | EVK_CONSTANT, static_cast<u2>(c), array, 0, 0, k, q);
    }
    if (!is_int_local(q->src1))
        return untouched_check(p, pos, b, k, q, first);
    u2 index = q->src1.number;
    if (add != nullptr && offset_fits(add->c + low) && offset_fits(add->c + high)) {
        index = add->x;
        low += add->c;
        high += add->c;
    }
    if ((bb->flags & BB_IN_TRY) && !last_is_barrier(p, first) && !push(p, pos, b, EV_BARRIER, 0, 0, 0, 0, k, q))
        return false;
    return push(p, pos, b, EV_CHECK, index, array, low, high, k, q);
}

bool collect_events(pass* p)
{
    method_compile_context* m = p->m;
    for (u4 pos = 0; pos < p->order_count; pos++) {
        u4 b = p->order[pos];
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD) || p->visited[b])
            continue;
        p->visited[b] = 1;
        u4 first = p->count;
        p->ev_first[b] = first;
        p->nadds = 0;
        p->add_targets = p->add_names = 0;
        for (u4 k = 0; k < bb->quad_count; k++) {
            quadruple* q = bb->catbl[k];
            if (q == nullptr || df_deleted(q))
                continue;
            if (is_check(q)) {
                if (!collect_check(p, pos, b, bb, k, q, first))
                    return false;
                continue;
            }
            if (is_barrier(q) && !last_is_barrier(p, first) && !push(p, pos, b, EV_BARRIER, 0, 0, 0, 0, k, q))
                return false;
            if (q->opcode == OPC_JSR && !push(p, pos, b, EV_KILL_ALL, 0, 0, 0, 0, k, q))
                return false;
            add_entry add;
            bool is_add = addition_of(p, q, &add);
            if (is_local(q->result) && !collect_definition(p, pos, b, bb, k, q))
                return false;
            if (is_add)
                remember_add(p, add);
        }
        p->ev_end[b] = p->count;
    }
    return true;
}

// Index numbers for every checked variable, array numbers for the first 64
// arrays from the highest variable number down.
bool number_variables(pass* p)
{
    method_compile_context* m = p->m;
    u4 nvars = 0;
    for (u4 e = 0; e < p->count; e++) {
        const event& v = p->ev[e];
        u2 kind = v.kind & EV_KIND_MASK;
        if (kind == EV_CHECK || kind == EV_GENERATE) {
            if (!(v.kind & EVK_CONSTANT) && v.index + 1u > nvars)
                nvars = v.index + 1u;
            if (v.array + 1u > nvars)
                nvars = v.array + 1u;
        }
    }
    if (nvars == 0)
        return false;
    p->nvars = nvars;
    p->index_of = static_cast<int16_t*>(jit_wmem_alloc(m->pool1, nvars * 2));
    p->array_of = static_cast<int16_t*>(jit_wmem_alloc(m->pool1, nvars * 2));
    if (p->index_of == nullptr || p->array_of == nullptr)
        return false;
    memset(p->index_of, 0xFF, nvars * 2);
    memset(p->array_of, 0xFF, nvars * 2);
    for (u4 e = 0; e < p->count; e++) {
        const event& v = p->ev[e];
        u2 kind = v.kind & EV_KIND_MASK;
        if (kind == EV_CHECK || kind == EV_GENERATE) {
            if (!(v.kind & EVK_CONSTANT) && p->index_of[v.index] < 0)
                p->index_of[v.index] = static_cast<int16_t>(p->nindex++);
            p->array_of[v.array] = 0;       // seen
        }
    }
    for (u4 v = nvars; v-- > 0;) {
        if (p->array_of[v] < 0)
            continue;
        if (p->narray < 64)
            p->array_of[v] = static_cast<int16_t>(p->narray++);
        else
            p->array_of[v] = -1;
    }
    return p->narray > 0;
}

// Drops the events that concern no numbered variable.
void filter_events(pass* p)
{
    u4 n = 0;
    for (u4 pos = 0; pos < p->order_count; pos++) {
        u4 b = p->order[pos];
        if (!p->visited[b] || p->ev_first[b] == NO_EVENTS)
            continue;
        u4 first = p->ev_first[b], end = p->ev_end[b];
        p->ev_first[b] = n;
        for (u4 e = first; e < end; e++) {
            const event& v = p->ev[e];
            bool keep;
            switch (v.kind & EV_KIND_MASK) {
            case EV_CHECK:
            case EV_GENERATE:
                keep = array_number(p, v.array) >= 0
                       && ((v.kind & EVK_CONSTANT) || index_number(p, v.index) >= 0);
                break;
            case EV_KILL:
            case EV_MIDPOINT:
            case EV_INCREMENT:
                keep = index_number(p, v.index) >= 0 || array_number(p, v.index) >= 0;
                break;
            default:
                keep = true;
                break;
            }
            if (keep) {
                u2 kind = v.kind & EV_KIND_MASK;
                if ((kind == EV_CHECK || kind == EV_GENERATE) && !(v.kind & EVK_CONSTANT) && v.low > v.high)
                    p->inverted_range = true;
                p->ev[n++] = v;
            } else if ((v.kind & EV_KIND_MASK) == EV_CHECK
                       && !(n > p->ev_first[b] && (p->ev[n - 1].kind & EV_KIND_MASK) == EV_BARRIER)) {
                // A check left alone still raises where it stands.
                p->ev[n] = v;
                p->ev[n++].kind = EV_BARRIER;
            }
        }
        p->ev_end[b] = n;
        p->ev_first[b] = p->ev_first[b] == n ? NO_EVENTS : p->ev_first[b];
        if (p->ev_first[b] == NO_EVENTS)
            p->ev_end[b] = NO_EVENTS;
    }
    p->count = n;
}

} // namespace arraycheck
