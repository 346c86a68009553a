// The type verifier's lattice (verify_types.cpp describes the verification):
// its work memory, the end by a class-loading error (the other errors are
// inline in verify_types.h), the interned reference names and the types of
// descriptors, the class hierarchy read for assignability, and the join of
// two types.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp.h"
#include "verify_types.h"

namespace tverify {

// ---------------------------------------------------------------------------
// Work memory
// ---------------------------------------------------------------------------

void* arena_alloc(tverifier& v, size_t n)
{
    n = (n + 7) & ~static_cast<size_t>(7);
    arena_chunk* c = v.arena;
    if (!c || c->used + n > c->size) {
        size_t size = n > 60000 ? n : 60000;
        c = static_cast<arena_chunk*>(std::malloc(sizeof(arena_chunk) + size));
        if (!c)
            return nullptr;
        c->next = v.arena;
        c->used = 0;
        c->size = size;
        v.arena = c;
    }
    void* p = c->data + c->used;
    c->used += n;
    std::memset(p, 0, n);
    return p;
}

void arena_free(tverifier& v)
{
    while (v.arena) {
        arena_chunk* next = v.arena->next;
        std::free(v.arena);
        v.arena = next;
    }
}

// ---------------------------------------------------------------------------
// Errors
// ---------------------------------------------------------------------------

// A class-loading error (already pending) ends the verification as it is.
bool fail_pending(tverifier& v)
{
    v.failed = true;
    return false;
}

// ---------------------------------------------------------------------------
// Names
// ---------------------------------------------------------------------------

u4 hash_bytes(const char* s, size_t n)
{
    u4 h = 2166136261u;
    for (size_t i = 0; i < n; i++)
        h = (h ^ static_cast<u1>(s[i])) * 16777619u;
    return h;
}

bool grow_names(tverifier& v)
{
    u4 cap = v.names_cap ? v.names_cap * 2 : 64;
    auto* names = static_cast<const char**>(arena_alloc(v, cap * sizeof(const char*)));
    auto* hash = static_cast<u4*>(arena_alloc(v, 2 * cap * sizeof(u4)));
    if (!names || !hash)
        return false;
    if (v.nnames)
        std::memcpy(names, v.names, v.nnames * sizeof(const char*));
    for (u4 id = 0; id < v.nnames; id++) {
        u4 h = hash_bytes(names[id], std::strlen(names[id])) & (2 * cap - 1);
        while (hash[h])
            h = (h + 1) & (2 * cap - 1);
        hash[h] = id + 1;
    }
    v.names = names;
    v.names_cap = cap;
    v.name_hash = hash;
    v.name_hash_size = 2 * cap;
    return true;
}

// The reference type of the name s[0, n); 0 (top) when out of memory.
vtype ref_named(tverifier& v, const char* s, size_t n)
{
    if (v.nnames == v.names_cap && !grow_names(v)) {
        out_of_memory(v);
        return mk(VT_TOP);
    }
    u4 mask = v.name_hash_size - 1;
    u4 h = hash_bytes(s, n) & mask;
    for (; v.name_hash[h]; h = (h + 1) & mask) {
        const char* e = v.names[v.name_hash[h] - 1];
        if (std::strncmp(e, s, n) == 0 && e[n] == 0)
            return mk(VT_REF, v.name_hash[h] - 1);
    }
    char* copy = static_cast<char*>(arena_alloc(v, n + 1));
    if (!copy) {
        out_of_memory(v);
        return mk(VT_TOP);
    }
    std::memcpy(copy, s, n);
    u4 id = v.nnames++;
    v.names[id] = copy;
    v.name_hash[h] = id + 1;
    return mk(VT_REF, id);
}

vtype ref_named(tverifier& v, const char* s) { return ref_named(v, s, std::strlen(s)); }
const char* name_of(tverifier& v, vtype t) { return v.names[data_of(t)]; }

// Type of the field descriptor at s (advanced past it) into out[0..words).
int descriptor_type(tverifier& v, const char*& s, vtype out[2])
{
    switch (*s++) {
    case 'Z': case 'B': case 'C': case 'S': case 'I':
        out[0] = mk(VT_INT);
        return 1;
    case 'F':
        out[0] = mk(VT_FLOAT);
        return 1;
    case 'J':
        out[0] = mk(VT_LONG);
        out[1] = mk(VT_LONG2);
        return 2;
    case 'D':
        out[0] = mk(VT_DOUBLE);
        out[1] = mk(VT_DOUBLE2);
        return 2;
    case 'L': {
        const char* end = std::strchr(s, ';');
        out[0] = ref_named(v, s, static_cast<size_t>(end - s));
        s = end + 1;
        return 1;
    }
    case '[': {
        const char* start = s - 1;
        while (*s == '[')
            s++;
        if (*s == 'L')
            s = std::strchr(s, ';');
        s++;
        out[0] = ref_named(v, start, static_cast<size_t>(s - start));
        return 1;
    }
    default:
        return 0;   // 'V'
    }
}

// Element type of an array name ("[I" -> int, "[[I" -> "[I", "[LA;" -> A).
vtype element_of(tverifier& v, const char* array_name)
{
    const char* s = array_name + 1;
    vtype t[2];
    descriptor_type(v, s, t);
    return t[0];
}

// Array whose elements have the reference type t.
vtype array_of(tverifier& v, const char* element)
{
    size_t n = std::strlen(element);
    char* buf = static_cast<char*>(std::malloc(n + 4));
    if (!buf) {
        out_of_memory(v);
        return mk(VT_TOP);
    }
    if (element[0] == '[')
        std::snprintf(buf, n + 4, "[%s", element);
    else
        std::snprintf(buf, n + 4, "[L%s;", element);
    vtype t = ref_named(v, buf);
    std::free(buf);
    return t;
}

// ---------------------------------------------------------------------------
// Class hierarchy
// ---------------------------------------------------------------------------

// The class of a (non-array) name, possibly only read ahead (its superclass
// then only named); 0 with the loading error pending.
classblock* class_named(tverifier& v, const char* name)
{
    if (std::strcmp(name, v.cb->name) == 0)
        return v.cb;
    classblock* c = vm_class_for_verifier(v.ee, name);
    if (!c)
        fail_pending(v);
    return c;
}

// The superclass of c (0 for java/lang/Object); false on a loading error.
bool super_of(tverifier& v, classblock* c, classblock** out)
{
    *out = c->superclass;
    if (*out || !c->super_name)
        return true;
    *out = class_named(v, c->super_name);
    return *out != nullptr;
}

// 1 when class d is s or a superclass of s, 0 when not, -1 on an error.
int is_superclass(tverifier& v, classblock* s, classblock* d)
{
    int depth = 0;
    for (classblock* c = s; c;) {
        if (c == d || std::strcmp(c->name, d->name) == 0)
            return 1;
        if (++depth > 4096) {
            fail(v, "Circular or too deep class hierarchy");
            return -1;
        }
        if (!super_of(v, c, &c))
            return -1;
    }
    return 0;
}

bool is_primitive_descriptor(char c) { return c != 'L' && c != '['; }

// Is a reference of class/array `src` assignable to `dst`?  1 yes, 0 no,
// -1 loading failed (pending).
int names_assignable(tverifier& v, const char* src, const char* dst)
{
    if (src == dst || std::strcmp(src, dst) == 0 || std::strcmp(dst, OBJECT) == 0)
        return 1;
    if (dst[0] == '[') {
        if (src[0] != '[')
            return 0;
        if (is_primitive_descriptor(src[1]) || is_primitive_descriptor(dst[1]))
            return src[1] == dst[1] && src[2] == 0 && dst[2] == 0;
        vtype es = element_of(v, src);
        vtype ed = element_of(v, dst);
        if (v.failed)
            return -1;
        return names_assignable(v, name_of(v, es), name_of(v, ed));
    }
    classblock* d = class_named(v, dst);
    if (!d)
        return -1;
    if (d->access & ACC_INTERFACE)
        return 1;
    if (src[0] == '[')
        return 0;
    classblock* s = class_named(v, src);
    if (!s)
        return -1;
    if (s->access & ACC_INTERFACE)
        return 0;
    return is_superclass(v, s, d);
}

// 1 when a value of type src may be stored where dst is expected.
int assignable(tverifier& v, vtype src, vtype dst)
{
    if (src == dst || kind_of(dst) == VT_TOP)
        return 1;
    if (kind_of(dst) != VT_REF)
        return 0;
    if (kind_of(src) == VT_NULL)
        return 1;
    if (kind_of(src) != VT_REF)
        return 0;
    return names_assignable(v, name_of(v, src), name_of(v, dst));
}

// First common superclass of two different reference names.
vtype common_superclass(tverifier& v, vtype a, vtype b)
{
    const char* na = name_of(v, a);
    const char* nb = name_of(v, b);
    if (na[0] == '[' || nb[0] == '[') {
        if (na[0] != '[' || nb[0] != '[' || is_primitive_descriptor(na[1]) || is_primitive_descriptor(nb[1]))
            return v.object_type;
        vtype ea = element_of(v, na);
        vtype eb = element_of(v, nb);
        if (v.failed)
            return mk(VT_TOP);
        vtype e = ea == eb ? ea : common_superclass(v, ea, eb);
        if (v.failed)
            return mk(VT_TOP);
        return array_of(v, name_of(v, e));
    }
    classblock* ca = class_named(v, na);
    classblock* cb = ca ? class_named(v, nb) : nullptr;
    if (!cb)
        return mk(VT_TOP);
    if ((ca->access & ACC_INTERFACE) || (cb->access & ACC_INTERFACE))
        return v.object_type;
    int depth = 0;
    for (classblock* c = ca; c;) {
        int r = is_superclass(v, cb, c);
        if (r < 0)
            return mk(VT_TOP);
        if (r)
            return c == ca ? a : ref_named(v, c->name);
        if (++depth > 4096) {
            fail(v, "Circular or too deep class hierarchy");
            return mk(VT_TOP);
        }
        if (!super_of(v, c, &c))
            return mk(VT_TOP);
    }
    return v.object_type;
}

// Join of two types; `strict` (stack entries) fails on a conflict, locals
// become top.  Sets *changed when the result differs from `old`.
bool merge_type(tverifier& v, vtype old, vtype in, bool strict, vtype* out)
{
    if (old == in) {
        *out = old;
        return true;
    }
    if (is_reference(old) && is_reference(in)) {
        if (kind_of(old) == VT_NULL)
            *out = in;
        else if (kind_of(in) == VT_NULL)
            *out = old;
        else
            *out = common_superclass(v, old, in);
        return !v.failed;
    }
    if (strict)
        return fail(v, "Incompatible types on the operand stack at a join");
    *out = mk(VT_TOP);
    return true;
}

}  // namespace tverify
