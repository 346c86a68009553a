// Argument mapping of inlined calls: which parameter words of a callee need a
// local of their own when its body is spliced into the caller.
//
// After the argument loader analysis (mi_argload.cpp) has marked what pushed
// each argument, `build_conversion_table` gives every parameter word of a
// call site one of three homes:
//   CONV_LOCAL     the caller local the argument was loaded from (the local
//                  holds the value at the call and the callee never writes
//                  the parameter): the body reads the caller's local;
//   CONV_CONSTANT  a constant the callee never writes: the body loads the
//                  constant itself;
//   CONV_FRESH     anything else (a field, an array element, a computed
//                  value, a parameter the callee writes): a fresh local, and
//                  the expansion moves the argument into it.
// The fresh locals are squeezed together: a fresh word i lives in
// base + i + conv[i] + 1, where conv[i] counts down by one for every word
// before it that needed no local; conv[words] holds the final count, so
// the callee's other locals follow the last fresh one.
//
// The tables are built in the numbering of the site's own method.  A site in
// a body that is being inlined is renumbered into the caller's numbering by
// `update_convtbl_for_inlining` before the body is generated, from the table
// as built (a callee inlined at two sites is renumbered twice).
#include <string.h>

#include "base/base.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

// The constant quadruple of an argument pushed by the instruction at `pc`,
// or null when the body could not load it as the front end would: the
// one-instruction constants of the argument's own type (iconst, bipush and
// sipush for an int, aconst_null for a reference, fconst for a float, lconst
// for a long, dconst for a double).  An ldc keeps a fresh local.
quadruple* argument_constant(method_compile_context* m, const methodblock* caller, s4 pc, u2 type)
{
    if (pc < 0 || static_cast<u4>(pc) >= caller->code_length)
        return nullptr;
    const u1* ins = caller->code + pc;
    u1 op = ins[0];
    u2 t = type & PT_TYPE_MASK;
    bool fits = false;
    if ((op >= 2 && op <= 8) || op == 16 || op == 17)   // iconst_m1..iconst_5, bipush, sipush
        fits = t == PT_INT;
    else if (op == 1)                                   // aconst_null
        fits = t == PT_REF;
    else if (op == 9 || op == 10)                       // lconst_0, lconst_1
        fits = t == PT_LONG;
    else if (op >= 11 && op <= 13)                      // fconst_0..fconst_2
        fits = t == PT_FLOAT;
    else if (op == 14 || op == 15)                      // dconst_0, dconst_1
        fits = t == PT_DOUBLE;
    if (!fits)
        return nullptr;
    quadruple* q = nullptr;
    if (generate_xconst_from_bytecode(&q, ins, m) != 0)
        return nullptr;
    return q;
}

// The caller's numbering of callee local `l` (l < words of the enclosing
// call): 1 when it maps onto a caller local or a fresh local (*local set),
// 2 when it is a constant (*constant set).
int map_enclosing(const call_site_param_record* e, u2 base, u4 n, u4 l, s4* local, s4* constant)
{
    if (l >= n) {
        *local = static_cast<s4>(base + l) + e->conv[n] + 1;
        return 1;
    }
    if (e->word_flags[l] == CONV_CONSTANT) {
        *constant = e->conv[l];
        return 2;
    }
    if (e->word_flags[l] == CONV_FRESH)
        *local = static_cast<s4>(base + l) + e->conv[l] + 1;
    else
        *local = e->conv[l];
    return 1;
}

} // namespace

void build_conversion_table(mi_call_site* site, const methodblock* caller, inlining_context* ic)
{
    call_site_param_record* p = site->params;
    method_compile_context* m = ic->m;
    u4 words = p->word_count;
    auto* flags = static_cast<u1*>(jit_wmem_alloc(m->pool1, words + 1));
    auto* conv = static_cast<s4*>(jit_wmem_alloc(m->pool1, (words + 1) * sizeof(s4)));
    // An argument loaded from a local that is written before the call (as
    // in f(v++, v)) keeps its value only in the operand stack's copy; the
    // later passes may take that copy for the local itself once another
    // argument reads the local in place.  Such a call maps no local.
    bool local_written = false;
    for (u4 i = 0; i < p->param_count; i++)
        if ((p->types[i] & PT_LOADED) && !(p->types[i] & PT_IN_LOCAL))
            local_written = true;
    s4 counter = -1;
    u4 w = 0;
    for (u4 i = 0; i < p->param_count; i++) {
        u2& type = p->types[i];
        u4 width = p->param_words[i];
        bool simple = (type & PT_SIMPLE) != 0;
        quadruple* constant = nullptr;
        if (simple && (type & PT_CONSTANT))
            constant = argument_constant(m, caller, p->sources != nullptr ? p->sources[i] : -1, type);
        s4 local = simple && (type & PT_IN_LOCAL) && !local_written && p->sources != nullptr && p->sources[i] >= 0
                       ? get_xload_index(caller->code + p->sources[i])
                       : -1;
        if (constant != nullptr) {
            // A long or double constant: both words are the constant, the
            // second entry 0 (a body reads the parameter by its first word).
            for (u4 k = 0; k < width; k++) {
                flags[w + k] = CONV_CONSTANT;
                conv[w + k] = k == 0 ? static_cast<s4>(reinterpret_cast<uintptr_t>(constant)) : 0;
            }
            counter -= static_cast<s4>(width);
        } else if (local >= 0 && !(type & PT_CONSTANT)) {
            for (u4 k = 0; k < width; k++) {
                flags[w + k] = CONV_LOCAL;
                conv[w + k] = local + static_cast<s4>(k);
            }
            counter -= static_cast<s4>(width);
        } else {
            type &= static_cast<u2>(~PT_CONSTANT);
            for (u4 k = 0; k < width; k++) {
                flags[w + k] = CONV_FRESH;
                conv[w + k] = counter;
            }
        }
        w += width;
    }
    flags[words] = 0;
    conv[words] = counter;
    p->own_flags = flags;
    p->own_conv = conv;
    p->word_flags = static_cast<u1*>(jit_wmem_alloc(m->pool1, words + 1));
    p->conv = static_cast<s4*>(jit_wmem_alloc(m->pool1, (words + 1) * sizeof(s4)));
    memcpy(p->word_flags, flags, words + 1);
    memcpy(p->conv, conv, (words + 1) * sizeof(s4));
}

void check_receiver_class_is_object(mi_call_site* site, const methodblock* caller)
{
    const call_site_param_record* p = site->params;
    bool own_receiver = p != nullptr && p->receiver_local == 0 && !(caller->access & ACC_STATIC)
                        && caller->args_size > 0;
    if (!own_receiver) {
        site->flags &= ~MCS_CANDIDATE;
        return;
    }
    static const char object[] = "java/lang/Object";
    const char* name = caller->clazz != nullptr ? caller->clazz->name : nullptr;
    size_t n = sizeof object - 1;
    if (name != nullptr && strncmp(name, object, n) == 0 && (name[n] == '\0' || name[n] == ';'))
        site->flags &= ~MCS_CANDIDATE;
    else
        site->flags = (site->flags & ~MCS_KIND_MASK) | MI_KIND_VIRTUAL_QUICK;
}

void update_convtbl_for_inlining(mi_call_site* nested, const mi_call_site* enclosing, u2 base, u4 words)
{
    const call_site_param_record* e = enclosing->params;
    if (e == nullptr || e->conv == nullptr)
        return;
    for (mi_call_site* s = nested; s != nullptr; s = s->next) {
        call_site_param_record* p = s->params;
        if (!(s->flags & MCS_CANDIDATE) || p == nullptr || p->own_conv == nullptr)
            continue;
        u4 n = p->word_count;
        for (u4 i = 0; i <= n; i++) {
            p->word_flags[i] = p->own_flags[i];
            p->conv[i] = p->own_conv[i];
            if (i == n || p->own_flags[i] != CONV_LOCAL)
                continue;
            s4 local = 0, constant = 0;
            if (map_enclosing(e, base, words, static_cast<u4>(p->own_conv[i]), &local, &constant) == 2) {
                p->word_flags[i] = CONV_CONSTANT;
                p->conv[i] = constant;
            } else {
                p->conv[i] = local;
            }
        }
        // A receiver that became a constant (a null passed down) has no local
        // for the receiver check to load: that call keeps fresh locals.
        if ((s->flags & MCS_DISPATCH_MASK) != 0 && n > 0 && p->word_flags[0] == CONV_CONSTANT)
            for (u4 i = 0; i <= n; i++) {
                p->word_flags[i] = i < n ? CONV_FRESH : 0;
                p->conv[i] = -1;
            }
    }
}
