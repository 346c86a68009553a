// The interpreter's paths out of line (interp_ops.h; the dispatch loop is
// interp.cpp): the length of an invoke being returned from, exceptions
// raised by name, multianewarray, quickening and the profiler's method
// entry events.  Like the loop they sit in the interpreter's text section
// (VM_INTERP_TEXT).
#include <climits>
#include <cmath>
#include <cstring>

#include "interp.h"
#include "interp_ops.h"

namespace interp_ops {

// Length of the invoke at pc (an invoke the frame is returning from).
VM_INTERP_TEXT u4 invoke_length(EE* ee, const u1* pc)
{
    u1 op = __atomic_load_n(pc, __ATOMIC_ACQUIRE);
    if (op == OPC_REWRITING) {
        vm_wait_rewrite(ee);
        op = __atomic_load_n(pc, __ATOMIC_ACQUIRE);
    }
    return (op == OPC_INVOKEINTERFACE || op == OPC_INVOKEINTERFACE_QUICK) ? 5 : 3;
}

VM_INTERP_TEXT void throw_index(EE* ee, s4 index)
{
    vm_throwf(ee, "java/lang/ArrayIndexOutOfBoundsException", "%d", index);
}

VM_INTERP_TEXT void throw_class_cast(EE* ee, jref o)
{
    char buf[256];
    if (vm_is_array(o))
        std::strcpy(buf, "java.lang.Object");
    else
        vm_class_name_dotted(vm_class_of(o), buf, sizeof buf);
    vm_throw(ee, "java/lang/ClassCastException", buf);
}

VM_INTERP_TEXT void throw_final_field(EE* ee, fieldblock* fb)
{
    char buf[256];
    vm_class_name_dotted(fb->clazz, buf, sizeof buf);
    vm_throwf(ee, "java/lang/IllegalAccessError", "%s: field %s is final", buf, fb->name);
}

VM_INTERP_TEXT void throw_instantiation(EE* ee, classblock* cb)
{
    char buf[256];
    vm_class_name_dotted(cb, buf, sizeof buf);
    vm_throw(ee, "java/lang/InstantiationError", buf);
}

// multianewarray: the lengths are the top `dims` operand slots, outermost
// first.  Out of line, so that its length array does not sit in the loop's
// frame.
VM_INTERP_TEXT jref multi_array(EE* ee, classblock* cb, u4 dims, const u4* lengths)
{
    s4 lens[256];
    for (u4 i = 0; i < dims; ++i) {
        lens[i] = static_cast<s4>(lengths[i]);
        if (lens[i] < 0) {
            vm_throw(ee, "java/lang/NegativeArraySizeException", nullptr);
            return nullptr;
        }
    }
    return vm_new_multi_array(ee, cb, static_cast<int>(dims), lens);
}

// Quickening of the instruction at pc (opcode op) after its operand was
// resolved; nothing happens when the form is not available now.
VM_INTERP_TEXT void quicken(EE* ee, u1* pc, u1 op, u2 index, u4 resolved, classblock* caller, u1 guess)
{
    vm_quick_rewrite rw;
    if (vm_quick_form(op, index, resolved, caller, guess, &rw))
        vm_quicken_at(ee, pc, op, &rw);
}

// Profiler method events of an interpreted frame (vm_jvmpi_method_events
// checked by the caller).  The receiver is local 0; a static method names
// its class.
VM_INTERP_TEXT void post_entry(EE* ee, methodblock* mb, const u4* locals)
{
    jref who = (mb->access & ACC_STATIC) ? reinterpret_cast<jref>(mb->clazz) : reinterpret_cast<jref>(locals[0]);
    orva_jvmpi_method_entry(ee, who, mb);
}

}  // namespace interp_ops
