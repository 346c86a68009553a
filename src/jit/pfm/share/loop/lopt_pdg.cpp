// The loop optimizer's picture of one loop: the program-dependence graph and
// the DAG of the loop's values (`generate_pdg`).
//
// Requires the loop table (the loop's main level with its block array,
// header last), the blocks' quadruples and the live-variable sets of the
// quadruple passes.  Produces the base `version_info` of the `lopt`: one PDG
// node per block of the loop plus an entry and an exit node, control-flow
// links (exit links go to the exit node and remember the outside block),
// the reverse postorder, the dominator, post-dominator and
// control-dependence trees, forward reachability, the strongly connected
// intervals (outer first), and one DAG node per quadruple, cut into PDG
// statements.  The value flow between the DAG nodes is made by
// `eval_dag_nodes_dataflow` (lopt_dagflow.cpp).  A loop of a shape the
// optimizer does not handle is reported by a flag of the `lopt`, not by a 0.
//
// Records come from per-version pools: a block of `capacity` records is
// taken from the short-lived work pool and handed out zeroed; a used-up
// block is followed by a fresh one of the same capacity.
#include <string.h>

#include "base/base.h"
#include "frontend/bb.h"
#include "frontend/qgen.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"

namespace {

constexpr u4 BB_RESHAPE_PAD = 0x4;      // block made by loop reshaping (an entry or exit pad)

// Takes `count` records of `size` bytes from the pool; a request larger than
// the pool's capacity gets a block of its own size.
void* pool_take(method_compile_context* m, lopt_pool& p, u4 size, u4 count)
{
    // The product is plain 32-bit arithmetic with no overflow check, so callers must keep size
    // times count within range.
    u4 bytes = size * count;
    // The end of the block is worked out from the capacity, not from what was allocated. If the
    // first request of a pool is oversized, its block becomes the current one with `next` already
    // past that end, and the next request that needs space opens a normal block.
    if (p.base == nullptr || p.next + bytes > p.base + size * p.capacity) {
        u4 records = p.capacity > count ? p.capacity : count;
        // A pool that was never sized has capacity 0. A request for no records would then ask for
        // an empty block, so one record is the minimum.
        if (records == 0)
            records = 1;
        auto* block = static_cast<u1*>(jit_wmem_alloc(lopt_work_pool(m), size * records));
        if (block == nullptr)
            return nullptr;
        // With capacity 4 and a request for 10, the 10 records get a private block, and whatever
        // is left of the current block still serves later small requests.
        if (records > p.capacity && p.base != nullptr) {
            // An oversized request: the current block stays in use for the rest.
            memset(block, 0, bytes);
            return block;
        }
        // The unused tail of the previous block is given up, but the block itself is not released,
        // so records already handed out stay valid.
        p.base = block;
        p.next = block;
    }
    u1* r = p.next;
    p.next += bytes;
    // Constructors rely on this clearing: null links, zero counts and zero flags are not set again
    // by them. The memory has to be cleared at each take because a rewound scratch pool hands out
    // used bytes.
    memset(r, 0, bytes);
    return r;
}

// Sets the capacity only; memory is taken at the first request. Sizing a pool again drops its
// current block, so the next request starts a new one. It cannot fail, which is why generate_pdg
// ignores the result of the allocate functions.
int pool_size(lopt_pool& p, u4 capacity)
{
    p.base = p.next = nullptr;
    p.capacity = capacity;
    return 1;
}

// Links the item at the tail and returns the head, which the caller must store because it changes
// when the list was empty. The item's own `next` is left as it is, so it must be null unless a
// whole chain is meant to be added. The walk to the tail makes the cost grow with the list.
template <class T>
T* append(T* list, T* item)
{
    if (list == nullptr)
        return item;
    T* t = list;
    while (t->next != nullptr)
        t = t->next;
    t->next = item;
    return list;
}

// An empty bit set with one bit per node id. `set_words` must already be final, since the set
// cannot grow afterwards.
u4* new_set(version_info* v, method_compile_context* m)
{
    auto* s = static_cast<u4*>(jit_wmem_alloc(lopt_work_pool(m), v->set_words * 4));
    if (s != nullptr)
        memset(s, 0, v->set_words * 4);
    return s;
}

// Word i / 32, bit i % 32: node 37 is bit 5 of word 1. There is no range check against
// `set_words`.
inline void set_bit(u4* s, u4 i) { s[i >> 5] |= 1u << (i & 31); }

// The node of the block, or 0 when the block is outside the loop.
pdg_node* node_of(version_info* v, u4 block)
{
    return block < v->block_map_count ? v->block_to_node[block] : nullptr;
}

// Counts the entry and exit nodes too. Ids are handed out densely from 0, so this is also the size
// of an array indexed by node id.
u4 node_count(const version_info* v) { return v->pdg_node_count; }

// ---- reverse postorder ----------------------------------------------------------

// Sort key of a successor link: exit links first, then targets without an
// interval, then the deeper (later detected) interval first.
int succ_rank_before(const pdg_link* a, const pdg_link* b)
{
    // The order matters because a depth-first walk finishes what it visits first, and what
    // finishes first lands last in the reverse postorder. Visiting exit links first therefore
    // pushes the exit node towards the end.
    bool ea = a->flags & PDGL_EXIT, eb = b->flags & PDGL_EXIT;
    if (ea != eb)
        return ea;
    if (ea)
        return 0;
    // Intervals are known only after lopt_detect_pdg_interval, so in the first run of
    // generate_cfgn_rpo both are null and only the exit rule has an effect. Equal ranks answer 0
    // in both directions, which keeps the sort stable.
    pdg_itvl* ia = a->target->itvl;
    pdg_itvl* ib = b->target->itvl;
    if ((ia == nullptr) != (ib == nullptr))
        return ia == nullptr;
    if (ia == nullptr)
        return 0;
    return ia->seq > ib->seq;
}

// Stable insertion sort of a node's successor list.
void sort_succs(pdg_node* n)
{
    pdg_link* sorted = nullptr;
    pdg_link* l = n->succs;
    while (l != nullptr) {
        pdg_link* next = l->next;
        pdg_link** at = &sorted;
        // The scan passes links of equal rank and stops only at one that must come later, so two
        // exit links keep their former order.
        while (*at != nullptr && !succ_rank_before(l, *at))
            at = &(*at)->next;
        l->next = *at;
        *at = l;
        l = next;
    }
    n->succs = sorted;
}

// A CFG edge is stored twice, in the successor list of its source and the predecessor list of its
// target, and the back flag must be on both: the dominator, reachability and interval passes test
// it on predecessors. The number is compared as well, because a block may reach the same target
// through several successors.
void mark_mirror_back(pdg_node* from, pdg_node* to, u2 number)
{
    for (pdg_link* p = to->preds; p != nullptr; p = p->next)
        if (p->target == from && p->number == number && !(p->flags & PDGL_EXIT))
            p->flags |= PDGL_BACK;
}

// State shared by the recursive walk; `visited` and `on_stack` are indexed by node id and must
// start zeroed.
struct rpo_walk {
    u1* visited;
    u1* on_stack;
    // Filled in order of completion, so the node the walk started from comes last.
    pdg_node** post;
    u4 count;
};

// Depth-first walk that flags back edges and records the postorder. It recurses once per newly
// reached node, so the stack depth can reach the length of the longest path found. The sorted
// successor order stays in the node afterwards.
void rpo_visit(rpo_walk& w, pdg_node* n)
{
    w.visited[n->id] = 1;
    w.on_stack[n->id] = 1;
    sort_succs(n);
    for (pdg_link* l = n->succs; l != nullptr; l = l->next) {
        pdg_node* t = l->target;
        // A target still on the stack is an ancestor on the current path, or the node itself for a
        // one-block loop, so the link closes a cycle. A target that is visited but already
        // finished is a forward or cross link and gets no flag.
        if (w.on_stack[t->id]) {
            l->flags |= PDGL_BACK;
            mark_mirror_back(n, t, l->number);
        } else if (!w.visited[t->id]) {
            rpo_visit(w, t);
        }
    }
    w.on_stack[n->id] = 0;
    w.post[w.count++] = n;
}

// ---- trees ------------------------------------------------------------------------

// Nearest common ancestor in the tree given by `up` and `depth`.
template <class Up, class Depth>
pdg_node* common_ancestor(pdg_node* a, pdg_node* b, Up up, Depth depth)
{
    // Climbs from the deeper node, and from `a` on a tie, until both meet. For nodes at depths 3
    // and 1, `a` first rises to depth 1, and then the two take turns. Parents must be exactly one
    // level shallower than their children, which the connect functions ensure.
    while (a != nullptr && b != nullptr && a != b) {
        if (depth(a) >= depth(b))
            a = up(a);
        else
            b = up(b);
    }
    // Null means that one side ran past its root, so the nodes are not in the same tree.
    return a == b ? a : nullptr;
}

// ---- the DAG node of a quadruple -------------------------------------------------

u4 value_type_of_kind(u1 kind_byte)
{
    // Only the high four bits count: 0x32 and 0x30 both give LTYPE_LONG. Any other group gives
    // type 0.
    switch (kind_byte & 0xF0) {
    case 0x20: return LTYPE_REF;
    case 0x30: return LTYPE_LONG;
    case 0x40: return LTYPE_DOUBLE;
    case 0x50: return LTYPE_FLOAT;
    default: return 0;
    }
}

// For array accesses the opcode decides the value type and overrides the one taken from the result
// operand; other opcodes keep the type passed in.
u4 array_value_type(const quadruple* q, u4 type)
{
    switch (q->opcode) {
    case OPC_IALOAD:
    case OPC_IASTORE: {
        // The four element kinds 3 to 6 map to types 1 to 4, so kind 5 becomes type 3. Kinds
        // outside that range give 0.
        u4 k = q->subcode & QS_KIND_MASK;
        return k >= 3 && k <= 6 ? k - 2 : 0;
    }
    case OPC_LALOAD: case OPC_LASTORE: return LTYPE_LONG;
    case OPC_FALOAD: case OPC_FASTORE: return LTYPE_FLOAT;
    case OPC_DALOAD: case OPC_DASTORE: return LTYPE_DOUBLE;
    case OPC_AALOAD: case OPC_AASTORE: return LTYPE_REF;
    default: return type;
    }
}

// The opcodes are listed by number, so the list has to follow any renumbering of the opcode table.
// A hit sets DAGN_ARRAY on the node and LOPT_ARRAY_ACCESS on the loop.
bool is_array_access(u1 op)
{
    switch (op) {
    case 6: case 7: case 16: case 17: case 24: case 25: case 32: case 33: case 40: case 41: case 151:
        return true;
    default:
        return false;
    }
}

// Marks nodes with DAGN_ALONE_OP, which generate_statement_from_cattr treats like DAGN_ALONE when
// it cuts statements. These opcodes are also given by number.
bool stands_alone_opcode(u1 op)
{
    switch (op) {
    case 49: case 50: case 51: case 53: case 54: case 55: case 56: case 57: case 58: case 59:
    case 80: case 81: case 82: case 117: case 153: case 172:
        return true;
    default:
        return false;
    }
}

// The per-opcode bits of the quadruple's first word carried into the node
// (bits 21 and up of opcode, pad and sub-code).
u4 carried_bits(const quadruple* q)
{
    // The word is put together with shifts, so the layout does not depend on byte order. Bit 21 is
    // bit 5 of the sub-code.
    u4 word0 = q->opcode | static_cast<u4>(q->pad1) << 8 | static_cast<u4>(q->subcode) << 16;
    switch (q->opcode) {
    case 4:
        // The multiplication moves the extracted bits up to the position of DAGN_QBIT0. A sub-code
        // of 0x60 yields 3 here, which sets that bit and the one above it.
        return (word0 >> 21 & 0x3) * DAGN_QBIT0;
    case 153:
        return (word0 >> 21 & 0x7) * DAGN_QBIT0;
    case 5: case 22: case 23: case 30: case 31: case 53: case 54: case 55: case 56: case 57: case 58: case 59:
    case 112: case 139: case 168: case 172:
        return (word0 >> 21 & 0x1) * DAGN_QBIT0;
    default:
        return 0;
    }
}

// A quadruple has a single `value` field, so each constant operand copied from it receives that
// same value in `extra`. For other kinds `extra` keeps what the pool's clearing left, which is 0.
void copy_operand(dag_arg* a, const quad_operand& o, const quadruple* q)
{
    a->operand = o;
    u1 kind = o.kind & QK_KIND_MASK;
    if (kind == QK_CONSTANT || kind == QK_CONST_PTR)
        a->extra = q->value;
}

// The side-effect table's layout (the loop optimizer's hash table): the
// bucket count and the array of chain heads.  Stores are chained as DAG
// lists, newest first.
struct side_effect_table {
    u4 count;
    dag_list** buckets;
};

// Files a store under its conflict key at the head of a chain. A loop without a table is no error:
// nothing is recorded and the result is 1, while 0 means that memory ran out.
int enter_side_effect(lopt* lp, version_info* v, method_compile_context* m, u4 key, dag_node* n)
{
    auto* t = reinterpret_cast<side_effect_table*>(lp->side_effects);
    if (t == nullptr || t->count == 0 || t->buckets == nullptr)
        return 1;
    dag_list* e = create_dag_list(v, m, n);
    if (e == nullptr)
        return 0;
    // With 16 buckets, key 35 goes to bucket 3 together with keys 3 and 19. A chain can therefore
    // mix different keys, and sharing a bucket does not prove a conflict.
    e->next = t->buckets[key % t->count];
    t->buckets[key % t->count] = e;
    return 1;
}

} // namespace

// ---- pools and record constructors --------------------------------------------------

version_info* create_version_info(method_compile_context* m)
{
    auto* v = static_cast<version_info*>(jit_wmem_alloc(lopt_work_pool(m), sizeof(version_info)));
    if (v != nullptr)
        memset(v, 0, sizeof *v);
    return v;
}

version_info* concat_version_info(version_info* list, version_info* v) { return append(list, v); }

// These calls fix how many records a block of each pool holds. They are made once the sizes are
// known and before the first record is taken; a pool that turns out too small simply continues in
// another block.
int allocate_pdg_node_pool(version_info* v, method_compile_context*, u4 c) { return pool_size(v->pdg_nodes, c); }
int allocate_pdg_link_pool(version_info* v, method_compile_context*, u4 c) { return pool_size(v->pdg_links, c); }
int allocate_pdg_statement_pool(version_info* v, method_compile_context*, u4 c)
{
    return pool_size(v->pdg_statements, c);
}
int allocate_dag_node_pool(version_info* v, method_compile_context*, u4 c) { return pool_size(v->dag_nodes, c); }
int allocate_dagn_tbl_pool(version_info* v, method_compile_context*, u4 c) { return pool_size(v->dagn_tbl, c); }
int allocate_dag_arg_pool(version_info* v, method_compile_context*, u4 c) { return pool_size(v->dag_args, c); }
int allocate_dag_link_pool(version_info* v, method_compile_context*, u4 c) { return pool_size(v->dag_links, c); }
int allocate_lopt_scratch_pool(version_info* v, method_compile_context*, u4 bytes)
{
    return pool_size(v->scratch, bytes);
}

// Numbers the node but does not put it on the version's list; generate_pdg_node_from_bbattr does
// that. The id is the node's bit and row in the dominator, post-dominator and reachability tables,
// so nodes have to exist before those are sized.
pdg_node* create_pdg_node(version_info* v, method_compile_context* m)
{
    auto* n = static_cast<pdg_node*>(pool_take(m, v->pdg_nodes, sizeof(pdg_node), 1));
    if (n != nullptr)
        n->id = v->pdg_node_count++;
    return n;
}

pdg_link* create_pdg_link(version_info* v, method_compile_context* m)
{
    return static_cast<pdg_link*>(pool_take(m, v->pdg_links, sizeof(pdg_link), 1));
}

pdg_statement* create_pdg_statement(version_info* v, method_compile_context* m)
{
    auto* s = static_cast<pdg_statement*>(pool_take(m, v->pdg_statements, sizeof(pdg_statement), 1));
    if (s != nullptr)
        s->id = v->statement_counter++;
    return s;
}

dag_node* create_dag_node(version_info* v, method_compile_context* m)
{
    return static_cast<dag_node*>(pool_take(m, v->dag_nodes, sizeof(dag_node), 1));
}

// The entries are contiguous even when `count` exceeds the pool's capacity, which the statements
// need because they refer to slices of this table.
dag_node** create_dagn_tbl(version_info* v, method_compile_context* m, u4 count)
{
    return static_cast<dag_node**>(pool_take(m, v->dagn_tbl, sizeof(dag_node*), count));
}

dag_arg* create_dag_arg(version_info* v, method_compile_context* m, u4 count)
{
    auto* a = static_cast<dag_arg*>(pool_take(m, v->dag_args, sizeof(dag_arg), count));
    // Each argument knows its own position, so a pointer to it is enough to tell which operand of
    // the node it is.
    if (a != nullptr)
        for (u4 i = 0; i < count; i++)
            a[i].index = static_cast<u2>(i);
    return a;
}

dag_link* create_dag_link(version_info* v, method_compile_context* m)
{
    return static_cast<dag_link*>(pool_take(m, v->dag_links, sizeof(dag_link), 1));
}

// Shallow copy: whatever the link points at is shared with the original.
dag_link* copy_dag_link(version_info* v, method_compile_context* m, const dag_link* l)
{
    dag_link* c = create_dag_link(v, m);
    if (c != nullptr) {
        *c = *l;
        // Without this the copy would drag the rest of the original's list into the list it is
        // added to.
        c->next = nullptr;
    }
    return c;
}

// Lists and intervals share one pool, counted in bytes.
static void* list_take(version_info* v, method_compile_context* m, u4 bytes)
{
    // The pool gets its size on first use, so lists can be made without an allocate call;
    // generate_pdg builds its exit sources this way.
    if (v->pdg_lists.capacity == 0)
        v->pdg_lists.capacity = 1024;
    return pool_take(m, v->pdg_lists, 1, bytes);
}

pdg_itvl* create_pdg_itvl(version_info* v, method_compile_context* m)
{
    auto* i = static_cast<pdg_itvl*>(list_take(v, m, sizeof(pdg_itvl)));
    if (i != nullptr)
        i->id = v->itvl_counter++;
    return i;
}

pdg_list* create_pdg_list(version_info* v, method_compile_context* m, pdg_node* item)
{
    auto* e = static_cast<pdg_list*>(list_take(v, m, sizeof(pdg_list)));
    if (e != nullptr)
        e->item = item;
    return e;
}

dag_list* create_dag_list(version_info* v, method_compile_context* m, dag_node* item)
{
    auto* e = static_cast<dag_list*>(list_take(v, m, sizeof(dag_list)));
    if (e != nullptr)
        e->item = item;
    return e;
}

// Memory for one pass only: the next lopt_scratch_reset makes it available again, so no pointer to
// it may be kept in the graph.
void* lopt_scratch_alloc(version_info* v, method_compile_context* m, u4 bytes)
{
    // Rounding to a multiple of four keeps later requests aligned after byte arrays: two arrays of
    // 5 bytes take 8 each, and the pointer array behind them starts at offset 16.
    bytes = (bytes + 3) & ~3u;
    if (v->scratch.capacity == 0)
        v->scratch.capacity = LOPT_SCRATCH_BYTES;
    return pool_take(m, v->scratch, 1, bytes);
}

// Rewinds the current block only. On a pool not used yet both pointers are null, and the next
// request allocates as usual.
void lopt_scratch_reset(version_info* v) { v->scratch.next = v->scratch.base; }

pdg_node* concat_pdg_node(pdg_node* list, pdg_node* n) { return append(list, n); }
pdg_link* concat_pdg_link(pdg_link* list, pdg_link* l) { return append(list, l); }
pdg_list* concat_pdg_list(pdg_list* list, pdg_list* e) { return append(list, e); }
pdg_itvl* concat_pdg_itvl(pdg_itvl* list, pdg_itvl* i) { return append(list, i); }
dag_node* concat_dag_node(dag_node* list, dag_node* n) { return append(list, n); }
dag_link* concat_dag_link(dag_link* list, dag_link* l) { return append(list, l); }
dag_list* concat_dag_list(dag_list* list, dag_list* e) { return append(list, e); }

// Same contract as the other concat functions, except that the list is doubly linked, so `prev`
// has to be set in both cases.
pdg_statement* concat_pdg_statement(pdg_statement* list, pdg_statement* s)
{
    if (list == nullptr) {
        s->prev = nullptr;
        return s;
    }
    pdg_statement* t = list;
    while (t->next != nullptr)
        t = t->next;
    t->next = s;
    s->prev = t;
    return list;
}

// ---- connectors ------------------------------------------------------------------------

namespace {

// Makes the two halves of one edge, one for each endpoint's list, with equal number and flags. The
// equal number is what lets mark_mirror_back find the second half from the first.
int link_pair(version_info* v, method_compile_context* m, pdg_link** from_list, pdg_node* to, pdg_link** to_list,
              pdg_node* from, u2 number, u2 flags, bbattr* outside)
{
    pdg_link* a = create_pdg_link(v, m);
    pdg_link* b = create_pdg_link(v, m);
    // Both records are obtained before either list is touched, so running out of memory never
    // leaves an edge recorded at one end only.
    if (a == nullptr || b == nullptr)
        return 0;
    a->target = to;
    a->number = number;
    a->flags = flags;
    a->outside = outside;
    b->target = from;
    b->number = number;
    b->flags = flags;
    b->outside = outside;
    *from_list = concat_pdg_link(*from_list, a);
    *to_list = concat_pdg_link(*to_list, b);
    return 1;
}

int prepend_child(version_info* v, method_compile_context* m, pdg_list** children, pdg_node* n)
{
    pdg_list* e = create_pdg_list(v, m, n);
    if (e == nullptr)
        return 0;
    // Children go in at the head, which avoids the walk of the concat functions, so they are
    // listed in reverse order of connection.
    e->next = *children;
    *children = e;
    return 1;
}

} // namespace

// `number` is the position in the block's successor array. generate_pdg passes no back flag, since
// generate_cfgn_rpo works out the back edges later.
int connect_cfg_link(version_info* v, method_compile_context* m, pdg_node* from, pdg_node* to, u2 number, int back)
{
    return link_pair(v, m, &from->succs, to, &to->preds, from, number, back ? PDGL_BACK : 0, nullptr);
}

// Links that leave the loop share one target node, so `outside` is the only record of where
// control really goes.
int connect_cfg_exit_link(version_info* v, method_compile_context* m, pdg_node* from, bbattr* outside, u2 number,
                          pdg_node* exit)
{
    return link_pair(v, m, &from->succs, exit, &exit->preds, from, number, PDGL_EXIT, outside);
}

// `dom` must already be in the tree, because the depth is derived from its depth: a child of the
// entry, whose depth is 0, gets 1. common_ancestor depends on these depths.
int connect_dom_link(version_info* v, method_compile_context* m, pdg_node* dom, pdg_node* n)
{
    n->idom = dom;
    n->dom_depth = dom->dom_depth + 1;
    return prepend_child(v, m, &dom->dom_children, n);
}

// Same rule as for the dominator tree, with the exit node as the root at depth 0.
int connect_pdom_link(version_info* v, method_compile_context* m, pdg_node* pdom, pdg_node* n)
{
    n->ipdom = pdom;
    n->pdom_depth = pdom->pdom_depth + 1;
    return prepend_child(v, m, &pdom->pdom_children, n);
}

// `number` is the successor of the controller that leads to the dependent node, so the two arms of
// a branch can be told apart.
int connect_cdg_link(version_info* v, method_compile_context* m, pdg_node* controller, pdg_node* dependent, u2 number)
{
    return link_pair(v, m, &controller->cd_succs, dependent, &dependent->cd_preds, controller, number, 0, nullptr);
}

// ---- nodes, statements, DAG nodes -------------------------------------------------------

pdg_node* generate_pdg_node_from_bbattr(bbattr* b, version_info* v, method_compile_context* m)
{
    pdg_node* n = create_pdg_node(v, m);
    if (n == nullptr)
        return nullptr;
    n->block = b;
    // The entry and exit nodes have no block and keep zero flags; passes over the node list must
    // test for that before they look into `block`.
    if (b != nullptr) {
        if (b->flags & BB_DFS_RULE)
            n->flags |= PDGN_BRANCH_SENSE;
        if (b->flags2 & BB2_FORWARD_BRANCH)
            n->flags |= PDGN_FORWARD_BRANCH;
        if (b->flags2 & BB2_FLUSH_TEST)
            n->flags |= PDGN_FLUSH_TEST;
        if (b->flags2 & BB2_REGEN_CARRIED)
            n->flags |= PDGN_REGEN_CARRIED;
        if (b->flags2 & BB2_RARE)
            n->flags |= PDGN_RARE;
        if (b->flags2 & BB2_TRANSFER_POINT)
            n->flags |= PDGN_TRANSFER_POINT;
        n->block_attr = b->word_104;
    }
    // Appending keeps the list in the order of the ids, with the entry first.
    v->nodes = concat_pdg_node(v->nodes, n);
    return n;
}

// The keys decide which stores share a chain. Reference array stores all use key 1 and so count as
// conflicting with one another, while field and static stores are separated by the `op` of their
// quadruple.
u4 get_conflicting_aastore_key(const dag_node*) { return 1; }
u4 get_conflicting_putfield_key(const dag_node* n) { return n->subopcode; }
u4 get_conflicting_putstatic_key(const dag_node* n) { return n->subopcode; }

// Translates one quadruple into a DAG node with flags, value type, result and arguments, and notes
// on the loop what kinds of operation it contains. The value links are not made here. Null means
// that memory ran out.
dag_node* generate_dag_node_from_cattr(quadruple* q, version_info* v, method_compile_context* m, lopt* lp)
{
    dag_node* n = create_dag_node(v, m);
    if (n == nullptr)
        return nullptr;
    n->opcode = q->opcode;
    n->subopcode = q->op;
    n->origin = q;
    n->number = v->dag_node_count++;
    // The bound keeps opcodes beyond the attribute table from being looked up; they count as
    // having no attributes.
    u4 attr = q->opcode < OPC_COUNT ? opc_info_quadruple[q->opcode] : 0;
    u4 f = 0;
    if (is_array_access(q->opcode))
        f |= DAGN_ARRAY;
    // The flag is set as soon as one of the permission bits is missing, not only when none is
    // present.
    if ((q->opcount & QC_PERMISSIONS) != QC_PERMISSIONS)
        f |= DAGN_PERMITS;
    if (attr & OPA_SIDE_EFFECT)
        f |= DAGN_SIDE_EFFECT;
    u1 rkind = q->result.kind & QK_KIND_MASK;
    if (rkind == QK_VARIABLE)
        f |= DAGN_DEF_LOCAL;
    else if (rkind == QK_ARGUMENT)
        f |= DAGN_DEF_STACK;
    if (attr & OPA_ENDS_BLOCK)
        f |= DAGN_ALONE;
    if (attr & OPA_CALL)
        f |= DAGN_NO_LOOPOPT;
    if (attr & OPA_FIELD_ACCESS)
        f |= DAGN_FIELD_ACCESS;
    if (q->subcode & QS_UNRESOLVED)
        f |= DAGN_UNRESOLVED;
    if (stands_alone_opcode(q->opcode))
        f |= DAGN_ALONE_OP;
    f |= carried_bits(q);
    u4 type = array_value_type(q, value_type_of_kind(q->result.kind));
    // The value type shares the word with the flags and sits above DAGN_TYPE_SHIFT, so it must be
    // read by shifting and not tested as a bit.
    n->flags = f | type << DAGN_TYPE_SHIFT;

    // A result record is made for every node, even when the quadruple defines nothing; its operand
    // kind then tells.
    n->result = create_dag_arg(v, m, 1);
    if (n->result == nullptr)
        return nullptr;
    copy_operand(n->result, q->result, q);
    u4 sources = q->opcount & QC_SRC_MASK;
    // The source count is 0, 1 or 2, or the special value for an operand list. With no sources
    // `args` stays null and `arg_count` stays 0.
    if (sources == QC_SRC_LIST) {
        u4 count = 0;
        // The list is walked twice, first to count and then to fill, because the arguments must
        // form one contiguous array.
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            count++;
        n->args = count ? create_dag_arg(v, m, count) : nullptr;
        if (count && n->args == nullptr)
            return nullptr;
        u4 i = 0;
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next, i++) {
            // A list entry holds only kind and number, so it is widened to a full operand whose
            // other fields are zero.
            quad_operand o = {};
            o.kind = static_cast<u1>(e->kind);
            o.number = e->number;
            copy_operand(&n->args[i], o, q);
        }
        n->arg_count = count;
    } else if (sources > 0) {
        n->args = create_dag_arg(v, m, sources);
        if (n->args == nullptr)
            return nullptr;
        copy_operand(&n->args[0], q->src1, q);
        if (sources == 2)
            copy_operand(&n->args[1], q->src2, q);
        n->arg_count = sources;
    }

    // Without a `lopt` the node is built alone, and neither the side-effect table nor the loop's
    // flags are touched.
    if (lp != nullptr) {
        u1 op = q->opcode;
        int ok = 1;
        // The keys are read from the node, so this has to follow the setting of `subopcode`.
        if (op == 41)
            ok = enter_side_effect(lp, v, m, get_conflicting_aastore_key(n), n);
        else if (op >= 65 && op <= 69)
            ok = enter_side_effect(lp, v, m, get_conflicting_putfield_key(n), n);
        else if (op >= 75 && op <= 79)
            ok = enter_side_effect(lp, v, m, get_conflicting_putstatic_key(n), n);
        if (!ok)
            return nullptr;
        // These flags are only ever added: one matching quadruple anywhere in the loop is enough
        // to set them.
        if (f & DAGN_ARRAY)
            lp->flags |= LOPT_ARRAY_ACCESS;
        if (f & DAGN_NO_LOOPOPT)
            lp->flags |= LOPT_NO_LOOPOPT;
        if (op == 117 || op == 153)
            lp->flags |= LOPT_MEMSET_COPY;
        if (op >= 75 && op <= 79)
            lp->flags |= LOPT_PUTSTATIC;
        if (op == 155)
            lp->flags |= LOPT_CHA_GUARD;
        if (op == 107)
            lp->flags |= LOPT_JSR;
    }
    return n;
}

// Cuts quadruples first..end-1 of the block (already DAG nodes in `table`)
// into statements of the node: a node that must stand alone ends the run
// before it and forms a statement of its own.
int generate_statement_from_cattr(bbattr* b, u4 first, u4 end, pdg_node* node, dag_node** table, version_info* v,
                                  method_compile_context* m)
{
    (void)b;
    // Start of the pending run. If node 3 of nodes 0 to 5 stands alone, the statements are 0 to 2,
    // then 3, then 4 and 5.
    u4 run = first;
    auto emit = [&](u4 from, u4 to) -> int {
        // An empty run arises when two such nodes are adjacent or one is at the very start or end;
        // it makes no statement.
        if (from >= to)
            return 1;
        pdg_statement* s = create_pdg_statement(v, m);
        if (s == nullptr)
            return 0;
        s->node = node;
        s->count = to - from;
        // The statement refers to a slice of the table and does not copy it, so the table must
        // live as long as the statement.
        s->nodes = table + from;
        for (u4 k = from; k < to; k++)
            table[k]->statement = s;
        node->statements = concat_pdg_statement(node->statements, s);
        return 1;
    };
    for (u4 k = first; k < end; k++) {
        if (table[k]->flags & (DAGN_ALONE | DAGN_ALONE_OP)) {
            if (!emit(run, k) || !emit(k, k + 1))
                return 0;
            run = k + 1;
        }
    }
    return emit(run, end);
}

// ---- orders, trees, intervals ------------------------------------------------------------

int generate_cfgn_rpo(version_info* v, method_compile_context* m)
{
    u4 n = node_count(v);
    lopt_scratch_reset(v);
    rpo_walk w;
    w.visited = static_cast<u1*>(lopt_scratch_alloc(v, m, n));
    w.on_stack = static_cast<u1*>(lopt_scratch_alloc(v, m, n));
    w.post = static_cast<pdg_node**>(lopt_scratch_alloc(v, m, n * sizeof(pdg_node*)));
    if (w.visited == nullptr || w.on_stack == nullptr || w.post == nullptr)
        return 0;
    w.count = 0;
    for (pdg_node* x = v->nodes; x != nullptr; x = x->next) {
        // Flags of an earlier run are cleared at both ends of the edges, since rpo_visit only sets
        // them.
        for (pdg_link* l = x->succs; l != nullptr; l = l->next)
            l->flags &= static_cast<u2>(~PDGL_BACK);
        for (pdg_link* l = x->preds; l != nullptr; l = l->next)
            l->flags &= static_cast<u2>(~PDGL_BACK);
    }
    rpo_visit(w, v->entry);
    // The array of the first run is used again, so the number of nodes must not have grown in
    // between.
    if (v->rpo == nullptr) {
        v->rpo = static_cast<pdg_node**>(jit_wmem_alloc(lopt_work_pool(m), n * sizeof(pdg_node*)));
        if (v->rpo == nullptr)
            return 0;
    }
    // Nodes that cannot be reached from the entry are not counted; generate_cfgn_dom_table detects
    // them by this difference.
    v->rpo_count = w.count;
    for (u4 i = 0; i < w.count; i++) {
        // With four nodes finished, position 0 takes post[3], which is the entry because it
        // finishes last.
        v->rpo[i] = w.post[w.count - 1 - i];
        v->rpo[i]->rpo = i;
    }
    lopt_scratch_reset(v);
    return 1;
}

// Builds the dominator sets and the dominator tree together in one sweep over the reverse
// postorder. An improper graph is reported by VERSION_NOT_PROPER with result 1, and the tables are
// then incomplete; 0 is kept for lack of memory.
int generate_cfgn_dom_table(version_info* v, method_compile_context* m)
{
    u4 n = node_count(v);
    v->dom = static_cast<u4**>(jit_wmem_alloc(lopt_work_pool(m), n * sizeof(u4*)));
    if (v->dom == nullptr)
        return 0;
    for (u4 i = 0; i < n; i++) {
        if ((v->dom[i] = new_set(v, m)) == nullptr)
            return 0;
        // All ones is the neutral start for the intersections below. The surplus bits of the last
        // word disappear too, because the entry's set has them clear.
        memset(v->dom[i], 0xFF, v->set_words * 4);
    }
    // A node the walk from the entry never reached makes the loop improper.
    if (v->rpo_count != n) {
        // This also covers a loop without any exit link, since nothing then leads to the exit
        // node.
        v->flags |= VERSION_NOT_PROPER;
        return 1;
    }
    for (u4 i = 0; i < v->rpo_count; i++) {
        pdg_node* x = v->rpo[i];
        u4* s = v->dom[x->id];
        if (x == v->entry) {
            memset(s, 0, v->set_words * 4);
            set_bit(s, x->id);
            continue;
        }
        pdg_node* idom = nullptr;
        bool first = true;
        for (pdg_link* p = x->preds; p != nullptr; p = p->next) {
            // A back edge comes from a node later in the order, whose set is not computed yet. In
            // a proper loop leaving it out does not change the dominators.
            if (p->flags & PDGL_BACK)
                continue;
            const u4* ps = v->dom[p->target->id];
            for (u4 w = 0; w < v->set_words; w++)
                s[w] &= ps[w];
            if (first) {
                idom = p->target;
                first = false;
            } else {
                // The immediate dominator is the nearest common ancestor of the predecessors. If H
                // branches to A and B, and both continue to J, the ancestor of A and B is H, so J
                // hangs below H and its set is the entry, H and J, plus whatever lies between.
                idom = common_ancestor(idom, p->target, [](pdg_node* a) { return a->idom; },
                                       [](pdg_node* a) { return a->dom_depth; });
                if (idom == nullptr) {
                    v->flags |= VERSION_NOT_PROPER;
                    return 1;
                }
            }
        }
        if (idom == nullptr) {
            v->flags |= VERSION_NOT_PROPER;
            return 1;
        }
        // The node's own bit goes in after the intersection, which would have removed it.
        set_bit(s, x->id);
        if (!connect_dom_link(v, m, idom, x))
            return 0;
    }
    return 1;
}

// The mirror image of the dominator pass: it runs backwards from the exit and intersects over
// successors. Back edges are left out, so the result describes one pass through the body and not
// the repeated loop.
int generate_cfgn_pdom_table(version_info* v, method_compile_context* m)
{
    u4 n = node_count(v);
    v->pdom = static_cast<u4**>(jit_wmem_alloc(lopt_work_pool(m), n * sizeof(u4*)));
    if (v->pdom == nullptr)
        return 0;
    for (u4 i = 0; i < n; i++) {
        if ((v->pdom[i] = new_set(v, m)) == nullptr)
            return 0;
        memset(v->pdom[i], 0xFF, v->set_words * 4);
    }
    u4* es = v->pdom[v->exit->id];
    memset(es, 0, v->set_words * 4);
    set_bit(es, v->exit->id);
    // Going from the end means the targets of forward links are finished first. The decrement is
    // part of the test because the counter is unsigned.
    for (u4 i = v->rpo_count; i-- > 0;) {
        pdg_node* x = v->rpo[i];
        if (x == v->exit)
            continue;
        u4* s = v->pdom[x->id];
        pdg_node* ipdom = nullptr;
        // Once `lost` is set the search for a common ancestor stops, but the remaining successors
        // still take part in the set intersection.
        bool first = true, lost = false;
        for (pdg_link* l = x->succs; l != nullptr; l = l->next) {
            if (l->flags & PDGL_BACK)
                continue;
            const u4* ss = v->pdom[l->target->id];
            for (u4 w = 0; w < v->set_words; w++)
                s[w] &= ss[w];
            if (first) {
                ipdom = l->target;
                first = false;
            } else if (!lost) {
                ipdom = common_ancestor(ipdom, l->target, [](pdg_node* a) { return a->ipdom; },
                                        [](pdg_node* a) { return a->pdom_depth; });
                lost = ipdom == nullptr;
            }
        }
        // A latch that only jumps back to the header is the usual case: its set becomes the exit
        // and itself, instead of staying all ones.
        if (first) {
            // Only back edges leave the node: it post-dominates nothing below the exit.
            memset(s, 0, v->set_words * 4);
            set_bit(s, v->exit->id);
        }
        set_bit(s, x->id);
        // Without a usable parent the node hangs directly below the exit, so the tree always has
        // one root and every climb through it ends.
        if (ipdom == nullptr || (ipdom->ipdom == nullptr && ipdom != v->exit))
            ipdom = v->exit;
        if (!connect_pdom_link(v, m, ipdom, x))
            return 0;
    }
    return 1;
}

// For each link the walk starts at the target and climbs the post-dominator tree up to the
// source's own parent; the nodes passed run only if that link is taken. Where x branches to A and
// B, which meet at J, A depends on link 0 and B on link 1, while J, the parent of x, depends on
// neither. Back edges count here, so a latch can control the header.
int generate_cdg(version_info* v, method_compile_context* m)
{
    for (u4 i = 0; i < v->rpo_count; i++) {
        pdg_node* x = v->rpo[i];
        for (pdg_link* l = x->succs; l != nullptr; l = l->next) {
            for (pdg_node* y = l->target; y != nullptr && y != x->ipdom; y = y->ipdom)
                if (!connect_cdg_link(v, m, x, y, l->number))
                    return 0;
        }
    }
    return 1;
}

// Row x holds the nodes from which x can be reached without a back edge, x included. The direction
// is easy to mistake: bit y in row x means that y comes before x, not after it.
int generate_forward_reachability_table(version_info* v, method_compile_context* m)
{
    u4 n = node_count(v);
    v->reach = static_cast<u4**>(jit_wmem_alloc(lopt_work_pool(m), n * sizeof(u4*)));
    if (v->reach == nullptr)
        return 0;
    // The sets start empty because they are built by union, unlike the dominator sets.
    for (u4 i = 0; i < n; i++)
        if ((v->reach[i] = new_set(v, m)) == nullptr)
            return 0;
    for (u4 i = 0; i < v->rpo_count; i++) {
        pdg_node* x = v->rpo[i];
        u4* s = v->reach[x->id];
        for (pdg_link* p = x->preds; p != nullptr; p = p->next) {
            if (p->flags & PDGL_BACK)
                continue;
            const u4* ps = v->reach[p->target->id];
            for (u4 w = 0; w < v->set_words; w++)
                s[w] |= ps[w];
        }
        set_bit(s, x->id);
    }
    return 1;
}

// Finds the cycles of the graph: each node entered by a back edge is the header of one interval.
// It needs the back flags, the order and the dominator sets. At the end it checks that the first
// interval covers the loop's nodes.
int lopt_detect_pdg_interval(version_info* v, method_compile_context* m)
{
    u4 n = node_count(v);
    u4 seq = 0;
    for (u4 i = 0; i < v->rpo_count; i++) {
        pdg_node* h = v->rpo[i];
        bool header = false;
        for (pdg_link* p = h->preds; p != nullptr; p = p->next)
            if (p->flags & PDGL_BACK) {
                header = true;
                // A back edge whose target does not dominate its source: a
                // second way into the cycle.
                if (!pdg_dominates(v, h, p->target)) {
                    v->flags |= VERSION_NOT_PROPER;
                    return 1;
                }
            }
        if (!header)
            continue;
        // The membership bytes and the work stack are needed for one header only, so the space is
        // reused for the next; the bytes come back zeroed.
        lopt_scratch_reset(v);
        auto* in = static_cast<u1*>(lopt_scratch_alloc(v, m, n));
        auto* work = static_cast<pdg_node**>(lopt_scratch_alloc(v, m, n * sizeof(pdg_node*)));
        if (in == nullptr || work == nullptr)
            return 0;
        u4 top = 0, members = 1;
        in[h->id] = 1;
        // The search starts from the latches. The membership test skips a one-block loop's own
        // header and a latch with two links back to it.
        for (pdg_link* p = h->preds; p != nullptr; p = p->next)
            if ((p->flags & PDGL_BACK) && !in[p->target->id]) {
                in[p->target->id] = 1;
                work[top++] = p->target;
                members++;
            }
        while (top > 0) {
            pdg_node* x = work[--top];
            for (pdg_link* p = x->preds; p != nullptr; p = p->next) {
                pdg_node* y = p->target;
                // Walking predecessors backwards collects whatever can reach a latch, and the
                // header, already a member, stops it. A node is marked before it is pushed, so it
                // is pushed at most once and the stack of n entries suffices.
                if (in[y->id] || !pdg_dominates(v, h, y))
                    continue;
                in[y->id] = 1;
                work[top++] = y;
                members++;
            }
        }
        pdg_itvl* it = create_pdg_itvl(v, m);
        if (it == nullptr)
            return 0;
        // Numbers grow in order of detection, and succ_rank_before uses them to tell inner from
        // outer intervals.
        it->seq = seq++;
        it->header = h;
        it->node_count = members;
        it->nodes = static_cast<pdg_node**>(jit_wmem_alloc(lopt_work_pool(m), members * sizeof(pdg_node*)));
        if (it->nodes == nullptr)
            return 0;
        u4 k = 0;
        // Going through the reverse postorder puts the members in that order, with the header
        // first, and leaves `tail` at the last of them.
        for (u4 j = 0; j < v->rpo_count; j++) {
            pdg_node* x = v->rpo[j];
            if (!in[x->id])
                continue;
            it->nodes[k++] = x;
            it->tail = x;
            bool exits = false;
            for (pdg_link* l = x->succs; l != nullptr; l = l->next) {
                if ((l->flags & PDGL_EXIT) || !in[l->target->id])
                    exits = true;
                // The list gets one entry per link, so a node with two back links to the header
                // appears twice. The exit list below has each node once.
                if (l->target == h && (l->flags & PDGL_BACK)) {
                    pdg_list* e = create_pdg_list(v, m, x);
                    if (e == nullptr)
                        return 0;
                    it->latches = concat_pdg_list(it->latches, e);
                }
            }
            if (exits) {
                pdg_list* e = create_pdg_list(v, m, x);
                if (e == nullptr)
                    return 0;
                it->exits = concat_pdg_list(it->exits, e);
            }
        }
        // The header's predecessors outside the interval are where control comes in.
        for (pdg_link* p = h->preds; p != nullptr; p = p->next)
            if (!in[p->target->id]) {
                pdg_list* e = create_pdg_list(v, m, p->target);
                if (e == nullptr)
                    return 0;
                it->entries = concat_pdg_list(it->entries, e);
            }
        // Headers come in reverse postorder, so an enclosing interval is
        // always detected first: the header's current interval encloses this
        // one, and every member's interval is overwritten by the inner one.
        pdg_itvl* outer = h->itvl;
        it->level = outer != nullptr ? outer->level + 1 : 0;
        if (outer != nullptr) {
            // Interval lists reuse the node list type, so in `preds` and `succs` of an interval
            // the items are really intervals and must be cast back when read.
            pdg_list* up = create_pdg_list(v, m, reinterpret_cast<pdg_node*>(outer));
            pdg_list* down = create_pdg_list(v, m, reinterpret_cast<pdg_node*>(it));
            if (up == nullptr || down == nullptr)
                return 0;
            it->preds = up;
            outer->succs = concat_pdg_list(outer->succs, down);
        }
        for (u4 j = 0; j < members; j++)
            it->nodes[j]->itvl = it;
        v->intervals = concat_pdg_itvl(v->intervals, it);
    }
    lopt_scratch_reset(v);
    // The first interval detected stands for the whole loop. No interval at all means that no
    // cycle was found.
    pdg_itvl* loop = v->intervals;
    if (loop == nullptr) {
        v->flags |= VERSION_NOT_PROPER;
        return 1;
    }
    for (pdg_node* x = v->nodes; x != nullptr; x = x->next) {
        // The pads that loop reshaping put into the level lie outside the cycle.
        if (x == v->entry || x == v->exit || (x->block->flags & BB_RESHAPE_PAD))
            continue;
        // A body with two cycles one after the other fails here, since the nodes of the second are
        // not in the first interval.
        bool member = false;
        for (u4 j = 0; j < loop->node_count && !member; j++)
            member = loop->nodes[j] == x;
        if (!member) {
            v->flags |= VERSION_NOT_PROPER;
            return 1;
        }
    }
    return 1;
}

// ---- the whole graph ------------------------------------------------------------------------

int generate_pdg(lopt* lp)
{
    method_compile_context* m = lp->context;
    loopattribute* body = lp->loop->body;
    if (body == nullptr || body->block_count == 0) {
        lp->flags |= LOPT_NOT_PROPER;
        return 1;
    }
    version_info* v = create_version_info(m);
    if (v == nullptr)
        return 0;
    v->flags = VERSION_UNCHANGED;
    v->number = lp->version_counter++;
    v->owner = lp;
    // The version is attached before it is filled, so after an early return `base_version` points
    // at a partly built graph.
    lp->versions = concat_version_info(lp->versions, v);
    lp->base_version = v;

    v->block_map_count = m->bb_count;
    // The map covers the block numbers of the whole method, not just the loop, so that successors
    // outside the loop can be looked up and found to have no node.
    v->block_to_node = static_cast<pdg_node**>(jit_wmem_alloc(lopt_work_pool(m), m->bb_count * sizeof(pdg_node*)));
    if (v->block_to_node == nullptr)
        return 0;
    memset(v->block_to_node, 0, m->bb_count * sizeof(pdg_node*));

    u4 blocks = body->block_count;
    allocate_pdg_node_pool(v, m, 2 * (blocks + 2));
    // The entry is made before the blocks and the exit after them, so the entry has id 0 and the
    // exit the highest id.
    v->entry = generate_pdg_node_from_bbattr(nullptr, v, m);
    if (v->entry == nullptr)
        return 0;
    u4 quads = 0;
    for (u4 i = 0; i < blocks; i++) {
        bbattr* b = body->blocks[i];
        // A block listed twice in the level's table is one node.
        if (v->block_to_node[b->id] != nullptr)
            continue;
        pdg_node* x = generate_pdg_node_from_bbattr(b, v, m);
        if (x == nullptr)
            return 0;
        v->block_to_node[b->id] = x;
        quads += b->quad_count;
    }
    v->exit = generate_pdg_node_from_bbattr(nullptr, v, m);
    if (v->exit == nullptr)
        return 0;
    v->quad_count = quads;
    u4 n = v->pdg_node_count;
    // Rounded up to whole words: 32 nodes need one word and 33 need two. This must follow the
    // creation of the last node.
    v->set_words = (n + 31) / 32;
    allocate_pdg_link_pool(v, m, 2 * n);
    allocate_pdg_statement_pool(v, m, 3 * n);
    allocate_lopt_scratch_pool(v, m, LOPT_SCRATCH_BYTES);

    // The loop's entry block has to be among its own blocks; otherwise there is no header to start
    // from.
    pdg_node* header = node_of(v, body->entry_id);
    if (header == nullptr) {
        lp->flags |= LOPT_NOT_PROPER;
        return 1;
    }
    if (!connect_cfg_link(v, m, v->entry, header, 0, 0))
        return 0;
    for (pdg_node* x = v->nodes; x != nullptr; x = x->next) {
        bbattr* b = x->block;
        if (b == nullptr)
            continue;
        bool exits = false;
        for (u4 k = 0; k < b->succ_count; k++) {
            // A successor without a node lies outside the loop, and this lookup alone separates
            // inner links from exit links.
            pdg_node* t = node_of(v, b->succ[k]);
            int ok = t != nullptr ? connect_cfg_link(v, m, x, t, static_cast<u2>(k), 0)
                                  : connect_cfg_exit_link(v, m, x, m->bb_table[b->succ[k]], static_cast<u2>(k), v->exit);
            if (!ok)
                return 0;
            exits |= t == nullptr;
        }
        // A block with several ways out is listed once as an exit source, although it has a link
        // for each of them.
        if (exits) {
            pdg_list* e = create_pdg_list(v, m, x);
            if (e == nullptr)
                return 0;
            v->exit_sources = concat_pdg_list(v->exit_sources, e);
        }
    }

    if (!generate_cfgn_rpo(v, m) || !generate_cfgn_dom_table(v, m))
        return 0;
    if (v->flags & VERSION_NOT_PROPER) {
        lp->flags |= LOPT_NOT_PROPER;
        return 1;
    }
    // Control dependence reads the post-dominator tree, so it must come second. By now every node
    // is known to be reachable.
    if (!generate_cfgn_pdom_table(v, m) || !generate_cdg(v, m) || !generate_forward_reachability_table(v, m))
        return 0;
    if (!summarize_entry_liveness(v, m))
        return 0;
    if (v->flags & VERSION_LIVENESS) {
        lp->flags |= LOPT_LIVENESS_FAIL;
        return 1;
    }
    if (!summarize_exit_liveness(v, m))
        return 0;
    if (v->flags & VERSION_LIVENESS) {
        lp->flags |= LOPT_LIVENESS_FAIL;
        return 1;
    }
    if (!copy_liveness(v, m))
        return 0;
    if (!lopt_detect_pdg_interval(v, m))
        return 0;
    if (v->flags & VERSION_NOT_PROPER) {
        lp->flags |= LOPT_NOT_PROPER;
        return 1;
    }
    // The second run can sort successors by interval, which the first could not. The dominator and
    // post-dominator trees are kept, as they do not depend on the order.
    if (!generate_cfgn_rpo(v, m))
        return 0;

    // The added record keeps the capacity above 0 for a loop without quadruples. Two arguments and
    // two links per quadruple are only an estimate, since operand lists may need more.
    allocate_dag_node_pool(v, m, quads + 1);
    allocate_dagn_tbl_pool(v, m, quads + 1);
    allocate_dag_arg_pool(v, m, 2 * quads + 4);
    allocate_dag_link_pool(v, m, 2 * quads + 4);
    for (pdg_node* x = v->nodes; x != nullptr; x = x->next) {
        bbattr* b = x->block;
        if (b == nullptr || b->quad_count == 0)
            continue;
        dag_node** table = create_dagn_tbl(v, m, b->quad_count);
        if (table == nullptr)
            return 0;
        // The table keeps the order of the block's quadruples. Nodes are numbered block by block
        // along the node list, not in reverse postorder.
        for (u4 k = 0; k < b->quad_count; k++)
            if ((table[k] = generate_dag_node_from_cattr(b->catbl[k], v, m, lp)) == nullptr)
                return 0;
        if (!generate_statement_from_cattr(b, 0, b->quad_count, v->block_to_node[b->id], table, v, m))
            return 0;
    }
    // Values flow between blocks as well, so this waits until the nodes of the whole loop exist.
    if (!eval_dag_nodes_dataflow(v, m))
        return 0;
    return init_value_numbering_table(v, m);
}
