// The empty-method test and the direct-inlining fast check of the call-site
// registration.
//
// Both work from the trivial kind that class preparation put in bits 4 to 7
// of the method block's flag word (triv_judge.cpp) and keep their answers in
// the same word: MBJ_EMPTY and MBJ_NOT_EMPTY, MBJ_FAST_CHECKED_OK once the
// fast check passed, MBJ_FAST_CHECK_SEEN once it looked.  A method found
// empty becomes kind 1 (a lone return), so every later call of it is
// expanded into nothing (triv_expand.cpp), with the call's own class
// initialisation and receiver null check kept.
//
// A method is empty when it is a lone return, or a pass-through (kind 9: one
// load, an invoke, a return; kind 10: two loads, an invoke, a return) whose
// invoke can reach one method only and that method is empty, down to
// `mi_empty_analysis_depth` pass-throughs.  The pass-through's own invoke
// must have no effect either: its receiver must be the pass-through's own
// `this` (which the call of the pass-through has checked), and a static
// callee of another class must be initialised already (fault mended: a
// pass-through that called an empty method on an argument, or an empty
// static method of a class not yet initialised, was found empty, and its
// calls lost the NullPointerException or the class initialisation that the
// interpreter runs).
#include "base/base.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

// Trivial kinds: 1 a lone return, 2 a constant, 3 an ldc, 4 to 8 a field
// access, 9 and 10 the pass-throughs.
constexpr u4 KIND_EMPTY = 1, KIND_CONSTANT = 2, KIND_LDC = 3, KIND_FIELD_FIRST = 4, KIND_FIELD_LAST = 8;
constexpr u4 KIND_PASSTHRU = 9, KIND_PASSTHRUX = 10;
constexpr u1 BC_ALOAD_0 = 0x2a;

u4 trivial_kind(const methodblock* mb) { return (mb->jit_flags & TRIV_KIND_MASK) >> TRIV_KIND_SHIFT; }

void make_empty(methodblock* mb)
{
    mb->jit_flags = (mb->jit_flags & ~TRIV_KIND_MASK) | KIND_EMPTY << TRIV_KIND_SHIFT | MBJ_EMPTY;
}

enum class invoke_form { none, virtual_call, direct, interface_call, ignored };

invoke_form form_of(u1 op)
{
    switch (op) {
    case BC_INVOKEVIRTUAL_: case BC_INVOKEVIRTUAL_QUICK_: case BC_INVOKEVIRTUALOBJECT_QUICK_:
    case BC_INVOKEVIRTUAL_QUICK_W_:
        return invoke_form::virtual_call;
    case BC_INVOKESPECIAL_: case BC_INVOKESTATIC_: case BC_INVOKENONVIRTUAL_QUICK_: case BC_INVOKESTATIC_QUICK_:
    case BC_INVOKESUPER_QUICK_:
        return invoke_form::direct;
    case BC_INVOKEINTERFACE_: case BC_INVOKEINTERFACE_QUICK_:
        return invoke_form::interface_call;
    case BC_INVOKEIGNORED_QUICK_:
        return invoke_form::ignored;
    default:
        return invoke_form::none;
    }
}

// The pass-through's invoke has no effect of its own when the callee does
// nothing: see the file comment.
bool call_has_no_effect(const methodblock* mb, u1 op, const methodblock* t)
{
    if (op == BC_INVOKESTATIC_ || op == BC_INVOKESTATIC_QUICK_)
        return t->clazz == mb->clazz || (t->clazz != nullptr && (t->clazz->state & CS_INITIALIZED));
    return !(mb->access & ACC_STATIC) && mb->code[0] == BC_ALOAD_0;
}

// Kinds 9 and 10: the pass-through's invoke and what it reaches.
bool passthru_is_empty(methodblock* mb, u4 kind, int depth, inlining_context* ic)
{
    u1 op = 0;
    methodblock* t = mi_invoke_target(ic != nullptr ? ic->ee : nullptr, mb, kind == KIND_PASSTHRU ? 1 : 2, &op);
    switch (form_of(op)) {
    case invoke_form::ignored:
        return true;
    case invoke_form::interface_call:
        mb->jit_flags |= MBJ_NOT_EMPTY;
        return false;
    case invoke_form::virtual_call:
        if (t == nullptr)
            return false;
        if (!mi_is_final_target(t)) {
            mb->jit_flags |= MBJ_NOT_EMPTY;
            return false;
        }
        break;
    case invoke_form::direct:
        if (t == nullptr)
            return false;
        if (op == BC_INVOKESPECIAL_)
            t = JIT_quickSelectionSuperMethod(mb, t);
        break;
    default:
        return false;
    }
    if (t == nullptr || t == mb)
        return false;
    if (t->jit_flags & MBJ_NOT_EMPTY) {
        mb->jit_flags |= MBJ_NOT_EMPTY;
        return false;
    }
    if (!call_has_no_effect(mb, op, t)) {
        // Permanent for a call on an argument; a class may still be
        // initialised later.
        if (op != BC_INVOKESTATIC_ && op != BC_INVOKESTATIC_QUICK_)
            mb->jit_flags |= MBJ_NOT_EMPTY;
        return false;
    }
    if (t->jit_flags & MBJ_EMPTY)
        return true;
    if (t->access & ACC_NATIVE)
        return false;
    if (depth < mi_empty_analysis_depth && is_empty_method(t, depth + 1, ic))
        return true;
    if (t->jit_flags & MBJ_NOT_EMPTY)
        mb->jit_flags |= MBJ_NOT_EMPTY;
    return false;
}

} // namespace

int is_empty_method(methodblock* mb, int depth, inlining_context* ic)
{
    if (mb == nullptr)
        return 0;
    u4 kind = trivial_kind(mb);
    bool empty;
    if (kind == KIND_EMPTY) {
        empty = true;
    } else if (kind >= KIND_CONSTANT && kind <= KIND_FIELD_LAST) {
        mb->jit_flags |= MBJ_NOT_EMPTY;
        empty = false;
    } else if ((kind == KIND_PASSTHRU || kind == KIND_PASSTHRUX) && mb->code != nullptr) {
        empty = passthru_is_empty(mb, kind, depth, ic);
    } else {
        empty = false;
    }
    if (empty)
        make_empty(mb);
    return empty ? 1 : 0;
}

int is_direct_inlinable_method_by_fast_check(methodblock* mb, inlining_context* ic)
{
    if (mb == nullptr)
        return 0;
    u4 kind = trivial_kind(mb);
    int answer;
    if (kind == KIND_EMPTY) {
        mb->jit_flags |= MBJ_EMPTY;
        answer = 1;
    } else if (kind == KIND_CONSTANT || kind == KIND_LDC) {
        mb->jit_flags |= MBJ_NOT_EMPTY;
        answer = 1;
    } else if (kind >= KIND_FIELD_FIRST && kind <= KIND_FIELD_LAST) {
        mb->jit_flags |= MBJ_FAST_CHECK_SEEN | MBJ_NOT_EMPTY;
        answer = 1;
    } else if (kind == KIND_PASSTHRU || kind == KIND_PASSTHRUX) {
        if (mb->jit_flags & MBJ_NOT_EMPTY) {
            mb->jit_flags |= MBJ_FAST_CHECK_SEEN;
            return 0;
        }
        if ((mb->jit_flags & MBJ_EMPTY) || is_empty_method(mb, 0, ic)) {
            make_empty(mb);
            answer = 1;
        } else {
            mb->jit_flags |= MBJ_NOT_EMPTY;
            answer = 0;
        }
        mb->jit_flags |= MBJ_FAST_CHECK_SEEN;
    } else {
        answer = (mb->jit_flags & (MBJ_EMPTY | MBJ_FAST_CHECKED_OK)) ? 1 : 0;
    }
    if (answer)
        mb->jit_flags |= MBJ_FAST_CHECKED_OK;
    return answer;
}
