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

u2 loop_reverse_condition(u2 code);

// ---- lopt_ideom.cpp: idiom pass --------------------------------------------------
void check_and_replace_ideom_pattern(method_compile_context* m);
void invalidate_bb(bbattr* b);
void merge_bb_into(method_compile_context* m, bbattr* head, bbattr* absorbed);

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
