// Line maps: where in a compiled method each call and raise site comes from.
//
// The code generator records, in the writing pass, every call (at its
// return address) and every instruction that may raise (at its first byte:
// a faulting memory access or division, the call of a raiser) together with
// the inlined body and the bytecode index of the quadruple it belongs to;
// these are the nodes of the two code-position lists.  After the writing
// pass both lists are packed into one byte string in code memory, which
// lives and dies with the code; the frame iterator reads it for the
// bytecode index of a compiled or inlined frame (fi_bci), and so a stack
// trace gives file and line for compiled frames as for interpreted ones.
//
// Layout:
//   +0  the frame table (inlined_frame entries, 0 when nothing was inlined)
//   +4  entry count N (unsigned LEB128)
//   then N entries, ascending by (offset, kind):
//       LEB128 (offset - previous offset) << 2 | kind << 1 | body changed
//       LEB128 body                     when the body changed
//       LEB128 zigzag(bci - previous bci)
//   (the previous values start at offset 0, body 0, bci 0).
// A method of a few hundred sites takes about two bytes a site.
#include <stdlib.h>
#include <string.h>

#include "codegen/codegen_context.h"
#include "driver/driver.h"

namespace {

u4 put_leb(u1* out, u4 at, u4 v)
{
    do {
        u1 b = v & 0x7F;
        v >>= 7;
        if (v != 0)
            b |= 0x80;
        if (out != nullptr)
            out[at] = b;
        at++;
    } while (v != 0);
    return at;
}

u4 get_leb(const u1** p)
{
    u4 v = 0;
    for (u4 shift = 0; shift < 35; shift += 7) {
        u1 b = *(*p)++;
        v |= static_cast<u4>(b & 0x7F) << shift;
        if (!(b & 0x80))
            break;
    }
    return v;
}

u4 zigzag(s4 v) { return (static_cast<u4>(v) << 1) ^ static_cast<u4>(v >> 31); }
s4 unzigzag(u4 v) { return static_cast<s4>(v >> 1) ^ -static_cast<s4>(v & 1); }

// Ascending offset, then kind, then registration order (the earlier wins).
bool before(const cp_node* a, u4 ia, const cp_node* b, u4 ib)
{
    if (a->offset != b->offset)
        return a->offset < b->offset;
    if (a->kind != b->kind)
        return a->kind < b->kind;
    return ia < ib;
}

// Insertion into the sorted prefix; the lists are nearly sorted already.
void sort_sites(cp_node** v, u4* order, u4 n)
{
    for (u4 i = 1; i < n; i++) {
        cp_node* x = v[i];
        u4 ox = order[i];
        u4 j = i;
        while (j > 0 && before(x, ox, v[j - 1], order[j - 1])) {
            v[j] = v[j - 1];
            order[j] = order[j - 1];
            j--;
        }
        v[j] = x;
        order[j] = ox;
    }
}

// Writes the map for the sorted, unique sites into `out` (null: measures).
u4 encode(u1* out, u4 frame_table, cp_node* const* v, u4 n)
{
    if (out != nullptr)
        memcpy(out, &frame_table, 4);
    u4 at = put_leb(out, 4, n);
    u4 offset = 0, body = 0;
    s4 bci = 0;
    for (u4 i = 0; i < n; i++) {
        const cp_node* s = v[i];
        u4 changed = s->body != body ? 1 : 0;
        at = put_leb(out, at, (s->offset - offset) << 2 | static_cast<u4>(s->kind & 1) << 1 | changed);
        if (changed)
            at = put_leb(out, at, s->body);
        at = put_leb(out, at, zigzag(s->bci - bci));
        offset = s->offset;
        body = s->body;
        bci = s->bci;
    }
    return at;
}

} // namespace

u1* jit_pack_line_map(cp_node* a, cp_node* b, u4 frame_table, method_compile_context* m, u4* sites, u4* bytes)
{
    *sites = 0;
    *bytes = 0;
    u4 n = 0;
    for (cp_node* x = a; x != nullptr; x = x->next)
        n++;
    for (cp_node* x = b; x != nullptr; x = x->next)
        n++;
    if (n == 0)
        return nullptr;
    auto* v = static_cast<cp_node**>(jit_wmem_alloc(m->pool1, n * sizeof(cp_node*)));
    auto* order = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    u4 k = 0;
    cp_node* lists[2] = {a, b};
    for (cp_node* list : lists) {
        for (cp_node* x = list; x != nullptr; x = x->next, k++) {
            v[k] = x;
            order[k] = k;
        }
    }
    sort_sites(v, order, n);
    // One entry per (offset, kind).
    u4 unique = 0;
    for (u4 i = 0; i < n; i++) {
        if (unique > 0 && v[unique - 1]->offset == v[i]->offset && v[unique - 1]->kind == v[i]->kind)
            continue;
        v[unique++] = v[i];
    }
    u4 size = encode(nullptr, frame_table, v, unique);
    void* memory = nullptr;
    jit_code_mem_alloc(&memory, m, size);
    if (memory == nullptr)
        return nullptr;
    encode(static_cast<u1*>(memory), frame_table, v, unique);
    *sites = unique;
    *bytes = size;

    return static_cast<u1*>(memory);
}

void create_line_map_info(codegen_context* cg, method_compile_context* m, u4 used)
{
    thread_compile_record* rec = jit_compile_record(vm.EE != nullptr ? vm.EE() : nullptr);
    u4 sites = 0, bytes = 0;
    u4 frame_table = (m->state_flags & MCC_UNRESOLVED_BODY) ? m->inliner_words[0] : 0;
    u1* map = jit_pack_line_map(cg->cp_list, cg->cp_list_aux, frame_table, m, &sites, &bytes);
    jit_compile_time_line_map(sites, bytes, used);
    if (rec != nullptr)
        rec->line_map = map;
}

int jit_line_map_find(const u1* map, u4 offset, u1 kind, u4* body, s4* bci)
{
    if (map == nullptr)
        return 0;
    const u1* p = map + 4;
    u4 n = get_leb(&p);
    u4 at = 0, b = 0;
    s4 c = 0;
    for (u4 i = 0; i < n; i++) {
        u4 head = get_leb(&p);
        at += head >> 2;
        if (head & 1)
            b = get_leb(&p);
        c += unzigzag(get_leb(&p));
        if (at > offset)
            return 0;
        if (at == offset && ((head >> 1) & 1) == kind) {
            *body = b;
            *bci = c;
            return 1;
        }
    }
    return 0;
}

const void* jit_line_map_frame_table(const u1* map)
{
    u4 t = 0;
    if (map != nullptr)
        memcpy(&t, map, 4);
    return reinterpret_cast<const void*>(t);
}
