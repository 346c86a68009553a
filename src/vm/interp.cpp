// The interpreter: vm_interpret and its dispatch loop.  The loop's helpers
// (operand decoding, conversions, field transfers, the paths out of line)
// are in interp_ops.h and interp_ops.cpp.
//
// Entered only from the assembly entries (invokers, selectors and the
// activations vm_call_java starts through them) with an activation record
// whose registration, R_act and T are linked.  One run of the loop executes
// every interpreted frame of the activation: an invoke of a method that is
// interpreted too pushes a frame and continues here; compiled, replaced and
// abstract callees go out through their invoker (vm_callout); natives run
// through the JNI path of interp_invoke.cpp.
//
// Rules the loop keeps:
//  - frame->lastpc is the address of the instruction being executed, stored
//    before anything that can throw, call out or walk the stack, and
//    frame->insn_sp the operand-stack pointer at its start: every word the
//    frame may still read lies in the locals or below it (the collector's
//    view of a frame stopped in a call to the VM); a result pushed before
//    another call that may collect raises it;
//  - before a call-out the operand-stack pointer (below the arguments) is
//    in frame->saved_sp, and after it the loop reloads its state from the
//    current frame (EE+8), as it does after a restart;
//  - nothing faults by design: null references, array bounds, division by
//    zero, MIN / -1, casts and stack room are checked explicitly;
//  - float and double arithmetic is SSE (strict IEEE single and double);
//    f2i, d2i, f2l and d2l saturate and send NaN to 0;
//  - two-word values occupy slots w (HIGH half) and w+1 (LOW half).
//
// Exceptions raised here (4.5 messages) are searched in the current frame's
// private exception table, then in its callers within the activation; an
// exception not caught by the activation's first frame returns to the entry
// with the exception pending.  A raise from compiled code that one of this
// activation's frames catches comes back through the catch point
// (vm_catch_point) as a second return of vm_interpret.
#include <climits>
#include <cmath>
#include <cstring>

#include "interp.h"
#include "interp_ops.h"

using namespace interp_ops;

namespace {

// Declared ahead because vm_interpret comes before the definition. Both unnamed namespace blocks
// in this file are the same namespace, so the later definition matches this declaration.
VM_INTERP_TEXT u4 interp_run(vm_activation* act, int how);

}  // namespace

// Control can come back from vm_catch_point more than once for one activation: first with 0, which
// starts the target method, and later with a nonzero value when a frame here catches a raise. Each
// return starts interp_run anew, so no local variable of the earlier run survives and the loop
// must rebuild its state from act and the EE.
extern "C" VM_INTERP_TEXT u4 vm_interpret(vm_activation* act)
{
    int how = vm_catch_point(&act->reg.next);
    // The resume point is recorded on the first return and left alone on a later one, when the
    // activation is already under way.
    if (how == 0)
        act->reg.resume = act->reg.save_esp;
    return interp_run(act, how);
}

namespace {

// Refreshes the copies that depend on frame and must follow each change of frame. It leaves sp and
// pc out because their source depends on how the frame was reached: optop_base and the method's
// code for a new frame, saved_sp and lastpc after a call, the handler address after a catch.
#define LOAD_FRAME()                                                                     \
    do {                                                                                 \
        mb = frame->method;                                                              \
        locals = frame->locals;                                                          \
        cp = frame->constant_pool;                                                       \
    } while (0)
// A bare block and not do/while(0), because its continue has to reach the dispatch loop; inside a
// do/while(0) it would merely end that. For the same reason it cannot be used within a nested loop
// of a case. The offset counts from the opcode byte, which pc still addresses.
#define NEXT(n)                                                                          \
    {                                                                                    \
        pc += (n);                                                                       \
        continue;                                                                        \
    }
// Leaves the case by goto, so any pops already done need no undoing: the exception path rebuilds
// sp from the frame it resumes in.
#define THROW(cls, msg)                                                                  \
    do {                                                                                 \
        vm_throw(ee, cls, msg);                                                          \
        goto exception;                                                                  \
    } while (0)
#define NPE() THROW("java/lang/NullPointerException", nullptr)
// Expands to an if without braces, so an else written after it would bind to this test. It may
// follow a pop of the reference, since frame->insn_sp still covers the operands the instruction
// started with.
#define NULL_CHECK(o)                                                                    \
    if (!(o))                                                                            \
    NPE()
// The comma makes sp move first, so sp[0] and sp[1] are the two words just popped. With 1 in sp[0]
// and 2 in sp[1] the value is 0x100000002.
#define POPL() (sp -= 2, (static_cast<u8>(sp[0]) << 32) | sp[1])
// The argument is evaluated once into v_ before either slot is written, so it may itself be
// computed from words that the push overwrites.
#define PUSHL(v)                                                                         \
    do {                                                                                 \
        u8 v_ = (v);                                                                     \
        sp[0] = static_cast<u4>(v_ >> 32);                                               \
        sp[1] = static_cast<u4>(v_);                                                     \
        sp += 2;                                                                         \
    } while (0)
// This and the three macros below reinterpret bits and convert nothing: a float is one raw stack
// word, and a double goes through the two-word long path with the same order of halves.
#define POPF() as_float(*--sp)
#define PUSHF(f) (*sp++ = float_bits(f))
#define POPD() as_double(POPL())
#define PUSHD(d) PUSHL(double_bits(d))
// Array element access after the null and bounds checks.
#define ARRAY_AT(T, arr, idx) (vm_array_elems<T>(arr)[idx])
// The null test comes first because the length is read from the object. One unsigned comparison
// covers both ends of the range: index -1 becomes 0xFFFFFFFF, which is not below any array length,
// so it is refused just like an index equal to the length.
#define ARRAY_CHECK(arr, idx)                                                            \
    do {                                                                                 \
        if (!(arr))                                                                      \
            NPE();                                                                       \
        if (static_cast<u4>(idx) >= static_cast<u4>(vm_array_length(arr))) {             \
            throw_index(ee, idx);                                                        \
            goto exception;                                                              \
        }                                                                                \
    } while (0)
// T decides how a narrow element widens to a stack word: byte 0xFF read as int8_t becomes
// 0xFFFFFFFF, while char 0xFFFF read as u2 becomes 0x0000FFFF. The result replaces the array
// reference and the index slot is dropped.
#define ARRAY_LOAD(T)                                                                    \
    {                                                                                    \
        s4 i_ = static_cast<s4>(sp[-1]);                                                 \
        jref a_ = reinterpret_cast<jref>(sp[-2]);                                        \
        ARRAY_CHECK(a_, i_);                                                             \
        sp[-2] = static_cast<u4>(static_cast<s4>(ARRAY_AT(T, a_, i_)));                  \
        sp--;                                                                            \
        NEXT(1);                                                                         \
    }
// The stack holds array, index, value with the value on top. The cast to T keeps the low bits, so
// storing 0x12345 into a char array writes 0x2345.
#define ARRAY_STORE(T)                                                                   \
    {                                                                                    \
        s4 i_ = static_cast<s4>(sp[-2]);                                                 \
        jref a_ = reinterpret_cast<jref>(sp[-3]);                                        \
        ARRAY_CHECK(a_, i_);                                                             \
        ARRAY_AT(T, a_, i_) = static_cast<T>(sp[-1]);                                    \
        sp -= 3;                                                                         \
        NEXT(1);                                                                         \
    }
// The expression passed in is written in terms of a and b, which the macro declares: b is the top
// word and so the right operand. Add, subtract, multiply and left shift are passed as u4
// expressions because signed overflow is undefined in C++ while Java wraps: 0x7FFFFFFF + 1 must
// give 0x80000000.
#define IBINOP(expr)                                                                     \
    {                                                                                    \
        s4 b = static_cast<s4>(sp[-1]);                                                  \
        s4 a = static_cast<s4>(sp[-2]);                                                  \
        sp[-2] = static_cast<u4>(expr);                                                  \
        sp--;                                                                            \
        NEXT(1);                                                                         \
    }
// Pops b before a, since the right operand was pushed last. As in IBINOP, callers cast to the
// unsigned type wherever the result may wrap.
#define LBINOP(expr)                                                                     \
    {                                                                                    \
        s8 b = static_cast<s8>(POPL());                                                  \
        s8 a = static_cast<s8>(POPL());                                                  \
        PUSHL(static_cast<u8>(expr));                                                    \
        NEXT(1);                                                                         \
    }
// The pops are separate statements because their order matters: for a - b or a / b, swapping them
// would swap the operands.
#define FBINOP(expr)                                                                     \
    {                                                                                    \
        float b = POPF();                                                                \
        float a = POPF();                                                                \
        PUSHF(expr);                                                                     \
        NEXT(1);                                                                         \
    }
#define DBINOP(expr)                                                                     \
    {                                                                                    \
        double b = POPD();                                                               \
        double a = POPD();                                                               \
        PUSHD(expr);                                                                     \
        NEXT(1);                                                                         \
    }
// A taken branch; a backward one goes through the transfer offer.
#define BRANCH(off)                                                                      \
    {                                                                                    \
        s4 off_ = (off);                                                                 \
        if (off_ <= 0) {                                                                 \
            boff = off_;                                                                 \
            goto backward;                                                               \
        }                                                                                \
        NEXT(off_);                                                                      \
    }
// Both operands are popped before the branch is taken, so the test for an empty operand stack at
// the backward label sees the stack as the branch target will. The offset is relative to the
// opcode; an untaken branch steps over its three bytes.
#define IF_CMP(cond)                                                                     \
    {                                                                                    \
        s4 b = static_cast<s4>(sp[-1]);                                                  \
        s4 a = static_cast<s4>(sp[-2]);                                                  \
        sp -= 2;                                                                         \
        if (cond)                                                                        \
            BRANCH(rd_s2(pc + 1));                                                       \
        NEXT(3);                                                                         \
    }
// Serves the null tests too, since a null reference is the word 0.
#define IF_ZERO(cond)                                                                    \
    {                                                                                    \
        s4 a = static_cast<s4>(*--sp);                                                   \
        if (cond)                                                                        \
            BRANCH(rd_s2(pc + 1));                                                       \
        NEXT(3);                                                                         \
    }

// Runs the activation until its first frame is left. With how 0 it checks the target, moves the
// arguments and pushes the first frame; otherwise it resumes in a frame that catches an exception.
// Calls and returns between interpreted methods change frame and go on in the same loop without
// recursion. INTERP_RETURNED and INTERP_EXCEPTION tell how the activation ended; INTERP_TAIL_CALL
// is returned before any frame has been pushed.
VM_INTERP_TEXT u4 interp_run(vm_activation* act, int how)
{
    EE* ee = act->reg.ee;
    // The variables from here to pc cache the current frame for speed. Whatever switches frames
    // has to set them all before jumping to next.
    JavaFrame* frame;
    methodblock* mb;
    u4* locals;
    u4* cp;
    // Addresses the first free slot: the stack grows upward, the top word is sp[-1], and a push
    // stores before it increments.
    u4* sp;
    u1* pc;
    // The invoke in progress (set before `goto invoke`).
    methodblock* callee = nullptr;
    // Used by the paths that return to the invoke with this variable still intact, namely natives
    // and call-outs. A return from an interpreted callee works the length out again, because
    // invokes inside the callee have overwritten it.
    u4 ilen = 3;
    // The value a return instruction hands to the caller.
    JValue rv;
    rv.j = 0;
    // The offset of a taken backward branch (set before `goto backward`).
    s4 boff = 0;
    // The frame's exit event is posted already: compiled code took it over
    // and posted it (on return or when a raise unwound it).
    bool exit_posted = false;

    if (how != 0) {
        // Second return of the catch point: a frame of this activation
        // catches a raise from compiled code.  orva_mmipExceptionMethodHandler
        // made that frame current and left the handler in the activation.
        frame = ee->current_frame;
        // The call-out that this frame was stopped in ended by a raise and did not come back to
        // the callout label, so the flag set there is cleared here.
        frame->flags &= ~JFF_CALLOUT;
        // A signal fence restrains the compiler alone and costs no instruction: it keeps the
        // flag's store ahead of the mode change as seen by a signal handler on this same thread.
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        ee->mode = EE_MODE_INTERPRETER;
        jref exc = reinterpret_cast<jref>(act->exc_object);
        // The exception is now being handled, so it must stop being pending; a later check of the
        // pending state would otherwise raise it a second time.
        vm_clear_pending(ee);
        vm_reprotect_yellow_zone(ee);
        LOAD_FRAME();
        // A handler starts with an operand stack that holds nothing but the exception, whatever
        // was on it at the raise.
        sp = frame->optop_base;
        *sp++ = reinterpret_cast<u4>(exc);
        pc = act->handler_pc;
        // The Java stack top is put past the frame's full operand area, not at sp, so that the
        // handler can push up to maxstack words. For maxstack 4 that is 16 bytes above optop_base.
        ee->jstack_top = reinterpret_cast<u4>(frame->optop_base + mb->maxstack);
        goto next;
    }

    {
        methodblock* target = act_method(act);
        u4 entry = act_entry(act);
        // A method that is abstract but also marked compiled passes the second test, since the
        // mask has to yield ACC_ABSTRACT alone.
        if (entry == ENTRY_ABSTRACT
            || (target->access & (ACC_ABSTRACT | ACC_COMPILED)) == ACC_ABSTRACT) {
            vm_throw(ee, "java/lang/AbstractMethodError", target->name);
            return INTERP_EXCEPTION;
        }
        // When the rule claims the call, this run ends before arguments are copied or a frame is
        // pushed, so there is nothing to unwind.
        if (entry == ENTRY_SELECT && vm_selector_rule(ee, act, target))
            return INTERP_TAIL_CALL;
        // The caller's argument words (word 0 highest) become locals on the
        // Java stack.
        u4 n = act_nargs(act);
        const u4* argw = reinterpret_cast<const u4*>(act_args(act));
        u4* base = reinterpret_cast<u4*>(ee->jstack_top);
        // Room is tested before the first word is written: the n argument words, the frame record
        // and a reserve must fit under the limit. The later push of the frame comes too late to
        // protect the copy below.
        if (reinterpret_cast<u4>(base + n) + JF_SIZE + VM_JSTACK_SLACK > ee->jstack_limit) {
            vm_throw_stack_overflow(ee);
            return INTERP_EXCEPTION;
        }
        // The two areas run in opposite directions: arguments go down in memory and locals go up.
        // For three words base[0] = argw[0], base[1] = argw[-1] and base[2] = argw[-2], so the
        // receiver of an instance method lands in local 0.
        for (u4 i = 0; i < n; ++i)
            base[i] = *(argw - i);
        JavaFrame* caller = ee->current_frame;
        // A native target reached from the entry gets no interpreted frame and does not enter the
        // dispatch loop; the words at base are its arguments. The result is stored in the
        // activation whether or not the call succeeded, and the return code tells the entry which
        // it was.
        if (target->access & ACC_NATIVE) {
            act->entry_flags |= ACTF_NATIVE_ONLY;
            JValue r;
            int ok = vm_native_invoke(ee, act, target, base, &r, true);
            act_set_result(act, r);
            return ok ? INTERP_RETURNED : INTERP_EXCEPTION;
        }
        // base serves both as the copied arguments and as the start of the locals, so the frame is
        // built around them without another copy.
        frame = vm_push_frame(ee, act, target, base, caller);
        if (!frame)
            return INTERP_EXCEPTION;
        vm_set_first_frame_links(ee, frame, caller, act->ract.prev);
        // first_frame marks where this activation ends: the return and exception paths compare
        // against it to decide between going on in frame->prev and leaving interp_run.
        act->first_frame = frame;
        if (target->access & ACC_SYNCHRONIZED)
            vm_enter_method_monitor(ee, frame);
        // Posted with the method's monitor already entered; the exit events further down are
        // posted after the monitor has been released.
        if (vm_jvmpi_method_events)
            post_entry(ee, target, base);
        LOAD_FRAME();
        sp = frame->optop_base;
        pc = mb->code;
    }

// Reached with frame, mb, locals, cp, sp and pc all describing the instruction to run next. Calls,
// returns, catches and branches join here.
next:
    for (;;) {
        frame->lastpc = pc;
        frame->insn_sp = sp;
        // One read of the opcode: another thread may quicken the instruction
        // at any moment, and a case must not see a second, different value.
        const u1 opcode = __atomic_load_n(pc, __ATOMIC_ACQUIRE);
        // Each case ends in its own continue or goto, so there are no breaks at this level and
        // nothing runs after the switch. A plain continue without moving pc fetches the opcode at
        // the same address again.
        switch (opcode) {
        case OPC_NOP: NEXT(1);
        case OPC_ACONST_NULL: *sp++ = 0; NEXT(1);
        // The opcodes are consecutive, with iconst_m1 one below iconst_0, so the difference is the
        // constant itself: -1, stored as 0xFFFFFFFF, up to 5. The long, float and double constants
        // below use the same subtraction.
        case OPC_ICONST_M1: case OPC_ICONST_0: case OPC_ICONST_1: case OPC_ICONST_2:
        case OPC_ICONST_3: case OPC_ICONST_4: case OPC_ICONST_5:
            *sp++ = static_cast<u4>(static_cast<s4>(opcode) - OPC_ICONST_0);
            NEXT(1);
        case OPC_LCONST_0: case OPC_LCONST_1:
            PUSHL(static_cast<u8>(opcode - OPC_LCONST_0));
            NEXT(1);
        case OPC_FCONST_0: case OPC_FCONST_1: case OPC_FCONST_2:
            PUSHF(static_cast<float>(opcode - OPC_FCONST_0));
            NEXT(1);
        case OPC_DCONST_0: case OPC_DCONST_1:
            PUSHD(static_cast<double>(opcode - OPC_DCONST_0));
            NEXT(1);
        // The cast through int8_t extends the sign: operand byte 0xFF pushes -1, not 255.
        case OPC_BIPUSH: *sp++ = static_cast<u4>(static_cast<s4>(static_cast<int8_t>(pc[1]))); NEXT(2);
        case OPC_SIPUSH: *sp++ = static_cast<u4>(rd_s2(pc + 1)); NEXT(3);

        case OPC_LDC:
        case OPC_LDC_W: {
            u1 op = opcode;
            u2 idx = op == OPC_LDC ? pc[1] : rd_u2(pc + 1);
            // The acquire load keeps the read of cp[idx] below from moving ahead of the tag, so an
            // entry seen as resolved is not paired with a value read earlier.
            u1 tag = __atomic_load_n(&vm_cp_tags(cp)[idx], __ATOMIC_ACQUIRE);
            u4 value;
            if ((tag & CONSTANT_RESOLVED) || (tag & CONSTANT_TAG_MASK) == CONSTANT_Integer
                || (tag & CONSTANT_TAG_MASK) == CONSTANT_Float) {
                value = cp[idx];
            } else {
                // Zero can serve as the failure sign because an int or float constant, which may
                // well be 0, has taken the branch above; strings and classes are non-null
                // references.
                value = vm_resolve_constant(ee, cp, idx, (1u << CONSTANT_String) | (1u << CONSTANT_Class));
                if (!value)
                    goto exception;
            }
            // From here on the instruction bytes may change, so the value and the length below
            // come from value and op and not from another look at pc.
            quicken(ee, pc, op, idx, value, mb->clazz, 0);
            *sp++ = value;
            NEXT(op == OPC_LDC ? 2 : 3);
        }
        case OPC_LDC2_W: {
            u2 idx = rd_u2(pc + 1);
            quicken(ee, pc, OPC_LDC2_W, idx, 0, mb->clazz, 0);
            // A two-word constant lies in the pool with its low word at idx and its high word at
            // idx + 1, the reverse of the operand stack. The halves are therefore crossed: sp[0]
            // gets the high one.
            sp[0] = cp[idx + 1];
            sp[1] = cp[idx];
            sp += 2;
            NEXT(3);
        }
        case OPC_LDC_QUICK: *sp++ = cp[pc[1]]; NEXT(2);
        case OPC_LDC_W_QUICK: *sp++ = cp[rd_u2(pc + 1)]; NEXT(3);
        case OPC_LDC2_W_QUICK: {
            u2 idx = rd_u2(pc + 1);
            sp[0] = cp[idx + 1];
            sp[1] = cp[idx];
            sp += 2;
            NEXT(3);
        }

        // Locals and stack slots are untyped words, so int, float and reference share one copy.
        case OPC_ILOAD: case OPC_FLOAD: case OPC_ALOAD: *sp++ = locals[pc[1]]; NEXT(2);
        case OPC_LLOAD: case OPC_DLOAD:
            sp[0] = locals[pc[1]];
            sp[1] = locals[pc[1] + 1];
            sp += 2;
            NEXT(2);
        case OPC_ILOAD_0: case OPC_ILOAD_1: case OPC_ILOAD_2: case OPC_ILOAD_3:
            *sp++ = locals[opcode - OPC_ILOAD_0]; NEXT(1);
        case OPC_FLOAD_0: case OPC_FLOAD_1: case OPC_FLOAD_2: case OPC_FLOAD_3:
            *sp++ = locals[opcode - OPC_FLOAD_0]; NEXT(1);
        case OPC_ALOAD_0: case OPC_ALOAD_1: case OPC_ALOAD_2: case OPC_ALOAD_3:
            *sp++ = locals[opcode - OPC_ALOAD_0]; NEXT(1);
        case OPC_LLOAD_0: case OPC_LLOAD_1: case OPC_LLOAD_2: case OPC_LLOAD_3: {
            u4 i = opcode - OPC_LLOAD_0;
            sp[0] = locals[i];
            sp[1] = locals[i + 1];
            sp += 2;
            NEXT(1);
        }
        case OPC_DLOAD_0: case OPC_DLOAD_1: case OPC_DLOAD_2: case OPC_DLOAD_3: {
            u4 i = opcode - OPC_DLOAD_0;
            sp[0] = locals[i];
            sp[1] = locals[i + 1];
            sp += 2;
            NEXT(1);
        }

        case OPC_IALOAD: ARRAY_LOAD(s4)
        case OPC_FALOAD: ARRAY_LOAD(u4)
        case OPC_AALOAD: ARRAY_LOAD(u4)
        case OPC_BALOAD: ARRAY_LOAD(int8_t)
        case OPC_CALOAD: ARRAY_LOAD(u2)
        case OPC_SALOAD: ARRAY_LOAD(int16_t)
        case OPC_LALOAD:
        case OPC_DALOAD: {
            s4 i = static_cast<s4>(sp[-1]);
            jref a = reinterpret_cast<jref>(sp[-2]);
            ARRAY_CHECK(a, i);
            // The element is read as one 64-bit value before the pops, because PUSHL writes over
            // the very slots that held the array and the index.
            u8 v = ARRAY_AT(u8, a, i);
            sp -= 2;
            PUSHL(v);
            NEXT(1);
        }

        case OPC_ISTORE: case OPC_FSTORE: case OPC_ASTORE: locals[pc[1]] = *--sp; NEXT(2);
        case OPC_LSTORE: case OPC_DSTORE:
            sp -= 2;
            locals[pc[1]] = sp[0];
            locals[pc[1] + 1] = sp[1];
            NEXT(2);
        case OPC_ISTORE_0: case OPC_ISTORE_1: case OPC_ISTORE_2: case OPC_ISTORE_3:
            locals[opcode - OPC_ISTORE_0] = *--sp; NEXT(1);
        case OPC_FSTORE_0: case OPC_FSTORE_1: case OPC_FSTORE_2: case OPC_FSTORE_3:
            locals[opcode - OPC_FSTORE_0] = *--sp; NEXT(1);
        case OPC_ASTORE_0: case OPC_ASTORE_1: case OPC_ASTORE_2: case OPC_ASTORE_3:
            locals[opcode - OPC_ASTORE_0] = *--sp; NEXT(1);
        case OPC_LSTORE_0: case OPC_LSTORE_1: case OPC_LSTORE_2: case OPC_LSTORE_3: {
            u4 i = opcode - OPC_LSTORE_0;
            sp -= 2;
            locals[i] = sp[0];
            locals[i + 1] = sp[1];
            NEXT(1);
        }
        case OPC_DSTORE_0: case OPC_DSTORE_1: case OPC_DSTORE_2: case OPC_DSTORE_3: {
            u4 i = opcode - OPC_DSTORE_0;
            sp -= 2;
            locals[i] = sp[0];
            locals[i + 1] = sp[1];
            NEXT(1);
        }

        case OPC_IASTORE: ARRAY_STORE(s4)
        case OPC_FASTORE: ARRAY_STORE(u4)
        case OPC_CASTORE: ARRAY_STORE(u2)
        case OPC_SASTORE: ARRAY_STORE(int16_t)
        case OPC_BASTORE: {
            s4 i = static_cast<s4>(sp[-2]);
            jref a = reinterpret_cast<jref>(sp[-3]);
            ARRAY_CHECK(a, i);
            u1 v = static_cast<u1>(sp[-1]);
            // This opcode serves byte and boolean arrays alike. For boolean elements just the
            // lowest bit is kept, so storing 2 writes 0 and storing 3 writes 1.
            if (vm_array_type(a) == T_BOOLEAN)
                v &= 1;
            ARRAY_AT(u1, a, i) = v;
            sp -= 3;
            NEXT(1);
        }
        case OPC_LASTORE:
        case OPC_DASTORE: {
            // The value is popped first, which puts the index at sp[-1] and the array at sp[-2],
            // one slot nearer than the value's two words would otherwise leave them.
            u8 v = POPL();
            s4 i = static_cast<s4>(sp[-1]);
            jref a = reinterpret_cast<jref>(sp[-2]);
            ARRAY_CHECK(a, i);
            ARRAY_AT(u8, a, i) = v;
            sp -= 2;
            NEXT(1);
        }
        case OPC_AASTORE: {
            jref v = reinterpret_cast<jref>(sp[-1]);
            s4 i = static_cast<s4>(sp[-2]);
            jref a = reinterpret_cast<jref>(sp[-3]);
            ARRAY_CHECK(a, i);
            // Comes after the bounds check, so a bad index is reported ahead of a bad type. Null
            // may be stored in any reference array and skips the test.
            if (v && !vm_is_instance_of(v, vm_array_element_class(a)))
                THROW("java/lang/ArrayStoreException", nullptr);
            ARRAY_AT(u4, a, i) = reinterpret_cast<u4>(v);
            sp -= 3;
            NEXT(1);
        }

        case OPC_POP: sp--; NEXT(1);
        case OPC_POP2: sp -= 2; NEXT(1);
        case OPC_DUP: sp[0] = sp[-1]; sp++; NEXT(1);
        // In this and the following dup forms v1 is the top word. The words are read into
        // variables first because source and target slots overlap. From bottom to top, v2 v1
        // becomes v1 v2 v1.
        case OPC_DUP_X1: {
            u4 v1 = sp[-1], v2 = sp[-2];
            sp[-2] = v1; sp[-1] = v2; sp[0] = v1;
            sp++;
            NEXT(1);
        }
        // From bottom to top, v3 v2 v1 becomes v1 v3 v2 v1. The form works on words, so v3 v2 may
        // be the two halves of one long or double.
        case OPC_DUP_X2: {
            u4 v1 = sp[-1], v2 = sp[-2], v3 = sp[-3];
            sp[-3] = v1; sp[-2] = v3; sp[-1] = v2; sp[0] = v1;
            sp++;
            NEXT(1);
        }
        case OPC_DUP2: sp[0] = sp[-2]; sp[1] = sp[-1]; sp += 2; NEXT(1);
        // From bottom to top, v3 v2 v1 becomes v2 v1 v3 v2 v1: the upper pair keeps its inner
        // order, as a two-word value needs.
        case OPC_DUP2_X1: {
            u4 v1 = sp[-1], v2 = sp[-2], v3 = sp[-3];
            sp[-3] = v2; sp[-2] = v1; sp[-1] = v3; sp[0] = v2; sp[1] = v1;
            sp += 2;
            NEXT(1);
        }
        // From bottom to top, v4 v3 v2 v1 becomes v2 v1 v4 v3 v2 v1.
        case OPC_DUP2_X2: {
            u4 v1 = sp[-1], v2 = sp[-2], v3 = sp[-3], v4 = sp[-4];
            sp[-4] = v2; sp[-3] = v1; sp[-2] = v4; sp[-1] = v3; sp[0] = v2; sp[1] = v1;
            sp += 2;
            NEXT(1);
        }
        case OPC_SWAP: {
            u4 v = sp[-1];
            sp[-1] = sp[-2];
            sp[-2] = v;
            NEXT(1);
        }

        case OPC_IADD: IBINOP(static_cast<u4>(a) + static_cast<u4>(b))
        case OPC_ISUB: IBINOP(static_cast<u4>(a) - static_cast<u4>(b))
        case OPC_IMUL: IBINOP(static_cast<u4>(a) * static_cast<u4>(b))
        case OPC_IAND: IBINOP(a & b)
        case OPC_IOR: IBINOP(a | b)
        case OPC_IXOR: IBINOP(a ^ b)
        case OPC_ISHL: IBINOP(static_cast<u4>(a) << (b & 31))
        case OPC_ISHR: IBINOP(a >> (b & 31))
        case OPC_IUSHR: IBINOP(static_cast<u4>(a) >> (b & 31))
        case OPC_IDIV:
        case OPC_IREM: {
            s4 b = static_cast<s4>(sp[-1]);
            s4 a = static_cast<s4>(sp[-2]);
            if (b == 0)
                THROW("java/lang/ArithmeticException", "/ by zero");
            s4 r;
            // Divisor -1 is kept away from the C++ operators, because the smallest int divided by
            // -1 overflows there. Unsigned negation wraps instead: 7 gives -7 and 0x80000000 gives
            // itself, as Java requires. The remainder by -1 is 0 for every dividend.
            if (b == -1)
                r = opcode == OPC_IDIV ? static_cast<s4>(0u - static_cast<u4>(a)) : 0;
            else
                r = opcode == OPC_IDIV ? a / b : a % b;
            sp[-2] = static_cast<u4>(r);
            sp--;
            NEXT(1);
        }
        // Unsigned subtraction makes the negation of 0x80000000 well defined: the result is the
        // same word.
        case OPC_INEG: sp[-1] = 0u - sp[-1]; NEXT(1);

        case OPC_LADD: LBINOP(static_cast<u8>(a) + static_cast<u8>(b))
        case OPC_LSUB: LBINOP(static_cast<u8>(a) - static_cast<u8>(b))
        case OPC_LMUL: LBINOP(static_cast<u8>(a) * static_cast<u8>(b))
        case OPC_LAND: LBINOP(a & b)
        case OPC_LOR: LBINOP(a | b)
        case OPC_LXOR: LBINOP(a ^ b)
        case OPC_LDIV:
        case OPC_LREM: {
            s8 b = static_cast<s8>(POPL());
            s8 a = static_cast<s8>(POPL());
            if (b == 0)
                THROW("java/lang/ArithmeticException", "/ by zero");
            s8 r;
            // Same detour as for int: the smallest long divided by -1 yields itself, with
            // remainder 0.
            if (b == -1)
                r = opcode == OPC_LDIV ? static_cast<s8>(0ull - static_cast<u8>(a)) : 0;
            else
                r = opcode == OPC_LDIV ? a / b : a % b;
            PUSHL(static_cast<u8>(r));
            NEXT(1);
        }
        case OPC_LNEG: {
            u8 v = POPL();
            PUSHL(0ull - v);
            NEXT(1);
        }
        // The shift count is a single int word above the two-word value, so it is popped by
        // itself. Masking with 63 gives Java's rule and keeps the C++ shift in range: a count of
        // 65 shifts by 1.
        case OPC_LSHL: {
            u4 s = *--sp & 63;
            u8 v = POPL();
            PUSHL(v << s);
            NEXT(1);
        }
        case OPC_LSHR: {
            u4 s = *--sp & 63;
            // Signed here, so that the right shift copies the sign bit; lushr below uses u8 and
            // shifts in zeros.
            s8 v = static_cast<s8>(POPL());
            PUSHL(static_cast<u8>(v >> s));
            NEXT(1);
        }
        case OPC_LUSHR: {
            u4 s = *--sp & 63;
            u8 v = POPL();
            PUSHL(v >> s);
            NEXT(1);
        }

        // In this group frem uses fmod, whose result takes the sign of the dividend as Java's %
        // does: -5.5 % 2 gives -1.5. fneg flips the sign bit and does not subtract from zero,
        // since 0 - 0 would give +0 where Java wants -0.
        case OPC_FADD: FBINOP(a + b)
        case OPC_FSUB: FBINOP(a - b)
        case OPC_FMUL: FBINOP(a * b)
        case OPC_FDIV: FBINOP(a / b)
        case OPC_FREM: FBINOP(std::fmod(a, b))
        case OPC_FNEG: sp[-1] ^= 0x80000000u; NEXT(1);
        // As in the float group. dneg flips the sign bit in sp[-2], because the high half of a
        // double lies in the lower slot.
        case OPC_DADD: DBINOP(a + b)
        case OPC_DSUB: DBINOP(a - b)
        case OPC_DMUL: DBINOP(a * b)
        case OPC_DDIV: DBINOP(a / b)
        case OPC_DREM: DBINOP(std::fmod(a, b))
        case OPC_DNEG: sp[-2] ^= 0x80000000u; NEXT(1);

        // Changes the local in place without touching the operand stack. The increment is a signed
        // byte, so 0xFF subtracts 1, and the unsigned addition wraps on overflow.
        case OPC_IINC: locals[pc[1]] += static_cast<u4>(static_cast<s4>(static_cast<int8_t>(pc[2]))); NEXT(3);

        case OPC_I2L: {
            s4 v = static_cast<s4>(*--sp);
            PUSHL(static_cast<u8>(static_cast<s8>(v)));
            NEXT(1);
        }
        case OPC_I2F: sp[-1] = float_bits(static_cast<float>(static_cast<s4>(sp[-1]))); NEXT(1);
        case OPC_I2D: {
            s4 v = static_cast<s4>(*--sp);
            PUSHD(static_cast<double>(v));
            NEXT(1);
        }
        // Keeps the low 32 bits and drops the rest: 0x100000005 becomes 5.
        case OPC_L2I: {
            u8 v = POPL();
            *sp++ = static_cast<u4>(v);
            NEXT(1);
        }
        case OPC_L2F: {
            s8 v = static_cast<s8>(POPL());
            PUSHF(static_cast<float>(v));
            NEXT(1);
        }
        case OPC_L2D: {
            s8 v = static_cast<s8>(POPL());
            PUSHD(static_cast<double>(v));
            NEXT(1);
        }
        // Goes through a helper because a C++ cast from float to int is undefined when the value
        // does not fit or is NaN. The three other floating to integer conversions do the same.
        case OPC_F2I: sp[-1] = static_cast<u4>(java_f2i(as_float(sp[-1]))); NEXT(1);
        case OPC_F2L: {
            float f = POPF();
            PUSHL(static_cast<u8>(java_f2l(f)));
            NEXT(1);
        }
        case OPC_F2D: {
            float f = POPF();
            PUSHD(static_cast<double>(f));
            NEXT(1);
        }
        case OPC_D2I: {
            double d = POPD();
            *sp++ = static_cast<u4>(java_d2i(d));
            NEXT(1);
        }
        case OPC_D2L: {
            double d = POPD();
            PUSHL(static_cast<u8>(java_d2l(d)));
            NEXT(1);
        }
        case OPC_D2F: {
            double d = POPD();
            PUSHF(static_cast<float>(d));
            NEXT(1);
        }
        // Byte and short extend the sign, char fills with zeros: 0x80 becomes 0xFFFFFF80 under
        // i2b, while 0x12345 becomes 0x2345 under i2c.
        case OPC_I2B: sp[-1] = static_cast<u4>(static_cast<s4>(static_cast<int8_t>(sp[-1]))); NEXT(1);
        case OPC_I2C: sp[-1] &= 0xFFFF; NEXT(1);
        case OPC_I2S: sp[-1] = static_cast<u4>(static_cast<s4>(static_cast<int16_t>(sp[-1]))); NEXT(1);

        case OPC_LCMP: {
            s8 b = static_cast<s8>(POPL());
            s8 a = static_cast<s8>(POPL());
            *sp++ = static_cast<u4>(a > b ? 1 : a == b ? 0 : -1);
            NEXT(1);
        }
        // The two opcodes differ in the answer for a NaN operand, which is the last argument: -1
        // for fcmpl and 1 for fcmpg. This lets a compiler pick the form that makes a comparison
        // with NaN come out false.
        case OPC_FCMPL:
        case OPC_FCMPG: {
            float b = POPF();
            float a = POPF();
            *sp++ = static_cast<u4>(fcmp(a, b, opcode == OPC_FCMPL ? -1 : 1));
            NEXT(1);
        }
        case OPC_DCMPL:
        case OPC_DCMPG: {
            double b = POPD();
            double a = POPD();
            *sp++ = static_cast<u4>(dcmp(a, b, opcode == OPC_DCMPL ? -1 : 1));
            NEXT(1);
        }

        // In the cases from here to ifnonnull a and b come from the macros: a is the lower word, b
        // the top one. References are compared as plain words, so equality means the same address.
        case OPC_IFEQ: IF_ZERO(a == 0)
        case OPC_IFNE: IF_ZERO(a != 0)
        case OPC_IFLT: IF_ZERO(a < 0)
        case OPC_IFGE: IF_ZERO(a >= 0)
        case OPC_IFGT: IF_ZERO(a > 0)
        case OPC_IFLE: IF_ZERO(a <= 0)
        case OPC_IF_ICMPEQ: IF_CMP(a == b)
        case OPC_IF_ICMPNE: IF_CMP(a != b)
        case OPC_IF_ICMPLT: IF_CMP(a < b)
        case OPC_IF_ICMPGE: IF_CMP(a >= b)
        case OPC_IF_ICMPGT: IF_CMP(a > b)
        case OPC_IF_ICMPLE: IF_CMP(a <= b)
        case OPC_IF_ACMPEQ: IF_CMP(a == b)
        case OPC_IF_ACMPNE: IF_CMP(a != b)
        case OPC_IFNULL: IF_ZERO(a == 0)
        case OPC_IFNONNULL: IF_ZERO(a != 0)
        case OPC_GOTO: BRANCH(rd_s2(pc + 1));
        // Takes a 32-bit offset where goto has 16 bits; like goto it passes through the backward
        // label when the offset is zero or negative.
        case OPC_GOTO_W: BRANCH(rd_s4(pc + 1));
        // The return address is pushed as an offset into the method's code and not as a machine
        // address: a jsr at offset 10 pushes 13, the instruction after its three bytes. The wide
        // form adds 5.
        case OPC_JSR:
            *sp++ = static_cast<u4>(pc - mb->code) + 3;
            NEXT(rd_s2(pc + 1));
        case OPC_JSR_W:
            *sp++ = static_cast<u4>(pc - mb->code) + 5;
            NEXT(rd_s4(pc + 1));
        case OPC_RET:
            // Undoes what jsr pushed: the local holds a code offset, which becomes a pointer
            // again. The local is read and not cleared.
            pc = mb->code + locals[pc[1]];
            continue;

        case OPC_TABLESWITCH: {
            // The operands start at the first 4-byte boundary after the opcode. For pc 0x1001 this
            // gives 0x1004, and for 0x1003 also 0x1004. The format counts padding from the start
            // of the method, so the formula relies on mb->code itself being 4-byte aligned.
            const u1* p = reinterpret_cast<const u1*>((reinterpret_cast<u4>(pc) + 4) & ~3u);
            s4 def = rd_s4(p);
            s4 lo = rd_s4(p + 4);
            s4 hi = rd_s4(p + 8);
            s4 key = static_cast<s4>(*--sp);
            // A key outside the table takes the default, and just a key inside it is used as an
            // index. With lo 5 and key 7 the offset is the third entry, at p + 20. Offsets count
            // from the opcode, and a negative one jumps directly, without the transfer offer.
            if (key < lo || key > hi)
                NEXT(def);
            NEXT(rd_s4(p + 12 + 4 * static_cast<u4>(key - lo)));
        }
        case OPC_LOOKUPSWITCH: {
            const u1* p = reinterpret_cast<const u1*>((reinterpret_cast<u4>(pc) + 4) & ~3u);
            s4 def = rd_s4(p);
            s4 n = rd_s4(p + 4);
            s4 key = static_cast<s4>(*--sp);
            // pairs are sorted by match value
            s4 lo = 0, hi = n - 1, off = def;
            while (lo <= hi) {
                s4 mid = lo + (hi - lo) / 2;
                s4 m = rd_s4(p + 8 + 8 * mid);
                if (m == key) {
                    off = rd_s4(p + 12 + 8 * mid);
                    // Leaves the search loop alone. NEXT cannot be used at this spot, because its
                    // continue would bind to the search and not to the dispatch loop.
                    break;
                }
                if (m < key)
                    lo = mid + 1;
                else
                    hi = mid - 1;
            }
            NEXT(off);
        }

        case OPC_IRETURN:
            // A method declared boolean, byte, char or short returns its int
            // cut down to that type: a class file not written by javac may
            // hand back any int there.
            rv.j = 0;
            rv.u = narrow_return(sp[-1], static_cast<char>(mb->return_kind));
            goto do_return;
        case OPC_ARETURN:
        case OPC_FRETURN:
            rv.j = 0;
            rv.u = sp[-1];
            goto do_return;
        case OPC_LRETURN:
        case OPC_DRETURN:
            // The high half comes from the lower slot and goes to w[1], which matches the order
            // push_result's callers and PUSHL keep between a 64-bit value and its slots.
            rv.w[1] = sp[-2];
            rv.w[0] = sp[-1];
            goto do_return;
        case OPC_RETURN:
            rv.j = 0;
            goto do_return;

        // ---- fields -----------------------------------------------------
        case OPC_GETFIELD:
        case OPC_PUTFIELD: {
            u1 op = opcode;
            u1 ops[4];
            // The operand bytes are copied into ops because the quick forms give them another
            // meaning, such as a field offset in pc[1]; reading them straight from the code could
            // mix old and new.
            if (!vm_lock_operands(ee, pc, op, ops))
                continue;   // quickened meanwhile: dispatch the new form
            u2 idx = static_cast<u2>((ops[0] << 8) | ops[1]);
            auto* fb = reinterpret_cast<fieldblock*>(vm_resolve_constant(ee, cp, idx, 1u << CONSTANT_Fieldref));
            if (!fb)
                goto exception;
            // The static and final checks stand ahead of quicken because the quick forms do not
            // repeat them. An instruction that fails one keeps its form and raises again on the
            // next run.
            if (fb->access & ACC_STATIC) {
                vm_throw_static_mismatch_field(ee, fb, false);
                goto exception;
            }
            // A final instance field may be written from methods of the class that declares it,
            // and from no other.
            if (op == OPC_PUTFIELD && (fb->access & ACC_FINAL) && fb->clazz != mb->clazz) {
                throw_final_field(ee, fb);
                goto exception;
            }
            // Done before the receiver is looked at: a null receiver belongs to this one execution
            // and not to the instruction, and each quick form tests for it itself.
            quicken(ee, pc, op, idx, reinterpret_cast<u4>(fb), mb->clazz, 0);
            char sig = fb->signature[0];
            if (op == OPC_GETFIELD) {
                jref o = reinterpret_cast<jref>(*--sp);
                NULL_CHECK(o);
                push_field(sp, &vm_field<u4>(o, fb->value), sig);
            } else {
                // The object lies beneath the value, so its slot depends on the value's width:
                // sp[-2] under one word, sp[-3] under two.
                jref o = reinterpret_cast<jref>(sp[-1 - static_cast<s4>(field_slots(fb))]);
                NULL_CHECK(o);
                pop_field(sp, &vm_field<u4>(o, fb->value), sig);
                // Must follow the store it orders; the decrement after it then drops the object
                // reference that lay under the value.
                volatile_store_fence(fb);
                sp--;
            }
            NEXT(3);
        }
        case OPC_GETFIELD_QUICK: {
            jref o = reinterpret_cast<jref>(sp[-1]);
            NULL_CHECK(o);
            // pc[1] counts words, so 3 means byte offset 12. One byte reaches offset 1020 at most;
            // the form ending in _QUICK_W takes the offset from the field block instead.
            sp[-1] = vm_field<u4>(o, pc[1] * 4u);
            NEXT(3);
        }
        case OPC_GETFIELD2_QUICK: {
            jref o = reinterpret_cast<jref>(*--sp);
            NULL_CHECK(o);
            // 'J' asks for a two-word transfer without looking up the field, whose pool index this
            // form does not read.
            push_field(sp, &vm_field<u4>(o, pc[1] * 4u), 'J');
            NEXT(3);
        }
        case OPC_PUTFIELD_QUICK: {
            jref o = reinterpret_cast<jref>(sp[-2]);
            NULL_CHECK(o);
            // The third byte still leads to the field block, which supplies what the offset
            // cannot: the type of the store and whether a fence is needed.
            auto* fb = reinterpret_cast<fieldblock*>(cp[pc[2]]);
            pop_field(sp, &vm_field<u4>(o, pc[1] * 4u), fb->signature[0]);
            volatile_store_fence(fb);
            sp--;
            NEXT(3);
        }
        case OPC_PUTFIELD2_QUICK: {
            jref o = reinterpret_cast<jref>(sp[-3]);
            NULL_CHECK(o);
            pop_field(sp, &vm_field<u4>(o, pc[1] * 4u), 'J');
            volatile_store_fence(reinterpret_cast<fieldblock*>(cp[pc[2]]));
            sp--;
            NEXT(3);
        }
        case OPC_GETFIELD_QUICK_W: {
            auto* fb = reinterpret_cast<fieldblock*>(cp[rd_u2(pc + 1)]);
            jref o = reinterpret_cast<jref>(*--sp);
            NULL_CHECK(o);
            push_field(sp, &vm_field<u4>(o, fb->value), fb->signature[0]);
            NEXT(3);
        }
        case OPC_PUTFIELD_QUICK_W: {
            auto* fb = reinterpret_cast<fieldblock*>(cp[rd_u2(pc + 1)]);
            jref o = reinterpret_cast<jref>(sp[-1 - static_cast<s4>(field_slots(fb))]);
            NULL_CHECK(o);
            pop_field(sp, &vm_field<u4>(o, fb->value), fb->signature[0]);
            volatile_store_fence(fb);
            sp--;
            NEXT(3);
        }

        case OPC_GETSTATIC:
        case OPC_PUTSTATIC: {
            u1 op = opcode;
            u2 idx = rd_u2(pc + 1);
            auto* fb = reinterpret_cast<fieldblock*>(vm_resolve_constant(ee, cp, idx, 1u << CONSTANT_Fieldref));
            if (!fb)
                goto exception;
            // The reverse of the getfield test: here an instance field is the error, which the
            // last argument, true, tells the helper.
            if (!(fb->access & ACC_STATIC)) {
                vm_throw_static_mismatch_field(ee, fb, true);
                goto exception;
            }
            if (op == OPC_PUTSTATIC && (fb->access & ACC_FINAL) && fb->clazz != mb->clazz) {
                throw_final_field(ee, fb);
                goto exception;
            }
            // Tests the flag first to spare a call in the usual case. vm_init_class also returns
            // true when this thread is already running the class's initialiser, which is what lets
            // <clinit> use its own statics. A failure leaves its exception pending.
            if (!(fb->clazz->state & CS_INITIALIZED) && !vm_init_class(ee, fb->clazz))
                goto exception;
            quicken(ee, pc, op, idx, reinterpret_cast<u4>(fb), mb->clazz, 0);
            if (op == OPC_GETSTATIC) {
                push_field(sp, static_address(fb), fb->signature[0]);
            } else {
                pop_field(sp, static_address(fb), fb->signature[0]);
                volatile_store_fence(fb);
            }
            NEXT(3);
        }
        case OPC_GETSTATIC_QUICK:
            *sp++ = reinterpret_cast<fieldblock*>(cp[rd_u2(pc + 1)])->value;
            NEXT(3);
        case OPC_GETSTATIC2_QUICK: {
            auto* fb = reinterpret_cast<fieldblock*>(cp[rd_u2(pc + 1)]);
            // For a two-word static the field block's value word holds the address of the data,
            // hence the cast to a pointer; the one-word forms use &fb->value. Mixing up the two
            // would overwrite that address.
            push_field(sp, reinterpret_cast<void*>(fb->value), 'J');
            NEXT(3);
        }
        case OPC_PUTSTATIC_QUICK: {
            auto* fb = reinterpret_cast<fieldblock*>(cp[rd_u2(pc + 1)]);
            pop_field(sp, &fb->value, fb->signature[0]);
            volatile_store_fence(fb);
            NEXT(3);
        }
        case OPC_PUTSTATIC2_QUICK: {
            auto* fb = reinterpret_cast<fieldblock*>(cp[rd_u2(pc + 1)]);
            pop_field(sp, reinterpret_cast<void*>(fb->value), 'J');
            volatile_store_fence(fb);
            NEXT(3);
        }

        // ---- invocations ------------------------------------------------
        case OPC_INVOKEVIRTUAL: {
            u1 ops[4];
            if (!vm_lock_operands(ee, pc, OPC_INVOKEVIRTUAL, ops))
                continue;
            u2 idx = static_cast<u2>((ops[0] << 8) | ops[1]);
            auto* m = reinterpret_cast<methodblock*>(vm_resolve_constant(ee, cp, idx, 1u << CONSTANT_Methodref));
            if (!m)
                goto exception;
            if (m->access & ACC_STATIC) {
                vm_throw_static_mismatch_method(ee, m, false);
                goto exception;
            }
            quicken(ee, pc, OPC_INVOKEVIRTUAL, idx, reinterpret_cast<u4>(m), mb->clazz, 0);
            // args_size counts the receiver, which was pushed first and so lies deepest: with
            // args_size 3 it is at sp[-3]. sp is not moved here; the invoke label works out the
            // argument area.
            jref recv = reinterpret_cast<jref>(sp[-static_cast<s4>(m->args_size)]);
            NULL_CHECK(recv);
            // A private or final method, or one of a final class, cannot be overridden, so the
            // resolved method is called as it is. Otherwise the receiver's own table supplies the
            // override at the same slot.
            if ((m->access & (ACC_PRIVATE | ACC_FINAL)) || (m->clazz->access & ACC_FINAL))
                callee = m;
            else
                callee = vm_dispatch_table(recv)->methods[m->slot];
            ilen = 3;
            goto invoke;
        }
        case OPC_INVOKEVIRTUAL_QUICK:
        case OPC_INVOKEVIRTUALOBJECT_QUICK: {
            // The two operand bytes are used separately: pc[1] is the table slot and pc[2] the
            // pool index, which is needed here just for args_size. The _QUICK_W form keeps a
            // two-byte pool index and reads the slot from the method.
            auto* m = reinterpret_cast<methodblock*>(cp[pc[2]]);
            jref recv = reinterpret_cast<jref>(sp[-static_cast<s4>(m->args_size)]);
            NULL_CHECK(recv);
            callee = vm_dispatch_table(recv)->methods[pc[1]];
            ilen = 3;
            goto invoke;
        }
        case OPC_INVOKEVIRTUAL_QUICK_W: {
            auto* m = reinterpret_cast<methodblock*>(cp[rd_u2(pc + 1)]);
            jref recv = reinterpret_cast<jref>(sp[-static_cast<s4>(m->args_size)]);
            NULL_CHECK(recv);
            callee = vm_dispatch_table(recv)->methods[m->slot];
            ilen = 3;
            goto invoke;
        }
        case OPC_INVOKESPECIAL: {
            u1 ops[4];
            if (!vm_lock_operands(ee, pc, OPC_INVOKESPECIAL, ops))
                continue;
            u2 idx = static_cast<u2>((ops[0] << 8) | ops[1]);
            auto* m = reinterpret_cast<methodblock*>(
                vm_resolve_constant(ee, cp, idx, (1u << CONSTANT_Methodref) | (1u << CONSTANT_InterfaceMethodref)));
            if (!m)
                goto exception;
            if (m->access & ACC_STATIC) {
                vm_throw_static_mismatch_method(ee, m, false);
                goto exception;
            }
            quicken(ee, pc, OPC_INVOKESPECIAL, idx, reinterpret_cast<u4>(m), mb->clazz, 0);
            // A super call looks in the table of the current class's superclass and not at the
            // resolved method. If C extends B extends A and the call names A.f, then B.f runs when
            // B overrides it. In the other case the resolved method itself is the callee.
            if (vm_is_special_super_call(mb->clazz, m))
                callee = mb->clazz->superclass->methodtable->methods[m->slot];
            else
                callee = m;
            jref recv = reinterpret_cast<jref>(sp[-static_cast<s4>(callee->args_size)]);
            NULL_CHECK(recv);
            ilen = 3;
            goto invoke;
        }
        case OPC_INVOKENONVIRTUAL_QUICK: {
            callee = reinterpret_cast<methodblock*>(cp[rd_u2(pc + 1)]);
            jref recv = reinterpret_cast<jref>(sp[-static_cast<s4>(callee->args_size)]);
            NULL_CHECK(recv);
            ilen = 3;
            goto invoke;
        }
        case OPC_INVOKESUPER_QUICK: {
            // Here the operand is the table slot and not a pool index, so no method block is
            // looked up; args_size is then taken from the callee found.
            callee = mb->clazz->superclass->methodtable->methods[rd_u2(pc + 1)];
            jref recv = reinterpret_cast<jref>(sp[-static_cast<s4>(callee->args_size)]);
            NULL_CHECK(recv);
            ilen = 3;
            goto invoke;
        }
        case OPC_INVOKESTATIC: {
            u2 idx = rd_u2(pc + 1);
            auto* m = reinterpret_cast<methodblock*>(
                vm_resolve_constant(ee, cp, idx, (1u << CONSTANT_Methodref) | (1u << CONSTANT_InterfaceMethodref)));
            if (!m)
                goto exception;
            if (!(m->access & ACC_STATIC)) {
                vm_throw_static_mismatch_method(ee, m, true);
                goto exception;
            }
            // Follows the static check, so a call to an instance method raises its error without
            // starting the initialiser of the class.
            if (!(m->clazz->state & CS_INITIALIZED) && !vm_init_class(ee, m->clazz))
                goto exception;
            quicken(ee, pc, OPC_INVOKESTATIC, idx, reinterpret_cast<u4>(m), mb->clazz, 0);
            callee = m;
            ilen = 3;
            goto invoke;
        }
        case OPC_INVOKESTATIC_QUICK:
            // No receiver exists and no test is made, which is why this is the shortest of the
            // invoke forms.
            callee = reinterpret_cast<methodblock*>(cp[rd_u2(pc + 1)]);
            ilen = 3;
            goto invoke;
        case OPC_INVOKEINTERFACE: {
            u2 idx = rd_u2(pc + 1);
            auto* m = reinterpret_cast<methodblock*>(vm_resolve_constant(
                ee, cp, idx, (1u << CONSTANT_InterfaceMethodref) | (1u << CONSTANT_Methodref)));
            if (!m)
                goto exception;
            if (m->access & ACC_STATIC) {
                vm_throw_static_mismatch_method(ee, m, false);
                goto exception;
            }
            jref recv = reinterpret_cast<jref>(sp[-static_cast<s4>(m->args_size)]);
            NULL_CHECK(recv);
            u1 guess = 0;
            // The lookup needs the receiver's class, so the null test has to come first.
            // Quickening waits until after the lookup, because guess is filled in by it and is
            // handed to quicken.
            callee = vm_interface_target(ee, recv, m, &guess);
            if (!callee)
                goto exception;
            quicken(ee, pc, OPC_INVOKEINTERFACE, idx, reinterpret_cast<u4>(m), mb->clazz, guess);
            ilen = 5;
            goto invoke;
        }
        case OPC_INVOKEINTERFACE_QUICK: {
            auto* m = reinterpret_cast<methodblock*>(cp[rd_u2(pc + 1)]);
            jref recv = reinterpret_cast<jref>(sp[-static_cast<s4>(m->args_size)]);
            NULL_CHECK(recv);
            // Passes the address of the instruction's fifth byte where the first execution passed
            // its local guess, so the lookup works with the byte kept in the code.
            callee = vm_interface_target(ee, recv, m, pc + 4);
            if (!callee)
                goto exception;
            ilen = 5;
            goto invoke;
        }
        case OPC_INVOKEDYNAMIC:
            THROW("java/lang/IncompatibleClassChangeError", "invokedynamic is not supported");

        // ---- objects and arrays ----------------------------------------
        case OPC_NEW: {
            u2 idx = rd_u2(pc + 1);
            auto* cb = reinterpret_cast<classblock*>(vm_resolve_constant(ee, cp, idx, 1u << CONSTANT_Class));
            if (!cb)
                goto exception;
            // An interface or abstract class is refused before initialisation, so the attempt does
            // not run its <clinit>.
            if (cb->access & (ACC_INTERFACE | ACC_ABSTRACT)) {
                throw_instantiation(ee, cb);
                goto exception;
            }
            if (!(cb->state & CS_INITIALIZED) && !vm_init_class(ee, cb))
                goto exception;
            quicken(ee, pc, OPC_NEW, idx, reinterpret_cast<u4>(cb), mb->clazz, 0);
            jref o = vm_new_object(ee, cb);
            if (!o)
                goto exception;
            *sp++ = reinterpret_cast<u4>(o);
            NEXT(3);
        }
        case OPC_NEW_QUICK: {
            jref o = vm_new_object(ee, reinterpret_cast<classblock*>(cp[rd_u2(pc + 1)]));
            if (!o)
                goto exception;
            *sp++ = reinterpret_cast<u4>(o);
            NEXT(3);
        }
        // The count stays on the stack until the array exists and is then replaced by the
        // reference, so sp does not move. Zero is a valid length; just negative counts are
        // refused.
        case OPC_NEWARRAY: {
            s4 n = static_cast<s4>(sp[-1]);
            if (n < 0)
                THROW("java/lang/NegativeArraySizeException", nullptr);
            jref a = vm_new_array(ee, pc[1], n);
            if (!a)
                goto exception;
            sp[-1] = reinterpret_cast<u4>(a);
            NEXT(2);
        }
        case OPC_ANEWARRAY:
        case OPC_ANEWARRAY_QUICK: {
            u2 idx = rd_u2(pc + 1);
            classblock* cb;
            if (opcode == OPC_ANEWARRAY) {
                cb = reinterpret_cast<classblock*>(vm_resolve_constant(ee, cp, idx, 1u << CONSTANT_Class));
                if (!cb)
                    goto exception;
                quicken(ee, pc, OPC_ANEWARRAY, idx, reinterpret_cast<u4>(cb), mb->clazz, 0);
            } else {
                cb = reinterpret_cast<classblock*>(cp[idx]);
            }
            // Read after the class is resolved, so a class that cannot be loaded is reported ahead
            // of a negative length.
            s4 n = static_cast<s4>(sp[-1]);
            if (n < 0)
                THROW("java/lang/NegativeArraySizeException", nullptr);
            jref a = vm_new_object_array(ee, cb, n);
            if (!a)
                goto exception;
            sp[-1] = reinterpret_cast<u4>(a);
            NEXT(3);
        }
        case OPC_MULTIANEWARRAY:
        case OPC_MULTIANEWARRAY_QUICK: {
            u2 idx = rd_u2(pc + 1);
            u4 dims = pc[3];
            classblock* cb;
            if (opcode == OPC_MULTIANEWARRAY) {
                cb = reinterpret_cast<classblock*>(vm_resolve_constant(ee, cp, idx, 1u << CONSTANT_Class));
                if (!cb)
                    goto exception;
                quicken(ee, pc, OPC_MULTIANEWARRAY, idx, reinterpret_cast<u4>(cb), mb->clazz, 0);
            } else {
                cb = reinterpret_cast<classblock*>(cp[idx]);
            }
            // The dimension counts are passed in place, the first one deepest: for three
            // dimensions they are sp[-3], sp[-2] and sp[-1]. They are popped after the arrays have
            // been built. A failure, whatever its cause, arrives as null with the exception
            // pending.
            jref a = multi_array(ee, cb, dims, sp - dims);
            if (!a)
                goto exception;
            sp -= dims;
            *sp++ = reinterpret_cast<u4>(a);
            NEXT(4);
        }
        case OPC_ARRAYLENGTH: {
            jref a = reinterpret_cast<jref>(sp[-1]);
            NULL_CHECK(a);
            sp[-1] = a->word0;
            NEXT(1);
        }
        case OPC_CHECKCAST:
        case OPC_CHECKCAST_QUICK: {
            jref o = reinterpret_cast<jref>(sp[-1]);
            // Null passes a cast to any class, so the class is not even resolved and the
            // instruction keeps its unresolved form until a real object arrives. On success the
            // reference stays where it is.
            if (!o)
                NEXT(3);
            u2 idx = rd_u2(pc + 1);
            classblock* cb;
            if (opcode == OPC_CHECKCAST) {
                cb = reinterpret_cast<classblock*>(vm_resolve_constant(ee, cp, idx, 1u << CONSTANT_Class));
                if (!cb)
                    goto exception;
                quicken(ee, pc, OPC_CHECKCAST, idx, reinterpret_cast<u4>(cb), mb->clazz, 0);
            } else {
                cb = reinterpret_cast<classblock*>(cp[idx]);
            }
            if (!vm_is_instance_of(o, cb)) {
                throw_class_cast(ee, o);
                goto exception;
            }
            NEXT(3);
        }
        case OPC_INSTANCEOF:
        case OPC_INSTANCEOF_QUICK: {
            jref o = reinterpret_cast<jref>(sp[-1]);
            if (!o)
                NEXT(3);   // null is an instance of nothing: the 0 stays
            u2 idx = rd_u2(pc + 1);
            classblock* cb;
            if (opcode == OPC_INSTANCEOF) {
                cb = reinterpret_cast<classblock*>(vm_resolve_constant(ee, cp, idx, 1u << CONSTANT_Class));
                if (!cb)
                    goto exception;
                quicken(ee, pc, OPC_INSTANCEOF, idx, reinterpret_cast<u4>(cb), mb->clazz, 0);
            } else {
                cb = reinterpret_cast<classblock*>(cp[idx]);
            }
            // The answer takes the place of the reference, so the stack depth is the same on each
            // way out.
            sp[-1] = vm_is_instance_of(o, cb) ? 1 : 0;
            NEXT(3);
        }
        case OPC_ATHROW: {
            jref o = reinterpret_cast<jref>(sp[-1]);
            // Throwing null raises a NullPointerException in its place.
            NULL_CHECK(o);
            vm_set_pending(ee, o);
            goto exception;
        }
        case OPC_MONITORENTER: {
            jref o = reinterpret_cast<jref>(sp[-1]);
            NULL_CHECK(o);
            orva_monitorEnter2(ee, o);
            sp--;
            NEXT(1);
        }
        case OPC_MONITOREXIT: {
            jref o = reinterpret_cast<jref>(sp[-1]);
            NULL_CHECK(o);
            // Unlike the enter above, the exit can fail, and then its exception is already
            // pending.
            if (!orva_monitorExit2(ee, o))
                goto exception;
            sp--;
            NEXT(1);
        }

        case OPC_WIDE: {
            // The prefix widens the local's index to 16 bits, read after the modified opcode at pc
            // + 1. The instruction is 4 bytes long, or 6 for iinc, which also has a 16-bit signed
            // increment. A continue in this inner switch still reaches the dispatch loop, while
            // break leads to the error below.
            u2 idx = rd_u2(pc + 2);
            switch (pc[1]) {
            case OPC_ILOAD: case OPC_FLOAD: case OPC_ALOAD:
                *sp++ = locals[idx];
                NEXT(4);
            case OPC_LLOAD: case OPC_DLOAD:
                sp[0] = locals[idx];
                sp[1] = locals[idx + 1];
                sp += 2;
                NEXT(4);
            case OPC_ISTORE: case OPC_FSTORE: case OPC_ASTORE:
                locals[idx] = *--sp;
                NEXT(4);
            case OPC_LSTORE: case OPC_DSTORE:
                sp -= 2;
                locals[idx] = sp[0];
                locals[idx + 1] = sp[1];
                NEXT(4);
            case OPC_IINC:
                locals[idx] += static_cast<u4>(rd_s2(pc + 4));
                NEXT(6);
            case OPC_RET:
                pc = mb->code + locals[idx];
                continue;
            default:
                break;
            }
            vm_throwf(ee, "java/lang/VerifyError", "bad wide opcode %u in %s.%s", pc[1], mb->clazz->name, mb->name);
            goto exception;
        }

        case OPC_REWRITING:
            // Another thread is quickening this instruction: wait for it and
            // dispatch what it wrote.
            vm_wait_rewrite(ee);
            // pc has not moved, so the dispatch starts over with the bytes as they now are.
            continue;

        default:
            vm_throwf(ee, "java/lang/InternalError", "unknown bytecode %u in %s.%s", opcode, mb->clazz->name, mb->name);
            goto exception;
        }
    }

invoke:
    // callee resolved, its receiver (if any) checked; ilen = the invoke's length.
    {
        u4 nargs = callee->args_size;
        u4* args = sp - nargs;
        // This marks where the caller's stack will stand once the arguments are consumed, and so
        // where the result goes. With five words on the stack and two arguments it points at the
        // fourth slot, and the callee's result is stored there.
        frame->saved_sp = args;
        if (vm_runs_in_loop(callee)) {
            if (vm_is_selector(callee->invoker) && vm_selector_rule(ee, act, callee))
                goto callout;
            // The argument words become the callee's first locals where they lie, without copying.
            // If the push fails, frame is still the caller, so the search for a handler starts at
            // the invoke.
            JavaFrame* nf = vm_push_frame(ee, act, callee, args, frame);
            if (!nf)
                goto exception;
            if (callee->access & ACC_SYNCHRONIZED)
                vm_enter_method_monitor(ee, nf);
            if (vm_jvmpi_method_events)
                post_entry(ee, callee, args);
            // The switch happens after the monitor and the entry event, both of which name the new
            // frame or method explicitly.
            frame = nf;
            LOAD_FRAME();
            sp = frame->optop_base;
            pc = mb->code;
            goto next;
        }
        if (vm_native_in_loop(callee)) {
            if (vm_is_selector(callee->invoker) && vm_selector_rule(ee, act, callee))
                goto callout;
            JValue r;
            int ok = vm_native_invoke(ee, act, callee, args, &r, false);
            // Natives run without a change of the loop's frame, so mb, locals and cp stay valid
            // and just sp and pc need adjusting. The arguments are dropped before the result is
            // pushed in their place.
            sp = args;
            if (!ok)
                goto exception;
            push_result(sp, r, static_cast<char>(callee->return_kind));
            pc += ilen;
            goto next;
        }
        if (!(callee->access & ACC_COMPILED)
            && callee->invoker == reinterpret_cast<void*>(&orva_invokeAbstractMethod)) {
            vm_throw(ee, "java/lang/AbstractMethodError", callee->name);
            goto exception;
        }
    }
callout:
    {
        u4 nargs = callee->args_size;
        u4* args = sp - nargs;
        // Leaving the loop uses the native stack, which interpreted calls within the loop do not
        // deepen. Room is therefore tested here, while an overflow can still be raised in the
        // caller as an ordinary Java exception.
        if (!vm_native_room(ee, VM_NSTACK_ROOM)) {
            vm_throw_stack_overflow(ee);
            goto exception;
        }
        JValue r;
        r.j = 0;
        // Stopped at lastpc while the callee runs (the collector's view).
        frame->flags |= JFF_CALLOUT;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        // If the callee raises and a frame of this activation catches it, control does not come
        // back to this point: it enters a new interp_run with how nonzero.
        vm_callout(act, callee, args, nargs, &r, return_code(static_cast<char>(callee->return_kind)));
        // Everything from memory: the callee returned to this frame.
        frame = ee->current_frame;
        frame->flags &= ~JFF_CALLOUT;
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        LOAD_FRAME();
        // Both values were stored by this frame before it left: saved_sp at the invoke label,
        // already below the arguments, and lastpc at the dispatch of the invoke, so that adding
        // ilen steps past it.
        sp = frame->saved_sp;
        pc = frame->lastpc;
        vm_reprotect_yellow_zone(ee);
        // Tested before the result is pushed, since r carries no value when the callee ended with
        // an exception.
        if (ee->exception_kind)
            goto exception;
        push_result(sp, r, static_cast<char>(callee->return_kind));
        pc += ilen;
        goto next;
    }

backward:
    // A taken backward branch at pc, its operands popped.  With the operand
    // stack empty the activation may continue in compiled code from here.
    if (sp == frame->optop_base && mb->backedge_count != MB_BACKEDGE_NEVER) {
        frame->saved_sp = sp;
        // A zero answer means that the offer was not taken up, and the branch is carried out below
        // as usual. Otherwise the frame has been run to its end elsewhere and must not be executed
        // any further.
        if (vm_offer_transfer(ee, act, frame, pc, &rv)) {
            // The compiled code finished the frame: it returns as if from
            // here (its monitor has gone with the compiled frame).
            if (!ee->exception_kind) {
                exit_posted = true;
                goto do_return;
            }
            // The exception has already left this frame, so its table is not searched and its exit
            // work is not done again. The search goes on in the caller, or the activation ends if
            // there is none within it.
            if (frame == act->first_frame) {
                vm_set_current_frame(ee, frame->prev);
                ee->jstack_top = act->jstack_top;
                return INTERP_EXCEPTION;
            }
            frame = frame->prev;
            vm_set_current_frame(ee, frame);
            LOAD_FRAME();
            goto exception;
        }
    }
    // pc still addresses the branch instruction, from which the offset counts; an offset of 0 runs
    // the same instruction again.
    pc += boff;
    goto next;

do_return:
    // rv holds the value of the return instruction at pc.
    if (frame->monitor) {
        jref lock = reinterpret_cast<jref>(frame->monitor);
        // Cleared before the exit is tried: if the exit fails, the exception path finds no monitor
        // in the frame and does not release it a second time.
        frame->monitor = 0;
        if (!orva_monitorExit2(ee, lock))
            goto exception;
    }
    if (vm_jvmpi_method_events && !exit_posted)
        orva_jvmpi_method_exit(ee, mb);
    // The flag speaks for one return; left set, it would suppress the exit event of the next frame
    // that returns in this run.
    exit_posted = false;
    if (frame == act->first_frame) {
        // The last frame of the activation hands the Java stack back as the activation recorded it
        // and passes the value through the activation record.
        vm_set_current_frame(ee, frame->prev);
        ee->jstack_top = act->jstack_top;
        act_set_result(act, rv);
        return INTERP_RETURNED;
    }
    {
        // Taken from the callee's method before LOAD_FRAME makes mb the caller's.
        char kind = static_cast<char>(mb->return_kind);
        frame = frame->prev;
        vm_set_current_frame(ee, frame);
        LOAD_FRAME();
        // The caller gets its whole operand area back, which at the same time gives up the space
        // of the finished callee.
        ee->jstack_top = reinterpret_cast<u4>(frame->optop_base + mb->maxstack);
        sp = frame->saved_sp;
        push_result(sp, rv, kind);
        // The result may lie past the invoke's starting top (no arguments),
        // and finding the invoke's length may wait.
        frame->insn_sp = sp;
        pc = frame->lastpc;
        // lastpc still names the invoke. Its length is read from the instruction, 5 bytes for an
        // interface call and 3 for the other invokes, because ilen may belong to a deeper call by
        // now.
        pc += invoke_length(ee, pc);
        goto next;
    }

exception:
    // Pending exception: search this frame, then its callers within the
    // activation.
    for (;;) {
        jref exc = vm_pending_exception(ee);
        if (!exc) {
            // The code below needs an object to match against the handlers, so a pending state
            // without one is replaced by an error that has one.
            vm_throw(ee, "java/lang/InternalError", "exception pending without an object");
            exc = vm_pending_exception(ee);
        }
        // A native frame, or one without a method, has no exception table to search; it is unwound
        // like a frame with no matching handler.
        u1* handler = (frame->flags & JFF_NATIVE) || !frame->method ? nullptr : vm_find_handler(frame, exc);
        if (handler) {
            // Clearing the pending state and resetting the stack top give the handler a normal
            // running frame; callees' frames above it are abandoned with the space they used.
            vm_clear_pending(ee);
            LOAD_FRAME();
            vm_set_current_frame(ee, frame);
            ee->jstack_top = reinterpret_cast<u4>(frame->optop_base + mb->maxstack);
            sp = frame->optop_base;
            *sp++ = reinterpret_cast<u4>(exc);
            pc = handler;
            goto next;
        }
        if (frame->monitor) {
            // An exception of the exit itself replaces the current one.
            jref lock = reinterpret_cast<jref>(frame->monitor);
            // As on a normal return, the monitor is cleared first so that it is released once. The
            // pending exception is set aside during the exit and restored if that succeeds; if it
            // fails, the new exception stays pending and the next turn of the loop picks it up.
            frame->monitor = 0;
            vm_clear_pending(ee);
            if (orva_monitorExit2(ee, lock))
                vm_set_pending(ee, exc);
        }
        if (vm_jvmpi_method_events && (frame->flags & JFF_NATIVE) == 0 && frame->method)
            orva_jvmpi_method_exit(ee, frame->method);
        if (frame == act->first_frame) {
            vm_set_current_frame(ee, frame->prev);
            ee->jstack_top = act->jstack_top;
            // The entry gets a defined value of zero even though no result exists; the return code
            // is what tells it that an exception is pending.
            JValue zero;
            zero.j = 0;
            act_set_result(act, zero);
            return INTERP_EXCEPTION;
        }
        // The caller's lastpc still addresses its invoke, so the exception is treated as raised by
        // that instruction.
        frame = frame->prev;
        vm_set_current_frame(ee, frame);
    }
}

}  // namespace
