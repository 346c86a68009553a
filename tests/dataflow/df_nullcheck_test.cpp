// Null checks over quadruples: proofs of non-null locals and what they may
// rest on, the placing of checks, and the two passes that hand a check's
// exception to the dereference that follows it.
#include <gtest/gtest.h>

#include "dataflow/df_operand.h"
#include "loop_quads.h"

namespace {

using dftest::graph;
using namespace looptest;

class NullCheck : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

constexpr u1 REF_ARGUMENT = 0x22;
constexpr u2 CANNOT_RAISE = 0xF000, NO_NULL_EXCEPTION = 0x2000;

quadruple* check(method_compile_context* m, u2 local, bool flagged)
{
    quadruple* q = quad(m, OPC_NULLCHECK, 0, none(), opnd(REF_LOCAL, local), none(), 1);
    q->opcount |= 0xD000;
    if (flagged)
        q->flags_a |= QA_NULLCHECK_VARIANT;
    return q;
}
quadruple* getfield(method_compile_context* m, u2 result, u2 object)
{
    quadruple* q = quad(m, OPC_AGETFIELD, 0, opnd(REF_LOCAL, result), opnd(REF_LOCAL, object), none(), 1);
    q->opcount |= 0x3000;
    return q;
}
quadruple* ret(method_compile_context* m) { return quad(m, OPC_OTHER, 0, none(), none(), none(), 0 | CANNOT_RAISE); }
quadruple* jump(method_compile_context* m, u4 target)
{
    quadruple* q = quad(m, OPC_GOTO, 0, none(), none(), none(), CANNOT_RAISE);
    q->target = target;
    return q;
}
quadruple* branch(method_compile_context* m, u2 local, u4 target)
{
    quadruple* q = quad(m, OPC_IFZ, QCC_NE, none(), opnd(INT_LOCAL, local), none(), 1 | CANNOT_RAISE);
    q->target = target;
    return q;
}

bool deleted(const quadruple* q) { return (q->opcount & QC_DELETED) != 0; }

void quad_form(graph& g, u2 locals, bool is_static)
{
    g.m.local_count = locals;
    g.m.state_flags |= MCC_QUAD_FORM;
    g.mb.access = is_static ? ACC_STATIC : 0;
}

int run_nullcheck(graph& g)
{
    dataflow_pass_context pc;
    df_init_pass_context(&g.m, &pc);
    pc.flags |= DFP_NULLCHECK_WANTED;
    return dataflow_Q_nullcheck(&g.m, &pc);
}

// Guards against proving a local from the copy of incoming argument 0, or
// from local 0 at a block where a walk restarts, when it need not hold the
// receiver: a static method's first argument may be null, the receiver may
// be declared not fixed, and a store into local 0 ends what it knew.
TEST_F(NullCheck, ReceiverProofs)
{
    options o(0, 0, 0);
    struct receiver_case {
        const char* name;
        bool is_static;
        bool not_fixed;
        bool stored;        // local 0 is overwritten in the first block
        bool first_kept;    // the check right after the copy of argument 0
        bool later_kept;    // the check where a walk restarts
    } cases[] = {
        {"instance method, receiver copy", false, false, false, false, false},
        {"static method, argument 0 copy", true, false, false, true, false},
        {"receiver not fixed", false, true, false, true, false},
        {"local 0 overwritten", false, false, true, false, true},
    };
    dftest::run([&](EE*) {
        for (const receiver_case& c : cases) {
            // 1 -> {2, 3}, 2 -> 3: block 3 starts a walk of its own.
            graph g;
            g.build(5, {{1}, {2, 3}, {3}, {4}});
            quad_form(g, 3, c.is_static);
            if (c.not_fixed)
                g.m.state_flags |= MCC_RECEIVER_NOT_FIXED;
            method_compile_context* m = &g.m;
            quadruple* copy = quad(m, OPC_ALOCALCOPY, 0, opnd(REF_LOCAL, 0), opnd(REF_ARGUMENT, 0), none(),
                                   1 | CANNOT_RAISE);
            quadruple* first = check(m, 0, true);
            quadruple* store = quad(m, OPC_AMOVE, 0, opnd(REF_LOCAL, 0), opnd(REF_LOCAL, 1), none(), 1 | CANNOT_RAISE);
            std::vector<quadruple*> entry = {copy, first};
            if (c.stored)
                entry.push_back(store);
            entry.push_back(branch(m, 2, 3));
            put(g, 1, entry);
            put(g, 2, {jump(m, 3)});
            quadruple* later = check(m, 0, true);
            put(g, 3, {later, ret(m)});
            dfs(g, {0, 1, 2, 3, 4});
            ASSERT_EQ(run_nullcheck(g), 0);
            EXPECT_EQ(!deleted(first), c.first_kept) << c.name;
            EXPECT_EQ(!deleted(later), c.later_kept) << c.name;
            g.release();
        }
    });
}

// Guards against taking the interpreter-transfer entry for a block that
// holds every fact: a local proven on the compiled path into the resume
// block may be null in the interpreter's frame.
TEST_F(NullCheck, TransferEntryKnowsNothing)
{
    options o(0, 0, 0);
    dftest::run([&](EE*) {
        for (bool transfer : {false, true}) {
            // 0 -> {1, 3}; 1 -> 2; 3 (the transfer entry) -> 2.
            graph g;
            g.build(5, {{1, 3}, {2}, {4}, {2}});
            quad_form(g, 2, true);
            method_compile_context* m = &g.m;
            put(g, 1, {quad(m, OPC_NEW, 0, opnd(REF_LOCAL, 1), none(), none(), 0), jump(m, 2)});
            quadruple* resumed = check(m, 1, true);
            put(g, 2, {resumed, ret(m)});
            if (transfer) {
                put(g, 3, {jump(m, 2)});
                g.block(3)->flags2 |= BB2_EMPTY_ENTRY | BB2_ENDS_IN_BRANCH | BB2_RARE;
            } else {
                // The same flow from a block that proves nothing: the check stays.
                put(g, 3, {quad(m, OPC_AMOVE, 0, opnd(REF_LOCAL, 1), opnd(REF_LOCAL, 0), none(), 1), jump(m, 2)});
            }
            dfs(g, {0, 1, 3, 2, 4});
            ASSERT_EQ(run_nullcheck(g), 0);
            EXPECT_FALSE(deleted(resumed)) << (transfer ? "transfer entry" : "plain block");
            g.release();
        }
    });
}

// A check both arms of an if perform on x moves to the block before the if
// (and the later null-exception pass drops it, leaving the exception to the
// dereferences); a flagged check ahead keeps everything in place, since a
// moved check would raise at another place than the program.
TEST_F(NullCheck, ChecksOfBothArmsMoveUp)
{
    options o(0, 0, 0);
    dftest::run([&](EE*) {
        for (bool flagged : {false, true}) {
            graph g;
            g.build(6, {{1}, {2, 3}, {4}, {4}, {5}});
            quad_form(g, 4, true);
            method_compile_context* m = &g.m;
            put(g, 1, {branch(m, 2, 3)});
            quadruple* left = check(m, 1, flagged);
            quadruple* right = check(m, 1, flagged);
            put(g, 2, {left, getfield(m, 3, 1), jump(m, 4)});
            put(g, 3, {right, getfield(m, 3, 1)});
            put(g, 4, {ret(m)});
            dfs(g, {0, 1, 2, 3, 4, 5});
            ASSERT_EQ(run_nullcheck(g), 0);
            bbattr* b = g.block(1);
            if (!flagged) {
                ASSERT_EQ(b->quad_count, 2u);
                EXPECT_EQ(b->catbl[0]->opcode, OPC_NULLCHECK);     // before the branch
                EXPECT_EQ(b->catbl[0]->src1.number, 1);
                EXPECT_TRUE(deleted(left));
                EXPECT_TRUE(deleted(right));
            } else {
                EXPECT_EQ(b->quad_count, 1u);
                EXPECT_FALSE(deleted(left));
                EXPECT_FALSE(deleted(right));
            }
            g.release();
        }
    });
}

// A check moves up only when it is the first thing of its arm that concerns
// its local: a write of the local (or of a two-slot value whose second slot
// it is) or a quadruple that may raise, ahead of it in one arm, keeps both
// arms' checks where they are; writes of other locals do not.
TEST_F(NullCheck, ArmChecksBehindWritesAndBarriersStay)
{
    options o(0, 0, 0);
    struct ahead_case {
        const char* what;
        quadruple* (*make)(method_compile_context*);
        bool moves;
    };
    const ahead_case cases[] = {
        {"another int local",
         [](method_compile_context* m) {
             return quad(m, OPC_IOP2, QOP_ADD, opnd(INT_LOCAL, 2), opnd(INT_LOCAL, 2), opnd(INT_IMM, 1), 2 | CANNOT_RAISE);
         },
         true},
        {"a long in other slots",
         [](method_compile_context* m) {
             return quad(m, OPC_LMOVE, 0, opnd(LONG_LOCAL, 2), opnd(LONG_LOCAL, 4), none(), 1 | CANNOT_RAISE);
         },
         true},
        {"the checked local",
         [](method_compile_context* m) {
             return quad(m, OPC_AMOVE, 0, opnd(REF_LOCAL, 1), opnd(REF_LOCAL, 3), none(), 1 | CANNOT_RAISE);
         },
         false},
        {"a long whose second slot is the checked local",
         [](method_compile_context* m) {
             return quad(m, OPC_LMOVE, 0, opnd(LONG_LOCAL, 0), opnd(LONG_LOCAL, 4), none(), 1 | CANNOT_RAISE);
         },
         false},
        {"a division that may raise",
         [](method_compile_context* m) {
             return quad(m, OPC_IOP2, QOP_DIV, opnd(INT_LOCAL, 2), opnd(INT_LOCAL, 2), opnd(INT_LOCAL, 5), 2);
         },
         false},
    };
    dftest::run([&](EE*) {
        for (const ahead_case& c : cases) {
            SCOPED_TRACE(c.what);
            graph g;
            g.build(6, {{1}, {2, 3}, {4}, {4}, {5}});
            quad_form(g, 6, true);
            method_compile_context* m = &g.m;
            put(g, 1, {branch(m, 2, 3)});
            quadruple* left = check(m, 1, false);
            quadruple* right = check(m, 1, false);
            put(g, 2, {c.make(m), left, getfield(m, 3, 1), jump(m, 4)});
            put(g, 3, {right, getfield(m, 3, 1)});
            put(g, 4, {ret(m)});
            dfs(g, {0, 1, 2, 3, 4, 5});
            ASSERT_EQ(run_nullcheck(g), 0);
            bbattr* b = g.block(1);
            ASSERT_EQ(b->quad_count, c.moves ? 2u : 1u);
            if (c.moves) {
                EXPECT_EQ(b->catbl[0]->src1.number, 1);
            }
            EXPECT_EQ(deleted(right), c.moves);
            EXPECT_EQ(deleted(left), c.moves);
            g.release();
        }
    });
}

// After a dereference of x a test of x against null is decided: taken when
// null, the branch goes; taken when non-null, it becomes a jump.  The dead
// edge leaves the flow graph.
TEST_F(NullCheck, NullTestsOfProvenLocalsFold)
{
    options o(0, 0, 0);
    dftest::run([&](EE*) {
        for (u2 cond : {QCC_EQ, QCC_NE}) {
            graph g;
            g.build(5, {{1}, {2, 3}, {4}, {4}});
            quad_form(g, 3, true);
            method_compile_context* m = &g.m;
            quadruple* test = quad(m, OPC_IFNULL, cond, none(), opnd(REF_LOCAL, 1), none(), 1 | CANNOT_RAISE);
            test->target = 3;
            put(g, 1, {getfield(m, 2, 1), test});
            put(g, 2, {ret(m)});
            put(g, 3, {ret(m)});
            dfs(g, {0, 1, 2, 3, 4});
            // Two walks: block 2 and 3 have one predecessor each but 3 is not
            // walked right after 1.
            ASSERT_EQ(run_nullcheck(g), 0);
            bbattr* b = g.block(1);
            ASSERT_EQ(b->succ_count, 1u) << cond;
            if (cond == QCC_EQ) {
                EXPECT_TRUE(deleted(test));
                EXPECT_EQ(b->succ[0], 2u);
                EXPECT_TRUE(g.block(3)->flags & BB_DEAD);
            } else {
                EXPECT_EQ(test->opcode, OPC_GOTO);
                EXPECT_EQ(b->succ[0], 3u);
                EXPECT_TRUE(g.block(2)->flags & BB_DEAD);
            }
            g.release();
        }
    });
}

// The late pass drops unflagged checks and makes the dereferences after
// them raise; flagged checks stay.  The early pass drops a flagged check
// only when a dereference of the same local raises first, with no barrier
// or other exception between.
TEST_F(NullCheck, ExceptionsPassToDereferences)
{
    options o(0, 0, 0);
    dftest::run([&](EE*) {
        graph g;
        g.build(3, {{1}, {2}});
        quad_form(g, 4, true);
        method_compile_context* m = &g.m;
        quadruple* plain = check(m, 1, false);
        quadruple* load = getfield(m, 3, 1);
        quadruple* kept = check(m, 2, true);
        quadruple* load2 = getfield(m, 3, 2);
        put(g, 1, {plain, load, kept, load2, ret(m)});
        dfs(g, {0, 1, 2});
        dataflow_pass_context pc;
        df_init_pass_context(m, &pc);
        ASSERT_EQ(dataflow_Q_nullexception_propa(m, &pc), 0);
        EXPECT_TRUE(deleted(plain));
        EXPECT_EQ(load->opcount & NO_NULL_EXCEPTION, 0);
        EXPECT_FALSE(deleted(kept));
        EXPECT_NE(load2->opcount & NO_NULL_EXCEPTION, 0);
        g.release();
    });
    struct explicit_case {
        const char* name;
        bool call_between;
        bool other_load_between;
        bool removed;
    } cases[] = {
        {"load right after", false, false, true},
        {"a call between", true, false, false},
        {"a load through another local between", false, true, false},
    };
    dftest::run([&](EE*) {
        for (const explicit_case& c : cases) {
            graph g;
            g.build(3, {{1}, {2}});
            quad_form(g, 4, true);
            method_compile_context* m = &g.m;
            quadruple* flagged = check(m, 1, true);
            std::vector<quadruple*> quads = {flagged};
            if (c.call_between)
                quads.push_back(quad(m, OPC_VCALL, 0, none(), none(), none(), 0));
            if (c.other_load_between)
                quads.push_back(getfield(m, 3, 2));
            quadruple* own = getfield(m, 3, 1);
            quads.push_back(own);
            quads.push_back(ret(m));
            put(g, 1, quads);
            dfs(g, {0, 1, 2});
            dataflow_pass_context pc;
            df_init_pass_context(m, &pc);
            ASSERT_EQ(dataflow_Q_eliminate_explicit_nullcheck(m, &pc), 0);
            EXPECT_EQ(deleted(flagged), c.removed) << c.name;
            // The load that raises in the deleted check's place says so: a
            // load still marked as raising nothing was moved out of a loop
            // by commoning, and the exception with it.
            EXPECT_EQ((own->opcount & NO_NULL_EXCEPTION) == 0, c.removed) << c.name;
            g.release();
        }
    });
    // A flagged check at the end of a block, deleted because both arms load
    // through its local first: the first load of each arm takes the
    // exception over, a second load in an arm does not.
    dftest::run([&](EE*) {
        graph g;
        g.build(6, {{1}, {2, 3}, {4}, {4}, {5}});
        quad_form(g, 4, true);
        method_compile_context* m = &g.m;
        quadruple* flagged = check(m, 1, true);
        put(g, 1, {flagged, branch(m, 2, 3)});
        quadruple* left = getfield(m, 3, 1);
        quadruple* left_again = getfield(m, 3, 1);
        quadruple* right = getfield(m, 3, 1);
        put(g, 2, {left, left_again, jump(m, 4)});
        put(g, 3, {right});
        put(g, 4, {ret(m)});
        dfs(g, {0, 1, 2, 3, 4, 5});
        dataflow_pass_context pc;
        df_init_pass_context(m, &pc);
        ASSERT_EQ(dataflow_Q_eliminate_explicit_nullcheck(m, &pc), 0);
        EXPECT_TRUE(deleted(flagged));
        EXPECT_EQ(left->opcount & NO_NULL_EXCEPTION, 0);
        EXPECT_EQ(right->opcount & NO_NULL_EXCEPTION, 0);
        EXPECT_NE(left_again->opcount & NO_NULL_EXCEPTION, 0);
        g.release();
    });
}

// Guards against deleting a dead array read that is the one to raise the
// NullPointerException: reads in a loop body whose array the block before
// the loop proves non-null (a flagged check that stays) are marked as
// raising nothing by the null-check pass when asked to prove accesses, and a
// dead marked read goes only once the null-exception propagation has settled
// who raises.  A read that inherits the duty of an unflagged check (deleted
// by the propagation) loses its mark and stays (the read after it, still
// marked, goes); a read of an array the loop body redefines stays unless a
// read before it in the body raises.
TEST_F(NullCheck, ProvenArrayReadsGo)
{
    options o(0, 0, 0);
    struct read_case {
        const char* name;
        bool proven;        // a check of the array before the loop
        bool flagged;       // that check raises by itself
        bool length_marked, element_marked;       // after the null-check pass
        bool length_removed, element_removed;     // after dead stores, once settled
    } cases[] = {
        {"proven by a check that stays", true, true, true, true, true, true},
        {"proven by a check that hands its duty on", true, false, true, true, false, true},
        // The element read stands after the length read, which raises.
        {"redefined in the loop", false, false, false, true, false, true},
    };
    dftest::run([&](EE*) {
        for (const read_case& c : cases) {
            // 1 -> 2, the loop 2 -> {3, 2}, 3 -> exit 4.
            graph g;
            g.build(5, {{1}, {2}, {3, 2}, {4}});
            quad_form(g, 5, true);
            method_compile_context* m = &g.m;
            std::vector<quadruple*> entry;
            quadruple* before = check(m, 1, c.flagged);
            if (c.proven)
                entry.push_back(before);
            entry.push_back(jump(m, 2));
            put(g, 1, entry);
            // Both values dead: the length and element 2 of the array in local 1.
            quadruple* length = quad(m, OPC_ARRAYLENGTH, 0, opnd(INT_LOCAL, 3), opnd(REF_LOCAL, 1), none(), 1);
            length->opcount |= 0xD000;
            quadruple* element = quad(m, OPC_IALOAD, 0, opnd(INT_LOCAL, 4), opnd(REF_LOCAL, 1), opnd(INT_LOCAL, 2), 2);
            element->opcount |= 0xD000;
            std::vector<quadruple*> body = {length, element};
            if (!c.proven)
                body.push_back(getfield(m, 1, 0));      // the next round reads another array
            body.push_back(branch(m, 2, 2));
            put(g, 2, body);
            put(g, 3, {ret(m)});
            dfs(g, {0, 1, 2, 3, 4});
            dataflow_pass_context pc;
            df_init_pass_context(m, &pc);
            pc.flags |= DFP_NULLCHECK_WANTED | DFP_PROVE_ACCESSES;
            ASSERT_EQ(dataflow_Q_nullcheck(m, &pc), 0);
            for (auto [q, marked] : {std::pair{length, c.length_marked}, std::pair{element, c.element_marked}}) {
                EXPECT_EQ((q->flags_b & QB_ARRAY_PROVEN) != 0, marked) << c.name;
                EXPECT_EQ((q->opcount & NO_NULL_EXCEPTION) != 0, marked) << c.name;
            }
            pc.flags &= ~DFP_PROVE_ACCESSES;
            // Before the duties are settled a mark deletes nothing (a read
            // after one that raises may go as it always did).
            ASSERT_EQ(dataflow_Q_deadstore(m, &pc), 0);
            EXPECT_FALSE(deleted(length)) << c.name;
            EXPECT_EQ(deleted(element), !c.proven) << c.name;
            ASSERT_EQ(dataflow_Q_nullexception_propa(m, &pc), 0);
            EXPECT_NE(pc.flags & DFP_DUTIES_SETTLED, 0u);
            if (c.proven && !c.flagged) {
                // The first read raises in the deleted check's place.
                EXPECT_TRUE(deleted(before));
                EXPECT_EQ(length->flags_b & QB_ARRAY_PROVEN, 0) << c.name;
                EXPECT_EQ(length->opcount & NO_NULL_EXCEPTION, 0) << c.name;
            }
            ASSERT_EQ(dataflow_Q_deadstore(m, &pc), 0);
            EXPECT_EQ(deleted(length), c.length_removed) << c.name;
            EXPECT_EQ(deleted(element), c.element_removed) << c.name;
            g.release();
        }
    });
}

}  // namespace

namespace {

// Guards against reporting a null receiver of an inlined call in the
// callee's frame: while inlined frames are recorded, the exception of a
// check names its quadruple's body, so both passes hand a check only to a
// dereference of the same body (the receiver check of body 0 stays before
// the callee's load of body 2), and a check placed for both arms of an if
// stands only for checks of its own body.
TEST_F(NullCheck, ChecksStayInTheirInlinedBody)
{
    options o(0, 0, 0);
    struct body_case {
        const char* name;
        bool frames;
        u2 check_body, load_body;
        bool through_copy;      // the callee loads through its own copy of the receiver
        bool removed;
    } cases[] = {
        {"same body", true, 2, 2, false, true},
        {"receiver check before the callee's load", true, 0, 2, false, false},
        {"the same through the callee's copy", true, 0, 2, true, false},
        {"no frames recorded", false, 0, 2, false, true},
    };
    dftest::run([&](EE*) {
        for (const body_case& c : cases) {
            for (bool flagged : {false, true}) {
                if (c.through_copy && flagged)
                    continue;       // the early pass follows no copies
                graph g;
                g.build(3, {{1}, {2}});
                quad_form(g, 4, true);
                method_compile_context* m = &g.m;
                if (c.frames)
                    m->state_flags |= MCC_UNRESOLVED_BODY;
                quadruple* receiver = check(m, 1, flagged);
                receiver->body = c.check_body;
                quadruple* load = getfield(m, 3, c.through_copy ? 2 : 1);
                load->body = c.load_body;
                if (c.through_copy)
                    put(g, 1, {receiver, quad(m, OPC_AMOVE, 0, opnd(REF_LOCAL, 2), opnd(REF_LOCAL, 1), none(), 1),
                               load, ret(m)});
                else
                    put(g, 1, {receiver, load, ret(m)});
                dfs(g, {0, 1, 2});
                dataflow_pass_context pc;
                df_init_pass_context(m, &pc);
                if (flagged)
                    ASSERT_EQ(dataflow_Q_eliminate_explicit_nullcheck(m, &pc), 0);
                else
                    ASSERT_EQ(dataflow_Q_nullexception_propa(m, &pc), 0);
                EXPECT_EQ(deleted(receiver), c.removed) << c.name << (flagged ? ", flagged" : "");
                if (!flagged) {
                    EXPECT_EQ((load->opcount & NO_NULL_EXCEPTION) == 0, c.removed) << c.name;
                }
                g.release();
            }
        }
    });
    dftest::run([&](EE*) {
        for (u2 right_body : {2, 3}) {
            graph g;
            g.build(6, {{1}, {2, 3}, {4}, {4}, {5}});
            quad_form(g, 4, true);
            method_compile_context* m = &g.m;
            m->state_flags |= MCC_UNRESOLVED_BODY;
            quadruple* test = branch(m, 2, 3);
            test->body = 2;
            put(g, 1, {test});
            quadruple* left = check(m, 1, false);
            quadruple* right = check(m, 1, false);
            left->body = 2;
            right->body = right_body;
            quadruple* left_load = getfield(m, 3, 1);
            quadruple* right_load = getfield(m, 3, 1);
            left_load->body = 2;
            right_load->body = right_body;
            put(g, 2, {left, left_load, jump(m, 4)});
            put(g, 3, {right, right_load});
            put(g, 4, {ret(m)});
            dfs(g, {0, 1, 2, 3, 4, 5});
            ASSERT_EQ(run_nullcheck(g), 0);
            bool moved = right_body == 2;
            EXPECT_EQ(g.block(1)->quad_count, moved ? 2u : 1u) << right_body;
            EXPECT_EQ(deleted(left), moved);
            EXPECT_EQ(deleted(right), moved);
            g.release();
        }
    });
}

}  // namespace
