// Copies of loop versions and of their parts.
//
// `generate_new_version` copies a version into the fallback of loop
// versioning: every PDG node with its statements and DAG nodes (link lists
// of the copies start empty: the fallback is never optimized, and quadruple
// generation needs only each node's operands and its statements' order),
// the control-flow links among the copies, the intervals and the reverse
// postorder.  The copy becomes the version that keeps the loop unchanged;
// the version that was that until then becomes the fast version.
//
// The unlinking helpers remove control-flow links of a node in one
// direction together with their mirrors.
#include <string.h>

#include "base/base.h"
#include "frontend/bb.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_version.h"

namespace {

// Returns zero-filled room for count items from the loop optimizer's work pool, or null when the
// pool cannot deliver. The code here leans on the zeroing: a map entry or block slot that was not
// written yet reads as null, which means there is no copy.
template <class T>
T* take(method_compile_context* m, u4 count)
{
    auto* p = static_cast<T*>(jit_wmem_alloc(lopt_work_pool(m), count * sizeof(T)));
    if (p != nullptr)
        memset(p, 0, count * sizeof(T));
    return p;
}

// A null set stays null, so the result alone does not tell a missing set from a failed allocation;
// duplicate_pdg_node therefore tests the source pointer as well. The copy has one extra zero word,
// which keeps the request above zero bytes when words is 0.
u4* copy_set(method_compile_context* m, const u4* set, u4 words)
{
    if (set == nullptr)
        return nullptr;
    u4* c = take<u4>(m, words + 1);
    if (c != nullptr)
        memcpy(c, set, words * 4);
    return c;
}

// Translates a node list through map, which is indexed by the id of the original node. Null is a
// valid result for an empty list or one without copied nodes, so failure is reported through ok
// alone. It is only ever cleared, so a caller can set it to 1 once and test it after several
// calls.
pdg_list* map_list(version_info* v, method_compile_context* m, const pdg_list* list, pdg_node* const* map, int* ok)
{
    pdg_list* head = nullptr;
    for (const pdg_list* e = list; e != nullptr; e = e->next) {
        pdg_node* c = map[e->item->id];
        if (c == nullptr)
            continue;
        pdg_list* n = create_pdg_list(v, m, c);
        if (n == nullptr) {
            *ok = 0;
            return nullptr;
        }
        head = concat_pdg_list(head, n);
    }
    return head;
}

} // namespace

// A count of 0 gives null without being a failure, so callers must look at the count before they
// treat null as out of memory.
dag_arg* duplicate_dag_arg(version_info* v, method_compile_context* m, const dag_arg* a, u4 count)
{
    if (count == 0)
        return nullptr;
    dag_arg* c = create_dag_arg(v, m, count);
    if (c == nullptr)
        return nullptr;
    for (u4 i = 0; i < count; i++) {
        c[i] = a[i];
        // The assignment above also copied the list heads, which belong to the original argument.
        // Left in place, both arguments would share the same links, and unlinking one would damage
        // the other.
        c[i].links = nullptr;
        c[i].links2 = nullptr;
    }
    return c;
}

// Copies the whole node first and then replaces each field that would tie the copy to the
// original's lists, statement or arguments. The caller sets statement afterwards.
dag_node* duplicate_dag_node(version_info* v, method_compile_context* m, const dag_node* n)
{
    dag_node* c = create_dag_node(v, m);
    if (c == nullptr)
        return nullptr;
    *c = *n;
    // The copy needs a number of its own in v, because tables such as those read by mapped() are
    // indexed by it. Copying into the version that holds the original continues after its existing
    // numbers.
    c->number = v->dag_node_count++;
    c->seff_preds = c->seff_succs = nullptr;
    c->next = nullptr;
    c->statement = nullptr;
    c->aux = nullptr;
    c->result = n->result != nullptr ? duplicate_dag_arg(v, m, n->result, 1) : nullptr;
    c->args = duplicate_dag_arg(v, m, n->args, n->arg_count);
    // A missing result or an empty argument list is legal, so null counts as failure only where
    // the original had something to copy.
    if ((n->result != nullptr && c->result == nullptr) || (n->arg_count != 0 && c->args == nullptr))
        return nullptr;
    return c;
}

// The copy is not chained to anything: the next pointer of s is not carried over, and the caller
// appends the copy to the owner's statements.
pdg_statement* duplicate_pdg_statement(version_info* v, method_compile_context* m, const pdg_statement* s,
                                       pdg_node* owner)
{
    pdg_statement* c = create_pdg_statement(v, m);
    if (c == nullptr)
        return nullptr;
    c->node = owner;
    c->count = s->count;
    c->nodes = s->count ? create_dagn_tbl(v, m, s->count) : nullptr;
    if (s->count && c->nodes == nullptr)
        return nullptr;
    for (u4 k = 0; k < s->count; k++) {
        dag_node* d = duplicate_dag_node(v, m, s->nodes[k]);
        if (d == nullptr)
            return nullptr;
        // The back pointer has to be set here since duplicate_dag_node cleared it; head_merge
        // later reaches the owning PDG node through it.
        d->statement = c;
        c->nodes[k] = d;
    }
    return c;
}

// Needs v->live_words to be set beforehand, as it gives the length of both live sets. Control-flow
// links, interval and rpo position are left to the replicate functions, which can run only when
// every node has its copy.
pdg_node* duplicate_pdg_node(version_info* v, method_compile_context* m, const pdg_node* n)
{
    pdg_node* c = create_pdg_node(v, m);
    if (c == nullptr)
        return nullptr;
    c->flags = n->flags;
    c->block_attr = n->block_attr;
    c->block = n->block;
    for (const pdg_statement* s = n->statements; s != nullptr; s = s->next) {
        pdg_statement* d = duplicate_pdg_statement(v, m, s, c);
        if (d == nullptr)
            return nullptr;
        // Appending one by one keeps the statement order, which quadruple generation depends on.
        c->statements = concat_pdg_statement(c->statements, d);
        // The anchor must point into the copy, so it is found again rather than copied: it is the
        // last DAG node of a statement if that is a DAGOP_SEFF. With several such statements the
        // last one wins.
        if (d->count > 0 && d->nodes[d->count - 1]->opcode == DAGOP_SEFF)
            c->anchor = d->nodes[d->count - 1];
    }
    u4 words = v->live_words;
    c->live_in = copy_set(m, n->live_in, words);
    c->live_out = copy_set(m, n->live_out, words);
    if ((n->live_in != nullptr && c->live_in == nullptr) || (n->live_out != nullptr && c->live_out == nullptr))
        return nullptr;
    // Done last, so a copy that failed halfway does not enter the version's node list.
    v->nodes = concat_pdg_node(v->nodes, c);
    return c;
}

// Walks only successor lists, so a link is rebuilt from its source side and not a second time from
// its target. Sources are taken from the old rpo, and links with an uncopied end are dropped.
int replicate_pdg_link(version_info* v, method_compile_context* m, pdg_node* const* map, u4 count,
                       const version_info* old)
{
    (void)count;
    for (u4 i = 0; i < old->rpo_count; i++) {
        pdg_node* x = old->rpo[i];
        pdg_node* cx = map[x->id];
        if (cx == nullptr)
            continue;
        for (pdg_link* l = x->succs; l != nullptr; l = l->next) {
            int ok;
            if (l->flags & PDGL_EXIT) {
                pdg_node* exit = map[old->exit->id];
                if (exit == nullptr)
                    continue;
                // An exit link keeps its destination outside the loop unchanged, while its end
                // inside the version moves to the copy of the exit node.
                ok = connect_cfg_exit_link(v, m, cx, l->outside, l->number, exit);
            } else {
                pdg_node* ct = map[l->target->id];
                if (ct == nullptr)
                    continue;
                ok = connect_cfg_link(v, m, cx, ct, l->number, (l->flags & PDGL_BACK) != 0);
            }
            if (!ok)
                return 0;
        }
    }
    return 1;
}

// Works in two passes, since the nesting links can be made only when all interval copies exist.
// copies[k] belongs to the k-th interval of the old list, and v->intervals is set only after
// everything succeeded.
int replicate_pdg_interval(version_info* v, method_compile_context* m, pdg_node* const* map, const version_info* old)
{
    pdg_itvl* first_copy = nullptr;
    u4 count = 0;
    for (pdg_itvl* it = old->intervals; it != nullptr; it = it->next)
        count++;
    pdg_itvl** copies = count ? take<pdg_itvl*>(m, count) : nullptr;
    if (count && copies == nullptr)
        return 0;
    u4 k = 0;
    for (pdg_itvl* it = old->intervals; it != nullptr; it = it->next, k++) {
        pdg_itvl* c = create_pdg_itvl(v, m);
        if (c == nullptr)
            return 0;
        copies[k] = c;
        c->seq = it->seq;
        c->kind = it->kind;
        c->level = it->level;
        c->header = map[it->header->id];
        c->tail = it->tail != nullptr ? map[it->tail->id] : nullptr;
        c->nodes = it->node_count ? take<pdg_node*>(m, it->node_count) : nullptr;
        if (it->node_count && c->nodes == nullptr)
            return 0;
        for (u4 j = 0; j < it->node_count; j++) {
            pdg_node* cn = map[it->nodes[j]->id];
            if (cn == nullptr)
                continue;
            // Members without a copy leave no hole: of four members with one uncopied, the copy
            // holds three in slots 0 to 2 and node_count is 3. The array is sized for the full
            // count.
            c->nodes[c->node_count++] = cn;
            cn->itvl = c;
        }
        int ok = 1;
        c->entries = map_list(v, m, it->entries, map, &ok);
        c->exits = map_list(v, m, it->exits, map, &ok);
        c->latches = map_list(v, m, it->latches, map, &ok);
        if (!ok)
            return 0;
        first_copy = concat_pdg_itvl(first_copy, c);
    }
    // Members get the innermost interval: later (inner) copies overwrite.
    for (u4 i = 0; i < count; i++)
        for (u4 j = 0; j < copies[i]->node_count; j++)
            copies[i]->nodes[j]->itvl = copies[i];
    // The nesting lists, by position in the old list.
    k = 0;
    for (pdg_itvl* it = old->intervals; it != nullptr; it = it->next, k++) {
        // Finds the index of an old interval, which is also the index of its copy. The interval
        // has to be in old->intervals; otherwise the walk ends at count, one past the last slot of
        // copies.
        auto position = [&](const pdg_itvl* x) {
            u4 p = 0;
            for (pdg_itvl* y = old->intervals; y != nullptr && y != x; y = y->next)
                p++;
            return p;
        };
        if (it->preds != nullptr) {
            // Nesting reuses pdg_list, so the item of such an entry is really an interval, hence
            // the casts. Just the first entry of preds is read, as the enclosing interval; an
            // outermost interval has none and is skipped.
            auto* outer = reinterpret_cast<pdg_itvl*>(it->preds->item);
            pdg_list* e = create_pdg_list(v, m, reinterpret_cast<pdg_node*>(copies[position(outer)]));
            pdg_list* d = create_pdg_list(v, m, reinterpret_cast<pdg_node*>(copies[k]));
            if (e == nullptr || d == nullptr)
                return 0;
            copies[k]->preds = e;
            // Both directions are recorded: the inner copy names its outer one in preds, and the
            // outer copy collects its inner ones in succs.
            copies[position(outer)]->succs = concat_pdg_list(copies[position(outer)]->succs, d);
        }
    }
    v->intervals = first_copy;
    return 1;
}

// Positions are assigned anew without gaps. If the old order is A, B, C and B has no copy, A gets
// 0, C gets 1 and rpo_count becomes 2.
int replicate_cfgn_rpo(version_info* v, method_compile_context* m, pdg_node* const* map, const version_info* old)
{
    v->rpo = take<pdg_node*>(m, old->rpo_count + 1);
    if (v->rpo == nullptr)
        return 0;
    u4 k = 0;
    for (u4 i = 0; i < old->rpo_count; i++) {
        pdg_node* c = map[old->rpo[i]->id];
        if (c == nullptr)
            continue;
        c->rpo = k;
        v->rpo[k++] = c;
    }
    v->rpo_count = k;
    return 1;
}

// Returns null on failure, with previous_current null and the version list and its flags
// untouched, because v is added only at the very end. On success previous_current receives the
// version that held VERSION_UNCHANGED before.
version_info* generate_new_version(version_info* old, version_info** previous_current, work_pool* pool, lopt* lp)
{
    (void)pool;
    *previous_current = nullptr;
    method_compile_context* m = lp->context;
    if (old->pdg_node_count == 0)
        return nullptr;
    version_info* v = create_version_info(m);
    if (v == nullptr)
        return nullptr;
    v->number = lp->version_counter++;
    v->owner = lp;
    // These sizes must be in place before any node is copied; duplicate_pdg_node reads live_words
    // for its live sets.
    v->var_count = old->var_count;
    v->live_words = old->live_words;
    v->quad_count = old->quad_count;
    v->set_words = old->set_words;
    // The old version's counts set the pool sizes for the copy, and the added 1 keeps each request
    // above zero.
    u4 dag = old->dag_node_count + 1;
    u4 nodes = old->pdg_node_count + 1;
    allocate_dag_node_pool(v, m, dag);
    allocate_dagn_tbl_pool(v, m, dag);
    allocate_pdg_statement_pool(v, m, dag);
    allocate_dag_arg_pool(v, m, 2 * dag);
    allocate_pdg_node_pool(v, m, nodes);
    allocate_pdg_link_pool(v, m, 2 * nodes);
    allocate_dag_link_pool(v, m, 2 * dag);
    v->scratch = old->scratch;

    // Indexed by the node ids of the old version, which therefore have to be below pdg_node_count.
    pdg_node** map = take<pdg_node*>(m, old->pdg_node_count);
    if (map == nullptr)
        return nullptr;
    for (u4 i = 0; i < old->rpo_count; i++) {
        pdg_node* x = old->rpo[i];
        if ((map[x->id] = duplicate_pdg_node(v, m, x)) == nullptr)
            return nullptr;
    }
    // The exit node may be absent from the reverse postorder, but exit links need its copy. The
    // test keeps it from being copied twice when the order did contain it.
    if (map[old->exit->id] == nullptr && (map[old->exit->id] = duplicate_pdg_node(v, m, old->exit)) == nullptr)
        return nullptr;
    // External definitions hang on a list of their own and not in a statement, so the node copies
    // above did not bring them along.
    for (dag_node* e = old->extdefs; e != nullptr; e = e->next) {
        dag_node* c = duplicate_dag_node(v, m, e);
        if (c == nullptr)
            return nullptr;
        v->extdefs = concat_dag_node(v->extdefs, c);
    }
    v->entry = map[old->entry->id];
    v->exit = map[old->exit->id];
    int ok = 1;
    v->exit_sources = map_list(v, m, old->exit_sources, map, &ok);
    // The order matters: links, intervals and rpo all translate through map, which is complete by
    // now.
    if (!ok || !replicate_pdg_link(v, m, map, old->pdg_node_count, old) || !replicate_pdg_interval(v, m, map, old)
        || !replicate_cfgn_rpo(v, m, map, old))
        return nullptr;
    v->block_map_count = old->block_map_count;
    // Blocks without a node keep the null from the zeroed array.
    v->block_to_node = take<pdg_node*>(m, old->block_map_count + 1);
    if (v->block_to_node == nullptr)
        return nullptr;
    for (u4 b = 0; b < old->block_map_count; b++)
        if (old->block_to_node[b] != nullptr)
            v->block_to_node[b] = map[old->block_to_node[b]->id];

    version_info* current = nullptr;
    // Searched before v joins the list. If no version has the flag yet, the one being copied takes
    // that role.
    for (version_info* x = lp->versions; x != nullptr; x = x->next)
        if (x->flags & VERSION_UNCHANGED)
            current = x;
    if (current == nullptr)
        current = old;
    lp->versions = concat_version_info(lp->versions, v);
    current->flags &= ~VERSION_UNCHANGED;
    v->flags |= VERSION_UNCHANGED;
    *previous_current = current;
    return v;
}

// Unlinks the first match and returns it detached, or null if there is none. Of flags only
// PDGL_EXIT is compared, so a back link and a forward link to the same target count as equal.
// Parallel links need one call each.
pdg_link* delete_cfg_link(pdg_link** list, pdg_node* target, u2 flags)
{
    for (pdg_link** at = list; *at != nullptr; at = &(*at)->next) {
        pdg_link* l = *at;
        if (l->target == target && (l->flags & PDGL_EXIT) == (flags & PDGL_EXIT)) {
            *at = l->next;
            l->next = nullptr;
            return l;
        }
    }
    return nullptr;
}

// In a predecessor list, target is the node the link comes from, so the mirror sits in that node's
// succs and points to n. Each round takes off one link and one mirror, so parallel links are
// removed in pairs.
void separate_cf_pred_pdgn(pdg_node* n)
{
    while (n->preds != nullptr) {
        pdg_link* l = n->preds;
        n->preds = l->next;
        delete_cfg_link(&l->target->succs, n, l->flags);
    }
}

void separate_cf_succ_pdgn(pdg_node* n)
{
    while (n->succs != nullptr) {
        pdg_link* l = n->succs;
        n->succs = l->next;
        delete_cfg_link(&l->target->preds, n, l->flags);
    }
}

// Hands the arguments and results of all DAG nodes in the interval to separate_dag_argument. The
// order links in seff_preds and seff_succs are not walked here. The result is 1 in every case.
int separate_dag_link_of_itvl(version_info* v, method_compile_context* m, pdg_itvl* itvl)
{
    (void)v;
    (void)m;
    for (u4 j = 0; j < itvl->node_count; j++)
        for (pdg_statement* s = itvl->nodes[j]->statements; s != nullptr; s = s->next)
            for (u4 k = 0; k < s->count; k++) {
                dag_node* n = s->nodes[k];
                for (u4 i = 0; i < n->arg_count; i++)
                    separate_dag_argument(&n->args[i], n);
                if (n->result != nullptr)
                    separate_dag_argument(n->result, n);
            }
    return 1;
}

// ---- copies of one interval (peeling and unrolling) ------------------------------------

int replicate_interval_scc_pdg_link(version_info* v, method_compile_context* m, pdg_itvl* itvl, pdg_node* const* map,
                                    pdg_node* const* second_map)
{
    pdg_node* head = itvl->header;
    auto is_latch = [&](const pdg_node* y) {
        for (pdg_list* e = itvl->latches; e != nullptr; e = e->next)
            if (e->item == y)
                return true;
        return false;
    };
    for (u4 j = 0; j < itvl->node_count; j++) {
        pdg_node* x = itvl->nodes[j];
        pdg_node* cx = map[x->id];
        if (cx == nullptr)
            continue;
        for (pdg_link* p = x->preds; p != nullptr; p = p->next) {
            if (p->flags & PDGL_EXIT)
                continue;
            pdg_node* y = p->target;
            // Only back links from this interval's own latches are redirected; those of inner
            // loops end at other heads and keep PDGL_BACK. Example: head H and latch B, with map
            // giving H1 and B1 and second_map giving B2. The link B to H becomes B2 to H1, number
            // 0 and not a back link, while H to B becomes H1 to B1.
            if (x == head && (p->flags & PDGL_BACK) && is_latch(y)) {
                // The copy's head is entered from the other copy's latch.
                pdg_node* from = second_map != nullptr ? second_map[y->id] : nullptr;
                if (from != nullptr && !connect_cfg_link(v, m, from, cx, 0, 0))
                    return 0;
                continue;
            }
            pdg_node* cy = map[y->id];
            if (cy != nullptr && !connect_cfg_link(v, m, cy, cx, p->number, (p->flags & PDGL_BACK) != 0))
                return 0;
        }
    }
    return 1;
}

namespace {

// Such producers are linked with connect_ext_du_dag_link instead of connect_du_dag_link.
bool is_external_definition(const dag_node* n)
{
    return n->opcode == DAGOP_EXTDEF || n->opcode == DAGOP_EXTDEF_FFFF || n->opcode == DAGOP_EXTDEF_FFFE;
}

// Only merges in the interval's own header count. Merges elsewhere, such as in an inner loop's
// head, are linked like ordinary nodes.
bool head_merge(const pdg_itvl* itvl, const dag_node* n)
{
    return n->opcode == DAGOP_MERGE && n->statement != nullptr && n->statement->node == itvl->header;
}

// Looks up by node number, so map must cover the numbers of all nodes asked about, including
// producers and users outside the interval. A null map has no copies at all.
dag_node* mapped(dag_node* const* map, const dag_node* n)
{
    return map != nullptr && n != nullptr ? map[n->number] : nullptr;
}

} // namespace

// Rebuilds value, redefinition and order links for the copies named in map. With
// link_outside_users set, a user without an entry in map is additionally linked to the copied
// value, in the argument slot given by the link's index; its link to the original remains. On
// failure it returns 0 and leaves the links made so far.
int replicate_interval_scc_dag_link(version_info* v, method_compile_context* m, pdg_itvl* itvl, dag_node* const* map,
                                    dag_node* const* second_map, int link_outside_users)
{
    for (u4 j = 0; j < itvl->node_count; j++)
        for (pdg_statement* s = itvl->nodes[j]->statements; s != nullptr; s = s->next)
            for (u4 k = 0; k < s->count; k++) {
                dag_node* n = s->nodes[k];
                dag_node* c = mapped(map, n);
                // Merges of the head get no links: readers of a merge are connected straight to
                // the value it would select.
                if (c == nullptr || head_merge(itvl, n))
                    continue;
                // Values.
                for (u4 i = 0; i < n->arg_count && i < c->arg_count; i++)
                    for (dag_link* l = n->args[i].links; l != nullptr; l = l->next) {
                        dag_node* producer = l->target;
                        dag_node* from;
                        if (head_merge(itvl, producer)) {
                            // Take i1 as a head merge of i0 from the entry and i2 from the back
                            // edge. With second_map the copy runs after another iteration, so a
                            // reader of i1 gets that iteration's copy of i2. Without it the copy
                            // runs first and the reader gets i0. If the chosen value has no copy,
                            // the original is used.
                            if (second_map != nullptr) {
                                dag_node* back = get_backward_src_pred_dagn(producer);
                                from = mapped(second_map, back) != nullptr ? mapped(second_map, back) : back;
                            } else {
                                dag_node* fwd = get_forward_src_pred_dagn(producer);
                                from = mapped(map, fwd) != nullptr ? mapped(map, fwd) : fwd;
                            }
                        } else {
                            // A producer without a copy, such as one defined before the loop,
                            // serves the copy directly.
                            from = mapped(map, producer) != nullptr ? mapped(map, producer) : producer;
                        }
                        if (from == nullptr)
                            continue;
                        // DAGL_BACK is removed because a value passed on from another copy flows
                        // forward.
                        int ok = is_external_definition(from)
                                     ? connect_ext_du_dag_link(v, m, from, c, static_cast<u2>(i))
                                     : connect_du_dag_link(v, m, from, c, static_cast<u2>(i),
                                                           static_cast<u2>(l->flags & ~DAGL_BACK));
                        if (!ok)
                            return 0;
                    }
                // Users outside the copies read the copied value.
                if (link_outside_users && n->result != nullptr && c->result != nullptr)
                    for (dag_link* l = n->result->links; l != nullptr; l = l->next)
                        if (mapped(map, l->target) == nullptr && l->target->args != nullptr
                            && !connect_du_dag_link(v, m, c, l->target, l->index, static_cast<u2>(l->flags & ~DAGL_BACK)))
                            return 0;
                // Later redefinitions among the copies.
                if (n->result != nullptr && c->result != nullptr)
                    for (dag_link* l = n->result->links2; l != nullptr; l = l->next) {
                        dag_node* later = mapped(map, l->target);
                        // The number test picks one direction, so a pair is linked once: for
                        // definitions 12 and 20 the link is made when n is 12 and skipped when n
                        // is 20.
                        if (later != nullptr && l->target->number > n->number
                            && !connect_dd_dag_link(v, m, c, later, static_cast<u2>(l->flags & ~DAGL_ORDER_A)))
                            return 0;
                    }
                // Order: a predecessor without a copy is followed back to
                // the first one that has one.
                for (dag_link* l = n->seff_preds; l != nullptr; l = l->next) {
                    dag_node* p = l->target;
                    // Only the first entry of each seff_preds list is followed. If b is uncopied
                    // and stands between a and c, the copy of c is ordered after the copy of a; if
                    // the chain ends without a copy, no link is made.
                    while (p != nullptr && mapped(map, p) == nullptr)
                        p = p->seff_preds != nullptr ? p->seff_preds->target : nullptr;
                    if (p == nullptr)
                        continue;
                    u2 flags = static_cast<u2>(l->flags & ~DAGL_BACK);
                    // DAGL_ORDER_B selects the kind of link and is stripped before the call; other
                    // order links pass their flags on, less DAGL_BACK.
                    int ok = (flags & DAGL_ORDER_B) ? connect_ud_dag_link(v, m, mapped(map, p), c,
                                                                          static_cast<u2>(flags & ~DAGL_ORDER_B))
                                                    : connect_seff_dag_link(v, m, mapped(map, p), c, flags);
                    if (!ok)
                        return 0;
                }
            }
    return 1;
}
