// x87 compares: the flag-setting compare that feeds a conditional branch and
// the three-way compare (-1, 0, +1) of fcmpl/fcmpg.  Java's NaN rule is met
// by the choice of the operand in st(0) and of the condition bits tested:
// an unordered compare is false for every relation but not-equal.
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "codegen/glue/generators.h"
#include "codegen/gen/gen_fp.h"
#include "codegen/regman/reg_manager.h"
#include "frontend/quad.h"
#include "base/rt_fconst.h"

// The condition bits of the x87 status word as fnstsw leaves them in ah.
constexpr int SW_C0 = 0x01;    // st(0) below the other operand
constexpr int SW_C2 = 0x04;    // unordered
constexpr int SW_C3 = 0x40;    // equal

static u1* fc_jshort(codegen_context* cg, int cond)
{
    u1* p = cg->code;
    _gen_jmpcc(cg, cond, UNRESOLVED_TARGET, 1);
    return cg->pass == CG_PASS_WRITE ? p + 1 : nullptr;
}

static void fc_land(codegen_context* cg, u1* disp)
{
    if (disp == nullptr)
        return;
    s4 d = (s4)(cg->code - (disp + 1));
    if (d > 127) {
        cg_internal_error("short jump out of range (%d) in an x87 compare", (int)d);
    }
    *disp = (u1)d;
}

static int mirror(int cond)
{
    switch (cond) {
    case COND_LT: return COND_GT;
    case COND_GT: return COND_LT;
    case COND_LE: return COND_GE;
    case COND_GE: return COND_LE;
    }
    return cond;
}

void swap_fcmp_operands(int* first, int* second, int* rule, int* cond)
{
    int t = *first;
    *first = *second;
    *second = t;
    *rule = *rule == FCMP_NAN_LESS ? FCMP_NAN_GREATER : FCMP_NAN_LESS;
    *cond = mirror(*cond);
}

// Compares st(0) (register j) with register i and tests the condition bits:
// the answer holds when (bits & mask) == pattern, or its negation when
// branch_if_match is 0 (SW_* bits; all three are set when unordered).
int fcmp_status_test(codegen_context* cg, int mask, int pattern, int branch_if_match, int i, int j, int pop)
{
    jit_assert(fr_stack_index(cg, j) == 0);
    int si = fr_stack_index(cg, i);
    if (fp_has_cmov() && (mask == SW_C0 || mask == (SW_C3 | SW_C0)) && pattern == 0) {
        cg_close_window(cg);
        _gen_cmpi_fr_fr(cg, si, 0, pop);
        cg_open_window(cg);
        cg_form(cg, "fcmp_fcomi");
        if (mask == SW_C0)
            return branch_if_match ? COND_AE : COND_B;
        return branch_if_match ? COND_A : COND_BE;
    }
    int eax = _alloc_int_reg(cg, 0x01, 0);
    cg_close_window(cg);
    _gen_cmp_fr_fr(cg, si, 0, pop);
    _gen_fnstsw(cg);
    if ((mask & pattern) == 0) {
        _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, GR_AH, mask, SIZE_BYTE);
    } else {
        _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, GR_EAX, mask << 8, SIZE_DWORD);
        _gen_cmp_gr_i4(cg, GR_EAX, (mask & pattern) << 8);
    }
    cg_open_window(cg);
    _free_int_reg(cg, eax, 0, 0, 0);
    return branch_if_match ? COND_EQ : COND_NE;
}

// The first operand in st(0): NaN counts as less (LT, LE and NE hold).
int fcmp_fr_fr_cond(codegen_context* cg, int rule, int cond, int first, int second, int pop)
{
    (void)rule;
    switch (cond) {
    case COND_EQ:
    case COND_NE: return fcmp_status_test(cg, SW_C3 | SW_C2 | SW_C0, SW_C3, cond == COND_EQ, second, first, pop);
    case COND_LE:
    case COND_GT: return fcmp_status_test(cg, SW_C3 | SW_C0, 0, cond == COND_GT, second, first, pop);
    case COND_LT:
    case COND_GE: return fcmp_status_test(cg, SW_C0, 0, cond == COND_GE, second, first, pop);
    }
    cg_internal_error("fcmp_fr_fr_cond: bad condition %d", cond);
}

// The second operand in st(0) (loaded for the compare, always popped), the
// first in register `first`.  Rule 6 tests "second below first" where the
// quadruple asks "first above second", so NaN falls on the greater side;
// rule 4 exchanges the two first and applies the st(0)-first table.
int fcmp_fr_fr_cond_loaded(codegen_context* cg, int rule, int cond, int first, int second, int pop_first)
{
    int pop = pop_first ? 2 : 1;
    int eqne = cond == COND_EQ || cond == COND_NE;
    if (rule == FCMP_NAN_LESS) {
        if (eqne)
            return fcmp_status_test(cg, SW_C3 | SW_C2 | SW_C0, SW_C3, cond == COND_EQ, first, second, pop);
        // FXCH: the first operand's value comes to st(0), the second's to
        // `first`'s place; the compare below reads them in that order.
        gen_xchg_fr_fr(cg, first, second);
        if (cond == COND_LT || cond == COND_GE)
            return fcmp_status_test(cg, SW_C0, 0, cond == COND_GE, first, second, pop);
        return fcmp_status_test(cg, SW_C3 | SW_C0, 0, cond == COND_GT, first, second, pop);
    }
    if (rule == FCMP_NAN_GREATER) {
        if (eqne)
            return fcmp_status_test(cg, SW_C3 | SW_C2 | SW_C0, SW_C3, cond == COND_EQ, first, second, pop);
        if (cond == COND_LE || cond == COND_GT)
            return fcmp_status_test(cg, SW_C0, 0, cond == COND_LE, first, second, pop);
        return fcmp_status_test(cg, SW_C3 | SW_C0, 0, cond == COND_LT, first, second, pop);
    }
    return cond;
}

// cmovcc reg, [word of the method's data table holding v]: the address is
// written as a placeholder and registered, so that it points at the word
// once the table is placed (one code path in both passes).
static void fc_cmov_const(codegen_context* cg, int cond, u4 reg, s4 v)
{
    _gen_cmove_gr_mm(cg, cond, reg, 0, 0, 0, (s4)UNRESOLVED_TARGET, SIZE_DWORD);
    u1* field = cg->pass == CG_PASS_WRITE ? cg->code - 4 : nullptr;
    register_datatable(cg, nullptr, field, DT_CONST32, (u4)v, 0xFFFFFFFFu, 4);
}

static int fc_emitted(codegen_context* cg, u4 before, const u1* start)
{
    return cg->pass == CG_PASS_WRITE ? (int)(cg->code - start) : (int)(cg->code_size - before);
}

// Three-way compare, the second operand in st(0) and the first in `first`:
// reg = -1, 0, +1 for first below, equal to, above second (constants
// exchanged when the generator exchanged the operands), NaN -1 under rule 4
// and +1 under rule 6.
//
// FCOMI (and SAHF) put C0 in CF and C3 in ZF; unordered sets both, so the
// operand in st(0) decides on which side NaN falls: "st(0) below".  Rule 6
// compares with the second in st(0) (second below first: first above), rule
// 4 exchanges the two first.  On CMOV processors the result is selected
// from the data table without a jump:
//   xor reg,reg; fcomip st(i); [fstp st(0)]; cmovb reg,[below]; cmova reg,[above]
// (the xor comes first: it writes the flags); elsewhere FNSTSW/SAHF and
// jumps to the three moves.
int fcmp3_fr_loaded(codegen_context* cg, int rule, u4 reg, int first, int exchanged, int pop_both)
{
    if (rule != FCMP_NAN_LESS && rule != FCMP_NAN_GREATER)
        return 0;
    s4 L = exchanged ? -1 : 1, G = -L;      // L: the answer when st(0) = second is below
    int si = fr_stack_index(cg, first);
    int pop = pop_both ? 2 : 1;
    int eax = -1;
    int cmov = fp_has_cmov();
    if (!cmov && reg != GR_EAX)
        eax = _alloc_int_reg(cg, 0x01, 0);
    cg_close_window(cg);
    u4 before = cg->code_size;
    u1* start = cg->code;
    s4 x = G, y = L;
    if (rule == FCMP_NAN_LESS) {
        // first to st(0): below means first below second.
        _gen_xchg_fr_fr(cg, 0, si);
        x = L;
        y = G;
    }
    if (cmov) {
        _gen_move_gr_i4(cg, reg, 0);
        _gen_cmpi_fr_fr(cg, si, 0, pop);
        fc_cmov_const(cg, COND_B, reg, y);
        fc_cmov_const(cg, COND_A, reg, x);
        cg_open_window(cg);
        cg_form(cg, "fcmp3_loaded_cmov");
        return fc_emitted(cg, before, start);
    }
    _gen_cmp_fr_fr(cg, si, 0, pop);
    _gen_fnstsw(cg);
    _gen_sahf(cg);
    // CF: st(0) below (or unordered); ZF: equal (or unordered).
    u1* l1 = fc_jshort(cg, COND_C);
    u1* l2 = fc_jshort(cg, COND_EQ);
    _gen_move_gr_i4(cg, reg, x);
    u1* end1 = fc_jshort(cg, COND_ALWAYS);
    fc_land(cg, l1);
    _gen_move_gr_i4(cg, reg, y);
    u1* end2 = fc_jshort(cg, COND_ALWAYS);
    fc_land(cg, l2);
    _gen_move_gr_i4(cg, reg, 0);
    fc_land(cg, end1);
    fc_land(cg, end2);
    cg_open_window(cg);
    if (eax >= 0)
        _free_int_reg(cg, eax, 0, 0, 0);
    cg_form(cg, "fcmp3_loaded");
    return fc_emitted(cg, before, start);
}

// Three-way compare of the first operand in st(0) (register `first`) with
// the second read in place from register `second`; pop: the first is
// popped by the compare.  reg = -1, 0, +1 (negated when exchanged); NaN
// counts as st(0) below, so rule 4 needs nothing more and rule 6 moves the
// answer for "above" on parity (CMOV) or tests C3 after C0 (jumps).
int fcmp3_fr_cached(codegen_context* cg, int rule, u4 reg, int first, int second, int exchanged, int pop)
{
    if (rule != FCMP_NAN_LESS && rule != FCMP_NAN_GREATER)
        return 0;
    jit_assert(fr_stack_index(cg, first) == 0);
    s4 below = exchanged ? 1 : -1, above = -below;
    int si = fr_stack_index(cg, second);
    int eax = -1;
    int cmov = fp_has_cmov();
    if (!cmov && reg != GR_EAX)
        eax = _alloc_int_reg(cg, 0x01, 0);
    cg_close_window(cg);
    u4 before = cg->code_size;
    u1* start = cg->code;
    if (cmov) {
        // xor reg,reg; fcomi[p] st(i); cmovb reg,[below]; cmova reg,[above]; (rule 6) cmovp reg,[above]
        _gen_move_gr_i4(cg, reg, 0);
        _gen_cmpi_fr_fr(cg, si, 0, pop ? 1 : 0);
        fc_cmov_const(cg, COND_B, reg, below);
        fc_cmov_const(cg, COND_A, reg, above);
        if (rule == FCMP_NAN_GREATER)
            fc_cmov_const(cg, COND_P, reg, above);
        cg_open_window(cg);
        cg_form(cg, "fcmp3_cached_cmov");
        return fc_emitted(cg, before, start);
    }
    // fcom[p] st(i); fnstsw ax; test ah,C0; jne LESS; test ah,C3; jne EQUAL;
    // mov reg,above; jmp END; LESS: [test ah,C3; jne NAN;] mov reg,below;
    // jmp END; [NAN: mov reg,above; jmp END;] EQUAL: xor reg,reg; END.
    // The status word stays in AH until reg is written (reg may be EAX).
    _gen_cmp_fr_fr(cg, si, 0, pop ? 1 : 0);
    _gen_fnstsw(cg);
    _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, GR_AH, SW_C0, SIZE_BYTE);
    u1* less = fc_jshort(cg, COND_NE);
    _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, GR_AH, SW_C3, SIZE_BYTE);
    u1* equal = fc_jshort(cg, COND_NE);
    _gen_move_gr_i4(cg, reg, above);
    u1* end1 = fc_jshort(cg, COND_ALWAYS);
    fc_land(cg, less);
    u1* nan = nullptr;
    if (rule == FCMP_NAN_GREATER) {
        _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, GR_AH, SW_C3, SIZE_BYTE);
        nan = fc_jshort(cg, COND_NE);
    }
    _gen_move_gr_i4(cg, reg, below);
    u1* end2 = fc_jshort(cg, COND_ALWAYS);
    u1* end3 = nullptr;
    if (rule == FCMP_NAN_GREATER) {
        fc_land(cg, nan);
        _gen_move_gr_i4(cg, reg, above);
        end3 = fc_jshort(cg, COND_ALWAYS);
    }
    fc_land(cg, equal);
    _gen_move_gr_i4(cg, reg, 0);
    fc_land(cg, end1);
    fc_land(cg, end2);
    fc_land(cg, end3);
    cg_open_window(cg);
    if (eax >= 0)
        _free_int_reg(cg, eax, 0, 0, 0);
    cg_form(cg, "fcmp3_cached");
    return fc_emitted(cg, before, start);
}

// ---------------------------------------------------------------------------
// Compares with a memory operand: st(0) against a float (4) or double (8) in
// memory, rule 4 (NaN as less).  The returned condition reads the bits that
// FNSTSW left in AH: EQ/NE from C3 alone among C0, C2, C3; GT and GE as "the
// tested bits are clear" (EQ), LT and LE as their negation (NE).
// ---------------------------------------------------------------------------

// fcom/fcomp [base + index*scale + disp] of `width`, then the test of AH.
// `constant` (a data-table word pair, or 0): the 32-bit displacement is
// the constant's address field, registered with the data table.
static int fcmp_mm_emit(codegen_context* cg, int cond, u4 base, u4 index, int scale, s4 disp, int width, int pop,
                        const u4* constant)
{
    int eax = _alloc_int_reg(cg, 0x01, 0);
    cg_close_window(cg);
    _gen_ARITHMETIC_fr_mm(cg, pop ? FOP_COMP : FOP_COM, base, index, scale, disp, width);
    if (constant != nullptr) {
        u1* field = cg->pass == CG_PASS_WRITE ? cg->code - 4 : nullptr;
        register_datatable(cg, nullptr, field, width == 8 ? DT_CONST64 : DT_CONST32, constant[0],
                           width == 8 ? constant[1] : 0xFFFFFFFFu, (u4)width);
    }
    _gen_fnstsw(cg);
    switch (cond) {
    case COND_EQ:
    case COND_NE:
        _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, GR_EAX, 0x4500, SIZE_DWORD);
        _gen_cmp_gr_i4(cg, GR_EAX, 0x4000);
        break;
    case COND_LE:
    case COND_GT:
        _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, GR_AH, SW_C3 | SW_C0, SIZE_BYTE);
        break;
    default:
        _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, GR_AH, SW_C0, SIZE_BYTE);
        break;
    }
    cg_open_window(cg);
    _free_int_reg(cg, eax, 0, 0, 0);
    switch (cond) {
    case COND_EQ: case COND_NE: return cond;
    case COND_GT: case COND_GE: return COND_EQ;
    default: return COND_NE;
    }
}

// st(0) (register `r`) against [base + index*scale + disp]; rule 4 only.
int fcmp_mm_test(codegen_context* cg, int rule, int cond, int r, u4 base, u4 index, int scale, s4 disp, int width,
                 int pop)
{
    (void)rule;
    jit_assert(fr_stack_index(cg, r) == 0);
    return fcmp_mm_emit(cg, cond, base, index, scale, disp, width, pop, nullptr);
}

// st(0) (register `r`) against the memop: a local's frame slot, a field or
// array element the quadruple before addresses, or a constant (absolute,
// or a data-table entry at the 0xDEADBEEF placeholder).
int fcmp_fr_memop_cond(codegen_context* cg, int rule, int cond, int r, memop* m, int pop)
{
    (void)rule;
    jit_assert(fr_stack_index(cg, r) == 0);
    _memop_assign_spill_offset(cg, m, 3);
    int width = m->size == 8 ? 8 : 4;
    u4 base = (u4)m->base & REG_ID_MASK, index = m->scale != 0 ? (u4)m->index & REG_ID_MASK : 0;
    if (m->form == MEMOP_FORM_CONST && m->disp == (s4)MEMOP_DISP_IN_DISP2) {
        const u4* words = reinterpret_cast<const u4*>((uintptr_t)(u4)m->disp2);
        return fcmp_mm_emit(cg, cond, 0, 0, 0, (s4)MEMOP_DISP_IN_DISP2, width, pop, words);
    }
    return fcmp_mm_emit(cg, cond, base, index, m->scale, m->disp, width, pop, nullptr);
}

// ---------------------------------------------------------------------------
// The branch compare
// ---------------------------------------------------------------------------
namespace {

bool is_const_operand(const reg_operand* op)
{
    return op->kind == OPND_CONST || op->kind == OPND_XCONST || op->kind == OPND_YCONST;
}

// 0.0 and 1.0, which FLDZ and FLD1 load.
bool is_const01(const reg_operand* op) { return op->kind == OPND_CONST && (op->value == 0 || op->value == 1); }

bool last_use(const reg_operand* op) { return op->source != nullptr && (op->source->flags & QF_LAST_USE); }

bool same_operand(const reg_operand* a, const reg_operand* b)
{
    return a->kind == b->kind && a->value == b->value && a->kind != OPND_ARG && a->kind != OPND_NONE;
}

// The counter value of the x87 register that holds a local's or constant's
// value, or -1.
s4 fp_reg_holding(codegen_context* cg, const reg_operand* op)
{
    if (op->kind != OPND_LOCAL && !is_const_operand(op))
        return -1;
    int s = _search_freg(cg, op, 0);
    if (s < 0 || !sw_has(CUR(cg)->fmask, s, RS_VALID) || !freg_has_value(cg, s))
        return -1;
    return _freg_num(cg, s);
}

bool fp_cached(codegen_context* cg, const reg_operand* op) { return fp_reg_holding(cg, op) >= 0; }

int width_of(quadruple** slot) { return (*slot)->opcode == OPC_DCMP_BRANCH ? 8 : 4; }

// Whether the frame reserves an x87 spill slot of `width` (the measuring
// pass always reserves the 8-byte one, which serves 4-byte requests too).
bool has_spill_slot(codegen_context* cg, int width)
{
    u4 f = cg->flags;
    return (f & CG_FP_PRECISION_8) || (width == 4 && (f & CG_FP_PRECISION_4));
}

// The 32-bit data-table pair of a constant operand's value, or 0 when the
// constant has no memory form here (small integers are loaded).
const u4* const_words(const reg_operand* op) { return op->kind == OPND_YCONST ? reinterpret_cast<const u4*>((uintptr_t)op->value) : nullptr; }

}  // namespace

// Stores register `r` into the frame's x87 spill slot of `width` (fst, or
// fstp with pop) and releases it; answers the slot's frame offset (from the
// entry stack pointer, so negative), or -1 with nothing emitted when the
// frame has no such slot.
s4 spillout_fr(codegen_context* cg, int r, int width, int pop)
{
    if (!has_spill_slot(cg, width))
        return -1;
    s4 off = get_offset_of_fpspillarea_in_frame_w_check(cg, width);
    jit_assert(fr_stack_index(cg, r) == 0);
    s4 disp = off - cg->mci->sp_offset;
    if (width == 4)
        gen_move_mm_fr(cg, GR_ESP, 0, 0, disp, pop, 67);
    else
        gen_move_mm_fr8(cg, GR_ESP, 0, 0, disp, pop, 67);
    free_fp86_reg(cg, r, pop);
    return off;
}

// EQ or NE of values rounded to their declared width through the spill
// slot (a value held in an x87 register may carry more precision than the
// float or double it stands for).  Answers 1 when it emitted the compare
// (the condition stays as it was), 0 when it declines.
int fcmp_rounded_eq(codegen_context* cg, reg_operand* first, reg_operand* second, quadruple** slot, int round_first,
                    int round_second, int cond)
{
    int width = width_of(slot);
    if (!has_spill_slot(cg, width))
        return 0;
    s4 off;
    int pop_remaining;
    s4 remaining;
    if (round_first && !round_second) {
        if (!is_const01(second))
            return 0;
        int pop = 1;
        s4 r1 = get_top_fp86_oprnd(cg, first, &pop, slot);
        if (!pop && first->kind == OPND_LOCAL && !(first->type == 'D' && width == 4)) {
            spilloutin_fr(cg, r1, first, width);
            s4 r2 = get_wt_fp86_oprnd(cg, second);
            r1 = r2 - 1;
            fcmp_fr_fr_cond_loaded(cg, FCMP_NAN_GREATER, cond, r1, r2, 0);
            _free_fp_reg(cg, r2, 0);
            _free_fp_reg(cg, r1, 0);   // the local's own entry: unlocked, kept
            cg_form(cg, "fcmp_rounded_eq");
            return 1;
        }
        off = spillout_fr(cg, r1, width, pop);
        remaining = get_wt_fp86_oprnd(cg, second);
        pop_remaining = 1;
    } else {
        if (is_op_FPR0_nonST(cg, second)) {
            reg_operand* t = first;
            first = second;
            second = t;
        }
        int pop = 1;
        s4 r1 = get_top_fp86_oprnd(cg, first, &pop, slot);
        spilloutin_fr(cg, r1, first, width);
        s4 r2 = get_wt_fp86_oprnd(cg, second);
        off = spillout_fr(cg, r2, width, 1);
        remaining = fp_top(cg) - 1;
        pop_remaining = pop;
    }
    s4 disp = off - cg->mci->sp_offset;
    fcmp_mm_test(cg, FCMP_NAN_LESS, cond, remaining, GR_ESP, 0, 0, disp, width, pop_remaining);
    if (round_first && !round_second)
        _free_fp_reg(cg, remaining, 0);
    else
        free_fp86_reg(cg, remaining, pop_remaining);
    cg_form(cg, "fcmp_rounded_eq");
    return 1;
}

// The two uppermost operand-stack entries of one index (counter values):
// *hi the upper, *lo the one below it; false when fewer than two are on the
// x87 stack.
static bool stack_entry_pair(codegen_context* cg, s4 index, s4* lo, s4* hi)
{
    *lo = *hi = -1;
    for (s4 p = fp_top(cg) - 1; p >= fp_bottom(cg); p--) {
        int s = fp_slot(p);
        const register_entry& f = CUR(cg)->fent[s];
        if (!sw_has(CUR(cg)->fmask, s, RS_BUSY) || f.kind != RK_STACK || f.index != index)
            continue;
        if (*hi < 0) {
            *hi = p;
        } else {
            *lo = p;
            return true;
        }
    }
    return false;
}

// The place in the current block of the quadruple that made the entry at
// counter value c (the entry names an operand of it), or -1.
static s4 producer_place(codegen_context* cg, s4 c)
{
    const u1* o = reinterpret_cast<const u1*>(CUR(cg)->fent[fp_slot(c)].opnd);
    if (o == nullptr || cg->cur_bb <= 0 || cg->bbtable == nullptr || cg->bbtable[cg->cur_bb] == nullptr)
        return -1;
    const bbattr* bb = cg->bbtable[cg->cur_bb];
    if (bb->catbl == nullptr)
        return -1;
    for (s4 k = 0; k < cg->cur_quad && k < (s4)bb->quad_count; k++) {
        const u1* q = reinterpret_cast<const u1*>(bb->catbl[k]);
        if (q != nullptr && o >= q && o < q + sizeof(quadruple))
            return k;
    }
    return -1;
}

s4 newest_accumulator_entry(codegen_context* cg)
{
    // The uppermost unless every entry's quadruple is known.
    s4 count = 0, top = -1, best = -1, best_place = -1;
    bool known = true;
    for (s4 p = fp_top(cg) - 1; p >= fp_bottom(cg); p--) {
        int s = fp_slot(p);
        const register_entry& f = CUR(cg)->fent[s];
        if (!sw_has(CUR(cg)->fmask, s, RS_BUSY) || f.kind != RK_STACK || f.index != 0 || f.opnd == nullptr ||
            (f.opnd->kind & QK_KIND_MASK) != QK_ACCUMULATOR)
            continue;
        count++;
        if (top < 0)
            top = p;
        s4 place = producer_place(cg, p);
        if (place < 0)
            known = false;
        if (place > best_place) {
            best = p;
            best_place = place;
        }
    }
    if (count < 2)
        return -1;
    return known ? best : top;
}

// The entries of a compare's two accumulator operands: *first and *second
// (counter values), false when they are not both on the x87 stack.
static bool acc_pair(codegen_context* cg, s4 index, s4* first, s4* second)
{
    s4 lo, hi;
    if (!stack_entry_pair(cg, index, &lo, &hi))
        return false;
    // The operand made first is the first operand.  That is mostly the lower
    // entry, but not always (a static field read on the right can lie below
    // the left side's value), so the order of the quadruples that made them
    // decides when both are of this block.
    s4 plo = producer_place(cg, lo), phi = producer_place(cg, hi);
    bool swapped = plo >= 0 && phi >= 0 && phi < plo;
    *first = swapped ? hi : lo;
    *second = swapped ? lo : hi;
    return true;
}

// A copy of an accumulator operand's entry pushed on the top (the entry stays
// for a later reader).
static s4 acc_copy_to_top(codegen_context* cg, s4 index, bool second)
{
    s4 n = _alloc_fp_reg(cg, RM_ALL_FP, 0);
    s4 f, t;
    // Making room may have moved the entries; the new top is no operand.
    if (!acc_pair(cg, index, &f, &t))
        rm_fatal("x87 operand-stack pair lost while copying");
    s4 c = second ? t : f;
    CUR(cg)->fent[fp_slot(n)].type = CUR(cg)->fent[fp_slot(c)].type;
    gen_move_freg_freg(cg, n, c);
    return n;
}

// Both operands as consumable values, the second on the top and the first
// just below it: for operand-stack values, which the quadruple consumes.
static void fcmp_load_pair(codegen_context* cg, reg_operand* a, reg_operand* b, s4* ta, s4* tb)
{
    // Two values handed on through the accumulator carry one operand-stack
    // index, so neither a search by index nor by operand tells them apart.
    s4 f, t;
    if (cg_is_accumulator(a) && cg_is_accumulator(b) && a->value == b->value && acc_pair(cg, (s4)a->value, &f, &t)) {
        if (cg_keeps_accumulator(cg, a)) {
            // Both stay for a later reader: the compare reads copies.
            s4 first_copy = acc_copy_to_top(cg, (s4)a->value, false);
            s4 second_copy = acc_copy_to_top(cg, (s4)a->value, true);
            cg_form(cg, "x87_acc_keep_copy");
            *ta = first_copy;
            *tb = second_copy;
            return;
        }
        s4 top = fp_top(cg) - 1;
        if (t != top) {
            rm_exchange_fregs(cg, t, top);
            if (f == top)
                f = t;   // the first went where the second was
        }
        if (f != top - 1)
            rm_exchange_fregs(cg, f, top - 1);
        *ta = top - 1;
        *tb = top;
        cg_form(cg, "fcmp_acc_pair");
        return;
    }
    s4 x = cg_kept_accumulator_copy(cg, a);
    if (x < 0)
        x = get_wt_fp86_oprnd(cg, a);
    s4 top = fp_top(cg) - 1;
    if (x != top)
        rm_exchange_fregs(cg, x, top);
    const register_entry& e = CUR(cg)->fent[fp_slot(top)];
    bool on_stack = e.kind == RK_STACK;
    s4 first_index = e.index;
    s4 y = cg_kept_accumulator_copy(cg, b);
    if (y < 0)
        y = get_wt_fp86_oprnd(cg, b);
    // The first again (making room for the second may have moved it); the
    // second's own entry is never the first's.
    x = top;
    if (on_stack) {
        for (s4 p = fp_top(cg) - 1; p >= fp_bottom(cg); p--) {
            const register_entry& f = CUR(cg)->fent[fp_slot(p)];
            if (p != y && f.kind == RK_STACK && f.index == first_index) {
                x = p;
                break;
            }
        }
    }
    top = fp_top(cg) - 1;
    if (y != top) {
        // The exchange moves whichever of the two the first is.
        rm_exchange_fregs(cg, y, top);
        if (x == top)
            x = y;
        else if (x == y)
            x = top;
    }
    if (x != top - 1)
        rm_exchange_fregs(cg, x, top - 1);
    *ta = top - 1;
    *tb = top;
}

// The compare of a compare-and-branch quadruple (OPC_FCMP_BRANCH,
// OPC_DCMP_BRANCH): the branch condition in the operator word, the NaN rule
// (QOP_CMPL / QOP_CMPG) in the count word.  The returned condition holds
// after the emitted code exactly when the first operand stands in the
// relation to the second (NaN: false for all but NE).
//
// The operands are placed so that NaN needs no test of its own: under rule
// 4 the first operand is in st(0) and the bits tested treat unordered as
// "below"; rule 6 is turned into rule 4 by exchanging the operands (and
// mirroring the condition) except where the first is an operand-stack
// value, which then stays below a loaded second.  The second operand is
// compared where it is: from its x87 register, or from memory (an uncached
// local's frame slot, a constant); anything else is loaded and popped.
int gen_fcmpu_CFF(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int cond = (*slot)->op;
    int qrule = (*slot)->count;
    if (qrule != QOP_CMPL && qrule != QOP_CMPG)
        cg_service_missing("floating compare-and-branch with an unknown NaN rule");
    if (cond != COND_EQ && cond != COND_NE && cond != COND_LT && cond != COND_GE && cond != COND_LE &&
        cond != COND_GT)
        cg_service_missing("floating compare-and-branch with an unknown condition");
    int rule = qrule == QOP_CMPL ? FCMP_NAN_LESS : FCMP_NAN_GREATER;
    reg_operand* first = &o->r[2];
    reg_operand* second = &o->r[4];
    bool eqne = cond == COND_EQ || cond == COND_NE;

    // Operand-stack values: both consumed here, the second on the top.
    if (first->kind == OPND_ARG && second->kind == OPND_ARG) {
        s4 ta, tb;
        fcmp_load_pair(cg, first, second, &ta, &tb);
        int c = fcmp_fr_fr_cond_loaded(cg, rule, cond, ta, tb, 1);
        _free_fp_reg(cg, tb, 0);
        _free_fp_reg(cg, ta, 0);
        cg_form(cg, "fcmp_loaded");
        return c;
    }

    // 1. The operand-stack value first; rule 6 only with it.
    {
        int f = (int)(first - o->r), s = (int)(second - o->r);
        if ((second->kind == OPND_ARG && first->kind != OPND_ARG) ||
            (rule == FCMP_NAN_GREATER && first->kind != OPND_ARG && second->kind != OPND_ARG))
            swap_fcmp_operands(&f, &s, &rule, &cond);
        first = &o->r[f];
        second = &o->r[s];
    }
    // 2.
    bool mem1 = first->source != nullptr && !is_const_operand(first) && memop_is_used(cg, first->source, 0);
    bool mem2 = second->source != nullptr && !is_const_operand(second) && memop_is_used(cg, second->source, 0);
    // A folded load emitted nothing: an x87 register still naming its
    // temporary (the front end reuses it) holds an older value, which must
    // neither be compared nor steer the choices below.
    if (mem1)
        _invalidate_fregs(cg, -1, first);
    if (mem2)
        _invalidate_fregs(cg, -1, second);
    bool mark1 = false, mark2 = false;
    // 3. Equality: rule 4 serves (the sides of NaN do not matter); 0.0 and
    // 1.0 are loaded first (FLDZ, FLD1) against an operand not in a register.
    if (eqne) {
        rule = FCMP_NAN_LESS;
        if ((mem1 || !fp_cached(cg, first)) && is_const01(second)) {
            std::swap(first, second);
            std::swap(mem1, mem2);
        }
        if (cg->pass == CG_PASS_MEASURE || (cg->flags & CG_FP_SPILL_ROUNDED)) {
            mark1 = !mem1 && !is_const_operand(first) && first->kind != OPND_ARG && fp_cached(cg, first);
            mark2 = !mem2 && !is_const_operand(second) && second->kind != OPND_ARG && fp_cached(cg, second);
            if (mark2 && !mark1) {
                std::swap(first, second);
                std::swap(mem1, mem2);
                mark1 = true;
                mark2 = false;
            }
            // The measuring pass records the spill slot wherever it marks,
            // so that the writing pass (flag 0x800 set) marks the same
            // compares and finds the slot reserved, even where the rounding
            // itself goes through a local's own slot.
            if (cg->pass == CG_PASS_MEASURE && (mark1 || mark2))
                get_offset_of_fpspillarea_in_frame_w_check(cg, width_of(slot));
        }
    }
    bool same = same_operand(first, second);
    // 4. x == x on a local: one register, one last-use mark.
    if (first->kind == OPND_LOCAL && same) {
        mark2 = false;
        if (first->source != nullptr && second->source != nullptr && (last_use(first) || last_use(second))) {
            first->source->flags |= QF_LAST_USE;
            second->source->flags |= QF_LAST_USE;
        }
    }
    // 5.
    if (mark1 || mark2) {
        rule = FCMP_NAN_LESS;
        if (fcmp_rounded_eq(cg, first, second, slot, mark1, mark2, cond)) {
            invalidate_if_lastuse(cg, first);
            if (!same)
                invalidate_if_lastuse(cg, second);
            return cond;
        }
    }
    // 6.
    int pop = first->kind == OPND_ARG && ((*slot)->flags_a & QA_KEEP_FP_POP) ? 0 : 1;
    // 7. A second operand better placed first: 0.0 or 1.0 (FLDZ, FLD1),
    // a value to be rounded, an uncached local when FCOMI wants EAX kept
    // free, or a value on the top that dies here.
    if (!same) {
        bool swap = false;
        if (rule == FCMP_NAN_LESS && first->kind != OPND_ARG &&
            (mark2 || is_const01(second) ||
             (fp_has_cmov() && _num_of_free_int_regs(cg, 0x01) == 0 && !eqne && !fp_cached(cg, second))))
            swap = true;
        else if (is_op_FPR0_nonST(cg, second) && is_pop_allowed_local(cg, second) &&
                 (mem1 || !fp_cached(cg, first) || (second->kind == OPND_LOCAL && last_use(second))))
            swap = true;
        if (swap) {
            int f = (int)(first - o->r), s = (int)(second - o->r);
            swap_fcmp_operands(&f, &s, &rule, &cond);
            first = &o->r[f];
            second = &o->r[s];
            std::swap(mem1, mem2);
            std::swap(mark1, mark2);
        }
    }
    // 8. The first operand to the top.
    s4 r1;
    if (mem1) {
        r1 = fp_load_folded_oprnd(cg, first, slot);
    } else {
        r1 = get_top_fp86_oprnd(cg, first, &pop, slot);
    }
    if (mark1)
        spilloutin_fr(cg, r1, first, width_of(slot));
    int c;
    if (same) {
        // 9. fcom st(0) (fcomp st(0) when it dies).
        c = fcmp_fr_fr_cond(cg, rule, cond, r1, r1, pop);
        free_fp86_reg(cg, r1, pop);
        cg_form(cg, "fcmp_self");
    } else if (!mark2 && !mem2 && rule == FCMP_NAN_LESS && second->kind != OPND_ARG && fp_cached(cg, second)) {
        // 10. The second from its register.
        s4 r2 = _get_rd_fp_oprnd(cg, second, 0);
        int count = pop;
        if (r2 != r1 && pop && second->kind == OPND_LOCAL && last_use(second)) {
            if (is_pop_allowed_local(cg, second) && fr_stack_index(cg, r2) == 1) {
                change_fplocalreg_as_work(cg, r2);
                count = 2;
            } else {
                count = 1;
            }
        }
        c = fcmp_fr_fr_cond(cg, rule, cond, r1, r2, count);
        free_fp86_reg(cg, r1, pop);
        if (r2 != r1)
            free_fp86_reg(cg, r2, count == 2);
        cg_form(cg, count == 2 ? "fcmp_fr_fr_pop2" : "fcmp_fr_fr");
    } else if (!mark2 && rule == FCMP_NAN_LESS &&
               ((second->kind == OPND_LOCAL && (mem2 || !is_cached_fp_oprnd(cg, second))) ||
                (is_const_operand(second) && !is_const01(second) &&
                                               (second->kind != OPND_CONST || second->value == 2)))) {
        // 11. The second from memory.
        if (second->kind == OPND_CONST) {
            // 2.0, the float of the constant table (exact for a double compare too).
            c = fcmp_mm_test(cg, rule, cond, r1, 0, 0, 0, (s4)(uintptr_t)(rt_links.fconst_table + 8), 4, pop);
            free_fp86_reg(cg, r1, pop);
            cg_form(cg, "fcmp_mm_const");
        } else if (second->kind == OPND_XCONST || second->kind == OPND_YCONST) {
            int width = second->type == 'D' ? 8 : 4;
            if (second->kind == OPND_XCONST)
                c = fcmp_mm_test(cg, rule, cond, r1, 0, 0, 0, (s4)second->value, width, pop);
            else
                c = fcmp_mm_emit(cg, cond, 0, 0, 0, (s4)MEMOP_DISP_IN_DISP2, width, pop, const_words(second));
            free_fp86_reg(cg, r1, pop);
            cg_form(cg, "fcmp_mm_const");
        } else {
            memop m;
            _memop_getregs(cg, &m, second, slot, 0x7E, 1, 0x7E, 1);
            if (!mem2)
                x87chk_local_read(cg, (s4)second->value, second->type == 'D');
            c = fcmp_fr_memop_cond(cg, rule, cond, r1, &m, pop);
            memop_freeregs(cg, 0, 0, &m);
            memop_invalidate_if_lastuse(cg, 0, 0, &m);
            free_fp86_reg(cg, r1, pop);
            cg_form(cg, mem2 ? "fcmp_mm_folded" : "fcmp_mm_local");
        }
    } else {
        // The second loaded onto the top and popped by the compare.  Under
        // rule 4 an ordering compare exchanges the two first, so the popped
        // value is the first's: a first operand that stays is copied.
        if (!pop && rule == FCMP_NAN_LESS && !eqne) {
            r1 = get_wt_fp86_oprnd(cg, first);
            s4 top = fp_top(cg) - 1;
            if (r1 != top)
                rm_exchange_fregs(cg, r1, top);
            r1 = top;
            pop = 1;
        }
        s4 r2;
        if (mem2) {
            r2 = fp_load_folded_oprnd(cg, second, slot);
        } else {
            r2 = get_wt_fp86_oprnd(cg, second);
        }
        s4 top = fp_top(cg) - 1;
        if (r2 != top)
            rm_exchange_fregs(cg, r2, top);
        r2 = top;
        r1 = top - 1;   // the first was the top before the load
        if (mark2) {
            spilloutin_fr(cg, r2, second, width_of(slot));
            rule = FCMP_NAN_GREATER;
        }
        c = fcmp_fr_fr_cond_loaded(cg, rule, cond, r1, r2, pop);
        free_fp86_reg(cg, r2, 1);
        free_fp86_reg(cg, r1, pop);
        cg_form(cg, "fcmp_loaded");
    }
    // 12.
    if (first->kind != OPND_ARG)
        invalidate_if_lastuse(cg, first);
    if (!same && second->kind != OPND_ARG)
        invalidate_if_lastuse(cg, second);
    return c;
}
