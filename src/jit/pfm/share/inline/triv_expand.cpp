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
// Expanded here: empty callees (kind 1), callees returning a small int
// constant, null or one of their first two arguments (kind 2), and an ldc of
// an Integer (kind 3), for static and direct calls of callees that are not
// synchronized.  Every other call keeps its call (the placeholders stay
// deleted), which is always correct.
#include "driver/driver.h"
#include "frontend/qgen.h"
#include "frontend/sp_external.h"
#include "frontend/stackpass.h"
#include "inline/inline.h"

namespace {

constexpr u1 BC_ICONST_0 = 0x03, BC_ICONST_2 = 0x05, BC_ACONST_NULL = 0x01, BC_ALOAD_0 = 0x2a, BC_ALOAD_1 = 0x2b;
constexpr u1 BC_IRETURN = 0xac, BC_ARETURN = 0xb0;
constexpr u2 PERM_ALL = 0xF000;     // raises nothing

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

// The call becomes a move of one source into its own result.
void become_move(quadruple* q, u1 opcode)
{
    quad_set_list_head(q, nullptr);
    q->opcode = opcode;
    q->subcode = 0;
    q->op = 0;
    q->count = 0;
    q->aux = 0;
    q->target = 0;
    q->flags_a = static_cast<u1>(q->flags_a & ~QA_LAST_CALL);
    quad_operand_clear(q->src1);
    quad_operand_clear(q->src2);
    q->opcount = static_cast<u2>((q->opcount & ~(QC_SRC_MASK | QC_PERMISSIONS)) | 1 | PERM_ALL);
}

void int_source(quadruple* q, s4 v)
{
    if (v >= 0 && v <= 65535) {
        q->src1.kind = KB_INT_IMM;
        q->src1.number = static_cast<u2>(v);
    } else if (v < 0 && v >= -65535) {
        q->src1.kind = KB_INT_NEGIMM;
        q->src1.number = static_cast<u2>(-v);
    } else {
        q->src1.kind = KB_INT_CONST;
        q->src1.number = 0;
        q->value = static_cast<u4>(v);
    }
}

// The body of a kind 2 or 3 callee as the call's new form; false when it is
// not one this expansion makes.
bool rewrite_value_body(quadruple* q, quadruple** slot, const methodblock* callee, u4 kind)
{
    const u1* code = callee->code;
    if (kind == 0x20) {
        u1 load = code[0], ret = code[1];
        if (load >= BC_ICONST_0 && load <= BC_ICONST_2 && ret == BC_IRETURN && q->opcode == OPC_ICALL) {
            become_move(q, OPC_IMOVE);
            int_source(q, load - BC_ICONST_0);
            return true;
        }
        if (ret != BC_ARETURN || q->opcode != OPC_ACALL)
            return false;
        if (load == BC_ACONST_NULL) {
            become_move(q, OPC_AMOVE);
            q->src1.kind = quad_kind_byte(QK_IMMEDIATE, QT_REF);
            q->src1.number = 0;
            q->value = 0;
            return true;
        }
        if (load == BC_ALOAD_0 || load == BC_ALOAD_1) {
            const quadruple* arg = slot[-1 - (load - BC_ALOAD_0)];
            if (arg->opcode != OPC_AARGCOPY)
                return false;
            quad_operand from = arg->src1;
            become_move(q, OPC_AMOVE);
            q->src1 = from;
            return true;
        }
        return false;
    }
    // kind 3: ldc of an Integer
    const classblock* cb = callee->clazz;
    u4 index = code[1];
    if (q->opcode != OPC_ICALL || cb->constantpool == nullptr || index == 0 || index >= cb->constantpool_count)
        return false;
    const u1* tags = reinterpret_cast<const u1*>(cb->constantpool[0]);
    if ((tags[index] & CONSTANT_TAG_MASK) != CONSTANT_Integer)
        return false;
    s4 v = static_cast<s4>(cb->constantpool[index]);
    become_move(q, OPC_IMOVE);
    int_source(q, v);
    return true;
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
    (void)m;
    (void)local_base;
    (void)local_count;
    quadruple* q = *slot;
    u4 call_kind = q->subcode & QS_KIND_MASK;
    // Super calls name their callee through the superclass's method table;
    // they stay calls.
    if (call_kind == INVK_SUPER || !expandable_call(call_kind) || (q->subcode & QS_UNRESOLVED))
        return 0;
    methodblock* callee = sp_callee_of(b, q);
    if (callee == nullptr || (callee->access & ACC_SYNCHRONIZED))
        return 0;
    u4 kind = callee->jit_flags & TRIV_KIND_MASK;
    if (kind != 0x10 && kind != 0x20 && kind != 0x30)
        return 0;
    u4 words = q->count & 0xFF;
    u4 position = static_cast<u4>(slot - b->catbl);
    if (position < words)
        return 0;
    for (u4 w = 1; w <= words; w++)
        if (!is_argument_copy(slot[-static_cast<s4>(w)]))
            return 0;
    if (kind == 0x10)
        delete_quadruple(q);
    else if (callee->code == nullptr || !rewrite_value_body(q, slot, callee, kind))
        return 0;
    for (u4 w = 1; w <= words; w++)
        delete_quadruple(slot[-static_cast<s4>(w)]);
    return 0;
}
