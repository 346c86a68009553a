// Induction variables for a linear index of a one-block loop.
//
// Runs on the quadruples after the loop optimizer replaced the loops of a
// method.  A loop of one block B (B is its own latch, entered only from one
// pre-header H that has B as its only successor) whose counter x steps by 1
// and is read only to make the index p = inv + x (inv invariant) and in the
// closing test x < limit, is rewritten so that p is the counter:
//
//     H:  p = inv + x              B:  ... (uses of p, t) ...
//         t = p - n  (or p + n)        p = p + 1
//         T = x + 1                    t = t + 1
//         L = max(T, limit)            if (p < L) goto B
//         L = L + inv
//
// and x's increment and p's and t's computations leave the loop; every
// derived index t = p +- n (n invariant) becomes a variable of its own
// stepped with p.  The values p and t take are those the loop computed
// before, bit for bit (32-bit arithmetic wraps the same way either way);
// only the closing test changes and needs a reason to hold:
//
// Nothing in B can raise after its first iteration (every quadruple has
// the exception class "cannot raise" and none makes a reference, so the
// arrays are fixed and a null one faults before any test has run): B's
// element accesses are in bounds in every iteration and the closing test
// is B's only exit.  One of them reads index p + c with
// 0 <= c, so in every iteration 0 <= p + c < length, and p lies in
// [-c, 2^31 - 1 - c): p never wraps between iterations.  Let x_e be the
// counter's value at the test that ends the loop: limit when x starts below
// it, x + 1 when x starts at or above it (the loop runs once), and in both
// cases max(x + 1, limit) with x its first value (x + 1 wrapping to -2^31
// included: the loop then runs on from -2^31 to limit).  After the last
// iteration p + 1 is congruent to inv + x_e modulo 2^32 and lies in
// [1 - c, length - c], so L, which is inv + x_e wrapped to 32 bits, is
// exactly that p + 1, and every earlier iteration's p + 1 lies below it:
// p < L holds exactly when x < limit held.
//
// x, p and the t must not be read after the loop (their last values
// differ now): no path from the exit reads one before writing it, and no
// block on such a path lies in a handler's range (the handler could read
// it).  H and B lie in no handler's range, the method has no subroutines,
// and neither H nor B is a method entry (the interpreter-to-compiled
// transfer would skip H).
#include <string.h>

#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "base/base.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/loop.h"

namespace {

constexpr u4 MAX_DERIVED = 2;       // index variables stepped with p besides p itself
constexpr u4 MAX_PROOF_OFFSET = 4096;

bool live(const quadruple* q) { return !(q->opcount & QC_DELETED); }

u1 kind_of(const quad_operand& o) { return o.kind & QK_KIND_MASK; }
bool int_local(const quad_operand& o) { return kind_of(o) == QK_VARIABLE && (o.kind >> QT_SHIFT) == QT_INT; }
bool is_local(const quad_operand& o, u4 v) { return int_local(o) && o.number == v; }

bool immediate(const quad_operand& o, s4* value)
{
    if ((o.kind >> QT_SHIFT) != QT_INT)
        return false;
    if (kind_of(o) == QK_IMMEDIATE)
        *value = static_cast<s4>(o.number);
    else if (kind_of(o) == QK_NEG_IMMEDIATE)
        *value = -static_cast<s4>(o.number);
    else
        return false;
    return true;
}

u4 sources(const quadruple* q) { return q->opcount & QC_SRC_MASK; }

// Whether a local operand (inline or list entry) covers local v.
bool covers(u2 kind, u2 number, u4 v)
{
    if ((kind & QK_KIND_MASK) != QK_VARIABLE)
        return false;
    u1 type = (kind >> QT_SHIFT) & 0xF;
    return number == v || (df_two_slot_type(type) && number + 1u == v);
}

bool reads(quadruple* q, u4 v)
{
    bool found = false;
    df_for_each_source(q, [&](df_operand* o) { found |= covers(o->kind, o->number, v); });
    return found || covers(q->auxop.kind, q->auxop.number, v);
}

bool writes(const quadruple* q, u4 v) { return covers(q->result.kind, q->result.number, v); }

// A definition of v that leaves nothing of its old value.
bool kills(const quadruple* q, u4 v)
{
    if (!is_local(q->result, v))
        return false;
    switch (q->opcode) {
    case OPC_IOP2: case OPC_IOP1: case OPC_IMOVE: case OPC_ILOAD: case OPC_ISTORE: case OPC_ICONST:
        return true;
    default:
        return false;
    }
}

bool is_add_or_sub(const quadruple* q, u2 op)
{
    return live(q) && q->opcode == OPC_IOP2 && q->op == op && sources(q) == 2 && int_local(q->result);
}

// Whether v may be read on a path from the start of block `from` before a
// definition kills it.  Blocks inside a handler's range count as reads.
bool read_later(method_compile_context* m, u4 from, u4 v)
{
    u4 n = m->bb_count;
    auto* seen = static_cast<u1*>(jit_wmem_alloc(m->pool1, n));
    auto* stack = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    if (seen == nullptr || stack == nullptr)
        return true;
    memset(seen, 0, n);
    u4 depth = 0;
    stack[depth++] = from;
    seen[from] = 1;
    while (depth > 0) {
        bbattr* b = m->bb_table[stack[--depth]];
        if (b->flags & BB_IN_TRY)
            return true;
        bool killed = false;
        for (u4 k = 0; k < b->quad_count && !killed; k++) {
            quadruple* q = b->catbl[k];
            if (!live(q))
                continue;
            if (reads(q, v))
                return true;
            killed = kills(q, v);
        }
        if (killed)
            continue;
        for (u4 s = 0; s < b->succ_count; s++) {
            u4 t = bb_succ_block(b->succ[s]);
            if (t < n && !seen[t]) {
                seen[t] = 1;
                stack[depth++] = t;
            }
        }
    }
    return false;
}

struct candidate {
    bbattr* loop;
    bbattr* pad;
    u4 exit;
    quadruple* test;
    u4 x;
    u4 p;
    s4 at_p;                    // p's definition
    s4 at_step;                 // x's increment
    s4 derived[MAX_DERIVED];    // t = p +- n
    u4 derived_count;
};

u4 writes_in(const bbattr* b, u4 v, s4* at)
{
    u4 count = 0;
    for (u4 k = 0; k < b->quad_count; k++)
        if (live(b->catbl[k]) && writes(b->catbl[k], v)) {
            count++;
            *at = static_cast<s4>(k);
        }
    return count;
}

bool read_before(const bbattr* b, u4 v, s4 at)
{
    for (s4 k = 0; k < at; k++)
        if (live(b->catbl[k]) && reads(b->catbl[k], v))
            return true;
    return false;
}

// v is fixed in the loop: an immediate, or a local the block does not write.
bool invariant(const bbattr* b, const quad_operand& o)
{
    s4 value;
    if (immediate(o, &value))
        return true;
    s4 at;
    return int_local(o) && writes_in(b, o.number, &at) == 0;
}

// The one pre-header: the only other block that flows into the loop.
bbattr* pre_header(method_compile_context* m, const bbattr* b)
{
    if (b->pred_count != 2)
        return nullptr;
    bbattr* pad = nullptr;
    for (u4 i = 0; i < m->bb_count; i++) {
        bbattr* h = m->bb_table[i];
        if (h == nullptr || h == b || (h->flags & BB_DEAD))
            continue;
        for (u4 s = 0; s < h->succ_count; s++)
            if (bb_succ_block(h->succ[s]) == b->id) {
                if (pad != nullptr || i == 0 || h->succ_count != 1)
                    return nullptr;
                pad = h;
            }
    }
    return pad;
}

// Arithmetic, moves, conversions and element accesses: what a block may
// hold that raises nothing when its array references are fixed.
bool plain_opcode(const quadruple* q)
{
    switch (q->opcode) {
    case OPC_ILOAD: case OPC_ICONST: case OPC_ISTORE: case OPC_IOP2: case OPC_IOP1:
    case OPC_LLOAD: case OPC_LCONST: case OPC_LSTORE: case OPC_LOP2: case OPC_LSHIFT: case OPC_LOP1:
    case OPC_FLOAD: case OPC_FCONST: case OPC_FSTORE: case OPC_FOP2: case OPC_FOP1:
    case OPC_DLOAD: case OPC_DCONST: case OPC_DSTORE: case OPC_DOP2: case OPC_DOP1:
    case OPC_IMOVE: case OPC_FMOVE: case OPC_LMOVE: case OPC_DMOVE: case OPC_ARRAYLENGTH:
    case OPC_I2L: case OPC_I2F: case OPC_I2D: case OPC_L2I: case OPC_L2F: case OPC_L2D:
    case OPC_F2I: case OPC_F2L: case OPC_F2D: case OPC_D2I: case OPC_D2L: case OPC_D2F:
        return true;
    default:
        return q->opcode < OPC_COUNT && (opc_info_quadruple[q->opcode] & (OPA_ARRAY_LOAD | OPA_ARRAY_STORE));
    }
}

// An access of the block reads index p + c, 0 <= c, and the block cannot
// leave by an exception: every quadruple has the class "cannot raise", and
// none makes a reference, so the arrays are the same in every iteration and
// one that is null faults in the first, before any test has run.
bool proven_index(const bbattr* b, u4 p)
{
    bool proof = false;
    for (u4 k = 0; k < b->quad_count; k++) {
        quadruple* q = b->catbl[k];
        if (!live(q))
            continue;
        if (df_exception_class(q) != DF_CANNOT_RAISE || (!plain_opcode(q) && k + 1 < b->quad_count)
            || (kind_of(q->result) != QK_NONE && (q->result.kind >> QT_SHIFT) == QT_REF))
            return false;
        if (!(q->opcode < OPC_COUNT && (opc_info_quadruple[q->opcode] & OPA_ARRAY_LOAD)) || sources(q) != 2
            || !int_local(q->src2))
            continue;
        u4 index = q->src2.number;
        if (index == p) {
            proof = true;
            continue;
        }
        // The index's definition in front of the access.
        const quadruple* d = nullptr;
        for (u4 j = k; j-- > 0 && d == nullptr;)
            if (live(b->catbl[j]) && writes(b->catbl[j], index))
                d = b->catbl[j];
        s4 c;
        proof |= d != nullptr && is_add_or_sub(d, QOP_ADD) && is_local(d->result, index) && is_local(d->src1, p)
                 && immediate(d->src2, &c) && c >= 0 && static_cast<u4>(c) <= MAX_PROOF_OFFSET;
    }
    return proof;
}

bool find_candidate(method_compile_context* m, bbattr* b, candidate* c)
{
    if ((b->flags & (BB_DEAD | BB_IN_TRY)) || b->succ_count != 2 || b->quad_count < 3)
        return false;
    u4 self = b->id;
    u4 s0 = bb_succ_block(b->succ[0]), s1 = bb_succ_block(b->succ[1]);
    if ((s0 == self) == (s1 == self))
        return false;
    c->exit = s0 == self ? s1 : s0;
    quadruple* test = b->catbl[b->quad_count - 1];
    if (!live(test) || test->opcode != OPC_IFCMP || test->op != QCC_LT || test->target != self || sources(test) != 2
        || !int_local(test->src1) || !invariant(b, test->src2))
        return false;
    c->loop = b;
    c->test = test;
    c->x = test->src1.number;
    c->pad = pre_header(m, b);
    if (c->pad == nullptr || (c->pad->flags & BB_IN_TRY))
        return false;
    for (u4 s = 0; s < m->bb_table[0]->succ_count; s++)
        if (bb_succ_block(m->bb_table[0]->succ[s]) == self)
            return false;
    // x = x + 1, its one definition.
    if (writes_in(b, c->x, &c->at_step) != 1)
        return false;
    const quadruple* step = b->catbl[c->at_step];
    s4 one;
    if (!is_add_or_sub(step, QOP_ADD) || !is_local(step->result, c->x) || !is_local(step->src1, c->x)
        || !immediate(step->src2, &one) || one != 1)
        return false;
    // p = inv + x (or x + inv) before the increment; x is read nowhere else.
    c->at_p = -1;
    for (s4 k = 0; k < static_cast<s4>(b->quad_count) - 1; k++) {
        quadruple* q = b->catbl[k];
        if (!live(q) || k == c->at_step || !reads(q, c->x))
            continue;
        bool sum = is_add_or_sub(q, QOP_ADD) && k < c->at_step && c->at_p < 0 && !is_local(q->result, c->x)
                   && ((is_local(q->src1, c->x) && invariant(b, q->src2))
                       || (is_local(q->src2, c->x) && invariant(b, q->src1)));
        if (!sum)
            return false;
        c->at_p = k;
    }
    if (c->at_p < 0)
        return false;
    c->p = b->catbl[c->at_p]->result.number;
    s4 at;
    if (writes_in(b, c->p, &at) != 1 || read_before(b, c->p, c->at_p) || !proven_index(b, c->p))
        return false;
    if (reads(test, c->p))
        return false;
    if (read_later(m, c->exit, c->x) || read_later(m, c->exit, c->p))
        return false;
    // t = p +- n, n an invariant local.
    c->derived_count = 0;
    for (s4 k = c->at_p + 1; k < static_cast<s4>(b->quad_count) - 1 && c->derived_count < MAX_DERIVED; k++) {
        quadruple* q = b->catbl[k];
        if (!(is_add_or_sub(q, QOP_ADD) || is_add_or_sub(q, QOP_SUB)) || !is_local(q->src1, c->p)
            || !int_local(q->src2) || !invariant(b, q->src2))
            continue;
        u4 t = q->result.number;
        if (t == c->p || t == c->x || q->src2.number == t || writes_in(b, t, &at) != 1 || read_before(b, t, k)
            || reads(test, t) || read_later(m, c->exit, t))
            continue;
        c->derived[c->derived_count++] = k;
    }
    return true;
}

u4 before_closing_jumps(const bbattr* b)
{
    u4 at = b->quad_count;
    while (at > 0 && (!live(b->catbl[at - 1]) || (opc_info_quadruple[b->catbl[at - 1]->opcode] & OPA_ENDS_BLOCK)))
        at--;
    return at;
}

void set_local(quad_operand* o, u4 v)
{
    o->kind = static_cast<u1>(QK_VARIABLE | QT_INT << QT_SHIFT);
    o->flags = 0;
    o->number = static_cast<u2>(v);
    o->reg = 0;
    o->second = 0;
}

// A copy of `like` (an int add of the loop) computing a op b into r.
quadruple* int_op(method_compile_context* m, const quadruple* like, u2 op, u4 r, const quad_operand& a,
                  const quad_operand& b)
{
    quadruple* q = take_free_quadruple(m);
    if (q == nullptr)
        return nullptr;
    memcpy(q, like, sizeof *q);
    q->op = op;
    q->subcode = 0;
    q->flags_a = 0;
    q->flags_b = 0;
    q->value = 0;
    set_local(&q->result, r);
    q->src1 = a;
    q->src2 = b;
    q->src1.value = 0;
    q->src2.value = like->src2.value;
    q->auxop.kind = QK_NONE;
    q->auxop.number = QUAD_NO_NUMBER;
    return q;
}

bool rewrite(method_compile_context* m, candidate* c)
{
    bbattr* b = c->loop;
    const quadruple* sum = b->catbl[c->at_p];
    const quadruple* step = b->catbl[c->at_step];
    quad_operand one = step->src2;
    quad_operand x_op = step->src1;
    quad_operand inv = is_local(sum->src1, c->x) ? sum->src2 : sum->src1;
    quad_operand limit = c->test->src2;
    quad_operand p_op = sum->result;
    inv.value = 0;
    limit.value = 0;
    u4 big = m->local_count, floor = m->local_count + 1;
    quad_operand big_op, floor_op;
    set_local(&big_op, big);
    set_local(&floor_op, floor);

    // The pre-header: p, the derived indexes, and the bound.
    u4 at = before_closing_jumps(c->pad);
    quadruple* pad_quads[MAX_DERIVED + 4];
    u4 n = 0;
    pad_quads[n++] = int_op(m, sum, QOP_ADD, c->p, sum->src1, sum->src2);
    for (u4 i = 0; i < c->derived_count; i++) {
        const quadruple* d = b->catbl[c->derived[i]];
        pad_quads[n++] = int_op(m, d, d->op, d->result.number, p_op, d->src2);
    }
    pad_quads[n++] = int_op(m, sum, QOP_ADD, floor, x_op, one);
    pad_quads[n++] = int_op(m, sum, QOP_MAX, big, floor_op, limit);
    pad_quads[n++] = int_op(m, sum, QOP_ADD, big, big_op, inv);
    // The steps in front of the closing test.
    quadruple* steps[MAX_DERIVED + 1];
    u4 s = 0;
    steps[s++] = int_op(m, step, QOP_ADD, c->p, p_op, one);
    for (u4 i = 0; i < c->derived_count; i++) {
        quad_operand t = b->catbl[c->derived[i]]->result;
        steps[s++] = int_op(m, step, QOP_ADD, t.number, t, one);
    }
    for (u4 i = 0; i < n; i++)
        if (pad_quads[i] == nullptr)
            return false;
    for (u4 i = 0; i < s; i++)
        if (steps[i] == nullptr)
            return false;

    // Nothing changed so far; from here on the rewrite runs to its end.
    for (u4 i = 0; i < c->derived_count; i++)
        ChangeNOP(m, static_cast<s4>(b->id), c->derived[i]);
    ChangeNOP(m, static_cast<s4>(b->id), c->at_p);
    ChangeNOP(m, static_cast<s4>(b->id), c->at_step);
    for (u4 i = 0; i < n; i++)
        if (!bb_insert_quad(m, c->pad, at + i, pad_quads[i]))
            return false;
    u4 end = b->quad_count - 1;
    for (u4 i = 0; i < s; i++)
        if (!bb_insert_quad(m, b, end + i, steps[i]))
            return false;
    set_local(&c->test->src1, c->p);
    set_local(&c->test->src2, big);
    m->local_count = static_cast<u2>(m->local_count + 2);
    return true;
}

} // namespace

int lopt_linear_index_counters(method_compile_context* m)
{
    if (m->subroutine_count > 0)
        return 0;
    int changed = 0;
    for (u4 i = 1; i < m->bb_count; i++) {
        bbattr* b = m->bb_table[i];
        candidate c{};
        if (b == nullptr || m->local_count + 2u >= QUAD_NO_NUMBER || !find_candidate(m, b, &c))
            continue;
        if (!rewrite(m, &c))
            return -1;
        changed = 1;
        if (hist_fp != nullptr)
            jit_hist_printf("Loop block %u of [%s]: linear index counts (%u derived)\n", b->id,
                            m->mb != nullptr ? m->mb->name : "?", c.derived_count);
    }
    return changed;
}
