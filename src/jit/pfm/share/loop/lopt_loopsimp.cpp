// Loop simplification: an outer loop that runs one to three times around a
// single inner loop loses its cycle, and its body is laid out once per
// iteration.
//
// Requires a loop version with its PDG, trees, intervals, DAG and loop
// variables (lopt_pdg.cpp, lopt_dagflow.cpp, lopt_loopvar.cpp).  Produces the
// same version with the outer interval's nodes replaced by K copies chained
// one after the other; every analysis of the version is rebuilt, and the
// version is flagged VERSION_SIMPLIFIED so that its loop record gets a level
// of its own around the copies (lopt_regen.cpp).
//
// When it applies.  The outer interval I holds exactly one inner interval J;
// every other node of I either lies before J (it dominates J's header) or
// after it (J's header dominates it, or it post-dominates J's header), and
// at most one node before J can skip J: the inner loop's own guard, which
// loop reshaping puts in front of it (an `if` of the program around the
// inner loop is a second one, and keeps the loop).  I has one latch, after
// J, and it ends with the exit compare of a loop variable that steps by 1
// and runs while it is less than a constant c1 from a constant c0 (a
// constant in the version, or one that every block entering the loop
// stores into the variable's local last), so the body runs exactly
// K = c1 - c0 times, 1 <= K <= 3.  The count alone makes the copies right;
// the shape rules only keep the code growth to loops worth it.
//
// The copies.  Copy k is a copy of every node of I.  A link inside I is
// re-made inside the copy, except the latch's back edge, which enters the
// next copy's header; in the last copy it goes where the latch's other
// successor goes, so the last compare branches to the loop's exit either way
// (its back edge is never taken: the count is exact).  Every link that
// leaves I is kept in every copy, so an early exit (a break out of both
// loops, or the exit of a copy that the count says is not taken) leaves as
// it did.  The blocks that entered I's header enter copy 0.
//
// The value links.  Rather than carrying the DAG's links over copy by copy,
// the copies' merges and side-effect anchors are dropped and the DAG's value
// flow is evaluated again over the new graph (eval_dag_nodes_dataflow): the
// inner loops get their merges, joins after the copies theirs, and the
// external definitions and uses are those of the new shape.  The quadruple
// operands are unchanged, so each copy computes what its iteration did.
#include <string.h>

#include "base/base.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

constexpr u4 MAX_SIMPLIFIED_TRIPS = 3;   // outer iterations laid out at most
constexpr u4 SIMPLIFICATION_PASSES = 2;

template <class T> T* take(method_compile_context* m, u4 count)
{
    auto* p = static_cast<T*>(jit_wmem_alloc(lopt_work_pool(m), (count + 1) * sizeof(T)));
    if (p != nullptr)
        memset(p, 0, (count + 1) * sizeof(T));
    return p;
}

bool member(const pdg_itvl* it, const pdg_node* x)
{
    for (u4 i = 0; i < it->node_count; i++)
        if (it->nodes[i] == x)
            return true;
    return false;
}

u4 list_length(const pdg_list* l)
{
    u4 n = 0;
    for (; l != nullptr; l = l->next)
        n++;
    return n;
}

bool single_constant(const dnf_expression* e, s4* value) { return e != nullptr && dnf_exp_constant_value(e, value); }

// The blocks with an edge to block `id`: how many, and the one when there
// is exactly one.
u4 predecessors(method_compile_context* m, u4 id, const bbattr** only)
{
    u4 count = 0;
    *only = nullptr;
    for (u4 i = 0; i < m->bb_count; i++) {
        const bbattr* b = m->bb_table[i];
        if (b == nullptr)
            continue;
        for (u4 k = 0; k < b->succ_count; k++)
            // The entry block names subroutine entries negated.
            if (b->succ[k] == id || b->succ[k] == 0u - id) {
                if (*only != b)
                    count++;
                *only = b;
            }
    }
    if (count != 1)
        *only = nullptr;
    return count;
}

// The constant that the path into the loop through `b` leaves in `local`:
// the last write to it in `b` or, where `b` does not write it, in the chain
// of single predecessors in front of it, must move a constant.
bool writes_local(const quadruple* q, u4 local)
{
    if (q->opcode == OPC_JSR)
        return true;                // a subroutine may write any local
    if ((q->result.kind & QK_KIND_MASK) != QK_VARIABLE)
        return false;
    u1 type = q->result.kind & 0xF0;
    bool wide = type == 0x30 || type == 0x40;
    return q->result.number == local || (wide && q->result.number + 1u == local);
}

bool constant_left_by(const version_info* v, method_compile_context* m, const bbattr* b, u4 local, s4* value)
{
    constexpr u4 CHAIN = 4;
    const quadruple* def = nullptr;
    for (u4 step = 0; b != nullptr && b->id != 0 && def == nullptr && step < CHAIN; step++) {
        if (b->id < v->block_map_count && v->block_to_node[b->id] != nullptr)
            return false;           // the chain went back into the loop
        for (u4 k = b->quad_count; k-- > 0 && def == nullptr;) {
            const quadruple* q = b->catbl[k];
            if (!(q->opcount & QC_DELETED) && writes_local(q, local))
                def = q;
        }
        if (def == nullptr)
            predecessors(m, b->id, &b);
    }
    if (def == nullptr || (def->opcode != OPC_ILOAD && def->opcode != OPC_IMOVE && def->opcode != OPC_ISTORE)
        || (def->opcount & QC_SRC_MASK) != 1)
        return false;
    switch (def->src1.kind & QK_KIND_MASK) {
    case QK_IMMEDIATE: *value = def->src1.number; return true;
    case QK_NEG_IMMEDIATE: *value = -static_cast<s4>(def->src1.number); return true;
    default: return false;
    }
}

// The constant `local` holds when the loop is entered: every reachable
// block outside the loop with an edge into it leaves the same constant in
// it.
bool constant_on_entry(const version_info* v, method_compile_context* m, u4 local, s4* value)
{
    if (v->block_to_node == nullptr)
        return false;
    u4 entering = 0;
    for (u4 i = 0; i < m->bb_count; i++) {
        const bbattr* b = m->bb_table[i];
        if (b == nullptr || b->id >= v->block_map_count || v->block_to_node[b->id] != nullptr)
            continue;
        bool enters = false;
        for (u4 k = 0; k < b->succ_count; k++)
            enters |= b->succ[k] < v->block_map_count && v->block_to_node[b->succ[k]] != nullptr;
        const bbattr* only;
        if (!enters || (b->id != 0 && predecessors(m, b->id, &only) == 0))
            continue;           // no edge in, or a block nothing reaches
        s4 c;
        if (!constant_left_by(v, m, b, local, &c) || (entering > 0 && c != *value))
            return false;
        *value = c;
        entering++;
    }
    return entering > 0;
}

// The value of a loop variable on entry when it is a constant.
bool constant_initial(const version_info* v, method_compile_context* m, const loop_variable_info* lv, s4* value)
{
    if (single_constant(lv->initial, value))
        return true;
    const dag_node* d = lv->forward_source;
    return d != nullptr && d->opcode == DAGOP_EXTDEF && d->result != nullptr
           && (d->result->operand.kind & QK_KIND_MASK) == QK_VARIABLE
           && constant_on_entry(v, m, d->result->operand.number, value);
}

// The trip count of I from one of its loop variables, or 0 when none gives
// a constant count of 1 to 3; *compare gets that variable's exit compare.
u4 constant_trip_count(const version_info* v, method_compile_context* m, const pdg_itvl* it, dag_node** compare)
{
    for (loop_variable_info* lv = it->loop_variables; lv != nullptr; lv = lv->next) {
        constexpr u4 want = LVAR_SINGLE_PATH | LVAR_INDUCTIVE;
        s4 c0, c1, step;
        if ((lv->flags & want) != want || lv->condition != QCC_LT || lv->compare == nullptr)
            continue;
        if (!constant_initial(v, m, lv, &c0) || !single_constant(lv->limit, &c1)
            || !single_constant(lv->step, &step) || step != 1)
            continue;
        // c1 - c0 in 1..3, computed without overflow.
        int64_t count = static_cast<int64_t>(c1) - static_cast<int64_t>(c0);
        if (count < 1 || count > static_cast<int64_t>(MAX_SIMPLIFIED_TRIPS))
            continue;
        *compare = lv->compare;
        return static_cast<u4>(count);
    }
    return 0;
}

// The gates of one pass.  Fills the inner interval, the latch and its back
// edge, and returns the trip count (0: the version stays as it is).
u4 simplifiable(version_info* v, method_compile_context* m, pdg_itvl** inner_out, pdg_node** latch_out, pdg_link** back_out)
{
    if (v->pdg_node_count == 0 || v->dag_node_count == 0 || v->intervals == nullptr
        || v->intervals->next == nullptr || v->dom == nullptr || v->pdom == nullptr)
        return 0;
    pdg_itvl* outer = v->intervals;
    if (list_length(outer->succs) != 1)
        return 0;
    auto* inner = reinterpret_cast<pdg_itvl*>(outer->succs->item);
    pdg_node* ih = inner->header;
    if (ih == nullptr || outer->header == nullptr || outer->header == ih)
        return 0;
    // The body runs straight into the inner loop and on out of it; only
    // the inner loop's own guard may branch around it.
    u4 skipping = 0;
    for (u4 i = 0; i < outer->node_count; i++) {
        pdg_node* x = outer->nodes[i];
        if (member(inner, x))
            continue;
        bool before = pdg_dominates(v, x, ih);
        bool after = pdg_dominates(v, ih, x) || pdg_post_dominates(v, x, ih);
        if (!before && !after)
            return 0;
        skipping += before && !pdg_post_dominates(v, ih, x);
    }
    if (skipping > 1)
        return 0;
    // One latch, after the inner loop, ending with the exit compare.
    if (list_length(outer->latches) != 1)
        return 0;
    pdg_node* latch = outer->latches->item;
    if (member(inner, latch) || !(pdg_dominates(v, ih, latch) || pdg_post_dominates(v, latch, ih)))
        return 0;
    pdg_link* back = nullptr;
    u4 succs = 0;
    for (pdg_link* l = latch->succs; l != nullptr; l = l->next) {
        succs++;
        if (!(l->flags & PDGL_EXIT) && l->target == outer->header)
            back = l;
    }
    if (back == nullptr || succs != 2)
        return 0;
    dag_node* compare = nullptr;
    u4 trips = constant_trip_count(v, m, outer, &compare);
    if (trips == 0 || compare->statement == nullptr || compare->statement->node != latch)
        return 0;
    *inner_out = inner;
    *latch_out = latch;
    *back_out = back;
    return trips;
}

// Drops the merge and side-effect-anchor statements of a node (the value
// flow makes them again) and the links of every DAG node it keeps.
void strip_value_flow(pdg_node* x)
{
    pdg_statement* kept = nullptr;
    pdg_statement* last = nullptr;
    for (pdg_statement* s = x->statements; s != nullptr;) {
        pdg_statement* next = s->next;
        bool special = s->count > 0 && (s->nodes[0]->opcode == DAGOP_MERGE || s->nodes[0]->opcode == DAGOP_SEFF);
        if (!special) {
            s->prev = last;
            s->next = nullptr;
            if (last != nullptr)
                last->next = s;
            else
                kept = s;
            last = s;
            for (u4 k = 0; k < s->count; k++) {
                dag_node* n = s->nodes[k];
                for (u4 i = 0; i < n->arg_count; i++)
                    n->args[i].links = nullptr;
                if (n->result != nullptr)
                    n->result->links = n->result->links2 = nullptr;
                n->seff_preds = n->seff_succs = nullptr;
                n->level = 0;
            }
        }
        s = next;
    }
    x->statements = kept;
    x->anchor = nullptr;
}

// The nodes the entry reaches (and the exit node) become the version's
// nodes, renumbered densely: entry 0, exit last.  Their trees, intervals
// and exit-source list are cleared for the rebuild.
int renumber_live_nodes(version_info* v, method_compile_context* m)
{
    u4 old_count = v->pdg_node_count;
    auto** order = take<pdg_node*>(m, old_count);
    auto* seen = take<u1>(m, old_count);
    if (order == nullptr || seen == nullptr)
        return 0;
    u4 n = 0, top = 0;
    auto** stack = take<pdg_node*>(m, old_count);
    if (stack == nullptr)
        return 0;
    stack[top++] = v->entry;
    seen[v->entry->id] = 1;
    seen[v->exit->id] = 1;
    while (top > 0) {
        pdg_node* x = stack[--top];
        order[n++] = x;
        for (pdg_link* l = x->succs; l != nullptr; l = l->next)
            if (!seen[l->target->id]) {
                seen[l->target->id] = 1;
                stack[top++] = l->target;
            }
    }
    order[n++] = v->exit;
    v->nodes = nullptr;
    v->exit_sources = nullptr;
    for (u4 i = 0; i < n; i++) {
        pdg_node* x = order[i];
        x->id = i;
        x->next = nullptr;
        x->idom = x->ipdom = nullptr;
        x->dom_children = x->pdom_children = nullptr;
        x->cd_preds = x->cd_succs = nullptr;
        x->dom_depth = x->pdom_depth = 0;
        x->itvl = nullptr;
        x->rpo = 0;
        v->nodes = concat_pdg_node(v->nodes, x);
        bool exits = false;
        for (pdg_link* l = x->succs; l != nullptr; l = l->next)
            exits |= (l->flags & PDGL_EXIT) != 0;
        if (exits && x != v->exit) {
            pdg_list* e = create_pdg_list(v, m, x);
            if (e == nullptr)
                return 0;
            v->exit_sources = concat_pdg_list(v->exit_sources, e);
        }
    }
    v->pdg_node_count = n;
    v->set_words = (n + 31) / 32;
    v->rpo = nullptr;
    v->rpo_count = 0;
    v->intervals = nullptr;
    v->dom = v->pdom = v->reach = nullptr;
    return 1;
}

// A back edge whose header does not dominate its source: the graph has a
// second way into a cycle.
bool every_back_edge_dominated(const version_info* v)
{
    for (u4 i = 0; i < v->rpo_count; i++)
        for (pdg_link* p = v->rpo[i]->preds; p != nullptr; p = p->next)
            if ((p->flags & PDGL_BACK) && !pdg_dominates(v, v->rpo[i], p->target))
                return false;
    return true;
}

// Every analysis of the version, in the order the graph builder made them,
// over the new graph.
int rebuild_version(version_info* v, method_compile_context* m)
{
    if (!generate_cfgn_rpo(v, m) || !generate_forward_reachability_table(v, m) || !generate_cfgn_dom_table(v, m))
        return 0;
    if (v->flags & VERSION_NOT_PROPER)
        return 0;
    if (!generate_cfgn_pdom_table(v, m) || !generate_cdg(v, m) || !lopt_detect_pdg_interval(v, m))
        return 0;
    // The interval detection calls a loop improper when its first interval
    // does not hold every node; the copies lie outside any cycle by design.
    if (v->flags & VERSION_NOT_PROPER) {
        if (v->intervals == nullptr || !every_back_edge_dominated(v))
            return 0;
        v->flags &= ~VERSION_NOT_PROPER;
    }
    if (!generate_cfgn_rpo(v, m) || !eval_dag_nodes_dataflow(v, m) || !init_value_numbering_table(v, m)
        || !detect_loop_variable(v, m) || !generate_array_access_graph(v, m))
        return 0;
    calc_eaddrgen_cost_array_access_graph(v, m);
    return 1;
}

// Links of copy `k` of the interval's node `x` (see the file comment).
int link_copy(version_info* v, method_compile_context* m, pdg_itvl* outer, pdg_node* x, pdg_node** const* maps,
              u4 k, u4 trips, const pdg_link* back, const pdg_link* other)
{
    pdg_node* cx = maps[k][x->id];
    for (pdg_link* l = x->succs; l != nullptr; l = l->next) {
        const pdg_link* as = l;
        if (l == back) {
            if (k + 1 < trips) {
                if (!connect_cfg_link(v, m, cx, maps[k + 1][outer->header->id], l->number, 0))
                    return 0;
                continue;
            }
            as = other;
        }
        int ok;
        if (as->flags & PDGL_EXIT)
            ok = connect_cfg_exit_link(v, m, cx, as->outside, l->number, v->exit);
        else if (member(outer, as->target))
            ok = connect_cfg_link(v, m, cx, maps[k][as->target->id], l->number, 0);
        else
            ok = connect_cfg_link(v, m, cx, as->target, l->number, 0);
        if (!ok)
            return 0;
    }
    return 1;
}

struct entering {
    pdg_node* from;
    u2 number;
};

// One pass: 1 done (or nothing to do, *simplified says which), 0 on failure.
int simplify_once(version_info* v, method_compile_context* m, lopt* lp, bool* simplified)
{
    *simplified = false;
    pdg_itvl* inner = nullptr;
    pdg_node* latch = nullptr;
    pdg_link* back = nullptr;
    u4 trips = simplifiable(v, m, &inner, &latch, &back);
    if (trips == 0)
        return 1;
    pdg_itvl* outer = v->intervals;
    const pdg_link* other = latch->succs == back ? back->next : latch->succs;

    // The copies.
    auto** maps = take<pdg_node**>(m, trips);
    if (maps == nullptr)
        return 0;
    u4 old_count = v->pdg_node_count;
    u4 copied_quads = 0;
    for (u4 k = 0; k < trips; k++) {
        if ((maps[k] = take<pdg_node*>(m, old_count)) == nullptr)
            return 0;
        for (u4 i = 0; i < outer->node_count; i++) {
            pdg_node* x = outer->nodes[i];
            if ((maps[k][x->id] = duplicate_pdg_node(v, m, x)) == nullptr)
                return 0;
            if (x->block != nullptr)
                copied_quads += x->block->quad_count;
        }
    }
    for (u4 k = 0; k < trips; k++)
        for (u4 i = 0; i < outer->node_count; i++)
            if (!link_copy(v, m, outer, outer->nodes[i], maps, k, trips, back, other))
                return 0;

    // The blocks that entered the header enter copy 0; the old nodes go.
    u4 entries = 0;
    for (pdg_link* p = outer->header->preds; p != nullptr; p = p->next)
        entries += !member(outer, p->target);
    auto* enter = take<entering>(m, entries);
    if (enter == nullptr)
        return 0;
    entries = 0;
    for (pdg_link* p = outer->header->preds; p != nullptr; p = p->next)
        if (!member(outer, p->target))
            enter[entries++] = {p->target, p->number};
    for (u4 i = 0; i < outer->node_count; i++) {
        separate_cf_pred_pdgn(outer->nodes[i]);
        separate_cf_succ_pdgn(outer->nodes[i]);
    }
    for (u4 e = 0; e < entries; e++)
        if (!connect_cfg_link(v, m, enter[e].from, maps[0][outer->header->id], enter[e].number, 0))
            return 0;
    for (u4 b = 0; b < v->block_map_count; b++) {
        pdg_node* x = v->block_to_node != nullptr ? v->block_to_node[b] : nullptr;
        if (x != nullptr && x->id < old_count && maps[0][x->id] != nullptr && member(outer, x))
            v->block_to_node[b] = maps[0][x->id];
    }
    u4 outer_quads = copied_quads / trips;
    v->quad_count += copied_quads - outer_quads;

    if (!renumber_live_nodes(v, m))
        return 0;
    for (pdg_node* x = v->nodes; x != nullptr; x = x->next)
        strip_value_flow(x);
    v->extdefs = nullptr;
    v->extuses = nullptr;
    if (!rebuild_version(v, m))
        return 0;
    v->flags |= VERSION_SIMPLIFIED;
    *simplified = true;
    if (hist_fp != nullptr)
        jit_hist_printf("Loop %u of [%s] simplified: %u outer iteration%s laid out\n", lp->loop->id,
                        m->mb != nullptr ? m->mb->name : "?", trips, trips == 1 ? "" : "s");
    return 1;
}

} // namespace

int try_loop_simplification(version_info* v, method_compile_context* m, lopt* lp, mlopt* ms)
{
    for (u4 pass = 0; pass < SIMPLIFICATION_PASSES; pass++) {
        bool simplified = false;
        if (!simplify_once(v, m, lp, &simplified))
            return 0;
        if (!simplified)
            break;
        ms->flags |= MLOPT_SIMPLIFIED;
    }
    return 1;
}
