// Meantime analysis: for every occurrence of a local (use or definition) the
// number of quadruples to the next occurrence of the same local, written into
// the operand's meantime field (32767: none, or a value never read again),
// each block's expected distance from its entry to each local's first
// occurrence (the block's distance array, which the register manager loads
// when it enters the block), and, on the calls of blocks in a loop, up to
// four register-candidate locals whose next occurrence after the call is
// nearest.
//
// Across blocks the distance is estimated backward in the integer form of
// the solver: a block without an occurrence adds its length to what its
// successors give, a join takes the mean of its successors (the -1 of "no
// occurrence" takes part as it is), over a fixed number of sweeps (deepest
// loop level plus one) instead of to a fixed point.
//
// Requires liveness (its dead-after marks and the call count); clears the
// meantime-absent state bit only through its caller.
#include <string.h>
#include "base/base.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"

namespace {

constexpr s4 NONE = -1;
constexpr int MAX_CANDIDATES = 4;
constexpr u4 LVA_KIND_BITS = 0x1FFF;        // the attribute's type bits
constexpr u4 LVA_CACHEABLE = LVA_INT_TYPES;  // integer-class types a register may hold

bool walked(const bbattr* b) { return b->quad_count > 0 && !(b->flags & BB_DEAD); }

// An operand marked dead after a definition/read: nothing follows it.
bool never_read_again(const df_operand* o)
{
    return (o->kind & (DFO_DEAD | DFO_KIND_MASK)) == (DFO_DEAD | QK_VARIABLE);
}

int16_t clamp(s4 v) { return static_cast<int16_t>(v > DF_MEANTIME_NONE ? DF_MEANTIME_NONE : v); }

// The operands of q that are occurrences, in the backward order of its form:
// form 0 the destination; 1 destination, first source; 2 destination, second
// source, first source; 3 destination, then the list from its last entry.
template <typename F> void occurrences(quadruple* q, F fn)
{
    fn(df_opnd(&q->result), true);
    switch (df_shape(q)) {
    case 1: fn(df_opnd(&q->src1), false); break;
    case 2:
        fn(df_opnd(&q->src2), false);
        fn(df_opnd(&q->src1), false);
        break;
    case 3: {
        quad_operand_list_entry* stack[256];
        int n = 0;
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr && n < 256; e = e->next)
            stack[n++] = e;
        while (n-- > 0)
            fn(df_opnd(stack[n]), false);
        break;
    }
    default: break;
    }
}

template <typename F> void local_slots(const df_operand* o, u4 nlocals, F fn)
{
    if (!df_is_local(o) || o->number >= nlocals)
        return;
    fn(static_cast<u4>(o->number));
    if (df_two_slot_type(df_type(o)) && o->number + 1u < nlocals)
        fn(static_cast<u4>(o->number) + 1);
}

int16_t* scratch(method_compile_context* m, dataflow_pass_context* pc, u4 n)
{
    return static_cast<int16_t*>(df_alloc(m, pc, 2 * n + 2));
}

// `next` holds NONE for every local on entry and on return; `seen` lists the
// locals the block names, so that neither costs a pass over all locals.
int init_block(method_compile_context* m, dataflow_block_sets* sets, u4 id, u4 n, int16_t* next, u2* seen)
{
    bbattr* b = m->bb_table[id];
    int16_t* gen = df_ints(sets[id].gen);
    int16_t* in = df_ints(sets[id].in);
    u4 count = 0;
    for (u4 k = b->quad_count; k-- > 0;) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        occurrences(q, [&](df_operand* o, bool) {
            local_slots(o, n, [&](u4 v) {
                if (gen[v] == NONE)
                    gen[v] = static_cast<int16_t>(k);
                if (next[v] != NONE)
                    o->meantime = never_read_again(o) ? DF_MEANTIME_NONE : clamp(next[v] - static_cast<s4>(k));
                else
                    seen[count++] = static_cast<u2>(v);
                next[v] = static_cast<int16_t>(k);
            });
        });
    }
    for (u4 i = 0; i < count; i++) {
        in[seen[i]] = next[seen[i]];
        next[seen[i]] = NONE;
    }
    return 0;
}

// The entry attribute of each local below n in block 0's attribute list (0:
// none; the first entry of a local counts), read once per run.
const u4* entry_attributes(method_compile_context* m, dataflow_pass_context* pc, u4 n)
{
    auto* attrs = static_cast<u4*>(df_alloc(m, pc, 4 * n + 4));
    memset(attrs, 0, 4 * n + 4);
    bbattr* entry = m->bb_table[0];
    const auto* list = reinterpret_cast<const u4*>(bb_lvattr_list(entry));
    u4 count = list != nullptr ? bb_lvattr_count(entry) : 0;
    for (u4 i = count; i-- > 0;)
        if (list[4 * i] < n)
            attrs[list[4 * i]] = list[4 * i + 1];
    return attrs;
}

meantime_call_candidates* pick_candidates(method_compile_context* m, const u4* attrs, const int16_t* running, u4 n,
                                          s4 position)
{
    auto* rec = static_cast<meantime_call_candidates*>(jit_wmem_alloc(m->pool1, sizeof(meantime_call_candidates)));
    rec->locals = static_cast<u2*>(jit_wmem_alloc(m->pool1, 2 * MAX_CANDIDATES));
    rec->locals2 = nullptr;
    rec->count = 0;
    rec->count2 = 0;
    rec->pad = 0;
    u4 words = (n + 31) / 32;
    u4* taken = static_cast<u4*>(jit_wmem_alloc(m->pool2, 4 * words + 4));
    memset(taken, 0, 4 * words + 4);
    int appended = 0;
    while (appended < MAX_CANDIDATES) {
        s4 best = -1, best_d = DF_MEANTIME_NONE;
        for (u4 v = 0; v < n; v++) {
            if (taken[v >> 5] >> (v & 31) & 1)
                continue;
            if ((attrs[v] & LVA_KIND_BITS) == 0 || running[v] == NONE) {
                taken[v >> 5] |= 1u << (v & 31);
                continue;
            }
            s4 d = static_cast<int16_t>(running[v] - position);
            if (d < best_d) {
                best_d = d;
                best = static_cast<s4>(v);
            }
        }
        if (best < 0)
            break;
        taken[best >> 5] |= 1u << (best & 31);
        if (attrs[best] & LVA_CACHEABLE)
            rec->locals[appended++] = static_cast<u2>(best);
        else
            continue;
    }
    rec->count = static_cast<u1>(appended);
    return rec;
}

void call_candidates(method_compile_context* m, dataflow_pass_context* pc, u4 id, const int16_t* out, u4 n,
                     int16_t* running, const u4* attrs)
{
    bbattr* b = m->bb_table[id];
    s4 len = static_cast<s4>(b->quad_count);
    for (u4 v = 0; v < n; v++)
        running[v] = out[v] >= 0 ? clamp(out[v] + len) : NONE;
    for (u4 k = b->quad_count; k-- > 0;) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        local_slots(df_opnd(&q->result), n, [&](u4 v) { running[v] = NONE; });
        if (NeedCall(q))
            quad_set_call_candidates(q, pick_candidates(m, attrs, running, n, static_cast<s4>(k)));
        occurrences(q, [&](df_operand* o, bool dest) {
            if (!dest)
                local_slots(o, n, [&](u4 v) { running[v] = static_cast<int16_t>(k); });
        });
    }
    (void)pc;
}

} // namespace

int Meantime_Q_Init_DataFlow_I(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
                               u4 nblocks, dataflow_pass_descriptor* d)
{
    u4 n = static_cast<u4>(d->n);
    int16_t* next = scratch(m, pc, n);
    auto* seen = reinterpret_cast<u2*>(scratch(m, pc, n));
    for (u4 v = 0; v < n; v++)
        next[v] = NONE;
    for (u4 i = 1; i + 1 < m->bb_count && i < nblocks; i++)
        if (walked(m->bb_table[i]))
            init_block(m, sets, i, n, next, seen);
    return 0;
}

int Meantime_Q_Bwd_Visit_DataFlow_I(method_compile_context* m, dataflow_pass_context*, dataflow_block_sets* sets,
                                    u4 block, dataflow_pass_descriptor* d)
{
    bbattr* b = m->bb_table[block];
    u4 n = static_cast<u4>(d->n), ns = b->succ_count;
    if (ns == 0)
        return 0;
    int16_t* out = df_ints(sets[block].out);
    int16_t* in = df_ints(sets[block].in);
    const int16_t* gen = df_ints(sets[block].gen);
    // The mean of the successors (truncating toward zero); one or two
    // successors, the common cases, without the general loop.
    const int16_t* a = ns <= 2 && b->succ[0] < m->bb_count ? df_ints(sets[b->succ[0]].in) : nullptr;
    const int16_t* c = ns == 2 && b->succ[1] < m->bb_count ? df_ints(sets[b->succ[1]].in) : nullptr;
    if (ns == 1 && a != nullptr) {
        memcpy(out, a, 2 * n);
    } else if (ns == 2 && a != nullptr && c != nullptr) {
        for (u4 v = 0; v < n; v++)
            out[v] = static_cast<int16_t>((a[v] + c[v]) / 2);
    } else {
        for (u4 v = 0; v < n; v++) {
            s4 sum = 0;
            for (u4 k = 0; k < ns; k++) {
                u4 s = b->succ[k];
                sum += s < m->bb_count ? df_ints(sets[s].in)[v] : NONE;
            }
            out[v] = static_cast<int16_t>(sum / static_cast<s4>(ns));
        }
    }
    s4 len = static_cast<s4>(b->quad_count);
    bool changed = false;
    for (u4 v = 0; v < n; v++)
        if (gen[v] == NONE && out[v] >= 0) {
            int16_t x = clamp(out[v] + len);
            changed |= in[v] != x;
            in[v] = x;
        }
    // The solver skips the predecessors' next visits while no IN changes.
    return changed;
}

int Meantime_Q_Final_DataFlow_I(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
                                u4 nblocks, dataflow_pass_descriptor* d)
{
    u4 n = static_cast<u4>(d->n);
    int16_t* running = scratch(m, pc, n);
    const u4* attrs = nullptr;
    for (u4 i = 1; i + 1 < m->bb_count && i < nblocks; i++) {
        bbattr* b = m->bb_table[i];
        if (!walked(b))
            continue;
        const int16_t* in = df_ints(sets[i].in);
        const int16_t* out = df_ints(sets[i].out);
        const int16_t* gen = df_ints(sets[i].gen);
        auto* distances = static_cast<int16_t*>(jit_wmem_alloc(m->pool1, 2 * n + 2));
        memcpy(distances, in, 2 * n);
        b->later_108[9] = reinterpret_cast<u4>(distances);
        s4 len = static_cast<s4>(b->quad_count);
        for (u4 v = 0; v < n; v++) {
            if (gen[v] < 0)
                continue;
            int16_t dist = out[v] >= 0 ? clamp(out[v] + len - gen[v]) : DF_MEANTIME_NONE;
            quadruple* q = b->catbl[gen[v]];
            occurrences(q, [&](df_operand* o, bool) {
                if (!df_is_local(o))
                    return;
                bool names = o->number == v || (df_two_slot_type(df_type(o)) && o->number + 1u == v);
                if (names)
                    o->meantime = never_read_again(o) ? DF_MEANTIME_NONE : dist;
            });
        }
        bool in_loop = (b->flags & BB_LOOP_MEMBER) && !(b->flags & BB_LOOP_INVALID);
        if (mcc_call_quads(m) != 0 && in_loop) {
            if (attrs == nullptr)
                attrs = entry_attributes(m, pc, n);
            call_candidates(m, pc, i, out, n, running, attrs);
        } else {
            for (u4 k = 0; k < b->quad_count; k++)
                if (!df_deleted(b->catbl[k]) && NeedCall(b->catbl[k]))
                    quad_set_call_candidates(b->catbl[k], nullptr);
        }
    }
    return 0;
}

int dataflow_Q_meantime(method_compile_context* m, dataflow_pass_context* pc)
{
    if (m->max_stack == 0 || m->local_count == 0) {
        m->state_flags |= MCC_MEANTIME_ABSENT;
        return 0;
    }
    u4 nblocks = m->bb_count;
    dataflow_block_sets frame[DF_FRAME_SETS];
    dataflow_block_sets* sets = df_block_sets(m, frame, DF_FRAME_SETS);
    if (sets == nullptr) {
        m->state_flags |= MCC_MEANTIME_ABSENT;
        return 1;
    }
    s4 deepest = 0;
    for (u4 i = 0; i < m->loop_count; i++) {
        loop_table_record* loop = mcc_loop(m, i);
        if (loop == nullptr || (loop->flags & LOOP_INVALID))
            continue;
        for (s4 k = 0; loop->levels != nullptr && k < loop->depth; k++)
            if (loop->levels[k] != nullptr && loop->levels[k]->level > deepest)
                deepest = loop->levels[k]->level;
        if (loop->depth - 1 > deepest)
            deepest = loop->depth - 1;
    }
    dataflow_pass_descriptor d{};
    d.n = m->local_count;
    d.repeat = static_cast<u4>(deepest + 1) & 0xFFFF;
    d.init_B = Meantime_Q_Init_DataFlow_I;
    d.iter_B = RDFS_Iter_DataFlow_I;
    d.visit_B = Meantime_Q_Bwd_Visit_DataFlow_I;
    d.final_B = Meantime_Q_Final_DataFlow_I;
    pc->flags |= DFP_BUSY;
    df_reset_arena1(pc);
    if (Alloc_DataFlow_I(m, pc, sets, nblocks, &d, NONE) == 0) {
        m->state_flags |= MCC_MEANTIME_ABSENT;
        pc->flags &= ~DFP_BUSY;
        return 1;
    }
    Init_DataFlow_I(m, pc, sets, nblocks, &d);
    Iter_DataFlow_I(m, pc, sets, nblocks, &d);
    Final_DataFlow_I(m, pc, sets, nblocks, &d);
    Free_DataFlow_I(m, pc, sets, nblocks, &d);
    pc->flags &= ~DFP_BUSY;
    return 0;
}
