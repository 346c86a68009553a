// Floating-point work of a method, counted per block over the final
// quadruples just before code generation, for the x87 precision decision
// (gen_fp_decide_precision).
//
// Requires: the block table and every block's quadruples in their final
// form (after inlining, the loop optimizer and the quadruple passes), and
// the loop marks of the blocks when loop information was built.
// Produces: the compile context's fp_flags, fp_op_count and fp_double_need.
//
// What 24-bit precision control buys is the rounding of float results: in
// 53-bit precision a float sum or product that is not stored at once goes
// through memory to become a float, in 24-bit precision the operation makes
// it (with the x87's wider exponent, which code that is not FP-strict may
// keep).  What it costs is a control-word load at the entry, at each return
// and around each call.  So the counted operations are the float operations
// whose results precision control rounds: the float two-operand operators
// but max and min, which choose, and the one-operand operators but negation
// and absolute value, which are exact.
//
// 24-bit precision is wrong for anything else: any double value in the
// method (a double operation would lose its significand; loads of doubles
// are exact on the processor but not on every emulator) and any FP-strict
// float work (a float result falling in the subnormal range would be rounded
// twice, once to 24 bits and again by its store) rule it out.  The counts
// are taken from the final quadruples rather than as the front end makes
// them, so that an inlined body, a duplicated loop or a folded conversion is
// seen as code generation will see it.
#include "base/compile_context.h"
#include "base/options.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

namespace {

// Float operations in one block of a loop without calls that make the loop
// worth 24-bit precision on their own; the same threshold as the method's
// operations per block.
constexpr u4 FP_OPS_PER_BLOCK = 5;

u1 type_of(u1 kind) { return (u1)(kind >> QT_SHIFT); }

constexpr bool double_opcode(u4 opc)
{
    switch (opc) {
    case OPC_DLOAD: case OPC_DCONST: case OPC_DSTORE: case OPC_DOP2: case OPC_DOP1: case OPC_DALOAD:
    case OPC_DASTORE: case OPC_DCMP: case OPC_DRETURN: case OPC_DCALL: case OPC_DGETFIELD: case OPC_DPUTFIELD:
    case OPC_DGETSTATIC: case OPC_DPUTSTATIC: case OPC_I2D: case OPC_L2D: case OPC_F2D: case OPC_D2I:
    case OPC_D2L: case OPC_D2F: case OPC_DARGCOPY: case OPC_DLOCALCOPY: case OPC_DMOVE: case OPC_DCMP_BRANCH:
    case OPC_DCMOVE:
        return true;
    default:
        return false;
    }
}

constexpr bool float_opcode(u4 opc)
{
    switch (opc) {
    case OPC_FLOAD: case OPC_FCONST: case OPC_FSTORE: case OPC_FOP2: case OPC_FOP1: case OPC_FALOAD:
    case OPC_FASTORE: case OPC_FCMP: case OPC_FRETURN: case OPC_FCALL: case OPC_FGETFIELD: case OPC_FPUTFIELD:
    case OPC_FGETSTATIC: case OPC_FPUTSTATIC: case OPC_I2F: case OPC_L2F: case OPC_F2I: case OPC_F2L:
    case OPC_FARGCOPY: case OPC_FLOCALCOPY: case OPC_FMOVE: case OPC_FCMP_BRANCH: case OPC_FCMOVE:
        return true;
    default:
        return false;
    }
}

// The data types a quadruple holds, as bits: double and float.
constexpr u1 HAS_DOUBLE = 1, HAS_FLOAT = 2;

u1 type_bit(u1 t) { return t == QT_DOUBLE ? HAS_DOUBLE : t == QT_FLOAT ? HAS_FLOAT : 0; }

struct opcode_types {
    u1 v[256];
};
constexpr opcode_types make_opcode_types()
{
    opcode_types t{};
    for (u4 i = 0; i < 256; i++)
        t.v[i] = static_cast<u1>((double_opcode(i) ? HAS_DOUBLE : 0) | (float_opcode(i) ? HAS_FLOAT : 0));
    return t;
}
constexpr opcode_types kOpcodeTypes = make_opcode_types();

// Which of double and float q holds a value of in an operand, or by its
// opcode.
u1 quad_types(const quadruple* q)
{
    u1 has = kOpcodeTypes.v[q->opcode];
    if (q->opcode == OPC_XALOAD || q->opcode == OPC_XASTORE || q->opcode == OPC_LDCTABLE) {
        u4 kind = q->subcode & QS_KIND_MASK;
        has |= kind == T_DOUBLE ? HAS_DOUBLE : kind == T_FLOAT ? HAS_FLOAT : 0;
    }
    has |= type_bit(type_of(q->result.kind)) | type_bit(type_of(q->auxop.kind)) | type_bit(type_of(q->src2.kind));
    if ((q->opcount & QC_SRC_MASK) != QC_SRC_LIST)
        return has | type_bit(type_of(q->src1.kind));
    for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
        has |= type_bit(type_of((u1)e->kind));
    return has;
}

bool rounding_float_op(const quadruple* q)
{
    if (q->opcode == OPC_FOP2)
        return q->op != QOP_MAX && q->op != QOP_MIN;
    return q->opcode == OPC_FOP1 && q->op != QOP_NEG && q->op != QOP_ABS;
}

bool strict_owner(const quadruple* q)
{
    const auto* owner = reinterpret_cast<const methodblock*>((uintptr_t)q->context);
    return owner != nullptr && (owner->access & ACC_STRICT);
}

}  // namespace

void count_fp_work(method_compile_context* m)
{
    m->fp_flags = 0;
    m->fp_op_count = 0;
    m->fp_double_need = 0;
    bool strict = jit_fp_strict(m->mb) != 0;
    // Innermost loops (by loop index) that make a call, and those with a
    // block of enough float operations: two passes over a small table.
    constexpr int LOOPS = 64;
    u1 calls[LOOPS] = {}, heavy[LOOPS] = {};
    for (u4 b = 0; b < m->bb_count; b++) {
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD) || bb->catbl == nullptr)
            continue;
        u4 ops = 0;
        bool call = false;
        for (u4 i = 0; i < bb->quad_count; i++) {
            const quadruple* q = bb->catbl[i];
            if (q == nullptr || (q->opcount & QC_DELETED))
                continue;
            if (opc_info_quadruple[q->opcode] & OPA_CALL)
                call = true;
            u1 types = quad_types(q);
            if (types & HAS_DOUBLE)
                m->fp_double_need++;
            if ((types & HAS_FLOAT) && (strict || strict_owner(q)))
                m->fp_flags |= FPW_STRICT;
            if (rounding_float_op(q))
                ops++;
        }
        m->fp_op_count += ops;
        bool loop = (bb->flags & BB_KIND_MASK) == 1 && (bb->flags & BB_INNERMOST_LOOP);
        if (loop && bb->loop_index >= 0 && bb->loop_index < LOOPS) {
            if (call)
                calls[bb->loop_index] = 1;
            if (ops >= FP_OPS_PER_BLOCK)
                heavy[bb->loop_index] = 1;
        }
    }
    for (int l = 0; l < LOOPS; l++)
        if (heavy[l] && !calls[l])
            m->fp_flags |= FPW_FLOAT_LOOP;
    if (m->fp_double_need != 0)
        m->fp_flags |= FPW_DOUBLE;
}

// Whether the method's floating-point work is worth 24-bit precision by its
// operations per block (the loop flag aside).
int fp_work_per_block_enough(const method_compile_context* m)
{
    return m->bb_count != 0 && m->fp_op_count / m->bb_count >= FP_OPS_PER_BLOCK;
}
