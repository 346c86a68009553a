// Class flow over the bytecode-level instruction records.
//
// For every reference local the analysis computes, at each block boundary,
// the set of classes the local may hold.  Classes come from the signature,
// allocations, string constants, casts, field types, invocation results and
// array elements, and flow through local-to-local copies.  A first walk
// simulates the operand stack of each block and turns its reference stores
// into a small effect program; a union dataflow over the DFS order solves the
// per-block sets (df_classflow_solve.cpp); a second walk replays the blocks from their solved IN sets
// and
//   - removes checkcasts proven to succeed and marks the others with what is
//     known of the operand (an array, or not an array),
//   - turns an instanceof of a local that holds only a fresh object of a
//     matching class into the constant 1,
//   - decides the inlining guards that compare such an object's class,
//   - hangs on every invocation and athrow the possible classes of each
//     argument.
//
// An empty set means that no path stored into the local; "any class" is
// class index 0.  Exception handlers may be entered with whatever the try
// region left in the locals: they start with any class for every local.
// The element class of an array local is taken only from a set holding one
// class: with two array classes the elements may be of either.
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "frontend/qgen.h"
#include "dataflow/df_bcanalyses.h"
#include "dataflow/df_bcstack.h"
#include "frontend/frontend.h"
#include "dataflow/df_classflow.h"

namespace classflow {

// dataflow_classflow hands the address of this to df_env_switch, and a nonzero answer there ends
// the pass before anything is allocated or changed.
s4 disable_classflow = -1;

// ---- class table -------------------------------------------------------------------

s4 intern(method_compile_context* m, classflow_state* s, const classflow_class_entry& key)
{
    // The table is made on the first class seen, so a null `classes` after the first walk tells
    // dataflow_classflow that no class was named at all. A failed allocation answers 0, which
    // callers read as any class, so running out of memory costs precision and not correctness.
    if (s->classes == nullptr) {
        s->classes = static_cast<classflow_class_entry*>(
            jit_wmem_alloc(m->pool2, CF_CLASSES * sizeof(classflow_class_entry)));
        if (s->classes == nullptr)
            return 0;
        memset(s->classes, 0, CF_CLASSES * sizeof(classflow_class_entry));
        s->capacity = CF_CLASSES;
        // Counting starts at 1 because index 0 stands for any class and never gets an entry of its
        // own.
        s->count = 1;
    }
    // Identity, kind, length and text must all agree for an entry to be shared. The same class
    // name seen once as an allocation and once as a declared type therefore takes two indexes, and
    // a set holding both no longer counts as a single class.
    for (s4 i = 1; i < s->count; i++) {
        const classflow_class_entry& e = s->classes[i];
        if (e.identity == key.identity && e.kind == key.kind && e.length == key.length
            && (e.length == 0 || memcmp(e.name, key.name, e.length) == 0))
            return i;
    }
    // A full table also answers 0, so the store that asked for a new class is recorded as any
    // class.
    if (s->count >= s->capacity)
        return 0;
    // The entry is copied but its name is still a pointer to the caller's text, which has to stay
    // in place as long as the table is used.
    s->classes[s->count] = key;
    return s->count++;
}

// Index 0 and the -1 of single_class both give null here, so a caller that must tell any class
// from no single class has to look at the index first.
const classflow_class_entry* entry_of(const classflow_state* s, s4 index)
{
    return s->classes != nullptr && index > 0 && index < s->count ? &s->classes[index] : nullptr;
}

// The one class of a set: its index, 0 for {any class}, -1 for none (empty,
// two or more classes).
s4 single_class(u8 set)
{
    // Clearing the lowest set bit leaves zero only when one bit was set. The zero test comes first
    // because __builtin_clzll is undefined for 0.
    if (set == 0 || (set & (set - 1)) != 0)
        return -1;
    // Class i sits at bit 63 - i, so the count of leading zeros is the index: a set with only bit
    // 58 gives 5, and one with only bit 63 gives 0, any class.
    return __builtin_clzll(set);
}

// Only looks the number up; unlike track it never hands out a new one, so readers can ask about a
// local without enlarging the sets.
s4 tracked_of(const classflow_state* s, u4 local)
{
    return local < s->nlocals ? s->tracked[local] : -1;
}

// The tracked index of a local, made on first use; -1 when it cannot have one.
s4 track(classflow_state* s, u4 local)
{
    if (local >= s->nlocals)
        return -1;
    if (s->tracked[local] >= 0)
        return s->tracked[local];
    // The solved sets are sized for the locals numbered before the rewrite walk. A local first met
    // during that walk has no word in them, so it is refused and its callers treat it as unknown.
    if (s->rewrite && s->ntracked >= s->allocated)
        return -1;
    // Numbers are given densely in order of first use, and `tracked` and `reverse` are written
    // together so that they stay inverse to each other.
    s4 t = s->ntracked++;
    s->tracked[local] = static_cast<int16_t>(t);
    s->reverse[t] = static_cast<u2>(local);
    return t;
}

u8 current_set(const classflow_state* s, u4 local)
{
    // An untracked local reads as the empty set, the same value as a tracked local that was never
    // stored. Callers that draw conclusions from the set also check tracked_of.
    s4 t = tracked_of(s, local);
    return t >= 0 && t < s->allocated ? s->current[t] : 0;
}

// ---- names -------------------------------------------------------------------------


// Plain form of a name: a leading "L" is skipped (unless `keep_l`); a
// trailing ";" of a name that is not an array or object descriptor is cut.
classflow_class_entry normalised(void* identity, const char* name, u4 kind, bool keep_l)
{
    // "Ljava/lang/String;" loses its L and then its semicolon and becomes "java/lang/String" with
    // length 16, while "[Ljava/lang/String;" stays whole. Names taken from an allocated class
    // block come with `keep_l` set, since there a leading L belongs to the name itself: "Lock"
    // must not turn into "ock".
    u4 len = text_length(name);
    if (!keep_l && len > 0 && name[0] == 'L') {
        name++;
        len--;
    }
    if (len > 0 && name[0] != 'L' && name[0] != '[' && name[len - 1] == ';')
        len--;
    // The result points into the text passed in and is bounded by `len` alone; there need not be a
    // zero byte at its end.
    return classflow_class_entry{identity, name, len, kind};
}

// The element name of an array class name at dimension position p: the text
// after the "[" found there, without a leading "L" and a trailing ";".
bool element_name(const classflow_class_entry* c, u4 p, const char** name, u4* len)
{
    // Position p counts the brackets already passed: for "[[I", p = 0 gives "[I" and p = 1 gives
    // "I". At p = 2 the character is no bracket, so the answer is false and the outputs are left
    // unset.
    if (c == nullptr || c->name == nullptr || p >= c->length || c->name[p] != '[')
        return false;
    const char* t = c->name + p + 1;
    u4 n = c->length - p - 1;
    if (n > 0 && t[0] == 'L') {
        t++;
        n--;
    }
    if (n > 0 && t[n - 1] == ';')
        n--;
    *name = t;
    *len = n;
    return true;
}

// The class index of the element of the array a local holds (set `source`).
s4 element_class(method_compile_context* m, classflow_state* s, u8 source, u4 p)
{
    // The empty set, any class and a set of several classes all end as index 0 here. Only a single
    // known array class gives an element type.
    s4 c = single_class(source);
    if (c <= 0)
        return 0;
    const char* name;
    u4 len;
    if (!element_name(entry_of(s, c), p, &name, &len))
        return 0;
    // The element is entered as declared and without a class block: the array's type only bounds
    // what its elements are, and all that is known of the bound is its text.
    return intern(m, s, classflow_class_entry{nullptr, name, len, CK_DECLARED});
}

const char* bracketed_name(method_compile_context* m, const char* element)
{
    u4 n = text_length(element);
    // The four extra bytes are the bracket, the L, the semicolon and the closing zero: "Foo" needs
    // 7 bytes for "[LFoo;". The buffer is not copied again, as both class entries and argument
    // hints keep the pointer.
    auto* t = static_cast<char*>(jit_wmem_alloc(m->pool1, n + 4));
    if (t == nullptr)
        return nullptr;
    t[0] = '[';
    t[1] = 'L';
    memcpy(t + 2, element, n);
    t[n + 2] = ';';
    t[n + 3] = 0;
    return t;
}

// The store key of a slot in states 3 to 11 (but 7).
bool slot_key(method_compile_context* m, const cf_slot& v, classflow_class_entry* key)
{
    // The allocation states leave the switch by `break` to reach the unresolved test below; the
    // other states return at once with a finished key.
    switch (v.state) {
    case S_NEW: case S_NEWMULTI: {
        auto* cb = reinterpret_cast<classblock*>(v.value);
        *key = normalised(cb, cb->name, CK_EXACT, true);
        break;
    }
    // The slot of a one-dimensional reference array holds the element's class block, not the
    // array's. The key is therefore the array name built from it, with no identity, so tests that
    // need a class block will not accept it.
    case S_NEWREFARRAY: {
        auto* cb = reinterpret_cast<classblock*>(v.value);
        const char* name = bracketed_name(m, cb->name);
        if (name == nullptr)
            return false;
        *key = normalised(nullptr, name, CK_EXACT, true);
        break;
    }
    case S_NAMED:
        *key = normalised(nullptr, reinterpret_cast<const char*>(v.value), CK_EXACT, false);
        return true;
    case S_ELEMTEXT: case S_DECLARED:
        *key = normalised(nullptr, reinterpret_cast<const char*>(v.value), CK_DECLARED, false);
        return true;
    case S_CAST: {
        auto* cb = reinterpret_cast<classblock*>(v.value);
        *key = classflow_class_entry{cb, cb->name, text_length(cb->name), CK_DECLARED};
        return true;
    }
    // The identity of a field entry is the field block, not a class block. Code that casts
    // `identity` to a class block has to rule out CK_FIELD first, as checkcast and hints_of do.
    case S_FIELD: {
        auto* fb = reinterpret_cast<fieldblock*>(v.value);
        *key = normalised(fb, fb->signature, CK_FIELD, false);
        return true;
    }
    // Constants, ints and unknown values have no key, and store_rule then records any class for
    // the local.
    default:
        return false;
    }
    // Under this flag the class block is dropped from the key and only its name is kept, so later
    // tests cannot use it as a resolved class.
    if (v.flags & SF_UNRESOLVED) {
        key->kind = CK_EXACT_NAME;
        key->identity = nullptr;
    }
    return true;
}

// ---- effects -----------------------------------------------------------------------

void put16(u1* p, u4 v)
{
    // The 16-bit operands lie at odd offsets inside an effect (1 and 3), so they are moved with
    // memcpy instead of through a possibly misaligned pointer. get16 reads them back in the same
    // byte order.
    u2 h = static_cast<u2>(v);
    memcpy(p, &h, 2);
}
u4 get16(const u1* p)
{
    u2 h;
    memcpy(&h, p, 2);
    return h;
}

// Makes room for `need` more bytes by doubling from 16: with 14 of 16 bytes used, 6 more lead to a
// capacity of 32. The old bytes are copied and their buffer is left to the pool. On failure the
// record is unchanged, so a smaller request may still succeed.
bool classflow_grow_effects(method_compile_context* m, classflow_block_record* r, u4 need)
{
    if (static_cast<u4>(r->length) + need <= r->capacity)
        return true;
    u4 capacity = r->capacity == 0 ? 16 : 2u * r->capacity;
    while (capacity < static_cast<u4>(r->length) + need)
        capacity *= 2;
    // Capacity is kept in 16 bits. As it doubles from 16, the largest that passes is 32768; the
    // next step, 65536, is refused.
    if (capacity > 0xFFFF)
        return false;
    auto* bytes = static_cast<u1*>(jit_wmem_alloc(m->pool2, capacity));
    if (bytes == nullptr)
        return false;
    if (r->length > 0)
        memcpy(bytes, r->effects, r->length);
    r->effects = bytes;
    r->capacity = static_cast<u2>(capacity);
    return true;
}

void append(method_compile_context* m, classflow_state* s, u4 block, const u1* effect, u4 size)
{
    classflow_block_record* r = &s->blocks[block];
    // The kinds of effect built here all carry the destination's tracked index in bytes 1 and 2,
    // so the replacement only has to copy those two. Its class byte stays 0, any class, and at 4
    // bytes it may fit where a 5 or 6 byte effect did not.
    u1 any[4] = {E_CLASS, 0, 0, 0};
    if (!classflow_grow_effects(m, r, size)) {
        // No room: the destination is recorded as any class instead.
        memcpy(any + 1, effect + 1, 2);
        if (!classflow_grow_effects(m, r, 4))
            return;
        effect = any;
        size = 4;
    }
    memcpy(r->effects + r->length, effect, size);
    r->length = static_cast<u2>(r->length + size);
}

// L gets class index c.
void give_class(method_compile_context* m, classflow_state* s, u4 local, s4 c)
{
    // The store rules are shared by both walks, and the `rewrite` flag decides what they do. The
    // first walk appends an effect for the solver, while the rewrite walk applies the store at
    // once to `current`. In the latter the old set is replaced, not added to, because a store ends
    // what the local held before.
    s4 t = track(s, local);
    if (t < 0)
        return;
    if (s->rewrite) {
        if (t < s->allocated)
            s->current[t] = ABIT_llshr[c];
        return;
    }
    u1 e[4] = {E_CLASS, 0, 0, static_cast<u1>(c)};
    put16(e + 1, static_cast<u4>(t));
    append(m, s, s->block, e, 4);
}

// L gets what `source` holds (E_COPY), or the element class of the array
// class `source` holds, read at position p (E_ELEMENT).
void give_from(method_compile_context* m, classflow_state* s, u4 local, u4 source, u1 kind, u4 p)
{
    // Both locals are numbered, the source too, because the effect refers to it by tracked index.
    // If the source cannot have a number, nothing is known of its value and the destination falls
    // back to any class.
    s4 t = track(s, local);
    s4 f = track(s, source);
    if (t < 0)
        return;
    if (f < 0) {
        give_class(m, s, local, 0);
        return;
    }
    if (s->rewrite) {
        if (t < s->allocated) {
            // A copy takes over the whole set, so a local holding classes 2 and 5 passes on both.
            // An element read always ends in one bit, which is any class unless the source holds a
            // single array class.
            auto held = f < s->allocated ? s->current[f] : ANY;
            s->current[t] = kind == E_COPY ? held : ABIT_llshr[element_class(m, s, held, p)];
        }
        return;
    }
    u1 e[6] = {kind};
    put16(e + 1, static_cast<u4>(t));
    put16(e + 3, static_cast<u4>(f));
    // A copy sends only 5 bytes; the position byte is written in either case but is appended only
    // for an element read.
    e[5] = static_cast<u1>(p & SF_POSITION);
    append(m, s, s->block, e, kind == E_COPY ? 5 : 6);
}

void give_copy(method_compile_context* m, classflow_state* s, u4 local, u4 source)
{
    give_from(m, s, local, source, E_COPY, 0);
}

void give_element(method_compile_context* m, classflow_state* s, u4 local, u4 source, u4 p)
{
    give_from(m, s, local, source, E_ELEMENT, p);
}

// ---- the simulation ----------------------------------------------------------------

void push(classflow_state* s, s4 state, u4 value, u4 flags = 0)
{
    // The slot records the block and index of the quadruple that pushed it. store_rule, instanceof
    // and guard use this pair later to find the load that produced the value. When no slot is to
    // be had, the value simply goes unrecorded.
    cf_slot* p = s->st.push_slot();
    if (p != nullptr)
        *p = cf_slot{state, 0, value, s->block, s->index, flags};
}
void push2(classflow_state* s, s4 state)
{
    s->st.push2(cf_slot{state, 0, 0xFFFFFFFFu, s->block, s->index, 0});
}
void pop(classflow_state* s) { s->st.pop(); }
void pop2(classflow_state* s) { s->st.pop2(); }

bool unresolved(const quadruple* q) { return (q->subcode & QS_RUNTIME_RESOLVED) != 0; }

const classblock* method_class(const bbattr* b) { return b->mb != nullptr ? b->mb->clazz : nullptr; }

// The resolved class entry k of the block's constant pool, or none.
classblock* resolved_class(const bbattr* b, u4 k)
{
    // Constant-pool indexes are read against the class of the block's own method, not that of the
    // method being compiled, since each block carries its own `mb`.
    const classblock* cb = method_class(b);
    if (cb == nullptr || cb->constantpool == nullptr || k == 0 || k >= cb->constantpool_count)
        return nullptr;
    // Entry 0 of the pool is the array of tag bytes, one per entry, which is why index 0 is
    // refused. Only an entry tagged as a resolved class holds a class block pointer; under another
    // tag the cast below would misread it.
    const u1* tags = reinterpret_cast<const u1*>(cb->constantpool[0]);
    if (tags[k] != (CONSTANT_RESOLVED | CONSTANT_Class))
        return nullptr;
    return reinterpret_cast<classblock*>(cb->constantpool[k]);
}

// Pushes what an element of the array `a` is known to be. For an array read from a local the
// answer is put off: the slot names the local and a bracket position, and the class is worked out
// from the local's set when the value is stored or passed. Arrays known by text or class block are
// answered at once.
void element_rule(method_compile_context* m, classflow_state* s, cf_slot* a)
{
    if (a == nullptr) {
        push(s, S_NONE, 0xFFFFFFFFu);
        return;
    }
    const char* text = nullptr;
    switch (a->state) {
    case S_LOCAL:
        push(s, S_ELEMENT, a->value, 0);
        return;
    // A second load moves one bracket deeper. With a "[[[I" in local 2, the first load gives
    // position 0 and the next position 1, which element_name later reads as "[I". The position
    // stops at SF_POSITION so that it cannot run into the other flag bits.
    case S_ELEMENT: {
        cf_slot again = *a;
        u4 p = again.flags & SF_POSITION;
        if (p < SF_POSITION)
            p++;
        again.flags = (again.flags & ~SF_POSITION) | p;
        s->st.push(again);
        return;
    }
    case S_NAMED: case S_ELEMTEXT: case S_DECLARED:
        text = reinterpret_cast<const char*>(a->value);
        break;
    case S_FIELD:
        text = reinterpret_cast<fieldblock*>(a->value)->signature;
        break;
    // The class block kept for such an array is that of its element, so its name is already the
    // answer and no bracket has to be removed.
    case S_NEWREFARRAY:
        push(s, S_ELEMTEXT, reinterpret_cast<u4>(reinterpret_cast<classblock*>(a->value)->name));
        return;
    case S_NEW: case S_NEWMULTI: {
        const char* name = reinterpret_cast<classblock*>(a->value)->name;
        if (name != nullptr && name[0] == '[')
            push(s, S_ELEMTEXT, reinterpret_cast<u4>(name + 1));
        else
            push(s, S_NONE, 0xFFFFFFFFu);
        return;
    }
    default:
        push(s, S_NONE, 0xFFFFFFFFu);
        return;
    }
    // Dropping the first bracket leaves the element's descriptor, for example "[I" from "[[I".
    // Text that does not start with a bracket says nothing about elements.
    if (text != nullptr && text[0] == '[')
        push(s, S_ELEMTEXT, reinterpret_cast<u4>(text + 1));
    else
        push(s, S_NONE, 0xFFFFFFFFu);
}

// Finds the field in one of three ways: k = 0 means the field block is already in `aux`, an
// unresolved access has only the signature text from the constant pool, and otherwise the pool
// entry must be tagged as a resolved field. Where none of them works, the value is pushed as
// unknown.
void field_rule(method_compile_context* m, classflow_state* s, const bbattr* b, const quadruple* q, u4 k)
{
    const fieldblock* fb = nullptr;
    if (k == 0) {
        fb = reinterpret_cast<const fieldblock*>(q->aux);
    } else if (unresolved(q)) {
        const char* sig = get_field_signature(const_cast<classblock*>(method_class(b)), k, m);
        if (sig != nullptr)
            push(s, S_DECLARED, reinterpret_cast<u4>(sig));
        else
            push(s, S_NONE, 0xFFFFFFFFu);
        return;
    } else {
        const classblock* cb = method_class(b);
        if (cb != nullptr && cb->constantpool != nullptr && k < cb->constantpool_count) {
            const u1* tags = reinterpret_cast<const u1*>(cb->constantpool[0]);
            if (tags[k] == (CONSTANT_RESOLVED | CONSTANT_Fieldref))
                fb = reinterpret_cast<const fieldblock*>(cb->constantpool[k]);
        }
    }
    if (fb != nullptr && fb->signature != nullptr)
        push(s, S_FIELD, reinterpret_cast<u4>(fb));
    else
        push(s, S_NONE, 0xFFFFFFFFu);
}

void invocation_rule(method_compile_context* m, classflow_state* s, const bbattr* b, const quadruple* q)
{
    if ((q->subcode & QS_KIND_MASK) == 12) {
        push(s, S_NONE, 0xFFFFFFFFu);
        return;
    }
    const char* sig = nullptr;
    // With `op` at 0 the quadruple carries the method block itself; otherwise `op` is a
    // constant-pool index and the signature is looked up through the class of the block's method.
    if (q->op == 0) {
        const methodblock* mb = reinterpret_cast<const methodblock*>(q->value);
        sig = mb != nullptr ? mb->signature : nullptr;
    } else {
        const char* name = nullptr;
        const char* clname = nullptr;
        get_method_name_sig_and_clname(const_cast<classblock*>(method_class(b)), q->op, m, 0, &name, &sig, &clname);
    }
    // The return type follows the closing parenthesis: "(I)Ljava/lang/String;" pushes
    // "Ljava/lang/String;". It is only a declared type, since the method may return an instance of
    // a subclass.
    const char* ret = sig != nullptr ? strchr(sig, ')') : nullptr;
    if (ret != nullptr && ret[1] != 0)
        push(s, S_DECLARED, reinterpret_cast<u4>(ret + 1));
    else
        push(s, S_NONE, 0xFFFFFFFFu);
}

// The store rule for a store into local L (opcodes 37 and 115 of kind 2).
void store_rule(method_compile_context* m, classflow_state* s, bbattr* b, quadruple* q, bool keep)
{
    // `keep` is set for the store that leaves its value on the stack. An empty simulated stack
    // means the value is unknown, and the local gets any class.
    u4 L = q->op;
    cf_slot* popped = s->st.pop();
    cf_slot v = popped != nullptr ? *popped : cf_slot{};
    if (popped == nullptr) {
        give_class(m, s, L, 0);
    } else if (v.state == S_LOCAL && v.value == L) {
        // Loading a local and storing it straight back changes nothing, so both quadruples are
        // dropped, in the first walk as well. This needs the load to be in the same block and
        // unmarked: a duplicated value is still used elsewhere and its load must stay. Whether or
        // not they are dropped, no effect is recorded, as the local's set does not change.
        if (!keep && v.block == s->block && !(v.flags & SF_SHUFFLED) && v.index < b->quad_count) {
            quad_make_nop(b->catbl[v.index], false);
            quad_make_nop(q, false);
        }
    } else if (v.state == S_LOCAL) {
        give_copy(m, s, L, v.value);
    } else if (v.state == S_ELEMENT) {
        give_element(m, s, L, v.value, v.flags & SF_POSITION);
    } else {
        classflow_class_entry key;
        if (slot_key(m, v, &key))
            give_class(m, s, L, intern(m, s, key));
        else
            give_class(m, s, L, 0);
    }
    if (keep && popped != nullptr)
        s->st.push(v);
    // Slots still on the stack that stand for L hold its value from before this store. After
    // "aload 1, new, astore 1" the lower slot would otherwise be taken for the new object, so such
    // slots become unknown.
    s->st.forget_if([L](const cf_slot& x) { return x.state == S_LOCAL && x.value == L; },
                    [](cf_slot& x) {
                        x.state = S_NONE;
                        x.value = 0xFFFFFFFFu;
                    });
}

bool named(const classflow_class_entry* e, const char* text)
{
    u4 n = text_length(text);
    // Entry names have no terminator of their own, so the lengths are compared first and memcmp
    // then reads exactly that many bytes.
    return e->length == n && memcmp(e->name, text, n) == 0;
}

// Classes every array is assignable to.
bool array_supertype(const classflow_class_entry* e)
{
    static const char* const names[] = {"java/lang/Object", "java/io/Serializable", "java/lang/Cloneable",
                                        "Ljava/lang/Object;", "Ljava/io/Serializable;", "Ljava/lang/Cloneable;"};
    for (const char* n : names)
        if (named(e, n))
            return true;
    return false;
}

EE* current_ee() { return vm.EE != nullptr ? vm.EE() : nullptr; }

bool is_subclass(classblock* c, classblock* super)
{
    // False means only "not proven": it is also the answer when the VM offers no subclass test or
    // a class is missing. Callers must not take it as proof of the opposite.
    EE* ee = current_ee();
    return vm.is_subclass_of != nullptr && c != nullptr && super != nullptr && vm.is_subclass_of(c, super, ee) != 0;
}

// The single class entry of the local a slot copies, or none.
const classflow_class_entry* single_of_local(const classflow_state* s, u4 local, bool* any)
{
    *any = false;
    // Null covers an untracked local, an empty set and a set of several classes; any class also
    // gives null but is told apart through `*any`.
    s4 c = single_class(current_set(s, local));
    if (tracked_of(s, local) < 0 || c < 0)
        return nullptr;
    if (c == 0) {
        *any = true;
        return nullptr;
    }
    return entry_of(s, c);
}

void checkcast(method_compile_context* m, classflow_state* s, bbattr* b, quadruple* q)
{
    // A proven cast gives the slot back the mark it had before the cast:
    // a copy a dup made must keep its mark, or the load it came from could
    // be folded away under the copy.
    cf_slot* top = s->st.top();
    u4 mark_before = top != nullptr ? top->flags & SF_SHUFFLED : 0;
    // A cast that stays in the code still needs its operand. Marking the slot keeps later rules
    // from removing the load when they meet the same value again.
    s->st.mark_top();
    cf_slot* popped = s->st.pop();
    // Without a resolved class there is nothing to compare and no type to give the result, so the
    // value is unknown after the cast.
    classblock* C = unresolved(q) ? nullptr : resolved_class(b, q->op);
    if (C == nullptr) {
        push(s, S_NONE, 0xFFFFFFFFu);
        return;
    }
    cf_slot v = popped != nullptr ? *popped : cf_slot{};
    if (s->rewrite && popped != nullptr && v.state == S_LOCAL) {
        bool any;
        const classflow_class_entry* E = single_of_local(s, v.value, &any);
        if (E != nullptr) {
            // There are two ways to prove a cast: the entry's class block is a subclass of C, or
            // the names are the same text. The second serves entries without a class block, such
            // as a string constant cast to java/lang/String. A null operand does no harm, since a
            // cast lets null through.
            bool proven = (!(E->kind & CK_FIELD) && E->identity != nullptr
                           && is_subclass(static_cast<classblock*>(E->identity), C))
                          || (E->length >= 1 && named(E, C->name));
            if (proven) {
                quad_make_nop(q, false);
                v.flags = (v.flags & ~SF_SHUFFLED) | mark_before;
                s->st.push(v);
                return;
            }
            // Both marks are cleared before one is set, so at most one is left. A local typed as
            // Object, Cloneable or Serializable may still hold an array, so it gets neither.
            if (E->length >= 1) {
                q->subcode &= ~(QS_CAST_ARRAY | QS_CAST_NOT_ARRAY);
                if (E->name[0] == '[')
                    q->subcode |= QS_CAST_ARRAY;
                else if (!array_supertype(E))
                    q->subcode |= QS_CAST_NOT_ARRAY;
            }
        }
    }
    // The cast yields the same object, so the operand's slot is kept and still leads to the
    // local's set. For a final C, or an operand of which nothing is known, the cast class is the
    // better description.
    if (popped != nullptr && v.state != S_NONE && !(C->access & ACC_FINAL))
        s->st.push(v);
    else
        push(s, S_CAST, reinterpret_cast<u4>(C));
}

void instanceof(method_compile_context* m, classflow_state* s, bbattr* b, quadruple* q)
{
    cf_slot* popped = s->st.pop();
    // Folding removes the load, so the value must come from an unmarked load in this same block,
    // and the quadruple at the recorded index must still be a reference load.
    if (s->rewrite && popped != nullptr && popped->state == S_LOCAL && !(popped->flags & SF_SHUFFLED)
        && !unresolved(q) && popped->block == s->block && popped->index < b->quad_count
        && b->catbl[popped->index]->opcode == OPC_ALOAD) {
        classblock* C = resolved_class(b, q->op);
        bool any;
        const classflow_class_entry* E = single_of_local(s, popped->value, &any);
        // Only a fresh allocation will do, because instanceof answers 0 for null and a declared
        // type does not rule null out. A failed subclass test is not taken as an answer of 0; the
        // quadruple just stays.
        if (C != nullptr && E != nullptr && (E->kind & CK_TOP) == CK_EXACT && E->identity != nullptr
            && is_subclass(static_cast<classblock*>(E->identity), C)) {
            // The load goes and the instanceof becomes a push of 1, so the real stack depth after
            // the pair is unchanged. src2.value is saved before the quadruple is blanked and put
            // back afterwards.
            quad_make_nop(b->catbl[popped->index], false);
            u4 pc_word = q->src2.value;
            quad_make_nop(q, false);
            q->opcode = OPC_ICONST;
            q->subcode = 0;
            q->value = 1;
            q->flags_a |= QA_CONSTANT;  // a constant an optimization made
            q->src2.value = pc_word;
        }
    }
    push(s, S_INT, 0xFFFFFFFFu);
}

// ---- argument hints ----------------------------------------------------------------

struct argument_hint {
    u1 flags;                   // bit 0: exactly this class
    u1 kind;                    // 0 class block, 1 field block, 2 name text
    u2 length;                  // kind 2
    // What this word means depends on `kind`: a pointer to a class block, to a field block or to
    // name text, where only the text uses `length`.
    u4 value;
    argument_hint* next;
};
// The 12 bytes come out only with 4-byte pointers, on which the casts between pointers and u4 in
// this pass also depend.
static_assert(sizeof(argument_hint) == 12);

// A list under construction; the tail lets add_hint append in constant time and keep the order in
// which the classes are visited. Only the head is handed on to the quadruple.
struct hint_list {
    argument_hint* head;
    argument_hint* tail;
};

void add_hint(method_compile_context* m, hint_list* l, u1 kind, u4 value, u4 length, bool exact)
{
    auto* h = static_cast<argument_hint*>(jit_wmem_alloc(m->pool1, sizeof(argument_hint)));
    if (h == nullptr)
        return;
    h->flags = exact ? 1 : 0;
    h->kind = kind;
    h->length = static_cast<u2>(length);
    h->value = value;
    h->next = nullptr;
    if (l->tail != nullptr)
        l->tail->next = h;
    else
        l->head = h;
    l->tail = h;
}

void hints_of(method_compile_context* m, classflow_state* s, const cf_slot& v, hint_list* l)
{
    switch (v.state) {
    case S_LOCAL: {
        u8 set = current_set(s, v.value);
        // If the local may hold any class, naming some of the classes would mislead, so the list
        // stays empty. An empty list means that nothing is known of the argument.
        if (tracked_of(s, v.value) < 0 || (set & ANY))
            return;
        // Class i is bit 63 - i: visit the set bits in class order.
        for (u8 left = set; left != 0;) {
            s4 i = __builtin_clzll(left);
            left &= ~(1ull << (63 - i));
            const classflow_class_entry* e = entry_of(s, i);
            if (e == nullptr)
                continue;
            // A pure field entry is sorted out first because its identity is a field block and
            // would be wrong under the class block kind used next.
            if (e->kind & CK_FIELD && (e->kind & CK_TOP) == 0)
                add_hint(m, l, 1, reinterpret_cast<u4>(e->identity), 0, false);
            else if (e->identity != nullptr)
                add_hint(m, l, 0, reinterpret_cast<u4>(e->identity), 0, (e->kind & CK_EXACT) != 0);
            else
                add_hint(m, l, 2, reinterpret_cast<u4>(e->name), e->length, (e->kind & CK_EXACT) != 0);
        }
        return;
    }
    case S_NEW: case S_NEWMULTI:
        add_hint(m, l, 0, v.value, 0, true);
        return;
    case S_CAST:
        add_hint(m, l, 0, v.value, 0, false);
        return;
    case S_FIELD:
        add_hint(m, l, 1, v.value, 0, false);
        return;
    case S_NAMED: case S_ELEMTEXT: case S_DECLARED: {
        // The call serves only to trim the text, so the kind passed is of no account. Of the three
        // states only S_NAMED stands for an exact class; the other two are upper bounds.
        classflow_class_entry k = normalised(nullptr, reinterpret_cast<const char*>(v.value), 0, false);
        add_hint(m, l, 2, reinterpret_cast<u4>(k.name), k.length, v.state == S_NAMED);
        return;
    }
    case S_NEWREFARRAY: {
        const char* name = bracketed_name(m, reinterpret_cast<classblock*>(v.value)->name);
        if (name != nullptr)
            add_hint(m, l, 2, reinterpret_cast<u4>(name), text_length(name), true);
        return;
    }
    case S_ELEMENT: {
        // As with a stored element, the array local must hold a single known class, and the
        // element's type is never exact.
        s4 c = single_class(current_set(s, v.value));
        const char* name;
        u4 len;
        if (c > 0 && element_name(entry_of(s, c), v.flags & SF_POSITION, &name, &len))
            add_hint(m, l, 2, reinterpret_cast<u4>(name), len, false);
        return;
    }
    default:
        return;
    }
}

void classflow_argument_hints(method_compile_context* m, classflow_state* s, quadruple* q, s4 n)
{
    if (n < 1)
        return;
    // When fewer values are known than the call takes, the simulation has lost track, and the
    // whole stack is dropped without hints.
    s4 d = s->st.depth;
    if (d < n) {
        s->st.clear();
        return;
    }
    // Lowering the depth pops the arguments but leaves their slots readable for the loop below. It
    // is done before the allocation so that the stack is right even if that fails.
    s->st.depth = d - n;
    // The table has three words for a header and three for each stack slot, with the depth in word
    // 0. For depth 3 and 2 arguments it takes 48 bytes, and the hint lists go to words 6 and 9.
    // Slots below the arguments keep zeros.
    auto* words = static_cast<u4*>(jit_wmem_alloc(m->pool1, 12u * static_cast<u4>(d + 1)));
    if (words == nullptr)
        return;
    memset(words, 0, 12u * static_cast<u4>(d + 1));
    words[0] = static_cast<u4>(d);
    q->target = reinterpret_cast<u4>(words);
    for (s4 i = d - n; i < d; i++) {
        const cf_slot& v = s->st.slots[i];
        // A long or double fills two slots and has no class, so both halves are passed over.
        if (v.two) {
            i++;
            continue;
        }
        hint_list l{nullptr, nullptr};
        hints_of(m, s, v, &l);
        words[3 + 3 * i] = reinterpret_cast<u4>(l.head);
    }
}

// ---- guards ------------------------------------------------------------------------

void guard(method_compile_context* m, classflow_state* s, bbattr* b, quadruple** slot)
{
    quadruple* q = *slot;
    // The operand is popped before any test, so the stack stays in step whether or not the branch
    // can be decided.
    cf_slot* popped = s->st.pop();
    if (!s->rewrite || popped == nullptr)
        return;
    u4 kind = q->subcode & QS_KIND_MASK;
    if ((kind != 1 && kind != 2) || popped->state != S_LOCAL || (popped->flags & SF_SHUFFLED))
        return;
    bool any;
    const classflow_class_entry* E = single_of_local(s, popped->value, &any);
    // Both guards compare the object's class: only a fresh object of a class
    // known by its class block decides them.
    if (E == nullptr || (E->kind & CK_TOP) != CK_EXACT || E->identity == nullptr)
        return;
    auto* cb = static_cast<classblock*>(E->identity);
    bool equal;
    // Kind 2 compares the class stored in a cell, which is read now, at compile time. The other
    // kind compares a method table entry, numbered by the low 16 bits of src2, with the method in
    // `second`; an entry outside the table leaves the guard alone.
    if (kind == 2) {
        const u4* cell = reinterpret_cast<const u4*>(q->second);
        if (cell == nullptr)
            return;
        equal = *cell == reinterpret_cast<u4>(cb);
    } else {
        const method_table* mt = cb->methodtable;
        u4 k = q->src2.value & 0xFFFF;
        if (mt == nullptr || k >= cb->methodtable_size)
            return;
        equal = q->second == reinterpret_cast<u4>(mt->methods[k]);
    }
    // The outcome is turned into branch taken or not: equal under QCC_NE gives 0. Another
    // condition sets `stop`, which ends the walk and leaves the remaining quadruples as they are.
    bool taken;
    if (q->op == QCC_EQ)
        taken = equal;
    else if (q->op == QCC_NE)
        taken = !equal;
    else {
        s->stop = true;
        return;
    }
    // The slot's block and index tell ResolveACMP1 where the compared value was loaded. An answer
    // of 1 is passed on to the pass context as a change of the flow graph.
    if (ResolveACMP1(m, s->block, slot, popped->block, popped->index, taken ? 1 : 0) == 1)
        s->pc->flags |= DFP_FLOW_CHANGED;
}

// ---- the per-opcode simulation ------------------------------------------------------

void simulate(method_compile_context* m, classflow_state* s, bbattr* b, quadruple** slot)
{
    // The opcode is read once at the start, since the handlers below may rewrite the quadruple. An
    // opcode above 183 has no known stack effect, so all slots are dropped; later pops then find
    // nothing and are treated as unknown values.
    quadruple* q = *slot;
    u1 op = q->opcode;
    if (op > 183) {
        s->st.clear();
        return;
    }
    switch (op) {
    case OPC_OTHER: {
        u4 kind = q->subcode & QS_KIND_MASK;
        if (kind == 1 || kind == 2)
            s->st.clear();
        return;
    }
    case OPC_ILOAD: case OPC_IGETSTATIC: push(s, S_INT, 0xFFFFFFFFu); return;
    case OPC_ICONST: case OPC_ACONST: push(s, S_CONST, q->value); return;
    case OPC_ISTORE: case OPC_IFZ: case OPC_FSTORE: case OPC_SWITCH: case OPC_MONITOR: case OPC_IPUTSTATIC:
    case OPC_FPUTSTATIC: case OPC_APUTSTATIC: case OPC_POP: case OPC_PSTORE: case OPC_XASTORE:
        pop(s);
        return;
    case OPC_IOP2: pop(s); pop(s); push(s, S_INT, 0xFFFFFFFFu); return;
    case OPC_IOP1: case OPC_IGETFIELD: case OPC_ARRAYLENGTH: case OPC_F2I:
        pop(s);
        push(s, S_INT, 0xFFFFFFFFu);
        return;
    case OPC_IALOAD: pop(s); pop(s); push(s, S_INT, 0xFFFFFFFFu); return;
    case OPC_LALOAD: pop(s); pop(s); push2(s, S_LONG); return;
    case OPC_FALOAD: pop(s); pop(s); push(s, S_FLOAT, 0xFFFFFFFFu); return;
    case OPC_DALOAD: pop(s); pop(s); push2(s, S_DOUBLE); return;
    case OPC_AALOAD: {
        pop(s);
        cf_slot* a = s->st.pop();
        // The popped slot is copied because the push inside element_rule may write to the same
        // place on the stack.
        cf_slot copy = a != nullptr ? *a : cf_slot{};
        element_rule(m, s, a != nullptr ? &copy : nullptr);
        return;
    }
    case OPC_IASTORE: case OPC_FASTORE: case OPC_AASTORE: pop(s); pop(s); pop(s); return;
    case OPC_LASTORE: case OPC_DASTORE: pop2(s); pop(s); pop(s); return;
    case OPC_IFCMP: case OPC_IFACMP: case OPC_IPUTFIELD: case OPC_FPUTFIELD: case OPC_APUTFIELD:
        s->st.pop_n(2);
        return;
    case OPC_LLOAD: case OPC_LCONST: case OPC_LGETSTATIC: push2(s, S_LONG); return;
    case OPC_LSTORE: case OPC_DSTORE: case OPC_LPUTSTATIC: case OPC_DPUTSTATIC: case OPC_POP2: pop2(s); return;
    case OPC_LOP2: pop2(s); pop2(s); push2(s, S_LONG); return;
    case OPC_LSHIFT: pop(s); pop2(s); push2(s, S_LONG); return;
    case OPC_LOP1: case OPC_D2L: pop2(s); push2(s, S_LONG); return;
    case OPC_LCMP: case OPC_DCMP: pop2(s); pop2(s); push(s, S_INT, 0xFFFFFFFFu); return;
    case OPC_FLOAD: case OPC_FCONST: case OPC_FGETSTATIC: push(s, S_FLOAT, 0xFFFFFFFFu); return;
    case OPC_FOP2: case OPC_FCMP: case OPC_EADDR: s->st.pop_n(2); push(s, S_NONE, 0xFFFFFFFFu); return;
    case OPC_FOP1: case OPC_FGETFIELD: case OPC_I2F: pop(s); push(s, S_FLOAT, 0xFFFFFFFFu); return;
    case OPC_DLOAD: case OPC_DCONST: case OPC_DGETSTATIC: push2(s, S_DOUBLE); return;
    case OPC_DOP2: pop2(s); pop2(s); push2(s, S_DOUBLE); return;
    case OPC_DOP1: case OPC_L2D: pop2(s); push2(s, S_DOUBLE); return;
    // Only the number of the local is pushed. Its classes are looked up when the value is used,
    // which works because store_rule makes such slots unknown once the local is overwritten.
    case OPC_ALOAD: push(s, S_LOCAL, q->op); return;
    case OPC_ASTORE: store_rule(m, s, b, q, false); return;
    case OPC_IFNULL:
        if (s->rewrite)
            guard(m, s, b, slot);
        else
            pop(s);
        return;
    case OPC_IINC: case OPC_GOTO: case OPC_SYNCENTER: case OPC_SYNCEXIT: return;
    case OPC_IRETURN: case OPC_LRETURN: case OPC_FRETURN: case OPC_DRETURN: case OPC_ARETURN: case OPC_JSR:
        s->st.clear();
        return;
    case OPC_NEW: {
        if (unresolved(q)) {
            push(s, S_NONE, 0xFFFFFFFFu);
            return;
        }
        // A class block already attached in `aux` is preferred; the constant pool is asked only
        // when there is none.
        classblock* cb = q->aux != 0 ? reinterpret_cast<classblock*>(q->aux) : resolved_class(b, q->op);
        if (cb == nullptr)
            push(s, S_NONE, 0xFFFFFFFFu);
        else
            push(s, S_NEW, reinterpret_cast<u4>(cb), 0);
        return;
    }
    case OPC_CHECKCAST: checkcast(m, s, b, q); return;
    case OPC_INSTANCEOF: instanceof(m, s, b, q); return;
    case OPC_ICALL: case OPC_LCALL: case OPC_FCALL: case OPC_DCALL: case OPC_ACALL: case OPC_VCALL:
    case OPC_CALL_MARK: {
        // The low byte of `count` is the number of stack slots the arguments take.
        // classflow_argument_hints pops them itself, so both walks leave the same depth before the
        // result is pushed.
        if (s->rewrite)
            classflow_argument_hints(m, s, q, q->count & 0xFF);
        else
            s->st.pop_n(q->count & 0xFF);
        switch (op) {
        case OPC_ICALL: push(s, S_INT, 0xFFFFFFFFu); break;
        case OPC_LCALL: push2(s, S_LONG); break;
        case OPC_FCALL: push(s, S_FLOAT, 0xFFFFFFFFu); break;
        case OPC_DCALL: push2(s, S_DOUBLE); break;
        case OPC_ACALL: invocation_rule(m, s, b, q); break;
        default: break;
        }
        return;
    }
    case OPC_LGETFIELD: case OPC_I2L: case OPC_F2L: pop(s); push2(s, S_LONG); return;
    case OPC_DGETFIELD: case OPC_I2D: case OPC_F2D: pop(s); push2(s, S_DOUBLE); return;
    case OPC_AGETFIELD: pop(s); field_rule(m, s, b, q, q->target); return;
    case OPC_AGETSTATIC: field_rule(m, s, b, q, q->op); return;
    case OPC_LPUTFIELD: case OPC_DPUTFIELD: pop2(s); pop(s); return;
    case OPC_NEWARRAY: {
        pop(s);
        static const char letters[] = "ZCFDBSIJ";
        auto* t = static_cast<char*>(jit_wmem_alloc(m->pool1, 3));
        if (t == nullptr) {
            push(s, S_NONE, 0xFFFFFFFFu);
            return;
        }
        u4 code = q->op;
        // Codes 4 to 11 index the letters after subtracting 4: code 10 picks letters[6], I, and
        // the array is named "[I".
        if (code >= 4 && code <= 11) {
            t[0] = '[';
            t[1] = letters[code - 4];
            t[2] = 0;
        } else {
            t[0] = 0;
        }
        push(s, S_NAMED, reinterpret_cast<u4>(t));
        return;
    }
    case OPC_ANEWARRAY: {
        pop(s);
        classblock* cb = unresolved(q) ? nullptr : (q->aux != 0 ? reinterpret_cast<classblock*>(q->aux)
                                                                : resolved_class(b, q->op));
        if (cb == nullptr)
            push(s, S_NONE, 0xFFFFFFFFu);
        else
            push(s, S_NEWREFARRAY, reinterpret_cast<u4>(cb), 1);
        return;
    }
    // The class named here is the array class itself, not its element, so the slot is treated like
    // that of a plain allocation.
    case OPC_MULTIANEWARRAY: {
        s->st.pop_n(q->count);
        classblock* cb = unresolved(q) ? nullptr : (q->aux != 0 ? reinterpret_cast<classblock*>(q->aux)
                                                                : resolved_class(b, q->op));
        if (cb == nullptr)
            push(s, S_NONE, 0xFFFFFFFFu);
        else
            push(s, S_NEWMULTI, reinterpret_cast<u4>(cb), q->count & SF_POSITION);
        return;
    }
    case OPC_L2I: case OPC_D2I: pop2(s); push(s, S_INT, 0xFFFFFFFFu); return;
    case OPC_L2F: case OPC_D2F: pop2(s); push(s, S_FLOAT, 0xFFFFFFFFu); return;
    case OPC_DUP: s->st.dup(); return;
    case OPC_DUP2: s->st.dup2(); return;
    case OPC_DUP_X1: s->st.dup_x1(); return;
    case OPC_DUP2_X1: s->st.dup2_x1(); return;
    case OPC_DUP_X2: s->st.dup_x2(); return;
    case OPC_DUP2_X2: s->st.dup2_x2(); return;
    case OPC_SWAP: s->st.swap(); return;
    // Constants are known by name only. A cast of a literal to String can thus be proven by the
    // name, while instanceof, which wants a class block, is left alone.
    case OPC_LDC:
        push(s, S_NAMED, reinterpret_cast<u4>(quad_ldc_of_class(q) ? "java/lang/Class" : "java/lang/String"));
        return;
    case OPC_ATHROW:
        if (s->rewrite)
            classflow_argument_hints(m, s, q, 1);
        else
            s->st.pop_n(1);
        return;
    case OPC_NULLCHECK_MARK: s->st.pop_n(q->op); return;
    case OPC_PLOAD: case OPC_XALOAD: push(s, S_NONE, 0xFFFFFFFFu); return;
    // The value is stored and also stays on the stack, so its slot is marked to protect the load
    // it came from. Only the reference form touches a local's set.
    case OPC_XSTORE:
        s->st.mark_top();
        if ((q->subcode & QS_KIND_MASK) == 2)
            store_rule(m, s, b, q, true);
        return;
    case OPC_LDCTABLE: pop(s); push(s, S_NONE, 0xFFFFFFFFu); return;
    case OPC_ACMOVE: case OPC_ICMOVE: case OPC_FCMOVE:
        pop(s); pop(s); pop(s); pop(s);
        push(s, S_NONE, 0xFFFFFFFFu);
        return;
    case OPC_LCMOVE: case OPC_DCMOVE:
        pop2(s); pop2(s); pop(s); pop(s);
        push(s, S_NONE, 0xFFFFFFFFu);
        return;
    default:
        if (op >= 117 && op <= 178)
            s->st.clear();
        return;
    }
}

// The block walk of both walks.  The rewrite walk starts each block from its
// solved IN sets.
void walk(method_compile_context* m, classflow_state* s)
{
    u4 previous = 0;
    for (u4 i = 0; i < m->dfs_count && !s->stop; i++) {
        u4 id = m->dfs_array[i];
        if (id >= m->bb_count)
            continue;
        bbattr* b = m->bb_table[id];
        if (b->quad_count == 0 || (b->flags & BB_DEAD))
            continue;
        const bbattr* prev = m->bb_table[previous];
        // Stack contents carry over only from the block walked just before, and only if it is the
        // sole predecessor; otherwise another path could bring different values. Slots carried
        // over keep their old block id, so rules that remove a load within one block leave them
        // alone.
        bool chained = b->pred_count == 1
                       && ((prev->succ_count >= 1 && prev->succ[0] == id) || (prev->succ_count >= 2 && prev->succ[1] == id));
        if (!chained)
            s->st.clear();
        s->block = id;
        // The words come in pairs for each tracked local, with the IN set at 2 * t. A block
        // without sets starts with empty ones, from which no single class can be drawn.
        if (s->rewrite) {
            const u8* sets = s->blocks[id].sets;
            for (s4 t = 0; t < s->allocated; t++)
                s->current[t] = sets != nullptr ? sets[2 * t] : 0;
        }
        for (u4 k = 0; k < b->quad_count && !s->stop; k++) {
            s->index = k;
            simulate(m, s, b, &b->catbl[k]);
        }
        previous = id;
    }
}

bool has_invocations(const method_compile_context* m)
{
    // A nonzero count answers at once. Otherwise the live blocks are searched, with a range test
    // that relies on the call opcodes being numbered without a gap from OPC_ICALL to
    // OPC_CALL_MARK.
    if (m->invocation_count != 0)
        return true;
    for (u4 i = 0; i < m->bb_count; i++) {
        const bbattr* b = m->bb_table[i];
        if (b == nullptr || (b->flags & BB_DEAD))
            continue;
        for (u4 k = 0; k < b->quad_count; k++) {
            u1 op = b->catbl[k]->opcode;
            if (op >= OPC_ICALL && op <= OPC_CALL_MARK)
                return true;
        }
    }
    return false;
}

} // namespace classflow

using namespace classflow;

// Returns 0 when the pass ran or was skipped and 1 when memory for its tables or the solver
// failed. The order is fixed: the first walk numbers the locals and writes the effects, the solver
// turns them into sets, and only then may the second walk rewrite.
int dataflow_classflow(method_compile_context* m, dataflow_pass_context* pc)
{
    if (df_env_switch(&disable_classflow, "DISABLE_CLASSFLOW") != 0)
        return 0;
    // The product is the room for two 8-byte sets per block and local, limited to 256 KB: 128
    // blocks with 128 locals just pass. Methods with subroutines are skipped as well.
    if (m->local_count == 0 || m->subroutine_count > 0 || static_cast<u4>(m->bb_count) * m->local_count * 16u > 0x40000u
        || m->max_stack == 0 || !has_invocations(m))
        return 0;

    cf_slot frame_slots[64];
    classflow_block_record frame_blocks[64];
    classflow_state s{};
    s.pc = pc;
    s.nlocals = m->local_count;
    s.st.capacity = m->max_stack;
    s.st.slots = m->max_stack > 64 ? static_cast<cf_slot*>(jit_wmem_alloc(m->pool2, m->max_stack * sizeof(cf_slot)))
                                   : frame_slots;
    s.blocks = m->bb_count > 64 ? static_cast<classflow_block_record*>(
                   jit_wmem_alloc(m->pool2, m->bb_count * sizeof(classflow_block_record)))
                                : frame_blocks;
    if (s.st.slots == nullptr || s.blocks == nullptr)
        return 1;
    // Zeroed records have no effects, no capacity and no sets, which is the state
    // classflow_grow_effects and walk expect to start from.
    memset(s.blocks, 0, m->bb_count * sizeof(classflow_block_record));
    s.tracked = static_cast<int16_t*>(jit_wmem_alloc(m->pool2, 2u * s.nlocals));
    s.reverse = static_cast<u2*>(jit_wmem_alloc(m->pool2, 2u * s.nlocals));
    if (s.tracked == nullptr || s.reverse == nullptr)
        return 1;
    // Bytes of 0xFF make each 16-bit entry of `tracked` -1, the mark of a local without a number.
    memset(s.tracked, 0xFF, 2u * s.nlocals);
    memset(s.reverse, 0xFF, 2u * s.nlocals);

    classflow_entry_facts(m, &s);
    walk(m, &s);
    // If no class was ever entered, the sets could say nothing beyond any class, so solving and
    // rewriting are left out.
    if (s.classes == nullptr)
        return 0;
    if (!classflow_solve(m, &s))
        return 1;

    // From here on the store rules update `current` instead of appending effects. Fixing
    // `allocated` at the number of tracked locals makes track refuse new ones, which would have no
    // place in the solved sets.
    s.rewrite = true;
    s.allocated = s.ntracked;
    u8 current_frame[64];
    s.current = s.allocated <= 64 ? current_frame
                                  : static_cast<u8*>(jit_wmem_alloc(m->pool2, 8u * static_cast<u4>(s.allocated)));
    if (s.current == nullptr)
        return 1;
    // Slots left from the end of the first walk must not reach the second, whose first block may
    // count as chained to block 0.
    s.st.clear();
    walk(m, &s);
    return 0;
}

