// Loop optimizer and control-flow transformations: the folder's public
// functions, grouped by the file that defines them.  Records are in
// loop_records.h.
#ifndef ORVA_LOOP_LOOP_H
#define ORVA_LOOP_LOOP_H

#include "vm_abi.h"
#include "dataflow/loop_records.h"

struct method_compile_context;
struct dataflow_pass_context;
struct bbattr;
struct quadruple;

// ---- lopt_bbrenum.cpp: code insertions and block renumbering ---------------------
// Records that the appended blocks first..last belong after (kind 0) or before
// (any other kind) the block `bbid`.  1, or 0 when work memory answers 0.
int gen_cins_info(method_compile_context* m, s4 bbid, s4 first, s4 last, s4 kind);
// Applies the insertion list, drops deleted blocks and renumbers every block
// reference of the method; the caller has recorded at least one insertion.
// With renumber_dfs the DFS list is renumbered in place (else the caller
// rebuilds it).  1 on success, 0 when the new table cannot be had.
int bb_renumbering(method_compile_context* m, int renumber_dfs);
// Opens a slot at `at` in the block's quadruple array and puts q there;
// false when work memory answers 0 (the block is then unchanged).
bool bb_insert_quad(method_compile_context* m, bbattr* b, u4 at, quadruple* q);
s4 sort_cins_list_and_get_first_insert_bbid(method_compile_context* m);
bbattr** change_bb_id_and_gen_new_bb_table(method_compile_context* m, s4 last_existing, u4* out_count);
void copy_back_bb_table(method_compile_context* m, bbattr** table, u4 count);

// ---- lopt_straighten.cpp: block merging and straightening -------------------------
// A chain: block numbers in layout order.
struct bb_chain_node {
    u4 block;
    bb_chain_node* next;
};
// Merges the chain into its first block; 1 on success (also for a single
// block), 0 with "not enough memory\n" when the new quadruple array cannot be
// had.
int bb_merge(method_compile_context* m, bb_chain_node* chain);
// Joins the chains of blocks that follow each other in DFS order without a
// branch.  0 on success (*changed tells whether chains were formed), 1 on
// failure with "Basic Block Straightening Failed because of Memory Allocation
// Error\n".  A failed merge is a failure: every allocation is made before the
// first block is rewritten.
int bb_straightening(method_compile_context* m, int keep_mode, int* changed);

// ---- lopt_gotoelim.cpp: conditional moves and branch inversion -------------------
// 1 when an if-conversion changed the blocks, else 0.
int bb_goto_elimination(method_compile_context* m);
// The negated condition code; a code without one is returned unchanged.
u2 reverse_branch_condition(u2 code);
bool is_empty_goto_block(const bbattr* b);
void convert_to_conditional_move(method_compile_context* m, bbattr* b, bbattr* s0, bbattr* s1, quadruple* br);

// ---- lopt_shrink.cpp: local-variable table shrinking ------------------------------
// Both keep the old-to-new map in the context's transfer map (the register
// manager's accessors in codegen/regman/reg_records.h).  0, or 1 when memory ran out.
int do_shrinking_quadruple(method_compile_context* m, dataflow_pass_context* pc);
int do_shrinking_and_sorting_lvar_tbl(method_compile_context* m);
// Renumbers the local operands through a map over m->local_count locals
// (0xFFFFFFFF = dropped); call it before lowering the local count.
void rewrite_quadruple_for_shrinking(method_compile_context* m, const u4* map);
void dump_shrink_table(method_compile_context* m, u4 length);

// ---- lopt_switch.cpp: switches of constant stores into constant-array loads -------
// (declared for the idiom pass in frontend/fe_external.h) Marks the switch
// entry blocks of b's switch and rewrites the switch when its cases only
// store int constants into one place: *changed 1 when b's successors
// changed, *new_locals 1 when the rewrite uses the local numbered the
// method's local count (the caller raises the count once).  1, or 0 when
// memory ran out.
int do_switch_optimization(method_compile_context* m, bbattr* b, int* changed, int* new_locals);

// ---- lopt_shortcircuit.cpp: chains of "local != 0 ||" tests into one test of their OR ----
// (declared for the idiom pass in frontend/fe_external.h) 1 when it rewrote the chain.
int check_and_transform_short_circuit_evaluation(method_compile_context* m, bbattr* b);


// ---- lopt_loops.cpp: loop detection and the loop table ----------------------------
// The loop stage: branch reversal, the loop table, the nests on rare paths.
// 0, or 1 when the block layout refused the graph.  Nothing under NBBDFSSORT.
int construct_loops(method_compile_context* m);
// Rebuilds the loop table from the block graph and the DFS list; leaves the
// count 0 for a graph that is not reducible.  Always 1.
int construct_loop_structure(method_compile_context* m);

// ---- lopt_layout.cpp: block layout by loops, branch reversal ----------------------
// Renumbers the blocks so that each loop is one run from its header; 0, or 1
// when the graph is not reducible (nothing changed then).  With `acyclic`,
// sets it to 1 when the graph it read over the new DFS list had no back edge
// (the blocks are left as they were then), else 0.
int bb_straightening_basedon_scc(method_compile_context* m, int* acyclic = nullptr);
// Makes each conditional branch whose target is the next block in DFS order
// fall through there.  Always 1.
int reverse_cond_along_dfs(method_compile_context* m);
// The negated condition code of a branch; a code without one is returned
// unchanged (such a branch is never reversed).
u2 loop_reverse_condition(u2 code);

// ---- lopt_dfs.cpp: the DFS list with handlers and subroutines as roots ------------
// Builds the DFS list from the method's roots (first block, handlers and
// subroutine entries in the order the root tree gives, the transfer entry
// last), sweeps what no root reaches and drops the subroutine entries and
// catch frames of removed blocks.  1, or 0 when the graph is refused (a
// handler the main flow enters, a transfer point on a handler path or in a
// subroutine); the list, the flags and the records are then left as they were.
int generate_dfs_list_with_precise_ehandler(method_compile_context* m);
// Walk orders: blocks written when first reached, when left, or when left
// and the written list turned into reverse post-order.
constexpr int DFS_PREORDER = 0, DFS_POSTORDER = 1, DFS_POSTORDER_REVERSED = 2;
// Depth-first walk from |start| over blocks not in `visited` (each entered
// block gets its bit and loses the removed flag); `stop` is never entered.
// Writes into out[0], out[1], ... or, backwards, out[0], out[-1], ...;
// frames (block count three-word frames) may be null.  Returns and stores
// the number of blocks written.  dfs_walk takes the successor rule:
// forward_rule 0 is the classic list's.
int dfs_walk(method_compile_context* m, s4 start, u4 stop, u4* visited, u4* out, u4* out_count, u4* frames,
             int order, int backwards, int forward_rule);
int new_dfs_search(method_compile_context* m, s4 start, u4 stop, u4* visited, u4 count, u4* out, u4* out_count,
                   u4* frames, int order, int backwards);
// The successor a walk takes next from `block`: phase 1 takes the ones that
// leave the block's loop, lead straight to the exit, or (by the branch-sense
// flags) the side laid out last; phase 2 any other.  1 with the successor,
// its position and phase, 0 when none is left.
int next_dfs_successor(method_compile_context* m, const u4* visited, u4 block, u4 position, u4 phase,
                       u4* successor, u4* out_position, u4* out_phase);
// Clears the handler, reached-from-handler and subroutine-entry flags of
// every block not removed.
void clear_exception_flags(method_compile_context* m);
// Root tree: a new node (handler kind 1, subroutine entry kind 2) as the
// parent's first child.
void* put_leaf_to_tree(method_compile_context* m, u4 block, void* parent, u4 kind);
void traverse_children(method_compile_context* m, void* record, u4* visited, u4* handler_set, u4* subroutine_set,
                       void* node, u4 start, u4* scratch, u4* frames, int is_root);
// Walks a subroutine entry into its record's block list, or marks the record
// as entered on the main flow; 0 when the transfer target lies inside.
int dfs_subroutine_root(method_compile_context* m, u4* visited, u4 block, u4* scratch, u4* frames);
// Flags every block 1 .. count-2 that is neither removed nor in `visited` as
// removed (loop tables, the exit block's list and successors' predecessor
// counts kept), repeating until a sweep changes nothing.
void eliminate_unreachable_bbs(method_compile_context* m, u4* visited);
void remove_unreachable_subroutine_entries(method_compile_context* m);
void remove_unreachable_handlers(method_compile_context* m);

// ---- lopt_linfo.cpp: loop-controller duplication, entry and exit pads -------------
// Reshapes the loops of the loop table; 1, or 0 when a step failed.
int generate_precise_linfo(method_compile_context* m);
// 1 when the level has the test at the bottom (header lowest, the highest
// block branching back and falling out), resp. at the top (header branching
// out, the highest block jumping back to it).
int is_a_dowhile_style_loop(method_compile_context* m, loopattribute* a);
int is_a_while_style_loop(method_compile_context* m, loopattribute* a);
// Sizes the growth of the tables before the reshaping and sets each nest's
// growth count; returns the blocks to add.
u4 calc_bb_table_size_for_dup_loop_controller(method_compile_context* m, u4* out_blocks, u4* out_regions,
                                              int* out_flag);
// Keep a nest's level tables and block marks in step: a block joins level k
// and the levels around it (and the enclosing regions), or leaves level k.
void add_bbs_into_loop_bb_table(method_compile_context* m, loop_table_record* rec, s4 k, bbattr* b);
void add_bbs_into_loop_bb_table_if_outer_is_invalid(method_compile_context* m, loop_table_record* rec, bbattr* b);
void remove_bbs_from_loop_bb_table(method_compile_context* m, loop_table_record* rec, s4 k, bbattr* b);
// Clears the marks of a level of the given kind from a block that left it.
void reset_entry_exit(bbattr* b, s4 kind, s4 pad_kind);

// ---- lopt_nestsplit.cpp: splitting imperfect nests ----------------------------------
// Cuts the levels above L of a nest off into a new collapsed region that
// encloses it, in the loop table's next slot (there must be room for it).
void cut_nest_levels(method_compile_context* m, loop_table_record* rec, s4 L);

// ---- lopt_driver.cpp: the loop optimizer (records and phases in lopt_dag.h) --------
int do_loop_optimization2(method_compile_context* m, dataflow_pass_context* pc);
// lopt_linear.cpp: a one-block loop whose counter only makes an index
// p = inv + x counts by p; 1 when a loop changed, -1 without memory.
int lopt_linear_index_counters(method_compile_context* m);

// ---- loop_pending.cpp: loop Parts still to come (weak stand-ins) ------------------
int bb_goto_elimination(method_compile_context* m);
int do_shrinking_quadruple(method_compile_context* m, dataflow_pass_context* pc);
void calcurate_space_fpr_field_privatization(method_compile_context* m, u4* count);
int do_field_privatization(method_compile_context* m, int* regenerate);

#endif // ORVA_LOOP_LOOP_H
