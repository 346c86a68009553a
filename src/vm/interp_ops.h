// Helpers of the interpreter's dispatch loop (interp.cpp), apart from it:
// operand decoding, float and double bits, Java's saturating conversions
// and compares, field and result transfers between memory and operand-stack
// slots (inline here), and the paths out of line in interp_ops.cpp:
// exceptions raised by name, multianewarray, quickening, profiler entry
// events.  Everything is in namespace interp_ops, seen only by those two
// files.
#ifndef ORVA_VM_INTERP_OPS_H
#define ORVA_VM_INTERP_OPS_H

#include <climits>
#include <cmath>
#include <cstring>

#include "interp.h"

namespace interp_ops {

inline u2 rd_u2(const u1* p) { return static_cast<u2>((p[0] << 8) | p[1]); }
inline s4 rd_s2(const u1* p) { return static_cast<int16_t>(rd_u2(p)); }
inline s4 rd_s4(const u1* p)
{
    return static_cast<s4>((static_cast<u4>(p[0]) << 24) | (static_cast<u4>(p[1]) << 16)
                           | (static_cast<u4>(p[2]) << 8) | p[3]);
}

inline float as_float(u4 w)
{
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline u4 float_bits(float f)
{
    u4 w;
    std::memcpy(&w, &f, 4);
    return w;
}
inline double as_double(u8 b)
{
    double d;
    std::memcpy(&d, &b, 8);
    return d;
}
inline u8 double_bits(double d)
{
    u8 b;
    std::memcpy(&b, &d, 8);
    return b;
}

// Java's saturating conversions.
inline s4 java_f2i(float f)
{
    if (f != f) return 0;
    if (f >= 2147483648.0f) return INT_MAX;
    if (f <= -2147483648.0f) return INT_MIN;
    return static_cast<s4>(f);
}
inline s4 java_d2i(double d)
{
    if (d != d) return 0;
    if (d >= 2147483648.0) return INT_MAX;
    if (d <= -2147483648.0) return INT_MIN;
    return static_cast<s4>(d);
}
inline s8 java_f2l(float f)
{
    if (f != f) return 0;
    if (f >= 9223372036854775808.0f) return LLONG_MAX;
    if (f <= -9223372036854775808.0f) return LLONG_MIN;
    return static_cast<s8>(f);
}
inline s8 java_d2l(double d)
{
    if (d != d) return 0;
    if (d >= 9223372036854775808.0) return LLONG_MAX;
    if (d <= -9223372036854775808.0) return LLONG_MIN;
    return static_cast<s8>(d);
}

inline int fcmp(float a, float b, int nan)
{
    if (a > b) return 1;
    if (a == b) return 0;
    if (a < b) return -1;
    return nan;
}
inline int dcmp(double a, double b, int nan)
{
    if (a > b) return 1;
    if (a == b) return 0;
    if (a < b) return -1;
    return nan;
}

inline int return_code(char kind)
{
    switch (kind) {
    case 'V': return RK_VOID;
    case 'F': return RK_FLOAT;
    case 'D': return RK_DOUBLE;
    case 'J': return RK_LONG;
    default: return 'I';
    }
}

// Field value transfer by signature character; every narrow field takes a
// 4-byte slot, long and double 8 bytes read and written as one access.
inline void push_field(u4*& sp, const void* addr, char sig)
{
    if (sig == 'J' || sig == 'D') {
        u8 v = __atomic_load_n(static_cast<const u8*>(addr), __ATOMIC_RELAXED);
        sp[0] = static_cast<u4>(v >> 32);
        sp[1] = static_cast<u4>(v);
        sp += 2;
    } else {
        *sp++ = *static_cast<const u4*>(addr);
    }
}
inline void pop_field(u4*& sp, void* addr, char sig)
{
    switch (sig) {
    case 'J':
    case 'D': {
        sp -= 2;
        u8 v = (static_cast<u8>(sp[0]) << 32) | sp[1];
        __atomic_store_n(static_cast<u8*>(addr), v, __ATOMIC_RELAXED);
        return;
    }
    case 'Z': *static_cast<u4*>(addr) = *--sp & 1; return;
    case 'B': *static_cast<s4*>(addr) = static_cast<int8_t>(*--sp); return;
    case 'C': *static_cast<u4*>(addr) = *--sp & 0xFFFF; return;
    case 'S': *static_cast<s4*>(addr) = static_cast<int16_t>(*--sp); return;
    default: *static_cast<u4*>(addr) = *--sp; return;
    }
}
// The int an ireturn hands back from a method of return kind `kind`.
inline u4 narrow_return(u4 v, char kind)
{
    switch (kind) {
    case 'Z': return v & 1;
    case 'B': return static_cast<u4>(static_cast<s4>(static_cast<int8_t>(v)));
    case 'C': return v & 0xFFFF;
    case 'S': return static_cast<u4>(static_cast<s4>(static_cast<int16_t>(v)));
    default: return v;
    }
}
// After a store to a volatile field: the store is visible to every processor
// before this thread performs its next load (a later volatile read must not
// be answered ahead of it).  Long and double fields already move in one
// 8-byte access (push_field, pop_field).
inline void volatile_store_fence(const fieldblock* fb)
{
    if (fb->access & ACC_VOLATILE)
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
}
inline u4 field_slots(const fieldblock* fb)
{
    return (fb->signature[0] == 'J' || fb->signature[0] == 'D') ? 2 : 1;
}
inline void* static_address(fieldblock* fb)
{
    return field_slots(fb) == 2 ? reinterpret_cast<void*>(fb->value) : static_cast<void*>(&fb->value);
}

inline void push_result(u4*& sp, const JValue& r, char kind)
{
    switch (kind) {
    case 'V':
        break;
    case 'J':
    case 'D':
        sp[0] = r.w[1];
        sp[1] = r.w[0];
        sp += 2;
        break;
    default:
        *sp++ = r.u;
        break;
    }
}

// ---- interp_ops.cpp: out of line, in the interpreter's text section --------
// Length of the invoke at pc (an invoke the frame is returning from).
VM_INTERP_TEXT u4 invoke_length(EE* ee, const u1* pc);
VM_INTERP_TEXT void throw_index(EE* ee, s4 index);
VM_INTERP_TEXT void throw_class_cast(EE* ee, jref o);
VM_INTERP_TEXT void throw_final_field(EE* ee, fieldblock* fb);
VM_INTERP_TEXT void throw_instantiation(EE* ee, classblock* cb);
// multianewarray: the lengths are the top `dims` operand slots, outermost first.
VM_INTERP_TEXT jref multi_array(EE* ee, classblock* cb, u4 dims, const u4* lengths);
// Quickening of the instruction at pc (opcode op) after its operand was
// resolved; nothing happens when the form is not available now.
VM_INTERP_TEXT void quicken(EE* ee, u1* pc, u1 op, u2 index, u4 resolved, classblock* caller, u1 guess);
// Profiler method events of an interpreted frame (vm_jvmpi_method_events
// checked by the caller).
VM_INTERP_TEXT void post_entry(EE* ee, methodblock* mb, const u4* locals);

}  // namespace interp_ops

#endif // ORVA_VM_INTERP_OPS_H
