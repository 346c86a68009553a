// Stack-depth records: the writing pass records every change of esp as (code
// offset after the instruction, depth in words) in the list of the
// method_code_info; the stack emitters record (cg_sp_changed, gen_raw_stack.cpp)
// and the scheduler moves a record with its instruction.  The method glue packs
// the list into the stack-pointer table (glue/gen_sptable.cpp).
//
// The recording entries are weak only so that the code-generation core's
// unit tests can put recorders in their place.
#include "codegen/codegen.h"
#include "base/base.h"

#define SUBSTITUTABLE __attribute__((weak))

SUBSTITUTABLE sp_offset_info* update_sp_offset_table(codegen_context* cg, s2 sp_offset)
{
    method_code_info* mci = cg->mci;
    u4 offset = (u4)(cg->code - mci->code_start);
    u2 depth = (u2)((u2)(-sp_offset) >> 2);
    sp_offset_info* head = mci->sp_list;
    if (head != nullptr && head->offset == offset) {
        head->depth = depth;
        return head;
    }
    work_pool* pool = cg->m != nullptr ? cg->m->pool2 : nullptr;
    sp_offset_info* node =
        pool != nullptr ? static_cast<sp_offset_info*>(jit_wmem_alloc(pool, sizeof(sp_offset_info))) : nullptr;
    if (node == nullptr)
        cg_service_missing("work memory for the stack-depth records");
    node->next = head;
    node->offset = offset;
    node->depth = depth;
    mci->sp_list = node;
    return node;
}

SUBSTITUTABLE void fix_sp_table_after_cs(codegen_context* cg, sp_offset_info* node, u1* end)
{
    node->offset = (u4)(end - cg->mci->code_start);
}
