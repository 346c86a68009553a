// Inlining decision: the call-tree walk under budgets, the argument records,
// the bottom-up stack-frame-safety judgement and the classification that
// gives every call site of the tree a decision (1 and 2 inline, 3 and 4
// inline a dispatched call on the caller's own `this` (method versioning),
// 7 keep the call).
//
// Runs in the front end after the root's prescan (`mi2_analysis_driver`);
// reads and extends the root `misinfo` and its call sites, creates the
// callees' records (prescanned, in their hash buckets), and marks the return
// point of every call that will be expanded as a block leader of its method,
// so that the call ends its block when the method's quadruples are made.
//
// What this system expands: calls whose target is fixed (static, private,
// final, super, constructors) and that the call-tree walk analysed, and
// virtual and interface calls whose single target the class hierarchy shows
// (expanded behind a class-hierarchy guard).  A virtual call whose target
// is only a guess (the hierarchy shows overriders) is expanded behind a
// method-block guard.  A guessed interface target, or a callee with an
// exception table or subroutines, keeps its call (decision 7).  A
// synchronized callee is expanded as any other: the expansion frames its
// body with a monitor region, whose node the exception filter releases when
// an exception leaves the body.  A call of the root to itself gets decision
// 6 in tail position and 5 outside loops (the recursion transformations,
// mi_recur.cpp).
#include <string.h>

#include "dataflow/dataflow.h"
#include "base/base.h"
#include "frontend/frontend.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

constexpr s4 BUDGET_INSTRUCTIONS = 4096, BUDGET_BLOCKS = 1024, BUDGET_STACK = 128, BUDGET_LOCALS = 128;
constexpr s4 ABSOLUTE_DEPTH = 10;               // no site deeper than this is ever expanded
constexpr u4 DECISION_LOOP = 1, DECISION_PLAIN = 2, DECISION_UNFOLD = 5, DECISION_TAIL_JUMP = 6, DECISION_KEEP = 7;
constexpr u4 DECISION_VERSIONED_LOOP = 3, DECISION_VERSIONED = 4;   // the receiver is the caller's `this`
constexpr u4 TARGET_METHOD = 0x100, TARGET_MISINFO = 0x200;
constexpr u4 DISPATCH_VIRTUAL = 0x300000;
constexpr u4 KEEP_ON_BUDGET = MCS_EMPTY_CALLEE | MCS_TRIVIAL_CALLEE | MCS_SMALL_CALLEE;

u4 target_kind(const mi_call_site* s) { return s->flags & MCS_TARGET_MASK; }
misinfo* callee_record(const mi_call_site* s)
{
    return target_kind(s) == TARGET_MISINFO ? static_cast<misinfo*>(s->target) : nullptr;
}
methodblock* callee_mb(const mi_call_site* s)
{
    if (target_kind(s) == TARGET_METHOD)
        return static_cast<methodblock*>(s->target);
    if (misinfo* r = callee_record(s))
        return r->mb;
    return nullptr;
}

void set_decision(mi_call_site* s, u4 d) { s->flags = (s->flags & ~MCS_DECISION_MASK) | d << MCS_DECISION_SHIFT; }
u4 decision_of(const mi_call_site* s) { return (s->flags & MCS_DECISION_MASK) >> MCS_DECISION_SHIFT; }

bool over_budget(const inlining_context* ic)
{
    for (int i = 0; i < 4; i++)
        if (ic->sums[i] > ic->budgets[i])
            return true;
    return false;
}

void add_counts(inlining_context* ic, const misinfo* r, s4 stack, s4 locals)
{
    ic->sums[0] += static_cast<s4>(r->instruction_count);
    ic->sums[1] += static_cast<s4>(r->block_count);
    if (ic->sums[2] < stack)
        ic->sums[2] = stack;
    if (ic->sums[3] < locals)
        ic->sums[3] = locals;
}

// Queue items, recycled through the context's free list.
mi_queue_item* new_item(method_compile_context* m, inlining_context* ic, misinfo* r, mi_call_site* sites, s4 depth,
                        s4 stack, s4 locals)
{
    mi_queue_item* it = ic->queue_free;
    if (it != nullptr)
        ic->queue_free = it->next;
    else
        it = static_cast<mi_queue_item*>(jit_wmem_alloc(m->pool1, sizeof(mi_queue_item)));
    *it = mi_queue_item{nullptr, r, sites, depth, stack, locals};
    return it;
}

void append(inlining_context* ic, mi_queue_item* it)
{
    if (ic->queue_tail != nullptr)
        ic->queue_tail->next = it;
    else
        ic->queue_head = it;
    ic->queue_tail = it;
}

mi_queue_item* take(inlining_context* ic)
{
    mi_queue_item* it = ic->queue_head;
    if (it != nullptr) {
        ic->queue_head = it->next;
        if (ic->queue_head == nullptr)
            ic->queue_tail = nullptr;
    }
    return it;
}

void recycle(inlining_context* ic, mi_queue_item* it)
{
    it->next = ic->queue_free;
    ic->queue_free = it;
}

void drop_walk_marks(mi_call_site* s)
{
    for (; s != nullptr; s = s->next)
        if ((s->flags & MCS_ANALYSE) && !(s->flags & KEEP_ON_BUDGET))
            s->flags &= ~MCS_ANALYSE;
}

// Parameter types from a signature: one entry per parameter.
void build_types(method_compile_context* m, call_site_param_record* p, const methodblock* mb)
{
    bool instance = !(mb->access & ACC_STATIC);
    u4 n = instance ? 1 : 0;
    const char* sig = mb->signature;
    for (const char* c = sig + 1; *c != ')' && *c != '\0'; c++) {
        while (*c == '[')
            c++;
        if (*c == 'L')
            while (*c != ';' && *c != '\0')
                c++;
        n++;
    }
    p->param_count = static_cast<u2>(n);
    p->types = static_cast<u2*>(jit_wmem_alloc(m->pool1, (n + 1) * sizeof(u2)));
    p->param_words = static_cast<u1*>(jit_wmem_alloc(m->pool1, n + 1));
    u4 i = 0, words = 0;
    if (instance) {
        p->types[i] = PT_REF;
        p->param_words[i++] = 1;
        words = 1;
    }
    for (const char* c = sig + 1; *c != ')' && *c != '\0'; c++) {
        u2 t = PT_REF;
        switch (*c) {
        case 'B': case 'C': case 'I': case 'S': case 'Z': t = PT_INT | PT_INT_LIKE; break;
        case 'F': t = PT_FLOAT | PT_FLOAT_LIKE; break;
        case 'J': t = PT_LONG | PT_INT_LIKE | PT_TWO_WORDS; break;
        case 'D': t = PT_DOUBLE | PT_FLOAT_LIKE | PT_TWO_WORDS; break;
        case '[':
            while (*c == '[')
                c++;
            if (*c == 'L')
                while (*c != ';' && *c != '\0')
                    c++;
            break;
        case 'L':
            while (*c != ';' && *c != '\0')
                c++;
            break;
        default: break;
        }
        p->types[i] = t;
        p->param_words[i++] = (t & PT_TWO_WORDS) ? 2 : 1;
        words += (t & PT_TWO_WORDS) ? 2 : 1;
    }
    p->word_count = static_cast<u2>(words);
}

// The walk of one method: links its sites to callee records, making them,
// and queues the callees that have call sites of their own.
void mi_traverse_a_method_impl(method_compile_context* m, misinfo* r, inlining_context* ic, s4 depth, s4 stack,
                               s4 locals)
{
    for (mi_call_site* s = r->call_sites; s != nullptr; s = s->next) {
        if (over_budget(ic)) {
            drop_walk_marks(s);
            return;
        }
        if (!(s->flags & MCS_ANALYSE))
            continue;
        if (s->flags & MCS_SELF_RECURSIVE) {
            s->target = r;
            s->flags = (s->flags & ~MCS_TARGET_MASK) | TARGET_MISINFO;
            continue;
        }
        if (s->flags & (MCS_TRIVIAL_CALLEE | MCS_EMPTY_CALLEE))
            continue;
        methodblock* t = callee_mb(s);
        if (t == nullptr)
            continue;
        misinfo* callee = search_existing_misinfo(ic, t);
        if (callee == nullptr && !(t->jit_flags & MBJ_NOT_INLINABLE)
            && (depth < mi_analysis_depth || ((s->flags & (MCS_EMPTY_CALLEE | MCS_SMALL_CALLEE)) && depth <= 9))) {
            callee = setup_misinfo_for_analyzed_invocation(m, t, r, ic->ee);
            if (callee != nullptr && callee->call_sites != nullptr && !(t->jit_flags & MBJ_NOT_INLINABLE)
                && !((compile_option3_flag & OPT3_NNESTEDVIRTUAL) && (t->jit_flags & MBJ_FRAME_UNSAFE)))
                append(ic, new_item(m, ic, callee, callee->call_sites, depth + 1, t->maxstack + stack,
                                    t->nlocals + locals));
        }
        if (callee == nullptr) {
            if (t->jit_flags & MBJ_NOT_INLINABLE)
                s->flags &= ~MCS_CANDIDATE;
            continue;
        }
        s->target = callee;
        s->flags = (s->flags & ~MCS_TARGET_MASK) | TARGET_MISINFO;
        add_counts(ic, callee, callee->mb->maxstack + stack, callee->mb->nlocals + locals);
        add_a_misinfo_to_caller_list(m, r, callee);
    }
}

// How one call site bears on its method's stack-frame-traversal safety.
enum class site_safety { passed, marked, unsafe };

site_safety judge_site(const mi_call_site* s, s4 depth, inlining_context* ic)
{
    if (misinfo* c = callee_record(s)) {
        u4 f = c->mb->jit_flags;
        return (f & MBJ_FRAME_UNSAFE) ? site_safety::unsafe : (f & MBJ_FRAME_SAFE) ? site_safety::passed
                                                                                   : site_safety::marked;
    }
    if (target_kind(s) != TARGET_METHOD)
        return site_safety::marked;
    auto* t = static_cast<methodblock*>(s->target);
    if (t->jit_flags & MBJ_FRAME_UNSAFE)
        return site_safety::unsafe;
    if (t->jit_flags & MBJ_FRAME_SAFE)
        return site_safety::passed;
    if (t->access & ACC_NATIVE)
        return is_stackframe_traversal_safe_native_invocation(t) ? site_safety::passed : site_safety::unsafe;
    // A callee that passes the scan was not walked: the call stays
    // unjudged (marked), and so does one too deep or too long to scan.
    if (depth < mi_sm_check_depth && t->code_length < static_cast<u4>(mi_sm_check_bc_size)
        && !is_stackframe_traversal_safe_mb(t, depth + 1, ic)) {
        if (t->jit_flags & MBJ_FRAME_UNSAFE)
            return site_safety::unsafe;
        if (t->jit_flags & MBJ_FRAME_SAFE)
            return site_safety::passed;
    }
    return site_safety::marked;
}

// Safety of one method for stack-frame traversal, judged from its sites after
// its callees were judged: safe when every site was passed over, unsafe when
// one is a call dispatched at run time or reaches an unsafe method.
void judge_record(misinfo* r, s4 depth, inlining_context* ic)
{
    bool all_safe = true, unsafe = false;
    for (mi_call_site* s = r->call_sites; s != nullptr; s = s->next) {
        if (s->flags & MCS_SELF_RECURSIVE)
            continue;
        if (s->flags & MCS_DISPATCH_RUNTIME) {
            unsafe = true;
            all_safe = false;
            continue;
        }
        site_safety v = judge_site(s, depth, ic);
        if (v == site_safety::passed)
            continue;
        if (v == site_safety::unsafe)
            unsafe = true;
        s->flags |= MCS_SAFETY_JUDGED;
        if (compile_option3_flag & OPT3_NNESTEDVIRTUAL)
            s->flags &= ~MCS_ANALYSE;
        all_safe = false;
    }
    if (unsafe)
        r->mb->jit_flags |= MBJ_FRAME_UNSAFE;
    else if (all_safe)
        r->mb->jit_flags |= MBJ_FRAME_SAFE;
}

void inherit_walk(misinfo* r, s4 depth, inlining_context* ic)
{
    for (mi_call_site* s = r->call_sites; s != nullptr; s = s->next) {
        misinfo* c = callee_record(s);
        if (c == nullptr || (s->flags & MCS_SELF_RECURSIVE) || (c->flags & MIS_VISIT_INHERIT)
            || (s->flags & (MCS_CANDIDATE | MCS_ANALYSE)) != (MCS_CANDIDATE | MCS_ANALYSE) || depth > ABSOLUTE_DEPTH)
            continue;
        c->flags |= MIS_VISIT_INHERIT;
        inherit_walk(c, depth + 1, ic);
    }
    for (mi_call_site* s = r->call_sites; s != nullptr; s = s->next) {
        misinfo* c = callee_record(s);
        if (c == nullptr || (s->flags & MCS_SELF_RECURSIVE))
            continue;
        if ((compile_option3_flag & OPT3_NINLINEUNRESOLVED) && (c->flags & MIS_UNRESOLVED_REF)
            && c->mb->clazz != r->mb->clazz)
            s->flags &= ~MCS_ANALYSE;
        if ((c->mb->jit_flags & MBJ_RECURSIVE) && c->mb != r->mb)
            s->flags &= ~MCS_ANALYSE;
    }
    // The root is judged at depth 0, every record below it at depth 1.
    judge_record(r, depth == 0 ? 0 : 1, ic);
}

// An instruction other than an invoke that may raise: array access,
// division, and (conservatively) every instruction from getstatic up.  A
// quick form counts as the instruction it stands for: a method compiled
// after the interpreter ran it holds quickened invokes and constant loads,
// and counting those as raising kept every recursion that had run
// interpreted (the usual case at a positive threshold) from its rewrite.
bool may_raise_besides_calls(const misinfo* r)
{
    const methodblock* mb = r->mb;
    for (u4 pc = 0; pc < mb->code_length; pc++) {
        if (r->starts == nullptr || !mi_bit(r->starts, pc))
            continue;
        u1 op = mb->code[pc];
        if (mi_is_invoke(op) || (op >= BC_LDC_QUICK_ && op <= BC_LDC2_W_QUICK_))
            continue;
        if ((op >= 0x2e && op <= 0x35) || (op >= 0x4f && op <= 0x56) || op == 0x6c || op == 0x6d || op == 0x70
            || op == 0x71 || op >= BC_GETSTATIC_)
            return true;
    }
    return r->starts == nullptr;
}

} // namespace

bool mi_recursion_frames_foldable(const misinfo* r)
{
    if (r->allocation_count > 0 || may_raise_besides_calls(r))
        return false;
    for (const mi_call_site* o = r->call_sites; o != nullptr; o = o->next)
        if (!(o->flags & MCS_SELF_RECURSIVE))
            return false;
    return true;
}

namespace {

// The receiver of a self-call is r's own `this`, never reassigned (a guessed
// target does not matter: the specialised body runs only for receivers
// whose method is r's).
bool recursive_guard_condition(const misinfo* r, const mi_call_site* s)
{
    const methodblock* mb = r->mb;
    return !(compile_option3_flag & OPT3_NMETHODVERSIONING) && mb->nlocals >= 1 && !(mb->access & ACC_STATIC)
           && mi_calls_on_own_this(r, s);
}

// A call of the root to itself: 6 in tail position (it becomes a jump), 5
// outside loops (a candidate for the accumulating rewrite); everything else
// keeps its call.  A call dispatched at run time may reach an override; it
// is chosen only when its receiver is the root's own never-reassigned
// `this` (a virtual call), for the body that the specialisation by `this`
// keeps for receivers whose method is the root itself; without that
// specialisation it stays a call.  A synchronized method keeps its calls,
// since a jump back to its first block would not pass its monitor exit.
u4 decide_self_recursive(const misinfo* r, const mi_call_site* s, s4 depth)
{
    const methodblock* t = r->mb;
    if (depth != 0 || callee_record(s) != r || s->params == nullptr)
        return DECISION_KEEP;
    if ((s->flags & MCS_DISPATCH_RUNTIME)
        && ((s->flags & MCS_DISPATCH_MASK) != DISPATCH_VIRTUAL || !recursive_guard_condition(r, s)))
        return DECISION_KEEP;
    if (t->exception_table_length > 0 || r->jsr_count > 0 || (t->access & ACC_SYNCHRONIZED)
        || (r->flags & MIS_IRREGULAR) || r->special_call_count > 0)
        return DECISION_KEEP;
    // A jump folds the frames of the recursion away for good: only a method
    // in which no stack trace can be taken (it raises nothing, allocates
    // nothing, calls nothing else) loses them.  Any other tail call is
    // unfolded like the other calls: the copy of the body keeps a frame of
    // its own in the inlined-frame table.
    if ((s->flags & MCS_TAIL) && mi_recursion_frames_foldable(r))
        return DECISION_TAIL_JUMP;
    if (!(s->flags & MCS_IN_LOOP))
        return DECISION_UNFOLD;
    return DECISION_KEEP;
}

// Method versioning: a dispatched call whose receiver is r's own `this`,
// never reassigned, on a target the class hierarchy shows (not a guess).
bool on_own_this(const misinfo* r, const mi_call_site* s)
{
    const call_site_param_record* p = s->params;
    const methodblock* mb = r->mb;
    return !(compile_option3_flag & OPT3_NMETHODVERSIONING) && !(s->flags & MCS_GUESS) && p != nullptr
           && p->param_count > 0 && (p->types[0] & PT_IN_LOCAL) && p->receiver_local == 0 && mb->nlocals >= 1
           && !(mb->access & ACC_STATIC) && !(r->flags & MIS_STORES_RECEIVER);
}

// The decision of one site of method r.
u4 decide_site(const misinfo* r, const mi_call_site* s, s4 depth)
{
    if (!(s->flags & MCS_CANDIDATE))
        return DECISION_KEEP;
    // A virtual call whose single target the class hierarchy shows but
    // whose body is not walked (a trivial callee, left to the trivial-method
    // expander, or one too large to inline) is bound to that target behind
    // the class-hierarchy guard.
    if (mi_bind_without_body(s))
        return (s->flags & MCS_IN_LOOP) ? DECISION_LOOP : DECISION_PLAIN;
    misinfo* c = callee_record(s);
    if (c == nullptr || !(s->flags & MCS_ANALYSE))
        return DECISION_KEEP;
    if (s->flags & MCS_SELF_RECURSIVE)
        return decide_self_recursive(r, s, depth);
    // A call dispatched at run time is inlined behind a guard: a
    // class-hierarchy guard when its target is the single one the hierarchy
    // shows, a method-block guard when the target is a guess among several
    // (a virtual call: the guard reads the receiver's method-table entry at
    // the call's slot; an interface call: the guard compares the receiver's
    // class with the target's).  Without class-hierarchy analysis every
    // single target is tested the same way.
    if ((s->flags & MCS_DISPATCH_RUNTIME)
        && ((compile_option2_flag & OPT2_NCHA) ? !mi_guess_guardable(s)
                                               : (!(s->flags & MCS_CHA_BOUND)
                                                  || ((s->flags & MCS_GUESS) && !mi_guess_guardable(s)))))
        return DECISION_KEEP;
    const methodblock* t = c->mb;
    if (t->exception_table_length > 0 || c->jsr_count > 0 || (t->access & (ACC_NATIVE | ACC_ABSTRACT))
        || (c->flags & MIS_IRREGULAR) || c->special_call_count > 0)
        return DECISION_KEEP;
    if ((compile_option3_flag & OPT3_NNESTEDVIRTUAL) && (t->jit_flags & MBJ_FRAME_UNSAFE))
        return DECISION_KEEP;
    if (depth > 0 && (compile_option_flag & OPT1_NNINLINING))
        return DECISION_KEEP;
    bool versioned = (s->flags & MCS_DISPATCH_RUNTIME) && on_own_this(r, s);
    if (s->flags & MCS_IN_LOOP)
        return (compile_option_flag & OPT1_NINLININGILOOP) ? DECISION_KEEP
                                                           : versioned ? DECISION_VERSIONED_LOOP : DECISION_LOOP;
    return (compile_option_flag & OPT1_NINLININGOLOOP) ? DECISION_KEEP
                                                       : versioned ? DECISION_VERSIONED : DECISION_PLAIN;
}

// Decides the sites of r; a decision other than 7 ends the call's block.
void decide_record(misinfo* r, s4 depth, s4 depth_limit)
{
    for (mi_call_site* s = r->call_sites; s != nullptr; s = s->next) {
        if (decision_of(s) == DECISION_KEEP)
            continue;
        u4 d = decide_site(r, s, depth);
        if (d != DECISION_KEEP && depth >= depth_limit)
            d = DECISION_KEEP;
        set_decision(s, d);
        if (d == DECISION_KEEP)
            continue;
        if (d == DECISION_UNFOLD || d == DECISION_TAIL_JUMP)
            r->flags |= MIS_RECURSIVE | ((s->flags & MCS_DISPATCH_RUNTIME) ? MIS_SPECIALIZE : 0);
        if (d == DECISION_VERSIONED_LOOP)
            r->flags |= MIS_SPECIALIZE | MIS_GUARDED_NONREC;
        s->flags |= MCS_SPLITS_BLOCK;
        u1 op = r->mb->code[s->pc];
        u4 after = s->pc + (op == BC_INVOKEINTERFACE_ || op == BC_INVOKEINTERFACE_QUICK_ ? 5 : 3);
        if (after < r->mb->code_length && !mi_bit(r->leaders, after)) {
            mi_set_bit(r->leaders, after);
            mi_set_bit(r->live_leaders, after);
            r->block_count++;
        }
    }
}

void keep_rest(mi_call_site* s)
{
    for (; s != nullptr; s = s->next)
        if ((s->flags & MCS_ANALYSE) && !(s->flags & KEEP_ON_BUDGET))
            set_decision(s, DECISION_KEEP);
}

} // namespace

void method_invocation_analysis(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    misinfo* root = &ic->root;
    memset(ic->sums, 0, sizeof ic->sums);
    if (root->call_sites == nullptr)
        return;
    detect_invocations_within_loop(root, ic);
    add_counts(ic, root, root->mb->maxstack, root->mb->nlocals);
    append(ic, new_item(m, ic, root, root->call_sites, 0, root->mb->maxstack, root->mb->nlocals));
    while (mi_queue_item* it = take(ic)) {
        auto* r = static_cast<misinfo*>(it->item);
        if (over_budget(ic))
            drop_walk_marks(r->call_sites);
        else
            mi_traverse_a_method_impl(m, r, ic, it->depth, it->max_stack, it->locals);
        recycle(ic, it);
    }
}

// A site whose body may be inlined (a walked callee with a record of its
// own, neither trivial nor empty) gets a conversion table.
constexpr u4 CONV_TABLE_MASK = MCS_TRIVIAL_CALLEE | MCS_EMPTY_CALLEE | MCS_ANALYSE | MCS_TARGET_MASK;
constexpr u4 CONV_TABLE_WANTED = MCS_ANALYSE | TARGET_MISINFO;

void parameter_analysis_on_bytecode(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    if (ic->root.call_sites == nullptr)
        return;
    // Breadth-first over the records, each once.
    append(ic, new_item(m, ic, &ic->root, nullptr, 0, 0, 0));
    while (mi_queue_item* it = take(ic)) {
        auto* r = static_cast<misinfo*>(it->item);
        recycle(ic, it);
        if (r->flags & MIS_VISIT_ARGS)
            continue;
        r->flags |= MIS_VISIT_ARGS;
        for (mi_call_site* s = r->call_sites; s != nullptr; s = s->next) {
            misinfo* c = callee_record(s);
            // A dispatched call on a guessed target whose body is not
            // walked is still bound behind a compare of its receiver, which
            // takes the argument record.
            const methodblock* t = c != nullptr ? c->mb : nullptr;
            if (c == nullptr && (s->flags & MCS_DISPATCH_RUNTIME) && target_kind(s) == TARGET_METHOD
                && ((s->flags & MCS_GUESS) || (compile_option2_flag & OPT2_NCHA)))
                t = static_cast<const methodblock*>(s->target);
            if (!(s->flags & MCS_CANDIDATE) || t == nullptr || s->params != nullptr)
                continue;
            auto* p = static_cast<call_site_param_record*>(jit_wmem_alloc(m->pool1, sizeof(call_site_param_record)));
            memset(p, 0, sizeof *p);
            p->receiver_local = -1;
            p->frame_index = -2;
            build_types(m, p, t);
            s->params = p;
            if (p->param_count > 0) {
                analysis_a_invocation_parameter_loader_on_bytecode(s, r, ic);
                u4 kind = s->flags & MCS_KIND_MASK;
                if (kind == MI_KIND_OBJECT)
                    check_receiver_class_is_object(s, r->mb);
                if (c != nullptr && !(s->flags & MCS_SELF_RECURSIVE) && kind != MI_KIND_OBJECT
                    && ((s->flags & CONV_TABLE_MASK) == CONV_TABLE_WANTED || (s->flags & MCS_DISPATCH_RUNTIME)))
                    build_conversion_table(s, r->mb, ic);
            }
            if (c != nullptr && !(c->flags & MIS_VISIT_ARGS))
                append(ic, new_item(m, ic, c, nullptr, 0, 0, 0));
        }
    }
}

void inherit_information_from_callee_to_caller(inlining_context* ic)
{
    misinfo* root = &ic->root;
    if (root->call_sites != nullptr) {
        root->flags |= MIS_VISIT_INHERIT;
        inherit_walk(root, 0, ic);
    }
    if (!(root->mb->jit_flags & MBJ_FRAME_SAFE))
        ic->flags |= MIC_NOT_FRAME_SAFE;
}

void classify_method_invocations(inlining_context* ic)
{
    method_compile_context* m = ic->m;
    misinfo* root = &ic->root;
    s4 depth_limit = mi_analysis_depth;
    if (ic->flags & MIC_NOT_FRAME_SAFE) {
        s4 caps[4] = {BUDGET_INSTRUCTIONS, BUDGET_BLOCKS, BUDGET_STACK, BUDGET_LOCALS};
        s4 own[4] = {3 * static_cast<s4>(root->instruction_count), 3 * static_cast<s4>(root->block_count),
                     3 * static_cast<s4>(root->mb->maxstack), 3 * static_cast<s4>(root->mb->nlocals)};
        for (int i = 0; i < 4; i++)
            ic->budgets[i] = own[i] < caps[i] ? own[i] : caps[i];
        depth_limit = mi_nested_vinvoke_analysis_depth;
    }
    memset(ic->sums, 0, sizeof ic->sums);
    if (root->call_sites == nullptr)
        return;
    ic->root_calls = root->call_sites;
    add_counts(ic, root, root->mb->maxstack, root->mb->nlocals);
    if (over_budget(ic)) {
        for (mi_call_site* s = root->call_sites; s != nullptr; s = s->next)
            set_decision(s, DECISION_KEEP);
        return;
    }
    // Breadth-first: a callee's counts enter the sums when its site is
    // chosen; the first site that passes a budget keeps its call, and so do
    // all later ones.
    append(ic, new_item(m, ic, root, root->call_sites, 0, root->mb->maxstack, root->mb->nlocals));
    bool stopped = false;
    while (mi_queue_item* it = take(ic)) {
        auto* r = static_cast<misinfo*>(it->item);
        if (stopped) {
            keep_rest(r->call_sites);
            for (mi_call_site* s = r->call_sites; s != nullptr; s = s->next)
                set_decision(s, DECISION_KEEP);
            recycle(ic, it);
            continue;
        }
        if (r->flags & MIS_VISIT_CLASSIFY) {
            // A callee met again: its sites were decided at its first visit.
            recycle(ic, it);
            continue;
        }
        r->flags |= MIS_VISIT_CLASSIFY;
        for (mi_call_site* s = r->call_sites; s != nullptr; s = s->next) {
            if (it->depth > ABSOLUTE_DEPTH || decide_site(r, s, it->depth) == DECISION_KEEP) {
                set_decision(s, DECISION_KEEP);
                continue;
            }
            if ((s->flags & MCS_SELF_RECURSIVE) || mi_bind_without_body(s))
                continue;
            misinfo* c = callee_record(s);
            add_counts(ic, c, c->mb->maxstack + it->max_stack, c->mb->nlocals + it->locals);
            if (over_budget(ic)) {
                for (mi_call_site* k = s; k != nullptr; k = k->next)
                    set_decision(k, DECISION_KEEP);
                stopped = true;
                break;
            }
            if (s->params != nullptr)
                s->params->nested = c->call_sites;
            if (c->call_sites != nullptr)
                append(ic, new_item(m, ic, c, c->call_sites, it->depth + 1, c->mb->maxstack + it->max_stack,
                                    c->mb->nlocals + it->locals));
        }
        decide_record(r, it->depth, depth_limit);
        recycle(ic, it);
    }
}

int mi2_analysis_driver(method_compile_context* m)
{
    inlining_context* ic = m->inlining;
    if (ic == nullptr)
        return 0;
    s4 budgets[4] = {BUDGET_INSTRUCTIONS, BUDGET_BLOCKS, BUDGET_STACK, BUDGET_LOCALS};
    memcpy(ic->budgets, budgets, sizeof budgets);
    method_invocation_analysis(ic);
    parameter_analysis_on_bytecode(ic);
    inherit_information_from_callee_to_caller(ic);
    if (ic->flags & MIC_NOT_FRAME_SAFE)
        memcpy(ic->budgets, budgets, sizeof budgets);
    classify_method_invocations(ic);
    return 0;
}

void set_compile_status_for_method_inlining(method_compile_context*) {}
