// The iterative dataflow solver: set storage, the forward and backward
// iterators over the DFS order (with the subroutine block lists appended),
// the standard visitors of the bit-word and bit-vector forms, the integer
// form, and the set utilities.
//
// A pass fills a `dataflow_pass_descriptor`, resets arena 1, and runs Alloc,
// Init, Iter, Final and Free.  Sets come from arena 1 of the pass context,
// carved from the top down, and from the method's first work pool when the
// arena is full; nothing is freed one by one.  The forward meet is
// intersection with the first arrival copied (the `touched` flag), so blocks
// not yet reached do not pull a successor's IN down to the empty set; the
// backward meet is union (intersection for the dominance visitor).  The
// sweeps skip the standard visitors' visits of blocks whose inputs did not
// change since their last visit.
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

namespace {

constexpr u8 abit(int i) { return u8{1} << (63 - i); }

constexpr auto kAbit = make_fixed_table<u8, 64>(abit);

// The mask of the first r items (1 <= r <= 64) of a 64-bit word.
u8 first_items(s4 r) { return r >= 64 ? ~u8{0} : ~(~u8{0} >> r); }

// The bits of word i of a w-word vector that hold one of the n items: the
// vector visitors compare only those, as SAME_BITVEC does.
u8 item_mask(s4 n, u4 w, u4 i) { return i + 1 < w ? ~u8{0} : first_items(n - 64 * static_cast<s4>(w - 1)); }

bool unreachable(const bbattr* b) { return (b->flags & BB_DEAD) != 0; }

// The subroutine records whose block lists follow the DFS order.
const subroutine_info* regions(const method_compile_context* m)
{
    return static_cast<const subroutine_info*>(m->subroutine_table);
}

// Visits that would change nothing are skipped.  A standard visitor's visit
// of a block is a function of the block's own sets and of what flows into
// it: the backward ones (and meantime's) pull their successors' IN, the
// forward ones recompute OUT from IN and push it into their successors' IN,
// where an unchanged OUT meets again what it met before.  A visit whose
// inputs did not change since the block's last visit would store what the
// sets hold already and report no change, so every set and the number of
// sweeps come out as when every block is visited.  A pass's own visitor
// sees every block.  Blocks and their successors are numbered below
// bb_count, as the visitors themselves assume (they index the sets by them).
enum class skip_rule { none, pull, push };

skip_rule skip_rule_of(df_visit_fn visit)
{
    if (visit == Bwd_Visit_DataFlow_B || visit == Bwd_Visit_DataFlow_V || visit == Dom_Visit_DataFlow_B
        || visit == Dom_Visit_DataFlow_V || visit == Meantime_Q_Bwd_Visit_DataFlow_I)
        return skip_rule::pull;
    if (visit == Fwd_Visit_DataFlow_B || visit == Fwd_Visit_DataFlow_V)
        return skip_rule::push;
    return skip_rule::none;
}

constexpr u4 SKIP_BLOCKS = 256;     // methods with more blocks visit every block

// Stamps number the visits of one iteration.  Pull: `visited` is a block's
// last visit, `changed` the last visit that changed its IN.  Push: `changed`
// is nonzero while a predecessor's OUT may have changed since the block's
// last visit, `visited` nonzero once the block was visited.
struct skip_state {
    skip_rule rule;
    u4 stamp;
    u4 visited[SKIP_BLOCKS];
    u4 changed[SKIP_BLOCKS];
};

void start_skipping(const method_compile_context* m, df_visit_fn visit, skip_state& k)
{
    k.rule = m->bb_count <= SKIP_BLOCKS ? skip_rule_of(visit) : skip_rule::none;
    k.stamp = 0;
    if (k.rule == skip_rule::none)
        return;
    memset(k.visited, 0, m->bb_count * sizeof(u4));
    // Push: every block is due once.  Pull: a first visit is due by its stamp.
    for (u4 b = 0; b < m->bb_count; b++)
        k.changed[b] = k.rule == skip_rule::push ? 1 : 0;
}

// A pull visit: due on a block's first visit and when a successor's IN
// changed at or after its last.
[[gnu::always_inline]] inline bool pull_visit(method_compile_context* m, dataflow_pass_context* pc,
                                              dataflow_block_sets* sets, dataflow_pass_descriptor* d,
                                              df_visit_fn visit, u4 block, skip_state& k)
{
    const bbattr* b = m->bb_table[block];
    u4 last = k.visited[block];
    bool due = last == 0;
    for (u4 i = 0; i < b->succ_count && !due; i++)
        due = k.changed[b->succ[i]] >= last;
    if (!due)
        return false;
    k.visited[block] = ++k.stamp;
    bool changed = visit(m, pc, sets, block, d) != 0;
    if (changed)
        k.changed[block] = k.stamp;
    return changed;
}

// A push visit: due while a predecessor's OUT may have changed.
[[gnu::always_inline]] inline bool push_visit(method_compile_context* m, dataflow_pass_context* pc,
                                              dataflow_block_sets* sets, dataflow_pass_descriptor* d,
                                              df_visit_fn visit, u4 block, skip_state& k)
{
    if (k.changed[block] == 0)
        return false;
    k.changed[block] = 0;
    bool first = k.visited[block] == 0;
    k.visited[block] = 1;
    bool changed = visit(m, pc, sets, block, d) != 0;
    // A first visit may fill a successor's IN while its own OUT compares
    // equal to what Init left.
    if (changed || first) {
        const bbattr* b = m->bb_table[block];
        for (u4 i = 0; i < b->succ_count; i++)
            k.changed[b->succ[i]] = 1;
    }
    return changed;
}

// Calls visit_one on each block of one sweep over the DFS order, forward or
// backward; true when a visit reported a change.
template <typename F>
[[gnu::always_inline]] inline bool sweep_order(const method_compile_context* m, bool backward, F visit_one)
{
    bool changed = false;
    u4 n = m->dfs_count;
    if (!backward) {
        for (u4 i = 1; i + 1 < n; i++)
            changed |= visit_one(m->dfs_array[i]);
    } else {
        for (u4 i = n >= 2 ? n - 2 : 0; i >= 1 && i + 1 < n; i--)
            changed |= visit_one(m->dfs_array[i]);
    }
    const subroutine_info* r = regions(m);
    for (u4 s = 0; r != nullptr && s < m->subroutine_count; s++) {
        if (!backward) {
            for (u4 j = 0; j < r[s].block_count; j++)
                changed |= visit_one(r[s].blocks[j]);
        } else {
            for (u4 j = r[s].block_count; j-- > 0;)
                changed |= visit_one(r[s].blocks[j]);
        }
    }
    return changed;
}

bool sweep(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
           dataflow_pass_descriptor* d, df_visit_fn visit, bool backward, skip_state& k)
{
    if (visit == nullptr)
        return false;
    switch (k.rule) {
    case skip_rule::pull:
        return sweep_order(m, backward, [&](u4 block) __attribute__((always_inline)) {
            return pull_visit(m, pc, sets, d, visit, block, k);
        });
    case skip_rule::push:
        return sweep_order(m, backward, [&](u4 block) __attribute__((always_inline)) {
            return push_visit(m, pc, sets, d, visit, block, k);
        });
    default:
        return sweep_order(m, backward, [&](u4 block) { return visit(m, pc, sets, block, d) != 0; });
    }
}

void iterate(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
             dataflow_pass_descriptor* d, df_visit_fn visit, bool backward)
{
    skip_state k;
    start_skipping(m, visit, k);
    while (sweep(m, pc, sets, d, visit, backward, k)) {
    }
}

// The exit set of the backward visitors as a vector (V form) or a word.
u8 exit_word(const dataflow_pass_context* pc) { return pc->exit_set[0] | static_cast<u8>(pc->exit_set[1]) << 32; }

bool ends_in_jsr(const bbattr* b) { return b->quad_count >= 1 && b->catbl[b->quad_count - 1]->opcode == OPC_JSR; }

int call_phase(df_phase_fn fn, method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
               u4 nblocks, dataflow_pass_descriptor* d)
{
    return fn != nullptr ? fn(m, pc, sets, nblocks, d) : 0;
}

} // namespace

const u8 ABIT_llshr[64] = {
#define A8(i) kAbit.v[i], kAbit.v[i + 1], kAbit.v[i + 2], kAbit.v[i + 3], kAbit.v[i + 4], kAbit.v[i + 5], \
              kAbit.v[i + 6], kAbit.v[i + 7]
    A8(0), A8(8), A8(16), A8(24), A8(32), A8(40), A8(48), A8(56)
#undef A8
};

// ---- storage ------------------------------------------------------------------

void* df_alloc_from_pool(method_compile_context* m, u4 bytes) { return jit_wmem_alloc(m->pool1, bytes); }

void df_reset_arena1(dataflow_pass_context* pc) { pc->arena1_free = pc->arena1_size; }

dataflow_block_sets* df_block_sets(method_compile_context* m, dataflow_block_sets* frame, u4 frame_count)
{
    u4 nblocks = m->bb_count;
    dataflow_block_sets* sets = frame;
    if (nblocks > frame_count) {
        sets = static_cast<dataflow_block_sets*>(jit_wmem_alloc(m->pool2, nblocks * sizeof(dataflow_block_sets)));
        if (sets == nullptr)
            return nullptr;
    }
    memset(sets, 0, nblocks * sizeof(dataflow_block_sets));
    return sets;
}

int Alloc_DataFlow(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
                   dataflow_pass_descriptor* d)
{
    if (d->n < DF_WORD_ITEMS + 1)
        return 1;
    u4 w = df_words(d->n);
    u8 total = u8{32} * w * nblocks;
    if (total > DF_VECTOR_LIMIT)
        return 0;
    auto* storage = static_cast<u8*>(df_alloc(m, pc, static_cast<u4>(total)));
    memset(storage, 0, static_cast<size_t>(total));
    for (u4 b = 0; b < nblocks; b++) {
        u8* base = storage + 4 * w * b;
        df_set_slot_ptr(sets[b].in, base);
        df_set_slot_ptr(sets[b].out, base + w);
        df_set_slot_ptr(sets[b].gen, base + 2 * w);
        df_set_slot_ptr(sets[b].kill, base + 3 * w);
    }
    return 1;
}

int Alloc_DataFlow_I(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
                     dataflow_pass_descriptor* d, s4 initial)
{
    u4 n = d->n > 0 ? static_cast<u4>(d->n) : 0;
    u4 bytes = (2 * n + 3u) & ~3u;
    // A value whose two bytes agree (-1 for "none", 0) fills a piece in one
    // memset, padding included, which no one reads.
    auto item = static_cast<int16_t>(initial);
    bool bytewise = (item & 0xFF) == ((item >> 8) & 0xFF);
    for (u4 b = 0; b < nblocks; b++) {
        // One piece per block holds its four vectors.
        auto* v = static_cast<u1*>(bytes != 0 ? df_alloc(m, pc, 4 * bytes) : nullptr);
        if (v != nullptr && bytewise)
            memset(v, item & 0xFF, 4 * bytes);
        u8* slots[4] = {&sets[b].in, &sets[b].out, &sets[b].gen, &sets[b].kill};
        for (u4 k = 0; k < 4; k++) {
            auto* items = v != nullptr ? reinterpret_cast<int16_t*>(v + k * bytes) : nullptr;
            if (!bytewise)
                for (u4 i = 0; i < n; i++)
                    items[i] = item;
            df_set_slot_ptr(*slots[k], items);
        }
    }
    return 1;
}

// ---- phase dispatch -----------------------------------------------------------

int Init_DataFlow(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
                  dataflow_pass_descriptor* d)
{
    return call_phase(d->n < DF_WORD_ITEMS + 1 ? d->init_B : d->init_V, m, pc, sets, nblocks, d);
}

int Iter_DataFlow(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
                  dataflow_pass_descriptor* d)
{
    return call_phase(d->n < DF_WORD_ITEMS + 1 ? d->iter_B : d->iter_V, m, pc, sets, nblocks, d);
}

int Final_DataFlow(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
                   dataflow_pass_descriptor* d)
{
    return call_phase(d->n < DF_WORD_ITEMS + 1 ? d->final_B : d->final_V, m, pc, sets, nblocks, d);
}

int Init_DataFlow_I(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
                    dataflow_pass_descriptor* d)
{
    return call_phase(d->init_B, m, pc, sets, nblocks, d);
}

int Iter_DataFlow_I(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
                    dataflow_pass_descriptor* d)
{
    return call_phase(d->iter_B, m, pc, sets, nblocks, d);
}

int Final_DataFlow_I(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
                     dataflow_pass_descriptor* d)
{
    return call_phase(d->final_B, m, pc, sets, nblocks, d);
}

// Set storage goes with the arena and the work pools.
void Free_DataFlow(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                   dataflow_pass_descriptor*)
{
}
void Free_DataFlow_I(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                     dataflow_pass_descriptor*)
{
}

int Dummy_Final_DataFlow_B(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                           dataflow_pass_descriptor*)
{
    return 0;
}
int Dummy_Final_DataFlow_V(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                           dataflow_pass_descriptor*)
{
    return 0;
}
int Dummy_Final_DataFlow_I(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                           dataflow_pass_descriptor*)
{
    return 0;
}

// ---- iterators ----------------------------------------------------------------

int DFS_Iter_DataFlow_B(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4,
                        dataflow_pass_descriptor* d)
{
    iterate(m, pc, sets, d, d->visit_B, false);
    return 0;
}

int DFS_Iter_DataFlow_V(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4,
                        dataflow_pass_descriptor* d)
{
    iterate(m, pc, sets, d, d->visit_V, false);
    return 0;
}

int DFS_Iter_DataFlow_I(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4,
                        dataflow_pass_descriptor* d)
{
    iterate(m, pc, sets, d, d->visit_B, false);
    return 0;
}

int RDFS_Iter_DataFlow_B(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4,
                         dataflow_pass_descriptor* d)
{
    iterate(m, pc, sets, d, d->visit_B, true);
    return 0;
}

int RDFS_Iter_DataFlow_V(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4,
                         dataflow_pass_descriptor* d)
{
    iterate(m, pc, sets, d, d->visit_V, true);
    return 0;
}

int RDFS_Iter_DataFlow_I(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4,
                         dataflow_pass_descriptor* d)
{
    skip_state k;
    start_skipping(m, d->visit_B, k);
    for (u4 i = d->repeat & 0xFFFF; i > 0; i--)
        sweep(m, pc, sets, d, d->visit_B, true, k);
    return 0;
}

// ---- visitors of the bit-word form -------------------------------------------------

int Fwd_Visit_DataFlow_B(method_compile_context* m, dataflow_pass_context*, dataflow_block_sets* sets, u4 block,
                         dataflow_pass_descriptor*)
{
    bbattr* b = m->bb_table[block];
    dataflow_block_sets& s = sets[block];
    u8 old = s.out;
    s.out = (s.in & ~s.kill) | s.gen;
    if (!unreachable(b)) {
        for (u4 i = 0; i < b->succ_count; i++) {
            dataflow_block_sets& t = sets[b->succ[i]];
            if (t.touched) {
                t.in &= s.out;
            } else {
                t.touched = 1;
                t.in = s.out;
            }
        }
    }
    return s.out != old;
}

int Bwd_Visit_DataFlow_B(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
                         u4 block, dataflow_pass_descriptor*)
{
    bbattr* b = m->bb_table[block];
    dataflow_block_sets& s = sets[block];
    u8 old = s.in;
    if (b->succ_count > 0) {
        u8 out = 0;
        for (u4 i = 0; i < b->succ_count; i++)
            out |= sets[b->succ[i]].in;
        s.out = out;
    }
    if (ends_in_jsr(b))
        s.out = exit_word(pc);
    s.in = (s.out & ~s.kill) | s.gen;
    return s.in != old;
}

int Dom_Visit_DataFlow_B(method_compile_context* m, dataflow_pass_context*, dataflow_block_sets* sets, u4 block,
                         dataflow_pass_descriptor*)
{
    bbattr* b = m->bb_table[block];
    dataflow_block_sets& s = sets[block];
    u8 old = s.in;
    if (b->succ_count > 0) {
        u8 out = ~u8{0};
        for (u4 i = 0; i < b->succ_count; i++)
            out &= sets[b->succ[i]].in;
        s.out = out;
    }
    s.in = (s.out & ~s.kill) | s.gen;
    return s.in != old;
}

// ---- visitors of the bit-vector form ------------------------------------------------

int Fwd_Visit_DataFlow_V(method_compile_context* m, dataflow_pass_context*, dataflow_block_sets* sets, u4 block,
                         dataflow_pass_descriptor* d)
{
    bbattr* b = m->bb_table[block];
    u4 w = df_words(d->n);
    dataflow_block_sets& s = sets[block];
    u8* in = df_vec(s.in);
    u8* out = df_vec(s.out);
    u8* gen = df_vec(s.gen);
    u8* kill = df_vec(s.kill);
    u8 changed = 0;
    for (u4 i = 0; i < w; i++) {
        u8 x = (in[i] & ~kill[i]) | gen[i];
        changed |= (x ^ out[i]) & item_mask(d->n, w, i);
        out[i] = x;
    }
    if (!unreachable(b)) {
        for (u4 k = 0; k < b->succ_count; k++) {
            dataflow_block_sets& t = sets[b->succ[k]];
            u8* tin = df_vec(t.in);
            if (t.touched) {
                for (u4 i = 0; i < w; i++)
                    tin[i] &= out[i];
            } else {
                t.touched = 1;
                memcpy(tin, out, 8 * w);
            }
        }
    }
    return changed != 0;
}

namespace {

int backward_visit_V(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 block,
                     dataflow_pass_descriptor* d, bool dominance)
{
    bbattr* b = m->bb_table[block];
    u4 w = df_words(d->n);
    dataflow_block_sets& s = sets[block];
    u8* in = df_vec(s.in);
    u8* out = df_vec(s.out);
    u8* gen = df_vec(s.gen);
    u8* kill = df_vec(s.kill);
    if (b->succ_count > 0) {
        for (u4 i = 0; i < w; i++)
            out[i] = dominance ? ~u8{0} : 0;
        for (u4 k = 0; k < b->succ_count; k++) {
            const u8* sin = df_vec(sets[b->succ[k]].in);
            for (u4 i = 0; i < w; i++)
                out[i] = dominance ? (out[i] & sin[i]) : (out[i] | sin[i]);
        }
    }
    if (!dominance && ends_in_jsr(b)) {
        const u8* exit = reinterpret_cast<const u8*>(pc->exit_set[0]);
        if (exit != nullptr)
            memcpy(out, exit, 8 * w);
    }
    u8 changed = 0;
    for (u4 i = 0; i < w; i++) {
        u8 x = (out[i] & ~kill[i]) | gen[i];
        changed |= (x ^ in[i]) & item_mask(d->n, w, i);
        in[i] = x;
    }
    return changed != 0;
}

} // namespace

int Bwd_Visit_DataFlow_V(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
                         u4 block, dataflow_pass_descriptor* d)
{
    return backward_visit_V(m, pc, sets, block, d, false);
}

int Dom_Visit_DataFlow_V(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
                         u4 block, dataflow_pass_descriptor* d)
{
    return backward_visit_V(m, pc, sets, block, d, true);
}

// Passes of the integer form bring their own visitors.
int Fwd_Visit_DataFlow_I(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                         dataflow_pass_descriptor*)
{
    return 0;
}
int Bwd_Visit_DataFlow_I(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                         dataflow_pass_descriptor*)
{
    return 0;
}

// ---- receiver seed ------------------------------------------------------------------
// Block 1 is entered from the method's entry and, in a method whose first
// block heads a loop, again along a back edge.  Marking its IN as written
// makes the back edge meet the entry facts (intersect, or unite for the
// passes that bring a union visitor) instead of overwriting them.

int Recv_Init_DataFlow_B(method_compile_context* m, dataflow_pass_context*, dataflow_block_sets* sets, u4 nblocks,
                         dataflow_pass_descriptor*)
{
    if (nblocks < 2 || m->bb_count < 2)
        return 0;
    dataflow_block_sets& s = sets[1];
    s.in |= ABIT_llshr[0];
    s.touched = 1;
    s.out = (s.in & ~s.kill) | s.gen;
    return 0;
}

int Recv_Init_DataFlow_V(method_compile_context* m, dataflow_pass_context*, dataflow_block_sets* sets, u4 nblocks,
                         dataflow_pass_descriptor* d)
{
    if (nblocks < 2 || m->bb_count < 2)
        return 0;
    u4 w = df_words(d->n);
    dataflow_block_sets& s = sets[1];
    u8* in = df_vec(s.in);
    u8* out = df_vec(s.out);
    const u8* gen = df_vec(s.gen);
    const u8* kill = df_vec(s.kill);
    in[0] |= ABIT_llshr[0];
    s.touched = 1;
    for (u4 i = 0; i < w; i++)
        out[i] = (in[i] & ~kill[i]) | gen[i];
    return 0;
}

int Recv_Init_DataFlow_I(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                         dataflow_pass_descriptor*)
{
    return 0;
}

// ---- set utilities --------------------------------------------------------------------

int SAME_BITVEC(const u8* a, const u8* b, s4 n)
{
    if (n <= 0)
        return 1;
    u4 w = df_words(n);
    for (u4 i = 0; i + 1 < w; i++)
        if (a[i] != b[i])
            return 0;
    u8 mask = first_items(n - 64 * static_cast<s4>(w - 1));
    return ((a[w - 1] ^ b[w - 1]) & mask) == 0;
}

s4 NSETS_BASE(u8 word, s4 n)
{
    s4 count = 0;
    for (s4 i = 0; i < n && i < 64; i++)
        if (word & ABIT_llshr[i])
            count++;
    return count;
}

s4 NSETS_BITVEC(const u8* v, s4 n)
{
    if (n <= 0)
        return 0;
    u4 w = df_words(n);
    s4 count = 0;
    for (u4 i = 0; i + 1 < w; i++)
        count += __builtin_popcountll(v[i]);
    return count + __builtin_popcountll(v[w - 1] & first_items(n - 64 * static_cast<s4>(w - 1)));
}

// Debug hooks: they walk the sets and print nothing.
void Dump_DataFlow(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                   dataflow_pass_descriptor*)
{
}
void Dump_DataFlow_I(method_compile_context*, dataflow_pass_context*, dataflow_block_sets*, u4,
                     dataflow_pass_descriptor*)
{
}
