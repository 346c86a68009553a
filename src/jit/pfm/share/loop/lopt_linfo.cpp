// Loop-controller duplication and entry and exit pads: `generate_precise_linfo`,
// the last step of the loop stage once the loop table exists.
//
// Requires: the loop table of construct_loop_structure (each level one run of
// block numbers from its header), a valid DFS list, branches reversed along it.
// Produces: for each reshaped single-level nest an entry pad in front of the
// loop and an exit pad behind it (blocks holding one deleted no-op), and for
// a while-style loop (test at the top, jump back at the bottom) a copy of the
// controller run placed behind the bottom block with its condition reversed,
// so that the loop becomes a guarded do-while loop:
//
//     H: if !c goto X          H:  if !c goto X        (guard, out of the loop)
//     body ...           =>    P:  (entry pad)
//     B: goto H                    body ...
//     X:                       B:  ...
//                              H': if c goto body      (the copied controller)
//                              Q:  (exit pad)
//                              X:
//
// New blocks take the exit block's slot (the exit block moves up), are
// recorded as code insertions and laid out by one bb_renumbering at the end;
// the loop table names them, and renumbering rewrites it.
//
// A nest is left as it is when anything around it is not a plain edge: a
// predecessor or exit ending in a switch, a subroutine call, a guard or a
// two-target jump, a header that is a handler or subroutine entry, an exit
// into the method's exit block or into another loop's header.  Nests of more
// than one level keep their shape.
#include <string.h>

#include "driver/driver.h"
#include "dataflow/dataflow.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "inline/inline.h"
#include "loop/loop.h"

namespace {

constexpr u4 LOOP_SKIP_RESHAPE = LOOP_INVALID | 0x40 | 0x200000;
constexpr u4 PAD_DROPPED_FLAGS = 0x8dd8;        // loop marks a pad does not take from the header
constexpr u4 BB_NEW_BLOCK = 0x4;                // made by a loop reshaping
constexpr u4 COPY_KEPT_FLAGS = 0xbfff7000;      // what a controller copy keeps of its block
constexpr u4 EXIT_PAD_MARKS = 0x8201;           // loop marks an exit pad takes from the bottom block

bool is_branch(u1 op)
{
    switch (op) {
    case OPC_IFZ: case OPC_IFCMP: case OPC_FCMP: case OPC_IFNULL: case OPC_IFACMP: case OPC_GOTO:
    case OPC_FCMP_BRANCH: case OPC_DCMP_BRANCH: case OPC_LCMP_BRANCH:
        return true;
    default:
        return false;
    }
}

bool is_conditional(u1 op) { return is_branch(op) && op != OPC_GOTO; }

bool is_array_access(u1 op)
{
    switch (op) {
    case OPC_IALOAD: case OPC_IASTORE: case OPC_LALOAD: case OPC_LASTORE: case OPC_FALOAD: case OPC_FASTORE:
    case OPC_DALOAD: case OPC_DASTORE: case OPC_AALOAD: case OPC_AASTORE:
        return true;
    default:
        return false;
    }
}

quadruple* last_quad(const bbattr* b) { return b->quad_count > 0 ? b->catbl[b->quad_count - 1] : nullptr; }

// A block whose edge to `to` can be moved to another block by rewriting its
// successor entries and its branch target.
bool plain_edge_source(const bbattr* b)
{
    if (b->succ_count == 0 || (b->flags & BB_DEAD))
        return false;
    const quadruple* q = last_quad(b);
    if (q == nullptr || b->id == 0)
        return true;
    for (u4 k = 0; k < b->quad_count; k++)
        if (b->catbl[k]->opcode == OPC_JSR)
            return false;
    if (q->opcode == OPC_SWITCH || q->opcode == OPC_CHA_GUARD || q->opcode == OPC_METHODBLOCKCHECK
        || q->opcode == OPC_MTADDRESSCHECK)
        return false;
    if (q->opcode == OPC_GOTO && (q->subcode & QS_KIND_MASK) != 0 && q->second != 0)
        return false;
    return true;
}

// Moves every edge b -> from onto b -> to; returns how many entries moved.
u4 retarget(bbattr* b, u4 from, u4 to)
{
    u4 moved = 0;
    for (u4 k = 0; k < b->succ_count; k++)
        if (b->succ[k] == from) {
            b->succ[k] = to;
            moved++;
        }
    quadruple* q = b->id == 0 ? nullptr : last_quad(b);
    if (q != nullptr && is_branch(q->opcode) && q->target == from)
        q->target = to;
    return moved;
}

// A fresh block in the exit block's slot; the exit block moves one up.
bbattr* new_block_like(method_compile_context* m, const bbattr* model)
{
    if (m->bb_count + 1 > m->bb_capacity)
        return nullptr;
    u4 id = m->bb_count - 1;
    bbattr* exit = m->bb_table[id];
    relink_terminal_link(m, exit, m->bb_count);
    m->bb_count++;
    auto* b = static_cast<bbattr*>(jit_wmem_alloc(m->pool1, sizeof(bbattr)));
    memcpy(b, model, sizeof *b);
    b->id = id;
    b->pred_count = 0;
    b->succ_count = 0;
    b->succ = nullptr;
    b->quad_count = 0;
    b->catbl = nullptr;
    b->var_table = nullptr;
    m->bb_table[id] = b;
    return b;
}

// A pad: one successor and one deleted no-op.
bbattr* make_pad(method_compile_context* m, const bbattr* model, const loop_table_record* rec, u4 succ)
{
    bbattr* p = new_block_like(m, model);
    if (p == nullptr)
        return nullptr;
    p->flags = (model->flags & ~PAD_DROPPED_FLAGS) | BB_NEW_BLOCK;
    p->flags &= ~(BB_LOOP_HEADER | BB_BACKWARD_BRANCH | BB_HANDLER | BB_SUBROUTINE | BB_TRY_START | BB_LOOP_FIRST
                  | BB_LOOP_LAST);
    p->flags2 = (rec->flags & LOOP_RARE_PATH) ? BB2_RARE : 0;
    p->try_region = -1;
    p->flags &= ~BB_IN_TRY;
    p->succ = static_cast<u4*>(jit_wmem_alloc(m->pool1, 4));
    p->succ[0] = succ;
    p->succ_count = 1;
    p->catbl = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, sizeof(quadruple*)));
    p->catbl[0] = static_cast<quadruple*>(jit_wmem_alloc(m->pool1, sizeof(quadruple)));
    p->quad_count = 1;
    fill_nop_in_bb(p, 0, 0);
    m->total_quad_count++;
    return p;
}

void add_to_level(loopattribute* a, bbattr* b, const loop_table_record* rec)
{
    if (a->block_count >= a->capacity)
        return;                 // sized by table_expansion; cannot happen
    a->blocks[a->block_count++] = b;
    b->loop_index = static_cast<int16_t>(rec->id);
    b->loop_depth = static_cast<u2>(a->level);
    b->flags |= BB_LOOP_MEMBER | BB_INNERMOST_LOOP;
}

void remove_from_level(loopattribute* a, bbattr* b)
{
    for (u4 j = 0; j < a->block_count; j++)
        if (a->blocks[j] == b) {
            a->blocks[j] = a->blocks[a->block_count - 1];
            a->block_count--;
            a->capacity--;
            return;
        }
}

bool in_range(const loopattribute* a, u4 id) { return id >= a->first_id && id <= a->last_id; }

bool usable_exit_target(method_compile_context* m, u4 x)
{
    if (x == 0 || x + 1 >= m->bb_count)
        return false;
    return !(m->bb_table[x]->flags & (BB_LOOP_HEAD | BB_LOOP_HEADER));
}

// ---- shapes ---------------------------------------------------------------------------

bool single_level_member(const loop_table_record* rec, const bbattr* b)
{
    return (b->flags & BB_LOOP_MEMBER) && b->loop_index == static_cast<int16_t>(rec->id);
}

} // namespace

int is_a_dowhile_style_loop(method_compile_context* m, loopattribute* a)
{
    if (a->entry_id != a->first_id)
        return 0;
    const bbattr* b = m->bb_table[a->last_id];
    return b->succ_count == 2 && b->succ[0] == a->last_id + 1 && in_range(a, b->succ[1]);
}

int is_a_while_style_loop(method_compile_context* m, loopattribute* a)
{
    const bbattr* h = m->bb_table[a->entry_id];
    const bbattr* b = m->bb_table[a->last_id];
    if (h->succ_count != 2 || h->succ[0] != a->entry_id + 1 || h->succ[1] <= a->last_id)
        return 0;
    if (b->succ_count != 1)
        return 0;
    const quadruple* q = last_quad(h);
    if (q == nullptr || q->opcode == OPC_CHA_GUARD)
        return 0;
    return b->succ[0] == a->entry_id || a->level == 1;
}

namespace {

// The controller run from the header: two-way blocks of the level that fall
// through to the next block and branch out of the level.  Returns its last
// block, or -1 when the header does not start one.
s4 detect_loop_controller(method_compile_context* m, const loopattribute* a, const loop_table_record* rec)
{
    s4 last = -1;
    for (u4 c = a->entry_id; c <= a->last_id; c++) {
        const bbattr* b = m->bb_table[c];
        const quadruple* q = last_quad(b);
        if (b->succ_count != 2 || !single_level_member(rec, b) || b->succ[0] != c + 1 || in_range(a, b->succ[1])
            || q == nullptr || q->opcode == OPC_CHA_GUARD || q->opcode == OPC_SWITCH)
            break;
        last = static_cast<s4>(c);
    }
    return last;
}

// Entry pad in front of the level's header `h`: every incoming block outside
// the level enters the pad instead.  0 when an incoming edge cannot move.
int deploy_entry_pad(method_compile_context* m, loop_table_record* rec, loopattribute* a)
{
    u4 h = a->entry_id;
    bbattr* hb = m->bb_table[h];
    if (hb->flags & (BB_HANDLER | BB_SUBROUTINE))
        return 1;
    // Incoming blocks outside the level (the latches stay).
    u4 outside = 0;
    for (loop_link* l = a->pre_entry; l != nullptr; l = l->next) {
        u4 v = l->value;
        if (v < m->bb_count && single_level_member(rec, m->bb_table[v]) && v != 0)
            continue;
        if (v >= m->bb_count || !plain_edge_source(m->bb_table[v]))
            return 1;
        outside++;
    }
    if (outside == 0)
        return 1;
    bbattr* p = make_pad(m, hb, rec, h);
    if (p == nullptr)
        return 0;
    u4 moved = 0;
    for (loop_link* l = a->pre_entry; l != nullptr; l = l->next) {
        u4 v = l->value;
        if (v != 0 && single_level_member(rec, m->bb_table[v]))
            continue;
        moved += retarget(m->bb_table[v], h, p->id);
    }
    p->pred_count = moved;
    hb->pred_count = hb->pred_count + 1 > moved ? hb->pred_count + 1 - moved : 1;
    // The pad heads the level now.
    u4 marks = hb->flags & (BB_LOOP_HEAD | BB_LOOP_INNER_HEAD | BB_LOOP_INNERMOST_HEAD);
    hb->flags &= ~marks;
    p->flags |= marks | BB_LOOP_HEAD | BB_LOOP_INNERMOST_HEAD;
    add_to_level(a, p, rec);
    u4 old_lowest = a->first_id;
    a->entry_block = p;
    a->entry_successor = p;
    a->first_id = p->id;
    if (!gen_cins_info(m, static_cast<s4>(old_lowest), static_cast<s4>(p->id), static_cast<s4>(p->id), CINS_BEFORE))
        return 0;
    return 1;
}

// Exit pad behind the level's highest block: the exiting blocks of the level
// that leave to the same block E leave through the pad.
// `anchor` is the existing block the pad is laid out after (the bottom
// block, also when copies were placed behind it).
int deploy_exit_pad(method_compile_context* m, loop_table_record* rec, loopattribute* a, u4 anchor)
{
    bbattr* b = m->bb_table[a->last_id];
    if (!(b->flags & BB_LOOP_EXIT_MARKS) || b->succ_count == 0)
        return 1;
    u4 e = b->succ[0];
    if (!usable_exit_target(m, e) || single_level_member(rec, m->bb_table[e]))
        return 1;
    if (a->exits == nullptr)
        return 1;
    u4 leaving = 0;
    for (s4 j = 0; j < a->exit_count; j++) {
        bbattr* x = m->bb_table[a->exits[j]];
        bool to_e = false;
        for (u4 k = 0; k < x->succ_count; k++)
            to_e |= x->succ[k] == e;
        if (to_e && !plain_edge_source(x))
            return 1;
        leaving += to_e ? 1 : 0;
    }
    if (leaving == 0)
        return 1;
    if (b->succ_count == 2) {
        b->flags |= BB_BACKWARD_BRANCH;
        b->flags2 &= ~BB2_FORWARD_BRANCH;
    }
    bbattr* q = make_pad(m, b, rec, e);
    if (q == nullptr)
        return 0;
    q->flags = (q->flags & ~(BB_LOOP_EXIT_MARKS | EXIT_PAD_MARKS)) | (b->flags & (BB_LOOP_EXIT_MARKS | EXIT_PAD_MARKS));
    q->flags |= BB_LOOP_EXITING | BB_LOOP_INNERMOST_EXIT;
    u4 moved = 0;
    s4 kept = 0;
    for (s4 j = 0; j < a->exit_count; j++) {
        bbattr* x = m->bb_table[a->exits[j]];
        s4 position = -1;
        for (u4 k = 0; k < x->succ_count; k++)
            if (x->succ[k] == e)
                position = static_cast<s4>(k);
        if (position < 0) {
            a->exits[kept++] = a->exits[j];
            continue;
        }
        u4 n = retarget(x, e, q->id);
        moved += n;
        if (x->succ_count == 2) {
            if (position == 1) {
                if (x->flags & BB_BACKWARD_BRANCH)
                    x->flags &= ~BB_BACKWARD_BRANCH;
                else
                    x->flags2 |= BB2_FORWARD_BRANCH;
            } else {
                if (x->flags2 & BB2_FORWARD_BRANCH)
                    x->flags2 &= ~BB2_FORWARD_BRANCH;
                else
                    x->flags |= BB_BACKWARD_BRANCH;
            }
        }
        // A block that still leaves elsewhere keeps its exit entry once.
        bool still = false;
        for (u4 k = 0; k < x->succ_count; k++)
            still |= !single_level_member(rec, m->bb_table[x->succ[k]]) && x->succ[k] != q->id;
        if (!still)
            x->flags &= ~BB_LOOP_EXIT_MARKS;
    }
    bbattr* eb = m->bb_table[e];
    eb->pred_count = eb->pred_count + 1 > moved ? eb->pred_count + 1 - moved : 1;
    q->pred_count = moved;
    a->exits[kept++] = q->id;
    a->exit_count = static_cast<int16_t>(kept);
    add_to_level(a, q, rec);
    a->last_id = q->id;
    if (!gen_cins_info(m, static_cast<s4>(anchor), static_cast<s4>(q->id), static_cast<s4>(q->id), CINS_AFTER))
        return 0;
    return 1;
}

// Copies the controller run behind the bottom block.  1 when done (also when
// there is nothing to copy), 0 on failure.  *header_moved tells that the
// level's header is now the first block after the run.
int duplicate_loop_controllers(method_compile_context* m, loop_table_record* rec, loopattribute* a, bool* done)
{
    *done = false;
    u4 h = a->entry_id;
    // The run stops before the first block that holds an array access (or,
    // in a nest holding the transfer point, the first block carrying it).
    u4 stop = a->last_id + 1;
    for (u4 c = h; c <= a->last_id && stop > a->last_id; c++) {
        const bbattr* b = m->bb_table[c];
        if (rec->flags & LOOP_HAS_MARKED) {
            if (b->flags2 & BB2_TRANSFER_POINT)
                stop = c;
        } else {
            for (u4 k = 0; k < b->quad_count; k++)
                if (is_array_access(b->catbl[k]->opcode))
                    stop = c;
        }
    }
    if (stop == h)
        return 1;
    s4 r = detect_loop_controller(m, a, rec);
    if (r < 0)
        return 1;
    u4 last = static_cast<u4>(r);
    if (last >= stop)
        last = stop - 1;
    if (last < h || last + 1 > a->last_id)
        return 1;
    u4 bottom = a->last_id;
    bbattr* bb = m->bb_table[bottom];
    if (bb->succ_count != 1 || bb->succ[0] != h || !plain_edge_source(bb))
        return 1;
    for (u4 c = h; c <= last; c++) {
        const bbattr* b = m->bb_table[c];
        const quadruple* q = last_quad(b);
        if (!is_conditional(q->opcode) || !usable_exit_target(m, b->succ[1]) || b->quad_count == 0)
            return 1;
        for (u4 k = 0; k < b->quad_count; k++)
            if (b->catbl[k]->opcode == OPC_JSR || b->catbl[k]->opcode == OPC_SWITCH)
                return 1;
    }
    const quadruple* lq = last_quad(m->bb_table[last]);
    if (loop_reverse_condition(lq->op) == lq->op)
        return 1;
    u4 body = last + 1;

    // Copy the run; the copies fall through to each other.
    u4 first_copy = m->bb_count - 1;
    u4 run = last - h + 1;
    for (u4 i = 0; i < run; i++) {
        const bbattr* src = m->bb_table[h + i];
        bbattr* c = new_block_like(m, src);
        if (c == nullptr)
            return 0;
        c->flags = src->flags & COPY_KEPT_FLAGS & ~BB_LOOP_HEADER;
        c->flags2 = src->flags2;
        c->succ = static_cast<u4*>(jit_wmem_alloc(m->pool1, 2 * 4));
        c->succ_count = 2;
        // Each copy falls through to the next one, which takes the exit
        // block's slot only when it is made.
        c->succ[0] = body;
        if (i > 0)
            m->bb_table[c->id - 1]->succ[0] = c->id;
        c->succ[1] = src->succ[1];
        c->catbl = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, src->quad_count * sizeof(quadruple*)));
        c->quad_count = src->quad_count;
        catbl_ncopy_with_allocation(c->catbl, src->catbl, src->quad_count, m);
        m->total_quad_count += src->quad_count;
        c->pred_count = 1;
        m->bb_table[src->succ[1]]->pred_count++;
    }
    for (u4 c = h; c <= last; c++)
        m->bb_table[c]->flags &= ~BB_LOOP_HEADER;
    // The last copy jumps back to the body while the loop goes on and falls
    // through out of it.
    bbattr* lc = m->bb_table[first_copy + run - 1];
    quadruple* q = lc->catbl[lc->quad_count - 1];
    u4 out = lc->succ[1];
    q->op = loop_reverse_condition(q->op);
    q->target = body;
    lc->succ[0] = out;
    lc->succ[1] = body;
    bool backward = (lc->flags & BB_BACKWARD_BRANCH) != 0, forward = (lc->flags2 & BB2_FORWARD_BRANCH) != 0;
    lc->flags = (lc->flags & ~BB_BACKWARD_BRANCH) | (forward ? BB_BACKWARD_BRANCH : 0);
    lc->flags2 = (lc->flags2 & ~BB2_FORWARD_BRANCH) | (backward ? BB2_FORWARD_BRANCH : 0);
    m->bb_table[body]->pred_count++;
    // The bottom reaches the copies instead of the header.
    retarget(bb, h, first_copy);
    bbattr* hb = m->bb_table[h];
    if (hb->pred_count > 1)
        hb->pred_count--;
    if (!gen_cins_info(m, static_cast<s4>(bottom), static_cast<s4>(first_copy),
                       static_cast<s4>(first_copy + run - 1), CINS_AFTER))
        return 0;

    // The controller leaves the loop, the copies join it; the body's first
    // block heads the loop.
    for (u4 c = h; c <= last; c++) {
        bbattr* b = m->bb_table[c];
        remove_from_level(a, b);
        b->flags &= ~(BB_LOOP_MEMBER | BB_INNERMOST_LOOP | BB_LOOP_ENTRY_MARKS | BB_LOOP_EXIT_MARKS | BB_LOOP_FIRST
                      | BB_LOOP_LAST | BB_LOOP_MARK);
        b->loop_index = 0;
        b->loop_depth = 0;
        for (s4 j = 0; j < a->exit_count; j++)
            if (a->exits != nullptr && a->exits[j] == c)
                a->exits[j] = first_copy + (c - h);
    }
    for (u4 i = 0; i < run; i++) {
        bbattr* c = m->bb_table[first_copy + i];
        add_to_level(a, c, rec);
        c->flags |= BB_LOOP_EXITING | BB_LOOP_INNERMOST_EXIT;
    }
    bbattr* nb = m->bb_table[body];
    nb->flags |= BB_LOOP_HEAD | BB_LOOP_INNERMOST_HEAD | BB_LOOP_HEADER;
    a->entry_id = body;
    a->entry_successor = nb;
    a->first_id = body;
    a->last_id = first_copy + run - 1;
    auto* l1 = static_cast<loop_link*>(jit_wmem_alloc(m->pool1, sizeof(loop_link)));
    auto* l2 = static_cast<loop_link*>(jit_wmem_alloc(m->pool1, sizeof(loop_link)));
    l1->value = last;
    l1->next = l2;
    l2->value = first_copy + run - 1;
    l2->next = nullptr;
    a->pre_entry = l1;
    *done = true;
    return 1;
}

int transform_a_while_style_loop(method_compile_context* m, loop_table_record* rec, loopattribute* a)
{
    u4 anchor = a->last_id;             // the bottom block, before the copies
    bool done = false;
    if (!duplicate_loop_controllers(m, rec, a, &done))
        return 0;
    if (!done)
        return 1;               // the loop keeps its test at the top
    if (!deploy_entry_pad(m, rec, a))
        return 0;
    return deploy_exit_pad(m, rec, a, anchor);
}

int transform_a_dowhile_style_loop(method_compile_context* m, loop_table_record* rec, loopattribute* a)
{
    u4 anchor = a->last_id;
    if (!deploy_entry_pad(m, rec, a))
        return 0;
    return deploy_exit_pad(m, rec, a, anchor);
}

int do_dup_a_loop_controller(method_compile_context* m, loop_table_record* rec)
{
    if (rec->depth != 1 || rec->levels == nullptr)
        return 1;
    loopattribute* a = rec->levels[0];
    m->bb_table[a->first_id]->flags &= ~BB_LOOP_FIRST;
    m->bb_table[a->last_id]->flags &= ~BB_LOOP_LAST;
    int ok = 1;
    if (is_a_dowhile_style_loop(m, a))
        ok = transform_a_dowhile_style_loop(m, rec, a);
    else if (is_a_while_style_loop(m, a))
        ok = transform_a_while_style_loop(m, rec, a);
    else
        m->bb_table[a->entry_id]->flags |= BB_LOOP_HEADER;
    m->bb_table[a->first_id]->flags |= BB_LOOP_FIRST;
    m->bb_table[a->last_id]->flags |= BB_LOOP_LAST;
    return ok;
}

} // namespace

int generate_precise_linfo(method_compile_context* m)
{
    if (m->loop_count < 1)
        return 1;
    // Room for every block the reshaping may add, in the block table and in
    // the loops' block arrays.
    u4 blocks = 1;
    for (u4 i = 0; i < m->loop_count; i++) {
        loop_table_record* rec = mcc_loop(m, i);
        s4 grow = 2 * rec->depth + static_cast<s4>(rec->body->block_count) + 1;
        rec->pending_blocks = static_cast<int16_t>(grow);
        blocks += static_cast<u4>(grow);
    }
    int moved = 0;
    table_expansion(m, blocks, 0, 0, 0, 0, 1, &moved);
    for (u4 i = 0; i < m->loop_count; i++)
        mcc_loop(m, i)->pending_blocks = 0;
    if (moved && generate_dfs_list(m) != 1)
        return 0;
    for (u4 i = 0; i < m->loop_count; i++) {
        loop_table_record* rec = mcc_loop(m, i);
        if (rec->flags & LOOP_SKIP_RESHAPE)
            continue;
        if (!do_dup_a_loop_controller(m, rec))
            return 0;
    }
    if (mcc_cins_list(m) != nullptr && bb_renumbering(m, 0) == 0)
        return 0;
    return generate_dfs_list(m) == 1 ? 1 : 0;
}
