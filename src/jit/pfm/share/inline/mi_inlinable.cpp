// Inlinability of one call, and recursion cycles among the methods of the
// call tree.
//
// `is_inlinable_method_invocation` is the call-graph walk's question (before
// compilation, without the compile lock): may this call be inlined, and into
// which method?  Its answer only decides which callees the walk descends into
// to resolve their constant pools; the registration asks the same questions
// again on the resolved entries.  A virtual or interface call is
// devirtualized through the class hierarchy as the registration does it, and
// reported `refused`, which makes the walk treat the callee's own calls as
// nested ones.  The walk also leaves two verdicts in the caller's method
// block: a method that calls itself is not inlined (0x400 with 0x800), and a
// method that calls a stack-frame-traversal-unsafe method is unsafe itself.
//
// `check_recursive_invocation_cycle` is the registration's question: is the
// callee already above the caller in the call tree?  Then both are members of
// a recursion cycle and neither is inlined again.
#include "base/base.h"
#include "frontend/frontend.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

constexpr u4 MAX_INLINE_BYTES = 512;
// Records the caller-chain search keeps as visited; a longer chain than the
// call tree can grow (depth 10) is not searched further.
constexpr u4 CHAIN_VISITED = 64;

// 0x400 alone: not to be inlined; with 0x800 the method only calls itself,
// which the recursion transformations handle.
bool refused_mark(const methodblock* mb)
{
    return (mb->jit_flags & (MBJ_NOT_INLINABLE | MBJ_RECURSIVE)) == MBJ_NOT_INLINABLE;
}

void mark_not_inlinable(methodblock* mb, u4 more)
{
    mb->jit_flags = (mb->jit_flags | MBJ_NOT_INLINABLE | more) & ~MBJ_TRIVIAL_INLINABLE;
}

bool of_other_class(const methodblock* caller, const methodblock* t)
{
    return (t->access & (ACC_PRIVATE | ACC_PROTECTED)) && t->clazz != caller->clazz;
}

// The devirtualized target of a virtual call or of an interface call's
// single implementor; the target replaces *target when it may be inlined.
bool devirtualize(methodblock** target, methodblock* t, work_pool* pool)
{
    int guessed = check_known_overridden_library_method(t) == 0;
    methodblock* chosen = select_devirtualization_target(t, &guessed, pool);
    if (chosen == nullptr || (chosen->jit_flags & MBJ_NOT_INLINABLE))
        return false;
    *target = chosen;
    return chosen->code_length <= MAX_INLINE_BYTES;
}

bool virtual_inlinable(methodblock* caller, methodblock** target, int nested, int* refused, work_pool* pool)
{
    if (compile_option_flag & OPT1_NVINLINING)
        return false;
    if ((compile_option3_flag & OPT3_NNESTEDVIRTUAL) && nested) {
        *refused = 1;
        return false;
    }
    methodblock* t = *target;
    if (t->access & (ACC_NATIVE | ACC_STATIC))
        return false;
    *refused = 1;
    return !of_other_class(caller, t) && devirtualize(target, t, pool);
}

bool interface_inlinable(methodblock* caller, methodblock** target, int nested, int* refused, work_pool* pool)
{
    if (compile_option2_flag & (OPT2_NINTFINLINING | OPT2_NCHA))
        return false;
    if ((compile_option3_flag & OPT3_NNESTEDVIRTUAL) && nested) {
        *refused = 1;
        return false;
    }
    methodblock* t = *target;
    if (!is_inlinable_interface_class(t))
        return false;
    int found = 0;
    methodblock* impl = nullptr;
    methodblock* bound = IsDirectBindIntf(nullptr, t, nullptr, &found, &impl);
    if (found != 1 || bound == nullptr || bound != impl || impl == caller)
        return false;
    *refused = 1;
    if ((impl->access & ACC_NATIVE) || of_other_class(caller, impl))
        return false;
    return devirtualize(target, impl, pool);
}

// The checks every inlinable call passes last, in this order.
bool passes_final_checks(const methodblock* caller, const methodblock* t)
{
    if ((compile_option_flag & OPT1_NINLININGWOREC) && t != caller)
        return false;
    if (compile_option_flag & OPT1_NINLINING)
        return false;
    if ((t->access & ACC_PRIVATE) && t->clazz != caller->clazz)
        return false;
    if ((t->access & ACC_PROTECTED) && !is_superclass(t->clazz, caller->clazz))
        return false;
    if (strict_arguments_refused(caller, t))
        return false;
    if (refused_mark(t) || t->code_length > MAX_INLINE_BYTES || (t->access & (ACC_NATIVE | ACC_ABSTRACT)))
        return false;
    if ((t->access & ACC_SYNCHRONIZED) && (compile_option_flag & OPT1_NSYNCINLINING))
        return false;
    return !(t == caller && (t->jit_flags & MBJ_RECURSION_CYCLE));
}

// Depth-first up the caller lists.  A record may be met again: two methods
// that call each other are each other's callers once the walk has linked
// both calls, so the lists can form a cycle (fault mended: the search went
// round such a cycle for ever when the method looked for was not on it).
bool in_chain(misinfo* mis, const methodblock* mb, misinfo** visited, u4* count)
{
    for (u4 i = 0; i < *count; i++)
        if (visited[i] == mis)
            return false;
    if (*count == CHAIN_VISITED)
        return false;
    visited[(*count)++] = mis;
    for (mi_caller_node* n = mis->callers; n != nullptr; n = n->next) {
        misinfo* up = n->caller;
        if (up == nullptr || up == mis)
            continue;
        if (up->mb == mb || in_chain(up, mb, visited, count))
            return true;
    }
    return false;
}

} // namespace

int is_inlinable_method_invocation(methodblock* caller, methodblock** target, int kind, int nested, int* refused,
                                   work_pool* pool)
{
    methodblock* t = *target;
    if (t == nullptr || caller == nullptr)
        return 0;
    bool inlinable = false;
    switch (kind) {
    case MI_KIND_STATIC:
    case MI_KIND_STATIC_QUICK:
        inlinable = (t->access & ACC_STATIC) && !refused_mark(t);
        break;
    case MI_KIND_NONVIRTUAL:
    case MI_KIND_SUPER:
        inlinable = !(t->access & ACC_STATIC) && !refused_mark(t);
        break;
    case MI_KIND_VIRTUAL:
    case MI_KIND_VIRTUAL_QUICK:
    case MI_KIND_OBJECT:
        inlinable = virtual_inlinable(caller, target, nested, refused, pool);
        break;
    case MI_KIND_INTERFACE:
    case MI_KIND_INTERFACE_RESOLVED:
        inlinable = interface_inlinable(caller, target, nested, refused, pool);
        break;
    default:
        break;
    }
    t = *target;
    if (t == caller) {
        mark_not_inlinable(caller, MBJ_RECURSIVE);
    } else if (t->jit_flags & MBJ_FRAME_UNSAFE) {
        if (compile_option3_flag & OPT3_NNESTEDVIRTUAL) {
            mark_not_inlinable(caller, 0);
            inlinable = false;
        }
        caller->jit_flags |= MBJ_FRAME_UNSAFE;
    }
    return inlinable && passes_final_checks(caller, t) ? 1 : 0;
}

int is_method_in_caller_chain(misinfo* mis, methodblock* mb)
{
    misinfo* visited[CHAIN_VISITED];
    u4 count = 0;
    return mis != nullptr && in_chain(mis, mb, visited, &count) ? 1 : 0;
}

int check_recursive_invocation_cycle(misinfo* caller, methodblock* mb)
{
    if (caller == nullptr || mb == nullptr || mb == caller->mb || caller->callers == nullptr)
        return 0;
    if (!is_method_in_caller_chain(caller, mb))
        return 0;
    mark_not_inlinable(mb, MBJ_RECURSIVE | MBJ_RECURSION_CYCLE);
    mark_not_inlinable(caller->mb, MBJ_RECURSION_CYCLE);
    return 1;
}
