// The loop optimizer's driver: one step of the quadruple pass driver, after
// the loop table and the quadruples exist.
//
// For each loop of the table that passes the gates (not a collapsed region,
// not on a rare path, has an exit, at most 400 quadruples and 200 in one
// block, no opcode that forbids loop optimization) it builds the loop's PDG
// and DAG, finds its loop variables and array accesses, makes the versions
// guarded by run-time tests, optimizes and schedules each version, and
// replaces the loop in the method by them.  When a loop was replaced the
// locals the versions added are committed to the method, the DFS list and
// block numbers are rebuilt, and copy propagation, commoning, null-check and
// dead-store elimination run again.
#include <string.h>

#include "dataflow/dataflow.h"
#include "dataflow/df_records.h"
#include "base/base.h"
#include "base/options.h"
#include "frontend/bb.h"
#include "frontend/qgen.h"
#include "frontend/quad.h"
#include "loop/loop.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

// Loop records the driver skips (besides LOOP_INVALID and LOOP_RARE_PATH).
constexpr u4 LOOP_SKIP_1        = 0x1;
constexpr u4 LOOP_SKIP = LOOP_INVALID | LOOP_SKIP_1 | LOOP_RARE_PATH | LOOP_NO_RESHAPE | LOOP_IN_TRY_REGION;

constexpr u4 OPA_NO_LOOPOPT = OPA_CALL;        // attribute bit that keeps a loop as it is

bool block_removed(const bbattr* b) { return (b->flags & BB_LOOP_REMOVED) != 0; }

bool first_test_trivial(const lopt* lp) { return lp->first_test == nullptr || vtest_kind(lp->first_test) == 0; }

// ---- the innermost level of a nest on its own --------------------------------
//
// A nest's versioning tests run before its outermost level, so they can only
// read values that are fixed for the whole nest.  The rows of a grid walk
// (`up = g[i-1]; row = g[i]` in the outer loop, `row[j]` in the inner one)
// change with every outer iteration: the nest gets no test for them and the
// inner loop keeps its bound and null checks.  Such a nest is cut: its outer
// levels become a collapsed region around the innermost level, which is then
// optimized as a loop of its own, its tests placed in its entry pad inside
// the outer loop, where the rows are already loaded and stay fixed while the
// inner loop runs.

struct local_set {
    u4* words;
    u4 count;
};

void add_local(local_set* set, const quad_operand& o)
{
    u1 kind = o.kind & QK_KIND_MASK;
    if ((kind == QK_VARIABLE || kind == QK_ARGUMENT) && o.number < set->count)
        set->words[o.number / 32] |= 1u << (o.number % 32);
}

bool has_local(const local_set* set, u4 local)
{
    return local < set->count && (set->words[local / 32] & (1u << (local % 32))) != 0;
}

bool accesses_array(const quadruple* q)
{
    return q->opcode == OPC_ARRAYLENGTH || q->opcode == OPC_SIZECHECK || q->opcode == OPC_SIZECHECK_RANGE
           || (q->opcode < OPC_COUNT && (opc_info_quadruple[q->opcode] & (OPA_ARRAY_LOAD | OPA_ARRAY_STORE)));
}

// The sources of the test that closes the innermost level: a conditional
// branch back to a block of the level at or after `first`, its lowest.
void add_back_branch_sources(local_set* set, const bbattr* b, u4 first)
{
    if (b->quad_count == 0)
        return;
    const quadruple* q = b->catbl[b->quad_count - 1];
    if ((q->opcount & QC_DELETED) || (q->opcode != OPC_IFCMP && q->opcode != OPC_IFZ)
        || (q->opcount & QC_SRC_MASK) == QC_SRC_LIST)
        return;
    bool back = false;
    for (u4 s = 0; s < b->succ_count; s++)
        back |= b->succ[s] >= first && b->succ[s] <= b->id;
    if (!back)
        return;
    if ((q->opcount & QC_SRC_MASK) >= 1)
        add_local(set, q->src1);
    if ((q->opcount & QC_SRC_MASK) >= 2)
        add_local(set, q->src2);
}

// The innermost level reaches an array through a local (the array or an
// index) that an outer level of the nest assigns and the innermost level
// does not.  A level whose test was copied with its limit element or
// length (see lopt_limitload.cpp) counts the sources of its closing test too:
// the local the limit is loaded into in front of it is written in every
// trip of the outer level (a length too, even where it cannot change), so
// the trip count, and with it the versioning test, can only be had in front
// of the innermost level.
bool inner_level_reads_outer_locals(method_compile_context* m, const loop_table_record* loop)
{
    const loopattribute* body = loop->body;
    bool limit_element = (loop->flags & LOOP_LIMIT_ELEMENT) != 0 && loop->levels[0] != nullptr;
    u4 inner_first = limit_element ? loop->levels[0]->first_id : 0;
    u4 count = m->local_count, words = (count + 31) / 32;
    if (count == 0)
        return false;
    local_set outer_writes = {static_cast<u4*>(jit_wmem_alloc(lopt_work_pool(m), words * 4)), count};
    local_set inner_writes = {static_cast<u4*>(jit_wmem_alloc(lopt_work_pool(m), words * 4)), count};
    local_set inner_reads = {static_cast<u4*>(jit_wmem_alloc(lopt_work_pool(m), words * 4)), count};
    if (outer_writes.words == nullptr || inner_writes.words == nullptr || inner_reads.words == nullptr)
        return false;
    memset(outer_writes.words, 0, words * 4);
    memset(inner_writes.words, 0, words * 4);
    memset(inner_reads.words, 0, words * 4);
    for (u4 i = 0; i < body->block_count; i++) {
        const bbattr* b = body->blocks[i];
        if (block_removed(b))
            continue;
        bool innermost = b->loop_index == static_cast<int16_t>(loop->id) && b->loop_depth == 0;
        for (u4 k = 0; k < b->quad_count; k++) {
            const quadruple* q = b->catbl[k];
            if (q->opcount & QC_DELETED)
                continue;
            add_local(innermost ? &inner_writes : &outer_writes, q->result);
            if (innermost && accesses_array(q) && (q->opcount & QC_SRC_MASK) != QC_SRC_LIST) {
                if ((q->opcount & QC_SRC_MASK) >= 1)
                    add_local(&inner_reads, q->src1);
                if ((q->opcount & QC_SRC_MASK) >= 2)
                    add_local(&inner_reads, q->src2);
                add_local(&inner_reads, q->auxop);
            }
        }
        if (innermost && limit_element)
            add_back_branch_sources(&inner_reads, b, inner_first);
    }
    for (u4 local = 0; local < count; local++)
        if (has_local(&inner_reads, local) && has_local(&outer_writes, local) && !has_local(&inner_writes, local))
            return true;
    return false;
}

// A zeroed record in the loop table's next slot, for the region a cut makes.
bool room_for_region(method_compile_context* m)
{
    if (m->loop_count >= mcc_loop_capacity(m)) {
        u4 capacity = m->loop_count + 1;
        auto** table = static_cast<void**>(jit_wmem_alloc(m->pool1, capacity * sizeof(void*)));
        if (table == nullptr)
            return false;
        memset(table, 0, capacity * sizeof(void*));
        if (m->loop_count > 0)
            memcpy(table, m->loop_table, m->loop_count * sizeof(void*));
        m->loop_table = table;
        mcc_loop_capacity(m) = capacity;
    }
    if (m->loop_table[m->loop_count] == nullptr) {
        void* rec = jit_wmem_alloc(m->pool1, sizeof(loop_table_record));
        if (rec == nullptr)
            return false;
        memset(rec, 0, sizeof(loop_table_record));
        m->loop_table[m->loop_count] = rec;
    }
    return true;
}

// ---- the levels inside an interpreter transfer -----------------------------
//
// A transfer compile enters a nest where the interpreter left it: at the
// resume block, with the interpreter's locals.  Code hoisted in front of a
// level holding the resume block would be skipped by the transfer, so such
// a level is not optimized.  The levels inside it are entered through their
// entry pads as on any other trip of the enclosing level (a rotated inner
// loop whose test the transfer resumes at is one of them: the test stays in
// front of its pad), and their versioning tests read the transferred values
// there.  Those levels are cut off as a nest of their own.

// Block b holds the transfer: it carries the transfer marks, is the resume
// block (the target of the transfer entry's jump) or holds the transfer pc.
bool holds_transfer(const method_compile_context* m, const bbattr* b)
{
    u4 block = m->frontend_words[TR_PC_BLOCK];
    return (b->flags2 & (BB2_TRANSFER_PC | BB2_TRANSFER_POINT)) != 0 || b->id == m->frontend_words[TR_RESUME]
           || (b->id == block && block > 0 && block < m->bb_count);
}

// The lowest level of the nest that holds the transfer: the resume block,
// the block holding the transfer pc or a block carrying the transfer marks;
// -1 when none of them lies in the nest.
s4 transfer_level(method_compile_context* m, const loop_table_record* loop)
{
    const loopattribute* body = loop->body;
    s4 level = -1;
    for (u4 i = 0; i < body->block_count; i++) {
        const bbattr* b = body->blocks[i];
        if (block_removed(b))
            continue;
        bool marked = holds_transfer(m, b);
        // A block another record names has no level here: taken as the
        // innermost, which keeps the nest whole.
        s4 depth = b->loop_index == static_cast<int16_t>(loop->id) ? b->loop_depth : 0;
        if (marked && (level < 0 || depth < level))
            level = depth;
    }
    return level;
}

// The level (with the levels inside it) reaches an array: it has bound or
// null checks the versioning can take out.
bool level_accesses_array(const loopattribute* a)
{
    for (u4 i = 0; i < a->block_count; i++) {
        const bbattr* b = a->blocks[i];
        if (block_removed(b))
            continue;
        for (u4 k = 0; k < b->quad_count; k++)
            if (!(b->catbl[k]->opcount & QC_DELETED) && accesses_array(b->catbl[k]))
                return true;
    }
    return false;
}

// Some loop of the table is one the driver works on.  The gates read only
// the loops' blocks and quadruples; loops that all fail them stay failing
// them, as nothing in the method changes.
bool any_loop_passes_gates(method_compile_context* m)
{
    for (u4 i = 0; i < m->loop_count; i++) {
        loop_table_record* loop = mcc_loop(m, i);
        if (loop != nullptr && lopt_loop_passes_gates(m, loop))
            return true;
    }
    return false;
}

} // namespace

int lopt_cut_nest_around_transfer(method_compile_context* m, loop_table_record* loop)
{
    if (!(m->state_flags & MCC_MMI2JIT) || (loop->flags & LOOP_INVALID) || loop->depth < 2 || loop->levels == nullptr)
        return 0;
    // A transfer resuming at the outermost header enters the nest as its
    // other entries do: the whole nest is optimized.
    if (m->frontend_words[TR_RESUME] == loop->body->entry_id)
        return 0;
    s4 level = transfer_level(m, loop);
    if (level < 1 || level >= loop->depth)
        return 0;
    s4 kept = level - 1;
    if (loop->levels[kept] == nullptr || loop->levels[kept]->exit_count == 0
        || !level_accesses_array(loop->levels[kept]) || !room_for_region(m))
        return 0;
    s4 depth = loop->depth;
    cut_nest_levels(m, loop, kept);
    // The transfer lies in the cut-off levels now: the region holds it.
    if (loop->flags & LOOP_HAS_MARKED) {
        loop->flags &= ~LOOP_HAS_MARKED;
        loop->enclosing->flags |= LOOP_HAS_MARKED;
    }
    if (hist_fp != nullptr)
        jit_hist_printf("Loop %u of [%s] split: levels inside the transfer optimized on their own (%d of %d)\n",
                        loop->id, m->mb != nullptr ? m->mb->name : "?", kept + 1, depth);
    return 1;
}

int lopt_cut_nest_for_inner_versioning(method_compile_context* m, loop_table_record* loop)
{
    if ((loop->flags & LOOP_INVALID) || loop->depth < 2 || loop->levels == nullptr || loop->levels[0] == nullptr
        || loop->levels[0]->exit_count == 0 || !inner_level_reads_outer_locals(m, loop) || !room_for_region(m))
        return 0;
    cut_nest_levels(m, loop, 0);
    if (hist_fp != nullptr)
        jit_hist_printf("Loop %u of [%s] split: innermost level optimized on its own\n", loop->id,
                        m->mb != nullptr ? m->mb->name : "?");
    return 1;
}

u4 lopt_type_word_size(u4 type)
{
    if (type == LTYPE_LONG || type == LTYPE_DOUBLE)
        return 2;
    if (type <= 5 || type == LTYPE_FLOAT || type == LTYPE_OTHER)
        return 1;
    return 0;
}

u4 lopt_alloc_local_variable(u4 type, lopt* lp)
{
    u4 local = lp->context->local_count + lp->method_state->added_local_words + lp->added_local_words;
    lp->added_local_words += lopt_type_word_size(type);
    return local;
}

mlopt* create_mlopt(method_compile_context* m)
{
    auto* ms = static_cast<mlopt*>(jit_wmem_alloc(lopt_work_pool(m), sizeof(mlopt)));
    if (ms != nullptr)
        memset(ms, 0, sizeof *ms);
    return ms;
}

lopt* create_lopt(loop_table_record* loop, method_compile_context* m)
{
    auto* lp = static_cast<lopt*>(jit_wmem_alloc(lopt_work_pool(m), sizeof(lopt)));
    if (lp == nullptr)
        return nullptr;
    memset(lp, 0, sizeof *lp);
    lp->loop = loop;
    lp->context = m;
    return lp;
}

int lopt_loop_passes_gates(method_compile_context* m, loop_table_record* loop)
{
    (void)m;
    if (loop->flags & LOOP_SKIP)
        return 0;
    loopattribute* body = loop->body;
    if (body == nullptr || body->exit_count == 0)
        return 0;
    u4 total = 0;
    for (u4 i = 0; i < body->block_count; i++) {
        bbattr* b = body->blocks[i];
        if (block_removed(b))
            continue;
        if (b->quad_count > LOPT_MAX_BLOCK_QUADS)
            return 0;
        total += b->quad_count;
        if (total > LOPT_MAX_LOOP_QUADS)
            return 0;
        for (u4 k = 0; k < b->quad_count; k++) {
            const quadruple* q = b->catbl[k];
            if (q->opcount & QC_DELETED)
                continue;
            if (q->opcode < OPC_COUNT && (opc_info_quadruple[q->opcode] & OPA_NO_LOOPOPT))
                return 0;
            // The entry and exit of an inlined synchronized method's region
            // order no memory access in the loop's graph: rescheduled, the
            // body's field updates left the monitor's protection.
            if (q->opcode == OPC_SYNCENTER || q->opcode == OPC_SYNCEXIT)
                return 0;
        }
    }
    return 1;
}

void lopt_note_transfer_and_nesting(lopt* lp)
{
    method_compile_context* m = lp->context;
    loop_table_record* loop = lp->loop;
    if (m->state_flags & MCC_MMI2JIT) {
        // The transfer record names the block that holds the transfer pc;
        // the passes that merge or renumber blocks keep it right.  A loop
        // replaced around a transfer it did not see leaves the interpreter
        // no way into the compiled code: the method runs interpreted to its
        // end.
        u4 resume = m->frontend_words[TR_RESUME];
        loopattribute* body = loop->body;
        bool inside = false;
        for (u4 i = 0; body != nullptr && i < body->block_count; i++)
            inside |= holds_transfer(m, body->blocks[i]);
        // The compiled code resumes at the resume block, the target of the
        // transfer entry's jump; when that is the loop's header, the loop
        // is entered there as from its other entries.
        if (inside) {
            lp->flags |= LOPT_TRANSFER;
            lp->transfer_point = m->frontend_words;
            if (body == nullptr || resume != body->entry_id)
                lp->flags |= LOPT_TRANSFER_BODY;
        }
    }
    if (loop->enclosing != nullptr || loop->outer_invalid_id != 0)
        lp->flags |= LOPT_NESTED;
}

int do_a_loop_optimization2(loop_table_record* loop, method_compile_context* m, mlopt* ms, dataflow_pass_context* pc)
{
    lopt* lp = create_lopt(loop, m);
    if (lp == nullptr)
        return 0;
    lp->method_state = ms;

    lopt_note_transfer_and_nesting(lp);
    // A transfer that resumes at the loop's header resumes at the first new
    // block (the splicing moves it).  One that resumes inside the loop would
    // need the fallback's copy of its block and the entry states of the
    // old loop; such a loop is left as it is.
    if (lp->flags & LOPT_TRANSFER_BODY)
        return 1;

    lp->side_effects = create_hash_table(m->total_quad_count, lopt_work_pool(m));
    if (lp->side_effects == nullptr || !generate_pdg(lp))
        return 0;
    if (lp->flags & LOPT_LEAVE_ALONE)
        return 1;

    version_info* base = lp->base_version;
    if (!detect_loop_variable(base, m) || !generate_array_access_graph(base, m))
        return 0;
    version_info* fast = nullptr;
    version_info* fallback = generate_new_version(base, &fast, lopt_work_pool(m), lp);
    if (fallback == nullptr || fast == nullptr)
        return 0;
    if (!generate_trivial_versioning_test(fast, fallback, lp))
        return 0;

    for (version_info* v = lp->versions; v != nullptr; v = v->next) {
        if (!(v->flags & VERSION_UNCHANGED)) {
            calc_eaddrgen_cost_array_access_graph(v, m);
            if (!try_loop_simplification(v, m, lp, ms) || !move_unused_inductive_calculation(v, m, lp)
                || !try_size_check_elimination(v, lopt_work_pool(m), lp) || !lopt_reduce_strength(v, m, pc)
                || !do_simple_value_commoning(v, m, lp) || !schedule_and_generate_dagn_rpo(v, m, lp))
                return 0;
        }
        bool needs_body = !(v->flags & VERSION_UNCHANGED) || !first_test_trivial(lp)
                          || (lp->flags & LOPT_TRANSFER_BODY);
        if (needs_body && !generate_versioned_loop_body(v, loop, m))
            return 0;
        if (needs_body && v == fast && !lopt_carry_stored_elements(v, lp))
            return 0;
    }
    if (!first_test_trivial(lp))
        ms->flags |= MLOPT_NONTRIVIAL;
    if (!replace_this_loop_in_method(lp))
        return 0;
    if (lp->flags & LOPT_UNCHANGED)
        return 1;
    u4 versions = 0;
    for (version_info* v = lp->versions; v != nullptr; v = v->next)
        versions += v->new_loop != nullptr && (v->new_loop->id == loop->id || !first_test_trivial(lp)) ? 1 : 0;
    if (hist_fp != nullptr)
        jit_hist_printf("Loop %u of [%s] replaced: %u version%s%s\n", loop->id, m->mb != nullptr ? m->mb->name : "?",
                        versions, versions == 1 ? "" : "s", first_test_trivial(lp) ? "" : " behind tests");
    ms->flags |= MLOPT_REPLACED;
    ms->added_local_words += lp->added_local_words;
    return 1;
}

int do_loop_optimization2(method_compile_context* m, dataflow_pass_context* pc)
{
    if ((compile_option_flag & OPT1_NLOOPVERSIONING) || (compile_option2_flag & OPT2_NLOPT2))
        return 1;

    u4 loops = m->loop_count;
    // The liveness run below leaves, besides the sets its loops read, the
    // blocks' live-in and live-out sets, the register manager's handler set
    // and the pass context's exit and handler sets (which reaching
    // definitions read).  Coloring, the pass right after this one, runs
    // liveness first thing unless it is gated off, over the same blocks (its
    // NOP removal keeps a quadruple in every block) and the same variables,
    // and writes all of that again; where it would have failed to make the
    // sets, this run fails too.  So when no loop is optimized and coloring
    // runs liveness, this run is not needed.
    if (!any_loop_passes_gates(m) && coloring_runs_liveness(m)) {
        m->optimizer_byte |= MCC_STAGE_LOOPS_OPTIMIZED;
        return 1;
    }
    // A second run in the same compilation does nothing beyond the liveness run.
    bool done_before = (m->optimizer_byte & MCC_STAGE_LOOPS_OPTIMIZED) != 0;
    m->optimizer_byte &= static_cast<u1>(~MCC_STAGE_LOOPS_OPTIMIZED);
    // The liveness run marks the context when it leaves no block sets; the
    // mark the context had before is kept for the passes after this one.
    u4 unavailable_before = m->state_flags & MCC_LIVENESS_UNAVAILABLE;
    m->state_flags &= ~MCC_LIVENESS_UNAVAILABLE;
    pc->flags |= DFP_LIVE_BLOCKS_ONLY;
    int live_failed = dataflow_Q_livevar(m, pc);
    pc->flags &= ~DFP_LIVE_BLOCKS_ONLY;
    bool no_sets = (m->state_flags & MCC_LIVENESS_UNAVAILABLE) != 0;
    m->state_flags = (m->state_flags & ~MCC_LIVENESS_UNAVAILABLE) | unavailable_before;
    if (live_failed == 1)
        return 0;
    mlopt* ms = create_mlopt(m);
    if (ms == nullptr)
        return 0;
    if (no_sets)
        ms->flags |= MLOPT_NO_LIVENESS;
    if (done_before) {
        m->optimizer_byte |= MCC_STAGE_LOOPS_OPTIMIZED;
        return 1;
    }

    for (u4 i = 0; i < loops; i++) {
        loop_table_record* loop = mcc_loop(m, i);
        if (loop == nullptr || !lopt_loop_passes_gates(m, loop))
            continue;
        if (!lopt_cut_nest_for_inner_versioning(m, loop))
            lopt_cut_nest_around_transfer(m, loop);
        if (!do_a_loop_optimization2(loop, m, ms, pc))
            return 0;
    }

    m->optimizer_byte |= MCC_STAGE_LOOPS_OPTIMIZED;
    if (!(ms->flags & MLOPT_REPLACED))
        return 1;
    m->local_count = static_cast<u2>(m->local_count + ms->added_local_words);

    if (regenerate_dfs_list(m) == 0)
        return 0;
    pc->order_count = 0;
    pc->order = nullptr;
    if (m->loop_count > 0) {
        if (eliminate_unreachable_bb_from_loop_table(m) == 0 || bb_renumbering(m, 0) == 0)
            return 0;
    }
    if (regenerate_dfs_list(m) == 0)
        return 0;

    m->optimizer_byte |= MCC_STAGE_LOOPS_REPLACED | MCC_STAGE_LOOP_LOCALS;
    pc->flags |= DFP_DEADSTORE_WANTED;
    // The values the commoning runs before left alone were judged on the
    // old loops.  A loop header that carried the interpreter's transfer
    // point holds no value from before it, so its limit (n - 1) could not
    // be taken out of the loop; the replacement moves the transfer point to
    // the versioning tests, which compute the limit themselves, and the
    // header's computation is now redundant: the run below must see it.
    commoning_forget_exclusions(pc);
    if (dataflow_Q_copypropa(m, pc, 0) == 1 || dataflow_Q_commoning(m, pc) == 1 || dataflow_Q_copypropa(m, pc, 0) == 1)
        return 0;
    // The checks in front of the loops now prove the arrays the loop bodies
    // read: those reads are marked, and dead ones go once the duties of the
    // deleted checks are settled.  The run is due even when the copy
    // propagation counted no explicit checks: a fast body whose bounds checks
    // went keeps their length reads for the null check alone, and without
    // the marks one of them stayed as a dead load in every iteration.
    pc->flags |= DFP_PROVE_ACCESSES | DFP_NULLCHECK_WANTED;
    int failed = dataflow_Q_nullcheck(m, pc);
    pc->flags &= ~DFP_PROVE_ACCESSES;
    if (failed == 1 || dataflow_Q_deadstore(m, pc) == 1)
        return 0;
    // The one-block loops the replacement left may count by their index.
    if (lopt_linear_index_counters(m) < 0)
        return 0;
    return 1;
}
