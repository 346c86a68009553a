// Null checks over quadruples: three passes that share one vocabulary.
//
//  - `dataflow_Q_nullcheck` proves locals non-null (forward availability over
//    the blocks, seeded by checks, dereferences, allocations, constant loads,
//    a few String methods and copies of proven locals), deletes the explicit
//    checks of proven locals, folds null tests of them, marks checkcasts of
//    them, and places a check at the end of a block from which every path
//    checks the local anyway (backward anticipation), which makes those later
//    checks redundant.  Asked to (DFP_PROVE_ACCESSES, the run that ends the
//    loop optimizer, whose checks in front of the loops prove the arrays the
//    bodies read), it also marks the array reads of proven locals as raising
//    no NullPointerException; dead-store elimination deletes a dead marked
//    read once the null-exception propagation has run.
//  - `dataflow_Q_eliminate_explicit_nullcheck` (df_nullcheck_explicit.cpp) deletes checks flagged
//    `explicit` when a dereference of the same local raises the same
//    exception first on every path (before any barrier or redefinition);
//    those dereferences lose their "raises no null-pointer exception" flag.
//  - `dataflow_Q_nullexception_propa` (df_nullexception.cpp) deletes the unflagged checks: their
//    duty passes to the dereferences of the local that follow, which lose
//    their "raises no null-pointer exception" flag, and an array read its
//    mark: its proof was the deleted check.  After it the marks are final
//    (DFP_DUTIES_SETTLED).
//
// While the compilation records inlined frames, an exception names the
// inlined method of the check or dereference that raises it, so none of the
// three moves a check's duty from one inlined body to another: a placed
// check only stands for checks of its own body, and a check stays when a
// check or dereference of another body would take it over.
//
// The vocabulary the three share is in df_nullcheck.h.
//
// Sets of locals are vectors of 64-bit words (local i is bit 63 - i of word
// i / 64); a method of up to 64 locals uses one word per set.  Each pass keeps
// one record of set slots per block.
//
// Walks share the block chain: blocks are taken in the visiting order,
// passing over block 0, empty blocks and removed ones; a block continues the
// chain of the block walked before it when it has exactly one predecessor and
// is that block's first or second successor, and a running set carries over
// only along a chain.
//
// What a proof may rest on: local 0 is the receiver only in an instance
// method whose receiver is fixed and whose local 0 nothing but the receiver's
// own copy defines; an incoming argument 0 is the receiver only under the
// same receiver test (a static method's argument 0 may be null).  Entries of
// the method (the successors of block 0: the first block, the handlers, the
// subroutines and the interpreter-transfer entry) know nothing but that
// receiver.
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_sweep.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

#include "dataflow/df_nullcheck.h"
#include "dataflow/df_fixpoint.h"

namespace {

using namespace nullcheck;

// Per local, the one inlined body that every check and dereference of it in
// the method comes from: SOLE_BODY_NONE when it has none, SOLE_BODY_MIXED
// when they come from several.
constexpr u4 SOLE_BODY_NONE = 0xFFFFFFFF, SOLE_BODY_MIXED = 0xFFFFFFFE;

u4* sole_bodies(const method_compile_context* m, u4 nvars)
{
    auto* sole = static_cast<u4*>(jit_wmem_alloc(m->pool1, nvars * sizeof(u4)));
    if (sole == nullptr)
        return nullptr;
    for (u4 x = 0; x < nvars; x++)
        sole[x] = SOLE_BODY_NONE;
    for (u4 id = 1; id < m->bb_count; id++) {
        const bbattr* b = m->bb_table[id];
        if (b == nullptr || !walked(b))
            continue;
        for (u4 k = 0; k < b->quad_count; k++) {
            const quadruple* q = b->catbl[k];
            if (df_deleted(q))
                continue;
            s4 y = q->opcode == OPC_NULLCHECK ? local_of(q->src1, nvars)
                   : dereferences(q)         ? object_local(q, nvars, false)
                                             : -1;
            if (y < 0 || static_cast<u4>(y) >= nvars)
                continue;
            u4& one = sole[y];
            one = one == SOLE_BODY_NONE || one == q->body ? q->body : SOLE_BODY_MIXED;
        }
    }
    return sole;
}

// Local 0 starts a walk proven only while nothing but the receiver's copy
// ever stores into it.
bool local0_holds_receiver(method_compile_context* m, const u4* order, u4 count)
{
    if (!receiver_fixed(m) || m->local_count == 0)
        return false;
    for (u4 i = 1; i < count; i++) {
        bbattr* b = m->bb_table[order[i]];
        if (!walked(b))
            continue;
        for (u4 k = 0; k < b->quad_count; k++) {
            const quadruple* q = b->catbl[k];
            bool two;
            if (!df_deleted(q) && defined_local(q, m->local_count, &two) == 0 && !receiver_copy(m, q))
                return false;
        }
    }
    return true;
}

// The method's known String methods: their result is never null.
bool known_string_method(const bbattr* b, const quadruple* q)
{
    if (q->opcode != OPC_ACALL || (q->subcode & QS_UNRESOLVED))
        return false;
    const methodblock* callee = nullptr;
    if (q->op == 0) {
        callee = reinterpret_cast<const methodblock*>(q->value);
    } else {
        const classblock* cb = b->mb != nullptr ? b->mb->clazz : nullptr;
        if (cb == nullptr || cb->constantpool == nullptr || q->op >= cb->constantpool_count)
            return false;
        const u1* tags = reinterpret_cast<const u1*>(cb->constantpool[0]);
        if (tags[q->op] != (CONSTANT_RESOLVED | CONSTANT_Methodref))
            return false;
        callee = reinterpret_cast<const methodblock*>(cb->constantpool[q->op]);
    }
    if (callee == nullptr || callee->clazz == nullptr || callee->name == nullptr)
        return false;
    const classblock* cls = callee->clazz;
    if (!(cls->access & ACC_FINAL) || cls->name == nullptr || strncmp(cls->name, "java/lang/String", 16) != 0)
        return false;
    static const char* const names[] = {"append", "valueOf", "toString", "substring"};
    for (const char* n : names)
        if (strcmp(callee->name, n) == 0)
            return true;
    return false;
}

// ---- the proving pass -------------------------------------------------------------------
//
// The walks and the solve are built for two set widths: W = 1, one word a set
// (methods of up to 64 locals, nearly all: a local's bit needs no word index
// and the word loops vanish), and W = 0, the run's width.

enum { S_EARLY, S_BARRED, S_IN, S_OUT, S_INSERT, S_PROVEN, S_DEFINED, S_ANTIC, S_SLOTS };
enum { E_IN_BLOCK, E_AHEAD_ENTRY, E_AHEAD_EXIT };

// What the first walk learns of a block for the rewrite (walk_notes).
constexpr u1 WN_SEEN = 0x1;         // walked already: the order lists it again
constexpr u1 WN_EDITS = 0x2;        // holds a check of a local, a checkcast, a null test or (proving
                                    // accesses) an array read: quadruples the rewrite may edit
constexpr u1 WN_COPIES = 0x4;       // a copy of a local defines a local: what it proves depends on
                                    // the running set

struct branch_fact {
    u2 successor;
    u2 local;
};

struct nullcheck_pass {
    method_compile_context* m;
    dataflow_pass_context* pc;
    u4 nvars;
    u4 w;
    block_slots sets;
    block_slots explicit_sets;          // base null until a flagged check is seen
    branch_fact* facts;                 // null until a null test is seen
    const u4* order;
    u4 count;
    bool start_has_receiver;
    bool receiver_fixed;                // receiver_fixed(m), asked per definition
    bool single_chain;
    bool walked_twice;                  // the order lists some block twice
    u8* scratch;
    u1* walk_notes;                     // per block: WN_* bits of the first walk
    u4 walked_blocks;                   // distinct blocks of the first walk
    u4* sole_body;                      // while frames are recorded: per local, as sole_bodies
    bool sole_checked;                  // sole_body has been made to answer for the method
    u4 removed;
    u4 inserted;
    u4 folded;
};

template <u4 W> inline u4 width(const nullcheck_pass& p) { return W != 0 ? W : p.w; }

// One-word sets: every local is below 64.
template <u4 W> inline u4 word_at(u4 x) { return W == 1 ? 0 : x >> 6; }
template <u4 W> inline u8 bit_at(u4 x) { return ABIT_llshr[W == 1 ? x : x & 63]; }
template <u4 W> inline bool has_w(const u8* v, u4 x) { return (v[word_at<W>(x)] & bit_at<W>(x)) != 0; }
template <u4 W> inline void add_w(u8* v, u4 x) { v[word_at<W>(x)] |= bit_at<W>(x); }
template <u4 W> inline void drop_w(u8* v, u4 x) { v[word_at<W>(x)] &= ~bit_at<W>(x); }
template <u4 W> inline void kill_w(u8* v, s4 x, bool two, u4 nvars)
{
    drop_w<W>(v, static_cast<u4>(x));
    if (two && static_cast<u4>(x) + 1 < nvars)
        drop_w<W>(v, static_cast<u4>(x) + 1);
}
template <u4 W> inline void define_w(u8* v, s4 x, bool two, u4 nvars)
{
    add_w<W>(v, static_cast<u4>(x));
    if (two && static_cast<u4>(x) + 1 < nvars)
        add_w<W>(v, static_cast<u4>(x) + 1);
}

// The S_SLOTS sets of block id, one after the other.
template <u4 W> inline u8* block_sets(const nullcheck_pass& p, u4 id)
{
    return p.sets.base + static_cast<size_t>(id) * S_SLOTS * width<W>(p);
}
template <u4 W> inline u8* slot(const nullcheck_pass& p, u4 id, u4 s)
{
    return block_sets<W>(p, id) + s * width<W>(p);
}

void note_flagged(nullcheck_pass& p, u4 block, u4 x)
{
    if (p.explicit_sets.base == nullptr
        && !alloc_slots(p.m, p.pc, &p.explicit_sets, p.nvars, 3, 0))
        return;
    add(p.explicit_sets.at(block, E_IN_BLOCK), x);
}

void note_branch(nullcheck_pass& p, u4 block, u4 successor, u4 x)
{
    if (p.facts == nullptr) {
        p.facts = static_cast<branch_fact*>(df_alloc(p.m, p.pc, p.m->bb_count * sizeof(branch_fact)));
        if (p.facts == nullptr)
            return;
        memset(p.facts, 0, p.m->bb_count * sizeof(branch_fact));
    }
    p.facts[block] = {static_cast<u2>(successor), static_cast<u2>(x)};
}

// The tested local of a null test ending the block and the successor on
// whose edge it is non-null; -1 when the quadruple is none.  Asked of
// IFNULL and IFZ only.
s4 null_test_of(nullcheck_pass& p, const bbattr* b, u4 k, u4* successor, bool* taken_when_null)
{
    const quadruple* q = b->catbl[k];
    s4 x = -1;
    if (q->opcode == OPC_IFNULL) {
        x = local_of(q->src1, p.nvars);
    } else if (q->opcode == OPC_IFZ) {
        // `if (r != 0)` right after `r = y instanceof C`: y is tested.
        s4 r = local_of(q->src1, p.nvars);
        const quadruple* prev = nullptr;
        for (u4 j = k; j-- > 0;)
            if (!df_deleted(b->catbl[j])) {
                prev = b->catbl[j];
                break;
            }
        if (r >= 0 && prev != nullptr && prev->opcode == OPC_INSTANCEOF && local_of(prev->result, p.nvars) == r
            && local_of(prev->src1, p.nvars) >= 0 && local_of(prev->src1, p.nvars) != r)
            x = local_of(prev->src1, p.nvars);
    }
    if (x < 0 || (q->op != QCC_EQ && q->op != QCC_NE) || b->succ_count != 2)
        return -1;
    *taken_when_null = q->op == QCC_EQ;
    u4 target = q->target;
    u4 other = b->succ[0] == target ? b->succ[1] : b->succ[0];
    if (b->succ[0] == b->succ[1] || (b->succ[0] != target && b->succ[1] != target))
        return -1;
    *successor = *taken_when_null ? other : target;
    return x;
}

// A call of a known String method defines a value never null.
bool string_result(nullcheck_pass& p, const bbattr* b, const quadruple* q)
{
    if (!known_string_method(b, q))
        return false;
    p.pc->flags |= DFP_DEADSTORE_WANTED;
    return true;
}

// Whether the value q stores into its local is never null (`a`: q's
// attributes); `running` is read before the definition kills anything (a
// copy of x into itself keeps what x held).  Only allocations, constants,
// String calls and copies may define a value never null.
template <u4 W>
inline bool never_null_value(nullcheck_pass& p, const bbattr* b, const quadruple* q, u4 a, const u8* running)
{
    switch (q->opcode) {
    case OPC_NEW: case OPC_NEWARRAY: case OPC_ANEWARRAY: case OPC_MULTIANEWARRAY: case OPC_LDC:
        return true;
    case OPC_ACALL:
        return string_result(p, b, q);
    default: {
        s4 y = (a & OPA_COPY) ? local_of(q->src1, p.nvars) : -1;
        return (y >= 0 && has_w<W>(running, static_cast<u4>(y)))
               || (p.receiver_fixed && (a & OPA_LOCAL_COPY) && (q->src1.kind & QK_KIND_MASK) == QK_ARGUMENT
                   && q->src1.number == 0);
    }
    }
}

// Definition of local x by q (`two`: the value takes x + 1 as well, as
// defined_local says): x leaves the running set, then comes back when the
// value is never null.  `running` is P or R; the block's own sets are given
// in the init walk only.
template <u4 W>
inline void apply_definition_of(nullcheck_pass& p, const bbattr* b, const quadruple* q, u4 a, s4 x, bool two,
                                u8* running, u8* proven, u8* defined)
{
    bool never_null = never_null_value<W>(p, b, q, a, running);
    if (defined != nullptr) {
        define_w<W>(defined, x, two, p.nvars);
        kill_w<W>(proven, x, two, p.nvars);
    }
    kill_w<W>(running, x, two, p.nvars);
    if (never_null) {
        add_w<W>(running, static_cast<u4>(x));
        if (proven != nullptr)
            add_w<W>(proven, static_cast<u4>(x));
    }
}

// The object operand of a dereference, as object_local(q, nvars, false);
// *ref when its kind byte is the reference kind (object_local(q, nvars, true)).
s4 object_operand(const quadruple* q, u4 nvars, bool* ref)
{
    u1 kind;
    u2 number;
    if (!object_operand_of(q, &kind, &number))
        return -1;
    if ((kind & QK_KIND_MASK) != QK_VARIABLE || number >= nvars)
        return -1;
    *ref = kind == KIND_REF_LOCAL;
    return number;
}

// The first walk notes the bodies of the checks it keeps and of the
// dereferences, as sole_bodies does.
inline void note_body(u4* sole, s4 y, u4 body)
{
    u4& one = sole[y];
    one = one == SOLE_BODY_NONE || one == body ? body : SOLE_BODY_MIXED;
}

template <u4 W> bool nc_init(nullcheck_pass& p)
{
    const u4 w = width<W>(p);
    u8* P = p.scratch;
    u4* sole = p.sole_body;
    const bool prove_accesses = (p.pc->flags & DFP_PROVE_ACCESSES) != 0;
    const bbattr* prev = nullptr;
    bool anything = false;
    p.single_chain = true;
    for (u4 i = 1; i < p.count; i++) {
        u4 id = p.order[i];
        bbattr* b = p.m->bb_table[id];
        if (!walked(b))
            continue;
        if (!continues_chain(b, prev)) {
            fill(P, w, 0);
            if (p.start_has_receiver)
                add_w<W>(P, 0);
            if (prev != nullptr)
                p.single_chain = false;
        }
        prev = b;
        u1 notes = p.walk_notes[id];
        if (notes & WN_SEEN)
            p.walked_twice = true;
        else
            p.walked_blocks++;
        notes |= WN_SEEN;
        u8* blk = block_sets<W>(p, id);
        u8* early = blk + S_EARLY * w;
        u8* proven = blk + S_PROVEN * w;
        u8* defined = blk + S_DEFINED * w;
        // The barred set is what the block defined so far, or every local
        // once a barrier passed: it is written out at the block's end.
        bool barred_all = false;
        bool had_flagged = false;
        for (u4 k = 0; k < b->quad_count; k++) {
            quadruple* q = b->catbl[k];
            if (df_deleted(q))
                continue;
            u1 op = q->opcode;
            if (op == OPC_NULLCHECK) {
                s4 x = local_of(q->src1, p.nvars);
                if (x < 0) {
                    // A check of no local may raise all the same: no check
                    // moves across it.
                    if (null_constant(q->src1))
                        set_flagged(q);
                    barred_all = true;
                    continue;
                }
                if (has_w<W>(P, static_cast<u4>(x))) {
                    ChangeNOP(p.m, static_cast<s4>(id), static_cast<s4>(k));
                    p.removed++;
                    continue;
                }
                notes |= WN_EDITS;
                if (sole != nullptr)
                    note_body(sole, x, q->body);
                if (!barred_all && !has_w<W>(defined, static_cast<u4>(x)))
                    add_w<W>(early, static_cast<u4>(x));
                if (flagged(q)) {
                    note_flagged(p, id, static_cast<u4>(x));
                    had_flagged = true;
                }
                add_w<W>(proven, static_cast<u4>(x));
                add_w<W>(P, static_cast<u4>(x));
                continue;
            }
            u4 a = attr(q);
            if (a & OPA_MAY_RAISE) {
                bool ref = false;
                s4 x = object_operand(q, p.nvars, &ref);
                if (x >= 0 && sole != nullptr)
                    note_body(sole, x, q->body);
                if (x >= 0 && ref) {
                    if (!barred_all && !has_w<W>(defined, static_cast<u4>(x)))
                        add_w<W>(early, static_cast<u4>(x));
                    add_w<W>(proven, static_cast<u4>(x));
                    add_w<W>(P, static_cast<u4>(x));
                    if (prove_accesses && df_array_read(q))
                        notes |= WN_EDITS;
                }
            }
            if (op == OPC_CHECKCAST)
                notes |= WN_EDITS;
            bool two;
            s4 d = defined_local(q, p.nvars, &two);
            if (d >= 0) {
                apply_definition_of<W>(p, b, q, a, d, two, P, proven, defined);
                if ((a & OPA_COPY) && local_of(q->src1, p.nvars) >= 0)
                    notes |= WN_COPIES;
            }
            if (op == OPC_IFNULL || op == OPC_IFZ) {
                if (op == OPC_IFNULL)
                    notes |= WN_EDITS;
                u4 successor;
                bool when_null;
                s4 t = null_test_of(p, b, k, &successor, &when_null);
                if (t >= 0)
                    note_branch(p, id, successor, static_cast<u4>(t));
            }
            // barrier(q)
            if ((a & OPA_SIDE_EFFECT) || df_exception_class(q) != DF_CANNOT_RAISE)
                barred_all = true;
        }
        p.walk_notes[id] = notes;
        u8* barred = blk + S_BARRED * w;
        if (barred_all)
            fill(barred, w, ~0ULL);
        else
            copy(barred, defined, w);
        if (!empty(early, w) || !empty(proven, w) || had_flagged)
            anything = true;
    }
    return anything && !p.single_chain;
}

// Where checks placed in block b go: before its closing run of
// block-ending quadruples.
u4 insertion_point(const bbattr* b)
{
    u4 at = b->quad_count;
    while (at > 0 && (df_deleted(b->catbl[at - 1]) || (attr(b->catbl[at - 1]) & OPA_ENDS_BLOCK)))
        at--;
    return at;
}

// The bodies the first walk noted answer for the method when it walked
// every live block, each once; else they come from a walk of the method.
void settle_sole_bodies(nullcheck_pass& p)
{
    p.sole_checked = true;
    u4 live = 0;
    for (u4 id = 1; id < p.m->bb_count; id++) {
        const bbattr* b = p.m->bb_table[id];
        if (b != nullptr && walked(b))
            live++;
    }
    if (p.sole_body == nullptr || p.walked_twice || live != p.walked_blocks)
        p.sole_body = sole_bodies(p.m, p.nvars);
}

// While inlined frames are recorded, a check placed in block b stands for
// the later checks on every path and takes the body of the block's end:
// only locals that every check and dereference of the method checks in that
// body may have one.
void keep_checks_of_one_body(nullcheck_pass& p, const bbattr* b, u8* ins)
{
    if (!frames_recorded(p.m) || b->quad_count == 0 || empty(ins, p.w))
        return;
    // The bodies are asked while checks are placed, before any is inserted.
    if (!p.sole_checked)
        settle_sole_bodies(p);
    u4 at = insertion_point(b);
    u2 body = b->catbl[at < b->quad_count ? at : b->quad_count - 1]->body;
    each_member(ins, p.w, [&](u4 x) {
        if (x < p.nvars
            && (p.sole_body == nullptr || (p.sole_body[x] != SOLE_BODY_NONE && p.sole_body[x] != body)))
            drop(ins, x);
    });
}

inline bool only_self(const bbattr* b) { return b->succ_count == 1 && b->succ[0] == b->id; }

// Anticipation of checks, backward, and with flagged checks the checks a
// flagged one ahead raises.
template <u4 W> void nc_anticipate(nullcheck_pass& p, sweep_marks* marks)
{
    method_compile_context* m = p.m;
    const u4 w = width<W>(p);
    auto skip = [&](u4 id) { return (m->bb_table[id]->flags & BB_DEAD) != 0; };
    auto stale = [&](const sweep_marks* s, u4 id) { return stale_from_successors(s, m->bb_table[id]); };
    fixpoint_marked<false>(marks, fixpoint_order{p.order, 1, p.count, true}, FIXPOINT_UNBOUNDED, skip, stale,
                           [&](u4 id) {
            const bbattr* b = m->bb_table[id];
            u8* blk = block_sets<W>(p, id);
            u8* out = blk + S_OUT * w;
            const u8* barred = blk + S_BARRED * w;
            if (b->succ_count > 0) {
                copy(out, slot<W>(p, bb_succ_block(b->succ[0]), S_ANTIC), w);
                for (u4 k = 1; k < b->succ_count; k++) {
                    const u8* in = slot<W>(p, bb_succ_block(b->succ[k]), S_ANTIC);
                    for (u4 j = 0; j < w; j++)
                        out[j] &= in[j];
                }
            }
            const u8* early = blk + S_EARLY * w;
            u8* antic = blk + S_ANTIC * w;
            bool moved = false;
            for (u4 j = 0; j < w; j++) {
                u8 v = early[j] | (out[j] & ~barred[j]);
                if (v != antic[j]) {
                    antic[j] = v;
                    moved = true;
                }
            }
            if (p.explicit_sets.base != nullptr) {
                u8* ahead_exit = p.explicit_sets.at(id, E_AHEAD_EXIT);
                fill(ahead_exit, w, 0);
                for (u4 k = 0; k < b->succ_count; k++) {
                    const u8* a = p.explicit_sets.at(bb_succ_block(b->succ[k]), E_AHEAD_ENTRY);
                    for (u4 j = 0; j < w; j++)
                        ahead_exit[j] |= a[j];
                }
                const u8* in_block = p.explicit_sets.at(id, E_IN_BLOCK);
                u8* ahead = p.explicit_sets.at(id, E_AHEAD_ENTRY);
                for (u4 j = 0; j < w; j++) {
                    u8 v = in_block[j] | (ahead_exit[j] & ~barred[j]);
                    if (v != ahead[j]) {
                        ahead[j] = v;
                        moved = true;
                    }
                }
            }
            return moved;
        });
}

// Insertion points.  A check whose exception a flagged check ahead would
// have to raise is not placed: a placed check raises at its own place, while
// an unflagged one is dropped again later and leaves the exception to the
// dereferences that follow it, where the program raised it anyway.
template <u4 W> void nc_place(nullcheck_pass& p)
{
    method_compile_context* m = p.m;
    const u4 w = width<W>(p);
    const bbattr* entry = m->bb_table[0];
    for (u4 k = 0; k < entry->succ_count; k++)
        fill(slot<W>(p, bb_succ_block(entry->succ[k]), S_INSERT), w, ~0ULL);
    for (u4 i = 1; i < p.count; i++) {
        const bbattr* b = m->bb_table[p.order[i]];
        if (b->flags & BB_DEAD)
            continue;
        const u8* out = slot<W>(p, b->id, S_OUT);
        for (u4 k = 0; k < b->succ_count; k++) {
            u8* ins = slot<W>(p, bb_succ_block(b->succ[k]), S_INSERT);
            for (u4 j = 0; j < w; j++)
                ins[j] |= ~out[j];
        }
    }
    for (u4 i = 1; i < p.count; i++) {
        u4 id = p.order[i];
        const bbattr* b = m->bb_table[id];
        u8* blk = block_sets<W>(p, id);
        u8* ins = blk + S_INSERT * w;
        if (!walked(b) || b->succ_count == 0) {
            fill(ins, w, 0);
            continue;
        }
        const u8* out = blk + S_OUT * w;
        u8* proven = blk + S_PROVEN * w;
        const u8* ahead = p.explicit_sets.base != nullptr ? p.explicit_sets.at(id, E_AHEAD_EXIT) : nullptr;
        for (u4 j = 0; j < w; j++) {
            ins[j] &= out[j] & ~proven[j];
            if (ahead != nullptr)
                ins[j] &= ~ahead[j];
        }
        keep_checks_of_one_body(p, b, ins);
        for (u4 j = 0; j < w; j++)
            proven[j] |= ins[j];
    }
}

// Availability of non-null locals, forward.  A block's exit set follows
// from its entry set alone, and the entry sets only shrink: a block whose
// entry set is as at its last walk has narrowed its successors' by its exit
// set already.
template <u4 W> void nc_available(nullcheck_pass& p, sweep_marks* marks)
{
    method_compile_context* m = p.m;
    const u4 w = width<W>(p);
    auto skip = [&](u4 id) { return (m->bb_table[id]->flags & BB_DEAD) != 0; };
    // A visit marks the successors whose entry sets it narrowed.
    fixpoint_marked<true>(marks, fixpoint_order{p.order, 1, p.count, false}, FIXPOINT_UNBOUNDED, skip,
                          [](const sweep_marks* s, u4 id) { return stale_self(s, id); },
                          [&](u4 id) {
            const bbattr* b = m->bb_table[id];
            bool changed = false;
            u8* blk = block_sets<W>(p, id);
            const u8* in = blk + S_IN * w;
            u8* out = blk + S_OUT * w;
            const u8* proven = blk + S_PROVEN * w;
            const u8* defined = blk + S_DEFINED * w;
            if (holds_every_fact(m, b)) {
                for (u4 j = 0; j < w; j++)
                    out[j] = proven[j] | ~defined[j];
            } else {
                gen_kill(out, proven, in, defined, w);
            }
            // The null test ending the block proves its local on one edge.
            u4 fact_successor = 0, fact_word = 0;
            u8 fact_bit = 0;
            if (p.facts != nullptr && p.facts[id].successor != 0) {
                fact_successor = p.facts[id].successor;
                fact_word = word_at<W>(p.facts[id].local);
                fact_bit = bit_at<W>(p.facts[id].local);
            }
            for (u4 k = 0; k < b->succ_count; k++) {
                u4 s = bb_succ_block(b->succ[k]);
                if (s == 0)
                    continue;
                u8* sin = slot<W>(p, s, S_IN);
                bool narrowed = false;
                for (u4 j = 0; j < w; j++) {
                    u8 o = out[j];
                    if (s == fact_successor && j == fact_word)
                        o |= fact_bit;
                    u8 v = sin[j] & o;
                    if (v != sin[j]) {
                        sin[j] = v;
                        narrowed = true;
                    }
                }
                if (narrowed) {
                    mark_changed(marks, s);
                    changed = true;
                }
            }
            return changed;
        });
}

template <u4 W> void nc_solve(nullcheck_pass& p)
{
    method_compile_context* m = p.m;
    const u4 w = width<W>(p);
    bool no_handlers = df_exception_entries(m) == 0 && m->subroutine_count == 0;

    // Both solves start from everything, but for a block that only loops to
    // itself; the entry sets are not read before the availability solve.
    for (u4 i = 1; i < p.count; i++) {
        const bbattr* b = m->bb_table[p.order[i]];
        u8 start = only_self(b) ? 0 : ~0ULL;
        u8* blk = block_sets<W>(p, b->id);
        fill(blk + S_ANTIC * w, w, start);
        fill(blk + S_IN * w, w, start);
    }
    sweep_marks marks{};
    make_marks(m, &marks);
    // With handlers or subroutines no check is placed (the insertion sets
    // stay as cleared).
    if (no_handlers) {
        nc_anticipate<W>(p, &marks);
        nc_place<W>(p);
    }

    // Every entry (the first block, a handler, a subroutine, the transfer
    // from the interpreter) knows the receiver when local 0 always holds it,
    // and nothing else.
    const bbattr* entry = m->bb_table[0];
    for (u4 k = 0; k < entry->succ_count; k++) {
        u8* in = slot<W>(p, bb_succ_block(entry->succ[k]), S_IN);
        fill(in, w, 0);
        if (p.start_has_receiver)
            add_w<W>(in, 0);
    }
    reset_marks(&marks);
    nc_available<W>(p, &marks);
}

quadruple* fresh_check(method_compile_context* m, u4 x, const quadruple* like)
{
    quadruple* q = take_free_quadruple(m);
    memset(q, 0, sizeof *q);
    q->opcode = OPC_NULLCHECK;
    q->src1.kind = KIND_REF_LOCAL;
    q->src1.number = static_cast<u2>(x);
    q->result.number = QUAD_NO_NUMBER;
    q->auxop.number = QUAD_NO_NUMBER;
    q->src2.number = QUAD_NO_NUMBER;
    q->opcount = static_cast<u2>(1 | (QC_PERMISSIONS & ~NO_NULL_EXCEPTION));
    // Where it stands in the source: the place of the quadruple it precedes.
    if (like != nullptr) {
        q->src2.value = like->src2.value;
        q->context = like->context;
        q->body = like->body;
    }
    return q;
}

// Puts checks of the locals of `missing` before the block's closing run of
// block-ending quadruples.
void insert_checks(nullcheck_pass& p, bbattr* b, const u8* missing)
{
    method_compile_context* m = p.m;
    u4 n = 0;
    each_member(missing, p.w, [&](u4 x) { n += x < p.nvars ? 1 : 0; });
    if (n == 0)
        return;
    u4 at = insertion_point(b);
    const quadruple* like = at < b->quad_count ? b->catbl[at] : b->catbl[b->quad_count - 1];
    auto** table = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (b->quad_count + n) * sizeof(quadruple*)));
    memcpy(table, b->catbl, at * sizeof(quadruple*));
    u4 put = at;
    each_member(missing, p.w, [&](u4 x) {
        if (x < p.nvars)
            table[put++] = fresh_check(m, x, like);
    });
    memcpy(table + put, b->catbl + at, (b->quad_count - at) * sizeof(quadruple*));
    b->catbl = table;
    b->quad_count += n;
    m->total_quad_count += n;
    p.inserted += n;
    // Indexes behind the insertion moved: the chains no longer name them.
    m->state_flags |= MCC_REACHDEF_STALE;
}

// Folds the null test ending block b, whose local is proven non-null.
void fold_test(nullcheck_pass& p, bbattr* b, u4 k, bool taken_when_null)
{
    method_compile_context* m = p.m;
    quadruple* q = b->catbl[k];
    u4 target = q->target;
    u4 dropped;
    if (taken_when_null) {
        dropped = target;
        ChangeNOP(m, static_cast<s4>(b->id), static_cast<s4>(k));
        if (b->succ[0] == target)
            b->succ[0] = b->succ[1];
    } else {
        dropped = b->succ[0] == target ? b->succ[1] : b->succ[0];
        q->opcode = OPC_GOTO;
        q->target = target;
        q->second = 0;
        q->op = 0;
        q->count = 0;
        q->aux = 0;
        q->value = 0;
        q->subcode = 0;
        q->opcount = static_cast<u2>(q->opcount & ~QC_SRC_MASK);
        memset(&q->result, 0, sizeof q->result);
        memset(&q->src1, 0, sizeof q->src1);
        q->result.number = QUAD_NO_NUMBER;
        q->src1.number = QUAD_NO_NUMBER;
        q->src2.kind = 0;
        q->src2.number = QUAD_NO_NUMBER;
        b->succ[0] = target;
    }
    b->succ_count = 1;
    m->state_flags |= MCC_REACHDEF_STALE;
    if (!(b->flags2 & BB2_RARE))
        ClearRarePath(m, b->succ[0]);
    DecrementBackward(m, b->id, dropped);
    p.pc->flags |= DFP_FLOW_CHANGED;
    p.pc->order = nullptr;
    p.pc->order_count = 0;
    p.folded++;
}

// The rewrite walk of block id from the running set R.
template <u4 W> void rewrite_block(nullcheck_pass& p, bbattr* b, u8* R)
{
    method_compile_context* m = p.m;
    u4 id = b->id;
    for (u4 k = 0; k < b->quad_count; k++) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        u1 op = q->opcode;
        if (op == OPC_NULLCHECK) {
            s4 x = local_of(q->src1, p.nvars);
            if (x < 0) {
                if (null_constant(q->src1))
                    set_flagged(q);
            } else if (has_w<W>(R, static_cast<u4>(x))) {
                ChangeNOP(m, static_cast<s4>(id), static_cast<s4>(k));
                p.removed++;
            } else {
                add_w<W>(R, static_cast<u4>(x));
            }
            continue;
        }
        if (op == OPC_CHECKCAST) {
            s4 x = local_of(q->src1, p.nvars);
            if (x >= 0 && has_w<W>(R, static_cast<u4>(x)))
                q->subcode |= QS_NO_NULLCHECK;      // the operand is known non-null
            else if (null_constant(q->src1) && (q->result.kind & QK_KIND_MASK) == QK_NONE) {
                ChangeNOP(m, static_cast<s4>(id), static_cast<s4>(k));
                continue;
            }
        }
        u4 a = attr(q);
        if (a & OPA_MAY_RAISE) {
            s4 x = object_local(q, p.nvars, true);
            if (x >= 0) {
                if (has_w<W>(R, static_cast<u4>(x)) && (p.pc->flags & DFP_PROVE_ACCESSES) && df_array_read(q))
                    df_mark_array_proven(q);
                add_w<W>(R, static_cast<u4>(x));
            }
        }
        if (op == OPC_IFNULL) {
            u4 successor;
            bool when_null;
            s4 t = null_test_of(p, b, k, &successor, &when_null);
            if (t >= 0 && has_w<W>(R, static_cast<u4>(t))) {
                fold_test(p, b, k, when_null);
                continue;
            }
        }
        bool two;
        s4 d = defined_local(q, p.nvars, &two);
        if (d >= 0)
            apply_definition_of<W>(p, b, q, a, d, two, R, nullptr, nullptr);
    }
}

template <u4 W> void nc_rewrite(nullcheck_pass& p)
{
    method_compile_context* m = p.m;
    const u4 w = width<W>(p);
    u8* R = p.scratch;
    const bbattr* prev = nullptr;
    for (u4 i = 1; i < p.count; i++) {
        u4 id = p.order[i];
        bbattr* b = m->bb_table[id];
        if (!walked(b))
            continue;
        u8* blk = block_sets<W>(p, id);
        if (!continues_chain(b, prev)) {
            if (holds_every_fact(m, b))
                fill(R, w, ~0ULL);
            else
                copy(R, blk + S_IN * w, w);
        }
        prev = b;
        u8* missing = blk + S_INSERT * w;
        // A block that the first walk found nothing to edit in, and whose
        // definitions do not copy locals, moves R as the solve's transfer
        // does (the first walk's proven and defined sets are the block's
        // own, checks it deleted included): with no check to place its
        // walk would change nothing else.
        if (!p.walked_twice && !(p.walk_notes[id] & (WN_EDITS | WN_COPIES)) && empty(missing, w)) {
            gen_kill(R, blk + S_PROVEN * w, R, blk + S_DEFINED * w, w);
            continue;
        }
        rewrite_block<W>(p, b, R);
        for (u4 j = 0; j < w; j++)
            missing[j] &= ~R[j];
        insert_checks(p, b, missing);
        for (u4 j = 0; j < w; j++)
            R[j] |= missing[j];
    }
}

template <u4 W> void nc_run(nullcheck_pass& p)
{
    if (nc_init<W>(p)) {
        nc_solve<W>(p);
        nc_rewrite<W>(p);
    }
}

} // namespace

int dataflow_Q_nullcheck(method_compile_context* m, dataflow_pass_context* pc)
{
    if ((compile_option2_flag & OPT2_NQNULLCHECK) || !(pc->flags & DFP_NULLCHECK_WANTED)
        || !(m->state_flags & MCC_QUAD_FORM))
        return 0;
    pc->flags &= ~DFP_NULLCHECK_WANTED;
    pc->flags |= DFP_BUSY;
    df_reset_arena1(pc);
    nullcheck_pass p{};
    p.m = m;
    p.pc = pc;
    p.nvars = m->local_count;
    u4 count;
    u4* order;
    CreateDFSforDFQuadruple(m, pc, &count, &order);
    p.order = order;
    p.count = count;
    if (p.nvars == 0 || count < 2 || !alloc_slots(m, pc, &p.sets, p.nvars, S_SLOTS, 0)) {
        pc->flags &= ~DFP_BUSY;
        return 0;
    }
    p.w = p.sets.words;
    p.scratch = static_cast<u8*>(df_alloc(m, pc, p.w * 8));
    p.walk_notes = static_cast<u1*>(df_alloc(m, pc, m->bb_count));
    if (p.scratch == nullptr || p.walk_notes == nullptr) {
        pc->flags &= ~DFP_BUSY;
        return 0;
    }
    memset(p.walk_notes, 0, m->bb_count);
    if (frames_recorded(m)) {
        p.sole_body = static_cast<u4*>(df_alloc(m, pc, p.nvars * sizeof(u4)));
        if (p.sole_body != nullptr)
            for (u4 x = 0; x < p.nvars; x++)
                p.sole_body[x] = SOLE_BODY_NONE;
    }
    p.receiver_fixed = receiver_fixed(m);
    p.start_has_receiver = local0_holds_receiver(m, order, count);
    if (p.w == 1)
        nc_run<1>(p);
    else
        nc_run<0>(p);
    pc->flags &= ~DFP_BUSY;
    return 0;
}
