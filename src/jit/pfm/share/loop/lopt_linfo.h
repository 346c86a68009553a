// Helpers shared by the three files of the loop reshaping: the controller
// duplication and pads (lopt_linfo.cpp), the limit loaded from an array kept
// in a local (lopt_limitload.cpp) and the splitting of imperfect nests
// (lopt_nestsplit.cpp).  They work on the loop table of
// construct_loop_structure during generate_precise_linfo.
#ifndef ORVA_LOOP_LOPT_LINFO_H
#define ORVA_LOOP_LOPT_LINFO_H

#include "vm_abi.h"

struct method_compile_context;
struct loop_table_record;
struct loopattribute;
struct bbattr;
struct quadruple;

// Flags that, being LOOP_HAS_MARKED alone, keep a nest whole.
constexpr u4 SPLIT_TEST_MASK = 0x201060;

// ---- lopt_linfo.cpp: blocks and the level tables ---------------------------
quadruple* last_quad(const bbattr* b);
// b lies in level k of the record: its innermost level is k or one inside.
bool in_level(const loop_table_record* rec, const bbattr* b, s4 k);
// b's innermost level is level k of the record.
bool own_block(const loop_table_record* rec, const bbattr* b, s4 k);
bool in_level_id(method_compile_context* m, const loop_table_record* rec, u4 id, s4 k);
// The edges that leave level k.
s4 level_exit_count(method_compile_context* m, loop_table_record* rec, s4 k);
// Sets the loop marks, levels and table index of a nest's blocks again from
// its level tables; `old` holds the blocks the nest had before.
void mark_nest_blocks(method_compile_context* m, loop_table_record* rec, bbattr** old, u4 old_count);

// ---- lopt_limitload.cpp: a limit loaded from an int array or a length ------
// The header of level a tests against an int element or an array length
// that the level cannot change; *first and *load_at: the positions in the
// header of the push of the load's array and of the load.
bool limit_element_header(method_compile_context* m, const loopattribute* a, s4* first, s4* load_at);
// The limit gets a local of its own, stored by the guard, tested by the copy.
bool keep_limit_in_local(method_compile_context* m, bbattr* guard, bbattr* copy, s4 first, s4 load);

// ---- lopt_nestsplit.cpp: splitting imperfect nests -------------------------
// Cuts the levels above the first level where the walk stops off into a
// new collapsed region that encloses the rest of the nest.
void split_imperfect_nest(method_compile_context* m, loop_table_record* rec);

#endif // ORVA_LOOP_LOPT_LINFO_H
