// Bytecode front end and quadruple generation: the folder's public functions,
// grouped by the file that defines them.  Records are in quad.h, bb.h,
// catch.h and cpool.h.
#ifndef ORVA_FRONTEND_FRONTEND_H
#define ORVA_FRONTEND_FRONTEND_H

#include "vm_abi.h"
#include "frontend/bb.h"
#include "frontend/catch.h"
#include "frontend/cpool.h"
#include "frontend/quad.h"

// Declares the steps that divide a method's bytecode into blocks and attach its exception
// handling, with the class and constant-pool queries that go with them. Many of the steps share
// one method_compile_context, which carries the state of the compilation between them. The
// pc-to-block map from generate_pc2bb_table is an input to build_bb_exception_table and
// setBBTryRegionInfo, so it has to exist before either runs. Accessors named with_lock take an EE,
// while their namesakes without the suffix take the compile context instead.
struct method_compile_context;
struct misinfo;
struct codegen_context;

// ---- quad_tables.cpp: opcode attribute tables --------------------------------
void jit_quadruple_initialize(void);

// ---- fe_fpwork.cpp: floating-point work for the x87 precision decision --------
void count_fp_work(method_compile_context* m);
int fp_work_per_block_enough(const method_compile_context* m);

// ---- fe_pc2bb.cpp: the pc-to-block map ----------------------------------------
pc2bb_entry* generate_pc2bb_table(method_compile_context* m, misinfo* mis, u4 first_block);
void update_pc2bb_table(pc2bb_entry* table, u4 pc, u4 added, misinfo* mis);
// mi_flow_scan fills maps of these names with one bit per bytecode pc: pc 37 is bit 5 of word 1. A
// leader can lack a starts bit, because the scan also marks the unreached instruction after a goto
// or return as a leader.
u4 count_block_instructions(const u4* leaders, const u4* starts, u4 code_length, u4 leader_pc);

// ---- fe_catch.cpp: catch frames ------------------------------------------------
void build_bb_exception_table(method_compile_context* m, const pc2bb_entry* map);
// A handler has a leader even when no branch reaches it, since mi_flow_scan queues each handler_pc
// as a starting point.
void link_exception_handler_blocks(method_compile_context* m);
// Ranges are covered in whole blocks, which is why mi_flow_scan begins a new block where reached
// code runs into a start_pc or end_pc. Records from allocate_a_bbattr and the inlining duplicator
// arrive with try_region -1.
void setBBTryRegionInfo(method_compile_context* m, bbattr** table, u4 count, const pc2bb_entry* map,
                        const exception_entry* exc, u4 n, u4 subroutine_count, methodblock* mb);
int JITallocateCatchFrame(method_compile_context* m);
void updateCatchFrame(method_compile_context* m, u4* cp, bb_exception_entry* table, u4 n);
// Needs the block addresses, unlike JITallocateCatchFrame, so it cannot run until those are known.
int JITsetCatchFrame(method_compile_context* m, const u4* bb_address);
void set_catch_frame_handlers(method_compile_context* m, const u4* bb_address);
void compileCatchFrame(method_compile_context* m, u4* cp, bb_exception_entry* table, u4 n,
                       const u4* bb_address);
int getExcLongjmpTargetBB(codegen_context* state, int index, classblock* thrown);
int match_catch_class_name(classblock* cls, classblock* thrown, const char* name);
void prolog_rejit_info(method_compile_context* m, u4 existing);
void epilog_rejit_info(method_compile_context* m);
// An index in words, not a byte offset: with 4-byte words the cell lies 24 bytes in.
constexpr int NCCB_REJIT_WORD = 6;      // control-block word holding the re-compilation cell

// ---- fe_cpool.cpp: constant-pool accessors -------------------------------------
const char* get_signature_of_name_and_type_with_lock(classblock* cb, EE* ee, u4 index);
// Pool slot 0 holds the pointer to the tag bytes, so usable indexes run from 1 to
// constantpool_count - 1.
signed char get_field_signature_type_from_cp_with_lock(classblock* cb, EE* ee, u4 index);
const char* get_field_signature_from_cp_with_lock(classblock* cb, EE* ee, u4 index);
void get_field_names_from_cp_with_lock(classblock* cb, EE* ee, u4 index, const char** class_name,
                                       const char** name, const char** signature);
// Once a Methodref is resolved its slot holds a methodblock pointer, so the tag must be consulted
// before the slot is interpreted.
void get_method_names_from_cp_with_lock(classblock* cb, EE* ee, u4 index, const char** class_name,
                                        const char** name, const char** signature);
// Results are ordered name, signature, class name, whereas get_method_names_from_cp_with_lock puts
// the class first. All are const char**, so the compiler accepts swapped arguments.
void get_method_name_sig_and_clname_from_cp_with_lock(classblock* cb, EE* ee, u4 index, const char** name,
                                                      const char** signature, const char** class_name);
void initialize_method_unresolved_info(method_unresolved_info* info);
void free_method_unresolved_info(method_unresolved_info* info);
void register_unresolved_field_signature_information(classblock* cb, EE* ee, u4 index,
                                                     method_unresolved_info* info, const char** class_name,
                                                     const char** name, const char** signature);
void register_unresolved_method_signature_information(classblock* cb, EE* ee, u4 index,
                                                      method_unresolved_info* info, const char** class_name,
                                                      const char** name, const char** signature);
signed char get_field_signature_type(classblock* cb, u4 index, method_compile_context* m);
const char* get_field_signature(classblock* cb, u4 index, method_compile_context* m);
int get_method_name_sig_and_clname(classblock* cb, u4 index, method_compile_context* m, u4 ignored,
                                   const char** name, const char** signature, const char** class_name);
u2 get_method_args_size(methodblock* mb, const char* signature);
// In a descriptor the return type follows the closing parenthesis, as V does in (IJ)V; one char
// cannot carry a whole class or array type.
char get_method_return_type(const char* signature);
int check_is_volatile(classblock* cb, u4 index);
// 1 when a is b or a proper superclass of b that is not a root class: a root
// class (java/lang/Object) is never reported, so 0 does not mean "not a
// superclass" - use is_same_or_superclass for that question.
int is_superclass(classblock* a, classblock* b);
int is_same_or_superclass(classblock* a, classblock* b);
classblock* find_core_java_lang_class(const char* class_name);
int jit_resolve_method_under_java_lang(classblock* cb, u4 index, const char* class_name,
                                       const char* method_name, const char* signature, EE* ee);

#endif // ORVA_FRONTEND_FRONTEND_H
