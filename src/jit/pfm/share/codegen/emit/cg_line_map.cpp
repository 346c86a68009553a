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
//   then (N - 1) / LM_STRIDE checkpoints of four little-endian words, one
//   before every LM_STRIDE-th entry (entries LM_STRIDE, 2 LM_STRIDE, ...):
//       the entry's byte position (from the first entry), then the offset,
//       body and bci of the entry before it
//   then N entries, ascending by (offset, kind):
//       LEB128 (offset - previous offset) << 2 | kind << 1 | body changed
//       LEB128 body                     when the body changed
//       LEB128 zigzag(bci - previous bci)
//   (the previous values start at offset 0, body 0, bci 0).
// A method of a few hundred sites takes about three bytes a site.
// A lookup halves its way through the checkpoints and decodes from the last
// one whose previous offset lies below the offset asked for: at most
// LM_STRIDE entries, however far into a long method the site lies (a stack
// trace asks for every compiled frame on the stack).
#include <stdlib.h>
#include <string.h>

#include "codegen/codegen.h"
#include "base/base.h"

namespace {

constexpr u4 LM_STRIDE = 16;           // entries from one checkpoint to the next
constexpr u4 LM_CHECKPOINT = 16;        // bytes of a checkpoint

// A checkpoint: where entry k * LM_STRIDE starts and the values before it.
struct lm_state {
    u4 pos;
    u4 offset;
    u4 body;
    s4 bci;
};

static_assert(sizeof(lm_state) == LM_CHECKPOINT);

u4 checkpoint_count(u4 n) { return n == 0 ? 0 : (n - 1) / LM_STRIDE; }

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

// Most values of a map (offset steps, bytecode index steps) fit one byte:
// that case costs one test.
inline u4 get_leb(const u1** p)
{
    const u1* q = *p;
    u4 b = *q++;
    u4 v = b & 0x7F;
    for (u4 shift = 7; (b & 0x80) && shift < 35; shift += 7) {
        b = *q++;
        v |= (b & 0x7F) << shift;
    }
    *p = q;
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

// Insertion into the sorted prefix; each list is nearly sorted already (its
// sites were noted as the code was written).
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

// Merges the sorted runs [0, split) and [split, n) of v into out.  The key
// (offset, kind, registration order) orders every pair of sites, so this
// yields what sorting the whole array would; the two lists interleave along
// the code, which made inserting the second into the first cost a walk back
// over the first for each of its sites.
void merge_sites(cp_node* const* v, const u4* order, u4 split, u4 n, cp_node** out)
{
    u4 i = 0, j = split, k = 0;
    while (i < split && j < n)
        out[k++] = before(v[j], order[j], v[i], order[i]) ? v[j++] : v[i++];
    while (i < split)
        out[k++] = v[i++];
    while (j < n)
        out[k++] = v[j++];
}

// Writes the map for the sorted, unique sites into `out` (null: measures).
u4 encode(u1* out, u4 frame_table, cp_node* const* v, u4 n)
{
    if (out != nullptr)
        memcpy(out, &frame_table, 4);
    u4 checkpoints = put_leb(out, 4, n);
    u4 first = checkpoints + checkpoint_count(n) * LM_CHECKPOINT;
    u4 at = first;
    u4 offset = 0, body = 0;
    s4 bci = 0;
    for (u4 i = 0; i < n; i++) {
        if (i != 0 && i % LM_STRIDE == 0 && out != nullptr) {
            lm_state c{at - first, offset, body, bci};
            memcpy(out + checkpoints + (i / LM_STRIDE - 1) * LM_CHECKPOINT, &c, LM_CHECKPOINT);
        }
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
    auto* all = static_cast<cp_node**>(jit_wmem_alloc(m->pool1, n * sizeof(cp_node*)));
    auto* all_order = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    u4 k = 0;
    for (cp_node* x = a; x != nullptr; x = x->next, k++) {
        all[k] = x;
        all_order[k] = k;
    }
    u4 split = k;
    for (cp_node* x = b; x != nullptr; x = x->next, k++) {
        all[k] = x;
        all_order[k] = k;
    }
    sort_sites(all, all_order, split);
    sort_sites(all + split, all_order + split, n - split);
    cp_node** v = all;
    if (split != 0 && split != n) {
        v = static_cast<cp_node**>(jit_wmem_alloc(m->pool1, n * sizeof(cp_node*)));
        merge_sites(all, all_order, split, n, v);
    }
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
    const u1* checkpoints = p;
    const u1* first = checkpoints + checkpoint_count(n) * LM_CHECKPOINT;
    // The last checkpoint whose previous offset lies below `offset`: every
    // entry before it lies below too (one entry per offset and kind, so an
    // entry at `offset` itself may stand just before a checkpoint).
    u4 lo = 0, hi = checkpoint_count(n);
    while (lo < hi) {
        u4 mid = lo + (hi - lo) / 2;
        u4 before;
        memcpy(&before, checkpoints + mid * LM_CHECKPOINT + 4, 4);
        if (before < offset)
            lo = mid + 1;
        else
            hi = mid;
    }
    lm_state start{0, 0, 0, 0};
    if (lo != 0)
        memcpy(&start, checkpoints + (lo - 1) * LM_CHECKPOINT, LM_CHECKPOINT);
    p = first + start.pos;
    u4 at = start.offset, b = start.body;
    s4 c = start.bci;
    for (u4 i = lo * LM_STRIDE; i < n; i++) {
        u4 head = get_leb(&p);
        at += head >> 2;
        // Ascending offsets: nothing further on can match.
        if (at > offset)
            return 0;
        if (head & 1)
            b = get_leb(&p);
        c += unzigzag(get_leb(&p));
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
