// Long compares: the three-way compare lcmp (gen_cmp_ILL) and the long
// compare-and-branch (gen_cmp_CLL), whose flags gen_lcmp_flags computes for
// the other generators too.  High words compare signed, low words unsigned;
// an ordered condition is one 64-bit subtraction (`cmp lo; sbb hi`) tested
// by a single jump, EQ and NE the or of the words' differences, and a
// constant operand stays in immediates.
//
// A long local kept in its frame slots (no register holds it, and none
// would in this block) is read as memory words where an instruction takes
// one: `cmp lo,[m]; mov t,hi; sbb t,[m+4]`, `cmp dword [m],imm`.
#include "codegen/glue/gen_arith.h"
#include "codegen/gen/gen_long.h"
#include "codegen/glue/gen_callsite.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>

// lcmp: d = -1, 0 or 1 as a < b, a == b, a > b (high words signed, low
// words unsigned).  The long set-up (r) holds the sources with both words;
// the int set-up (x) holds the int result (its view of a source has no high
// word).
int gen_cmp_ILL(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    reg_operand* d = &o->x[0];
    reg_operand* a = &o->r[2];
    reg_operand* b = &o->r[4];
    // A constant first operand: lcmp(c, x) = -lcmp(x, c).
    s4 sign = 1;
    if (long_imm(&a[0]) && !long_imm(&b[0])) {
        reg_operand* t = a;
        a = b;
        b = t;
        sign = -1;
    }
    // One operand kept in its frame slot is compared as memory words:
    // b (cmp xhi,[bhi] .. cmp xlo,[blo]), or else a (cmp [ahi],y ..).
    bool bi = long_imm(&b[0]);
    lmem m;
    bool b_mem = !bi && !op_absent(&a[1]) && !op_absent(&b[1]) && long_in_frame(cg, b, &m);
    bool a_mem = !b_mem && !op_absent(&a[1]) && (bi || !op_absent(&b[1])) && long_in_frame(cg, a, &m);
    lpair x = {-1, -1};
    if (!a_mem)
        x = lread(cg, &a[0], &a[1], slot, 0);
    s4 wl = 0, wh = 0;
    lpair y = {-1, -1};
    if (bi)
        imm_words(cg, &b[0], &b[1], &wl, &wh);
    else if (!b_mem)
        y = lread(cg, &b[0], &b[1], slot, rbit(x.lo) | rbit(x.hi));
    int r = gi_alloc(cg, RM_ALL_INT, rbit(x.lo) | rbit(x.hi) | rbit(y.lo) | rbit(y.hi));
    // Against 0, test gives the flags of cmp: the signed order of the high
    // word and, with the carry clear, "above" for any nonzero low word.
    auto cmp_i = [&](int reg, s4 imm) {
        if (imm == 0)
            _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, gid(reg), gid(reg), SIZE_DWORD);
        else
            _gen_cmp_gr_i4(cg, gid(reg), imm);
    };
    // The compare of one word pair (high: hi true).
    auto cmp_w = [&](bool hi) {
        int xr = hi ? x.hi : x.lo, yr = hi ? y.hi : y.lo;
        s4 disp = hi ? m.hi : m.lo, imm = hi ? wh : wl;
        if (a_mem && bi)
            _gen_cmp_mm_i4(cg, GR_ESP, disp, imm);
        else if (a_mem)
            _gen_cmp_mm_gr(cg, GR_ESP, disp, gid(yr));
        else if (b_mem)
            _gen_cmp_gr_mm(cg, gid(xr), GR_ESP, disp);
        else if (bi)
            cmp_i(xr, imm);
        else
            _gen_cmp_gr_gr(cg, gid(xr), gid(yr));
    };
    gi_seq s;
    gi_seq_begin(cg, &s);
    cmp_w(true);
    u1* less1 = gi_jshort(cg, COND_LT);
    u1* more1 = gi_jshort(cg, COND_GT);
    cmp_w(false);
    u1* less2 = gi_jshort(cg, COND_B);
    u1* more2 = gi_jshort(cg, COND_A);
    _gen_move_gr_i4(cg, gid(r), 0);
    u1* end1 = gi_jshort(cg, COND_ALWAYS);
    gi_land(cg, less1);
    gi_land(cg, less2);
    _gen_move_gr_i4(cg, gid(r), -sign);
    u1* end2 = gi_jshort(cg, COND_ALWAYS);
    gi_land(cg, more1);
    gi_land(cg, more2);
    _gen_move_gr_i4(cg, gid(r), sign);
    gi_land(cg, end1);
    gi_land(cg, end2);
    gi_seq_end(cg, &s);
    if (bi)
        cg_form(cg, sign < 0 ? "lcmp3_i8_first" : "lcmp3_i8");
    if (a_mem || b_mem)
        cg_form(cg, "lcmp3_mm");
    if (a_mem)
        lmem_done(cg, a);
    else
        lrelease(cg, &a[0], &a[1], x);
    if (b_mem)
        lmem_done(cg, b);
    else if (!bi)
        lrelease(cg, &b[0], &b[1], y);
    gi_bind(cg, d, r);
    return 0;
}

// The condition c of `c cond x` turned round to read `x cond' c`.
int mirror_cond(int cond)
{
    switch (cond) {
    case COND_LT: return COND_GT;
    case COND_LE: return COND_GE;
    case COND_GT: return COND_LT;
    case COND_GE: return COND_LE;
    default: return cond;
    }
}

// Whether the high word of x is known to be 0: x was just defined, by the
// quadruple before this one in the block, as an and with a constant whose
// high word is 0 (x & 1, x & 0xFFFFFFFFL).
bool high_word_known_zero(codegen_context* cg, reg_operand* x)
{
    if (cg->cur_bb <= 0 || x[0].kind != OPND_LOCAL || x[1].kind != OPND_LOCAL || x[0].value != x[1].value + 1)
        return false;
    bbattr* bb = cg->bbtable[cg->cur_bb];
    for (s4 i = cg->cur_quad - 1; i >= 0; i--) {
        quadruple** def = &bb->catbl[i];
        quadruple* q = *def;
        if (q->opcount & QC_DELETED)
            continue;
        return masks_high_word_off(cg, def, x[1].value);
    }
    return false;
}

// long_i8_flags for x kept in its frame slot m (cond EQ, NE, LT or GE):
//   EQ, NE: mov t,[lo]; xor t,cl; or t,[hi]   (xor dropped for 0; with both
//           words nonzero the high word is xor-ed in a second temporary)
//   LT, GE: cmp dword [hi],ch when cl is 0; else cmp dword [lo],cl;
//           mov t,[hi]; sbb t,ch
int long_i8_flags_mm(codegen_context* cg, int cond, reg_operand* x, lmem m, s4 cl, s4 ch)
{
    bool eq = cond == COND_EQ || cond == COND_NE;
    int t = -1, t2 = -1;
    if (eq || cl != 0)
        t = gi_alloc(cg, RM_ALL_INT, 0);
    if (eq && cl != 0 && ch != 0)
        t2 = gi_alloc(cg, RM_ALL_INT, rbit(t));
    gi_seq s;
    gi_seq_begin(cg, &s);
    if (eq) {
        // The word whose constant is 0 (if either) is or-ed in from memory.
        bool lo_first = cl != 0 || ch == 0;
        s4 d1 = lo_first ? m.lo : m.hi, d2 = lo_first ? m.hi : m.lo;
        s4 c1 = lo_first ? cl : ch, c2 = lo_first ? ch : cl;
        _gen_move_gr_mem(cg, gid(t), GR_ESP, 0, 0, d1, SIZE_DWORD, SEG_NONE);
        if (c1 != 0)
            _gen_ARITHMETIC_xgr_i4(cg, ALU_XOR, gid(t), c1, SIZE_DWORD);
        if (t2 < 0) {
            _gen_ARITHMETIC_gr_mm(cg, ALU_OR, gid(t), GR_ESP, 0, 0, d2);
        } else {
            _gen_move_gr_mem(cg, gid(t2), GR_ESP, 0, 0, d2, SIZE_DWORD, SEG_NONE);
            _gen_ARITHMETIC_xgr_i4(cg, ALU_XOR, gid(t2), c2, SIZE_DWORD);
            _gen_ARITHMETIC_xgr_xgr(cg, ALU_OR, gid(t), gid(t2), SIZE_DWORD);
        }
        cg_form(cg, "lcmp_eq_mm_i8");
    } else if (cl == 0) {
        _gen_cmp_mm_i4(cg, GR_ESP, m.hi, ch);
        cg_form(cg, "lcmp_hi_mm_i4");
    } else {
        _gen_cmp_mm_i4(cg, GR_ESP, m.lo, cl);
        _gen_move_gr_mem(cg, gid(t), GR_ESP, 0, 0, m.hi, SIZE_DWORD, SEG_NONE);
        _gen_ARITHMETIC_xgr_i4(cg, ALU_SBB, gid(t), ch, SIZE_DWORD);
        cg_form(cg, "lcmp_sbb_mm_i8");
    }
    gi_seq_end(cg, &s);
    if (t >= 0)
        _free_int_reg(cg, t, 0, 0, 0);
    if (t2 >= 0)
        _free_int_reg(cg, t2, 0, 0, 0);
    lmem_done(cg, x);
    return cond;
}

// Flags for a long compare-and-branch of a value with a constant (on either
// side), with the constant as immediates, never in registers.  Answers the
// condition of the single jump, or -1 when this form does not apply
// (x > MAX and x <= MAX, whose answer does not depend on x).
//   EQ, NE: the or of the words' differences; against 0 `mov t,lo; or t,hi`.
//   LT, GE: c with a zero low word: the high words decide alone
//           (`cmp hi,ch`, or `test hi,hi` for 0); else the borrow chain
//           `cmp lo,cl; mov t,hi; sbb t,ch`.
//   GT, LE: as GE and LT against c + 1.
int long_i8_flags(codegen_context* cg, int cond, reg_operand* a, reg_operand* b, quadruple** slot)
{
    reg_operand* x = a;
    reg_operand* c = b;
    if (!long_imm(&b[0])) {
        x = b;
        c = a;
        cond = mirror_cond(cond);
    }
    s4 cl, ch;
    imm_words(cg, &c[0], &c[1], &cl, &ch);
    if (cond == COND_GT || cond == COND_LE) {
        if (cl == -1 && ch == 0x7FFFFFFF)
            return -1;
        u8 v = ((u8)(u4)ch << 32 | (u4)cl) + 1;
        cl = (s4)(u4)v;
        ch = (s4)(u4)(v >> 32);
        cond = cond == COND_GT ? COND_GE : COND_LT;
    }
    if ((cond == COND_EQ || cond == COND_NE) && cl == 0 && ch == 0 && high_word_known_zero(cg, x)) {
        // The low word alone is compared with 0.
        int r = gi_read(cg, &x[0], slot, RM_ALL_INT, 0);
        if (cg_flags_zero_of(cg, r)) {
            // The and that made the low word set the zero flag already.
            cg_form(cg, "lcmp_eq_low0_and");
        } else {
            gi_seq s;
            gi_seq_begin(cg, &s);
            _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, gid(r), gid(r), SIZE_DWORD);
            gi_seq_end(cg, &s);
            cg_form(cg, "lcmp_eq_low0");
        }
        gi_done(cg, &x[0], r);
        gi_done(cg, &x[1], -1);
        return cond;
    }
    lmem m;
    if (!op_absent(&x[1]) && long_in_frame(cg, x, &m))
        return long_i8_flags_mm(cg, cond, x, m, cl, ch);
    lpair p = lread(cg, &x[0], &x[1], slot, 0);
    u4 busy = rbit(p.lo) | rbit(p.hi);
    int t = -1, t2 = -1;
    if (cond == COND_EQ || cond == COND_NE) {
        if (p.lo != p.hi || cl != 0 || ch != 0)
            t = gi_alloc(cg, RM_ALL_INT, busy);
        if (cl != 0 && ch != 0)
            t2 = gi_alloc(cg, RM_ALL_INT, busy | rbit(t));
    } else if (cl != 0) {
        t = gi_alloc(cg, RM_ALL_INT, busy);
    }
    gi_seq s;
    gi_seq_begin(cg, &s);
    if (cond == COND_EQ || cond == COND_NE) {
        if (t < 0) {
            _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, gid(p.lo), gid(p.lo), SIZE_DWORD);
        } else if (t2 >= 0) {
            _gen_move_gr_gr(cg, gid(t), gid(p.lo));
            _gen_ARITHMETIC_xgr_i4(cg, ALU_XOR, gid(t), cl, SIZE_DWORD);
            _gen_move_gr_gr(cg, gid(t2), gid(p.hi));
            _gen_ARITHMETIC_xgr_i4(cg, ALU_XOR, gid(t2), ch, SIZE_DWORD);
            _gen_ARITHMETIC_xgr_xgr(cg, ALU_OR, gid(t), gid(t2), SIZE_DWORD);
        } else {
            // One word of c is 0: that word of x is or-ed in unchanged.
            bool low_zero = cl == 0;
            _gen_move_gr_gr(cg, gid(t), gid(low_zero ? p.hi : p.lo));
            if (low_zero ? ch != 0 : cl != 0)
                _gen_ARITHMETIC_xgr_i4(cg, ALU_XOR, gid(t), low_zero ? ch : cl, SIZE_DWORD);
            _gen_ARITHMETIC_xgr_xgr(cg, ALU_OR, gid(t), gid(low_zero ? p.lo : p.hi), SIZE_DWORD);
        }
        cg_form(cg, "lcmp_eq_i8");
    } else if (cl == 0) {
        // x < ch:0 exactly when x's high word is below ch: its low word is
        // never below 0.
        if (ch == 0)
            _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, gid(p.hi), gid(p.hi), SIZE_DWORD);
        else
            _gen_cmp_gr_i4(cg, gid(p.hi), ch);
        cg_form(cg, "lcmp_hi_i4");
    } else {
        _gen_cmp_gr_i4(cg, gid(p.lo), cl);
        _gen_move_gr_gr(cg, gid(t), gid(p.hi));
        _gen_ARITHMETIC_xgr_i4(cg, ALU_SBB, gid(t), ch, SIZE_DWORD);
        cg_form(cg, "lcmp_sbb_i8");
    }
    gi_seq_end(cg, &s);
    if (t >= 0)
        _free_int_reg(cg, t, 0, 0, 0);
    if (t2 >= 0)
        _free_int_reg(cg, t2, 0, 0, 0);
    lrelease(cg, &x[0], &x[1], p);
    return cond;
}

// The flags of x - y (x, y: longs, at least one kept in its frame slot)
// for gen_lcmp_flags, the words of that one read as memory operands; `m`
// holds its slots, y's when `y_mem`, else x's:
//   y in memory: mov t,xhi; cmp xlo,[ylo]; sbb t,[yhi]
//   x in memory: mov t,[xhi]; cmp [xlo],ylo; sbb t,yhi
//   EQ, NE:      mov t,xlo; xor t,[ylo]; mov t2,xhi; xor t2,[yhi]; or t,t2
int lcmp_flags_mm(codegen_context* cg, int cond, reg_operand* x, reg_operand* y, bool y_mem, lmem m,
                  quadruple** slot)
{
    bool eq = cond == COND_EQ || cond == COND_NE;
    if (!y_mem && eq) {
        // Equality is symmetric: the operand in memory becomes y.
        reg_operand* t = x;
        x = y;
        y = t;
        y_mem = true;
    }
    lpair p = lread(cg, y_mem ? &x[0] : &y[0], y_mem ? &x[1] : &y[1], slot, 0);
    u4 busy = rbit(p.lo) | rbit(p.hi);
    int t = gi_alloc(cg, RM_ALL_INT, busy);
    int t2 = eq ? gi_alloc(cg, RM_ALL_INT, busy | rbit(t)) : -1;
    gi_seq s;
    gi_seq_begin(cg, &s);
    if (eq) {
        _gen_move_gr_gr(cg, gid(t), gid(p.lo));
        _gen_ARITHMETIC_gr_mm(cg, ALU_XOR, gid(t), GR_ESP, 0, 0, m.lo);
        _gen_move_gr_gr(cg, gid(t2), gid(p.hi));
        _gen_ARITHMETIC_gr_mm(cg, ALU_XOR, gid(t2), GR_ESP, 0, 0, m.hi);
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_OR, gid(t), gid(t2), SIZE_DWORD);
        cg_form(cg, "lcmp_eq_mm");
    } else if (y_mem) {
        _gen_move_gr_gr(cg, gid(t), gid(p.hi));
        _gen_cmp_gr_mm(cg, gid(p.lo), GR_ESP, m.lo);
        _gen_ARITHMETIC_gr_mm(cg, ALU_SBB, gid(t), GR_ESP, 0, 0, m.hi);
        cg_form(cg, "lcmp_sbb_gr_mm");
    } else {
        _gen_move_gr_mem(cg, gid(t), GR_ESP, 0, 0, m.hi, SIZE_DWORD, SEG_NONE);
        _gen_cmp_mm_gr(cg, GR_ESP, m.lo, gid(p.lo));
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_SBB, gid(t), gid(p.hi), SIZE_DWORD);
        cg_form(cg, "lcmp_sbb_mm_gr");
    }
    gi_seq_end(cg, &s);
    _free_int_reg(cg, t, 0, 0, 0);
    if (t2 >= 0)
        _free_int_reg(cg, t2, 0, 0, 0);
    if (y_mem) {
        lrelease(cg, &x[0], &x[1], p);
        lmem_done(cg, y);
    } else {
        lrelease(cg, &y[0], &y[1], p);
        lmem_done(cg, x);
    }
    return eq ? cond : cond == COND_LT || cond == COND_GT ? COND_LT : COND_GE;
}

// Flags for a long compare-and-branch on `cond` (EQ .. GE), from one 64-bit
// subtraction (ordered conditions) or the or of the words' differences
// (EQ, NE); answers the condition the single jump tests.  GT and LE
// subtract the other way round and test LT and GE.
int gen_lcmp_flags(codegen_context* cg, int cond, reg_operand* a, reg_operand* b, quadruple** slot)
{
    if (cond < (int)COND_EQ || cond > (int)COND_GE) {
        cg_internal_error("not support condition %d in gen_cmp_CLL", cond);
    }
    if (long_imm(&b[0]) || long_imm(&a[0])) {
        int out = long_i8_flags(cg, cond, a, b, slot);
        if (out >= 0)
            return out;
    }
    bool swap = cond == COND_GT || cond == COND_LE;
    reg_operand* x = swap ? b : a;
    reg_operand* y = swap ? a : b;
    lmem m;
    bool y_mem = false;
    if (!long_imm(&x[0]) && !long_imm(&y[0]) && !op_absent(&x[1]) && !op_absent(&y[1]) &&
        ((y_mem = long_in_frame(cg, y, &m)) || long_in_frame(cg, x, &m)))
        return lcmp_flags_mm(cg, cond, x, y, y_mem, m, slot);
    lpair p = lread(cg, &x[0], &x[1], slot, 0);
    lpair q = lread(cg, &y[0], &y[1], slot, rbit(p.lo) | rbit(p.hi));
    u4 busy = rbit(p.lo) | rbit(p.hi) | rbit(q.lo) | rbit(q.hi);
    int t = gi_alloc(cg, RM_ALL_INT, busy);
    int t2 = cond == COND_EQ || cond == COND_NE ? gi_alloc(cg, RM_ALL_INT, busy | rbit(t)) : -1;
    int out;
    gi_seq s;
    gi_seq_begin(cg, &s);
    if (t2 >= 0) {
        _gen_move_gr_gr(cg, gid(t), gid(p.lo));
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_XOR, gid(t), gid(q.lo), SIZE_DWORD);
        _gen_move_gr_gr(cg, gid(t2), gid(p.hi));
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_XOR, gid(t2), gid(q.hi), SIZE_DWORD);
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_OR, gid(t), gid(t2), SIZE_DWORD);
        out = cond;
    } else {
        _gen_move_gr_gr(cg, gid(t), gid(p.hi));
        _gen_cmp_gr_gr(cg, gid(p.lo), gid(q.lo));
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_SBB, gid(t), gid(q.hi), SIZE_DWORD);
        out = cond == COND_LT || cond == COND_GT ? COND_LT : COND_GE;
    }
    gi_seq_end(cg, &s);
    _free_int_reg(cg, t, 0, 0, 0);
    if (t2 >= 0)
        _free_int_reg(cg, t2, 0, 0, 0);
    lrelease(cg, &y[0], &y[1], q);
    lrelease(cg, &x[0], &x[1], p);
    return out;
}

// Long compare and branch to the quadruple's target block.
int gen_cmp_CLL(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    cg->branch_quad = cg->cur_quad;
    int cond = gen_lcmp_flags(cg, q->op, &o->r[2], &o->r[4], slot);
    gen_cond_branch(cg, (u4)cond, q->target, -1);
    return 0;
}

