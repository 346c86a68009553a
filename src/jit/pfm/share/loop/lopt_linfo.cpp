// Loop-controller duplication, entry and exit pads and the splitting of
// imperfect nests: `generate_precise_linfo`, the last step of the loop stage
// once the loop table exists.
//
// Requires: the loop table of construct_loop_structure (each level one run of
// block numbers from its header), a valid DFS list, branches reversed along it.
// Produces: for each reshaped level an entry pad in front of it and an exit
// pad behind it (blocks holding one deleted no-op), and for a while-style
// level (test at the top, jump back at the bottom) a copy of the controller
// run placed behind the bottom block with its condition reversed, so that the
// level becomes a guarded do-while loop:
//
//     H: if !c goto X          H:  if !c goto X        (guard, out of the level)
//     body ...           =>    P:  (entry pad)
//     B: goto H                    body ...
//     X:                       B:  ...
//                              H': if c goto body      (the copied controller)
//                              Q:  (exit pad)
//                              X:
//
// A nest of several levels is reshaped from its outermost level inwards; the
// guard of a level stays in the level around it, and the pads of an inner
// level lie in the outer levels.  A nest whose outer levels hold more than a
// controller run in front of the next level (and that the conditions of
// nest_stops_at do not keep whole) is first split: its outer levels become a
// collapsed region of their own, the enclosing record of the nest that
// remains.
//
// New blocks take the exit block's slot (the exit block moves up), are
// recorded as code insertions and laid out by one bb_renumbering at the end;
// the loop table names them, and renumbering rewrites it.
//
// A level is left as it is when anything around it is not a plain edge: a
// predecessor or exit ending in a switch, a subroutine call, a guard or a
// two-target jump, a header that is a handler or subroutine entry, an exit
// into the method's exit block or into another loop's header, and, for an
// inner level, a controller or exit edge that leaves the level around it.
// Each step either refuses before it changes anything or completes; after
// a nest of several levels its block marks are set again from its tables.
//
// The splitting of imperfect nests is in lopt_nestsplit.cpp, the limit
// loaded from an int array or an array's length in lopt_limitload.cpp.
#include <string.h>

#include "base/base.h"
#include "frontend/mi_prescan.h"
#include "dataflow/dataflow.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "loop/loop.h"
#include "loop/lopt_linfo.h"

namespace {

constexpr u4 LOOP_SKIP_RESHAPE = LOOP_INVALID | LOOP_NO_RESHAPE | LOOP_IN_TRY_REGION;
constexpr u4 PAD_DROPPED_FLAGS = 0x8dd8;        // loop marks a pad does not take from the header
constexpr u4 BB_NEW_BLOCK = 0x4;                // made by a loop reshaping
constexpr u4 COPY_KEPT_FLAGS = 0xbfff7000;      // what a controller copy keeps of its block
constexpr u4 EXIT_PAD_MARKS = 0x8201;           // loop marks an exit pad takes from the bottom block
constexpr u4 LOOP_TRANSFER_KEPT = 0x100;        // set with the transfer point's nest elsewhere; only tested here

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

} // namespace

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

namespace {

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


bool in_range(const loopattribute* a, u4 id) { return id >= a->first_id && id <= a->last_id; }

// ---- membership and the level tables ---------------------------------------------------

loopattribute* level_of(loop_table_record* rec, s4 k)
{
    return rec->levels != nullptr ? rec->levels[k] : rec->body;
}

} // namespace

// b lies in level k of the record: its innermost level is k or one inside.
bool in_level(const loop_table_record* rec, const bbattr* b, s4 k)
{
    return (b->flags & BB_LOOP_MEMBER) && !(b->flags & BB_DEAD) && b->loop_index == static_cast<int16_t>(rec->id)
           && static_cast<s4>(b->loop_depth) <= k;
}


// b's innermost level is level k of the record.
bool own_block(const loop_table_record* rec, const bbattr* b, s4 k)
{
    return in_level(rec, b, k) && static_cast<s4>(b->loop_depth) == k;
}


bool in_level_id(method_compile_context* m, const loop_table_record* rec, u4 id, s4 k)
{
    return id < m->bb_count && in_level(rec, m->bb_table[id], k);
}

namespace {

// Kinds of a level, for its marks: 3 the only level, 2 the outermost of a
// deeper nest, 0 its innermost, 1 the levels between.
constexpr s4 KIND_INNERMOST = 0, KIND_BETWEEN = 1, KIND_OUTERMOST = 2, KIND_SINGLE = 3;

s4 level_kind(const loop_table_record* rec, s4 k)
{
    if (rec->depth <= 1)
        return KIND_SINGLE;
    if (k == rec->depth - 1)
        return KIND_OUTERMOST;
    return k == 0 ? KIND_INNERMOST : KIND_BETWEEN;
}

// The caller made sure of the room (room_for_reshaping).
void append_block(loopattribute* a, bbattr* b)
{
    if (a->block_count < a->capacity)
        a->blocks[a->block_count++] = b;
}

bool has_block(const loopattribute* a, const bbattr* b)
{
    for (u4 j = 0; j < a->block_count; j++)
        if (a->blocks[j] == b)
            return true;
    return false;
}

void unlink_value(loop_link** list, u4 value)
{
    for (loop_link** l = list; *l != nullptr;)
        if ((*l)->value == value)
            *l = (*l)->next;
        else
            l = &(*l)->next;
}

void push_link(method_compile_context* m, loop_link** list, u4 value)
{
    auto* l = static_cast<loop_link*>(jit_wmem_alloc(m->pool1, sizeof(loop_link)));
    l->value = value;
    l->next = *list;
    *list = l;
}

} // namespace

// The edges that leave level k.
s4 level_exit_count(method_compile_context* m, loop_table_record* rec, s4 k)
{
    loopattribute* a = level_of(rec, k);
    s4 n = 0;
    for (u4 j = 0; j < a->block_count; j++) {
        const bbattr* b = a->blocks[j];
        for (u4 s = 0; s < b->succ_count; s++)
            if (!in_level_id(m, rec, b->succ[s], k))
                n++;
    }
    return n;
}


// A new block joins the collapsed regions around the record: the block
// tables of every enclosing record.
void add_bbs_into_loop_bb_table_if_outer_is_invalid(method_compile_context* m, loop_table_record* rec, bbattr* b)
{
    (void)m;
    for (loop_table_record* e = rec->enclosing; e != nullptr; e = e->enclosing)
        if (e->body != nullptr && !has_block(e->body, b))
            append_block(e->body, b);
}

// b joins level k and every level outside it (the main attribute of a
// collapsed region), and the enclosing regions.
void add_bbs_into_loop_bb_table(method_compile_context* m, loop_table_record* rec, s4 k, bbattr* b)
{
    if (rec->levels == nullptr || (rec->flags & LOOP_INVALID)) {
        append_block(rec->body, b);
        k = 0;
    } else {
        for (s4 j = k; j < rec->depth; j++)
            append_block(rec->levels[j], b);
    }
    b->loop_index = static_cast<int16_t>(rec->id);
    b->loop_depth = static_cast<u2>(k);
    b->flags |= BB_LOOP_MEMBER;
    if (rec->flags & LOOP_INVALID)
        b->flags |= BB_LOOP_INVALID;
    add_bbs_into_loop_bb_table_if_outer_is_invalid(m, rec, b);
}

// b leaves level k's block table (the last entry takes its place).  It stays
// in the levels outside k; leaving the outermost level it leaves the nest
// and belongs to the nearest enclosing region, if any.
void remove_bbs_from_loop_bb_table(method_compile_context* m, loop_table_record* rec, s4 k, bbattr* b)
{
    (void)m;
    loopattribute* a = level_of(rec, k);
    for (u4 j = 0; j < a->block_count; j++)
        if (a->blocks[j] == b) {
            a->blocks[j] = a->blocks[a->block_count - 1];
            a->block_count--;
            a->capacity--;
            break;
        }
    if (k + 1 < rec->depth) {
        b->loop_depth = static_cast<u2>(k + 1);
        return;
    }
    b->loop_depth = 0;
    if (rec->enclosing != nullptr) {
        b->loop_index = static_cast<int16_t>(rec->enclosing->id);
        b->flags |= BB_LOOP_MEMBER | BB_LOOP_INVALID;
    } else {
        b->loop_index = 0;
        b->flags &= ~BB_LOOP_MEMBER;
    }
}

// A controller block that left a level of the given kind loses that level's
// header and exit marks.
void reset_entry_exit(bbattr* b, s4 kind, s4 pad_kind)
{
    if (kind == KIND_OUTERMOST || kind == KIND_SINGLE)
        b->flags &= ~(BB_LOOP_HEAD | BB_LOOP_EXITING);
    if (kind == KIND_INNERMOST || kind == KIND_SINGLE)
        b->flags &= ~(BB_LOOP_INNERMOST_HEAD | BB_LOOP_INNERMOST_EXIT);
    if (kind != KIND_OUTERMOST && pad_kind == KIND_OUTERMOST)
        b->flags &= ~(BB_LOOP_INNER_HEAD | BB_LOOP_INNER_EXIT);
}

namespace {

bool usable_exit_target(method_compile_context* m, u4 x)
{
    if (x == 0 || x + 1 >= m->bb_count)
        return false;
    return !(m->bb_table[x]->flags & (BB_LOOP_HEAD | BB_LOOP_HEADER));
}

} // namespace

// ---- shapes ---------------------------------------------------------------------------

int is_a_dowhile_style_loop(method_compile_context* m, loopattribute* a)
{
    if (a->entry_id != a->first_id)
        return 0;
    const bbattr* h = m->bb_table[a->entry_id];
    const bbattr* b = m->bb_table[a->last_id];
    // The bottom block is the level's own.
    if (!(b->flags & BB_LOOP_MEMBER) || b->loop_index != h->loop_index || b->loop_depth != static_cast<u2>(a->level))
        return 0;
    return b->succ_count == 2 && b->succ[0] == a->last_id + 1 && in_range(a, b->succ[1]);
}

int is_a_while_style_loop(method_compile_context* m, loopattribute* a)
{
    const bbattr* h = m->bb_table[a->entry_id];
    const bbattr* b = m->bb_table[a->last_id];
    if (h->loop_depth != static_cast<u2>(a->level))
        return 0;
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
s4 detect_loop_controller(method_compile_context* m, loopattribute* a, loop_table_record* rec)
{
    s4 last = -1;
    s4 k = a->level;
    for (u4 c = a->entry_id; c <= a->last_id; c++) {
        const bbattr* b = m->bb_table[c];
        const quadruple* q = last_quad(b);
        if (b->succ_count != 2 || !own_block(rec, b, k) || b->succ[0] != c + 1 || in_level_id(m, rec, b->succ[1], k)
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
    s4 k = a->level;
    u4 h = a->entry_id;
    bbattr* hb = m->bb_table[h];
    if (hb->flags & (BB_HANDLER | BB_SUBROUTINE))
        return 1;
    // Incoming blocks outside the level (the latches stay).
    auto outside_level = [&](u4 v) { return v == 0 || !in_level_id(m, rec, v, k); };
    u4 outside = 0;
    for (loop_link* l = a->pre_entry; l != nullptr; l = l->next) {
        u4 v = l->value;
        if (!outside_level(v))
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
    for (loop_link* l = a->pre_entry; l != nullptr; l = l->next)
        if (outside_level(l->value))
            moved += retarget(m->bb_table[l->value], h, p->id);
    // Levels sharing the header: the inner ones are entered from the pad
    // only; the outer ones take the pad as their header, and the latches of
    // this level no longer enter them.
    for (s4 j = 0; rec->levels != nullptr && j < rec->depth; j++) {
        loopattribute* o = rec->levels[j];
        if (j == k || o->entry_id != h)
            continue;
        if (j < k) {
            for (loop_link* l = a->pre_entry; l != nullptr; l = l->next)
                if (outside_level(l->value))
                    unlink_value(&o->pre_entry, l->value);
            push_link(m, &o->pre_entry, p->id);
        } else {
            for (loop_link* l = a->pre_entry; l != nullptr; l = l->next)
                if (!outside_level(l->value))
                    unlink_value(&o->pre_entry, l->value);
            if (o->first_id == a->first_id)
                o->first_id = p->id;
            o->entry_id = p->id;
            o->entry_successor = p;
        }
    }
    p->pred_count = moved;
    hb->pred_count = hb->pred_count + 1 > moved ? hb->pred_count + 1 - moved : 1;
    // The pad heads the level now.
    u4 marks = hb->flags & (BB_LOOP_HEAD | BB_LOOP_INNER_HEAD | BB_LOOP_INNERMOST_HEAD);
    hb->flags &= ~marks;
    p->flags |= marks | BB_LOOP_HEAD | BB_LOOP_INNERMOST_HEAD;
    add_bbs_into_loop_bb_table(m, rec, k, p);
    u4 old_lowest = a->first_id;
    a->entry_block = p;
    a->entry_successor = p;
    a->entry_id = p->id;
    a->first_id = p->id;
    if (!gen_cins_info(m, static_cast<s4>(old_lowest), static_cast<s4>(p->id), static_cast<s4>(p->id), CINS_BEFORE))
        return 0;
    return 1;
}

// Exit pad behind the level's highest block B: the blocks that leave the
// level to B's fall-through block E leave through the pad.  For the
// outermost level these are the exiting blocks of its array; for an inner
// level its own blocks with an edge to E, which must lie in the level
// around it.  `anchor` is the existing block the pad is laid out after (the
// bottom block, also when copies were placed behind it).
int deploy_exit_pad(method_compile_context* m, loop_table_record* rec, loopattribute* a, u4 anchor)
{
    s4 k = a->level;
    bool outermost = k + 1 >= rec->depth;
    bbattr* b = m->bb_table[a->last_id];
    if (b->succ_count == 0)
        return 1;
    u4 e = b->succ[0];
    if (!usable_exit_target(m, e) || in_level_id(m, rec, e, k))
        return 1;
    if (!outermost && !in_level_id(m, rec, e, k + 1))
        return 1;
    if (outermost && a->exits == nullptr)
        return 1;
    // The blocks that leave to E.
    u4 candidates = outermost ? static_cast<u4>(a->exit_count) : a->block_count;
    auto candidate = [&](u4 j) -> bbattr* { return outermost ? m->bb_table[a->exits[j]] : a->blocks[j]; };
    auto leaves_to_e = [&](const bbattr* x) {
        for (u4 s = 0; s < x->succ_count; s++)
            if (x->succ[s] == e)
                return true;
        return false;
    };
    u4 leaving = 0;
    for (u4 j = 0; j < candidates; j++) {
        bbattr* x = candidate(j);
        if (leaves_to_e(x) && !plain_edge_source(x))
            return 1;
        leaving += leaves_to_e(x) ? 1 : 0;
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
    for (u4 j = 0; j < candidates; j++) {
        bbattr* x = candidate(j);
        s4 position = -1;
        for (u4 s = 0; s < x->succ_count; s++)
            if (x->succ[s] == e)
                position = static_cast<s4>(s);
        if (position < 0) {
            if (outermost)
                a->exits[kept++] = a->exits[j];
            continue;
        }
        moved += retarget(x, e, q->id);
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
        for (u4 s = 0; s < x->succ_count; s++)
            still |= !in_level_id(m, rec, x->succ[s], k) && x->succ[s] != q->id;
        if (!still)
            x->flags &= ~BB_LOOP_EXIT_MARKS;
    }
    bbattr* eb = m->bb_table[e];
    eb->pred_count = eb->pred_count + 1 > moved ? eb->pred_count + 1 - moved : 1;
    q->pred_count = moved;
    if (outermost) {
        a->exits[kept++] = q->id;
        a->exit_count = static_cast<int16_t>(kept);
    }
    add_bbs_into_loop_bb_table(m, rec, k, q);
    a->last_id = q->id;
    if (!outermost)
        a->exit_count = static_cast<int16_t>(level_exit_count(m, rec, k));
    if (!gen_cins_info(m, static_cast<s4>(anchor), static_cast<s4>(q->id), static_cast<s4>(q->id), CINS_AFTER))
        return 0;
    return 1;
}

// Copies the controller run behind the bottom block.  1 when done (also when
// there is nothing to copy), 0 on failure.  *done tells that the level's
// header is now the first block after the run.
int duplicate_loop_controllers(method_compile_context* m, loop_table_record* rec, loopattribute* a, bool* done)
{
    *done = false;
    s4 k = a->level;
    bool outermost = k + 1 >= rec->depth;
    u4 h = a->entry_id;
    if (h != a->first_id)
        return 1;
    // The run stops before the first block that holds an array access or,
    // in a nest holding the transfer point elsewhere than at this header,
    // before the block that carries it (array accesses are copied with the
    // test there).  A transfer that resumes at the header resumes at the
    // controller left in front of the loop: it tests the condition as the
    // header did and enters the body through the entry pad, as the loop's
    // other entries do, so such a loop is rotated like any other.
    bool by_transfer = (rec->flags & LOOP_HAS_MARKED) && !(m->bb_table[h]->flags2 & BB2_TRANSFER_POINT);
    // A header testing against an element the level cannot change is
    // copied with its load.
    s4 limit_first = -1, limit_load = -1;
    bool limit_element = !by_transfer && limit_element_header(m, a, &limit_first, &limit_load);
    u4 stop = a->last_id + 1;
    for (u4 c = h; c <= a->last_id && stop > a->last_id; c++) {
        const bbattr* b = m->bb_table[c];
        if (by_transfer) {
            if (b->flags2 & BB2_TRANSFER_POINT)
                stop = c;
        } else if (c != h || !limit_element) {
            for (u4 i = 0; i < b->quad_count; i++)
                if (is_array_access(b->catbl[i]->opcode))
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
    if (bb->succ_count != 1 || bb->succ[0] != h || !plain_edge_source(bb) || !own_block(rec, bb, k))
        return 1;
    // Every latch moves to the copies: one left on the old header would
    // run the guard and the entry pad again on each of its trips, so that
    // the pad would not be entered once per entry of the level.
    for (loop_link* l = a->pre_entry; l != nullptr; l = l->next) {
        u4 v = l->value;
        if (v == 0 || !in_level_id(m, rec, v, k))
            continue;
        if (v >= h && v <= last)
            return 1;           // a controller block that loops to the header
        if (!plain_edge_source(m->bb_table[v]))
            return 1;
    }
    for (u4 c = h; c <= last; c++) {
        const bbattr* b = m->bb_table[c];
        const quadruple* q = last_quad(b);
        if (!is_conditional(q->opcode) || !usable_exit_target(m, b->succ[1]) || b->quad_count == 0)
            return 1;
        // An inner level's controller leaves only into the level around it,
        // so that the exits of the outer levels stay as they are.
        if (!outermost && !in_level_id(m, rec, b->succ[1], k + 1))
            return 1;
        for (u4 i = 0; i < b->quad_count; i++)
            if (b->catbl[i]->opcode == OPC_JSR || b->catbl[i]->opcode == OPC_SWITCH)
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
        c->flags2 = src->flags2 & ~(BB2_TRANSFER_POINT | BB2_TRANSFER_PC);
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
    bool limit_length = limit_element && m->bb_table[h]->catbl[limit_load]->opcode == OPC_ARRAYLENGTH;
    if (limit_element && !keep_limit_in_local(m, m->bb_table[h], m->bb_table[first_copy], limit_first, limit_load))
        return 0;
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
    // The latches reach the copies instead of the header.
    bbattr* hb = m->bb_table[h];
    u4 latches = 0;
    for (loop_link* l = a->pre_entry; l != nullptr; l = l->next)
        if (l->value != 0 && in_level_id(m, rec, l->value, k))
            latches += retarget(m->bb_table[l->value], h, first_copy);
    m->bb_table[first_copy]->pred_count = latches;
    hb->pred_count = hb->pred_count > latches ? hb->pred_count - latches : 1;
    // A transfer resuming at the old header resumes in front of the loop
    // now: the block holding the transfer pc (the latch whose backward jump
    // the interpreter took) is named by the header as well, so that the
    // loop optimizer finds no transfer inside the loop and treats it as any
    // other loop.  The interpreter's locals come over the back edge, which
    // no longer reaches the header: the copy propagation, which takes the
    // transfer entry for a block that passes every fact on, must keep at the
    // header only the facts that the loop cannot have changed, or it would
    // fold the header's test with the values the locals have before the loop
    // (fault mended: a nest whose inner counter started at a constant ran its
    // body once more when the interpreter handed over with that counter at
    // its limit).
    if (hb->flags2 & BB2_TRANSFER_POINT) {
        hb->flags2 |= BB2_NO_FACTS;
        for (u4 j = 0; j < a->block_count; j++)
            move_mmi_transfer_pc(m, a->blocks[j], hb);
        if (hist_fp != nullptr)
            jit_hist_printf("Loop %u of [%s] rotated: the transfer resumes at the test in front of it\n", rec->id,
                            m->mb != nullptr ? m->mb->name : "?");
    }
    if (!gen_cins_info(m, static_cast<s4>(bottom), static_cast<s4>(first_copy),
                       static_cast<s4>(first_copy + run - 1), CINS_AFTER))
        return 0;

    // The controller leaves the level, the copies join it; the body's first
    // block heads the level.
    s4 kind = level_kind(rec, k);
    for (u4 c = h; c <= last; c++) {
        bbattr* b = m->bb_table[c];
        remove_bbs_from_loop_bb_table(m, rec, k, b);
        reset_entry_exit(b, kind, KIND_OUTERMOST);
        if (outermost)
            b->flags &= ~(BB_INNERMOST_LOOP | BB_LOOP_ENTRY_MARKS | BB_LOOP_EXIT_MARKS | BB_LOOP_FIRST | BB_LOOP_LAST
                          | BB_LOOP_MARK | (rec->enclosing == nullptr ? BB_LOOP_MEMBER : 0));
        for (s4 j = 0; a->exits != nullptr && j < a->exit_count; j++)
            if (a->exits[j] == c)
                a->exits[j] = first_copy + (c - h);
    }
    for (u4 i = 0; i < run; i++) {
        bbattr* c = m->bb_table[first_copy + i];
        add_bbs_into_loop_bb_table(m, rec, k, c);
        c->flags |= BB_LOOP_EXITING | BB_LOOP_INNERMOST_EXIT;
    }
    bbattr* nb = m->bb_table[body];
    nb->flags |= BB_LOOP_HEAD | BB_LOOP_INNERMOST_HEAD | BB_LOOP_HEADER;
    a->entry_id = body;
    a->entry_successor = nb;
    a->first_id = body;
    a->last_id = first_copy + run - 1;
    a->pre_entry = nullptr;
    push_link(m, &a->pre_entry, first_copy + run - 1);
    push_link(m, &a->pre_entry, last);
    // An inner level headed by the body's first block is now also entered
    // from the last copy.
    for (s4 j = 0; rec->levels != nullptr && j < k; j++)
        if (rec->levels[j]->entry_id == body)
            push_link(m, &rec->levels[j]->pre_entry, first_copy + run - 1);
    if (!outermost)
        a->exit_count = static_cast<int16_t>(level_exit_count(m, rec, k));
    if (limit_element && k == 0)
        rec->flags |= LOOP_LIMIT_ELEMENT;
    if (limit_element && hist_fp != nullptr)
        jit_hist_printf("Loop %u of [%s]: limit %s loaded once in front\n", rec->id,
                        m->mb != nullptr ? m->mb->name : "?", limit_length ? "length" : "element");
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

} // namespace

// Sets the loop marks, levels and table index of a nest's blocks again from
// its level tables, as the loop-table builder gives them; `old` holds the
// blocks the nest had before (a block that left it loses its marks).
void mark_nest_blocks(method_compile_context* m, loop_table_record* rec, bbattr** old, u4 old_count)
{
    constexpr u4 level_marks = BB_LOOP_MEMBER | BB_LOOP_ENTRY_MARKS | BB_LOOP_EXIT_MARKS | BB_LOOP_FIRST
                               | BB_LOOP_LAST | BB_LOOP_MARK | BB_INNERMOST_LOOP;
    s4 depth = rec->depth;
    for (u4 j = 0; j < old_count; j++) {
        bbattr* b = old[j];
        if (b->loop_index != static_cast<int16_t>(rec->id) || !(b->flags & BB_LOOP_MEMBER))
            continue;           // left to an enclosing region, or outside
        b->flags &= ~level_marks;
        b->loop_index = 0;
        b->loop_depth = 0;
    }
    for (s4 k = depth; k-- > 0;) {
        loopattribute* a = rec->levels[k];
        for (u4 j = 0; j < a->block_count; j++) {
            bbattr* b = a->blocks[j];
            b->flags = (b->flags & ~level_marks) | BB_LOOP_MEMBER;
            b->loop_index = static_cast<int16_t>(rec->id);
            b->loop_depth = static_cast<u2>(k);
        }
    }
    for (s4 k = depth; k-- > 0;) {
        loopattribute* a = rec->levels[k];
        bool inner = k + 1 < depth, innermost = k == 0;
        for (u4 j = 0; j < a->block_count; j++) {
            bbattr* b = a->blocks[j];
            if (inner)
                b->flags |= BB_LOOP_MARK;
            if (innermost)
                b->flags |= BB_INNERMOST_LOOP;
            bool exiting = false;
            for (u4 s = 0; s < b->succ_count; s++)
                exiting |= !in_level_id(m, rec, b->succ[s], k);
            if (exiting)
                b->flags |= BB_LOOP_EXITING | (inner ? BB_LOOP_INNER_EXIT : 0) | (innermost ? BB_LOOP_INNERMOST_EXIT : 0);
        }
        bbattr* h = m->bb_table[a->entry_id];
        h->flags |= BB_LOOP_HEAD | (inner ? BB_LOOP_INNER_HEAD : 0) | (innermost ? BB_LOOP_INNERMOST_HEAD : 0);
    }
    m->bb_table[rec->body->first_id]->flags |= BB_LOOP_FIRST;
    m->bb_table[rec->body->last_id]->flags |= BB_LOOP_LAST;
}

namespace {

// The level of the block carrying the transfer point within the nest, or -1.
s4 transfer_point_level(const loop_table_record* rec)
{
    const loopattribute* a = rec->body;
    for (u4 j = 0; j < a->block_count; j++)
        if (a->blocks[j]->flags2 & BB2_TRANSFER_POINT)
            return a->blocks[j]->loop_depth;
    return -1;
}

// Room that the reshaping of a nest may need in each of its tables and in
// those of its enclosing regions (table_expansion gave it).
bool room_for_reshaping(const loop_table_record* rec)
{
    u4 need = 2 * static_cast<u4>(rec->depth) + rec->body->block_count;
    for (s4 k = 0; k < rec->depth; k++) {
        const loopattribute* a = rec->levels[k];
        if (a->capacity < a->block_count || a->capacity - a->block_count < need)
            return false;
    }
    for (const loop_table_record* e = rec->enclosing; e != nullptr; e = e->enclosing)
        if (e->body->capacity < e->body->block_count || e->body->capacity - e->body->block_count < need)
            return false;
    return true;
}

int do_dup_a_loop_controller(method_compile_context* m, loop_table_record* rec)
{
    if (rec->levels == nullptr || rec->depth < 1 || !room_for_reshaping(rec))
        return 1;
    s4 depth = rec->depth;
    loopattribute* main = rec->body;
    u4 old_count = main->block_count;
    bbattr** old = nullptr;
    if (depth > 1) {
        old = static_cast<bbattr**>(jit_wmem_alloc(m->pool2, old_count * sizeof(bbattr*)));
        memcpy(old, main->blocks, old_count * sizeof(bbattr*));
    }
    m->bb_table[main->first_id]->flags &= ~BB_LOOP_FIRST;
    m->bb_table[main->last_id]->flags &= ~BB_LOOP_LAST;
    int ok = 1;
    for (s4 k = depth; ok && k-- > 0;) {
        loopattribute* a = rec->levels[k];
        bbattr* h = m->bb_table[a->entry_id];
        if (!own_block(rec, h, k)) {
            h->flags |= BB_LOOP_HEADER;
            continue;
        }
        if (is_a_dowhile_style_loop(m, a)) {
            ok = transform_a_dowhile_style_loop(m, rec, a);
        } else if (is_a_while_style_loop(m, a)) {
            ok = transform_a_while_style_loop(m, rec, a);
            constexpr u4 both = LOOP_HAS_MARKED | LOOP_TRANSFER_KEPT;
            if ((rec->flags & both) == both && (rec->flags & LOOP_VERSIONED) && k != depth - 1
                && transfer_point_level(rec) != depth - 1)
                rec->flags &= ~LOOP_VERSIONED;
        } else {
            h->flags |= BB_LOOP_HEADER;
        }
    }
    m->bb_table[main->first_id]->flags |= BB_LOOP_FIRST;
    m->bb_table[main->last_id]->flags |= BB_LOOP_LAST;
    if (depth > 1) {
        mark_nest_blocks(m, rec, old, old_count);
    }
    return ok;
}

} // namespace

// Step 2 of the reshaping: room for the blocks every nest may add (twice its
// levels, a controller copy of each of its blocks and one more); a collapsed
// region may receive the blocks of every nest before it.
u4 calc_bb_table_size_for_dup_loop_controller(method_compile_context* m, u4* out_blocks, u4* out_regions,
                                              int* out_flag)
{
    u4 blocks = 1;
    for (u4 i = 0; i < m->loop_count; i++) {
        loop_table_record* rec = mcc_loop(m, i);
        u4 grow = 2 * static_cast<u4>(rec->depth) + rec->body->block_count + 1;
        if ((rec->flags & LOOP_INVALID) && grow < blocks)
            grow = blocks;
        if (grow > 0x7FFF)
            grow = 0x7FFF;
        rec->pending_blocks = static_cast<int16_t>(grow);
        blocks += grow;
    }
    *out_blocks = blocks;
    *out_regions = 0;
    *out_flag = blocks > 1;
    return blocks;
}

int generate_precise_linfo(method_compile_context* m)
{
    if (m->loop_count < 1)
        return 1;
    // Room for every block the reshaping may add, in the block table and in
    // the loops' block arrays, and a record for each nest that may be split.
    u4 blocks = 0, regions = 0;
    int grow = 0;
    calc_bb_table_size_for_dup_loop_controller(m, &blocks, &regions, &grow);
    u4 deep = 0;
    for (u4 i = 0; i < m->loop_count; i++)
        deep += mcc_loop(m, i)->depth > 1 ? 1 : 0;
    int moved = 0;
    table_expansion(m, blocks, 0, deep, 0, 0, 1, &moved);
    for (u4 i = 0; i < m->loop_count; i++)
        mcc_loop(m, i)->pending_blocks = 0;
    if (moved && generate_dfs_list(m) != 1)
        return 0;
    u4 nests = m->loop_count;
    for (u4 i = 0; i < nests; i++) {
        loop_table_record* rec = mcc_loop(m, i);
        if ((rec->flags & SPLIT_TEST_MASK) != LOOP_HAS_MARKED)
            split_imperfect_nest(m, rec);
    }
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
