// Integer arithmetic generators: copies (gen_move_II), unary operators
// (gen_op1_II) and binary operators (gen_op2_III) including shifts,
// division and remainder.  Operands come from the register manager.
//
// Each operation is tried in a cheaper form before the general one:
// - destination = first source: in place, on the destination's register or,
//   for a local kept in its frame slot, by one read-modify-write
//   instruction (`add [esp+n], 1`);
// - add, and sub of an immediate, into another destination: lea, leaving
//   the source in its register;
// - a 4-byte second source in memory (a folded field or element load, a
//   local in its frame slot) is the instruction's memory operand;
// - mul by a constant: shift, lea (3, 5, 9) or, except on the P6 family
//   where IMUL is fast, shifts and adds; into another destination while
//   the factor stays live, one lea or three-operand imul;
// - div and rem by a constant: shifts and masks for powers of two (one
//   shift or mask for a dividend the type flow knows non-negative), else
//   idiv of the constant in the data table (after xor edx, edx instead of
//   cdq for a non-negative dividend); max and min by CMOV where the
//   processor has it, else a compare and a short jump over a move;
// - i2b, i2s, i2c of a value in memory: one narrow load; i2c of a char
//   element loaded in the same block: nothing;
// - a copy of a live local that, changed in place, becomes the local's next
//   value in the block (the stack code of `h = (h << 5) - h`): the copy takes
//   the local's register and the old value moves aside, so the local ends in
//   the register its loop's head expects;
// - a copy d = s of a live s into a cached local d that the loop's head
//   expects where it is: s is moved into d's own register.
// Otherwise the result is computed in a temporary copy of the first source
// and then bound to the destination, so a source held in a register (a
// cached local) is never overwritten behind the manager's back; a local
// whose value dies at the operation (its last use) gives up its register
// instead, which becomes the destination's without a copy (a copy between
// locals then emits nothing).
//
// Java semantics kept here beyond what IA-32 gives directly: shift counts
// are masked to 5 bits (the processor does it), MIN_VALUE / -1 is MIN_VALUE
// with remainder 0 (IDIV would fault: the divisor -1 is tested first),
// division by a constant 0 raises ArithmeticException through the raise path
// of the division-by-zero exception, and a zero divisor in a register
// reaches IDIV whose fault the run-time support turns into the exception.
#include "codegen/glue/gen_arith.h"
#include "codegen/gen/gen_fp.h"
#include "codegen/glue/gen_callsite.h"

#include <cstdio>
#include <cstdlib>

#include "base/vmlink.h"

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------
static bool folded_load(codegen_context* cg, const reg_operand* op)
{
    return !op_is_imm(op) && op->source != nullptr && memop_is_used(cg, op->source, 0);
}

int gi_read(codegen_context* cg, const reg_operand* op, quadruple** slot, u4 mask, u4 excluded)
{
    mask &= RM_ALL_INT & ~excluded;
    if (folded_load(cg, op)) {
        memop m;
        _memop_getregs(cg, &m, const_cast<reg_operand*>(op), slot, 0, 0, 0, 0);
        _memop_assign_spill_offset(cg, &m, 3);
        s4 id = _memop_alloc_move_to_reg_w_rsvbits(cg, &m, mask, excluded, 0, 0, 0);
        if (id > 0 && reg_id_to_mgr[id] >= 0)
            return reg_id_to_mgr[id];
    }
    if (mask == RM_ALL_INT)
        return _get_rd_int_oprnd(cg, op, 0, -1);
    return _set_rd_int_oprnd(cg, op, mask, excluded, 0);
}

int gi_copy(codegen_context* cg, const reg_operand* op, quadruple** slot, u4 mask, u4 excluded)
{
    if (op_is_imm(op) || op->kind == OPND_ADDR) {
        int t = gi_alloc(cg, mask, excluded);
        gen_move_gr_i4(cg, gid(t), (s4)op->value);
        return t;
    }
    // The temporary first (so a fixed register is vacated), then the value.
    int t = gi_alloc(cg, mask, excluded);
    int r = gi_read(cg, op, slot, RM_ALL_INT, rbit(t));
    gen_move_gr_gr(cg, gid(t), gid(r));
    _free_int_reg(cg, r, 0, 0, 0);
    return t;
}

// Whether the source is an int local whose value dies at this operation
// in a register of `mask`: gi_take gives that register itself.
static bool takes_own_register(codegen_context* cg, const reg_operand* op, u4 mask)
{
    if (op->kind != OPND_LOCAL || op->type != 'I' || !op_last_use(op) || folded_load(cg, op))
        return false;
    int r = query_int_oprnd(cg, op);
    return r >= 0 && r < 7 && (rbit(r) & mask) != 0;
}

// A register the result may overwrite: the source's own register when it
// dies here (no copy; it names the local until the result is bound to it,
// and the local's release at its last use then empties it); otherwise a
// fresh copy.
int gi_take(codegen_context* cg, const reg_operand* op, quadruple** slot, u4 mask, u4 excluded)
{
    if (takes_own_register(cg, op, mask & ~excluded)) {
        int r = _get_rd_int_oprnd(cg, op, 0, -1);
        cg_form(cg, "take_last_use");
        return r;
    }
    if (op->kind == OPND_LOCAL && op->type == 'I' && op_last_use(op) && !folded_load(cg, op) &&
        _search_ireg(cg, op, 0) < 0) {
        // Dies here and is in no register: loaded straight into the
        // result's register, not into a cache register first and copied.
        int t = gi_alloc(cg, mask, excluded);
        _load_int_oprnd(cg, t, op);
        cg_form(cg, "take_load_last_use");
        return t;
    }
    return gi_copy(cg, op, slot, mask, excluded);
}

void gi_bind(codegen_context* cg, const reg_operand* dst, int r)
{
    if (r < 0)
        return;
    if (dst != nullptr && !op_absent(dst))
        _assoc_int_oprnd(cg, dst, r, 0, 0);
    _free_int_reg(cg, r, 0, 0, 0);
}

void gi_done(codegen_context* cg, reg_operand* op, int r)
{
    if (r >= 0)
        _free_int_reg(cg, r, 0, 0, 0);
    if (op != nullptr && !op_is_imm(op))
        invalidate_if_lastuse(cg, op);
}

void gi_seq_begin(codegen_context* cg, gi_seq* s)
{
    s->reopen = 0;
    if ((cg->flags & CG_SCHED_WINDOW_OPEN) && !(cg->flags & CG_SCHED_OFF)) {
        cg->flags &= ~CG_SCHED_WINDOW_OPEN;
        cg->code = cs_bb_finalize(cg);
        s->reopen = 1;
    }
}

void gi_seq_end(codegen_context* cg, gi_seq* s)
{
    if (s->reopen) {
        cg->flags |= CG_SCHED_WINDOW_OPEN;
        cs_bb_initialize(cg, cg->code);
    }
}

u1* gi_jshort(codegen_context* cg, int cond)
{
    u1* p = cg->code;
    _gen_jmpcc(cg, cond, UNRESOLVED_TARGET, 1);
    return cg->pass == CG_PASS_WRITE ? p + 1 : nullptr;
}

void gi_land(codegen_context* cg, u1* disp)
{
    if (disp == nullptr)
        return;
    s4 d = (s4)(cg->code - (disp + 1));
    if (d > 127) {
        cg_internal_error("short jump out of range (%d) in an integer sequence", (int)d);
    }
    *disp = (u1)d;
}

[[noreturn]] static void unsupported(const char* where, int op)
{
    cg_internal_error("not support operation %d in %s", op, where);
}

// Power of two of at least 1 (2^k, k >= 0): k; else -1.
static int exact_log2(s4 c)
{
    if (c <= 0 || (c & (c - 1)) != 0)
        return -1;
    int k = 0;
    while ((1 << k) != c)
        k++;
    return k;
}

static bool commutative(int op)
{
    return op == QOP_ADD || op == QOP_MUL || op == QOP_AND || op == QOP_OR || op == QOP_XOR || op == QOP_MAX
           || op == QOP_MIN;
}

static int alu_of(int op)
{
    switch (op) {
    case QOP_ADD: return ALU_ADD;
    case QOP_SUB: return ALU_SUB;
    case QOP_AND: return ALU_AND;
    case QOP_OR: return ALU_OR;
    case QOP_XOR: return ALU_XOR;
    default: return -1;
    }
}

// ---------------------------------------------------------------------------
// Register forms
// ---------------------------------------------------------------------------

// Positions of the 1 bits of n above bit 0, lowest first; answers their
// number (at most `max` are stored).
static int split_multiplier_bits(u4 n, int* pos, int max)
{
    int count = 0;
    for (int b = 1; b < 32; b++) {
        if (n >> b & 1) {
            if (count < max)
                pos[count] = b;
            count++;
        }
    }
    return count;
}

// reg *= c by shifts and adds: c odd with one or two bits above bit 0 in
// |c| - 1, or c even with two bits in |c|; a negative c ends with neg.
// Answers 1 when it emitted the product, 0 when it declined.
static int gen_mul_gr_i4_by_shifts(codegen_context* cg, int r, s4 c)
{
    if (c == (s4)0x80000000 || _num_of_free_int_regs(cg, (int)RM_ALL_INT) < 1)
        return 0;
    u4 m = c < 0 ? (u4)-c : (u4)c;
    u4 g = gid(r);
    int pos[3];
    if (c & 1) {
        int n = split_multiplier_bits(m - 1, pos, 3);
        if (n == 2) {
            if (_num_of_free_int_regs(cg, (int)RM_ALL_INT) < 2)
                return 0;
            int t1 = gi_alloc(cg, RM_ALL_INT, rbit(r));
            int t2 = gi_alloc(cg, RM_ALL_INT, rbit(r) | rbit(t1));
            gen_move_gr_gr(cg, gid(t1), g);
            gen_move_gr_gr(cg, gid(t2), g);
            gen_shift_gr_i4(cg, SHIFT_SHL, g, pos[0]);
            gen_shift_gr_i4(cg, SHIFT_SHL, gid(t1), pos[1]);
            gen_arithmetic_gr_gr(cg, ALU_ADD, g, gid(t2));
            gen_arithmetic_gr_gr(cg, ALU_ADD, g, gid(t1));
            _free_int_reg(cg, t2, 0, 0, 0);
            _free_int_reg(cg, t1, 0, 0, 0);
        } else if (n == 1) {
            int t1 = gi_alloc(cg, RM_ALL_INT, rbit(r));
            gen_move_gr_gr(cg, gid(t1), g);
            gen_shift_gr_i4(cg, SHIFT_SHL, g, pos[0]);
            gen_arithmetic_gr_gr(cg, ALU_ADD, g, gid(t1));
            _free_int_reg(cg, t1, 0, 0, 0);
        } else {
            return 0;
        }
    } else {
        if (split_multiplier_bits(m, pos, 3) != 2)
            return 0;
        int t1 = gi_alloc(cg, RM_ALL_INT, rbit(r));
        gen_move_gr_gr(cg, gid(t1), g);
        gen_shift_gr_i4(cg, SHIFT_SHL, g, pos[0]);
        gen_shift_gr_i4(cg, SHIFT_SHL, gid(t1), pos[1]);
        gen_arithmetic_gr_gr(cg, ALU_ADD, g, gid(t1));
        _free_int_reg(cg, t1, 0, 0, 0);
    }
    if (c < 0)
        gen_neg_gr(cg, g);
    cg_form(cg, "mul_shift_add");
    return 1;
}

static bool has_cmov(void) { return fp_has_cmov() != 0; }

// r1 = max(r1, r2) / min(r1, r2): cmp and cmovl / cmovg, or without CMOV a
// short jump over the move (taken when r1 already wins).
static void gen_max_gr_gr(codegen_context* cg, int r1, int r2)
{
    if (r1 == r2)
        return;
    if (has_cmov()) {
        gen_cmp_gr_gr(cg, gid(r1), gid(r2));
        gen_cmove_gr_gr(cg, COND_LT, gid(r1), gid(r2));
        cg_form(cg, "cmov_max");
    } else {
        gen_cmp_gr_gr_jmp_move_gr_gr(cg, gid(r1), gid(r2), COND_GT, gid(r1), gid(r2));
        cg_form(cg, "jmp_max");
    }
}

static void gen_min_gr_gr(codegen_context* cg, int r1, int r2)
{
    if (r1 == r2)
        return;
    if (has_cmov()) {
        gen_cmp_gr_gr(cg, gid(r1), gid(r2));
        gen_cmove_gr_gr(cg, COND_GT, gid(r1), gid(r2));
        cg_form(cg, "cmov_min");
    } else {
        gen_cmp_gr_gr_jmp_move_gr_gr(cg, gid(r1), gid(r2), COND_LT, gid(r1), gid(r2));
        cg_form(cg, "jmp_min");
    }
}

// The immediate forms: CMOV has no immediate source, so the immediate goes
// into a temporary first (only when one is free).
static void gen_maxmin_gr_i4(codegen_context* cg, int r, s4 imm, bool max)
{
    if (has_cmov() && _num_of_free_int_regs(cg, (int)RM_ALL_INT) >= 1) {
        int t = gi_alloc(cg, RM_ALL_INT, rbit(r));
        gen_move_gr_i4(cg, gid(t), imm);
        gen_cmp_gr_i4(cg, gid(r), imm);
        gen_cmove_gr_gr(cg, max ? COND_LT : COND_GT, gid(r), gid(t));
        _free_int_reg(cg, t, 0, 0, 0);
        cg_form(cg, max ? "cmov_max_i4" : "cmov_min_i4");
        return;
    }
    gen_cmp_gr_i4_jmp_move_gr_i4(cg, gid(r), imm, max ? COND_GT : COND_LT, gid(r), imm);
    cg_form(cg, max ? "jmp_max_i4" : "jmp_min_i4");
}

static void gen_max_gr_i4(codegen_context* cg, int r, s4 imm) { gen_maxmin_gr_i4(cg, r, imm, true); }
static void gen_min_gr_i4(codegen_context* cg, int r, s4 imm) { gen_maxmin_gr_i4(cg, r, imm, false); }

// reg op= imm  (operators 1..8)
static void gen_op_gr_i4(codegen_context* cg, int op, int r, s4 imm)
{
    u4 g = gid(r);
    int alu = alu_of(op);
    if (alu >= 0) {
        gen_arithmetic_gr_i4(cg, alu, g, imm);
        return;
    }
    switch (op) {
    case QOP_MUL: {
        if (imm == 0) {
            gen_move_gr_i4(cg, g, 0);
        } else if (imm == 1) {
        } else if (imm == -1) {
            gen_neg_gr(cg, g);
        } else if (exact_log2(imm) > 0) {
            gen_shift_gr_i4(cg, SHIFT_SHL, g, exact_log2(imm));
            cg_form(cg, "mul_shl");
        } else if (imm == 3 || imm == 5 || imm == 9) {
            gen_lea_gr_mm(cg, g, g, g, imm - 1, 0);
            cg_form(cg, "mul_lea");
        } else if (orva_processor_type == PROCESSOR_TYPE_P6 || !gen_mul_gr_i4_by_shifts(cg, r, imm)) {
            // IMUL is fast on the P6 family.
            gen_mul_gr_i4(cg, g, imm);
        }
        return;
    }
    case QOP_MAX:
        gen_max_gr_i4(cg, r, imm);
        return;
    case QOP_MIN:
        gen_min_gr_i4(cg, r, imm);
        return;
    default:
        unsupported("gen_op_gr_i4", op);
    }
}

// r1 op= r2  (operators 1..8)
static void gen_op_gr_gr(codegen_context* cg, int op, int r1, int r2)
{
    u4 a = gid(r1), b = gid(r2);
    int alu = alu_of(op);
    if (alu >= 0) {
        gen_arithmetic_gr_gr(cg, alu, a, b);
        return;
    }
    switch (op) {
    case QOP_MUL:
        gen_mul_gr_gr(cg, a, b);
        return;
    case QOP_MAX:
        gen_max_gr_gr(cg, r1, r2);
        return;
    case QOP_MIN:
        gen_min_gr_gr(cg, r1, r2);
        return;
    default:
        unsupported("gen_op_gr_gr", op);
    }
}

// ---------------------------------------------------------------------------
// Memory forms
// ---------------------------------------------------------------------------

// reg op= [mem]  (add, sub, and, or, xor; a 4-byte memop)
static void gen_op_gr_memop(codegen_context* cg, int op, int r, memop* m)
{
    _memop_assign_spill_offset(cg, m, 3);
    u4 index = m->scale != 0 ? ((u4)m->index & REG_ID_MASK) : 0u;
    gen_arithmetic_gr_mm(cg, memop_alu_4[op >= 0 && op <= QOP_XOR ? op : 0], gid(r), (u4)m->base & REG_ID_MASK,
                         index, m->scale, m->disp, m->form);
}

// How a second source is read: MS_NONE (take it with gi_read), MS_MEMOP (a
// 4-byte memop in `m`: a folded field or array element load, or a local
// kept in its frame slot) or MS_LOADED (a narrower folded load, read into
// register *reg outside `excluded`).
enum { MS_NONE, MS_MEMOP, MS_LOADED };
static int memory_source(codegen_context* cg, reg_operand* op, quadruple** slot, memop* m, u4 excluded, int* reg)
{
    if (op_is_imm(op) || op->kind == OPND_ADDR || op->type != 'I')
        return MS_NONE;
    if (folded_load(cg, op)) {
        _memop_getregs(cg, m, op, slot, 0, 0, 0, 0);
        if (m->where == 'M' && m->size == 4)
            return MS_MEMOP;
        _memop_assign_spill_offset(cg, m, 3);
        s4 id = _memop_alloc_move_to_reg_w_rsvbits(cg, m, RM_ALL_INT & ~excluded, excluded, 0, 0, 0);
        if (id <= 0 || reg_id_to_mgr[id] < 0)
            cg_internal_error("a folded load read into no register");
        *reg = reg_id_to_mgr[id];
        return MS_LOADED;
    }
    if (op->kind != OPND_LOCAL || is_cached_int_oprnd(cg, op))
        return MS_NONE;
    _memop_getregs(cg, m, op, slot, 0, 0, 0, 0);
    if (m->form == MEMOP_FORM_LOCAL && m->where == 'M' && m->size == 4)
        return MS_MEMOP;
    memop_freeregs(cg, 0, 0, m);
    return MS_NONE;
}

// Releases a memop of memory_source after its use.
static void memop_done(codegen_context* cg, reg_operand* op, memop* m)
{
    memop_freeregs(cg, 0, 0, m);
    memop_invalidate_if_lastuse(cg, 0, 0, m);
    invalidate_if_lastuse(cg, op);
}

// ---------------------------------------------------------------------------
// Shifts
// ---------------------------------------------------------------------------
static int shift_kind(int op) { return op == QOP_SHL ? SHIFT_SHL : op == QOP_SHR ? SHIFT_SAR : SHIFT_SHR; }

static void gen_shift_III(codegen_context* cg, int op, reg_operand* d, reg_operand* a, reg_operand* b, quadruple** slot)
{
    int kind = shift_kind(op);
    if (op_is_imm(b)) {
        int t = gi_take(cg, a, slot, RM_ALL_INT, 0);
        int count = (int)(b->value & 31);
        if (count != 0)
            gen_shift_gr_i4(cg, kind, gid(t), count);
        gi_done(cg, a, -1);
        gi_bind(cg, d, t);
        return;
    }
    // The count goes to ecx; the shifted value to any other register.
    int rc = gi_read(cg, b, slot, 0x04, 0);
    int t = op_same(a, b) ? gi_copy(cg, a, slot, 0x7B, 0x04) : gi_take(cg, a, slot, 0x7B, 0x04);
    gen_shift_gr(cg, kind, gid(t));
    gi_done(cg, b, rc);
    gi_done(cg, a, -1);
    gi_bind(cg, d, t);
}

// ---------------------------------------------------------------------------
// Division and remainder
// ---------------------------------------------------------------------------
static void raise_div0(codegen_context* cg)
{
    _gen_test_and_throw_exception(cg, COND_ALWAYS, 0, 0, 0, 0, 0, 0xE000000Fu, cg->mb, 0);
}

// A div or rem whose dividend the type flow knows zero or positive.
static bool nonneg_dividend(quadruple** slot) { return ((*slot)->subcode & QS_FIRST_NONNEGATIVE) != 0; }

// idiv dword [table word holding c]: the divisor is read from the method's
// data table, so no register is loaded with it at each execution.
static void gen_idiv_datatable(codegen_context* cg, s4 c)
{
    gi_seq s;
    gi_seq_begin(cg, &s);
    cg_note_raise_position(cg);
    _gen_div_mm(cg, 0, 0, 0, (s4)UNRESOLVED_TARGET);
    u1* field = cg->pass == CG_PASS_WRITE ? cg->code - 4 : nullptr;
    register_datatable(cg, nullptr, field, DT_CONST32, (u4)c, 0xFFFFFFFFu, 4);
    gi_seq_end(cg, &s);
}

// t := t / 2^k rounded toward zero (k >= 1), branch-free:
// bias = (t >> 31) >>> (32 - k); t = (t + bias) >> k.
static void gen_div_by_pow2(codegen_context* cg, int t, int k)
{
    int b = gi_alloc(cg, RM_ALL_INT, rbit(t));
    gen_move_gr_gr(cg, gid(b), gid(t));
    gen_shift_gr_i4(cg, SHIFT_SAR, gid(b), 31);
    gen_shift_gr_i4(cg, SHIFT_SHR, gid(b), 32 - k);
    gen_arithmetic_gr_gr(cg, ALU_ADD, gid(t), gid(b));
    gen_shift_gr_i4(cg, SHIFT_SAR, gid(t), k);
    _free_int_reg(cg, b, 0, 0, 0);
}

// t := t % 2^k with the sign of the dividend: ((t + bias) & mask) - bias.
static void gen_rem_by_pow2(codegen_context* cg, int t, int k)
{
    int b = gi_alloc(cg, RM_ALL_INT, rbit(t));
    gen_move_gr_gr(cg, gid(b), gid(t));
    gen_shift_gr_i4(cg, SHIFT_SAR, gid(b), 31);
    gen_shift_gr_i4(cg, SHIFT_SHR, gid(b), 32 - k);
    gen_arithmetic_gr_gr(cg, ALU_ADD, gid(t), gid(b));
    gen_arithmetic_gr_i4(cg, ALU_AND, gid(t), (s4)(0xFFFFFFFFu >> (32 - k)));
    gen_arithmetic_gr_gr(cg, ALU_SUB, gid(t), gid(b));
    _free_int_reg(cg, b, 0, 0, 0);
}

static void gen_divrem_III(codegen_context* cg, int op, reg_operand* d, reg_operand* a, reg_operand* b,
                           quadruple** slot)
{
    bool rem = op == QOP_REM;
    if (op_is_imm(b)) {
        s4 c = (s4)b->value;
        if (c == 0) {
            // The dividend is still consumed (an operand-stack value is popped).
            if (!op_is_imm(a))
                gi_done(cg, a, gi_read(cg, a, slot, RM_ALL_INT, 0));
            raise_div0(cg);
            return;
        }
        if (c == 1 || c == -1) {
            int t;
            if (rem) {
                t = gi_alloc(cg, RM_ALL_INT, 0);
                gen_move_gr_i4(cg, gid(t), 0);
            } else {
                t = gi_copy(cg, a, slot, RM_ALL_INT, 0);
                if (c == -1)
                    gen_neg_gr(cg, gid(t));   // MIN_VALUE / -1 wraps to MIN_VALUE as in Java
            }
            gi_done(cg, a, -1);
            gi_bind(cg, d, t);
            return;
        }
        bool nonneg = nonneg_dividend(slot);
        int k = exact_log2(c);
        if (k > 0) {
            int t = gi_take(cg, a, slot, RM_ALL_INT, 0);
            if (nonneg && rem) {
                gen_arithmetic_gr_i4(cg, ALU_AND, gid(t), (s4)(0xFFFFFFFFu >> (32 - k)));
                cg_form(cg, "rem_pow2_nonneg");
            } else if (nonneg) {
                gen_shift_gr_i4(cg, SHIFT_SAR, gid(t), k);
                cg_form(cg, "div_pow2_nonneg");
            } else if (rem) {
                gen_rem_by_pow2(cg, t, k);
            } else {
                gen_div_by_pow2(cg, t, k);
            }
            gi_done(cg, a, -1);
            gi_bind(cg, d, t);
            return;
        }
        // Any other constant (never -1 or 0): idiv by the constant in the
        // data table; a dividend known non-negative needs no sign fill.
        int eax = gi_take(cg, a, slot, 0x01, 0);
        int edx = gi_alloc(cg, 0x02, 0);
        if (nonneg) {
            gen_arithmetic_gr_gr(cg, ALU_XOR, gid(edx), gid(edx));
            cg_form(cg, "idiv_const_nonneg");
        } else {
            gen_cdq(cg);
            cg_form(cg, "idiv_const");
        }
        gen_idiv_datatable(cg, c);
        gi_done(cg, a, -1);
        if (rem) {
            _free_int_reg(cg, eax, 0, 0, 0);
            gi_bind(cg, d, edx);
        } else {
            _free_int_reg(cg, edx, 0, 0, 0);
            gi_bind(cg, d, eax);
        }
        return;
    }
    // Divisor in a register other than eax and edx; dividend in eax.
    int rb = gi_read(cg, b, slot, 0x7C, 0x03);
    int eax = gi_copy(cg, a, slot, 0x01, rbit(rb));
    int edx = gi_alloc(cg, 0x02, rbit(rb));
    // divisor -1: IDIV of MIN_VALUE would fault; Java wants the negation
    // (quotient) and 0 (remainder).
    gi_seq s;
    gi_seq_begin(cg, &s);
    _gen_cmp_gr_i4(cg, gid(rb), -1);
    u1* not_m1 = gi_jshort(cg, COND_NE);
    if (rem)
        _gen_move_gr_i4(cg, gid(edx), 0);
    else
        _gen_neg_gr(cg, gid(eax));
    u1* done = gi_jshort(cg, COND_ALWAYS);
    gi_land(cg, not_m1);
    _gen_cdq(cg);
    // A zero divisor faults in the idiv: the fault belongs to the inlined
    // method the division comes from.
    cg_note_raise_position(cg);
    _gen_div_gr(cg, gid(rb));
    gi_land(cg, done);
    gi_seq_end(cg, &s);
    gi_done(cg, b, rb);
    gi_done(cg, a, -1);
    if (rem) {
        _free_int_reg(cg, eax, 0, 0, 0);
        gi_bind(cg, d, edx);
    } else {
        _free_int_reg(cg, edx, 0, 0, 0);
        gi_bind(cg, d, eax);
    }
}

// ---------------------------------------------------------------------------
// Generators
// ---------------------------------------------------------------------------
static bool needs_register_dest(int op) { return op == QOP_MUL || op == QOP_MAX || op == QOP_MIN; }

// r = r op b for a source b that is not an immediate: b as the memory
// operand where it is a folded load or a local in its frame slot, else from
// a register.
static void op_gr_source(codegen_context* cg, int op, int r, reg_operand* b, quadruple** slot)
{
    memop m;
    int rb = -1;
    int how = needs_register_dest(op) ? MS_NONE : memory_source(cg, b, slot, &m, rbit(r), &rb);
    if (how == MS_MEMOP) {
        gen_op_gr_memop(cg, op, r, &m);
        cg_form(cg, "op_gr_memop");
        if (folded_load(cg, b))
            cg_form(cg, "op_fold_load");
        memop_done(cg, b, &m);
        return;
    }
    if (how == MS_NONE)
        rb = gi_read(cg, b, slot, RM_ALL_INT, rbit(r));
    gen_op_gr_gr(cg, op, r, rb);
    cg_form(cg, "op_gr_gr");
    gi_done(cg, b, rb);
}

// d op= b where d is also the first source.  A local kept in its frame slot
// (not cached, and the register manager would not load it) is updated by
// one read-modify-write instruction; otherwise its register is operated on
// in place and stays bound to it.
static void gen_op2_inplace_II(codegen_context* cg, int op, reg_operand* d, reg_operand* b, quadruple** slot)
{
    int use = use_ireg_oprnd2(cg, d, b, slot);
    if (needs_register_dest(op))
        use |= 2;
    if (!(use & 2) && d->kind == OPND_LOCAL && !is_cached_int_oprnd(cg, d) && !op_same(d, b)) {
        memop m;
        _memop_getregs(cg, &m, d, slot, 0, 0, 0, 0);
        if (m.form == MEMOP_FORM_LOCAL && m.where == 'M' && m.size == 4) {
            if (op_is_imm(b)) {
                gen_op_memop_i4(cg, op, &m, (s4)b->value);
                cg_form(cg, "op_mm_i4");
            } else {
                int rb = gi_read(cg, b, slot, RM_ALL_INT, 0);
                gen_op_memop_gr4(cg, op, &m, gid(rb));
                cg_form(cg, "op_mm_gr");
                gi_done(cg, b, rb);
            }
            return;
        }
        memop_freeregs(cg, 0, 0, &m);
    }
    int r = _get_rd_int_oprnd(cg, d, 0, -1);
    if (op_is_imm(b)) {
        gen_op_gr_i4(cg, op, r, (s4)b->value);
        cg_form(cg, "op_gr_i4");
    } else if (op_same(d, b)) {
        gen_op_gr_gr(cg, op, r, r);
        cg_form(cg, "op_gr_gr");
    } else {
        op_gr_source(cg, op, r, b, slot);
    }
    cg_form(cg, "op2_inplace");
    gi_bind(cg, d, r);
}

int gen_op2_III(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int op = (*slot)->op;
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    reg_operand* b = &o->r[4];
    if (op == QOP_SHL || op == QOP_SHR || op == QOP_USHR) {
        gen_shift_III(cg, op, d, a, b, slot);
        return 0;
    }
    if (op == QOP_DIV || op == QOP_REM) {
        gen_divrem_III(cg, op, d, a, b, slot);
        return 0;
    }
    if (op < QOP_ADD || op > QOP_MIN) {
        cg_internal_error("not support operation %d in gen_op2_III", op);
    }
    // An index x + c that every reader folds into its element address.
    if ((op == QOP_ADD || op == QOP_SUB) && index_fold_skips_sum(cg, slot))
        return 0;
    if (!op_absent(d) && op_same(d, a) && !op_is_imm(a)) {
        gen_op2_inplace_II(cg, op, d, b, slot);
        return 0;
    }
    if (commutative(op) && !op_absent(d) && op_same(d, b) && !op_is_imm(b) && !folded_load(cg, b)) {
        gen_op2_inplace_II(cg, op, d, a, slot);
        return 0;
    }
    // A commutative operation with a constant first source: the constant
    // becomes the immediate.
    if (commutative(op) && op_is_imm(a) && !op_is_imm(b)) {
        reg_operand* t = a;
        a = b;
        b = t;
    }
    // Three-address add and subtract of an immediate: lea leaves the first
    // source in its register.
    if (!op_is_imm(a) && a->kind != OPND_ADDR
        && ((op == QOP_ADD && (op_is_imm(b) || !folded_load(cg, b))) || (op == QOP_SUB && op_is_imm(b)))) {
        int ra = gi_read(cg, a, slot, RM_ALL_INT, 0);
        int rb = op_is_imm(b) ? -1 : gi_read(cg, b, slot, RM_ALL_INT, rbit(ra));
        int t = gi_alloc(cg, RM_ALL_INT, rbit(ra) | rbit(rb));
        if (rb >= 0) {
            gen_lea_gr_mm(cg, gid(t), gid(ra), gid(rb), 1, 0);
            cg_form(cg, "lea_add");
        } else {
            s4 imm = (s4)b->value;
            gen_lea_gr_mm(cg, gid(t), gid(ra), 0, 0, op == QOP_SUB ? (s4)(0u - (u4)imm) : imm);
            cg_form(cg, op == QOP_SUB ? "lea_sub_i4" : "lea_add_i4");
        }
        gi_done(cg, b, rb);
        gi_done(cg, a, ra);
        gi_bind(cg, d, t);
        return 0;
    }
    // A product by a constant whose factor stays live: written into the
    // destination's register directly (lea for 3, 5, 9, else a three-operand
    // imul) instead of a copy operated on in place.
    if (op == QOP_MUL && op_is_imm(b) && !op_is_imm(a) && a->kind != OPND_ADDR && !takes_own_register(cg, a, RM_ALL_INT)) {
        s4 c = (s4)b->value;
        if (c != 0 && c != 1 && c != -1 && exact_log2(c) < 0 && c != (s4)0x80000000) {
            int ra = gi_read(cg, a, slot, RM_ALL_INT, 0);
            int t = gi_alloc(cg, RM_ALL_INT, rbit(ra));
            if (c == 3 || c == 5 || c == 9) {
                gen_lea_gr_mm(cg, gid(t), gid(ra), gid(ra), c - 1, 0);
                cg_form(cg, "mul_lea3");
            } else {
                gen_mul_gr_gr_i4(cg, gid(t), gid(ra), c);
                cg_form(cg, "imul_gr_gr_i4");
            }
            gi_done(cg, a, ra);
            gi_bind(cg, d, t);
            return 0;
        }
    }
    int t = op_same(a, b) ? gi_copy(cg, a, slot, RM_ALL_INT, 0) : gi_take(cg, a, slot, RM_ALL_INT, 0);
    if (op_is_imm(b)) {
        gen_op_gr_i4(cg, op, t, (s4)b->value);
        cg_form(cg, "op_gr_i4");
    } else {
        op_gr_source(cg, op, t, b, slot);
    }
    gi_done(cg, a, -1);
    gi_bind(cg, d, t);
    return 0;
}

// r = |r| (MIN_VALUE stays MIN_VALUE): t = r >> 31; r = (r ^ t) - t.
static void gen_abs_gr(codegen_context* cg, int r)
{
    u4 g = gid(r);
    int t = gi_alloc(cg, RM_ALL_INT, rbit(r));
    gen_move_gr_gr(cg, gid(t), g);
    gen_shift_gr_i4(cg, SHIFT_SAR, gid(t), 31);
    gen_arithmetic_gr_gr(cg, ALU_XOR, g, gid(t));
    gen_arithmetic_gr_gr(cg, ALU_SUB, g, gid(t));
    _free_int_reg(cg, t, 0, 0, 0);
    cg_form(cg, "abs_sar");
}

// The quadruple that last defined variable `number` before the one being
// generated (*slot), in the current block; nullptr when none does there.
const quadruple* block_definition(codegen_context* cg, quadruple** slot, u2 number)
{
    if (cg->bbtable == nullptr || cg->cur_bb < 0)
        return nullptr;
    bbattr* bb = cg->bbtable[cg->cur_bb];
    if (bb == nullptr || cg->cur_quad <= 0 || (u4)cg->cur_quad > bb->quad_count || bb->catbl[cg->cur_quad] != *slot)
        return nullptr;
    for (s4 i = cg->cur_quad - 1; i >= 0; i--) {
        const quadruple* q = bb->catbl[i];
        if (!(q->opcount & QC_DELETED) && (q->result.kind & QK_KIND_MASK) == QK_VARIABLE && q->result.number == number)
            return q;
    }
    return nullptr;
}

// Whether the value of the quadruple's first source was made, in this block,
// by a char (unsigned 16-bit) array element load, so it is zero-extended
// already.
static bool defined_by_char_load(codegen_context* cg, quadruple** slot)
{
    const quad_operand& src = (*slot)->src1;
    if ((src.kind & QK_KIND_MASK) != QK_VARIABLE)
        return false;
    const quadruple* q = block_definition(cg, slot, src.number);
    return q != nullptr && (q->opcode == OPC_IALOAD || q->opcode == OPC_XALOAD) && (q->subcode & QS_KIND_MASK) == 5;
}

// Unary register forms.
static void gen_op_gr(codegen_context* cg, int op, int r, quadruple** def_slot)
{
    u4 g = gid(r);
    bool movsx = orva_processor_type == PROCESSOR_TYPE_P6;
    switch (op) {
    case QOP_NEG:
        gen_neg_gr(cg, g);
        return;
    case QOP_I2B:
        if (movsx && r >= 0 && (rbit(r) & 0x0F)) {
            gen_movesx_gr_gr(cg, g, g, 1);
            cg_form(cg, "i2b_movsx");
        } else {
            gen_shift_gr_i4(cg, SHIFT_SHL, g, 24);
            gen_shift_gr_i4(cg, SHIFT_SAR, g, 24);
        }
        return;
    case QOP_I2C:
        if (def_slot != nullptr && defined_by_char_load(cg, def_slot)) {
            cg_form(cg, "i2c_skip");
            return;
        }
        gen_arithmetic_gr_i4(cg, ALU_AND, g, 0xFFFF);
        return;
    case QOP_I2S:
        if (movsx) {
            gen_movesx_gr_gr(cg, g, g, 2);
            cg_form(cg, "i2s_movsx");
        } else {
            gen_shift_gr_i4(cg, SHIFT_SHL, g, 16);
            gen_shift_gr_i4(cg, SHIFT_SAR, g, 16);
        }
        return;
    case QOP_ABS:
        gen_abs_gr(cg, r);
        return;
    default:
        unsupported("gen_op_gr", op);
    }
}

static void gen_op_bool_gr(codegen_context* cg, int op, int r)
{
    u4 g = gid(r);
    switch (op) {
    case QOP_NOT:   // 1 when r is 0, else 0
        gen_cmp_gr_i4(cg, g, 1);
        gen_arithmetic_gr_gr(cg, ALU_SBB, g, g);
        gen_neg_gr(cg, g);
        return;
    case QOP_I2Z:   // 0 when r is 0, else 1 (neg sets the carry for any nonzero r)
        gen_neg_gr(cg, g);
        gen_arithmetic_gr_gr(cg, ALU_SBB, g, g);
        gen_neg_gr(cg, g);
        return;
    case QOP_BOOLNOT:
        gen_arithmetic_gr_i4(cg, ALU_XOR, g, 1);
        return;
    default:
        unsupported("gen_op_bool_gr", op);
    }
}

// boolnot of a local kept in its frame slot: xor dword [esp+offset], 1.
// (i2z is not done here: it must normalise the value to 0 or 1, which the
// register form does.)
static void gen_op_bool_lm(codegen_context* cg, int op, s4 local)
{
    if (op != QOP_BOOLNOT)
        unsupported("gen_op_bool_lm", op);
    s4 disp = C_Style_local(cg, local, 0) - cg->mci->sp_offset;
    gen_arithmetic_xmm_i4(cg, ALU_XOR, GR_ESP, 0, 0, disp, 1, SIZE_DWORD,
                          MEMOP_FORM_LOCAL | CS_ATTR_MEM_READ | CS_ATTR_NO_SPLIT);
    cg_form(cg, "bool_lm");
}

// i2b, i2s, i2c of a value in memory: one load of the narrow width into a
// fresh register (a char of a signed byte is the byte sign-extended, then
// masked).  Answers the register, or -1 when the source is not in memory.
static int narrow_load(codegen_context* cg, int op, reg_operand* a, quadruple** slot)
{
    if (op != QOP_I2B && op != QOP_I2S && op != QOP_I2C)
        return -1;
    memop m;
    int rb = -1;
    int how = memory_source(cg, a, slot, &m, 0, &rb);
    if (how == MS_NONE)
        return -1;
    if (how == MS_LOADED) {
        // A narrow folded load read with its own width and signedness.
        gen_op_gr(cg, op, rb, nullptr);
        gi_done(cg, a, -1);
        return rb;
    }
    _memop_assign_spill_offset(cg, &m, 3);
    int t = gi_alloc(cg, RM_ALL_INT, memop_used_regbits(&m));
    u4 base = (u4)m.base & REG_ID_MASK, index = m.scale != 0 ? ((u4)m.index & REG_ID_MASK) : 0u;
    if (op == QOP_I2C)
        gen_movezx_gr_xmm(cg, gid(t), base, index, m.scale, m.disp, 2, m.form);
    else
        gen_movesx_gr_xmm(cg, gid(t), base, index, m.scale, m.disp, op == QOP_I2B ? 1 : 2, m.form);
    cg_form(cg, "narrow_load");
    memop_done(cg, a, &m);
    return t;
}

int gen_op1_II(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    int op = (*slot)->op;
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    bool is_bool = op == QOP_NOT || op == QOP_I2Z || op == QOP_BOOLNOT;
    if (!op_absent(d) && op_same(d, a) && !op_is_imm(a)) {
        if (op == QOP_BOOLNOT && d->kind == OPND_LOCAL && !use_ireg_oprnd1(cg, a, slot)
            && !is_cached_int_oprnd(cg, d)) {
            gen_op_bool_lm(cg, op, (s4)d->value);
            return 0;
        }
        int r = _get_rd_int_oprnd(cg, d, 0, -1);
        if (is_bool)
            gen_op_bool_gr(cg, op, r);
        else
            gen_op_gr(cg, op, r, slot);
        cg_form(cg, "op1_inplace");
        gi_bind(cg, d, r);
        return 0;
    }
    int t = is_bool ? -1 : narrow_load(cg, op, a, slot);
    if (t >= 0) {
        gi_bind(cg, d, t);
        return 0;
    }
    t = gi_take(cg, a, slot, RM_ALL_INT, 0);
    if (is_bool)
        gen_op_bool_gr(cg, op, t);
    else
        gen_op_gr(cg, op, t, slot);
    gi_done(cg, a, -1);
    gi_bind(cg, d, t);
    return 0;
}

// The registers a copy into local d should land in: the local's preferred
// registers when one of them is free (a loop variable set before its loop
// then enters the loop where its later uses want it, e.g. out of eax and
// edx when an idiv in the loop needs them), else any.
static u4 dest_mask(codegen_context* cg, const reg_operand* d)
{
    if (d->kind != OPND_LOCAL)
        return RM_ALL_INT;
    u4 p = opnd_pref(d->source) & RM_ALL_INT;
    return p != 0 && _num_of_free_int_regs(cg, (int)p) > 0 ? p : RM_ALL_INT;
}


static bool same_variable(const quad_operand& x, const quad_operand& y)
{
    return (x.kind & QK_KIND_MASK) == QK_VARIABLE && x.kind == y.kind && x.number == y.number;
}

// Whether the value of d = s (the current copy, s staying live) becomes s's
// next value: the following quadruples of the block, integer operators and
// copies only, change d only in place (d = d op x) until `s = d` with d's
// last use.  The stack code of `h = (h << 5) - h` has this shape:
//     t = h ; t = t << 5 ; u = h ; h = t ; h = h - u
static bool copy_flows_back(codegen_context* cg, quadruple** slot)
{
    constexpr u4 LOOK_AHEAD = 8;   // quadruples; the shape above needs four
    const quadruple* q = *slot;
    if (cg->bbtable == nullptr || cg->m == nullptr || cg->cur_bb < 0 || (u4)cg->cur_bb >= cg->m->bb_count)
        return false;
    const bbattr* bb = cg->bbtable[cg->cur_bb];
    if (bb == nullptr || bb->catbl == nullptr || cg->cur_quad < 0 || (u4)cg->cur_quad >= bb->quad_count
        || bb->catbl[cg->cur_quad] != q)
        return false;
    u4 seen = 0;
    for (u4 i = (u4)cg->cur_quad + 1; i < bb->quad_count && seen < LOOK_AHEAD; i++) {
        const quadruple* n = bb->catbl[i];
        if (n->opcount & QC_DELETED)
            continue;
        seen++;
        if (n->opcode != OPC_IOP2 && n->opcode != OPC_IOP1 && n->opcode != OPC_IMOVE)
            return false;
        if (same_variable(n->result, q->src1))
            return n->opcode == OPC_IMOVE && same_variable(n->src1, q->result) && (n->src1.flags & QF_LAST_USE);
        if (same_variable(n->result, q->result)
            && (n->opcode == OPC_IMOVE || !same_variable(n->src1, q->result)))
            return false;
    }
    return false;
}

// For d = s where s stays live and is expected, at its loop's head, in the
// register it has now, while d's value becomes s's next value
// (copy_flows_back): s's value moves to a fresh register and d takes s's
// own, so s is back in it after `s = d` and the back edge needs no move:
//     mov u, h ; shl h, 5 ; sub h, u     not    mov t, h ; shl t, 5 ; sub t, h ; mov h, t
// Answers that register, locked and no longer s's, or -1.
static int take_home_of_source(codegen_context* cg, const reg_operand* d, const reg_operand* s, quadruple** slot,
                               u4 mask)
{
    if (s->kind != OPND_LOCAL || s->type != 'I' || op_last_use(s) || folded_load(cg, s))
        return -1;
    if (d->kind != OPND_LOCAL || d->type != 'I')
        return -1;
    int r = query_int_oprnd(cg, s);
    if (r < 0 || r >= RM_INT_REGS || !(mask & rbit(r)))
        return -1;
    bbattr* head = get_target_bbattr(cg, cg->cur_bb);
    register_info* expected = head != nullptr ? bb_reginfo(head) : nullptr;
    if (expected == nullptr || _reg_info_search_ireg(cg, expected, s, 0) != r || !copy_flows_back(cg, slot))
        return -1;
    r = _get_rd_int_oprnd(cg, s, 0, -1);
    int u = gi_alloc(cg, RM_ALL_INT, rbit(r));
    gen_move_gr_gr(cg, gid(u), gid(r));
    _swap_assoc_iregs(cg, r, u, 0);     // s in u (still locked from the read), r the temporary
    _free_int_reg(cg, u, 0, 0, 0);
    cg_form(cg, "copy_keeps_home");
    return r;
}

// For d = s where s stays live and d, a cached local, is expected at its
// loop's head in the register it has now: s is copied into that register
// in place (d's old value dies here), so d is where the head wants it and
// the back edge needs no move.  Commoning gives `for (i = 0; i < n; i++)
// t[i] = i + 1` this shape: u = i + 1 ; t[i] = u ; i = u ; if (u < n):
//     lea u, [i+1] ; mov [t+i*4+8], u ; mov i, u     not    ... ; mov w, u ; ... ; mov i, w
// Answers d's register, locked, or -1.
static int copy_into_home(codegen_context* cg, const reg_operand* d, const reg_operand* s, u4 mask)
{
    if (d->kind != OPND_LOCAL || d->type != 'I' || op_is_imm(s) || s->kind != OPND_LOCAL || s->type != 'I'
        || op_last_use(s) || folded_load(cg, s))
        return -1;
    int r = query_int_oprnd(cg, d);
    if (r < 0 || r >= RM_INT_REGS || !(mask & rbit(r)) || query_int_oprnd(cg, s) == r)
        return -1;
    bbattr* head = get_target_bbattr(cg, cg->cur_bb);
    register_info* expected = head != nullptr ? bb_reginfo(head) : nullptr;
    if (expected == nullptr || _reg_info_search_ireg(cg, expected, d, 0) != r)
        return -1;
    r = _get_rd_int_oprnd(cg, d, 0, -1);
    cg_form(cg, "copy_into_home");
    return r;
}

int gen_move_II(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    reg_operand* d = &o->r[0];
    reg_operand* s = &o->r[2];
    if (op_absent(d) || op_same(d, s))
        return 0;
    u4 mask = dest_mask(cg, d);
    int t = take_home_of_source(cg, d, s, slot, mask);
    if (t < 0) {
        t = copy_into_home(cg, d, s, mask);
        if (t >= 0) {
            int rs = gi_read(cg, s, slot, RM_ALL_INT, rbit(t));
            gen_move_gr_gr(cg, gid(t), gid(rs));
            _free_int_reg(cg, rs, 0, 0, 0);
        }
    }
    if (t < 0)
        t = gi_take(cg, s, slot, mask, 0);
    gi_done(cg, s, -1);
    gi_bind(cg, d, t);
    return 0;
}
