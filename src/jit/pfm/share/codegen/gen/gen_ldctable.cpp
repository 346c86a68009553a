// The element load of a constant table (the quadruple's constants placed in
// the method's data table, glue/gen_datatable.cpp): an address field the
// table's placement fills, indexed by the index operand or by its constant.
#include "codegen/glue/gen_arith.h"
#include "base/base.h"

// Element `index` of the constant table the quadruple carries (its value
// word points at the constants, its target word holds their count).  The
// index is released before the result is bound: the result may be the
// index's own variable (v = T[v]), whose new register a later release of
// the index would drop.
int gen_ldctable(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    u4 type = q->subcode & QS_KIND_MASK;
    reg_operand idx;
    set_ioperand(cg, slot, &idx, &q->src1);
    reg_operand* d = &o->r[0];
    if (op_absent(d))
        return 0;
    int size = type == 7 || type == 11 ? 8 : 4;
    u4 kept = 0;
    int ri = -1;
    if (!op_is_imm(&idx)) {
        ri = gi_read(cg, &idx, slot, RM_ALL_INT, 0);
        kept = rbit(ri);
    }
    int t = gi_alloc(cg, RM_ALL_INT, kept);
    if (type == 6 || type == 7)
        fp86_make_room(cg, nullptr, 0);   // the element load pushes onto a possibly full x87 stack
    int reopen = (cg->flags & (CG_SCHED_OFF | CG_SCHED_WINDOW_OPEN)) == CG_SCHED_WINDOW_OPEN;
    cg_close_window(cg);
    gen_move_gr_i4_5bytes(cg, gid(t), (s4)UNRESOLVED_TARGET);
    u1* field = cg->pass == CG_PASS_WRITE ? cg->code - 4 : nullptr;
    if (reopen)
        cg_open_window(cg);
    u4 index = ri >= 0 ? gid(ri) : 0;
    int scale = ri >= 0 ? size : 0;
    s4 disp = ri >= 0 ? 0 : (s4)idx.value * size;
    u4 attr = 0x10;
    switch (type) {
    case 6:
        gen_move_fr_mm(cg, gid(t), index, scale, disp, attr);
        _free_int_reg(cg, t, 0, 0, 0);
        gi_done(cg, &idx, ri);
        alloc_and_assoc_fp_stack_top_oprnd(cg, d);
        break;
    case 7:
        gen_move_fr8_mm(cg, gid(t), index, scale, disp, attr);
        _free_int_reg(cg, t, 0, 0, 0);
        gi_done(cg, &idx, ri);
        alloc_and_assoc_fp_stack_top_oprnd(cg, d);
        break;
    case 11: {
        reg_operand* hi = &o->r[1];
        int rl = gi_alloc(cg, RM_ALL_INT, kept | rbit(t));
        gen_move_gr_mem(cg, gid(rl), gid(t), index, scale, disp, 4, attr);
        int rh = -1;
        if (!op_absent(hi)) {
            rh = gi_alloc(cg, RM_ALL_INT, kept | rbit(t) | rbit(rl));
            gen_move_gr_mem(cg, gid(rh), gid(t), index, scale, disp + 4, 4, attr);
        }
        _free_int_reg(cg, t, 0, 0, 0);
        gi_done(cg, &idx, ri);
        gi_bind(cg, d, rl);
        gi_bind(cg, hi, rh);
        break;
    }
    default: {
        int rd = gi_alloc(cg, RM_ALL_INT, kept | rbit(t));
        gen_move_gr_mem(cg, gid(rd), gid(t), index, scale, disp, 4, attr);
        _free_int_reg(cg, t, 0, 0, 0);
        gi_done(cg, &idx, ri);
        gi_bind(cg, d, rd);
        break;
    }
    }
    register_datatable(cg, q, field, DT_CONST_TABLE, 0, 0, (u4)size * q->target);
    return 0;
}
