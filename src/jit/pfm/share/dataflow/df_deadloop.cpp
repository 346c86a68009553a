// Removal of dead counted loops: when the use-def chain pass has shown that
// nothing a loop computes is needed after it, a loop of the counted shape
// goes as a whole: its entry edge is sent straight to the loop's exit.  The
// synchronization optimization asks the same test.
//
// The shape, read from the flow graph of the loop's block range rather than
// from where the loop table puts its header, so that it holds for every
// layout that reaches here: javac's `for` (the test at the top, jumped to
// or fallen into, the step in the block that jumps back), a `do` loop (step
// and test in the latch), and the loop optimizer's rotated loops (a guard
// and an entry pad in front of a body that branches to itself):
//  - edges from outside enter one block, from one block P (and, in a
//    transfer compile, from the transfer entry block);
//  - one edge leaves, from the block C that ends in a compare of a local i
//    against anything (or a pad in front of such an edge);
//  - i has exactly one definition in the loop, i = i + 1 or i = i - 1 (its
//    block S); nothing else in the loop writes it;
//  - every cycle of the loop passes through S and through C: the loop
//    without S, and the loop without C, have no cycle.  Between two tests
//    i therefore moves by exactly one, and it meets every int value;
//  - the compare ends the loop for some value of i whatever the bound (the
//    bound may even change): continuing while i < bound or i > bound (or
//    leaving when i >= bound or i <= bound), or any compare against zero.
//    A loop that continues while i <= bound may never end (bound =
//    Integer.MAX_VALUE) and must not vanish; neither may a loop stepping
//    by anything else (mended: a multiply by -1 or an or may cycle);
//  - and for the removal: every quadruple of the loop cannot raise, has no
//    side effect, and whatever it writes to a local is read only inside
//    the loop (so the counter is dead after it).  The test alone is a
//    question of shape: the synchronization optimization asks it of loops
//    that hold monitors.
// Only a loop that is a whole nest by itself goes (an inner level of a
// nest stays: the nest's level records index its blocks by level).
//
// Requires fresh chains; the removal keeps them (the loop's quadruples lose
// their only way in).
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

namespace {

constexpr u4 LOOP_ESCAPE_MASK = 0x80058;   // side-effect attributes that keep a loop

// The level record of loop `loop_no` that `entry` names.
loopattribute* loop_entry(method_compile_context* m, u4 loop_no, u4 entry)
{
    if (m->loop_table == nullptr || loop_no >= m->loop_count)
        return nullptr;
    loop_table_record* loop = mcc_loop(m, loop_no);
    if (loop == nullptr)
        return nullptr;
    if (loop->levels != nullptr && entry < static_cast<u4>(loop->depth > 0 ? loop->depth : 0))
        return loop->levels[entry];
    return entry == 0 ? loop->body : nullptr;
}

struct loop_shape {
    u4 first, last;
    u4 header;      // the block the outside edges enter
    u4 outside;     // P: the one block outside that enters it
    u4 transfer;    // the transfer entry block that enters it, 0 when none
    u4 exiting;     // C: the block the one exit edge leaves
    u4 exit;        // E: where that edge goes
};

bool in_range(const loop_shape& s, u4 b) { return b >= s.first && b <= s.last; }

bool live_block(const method_compile_context* m, u4 b) { return b < m->bb_count && !(m->bb_table[b]->flags & BB_DEAD); }

quadruple** last_live_slot(const bbattr* b)
{
    if (b->quad_count == 0)
        return nullptr;
    return SkipNopBackward(&b->catbl[b->quad_count - 1], &b->catbl[0]);
}

quadruple* last_live(const bbattr* b)
{
    quadruple** slot = last_live_slot(b);
    return slot != nullptr ? *slot : nullptr;
}

// The transfer entry block of a transfer compile, 0 when none.
u4 transfer_entry(const method_compile_context* m)
{
    if (!(m->state_flags & MCC_MMI2JIT))
        return 0;
    u4 x = m->frontend_words[TR_ENTRY];
    return x > 0 && x + 1 < m->bb_count ? x : 0;
}

// A block that ends in nothing, a jump, or a two-way compare-and-branch
// whose target names a block.
bool plain_ending(const bbattr* b)
{
    const quadruple* q = last_live(b);
    if (q == nullptr || !(opc_info_quadruple[q->opcode] & OPA_ENDS_BLOCK))
        return true;
    switch (q->opcode) {
    case OPC_GOTO:
    case OPC_IFZ:
    case OPC_IFCMP:
    case OPC_IFNULL:
    case OPC_IFACMP:
    case OPC_FCMP_BRANCH:
    case OPC_DCMP_BRANCH:
    case OPC_LCMP_BRANCH:
        return true;
    default:
        return false;
    }
}

// Entry and exit edges of the range; false unless the loop is entered at
// one block from one block (besides the transfer entry) and left by one edge.
bool find_shape(method_compile_context* m, const loopattribute* e, u4 loop_no, loop_shape* s)
{
    s->first = e->first_id;
    s->last = e->last_id;
    if (s->first == 0 || s->last + 1 >= m->bb_count || s->first > s->last)
        return false;
    u4 x = transfer_entry(m);
    s->header = s->outside = s->transfer = 0;
    u4 exits = 0, entries = 0;
    for (u4 b = 0; b + 1 < m->bb_count; b++) {
        if (!live_block(m, b))
            continue;
        const bbattr* bb = m->bb_table[b];
        if (in_range(*s, b) && (!(bb->flags & BB_KIND_LOOP) || bb->loop_index != static_cast<s4>(loop_no)
                                || (bb->flags & (BB_HANDLER | BB_IN_TRY))))
            return false;
        for (u4 k = 0; k < bb->succ_count; k++) {
            u4 t = bb_succ_block(bb->succ[k]);
            if (in_range(*s, b) && !in_range(*s, t)) {
                s->exiting = b;
                s->exit = t;
                exits++;
            } else if (!in_range(*s, b) && in_range(*s, t)) {
                if (s->header != 0 && s->header != t)
                    return false;
                s->header = t;
                if (b == x && b != 0 && bb->succ_count == 1) {
                    s->transfer = b;
                    continue;
                }
                if (b == 0 || entries++ > 0)
                    return false;
                s->outside = b;
            }
        }
    }
    if (exits != 1 || entries != 1 || s->exit == 0 || s->exit + 1 >= m->bb_count)
        return false;
    return plain_ending(m->bb_table[s->outside]);
}

// The counter step: x = x + 1, x = x - 1, x = x + -1 or x = x - -1.
bool unit_step(const quadruple* q)
{
    if (q->opcode != OPC_IOP2 || (q->op != QOP_ADD && q->op != QOP_SUB))
        return false;
    if (quad_operand_kind(q->result) != QK_VARIABLE || quad_operand_kind(q->src1) != QK_VARIABLE
        || q->src1.number != q->result.number)
        return false;
    u1 k = quad_operand_kind(q->src2);
    return (k == QK_IMMEDIATE || k == QK_NEG_IMMEDIATE) && q->src2.number == 1;
}

// The compare that leaves the loop ends it for some value of the counter
// whatever the bound.
bool ends_for_some_value(const quadruple* test, bool taken_leaves)
{
    if (test->opcode == OPC_IFZ)
        return test->op != QCC_ALWAYS;
    if (test->opcode != OPC_IFCMP)
        return false;
    if (taken_leaves)
        return test->op == QCC_GE || test->op == QCC_LE;
    return test->op == QCC_LT || test->op == QCC_GT;
}

// A local operand that names slot n (a two-slot value covers n + 1 too).
bool writes_slot(const quad_operand& o, u4 n)
{
    if (quad_operand_kind(o) != QK_VARIABLE)
        return false;
    u4 width = df_two_slot_type(static_cast<u1>(o.kind >> 4)) ? 2 : 1;
    return o.number == n || (width == 2 && o.number + 1u == n);
}

// True when the range without block `cut` holds a cycle.
bool cycle_without(method_compile_context* m, const loop_shape& s, u4 cut, u1* color, u4* stack, u4* next)
{
    u4 n = s.last - s.first + 1;
    memset(color, 0, n);
    for (u4 root = s.first; root <= s.last; root++) {
        if (root == cut || color[root - s.first] != 0 || !live_block(m, root))
            continue;
        u4 sp = 0;
        stack[sp] = root;
        next[sp++] = 0;
        color[root - s.first] = 1;
        while (sp > 0) {
            u4 b = stack[sp - 1];
            const bbattr* bb = m->bb_table[b];
            if (next[sp - 1] >= bb->succ_count) {
                color[b - s.first] = 2;
                sp--;
                continue;
            }
            u4 t = bb_succ_block(bb->succ[next[sp - 1]++]);
            if (!in_range(s, t) || t == cut || !live_block(m, t))
                continue;
            if (color[t - s.first] == 1)
                return true;
            if (color[t - s.first] == 0) {
                color[t - s.first] = 1;
                stack[sp] = t;
                next[sp++] = 0;
            }
        }
    }
    return false;
}

// The one write of the counter in the range is its step; the step's block
// through *step_block.
bool counter_stepped_once(method_compile_context* m, const loop_shape& s, u4 counter, u4* step_block)
{
    u4 steps = 0;
    for (u4 b = s.first; b <= s.last; b++) {
        if (!live_block(m, b))
            continue;
        const bbattr* bb = m->bb_table[b];
        for (u4 k = 0; k < bb->quad_count; k++) {
            quadruple* q = bb->catbl[k];
            if (df_deleted(q))
                continue;
            if (df_shape(q) == QC_SRC_LIST && (opc_info_quadruple[q->opcode] & OPA_CALL))
                return false;   // a call may write any local through the frame
            if (writes_slot(q->result, counter)) {
                if (!unit_step(q) || q->result.number != counter)
                    return false;
                steps++;
                *step_block = b;
            }
        }
    }
    return steps == 1;
}

// Every quadruple of the range cannot raise, has no side effect, and what
// it writes to a local is read inside the range only.
bool work_dead(method_compile_context* m, const loop_shape& s)
{
    for (u4 b = s.first; b <= s.last; b++) {
        if (!live_block(m, b))
            continue;
        const bbattr* bb = m->bb_table[b];
        for (u4 k = 0; k < bb->quad_count; k++) {
            quadruple* q = bb->catbl[k];
            if (df_deleted(q))
                continue;
            if (df_exception_class(q) != DF_CANNOT_RAISE || (opc_info_quadruple[q->opcode] & LOOP_ESCAPE_MASK)
                || df_shape(q) == QC_SRC_LIST)
                return false;
            df_operand* d = df_opnd(&q->result);
            if (!df_is_local(d))
                continue;
            bool escapes = false;
            df_for_each_ref(d, [&](quad_ref u) {
                u4 ub = quad_ref_block(u);
                if (!in_range(s, ub) && live_block(m, ub))
                    escapes = true;
            });
            if (escapes)
                return false;
        }
    }
    return true;
}

// The block whose compare leaves the loop: the exiting block, or, when
// that is an empty pad on the exit edge (the loop optimizer's), the block
// in front of it.  *leave is where the compare's leaving edge goes.
u4 test_block(method_compile_context* m, const loop_shape& s, u4* leave)
{
    u4 c = s.exiting;
    *leave = s.exit;
    for (u4 guard = 0; guard <= s.last - s.first; guard++) {
        const bbattr* cb = m->bb_table[c];
        if (last_live(cb) != nullptr || cb->succ_count != 1 || cb->pred_count != 1)
            break;
        u4 pred = 0;
        for (u4 b = s.first; b <= s.last && pred == 0; b++) {
            if (b == c || !live_block(m, b))
                continue;
            for (u4 k = 0; k < m->bb_table[b]->succ_count; k++)
                if (bb_succ_block(m->bb_table[b]->succ[k]) == c)
                    pred = b;
        }
        if (pred == 0)
            break;
        *leave = c;
        c = pred;
    }
    return c;
}

} // namespace

int CheckDeleteLoopQuad(method_compile_context* m, u4 loop_no, u4 entry)
{
    if (m->state_flags & MCC_REACHDEF_STALE)
        return 0;
    loopattribute* e = loop_entry(m, loop_no, entry);
    loop_table_record* loop = e != nullptr ? mcc_loop(m, loop_no) : nullptr;
    if (loop == nullptr || (loop->flags & LOOP_INVALID) || e->exit_count != 1
        || (loop->levels != nullptr && loop->depth != 1))
        return 0;
    loop_shape s{};
    if (!find_shape(m, e, loop_no, &s))
        return 0;
    u4 leave = 0;
    u4 tested = test_block(m, s, &leave);
    const quadruple* test = last_live(m->bb_table[tested]);
    if (test == nullptr || quad_operand_kind(test->src1) != QK_VARIABLE
        || !ends_for_some_value(test, test->target == leave))
        return 0;
    u4 counter = test->src1.number;
    u4 step_block = 0;
    if (!counter_stepped_once(m, s, counter, &step_block))
        return 0;
    u4 n = s.last - s.first + 1;
    auto* color = static_cast<u1*>(jit_wmem_alloc(m->pool1, n));
    auto* stack = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    auto* next = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    if (color == nullptr || stack == nullptr || next == nullptr)
        return 0;
    if (cycle_without(m, s, step_block, color, stack, next) || cycle_without(m, s, tested, color, stack, next))
        return 0;
    return 1;
}

namespace {

// Sends the edge from block `from` to the loop's header to its exit.
void redirect(method_compile_context* m, const loop_shape& s, u4 from)
{
    bbattr* b = m->bb_table[from];
    bbattr* exit = m->bb_table[s.exit];
    for (u4 k = 0; k < b->succ_count; k++)
        if (bb_succ_block(b->succ[k]) == s.header) {
            b->succ[k] = s.exit;
            exit->pred_count++;
        }
    quadruple** slot = last_live_slot(b);
    quadruple* last = slot != nullptr ? *slot : nullptr;
    if (last != nullptr && (opc_info_quadruple[last->opcode] & OPA_ENDS_BLOCK) && last->target == s.header)
        last->target = s.exit;
    // A branch whose two ways now meet at the exit is no branch.
    if (b->succ_count == 2 && b->succ[0] == s.exit && b->succ[1] == s.exit && last != nullptr
        && last->opcode != OPC_GOTO && (opc_info_quadruple[last->opcode] & OPA_ENDS_BLOCK)) {
        ChangeNOP(m, static_cast<s4>(from), static_cast<s4>(slot - b->catbl));
        b->succ_count = 1;
        exit->pred_count--;
    }
}

} // namespace

int remove_counted_loop(method_compile_context* m, u4 loop_no, u4 entry)
{
    if (m->state_flags & MCC_REACHDEF_STALE)
        return 0;
    loopattribute* e = loop_entry(m, loop_no, entry);
    loop_shape s{};
    if (e == nullptr || !find_shape(m, e, loop_no, &s) || !work_dead(m, s))
        return 0;
    redirect(m, s, s.outside);
    if (s.transfer != 0) {
        // The interpreter's frame resumes after the loop: what is left of
        // the loop's iterations is dead work.
        redirect(m, s, s.transfer);
        m->bb_table[s.exit]->flags2 |= BB2_TRANSFER_POINT;
        m->frontend_words[TR_RESUME] = s.exit;
        m->frontend_words[TR_PC_BLOCK] = s.exit;
    }
    // The loop's blocks go; the exit loses the loop's edge.
    for (u4 b = s.first; b <= s.last; b++) {
        if (!live_block(m, b))
            continue;
        bbattr* bb = m->bb_table[b];
        bb->flags2 &= ~(BB2_TRANSFER_POINT | BB2_TRANSFER_PC);
        for (u4 k = 0; k < bb->succ_count; k++) {
            u4 t = bb_succ_block(bb->succ[k]);
            if (!in_range(s, t) && m->bb_table[t]->pred_count > 0)
                m->bb_table[t]->pred_count--;
        }
        bb->flags &= ~(BB_LOOP_MEMBER | BB_LOOP_INVALID);
        remove_unreachable_bb(m, b);
    }
    invalidate_a_loop(mcc_loop(m, loop_no));
    return 1;
}
