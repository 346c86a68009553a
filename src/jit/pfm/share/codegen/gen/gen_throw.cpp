// athrow and jsr: athrow hands the exception object to the run time's raise
// routine, jsr loads its return address and jumps to the subroutine.  The
// run-time checks and their raise paths are the glue's (glue/gen_raise.cpp).
#include "codegen/glue/gen_arith.h"
#include "codegen/glue/gen_glue.h"
#include "base/base.h"

namespace {

constexpr int RT_ATHROW = 42;

}  // namespace

// athrow: the exception object in eax, then the raise of the run time,
// which makes it pending and never returns.
int gen_athrow(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    reg_operand* v = &o->r[2];
    (void)slot;
    int r;
    if (op_is_imm(v) || v->kind == OPND_ADDR) {
        r = gi_alloc(cg, 0x01, 0);
        gen_move_gr_i4(cg, GR_EAX, (s4)v->value);
    } else {
        r = _set_rd_int_oprnd(cg, v, 0x01, 0, 0);
    }
    int reopen = (cg->flags & (CG_SCHED_OFF | CG_SCHED_WINDOW_OPEN)) == CG_SCHED_WINDOW_OPEN;
    if (reopen)
        cg_close_window(cg);
    _gen_call(cg, RT_ATHROW);
    _gen_nop(cg, 1);
    if (reopen)
        cg_open_window(cg);
    _free_int_reg(cg, r, 0, 0, 0);
    if (!op_is_imm(v))
        invalidate_if_lastuse(cg, v);
    return 0;
}

// jsr: the return address (the position right after the jump to the
// subroutine) goes into the result's register, then the jump.
int gen_jsr(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    reg_operand* d = &o->r[0];
    int r = _get_wt_int_oprnd(cg, d, 1, 0);
    int reopen = (cg->flags & (CG_SCHED_OFF | CG_SCHED_WINDOW_OPEN)) == CG_SCHED_WINDOW_OPEN;
    if (reopen)
        cg_close_window(cg);
    _gen_move_gr_i4(cg, gid(r), (s4)UNRESOLVED_TARGET);
    u1* imm = cg->code - 4;
    _assoc_int_oprnd(cg, d, r, 0, 0);
    _free_int_reg(cg, r, 0, 0, 0);
    bbattr* bb = cg->bbtable[cg->cur_bb];
    u4 target = q->target;
    // The register state is handed to the subroutine as at any jump.
    gen_jmp_and_patch(cg, COND_ALWAYS, target, (u4)cg->cur_bb, -1, 0);
    cg_close_window(cg);
    if (cg->pass == CG_PASS_WRITE)
        cg_write32(imm, (u4)(uintptr_t)cg->code);
    (void)bb;
    if (reopen)
        cg_open_window(cg);
    return 0;
}
