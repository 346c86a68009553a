// The two late peephole passes of the quadruple driver, run after the
// attribute tables are built and just before constraint back-propagation.
//
// Call marking (`dataflow_Q_spoptimize`) gives the last call-class quadruple
// of every block the QA_LAST_CALL mark, which the code generator reads to
// know that no call follows in the block.
//
// Delayed indexing (`dataflow_Q_delayed_index`) works on quadruples whose
// use positions are fresh (it needs the reaching-definition results, so it
// does nothing while they are stale):
//  - an int operation whose result a zero-test branch (OPC_IFZ) right after
//    it tests becomes one OPC_IOP2_BRANCH quadruple (operator in `op`, the
//    branch condition in `count`, the branch target in `target`); the branch
//    leaves the block;
//  - an index addition of a constant and the array access that uses its
//    result both get QB_NO_CODE, so that the code generator may fold the
//    constant into the access's address instead of computing the index;
//  - a loop counter step that reuses an index sum (t = x + c; accesses
//    indexed by t; x = t; t read again, as in `a[j + 1]` with `j++` after
//    it) becomes x = x + c in place of the copy, and the reads of t after
//    the copy read x: t is then read only by the accesses, whose addresses
//    the code generator may fold, and the sum need not be made.
//
// The fusion of a subtraction whose result dies with the branch is taken only
// for the equality conditions: the generator then emits a bare compare of the
// two sources, whose signed conditions differ from "difference < 0" when the
// subtraction overflows (MIN_VALUE - 1 is positive, yet MIN_VALUE < 1).
#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "frontend/qgen.h"

namespace {

constexpr u1 KB_LOCAL_INT = 0x11;          // a local of access class 0x10
constexpr u1 QF_USE_POSITION = 0x08;       // a destination's value word holds its use position
constexpr u4 USE_NONE_1 = 0;               // the two use positions that name no quadruple
constexpr u4 USE_NONE_2 = 0xFFFB0000u;
constexpr u4 NEAR_LIMIT = 40;              // distances for a source that stays live
constexpr u4 FAR_LIMIT = 200;              // and for one that dies at the addition

bool deleted(const quadruple* q) { return (q->opcount & QC_DELETED) != 0; }
u1 kind_of(u1 kind_byte) { return kind_byte & QK_KIND_MASK; }
u1 class_of(u1 kind_byte) { return kind_byte & 0xF0; }

bool fusable_operator(u2 op)
{
    switch (op) {
    case QOP_ADD: case QOP_SUB: case QOP_AND: case QOP_OR: case QOP_XOR: case QOP_SHL: case QOP_SHR: case QOP_USHR:
        return true;
    default:
        return false;
    }
}

// The fused branch reads the flags that the operation itself leaves.  Some
// operations leave none: the emitter drops x + 0, x - 0, x | 0, x ^ 0 and
// x & -1 as changing nothing, and a shift whose count is 0 modulo 32 sets
// no flags.  Such an operation is not fused in place (fault mended: with a
// constant 0 propagated into it, the branch tested stale flags).
bool may_leave_flags(const quadruple* p)
{
    u1 k = kind_of(p->src2.kind);
    bool constant = k == QK_IMMEDIATE || k == QK_NEG_IMMEDIATE || (k == QK_CONSTANT && class_of(p->src2.kind) == 0x10);
    s4 c = k == QK_IMMEDIATE ? static_cast<s4>(p->src2.number)
           : k == QK_NEG_IMMEDIATE ? -static_cast<s4>(p->src2.number) : static_cast<s4>(p->value);
    switch (p->op) {
    case QOP_SHL: case QOP_SHR: case QOP_USHR: return !constant || (c & 31) == 0;
    case QOP_ADD: case QOP_SUB: case QOP_OR: case QOP_XOR: return constant && c == 0;
    case QOP_AND: return constant && c == -1;
    default: return false;
    }
}

// p (the quadruple before the branch q) and q fuse into one OPC_IOP2_BRANCH.
bool try_fuse(quadruple* p, const quadruple* q)
{
    if (q->opcode != OPC_IFZ || q->src1.kind != KB_LOCAL_INT)
        return false;
    if (p->opcode != OPC_IOP2 || !fusable_operator(p->op) || p->result.kind != KB_LOCAL_INT
        || p->result.number != q->src1.number || deleted(p))
        return false;
    bool in_place = p->src1.kind == KB_LOCAL_INT && p->src1.number == p->result.number && !may_leave_flags(p);
    bool dies = (q->src1.flags & QF_LAST_USE) != 0;
    bool compare_only = !in_place && dies
                        && (p->op == QOP_AND || (p->op == QOP_SUB && (q->op == QCC_EQ || q->op == QCC_NE)));
    if (!in_place && !compare_only)
        return false;
    p->opcode = OPC_IOP2_BRANCH;
    p->count = q->op;
    p->target = q->target;
    return true;
}

bool is_index_load(u1 op)
{
    return op == OPC_IALOAD || op == OPC_LALOAD || op == OPC_FALOAD || op == OPC_DALOAD || op == OPC_AALOAD;
}
bool is_index_store(u1 op)
{
    return op == OPC_IASTORE || op == OPC_LASTORE || op == OPC_FASTORE || op == OPC_DASTORE || op == OPC_AASTORE;
}

// The access u indexes with local n.
bool indexes_with(const quadruple* u, u2 n)
{
    if (is_index_load(u->opcode))
        return kind_of(u->src2.kind) == QK_VARIABLE && u->src2.number == n;
    if (is_index_store(u->opcode) && (u->opcount & QC_SRC_MASK) == QC_SRC_LIST) {
        const quad_operand_list_entry* e = quad_list_head(u);
        if (e == nullptr || (e = e->next) == nullptr)
            return false;
        return kind_of(static_cast<u1>(e->kind)) == QK_VARIABLE && e->number == n;
    }
    return false;
}

// q writes local n (a one-slot int local, or either slot of a long).
bool writes(const quadruple* q, u2 n)
{
    if (kind_of(q->result.kind) != QK_VARIABLE)
        return false;
    if (class_of(q->result.kind) == 0x10)
        return q->result.number == n;
    if (class_of(q->result.kind) == 0x30)
        return q->result.number == n || q->result.number + 1 == n;
    return false;
}

bool last_use_of(u1 kind_byte, u1 flags, u2 number, u2 n)
{
    if (kind_of(kind_byte) != QK_VARIABLE)
        return false;
    if (number == n && (flags & QF_LAST_USE))
        return true;
    return class_of(kind_byte) == 0x30 && number + 1 == n && (flags & QF_LAST_USE_LOW);
}

// q reads local n for the last time.
bool ends_local(const quadruple* q, u2 n)
{
    switch (q->opcount & QC_SRC_MASK) {
    case 2:
        if (last_use_of(q->src2.kind, q->src2.flags, q->src2.number, n))
            return true;
        [[fallthrough]];
    case 1:
        return last_use_of(q->src1.kind, q->src1.flags, q->src1.number, n);
    case QC_SRC_LIST:
        for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            if (last_use_of(static_cast<u1>(e->kind), static_cast<u1>(e->kind >> 8), e->number, n))
                return true;
        return false;
    default:
        return false;
    }
}

// The counter step: x = t after t = x + c becomes x = x + c.
constexpr u4 LIVE_EXTRA_SLOTS = 3;         // the liveness run's variables beyond the locals
constexpr u4 STEP_WINDOW = 200;            // quadruples scanned from the sum

// Bit n of a block's live set (one 64-bit word in place for up to 64
// variables, else word 0 points to the words): 1 or 0, -1 when unknown.
int live_bit(const method_compile_context* m, const u4* field, u4 n)
{
    u4 nvars = m->local_count + LIVE_EXTRA_SLOTS;
    if (n >= nvars)
        return -1;
    if (nvars <= static_cast<u4>(DF_WORD_ITEMS))
        return df_test(field[0] | static_cast<u8>(field[1]) << 32, n) ? 1 : 0;
    const u8* words = reinterpret_cast<const u8*>(field[0]);
    return words == nullptr ? -1 : df_vtest(words, n) ? 1 : 0;
}

// The kind byte names local n: an int local exactly, or any other variable
// that covers n.
bool names(u1 kind_byte, u2 number, u2 n)
{
    if (kind_of(kind_byte) != QK_VARIABLE)
        return false;
    u1 type = kind_byte >> QT_SHIFT;
    return number == n || ((type == QT_LONG || type == QT_DOUBLE) && number + 1 == n);
}

bool defines(const quadruple* q, u2 n) { return names(q->result.kind, q->result.number, n); }

// How q reads local n: the number of source operands that name it (-1 when
// one of them is not a plain int local, or its auxiliary operand names it).
int reads_of(const quadruple* q, u2 n)
{
    if (names(q->auxop.kind, q->auxop.number, n))
        return -1;
    int count = 0;
    auto one = [&](u1 kind, u1 flags, u2 number) {
        if (!names(kind, number, n))
            return;
        count = count < 0 || kind != KB_LOCAL_INT || (flags & (QF_FOLD | QF_FIXED_REG)) ? -1 : count + 1;
    };
    switch (q->opcount & QC_SRC_MASK) {
    case 2: one(q->src2.kind, q->src2.flags, q->src2.number); [[fallthrough]];
    case 1: one(q->src1.kind, q->src1.flags, q->src1.number); break;
    case QC_SRC_LIST:
        for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            one(static_cast<u1>(e->kind), static_cast<u1>(e->kind >> 8), e->number);
        break;
    default: break;
    }
    return count;
}

// Every source operand of q that reads local n gets number `to` and its
// last-use mark cleared, set or kept (mark -1, 1, 0).
void rewrite_reads(quadruple* q, u2 n, u2 to, int mark)
{
    auto flag = [&](u1 f) -> u1 { return mark < 0 ? f & ~QF_LAST_USE : mark > 0 ? f | QF_LAST_USE : f; };
    switch (q->opcount & QC_SRC_MASK) {
    case 2:
        if (q->src2.kind == KB_LOCAL_INT && q->src2.number == n) {
            q->src2.number = to;
            q->src2.flags = flag(q->src2.flags);
        }
        [[fallthrough]];
    case 1:
        if (q->src1.kind == KB_LOCAL_INT && q->src1.number == n) {
            q->src1.number = to;
            q->src1.flags = flag(q->src1.flags);
        }
        break;
    case QC_SRC_LIST:
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            if (static_cast<u1>(e->kind) == KB_LOCAL_INT && e->number == n) {
                e->number = to;
                e->kind = static_cast<u2>((e->kind & 0xFF) | flag(static_cast<u1>(e->kind >> 8)) << 8);
            }
        break;
    default: break;
    }
}

// The step at the sum s of block b.  Conditions: s is t = x +/- an
// immediate (t, x distinct int locals, x not dying at s, so the two never
// share a register); up to the copy x = t, neither x nor t is written and t
// is read only as the index of element accesses (at least one); after the
// copy neither is written again in the block and every read of either is a
// plain int operand; x is live out of the block and t is not; no handler
// covers the block.  x's reads before the copy lose their last-use marks
// (x now lives to the copy), and the last access takes t's.
void try_step(method_compile_context* m, bbattr* b, u4 i)
{
    quadruple* s = b->catbl[i];
    if (s->opcode != OPC_IOP2 || (s->op != QOP_ADD && s->op != QOP_SUB) || (s->opcount & QC_SRC_MASK) != 2)
        return;
    u1 kc = kind_of(s->src2.kind);
    if (s->result.kind != KB_LOCAL_INT || s->src1.kind != KB_LOCAL_INT || (kc != QK_IMMEDIATE && kc != QK_NEG_IMMEDIATE)
        || class_of(s->src2.kind) != 0x10 || ((s->result.flags | s->src1.flags) & (QF_FOLD | QF_FIXED_REG))
        || (s->src1.flags & QF_LAST_USE) || s->flags_b != 0)
        return;
    u2 t = s->result.number, x = s->src1.number;
    if (t == x)
        return;
    u4 copy = 0, accesses = 0, last_access = 0;
    for (u4 k = i + 1; k < b->quad_count && k - i <= STEP_WINDOW; k++) {
        quadruple* q = b->catbl[k];
        if (deleted(q))
            continue;
        int rt = reads_of(q, t), rx = reads_of(q, x);
        if (q->opcode == OPC_IMOVE && (q->opcount & QC_SRC_MASK) == 1 && q->result.kind == KB_LOCAL_INT
            && q->result.number == x && q->src1.kind == KB_LOCAL_INT && q->src1.number == t
            && !(q->src1.flags & (QF_FOLD | QF_FIXED_REG)) && !(q->result.flags & (QF_FOLD | QF_FIXED_REG))) {
            copy = k;
            break;
        }
        if (rt < 0 || rx < 0 || defines(q, t) || defines(q, x))
            return;
        if (rt > 0) {
            if (rt != 1 || !indexes_with(q, t))
                return;
            accesses++;
            last_access = k;
        }
    }
    if (copy == 0 || accesses == 0)
        return;
    for (u4 k = copy + 1; k < b->quad_count; k++) {
        const quadruple* q = b->catbl[k];
        if (deleted(q))
            continue;
        if (reads_of(q, t) < 0 || reads_of(q, x) < 0 || defines(q, t) || defines(q, x))
            return;
    }
    if ((m->state_flags & MCC_LIVENESS_UNAVAILABLE) || live_bit(m, df_bb_live_out(b), x) != 1
        || live_bit(m, df_bb_live_out(b), t) != 0)
        return;
    // x lives on to the copy now: no read before it ends x.
    for (u4 k = i + 1; k < copy; k++)
        if (!deleted(b->catbl[k]))
            rewrite_reads(b->catbl[k], x, x, -1);
    rewrite_reads(b->catbl[last_access], t, t, 1);
    quadruple* q = b->catbl[copy];
    u4 pc = q->src2.value, tops = q->src1.value;
    q->opcode = OPC_IOP2;
    q->op = s->op;
    q->subcode = s->subcode;
    q->opcount = static_cast<u2>((q->opcount & ~QC_SRC_MASK) | 2);
    q->src1 = s->src1;
    q->src1.flags = static_cast<u1>(s->src1.flags | QF_LAST_USE);
    q->src1.value = tops;
    q->src2 = s->src2;
    q->src2.value = pc;
    for (u4 k = copy + 1; k < b->quad_count; k++)
        if (!deleted(b->catbl[k]))
            rewrite_reads(b->catbl[k], t, x, -1);
}

// The index addition q at position i of block b and its array access.
void try_mark_index(method_compile_context* m, bbattr* b, u4 i)
{
    quadruple* q = b->catbl[i];
    if (q->opcode != OPC_IOP2 || (q->op != QOP_ADD && q->op != QOP_SUB))
        return;
    u1 k3 = kind_of(q->src2.kind);
    if (k3 < QK_IMMEDIATE || k3 > QK_CONST_PTR || !(q->result.flags & QF_USE_POSITION))
        return;
    u4 use = q->result.value;
    if (use == USE_NONE_1 || use == USE_NONE_2 || quad_ref_block(use) != b->id)
        return;
    u4 j = quad_ref_index(use);
    if (j <= i || j >= b->quad_count)
        return;
    quadruple* u = b->catbl[j];
    if (deleted(u) || !indexes_with(u, q->result.number) || kind_of(q->src1.kind) != QK_VARIABLE)
        return;
    if (j > i + 1) {
        u2 n = q->src1.number;
        bool dies = (q->src1.flags & QF_LAST_USE) != 0;
        if (j - i > (dies ? FAR_LIMIT : NEAR_LIMIT))
            return;
        for (u4 k = i; k < j; k++) {
            const quadruple* r = b->catbl[k];
            if (deleted(r))
                continue;
            if (writes(r, n) || (!dies && ends_local(r, n)))
                return;
        }
    }
    q->flags_b |= QB_NO_CODE;
    u->flags_b |= QB_NO_CODE;
}

} // namespace

int dataflow_Q_spoptimize(method_compile_context* m)
{
    if (m->bb_count < 3)
        return 0;
    for (u4 id = m->bb_count - 2; id >= 1; id--) {
        bbattr* b = m->bb_table[id];
        if (b->flags & BB_DEAD)
            continue;
        for (u4 k = b->quad_count; k-- > 0;) {
            quadruple* q = b->catbl[k];
            if (deleted(q) || !(opc_info_quadruple[q->opcode] & OPA_CALL) || q->opcode == OPC_CLINIT)
                continue;
            q->flags_a |= QA_LAST_CALL;
            break;
        }
    }
    return 0;
}

int dataflow_Q_delayed_index(method_compile_context* m)
{
    if ((compile_option3_flag & OPT3_NQDELAYEDINDEX) || (m->state_flags & MCC_REACHDEF_STALE) || m->bb_count < 3)
        return 0;
    for (u4 id = m->bb_count - 2; id >= 1; id--) {
        bbattr* b = m->bb_table[id];
        if (b->flags & BB_DEAD)
            continue;
        if (!(b->flags & BB_IN_TRY))
            for (u4 i = 0; i < b->quad_count; i++)
                if (!deleted(b->catbl[i]))
                    try_step(m, b, i);
        for (u4 i = b->quad_count; i-- > 0;) {
            quadruple* q = b->catbl[i];
            if (deleted(q))
                continue;
            if (i > 0 && i + 1 == b->quad_count && try_fuse(b->catbl[i - 1], q)) {
                b->quad_count--;
                m->total_quad_count--;
                continue;
            }
            try_mark_index(m, b, i);
        }
    }
    return 0;
}
