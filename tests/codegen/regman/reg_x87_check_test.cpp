// The checking mode's x87 checks (x86/x87_check.cpp, regman/reg_x87_check.cpp) over the register
// manager's fixture: each check gives the method up on a bad sequence (the
// stack depth the instructions imply against the model, which local's slot
// an entry the model holds as a clean copy was loaded from, a frame slot
// read as a value's copy that was never stored, also across a block entry,
// but not a dead local's reload after a call) and stays silent on the good
// one.  Also the rule behind the self-compare
// fault the frame-slot check was written for: a quadruple that reads a
// local twice never takes the local's x87 entry as its own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codegen/core/cg_core.h"
#include "base/options.h"
#include "frontend/quad.h"
#include "cg_give_up.h"
#include "reg_test_util.h"

extern const char* cg_missing_service;

namespace {

// A fixture with the checking mode on for its method.
struct checked_fixture {
    rm_fixture f;
    checked_fixture()
    {
        rm_setup(&f, 4, 8);
        compile_check_code = 1;
        x87chk_begin(&f.cg);
        x87chk_block_entry(&f.cg, 1);
    }
    ~checked_fixture()
    {
        x87chk_end();
        compile_check_code = 0;
    }
};

// The model holds local `local` (float) on a new top entry, clean or dirty.
void model_push_local(codegen_context* cg, s4 local, bool dirty)
{
    s4 c = fp_top(cg);
    int s = fp_slot(c);
    fp_top(cg)++;
    CUR(cg)->fent[s] = {RK_LOCAL, RT_FLOAT, 0, local, nullptr};
    sw_put(CUR(cg)->fmask, s, RM_BUSY_VALID | (dirty ? SW(RS_DIRTY) : 0));
}

}  // namespace

// An instruction pushed that the model does not know about (or a push the
// model counts that no instruction made) breaks the depth contract at the
// next boundary; a pop of an empty stack breaks it at once.
TEST(X87Check, DepthAgainstTheModel)
{
    {
        checked_fixture c;
        codegen_context* cg = &c.f.cg;
        std::string r = give_up_reason([&] {
            _gen_move_fr_imm(cg, 0);   // fldz, not in the model
            x87chk_boundary(cg, "quadruple");
        });
        EXPECT_NE(r.find("contract: x87 depth 1 written, model 0"), std::string::npos) << r;
    }
    {
        checked_fixture c;
        codegen_context* cg = &c.f.cg;
        std::string r = give_up_reason([&] {
            model_push_local(cg, 2, false);   // the model says one entry, nothing was loaded
            x87chk_boundary(cg, "block end");
        });
        EXPECT_NE(r.find("x87 depth 0 written, model 1 (block end"), std::string::npos) << r;
    }
    {
        checked_fixture c;
        codegen_context* cg = &c.f.cg;
        std::string r = give_up_reason([&] { _gen_pop_fr(cg); });
        EXPECT_NE(r.find("pop an empty stack"), std::string::npos) << r;
    }
    {
        // The good sequence: the local loaded through the manager, a copy
        // pushed and popped by a compare.
        checked_fixture c;
        codegen_context* cg = &c.f.cg;
        std::string r = give_up_reason([&] {
            reg_operand a = local_op(2, 'F');
            s4 e = _get_rd_fp_oprnd(cg, &a, 0);              // fld dword [local 2]
            x87chk_boundary(cg, "quadruple");
            gen_move_fr_fr(cg, fp_top(cg), fp_top(cg) - 1);   // fld st(0)
            _gen_cmp_fr_fr(cg, 1, 0, 2);                       // fcompp
            _free_fp_reg(cg, e, 0);
            x87chk_boundary(cg, "quadruple");
        });
        EXPECT_EQ(r, "");
    }
}

// An entry the model holds as a clean copy of a local must have been
// loaded from (or stored into) that local's slot, and not changed since.
TEST(X87Check, CleanEntryIsItsLocalsCopy)
{
    struct step_case {
        const char* what;
        void (*emit)(codegen_context* cg);
        const char* reason;   // nullptr: no broken contract
    };
    const step_case cases[] = {
        {"loaded from its own slot", [](codegen_context* cg) { gen_move_freg_local(cg, 0, 3, 0); }, nullptr},
        {"loaded from another local's slot", [](codegen_context* cg) { gen_move_freg_local(cg, 0, 4, 0); },
         "st(0) holds local 4's slot, model says local 3"},
        {"changed after the load", [](codegen_context* cg) {
             gen_move_freg_local(cg, 0, 3, 0);
             _gen_neg_fr(cg);
         }, "st(0) holds a computed value, model says local 3"},
        {"exchanged below another value", [](codegen_context* cg) {
             gen_move_freg_local(cg, 0, 3, 0);
             _gen_move_fr_imm(cg, 1);
             _gen_xchg_fr_fr(cg, 0, 1);
             _gen_pop_fr(cg);
         }, "st(0) holds a computed value, model says local 3"},
        // The flush of a dirty local before a branch into a handler's range
        // stores a copy with a pop (fld st(0); fstp [local]): the entry kept
        // is the value stored, so the model rightly holds it clean.  (The
        // check once gave up such methods.)
        {"stored from a copy of it", [](codegen_context* cg) {
             _gen_move_fr_imm(cg, 1);
             _gen_move_fr_fr(cg, 0, 0, 0);
             gen_move_local_freg(cg, 3, 0, 0);
         }, nullptr},
        {"a copy changed, then stored", [](codegen_context* cg) {
             _gen_move_fr_imm(cg, 1);
             _gen_move_fr_fr(cg, 0, 0, 0);
             _gen_neg_fr(cg);
             gen_move_local_freg(cg, 3, 0, 0);
         }, "st(0) holds a computed value, model says local 3"},
        {"the original changed after its copy was stored", [](codegen_context* cg) {
             _gen_move_fr_imm(cg, 1);
             _gen_move_fr_fr(cg, 0, 0, 0);
             gen_move_local_freg(cg, 3, 0, 0);
             _gen_neg_fr(cg);
         }, "st(0) holds a computed value, model says local 3"},
    };
    for (const step_case& k : cases) {
        checked_fixture c;
        codegen_context* cg = &c.f.cg;
        std::string r = give_up_reason([&] {
            k.emit(cg);
            model_push_local(cg, 3, false);
            x87chk_boundary(cg, "quadruple");
        });
        if (k.reason == nullptr)
            EXPECT_EQ(r, "") << k.what;
        else
            EXPECT_NE(r.find(k.reason), std::string::npos) << k.what << ": " << r;
    }
}

// A local's new value bound to an x87 entry without a store leaves its
// frame slot stale: loading the slot as the local's value (fld) or using
// it as a memory operand breaks the contract; after a store, or a write of
// the slot by integer code, the slot is current again.
TEST(X87Check, StaleFrameSlotRead)
{
    struct slot_case {
        const char* what;
        void (*between)(codegen_context* cg, s4 entry);
        bool breaks;
    };
    const slot_case cases[] = {
        {"nothing stored", [](codegen_context*, s4) {}, true},
        {"stored with fst", [](codegen_context* cg, s4 e) { gen_move_local_freg_p(cg, 5, e, 0, 0); }, false},
        {"written by integer code", [](codegen_context* cg, s4) { gen_move_local_immediate(cg, 5, 0); }, false},
        {"another local stored", [](codegen_context* cg, s4 e) { gen_move_local_freg_p(cg, 6, e, 0, 0); }, true},
    };
    for (const slot_case& k : cases) {
        for (int memory_form = 0; memory_form < 2; memory_form++) {
            checked_fixture c;
            codegen_context* cg = &c.f.cg;
            std::string r = give_up_reason([&] {
                reg_operand v = local_op(5, 'F');
                _gen_move_fr_imm(cg, 1);                    // fld1: the new value
                alloc_and_assoc_fp_stack_top_oprnd(cg, &v);   // ...is local 5's (dirty)
                x87chk_effect(cg, -1);                        // (alloc_and_assoc counts no instruction)
                k.between(cg, fp_top(cg) - 1);
                if (memory_form)
                    x87chk_local_read(cg, 5, 0);    // fcom dword [local 5]
                else
                    gen_move_freg_local(cg, 0, 5, 0);   // fld dword [local 5]
            });
            if (k.breaks)
                EXPECT_NE(r.find("contract: the frame slot of local 5 is read as its value but was not stored"),
                          std::string::npos) << k.what << " " << memory_form << ": " << r;
            else
                EXPECT_EQ(r, "") << k.what << " " << memory_form;
        }
    }
}

// A double names both its words: a float stored over one of them does not
// make the double's slot current.
TEST(X87Check, StaleDoubleSlotNeedsBothWords)
{
    checked_fixture c;
    codegen_context* cg = &c.f.cg;
    std::string r = give_up_reason([&] {
        x87chk_local_bound(cg, 2, 1);
        x87chk_local_written(cg, 3, 0);
        x87chk_local_read(cg, 2, 1);
    });
    EXPECT_NE(r.find("local 2"), std::string::npos) << r;
}

// The stale slots at a block's entry are the union over the edges written
// into it; a block no edge reached yet (a handler) starts with none.
TEST(X87Check, StaleSlotsMergeAtBlockEntry)
{
    {
        checked_fixture c;
        codegen_context* cg = &c.f.cg;
        std::string r = give_up_reason([&] {
            x87chk_edge(cg, 2);            // a path with local 4's slot current
            x87chk_local_bound(cg, 4, 0);
            x87chk_edge(cg, 2);            // one with it stale
            x87chk_local_written(cg, 4, 0);
            x87chk_block_entry(cg, 2);
            x87chk_local_read(cg, 4, 0);
        });
        EXPECT_NE(r.find("frame slot of local 4"), std::string::npos) << r;
    }
    {
        checked_fixture c;
        codegen_context* cg = &c.f.cg;
        std::string r = give_up_reason([&] {
            x87chk_local_bound(cg, 4, 0);
            x87chk_block_entry(cg, 2);
            x87chk_local_read(cg, 4, 0);
        });
        EXPECT_EQ(r, "");
    }
}

// Around a call the flush pops a dirty cached local that is dead (not live
// out of the block, read by no later quadruple of it) without a store, and
// the reload after the call puts every cached local of the block entry back,
// that one from its stale slot: no read of its value, as nothing reads it
// before a new write.  The slot stays stale, so a real read of it after is
// still caught; a live local is stored by the flush and reloaded current.
// (The check once gave up a method whose inlined loop left such a float.)
TEST(X87Check, DeadLocalReloadedAfterACall)
{
    struct reload_case {
        const char* what;
        bool live_out;       // the local is live out of the block
        bool read_after;     // its slot is read as its value after the reload
        const char* reason;  // nullptr: no broken contract
    };
    const reload_case cases[] = {
        {"dead, reloaded only", false, false, nullptr},
        {"dead, then read", false, true, "frame slot of local 5 is read as its value but was not stored"},
        {"live, stored by the flush", true, true, nullptr},
    };
    for (const reload_case& k : cases) {
        checked_fixture c;
        codegen_context* cg = &c.f.cg;
        quadruple call = {};
        quadruple* list[1] = {&call};
        c.f.bb[1].catbl = list;
        c.f.bb[1].quad_count = 1;
        cg->cur_quad = 0;
        c.f.m.state_flags &= ~MCC_LIVENESS_UNAVAILABLE;
        bb_live_out(&c.f.bb[1])[0] = 0;   // local i is bit 63 - i of the set
        bb_live_out(&c.f.bb[1])[1] = k.live_out ? 1u << (31 - 5) : 0;
        std::string r = give_up_reason([&] {
            reg_operand v = local_op(5, 'F');
            _gen_move_fr_imm(cg, 1);                      // fld1: local 5's new value
            alloc_and_assoc_fp_stack_top_oprnd(cg, &v);   // ...cached dirty
            int s = fp_slot(fp_top(cg) - 1);
            CUR(cg)->init_fent[s] = CUR(cg)->fent[s];     // the block entry's cached local
            fp_cache_count(cg) = 1;
            _flush_all_fp_regs(cg, 1);                    // the call's flush
            restore_spilled_fp_regs(cg, 0, 0);            // and the reload after it
            x87chk_boundary(cg, "quadruple");
            if (k.read_after)
                x87chk_local_read(cg, 5, 0);
        });
        if (k.reason == nullptr)
            EXPECT_EQ(r, "") << k.what;
        else
            EXPECT_NE(r.find(k.reason), std::string::npos) << k.what << ": " << r;
    }
}

// A restore of a saved register state puts back the facts recorded with
// it, however many states were saved after it.  (The record once kept the
// last 256 only: in a large method the linkage of an early branch started
// from the facts of the state before and counted its entries twice.)
TEST(X87Check, RestoreFindsAnEarlySave)
{
    checked_fixture c;
    codegen_context* cg = &c.f.cg;
    static char states[1000];
    std::string r = give_up_reason([&] {
        x87chk_saved(cg, &states[0]);     // an empty stack
        _gen_move_fr_imm(cg, 1);
        model_push_local(cg, 3, true);
        for (int i = 1; i < 1000; i++)
            x87chk_saved(cg, &states[i]);
        x87chk_restored(cg, &states[0]);
        fp_top(cg)--;                      // the model's state restored alike
        x87chk_boundary(cg, "edge");
    });
    EXPECT_EQ(r, "");
}

// Off, the hooks do nothing: the model and the instructions may disagree.
TEST(X87Check, SilentWhenOff)
{
    rm_fixture f;
    rm_setup(&f, 4, 8);
    compile_check_code = 0;
    x87chk_begin(&f.cg);
    EXPECT_EQ(x87chk_owner, nullptr);
    std::string r = give_up_reason([&] {
        _gen_move_fr_imm(&f.cg, 0);
        x87chk_boundary(&f.cg, "quadruple");
        x87chk_local_bound(&f.cg, 1, 0);
        x87chk_local_read(&f.cg, 1, 0);
    });
    EXPECT_EQ(r, "");
}

// v != v, fcmpl v, v: the quadruple reads local v twice, so it may not take
// v's entry (a dirty one is the value's only copy) even where v dies there;
// one read of a dying v may.  (Fault mended: the first read made v's entry
// a work entry and the second loaded v's frame slot, never stored, so a
// call's result compared unequal to itself.)
TEST(X87Check, TwoReadsKeepTheLocalsEntry)
{
    for (int reads = 1; reads <= 2; reads++) {
        rm_fixture f;
        rm_setup(&f, 4, 8);
        quadruple q = {};
        quadruple* list[1] = {&q};
        f.bb[1].catbl = list;
        f.bb[1].quad_count = 1;
        f.cg.cur_quad = 0;
        q.opcount = (u2)2;
        q.src1 = {(u1)(QK_VARIABLE | QT_FLOAT << QT_SHIFT), QF_LAST_USE, 5, 0, 0, 0, 0};
        q.src2 = {(u1)(QK_VARIABLE | QT_FLOAT << QT_SHIFT), QF_LAST_USE, (u2)(reads == 2 ? 5 : 6), 0, 0, 0, 0};
        reg_operand v = local_op(5, 'F');
        v.source = &q.src1;
        EXPECT_EQ(is_pop_allowed_local(&f.cg, &v), reads == 1 ? 1 : 0) << reads << " reads";
    }
}
