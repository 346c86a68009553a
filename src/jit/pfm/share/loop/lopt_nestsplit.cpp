// Splitting imperfect nests, a step of generate_precise_linfo (lopt_linfo.cpp):
// a nest whose outer levels hold more than a controller run in front of the
// next level (and that the conditions of nest_stops_at do not keep whole)
// has its outer levels cut off into a collapsed region of their own, the
// enclosing record of the nest that remains, so that the inner levels are
// reshaped and optimized as a nest of their own.
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "loop/loop.h"
#include "loop/lopt_linfo.h"

namespace {

// Level a holds a load or store of a local that an increment of the same
// level counts.  The loop stage runs on the front-end form, where a local
// access names its local in `op` and the operand descriptors are not filled
// yet (fault mended: the test compared the result descriptors, whose numbers
// the front end leaves as the work pool had them, so whether a nest was split
// depended on what earlier compilations left in that memory: a different
// inlining elsewhere turned an imperfect nest around an inlined loop into a
// perfect one whose outer level the loop optimizer refuses, and the inner
// loop was no longer versioned).
bool has_counted_move(const loopattribute* a)
{
    for (u4 j = 0; j < a->block_count; j++) {
        const bbattr* b = a->blocks[j];
        for (u4 i = 0; i < b->quad_count; i++) {
            const quadruple* inc = b->catbl[i];
            if (inc->opcode != OPC_IINC)
                continue;
            for (u4 jj = 0; jj < a->block_count; jj++) {
                const bbattr* bb = a->blocks[jj];
                for (u4 ii = 0; ii < bb->quad_count; ii++) {
                    const quadruple* mv = bb->catbl[ii];
                    if ((mv->opcode == OPC_ILOAD || mv->opcode == OPC_ISTORE) && mv->op == inc->op)
                        return true;
                }
            }
        }
    }
    return false;
}

// Level L is tightly nested over level L-1: from its header a run of
// two-way blocks of the level that fall through and branch out of it (no
// guard), then one-way blocks that fall through, ending right before the
// lowest block of level L-1.
bool tightly_nested(method_compile_context* m, loop_table_record* rec, s4 L)
{
    loopattribute* a = rec->levels[L];
    u4 c = a->entry_id;
    for (; c <= a->last_id; c++) {
        const bbattr* b = m->bb_table[c];
        const quadruple* q = last_quad(b);
        if (b->succ_count != 2 || !own_block(rec, b, L) || b->succ[0] != c + 1 || in_level_id(m, rec, b->succ[1], L)
            || (q != nullptr && q->opcode == OPC_CHA_GUARD))
            break;
    }
    for (; c <= a->last_id; c++) {
        const bbattr* b = m->bb_table[c];
        if (b->succ_count != 1 || !own_block(rec, b, L) || b->succ[0] != c + 1)
            break;
    }
    return c > a->entry_id && c == rec->levels[L - 1]->first_id;
}

// The walk inwards over a nest's levels stops at level L (L and the levels
// inside it stay one nest).
bool nest_stops_at(method_compile_context* m, loop_table_record* rec, s4 L)
{
    loopattribute* a = rec->levels[L];
    loopattribute* in = rec->levels[L - 1];
    if (tightly_nested(m, rec, L))
        return true;
    const bbattr* lo = m->bb_table[a->first_id];
    if (lo->succ_count == 1) {
        u4 s = lo->succ[0];
        if (s >= m->bb_count || !in_level(rec, m->bb_table[s], rec->depth - 1)
            || m->bb_table[s]->loop_depth != lo->loop_depth)
            return true;
    }
    if (a->first_id == in->first_id)
        return true;
    const bbattr* hi = m->bb_table[a->last_id];
    bool back = false;
    for (u4 s = 0; s < hi->succ_count; s++)
        back |= hi->succ[s] == a->entry_id;
    if (!back)
        return true;
    return lo->loop_depth != 0 && !has_counted_move(in) && !(rec->flags & LOOP_RARE_PATH);
}

} // namespace

// Cuts the levels above the first level where the walk stops off into a
// new collapsed region that encloses the rest of the nest.
void split_imperfect_nest(method_compile_context* m, loop_table_record* rec)
{
    if (rec->depth < 2 || rec->levels == nullptr || (rec->flags & LOOP_INVALID)
        || (rec->flags & SPLIT_TEST_MASK) == LOOP_HAS_MARKED)
        return;
    s4 L = rec->depth - 1;
    while (L > 0 && !nest_stops_at(m, rec, L))
        L--;
    if (L == rec->depth - 1 || m->loop_count >= mcc_loop_capacity(m))
        return;
    cut_nest_levels(m, rec, L);
}


// Cuts the levels above L off into a new collapsed region in the loop
// table's next slot, which the caller has made room for: the region holds
// the old outermost level and encloses the nest, which keeps levels 0 to L.
void cut_nest_levels(method_compile_context* m, loop_table_record* rec, s4 L)
{
    s4 depth = rec->depth;
    loopattribute* old_main = rec->body;
    loopattribute* new_main = rec->levels[L];
    // The exits of both tables, while the blocks still name their levels.
    auto collect_exits = [&](loopattribute* a, s4 k, s4* count) -> u4* {
        *count = level_exit_count(m, rec, k);
        if (*count == 0)
            return nullptr;
        auto* exits = static_cast<u4*>(jit_wmem_alloc(m->pool1, static_cast<u4>(*count) * sizeof(u4)));
        s4 n = 0;
        for (u4 j = 0; j < a->block_count; j++)
            for (u4 s = 0; s < a->blocks[j]->succ_count; s++)
                if (!in_level_id(m, rec, a->blocks[j]->succ[s], k))
                    exits[n++] = a->blocks[j]->id;
        return exits;
    };
    s4 outer_exit_count = 0, inner_exit_count = 0;
    u4* outer_exits = collect_exits(old_main, depth - 1, &outer_exit_count);
    u4* inner_exits = collect_exits(new_main, L, &inner_exit_count);
    auto* region = mcc_loop(m, m->loop_count);
    region->id = m->loop_count;
    region->flags = LOOP_FRESH | LOOP_INVALID;
    region->depth = 1;
    region->body = old_main;
    region->levels = nullptr;
    region->enclosing = rec->enclosing;
    rec->enclosing = region;
    m->loop_count++;
    old_main->level = 0;
    old_main->exits = outer_exits;
    old_main->exit_count = static_cast<int16_t>(outer_exit_count);
    // The blocks of the cut-off levels outside level L belong to the region.
    constexpr u4 level_marks = BB_LOOP_ENTRY_MARKS | BB_LOOP_EXIT_MARKS | BB_LOOP_FIRST | BB_LOOP_LAST | BB_LOOP_MARK
                               | BB_INNERMOST_LOOP;
    for (u4 j = 0; j < old_main->block_count; j++) {
        bbattr* b = old_main->blocks[j];
        if (in_level(rec, b, L))
            continue;
        bool exiting = false;
        for (u4 s = 0; s < b->succ_count; s++)
            exiting |= !in_level_id(m, rec, b->succ[s], depth - 1);
        b->flags = (b->flags & ~level_marks) | BB_LOOP_MEMBER | BB_LOOP_INVALID | (exiting ? BB_LOOP_EXITING : 0);
        b->loop_index = static_cast<int16_t>(region->id);
        b->loop_depth = 0;
    }
    rec->depth = static_cast<int16_t>(L + 1);
    rec->body = new_main;
    new_main->exits = inner_exits;
    new_main->exit_count = static_cast<int16_t>(inner_exit_count);
    mark_nest_blocks(m, rec, new_main->blocks, new_main->block_count);
    m->bb_table[old_main->first_id]->flags |= BB_LOOP_FIRST;
    m->bb_table[old_main->entry_id]->flags |= BB_LOOP_HEAD;
    m->bb_table[old_main->last_id]->flags |= BB_LOOP_LAST;
}
