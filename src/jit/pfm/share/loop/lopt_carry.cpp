// Carrying a stored array element into the next iteration.
//
// Runs on the fast version of a loop once its blocks exist (after
// generate_versioned_loop_body), before the versions are spliced into the
// method.  A one-block innermost loop that stores a[e] and loads a[e - s*c]
// on the next iteration, where the loop's counter steps by s and e grows by
// c per step, reads back what it stored one iteration before:
//
//     pad:   ...                         pad:   ...
//                                               k = a[e0 - s*c]
//     loop:  t = a[e - s*c]      ==>     loop:  t = k
//            ...                                ...
//            a[e] = v                           a[e] = v
//                                               k = v
//            i = i + s; if ... goto loop        i = i + s; if ... goto loop
//
// k is a new local.  The pad's load reads the first iteration's element
// after the pad's copy of the index computation (the loop's own quadruples
// in front of the load, which read the counter's first value).  With k
// cached in an x87 register a double store keeps its value (fst instead of
// fstp) and the load is gone.
//
// Requirements, each checked:
// - the loop is one block ending in its branch back, entered otherwise only
//   from one block that goes nowhere else (its pad), under the same
//   exception handlers;
// - the fast version holds no bounds check in the loop, and everything in
//   front of the load in the loop is integer arithmetic that cannot raise: a
//   null array then raises at the pad's load as it would have at the first
//   iteration's, with no other effect made before it, and the element is in
//   range since whatever proved the loop's load proves it at the pad;
// - the indexes are sums of loop-invariant locals, constants and the
//   counter (through adds, subtracts and copies in the loop), and the
//   load's index on the next iteration equals the store's on this one; the
//   load comes before the store;
// - nothing else in the loop writes memory an array element lives in, takes
//   or releases a lock, or calls out; the array local and the invariant
//   locals are not written in the loop, and the locals of the pad's index
//   computation carry no value into the loop;
// - int (not narrower), long and double elements.  A float result may carry
//   more precision on the x87 than the float the store writes, so floats
//   are left alone.  The double a store writes is the register's value
//   rounded to double; with 53-bit precision control the two differ only
//   where the value left the double exponent range, which code that is not
//   FP-strict may keep in its registers.  FP-strict methods keep the load.
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "base/options.h"
#include "frontend/bb.h"
#include "frontend/qgen.h"
#include "frontend/quad.h"
#include "loop/loop.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_version.h"

namespace {

constexpr u4 MAX_ATOMS = 4;         // invariant locals one index may sum
constexpr u4 MAX_DEPTH = 8;         // definitions followed back from an index
constexpr u4 MAX_CHAIN = 16;        // quadruples copied into the pad for the first index

// An index as constant + counter * counter_coeff + sum(atom coefficients).
struct linear_index {
    s4 constant;
    s4 counter_coeff;
    u4 atom_count;
    u4 atom_key[MAX_ATOMS];         // kind << 16 | local number
    s4 atom_coeff[MAX_ATOMS];
};

struct loop_block {
    bbattr* b;
    u4 counter;                     // the counter's local
    s4 step;                        // +1 or -1
};

bool live(const quadruple* q) { return !(q->opcount & QC_DELETED); }

bool is_local(const quad_operand& o)
{
    u1 kind = o.kind & QK_KIND_MASK;
    return kind == QK_VARIABLE || kind == QK_ARGUMENT;
}

u4 key_of(const quad_operand& o) { return static_cast<u4>(o.kind & QK_KIND_MASK) << 16 | o.number; }

// Whether q writes a word of the one-word local `key` names (a long or
// double result covers two).
bool defines(const quadruple* q, u4 key)
{
    if (!live(q) || !is_local(q->result) || (key_of(q->result) & ~0xFFFFu) != (key & ~0xFFFFu))
        return false;
    u1 type = q->result.kind >> QT_SHIFT;
    u4 words = type == QT_LONG || type == QT_DOUBLE ? 2 : 1;
    u4 number = key & 0xFFFF;
    return number >= q->result.number && number < q->result.number + words;
}

// Position of the last definition of the local before `pos`, or -1.
s4 last_definition(const bbattr* b, u4 key, u4 pos)
{
    for (u4 k = pos; k-- > 0;)
        if (defines(b->catbl[k], key))
            return static_cast<s4>(k);
    return -1;
}

u4 definitions(const bbattr* b, u4 key)
{
    u4 n = 0;
    for (u4 k = 0; k < b->quad_count; k++)
        n += defines(b->catbl[k], key) ? 1 : 0;
    return n;
}

// 1 when the quadruple reads the local (any source, any list entry).
bool reads(const quadruple* q, u4 key)
{
    return live(q) && quad_any_source(q, [&](u1 kind, u2 number) {
               u1 k = kind & QK_KIND_MASK;
               return (k == QK_VARIABLE || k == QK_ARGUMENT) && (static_cast<u4>(k) << 16 | number) == key;
           });
}

// The step of `counter = counter +/- 1`, or 0.
s4 unit_step(const quadruple* q)
{
    if (q->opcode != OPC_IOP2 || (q->op != QOP_ADD && q->op != QOP_SUB) || (q->opcount & QC_SRC_MASK) != 2
        || !is_local(q->result) || !is_local(q->src1) || key_of(q->src1) != key_of(q->result)
        || (q->result.kind >> QT_SHIFT) != QT_INT)
        return 0;
    u1 kind = q->src2.kind & QK_KIND_MASK;
    s4 value = kind == QK_IMMEDIATE ? q->src2.number : kind == QK_NEG_IMMEDIATE ? -static_cast<s4>(q->src2.number) : 0;
    if (value != 1 && value != -1)
        return 0;
    return q->op == QOP_ADD ? value : -value;
}

bool add_atom(linear_index* x, u4 key, s4 coeff)
{
    for (u4 i = 0; i < x->atom_count; i++)
        if (x->atom_key[i] == key) {
            x->atom_coeff[i] += coeff;
            return true;
        }
    if (x->atom_count == MAX_ATOMS)
        return false;
    x->atom_key[x->atom_count] = key;
    x->atom_coeff[x->atom_count++] = coeff;
    return true;
}

bool same_atoms(const linear_index& a, const linear_index& b)
{
    for (u4 pass = 0; pass < 2; pass++) {
        const linear_index& x = pass == 0 ? a : b;
        const linear_index& y = pass == 0 ? b : a;
        for (u4 i = 0; i < x.atom_count; i++) {
            if (x.atom_coeff[i] == 0)
                continue;
            bool found = false;
            for (u4 j = 0; j < y.atom_count && !found; j++)
                found = y.atom_key[j] == x.atom_key[i] && y.atom_coeff[j] == x.atom_coeff[i];
            if (!found)
                return false;
        }
    }
    return true;
}

struct walk {
    const loop_block* loop;
    bool after_increment;           // the index read the counter's new value
    u4 chain[MAX_CHAIN];            // positions of the loop's quadruples it went through
    u4 chain_count;
};

bool add_to_chain(walk* w, u4 pos)
{
    for (u4 i = 0; i < w->chain_count; i++)
        if (w->chain[i] == pos)
            return true;
    if (w->chain_count == MAX_CHAIN)
        return false;
    w->chain[w->chain_count++] = pos;
    return true;
}

// Adds coeff * (the int operand's value where the quadruple at `pos` reads
// it) to x.
bool evaluate(walk* w, const quad_operand& o, u4 pos, s4 coeff, linear_index* x, u4 depth)
{
    u1 kind = o.kind & QK_KIND_MASK;
    if (kind == QK_IMMEDIATE) {
        x->constant += coeff * static_cast<s4>(o.number);
        return true;
    }
    if (kind == QK_NEG_IMMEDIATE) {
        x->constant -= coeff * static_cast<s4>(o.number);
        return true;
    }
    if (!is_local(o) || (o.kind >> QT_SHIFT) != QT_INT || depth > MAX_DEPTH)
        return false;
    const bbattr* b = w->loop->b;
    u4 key = key_of(o);
    s4 at = last_definition(b, key, pos);
    if (key == w->loop->counter) {
        x->counter_coeff += coeff;
        if (at >= 0) {
            w->after_increment = true;
            x->constant += coeff * w->loop->step;
        }
        return true;
    }
    if (at < 0) {
        // Read before any definition in the loop: an invariant, unless the
        // loop writes it later (then it carries a value around the loop).
        return definitions(b, key) == 0 && add_atom(x, key, coeff);
    }
    const quadruple* d = b->catbl[at];
    if (!add_to_chain(w, static_cast<u4>(at)))
        return false;
    u4 from = static_cast<u4>(at);
    if (d->opcode == OPC_IMOVE && (d->opcount & QC_SRC_MASK) == 1)
        return evaluate(w, d->src1, from, coeff, x, depth + 1);
    if (d->opcode == OPC_IOP2 && (d->op == QOP_ADD || d->op == QOP_SUB) && (d->opcount & QC_SRC_MASK) == 2
        && !(d->flags_a & QA_CONSTANT))
        return evaluate(w, d->src1, from, coeff, x, depth + 1)
               && evaluate(w, d->src2, from, d->op == QOP_ADD ? coeff : -coeff, x, depth + 1);
    return false;
}

// Element kinds carried: int (kind 1), long and double.
bool carried_kind(const quadruple* load, const quadruple* store)
{
    if (quad_kind_nibble(load) != quad_kind_nibble(store))
        return false;
    switch (load->opcode) {
    case OPC_IALOAD:
        return store->opcode == OPC_IASTORE && quad_kind_nibble(load) == 1;
    case OPC_LALOAD:
        return store->opcode == OPC_LASTORE;
    case OPC_DALOAD:
        return store->opcode == OPC_DASTORE;
    default:
        return false;
    }
}

u4 carried_type(u1 load_opcode)
{
    return load_opcode == OPC_IALOAD ? 1 : load_opcode == OPC_LALOAD ? LTYPE_LONG : LTYPE_DOUBLE;
}

u1 move_for(u1 load_opcode)
{
    return load_opcode == OPC_IALOAD ? OPC_IMOVE : load_opcode == OPC_LALOAD ? OPC_LMOVE : OPC_DMOVE;
}

// Nothing in the loop but the store writes an array element, locks, calls
// or leaves by anything but its last branch.
bool only_store_writes(const bbattr* b, const quadruple* store)
{
    for (u4 k = 0; k + 1 < b->quad_count; k++) {
        const quadruple* q = b->catbl[k];
        if (!live(q) || q == store)
            continue;
        if (q->opcode >= OPC_COUNT)
            return false;
        u4 attr = opc_info_quadruple[q->opcode];
        if (q->opcode == OPC_MONITOR || q->opcode == OPC_SYNCENTER || q->opcode == OPC_SYNCEXIT
            || q->opcode == OPC_SIZECHECK || q->opcode == OPC_SIZECHECK_RANGE || (attr & (OPA_CALL | OPA_ENDS_BLOCK)))
            return false;
        if ((attr & OPA_SIDE_EFFECT) && !(attr & (OPA_PUTFIELD | OPA_PUTSTATIC)))
            return false;
    }
    return true;
}

// Everything in front of the load at `pos` is integer arithmetic that
// cannot raise, a no-operation, or a load of an element of the same array
// (in range as the load is: it can only raise as the load would, for a null
// array).  *first gets the position of the first quadruple that may raise:
// the pad's load raises where it did.
bool quiet_prefix(const bbattr* b, u4 pos, u4* first)
{
    const quadruple* load = b->catbl[pos];
    *first = pos;
    for (u4 k = 0; k < pos; k++) {
        const quadruple* q = b->catbl[k];
        if (!live(q))
            continue;
        if (q->opcode == OPC_OTHER && (q->subcode == OTHER_NOP || q->subcode == OTHER_NOP_DELETED))
            continue;
        if (q->opcode == OPC_IMOVE)
            continue;
        if (q->opcode == OPC_IOP2 && q->op != QOP_DIV && q->op != QOP_REM)
            continue;
        if ((opc_info_quadruple[q->opcode] & OPA_ARRAY_LOAD) && (q->opcount & QC_SRC_MASK) == 2
            && is_local(q->src1) && key_of(q->src1) == key_of(load->src1)) {
            *first = k < *first ? k : *first;
            continue;
        }
        return false;
    }
    return true;
}

quad_operand list_operand(const quad_operand_list_entry* e)
{
    quad_operand o;
    memset(&o, 0, sizeof o);
    o.kind = static_cast<u1>(e->kind & 0xFF);
    o.number = e->number;
    return o;
}

// The loop's counter: a local stepped by one exactly once.
bool find_counter(loop_block* out)
{
    bbattr* b = out->b;
    out->step = 0;
    for (u4 k = 0; k + 1 < b->quad_count && out->step == 0; k++) {
        const quadruple* q = b->catbl[k];
        s4 step = live(q) ? unit_step(q) : 0;
        if (step != 0 && definitions(b, key_of(q->result)) == 1) {
            out->counter = key_of(q->result);
            out->step = step;
        }
    }
    return out->step != 0;
}

// Whether new block i is a one-block innermost loop whose only other way
// in is a block that goes nowhere else (its pad, *pad).
bool one_block_loop(version_info* v, u4 i, bbattr** pad)
{
    bbattr* b = v->new_blocks[i];
    if (!(b->flags & BB_INNERMOST_LOOP) || b->quad_count < 2 || b->succ_count != 2)
        return false;
    const quadruple* last = b->catbl[b->quad_count - 1];
    if (last->opcode != OPC_IFCMP && last->opcode != OPC_IFZ)
        return false;
    if (v->new_successors[i][0] != b && v->new_successors[i][1] != b)
        return false;
    *pad = nullptr;
    for (u4 j = 0; j < v->new_block_count; j++) {
        if (j == i)
            continue;
        for (u4 s = 0; s < v->new_blocks[j]->succ_count; s++) {
            if (v->new_successors[j][s] != b)
                continue;
            if (*pad != nullptr || v->new_blocks[j]->succ_count != 1)
                return false;
            *pad = v->new_blocks[j];
        }
    }
    // A null array raises in the pad: the same handlers must cover it.
    return *pad != nullptr && (*pad)->try_region == b->try_region;
}

struct candidate {
    u4 load;                        // positions in the loop block
    u4 first_raise;                 // the first quadruple in front of the load that may raise
    u4 store;
    quad_operand value;
    walk load_walk;
};

// Whether the load at `lpos` reads, one iteration later, what the store at
// `spos` wrote; fills the candidate.
bool matches(const loop_block* lb, u4 lpos, u4 spos, candidate* c)
{
    const bbattr* b = lb->b;
    const quadruple* load = b->catbl[lpos];
    const quadruple* store = b->catbl[spos];
    if (!carried_kind(load, store) || (load->opcount & QC_SRC_MASK) != 2
        || (store->opcount & QC_SRC_MASK) != QC_SRC_LIST || !is_local(load->result))
        return false;
    const quad_operand_list_entry* e = quad_list_head(store);
    if (e == nullptr || e->next == nullptr || e->next->next == nullptr)
        return false;
    quad_operand array = list_operand(e), index = list_operand(e->next), value = list_operand(e->next->next);
    if (!is_local(array) || !is_local(load->src1) || key_of(array) != key_of(load->src1)
        || definitions(b, key_of(array)) != 0)
        return false;
    // The stored value is copied where the store reads it.
    if ((value.kind & QK_KIND_MASK) != QK_VARIABLE)
        return false;
    if ((value.kind >> QT_SHIFT) != (load->result.kind >> QT_SHIFT))
        return false;
    linear_index li, si;
    memset(&li, 0, sizeof li);
    memset(&si, 0, sizeof si);
    walk sw;
    memset(&c->load_walk, 0, sizeof c->load_walk);
    memset(&sw, 0, sizeof sw);
    c->load_walk.loop = lb;
    sw.loop = lb;
    if (!evaluate(&c->load_walk, load->src2, lpos, 1, &li, 0) || !evaluate(&sw, index, spos, 1, &si, 0))
        return false;
    // The pad recomputes the load's index from the counter's first value.
    if (c->load_walk.after_increment || li.counter_coeff == 0 || li.counter_coeff != si.counter_coeff
        || !same_atoms(li, si))
        return false;
    if (li.constant + li.counter_coeff * lb->step != si.constant)
        return false;
    // The pad writes the chain's locals ahead of the loop: none may carry a
    // value into the loop's first quadruples.
    for (u4 i = 0; i < c->load_walk.chain_count; i++) {
        u4 at = c->load_walk.chain[i];
        u4 key = key_of(b->catbl[at]->result);
        for (u4 k = 0; k <= at; k++)
            if (reads(b->catbl[k], key) || (k < at && defines(b->catbl[k], key)))
                return false;
    }
    c->load = lpos;
    c->store = spos;
    c->value = value;
    return true;
}

quadruple* copy_quad(method_compile_context* m, const quadruple* q)
{
    auto* c = static_cast<quadruple*>(jit_wmem_alloc(m->pool1, sizeof(quadruple)));
    if (c != nullptr)
        *c = *q;
    return c;
}

// Appends the load's index computation and the first element's load to
// the pad, ahead of a branch that ends it.
int fill_pad(method_compile_context* m, bbattr* pad, const bbattr* b, candidate* c)
{
    walk* w = &c->load_walk;
    // In the loop's order.
    for (u4 i = 1; i < w->chain_count; i++)
        for (u4 j = i; j > 0 && w->chain[j - 1] > w->chain[j]; j--) {
            u4 t = w->chain[j];
            w->chain[j] = w->chain[j - 1];
            w->chain[j - 1] = t;
        }
    u4 added = w->chain_count + 1;
    u4 count = pad->quad_count + added;
    auto** table = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (count + 1) * sizeof(quadruple*)));
    if (table == nullptr)
        return 0;
    u4 keep = pad->quad_count;
    if (keep > 0 && live(pad->catbl[keep - 1]) && pad->catbl[keep - 1]->opcode < OPC_COUNT
        && (opc_info_quadruple[pad->catbl[keep - 1]->opcode] & OPA_ENDS_BLOCK))
        keep--;
    memcpy(table, pad->catbl, keep * sizeof(quadruple*));
    u4 n = keep;
    for (u4 i = 0; i < w->chain_count; i++) {
        quadruple* q = copy_quad(m, b->catbl[w->chain[i]]);
        if (q == nullptr)
            return 0;
        table[n++] = q;
    }
    quadruple* load = copy_quad(m, b->catbl[c->load]);
    if (load == nullptr)
        return 0;
    load->result.kind = c->value.kind;
    load->result.number = c->value.number;
    load->result.flags = 0;
    // The loop's first access of the array may have been another load, which
    // made the check: the pad's load makes its own, at the place of the
    // first quadruple that could raise in the loop.
    load->subcode = static_cast<u2>(load->subcode & ~QS_NO_NULLCHECK);
    load->opcount = static_cast<u2>(load->opcount & ~QC_NO_NULL_EXCEPTION);
    load->bci1 = b->catbl[c->first_raise]->bci1;
    table[n++] = load;
    for (u4 k = keep; k < pad->quad_count; k++)
        table[n++] = pad->catbl[k];
    pad->catbl = table;
    pad->quad_count = count;
    m->total_quad_count += added;
    return 1;
}

// The loop's load becomes a copy of the stored value's local.
void carry_into_load(quadruple* load, const quad_operand& value)
{
    load->opcode = move_for(load->opcode);
    load->subcode = 0;
    load->op = 0;
    load->flags_a = static_cast<u1>(load->flags_a & ~QA_CONSTANT);
    load->src1 = value;
    load->src1.flags = 0;
    memset(&load->src2, 0, sizeof load->src2);
    load->src2.number = QUAD_NO_NUMBER;
    load->opcount = static_cast<u2>((load->opcount & ~QC_SRC_MASK) | 1);
}

// Inserts a copy of `value` into `to` at position `at` of the block.
int insert_move(method_compile_context* m, bbattr* b, u4 at, const quadruple* like, const quad_operand& to,
                const quad_operand& value)
{
    quadruple* q = copy_quad(m, like);
    if (q == nullptr)
        return 0;
    carry_into_load(q, value);
    q->result = to;
    return bb_insert_quad(m, b, at, q) ? 1 : 0;
}

// One loop block: the first store whose element a load reads back.
int carry_in_loop(method_compile_context* m, lopt* lp, bbattr* pad, loop_block* lb)
{
    bbattr* b = lb->b;
    for (u4 spos = 0; spos + 1 < b->quad_count; spos++) {
        const quadruple* store = b->catbl[spos];
        if (!live(store) || (store->opcode != OPC_IASTORE && store->opcode != OPC_LASTORE
                             && store->opcode != OPC_DASTORE))
            continue;
        if (store->opcode == OPC_DASTORE && jit_fp_strict(b->mb != nullptr ? b->mb : m->mb))
            continue;
        if (!only_store_writes(b, store))
            return 1;
        for (u4 lpos = 0; lpos < spos; lpos++) {
            quadruple* load = b->catbl[lpos];
            if (!live(load) || !(load->opcode == OPC_IALOAD || load->opcode == OPC_LALOAD
                                 || load->opcode == OPC_DALOAD))
                continue;
            candidate c;
            u4 first = lpos;
            if (!quiet_prefix(b, lpos, &first) || !matches(lb, lpos, spos, &c))
                continue;
            c.first_raise = first;
            // The stored value's copy after the store is what the next
            // iteration reads in place of the load.
            quad_operand carried = c.value;
            carried.flags = 0;
            carried.number = static_cast<u2>(lopt_alloc_local_variable(carried_type(load->opcode), lp));
            quad_operand stored = c.value;
            stored.flags = 0;
            if (!insert_move(m, b, spos + 1, load, carried, stored))
                return 0;
            c.value = carried;
            if (!fill_pad(m, pad, b, &c))
                return 0;
            carry_into_load(load, c.value);
            if (hist_fp != nullptr)
                jit_hist_printf("Loop %u of [%s]: stored element carried into the next iteration\n", lp->loop->id,
                                m->mb != nullptr ? m->mb->name : "?");
            return 1;
        }
    }
    return 1;
}

} // namespace

int lopt_carry_stored_elements(version_info* v, lopt* lp)
{
    if ((v->flags & VERSION_UNCHANGED))
        return 1;
    for (u4 i = 0; i < v->new_block_count; i++) {
        loop_block lb;
        bbattr* pad = nullptr;
        lb.b = v->new_blocks[i];
        if (one_block_loop(v, i, &pad) && find_counter(&lb) && !carry_in_loop(lp->context, lp, pad, &lb))
            return 0;
    }
    return 1;
}
