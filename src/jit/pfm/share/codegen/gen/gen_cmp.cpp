// Integer compares: the compare that precedes a conditional branch on int
// operands (gen_cmp_II; the dispatcher emits the jump) and every
// conditional move (gen_cmp_flags), and TEST (gen_test_II).  Only register
// unlocks follow the compare, so the flags reach the jump intact.
//
// A value that lives in memory (a folded field or array-element load, a
// local in its frame slot) is compared in place: `cmp [mem],imm`,
// `cmp [mem],reg`, `cmp reg,[mem]`.  A byte or 16-bit element is compared
// at its own width only where that gives the 32-bit answer
// (need_widen_memop_cmp):
//   - against an immediate, a byte whose range holds the immediate (signed
//     byte: -128..127; unsigned byte: 0..255); a 16-bit value never;
//   - against a register, when every definition of the register's value
//     that this block shows is a load of the same width and signedness,
//     so the register holds the same narrow value extended the same way;
//   - an unsigned narrow compare turns a signed condition into its unsigned
//     twin (LT to B ...): a char 0xFFFF is above 1, not below.  Where the
//     caller cannot take a changed condition the value is widened.
// The narrow flags give the 32-bit order for EQ .. BE only (sign extension
// keeps both the signed and the unsigned order); any other condition
// widens.  Otherwise the value is loaded (sign- or zero-extended) first.
#include "codegen/glue/gen_arith.h"

namespace {

// Byte registers: eax, edx, ecx, ebx.
constexpr u4 RM_BYTE_REGS = 0x0F;

u4 memop_index(const memop* m) { return m->scale != 0 ? (u4)m->index : 0u; }

bool folded(codegen_context* cg, const reg_operand* op)
{
    return !op_is_imm(op) && op->source != nullptr && memop_is_used(cg, op->source, 0);
}

// Fills m when op may be compared where it lives: a folded load, or an int
// local in its frame slot.  The memop's address registers are locked.
bool take_memop(codegen_context* cg, reg_operand* op, quadruple** slot, memop* m)
{
    if (op_is_imm(op) || op->kind == OPND_ADDR || op_absent(op))
        return false;
    if (folded(cg, op)) {
        _memop_getregs(cg, m, op, slot, 0, 0, 0, 0);
        if (m->where == 'M' && m->size >= 1 && m->size <= 4)
            return true;
        memop_freeregs_w_rsvbits(cg, 0, m);
        return false;
    }
    if (op->kind != OPND_LOCAL || op->source == nullptr || is_cached_int_oprnd(cg, op))
        return false;
    _memop_getregs(cg, m, op, slot, 0, 0, 0, 0);
    return m->where == 'M' && m->base == (s4)GR_ESP && m->size == 4;
}

int unsigned_twin(int cond)
{
    switch (cond) {
    case COND_LT: return COND_B;
    case COND_LE: return COND_BE;
    case COND_GT: return COND_A;
    case COND_GE: return COND_AE;
    default: return cond;
    }
}

// The definition of local `number` that reaches the quadruple at `pos` from
// inside its block: 1 when it is there and a load of width/signedness,
// 0 otherwise (another definition, or none in the block).
int block_def_matches(codegen_context* cg, u4 number, int width, int is_signed)
{
    if (cg->cur_bb <= 0)
        return 0;
    bbattr* b = cg->bbtable[cg->cur_bb];
    for (s4 d = cg->cur_quad - 1; d >= 0; d--) {
        quadruple** def = &b->catbl[d];
        const quadruple* q = *def;
        if (q->opcount & QC_DELETED)
            continue;
        const quad_operand& r = q->result;
        if ((r.kind & QK_KIND_MASK) != QK_VARIABLE)
            continue;
        u4 n = r.number;
        u1 type = r.kind >> 4;
        bool two_slot = type == QT_LONG || type == QT_DOUBLE;
        if (n == number && (r.kind >> 4) == QT_INT)
            return memop_def_matches_width(cg, def, width, is_signed) == 0;
        if (n == number || (two_slot && n + 1 == number))
            return 0;
    }
    return 0;
}

}  // namespace

// cmp <width> [mem], imm  (width: the memop's, at most 4 bytes)
void gen_cmp_memop_i4(codegen_context* cg, memop* m, s4 imm)
{
    _memop_assign_spill_offset(cg, m, 3);
    int size = m->size < 4 ? m->size : 4;
    gen_cmp_mm_imm(cg, (u4)m->base, memop_index(m), m->scale, m->disp, imm, size, m->form);
}

// cmp <width> [mem], reg
void gen_cmp_memop_gr4(codegen_context* cg, memop* m, u4 reg)
{
    _memop_assign_spill_offset(cg, m, 3);
    int size = m->size < 4 ? m->size : 4;
    gen_cmp_xmm_gr(cg, (u4)m->base, memop_index(m), m->scale, m->disp, reg, size, m->form);
}

// cmp reg, <width> [mem]  (an 8-byte memop: its first word)
void gen_cmp_gr_memop(codegen_context* cg, u4 reg, memop* m)
{
    _memop_assign_spill_offset(cg, m, 3);
    int size = m->size < 4 ? m->size : 4;
    gen_cmp_gr_xmm(cg, reg, (u4)m->base, memop_index(m), m->scale, m->disp, size, m->form);
}

// 0 when the quadruple in *def is a load of exactly `width` bytes with that
// signedness (a byte, short or char array element), 1 otherwise.
int memop_def_matches_width(codegen_context*, quadruple** def, int width, int is_signed)
{
    const quadruple* q = *def;
    u4 type = q->subcode & QS_KIND_MASK;
    int w = 4, s = 1;
    if (q->opcode == OPC_IALOAD) {
        switch (type) {
        case 3: w = 1; break;
        case 4: w = 2; break;
        case 5: w = 2; s = 0; break;
        default: break;
        }
    } else if (q->opcode == OPC_XALOAD) {
        switch (type) {
        case 8: w = 1; break;
        case 9: w = 2; break;
        case 5: w = 2; s = 0; break;
        default: break;
        }
    } else {
        return 1;
    }
    return w == width && s == (is_signed ? 1 : 0) ? 0 : 1;
}

// 0 when m may be compared with `other` at its own width (*cond turned to
// its unsigned twin for an unsigned narrow memop), 1 when it must be loaded.
// cond null: the condition cannot change and is not known.
int need_widen_memop_cmp(codegen_context* cg, memop* m, reg_operand* other, int* cond)
{
    if (m->size >= 4)
        return 0;
    if (cond == nullptr || *cond < (int)COND_EQ || *cond > (int)COND_BE)
        return 1;
    if (op_is_imm(other)) {
        if (m->size != 1)
            return 1;
        u4 v = other->value + (m->is_signed ? 0x80u : 0u);
        if (v > 0xFF)
            return 1;
    } else {
        if (other->kind != OPND_LOCAL || other->source == nullptr)
            return 1;
        if (!block_def_matches(cg, other->source->number, m->size, m->is_signed))
            return 1;
    }
    if (!m->is_signed)
        *cond = unsigned_twin(*cond);
    return 0;
}

// Sets the flags for `a cond b`.  `keep`: registers (manager mask) that the
// caller still needs afterwards and that stay locked; with `release` the
// operands are released after their last use.  *cond may change (see above).
void gen_cmp_flags(codegen_context* cg, quadruple** slot, reg_operand* a, reg_operand* b, int* cond, u4 keep,
                   int release)
{
    int form = use_ireg_oprnd2(cg, a, b, slot);
    bool same = op_same(a, b);
    memop ma, mb;
    bool a_mem = !(form & 2) && !same && take_memop(cg, a, slot, &ma);
    int ra = -1, rb = -1;
    if (a_mem && need_widen_memop_cmp(cg, &ma, b, cond)) {
        s4 id = _memop_alloc_move_to_reg_w_rsvbits(cg, &ma, RM_ALL_INT & ~keep, keep, 0, 0, keep);
        ra = reg_id_to_mgr[id];
        a_mem = false;
        cg_form(cg, "cmp_widen");
    }
    if (op_is_imm(b)) {
        if (a_mem) {
            gen_cmp_memop_i4(cg, &ma, (s4)b->value);
            cg_form(cg, ma.size < 4 ? "cmp_narrow_i" : "cmp_memop_i4");
        } else {
            if (ra < 0)
                ra = gi_read(cg, a, slot, RM_ALL_INT, 0);
            gen_cmp_gr_i4(cg, gid(ra), (s4)b->value);
        }
    } else if (a_mem) {
        u4 mask = ma.size == 1 ? RM_BYTE_REGS : RM_ALL_INT;
        rb = mask == RM_ALL_INT ? gi_read(cg, b, slot, RM_ALL_INT, 0)
                                : _set_rd_int_oprnd(cg, b, mask, memop_used_regbits(&ma), 0);
        gen_cmp_memop_gr4(cg, &ma, gid(rb));
        cg_form(cg, ma.size < 4 ? "cmp_narrow_mm_gr" : "cmp_memop_gr4");
    } else {
        bool b_mem = ra < 0 && !(form & 4) && !same && !op_is_imm(a) && take_memop(cg, b, slot, &mb);
        if (ra < 0 && !b_mem && folded(cg, a))
            ra = gi_read(cg, a, slot, RM_ALL_INT, 0);
        if (b_mem && need_widen_memop_cmp(cg, &mb, a, cond)) {
            s4 id = _memop_alloc_move_to_reg_w_rsvbits(cg, &mb, RM_ALL_INT & ~keep, keep | rbit(ra), 0, 0, keep);
            rb = reg_id_to_mgr[id];
            b_mem = false;
            cg_form(cg, "cmp_widen");
        }
        if (b_mem) {
            if (mb.size == 1)
                ra = _set_rd_int_oprnd(cg, a, RM_BYTE_REGS, memop_used_regbits(&mb), 0);
            else if (ra < 0)
                ra = gi_read(cg, a, slot, RM_ALL_INT, 0);
            gen_cmp_gr_memop(cg, gid(ra), &mb);
            cg_form(cg, mb.size < 4 ? "cmp_narrow_gr_mm" : "cmp_gr_memop");
            const quadruple* def = memop_folded_def(cg, b->source);
            if (def != nullptr && def->opcode == OPC_ARRAYLENGTH)
                cg_form(cg, "cmp_length");
            memop_freeregs_w_rsvbits(cg, keep, &mb);
            if (release)
                memop_invalidate_if_lastuse(cg, 0, 0, &mb);
        } else {
            if (ra < 0)
                ra = gi_read(cg, a, slot, RM_ALL_INT, rbit(rb));
            if (rb < 0)
                rb = same ? ra : gi_read(cg, b, slot, RM_ALL_INT, rbit(ra));
            gen_cmp_gr_gr(cg, gid(ra), gid(rb));
        }
    }
    if (a_mem) {
        memop_freeregs_w_rsvbits(cg, keep, &ma);
        if (release)
            memop_invalidate_if_lastuse(cg, 0, 0, &ma);
    }
    if (rb >= 0 && rb != ra && !(rbit(rb) & keep))
        _free_int_reg(cg, rb, 0, 0, 0);
    if (ra >= 0 && !(rbit(ra) & keep))
        _free_int_reg(cg, ra, 0, 0, 0);
    if (release) {
        if (!op_is_imm(b) && !same)
            invalidate_if_lastuse(cg, b);
        if (!op_is_imm(a))
            invalidate_if_lastuse(cg, a);
    }
}

int gen_cmp_II_cond(codegen_context* cg, quadruple** slot, cg_operands* o, u4* cond)
{
    int c = cond != nullptr ? (int)*cond : 0;
    gen_cmp_flags(cg, slot, &o->r[2], &o->r[4], cond != nullptr ? &c : nullptr, 0, 1);
    if (cond != nullptr)
        *cond = (u4)c;
    return 0;
}

int gen_cmp_II(codegen_context* cg, quadruple** slot, cg_operands* o) { return gen_cmp_II_cond(cg, slot, o, nullptr); }

int gen_test_II(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    reg_operand* a = &o->r[2];
    reg_operand* b = &o->r[4];
    if (op_is_imm(a) && !op_is_imm(b)) {
        reg_operand* t = a;
        a = b;
        b = t;
    }
    int ra = gi_read(cg, a, slot, RM_ALL_INT, 0);
    int rb = -1;
    if (op_is_imm(b)) {
        // test dl, imm8 when the mask is 0..0x7f and the register has a low
        // byte (eax, edx, ecx, ebx): the result is the low byte's, and
        // with bit 7 clear in the mask the sign flag is clear in both widths.
        bool byte_form = b->value <= 0x7Fu && ra >= 0 && ra < 4;
        gen_test_gr_i4(cg, gid(ra), (s4)b->value, byte_form ? SIZE_BYTE : SIZE_DWORD);
        cg_form(cg, byte_form ? "test_gr8_i1" : "test_gr_i4");
    } else {
        rb = op_same(a, b) ? ra : gi_read(cg, b, slot, RM_ALL_INT, 0);
        gen_test_gr_gr(cg, gid(ra), gid(rb), SIZE_DWORD);
    }
    if (rb >= 0 && rb != ra)
        gi_done(cg, b, rb);
    gi_done(cg, a, ra);
    return 0;
}
