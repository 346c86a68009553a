// Reaching definitions over the quadruples, left on the quadruples as chains:
// a use-def chain on each operand that reads a local (every definition that
// can reach the read) and a def-use chain on each defining quadruple's
// destination (every use it reaches).  A chain of one reference is held
// inline in the operand's chain word with the single-reference mark; longer
// chains are sorted `varref_list`s.  Pseudo definitions in block 0 stand for
// a parameter's value at entry (0xFFFF), any variable at a handler's entry
// (0xFFFD) and any variable after a jsr (0xFFFC).
//
// Variables are the locals of the quadruple form (the method-wide numbering
// holds the operand stack as locals too); argument slots are not variables.
// A long or double definition of n also defines n + 1.
//
// The forward problem is solved in the reference-list form: GEN holds a
// block's last definition of each variable, the meet is union.  The lists of
// the solve are never changed once linked: a merge that adds references
// takes the other list whole when that holds the old one, else builds a new
// list that shares the old one's tail, so a block's OUT and the IN of a
// successor it reaches first share its lists instead of copying them, and
// one node can stand for every variable.  After its first visit a block
// passes on only the lists that grew.  Every entry the method has is
// seeded before the iteration and marked as reached, so a back edge into it
// merges with the entry facts instead of replacing them: block 1 with the
// parameters, each handler entry with 0xFFFD and each subroutine entry with
// 0xFFFC for every variable.
//
// Clears the reaching-definitions-stale state bit when it completes; sets it
// when it skips or fails.  Chain nodes come from the first work pool and live
// until the compilation ends.
#include <string.h>

#include <algorithm>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "frontend/frontend.h"

namespace {

constexpr u4 SIZE_LIMIT = 10000;

u4 variable_count(const method_compile_context* m) { return m->local_count; }

bool walked(const bbattr* b) { return b->quad_count > 0 && !(b->flags & BB_DEAD); }

bool two_slot(const df_operand* o) { return opc_table_type[df_type(o) & 7].two_word != 0; }

varref_list* one_node(method_compile_context* m, dataflow_pass_context* pc, quad_ref r)
{
    auto* n = static_cast<varref_list*>(df_alloc(m, pc, sizeof(varref_list)));
    n->ref = r;
    n->next = nullptr;
    return n;
}

varref_list* pool_node(method_compile_context* m, quad_ref r, varref_list* next)
{
    auto* n = static_cast<varref_list*>(jit_wmem_alloc_inline(m->pool1, sizeof(varref_list)));
    n->ref = r;
    n->next = next;
    return n;
}

// The variables quadruple q defines: calls fn(v) for each.
template <typename F> void definitions(method_compile_context* m, quadruple* q, F fn)
{
    df_operand* d = df_opnd(&q->result);
    if (!df_is_local(d))
        return;
    u4 n = d->number, nvars = variable_count(m);
    if (n < nvars)
        fn(n);
    if (two_slot(d) && n + 1 < nvars)
        fn(n + 1);
}

void erase_chains(quadruple* q)
{
    df_clear_chain(df_opnd(&q->result));
    if (df_shape(q) == QC_SRC_LIST) {
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            df_clear_chain(df_opnd(e));
        // The list head stands in the first source's place; the first
        // source's value word holds the float tops and is no chain.
        return;
    }
    df_clear_chain(df_opnd(&q->src1));
    df_clear_chain(df_opnd(&q->src2));
}

// The exit or handler set that liveness left for this variable numbering;
// null when it left none (every variable counts then).
const u8* side_set(const method_compile_context* m, const dataflow_pass_context* pc, const u4* field)
{
    u4 made_for = pc->word3;
    if (made_for != m->local_count + 3u)
        return nullptr;
    if (made_for <= static_cast<u4>(DF_WORD_ITEMS))
        return reinterpret_cast<const u8*>(field);
    return reinterpret_cast<const u8*>(field[0]);
}
bool side_has(const u8* set, u4 v) { return set == nullptr || (set[v >> 6] & ABIT_llshr[v & 63]) != 0; }

// The list form has no KILL set (GEN holds a block's last definition of each
// variable), and a block's OUT is IN where GEN is empty, so the solve keeps
// no OUT lists: a visit builds its OUT in block 0's OUT slot, scratch that no
// visit owns.  The slots this frees hold the visitor's bookkeeping:
//   OUT slot  low half: the variables the block defines (GEN not empty);
//             high half: their count;
//   KILL slot the variables whose IN changed since the block last passed its
//             OUT on, one bit per variable modulo 64;
//   touched   bit 0: IN written; bit 1: OUT passed on at least once.
// Merges only add to a successor's IN, and a block passes everything on in
// its first visit, so a later visit need only pass on the IN lists that grew
// since: a defined variable's OUT never changes, and any other variable whose
// IN stood still has nothing for a successor that the successor lacks.  A bit
// shared by several variables only makes the visit merge lists that already
// agree, which adds nothing.
constexpr u4 IN_WRITTEN = 1;
constexpr u4 PASSED_ON = 2;
constexpr u8 ALL_CHANGED = ~u8{0};

u4* defined_vars(const dataflow_block_sets& s) { return static_cast<u4*>(df_slot_ptr(s.out)); }
u4 defined_count(const dataflow_block_sets& s) { return static_cast<u4>(s.out >> 32); }
void set_defined_count(dataflow_block_sets& s, u4 n) { s.out = static_cast<u4>(s.out) | u8{n} << 32; }
u8 var_bit(u4 v) { return u8{1} << (v & 63); }

// Calls fn(v) for each variable below nvars whose bit is in `bits`, ascending.
template <typename F> void for_each_changed(u8 bits, u4 nvars, F fn)
{
    if (nvars > 64) {
        for (u4 v = 0; v < nvars; v++)
            if (bits & var_bit(v))
                fn(v);
        return;
    }
    if (nvars < 64)
        bits &= var_bit(nvars) - 1;
    for (u4 lo = static_cast<u4>(bits); lo != 0; lo &= lo - 1)
        fn(static_cast<u4>(__builtin_ctz(lo)));
    for (u4 hi = static_cast<u4>(bits >> 32); hi != 0; hi &= hi - 1)
        fn(32 + static_cast<u4>(__builtin_ctz(hi)));
}

// Def-use chains during the final walk.  The walk goes block by block and
// quadruple by quadruple, so the uses reach a definition in walk order, which
// is not the chain order (index first).  Each use is pushed onto the front of
// its definition's list instead of being inserted in order, and every list is
// sorted once when the walk is over (sort_def_chains).  All uses of one
// quadruple reach a definition before the next quadruple's, so a repeated use
// can only be the newest one, at the front.
//
// The lists of the walk hold the pseudo definitions of block 0 and otherwise
// only references that the Init phase or the final walk made for quadruples
// of walked blocks, so a reference outside block 0 names a quadruple.
//
// A chain becomes a list once, at its second use, and the walk records the
// definition then, so that the sort visits only those; when the record is
// full, a walk over every quadruple finds them instead.
constexpr u4 LISTED_CAP = 256;
struct listed_defs {
    u4 count;               // above LISTED_CAP: the record is incomplete
    quad_ref refs[LISTED_CAP];
};

void push_use(method_compile_context* m, listed_defs* listed, quad_ref def, quad_ref use)
{
    df_operand* d = df_opnd(&m->bb_table[quad_ref_block(def)]->catbl[quad_ref_index(def)]->result);
    if (d->kind & DFO_SINGLE_REF) {
        quad_ref r = d->chain;
        if (r == use)
            return;
        d->chain = reinterpret_cast<u4>(pool_node(m, use, pool_node(m, r, nullptr)));
        d->kind &= static_cast<u2>(~DFO_SINGLE_REF);
        if (listed->count < LISTED_CAP)
            listed->refs[listed->count] = def;
        listed->count++;
        return;
    }
    if (d->chain == 0) {
        d->chain = use;
        d->kind |= DFO_SINGLE_REF;
        return;
    }
    auto* head = reinterpret_cast<varref_list*>(d->chain);
    if (head->ref != use)
        d->chain = reinterpret_cast<u4>(pool_node(m, use, head));
}

void push_use_to_defs(method_compile_context* m, listed_defs* listed, const varref_list* defs, quad_ref use)
{
    for (; defs != nullptr; defs = defs->next)
        if (quad_ref_block(defs->ref) != 0)
            push_use(m, listed, defs->ref, use);
}

// Puts the references of a list pushed in walk order in chain order.  The
// nodes stay where they are; their references are sorted in `buf` (of `cap`
// entries, else in arena storage) and written back.
void sort_chain(method_compile_context* m, dataflow_pass_context* pc, varref_list* list, quad_ref* buf, u4 cap)
{
    u4 n = 0;
    const varref_list* l = list;
    for (; l != nullptr && n < cap; l = l->next)
        buf[n++] = l->ref;
    if (l != nullptr) {
        for (; l != nullptr; l = l->next)
            n++;
        buf = static_cast<quad_ref*>(df_alloc(m, pc, n * sizeof(quad_ref)));
        n = 0;
        for (l = list; l != nullptr; l = l->next)
            buf[n++] = l->ref;
    }
    // The uses of a definition often all lie in walk order in chain order
    // too (one block, or ascending indexes), and then the list is reversed.
    u4 j = 1;
    while (j < n && buf[j] < buf[j - 1])
        j++;
    if (j >= n) {
        for (varref_list* w = list; w != nullptr; w = w->next)
            w->ref = buf[--n];
        return;
    }
    std::sort(buf, buf + n);
    n = 0;
    for (varref_list* w = list; w != nullptr; w = w->next)
        w->ref = buf[n++];
}

void seed_all(method_compile_context* m, dataflow_pass_context* pc, varref_list** in, u4 nvars, u4 pseudo)
{
    varref_list* seed = one_node(m, pc, make_quad_ref(0, pseudo));
    for (u4 v = 0; v < nvars; v++)
        if (in[v] == nullptr)
            in[v] = seed;
}

// Sets *dst to the union of the sorted lists *dst and src; false when src
// adds nothing.  Neither list changes: when src holds all of *dst the union
// is src itself, else it copies *dst up to the last reference it lacked and
// shares the rest of it.
bool merge_shared(method_compile_context* m, dataflow_pass_context* pc, varref_list** dst, const varref_list* src)
{
    varref_list* a = *dst;
    if (a == src)
        return false;
    const varref_list* p = a;
    const varref_list* missing = nullptr;
    bool covers = true;     // src holds every reference of *dst passed so far
    const varref_list* s = src;
    for (; s != nullptr; s = s->next) {
        while (p != nullptr && p->ref < s->ref) {
            p = p->next;
            covers = false;
        }
        if (p == s)
            break;          // a shared tail: nothing from here on is missing
        if (p != nullptr && p->ref == s->ref)
            p = p->next;
        else
            missing = s;
    }
    if (missing == nullptr)
        return false;
    if (covers && (s != nullptr || p == nullptr)) {
        *dst = const_cast<varref_list*>(src);
        return true;
    }
    quad_ref last = missing->ref;
    varref_list* head = nullptr;
    varref_list** tail = &head;
    p = a;
    s = src;
    for (;;) {
        quad_ref r;
        if (s != nullptr && s->ref <= last && (p == nullptr || s->ref <= p->ref)) {
            r = s->ref;
            if (p != nullptr && p->ref == r)
                p = p->next;
            s = s->next;
        } else if (p != nullptr && p->ref < last) {
            r = p->ref;
            p = p->next;
        } else {
            break;
        }
        *tail = one_node(m, pc, r);
        tail = &(*tail)->next;
    }
    // `last` is missing from *dst, so p holds its references above it.
    *tail = const_cast<varref_list*>(p);
    *dst = head;
    return true;
}

} // namespace

u4 count_parameter_words(method_compile_context* m)
{
    methodblock* mb = m->mb;
    if (mb->args_size != 0)
        return mb->args_size;
    return get_method_args_size(mb, mb->signature) + ((mb->access & ACC_STATIC) ? 0u : 1u);
}

void add_chain_ref(method_compile_context* m, dataflow_pass_context*, u4 block, u4 index, quad_ref use)
{
    if (block == 0 || block >= m->bb_count || index >= m->bb_table[block]->quad_count)
        return;
    df_operand* d = df_opnd(&m->bb_table[block]->catbl[index]->result);
    if (!(d->kind & DFO_SINGLE_REF) && d->chain == 0) {
        d->chain = use;
        d->kind |= DFO_SINGLE_REF;
        return;
    }
    if (d->kind & DFO_SINGLE_REF) {
        quad_ref r = d->chain;
        if (r == use)
            return;
        quad_ref lo = r < use ? r : use, hi = r < use ? use : r;
        d->chain = reinterpret_cast<u4>(pool_node(m, lo, pool_node(m, hi, nullptr)));
        d->kind &= static_cast<u2>(~DFO_SINGLE_REF);
        return;
    }
    auto** link = reinterpret_cast<varref_list**>(&d->chain);
    while (*link != nullptr && (*link)->ref < use)
        link = &(*link)->next;
    if (*link != nullptr && (*link)->ref == use)
        return;
    *link = pool_node(m, use, *link);
}

void add_use_to_def_chains(method_compile_context* m, dataflow_pass_context* pc, const varref_list* defs, u4 block,
                           u4 index)
{
    for (; defs != nullptr; defs = defs->next)
        if (quad_ref_block(defs->ref) != 0)
            add_chain_ref(m, pc, quad_ref_block(defs->ref), quad_ref_index(defs->ref), make_quad_ref(block, index));
}

void clear_quad_chains(method_compile_context* m)
{
    if (!(m->state_flags & MCC_MMI2JIT))
        return;
    for (u4 i = 1; i + 1 < m->bb_count; i++) {
        bbattr* b = m->bb_table[i];
        if (!(b->flags2 & BB2_TRANSFER_POINT))
            continue;
        for (u4 k = 0; k < b->quad_count; k++)
            erase_chains(b->catbl[k]);
    }
}

int ReachDef_Q_Init_DataFlow_R(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
                               u4 nblocks, dataflow_pass_descriptor* d)
{
    if (m->max_stack == 0)
        return 0;
    u4 nvars = static_cast<u4>(d->n);
    for (u4 i = 0; i < nblocks; i++)
        sets[i].kill = 0;
    for (u4 i = 1; i + 1 < m->bb_count && i < nblocks; i++) {
        bbattr* b = m->bb_table[i];
        if (!walked(b))
            continue;
        varref_list** gen = df_refs(sets[i].gen);
        u4* defined = defined_vars(sets[i]);
        u4 ndefined = 0;
        auto define_all = [&](varref_list* r) {
            for (u4 v = 0; v < nvars; v++) {
                gen[v] = r;
                defined[v] = v;
            }
            ndefined = nvars;
        };
        if (b->flags & BB_HANDLER)
            define_all(one_node(m, pc, make_quad_ref(0, QREF_HANDLER)));
        for (u4 k = 0; k < b->quad_count; k++) {
            quadruple* q = b->catbl[k];
            if (df_deleted(q))
                continue;
            erase_chains(q);
            if (q->opcode == OPC_JSR) {
                define_all(one_node(m, pc, make_quad_ref(0, QREF_JSR)));
                continue;
            }
            definitions(m, q, [&](u4 v) {
                if (gen[v] == nullptr)
                    defined[ndefined++] = v;
                gen[v] = one_node(m, pc, make_quad_ref(i, k));
            });
        }
        set_defined_count(sets[i], ndefined);
    }
    // Seed every entry of the method and mark it reached.
    bbattr* entry = m->bb_table[0];
    for (u4 k = 0; k < entry->succ_count; k++) {
        s4 s = static_cast<s4>(entry->succ[k]);
        u4 target = static_cast<u4>(s < 0 ? -s : s);
        if (target == 0 || target + 1 >= m->bb_count || target >= nblocks)
            continue;
        varref_list** in = df_refs(sets[target].in);
        if (k == 0) {
            u4 params = count_parameter_words(m);
            varref_list* parameter = params > 0 ? one_node(m, pc, make_quad_ref(0, QREF_PARAMETER)) : nullptr;
            for (u4 v = 0; v < params && v < nvars; v++)
                if (in[v] == nullptr)
                    in[v] = parameter;
        } else {
            seed_all(m, pc, in, nvars, s < 0 ? QREF_JSR : QREF_HANDLER);
        }
        df_seed_touched(sets, target);
    }
    return 0;
}

// Merges only add to a successor's IN, and every merge that adds reports a
// change, so a sweep without one has passed every block's OUT on after its
// IN last changed: what the visit's own OUT did need not be compared.
int ReachDef_Q_Fwd_Visit_DataFlow_R(method_compile_context* m, dataflow_pass_context* pc,
                                    dataflow_block_sets* sets, u4 block, dataflow_pass_descriptor* d)
{
    if (d->n <= 0)
        return 0;
    u4 nvars = static_cast<u4>(d->n);
    dataflow_block_sets& self = sets[block];
    bool first = !(self.touched & PASSED_ON);
    u8 grown = self.kill;
    if (!first && grown == 0)
        return 0;
    // A merge into this block's own IN (a self loop) notes its change after
    // this point, so the next visit passes the additions on.
    self.kill = 0;
    self.touched |= PASSED_ON;
    bbattr* b = m->bb_table[block];
    if (b->flags & BB_DEAD)
        return 0;
    varref_list** in = df_refs(self.in);
    varref_list** gen = df_refs(self.gen);
    int changed = 0;
    if (first) {
        varref_list** out = df_refs(sets[0].out);
        memcpy(out, in, nvars * sizeof(varref_list*));
        const u4* defined = defined_vars(self);
        for (u4 j = 0, n = defined_count(self); j < n; j++)
            out[defined[j]] = gen[defined[j]];
        for (u4 k = 0; k < b->succ_count; k++) {
            u4 s = b->succ[k];
            if (s >= m->bb_count)
                continue;
            varref_list** sin = df_refs(sets[s].in);
            if (sets[s].touched & IN_WRITTEN) {
                u8 added = 0;
                for (u4 v = 0; v < nvars; v++)
                    if (sin[v] != out[v] && merge_shared(m, pc, &sin[v], out[v]))
                        added |= var_bit(v);
                if (added != 0) {
                    sets[s].kill |= added;
                    changed = 1;
                }
            } else {
                // The first arrival shares this block's lists.
                sets[s].touched |= IN_WRITTEN;
                memcpy(sin, out, nvars * sizeof(varref_list*));
                sets[s].kill = ALL_CHANGED;
                changed = 1;
            }
        }
        return changed;
    }
    // The first visit wrote every successor's IN.
    for (u4 k = 0; k < b->succ_count; k++) {
        u4 s = b->succ[k];
        if (s >= m->bb_count)
            continue;
        varref_list** sin = df_refs(sets[s].in);
        u8 added = 0;
        for_each_changed(grown, nvars, [&](u4 v) {
            if (gen[v] == nullptr && sin[v] != in[v] && merge_shared(m, pc, &sin[v], in[v]))
                added |= var_bit(v);
        });
        if (added != 0) {
            sets[s].kill |= added;
            changed = 1;
        }
    }
    return changed;
}

int ReachDef_Q_Final_DataFlow_R(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
                                u4 nblocks, dataflow_pass_descriptor* d)
{
    if (m->max_stack == 0)
        return 0;
    u4 nvars = static_cast<u4>(d->n);
    if (nvars == 0)
        return 0;
    const u8* exit = side_set(m, pc, pc->exit_set);
    const u8* handler = side_set(m, pc, pc->handler_set);
    auto** cur = static_cast<varref_list**>(df_alloc(m, pc, nvars * sizeof(varref_list*)));
    listed_defs listed;
    listed.count = 0;
    for (u4 i = 1; i + 1 < m->bb_count && i < nblocks; i++) {
        bbattr* b = m->bb_table[i];
        if (!walked(b))
            continue;
        memcpy(cur, df_refs(sets[i].in), nvars * sizeof(varref_list*));
        for (u4 k = 0; k < b->quad_count; k++) {
            quadruple* q = b->catbl[k];
            if (df_deleted(q))
                continue;
            quad_ref here = make_quad_ref(i, k);
            if (q->opcode == OPC_JSR) {
                for (u4 v = 0; v < nvars; v++)
                    if (side_has(exit, v))
                        push_use_to_defs(m, &listed, cur[v], here);
            } else {
                df_for_each_source(q, [&](df_operand* o) {
                    if (!df_is_local(o) || o->number >= nvars)
                        return;
                    const varref_list* list = cur[o->number];
                    if (list != nullptr && list->next == nullptr) {
                        o->chain = list->ref;
                        o->kind |= DFO_SINGLE_REF;
                    } else if (list != nullptr) {
                        varref_list* copy = nullptr;
                        varref_list** tail = &copy;
                        for (const varref_list* l = list; l != nullptr; l = l->next) {
                            *tail = pool_node(m, l->ref, nullptr);
                            tail = &(*tail)->next;
                        }
                        o->chain = reinterpret_cast<u4>(copy);
                        o->kind &= static_cast<u2>(~DFO_SINGLE_REF);
                    }
                    push_use_to_defs(m, &listed, list, here);
                });
            }
            if ((b->flags & BB_IN_TRY) && df_exception_class(q) != DF_CANNOT_RAISE)
                for (u4 v = 0; v < nvars; v++)
                    if (side_has(handler, v))
                        push_use_to_defs(m, &listed, cur[v], here);
            if (q->opcode == OPC_JSR) {
                varref_list* after = one_node(m, pc, make_quad_ref(0, QREF_JSR));
                for (u4 v = 0; v < nvars; v++)
                    cur[v] = after;
                continue;
            }
            definitions(m, q, [&](u4 v) { cur[v] = one_node(m, pc, here); });
        }
    }
    quad_ref buf[256];
    if (listed.count <= LISTED_CAP) {
        for (u4 j = 0; j < listed.count; j++) {
            quad_ref r = listed.refs[j];
            df_operand* d = df_opnd(&m->bb_table[quad_ref_block(r)]->catbl[quad_ref_index(r)]->result);
            sort_chain(m, pc, reinterpret_cast<varref_list*>(d->chain), buf, 256);
        }
        return 0;
    }
    // Only the walked, live quadruples had their chains erased by the Init
    // phase, and only they define what reaches a use.
    for (u4 i = 1; i + 1 < m->bb_count && i < nblocks; i++) {
        bbattr* b = m->bb_table[i];
        if (!walked(b))
            continue;
        for (u4 k = 0; k < b->quad_count; k++) {
            quadruple* q = b->catbl[k];
            df_operand* d = df_opnd(&q->result);
            if (!df_deleted(q) && !(d->kind & DFO_SINGLE_REF) && d->chain != 0)
                sort_chain(m, pc, reinterpret_cast<varref_list*>(d->chain), buf, 256);
        }
    }
    return 0;
}

int dataflow_Q_reachdef(method_compile_context* m, dataflow_pass_context* pc)
{
    u4 size = m->total_quad_count;
    if (df_exception_entries(m) > 0 || m->subroutine_count > 0)
        size *= 4;
    if (m->max_stack == 0 || m->bb_count > 0xFFFF || size > SIZE_LIMIT) {
        m->state_flags |= MCC_REACHDEF_STALE;
        return 0;
    }
    u4 nblocks = m->bb_count;
    dataflow_block_sets frame[DF_FRAME_SETS];
    dataflow_block_sets* sets = df_block_sets(m, frame, DF_FRAME_SETS);
    if (sets == nullptr) {
        m->state_flags |= MCC_REACHDEF_STALE;
        return 1;
    }
    dataflow_pass_descriptor d{};
    d.n = static_cast<s4>(variable_count(m));
    d.init_B = ReachDef_Q_Init_DataFlow_R;
    d.iter_B = DFS_Iter_DataFlow_R;
    d.visit_B = ReachDef_Q_Fwd_Visit_DataFlow_R;
    d.final_B = ReachDef_Q_Final_DataFlow_R;
    pc->flags |= DFP_BUSY;
    df_reset_arena1(pc);
    if (Alloc_DataFlow_R(m, pc, sets, nblocks, &d) == 0) {
        m->state_flags |= MCC_REACHDEF_STALE;
        pc->flags &= ~DFP_BUSY;
        return 1;
    }
    Init_DataFlow_R(m, pc, sets, nblocks, &d);
    Iter_DataFlow_R(m, pc, sets, nblocks, &d);
    Final_DataFlow_R(m, pc, sets, nblocks, &d);
    Free_DataFlow_R(m, pc, sets, nblocks, &d);
    pc->flags &= ~DFP_BUSY;
    m->state_flags &= ~MCC_REACHDEF_STALE;
    return 0;
}
