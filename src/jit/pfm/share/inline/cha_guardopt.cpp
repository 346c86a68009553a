// Class-hierarchy guard reshaping: the first quadruple pass after quadruple
// generation.  The inline expander leaves each devirtualized call as
//
//   G:  ...arguments, guard (opcode 155)    -> fast path ... -> X -> J
//                                           -> Y: the dispatched call -> J
//
// and when the join J itself ends with the guard of the next call, the two
// paths meet only to part again.  The pass separates them: J's quadruples
// before its guard are copied into N1 on the fast side (X -> N1 -> J) and into
// a rare N2 on the fall-back side, which leads straight to the fall-back of
// J's guard (Y -> N2 -> that fall-back): once a guard has failed the method
// stays on its dispatched calls, and the fast path keeps a join of its own.
//
// When the join B ends with a compare or branch instead, and the blocks it
// branches to end with guards of their own, the fall-back side gets a rare
// copy B' of B whose successors are rare copies of those blocks' quadruples
// before their guards, each leading straight to its guard's fall-back:
//
//   X -> B -> S0 (guard), S1 (guard)        fast side, unchanged
//   Y -> B' -> S0' -> S0's fall-back,  S1' -> S1's fall-back
//
// A successor that is not such a block (or whose copy together with B's
// would pass COMPARE_COPY_LIMIT quadruples) stays B's successor on both
// sides.
// Taking a fall-back is always sound (it makes the call the guard stands
// for), so the reshaping never changes what the method computes.
//
// Requires: successor lists and predecessor counts consistent, a DFS list,
// no use-def chains yet (copies carry plain operands).  Produces: new blocks
// recorded as code insertions, then renumbered blocks and a rebuilt DFS
// list.  Inside a loop every block of the pattern must lie in the same loop
// and the join must not be its header; the new blocks join that loop's
// block tables.  A guard whose operand form is neither 1 nor 2 makes the
// pass answer 1: the pass driver records the error and the method is
// compiled without optimization.
#include <string.h>

#include "dataflow/dataflow.h"
#include "base/base.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "frontend/quad.h"
#include "inline/inline.h"
#include "loop/loop.h"
#include "dataflow/loop_records.h"

namespace {

// First-flag bits of the block before a join (in the block table) that
// keep the join as it is; a compare-ended join is also kept for the first.
constexpr u4 BEFORE_JOIN_BIT_8 = 0x8;
constexpr u4 BEFORE_JOIN_BIT_400 = 0x400;
constexpr u4 JOIN_PREV_EXCLUDED = BEFORE_JOIN_BIT_8 | BEFORE_JOIN_BIT_400;

// A successor of a compare-ended join is copied only while its quadruples
// before the guard and the join's own number at most this many.
constexpr u4 COMPARE_COPY_LIMIT = 20;

// Opcodes that make a join ending with a method-table address check worth
// copying when they stand between the guard and the join: array and field
// accesses.
constexpr bool cha_opcode_member(u1 op)
{
    return op == OPC_IALOAD || op == OPC_IASTORE || op == OPC_LALOAD || op == OPC_LASTORE || op == OPC_FALOAD
           || op == OPC_FASTORE || op == OPC_DALOAD || op == OPC_DASTORE || op == OPC_AALOAD || op == OPC_AASTORE
           || (op >= OPC_IGETFIELD && op <= OPC_APUTSTATIC);
}
static_assert(cha_opcode_member(6) && cha_opcode_member(41) && cha_opcode_member(60) && cha_opcode_member(79)
              && !cha_opcode_member(59) && !cha_opcode_member(80) && !cha_opcode_member(42));

enum cha_join_kind : u1 {
    JOIN_ENDS_WITH_GUARD = 1,       // split_cha_guard_blocks
    JOIN_ENDS_WITH_COMPARE = 2,     // split_cha_guard_compare_blocks
};

// One reshaping the chain analysis found: guard G, the block Y that ends G's
// fall-back path, the join J both paths reach (ending with the next guard)
// and X, J's predecessor on the fast side.
struct cha_guard_chain_entry {
    u4 guard;
    u4 fallback;        // Y
    u4 join;            // J
    u4 fast_pred;       // X
    u4 join_quads;      // J's quadruples before its guard
    cha_join_kind kind;
    cha_guard_chain_entry* next;
};

quadruple* last_quad(const bbattr* b) { return b->quad_count > 0 ? b->catbl[b->quad_count - 1] : nullptr; }

bool ends_with_guard(const bbattr* b)
{
    const quadruple* q = last_quad(b);
    return q != nullptr && !(b->flags & BB_DEAD) && q->opcode == OPC_CHA_GUARD;
}

bool well_formed(const quadruple* guard)
{
    u2 form = guard->op & 0xF;
    return form == CHA_FORM_FAST_FIRST || form == CHA_FORM_FAST_SECOND;
}

bool in_loop(const bbattr* b) { return (b->flags & BB_KIND_MASK) == BB_KIND_LOOP; }

// Both outside loops, or both in the same loop.
bool same_loop(const bbattr* a, const bbattr* b)
{
    if (in_loop(a) != in_loop(b))
        return false;
    return !in_loop(a) || a->loop_index == b->loop_index;
}

// The loop record of a block inside a loop, or null.
loop_table_record* loop_of(method_compile_context* m, const bbattr* b)
{
    if (!in_loop(b) || b->loop_index < 0 || static_cast<u4>(b->loop_index) >= m->loop_count)
        return nullptr;
    return mcc_loop(m, static_cast<u4>(b->loop_index));
}

bool same_try_region(const bbattr* a, const bbattr* b)
{
    if ((a->flags & BB_IN_TRY) != (b->flags & BB_IN_TRY))
        return false;
    return !(a->flags & BB_IN_TRY) || a->try_region == b->try_region;
}

// The index of `to` in b's successor list, or -1.
s4 slot_of(const bbattr* b, u4 to)
{
    for (u4 k = 0; k < b->succ_count; k++)
        if (b->succ[k] == to)
            return static_cast<s4>(k);
    return -1;
}

// The one predecessor of J other than Y, found by a scan of the live blocks;
// 0 when there is none or more than one edge.
u4 fast_side_predecessor(const method_compile_context* m, u4 join, u4 fallback)
{
    u4 found = 0, edges = 0;
    for (u4 b = 1; b + 1 < m->bb_count; b++) {
        const bbattr* p = m->bb_table[b];
        if (p->flags & BB_DEAD)
            continue;
        for (u4 k = 0; k < p->succ_count; k++)
            if (p->succ[k] == join && b != fallback) {
                found = b;
                edges++;
            }
    }
    return edges == 1 ? found : 0;
}

// A block that may hand its successor slot to a new block: one successor,
// reached by falling through or by a plain jump.
bool plain_exit(const bbattr* b)
{
    const quadruple* q = last_quad(b);
    if (b->succ_count != 1 || q == nullptr)
        return false;
    return q->opcode != OPC_SWITCH && q->opcode != OPC_JSR && q->opcode != OPC_CHA_GUARD;
}

// Whether a quadruple of `cha_opcode_member` stands in a block between
// guard g and join j (reached from g without passing j).
bool member_between(method_compile_context* m, u4 g, u4 j)
{
    u4 n = m->bb_count;
    auto* seen = static_cast<u1*>(jit_wmem_alloc(m->pool1, n));
    auto* stack = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    if (seen == nullptr || stack == nullptr)
        return false;
    memset(seen, 0, n);
    u4 top = 0;
    seen[g] = seen[j] = seen[0] = seen[n - 1] = 1;
    const bbattr* G = m->bb_table[g];
    for (u4 k = 0; k < G->succ_count; k++) {
        u4 s = bb_succ_block(G->succ[k]);
        if (s < n && !seen[s]) {
            seen[s] = 1;
            stack[top++] = s;
        }
    }
    while (top > 0) {
        const bbattr* b = m->bb_table[stack[--top]];
        for (u4 i = 0; i < b->quad_count; i++)
            if (cha_opcode_member(b->catbl[i]->opcode))
                return true;
        for (u4 k = 0; k < b->succ_count; k++) {
            u4 s = bb_succ_block(b->succ[k]);
            if (s < n && !seen[s]) {
                seen[s] = 1;
                stack[top++] = s;
            }
        }
    }
    return false;
}

// Whether join j of guard g ends with a compare or branch that the
// compare-ended expander takes: a two-way branch, or a method-table address
// check when an array or field access stands between the guard and j.
bool ends_with_cha_compare(method_compile_context* m, const bbattr* G, u4 g, u4 j)
{
    const bbattr* J = m->bb_table[j];
    const quadruple* q = last_quad(J);
    if (q == nullptr || J->succ_count != 2 || !same_loop(G, J))
        return false;
    if (J->flags & (BB_HANDLER | BB_SWITCH_ENTRY | BB_SUBROUTINE | BB_LOOP_HEADER))
        return false;
    if (in_loop(J) && loop_of(m, J) == nullptr)
        return false;
    if (m->bb_table[j - 1]->flags & BEFORE_JOIN_BIT_400)
        return false;
    switch (q->opcode) {
    case OPC_IFZ: case OPC_IFCMP: case OPC_IFNULL: case OPC_IFACMP: case OPC_FCMP_BRANCH: case OPC_DCMP_BRANCH:
    case OPC_LCMP_BRANCH: case OPC_METHODBLOCKCHECK:
        return true;
    case OPC_MTADDRESSCHECK:
        return member_between(m, g, j);
    default:
        return false;
    }
}

// Fills *entry for a compare-ended join; the expander applies its own gates.
void compare_ended_entry(method_compile_context* m, u4 g, u4 y, u4 j, cha_guard_chain_entry* entry)
{
    const bbattr* J = m->bb_table[j];
    u4 x = J->pred_count == 2 ? fast_side_predecessor(m, j, y) : 0;
    entry->guard = g;
    entry->fallback = y;
    entry->join = j;
    entry->fast_pred = x;
    entry->join_quads = J->quad_count;
    entry->kind = JOIN_ENDS_WITH_COMPARE;
}

// Follows the guard of block g: 1 when a malformed guard was met, else 0
// with *entry filled when the guard's join can be split.
int analyse_cha_guard_chain(method_compile_context* m, u4 g, cha_guard_chain_entry* entry)
{
    entry->guard = 0;
    bbattr* G = m->bb_table[g];
    const quadruple* guard = last_quad(G);
    if (!well_formed(guard))
        return 1;
    if (G->succ_count != 2)
        return 0;
    u4 fast = cha_guard_fast_index(guard);
    u4 y = G->succ[1 - fast];
    if (y == 0 || y + 1 >= m->bb_count)
        return 0;
    bbattr* Y = m->bb_table[y];
    if (!plain_exit(Y) || !same_loop(G, Y))
        return 0;
    u4 j = Y->succ[0];
    if (j == 0 || j + 1 >= m->bb_count || j == g)
        return 0;
    bbattr* J = m->bb_table[j];
    if (J->flags & BB_DEAD)
        return 0;
    if (!ends_with_guard(J)) {
        if (ends_with_cha_compare(m, G, g, j))
            compare_ended_entry(m, g, y, j, entry);
        return 0;
    }
    if (!well_formed(last_quad(J)))
        return 1;
    if (J->pred_count != 2 || J->succ_count != 2 || !same_loop(G, J) || !same_try_region(G, J))
        return 0;
    if (J->flags & (BB_HANDLER | BB_SWITCH_ENTRY | BB_SUBROUTINE | BB_LOOP_HEADER))
        return 0;
    if (in_loop(J) && loop_of(m, J) == nullptr)
        return 0;
    if (m->bb_table[j - 1]->flags & JOIN_PREV_EXCLUDED)
        return 0;
    u4 x = fast_side_predecessor(m, j, y);
    if (x == 0 || x == y || !plain_exit(m->bb_table[x]) || !same_loop(J, m->bb_table[x]))
        return 0;
    u4 target = J->succ[1 - cha_guard_fast_index(last_quad(J))];
    if (target == 0 || target + 1 >= m->bb_count || target == j || !same_loop(J, m->bb_table[target]))
        return 0;
    entry->guard = g;
    entry->fallback = y;
    entry->join = j;
    entry->fast_pred = x;
    entry->join_quads = J->quad_count - 1;
    entry->kind = JOIN_ENDS_WITH_GUARD;
    return 0;
}

// Fresh copies of the first `count` quadruples of src, each operand list
// duplicated so that no later rewrite of one copy reaches the other.
quadruple** copy_quadruples_for_cha_split(method_compile_context* m, const bbattr* src, u4 count)
{
    auto** table = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (count + 1) * sizeof(quadruple*)));
    if (table == nullptr)
        return nullptr;
    catbl_ncopy_with_allocation(table, src->catbl, count, m);
    for (u4 k = 0; k < count; k++) {
        quadruple* q = table[k];
        if ((q->opcount & QC_SRC_MASK) != QC_SRC_LIST)
            continue;
        quad_operand_list_entry* head = nullptr;
        quad_operand_list_entry** tail = &head;
        for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next) {
            auto* c = static_cast<quad_operand_list_entry*>(jit_wmem_alloc(m->pool1, sizeof(quad_operand_list_entry)));
            if (c == nullptr)
                return nullptr;
            *c = *e;
            c->next = nullptr;
            *tail = c;
            tail = &c->next;
        }
        quad_set_list_head(q, head);
    }
    return table;
}

// A block in the image of `model` at table slot id holding `quads`, with
// `succ_count` successors (filled by the caller) and one predecessor.
bbattr* new_copy_block(method_compile_context* m, const bbattr* model, u4 id, quadruple** quads, u4 count,
                       u4 succ_count)
{
    auto* b = static_cast<bbattr*>(jit_wmem_alloc(m->pool1, sizeof(bbattr)));
    auto* list = static_cast<u4*>(jit_wmem_alloc(m->pool1, (succ_count + 1) * sizeof(u4)));
    if (b == nullptr || list == nullptr)
        return nullptr;
    memcpy(b, model, sizeof *b);
    b->id = id;
    b->flags &= ~(BB_HANDLER | BB_SWITCH_ENTRY | BB_LOOP_HEADER | BB_VISITED);
    b->flags2 &= ~(BB2_GUARD_JOIN | BB2_GUARD_FIRST_RARE | BB2_GUARD_SECOND_RARE | BB2_RARE);
    if (succ_count < 2) {
        b->flags &= ~BB_BACKWARD_BRANCH;
        b->flags2 &= ~(BB2_FORWARD_BRANCH | BB2_ENDS_IN_BRANCH);
    }
    b->pred_count = 1;
    b->succ_count = succ_count;
    memset(list, 0, (succ_count + 1) * sizeof(u4));
    b->succ = list;
    b->catbl = quads;
    b->quad_count = count;
    // The calls the copy makes count like those of the original: the call
    // counters were taken before this pass and are not taken again.
    b->invocation_count = 0;
    for (u4 k = 0; k < count; k++) {
        const quadruple* q = quads[k];
        if (q->opcode < OPC_ICALL || q->opcode > OPC_CALL_MARK)
            continue;
        b->invocation_count++;
        m->invocation_count++;
        u4 kind = quad_kind_nibble(q);
        if (kind == 10 || kind == 11)
            m->float_invocation_count++;
    }
    return b;
}

// A one-successor block in J's image leading to succ.
bbattr* new_split_block(method_compile_context* m, const bbattr* J, u4 id, quadruple** quads, u4 count, u4 succ)
{
    bbattr* b = new_copy_block(m, J, id, quads, count, 1);
    if (b != nullptr)
        b->succ[0] = succ;
    return b;
}

// Room for `extra` more blocks, and for them in the block tables of J's
// loop and the regions around it.
void grow_tables_for_split(method_compile_context* m, const bbattr* J, u4 extra)
{
    loop_table_record* rec = loop_of(m, J);
    if (rec == nullptr) {
        table_expansion(m, extra, 0, 0, 0, 0, 0, nullptr);
        return;
    }
    int16_t saved[64];
    u4 n = 0;
    for (loop_table_record* e = rec; e != nullptr && n < 64; e = e->enclosing, n++) {
        saved[n] = e->pending_blocks;
        if (e->pending_blocks < static_cast<int16_t>(extra))
            e->pending_blocks = static_cast<int16_t>(extra);
    }
    table_expansion(m, extra, 0, 0, 0, 0, 1, nullptr);
    n = 0;
    for (loop_table_record* e = rec; e != nullptr && n < 64; e = e->enclosing, n++)
        e->pending_blocks = saved[n];
}

// A new block takes J's place in J's loop: J's level and those around it.
void inherit_loop_membership(method_compile_context* m, const bbattr* J, bbattr* b)
{
    loop_table_record* rec = loop_of(m, J);
    if (rec != nullptr)
        add_bbs_into_loop_bb_table(m, rec, static_cast<s4>(J->loop_depth), b);
}

// A trailing jump of b to `from` now leads to `to`.
void retarget_jump(bbattr* b, u4 from, u4 to)
{
    quadruple* q = last_quad(b);
    if (q != nullptr && q->opcode == OPC_GOTO && q->target == from)
        q->target = to;
}

// Splits the join of one chain entry; 1 when work memory ran out.
int split_cha_guard_blocks(method_compile_context* m, const cha_guard_chain_entry* e, u4* inserted)
{
    bbattr* X = m->bb_table[e->fast_pred];
    bbattr* Y = m->bb_table[e->fallback];
    bbattr* J = m->bb_table[e->join];
    u4 target = J->succ[1 - cha_guard_fast_index(last_quad(J))];
    bbattr* T = m->bb_table[target];
    u4 k = e->join_quads;
    if (k == 0) {
        // Only the guard: the fall-back path goes to the next fall-back.
        Y->succ[0] = target;
        J->pred_count--;
        T->pred_count++;
        retarget_jump(Y, e->join, target);
        return 0;
    }
    grow_tables_for_split(m, J, 2);
    quadruple** fast_copy = copy_quadruples_for_cha_split(m, J, k);
    quadruple** rare_copy = copy_quadruples_for_cha_split(m, J, k);
    if (fast_copy == nullptr || rare_copy == nullptr)
        return 1;
    u4 n = m->bb_count;
    bbattr* terminal = m->bb_table[n - 1];
    u4 n1 = n - 1, n2 = n;
    relink_terminal_link(m, terminal, n + 1);
    bbattr* N1 = new_split_block(m, J, n1, fast_copy, k, e->join);
    bbattr* N2 = new_split_block(m, J, n2, rare_copy, k, target);
    if (N1 == nullptr || N2 == nullptr)
        return 1;
    N2->flags2 |= BB2_RARE;
    inherit_loop_membership(m, J, N1);
    inherit_loop_membership(m, J, N2);
    m->bb_table[n1] = N1;
    m->bb_table[n2] = N2;
    m->bb_count = n + 2;

    X->succ[slot_of(X, e->join)] = n1;
    retarget_jump(X, e->join, n1);
    Y->succ[0] = n2;
    retarget_jump(Y, e->join, n2);
    J->pred_count = 1;
    T->pred_count++;
    fill_nop_in_bb(J, 0, k - 1);
    m->total_quad_count += 2 * k;
    if (gen_cins_info(m, static_cast<s4>(e->join), static_cast<s4>(n1), static_cast<s4>(n1), CINS_BEFORE) == 0
        || gen_cins_info(m, static_cast<s4>(e->fallback), static_cast<s4>(n2), static_cast<s4>(n2), CINS_AFTER) == 0)
        return 1;
    *inserted += 2;
    return 0;
}

// The compare-ended join B of one chain entry: Y's path gets a rare copy B'
// of B whose successors are rare copies of the guard successors of B (their
// quadruples before the guard) leading to those guards' fall-backs.  Sets
// *split when it changed the graph; 1 when work memory ran out or a guard
// is malformed.
int split_cha_guard_compare_blocks(method_compile_context* m, const cha_guard_chain_entry* e, u4* inserted,
                                   bool* split)
{
    *split = false;
    const bbattr* G = m->bb_table[e->guard];
    bbattr* Y = m->bb_table[e->fallback];
    bbattr* B = m->bb_table[e->join];
    if (B->pred_count > 2 || (m->bb_table[e->join - 1]->flags & BEFORE_JOIN_BIT_8)
        || ((G->flags ^ B->flags) & BB_IN_TRY) || !same_try_region(G, B))
        return 0;
    if (e->fast_pred == 0 || e->fast_pred == e->fallback)
        return 0;
    const bbattr* X = m->bb_table[e->fast_pred];
    if (!plain_exit(X) || !same_loop(B, X) || B->succ_count != 2 || B->succ[0] == B->succ[1])
        return 0;
    u4 target[2] = {0, 0};        // the guard's fall-back of a successor that is copied, else 0
    u4 pre[2] = {0, 0};
    u4 copies = 1;
    for (u4 k = 0; k < 2; k++) {
        u4 s = B->succ[k];
        if (s == 0 || s + 1 >= m->bb_count || s == e->join)
            continue;
        const bbattr* S = m->bb_table[s];
        if (!ends_with_guard(S))
            continue;
        if (!well_formed(last_quad(S)))
            return 1;
        if (S->pred_count > 1 || S->succ_count != 2 || !same_try_region(B, S) || !same_loop(B, S))
            continue;
        if (S->flags & (BB_HANDLER | BB_SWITCH_ENTRY | BB_SUBROUTINE | BB_LOOP_HEADER))
            continue;
        if (S->quad_count - 1 + B->quad_count > COMPARE_COPY_LIMIT)
            continue;
        u4 t = S->succ[1 - cha_guard_fast_index(last_quad(S))];
        if (t == 0 || t + 1 >= m->bb_count || t == s || !same_loop(S, m->bb_table[t]))
            continue;
        target[k] = t;
        pre[k] = S->quad_count - 1;
        if (pre[k] > 0)
            copies++;
    }
    if (target[0] == 0 && target[1] == 0)
        return 0;

    grow_tables_for_split(m, B, copies);
    quadruple** join_copy = copy_quadruples_for_cha_split(m, B, B->quad_count);
    if (join_copy == nullptr)
        return 1;
    u4 n = m->bb_count;
    bbattr* terminal = m->bb_table[n - 1];
    u4 first = n - 1;
    relink_terminal_link(m, terminal, n - 1 + copies);
    bbattr* B2 = new_copy_block(m, B, first, join_copy, B->quad_count, 2);
    if (B2 == nullptr)
        return 1;
    B2->flags2 |= BB2_RARE;
    inherit_loop_membership(m, B, B2);
    m->bb_table[first] = B2;
    u4 next = first + 1;
    for (u4 k = 0; k < 2; k++) {
        u4 s = B->succ[k];
        if (target[k] == 0) {
            B2->succ[k] = s;
            m->bb_table[s]->pred_count++;
            continue;
        }
        bbattr* S = m->bb_table[s];
        m->bb_table[target[k]]->pred_count++;
        if (pre[k] == 0) {
            B2->succ[k] = target[k];
            continue;
        }
        quadruple** quads = copy_quadruples_for_cha_split(m, S, pre[k]);
        if (quads == nullptr)
            return 1;
        bbattr* C = new_split_block(m, S, next, quads, pre[k], target[k]);
        if (C == nullptr)
            return 1;
        C->flags2 |= BB2_RARE;
        inherit_loop_membership(m, S, C);
        m->bb_table[next] = C;
        B2->succ[k] = next++;
        m->total_quad_count += pre[k];
    }
    m->bb_count = n + copies;
    quadruple* branch = last_quad(B2);
    if (branch->target == B->succ[1])
        branch->target = B2->succ[1];
    m->total_quad_count += B->quad_count;

    Y->succ[0] = first;
    retarget_jump(Y, e->join, first);
    B->pred_count--;
    if (gen_cins_info(m, static_cast<s4>(e->fallback), static_cast<s4>(first), static_cast<s4>(next - 1), CINS_AFTER)
        == 0)
        return 1;
    *inserted += copies;
    *split = true;
    return 0;
}

} // namespace

int cha_opt(method_compile_context* m)
{
    if (compile_option3_flag & OPT3_NCHAOPT)
        return 0;
    remove_nop(m);
    if (m->bb_count < 3 || m->dfs_array == nullptr)
        return 0;
    // The walk goes over the DFS order as it was; the blocks it adds lie
    // beyond it and hold no guards of their own.
    u4 count = m->dfs_count;
    // The guards of calls bound without their bodies are not reshaped: a
    // method holding one is left as it is.
    for (u4 i = 1; i + 1 < m->bb_count; i++)
        if (ends_with_guard(m->bb_table[i]) && last_quad(m->bb_table[i])->pad86 == 1)
            return 0;
    auto* order = static_cast<u4*>(jit_wmem_alloc(m->pool1, (count + 1) * sizeof(u4)));
    if (order == nullptr)
        return 1;
    memcpy(order, m->dfs_array, count * sizeof(u4));
    u4 inserted = 0, reshaped = 0;
    for (u4 i = 0; i < count; i++) {
        u4 g = order[i];
        if (g == 0 || g + 1 >= m->bb_count || !ends_with_guard(m->bb_table[g]))
            continue;
        cha_guard_chain_entry entry{};
        if (analyse_cha_guard_chain(m, g, &entry) == 1)
            return 1;
        if (entry.guard == 0)
            continue;
        if (entry.kind == JOIN_ENDS_WITH_COMPARE) {
            bool split = false;
            if (split_cha_guard_compare_blocks(m, &entry, &inserted, &split) == 1)
                return 1;
            reshaped += split ? 1 : 0;
            continue;
        }
        if (split_cha_guard_blocks(m, &entry, &inserted) == 1)
            return 1;
        reshaped++;
    }
    if (reshaped == 0)
        return 0;
    jit_hist_printf("Reshaped %u guards (%u blocks) in [%s][%s] %s\n", reshaped, inserted, m->mb->clazz->name,
                    m->mb->name, m->mb->signature);
    if (inserted != 0 && bb_renumbering(m, 0) == 0)
        return 1;
    return regenerate_dfs_list(m) == 0 ? 1 : 0;
}
