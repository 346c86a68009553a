// Run-time support written in C: the folder's public functions, grouped by the
// file that defines them.
#ifndef ORVA_LIB_LIB_H
#define ORVA_LIB_LIB_H

#include "vm_abi.h"

extern "C" {

// ---- rt_hooks.cpp: program-counter and frame hooks for the VM ---------------
int jit_PCinCompiledCode(u4 pc, methodblock* mb);
u4 jit_CompiledCodePC(JavaFrame* frame);
int jit_CompiledFrameUpdate(void* ignored);
void jit_CompilerLoadClass(void* ignored);
int jit_CompiledCodePCtoLineNo(u4 ignored);

}

// ---- jit_catcher.cpp: catch-table services of the run time -----------------
u4 testCatcher(int index, void* catch_table, int unused, classblock* thrown, u4* extra);
classblock* rt_GetThrowableClass(EE* ee, const char* class_name);

// ---- replace_methods.cpp: replacement bodies of library methods -------------
extern "C" thread_compile_record* orva_replace_a_method(methodblock* mb, u1* start, u1* end,
                                                       void* entry, u4 pairs, u4 saved_regs,
                                                       void* invoker);

#endif // ORVA_LIB_LIB_H
