// Editing of the block graph and of single instructions for the passes that
// delete branches, blocks and instructions: losing an edge (and with it,
// when no edge is left, the block and everything only it reached), removing
// an unreachable block from the exit block's predecessors, the exception
// tables and the loop records, clearing the rare-path mark, and turning
// bytecode-level loads and increments into no-operations.
//
// Predecessor counts count edges, as the front end made them (a switch's
// two cases into one block are two).  A block left without edges is marked
// removed before it gives up its own, and an edge into a removed block
// counts for nothing, so self-edges and edges within a dead region are
// harmless; the removed blocks wait on a work list, not on the stack.  A
// dead cycle keeps its own edges: when a block of a loop loses an edge and
// lives, a walk from the method's entries removes what none of them reaches.
//
// The exception tables edited are the compile's own block-level table and
// catch-frame directory; the VM's method block (its exception table and its
// entry count) is never written, so a removed handler changes nothing the
// interpreter or a later compile of the method sees.
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "frontend/qgen.h"
#include "dataflow/df_operand.h"
#include "frontend/catch.h"
#include "frontend/frontend.h"

namespace {

bool removed(const bbattr* b) { return (b->flags & BB_DEAD) != 0; }

loop_table_record* loop_of(method_compile_context* m, const bbattr* b)
{
    if (!(b->flags & BB_LOOP_MEMBER) || b->loop_index < 0 || static_cast<u4>(b->loop_index) >= m->loop_count)
        return nullptr;
    return mcc_loop(m, static_cast<u4>(b->loop_index));
}

// Drops every occurrence of value from a list of count entries (later
// entries move down); the new count.
u4 drop_entry(u4* list, u4 count, u4 value)
{
    u4 w = 0;
    for (u4 r = 0; r < count; r++)
        if (list[r] != value)
            list[w++] = list[r];
    return w;
}

} // namespace

// Removes the handler block from the compile's exception tables: its
// block-0 successor entry, every block-level entry and catch-directory slot
// whose handler it is, and the handler records naming such an entry; the
// try-region index of every block above a removed entry moves down with it.
void remove_catch_handler(method_compile_context* m, u4 block)
{
    bbattr* entry = m->bb_table[0];
    u4 handlers = df_exception_entries(m);
    u4 kept = 1;
    for (u4 k = 1; k < entry->succ_count; k++)
        if (!(entry->succ[k] == block && k <= handlers))
            entry->succ[kept++] = entry->succ[k];
    if (entry->succ_count > 0)
        entry->succ_count = kept;
    auto* table = static_cast<bb_exception_entry*>(m->exc_bb_table);
    auto* dir = static_cast<catch_directory_slot*>(m->catch_frame_table);
    if (table == nullptr)
        return;
    void* directory = table[0].directory;
    for (u4 pos = 0; pos < m->exc_count;) {
        if (table[pos].handler_bb != block) {
            pos++;
            continue;
        }
        for (u4 j = pos; j + 1 < m->exc_count; j++) {
            table[j] = table[j + 1];
            if (dir != nullptr)
                dir[j] = dir[j + 1];
        }
        m->exc_count--;
        // Handler records name entries by position.
        for (u4 j = 0; dir != nullptr && j < m->exc_count; j++) {
            s4 w = 0;
            for (s4 r = 0; r < dir[j].count; r++) {
                catch_handler_record rec = dir[j].records[r];
                if (rec.handler == pos)
                    continue;
                if (rec.handler > pos)
                    rec.handler--;
                dir[j].records[w++] = rec;
            }
            if (dir[j].count > 0)
                dir[j].count = w;
        }
        for (u4 i = 0; i < m->bb_count; i++)
            if (m->bb_table[i]->try_region > static_cast<s4>(pos))
                m->bb_table[i]->try_region--;
    }
    if (m->exc_count > 0)
        table[0].directory = directory;
}

namespace {

// Moves a loop bound over removed blocks of the same loop.
void move_bound(method_compile_context* m, loopattribute* body, u4 block, s4 loop_index)
{
    auto walk = [&](u4 from, s4 step) -> u4 {
        for (s4 i = static_cast<s4>(from) + step; i > 0 && static_cast<u4>(i) + 1 < m->bb_count; i += step) {
            const bbattr* b = m->bb_table[i];
            if (!(b->flags & BB_LOOP_MEMBER) || b->loop_index != loop_index)
                return from;
            if (!removed(b))
                return static_cast<u4>(i);
        }
        return from;
    };
    if (body->last_id == block)
        body->last_id = walk(block, -1);
    if (body->first_id == block)
        body->first_id = walk(block, 1);
}

void leave_loop(method_compile_context* m, bbattr* b)
{
    loop_table_record* loop = loop_of(m, b);
    if (loop == nullptr || loop->body == nullptr)
        return;
    loopattribute* body = loop->body;
    move_bound(m, body, b->id, b->loop_index);
    u4 w = 0;
    for (u4 k = 0; k < body->block_count; k++)
        if (body->blocks[k] != b)
            body->blocks[w++] = body->blocks[k];
    body->block_count = w;
}

} // namespace

u4 df_exception_entries(const method_compile_context* m)
{
    if (m->exc_bb_table != nullptr)
        return m->exc_count;
    return m->mb != nullptr && m->mb->exception_table != nullptr ? m->mb->exception_table_length : 0;
}

namespace {

// One edit of the block graph: the blocks it removed whose out-edges are
// still to be given up, and whether a block of a loop lost an edge and
// lived, so that a cycle nothing enters any more may be left.
//
// A removed block is marked first and gives up its edges afterwards, so an
// edge into a removed block (its own self-edge, an edge back into a dead
// loop) costs nothing, and every edge is given up exactly once: a switch's
// several edges into one block count one predecessor each, as the front end
// counted them.  The list replaces recursion, so a long chain of dead blocks
// needs no stack.
struct graph_edit {
    u4* pending;            // removed blocks, out-edges not yet given up
    u4** pending_succ;      // their successor lists (the block's count is cleared)
    u4* pending_count;
    u4 count;
    bool loop_block_lived;  // a loop block lost an edge and kept others
};

void begin_edit(graph_edit* e)
{
    memset(e, 0, sizeof *e);
}

// Marks the block removed (loops, handlers, quadruple count) and queues its
// out-edges.
void doom(method_compile_context* m, graph_edit* e, u4 block)
{
    bbattr* b = m->bb_table[block];
    if (removed(b))
        return;
    if (e->pending == nullptr) {
        u4 n = m->bb_count;
        e->pending = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
        e->pending_succ = static_cast<u4**>(jit_wmem_alloc(m->pool1, n * sizeof(u4*)));
        e->pending_count = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    }
    e->pending[e->count] = block;
    e->pending_succ[e->count] = b->succ;
    e->pending_count[e->count] = b->succ_count;
    e->count++;
    remove_unreachable_bb(m, block);
}

// The exit block lists its predecessors; a removed block leaves the list.
void leave_exit_list(method_compile_context* m, u4 block)
{
    bbattr* exit = m->bb_table[m->bb_count - 1];
    exit->pred_count = drop_entry(exit->succ, exit->pred_count, block);
}

// Gives up one edge pred -> block.
void give_up_edge(method_compile_context* m, graph_edit* e, u4 pred, u4 block)
{
    if (block == 0 || block >= m->bb_count)
        return;
    if (block == m->bb_count - 1) {
        if (removed(m->bb_table[pred]))
            leave_exit_list(m, pred);
        return;
    }
    bbattr* b = m->bb_table[block];
    if (removed(b) || b->pred_count == 0)
        return;
    b->pred_count--;
    if (b->flags & BB_LOOP_MEMBER)
        update_loops_for_lost_entry(m, pred, block);
    if (removed(b))
        return;
    if (b->pred_count == 0)
        doom(m, e, block);
    else if (b->flags & (BB_LOOP_MEMBER | BB_LOOP_INVALID))
        e->loop_block_lived = true;
}

// Blocks that no path from the method's entries reaches: block 0's entries
// (block 1, the handlers, the subroutine entries, the transfer block) and a
// transfer compile's entry block.  The exit block's list names predecessors
// and is not walked.
u1* reached_blocks(method_compile_context* m)
{
    u4 n = m->bb_count;
    auto* seen = static_cast<u1*>(jit_wmem_alloc(m->pool1, n));
    auto* stack = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    memset(seen, 0, n);
    u4 top = 0;
    auto reach = [&](u4 x) {
        if (x < n - 1 && !seen[x] && !removed(m->bb_table[x])) {
            seen[x] = 1;
            stack[top++] = x;
        }
    };
    seen[0] = 1;
    stack[top++] = 0;
    if (m->state_flags & MCC_MMI2JIT)
        reach(m->frontend_words[TR_ENTRY]);
    while (top > 0) {
        const bbattr* b = m->bb_table[stack[--top]];
        for (u4 k = 0; k < b->succ_count; k++)
            reach(bb_succ_block(b->succ[k]));
    }
    return seen;
}

// Removes the blocks no entry reaches any more: a loop whose entries were
// all given up keeps its own back edges and needs this.  A loop whose header
// went is a loop no more.
void remove_unreached(method_compile_context* m, graph_edit* e)
{
    const u1* seen = reached_blocks(m);
    for (u4 i = 1; i + 1 < m->bb_count; i++)
        if (!seen[i])
            doom(m, e, i);
    for (u4 r = 0; r < m->loop_count; r++) {
        loop_table_record* loop = mcc_loop(m, r);
        if (loop == nullptr || loop->body == nullptr || (loop->flags & LOOP_INVALID))
            continue;
        bool header_gone = loop->body->entry_id < m->bb_count && removed(m->bb_table[loop->body->entry_id]);
        for (s4 k = 0; loop->levels != nullptr && k < loop->depth && !header_gone; k++) {
            const loopattribute* level = loop->levels[k];
            header_gone = level != nullptr && level->entry_id < m->bb_count
                          && removed(m->bb_table[level->entry_id]);
        }
        if (header_gone)
            invalidate_a_loop(loop);
    }
}

// Gives up the out-edges of every removed block, those its removal removes
// in turn, and then what a loop left behind.
void finish_edit(method_compile_context* m, graph_edit* e)
{
    for (;;) {
        while (e->count > 0) {
            e->count--;
            u4 block = e->pending[e->count];
            const u4* succ = e->pending_succ[e->count];
            u4 n = e->pending_count[e->count];
            for (u4 k = 0; k < n; k++)
                give_up_edge(m, e, block, succ[k]);
        }
        if (!e->loop_block_lived)
            return;
        e->loop_block_lived = false;
        remove_unreached(m, e);
    }
}

} // namespace

void DecrementBackward(method_compile_context* m, u4 pred, u4 block)
{
    if (block >= m->bb_count)
        return;
    graph_edit e;
    begin_edit(&e);
    if (block == m->bb_count - 1) {
        // pred no longer returns or throws.
        bbattr* exit = m->bb_table[block];
        for (u4 k = 0; k < exit->pred_count; k++)
            if (exit->succ[k] == pred) {
                exit->succ[k] = exit->succ[--exit->pred_count];
                break;
            }
        return;
    }
    give_up_edge(m, &e, pred, block);
    finish_edit(m, &e);
}

void DecrementAllForward(method_compile_context* m, u4 block)
{
    bbattr* b = m->bb_table[block];
    graph_edit e;
    begin_edit(&e);
    // The block is on its way out: its edges to itself count for nothing.
    for (u4 k = 0; k < b->succ_count; k++) {
        u4 s = b->succ[k];
        if (s == m->bb_count - 1)
            leave_exit_list(m, block);
        else if (s != block)
            give_up_edge(m, &e, block, s);
    }
    finish_edit(m, &e);
}

void remove_unreachable_bb(method_compile_context* m, u4 block)
{
    bbattr* b = m->bb_table[block];
    if (removed(b))
        return;
    m->total_quad_count -= b->quad_count;
    if (b->flags & BB_HANDLER)
        remove_catch_handler(m, block);
    if (b->flags & (BB_LOOP_MEMBER | BB_LOOP_INVALID))
        leave_loop(m, b);
    b->pred_count = 0;
    b->succ_count = 0;
    b->quad_count = 0;
    b->flags |= BB_DEAD;
}

void update_loops_for_lost_entry(method_compile_context* m, u4 pred, u4 block)
{
    bbattr* b = m->bb_table[block];
    loop_table_record* loop = loop_of(m, b);
    if (loop == nullptr || loop->body == nullptr || (loop->flags & LOOP_INVALID))
        return;
    loopattribute* body = loop->body;
    if (body->entry_id != block)
        return;
    auto inside = [&](u4 x) { return x >= body->first_id && x <= body->last_id; };
    // Forget the lost edge, then count what enters from outside and what
    // comes back from inside.
    loop_link** link = body->pre_entry != nullptr ? &body->pre_entry : &body->entering;
    bool was_outside = !inside(pred);
    for (loop_link** l = link; *l != nullptr; l = &(*l)->next)
        if ((*l)->value == pred) {
            *l = (*l)->next;
            break;
        }
    u4 outside_left = 0;
    for (loop_link* l = *link; l != nullptr; l = l->next)
        if (!inside(l->value))
            outside_left++;
    u4 back_left = 0;
    for (u4 k = 0; k < body->block_count; k++) {
        bbattr* member = body->blocks[k];
        if (removed(member))
            continue;
        for (u4 s = 0; s < member->succ_count; s++)
            if (member->succ[s] == block && member->id != pred)
                back_left++;
    }
    // Nothing enters the loop any more (its blocks go once the edit sees
    // that no entry reaches them: a transfer compile may enter the body
    // elsewhere), or no back edge is left.  Either way the nest is a loop
    // no more and is kept only as a collapsed region, which every pass
    // treats as straight-line code.
    if ((was_outside && outside_left == 0 && b->pred_count <= back_left) || (!was_outside && back_left == 0))
        invalidate_a_loop(loop);
}

void ClearRarePath(method_compile_context* m, u4 block)
{
    if (block >= m->bb_count)
        return;
    bbattr* b = m->bb_table[block];
    if (!(b->flags2 & BB2_RARE))
        return;
    b->flags2 &= ~BB2_RARE;
    if (block == m->bb_count - 1)
        return;
    for (u4 k = 0; k < b->succ_count; k++)
        ClearRarePath(m, b->succ[k]);
}

namespace {

void make_bytecode_nop(method_compile_context* m, u4 block, u4 index)
{
    if (block >= m->bb_count || index >= m->bb_table[block]->quad_count)
        return;
    quad_make_nop(m->bb_table[block]->catbl[index], false);
}

} // namespace

void Delete_Load(method_compile_context* m, u4 block, u4 index, int make_nop)
{
    if (make_nop)
        make_bytecode_nop(m, block, index);
}

void Delete_IINC(method_compile_context* m, u4 block, u4 index, int make_nop)
{
    if (make_nop)
        make_bytecode_nop(m, block, index);
}
