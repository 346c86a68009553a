// Stack-frame-traversal safety of a method: does it, directly or through
// the methods it calls, do nothing that needs its caller's real frame (a
// call dispatched at run time, a native that looks at the stack)?
//
// The answer is kept in the method block's flag word, MBJ_FRAME_SAFE or
// MBJ_FRAME_UNSAFE, and later questions start from it.  An answer of 0
// without either mark means "not known": a constant-pool entry not yet
// resolved, or a callee deeper than `mi_sm_check_depth` or longer than
// `mi_sm_check_bc_size` bytes.  The decision's bottom-up judgement
// (mi_decide.cpp) asks about the callees it did not walk.
//
// The bytecode scan reads every instruction in code order (not the flow):
// a backward conditional branch marks the method not to be inlined (a loop
// closed by a backward goto alone does not).
//
// Natives are safe only when they are one of four that do not look at
// their caller's frame; each is recognised by name once and then by its
// method block.
#include <string.h>

#include "base/base.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

constexpr u1 BC_ILOAD = 21, BC_ALOAD = 25, BC_ISTORE = 54, BC_ASTORE = 58;
// Trivial kinds 1 to 8 call nothing; 9 and 10 are pass-throughs.
constexpr u4 KIND_LAST_SAFE = 8, KIND_PASSTHRU = 9, KIND_PASSTHRUX = 10;

struct safe_native {
    const char* cls;            // null: the VM's java/lang/Class
    const char* name;
    const char* signature;
};

constexpr safe_native kSafeNatives[] = {
    {"java/lang/System", "arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V"},
    {nullptr, "forName0", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;"},
    {nullptr, "forName1", "(Ljava/lang/String;)Ljava/lang/Class;"},
    {"java/lang/ClassLoader", "getCallerClassLoader", "()Ljava/lang/ClassLoader;"},
};
constexpr u4 SAFE_NATIVES = sizeof kSafeNatives / sizeof kSafeNatives[0];

// The method blocks once recognised (for the life of the process).
methodblock* safe_native_cache[SAFE_NATIVES];

bool names_match(const safe_native& n, const methodblock* mb)
{
    const classblock* cb = mb->clazz;
    if (cb == nullptr || strcmp(mb->name, n.name) != 0 || strcmp(mb->signature, n.signature) != 0)
        return false;
    if (n.cls == nullptr)
        return cb == orva_class(orva_classJavaLangClass);
    return cb->loader == 0 && cb->name != nullptr && strcmp(cb->name, n.cls) == 0;
}

void mark_safe(methodblock* mb) { mb->jit_flags |= MBJ_FRAME_SAFE; }
void mark_unsafe(methodblock* mb) { mb->jit_flags |= MBJ_FRAME_UNSAFE; }

bool wide_operand_allowed(u1 op)
{
    return (op >= BC_ILOAD && op <= BC_ALOAD) || (op >= BC_ISTORE && op <= BC_ASTORE) || op == BC_RET_
           || op == BC_IINC_;
}

// Outcome of one invoke for the scan.
enum class verdict { passed, unknown, unsafe };

verdict judge_invoke(methodblock* mb, u4 pc, int depth, inlining_context* ic)
{
    u1 op = 0;
    methodblock* t = mi_invoke_target(ic != nullptr ? ic->ee : nullptr, mb, pc, &op);
    if (op == BC_INVOKEINTERFACE_ || op == BC_INVOKEINTERFACE_QUICK_)
        return verdict::unsafe;
    if (t == nullptr)
        return verdict::unknown;
    if (mi_is_virtual_invoke(op) && !mi_is_final_target(t))
        return verdict::unsafe;
    if (op == BC_INVOKESPECIAL_)
        t = JIT_quickSelectionSuperMethod(mb, t);
    if (t == nullptr || t == mb)
        return verdict::passed;
    if (t->jit_flags & MBJ_FRAME_UNSAFE)
        return verdict::unsafe;
    if (t->jit_flags & MBJ_FRAME_SAFE)
        return verdict::passed;
    if (t->access & ACC_NATIVE)
        return is_stackframe_traversal_safe_native_invocation(t) ? verdict::passed : verdict::unsafe;
    if (depth < mi_sm_check_depth && t->code_length < static_cast<u4>(mi_sm_check_bc_size)
        && is_stackframe_traversal_safe_mb(t, depth + 1, ic))
        return verdict::passed;
    return (t->jit_flags & MBJ_FRAME_UNSAFE) ? verdict::unsafe : verdict::unknown;
}

} // namespace

void mi_framesafe_reset(void)
{
    for (methodblock*& mb : safe_native_cache)
        mb = nullptr;
}

int is_stackframe_traversal_safe_native_invocation(methodblock* mb)
{
    if (mb == nullptr)
        return 0;
    for (u4 i = 0; i < SAFE_NATIVES; i++) {
        methodblock* known = __atomic_load_n(&safe_native_cache[i], __ATOMIC_ACQUIRE);
        bool match = known != nullptr ? known == mb : names_match(kSafeNatives[i], mb);
        if (!match)
            continue;
        if (known == nullptr)
            __atomic_store_n(&safe_native_cache[i], mb, __ATOMIC_RELEASE);
        mark_safe(mb);
        return 1;
    }
    return 0;
}

int is_stackframe_traversal_safe_mb(methodblock* mb, int depth, inlining_context* ic)
{
    if (mb == nullptr || (mb->jit_flags & MBJ_FRAME_UNSAFE))
        return 0;
    if (mb->access & ACC_NATIVE) {
        if (!is_stackframe_traversal_safe_native_invocation(mb)) {
            mark_unsafe(mb);
            return 0;
        }
        return 1;
    }
    if (mb->jit_flags & MBJ_FRAME_SAFE)
        return 1;
    return is_stackframe_traversal_safe_bytecode_mb(mb, depth, ic);
}

int is_stackframe_traversal_safe_bytecode_mb(methodblock* mb, int depth, inlining_context* ic)
{
    // An abstract method (no code) is no answer.
    if (mb == nullptr || mb->code == nullptr || mb->code_length == 0)
        return 0;
    u4 kind = (mb->jit_flags & TRIV_KIND_MASK) >> TRIV_KIND_SHIFT;
    if (kind >= 1 && kind <= KIND_LAST_SAFE) {
        mark_safe(mb);
        return 1;
    }
    const u1* code = mb->code;
    u4 length = mb->code_length;
    u4 pc = kind == KIND_PASSTHRU ? 1 : kind == KIND_PASSTHRUX ? 2 : 0;
    EE* ee = ic != nullptr ? ic->ee : nullptr;
    int answer = 1;
    while (pc < length) {
        u1 ins[4];
        u1 op = mi_read_instruction(ee, code, length, pc, ins);
        u4 len = mi_instruction_length(code, length, pc);
        if (len == 0) {
            answer = 0;         // runs past the code: no answer
            break;
        }
        if (mi_is_conditional_branch(op) && mi_be16(ins + 1) < 0) {
            // A loop: not to be inlined.
            mb->jit_flags = (mb->jit_flags | MBJ_NOT_INLINABLE) & ~MBJ_TRIVIAL_INLINABLE;
        } else if (op == BC_WIDE_ && !wide_operand_allowed(ins[1])) {
            mark_unsafe(mb);
            return 0;
        } else if (mi_is_invoke(op)) {
            switch (judge_invoke(mb, pc, depth, ic)) {
            case verdict::passed:
                break;
            case verdict::unknown:
                answer = 0;
                break;
            case verdict::unsafe:
                mark_unsafe(mb);
                return 0;
            }
        }
        pc += len;
    }
    if (answer)
        mark_safe(mb);
    return answer;
}
