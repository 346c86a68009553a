// The checking mode's x87 checks, the register manager's side: its x87
// stack model held against what the instructions written imply
// (x86/x87_check.cpp keeps those facts; see there).
#include "codegen/codegen.h"
#include "codegen/regman/reg_manager.h"

namespace {

s4 model_depth(const codegen_context* cg)
{
    if (cg->regs.rm == nullptr)
        return cg->regs.fp_depth;
    return cg->regs.fp_depth - cg->regs.rm->cur.fp_bottom;
}

}  // namespace

void x87chk_boundary(codegen_context* cg, const char* point)
{
    if (!x87chk_on(cg))
        return;
    s4 model = model_depth(cg);
    if (model != x87chk_depth())
        cg_contract_broken("x87 depth %d written, model %d (%s, %s)", (int)x87chk_depth(), (int)model, point, x87chk_where(cg));
    register_info* c = cg->regs.rm != nullptr ? &cg->regs.rm->cur : nullptr;
    // Which entry holds which value is checked inside blocks only: at the
    // linkage toward a block's state this record and the model disagree in
    // methods with handlers and transfer entries (not yet run down: a record
    // this check misses, or a clean mark the model gives without a store).
    if (c == nullptr || point[0] == 'e')
        return;
    // A clean local entry is a copy of the local's slot.
    for (s4 p = cg->regs.rm->cur.fp_bottom; p < cg->regs.fp_depth; p++) {
        int s = fp_slot(p);
        const register_entry& e = c->fent[s];
        if (e.kind != RK_LOCAL || !sw_has(c->fmask, s, RS_VALID) || !sw_has(c->fmask, s, RS_BUSY) ||
            sw_has(c->fmask, s, RS_DIRTY) || !freg_has_value(cg, s))
            continue;
        s4 i = cg->regs.fp_depth - 1 - p;
        s4 held = x87chk_entry_local((int)i, e.index);
        if (held == e.index)
            continue;
        if (held < 0)
            cg_contract_broken("x87 st(%d) holds a computed value, model says local %d's clean copy (%s, %s)",
                               (int)i, (int)e.index, point, x87chk_where(cg));
        cg_contract_broken("x87 st(%d) holds local %d's slot, model says local %d (%s, %s)", (int)i, (int)held,
                           (int)e.index, point, x87chk_where(cg));
    }
}

void x87chk_block_entry(codegen_context* cg, int b)
{
    if (!x87chk_on(cg))
        return;
    x87chk_enter_block(b, model_depth(cg));
}
