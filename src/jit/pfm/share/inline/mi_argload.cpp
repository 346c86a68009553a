// Argument loader analysis: for one call site, walks back from the invoke
// through its block and finds, for every argument, the instruction that
// pushed it; marks in the site's argument record whether the argument is a
// constant, a load of a local that still holds the value at the call, the
// caller's own `this`, and whether the callee may use it without a copy.
//
// The walk keeps the stack height d after the instruction it looks at,
// counted in words from the first argument word, and the parameter k whose
// pusher it looks for (the last one first).  An instruction whose pushed
// words reach down into parameter k pushed it: a plain push of exactly the
// parameter's words is classified; dup, swap and their forms (and anything
// pushing more than two words) are the source of every parameter they
// cover, unclassified.  Stores met on the way back are after the loads in
// program order, so a load whose local is among them does not hold the
// value at the call.  The walk ends at the block's leader, at an
// instruction of unknown stack effect, or when every parameter was found.
#include <string.h>

#include "base/base.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

constexpr int16_t VAR = -1;             // the effect depends on the operand

struct opc_row {
    int16_t v[256][2];
};

constexpr void set(opc_row& t, int first, int last, int16_t pop, int16_t push)
{
    for (int op = first; op <= last; op++) {
        t.v[op][0] = pop;
        t.v[op][1] = push;
    }
}

constexpr opc_row make_spec()
{
    opc_row t{};
    set(t, 0, 255, VAR, VAR);
    set(t, 0, 0, 0, 0);                 // nop
    set(t, 1, 8, 0, 1);                 // aconst_null, iconst_m1..iconst_5
    set(t, 9, 10, 0, 2);                // lconst
    set(t, 11, 13, 0, 1);               // fconst
    set(t, 14, 15, 0, 2);               // dconst
    set(t, 16, 19, 0, 1);               // bipush, sipush, ldc, ldc_w
    set(t, 20, 20, 0, 2);               // ldc2_w
    set(t, 21, 21, 0, 1);
    set(t, 22, 22, 0, 2);
    set(t, 23, 23, 0, 1);
    set(t, 24, 24, 0, 2);
    set(t, 25, 29, 0, 1);               // aload, iload_n
    set(t, 30, 33, 0, 2);               // lload_n
    set(t, 34, 37, 0, 1);               // fload_n
    set(t, 38, 41, 0, 2);               // dload_n
    set(t, 42, 45, 0, 1);               // aload_n
    set(t, 46, 53, 2, 1);               // xaload
    set(t, 47, 47, 2, 2);
    set(t, 49, 49, 2, 2);
    set(t, 54, 54, 1, 0);
    set(t, 55, 55, 2, 0);
    set(t, 56, 56, 1, 0);
    set(t, 57, 57, 2, 0);
    set(t, 58, 62, 1, 0);               // astore, istore_n
    set(t, 63, 66, 2, 0);               // lstore_n
    set(t, 67, 70, 1, 0);               // fstore_n
    set(t, 71, 74, 2, 0);               // dstore_n
    set(t, 75, 78, 1, 0);               // astore_n
    set(t, 79, 86, 3, 0);               // xastore
    set(t, 80, 80, 4, 0);
    set(t, 82, 82, 4, 0);
    set(t, 87, 87, 1, 0);               // pop
    set(t, 88, 88, 2, 0);               // pop2
    set(t, 89, 89, 1, 2);               // dup
    set(t, 90, 90, 2, 3);               // dup_x1
    set(t, 91, 91, 3, 4);               // dup_x2
    set(t, 92, 92, 2, 4);               // dup2
    set(t, 93, 93, 3, 5);               // dup2_x1
    set(t, 94, 94, 4, 6);               // dup2_x2
    set(t, 95, 95, 2, 2);               // swap
    for (int op = 96; op <= 115; op++) // add sub mul div rem: i l f d
        set(t, op, op, (op - 96) % 4 == 1 || (op - 96) % 4 == 3 ? 4 : 2,
            (op - 96) % 4 == 1 || (op - 96) % 4 == 3 ? 2 : 1);
    set(t, 116, 116, 1, 1);
    set(t, 117, 117, 2, 2);
    set(t, 118, 118, 1, 1);
    set(t, 119, 119, 2, 2);
    for (int op = 120; op <= 125; op++) // shifts: int, long by int
        set(t, op, op, op % 2 == 0 ? 2 : 3, op % 2 == 0 ? 1 : 2);
    for (int op = 126; op <= 131; op++) // and or xor
        set(t, op, op, op % 2 == 0 ? 2 : 4, op % 2 == 0 ? 1 : 2);
    set(t, 132, 132, 0, 0);             // iinc
    set(t, 133, 133, 1, 2);             // i2l
    set(t, 134, 134, 1, 1);
    set(t, 135, 135, 1, 2);
    set(t, 136, 137, 2, 1);             // l2i, l2f
    set(t, 138, 138, 2, 2);
    set(t, 139, 139, 1, 1);
    set(t, 140, 141, 1, 2);             // f2l, f2d
    set(t, 142, 142, 2, 1);
    set(t, 143, 143, 2, 2);
    set(t, 144, 144, 2, 1);
    set(t, 145, 147, 1, 1);             // i2b i2c i2s
    set(t, 148, 148, 4, 1);             // lcmp
    set(t, 149, 150, 2, 1);
    set(t, 151, 152, 4, 1);
    set(t, 153, 158, 1, 0);             // if<cond>
    set(t, 159, 166, 2, 0);             // if_icmp, if_acmp
    set(t, 167, 167, 0, 0);             // goto
    set(t, 168, 168, 0, 1);             // jsr
    set(t, 169, 169, 0, 0);             // ret
    set(t, 170, 171, 1, 0);             // switches
    set(t, 172, 172, 1, 0);
    set(t, 173, 173, 2, 0);
    set(t, 174, 174, 1, 0);
    set(t, 175, 175, 2, 0);
    set(t, 176, 176, 1, 0);
    set(t, 177, 177, 0, 0);
    set(t, 187, 187, 0, 1);             // new
    set(t, 188, 190, 1, 1);             // newarray, anewarray, arraylength
    set(t, 191, 191, 1, 0);             // athrow
    set(t, 192, 193, 1, 1);             // checkcast, instanceof
    set(t, 194, 195, 1, 0);             // monitorenter, monitorexit
    set(t, 198, 199, 1, 0);             // ifnull, ifnonnull
    set(t, 200, 200, 0, 0);             // goto_w
    set(t, 201, 201, 0, 1);             // jsr_w
    // The VM's quick forms.
    set(t, 203, 204, 0, 1);             // ldc_quick, ldc_w_quick
    set(t, 205, 205, 0, 2);             // ldc2_w_quick
    set(t, 206, 206, 1, 1);             // getfield_quick
    set(t, 207, 207, 2, 0);             // putfield_quick
    set(t, 208, 208, 1, 2);             // getfield2_quick
    set(t, 209, 209, 3, 0);             // putfield2_quick
    set(t, 210, 210, 0, 1);             // getstatic_quick
    set(t, 211, 211, 1, 0);             // putstatic_quick
    set(t, 212, 212, 0, 2);             // getstatic2_quick
    set(t, 213, 213, 2, 0);             // putstatic2_quick
    set(t, 221, 221, 0, 1);             // new_quick
    set(t, 222, 222, 1, 1);             // anewarray_quick
    set(t, 224, 225, 1, 1);             // checkcast_quick, instanceof_quick
    set(t, 229, 229, 1, 0);             // nonnull_quick
    return t;
}

constexpr opc_row kSpec = make_spec();

} // namespace

// Per opcode {words popped, words pushed}; -1 when the operand decides.
const int16_t (&jit_opc_spec)[256][2] = kSpec.v;

namespace {

constexpr u1 OP_ACONST_NULL = 1, OP_ICONST_M1 = 2, OP_ICONST_5 = 8, OP_LCONST_0 = 9, OP_DCONST_1 = 15;
constexpr u1 OP_FCONST_0 = 11, OP_FCONST_2 = 13, OP_BIPUSH = 16, OP_SIPUSH = 17;
constexpr u1 OP_ILOAD = 21, OP_ALOAD = 25, OP_ILOAD_0 = 26, OP_ALOAD_0 = 42, OP_ALOAD_3 = 45;
constexpr u1 OP_ISTORE = 54, OP_ASTORE = 58, OP_ISTORE_0 = 59, OP_ASTORE_3 = 78;
constexpr u1 OP_DUP = 89, OP_SWAP = 95;
constexpr u1 OP_GETSTATIC = 178, OP_GETFIELD = 180, OP_GETFIELD_QUICK_W = 227;

constexpr u4 TARGET_MISINFO = 0x200;
constexpr u4 SELF_RECURSIVE = MCS_SELF_RECURSIVE;

// The local of a load or store (opcode op, instruction bytes ins, `wide`
// already stripped: ins points at the wrapped opcode when wide), and whether
// it takes two slots.
struct local_ref {
    u4 index;
    bool two;
};

local_ref local_of(u1 op, const u1* ins, bool wide, u1 base, u1 base_n)
{
    // base: the xload/xstore with an operand; base_n: its _0 form.
    if (op >= base_n) {
        u4 type = (op - base_n) / 4;
        return {static_cast<u4>((op - base_n) % 4), type == 1 || type == 3};
    }
    u4 type = op - base;
    u4 index = wide ? mi_be16u(ins + 1) : ins[1];
    return {index, type == 1 || type == 3};
}

bool is_load(u1 op) { return (op >= OP_ILOAD && op <= OP_ALOAD) || (op >= OP_ILOAD_0 && op <= OP_ALOAD_3); }
bool is_store(u1 op) { return (op >= OP_ISTORE && op <= OP_ASTORE) || (op >= OP_ISTORE_0 && op <= OP_ASTORE_3); }

// Words of a field or return type; -1 for one the analysis does not know.
s4 type_words(const char* sig)
{
    if (sig == nullptr)
        return -1;
    switch (sig[0]) {
    case 'V': return 0;
    case 'J': case 'D': return 2;
    case 'B': case 'C': case 'I': case 'S': case 'Z': case 'F': case 'L': case '[': return 1;
    default: return -1;
    }
}

// Argument words of a method signature.
s4 argument_words(const char* sig)
{
    s4 words = 0;
    const char* c = sig + 1;
    for (; *c != ')' && *c != '\0'; c++) {
        bool array = false;
        while (*c == '[') {
            array = true;
            c++;
        }
        if (*c == 'L')
            while (*c != ';' && *c != '\0')
                c++;
        if (*c == '\0')
            return -1;
        words += (!array && (*c == 'J' || *c == 'D')) ? 2 : 1;
    }
    return *c == ')' ? words : -1;
}

// The resolved entry of constant-pool index i of the caller's class, or null.
void* resolved_entry(const methodblock* caller, u4 i, u1 tag)
{
    const classblock* cb = caller->clazz;
    if (cb == nullptr || cb->constantpool == nullptr || i == 0 || i >= cb->constantpool_count)
        return nullptr;
    const u1* tags = reinterpret_cast<const u1*>(cb->constantpool[0]);
    if ((tags[i] & CONSTANT_TAG_MASK) != tag || !(tags[i] & CONSTANT_RESOLVED))
        return nullptr;
    return reinterpret_cast<void*>(cb->constantpool[i]);
}

// Words popped and pushed by a field or invoke instruction; false when the
// reference is unresolved or the instruction is none of those.
bool member_effect(const methodblock* caller, u1 op, const u1* ins, s4* pop, s4* push)
{
    if (op == OP_GETSTATIC || op == OP_GETFIELD || op == OP_GETFIELD_QUICK_W) {
        auto* fb = static_cast<fieldblock*>(resolved_entry(caller, mi_be16u(ins + 1), CONSTANT_Fieldref));
        if (fb == nullptr)
            return false;
        *push = type_words(fb->signature);
        *pop = op == OP_GETSTATIC ? 0 : 1;
        return *push > 0;
    }
    const methodblock* target = nullptr;
    bool is_static = false;
    switch (op) {
    case BC_INVOKEVIRTUAL_:
    case BC_INVOKESPECIAL_:
    case BC_INVOKESTATIC_:
        target = static_cast<methodblock*>(resolved_entry(caller, mi_be16u(ins + 1), CONSTANT_Methodref));
        is_static = op == BC_INVOKESTATIC_;
        break;
    case BC_INVOKEINTERFACE_:
        target = static_cast<methodblock*>(resolved_entry(caller, mi_be16u(ins + 1), CONSTANT_InterfaceMethodref));
        break;
    case BC_INVOKENONVIRTUAL_QUICK_:
    case BC_INVOKESTATIC_QUICK_:
    case BC_INVOKEINTERFACE_QUICK_:
    case BC_INVOKEVIRTUAL_QUICK_W_:
    case BC_INVOKEVIRTUAL_QUICK_:
    case BC_INVOKEVIRTUALOBJECT_QUICK_: {
        // The quick forms keep the constant-pool index: byte 2 for the two
        // short forms, bytes 1-2 for the others; the entry is resolved.
        u4 i = (op == BC_INVOKEVIRTUAL_QUICK_ || op == BC_INVOKEVIRTUALOBJECT_QUICK_) ? ins[2] : mi_be16u(ins + 1);
        const classblock* cb = caller->clazz;
        if (cb != nullptr && cb->constantpool != nullptr && i != 0 && i < cb->constantpool_count)
            target = reinterpret_cast<methodblock*>(cb->constantpool[i]);
        is_static = op == BC_INVOKESTATIC_QUICK_;
        break;
    }
    case BC_INVOKESUPER_QUICK_: {
        const classblock* super = caller->clazz != nullptr ? caller->clazz->superclass : nullptr;
        u4 slot = mi_be16u(ins + 1);
        if (super != nullptr && super->methodtable != nullptr && slot < super->methodtable_size)
            target = super->methodtable->methods[slot];
        break;
    }
    default:
        return false;
    }
    if (target == nullptr || target->signature == nullptr)
        return false;
    const char* ret = strchr(target->signature, ')');
    s4 args = argument_words(target->signature);
    if (ret == nullptr || args < 0)
        return false;
    *push = type_words(ret + 1);
    *pop = args + (is_static ? 0 : 1);
    return *push >= 0;
}

bool stored(const u4* vector, u4 bits, u4 local, bool two)
{
    if (local + (two ? 1 : 0) >= bits)
        return true;
    return mi_bit(vector, local) || (two && mi_bit(vector, local + 1));
}

// Whether the callee stores into its parameter words [word, word + n).
bool callee_stores(const misinfo* callee, u4 word, u4 n)
{
    if (callee == nullptr || callee->argument_vector == nullptr)
        return false;
    for (u4 k = 0; k < n; k++)
        if (mi_bit(callee->argument_vector, word + k))
            return true;
    return false;
}

} // namespace

void analysis_a_invocation_parameter_loader_on_bytecode(mi_call_site* site, misinfo* caller, inlining_context* ic)
{
    call_site_param_record* p = site->params;
    if (p == nullptr || p->param_count == 0)
        return;
    method_compile_context* m = ic->m;
    u4 n = p->param_count;
    if (p->sources == nullptr)
        p->sources = static_cast<s4*>(jit_wmem_alloc(m->pool1, n * sizeof(s4)));
    for (u4 i = 0; i < n; i++)
        p->sources[i] = -1;
    // First word of each parameter; the end of parameter k is the start of k + 1.
    auto* start = static_cast<u4*>(jit_wmem_alloc(m->pool1, (n + 1) * sizeof(u4)));
    start[0] = 0;
    for (u4 i = 0; i < n; i++)
        start[i + 1] = start[i] + p->param_words[i];

    const methodblock* mb = caller->mb;
    misinfo* callee = (site->flags & MCS_TARGET_MASK) == TARGET_MISINFO ? static_cast<misinfo*>(site->target)
                                                                         : nullptr;
    bool self = (site->flags & SELF_RECURSIVE) != 0;
    bool dispatched = (site->flags & MCS_DISPATCH_MASK) != 0;
    bool own_this = !(mb->access & ACC_STATIC) && mb->nlocals > 0 && !(caller->flags & MIS_STORES_RECEIVER);

    // The locals stored to on the way back: the context's scratch words
    // (their capacity is counted in bytes).
    u4 words = (mb->nlocals + 2 + 31) / 32;
    if (ic->word_array_capacity < words * sizeof(u4)) {
        ic->word_array = static_cast<u4*>(jit_wmem_alloc(m->pool1, words * sizeof(u4)));
        ic->word_array_capacity = words * sizeof(u4);
    }
    u4* stores = ic->word_array;
    memset(stores, 0, words * sizeof(u4));

    u4 pc = site->pc;
    if (caller->leaders == nullptr || caller->starts == nullptr || mi_bit(caller->leaders, pc))
        return;
    s4 k = static_cast<s4>(n) - 1;
    s4 d = static_cast<s4>(start[n]);
    const u1* code = mb->code;
    u4 length = mb->code_length;
    while (pc > 0) {
        do
            pc--;
        while (pc > 0 && !mi_bit(caller->starts, pc));
        if (!mi_bit(caller->starts, pc))
            return;
        u1 ins[4];
        u1 op = mi_read_instruction(ic->ee, code, length, pc, ins);
        bool wide = op == BC_WIDE_;
        u1 inner = wide ? ins[1] : op;
        s4 pop = jit_opc_spec[inner][0], push = jit_opc_spec[inner][1];
        if (wide && !(is_load(inner) || is_store(inner) || inner == BC_IINC_ || inner == BC_RET_))
            return;
        if (push < 0 && !member_effect(mb, op, ins, &pop, &push))
            return;
        const u1* operands = wide ? ins + 1 : ins;

        if (push > 0 && d - push < static_cast<s4>(start[k + 1])) {
            if ((op >= OP_DUP && op <= OP_SWAP) || push > 2) {
                // Every parameter the copies cover has this pusher, unmarked;
                // one they cover in part means the stack does not fit.
                s4 low = d - push;
                while (k >= 0 && static_cast<s4>(start[k]) >= low)
                    p->sources[k--] = static_cast<s4>(pc);
                if (k >= 0 && static_cast<s4>(start[k + 1]) > low) {
                    site->flags |= MCS_KIND_RANGE;
                    return;
                }
            } else if (d != static_cast<s4>(start[k + 1]) || push != static_cast<s4>(p->param_words[k])) {
                site->flags |= MCS_KIND_RANGE;
                return;
            } else {
                u2& type = p->types[k];
                u4 word = start[k];
                u4 width = p->param_words[k];
                p->sources[k] = static_cast<s4>(pc);
                bool constant = (op >= OP_ICONST_M1 && op <= OP_ICONST_5) || (op >= OP_FCONST_0 && op <= OP_FCONST_2)
                                || op == OP_BIPUSH || op == OP_SIPUSH
                                || (op >= OP_LCONST_0 && op <= OP_DCONST_1 && width == 2)
                                || (op == OP_ACONST_NULL && !(k == 0 && dispatched));
                if (constant) {
                    type |= PT_CONSTANT;
                    if (!self && !callee_stores(callee, word, width))
                        type |= PT_SIMPLE;
                } else if (is_load(inner)) {
                    local_ref l = local_of(inner, operands, wide, OP_ILOAD, OP_ILOAD_0);
                    type |= PT_LOADED;
                    if (k == 0)
                        p->receiver_local = static_cast<int16_t>(l.index);
                    if (!stored(stores, words * 32, l.index, l.two)) {
                        type |= PT_IN_LOCAL;
                        if (self) {
                            if (l.index == word)
                                type |= PT_SAME_SLOT;
                        } else if (!callee_stores(callee, word, width)) {
                            type |= PT_SIMPLE;
                        }
                    }
                    if (k == 0 && l.index == 0 && (inner == OP_ALOAD_0 || inner == OP_ALOAD) && dispatched && own_this)
                        type |= PT_THIS;
                }
                k--;
            }
        }
        if (is_store(inner)) {
            local_ref l = local_of(inner, operands, wide, OP_ISTORE, OP_ISTORE_0);
            if (l.index + (l.two ? 1 : 0) < words * 32) {
                mi_set_bit(stores, l.index);
                if (l.two)
                    mi_set_bit(stores, l.index + 1);
            }
        } else if (inner == BC_IINC_) {
            u4 index = wide ? mi_be16u(operands + 1) : operands[1];
            if (index < words * 32)
                mi_set_bit(stores, index);
        }
        d += pop - push;
        if (k < 0 || mi_bit(caller->leaders, pc))
            return;
    }
}
