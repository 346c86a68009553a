// Regenerating loop versions as blocks and replacing the loop in the method.
//
// Requires the loop's versions to be scheduled (lopt_schedule.cpp) and the
// versioning tests to be collected (lopt_vtest.cpp).  Produces new blocks
// with their quadruples, successors and loop records, and turns the old
// loop's blocks into deleted blocks that renumbering (lopt_bbrenum.cpp)
// drops.  Invalidates the DFS list and the block numbering.
#include <string.h>

#include "dataflow/dataflow.h"
#include "base/base.h"
#include "frontend/bb.h"
#include "base/vmlink.h"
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
    if (q->opcode >= OPC_ICALL && q->opcode <= OPC_CALL_MARK) {
        mcc_call_quads(m)++;
        u4 kind = quad_kind_nibble(q);
        if (kind == 10 || kind == 11)
            mcc_call_quads_10_11(m)++;
    }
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
    if (p->flags & PDGN_FORWARD_BRANCH)
        b->flags2 |= BB2_FORWARD_BRANCH;
    if (p->flags & PDGN_FLUSH_TEST)
        b->flags2 |= BB2_FLUSH_TEST;
    if (p->flags & PDGN_REGEN_CARRIED)
        b->flags2 |= BB2_REGEN_CARRIED;
    if (p->flags & PDGN_RARE)
        b->flags2 |= BB2_RARE;
    if (p->flags & PDGN_TRANSFER_POINT)
        b->flags2 |= BB2_TRANSFER_POINT;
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

// ---- a version as blocks --------------------------------------------------------------

namespace {

constexpr u4 BB_RESHAPE_PAD = 0x4;      // block made by loop reshaping (an entry or exit pad)

template <class T> T* zalloc(method_compile_context* m, u4 count)
{
    auto* p = static_cast<T*>(jit_wmem_alloc(m->pool1, (count > 0 ? count : 1) * sizeof(T)));
    if (p != nullptr)
        memset(p, 0, (count > 0 ? count : 1) * sizeof(T));
    return p;
}

// The node in front of the loop's cycle that loop reshaping made; null when
// the loop has no entry pad.
pdg_node* entry_pad_node(version_info* v, const loop_table_record* old)
{
    if (v->entry == nullptr || v->entry->succs == nullptr)
        return nullptr;
    pdg_node* p = v->entry->succs->target;
    if (p == nullptr || p->block == nullptr || !(p->block->flags & BB_RESHAPE_PAD))
        return nullptr;
    if (old->body != nullptr && old->body->entry_block != nullptr && old->body->entry_block != p->block)
        return nullptr;
    pdg_itvl* outermost = v->intervals;
    for (u4 j = 0; outermost != nullptr && j < outermost->node_count; j++)
        if (outermost->nodes[j] == p)
            return nullptr;         // a pad inside the cycle is an ordinary block
    return p;
}

// An empty pad gets no block: the loop is entered from the test blocks or
// the old entering blocks instead.  Earlier passes place code in the pad (a
// hoisted invariant, the first value of a derived induction variable);
// dropping the pad would lose it, so a pad that computes anything becomes
// the version's first block and heads its outermost level, as it headed the
// old loop.
bool pad_holds_code(const pdg_node* p)
{
    for (pdg_statement* s = p->statements; s != nullptr; s = s->next)
        for (u4 i = 0; i < s->count; i++)
            if (!skipped_node(s->nodes[i]))
                return true;
    return false;
}

// Intervals ordered innermost first (deepest detection level first), the
// order of a loop record's level array.
u4 ordered_intervals(version_info* v, pdg_itvl** out)
{
    u4 n = 0, deepest = 0;
    for (pdg_itvl* it = v->intervals; it != nullptr; it = it->next) {
        n++;
        deepest = it->level > deepest ? it->level : deepest;
    }
    if (out == nullptr)
        return n;
    u4 k = 0;
    for (u4 level = deepest + 1; level-- > 0;)
        for (pdg_itvl* it = v->intervals; it != nullptr; it = it->next)
            if (it->level == level)
                out[k++] = it;
    return n;
}

} // namespace

int generate_versioned_loop_body(version_info* v, loop_table_record* old, method_compile_context* m)
{
    pdg_node* pad = entry_pad_node(v, old);
    pdg_node* head_pad = nullptr;
    if (pad != nullptr && pad_holds_code(pad)) {
        head_pad = pad;
        pad = nullptr;
        v->flags |= VERSION_PAD_BLOCK;
    }
    u4 max_id = v->pdg_node_count;
    bbattr** map = zalloc<bbattr*>(m, max_id + 1);
    v->new_blocks = zalloc<bbattr*>(m, v->rpo_count);
    v->new_successors = zalloc<bbattr**>(m, v->rpo_count);
    if (map == nullptr || v->new_blocks == nullptr || v->new_successors == nullptr)
        return 0;
    // 1. One block per node in reverse postorder.
    u4 count = 0;
    pdg_node** nodes = zalloc<pdg_node*>(m, v->rpo_count);
    if (nodes == nullptr)
        return 0;
    for (u4 i = 0; i < v->rpo_count; i++) {
        pdg_node* x = v->rpo[i];
        if (x == nullptr || x == v->entry || x == v->exit || x == pad || x->block == nullptr)
            continue;
        bbattr* b = generate_bbattr_from_pdg_node(x, m);
        if (b == nullptr)
            return 0;
        map[x->id] = b;
        nodes[count] = x;
        v->new_blocks[count++] = b;
    }
    v->new_block_count = count;
    // 2. Successors by branch index.
    for (u4 i = 0; i < count; i++) {
        pdg_node* x = nodes[i];
        bbattr* b = v->new_blocks[i];
        u4 n = 0;
        for (pdg_link* l = x->succs; l != nullptr; l = l->next)
            n = l->number + 1u > n ? l->number + 1u : n;
        bbattr** succ = zalloc<bbattr*>(m, n);
        b->succ = zalloc<u4>(m, n);
        if (succ == nullptr || b->succ == nullptr)
            return 0;
        for (pdg_link* l = x->succs; l != nullptr; l = l->next) {
            pdg_node* t = l->target;
            if ((l->flags & PDGL_EXIT) || t == v->exit)
                succ[l->number] = l->outside;
            else if (t == pad && t->succs != nullptr)
                succ[l->number] = map[t->succs->target->id];
            else
                succ[l->number] = map[t->id];
            if (succ[l->number] == nullptr)
                return 0;
        }
        b->succ_count = n;
        v->new_successors[i] = succ;
    }
    // 3. The loop record: one level per interval, innermost first.  A
    // simplified version's cycles lie side by side inside code that runs
    // once: its outermost level is one more, holding every block and headed
    // by the version's first block, as the old outer loop was.
    auto* rec = zalloc<loop_table_record>(m, 1);
    bool simplified = (v->flags & VERSION_SIMPLIFIED) != 0 && count > 0;
    u4 depth = ordered_intervals(v, nullptr) + (simplified ? 1 : 0);
    if (rec == nullptr || depth == 0)
        return 0;
    pdg_itvl** itvls = zalloc<pdg_itvl*>(m, depth);
    rec->levels = zalloc<loopattribute*>(m, depth);
    if (itvls == nullptr || rec->levels == nullptr)
        return 0;
    ordered_intervals(v, itvls);
    rec->depth = static_cast<int16_t>(depth);
    rec->later[3] = old->later[3];
    rec->enclosing = old->enclosing;
    rec->outer_invalid_id = old->outer_invalid_id;
    rec->state = old->state;
    for (u4 k = 0; k < depth; k++) {
        pdg_itvl* it = itvls[k];
        bool outermost = k + 1 == depth, inner = !outermost, innermost = k == 0;
        auto* a = zalloc<loopattribute>(m, 1);
        if (a == nullptr)
            return 0;
        rec->levels[k] = a;
        a->level = static_cast<int16_t>(k);
        u4 members = outermost ? count : it->node_count;
        a->blocks = zalloc<bbattr*>(m, members);
        a->exits = zalloc<u4>(m, members);
        if (a->blocks == nullptr || a->exits == nullptr)
            return 0;
        a->capacity = members;
        if (outermost) {
            memcpy(a->blocks, v->new_blocks, count * sizeof(bbattr*));
            a->block_count = count;
        } else {
            for (u4 j = 0; j < it->node_count; j++)
                if (map[it->nodes[j]->id] != nullptr)
                    a->blocks[a->block_count++] = map[it->nodes[j]->id];
        }
        bbattr* header = outermost && head_pad != nullptr ? map[head_pad->id]
                         : it == nullptr                   ? v->new_blocks[0]
                                                           : map[it->header->id];
        if (header == nullptr)
            return 0;
        a->entry_successor = header;
        for (u4 j = 0; j < a->block_count; j++) {
            bbattr* b = a->blocks[j];
            b->flags |= BB_LOOP_MEMBER;
            b->loop_depth = static_cast<u2>(k);
            if (inner)
                b->flags |= BB_LOOP_MARK;
            if (innermost)
                b->flags |= BB_INNERMOST_LOOP;
        }
        header->flags |= BB_LOOP_HEAD | BB_LOOP_HEADER | (inner ? BB_LOOP_INNER_HEAD : 0)
                         | (innermost ? BB_LOOP_INNERMOST_HEAD : 0);
        for (pdg_list* e = it != nullptr ? it->exits : v->exit_sources; e != nullptr; e = e->next) {
            bbattr* b = map[e->item->id];
            if (b != nullptr)
                b->flags |= BB_LOOP_EXITING | (inner ? BB_LOOP_INNER_EXIT : 0)
                            | (innermost ? BB_LOOP_INNERMOST_EXIT : 0);
        }
    }
    // The outermost level came last above and took every block's depth;
    // a block's depth is that of the innermost level holding it.
    for (u4 k = depth; k-- > 0;)
        for (u4 j = 0; j < rec->levels[k]->block_count; j++)
            rec->levels[k]->blocks[j]->loop_depth = static_cast<u2>(k);
    rec->body = rec->levels[depth - 1];
    if (count > 0) {
        v->new_blocks[0]->flags |= BB_LOOP_FIRST;
        v->new_blocks[count - 1]->flags |= BB_LOOP_LAST;
    }
    v->new_loop = rec;
    // 4. The quadruples.
    for (u4 i = 0; i < count; i++) {
        if (!generate_code_into_bbattr(v->new_blocks[i], nodes[i], map, v, m))
            return 0;
        if (v->new_blocks[i]->flags & BB_HOLDS_CALL_KIND)
            rec->flags |= LOOP_HOLDS_CALL_KIND;
    }
    return 1;
}

// ---- splicing tests and versions into the method --------------------------------------

namespace {

bool in_level(const loopattribute* a, const bbattr* b)
{
    for (u4 j = 0; j < a->block_count; j++)
        if (a->blocks[j] == b)
            return true;
    return false;
}

int push_link(method_compile_context* m, loop_link** list, u4 value)
{
    auto* l = zalloc<loop_link>(m, 1);
    if (l == nullptr)
        return 0;
    l->value = value;
    l->next = *list;
    *list = l;
    return 1;
}

// Block numbers of a version's levels, once its blocks are numbered: header,
// lowest and highest block, exits, and the entering blocks of inner levels
// (the outermost level's come from the splicing).
int fill_level_numbers(version_info* v, method_compile_context* m)
{
    loop_table_record* rec = v->new_loop;
    for (s4 k = 0; k < rec->depth; k++) {
        loopattribute* a = rec->levels[k];
        bool outermost = k + 1 == rec->depth;
        a->entry_id = a->entry_successor->id;
        a->first_id = a->blocks[0]->id;
        a->last_id = a->blocks[0]->id;
        a->exit_count = 0;
        for (u4 j = 0; j < a->block_count; j++) {
            bbattr* b = a->blocks[j];
            a->first_id = b->id < a->first_id ? b->id : a->first_id;
            a->last_id = b->id > a->last_id ? b->id : a->last_id;
            bool exits = false;
            for (u4 s = 0; s < b->succ_count; s++)
                exits |= !in_level(a, m->bb_table[b->succ[s]]);
            if (exits)
                a->exits[a->exit_count++] = b->id;
        }
        if (outermost)
            continue;
        for (u4 i = 0; i < v->new_block_count; i++) {
            bbattr* b = v->new_blocks[i];
            if (in_level(a, b))
                continue;
            for (u4 s = 0; s < b->succ_count; s++)
                if (b->succ[s] == a->entry_id && !push_link(m, &a->pre_entry, b->id))
                    return 0;
        }
    }
    return 1;
}

// Exit edges of `exits` that enter another loop: the exiting block leaves or
// joins that loop's entering lists.
void relink_exits_into_other_loops(method_compile_context* m, const u4* exits, s4 count, u4 own, bool add, int* ok)
{
    for (s4 e = 0; e < count; e++) {
        bbattr* b = m->bb_table[exits[e]];
        for (u4 s = 0; s < b->succ_count; s++) {
            bbattr* t = m->bb_table[b->succ[s]];
            if ((t->flags & BB_KIND_MASK) != BB_KIND_LOOP || t->loop_index < 0
                || static_cast<u4>(t->loop_index) >= m->loop_count || static_cast<u4>(t->loop_index) == own)
                continue;
            loop_table_record* other = mcc_loop(m, static_cast<u4>(t->loop_index));
            if (other == nullptr || other->levels == nullptr)
                continue;
            if (add) {
                if (!add_a_loop_pre_entry_link(m, other, t, b->id))
                    *ok = 0;
            } else {
                delete_a_loop_pre_entry_link(other, t, b->id);
            }
        }
    }
}

bool single_version(const lopt* l)
{
    bool trivial = l->first_test == nullptr || vtest_kind(l->first_test) == VTEST_TRIVIAL;
    return trivial && !(l->flags & LOPT_TRANSFER_BODY);
}

version_info* first_fast_version(const lopt* l)
{
    for (version_info* v = l->versions; v != nullptr; v = v->next)
        if (!(v->flags & VERSION_UNCHANGED))
            return v;
    return nullptr;
}

// Makes the block and loop tables exactly `blocks` and `loops` entries long.
int grow_tables(method_compile_context* m, u4 blocks, u4 loops)
{
    if (blocks > m->bb_capacity) {
        bbattr** table = zalloc<bbattr*>(m, blocks);
        u4* dfs = zalloc<u4>(m, blocks);
        if (table == nullptr || dfs == nullptr)
            return 0;
        memcpy(table, m->bb_table, m->bb_count * sizeof(bbattr*));
        if (m->dfs_array != nullptr && m->dfs_count <= blocks)
            memcpy(dfs, m->dfs_array, m->dfs_count * sizeof(u4));
        m->bb_table = table;
        m->dfs_array = dfs;
        m->bb_capacity = blocks;
    }
    if (loops > mcc_loop_capacity(m)) {
        void** table = zalloc<void*>(m, loops);
        if (table == nullptr)
            return 0;
        if (m->loop_count > 0)
            memcpy(table, m->loop_table, m->loop_count * sizeof(void*));
        m->loop_table = table;
        mcc_loop_capacity(m) = loops;
    }
    return 1;
}

// ---- versioning tests in front of an entry pad that computes ----------------------
//
// The tests run before a version's first block, which is the entry pad when
// the pad holds code (a hoisted load of a field or a static, a null check
// of the array, the first value of a derived variable).  Their facts are
// about the values the loop starts with, so they may run before the pad
// when the pad cannot change what they see or they what the pad sees:
// - the pad writes no local that the tests read before writing it
//   themselves (they read the value the local held on entry: an external
//   definition, which the pad must not have replaced);
// - the pad reads no local that the tests write before writing it itself,
//   unless the local is one this loop made (a cache local or a temporary
//   of the tests, whose value the pad may read on purpose); a reloaded
//   static's own local is not, and the pad would read the reloaded value
//   instead of the one it was given;
// - the fast version's pad writes no such local either, but for a reload
//   of the same static, which is dropped (below);
// - the pad only computes: loads, arithmetic, moves and checks, nothing that
//   writes memory, calls, allocates, locks or initializes a class, so the
//   fields, statics and elements the tests load are those the pad and the
//   loop see.  A pad that raises still raises, in whichever version the
//   tests chose: the tests themselves never raise.

struct local_bits {
    u4* words;
    u4 count;       // locals covered; a local beyond them is treated as any
};

bool names_local(const quad_operand& o)
{
    u1 kind = o.kind & QK_KIND_MASK;
    return (kind == QK_VARIABLE || kind == QK_ARGUMENT) && o.number != QUAD_NO_NUMBER;
}

u4 operand_words(const quad_operand& o)
{
    u1 type = static_cast<u1>(o.kind >> QT_SHIFT);
    return type == QT_LONG || type == QT_DOUBLE ? 2 : 1;
}

bool bit_set(const local_bits* s, u4 local)
{
    return local >= s->count || (s->words[local / 32] & (1u << (local % 32))) != 0;
}

void set_bits(local_bits* s, const quad_operand& o)
{
    for (u4 w = 0; w < operand_words(o); w++)
        if (o.number + w < s->count)
            s->words[(o.number + w) / 32] |= 1u << ((o.number + w) % 32);
}

// Any word of the operand in the set, when `below` is 0 or the word lies
// below it.
bool any_bit(const local_bits* s, const quad_operand& o, u4 below)
{
    for (u4 w = 0; w < operand_words(o); w++)
        if ((below == 0 || o.number + w < below) && bit_set(s, o.number + w))
            return true;
    return false;
}

// The quadruple's source operands that name locals (0 when it has an
// operand list, which is not looked into).
u4 local_sources(const quadruple* q, const quad_operand** out)
{
    u4 n = 0;
    u2 sources = q->opcount & QC_SRC_MASK;
    if (sources == QC_SRC_LIST)
        return ~0u;
    if (sources >= 1 && names_local(q->src1))
        out[n++] = &q->src1;
    if (sources >= 2 && names_local(q->src2))
        out[n++] = &q->src2;
    if (names_local(q->auxop))
        out[n++] = &q->auxop;
    return n;
}

// Locals the tests read as they find them and locals they write, along the
// chain in the order it runs (every block of it lies on that one path).
bool collect_test_locals(const lopt* l, local_bits* reads, local_bits* writes)
{
    for (versioning_test* t = l->first_test; t != nullptr; t = t->next_test)
        for (u4 k = 0; k < t->block_count; k++) {
            const bbattr* b = t->blocks[k];
            for (u4 i = 0; i < b->quad_count; i++) {
                const quadruple* q = b->catbl[i];
                if (q->opcount & QC_DELETED)
                    continue;
                const quad_operand* src[3];
                u4 n = local_sources(q, src);
                if (n == ~0u)
                    return false;
                for (u4 j = 0; j < n; j++)
                    if (!any_bit(writes, *src[j], 0))
                        set_bits(reads, *src[j]);
                if (names_local(q->result))
                    set_bits(writes, q->result);
            }
        }
    return true;
}

// Quadruples a pad may hold in front of which the tests may run: they read
// memory at most and change nothing but locals.
bool pad_quad_computes_only(const quadruple* q)
{
    switch (q->opcode) {
    case OPC_OTHER:
        return q->subcode == OTHER_NOP || q->subcode == OTHER_NOP_DELETED;
    case OPC_IGETFIELD: case OPC_LGETFIELD: case OPC_FGETFIELD: case OPC_DGETFIELD: case OPC_AGETFIELD:
    case OPC_IGETSTATIC: case OPC_LGETSTATIC: case OPC_FGETSTATIC: case OPC_DGETSTATIC: case OPC_AGETSTATIC:
        // An unresolved one resolves (and may initialize a class) when it runs.
        return !(q->subcode & QS_UNRESOLVED);
    case OPC_ILOAD: case OPC_ICONST: case OPC_ISTORE: case OPC_IOP2: case OPC_IOP1:
    case OPC_LLOAD: case OPC_LCONST: case OPC_LSTORE: case OPC_LOP2: case OPC_LSHIFT: case OPC_LOP1:
    case OPC_FLOAD: case OPC_FCONST: case OPC_FSTORE: case OPC_FOP2: case OPC_FOP1:
    case OPC_DLOAD: case OPC_DCONST: case OPC_DSTORE: case OPC_DOP2: case OPC_DOP1:
    case OPC_ALOAD: case OPC_ASTORE: case OPC_AMOVE:
    case OPC_IMOVE: case OPC_FMOVE: case OPC_LMOVE: case OPC_DMOVE:
    case OPC_IALOAD: case OPC_LALOAD: case OPC_FALOAD: case OPC_DALOAD: case OPC_AALOAD:
    case OPC_ARRAYLENGTH: case OPC_NULLCHECK: case OPC_SIZECHECK: case OPC_SIZECHECK_RANGE:
    case OPC_I2L: case OPC_I2F: case OPC_I2D: case OPC_L2I: case OPC_L2F: case OPC_L2D:
    case OPC_F2I: case OPC_F2L: case OPC_F2D: case OPC_D2I: case OPC_D2L: case OPC_D2F:
        return true;
    default:
        return false;
    }
}

// Whether a pad quadruple before the i-th wrote every word of the operand.
bool pad_wrote_before(const bbattr* pad, u4 i, const quad_operand& o)
{
    for (u4 w = 0; w < operand_words(o); w++) {
        bool written = false;
        for (u4 k = 0; k < i && !written; k++) {
            const quadruple* p = pad->catbl[k];
            written = !(p->opcount & QC_DELETED) && names_local(p->result) && o.number + w >= p->result.number
                      && o.number + w < p->result.number + operand_words(p->result);
        }
        if (!written)
            return false;
    }
    return true;
}

// The test's reload of the same static into the same local, or null.
quadruple* test_reload_of(const lopt* l, const quadruple* q)
{
    for (versioning_test* t = l->first_test; t != nullptr; t = t->next_test)
        for (u4 k = 0; k < t->block_count; k++) {
            const bbattr* b = t->blocks[k];
            for (u4 i = 0; i < b->quad_count; i++) {
                quadruple* r = b->catbl[i];
                if (r->opcode == q->opcode && r->aux == q->aux && r->value == q->value
                    && names_local(r->result) && r->result.number == q->result.number)
                    return r;
            }
        }
    return nullptr;
}

// Whether the tests may run before the version's pad.  `drop` collects the
// fast version's reloads of a static that a test reloaded into the same
// local: the fast version must index the array the tests checked, not one
// that another thread stored into the static meanwhile, so its own reload
// goes (the fallback keeps its reload: it checks what it indexes).
bool pad_may_follow_tests(const lopt* l, const version_info* v, const local_bits* reads, const local_bits* writes,
                          u4 own_from, quadruple** drop, u4* dropped)
{
    const loop_table_record* rec = v->new_loop;
    const bbattr* pad = rec->levels[rec->depth - 1]->entry_successor;
    bool fast = !(v->flags & VERSION_UNCHANGED);
    for (u4 i = 0; i < pad->quad_count; i++) {
        quadruple* q = pad->catbl[i];
        if (q->opcount & QC_DELETED)
            continue;
        if (!pad_quad_computes_only(q))
            return false;
        const quad_operand* src[3];
        u4 n = local_sources(q, src);
        if (n == ~0u)
            return false;
        for (u4 j = 0; j < n; j++)
            if (any_bit(writes, *src[j], own_from) && !pad_wrote_before(pad, i, *src[j]))
                return false;
        if (!names_local(q->result))
            continue;
        if (any_bit(reads, q->result, 0))
            return false;
        if (fast && any_bit(writes, q->result, own_from)) {
            if (test_reload_of(l, q) == nullptr)
                return false;
            drop[(*dropped)++] = q;
        }
    }
    return true;
}

// Adds the new blocks to the collapsed regions around the loop.  As the
// loop table's renumbering marks them, a block ends with its innermost
// record: the versions' blocks keep the marks of their own nests and do not
// take the region's (a version of an inner loop marked as region code was
// taken for straight-line code by the register manager, which then
// reloaded a cached constant between the loop's compare and its branch
// back, and the loop ran once); the test blocks become members of the
// innermost region.
int add_to_enclosing_regions(loop_table_record* old, bbattr** blocks, u4 count, method_compile_context* m)
{
    if (old->enclosing != nullptr)
        for (u4 i = 0; i < count; i++)
            if (!(blocks[i]->flags & BB_LOOP_MEMBER)) {
                blocks[i]->flags |= BB_LOOP_MEMBER | BB_LOOP_INVALID;
                blocks[i]->loop_index = static_cast<int16_t>(old->enclosing->id);
            }
    for (loop_table_record* e = old->enclosing; e != nullptr; e = e->enclosing) {
        loopattribute* body = e->body;
        if (body == nullptr)
            continue;
        if (body->block_count + count > body->capacity) {
            bbattr** grown = zalloc<bbattr*>(m, body->block_count + count);
            if (grown == nullptr)
                return 0;
            if (body->block_count > 0)
                memcpy(grown, body->blocks, body->block_count * sizeof(bbattr*));
            body->blocks = grown;
            body->capacity = body->block_count + count;
        }
        for (u4 i = 0; i < count; i++)
            body->blocks[body->block_count++] = blocks[i];
    }
    return 1;
}

} // namespace

// Whether every kept version's entry pad lets the tests run before it; when
// they do, the fast version's reloads of the statics the tests checked are
// dropped.
int tests_may_precede_pads(lopt* l, int* ok)
{
    *ok = 1;
    u4 pad_quads = 0;
    for (version_info* v = l->versions; v != nullptr; v = v->next)
        if (v->new_loop != nullptr && (v->flags & VERSION_PAD_BLOCK)) {
            const loop_table_record* rec = v->new_loop;
            pad_quads += rec->levels[rec->depth - 1]->entry_successor->quad_count;
        }
    if (pad_quads == 0)
        return 1;
    method_compile_context* m = l->context;
    u4 own_from = m->local_count + l->method_state->added_local_words;
    u4 count = own_from + l->added_local_words + 2;
    u4 words = (count + 31) / 32;
    local_bits reads = {zalloc<u4>(m, words), count};
    local_bits writes = {zalloc<u4>(m, words), count};
    auto** drop = zalloc<quadruple*>(m, pad_quads);
    if (reads.words == nullptr || writes.words == nullptr || drop == nullptr)
        return 0;
    if (!collect_test_locals(l, &reads, &writes)) {
        *ok = 0;
        return 1;
    }
    u4 dropped = 0;
    for (version_info* v = l->versions; v != nullptr && *ok; v = v->next)
        if (v->new_loop != nullptr && (v->flags & VERSION_PAD_BLOCK))
            *ok = pad_may_follow_tests(l, v, &reads, &writes, own_from, drop, &dropped);
    if (*ok)
        for (u4 i = 0; i < dropped; i++)
            drop[i]->opcount |= QC_DELETED;
    return 1;
}

int replace_this_loop_in_method(lopt* l)
{
    method_compile_context* m = l->context;
    loop_table_record* old = l->loop;
    // 1. Which versions stay, and the test blocks.
    bool single = single_version(l);
    version_info* only = single ? first_fast_version(l) : nullptr;
    if (single && (only == nullptr || only->new_loop == nullptr)) {
        l->flags |= LOPT_UNCHANGED;
        return 1;
    }
    if (!single) {
        int ok;
        if (!generate_versioning_test(l) || !tests_may_precede_pads(l, &ok))
            return 0;
        if (!ok) {
            l->flags |= LOPT_UNCHANGED;
            return 1;
        }
    }
    auto kept = [&](const version_info* v) { return single ? v == only : v->new_loop != nullptr; };

    // 2. Sizes.
    u4 blocks = 0, loops = 0;
    if (!single)
        for (versioning_test* t = l->first_test; t != nullptr; t = t->next_test)
            blocks += t->block_count;
    for (version_info* v = l->versions; v != nullptr; v = v->next)
        if (kept(v)) {
            blocks += v->new_block_count;
            loops += (!single && !(v->flags & VERSION_UNCHANGED)) ? 1 : 0;
        }
    if (blocks == 0) {
        l->flags |= LOPT_UNCHANGED;
        return 1;
    }
    u4 first_new = m->bb_count - 1;     // the old terminal's number
    bbattr* terminal = m->bb_table[first_new];
    if (!grow_tables(m, m->bb_count + blocks, m->loop_count + loops))
        return 0;
    relink_terminal_link(m, terminal, first_new + blocks);
    m->bb_count = first_new + blocks + 1;

    // 3. Numbers: test blocks, then each kept version's blocks.
    u4 next = first_new;
    if (!single)
        for (versioning_test* t = l->first_test; t != nullptr; t = t->next_test)
            for (u4 k = 0; k < t->block_count; k++) {
                bbattr* b = t->blocks[k];
                b->id = next;
                m->bb_table[next++] = b;
                m->total_quad_count += b->quad_count;
            }
    for (version_info* v = l->versions; v != nullptr; v = v->next)
        if (kept(v))
            for (u4 i = 0; i < v->new_block_count; i++) {
                v->new_blocks[i]->id = next;
                m->bb_table[next++] = v->new_blocks[i];
            }

    // 4. Loop numbers.
    for (version_info* v = l->versions; v != nullptr; v = v->next) {
        if (!kept(v))
            continue;
        loop_table_record* rec = v->new_loop;
        bool takes_old = single || (v->flags & VERSION_UNCHANGED);
        rec->id = takes_old ? old->id : m->loop_count++;
        if (!single && (v->flags & VERSION_UNCHANGED)) {
            rec->flags |= LOOP_VERSIONED;
            m->optimizer_byte |= MCC_STAGE_LOOPS_VERSIONED;
        }
        for (u4 i = 0; i < v->new_block_count; i++) {
            bbattr* b = v->new_blocks[i];
            b->loop_index = static_cast<int16_t>(rec->id);
            if (!single && (v->flags & VERSION_UNCHANGED))
                b->flags2 |= BB2_LOOP_FALLBACK;
        }
    }

    // 5. Successors.  A count of the new edges into the terminal first.
    u4 to_terminal = 0;
    for (version_info* v = l->versions; v != nullptr; v = v->next)
        if (kept(v))
            for (u4 i = 0; i < v->new_block_count; i++)
                for (u4 s = 0; s < v->new_blocks[i]->succ_count; s++)
                    to_terminal += v->new_successors[i][s] == terminal ? 1 : 0;
    if (to_terminal > 0) {
        u4* list = zalloc<u4>(m, terminal->pred_count + to_terminal);
        if (list == nullptr)
            return 0;
        if (terminal->pred_count > 0)
            memcpy(list, terminal->succ, terminal->pred_count * sizeof(u4));
        terminal->succ = list;
    }
    auto wire = [&](bbattr* b, u4 slot, bbattr* target) {
        b->succ[slot] = target->id;
        target->pred_count++;
        if (target == terminal)
            terminal->succ[terminal->pred_count - 1] = b->id;
    };
    if (!single)
        for (versioning_test* t = l->first_test; t != nullptr; t = t->next_test)
            for (u4 k = 0; k < t->block_count; k++) {
                bbattr* b = t->blocks[k];
                b->succ = zalloc<u4>(m, 2);
                if (b->succ == nullptr)
                    return 0;
                bbattr* fall = t->successor_pairs[2 * k];
                if (fall == nullptr)
                    fall = t->success_version->new_blocks[0];
                // The terminal's list holds returns only: a test never reaches it.
                b->succ[0] = fall->id;
                fall->pred_count++;
                if (b->succ_count > 1) {
                    bbattr* taken = t->successor_pairs[2 * k + 1];
                    if (taken == nullptr)
                        taken = t->failure_version->new_blocks[0];
                    b->succ[1] = taken->id;
                    taken->pred_count++;
                }
            }
    for (version_info* v = l->versions; v != nullptr; v = v->next)
        if (kept(v))
            for (u4 i = 0; i < v->new_block_count; i++)
                for (u4 s = 0; s < v->new_blocks[i]->succ_count; s++)
                    wire(v->new_blocks[i], s, v->new_successors[i][s]);

    // 6. Branches.
    for (u4 b = first_new; b < first_new + blocks; b++)
        if (!patch_bb_jump_targets(m->bb_table[b], m))
            return 0;

    // 7. Level numbers; the records go into the loop table.
    for (version_info* v = l->versions; v != nullptr; v = v->next)
        if (kept(v)) {
            if (!fill_level_numbers(v, m))
                return 0;
            m->loop_table[v->new_loop->id] = v->new_loop;
        }
    if (!single)
        for (version_info* v = l->versions; v != nullptr; v = v->next) {
            if (!kept(v))
                continue;
            // The tests enter each version at its header.
            for (versioning_test* t = l->first_test; t != nullptr; t = t->next_test)
                for (u4 k = 0; k < t->block_count; k++)
                    for (u4 s = 0; s < t->blocks[k]->succ_count; s++)
                        if (t->blocks[k]->succ[s] == v->new_loop->body->entry_id
                            && !push_link(m, &v->new_loop->body->pre_entry, t->blocks[k]->id))
                            return 0;
        }

    // 8. Entering lists of the loops the exits lead into.
    int ok = 1;
    if (old->body != nullptr)
        relink_exits_into_other_loops(m, old->body->exits, old->body->exit_count, old->id, false, &ok);
    for (version_info* v = l->versions; v != nullptr; v = v->next)
        if (kept(v))
            relink_exits_into_other_loops(m, v->new_loop->body->exits, v->new_loop->body->exit_count,
                                          v->new_loop->id, true, &ok);
    if (!ok)
        return 0;

    // 9. The method leaves the old loop for the first new block.
    bbattr* entry = m->bb_table[first_new];
    loop_link* entering = nullptr;
    loop_link** list = single ? &only->new_loop->body->pre_entry : &entering;
    if (!switch_to_new_loop(old, list, entry, m))
        return 0;

    // 9a. A transfer from the interpreter that resumed at the old header
    // resumes at the first new block, as the loop's other entries do: the
    // tests then read the locals the interpreter hands over.  The versions'
    // copies of the old header are no transfer points (a transfer point is
    // a join without facts, which would keep the passes after this one from
    // optimizing the loop).
    if (l->flags & LOPT_TRANSFER) {
        for (u4 b = first_new; b < first_new + blocks; b++)
            m->bb_table[b]->flags2 &= ~(BB2_TRANSFER_POINT | BB2_TRANSFER_PC);
        entry->flags2 |= BB2_TRANSFER_POINT | BB2_TRANSFER_PC;
        m->frontend_words[TR_RESUME] = entry->id;
        m->frontend_words[TR_PC_BLOCK] = entry->id;
    }

    // 10. The collapsed regions around the loop hold the new blocks too.
    if (!add_to_enclosing_regions(old, m->bb_table + first_new, blocks, m))
        return 0;

    // 11. The new range sits where the old loop began.
    u4 anchor = old->body != nullptr ? old->body->first_id : first_new;
    return gen_cins_info(m, static_cast<s4>(anchor), static_cast<s4>(first_new),
                         static_cast<s4>(first_new + blocks - 1), CINS_BEFORE);
}
