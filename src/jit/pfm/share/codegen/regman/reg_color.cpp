// Colouring of local-variable slots: locals whose live ranges never overlap
// are merged into one slot, so that fewer locals compete for registers and
// the frame shrinks.  Runs in the quadruple pass driver after the loop
// optimizer, before the register candidates are chosen.
//
// Sketch: type masks and class sets (integer class, floating class) from
// every local operand; an interference graph per class, built backward over
// each block from its live-out set (a defined local interferes with every
// local live after the definition, a monitor-enter definition with every
// local of its class, a handler entry's live-in locals with each other);
// coalescing in eleven rounds of decreasing similarity until each class is
// down to its register count (7 integer, 8 floating), two-word values only as
// whole runs, parameters never; then the locals are renumbered in every
// quadruple and in the interpreter-transfer map.
//
// Locals sets: one bit per local, local i at bit 63 - (i mod 64) of word
// i / 64.  Tables come from the compile context's first work pool.
#include <string.h>

#include "codegen/regman/reg_manager.h"
#include "dataflow/dataflow.h"
#include "base/base.h"
#include "base/options.h"
#include "frontend/qgen.h"

namespace {

// Population counts without a popcnt instruction (the baseline IA-32 has none).
int popcount32(u4 x)
{
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0Fu;
    return (int)((x * 0x01010101u) >> 24);
}
int popcount64(u8 x) { return popcount32((u4)x) + popcount32((u4)(x >> 32)); }

// Position of the first member of a set word (bit 63 is the word's first local).
int first_in_word(u8 x)
{
    u4 hi = (u4)(x >> 32);
    return hi != 0 ? __builtin_clz(hi) : 32 + __builtin_clz((u4)x);
}

constexpr u2 TM_INT = 0x1, TM_WORD = 0x2, TM_LONG_1 = 0x20, TM_LONG_2 = 0x40, TM_FLOAT = 0x400,
             TM_DOUBLE_1 = 0x800, TM_DOUBLE_2 = 0x1000;
constexpr u2 TM_INT_CLASS = 0x63, TM_FP_CLASS = 0x1C00, TM_SECOND = 0x1040, TM_FIRST = 0x820;
constexpr u4 BB_SKIP = 0x2000;

// One member is tested or changed in the 32-bit half of its set word: bit
// 63 - (i mod 64) of word i / 64 is bit 31 - (i mod 32) of half (i / 32) ^ 1
// (the high half of a word comes second in memory).  A 32-bit shift costs a
// fraction of a 64-bit one on IA-32.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
typedef u4 __attribute__((may_alias)) set_half;
inline set_half& half_of(u8* w, int i) { return reinterpret_cast<set_half*>(w)[(i >> 5) ^ 1]; }
inline u4 half_of(const u8* w, int i) { return reinterpret_cast<const set_half*>(w)[(i >> 5) ^ 1]; }
inline u4 half_bit(int i) { return 0x80000000u >> (i & 31); }
inline bool has_member(const u8* w, int i) { return (half_of(w, i) & half_bit(i)) != 0; }

struct bitset {
    u8* w;
    int nw;
    bool has(int i) const { return has_member(w, i); }
    void set(int i) { half_of(w, i) |= half_bit(i); }
    void clear(int i) { half_of(w, i) &= ~half_bit(i); }
};

struct coloring {
    method_compile_context* m;
    int n;                 // locals
    int nw;                // 64-bit words per set
    int params;            // argument words: never merged
    u2* types;             // per-local type mask
    u8* int_set;           // class sets
    u8* fp_set;
    u8* int_adj;           // n rows of nw words (integer matrix)
    u8* fp_adj;            // (floating matrix)
    u8* color_map;         // n rows: the locals merged into each
    u8* bin_rep;           // representatives
    u8* bin_absorbed;      // absorbed locals
    u8* scratch;           // one set
    s4* degree;            // per local: its edges in the matrix being coalesced
    bool merged;
};

bitset row(const coloring& c, u8* base, int i) { return {base + (size_t)i * c.nw, c.nw}; }
bitset set_of(const coloring& c, u8* base) { return {base, c.nw}; }

// The first member of a set at or after local `from`, leaving out the
// members of `but` (null: none); n when there is none.
inline int next_member(const coloring& c, const u8* set, int from, const u8* but = nullptr)
{
    if (from >= c.n)
        return c.n;
    int i = from >> 6;
    u8 x = set[i] & (but ? ~but[i] : ~(u8)0) & (~(u8)0 >> (from & 63));
    while (x == 0) {
        if (++i >= c.nw)
            return c.n;
        x = set[i] & (but ? ~but[i] : ~(u8)0);
    }
    return (i << 6) + first_in_word(x);
}

// The bits of the last set word that name locals (the others stay clear).
u8 last_word_mask(const coloring& c)
{
    int used = c.n - ((c.nw - 1) << 6);
    return used >= 64 ? ~(u8)0 : ~(~(u8)0 >> used);
}

u8* alloc_sets(coloring& c, int count)
{
    u4 bytes = (u4)count * (u4)c.nw * 8;
    u8* p = static_cast<u8*>(jit_wmem_alloc(c.m->pool1, bytes ? bytes : 8));
    if (p)
        memset(p, 0, bytes ? bytes : 8);
    return p;
}

// ---------------------------------------------------------------------------
// Preliminary information
// ---------------------------------------------------------------------------
void note_local(coloring& c, u1 kind_byte, u2 number)
{
    if ((kind_byte & QK_KIND_MASK) != QK_VARIABLE || number >= c.n)
        return;
    u1 type = kind_byte >> QT_SHIFT;
    u2 first = 0, second = 0;
    switch (type) {
    case QT_INT: first = TM_INT; break;
    case QT_LONG: first = TM_LONG_1; second = TM_LONG_2; break;
    case QT_DOUBLE: first = TM_DOUBLE_1; second = TM_DOUBLE_2; break;
    case QT_FLOAT: first = TM_FLOAT; break;
    default: first = TM_WORD; break;
    }
    // Both words of a value are of its class.
    bitset cls = set_of(c, (first & TM_INT_CLASS) ? c.int_set : c.fp_set);
    c.types[number] |= first;
    cls.set(number);
    if (second && number + 1 < c.n) {
        c.types[number + 1] |= second;
        cls.set(number + 1);
    }
}

template <typename F>
void for_each_source(quadruple* q, F f)
{
    int layout = q->opcount & QC_SRC_MASK;
    if (layout == 1 || layout == 2)
        f(q->src1.kind, q->src1.number);
    if (layout == 2)
        f(q->src2.kind, q->src2.number);
    if (layout == 3)
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            f((u1)e->kind, e->number);
}

bool live_block(const bbattr* b) { return !(b->flags & BB_SKIP); }

void create_preliminary_info_for_coloring(coloring& c)
{
    method_compile_context* m = c.m;
    for (u4 b = 1; b + 1 < m->bb_count; b++) {
        bbattr* bb = m->bb_table[b];
        if (!live_block(bb))
            continue;
        for (u4 k = 0; k < bb->quad_count; k++) {
            quadruple* q = bb->catbl[k];
            if (q->opcount & QC_DELETED)
                continue;
            // Most operands are no variable: the test is made here, without a call.
            auto note = [&](u1 kind, u2 number) {
                if ((kind & QK_KIND_MASK) == QK_VARIABLE)
                    note_local(c, kind, number);
            };
            for_each_source(q, note);
            note(q->result.kind, q->result.number);
        }
    }
}

// ---------------------------------------------------------------------------
// Interference graph
// ---------------------------------------------------------------------------
int words_of(u1 kind_byte)
{
    u1 t = kind_byte >> QT_SHIFT;
    return (t == QT_LONG || t == QT_DOUBLE) ? 2 : 1;
}

// A defined local against every local of the set (null: every local).  A
// pair of integer-class locals goes to the integer matrix, another pair of
// floating-class locals to the floating one; the rows are symmetric.
void add_interference_with(coloring& c, int d, const u8* with)
{
    bool d_int = (c.types[d] & TM_INT_CLASS) != 0, d_fp = (c.types[d] & TM_FP_CLASS) != 0;
    if (!d_int && !d_fp)
        return;
    const u8 self_bit = (u8)1 << (63 - (d & 63));
    // d's member bit sits in the same half word of every row.
    const u4 d_bit = half_bit(d);
    const int d_half = (d >> 5) ^ 1, row_halves = 2 * c.nw;
    for (int i = 0; i < c.nw; i++) {
        u8 x = with ? with[i] : ~(u8)0;
        if (i == d >> 6)
            x &= ~self_bit;
        u8 ints = d_int ? x & c.int_set[i] : 0;
        u8 fps = d_fp ? x & c.fp_set[i] & ~(d_int ? c.int_set[i] : 0) : 0;
        for (int pass = 0; pass < 2; pass++) {
            u8 part = pass == 0 ? ints : fps;
            if (part == 0)
                continue;
            u8* adj = pass == 0 ? c.int_adj : c.fp_adj;
            row(c, adj, d).w[i] |= part;
            // Each neighbour's row names d; the low half's bit b is local
            // 63 - b of the word, the high half's bit b local 31 - b.
            set_half* column = reinterpret_cast<set_half*>(adj) + d_half;
            for (u4 lo = (u4)part; lo != 0; lo &= lo - 1)
                column[((i << 6) + 63 - __builtin_ctz(lo)) * row_halves] |= d_bit;
            for (u4 hi = (u4)(part >> 32); hi != 0; hi &= hi - 1)
                column[((i << 6) + 31 - __builtin_ctz(hi)) * row_halves] |= d_bit;
        }
    }
}

void _add_interference_at(coloring& c, int d, const bitset& live) { add_interference_with(c, d, live.w); }
void _add_interference_all(coloring& c, int d) { add_interference_with(c, d, nullptr); }

// Copy a block's set of locals (the block form: one 64-bit value in place,
// low word first, or a pointer to such values when there are more than 61
// locals) into a set.  Both forms name local i by the same bit as a set.
void load_block_set(coloring& c, const u4* set, bitset out)
{
    memset(out.w, 0, (size_t)out.nw * 8);
    if (set == nullptr)
        return;
    const u4* words = c.n + 3 <= 64 ? set : reinterpret_cast<const u4*>((uintptr_t)set[0]);
    if (words == nullptr)
        return;
    for (int i = 0; i < out.nw; i++)
        out.w[i] = (u8)words[2 * i] | (u8)words[2 * i + 1] << 32;
    out.w[out.nw - 1] &= last_word_mask(c);
}

int create_interference_graph(coloring& c)
{
    method_compile_context* m = c.m;
    bool any_int = false, any_fp = false;
    for (int i = 0; i < c.nw; i++) {
        any_int |= c.int_set[i] != 0;
        any_fp |= c.fp_set[i] != 0;
    }
    if (any_int && (c.int_adj = alloc_sets(c, c.n)) == nullptr)
        return 1;
    if (any_fp && (c.fp_adj = alloc_sets(c, c.n)) == nullptr)
        return 1;
    u8* live_w = alloc_sets(c, 1);
    u8* entry_w = alloc_sets(c, 1);
    u8* handler_w = alloc_sets(c, 1);
    if (live_w == nullptr || entry_w == nullptr || handler_w == nullptr)
        return 1;
    bitset live = {live_w, c.nw}, entry = {entry_w, c.nw}, handler = {handler_w, c.nw};
    // Locals live into any handler: live at every quadruple of a block
    // covered by a handler.
    for (u4 b = 1; b + 1 < m->bb_count; b++)
        if (m->bb_table[b]->flags & BB_HANDLER) {
            load_block_set(c, bb_live_in(m->bb_table[b]), entry);
            for (int i = 0; i < c.nw; i++)
                handler.w[i] |= entry.w[i];
        }
    for (u4 b = 1; b + 1 < m->bb_count; b++) {
        bbattr* bb = m->bb_table[b];
        if (!live_block(bb))
            continue;
        if ((bb->flags & BB_HANDLER) || (bb->flags2 & BB2_INTERFERE_AT_ENTRY)) {
            load_block_set(c, bb_live_in(bb), entry);
            for (int v = next_member(c, entry.w, 0); v < c.n; v = next_member(c, entry.w, v + 1))
                _add_interference_at(c, v, entry);
        }
        load_block_set(c, bb_live_out(bb), live);
        bool covered = (bb->flags & BB_HANDLER_COVERED) != 0;
        for (u4 k = bb->quad_count; k-- > 0;) {
            quadruple* q = bb->catbl[k];
            if (q->opcount & QC_DELETED)
                continue;
            if (covered)
                for (int i = 0; i < c.nw; i++)
                    live.w[i] |= handler.w[i];
            if (q->opcode == OPC_OTHER && (q->subcode & QS_KIND_MASK) == OTHER_RET) {
                for (int i = 0; i < c.nw; i++)
                    live.w[i] = ~(u8)0;
                live.w[c.nw - 1] &= last_word_mask(c);
            }
            const quad_operand& r = q->result;
            if ((r.kind & QK_KIND_MASK) == QK_VARIABLE && r.number < c.n) {
                int words = words_of(r.kind);
                for (int k2 = 0; k2 < words; k2++) {
                    int d = r.number + k2;
                    if (d >= c.n)
                        break;
                    if (q->opcode == OPC_SYNCENTER)
                        _add_interference_all(c, d);
                    else
                        _add_interference_at(c, d, live);
                }
                for (int k2 = 0; k2 < words && r.number + k2 < c.n; k2++)
                    live.clear(r.number + k2);
            }
            for_each_source(q, [&](u1 kind, u2 number) {
                if ((kind & QK_KIND_MASK) != QK_VARIABLE)
                    return;
                for (int k2 = 0; k2 < words_of(kind) && number + k2 < c.n; k2++)
                    live.set(number + k2);
            });
        }
    }
    return 0;
}

int allocate_bin_info(coloring& c)
{
    c.color_map = alloc_sets(c, c.n);
    c.bin_rep = alloc_sets(c, 1);
    c.bin_absorbed = alloc_sets(c, 1);
    c.scratch = alloc_sets(c, 1);
    c.degree = static_cast<s4*>(jit_wmem_alloc(c.m->pool1, (u4)c.n * 4));
    return (c.color_map && c.bin_rep && c.bin_absorbed && c.scratch && c.degree) ? 0 : 1;
}

// ---------------------------------------------------------------------------
// Coalescing
// ---------------------------------------------------------------------------
int row_degree(const coloring& c, u8* adj, int v)
{
    int k = 0;
    for (int i = 0; i < c.nw; i++)
        k += popcount64(row(c, adj, v).w[i]);
    return k;
}

// The neighbours two locals share, over the smaller neighbour count (1 when
// either has none).  The counts come from c.degree.
double _coloring_similarity(const coloring& c, u8* adj, int v, int w)
{
    int na = c.degree[v], nb = c.degree[w];
    int mn = na < nb ? na : nb;
    if (mn == 0)
        return 1.0;
    bitset a = row(c, adj, v), b = row(c, adj, w);
    int common = 0;
    for (int i = 0; i < c.nw; i++) {
        u8 shared = a.w[i] & b.w[i];
        if (shared != 0)   // rows are sparse: most words share no neighbour
            common += popcount64(shared);
    }
    return (double)common / mn;
}

bool interferes(const coloring& c, u8* adj, int a, int b) { return row(c, adj, a).has(b) || row(c, adj, b).has(a); }

// Merges w (and the words of its run) into v.  v takes over w's edges in
// both directions: each neighbour's row names v where it named w.  Edges left
// pointing at an absorbed local would hide an interference between two
// representatives (a local merged into one that clashes with a local merged
// into the other) and let the two share a slot.
void _coalesce_locals(coloring& c, u8* set, u8* adj, int v, int w, int len, int* n_left)
{
    for (int k = 0; k < len; k++) {
        bitset av = row(c, adj, v + k), aw = row(c, adj, w + k);
        // The rows are symmetric (every edge is added in both directions, and
        // each merge below keeps it so): the rows that name w are those of
        // w's neighbours, kept in scratch while w's row is emptied.
        for (int i = 0; i < c.nw; i++) {
            c.scratch[i] = aw.w[i];
            av.w[i] |= aw.w[i];
            aw.w[i] = 0;
        }
        av.clear(v + k);
        av.clear(w + k);
        c.degree[v + k] = row_degree(c, adj, v + k);
        c.degree[w + k] = 0;
        for (int x = next_member(c, c.scratch, 0); x < c.n; x = next_member(c, c.scratch, x + 1)) {
            bitset ax = row(c, adj, x);
            if (!ax.has(w + k))
                continue;
            ax.clear(w + k);
            if (ax.has(v + k))
                c.degree[x]--;   // the edge to w folds into the one to v
            else if (x != v + k)
                ax.set(v + k);
        }
        set_of(c, set).clear(w + k);
        row(c, c.color_map, v + k).set(w + k);
        bitset wm = row(c, c.color_map, w + k);
        for (int i = 0; i < c.nw; i++) {   // w's own members follow it
            row(c, c.color_map, v + k).w[i] |= wm.w[i];
            wm.w[i] = 0;
        }
        set_of(c, c.bin_rep).set(v + k);
        set_of(c, c.bin_absorbed).set(w + k);
    }
    *n_left -= len;
}

// Length of the two-word run that starts at first word w: its two words and
// the words that are both first and second words after it.
int run_length(const coloring& c, int w)
{
    int len = 2;
    while (w + len < c.n && (c.types[w + len - 1] & TM_FIRST) && (c.types[w + len - 1] & TM_SECOND) &&
           (c.types[w + len] & TM_SECOND))
        len++;
    return len;
}

bool in_set(const coloring&, const u8* set, int i) { return has_member(set, i); }

}  // namespace

int count_set_bits(const u8* set, int nlocals)
{
    int k = 0;
    for (int i = 0; i < nlocals; i++)
        k += (set[i >> 6] >> (63 - (i & 63))) & 1;
    return k;
}

namespace {

void coloring_quadruple(coloring& c, u8* set, u8* adj, int regs)
{
    int n_left = 0;
    for (int i = c.params; i < c.n; i++)
        n_left += in_set(c, set, i);
    int start = n_left;
    if (n_left <= regs)
        return;
    for (int i = 0; i < c.n; i++)
        c.degree[i] = row_degree(c, adj, i);
    // The walks visit the members of the set as they are at each step: a
    // merge only takes locals after the current w out of it, never v.  A w
    // in v's row interferes with v, which ends its turn with no effect: the
    // walk of w leaves v's row (as it is at each step) out.  Once the class
    // is down to its register count nothing more is merged.
    //
    // A round that merges nothing leaves every set, row and degree as it
    // found it, so the next round walks the same pairs to the same tests.
    // Each pair it turned away on its similarity can merge at no threshold
    // above the similarity that failed (for a run: the one word's that
    // failed); a pair turned away otherwise never merges.  The rounds whose
    // threshold lies above the largest such similarity merge nothing either
    // and are skipped (the threshold still steps by 0.1, so the rounds that
    // run see the same values).
    bool unchanged = false;   // the last round that ran merged nothing
    double reachable = -1;    // its largest failed similarity (-1: none failed)
    for (double t = 1.0; t > 0 && n_left > regs; t -= 0.1) {
        if (unchanged && t > reachable)
            continue;
        const int before = n_left;
        reachable = -1;
        auto similar = [&](int a, int b) {
            double s = _coloring_similarity(c, adj, a, b);
            if (s >= t)
                return true;
            if (s > reachable)
                reachable = s;
            return false;
        };
        for (int v = next_member(c, set, c.params); v < c.n && n_left > regs; v = next_member(c, set, v + 1)) {
            if ((c.types[v] & TM_SECOND) && !(c.types[v] & TM_FIRST))
                continue;
            bool v_two = (c.types[v] & TM_FIRST) != 0;
            const u8* v_row = row(c, adj, v).w;
            for (int w = next_member(c, set, v + 1, v_row); w < c.n && n_left > regs;
                 w = next_member(c, set, w + 1, v_row)) {
                bool w_first = (c.types[w] & TM_FIRST) != 0;
                if ((c.types[w] & TM_SECOND) && !w_first)
                    continue;
                if (!w_first) {
                    if (v_two || interferes(c, adj, v, w) || !similar(v, w))
                        continue;
                    _coalesce_locals(c, set, adj, v, w, 1, &n_left);
                    continue;
                }
                if (!v_two)
                    continue;
                // A run moves as a whole chain of overlapping two-word
                // values: a long or double names its second word only as
                // first word + 1, so a run that starts on a second word or
                // stops on a first word would part a value's two words.
                if (c.types[w] & TM_SECOND)
                    continue;
                int len = run_length(c, w);
                if (len > w - v)
                    len = w - v;
                if (len < 2 || (c.types[w + len - 1] & TM_FIRST))
                    continue;
                bool ok = true;
                for (int k = 0; k < len && ok; k++) {
                    int a = v + k, b = w + k;
                    if (a >= c.n || b >= c.n || !in_set(c, set, a) || !in_set(c, set, b) ||
                        ((c.types[a] ^ c.types[b]) & (TM_FIRST | TM_SECOND)) || interferes(c, adj, a, b) ||
                        !similar(a, b))
                        ok = false;
                }
                if (ok)
                    _coalesce_locals(c, set, adj, v, w, len, &n_left);
            }
        }
        unchanged = n_left == before;
    }
    if (n_left < start)
        c.merged = true;
}

// The new number of every local: parameters keep theirs; every local still
// in a class set, with the locals merged into it, takes the next number.
s4* make_map(coloring& c, int* new_count)
{
    s4* map = static_cast<s4*>(jit_wmem_alloc(c.m->pool1, (u4)c.n * 4));
    if (map == nullptr)
        return nullptr;
    for (int i = 0; i < c.n; i++)
        map[i] = i < c.params ? i : -1;
    int counter = c.params;
    for (int i = c.params; i < c.n; i++) {
        if (!in_set(c, c.int_set, i) && !in_set(c, c.fp_set, i))
            continue;
        map[i] = counter;
        if (in_set(c, c.bin_rep, i))
            for (int w = 0; w < c.n; w++)
                if (row(c, c.color_map, i).has(w))
                    map[w] = counter;
        counter++;
    }
    *new_count = counter;
    return map;
}

void rewrite_operand(u1 kind, u2* number, const s4* map, int n)
{
    if ((kind & QK_KIND_MASK) == QK_VARIABLE && *number < n && map[*number] >= 0)
        *number = (u2)map[*number];
}

void shrink_quadruple_with_coloring(coloring& c, const s4* map, int new_count)
{
    method_compile_context* m = c.m;
    for (u4 b = 0; b < m->bb_count; b++) {
        bbattr* bb = m->bb_table[b];
        // A dead block may still list quadruples that a merge moved into a
        // live one: rewriting them twice would renumber them again.
        if (!live_block(bb))
            continue;
        for (u4 k = 0; k < bb->quad_count; k++) {
            quadruple* q = bb->catbl[k];
            rewrite_operand(q->result.kind, &q->result.number, map, c.n);
            int layout = q->opcount & QC_SRC_MASK;
            if (layout == 1 || layout == 2)
                rewrite_operand(q->src1.kind, &q->src1.number, map, c.n);
            if (layout == 2)
                rewrite_operand(q->src2.kind, &q->src2.number, map, c.n);
            if (layout == 3)
                for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
                    rewrite_operand((u1)e->kind, &e->number, map, c.n);
        }
    }
    m->local_count = (u2)new_count;
    s4* tmap = mcc_transfer_map(m);
    for (u4 i = 0; tmap && i < mcc_transfer_map_count(m); i++)
        if (tmap[i] >= 0 && tmap[i] < c.n)
            tmap[i] = map[tmap[i]];
}

// The interpreter-transfer bookkeeping: which old locals share a slot with
// which representative, and which transfer locals are live at the transfer.
int set_tpentry_coloring_info(coloring& c)
{
    method_compile_context* m = c.m;
    if (m->transfer_point == 0)
        return 0;
    u2* alias = static_cast<u2*>(jit_wmem_alloc(m->pool1, (u4)c.n * 2));
    if (alias == nullptr)
        return 1;
    for (int i = 0; i < c.n; i++) {
        alias[i] = (u2)i;
        if (in_set(c, c.bin_rep, i))
            for (int w = 0; w < c.n; w++)
                if (row(c, c.color_map, i).has(w))
                    alias[w] = (u2)i;
    }
    mcc_set_alias_table(m, alias);
    u4 count = mcc_transfer_map_count(m);
    u8* live = static_cast<u8*>(jit_wmem_alloc(m->pool1, ((count + 63) / 64) * 8 + 8));
    if (live == nullptr)
        return 1;
    memset(live, 0, ((count + 63) / 64) * 8 + 8);
    // Live at the transfer: live into the transfer entry block.  That block
    // ends in the jump to the block where the transfer resumes, but the
    // passes may put code before the jump (field privatization loads its
    // caches there, reading the object's local), and the resume block may be
    // one the loop optimizer made: its own live-in set can miss locals the
    // entry block reads.  Without a set for the entry block, the resume
    // block's stands in.  Merged locals share a frame slot, so a dead one
    // must not be carried over a live one.
    u4 x = m->frontend_words[TR_ENTRY];
    const u4* live_in = x > 0 && x < m->bb_count ? bb_live_in(m->bb_table[x]) : nullptr;
    s4 tb = mcc_transfer_block(m) != 0 ? mcc_transfer_block(m) : (s4)m->frontend_words[TR_RESUME];
    if (live_in == nullptr && tb > 0 && (u4)tb < m->bb_count)
        live_in = bb_live_in(m->bb_table[tb]);
    s4* tmap = mcc_transfer_map(m);
    for (u4 i = 0; tmap && i < count; i++)
        if (tmap[i] >= 0 && (live_in == nullptr || local_set_has(live_in, c.n, tmap[i])))
            live[i >> 6] |= (u8)1 << (63 - (i & 63));
    mcc_set_transfer_live(m, reinterpret_cast<u4*>(live));
    return 0;
}

}  // namespace

int coloring_driver(method_compile_context* m, dataflow_pass_context* pc)
{
    mcc_set_live_info(m, nullptr);
    if (!coloring_runs_liveness(m))
        return 0;
    remove_nop(m);
    pc->flags |= DFP_LAST_USE_TABLE;
    m->state_flags &= ~MCC_LIVENESS_UNAVAILABLE;
    if (dataflow_Q_livevar(m, pc) == 1)
        return 1;
    // Without live sets nothing can be merged safely: the method is left as it is.
    if (m->state_flags & MCC_LIVENESS_UNAVAILABLE)
        return 0;

    coloring c = {};
    c.m = m;
    c.n = m->local_count;
    c.nw = (c.n + 63) / 64;
    c.params = m->mb ? m->mb->args_size : 0;
    c.types = static_cast<u2*>(jit_wmem_alloc(m->pool1, (u4)c.n * 2));
    c.int_set = alloc_sets(c, 1);
    c.fp_set = alloc_sets(c, 1);
    if (c.types == nullptr || c.int_set == nullptr || c.fp_set == nullptr)
        return 1;
    memset(c.types, 0, (size_t)c.n * 2);
    create_preliminary_info_for_coloring(c);
    if (create_interference_graph(c) || allocate_bin_info(c))
        return 1;
    if (c.int_adj)
        coloring_quadruple(c, c.int_set, c.int_adj, 7);
    if (c.fp_adj)
        coloring_quadruple(c, c.fp_set, c.fp_adj, 8);
    if (!c.merged) {
        u4 count = mcc_transfer_map_count(m);
        u8* all = static_cast<u8*>(jit_wmem_alloc(m->pool1, ((count + 63) / 64) * 8 + 8));
        if (all == nullptr)
            return 1;
        memset(all, 0xFF, ((count + 63) / 64) * 8 + 8);
        mcc_set_transfer_live(m, reinterpret_cast<u4*>(all));
        return 0;
    }
    if (set_tpentry_coloring_info(c))
        return 1;
    int new_count = 0;
    s4* map = make_map(c, &new_count);
    if (map == nullptr)
        return 1;
    shrink_quadruple_with_coloring(c, map, new_count);
    return 0;
}

// Whether interpreter local i is live at the transfer and where its slot is
// now: stores the frame offset in the locals map and answers 1, else 0.
// The transfer map already leads through the colouring to the slot of the
// local's representative.  Liveness is the local's own: a representative's
// bit says nothing of the locals merged into it (they share its slot because
// they are dead where it is live), and the alias table is numbered by the
// compiled locals before the colouring, not by the interpreter's locals.
int set_rmmi_locals_map_with_coloring(codegen_context* cg, method_compile_context* m, void*, s4* locals_map, void*,
                                      int local)
{
    s4* tmap = mcc_transfer_map(m);
    const u8* live = reinterpret_cast<const u8*>(mcc_transfer_live(m));
    if (tmap == nullptr || local < 0 || (u4)local >= mcc_transfer_map_count(m))
        return 0;
    if (live != nullptr && !((live[local >> 6] >> (63 - (local & 63))) & 1))
        return 0;
    s4 slot = tmap[local];
    if (slot < 0)
        return 0;
    locals_map[local] = C_Style_local(cg, slot, 0);
    return 1;
}

// Debugging aid: a set as "0"/"1" text, a blank after every `group` bits.
const char* Conv_bit(const u8* set, int nbits, int group)
{
    static char text[1024];
    int k = 0;
    for (int i = 0; i < nbits && k < (int)sizeof text - 2; i++) {
        text[k++] = ((set[i >> 6] >> (63 - (i & 63))) & 1) ? '1' : '0';
        if (group > 0 && (i + 1) % group == 0 && k < (int)sizeof text - 2)
            text[k++] = ' ';
    }
    text[k] = 0;
    return text;
}
