// Expansion of calls of trivial methods into quadruples.
//
// The stack pass asks `trivCountMargin` how many spare quadruple slots a call
// marked for trivial expansion (QS_TRIVIAL_CALL) needs behind it and reserves
// them as deleted placeholders; `generate_quadruple` then hands each such
// call, already in the quadruple form, to `trivGenerateQuadruple`, which
// rewrites it in place into the callee's body and deletes the argument
// copies in front of it.  The checks the stack pass put before the argument
// copies (class initialisation, the receiver's null check) stay, so a call on
// a null receiver still raises where the interpreter raises.
//
// Expanded here, for static, direct and super calls: empty callees (kind 1);
// callees returning a small int constant, null or one of their first two
// arguments (kind 2); an ldc of an Integer, a Float, a String or a class
// (kind 3); a static field read (kind 4) or written (kind 5) when the field's class is
// the callee's or initialised already; an instance field read (kind 6) or
// written (kind 7); an instance field read and converted (kind 8: aload_0;
// getfield; one of i2l .. d2f; return), as the read into a fresh temporary
// above the remapped locals followed by the conversion into the call's
// result.  A field access takes its operands from the argument copies it
// deletes.  Every other call keeps its call (the placeholders stay
// deleted), which is always correct: a constant-pool entry not resolved by
// the time the block is generated, a setter of a double static.
//
// A synchronized callee's body runs as a monitor region of its own, as an
// inlined synchronized body does:
//
//   slot 0   region entry on the receiver (the class for a static callee)
//   slot 1   the body (absent for an empty callee)
//   slot 2   region exit (slot 1 for an empty callee)
//
// The region's node (two words) takes fresh temporaries above the remapped
// locals, one pair per region, so that a region the synchronization passes
// move or merge never shares its node with another.  A null receiver raises
// at the call's null check, before the entry; while the region runs its node
// is on the monitor list of the newest exception registration, so an
// exception leaving the body releases the monitor.  Without inlining of
// synchronized callees (NSYNCINLINING) the call stays.
#include <string.h>

#include "base/base.h"
#include "frontend/qgen.h"
#include "frontend/sp_external.h"
#include "frontend/stackpass.h"

namespace {

constexpr u1 BC_ICONST_0 = 0x03, BC_ICONST_1 = 0x04, BC_ICONST_2 = 0x05, BC_ACONST_NULL = 0x01;
constexpr u1 BC_ALOAD_0 = 0x2a, BC_ALOAD_1 = 0x2b;
constexpr u1 BC_IRETURN = 0xac, BC_ARETURN = 0xb0;
constexpr u1 BC_GETFIELD = 180, BC_PUTFIELD = 181, BC_GETFIELD_QUICK_W = 227, BC_PUTFIELD_QUICK_W = 228;
constexpr u2 PERM_ALL = 0xF000;     // raises nothing
constexpr u1 KB_FLOAT_CONST = 85;   // a float read from the address in the value word
constexpr u1 KB_ADDR_CONST = 37;    // a constant-pool slot (ldc of a string)
constexpr u4 KIND_EMPTY = 0x10, KIND_VALUE = 0x20, KIND_LDC = 0x30, KIND_GETSTATIC = 0x40;
constexpr u4 KIND_PUTSTATIC = 0x50, KIND_GETFIELD = 0x60, KIND_PUTFIELD = 0x70, KIND_GETFIELD_CONVERTED = 0x80;
// The JVM's conversions i2l .. d2f, in the order of the conversion
// quadruples OPC_I2L .. OPC_D2F.
constexpr u1 BC_I2L = 133, BC_D2F = 144;
static_assert(OPC_D2F - OPC_I2L == BC_D2F - BC_I2L);
constexpr u1 KB_VMPTR_CONST = 117;  // a VM pointer in the value word
// Operand form of a region entry: the object is a variable (1) or the
// constant in the value word (2, the class of a static callee).
constexpr u4 SYNC_OBJECT_LOCAL = 1, SYNC_OBJECT_CONSTANT = 2;

// Field-access opcodes by family and type row (int-like, long, float, double, reference).
constexpr u1 kGetStatic[5] = {OPC_IGETSTATIC, OPC_LGETSTATIC, OPC_FGETSTATIC, OPC_DGETSTATIC, OPC_AGETSTATIC};
constexpr u1 kPutStatic[5] = {OPC_IPUTSTATIC, OPC_LPUTSTATIC, OPC_FPUTSTATIC, OPC_DPUTSTATIC, OPC_APUTSTATIC};
constexpr u1 kGetField[5] = {OPC_IGETFIELD, OPC_LGETFIELD, OPC_FGETFIELD, OPC_DGETFIELD, OPC_AGETFIELD};
constexpr u1 kPutField[5] = {OPC_IPUTFIELD, OPC_LPUTFIELD, OPC_FPUTFIELD, OPC_DPUTFIELD, OPC_APUTFIELD};

bool expandable_call(u4 kind)
{
    return kind == INVK_STATIC || kind == INVK_STATIC_QUICK || kind == INVK_DIRECT || kind == INVK_SUPER;
}

bool is_argument_copy(const quadruple* q)
{
    switch (q->opcode) {
    case OPC_IARGCOPY: case OPC_FARGCOPY: case OPC_LARGCOPY: case OPC_DARGCOPY: case OPC_AARGCOPY:
        return true;
    default:
        return q->opcode == OPC_OTHER;      // the second word of a long or double
    }
}

int type_row(const fieldblock* fb)
{
    switch (fb->signature[0]) {
    case 'J': return 1;
    case 'F': return 2;
    case 'D': return 3;
    case 'L': case '[': return 4;
    default: return 0;
    }
}

void delete_quadruple(quadruple* q)
{
    quad_set_list_head(q, nullptr);
    quad_make_nop(q, true);
    quad_operand_clear(q->result);
    quad_operand_clear(q->auxop);
    quad_operand_clear(q->src1);
    quad_operand_clear(q->src2);
    q->opcount = static_cast<u2>(q->opcount & ~QC_SRC_MASK);
}

// The call becomes one body quadruple with `sources` sources; the result
// descriptor is the call's own.
void become_body(quadruple* q, u1 opcode, u2 sources)
{
    quad_set_list_head(q, nullptr);
    q->opcode = opcode;
    q->subcode = 0;
    q->op = 0;
    q->count = 0;
    q->aux = 0;
    q->target = 0;
    q->value = 0;
    // Nothing of the call's marks holds for the body (its operand list is
    // gone, it is no call).
    q->flags_a = 0;
    q->flags_b = 0;
    q->second = 0;
    quad_operand_clear(q->src1);
    quad_operand_clear(q->src2);
    q->opcount = static_cast<u2>((q->opcount & ~(QC_SRC_MASK | QC_PERMISSIONS)) | sources | PERM_ALL);
}

void become_move(quadruple* q, u1 opcode) { become_body(q, opcode, 1); }

void int_operand(quadruple* q, quad_operand& o, s4 v)
{
    if (v >= 0 && v <= 65535) {
        o.kind = KB_INT_IMM;
        o.number = static_cast<u2>(v);
    } else if (v < 0 && v >= -65535) {
        o.kind = KB_INT_NEGIMM;
        o.number = static_cast<u2>(-v);
    } else {
        o.kind = KB_INT_CONST;
        o.number = 0;
        q->value = static_cast<u4>(v);
    }
}

void int_source(quadruple* q, s4 v) { int_operand(q, q->src1, v); }

void null_operand(quadruple* q, quad_operand& o)
{
    o.kind = quad_kind_byte(QK_IMMEDIATE, QT_REF);
    o.number = 0;
    q->value = 0;
}

// The value an argument copy moves, as an operand of the body.  The copy
// pins its source to the argument register; the body's use does not.
bool argument_operand(quadruple** slot, u4 position, quad_operand* out)
{
    const quadruple* arg = slot[-1 - static_cast<s4>(position)];
    if (!is_argument_copy(arg) || arg->opcode == OPC_OTHER)
        return false;
    *out = arg->src1;
    out->flags = static_cast<u1>(out->flags & ~QF_FIXED_REG);
    out->reg = 0;
    return true;
}

// The value a one-byte push of a setter's body stands for: 0 or 1, null (a
// zero word, as the stores behind an allocation write it), or argument 0 or 1
// (any load of that local).
bool pushed_operand(quadruple* q, quadruple** slot, u1 bc, quad_operand* out)
{
    switch (bc) {
    case BC_ICONST_0: case BC_ICONST_1:
        quad_operand_clear(*out);
        int_operand(q, *out, bc - BC_ICONST_0);
        return true;
    case BC_ACONST_NULL:
        quad_operand_clear(*out);
        int_operand(q, *out, 0);
        return true;
    case 0x1a: case 0x1e: case 0x22: case 0x26: case BC_ALOAD_0:   // iload_0 lload_0 fload_0 dload_0
        return argument_operand(slot, 0, out);
    case 0x1b: case 0x1f: case 0x23: case 0x27: case BC_ALOAD_1:   // iload_1 lload_1 fload_1 dload_1
        return argument_operand(slot, 1, out);
    default:
        return false;
    }
}

// The resolved field of the callee's constant-pool entry, or null.
fieldblock* resolved_field(const methodblock* callee, u4 index, bool is_static)
{
    const classblock* cb = callee->clazz;
    if (cb->constantpool == nullptr || index == 0 || index >= cb->constantpool_count)
        return nullptr;
    const u1* tags = reinterpret_cast<const u1*>(cb->constantpool[0]);
    if (tags[index] != (CONSTANT_RESOLVED | CONSTANT_Fieldref))
        return nullptr;
    auto* fb = reinterpret_cast<fieldblock*>(cb->constantpool[index]);
    if (fb == nullptr || ((fb->access & ACC_STATIC) != 0) != is_static)
        return nullptr;
    return fb;
}

u4 be16(const u1* p) { return u4{p[0]} << 8 | p[1]; }

// The constant-pool index of an instance field access whose opcode is at
// code[at]: two bytes after the plain and wide quick forms, the one byte two
// places after the opcode in the other quick forms.
u4 instance_field_index(const u1* code, int at, u1 plain, u1 quick_w)
{
    return code[at] == plain || code[at] == quick_w ? be16(code + at + 1) : code[at + 2];
}

// The body of a kind 2 or 3 callee as the call's new form; false when it is
// not one this expansion makes.
bool rewrite_value_body(quadruple* q, quadruple** slot, const methodblock* callee, u4 kind)
{
    const u1* code = callee->code;
    if (kind == KIND_VALUE) {
        u1 load = code[0], ret = code[1];
        if (load >= BC_ICONST_0 && load <= BC_ICONST_2 && ret == BC_IRETURN && q->opcode == OPC_ICALL) {
            become_move(q, OPC_IMOVE);
            int_source(q, load - BC_ICONST_0);
            return true;
        }
        if (ret != BC_ARETURN || q->opcode != OPC_ACALL)
            return false;
        quad_operand from;
        if (load == BC_ACONST_NULL) {
            become_move(q, OPC_AMOVE);
            null_operand(q, q->src1);
            return true;
        }
        if ((load == BC_ALOAD_0 || load == BC_ALOAD_1) && argument_operand(slot, load - BC_ALOAD_0, &from)) {
            become_move(q, OPC_AMOVE);
            q->src1 = from;
            return true;
        }
        return false;
    }
    // kind 3: ldc
    const classblock* cb = callee->clazz;
    u4 index = code[1];
    if (cb->constantpool == nullptr || index == 0 || index >= cb->constantpool_count)
        return false;
    const u1* tags = reinterpret_cast<const u1*>(cb->constantpool[0]);
    switch (tags[index] & CONSTANT_TAG_MASK) {
    case CONSTANT_Integer:
        if (q->opcode != OPC_ICALL)
            return false;
        become_move(q, OPC_IMOVE);
        int_source(q, static_cast<s4>(cb->constantpool[index]));
        return true;
    case CONSTANT_Float:
        // The form the converter gives an ldc of a float: the constant is
        // read from its pool slot.
        if (q->opcode != OPC_FCALL)
            return false;
        become_move(q, OPC_FCONST);
        q->src1.kind = KB_FLOAT_CONST;
        q->value = reinterpret_cast<u4>(&cb->constantpool[index]);
        q->flags_a |= QA_CONSTANT;
        return true;
    case CONSTANT_String:
    case CONSTANT_Class:
        if (q->opcode != OPC_ACALL || !(tags[index] & CONSTANT_RESOLVED))
            return false;
        // The string or class is read from the callee's pool slot: the
        // quadruple names the callee as its context, as an inlined body's do.
        become_move(q, OPC_LDC);
        if ((tags[index] & CONSTANT_TAG_MASK) == CONSTANT_Class)
            quad_set_kind_nibble(q, LDC_CLASS);
        q->src1.kind = KB_ADDR_CONST;
        q->target = index;
        q->value = cb->constantpool[index];
        q->context = reinterpret_cast<u4>(callee);
        q->flags_a |= QA_CONSTANT;
        return true;
    default:
        return false;
    }
}

// Kinds 4 and 5: the static access in place of the call.  The call's own
// checks initialised the callee's class; a field of another class is
// expanded only when that class is initialised already (no check needed, as
// for a getstatic or putstatic of the method itself).  Slot 1 is deleted.
bool rewrite_static_body(quadruple* q, quadruple** slot, const methodblock* callee, u4 kind)
{
    const u1* code = callee->code;
    bool get = kind == KIND_GETSTATIC;
    fieldblock* fb = resolved_field(callee, be16(code + (get ? 1 : 2)), true);
    if (fb == nullptr)
        return false;
    int row = type_row(fb);
    // A double static store behind an expanded setter lost its stores in a
    // loop without copy propagation (TrivialFields, off-NQCOPYPROPA); until
    // that is understood such a setter stays a call.
    if (!get && row == 3)
        return false;
    quad_operand value;
    if (get) {
        static constexpr u1 kCall[5] = {OPC_ICALL, OPC_LCALL, OPC_FCALL, OPC_DCALL, OPC_ACALL};
        if (q->opcode != kCall[row])
            return false;
    } else if (q->opcode != OPC_VCALL || !pushed_operand(q, slot, code[0], &value)) {
        return false;
    }
    // A field of another class not yet initialised: the call stays, so that
    // the initializer runs under the callee's frame, as the interpreter runs
    // it (stack traces taken by the initializer, ExceptionInInitializerError
    // and NoClassDefFoundError show the accessor).
    if (fb->clazz != callee->clazz && !sp_class_initialised(fb->clazz))
        return false;
    quadruple* access = q;
    delete_quadruple(slot[1]);
    if (get) {
        bool folded = row == 0 && (fb->access & ACC_FINAL) && (fb->clazz->state & CS_INITIALIZED);
        become_body(access, folded ? OPC_IMOVE : kGetStatic[row], folded ? 1 : 0);
        if (folded)
            int_source(access, static_cast<s4>(fb->value));
        else
            access->aux = reinterpret_cast<u4>(fb);
        return true;
    }
    become_body(access, kPutStatic[row], 1);
    access->src1 = value;
    quad_operand_clear(access->result);
    access->aux = reinterpret_cast<u4>(fb);
    return true;
}

// Kinds 6 and 7: the instance access on the receiver of argument 0.
bool rewrite_instance_body(quadruple* q, quadruple** slot, const methodblock* callee, u4 kind)
{
    const u1* code = callee->code;
    bool get = kind == KIND_GETFIELD;
    // Only an instance call put a null check in front of its argument
    // copies; a static accessor of its argument's field stays a call, so a
    // null argument still raises.
    if (callee->access & ACC_STATIC)
        return false;
    u4 index = get ? instance_field_index(code, 1, BC_GETFIELD, BC_GETFIELD_QUICK_W)
                   : instance_field_index(code, 2, BC_PUTFIELD, BC_PUTFIELD_QUICK_W);
    fieldblock* fb = resolved_field(callee, index, false);
    if (fb == nullptr)
        return false;
    int row = type_row(fb);
    quad_operand object, value;
    if (!argument_operand(slot, 0, &object))
        return false;
    if (get) {
        static constexpr u1 kCall[5] = {OPC_ICALL, OPC_LCALL, OPC_FCALL, OPC_DCALL, OPC_ACALL};
        if (q->opcode != kCall[row])
            return false;
        become_body(q, kGetField[row], 1);
    } else {
        if (q->opcode != OPC_VCALL || !pushed_operand(q, slot, code[1], &value))
            return false;
        become_body(q, kPutField[row], 2);
        q->src2 = value;
        quad_operand_clear(q->result);
    }
    q->src1 = object;
    q->aux = reinterpret_cast<u4>(fb);
    return true;
}

// Kind 8: aload_0; getfield; a conversion i2l .. d2f; return.  The field is
// read from the receiver of argument 0 into a fresh temporary (two numbers
// for a long or double) above the remapped locals, numbered like the region
// nodes of synchronized callees; the conversion quadruple in slot 1 turns it
// into the call's result.  A body whose conversion does not take the field's
// type or give the call's stays a call.
bool rewrite_converted_getfield(method_compile_context* m, quadruple* q, quadruple** slot, const methodblock* callee,
                                u4 first_free)
{
    // By conversion: the field's type row it takes and the
    // call that returns what it gives.
    static constexpr int kFromRow[12] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
    static constexpr u1 kToCall[12] = {OPC_LCALL, OPC_FCALL, OPC_DCALL, OPC_ICALL, OPC_FCALL, OPC_DCALL,
                                       OPC_ICALL, OPC_LCALL, OPC_DCALL, OPC_ICALL, OPC_LCALL, OPC_FCALL};
    static constexpr u1 kFieldKind[4] = {KB_INT, KB_LONG, KB_FLOAT, KB_DOUBLE};
    const u1* code = callee->code;
    // As for kind 6, only an instance call has the receiver's null check in
    // front of its argument copies.  The conversion byte sits at 4 in the
    // one six-byte shape; anything shorter is read no further.
    if (m == nullptr || (callee->access & ACC_STATIC) || callee->code_length != 6)
        return false;
    u1 conversion = code[4];
    if (conversion < BC_I2L || conversion > BC_D2F)
        return false;
    u4 i = conversion - BC_I2L;
    fieldblock* fb = resolved_field(callee, instance_field_index(code, 1, BC_GETFIELD, BC_GETFIELD_QUICK_W), false);
    if (fb == nullptr)
        return false;
    int row = type_row(fb);
    if (row != kFromRow[i] || q->opcode != kToCall[i])
        return false;
    quad_operand object;
    if (!argument_operand(slot, 0, &object))
        return false;
    u4 width = row == 1 || row == 3 ? 2 : 1;
    u4 temp = first_free + m->extra_counts[0];
    if (temp + width > 65535)
        return false;
    m->extra_counts[0] = static_cast<u2>(m->extra_counts[0] + width);
    quadruple* convert = slot[1];
    *convert = *q;
    become_body(convert, static_cast<u1>(OPC_I2L + i), 1);
    quad_operand_set(convert->src1, kFieldKind[row], static_cast<u2>(temp));
    become_body(q, kGetField[row], 1);
    q->src1 = object;
    q->aux = reinterpret_cast<u4>(fb);
    quad_operand_set(q->result, kFieldKind[row], static_cast<u2>(temp));
    return true;
}

// The region mark `opcode` (entry or exit) of region `region` with its node
// at locals `lock`, `lock + 1`, made in `q` from the call `call` (its pc,
// context and inlined frame).  The entry's object is `monitor` or, for a
// static callee, the callee's class.
void become_region_mark(quadruple* q, const quadruple& call, u1 opcode, u4 region, u2 lock, const methodblock* callee,
                        const quad_operand& monitor)
{
    *q = call;
    become_body(q, opcode, 1);
    q->opcount = static_cast<u2>(q->opcount & ~QC_PERMISSIONS);
    q->op = static_cast<u2>(region);
    q->count = lock;
    u1 node = quad_kind_byte(QK_VARIABLE, QT_LONG);
    quad_operand_clear(q->auxop);
    if (opcode == OPC_SYNCEXIT) {
        q->src1.kind = node;
        q->src1.number = lock;
        quad_operand_clear(q->result);
        return;
    }
    q->result.kind = node;
    q->result.number = lock;
    if (callee->access & ACC_STATIC) {
        quad_set_kind_nibble(q, SYNC_OBJECT_CONSTANT);
        q->src1.kind = KB_VMPTR_CONST;
        q->src1.number = 0;
        q->value = reinterpret_cast<u4>(callee->clazz);
        q->flags_a |= QA_CONSTANT;
    } else {
        quad_set_kind_nibble(q, SYNC_OBJECT_LOCAL);
        q->src1 = monitor;
    }
}

} // namespace

u4 trivCountMargin(method_compile_context* m, quadruple** slot, bbattr* b)
{
    (void)m;
    quadruple* q = *slot;
    if (!expandable_call(q->subcode & QS_KIND_MASK))
        return 0;
    methodblock* callee = sp_callee_of(b, q);
    if (callee == nullptr)
        return 0;
    bool sync = (callee->access & ACC_SYNCHRONIZED) != 0;
    switch (callee->jit_flags & TRIV_KIND_MASK) {
    case 0x10: return sync ? 1 : 0;
    case 0x20: case 0x30: case 0x60: case 0x70: return sync ? 2 : 0;
    case 0x40: case 0x50: case 0x80: return sync ? 3 : 1;
    default: return 0;
    }
}

int trivGenerateQuadruple(method_compile_context* m, quadruple** slot, bbattr* b, u2 local_base, u2 local_count)
{
    quadruple* q = *slot;
    if (!expandable_call(q->subcode & QS_KIND_MASK) || (q->subcode & QS_UNRESOLVED))
        return 0;
    methodblock* callee = sp_callee_of(b, q);
    if (callee == nullptr)
        return 0;
    bool sync = (callee->access & ACC_SYNCHRONIZED) != 0;
    inlining_context* ic = m != nullptr ? m->inlining : nullptr;
    if (sync && (ic == nullptr || (compile_option_flag & OPT1_NSYNCINLINING)))
        return 0;
    u4 kind = callee->jit_flags & TRIV_KIND_MASK;
    if (kind < KIND_EMPTY || kind > KIND_GETFIELD_CONVERTED || (kind != KIND_EMPTY && callee->code == nullptr))
        return 0;
    bool bound = (q->subcode & QS_KIND_MASK) == INVK_DIRECT && q->op == 0;
    u4 words = q->count & 0xFF;
    u4 position = static_cast<u4>(slot - b->catbl);
    if (position < words)
        return 0;
    for (u4 w = 1; w <= words; w++)
        if (!is_argument_copy(slot[-static_cast<s4>(w)]))
            return 0;
    // The slots behind the call that the margin reserved: one for a static
    // access, and the entry's and exit's for a synchronized callee.
    u4 extra = trivCountMargin(m, slot, b);
    for (u4 i = 1; i <= extra; i++)
        if (position + i >= b->quad_count || slot[i] == nullptr)
            return 0;
    // The region's object: the receiver the first argument copy moves.
    quad_operand monitor;
    quad_operand_clear(monitor);
    if (sync && !(callee->access & ACC_STATIC) && !argument_operand(slot, 0, &monitor))
        return 0;
    const quadruple call = *q;
    bool done;
    switch (kind) {
    case KIND_EMPTY:
        if (!sync)
            delete_quadruple(q);
        done = true;
        break;
    case KIND_VALUE: case KIND_LDC:
        done = rewrite_value_body(q, slot, callee, kind);
        break;
    case KIND_GETSTATIC: case KIND_PUTSTATIC:
        done = rewrite_static_body(q, slot, callee, kind);
        break;
    case KIND_GETFIELD_CONVERTED:
        done = rewrite_converted_getfield(m, q, slot, callee, u4{local_base} + local_count);
        break;
    default:
        done = rewrite_instance_body(q, slot, callee, kind);
        break;
    }
    if (!done)
        return 0;
    for (u4 w = 1; w <= words; w++)
        delete_quadruple(slot[-static_cast<s4>(w)]);
    if (sync) {
        // The body (none, one quadruple, or the read and its conversion)
        // moves up one slot behind the entry.
        u4 body = kind == KIND_EMPTY ? 0 : kind == KIND_GETFIELD_CONVERTED ? 2 : 1;
        u4 exit_at = body + 1;
        for (u4 j = body; j > 0; j--)
            *slot[j] = *slot[j - 1];
        u2 lock = static_cast<u2>(local_base + local_count + m->extra_counts[0]);
        m->extra_counts[0] = static_cast<u2>(m->extra_counts[0] + 2);
        u4 region = ic->sync_regions++;
        become_region_mark(slot[0], call, OPC_SYNCENTER, region, lock, callee, monitor);
        become_region_mark(slot[exit_at], call, OPC_SYNCEXIT, region, lock, callee, monitor);
        // Another region in the method (an inlined synchronized body this
        // one may lie in, or an earlier expansion): synchronization
        // optimization looks for regions nested in others.
        if (region > 0)
            m->state_flags &= ~MCC_NO_SYNC_NESTING;
        if (m->mb != nullptr)
            jit_hist_printf("Expanded synchronized trivial [%s][%s] %s in [%s][%s] %s\n", callee->clazz->name,
                            callee->name, callee->signature, m->mb->clazz->name, m->mb->name, m->mb->signature);
    }
    // A virtual call bound to its single target behind a class-hierarchy
    // guard (the call names its target itself).
    if (bound && m != nullptr && m->mb != nullptr)
        jit_hist_printf("Expanded trivial [%s][%s] %s bound in [%s][%s] %s\n", callee->clazz->name, callee->name,
                        callee->signature, m->mb->clazz->name, m->mb->name, m->mb->signature);
    return static_cast<int>(extra);
}
