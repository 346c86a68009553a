// Long generators: moves (gen_move_LL), unary neg and abs (gen_op1_LL),
// add, sub, and, or, xor and mul (gen_op2_LLL) and shifts by an int count
// (gen_op15_LLI); the compares are in gen_long_cmp.cpp.  A long is a
// pair of int operands (low, high); an absent source high word means an int
// value, sign-extended.  As for ints, results are computed in temporaries
// and bound to the destination words afterwards.
//
// The 64-bit multiply is inline (three 32-bit multiplies, two for a square
// of one operand).  Division and remainder by a divisor that fits 32 bits
// (an int, or a constant in the int range) use one IDIV when a guard shows
// the quotient fits 32 bits, and the
// run-time helpers `_li_div` / `_li_rem` otherwise; other divisors call
// `_ll_div` / `_ll_rem` (arguments b high, b low, a high, a low pushed in
// that order, result in edx:eax, the caller pops; a zero divisor raises
// ArithmeticException in the helper).  A constant zero divisor compiles to
// the raise path.  max and min compare the high words signed and the low
// words unsigned and copy the other pair when it wins.
//
// A long local kept in its frame slots (no register holds it, and none
// would in this block) is read as two memory words where an instruction
// takes one: `add lo,[m]; adc hi,[m+4]`; the helpers' arguments are pushed
// from the slots.
#include "codegen/glue/gen_arith.h"
#include "codegen/gen/gen_long.h"
#include "codegen/glue/gen_callsite.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

// The 32-bit word of a constant long operand: 'C' holds it, 'X' and 'Y'
// point at it.
u4 get_imm_long_op(codegen_context*, reg_operand* op)
{
    if (op->kind == OPND_XCONST || op->kind == OPND_YCONST)
        return *reinterpret_cast<const u4*>((uintptr_t)op->value);
    return op->value;
}

bool long_imm(const reg_operand* lo) { return op_is_imm(lo); }

// Constant words of a long (high word from the sign when absent).
void imm_words(codegen_context* cg, reg_operand* lo, reg_operand* hi, s4* wl, s4* wh)
{
    *wl = (s4)get_imm_long_op(cg, lo);
    *wh = op_absent(hi) ? (*wl < 0 ? -1 : 0) : (s4)get_imm_long_op(cg, hi);
}

namespace {

// The frame slots of a long local whose words are in no register now (it
// may still be a candidate for one later).
bool long_in_slot(codegen_context* cg, reg_operand* x, lmem* m)
{
    if (x[0].kind != OPND_LOCAL || x[1].kind != OPND_LOCAL || x[0].value != x[1].value + 1)
        return false;
    for (int w = 0; w < 2; w++) {
        if (x[w].source != nullptr && memop_is_used(cg, x[w].source, 0))
            return false;
        if (is_cached_int_oprnd(cg, &x[w]))
            return false;
    }
    m->lo = C_Style_local(cg, (s4)x[0].value, 0) - cg->mci->sp_offset;
    m->hi = C_Style_local(cg, (s4)x[1].value, 0) - cg->mci->sp_offset;
    return true;
}

}  // namespace

// A long local that stays in its frame slots: neither word is in a
// register, and the register manager would not keep it in one in this
// block.  Its words are then read as memory operands ([esp+lo], [esp+hi])
// instead of being loaded into a register pair first.
bool long_in_frame(codegen_context* cg, reg_operand* x, lmem* m)
{
    if (x[0].kind != OPND_LOCAL || x[1].kind != OPND_LOCAL || x[0].value != x[1].value + 1)
        return false;
    for (int w = 0; w < 2; w++) {
        if (x[w].source != nullptr && memop_is_used(cg, x[w].source, 0))
            return false;
    }
    for (int w = 0; w < 2; w++) {
        if (is_cached_int_oprnd(cg, &x[w]) || canbe_cached_int_oprnd(cg, &x[w], cg->cur_bb))
            return false;
    }
    m->lo = C_Style_local(cg, (s4)x[0].value, 0) - cg->mci->sp_offset;
    m->hi = C_Style_local(cg, (s4)x[1].value, 0) - cg->mci->sp_offset;
    return true;
}

// Releases both words of a long read from its frame slot.
void lmem_done(codegen_context* cg, reg_operand* x)
{
    gi_done(cg, &x[0], -1);
    gi_done(cg, &x[1], -1);
}

namespace {

// Temporaries holding a copy of the long value (the caller overwrites them).
lpair lcopy(codegen_context* cg, reg_operand* lo, reg_operand* hi, quadruple** slot, u4 excluded)
{
    lpair p;
    if (long_imm(lo)) {
        s4 wl, wh;
        imm_words(cg, lo, hi, &wl, &wh);
        p.lo = gi_alloc(cg, RM_ALL_INT, excluded);
        p.hi = gi_alloc(cg, RM_ALL_INT, excluded | rbit(p.lo));
        gen_move_gr_i4(cg, gid(p.lo), wl);
        gen_move_gr_i4(cg, gid(p.hi), wh);
        return p;
    }
    lmem m;
    if (hi == lo + 1 && long_in_frame(cg, lo, &m)) {
        p.lo = gi_alloc(cg, RM_ALL_INT, excluded);
        p.hi = gi_alloc(cg, RM_ALL_INT, excluded | rbit(p.lo));
        gen_move_gr_mem(cg, gid(p.lo), GR_ESP, 0, 0, m.lo, SIZE_DWORD, MEMOP_FORM_LOCAL);
        gen_move_gr_mem(cg, gid(p.hi), GR_ESP, 0, 0, m.hi, SIZE_DWORD, MEMOP_FORM_LOCAL);
        cg_form(cg, "lload_mm");
        return p;
    }
    p.lo = gi_copy(cg, lo, slot, RM_ALL_INT, excluded);
    if (op_absent(hi)) {
        p.hi = gi_alloc(cg, RM_ALL_INT, excluded | rbit(p.lo));
        gen_move_gr_gr(cg, gid(p.hi), gid(p.lo));
        gen_shift_gr_i4(cg, SHIFT_SAR, gid(p.hi), 31);
    } else {
        p.hi = gi_copy(cg, hi, slot, RM_ALL_INT, excluded | rbit(p.lo));
    }
    return p;
}

// Registers the result may overwrite: each word of a long local that dies
// here (`x = x >> 1`, `r = r + 1`) in its own register (gi_take, no copy),
// other words copied.  Only for operations that cannot throw: the old value
// is gone once the first instruction writes the pair.  `other` (absent
// when null) is the second source; a word it names too is copied, since it
// is read after the pair is written.
lpair ltake(codegen_context* cg, reg_operand* lo, reg_operand* hi, const reg_operand* other, quadruple** slot,
            u4 excluded)
{
    if (long_imm(lo) || op_absent(hi) || op_same(lo, hi))
        return lcopy(cg, lo, hi, slot, excluded);
    auto shared = [&](const reg_operand* w) {
        return other != nullptr && !long_imm(&other[0]) &&
               (op_same(w, &other[0]) || (!op_absent(&other[1]) && op_same(w, &other[1])));
    };
    lmem m;
    if (hi == lo + 1 && long_in_frame(cg, lo, &m))
        return lcopy(cg, lo, hi, slot, excluded);
    lpair p;
    p.lo = shared(lo) ? gi_copy(cg, lo, slot, RM_ALL_INT, excluded) : gi_take(cg, lo, slot, RM_ALL_INT, excluded);
    u4 ex = excluded | rbit(p.lo);
    p.hi = shared(hi) ? gi_copy(cg, hi, slot, RM_ALL_INT, ex) : gi_take(cg, hi, slot, RM_ALL_INT, ex);
    if (query_int_oprnd(cg, lo) == p.lo && query_int_oprnd(cg, hi) == p.hi)
        cg_form(cg, "ltake_pair");
    return p;
}

}  // namespace

// Registers holding the long value for reading (a temporary high word for
// an int source); release with lrelease.
lpair lread(codegen_context* cg, reg_operand* lo, reg_operand* hi, quadruple** slot, u4 excluded)
{
    if (long_imm(lo))
        return lcopy(cg, lo, hi, slot, excluded);
    lpair p;
    p.lo = gi_read(cg, lo, slot, RM_ALL_INT, excluded);
    if (op_absent(hi)) {
        p.hi = gi_alloc(cg, RM_ALL_INT, excluded | rbit(p.lo));
        gen_move_gr_gr(cg, gid(p.hi), gid(p.lo));
        gen_shift_gr_i4(cg, SHIFT_SAR, gid(p.hi), 31);
    } else if (op_same(lo, hi)) {
        p.hi = p.lo;
    } else {
        p.hi = gi_read(cg, hi, slot, RM_ALL_INT, excluded | rbit(p.lo));
    }
    return p;
}

void lrelease(codegen_context* cg, reg_operand* lo, reg_operand* hi, lpair p)
{
    if (p.hi != p.lo)
        gi_done(cg, op_absent(hi) ? nullptr : hi, p.hi);
    gi_done(cg, lo, p.lo);
}

namespace {

void lbind(codegen_context* cg, reg_operand* dlo, reg_operand* dhi, lpair p)
{
    gi_bind(cg, dlo, p.lo);
    gi_bind(cg, op_absent(dhi) ? nullptr : dhi, p.hi);
}

[[noreturn]] void unsupported(const char* where, int op)
{
    cg_internal_error("not support operation %d in %s", op, where);
}

// lo:hi op= imm pair
void gen_op_gr8_i8(codegen_context* cg, int op, lpair t, s4 il, s4 ih)
{
    switch (op) {
    case QOP_ADD:
        gen_arithmetic_gr_i4(cg, ALU_ADD2, gid(t.lo), il);
        gen_arithmetic_gr_i4(cg, ALU_ADC, gid(t.hi), ih);
        return;
    case QOP_SUB:
        gen_arithmetic_gr_i4(cg, ALU_SUB2, gid(t.lo), il);
        gen_arithmetic_gr_i4(cg, ALU_SBB, gid(t.hi), ih);
        return;
    case QOP_AND: case QOP_OR: case QOP_XOR: {
        int alu = op == QOP_AND ? ALU_AND : op == QOP_OR ? ALU_OR : ALU_XOR;
        gen_arithmetic_gr_i4(cg, alu, gid(t.lo), il);
        gen_arithmetic_gr_i4(cg, alu, gid(t.hi), ih);
        return;
    }
    default:
        unsupported("gen_op_gr8_i8", op);
    }
}

// lo:hi op= the long in the frame slots m (each word a memory operand).
void gen_op_gr8_mm8(codegen_context* cg, int op, lpair t, lmem m)
{
    int alo, ahi;
    switch (op) {
    case QOP_ADD: alo = ALU_ADD2; ahi = ALU_ADC; break;
    case QOP_SUB: alo = ALU_SUB2; ahi = ALU_SBB; break;
    case QOP_AND: alo = ahi = ALU_AND; break;
    case QOP_OR: alo = ahi = ALU_OR; break;
    case QOP_XOR: alo = ahi = ALU_XOR; break;
    default: unsupported("gen_op_gr8_mm8", op);
    }
    gen_arithmetic_gr_mm(cg, alo, gid(t.lo), GR_ESP, 0, 0, m.lo, MEMOP_FORM_LOCAL);
    gen_arithmetic_gr_mm(cg, ahi, gid(t.hi), GR_ESP, 0, 0, m.hi, MEMOP_FORM_LOCAL);
    cg_form(cg, "lop_gr8_mm8");
}

void gen_op_gr8_gr8(codegen_context* cg, int op, lpair t, lpair b)
{
    switch (op) {
    case QOP_ADD:
        gen_arithmetic_gr_gr(cg, ALU_ADD2, gid(t.lo), gid(b.lo));
        gen_arithmetic_gr_gr(cg, ALU_ADC, gid(t.hi), gid(b.hi));
        return;
    case QOP_SUB:
        gen_arithmetic_gr_gr(cg, ALU_SUB2, gid(t.lo), gid(b.lo));
        gen_arithmetic_gr_gr(cg, ALU_SBB, gid(t.hi), gid(b.hi));
        return;
    case QOP_AND: case QOP_OR: case QOP_XOR: {
        int alu = op == QOP_AND ? ALU_AND : op == QOP_OR ? ALU_OR : ALU_XOR;
        gen_arithmetic_gr_gr(cg, alu, gid(t.lo), gid(b.lo));
        gen_arithmetic_gr_gr(cg, alu, gid(t.hi), gid(b.hi));
        return;
    }
    default:
        unsupported("gen_op_gr8", op);
    }
}

// One word of a long operand in a register for reading: an immediate word
// or the sign of an absent high word (copy of lo) in a fresh temporary
// (*temp set), else the operand's own register.
int lword_read(codegen_context* cg, reg_operand* lo, reg_operand* w, int rlo, quadruple** slot, u4 excluded,
               bool* temp)
{
    *temp = true;
    if (long_imm(lo)) {
        s4 wl, wh;
        imm_words(cg, lo, lo + 1, &wl, &wh);
        int t = gi_alloc(cg, RM_ALL_INT, excluded);
        gen_move_gr_i4(cg, gid(t), w == lo ? wl : wh);
        return t;
    }
    if (op_absent(w)) {
        int t = gi_alloc(cg, RM_ALL_INT, excluded);
        gen_move_gr_gr(cg, gid(t), gid(rlo));
        gen_shift_gr_i4(cg, SHIFT_SAR, gid(t), 31);
        return t;
    }
    *temp = false;
    if (w != lo && op_same(lo, w))
        return rlo;
    return gi_read(cg, w, slot, RM_ALL_INT, excluded);
}

// Whether the long local a holds the value of the long local b because the
// quadruple generated just before this one (in the same block) copied b
// into a: the two-address form `a = b; a = a * b` of a square.
bool copied_just_before(codegen_context* cg, quadruple** slot, const reg_operand* a, const reg_operand* b)
{
    for (const reg_operand* x : {a, b}) {
        if (x[0].kind != OPND_LOCAL || x[1].kind != OPND_LOCAL || x[0].value != x[1].value + 1)
            return false;
    }
    if (cg->bbtable == nullptr || cg->cur_bb < 0 || cg->cur_quad <= 0)
        return false;
    bbattr* bb = cg->bbtable[cg->cur_bb];
    if ((u4)cg->cur_quad >= bb->quad_count || bb->catbl[cg->cur_quad] != *slot)
        return false;
    for (s4 j = cg->cur_quad - 1; j >= 0; j--) {
        const quadruple* q = bb->catbl[j];
        if (q->opcount & QC_DELETED)
            continue;
        if (q->opcode != OPC_LLOAD && q->opcode != OPC_LSTORE && q->opcode != OPC_LMOVE)
            return false;
        for (const quad_operand* o : {&q->result, &q->src1}) {
            if ((o->kind & QK_KIND_MASK) != QK_VARIABLE || o->kind >> QT_SHIFT != QT_LONG)
                return false;
        }
        return q->result.number == a[1].value && q->src1.number == b[1].value;
    }
    return false;
}

// 64-bit product: lo = low(al*bl), hi = high(al*bl) + al*bh + ah*bl.
// With the high word wanted the operands are read where they are (moved
// out of eax and edx only), a's high word dying here gives up its register
// to the cross terms, and eax serves as the second cross-term register
// before the MUL needs it; the product is left in edx:eax, where the
// helper calls that usually follow push it from.  A square (one operand,
// or a copy of b made by the quadruple just before) reads its operand
// once: x*x = lo*lo + (2*lo*hi << 32).
void gen_mul_LLL(codegen_context* cg, reg_operand* d, reg_operand* a, reg_operand* b, quadruple** slot)
{
    if (op_absent(&d[1])) {
        lpair x = lcopy(cg, &a[0], &a[1], slot, 0x03);   // outside eax and edx
        lpair y = lcopy(cg, &b[0], &b[1], slot, 0x03 | rbit(x.lo) | rbit(x.hi));
        gen_mul_gr_gr(cg, gid(x.lo), gid(y.lo));
        _free_int_reg(cg, x.hi, 0, 0, 0);
        _free_int_reg(cg, y.lo, 0, 0, 0);
        _free_int_reg(cg, y.hi, 0, 0, 0);
        gi_done(cg, &a[0], -1);
        gi_done(cg, &b[0], -1);
        gi_bind(cg, &d[0], x.lo);
        return;
    }
    bool same = op_same(&a[0], &b[0]) && op_same(&a[1], &b[1]);
    bool copy = !same && copied_just_before(cg, slot, a, b);
    bool square = same || copy;
    if (copy) {
        // b is not read: released now, so a b that dies here is dropped
        // rather than stored when eax and edx are taken.
        gi_done(cg, &b[0], -1);
        gi_done(cg, &b[1], -1);
        cg_form(cg, "lmul_square_copy");
    }
    bool xl_tmp, yl_tmp = false, yh_tmp = false, taken = false;
    int xl = lword_read(cg, &a[0], &a[0], -1, slot, 0x03, &xl_tmp);
    // t = ah, overwritten by the cross terms: a's high word itself when it
    // dies here and no other operand word names it.
    int t;
    u4 busy = 0x03 | rbit(xl);
    if (long_imm(&a[0]) || op_absent(&a[1])) {
        bool tmp;
        t = lword_read(cg, &a[0], &a[1], xl, slot, busy, &tmp);
    } else if (op_same(&a[0], &a[1]) || (!square && (op_same(&a[1], &b[0]) || op_same(&a[1], &b[1])))) {
        t = gi_copy(cg, &a[1], slot, RM_ALL_INT, busy);
    } else {
        t = gi_take(cg, &a[1], slot, RM_ALL_INT, busy);
        taken = query_int_oprnd(cg, &a[1]) == t;
    }
    busy |= rbit(t);
    int yl = xl, yh = -1;
    if (!square) {
        yl = lword_read(cg, &b[0], &b[0], -1, slot, busy, &yl_tmp);
        busy |= rbit(yl);
        yh = lword_read(cg, &b[0], &b[1], yl, slot, busy, &yh_tmp);
    }
    int eax = gi_alloc(cg, 0x01, 0);
    int edx = gi_alloc(cg, 0x02, 0x01);
    gen_mul_gr_gr(cg, gid(t), gid(yl));                // ah*bl
    if (square) {
        gen_arithmetic_gr_gr(cg, ALU_ADD, gid(t), gid(t));
        cg_form(cg, "lmul_square");
    } else {
        gen_move_gr_gr(cg, gid(eax), gid(yh));
        gen_mul_gr_gr(cg, gid(eax), gid(xl));          // al*bh
        gen_arithmetic_gr_gr(cg, ALU_ADD, gid(t), gid(eax));
    }
    gen_move_gr_gr(cg, gid(eax), gid(xl));
    gen_umul_gr(cg, gid(yl));
    gen_arithmetic_gr_gr(cg, ALU_ADD, gid(edx), gid(t));
    if (taken) {
        // a's high word no longer holds its value: emptied, not stored.
        _free_int_reg(cg, t, 1, (int)rbit(t), 0);
        cg_form(cg, "lmul_take_high");
    } else {
        _free_int_reg(cg, t, 0, 0, 0);
    }
    if (!square) {
        if (yh != yl)
            gi_done(cg, yh_tmp ? nullptr : &b[1], yh);
        gi_done(cg, yl_tmp ? nullptr : &b[0], yl);
    }
    gi_done(cg, xl_tmp ? nullptr : &a[0], xl);
    if (!long_imm(&a[0]) && !op_absent(&a[1]))
        gi_done(cg, &a[1], -1);
    if (same && !long_imm(&b[0])) {
        gi_done(cg, &b[0], -1);
        if (!op_absent(&b[1]))
            gi_done(cg, &b[1], -1);
    }
    lbind(cg, &d[0], &d[1], lpair{eax, edx});
}

// Shift of a temporary pair by a constant count (masked to 6 bits).
void gen_shift_gr8_i(codegen_context* cg, int op, lpair t, int s)
{
    s &= 63;
    u4 lo = gid(t.lo), hi = gid(t.hi);
    if (s == 0)
        return;
    if (op == QOP_SHL) {
        if (s < 32) {
            gen_shift8_gr_gr_i4(cg, SHIFT_SHLD, hi, lo, s);
            gen_shift_gr_i4(cg, SHIFT_SHL, lo, s);
        } else {
            gen_move_gr_gr(cg, hi, lo);
            gen_move_gr_i4(cg, lo, 0);
            if (s > 32)
                gen_shift_gr_i4(cg, SHIFT_SHL, hi, s - 32);
        }
    } else if (op == QOP_SHR) {
        if (s < 32) {
            gen_shift8_gr_gr_i4(cg, SHIFT_SHRD, lo, hi, s);
            gen_shift_gr_i4(cg, SHIFT_SAR, hi, s);
        } else {
            gen_move_gr_gr(cg, lo, hi);
            gen_shift_gr_i4(cg, SHIFT_SAR, hi, 31);
            if (s > 32)
                gen_shift_gr_i4(cg, SHIFT_SAR, lo, s - 32);
        }
    } else {
        if (s < 32) {
            gen_shift8_gr_gr_i4(cg, SHIFT_SHRD, lo, hi, s);
            gen_shift_gr_i4(cg, SHIFT_SHR, hi, s);
        } else {
            gen_move_gr_gr(cg, lo, hi);
            gen_move_gr_i4(cg, hi, 0);
            if (s > 32)
                gen_shift_gr_i4(cg, SHIFT_SHR, lo, s - 32);
        }
    }
}

// Shift by the count in ecx (bit 5 of cl chooses the form; the processor
// masks cl to 5 bits, which gives the shift by s - 32 in the second form).
void gen_shift_gr8_cl(codegen_context* cg, int op, lpair t)
{
    u4 lo = gid(t.lo), hi = gid(t.hi);
    gi_seq s;
    gi_seq_begin(cg, &s);
    _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, GR_ECX, 32, SIZE_DWORD);
    u1* big = gi_jshort(cg, COND_NE);
    if (op == QOP_SHL) {
        _gen_SHIFT8_gr_gr_gr(cg, SHIFT_SHLD, hi, lo);
        _gen_SHIFT_gr(cg, SHIFT_SHL, lo);
    } else {
        _gen_SHIFT8_gr_gr_gr(cg, SHIFT_SHRD, lo, hi);
        _gen_SHIFT_gr(cg, op == QOP_SHR ? SHIFT_SAR : SHIFT_SHR, hi);
    }
    u1* done = gi_jshort(cg, COND_ALWAYS);
    gi_land(cg, big);
    if (op == QOP_SHL) {
        _gen_move_gr_gr(cg, hi, lo);
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_XOR, lo, lo, SIZE_DWORD);
        _gen_SHIFT_gr(cg, SHIFT_SHL, hi);
    } else if (op == QOP_SHR) {
        _gen_move_gr_gr(cg, lo, hi);
        _gen_SHIFT_gr_i4(cg, SHIFT_SAR, hi, 31);
        _gen_SHIFT_gr(cg, SHIFT_SAR, lo);
    } else {
        _gen_move_gr_gr(cg, lo, hi);
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_XOR, hi, hi, SIZE_DWORD);
        _gen_SHIFT_gr(cg, SHIFT_SHR, lo);
    }
    gi_land(cg, done);
    gi_seq_end(cg, &s);
}

constexpr int RT_LL_DIV = 27, RT_LL_REM = 28, RT_LI_DIV = 29, RT_LI_REM = 30;

// The dividend in eax (low) and edx (high), copies the caller overwrites.
lpair dividend_in_eax_edx(codegen_context* cg, reg_operand* a, quadruple** slot, u4 excluded)
{
    lpair p;
    if (long_imm(&a[0])) {
        s4 wl, wh;
        imm_words(cg, &a[0], &a[1], &wl, &wh);
        p.lo = gi_alloc(cg, 0x01, excluded);
        p.hi = gi_alloc(cg, 0x02, excluded);
        gen_move_gr_i4(cg, gid(p.lo), wl);
        gen_move_gr_i4(cg, gid(p.hi), wh);
        return p;
    }
    p.hi = gi_alloc(cg, 0x02, excluded);   // edx vacated before the low word is read
    p.lo = gi_copy(cg, &a[0], slot, 0x01, excluded | 0x02);
    if (op_absent(&a[1])) {
        gen_move_gr_gr(cg, gid(p.hi), gid(p.lo));
        gen_shift_gr_i4(cg, SHIFT_SAR, gid(p.hi), 31);
    } else {
        int r = gi_read(cg, &a[1], slot, RM_ALL_INT, excluded | 0x03);
        gen_move_gr_gr(cg, gid(p.hi), gid(r));
        _free_int_reg(cg, r, 0, 0, 0);
    }
    return p;
}

// A divisor that fits 32 bits (t, or the constant c when t < 0): one IDIV
// when the quotient fits 32 bits, else `_li_div` / `_li_rem`.  The guard:
// with u = |divisor| / 2, a dividend whose high word is below u (unsigned,
// so every negative dividend fails) is below |divisor| x 2^31, and its
// quotient lies strictly inside the int range.  u is halved with a logical
// shift: |0x80000000| is 0x80000000 as an unsigned word, and an arithmetic
// shift would make u 0xC0000000 and let IDIV overflow.
void gen_divrem_by_int(codegen_context* cg, int op, reg_operand* d, reg_operand* a, reg_operand* b,
                       quadruple** slot, bool constant, s4 c)
{
    int t = constant ? gi_alloc(cg, 0x7C, 0) : gi_read(cg, &b[0], slot, 0x7C, 0x03);
    if (constant)
        gen_move_gr_i4(cg, gid(t), c);
    lpair x = dividend_in_eax_edx(cg, a, slot, rbit(t));
    int u = constant ? -1 : gi_alloc(cg, RM_ALL_INT, 0x03 | rbit(t));
    u4 eax = gid(x.lo), edx = gid(x.hi), tg = gid(t);
    gi_seq s;
    gi_seq_begin(cg, &s);
    if (constant) {
        u4 half = (c < 0 ? 0u - (u4)c : (u4)c) >> 1;
        _gen_cmp_gr_i4(cg, edx, (s4)half);
    } else {
        _gen_move_gr_gr(cg, gid(u), tg);
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, gid(u), gid(u), SIZE_DWORD);
        u1* positive = gi_jshort(cg, COND_GE);
        _gen_neg_gr(cg, gid(u));
        gi_land(cg, positive);
        _gen_SHIFT_gr_i4(cg, SHIFT_SHR, gid(u), 1);
        _gen_cmp_gr_gr(cg, edx, gid(u));
    }
    u1* slow = gi_jshort(cg, COND_AE);
    _gen_div_gr(cg, tg);
    if (op == QOP_DIV)
        _gen_move_gr_gr(cg, edx, eax);
    else
        _gen_move_gr_gr(cg, eax, edx);
    _gen_SHIFT_gr_i4(cg, SHIFT_SAR, edx, 31);
    u1* done = gi_jshort(cg, COND_ALWAYS);
    gi_land(cg, slow);
    _gen_push(cg, tg);
    _gen_push(cg, edx);
    _gen_push(cg, eax);
    // A zero divisor makes the helper raise through the raiser, which
    // reports this call as the exception address: the raise belongs to the
    // inlined method the division comes from.
    cg_note_raise_position(cg);
    _gen_call(cg, op == QOP_DIV ? RT_LI_DIV : RT_LI_REM);
    _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, GR_ESP, 12, SIZE_DWORD);
    gi_land(cg, done);
    gi_seq_end(cg, &s);
    if (u >= 0)
        _free_int_reg(cg, u, 0, 0, 0);
    if (constant)
        _free_int_reg(cg, t, 0, 0, 0);
    else
        gi_done(cg, &b[0], t);
    gi_done(cg, &a[0], -1);
    if (!op_absent(&a[1]))
        gi_done(cg, &a[1], -1);
    lbind(cg, &d[0], &d[1], x);
}

// Pushes b hi, b lo, a hi, a lo (the helper's arguments) and releases a
// and b after their last use.
void lhelper_args(codegen_context* cg, reg_operand* a, reg_operand* b, quadruple** slot)
{
    reg_operand* v[2] = {b, a};
    lmem m[2];
    bool mem[2], imm[2];
    lpair p[2] = {{-1, -1}, {-1, -1}};
    u4 busy = 0;
    for (int k = 0; k < 2; k++) {
        reg_operand* x = v[k];
        imm[k] = long_imm(&x[0]);
        mem[k] = !imm[k] && !op_absent(&x[1]) && long_in_slot(cg, x, &m[k]);
        if (!imm[k] && !mem[k]) {
            p[k] = lread(cg, &x[0], &x[1], slot, busy);
            busy |= rbit(p[k].lo) | rbit(p[k].hi);
        }
    }
    s4 sp0 = cg->mci->sp_offset;
    gi_seq s;
    gi_seq_begin(cg, &s);
    int pushed_mem = 0;
    for (int k = 0; k < 2; k++) {
        reg_operand* x = v[k];
        if (imm[k]) {
            s4 wl, wh;
            imm_words(cg, &x[0], &x[1], &wl, &wh);
            _gen_push_imm(cg, wh);
            _gen_push_imm(cg, wl);
        } else if (mem[k]) {
            // Each push moves esp: the slot is addressed from the new esp.
            _gen_push_mm(cg, GR_ESP, m[k].hi + (sp0 - cg->mci->sp_offset));
            _gen_push_mm(cg, GR_ESP, m[k].lo + (sp0 - cg->mci->sp_offset));
            pushed_mem++;
        } else {
            _gen_push(cg, gid(p[k].hi));
            _gen_push(cg, gid(p[k].lo));
        }
    }
    gi_seq_end(cg, &s);
    if (pushed_mem)
        cg_form(cg, "lhelper_push_mm");
    for (int k = 1; k >= 0; k--) {
        reg_operand* x = v[k];
        if (imm[k])
            continue;
        if (mem[k])
            lmem_done(cg, x);
        else
            lrelease(cg, &x[0], &x[1], p[k]);
    }
}

void gen_divrem_LLL(codegen_context* cg, int op, reg_operand* d, reg_operand* a, reg_operand* b, quadruple** slot)
{
    if (long_imm(&b[0])) {
        s4 wl, wh;
        imm_words(cg, &b[0], &b[1], &wl, &wh);
        if (wl == 0 && wh == 0) {
            if (!long_imm(&a[0]))
                lrelease(cg, &a[0], &a[1], lread(cg, &a[0], &a[1], slot, 0));
            _gen_test_and_throw_exception(cg, COND_ALWAYS, 0, 0, 0, 0, 0, 0xE000000Fu, cg->mb, 0);
            return;
        }
        if (wh == (wl < 0 ? -1 : 0)) {
            gen_divrem_by_int(cg, op, d, a, b, slot, true, wl);
            return;
        }
    } else if (op_absent(&b[1])) {
        gen_divrem_by_int(cg, op, d, a, b, slot, false, 0);
        return;
    }
    // The arguments are pushed from where they are: a register pair, the
    // frame slots of a long local in no register, or immediates.  Only
    // then are eax and edx taken for the result (the helper keeps every
    // other register), so a value in them that dies here is not moved
    // out first.
    lhelper_args(cg, a, b, slot);
    gi_seq s;
    gi_seq_begin(cg, &s);
    int eax = gi_alloc(cg, 0x01, 0);
    int edx = gi_alloc(cg, 0x02, 0);
    cg_note_raise_position(cg);             // the helper raises, as above
    _gen_call(cg, op == QOP_DIV ? RT_LL_DIV : RT_LL_REM);
    _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, GR_ESP, 16, SIZE_DWORD);   // tracks the stack offset itself
    gi_seq_end(cg, &s);
    lbind(cg, &d[0], &d[1], lpair{eax, edx});
}

// With a constant b, whether the result's high word is b's high word
// whatever a is: and with 0, or with -1.
bool op_known_high(codegen_context* cg, int op, reg_operand* b)
{
    s4 wl, wh;
    imm_words(cg, &b[0], &b[1], &wl, &wh);
    return (op == QOP_AND && wh == 0) || (op == QOP_OR && wh == -1);
}

// add, sub, and, or, xor whose result's high word is not wanted, or is
// known (op_known_high): the low word alone, the way an int operation
// does it, and the known high word loaded as a constant.  The low word of
// each of these depends on the low words alone.
// Whether the long local d, defined here by `d = x & c` with c's high word
// 0, is next only tested against 0 for equality and dies there: the
// compare reads the low word alone (lcmp_eq_low0), so the high word need
// not be made at all.
// `from`: the index of the first quadruple after the definition.
bool high_word_unread_from(codegen_context* cg, reg_operand* d, u4 from)
{
    if (cg->cur_bb <= 0 || d[0].kind != OPND_LOCAL || d[1].kind != OPND_LOCAL || d[0].value != d[1].value + 1)
        return false;
    bbattr* bb = cg->bbtable[cg->cur_bb];
    for (u4 i = from; i < bb->quad_count; i++) {
        quadruple** use = &bb->catbl[i];
        quadruple* q = *use;
        if (q->opcount & QC_DELETED)
            continue;
        if (q->opcode != OPC_LCMP_BRANCH || (q->op != COND_EQ && q->op != COND_NE))
            return false;
        bool first = (q->src1.kind & QK_KIND_MASK) == QK_VARIABLE;
        quad_operand* x = first ? &q->src1 : &q->src2;
        quad_operand* c = first ? &q->src2 : &q->src1;
        if ((x->kind & QK_KIND_MASK) != QK_VARIABLE || (x->kind >> 4) != QT_LONG || x->number != d[1].value ||
            !(x->flags & QF_LAST_USE))
            return false;
        u1 k = c->kind & QK_KIND_MASK;
        if (k != QK_IMMEDIATE && k != QK_CONSTANT && k != QK_CONST_PTR)
            return false;
        reg_operand m[2];
        set_loperand(cg, use, &m[0], &m[1], c);
        s4 wl, wh;
        imm_words(cg, &m[0], &m[1], &wl, &wh);
        return wl == 0 && wh == 0;
    }
    return false;
}

bool high_word_unread(codegen_context* cg, reg_operand* d)
{
    return high_word_unread_from(cg, d, (u4)cg->cur_quad + 1);
}

}  // namespace

// Whether the quadruple at def is `local = y & c` on longs with a constant c
// whose high word is 0.
bool masks_high_word_off(codegen_context* cg, quadruple** def, u4 local)
{
    quadruple* q = *def;
    const quad_operand& r = q->result;
    if (q->opcode != OPC_LOP2 || q->op != QOP_AND || (r.kind & QK_KIND_MASK) != QK_VARIABLE ||
        (r.kind >> 4) != QT_LONG || r.number != local)
        return false;
    u1 k = q->src2.kind & QK_KIND_MASK;
    if (k != QK_IMMEDIATE && k != QK_CONSTANT && k != QK_CONST_PTR)
        return false;
    reg_operand m[2];
    set_loperand(cg, def, &m[0], &m[1], &q->src2);
    s4 wl, wh;
    imm_words(cg, &m[0], &m[1], &wl, &wh);
    return wh == 0;
}

namespace {

// Whether the value the long local d receives here (a move) has its high
// word never read: the next quadruple is `d = d & c` with c's high word 0
// whose own result's high word is unread (high_word_unread), as in
// `(x & 1) != 0` on a copy of x.
bool moved_high_word_unread(codegen_context* cg, reg_operand* d)
{
    if (cg->cur_bb <= 0 || d[0].kind != OPND_LOCAL || d[1].kind != OPND_LOCAL || d[0].value != d[1].value + 1)
        return false;
    auto names_d = [&](const quad_operand& x) {
        return (x.kind & QK_KIND_MASK) == QK_VARIABLE && (x.kind >> 4) == QT_LONG && x.number == d[1].value;
    };
    bbattr* bb = cg->bbtable[cg->cur_bb];
    for (u4 i = (u4)cg->cur_quad + 1; i < bb->quad_count; i++) {
        quadruple** def = &bb->catbl[i];
        quadruple* q = *def;
        if (q->opcount & QC_DELETED)
            continue;
        return masks_high_word_off(cg, def, d[1].value) && names_d(q->src1) && high_word_unread_from(cg, d, i + 1);
    }
    return false;
}

void gen_op2_low_word(codegen_context* cg, int op, reg_operand* d, reg_operand* a, reg_operand* b,
                      quadruple** slot)
{
    static const int alu[] = {0, ALU_ADD, ALU_SUB, 0, ALU_AND, ALU_OR, ALU_XOR};
    int t = -1;
    if (long_imm(&a[0])) {
        t = gi_alloc(cg, RM_ALL_INT, 0);
        gen_move_gr_i4(cg, gid(t), (s4)get_imm_long_op(cg, &a[0]));
    } else if (!long_imm(&b[0]) && (op_same(&a[0], &b[0]) || (!op_absent(&b[1]) && op_same(&a[0], &b[1])))) {
        t = gi_copy(cg, &a[0], slot, RM_ALL_INT, 0);
    } else {
        t = gi_take(cg, &a[0], slot, RM_ALL_INT, 0);
    }
    s4 wh = 0;
    bool high_unread = false;
    if (long_imm(&b[0])) {
        s4 wl;
        imm_words(cg, &b[0], &b[1], &wl, &wh);
        high_unread = !op_absent(&d[1]) && op == QOP_AND && wh == 0 && high_word_unread(cg, d);
        if (high_unread) {
            // The compare with 0 that follows branches on this and's zero
            // flag when nothing is written in between.
            gen_arithmetic_gr_i4_for_cc(cg, ALU_AND, gid(t), wl);
            cg_flags_note_zero(cg, t);
        } else {
            gen_arithmetic_gr_i4(cg, alu[op], gid(t), wl);
        }
    } else {
        int y = gi_read(cg, &b[0], slot, RM_ALL_INT, rbit(t));
        gen_arithmetic_gr_gr(cg, alu[op], gid(t), gid(y));
        gi_done(cg, &b[0], y);
    }
    if (!long_imm(&b[0]) && !op_absent(&b[1]))
        gi_done(cg, &b[1], -1);
    // a's high word is not read: a register it dies in is free for the
    // known high word.
    if (!op_absent(&a[1]))
        gi_done(cg, &a[1], -1);
    int h = -1;
    if (high_unread) {
        // No copy of d's high word may outlive this definition.
        _invalidate_iregs(cg, -1, &d[1]);
        cg_form(cg, "lop_high_unread");
    } else if (!op_absent(&d[1])) {
        h = gi_alloc(cg, RM_ALL_INT, rbit(t));
        gen_move_gr_i4(cg, gid(h), wh);
        cg_form(cg, "lop_known_high");
    } else {
        cg_form(cg, "lop_low_word");
    }
    gi_done(cg, &a[0], -1);
    gi_bind(cg, &d[0], t);
    if (h >= 0)
        gi_bind(cg, &d[1], h);
}

// max or min of a and b: the pair of a is kept unless b wins, then
// b's words are copied over it.  High words compare signed, low words
// unsigned.
void gen_maxmin_LLL(codegen_context* cg, int op, reg_operand* d, reg_operand* a, reg_operand* b, quadruple** slot)
{
    lpair t = lcopy(cg, &a[0], &a[1], slot, 0);
    bool bi = long_imm(&b[0]);
    s4 wl = 0, wh = 0;
    lpair y = {-1, -1};
    if (bi)
        imm_words(cg, &b[0], &b[1], &wl, &wh);
    else
        y = lread(cg, &b[0], &b[1], slot, rbit(t.lo) | rbit(t.hi));
    bool is_max = op == QOP_MAX;
    gi_seq s;
    gi_seq_begin(cg, &s);
    if (bi)
        _gen_cmp_gr_i4(cg, gid(t.hi), wh);
    else
        _gen_cmp_gr_gr(cg, gid(t.hi), gid(y.hi));
    u1* keep1 = gi_jshort(cg, is_max ? COND_GT : COND_LT);
    u1* take = gi_jshort(cg, is_max ? COND_LT : COND_GT);
    if (bi)
        _gen_cmp_gr_i4(cg, gid(t.lo), wl);
    else
        _gen_cmp_gr_gr(cg, gid(t.lo), gid(y.lo));
    u1* keep2 = gi_jshort(cg, is_max ? COND_AE : COND_BE);
    gi_land(cg, take);
    if (bi) {
        _gen_move_gr_i4(cg, gid(t.hi), wh);
        _gen_move_gr_i4(cg, gid(t.lo), wl);
    } else {
        _gen_move_gr_gr(cg, gid(t.hi), gid(y.hi));
        _gen_move_gr_gr(cg, gid(t.lo), gid(y.lo));
    }
    gi_land(cg, keep1);
    gi_land(cg, keep2);
    gi_seq_end(cg, &s);
    if (!bi)
        lrelease(cg, &b[0], &b[1], y);
    gi_done(cg, &a[0], -1);
    if (!op_absent(&a[1]))
        gi_done(cg, &a[1], -1);
    lbind(cg, &d[0], &d[1], t);
}

}  // namespace

int gen_move_LL(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    if (op_absent(&d[0]) || (op_same(&d[0], &a[0]) && op_same(&d[1], &a[1])))
        return 0;
    if (!op_absent(&d[1]) && moved_high_word_unread(cg, d)) {
        // The low word alone; no copy of d's old high word may outlive
        // this definition.
        int r = gi_copy(cg, &a[0], slot, RM_ALL_INT, 0);
        gi_done(cg, &a[0], -1);
        if (!op_absent(&a[1]))
            gi_done(cg, &a[1], -1);
        _invalidate_iregs(cg, -1, &d[1]);
        cg_form(cg, "lmove_high_unread");
        gi_bind(cg, &d[0], r);
        return 0;
    }
    lpair t = lcopy(cg, &a[0], &a[1], slot, 0);
    gi_done(cg, &a[0], -1);
    if (!op_absent(&a[1]))
        gi_done(cg, &a[1], -1);
    lbind(cg, &d[0], &d[1], t);
    return 0;
}

int gen_op1_LL(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int op = (*slot)->op;
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    lpair t = ltake(cg, &a[0], &a[1], nullptr, slot, 0);
    switch (op) {
    case QOP_NEG:
        gen_neg_gr(cg, gid(t.lo));
        gen_arithmetic_gr_i4(cg, ALU_ADC, gid(t.hi), 0);
        gen_neg_gr(cg, gid(t.hi));
        break;
    case QOP_ABS: {
        int s = gi_alloc(cg, RM_ALL_INT, rbit(t.lo) | rbit(t.hi));
        gen_move_gr_gr(cg, gid(s), gid(t.hi));
        gen_shift_gr_i4(cg, SHIFT_SAR, gid(s), 31);
        gen_arithmetic_gr_gr(cg, ALU_XOR, gid(t.hi), gid(s));
        gen_arithmetic_gr_gr(cg, ALU_XOR, gid(t.lo), gid(s));
        gen_arithmetic_gr_gr(cg, ALU_SUB2, gid(t.lo), gid(s));
        gen_arithmetic_gr_gr(cg, ALU_SBB, gid(t.hi), gid(s));
        _free_int_reg(cg, s, 0, 0, 0);
        break;
    }
    default:
        unsupported("gen_op_gr8", op);
    }
    gi_done(cg, &a[0], -1);
    if (!op_absent(&a[1]))
        gi_done(cg, &a[1], -1);
    lbind(cg, &d[0], &d[1], t);
    return 0;
}

int gen_op2_LLL(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int op = (*slot)->op;
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    reg_operand* b = &o->r[4];
    switch (op) {
    case QOP_MUL:
        gen_mul_LLL(cg, d, a, b, slot);
        return 0;
    case QOP_DIV:
    case QOP_REM:
        gen_divrem_LLL(cg, op, d, a, b, slot);
        return 0;
    case QOP_MAX:
    case QOP_MIN:
        gen_maxmin_LLL(cg, op, d, a, b, slot);
        return 0;
    case QOP_SHL: case QOP_SHR: case QOP_USHR: {
        // A shift quadruple routed here: the count is the low word of the
        // second source (a long count is masked like an int one).
        if (op_is_imm(&b[0])) {
            lpair t = ltake(cg, &a[0], &a[1], nullptr, slot, 0);
            gen_shift_gr8_i(cg, op, t, (int)get_imm_long_op(cg, &b[0]));
            gi_done(cg, &a[0], -1);
            if (!op_absent(&a[1]))
                gi_done(cg, &a[1], -1);
            lbind(cg, &d[0], &d[1], t);
            return 0;
        }
        int rc = gi_read(cg, &b[0], slot, 0x04, 0);
        lpair t = ltake(cg, &a[0], &a[1], nullptr, slot, 0x04);
        gen_shift_gr8_cl(cg, op, t);
        gi_done(cg, &b[0], rc);
        if (!op_absent(&b[1]))
            gi_done(cg, &b[1], -1);
        gi_done(cg, &a[0], -1);
        if (!op_absent(&a[1]))
            gi_done(cg, &a[1], -1);
        lbind(cg, &d[0], &d[1], t);
        return 0;
    }
    default:
        break;
    }
    bool low_word_op = op == QOP_ADD || op == QOP_SUB || op == QOP_AND || op == QOP_OR || op == QOP_XOR;
    if (low_word_op && !op_absent(&d[0]) &&
        (op_absent(&d[1]) || (long_imm(&b[0]) && !long_imm(&a[0]) && op_known_high(cg, op, b)))) {
        gen_op2_low_word(cg, op, d, a, b, slot);
        return 0;
    }
    lmem m;
    // A commutative operation takes the operand kept in its frame slot as
    // the memory source.
    if (op != QOP_SUB && !long_imm(&b[0]) && !op_absent(&b[1]) && !op_absent(&a[1]) &&
        !long_in_frame(cg, b, &m) && long_in_frame(cg, a, &m)) {
        reg_operand* t = a;
        a = b;
        b = t;
    }
    lpair t = ltake(cg, &a[0], &a[1], b, slot, 0);
    if (long_imm(&b[0])) {
        s4 wl, wh;
        imm_words(cg, &b[0], &b[1], &wl, &wh);
        gen_op_gr8_i8(cg, op, t, wl, wh);
    } else if (long_in_frame(cg, b, &m)) {
        gen_op_gr8_mm8(cg, op, t, m);
        lmem_done(cg, b);
    } else {
        lpair y = lread(cg, &b[0], &b[1], slot, rbit(t.lo) | rbit(t.hi));
        gen_op_gr8_gr8(cg, op, t, y);
        lrelease(cg, &b[0], &b[1], y);
    }
    gi_done(cg, &a[0], -1);
    if (!op_absent(&a[1]))
        gi_done(cg, &a[1], -1);
    lbind(cg, &d[0], &d[1], t);
    return 0;
}

int gen_op15_LLI(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int op = (*slot)->op;
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    reg_operand* count = &o->x[4];
    if (op < QOP_SHL || op > QOP_USHR) {
        cg_internal_error("not support operation %d in gen_op15_LLI", op);
    }
    if (op_is_imm(count)) {
        lpair t = ltake(cg, &a[0], &a[1], nullptr, slot, 0);
        gen_shift_gr8_i(cg, op, t, (int)count->value);
        gi_done(cg, &a[0], -1);
        if (!op_absent(&a[1]))
            gi_done(cg, &a[1], -1);
        lbind(cg, &d[0], &d[1], t);
        return 0;
    }
    int rc = gi_read(cg, count, slot, 0x04, 0);
    lpair t = ltake(cg, &a[0], &a[1], nullptr, slot, 0x04);
    gen_shift_gr8_cl(cg, op, t);
    gi_done(cg, count, rc);
    gi_done(cg, &a[0], -1);
    if (!op_absent(&a[1]))
        gi_done(cg, &a[1], -1);
    lbind(cg, &d[0], &d[1], t);
    return 0;
}
