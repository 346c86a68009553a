// The type verifier's rules per instruction (verify_types.cpp describes the
// verification): constant-pool operands, protected access, fields, invokes,
// arrays, new, subroutines and returns, and `execute`, the switch over every
// opcode that applies them to the current state.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interp.h"
#include "verify_types.h"

namespace tverify {

// ---------------------------------------------------------------------------
// Constant-pool operands
// ---------------------------------------------------------------------------

// The verifier runs before any instruction of the class executes, so the
// constant pool's original words are still in place; it reads the copy the
// reader keeps anyway.
const char* cp_utf8(tverifier& v, u4 index) { return reinterpret_cast<const char*>(vm_cp_raw(v.cb->constantpool)[index]); }
// A class entry's raw word holds the index of its name string, so this takes two lookups: index to
// name index, then name index to characters.
const char* cp_class_name(tverifier& v, u4 index) { return cp_utf8(v, vm_cp_raw(v.cb->constantpool)[index]); }

// The pointers are borrowed from the constant pool's strings, and nothing here copies or frees
// them. `sig` is a field descriptor such as "J" or a method descriptor such as "(IJ)V", depending
// on the entry that was read.
struct member_ref {
    const char* clazz;
    const char* name;
    const char* sig;
};

// A field or method entry packs two indexes into one word: the class in the high 16 bits, the
// name-and-type entry in the low 16. That entry packs name and descriptor the same way. With
// raw[index] = 0x0005000C the class is entry 5 and the pair is entry 12; raw[12] = 0x00070008 then
// gives name 7 and descriptor 8.
member_ref cp_member(tverifier& v, u4 index)
{
    const u4* raw = vm_cp_raw(v.cb->constantpool);
    u4 w = raw[index];
    u4 nat = raw[w & 0xFFFF];
    return member_ref{cp_class_name(v, w >> 16), cp_utf8(v, nat >> 16), cp_utf8(v, nat & 0xFFFF)};
}

// The superclass of the verified class named `name`, or 0 when `name` is not
// one of its superclasses.
classblock* superclass_named(tverifier& v, const char* name)
{
    // The walk starts one level up, so the verified class's own name finds nothing unless a
    // superclass has it too. check_protected and the invokespecial rule in do_invoke count on that
    // and treat the class itself separately.
    for (classblock* c = v.cb->superclass; c; c = c->superclass) {
        if (std::strcmp(c->name, name) == 0)
            return c;
    }
    return nullptr;
}

// Protected members of a superclass in another package are reached only
// through this class or its subclasses.
bool check_protected(tverifier& v, const member_ref& m, bool is_method, vtype receiver)
{
    // Null has no class to compare, so the protected rule cannot reject it.
    if (kind_of(receiver) == VT_NULL)
        return true;
    // The rule concerns inherited members only. A reference naming this class itself or an
    // unrelated class gives null here and passes.
    classblock* ref = superclass_named(v, m.clazz);
    if (!ref)
        return true;
    // The package test below uses the class recorded in the member that was found, which can
    // differ from the class the reference names.
    classblock* owner;
    u2 access;
    if (is_method) {
        methodblock* mb = vm_find_method(ref, m.name, m.sig);
        if (!mb)
            return true;        // resolution raises NoSuchMethodError
        owner = mb->clazz;
        access = mb->access;
    } else {
        // As with methods, a field that isn't found is not an error of this check.
        fieldblock* fb = vm_find_field(ref, m.name, m.sig);
        if (!fb)
            return true;
        owner = fb->clazz;
        access = fb->access;
    }
    // Only a member that is both protected and from another package goes on to the receiver test.
    if (!(access & ACC_PROTECTED) || vm_same_package(owner->name, v.cb->name))
        return true;
    // Arrays answer Object's protected clone() (their own public one).
    if (is_method && name_of(v, receiver)[0] == '[' && std::strcmp(m.name, "clone") == 0)
        return true;
    // Three-way result: negative means the question could not be answered and verification stops,
    // 0 means not assignable, positive means assignable. Only the 0 case reports a message here.
    // The test on `r < 0` has to come first, because a negative value would also count as true in
    // the conditional below.
    int r = names_assignable(v, name_of(v, receiver), v.cb->name);
    if (r < 0)
        return false;
    return r ? true : fail(v, "Bad access to protected data");
}

// ---------------------------------------------------------------------------
// Instructions
// ---------------------------------------------------------------------------

bool do_field(tverifier& v, u1 op, u4 index)
{
    // Field instructions share the decoding of the reference; the switch then applies each one's
    // stack effect. A static access touches only the value, the other two also need a receiver.
    member_ref m = cp_member(v, index);
    // Two slots, because a long or double field takes two words; `n` says how many are used.
    vtype ft[2];
    const char* s = m.sig;
    int n = descriptor_type(v, s, ft);
    // descriptor_type reports trouble through v.failed and not through its return value, so the
    // flag must be read before `ft` and `n` are used.
    if (v.failed)
        return false;
    vtype owner = ref_named(v, m.clazz);
    switch (op) {
    case OPC_GETSTATIC:
        return push_words(v, ft, n);
    case OPC_PUTSTATIC:
        return pop_typed(v, ft, n);
    case OPC_GETFIELD: {
        vtype recv;
        if (!pop_reference(v, &recv))
            return false;
        int r = assignable(v, recv, owner);
        if (r < 0)
            return false;
        if (!r)
            return fail(v, "Incompatible type for getting or setting field");
        // The result is pushed only once the receiver has passed the protected check, which needs
        // the receiver's type as it was popped.
        return check_protected(v, m, false, recv) && push_words(v, ft, n);
    }
    default: {     // putfield
        // The value lies above the receiver on the stack, so it has to be popped first.
        if (!pop_typed(v, ft, n))
            return false;
        vtype recv;
        // pop_any takes whatever type is there, so an uninitialized `this` reaches the test below.
        // The price is that the reference test, which pop_reference makes for getfield, has to be
        // made by hand further down.
        if (!pop_any(v, &recv))
            return false;
        if (kind_of(recv) == VT_UNINIT_THIS) {
            // A constructor may set its own class's fields before super().
            if (std::strcmp(m.clazz, v.cb->name) != 0)
                return fail(v, "Bad access to a field of an uninitialized object");
            // Only the fields declared by this class are searched, and both name and descriptor
            // must match, so an inherited field named through this class is refused before
            // super(). A match ends the instruction at once: the value has been checked and
            // popped, and putfield pushes nothing.
            for (u2 i = 0; i < v.cb->fields_count; i++) {
                fieldblock* fb = &v.cb->fields[i];
                if (std::strcmp(fb->name, m.name) == 0 && std::strcmp(fb->signature, m.sig) == 0)
                    return true;
            }
            return fail(v, "Bad access to a field of an uninitialized object");
        }
        if (!is_reference(recv))
            return fail(v, "Expecting to find object/array on stack");
        int r = assignable(v, recv, owner);
        if (r < 0)
            return false;
        if (!r)
            return fail(v, "Incompatible type for getting or setting field");
        return check_protected(v, m, false, recv);
    }
    }
}

// Models a call on the current stack: the arguments come off first, then the receiver unless the
// call is static, and last the result goes on. A constructor call takes a path of its own, because
// it also changes the type of the object it initializes.
bool do_invoke(tverifier& v, u1 op, u4 index)
{
    member_ref m = cp_member(v, index);
    // Arguments, checked from the last one down.
    vtype args[2 * 256];
    // `words[i]` is the size of parameter i, whose types start at args[2 * i]. Each parameter has
    // two slots reserved whether it fills one or both.
    int words[256];
    int nargs = 0;
    const char* s = m.sig + 1;
    while (*s != ')') {
        // Tested before the arrays are written, so index 255 is the last one used. The limit also
        // bounds the loop, since v.failed is read only after it.
        if (nargs == 256)
            return fail(v, "Too many arguments in signature");
        // descriptor_type moves `s` past the descriptor it reads, which is what brings the loop to
        // the closing parenthesis.
        words[nargs] = descriptor_type(v, s, &args[2 * nargs]);
        nargs++;
    }
    if (v.failed)
        return false;
    // The last argument is on top of the stack. For "(IJ)V" the two words of the long are popped
    // first, then the int.
    for (int i = nargs - 1; i >= 0; i--) {
        if (!pop_typed(v, &args[2 * i], words[i]))
            return false;
    }
    // Steps over ')' to the return type.
    s++;
    vtype ret[2];
    int nret = descriptor_type(v, s, ret);
    if (v.failed)
        return false;
    vtype owner = ref_named(v, m.clazz);
    bool is_init = std::strcmp(m.name, "<init>") == 0;
    if (op == OPC_INVOKESPECIAL && is_init) {
        vtype recv;
        if (!pop_any(v, &recv))
            return false;
        vtype made;
        // The type made by do_new carries the pc of its `new`. The class is read back from that
        // instruction's operand: for a `new` at pc 10, from the two bytes at 11 and 12.
        if (kind_of(recv) == VT_UNINIT) {
            u4 new_pc = data_of(recv);
            const char* made_name = cp_class_name(v, read_u2(v.code + new_pc + 1));
            // The names must be equal. A superclass's constructor is not enough for an object made
            // by `new`, since the object would then count as initialized without its own class's
            // constructor.
            if (std::strcmp(made_name, m.clazz) != 0)
                return fail(v, "Call to wrong initialization method");
            made = owner;
        } else if (kind_of(recv) == VT_UNINIT_THIS) {
            // Inside a constructor the call may be this(...) or super(...). A class without a
            // superclass has only the first choice, hence the null test.
            bool own = std::strcmp(m.clazz, v.cb->name) == 0;
            bool super = v.cb->superclass && std::strcmp(m.clazz, v.cb->superclass->name) == 0;
            if (!own && !super)
                return fail(v, "Call to wrong initialization method");
            // The object becomes an instance of the verified class even when the constructor
            // called is the superclass's.
            made = ref_named(v, v.cb->name);
            // do_return refuses a plain return while this flag is set.
            v.cur->this_uninit = 0;
        } else {
            return fail(v, "Expecting to find uninitialized object on stack");
        }
        // Copies of the reference may lie on the stack and in locals, as after `new` followed by
        // `dup`. All of them name the same object, so they must change type together; otherwise
        // the copy left by `dup` would stay unusable.
        replace_everywhere(v, recv, made);
        return push_words(v, ret, nret);
    }
    if (op != OPC_INVOKESTATIC) {
        vtype recv;
        if (!pop_reference(v, &recv))
            return false;
        // For invokeinterface the popped receiver only has to be a reference; its class is not
        // compared with the interface here.
        if (op == OPC_INVOKEVIRTUAL || op == OPC_INVOKESPECIAL) {
            int r = assignable(v, recv, owner);
            if (r < 0)
                return false;
            if (!r)
                return fail(v, "Incompatible object argument for function call");
        }
        if (op == OPC_INVOKESPECIAL) {
            // A private method of this class or a superclass method called
            // on this class's objects.
            if (std::strcmp(m.clazz, v.cb->name) != 0 && !superclass_named(v, m.clazz))
                return fail(v, "Bad invokespecial instruction: current class isn't assignable to reference class");
            // The receiver must also be an object of this class. If B and C both extend A, code in
            // B calling A's method through invokespecial on a C passes the test against A above
            // but fails here.
            int r = assignable(v, recv, ref_named(v, v.cb->name));
            if (r < 0)
                return false;
            if (!r)
                return fail(v, "Incompatible object argument for function call");
        }
        // invokespecial needs no protected check, because its receiver has just been shown to be
        // assignable to this class, which is what that check asks for.
        if (op == OPC_INVOKEVIRTUAL && !check_protected(v, m, true, recv))
            return false;
    }
    return push_words(v, ret, nret);
}

// Primitive array instructions: the array type they accept (null always).
bool pop_array_of(tverifier& v, const char* a, const char* b)
{
    // The names are compared exactly, since arrays of primitives have no subtypes among each
    // other. `b` is a second accepted type or null; baload and bastore use it because they serve
    // both byte and boolean arrays.
    vtype t;
    if (!pop_reference(v, &t))
        return false;
    if (kind_of(t) == VT_NULL)
        return true;
    const char* n = name_of(v, t);
    if (std::strcmp(n, a) == 0 || (b && std::strcmp(n, b) == 0))
        return true;
    return fail(v, "Expecting to find array of the instruction's type on stack");
}

// aaload/aastore: an array of references or arrays (or null); its element
// type in *elem (null for a null array).
bool pop_reference_array(tverifier& v, vtype* elem)
{
    vtype t;
    if (!pop_reference(v, &t))
        return false;
    // An element loaded from a null array is given the null type, so that aaload has something to
    // push and the code after it can still be verified.
    if (kind_of(t) == VT_NULL) {
        *elem = mk(VT_NULL);
        return true;
    }
    const char* n = name_of(v, t);
    // "[[I" passes, as its elements are arrays, while "[I" is refused because its elements are
    // ints.
    if (n[0] != '[' || is_primitive_descriptor(n[1]))
        return fail(v, "Expecting to find array of objects or arrays on stack");
    *elem = element_of(v, n);
    return !v.failed;
}

// An uninitialized object is known only by the pc of its `new`, so two objects from the same
// instruction would have equal types, and initializing one would mark both through
// replace_everywhere. Older ones therefore must not survive: a copy on the stack is an error, and
// a copy in a local is made unusable before the new type is pushed.
bool do_new(tverifier& v)
{
    vtype t = mk(VT_UNINIT, v.pc);
    vtype* s = stack_of(v, v.cur);
    for (u4 i = 0; i < v.cur->sp; i++) {
        if (s[i] == t)
            return fail(v, "Uninitialized object of this new is still on the stack");
    }
    // An object of an earlier run of this `new` left in a local is unusable.
    vtype* l = locals_of(v.cur);
    for (u4 i = 0; i < v.nlocals; i++) {
        if (l[i] == t)
            l[i] = mk(VT_TOP);
    }
    return push(v, t);
}

// Contexts form a tree of subroutine calls, with 0 for code outside any subroutine. Each has the
// context it was called from, the pc of its jsr, the entry and the return address. Keeping one
// context per calling context and jsr tells apart the callers of a shared subroutine, and do_ret
// uses the tree to find its way back.
bool do_jsr(tverifier& v, u4 target, u4 return_pc)
{
    // Climbs through the subroutines now active; entering one of them again would be recursion.
    // The walk ends at context 0.
    for (u4 c = v.ctx; c; c = v.contexts[c].parent) {
        if (v.contexts[c].entry_pc == target)
            return fail(v, "Recursive call to jsr entry");
    }
    u4 child = 0;
    // The same jsr can be executed again in the same context, and must then get the same child
    // instead of using up another entry. The search starts at 1, which leaves 0 free to mean that
    // none was found.
    for (u4 c = 1; c < v.ncontexts; c++) {
        if (v.contexts[c].parent == v.ctx && v.contexts[c].jsr_pc == v.pc) {
            child = c;
            break;
        }
    }
    if (!child) {
        if (v.ncontexts == MAX_CONTEXTS)
            return fail(v, "Subroutines too complex to verify");
        child = v.ncontexts++;
        v.contexts[child] = context{v.ctx, v.pc, target, return_pc};
    }
    // The return address has to be on the stack before `flow`, because the subroutine starts with
    // it there. For a jsr at pc 20 it is 23.
    if (!push(v, mk(VT_RETADDR, return_pc)))
        return false;
    return flow(v, target, child);
}

// Control may leave several subroutines at once. Suppose context 2 has parent 1 and return address
// 50, and context 1 has parent 0 and return address 23. A ret in context 2 with 23 in its local
// passes over context 2, matches context 1 and continues at pc 23 in context 0.
bool do_ret(tverifier& v, u4 local)
{
    vtype t = locals_of(v.cur)[local];
    // The local must hold a return address put there by a jsr; an int with the same value is
    // refused.
    if (kind_of(t) != VT_RETADDR)
        return fail(v, "Expecting to find return address in local");
    u4 r = data_of(t);
    for (u4 c = v.ctx; c; c = v.contexts[c].parent) {
        if (v.contexts[c].return_pc == r)
            return flow(v, r, v.contexts[c].parent);
    }
    return fail(v, "Return address of a subroutine the code is not in");
}

bool do_return(tverifier& v, u1 op)
{
    switch (op) {
    case OPC_IRETURN: return pop_int(v);
    case OPC_LRETURN: return pop_long(v);
    case OPC_FRETURN: return pop_float(v);
    case OPC_DRETURN: return pop_double(v);
    // The declared return type is what follows ')' in the signature, and the popped reference has
    // to fit it. One word is enough for any reference.
    case OPC_ARETURN: {
        const char* s = std::strchr(v.mb->signature, ')') + 1;
        vtype t[2];
        descriptor_type(v, s, t);
        return !v.failed && pop_typed(v, t, 1);
    }
    default:
        // The flag is cleared by do_invoke when it meets the this() or super() call.
        if (v.cur->this_uninit)
            return fail(v, "Constructor must call super() or this()");
        return true;
    }
}

// Executes the instruction at v.pc on v.cur.  *falls: control continues
// with the next instruction.
bool execute(tverifier& v, bool* falls)
{
    const u1* ip = v.code + v.pc;
    u1 op = *ip;
    *falls = true;
    // Each case pops its operands from the top of the stack down and then pushes its result. The
    // && chains stop at the first failing step. The cases that set *falls to false are those after
    // which the next instruction is not reached directly.
    switch (op) {
    case OPC_NOP: return true;
    case OPC_ACONST_NULL: return push(v, mk(VT_NULL));
    case OPC_ICONST_M1: case OPC_ICONST_0: case OPC_ICONST_1: case OPC_ICONST_2:
    case OPC_ICONST_3: case OPC_ICONST_4: case OPC_ICONST_5:
    case OPC_BIPUSH: case OPC_SIPUSH:
        return push(v, mk(VT_INT));
    case OPC_LCONST_0: case OPC_LCONST_1: return push_primitive(v, 'J');
    case OPC_FCONST_0: case OPC_FCONST_1: case OPC_FCONST_2: return push(v, mk(VT_FLOAT));
    case OPC_DCONST_0: case OPC_DCONST_1: return push_primitive(v, 'D');
    case OPC_LDC: case OPC_LDC_W: {
        // ldc has a one-byte index, ldc_w a two-byte one.
        u4 index = op == OPC_LDC ? ip[1] : read_u2(ip + 1);
        // The tag byte can carry other bits besides the constant's kind, so they are masked off
        // before the comparison.
        switch (vm_cp_tags(v.cb->constantpool)[index] & CONSTANT_TAG_MASK) {
        case CONSTANT_Integer: return push(v, mk(VT_INT));
        case CONSTANT_Float: return push(v, mk(VT_FLOAT));
        case CONSTANT_String: return push(v, v.string_type);
        default: return push(v, v.class_type);
        }
    }
    case OPC_LDC2_W:
        return push_primitive(v, (vm_cp_tags(v.cb->constantpool)[read_u2(ip + 1)] & CONSTANT_TAG_MASK) == CONSTANT_Long ? 'J' : 'D');

    case OPC_ILOAD: return load_local(v, VT_INT, ip[1]);
    case OPC_LLOAD: return load_local(v, VT_LONG, ip[1]);
    case OPC_FLOAD: return load_local(v, VT_FLOAT, ip[1]);
    case OPC_DLOAD: return load_local(v, VT_DOUBLE, ip[1]);
    case OPC_ALOAD: return load_local(v, VT_REF, ip[1]);
    case OPC_ILOAD_0: case OPC_ILOAD_1: case OPC_ILOAD_2: case OPC_ILOAD_3:
        // The local's number is part of the opcode: iload_2 minus iload_0 gives 2. The other short
        // forms of load and store work the same way.
        return load_local(v, VT_INT, op - OPC_ILOAD_0);
    case OPC_LLOAD_0: case OPC_LLOAD_1: case OPC_LLOAD_2: case OPC_LLOAD_3:
        return load_local(v, VT_LONG, op - OPC_LLOAD_0);
    case OPC_FLOAD_0: case OPC_FLOAD_1: case OPC_FLOAD_2: case OPC_FLOAD_3:
        return load_local(v, VT_FLOAT, op - OPC_FLOAD_0);
    case OPC_DLOAD_0: case OPC_DLOAD_1: case OPC_DLOAD_2: case OPC_DLOAD_3:
        return load_local(v, VT_DOUBLE, op - OPC_DLOAD_0);
    case OPC_ALOAD_0: case OPC_ALOAD_1: case OPC_ALOAD_2: case OPC_ALOAD_3:
        return load_local(v, VT_REF, op - OPC_ALOAD_0);

    // The index is on top of the array. Byte, boolean, char and short elements are all pushed as
    // ints, since the stack has no smaller type.
    case OPC_IALOAD: return pop_int(v) && pop_array_of(v, "[I", nullptr) && push(v, mk(VT_INT));
    case OPC_LALOAD: return pop_int(v) && pop_array_of(v, "[J", nullptr) && push_primitive(v, 'J');
    case OPC_FALOAD: return pop_int(v) && pop_array_of(v, "[F", nullptr) && push(v, mk(VT_FLOAT));
    case OPC_DALOAD: return pop_int(v) && pop_array_of(v, "[D", nullptr) && push_primitive(v, 'D');
    case OPC_BALOAD: return pop_int(v) && pop_array_of(v, "[B", "[Z") && push(v, mk(VT_INT));
    case OPC_CALOAD: return pop_int(v) && pop_array_of(v, "[C", nullptr) && push(v, mk(VT_INT));
    case OPC_SALOAD: return pop_int(v) && pop_array_of(v, "[S", nullptr) && push(v, mk(VT_INT));
    case OPC_AALOAD: {
        vtype elem;
        return pop_int(v) && pop_reference_array(v, &elem) && push(v, elem);
    }

    case OPC_ISTORE: return store_from_stack(v, VT_INT, ip[1]);
    case OPC_LSTORE: return store_from_stack(v, VT_LONG, ip[1]);
    case OPC_FSTORE: return store_from_stack(v, VT_FLOAT, ip[1]);
    case OPC_DSTORE: return store_from_stack(v, VT_DOUBLE, ip[1]);
    case OPC_ASTORE: return store_from_stack(v, VT_REF, ip[1]);
    case OPC_ISTORE_0: case OPC_ISTORE_1: case OPC_ISTORE_2: case OPC_ISTORE_3:
        return store_from_stack(v, VT_INT, op - OPC_ISTORE_0);
    case OPC_LSTORE_0: case OPC_LSTORE_1: case OPC_LSTORE_2: case OPC_LSTORE_3:
        return store_from_stack(v, VT_LONG, op - OPC_LSTORE_0);
    case OPC_FSTORE_0: case OPC_FSTORE_1: case OPC_FSTORE_2: case OPC_FSTORE_3:
        return store_from_stack(v, VT_FLOAT, op - OPC_FSTORE_0);
    case OPC_DSTORE_0: case OPC_DSTORE_1: case OPC_DSTORE_2: case OPC_DSTORE_3:
        return store_from_stack(v, VT_DOUBLE, op - OPC_DSTORE_0);
    case OPC_ASTORE_0: case OPC_ASTORE_1: case OPC_ASTORE_2: case OPC_ASTORE_3:
        return store_from_stack(v, VT_REF, op - OPC_ASTORE_0);

    // A store finds the value on top, then the index, then the array, and pushes nothing.
    case OPC_IASTORE: return pop_int(v) && pop_int(v) && pop_array_of(v, "[I", nullptr);
    case OPC_LASTORE: return pop_long(v) && pop_int(v) && pop_array_of(v, "[J", nullptr);
    case OPC_FASTORE: return pop_float(v) && pop_int(v) && pop_array_of(v, "[F", nullptr);
    case OPC_DASTORE: return pop_double(v) && pop_int(v) && pop_array_of(v, "[D", nullptr);
    case OPC_BASTORE: return pop_int(v) && pop_int(v) && pop_array_of(v, "[B", "[Z");
    case OPC_CASTORE: return pop_int(v) && pop_int(v) && pop_array_of(v, "[C", nullptr);
    case OPC_SASTORE: return pop_int(v) && pop_int(v) && pop_array_of(v, "[S", nullptr);
    case OPC_AASTORE: {
        // The element's class is checked when the store runs.
        vtype value, elem;
        return pop_reference(v, &value) && pop_int(v) && pop_reference_array(v, &elem);
    }

    case OPC_POP: {
        vtype t;
        return boundary(v, 1) && pop_any(v, &t);
    }
    // These instructions count words, not values: pop2 removes two ints or one long. The boundary
    // test comes first so that the cut does not fall inside a two-word value.
    case OPC_POP2: {
        vtype t;
        return boundary(v, 2) && pop_any(v, &t) && pop_any(v, &t);
    }
    // The first number is how many words are copied, the second how many words below them the copy
    // goes under. With c on top, dup2_x1 turns a b c into b c a b c.
    case OPC_DUP: return dup_words(v, 1, 0);
    case OPC_DUP_X1: return dup_words(v, 1, 1);
    case OPC_DUP_X2: return dup_words(v, 1, 2);
    case OPC_DUP2: return dup_words(v, 2, 0);
    case OPC_DUP2_X1: return dup_words(v, 2, 1);
    case OPC_DUP2_X2: return dup_words(v, 2, 2);
    case OPC_SWAP: {
        // Both cuts are tested, so each of the two top words must be a value of its own and not
        // half of a long or double.
        if (!boundary(v, 1) || !boundary(v, 2))
            return false;
        vtype* s = stack_of(v, v.cur) + v.cur->sp;
        vtype t = s[-1];
        s[-1] = s[-2];
        s[-2] = t;
        return true;
    }

    case OPC_IADD: case OPC_ISUB: case OPC_IMUL: case OPC_IDIV: case OPC_IREM:
    case OPC_ISHL: case OPC_ISHR: case OPC_IUSHR: case OPC_IAND: case OPC_IOR: case OPC_IXOR:
        return arith(v, "II", 'I');
    case OPC_LADD: case OPC_LSUB: case OPC_LMUL: case OPC_LDIV: case OPC_LREM:
    case OPC_LAND: case OPC_LOR: case OPC_LXOR:
        return arith(v, "JJ", 'J');
    // The operand letters run from the top of the stack down: the shift count, an int even for a
    // long shift, lies above the long.
    case OPC_LSHL: case OPC_LSHR: case OPC_LUSHR: return arith(v, "IJ", 'J');
    case OPC_FADD: case OPC_FSUB: case OPC_FMUL: case OPC_FDIV: case OPC_FREM: return arith(v, "FF", 'F');
    case OPC_DADD: case OPC_DSUB: case OPC_DMUL: case OPC_DDIV: case OPC_DREM: return arith(v, "DD", 'D');
    case OPC_INEG: return arith(v, "I", 'I');
    case OPC_LNEG: return arith(v, "J", 'J');
    case OPC_FNEG: return arith(v, "F", 'F');
    case OPC_DNEG: return arith(v, "D", 'D');
    case OPC_IINC:
        // The local stays an int, so the state needs no change.
        if (kind_of(locals_of(v.cur)[ip[1]]) != VT_INT)
            return fail(v, "Register does not contain an integer");
        return true;
    case OPC_I2L: return arith(v, "I", 'J');
    case OPC_I2F: return arith(v, "I", 'F');
    case OPC_I2D: return arith(v, "I", 'D');
    case OPC_L2I: return arith(v, "J", 'I');
    case OPC_L2F: return arith(v, "J", 'F');
    case OPC_L2D: return arith(v, "J", 'D');
    case OPC_F2I: return arith(v, "F", 'I');
    case OPC_F2L: return arith(v, "F", 'J');
    case OPC_F2D: return arith(v, "F", 'D');
    case OPC_D2I: return arith(v, "D", 'I');
    case OPC_D2L: return arith(v, "D", 'J');
    case OPC_D2F: return arith(v, "D", 'F');
    case OPC_I2B: case OPC_I2C: case OPC_I2S: return arith(v, "I", 'I');
    case OPC_LCMP: return arith(v, "JJ", 'I');
    case OPC_FCMPL: case OPC_FCMPG: return arith(v, "FF", 'I');
    case OPC_DCMPL: case OPC_DCMPG: return arith(v, "DD", 'I');

    // Operands are popped before `flow`, so the target sees the stack without them. *falls stays
    // true for the case where the branch isn't taken. Offsets count from the branch opcode itself:
    // at pc 20 an offset of -8 leads to 12.
    case OPC_IFEQ: case OPC_IFNE: case OPC_IFLT: case OPC_IFGE: case OPC_IFGT: case OPC_IFLE:
        return pop_int(v) && flow(v, v.pc + read_s2(ip + 1), v.ctx);
    case OPC_IF_ICMPEQ: case OPC_IF_ICMPNE: case OPC_IF_ICMPLT: case OPC_IF_ICMPGE:
    case OPC_IF_ICMPGT: case OPC_IF_ICMPLE:
        return pop_int(v) && pop_int(v) && flow(v, v.pc + read_s2(ip + 1), v.ctx);
    case OPC_IF_ACMPEQ: case OPC_IF_ACMPNE: {
        vtype a, b;
        return pop_reference(v, &a) && pop_reference(v, &b) && flow(v, v.pc + read_s2(ip + 1), v.ctx);
    }
    case OPC_IFNULL: case OPC_IFNONNULL: {
        vtype a;
        return pop_reference(v, &a) && flow(v, v.pc + read_s2(ip + 1), v.ctx);
    }
    case OPC_GOTO:
        *falls = false;
        return flow(v, v.pc + read_s2(ip + 1), v.ctx);
    case OPC_GOTO_W:
        *falls = false;
        return flow(v, v.pc + read_s4(ip + 1), v.ctx);
    case OPC_JSR:
        *falls = false;
        // The return address is the next instruction: jsr is 3 bytes long, jsr_w 5.
        return do_jsr(v, v.pc + read_s2(ip + 1), v.pc + 3);
    case OPC_JSR_W:
        *falls = false;
        return do_jsr(v, v.pc + read_s4(ip + 1), v.pc + 5);
    case OPC_RET:
        *falls = false;
        return do_ret(v, ip[1]);
    case OPC_TABLESWITCH: case OPC_LOOKUPSWITCH: {
        *falls = false;
        if (!pop_int(v))
            return false;
        // The operands start at the next multiple of 4 after the opcode, counted from the start of
        // the code. A switch at pc 5 or 7 has them at 8, one at pc 8 has them at 12.
        const u1* base = v.code + ((v.pc + 4) & ~3u);
        // The first operand is the default target, which exists even when the table is empty.
        if (!flow(v, v.pc + read_s4(base), v.ctx))
            return false;
        if (op == OPC_TABLESWITCH) {
            // The low bound is at base + 4, the high one at base + 8; bounds 3 and 6 give 4
            // entries. The count is computed in 64 bits because the full int range would overflow
            // 32. If high is below low by more than one, the count is negative and the loop does
            // nothing.
            int64_t n = static_cast<int64_t>(read_s4(base + 8)) - read_s4(base + 4) + 1;
            for (int64_t k = 0; k < n; k++) {
                if (!flow(v, v.pc + read_s4(base + 12 + 4 * k), v.ctx))
                    return false;
            }
        } else {
            // Entries are 8-byte pairs of key and offset starting at base + 8. Only the offsets
            // matter for types, and they lie at base + 12, base + 20 and so on.
            s4 n = read_s4(base + 4);
            for (s4 k = 0; k < n; k++) {
                if (!flow(v, v.pc + read_s4(base + 12 + 8 * k), v.ctx))
                    return false;
            }
        }
        return true;
    }
    case OPC_IRETURN: case OPC_LRETURN: case OPC_FRETURN: case OPC_DRETURN:
    case OPC_ARETURN: case OPC_RETURN:
        *falls = false;
        return do_return(v, op);

    case OPC_GETSTATIC: case OPC_PUTSTATIC: case OPC_GETFIELD: case OPC_PUTFIELD:
        return do_field(v, op, read_u2(ip + 1));
    case OPC_INVOKEVIRTUAL: case OPC_INVOKESPECIAL: case OPC_INVOKESTATIC: case OPC_INVOKEINTERFACE:
        return do_invoke(v, op, read_u2(ip + 1));

    case OPC_NEW: return do_new(v);
    case OPC_NEWARRAY: {
        // The order must follow the instruction's type codes from T_BOOLEAN upward, since the code
        // minus T_BOOLEAN is the index. Boolean is 4 and int is 10, so int picks entry 6, "[I".
        static constexpr const char* names[] = {"[Z", "[C", "[F", "[D", "[B", "[S", "[I", "[J"};
        return pop_int(v) && push(v, ref_named(v, names[ip[1] - T_BOOLEAN]));
    }
    case OPC_ANEWARRAY:
        // The operand names the element class, so the array type has to be built from it.
        // multianewarray below differs: its operand already names the array class.
        return pop_int(v) && push(v, array_of(v, cp_class_name(v, read_u2(ip + 1))));
    case OPC_ARRAYLENGTH: {
        vtype t;
        if (!pop_reference(v, &t))
            return false;
        // A null reference passes, and so does an array of any element type.
        if (kind_of(t) == VT_REF && name_of(v, t)[0] != '[')
            return fail(v, "Expecting to find array on stack");
        return push(v, mk(VT_INT));
    }
    case OPC_ATHROW: {
        *falls = false;
        vtype t;
        if (!pop_reference(v, &t))
            return false;
        int r = assignable(v, t, v.throwable_type);
        if (r < 0)
            return false;
        return r ? true : fail(v, "Can only throw Throwable objects");
    }
    case OPC_CHECKCAST: {
        vtype t;
        // The result has the named type whatever was popped, so even a known null counts as that
        // class afterwards.
        return pop_reference(v, &t) && push(v, ref_named(v, cp_class_name(v, read_u2(ip + 1))));
    }
    case OPC_INSTANCEOF: {
        vtype t;
        return pop_reference(v, &t) && push(v, mk(VT_INT));
    }
    case OPC_MONITORENTER: case OPC_MONITOREXIT: {
        vtype t;
        return pop_reference(v, &t);
    }
    case OPC_WIDE: {
        // wide puts the real opcode at ip[1] and a two-byte local index after it. The rules are
        // those of the short forms; the wider increment of iinc has no effect on types.
        u4 k = read_u2(ip + 2);
        switch (ip[1]) {
        case OPC_ILOAD: return load_local(v, VT_INT, k);
        case OPC_LLOAD: return load_local(v, VT_LONG, k);
        case OPC_FLOAD: return load_local(v, VT_FLOAT, k);
        case OPC_DLOAD: return load_local(v, VT_DOUBLE, k);
        case OPC_ALOAD: return load_local(v, VT_REF, k);
        case OPC_ISTORE: return store_from_stack(v, VT_INT, k);
        case OPC_LSTORE: return store_from_stack(v, VT_LONG, k);
        case OPC_FSTORE: return store_from_stack(v, VT_FLOAT, k);
        case OPC_DSTORE: return store_from_stack(v, VT_DOUBLE, k);
        case OPC_ASTORE: return store_from_stack(v, VT_REF, k);
        case OPC_IINC:
            if (kind_of(locals_of(v.cur)[k]) != VT_INT)
                return fail(v, "Register does not contain an integer");
            return true;
        default:      // ret
            *falls = false;
            return do_ret(v, k);
        }
    }
    case OPC_MULTIANEWARRAY: {
        // ip[3] is the number of dimensions given, each with an int length on the stack. It may be
        // smaller than the array's depth: "[[[I" with 2 pops two ints and still pushes "[[[I".
        for (u4 i = 0; i < ip[3]; i++) {
            if (!pop_int(v))
                return false;
        }
        return push(v, ref_named(v, cp_class_name(v, read_u2(ip + 1))));
    }
    default:
        return fail(v, "Bad instruction");
    }
}

}  // namespace tverify
