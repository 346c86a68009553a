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
#include "frontend/quad.h"
#include "loop/loop.h"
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
