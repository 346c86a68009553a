// Commoning on small hand-made graphs (run in loop_tests, where the real
// pass links): what it may delete, when local 0 counts as non-null, which
// quadruples end the life of a kept field value, and placement at a join.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "loop_quads.h"
#include "dataflow/df_commoning.h"
#include "dataflow/df_operand.h"
#include "base/options.h"

namespace {

using dftest::graph;
using namespace looptest;

class Commoning : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

constexpr u1 ARG_SLOT = 0x12;      // an int argument slot (kind 2)
constexpr u2 CANNOT_RAISE = 0xF000;

fieldblock plain_field = {nullptr, "f", "I", 0, 0, 8};
fieldblock other_field = {nullptr, "g", "I", 0, 1, 12};
fieldblock volatile_field = {nullptr, "v", "I", ACC_VOLATILE, 2, 16};

quadruple* op2(graph& g, u1 opcode, u2 op, quad_operand x, quad_operand a, quad_operand b)
{
    return quad(&g.m, opcode, op, x, a, b, static_cast<u2>(2 | CANNOT_RAISE));
}
quadruple* getfield(graph& g, u2 result, u2 object, fieldblock* fb)
{
    quadruple* q = quad(&g.m, OPC_IGETFIELD, 0, opnd(INT_LOCAL, result), opnd(REF_LOCAL, object), none(),
                        static_cast<u2>(1 | CANNOT_RAISE));
    q->aux = reinterpret_cast<u4>(fb);
    return q;
}
quadruple* putfield(graph& g, u2 object, u2 value, fieldblock* fb)
{
    quadruple* q = quad(&g.m, OPC_IPUTFIELD, 0, none(), opnd(REF_LOCAL, object), opnd(INT_LOCAL, value),
                        static_cast<u2>(2 | CANNOT_RAISE));
    q->aux = reinterpret_cast<u4>(fb);
    return q;
}
quadruple* plain(graph& g, u1 opcode, quad_operand a = none(), u2 sources = 0)
{
    return quad(&g.m, opcode, 0, none(), a, none(), static_cast<u2>(sources | CANNOT_RAISE));
}

// Entry, the blocks of `succ` and the exit; `order` is the DFS order.
void method(graph& g, u4 blocks, const std::vector<std::vector<s4>>& succ, const std::vector<u4>& order,
            u2 locals, bool is_static)
{
    g.build(blocks, succ);
    g.mb.access = is_static ? ACC_STATIC : 0;
    g.m.local_count = locals;
    g.m.state_flags |= MCC_QUAD_FORM;
    dfs(g, order);
}

int run(graph& g, dataflow_pass_context* pc)
{
    df_init_pass_context(&g.m, pc);
    return dataflow_Q_commoning(&g.m, pc);
}

// Guards against deleting a computation whose result the method still
// reads: only a result with no destination at all is dead.  A result in an
// argument slot (the operand stack of the call that follows) is read by the
// call although it is no local.
TEST_F(Commoning, OnlyAComputationWithoutDestinationIsDeleted)
{
    options o(0, 0, 0);
    struct row {
        const char* what;
        quad_operand result;
        bool deleted;
    } rows[] = {
        {"no destination", none(), true},
        {"argument slot", opnd(ARG_SLOT, 0), false},
        {"local", opnd(INT_LOCAL, 2), false},
    };
    for (const row& r : rows) {
        graph g;
        method(g, 3, {{1}, {2}}, {0, 1, 2}, 3, true);
        quadruple* add = op2(g, OPC_IOP2, QOP_ADD, r.result, opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 1));
        quadruple* call = plain(g, OPC_VCALL);
        operand_list(&g.m, call, {{ARG_SLOT, 0}});
        put(g, 1, {add, call});
        dataflow_pass_context pc;
        EXPECT_EQ(run(g, &pc), 0);
        EXPECT_EQ(df_deleted(add), r.deleted) << r.what;
        g.release();
    }
}

// Guards against taking local 0 for the non-null receiver at a join after
// a path stored into it: the explicit null check there must stay.  Without
// any store into local 0 the check of the receiver goes.
TEST_F(Commoning, ReceiverIsNonNullAtAJoinOnlyWhenNeverStored)
{
    options o(0, 0, 0);
    for (bool stored : {false, true}) {
        graph g;
        // 1 -> {2, 3} -> 4 (the join) -> exit 5
        method(g, 6, {{1}, {2, 3}, {4}, {4}, {5}}, {0, 1, 2, 3, 4, 5}, 3, false);
        put(g, 1, {plain(g, OPC_OTHER)});
        if (stored)
            put(g, 2, {quad(&g.m, OPC_AMOVE, 0, opnd(REF_LOCAL, 0), opnd(REF_LOCAL, 1), none(),
                            static_cast<u2>(1 | CANNOT_RAISE))});
        else
            put(g, 2, {plain(g, OPC_OTHER)});
        put(g, 3, {plain(g, OPC_OTHER)});
        quadruple* check = quad(&g.m, OPC_NULLCHECK, 0, none(), opnd(REF_LOCAL, 0), none(), 1);
        put(g, 4, {check});
        dataflow_pass_context pc;
        run(g, &pc);
        EXPECT_EQ(df_deleted(check), !stored) << (stored ? "local 0 stored" : "never stored");
        g.release();
    }
}

// A field value kept from one load to the next: what stands between decides
// whether the second load may copy the first.  Monitors (another thread may
// have written the field), calls whose summary says they may write ints,
// unresolved calls, volatile reads and stores to the same field through any
// object end it; a store to another field does not.  Volatile fields are
// never kept at all.
TEST_F(Commoning, WhatEndsAKeptFieldValue)
{
    options o(0, 0, 0);
    graph* current = nullptr;
    auto call = [&](bool resolved) {
        quadruple* q = plain(*current, OPC_VCALL);
        operand_list(&current->m, q, {});
        quad_set_kind_nibble(q, 1);
        if (resolved)
            q->value = reinterpret_cast<u4>(&current->mb);
        else
            q->subcode |= QS_UNRESOLVED;
        return q;
    };
    struct row {
        const char* what;
        std::function<quadruple*()> between;
        fieldblock* field;
        bool commoned;
    } rows[] = {
        {"nothing", [&] { return plain(*current, OPC_OTHER); }, &plain_field, true},
        {"store to another field", [&] { return putfield(*current, 1, 4, &other_field); }, &plain_field, true},
        {"monitor enter", [&] { return plain(*current, OPC_MONITOR, opnd(REF_LOCAL, 1), 1); }, &plain_field, false},
        {"synchronized exit", [&] { return plain(*current, OPC_SYNCEXIT, opnd(LONG_LOCAL, 5), 1); }, &plain_field,
         false},
        {"resolved static call", [&] { return call(true); }, &plain_field, false},
        {"unresolved call", [&] { return call(false); }, &plain_field, false},
        {"volatile read", [&] { return getfield(*current, 4, 1, &volatile_field); }, &plain_field, false},
        {"store to the field of another object", [&] { return putfield(*current, 0, 4, &plain_field); },
         &plain_field, false},
        {"nothing, volatile field", [&] { return plain(*current, OPC_OTHER); }, &volatile_field, false},
    };
    for (const row& r : rows) {
        graph g;
        current = &g;
        method(g, 3, {{1}, {2}}, {0, 1, 2}, 8, true);
        quadruple* first = getfield(g, 2, 1, r.field);
        quadruple* second = getfield(g, 3, 1, r.field);
        quadruple* ret = plain(g, OPC_IRETURN, opnd(INT_LOCAL, 3), 1);
        put(g, 1, {first, r.between(), second, ret});
        dataflow_pass_context pc;
        run(g, &pc);
        EXPECT_EQ(second->opcode == OPC_IMOVE, r.commoned) << r.what;
        EXPECT_EQ(g.m.local_count, r.commoned ? 9 : 8) << r.what;
        EXPECT_EQ((pc.flags & DFP_COPYPROPA_WANTED) != 0, r.commoned) << r.what;
        if (r.commoned) {
            // The first load fills the temporary and hands it on.
            bbattr* b = g.block(1);
            ASSERT_EQ(b->catbl[0], first);
            EXPECT_EQ(first->result.number, 8);
            EXPECT_EQ(b->catbl[1]->opcode, OPC_IMOVE);
            EXPECT_EQ(b->catbl[1]->result.number, 2);
            EXPECT_EQ(second->src1.number, 8);
        }
        g.release();
    }
}

// The walks after the collection reuse what it recorded of the blocks in
// the visiting order; a live block outside that order (no path reaches it)
// is still read for the copies that join locals.  A null check of a local
// that a copy joins with the loaded object ends the kept value, wherever
// the copy stands.
TEST_F(Commoning, ACopyOutsideTheVisitingOrderStillJoinsItsLocals)
{
    options o(0, 0, 0);
    struct row {
        const char* what;
        s4 copy_block;        // -1 no copy
        bool commoned;
    } rows[] = {
        {"no copy", -1, true},
        {"copy in the walked block", 1, false},
        {"copy in a block outside the order", 2, false},
    };
    for (const row& r : rows) {
        graph g;
        // 1 -> exit 3; block 2 (-> exit) is reached from nowhere.
        method(g, 4, {{1}, {3}, {3}}, {0, 1, 3}, 8, true);
        quadruple* copy = quad(&g.m, OPC_AMOVE, 0, opnd(REF_LOCAL, 3), opnd(REF_LOCAL, 1), none(),
                               static_cast<u2>(1 | CANNOT_RAISE));
        quadruple* first = getfield(g, 2, 1, &plain_field);
        quadruple* check = quad(&g.m, OPC_NULLCHECK, 0, none(), opnd(REF_LOCAL, 3), none(), 1);
        quadruple* second = getfield(g, 4, 1, &plain_field);
        quadruple* ret = plain(g, OPC_IRETURN, opnd(INT_LOCAL, 4), 1);
        if (r.copy_block == 1)
            put(g, 1, {copy, first, check, second, ret});
        else
            put(g, 1, {first, check, second, ret});
        put(g, 2, r.copy_block == 2 ? std::vector<quadruple*>{copy} : std::vector<quadruple*>{plain(g, OPC_OTHER)});
        dataflow_pass_context pc;
        run(g, &pc);
        EXPECT_EQ(second->opcode == OPC_IMOVE, r.commoned) << r.what;
        g.release();
    }
}

// Two stores to the same field of the same object: the first is dropped
// (it becomes a save into the temporary) only when nothing between can see
// memory or order it; the last is always written before the method returns.
TEST_F(Commoning, AnOverwrittenStoreGoesOnlyWhenNothingCanSeeIt)
{
    graph* current = nullptr;
    auto call = [&](bool resolved) {
        quadruple* q = plain(*current, OPC_VCALL);
        operand_list(&current->m, q, {});
        quad_set_kind_nibble(q, 1);
        if (resolved)
            q->value = reinterpret_cast<u4>(&current->mb);
        else
            q->subcode |= QS_UNRESOLVED;
        return q;
    };
    auto add = [&](u2 opcount) {
        return quad(&current->m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 6), opnd(INT_LOCAL, 4), opnd(INT_LOCAL, 5),
                    opcount);
    };
    struct row {
        const char* what;
        std::function<quadruple*()> between;
        u4 option3;
        bool dropped;
    } rows[] = {
        {"arithmetic", [&] { return add(static_cast<u2>(2 | CANNOT_RAISE)); }, 0, true},
        {"store to another field", [&] { return putfield(*current, 1, 4, &other_field); }, 0, true},
        {"arithmetic, stores not deferred", [&] { return add(static_cast<u2>(2 | CANNOT_RAISE)); },
         OPT3_NQCOMMONING_PUT, false},
        {"arithmetic that may raise", [&] { return add(2); }, 0, false},
        {"load of the field of another object", [&] { return getfield(*current, 4, 0, &plain_field); }, 0, false},
        {"monitor enter", [&] { return plain(*current, OPC_MONITOR, opnd(REF_LOCAL, 1), 1); }, 0, false},
        {"resolved call", [&] { return call(true); }, 0, false},
        {"unresolved call", [&] { return call(false); }, 0, false},
        {"volatile read", [&] { return getfield(*current, 4, 1, &volatile_field); }, 0, false},
        {"volatile store", [&] { return putfield(*current, 1, 4, &volatile_field); }, 0, false},
        {"object local redefined", [&] { return getfield(*current, 1, 0, &other_field); }, 0, false},
    };
    for (const row& r : rows) {
        options o(0, 0, r.option3);
        graph g;
        current = &g;
        method(g, 3, {{1}, {2}}, {0, 1, 2}, 8, true);
        quadruple* first = putfield(g, 1, 2, &plain_field);
        quadruple* between = r.between();
        quadruple* second = putfield(g, 1, 3, &plain_field);
        put(g, 1, {first, between, second, plain(g, OPC_IRETURN, opnd(INT_LOCAL, 3), 1)});
        dataflow_pass_context pc;
        run(g, &pc);
        EXPECT_EQ(first->opcode, r.dropped ? OPC_IMOVE : OPC_IPUTFIELD) << r.what;
        // The last store is written, with its own value, before the return.
        u4 stores = 0;
        const bbattr* b = g.block(1);
        for (u4 i = 0; i < b->quad_count; i++)
            if (b->catbl[i]->opcode == OPC_IPUTFIELD && b->catbl[i]->aux == reinterpret_cast<u4>(&plain_field)) {
                stores++;
                EXPECT_EQ(b->catbl[i]->src2.number, i + 1 < b->quad_count && b->catbl[i] == first ? 2 : 3)
                    << r.what;
            }
        EXPECT_EQ(stores, r.dropped ? 1u : 2u) << r.what;
        EXPECT_EQ(second->opcode, OPC_IPUTFIELD) << r.what;
        g.release();
    }
}

// A store that becomes a save into its temporary no longer touches the
// object, so the null check that left its exception to the store must raise
// it itself (flagged explicit); otherwise the exception would move to the
// next access of the object, here in the next block (which may lie in a
// try region), or be lost.  A check of another local is no business of the
// store.
TEST_F(Commoning, ADeferredStoreKeepsTheNullCheckOfItsObject)
{
    for (u4 option3 : {0u, static_cast<u4>(OPT3_NQCOMMONING_PUT)}) {
        options o(0, 0, option3);
        graph g;
        // 1 (check, store) -> 2 (store, return) -> exit 3
        method(g, 4, {{1}, {2}, {3}}, {0, 1, 2, 3}, 8, true);
        quadruple* check = quad(&g.m, OPC_NULLCHECK, 0, none(), opnd(REF_LOCAL, 1), none(), 1);
        quadruple* other = quad(&g.m, OPC_NULLCHECK, 0, none(), opnd(REF_LOCAL, 0), none(), 1);
        quadruple* first = putfield(g, 1, 2, &plain_field);
        put(g, 1, {check, other, first});
        put(g, 2, {putfield(g, 1, 3, &plain_field), plain(g, OPC_IRETURN, opnd(INT_LOCAL, 3), 1)});
        dataflow_pass_context pc;
        run(g, &pc);
        bool deferred = option3 == 0;
        const char* what = deferred ? "stores deferred" : "stores not deferred";
        EXPECT_EQ(first->opcode, deferred ? OPC_IMOVE : OPC_IPUTFIELD) << what;
        EXPECT_EQ((check->flags_a & QA_NULLCHECK_VARIANT) != 0, deferred) << what;
        EXPECT_EQ(other->flags_a & QA_NULLCHECK_VARIANT, 0) << what;
        g.release();
    }
}

// Placement: a + b computed on one arm of a diamond and twice at the join.
// The other arm computes it into the temporary before its closing jump, so
// both computations at the join become copies; the computing arm saves its
// result into the temporary.
TEST_F(Commoning, PartialRedundancyAtAJoinIsInsertedOnTheOtherArm)
{
    options o(0, 0, 0);
    graph g;
    // 1 -> {2, 3} -> 4 -> exit 5
    method(g, 6, {{1}, {2, 3}, {4}, {4}, {5}}, {0, 1, 2, 3, 4, 5}, 6, true);
    put(g, 1, {plain(g, OPC_IFZ, opnd(INT_LOCAL, 2), 1)});
    quadruple* arm = op2(g, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 3), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 1));
    put(g, 2, {arm});
    quadruple* jump = plain(g, OPC_GOTO);
    put(g, 3, {jump});
    quadruple* x = op2(g, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 4), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 1));
    quadruple* y = op2(g, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 5), opnd(INT_LOCAL, 0), opnd(INT_LOCAL, 1));
    put(g, 4, {x, y});
    dataflow_pass_context pc;
    run(g, &pc);
    ASSERT_EQ(g.m.local_count, 7);
    EXPECT_EQ(x->opcode, OPC_IMOVE);
    EXPECT_EQ(y->opcode, OPC_IMOVE);
    EXPECT_EQ(x->src1.number, 6);
    // The computing arm: its add writes the temporary, a copy hands it on.
    ASSERT_EQ(g.block(2)->quad_count, 2u);
    EXPECT_EQ(arm->result.number, 6);
    EXPECT_EQ(g.block(2)->catbl[1]->result.number, 3);
    // The other arm computes it before its jump.
    bbattr* other = g.block(3);
    ASSERT_EQ(other->quad_count, 2u);
    EXPECT_EQ(other->catbl[0]->opcode, OPC_IOP2);
    EXPECT_EQ(other->catbl[0]->result.number, 6);
    EXPECT_EQ(other->catbl[1], jump);
    g.release();
}

// A value that a run kept as a candidate but could not common (every
// occurrence follows an entry of the interpreter's transfer, which hands
// over no temporaries) is excluded from the later runs: after a rewrite that
// removes those entries (the loop optimizer moves the transfer point off a
// loop header) the value is commoned only once the exclusions are dropped.
TEST_F(Commoning, AValueLeftAloneIsExaminedAgainAfterTheExclusionsAreDropped)
{
    options o(0, 0, 0);
    graph g;
    // 1 -> 2 -> 3 -> 4 -> exit 5
    method(g, 6, {{1}, {2}, {3}, {4}, {5}}, {0, 1, 2, 3, 4, 5}, 10, true);
    auto add = [&](u2 result, u2 a, u2 b) {
        return op2(g, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, result), opnd(INT_LOCAL, a), opnd(INT_LOCAL, b));
    };
    // 0 + 1 three times in block 1: commoned, so the run saves its exclusions.
    put(g, 1, {add(4, 0, 1), add(5, 0, 1), add(9, 0, 1)});
    // 2 + 3 in blocks 2 to 4, each entered by a transfer: kept, not commoned.
    quadruple* later[] = {add(6, 2, 3), add(7, 2, 3), add(8, 2, 3)};
    for (u4 b = 2; b <= 4; b++) {
        put(g, b, {later[b - 2]});
        g.block(b)->flags2 |= BB2_TRANSFER_POINT;
    }
    dataflow_pass_context pc;
    run(g, &pc);
    ASSERT_EQ(g.m.local_count, 11);
    for (quadruple* q : later)
        ASSERT_EQ(q->opcode, OPC_IOP2);
    // The transfer now enters block 2 only: 2 + 3 in blocks 3 and 4 repeats
    // the value of block 2.
    g.block(3)->flags2 &= ~BB2_TRANSFER_POINT;
    g.block(4)->flags2 &= ~BB2_TRANSFER_POINT;
    dataflow_Q_commoning(&g.m, &pc);
    EXPECT_EQ(later[1]->opcode, OPC_IOP2);
    EXPECT_EQ(later[2]->opcode, OPC_IOP2);
    commoning_forget_exclusions(&pc);
    dataflow_Q_commoning(&g.m, &pc);
    EXPECT_EQ(later[1]->opcode, OPC_IMOVE);
    EXPECT_EQ(later[2]->opcode, OPC_IMOVE);
    g.release();
}

// The walks pass by a quadruple on its opcode alone: the collection one it
// can neither key, delete as dead nor join locals through, the effect walk
// one of a memory-quiet opcode that cannot raise and has no candidate (all
// it can do is end the values of the locals it defines).  Every opcode, in
// the shapes keys are made from, must agree with the rules themselves.
TEST_F(Commoning, OpcodeFormsAgreeWithTheKeyAndEffectRules)
{
    options o(0, 0, 0);
    graph g;
    method(g, 3, {{1}, {2}}, {0, 1, 2}, 8, true);
    commoning_table t;
    memset(&t, 0, sizeof t);
    t.m = &g.m;
    for (u8& set : t.category_sets)
        set = ~0ull;                        // every memory value at stake
    for (int op = 0; op < OPC_COUNT; op++) {
        const u1 form = cm_opcode_forms.v[op];
        EXPECT_EQ((form & CMO_COPY) != 0, (opc_info_quadruple[op] & OPA_COPY) != 0) << op;
        for (u2 shape : {1, 2}) {
            for (bool with_result : {true, false}) {
                quadruple* q = quad(&g.m, static_cast<u1>(op), QOP_ADD,
                                    with_result ? opnd(INT_LOCAL, 2) : none(), opnd(INT_LOCAL, 0),
                                    opnd(INT_LOCAL, 1), static_cast<u2>(shape | CANNOT_RAISE));
                q->aux = reinterpret_cast<u4>(&plain_field);
                commoning_key k;
                bool store = false;
                if (cm_build_key(&g.m, q, &k, &store)) {
                    EXPECT_TRUE(form & CMO_KEYED) << "keyed: " << op;
                    // Placement tells a store template by its opcode alone.
                    EXPECT_EQ(store, (opc_info_quadruple[op] & (OPA_PUTFIELD | OPA_PUTSTATIC | OPA_ARRAY_STORE)) != 0)
                        << "store: " << op;
                }
                if (cm_dead_computation(q)) {
                    EXPECT_TRUE(form & CMO_DEAD) << "dead: " << op;
                }
                if (form & CMO_MEMORY_QUIET) {
                    cm_effect e;
                    cm_quad_effect(&t, q, nullptr, true, &e);
                    EXPECT_EQ(e.kill | e.store_kill | e.kill_after, 0u) << "quiet: " << op;
                    EXPECT_EQ(e.cand, -1) << op;
                    EXPECT_FALSE(e.call) << op;
                }
            }
        }
    }
    g.release();
}

} // namespace

// Two computations of one value that cost nothing to compute again where
// they are read are left alone: a double element read only by x87
// arithmetic (each reads the element as its memory operand) and i + 1 read
// only as an element index or by the bounds check of one (the accesses fold
// the constant).  A read of another kind keeps the commoning; so does a
// value the block leaves for a later block to read.
TEST_F(Commoning, AValueCheapToComputeAgainIsNotKept)
{
    options o(0, 0, 0);
    constexpr u1 DOUBLE_LOCAL = 0x41;
    // Locals: 0 the array, 1 i, 2-3 the first reads and 6-7 the second,
    // 4-5 w, 8-9 and 10-11 products, 12 and 13 the sums, 14 an int.
    enum use { X87, CONVERTED, INDEX, CHECKED_INDEX, ADDED, LIVE_OUT };
    struct row {
        const char* what;
        bool element;       // the element reads, else the sums i + 1
        use second;         // how the second computation is read
        bool commoned;
    } rows[] = {
        {"element, x87 multiply", true, X87, false},
        {"element, converted to int", true, CONVERTED, true},
        {"element, read by the next block", true, LIVE_OUT, true},
        {"sum, element index", false, INDEX, false},
        {"sum, bounds check and index", false, CHECKED_INDEX, false},
        {"sum, added to", false, ADDED, true},
    };
    for (const row& r : rows) {
        graph g;
        method(g, 4, {{1}, {2}, {3}}, {0, 1, 2, 3}, 15, true);
        std::vector<quadruple*> body;
        quadruple* second = nullptr;
        auto mul = [&](u2 result, u2 x) {
            return op2(g, OPC_DOP2, QOP_MUL, opnd(DOUBLE_LOCAL, result), opnd(DOUBLE_LOCAL, 4), opnd(DOUBLE_LOCAL, x));
        };
        auto aload = [&](u1 opcode, u1 kind, u2 result, u2 index) {
            return quad(&g.m, opcode, 0, opnd(kind, result), opnd(REF_LOCAL, 0), opnd(INT_LOCAL, index),
                        static_cast<u2>(2 | CANNOT_RAISE));
        };
        std::vector<quadruple*> next;
        if (r.element) {
            second = aload(OPC_DALOAD, DOUBLE_LOCAL, 6, 1);
            // Enough reads for the double's threshold.
            for (int k = 0; k < 3; k++) {
                body.push_back(aload(OPC_DALOAD, DOUBLE_LOCAL, 2, 1));
                body.push_back(mul(8, 2));
            }
            body.push_back(second);
            switch (r.second) {
            case X87: body.push_back(mul(10, 6)); break;
            case CONVERTED:
                body.push_back(quad(&g.m, OPC_D2I, 0, opnd(INT_LOCAL, 14), opnd(DOUBLE_LOCAL, 6), none(),
                                    static_cast<u2>(1 | CANNOT_RAISE)));
                break;
            default: next.push_back(mul(10, 6)); break;
            }
        } else {
            auto sum = [&](u2 t) {
                return op2(g, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, t), opnd(INT_LOCAL, 1), opnd(INT_IMM, 1));
            };
            second = sum(13);
            body = {sum(12), aload(OPC_IALOAD, INT_LOCAL, 14, 12), sum(12), aload(OPC_IALOAD, INT_LOCAL, 14, 12), second};
            if (r.second == CHECKED_INDEX)
                body.push_back(quad(&g.m, OPC_SIZECHECK, 0, none(), opnd(INT_LOCAL, 13), opnd(INT_LOCAL, 14), 2));
            if (r.second == ADDED)
                body.push_back(op2(g, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 14), opnd(INT_LOCAL, 13), opnd(INT_LOCAL, 14)));
            else
                body.push_back(aload(OPC_IALOAD, INT_LOCAL, 14, 13));
        }
        put(g, 1, body);
        next.push_back(plain(g, OPC_IRETURN, opnd(INT_LOCAL, 14), 1));
        put(g, 2, next);
        dataflow_pass_context pc;
        run(g, &pc);
        EXPECT_EQ(second->opcode != (r.element ? OPC_DALOAD : OPC_IOP2), r.commoned) << r.what;
        g.release();
    }
}
