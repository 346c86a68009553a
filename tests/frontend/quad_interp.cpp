// The test interpreter of final quadruples (see quad_interp.h).
#include "quad_interp.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "driver/driver.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "inline/inline.h"

namespace {

using u8 = uint64_t;
using s8 = int64_t;

// State of one run, handed by reference to each helper that reads or writes operands. A helper
// that fails puts its reason in why and returns false or zero, and quad_interpret copies that text
// into its result.
struct machine {
    const method_compile_context* m;
    // One 32-bit word per variable. A long or double takes two neighbours, high word at the lower
    // number: 0x100000002 in variable 4 is vars[4] = 1 and vars[5] = 2.
    std::vector<u4> vars;
    // The caller's argument words, not owned. They stay unchanged when the method stores into its
    // variables, because quad_interpret copies them into vars.
    const u4* args;
    u4 nargs;
    std::string why;
    u8 accumulator = 0;   // the x87 accumulator operand
};

// The type sits above the kind bits of the same byte, so it is shifted out here, while get and set
// mask with QK_KIND_MASK for the kind.
u4 type_of(u1 kind_byte) { return kind_byte >> QT_SHIFT; }
bool wide(u4 type) { return type == QT_LONG || type == QT_DOUBLE; }

// These four move bit patterns, not numbers: 1.0f becomes 0x3F800000. memcpy is used because
// reading a float through an integer pointer would break the aliasing rules of C++.
float f_of(u4 bits) { float f; memcpy(&f, &bits, 4); return f; }
u4 bits_of(float f) { u4 b; memcpy(&b, &f, 4); return b; }
double d_of(u8 bits) { double d; memcpy(&d, &bits, 8); return d; }
u8 bits_of(double d) { u8 b; memcpy(&b, &d, 8); return b; }

// A value of the operand's type from an immediate.
u8 from_immediate(u4 type, s8 v)
{
    // Floating types convert the number and keep its bit pattern, and long is sign-extended to 64
    // bits. Everything else ends as a zero-extended 32-bit word, so -1 as an int is
    // 0x00000000FFFFFFFF.
    switch (type) {
    case QT_FLOAT: return bits_of(static_cast<float>(v));
    case QT_DOUBLE: return bits_of(static_cast<double>(v));
    case QT_LONG: return static_cast<u8>(v);
    default: return static_cast<u4>(static_cast<s4>(v));
    }
}

// Reads one operand as raw bits: 64 for long and double, otherwise the low 32. Callers cast or use
// f_of and d_of to get the typed value. q is needed besides the operand because constants live in
// the quadruple's value field.
bool get(machine& mc, const quadruple* q, u1 kind_byte, u2 number, u8* out)
{
    u4 type = type_of(kind_byte);
    switch (kind_byte & QK_KIND_MASK) {
    case QK_VARIABLE:
        // A wide variable also needs number + 1 to exist. With 6 words, a long in variable 5 is
        // refused while an int there is accepted.
        if (number + (wide(type) ? 1u : 0u) >= mc.vars.size()) {
            mc.why = "variable out of range";
            return false;
        }
        *out = wide(type) ? (static_cast<u8>(mc.vars[number]) << 32 | mc.vars[number + 1]) : mc.vars[number];
        return true;
    case QK_IMMEDIATE: *out = from_immediate(type, number); return true;
    case QK_NEG_IMMEDIATE: *out = from_immediate(type, -static_cast<s8>(number)); return true;
    case QK_CONSTANT:
    case QK_CONST_PTR:
        // For long, double and float, value is the address of the constant; for other types it is
        // the constant itself. A wide constant in memory has its low word first, the opposite of
        // the order in vars.
        if (type == QT_LONG || type == QT_DOUBLE) {
            const u4* w = reinterpret_cast<const u4*>(q->value);
            *out = static_cast<u8>(w[1]) << 32 | w[0];
        } else if (type == QT_FLOAT) {
            *out = *reinterpret_cast<const u4*>(q->value);
        } else {
            *out = q->value;
        }
        return true;
    case QK_ACCUMULATOR: *out = mc.accumulator; return true;
    case QK_ARGUMENT: {
        // The argument position is in the high byte, so 0x0301 selects args[3]. A position past
        // the supplied arguments reads as 0 rather than failing.
        u4 slot = number >> 8;
        *out = slot < mc.nargs ? mc.args[slot] : 0;
        return true;
    }
    default:
        mc.why = "operand kind " + std::to_string(kind_byte & QK_KIND_MASK);
        return false;
    }
}

// Counterpart of get for results, which may only go to the accumulator or a variable. The
// accumulator keeps all 64 bits; a narrow variable takes the low 32 and leaves its neighbour
// untouched.
bool set(machine& mc, const quad_operand& o, u8 v)
{
    if ((o.kind & QK_KIND_MASK) == QK_ACCUMULATOR) {
        mc.accumulator = v;
        return true;
    }
    if ((o.kind & QK_KIND_MASK) != QK_VARIABLE) {
        mc.why = "result kind " + std::to_string(o.kind & QK_KIND_MASK);
        return false;
    }
    bool w = wide(type_of(o.kind));
    if (o.number + (w ? 1u : 0u) >= mc.vars.size()) {
        mc.why = "result variable out of range";
        return false;
    }
    if (w) {
        // High word first, matching how get joins the pair. Both places must change together or
        // every long and double would be read back with its halves swapped.
        mc.vars[o.number] = static_cast<u4>(v >> 32);
        mc.vars[o.number + 1] = static_cast<u4>(v);
    } else {
        mc.vars[o.number] = static_cast<u4>(v);
    }
    return true;
}

// Any value of which other than 1 selects src2.
bool src(machine& mc, const quadruple* q, int which, u8* out)
{
    const quad_operand& o = which == 1 ? q->src1 : q->src2;
    return get(mc, q, o.kind, o.number, out);
}

// Shared by branches, conditional moves and the fused compares, which pass a three-way result as a
// and 0 as b. An unknown condition counts as false, so a branch falls through instead of reporting
// an error.
bool compare(s8 a, s8 b, u2 cond)
{
    switch (cond) {
    case QCC_ALWAYS: return true;
    case QCC_EQ: return a == b;
    case QCC_NE: return a != b;
    case QCC_LT: return a < b;
    case QCC_LE: return a <= b;
    case QCC_GT: return a > b;
    case QCC_GE: return a >= b;
    default: return false;
    }
}

// Three-way floating compare with a NaN rule (4: NaN as less, 6: as greater).
s4 fcmp(double a, double b, u2 rule)
{
    // NaN must be tested first: both comparisons below are false for it, so it would come out as
    // equal. Float operands arrive widened to double, which is exact and does not change the
    // order.
    if (isnan(a) || isnan(b))
        return rule == QOP_CMPG ? 1 : -1;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Java narrowing: NaN gives 0 and values out of range stick to the nearest limit, so 3e9 gives
// 2147483647. The limits are tested before the cast because casting an out-of-range double is
// undefined in C++.
s4 d2i(double d)
{
    if (isnan(d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return static_cast<s4>(d);
}

s8 d2l(double d)
{
    if (isnan(d)) return 0;
    // The literal is not representable as a double and rounds up to 2^63, the first value that no
    // longer fits, so >= catches exactly the values that are too large.
    if (d >= 9223372036854775807.0) return INT64_MAX;
    if (d <= -9223372036854775808.0) return INT64_MIN;
    return static_cast<s8>(d);
}

// Works out a two-operand int result with Java rules; false means that why is set and *r was not
// written.
bool int_op(machine& mc, u2 op, s4 a, s4 b, s4* r)
{
    switch (op) {
    // Add, subtract and multiply go through unsigned because Java wraps on overflow while signed
    // overflow is undefined in C++: 2147483647 + 1 gives -2147483648.
    case QOP_ADD: *r = static_cast<s4>(static_cast<u4>(a) + static_cast<u4>(b)); return true;
    case QOP_SUB: *r = static_cast<s4>(static_cast<u4>(a) - static_cast<u4>(b)); return true;
    case QOP_MUL: *r = static_cast<s4>(static_cast<u4>(a) * static_cast<u4>(b)); return true;
    case QOP_AND: *r = a & b; return true;
    case QOP_OR: *r = a | b; return true;
    case QOP_XOR: *r = a ^ b; return true;
    // Operators 7 and 8 pick the larger and the smaller operand, here and in the long, double and
    // float versions.
    case 7: *r = a > b ? a : b; return true;
    case 8: *r = a < b ? a : b; return true;
    case QOP_DIV: case QOP_REM:
        if (b == 0) { mc.why = "division by zero"; return false; }
        // The true quotient 2147483648 does not fit, and the C++ division may trap. Java defines
        // the quotient as the dividend itself and the remainder as 0.
        if (a == INT32_MIN && b == -1) { *r = op == QOP_DIV ? a : 0; return true; }
        *r = op == QOP_DIV ? a / b : a % b;
        return true;
    // Only the low five bits of the count matter in Java, so shifting by 33 shifts by 1. The mask
    // also keeps the C++ shift within its defined range.
    case QOP_SHL: *r = static_cast<s4>(static_cast<u4>(a) << (b & 31)); return true;
    case QOP_SHR: *r = a >> (b & 31); return true;
    case QOP_USHR: *r = static_cast<s4>(static_cast<u4>(a) >> (b & 31)); return true;
    default: mc.why = "int operator " + std::to_string(op); return false;
    }
}

// The 64-bit twin of int_op, with the same wrapping and division rules. Shift counts keep six
// bits, so 33 stays 33 and 65 becomes 1.
bool long_op(machine& mc, u2 op, s8 a, s8 b, s8* r)
{
    switch (op) {
    case QOP_ADD: *r = static_cast<s8>(static_cast<u8>(a) + static_cast<u8>(b)); return true;
    case QOP_SUB: *r = static_cast<s8>(static_cast<u8>(a) - static_cast<u8>(b)); return true;
    case QOP_MUL: *r = static_cast<s8>(static_cast<u8>(a) * static_cast<u8>(b)); return true;
    case QOP_AND: *r = a & b; return true;
    case QOP_OR: *r = a | b; return true;
    case QOP_XOR: *r = a ^ b; return true;
    case 7: *r = a > b ? a : b; return true;
    case 8: *r = a < b ? a : b; return true;
    case QOP_DIV: case QOP_REM:
        if (b == 0) { mc.why = "division by zero"; return false; }
        if (a == INT64_MIN && b == -1) { *r = op == QOP_DIV ? a : 0; return true; }
        *r = op == QOP_DIV ? a / b : a % b;
        return true;
    case QOP_SHL: *r = static_cast<s8>(static_cast<u8>(a) << (b & 63)); return true;
    case QOP_SHR: *r = a >> (b & 63); return true;
    case QOP_USHR: *r = static_cast<s8>(static_cast<u8>(a) >> (b & 63)); return true;
    default: mc.why = "long operator " + std::to_string(op); return false;
    }
}

bool double_op(machine& mc, u2 op, double a, double b, double* r)
{
    // Storing through a volatile forces the result down to a 64-bit double. On x87 it could
    // otherwise stay in a register with extra precision and differ from the value Java expects.
    volatile double v;
    switch (op) {
    case QOP_ADD: v = a + b; break;
    case QOP_SUB: v = a - b; break;
    case QOP_MUL: v = a * b; break;
    case QOP_DIV: v = a / b; break;
    // fmod truncates the quotient and keeps the sign of the dividend, as the Java remainder does:
    // -7 % 3 gives -1. Division by zero needs no check here, since it yields an infinity or NaN.
    case QOP_REM: v = fmod(a, b); break;
    case 7: v = a > b ? a : b; break;
    case 8: v = a < b ? a : b; break;
    default: mc.why = "floating operator " + std::to_string(op); return false;
    }
    *r = v;
    return true;
}

// Separate from double_op so that each result is rounded to single precision before it is used
// again; the volatile float does this even where the hardware computes wider.
bool float_op(machine& mc, u2 op, float a, float b, float* r)
{
    volatile float v;
    switch (op) {
    case QOP_ADD: v = a + b; break;
    case QOP_SUB: v = a - b; break;
    case QOP_MUL: v = a * b; break;
    case QOP_DIV: v = a / b; break;
    case QOP_REM: v = fmodf(a, b); break;
    case 7: v = a > b ? a : b; break;
    case 8: v = a < b ? a : b; break;
    default: mc.why = "floating operator " + std::to_string(op); return false;
    }
    *r = v;
    return true;
}

// Reads up to max entries of the operand list into out, in list order. An unreadable operand gives
// 0, the same as an empty list, so the caller has to compare the count with the number it expects.
u4 list_operands(machine& mc, const quadruple* q, u8* out, u4 max)
{
    u4 n = 0;
    for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr && n < max; e = e->next)
        if (!get(mc, q, static_cast<u1>(e->kind), e->number, &out[n++]))
            return 0;
    return n;
}

// Tells quad_interpret how to go on: take the following quadruple, leave the block for *next,
// finish with the value in *ret, or stop with the reason in why.
enum step_result { STEP_NEXT, STEP_JUMP, STEP_RETURN, STEP_FAIL };

// Handles the twelve conversion opcodes that step sends here. The source comes as raw bits, is
// given its source type, converted, and stored again as raw bits.
step_result conversion(machine& mc, const quadruple* q)
{
    u8 a;
    if (!src(mc, q, 1, &a))
        return STEP_FAIL;
    u8 r = 0;
    switch (q->opcode) {
    // The inner cast to s4 makes the widening sign-extend, because get returned the int
    // zero-extended. Without it -1 would become 4294967295.
    case OPC_I2L: r = static_cast<u8>(static_cast<s8>(static_cast<s4>(a))); break;
    // The volatile drops excess precision, as in float_op. The other conversions that can round,
    // L2F, L2D and D2F, do the same.
    case OPC_I2F: { volatile float f = static_cast<float>(static_cast<s4>(a)); r = bits_of(static_cast<float>(f)); break; }
    case OPC_I2D: r = bits_of(static_cast<double>(static_cast<s4>(a))); break;
    // Keeps the low 32 bits, so 0x100000005 becomes 5; nothing saturates, unlike the conversions
    // from floating point.
    case OPC_L2I: r = static_cast<u4>(a); break;
    case OPC_L2F: { volatile float f = static_cast<float>(static_cast<s8>(a)); r = bits_of(static_cast<float>(f)); break; }
    case OPC_L2D: { volatile double d = static_cast<double>(static_cast<s8>(a)); r = bits_of(static_cast<double>(d)); break; }
    case OPC_F2I: r = static_cast<u4>(d2i(f_of(static_cast<u4>(a)))); break;
    case OPC_F2L: r = static_cast<u8>(d2l(f_of(static_cast<u4>(a)))); break;
    case OPC_F2D: r = bits_of(static_cast<double>(f_of(static_cast<u4>(a)))); break;
    case OPC_D2I: r = static_cast<u4>(d2i(d_of(a))); break;
    case OPC_D2L: r = static_cast<u8>(d2l(d_of(a))); break;
    case OPC_D2F: { volatile float f = static_cast<float>(d_of(a)); r = bits_of(static_cast<float>(f)); break; }
    default: break;
    }
    return set(mc, q->result, r) ? STEP_NEXT : STEP_FAIL;
}

// An instance field read from the object whose address src1 holds (the
// field block in the aux word).  Narrow fields are beyond it.
step_result field_read(machine& mc, const quadruple* q)
{
    u8 object = 0;
    if (!src(mc, q, 1, &object))
        return STEP_FAIL;
    const auto* fb = reinterpret_cast<const fieldblock*>(q->aux);
    char sig = fb != nullptr ? fb->signature[0] : '?';
    // Both tests come before the memory access, because object is used below as a real address in
    // this process. A missing field block gives '?' as signature and is refused as a field type.
    if (object == 0 || (sig != 'I' && sig != 'F' && sig != 'J' && sig != 'D' && sig != 'L' && sig != '[')) {
        mc.why = object == 0 ? "null object" : "field type";
        return STEP_FAIL;
    }
    const u1* at = reinterpret_cast<const u1*>(static_cast<uintptr_t>(object)) + OBJ_HEADER_SIZE + fb->value;
    u8 v = 0;
    // v starts at zero, so a 4-byte copy leaves the upper half clear on a little-endian machine.
    // Long and double fields are copied in native order, and set then splits them into high and
    // low word.
    memcpy(&v, at, sig == 'J' || sig == 'D' ? 8 : 4);
    return set(mc, q->result, v) ? STEP_NEXT : STEP_FAIL;
}

// One quadruple; *next receives the block of a jump.
step_result step(machine& mc, const bbattr* b, const quadruple* q, u4* next, u8* ret)
{
    u8 a = 0, c = 0;
    u1 op = q->opcode;
    switch (op) {
    case OPC_ILOAD: case OPC_LLOAD: case OPC_FLOAD: case OPC_DLOAD: case OPC_ALOAD:
    case OPC_ISTORE: case OPC_LSTORE: case OPC_FSTORE: case OPC_DSTORE: case OPC_ASTORE:
    case OPC_ICONST: case OPC_LCONST: case OPC_FCONST: case OPC_DCONST: case OPC_ACONST:
    case OPC_IMOVE: case OPC_LMOVE: case OPC_FMOVE: case OPC_DMOVE: case OPC_AMOVE:
    case OPC_ILOCALCOPY: case OPC_LLOCALCOPY: case OPC_FLOCALCOPY: case OPC_DLOCALCOPY: case OPC_ALOCALCOPY:
        // Loads, stores, constants and moves are all one copy from src1 to the result; the operand
        // kinds decide where the value comes from and where it goes.
        if (!src(mc, q, 1, &a))
            return STEP_FAIL;
        return set(mc, q->result, a) ? STEP_NEXT : STEP_FAIL;
    case OPC_IOP2: {
        s4 r;
        if (!src(mc, q, 1, &a) || !src(mc, q, 2, &c) || !int_op(mc, q->op, static_cast<s4>(a), static_cast<s4>(c), &r))
            return STEP_FAIL;
        return set(mc, q->result, static_cast<u4>(r)) ? STEP_NEXT : STEP_FAIL;
    }
    case OPC_LOP2: case OPC_LSHIFT: {
        s8 r;
        if (!src(mc, q, 1, &a) || !src(mc, q, 2, &c))
            return STEP_FAIL;
        // A long shift takes an int count, of which only the low 32 bits are meaningful, while
        // other long operators use all 64 bits of src2. A count of -1 becomes 63 after the mask in
        // long_op.
        s8 rhs = op == OPC_LSHIFT ? static_cast<s4>(c) : static_cast<s8>(c);
        if (!long_op(mc, q->op, static_cast<s8>(a), rhs, &r))
            return STEP_FAIL;
        return set(mc, q->result, static_cast<u8>(r)) ? STEP_NEXT : STEP_FAIL;
    }
    case OPC_FOP2: {
        float r;
        if (!src(mc, q, 1, &a) || !src(mc, q, 2, &c)
            || !float_op(mc, q->op, f_of(static_cast<u4>(a)), f_of(static_cast<u4>(c)), &r))
            return STEP_FAIL;
        return set(mc, q->result, bits_of(r)) ? STEP_NEXT : STEP_FAIL;
    }
    case OPC_DOP2: {
        double r;
        if (!src(mc, q, 1, &a) || !src(mc, q, 2, &c) || !double_op(mc, q->op, d_of(a), d_of(c), &r))
            return STEP_FAIL;
        return set(mc, q->result, bits_of(r)) ? STEP_NEXT : STEP_FAIL;
    }
    case OPC_IOP1: case OPC_LOP1: case OPC_FOP1: case OPC_DOP1: {
        if (!src(mc, q, 1, &a))
            return STEP_FAIL;
        u8 r;
        if (op == OPC_IOP1) {
            s4 v = static_cast<s4>(a);
            switch (q->op) {
            // Negating as unsigned makes -2147483648 map to itself, as Java requires, without
            // signed overflow. Operator 23, the absolute value, relies on the same trick.
            case QOP_NEG: r = static_cast<u4>(-static_cast<u4>(v)); break;
            // Cut to 8 bits, then sign-extended: 0x180 gives -128, stored as 0xFFFFFF80. The I2C
            // case zero-extends instead, since a Java char is unsigned.
            case QOP_I2B: r = static_cast<u4>(static_cast<s4>(static_cast<int8_t>(v))); break;
            case QOP_I2C: r = static_cast<u2>(v); break;
            case QOP_I2S: r = static_cast<u4>(static_cast<s4>(static_cast<int16_t>(v))); break;
            case 23: r = static_cast<u4>(v < 0 ? -static_cast<u4>(v) : static_cast<u4>(v)); break;
            // Both operators are a logical not: 1 for zero and 0 for anything else.
            case 24: case 42: r = v == 0 ? 1 : 0; break;
            default: mc.why = "int unary operator " + std::to_string(q->op); return STEP_FAIL;
            }
        } else if (op == OPC_LOP1) {
            s8 v = static_cast<s8>(a);
            r = q->op == QOP_NEG ? -static_cast<u8>(v) : static_cast<u8>(v < 0 ? -v : v);
        } else if (op == OPC_FOP1) {
            float v = f_of(static_cast<u4>(a));
            // Unary minus flips the sign bit, so 0.0 becomes -0.0, which 0 - v would not give.
            // Every operator other than QOP_NEG is taken as absolute value, here and for double.
            r = bits_of(q->op == QOP_NEG ? -v : fabsf(v));
        } else {
            double v = d_of(a);
            r = bits_of(q->op == QOP_NEG ? -v : fabs(v));
        }
        return set(mc, q->result, r) ? STEP_NEXT : STEP_FAIL;
    }
    case OPC_LCMP: case OPC_FCMP: case OPC_DCMP: {
        if (!src(mc, q, 1, &a) || !src(mc, q, 2, &c))
            return STEP_FAIL;
        s4 r;
        if (op == OPC_LCMP)
            r = static_cast<s8>(a) < static_cast<s8>(c) ? -1 : static_cast<s8>(a) > static_cast<s8>(c) ? 1 : 0;
        else if (op == OPC_FCMP)
            r = fcmp(f_of(static_cast<u4>(a)), f_of(static_cast<u4>(c)), q->op);
        else
            r = fcmp(d_of(a), d_of(c), q->op);
        return set(mc, q->result, static_cast<u4>(r)) ? STEP_NEXT : STEP_FAIL;
    }
    case OPC_IFZ: case OPC_IFNULL: case OPC_IFCMP: case OPC_IFACMP: case OPC_LCMP_BRANCH: case OPC_FCMP_BRANCH:
    case OPC_DCMP_BRANCH: {
        if (!src(mc, q, 1, &a))
            return STEP_FAIL;
        // OPC_IFZ and OPC_IFNULL have one operand, which is compared with 0 below.
        bool two = op != OPC_IFZ && op != OPC_IFNULL;
        if (two && !src(mc, q, 2, &c))
            return STEP_FAIL;
        // In the fused floating branches op holds the condition and count the NaN rule. With a NaN
        // operand and QOP_CMPG, fcmp gives 1, so a "less than" branch is not taken. When the
        // condition fails, control goes to succ[0].
        bool taken;
        if (op == OPC_LCMP_BRANCH)
            taken = compare(static_cast<s8>(a), static_cast<s8>(c), q->op);
        else if (op == OPC_FCMP_BRANCH)
            taken = compare(fcmp(f_of(static_cast<u4>(a)), f_of(static_cast<u4>(c)), q->count), 0, q->op);
        else if (op == OPC_DCMP_BRANCH)
            taken = compare(fcmp(d_of(a), d_of(c), q->count), 0, q->op);
        else
            taken = compare(static_cast<s4>(a), two ? static_cast<s4>(c) : 0, q->op);
        *next = taken ? q->target : b->succ[0];
        return STEP_JUMP;
    }
    case OPC_GOTO:
        *next = q->target;
        return STEP_JUMP;
    // succ[0] is the default block and the case blocks follow from succ[1] in table order. It is
    // set first, so a value that matches no case goes there.
    case OPC_SWITCH: {
        if (!src(mc, q, 1, &a))
            return STEP_FAIL;
        s4 v = static_cast<s4>(a);
        *next = b->succ[0];
        if (quad_kind_nibble(q) == 0) {
            // The dense form keeps its bounds in target and second. With low 5 and high 7, the
            // value 6 goes to succ[2]; the bounds test keeps the index inside the case blocks.
            s4 low = static_cast<s4>(q->target), high = static_cast<s4>(q->second);
            if (v >= low && v <= high)
                *next = b->succ[1 + (v - low)];
        } else {
            // The sparse form has target pairs of 8 bytes after an 8-byte head, as in the operands
            // of a Java lookupswitch. Keys are big-endian and may be unaligned, so they are put
            // together byte by byte; pair 2 starts at p + 24.
            const u1* p = reinterpret_cast<const u1*>(q->second);
            for (u4 i = 0; i < q->target; i++) {
                const u1* k = p + 8 + 8 * i;
                s4 key = static_cast<s4>(static_cast<u4>(k[0]) << 24 | static_cast<u4>(k[1]) << 16
                                         | static_cast<u4>(k[2]) << 8 | k[3]);
                if (key == v) {
                    *next = b->succ[1 + i];
                    break;
                }
            }
        }
        return STEP_JUMP;
    }
    case OPC_I2L: case OPC_I2F: case OPC_I2D: case OPC_L2I: case OPC_L2F: case OPC_L2D:
    case OPC_F2I: case OPC_F2L: case OPC_F2D: case OPC_D2I: case OPC_D2L: case OPC_D2F:
        return conversion(mc, q);
    case OPC_ICMOVE: case OPC_ACMOVE: {
        u8 v[4];
        // The list holds the two values to compare, then the result if the condition holds, then
        // the result if it does not. All four are read before the choice, so each must be
        // readable.
        if (list_operands(mc, q, v, 4) != 4)
            return STEP_FAIL;
        bool cond = compare(static_cast<s4>(v[0]), static_cast<s4>(v[1]), q->op);
        return set(mc, q->result, cond ? v[2] : v[3]) ? STEP_NEXT : STEP_FAIL;
    }
    case OPC_IRETURN: case OPC_LRETURN: case OPC_FRETURN: case OPC_DRETURN: case OPC_ARETURN:
        if (!src(mc, q, 1, ret))
            return STEP_FAIL;
        return STEP_RETURN;
    case OPC_OTHER:
        switch (quad_kind_nibble(q)) {
        case OTHER_RETURN_VOID: *ret = 0; return STEP_RETURN;
        case OTHER_NOP: case OTHER_NOP_DELETED: return STEP_NEXT;
        default: break;
        }
        // An OPC_OTHER with a kind not listed above is reported below like an unknown opcode, with
        // its kind as the sub number.
        break;
    case OPC_NOP118: case OPC_CALL_MARK:
        return STEP_NEXT;
    case OPC_IGETFIELD: case OPC_LGETFIELD: case OPC_FGETFIELD: case OPC_DGETFIELD: case OPC_AGETFIELD:
        return field_read(mc, q);
    case OPC_NULLCHECK:
        if (!src(mc, q, 1, &a))
            return STEP_FAIL;
        if (a == 0) {
            mc.why = "null object";
            return STEP_FAIL;
        }
        return STEP_NEXT;
    case OPC_SYNCENTER: case OPC_SYNCEXIT:
        return STEP_NEXT;       // one thread: the monitor changes no value
    default:
        break;
    }
    // Whatever has no case above ends the run with its opcode in the message, so a test sees what
    // is unsupported instead of a wrong value.
    char buf[64];
    snprintf(buf, sizeof buf, "opcode %u sub %u", op, quad_kind_nibble(q));
    mc.why = buf;
    return STEP_FAIL;
}

} // namespace

// Runs the method block by block until a return, a failure or the step limit; ok is true only
// after a return. A long argument must come high word first, as in vars, but a result has its low
// word in value[0].
quad_interp_result quad_interpret(const method_compile_context* m, const u4* args, u4 nargs, u4 step_limit)
{
    quad_interp_result r{false, "", {0, 0}, 0};
    machine mc{m, std::vector<u4>(m->local_count + 2u, 0), args, nargs, ""};
    for (u4 i = 0; i < nargs && i < mc.vars.size(); i++)
        mc.vars[i] = args[i];
    const bbattr* entry = m->bb_table[0];
    // Block 0 only leads to the first real block, and the last block is the exit; neither is
    // executed. Reaching the exit without a return quadruple is reported as an error.
    u4 block = entry->succ_count > 0 ? entry->succ[0] : 1;
    u4 exit = m->bb_count - 1;
    // The limit is checked between blocks, so steps can pass it by the rest of the block being
    // run.
    while (r.steps < step_limit) {
        if (block >= exit) {
            r.why = "fell into the exit block";
            return r;
        }
        const bbattr* b = m->bb_table[block];
        // Where control goes if no quadruple jumps: the first successor, or the exit block when
        // there is none.
        u4 next = b->succ_count > 0 ? b->succ[0] : exit;
        bool jumped = false;
        for (u4 k = 0; k < b->quad_count && !jumped; k++) {
            const quadruple* q = b->catbl[k];
            // Deleted quadruples stay in the table, so they must be skipped here; they do not
            // count as steps.
            if (q->opcount & QC_DELETED)
                continue;
            r.steps++;
            u8 ret = 0;
            switch (step(mc, b, q, &next, &ret)) {
            case STEP_NEXT: break;
            case STEP_JUMP: jumped = true; break;
            case STEP_RETURN:
                r.ok = true;
                r.value[0] = static_cast<u4>(ret);
                r.value[1] = static_cast<u4>(ret >> 32);
                return r;
            case STEP_FAIL:
                r.why = mc.why;
                return r;
            }
        }
        block = next;
    }
    r.why = "step limit";
    return r;
}

// Takes a method through the front end, stack pre-allocation and conversion so that quad_interpret
// can run it. On failure it returns null with the failed stage in *why; on success *why is
// untouched and the workspace stays allocated for the caller.
method_compile_context* quad_final_form(EE* ee, methodblock* mb, method_compile_context* storage, std::string* why)
{
    memset(storage, 0, sizeof *storage);
    // Static because the returned context keeps a pointer to it. Each call resets it, so a context
    // from an earlier call must not be used after the next one, and two calls must not overlap.
    static method_unresolved_info info;
    free_method_unresolved_info(&info);
    initialize_method_unresolved_info(&info);
    resolve_method_call_graph(mb, &info, ee);
    // Has to follow the memset, which would wipe the pointer.
    storage->unresolved_info = &info;
    method_compile_context* m = storage;
    if (init_method_compile_context(&m, mb, nullptr, ee) != 0) {
        *why = "context";
        return nullptr;
    }
    m->state_flags |= MCC_MEANTIME_ABSENT | MCC_LIVENESS_UNAVAILABLE;
    if (JITTraverseByteCode(m, ee, 0) != 0)
        *why = "front end";
    else if (BB_stack_regalloc(m) != 0)
        *why = "stack pre-allocation";
    else if (generate_quadruple(m) != 0)
        *why = "conversion";
    else
        return m;
    // Reached only when one of the three passes failed; a failed context setup has already
    // returned above without this call.
    jit_fast_compile_free_workspace(m);
    return nullptr;
}
