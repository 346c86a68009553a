// The frame iterator's walk over a thread's Java frames (interpreted,
// compiled with the methods inlined into them, and the transition frames of
// glue and native code), newest first.  The run-time support defines it
// (lib/fi_iter.cpp, with the rest of the frame interface in
// lib/rt_support.h) and the start-up puts it into the VM's frame-interface
// table, through which the front end's transfer reads its frame.
#ifndef ORVA_BASE_FRAME_ITER_H
#define ORVA_BASE_FRAME_ITER_H

#include "vm_abi.h"

#ifndef __ASSEMBLER__
extern "C" {
void fi_init(EE* ee, frame_iterator* it);
void fi_clone(frame_iterator* src, frame_iterator* dst);
void fi_prev(frame_iterator* it);
int fi_more(frame_iterator* it);
methodblock* fi_method(frame_iterator* it);
u1* fi_lastpc(frame_iterator* it);
void* fi_target(frame_iterator* it);
}
#endif

#endif // ORVA_BASE_FRAME_ITER_H
