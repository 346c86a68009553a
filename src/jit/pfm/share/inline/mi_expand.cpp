// Inline expansion: splices the bodies of the call sites that the decision
// chose (decisions 1 to 4) into the caller's blocks, and builds the
// inlined-method frame table that lets the run time see the inlined methods
// as frames of their own.
//
// Runs from the bytecode-level pass driver (`mi2_driver`) after the front end
// made the root's quadruples; each chosen call ends its block (the decision
// made its return point a leader).  For one call in block B with
// continuation C:
//
//   B:  ...argument pushes, stores of the arguments into fresh locals
//       (last argument first), receiver reload + null check for an instance
//       call, class-initialisation barrier for a static callee of another
//       class                                     -> first body block
//   body blocks (the callee's quadruples; locals renumbered from the local
//       base L, returns become jumps to C carrying the value)
//
// A synchronized callee runs its body as a monitor region: the lock takes
// two fresh locals below the callee's (the monitor node {next node,
// object}), the region's entry follows the argument moves on the path into
// the body (at the end of B, of D behind a class-hierarchy guard, or in a
// block E of its own behind a guessed target; the receiver, or the callee's
// class for a static method, is the object, and a null receiver raises at
// its check before the entry), and the returns lead to a block X holding
// the region's exit, which falls through to C.  A fall-back call takes the
// monitor itself.  While the region runs its node is on the monitor list of
// the newest exception registration, so an exception that leaves the body
// releases the monitor as the interpreter releases a synchronized method's.
//
// A call dispatched at run time whose single target the class hierarchy
// shows is expanded behind a class-hierarchy guard (opcode 155); a call on
// the caller's own `this` (decisions 3 and 4) takes the same guard, and its
// receiver needs no null check:
//
//   B:  ...argument pushes, guard on the method   -> D, or F once patched
//   D:  stores of the arguments, receiver null check -> first body block
//   F:  the original call (rare)                   -> C
//
// The arguments are evaluated once, before the guard, so an argument that
// raises does so before the receiver's null check, as the call would.  When
// the call has arguments after its receiver and fewer than 16 quadruples
// follow the receiver's load, they are evaluated in each path instead (the
// guard needs no argument value):
//
//   B:  ...the receiver's load, guard on the method  -> D, or F once patched
//   D:  the argument quadruples, stores of the arguments, receiver null
//       check                                     -> first body block
//   F:  copies of the argument quadruples, the original call (rare) -> C
//
// so that no argument value lives across the guard.  An
// interface call guards on the interface method (one implementor) and, when
// the implementor may still be overridden, on the implementor in a second
// block T with its own fall-back F2.
//
// A virtual call whose target is only a guess (the method has overriders)
// is guarded by the receiver's method instead:
//
//   B:  ...argument pushes, stores of the arguments, receiver null check,
//       compare of the receiver's method-table entry at the call's slot
//       with the guess                           -> body, or F when it differs
//   F:  the arguments reloaded from their locals, the original call (rare)
//
// The stack pass lowers the compare (an OPC_IFNULL of kind 1) into the
// method-table and method-block loads and OPC_METHODBLOCKCHECK.  A null
// receiver raises at the check, after its arguments were evaluated.
//
// A call inside a try range is expanded as any other.  Every block made
// for it (body, guards, fall-backs, region exit) takes the call block's try
// region and its in-try mark, so the dataflow passes treat a raise in the
// body as one that may reach the handlers, the catch-frame directory finds
// the handlers that cover the call (the innermost entry's, then those that
// enclose it), and the frame's try-region word, which is written only where
// the region changes, holds the call's region while the body runs.  A
// synchronized callee's node is still listed when the raise is caught in
// this frame: the filter releases it before the handler runs, once.
//
// Blocks are appended at the end of the block table, the exit block moving
// behind them each time.  Nested sites are expanded right after their
// enclosing body was made, while their locations are still those of this
// copy.  Every expanded body gets an entry in the frame table ({method,
// enclosing entry}) and its quadruples carry the entry's index, which the
// code generator records for every call and faulting instruction.
#include <string.h>

#include "dataflow/dataflow.h"
#include "dataflow/df_records.h"
#include "base/base.h"
#include "frontend/fe_external.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "frontend/stackpass.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"
#include "loop/loop.h"

namespace {

constexpr u4 TARGET_METHOD = 0x100, TARGET_MISINFO = 0x200;
constexpr u4 DISPATCH_VIRTUAL = 0x300000;
constexpr u4 DISPATCH_INTERFACE = 0x700000;
constexpr u4 GUARD_BLOCKS = 4;                  // fast entry, second test, a fall-back call for each
constexpr u2 GUARD_FAST_FIRST = 1;              // guard form: successor 0 is the fast path
constexpr u4 GUARD_INTERFACE = 5;               // guard kind: an interface method's record
constexpr s4 MAX_NESTING = 11;
constexpr u4 BUDGET_QUADS = 4096, BUDGET_BLOCKS = 1024, BUDGET_STACK = 128, BUDGET_LOCALS = 129;

misinfo* callee_record(const mi_call_site* s)
{
    return (s->flags & MCS_TARGET_MASK) == TARGET_MISINFO ? static_cast<misinfo*>(s->target) : nullptr;
}

// A call dispatched at run time, bound to its single target while the class
// hierarchy keeps it single.
bool dispatched(const mi_call_site* s) { return (s->flags & MCS_DISPATCH_RUNTIME) != 0; }
bool interface_call(const mi_call_site* s) { return (s->flags & MCS_DISPATCH_MASK) == DISPATCH_INTERFACE; }

bool synchronized_callee(const misinfo* c) { return (c->mb->access & ACC_SYNCHRONIZED) != 0; }

bool chosen(const mi_call_site* s)
{
    u4 d = (s->flags & MCS_DECISION_MASK) >> MCS_DECISION_SHIFT;
    return d >= 1 && d <= 4 && s->params != nullptr && callee_record(s) != nullptr
           && (s->flags & (MCS_CANDIDATE | MCS_ANALYSE)) == (MCS_CANDIDATE | MCS_ANALYSE);
}

quadruple* new_quadruple(method_compile_context* m)
{
    quadruple* q = take_free_quadruple(m);
    memset(q, 0, sizeof *q);
    q->target = 0xFFFFFFFFu;
    return q;
}

// Operand form of a monitor region's entry and exit: the object is a local
// (form 1) or a constant (form 2, the class of a static method).
constexpr u4 SYNC_OBJECT_LOCAL = 1, SYNC_OBJECT_CONSTANT = 2;

// A region entry or exit on the node in locals `lock`, `lock + 1`; the
// object is local `object` or, for a static callee, its class.
quadruple* new_sync_quadruple(method_compile_context* m, u1 opcode, u4 region, u2 lock, const methodblock* callee,
                              u2 object, u4 pc, int frame)
{
    quadruple* q = new_quadruple(m);
    q->opcode = opcode;
    q->op = static_cast<u2>(region);
    q->count = lock;
    if (callee->access & ACC_STATIC) {
        quad_set_kind_nibble(q, SYNC_OBJECT_CONSTANT);
        q->target = reinterpret_cast<u4>(callee->clazz);
    } else {
        quad_set_kind_nibble(q, SYNC_OBJECT_LOCAL);
        q->target = object;
    }
    q->src2.value = pc;
    if (frame > 0)
        q->body = static_cast<u2>(frame);
    return q;
}

// Store and load opcodes by parameter type (reference, int, float, long, double).
constexpr u1 argument_move_opcode[8] = {OPC_ASTORE, OPC_ISTORE, OPC_FSTORE, OPC_LSTORE, OPC_DSTORE, 0, 0, 0};
constexpr u1 argument_load_opcode[8] = {OPC_ALOAD, OPC_ILOAD, OPC_FLOAD, OPC_LLOAD, OPC_DLOAD, 0, 0, 0};

// Kind nibble of the OPC_IFNULL that the stack pass lowers into a
// method-block compare (null check, method-table load, load of the entry at
// the call's slot, compare with the expected method block).
constexpr u4 GUARD_METHODBLOCK = 1;
// Kind of the OPC_IFNULL that the stack pass lowers into a compare of the
// receiver's method table with a class's (its exact class).
constexpr u4 GUARD_METHODTABLE = 2;

// Chain of methods being expanded, to refuse a cycle.
struct expansion_chain {
    const expansion_chain* up;
    const methodblock* mb;
};

bool in_chain(const expansion_chain* c, const methodblock* mb)
{
    for (; c != nullptr; c = c->up)
        if (c->mb == mb)
            return true;
    return false;
}

// Sizes: blocks, exit-list entries and frames the expansion below `sites`
// will add.
void size_expansion(mi_call_site* sites, const expansion_chain* chain, s4 depth, u4* blocks, u4* exits, u4* frames)
{
    if (depth > MAX_NESTING)
        return;
    for (mi_call_site* s = sites; s != nullptr; s = s->next) {
        if (mi_bind_without_body(s) && (s->flags & MCS_DECISION_MASK) != 0) {
            *blocks += GUARD_BLOCKS;
            continue;
        }
        if (!chosen(s))
            continue;
        misinfo* c = callee_record(s);
        if (in_chain(chain, c->mb))
            continue;
        *blocks += c->block_count + 1 + (dispatched(s) ? GUARD_BLOCKS : 0) + (synchronized_callee(c) ? 1 : 0);
        *exits += c->return_count + 1;
        *frames += 1;
        expansion_chain link{chain, c->mb};
        size_expansion(c->call_sites, &link, depth + 1, blocks, exits, frames);
    }
}

u2 root_local_base(const method_compile_context* m)
{
    u2 n = m->mb->nlocals;
    return m->local_count > n ? m->local_count : n;
}

bool budgets_passed(const method_compile_context* m)
{
    return m->total_quad_count > BUDGET_QUADS || m->bb_count > BUDGET_BLOCKS || m->max_stack > BUDGET_STACK
           || m->local_count >= BUDGET_LOCALS;
}

// Frame-table accessors: the compile context keeps the table, its entry
// count and the next free index in its three inlining-expansion words.
u4* frame_table(method_compile_context* m) { return reinterpret_cast<u4*>(m->inliner_words[0]); }

// Words per frame-table entry (the run time reads it as an inlined_frame).
constexpr u4 FRAME_WORDS = 3;

// A conversion table that gives every parameter word a fresh local of its
// own at base + word (the callee's other locals follow them).
void use_fresh_locals(method_compile_context* m, call_site_param_record* p)
{
    u4 words = p->word_count;
    if (p->conv == nullptr) {
        p->word_flags = static_cast<u1*>(jit_wmem_alloc(m->pool1, words + 1));
        p->conv = static_cast<s4*>(jit_wmem_alloc(m->pool1, (words + 1) * sizeof(s4)));
    }
    for (u4 i = 0; i <= words; i++) {
        p->word_flags[i] = i < words ? CONV_FRESH : 0;
        p->conv[i] = -1;
    }
}

} // namespace

u4 gen_bytecode_for_method_arglist_core(method_compile_context* m, mi_call_site* site, quadruple** dst, u2 base,
                                        int receiver_check, int use_table, methodblock* clinit, int frame_index)
{
    const call_site_param_record* p = site->params;
    bool table = use_table && p->conv != nullptr;
    u4 k = 0;
    u4 word = p->word_count;
    for (u4 i = p->param_count; i-- > 0;) {
        word -= p->param_words[i];
        quadruple* q = new_quadruple(m);
        q->src2.value = site->pc;
        dst[k++] = q;
        if (table && p->word_flags[word] != CONV_FRESH) {
            // The body reads the caller's local or the constant itself.
            q->opcode = p->param_words[i] == 2 ? OPC_POP2 : OPC_POP;
            continue;
        }
        q->opcode = argument_move_opcode[p->types[i] & PT_TYPE_MASK & 7];
        q->op = static_cast<u2>(table ? static_cast<s4>(base + word) + p->conv[word] + 1 : base + word);
    }
    quadruple* last = nullptr;
    bool instance = (site->flags & MCS_DISPATCH_MASK) != 0 && p->param_count > 0;
    // The caller's own `this`, never reassigned, needs no check.
    if (instance && receiver_check && !(p->types[0] & PT_THIS)) {
        quadruple* load = new_quadruple(m);
        load->opcode = OPC_ALOAD;
        load->op = base;
        if (table && p->word_flags[0] == CONV_LOCAL)
            load->op = static_cast<u2>(p->conv[0]);
        else if (table)
            load->op = static_cast<u2>(base + p->conv[0] + 1);
        load->src2.value = site->pc;
        dst[k++] = load;
        quadruple* check = new_quadruple(m);
        check->opcode = OPC_NULLCHECK_MARK;
        check->op = 1;
        quad_set_kind_nibble(check, 1);
        check->src2.value = site->pc;
        dst[k++] = check;
        last = check;
    }
    if (!instance && clinit != nullptr) {
        quadruple* barrier = new_quadruple(m);
        barrier->opcode = OPC_OTHER;
        quad_set_kind_nibble(barrier, OTHER_CLINIT);
        u4 at = reinterpret_cast<u4>(clinit);     // its first word is the class
        barrier->op = static_cast<u2>(at & 0xFFFF);
        barrier->count = static_cast<u2>(at >> 16);
        barrier->src2.value = site->pc;
        dst[k++] = barrier;
        last = barrier;
    }
    if (last != nullptr && frame_index > 0)
        last->body = static_cast<u2>(frame_index);
    if (k == 0) {
        quadruple* q = new_quadruple(m);
        q->opcode = OPC_OTHER;
        quad_set_kind_nibble(q, OTHER_NOP);
        dst[k++] = q;
    }
    return k;
}

// A new frame-table entry {callee, enclosing entry, call's bytecode index in
// the enclosing method} (inlined_frame, FRAME_WORDS words); its index.
int assign_inlined_frame(method_compile_context* m, methodblock* mb, int enclosing, u4 call_pc)
{
    u4* table = frame_table(m);
    u4 next = m->inliner_words[2];
    if (table == nullptr || next >= m->inliner_words[1])
        return 0;
    table[FRAME_WORDS * next] = reinterpret_cast<u4>(mb);
    table[FRAME_WORDS * next + 1] = reinterpret_cast<u4>(&table[FRAME_WORDS * enclosing]);
    table[FRAME_WORDS * next + 2] = call_pc;
    m->inliner_words[2] = next + 1;
    return static_cast<int>(next);
}

namespace {

// A block of the guard's shape: the call block's kind, try region and local
// frame, with the given quadruples and successors.
bbattr* guard_block(method_compile_context* m, const bbattr* B, u4 id, quadruple** quads, u4 count, u4 succ0,
                    s4 succ1)
{
    auto* b = static_cast<bbattr*>(jit_wmem_alloc(m->pool1, sizeof(bbattr)));
    memset(b, 0, sizeof *b);
    b->id = id;
    b->flags = B->flags & BB_INLINE_KEEP;
    b->try_region = B->try_region;
    b->mb = B->mb;
    b->start_pc = B->start_pc;
    b->stack_word = B->stack_word;
    b->word_104 = B->word_104;
    b->catbl = quads;
    b->quad_count = count;
    b->succ_count = succ1 < 0 ? 1 : 2;
    b->succ = static_cast<u4*>(jit_wmem_alloc(m->pool1, 2 * sizeof(u4)));
    b->succ[0] = succ0;
    b->succ[1] = succ1 < 0 ? 0 : static_cast<u4>(succ1);
    m->bb_table[id] = b;
    return b;
}

// A class-hierarchy guard on mb: falls through to successor 0 while no
// loaded class overrides mb (or, for an interface method, while its
// interface has one implementor); class entry patches it to lead to the
// fall-back block otherwise.
quadruple* new_guard(method_compile_context* m, methodblock* mb, u4 fallback, bool interface_method, u4 pc)
{
    quadruple* g = new_quadruple(m);
    g->opcode = OPC_CHA_GUARD;
    g->op = GUARD_FAST_FIRST;
    g->value = reinterpret_cast<u4>(mb);
    g->target = fallback;
    if (interface_method)
        quad_set_kind_nibble(g, GUARD_INTERFACE);
    g->src2.value = pc;
    return g;
}

quadruple** one_quad(method_compile_context* m, quadruple* q)
{
    auto** slots = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, sizeof(quadruple*)));
    slots[0] = q;
    return slots;
}

// A method-block guard on the receiver in local `receiver`: falls through to
// successor 0 when the receiver's method-table entry at `slot` is `expected`,
// branches to the fall-back block otherwise.  The receiver is known non-null
// here (the argument moves checked it).
quadruple* new_methodblock_guard(method_compile_context* m, methodblock* expected, int16_t slot, u4 fallback, int frame,
                                 u4 pc)
{
    quadruple* g = new_quadruple(m);
    g->opcode = OPC_IFNULL;
    quad_set_kind_nibble(g, GUARD_METHODBLOCK);
    g->op = QCC_NE;
    g->target = fallback;
    g->second = reinterpret_cast<u4>(expected);
    g->src2.value = static_cast<u2>(slot);
    g->bci1 = static_cast<u2>(pc + 1);     // the call's (the slot takes the source pc's word)
    if (frame > 0)
        g->body = static_cast<u2>(frame);
    return g;
}

// A class guard on the receiver just loaded: falls through to successor 0
// when the receiver is exactly of class `expected` (its method table is the
// class's own), branches to the fall-back block otherwise.  A guessed
// interface target is tested so: a slot of the receiver's method table
// means different methods in the classes that implement one interface, and
// the table of an implementor may be shorter than the guess's slot.
quadruple* new_class_guard(method_compile_context* m, const classblock* expected, u4 fallback, int frame, u4 pc)
{
    quadruple* g = new_quadruple(m);
    g->opcode = OPC_IFNULL;
    quad_set_kind_nibble(g, GUARD_METHODTABLE);
    g->op = QCC_NE;
    g->target = fallback;
    g->second = reinterpret_cast<u4>(expected->methodtable);
    g->src2.value = pc;
    g->bci1 = static_cast<u2>(pc + 1);
    if (frame > 0)
        g->body = static_cast<u2>(frame);
    return g;
}

// The class whose exact instances run `target` for the interface call
// `site`: the target's own class, when it is concrete, linked and
// implements the interface with the target.  Null otherwise.
const classblock* exact_guess_class(const mi_call_site* site, const methodblock* target)
{
    const methodblock* imb = site->interface_mb;
    const classblock* cb = target != nullptr ? target->clazz : nullptr;
    if (imb == nullptr || cb == nullptr || (cb->access & (ACC_INTERFACE | ACC_ABSTRACT)) || cb->methodtable == nullptr)
        return nullptr;
    const imethod_table* it = cb->imethodtable;
    for (u4 k = it != nullptr ? it->icount : 0; k-- > 0;) {
        if (it->itable[k].classdescriptor != imb->clazz)
            continue;
        u4 slot = it->itable[k].offsets[imb->slot];
        return slot < cb->methodtable_size && cb->methodtable->methods[slot] == target ? cb : nullptr;
    }
    return nullptr;
}

methodblock* site_target(const mi_call_site* s)
{
    u4 kind = s->flags & MCS_TARGET_MASK;
    if (kind == TARGET_MISINFO)
        return callee_record(s)->mb;
    return kind == TARGET_METHOD ? static_cast<methodblock*>(s->target) : nullptr;
}

// The guard that confirms a guessed target of `site`: a class compare for an
// interface call, a compare of the method-table entry at the call's slot
// otherwise.
quadruple* new_guess_guard(method_compile_context* m, const mi_call_site* site, methodblock* target, u4 fallback,
                           int frame)
{
    if (interface_call(site))
        return new_class_guard(m, exact_guess_class(site, target), fallback, frame, site->pc);
    return new_methodblock_guard(m, target, site->slot, fallback, frame, site->pc);
}

// Ends B, whose quadruples are `moves` up to `at` (the arguments stored
// from the local base on), with the receiver's reload and the compare with
// the guess: on to `fast` when the receiver is the guess's, else to F.
// Returns B's new successor array.
u4* end_with_guess_guard(method_compile_context* m, bbattr* B, const mi_call_site* site, methodblock* guess,
                         quadruple** moves, u4 at, u2 base, u4 fast, u4 F, int enclosing_frame)
{
    quadruple* reload = new_quadruple(m);
    reload->opcode = OPC_ALOAD;
    reload->op = base;
    reload->src2.value = site->pc;
    moves[at] = reload;
    moves[at + 1] = new_guess_guard(m, site, guess, F, enclosing_frame);
    B->catbl = moves;
    B->quad_count = at + 2;
    auto* succ = static_cast<u4*>(jit_wmem_alloc(m->pool1, 2 * sizeof(u4)));
    succ[0] = fast;
    succ[1] = F;
    B->succ = succ;
    B->succ_count = 2;
    if (B->invocation_count > 0)
        B->invocation_count--;
    return succ;
}

// The fall-back of a guessed call: the arguments reloaded from the locals the
// argument moves stored them in, then the original call.
quadruple** reload_and_call(method_compile_context* m, const mi_call_site* site, u2 base, quadruple* call, u4* count)
{
    const call_site_param_record* p = site->params;
    auto** quads = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (p->param_count + 1) * sizeof(quadruple*)));
    u4 k = 0, word = 0;
    for (u4 i = 0; i < p->param_count; i++) {
        quadruple* q = new_quadruple(m);
        q->opcode = argument_load_opcode[p->types[i] & PT_TYPE_MASK & 7];
        q->op = static_cast<u2>(base + word);
        q->src2.value = site->pc;
        quads[k++] = q;
        word += p->param_words[i];
    }
    quads[k++] = call;
    *count = k;
    return quads;
}

// Most argument quadruples that a guard duplicates into both of its paths.
constexpr u4 DUP_ARGS_LIMIT = 16;

// Position in B of the load of the receiver of the call at `pos` (the last
// quadruple of the instruction that pushed it), when the arguments after it
// can be evaluated in both paths of a guard instead of once before it:
// fewer than DUP_ARGS_LIMIT plain quadruples (no call, no guard, no region
// mark).  -1 otherwise.
s4 duplicable_receiver_load(const bbattr* B, u4 pos, const mi_call_site* site)
{
    const call_site_param_record* p = site->params;
    if (p->param_count < 2 || p->sources == nullptr || p->sources[0] < 0)
        return -1;
    s4 at = -1;
    for (u4 i = 0; i < pos; i++)
        if (quad_source_pc(B->catbl[i]) == p->sources[0])
            at = static_cast<s4>(i);
    if (at < 0 || pos - static_cast<u4>(at) >= DUP_ARGS_LIMIT)
        return -1;
    for (u4 i = static_cast<u4>(at) + 1; i < pos; i++) {
        u1 op = B->catbl[i]->opcode;
        if ((op >= OPC_ICALL && op <= OPC_VCALL) || op == OPC_CHA_GUARD || op == OPC_SYNCENTER
            || op == OPC_SYNCEXIT || quad_source_pc(B->catbl[i]) <= p->sources[0])
            return -1;
    }
    return at;
}

// A fall-back path that evaluates the `lead` argument quadruples at `from`
// again (copies) and then makes `call`.
quadruple** reevaluate_and_call(method_compile_context* m, quadruple* const* from, u4 lead, quadruple* call)
{
    auto** quads = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (lead + 1) * sizeof(quadruple*)));
    catbl_ncopy_with_allocation(quads, from, lead, m);
    quads[lead] = call;
    return quads;
}

// A call on the method's own, never reassigned `this` in the specialised
// body, which runs only for receivers of exactly the method's class: the
// call can only reach that class's method at the call's slot, so when that
// is the target its body goes in without a guard.
bool bound_on_own_this(const inlining_context* ic, const misinfo* caller, const mi_call_site* site,
                       const methodblock* target)
{
    const misinfo* root = &ic->root;
    u4 decision = (site->flags & MCS_DECISION_MASK) >> MCS_DECISION_SHIFT;
    if (caller != root || (root->flags & (MIS_SPECIALIZED | MIS_GUARDED_NONREC)) != (MIS_SPECIALIZED | MIS_GUARDED_NONREC)
        || (decision != 3 && decision != 4) || (root->flags & MIS_STORES_RECEIVER))
        return false;
    if ((site->flags & MCS_DISPATCH_MASK) != DISPATCH_VIRTUAL || (site->flags & MCS_GUESS))
        return false;
    const call_site_param_record* p = site->params;
    if (p->param_count == 0 || p->receiver_local != 0 || !(p->types[0] & PT_IN_LOCAL))
        return false;
    // No receiver is exactly of an abstract class: its specialised body
    // would never run.
    const classblock* cb = root->mb->clazz;
    return !(cb->access & ACC_ABSTRACT) && cb->methodtable != nullptr && target->slot < cb->methodtable_size
           && cb->methodtable->methods[target->slot] == target;
}

} // namespace

int inline_a_call_site(mi_call_site* site, misinfo* caller, int enclosing_frame, inlining_context* ic)
{
    method_compile_context* m = ic->m;
    misinfo* callee = callee_record(site);
    methodblock* cmb = callee->mb;
    if (site->block <= 0 || static_cast<u4>(site->block) >= m->bb_count - 1)
        return 0;
    bbattr* B = m->bb_table[site->block];
    u4 pos = static_cast<u4>(site->position);
    // The call must end its block and fall through to its continuation;
    // anything else keeps the call.
    if (B->mb != caller->mb || B->quad_count == 0 || pos + 1 != B->quad_count || B->succ_count != 1)
        return 0;
    u1 op = B->catbl[pos]->opcode;
    if (op < OPC_ICALL || op > OPC_VCALL)
        return 0;
    // A call dispatched at run time keeps itself on a rare path behind the
    // guards: B evaluates the arguments, then the guard on the class
    // hierarchy leads to D (the argument moves, the receiver's null check
    // and the body) or to F (the original call).  An interface call whose
    // implementor may still be overridden tests the implementor as well (T,
    // with a fall-back F2 of its own: a fall-back block is entered from one
    // guard only, so that the code generator can start it from the register
    // state at that guard).
    bool on_this = dispatched(site) && bound_on_own_this(ic, caller, site, cmb);
    bool guarded = dispatched(site) && !on_this;
    // Without class-hierarchy analysis the single target is tested as a
    // guess is: by the method-block compare.
    bool compared = guarded && (compile_option2_flag & OPT2_NCHA);
    bool guessed = guarded && ((site->flags & MCS_GUESS) != 0 || compared);
    bool second_test = guarded && !guessed && interface_call(site) && !(site->flags & MCS_FINAL_IMPL);
    if (guarded && interface_call(site) && site->interface_mb == nullptr)
        return 0;
    if (guessed && !mi_guess_guardable(site))
        return 0;
    // A synchronized callee adds its exit block X as the last of the extra
    // blocks, and behind a guessed target the block E of its entry.
    bool sync = synchronized_callee(callee);
    u4 extra = (guessed ? 1 : guarded ? (second_test ? 4 : 2) : 0) + (sync ? (guessed ? 2 : 1) : 0);
    u4 n = callee->block_count;
    u4 first_guard = m->bb_count - 1;
    u4 first = first_guard + extra;
    if (n == 0 || first + n + 1 > m->bb_capacity)
        return 0;

    int frame = assign_inlined_frame(m, cmb, enclosing_frame, site->pc);
    bbattr* C = m->bb_table[B->succ[0]];
    // Every body gets locals of its own, above everything the earlier
    // expansions took: two bodies sharing locals would let a value that the
    // stack simulation still keeps as a copy of a local be overwritten.
    u2 base = root_local_base(m);
    if (bb_local_base(B) > static_cast<s4>(base))
        base = static_cast<u2>(bb_local_base(B));
    // A monitor region's node lies below the callee's locals.
    u2 lock = base;
    if (sync)
        base = static_cast<u2>(base + 2);
    u4 words = site->params->word_count;
    u4 own = cmb->nlocals > words ? cmb->nlocals : words;
    s4 stack_base = bb_stack_base(B) + static_cast<s4>(B->mb == m->mb ? m->mb->maxstack : B->stack_word);

    // The exit block moves behind the body's blocks.
    bbattr* terminal = m->bb_table[first_guard];
    relink_terminal_link(m, terminal, first + n);
    auto* blocks = static_cast<bbattr*>(jit_wmem_alloc(m->pool1, n * sizeof(bbattr)));
    memset(blocks, 0, n * sizeof(bbattr));
    for (u4 i = 0; i < n; i++) {
        bbattr* b = &blocks[i];
        b->id = first + i;
        b->flags = B->flags & BB_INLINE_KEEP;
        b->try_region = B->try_region;
        b->mb = cmb;
        b->stack_word = cmb->maxstack;
        b->word_104 = ((base + own) & 0xFFFF) | static_cast<u4>(stack_base) << 16;
        m->bb_table[first + i] = b;
    }
    m->bb_count = first + n + 1;

    // The argument moves (with the receiver's null check for an instance
    // call, the class-initialisation barrier for a static callee of another
    // class): at the end of B, or in D behind the guards.
    methodblock* clinit = nullptr;
    if ((site->flags & MCS_DISPATCH_MASK) == 0 && cmb->clazz != caller->mb->clazz
        && !(cmb->clazz->state & CS_INITIALIZED))
        clinit = cmb;
    // A guessed target's fall-back reloads every argument from the locals the
    // moves stored it in, and a synchronized callee's monitor regions lock the
    // receiver at the local base: they map nothing.  Nor does a site the
    // argument analysis gave no table.
    if (site->params->conv == nullptr || guessed || sync)
        use_fresh_locals(m, site->params);
    // Behind a class-hierarchy guard the arguments are evaluated once in B
    // and shared by both paths, or, when few quadruples follow the
    // receiver's load, evaluated in each path (D and F): B then ends with
    // the receiver's load and the guard, and D evaluates the arguments next
    // to the moves that take them.  Either way a null receiver raises after
    // its arguments were evaluated, as the call would.
    s4 receiver_at = guarded && !guessed ? duplicable_receiver_load(B, pos, site) : -1;
    u4 lead = receiver_at >= 0 ? pos - static_cast<u4>(receiver_at) - 1 : 0;
    auto** moves = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (pos + site->params->param_count + 5) * 4));
    u4 keep = guarded && !guessed ? lead : pos;
    catbl_ncopy(moves, B->catbl + (pos - keep), keep);
    u4 k = gen_bytecode_for_method_arglist_core(m, site, moves + keep, base, 1, 1, clinit, enclosing_frame);
    m->total_quad_count += k - 1;
    // The region of a synchronized callee: its entry right after the
    // argument moves on the path into the body (B, D, or E behind a guessed
    // target), its exit in X.
    u4 region = sync ? ic->sync_regions++ : 0;
    quadruple* enter =
        sync ? new_sync_quadruple(m, OPC_SYNCENTER, region, lock, cmb, base, site->pc, enclosing_frame) : nullptr;
    u4 X = first - 1;
    if (guessed) {
        // A guessed target: B evaluates the arguments, stores them and
        // checks the receiver (a null one raises here, after the
        // arguments, as the call would), then compares the receiver's
        // method with the guess: the body when it is the guess, else F
        // (rare) reloads the arguments and makes the original call.
        u4 F = first_guard;
        quadruple* call = B->catbl[pos];
        u4* succ = end_with_guess_guard(m, B, site, cmb, moves, pos + k, base, first, F, enclosing_frame);
        if (sync) {
            u4 E = first_guard + 1;
            bbattr* e = guard_block(m, B, E, one_quad(m, enter), 1, first, -1);
            e->pred_count = 1;
            succ[0] = E;
        }
        u4 count = 0;
        quadruple** fallback = reload_and_call(m, site, base, call, &count);
        bbattr* f = guard_block(m, B, F, fallback, count, C->id, -1);
        f->flags2 |= BB2_RARE;
        f->pred_count = 1;
        f->invocation_count = 1;
        m->total_quad_count += 2 + count - 1;
        jit_hist_printf("%s [%s][%s] %s in [%s][%s] %s%s\n", compared ? "Guarded" : "Guessed", cmb->clazz->name,
                        cmb->name, cmb->signature, caller->mb->clazz->name, caller->mb->name, caller->mb->signature,
                        interface_call(site) ? " by a class compare" : compared ? " by a method compare" : "");
    } else if (!guarded) {
        B->catbl = moves;
        B->quad_count = pos + k;
        B->succ[0] = first;
        C->pred_count--;
        if (B->invocation_count > 0)
            B->invocation_count--;
        if (sync)
            moves[B->quad_count++] = enter;
        jit_hist_printf("Inlined [%s][%s] %s in [%s][%s] %s\n", cmb->clazz->name, cmb->name, cmb->signature,
                        caller->mb->clazz->name, caller->mb->name, caller->mb->signature);
        if (on_this) {
            ic->root.flags |= MIS_THIS_BOUND;
            jit_hist_printf("Unguarded [%s][%s] %s on this of the specialised [%s][%s] %s\n", cmb->clazz->name,
                            cmb->name, cmb->signature, caller->mb->clazz->name, caller->mb->name,
                            caller->mb->signature);
        }
    } else {
        u4 D = first_guard, F = first_guard + 1, T = first_guard + 2, F2 = first_guard + 3;
        quadruple* call = B->catbl[pos];
        u4 pc = site->pc;
        methodblock* outer = interface_call(site) ? site->interface_mb : cmb;
        u4 at = pos - lead;
        quadruple* const* args = B->catbl + at;
        auto** head = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (at + 1) * sizeof(quadruple*)));
        catbl_ncopy(head, B->catbl, at);
        head[at] = new_guard(m, outer, F, interface_call(site), pc);
        B->catbl = head;
        B->quad_count = at + 1;
        auto* succ = static_cast<u4*>(jit_wmem_alloc(m->pool1, 2 * sizeof(u4)));
        succ[0] = second_test ? T : D;
        succ[1] = F;
        B->succ = succ;
        B->succ_count = 2;
        if (B->invocation_count > 0)
            B->invocation_count--;
        if (sync)
            moves[keep + k++] = enter;
        bbattr* d = guard_block(m, B, D, moves, keep + k, first, -1);
        d->pred_count = 1;
        bbattr* f = guard_block(m, B, F, reevaluate_and_call(m, args, lead, call), lead + 1, C->id, -1);
        f->flags2 |= BB2_RARE;
        f->pred_count = 1;
        f->invocation_count = 1;
        if (second_test) {
            bbattr* t = guard_block(m, B, T, one_quad(m, new_guard(m, cmb, F2, false, pc)), 1, D, static_cast<s4>(F2));
            t->pred_count = 1;
            quadruple* copy = new_quadruple(m);
            *copy = *call;
            bbattr* f2 = guard_block(m, B, F2, reevaluate_and_call(m, args, lead, copy), lead + 1, C->id, -1);
            f2->flags2 |= BB2_RARE;
            f2->pred_count = 1;
            f2->invocation_count = 1;
            C->pred_count++;
        }
        m->total_quad_count += 1 + (second_test ? 2 : 0) + lead * (second_test ? 2 : 1);
        jit_hist_printf("Guarded [%s][%s] %s in [%s][%s] %s\n", cmb->clazz->name, cmb->name, cmb->signature,
                        caller->mb->clazz->name, caller->mb->name, caller->mb->signature);
        jit_hist_printf("%s arguments of [%s][%s] %s in [%s][%s] %s\n", receiver_at >= 0 ? "Duplicated" : "Shared",
                        cmb->clazz->name, cmb->name, cmb->signature, caller->mb->clazz->name, caller->mb->name,
                        caller->mb->signature);
        u4 decision = (site->flags & MCS_DECISION_MASK) >> MCS_DECISION_SHIFT;
        if (decision == 3 || decision == 4)
            jit_hist_printf("Versioned [%s][%s] %s on this of [%s][%s] %s\n", cmb->clazz->name, cmb->name,
                            cmb->signature, caller->mb->clazz->name, caller->mb->name, caller->mb->signature);
    }
    if (sync) {
        // X takes C's place as the body's continuation (the returns raise
        // its count).
        quadruple* exit = new_sync_quadruple(m, OPC_SYNCEXIT, region, lock, cmb, base, site->pc, enclosing_frame);
        guard_block(m, B, X, one_quad(m, exit), 1, C->id, -1);
        C->pred_count++;
        C = m->bb_table[X];
        m->total_quad_count += 2;
        // A region inside another inlined synchronized body: only then can
        // synchronization optimization find a region that another holds.
        if (caller->flags & MIS_IN_SYNC_REGION)
            m->state_flags &= ~MCC_NO_SYNC_NESTING;
        callee->flags |= MIS_IN_SYNC_REGION;
    }
    callee->flags |= caller->flags & MIS_IN_SYNC_REGION;
    m->bb_table[first]->pred_count = 1;

    // The body: its parameter words read where the conversion table puts
    // them, and the tables of its own call sites are renumbered the same way.
    const call_site_param_record* params = site->params;
    u4 mapped = 0;
    for (u4 i = 0; i < words; i++)
        mapped += params->word_flags[i] != CONV_FRESH;
    if (mapped != 0)
        jit_hist_printf("Mapped %u of %u argument words of [%s][%s] %s in [%s][%s] %s\n", mapped, words,
                        cmb->clazz->name, cmb->name, cmb->signature, caller->mb->clazz->name, caller->mb->name,
                        caller->mb->signature);
    update_convtbl_for_inlining(callee->call_sites, site, base, words);
    inline_arg_record record{words, params->word_flags, params->conv};
    for (mi_call_site* s = callee->call_sites; s != nullptr; s = s->next)
        s->flags |= MCS_STALE_LOCATION;
    s4 subroutines[1] = {0};
    u4 subroutine_count = 0, temporaries = 0;
    cattr_gen_args args{};
    args.first_block = first;
    args.subroutine_list = subroutines;
    args.subroutine_count = &subroutine_count;
    args.exit_list = terminal->succ;
    args.exit_count = &terminal->pred_count;
    args.exit_block = first + n;
    args.pc_map = generate_pc2bb_table(m, callee, first);
    args.inline_flag = 1;
    args.inline_record = &record;
    args.continuation_block = C->id;
    args.local_base = base;
    args.body_number = static_cast<u2>(frame);
    args.call_sites = nullptr;
    args.temporaries = &temporaries;
    if (generate_cattr_from_bytecode(m, callee, &args) != 0)
        return 1;
    for (u4 i = 0; i < n; i++)
        blocks[i].stack_word = static_cast<u2>(cmb->maxstack + temporaries);
    s4 added = static_cast<s4>(base + own) - static_cast<s4>(root_local_base(m));
    if (added > ic->local_increase)
        ic->local_increase = added;
    site->flags |= MCS_EXPANDED;
    return 0;
}

bool mi_guess_guardable(const mi_call_site* s)
{
    const call_site_param_record* p = s->params;
    if (p == nullptr || p->param_count == 0)
        return false;
    u4 dispatch = s->flags & MCS_DISPATCH_MASK;
    if (dispatch == DISPATCH_INTERFACE)
        return exact_guess_class(s, site_target(s)) != nullptr;
    return dispatch == DISPATCH_VIRTUAL && s->slot >= 0;
}

bool mi_bind_without_body(const mi_call_site* s)
{
    u4 f = s->flags;
    u4 dispatch = f & MCS_DISPATCH_MASK;
    if (!(f & MCS_CANDIDATE) || (f & MCS_SELF_RECURSIVE))
        return false;
    // A guess, and without class-hierarchy analysis any target, is bound
    // behind a compare of the receiver; a target the class hierarchy shows,
    // behind the class-hierarchy guard (virtual calls only).
    // With class-hierarchy analysis a guess is bound only where a single
    // target would be ("NDBVERSIONING" withdraws both).
    if ((f & MCS_GUESS) || (compile_option2_flag & OPT2_NCHA)) {
        if ((dispatch != DISPATCH_VIRTUAL && dispatch != DISPATCH_INTERFACE) || !mi_guess_guardable(s))
            return false;
        if (!(compile_option2_flag & OPT2_NCHA) && !(f & MCS_CHA_BOUND))
            return false;
    } else if (dispatch != DISPATCH_VIRTUAL || !(f & MCS_CHA_BOUND)) {
        return false;
    }
    // A trivial callee (its body takes the call's place), or one whose body
    // the walk does not take (too large to inline, or not inlinable): the
    // call becomes a direct call.  A walked callee is inlined instead.
    u4 target = f & MCS_TARGET_MASK;
    if (s->target == nullptr || (target != TARGET_MISINFO && target != TARGET_METHOD))
        return false;
    return (f & MCS_TRIVIAL_CALLEE) || !(f & MCS_ANALYSE) || target != TARGET_MISINFO;
}

namespace {

// What binding a call without its body starts from: the call must end its
// block B and fall through to C, be resolved, and target a method with a
// body; two blocks D and F (the direct path and the fall-back) are taken at
// the end of the table.
struct bind_blocks {
    bbattr* B;
    bbattr* C;
    quadruple* call;
    u4 pos;
    u4 D;
};

bool open_bind_blocks(method_compile_context* m, const mi_call_site* site, const misinfo* caller,
                      const methodblock* target, bind_blocks* b)
{
    if (site->block <= 0 || static_cast<u4>(site->block) >= m->bb_count - 1)
        return false;
    bbattr* B = m->bb_table[site->block];
    u4 pos = static_cast<u4>(site->position);
    if (B->mb != caller->mb || B->quad_count == 0 || pos + 1 != B->quad_count || B->succ_count != 1)
        return false;
    quadruple* call = B->catbl[pos];
    if (call->opcode < OPC_ICALL || call->opcode > OPC_VCALL || (call->subcode & QS_UNRESOLVED)
        || (target->access & (ACC_NATIVE | ACC_ABSTRACT | ACC_STATIC)))
        return false;
    u4 D = m->bb_count - 1, F = D + 1;
    if (F + 2 > m->bb_capacity)
        return false;
    b->B = B;
    b->C = m->bb_table[B->succ[0]];
    b->call = call;
    b->pos = pos;
    b->D = D;
    relink_terminal_link(m, m->bb_table[D], F + 1);
    m->bb_count = F + 2;
    return true;
}

// Binds a guessed target (or any target without class-hierarchy analysis):
//
//   B:  ...argument pushes, stores of the arguments, receiver null check,
//       compare of the receiver with the guess     -> D, or F when it differs
//   D:  the arguments reloaded, a direct call of the guess   -> C
//   F:  the arguments reloaded, the original call (rare)     -> C
void bind_guessed_call(mi_call_site* site, misinfo* caller, int enclosing_frame, inlining_context* ic)
{
    methodblock* target = site_target(site);
    if (target == nullptr)
        return;
    method_compile_context* m = ic->m;
    bind_blocks b;
    if (!open_bind_blocks(m, site, caller, target, &b))
        return;
    bbattr* B = b.B;
    bbattr* C = b.C;
    quadruple* call = b.call;
    u4 pos = b.pos, D = b.D, F = b.D + 1;
    u2 base = root_local_base(m);
    if (bb_local_base(B) > static_cast<s4>(base))
        base = static_cast<u2>(bb_local_base(B));
    call_site_param_record* p = site->params;
    use_fresh_locals(m, p);
    auto** moves = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (pos + p->param_count + 5) * sizeof(quadruple*)));
    catbl_ncopy(moves, B->catbl, pos);
    u4 k = gen_bytecode_for_method_arglist_core(m, site, moves + pos, base, 1, 1, nullptr, enclosing_frame);
    end_with_guess_guard(m, B, site, target, moves, pos + k, base, D, F, enclosing_frame);
    quadruple* direct = new_quadruple(m);
    *direct = *call;
    quad_set_kind_nibble(direct, INVK_DIRECT);
    direct->op = 0;
    direct->value = reinterpret_cast<u4>(target);
    // D and F hold the stored arguments' locals in their frame.
    u4 frame_word = (B->word_104 & 0xFFFF0000u) | ((base + p->word_count) & 0xFFFFu);
    u4 count = 0;
    quadruple** direct_path = reload_and_call(m, site, base, direct, &count);
    bbattr* d = guard_block(m, B, D, direct_path, count, C->id, -1);
    d->word_104 = frame_word;
    d->pred_count = 1;
    d->invocation_count = 1;
    quadruple** fallback = reload_and_call(m, site, base, call, &count);
    bbattr* f = guard_block(m, B, F, fallback, count, C->id, -1);
    f->word_104 = frame_word;
    f->flags2 |= BB2_RARE;
    f->pred_count = 1;
    f->invocation_count = 1;
    C->pred_count++;
    m->total_quad_count += k + 1 + 2 * count;
    s4 added = static_cast<s4>(base + p->word_count) - static_cast<s4>(root_local_base(m));
    if (added > ic->local_increase)
        ic->local_increase = added;
    site->flags |= MCS_EXPANDED;
    jit_hist_printf("Bound [%s][%s] %s in [%s][%s] %s by a %s compare\n", target->clazz->name, target->name,
                    target->signature, caller->mb->clazz->name, caller->mb->name, caller->mb->signature,
                    interface_call(site) ? "class" : "method");
}

} // namespace

void bind_guarded_call_shared_args(mi_call_site* site, misinfo* caller, inlining_context* ic)
{
    methodblock* target = (site->flags & MCS_TARGET_MASK) == TARGET_MISINFO ? callee_record(site)->mb
                                                                             : static_cast<methodblock*>(site->target);
    method_compile_context* m = ic->m;
    bind_blocks b;
    if (!open_bind_blocks(m, site, caller, target, &b))
        return;
    bbattr* B = b.B;
    bbattr* C = b.C;
    quadruple* call = b.call;
    u4 pos = b.pos, D = b.D, F = b.D + 1;
    // B: the arguments as before, then the guard.  D: the call bound to the
    // target (its receiver's null check, then a direct call, or the
    // target's trivial body).  F: the original call, once the guard is
    // patched.
    B->catbl[pos] = new_guard(m, target, F, false, site->pc);
    B->catbl[pos]->pad86 = 1;
    auto* succ = static_cast<u4*>(jit_wmem_alloc(m->pool1, 2 * sizeof(u4)));
    succ[0] = D;
    succ[1] = F;
    B->succ = succ;
    B->succ_count = 2;
    if (B->invocation_count > 0)
        B->invocation_count--;
    quadruple* direct = new_quadruple(m);
    *direct = *call;
    quad_set_kind_nibble(direct, INVK_DIRECT);
    direct->op = 0;
    direct->value = reinterpret_cast<u4>(target);
    bbattr* d = guard_block(m, B, D, one_quad(m, direct), 1, C->id, -1);
    d->pred_count = 1;
    d->invocation_count = 1;
    bbattr* f = guard_block(m, B, F, one_quad(m, call), 1, C->id, -1);
    f->flags2 |= BB2_RARE;
    f->pred_count = 1;
    f->invocation_count = 1;
    C->pred_count++;
    m->total_quad_count += 1;
    site->flags |= MCS_EXPANDED;
    jit_hist_printf("Bound [%s][%s] %s in [%s][%s] %s\n", target->clazz->name, target->name, target->signature,
                    caller->mb->clazz->name, caller->mb->name, caller->mb->signature);
}

namespace {

int expand_sites(inlining_context* ic, misinfo* owner, int enclosing_frame, const expansion_chain* chain, s4 depth)
{
    if (depth > MAX_NESTING)
        return 0;
    method_compile_context* m = ic->m;
    for (mi_call_site* s = owner->call_sites; s != nullptr; s = s->next) {
        // Binding adds no body: it goes on after the budget is spent.
        if (mi_bind_without_body(s) && (s->flags & MCS_DECISION_MASK) != 0
            && !(s->flags & (MCS_STALE_LOCATION | MCS_EXPANDED))) {
            if ((s->flags & MCS_GUESS) || (compile_option2_flag & OPT2_NCHA))
                bind_guessed_call(s, owner, enclosing_frame, ic);
            else
                bind_guarded_call_shared_args(s, owner, ic);
            continue;
        }
        if (!chosen(s) || (s->flags & MCS_STALE_LOCATION) || ic->budget_exhausted)
            continue;
        misinfo* c = callee_record(s);
        if (in_chain(chain, c->mb))
            continue;
        u4 before = m->inliner_words[2];
        if (inline_a_call_site(s, owner, enclosing_frame, ic) != 0)
            return 1;
        if (!(s->flags & MCS_EXPANDED))
            continue;
        update_maxstack_and_nlocals(m, nullptr);
        if (budgets_passed(m))
            ic->budget_exhausted = 1;
        expansion_chain link{chain, c->mb};
        if (expand_sites(ic, c, static_cast<int>(before), &link, depth + 1) != 0)
            return 1;
    }
    return 0;
}

} // namespace

int do_normal_nonvirtual_method_inlining(inlining_context* ic)
{
    expansion_chain root{nullptr, ic->root.mb};
    return expand_sites(ic, &ic->root, 0, &root, 0);
}

void calculate_expansion_buffer_size_for_method_inlining(inlining_context* ic)
{
    u4 blocks = 0, exits = 0, frames = 0;
    expansion_chain root{nullptr, ic->root.mb};
    size_expansion(ic->root.call_sites, &root, 0, &blocks, &exits, &frames);
    ic->expansion[0] = blocks;
    ic->expansion[1] = 0;
    ic->expansion[2] = 0;
    ic->expansion[3] = exits;
    ic->inlined_frames = frames > 0 ? static_cast<s4>(frames + 1) : 0;
    // A recursive call unfolded into a copy of the body: the copy is a
    // frame of its own, with copies of the frames of the bodies inlined
    // into it, unless no trace can be taken in the recursion.
    if ((ic->root.flags & MIS_RECURSIVE) && !mi_recursion_frames_foldable(&ic->root)) {
        u4 unfolded = 0;
        for (const mi_call_site* s = ic->root.call_sites; s != nullptr; s = s->next)
            if ((s->flags & MCS_DECISION_MASK) == 5u << MCS_DECISION_SHIFT)
                unfolded++;
        if (unfolded > 0)
            ic->inlined_frames = static_cast<s4>((frames + 1) * (unfolded + 1));
    }
}

void generate_runtime_sf_supplementation_info(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    u4 count = static_cast<u4>(ic->inlined_frames);
    void* memory = nullptr;
    jit_code_mem_alloc(&memory, m, count * 4 * FRAME_WORDS);
    if (memory == nullptr)
        return;
    auto* table = static_cast<u4*>(memory);
    table[0] = reinterpret_cast<u4>(ic->root.mb);
    table[1] = 0;
    table[2] = static_cast<u4>(-1);
    m->inliner_words[0] = reinterpret_cast<u4>(table);
    m->inliner_words[1] = count;
    m->inliner_words[2] = 1;
    m->state_flags |= MCC_UNRESOLVED_BODY;
}

u4 inlined_frame_entry(method_compile_context* m, u4 index)
{
    u4* table = frame_table(m);
    if (table == nullptr || index == 0 || index >= m->inliner_words[2])
        return index;
    return reinterpret_cast<u4>(&table[FRAME_WORDS * index]);
}

void count_method_quadruples(method_compile_context* m)
{
    u4 total = 0;
    for (u4 i = 1; i + 1 < m->bb_count; i++) {
        const bbattr* b = m->bb_table[i];
        if (!(b->flags & BB_DEAD))
            total += b->quad_count;
    }
    m->total_quad_count = m->bb_count < 3 ? 0 : total;
}

namespace {

// The loop table, which the front end leaves to this driver when a call
// site has a decision: 0 when built or not wanted, 1 on failure.
int build_loop_table(method_compile_context* m)
{
    if (!(compile_option3_flag & OPT3_NBBDFSSORT) && m->loop_count == 0 && construct_loops(m) != 0)
        return 1;
    return 0;
}

// The idiom rewrites (switches to constant tables, short-circuit chains,
// diamonds) of a method with more than 3 blocks, unless NPSEUDOOP or the
// method is excluded; the block order is rebuilt after them.  1 on failure.
int replace_idioms(method_compile_context* m)
{
    if ((compile_option_flag & OPT1_NPSEUDOOP) || (m->state_flags & MCC_NO_IDIOMS) || m->bb_count <= 3)
        return 0;
    check_and_replace_ideom_pattern(m);
    return generate_dfs_list(m) != 1;
}

} // namespace

int mi2_driver(method_compile_context* m)
{
    inlining_context* ic = m->inlining;
    calculate_expansion_buffer_size_for_method_inlining(ic);
    // Nothing to expand: the blocks and the block order stay as the front end
    // made them.  The front end left the loop table to this driver when a
    // call site had a decision; a decision that expands nothing (the site
    // keeps its call) left the method without loops, and so without loop
    // optimization, unless the table is built here.
    // The idiom rewrites still apply: the front end leaves them to this
    // driver whenever a call site had a decision.
    bool recursive = (ic->root.flags & MIS_RECURSIVE) != 0;
    if (ic->expansion[0] == 0 && !recursive) {
        if (replace_idioms(m) != 0)
            return 1;
        return build_loop_table(m);
    }
    int moved = 0;
    table_expansion(m, ic->expansion[0], 0, 0, ic->expansion[3], 0, 0, &moved);
    if (ic->inlined_frames > 0)
        generate_runtime_sf_supplementation_info(ic);
    // Specialisation by `this` for a method whose recursive calls, or whose
    // calls in a loop, are dispatched on its own `this`: the copy is taken
    // before the expansions.  Without recursion the method must be one that
    // no loaded class overrides.
    method_compile_context fresh;
    if (ic->root.flags & MIS_SPECIALIZE) {
        methodblock* mb = ic->root.mb;
        if (mb->exception_table_length != 0 || ic->root.jsr_count > 0
            || (!recursive && IsDirectBind(nullptr, mb) != mb)) {
            ic->root.flags &= ~MIS_SPECIALIZE;
        } else {
            ic->m2 = &fresh;
            if (prepare_method_specialization_by_this(ic) == 0)
                ic->root.flags |= MIS_SPECIALIZED;
            else
                ic->m2 = nullptr;
        }
    }
    if (do_normal_nonvirtual_method_inlining(ic) != 0)
        return 1;
    update_maxstack_and_nlocals(m, nullptr);
    if (recursive)
        mi_recursion_transformations(ic);
    if ((ic->root.flags & (MIS_SPECIALIZE | MIS_SPECIALIZED)) == (MIS_SPECIALIZE | MIS_SPECIALIZED))
        execute_method_specialization_by_this(ic);
    ic->m2 = nullptr;
    if (generate_dfs_list(m) != 1)
        return 1;
    if (replace_idioms(m) != 0)
        return 1;
    if (build_loop_table(m) != 0)
        return 1;
    count_method_quadruples(m);
    return 0;
}
