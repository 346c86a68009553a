// The register state at a branch and at a block's start, and the flags
// across the register manager's reconciliation between a compare and its
// jump.
//
// The fault these guard against: a loop's back branch was written as
// cmp; <moves>; xor ecx,ecx; jl head -- the reconciliation toward the loop
// head loaded a cached 0 with xor (and -1 with or), and the jump read those
// flags.  With the flags held, the reconciliation keeps them (executed
// below); without, the checking mode gives the method up.
#include <gtest/gtest.h>

#include <string>

#include "base/options.h"
#include "cg_give_up.h"
#include "reg_test_util.h"

namespace {

void put(register_info* ri, int r, u1 kind, s4 index, u4 status)
{
    ri->ient[r] = {kind, RT_INT, 0, index, nullptr};
    sw_put(ri->imask, r, status);
    ri->init_ient[r] = ri->ient[r];
    sw_put(ri->init_imask, r, status);
}

register_info* empty_state(codegen_context* cg)
{
    register_info* ri = allocate_register_info(cg);
    clear_register_info(cg, ri);
    ri->int_map_count = -1;
    ri->fp_map_count = -1;
    return ri;
}

// A target that expects 0 in ecx and -1 in edx (cached constants), reached
// from a state that holds neither: cmp eax, 5; <reconciliation>; setl bl.
void compare_reconcile_consume(rm_fixture* f, bool hold)
{
    register_info* target = empty_state(&f->cg);
    put(target, RM_ECX, RK_CONST, 0, RM_BUSY_VALID);
    put(target, RM_EDX, RK_CONST, -1, RM_BUSY_VALID);
    compile_check_code = 1;
    cg_flags_reset(&f->cg);
    compile_check_code = 0;
    gen_cmp_gr_i4(&f->cg, GR_EAX, 5);
    if (hold)
        cg_flags_hold(&f->cg);
    gen_change_int_registers(&f->cg, target, 0, 1, 2, 0);
    gen_setcc_gr(&f->cg, GR_EBX, COND_LT, SIZE_BYTE);
    cg_flags_release(&f->cg);
}

TEST(BranchFlags, ReconciliationKeepsHeldFlags)
{
    for (u4 a : {3u, 5u, 7u, 0x80000000u}) {
        rm_fixture f;
        rm_setup(&f, 4, 8);
        EXPECT_EQ(give_up_reason([&] { compare_reconcile_consume(&f, true); }), "");
        machine in = {}, out;
        in.reg[RM_EAX] = a;
        in.reg[RM_ECX] = in.reg[RM_EDX] = 0x1234;
        rm_run(&f, in, &out, 0);
        EXPECT_EQ(out.reg[RM_EBX] & 0xFF, (s4)a < 5 ? 1u : 0u) << "eax " << a << ": " << emitted_hex(&f);
        EXPECT_EQ(out.reg[RM_ECX], 0u);
        EXPECT_EQ(out.reg[RM_EDX], 0xFFFFFFFFu);
    }
}

TEST(BranchFlags, ReconciliationWithoutHeldFlagsIsCaught)
{
    rm_fixture f;
    rm_setup(&f, 4, 8);
    std::string reason = give_up_reason([&] { compare_reconcile_consume(&f, false); });
    EXPECT_EQ(reason.rfind("contract: flags: ", 0), 0u) << reason;
}

// The check of the state handed to a branch against the target's entry
// state: current (register, local, dirty) against expected.
struct state_row {
    const char* what;
    int cur_reg;          // register holding local 2 now, -1 none
    bool cur_dirty;
    u1 want_kind;         // what the target expects in ecx (RK_NONE: ecx free)
    s4 want_index;
    bool want_dirty;
    bool broken;
};

const state_row state_rows[] = {
    {"same local, same register", RM_ECX, false, RK_LOCAL, 2, false, false},
    {"same local, changed in both", RM_ECX, true, RK_LOCAL, 2, true, false},
    {"clean local the target leaves free", RM_ECX, false, RK_NONE, 0, false, false},
    {"local in another register", RM_EDX, false, RK_LOCAL, 2, false, true},
    {"constant 0 expected, register empty", -1, false, RK_CONST, 0, false, true},
    {"other local expected", RM_ECX, false, RK_LOCAL, 3, false, true},
    {"changed local the target expects clean", RM_ECX, true, RK_LOCAL, 2, false, true},
    {"changed local in a register the target leaves free", RM_ECX, true, RK_NONE, 0, false, true},
    {"temporary expected, register empty", -1, false, RK_TEMP, RM_ECX, false, false},
    {"temporary expected, clean local there", RM_ECX, false, RK_TEMP, RM_ECX, false, false},
    {"changed local where the target expects a temporary", RM_ECX, true, RK_TEMP, RM_ECX, false, true},
};

TEST(BranchState, CheckComparesTheStateWithTheTargets)
{
    for (const state_row& r : state_rows) {
        rm_fixture f;
        rm_setup(&f, 4, 8);
        register_info* c = CUR(&f.cg);
        if (r.cur_reg >= 0)
            put(c, r.cur_reg, RK_LOCAL, 2, RM_BUSY_VALID | (r.cur_dirty ? SW(RS_DIRTY) : 0));
        register_info* target = empty_state(&f.cg);
        if (r.want_kind != RK_NONE)
            put(target, RM_ECX, r.want_kind, r.want_index, RM_BUSY_VALID | (r.want_dirty ? SW(RS_DIRTY) : 0));
        std::string reason = give_up_reason([&] { rm_check_int_state_at_branch(&f.cg, target, 1, 2); });
        if (r.broken)
            EXPECT_EQ(reason.rfind("contract: register state: ", 0), 0u) << r.what << ": " << reason;
        else
            EXPECT_EQ(reason, "") << r.what;
    }
}

// After the manager's own change toward each target of the table, the check
// finds the state the target expects.
TEST(BranchState, ReconciledStatePassesTheCheck)
{
    for (const state_row& r : state_rows) {
        rm_fixture f;
        rm_setup(&f, 4, 8);
        register_info* c = CUR(&f.cg);
        if (r.cur_reg >= 0)
            put(c, r.cur_reg, RK_LOCAL, 2, RM_BUSY_VALID | (r.cur_dirty ? SW(RS_DIRTY) : 0));
        register_info* target = empty_state(&f.cg);
        if (r.want_kind != RK_NONE)
            put(target, RM_ECX, r.want_kind, r.want_index, RM_BUSY_VALID | (r.want_dirty ? SW(RS_DIRTY) : 0));
        std::string reason = give_up_reason([&] {
            gen_change_int_registers(&f.cg, target, 0, 1, 2, 0);
            rm_check_int_state_at_branch(&f.cg, target, 1, 2);
        });
        EXPECT_EQ(reason, "") << r.what;
    }
}

// A block's entry state is chosen at the first edge into it written.  A
// block written before any edge into it (a loop's latch the order reaches
// through a throw's successor in the block list, or through a rare path
// moved behind it) starts from the default state, recorded for the edges
// written later, not from the state the block written before it left.  The
// checking mode catches an edge that chooses a state for a block already
// written (here: its recorded state lost).
TEST(BranchState, BlockWrittenBeforeAnyEdgeRecordsItsState)
{
    struct {
        const char* what;
        bool edge_before;    // an edge into block 3 written before it
        bool recorded;       // block 3 has a recorded entry state
        bool handler;        // block 3 starts a handler
        bool lost;           // its state dropped after it was written
        bool edge_after;     // an edge into block 3 written after it
        bool broken;
    } const rows[] = {
        {"an edge written after the block, none before", false, false, false, false, true, false},
        {"an edge before the block and one after", true, false, false, false, true, false},
        {"a recorded state, an edge after", false, true, false, false, true, false},
        {"a handler's first block, an edge after", false, false, true, false, true, false},
        {"no edge ever (after a throw)", false, false, false, false, false, false},
        {"its state lost, an edge after", false, false, false, true, true, true},
    };
    for (const auto& r : rows) {
        rm_fixture f;
        rm_setup(&f, 5, 8);
        compile_check_code = 1;
        x87chk_begin(&f.cg);
        x87chk_block_entry(&f.cg, 1);
        bbattr* b = f.bbt[3];
        bool state_at_start = false;
        std::string reason = give_up_reason([&] {
            if (r.edge_before)
                BB_reg_finalize(&f.cg, 1, 3, 0);
            if (r.recorded)
                bb_set_reginfo(b, empty_state(&f.cg));
            if (r.handler)
                b->flags |= BB_HANDLER;
            f.cg.cur_bb = 3;
            BB_reg_initialize(&f.cg, 3);
            state_at_start = bb_reginfo(b) != nullptr && is_same_int_register_info(&f.cg, bb_reginfo(b));
            x87chk_block_entry(&f.cg, 3);
            if (r.lost)
                bb_set_reginfo(b, nullptr);
            if (r.edge_after) {
                f.cg.cur_bb = 2;
                BB_reg_finalize(&f.cg, 2, 3, 0);
            }
        });
        x87chk_end();
        compile_check_code = 0;
        EXPECT_TRUE(state_at_start) << r.what;
        if (r.broken)
            EXPECT_EQ(reason, "contract: register state: the entry state of block 3 is chosen at the edge from block "
                              "2, written after the block")
                << r.what;
        else
            EXPECT_EQ(reason, "") << r.what;
    }
}

} // namespace
