// The DFS list with exception handlers and subroutines as roots of their own,
// chosen by `generate_dfs_list` unless NNEWDFS.
//
// The roots are found first, as a tree: from the method's first block (and,
// in an interpreter-transfer compile, the transfer entry) a walk meets every
// block it reaches; a jsr names a subroutine entry and a block inside a try
// region names the handlers of its region, and those become children, walked
// the same way.  The list then walks the first block, and each further root
// in the tree's order (an enclosing root before the roots found inside it):
// a handler not yet reached is walked after what the list holds and its
// blocks are marked as reached from a handler; a subroutine's blocks fill its
// own block list and stay out of the DFS list; the transfer entry comes last.
// What no root reaches is swept: unreached blocks are flagged removed (their
// successors losing a predecessor, a successor left without any following
// them), subroutine entries of removed blocks leave block 0's list and the
// subroutine table, and removed handlers leave block 0's list and the
// compile's catch tables.
//
// Each walk prefers, at each block, the successors that leave its loop, lead
// straight to the exit or are the taken side of a forward branch, so that
// they land after the main path.
//
// A graph the list cannot describe is refused (0) and left as it was (flags,
// subroutine records and the old list): a handler that the main flow enters,
// a handler path through a transfer compile's transfer point, a subroutine
// that holds the transfer target, or catch tables the roots cannot be read
// from.
//
// Work storage from the second work pool.
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_dfs_choice.h"
#include "frontend/catch.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

namespace {

void set_bit(u4* set, u4 b) { set[b >> 5] |= 1u << (b & 31); }
void clear_bit(u4* set, u4 b) { set[b >> 5] &= ~(1u << (b & 31)); }
u4 set_bytes(u4 n) { return ((n + 63) / 64) * 8; }

struct dfs_frame {
    u4 block;
    u4 position;
    u4 phase;
};

bool deleted(const bbattr* b) { return (b->flags & BB_DEAD) != 0; }

// Flags the list owns; saved before a build and put back when it is refused.
constexpr u4 DFS_OWNED_FLAGS = BB_DEAD | BB_HANDLER | BB_FROM_HANDLER | BB_SUBROUTINE;

struct root_node {
    u4 block;
    root_node* sibling;
    root_node* child;
    u4 kind;                    // ROOT_HANDLER or ROOT_SUBROUTINE
};
constexpr u4 ROOT_HANDLER = 1, ROOT_SUBROUTINE = 2;

// The roots in walking order: [0] the first block, then handler blocks and
// negated subroutine entries.
struct root_record {
    s4* roots;
    u4 count;
    u4 back;                    // roots are put from the end of `roots`
    u4 capacity;
    int overflow;               // more roots than block 0 lists entries for
};

// The transfer entry block of an interpreter-transfer compile, or 0.
u4 transfer_block(const method_compile_context* m)
{
    if (!(m->state_flags & MCC_MMI2JIT))
        return 0;
    u4 t = m->frontend_words[TR_ENTRY];
    return t > 0 && t + 1 < m->bb_count ? t : 0;
}

// Leading positive entries of block 0's list: the first block and the handlers.
u4 leading_entries(const bbattr* entry, u4 limit)
{
    u4 k = 0;
    while (k < limit && static_cast<s4>(entry->succ[k]) > 0)
        k++;
    return k;
}

// Block 0's list without the transfer entry of a transfer compile.
u4 entry_list_length(const method_compile_context* m)
{
    const bbattr* entry = m->bb_table[0];
    u4 n = entry->succ_count;
    if (n > 0 && transfer_block(m) != 0 && entry->succ[n - 1] == transfer_block(m))
        n--;
    return n;
}

// Calls f with the handler block of every catch frame that an exception
// raised in the given try region can reach: the region's own entry and every
// later entry whose range encloses it, the set the catch-frame directory
// lists for the region.
template <typename F>
void for_each_region_handler(const method_compile_context* m, s4 region, F f)
{
    auto* table = static_cast<const bb_exception_entry*>(m->exc_bb_table);
    if (table == nullptr || region < 0 || static_cast<u4>(region) >= m->exc_count)
        return;
    const bb_exception_entry& own = table[region];
    for (u4 j = static_cast<u4>(region); j < m->exc_count; j++)
        if (table[j].start_bb <= own.start_bb && own.end_bb <= table[j].end_bb)
            f(static_cast<u4>(table[j].handler_bb));
}

struct precise_walk {
    method_compile_context* m;
    u4 n;
    u4* visited;
    u4* frames;
    u4* scratch;                // block count entries
    u4 transfer;                // transfer entry block, 0 when none
};

} // namespace

int next_dfs_successor(method_compile_context* m, const u4* visited, u4 block, u4 position, u4 phase,
                       u4* successor, u4* out_position, u4* out_phase)
{
    // A successor passed over keeps failing the phase-1 test and a visited
    // one stays visited, so scanning again from the end finds what resuming
    // at (position, phase) would find.
    (void)position;
    (void)phase;
    if (block + 1 >= m->bb_count)
        return 0;
    s4 s = dfs_choose_next_successor(m, block, visited, out_position, out_phase, 1);
    if (s <= 0)
        return 0;
    *successor = static_cast<u4>(s);
    return 1;
}

namespace {

// dfs_walk, which also writes the blocks it enters, in pre-order, into `pre`
// when that is given (the main walk of the list hands them to the search for
// its roots, which would otherwise walk the same blocks again).
int walk_in_order(method_compile_context* m, s4 start, u4 stop, u4* visited, u4* out, u4* out_count, u4* frames,
                  int order, int backwards, int forward_rule, u4* pre, u4* pre_count)
{
    u4 n = m->bb_count;
    u4 terminal = n - 1;
    u4 first = static_cast<u4>(start < 0 ? -start : start);
    *out_count = 0;
    if (first >= n || first == stop || dfs_test_bit(visited, first))
        return 0;
    bool fence = stop < n && !dfs_test_bit(visited, stop);
    if (fence)
        set_bit(visited, stop);
    if (frames == nullptr)
        frames = static_cast<u4*>(jit_wmem_alloc(m->pool2, n * sizeof(dfs_frame)));
    auto* stack = reinterpret_cast<dfs_frame*>(frames);
    // The table, and the counters below, in locals: the walk's stores into
    // the visited set and the block flags would otherwise oblige rereading
    // them from the context after each one.
    bbattr* const* table = m->bb_table;
    u4 written = 0, entered = 0;
    u4* pre_at = pre != nullptr ? pre + *pre_count : nullptr;
    auto put = [&](u4 b) {
        if (backwards)
            *(out - written) = b;
        else
            out[written] = b;
        written++;
    };
    auto enter = [&](u4 b, u4 sp) {
        set_bit(visited, b);
        bbattr* bb = table[b];
        bb->flags &= ~BB_DEAD;
        if (order == DFS_PREORDER)
            put(b);
        if (pre_at != nullptr)
            pre_at[entered++] = b;
        stack[sp] = {b, bb->succ_count, 1};
    };
    u4 sp = 0;
    enter(first, sp++);
    while (sp > 0) {
        dfs_frame& f = stack[sp - 1];
        s4 s = f.block == terminal
                   ? 0
                   : dfs_resume_choice_in(table, n, table[f.block], visited, &f.position, &f.phase, forward_rule);
        if (s > 0) {
            enter(static_cast<u4>(s), sp++);
            continue;
        }
        if (order != DFS_PREORDER)
            put(f.block);
        sp--;
    }
    if (pre_at != nullptr)
        *pre_count += entered;
    // Post-order written upwards reads as reverse post-order once reversed;
    // written downwards it already does, and the other orders are turned.
    if ((order == DFS_POSTORDER_REVERSED) != (backwards != 0)) {
        u4* low = backwards ? out - (written - 1) : out;
        for (u4 i = 0, j = written - 1; i < j; i++, j--) {
            u4 t = low[i];
            low[i] = low[j];
            low[j] = t;
        }
    }
    if (fence)
        clear_bit(visited, stop);
    *out_count = written;
    return static_cast<int>(written);
}

} // namespace

int dfs_walk(method_compile_context* m, s4 start, u4 stop, u4* visited, u4* out, u4* out_count, u4* frames,
             int order, int backwards, int forward_rule)
{
    return walk_in_order(m, start, stop, visited, out, out_count, frames, order, backwards, forward_rule, nullptr,
                         nullptr);
}

int new_dfs_search(method_compile_context* m, s4 start, u4 stop, u4* visited, u4 count, u4* out, u4* out_count,
                   u4* frames, int order, int backwards)
{
    (void)count;
    return dfs_walk(m, start, stop, visited, out, out_count, frames, order, backwards, 1);
}

void clear_exception_flags(method_compile_context* m)
{
    for (u4 i = 0; i < m->bb_count; i++) {
        bbattr* b = m->bb_table[i];
        if (!deleted(b))
            b->flags &= ~(BB_HANDLER | BB_FROM_HANDLER | BB_SUBROUTINE);
    }
}

void* put_leaf_to_tree(method_compile_context* m, u4 block, void* parent, u4 kind)
{
    auto* node = static_cast<root_node*>(jit_wmem_alloc(m->pool2, sizeof(root_node)));
    auto* p = static_cast<root_node*>(parent);
    node->block = block;
    node->kind = kind;
    node->child = nullptr;
    node->sibling = p->child;
    p->child = node;
    return node;
}

namespace {

// The children one walk meets, in the order the walk writes its blocks.
void collect_children(precise_walk& w, root_node* node, const u4* list, u4 count, u4* handler_set,
                      u4* subroutine_set)
{
    method_compile_context* m = w.m;
    for (u4 i = 0; i < count; i++) {
        const bbattr* b = m->bb_table[list[i]];
        // Every jsr, not only a block's last quadruple: a merged block may
        // hold one inside.
        for (u4 k = 0; k < b->quad_count; k++) {
            const quadruple* q = b->catbl[k];
            if (q->opcode != OPC_JSR || q->target == 0 || q->target + 1 >= w.n || dfs_test_bit(subroutine_set, q->target))
                continue;
            set_bit(subroutine_set, q->target);
            put_leaf_to_tree(m, q->target, node, ROOT_SUBROUTINE);
        }
        for_each_region_handler(m, b->try_region, [&](u4 h) {
            if (h == 0 || h + 1 >= w.n || dfs_test_bit(handler_set, h))
                return;
            set_bit(handler_set, h);
            put_leaf_to_tree(m, h, node, ROOT_HANDLER);
        });
    }
}

} // namespace

void traverse_children(method_compile_context* m, void* record, u4* visited, u4* handler_set, u4* subroutine_set,
                       void* node, u4 start, u4* scratch, u4* frames, int is_root)
{
    auto* r = static_cast<root_record*>(record);
    auto* self = static_cast<root_node*>(node);
    precise_walk w{m, m->bb_count, visited, frames, scratch, transfer_block(m)};
    u4 count = 0;
    new_dfs_search(m, static_cast<s4>(start), m->bb_count - 1, visited, w.n, scratch, &count, frames, DFS_PREORDER, 0);
    collect_children(w, self, scratch, count, handler_set, subroutine_set);
    if (is_root && w.transfer != 0) {
        new_dfs_search(m, static_cast<s4>(w.transfer), m->bb_count - 1, visited, w.n, scratch, &count, frames,
                       DFS_PREORDER, 0);
        collect_children(w, self, scratch, count, handler_set, subroutine_set);
    }
    for (root_node* c = self->child; c != nullptr; c = c->sibling)
        traverse_children(m, record, visited, handler_set, subroutine_set, c, c->block, scratch, frames, 0);
    if (is_root)
        return;
    if (r->back <= 1) {
        r->overflow = 1;
        return;
    }
    r->roots[--r->back] = self->kind == ROOT_SUBROUTINE ? -static_cast<s4>(self->block) : static_cast<s4>(self->block);
}

namespace {

// The roots of the method: the first block, then the tree's roots from the
// last put to the first put.  The main walk from the first block has been
// made already, in the list's own block set: `main` holds its blocks in
// pre-order and `reached` the set it left, which the search starts from
// (its own walk, from the set of the first and the terminal block as the
// list's, would take the same blocks in the same order, as the successor
// choice reads no flag the walks change).
void collect_dfs_roots(precise_walk& w, u4 first, const u4* main, u4 main_count, const u4* reached, root_record* r)
{
    method_compile_context* m = w.m;
    u4 bytes = set_bytes(w.n);
    auto* visited = static_cast<u4*>(jit_wmem_alloc(m->pool2, bytes));
    auto* handlers = static_cast<u4*>(jit_wmem_alloc(m->pool2, bytes));
    auto* subroutines = static_cast<u4*>(jit_wmem_alloc(m->pool2, bytes));
    memcpy(visited, reached, bytes);
    memset(handlers, 0, bytes);
    memset(subroutines, 0, bytes);
    // At most one root per distinct handler block and per subroutine entry.
    r->capacity = m->exc_count + m->subroutine_count;
    r->roots = static_cast<s4*>(jit_wmem_alloc(m->pool2, (r->capacity + 1) * sizeof(s4)));
    r->back = r->capacity + 1;
    root_node top{first, nullptr, nullptr, 0};
    collect_children(w, &top, main, main_count, handlers, subroutines);
    if (w.transfer != 0) {
        u4 count = 0;
        new_dfs_search(m, static_cast<s4>(w.transfer), w.n - 1, visited, w.n, w.scratch, &count, w.frames,
                       DFS_PREORDER, 0);
        collect_children(w, &top, w.scratch, count, handlers, subroutines);
    }
    for (root_node* c = top.child; c != nullptr; c = c->sibling)
        traverse_children(m, r, visited, handlers, subroutines, c, c->block, w.scratch, w.frames, 0);
    r->roots[0] = static_cast<s4>(first);
    u4 put = r->capacity + 1 - r->back;
    memmove(r->roots + 1, r->roots + r->back, put * sizeof(s4));
    r->count = 1 + put;
}

// Stores a subroutine walk into the record's block list (grown when the walk
// is longer than the list's capacity, its count).
void store_subroutine_blocks(method_compile_context* m, subroutine_info* s, const u4* blocks, u4 count)
{
    if (s->block_count < count || s->blocks == nullptr)
        s->blocks = static_cast<u4*>(jit_wmem_alloc(m->pool1, (count ? count : 1) * 4));
    memcpy(s->blocks, blocks, count * 4);
    s->block_count = count;
}

} // namespace

int dfs_subroutine_root(method_compile_context* m, u4* visited, u4 block, u4* scratch, u4* frames)
{
    bbattr* entry = m->bb_table[0];
    u4 length = entry_list_length(m);
    u4 lead = leading_entries(entry, length);
    u4 position = lead;
    while (position < length && entry->succ[position] != 0u - block)
        position++;
    auto* subs = static_cast<subroutine_info*>(m->subroutine_table);
    u4 record = position - lead;
    if (position == length || subs == nullptr || record >= m->subroutine_count)
        return 0;                       // a jsr target block 0 does not list
    m->bb_table[block]->flags |= BB_SUBROUTINE;
    subroutine_info* s = &subs[record];
    if (dfs_test_bit(visited, block)) {
        s->flags |= SUBR_MAIN_FLOW;
        s->block_count = 0;
        return 1;
    }
    u4 count = 0;
    new_dfs_search(m, static_cast<s4>(block), m->bb_count - 1, visited, m->bb_count, scratch, &count, frames,
                   DFS_POSTORDER_REVERSED, 0);
    // The interpreter cannot hand over into a subroutine: it would return
    // through an address the compiled code never pushed.
    u4 t = transfer_block(m);
    u4 target = t != 0 && m->bb_table[t]->succ_count > 0 ? m->bb_table[t]->succ[0] : 0;
    for (u4 k = 0; t != 0 && k < count; k++)
        if (scratch[k] == t || scratch[k] == target)
            return 0;
    store_subroutine_blocks(m, s, scratch, count);
    return 1;
}

namespace {

// Walks the roots into the DFS array.  0 when the graph is refused.
int build_precise_dfs_list(precise_walk& w, u4* dfs)
{
    method_compile_context* m = w.m;
    bbattr* entry = m->bb_table[0];
    u4 terminal = w.n - 1;
    if (entry->succ_count == 0)
        return 0;
    u4 first = bb_succ_block(entry->succ[0]);
    if (first == 0 || first >= terminal)
        return 0;
    root_record r{};
    s4 only = static_cast<s4>(first);
    r.roots = &only;
    r.count = 1;
    bool structured = df_exception_entries(m) > 0 || m->subroutine_count > 0;
    if (structured) {
        if (df_exception_entries(m) > 0 && m->exc_bb_table == nullptr)
            return 0;                   // no catch frames to find the handlers by
        clear_exception_flags(m);
    }
    memset(w.visited, 0, set_bytes(w.n));
    set_bit(w.visited, 0);
    set_bit(w.visited, terminal);
    dfs[terminal] = terminal;
    u4 count = 0, main_count = 0;
    walk_in_order(m, static_cast<s4>(first), terminal, w.visited, dfs + 1, &count, w.frames, DFS_POSTORDER_REVERSED,
                  0, 1, structured ? w.scratch : nullptr, &main_count);
    if (structured) {
        collect_dfs_roots(w, first, w.scratch, main_count, w.visited, &r);
        if (r.overflow)
            return 0;
    }
    u4 written = count;
    bool transfer = w.transfer != 0;
    for (u4 i = 1; i < r.count; i++) {
        s4 root = r.roots[i];
        if (root <= 0) {
            if (dfs_subroutine_root(m, w.visited, static_cast<u4>(-root), w.scratch, w.frames) == 0)
                return 0;
            continue;
        }
        bbattr* h = m->bb_table[root];
        if (dfs_test_bit(w.visited, static_cast<u4>(root))) {
            if (!(h->flags & (BB_HANDLER | BB_SUBROUTINE)))
                return 0;               // the main flow enters the handler
            continue;
        }
        h->flags |= BB_HANDLER;
        new_dfs_search(m, root, terminal, w.visited, w.n, dfs + 1 + written, &count, w.frames,
                       DFS_POSTORDER_REVERSED, 0);
        for (u4 k = 0; k < count; k++) {
            bbattr* b = m->bb_table[dfs[1 + written + k]];
            b->flags |= BB_FROM_HANDLER;
            if (transfer && (b->flags2 & BB2_TRANSFER_POINT))
                return 0;
        }
        written += count;
    }
    if (transfer) {
        new_dfs_search(m, static_cast<s4>(w.transfer), terminal, w.visited, w.n, dfs + 1 + written, &count,
                       w.frames, DFS_POSTORDER_REVERSED, 0);
        written += count;
    }
    dfs[0] = 0;
    dfs[written + 1] = terminal;
    m->dfs_count = written + 2;
    return 1;
}

} // namespace

void eliminate_unreachable_bbs(method_compile_context* m, u4* visited)
{
    u4 n = m->bb_count;
    u4 terminal = n - 1;
    bbattr* exit = m->bb_table[terminal];
    for (bool again = true; again;) {
        again = false;
        for (u4 i = 1; i + 1 < n; i++) {
            bbattr* b = m->bb_table[i];
            if (deleted(b) || dfs_test_bit(visited, i))
                continue;
            b->flags |= BB_DEAD;
            m->total_quad_count -= b->quad_count;
            if ((b->flags & BB_LOOP_MEMBER) && b->loop_index >= 0 && static_cast<u4>(b->loop_index) < m->loop_count) {
                s4 id = b->loop_index;
                loop_table_record* loop = mcc_loop(m, static_cast<u4>(id));
                delete_bb_from_loop_bb_table(loop, b);
                if (loop->body != nullptr && loop->body->block_count == 0)
                    delete_loop_from_loop_table(m, &id);
                else if (!(b->flags & BB_LOOP_INVALID) && (b->flags & BB_LOOP_EXIT_MARKS))
                    delete_bb_from_loop_exit_table(loop, b);
            }
            for (u4 k = 0; k < b->succ_count; k++) {
                u4 s = b->succ[k];
                if (s >= n)
                    continue;
                if (s != terminal) {
                    // A successor left without predecessors goes too: in
                    // this sweep when it comes later, in the next otherwise.
                    bbattr* sb = m->bb_table[s];
                    if (sb->pred_count > 0)
                        sb->pred_count--;
                    if (sb->pred_count == 0 && dfs_test_bit(visited, s)) {
                        clear_bit(visited, s);
                        if (s < i)
                            again = true;
                    }
                } else {
                    // The block's further link word would keep it listed;
                    // no block record carries one, so it reads as 0.
                    for (u4 p = 0; p < exit->pred_count; p++) {
                        if (exit->succ[p] != i)
                            continue;
                        exit->succ[p] = exit->succ[exit->pred_count - 1];
                        exit->pred_count--;
                        break;
                    }
                }
            }
            b->succ_count = 0;
        }
    }
}

void remove_unreachable_subroutine_entries(method_compile_context* m)
{
    bbattr* entry = m->bb_table[0];
    auto* subs = static_cast<subroutine_info*>(m->subroutine_table);
    if (subs == nullptr)
        return;
    u4 lead = leading_entries(entry, entry->succ_count);
    u4 run = 0;
    while (lead + run < entry->succ_count && static_cast<s4>(entry->succ[lead + run]) <= 0
           && run < m->subroutine_count)
        run++;
    for (u4 p = lead; p < lead + run;) {
        u4 block = bb_succ_block(entry->succ[p]);
        if (block == 0 || block + 1 >= m->bb_count || !deleted(m->bb_table[block])) {
            p++;
            continue;
        }
        // The run's last entry and record take the freed place.
        u4 last = lead + run - 1;
        u4 moved = last - lead, freed = p - lead;
        entry->succ[p] = entry->succ[last];
        for (u4 k = last; k + 1 < entry->succ_count; k++)
            entry->succ[k] = entry->succ[k + 1];
        entry->succ_count--;
        subs[freed] = subs[moved];
        m->subroutine_count--;
        run--;
        for (u4 i = 1; moved != freed && i + 1 < m->bb_count; i++) {
            bbattr* b = m->bb_table[i];
            if (deleted(b))
                continue;
            for (u4 k = 0; k < b->quad_count; k++)
                if (b->catbl[k]->opcode == OPC_JSR && b->catbl[k]->op == moved)
                    b->catbl[k]->op = static_cast<u2>(freed);
        }
    }
}

void remove_unreachable_handlers(method_compile_context* m)
{
    bbattr* entry = m->bb_table[0];
    for (u4 p = 1; p < entry_list_length(m);) {
        s4 h = static_cast<s4>(entry->succ[p]);
        if (h <= 0 || static_cast<u4>(h) + 1 >= m->bb_count || !deleted(m->bb_table[h])) {
            p++;
            continue;
        }
        u4 before = entry->succ_count;
        remove_catch_handler(m, static_cast<u4>(h));
        if (entry->succ_count == before)
            p++;                        // not a catch frame's entry: leave it
    }
}

int generate_dfs_list_with_precise_ehandler(method_compile_context* m)
{
    u4 n = m->bb_count;
    if (n < 2 || m->dfs_array == nullptr)
        return 0;
    precise_walk w{m, n, nullptr, nullptr, nullptr, transfer_block(m)};
    w.visited = static_cast<u4*>(jit_wmem_alloc(m->pool2, set_bytes(n)));
    w.frames = static_cast<u4*>(jit_wmem_alloc(m->pool2, n * sizeof(dfs_frame)));
    w.scratch = static_cast<u4*>(jit_wmem_alloc(m->pool2, n * 4));
    auto* dfs = static_cast<u4*>(jit_wmem_alloc(m->pool2, n * 4));
    auto* saved = static_cast<u4*>(jit_wmem_alloc(m->pool2, n * 4));
    u4 subs_bytes = m->subroutine_count * sizeof(subroutine_info);
    auto* saved_subs = static_cast<u1*>(jit_wmem_alloc(m->pool2, subs_bytes ? subs_bytes : 1));
    if (w.visited == nullptr || w.frames == nullptr || w.scratch == nullptr || dfs == nullptr || saved == nullptr
        || saved_subs == nullptr)
        return 0;
    for (u4 i = 0; i < n; i++)
        saved[i] = m->bb_table[i]->flags & DFS_OWNED_FLAGS;
    if (subs_bytes != 0 && m->subroutine_table != nullptr)
        memcpy(saved_subs, m->subroutine_table, subs_bytes);
    u4 old_count = m->dfs_count;
    if (build_precise_dfs_list(w, dfs) == 0) {
        for (u4 i = 0; i < n; i++)
            m->bb_table[i]->flags = (m->bb_table[i]->flags & ~DFS_OWNED_FLAGS) | saved[i];
        if (subs_bytes != 0 && m->subroutine_table != nullptr)
            memcpy(m->subroutine_table, saved_subs, subs_bytes);
        m->dfs_count = old_count;
        return 0;
    }
    memcpy(m->dfs_array, dfs, m->dfs_count * 4);
    m->dfs_array[n - 1] = n - 1;
    m->bb_table[0]->pred_count = 0;
    m->bb_table[n - 1]->succ_count = 0;
    eliminate_unreachable_bbs(m, w.visited);
    if (m->subroutine_count > 0)
        remove_unreachable_subroutine_entries(m);
    if (df_exception_entries(m) > 0)
        remove_unreachable_handlers(m);
    return 1;
}
