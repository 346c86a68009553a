// The vocabulary the three null-check passes over quadruples share (see
// df_nullcheck.cpp): sets of locals by block, the quadruple facts (which
// local a quadruple checks, dereferences or defines, barriers), the
// receiver and entry tests and the block chain.  Internal to
// df_nullcheck.cpp, df_nullexception.cpp and df_nullcheck_explicit.cpp.
#ifndef ORVA_DATAFLOW_DF_NULLCHECK_H
#define ORVA_DATAFLOW_DF_NULLCHECK_H

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_sweep.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

namespace nullcheck {

// ---- sets -----------------------------------------------------------------------------

struct block_slots {
    u8* base = nullptr;
    u4 words = 1;       // 64-bit words per set
    u4 slots = 0;       // sets per block
    u8* at(u4 block, u4 slot) const { return base + (static_cast<size_t>(block) * slots + slot) * words; }
};

// Sets of `slots` slots for every block; false when they would pass `limit`
// bytes (0: no limit), counted as `counted` slots per block.
inline bool alloc_slots(method_compile_context* m, dataflow_pass_context* pc, block_slots* s, u4 nvars, u4 slots,
                 u4 limit, u4 counted = 0)
{
    s->words = nvars > 64 ? df_words(static_cast<s4>(nvars)) : 1;
    s->slots = slots;
    u8 bytes = static_cast<u8>(m->bb_count) * slots * s->words * 8;
    u8 measured = static_cast<u8>(m->bb_count) * (counted != 0 ? counted : slots) * s->words * 8;
    if (limit != 0 && measured > limit)
        return false;
    s->base = static_cast<u8*>(df_alloc(m, pc, static_cast<u4>(bytes)));
    if (s->base == nullptr)
        return false;
    memset(s->base, 0, static_cast<size_t>(bytes));
    return true;
}

inline bool has(const u8* v, u4 x) { return df_vtest(v, x); }
inline void add(u8* v, u4 x) { df_vset(v, x); }
inline void drop(u8* v, u4 x) { df_vclear(v, x); }
inline void fill(u8* v, u4 w, u8 value) { for (u4 i = 0; i < w; i++) v[i] = value; }
// Sets are mostly one word: plain loops cost less than calls into the C
// library.
inline void copy(u8* d, const u8* a, u4 w)
{
    for (u4 i = 0; i < w; i++)
        d[i] = a[i];
}
inline bool empty(const u8* v, u4 w)
{
    for (u4 i = 0; i < w; i++)
        if (v[i] != 0)
            return false;
    return true;
}
inline bool same(const u8* a, const u8* b, u4 w)
{
    for (u4 i = 0; i < w; i++)
        if (a[i] != b[i])
            return false;
    return true;
}
// Calls fn(x) for each local x of the set, in increasing order.
template <typename F> inline void each_member(const u8* v, u4 w, F fn)
{
    for (u4 j = 0; j < w; j++)
        for (u8 left = v[j]; left != 0; left &= ~ABIT_llshr[__builtin_clzll(left)])
            fn(j * 64 + static_cast<u4>(__builtin_clzll(left)));
}
// d = a | (b & ~c)
inline void gen_kill(u8* d, const u8* a, const u8* b, const u8* c, u4 w)
{
    for (u4 i = 0; i < w; i++)
        d[i] = a[i] | (b[i] & ~c[i]);
}

// ---- quadruple facts --------------------------------------------------------------------

constexpr u1 KIND_REF_LOCAL = QK_VARIABLE | QT_REF << QT_SHIFT;     // 0x21
constexpr u2 NO_NULL_EXCEPTION = QC_NO_NULL_EXCEPTION;
constexpr u4 BB2_REMOVED_FACTS = 0x2000;      // holds every fact (check passes), passes nothing on
constexpr u4 BB2_FACTS_RESET = 0x100000;

inline u4 attr(const quadruple* q) { return opc_info_quadruple[q->opcode]; }
inline bool flagged(const quadruple* q) { return (q->flags_a & QA_NULLCHECK_VARIANT) != 0; }
inline void set_flagged(quadruple* q) { q->flags_a |= QA_NULLCHECK_VARIANT; }
inline bool walked(const bbattr* b) { return b->quad_count != 0 && !(b->flags & BB_DEAD); }

// A local of the method's numbering, or -1.
inline s4 local_of(const quad_operand& o, u4 nvars)
{
    return (o.kind & QK_KIND_MASK) == QK_VARIABLE && o.number < nvars ? o.number : -1;
}

inline bool null_constant(const quad_operand& o) { return (o.kind & QK_KIND_MASK) == QK_IMMEDIATE && o.number == 0; }

// The object operand of a dereference: the first source, or with an operand
// list its first entry; false when the list is empty.
inline bool object_operand_of(const quadruple* q, u1* kind, u2* number)
{
    if (df_shape(q) == QC_SRC_LIST) {
        const quad_operand_list_entry* e = quad_list_head(q);
        if (e == nullptr)
            return false;
        *kind = static_cast<u1>(e->kind & 0xFF);
        *number = e->number;
    } else {
        *kind = q->src1.kind;
        *number = q->src1.number;
    }
    return true;
}

// The local a dereference reads its object from, or -1.  `ref_only` asks
// for the reference kind byte.
inline s4 object_local(const quadruple* q, u4 nvars, bool ref_only)
{
    u1 kind;
    u2 number;
    if (!object_operand_of(q, &kind, &number))
        return -1;
    if (ref_only ? kind != KIND_REF_LOCAL : (kind & QK_KIND_MASK) != QK_VARIABLE)
        return -1;
    return number < nvars ? number : -1;
}

inline bool dereferences(const quadruple* q) { return (attr(q) & OPA_MAY_RAISE) != 0; }

// A quadruple past which no check moves: a side effect, or another exception.
inline bool barrier(const quadruple* q)
{
    return q->opcode != OPC_NULLCHECK && ((attr(q) & OPA_SIDE_EFFECT) || df_exception_class(q) != DF_CANNOT_RAISE);
}

// The local a quadruple defines, or -1; *two when it takes two slots.
inline s4 defined_local(const quadruple* q, u4 nvars, bool* two)
{
    s4 x = local_of(q->result, nvars);
    *two = x >= 0 && df_two_slot_type((q->result.kind >> QT_SHIFT) & 0xF);
    return x;
}

inline void kill(u8* v, s4 x, bool two, u4 nvars)
{
    drop(v, static_cast<u4>(x));
    if (two && static_cast<u4>(x) + 1 < nvars)
        drop(v, static_cast<u4>(x) + 1);
}
inline void define(u8* v, s4 x, bool two, u4 nvars)
{
    add(v, static_cast<u4>(x));
    if (two && static_cast<u4>(x) + 1 < nvars)
        add(v, static_cast<u4>(x) + 1);
}

// While the compilation records inlined frames, the exception of a check
// names the inlined body of its quadruple, and so does the fault of a
// dereference: a check hands its duty only to a check or dereference of the
// same body (a receiver check of an inlined call belongs to the caller's
// frame, the callee's first dereference to the callee's).
inline bool frames_recorded(const method_compile_context* m) { return (m->state_flags & MCC_UNRESOLVED_BODY) != 0; }

// The receiver is a fact only in an instance method whose local 0 keeps it.
inline bool receiver_fixed(const method_compile_context* m)
{
    return m->mb != nullptr && !(m->mb->access & ACC_STATIC) && !(m->state_flags & MCC_RECEIVER_NOT_FIXED);
}

// The copy of incoming argument 0 into a local: the receiver under the
// receiver test, any value otherwise.
inline bool receiver_copy(const method_compile_context* m, const quadruple* q)
{
    return receiver_fixed(m) && (attr(q) & OPA_LOCAL_COPY) && (q->src1.kind & QK_KIND_MASK) == QK_ARGUMENT
           && q->src1.number == 0;
}

inline bool is_entry(const method_compile_context* m, u4 block)
{
    const bbattr* e = m->bb_table[0];
    for (u4 k = 0; k < e->succ_count; k++)
        if (bb_succ_block(e->succ[k]) == block)
            return true;
    return false;
}

// A removed block that holds every fact; never an entry of the method (the
// interpreter-transfer entry carries the same flag and knows nothing).
inline bool holds_every_fact(const method_compile_context* m, const bbattr* b)
{
    return (b->flags2 & BB2_REMOVED_FACTS) && !(b->flags2 & BB2_FACTS_RESET) && !(b->flags2 & BB2_EMPTY_ENTRY)
           && !is_entry(m, b->id);
}

// The block chain: whether block b continues the walk of `prev`.
inline bool continues_chain(const bbattr* b, const bbattr* prev)
{
    if (prev == nullptr || b->pred_count != 1 || (b->flags & BB_HANDLER))
        return false;
    return (prev->succ_count > 0 && prev->succ[0] == b->id) || (prev->succ_count > 1 && prev->succ[1] == b->id);
}

// Propagation and explicit removal run on quadruples with locals, unless NQNULLCHECK; the block
// order is the depth-first list.  False when the pass does not run.
inline bool start_pass(method_compile_context* m, dataflow_pass_context* pc, u4* count, u4** order)
{
    if ((compile_option2_flag & OPT2_NQNULLCHECK) || !(m->state_flags & MCC_QUAD_FORM) || m->local_count == 0)
        return false;
    pc->flags |= DFP_BUSY;
    df_reset_arena1(pc);
    CreateDFSforDFQuadruple(m, pc, count, order);
    return true;
}

} // namespace nullcheck

#endif // ORVA_DATAFLOW_DF_NULLCHECK_H
