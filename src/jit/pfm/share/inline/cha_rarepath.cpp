// Rare-path propagation: the last quadruple pass.  Marks as rare (second
// flag word 0x40) every block that only the fall-back paths of the
// class-hierarchy guards reach, so that the block layout puts those blocks
// behind the hot code (the DFS reordering before code generation, gated by
// MCC_RARE_PATH_ORDER, which this pass raises) and the register manager
// drops dead values when it joins them.
//
// Requires successor lists, predecessor counts and the guards' operand forms
// to be consistent; rewrites only the rare bit (and clears the unreachable
// bit of every block it reaches).
//
// Sketch: every block but the entry blocks becomes rare; a depth-first
// search from each entry block clears the bit of every block it reaches,
// following only the fast edge of a guard, never leaving a block that is
// still rare (an entry block that was rare before), never going from a block
// reached from a handler into one that is not, and never taking the
// fall-back edges that the expander marked on guard blocks.
#include <string.h>

#include "dataflow/dataflow.h"
#include "frontend/frontend.h"
#include "frontend/quad.h"
#include "base/base.h"
#include "inline/inline.h"
#include "dataflow/loop_records.h"

namespace {

// One frame of the explicit search stack.
struct rare_frame {
    u4 block;
    s4 next;        // the successor index to hand out next (counts down)
    u4 phase;       // 0: the first visit of a loop block passes over loop exits; 1: all
};

bool in_loop(const bbattr* b) { return (b->flags & BB_KIND_MASK) == BB_KIND_LOOP; }

bool visited(const u8* bits, u4 b) { return (bits[b >> 6] >> (b & 63)) & 1; }
void visit(u8* bits, u4 b) { bits[b >> 6] |= u8{1} << (b & 63); }

// Whether the search may take edge s of block b.
bool edge_followed(const method_compile_context* m, const bbattr* b, u4 s)
{
    if (b->flags2 & BB2_RARE)
        return false;
    u4 to = bb_succ_block(b->succ[s]);
    if (to >= m->bb_count)
        return false;
    if ((b->flags & BB_FROM_HANDLER) && !(m->bb_table[to]->flags & BB_FROM_HANDLER))
        return false;
    if (b->quad_count > 0) {
        const quadruple* last = b->catbl[b->quad_count - 1];
        if (last->opcode == OPC_CHA_GUARD && b->succ_count > 1 && s != cha_guard_fast_index(last))
            return false;
    }
    if ((b->flags2 & BB2_GUARD_FIRST_RARE) && s == 0)
        return false;
    if ((b->flags2 & BB2_GUARD_SECOND_RARE) && s == 1)
        return false;
    return true;
}

// The next successor of the frame's block to search, or -1.  Successors
// are handed out from the last to the first; on the first round a block
// inside a loop passes over the successors that leave its loop or lead
// straight to the exit block, which the second round hands out.
s4 next_unvisited_successor(const method_compile_context* m, rare_frame* f, const u8* bits)
{
    const bbattr* b = m->bb_table[f->block];
    u4 terminal = m->bb_count - 1;
    for (;;) {
        if (f->next < 0) {
            if (f->phase == 1 || !in_loop(b))
                return -1;
            f->phase = 1;
            f->next = static_cast<s4>(b->succ_count) - 1;
            continue;
        }
        u4 s = static_cast<u4>(f->next--);
        u4 to = bb_succ_block(b->succ[s]);
        if (to >= m->bb_count || visited(bits, to))
            continue;
        if (f->phase == 0 && in_loop(b)) {
            const bbattr* t = m->bb_table[to];
            bool leaves = to == terminal || !in_loop(t) || t->loop_index != b->loop_index;
            if (leaves)
                continue;
        }
        if (!edge_followed(m, b, s))
            continue;
        return static_cast<s4>(to);
    }
}

void search_from(method_compile_context* m, u4 entry, u8* bits, rare_frame* stack)
{
    u4 depth = 0;
    visit(bits, entry);
    stack[depth++] = {entry, static_cast<s4>(m->bb_table[entry]->succ_count) - 1, 0};
    while (depth > 0) {
        rare_frame* f = &stack[depth - 1];
        s4 to = next_unvisited_successor(m, f, bits);
        if (to < 0) {
            depth--;
            continue;
        }
        bbattr* t = m->bb_table[to];
        visit(bits, static_cast<u4>(to));
        t->flags2 &= ~BB2_RARE;
        t->flags &= ~BB_DEAD;
        // The exit block lists the blocks that reach it: nothing to follow.
        s4 count = static_cast<u4>(to) + 1 == m->bb_count ? 0 : static_cast<s4>(t->succ_count);
        stack[depth++] = {static_cast<u4>(to), count - 1, 0};
    }
}

} // namespace

u4 cha_guard_fast_index(const quadruple* guard) { return (guard->op & 0xF) == CHA_FORM_FAST_SECOND ? 1 : 0; }

int propagate_non_rare_path_with_dfs_search(method_compile_context* m)
{
    if ((compile_option3_flag & OPT3_NCHAOPT) || (compile_option2_flag & OPT2_NSEPARATE_RARE_PATH))
        return 0;
    u4 n = m->bb_count;
    if (n < 2 || m->bb_table[0]->succ_count == 0)
        return 0;
    work_pool* pool = jit_wmem_init(0);
    if (pool == nullptr)
        return 1;
    const bbattr* root = m->bb_table[0];
    u4 entries = root->succ_count;
    auto* was_rare = static_cast<u1*>(jit_wmem_alloc(pool, entries));
    auto* bits = static_cast<u8*>(jit_wmem_alloc(pool, ((n + 63) / 64) * sizeof(u8)));
    // Every block is pushed at most once.
    auto* stack = static_cast<rare_frame*>(jit_wmem_alloc(pool, n * sizeof(rare_frame)));
    memset(bits, 0, ((n + 63) / 64) * sizeof(u8));

    for (u4 k = 0; k < entries; k++)
        was_rare[k] = (m->bb_table[bb_succ_block(root->succ[k])]->flags2 & BB2_RARE) != 0;
    u4 before = 0;
    for (u4 b = 1; b + 1 < n; b++) {
        before += (m->bb_table[b]->flags2 & BB2_RARE) != 0;
        m->bb_table[b]->flags2 |= BB2_RARE;
    }
    for (u4 k = 0; k < entries; k++) {
        bbattr* e = m->bb_table[bb_succ_block(root->succ[k])];
        e->flags2 = was_rare[k] ? e->flags2 | BB2_RARE : e->flags2 & ~BB2_RARE;
    }
    for (u4 k = 0; k < entries; k++) {
        u4 e = bb_succ_block(root->succ[k]);
        if (e > 0 && e + 1 < n && !visited(bits, e))
            search_from(m, e, bits, stack);
    }

    u4 rare = 0;
    for (u4 b = 1; b + 1 < n; b++)
        rare += (m->bb_table[b]->flags2 & BB2_RARE) && !(m->bb_table[b]->flags & BB_DEAD);
    m->state_flags |= MCC_RARE_PATH_ORDER;
    if (rare != 0)
        jit_hist_printf("Rare paths %u blocks (%u before) in [%s][%s] %s\n", rare, before, m->mb->clazz->name,
                        m->mb->name, m->mb->signature);
    jit_wmem_free(pool);
    return 0;
}
