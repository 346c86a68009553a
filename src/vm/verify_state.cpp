// The type verifier's states (verify_types.cpp describes the verification):
// the locals and operand stack kept per block and calling context, their
// merging and the worklist, and the pushes, pops, loads and stores on the
// state of the instruction being executed.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp.h"
#include "verify_types.h"

namespace tverify {

// ---------------------------------------------------------------------------
// States, contexts, worklist
// ---------------------------------------------------------------------------

size_t state_size(tverifier& v)
{
    // The slot array holds the locals, then the stack. With 3 locals and a maximum stack of 2 it
    // has 6 slots, the stack starting at slot 3. The extra slot is needed because flow_to_handlers
    // merges one stack entry, the exception, even when maxstack is 0.
    return offsetof(vstate, slot) + (v.nlocals + v.maxstack + 1) * sizeof(vtype);
}

vtype* locals_of(vstate* s) { return s->slot; }
vtype* stack_of(tverifier& v, vstate* s) { return s->slot + v.nlocals; }

// Needs the state of the block in that context to exist already. The queued flag keeps a pair on
// the worklist at most once; run_block clears it before running, so a block that branches to
// itself can be queued again.
bool enqueue(tverifier& v, u4 block, u4 ctx)
{
    vstate* s = v.rows[ctx][block];
    if (s->queued)
        return true;
    if (v.nwork == v.work_cap) {
        u4 cap = v.work_cap ? v.work_cap * 2 : 64;
        auto* w = static_cast<work_item*>(arena_alloc(v, cap * sizeof(work_item)));
        if (!w)
            return out_of_memory(v);
        if (v.nwork)
            std::memcpy(w, v.work, v.nwork * sizeof(work_item));
        // The outgrown array is not freed here; it stays in the arena until arena_free.
        v.work = w;
        v.work_cap = cap;
    }
    s->queued = 1;
    v.work[v.nwork++] = work_item{block, ctx};
    return true;
}

// Rows are made when a context is first reached. arena_alloc zeroes them, so a null entry means
// that the block has no state yet in this context.
bool ensure_row(tverifier& v, u4 ctx)
{
    if (v.rows[ctx])
        return true;
    v.rows[ctx] = static_cast<vstate**>(arena_alloc(v, v.nblocks * sizeof(vstate*)));
    return v.rows[ctx] ? true : out_of_memory(v);
}

// Merges `in` (locals, and `sp` stack entries from `stack`) into the state
// of a block in a context.
bool merge_into(tverifier& v, u4 block, u4 ctx, const vtype* locals, const vtype* stack, u4 sp, u1 this_uninit)
{
    if (!ensure_row(v, ctx))
        return false;
    // A reference into the row, so the assignment below also records the new state there.
    vstate*& dst = v.rows[ctx][block];
    if (!dst) {
        dst = static_cast<vstate*>(arena_alloc(v, state_size(v)));
        if (!dst)
            return out_of_memory(v);
        // First arrival: the state is copied unmerged and the block always queued, since it has to
        // run at least once. Stack slots from sp up are left zeroed.
        std::memcpy(locals_of(dst), locals, v.nlocals * sizeof(vtype));
        std::memcpy(stack_of(v, dst), stack, sp * sizeof(vtype));
        dst->sp = static_cast<u2>(sp);
        dst->this_uninit = this_uninit;
        return enqueue(v, block, ctx);
    }
    // The height is fixed by the first arrival; every later path must bring the same number of
    // words.
    if (dst->sp != sp)
        return fail(v, "Inconsistent stack height");
    bool changed = false;
    vtype* dl = locals_of(dst);
    for (u4 i = 0; i < v.nlocals; i++) {
        vtype t;
        // Not strict: an int meeting a float in a local gives top, which fails only if the local
        // is loaded later. The same pair on the stack ends the verification below.
        if (!merge_type(v, dl[i], locals[i], false, &t))
            return false;
        // Names are interned, so comparing the type words is enough to see a change.
        if (t != dl[i]) {
            dl[i] = t;
            changed = true;
        }
    }
    vtype* ds = stack_of(v, dst);
    for (u4 i = 0; i < sp; i++) {
        vtype t;
        if (!merge_type(v, ds[i], stack[i], true, &t))
            return false;
        if (t != ds[i]) {
            ds[i] = t;
            changed = true;
        }
    }
    // One path on which this is still uninitialised is enough to set the flag, and no later merge
    // clears it.
    if (this_uninit && !dst->this_uninit) {
        dst->this_uninit = 1;
        changed = true;
    }
    // Requeueing only on a change lets loops come to an end: merges move a type only upwards,
    // towards a superclass or top.
    return changed ? enqueue(v, block, ctx) : true;
}

bool flow(tverifier& v, u4 target, u4 ctx)
{
    // The pc is unsigned, so a negative branch result wraps to a huge value and is stopped by the
    // length test before block_of is indexed.
    u4 b = target < v.len ? v.block_of[target] : NO_BLOCK;
    if (b == NO_BLOCK)
        return fail(v, "Internal verifier error: branch target is not a block");
    // v.cur is a working copy separate from the stored states, so a block can merge into itself.
    return merge_into(v, b, ctx, locals_of(v.cur), stack_of(v, v.cur), v.cur->sp, v.cur->this_uninit);
}

// ---------------------------------------------------------------------------
// Operand stack and locals of the current state
// ---------------------------------------------------------------------------

bool push(tverifier& v, vtype t)
{
    // ref_named and common_superclass return top when they fail. Top together with v.failed is
    // therefore an error already recorded, not a type to push.
    if (kind_of(t) == VT_TOP && v.failed)
        return false;
    if (v.cur->sp >= v.maxstack)
        return fail(v, "Stack size too large");
    stack_of(v, v.cur)[v.cur->sp++] = t;
    return true;
}

// Pushes t[0] first, so the second half of a long or double ends up on top, where pop_long and
// pop_double look for it. With n = 0 (void) nothing is pushed.
bool push_words(tverifier& v, const vtype* t, int n)
{
    for (int i = 0; i < n; i++) {
        if (!push(v, t[i]))
            return false;
    }
    return true;
}

// Takes a single word of whatever kind, even half of a long; the caller has to check it.
bool pop_any(tverifier& v, vtype* out)
{
    if (v.cur->sp == 0)
        return fail(v, "Unable to pop operand off an empty stack");
    *out = stack_of(v, v.cur)[--v.cur->sp];
    return true;
}

bool pop_kind(tverifier& v, u4 kind, const char* what)
{
    vtype t;
    if (!pop_any(v, &t))
        return false;
    if (kind_of(t) != kind)
        return fail(v, what);
    return true;
}

bool pop_int(tverifier& v) { return pop_kind(v, VT_INT, "Expecting to find integer on stack"); }
bool pop_float(tverifier& v) { return pop_kind(v, VT_FLOAT, "Expecting to find float on stack"); }
bool pop_long(tverifier& v)
{
    return pop_kind(v, VT_LONG2, "Expecting to find long on stack") && pop_kind(v, VT_LONG, "Expecting to find long on stack");
}
bool pop_double(tverifier& v)
{
    return pop_kind(v, VT_DOUBLE2, "Expecting to find double on stack")
           && pop_kind(v, VT_DOUBLE, "Expecting to find double on stack");
}

// An initialised reference or null.
bool pop_reference(tverifier& v, vtype* out)
{
    if (!pop_any(v, out))
        return false;
    if (!is_reference(*out))
        return fail(v, "Expecting to find object/array on stack");
    return true;
}

// A value of descriptor type words t[0..n): checked against the expected type.
bool pop_typed(tverifier& v, const vtype* t, int n)
{
    // The second half lies on top, hence b before a. n must be 1 or 2: a 0 would fall through and
    // still pop a word.
    if (n == 2) {
        vtype a, b;
        if (!pop_any(v, &b) || !pop_any(v, &a))
            return false;
        if (a != t[0] || b != t[1])
            return fail(v, kind_of(t[0]) == VT_LONG ? "Expecting to find long on stack" : "Expecting to find double on stack");
        return true;
    }
    vtype a;
    if (!pop_any(v, &a))
        return false;
    if (kind_of(t[0]) == VT_REF) {
        if (!is_reference(a))
            return fail(v, "Expecting to find object/array on stack");
        int r = assignable(v, a, t[0]);
        // The error is already recorded or pending, so no message may replace it here.
        if (r < 0)
            return false;
        if (!r)
            return fail(v, "Incompatible object argument for function call");
        return true;
    }
    if (a != t[0])
        return fail(v, kind_of(t[0]) == VT_INT ? "Expecting to find integer on stack" : "Expecting to find float on stack");
    return true;
}

bool pop_primitive(tverifier& v, char c)
{
    switch (c) {
    case 'I': return pop_int(v);
    case 'F': return pop_float(v);
    case 'J': return pop_long(v);
    default: return pop_double(v);
    }
}

bool push_primitive(tverifier& v, char c)
{
    switch (c) {
    case 'I': return push(v, mk(VT_INT));
    case 'F': return push(v, mk(VT_FLOAT));
    case 'J': return push(v, mk(VT_LONG)) && push(v, mk(VT_LONG2));
    default: return push(v, mk(VT_DOUBLE)) && push(v, mk(VT_DOUBLE2));
    }
}

// Pops the operands named in `pops` (top first) and pushes `result` (0: none).
bool arith(tverifier& v, const char* pops, char result)
{
    // For example, pops "IJ" with result 'J' takes an int off the top, then a long below it, and
    // pushes a long: three words become two.
    for (; *pops; pops++) {
        if (!pop_primitive(v, *pops))
            return false;
    }
    return result ? push_primitive(v, result) : true;
}

// Writing local k invalidates the other half of a long or double it was part of.
void clobber_local(tverifier& v, u4 k)
{
    // Must run before the local is overwritten, as it reads the old type. If locals 2 and 3 hold a
    // long, storing an int in 3 turns 2 into top.
    vtype* l = locals_of(v.cur);
    if (is_pair_low(l[k]) && k + 1 < v.nlocals)
        l[k + 1] = mk(VT_TOP);
    if (is_pair_high(l[k]) && k > 0)
        l[k - 1] = mk(VT_TOP);
}

void store_local(tverifier& v, u4 k, vtype t)
{
    clobber_local(v, k);
    locals_of(v.cur)[k] = t;
}

void store_local_pair(tverifier& v, u4 k, vtype lo, vtype hi)
{
    // Both slots are cleared before either is written. With longs in 1-2 and 3-4, a pair stored at
    // 2 turns 1 and 4 into top. Needs k + 1 to be a valid local.
    clobber_local(v, k);
    clobber_local(v, k + 1);
    locals_of(v.cur)[k] = lo;
    locals_of(v.cur)[k + 1] = hi;
}

bool load_local(tverifier& v, u4 op_kind, u4 k)
{
    vtype* l = locals_of(v.cur);
    switch (op_kind) {
    case VT_INT:
    case VT_FLOAT:
        if (kind_of(l[k]) != op_kind)
            return fail(v, op_kind == VT_INT ? "Register does not contain an integer" : "Register does not contain a float");
        return push(v, l[k]);
    case VT_LONG:
    case VT_DOUBLE:
        // Relies on the kind of the second half being numbered one above that of the first.
        if (kind_of(l[k]) != op_kind || kind_of(l[k + 1]) != op_kind + 1)
            return fail(v, op_kind == VT_LONG ? "Register pair does not contain a long" : "Register pair does not contain a double");
        return push(v, l[k]) && push(v, l[k + 1]);
    default: {
        vtype t = l[k];
        u4 kind = kind_of(t);
        // Uninitialised objects may be loaded, but a return address may not, although
        // store_from_stack accepts one.
        if (kind != VT_REF && kind != VT_NULL && kind != VT_UNINIT && kind != VT_UNINIT_THIS)
            return fail(v, "Register does not contain an object reference");
        return push(v, t);
    }
    }
}

bool store_from_stack(tverifier& v, u4 op_kind, u4 k)
{
    vtype t;
    switch (op_kind) {
    case VT_INT:
    case VT_FLOAT:
        if (!pop_kind(v, op_kind, op_kind == VT_INT ? "Expecting to find integer on stack" : "Expecting to find float on stack"))
            return false;
        store_local(v, k, mk(op_kind));
        return true;
    case VT_LONG:
    case VT_DOUBLE:
        if (!(op_kind == VT_LONG ? pop_long(v) : pop_double(v)))
            return false;
        store_local_pair(v, k, mk(op_kind), mk(op_kind + 1));
        return true;
    default: {
        if (!pop_any(v, &t))
            return false;
        u4 kind = kind_of(t);
        if (kind != VT_REF && kind != VT_NULL && kind != VT_UNINIT && kind != VT_UNINIT_THIS && kind != VT_RETADDR)
            return fail(v, "Expecting to find object/array on stack");
        // Stores the popped type itself, which keeps the class name or other data that a type
        // built from op_kind would lose.
        store_local(v, k, t);
        return true;
    }
    }
}

// The stack word k from the top (1 = top) must not be the upper word of a
// long or double: an instruction that moves or drops the k words above the
// boundary would split it.
bool boundary(tverifier& v, u4 k)
{
    // k must be at least 1, as 0 would read the slot above the top. On the stack int, long, long2,
    // k = 1 fails, while 2 and 3 pass.
    if (k > v.cur->sp)
        return fail(v, "Unable to pop operand off an empty stack");
    if (is_pair_high(stack_of(v, v.cur)[v.cur->sp - k]))
        return fail(v, "Attempt to split long or double on the stack");
    return true;
}

// dup family and swap: the top `n` words are copied below the next `depth`.
bool dup_words(tverifier& v, u4 n, u4 depth)
{
    // The first test keeps the copied words whole, the second the words they are inserted below.
    if (!boundary(v, n) || (depth && !boundary(v, n + depth)))
        return false;
    if (v.cur->sp + n > v.maxstack)
        return fail(v, "Stack size too large");
    vtype* s = stack_of(v, v.cur);
    u4 sp = v.cur->sp;
    vtype copy[4];
    for (u4 i = 0; i < n; i++)
        copy[i] = s[sp - n + i];
    // With n = 1, depth = 1 and the stack a b, b is saved, the move gives a a b, and writing the
    // copy at the bottom gives b a b. The ranges can overlap, hence memmove, and the move can
    // overwrite the source words, hence the saved copy.
    std::memmove(s + sp - n - depth + n, s + sp - n - depth, (n + depth) * sizeof(vtype));
    for (u4 i = 0; i < n; i++)
        s[sp - n - depth + i] = copy[i];
    v.cur->sp = static_cast<u2>(sp + n);
    return true;
}

// Replaces every occurrence of `from` in the current state by `to`.
void replace_everywhere(tverifier& v, vtype from, vtype to)
{
    // Compares whole type words, kind and data, so all copies of one object change together, such
    // as the one left by dup before a constructor call. States already stored for blocks and the
    // this_uninit flag are not touched.
    vtype* l = locals_of(v.cur);
    for (u4 i = 0; i < v.nlocals; i++) {
        if (l[i] == from)
            l[i] = to;
    }
    vtype* s = stack_of(v, v.cur);
    for (u4 i = 0; i < v.cur->sp; i++) {
        if (s[i] == from)
            s[i] = to;
    }
}

}  // namespace tverify
