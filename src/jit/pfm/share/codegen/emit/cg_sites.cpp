// Code positions of quadruples: the sites (a call's return address, an
// instruction that raises) that the line map and the inlined-method maps
// record in the writing pass, and the inlined body a quadruple comes from.
// The emit layer records the raise positions of the memory accesses it
// writes; the generators and the method glue record their call sites.
//
// Requires: the compile context's block table and, for inlined bodies, its
// unresolved-body state bit.  Produces code-position nodes in the lists of
// the codegen context (none in the measuring pass).
#include "codegen/codegen.h"
#include "base/compile_context.h"
#include "frontend/bb.h"
#include "frontend/quad.h"

namespace {

const quadruple* quad_at(codegen_context* cg, u4 block, u4 quad)
{
    method_compile_context* m = cg->m;
    if (m == nullptr || cg->bbtable == nullptr || block >= m->bb_count)
        return nullptr;
    const bbattr* b = cg->bbtable[block];
    if (b == nullptr || quad >= b->quad_count)
        return nullptr;
    return b->catbl[quad];
}

} // namespace

cp_node* cg_note_site_of(codegen_context* cg, const quadruple* q, u1* position, cp_node** list, u1 kind)
{
    method_compile_context* m = cg->m;
    if (cg->pass != CG_PASS_WRITE || m == nullptr || m->pool1 == nullptr)     // glue: no work pool, no sites
        return nullptr;
    u4 body = q != nullptr && m != nullptr && (m->state_flags & MCC_UNRESOLVED_BODY) ? q->body : 0;
    cp_node* n = register_inlined_method_frame(cg, body, position, list);
    if (n != nullptr) {
        n->kind = kind;
        n->bci = q != nullptr ? static_cast<s4>(q->bci1) - 1 : -1;
    }
    return n;
}

cp_node* cg_note_site(codegen_context* cg, u4 block, u4 quad, u1* position, cp_node** list, u1 kind)
{
    return cg_note_site_of(cg, quad_at(cg, block, quad), position, list, kind);
}

u4 cg_inlined_body_at(codegen_context* cg, u4 block, u4 quad)
{
    method_compile_context* m = cg->m;
    if (m == nullptr || !(m->state_flags & MCC_UNRESOLVED_BODY) || cg->bbtable == nullptr || block >= m->bb_count)
        return 0;
    const bbattr* b = cg->bbtable[block];
    if (b == nullptr || quad >= b->quad_count)
        return 0;
    return b->catbl[quad]->body;
}

// An instruction that raises by faulting (a divide by a register, a memory
// access on a null base) records its position for the inlined body its
// quadruple comes from, in the exception-path list: a walk consults that
// list only for the frame an exception was raised in, and a call's return
// address in the other list may be the same code offset.
cp_node* cg_note_raise_position(codegen_context* cg)
{
    return cg_note_site(cg, (u4)cg->cur_bb, (u4)cg->cur_quad, cg->code, &cg->cp_list_aux, CP_AT_START);
}
