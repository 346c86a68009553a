// The start-up facts every phase reads (base/vmlink.h): the VM's class
// variables and locks the link vector binds, the versions and the MMI's code
// range, the processor and system start-up detects, the profiler flags, and
// the VM heap and monitor services over the record `vm`.  Start-up
// (driver/jit_linkvec.cpp, driver/jit_start.cpp) writes them once, before any
// compile; the phases only read them.
#include <stdlib.h>

#include "base/vmlink.h"

#define ORVA_DEFINE_VARIABLE(slot, name, type) type name;
ORVA_LV_VARIABLES(ORVA_DEFINE_VARIABLE)
#undef ORVA_DEFINE_VARIABLE

s4 orva_mmijVersion;
u4 orva_mmipIARLow;
u4 orva_mmipIARHigh;
s4 orva_compiler_version;
s4 orva_java_version;
s4 orva_java_minor_version;
classblock* classJavaLangObject;
u4 jit_jvmpi_internal_flags;
s4 jit_jvmpi_interpretted_method_events;

s4 orva_processor_type;
s4 orva_processor_mmx;
s4 orva_processor_cmov_support;
s4 orva_os_type;
s4 orva_processor_num;
void* orva_global_lock;
s4 jit_unwind_stack;

void* jit_vm_malloc(size_t size)
{
    return vm.malloc != nullptr ? vm.malloc(size) : malloc(size);
}

void jit_vm_free(void* p)
{
    if (p == nullptr)
        return;
    if (vm.free != nullptr)
        vm.free(p);
    else
        free(p);
}

void jit_monitor_enter(void* monitor)
{
    if (vm.sysMonitorEnter != nullptr)
        vm.sysMonitorEnter(orva_sys_thread(vm.EE != nullptr ? vm.EE() : nullptr), monitor);
}

void jit_monitor_exit(void* monitor)
{
    if (vm.sysMonitorExit != nullptr)
        vm.sysMonitorExit(orva_sys_thread(vm.EE != nullptr ? vm.EE() : nullptr), monitor);
}
