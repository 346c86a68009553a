// Specialisation by `this`: a method whose recursive calls, or whose calls
// in a loop, are dispatched on its own, never-reassigned `this` keeps two
// bodies.  The specialised body runs for receivers whose method at the
// method's table slot is the method itself; there a call of the method on
// `this` can only reach the method, so the recursion transformations
// (mi_recur.cpp) bind it.  When the expansion put the body of another call
// on `this` in without its guard (the callee is the class's own method at
// the call's slot), the specialised body runs only for receivers of exactly
// the method's class.  The general body, a copy of the method as the front
// end made it, runs for every other receiver (a subclass that overrides the
// method or one of its callees) and is rare.
//
// `mi2_driver` calls the preparation before the inline expansions: it takes
// a deep copy of the blocks and their quadruples (work memory) into the
// fresh compile context that the driver keeps in its frame.  After the
// recursion transformations the execution puts a test block T behind block
// 0 and appends the copy behind T:
//
//   0 -> T:  class-hierarchy guard on the method     -> specialised body
//            (patched when a loaded class overrides      (block 1 ...)
//            it), or: aload 0, compare of this's
//            method-table entry at the slot with the  -> general copy (rare)
//            method, or (calls on `this` unguarded):
//            aload 0, compare of this's method table
//            with the class's
//
// The guard is used when no loaded class overrides the method; a receiver
// of a class loaded before the patch inherits the method, so the bodies it
// is running stay right.  The copy's blocks are numbered from T's number
// (its block i is T + i) and its exits lead to the exit block.
//
// A compilation for an interpreter transfer specialises only when the frame
// being handed over has a receiver that the specialised body would take
// (its class is the method's, or, for a body that binds only the recursive
// calls, its method at the slot is the method).  The frame nevertheless
// goes on in the general copy: the copy's transfer entry replaces the
// body's in block 0's list and in the transfer record, and the body's
// entry block is dropped.  The compiled code keeps that entry for every
// later hand-over of the method, whatever the receiver of the interpreter
// frame then is, so only the general copy is right there; the specialised
// body is reached only through the method's entry and its test.
//
// Refused (the method stays as it is, its dispatched recursive calls stay
// calls): a method with handlers or subroutines (block 0 lists nothing but
// the first block and a transfer entry, and no block lies in a try region),
// a method whose loop table is already built, and a transfer compilation
// whose frame's receiver does not fit or whose transfer record does not
// name an entry block in block 0's list.
#include <string.h>

#include "dataflow/dataflow.h"
#include "base/base.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "inline/inline.h"

namespace {

constexpr u2 GUARD_FAST_FIRST = 1;              // guard form: successor 0 is the fast path
constexpr u4 GUARD_METHODBLOCK = 1;             // OPC_IFNULL kind: method-table entry compare
constexpr u4 GUARD_METHODTABLE = 2;             // OPC_IFNULL kind: method-table (class) compare
constexpr u4 T_QUADS = 2;

void* zalloc(method_compile_context* m, u4 bytes)
{
    void* p = jit_wmem_alloc(m->pool1, bytes);
    memset(p, 0, bytes);
    return p;
}

// A copy that the expansions cannot reach: its own record, successor array
// (the exit block's list of returning blocks in full) and quadruples.
bbattr* deep_copy_block(method_compile_context* m, const bbattr* src, bool terminal)
{
    auto* b = static_cast<bbattr*>(jit_wmem_alloc(m->pool1, sizeof(bbattr)));
    memcpy(b, src, sizeof *b);
    u4 links = terminal ? src->pred_count : src->succ_count;
    b->succ = static_cast<u4*>(zalloc(m, (links + 1) * 4));
    if (links > 0)
        memcpy(b->succ, src->succ, links * 4);
    b->catbl = static_cast<quadruple**>(zalloc(m, (src->quad_count + 1) * sizeof(quadruple*)));
    catbl_ncopy_with_allocation(b->catbl, src->catbl, src->quad_count, m);
    return b;
}

quadruple* new_quad(method_compile_context* m, u1 opcode)
{
    quadruple* q = take_free_quadruple(m);
    quad_clear_fresh(q, 0);
    q->opcode = opcode;
    q->target = 0xFFFFFFFFu;
    return q;
}

// T's test: falls through to the specialised body while `this`'s method is
// the method (or, when the body holds calls on `this` bound to the class's
// own methods, while `this`'s class is the method's class), branches to
// `general` otherwise.  Returns the count.
u4 fill_test(method_compile_context* m, quadruple** q, u4 general, bool cha, bool by_class)
{
    methodblock* mb = m->mb;
    if (cha) {
        quadruple* g = new_quad(m, OPC_CHA_GUARD);
        g->op = GUARD_FAST_FIRST;
        g->value = reinterpret_cast<u4>(mb);
        g->target = general;
        q[0] = g;
        return 1;
    }
    // The stack pass lowers the compare into the method-table load, the load
    // of the entry at the slot and the compare; `this` is never null.
    quadruple* receiver = new_quad(m, OPC_ALOAD);
    receiver->op = 0;
    quadruple* g = new_quad(m, OPC_IFNULL);
    g->op = QCC_NE;
    g->target = general;
    if (by_class) {
        // A class's method table is its own: comparing `this`'s with the
        // class's tests the exact class.
        quad_set_kind_nibble(g, GUARD_METHODTABLE);
        g->second = reinterpret_cast<u4>(mb->clazz->methodtable);
    } else {
        quad_set_kind_nibble(g, GUARD_METHODBLOCK);
        g->second = reinterpret_cast<u4>(mb);
        g->src2.value = static_cast<u2>(mb->slot);
    }
    q[0] = receiver;
    q[1] = g;
    return 2;
}

// The transfer entry block of a transfer compilation when block 0 lists it
// last (after the first block), 0 otherwise.
u4 listed_transfer_entry(const method_compile_context* m)
{
    const bbattr* entry = m->bb_table[0];
    u4 x = m->frontend_words[TR_ENTRY];
    if (entry->succ_count != 2 || x == 0 || x + 1 >= m->bb_count || entry->succ[1] != x)
        return 0;
    const bbattr* b = m->bb_table[x];
    u4 resume = m->frontend_words[TR_RESUME];
    if (b->succ_count != 1 || b->succ[0] != resume || resume == 0 || resume + 1 >= m->bb_count)
        return 0;
    return x;
}

// The receiver of the interpreter frame being handed over would run the
// specialised body: with calls on `this` inlined unguarded its class must be
// the method's own, otherwise its method at the method's slot must be the
// method.  The frame is the thread's current one (the interpreter asks for
// the compile from inside it); the collector does not move objects.
bool transfer_receiver_fits(const inlining_context* ic)
{
    const methodblock* mb = ic->m->mb;
    EE* ee = vm.EE != nullptr ? vm.EE() : nullptr;
    const JavaFrame* f = ee != nullptr ? ee->current_frame : nullptr;
    if (f == nullptr || f->method != mb || f->locals == nullptr)
        return false;
    const auto* receiver = reinterpret_cast<const JHandle*>(f->locals[0]);
    const classblock* cb = mb->clazz;
    if (receiver == nullptr || cb == nullptr || cb->methodtable == nullptr)
        return false;
    const auto* mt = reinterpret_cast<const method_table*>(receiver->word0);
    if (ic->root.flags & MIS_GUARDED_NONREC)
        return mt == cb->methodtable;
    return mt != nullptr && mt->classdescriptor != nullptr && mb->slot < mt->classdescriptor->methodtable_size
           && mt->methods[mb->slot] == mb;
}

// The transfer resumes in the general copy (numbered from T): the copy's
// transfer entry takes the body's place last in block 0's list and in the
// transfer record, with the copy's blocks holding the transfer pc and the
// resume point; the body's entry block is dropped and the body's blocks lose
// their transfer marks.  `saved` is the record as it was when the copy was
// taken.  The resume block is entered with the interpreter's locals as well
// as from T, so the copy propagation starts it knowing nothing.
void resume_transfer_in_copy(method_compile_context* m, const u4* saved, u4 t_id)
{
    bbattr* entry = m->bb_table[0];
    u4 x = saved[TR_ENTRY];
    bbattr* old_x = m->bb_table[x];
    m->bb_table[old_x->succ[0]]->pred_count--;
    old_x->pred_count = 0;
    old_x->flags |= BB_DEAD;
    entry->succ[entry->succ_count - 1] = t_id + x;
    for (u4 i = 1; i < t_id; i++)
        m->bb_table[i]->flags2 &= ~(BB2_TRANSFER_POINT | BB2_TRANSFER_PC);
    u4* tr = m->frontend_words;
    tr[TR_ENTRY] = t_id + x;
    tr[TR_ENTRY2] = t_id + x;
    tr[TR_PC_BLOCK] = t_id + saved[TR_PC_BLOCK];
    tr[TR_RESUME] = t_id + saved[TR_RESUME];
    tr[TR_CLEARED] = 0;
    bbattr* resume = m->bb_table[tr[TR_RESUME]];
    resume->flags2 |= BB2_TRANSFER_POINT | BB2_NO_FACTS;
    m->bb_table[tr[TR_PC_BLOCK]]->flags2 |= BB2_TRANSFER_PC;
    tr[TR_TRY] = static_cast<u4>(resume->try_region);
}

// Some dispatched recursive call on `this` was bound in the specialised body.
bool bound_a_dispatched_call(const inlining_context* ic)
{
    for (const mi_call_site* s = ic->root.call_sites; s != nullptr; s = s->next)
        if ((s->flags & MCS_DISPATCH_RUNTIME) && (s->flags & MCS_SELF_RECURSIVE) && (s->flags & MCS_EXPANDED))
            return true;
    return false;
}

} // namespace

int prepare_method_specialization_by_this(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    method_compile_context* c = ic->m2;
    if (c == nullptr || m->loop_count != 0 || m->bb_count < 3)
        return 1;
    if (m->mb->nlocals < 1 || (m->mb->access & ACC_STATIC))
        return 1;
    bool transfer = (m->state_flags & MCC_MMI2JIT) != 0;
    if (transfer && (listed_transfer_entry(m) == 0 || !transfer_receiver_fits(ic))) {
        jit_hist_printf("Not specialized [%s][%s] %s: %s\n", m->mb->clazz->name, m->mb->name, m->mb->signature,
                        listed_transfer_entry(m) == 0 ? "the transfer entry is not block 0's last successor"
                                                      : "the receiver being handed over would not run the body");
        return 1;
    }
    const bbattr* entry = m->bb_table[0];
    if (entry->succ_count != (transfer ? 2u : 1u))
        return 1;
    for (u4 i = 1; i + 1 < m->bb_count; i++) {
        const bbattr* b = m->bb_table[i];
        if (b->try_region >= 0 || (b->flags & (BB_HANDLER | BB_SUBROUTINE | BB_IN_TRY)))
            return 1;
    }
    memset(c, 0, sizeof *c);
    c->root = m->root;
    c->state_flags = m->state_flags;
    c->pool1 = m->pool1;
    c->pool2 = m->pool2;
    c->pool3 = m->pool3;
    c->mb = m->mb;
    c->max_stack = m->max_stack;
    c->local_count = m->local_count;
    c->total_quad_count = m->total_quad_count;
    c->bb_count = m->bb_count;
    c->bb_capacity = m->bb_count;
    memcpy(c->frontend_words, m->frontend_words, sizeof c->frontend_words);
    c->bb_table = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, m->bb_count * sizeof(bbattr*)));
    for (u4 i = 0; i < m->bb_count; i++)
        c->bb_table[i] = deep_copy_block(m, m->bb_table[i], i + 1 == m->bb_count);
    return 0;
}

void execute_method_specialization_by_this(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    method_compile_context* c = ic->m2;
    // The receiver's class is compared only when a call on `this` went in
    // unguarded.
    if (!(ic->root.flags & MIS_THIS_BOUND))
        ic->root.flags &= ~MIS_GUARDED_NONREC;
    bool by_class = (ic->root.flags & MIS_GUARDED_NONREC) != 0;
    // Nothing in the body relies on the receiver's method: one body serves.
    if (c == nullptr || (!by_class && !bound_a_dispatched_call(ic)))
        return;
    methodblock* mb = m->mb;
    bool cha = !by_class && !(compile_option2_flag & OPT2_NCHA) && IsDirectBind(nullptr, mb) == mb;

    // T takes the exit block's number; the copy's block i becomes T + i, so
    // its exit block (number old_exit) lands on T + old_exit, the new exit.
    u4 old_exit = c->bb_count - 1;
    u4 t_id = m->bb_count - 1;
    u4 exit_id = t_id + old_exit;
    int moved = 0;
    table_expansion(m, exit_id + 1 - m->bb_count, 0, 0, 0, 0, 0, &moved);
    bbattr* terminal = m->bb_table[t_id];
    relink_terminal_link(m, terminal, exit_id);
    m->bb_count = exit_id + 1;

    bbattr* entry = m->bb_table[0];
    u4 first = entry->succ[0];
    const bbattr* like = m->bb_table[first];
    u4 general = t_id + c->bb_table[0]->succ[0];
    bbattr* T = allocate_a_bbattr(m, t_id, like->start_pc, 0, 2, T_QUADS);
    T->mb = mb;
    T->stack_word = like->stack_word;
    T->local_count = like->local_count;
    // Expected to fall through; the rare-path search does not follow a
    // compare's branch into the general copy (it does not follow a guard's).
    T->flags2 = BB2_FORWARD_BRANCH | (cha ? 0 : BB2_GUARD_SECOND_RARE);
    T->quad_count = fill_test(m, T->catbl, general, cha, by_class);
    T->succ[0] = first;
    T->succ[1] = general;
    m->bb_table[t_id] = T;
    entry->succ[0] = t_id;
    m->total_quad_count += T->quad_count;

    // The exit block lists the blocks that return (a throw at the end of
    // the body falls into it unlisted).
    const bbattr* old_terminal = c->bb_table[old_exit];
    u4 copied = 0;
    for (u4 i = 1; i < old_exit; i++) {
        bbattr* src = c->bb_table[i];
        bbattr* b = duplicate_a_bbattr_for_inlining(t_id + i, src, t_id, 0, 0, 0, T, nullptr, terminal, exit_id, m);
        b->try_region = src->try_region;
        b->stack_word = src->stack_word;
        b->local_count = src->local_count;
        b->invocation_count = src->invocation_count;
        b->word_104 = src->word_104;
        b->flags2 |= BB2_RARE;
        m->bb_table[t_id + i] = b;
        if (b->flags & BB_DEAD)
            continue;
        copied += b->quad_count;
        for (u4 k = 0; k < old_terminal->pred_count; k++)
            if (old_terminal->succ[k] == i) {
                append_terminal_link(m, terminal, b->id);
                break;
            }
    }
    m->total_quad_count += copied;
    if (m->state_flags & MCC_MMI2JIT)
        resume_transfer_in_copy(m, c->frontend_words, t_id);
    if (m->max_stack < c->max_stack)
        m->max_stack = c->max_stack;
    m->state_flags |= MCC_RARE_PATH_ORDER;
    jit_hist_printf("Specialized [%s][%s] %s by this behind a %s\n", mb->clazz->name, mb->name, mb->signature,
                    cha ? "class-hierarchy guard" : by_class ? "class compare" : "method compare");
}
