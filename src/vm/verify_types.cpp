// Type-level verifier: type inference over every method of a class, run when
// the class is linked, before it is published, so that the interpreter and
// the compiler only ever see well-typed code.
//
// Requires the structural verifier (verify.cpp) to have accepted every
// method: instructions decode, targets are instruction starts, local indexes
// fit, constant-pool operands carry the right tags and the operand-stack
// depth is consistent.  This pass checks what those rules leave open:
//   - the types of operands, locals, fields, arguments and results, over the
//     lattice top > {int, float, long pair, double pair, return address,
//     uninitialised object of a `new` site, uninitialised this, reference};
//     references carry their class name (arrays in descriptor form) and null
//     is below every reference;
//   - joins: stack entries must agree (references meet at their first common
//     superclass, an interface counts as java/lang/Object), locals that
//     disagree become unusable;
//   - objects are used only after their constructor ran, and a constructor
//     calls its superclass's or another own constructor before it returns;
//   - `ret` returns through a local that holds a return address of a
//     subroutine the code is in.  Subroutines are verified once per calling
//     context (the chain of jsr sites that led there), so their states are
//     exact and need no merging of the callers' locals;
//   - protected members of a superclass in another package are reached only
//     through references of this class or its subclasses.
// Interface types are treated like java/lang/Object: invokeinterface checks
// its receiver when it runs.
//
// Checking whether one class is assignable to another needs the classes
// involved, as in the classic VM.  They are only read (vm_class_for_verifier),
// not linked: linking a subclass of the class being verified would need that
// class published first, a loading cycle.  The read-ahead class block is the
// one a later load links.
//
// Sketch: the code is cut into blocks (pc 0, branch, switch and jsr targets,
// the instruction after each jsr, exception handlers).  A state (locals and
// operand stack) is kept per block and calling context; a worklist runs each
// block from its state, merging into the blocks it reaches and into the
// handlers that cover each instruction, until nothing changes.
//
// Errors: VerifyError "(class: C, method: M signature: S) what at pc N"; an
// error from loading a class the check needs (NoClassDefFoundError ...) is
// raised as it is.
//
// Files: this one, the driver (blocks, handlers, the worklist run);
// verify_lattice.cpp the types, names and class hierarchy; verify_state.cpp
// the states and the worklist; verify_insns.cpp the instructions' rules.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp.h"
#include "verify_types.h"

namespace tverify {

// ---------------------------------------------------------------------------
// Driver
// ---------------------------------------------------------------------------

bool mark_block(tverifier& v, u4 pc)
{
    if (pc >= v.len)
        return fail(v, "Illegal target of jump or branch");
    v.block_of[pc] = 0;
    return true;
}

// Block starts: pc 0, every target, every jsr's return point, every handler.
bool find_blocks(tverifier& v)
{
    for (u4 pc = 0; pc < v.len; pc++)
        v.block_of[pc] = NO_BLOCK;
    if (!mark_block(v, 0))
        return false;
    for (u4 pc = 0; pc < v.len;) {
        const u1* ip = v.code + pc;
        u4 n = vm_bytecode_length(v.code, v.len, pc);
        v.pc = pc;
        if (n == 0)
            return fail(v, "Truncated or malformed instruction");
        switch (*ip) {
        case OPC_IFEQ: case OPC_IFNE: case OPC_IFLT: case OPC_IFGE: case OPC_IFGT: case OPC_IFLE:
        case OPC_IF_ICMPEQ: case OPC_IF_ICMPNE: case OPC_IF_ICMPLT: case OPC_IF_ICMPGE:
        case OPC_IF_ICMPGT: case OPC_IF_ICMPLE: case OPC_IF_ACMPEQ: case OPC_IF_ACMPNE:
        case OPC_IFNULL: case OPC_IFNONNULL: case OPC_GOTO:
            if (!mark_block(v, pc + read_s2(ip + 1)))
                return false;
            break;
        case OPC_JSR:
            if (!mark_block(v, pc + read_s2(ip + 1)) || !mark_block(v, pc + n))
                return false;
            break;
        case OPC_GOTO_W:
            if (!mark_block(v, pc + read_s4(ip + 1)))
                return false;
            break;
        case OPC_JSR_W:
            if (!mark_block(v, pc + read_s4(ip + 1)) || !mark_block(v, pc + n))
                return false;
            break;
        case OPC_TABLESWITCH: case OPC_LOOKUPSWITCH: {
            const u1* base = v.code + ((pc + 4) & ~3u);
            if (!mark_block(v, pc + read_s4(base)))
                return false;
            if (*ip == OPC_TABLESWITCH) {
                int64_t count = static_cast<int64_t>(read_s4(base + 8)) - read_s4(base + 4) + 1;
                for (int64_t k = 0; k < count; k++) {
                    if (!mark_block(v, pc + read_s4(base + 12 + 4 * k)))
                        return false;
                }
            } else {
                for (s4 k = 0; k < read_s4(base + 4); k++) {
                    if (!mark_block(v, pc + read_s4(base + 12 + 8 * k)))
                        return false;
                }
            }
            break;
        }
        default:
            break;
        }
        pc += n;
    }
    for (u4 i = 0; i < v.nhandlers; i++) {
        if (!mark_block(v, v.handlers[i].handler_pc))
            return false;
    }
    v.nblocks = 0;
    for (u4 pc = 0; pc < v.len; pc++) {
        if (v.block_of[pc] != NO_BLOCK)
            v.block_of[pc] = v.nblocks++;
    }
    v.block_pc = static_cast<u4*>(arena_alloc(v, v.nblocks * sizeof(u4)));
    if (!v.block_pc)
        return out_of_memory(v);
    for (u4 pc = 0; pc < v.len; pc++) {
        if (v.block_of[pc] != NO_BLOCK)
            v.block_pc[v.block_of[pc]] = pc;
    }
    return true;
}

// Catch types must be Throwables.
bool check_handlers(tverifier& v)
{
    v.catch_types = static_cast<vtype*>(arena_alloc(v, (v.nhandlers + 1) * sizeof(vtype)));
    if (!v.catch_types)
        return out_of_memory(v);
    for (u4 i = 0; i < v.nhandlers; i++) {
        u2 ct = v.handlers[i].catch_type;
        v.pc = v.handlers[i].handler_pc;
        if (ct == 0) {
            v.catch_types[i] = v.throwable_type;
            continue;
        }
        v.catch_types[i] = ref_named(v, cp_class_name(v, ct));
        int r = assignable(v, v.catch_types[i], v.throwable_type);
        if (r < 0)
            return false;
        if (!r)
            return fail(v, "Catch type is not a subclass of Throwable");
    }
    return true;
}

// The handlers covering v.pc receive the locals before the instruction.
bool flow_to_handlers(tverifier& v)
{
    for (u4 i = 0; i < v.nhandlers; i++) {
        const exception_entry& h = v.handlers[i];
        if (v.pc < h.start_pc || v.pc >= h.end_pc)
            continue;
        if (!merge_into(v, v.block_of[h.handler_pc], v.ctx, locals_of(v.cur), &v.catch_types[i], 1,
                        v.cur->this_uninit))
            return false;
    }
    return true;
}

bool initial_state(tverifier& v)
{
    vstate* s = v.cur;
    vtype* l = locals_of(s);
    u4 k = 0;
    if (!(v.mb->access & ACC_STATIC)) {
        if ((v.mb->vm_flags & MBF_INIT) && v.cb->superclass) {
            l[k++] = mk(VT_UNINIT_THIS);
            s->this_uninit = 1;
        } else {
            l[k++] = ref_named(v, v.cb->name);
        }
    }
    const char* sig = v.mb->signature + 1;
    while (*sig != ')') {
        vtype t[2];
        int n = descriptor_type(v, sig, t);
        if (k + n > v.nlocals)
            return fail(v, "Arguments can't fit into locals");
        for (int i = 0; i < n; i++)
            l[k++] = t[i];
    }
    return !v.failed && merge_into(v, 0, 0, l, stack_of(v, s), 0, s->this_uninit);
}

bool run_block(tverifier& v, u4 block, u4 ctx)
{
    vstate* in = v.rows[ctx][block];
    in->queued = 0;
    std::memcpy(v.cur, in, state_size(v));
    v.ctx = ctx;
    v.pc = v.block_pc[block];
    for (;;) {
        if (!flow_to_handlers(v))
            return false;
        bool falls;
        if (!execute(v, &falls))
            return false;
        if (!falls)
            return true;
        u4 next = v.pc + vm_bytecode_length(v.code, v.len, v.pc);
        if (next >= v.len)
            return fail(v, "Falling off the end of the code");
        if (v.block_of[next] != NO_BLOCK)
            return merge_into(v, v.block_of[next], ctx, locals_of(v.cur), stack_of(v, v.cur), v.cur->sp,
                              v.cur->this_uninit);
        v.pc = next;
    }
}

bool verify_method_types(tverifier& v)
{
    v.code = v.mb->code;
    v.len = v.mb->code_length;
    v.nlocals = v.mb->nlocals;
    v.maxstack = v.mb->maxstack;
    v.handlers = reinterpret_cast<exception_entry*>(v.mb->vm_exception_table);
    v.nhandlers = v.mb->vm_exception_table_length;
    v.pc = 0;
    v.block_of = static_cast<u4*>(arena_alloc(v, v.len * sizeof(u4)));
    v.contexts = static_cast<context*>(arena_alloc(v, MAX_CONTEXTS * sizeof(context)));
    v.rows = static_cast<vstate***>(arena_alloc(v, MAX_CONTEXTS * sizeof(vstate**)));
    v.cur = static_cast<vstate*>(arena_alloc(v, state_size(v)));
    if (!v.block_of || !v.contexts || !v.rows || !v.cur)
        return out_of_memory(v);
    v.ncontexts = 1;
    v.nwork = 0;
    if (!find_blocks(v) || !check_handlers(v) || !initial_state(v))
        return false;
    while (v.nwork) {
        work_item w = v.work[--v.nwork];
        if (!run_block(v, w.block, w.ctx))
            return false;
    }
    return true;
}

}  // namespace tverify

using namespace tverify;

bool vm_verify_class_types(EE* ee, classblock* cb)
{
    for (u2 i = 0; i < cb->methods_count; i++) {
        methodblock* mb = &cb->methods[i];
        if (!mb->code)
            continue;
        tverifier v = {};
        v.ee = ee;
        v.cb = cb;
        v.mb = mb;
        v.object_type = ref_named(v, OBJECT);
        v.string_type = ref_named(v, "java/lang/String");
        v.class_type = ref_named(v, "java/lang/Class");
        v.throwable_type = ref_named(v, "java/lang/Throwable");
        bool ok = !v.failed && verify_method_types(v);
        arena_free(v);
        if (!ok) {
            if (!vm_exception_pending(ee))
                vm_throw(ee, "java/lang/VerifyError", cb->name);
            return false;
        }
    }
    return true;
}
