// Start-up, VM binding and compile driver: the orchestration above every
// phase.  The folder's public functions, grouped by the file that defines
// them; the base they stand on (options, memory, the committed-code registry,
// history) is base/base.h.
#ifndef ORVA_DRIVER_DRIVER_H
#define ORVA_DRIVER_DRIVER_H

#include <setjmp.h>
#include <stdio.h>

#include "vm_abi.h"
#include "base/base.h"


// The version string of this compiler.
#define ORVA_JIT_VERSION "3.6-(Vornel)-JDK1.2"

// ---- jit_start.cpp: the start-up sequence ---------------------------------
extern "C" void java_lang_Compiler_start(void** link_vector);
extern "C" char* jit_CompilerVersion(char* buffer, int length);
// Start-up has run to its end (hooks written); a second start returns at once.
extern int jit_started;
// Fills every member of rt_links (base/rt_links.h); start-up's first step.
void jit_link_run_time(void);
// Sets the hooks through which lower phases call upper ones: the
// class-hierarchy analysis's site patcher, quadruple generation's class entry
// and commoning's store summary of a call.
void jit_install_phase_hooks(void);
// Processor type from a CPUID signature and the ORVA_PROCESSOR_TYPE text
// (null when unset); MMX and CMOV are adjusted as the override says.
void jit_processor_type_from(int cpuid, u4 signature, const char* override_text,
                             s4* type, s4* mmx, s4* cmov);
void jit_detect_processor(void);
// Lines of the file that begin with "bogomips" (any case); 0 when none or unreadable.
int jit_count_bogomips(const char* path);
// Processors in the process's affinity mask; 0 when it cannot be read.
int jit_count_usable_processors(void);
// The processor count from the cpuinfo count, the affinity count and the
// ORVA_PROCESSOR_NUM text (null when unset); 0 when neither count is known.
s4 jit_processor_count_from(s4 listed, s4 usable, const char* override_text);
// Sets orva_processor_num at start-up (2, with a message, when unknown).
void jit_count_processors(const char* path);
int now(void);
char* jit_pc2string(u4 pc, char* buffer, int limit);
void jit_machine_dependent_init(void);

// ---- jit_linkvec.cpp: link vector, VM check, MMI binding -------------------
int jit_check_java_vm(u4* link_vector);
int jit_get_link_vector(u4* link_vector);
int jit_bind_mmi(u4* mmi);
int jit_set_link_vector(u4* link_vector);
void jit_store_versions(u4 version_word);

// ---- jit_classprep.cpp: invokers, class preparation, class unloading -------
void setup_invoker(methodblock* mb);
int jit_setup_a_mb(methodblock* mb);
void jit_setup_methods(classblock* cb, EE* ee);
int _orva_InitializeForCompiler(classblock* cb, int flag);
extern "C" int orva_InitializeForCompiler(classblock* cb);
extern "C" void orva_CompilerFreeClass(classblock* cb);
extern "C" int orva_CompilerCompileClass(classblock* cb);
extern "C" int orva_CompilerCompileClasses(u4 name);
extern "C" void orva_CompilerEnable(void);
extern "C" void orva_CompilerDisable(void);
int orva_CompilerRegisterNatives(void);
int orva_CompilerUnregisterNatives(void);
void revoke_committed_codes(classblock* cb);
void search_bytecode_in_a_class(classblock* cb);
int jit_prepare_loaded_classes(void);
void jit_before_compile(void);

// ---- jit_driver.cpp: the compile driver ------------------------------------
extern "C" int _jit_fast_compile(methodblock* mb, EE* ee, u4 transfer_point, u4 extra);
int compile_method(methodblock* mb, method_unresolved_info* info, EE* ee, u4 extra,
                   u4 transfer_point);
extern "C" void jit_mmi_global_compile_lock(EE* ee);
extern "C" void jit_mmi_global_compile_unlock(EE* ee);
void jit_fast_compile_free_workspace(method_compile_context* m);
void revert_to_interpreter_invoker(EE* ee, methodblock* mb);
u4 parse_hex_option_mask(u4 fallback, const char* text);
void break_before(methodblock* mb);

// ---- jit_pipeline.cpp: the compile pipeline --------------------------------
int JITGenNativeCode(methodblock* mb, method_compile_context** holder, int level, u4 extra);
int init_method_compile_context(method_compile_context** holder, methodblock* mb,
                                method_compile_context* outer, EE* ee);
int mark_normal_return_paths(method_compile_context* m, int block, int top);
void free_method_stack_regalloc(method_compile_context* m);
void jit_separate_rare_paths(method_compile_context* m);

// ---- jit_traverse.cpp: the front-end driver ------------------------------
int JITTraverseByteCode(method_compile_context* m, EE* ee, int flag);

// ---- jit_pending.cpp: entries of pipeline stages still to come --------------
int is_existence_of_transfer_point(methodblock* mb, u4 transfer_point);
void jit_fill_frame_interface(u4* table);
void jit_register_exception_handler(EE* ee);
void jit_InitializeCodeGen(void);
int bytecode_optimization(method_compile_context* m, int flag, EE* ee);
int BB_stack_regalloc(method_compile_context* m);
void free_BB_stack_regalloc(method_compile_context* m);
int quadruple_optimization(method_compile_context* m, int* error);
int setup_bb_to_dfs_map(method_compile_context* m);
int JITGenNativeCode_state(method_compile_context* m);
// The instruction forms the code generator chose (codegen/emit/cg_forms.cpp):
// counted while asked for, written as " name=count ..." and cleared.
void cg_forms_begin(int counting);
int cg_forms_line(char* line, u4 size);
int JITGenNativeCode_glue(methodblock* mb, method_compile_context** request);
int JITGenCode_glue(methodblock* mb);
void ForceCCtoInvokeInterpreterFromJIT(methodblock* mb);
int initialize_lvar_access_for_mmi2jit(method_compile_context* m);
void resolve_method_call_graph(methodblock* mb, method_unresolved_info* info, EE* ee);
int get_class_index_for_replacing(classblock* cb);
int is_method_replaced(int class_index, methodblock* mb);
rcc* replace_a_method(methodblock* mb, int class_index, int entry);

#endif // ORVA_DRIVER_DRIVER_H
