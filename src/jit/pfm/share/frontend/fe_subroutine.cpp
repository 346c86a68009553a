// The front end's subroutine structure (which subroutines return, jsrs to
// those that do not become jumps) and its reading of the prescan's root
// record; the front-end driver (driver/jit_traverse.cpp) calls both.
//
// The root call-site record is the `misinfo` embedded in the inlining
// context.  The front end reads it as follows (the record's own layout
// holds; these are the only places that interpret it):
//   - "subroutines are expanded inline": the prescan's subroutine mark 0x1,
//     set only when the method has one jsr whose subroutine starts with an
//     astore (its two subroutine fields are then that astore's pc and the
//     return pc);
//   - "build loops directly": the irregular-shape mark 0x8 (the inliner,
//     which would otherwise build the loops after expansion, leaves such a
//     method alone);
//   - "first 16-bit flag word negative": bit 15 of the flag word, which the
//     prescan never sets, so context flag 0x400 stays clear;
//   - the live-block count is the record's block count; k1 (bounds the
//     subroutines) is its jsr count and k2 its return count (returns and
//     rets), which together bound the exit block's predecessor list;
//   - a call site's "flag 0x10 of its second flag byte" is the candidate bit
//     MCS_CANDIDATE;
//   - the per-block spare record count is counted by the builder from the
//     block's invokes (the record keeps none).
#include <string.h>

#include "base/base.h"
#include "frontend/fe_external.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "frontend/mi_prescan.h"

namespace {

constexpr u4 MIS_FIRST_WORD_SIGN = 0x8000;  // bit 15: the record's first 16-bit word reads negative

bool live(const bbattr* b) { return !(b->flags & BB_DEAD); }

const quadruple* last_quadruple(const bbattr* b)
{
    return b->quad_count != 0 ? b->catbl[b->quad_count - 1] : nullptr;
}


// Collects the blocks of subroutine `entry`: everything reachable from it
// without passing through a ret's exit edge, entry first.
void collect_subroutine_blocks(method_compile_context* m, subroutine_info* s, u4 entry, u4* bitset, u4* work)
{
    u4 n = m->bb_count;
    memset(bitset, 0, ((n + 63) / 64) * 8);
    u4 top = 0, count = 0;
    work[top++] = entry;
    mi_set_bit(bitset, entry);
    u4* list = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * 4));
    while (top > 0) {
        u4 b = work[--top];
        list[count++] = b;
        bbattr* bb = m->bb_table[b];
        for (u4 i = 0; i < bb->succ_count; i++) {
            u4 t = bb->succ[i];
            if (t == 0 || t >= n - 1 || mi_bit(bitset, t))
                continue;
            mi_set_bit(bitset, t);
            work[top++] = t;
        }
    }
    s->block_count = count;
    s->blocks = list;
}

} // namespace

bool mis_subroutines_expanded(const misinfo* mis) { return (mis->flags & MIS_SUBROUTINES_EXPANDED) != 0; }
bool mis_builds_loops_directly(const misinfo* mis) { return (mis->flags & MIS_IRREGULAR) != 0; }
bool mis_first_word_negative(const misinfo* mis) { return (mis->flags & MIS_FIRST_WORD_SIGN) != 0; }
u4 mis_entry_list_bound(const misinfo* mis) { return mis->jsr_count; }
u4 mis_exit_list_bound(const misinfo* mis) { return mis->return_count; }

int subroutine_reaches_return(method_compile_context* m, u4 block, u4* bitset)
{
    mi_set_bit(bitset, block);
    bbattr* b = m->bb_table[block];
    const quadruple* last = last_quadruple(b);
    if (last != nullptr && last->opcode == OPC_OTHER && quad_kind_nibble(last) == OTHER_RET)
        return 1;
    for (u4 i = 0; i < b->succ_count; i++) {
        u4 s = b->succ[i];
        // The exit block's list names its predecessors, not successors.
        if (s + 1 >= m->bb_count || mi_bit(bitset, s))
            continue;
        if (subroutine_reaches_return(m, s, bitset))
            return 1;
    }
    return 0;
}

void redirect_jsr_of_nonreturning_subroutines(method_compile_context* m)
{
    auto* subs = static_cast<subroutine_info*>(m->subroutine_table);
    bbattr* exit = m->bb_table[m->bb_count - 1];
    for (u4 i = 1; i + 1 < m->bb_count; i++) {
        bbattr* b = m->bb_table[i];
        const quadruple* last = last_quadruple(b);
        if (!live(b) || last == nullptr || last->opcode != OPC_JSR || last->op >= m->subroutine_count)
            continue;
        if (!(subs[last->op].flags & SUBR_NEVER_RETURNS))
            continue;
        if (b->succ_count > 0)
            m->bb_table[b->succ[0]]->pred_count--;
        b->succ_count = 1;
        b->succ[0] = exit->id;
        exit->succ[exit->pred_count++] = i;
    }
}

void mark_nonreturning_subroutines(method_compile_context* m, u4* bitset)
{
    auto* subs = static_cast<subroutine_info*>(m->subroutine_table);
    bbattr* entry = m->bb_table[0];
    u4 first = entry->succ_count - m->subroutine_count;
    u4* work = static_cast<u4*>(jit_wmem_alloc(m->pool2, m->bb_count * 4));
    bool any = false;
    for (u4 i = 0; i < m->subroutine_count; i++) {
        subroutine_info* s = &subs[i];
        u4 block = static_cast<u4>(-static_cast<s4>(entry->succ[first + i]));
        s->flags = 0;
        s->flags2 = 0;
        memset(bitset, 0, ((m->bb_count + 63) / 64) * 8);
        if (!subroutine_reaches_return(m, block, bitset)) {
            s->flags |= SUBR_NEVER_RETURNS;
            any = true;
        }
        collect_subroutine_blocks(m, s, block, bitset, work);
    }
    if (any)
        redirect_jsr_of_nonreturning_subroutines(m);
}
