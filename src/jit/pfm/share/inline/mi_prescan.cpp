// The bytecode prescan: before a method takes part in the inlining decision
// (the method being compiled, and every callee the call-tree walk meets), its
// bytecode is scanned once for reachable blocks, its reachable instructions
// are counted and validated, its references are looked at as far as the VM
// has resolved them, and every invoke instruction becomes a call-site record.
// Also here: the loop marking of call sites, the refresh of a site's block
// position, and small operand routines of the argument analysis and of the
// quadruple generator.
//
// A malformed method (a local index outside the frame, a constant-pool index
// out of range or of the wrong kind, a branch outside the code, no constant
// pool) is rejected: the method block gets the prescan-rejected flag and the
// caller drops the record; `prescan_refusal` names the last rejection for
// the compile history.
#include <stdio.h>
#include <string.h>

#include "base/base.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_records.h"

namespace {

// Bytecodes the validation names.
constexpr u1 BC_LDC = 18, BC_LDC_W = 19, BC_LDC2_W = 20, BC_ILOAD = 21, BC_ALOAD = 25, BC_ILOAD_0 = 26;
constexpr u1 BC_ALOAD_3 = 45, BC_ISTORE = 54, BC_ASTORE = 58, BC_ISTORE_0 = 59, BC_ASTORE_0 = 75;
constexpr u1 BC_ASTORE_3 = 78, BC_IALOAD = 46, BC_SALOAD = 53, BC_IASTORE = 79, BC_SASTORE = 86;
constexpr u1 BC_IDIV = 108, BC_LDIV = 109, BC_IREM = 112, BC_LREM = 113;
constexpr u1 BC_GETSTATIC = 178, BC_PUTSTATIC = 179, BC_GETFIELD = 180, BC_PUTFIELD = 181;
constexpr u1 BC_NEW = 187, BC_NEWARRAY = 188, BC_ANEWARRAY = 189, BC_ARRAYLENGTH = 190, BC_ATHROW = 191;
constexpr u1 BC_CHECKCAST = 192, BC_MONITORENTER = 194, BC_MONITOREXIT = 195, BC_MULTIANEWARRAY = 197;
constexpr u1 BC_LDC_QUICK = 203, BC_LDC_W_QUICK = 204, BC_LDC2_W_QUICK = 205, BC_GETFIELD_QUICK = 206;
constexpr u1 BC_PUTFIELD_QUICK = 207, BC_GETFIELD2_QUICK = 208, BC_PUTFIELD2_QUICK = 209;
constexpr u1 BC_GETSTATIC_QUICK = 210, BC_PUTSTATIC_QUICK = 211, BC_GETSTATIC2_QUICK = 212;
constexpr u1 BC_PUTSTATIC2_QUICK = 213, BC_NEW_QUICK = 221, BC_ANEWARRAY_QUICK = 222;
constexpr u1 BC_MULTIANEWARRAY_QUICK = 223, BC_CHECKCAST_QUICK = 224, BC_GETFIELD_QUICK_W = 227;
constexpr u1 BC_PUTFIELD_QUICK_W = 228, BC_NONNULL_QUICK = 229;

constexpr u2 QS_LCONST_SMALL_VALUE = 0x0020;

// An unresolved reference that needs the VM's resolution.
constexpr u4 MIS_NEEDS_RESOLUTION = MIS_UNRESOLVED_REF | MIS_UNRESOLVED_STRING;

// Locals that take two slots.
bool two_slot_local(u1 op)
{
    // These are the long and double forms: 22 and 24 are lload and dload, 30 to 33 and 38 to 41
    // their short forms, and 55, 57, 63 to 66 and 71 to 74 the matching stores.
    return op == 22 || op == 24 || (op >= 30 && op <= 33) || (op >= 38 && op <= 41) || op == 55 || op == 57
           || (op >= 63 && op <= 66) || (op >= 71 && op <= 74);
}
bool local_store(u1 op) { return (op >= BC_ISTORE && op <= BC_ASTORE) || (op >= BC_ISTORE_0 && op <= BC_ASTORE_3); }
bool is_astore(const u1* ins)
{
    // A wide astore counts too, because the second byte of a wide instruction is the opcode it
    // widens. check_jsr uses this test to see whether a subroutine begins by storing its return
    // address.
    return ins[0] == BC_ASTORE || (ins[0] >= BC_ASTORE_0 && ins[0] <= BC_ASTORE_3)
           || (ins[0] == BC_WIDE_ && ins[1] == BC_ASTORE);
}

// View of the class's constant pool. The tag byte of an entry carries both its kind, under
// CONSTANT_TAG_MASK, and the resolved bit, so kinds must be compared through tag() and not on the
// raw byte.
struct pool_view {
    classblock* cb;
    u4* cp;
    const u1* tags;
    u4 count;
    // Entry 0 is no constant: its word holds the address of the tag bytes. With a count of 10 the
    // usable indexes are 1 to 9. This test must come before tag(), resolved() or a read of cp,
    // which do no range check of their own.
    bool valid(u4 i) const { return i != 0 && i < count; }
    u1 tag(u4 i) const { return tags[i] & CONSTANT_TAG_MASK; }
    bool resolved(u4 i) const { return (tags[i] & CONSTANT_RESOLVED) != 0; }
};

// State of one prescan.
struct scan {
    method_compile_context* m;
    misinfo* mis;
    EE* ee;
    methodblock* mb;
    pool_view pool;
    u4 max_locals;
    // Argument size in slots, so a long argument takes two. Locals below this number are the
    // incoming arguments.
    u4 arg_words;
    // Set before the check for disabled inlining, so a method with invokes is not taken for one
    // without them when no site gets registered.
    bool saw_invoke;
    // Collects control flow that is accepted but out of the ordinary, such as a switch that jumps
    // backward or a ret without a jsr. It becomes MIS_IRREGULAR at the end of the prescan and does
    // not reject the method.
    bool irregular;
    bool ret_seen;
};

// Local index checks: every index must lie in the frame, the second slot of
// a long or double too.
bool check_local(scan& s, u4 index, bool two_slots, bool store)
{
    // With max_locals 4, an int at index 3 passes, but a long there would need slot 4 as well and
    // is refused.
    if (index >= s.max_locals || (two_slots && index + 1 >= s.max_locals))
        return false;
    // Stores into argument slots are recorded in argument_vector, so that it names the arguments
    // the method overwrites. A long stored at index 1 of a method with 2 argument words sets bit 1
    // alone, since slot 2 is an ordinary local.
    if (store) {
        for (u4 k = 0; k < (two_slots ? 2u : 1u); k++)
            if (index + k < s.arg_words)
                mi_set_bit(s.mis->argument_vector, index + k);
    }
    return true;
}

bool check_ldc(scan& s, u4 index, bool two_words)
{
    if (!s.pool.valid(index))
        return false;
    u1 tag = s.pool.tag(index);
    if (two_words)
        return tag == CONSTANT_Long || tag == CONSTANT_Double;
    if (tag != CONSTANT_Integer && tag != CONSTANT_Float && tag != CONSTANT_String && tag != CONSTANT_Class)
        return false;
    // An unresolved string or class does not reject the method; it is noted in the flags, and the
    // constant still counts as valid.
    if ((tag == CONSTANT_String || tag == CONSTANT_Class) && !s.pool.resolved(index))
        s.mis->flags |= MIS_UNRESOLVED_STRING;
    return true;
}

bool check_allocation(scan& s, u1 op, u4 index)
{
    s.mis->allocation_count++;
    s.mis->flags |= MIS_MAY_THROW;
    // The operand of newarray is an element type and not a pool index, so it must leave before the
    // pool check; the caller passes index 0, which valid() would refuse.
    if (op == BC_NEWARRAY)
        return true;
    if (!s.pool.valid(index))
        return false;
    if (s.pool.tag(index) != CONSTANT_Class)
        return op != BC_NEW && op != BC_NEW_QUICK;
    if (!s.pool.resolved(index)) {
        s.mis->flags |= MIS_NEEDS_RESOLUTION;
        return true;
    }
    auto* cls = reinterpret_cast<classblock*>(s.pool.cp[index]);
    bool is_new = op == BC_NEW || op == BC_NEW_QUICK;
    // A resolved class may still be unusable here: not linked, not accessible from this method's
    // class, or an interface or abstract class named by new. These cases are flagged like an
    // unresolved entry, so the method stays acceptable but is not treated as fully resolved.
    if (cls == nullptr || !(cls->state & CS_LINKED) || (is_new && (cls->access & (ACC_INTERFACE | ACC_ABSTRACT)))
        || (vm.VerifyClassAccess != nullptr && !vm.VerifyClassAccess(s.mb->clazz, cls, 0)))
        s.mis->flags |= MIS_NEEDS_RESOLUTION;
    return true;
}

bool check_field(scan& s, u1 op, u4 index)
{
    s.mis->flags |= MIS_MAY_THROW;
    if (!s.pool.valid(index) || s.pool.tag(index) != CONSTANT_Fieldref)
        return false;
    if (!s.pool.resolved(index)) {
        // An unresolved field is acceptable as long as its signature can be read from the pool;
        // without one the method is rejected.
        if (get_field_signature(s.mb->clazz, index, s.m) == nullptr)
            return false;
        s.mis->flags |= MIS_NEEDS_RESOLUTION;
        return true;
    }
    bool is_static = op == BC_GETSTATIC || op == BC_PUTSTATIC || (op >= BC_GETSTATIC_QUICK && op <= BC_PUTSTATIC2_QUICK);
    bool is_put = op == BC_PUTSTATIC || op == BC_PUTFIELD || op == BC_PUTFIELD_QUICK || op == BC_PUTFIELD2_QUICK
                  || op == BC_PUTSTATIC_QUICK || op == BC_PUTSTATIC2_QUICK || op == BC_PUTFIELD_QUICK_W;
    auto* fb = reinterpret_cast<fieldblock*>(s.pool.cp[index]);
    // A static instruction on an instance field or the reverse, or a store to a final field of
    // another class, is flagged as needing resolution and not rejected here.
    if (fb == nullptr || ((fb->access & ACC_STATIC) != 0) != is_static
        || (is_put && (fb->access & ACC_FINAL) && fb->clazz != s.mb->clazz))
        s.mis->flags |= MIS_NEEDS_RESOLUTION;
    return true;
}

void check_jsr(scan& s, u4 pc, u4 len, s4 offset)
{
    misinfo* mis = s.mis;
    mis->jsr_count++;
    if (mis->jsr_count == 1) {
        u4 target = static_cast<u4>(static_cast<s4>(pc) + offset);
        u1 ins[4];
        mi_read_instruction(s.ee, s.mb->code, s.mb->code_length, target, ins);
        // The usual subroutine opens by storing its return address. In that case the entry pc and
        // the pc after the jsr are kept: a jsr at 10 of length 3 that goes to 20 gives
        // subroutine_pc 20 and subroutine_after 13. For another opening the pair 1 and -1 is
        // stored and expansion is not switched on.
        if (is_astore(ins)) {
            mis->subroutine_pc = static_cast<s4>(target);
            mis->subroutine_after = static_cast<s4>(pc + len);
            if (mis->flags & MIS_SUBROUTINE_EXPANSION)
                mis->flags |= MIS_SUBROUTINES_EXPANDED;
        } else {
            mis->subroutine_pc = 1;
            mis->subroutine_after = -1;
        }
        return;
    }
    // Expansion lasts while the method has a single jsr. The second one clears the flag and
    // restarts subroutine_pc at 1, which the increment below makes 2; since the flag is set at the
    // first jsr alone, this function does not turn it on again.
    if (mis->flags & MIS_SUBROUTINES_EXPANDED) {
        mis->subroutine_pc = 1;
        mis->flags &= ~MIS_SUBROUTINES_EXPANDED;
    }
    mis->subroutine_pc += 1;
}

void check_switch(scan& s, u1 op, u4 pc)
{
    const u1* code = s.mb->code;
    // Switch operands start at the next multiple of 4 after the opcode: for pc 5 and for pc 7 that
    // is 8, for pc 8 it is 12. The word there is the default offset, and an offset below 1 jumps
    // backward or to the switch itself.
    u4 p = (pc + 4) & ~3u;
    if (mi_be32(code + p) < 1)
        s.irregular = true;
    // A tableswitch holds its low and high bounds after the default, so bounds 3 and 7 give 5
    // entries; a lookupswitch holds the number of its pairs.
    u4 n = op == BC_TABLESWITCH_ ? static_cast<u4>(mi_be32(code + p + 8) - mi_be32(code + p + 4) + 1)
                                 : static_cast<u4>(mi_be32(code + p + 4));
    for (u4 i = 0; i < n; i++) {
        // Table offsets lie 4 bytes apart. Lookup pairs take 8 bytes with the match value first,
        // so the first offset is also at p + 12 and the next at p + 20.
        u4 at = op == BC_TABLESWITCH_ ? p + 12 + 4 * i : p + 12 + 8 * i;
        if (mi_be32(code + at) < 1)
            s.irregular = true;
    }
}

bool is_quick_invoke(u1 op)
{
    return (op >= BC_INVOKEVIRTUAL_QUICK_ && op <= BC_INVOKEVIRTUALOBJECT_QUICK_) || op == BC_INVOKEVIRTUAL_QUICK_W_;
}

bool check_invoke(scan& s, u1 op, const u1* ins, u4 pc, u4 len)
{
    s.mis->invoke_count++;
    s.mis->flags |= MIS_MAY_THROW;
    s.saw_invoke = true;
    methodblock* target = nullptr;
    const char* signature = nullptr;
    int resolved = 1;
    bool unresolved_entry = false;
    const u1* code = s.mb->code;
    if (op >= BC_INVOKEVIRTUAL_ && op <= BC_INVOKEINTERFACE_) {
        u4 index = mi_be16u(code + pc + 1);
        u1 want = op == BC_INVOKEINTERFACE_ ? CONSTANT_InterfaceMethodref : CONSTANT_Methodref;
        // The pool entry must be of the kind the opcode asks for: an interface method for
        // invokeinterface and a plain method for the other three forms. A mismatch rejects the
        // method.
        if (!s.pool.valid(index) || s.pool.tag(index) != want)
            return false;
        if (s.pool.resolved(index)) {
            target = reinterpret_cast<methodblock*>(s.pool.cp[index]);
        } else {
            const char *name, *cls;
            if (get_method_name_sig_and_clname(s.mb->clazz, index, s.m, 1, &name, &signature, &cls) != 0)
                return false;
            unresolved_entry = true;
            // A reported success is not enough: the target is read after the pool's tag shows the
            // entry as resolved, because until then the word need not hold a method block.
            resolved = jit_resolve_method_under_java_lang(s.mb->clazz, index, cls, name, signature, s.ee) != 0;
            if (resolved && s.pool.resolved(index))
                target = reinterpret_cast<methodblock*>(s.pool.cp[index]);
            else
                resolved = 0;
        }
    } else if (op == BC_INVOKESUPER_QUICK_) {
        u4 slot = mi_be16u(code + pc + 1);
        // This form carries a method table slot and not a pool index. A missing superclass or
        // table, or a slot past its end, leaves the target null, which makes the call unresolved
        // and does not reject the method.
        classblock* super = s.mb->clazz->superclass;
        if (super != nullptr && super->methodtable != nullptr && slot < super->methodtable_size)
            target = super->methodtable->methods[slot];
    } else {
        // These two quick forms keep their index in one byte, the second operand byte, so it can
        // be at most 255; the other quick forms that arrive here use a two-byte index.
        u4 index = (op == BC_INVOKEVIRTUAL_QUICK_ || op == BC_INVOKEVIRTUALOBJECT_QUICK_) ? ins[2]
                                                                                         : mi_be16u(code + pc + 1);
        if (!s.pool.valid(index))
            return false;
        target = reinterpret_cast<methodblock*>(s.pool.cp[index]);
    }
    if (target == nullptr)
        resolved = 0;
    // With inlining switched off the call is counted and validated but gets no call-site record,
    // and its missing target is not flagged either.
    if (compile_option_flag & OPT1_NINLINING)
        return true;
    if (target == nullptr)
        s.mis->flags |= MIS_UNRESOLVED_REF;
    u4 slot = target != nullptr ? target->slot : 0;
    int kind = resolve_a_method(op, &resolved, s.mb, &target, &slot);
    if (unresolved_entry)
        s.mis->flags |= MIS_NEEDS_RESOLUTION;
    // resolve_a_method gets the address of the target and may change it, so the signature is taken
    // again afterwards. If there is no target, the signature read from an unresolved pool entry
    // stays in use.
    if (target != nullptr)
        signature = target->signature;
    u4 next = pc + len;
    // A call counts as a tail call when the instruction right after it is one of the returns. For
    // an invoke at pc 4 of length 3 that is the byte at pc 7, and the length test keeps an invoke
    // that ends the code from reading past it.
    int tail = next < s.mb->code_length && s.mb->code[next] >= BC_IRETURN_ && s.mb->code[next] <= BC_RETURN_;
    return check_and_register_invocation_info(s.m, s.mis, resolved, target, signature, kind, pc, tail,
                                              is_quick_invoke(op)) == 0;
}

// One instruction of the walk; false rejects the method.
bool check_instruction(scan& s, u4 pc, u4 len, const u1* ins)
{
    u1 op = ins[0];
    const u1* code = s.mb->code;
    if (op >= BC_ILOAD && op <= BC_ALOAD)
        return check_local(s, ins[1], two_slot_local(op), false);
    // Each type has four short forms in a row, so the remainder is the local index: opcode 33 is
    // lload_3, and (33 - 26) % 4 is 3.
    if (op >= BC_ILOAD_0 && op <= BC_ALOAD_3)
        return check_local(s, static_cast<u4>(op - BC_ILOAD_0) % 4, two_slot_local(op), false);
    if (op >= BC_ISTORE && op <= BC_ASTORE)
        return check_local(s, ins[1], two_slot_local(op), true);
    if (op >= BC_ISTORE_0 && op <= BC_ASTORE_3)
        return check_local(s, static_cast<u4>(op - BC_ISTORE_0) % 4, two_slot_local(op), true);
    // An iinc writes its local, so it is checked as a store and marks an incremented argument as
    // overwritten.
    if (op == BC_IINC_)
        return check_local(s, ins[1], false, true);
    if (op == BC_WIDE_) {
        u1 inner = code[pc + 1];
        u4 index = mi_be16u(code + pc + 2);
        if (inner == BC_RET_) {
            s.mis->return_count++;
            s.ret_seen = true;
            // With expansion on, a ret beyond the pc that follows the jsr makes the method
            // irregular: after a jsr at 10 of length 3 a ret at 20 does, one at 13 does not. The
            // test sees a jsr that the walk has already passed, since the walk goes in code order.
            if ((s.mis->flags & MIS_SUBROUTINES_EXPANDED) && static_cast<s4>(pc) > s.mis->subroutine_after)
                s.irregular = true;
            return check_local(s, index, false, false);
        }
        if (inner == BC_IINC_)
            return check_local(s, index, false, true);
        if ((inner >= BC_ILOAD && inner <= BC_ALOAD) || local_store(inner))
            return check_local(s, index, two_slot_local(inner), local_store(inner));
        return false;
    }
    if (op == BC_RET_) {
        s.mis->return_count++;
        s.ret_seen = true;
        if ((s.mis->flags & MIS_SUBROUTINES_EXPANDED) && static_cast<s4>(pc) > s.mis->subroutine_after)
            s.irregular = true;
        return check_local(s, ins[1], false, false);
    }
    switch (op) {
    case BC_LDC: case BC_LDC_QUICK:
        return check_ldc(s, ins[1], false);
    case BC_LDC_W: case BC_LDC_W_QUICK:
        return check_ldc(s, mi_be16u(code + pc + 1), false);
    case BC_LDC2_W: case BC_LDC2_W_QUICK:
        return check_ldc(s, mi_be16u(code + pc + 1), true);
    case BC_NEW: case BC_NEW_QUICK: case BC_ANEWARRAY: case BC_ANEWARRAY_QUICK: case BC_MULTIANEWARRAY:
    case BC_MULTIANEWARRAY_QUICK:
        return check_allocation(s, op, mi_be16u(code + pc + 1));
    case BC_NEWARRAY:
        return check_allocation(s, op, 0);
    case BC_GETSTATIC: case BC_PUTSTATIC: case BC_GETFIELD: case BC_PUTFIELD: case BC_GETSTATIC_QUICK:
    case BC_PUTSTATIC_QUICK: case BC_GETSTATIC2_QUICK: case BC_PUTSTATIC2_QUICK: case BC_GETFIELD_QUICK_W:
    case BC_PUTFIELD_QUICK_W:
        return check_field(s, op, mi_be16u(code + pc + 1));
    case BC_GETFIELD_QUICK: case BC_PUTFIELD_QUICK: case BC_GETFIELD2_QUICK: case BC_PUTFIELD2_QUICK:
        return check_field(s, op, ins[2]);
    case BC_IDIV: case BC_LDIV: case BC_IREM: case BC_LREM: case BC_ARRAYLENGTH: case BC_ATHROW:
    case BC_MONITORENTER: case BC_MONITOREXIT: case BC_CHECKCAST: case BC_CHECKCAST_QUICK: case BC_NONNULL_QUICK:
    case BC_INVOKEIGNORED_QUICK_:
        s.mis->flags |= MIS_MAY_THROW;
        return true;
    case BC_JSR_:
        check_jsr(s, pc, len, mi_be16(code + pc + 1));
        return true;
    case BC_JSR_W_:
        check_jsr(s, pc, len, mi_be32(code + pc + 1));
        return true;
    case BC_TABLESWITCH_: case BC_LOOKUPSWITCH_:
        check_switch(s, op, pc);
        return true;
    default:
        break;
    }
    if ((op >= BC_IALOAD && op <= BC_SALOAD) || (op >= BC_IASTORE && op <= BC_SASTORE)) {
        s.mis->flags |= MIS_MAY_THROW;
        return true;
    }
    if (op >= BC_IRETURN_ && op <= BC_RETURN_) {
        s.mis->return_count++;
        return true;
    }
    if ((op >= BC_INVOKEVIRTUAL_ && op <= BC_INVOKEINTERFACE_)
        || (op >= BC_INVOKEVIRTUAL_QUICK_ && op <= BC_INVOKEVIRTUALOBJECT_QUICK_) || op == BC_INVOKEVIRTUAL_QUICK_W_)
        return check_invoke(s, op, ins, pc, len);
    return true;
}

u4 popcount_bits(const u4* v, u4 bytes)
{
    u4 n = 0;
    for (u4 i = 0; i < bytes / 4; i++)
        n += static_cast<u4>(__builtin_popcount(v[i]));
    return n;
}

// The inlining context's scratch vector and word array, grown to fit.
void scratch_for(method_compile_context* m, inlining_context* ic, u4 vector_bytes, u4 word_bytes)
{
    // The buffers are kept in the context and replaced when a longer method needs more room, so a
    // pointer taken from the context earlier may name the old buffer after this call.
    if (ic->pc_vector_capacity < vector_bytes) {
        ic->pc_vector = static_cast<u4*>(jit_wmem_alloc(m->pool1, vector_bytes));
        ic->pc_vector_capacity = vector_bytes;
    }
    // The vector is cleared on each call, because a reused buffer still holds the bits of the
    // previous method. The word array is not cleared, so its users must fill what they read.
    memset(ic->pc_vector, 0, vector_bytes);
    if (ic->word_array_capacity < word_bytes) {
        ic->word_array = static_cast<u4*>(jit_wmem_alloc(m->pool1, word_bytes));
        ic->word_array_capacity = word_bytes;
    }
}

// The last rejection's words (compiles run one at a time).
char refusal[64];

int reject(methodblock* mb)
{
    // The mark goes into the method block and so outlives this compile's record. The result 1 is
    // the failure value that prescan_bytecode passes on to its caller.
    mb->jit_flags |= MBJ_PRESCAN_REJECTED;
    return 1;
}

int reject_at(methodblock* mb, u4 pc, u1 opcode)
{
    // The longest text, with a three-digit opcode and a ten-digit pc, is 57 characters and fits
    // the buffer.
    snprintf(refusal, sizeof refusal, "front end: bytecode refused (opcode %u at pc %u)", opcode, pc);
    return reject(mb);
}

} // namespace

// Null after a successful prescan, and also after a rejection that has no single instruction to
// blame, such as a missing constant pool or a failed flow scan.
const char* prescan_refusal() { return refusal[0] != '\0' ? refusal : nullptr; }

int prescan_bytecode(method_compile_context* m, misinfo* mis, EE* ee)
{
    refusal[0] = '\0';
    methodblock* mb = mis->mb;
    u4 length = mb->code_length;
    u4 vector = mi_pc_vector_bytes(length);
    u4 args = mb->args_size;
    // One allocation holds three bit vectors over the pcs, followed by the argument bits rounded
    // up to 8 bytes: 3 argument words take 8 bytes, 65 take 16, and none take nothing. The sizes
    // are in bytes, but the pointer steps below are in words, hence the division by 4.
    u4 total = 3 * vector + 8 * ((args + 63) / 64);
    auto* bits = static_cast<u4*>(jit_wmem_alloc(m->pool1, total));
    memset(bits, 0, total);
    mis->leaders = bits;
    mis->live_leaders = bits + vector / 4;
    mis->starts = bits + 2 * vector / 4;
    mis->argument_vector = bits + 3 * vector / 4;
    inlining_context local_ic;
    inlining_context* ic = m->inlining;
    // Without an inlining context a zeroed local one serves for this call. Its capacities are 0,
    // so the scratch buffers are allocated anew.
    if (ic == nullptr) {
        memset(&local_ic, 0, sizeof local_ic);
        ic = &local_ic;
    }
    scratch_for(m, ic, vector, 4 * (length + 1));
    if (mb->clazz == nullptr || mb->clazz->constantpool == nullptr)
        return reject(mb);
    // This must run before the walk, which relies on the leader vectors to tell reachable blocks
    // from dead ones.
    if (mi_flow_scan(ee, mb, mis->leaders, mis->live_leaders, mis->starts, ic->word_array) != 0)
        return reject(mb);

    scan s{};
    s.m = m;
    s.mis = mis;
    s.ee = ee;
    s.mb = mb;
    u4* cp = mb->clazz->constantpool;
    s.pool = {mb->clazz, cp, reinterpret_cast<const u1*>(cp[0]), mb->clazz->constantpool_count};
    s.max_locals = mb->nlocals;
    s.arg_words = args;
    for (u4 pc = 0; pc < length;) {
        // A leader that is not live starts a dead block, and the walk moves on to the next live
        // leader. Dead code is therefore neither counted nor validated, and an invoke in it gets
        // no site. Dead bytes need not decode as instructions, so the skip goes byte by byte.
        if (mi_bit(mis->leaders, pc) && !mi_bit(mis->live_leaders, pc)) {
            while (pc < length && !mi_bit(mis->live_leaders, pc))
                pc++;
            continue;
        }
        u1 ins[4];
        mi_read_instruction(ee, mb->code, length, pc, ins);
        u4 len = mi_instruction_length(mb->code, length, pc);
        if (len == 0)
            return reject_at(mb, pc, ins[0]);
        mis->instruction_count++;
        if (!check_instruction(s, pc, len, ins))
            return reject_at(mb, pc, ins[0]);
        pc += len;
    }
    mis->block_count = popcount_bits(mis->live_leaders, vector);
    // This has to wait for the end of the walk, as a ret may come before its jsr in code order.
    if (s.ret_seen && mis->jsr_count == 0)
        s.irregular = true;

    // A method without any invoke instruction is stack-frame-traversal safe;
    // a method whose sites were not registered (NINLINING) is not thereby safe.
    if (!s.saw_invoke) {
        mb->jit_flags |= MBJ_FRAME_SAFE;
    } else {
        mi_call_site* reversed = nullptr;
        // Turns the list of sites round in place. detect_invocations_within_loop needs the sites
        // in ascending pc, because its cursor moves forward alone and would stop at the first site
        // out of order.
        for (mi_call_site* c = mis->call_sites; c != nullptr;) {
            mi_call_site* next = c->next;
            c->next = reversed;
            reversed = c;
            c = next;
        }
        mis->call_sites = reversed;
    }
    if (s.irregular)
        mis->flags |= MIS_IRREGULAR;
    // Local 0 of an instance method is the receiver, so bit 0 says that the method overwrites it.
    // The test on args comes first, because with no argument words the vector has no storage.
    if (args > 0 && !(mb->access & ACC_STATIC) && mi_bit(mis->argument_vector, 0))
        mis->flags |= MIS_STORES_RECEIVER;
    return 0;
}

misinfo* setup_misinfo_for_analyzed_invocation(method_compile_context* m, methodblock* mb, misinfo* caller, EE* ee)
{
    misinfo* mis = mi_prescan_a_method(m, mb, caller);
    if (mis == nullptr)
        return nullptr;
    if (prescan_bytecode(m, mis, ee) == 0)
        return mis;
    // Drop the record from its bucket again.
    inlining_context* ic = m->inlining;
    if (ic != nullptr) {
        // The chain is found by code length, which must match the way the record was filed.
        // Walking the links and not the records lets the first record of a bucket be removed like
        // any other. If the record stayed, a later lookup could find a rejected method.
        for (misinfo** link = &ic->buckets[mb->code_length & (MI_BUCKETS - 1)]; *link != nullptr;
             link = &(*link)->hash_next) {
            if (*link == mis) {
                *link = mis->hash_next;
                break;
            }
        }
    }
    return nullptr;
}

// Marks the call sites inside loops: the sites from a backward branch's
// target up to the branch's own block.
void detect_invocations_within_loop(misinfo* mis, inlining_context* ic)
{
    methodblock* mb = mis->mb;
    u4 length = mb->code_length;
    // Without a large enough word array nothing is marked, and the sites keep the flags they had.
    if (ic == nullptr || ic->word_array == nullptr || ic->word_array_capacity < 4 * (length + 1))
        return;
    mi_call_site** cursor_at = reinterpret_cast<mi_call_site**>(ic->word_array);
    // The cursor recorded at each block start; a marker for "none".
    mi_call_site* const none = reinterpret_cast<mi_call_site*>(uintptr_t{1});
    // Null cannot stand for an unvisited pc, because it is a valid cursor for a block that starts
    // after the last site.
    for (u4 pc = 0; pc <= length; pc++)
        cursor_at[pc] = none;
    mi_call_site* cursor = mis->call_sites;
    const u1* code = mb->code;
    u4 pc = 0;
    while (pc < length) {
        if (!mi_bit(mis->live_leaders, pc)) {
            pc++;
            continue;
        }
        // Recorded before the block's own sites are passed, so a block that branches back to its
        // own start marks the sites inside it.
        cursor_at[pc] = cursor;
        u4 last = pc;
        do {
            while (cursor != nullptr && cursor->pc == pc)
                cursor = cursor->next;
            last = pc;
            u4 len = mi_instruction_length(code, length, pc);
            if (len == 0)
                return;
            // When the block ends, last is the pc of its final instruction, the one place where a
            // branch can close a loop, and the cursor stands at the first site after the block.
            pc += len;
        } while (pc < length && !mi_bit(mis->leaders, pc));
        u1 op = code[last];
        auto mark_from = [&](s4 offset) {
            if (offset >= 0)
                return;
            s4 target = static_cast<s4>(last) + offset;
            if (target < 0)
                return;
            // A backward target has been passed already, so its cursor is known if it starts a
            // live block. Take sites at 4, 12 and 20 and blocks starting at 0 and 10: a branch at
            // 16 with offset -6 goes to 10, whose cursor is site 12, while the current cursor is
            // site 20, so site 12 alone is marked.
            mi_call_site* from = cursor_at[target];
            if (from == none || from == cursor)
                return;
            for (mi_call_site* c = from; c != nullptr && c != cursor; c = c->next)
                c->flags |= MCS_IN_LOOP;
        };
        if (mi_is_conditional_branch(op) || op == BC_GOTO_) {
            mark_from(mi_be16(code + last + 1));
        } else if (op == BC_GOTO_W_) {
            mark_from(mi_be32(code + last + 1));
        } else if (op == BC_TABLESWITCH_ || op == BC_LOOKUPSWITCH_) {
            u4 p = (last + 4) & ~3u;
            // Switch offsets count from the switch opcode, as those of other branches do, so the
            // same helper serves the default and each entry.
            mark_from(mi_be32(code + p));
            u4 n = op == BC_TABLESWITCH_ ? static_cast<u4>(mi_be32(code + p + 8) - mi_be32(code + p + 4) + 1)
                                         : static_cast<u4>(mi_be32(code + p + 4));
            for (u4 i = 0; i < n; i++)
                mark_from(mi_be32(code + (op == BC_TABLESWITCH_ ? p + 12 + 4 * i : p + 12 + 8 * i)));
        }
    }
}

int generate_xconst_from_bytecode(quadruple** out, const u1* bytecode, method_compile_context* m)
{
    quadruple* q = take_free_quadruple(m);
    // Clears what an earlier use may have left; the subcode in particular is only ORed into below.
    memset(q, 0, sizeof *q);
    u1 op = bytecode[0];
    u1 opcode = OPC_ICONST;
    // An opcode outside 1 to 17 matches none of the cases and comes out as the integer constant -1
    // with result 0, so the caller must pass constant-pushing opcodes only.
    s4 value = -1;
    if (op == 1) {
        opcode = OPC_ACONST, value = 0;
    } else if (op >= 2 && op <= 8) {
        // Opcode 2 is iconst_m1 and gives -1, 3 gives 0 and 8 gives 5.
        value = op - 3;
    } else if (op == 9 || op == 10) {
        opcode = OPC_LCONST, value = -(op - 9);
    } else if (op >= 11 && op <= 13) {
        opcode = OPC_FCONST, value = -(op - 11);
    } else if (op == 14 || op == 15) {
        opcode = OPC_DCONST, value = -(op - 14);
    } else if (op == 16) {
        // The operand byte is signed: 0xFF gives -1, not 255.
        value = static_cast<int8_t>(bytecode[1]);
    } else if (op == 17) {
        value = mi_be16(bytecode + 1);
    }
    q->opcode = opcode;
    q->value = static_cast<u4>(value);
    // A long constant carries the front end's mark of a value within the
    // signed 32-bit range (its value word holds the whole value).
    if (opcode == OPC_LCONST)
        q->subcode |= QS_LCONST_SMALL_VALUE;
    *out = q;
    return 0;
}

s4 get_xload_index(const u1* bytecode)
{
    u1 op = bytecode[0];
    // The index is returned for loads alone; another opcode gives -1. For a wide instruction the
    // index is the two bytes after the widened opcode, and that opcode is not looked at, so the
    // caller must know it is a load.
    if (op >= 21 && op <= 25)
        return bytecode[1];
    if (op >= 26 && op <= 45)
        return (op - 26) % 4;
    if (op == BC_WIDE_)
        return static_cast<s4>(mi_be16u(bytecode + 2));
    return -1;
}
