// The checks of a devirtualized call with their loads folded in, executed:
// a method-table load whose only user is the method-table check, and a
// method-block load whose only user is the method-block check, emit
// nothing themselves; the check is one compare of the memory word with the
// expected value, byte for byte what GNU as writes for it (the rows of
// x86_golden.txt), and it reads the right word: the receiver's first word,
// or the method table's word 4 + 4 x slot.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "regman/reg_test_util.h"
#include "codegen/glue/gen_arith.h"

namespace {

constexpr u1 FOLD = 0x20;
constexpr u4 EXPECTED = 0x12345678;
constexpr u4 SLOT = 6;                   // method-block word at [mt + 0x1c]

quad_operand qvar(u2 number, u1 flags = 0)
{
    quad_operand q = {};
    q.kind = (u1)(QT_VMPTR << QT_SHIFT | QK_VARIABLE);
    q.number = number;
    q.flags = flags;
    return q;
}

quad_operand qref(u2 number)
{
    quad_operand q = {};
    q.kind = (u1)(QT_REF << QT_SHIFT | QK_VARIABLE);
    q.number = number;
    return q;
}

reg_operand var_op(u4 local, quad_operand* source) { return {RK_LOCAL, 'I', 0, local, source}; }

// The golden text whose bytes are `hex`, among the folded compares of the
// given displacement on every register a base may take ("" when none).
std::string golden_text_of(const std::string& hex, const char* disp)
{
    std::ifstream in(ORVA_X86_GOLDEN);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
        std::string text = line.substr(0, t1), ours = line.substr(t2 + 1);
        for (const char* r : {"eax", "ecx", "edx", "ebx", "ebp", "esi", "edi"})
            if (text == std::string("cmp dword ptr [") + r + disp + "], 0x12345678" && ours == hex)
                return text;
    }
    return "";
}

struct guard_run {
    rm_fixture f;
    quadruple mt, mb, check;
    quadruple* list[3];
    cg_operands o;

    void clear_operands()
    {
        for (auto& r : o.r) r = CG_EMPTY_OPERAND;
        for (auto& r : o.x) r = CG_EMPTY_OPERAND;
    }
    void quad(quadruple* q, u1 opcode)
    {
        std::memset(q, 0, sizeof *q);
        q->opcode = opcode;
        q->opcount = 1;
    }
};

guard_run g;

// Runs the check against `object` (local 1) with ZF turned into local 0;
// *hex gets the check's bytes.
u4 run_check(bool method_block, const u4* object, std::string* hex)
{
    rm_setup(&g.f, 4, 8);
    std::memset(&g.o, 0, sizeof g.o);
    g.clear_operands();
    g.quad(&g.mt, OPC_LOAD_METHODTABLE);
    g.mt.src1 = qref(1);
    if (method_block) {
        g.mt.result = qvar(5);
        g.quad(&g.mb, OPC_LOAD_METHODBLOCK);
        g.mb.result = qvar(6, FOLD);
        g.mb.src1 = qvar(5);
        g.mb.src2.number = SLOT;
        g.mb.opcount = 2;
        g.quad(&g.check, OPC_METHODBLOCKCHECK);
    } else {
        g.mt.result = qvar(6, FOLD);
        g.quad(&g.check, OPC_MTADDRESSCHECK);
    }
    g.check.src1 = qvar(6, FOLD);
    g.check.second = EXPECTED;
    u4 n = 0;
    g.list[n++] = &g.mt;
    if (method_block)
        g.list[n++] = &g.mb;
    g.list[n++] = &g.check;
    g.f.bb[1].catbl = g.list;
    g.f.bb[1].quad_count = n;
    codegen_context* cg = &g.f.cg;

    // A byte register for the result, zeroed before the compare.
    reg_operand result = local_op(0);
    int t = gi_alloc(cg, 0x0F, 0);
    gen_move_gr_i4(cg, gid(t), 0);

    u4 k = 0;
    cg->cur_quad = k;
    g.o.r[0] = var_op(method_block ? 5 : 6, &g.mt.result);
    g.o.r[2] = var_op(1, &g.mt.src1);
    u1* before = cg->code;
    EXPECT_EQ(gen_load_methodtable(cg, &g.list[k], &g.o), 0);
    if (!method_block) {
        EXPECT_EQ(cg->code, before) << "a folded method-table load emits nothing";
    }
    if (method_block) {
        cg->cur_quad = ++k;
        g.clear_operands();
        g.o.r[0] = var_op(6, &g.mb.result);
        g.o.r[2] = var_op(5, &g.mb.src1);
        before = cg->code;
        EXPECT_EQ(gen_load_methodblock(cg, &g.list[k], &g.o), 0);
        EXPECT_EQ(cg->code, before) << "a folded method-block load emits nothing";
    }
    cg->cur_quad = ++k;
    g.clear_operands();
    g.o.r[2] = var_op(6, &g.check.src1);
    if (!method_block) {
        // The receiver already in a register, as a null check before the
        // load leaves it: the check's bytes are then the compare alone.
        reg_operand recv = local_op(1);
        _free_int_reg(cg, gi_read(cg, &recv, &g.list[k], RM_ALL_INT, 0), 0, 0, 0);
    }
    before = cg->code;
    if (method_block)
        EXPECT_EQ(gen_methodblockcheck(cg, &g.list[k], &g.o), 0);
    else
        EXPECT_EQ(gen_mtaddresscheck(cg, &g.list[k], &g.o), 0);
    char buf[4];
    hex->clear();
    for (u1* p = before; p < cg->code; p++) {
        std::snprintf(buf, sizeof buf, "%02X", *p);
        *hex += (hex->empty() ? "" : " ") + std::string(buf);
    }
    _gen_setcc_gr(cg, gid(t), COND_EQ, SIZE_BYTE);
    gi_bind(cg, &result, t);

    machine in = {};
    for (int r = 0; r < 7; r++)
        in.reg[r] = 0xDEAD0000u + (u4)r;
    in.frame[frame_word_of_local(1)] = (u4)(uintptr_t)object;
    _flush_all_int_regs(cg, 0);
    machine out;
    rm_run(&g.f, in, &out, 0);
    return out.frame[frame_word_of_local(0)] & 0xFF;
}

}  // namespace

TEST(GuardFold, MethodTableCheckReadsTheReceiversFirstWord)
{
    u4 other_table[2] = {0, 0};
    struct row {
        u4 first_word;
        u4 equal;
    } rows[] = {{EXPECTED, 1}, {EXPECTED + 4, 0}, {(u4)(uintptr_t)other_table, 0}};
    for (const row& r : rows) {
        u4 object[4] = {r.first_word, 0x22222222, EXPECTED, EXPECTED};
        std::string hex;
        EXPECT_EQ(run_check(false, object, &hex), r.equal) << std::hex << r.first_word;
        EXPECT_NE(golden_text_of(hex, ""), "") << "not one folded compare: " << hex;
    }
}

TEST(GuardFold, MethodBlockCheckReadsTheMethodTableSlot)
{
    for (u4 equal : {1u, 0u}) {
        u4 table[12];
        for (u4 k = 0; k < 12; k++)
            table[k] = EXPECTED;            // every other word matches: only the slot decides
        table[1 + SLOT] = equal ? EXPECTED : EXPECTED ^ 1;
        u4 object[4] = {(u4)(uintptr_t)table, 0, 0, 0};
        std::string hex;
        EXPECT_EQ(run_check(true, object, &hex), equal);
        EXPECT_NE(golden_text_of(hex, "+0x1c"), "") << "not one folded compare: " << hex;
    }
}
