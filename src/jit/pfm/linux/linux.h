// Linux IA-32 run-time support: the folder's public functions, grouped by the
// file that defines them.  Entries written in assembly use the C calling
// convention and C names.
#ifndef ORVA_LINUX_LINUX_H
#define ORVA_LINUX_LINUX_H

#include "vm_abi.h"

extern "C" {

// ---- cpu_probe.S: processor probes -----------------------------------------
// 1 when bit 21 (ID) of EFLAGS can be toggled, i.e. CPUID exists.
int _CPUID_SUPPORT(void);
// CPUID leaf 1: (EAX & 0xFF0) | (EDX & 0x808000): family, model, CMOV, MMX.
u4 _GET_CPU_TYPE(void);
// The 64-bit time-stamp counter.
unsigned long long __x86_rd_time_stamp_counter(void);

// ---- jit_trampoline.S: the compile trampoline ------------------------------
// Entered by the VM with eax = the method block and esi = the transfer point;
// returns with every register as on entry and ZF set when the method now has
// compiled code.  Not callable from C.
void jit_invokeCompiledEntryMethod(void);

// ---- jit_linux.cpp: start-up check of the thread-local area, run-time links
int jit_init_linux(void);
// Fills the members of rt_links (base/rt_links.h) that this folder defines:
// the x87 constants and control words, the routine table, the area mask, the
// EE lookup and the THROWN raiser.  Start-up calls it first.
void jit_fill_rt_links(void);
// The compile entry the trampolines and routine 17 call: calls
// rt_links.compile (cdecl, the arguments of _jit_fast_compile).
int rt_compile_method(methodblock* mb, EE* ee, u4 transfer_point, u4 extra);
// The interpreter-to-compiled transfer entry the MMI gets (rt_xfer.S).
void* jit_mmi2jit_entry(void);
int jit_checkpoint_linux(int n);
u4 get_tla_data(int offset);
int jit_CompiledCodeSignalHandler(void);

}

// ---- replace_methods.cpp: the replacement bodies of library methods --------
int get_class_index_for_replacing(classblock* cb);
int is_method_replaced(int class_index, methodblock* mb);

// ---- stub_support.cpp: the stubs' C side -----------------------------------
// Writes the lock prefixes of the body [start, end) when there is more than
// one processor (idempotent); for tests, `processors` stands for the count.
void rt_adapt_body_to_processors(u1* start, u1* end, int multiprocessor);

#endif // ORVA_LINUX_LINUX_H
