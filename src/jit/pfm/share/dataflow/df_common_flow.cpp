// Commoning: what each quadruple does to the candidates, the per-block local
// sets, and the placement of the computations by lazy code motion over the
// pass's own flow graph.
//
// One function decides every quadruple's effect (`cm_quad_effect`), once per
// run: the local sets are made from the effects, and the rewrite walk
// (df_common_rewrite.cpp) replays the same effects, so the walk never
// believes a value available that the analysis saw killed.
//
// Placement: anticipability (backward), availability (forward), earliest,
// later (forward), isolation (backward), the insertion sets, and the
// availability of the temporaries after insertion (forward), each solved by
// worklist sweeps over the visiting order.  Only candidates whose every
// occurrence cannot raise and whose template computes the value take part;
// an insertion is kept only where the value is anticipated at the block's
// end or not killed in it.  Every other candidate is commoned inside a block.
// Speculation: at a block ending in a forward conditional branch, a value
// that its fall-through path computes counts as anticipated when computing
// it can neither raise nor dereference anything (arithmetic, conversions,
// address arithmetic, statics of initialized classes); loads of elements,
// instance fields and method tables stay out, since the branch may be what
// makes them safe.  Isolation keeps a speculated value from being computed
// where it serves one occurrence only.  A compile for an interpreter
// transfer does not speculate (a speculated temporary was seen stale in the
// frame handed over: TfTreeKeep's element loop, versioned, lost one count).
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/df_commoning.h"
#include "dataflow/df_fixpoint.h"
#include "dataflow/df_operand.h"
#include "frontend/qgen.h"

int (*cm_call_writes)(method_compile_context* m, int flags, methodblock* callee, int mask, int caller_summary);

namespace {

constexpr u8 ALL = ~0ull;

u1 kind_of(const quad_operand& o) { return o.kind & QK_KIND_MASK; }
bool is_local(const quad_operand& o) { return kind_of(o) == QK_VARIABLE; }

u8 memory_values(const commoning_table* t)
{
    return cm_category_set(t, CMC_ARRAY) | cm_category_set(t, CMC_FIELD) | cm_category_set(t, CMC_STATIC);
}

bool may_alias_element(const commoning_key& a, const commoning_key& b)
{
    if (a.type != b.type)
        return false;
    u2 x = a.subkey, y = b.subkey;
    if (x == y || x == CME_OTHER || y == CME_OTHER)
        return true;
    return (x == CME_BYTE && y == CME_BOOLEAN) || (x == CME_BOOLEAN && y == CME_BYTE);
}

// Other array candidates a store with this key may overwrite.
u8 array_store_kills(const commoning_table* t, const commoning_key& k)
{
    u8 set = 0;
    for (s4 i = 0; i < t->count; i++) {
        const commoning_key& c = t->cands[i].key;
        if (c.category != CMC_ARRAY || c.opcode == OPC_PALOAD || !may_alias_element(c, k))
            continue;
        if ((k.flags & CMK_B_NOT_LOCAL) && (c.flags & CMK_B_NOT_LOCAL) && c.operand_b != k.operand_b)
            continue;      // two different constant indexes
        set |= ABIT_llshr[i];
    }
    return set;
}

u8 field_kills(const commoning_table* t, u1 category, s4 field)
{
    u8 set = 0;
    for (s4 i = 0; i < t->count; i++)
        if (t->cands[i].key.category == category && t->cands[i].key.operand_b == field)
            set |= ABIT_llshr[i];
    return set;
}

bool field_access(u1 op) { return op >= OPC_IGETFIELD && op <= OPC_APUTSTATIC; }

// The value a store writes is the value a later load reads: not for the
// narrow kinds (the load widens what the store cut) nor for x87 values (the
// store rounds), and only from a local or a small constant.
bool store_forwards(const commoning_key& k, const quad_operand& value)
{
    if (k.type != QT_INT && k.type != QT_LONG && k.type != QT_REF)
        return false;
    u2 code = k.subkey & 0xF;
    if (k.category == CMC_ARRAY ? code != CME_INT && k.type == QT_INT
                                : code != CME_INT && code != CME_LONG && code != CME_OBJECT && code != CME_ARRAY)
        return false;
    u1 kind = kind_of(value);
    return kind == QK_VARIABLE || kind == QK_IMMEDIATE || kind == QK_NEG_IMMEDIATE;
}

// ---- set words -------------------------------------------------------------------
//
// The global problems are solved on the whole 64-bit sets or, with at most
// 31 candidates, on their high halves only: a 64-bit and, or or compare
// takes two or more instructions on IA-32.  That is exact.  Every equation
// works bit by bit, and every set that enters them is the same on all the
// bits past the candidates (the local sets and the constants are each ALL
// or a set of candidates; a debug range that splits those bits keeps the
// whole sets).  So bits count..63 all hold one value, which bit 0 of the
// high half carries (candidate 31's place, unused), and the low half is that
// bit repeated: `widen` rebuilds the whole set, bit for bit what the 64-bit
// solve makes.

typedef u4 __attribute__((may_alias)) set_half;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);    // the high half comes second

struct whole_sets {
    using word = u8;
    static word get(const commoning_block_sets& v, u4 slot) { return v.s[slot]; }
    static void put(commoning_block_sets& v, u4 slot, word x) { v.s[slot] = x; }
    static word narrow(u8 x) { return x; }
    static u8 widen(word x) { return x; }
};
struct half_sets {
    using word = u4;
    static word get(const commoning_block_sets& v, u4 slot) { return reinterpret_cast<const set_half*>(&v.s[slot])[1]; }
    static void put(commoning_block_sets& v, u4 slot, word x) { reinterpret_cast<set_half*>(&v.s[slot])[1] = x; }
    static word narrow(u8 x) { return static_cast<u4>(x >> 32); }
    static u8 widen(word x) { return static_cast<u8>(x) << 32 | (x & 1 ? 0xFFFFFFFFull : 0); }
};

// The bits past the candidates of `x` all alike?
bool uniform_past_candidates(const commoning_table* t, u8 x)
{
    u8 past = ~cm_candidate_bits(t);
    return (x & past) == 0 || (x & past) == past;
}

// What the visits read besides the block records.
template <typename W> struct flow {
    commoning_table* t;
    typename W::word rare_kept;     // may leave a rare successor out: cannot raise
    typename W::word speculate;     // the table's speculate
};

// Sweeps the visiting order (backward: reversed) until no block waits;
// `visit` recomputes one block and says whether its result changed, which
// wakes its successors (forward) or predecessors (backward).
template <typename W, bool (*visit)(const flow<W>&, u4)> void solve(const flow<W>& g, bool forward)
{
    commoning_table* t = g.t;
    fixpoint_order order{t->order, 0, t->order_count, !forward};
    fixpoint_worklist work;
    fixpoint_start(&work, static_cast<u1*>(cm_alloc(t, t->nblocks + 1)), t->nblocks + 1, order);
    fixpoint_solve(&work, order, [&](u4 b) {
        if (!visit(g, b))
            return;
        const commoning_flow_node& f = t->nodes[b];
        if (forward) {
            for (u4 s = 0; s < f.succ_count; s++)
                fixpoint_wake(&work, bb_succ_block(f.succs[s]));
        } else {
            for (u4 p = 0; p < f.pred_count; p++)
                fixpoint_wake(&work, f.preds[p]);
        }
    });
}

commoning_block_sets& V(commoning_table* t, u4 b) { return t->values[b]; }
u4 succ_of(const commoning_flow_node& f, u4 s) { return bb_succ_block(f.succs[s]); }

// The intersection of `term` over b's predecessors, or over its first
// `count` successors; ALL over none.
template <typename W, typename F>
typename W::word meet_preds(commoning_table* t, const commoning_flow_node& f, F term)
{
    typename W::word x = ~typename W::word(0);
    for (u4 p = 0; p < f.pred_count; p++)
        x &= term(V(t, f.preds[p]));
    return x;
}
template <typename W, typename F>
typename W::word meet_succs(commoning_table* t, const commoning_flow_node& f, u4 count, F term)
{
    typename W::word x = ~typename W::word(0);
    for (u4 s = 0; s < count; s++)
        x &= term(V(t, succ_of(f, s)));
    return x;
}

// Stores a set; true when it changed.
template <typename W> bool update(commoning_block_sets& v, u4 slot, typename W::word value)
{
    bool changed = value != W::get(v, slot);
    W::put(v, slot, value);
    return changed;
}

template <typename W> [[gnu::always_inline]] inline bool visit_ant(const flow<W>& g, u4 b)
{
    commoning_table* t = g.t;
    const commoning_flow_node& f = t->nodes[b];
    commoning_block_sets& v = V(t, b);
    auto get = [](const commoning_block_sets& w, u4 slot) { return W::get(w, slot); };
    typename W::word x = get(v, CS_ANTOUT);
    if (f.succ_count > 0) {
        auto antin = [&](const commoning_block_sets& w) { return get(w, CS_ANTIN); };
        x = meet_succs<W>(t, f, f.succ_count, antin);
        // The rare successor may be left out for values that cannot raise.
        if ((f.flags & CMF_RARE_LAST) && f.succ_count > 1)
            x |= meet_succs<W>(t, f, f.succ_count - 1, antin) & g.rare_kept;
        // Ahead of a forward branch, a value the fall-through path computes
        // may be computed on both paths when computing it cannot fail.
        if (f.flags & CMF_SPECULATE)
            x |= get(V(t, succ_of(f, 0)), CS_ANTIN) & g.speculate;
    }
    x |= get(v, CS_COMP);
    W::put(v, CS_ANTOUT, x);
    return update<W>(v, CS_ANTIN, (x & ~get(v, CS_KILL)) | get(v, CS_ANTLOC));
}

template <typename W> [[gnu::always_inline]] inline bool visit_av(const flow<W>& g, u4 b)
{
    commoning_table* t = g.t;
    const commoning_flow_node& f = t->nodes[b];
    commoning_block_sets& v = V(t, b);
    if (f.pred_count > 0)
        W::put(v, CS_AVIN, meet_preds<W>(t, f, [](const commoning_block_sets& w) {
                   return W::get(w, CS_COMP) | W::get(w, CS_AVOUT);
               }));
    return update<W>(v, CS_AVOUT, (W::get(v, CS_ANTLOC) | W::get(v, CS_AVIN)) & ~W::get(v, CS_KILL));
}

template <typename W> [[gnu::always_inline]] inline bool visit_later(const flow<W>& g, u4 b)
{
    commoning_table* t = g.t;
    const commoning_flow_node& f = t->nodes[b];
    commoning_block_sets& v = V(t, b);
    typename W::word in = W::get(v, CS_EARLIEST);
    if (f.pred_count > 0)
        in |= meet_preds<W>(t, f, [](const commoning_block_sets& w) {
            return W::get(w, CS_LATEROUT) & ~W::get(w, CS_COMP);
        });
    else
        in |= W::get(v, CS_LATERIN);
    W::put(v, CS_LATERIN, in);
    return update<W>(v, CS_LATEROUT, (in & ~W::get(v, CS_ANTLOC)) | W::get(v, CS_ANTOUT_KILL));
}

template <typename W> [[gnu::always_inline]] inline bool visit_isol(const flow<W>& g, u4 b)
{
    commoning_table* t = g.t;
    const commoning_flow_node& f = t->nodes[b];
    commoning_block_sets& v = V(t, b);
    if (f.succ_count > 0)
        W::put(v, CS_ISOLOUT, meet_succs<W>(t, f, f.succ_count, [](const commoning_block_sets& w) {
                   return W::get(w, CS_EARLIEST) | (~W::get(w, CS_ANTLOC) & W::get(w, CS_ISOLIN));
               }));
    return update<W>(v, CS_ISOLIN, W::get(v, CS_ANTOUT_KILL) | W::get(v, CS_ISOLOUT));
}

template <typename W> [[gnu::always_inline]] inline bool visit_tav(const flow<W>& g, u4 b)
{
    commoning_table* t = g.t;
    const commoning_flow_node& f = t->nodes[b];
    commoning_block_sets& v = V(t, b);
    typename W::word in = 0;
    if (f.pred_count > 0)
        in = meet_preds<W>(t, f, [](const commoning_block_sets& w) { return W::get(w, CS_TAVOUT); });
    W::put(v, CS_TAVIN, in);
    return update<W>(v, CS_TAVOUT, (in & ~W::get(v, CS_KILL)) | W::get(v, CS_INSERT));
}

void build_flow_graph(commoning_table* t)
{
    method_compile_context* m = t->m;
    for (u4 n = 0; n < m->bb_count; n++) {
        bbattr* b = m->bb_table[n];
        commoning_flow_node& f = t->nodes[n];
        f.pred_count = 0;
        f.preds = nullptr;
        f.flags = 0;
        bool removed = (b->flags & BB_DEAD) != 0;
        // The exit block lists the blocks that reach it: it has no successors.
        f.succ_count = removed || n + 1 == m->bb_count ? 0 : static_cast<u2>(b->succ_count);
        f.succs = b->succ;
        if (f.succ_count == 2 && b->quad_count > 0) {
            const quadruple* last = b->catbl[b->quad_count - 1];
            if (last->opcode == OPC_CHA_GUARD)
                f.flags |= CMF_RARE_LAST;
            else if ((b->flags2 & BB2_FORWARD_BRANCH) && !(m->state_flags & MCC_MMI2JIT))
                f.flags |= CMF_SPECULATE;
        }
    }
    // Count, then fill the predecessor lists (each edge once per pair).
    u4* room = static_cast<u4*>(cm_alloc(t, m->bb_count * sizeof(u4)));
    memset(room, 0, m->bb_count * sizeof(u4));
    for (u4 k = 0; k < t->order_count; k++) {
        const commoning_flow_node& f = t->nodes[t->order[k]];
        for (u4 s = 0; s < f.succ_count; s++) {
            u4 to = succ_of(f, s);
            if (to < m->bb_count)
                room[to]++;
        }
    }
    u4 edges = 0;
    for (u4 n = 0; n < m->bb_count; n++)
        edges += room[n];
    u4* lists = static_cast<u4*>(cm_alloc(t, (edges + 1) * sizeof(u4)));
    for (u4 n = 0; n < m->bb_count; n++)
        if (room[n] > 0) {
            t->nodes[n].preds = lists;
            lists += room[n];
        }
    for (u4 k = 0; k < t->order_count; k++) {
        u4 from = t->order[k];
        const commoning_flow_node& f = t->nodes[from];
        for (u4 s = 0; s < f.succ_count; s++) {
            u4 to = succ_of(f, s);
            if (to >= m->bb_count || (m->bb_table[to]->flags & BB_DEAD))
                continue;
            commoning_flow_node& g = t->nodes[to];
            if (g.pred_count > 0 && g.preds[g.pred_count - 1] == from)
                continue;
            g.preds[g.pred_count++] = from;
        }
    }
}

} // namespace

// ---- the effect of one quadruple -------------------------------------------------

u8 cm_call_kills(commoning_table* t, const quadruple* q, bool exception_mode, bool* exact)
{
    *exact = false;
    u8 memory = memory_values(t);
    u4 kind = quad_kind_nibble(q);
    if (quad_unresolved(q) || (kind != 1 && kind != 4) || q->value == 0)
        return memory;
    *exact = true;
    auto* callee = reinterpret_cast<methodblock*>(q->value);
    int written = cm_call_writes(t->m, 0, callee, static_cast<int>(t->memory_union),
                                 exception_mode ? CM_SUMMARY_MAY_THROW : 0);
    u8 set = 0;
    for (s4 i = 0; i < t->count; i++)
        if (t->cands[i].memory_kinds & static_cast<u4>(written))
            set |= ABIT_llshr[i];
    return set;
}

namespace {

// The object local a quadruple dereferences, or -1.
s4 dereferenced_local(const quadruple* q)
{
    if (!(opc_info_quadruple[q->opcode] & OPA_MAY_RAISE))
        return -1;
    if (df_shape(q) == QC_SRC_LIST) {
        const quad_operand_list_entry* x = quad_list_head(q);
        return x != nullptr && (x->kind & QK_KIND_MASK) == QK_VARIABLE ? static_cast<s4>(x->number) : -1;
    }
    return is_local(q->src1) ? static_cast<s4>(q->src1.number) : -1;
}

// The candidates reading a local the quadruple defines: they end after it.
u8 definition_kills(const commoning_table* t, const quadruple* q)
{
    u8 set = 0;
    auto defines = [&](const quad_operand& d) {
        if (!is_local(d))
            return;
        set |= cm_local_readers(t, d.number);
        if (cm_two_slot_operand(d))
            set |= cm_local_readers(t, d.number + 1u);
    };
    defines(q->result);
    defines(q->auxop);
    return set;
}

// Reads of the quadruple's memory, stores of it and exceptions: candidates a
// quadruple kills beyond its own key.
inline u8 memory_kills(commoning_table* t, const quadruple* q, const commoning_quad_key* k, bool exception_mode,
                       u8* store_kills, bool* call_like)
{
    *store_kills = 0;
    *call_like = false;
    u1 op = q->opcode;
    // Most quadruples touch no array: the set is made only when needed.
    auto all_array = [t] { return cm_category_set(t, CMC_ARRAY); };
    switch (op) {
    case OPC_JSR:
        *store_kills = ALL;
        return ALL;
    case OPC_MONITOR: case OPC_SYNCENTER: case OPC_SYNCEXIT:
        // Another thread may have written any field or element meanwhile.
        *store_kills = ALL;
        return memory_values(t);
    case OPC_NULLCHECK:
        return is_local(q->src1) ? cm_checked_readers(t, q->src1.number) : 0;
    case OPC_SIZECHECK: case OPC_SIZECHECK_RANGE:
        return is_local(q->src1) ? cm_checked_readers(t, q->src1.number) & all_array() : all_array();
    case OPC_XASTORE: case OPC_ARRAYCOPY:
        *store_kills = all_array();
        return all_array();
    case OPC_CLINIT:
        *store_kills = ALL;
        return memory_values(t);
    case OPC_OTHER:
        if (quad_kind_nibble(q) == OTHER_CLINIT) {
            *store_kills = ALL;
            return memory_values(t);
        }
        return 0;
    default:
        break;
    }
    u4 attr = opc_info_quadruple[op];
    if (attr & OPA_CALL) {
        bool exact = false;
        *call_like = true;
        *store_kills = ALL;
        return cm_call_kills(t, q, exception_mode, &exact);
    }
    if (field_access(op)) {
        const auto* fb = reinterpret_cast<const fieldblock*>(q->aux);
        bool stat = op >= OPC_IGETSTATIC;
        bool put = (attr & (OPA_PUTFIELD | OPA_PUTSTATIC)) != 0;
        if ((q->subcode & QS_RUNTIME_RESOLVED) || fb == nullptr) {
            if (!put) {
                // A read of the field: deferred stores it may see go first.
                *store_kills = cm_category_set(t, stat ? CMC_STATIC : CMC_FIELD);
                return 0;
            }
            u8 set = cm_category_set(t, stat ? CMC_STATIC : CMC_FIELD);
            *store_kills = set;
            return set;
        }
        if (fb->access & ACC_VOLATILE) {
            // An ordering point: later reads must see other threads' writes.
            *store_kills = ALL;
            return memory_values(t);
        }
        if (!put) {
            *store_kills = field_kills(t, stat ? CMC_STATIC : CMC_FIELD, static_cast<s4>(q->aux));
            return 0;
        }
        u8 set = field_kills(t, stat ? CMC_STATIC : CMC_FIELD, static_cast<s4>(q->aux));
        *store_kills = set;
        return set;
    }
    if (attr & OPA_ARRAY_LOAD) {
        *store_kills = k != nullptr ? array_store_kills(t, k->key) : all_array();
        return 0;
    }
    if (attr & OPA_ARRAY_STORE) {
        if (k == nullptr) {
            *store_kills = all_array();
            return all_array();
        }
        u8 set = array_store_kills(t, k->key);
        *store_kills = set;
        return set;
    }
    if (attr & OPA_SIDE_EFFECT) {
        // Any other writer of memory.
        *store_kills = ALL;
        return memory_values(t);
    }
    // Deferred stores are written before anything else that reads memory
    // and before the method is left.
    if ((attr & (OPA_READS_MEMORY | OPA_CALL | OPA_LEAVES)) || op == OPC_OTHER)
        *store_kills = ALL;
    return 0;
}

} // namespace

// Kills before the quadruple's own occurrence, its own candidate (-1 none),
// whether the occurrence is a store, and the kills of its definitions.
void cm_quad_effect(commoning_table* t, const quadruple* q, const commoning_quad_key* qk, bool exception_mode,
                    cm_effect* out)
{
    cm_effect r{};            // built here, then stored: *out may alias nothing the walk reads
    r.cand = -1;
    const bool raises = df_exception_class(q) != DF_CANNOT_RAISE;
    if (raises) {
        r.store_kill = ALL;
        if (exception_mode)
            r.kill = ALL;
        // A dereference that checks its object: the loads after it that
        // read that object unchecked must not be computed ahead of it.
        s4 x = dereferenced_local(q);
        if (x >= 0)
            r.kill |= cm_checked_readers(t, static_cast<u4>(x));
    }
    u8 store_kills = 0;
    r.kill |= memory_kills(t, q, qk, exception_mode, &store_kills, &r.call);
    r.store_kill |= store_kills;
    if (qk != nullptr && qk->cand >= 0 && q->opcode != OPC_JSR) {
        const commoning_key& k = qk->key;
        s4 c = qk->cand;
        if (qk->store) {
            quad_operand v{};
            if (df_shape(q) == QC_SRC_LIST) {
                const quad_operand_list_entry* x = quad_list_head(q)->next->next;
                v.kind = static_cast<u1>(x->kind);
                v.number = x->number;
            } else {
                v = q->opcode >= OPC_IPUTSTATIC && q->opcode <= OPC_APUTSTATIC ? q->src1 : q->src2;
            }
            if (store_forwards(k, v)) {
                r.cand = c;
                r.store = true;
                // Only a store that cannot raise may wait in the
                // temporary: the exception would otherwise move.
                r.store_defer = !raises && df_shape(q) != QC_SRC_LIST;
                if (!r.store_defer)
                    r.store_kill |= ABIT_llshr[c];
            } else {
                r.kill |= ABIT_llshr[c];
                r.store_kill |= ABIT_llshr[c];
            }
        } else {
            r.cand = c;
            if (k.category == CMC_UNARY && raises)
                r.kill |= cm_local_readers(t, q->src1.number);
        }
        // A load's own value is generated after the kills; a store ends
        // the old value of its place and makes the stored one available
        // (it is no use of the old value).
        if (r.cand >= 0 && !r.store)
            r.kill &= ~ABIT_llshr[r.cand];
        else if (r.cand >= 0)
            r.kill |= ABIT_llshr[r.cand];
    }
    // Every kill of a value also writes its deferred store.  A load of its
    // own candidate is settled by the store problem (the temporary holds the
    // value, or the store is written first); a deferrable store overwrites
    // its own pending store.
    r.store_kill |= r.kill;
    if (r.cand >= 0 && (!r.store || r.store_defer) && !raises)
        r.store_kill &= ~ABIT_llshr[r.cand];
    // Only a field or static store waits (an element store has the list
    // form): the other candidates have no waiting store to write, and a
    // quadruple that would only write such stores has no effect.
    r.store_kill &= t->field_stores;
    r.kill_after = definition_kills(t, q);
    *out = r;
}

// ---- local sets ----------------------------------------------------------------

namespace {

bool has_effect(const cm_effect& e)
{
    return (e.kill | e.store_kill | e.kill_after) != 0 || e.cand >= 0;
}

// Room for more steps.
[[gnu::noinline]] void grow_steps(commoning_table* t, u4& capacity, u4 count)
{
    capacity = capacity == 0 ? 64 : capacity * 2;
    auto* grown = static_cast<commoning_step*>(cm_alloc(t, capacity * sizeof(commoning_step)));
    if (count > 0)
        memcpy(grown, t->steps, count * sizeof(commoning_step));
    t->steps = grown;
}

// The next step's room.
inline commoning_step* next_step(commoning_table* t, u4& capacity, u4 count)
{
    if (count == capacity)
        grow_steps(t, capacity, count);
    return &t->steps[count];
}

} // namespace

// Computes every quadruple's effect once: the local sets here, and the
// steps the rewrite walk replays (a quadruple without effect changes
// neither).
u8 Commoning_Init_Dataflow_B(method_compile_context* m, commoning_table* t)
{
    u4 capacity = 0, count = 0;
    memset(t->store_model, 0, static_cast<u4>(t->count) * sizeof(quadruple*));
    t->step_begin = static_cast<u4*>(cm_alloc(t, (t->nblocks + 1) * sizeof(u4)));
    t->step_end = static_cast<u4*>(cm_alloc(t, (t->nblocks + 1) * sizeof(u4)));
    t->walk_marks = static_cast<u1*>(cm_alloc(t, t->nblocks + 1));
    for (u4 o = 0; o < t->order_count; o++) {
        u4 n = t->order[o];
        bbattr* b = m->bb_table[n];
        if (b->quad_count == 0 || (b->flags & BB_DEAD))
            continue;
        commoning_block_sets& a = t->values[n];
        commoning_block_sets& s = t->stores[n];
        bool exception_mode = (b->flags & BB_IN_TRY) != 0;
        auto kill = [](commoning_block_sets& x, u8 set) {
            x.s[CS_KILL] |= set;
            x.s[CS_COMP] &= ~set;
        };
        auto gen = [](commoning_block_sets& x, u8 set) {
            x.s[CS_ANTLOC] |= set & ~x.s[CS_KILL];
            x.s[CS_COMP] |= set;
        };
        u8 entry = cm_block_entry_kill(b);
        kill(a, entry);
        kill(s, entry);
        t->step_begin[n] = count;
        u1 marks = 0;
        // The collection recorded the keyed quadruples of this block in order.
        u4 next_key = t->key_begin[n];
        const u4 key_end = t->key_end[n];
        // The room of the next step, taken when a quadruple has an effect.
        commoning_step* step = next_step(t, capacity, count);
        for (u4 i = 0; i < b->quad_count; i++) {
            const quadruple* q = b->catbl[i];
            if (df_deleted(q))
                continue;
            const commoning_quad_key* k = nullptr;
            if (next_key < key_end && t->quad_keys[next_key].index == i)
                k = &t->quad_keys[next_key++];
            if ((k == nullptr || k->cand < 0) && (cm_opcode_forms.v[q->opcode] & CMO_MEMORY_QUIET)
                && df_exception_class(q) == DF_CANNOT_RAISE) {
                // No candidate of its own, no memory, no exception: all such
                // a quadruple can do is end the values of the locals it
                // defines (what cm_quad_effect answers for it).
                u8 after = definition_kills(t, q);
                if (after == 0)
                    continue;
                step->e = cm_effect{};
                step->e.cand = -1;
                step->e.kill_after = after;
                step->index = i;
                step = next_step(t, capacity, ++count);
                kill(a, after);
                kill(s, after);
                continue;
            }
            cm_quad_effect(t, q, k, exception_mode, &step->e);
            const cm_effect& e = step->e;
            if (!has_effect(e))
                continue;
            step->index = i;
            kill(a, e.kill);
            kill(s, e.store_kill);
            if (e.cand >= 0 && !e.store) {
                // Comp is what the block has computed and not killed so far:
                // what the walk finds at hand, but for its entry set.
                if (a.s[CS_COMP] & ABIT_llshr[e.cand])
                    marks |= CMW_REUSE;
                gen(a, ABIT_llshr[e.cand]);
            } else if (e.cand >= 0) {
                marks |= CMW_STORE;
                a.s[CS_COMP] |= ABIT_llshr[e.cand];
                if (e.store_defer) {
                    gen(s, ABIT_llshr[e.cand]);
                    if (t->store_model[e.cand] == nullptr) {
                        auto* model = static_cast<quadruple*>(cm_alloc(t, sizeof(quadruple)));
                        *model = *q;
                        t->store_model[e.cand] = model;
                    }
                }
            }
            kill(a, e.kill_after);
            kill(s, e.kill_after);
            step = next_step(t, capacity, ++count);    // e is read: the steps may move now
        }
        t->step_end[n] = count;
        t->walk_marks[n] = marks;
        t->store_union |= s.s[CS_ANTLOC] | s.s[CS_COMP];
    }
    return static_cast<u8>(t->count);
}

// ---- placement ---------------------------------------------------------------------

namespace {

// Values that may be computed on a path that does not need them: computing
// them can neither raise nor read through a reference that the branch may
// be what proves usable (an element, an instance field, a method table).
u8 speculable(commoning_table* t, u8 placeable)
{
    u8 set = 0;
    for (s4 i = 0; i < t->count; i++) {
        const commoning_key& k = t->cands[i].key;
        if (k.category == CMC_ARRAY || k.category == CMC_FIELD || k.opcode == OPC_LOAD_METHODTABLE
            || k.opcode == OPC_LOAD_METHODBLOCK)
            continue;
        set |= ABIT_llshr[i];
    }
    return set & placeable & t->no_exception & ~t->may_raise;
}

// The global value problem and the insertion sets, on set words W; returns
// whether anything is inserted.
template <typename W> int place_values(method_compile_context* m, commoning_table* t, u8 placeable_sets)
{
    using word = typename W::word;
    constexpr word ALLW = ~word(0);
    flow<W> g{t, W::narrow(t->no_exception & ~t->may_raise), W::narrow(t->speculate)};
    const word placeable = W::narrow(placeable_sets);
    auto get = [](const commoning_block_sets& v, u4 slot) { return W::get(v, slot); };
    auto put = [](commoning_block_sets& v, u4 slot, word x) { W::put(v, slot, x); };
    // The start values.  The records were cleared when they were made and
    // the local sets wrote only their own slots, so only the sets that start
    // full are written.
    for (u4 k = 0; k < t->order_count; k++) {
        commoning_block_sets& v = V(t, t->order[k]);
        put(v, CS_ANTIN, ALLW);
        put(v, CS_AVOUT, ALLW);
        put(v, CS_LATEROUT, ALLW);
        put(v, CS_ISOLIN, ALLW);
        put(v, CS_TAVOUT, ALLW);
    }
    solve<W, visit_ant<W>>(g, false);
    solve<W, visit_av<W>>(g, true);
    // Neither available nor anticipated at a block's end (read while avout
    // and antout still hold their solutions).
    auto not_av_ant = [&](const commoning_block_sets& v) { return ~(get(v, CS_AVOUT) | get(v, CS_ANTOUT)); };
    // Earliest: one pass in visiting order.
    for (u4 k = 0; k < t->order_count; k++) {
        u4 b = t->order[k];
        const commoning_flow_node& f = t->nodes[b];
        commoning_block_sets& v = V(t, b);
        word e = b == 0 ? ALLW : 0;
        for (u4 p = 0; p < f.pred_count; p++)
            e |= not_av_ant(V(t, f.preds[p]));
        put(v, CS_EARLIEST, e & get(v, CS_ANTIN));
        put(v, CS_ANTOUT_KILL, get(v, CS_ANTOUT) & get(v, CS_KILL));
    }
    solve<W, visit_later<W>>(g, true);
    // Insertion points; the insertion sets below replace avin and avout (a
    // block's own avout is read before its insertion set takes the slot).
    for (u4 k = 0; k < t->order_count; k++) {
        u4 b = t->order[k];
        const commoning_flow_node& f = t->nodes[b];
        commoning_block_sets& v = V(t, b);
        word y = ALLW;
        if (f.succ_count > 0) {
            for (u4 s = 0; s < f.succ_count; s++)
                y &= get(V(t, succ_of(f, s)), CS_LATERIN);
        } else {
            y = not_av_ant(v);
        }
        word exit = get(v, CS_LATEROUT) & (~y | get(v, CS_COMP));
        put(v, CS_INSERT_ENTRY, get(v, CS_LATERIN) & get(v, CS_ANTLOC));
        put(v, CS_INSERT_EXIT, exit);
    }
    put(V(t, m->bb_count - 1), CS_ISOLOUT, ALLW);
    solve<W, visit_isol<W>>(g, false);
    word insert_union = 0;
    for (u4 k = 0; k < t->order_count; k++) {
        u4 b = t->order[k];
        commoning_block_sets& v = V(t, b);
        word insert = 0;
        if (k > 0) {
            insert = (get(v, CS_INSERT_ENTRY) & ~get(v, CS_ISOLIN)) | (get(v, CS_INSERT_EXIT) & ~get(v, CS_ISOLOUT));
            // A value killed in the block is recomputed at its end only
            // where the method computes it further on.
            insert &= ~(get(v, CS_KILL) & ~get(v, CS_ANTOUT));
            insert &= placeable;
        }
        put(v, CS_INSERT, insert);
        insert_union |= insert;
    }
    t->insert_union = W::widen(insert_union);
    if (insert_union == 0) {
        for (u4 k = 0; k < t->order_count; k++)
            put(V(t, t->order[k]), CS_TAVIN, 0);
        return 0;
    }
    const word keep_debug = W::narrow(t->debug_keep);
    for (u4 k = 0; k < t->order_count; k++) {
        commoning_block_sets& v = V(t, t->order[k]);
        put(v, CS_INSERT, get(v, CS_INSERT) & keep_debug);
    }
    solve<W, visit_tav<W>>(g, true);
    for (u4 k = 0; k < t->order_count; k++) {
        commoning_block_sets& v = V(t, t->order[k]);
        word tavin = get(v, CS_TAVIN) & placeable;
        put(v, CS_TAVIN, tavin);
        put(v, CS_INSERT, get(v, CS_INSERT) & ~(tavin & ~get(v, CS_KILL)));
    }
    if (t->speculate != 0) {
        // The insertions only speculation made: those where the value is
        // not anticipated without it.  Anticipation is solved again without
        // speculation (nothing reads its sets any more).
        g.speculate = 0;
        for (u4 k = 0; k < t->order_count; k++) {
            commoning_block_sets& v = V(t, t->order[k]);
            put(v, CS_ANTIN, ALLW);
            put(v, CS_ANTOUT, 0);
        }
        solve<W, visit_ant<W>>(g, false);
        word speculated = 0;
        for (u4 k = 0; k < t->order_count; k++) {
            const commoning_block_sets& v = V(t, t->order[k]);
            speculated |= get(v, CS_INSERT) & ~get(v, CS_ANTLOC) & ~get(v, CS_ANTOUT);
        }
        t->speculated |= W::widen(speculated);
    }
    return 1;
}

// The store problem on set words W (see commoning_store_dataflow).
template <typename W> int place_stores(method_compile_context* m, commoning_table* t)
{
    using word = typename W::word;
    constexpr word ALLW = ~word(0);
    const u4 n = t->order_count;
    const u4* order = t->order;
    const u4 last = m->bb_count - 1;
    auto S = [t](u4 b) -> commoning_block_sets& { return t->stores[b]; };
    auto get = [](const commoning_block_sets& v, u4 slot) { return W::get(v, slot); };
    auto put = [](commoning_block_sets& v, u4 slot, word x) { W::put(v, slot, x); };
    // Blocks the walk does not visit pass nothing on; nothing waits where
    // the method, a handler or the interpreter enters.
    auto skipped = [&](u4 b) {
        const bbattr* x = m->bb_table[b];
        return x->quad_count == 0 || (x->flags & BB_DEAD) != 0;
    };
    auto no_entry = [&](u4 b) {
        return b == 0 || skipped(b) || cm_block_entry_kill(m->bb_table[b]) != 0 || t->nodes[b].pred_count == 0;
    };
    auto no_exit = [&](u4 b) {
        const commoning_flow_node& f = t->nodes[b];
        if (skipped(b) || f.succ_count == 0)
            return true;
        for (u4 x = 0; x < f.succ_count; x++)
            if (succ_of(f, x) == last || succ_of(f, x) >= t->nblocks)
                return true;
        return false;
    };
    const word keep_debug = W::narrow(t->debug_keep);
    // Per place in the order: what the solve leaves at its start value
    // (asked once, not at every sweep).
    constexpr u1 FIXED_ENTRY = 1, FIXED_EXIT = 2;
    u1* fixed = static_cast<u1*>(cm_alloc(t, n + 1));
    for (u4 k = 0; k < n; k++) {
        u4 b = order[k];
        commoning_block_sets& s = S(b);
        const commoning_block_sets& a = t->values[b];
        fixed[k] = static_cast<u1>((no_entry(b) ? FIXED_ENTRY : 0) | (no_exit(b) ? FIXED_EXIT : 0));
        put(s, 1, get(s, 1) & keep_debug);
        // A value computed into the temporary at the block's end, and a
        // load that finds the value neither in the temporary nor earlier in
        // the block, read memory: a waiting store is written first.
        word entry_kill = W::narrow(cm_block_entry_kill(m->bb_table[b]));
        word reads = get(a, CS_INSERT) | (get(a, CS_ANTLOC) & ~(get(a, CS_TAVIN) & ~entry_kill));
        put(s, 2, get(s, 2) | reads);
        put(s, 0, get(s, 0) & keep_debug & ~reads);
        put(s, 3, (fixed[k] & FIXED_ENTRY) ? 0 : ALLW);
        put(s, 4, (fixed[k] & FIXED_EXIT) ? 0 : ALLW);
    }
    // Both directions at once, from all-waiting down to the largest
    // consistent solution.
    for (bool changed = true; changed;) {
        changed = false;
        for (u4 k = 0; k < n; k++) {
            u4 b = order[k];
            commoning_block_sets& s = S(b);
            const commoning_flow_node& f = t->nodes[b];
            if (!(fixed[k] & FIXED_ENTRY)) {
                word in = ALLW;
                for (u4 p = 0; p < f.pred_count; p++)
                    in &= get(S(f.preds[p]), 4);
                changed |= in != get(s, 3);
                put(s, 3, in);
            }
            if (!(fixed[k] & FIXED_EXIT)) {
                word out = (get(s, 3) & ~get(s, 2)) | get(s, 1);
                for (u4 x = 0; x < f.succ_count; x++)
                    out &= get(S(succ_of(f, x)), 3);
                changed |= out != get(s, 4);
                put(s, 4, out);
            }
        }
    }
    word R = 0;
    for (u4 k = 0; k < n; k++) {
        commoning_block_sets& s = S(order[k]);
        put(s, 13, ((get(s, 3) & get(s, 2)) | get(s, 1) | get(s, 0)) & ~get(s, 4));
        R |= get(s, 0) | get(s, 1);
    }
    t->store_rewrite = W::widen(R);
    return R != 0;
}

// After a solve on the high halves: the whole sets the rewrite walk reads
// (the values' insertion and temporary-availability sets, the stores
// waiting at entry and exit and those the block writes).
void widen_results(commoning_table* t)
{
    for (u4 k = 0; k < t->order_count; k++) {
        commoning_block_sets& v = t->values[t->order[k]];
        commoning_block_sets& s = t->stores[t->order[k]];
        auto whole = [](commoning_block_sets& x, u4 slot) { x.s[slot] = half_sets::widen(half_sets::get(x, slot)); };
        whole(v, CS_INSERT);
        whole(v, CS_TAVIN);
        whole(s, 3);
        whole(s, 4);
        whole(s, 13);
    }
}

// The sets of this run fit the high halves (see half_sets).
bool half_sets_exact(const commoning_table* t)
{
    return t->count <= 31 && uniform_past_candidates(t, t->debug_keep);
}

} // namespace

int Commoning_Iterate_Dataflow_B(method_compile_context* m, commoning_table* t)
{
    build_flow_graph(t);
    for (s4 i = 0; i < t->count; i++)
        t->cands[i].temporary = -1;
    // Only values that cannot raise and whose template computes them move.
    u8 placeable = ~t->may_raise;
    // A candidate's template is a copy of an occurrence its key was built
    // from, so it keys again: only a store template cannot compute the value.
    for (s4 i = 0; i < t->count; i++)
        if (opc_info_quadruple[t->cands[i].quad.opcode] & (OPA_PUTFIELD | OPA_PUTSTATIC | OPA_ARRAY_STORE))
            placeable &= ~ABIT_llshr[i];
    const bool half = half_sets_exact(t);
    // Every set below is solved bit by bit, and only the placeable bits of
    // the insertion and temporary-availability sets are kept: with none,
    // nothing is inserted, and both sets keep the zeros they were made with
    // (the local sets are all the collection wrote).
    int result = 0;
    if ((placeable & cm_candidate_bits(t)) == 0) {
        t->insert_union = 0;
    } else {
        t->speculate = 0;
        t->speculated = 0;
        for (u4 k = 0; k < t->order_count; k++)
            if (t->nodes[t->order[k]].flags & CMF_SPECULATE) {
                t->speculate = speculable(t, placeable);
                break;
            }
        result = half ? place_values<half_sets>(m, t, placeable) : place_values<whole_sets>(m, t, placeable);
    }
    if (t->store_union != 0)
        result |= commoning_store_dataflow(m, t);
    if (half)
        widen_results(t);
    return result;
}

// The store problem: where a store may wait in its candidate's temporary
// instead of being written to memory at once.  Slots of the store records:
// 0-2 the local sets (antloc, comp, kill), 3 and 4 the stores waiting at the
// block's entry and exit, 13 the waiting stores the block writes.
//
// A store waits only where it waits along every path: a block passes a
// waiting store on only when every successor takes it waiting, and a block
// takes it only when every predecessor passes it on.  So a waiting store is
// always one the method made, written once, never a write of a value the
// method only read (another thread's store in between would be lost).
// The rewrite walk writes a waiting store before anything that reads or
// orders that memory (a load that does not find the value in the
// temporary, aliasing stores, calls, monitors, volatile accesses,
// quadruples that may raise, redefinitions of the address locals, the
// method's exits) and at the end of a block that does not pass it on.
int commoning_store_dataflow(method_compile_context* m, commoning_table* t)
{
    if (compile_option3_flag & OPT3_NQCOMMONING_PUT)
        return 0;
    return half_sets_exact(t) ? place_stores<half_sets>(m, t) : place_stores<whole_sets>(m, t);
}
