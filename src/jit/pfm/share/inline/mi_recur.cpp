// Recursion transformations: a call of the method to itself in tail position
// becomes a jump back to the method's first block, and a method whose one
// recursive call is followed by a single accumulating operation
// (`return x OP f(...)`, `return f(...) OP x`) becomes a loop that keeps the
// pending operations in accumulator locals (extended tail recursion).
//
// Runs from `mi2_driver` after the inline expansions, on the root's
// front-end quadruples (operand-stack form: loads push, stores pop), when the
// decision marked the root as recursive.  Sites: decision 6 (tail call) or 5
// (a call to be unfolded), not yet expanded, candidate and walked, bound
// directly, or dispatched on the method's own `this` when the specialisation
// by `this` (mi_specialize.cpp) keeps the body for receivers whose method is
// this one (otherwise a dispatched call keeps its call).  The call must
// end its block and fall through to its continuation.  Blocks are appended
// in front of the exit block; the loop structure is built afterwards by the
// driver.
//
// Extended tail recursion.  The pending work of the recursion is the affine
// function g(r) = c + s * r of the recursive call's result r (c = 0, s = 1 at
// entry).  One step with operand x (a value pushed before the call, or a
// local or constant loaded after it) updates it:
//
//     x + r, r + x:   c += s * x          (s stays 1 without a product: c += x)
//     x * r, r * x:   s *= x
//     r - x:          c -= s * x          (c -= x)
//     x - r:          c += s * x; s = -s
//
// and every other return computes c + s * value.  Int and long arithmetic
// wrap modulo 2^32 / 2^64, where these identities hold exactly, so the loop
// returns what the recursion returns.  Floating-point results are never
// rewritten (reassociating them changes the rounding), and neither are
// other operators.
//
// The pending operand x of `x OP f(...)` lies on the operand stack under the
// call's arguments; the loop consumes it after the argument moves.  A local
// or constant read after the call is read before the argument moves, while
// the locals still hold this activation's values.
#include <string.h>

#include "dataflow/dataflow.h"
#include "base/base.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "inline/inline.h"
#include "loop/loop.h"
#include "dataflow/df_records.h"
#include "dataflow/loop_records.h"

namespace {

constexpr u4 ELIGIBLE_MASK = MCS_EXPANDED | MCS_ANALYSE | MCS_CANDIDATE | MCS_DECISION_MASK;
constexpr u4 ELIGIBLE_UNFOLD = MCS_ANALYSE | MCS_CANDIDATE | 5u << MCS_DECISION_SHIFT;
constexpr u4 ELIGIBLE_TAIL = MCS_ANALYSE | MCS_CANDIDATE | 6u << MCS_DECISION_SHIFT;
constexpr u2 LCONST_SMALL = 0x0020;             // long constant within the signed 32-bit range
constexpr u4 LCONST_ONE = 0xFFFFFFFFu;          // value word of lconst_1

// A call dispatched at run time is bound to the method itself only in the
// body that the specialisation by `this` keeps for receivers whose method
// is this one, and only on that unchanged `this`.
bool eligible(const misinfo* root, const mi_call_site* s, u4 wanted)
{
    if ((s->flags & ELIGIBLE_MASK) != wanted || s->params == nullptr)
        return false;
    if (!(s->flags & MCS_DISPATCH_RUNTIME))
        return true;
    return (root->flags & MIS_SPECIALIZED) && mi_calls_on_own_this(root, s);
}

quadruple* new_quad(method_compile_context* m, u4 pc, u1 opcode, u2 op)
{
    quadruple* q = take_free_quadruple(m);
    quad_clear_fresh(q, static_cast<s4>(pc));
    q->opcode = opcode;
    q->op = op;
    q->target = 0xFFFFFFFFu;
    return q;
}

quadruple* new_goto(method_compile_context* m, u4 pc, u4 target)
{
    quadruple* q = new_quad(m, pc, OPC_GOTO, 0);
    q->target = target;
    return q;
}

bool is_return(const quadruple* q)
{
    return (q->opcode >= OPC_IRETURN && q->opcode <= OPC_ARETURN)
           || (q->opcode == OPC_OTHER && quad_kind_nibble(q) == OTHER_RETURN_VOID);
}

bool is_call(const quadruple* q) { return q->opcode >= OPC_ICALL && q->opcode <= OPC_VCALL; }

// The block of a recursive call that ends it and falls through to its
// continuation; null when the site does not have that shape.
bbattr* call_block(method_compile_context* m, const mi_call_site* s)
{
    if (s->block <= 0 || static_cast<u4>(s->block) + 1 >= m->bb_count)
        return nullptr;
    bbattr* b = m->bb_table[s->block];
    u4 pos = static_cast<u4>(s->position);
    if (b->mb != m->mb || (b->flags & BB_DEAD) || b->quad_count == 0 || pos + 1 != b->quad_count
        || b->succ_count != 1 || b->try_region >= 0 || !is_call(b->catbl[pos]))
        return nullptr;
    if (b->succ[0] == 0 || b->succ[0] + 1 >= m->bb_count)
        return nullptr;
    return b;
}

u4 first_real_block(const method_compile_context* m) { return m->bb_table[0]->succ[0]; }

void drop_terminal_predecessor(bbattr* terminal, u4 id)
{
    for (u4 i = 0; i < terminal->pred_count; i++)
        if (terminal->succ[i] == id) {
            terminal->succ[i] = terminal->succ[--terminal->pred_count];
            return;
        }
}

// The continuation lost the call block's edge: unreachable without others.
void drop_continuation_edge(method_compile_context* m, bbattr* c)
{
    if (c->pred_count > 0)
        c->pred_count--;
    if (c->pred_count == 0) {
        c->flags |= BB_DEAD;
        drop_terminal_predecessor(m->bb_table[m->bb_count - 1], c->id);
    }
}

// A new block runs in the try region and stack frame of the block it is
// made like, outside any loop.
void take_frame_of(bbattr* b, const bbattr* like)
{
    b->try_region = like->try_region;
    b->mb = like->mb;
    b->loop_index = -1;
    b->stack_word = like->stack_word;
    b->word_104 = like->word_104;
    b->local_count = like->local_count;
}

// A fresh block in the exit block's slot, the exit block moving up by one.
bbattr* append_block(method_compile_context* m, const bbattr* like, quadruple** quads, u4 count, u4 succ)
{
    int moved = 0;
    table_expansion(m, 1, 0, 0, 0, 0, 0, &moved);
    u4 id = m->bb_count - 1;
    bbattr* terminal = m->bb_table[id];
    bbattr* b = allocate_a_bbattr(m, id, like->start_pc, like->flags, 1, 0);
    b->flags2 = like->flags2 & BB2_RARE;
    take_frame_of(b, like);
    b->catbl = quads;
    b->quad_count = count;
    b->succ[0] = succ;
    relink_terminal_link(m, terminal, id + 1);
    m->bb_table[id] = b;
    m->bb_count = id + 2;
    return b;
}

quadruple** quad_array(method_compile_context* m, u4 count)
{
    return static_cast<quadruple**>(jit_wmem_alloc(m->pool1, count * sizeof(quadruple*)));
}

// The continuation returns the recursive call's result: a lone return, or
// the front end's narrowing to the method's own boolean, byte, char or short
// return type before it (the result, returned by this method, fits already).
bool returns_call_result(const method_compile_context* m, const bbattr* C)
{
    u4 n = C->quad_count;
    if (n == 0 || n > 3 || !is_return(C->catbl[n - 1]))
        return false;
    if (n == 1)
        return true;
    char k = static_cast<char>(m->mb->return_kind);
    const quadruple* op = C->catbl[n - 2];
    if (n == 2)
        return op->opcode == OPC_IOP1
               && ((k == 'B' && op->op == QOP_I2B) || (k == 'C' && op->op == QOP_I2C) || (k == 'S' && op->op == QOP_I2S));
    const quadruple* one = C->catbl[0];
    return k == 'Z' && op->opcode == OPC_IOP2 && op->op == QOP_AND && one->opcode == OPC_ICONST && one->value == 1;
}

// One tail call becomes the argument moves and a jump to the first block.
void rewrite_tail_call_as_jump(inlining_context* ic, mi_call_site* s)
{
    method_compile_context* m = ic->m;
    bbattr* B = call_block(m, s);
    if (B == nullptr)
        return;
    bbattr* C = m->bb_table[B->succ[0]];
    if (!returns_call_result(m, C))
        return;
    u4 first = first_real_block(m);
    u4 pos = static_cast<u4>(s->position);
    // Every argument is on the operand stack before the first move, so no
    // move reads a parameter that an earlier one overwrote.  An instance
    // call keeps its receiver's null check.
    quadruple** moves = quad_array(m, s->params->param_count + 4);
    u4 k = gen_bytecode_for_method_arglist_core(m, s, moves, 0, 1, 0, nullptr, 0);
    moves[k++] = new_goto(m, s->pc, first);
    bbattr* N = append_block(m, B, moves, k, first);
    m->bb_table[first]->pred_count++;
    if (B->quad_count == 1) {
        quadruple* nop = new_quad(m, s->pc, OPC_OTHER, 0);
        quad_set_kind_nibble(nop, OTHER_NOP_DELETED);
        B->catbl[0] = nop;
    } else {
        B->quad_count = pos;
    }
    if (B->invocation_count > 0)
        B->invocation_count--;
    B->succ[0] = N->id;
    drop_continuation_edge(m, C);
    s->flags |= MCS_EXPANDED;
    jit_hist_printf("Tail recursion [%s][%s] %s\n", m->mb->clazz->name, m->mb->name, m->mb->signature);
}

// The accumulating shape of a continuation.
struct accumulating_return {
    u1 ret;                 // OPC_IRETURN or OPC_LRETURN
    u2 op;                  // QOP_ADD, QOP_SUB or QOP_MUL
    quadruple* operand;     // load of x after the call (r OP x), or null (x OP r)
};

bool match_accumulating_return(const bbattr* C, accumulating_return* a)
{
    u4 n = C->quad_count;
    if (n < 2 || n > 3)
        return false;
    const quadruple* ret = C->catbl[n - 1];
    const quadruple* op = C->catbl[n - 2];
    bool is_int = ret->opcode == OPC_IRETURN && op->opcode == OPC_IOP2;
    bool is_long = ret->opcode == OPC_LRETURN && op->opcode == OPC_LOP2;
    if (!is_int && !is_long)
        return false;
    if (op->op != QOP_ADD && op->op != QOP_SUB && op->op != QOP_MUL)
        return false;
    a->ret = ret->opcode;
    a->op = op->op;
    a->operand = nullptr;
    if (n == 3) {
        quadruple* x = C->catbl[0];
        u1 load = is_int ? OPC_ILOAD : OPC_LLOAD, constant = is_int ? OPC_ICONST : OPC_LCONST;
        if (x->opcode != load && x->opcode != constant)
            return false;
        a->operand = x;
    }
    return true;
}

// Every return of the method but the continuation's must return the same
// type, so that each can combine its value with the accumulators.
bool other_returns_match(const method_compile_context* m, const bbattr* C, u1 ret)
{
    const bbattr* terminal = m->bb_table[m->bb_count - 1];
    u4 others = 0;
    bool continuation_listed = false;
    for (u4 i = 0; i < terminal->pred_count; i++) {
        u4 id = terminal->succ[i];
        if (id == C->id) {
            continuation_listed = true;
            continue;
        }
        const bbattr* b = m->bb_table[id];
        if ((b->flags & BB_DEAD) || b->quad_count == 0 || b->catbl[b->quad_count - 1]->opcode != ret)
            return false;
        others++;
    }
    return continuation_listed && others > 0;
}

// Accumulator locals and what the rewrite emits for one shape.
struct accumulators {
    u1 family_load, family_store, family_op2, family_op1, family_const;
    u2 words;
    u2 c, s;                // locals: c + s * r is the pending work
    bool uses_c, uses_s;
};

quadruple* load_local(method_compile_context* m, const accumulators& k, u4 pc, u2 local)
{
    return new_quad(m, pc, k.family_load, local);
}

quadruple* store_local(method_compile_context* m, const accumulators& k, u4 pc, u2 local)
{
    return new_quad(m, pc, k.family_store, local);
}

quadruple* operation(method_compile_context* m, const accumulators& k, u4 pc, u2 op)
{
    return new_quad(m, pc, k.family_op2, op);
}

quadruple* constant(method_compile_context* m, const accumulators& k, u4 pc, s4 v)
{
    quadruple* q = new_quad(m, pc, k.family_const, 0);
    q->flags_a |= QA_CONSTANT;
    if (k.family_const == OPC_LCONST) {
        q->subcode |= LCONST_SMALL;
        q->value = v == 1 ? LCONST_ONE : 0;
    } else {
        q->value = static_cast<u4>(v);
    }
    return q;
}

quadruple* copy_of(method_compile_context* m, const quadruple* src)
{
    quadruple* q = take_free_quadruple(m);
    memcpy(q, src, sizeof *q);
    return q;
}

// The step that folds operand x into the accumulators.  `x_on_stack`: x is
// the top of the operand stack (it is consumed); otherwise `x` is its load.
u4 emit_step(method_compile_context* m, const accumulators& k, const accumulating_return& a, quadruple** out,
             u4 pc)
{
    u4 n = 0;
    auto push_x = [&] {
        if (a.operand != nullptr)
            out[n++] = copy_of(m, a.operand);
    };
    switch (a.op) {
    case QOP_ADD:               // c += x
        push_x();
        out[n++] = load_local(m, k, pc, k.c);
        out[n++] = operation(m, k, pc, QOP_ADD);
        out[n++] = store_local(m, k, pc, k.c);
        break;
    case QOP_MUL:               // s *= x
        push_x();
        out[n++] = load_local(m, k, pc, k.s);
        out[n++] = operation(m, k, pc, QOP_MUL);
        out[n++] = store_local(m, k, pc, k.s);
        break;
    default:
        if (a.operand != nullptr) {     // r - x: c -= x
            out[n++] = load_local(m, k, pc, k.c);
            push_x();
            out[n++] = operation(m, k, pc, QOP_SUB);
            out[n++] = store_local(m, k, pc, k.c);
        } else {                        // x - r: c += s * x; s = -s
            out[n++] = load_local(m, k, pc, k.s);
            out[n++] = operation(m, k, pc, QOP_MUL);
            out[n++] = load_local(m, k, pc, k.c);
            out[n++] = operation(m, k, pc, QOP_ADD);
            out[n++] = store_local(m, k, pc, k.c);
            out[n++] = load_local(m, k, pc, k.s);
            out[n++] = new_quad(m, pc, k.family_op1, QOP_NEG);
            out[n++] = store_local(m, k, pc, k.s);
        }
        break;
    }
    return n;
}

// The entry block: c = 0, s = 1; it becomes block 1 so that the loop's
// header keeps a predecessor outside the loop.
bool insert_accumulator_entry(method_compile_context* m, const accumulators& k)
{
    if (mcc_cins_list(m) != nullptr)
        return false;
    quadruple** q = quad_array(m, 4);
    u4 n = 0;
    if (k.uses_c) {
        q[n++] = constant(m, k, 0, 0);
        q[n++] = store_local(m, k, 0, k.c);
    }
    if (k.uses_s) {
        q[n++] = constant(m, k, 0, 1);
        q[n++] = store_local(m, k, 0, k.s);
    }
    bbattr* entry = m->bb_table[0];
    u4 first = entry->succ[0];
    bbattr* I = append_block(m, m->bb_table[first], q, n, first);
    I->flags &= ~(BB_KIND_MASK | BB_HANDLER);
    I->try_region = -1;
    I->loop_depth = 0;
    entry->succ[0] = I->id;
    if (gen_cins_info(m, 0, static_cast<s4>(I->id), static_cast<s4>(I->id), CINS_AFTER) == 0)
        return false;
    return bb_renumbering(m, 0) != 0;
}

// c + s * value before the return of block b.
void combine_accumulators_at_return(method_compile_context* m, const accumulators& k, bbattr* b)
{
    quadruple** q = quad_array(m, b->quad_count + 4);
    u4 n = b->quad_count - 1;
    catbl_ncopy(q, b->catbl, n);
    quadruple* ret = b->catbl[n];
    u4 pc = static_cast<u4>(quad_source_pc(ret));
    if (k.uses_s) {
        q[n++] = load_local(m, k, pc, k.s);
        q[n++] = operation(m, k, pc, QOP_MUL);
    }
    if (k.uses_c) {
        q[n++] = load_local(m, k, pc, k.c);
        q[n++] = operation(m, k, pc, QOP_ADD);
    }
    q[n++] = ret;
    b->catbl = q;
    b->quad_count = n;
}

// Some return of the method follows no tail call.  A recursion without one
// ends only by an exception, in the end by running out of stack; as a loop
// it would never end.
bool has_base_case(method_compile_context* m, const misinfo* root)
{
    const bbattr* terminal = m->bb_table[m->bb_count - 1];
    for (u4 i = 0; i < terminal->pred_count; i++) {
        u4 id = terminal->succ[i];
        u4 tail_calls = 0;
        for (mi_call_site* s = root->call_sites; s != nullptr; s = s->next) {
            const bbattr* B = eligible(root, s, ELIGIBLE_TAIL) ? call_block(m, s) : nullptr;
            if (B != nullptr && B->succ[0] == id)
                tail_calls++;
        }
        // A return block entered from elsewhere too (a shared return of
        // `c ? x : f(...)`) returns without a tail call.
        if (tail_calls < m->bb_table[id]->pred_count)
            return true;
    }
    return false;
}

u2 root_local_count(const method_compile_context* m)
{
    u2 n = m->mb->nlocals;
    return m->local_count > n ? m->local_count : n;
}

} // namespace

mi_call_site* get_mp_if_applicable_for_extended_tail_recursion(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    if ((m->state_flags & MCC_MMI2JIT) || first_real_block(m) != 1 || !mi_recursion_frames_foldable(&ic->root))
        return nullptr;
    mi_call_site* found = nullptr;
    for (mi_call_site* s = ic->root.call_sites; s != nullptr; s = s->next) {
        if ((s->flags & MCS_DECISION_MASK) != (5u << MCS_DECISION_SHIFT))
            continue;
        if (found != nullptr || !eligible(&ic->root, s, ELIGIBLE_UNFOLD))
            return nullptr;
        found = s;
    }
    if (found == nullptr)
        return nullptr;
    bbattr* B = call_block(m, found);
    if (B == nullptr)
        return nullptr;
    const bbattr* C = m->bb_table[B->succ[0]];
    accumulating_return a;
    if (C->pred_count != 1 || !match_accumulating_return(C, &a) || !other_returns_match(m, C, a.ret))
        return nullptr;
    return found;
}

void do_extended_tail_recursion(inlining_context* ic, mi_call_site* s)
{
    method_compile_context* m = ic->m;
    bbattr* B = call_block(m, s);
    bbattr* C = m->bb_table[B->succ[0]];
    accumulating_return a;
    match_accumulating_return(C, &a);
    bool is_long = a.ret == OPC_LRETURN;
    accumulators k{};
    k.family_load = is_long ? OPC_LLOAD : OPC_ILOAD;
    k.family_store = is_long ? OPC_LSTORE : OPC_ISTORE;
    k.family_op2 = is_long ? OPC_LOP2 : OPC_IOP2;
    k.family_op1 = is_long ? OPC_LOP1 : OPC_IOP1;
    k.family_const = is_long ? OPC_LCONST : OPC_ICONST;
    k.words = is_long ? 2 : 1;
    u2 base = root_local_count(m);
    k.c = base;
    k.s = static_cast<u2>(base + k.words);
    k.uses_c = a.op == QOP_ADD || a.op == QOP_SUB;
    k.uses_s = a.op == QOP_MUL || (a.op == QOP_SUB && a.operand == nullptr);
    u2 locals = static_cast<u2>(base + 2 * k.words);

    // The returns to rewrite, before the renumbering changes the ids.
    bbattr* terminal = m->bb_table[m->bb_count - 1];
    bbattr** returns = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, terminal->pred_count * sizeof(bbattr*)));
    u4 return_count = 0;
    for (u4 i = 0; i < terminal->pred_count; i++)
        if (terminal->succ[i] != C->id)
            returns[return_count++] = m->bb_table[terminal->succ[i]];
    bbattr* first = m->bb_table[first_real_block(m)];
    if (!insert_accumulator_entry(m, k))
        return;

    u4 pos = static_cast<u4>(s->position);
    quadruple** q = quad_array(m, pos + s->params->param_count + 16);
    catbl_ncopy(q, B->catbl, pos);
    u4 n = pos;
    if (a.operand != nullptr)
        n += emit_step(m, k, a, q + n, s->pc);
    n += gen_bytecode_for_method_arglist_core(m, s, q + n, 0, 1, 0, nullptr, 0);
    if (a.operand == nullptr)
        n += emit_step(m, k, a, q + n, s->pc);
    q[n++] = new_goto(m, s->pc, first->id);
    B->catbl = q;
    B->quad_count = n;
    B->succ[0] = first->id;
    if (B->invocation_count > 0)
        B->invocation_count--;
    first->pred_count++;
    drop_continuation_edge(m, C);
    for (u4 i = 0; i < return_count; i++)
        combine_accumulators_at_return(m, k, returns[i]);
    // The entry block carries the new locals for the count that
    // update_maxstack_and_nlocals takes.
    m->bb_table[1]->local_count = locals;
    if (m->local_count < locals)
        m->local_count = locals;
    m->max_stack = static_cast<u2>(m->max_stack + 2 * k.words);
    s->flags |= MCS_EXPANDED;
    jit_hist_printf("Extended tail recursion [%s][%s] %s\n", m->mb->clazz->name, m->mb->name, m->mb->signature);
}

void do_tail_recursion_method_invocation_optimization(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    if (has_base_case(m, &ic->root))
        for (mi_call_site* s = ic->root.call_sites; s != nullptr; s = s->next)
            if (eligible(&ic->root, s, ELIGIBLE_TAIL))
                rewrite_tail_call_as_jump(ic, s);
    u4 words = ic->root.mb->args_size;
    m->max_stack = static_cast<u2>(m->max_stack + words);
}

namespace {

// One copy of blocks 1 to `body_end - 1` for the recursive call at site s,
// numbered from `base` (its entry block E takes `base` itself): E moves the
// call's arguments into the copy's locals (the method's own moved up by
// `locals`) and leads to the copy of the first block; the copy's returns
// jump to the call's continuation, its calls stay calls.  Returns E.
bbattr* unfold_method_body_once(method_compile_context* m, mi_call_site* s, u4 base, u4 body_end, u2 locals,
                                u2 stack)
{
    bbattr* B = call_block(m, s);
    bbattr* C = m->bb_table[B->succ[0]];
    bbattr* terminal = m->bb_table[m->bb_count - 1];
    u4 first = first_real_block(m);

    quadruple** moves = quad_array(m, s->params->param_count + 4);
    u4 k = gen_bytecode_for_method_arglist_core(m, s, moves, locals, 1, 0, nullptr, 0);
    bbattr* E = allocate_a_bbattr(m, base, B->start_pc, 0, 1, 0);
    take_frame_of(E, B);
    E->mb = m->mb;
    E->catbl = moves;
    E->quad_count = k;
    E->succ[0] = base + first;
    m->bb_table[base] = E;

    u4 copied = k;
    for (u4 i = 1; i < body_end; i++) {
        bbattr* src = m->bb_table[i];
        bbattr* b = duplicate_a_bbattr_for_inlining(base + i, src, base, locals, 0, 0, B, C, terminal, terminal->id, m);
        b->try_region = src->try_region;
        b->stack_word = src->stack_word;
        b->local_count = src->local_count;
        b->invocation_count = src->invocation_count;
        b->word_104 = ((bb_local_base(src) + locals) & 0xFFFFu)
                      | static_cast<u4>(bb_stack_base(src) + stack) << 16;
        m->bb_table[base + i] = b;
        if (!(b->flags & BB_DEAD))
            copied += b->quad_count;
    }
    m->total_quad_count += copied;
    return E;
}

// Frame-table accessors (the compile context's three inlining words: the
// table, its capacity, the next free index; FRAME_WORDS words an entry).
constexpr u4 FRAME_WORDS = 3;

// Frame entries for the copy at site s: one for the copy itself (the
// method, called from the root frame at the call's pc) and one for each
// body inlined so far, now inlined into the copy.  remap[k] is the entry of
// the copy that stands for entry k (remap[0] the copy's own).  False when
// the table cannot take them.
bool copy_frames(method_compile_context* m, const mi_call_site* s, u4 frames, u2* remap)
{
    auto* table = reinterpret_cast<u4*>(m->inliner_words[0]);
    u4 next = m->inliner_words[2];
    if (table == nullptr || next + frames > m->inliner_words[1] || next + frames > 0xFFFF)
        return false;
    for (u4 k = 0; k < frames; k++) {
        u4 e = next + k;
        remap[k] = static_cast<u2>(e);
        u4 parent;
        if (k == 0) {
            table[FRAME_WORDS * e] = reinterpret_cast<u4>(m->mb);
            parent = 0;
            table[FRAME_WORDS * e + 2] = s->pc;
        } else {
            table[FRAME_WORDS * e] = table[FRAME_WORDS * k];
            table[FRAME_WORDS * e + 2] = table[FRAME_WORDS * k + 2];
            // Entries are made after their parents: the parent's copy exists.
            u4 old_parent = (table[FRAME_WORDS * k + 1] - reinterpret_cast<u4>(table)) / (4 * FRAME_WORDS);
            parent = remap[old_parent];
        }
        table[FRAME_WORDS * e + 1] = reinterpret_cast<u4>(&table[FRAME_WORDS * parent]);
    }
    m->inliner_words[2] = next + frames;
    return true;
}

// The copy's quadruples (blocks first .. first + count - 1) run in the
// copy's frames.
void renumber_frames(method_compile_context* m, u4 first, u4 count, const u2* remap, u4 frames)
{
    for (u4 i = first; i < first + count; i++) {
        bbattr* b = m->bb_table[i];
        for (u4 k = 0; k < b->quad_count; k++) {
            quadruple* q = b->catbl[k];
            if (q != nullptr && q->body < frames)
                q->body = remap[q->body];
        }
    }
}

// The call becomes a jump to its copy's entry E; the call block no longer
// falls into the continuation, which the copy's returns reach instead.
void jump_into_copy(method_compile_context* m, mi_call_site* s, bbattr* E)
{
    bbattr* B = call_block(m, s);
    bbattr* C = m->bb_table[B->succ[0]];
    B->catbl[s->position] = new_goto(m, s->pc, E->id);
    B->succ[0] = E->id;
    if (B->invocation_count > 0)
        B->invocation_count--;
    C->pred_count--;
    s->flags |= MCS_EXPANDED;
}

} // namespace

void do_self_recursive_method_unfolding(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    // A transfer from the interpreter enters at a block of its own; the
    // loop table, once built, would not know the copies.
    if ((m->state_flags & MCC_MMI2JIT) || m->loop_count != 0 || m->bb_count < 3)
        return;
    u4 count = 0;
    for (mi_call_site* s = ic->root.call_sites; s != nullptr; s = s->next)
        if (eligible(&ic->root, s, ELIGIBLE_UNFOLD) && call_block(m, s) != nullptr)
            count++;
    if (count == 0)
        return;
    // A method in which a stack trace can be taken shows each copy as a
    // frame of its own (and the bodies inlined into it as frames above
    // that one); without room for those frames it keeps its calls.  So
    // does one holding inlined monitor regions: a copy would repeat their
    // region numbers.
    bool frames_kept = !mi_recursion_frames_foldable(&ic->root);
    u4 frames = m->inliner_words[0] != 0 ? m->inliner_words[2] : 1;
    if (frames_kept) {
        if (ic->sync_regions != 0 || m->inliner_words[0] == 0
            || m->inliner_words[2] + count * frames > m->inliner_words[1])
            return;
    }
    mi_call_site** sites = static_cast<mi_call_site**>(jit_wmem_alloc(m->pool1, count * sizeof(mi_call_site*)));
    u4 n = 0;
    for (mi_call_site* s = ic->root.call_sites; s != nullptr; s = s->next)
        if (eligible(&ic->root, s, ELIGIBLE_UNFOLD) && call_block(m, s) != nullptr)
            sites[n++] = s;

    // Each copy takes as many numbers as the body has blocks with block 0
    // (its entry block in block 0's place); the exit block moves behind
    // the last copy.
    u4 body_end = m->bb_count - 1;
    u4 terminal_id = body_end * (count + 1);
    int moved = 0;
    table_expansion(m, terminal_id + 1 - m->bb_count, 0, 0, 0, 0, 0, &moved);
    bbattr* terminal = m->bb_table[body_end];
    relink_terminal_link(m, terminal, terminal_id);
    m->bb_count = terminal_id + 1;

    u2 locals = root_local_count(m);
    u2 stack = m->max_stack;
    // Every copy is made from the body as it was: a call turned into a jump
    // before the last copy would be copied as a jump into another copy.
    bbattr** entries = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, count * sizeof(bbattr*)));
    u2* remap = static_cast<u2*>(jit_wmem_alloc(m->pool1, frames * sizeof(u2)));
    for (u4 i = 0; i < count; i++) {
        entries[i] = unfold_method_body_once(m, sites[i], body_end * (i + 1), body_end, locals, stack);
        if (frames_kept && copy_frames(m, sites[i], frames, remap))
            renumber_frames(m, body_end * (i + 1) + 1, body_end - 1, remap, frames);
    }
    for (u4 i = 0; i < count; i++)
        jump_into_copy(m, sites[i], entries[i]);
    m->local_count = static_cast<u2>(2 * locals);
    m->max_stack = static_cast<u2>(2 * stack);
    jit_hist_printf("Unfolded [%s][%s] %s at %u call%s\n", m->mb->clazz->name, m->mb->name, m->mb->signature, count,
                    count == 1 ? "" : "s");
}

void mi_recursion_transformations(inlining_context* ic)
{
    if (!(compile_option_flag & OPT1_NEXTTAILREC)) {
        if (mi_call_site* s = get_mp_if_applicable_for_extended_tail_recursion(ic)) {
            do_extended_tail_recursion(ic, s);
            return;
        }
    }
    do_tail_recursion_method_invocation_optimization(ic);
    const methodblock* mb = ic->root.mb;
    if (mb->exception_table_length == 0 && ic->root.jsr_count == 0)
        do_self_recursive_method_unfolding(ic);
}
