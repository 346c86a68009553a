// Conditional move of ints: destination = (a cond b) ? t : f.  An absent t
// or f, or one that is the destination, leaves the destination as it was
// (the one-sided forms).  The forms, by the values moved:
//   - t, f both immediates: SETcc arithmetic, branch-free:
//       mov r,0; cmp a,b; setcc r8            (t = 1, f = 0)
//       mov r,0; cmp a,b; set!cc r8; add r,-1; and r,t-f; add r,f
//     (set!cc leaves 1 when the condition fails, so r = -1 or 0 after the
//     first add, then t-f or 0, then t or f);
//   - one immediate, with CMOV: mov r,imm; cmp; cmov!cc r,other;
//   - otherwise (both in registers, or no CMOV): short jumps around the
//     moves, j!cc L1; mov r,t; jmp L2; L1: mov r,f; L2;
//   - one-sided with CMOV: cmovcc from the value's register, or for an
//     immediate (CMOV has no immediate form) from a data-table word.
// `mov r,0` comes before the compare: MOV leaves the flags alone, XOR would
// not.  The result is built in a fresh register and bound to the
// destination at the end, so a destination that is also a compared value
// stays intact until the compare has read it.
#include <cstdio>

#include "codegen/glue/gen_arith.h"

int fp_has_cmov(void);

namespace {

constexpr int NSRC = 4;  // a, b, t, f
constexpr u4 RM_BYTE_REGS = 0x0F;

bool is_cond(int c) { return c >= (int)COND_EQ && c <= (int)COND_BE; }

bool is_imm_value(const reg_operand* op) { return op_is_imm(op) || op->kind == OPND_ADDR; }

u4 rev(int cond) { return reverse_jump_cond((u4)cond); }

}  // namespace

// mov reg, op: an immediate, the value's register, or a local's frame slot
// ([esp + its frame offset less the current stack adjustment]).
void gen_move_gr_I(codegen_context* cg, u4 reg, const reg_operand* op)
{
    if (is_imm_value(op)) {
        gen_move_gr_i4(cg, reg, (s4)op->value);
        return;
    }
    int r = query_int_oprnd(cg, op);
    if (r >= 0) {
        if (gid(r) != reg)
            gen_move_gr_gr(cg, reg, gid(r));
        return;
    }
    s4 disp = C_Style_local(cg, (s4)op->value, 0) - cg->mci->sp_offset;
    gen_move_gr_mem(cg, reg, GR_ESP, 0, 0, disp, SIZE_DWORD, MEMOP_FORM_LOCAL);
}

// cmovcc reg, op; an immediate, which CMOV cannot take, becomes a short
// jump on the reversed condition around `mov reg,imm`.
void gen_cmove_gr_I(codegen_context* cg, int cond, u4 reg, const reg_operand* op)
{
    if (is_imm_value(op)) {
        gen_jmp_move_gr_I(cg, cond, reg, op);
        return;
    }
    int r = query_int_oprnd(cg, op);
    if (r >= 0) {
        gen_cmove_gr_gr(cg, cond, reg, gid(r));
        return;
    }
    s4 disp = C_Style_local(cg, (s4)op->value, 0) - cg->mci->sp_offset;
    gen_cmove_gr_mm(cg, cond, reg, GR_ESP, 0, 0, disp, SIZE_DWORD, MEMOP_FORM_LOCAL);
}

// j!cc L; mov reg, op; L:
void gen_jmp_move_gr_I(codegen_context* cg, int cond, u4 reg, const reg_operand* op)
{
    gi_seq s;
    gi_seq_begin(cg, &s);
    u1* p = gi_jshort(cg, (int)rev(cond));
    gen_move_gr_I(cg, reg, op);
    gi_land(cg, p);
    gi_seq_end(cg, &s);
}

// j!cc L1; mov reg, t; jmp L2; L1: mov reg, f; L2:
void gen_jmp_move_gr_II(codegen_context* cg, int cond, u4 reg, const reg_operand* t, const reg_operand* f)
{
    gi_seq s;
    gi_seq_begin(cg, &s);
    u1* p1 = gi_jshort(cg, (int)rev(cond));
    gen_move_gr_I(cg, reg, t);
    u1* p2 = gi_jshort(cg, COND_ALWAYS);
    gi_land(cg, p1);
    gen_move_gr_I(cg, reg, f);
    gi_land(cg, p2);
    gi_seq_end(cg, &s);
}

namespace {

// cmovcc reg, [table word holding imm]: the address is written as a
// placeholder and points at the method's data table once it is placed.
void cmove_from_datatable(codegen_context* cg, int cond, u4 reg, s4 imm)
{
    gi_seq s;
    gi_seq_begin(cg, &s);
    _gen_cmove_gr_mm(cg, cond, reg, 0, 0, 0, (s4)UNRESOLVED_TARGET, SIZE_DWORD);
    u1* field = cg->pass == CG_PASS_WRITE ? cg->code - 4 : nullptr;
    register_datatable(cg, nullptr, field, DT_CONST32, (u4)imm, 0xFFFFFFFFu, 4);
    gi_seq_end(cg, &s);
}

struct cmove_values {
    reg_operand src[NSRC];  // a, b, t, f
    int reg[NSRC];          // registers of the non-immediate t, f (locked), or -1
    u4 held;
};

// Reads the values among t, f that are not immediates into registers, so
// they are there when the move needs them; each distinct operand once.
void read_values(codegen_context* cg, quadruple** slot, cmove_values* v, int first, int last)
{
    for (int i = first; i <= last; i++) {
        v->reg[i] = -1;
        if (is_imm_value(&v->src[i]) || op_absent(&v->src[i]))
            continue;
        for (int j = first; j < i; j++)
            if (v->reg[j] >= 0 && op_same(&v->src[i], &v->src[j]))
                v->reg[i] = v->reg[j];
        if (v->reg[i] < 0) {
            v->reg[i] = gi_read(cg, &v->src[i], slot, RM_ALL_INT, v->held);
            v->held |= rbit(v->reg[i]);
        }
    }
}

// Unlocks the registers of read_values; releases every local among a, b, t,
// f that is not the destination after its last use (only now: t or f may
// be a compared value, and its register is read by the move).
void finish(codegen_context* cg, cmove_values* v, const reg_operand* dst)
{
    for (int i = 2; i < NSRC; i++) {
        if (v->reg[i] < 0)
            continue;
        bool first = true;
        for (int j = 2; j < i; j++)
            if (v->reg[j] == v->reg[i])
                first = false;
        if (first)
            _free_int_reg(cg, v->reg[i], 0, 0, 0);
    }
    for (int i = 0; i < NSRC; i++) {
        const reg_operand* op = &v->src[i];
        if (op_absent(op) || is_imm_value(op) || op_same(op, dst))
            continue;
        bool first = true;
        for (int j = 0; j < i; j++)
            if (op_same(op, &v->src[j]))
                first = false;
        if (first)
            invalidate_if_lastuse(cg, &v->src[i]);
    }
}

// The flags of a cond b, keeping `keep`; answers the condition the flags
// now answer.
int compare(codegen_context* cg, quadruple** slot, cmove_values* v, int cond, u4 keep)
{
    gen_cmp_flags(cg, slot, &v->src[0], &v->src[1], &cond, keep, 0);
    return cond;
}

// dst = cond ? s : dst  (s = v->src[2]).
void cmove_one_sided(codegen_context* cg, quadruple** slot, cmove_values* v, int cond, reg_operand* dst)
{
    read_values(cg, slot, v, 2, 2);
    reg_operand* s = &v->src[2];
    int r = gi_copy(cg, dst, slot, RM_ALL_INT, v->held);
    v->held |= rbit(r);
    cond = compare(cg, slot, v, cond, v->held);
    if (!fp_has_cmov()) {
        gen_jmp_move_gr_I(cg, cond, gid(r), s);
        cg_form(cg, "cmove_jmp1");
    } else if (op_is_imm(s)) {
        cmove_from_datatable(cg, cond, gid(r), (s4)s->value);
        cg_form(cg, "cmove_cmov_dt");
    } else {
        gen_cmove_gr_I(cg, cond, gid(r), s);
        cg_form(cg, "cmove_cmov1");
    }
    finish(cg, v, dst);
    gi_bind(cg, dst, r);
}

// mov r,0 before the compare, then setcc and, for other values than 1/0,
// the arithmetic that turns 0/1 into t/f.
void cmove_setcc(codegen_context* cg, quadruple** slot, cmove_values* v, int cond, reg_operand* dst)
{
    s4 t = (s4)v->src[2].value, f = (s4)v->src[3].value;
    int r = gi_alloc(cg, RM_BYTE_REGS, 0);
    gen_move_gr_i4(cg, gid(r), 0);
    cond = compare(cg, slot, v, cond, rbit(r));
    if (t == 1 && f == 0) {
        gen_setcc_gr(cg, gid(r), cond, SIZE_BYTE);
        cg_form(cg, "cmove_setcc");
    } else if (t == 0 && f == 1) {
        gen_setcc_gr(cg, gid(r), (int)rev(cond), SIZE_BYTE);
        cg_form(cg, "cmove_setcc");
    } else {
        gen_setcc_gr(cg, gid(r), (int)rev(cond), SIZE_BYTE);
        gen_arithmetic_gr_i4(cg, ALU_ADD, gid(r), -1);
        gen_arithmetic_gr_i4(cg, ALU_AND, gid(r), (s4)((u4)t - (u4)f));
        gen_arithmetic_gr_i4(cg, ALU_ADD, gid(r), f);
        cg_form(cg, "cmove_setcc_arith");
    }
    finish(cg, v, dst);
    gi_bind(cg, dst, r);
}

}  // namespace

int gen_cmove_IIIII(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int cond = (int)(*slot)->op;
    reg_operand* dst = &o->r[0];
    if (!is_cond(cond)) {
        fprintf(stderr, "conditional move with an invalid condition %d\n", cond);
        return 1;
    }
    cmove_values v;
    v.held = 0;
    for (int i = 0; i < NSRC; i++) {
        v.src[i] = i < o->list_n ? o->list[i] : CG_EMPTY_OPERAND;
        v.reg[i] = -1;
    }
    if (op_absent(&v.src[0]) || op_absent(&v.src[1])) {
        fprintf(stderr, "conditional move without its compared values\n");
        return 1;
    }
    bool keep_t = op_absent(&v.src[2]) || op_same(&v.src[2], dst);
    bool keep_f = op_absent(&v.src[3]) || op_same(&v.src[3], dst);
    if (keep_t && keep_f) {
        // Both sides keep the destination: only the operands' last uses.
        for (int i = 0; i < NSRC; i++)
            if (!op_absent(&v.src[i]) && !is_imm_value(&v.src[i]) && !op_same(&v.src[i], dst))
                invalidate_if_lastuse(cg, &v.src[i]);
        return 0;
    }
    if (op_absent(dst)) {
        fprintf(stderr, "conditional move without a destination\n");
        return 1;
    }
    if (keep_t || keep_f) {
        if (keep_t) {
            v.src[2] = v.src[3];
            cond = (int)rev(cond);
        }
        v.src[3] = CG_EMPTY_OPERAND;
        cmove_one_sided(cg, slot, &v, cond, dst);
        return 0;
    }
    bool t_imm = op_is_imm(&v.src[2]), f_imm = op_is_imm(&v.src[3]);
    if (t_imm && f_imm) {
        cmove_setcc(cg, slot, &v, cond, dst);
        return 0;
    }
    if (fp_has_cmov() && (t_imm || f_imm)) {
        // t the immediate: mov r,t; cmp; cmov!cc r,f.
        if (!t_imm) {
            reg_operand x = v.src[2];
            v.src[2] = v.src[3];
            v.src[3] = x;
            cond = (int)rev(cond);
        }
        read_values(cg, slot, &v, 3, 3);
        int r = gi_alloc(cg, RM_ALL_INT, v.held);
        v.held |= rbit(r);
        gen_move_gr_i4(cg, gid(r), (s4)v.src[2].value);
        cond = compare(cg, slot, &v, cond, v.held);
        gen_cmove_gr_I(cg, (int)rev(cond), gid(r), &v.src[3]);
        cg_form(cg, "cmove_cmov_imm");
        finish(cg, &v, dst);
        gi_bind(cg, dst, r);
        return 0;
    }
    read_values(cg, slot, &v, 2, 3);
    int r = gi_alloc(cg, RM_ALL_INT, v.held);
    v.held |= rbit(r);
    cond = compare(cg, slot, &v, cond, v.held);
    gen_jmp_move_gr_II(cg, cond, gid(r), &v.src[2], &v.src[3]);
    cg_form(cg, "cmove_jmp2");
    finish(cg, &v, dst);
    gi_bind(cg, dst, r);
    return 0;
}
