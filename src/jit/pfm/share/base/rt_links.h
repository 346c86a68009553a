// The record `rt_links`: the run-time addresses and entries that the code
// generator and the C run time take from the Linux assembly and the start-up
// above them: the x87 constant table, the run-time routine table, the x87
// control words, the thread-local-area mask, the exception handler, the EE
// lookup, the THROWN raiser and the compile entry.
//
// It is zero until start-up fills it (driver/jit_start.cpp, first thing, on
// one thread, before anything compiles or any stub runs): the Linux folder
// fills what it defines (linux/jit_linux.cpp, jit_fill_rt_links) and the
// driver the compile entry and the exception handler.  The folders below
// read it instead of calling into the folders above them; the unit tests
// fill it with their fakes.
#ifndef ORVA_BASE_RT_LINKS_H
#define ORVA_BASE_RT_LINKS_H

#include "vm_abi.h"

typedef int (*rt_compile_fn)(methodblock* mb, EE* ee, u4 transfer_point, u4 extra);

struct rt_link_record {
    u1* fconst_table;           // x87 constants at the offsets of base/rt_fconst.h
    void** decode_table;        // routine k of the run-time interface is decode_table[k]
    u1* fcontrol_words;         // x87 control words at the FCW_* offsets (codegen.h)
    u4 tla_mask;                // esp & tla_mask is the thread-local area
    void (*exception_handler)(void);  // lib/rt_handler.cpp: the method trailer jumps here
    EE* (*getee)(void);         // the current thread's EE (from the stack pointer)
    void (*raise_thrown)(void); // raises the EE's pending exception (THROW_EXCEPTION_THROWN)
    rt_compile_fn compile;      // the compile entry (driver/jit_driver.cpp)
};

extern rt_link_record rt_links;

#endif  // ORVA_BASE_RT_LINKS_H
