// Regenerating loop versions as blocks and replacing the loop in the method.
//
// Requires the loop's versions to be scheduled (lopt_schedule.cpp) and the
// versioning tests to be collected (lopt_vtest.cpp).  Produces new blocks
// with their quadruples, successors and loop records, and turns the old
// loop's blocks into deleted blocks that renumbering (lopt_bbrenum.cpp)
// drops.  Invalidates the DFS list and the block numbering.
#include <string.h>

#include "driver/driver.h"
#include "frontend/bb.h"
#include "driver/vmlink.h"
#include "frontend/qgen.h"
#include "frontend/quad.h"
#include "loop/loop.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_version.h"

int patch_bb_jump_targets(bbattr* b, method_compile_context* m)
{
    (void)m;
    if (b->quad_count == 0 || b->succ_count == 0)
        return 1;
    quadruple* q = b->catbl[b->quad_count - 1];
    switch (q->opcode) {
    case OPC_GOTO:
        q->target = b->succ[0];
        break;
    case OPC_IFZ: case OPC_IFCMP: case OPC_IFNULL: case OPC_IFACMP: case OPC_JSR: case OPC_FCMP_BRANCH:
    case OPC_DCMP_BRANCH: case OPC_LCMP_BRANCH: case OPC_METHODBLOCKCHECK: case OPC_MTADDRESSCHECK:
        if (b->succ_count > 1)
            q->target = b->succ[1];
        break;
    case OPC_CHA_GUARD:
        // The guard's kind says on which side the slow path lies: kind 1
        // branches to the second successor, kind 2 to the first.
        if ((q->subcode & QS_KIND_MASK) == 1 && b->succ_count > 1)
            q->target = b->succ[1];
        else if ((q->subcode & QS_KIND_MASK) == 2)
            q->target = b->succ[0];
        break;
    default:
        break;
    }
    return 1;
}

namespace {

bool dead(const bbattr* b) { return (b->flags & BB_DEAD) != 0; }

bool is_old_exit(const loopattribute* body, u4 block)
{
    for (s4 k = 0; k < body->exit_count; k++)
        if (body->exits[k] == block)
            return true;
    return false;
}

} // namespace

int switch_to_new_loop(loop_table_record* old, loop_link** entry_preds, bbattr* first_new,
                       method_compile_context* m)
{
    loopattribute* body = old->body;
    for (u4 k = 0; k < body->block_count; k++) {
        bbattr* b = body->blocks[k];
        if (!dead(b)) {
            b->flags |= BB_DEAD;
            m->total_quad_count -= b->quad_count;
        }
    }
    u4 header = body->entry_id;
    bbattr* old_header = m->bb_table[header];
    for (u4 i = 0; i < m->bb_count; i++) {
        bbattr* b = m->bb_table[i];
        if (b == nullptr || dead(b) || b == first_new)
            continue;
        bool moved = false;
        for (u4 k = 0; k < b->succ_count; k++)
            if (b->succ[k] == header) {
                b->succ[k] = first_new->id;
                old_header->pred_count--;
                first_new->pred_count++;
                moved = true;
            }
        if (!moved)
            continue;
        if (i != 0 && !patch_bb_jump_targets(b, m))
            return 0;
        auto* l = static_cast<loop_link*>(jit_wmem_alloc(m->pool1, sizeof(loop_link)));
        if (l == nullptr)
            return 0;
        l->value = b->id;
        l->next = nullptr;
        loop_link** tail = entry_preds;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = l;
    }
    // The terminal block lists the blocks that jump to it; the old loop's
    // exits are gone.
    bbattr* terminal = m->bb_table[m->bb_count - 1];
    u4 kept = 0;
    for (u4 k = 0; k < terminal->pred_count; k++)
        if (!is_old_exit(body, terminal->succ[k]))
            terminal->succ[kept++] = terminal->succ[k];
    terminal->pred_count = kept;
    return 1;
}

// ---- one block per PDG node, one quadruple per scheduled DAG node ---------------------

namespace {

bool skipped_node(const dag_node* n) { return n->opcode == DAGOP_SEFF || n->opcode == DAGOP_MERGE; }

// Quadruples the conditional-move and x87-compare lowering treats like a
// call of its own (the block and its loop record are marked for them).
bool marks_block(const quadruple* q)
{
    if (q->opcode == OPC_DOP1 && (q->op == 31 || q->op == 32))
        return true;
    if (!orva_processor_cmov_support)
        return false;
    switch (q->opcode) {
    case OPC_FCMP: case OPC_DOP1: case OPC_DCMP: case OPC_FCMP_BRANCH: case OPC_DCMP_BRANCH:
        return true;
    default:
        return false;
    }
}

} // namespace

int generate_dunit_from_dag_arg(quad_operand* op, dag_arg* a, quadruple* q)
{
    *op = a->operand;
    u1 kind = a->operand.kind & QK_KIND_MASK;
    if (kind == QK_CONSTANT || kind == QK_CONST_PTR) {
        q->value = a->extra;
        q->flags_a |= QA_CONSTANT;
    }
    return 1;
}

int generate_cattr_from_dag_node(quadruple* q, dag_node* n, method_compile_context* m)
{
    // The node keeps the quadruple it was made from: its saved words (pc,
    // flags, field and method references, targets) come back unchanged and
    // only the opcode, the operator and the operands are rewritten.
    const quadruple* origin = n->origin;
    if (origin != nullptr)
        *q = *origin;
    else
        memset(q, 0, sizeof *q);
    q->opcode = n->opcode;
    q->op = n->subopcode;
    if (n->result != nullptr)
        generate_dunit_from_dag_arg(&q->result, n->result, q);
    bool list = n->arg_count >= 3 || (origin != nullptr && (origin->opcount & QC_SRC_MASK) == QC_SRC_LIST);
    u2 sources;
    if (list) {
        quad_operand_list_entry* old = origin != nullptr && (origin->opcount & QC_SRC_MASK) == QC_SRC_LIST
                                           ? quad_list_head(origin)
                                           : nullptr;
        quad_operand_list_entry* head = nullptr;
        quad_operand_list_entry** tail = &head;
        for (u4 k = 0; k < n->arg_count; k++) {
            auto* e = static_cast<quad_operand_list_entry*>(jit_wmem_alloc(m->pool1, sizeof(quad_operand_list_entry)));
            if (e == nullptr)
                return 0;
            memset(e, 0, sizeof *e);
            if (old != nullptr) {
                *e = *old;      // keeps a fixed assignment in `extra`
                old = old->next;
            }
            e->kind = static_cast<u2>((e->kind & QL_FIXED) | n->args[k].operand.kind);
            e->number = n->args[k].operand.number;
            e->next = nullptr;
            u1 kind = n->args[k].operand.kind & QK_KIND_MASK;
            if (kind == QK_CONSTANT || kind == QK_CONST_PTR) {
                q->value = n->args[k].extra;
                q->flags_a |= QA_CONSTANT;
            }
            *tail = e;
            tail = &e->next;
        }
        quad_set_list_head(q, head);
        sources = QC_SRC_LIST;
    } else {
        sources = static_cast<u2>(n->arg_count);
        if (n->arg_count >= 1)
            generate_dunit_from_dag_arg(&q->src1, &n->args[0], q);
        if (n->arg_count >= 2)
            generate_dunit_from_dag_arg(&q->src2, &n->args[1], q);
    }
    q->opcount = static_cast<u2>((q->opcount & ~QC_SRC_MASK) | sources);
    return 1;
}

bbattr* generate_bbattr_from_pdg_node(pdg_node* p, method_compile_context* m)
{
    auto* b = static_cast<bbattr*>(jit_wmem_alloc(m->pool1, sizeof(bbattr)));
    if (b == nullptr)
        return nullptr;
    memset(b, 0, sizeof *b);
    b->try_region = p->block != nullptr ? p->block->try_region : -1;
    b->loop_index = -1;
    b->mb = p->block != nullptr ? p->block->mb : m->mb;
    b->word_104 = p->block_attr;
    if (p->flags & PDGN_BRANCH_SENSE)
        b->flags |= BB_DFS_RULE;
    if (p->flags & PDGN_B2_80)
        b->flags2 |= 0x80;
    if (p->flags & PDGN_B2_100)
        b->flags2 |= 0x100;
    if (p->flags & PDGN_B2_200)
        b->flags2 |= 0x200;
    if (p->flags & PDGN_RARE)
        b->flags2 |= 0x40;
    if (p->flags & PDGN_B2_4)
        b->flags2 |= 0x4;
    return b;
}

int generate_code_into_bbattr(bbattr* b, pdg_node* p, bbattr** block_map, version_info* v,
                              method_compile_context* m)
{
    (void)block_map;
    (void)v;
    u4 count = 0;
    for (pdg_statement* s = p->statements; s != nullptr; s = s->next)
        for (u4 i = 0; i < s->count; i++)
            count += skipped_node(s->nodes[i]) ? 0 : 1;
    u4 slots = count > 0 ? count : 1;
    b->catbl = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (slots + 1) * sizeof(quadruple*)));
    if (b->catbl == nullptr)
        return 0;
    for (u4 k = 0; k < slots; k++) {
        b->catbl[k] = static_cast<quadruple*>(jit_wmem_alloc(m->pool1, sizeof(quadruple)));
        if (b->catbl[k] == nullptr)
            return 0;
        memset(b->catbl[k], 0, sizeof(quadruple));
    }
    b->quad_count = slots;
    m->total_quad_count += slots;
    if (count == 0) {
        b->catbl[0]->opcode = OPC_OTHER;
        b->catbl[0]->subcode = OTHER_NOP_DELETED;
        return 1;
    }
    u4 k = 0;
    for (pdg_statement* s = p->statements; s != nullptr; s = s->next)
        for (u4 i = 0; i < s->count; i++) {
            dag_node* n = s->nodes[i];
            if (skipped_node(n))
                continue;
            quadruple* q = b->catbl[k++];
            if (!generate_cattr_from_dag_node(q, n, m))
                return 0;
            if (marks_block(q))
                b->flags |= BB_HOLDS_CALL_KIND;
        }
    return 1;
}
