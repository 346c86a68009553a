// Array bound-check elimination over quadruples (`dataflow_Q_arraycheck`).
//
// Works on the bound checks the stack pass put in front of array accesses
// (OPC_SIZECHECK: one index; OPC_SIZECHECK_RANGE: index + low .. index +
// high, signed 8-bit offsets) whose length operand is the result of the
// array-length load right before them, so that the check is tied to an array
// variable.  An operand that is a copy of a variable, that variable plus a
// constant, or a constant, made earlier in the block (none of them written
// since), is read as what it copies: the stack temporaries of a[i + 1] read
// as i + 1 on the array local a.  A fact (i, a, [L, H]) says that i + k lies inside array a for
// every k in [L, H], for the current values of i and a; a constant fact
// (a, c) says that a's length exceeds c.  Facts are killed by a definition of
// i or a, shifted by i = i +/- d, and met at joins by intersecting the
// ranges.  A range is convex (both ends inside [0, length) puts everything
// between inside too), so two facts of a pair may be merged into their hull.
//
// Steps:
//  1. event collection: one event per check, definition, increment,
//     barrier (a quadruple with a side effect or one that may raise) and
//     jsr, in block visit order;
//  2. availability across blocks: an iterative forward solution of the
//     facts at each block's exit;
//  3. rewrite walk: from each block's entry facts, a check that is covered
//     is deleted, one covered at one end is trimmed to the rest.
// A check is covered only by a fact that another event on its array made,
// so a method whose arrays are each named once, with nothing anticipated
// for placing (below), skips steps 2 and 3.
// Checks are not moved into earlier blocks: only checks that run on every
// path make facts.  A block the interpreter may enter (a transfer point), a
// handler and the method's entry start with no facts.
//
// Mended faults of the rules as first drawn up, each needed for soundness:
//  - every block is scanned for definitions and increments, not only the
//    blocks that hold a check: a block that only writes i or a must kill;
//  - ranges are kept for every index, so an increment always shifts the
//    facts of its index (a fact kept as 0..0 across i = i + 1 is false);
//  - offsets are exact: a sum that leaves -128..127 drops the fact (or is
//    cut to the part that still fits, where a smaller range stays true),
//    never clamped onto a range that was not checked;
//  - a check of t, where t = x + c, is read as a check of x + c only while
//    neither t nor x has been written since that addition;
//  - i % n gives (x, a) only when n is the length of a just loaded and i is
//    known non-negative;
//  - x = (y + z) / 2 gives (x, a) only when the ranges of y and z both hold
//    0 (y and z themselves are inside a) and the sum cannot wrap: the
//    unsigned shift always, a signed halving only when the addition carries
//    a non-negative value range;
//  - a constant check on a negative index is never covered;
//  - a failing check must report the index of the first access that fails,
//    as the interpreter does.  So no check is widened to take over the later
//    checks of its pair: a[3] then a[5] as one check of 5 reports 5 where
//    a[3] fails first, and a[i], a[i + 1], a[i + 2] as one range check
//    0..2 reports i + 2 where a[i + 1] fails first.  (The one merge that
//    stays exact, a plain i + x before i + y, y > x, tests both ends in the
//    range check too and saves nothing.)  Only checks that earlier checks
//    cover go; a partly covered check is cut to its other end, the one
//    that can still fail, never to the part left over (i + 0..2 behind a
//    check of i would report i + 1 where the access i + 2 fails); and a
//    check the pass leaves alone bars placing across it like any
//    quadruple that may raise;
//  - a range check with a constant index past 65535 is left alone.
//
// Results: deleted checks (no-operations, pass flag DFP_DEADSTORE_WANTED so
// that dead stores remove their length loads), partly covered checks cut to
// one end and moved onto the base index (use-def chains marked stale).
#include <string.h>

#include "driver/driver.h"
#include "driver/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_arraycheck.h"
#include "dataflow/df_sweep.h"

namespace {

using namespace arraycheck;

constexpr u2 NO_NUMBER = 0xFFFF;
constexpr s4 NO_CONSTANT = -1;
constexpr s4 TOP_CONSTANT = 0x7FFFFFFF;
constexpr u1 KB_INT_LOCAL = static_cast<u1>(QK_VARIABLE | QT_INT << QT_SHIFT);
constexpr u4 ADD_WINDOW = 32;              // additions t = x + c remembered per block
constexpr u4 RECORD_LIMIT = 0x200000;      // bytes of per-block facts before the pass goes local
constexpr u4 EVENT_LIMIT = 0x40000;        // bytes of the first event list

bool is_local(const quad_operand& o) { return (o.kind & QK_KIND_MASK) == QK_VARIABLE; }
bool is_int_local(const quad_operand& o) { return o.kind == KB_INT_LOCAL; }

// A small constant operand (kinds 3 and 4).
bool small_constant(const quad_operand& o, s4* v)
{
    switch (o.kind & QK_KIND_MASK) {
    case QK_IMMEDIATE: *v = o.number; return true;
    case QK_NEG_IMMEDIATE: *v = -static_cast<s4>(o.number); return true;
    default: return false;
    }
}

bool is_check(const quadruple* q) { return q->opcode == OPC_SIZECHECK || q->opcode == OPC_SIZECHECK_RANGE; }

// A barrier: a quadruple other than a check that writes memory, calls out or
// may raise.  A check must not be moved across it (the exception would come
// first, or the side effect would be lost).
bool is_barrier(const quadruple* q)
{
    if (is_check(q))
        return false;
    return (opc_info_quadruple[q->opcode] & OPA_SIDE_EFFECT) || df_exception_class(q) != DF_CANNOT_RAISE;
}

quadruple* previous_quad(bbattr* bb, u4 k)
{
    if (k == 0)
        return nullptr;
    quadruple** p = SkipNopBackward(&bb->catbl[k - 1], &bb->catbl[0]);
    return p != nullptr ? *p : nullptr;
}

} // namespace

namespace arraycheck {

// ---- range-check quadruple -----------------------------------------------------------

s4 check_low(const quadruple* q) { return q->opcode == OPC_SIZECHECK_RANGE ? quad_range_low(q) : 0; }
s4 check_high(const quadruple* q) { return q->opcode == OPC_SIZECHECK_RANGE ? quad_range_high(q) : 0; }
void set_check_range(quadruple* q, s4 low, s4 high)
{
    q->opcode = low == 0 && high == 0 ? OPC_SIZECHECK : OPC_SIZECHECK_RANGE;
    quad_set_range(q, low, high);
}

// ---- facts ------------------------------------------------------------------------------

bool offset_fits(s4 v) { return v >= OFFSET_MIN && v <= OFFSET_MAX; }

u4 facts_bytes(u4 nindex, u4 narray) { return nindex * 8 + narray * 4 + 2 * nindex * narray; }

void facts_bind(facts* f, u1* storage, u4 nindex, u4 narray)
{
    f->pairs = reinterpret_cast<u8*>(storage);
    f->cmax = reinterpret_cast<s4*>(storage + nindex * 8);
    f->low = reinterpret_cast<int8_t*>(storage + nindex * 8 + narray * 4);
    f->high = f->low + nindex * narray;
    f->nindex = nindex;
    f->narray = narray;
}

// Binds `count` records laid out one after another from `storage`.
void facts_bind_all(facts* list, u1* storage, u4 count, u4 nindex, u4 narray)
{
    u4 bytes = facts_bytes(nindex, narray);
    facts f;
    facts_bind(&f, storage, nindex, narray);
    for (u4 k = 0; k < count; k++) {
        list[k] = f;
        f.pairs = reinterpret_cast<u8*>(reinterpret_cast<u1*>(f.pairs) + bytes);
        f.cmax = reinterpret_cast<s4*>(reinterpret_cast<u1*>(f.cmax) + bytes);
        f.low += bytes;
        f.high += bytes;
    }
}

// The ranges of a pair are read only while its bit is set, and every rule
// that sets a bit writes its range: clearing leaves the ranges as they are.
void facts_clear(facts* f)
{
    static_assert(NO_CONSTANT == -1, "every byte of an absent constant is 0xFF");
    memset(f->pairs, 0, f->nindex * 8);
    memset(f->cmax, 0xFF, f->narray * 4);
}

void facts_top(facts* f)
{
    u8 all = f->narray == 64 ? ~0ull : ~(~0ull >> f->narray);
    for (u4 i = 0; i < f->nindex; i++)
        f->pairs[i] = all;
    for (u4 a = 0; a < f->narray; a++)
        f->cmax[a] = TOP_CONSTANT;
    memset(f->low, static_cast<u1>(static_cast<int8_t>(OFFSET_MIN)), f->nindex * f->narray);
    memset(f->high, OFFSET_MAX, f->nindex * f->narray);
}

void facts_copy(facts* dst, const facts* src)
{
    memcpy(dst->pairs, src->pairs, facts_bytes(src->nindex, src->narray));
}

// A solve keeps what its running record computed for a block without a
// copy: the block's record takes the running storage and the running record
// the block's old one.  Every walk starts by writing the running record's
// pairs and constants (a copy, a meet over a copy, or a clear), and a range
// is read only while its pair's bit is set, so nothing of the old content
// is ever read.
void facts_take(facts* block, facts* running)
{
    facts old = *block;
    *block = *running;
    *running = old;
}

// Whether f holds every fact, as facts_top leaves it.
bool facts_is_top(const facts* f)
{
    u8 all = f->narray == 64 ? ~0ull : ~(~0ull >> f->narray);
    for (u4 i = 0; i < f->nindex; i++)
        if (f->pairs[i] != all)
            return false;
    for (u4 a = 0; a < f->narray; a++)
        if (f->cmax[a] != TOP_CONSTANT)
            return false;
    for (u4 s = 0; s < f->nindex * f->narray; s++)
        if (f->low[s] != OFFSET_MIN || f->high[s] != OFFSET_MAX)
            return false;
    return true;
}

bool facts_equal(const facts* a, const facts* b)
{
    if (memcmp(a->pairs, b->pairs, a->nindex * 8 + a->narray * 4) != 0)
        return false;
    // Array k is bit 63 - k of a pair word.
    for (u4 i = 0; i < a->nindex; i++)
        for (u8 left = a->pairs[i]; left != 0; left &= left - 1) {
            u4 s = i * a->narray + (63 - static_cast<u4>(__builtin_ctzll(left)));
            if (a->low[s] != b->low[s] || a->high[s] != b->high[s])
                return false;
        }
    return true;
}

bool facts_has(const facts* f, u4 i, u4 a, s4* low, s4* high)
{
    if (!df_test(f->pairs[i], a))
        return false;
    *low = f->low[i * f->narray + a];
    *high = f->high[i * f->narray + a];
    return true;
}

void facts_put(facts* f, u4 i, u4 a, s4 low, s4 high)
{
    f->pairs[i] |= ABIT_llshr[a];
    f->low[i * f->narray + a] = static_cast<int8_t>(low);
    f->high[i * f->narray + a] = static_cast<int8_t>(high);
    // Both ends inside: the length exceeds high - low.
    if (high - low > f->cmax[a])
        f->cmax[a] = high - low;
}

void facts_drop(facts* f, u4 i, u4 a) { f->pairs[i] &= ~ABIT_llshr[a]; }

void facts_kill_array(facts* f, u4 a)
{
    for (u4 i = 0; i < f->nindex; i++)
        f->pairs[i] &= ~ABIT_llshr[a];
    f->cmax[a] = NO_CONSTANT;
}

void facts_kill_all(facts* f)
{
    memset(f->pairs, 0, f->nindex * 8);
    for (u4 a = 0; a < f->narray; a++)
        f->cmax[a] = NO_CONSTANT;
}

// i became i + d: every fact of i moves by -d.  What leaves -128..127 is cut
// to the part that still fits (a part of a checked range stays checked);
// nothing left drops the fact.
void facts_shift(facts* f, u4 i, s4 d)
{
    for (u8 left = f->pairs[i]; left != 0; left &= left - 1) {
        u4 a = 63 - static_cast<u4>(__builtin_ctzll(left));
        u4 s = i * f->narray + a;
        s4 low = f->low[s] - d, high = f->high[s] - d;
        if (low < OFFSET_MIN)
            low = OFFSET_MIN;
        if (high > OFFSET_MAX)
            high = OFFSET_MAX;
        if (low > high) {
            facts_drop(f, i, a);
            continue;
        }
        f->low[s] = static_cast<int8_t>(low);
        f->high[s] = static_cast<int8_t>(high);
    }
}

// dst = dst meet src: pairs in both, range the intersection (empty drops).
void facts_meet(facts* dst, const facts* src)
{
    for (u4 i = 0; i < dst->nindex; i++) {
        dst->pairs[i] &= src->pairs[i];
        for (u8 left = dst->pairs[i]; left != 0; left &= left - 1) {
            u4 a = 63 - static_cast<u4>(__builtin_ctzll(left));
            u4 s = i * dst->narray + a;
            s4 low = dst->low[s] > src->low[s] ? dst->low[s] : src->low[s];
            s4 high = dst->high[s] < src->high[s] ? dst->high[s] : src->high[s];
            if (low > high) {
                facts_drop(dst, i, a);
                continue;
            }
            dst->low[s] = static_cast<int8_t>(low);
            dst->high[s] = static_cast<int8_t>(high);
        }
    }
    for (u4 a = 0; a < dst->narray; a++)
        if (src->cmax[a] < dst->cmax[a])
            dst->cmax[a] = src->cmax[a];
}

// ---- the pass ---------------------------------------------------------------------------

namespace {

struct add_entry {
    u2 t;          // t = x + c
    u2 x;
    s4 c;
};

struct pass {
    method_compile_context* m;
    dataflow_pass_context* pc;
    u4 order_count;
    u4* order;
    u4 nvars;
    int16_t* index_of;         // per variable: index number or -1
    int16_t* array_of;         // per variable: array number or -1
    u4 nindex;
    u4 narray;
    event* ev;
    u4 count;
    u4 capacity;
    u4* ev_first;              // per block: its events [first, end)
    u4* ev_end;
    u1* visited;               // per block: in the visit order
    add_entry adds[ADD_WINDOW];
    u4 nadds;
    // Over the remembered additions, bit v & 63 for each t (add_targets) and
    // for each t and x (add_names): a clear bit spares the scan of the window.
    u8 add_targets;
    u8 add_names;
    counters* stats;
    bool operands_changed;
    bool inverted_range;       // an event's range has its ends the wrong way round
};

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

constexpr u1 KB_INT_IMMEDIATE = static_cast<u1>(QK_IMMEDIATE | QT_INT << QT_SHIFT);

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

constexpr u1 KB_REF_LOCAL = static_cast<u1>(QK_VARIABLE | QT_REF << QT_SHIFT);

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

int16_t index_number(const pass* p, u2 v) { return v < p->nvars ? p->index_of[v] : -1; }
int16_t array_number(const pass* p, u2 v) { return v < p->nvars ? p->array_of[v] : -1; }

// An increment event v (a local became local + d): facts on the local as an
// array are gone; facts on it as an index move by `shift` (d walking
// forward, -d walking backward).
void facts_step(const pass* p, facts* f, const event* v, s4 shift)
{
    s4 i = index_number(p, v->index), a = array_number(p, v->index);
    if (a >= 0)
        facts_kill_array(f, static_cast<u4>(a));
    if (i >= 0)
        facts_shift(f, static_cast<u4>(i), shift);
}

// Local v was written: no fact names it, as an index or as an array.
void facts_kill_local(const pass* p, facts* f, u2 v)
{
    s4 i = index_number(p, v), a = array_number(p, v);
    if (i >= 0)
        f->pairs[i] = 0;
    if (a >= 0)
        facts_kill_array(f, static_cast<u4>(a));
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

// Moves a check onto its base index with the offsets [low, high].
void rewrite_check(pass* p, event* e, s4 low, s4 high)
{
    quadruple* q = e->quad;
    if (!is_int_local(q->src1) || q->src1.number != e->index) {
        q->src1.kind = KB_INT_LOCAL;
        q->src1.flags = 0;
        q->src1.number = e->index;
        q->src1.value = 0;
        p->operands_changed = true;
        p->m->state_flags |= MCC_REACHDEF_STALE;   // the chains no longer describe this read
    }
    set_check_range(q, low, high);
    e->low = static_cast<int8_t>(low);
    e->high = static_cast<int8_t>(high);
}

void delete_check(pass* p, event* e)
{
    if (!df_deleted(e->quad)) {
        ChangeNOP(p->m, e->block, static_cast<s4>(e->quad_index));
        p->stats->deleted++;
        p->pc->flags |= DFP_DEADSTORE_WANTED;
    }
    e->kind = EV_DONE;
}

// Forward walk of one block from `f` (its entry facts); with `rewrite`
// covered checks are deleted and partly covered ones trimmed.
void walk_block(pass* p, u4 b, facts* f, bool rewrite)
{
    for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
        event* v = &p->ev[e];
        u2 kind = v->kind & EV_KIND_MASK;
        switch (kind) {
        case EV_CHECK:
        case EV_GENERATE: {
            s4 a = array_number(p, v->array);
            bool covered = false;
            if (v->kind & EVK_CONSTANT) {
                s4 c = v->index;
                if (c <= f->cmax[a])
                    covered = true;
                else
                    f->cmax[a] = c;
            } else {
                s4 i = index_number(p, v->index), low, high;
                if (!facts_has(f, i, a, &low, &high)) {
                    facts_put(f, i, a, v->low, v->high);
                } else if (low <= v->low && v->high <= high) {
                    covered = true;
                } else {
                    if (rewrite && kind == EV_CHECK && !df_deleted(v->quad)) {
                        // Only the other end can fail, and it is what
                        // the check reports then: the low end covered
                        // leaves a check of the high end alone, and the
                        // other way round.  (Cutting i + 0..2 to 1..2
                        // behind a check of i would report i + 1 where the
                        // access i + 2 fails.)
                        s4 nlow = v->low, nhigh = v->high;
                        if (low <= nlow && nlow <= high)
                            nlow = nhigh;           // low end covered
                        else if (low <= nhigh && nhigh <= high)
                            nhigh = nlow;           // high end covered
                        if (nlow != v->low || nhigh != v->high) {
                            rewrite_check(p, v, nlow, nhigh);
                            p->stats->trimmed++;
                        }
                    }
                    facts_put(f, i, a, low < v->low ? low : v->low, high > v->high ? high : v->high);
                }
            }
            if (covered && rewrite && kind == EV_CHECK) {
                if (e > p->ev_first[b] && (p->ev[e - 1].kind & EV_KIND_MASK) == EV_BARRIER
                    && p->ev[e - 1].quad_index == v->quad_index)
                    p->ev[e - 1].kind = EV_DONE;
                delete_check(p, v);
            }
            break;
        }
        case EV_KILL: {
            s4 i = index_number(p, v->index), a = array_number(p, v->index);
            if (i >= 0)
                f->pairs[i] = 0;
            if (a >= 0)
                facts_kill_array(f, static_cast<u4>(a));
            break;
        }
        case EV_INCREMENT:
            facts_step(p, f, v, v->low);
            break;
        case EV_MIDPOINT: {
            // y and z inside a (0 in both ranges) put (y + z) / 2 inside a.
            s4 x = index_number(p, v->index), y = index_number(p, static_cast<u2>(v->low)),
               z = index_number(p, static_cast<u2>(v->high)), ax = array_number(p, v->index);
            u8 both = 0;
            if (x >= 0 && y >= 0 && z >= 0) {
                both = f->pairs[y] & f->pairs[z];
                for (u4 a = 0; a < f->narray; a++) {
                    if (!df_test(both, a))
                        continue;
                    s4 yl = 0, yh = 0, zl = 0, zh = 0;   // both bits are set: facts_has writes them
                    facts_has(f, static_cast<u4>(y), a, &yl, &yh);
                    facts_has(f, static_cast<u4>(z), a, &zl, &zh);
                    if (yl > 0 || yh < 0 || zl > 0 || zh < 0)
                        both &= ~ABIT_llshr[a];
                }
            }
            if (x >= 0)
                f->pairs[x] = 0;
            if (ax >= 0)
                facts_kill_array(f, static_cast<u4>(ax));
            for (u4 a = 0; a < f->narray && both != 0; a++)
                if (df_test(both, a))
                    facts_put(f, static_cast<u4>(x), a, 0, 0);
            break;
        }
        case EV_KILL_ALL:
            facts_kill_all(f);
            break;
        default:
            break;
        }
    }
}

// Entry facts of block b: the meet of its predecessors' exits.  The entry
// block, a block the interpreter may hand over to, and a block with a
// predecessor outside the walk start empty.
//
// With `changed_at` (the solve's sweep marks) the exits of the solved blocks
// are kept lazily: a solved block whose exit never changed in this solve
// still holds the optimistic start, every fact, and its record was never
// written.  Meeting with every fact leaves a meet as it is (each range lies
// inside -128..127, each constant below TOP_CONSTANT), so such a
// predecessor is passed over; with none left the entry is every fact.  (A
// range with its ends the wrong way round would be dropped by a meet with
// every fact: the caller passes no marks when an event carries one.)
void entry_facts(const pass_graph* g, u4 b, facts* into, const facts* exits, const u1* visited, u4 entry,
                 const u4* changed_at)
{
    bbattr* bb = g->m->bb_table[b];
    if (b == entry || g->npred[b] == 0 || (bb->flags2 & BB2_TRANSFER_POINT)) {
        facts_clear(into);
        return;
    }
    bool first = true;
    for (u4 k = 0; k < g->npred[b]; k++) {
        u4 pb = g->pred[b][k];
        if (!visited[pb]) {
            facts_clear(into);
            return;
        }
        if (changed_at != nullptr && pb != entry && changed_at[pb] == 0)
            continue;
        if (first)
            facts_copy(into, &exits[pb]);
        else
            facts_meet(into, &exits[pb]);
        first = false;
    }
    if (first)
        facts_top(into);
}

// ---- checks placed at block ends ---------------------------------------------------------
//
// Checks move up to the end of an earlier block where every path from there
// makes them anyway, so that the checks further on are covered.  Four
// phases decide where:
//  1. anticipation, backward: the check (pair with its range, or constant)
//     that every path from a block's end makes first, before anything
//     kills or bars it and before any other check.  First and exactly the
//     same on every path, so that a placed check that fails raises with the
//     index the path's own first check would have reported.  It is solved
//     from an empty start, so that a path that never reaches a check (a loop
//     that does not end) anticipates nothing;
//  2. placed availability, forward: what, on every path into a block, was
//     anticipated at the end of some earlier block and not killed since;
//  3. trim against successors: a block keeps an anticipated fact only when
//     every successor anticipates it and has it placed-available on entry,
//     so that a placement always covers the checks that follow it;
//  4. trim against predecessors: a block that neither writes the index nor
//     the array drops what all its predecessors already place.
// What is left is placed, walking the block backward from its end: a length
// load and a check go in behind the last check, or the last quadruple that
// may raise, writes memory or writes the index or the array (or at the
// block's start).  The facts are then solved again with the placed checks,
// and only those that were really placed make later checks redundant.
//
// Soundness of a placement rests on these limits:
//  - nothing between the placed check and the checks it stands for may
//    raise or write memory (barriers stop anticipation), and the block is
//    outside every try range and no handler, subroutine or block the
//    interpreter may enter, so an exception it raises leaves the method
//    from the same state, with the same side effects done, as the later
//    check's would;
//  - every path from the placement reaches a check of the pair whose length
//    load cannot raise, with no write of the array in between, so the array
//    is not null there: the inserted length load reads a live array;
//  - the placed check is the one every path makes first: it raises exactly
//    where and with the index the path's first check would have;
//  - the placed check is a copy of one of the checks it stands for, of the
//    same inlined body as the block, so a raise names the same frames.

constexpr u4 ANTICIPATION_SWEEPS = 64;

struct placement {
    u4 block;
    s4 after;            // catbl index the check goes behind; -1: the block's start
    u2 index;            // index local, or the constant index
    u2 array;
    s4 low;
    s4 high;
    bool constant;
    quadruple length;    // a length load and check of the pair, as shapes
    quadruple check;
    bool inserted;
    bool emitted;
};

// Backward over block b's events: f, what every path from the block's end
// checks before anything kills or bars it, becomes the same at its start.
void anticipate_block(const pass* p, u4 b, facts* f)
{
    if (p->ev_first[b] == NO_EVENTS)
        return;
    for (u4 e = p->ev_end[b]; e-- > p->ev_first[b];) {
        const event* v = &p->ev[e];
        switch (v->kind & EV_KIND_MASK) {
        case EV_CHECK: {
            s4 a = array_number(p, v->array);
            if (a < 0)
                break;
            // From here on this check is the first one made.
            s4 i = (v->kind & EVK_CONSTANT) ? -1 : index_number(p, v->index);
            facts_kill_all(f);
            if (v->kind & EVK_CONSTANT) {
                f->cmax[a] = v->index;
                break;
            }
            if (i < 0)
                break;
            u4 s = static_cast<u4>(i) * f->narray + static_cast<u4>(a);
            f->pairs[i] |= ABIT_llshr[a];
            f->low[s] = v->low;
            f->high[s] = v->high;
            break;
        }
        case EV_KILL:
        case EV_MIDPOINT:
            facts_kill_local(p, f, v->index);
            break;
        case EV_INCREMENT:
            facts_step(p, f, v, -v->low);   // later i + k is i + d + k here
            break;
        case EV_KILL_ALL:
        case EV_BARRIER:
            facts_kill_all(f);
            break;
        default:
            break;
        }
    }
}

bool exit_block(const pass* p, u4 b) { return b + 1 == p->m->bb_count; }

// dst = what dst and src both make as their first check: the same pair with
// the same range, or the same constant.
void first_check_meet(facts* dst, const facts* src)
{
    for (u4 i = 0; i < dst->nindex; i++) {
        dst->pairs[i] &= src->pairs[i];
        for (u8 left = dst->pairs[i]; left != 0; left &= left - 1) {
            u4 a = 63 - static_cast<u4>(__builtin_ctzll(left));
            u4 s = i * dst->narray + a;
            if (dst->low[s] != src->low[s] || dst->high[s] != src->high[s])
                facts_drop(dst, i, a);
        }
    }
    for (u4 a = 0; a < dst->narray; a++)
        if (dst->cmax[a] != src->cmax[a])
            dst->cmax[a] = NO_CONSTANT;
}

// Drops from dst what src does not cover.
void keep_covered(facts* dst, const facts* src)
{
    for (u4 i = 0; i < dst->nindex; i++)
        for (u4 a = 0; a < dst->narray && dst->pairs[i] != 0; a++) {
            s4 l, h, sl, sh;
            if (facts_has(dst, i, a, &l, &h) && !(facts_has(src, i, a, &sl, &sh) && sl <= l && h <= sh))
                facts_drop(dst, i, a);
        }
    for (u4 a = 0; a < dst->narray; a++)
        if (dst->cmax[a] >= 0 && src->cmax[a] < dst->cmax[a])
            dst->cmax[a] = NO_CONSTANT;
}

// What every successor of b anticipates at its start; nothing when a
// successor lies outside the walk or b has none.
void anticipated_at_exit(const pass* p, u4 b, const facts* ant, facts* into)
{
    bbattr* bb = p->m->bb_table[b];
    if (bb->succ_count == 0)
        facts_clear(into);
    for (u4 k = 0; k < bb->succ_count; k++) {
        u4 s = bb_succ_block(bb->succ[k]);
        if (s >= p->m->bb_count || !p->visited[s] || exit_block(p, s)) {
            facts_clear(into);
            return;
        }
        if (k == 0)
            facts_copy(into, &ant[s]);
        else
            first_check_meet(into, &ant[s]);
    }
}

// Phase 1: anticipation at every block's start, from the empty start up;
// false when it does not settle within the sweeps allowed.
bool solve_anticipation(const pass* p, facts* ant, facts* run, sweep_marks* marks)
{
    u4 entry = p->order[0];
    reset_marks(marks);
    for (u4 sweep = 0; sweep < ANTICIPATION_SWEEPS; sweep++) {
        bool changed = false;
        for (u4 pos = p->order_count; pos-- > 0;) {
            u4 b = p->order[pos];
            if (!p->visited[b] || b == entry || exit_block(p, b) || !stale_from_successors(marks, p->m->bb_table[b]))
                continue;
            mark_read(marks, b);
            anticipated_at_exit(p, b, ant, run);
            anticipate_block(p, b, run);
            if (!facts_equal(run, &ant[b])) {
                facts_take(&ant[b], run);
                mark_changed(marks, b);
                changed = true;
            }
        }
        if (!changed)
            return true;
    }
    return false;
}

s4 last_live_quad(const bbattr* bb)
{
    for (u4 k = bb->quad_count; k-- > 0;)
        if (bb->catbl[k] != nullptr && !df_deleted(bb->catbl[k]))
            return static_cast<s4>(k);
    return -1;
}

// A block that may take a check at its end: one inside the walk, neither
// the entry nor the exit, outside every try range, no handler, subroutine or
// block the interpreter may enter, whose successors are all ordinary blocks
// of the walk.
bool placement_block(const pass* p, u4 b)
{
    bbattr* bb = p->m->bb_table[b];
    if (!p->visited[b] || b == p->order[0] || exit_block(p, b) || bb->succ_count == 0
        || last_live_quad(bb) < 0 || (bb->flags & (BB_IN_TRY | BB_HANDLER | BB_SUBROUTINE | BB_DEAD))
        || (bb->flags2 & BB2_TRANSFER_POINT))
        return false;
    for (u4 k = 0; k < bb->succ_count; k++) {
        if (static_cast<s4>(bb->succ[k]) < 0)
            return false;
        u4 s = bb->succ[k];
        if (s >= p->m->bb_count || !p->visited[s] || exit_block(p, s))
            return false;
    }
    return true;
}

// Phase 2 transfer: placed-available facts across block b, where only
// definitions kill (a barrier does not make a checked value wrong) and only
// what b places generates.
void place_available_block(const pass* p, u4 b, facts* f, const facts* placed)
{
    if (p->ev_first[b] != NO_EVENTS) {
        for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
            const event* v = &p->ev[e];
            switch (v->kind & EV_KIND_MASK) {
            case EV_KILL:
            case EV_MIDPOINT:
                facts_kill_local(p, f, v->index);
                break;
            case EV_INCREMENT:
                facts_step(p, f, v, v->low);
                break;
            case EV_KILL_ALL:
                facts_kill_all(f);
                break;
            default:
                break;
            }
        }
    }
    for (u4 i = 0; i < f->nindex; i++) {
        for (u8 left = placed->pairs[i]; left != 0; left &= left - 1) {
            u4 a = 63 - static_cast<u4>(__builtin_ctzll(left));
            s4 pl = 0, ph = 0, l, h;   // the bit is set: facts_has writes pl, ph
            facts_has(placed, i, a, &pl, &ph);
            if (facts_has(f, i, a, &l, &h)) {
                pl = pl < l ? pl : l;
                ph = ph > h ? ph : h;
            }
            u4 s = i * f->narray + a;
            f->pairs[i] |= ABIT_llshr[a];
            f->low[s] = static_cast<int8_t>(pl);
            f->high[s] = static_cast<int8_t>(ph);
        }
    }
    for (u4 a = 0; a < f->narray; a++)
        if (placed->cmax[a] > f->cmax[a])
            f->cmax[a] = placed->cmax[a];
}

// Whether block b writes local v (as an index or an array) or kills all.
bool block_writes(const pass* p, u4 b, s4 index, s4 array)
{
    if (p->ev_first[b] == NO_EVENTS)
        return false;
    for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
        const event* v = &p->ev[e];
        switch (v->kind & EV_KIND_MASK) {
        case EV_KILL:
        case EV_MIDPOINT:
        case EV_INCREMENT:
            if ((index >= 0 && index_number(p, v->index) == index)
                || array_number(p, v->index) == array)
                return true;
            break;
        case EV_KILL_ALL:
            return true;
        default:
            break;
        }
    }
    return false;
}

bool empty_facts(const facts* f)
{
    for (u4 i = 0; i < f->nindex; i++)
        if (f->pairs[i] != 0)
            return false;
    for (u4 a = 0; a < f->narray; a++)
        if (f->cmax[a] >= 0)
            return false;
    return true;
}

// The anticipated facts at every block's end (`out`) from those at the
// starts (`ant`, solved by phase 1): nothing but at a block that may take a
// check.  False when nothing is anticipated at any such block: phases 3 and
// 4 only trim what is anticipated, so then nothing is placed.
bool anticipated_at_exits(const pass* p, const facts* ant, facts* out)
{
    bool anticipated = false;
    for (u4 b = 0; b < p->m->bb_count; b++) {
        if (placement_block(p, b)) {
            anticipated_at_exit(p, b, ant, &out[b]);
            anticipated |= !empty_facts(&out[b]);
        } else {
            facts_clear(&out[b]);
        }
    }
    return anticipated;
}

// Phases 2 to 4: from the anticipated facts at every block's end (`out`, set
// by anticipated_at_exits), what each block places, left in `out`.  False
// when nothing is left to place.  `pavin` and `pavout` are bound here, on
// `pav_store`.
bool choose_facts(const pass* p, const pass_graph* g, const facts* ant, facts* out, facts* pavin, facts* pavout,
                  u1* pav_store, const facts* exits, facts* run, sweep_marks* marks)
{
    u4 n = p->m->bb_count, entry = p->order[0];
    facts_bind_all(pavin, pav_store, 2 * n, run->nindex, run->narray);
    // The placed-available facts at the exits start as every fact for the
    // blocks of the walk but the entry, which the solve keeps lazily (see
    // entry_facts) when it can.  Every solved block's entry facts are
    // written before they are read, and no facts of a block outside the
    // walk are read.
    const u4* lazy = marks->read_at != nullptr && !p->inverted_range ? marks->changed_at : nullptr;
    for (u4 b = 0; b < n && lazy == nullptr; b++)
        if (p->visited[b] && b != entry)
            facts_top(&pavout[b]);
    facts_clear(&pavout[entry]);
    facts_clear(&pavin[entry]);
    // Phase 2, forward to a fixed point.
    reset_marks(marks);
    for (u4 sweep = 0; sweep < ANTICIPATION_SWEEPS; sweep++) {
        bool changed = false;
        for (u4 pos = 1; pos < p->order_count; pos++) {
            u4 b = p->order[pos];
            if (!p->visited[b] || b == entry || !stale_from(marks, b, g->pred[b], g->npred[b]))
                continue;
            mark_read(marks, b);
            entry_facts(g, b, &pavin[b], pavout, p->visited, entry, lazy);
            facts_copy(run, &pavin[b]);
            place_available_block(p, b, run, &out[b]);
            bool same = lazy != nullptr && lazy[b] == 0 ? facts_is_top(run) : facts_equal(run, &pavout[b]);
            if (!same) {
                facts_take(&pavout[b], run);
                mark_changed(marks, b);
                changed = true;
            }
        }
        if (!changed)
            break;
    }
    // Phase 3, backward: keep what every successor anticipates and receives;
    // what the block knows at its end already needs no placing.
    bool any = false;
    for (u4 pos = p->order_count; pos-- > 1;) {
        u4 b = p->order[pos];
        if (!placement_block(p, b) || empty_facts(&out[b]))
            continue;
        bbattr* bb = p->m->bb_table[b];
        // A block whose one successor has no other predecessor would only
        // move that successor's check up: nothing is gained.
        if (bb->succ_count == 1 && g->npred[bb->succ[0]] == 1) {
            facts_clear(&out[b]);
            continue;
        }
        for (u4 k = 0; k < bb->succ_count; k++) {
            u4 s = bb->succ[k];
            first_check_meet(&out[b], &ant[s]);
            keep_covered(&out[b], &pavin[s]);
        }
        if (exits != nullptr) {
            for (u4 i = 0; i < out[b].nindex; i++)
                for (u4 a = 0; a < out[b].narray && out[b].pairs[i] != 0; a++) {
                    s4 l, h, el, eh;
                    if (facts_has(&out[b], i, a, &l, &h) && facts_has(&exits[b], i, a, &el, &eh) && el <= l
                        && h <= eh)
                        facts_drop(&out[b], i, a);
                }
            for (u4 a = 0; a < out[b].narray; a++)
                if (out[b].cmax[a] >= 0 && exits[b].cmax[a] >= out[b].cmax[a])
                    out[b].cmax[a] = NO_CONSTANT;
        }
        any |= !empty_facts(&out[b]);
    }
    if (!any)
        return false;
    // Phase 4, forward: a block that leaves the pair alone drops what every
    // predecessor (as trimmed so far) places with at least its range.
    for (u4 pos = 1; pos < p->order_count; pos++) {
        u4 b = p->order[pos];
        if (!placement_block(p, b) || empty_facts(&out[b]) || g->npred[b] == 0)
            continue;
        facts* f = &out[b];
        for (u4 i = 0; i < f->nindex; i++)
            for (u4 a = 0; a < f->narray && f->pairs[i] != 0; a++) {
                s4 l, h;
                if (!facts_has(f, i, a, &l, &h))
                    continue;
                bool all = true;
                for (u4 k = 0; k < g->npred[b] && all; k++) {
                    s4 pl, ph;
                    all = facts_has(&out[g->pred[b][k]], i, a, &pl, &ph) && pl <= l && h <= ph;
                }
                if (all && !block_writes(p, b, static_cast<s4>(i), static_cast<s4>(a)))
                    facts_drop(f, i, a);
            }
        for (u4 a = 0; a < f->narray; a++) {
            if (f->cmax[a] < 0)
                continue;
            bool all = true;
            for (u4 k = 0; k < g->npred[b] && all; k++)
                all = out[g->pred[b][k]].cmax[a] >= f->cmax[a];
            if (all && !block_writes(p, b, -1, static_cast<s4>(a)))
                f->cmax[a] = NO_CONSTANT;
        }
    }
    return true;
}

// Whether q may raise, writes memory, or writes index or array.
bool bars_or_writes(const quadruple* q, s4 index, u2 array)
{
    if (is_barrier(q) || q->opcode == OPC_JSR)
        return true;
    if (!is_local(q->result))
        return false;
    s4 v = q->result.number;
    bool two = df_two_slot_type(q->result.kind >> QT_SHIFT & 0xF);
    return v == index || v == array || (two && (v + 1 == index || v + 1 == array));
}

// Local number of an array or index number.
u2 local_of_array(const pass* p, s4 a)
{
    for (u4 v = 0; v < p->nvars; v++)
        if (p->array_of[v] == a)
            return static_cast<u2>(v);
    return NO_NUMBER;
}

u2 local_of_index(const pass* p, s4 i)
{
    for (u4 v = 0; v < p->nvars; v++)
        if (p->index_of[v] == i)
            return static_cast<u2>(v);
    return NO_NUMBER;
}

// A check of (index, array) (any check on the array for a constant) of the
// same inlined body as `like`, with its length load right before it: the
// successors' checks first, then any.
bool find_template(const pass* p, u4 b, u2 index, u2 array, bool constant, const quadruple* like,
                   placement* pl)
{
    bbattr* bb = p->m->bb_table[b];
    for (u4 round = 0; round < 2; round++) {
        for (u4 k = 0; k <= (round == 0 ? bb->succ_count : 0); k++) {
            u4 from = 0, to = p->count;
            if (round == 0) {
                if (k == bb->succ_count)
                    break;
                u4 s = bb->succ[k];
                if (p->ev_first[s] == NO_EVENTS)
                    continue;
                from = p->ev_first[s];
                to = p->ev_end[s];
            }
            for (u4 e = from; e < to; e++) {
                const event* v = &p->ev[e];
                if ((v->kind & EV_KIND_MASK) != EV_CHECK || v->array != array || v->quad == nullptr
                    || df_deleted(v->quad) || (!constant && ((v->kind & EVK_CONSTANT) || v->index != index)))
                    continue;
                if (v->quad->body != like->body || v->quad->context != like->context)
                    continue;
                const quadruple* length = previous_quad(p->m->bb_table[v->block], v->quad_index);
                if (length == nullptr || length->opcode != OPC_ARRAYLENGTH)
                    continue;
                memcpy(&pl->length, length, sizeof(quadruple));
                memcpy(&pl->check, v->quad, sizeof(quadruple));
                return true;
            }
        }
    }
    return false;
}

struct placements {
    placement* list;
    u4 count;
    u4 capacity;
};

// Whether a check placed in b would be merged with a check of b on the same
// pair (or constant) into one that reports another index when it fails.
// Only a single index above a single index merges exactly: the merged
// range check tests the lower one first, as the two checks did.
bool merges_inexactly(const pass* p, u4 b, u2 index, u2 array, s4 low, s4 high, bool constant)
{
    if (p->ev_first[b] == NO_EVENTS)
        return false;
    for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
        const event* v = &p->ev[e];
        if ((v->kind & EV_KIND_MASK) != EV_CHECK || v->array != array)
            continue;
        if (constant) {
            if (v->kind & EVK_CONSTANT)
                return true;
            continue;
        }
        if ((v->kind & EVK_CONSTANT) || v->index != index)
            continue;
        if (low != high || v->low != v->high || v->low >= low)
            return true;
    }
    return false;
}

// Records one check to insert in b behind catbl index `after`, unless that is
// the block's last quadruple (its branch), no shape for it is found, or it
// would merge with a check of the block into one that reports another index.
void add_placement(pass* p, placements* out, u4 b, s4 after, u2 index, u2 array, s4 low, s4 high, bool constant)
{
    bbattr* bb = p->m->bb_table[b];
    s4 last = last_live_quad(bb);
    if (last < 0 || after >= last || merges_inexactly(p, b, index, array, low, high, constant))
        return;
    placement pl;
    memset(&pl, 0, sizeof pl);
    if (!find_template(p, b, index, array, constant, bb->catbl[last], &pl))
        return;
    if (out->count == out->capacity) {
        u4 cap = out->capacity == 0 ? 8 : out->capacity * 2;
        auto* bigger = static_cast<placement*>(jit_wmem_alloc(p->m->pool1, cap * sizeof(placement)));
        if (bigger == nullptr)
            return;
        if (out->count != 0)
            memcpy(bigger, out->list, out->count * sizeof(placement));
        out->list = bigger;
        out->capacity = cap;
    }
    pl.block = b;
    pl.after = after;
    pl.index = index;
    pl.array = array;
    pl.low = low;
    pl.high = high;
    pl.constant = constant;
    out->list[out->count++] = pl;
}

// The slot behind the last quadruple from `from` up to `to` (exclusive) that
// bars or writes index or array; `from - 1` when none does.
s4 slot_in(const bbattr* bb, s4 from, s4 to, s4 index, u2 array)
{
    for (s4 k = to - 1; k >= from; k--) {
        const quadruple* q = bb->catbl[k];
        if (q != nullptr && !df_deleted(q) && bars_or_writes(q, index, array))
            return k;
    }
    return from - 1;
}

// Places the pending facts of b that `concerned` selects (all when both are
// -1; else pairs of index i, and pairs and the constant of array a) behind
// the event at `e` (the block's start for NO_EVENTS).
void place_pending(pass* p, placements* out, u4 b, facts* pending, u4 e, s4 only_index, s4 only_array)
{
    bbattr* bb = p->m->bb_table[b];
    bool all = only_index < 0 && only_array < 0;
    s4 from = 0, to = 0;
    bool behind_check = e != NO_EVENTS && (p->ev[e].kind & EV_KIND_MASK) == EV_CHECK;
    if (e != NO_EVENTS) {
        from = static_cast<s4>(p->ev[e].quad_index);
        to = e + 1 < p->ev_end[b] ? static_cast<s4>(p->ev[e + 1].quad_index) : last_live_quad(bb) + 1;
        if (to <= from)
            to = from + 1;
    }
    for (u4 i = 0; i < pending->nindex; i++) {
        for (u4 a = 0; a < pending->narray && pending->pairs[i] != 0; a++) {
            s4 l, h;
            if (!facts_has(pending, i, a, &l, &h))
                continue;
            if (!all && static_cast<s4>(i) != only_index && static_cast<s4>(a) != only_array)
                continue;
            facts_drop(pending, i, a);
            u2 iv = local_of_index(p, static_cast<s4>(i)), av = local_of_array(p, static_cast<s4>(a));
            s4 after = e == NO_EVENTS ? -1 : slot_in(bb, from, to, iv, av);
            if (behind_check && after < from)
                after = from;
            add_placement(p, out, b, after, iv, av, l, h, false);
        }
    }
    for (u4 a = 0; a < pending->narray; a++) {
        if (pending->cmax[a] < 0 || (!all && static_cast<s4>(a) != only_array))
            continue;
        s4 c = pending->cmax[a];
        pending->cmax[a] = NO_CONSTANT;
        u2 av = local_of_array(p, static_cast<s4>(a));
        s4 after = e == NO_EVENTS ? -1 : slot_in(bb, from, to, -1, av);
        if (behind_check && after < from)
            after = from;
        add_placement(p, out, b, after, static_cast<u2>(c), av, 0, 0, true);
    }
}

// The placement walk of block b from its to-place facts (consumed).
void place_block(pass* p, placements* out, u4 b, facts* pending)
{
    if (p->ev_first[b] != NO_EVENTS) {
        for (u4 e = p->ev_end[b]; e-- > p->ev_first[b] && !empty_facts(pending);) {
            event* v = &p->ev[e];
            switch (v->kind & EV_KIND_MASK) {
            case EV_CHECK:
                // What is placed must be the first check made: it goes
                // behind this one.
                place_pending(p, out, b, pending, e, -1, -1);
                break;
            case EV_KILL:
            case EV_MIDPOINT:
            case EV_INCREMENT:
                place_pending(p, out, b, pending, e, index_number(p, v->index), array_number(p, v->index));
                break;
            case EV_KILL_ALL:
            case EV_BARRIER:
                place_pending(p, out, b, pending, e, -1, -1);
                break;
            default:
                break;
            }
        }
    }
    if (!empty_facts(pending))
        place_pending(p, out, b, pending, NO_EVENTS, -1, -1);
}

void fresh_operand(quad_operand* o, u1 kind, u2 number)
{
    o->kind = kind;
    o->flags = 0;
    o->number = number;
    o->reg = 0;
    o->second = 0;
    o->pad6 = 0;
    o->value = 0;
}

// Opens the slots and writes the length load and the check of every
// placement, the later ones of a block first so that earlier slots keep
// their indexes.
void insert_placements(pass* p, placement* list, u4 count)
{
    method_compile_context* m = p->m;
    // Block ascending, slot descending.
    for (u4 x = 1; x < count; x++)
        for (u4 y = x; y > 0; y--) {
            placement& l = list[y - 1];
            placement& r = list[y];
            if (l.block < r.block || (l.block == r.block && l.after >= r.after))
                break;
            placement t;
            memcpy(&t, &l, sizeof t);
            memcpy(&l, &r, sizeof t);
            memcpy(&r, &t, sizeof t);
        }
    u2 length_local = m->local_count;
    bool local_made = false;
    for (u4 x = 0; x < count; x++) {
        placement& pl = list[x];
        u4 shift;
        u4 at = pl.after < 0 ? 0 : static_cast<u4>(pl.after);
        if (InsertNOP_codeattr(m, pl.block, at, pl.after < 0 ? 2 : 0, pl.after < 0 ? 0 : 2, &shift) == 0)
            continue;
        if (!local_made) {
            m->local_count = static_cast<u2>(m->local_count + 1);
            local_made = true;
        }
        bbattr* bb = m->bb_table[pl.block];
        u4 first = pl.after < 0 ? 0 : at + 1;
        quadruple* length = bb->catbl[first];
        quadruple* check = bb->catbl[first + 1];
        memcpy(length, &pl.length, sizeof(quadruple));
        length->opcount = static_cast<u2>(length->opcount & ~QC_DELETED);
        fresh_operand(&length->result, KB_INT_LOCAL, length_local);
        fresh_operand(&length->src1, KB_REF_LOCAL, pl.array);
        memcpy(check, &pl.check, sizeof(quadruple));
        check->opcount = static_cast<u2>(check->opcount & ~QC_DELETED);
        fresh_operand(&check->src1, pl.constant ? KB_INT_IMMEDIATE : KB_INT_LOCAL, pl.index);
        fresh_operand(&check->src2, KB_INT_LOCAL, length_local);
        set_check_range(check, pl.constant ? 0 : pl.low, pl.constant ? 0 : pl.high);
        bb->flags |= BB_ARRAY_ACCESS;
        pl.inserted = true;
        p->stats->hoisted++;
    }
    if (local_made)
        m->state_flags |= MCC_REACHDEF_STALE;
}

// The event list again, with a fact event behind every inserted check and
// the slots of the events behind it moved up by the two new quadruples.
bool add_placed_facts(pass* p, placement* list, u4 count)
{
    method_compile_context* m = p->m;
    u4 placed = 0;
    for (u4 x = 0; x < count; x++) {
        placed += list[x].inserted ? 1 : 0;
        list[x].emitted = false;
    }
    if (placed == 0)
        return false;
    u4 capacity = p->count + placed + 8;
    event* fresh = static_cast<event*>(jit_wmem_alloc(m->pool1, capacity * sizeof(event)));
    u1* seen = static_cast<u1*>(jit_wmem_alloc(m->pool1, m->bb_count));
    if (fresh == nullptr || seen == nullptr)
        return false;
    memset(seen, 0, m->bb_count);
    u4 n = 0;
    for (u4 pos = 0; pos < p->order_count; pos++) {
        u4 b = p->order[pos];
        if (!p->visited[b] || seen[b])
            continue;
        seen[b] = 1;
        bool has_events = p->ev_first[b] != NO_EVENTS, any = has_events;
        for (u4 x = 0; x < count && !any; x++)
            any = list[x].inserted && list[x].block == b;
        if (!any)
            continue;
        u4 first = n, from = has_events ? p->ev_first[b] : 0, end = has_events ? p->ev_end[b] : 0;
        for (u4 e = from;; e++) {
            s4 k = e < end ? static_cast<s4>(p->ev[e].quad_index) : 0x7FFFFFFF;
            for (u4 x = 0; x < count; x++) {
                placement& pl = list[x];
                if (!pl.inserted || pl.emitted || pl.block != b || pl.after >= k)
                    continue;
                pl.emitted = true;
                event* v = &fresh[n++];
                v->position = static_cast<u2>(pos);
                v->block = static_cast<u2>(b);
                v->kind = pl.constant ? static_cast<u2>(EV_GENERATE | EVK_CONSTANT) : EV_GENERATE;
                v->index = pl.index;
                v->array = pl.array;
                v->low = static_cast<int8_t>(pl.low);
                v->high = static_cast<int8_t>(pl.high);
                v->quad_index = static_cast<u4>(pl.after + 2);
                v->quad = nullptr;
            }
            if (e >= end)
                break;
            event* v = &fresh[n++];
            *v = p->ev[e];
            for (u4 x = 0; x < count; x++)
                if (list[x].inserted && list[x].block == b && list[x].after < k)
                    v->quad_index += 2;
        }
        p->ev_first[b] = first;
        p->ev_end[b] = n;
    }
    p->ev = fresh;
    p->count = n;
    p->capacity = capacity;
    return true;
}

} // namespace

// Predecessor lists from the successor lists (block 0's negated entries
// taken by their value), each predecessor once.
bool build_predecessors(method_compile_context* m, pass_graph* g)
{
    u4 n = m->bb_count;
    g->m = m;
    g->npred = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * 4));
    g->pred = static_cast<u4**>(jit_wmem_alloc(m->pool1, n * sizeof(u4*)));
    if (g->npred == nullptr || g->pred == nullptr)
        return false;
    memset(g->npred, 0, n * 4);
    for (u4 b = 0; b < n; b++) {
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD))
            continue;
        for (u4 k = 0; k < bb->succ_count; k++) {
            s4 s = static_cast<s4>(bb->succ[k]);
            s = s < 0 ? -s : s;
            if (static_cast<u4>(s) < n)
                g->npred[s]++;
        }
    }
    // One array holds every list: a block's list starts where the lists of
    // the blocks before it end.
    u4 total = 0;
    for (u4 b = 0; b < n; b++)
        total += g->npred[b];
    u4* lists = total != 0 ? static_cast<u4*>(jit_wmem_alloc(m->pool1, total * 4)) : nullptr;
    if (total != 0 && lists == nullptr)
        return false;
    for (u4 b = 0, at = 0; b < n; b++) {
        g->pred[b] = g->npred[b] != 0 ? lists + at : nullptr;
        at += g->npred[b];
        g->npred[b] = 0;
    }
    for (u4 b = n; b-- > 0;) {
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD))
            continue;
        for (u4 k = bb->succ_count; k-- > 0;) {
            s4 s = static_cast<s4>(bb->succ[k]);
            s = s < 0 ? -s : s;
            if (static_cast<u4>(s) >= n)
                continue;
            u4* list = g->pred[s];
            if (g->npred[s] > 0 && list[g->npred[s] - 1] == b)
                continue;
            list[g->npred[s]++] = b;
        }
    }
    return true;
}

namespace {

bool has_live_check(const method_compile_context* m)
{
    for (u4 b = 0; b < m->bb_count; b++) {
        const bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD))
            continue;
        for (u4 k = 0; k < bb->quad_count; k++) {
            const quadruple* q = bb->catbl[k];
            if (q != nullptr && is_check(q) && !df_deleted(q))
                return true;
        }
    }
    return false;
}

// The arrays that two or more fact-making events (checks and generated
// facts) name.  A check is deleted or trimmed only under a fact on its
// array that holds at the check on every path from the method's entry, and
// facts on an array are made only by events that name it (a midpoint
// derives its facts from facts on the same array).  The path that reaches
// the check for the first time does not pass the check itself, so some
// other event must name the array: a check on an array no other event names
// is never deleted or trimmed.
u8 repeated_arrays(const pass* p)
{
    u8 once = 0, twice = 0;
    for (u4 e = 0; e < p->count; e++) {
        u2 kind = p->ev[e].kind & EV_KIND_MASK;
        s4 a = array_number(p, p->ev[e].array);
        if ((kind != EV_CHECK && kind != EV_GENERATE) || a < 0)
            continue;
        twice |= once & ABIT_llshr[a];
        once |= ABIT_llshr[a];
    }
    return twice;
}

// Whether block b checks one of the arrays in `arrays`.
bool checks_any(const pass* p, u4 b, u8 arrays)
{
    for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
        const event& v = p->ev[e];
        s4 a = array_number(p, v.array);
        if ((v.kind & EV_KIND_MASK) == EV_CHECK && a >= 0 && (arrays & ABIT_llshr[a]))
            return true;
    }
    return false;
}

} // namespace

void arraycheck_run(method_compile_context* m, dataflow_pass_context* pc, counters* out)
{
    counters local{};
    pass p{};
    p.m = m;
    p.pc = pc;
    p.stats = out != nullptr ? out : &local;
    bool any = false;
    u4 quads = 0;
    for (u4 b = 0; b < m->bb_count; b++) {
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD))
            continue;
        any |= (bb->flags & BB_ARRAY_ACCESS) != 0;
        quads += bb->quad_count;
    }
    if (!any || quads * sizeof(event) > EVENT_LIMIT)
        return;
    // Only a bound check is ever deleted, trimmed or placed (a check is also
    // the only quadruple the collection rewrites): a method without one,
    // such as one whose checks the bytecode analyses or an earlier run of
    // this pass removed, keeps its quadruples as they are.
    if (!has_live_check(m))
        return;
    CreateDFSforDFQuadruple(m, pc, &p.order_count, &p.order);
    if (p.order_count == 0)
        return;
    u4 n = m->bb_count;
    p.capacity = quads + 8;
    p.ev = static_cast<event*>(jit_wmem_alloc(m->pool1, p.capacity * sizeof(event)));
    p.ev_first = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * 4));
    p.ev_end = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * 4));
    p.visited = static_cast<u1*>(jit_wmem_alloc(m->pool1, n));
    if (p.ev == nullptr || p.ev_first == nullptr || p.ev_end == nullptr || p.visited == nullptr)
        return;
    memset(p.visited, 0, n);
    for (u4 b = 0; b < n; b++)
        p.ev_first[b] = p.ev_end[b] = NO_EVENTS;
    if (!collect_events(&p) || !number_variables(&p))
        return;
    filter_events(&p);
    if (p.count == 0 || p.nindex + p.narray == 0)
        return;
    u4 fbytes = facts_bytes(p.nindex, p.narray);
    u1* scratch = static_cast<u1*>(df_alloc(m, pc, fbytes));
    if (scratch == nullptr)
        return;
    facts run;
    facts_bind(&run, scratch, p.nindex, p.narray);

    // Exit facts of every block, solved forward from the optimistic start
    // (every block of the walk but the entry holds everything).  Too large a
    // method keeps its facts within blocks.
    facts* exits = nullptr;
    pass_graph g{};
    u4 entry = p.order[0];
    if (static_cast<unsigned long long>(fbytes) * n <= RECORD_LIMIT && build_predecessors(m, &g)) {
        exits = static_cast<facts*>(jit_wmem_alloc(m->pool1, n * sizeof(facts)));
        u1* store = static_cast<u1*>(jit_wmem_alloc(m->pool1, fbytes * n));
        if (exits == nullptr || store == nullptr)
            exits = nullptr;
        else
            facts_bind_all(exits, store, n, p.nindex, p.narray);
    }
    sweep_marks marks{};
    if (exits != nullptr)
        make_marks(m, &marks);
    // With the marks, a solved block's exit that still holds the optimistic
    // start is kept lazily (see entry_facts) and written out only when the
    // solve ends without having changed it.  Only the exits of blocks of the
    // walk are read (entry_facts takes a predecessor outside it as empty),
    // and of those the entry's is the one the solve never writes.
    const u4* lazy = marks.read_at != nullptr && !p.inverted_range ? marks.changed_at : nullptr;
    auto start_exits = [&]() {
        if (lazy != nullptr) {
            facts_clear(&exits[entry]);
            return;
        }
        for (u4 b = 0; b < n; b++) {
            if (p.visited[b] && b != entry)
                facts_top(&exits[b]);
            else
                facts_clear(&exits[b]);
        }
    };
    auto solve_exits = [&]() {
        reset_marks(&marks);
        for (bool changed = exits != nullptr; changed;) {
            changed = false;
            for (u4 pos = 0; pos < p.order_count; pos++) {
                u4 b = p.order[pos];
                if (!p.visited[b] || b == entry || !stale_from(&marks, b, g.pred[b], g.npred[b]))
                    continue;
                mark_read(&marks, b);
                entry_facts(&g, b, &run, exits, p.visited, entry, lazy);
                if (p.ev_first[b] != NO_EVENTS)
                    walk_block(&p, b, &run, false);
                bool same = lazy != nullptr && lazy[b] == 0 ? facts_is_top(&run) : facts_equal(&run, &exits[b]);
                if (!same) {
                    facts_take(&exits[b], &run);
                    mark_changed(&marks, b);
                    changed = true;
                }
            }
        }
        for (u4 pos = 0; lazy != nullptr && pos < p.order_count; pos++) {
            u4 b = p.order[pos];
            if (p.visited[b] && b != entry && lazy[b] == 0)
                facts_top(&exits[b]);
        }
    };
    // Checks move up to the block ends the four phases choose; the facts
    // are then solved again with the checks placed.  Only a check makes an
    // anticipated fact: without one nothing is placed.  Anticipation does not
    // read the exit facts, so it is solved first: when nothing is
    // anticipated and no check can be covered either (see repeated_arrays),
    // the pass ends here without an edit.
    bool any_check = false;
    for (u4 e = 0; e < p.count && !any_check; e++)
        any_check = (p.ev[e].kind & EV_KIND_MASK) == EV_CHECK && array_number(&p, p.ev[e].array) >= 0;
    facts* ant = exits != nullptr && any_check
                     ? static_cast<facts*>(jit_wmem_alloc(m->pool1, 4 * n * sizeof(facts)))
                     : nullptr;
    u1* ant_store = ant != nullptr ? static_cast<u1*>(jit_wmem_alloc(m->pool1, fbytes * 4 * n)) : nullptr;
    facts* to_place = ant != nullptr ? ant + n : nullptr;
    bool anticipated = false;
    if (ant_store != nullptr) {
        // The anticipated facts start empty; choose_facts binds and sets the
        // placed-available facts before it reads them.
        facts_bind_all(ant, ant_store, 2 * n, p.nindex, p.narray);
        for (u4 b = 0; b < n; b++)
            if (p.visited[b] || b == entry)   // none outside the walk is read
                facts_clear(&ant[b]);
        anticipated = solve_anticipation(&p, ant, &run, &marks) && anticipated_at_exits(&p, ant, to_place);
    }
    if (p.operands_changed)
        m->state_flags |= MCC_REACHDEF_STALE;
    u8 covering = repeated_arrays(&p);
    if (covering == 0 && !anticipated)
        return;

    if (exits != nullptr) {
        start_exits();
        solve_exits();
    }
    if (anticipated) {
        placements chosen{};
        if (choose_facts(&p, &g, ant, to_place, ant + 2 * n, ant + 3 * n, ant_store + fbytes * 2 * n, exits, &run,
                         &marks)) {
            for (u4 pos = p.order_count; pos-- > 1;) {
                u4 b = p.order[pos];
                if (placement_block(&p, b) && !empty_facts(&to_place[b]))
                    place_block(&p, &chosen, b, &to_place[b]);
            }
        }
        bool placed = false;
        if (chosen.count != 0) {
            insert_placements(&p, chosen.list, chosen.count);
            placed = add_placed_facts(&p, chosen.list, chosen.count);
        }
        if (placed) {
            start_exits();
            solve_exits();
            covering = repeated_arrays(&p);
        }
    }

    // Only a check on an array that some other event names can go (see
    // repeated_arrays), and the walk edits nothing but the checks of the
    // block it walks: the blocks without such a check are passed over.
    for (u4 pos = 0; pos < p.order_count && covering != 0; pos++) {
        u4 b = p.order[pos];
        if (!p.visited[b] || p.ev_first[b] == NO_EVENTS || !checks_any(&p, b, covering))
            continue;
        if (exits != nullptr)
            entry_facts(&g, b, &run, exits, p.visited, entry, nullptr);
        else
            facts_clear(&run);
        walk_block(&p, b, &run, true);
    }
    if (p.operands_changed)
        m->state_flags |= MCC_REACHDEF_STALE;
}

} // namespace arraycheck

int dataflow_Q_arraycheck(method_compile_context* m, dataflow_pass_context* pc)
{
    if ((compile_option2_flag & OPT2_NQARRAYCHECK) || !(m->state_flags & MCC_QUAD_FORM))
        return 0;
    pc->flags |= DFP_BUSY;
    df_reset_arena1(pc);
    arraycheck::counters done{};
    arraycheck::arraycheck_run(m, pc, &done);
    if (done.deleted > 0 && m->mb != nullptr)
        jit_hist_printf("Deleted %u covered bound checks in [%s][%s] %s\n", done.deleted, m->mb->clazz->name,
                        m->mb->name, m->mb->signature);
    if (done.hoisted > 0 && m->mb != nullptr)
        jit_hist_printf("Placed %u bound checks at block ends in [%s][%s] %s\n", done.hoisted, m->mb->clazz->name,
                        m->mb->name, m->mb->signature);
    pc->flags &= ~DFP_BUSY;
    return 0;
}
