// Array access: length, element loads and stores of every element type,
// bounds checks, element addresses, and the memory-operand descriptors of a
// length or element load folded into the instruction that uses it.
//
// Compiled code sees an array as: length at +0, header word at +4, elements
// from +8; element i of size s at 8 + i * s.  An access is one instruction
// with a base (the array), an index scaled by the element size and that
// displacement; a constant index goes into the displacement.  A store whose
// value is its own index local (a[i] = i) reads one register for both.  The
// null check and the bounds check are quadruples of their own in front of
// the access (the stack pass puts them there), so an access only reads or
// writes.
//
// A bounds check compares unsigned (a negative index is a huge one) and
// jumps to the raise path of ArrayIndexOutOfBoundsException, which reports
// the index: the index register, or the constant index.  (Fault mended: with
// a constant length the compare's immediate is the length, so the raise
// path is told explicitly which operand is the index.)
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codegen/glue/gen_arith.h"
#include "codegen/regman/reg_manager.h"
#include "codegen/regman/reg_records.h"
#include "frontend/qgen.h"

namespace {

constexpr s4 ARRAY_ELEMENTS = 8;             // first element's offset
constexpr u4 AF_LOAD = 0x10;                 // access flags of an element or length load
constexpr u4 AF_STORE = 0x11;                // of an element store
constexpr u4 AF_NULLCHECK = MEM_MAY_RAISE;   // the access may meet a null array
constexpr u4 SK_EADDR = 8;                   // store kind bit: the array operand is an element address

struct element {
    int size;          // 1, 2, 4 or 8
    bool is_signed;    // 1- and 2-byte loads sign-extend
    s4 base_disp;      // 8, or 0 through an element address
};

// Element of a load by opcode and type code.
element load_element(const quadruple* q)
{
    u4 type = q->subcode & QS_KIND_MASK;
    switch (q->opcode) {
    case OPC_LALOAD: case OPC_DALOAD: return {8, false, ARRAY_ELEMENTS};
    case OPC_FALOAD: case OPC_AALOAD: case OPC_PALOAD: return {4, false, ARRAY_ELEMENTS};
    case OPC_IALOAD:
        switch (type) {
        case 3: return {1, true, ARRAY_ELEMENTS};
        case 4: return {2, true, ARRAY_ELEMENTS};
        case 5: return {2, false, ARRAY_ELEMENTS};
        default: return {4, false, ARRAY_ELEMENTS};
        }
    case OPC_XALOAD: case OPC_MEMOP2_X: {
        // The read-modify-write form names the array itself; only XALOAD
        // works on an element address without header.
        s4 base = q->opcode == OPC_MEMOP2_X ? ARRAY_ELEMENTS : 0;
        switch (type) {
        case 5: return {2, false, base};
        case 7: case 11: return {8, false, base};
        case 8: return {1, true, base};
        case 9: return {2, true, base};
        default: return {4, false, base};
        }
    }
    default: return {4, false, ARRAY_ELEMENTS};
    }
}

bool null_checked_elsewhere(const quadruple* q) { return (q->subcode & QS_NO_NULLCHECK) != 0; }

// A store's access attributes: the access itself is the null check unless
// the address was computed apart or an earlier check already made it.
u4 element_store_attr(const quadruple* q, bool through_eaddr)
{
    return AF_STORE | (!through_eaddr && !null_checked_elsewhere(q) ? AF_NULLCHECK : 0);
}

// ---------------------------------------------------------------------------
// Index displacement folding.  An index t = x + c (or x - c, c an int
// constant) made in the block and read only as the index of element
// accesses is not computed: each access addresses
//     c * size + offset(base, x, size)
// and the addition emits nothing.  Conditions, checked on the quadruples of
// the block from the addition on (the same answer in both passes):
//  - every read of t up to its next definition (or the block's end, where t
//    must not be live out) is the index of a plain element load or store
//    (never its array or value, never a bounds check, a length compare or any
//    other use: those keep the addition);
//  - x is an int local, not defined from the addition to the last access
//    (locals merged into x's slot define x too), not read for the last time
//    there either (the register manager would drop it), and not a folded
//    load;
//  - the block is not covered by a handler (a handler might read t);
//  - c * 8 + 8 fits in 32 bits.
// Why the address stays right: an access reads no t-check here, so its
// bounds check was removed (the range of t inside the array was proven, or a
// range check on x covers t), and with t proven in range x + c does not wrap.
// Even without that, IA-32 computes base + disp + x * size modulo 2^32, and
// (x + c mod 2^32) * size == x * size + c * size modulo 2^32: the fold makes
// the same address as base + 8 + t * size, so a null base faults the same way.
// ---------------------------------------------------------------------------
constexpr u4 FOLD_WINDOW = 256;     // quadruples scanned around an addition
constexpr s4 FOLD_MAX_CONST = 1 << 27;

u1 fold_kind(u1 kind_byte) { return kind_byte & QK_KIND_MASK; }
u1 fold_type(u1 kind_byte) { return kind_byte >> QT_SHIFT; }

// The variable operand (kind byte, number) covers local v.
bool covers(u1 kind_byte, u2 number, u4 v)
{
    if (fold_kind(kind_byte) != QK_VARIABLE)
        return false;
    u4 words = fold_type(kind_byte) == QT_LONG || fold_type(kind_byte) == QT_DOUBLE ? 2 : 1;
    return v >= number && v < (u4)number + words;
}

bool int_variable(const quad_operand& o)
{
    return fold_kind(o.kind) == QK_VARIABLE && fold_type(o.kind) == QT_INT && !(o.flags & (QF_FOLD | QF_FIXED_REG));
}

bool int_constant(const quadruple* q, const quad_operand& o, s4* c)
{
    switch (fold_kind(o.kind)) {
    case QK_IMMEDIATE: *c = (s4)o.number; return true;
    case QK_NEG_IMMEDIATE: *c = -(s4)o.number; return true;
    case QK_CONSTANT:
        if (fold_type(o.kind) != QT_INT)
            return false;
        *c = (s4)q->value;
        return true;
    default: return false;
    }
}

// The addition t = x + c at q: which source is x, and c (negated for a
// subtraction).
bool index_sum(const quadruple* q, const quad_operand** x, s4* c)
{
    if (q->opcode != OPC_IOP2 || (q->op != QOP_ADD && q->op != QOP_SUB) || (q->opcount & QC_DELETED) ||
        (q->opcount & QC_SRC_MASK) != 2 || !int_variable(q->result) || (q->result.flags & QF_FOLD))
        return false;
    s4 k;
    if (int_variable(q->src1) && int_constant(q, q->src2, &k)) {
        *x = &q->src1;
    } else if (q->op == QOP_ADD && int_variable(q->src2) && int_constant(q, q->src1, &k)) {
        *x = &q->src2;
    } else {
        return false;
    }
    if (q->op == QOP_SUB) {
        if (k == INT32_MIN)
            return false;
        k = -k;
    }
    if (k < -FOLD_MAX_CONST || k > FOLD_MAX_CONST || (*x)->number == q->result.number)
        return false;
    *c = k;
    return true;
}

// The plain element accesses whose index may fold: t is their index and
// nothing else of theirs.
bool index_only_access(const quadruple* q, u4 t)
{
    switch (q->opcode) {
    case OPC_IALOAD: case OPC_LALOAD: case OPC_FALOAD: case OPC_DALOAD: case OPC_AALOAD:
        return (q->opcount & QC_SRC_MASK) == 2 && fold_kind(q->src2.kind) == QK_VARIABLE &&
               fold_type(q->src2.kind) == QT_INT && q->src2.number == t && !(q->src2.flags & QF_FOLD) &&
               !covers(q->src1.kind, q->src1.number, t);
    case OPC_IASTORE: case OPC_LASTORE: case OPC_FASTORE: case OPC_DASTORE: case OPC_AASTORE: {
        if ((q->opcount & QC_SRC_MASK) != QC_SRC_LIST)
            return false;
        int i = 0;
        bool index = false;
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next, i++) {
            bool c = covers((u1)e->kind, e->number, t);
            if (i == 1)
                index = c && fold_type((u1)e->kind) == QT_INT && e->number == t;
            else if (c)
                return false;
        }
        return index && i >= 3;
    }
    default:
        return false;
    }
}

bool reads_local(const quadruple* q, u4 v)
{
    switch (q->opcount & QC_SRC_MASK) {
    case 1: return covers(q->src1.kind, q->src1.number, v);
    case 2: return covers(q->src1.kind, q->src1.number, v) || covers(q->src2.kind, q->src2.number, v);
    case QC_SRC_LIST:
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            if (covers((u1)e->kind, e->number, v))
                return true;
        return false;
    default: return false;
    }
}

bool reads_folded(const quadruple* q)
{
    u4 n = q->opcount & QC_SRC_MASK;
    return (n == 1 && (q->src1.flags & QF_FOLD)) || (n == 2 && ((q->src1.flags | q->src2.flags) & QF_FOLD));
}

bool defines_local(const quadruple* q, u4 v) { return covers(q->result.kind, q->result.number, v); }

// q reads v for the last time: the register manager lets v go after q, so a
// later access could not read it (list operands carry no such mark).
bool last_read_of(const quadruple* q, u4 v)
{
    u4 n = q->opcount & QC_SRC_MASK;
    if (n != 1 && n != 2)
        return false;
    if ((q->src1.flags & (QF_LAST_USE | QF_LAST_USE_LOW)) && covers(q->src1.kind, q->src1.number, v))
        return true;
    return n == 2 && (q->src2.flags & (QF_LAST_USE | QF_LAST_USE_LOW)) && covers(q->src2.kind, q->src2.number, v);
}

// The plan of the addition at position s of block b: whether it folds, and
// the position of the last access that reads x for it (`direct` when that
// access reads x at its own quadruple, not through a folded load's user).
struct fold_plan {
    u4 last = 0;
    bool direct = false;
};

bool sum_folds(codegen_context* cg, bbattr* b, u4 s, fold_plan* plan)
{
    if ((b->flags & (BB_HANDLER_COVERED | BB_IN_TRY)) || mcc_no_live_sets(cg->m))
        return false;   // a handler might read t; without live sets t may be live out
    const quadruple* sum = b->catbl[s];
    const quad_operand* xo;
    s4 c;
    if (!index_sum(sum, &xo, &c))
        return false;
    u4 t = sum->result.number, x = xo->number;
    bool x_defined = false, pending = false, redefined = false;   // x_defined: or dead
    u4 accesses = 0, u = s + 1;
    for (; u < b->quad_count; u++) {
        if (u - s > FOLD_WINDOW)
            return false;
        const quadruple* q = b->catbl[u];
        if (q->opcount & QC_DELETED)
            continue;
        if (covers(q->auxop.kind, q->auxop.number, t))
            return false;
        if (pending && reads_folded(q)) {
            // The user of a folded load reads the element, so x, here.
            pending = false;
            plan->last = u;
            plan->direct = false;
        }
        if (reads_local(q, t)) {
            if (x_defined || !index_only_access(q, t))
                return false;
            accesses++;
            if (q->result.flags & QF_FOLD) {
                if (pending)
                    return false;
                pending = true;
            } else {
                plan->last = u;
                plan->direct = true;
            }
        }
        if (defines_local(q, x) || last_read_of(q, x)) {
            if (pending)
                return false;
            x_defined = true;
        }
        if (defines_local(q, t)) {
            redefined = true;
            break;
        }
    }
    if (pending || accesses == 0)
        return false;
    if (!redefined && local_set_has(bb_live_out(b), mcc_nlocals(cg->m), (s4)t))
        return false;
    return true;
}

// The fold of the index operand of the access at `slot` (a quadruple of the
// current block): the local x to read instead and the displacement to add.
struct index_fold {
    reg_operand x;
    s4 c = 0;
    bool last = false;     // the last read of x for this addition: x may die here
};

bool fold_of_index(codegen_context* cg, quadruple** slot, const reg_operand* idx, index_fold* f)
{
    if (cg->cur_bb <= 0 || idx->kind != OPND_LOCAL || idx->source == nullptr)
        return false;
    bbattr* b = cg->bbtable[cg->cur_bb];
    if (slot < b->catbl || slot >= b->catbl + b->quad_count)
        return false;
    u4 pos = (u4)(slot - b->catbl);
    const quad_operand* io = idx->source;
    if (fold_kind(io->kind) != QK_VARIABLE || fold_type(io->kind) != QT_INT)
        return false;
    u4 t = io->number;
    for (u4 k = pos; k-- > 0 && pos - k <= FOLD_WINDOW;) {
        quadruple* q = b->catbl[k];
        if (q->opcount & QC_DELETED)
            continue;
        if (!defines_local(q, t))
            continue;
        fold_plan plan;
        const quad_operand* xo;
        if (!index_sum(q, &xo, &f->c) || !sum_folds(cg, b, k, &plan))
            return false;
        set_ioperand(cg, &b->catbl[k], &f->x, const_cast<quad_operand*>(xo));
        f->last = plan.direct && plan.last == pos;
        return true;
    }
    return false;
}

// A base register and an index (register or constant) for an element:
// registers locked for the caller.
struct access {
    int rb = -1;        // manager index of the base
    int ri = -1;        // manager index of the index, -1 for a constant index
    u4 base = 0, index = 0;
    int scale = 0;
    s4 disp = 0;
    bool folded = false;    // the index is x of a folded x + c
    bool fold_last = false;
    bool shared = false;    // ri is the stored value's register, the caller's to release
    reg_operand fold_x = {};
};

// The value a store reads (in register rv) is the local it indexes with
// (a[i] = i): the index is read from rv too instead of being copied into a
// second register.  Neither is written by the store, and a local read
// twice by one quadruple is one register's value.
bool index_is_value(codegen_context* cg, const reg_operand* idx, const reg_operand* v, int rv)
{
    return rv >= 0 && idx->kind == OPND_LOCAL && op_same(idx, v) && idx->type == 'I'
           && !(v->source != nullptr && memop_is_used(cg, v->source, 0));
}

// XALOAD and MEMOP2_X address element `constant` of an element address
// without header; the others element `index` of an array.  `shared` >= 0:
// a register of the caller, locked, that holds the index's value already.
void read_access(codegen_context* cg, quadruple** slot, const reg_operand* array, const reg_operand* idx,
                 const element& e, u4 excluded, access* a, int shared = -1)
{
    index_fold f;
    if (op_is_imm(idx)) {
        a->disp = e.base_disp + (s4)idx->value * e.size;
    } else if (fold_of_index(cg, slot, idx, &f)) {
        a->ri = gi_read(cg, &f.x, slot, RM_ALL_INT, excluded);
        a->index = gid(a->ri);
        a->scale = e.size;
        a->disp = e.base_disp + f.c * e.size;
        a->folded = true;
        a->fold_last = f.last;
        a->fold_x = f.x;
        cg_form(cg, "index_disp_fold");
    } else {
        a->shared = shared >= 0;
        a->ri = a->shared ? shared : gi_read(cg, idx, slot, RM_ALL_INT, excluded);
        a->index = gid(a->ri);
        a->scale = e.size;
        a->disp = e.base_disp;
        if (a->shared)
            cg_form(cg, "store_index_is_value");
    }
    a->rb = gi_read(cg, array, slot, RM_ALL_INT, excluded | rbit(a->ri));
    a->base = gid(a->rb);
}

void done_access(codegen_context* cg, reg_operand* array, reg_operand* idx, access* a)
{
    gi_done(cg, array, a->rb);
    if (a->folded) {
        // x dies at the last access when it died at the addition.
        _free_int_reg(cg, a->ri, 0, 0, 0);
        if (a->fold_last)
            invalidate_if_lastuse(cg, &a->fold_x);
    } else if (a->shared) {
        // The register is the value's: the caller releases it, then the
        // index operand (release_shared_index).
    } else if (a->ri >= 0) {
        gi_done(cg, idx, a->ri);
    }
}

// After the value's release: the local dies at whichever of its two reads
// carries the last use.
void release_shared_index(codegen_context* cg, reg_operand* idx, const access* a)
{
    if (a->shared)
        invalidate_if_lastuse(cg, idx);
}

u4 access_regs(const access* a) { return rbit(a->rb) | rbit(a->ri); }

void load_int(codegen_context* cg, int rd, const access* a, const element& e, u4 attr)
{
    if (e.size == 4)
        gen_move_gr_mem(cg, gid(rd), a->base, a->index, a->scale, a->disp, 4, attr);
    else if (e.is_signed)
        gen_movesx_gr_xmm(cg, gid(rd), a->base, a->index, a->scale, a->disp, e.size, attr);
    else
        gen_movezx_gr_xmm(cg, gid(rd), a->base, a->index, a->scale, a->disp, e.size, attr);
}

// A store through the null constant raises at once.
bool null_array(codegen_context* cg, const reg_operand* array)
{
    if (!op_is_imm(array) || array->value != 0)
        return false;
    _gen_test_and_throw_exception(cg, COND_ALWAYS, 0, 0, 0, 0, 0, 0xE000000Du, nullptr, 0);
    return true;
}

// The load or the store is folded into its user's memory operand.
bool folded(codegen_context* cg, reg_operand* d) { return d->source != nullptr && memop_is_defined(cg, d); }

// The access as a memory operand (the descriptor the folding user reads).
void fill_memop(memop* m, const access* a, const element& e)
{
    m->base = (s4)a->base;
    m->index = a->scale != 0 ? (s4)a->index : 0;
    m->scale = a->scale;
    m->disp = a->disp;
    m->size = e.size;
    m->is_signed = e.is_signed ? 1 : 0;
    m->disp2 = a->disp + 4;
    m->where = 'M';
    m->high_where = 'M';
}

void release_fp_value(codegen_context* cg, s4 c, int pop, bool copied)
{
    if (copied || !pop)
        sw_clear(CUR(cg)->fmask, fp_slot(c), SW(RS_LOCKED));
    else
        _free_fp_reg(cg, c, 0);
}

// Index and length of a bounds check: registers or constants.
void check_index(codegen_context* cg, quadruple** slot, reg_operand* idx, reg_operand* len)
{
    quadruple* q = *slot;
    (void)q;
    bool ki = op_is_imm(idx), kl = op_is_imm(len);
    if (ki && kl) {
        // Decided now: the raise is unconditional or there is nothing.
        if ((u4)idx->value >= (u4)len->value)
            gen_index_check(cg, COND_ALWAYS, THROW_CMP_REG_IMM, 0, 0, 0, idx->value, 1);
        return;
    }
    if (!kl && memop_is_used(cg, len->source, 0)) {
        // The length word of the array, read in the compare itself.
        // A length read that checks its array for null has the compare
        // fault for it.
        memop m;
        const quadruple* site = memop_null_check_site(cg, len->source);
        _memop_getregs(cg, &m, len, slot, 0x7F, 0, 0x7F, 0);
        if (ki) {
            gen_index_check_at(cg, COND_BE, THROW_CMP_MEM_IMM, (s4)idx->value, m.base, m.disp, idx->value, 1, site);
        } else {
            int ri = gi_read(cg, idx, slot, RM_ALL_INT, memop_used_regbits(&m));
            gen_index_check_at(cg, COND_AE, THROW_CMP_REG_MEM, (s4)gid(ri), m.base, m.disp, gid(ri), 0, site);
            gi_done(cg, idx, ri);
        }
        if (site != nullptr)
            cg_form(cg, "bound_len_nullcheck");
        memop_freeregs(cg, 0, 0, &m);
        return;
    }
    if (ki) {
        int rl = gi_read(cg, len, slot, RM_ALL_INT, 0);
        gen_index_check(cg, COND_BE, THROW_CMP_REG_IMM, (s4)gid(rl), 0, (s4)idx->value, idx->value, 1);
        gi_done(cg, len, rl);
        return;
    }
    int ri = gi_read(cg, idx, slot, RM_ALL_INT, 0);
    if (kl) {
        gen_index_check(cg, COND_AE, THROW_CMP_REG_IMM, (s4)gid(ri), 0, (s4)len->value, gid(ri), 0);
    } else {
        int rl = gi_read(cg, len, slot, RM_ALL_INT, rbit(ri));
        gen_index_check(cg, COND_AE, THROW_CMP_REG_REG, (s4)gid(ri), (s4)gid(rl), 0, gid(ri), 0);
        gi_done(cg, len, rl);
    }
    gi_done(cg, idx, ri);
}

}  // namespace

// The addition at slot makes an index that every reader folds.  Those
// readers read x instead: the register manager keeps x alive up to the last
// of them (no later quadruple names x, so it would count x dead after the
// addition and give up a dirty x's register without storing it).
bool index_fold_skips_sum(codegen_context* cg, quadruple** slot)
{
    if (cg->cur_bb <= 0)
        return false;
    bbattr* b = cg->bbtable[cg->cur_bb];
    if (slot < b->catbl || slot >= b->catbl + b->quad_count)
        return false;
    fold_plan plan;
    if (!sum_folds(cg, b, (u4)(slot - b->catbl), &plan))
        return false;
    const quad_operand* xo;
    s4 c;
    if (index_sum(*slot, &xo, &c))
        rm_int_local_read_until(cg, (s4)xo->number, (s4)plan.last);
    return true;
}

// ---------------------------------------------------------------------------
// Length and bounds checks
// ---------------------------------------------------------------------------
int gen_arraylength(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    reg_operand* d = &o->r[0];
    reg_operand* array = &o->r[2];
    if (op_absent(d) && null_checked_elsewhere(q))
        return 0;
    if (!op_absent(d) && folded(cg, d))
        return 0;
    if (op_is_imm(array) && array->value == 0) {
        _gen_test_and_throw_exception(cg, COND_ALWAYS, 0, 0, 0, 0, 0, 0xE000000Du, nullptr, 0);
        return 0;
    }
    int rb = gi_read(cg, array, slot, RM_ALL_INT, 0);
    int rd = gi_alloc(cg, RM_ALL_INT, 0);
    gen_move_gr_mem(cg, gid(rd), gid(rb), 0, 0, 0, 4, AF_LOAD | (null_checked_elsewhere(q) ? 0 : AF_NULLCHECK));
    gi_done(cg, array, rb);
    gi_bind(cg, d, rd);
    return 0;
}

int gen_sizecheck(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    check_index(cg, slot, &o->r[2], &o->r[4]);
    return 0;
}

// A range check: every index from index + low to index + high (signed byte
// offsets) lies inside the array.  Both ends are checked, so that what the
// array-check pass merged into one check stays exactly as strict:
//   low < 0:  cmp index, -low; jl raise     (index + low >= 0, no wrap)
//   low >= 0: index + low below the length, unsigned (wraps only upwards)
//   then index + high below the length, unsigned.
// The raise reports the end that failed.
int gen_sizecheck_range(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    s4 low = quad_range_low(q), high = quad_range_high(q);
    reg_operand* idx = &o->r[2];
    reg_operand* len = &o->r[4];
    if (op_is_imm(idx)) {
        // A constant index: the worse end decides (a negative one raises).
        int64_t first = static_cast<int64_t>(static_cast<s4>(idx->value)) + low;
        int64_t last = static_cast<int64_t>(static_cast<s4>(idx->value)) + high;
        reg_operand k = *idx;
        k.value = static_cast<u4>(first < 0 ? first : last);
        check_index(cg, slot, &k, len);
        return 0;
    }
    memop m;
    bool in_memory = !op_is_imm(len) && memop_is_used(cg, len->source, 0);
    u4 busy = 0;
    if (in_memory) {
        _memop_getregs(cg, &m, len, slot, 0x7F, 0, 0x7F, 0);
        busy = memop_used_regbits(&m);
    }
    int ri = gi_read(cg, idx, slot, RM_ALL_INT, busy);
    int rl = -1;
    if (!in_memory && !op_is_imm(len))
        rl = gi_read(cg, len, slot, RM_ALL_INT, busy | rbit(ri));
    int rt = gi_alloc(cg, RM_ALL_INT, busy | rbit(ri) | rbit(rl));
    auto below_length = [&](int r) {
        if (in_memory)
            gen_index_check(cg, COND_AE, THROW_CMP_REG_MEM, (s4)gid(r), m.base, m.disp, gid(r), 0);
        else if (op_is_imm(len))
            gen_index_check(cg, COND_AE, THROW_CMP_REG_IMM, (s4)gid(r), 0, (s4)len->value, gid(r), 0);
        else
            gen_index_check(cg, COND_AE, THROW_CMP_REG_REG, (s4)gid(r), (s4)gid(rl), 0, gid(r), 0);
    };
    if (low == 0) {
        below_length(ri);
    } else {
        gen_lea_gr_mm(cg, gid(rt), gid(ri), 0, 0, low);
        if (low < 0)
            gen_index_check(cg, COND_LT, THROW_CMP_REG_IMM, (s4)gid(ri), 0, -low, gid(rt), 0);
        else
            below_length(rt);
    }
    if (high != low) {
        if (high == 0) {
            below_length(ri);
        } else {
            gen_lea_gr_mm(cg, gid(rt), gid(ri), 0, 0, high);
            below_length(rt);
        }
    } else if (low < 0) {
        below_length(rt);
    }
    gi_bind(cg, &o->r[0], rt);
    if (in_memory)
        memop_freeregs(cg, 0, 0, &m);
    else if (rl >= 0)
        gi_done(cg, len, rl);
    gi_done(cg, idx, ri);
    return 0;
}

// ---------------------------------------------------------------------------
// Loads
// ---------------------------------------------------------------------------
int gen_iaload(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    reg_operand* d = &o->r[0];
    reg_operand* array = &o->r[2];
    reg_operand* idx = &o->r[4];
    if (op_absent(d) && (null_checked_elsewhere(q) || q->opcode == OPC_XALOAD))
        return 0;
    if (!op_absent(d) && folded(cg, d))
        return 0;
    element e = load_element(q);
    if (op_is_imm(array) && array->value == 0) {
        _gen_test_and_throw_exception(cg, COND_ALWAYS, 0, 0, 0, 0, 0, 0xE000000Du, nullptr, 0);
        return 0;
    }
    u4 attr = AF_LOAD | (null_checked_elsewhere(q) ? 0 : AF_NULLCHECK);
    access a;
    read_access(cg, slot, array, idx, e, 0, &a);
    int rd = gi_alloc(cg, RM_ALL_INT, 0);
    load_int(cg, rd, &a, e, attr);
    done_access(cg, array, idx, &a);
    gi_bind(cg, d, rd);
    return 0;
}

int gen_laload(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    reg_operand* lo = &o->x[0];
    reg_operand* hi = &o->x[1];
    reg_operand* array = &o->r[2];
    reg_operand* idx = &o->r[4];
    if (op_absent(lo) && op_absent(hi) && null_checked_elsewhere(q))
        return 0;
    if (!op_absent(lo) && folded(cg, lo))
        return 0;
    element e = load_element(q);
    if (op_is_imm(array) && array->value == 0) {
        _gen_test_and_throw_exception(cg, COND_ALWAYS, 0, 0, 0, 0, 0, 0xE000000Du, nullptr, 0);
        return 0;
    }
    u4 attr = AF_LOAD | (null_checked_elsewhere(q) ? 0 : AF_NULLCHECK);
    access a;
    read_access(cg, slot, array, idx, e, 0, &a);
    // Neither word may land in the base or index before the high word is read.
    int rl = gi_alloc(cg, RM_ALL_INT, access_regs(&a));
    gen_move_gr_mem(cg, gid(rl), a.base, a.index, a.scale, a.disp, 4, attr);
    int rh = -1;
    if (!op_absent(hi)) {
        rh = gi_alloc(cg, RM_ALL_INT, access_regs(&a) | rbit(rl));
        gen_move_gr_mem(cg, gid(rh), a.base, a.index, a.scale, a.disp + 4, 4, attr);
    }
    done_access(cg, array, idx, &a);
    gi_bind(cg, lo, rl);
    gi_bind(cg, hi, rh);
    return 0;
}

int gen_faload(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    reg_operand* d = &o->x[0];
    reg_operand* array = &o->r[2];
    reg_operand* idx = &o->r[4];
    if (op_absent(d) && null_checked_elsewhere(q))
        return 0;
    if (!op_absent(d) && folded(cg, d))
        return 0;
    element e = load_element(q);
    bool dbl = q->opcode == OPC_DALOAD || (q->opcode == OPC_XALOAD && (q->subcode & QS_KIND_MASK) == 7);
    if (dbl)
        e.size = 8;
    if (op_is_imm(array) && array->value == 0) {
        _gen_test_and_throw_exception(cg, COND_ALWAYS, 0, 0, 0, 0, 0, 0xE000000Du, nullptr, 0);
        return 0;
    }
    u4 attr = AF_LOAD | (null_checked_elsewhere(q) ? 0 : AF_NULLCHECK);
    access a;
    read_access(cg, slot, array, idx, e, 0, &a);
    if (op_absent(d)) {
        int t = gi_alloc(cg, RM_ALL_INT, access_regs(&a));   // the read only checks the reference
        gen_move_gr_mem(cg, gid(t), a.base, a.index, a.scale, a.disp, 4, attr);
        _free_int_reg(cg, t, 0, 0, 0);
    } else {
        fp86_make_room(cg, nullptr, 0);   // the load pushes onto a possibly full x87 stack
        if (dbl)
            gen_move_fr8_mm(cg, a.base, a.index, a.scale, a.disp, attr);
        else
            gen_move_fr_mm(cg, a.base, a.index, a.scale, a.disp, attr);
        alloc_and_assoc_fp_stack_top_oprnd(cg, d);
    }
    done_access(cg, array, idx, &a);
    return 0;
}

// ---------------------------------------------------------------------------
// Stores: list[0] the array (or element address), list[1] the index,
// list[2] (and list[3] for long) the value.
// ---------------------------------------------------------------------------
int gen_iastore(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    u4 kind = q->opcode == OPC_XASTORE ? o->long_flag : (q->subcode & QS_KIND_MASK);
    bool through_eaddr = (kind & SK_EADDR) != 0;
    int size = (kind & 7) == 3 ? 1 : (kind & 7) == 4 || (kind & 7) == 5 ? 2 : 4;
    reg_operand* array = &o->list[0];
    reg_operand* idx = &o->list[1];
    reg_operand* v = &o->list[2];
    if (null_array(cg, array))
        return 0;
    element e = {size, false, through_eaddr ? 0 : ARRAY_ELEMENTS};
    u4 attr = element_store_attr(q, through_eaddr);
    // A byte store needs a register with a low byte: eax, edx, ecx, ebx.
    const u4 value_mask = size == 1 ? 0x0Fu : RM_ALL_INT;
    int rv = -1;
    bool imm_store = op_is_imm(v) && (size == 1 || v->value != 0);
    if (!imm_store) {
        if (op_is_imm(v)) {
            rv = gi_alloc(cg, value_mask, 0);
            gen_move_gr_i4(cg, gid(rv), 0);
        } else {
            rv = gi_read(cg, v, slot, value_mask, 0);
        }
    }
    access a;
    read_access(cg, slot, array, idx, e, rbit(rv), &a, index_is_value(cg, idx, v, rv) ? rv : -1);
    if (imm_store)
        gen_move_mm_i4(cg, a.base, a.index, a.scale, a.disp, (s4)v->value, size, attr);
    else
        gen_move_mm_gr(cg, a.base, a.index, a.scale, a.disp, gid(rv), size, attr);
    done_access(cg, array, idx, &a);
    if (rv >= 0) {
        if (op_is_imm(v))
            _free_int_reg(cg, rv, 0, 0, 0);
        else
            gi_done(cg, v, rv);
    }
    release_shared_index(cg, idx, &a);
    return 0;
}

int gen_lastore(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    reg_operand* array = &o->list[0];
    reg_operand* idx = &o->list[1];
    reg_operand* lo = &o->list[2];
    reg_operand* hi = &o->list[3];
    if (null_array(cg, array))
        return 0;
    bool through_eaddr = q->opcode == OPC_XASTORE;
    element e = {8, false, through_eaddr ? 0 : ARRAY_ELEMENTS};
    u4 attr = element_store_attr(q, through_eaddr);
    int rl = -1, rh = -1;
    bool hi_temp = false;
    s4 clo = 0, chi = 0;
    bool constant = op_is_imm(lo);
    if (constant) {
        clo = (s4)lo->value;
        chi = !op_absent(hi) && op_is_imm(hi) ? (s4)hi->value : (clo < 0 ? -1 : 0);
    } else {
        rl = gi_read(cg, lo, slot, RM_ALL_INT, 0);
        if (!op_absent(hi) && !op_is_imm(hi)) {
            rh = gi_read(cg, hi, slot, RM_ALL_INT, rbit(rl));
        } else {
            // An int-typed value (no high operand) widens by its sign;
            // a constant high word is loaded as it is.
            rh = gi_alloc(cg, RM_ALL_INT, rbit(rl));
            hi_temp = true;
            if (!op_absent(hi)) {
                gen_move_gr_i4(cg, gid(rh), (s4)hi->value);
            } else {
                gen_move_gr_gr(cg, gid(rh), gid(rl));
                gen_shift_gr_i4(cg, SHIFT_SAR, gid(rh), 31);
            }
        }
    }
    access a;
    // An int value widened by its sign may be the index (a[i] = i).
    read_access(cg, slot, array, idx, e, rbit(rl) | rbit(rh), &a,
                !constant && op_absent(hi) && index_is_value(cg, idx, lo, rl) ? rl : -1);
    if (constant) {
        gen_move_mm_i4(cg, a.base, a.index, a.scale, a.disp, clo, 4, attr);
        gen_move_mm_i4(cg, a.base, a.index, a.scale, a.disp + 4, chi, 4, attr);
    } else {
        gen_move_mm_gr(cg, a.base, a.index, a.scale, a.disp, gid(rl), 4, attr);
        gen_move_mm_gr(cg, a.base, a.index, a.scale, a.disp + 4, gid(rh), 4, attr);
    }
    done_access(cg, array, idx, &a);
    if (!constant) {
        gi_done(cg, lo, rl);
        if (hi_temp)
            _free_int_reg(cg, rh, 0, 0, 0);
        else
            gi_done(cg, hi, rh);
    }
    release_shared_index(cg, idx, &a);
    return 0;
}

int gen_fastore(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    reg_operand* array = &o->list[0];
    reg_operand* idx = &o->list[1];
    reg_operand* v = &o->list[2];
    if (null_array(cg, array))
        return 0;
    bool through_eaddr = q->opcode == OPC_XASTORE;
    bool dbl = q->opcode == OPC_DASTORE || (through_eaddr && (q->subcode & QS_KIND_MASK) == 7) || v->type == 'D';
    element e = {dbl ? 8 : 4, false, through_eaddr ? 0 : ARRAY_ELEMENTS};
    u4 attr = element_store_attr(q, through_eaddr);
    access a;
    read_access(cg, slot, array, idx, e, 0, &a);
    s4 c;
    bool copied;
    int pop = fp_value_to_top(cg, v, &c, &copied);
    if (dbl)
        gen_move_mm_fr8(cg, a.base, a.index, a.scale, a.disp, pop, attr);
    else
        gen_move_mm_fr(cg, a.base, a.index, a.scale, a.disp, pop, attr);
    release_fp_value(cg, c, pop, copied);
    done_access(cg, array, idx, &a);
    return 0;
}

// ---------------------------------------------------------------------------
// Element address: lea result, [array + index * size + 8]
// ---------------------------------------------------------------------------
int gen_eaddr(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    u4 type = q->subcode & QS_KIND_MASK;
    int size;
    switch (type) {
    case 2: case 6: case 10: size = 4; break;
    case 5: case 9: size = 2; break;
    case 7: case 11: size = 8; break;
    case 8: size = 1; break;
    default:
        cg_internal_error("Unknown TYPE found in gen_eaddr (type=%d)", (int)type);
    }
    reg_operand* d = &o->r[0];
    reg_operand* array = &o->r[2];
    reg_operand* idx = &o->r[4];
    if (op_absent(d))
        return 0;
    element e = {size, false, ARRAY_ELEMENTS};
    access a;
    read_access(cg, slot, array, idx, e, 0, &a);
    int rd = gi_alloc(cg, RM_ALL_INT, 0);
    gen_lea_gr_mm(cg, gid(rd), a.base, a.index, a.scale, a.disp);
    done_access(cg, array, idx, &a);
    gi_bind(cg, d, rd);
    return 0;
}

// ---------------------------------------------------------------------------
// Folded loads: the descriptors the using instruction reads.  `def` is the
// slot of the defining load; a/b and c/d the masks and excluded registers
// of the base and of the index.
// ---------------------------------------------------------------------------
int getregs_sizeload(codegen_context* cg, memop* m, reg_operand*, reg_operand*, quadruple** def, int a, int b, int,
                     int)
{
    reg_operand array;
    set_ioperand(cg, def, &array, &(*def)->src1);
    u4 mask = a != 0 ? (u4)a & RM_ALL_INT : RM_ALL_INT;
    int rb = gi_read(cg, &array, def, mask, (u4)b);
    m->base = (s4)gid(rb);
    m->index = 0;
    m->scale = 0;
    m->disp = 0;
    m->size = 4;
    m->where = 'M';
    m->low = array;
    return 1;
}

int getregs_xaload(codegen_context* cg, memop* m, reg_operand* lo, reg_operand* hi, quadruple** def, int a, int b,
                   int c, int d)
{
    quadruple* q = *def;
    reg_operand array, idx;
    if (q->opcode == OPC_MEMOP2_X) {
        // Array and index are the first two entries of the operand list
        // (the list head occupies the first source word).
        if (lo == nullptr || hi == nullptr)
            cg_service_missing("read-modify-write element without array and index");
        array = *lo;
        idx = *hi;
    } else {
        set_ioperand(cg, def, &array, &q->src1);
        set_ioperand(cg, def, &idx, &q->src2);
    }
    element e = load_element(q);
    access acc;
    u4 base_mask = a != 0 ? (u4)a & RM_ALL_INT : RM_ALL_INT;
    u4 index_mask = c != 0 ? (u4)c & RM_ALL_INT : RM_ALL_INT;
    index_fold f;
    if (op_is_imm(&idx)) {
        acc.disp = e.base_disp + (s4)idx.value * e.size;
    } else if (q->opcode != OPC_MEMOP2_X && fold_of_index(cg, def, &idx, &f)) {
        // x's register stays with x: the memop's index operand (m->high)
        // is not set, so the user's last-use release leaves it alone.
        acc.ri = gi_read(cg, &f.x, def, index_mask, (u4)d);
        acc.index = gid(acc.ri);
        acc.scale = e.size;
        acc.disp = e.base_disp + f.c * e.size;
        cg_form(cg, "index_disp_fold");
    } else {
        acc.ri = gi_read(cg, &idx, def, index_mask, (u4)d);
        acc.index = gid(acc.ri);
        acc.scale = e.size;
        acc.disp = e.base_disp;
    }
    acc.rb = gi_read(cg, &array, def, base_mask, (u4)b | rbit(acc.ri));
    acc.base = gid(acc.rb);
    fill_memop(m, &acc, e);
    m->low = array;
    return 1;
}
