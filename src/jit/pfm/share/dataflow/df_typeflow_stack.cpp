// Type flow over bytecode: the simulated operand stack (see
// df_typeflow.cpp).  What each entry holds (a local, a local plus a
// constant, a constant, a narrow value with its class and range), and the
// effect of the instructions the transfer building does not single out.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_typeflow.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "dataflow/loop_records.h"

namespace {

// Tested on the quadruple's subcode in the OPC_LCONST case; when it is clear, the long gets the
// full range.
constexpr u2 QS_LCONST_INT = 0x0020;  // long constant: the value fits in an int

} // namespace

// ---- the simulated stack ------------------------------------------------------------------

void tf_stack_reset(typeflow_stack* s) { s->depth = 0; }

namespace {

// The block number is taken from the stack itself, so s->block must name the current block before
// anything is pushed.
void fill(typeflow_stack* s, typeflow_stack_entry* e, s4 kind, s4 number, u4 position, u4 cls, tf_range r, u4 two)
{
    e->kind = kind;
    e->two_slot = two;
    e->number = number;
    e->block = s->block;
    e->position = position;
    e->min = r.lo;
    e->max = r.hi;
    e->cls = cls;
}

// Only adds a bit, so the entry's class and its range stay usable after a shuffle.
void mark(typeflow_stack_entry* e) { e->cls |= TFC_DUP; }

} // namespace

// Overflow is not reported: the stack is emptied and the new entry is lost with the rest. An empty
// stack only means that nothing is known, so callers can go on.
void tf_push(typeflow_stack* s, s4 kind, s4 number, u4 position, u4 cls, tf_range r)
{
    if (s->depth >= s->capacity) {
        s->depth = 0;
        return;
    }
    fill(s, &s->slots[s->depth++], kind, number, position, cls, r, 0);
}

// A long or double takes two identical entries, both flagged two_slot, so either half gives the
// class and range.
void tf_push2(typeflow_stack* s, s4 kind, s4 number, u4 position, u4 cls, tf_range r)
{
    // Two free slots are needed. With capacity 4, depth 2 passes and depth 3 empties the stack.
    if (s->depth >= s->capacity - 1) {
        s->depth = 0;
        return;
    }
    fill(s, &s->slots[s->depth++], kind, number, position, cls, r, 1);
    fill(s, &s->slots[s->depth++], kind, number, position, cls, r, 1);
}

// Takes a one-slot value. On failure the stack is emptied and *out is left untouched, so a caller
// that reads *out must test the result or preset it.
bool tf_pop(typeflow_stack* s, typeflow_stack_entry* out)
{
    // A two-slot entry on top means the simulation is out of step with the code, and taking half
    // of a long would shift whatever lies below.
    if (s->depth <= 0 || s->slots[s->depth - 1].two_slot) {
        s->depth = 0;
        return false;
    }
    *out = s->slots[--s->depth];
    return true;
}

// Checks the depth only, not two_slot, so it also takes two one-slot values, as OPC_POP2 may need.
// *out receives the lower slot, which for a value from tf_push2 equals the upper one.
bool tf_pop2(typeflow_stack* s, typeflow_stack_entry* out)
{
    if (s->depth <= 1) {
        s->depth = 0;
        return false;
    }
    s->depth -= 2;
    *out = s->slots[s->depth];
    return true;
}

// Counts slots, not values: a long argument counts as two. Nothing is handed back, and a count of
// zero or less changes nothing.
void tf_drop(typeflow_stack* s, s4 n)
{
    if (n <= 0)
        return;
    // Clamped at the bottom: dropping 3 from depth 2 leaves 0, not -1.
    s->depth = n > s->depth ? 0 : s->depth - n;
}

// For a local that is about to change: an entry pushed from it still holds the old value, so it
// may no longer be described by the local's number. The slot itself, its position and its class
// bits outside TFC_MASK remain.
void tf_forget_local(typeflow_stack* s, s4 local)
{
    for (s4 i = 0; i < s->depth; i++) {
        typeflow_stack_entry& e = s->slots[i];
        if (e.kind == TFK_LOCAL && e.number == local) {
            e.kind = TFK_COMPUTED;
            e.number = -1;
            e.cls &= ~TFC_MASK;
            e.min = TF_MIN;
            e.max = TF_MAX;
        }
    }
}

namespace {

// The JVM's stack shuffles; each marks every slot it reads or writes.
void shuffle(typeflow_stack* s, u1 opcode)
{
    // Each case first checks that the slots it reads exist and that its copies fit. A failed check
    // breaks out to the reset at the end; a successful case returns by itself.
    s4 d = s->depth, c = s->capacity;
    typeflow_stack_entry* v = s->slots;
    switch (opcode) {
    case OPC_DUP:
        if (!(d > 0 && d < c))
            break;
        // Marked before copying, so the copy carries the mark too.
        mark(&v[d - 1]);
        v[d] = v[d - 1];
        s->depth = d + 1;
        return;
    case OPC_DUP_X1:
        if (!(d > 1 && d < c))
            break;
        mark(&v[d - 1]), mark(&v[d - 2]);
        // Works from the top down so that no slot is overwritten before it is read: a b becomes b
        // a b, the last b coming from the new top slot.
        v[d] = v[d - 1];
        v[d - 1] = v[d - 2];
        v[d - 2] = v[d];
        s->depth = d + 1;
        return;
    case OPC_DUP_X2:
        if (!(d > 2 && d < c))
            break;
        mark(&v[d - 1]), mark(&v[d - 2]), mark(&v[d - 3]);
        // With c on top, a b c becomes c a b c.
        v[d] = v[d - 1];
        v[d - 1] = v[d - 2];
        v[d - 2] = v[d - 3];
        v[d - 3] = v[d];
        s->depth = d + 1;
        return;
    case OPC_DUP2:
        if (!(d > 1 && d < c - 1))
            break;
        mark(&v[d - 1]), mark(&v[d - 2]);
        // The pair may be one long or two one-slot values; the two_slot flags travel with the
        // copied entries, so both cases need the same moves.
        v[d] = v[d - 2];
        v[d + 1] = v[d - 1];
        s->depth = d + 2;
        return;
    case OPC_DUP2_X1:
        if (!(d > 2 && d < c - 1))
            break;
        mark(&v[d - 1]), mark(&v[d - 2]), mark(&v[d - 3]);
        // With b c as the top pair, a b c becomes b c a b c. The new top pair is written first and
        // then serves as the source for the bottom one.
        v[d + 1] = v[d - 1];
        v[d] = v[d - 2];
        v[d - 1] = v[d - 3];
        v[d - 2] = v[d + 1];
        v[d - 3] = v[d];
        s->depth = d + 2;
        return;
    case OPC_DUP2_X2:
        if (!(d > 3 && d < c - 1))
            break;
        mark(&v[d - 1]), mark(&v[d - 2]), mark(&v[d - 3]), mark(&v[d - 4]);
        // With c d as the top pair, a b c d becomes c d a b c d.
        v[d + 1] = v[d - 1];
        v[d] = v[d - 2];
        v[d - 1] = v[d - 3];
        v[d - 2] = v[d - 4];
        v[d - 3] = v[d + 1];
        v[d - 4] = v[d];
        s->depth = d + 2;
        return;
    case OPC_SWAP: {
        if (!(d > 1))
            break;
        mark(&v[d - 1]), mark(&v[d - 2]);
        // The temporary avoids the need for a free slot, so a swap also works on a full stack.
        typeflow_stack_entry t = v[d - 1];
        v[d - 1] = v[d - 2];
        v[d - 2] = t;
        return;
    }
    default: break;
    }
    // Reached only when a check failed or the opcode is no shuffle; the layout is then unknown.
    s->depth = 0;
}

// Other element kinds fall back to TFC_INT, which claims nothing narrower.
u4 array_element_class(const quadruple* q)
{
    switch (quad_kind_nibble(q)) {
    case 3: return TFC_BYTE;
    case 4: return TFC_SHORT;
    case 5: return TFC_CHAR;
    case 6: return TFC_UBYTE;
    default: return TFC_INT;
    }
}

} // namespace

// The number -1 says that the entry names no local or constant; the range follows from the class
// alone.
void tf_push_class(typeflow_stack* s, s4 kind, u4 position, u4 cls)
{
    tf_push(s, kind, -1, position, cls, tf_class_range(cls));
}

// Takes the first character of a JVM type descriptor. Types without a narrow class, references
// included, also come out as TFC_INT.
u4 tf_class_of_type(char t)
{
    switch (t) {
    case 'B': return TFC_BYTE;
    case 'C': return TFC_CHAR;
    case 'S': return TFC_SHORT;
    case 'Z': return TFC_BOOL;
    default: return TFC_INT;
    }
}

u4 tf_member_class(const quadruple* q)
{
    // Unresolved (or otherwise marked) references tell nothing.
    if (q->subcode & QS_RUNTIME_RESOLVED)
        return TFC_INT;
    // A call keeps its methodblock in value, while a field access keeps its fieldblock in aux.
    if (q->opcode == OPC_ICALL) {
        const methodblock* mb = reinterpret_cast<const methodblock*>(q->value);
        if (mb == nullptr || mb->signature == nullptr)
            return TFC_INT;
        // The return type follows the closing parenthesis: "(II)B" gives 'B' and so TFC_BYTE.
        const char* close = strchr(mb->signature, ')');
        return close != nullptr ? tf_class_of_type(close[1]) : TFC_INT;
    }
    const fieldblock* fb = reinterpret_cast<const fieldblock*>(q->aux);
    if (fb == nullptr || fb->signature == nullptr)
        return TFC_INT;
    return tf_class_of_type(fb->signature[0]);
}

tf_range tf_entry_range(const typeflow_stack_entry& e)
{
    // A constant's number is its value, so the range is that single point.
    if (e.kind == TFK_CONST)
        return {e.number, e.number};
    u4 cls = e.cls & TFC_MASK;
    // For these classes the range depends on the class alone, and the entry's own min and max are
    // ignored.
    if (cls >= TFC_CHAR && cls <= 12)
        return tf_class_range(cls);
    switch (cls) {
    // Only one bound is used here: an entry with min 3 gives 3 up to TF_MAX, whatever its max
    // says.
    case TFC_LOCAL_MAX: return {e.min, TF_MAX};
    case TFC_LOCAL_MIN: return {TF_MIN, e.max};
    case TFC_LOCAL_PLUS: return TF_FULL_RANGE;
    default: return {e.min, e.max};
    }
}

// Pops what the quadruple consumes, then pushes its result tagged with `position`. Where the
// popped entry is not needed, a failed pop is ignored: it has emptied the stack, and the result is
// pushed onto the empty one.
void tf_generic_effect(typeflow_stack* s, const quadruple* q, u4 position)
{
    typeflow_stack_entry v;
    u1 op = q->opcode;
    switch (op) {
    case OPC_OTHER:
        if (quad_kind_nibble(q) == OTHER_RETURN_VOID || quad_kind_nibble(q) == OTHER_RET)
            tf_stack_reset(s);
        return;
    case OPC_ILOAD: case OPC_FLOAD: case OPC_ALOAD:
        // q->op is the local's number; tf_forget_local later finds the entry by it.
        tf_push(s, TFK_LOCAL, q->op, position, TFC_NONE, TF_FULL_RANGE);
        return;
    case OPC_ICONST:
        tf_push(s, TFK_CONST, static_cast<s4>(q->value), position, TFC_NONE,
                {static_cast<s4>(q->value), static_cast<s4>(q->value)});
        return;
    case OPC_IALOAD:
        tf_drop(s, 2);
        tf_push_class(s, TFK_COMPUTED, position, array_element_class(q));
        return;
    case OPC_LALOAD: case OPC_DALOAD:
        tf_drop(s, 2);
        tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
        return;
    case OPC_FALOAD: case OPC_AALOAD:
        tf_drop(s, 2);
        tf_push_class(s, TFK_COMPUTED, position, TFC_NONE);
        return;
    case OPC_IASTORE: case OPC_FASTORE: case OPC_AASTORE: tf_drop(s, 3); return;
    case OPC_LASTORE: case OPC_DASTORE:
        // The value lies above the index and the array reference, so its two slots go first.
        tf_pop2(s, &v);
        tf_drop(s, 2);
        return;
    case OPC_LLOAD: case OPC_DLOAD: case OPC_DCONST: case OPC_LGETSTATIC: case OPC_DGETSTATIC:
        tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
        return;
    case OPC_LSTORE: case OPC_DSTORE: case OPC_LPUTSTATIC: case OPC_DPUTSTATIC: case OPC_POP2:
        tf_pop2(s, &v);
        return;
    case OPC_LCONST: {
        // A long known to fit in an int keeps its value as a range.
        if (!(q->subcode & QS_LCONST_INT)) {
            tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
            return;
        }
        s4 c = static_cast<s4>(q->value);
        // The value word is 0 for the long 0 and -1 for the long 1, so -1 yields the range {1, 1}.
        // Otherwise it is the address of the constant.
        if (c == 0 || c == -1) {
            s4 v01 = c == 0 ? 0 : 1;
            tf_push2(s, TFK_CONST, v01, position, TFC_LONG_INT, {v01, v01});
        } else {
            s4 low;
            // The constant fits in an int, so its low four bytes, which come first on IA-32, hold
            // the whole value.
            memcpy(&low, reinterpret_cast<const void*>(q->value), 4);
            tf_push2(s, TFK_LONG_CONST, -1, position, TFC_LONG_INT, {low, low});
        }
        return;
    }
    case OPC_LOP2: {
        typeflow_stack_entry y;
        // The right operand is on top and comes off first. Both results are kept because y and v
        // may be read only after successful pops.
        bool have_y = tf_pop2(s, &y);
        bool have_x = tf_pop2(s, &v);
        // x & c with c a non-negative int-sized constant lies in [0, c].
        if (q->op == QOP_AND && have_x && have_y) {
            // Either operand may be the mask. For x & 255 the result gets {0, 255} even when x is
            // negative, since the upper bits are cleared; a later OPC_L2I keeps that range.
            const typeflow_stack_entry* c = (y.cls & TFC_LONG_INT) && y.min == y.max && y.min >= 0 ? &y
                                            : (v.cls & TFC_LONG_INT) && v.min == v.max && v.min >= 0 ? &v : nullptr;
            if (c != nullptr) {
                tf_push2(s, TFK_COMPUTED, -1, position, TFC_LONG_INT, {0, c->min});
                return;
            }
        }
        tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
        return;
    }
    case OPC_DOP2:
        tf_pop2(s, &v);
        tf_pop2(s, &v);
        tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
        return;
    case OPC_LSHIFT:
        // The shift count is an int, one slot above the two-slot long.
        tf_pop(s, &v);
        tf_pop2(s, &v);
        tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
        return;
    case OPC_LOP1: case OPC_DOP1: case OPC_L2D: case OPC_D2L:
        tf_pop2(s, &v);
        tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
        return;
    case OPC_LCMP:
        tf_pop2(s, &v);
        tf_pop2(s, &v);
        tf_push(s, TFK_COMPUTED, -1, position, TFC_RANGE, {-1, 1});
        return;
    case OPC_FCMP: case OPC_DCMP:
        if (op == OPC_FCMP)
            tf_drop(s, 2);
        else
            tf_pop2(s, &v), tf_pop2(s, &v);
        tf_push(s, TFK_COMPUTED, -1, position, TFC_RANGE, {-1, 1});
        return;
    case OPC_FCONST: case OPC_FGETSTATIC: case OPC_NEW: case OPC_AGETSTATIC: case OPC_LDC: case OPC_ACONST:
        tf_push_class(s, TFK_COMPUTED, position, TFC_NONE);
        return;
    case OPC_FSTORE: case OPC_ASTORE: case OPC_IFNULL: case OPC_MONITOR: case OPC_IPUTSTATIC:
    case OPC_FPUTSTATIC: case OPC_APUTSTATIC: case OPC_POP: case OPC_SWITCH:
        tf_pop(s, &v);
        return;
    case OPC_FOP2:
        tf_drop(s, 2);
        tf_push_class(s, TFK_COMPUTED, position, TFC_NONE);
        return;
    case OPC_FOP1: case OPC_CHECKCAST: case OPC_FGETFIELD: case OPC_AGETFIELD: case OPC_I2F: case OPC_NEWARRAY:
    case OPC_ANEWARRAY:
        tf_pop(s, &v);
        tf_push_class(s, TFK_COMPUTED, position, TFC_NONE);
        return;
    case OPC_L2I: case OPC_D2I:
        // Preset because a failed tf_pop2 leaves v unwritten; the class test below then sees no
        // TFC_LONG_INT and takes the plain int path.
        v.cls = 0;
        tf_pop2(s, &v);
        // Narrowing loses nothing when the long is known to fit in an int, so its range survives.
        if (op == OPC_L2I && (v.cls & TFC_LONG_INT))
            tf_push(s, TFK_COMPUTED, -1, position, TFC_RANGE, {v.min, v.max});
        else
            tf_push_class(s, TFK_COMPUTED, position, TFC_INT);
        return;
    case OPC_L2F: case OPC_D2F:
        tf_pop2(s, &v);
        tf_push_class(s, TFK_COMPUTED, position, TFC_NONE);
        return;
    case OPC_IFACMP: tf_drop(s, 2); return;
    case OPC_INSTANCEOF:
        tf_pop(s, &v);
        tf_push_class(s, TFK_COMPUTED, position, TFC_BOOL);
        return;
    case OPC_ICALL:
        // The low byte of count is the number of slots to drop, so the arguments need no
        // inspection one by one.
        tf_drop(s, q->count & 0xFF);
        tf_push_class(s, TFK_FIELD, position, tf_member_class(q));
        return;
    case OPC_LCALL: case OPC_DCALL:
        tf_drop(s, q->count & 0xFF);
        tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
        return;
    case OPC_FCALL: case OPC_ACALL:
        tf_drop(s, q->count & 0xFF);
        tf_push_class(s, TFK_COMPUTED, position, TFC_NONE);
        return;
    case OPC_VCALL: tf_drop(s, q->count & 0xFF); return;
    case OPC_IGETFIELD:
        tf_pop(s, &v);
        tf_push_class(s, TFK_FIELD, position, tf_member_class(q));
        return;
    case OPC_LGETFIELD: case OPC_DGETFIELD: case OPC_I2D: case OPC_F2L: case OPC_F2D:
        tf_pop(s, &v);
        tf_push2(s, TFK_COMPUTED, -1, position, TFC_NONE, TF_FULL_RANGE);
        return;
    case OPC_IPUTFIELD: case OPC_FPUTFIELD: case OPC_APUTFIELD: tf_drop(s, 2); return;
    case OPC_LPUTFIELD: case OPC_DPUTFIELD:
        tf_pop2(s, &v);
        tf_pop(s, &v);
        return;
    case OPC_IGETSTATIC: tf_push_class(s, TFK_STATIC, position, tf_member_class(q)); return;
    case OPC_MULTIANEWARRAY:
        tf_drop(s, q->count);
        tf_push_class(s, TFK_COMPUTED, position, TFC_NONE);
        return;
    case OPC_ARRAYLENGTH:
        tf_pop(s, &v);
        // An array length is never negative.
        tf_push(s, TFK_COMPUTED, -1, position, TFC_RANGE, {0, TF_MAX});
        return;
    case OPC_F2I:
        tf_pop(s, &v);
        tf_push_class(s, TFK_COMPUTED, position, TFC_INT);
        return;
    case OPC_I2L:
        if (tf_pop(s, &v)) {
            tf_range r = tf_entry_range(v);
            // Widening keeps the value, so the int's range holds for the long.
            tf_push2(s, TFK_COMPUTED, -1, position, TFC_LONG_INT, r);
        } else {
            // Even with the source unknown, the long came from an int, so it still earns
            // TFC_LONG_INT.
            tf_push2(s, TFK_COMPUTED, -1, position, TFC_LONG_INT, TF_FULL_RANGE);
        }
        return;
    case OPC_DUP: case OPC_DUP2: case OPC_DUP_X1: case OPC_DUP2_X1: case OPC_DUP_X2: case OPC_DUP2_X2:
    case OPC_SWAP:
        shuffle(s, op);
        return;
    case OPC_NULLCHECK_MARK: tf_drop(s, q->op); return;
    // An opcode without a case of its own loses the whole simulated stack, so a new one needs a
    // case if entries are to survive it.
    default:
        // Returns, throws, jumps, subroutines and anything later stages make.
        tf_stack_reset(s);
        return;
    }
}

// Tells whether the stack left by `prev` also describes the entry of `block`. Only `prev` is
// range-checked; `block` must be a valid index.
bool tf_stack_carries(method_compile_context* m, u4 prev, u4 block)
{
    if (prev >= m->bb_count)
        return false;
    const bbattr* p = m->bb_table[prev];
    const bbattr* b = m->bb_table[block];
    // With a second predecessor, another path could arrive with different entries.
    if (b->pred_count != 1)
        return false;
    // Only the first two successors are looked at, so a block reached through a later one, such as
    // a further switch target, starts with nothing carried over.
    return (p->succ_count > 0 && p->succ[0] == block) || (p->succ_count > 1 && p->succ[1] == block);
}

