// Scheduling a loop version's DAG nodes and renaming their locals, and the
// loop optimizer's stack of temporary locals.
//
// Scheduling: only the nodes reached backwards from each statement's
// side-effect anchor (and from the loop's external uses) are kept, so a
// check that no longer orders anything disappears.  Each statement is then
// list-scheduled: among the ready nodes the one that lowers the x87 and
// then the integer register pressure goes first, then the one on the
// longest path.  Renaming gives values that live inside one interval fresh
// or recycled locals of the same word size and register class.
//
// The temporary stack holds the locals that the code computed from DNF
// expressions writes (entry d is the temporary of depth d).  Entries are
// made on demand and never released while one loop is optimized, so code
// made for the versioning tests and the entry pads may share them.
#include <string.h>

#include <algorithm>

#include "base/base.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"

namespace {

// Capacity step for the temporary stack, in entries: asking for 17 entries from an empty stack
// reserves 32.
constexpr u4 TEMP_STACK_GROWTH = 16;

// These nodes stand for values defined elsewhere; collect stops at them, so they never enter a
// statement's list and are never scheduled or renamed.
bool is_extdef(const dag_node* n)
{
    return n->opcode == DAGOP_EXTDEF || n->opcode == DAGOP_EXTDEF_FFFF || n->opcode == DAGOP_EXTDEF_FFFE;
}
// A data link: no order bits (an external definition's links are data).
bool data_link(const dag_link* l) { return (l->flags & (DAGL_ORDER_A | DAGL_ORDER_B)) == 0; }
// A data link within one iteration.
bool plain_data_link(const dag_link* l) { return data_link(l) && !(l->flags & DAGL_BACK); }
bool floating(u4 type) { return type == LTYPE_FLOAT || type == LTYPE_DOUBLE; }
// Null for a node without a statement or whose statement has no PDG node, so callers must be ready
// to compare or hold a null interval.
pdg_itvl* interval_of(const dag_node* n)
{
    return n->statement != nullptr && n->statement->node != nullptr ? n->statement->node->itvl : nullptr;
}
// The links2 list joins definitions in both directions, and the node number tells them apart: a
// higher number is the later definition. The predecessor count in static_measures tests the
// opposite direction on the same list.
bool later_definition(const dag_node* n, const dag_link* l)
{
    return (l->flags & DAGL_ORDER_A) && l->target != nullptr && l->target->number > n->number;
}
// The node that produces argument a's value, or null.
dag_node* producer(const dag_arg* a)
{
    // The first data link decides; order links are passed over. Back-edge links count as data
    // here, so the producer may belong to the previous iteration.
    for (dag_link* l = a->links; l != nullptr; l = l->next)
        if (data_link(l))
            return l->target;
    return nullptr;
}

// A result may leave its local only if every reader within the iteration sits in the same interval
// and is neither a merge nor an external use. Those readers expect the value in the original
// local. A node without a result gives 0.
int renamable_one(const dag_node* n)
{
    if (n->result == nullptr)
        return 0;
    pdg_itvl* own = interval_of(n);
    for (dag_link* l = n->result->links; l != nullptr; l = l->next) {
        // A value read in the next iteration (across the back edge) must
        // stay in its own local: the loop-carried local is what the header
        // reads.  Renaming it left the induction variable unchanged.
        if (data_link(l) && (l->flags & DAGL_BACK))
            return 0;
        if (!plain_data_link(l))
            continue;
        const dag_node* u = l->target;
        if (u->opcode == DAGOP_EXTUSE || u->opcode == DAGOP_MERGE || interval_of(u) != own)
            return 0;
    }
    return 1;
}

// All later definitions chained to this one must be renamable as well, since a single one that
// keeps the shared local makes the order between them matter again. Numbers rise along the chain,
// so the recursion ends by itself; the cap only bounds its depth. A chain needing a call at depth
// 65 answers 0, which just leaves the result in its old local.
int renamable_chained(const dag_node* n, u4 depth)
{
    if (!renamable_one(n))
        return 0;
    if (depth > 64)
        return 0;
    for (dag_link* l = n->result->links2; l != nullptr; l = l->next)
        if (later_definition(n, l) && !renamable_chained(l->target, depth + 1))
            return 0;
    return 1;
}

// Per-node state of one run, indexed by node number.
struct sched_state {
    version_info* v;
    method_compile_context* m;
    lopt* l;
    u4 count;                   // node numbers
    u1* visited;
    u1* renamable;              // chained sense, computed once
    // Height is the longest path in links to the end of the statement, depth the longest from its
    // start. Slack is what remains of the critical path, so 0 means the node lies on it.
    s4* height;
    u4* depth;
    u4* slack;
    // Deltas estimate how many live values a node adds (positive) or ends (negative), split into
    // integer and floating. The static pair is computed once per statement, the dynamic pair
    // before each pick.
    s4* sdi;                    // static deltas
    s4* sdf;
    s4* ddi;                    // dynamic deltas
    s4* ddf;
    // Unscheduled predecessors inside the statement; a node becomes ready when this falls to 0.
    s4* preds;
    s4* uses;                   // unscheduled in-statement data users
    u4 statements;              // statement ids
    dag_node*** collected;      // per statement id
    u4* collected_count;
};

// Every array of a run relies on starting at zero. The 4 extra bytes keep the request nonzero when
// count is 0. The memory belongs to the work pool and is not released here.
void* zarray(sched_state& st, u4 count, u4 size)
{
    void* p = jit_wmem_alloc(lopt_work_pool(st.m), count * size + 4);
    if (p != nullptr)
        memset(p, 0, count * size + 4);
    return p;
}

bool in_statement(const dag_node* n, const pdg_statement* s) { return n != nullptr && n->statement == s; }

// Walks backwards from n and appends it to its statement's list after the recursion, so operands
// and side-effect predecessors normally stand before their users. What is never reached is left
// out of the schedule.
void collect(sched_state& st, dag_node* n)
{
    if (n == nullptr || n->number >= st.count || st.visited[n->number] || is_extdef(n))
        return;
    // Marked before the recursion, so a cycle through a back edge ends here and no node is
    // appended twice.
    st.visited[n->number] = 1;
    for (u4 k = 0; k < n->arg_count; k++)
        for (dag_link* l = n->args[k].links; l != nullptr; l = l->next)
            if (data_link(l))
                collect(st, l->target);
    // A node that keeps its local also keeps the later definitions ordered after it, even if no
    // operand or side-effect link leads to them.
    if (n->result != nullptr && !st.renamable[n->number])
        for (dag_link* l = n->result->links2; l != nullptr; l = l->next)
            if (later_definition(n, l))
                collect(st, l->target);
    for (dag_link* l = n->seff_preds; l != nullptr; l = l->next)
        collect(st, l->target);
    pdg_statement* s = n->statement;
    // The array holds the statement's original node count plus one, which is enough because each
    // node is appended at most once.
    if (s != nullptr && s->id < st.statements && st.collected[s->id] != nullptr)
        st.collected[s->id][st.collected_count[s->id]++] = n;
}

// Calls f once per link, not once per node, covering side-effect order, data within the iteration,
// and the order between definitions that keep their local. The scheduler decrements preds through
// this walk, so it must agree with the counting in static_measures: a count that never reaches 0
// would leave its node out of the schedule.
template <typename F> void for_each_successor(sched_state& st, dag_node* x, const pdg_statement* s, F f)
{
    for (dag_link* l = x->seff_succs; l != nullptr; l = l->next)
        if (in_statement(l->target, s))
            f(l->target);
    if (x->result == nullptr)
        return;
    for (dag_link* l = x->result->links; l != nullptr; l = l->next)
        if (plain_data_link(l) && in_statement(l->target, s))
            f(l->target);
    if (!st.renamable[x->number])
        for (dag_link* l = x->result->links2; l != nullptr; l = l->next)
            if (later_definition(x, l) && in_statement(l->target, s))
                f(l->target);
}

// A value weighs the same whatever its word size.
void value_class_delta(u4 type, s4 by, s4* integer, s4* floating_delta)
{
    if (floating(type))
        *floating_delta += by;
    else
        *integer += by;
}

// Fills height, depth, slack, static deltas, preds and uses for one statement. For a chain a, b, c
// listed in that order, with d also feeding c, the heights are 2, 1, 0 and d has 1. The critical
// length is 2, and d at depth 0 gets slack 2 - 0 - 1 = 1 while the chain gets 0.
void static_measures(sched_state& st, const pdg_statement* s, dag_node** list, u4 n)
{
    s4 critical = 0;
    for (u4 i = n; i-- > 0;) {
        dag_node* x = list[i];
        s4 h = 0;
        for_each_successor(st, x, s, [&](dag_node* y) { h = std::max(h, st.height[y->number] + 1); });
        st.height[x->number] = h;
        critical = std::max(critical, h);
    }
    for (u4 i = 0; i < n; i++) {
        dag_node* x = list[i];
        u4 d = 0;
        s4 preds = 0;
        for (u4 k = 0; k < x->arg_count; k++) {
            dag_node* p = producer(&x->args[k]);
            if (p == nullptr)
                continue;
            // Operands produced outside the statement lower the delta too, but only those inside
            // it raise the depth and the predecessor count. An integer add of two produced values
            // whose result is read ends at -1 - 1 + 1 = -1.
            value_class_delta(dag_node_type(p), -1, &st.sdi[x->number], &st.sdf[x->number]);
            if (in_statement(p, s)) {
                d = std::max(d, st.depth[p->number] + 1);
                preds++;
            }
        }
        for (dag_link* l = x->seff_preds; l != nullptr; l = l->next)
            if (in_statement(l->target, s)) {
                d = std::max(d, st.depth[l->target->number] + 1);
                preds++;
            }
        if (x->result != nullptr) {
            // A result that nothing reads within the iteration adds no pressure. Uses counts only
            // readers in this statement, because only they are consumed while it is scheduled.
            bool used = false;
            for (dag_link* l = x->result->links; l != nullptr; l = l->next)
                if (plain_data_link(l)) {
                    used = true;
                    if (in_statement(l->target, s))
                        st.uses[x->number]++;
                }
            if (used)
                value_class_delta(dag_node_type(x), 1, &st.sdi[x->number], &st.sdf[x->number]);
            // The mirror of the last walk in for_each_successor: an earlier definition that keeps
            // its local must be placed before this one. A renamable one imposes no such order, as
            // its value moves to another local.
            for (dag_link* l = x->result->links2; l != nullptr; l = l->next)
                if ((l->flags & DAGL_ORDER_A) && in_statement(l->target, s) && l->target->number < x->number
                    && !st.renamable[l->target->number])
                    preds++;
        }
        st.depth[x->number] = d;
        st.preds[x->number] = preds;
    }
    for (u4 i = 0; i < n; i++) {
        dag_node* x = list[i];
        s4 slack = critical - static_cast<s4>(st.depth[x->number]) - st.height[x->number];
        st.slack[x->number] = static_cast<u4>(slack);
    }
}

// Must be recomputed before each pick because uses shrinks as nodes are placed. With two ready
// readers of p, uses is 2 and neither gets credit; once one is placed, uses is 1 and the other
// gets -1 for ending p's life. Merges stay at 0.
void dynamic_deltas(sched_state& st, dag_node* x)
{
    st.ddi[x->number] = st.ddf[x->number] = 0;
    if (x->opcode == DAGOP_MERGE)
        return;
    for (u4 k = 0; k < x->arg_count; k++) {
        dag_node* p = producer(&x->args[k]);
        if (p != nullptr && p->number < st.count && st.uses[p->number] == 1)
            value_class_delta(dag_node_type(p), -1, &st.ddi[x->number], &st.ddf[x->number]);
    }
    if (x->result != nullptr && (x->result->operand.kind & QK_KIND_MASK) == QK_VARIABLE)
        value_class_delta(dag_node_type(x), 1, &st.ddi[x->number], &st.ddf[x->number]);
}

// Ready-list order: true when a goes before b.
bool ready_before(const sched_state& st, const dag_node* a, const dag_node* b)
{
    bool la = a->flags & DAGN_SCHEDULE_LAST, lb = b->flags & DAGN_SCHEDULE_LAST;
    if (la != lb)
        return lb;
    bool sa = a->flags & DAGN_STACK_SLOT, sb = b->flags & DAGN_STACK_SLOT;
    if (sa != sb)
        return sb;
    if (sa && a->result != nullptr && b->result != nullptr && a->result->operand.number != b->result->operand.number)
        return a->result->operand.number > b->result->operand.number;
    u4 x = a->number, y = b->number;
    if (st.ddf[x] != st.ddf[y])
        return st.ddf[x] < st.ddf[y];
    if (st.sdf[x] != st.sdf[y])
        return st.sdf[x] < st.sdf[y];
    if (st.ddi[x] != st.ddi[y])
        return st.ddi[x] < st.ddi[y];
    if (st.sdi[x] != st.sdi[y])
        return st.sdi[x] < st.sdi[y];
    if (st.slack[x] != st.slack[y])
        return st.slack[x] < st.slack[y];
    return st.depth[x] < st.depth[y];
}

void consume_operands(sched_state& st, dag_node* x)
{
    for (u4 k = 0; k < x->arg_count; k++) {
        dag_node* p = producer(&x->args[k]);
        // Producers in other statements may already stand at 0, as their uses were counted only
        // within their own statement; the test keeps the count from going negative.
        if (p != nullptr && p->number < st.count && st.uses[p->number] > 0)
            st.uses[p->number]--;
    }
}

// One data user, in this statement and not deferred itself.
bool deferrable_length(const dag_node* x, const pdg_statement* s)
{
    if (x->opcode != OPC_ARRAYLENGTH || x->result == nullptr)
        return false;
    const dag_node* user = nullptr;
    u4 users = 0;
    for (dag_link* l = x->result->links; l != nullptr; l = l->next)
        if (plain_data_link(l)) {
            users++;
            user = l->target;
        }
    return users == 1 && in_statement(user, s) && !(user->flags & DAGN_DEFERRED_LENGTH);
}

// List scheduling: each round re-sorts the ready nodes, takes the first and releases its
// successors. The statement's node array is replaced only at the end, so a failed allocation
// leaves this statement as it was.
int schedule_statement(sched_state& st, pdg_statement* s, dag_node** list, u4 n)
{
    static_measures(st, s, list, n);
    // A node becomes ready once and is placed once, so n entries suffice for both arrays.
    auto** ready = static_cast<dag_node**>(zarray(st, n + 1, sizeof(dag_node*)));
    auto** placed = static_cast<dag_node**>(zarray(st, n + 1, sizeof(dag_node*)));
    if (ready == nullptr || placed == nullptr)
        return 0;
    u4 ready_count = 0, placed_count = 0;
    for (u4 i = 0; i < n; i++)
        if (st.preds[list[i]->number] == 0)
            ready[ready_count++] = list[i];
    while (ready_count > 0) {
        for (u4 i = 0; i < ready_count; i++)
            dynamic_deltas(st, ready[i]);
        std::stable_sort(ready, ready + ready_count,
                         [&](const dag_node* a, const dag_node* b) { return ready_before(st, a, b); });
        dag_node* x = ready[0];
        memmove(ready, ready + 1, (ready_count - 1) * sizeof *ready);
        ready_count--;
        if (deferrable_length(x, s)) {
            // Not placed yet, but its successors are still released below; otherwise the reader
            // that triggers its placement could never become ready. For a length read by a
            // compare, the length is flagged, other ready nodes may go first, and picking the
            // compare then places both in a row.
            x->flags |= DAGN_DEFERRED_LENGTH;
        } else {
            for (u4 k = 0; k < x->arg_count; k++) {
                dag_node* p = producer(&x->args[k]);
                if (in_statement(p, s) && (p->flags & DAGN_DEFERRED_LENGTH)) {
                    // Cleared at once so that a second argument from the same producer does not
                    // place it again. Its operands are consumed only now, which keeps the array
                    // reference counted as live while the length waits.
                    p->flags &= ~DAGN_DEFERRED_LENGTH;
                    consume_operands(st, p);
                    placed[placed_count++] = p;
                }
            }
            placed[placed_count++] = x;
            consume_operands(st, x);
        }
        for_each_successor(st, x, s, [&](dag_node* y) {
            if (--st.preds[y->number] == 0)
                ready[ready_count++] = y;
        });
    }
    // A deferred length whose user never came is placed at the end.
    for (u4 i = 0; i < n; i++)
        if (list[i]->flags & DAGN_DEFERRED_LENGTH) {
            list[i]->flags &= ~DAGN_DEFERRED_LENGTH;
            placed[placed_count++] = list[i];
        }
    // The count may shrink, since nodes that collect did not reach are not in the list.
    s->nodes = placed;
    s->count = placed_count;
    return 1;
}

// Such an argument reads the second local of its producer's result: with the result in local 7,
// rename_locals gives the argument local 8.
bool two_word_half(const dag_arg* a, const dag_node* p)
{
    return (a->operand.kind & 0xF0) == 0x10 && p->result != nullptr && (p->result->operand.kind & 0xF0) == 0x30;
}

// Walks the scheduled nodes in reverse postorder, first redirecting each node's arguments to the
// producers' new locals and then giving its own result one. That order lets a result take over the
// local of an operand whose last use this is.
int rename_locals(sched_state& st)
{
    // At least one bucket, because the count is used as a divisor.
    u4 buckets = st.m->local_count > 0 ? st.m->local_count : 1;
    hash_table* table = create_hash_table(buckets, lopt_work_pool(st.m));
    auto** entry_of = static_cast<lopt_lvar_entry**>(zarray(st, st.count, sizeof(lopt_lvar_entry*)));
    if (table == nullptr || entry_of == nullptr)
        return 0;
    lopt_lvar_entry* free_list = nullptr;
    for (u4 r = 0; r < st.v->rpo_count; r++) {
        pdg_node* p = st.v->rpo[r];
        // In an interval of level 0 a local is not recycled even after its last counted use.
        bool keep_live = p->itvl != nullptr && p->itvl->level == 0;
        for (pdg_statement* s = p->statements; s != nullptr; s = s->next)
            for (u4 i = 0; i < s->count; i++) {
                dag_node* x = s->nodes[i];
                if (x->opcode == DAGOP_MERGE)
                    continue;
                for (u4 k = 0; k < x->arg_count; k++) {
                    dag_arg* a = &x->args[k];
                    dag_node* prod = producer(a);
                    if (prod == nullptr || prod->opcode == DAGOP_MERGE || prod->result == nullptr
                        || prod->number >= st.count || entry_of[prod->number] == nullptr)
                        continue;
                    a->operand.number = static_cast<u2>(prod->result->operand.number + (two_word_half(a, prod) ? 1 : 0));
                    lopt_lvar_entry* e = entry_of[prod->number];
                    // The count was taken from all of the result's links, so a reader dropped by
                    // scheduling is never subtracted and its local stays reserved. A result
                    // without readers starts at 0 and is never recycled either.
                    if (--e->remaining_uses == 0 && !keep_live) {
                        e->next_free = free_list;
                        free_list = e;
                    }
                }
                if (x->opcode != OPC_SYNCENTER && x->opcode != OPC_SYNCEXIT && x->result != nullptr
                    && (x->result->operand.kind & QK_KIND_MASK) == QK_VARIABLE && st.renamable[x->number]) {
                    if (!lopt_create_local_var(x, &free_list, table, st.l))
                        return 0;
                    // The entry the new local came from is the head of its chain.
                    u4 local = x->result->operand.number;
                    // Matching by number is needed because a recycled entry may lie deeper in the
                    // chain: with 10 buckets, locals 13 and 23 share bucket 3.
                    for (auto* e = static_cast<lopt_lvar_entry*>(table->buckets[local % table->bucket_count]);
                         e != nullptr; e = e->next_hash)
                        if (e->local == local) {
                            entry_of[x->number] = e;
                            break;
                        }
                }
            }
    }
    return 1;
}

} // namespace

int lopt_renamable_dag_node(dag_node* n) { return renamable_chained(n, 0); }

// Takes the first fitting entry from the free list, or allocates a new local and hashes it.
// Returns 0 only when an entry cannot be allocated.
int lopt_create_local_var(dag_node* n, lopt_lvar_entry** free_list, hash_table* table, lopt* l)
{
    u4 type = dag_node_type(n);
    u4 size = lopt_type_word_size(type);
    lopt_lvar_entry* e = nullptr;
    for (lopt_lvar_entry** p = free_list; *p != nullptr; p = &(*p)->next_free) {
        lopt_lvar_entry* c = *p;
        // A floating value needs an entry of exactly its type; other types share freely if the
        // word size matches, and the entry keeps the type it was created with.
        bool same_class = floating(type) ? c->type == type : !floating(c->type);
        if (c->word_size == size && same_class) {
            *p = c->next_free;
            c->next_free = nullptr;
            e = c;
            break;
        }
    }
    // Only new entries are hashed. A recycled one is still in its bucket, and inserting it again
    // would corrupt the chain.
    if (e == nullptr) {
        e = static_cast<lopt_lvar_entry*>(jit_wmem_alloc(lopt_work_pool(l->context), sizeof(lopt_lvar_entry)));
        if (e == nullptr)
            return 0;
        memset(e, 0, sizeof *e);
        e->local = lopt_alloc_local_variable(type, l);
        e->word_size = static_cast<u2>(size);
        e->type = static_cast<u2>(type);
        void** bucket = &table->buckets[e->local % table->bucket_count];
        e->next_hash = static_cast<lopt_lvar_entry*>(*bucket);
        *bucket = e;
    }
    // Counts reads within one iteration; rename_locals counts them down to find the last one.
    s4 uses = 0;
    for (dag_link* k = n->result->links; k != nullptr; k = k->next)
        if (plain_data_link(k) && k->target->opcode != DAGOP_EXTUSE)
            uses++;
    e->remaining_uses = uses;
    n->result->operand.number = static_cast<u2>(e->local);
    return 1;
}

// Runs the whole pass on one loop version: collect, schedule, rename. Returns 1 when there is
// nothing to do and 0 when memory runs out, in which case some statements may already have their
// new order.
int schedule_and_generate_dagn_rpo(version_info* v, method_compile_context* m, lopt* l)
{
    if (v->dag_node_count == 0 || v->statement_counter == 0 || v->rpo_count == 0)
        return 1;
    sched_state st = {};
    st.v = v;
    st.m = m;
    st.l = l;
    st.count = v->dag_node_count;
    st.statements = v->statement_counter;
    st.visited = static_cast<u1*>(zarray(st, st.count, 1));
    st.renamable = static_cast<u1*>(zarray(st, st.count, 1));
    st.height = static_cast<s4*>(zarray(st, st.count, 4));
    st.depth = static_cast<u4*>(zarray(st, st.count, 4));
    st.slack = static_cast<u4*>(zarray(st, st.count, 4));
    st.sdi = static_cast<s4*>(zarray(st, st.count, 4));
    st.sdf = static_cast<s4*>(zarray(st, st.count, 4));
    st.ddi = static_cast<s4*>(zarray(st, st.count, 4));
    st.ddf = static_cast<s4*>(zarray(st, st.count, 4));
    st.preds = static_cast<s4*>(zarray(st, st.count, 4));
    st.uses = static_cast<s4*>(zarray(st, st.count, 4));
    st.collected = static_cast<dag_node***>(zarray(st, st.statements, sizeof(dag_node**)));
    st.collected_count = static_cast<u4*>(zarray(st, st.statements, 4));
    if (st.visited == nullptr || st.renamable == nullptr || st.height == nullptr || st.depth == nullptr
        || st.slack == nullptr || st.sdi == nullptr || st.sdf == nullptr || st.ddi == nullptr || st.ddf == nullptr
        || st.preds == nullptr || st.uses == nullptr || st.collected == nullptr || st.collected_count == nullptr)
        return 0;
    // This must finish before collecting starts: collect consults renamable and silently skips
    // statements that have no list yet.
    for (u4 r = 0; r < v->rpo_count; r++)
        for (pdg_statement* s = v->rpo[r]->statements; s != nullptr; s = s->next) {
            if (s->id >= st.statements)
                continue;
            st.collected[s->id] = static_cast<dag_node**>(zarray(st, s->count + 1, sizeof(dag_node*)));
            if (st.collected[s->id] == nullptr)
                return 0;
            for (u4 i = 0; i < s->count; i++)
                if (s->nodes[i]->number < st.count)
                    st.renamable[s->nodes[i]->number] = static_cast<u1>(lopt_renamable_dag_node(s->nodes[i]));
        }
    // The walks share one visited array, so a node reached from several anchors or external uses
    // is still collected once.
    for (u4 r = 0; r < v->rpo_count; r++)
        if (v->rpo[r]->anchor != nullptr)
            collect(st, v->rpo[r]->anchor);
    for (dag_node* u = v->extuses; u != nullptr; u = u->next)
        collect(st, u);
    // A statement from which nothing was collected is scheduled as an empty list and loses all its
    // nodes.
    for (u4 r = 0; r < v->rpo_count; r++)
        for (pdg_statement* s = v->rpo[r]->statements; s != nullptr; s = s->next)
            if (s->id < st.statements && st.collected[s->id] != nullptr
                && !schedule_statement(st, s, st.collected[s->id], st.collected_count[s->id]))
                return 0;
    // Recycling depends on the final order of reads, so every statement must be scheduled first.
    return rename_locals(st);
}

// Makes entries 0 to n - 1 usable. Growth moves the array, so a caller must read temp_base again
// afterwards instead of keeping an old pointer. If the allocation fails, the stack is unchanged.
int require_stack_lopt(u4 n, lopt* l)
{
    if (n > l->temp_capacity) {
        u4 capacity = l->temp_capacity;
        while (capacity < n)
            capacity += TEMP_STACK_GROWTH;
        auto* base = static_cast<u4*>(jit_wmem_alloc(lopt_work_pool(l->context), capacity * sizeof(u4)));
        if (base == nullptr)
            return 0;
        if (l->temp_depth > 0)
            memcpy(base, l->temp_base, l->temp_depth * sizeof(u4));
        l->temp_base = base;
        l->temp_capacity = capacity;
    }
    // Existing entries keep their locals; only the new depths get one. After a call with 5, a call
    // with 2 changes nothing and one with 7 adds entries 5 and 6.
    for (u4 d = l->temp_depth; d < n; d++)
        l->temp_base[d] = lopt_alloc_local_variable(LTYPE_NONE, l);
    if (n > l->temp_depth)
        l->temp_depth = n;
    return 1;
}
