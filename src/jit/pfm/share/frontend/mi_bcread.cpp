// Reading bytecode while other threads may rewrite it, instruction lengths,
// the reachability scan that the prescan and the call-graph walk share, and
// the invoke kind of an instruction with its target.
//
// The VM rewrites instructions into their quick forms while other threads
// run: under its code lock it writes 254 over the opcode, then the operand
// bytes, then the quick opcode.  So an instruction is read as one 4-byte load
// (one byte when fewer remain), again after sleep(0) while the opcode reads
// 254, and again under the code lock when, on a multiprocessor, a field or
// invoke instruction straddles a 32-byte line (its 4-byte load may then mix
// old and new bytes).
#include <string.h>
#include <unistd.h>

#include "base/base.h"
#include "frontend/mi_prescan.h"

namespace {

// Length by opcode; 0 for tableswitch, lookupswitch and wide.
constexpr int16_t length_of(int op)
{
    if (op == 16 || op == 18 || (op >= 21 && op <= 25) || (op >= 54 && op <= 58) || op == 169 || op == 188
        || op == 203)
        return 2;
    if (op == 17 || op == 19 || op == 20 || op == 132 || (op >= 153 && op <= 168) || (op >= 178 && op <= 184)
        || op == 187 || op == 189 || op == 192 || op == 193 || op == 198 || op == 199 || (op >= 204 && op <= 217)
        || (op >= 219 && op <= 222) || (op >= 224 && op <= 228) || (op >= 230 && op <= 253))
        return 3;
    if (op == 197 || op == 223)
        return 4;
    if (op == 185 || op == 200 || op == 201 || op == 218)
        return 5;
    if (op == BC_TABLESWITCH_ || op == BC_LOOKUPSWITCH_ || op == BC_WIDE_)
        return 0;
    return 1;
}

constexpr auto kLengths = make_fixed_table<int16_t, 256>(length_of);

void load(const u1* code, u4 length, u4 pc, u1 out[4])
{
    if (length - pc >= 4) {
        u4 word = *reinterpret_cast<const volatile u4*>(code + pc);
        memcpy(out, &word, 4);
    } else {
        // The opcode as one byte; the operand bytes that remain follow it.
        out[0] = *reinterpret_cast<const volatile u1*>(code + pc);
        for (u4 k = 1; k < 4; k++)
            out[k] = pc + k < length ? code[pc + k] : 0;
    }
}

void mark(u4* v, u4 p) { v[p >> 5] |= 1u << (p & 31); }
bool marked(const u4* v, u4 p) { return (v[p >> 5] >> (p & 31)) & 1; }

// What the flow scan does with an opcode, by opcode.
constexpr u1 FS_BRANCH16 = 0x01;   // a 16-bit offset after the opcode: conditional branches, goto, jsr
constexpr u1 FS_BRANCH32 = 0x02;   // a 32-bit offset: goto_w, jsr_w
constexpr u1 FS_SWITCH = 0x04;     // tableswitch, lookupswitch
constexpr u1 FS_ENDS = 0x08;       // no fall-through (wide ret is told by its second byte)
constexpr u1 FS_SPLITS = 0x10;     // falls through into a block of its own: conditional branches, jsr, jsr_w
constexpr u1 FS_WIDE = 0x20;       // wide: ends only as a wide ret
constexpr u1 FS_TARGETS = FS_BRANCH16 | FS_BRANCH32 | FS_SWITCH;

constexpr bool conditional_branch(int op)
{
    return (op >= BC_IFEQ_ && op <= BC_IF_ACMPNE_) || op == BC_IFNULL_ || op == BC_IFNONNULL_
           || (op >= BC_VM_BRANCH_FIRST_ && op <= BC_VM_BRANCH_LAST_);
}

constexpr u1 flow_kind(int op)
{
    u1 k = 0;
    if (conditional_branch(op) || op == BC_GOTO_ || op == BC_JSR_)
        k |= FS_BRANCH16;
    if (op == BC_GOTO_W_ || op == BC_JSR_W_)
        k |= FS_BRANCH32;
    if (op == BC_TABLESWITCH_ || op == BC_LOOKUPSWITCH_)
        k |= FS_SWITCH;
    if (op == BC_GOTO_ || op == BC_GOTO_W_ || op == BC_TABLESWITCH_ || op == BC_LOOKUPSWITCH_
        || (op >= BC_IRETURN_ && op <= BC_RETURN_) || op == 191 || op == BC_RET_)
        k |= FS_ENDS;
    if (conditional_branch(op) || op == BC_JSR_ || op == BC_JSR_W_)
        k |= FS_SPLITS;
    if (op == BC_WIDE_)
        k |= FS_WIDE;
    return k;
}

// The flow scan's view of an opcode in one entry: its kind bits, and its
// length when the opcode alone gives it (0 for the switches and wide).
struct flow_entry {
    u1 kind;
    u1 length;
};
constexpr flow_entry flow_entry_of(int op)
{
    return {flow_kind(op), static_cast<u1>(length_of(op))};
}

constexpr auto kFlow = make_fixed_table<flow_entry, 256>(flow_entry_of);

bool is_interface(const methodblock* mb) { return mb->clazz != nullptr && (mb->clazz->access & ACC_INTERFACE); }
bool is_object_method(const methodblock* t)
{
    return t->clazz == classJavaLangObject
           || (t->clazz->name != nullptr && strcmp(t->clazz->name, "java/lang/Object") == 0);
}

} // namespace

int16_t opcode_length[256] = {
#define L8(i) kLengths.v[i], kLengths.v[i + 1], kLengths.v[i + 2], kLengths.v[i + 3], \
              kLengths.v[i + 4], kLengths.v[i + 5], kLengths.v[i + 6], kLengths.v[i + 7]
#define L64(i) L8(i), L8(i + 8), L8(i + 16), L8(i + 24), L8(i + 32), L8(i + 40), L8(i + 48), L8(i + 56)
    L64(0), L64(64), L64(128), L64(192)
#undef L64
#undef L8
};

bool mi_is_conditional_branch(u1 op) { return conditional_branch(op); }

u1 mi_read_instruction_slow(EE* ee, const u1* code, u4 length, u4 pc, u1 out[4])
{
    for (;;) {
        load(code, length, pc, out);
        if (out[0] == BC_REWRITING_) {
            sleep(0);
            continue;
        }
        if (jit_multiprocessor() && out[0] >= BC_GETFIELD_ && out[0] <= BC_INVOKESTATIC_ && length - pc >= 4
            && mi_straddles_line(code + pc) && vm.sysMonitorEnter != nullptr && orva_code_lock != nullptr) {
            void* thread = orva_sys_thread(ee);
            vm.sysMonitorEnter(thread, orva_code_lock);
            load(code, length, pc, out);
            vm.sysMonitorExit(thread, orva_code_lock);
            if (out[0] == BC_REWRITING_)
                continue;
        }
        return out[0];
    }
}

u4 mi_instruction_length_slow(const u1* code, u4 length, u4 pc)
{
    if (pc >= length)
        return 0;
    u1 op = code[pc];
    uint64_t len = static_cast<u4>(opcode_length[op] > 0 ? opcode_length[op] : 0);
    if (op == BC_WIDE_) {
        if (pc + 1 >= length)
            return 0;
        len = code[pc + 1] == BC_IINC_ ? 6 : 4;
    } else if (op == BC_TABLESWITCH_ || op == BC_LOOKUPSWITCH_) {
        u4 p = (pc + 4) & ~3u;
        // The fixed part: default and bounds (tableswitch), default and pair
        // count (lookupswitch, whose pairs may be none at all).
        if (static_cast<uint64_t>(p) + (op == BC_TABLESWITCH_ ? 12 : 8) > length)
            return 0;
        if (op == BC_TABLESWITCH_) {
            s4 lo = mi_be32(code + p + 4), hi = mi_be32(code + p + 8);
            if (hi < lo)
                return 0;
            len = static_cast<uint64_t>(p) + 12 + 4 * (static_cast<uint64_t>(static_cast<int64_t>(hi) - lo) + 1) - pc;
        } else {
            s4 pairs = mi_be32(code + p + 4);
            if (pairs < 0)
                return 0;
            len = static_cast<uint64_t>(p) + 8 + 8 * static_cast<uint64_t>(pairs) - pc;
        }
    }
    if (len == 0 || pc + len > length)
        return 0;
    return static_cast<u4>(len);
}

int mi_flow_scan(EE* ee, methodblock* mb, u4* leaders, u4* live_leaders, u4* starts, u4* work)
{
    u4 length = mb->code_length;
    const u1* code = mb->code;
    if (length == 0 || code == nullptr)
        return 1;
    u4 top = 0;
    auto start_point = [&](int64_t target) {
        if (target < 0 || target >= length)
            return false;
        u4 t = static_cast<u4>(target);
        mark(leaders, t);
        if (!marked(live_leaders, t))
            work[top++] = t;
        return true;
    };
    start_point(0);
    const auto* exc = reinterpret_cast<const exception_entry*>(mb->exception_table);
    u4 exc_count = exc != nullptr ? mb->exception_table_length : 0;
    for (u4 i = 0; i < exc_count; i++)
        if (!start_point(exc[i].handler_pc))
            return 1;
    // pc starts or ends (exclusively) the range of an exception-table entry.
    auto try_boundary = [&](u4 pc) {
        for (u4 i = 0; i < exc_count; i++)
            if (exc[i].start_pc == pc || exc[i].end_pc == pc)
                return true;
        return false;
    };
    while (top > 0) {
        u4 pc = work[--top];
        if (marked(live_leaders, pc))
            continue;
        mark(live_leaders, pc);
        for (;;) {
            mark(starts, pc);
            u1 ins[4];
            // One table entry gives both the length and what the opcode does
            // to the flow; the switches and wide take their length from their
            // operands.
            flow_entry e = kFlow.v[mi_read_instruction(ee, code, length, pc, ins)];
            u4 len = e.length != 0 && e.length <= length - pc ? e.length : mi_instruction_length_slow(code, length, pc);
            if (len == 0)
                return 1;
            u1 kind = e.kind;
            if (kind & FS_TARGETS) {
                if (kind & FS_BRANCH16) {
                    if (!start_point(static_cast<int64_t>(pc) + mi_be16(code + pc + 1)))
                        return 1;
                } else if (kind & FS_BRANCH32) {
                    if (!start_point(static_cast<int64_t>(pc) + mi_be32(code + pc + 1)))
                        return 1;
                } else {
                    bool table = ins[0] == BC_TABLESWITCH_;
                    u4 p = (pc + 4) & ~3u;
                    if (!start_point(static_cast<int64_t>(pc) + mi_be32(code + p)))
                        return 1;
                    u4 n = table ? static_cast<u4>(mi_be32(code + p + 8) - mi_be32(code + p + 4) + 1)
                                 : static_cast<u4>(mi_be32(code + p + 4));
                    for (u4 i = 0; i < n; i++) {
                        u4 at = table ? p + 12 + 4 * i : p + 12 + 8 * i;
                        if (!start_point(static_cast<int64_t>(pc) + mi_be32(code + at)))
                            return 1;
                    }
                }
            }
            u4 next = pc + len;
            if ((kind & FS_ENDS) || ((kind & FS_WIDE) && ins[1] == BC_RET_)) {
                // The instruction after a transfer starts a block (dead
                // unless something branches to it).
                if (next < length)
                    mark(leaders, next);
                break;
            }
            // Conditional branches and subroutine calls continue at the next
            // instruction, which starts a block of its own.
            if (next >= length)
                return 1;
            // So does an instruction where a try range starts or ends: the
            // catch-frame code gives a range the blocks from its start
            // block up to its end block, so a boundary inside a block would
            // drop the block's instructions from the range (fault mended: a
            // method did not catch its own exception when its try range
            // began or ended in the middle of a block).
            if ((kind & FS_SPLITS) || (exc_count != 0 && try_boundary(next)))
                mark(leaders, next);
            u4 word = next >> 5, bit = 1u << (next & 31);
            if (live_leaders[word] & bit)
                break;
            if (leaders[word] & bit)
                live_leaders[word] |= bit;
            pc = next;
        }
    }
    return 0;
}

bool mi_is_virtual_invoke(u1 op)
{
    return op == BC_INVOKEVIRTUAL_ || op == BC_INVOKEVIRTUAL_QUICK_ || op == BC_INVOKEVIRTUALOBJECT_QUICK_
           || op == BC_INVOKEVIRTUAL_QUICK_W_;
}

bool mi_is_final_target(const methodblock* t)
{
    return (t->access & (ACC_PRIVATE | ACC_FINAL)) || (t->clazz != nullptr && (t->clazz->access & ACC_FINAL));
}

methodblock* mi_resolved_method_entry(const classblock* cb, u4 index)
{
    u4* cp = cb->constantpool;
    if (cp == nullptr || index == 0 || index >= cb->constantpool_count)
        return nullptr;
    u1 tag = reinterpret_cast<const u1*>(cp[0])[index];
    u1 kind = tag & CONSTANT_TAG_MASK;
    if (!(tag & CONSTANT_RESOLVED) || (kind != CONSTANT_Methodref && kind != CONSTANT_InterfaceMethodref))
        return nullptr;
    return reinterpret_cast<methodblock*>(cp[index]);
}

methodblock* mi_invoke_target_of(const methodblock* mb, u1 op, const u1* ins, u4 pc, u2* index)
{
    const u1* code = mb->code;
    *index = 0;
    if (op == BC_INVOKESUPER_QUICK_) {
        u4 slot = mi_be16u(code + pc + 1);
        classblock* super = mb->clazz->superclass;
        if (super != nullptr && super->methodtable != nullptr && slot < super->methodtable_size)
            return super->methodtable->methods[slot];
        return nullptr;
    }
    // The quick forms with a one-byte index keep the method-table slot in
    // the first operand byte.
    u4 i = (op == BC_INVOKEVIRTUAL_QUICK_ || op == BC_INVOKEVIRTUALOBJECT_QUICK_) ? ins[2] : mi_be16u(code + pc + 1);
    *index = static_cast<u2>(i);
    return mi_resolved_method_entry(mb->clazz, i);
}

methodblock* mi_invoke_target(EE* ee, methodblock* mb, u4 pc, u1* opcode)
{
    const u1* code = mb->code;
    u4 length = mb->code_length;
    *opcode = 0;
    if (code == nullptr || pc >= length)
        return nullptr;
    u1 ins[4];
    u1 op = mi_read_instruction(ee, code, length, pc, ins);
    *opcode = op;
    if (mb->clazz == nullptr || pc + 3 > length || !mi_is_invoke(op))
        return nullptr;
    u2 index = 0;
    return mi_invoke_target_of(mb, op, ins, pc, &index);
}

methodblock* JIT_quickSelectionSuperMethod(methodblock* caller, methodblock* target)
{
    if (caller == nullptr || target == nullptr || vm.isSpecialSuperCall == nullptr)
        return target;
    if (!vm.isSpecialSuperCall(caller->clazz, target))
        return target;
    classblock* super = caller->clazz->superclass;
    if (super == nullptr || super->methodtable == nullptr || target->slot >= super->methodtable_size)
        return target;
    return super->methodtable->methods[target->slot];
}

int resolve_a_method(u1 op, int* resolved, methodblock* caller, methodblock** target, u4* slot)
{
    methodblock* t = *target;
    auto drop = [&] {
        *target = t = nullptr;
        *resolved = 0;
    };
    switch (op) {
    case BC_INVOKEVIRTUAL_:
        if (t != nullptr && ((t->access & ACC_STATIC) || is_interface(t)))
            drop();
        if (t == nullptr)
            return MI_KIND_VIRTUAL;
        if (mi_is_final_target(t))
            return MI_KIND_NONVIRTUAL;
        return is_object_method(t) ? MI_KIND_OBJECT : MI_KIND_VIRTUAL;
    case BC_INVOKESPECIAL_: {
        if (t == nullptr)
            return MI_KIND_SPECIAL;
        int kind = MI_KIND_NONVIRTUAL;
        methodblock* selected = JIT_quickSelectionSuperMethod(caller, t);
        if (selected != t) {
            kind = MI_KIND_SUPER;
            if (slot != nullptr)
                *slot = t->slot;
            *target = t = selected;
        }
        if (t == nullptr || (t->access & (ACC_STATIC | ACC_ABSTRACT)) || is_interface(t)) {
            drop();
            return MI_KIND_SPECIAL;
        }
        return kind;
    }
    case BC_INVOKESTATIC_:
        if (t != nullptr && (!(t->access & ACC_STATIC) || (t->access & ACC_ABSTRACT) || is_interface(t)))
            drop();
        return MI_KIND_STATIC;
    case BC_INVOKEINTERFACE_:
        if (t != nullptr && !is_interface(t))
            drop();
        return *resolved ? MI_KIND_INTERFACE_RESOLVED : MI_KIND_INTERFACE;
    case BC_INVOKEVIRTUAL_QUICK_:
    case BC_INVOKEVIRTUAL_QUICK_W_:
        if (t != nullptr && mi_is_final_target(t))
            return MI_KIND_NONVIRTUAL;
        if (t != nullptr && is_object_method(t))
            return MI_KIND_OBJECT;
        return MI_KIND_VIRTUAL_QUICK;
    case BC_INVOKENONVIRTUAL_QUICK_:
        return MI_KIND_NONVIRTUAL;
    case BC_INVOKESUPER_QUICK_:
        return MI_KIND_SUPER;
    case BC_INVOKESTATIC_QUICK_:
        return MI_KIND_STATIC_QUICK;
    case BC_INVOKEINTERFACE_QUICK_:
        return MI_KIND_INTERFACE_RESOLVED;
    case BC_INVOKEVIRTUALOBJECT_QUICK_:
        return MI_KIND_OBJECT;
    default:
        return MI_KIND_NONE;
    }
}
