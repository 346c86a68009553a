// Float and double moves on the x87 stack: loads, constants, stores,
// widening and narrowing (gen_move_FF), and an int loaded as a float or
// double with FILD (gen_I2F).
//
// Operand access goes through the register manager as for the operators
// (gen_float_quad.cpp): the value is brought to the top of the x87 stack and
// bound to the destination with `_assoc_fp86_oprnd`.  Operand order of every
// quadruple: r[0] the destination, r[2] the source.
#include "codegen/glue/generators.h"
#include "codegen/gen/gen_fp.h"
#include "codegen/gen/gen_float_quad.h"
#include "codegen/glue/gen_arith.h"
#include "codegen/regman/reg_manager.h"
#include "frontend/qgen.h"
#include "frontend/quad.h"

#include <string.h>
#include <initializer_list>
#include <utility>

namespace {

bool fp_move_opcode(u1 opc)
{
    switch (opc) {
    case OPC_FLOAD: case OPC_FCONST: case OPC_FSTORE: case OPC_DLOAD: case OPC_DCONST: case OPC_DSTORE:
    case OPC_F2D: case OPC_D2F: case OPC_FMOVE: case OPC_DMOVE:
        return true;
    default:
        return false;
    }
}

bool constant_operand(const reg_operand* a)
{
    return a->kind == OPND_CONST || a->kind == OPND_XCONST || a->kind == OPND_YCONST;
}

// Whether the quadruple after the current one moves the constant `a` into a
// local of d's type; its destination in *nd.  Its source is decoded as the
// dispatcher would (a local that a constant defines reads the constant), at
// its own index; the current index is left as it was.
bool next_moves_same_constant(codegen_context* cg, const reg_operand* d, const reg_operand* a, reg_operand* nd)
{
    bbattr* bb = cg->bbtable[cg->cur_bb];
    u4 j = (u4)cg->cur_quad + 1;
    if (j >= bb->quad_count)
        return false;
    quadruple** ns = &bb->catbl[j];
    const quadruple* n = *ns;
    if ((n->opcount & QC_DELETED) || !fp_move_opcode(n->opcode) || (n->flags_a & QA_KEEP_FP_POP)
        || cg->regs.rm->fp_done_quad == n)
        return false;
    // Only a local receives it, and the source is no operand-stack value
    // (decoding one would change the pending-pop state).
    u1 rk = n->result.kind & QK_KIND_MASK, sk = n->src1.kind & QK_KIND_MASK;
    if (rk != QK_VARIABLE || sk == QK_ARGUMENT || sk == QK_ACCUMULATOR)
        return false;
    reg_operand ns_d, ns_a;
    s4 saved = cg->cur_quad;
    cg->cur_quad = (s4)j;
    set_3foperands(cg, ns, &ns_d, &ns_a, nullptr);
    cg->cur_quad = saved;
    if (ns_d.kind != OPND_LOCAL || ns_d.type != d->type || !constant_operand(&ns_a) || !same_operand(&ns_a, a))
        return false;
    *nd = ns_d;
    return true;
}

// A run of moves of one constant into locals (x = 0.0; y = 0.0; z = 0.0;):
// the constant, loaded once into entry t, is given to each local but the
// last without a pop (fst [x], fst st(i) into an entry already caching it,
// or a copy pushed as its new entry); the last takes t itself (through
// `last`).  The current index advances over the moves folded, each recorded
// as defined as the dispatcher would; returns how many were folded, t the
// constant's entry afterwards.
int fold_constant_run(codegen_context* cg, reg_operand* a, reg_operand* last, s4* t, int* rounded)
{
    bbattr* bb = cg->bbtable[cg->cur_bb];
    int folded = 0;
    reg_operand next;
    const register_entry held = CUR(cg)->fent[fp_slot(*t)];
    auto holds_constant = [&](s4 c) {
        const register_entry& e = CUR(cg)->fent[fp_slot(c)];
        return e.kind == held.kind && e.type == held.type && e.index == held.index && e.opnd == held.opnd;
    };
    // Room for a copy above the top without spilling, so that no entry
    // leaves the stack while the run is given out.
    while (fp_top(cg) - fp_bottom(cg) <= 6 && next_moves_same_constant(cg, last, a, &next)) {
        *rounded = _assoc_fp86_oprnd(cg, last, *t, 0, *rounded, 0);
        if (!(cg->m->optimizer_byte & MCC_NO_TICK))
            _TICK(cg, &bb->catbl[cg->cur_quad], TICK_SOURCES | TICK_RESULT);
        // A copy made the local's entry is placed under the constant's: the
        // constant's entry is found again, nearest the top.
        s4 c = fp_top1(cg);
        while (c >= fp_bottom(cg) && !holds_constant(c))
            c--;
        if (c < fp_bottom(cg))
            cg_internal_error("fold_constant_run: the constant's entry left the stack");
        *t = c;
        *last = next;
        cg->cur_quad++;
        folded++;
    }
    if (folded != 0)
        cg_form(cg, "fmove_const_run");
    return folded;
}

}  // namespace

// Load, constant, store, widening (F2D: the x87 value is already exact) and
// narrowing (D2F, or a double value moved into a float: rounded to float
// where the destination receives it).  A run of moves of one constant into
// locals is generated here at once: the dispatcher goes on after the last
// (the current index), and the function answers how many it folded.
int gen_move_FF(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    reg_operand* d = &o->r[0];
    reg_operand* a = &o->r[2];
    int popped;
    if (cg->regs.rm->fp_done_quad == *slot) {
        // The operation before left the value in the local's own entry
        // (op_takes_next_move).
        cg->regs.rm->fp_done_quad = nullptr;
        return 0;
    }
    if (a->kind == OPND_ARG && d->kind == OPND_LOCAL && ((*slot)->flags_a & QA_KEEP_FP_POP)) {
        // x = R where the next reader takes R itself: R stays on the top
        // (already rounded to its width where it was made) and x gets the
        // value without a pop: fst st(i) into the entry caching x, else
        // fst into x's frame slot.
        // R itself is brought up (get_top_fp86_oprnd would give a copy of
        // a kept accumulator).  The store follows the quadruple that made
        // R, so with an earlier accumulator value still waiting on the x87
        // stack (a compare's first operand) it takes the newer one.
        s4 t = cg_is_accumulator(a) ? newest_accumulator_entry(cg) : -1;
        if (t < 0)
            t = get_wt_fp86_oprnd(cg, a);
        if (t != fp_top1(cg))
            rm_exchange_fregs(cg, t, fp_top1(cg));
        t = fp_top1(cg);
        s4 e = query_fp_dest_oprnd(cg, d);
        if (e >= 0 && e != t) {
            gen_move_fr_fr_p(cg, e, t, 0);
            _assoc_fp_oprnd(cg, d, e, 0, 0);
        } else {
            gen_move_local_freg_p(cg, (s4)d->value, t, d->type == 'D', 0);
            _drop_overlapping_local_copies(cg, d);
        }
        return 0;
    }
    if (move_takes_next_operation(cg, d, a))
        return 0;
    s4 t = get_top_fp86_oprnd(cg, a, &popped, slot);
    if (!popped && d->kind == OPND_ARG) {
        // The source keeps its entry: the operand-stack value is a copy.
        t = copy_own_entry_to_top(cg);
        popped = 1;
    }
    reg_operand last = *d;
    int rounded = 0, folded = 0;
    if (popped && t == fp_top1(cg) && d->kind == OPND_LOCAL && constant_operand(a) && cg->cur_bb > 0
        && cg->fp_prescaled == 0)
        folded = fold_constant_run(cg, a, &last, &t, &rounded);
    _assoc_fp86_oprnd(cg, &last, t, popped, rounded, 0);
    return folded;
}

// d = (float or double) a for an int a: the int is written to the
// destination's own frame word (about to be overwritten by the result) and
// loaded from there with FILD.
int gen_I2F(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    const reg_operand* d = &o->x[0];
    const reg_operand* a = &o->r[2];
    u1 k = (u1)d->kind;
    // A destination with no frame word of its own goes through the frame's
    // x87 spill area.  The accumulator is one: its operand names operand-stack
    // slot 0, which may hold a live value or lie below esp (a push there was
    // never popped, and esp drifted by a word).
    bool spill = k != RK_LOCAL && (k != RK_STACK || cg_is_accumulator(d));
    s4 spill_at = spill ? get_offset_of_fpspillarea_in_frame_w_check(cg, 4) : 0;
    s4 spill_disp = spill_at - cg->mci->sp_offset;
    if (op_is_imm(a)) {
        if (k == RK_LOCAL)
            gen_move_local_immediate(cg, (s4)d->value, (s4)a->value);
        else if (spill)
            gen_move_mm_i4(cg, GR_ESP, 0, 0, spill_disp, (s4)a->value, SIZE_DWORD, FRAME_STORE_ATTR);
        else
            gen_move_stack_ival(cg, d->aux, (s4)a->value);
    } else {
        int r = gi_read(cg, a, slot, RM_ALL_INT, 0);
        if (k == RK_LOCAL)
            gen_move_local_ireg(cg, (s4)d->value, r, 0, 0);
        else if (spill)
            gen_move_mm_gr(cg, GR_ESP, 0, 0, spill_disp, gid(r), SIZE_DWORD, FRAME_STORE_ATTR);
        else
            gen_move_stack_ireg(cg, d->aux, r);
        gi_done(cg, const_cast<reg_operand*>(a), r);
    }
    if (spill)
        cg_form(cg, "fild_spill");
    // Making room on the x87 stack may spill an entry to its operand-stack
    // slot below esp: the word's displacement is taken after that.
    s4 t = _alloc_fp_reg(cg, RM_ALL_FP, 0);
    s4 disp = spill ? spill_at - cg->mci->sp_offset : home_disp(cg, d);
    u4 lo = 0, hi = 0;
    // A local destination must become the new top entry's cache: stored
    // into its frame slot or moved below the top, the scaled value would be
    // read unscaled.
    s4 by = next_scales_top(cg, d, &lo, &hi);
    if (by != 0 && k == RK_LOCAL && !fp_local_cached_on_top(cg, const_cast<reg_operand*>(d)))
        by = 0;
    if (by != 0) {
        // The next quadruple's product or quotient scales this factor: the
        // scale (or the scaled constant factor) times the int, in one
        // exact fimul (an int has at most 31 significant bits).
        if (by == FP_PRESCALED_CONST)
            gen_fp_load_scaled_double(cg, lo, hi);
        else
            gen_fp_load_scale(cg, 0);
        gen_op_fri_mm(cg, FOP_MUL, GR_ESP, disp);
        cg_form(cg, "fp_scale_fild");
        cg->fp_prescaled = cg->cur_quad + 2;
        cg->fp_prescaled_by = by;
    } else {
        gen_move_fri_mm(cg, GR_ESP, 0, 0, disp, SIZE_DWORD, FRAME_LOAD_ATTR);
    }
    // FILD is exact; an int with more than 24 significant bits must become
    // the float Java rounds it to before anything computes with it.
    int rounded = 0;
    if ((u1)d->type == RT_FLOAT) {
        spilloutin_fr_op_w_check(cg, t, d);
        rounded = 1;
    }
    _assoc_fp86_oprnd(cg, const_cast<reg_operand*>(d), t, 1, rounded, 0);
    if (by != 0 && query_fp_oprnd(cg, d) != fp_top1(cg))
        cg_internal_error("gen_I2F: the scaled value left the x87 top");
    return 0;
}
