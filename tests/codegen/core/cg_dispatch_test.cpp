// The dispatcher's route table against the list of generators per opcode,
// its fatal messages, operand descriptors, condition tables, register
// arguments and callee-saved registers, the native/abstract glue, and the
// two passes with instruction scheduling on in pass 2.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "cg_driver_fakes.h"

// ---------------------------------------------------------------------------
// Route table.  The expected generator names per opcode, row by row as the
// dispatcher's opcode list gives them (special routes name what they call).
// ---------------------------------------------------------------------------
struct route_row { int opcode; const char* gen1; const char* gen2; };
// The rows are grouped by generator, not sorted, so the test looks up the dispatcher's table by
// the opcode in the row. A null second name means that the dispatcher must name no second
// generator either.
static const route_row expected_routes[] = {
    {1, "gen_move_II", nullptr}, {2, "gen_move_II", nullptr}, {3, "gen_move_II", nullptr},
    {35, "gen_move_II", nullptr}, {36, "gen_move_II", nullptr}, {37, "gen_move_II", nullptr},
    {134, "gen_move_II", nullptr}, {167, "gen_move_II", nullptr},
    {4, "gen_op2_III", nullptr}, {5, "gen_op1_II", nullptr},
    {6, "gen_iaload", nullptr}, {40, "gen_iaload", nullptr}, {143, "gen_iaload", nullptr},
    {7, "gen_iastore", nullptr}, {41, "gen_iastore", nullptr},
    {8, "gen_cmp_II", "gen_jmp_and_patch"}, {38, "gen_cmp_II", "gen_jmp_and_patch"},
    {9, "gen_cmp_II", "gen_jmp_and_patch"}, {39, "gen_cmp_II", "gen_jmp_and_patch"},
    {10, "gen_move_LL", nullptr}, {11, "gen_move_LL", nullptr}, {12, "gen_move_LL", nullptr},
    {136, "gen_move_LL", nullptr}, {13, "gen_op2_LLL", nullptr}, {14, "gen_op15_LLI", nullptr},
    {15, "gen_op1_LL", nullptr}, {16, "gen_laload", nullptr}, {17, "gen_lastore", nullptr},
    {18, "gen_cmp_ILL", nullptr},
    {19, "gen_move_FF", nullptr}, {20, "gen_move_FF", nullptr}, {21, "gen_move_FF", nullptr},
    {27, "gen_move_FF", nullptr}, {28, "gen_move_FF", nullptr}, {29, "gen_move_FF", nullptr},
    {92, "gen_move_FF", nullptr}, {95, "gen_move_FF", nullptr}, {135, "gen_move_FF", nullptr},
    {137, "gen_move_FF", nullptr},
    {22, "gen_op2_FFF", nullptr}, {30, "gen_op2_FFF", nullptr}, {23, "gen_op1_FF", nullptr},
    {31, "gen_op1_FF", nullptr}, {24, "gen_faload", nullptr}, {32, "gen_faload", nullptr},
    {25, "gen_fastore", nullptr}, {33, "gen_fastore", nullptr}, {26, "gen_fcmpu_IFF", nullptr},
    {34, "gen_fcmpu_IFF", nullptr},
    {43, "gen_method_ireturn", "BB_reg_finalize"}, {47, "gen_method_ireturn", "BB_reg_finalize"},
    {44, "gen_method_lreturn", "BB_reg_finalize"}, {45, "gen_method_freturn", "BB_reg_finalize"},
    {46, "gen_method_freturn", "BB_reg_finalize"},
    {48, "gen_tableswitch", "gen_lookupswitch"}, {49, "gen_resolve_new", "gen_new"},
    {50, "gen_resolve_checkcast", "gen_and_register_class_cache"},
    {51, "gen_resolve_instanceof", "gen_and_register_class_cache"}, {52, "gen_monitor", nullptr},
    {53, "gen_normal_invoke", "gen_optimized_invoke"}, {54, "gen_normal_invoke", "gen_optimized_invoke"},
    {55, "gen_normal_invoke", "gen_optimized_invoke"}, {56, "gen_normal_invoke", "gen_optimized_invoke"},
    {57, "gen_normal_invoke", "gen_optimized_invoke"}, {58, "gen_normal_invoke", "gen_optimized_invoke"},
    {60, "gen_resolve_igetfield", "gen_igetfield"}, {64, "gen_resolve_igetfield", "gen_igetfield"},
    {61, "gen_resolve_lgetfield", "gen_lgetfield"}, {62, "gen_resolve_fgetfield", "gen_fgetfield"},
    {63, "gen_resolve_fgetfield", "gen_fgetfield"},
    {65, "gen_resolve_iputfield", "gen_iputfield"}, {69, "gen_resolve_iputfield", "gen_iputfield"},
    {66, "gen_resolve_lputfield", "gen_lputfield"}, {67, "gen_resolve_fputfield", "gen_fputfield"},
    {68, "gen_resolve_fputfield", "gen_fputfield"},
    {70, "gen_resolve_igetstatic", "gen_igetstatic"}, {74, "gen_resolve_igetstatic", "gen_igetstatic"},
    {71, "gen_resolve_lgetstatic", "gen_lgetstatic"}, {72, "gen_resolve_fgetstatic", "gen_fgetstatic"},
    {73, "gen_resolve_fgetstatic", "gen_fgetstatic"},
    {75, "gen_resolve_iputstatic", "gen_iputstatic"}, {79, "gen_resolve_iputstatic", "gen_iputstatic"},
    {76, "gen_resolve_lputstatic", "gen_lputstatic"}, {77, "gen_resolve_fputstatic", "gen_fputstatic"},
    {78, "gen_resolve_fputstatic", "gen_fputstatic"},
    {80, "gen_newarray", nullptr}, {81, "gen_anewarray", nullptr},
    {82, "gen_argset_multianewarray", "gen_multianewarray"}, {83, "gen_arraylength", nullptr},
    {84, "gen_I2L", nullptr}, {87, "gen_L2I", nullptr}, {85, "gen_I2F", nullptr}, {86, "gen_I2F", nullptr},
    {88, "gen_I2F", "gen_L2F"}, {89, "gen_I2F", "gen_L2F"}, {90, "gen_F2I", nullptr}, {93, "gen_F2I", nullptr},
    {91, "gen_F2L", nullptr}, {94, "gen_F2L", nullptr}, {105, "gen_resolve_ldc", "gen_ldc"},
    {106, "gen_athrow", "BB_reg_finalize"}, {107, "gen_jsr", nullptr}, {109, "gen_jmp_and_patch", nullptr},
    {110, "gen_eaddr", nullptr}, {116, "gen_ldctable", nullptr}, {117, "gen_memset", nullptr},
    {122, "gen_spset", "gen_argcopy"}, {138, "gen_spset", "gen_argcopy"}, {123, "gen_spset", "gen_argcopy"},
    {125, "gen_spset", "gen_argcopy"}, {124, "gen_spset", "gen_argcopy"},
    {126, "gen_localcopy", nullptr}, {130, "gen_localcopy", nullptr}, {128, "gen_localcopy", nullptr},
    {131, "gen_classfieldload", nullptr}, {132, "gen_op2_III", "gen_jmp_and_patch"},
    {139, "gen_explicit_nullpointer_check", "invalidate_if_lastuse"}, {141, "gen_sizecheck", nullptr},
    {142, "gen_sizecheck_range", nullptr}, {145, "gen_classtypecheck", nullptr},
    {146, "gen_fcmpu_CFF", "gen_jmp_and_patch"}, {147, "gen_fcmpu_CFF", "gen_jmp_and_patch"},
    {148, "gen_cmp_CLL", nullptr}, {149, "gen_op2_memopX", nullptr}, {150, "gen_op2_memopX", nullptr},
    {151, "gen_op2_memopX", nullptr}, {153, "gen_inlined_System_arraycopy", nullptr},
    {154, "gen_pindown", nullptr}, {155, "gen_jmp_and_patch_cha", nullptr},
    {157, "gen_load_methodblock", nullptr}, {158, "gen_load_methodtable", nullptr},
    {165, "gen_methodblockcheck", "gen_jmp_and_patch"}, {166, "gen_mtaddresscheck", "gen_jmp_and_patch"},
    {168, "gen_syncenter", nullptr}, {169, "gen_syncexit", nullptr},
    {172, "gen_execute_static_initializer", nullptr}, {179, "gen_cmove_IIIII", nullptr},
    {180, "gen_cmove_IIIII", nullptr},
};
// Opcodes that are accepted but for which no code is generated.
static const int nothing_opcodes[] = {59, 118, 127, 129, 152};
// Opcodes that end the compile with the "Unexpected Bytecode" message; 42 is tried for real
// further down.
static const int unexpected_opcodes[] = {42, 96, 97, 98, 99, 100, 101, 102, 103, 104, 108, 115, 140, 178};
// Opcodes that end the compile with the "Bad Single OPCODE" message, as 133 shows below.
static const int bad_opcodes[] = {133, 156, 159, 160, 161, 162, 163, 164, 170, 171, 173, 174, 175, 176, 177};

// A std::string can't be built from a null pointer, so a missing name is compared as an empty one.
static std::string name_or_empty(const char* s) { return s ? s : ""; }

// Compares names first, then proves that the lists of this test are complete, so that an opcode
// added to the dispatcher without a row here fails.
TEST(CgDispatchTable, EveryOpcodeReachesTheListedGenerators)
{
    for (const route_row& r : expected_routes) {
        const cg_dispatch_row& row = cg_dispatch_table[r.opcode];
        // The table is indexed by opcode, so each row must also carry its own index; a row
        // inserted or dropped in the middle shifts the rest and shows up here.
        EXPECT_EQ(row.opcode, r.opcode);
        EXPECT_EQ(name_or_empty(row.gen1_name), name_or_empty(r.gen1)) << "opcode " << r.opcode;
        EXPECT_EQ(name_or_empty(row.gen2_name), name_or_empty(r.gen2)) << "opcode " << r.opcode;
        // Both kinds of route may name generators, but only RT_GEN calls them through the row's
        // pointers, which is why the null check below is limited to it.
        EXPECT_TRUE(row.route == RT_GEN || row.route == RT_SPECIAL) << "opcode " << r.opcode;
        // A named generator of the generator form is wired, not just named.
        if (row.route == RT_GEN) {
            EXPECT_NE(row.gen1, nullptr) << "opcode " << r.opcode;
        }
    }
    for (int opc : nothing_opcodes)
        EXPECT_EQ(cg_dispatch_table[opc].route, RT_NOTHING) << opc;
    for (int opc : unexpected_opcodes)
        EXPECT_EQ(cg_dispatch_table[opc].route, RT_UNEXPECTED) << opc;
    for (int opc : bad_opcodes)
        EXPECT_EQ(cg_dispatch_table[opc].route, RT_BAD) << opc;
    // Every opcode is in exactly one of the lists (0, 111-114, 119-121 and
    // 144 are the dispatcher's own routes).
    int seen[OPC_LAST_GENERATED + 1] = {};
    // An opcode above OPC_LAST_GENERATED in one of the lists would count outside the array, so the
    // lists must stay within that range.
    for (const route_row& r : expected_routes)
        seen[r.opcode]++;
    for (int opc : nothing_opcodes)
        seen[opc]++;
    for (int opc : unexpected_opcodes)
        seen[opc]++;
    for (int opc : bad_opcodes)
        seen[opc]++;
    // These have routes of their own that are not compared above; they are counted only so that
    // the sum comes out.
    for (int opc : {0, 111, 112, 113, 114, 119, 120, 121, 144})
        seen[opc]++;
    // A count of 0 means an opcode that no list mentions, and 2 means one that is listed twice or
    // in two lists.
    for (int opc = 0; opc <= OPC_LAST_GENERATED; opc++)
        EXPECT_EQ(seen[opc], 1) << "opcode " << opc;
}

// Declared early because the give-up test runs it to show that the next compile still works.
static int forward_result(int pad);

// ---------------------------------------------------------------------------
// Quadruples without a generator: a one-block method holding the quadruple.
// ---------------------------------------------------------------------------
static int compile_single(u1 opcode, u2 subcode)
{
    // The quadruple under test sits in block 1, followed by a return so that the block ends
    // properly.
    test_method* t = make_method(1);
    quadruple* q = add_quad(t, 1, opcode);
    q->subcode = subcode;
    add_quad(t, 1, OPC_IRETURN);
    finish_method(t);
    // A result of 1 means that the compile was given up, while forward_result takes 0 for success.
    return JITGenNativeCode_state(&t->m);
}

TEST(CgDispatch, QuadrupleWithoutAGeneratorGivesTheCompileUp)
{
    // The method stays interpreted with the message as the give-up reason;
    // the process goes on and the next method compiles.
    struct {
        u1 opcode;
        // Only the last case depends on it: opcode 0 is told apart by its subcode, so the message
        // names 3 and not the opcode.
        u2 subcode;
        const char* reason;
    } const cases[] = {
        {42, 0, "Unexpected Bytecode 42"},
        {181, 0, "Bad Single OPCODE found (opcode no=181)"},
        {133, 0, "Bad Single OPCODE found (opcode no=133)"},
        {0, 3, "Bad SUBOPCODE for OPC_OTHER no=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        // Cleared for each case, so a reason left by the one before can't pass for this one.
        cg_missing_service = nullptr;
        EXPECT_EQ(compile_single(c.opcode, c.subcode), 1);
        // Has to stop the test on null, because the next line compares the text.
        ASSERT_NE(cg_missing_service, nullptr);
        EXPECT_STREQ(cg_missing_service, c.reason);
        // Compiles and runs an ordinary method right after the failure, which shows that giving up
        // leaves no state behind that spoils the next compile.
        EXPECT_EQ(forward_result(0), 5);
    }
}

// ---------------------------------------------------------------------------
// Condition tables.
// ---------------------------------------------------------------------------
TEST(CgConditions, ExchangeAndReverse)
{
    // Exchanging swaps the operands, reversing negates the result: a < b is the same as b > a, and
    // its opposite is a >= b, so COND_LT gives COND_GT and COND_GE. Conditions on a single flag
    // have no operand order and are unchanged by the exchange. Applying either function twice
    // leads back to the start.
    struct { u4 in, exchanged, reversed; } rows[] = {
        {COND_ALWAYS, COND_ALWAYS, COND_ALWAYS}, {COND_EQ, COND_EQ, COND_NE}, {COND_NE, COND_NE, COND_EQ},
        {COND_LT, COND_GT, COND_GE}, {COND_LE, COND_GE, COND_GT}, {COND_GT, COND_LT, COND_LE},
        {COND_GE, COND_LE, COND_LT}, {COND_A, COND_B, COND_BE}, {COND_AE, COND_BE, COND_B},
        {COND_B, COND_A, COND_AE}, {COND_BE, COND_AE, COND_A}, {COND_C, COND_C, COND_NC},
        {COND_NC, COND_NC, COND_C}, {COND_S, COND_S, COND_NS}, {COND_NS, COND_NS, COND_S},
        {COND_P, COND_P, COND_NP}, {COND_NP, COND_NP, COND_P},
    };
    for (auto& r : rows) {
        EXPECT_EQ(exchange_jump_cond(r.in), r.exchanged) << r.in;
        EXPECT_EQ(reverse_jump_cond(r.in), r.reversed) << r.in;
    }
}

// Reversing a branch to the fall-through block swaps the successors and
// negates the condition in one step; a condition without a negation must
// leave the branch alone, or the swapped successors would invert it.
TEST(CgConditions, ReverseJumpOnlyWithANegation)
{
    // The last two rows have no opposite, so the function must return them as they came and leave
    // successors, condition and subcode untouched.
    struct { u4 cond, returned; bool reversed; } rows[] = {
        {COND_LT, COND_GE, true}, {COND_NS, COND_S, true}, {COND_P, COND_NP, true},
        {COND_ALWAYS, COND_ALWAYS, false}, {COND_NONE, COND_NONE, false},
    };
    for (auto& r : rows) {
        // The branch goes to block 5 and falls through to block 7. Reversed, it has to go to 7 and
        // fall through to 5, so the two entries change places.
        u4 succ[2] = {5, 7};
        quadruple q = {};
        q.opcode = OPC_IFCMP;
        q.op = (u2)r.cond;
        q.target = 5;
        // The branch is found through the block's quadruple table, at the index in branch_quad;
        // one block with one entry is enough here.
        quadruple* catbl[1] = {&q};
        bbattr bb = {};
        bb.succ_count = 2;
        bb.succ = succ;
        bb.catbl = catbl;
        bb.quad_count = 1;
        bbattr* table[1] = {&bb};
        codegen_context cg = {};
        cg.bbtable = table;
        cg.branch_quad = 0;
        // The last argument is the block that takes the place of the branch target.
        EXPECT_EQ(reverse_jump(&cg, r.cond, 0, 7), r.returned) << r.cond;
        EXPECT_EQ(succ[0], r.reversed ? 7u : 5u) << r.cond;
        EXPECT_EQ(succ[1], r.reversed ? 5u : 7u) << r.cond;
        // The condition stored in the quadruple must agree with the returned one, or later readers
        // of the quadruple would see the old test.
        EXPECT_EQ(q.op, r.returned) << r.cond;
        // The flag is set only when the target has changed.
        EXPECT_EQ((q.subcode & QS_UNRESOLVED) != 0, r.reversed) << r.cond;
    }
}

// ---------------------------------------------------------------------------
// Operand descriptors.
// ---------------------------------------------------------------------------
static quad_operand qop(u1 type, u1 kind, u2 number)
{
    quad_operand op = {};
    // The kind byte holds the type in its upper bits and the operand kind below, so QT_SHIFT must
    // leave room for the largest kind.
    op.kind = (u1)(type << QT_SHIFT | kind);
    op.number = number;
    return op;
}

// Each row gives one operand and the descriptor it must become. A source is expected only for
// variables and arguments, which live somewhere; immediates and constants have none.
TEST(CgOperands, IntegerDescriptorsByKind)
{
    test_method* t = make_method(1);
    finish_method(t);
    codegen_context cg = {};
    cg.m = &t->m;
    quadruple q = {};
    // Constants take their value from the quadruple and not from the operand, so this number comes
    // back in the QK_CONSTANT rows although their operand number is 0.
    q.value = 0x12345;
    quadruple* slot = &q;
    u4 pointed = 77;
    // A variable of type long used as an int yields its low word, which is in the slot after the
    // first: variable 4 becomes 5. An absent operand has kind 0 and all bits set as its value. A
    // negated 9 arrives as the 32-bit pattern of -9, and a constant is 'A' for a reference but 'C'
    // for an int.
    struct { quad_operand op; char kind; u4 value; bool has_source; } rows[] = {
        {qop(QT_INT, QK_NONE, 65535), 0, 0xFFFFFFFFu, false},
        {qop(QT_INT, QK_VARIABLE, 4), 'L', 4, true},
        {qop(QT_LONG, QK_VARIABLE, 4), 'L', 5, true},
        {qop(QT_INT, QK_ARGUMENT, 0x0203), 'S', 3, true},
        {qop(QT_INT, QK_IMMEDIATE, 9), 'C', 9, false},
        {qop(QT_INT, QK_NEG_IMMEDIATE, 9), 'C', (u4)-9, false},
        {qop(QT_REF, QK_CONSTANT, 0), 'A', 0x12345, false},
        {qop(QT_INT, QK_CONSTANT, 0), 'C', 0x12345, false},
    };
    for (auto& r : rows) {
        reg_operand out = {};
        set_ioperand(&cg, &slot, &out, &r.op);
        EXPECT_EQ(out.kind, r.kind);
        EXPECT_EQ(out.value, r.value);
        EXPECT_EQ(out.source != nullptr, r.has_source);
    }
    // For this kind the quadruple holds an address, and the descriptor must carry what is stored
    // there, 77, instead of the address.
    q.value = (u4)(uintptr_t)&pointed;
    quad_operand p = qop(QT_INT, QK_CONST_PTR, 0);
    reg_operand out = {};
    set_ioperand(&cg, &slot, &out, &p);
    EXPECT_EQ(out.value, 77u);
    reg_operand arg = {};
    quad_operand a = qop(QT_INT, QK_ARGUMENT, 0x0203);
    set_ioperand(&cg, &slot, &arg, &a);
    // An argument number packs two bytes: 0x0203 splits into value 3, checked in the table above,
    // and aux 2.
    EXPECT_EQ(arg.aux, 2);
}

TEST(CgOperands, LongImmediatesAndVariables)
{
    test_method* t = make_method(1);
    finish_method(t);
    codegen_context cg = {};
    cg.m = &t->m;
    quadruple q = {};
    quadruple* slot = &q;
    reg_operand lo, hi;
    // The immediate is stored as a positive 5 with a negating kind. Its high word has to be filled
    // with the sign, giving -5 and -1; a zero high word would make it a large positive number.
    quad_operand neg5 = qop(QT_LONG, QK_NEG_IMMEDIATE, 5);
    set_loperand(&cg, &slot, &lo, &hi, &neg5);
    EXPECT_EQ(lo.kind, 'C');
    EXPECT_EQ((s4)lo.value, -5);
    EXPECT_EQ(hi.kind, 'C');
    EXPECT_EQ((s4)hi.value, -1);
    quad_operand var = qop(QT_LONG, QK_VARIABLE, 6);
    // A long variable has a register and a flag for each half. Bit 1 and `second` belong to the
    // low word.
    var.flags = 0x02;
    var.second = 0x44;
    set_loperand(&cg, &slot, &lo, &hi, &var);
    // The low word is in the slot after the high one, so the long at 6 splits into 7 and 6.
    EXPECT_EQ(lo.value, 7u);
    EXPECT_EQ(hi.value, 6u);
    ASSERT_NE(lo.source, nullptr);
    // The low half's copy carries its flag in bit 0, where an ordinary one-word operand has it, so
    // code that handles single words needs no special case.
    EXPECT_EQ(lo.source->flags & 1, 1);   // last use carried from bit 1
    EXPECT_EQ(lo.source->reg, 0x44);
    // The high half keeps the operand's first register.
    EXPECT_EQ(hi.source->reg, var.reg);
}

// long-to-float and long-to-double of a source the front end left typed
// int reach gen_I2F with I2F's operand sets: the int source in r[2], the
// float destination in x[0].  (They were once handed the long set-up, so the
// destination read from x[0] was an int operand.)  A long source still goes
// to gen_L2F with the long set-up.
TEST(CgOperands, LongToFloatOfAnIntSource)
{
    struct row { u1 opcode; u1 src_type; const char* generator; char dst_type; };
    const row rows[] = {
        {OPC_L2F, QT_INT, "gen_I2F", 'F'}, {OPC_L2D, QT_INT, "gen_I2F", 'D'},
        {OPC_L2F, QT_LONG, "gen_L2F", 'F'}, {OPC_L2D, QT_LONG, "gen_L2F", 'D'},
    };
    for (const row& r : rows) {
        // Cleared before each compile, or the record of the previous row would satisfy the checks
        // when no conversion generator is reached.
        fakes.conv_generator = nullptr;
        test_method* t = make_method(1);
        quadruple* q = add_quad(t, 1, r.opcode);
        q->result = qop(r.dst_type == 'F' ? QT_FLOAT : QT_DOUBLE, QK_VARIABLE, 1);
        q->src1 = qop(r.src_type, QK_VARIABLE, 4);
        add_quad(t, 1, OPC_IRETURN);
        finish_method(t);
        // The result is not looked at; what counts is the generator that was called and the
        // operands recorded from it.
        JITGenNativeCode_state(&t->m);
        ASSERT_NE(fakes.conv_generator, nullptr) << "opcode " << (int)r.opcode;
        EXPECT_STREQ(fakes.conv_generator, r.generator) << "opcode " << (int)r.opcode;
        if (r.src_type == QT_INT) {
            // The destination must be described as a floating-point variable, 'F' or 'D' by
            // opcode, with its own number 1.
            EXPECT_EQ(fakes.conv_ops.x[0].kind, 'L');
            EXPECT_EQ(fakes.conv_ops.x[0].type, r.dst_type);
            EXPECT_EQ(fakes.conv_ops.x[0].value, 1u);
            EXPECT_EQ(fakes.conv_ops.r[2].kind, 'L');
            EXPECT_EQ(fakes.conv_ops.r[2].type, 'I');
            EXPECT_EQ(fakes.conv_ops.r[2].value, 4u);
        } else {
            // The pair is passed low word first, r[2] then r[3], so variable 4 appears as 5 and 4.
            EXPECT_EQ(fakes.conv_ops.r[2].value, 5u);   // the low word of the long at 4
            EXPECT_EQ(fakes.conv_ops.r[3].value, 4u);
        }
    }
}

// A quadruple whose sources are the list starting at `head`, in the
// context of a one-block test method.
struct list_quad {
    codegen_context cg;
    quadruple q;
    // Points at `q` in the same object, so a list_quad must be filled in place and not copied
    // afterwards.
    quadruple* slot;
};

// The caller's entries are linked, not copied, so they must outlive the quadruple.
static void make_list_quad(list_quad& l, quad_operand_list_entry* head)
{
    test_method* t = make_method(1);
    finish_method(t);
    l.cg = {};
    l.cg.m = &t->m;
    l.q = {};
    // Tells the reader that the operand field holds a list head rather than an operand.
    l.q.opcount = QC_SRC_LIST;
    // The head pointer is stored in the bytes of src1, which has another type; memcpy puts it
    // there without a cast between the two.
    memcpy(&l.q.src1, &head, sizeof head);
    l.slot = &l.q;
}

TEST(CgOperands, OperandListClearsTheRest)
{
    // The last entry is declared first because each one needs the address of its successor.
    quad_operand_list_entry e2 = {(u2)(QT_INT << QT_SHIFT | QK_IMMEDIATE), 8, 0, {}, 0, nullptr};
    quad_operand_list_entry e1 = {(u2)(QT_INT << QT_SHIFT | QK_VARIABLE), 3, 0, {}, 0, &e2};
    list_quad l;
    make_list_quad(l, &e1);
    codegen_context& cg = l.cg;
    quadruple*& slot = l.slot;
    reg_operand out[5];
    // Filled with a pattern so that descriptors left untouched by the call can't look like cleared
    // ones.
    memset(out, 0x5A, sizeof out);
    // The result is the number of entries found, not the number of descriptors supplied.
    EXPECT_EQ(set_operand_list(&cg, &slot, out, 5), 2);
    EXPECT_EQ(out[0].kind, 'L');
    EXPECT_EQ(out[1].kind, 'C');
    EXPECT_EQ(out[1].value, 8u);
    // Descriptors past the end of the list get the same contents as an absent operand, so a
    // generator can look at a fixed number of them without knowing the length.
    for (int i = 2; i < 5; i++) {
        EXPECT_EQ(out[i].kind, 0);
        EXPECT_EQ(out[i].value, 0xFFFFFFFFu);
        EXPECT_EQ(out[i].source, nullptr);
    }
}

// Each descriptor of a list points at its own copy of its entry.
TEST(CgOperands, OperandListSourcesAreCopiesOfTheirEntries)
{
    // Variable, immediate, variable: the immediate in the middle shows that an entry without a
    // source doesn't disturb the copy made for the one after it.
    quad_operand_list_entry e3 = {(u2)(QT_INT << QT_SHIFT | QK_VARIABLE), 5, 0, {}, 0, nullptr};
    quad_operand_list_entry e2 = {(u2)(QT_INT << QT_SHIFT | QK_IMMEDIATE), 8, 0, {}, 0, &e3};
    quad_operand_list_entry e1 = {(u2)(QT_INT << QT_SHIFT | QK_VARIABLE), 3, 0, {}, 0, &e2};
    list_quad l;
    make_list_quad(l, &e1);
    codegen_context& cg = l.cg;
    quadruple*& slot = l.slot;
    reg_operand out[3];
    EXPECT_EQ(set_operand_list(&cg, &slot, out, 3), 3);
    ASSERT_NE(out[0].source, nullptr);
    ASSERT_NE(out[2].source, nullptr);
    // Were the copies shared, both sources would show the number of the last entry, 5.
    EXPECT_EQ(out[0].source->number, 3);
    EXPECT_EQ(out[2].source->number, 5);
    EXPECT_EQ(out[1].source, nullptr);
    // A list longer than the descriptors: the walk stops at the last one.
    EXPECT_EQ(set_operand_list(&cg, &slot, out, 2), 2);
    EXPECT_EQ(out[0].source->number, 3);
    EXPECT_EQ(out[1].value, 8u);
}

TEST(CgOperands, SignatureReturnKind)
{
    methodblock mb = {};
    // The kinds are 0 for void, 1 for an int or a reference, 2 for long, 3 for float and 4 for
    // double. The J in the second row stands among the arguments and must not count. The last two
    // rows have no closing bracket or an unknown letter and give back the 9 passed in as the
    // default.
    struct { const char* sig; int kind; } rows[] = {
        {"()I", 1}, {"(J)Ljava/lang/Object;", 1}, {"()[I", 1}, {"()J", 2}, {"(I)F", 3}, {"()D", 4}, {"()V", 0},
        {"(I", 9}, {"()Q", 9},
    };
    for (auto& r : rows) {
        mb.signature = r.sig;
        EXPECT_EQ(signature_return_kind(9, &mb), r.kind) << r.sig;
    }
}

// ---------------------------------------------------------------------------
// Register arguments and callee-saved registers.
// ---------------------------------------------------------------------------
TEST(CgRegArgs, ArgumentWordsAndLinkage)
{
    // Counts the words passed as integers. A static (IJ) has 1 + 2 = 3 and fills the three
    // registers, mask 0x07. The instance method has this, an int, a reference and a long, so 5
    // words; the mask stays at 0x07 and linkage is 0 because they don't all fit. A double adds no
    // word but also rules the linkage out. An array of longs is one reference, so ([JLa;) has 2
    // words.
    struct { const char* sig; bool is_static; u1 words; u1 used; u1 linkage; } rows[] = {
        {"(IJ)V", true, 3, 0x07, 1},
        {"(D)V", true, 0, 0x00, 0},
        {"(I[[Ljava/lang/String;J)V", false, 5, 0x07, 0},
        {"()V", false, 1, 0x01, 1},
        {"([JLa;)I", true, 2, 0x03, 1},
    };
    for (auto& r : rows) {
        methodblock mb = {};
        mb.signature = r.sig;
        mb.access = r.is_static ? ACC_STATIC : 0;
        codegen_context cg = {};
        method_code_info mci = {};
        cg.mb = &mb;
        cg.mci = &mci;
        cg.pass = CG_PASS_MEASURE;
        init_use_regs(&cg);
        EXPECT_EQ(mci.int_arg_words, r.words) << r.sig;
        EXPECT_EQ(mci.used_regs, r.used) << r.sig;
        EXPECT_EQ(mci.reg_linkage, r.linkage) << r.sig;
        // While measuring, it isn't known yet which registers the body will use, so all four
        // callee-saved ones are assumed.
        EXPECT_EQ(mci.saved_regs, 0x78);
        EXPECT_EQ(mci.saved_count, 4);
    }
}

TEST(CgRegArgs, Pass2SavesWhatPass1Used)
{
    methodblock mb = {};
    mb.signature = "()V";
    mb.access = ACC_STATIC;
    codegen_context cg = {};
    method_code_info mci = {};
    cg.mb = &mb;
    cg.mci = &mci;
    cg.pass = CG_PASS_MEASURE;
    init_use_regs(&cg);
    // Plays the part of a body that used ESI during the first pass. The bit is added, as
    // init_use_regs may have set argument registers.
    mci.used_regs |= reg_used_bit[GR_ESI];
    cg.pass = CG_PASS_WRITE;
    init_use_regs(&cg);
    // The second call reads what the first pass left in used_regs, so the order of the passes
    // matters: ESI alone is saved and the count falls from 4 to 1.
    EXPECT_EQ(mci.saved_regs, reg_used_bit[GR_ESI]);
    EXPECT_EQ(mci.saved_count, 1);
    // With an exception table all four are saved, unless UNWIND_STACK.
    u2 table[8] = {};
    mb.exception_table = table;
    mb.exception_table_length = 1;
    // Each variant below starts with a measuring call again, which puts the saved set back to all
    // four before the writing call narrows it.
    cg.pass = CG_PASS_MEASURE;
    init_use_regs(&cg);
    // Assigned rather than added, so that ESI is the only register the writing call finds.
    mci.used_regs = reg_used_bit[GR_ESI];
    cg.pass = CG_PASS_WRITE;
    init_use_regs(&cg);
    EXPECT_EQ(mci.saved_regs, 0x78);
    // This is a global option, so it has to be taken back before the test ends or later tests
    // would run with it.
    compile_option2_flag |= OPT2_UNWIND_STACK;
    cg.pass = CG_PASS_MEASURE;
    init_use_regs(&cg);
    mci.used_regs = reg_used_bit[GR_ESI];
    cg.pass = CG_PASS_WRITE;
    init_use_regs(&cg);
    compile_option2_flag &= ~OPT2_UNWIND_STACK;
    // The exception registration of the prologue uses ebx: it is saved even
    // when the body never names it.
    EXPECT_EQ(mci.saved_regs, reg_used_bit[GR_ESI] | reg_used_bit[GR_EBX]);
    // A synchronized method hands the frame base to its stubs in ebp.
    mb.exception_table = nullptr;
    mb.exception_table_length = 0;
    mb.access |= ACC_SYNCHRONIZED;
    cg.pass = CG_PASS_MEASURE;
    init_use_regs(&cg);
    // The body uses no register at all, so whatever is saved afterwards comes from the
    // synchronized flag alone.
    mci.used_regs = 0;
    cg.pass = CG_PASS_WRITE;
    init_use_regs(&cg);
    mb.access &= ~ACC_SYNCHRONIZED;
    EXPECT_EQ(mci.saved_regs, reg_used_bit[GR_EBP]);
}

// Checks the packed form of a save set and the numbering of argument registers.
TEST(CgRegArgs, PackedSaveSetsAndRegisterArguments)
{
    // The unwinder's reading of a save area is tested with the run-time
    // support (tests/lib/fi_iter_test.cpp).
    u4 packed[5];
    // Four values are offered but only those of registers in the set are kept, packed without
    // gaps: with EBX and EDI the result is the count 2, then 10 and 40.
    pack_csr(reg_used_bit[GR_EBX] | reg_used_bit[GR_EDI], packed, 10, 20, 30, 40);
    EXPECT_EQ(packed[0], 2u);
    EXPECT_EQ(packed[1], 10u);
    EXPECT_EQ(packed[2], 40u);
    u4 dst[2];
    // The destination has room for the two values only. The second one moves from packed[2] to
    // dst[1], so the count in front is left out.
    copy_csr(dst, packed);
    EXPECT_EQ(dst[1], 40u);
    // Has to run first, because it sets up the register mask read on the next line.
    init_optlink();
    EXPECT_EQ(bit_int_regpass, 0x07u);
    EXPECT_EQ(int_regpass_reg(0), GR_EAX);
    // The two top bits are not part of the argument number, so this asks for argument 2 and gets
    // ECX.
    EXPECT_EQ(int_regpass_reg(2 | 0xC0000000u), GR_ECX);
}

TEST(CgRegArgs, SaveWritesOnlyTheSavedRegistersIntoPass1Room)
{
    // Pass 1 reserves 28 bytes; pass 2 writes one store of ESI at the first
    // save slot (-frame size - sp offset from esp).
    methodblock mb = {};
    codegen_context cg = {};
    method_code_info mci = {};
    u1 buf[64];
    memset(buf, 0, sizeof buf);
    cg.mb = &mb;
    cg.mci = &mci;
    // With the scheduler off, the store is in the buffer as soon as the call returns and can be
    // compared at once.
    cg.flags = CG_SCHED_OFF;
    cg.pass = CG_PASS_MEASURE;
    u1 scratch[32];
    cg.code = scratch;
    save_callee_saved_regs(&cg);
    // A store to esp plus a 32-bit displacement takes seven bytes, so four of them make 28, an
    // upper bound for whatever the writing pass emits.
    EXPECT_EQ(cg.code_size, 28u);
    cg.pass = CG_PASS_WRITE;
    cg.code = buf;
    mci.code_start = buf;
    // Set by hand in place of a full first pass, so the test covers only the writing of the saves.
    mci.saved_regs = reg_used_bit[GR_ESI];
    mci.saved_count = 1;
    // With a frame size of 0 the slot is at 0 - (-8) = 8 bytes above esp, which fits the short
    // displacement.
    mci.sp_offset = -8;
    save_callee_saved_regs(&cg);
    // getFrameSizeWithoutLocals is 0 in the fakes: mov [esp+8], esi
    const u1 expect[] = {0x89, 0x74, 0x24, 0x08};
    // Four of the 28 bytes reserved are used: the measured size limits the code but doesn't
    // predict its length.
    EXPECT_EQ(cg.code - buf, 4);
    EXPECT_EQ(memcmp(buf, expect, 4), 0);
}

// ---------------------------------------------------------------------------
// Pass 2 scheduled: the same methods, the same results.
// ---------------------------------------------------------------------------
static int forward_result(int pad)
{
    // Compares 5 with 5 and so always takes the branch to block 3, where 2 and 3 combine to 5.
    // Block 2 lies between and would load 1 instead, so a branch that lands wrongly changes the
    // result. `pad` goes only to a quadruple of the skipped block and must not affect the result.
    test_method* t = make_method(3);
    add_quad(t, 1, OPC_ICONST, 5);
    add_branch(t, 1, OPC_IFCMP, COND_EQ, 3, 5);
    set_succ(t, 1, {2, 3});
    add_quad(t, 2, OPC_ILOAD, 0, (u2)pad);
    add_quad(t, 2, OPC_ICONST, 1);
    add_quad(t, 2, OPC_IRETURN);
    add_quad(t, 3, OPC_ICONST, 2);
    add_quad(t, 3, OPC_IOP2, 3);
    add_quad(t, 3, OPC_IRETURN);
    // Both returning blocks lead to 4, one past the three blocks made above.
    set_succ(t, 2, {4});
    set_succ(t, 3, {4});
    finish_method(t);
    // A compile that was given up returns -1, which can't be mistaken for the expected 5.
    if (JITGenNativeCode_state(&t->m) != 0)
        return -1;
    // The buffer is allocated from the measured size, so the written code must not be longer, with
    // or without scheduling.
    EXPECT_LE(t->m.code_size, fakes.last_alloc_size);
    return run_int(t);
}

TEST(CgDriverScheduled, Pass2WithSchedulingRuns)
{
    // The processor type is a global that other tests read, so it is put back at the end.
    s4 saved = orva_processor_type;
    // Each type is combined with each padding, eight compiles in all, and every one must give the
    // same value.
    for (s4 type : {4, 5}) {
        orva_processor_type = type;
        for (int pad : {0, 117, 118, 200})
            EXPECT_EQ(forward_result(pad), 5) << "type " << type << " pad " << pad;
    }
    orva_processor_type = saved;
}

// ---------------------------------------------------------------------------
// Glue of native and abstract methods.
// ---------------------------------------------------------------------------
static u4 thrown_code;
// Reported as the size of the native glue, so the expected buffer sizes below contain it as 40.
static u4 glue_size_value = 40;
u4 getNativeMethodGlueSize(methodblock*) { return glue_size_value; }
// The hooks without a body emit nothing, as the tests look at sizes and exception codes and don't
// run the glue.
void gen_glue4interpreter(codegen_context*, u4) {}
void gen_method_pre_header(codegen_context*, method_compile_context*) {}
void _gen_test_and_throw_exception(codegen_context* cg, int, int, int, int, int, int, u4 code, methodblock*, int)
{
    // Records the code and emits five bytes of filling, so that the method still gets some code
    // without a real throw sequence.
    thrown_code = code;
    _gen_nop(cg, 5);
}
static int jni_glue_calls;
void gen_JNInativemethod_glue(codegen_context* cg, u4)
{
    jni_glue_calls++;
    _gen_nop(cg, 10);
}

// Builds a method without blocks, gives it the properties under test and returns the size of the
// buffer its glue asked for. The thrown code and the call counter describe the latest call only.
static u4 glue_for(u2 access, const char* name, u2 args, void* native)
{
    test_method* t = make_method(0);
    finish_method(t);
    t->mb.access = access;
    t->mb.name = name;
    t->mb.args_size = args;
    t->mb.native_code = native;
    method_compile_context* request = &t->m;
    // Reset just before the compile, so that both tell about this method and not about an earlier
    // one.
    thrown_code = 0;
    jni_glue_calls = 0;
    // Glue has to succeed for each kind of method tried here, including the abstract ones that
    // only throw.
    EXPECT_EQ(JITGenNativeCode_glue(&t->mb, &request), 0);
    return fakes.last_alloc_size;
}

TEST(CgGlue, BufferSizesAndExceptionCodes)
{
    // Only its address is used: a native_code that isn't null marks the method as bound.
    int dummy;
    // Up to three argument words add three bytes each: 9 + 40 + 25 = 74. A fourth adds nothing
    // more, and 40 + 34 is 74 again.
    EXPECT_EQ(glue_for(ACC_NATIVE, "n", 3, &dummy), 3 * 3 + 40 + 25u);
    EXPECT_EQ(glue_for(ACC_NATIVE, "n", 4, &dummy), 40 + 34u);
    // The exception depends on the name: one that starts with a plus sign gets a code of its own,
    // while other abstract methods get the general one.
    glue_for(ACC_ABSTRACT, "+x", 1, nullptr);
    EXPECT_EQ(thrown_code, 0xE0000012u);
    glue_for(ACC_ABSTRACT, "x", 1, nullptr);
    EXPECT_EQ(thrown_code, 0xE0000001u);
    // Covers the last call only, since the counter starts again with each one.
    EXPECT_EQ(jni_glue_calls, 0);
}

TEST(CgGlue, UnboundNativeGetsTheBindingGlue)
{
    // Guards against a native compiled before its library is loaded (a call
    // that failed to link, then System.loadLibrary) keeping a glue that only
    // raises UnsatisfiedLinkError: the full glue binds on each call until
    // the VM finds the function.
    int dummy;
    glue_for(ACC_NATIVE, "bound", 1, &dummy);
    // The baseline for the unbound case: a bound method goes through the full glue exactly once.
    EXPECT_EQ(jni_glue_calls, 1);
    glue_for(ACC_NATIVE, "unbound", 1, nullptr);
    // The counter was reset in between, so 1 here means that the unbound method reached the full
    // glue itself.
    EXPECT_EQ(jni_glue_calls, 1);
    EXPECT_EQ(thrown_code, 0u) << "no raise-only stub";
}
