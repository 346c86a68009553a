// The type-level verifier's records, shared by its files: the driver
// (verify_types.cpp, which describes the verification), the type lattice
// and names (verify_lattice.cpp), the states and the worklist
// (verify_state.cpp) and the instructions' type rules (verify_insns.cpp).
// Nothing here is seen outside them: all of it is in namespace tverify.
#ifndef ORVA_VM_VERIFY_TYPES_H
#define ORVA_VM_VERIFY_TYPES_H

#include <cstddef>

#include "interp.h"

namespace tverify {

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

// A type is (data << 4) | kind.
typedef u4 vtype;
enum vkind : u4 {
    VT_TOP = 0,         // unusable
    VT_INT,
    VT_FLOAT,
    VT_LONG,            // first (lower-index) word of a long
    VT_LONG2,           // its second word
    VT_DOUBLE,
    VT_DOUBLE2,
    VT_NULL,
    VT_UNINIT_THIS,     // `this` in a constructor before super()/this()
    VT_REF,             // data: name id
    VT_UNINIT,          // data: pc of the `new` that made it
    VT_RETADDR,         // data: pc the subroutine returns to
};
inline vtype mk(u4 kind, u4 data = 0) { return data << 4 | kind; }
inline u4 kind_of(vtype t) { return t & 15; }
inline u4 data_of(vtype t) { return t >> 4; }
inline bool is_reference(vtype t) { return kind_of(t) == VT_REF || kind_of(t) == VT_NULL; }
inline bool is_pair_low(vtype t) { return kind_of(t) == VT_LONG || kind_of(t) == VT_DOUBLE; }
inline bool is_pair_high(vtype t) { return kind_of(t) == VT_LONG2 || kind_of(t) == VT_DOUBLE2; }

constexpr const char* OBJECT = "java/lang/Object";
constexpr u4 MAX_CONTEXTS = 512;        // calling contexts of subroutines per method
constexpr u4 NO_BLOCK = 0xFFFFFFFFu;

// Bump allocator for one class's verification, freed whole at the end.
struct arena_chunk {
    arena_chunk* next;
    size_t used;
    size_t size;
    alignas(8) u1 data[1];
};

// Calling context: the jsr that entered the innermost subroutine, and the
// context it was executed in (context 0: the method body itself).
struct context {
    u4 parent;
    u4 jsr_pc;
    u4 entry_pc;                        // subroutine start
    u4 return_pc;                       // instruction after the jsr
};

// Locals [0, nlocals) then the operand stack [0, sp).
struct vstate {
    u2 sp;
    u1 this_uninit;                     // some path has not called super()/this() yet
    u1 queued;                          // on the worklist
    vtype slot[1];
};

struct work_item {
    u4 block;
    u4 ctx;
};

struct tverifier {
    EE* ee;
    classblock* cb;
    methodblock* mb;
    const u1* code;
    u4 len;
    u4 nlocals;
    u4 maxstack;
    bool failed;

    arena_chunk* arena;

    // Interned reference names.
    const char** names;
    u4 nnames;
    u4 names_cap;
    u4* name_hash;                      // open addressing: id + 1, 0 = empty
    u4 name_hash_size;

    // Blocks.
    u4* block_of;                       // per pc, NO_BLOCK when not a block start
    u4* block_pc;
    u4 nblocks;

    // Contexts and states: rows[ctx][block].
    context* contexts;
    u4 ncontexts;
    vstate*** rows;

    work_item* work;
    u4 nwork;
    u4 work_cap;

    // The state being executed.
    vstate* cur;
    u4 pc;
    u4 ctx;

    // Exception handlers with their catch types.
    exception_entry* handlers;
    u4 nhandlers;
    vtype* catch_types;

    vtype object_type;
    vtype string_type;
    vtype class_type;
    vtype throwable_type;
};

inline u2 read_u2(const u1* p) { return static_cast<u2>(p[0] << 8 | p[1]); }
inline s4 read_s2(const u1* p) { return static_cast<int16_t>(read_u2(p)); }
inline s4 read_s4(const u1* p)
{
    return static_cast<s4>(static_cast<u4>(p[0]) << 24 | static_cast<u4>(p[1]) << 16 | static_cast<u4>(p[2]) << 8 | p[3]);
}

// ---------------------------------------------------------------------------
// Errors (inline: the callers see that they answer false)
// ---------------------------------------------------------------------------

inline bool fail(tverifier& v, const char* what)
{
    if (!v.failed) {
        v.failed = true;
        if (!vm_exception_pending(v.ee))
            vm_throwf(v.ee, "java/lang/VerifyError", "(class: %s, method: %s signature: %s) %s at pc %u",
                      v.cb->name, v.mb->name, v.mb->signature, what, v.pc);
    }
    return false;
}

inline bool out_of_memory(tverifier& v)
{
    if (!v.failed) {
        v.failed = true;
        vm_throw(v.ee, "java/lang/OutOfMemoryError", "verifier");
    }
    return false;
}

// ---------------------------------------------------------------------------
// verify_lattice.cpp: work memory, names, the class hierarchy, joins
// ---------------------------------------------------------------------------
void* arena_alloc(tverifier& v, size_t n);
void arena_free(tverifier& v);
// The reference type of the name s[0, n); 0 (top) when out of memory.
vtype ref_named(tverifier& v, const char* s, size_t n);
vtype ref_named(tverifier& v, const char* s);
const char* name_of(tverifier& v, vtype t);
// Type of the field descriptor at s (advanced past it) into out[0..words).
int descriptor_type(tverifier& v, const char*& s, vtype out[2]);
// Element type of an array name ("[I" -> int, "[[I" -> "[I", "[LA;" -> A).
vtype element_of(tverifier& v, const char* array_name);
// Array whose elements have the reference type t.
vtype array_of(tverifier& v, const char* element);
bool is_primitive_descriptor(char c);
// Is a reference of class/array `src` assignable to `dst`?  1 yes, 0 no,
// -1 loading failed (pending).
int names_assignable(tverifier& v, const char* src, const char* dst);
// 1 when a value of type src may be stored where dst is expected.
int assignable(tverifier& v, vtype src, vtype dst);
// Join of two types; `strict` (stack entries) fails on a conflict, locals
// become top.
bool merge_type(tverifier& v, vtype old, vtype in, bool strict, vtype* out);

// ---------------------------------------------------------------------------
// verify_state.cpp: states, contexts, the worklist, the operand stack and
// locals of the current state
// ---------------------------------------------------------------------------
size_t state_size(tverifier& v);
vtype* locals_of(vstate* s);
vtype* stack_of(tverifier& v, vstate* s);
// Merges `in` (locals, and `sp` stack entries from `stack`) into the state
// of a block in a context.
bool merge_into(tverifier& v, u4 block, u4 ctx, const vtype* locals, const vtype* stack, u4 sp, u1 this_uninit);
bool flow(tverifier& v, u4 target, u4 ctx);
bool push(tverifier& v, vtype t);
bool push_words(tverifier& v, const vtype* t, int n);
bool pop_any(tverifier& v, vtype* out);
bool pop_int(tverifier& v);
bool pop_float(tverifier& v);
bool pop_long(tverifier& v);
bool pop_double(tverifier& v);
// An initialised reference or null.
bool pop_reference(tverifier& v, vtype* out);
// A value of descriptor type words t[0..n): checked against the expected type.
bool pop_typed(tverifier& v, const vtype* t, int n);
bool push_primitive(tverifier& v, char c);
// Pops the operands named in `pops` (top first) and pushes `result` (0: none).
bool arith(tverifier& v, const char* pops, char result);
bool load_local(tverifier& v, u4 op_kind, u4 k);
bool store_from_stack(tverifier& v, u4 op_kind, u4 k);
// The stack word k from the top (1 = top) must not be the upper word of a
// long or double.
bool boundary(tverifier& v, u4 k);
bool dup_words(tverifier& v, u4 n, u4 depth);
// Replaces every occurrence of `from` in the current state by `to`.
void replace_everywhere(tverifier& v, vtype from, vtype to);

// ---------------------------------------------------------------------------
// verify_insns.cpp: constant-pool operands and the instructions
// ---------------------------------------------------------------------------
const char* cp_class_name(tverifier& v, u4 index);
// Executes the instruction at v.pc on v.cur.  *falls: control continues
// with the next instruction.
bool execute(tverifier& v, bool* falls);

}  // namespace tverify

#endif // ORVA_VM_VERIFY_TYPES_H
