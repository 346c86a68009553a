// A call's register arguments, around the call quadruple: the first three
// integer argument words are forced into EAX, EDX, ECX (the register manager
// moves any other value out of a register before it takes it, so a value that
// sits in another argument register is never lost); everything else goes to
// its stack slot, and the argument area is reserved below the frame's entry
// offset (glue/gen_regargs.cpp holds the convention and the callee-saved
// registers).
#include "codegen/glue/generators.h"
#include "base/base.h"

namespace {

s2 body_entry_offset(codegen_context* cg)
{
    method_compile_context* m = cg->m;
    if (m->dfs_count < 2)
        return cg->mci->sp_offset;
    return (s2)m->bb_table[m->dfs_array[1]]->entry_stack_offset;
}

void adjust_esp(codegen_context* cg, s2 wanted)
{
    s2 now = cg->mci->sp_offset;
    if (now == wanted)
        return;
    s4 diff = (s4)now - (s4)wanted;
    if (diff > 0)
        gen_arithmetic_gr_i4(cg, ALU_SUB, GR_ESP | REG_NOREC, diff);
    else
        gen_arithmetic_gr_i4(cg, ALU_ADD, GR_ESP | REG_NOREC, -diff);
    cg->mci->sp_offset = wanted;
}

} // namespace

void gen_setup_parameters_optlink(codegen_context* cg, quadruple** slot)
{
    quadruple* q = *slot;
    if (cg->m->max_stack == 0 || (q->opcount & QC_SRC_MASK) == 0)
        return;
    cg_operands o;
    int n = set_operand_list(cg, slot, o.list, CG_LIST_MAX);
    // An integer-class word's register is chosen by its index among the
    // integer-class words (the operand's value), not by its place in the
    // list: a long's low word comes first in the list but is the second
    // word of the pair.
    for (int i = 0; i < n; i++) {
        reg_operand* op = &o.list[i];
        if (op->kind != OPND_ARG)
            continue;
        if (op->type == 'F' || op->type == 'D') {
            _spillout_fp_oprnd(cg, op);
            continue;
        }
        if (op->value < 3) {
            int r = _set_rd_int_oprnd(cg, op, reg_used_bit[int_regpass_reg(op->value)], 0, 0);
            _assoc_int_oprnd(cg, op, r, 0, 1);
        } else {
            _spillout_int_oprnd(cg, op, 1);
        }
    }
    // The callee's argument words lie at E + 4 (n - i) of its frame, the
    // register-borne ones included: a callee writes a cached argument local
    // back to that home word.  The area is therefore reserved for every call
    // with arguments, not only for one with words on the stack; otherwise the
    // callee's write-back lands on this frame's saved registers and locals.
    s4 words = q->count & 0xFF;   // the high byte carries an interface call's slot
    if (words != 0)
        adjust_esp(cg, (s2)(body_entry_offset(cg) - 4 * words));
}

void gen_clear_parameters_optlink(codegen_context* cg, quadruple** slot)
{
    if ((*slot)->flags_a & QA_LAST_CALL)
        adjust_esp(cg, body_entry_offset(cg));
}
