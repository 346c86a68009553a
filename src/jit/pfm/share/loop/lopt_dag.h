// Records of the loop optimizer's driver and of a loop's dependence graph.
//
// One run of the loop optimizer over a method has one `mlopt`; every loop it
// works on has one `lopt`.  A loop is pictured by loop versions
// (`version_info`): each holds a control-flow graph of PDG nodes (one per
// block of the loop, plus an entry node and an exit node), the dominator,
// post-dominator and control-dependence trees, the strongly connected
// intervals, and a DAG of the values the loop's quadruples compute, grouped
// into PDG statements.  Every record comes from the compilation's
// short-lived work pool (`lopt_work_pool`) and dies with it; records of one
// kind are handed out from per-version pools of fixed capacity, zeroed.
//
// The records are read only by the loop optimizer's C++ code; their sizes
// are pinned all the same, for the 32-bit build, so that a change is seen.
#ifndef ORVA_LOOP_LOPT_DAG_H
#define ORVA_LOOP_LOPT_DAG_H

#include <stddef.h>
#include <stdint.h>

#include "vm_abi.h"
#include "base/compile_context.h"
#include "base/memory.h"
#include "frontend/quad.h"
#include "dataflow/loop_records.h"

struct method_compile_context;
struct dataflow_pass_context;
struct bbattr;
struct quadruple;

// Records of the other loop-optimizer headers (lopt_dnf.h, lopt_version.h).
struct hash_table;
struct dnf_term;
struct dnf_expression;
struct loop_variable_info;
struct versioning_test;

struct pdg_node;
struct pdg_link;
struct pdg_statement;
struct pdg_itvl;
struct pdg_list;
struct dag_node;
struct dag_arg;
struct dag_link;
struct dag_list;
struct version_info;
struct lopt;
struct mlopt;

// The pool every loop-optimizer record comes from.
inline work_pool* lopt_work_pool(method_compile_context* m) { return m->pool2; }

// ---------------------------------------------------------------------------
// Per-method and per-loop state (the driver, lopt_driver.cpp)
// ---------------------------------------------------------------------------
struct mlopt {
    u4 flags;                   // MLOPT_* bits
    u4 added_local_words;       // local words the optimized loops added (sum of the loops')
};
static_assert(sizeof(mlopt) == 8);
static_assert(offsetof(mlopt, flags) == 0);
static_assert(offsetof(mlopt, added_local_words) == 4);

constexpr u4 MLOPT_REPLACED   = 0x1;    // at least one loop was replaced
constexpr u4 MLOPT_SIMPLIFIED = 0x2;    // a loop was simplified
constexpr u4 MLOPT_NONTRIVIAL = 0x4;    // at least one loop got a non-trivial versioning test
constexpr u4 MLOPT_NO_LIVENESS = 0x100; // the liveness run left no block sets: loops are left alone

struct lopt {
    u4 flags;                           // LOPT_* bits
    version_info* versions;             // in creation order, through version_info.next
    versioning_test* tests;             // every versioning test of the loop
    versioning_test* first_test;        // the test executed first (kind 0: trivial)
    version_info* base_version;         // made by generate_pdg before any change
    u4 version_counter;                 // next version number
    u4 test_counter;                    // next versioning-test number
    u4 added_local_words;               // words lopt_alloc_local_variable gave this loop
    u4* temp_base;                      // stack of temporary locals: base, capacity, depth
    u4 temp_capacity;
    u4 temp_depth;
    hash_table* side_effects;           // aliasing stores (aastore, putfield, putstatic)
    loop_table_record* loop;
    method_compile_context* context;
    mlopt* method_state;
    void* transfer_point;               // the context's transfer-point record when in this loop
};
static_assert(sizeof(lopt) == 64);
static_assert(offsetof(lopt, flags) == 0);
static_assert(offsetof(lopt, versions) == 4);
static_assert(offsetof(lopt, tests) == 8);
static_assert(offsetof(lopt, first_test) == 12);
static_assert(offsetof(lopt, base_version) == 16);
static_assert(offsetof(lopt, version_counter) == 20);
static_assert(offsetof(lopt, test_counter) == 24);
static_assert(offsetof(lopt, added_local_words) == 28);
static_assert(offsetof(lopt, temp_base) == 32);
static_assert(offsetof(lopt, temp_capacity) == 36);
static_assert(offsetof(lopt, temp_depth) == 40);
static_assert(offsetof(lopt, side_effects) == 44);
static_assert(offsetof(lopt, loop) == 48);
static_assert(offsetof(lopt, context) == 52);
static_assert(offsetof(lopt, method_state) == 56);
static_assert(offsetof(lopt, transfer_point) == 60);

constexpr u4 LOPT_ARRAY_ACCESS   = 0x1;         // the loop holds an array access
constexpr u4 LOPT_NO_LOOPOPT     = 0x2;         // an opcode with the no-loop-optimization bit: left alone
constexpr u4 LOPT_MEMSET_COPY    = 0x4;         // opcode 117 or 153: left alone
constexpr u4 LOPT_PUTSTATIC      = 0x10;        // a putstatic (opcodes 75..79)
constexpr u4 LOPT_CHA_GUARD      = 0x20;        // opcode 155
constexpr u4 LOPT_TRANSFER       = 0x40;        // the MMI2JIT transfer point lies in the loop
constexpr u4 LOPT_NESTED         = 0x80;        // the loop has an enclosing loop
constexpr u4 LOPT_JSR            = 0x100;       // opcode 107: left alone
constexpr u4 LOPT_TRANSFER_BODY  = 0x200;       // transfer point off the header: every version generated
constexpr u4 LOPT_UNCHANGED      = 0x400;       // not changed after all: not counted
constexpr u4 LOPT_LIVENESS_FAIL  = 0x800;       // a liveness summary failed: left alone
constexpr u4 LOPT_NOT_PROPER     = 0x10000000;  // no blocks, or not a proper single-entry loop
constexpr u4 LOPT_LEAVE_ALONE    = LOPT_NOT_PROPER | LOPT_LIVENESS_FAIL | LOPT_JSR | LOPT_NO_LOOPOPT
                                   | LOPT_MEMSET_COPY;

// The loop optimizer's marks in the context's optimizer byte.
constexpr u1 MCC_STAGE_LOOPS_REPLACED  = 0x02;  // loops were replaced by their versions
constexpr u1 MCC_STAGE_LOOPS_VERSIONED = 0x04;  // a loop was replaced by versions behind run-time tests
constexpr u1 MCC_STAGE_LOOPS_OPTIMIZED = 0x40;  // the loop optimizer has run in this compilation
constexpr u1 MCC_STAGE_LOOP_LOCALS     = 0x80;  // the versions added locals to the method

// Limits of the driver's gates.
constexpr u4 LOPT_MAX_LOOP_QUADS  = 400;
constexpr u4 LOPT_MAX_BLOCK_QUADS = 200;

// ---------------------------------------------------------------------------
// Record pools of a version
// ---------------------------------------------------------------------------
struct lopt_pool {
    u1* base;                   // current block
    u1* next;                   // next free byte of it
    u4 capacity;                // records (bytes for the scratch pool) per block
};
static_assert(sizeof(lopt_pool) == 12);
static_assert(offsetof(lopt_pool, base) == 0);
static_assert(offsetof(lopt_pool, next) == 4);
static_assert(offsetof(lopt_pool, capacity) == 8);

constexpr u4 LOPT_SCRATCH_BYTES = 4096;

// ---------------------------------------------------------------------------
// The control-flow graph of PDG nodes
// ---------------------------------------------------------------------------
struct pdg_link {
    pdg_link* next;
    pdg_node* target;
    bbattr* outside;            // exit links: the block outside the loop
    u2 flags;                   // PDGL_* bits
    u2 number;                  // index of the successor in the block's successor array
};
static_assert(sizeof(pdg_link) == 16);
static_assert(offsetof(pdg_link, next) == 0);
static_assert(offsetof(pdg_link, target) == 4);
static_assert(offsetof(pdg_link, outside) == 8);
static_assert(offsetof(pdg_link, flags) == 12);
static_assert(offsetof(pdg_link, number) == 14);

constexpr u2 PDGL_EXIT = 0x1;   // the edge leaves the loop; its target is the exit node
constexpr u2 PDGL_BACK = 0x2;   // back edge

struct pdg_list {
    pdg_node* item;
    pdg_list* next;
};
static_assert(sizeof(pdg_list) == 8);
static_assert(offsetof(pdg_list, item) == 0);
static_assert(offsetof(pdg_list, next) == 4);

struct pdg_node {
    u4 flags;                   // PDGN_* bits copied from the block
    u4 id;                      // entry 0, blocks in level order, exit last
    pdg_link* preds;            // control flow
    pdg_link* succs;
    pdg_node* idom;             // dominator tree
    pdg_list* dom_children;
    pdg_node* ipdom;            // post-dominator tree
    pdg_list* pdom_children;
    pdg_link* cd_preds;         // control dependence
    pdg_link* cd_succs;
    pdg_statement* statements; // doubly linked, in order
    pdg_node* next;             // list link (concat_pdg_node)
    pdg_itvl* itvl;             // innermost interval holding the node
    u4 rpo;                     // index in the reverse postorder
    u4 block_attr;              // the block's attribute word (loop reshaping copies it into pads)
    bbattr* block;              // the block; 0 for the entry and exit nodes
    u4 dom_depth;               // depth in the dominator tree
    u4 pdom_depth;              // depth in the post-dominator tree
    u4* live_in;                // variables live on entry (entry node: on entry to the loop)
    u4* live_out;               // exit sources: variables live on exit from the block
    dag_node* anchor;           // the side-effect anchor (opcode 187), if any
};
static_assert(sizeof(pdg_node) == 84);
static_assert(offsetof(pdg_node, flags) == 0);
static_assert(offsetof(pdg_node, id) == 4);
static_assert(offsetof(pdg_node, preds) == 8);
static_assert(offsetof(pdg_node, succs) == 12);
static_assert(offsetof(pdg_node, idom) == 16);
static_assert(offsetof(pdg_node, dom_children) == 20);
static_assert(offsetof(pdg_node, ipdom) == 24);
static_assert(offsetof(pdg_node, pdom_children) == 28);
static_assert(offsetof(pdg_node, cd_preds) == 32);
static_assert(offsetof(pdg_node, cd_succs) == 36);
static_assert(offsetof(pdg_node, statements) == 40);
static_assert(offsetof(pdg_node, next) == 44);
static_assert(offsetof(pdg_node, itvl) == 48);
static_assert(offsetof(pdg_node, rpo) == 52);
static_assert(offsetof(pdg_node, block_attr) == 56);
static_assert(offsetof(pdg_node, block) == 60);
static_assert(offsetof(pdg_node, dom_depth) == 64);
static_assert(offsetof(pdg_node, pdom_depth) == 68);
static_assert(offsetof(pdg_node, live_in) == 72);
static_assert(offsetof(pdg_node, live_out) == 76);
static_assert(offsetof(pdg_node, anchor) == 80);

// pdg_node.flags, from the block's flags (first word) and flags2 (second word).
constexpr u4 PDGN_BRANCH_SENSE   = 0x1;   // BB_DFS_RULE
constexpr u4 PDGN_FORWARD_BRANCH = 0x2;   // BB2_FORWARD_BRANCH
constexpr u4 PDGN_FLUSH_TEST     = 0x8;   // BB2_FLUSH_TEST
constexpr u4 PDGN_REGEN_CARRIED  = 0x10;  // BB2_REGEN_CARRIED
constexpr u4 PDGN_RARE           = 0x20;  // BB2_RARE: rare path
constexpr u4 PDGN_TRANSFER_POINT = 0x40;  // BB2_TRANSFER_POINT

struct pdg_statement {
    u4 id;                      // from the version's statement counter
    pdg_statement* prev;
    pdg_statement* next;
    pdg_node* node;             // owner
    u4 count;
    dag_node** nodes;           // a slice of the DAG node table, in quadruple order
};
static_assert(sizeof(pdg_statement) == 24);
static_assert(offsetof(pdg_statement, id) == 0);
static_assert(offsetof(pdg_statement, prev) == 4);
static_assert(offsetof(pdg_statement, next) == 8);
static_assert(offsetof(pdg_statement, node) == 12);
static_assert(offsetof(pdg_statement, count) == 16);
static_assert(offsetof(pdg_statement, nodes) == 20);

// A strongly connected region: the loop body itself or an inner cycle.
struct pdg_itvl {
    u4 id;                      // from the version's interval counter
    u4 seq;                     // order of detection (outer first)
    u4 kind;
    u4 level;
    pdg_node* header;           // holds the interval's merges
    pdg_node* tail;
    u4 node_count;
    pdg_node** nodes;           // in reverse postorder
    pdg_list* entries;          // nodes outside with an edge to the header
    pdg_list* exits;            // member nodes with an edge leaving the interval
    pdg_list* latches;          // members with a back edge to the header
    pdg_list* preds;            // enclosing interval (first entry)
    pdg_list* succs;            // inner intervals
    loop_variable_info* loop_variables;
    pdg_itvl* next;
};
static_assert(sizeof(pdg_itvl) == 60);
static_assert(offsetof(pdg_itvl, id) == 0);
static_assert(offsetof(pdg_itvl, seq) == 4);
static_assert(offsetof(pdg_itvl, kind) == 8);
static_assert(offsetof(pdg_itvl, level) == 12);
static_assert(offsetof(pdg_itvl, header) == 16);
static_assert(offsetof(pdg_itvl, tail) == 20);
static_assert(offsetof(pdg_itvl, node_count) == 24);
static_assert(offsetof(pdg_itvl, nodes) == 28);
static_assert(offsetof(pdg_itvl, entries) == 32);
static_assert(offsetof(pdg_itvl, exits) == 36);
static_assert(offsetof(pdg_itvl, latches) == 40);
static_assert(offsetof(pdg_itvl, preds) == 44);
static_assert(offsetof(pdg_itvl, succs) == 48);
static_assert(offsetof(pdg_itvl, loop_variables) == 52);
static_assert(offsetof(pdg_itvl, next) == 56);

// ---------------------------------------------------------------------------
// The DAG of values
// ---------------------------------------------------------------------------
struct dag_link {
    dag_link* next;
    dag_node* target;
    u2 flags;                   // DAGL_* bits
    u2 index;                   // argument index
};
static_assert(sizeof(dag_link) == 12);
static_assert(offsetof(dag_link, next) == 0);
static_assert(offsetof(dag_link, target) == 4);
static_assert(offsetof(dag_link, flags) == 8);
static_assert(offsetof(dag_link, index) == 10);

constexpr u2 DAGL_BACK     = 0x1;   // across the back edge
constexpr u2 DAGL_EXTERNAL = 0x2;   // to or from an external node
constexpr u2 DAGL_ORDER_A  = 0x4;   // order only (def-def)
constexpr u2 DAGL_ORDER_B  = 0x8;   // order only (use-def, side effect)

struct dag_list {
    dag_node* item;
    dag_list* next;
};
static_assert(sizeof(dag_list) == 8);
static_assert(offsetof(dag_list, item) == 0);
static_assert(offsetof(dag_list, next) == 4);

// An operand or a result of a DAG node.  Operands list the links to their
// definitions in `links`; a result lists the links to its uses in `links`
// and to later redefinitions in `links2`.
struct dag_arg {
    u2 index;
    u2 pad2;
    dag_link* links;
    dag_link* links2;
    quad_operand operand;       // the copied operand (three words)
    u4 extra;                   // operands of kinds 5 and 6: the quadruple's value word
};
static_assert(sizeof(dag_arg) == 28);
static_assert(offsetof(dag_arg, index) == 0);
static_assert(offsetof(dag_arg, links) == 4);
static_assert(offsetof(dag_arg, links2) == 8);
static_assert(offsetof(dag_arg, operand) == 12);
static_assert(offsetof(dag_arg, extra) == 24);

struct dag_node {
    u1 opcode;
    u1 pad1;
    u2 subopcode;               // the quadruple's operator or condition code
    u4 number;                  // in the version
    u4 flags;                   // DAGN_* bits; the value type under DAGN_TYPE_MASK
    dag_arg* result;
    dag_arg* args;              // operands
    u4 arg_count;
    dag_link* seff_preds;       // side-effect order links to earlier nodes
    dag_link* seff_succs;       // and to later ones
    u4 level;                   // invariance level
    dag_node* next;             // list link
    pdg_statement* statement;   // owner
    quadruple* origin;          // the quadruple the node was made from; 0 for special nodes
    u4 height;                  // scheduler scratch
    u4 depth;
    u4 mark;
    void* aux;                  // phase scratch
};
static_assert(sizeof(dag_node) == 64);
static_assert(offsetof(dag_node, opcode) == 0);
static_assert(offsetof(dag_node, subopcode) == 2);
static_assert(offsetof(dag_node, number) == 4);
static_assert(offsetof(dag_node, flags) == 8);
static_assert(offsetof(dag_node, result) == 12);
static_assert(offsetof(dag_node, args) == 16);
static_assert(offsetof(dag_node, arg_count) == 20);
static_assert(offsetof(dag_node, seff_preds) == 24);
static_assert(offsetof(dag_node, seff_succs) == 28);
static_assert(offsetof(dag_node, level) == 32);
static_assert(offsetof(dag_node, next) == 36);
static_assert(offsetof(dag_node, statement) == 40);
static_assert(offsetof(dag_node, origin) == 44);
static_assert(offsetof(dag_node, height) == 48);
static_assert(offsetof(dag_node, depth) == 52);
static_assert(offsetof(dag_node, mark) == 56);
static_assert(offsetof(dag_node, aux) == 60);

// dag_node.flags
constexpr u4 DAGN_DEF_LOCAL    = 0x01;          // the result is a local variable (kind 1)
constexpr u4 DAGN_SIDE_EFFECT  = 0x04;          // the opcode's attribute has OPA_SIDE_EFFECT
constexpr u4 DAGN_PERMITS      = 0x08;          // permission nibble of the operand-count word below 0xF
constexpr u4 DAGN_ARRAY        = 0x80;          // array access
constexpr u4 DAGN_ALONE        = 0x100;         // OPA_ENDS_BLOCK: stands alone in a statement
constexpr u4 DAGN_NO_LOOPOPT   = 0x200;         // OPA_CALL
constexpr u4 DAGN_FIELD_ACCESS = 0x400;         // OPA_FIELD_ACCESS
constexpr u4 DAGN_UNRESOLVED   = 0x800;         // top bit of the quadruple's first word
constexpr u4 DAGN_DEF_STACK    = 0x1000;        // the result is a stack slot (kind 2)
constexpr u4 DAGN_ALONE_OP     = 0x4000;        // calls, allocations, ...: alone in a statement
constexpr u4 DAGN_TYPE_MASK    = 0xF0000;       // value type (lopt_type_word_size)
constexpr u4 DAGN_TYPE_SHIFT   = 16;
constexpr u4 DAGN_QBIT0        = 0x01000000;    // per-opcode bits copied from the quadruple
constexpr u4 DAGN_QBIT1        = 0x02000000;
constexpr u4 DAGN_QBIT2        = 0x04000000;

inline u4 dag_node_type(const dag_node* n) { return (n->flags & DAGN_TYPE_MASK) >> DAGN_TYPE_SHIFT; }

// Opcodes of the DAG's own nodes (above the quadruple set).
constexpr u1 DAGOP_EXTDEF      = 184;   // definition from outside the loop
constexpr u1 DAGOP_EXTUSE      = 185;   // use after the loop
constexpr u1 DAGOP_EXTDEF_FFFF = 186;   // external definition of index 65535
constexpr u1 DAGOP_SEFF        = 187;   // side-effect anchor
constexpr u1 DAGOP_EXTDEF_FFFE = 188;   // external definition of index 65534
constexpr u1 DAGOP_MERGE       = 189;

// Loop-optimizer value types.
constexpr u4 LTYPE_NONE = 0, LTYPE_REF = 5, LTYPE_LONG = 6, LTYPE_FLOAT = 7, LTYPE_DOUBLE = 8, LTYPE_OTHER = 9;

// ---------------------------------------------------------------------------
// A version of a loop
// ---------------------------------------------------------------------------
struct version_info {
    u4 flags;                           // VERSION_* bits
    u4 number;                          // from the lopt's version counter
    u4 pdg_node_count;                  // next PDG node id
    u4 dag_node_count;                  // next DAG node number
    version_info* next;
    pdg_node* entry;
    pdg_node* exit;
    pdg_list* exit_sources;             // nodes with an edge leaving the loop
    u4 rpo_count;
    pdg_node** rpo;
    u4** dom;                           // one bit vector per node id
    u4** pdom;
    u4** reach;                         // forward reachability
    u4 set_words;                       // words of one of those vectors
    pdg_itvl* intervals;
    u4 itvl_counter;
    u4 statement_counter;
    pdg_node* nodes;                    // every PDG node, through pdg_node.next
    dag_node* extdefs;                  // external definitions, through dag_node.next
    dag_node* extuses;                  // external uses, through dag_node.next
    hash_table* dnf_terms;              // value numbering
    hash_table* dnf_exps;
    hash_table* size_checks;
    hash_table* dnf_memo;
    u4 var_count;                       // variables of the liveness sets: locals + stack slots
    u4 live_words;                      // words of one liveness set
    u4 quad_count;                      // quadruples of the loop when the PDG was built
    lopt* owner;
    versioning_test* current_test;      // the version's current versioning test
    void* array_graphs;                 // the array-access graphs and their count
    u4 array_graph_count;
    pdg_node** block_to_node;           // by block number; 0 outside the loop
    u4 block_map_count;
    lopt_pool pdg_nodes;
    lopt_pool pdg_links;
    lopt_pool pdg_statements;
    lopt_pool dag_nodes;
    lopt_pool dagn_tbl;
    lopt_pool dag_args;
    lopt_pool dag_links;
    lopt_pool pdg_lists;                // also DAG lists and intervals
    lopt_pool scratch;
    // Filled when the version is regenerated as blocks (lopt_regen.cpp).
    bbattr** new_blocks;                // one block per PDG node in reverse postorder, entry pad left out
    u4 new_block_count;
    bbattr*** new_successors;           // per new block: its successor blocks, by branch index
    loop_table_record* new_loop;        // the version's loop record
};
static_assert(sizeof(version_info) == 256);
static_assert(offsetof(version_info, flags) == 0);
static_assert(offsetof(version_info, number) == 4);
static_assert(offsetof(version_info, pdg_node_count) == 8);
static_assert(offsetof(version_info, dag_node_count) == 12);
static_assert(offsetof(version_info, next) == 16);
static_assert(offsetof(version_info, entry) == 20);
static_assert(offsetof(version_info, exit) == 24);
static_assert(offsetof(version_info, exit_sources) == 28);
static_assert(offsetof(version_info, rpo_count) == 32);
static_assert(offsetof(version_info, rpo) == 36);
static_assert(offsetof(version_info, dom) == 40);
static_assert(offsetof(version_info, pdom) == 44);
static_assert(offsetof(version_info, reach) == 48);
static_assert(offsetof(version_info, set_words) == 52);
static_assert(offsetof(version_info, intervals) == 56);
static_assert(offsetof(version_info, itvl_counter) == 60);
static_assert(offsetof(version_info, statement_counter) == 64);
static_assert(offsetof(version_info, nodes) == 68);
static_assert(offsetof(version_info, extdefs) == 72);
static_assert(offsetof(version_info, extuses) == 76);
static_assert(offsetof(version_info, dnf_terms) == 80);
static_assert(offsetof(version_info, dnf_exps) == 84);
static_assert(offsetof(version_info, size_checks) == 88);
static_assert(offsetof(version_info, dnf_memo) == 92);
static_assert(offsetof(version_info, var_count) == 96);
static_assert(offsetof(version_info, live_words) == 100);
static_assert(offsetof(version_info, quad_count) == 104);
static_assert(offsetof(version_info, owner) == 108);
static_assert(offsetof(version_info, current_test) == 112);
static_assert(offsetof(version_info, array_graphs) == 116);
static_assert(offsetof(version_info, array_graph_count) == 120);
static_assert(offsetof(version_info, block_to_node) == 124);
static_assert(offsetof(version_info, block_map_count) == 128);
static_assert(offsetof(version_info, pdg_nodes) == 132);
static_assert(offsetof(version_info, pdg_links) == 144);
static_assert(offsetof(version_info, pdg_statements) == 156);
static_assert(offsetof(version_info, dag_nodes) == 168);
static_assert(offsetof(version_info, dagn_tbl) == 180);
static_assert(offsetof(version_info, dag_args) == 192);
static_assert(offsetof(version_info, dag_links) == 204);
static_assert(offsetof(version_info, pdg_lists) == 216);
static_assert(offsetof(version_info, scratch) == 228);
static_assert(offsetof(version_info, new_blocks) == 240);
static_assert(offsetof(version_info, new_block_count) == 244);
static_assert(offsetof(version_info, new_successors) == 248);
static_assert(offsetof(version_info, new_loop) == 252);

constexpr u4 VERSION_UNCHANGED  = 0x1;  // the loop before any change (base version, then the fallback copy)
constexpr u4 VERSION_NOT_PROPER = 0x2;  // dominator or interval detection failed
constexpr u4 VERSION_LIVENESS   = 0x4;  // a liveness summary failed
constexpr u4 VERSION_PAD_BLOCK  = 0x8;  // the loop's entry pad holds code: the version's first block
constexpr u4 VERSION_SIMPLIFIED = 0x10; // the outer cycle was laid out once per iteration (lopt_loopsimp.cpp)

// ---------------------------------------------------------------------------
// lopt_driver.cpp: the loop optimizer's driver
// ---------------------------------------------------------------------------
// 1 on success or when nothing is to be done, 0 on failure (compile error 24).
int do_loop_optimization2(method_compile_context* m, dataflow_pass_context* pc);
// 1 when the loop was optimized or left alone, 0 when a phase failed.
int do_a_loop_optimization2(loop_table_record* loop, method_compile_context* m, mlopt* ms, dataflow_pass_context* pc);
// 1 when the loop passes the driver's gates (flags, exits, sizes, opcodes).
int lopt_loop_passes_gates(method_compile_context* m, loop_table_record* loop);
// Cuts a nest whose innermost level reaches arrays through locals that only
// its outer levels assign, so that the innermost level is optimized (and
// versioned inside the outer loop) on its own; 1 when it cut.
int lopt_cut_nest_for_inner_versioning(method_compile_context* m, loop_table_record* loop);
// Cuts off the levels of a nest inside the lowest level that holds the
// interpreter transfer of a transfer compile, when they reach an array, so
// that they are optimized as a nest of their own; 1 when it cut.
int lopt_cut_nest_around_transfer(method_compile_context* m, loop_table_record* loop);
lopt* create_lopt(loop_table_record* loop, method_compile_context* m);
// Sets LOPT_TRANSFER (and LOPT_TRANSFER_BODY off the header) when the
// interpreter-transfer point of the compile lies in the loop, and
// LOPT_NESTED when the loop has an enclosing one.
void lopt_note_transfer_and_nesting(lopt* lp);
mlopt* create_mlopt(method_compile_context* m);
u4 lopt_type_word_size(u4 type);
u4 lopt_alloc_local_variable(u4 type, lopt* lp);

// ---------------------------------------------------------------------------
// lopt_pdg.cpp: the PDG, its trees and intervals
// ---------------------------------------------------------------------------
int generate_pdg(lopt* lp);
version_info* create_version_info(method_compile_context* m);
version_info* concat_version_info(version_info* list, version_info* v);

int allocate_pdg_node_pool(version_info* v, method_compile_context* m, u4 capacity);
pdg_node* create_pdg_node(version_info* v, method_compile_context* m);
int allocate_pdg_link_pool(version_info* v, method_compile_context* m, u4 capacity);
pdg_link* create_pdg_link(version_info* v, method_compile_context* m);
int allocate_pdg_statement_pool(version_info* v, method_compile_context* m, u4 capacity);
pdg_statement* create_pdg_statement(version_info* v, method_compile_context* m);
int allocate_dag_node_pool(version_info* v, method_compile_context* m, u4 capacity);
dag_node* create_dag_node(version_info* v, method_compile_context* m);
int allocate_dagn_tbl_pool(version_info* v, method_compile_context* m, u4 capacity);
dag_node** create_dagn_tbl(version_info* v, method_compile_context* m, u4 count);
int allocate_dag_arg_pool(version_info* v, method_compile_context* m, u4 capacity);
dag_arg* create_dag_arg(version_info* v, method_compile_context* m, u4 count);   // numbered 0..count-1
int allocate_dag_link_pool(version_info* v, method_compile_context* m, u4 capacity);
dag_link* create_dag_link(version_info* v, method_compile_context* m);
dag_link* copy_dag_link(version_info* v, method_compile_context* m, const dag_link* l);
pdg_itvl* create_pdg_itvl(version_info* v, method_compile_context* m);
pdg_list* create_pdg_list(version_info* v, method_compile_context* m, pdg_node* item);
dag_list* create_dag_list(version_info* v, method_compile_context* m, dag_node* item);
int allocate_lopt_scratch_pool(version_info* v, method_compile_context* m, u4 bytes);
void* lopt_scratch_alloc(version_info* v, method_compile_context* m, u4 bytes);
void lopt_scratch_reset(version_info* v);

pdg_node* concat_pdg_node(pdg_node* list, pdg_node* n);
pdg_link* concat_pdg_link(pdg_link* list, pdg_link* l);
pdg_statement* concat_pdg_statement(pdg_statement* list, pdg_statement* s);
pdg_list* concat_pdg_list(pdg_list* list, pdg_list* e);
pdg_itvl* concat_pdg_itvl(pdg_itvl* list, pdg_itvl* i);
dag_node* concat_dag_node(dag_node* list, dag_node* n);
dag_link* concat_dag_link(dag_link* list, dag_link* l);
dag_list* concat_dag_list(dag_list* list, dag_list* e);

// Connectors: each makes a link and its mirror; 1, or 0 without memory.
int connect_cfg_link(version_info* v, method_compile_context* m, pdg_node* from, pdg_node* to, u2 number, int back);
int connect_cfg_exit_link(version_info* v, method_compile_context* m, pdg_node* from, bbattr* outside, u2 number,
                          pdg_node* exit);
int connect_dom_link(version_info* v, method_compile_context* m, pdg_node* dom, pdg_node* n);
int connect_pdom_link(version_info* v, method_compile_context* m, pdg_node* pdom, pdg_node* n);
int connect_cdg_link(version_info* v, method_compile_context* m, pdg_node* controller, pdg_node* dependent, u2 number);

pdg_node* generate_pdg_node_from_bbattr(bbattr* b, version_info* v, method_compile_context* m);
int generate_statement_from_cattr(bbattr* b, u4 first, u4 end, pdg_node* node, dag_node** table, version_info* v,
                                  method_compile_context* m);
dag_node* generate_dag_node_from_cattr(quadruple* q, version_info* v, method_compile_context* m, lopt* lp);

int generate_cfgn_rpo(version_info* v, method_compile_context* m);
int generate_cfgn_dom_table(version_info* v, method_compile_context* m);
int generate_cfgn_pdom_table(version_info* v, method_compile_context* m);
int generate_cdg(version_info* v, method_compile_context* m);
int generate_forward_reachability_table(version_info* v, method_compile_context* m);
int lopt_detect_pdg_interval(version_info* v, method_compile_context* m);

// Keys of the side-effect table.
u4 get_conflicting_aastore_key(const dag_node* n);
u4 get_conflicting_putfield_key(const dag_node* n);
u4 get_conflicting_putstatic_key(const dag_node* n);

// 1 when `a` dominates (post-dominates, reaches) `b` in the version.
inline int lopt_bit(const u4* set, u4 i) { return set[i >> 5] >> (i & 31) & 1; }
inline int pdg_dominates(const version_info* v, const pdg_node* a, const pdg_node* b)
{
    return lopt_bit(v->dom[b->id], a->id);
}
inline int pdg_post_dominates(const version_info* v, const pdg_node* a, const pdg_node* b)
{
    return lopt_bit(v->pdom[b->id], a->id);
}

// ---------------------------------------------------------------------------
// lopt_dagflow.cpp: liveness summaries, value flow, special nodes, DAG links
// ---------------------------------------------------------------------------
int summarize_entry_liveness(version_info* v, method_compile_context* m);
// 1 when the liveness run found the local live on entry to the block.
int lopt_live_into_block(method_compile_context* m, bbattr* b, u4 local);
int summarize_exit_liveness(version_info* v, method_compile_context* m);
int copy_liveness(version_info* v, method_compile_context* m);
int eval_dag_nodes_dataflow(version_info* v, method_compile_context* m);

dag_node* generate_merge_dag_node(version_info* v, method_compile_context* m, u4 variable, u4 category, u4 subkind,
                                  u4 operand_count);
dag_node* generate_side_effect_dag_node(version_info* v, method_compile_context* m);
dag_node* generate_extdef_dag_node(version_info* v, method_compile_context* m, u4 local, u4 subkind);
int insert_merge_into_pdg_node(version_info* v, method_compile_context* m, pdg_node* n, dag_list* merges);
int insert_side_effect_into_pdg_node(version_info* v, method_compile_context* m, pdg_node* n, dag_node* anchor);

// Data links: `def`'s result to `use`'s argument `index`.
int connect_du_dag_link(version_info* v, method_compile_context* m, dag_node* def, dag_node* use, u2 index, u2 flags);
int connect_ext_def_dag_link(version_info* v, method_compile_context* m, dag_node* extdef, dag_node* use, u2 index);
int connect_ext_use_dag_link(version_info* v, method_compile_context* m, dag_node* def, dag_node* extuse, u2 index);
int connect_ext_du_dag_link(version_info* v, method_compile_context* m, dag_node* extdef, dag_node* use, u2 index);
// Order links, each with its mirror.
int connect_dd_dag_link(version_info* v, method_compile_context* m, dag_node* first, dag_node* later, u2 flags);
int connect_ud_dag_link(version_info* v, method_compile_context* m, dag_node* use, dag_node* def, u2 flags);
int connect_seff_dag_link(version_info* v, method_compile_context* m, dag_node* first, dag_node* later, u2 flags);

// ---------------------------------------------------------------------------
// lopt_replicate.cpp: copies of versions and intervals
// ---------------------------------------------------------------------------
// Copies the version into the fallback version and returns the copy, which
// becomes the current (unchanged) version; *previous_current gets the
// version that was current before, which becomes the fast version.
version_info* generate_new_version(version_info* v, version_info** previous_current, work_pool* pool, lopt* lp);
dag_arg* duplicate_dag_arg(version_info* v, method_compile_context* m, const dag_arg* a, u4 count);
dag_node* duplicate_dag_node(version_info* v, method_compile_context* m, const dag_node* n);
pdg_statement* duplicate_pdg_statement(version_info* v, method_compile_context* m, const pdg_statement* s,
                                       pdg_node* owner);
pdg_node* duplicate_pdg_node(version_info* v, method_compile_context* m, const pdg_node* n);
// Node maps are indexed by the old node's id (DAG maps by the old node's
// number); an entry 0 is a node without a copy.
int replicate_pdg_link(version_info* v, method_compile_context* m, pdg_node* const* map, u4 count,
                       const version_info* old);
int replicate_pdg_interval(version_info* v, method_compile_context* m, pdg_node* const* map,
                           const version_info* old);
int replicate_cfgn_rpo(version_info* v, method_compile_context* m, pdg_node* const* map, const version_info* old);
int replicate_interval_scc_pdg_link(version_info* v, method_compile_context* m, pdg_itvl* itvl, pdg_node* const* map,
                                    pdg_node* const* second_map);
int replicate_interval_scc_dag_link(version_info* v, method_compile_context* m, pdg_itvl* itvl, dag_node* const* map,
                                    dag_node* const* second_map, int link_outside_users);
pdg_link* delete_cfg_link(pdg_link** list, pdg_node* target, u2 flags);
void separate_cf_pred_pdgn(pdg_node* n);
void separate_cf_succ_pdgn(pdg_node* n);
int separate_dag_link_of_itvl(version_info* v, method_compile_context* m, pdg_itvl* itvl);

// ---------------------------------------------------------------------------
// Functions of the other loop-optimizer files that the driver and the graph
// builder call.
// ---------------------------------------------------------------------------
hash_table* create_hash_table(u4 count, work_pool* pool);
int init_value_numbering_table(version_info* v, method_compile_context* m);
int detect_loop_variable(version_info* v, method_compile_context* m);
int generate_array_access_graph(version_info* v, method_compile_context* m);
void calc_eaddrgen_cost_array_access_graph(version_info* v, method_compile_context* m);
int generate_trivial_versioning_test(version_info* fast, version_info* fallback, lopt* lp);
int try_loop_simplification(version_info* v, method_compile_context* m, lopt* lp, mlopt* ms);
int try_size_check_elimination(version_info* v, work_pool* pool, lopt* lp);
int lopt_reduce_strength(version_info* v, method_compile_context* m, dataflow_pass_context* pc);
int do_simple_value_commoning(version_info* v, method_compile_context* m, lopt* lp);
int schedule_and_generate_dagn_rpo(version_info* v, method_compile_context* m, lopt* lp);
int generate_versioned_loop_body(version_info* v, loop_table_record* loop, method_compile_context* m);
int replace_this_loop_in_method(lopt* lp);
// (lopt_carry.cpp) In the fast version's blocks, a one-block loop's load of
// the element its previous iteration stored reads a local the store's value
// was copied into, loaded first in the loop's pad.  1, or 0 without memory.
int lopt_carry_stored_elements(version_info* v, lopt* lp);
dag_node* get_forward_src_pred_dagn(dag_node* merge);
dag_node* get_backward_src_pred_dagn(dag_node* merge);

#endif // ORVA_LOOP_LOPT_DAG_H
