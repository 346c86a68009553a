// Live variables: a backward analysis over the quadruples that leaves, for
// code generation and register allocation, the live-in and live-out sets of
// every block, dead-after marks on every operand that reads or writes a
// tracked variable, each block's largest count of live variables and, on
// request, per-local lists of the places where a local's value dies.  The
// same walk records facts for code generation: which blocks hold calls, and
// whether any quadruple of the method may raise.
//
// Variables: the locals (kind 1) and three argument slots (kind 2, index 0
// to 2), nlocals + 3 in all; a long or double also covers the next variable.
// With at most 64 variables a set is one 64-bit word, else an array of them
// (item i at bit 63 - i mod 64 of word i / 64, the solver's numbering).
//
// Requires the quadruple form; invalidates nothing.  Callers clear the
// liveness-unavailable state bit first; it is set again when the analysis
// does not run to its end.
#include <string.h>

#include <array>
#include "base/base.h"
#include "base/vmlink.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"

namespace {

constexpr u4 EXTRA_SLOTS = 3;     // argument slots 0..2 are tracked after the locals

// A set as a pointer to its words: the slot itself in the word form.
u8* set_of(u8& slot, bool vec) { return vec ? df_vec(slot) : &slot; }

struct live_ctx {
    method_compile_context* m;
    dataflow_pass_context* pc;
    u4 nvars;
    u4 nlocals;
    u4 words;
    bool vec;
    const u8* exit;       // the pass context's exit set
    const u8* handler;    // its handler set
};

void set_add(u8* s, u4 v) { s[v >> 6] |= ABIT_llshr[v & 63]; }
void set_del(u8* s, u4 v) { s[v >> 6] &= ~ABIT_llshr[v & 63]; }
bool set_has(const u8* s, u4 v) { return (s[v >> 6] & ABIT_llshr[v & 63]) != 0; }
void set_or(u8* d, const u8* s, u4 w)
{
    for (u4 i = 0; i < w; i++)
        d[i] |= s[i];
}
void set_minus(u8* d, const u8* s, u4 w)
{
    for (u4 i = 0; i < w; i++)
        d[i] &= ~s[i];
}
void set_all(u8* d, u4 nvars, u4 w)
{
    for (u4 i = 0; i < w; i++) {
        u4 rest = nvars - 64 * i;
        d[i] = rest >= 64 ? ~u8{0} : ~(~u8{0} >> rest);
    }
}
u4 set_count(const u8* s, u4 w)
{
    u4 n = 0;
    for (u4 i = 0; i < w; i++)
        n += static_cast<u4>(__builtin_popcountll(s[i]));
    return n;
}

// The tracked variables of one operand: the first and, for a two-slot value,
// the second; -1 when the slot is not tracked.
struct var_pair {
    s4 first;
    s4 second;
};

// What the walks read in an operand's kind byte (kind | type << 4) with one
// load instead of testing the kind and the type: a local, an argument slot
// of a tracked type, and whether it covers the next variable too.
constexpr u1 OPERAND_LOCAL = 0x01;
constexpr u1 OPERAND_ARGUMENT = 0x02;
constexpr u1 OPERAND_TWO = 0x04;        // a long or double local; a long argument
constexpr std::array<u1, 256> operand_classes()
{
    std::array<u1, 256> t{};
    for (u4 k = 0; k < 256; k++) {
        u1 kind = k & DFO_KIND_MASK;
        u1 type = static_cast<u1>(k >> QT_SHIFT);
        if (kind == QK_VARIABLE)
            t[k] = OPERAND_LOCAL | (type == QT_LONG || type == QT_DOUBLE ? OPERAND_TWO : 0);
        else if (kind == QK_ARGUMENT && (type == QT_INT || type == QT_REF || type == QT_LONG || type == QT_EADDR
                                          || type == QT_VMPTR))
            t[k] = OPERAND_ARGUMENT | (type == QT_LONG ? OPERAND_TWO : 0);
    }
    return t;
}
constexpr std::array<u1, 256> OPERAND_CLASS = operand_classes();
u1 operand_class(const df_operand* o) { return OPERAND_CLASS[o->kind & 0xFF]; }

[[gnu::always_inline]] inline var_pair operand_vars(const live_ctx& c, const df_operand* o)
{
    u1 cls = operand_class(o);
    if (cls & OPERAND_LOCAL) {
        if (o->number >= c.nlocals)
            return {-1, -1};
        bool two = (cls & OPERAND_TWO) && o->number + 1u < c.nlocals;
        return {o->number, two ? o->number + 1 : -1};
    }
    if (cls == 0)
        return {-1, -1};
    u4 b = o->number & 0xFF;
    if (b > 2)
        return {-1, -1};
    s4 first = static_cast<s4>(c.nlocals + b);
    return {first, (cls & OPERAND_TWO) && b + 1 <= 2 ? first + 1 : -1};
}

// The word form in one 64-bit word, or, with at most 32 variables, in its
// top half alone (variable i at bit 31 - i there): IA-32 handles a 32-bit
// word in one instruction and keeps more of them in registers.
template <typename W> W var_bit(u4 v);
template <> [[gnu::always_inline]] inline u8 var_bit<u8>(u4 v) { return ABIT_llshr[v]; }
template <> [[gnu::always_inline]] inline u4 var_bit<u4>(u4 v) { return 0x80000000u >> v; }
// A set of the 64-bit word form in W, and back.
template <typename W> W from_word(u8 set) { return static_cast<W>(sizeof(W) == 8 ? set : set >> 32); }
template <typename W> u8 to_word(W set) { return sizeof(W) == 8 ? static_cast<u8>(set) : static_cast<u8>(set) << 32; }
template <typename W> u4 bits_in(W set)
{
    return static_cast<u4>(sizeof(W) == 8 ? __builtin_popcountll(set) : __builtin_popcount(static_cast<u4>(set)));
}
template <typename W> u4 first_bit(W set)     // the variable of the top bit
{
    return static_cast<u4>(sizeof(W) == 8 ? __builtin_clzll(set) : __builtin_clz(static_cast<u4>(set)));
}
template <typename W> W all_vars(u4 nvars)
{
    u8 v = 0;
    set_all(&v, nvars, 1);
    return from_word<W>(v);
}

// The same as a set of the word form.
template <typename W> [[gnu::always_inline]] inline W operand_mask(const live_ctx& c, const df_operand* o)
{
    var_pair v = operand_vars(c, o);
    if (v.first < 0)
        return 0;
    W mask = var_bit<W>(static_cast<u4>(v.first));
    if (v.second >= 0)
        mask |= var_bit<W>(static_cast<u4>(v.second));
    return mask;
}

// The variables a quadruple reads, in the word form (df_for_each_source spelt
// out, so that the work per operand is inlined).
template <typename W> W sources_mask(const live_ctx& c, quadruple* q)
{
    switch (df_shape(q)) {
    case 1:
        return operand_mask<W>(c, df_opnd(&q->src1));
    case 2:
        return operand_mask<W>(c, df_opnd(&q->src1)) | operand_mask<W>(c, df_opnd(&q->src2));
    case 3: {
        W mask = 0;
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            mask |= operand_mask<W>(c, df_opnd(e));
        return mask;
    }
    default:
        return 0;
    }
}

bool in_try(const bbattr* b) { return (b->flags & BB_IN_TRY) != 0; }
bool may_raise(const quadruple* q) { return df_exception_class(q) != DF_CANNOT_RAISE; }
bool keeps_all_live(const quadruple* q) { return q->opcode == OPC_OTHER && quad_kind_nibble(q) == 2; }

void account(live_ctx& c, bbattr* b, quadruple* q)
{
    if (may_raise(q) && c.m->mb != nullptr)
        c.m->mb->compiled_flags |= MBC_MAY_RAISE;
    if (q->opcode >= OPC_ICALL && q->opcode <= OPC_CALL_MARK) {
        mcc_call_quads(c.m)++;
        u4 kind = quad_kind_nibble(q);
        if (kind == 10 || kind == 11)
            mcc_call_quads_10_11(c.m)++;
    }
    if (NeedCall(q)) {
        b->flags2 |= BB2_HOLDS_CALL;
        bool fp_call = q->opcode == OPC_DOP1 && (q->op == 31 || q->op == 32);
        bool cmov_compare = orva_processor_cmov_support != 0
                            && (q->opcode == OPC_FCMP || q->opcode == OPC_DCMP || q->opcode == OPC_FCMP_BRANCH
                                || q->opcode == OPC_DCMP_BRANCH);
        if (fp_call || cmov_compare)
            b->flags |= BB_HOLDS_CALL_KIND;
    }
}

// The walk both forms of GEN and KILL make over a block: its live
// quadruples last first, each accounted when asked, each given to `step`
// when the sets are built.
template <typename F>
[[gnu::always_inline]] inline void gen_kill_walk(live_ctx& c, bbattr* b, bool accounting, bool sets, F step)
{
    for (u4 k = b->quad_count; k-- > 0;) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        if (accounting)
            account(c, b, q);
        if (sets)
            step(q);
    }
}

// GEN and KILL of one block in the vector form (null sets: accounting only).
void init_block_vec(live_ctx& c, bbattr* b, u8* gen, u8* kill, bool accounting)
{
    gen_kill_walk(c, b, accounting, gen != nullptr, [&](quadruple* q) {
        if (keeps_all_live(q)) {
            set_all(gen, c.nvars, c.words);
            memset(kill, 0, 8 * c.words);
        }
        if (q->opcode == OPC_JSR) {
            set_or(gen, c.exit, c.words);
            set_minus(kill, c.exit, c.words);
        }
        var_pair dv = operand_vars(c, df_opnd(&q->result));
        const s4 defs[2] = {dv.first, dv.second};
        for (s4 v : defs)
            if (v >= 0) {
                set_del(gen, static_cast<u4>(v));
                set_add(kill, static_cast<u4>(v));
            }
        df_for_each_source(q, [&](df_operand* o) {
            var_pair sv = operand_vars(c, o);
            const s4 uses[2] = {sv.first, sv.second};
            for (s4 v : uses)
                if (v >= 0) {
                    set_add(gen, static_cast<u4>(v));
                    set_del(kill, static_cast<u4>(v));
                }
        });
        if (in_try(b) && may_raise(q)) {
            set_or(gen, c.handler, c.words);
            set_minus(kill, c.handler, c.words);
        }
    });
}

// GEN and KILL of one block in the word form (null sets: accounting only):
// each operand is one mask and the sets stay in registers.
template <typename W> void init_block_word(live_ctx& c, bbattr* b, u8* gen_set, u8* kill_set, bool accounting)
{
    bool sets = gen_set != nullptr;
    W gen = 0;
    W kill = 0;
    const W all = all_vars<W>(c.nvars);
    const W exit = from_word<W>(*c.exit);
    const W handler = from_word<W>(*c.handler);
    const bool try_range = in_try(b);
    gen_kill_walk(c, b, accounting, sets, [&](quadruple* q) {
        if (keeps_all_live(q)) {
            gen = all;
            kill = 0;
        }
        if (q->opcode == OPC_JSR) {
            gen |= exit;
            kill &= ~exit;
        }
        W defs = operand_mask<W>(c, df_opnd(&q->result));
        gen &= ~defs;
        kill |= defs;
        W uses = sources_mask<W>(c, q);
        gen |= uses;
        kill &= ~uses;
        if (try_range && may_raise(q)) {
            gen |= handler;
            kill &= ~handler;
        }
    });
    if (sets) {
        *gen_set = to_word(gen);
        *kill_set = to_word(kill);
    }
}

bool block_walked(const method_compile_context* m, u4 i)
{
    const bbattr* b = m->bb_table[i];
    return b->quad_count > 0 && !(b->flags & BB_DEAD);
}

live_ctx context_of(method_compile_context* m, dataflow_pass_context* pc, dataflow_pass_descriptor* d, bool vec)
{
    live_ctx c{m, pc, static_cast<u4>(d->n), m->local_count, df_words(d->n), vec, nullptr, nullptr};
    c.exit = vec ? reinterpret_cast<const u8*>(pc->exit_set[0]) : reinterpret_cast<const u8*>(pc->exit_set);
    c.handler = vec ? reinterpret_cast<const u8*>(pc->handler_set[0]) : reinterpret_cast<const u8*>(pc->handler_set);
    return c;
}

// `counted`: the walk also does the accounting (see dataflow_Q_livevar for
// the one walk that leaves it out).
int init_sets(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
              dataflow_pass_descriptor* d, bool vec, bool counted = true)
{
    live_ctx c = context_of(m, pc, d, vec);
    bool accounting = counted && !(pc->flags & DFP_LIVE_BLOCKS_ONLY);
    bool with_sets = !(pc->flags & DFP_LIVE_ACCOUNTING) && sets != nullptr;
    if (accounting) {
        mcc_call_quads(m) = 0;
        mcc_call_quads_10_11(m) = 0;
    }
    for (u4 i = 1; i + 1 < m->bb_count && i < nblocks; i++) {
        if (!block_walked(m, i))
            continue;
        u8* gen = with_sets ? set_of(sets[i].gen, vec) : nullptr;
        u8* kill = with_sets ? set_of(sets[i].kill, vec) : nullptr;
        if (with_sets && vec) {
            memset(set_of(sets[i].in, vec), 0, 8 * c.words);
            memset(gen, 0, 8 * c.words);
            memset(kill, 0, 8 * c.words);
        } else if (with_sets) {
            sets[i].in = 0;     // the word form stores GEN and KILL whole
        }
        if (vec)
            init_block_vec(c, m->bb_table[i], gen, kill, accounting);
        else if (c.nvars <= 32)
            init_block_word<u4>(c, m->bb_table[i], gen, kill, accounting);
        else
            init_block_word<u8>(c, m->bb_table[i], gen, kill, accounting);
    }
    return 0;
}

// The block fields the register manager reads.
void store_block_set(live_ctx& c, u4* field, const u8* set)
{
    if (!c.vec) {
        field[0] = static_cast<u4>(*set);
        field[1] = static_cast<u4>(*set >> 32);
        return;
    }
    auto* copy = static_cast<u8*>(jit_wmem_alloc(c.m->pool1, 8 * c.words));
    memcpy(copy, set, 8 * c.words);
    field[0] = reinterpret_cast<u4>(copy);
    field[1] = 0;
}

struct last_use_table {
    df_last_use*** rows;    // [local][block]
    bool on;
};

void note_last_use(method_compile_context* m, last_use_table& t, u4 local, u4 block, u4 index)
{
    if (!t.on || local >= m->local_count)
        return;
    auto* node = static_cast<df_last_use*>(jit_wmem_alloc(m->pool1, sizeof(df_last_use)));
    node->tag = 0xFFFF;
    node->index = static_cast<u2>(index);
    node->next = t.rows[local][block];
    t.rows[local][block] = node;
}

// The locals live into block `id` with no last use in it get the mark 1:
// the set bits of IN, item 64 i + j at bit 63 - j of word i.
void mark_live_through(const live_ctx& c, last_use_table& t, u4 id, const u8* in)
{
    for (u4 i = 0; i < c.words && 64 * i < c.nlocals; i++) {
        for (u8 bits = in[i]; bits != 0; bits &= ~ABIT_llshr[__builtin_clzll(bits)]) {
            u4 v = 64 * i + static_cast<u4>(__builtin_clzll(bits));
            if (v >= c.nlocals)
                break;          // the argument slots follow the locals
            if (t.rows[v][id] == nullptr)
                t.rows[v][id] = reinterpret_cast<df_last_use*>(1);
        }
    }
}

// A quadruple that may raise inside a try range reads what the handlers
// read: the locals this makes live die here, in increasing order.
void add_handler_reads(live_ctx& c, last_use_table& t, u8* live, u4& count, u4 id, u4 index)
{
    for (u4 i = 0; i < c.words; i++) {
        u8 added = c.handler[i] & ~live[i];
        if (added == 0)
            continue;
        live[i] |= added;
        count += static_cast<u4>(__builtin_popcountll(added));
        // Item 64 i + j is bit 63 - j: from the top bit down.
        while (t.on && added != 0) {
            u4 j = static_cast<u4>(__builtin_clzll(added));
            if (64 * i + j < c.nlocals)
                note_last_use(c.m, t, 64 * i + j, id, index);
            added &= ~ABIT_llshr[j];
        }
    }
}

// The live set of the final walk in its two forms: the array of words, and
// one word (32 or 64 variables) kept in a register with the whole sets the
// walk adds to it.
struct array_live {
    u8* words;
    bool has(u4 v) const { return set_has(words, v); }
    void add(u4 v) { set_add(words, v); }
    void del(u4 v) { set_del(words, v); }
    u4 size(const live_ctx& c) const { return set_count(words, c.words); }
    void add_all(const live_ctx& c) { set_all(words, c.nvars, c.words); }
    void add_exit(const live_ctx& c) { set_or(words, c.exit, c.words); }
    void add_handler(live_ctx& c, last_use_table& t, u4& count, u4 id, u4 index)
    {
        add_handler_reads(c, t, words, count, id, index);
    }
};
template <typename W> struct word_live {
    W& word;
    W all;
    W exit;
    W handler;
    bool has(u4 v) const { return (word & var_bit<W>(v)) != 0; }
    void add(u4 v) { word |= var_bit<W>(v); }
    void del(u4 v) { word &= ~var_bit<W>(v); }
    u4 size(const live_ctx&) const { return bits_in(word); }
    void add_all(const live_ctx&) { word = all; }
    void add_exit(const live_ctx&) { word |= exit; }
    // As add_handler_reads.
    void add_handler(live_ctx& c, last_use_table& t, u4& count, u4 id, u4 index)
    {
        W added = handler & ~word;
        word |= added;
        count += bits_in(added);
        while (t.on && added != 0) {
            u4 j = first_bit(added);
            if (j < c.nlocals)
                note_last_use(c.m, t, j, id, index);
            added &= ~var_bit<W>(j);
        }
    }
};

// Marks one access: a definition (dest) or a read.  `count` follows the
// size of `live`.
template <typename S>
[[gnu::always_inline]] inline void mark_access(live_ctx& c, last_use_table& t, df_operand* o, S& live, u4& count,
                                               bool dest, u4 block, u4 index)
{
    var_pair vs = operand_vars(c, o);
    if (vs.first < 0)
        return;
    for (int slot = 0; slot < 2; slot++) {
        s4 v = slot == 0 ? vs.first : vs.second;
        if (v < 0)
            continue;
        u2 bit = slot == 0 ? DFO_DEAD : DFO_DEAD2;
        bool is_live = live.has(static_cast<u4>(v));
        if (dest) {
            if (is_live) {
                o->kind &= static_cast<u2>(~bit);
                live.del(static_cast<u4>(v));
                count--;
            } else {
                o->kind |= bit;
            }
        } else if (!is_live) {
            o->kind |= bit;
            live.add(static_cast<u4>(v));
            count++;
            if (df_kind(o) == QK_VARIABLE)
                note_last_use(c.m, t, static_cast<u4>(v), block, index);
        } else {
            o->kind &= static_cast<u2>(~bit);
        }
    }
}

// The marks of one block and its largest live count, `live` starting as
// the block's OUT.
template <typename S> void final_block(live_ctx& c, last_use_table& t, u4 id, S live, const u8* in)
{
    bbattr* b = c.m->bb_table[id];
    const bool try_range = in_try(b);
    // The size of `live`, kept up to date instead of counted after every
    // quadruple: only the whole-set steps count again.
    u4 count = live.size(c);
    u4 maximum = count;
    for (u4 k = b->quad_count; k-- > 0;) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        if (keeps_all_live(q)) {
            live.add_all(c);
            count = live.size(c);
        }
        if (q->opcode == OPC_JSR) {
            live.add_exit(c);
            count = live.size(c);
        }
        mark_access(c, t, df_opnd(&q->result), live, count, true, id, k);
        switch (df_shape(q)) {
        case 1:
            mark_access(c, t, df_opnd(&q->src1), live, count, false, id, k);
            break;
        case 2:
            mark_access(c, t, df_opnd(&q->src1), live, count, false, id, k);
            mark_access(c, t, df_opnd(&q->src2), live, count, false, id, k);
            break;
        case 3:
            for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
                mark_access(c, t, df_opnd(e), live, count, false, id, k);
            break;
        default:
            break;
        }
        if (try_range && may_raise(q))
            live.add_handler(c, t, count, id, k);
        if (count > maximum)
            maximum = count;
    }
    bb_live_max(b) = maximum & 0xFFFF;
    if (t.on)
        mark_live_through(c, t, id, in);
}

// final_block in the word form.
template <typename W> void final_block_word(live_ctx& c, last_use_table& t, u4 id, W live, const u8* in)
{
    final_block(c, t, id,
                word_live<W>{live, all_vars<W>(c.nvars), from_word<W>(*c.exit), from_word<W>(*c.handler)}, in);
}

int final_sets(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets, u4 nblocks,
               dataflow_pass_descriptor* d, bool vec)
{
    live_ctx c = context_of(m, pc, d, vec);
    bool marks = !(pc->flags & DFP_LIVE_BLOCKS_ONLY);
    last_use_table t{nullptr, marks && (pc->flags & DFP_LAST_USE_TABLE) != 0};
    if (t.on) {
        u4 nb = m->bb_count > 1 ? m->bb_count - 1 : 1;
        t.rows = static_cast<df_last_use***>(jit_wmem_alloc(m->pool1, (m->local_count + 1) * sizeof(void*)));
        for (u4 v = 0; v < m->local_count; v++) {
            t.rows[v] = static_cast<df_last_use**>(jit_wmem_alloc(m->pool1, nb * sizeof(void*)));
            memset(t.rows[v], 0, nb * sizeof(void*));
        }
        mcc_last_use_table(m) = reinterpret_cast<u4>(t.rows);
    }
    u8* live = static_cast<u8*>(jit_wmem_alloc(m->pool2, 8 * c.words));
    for (u4 i = 1; i + 1 < m->bb_count && i < nblocks; i++) {
        if (!block_walked(m, i))
            continue;
        bbattr* b = m->bb_table[i];
        const u8* in = set_of(sets[i].in, vec);
        const u8* out = set_of(sets[i].out, vec);
        store_block_set(c, df_bb_live_in(b), in);
        store_block_set(c, df_bb_live_out(b), out);
        if (!marks)
            continue;
        if (vec) {
            memcpy(live, out, 8 * c.words);
            final_block(c, t, i, array_live{live}, in);
        } else if (c.nvars <= 32) {
            final_block_word<u4>(c, t, i, from_word<u4>(*out), in);
        } else {
            final_block_word<u8>(c, t, i, *out, in);
        }
    }
    return 0;
}

int LiveVar_Q_Init_DataFlow_B(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* s, u4 n,
                              dataflow_pass_descriptor* d)
{
    return init_sets(m, pc, s, n, d, false);
}
int LiveVar_Q_Init_DataFlow_V(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* s, u4 n,
                              dataflow_pass_descriptor* d)
{
    return init_sets(m, pc, s, n, d, true);
}
// The sets alone, for the walk before the one that counts.
int LiveVar_Q_Init_Uncounted_B(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* s, u4 n,
                               dataflow_pass_descriptor* d)
{
    return init_sets(m, pc, s, n, d, false, false);
}
int LiveVar_Q_Init_Uncounted_V(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* s, u4 n,
                               dataflow_pass_descriptor* d)
{
    return init_sets(m, pc, s, n, d, true, false);
}
int LiveVar_Q_Final_DataFlow_B(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* s, u4 n,
                               dataflow_pass_descriptor* d)
{
    return final_sets(m, pc, s, n, d, false);
}
int LiveVar_Q_Final_DataFlow_V(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* s, u4 n,
                               dataflow_pass_descriptor* d)
{
    return final_sets(m, pc, s, n, d, true);
}

// Gives the pass context an exit and a handler set for nvars variables (word
// form in place, else arrays from the first work pool: reaching definitions
// reads them after later passes have reused arena 1).  The exit set starts
// full or empty, the handler set empty.  pc->word3 records the variable
// count the sets were made for.
bool prepare_side_sets(method_compile_context* m, dataflow_pass_context* pc, u4 nvars, bool all)
{
    u4 w = df_words(static_cast<s4>(nvars));
    if (nvars <= static_cast<u4>(DF_WORD_ITEMS)) {
        u8 v = 0;
        if (all)
            set_all(&v, nvars, 1);
        pc->exit_set[0] = static_cast<u4>(v);
        pc->exit_set[1] = static_cast<u4>(v >> 32);
        pc->handler_set[0] = pc->handler_set[1] = 0;
    } else {
        auto* exit = static_cast<u8*>(jit_wmem_alloc(m->pool1, 8 * w));
        auto* handler = static_cast<u8*>(jit_wmem_alloc(m->pool1, 8 * w));
        if (exit == nullptr || handler == nullptr)
            return false;
        memset(handler, 0, 8 * w);
        if (all)
            set_all(exit, nvars, w);
        else
            memset(exit, 0, 8 * w);
        pc->exit_set[0] = reinterpret_cast<u4>(exit);
        pc->handler_set[0] = reinterpret_cast<u4>(handler);
        pc->exit_set[1] = pc->handler_set[1] = 0;
    }
    pc->word3 = nvars;
    return true;
}

// The word form clears the slots themselves; the vector form clears the
// storage in one call where the sets lie as Alloc_DataFlow laid them out
// (each block's four sets in a row, the blocks one after the other).
void clear_block_sets(dataflow_block_sets* sets, u4 nblocks, u4 w, bool vec)
{
    if (!vec) {
        for (u4 b = 0; b < nblocks; b++) {
            sets[b].in = sets[b].out = sets[b].gen = sets[b].kill = 0;
            sets[b].touched = 0;
        }
        return;
    }
    u8* base = nblocks > 0 ? df_vec(sets[0].in) : nullptr;
    bool one_piece = base != nullptr;
    for (u4 b = 0; b < nblocks && one_piece; b++) {
        u8* at = base + 4 * w * b;
        one_piece = df_vec(sets[b].in) == at && df_vec(sets[b].out) == at + w && df_vec(sets[b].gen) == at + 2 * w
                    && df_vec(sets[b].kill) == at + 3 * w;
    }
    if (one_piece)
        memset(base, 0, 32 * w * nblocks);
    for (u4 b = 0; b < nblocks; b++) {
        if (!one_piece) {
            u8* slots[4] = {&sets[b].in, &sets[b].out, &sets[b].gen, &sets[b].kill};
            for (u8* s : slots)
                memset(set_of(*s, vec), 0, 8 * w);
        }
        sets[b].touched = 0;
    }
}

bool has_handlers(const method_compile_context* m)
{
    return df_exception_entries(m) > 0 || m->subroutine_count > 0;
}

// The register manager's copy of the handler set (same form as a block set).
void publish_handler_set(method_compile_context* m, dataflow_pass_context* pc, u4 nvars)
{
    u4* field = df_mcc_handler_set(m);
    if (nvars <= static_cast<u4>(DF_WORD_ITEMS)) {
        field[0] = pc->handler_set[0];
        field[1] = pc->handler_set[1];
        return;
    }
    u4 w = df_words(static_cast<s4>(nvars));
    auto* copy = static_cast<u8*>(jit_wmem_alloc(m->pool1, 8 * w));
    memcpy(copy, reinterpret_cast<const u8*>(pc->handler_set[0]), 8 * w);
    field[0] = reinterpret_cast<u4>(copy);
    field[1] = 0;
}

} // namespace

int compute_handler_live_sets(method_compile_context* m, dataflow_pass_context* pc, dataflow_block_sets* sets,
                              u4 nblocks, dataflow_pass_descriptor* d)
{
    u4 nvars = static_cast<u4>(d->n);
    bool vec = d->n > DF_WORD_ITEMS;
    u4 w = df_words(d->n);
    if (!prepare_side_sets(m, pc, nvars, true))
        return 0;
    Init_DataFlow(m, pc, sets, nblocks, d);
    Iter_DataFlow(m, pc, sets, nblocks, d);
    u8* exit = vec ? reinterpret_cast<u8*>(pc->exit_set[0]) : reinterpret_cast<u8*>(pc->exit_set);
    u8* handler = vec ? reinterpret_cast<u8*>(pc->handler_set[0]) : reinterpret_cast<u8*>(pc->handler_set);
    u8 exit_word = 0, handler_word = 0;
    u8* e = vec ? exit : &exit_word;
    u8* h = vec ? handler : &handler_word;
    memset(e, 0, 8 * w);
    memset(h, 0, 8 * w);
    bbattr* entry = m->bb_table[0];
    for (u4 k = 1; k < entry->succ_count; k++) {
        s4 s = static_cast<s4>(entry->succ[k]);
        u4 target = static_cast<u4>(s < 0 ? -s : s);
        if (target >= m->bb_count || target >= nblocks)
            continue;
        const u8* in = set_of(sets[target].in, vec);
        if (s <= 0) {
            set_or(e, in, w);
        } else if (m->bb_table[target]->flags & (BB_FROM_HANDLER | BB_HANDLER)) {
            // Every handler entry counts, also one the main flow reaches
            // first (it carries no reached-from-handler mark).
            set_or(h, in, w);
        }
    }
    if (!vec) {
        pc->exit_set[0] = static_cast<u4>(exit_word);
        pc->exit_set[1] = static_cast<u4>(exit_word >> 32);
        pc->handler_set[0] = static_cast<u4>(handler_word);
        pc->handler_set[1] = static_cast<u4>(handler_word >> 32);
    }
    clear_block_sets(sets, nblocks, w, vec);
    publish_handler_set(m, pc, nvars);
    return 1;
}

int dataflow_Q_livevar(method_compile_context* m, dataflow_pass_context* pc)
{
    u4 nvars = m->local_count + EXTRA_SLOTS;
    dataflow_pass_descriptor d{};
    d.n = static_cast<s4>(nvars);
    d.init_B = LiveVar_Q_Init_DataFlow_B;
    d.iter_B = RDFS_Iter_DataFlow_B;
    d.visit_B = Bwd_Visit_DataFlow_B;
    d.final_B = LiveVar_Q_Final_DataFlow_B;
    d.init_V = LiveVar_Q_Init_DataFlow_V;
    d.iter_V = RDFS_Iter_DataFlow_V;
    d.visit_V = Bwd_Visit_DataFlow_V;
    d.final_V = LiveVar_Q_Final_DataFlow_V;
    if (pc->flags & DFP_LIVE_ACCOUNTING) {
        init_sets(m, pc, nullptr, m->bb_count, &d, false);
        m->state_flags |= MCC_LIVENESS_UNAVAILABLE;
        return 0;
    }
    u4 nblocks = m->bb_count;
    dataflow_block_sets frame[DF_FRAME_SETS];
    dataflow_block_sets* sets = df_block_sets(m, frame, DF_FRAME_SETS);
    if (sets == nullptr)
        return 1;
    pc->flags |= DFP_BUSY;
    df_reset_arena1(pc);
    if (Alloc_DataFlow(m, pc, sets, nblocks, &d) == 0) {
        m->state_flags |= MCC_LIVENESS_UNAVAILABLE;
        pc->flags &= ~DFP_BUSY;
        return 1;
    }
    if (has_handlers(m)) {
        // The main walk below does the accounting again, from zero, over
        // the same quadruples: the walk for the handler sets leaves it out.
        dataflow_pass_descriptor uncounted = d;
        uncounted.init_B = LiveVar_Q_Init_Uncounted_B;
        uncounted.init_V = LiveVar_Q_Init_Uncounted_V;
        if (compute_handler_live_sets(m, pc, sets, nblocks, &uncounted) == 0) {
            m->state_flags |= MCC_LIVENESS_UNAVAILABLE;
            pc->flags &= ~DFP_BUSY;
            return 0;
        }
    } else {
        // No jsr and no try range: both sets empty, for this variable count.
        prepare_side_sets(m, pc, nvars, false);
        u4* field = df_mcc_handler_set(m);
        field[0] = field[1] = 0;
    }
    Init_DataFlow(m, pc, sets, nblocks, &d);
    Iter_DataFlow(m, pc, sets, nblocks, &d);
    Final_DataFlow(m, pc, sets, nblocks, &d);
    Free_DataFlow(m, pc, sets, nblocks, &d);
    pc->flags &= ~DFP_BUSY;
    return 0;
}
