// Trivial expansion of getters that convert the field they read (kind 8).
//
// No byte pattern reports the kind, so each test sets it on a real method
// block of the TrivConvert fixture, runs the caller through the front half
// with trivial expansion on, and checks the quadruples the call became: the
// field read into a temporary of its own above the remapped locals, the
// conversion from it into the slot the call's result had, no argument copy
// or call left, and for a synchronized getter the monitor region around both.
// The quadruples then run in the quadruple interpreter against our bytecode
// interpreter on the same object.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "fe_vm_env.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "inline/inline.h"
#include "quad_interp.h"

namespace {

constexpr u4 KIND_GETFIELD_CONVERTED = 8;

// Every optional pass off but the inlining analysis and trivial expansion.
struct trivial_only_scope {
    u4 saved[3];
    trivial_only_scope()
    {
        saved[0] = compile_option_flag;
        saved[1] = compile_option2_flag;
        saved[2] = compile_option3_flag;
        compile_option_flag = OPT1_NALL & ~(OPT1_NINLINING | OPT1_NINLININGWOREC | OPT1_NSYNCINLINING);
        compile_option2_flag = OPT2_NALL & ~OPT2_NTRIVINLINING;
        compile_option3_flag = OPT3_NALL;
    }
    ~trivial_only_scope()
    {
        compile_option_flag = saved[0];
        compile_option2_flag = saved[1];
        compile_option3_flag = saved[2];
    }
};

void set_kind(methodblock* mb, u4 kind)
{
    mb->jit_flags = (mb->jit_flags & ~TRIV_KIND_MASK) | kind << TRIV_KIND_SHIFT;
}

// The live quadruples of the method, in block order.
std::vector<const quadruple*> live_quads(const method_compile_context* m)
{
    std::vector<const quadruple*> out;
    for (u4 i = 1; i + 1 < m->bb_count; i++) {
        const bbattr* b = m->bb_table[i];
        for (u4 k = 0; k < b->quad_count; k++)
            if (!(b->catbl[k]->opcount & QC_DELETED))
                out.push_back(b->catbl[k]);
    }
    return out;
}

bool is_call(u1 op) { return op >= OPC_ICALL && op <= OPC_VCALL; }
bool is_argument_copy(u1 op)
{
    return op == OPC_IARGCOPY || op == OPC_LARGCOPY || op == OPC_FARGCOPY || op == OPC_DARGCOPY || op == OPC_AARGCOPY;
}
bool same_operand(const quad_operand& a, const quad_operand& b) { return a.kind == b.kind && a.number == b.number; }

struct getter_row {
    const char* caller;
    const char* caller_sig;
    const char* callee;
    const char* callee_sig;
    const char* field;
    u1 read;            // the field read
    u1 conversion;
    bool synchronized;
};

const getter_row kGetters[] = {
    {"callWiden", "(LTrivConvert;)J", "widen", "()J", "intField", OPC_IGETFIELD, OPC_I2L, false},
    {"callToDouble", "(LTrivConvert;)D", "toDouble", "()D", "floatField", OPC_FGETFIELD, OPC_F2D, false},
    {"callNarrow", "(LTrivConvert;)I", "narrow", "()I", "longField", OPC_LGETFIELD, OPC_L2I, false},
    {"callLongToFloat", "(LTrivConvert;)F", "longToFloat", "()F", "longField", OPC_LGETFIELD, OPC_L2F, false},
    {"callTruncate", "(LTrivConvert;)I", "truncate", "()I", "doubleField", OPC_DGETFIELD, OPC_D2I, false},
    {"callLocked", "(LTrivConvert;)F", "locked", "()F", "doubleField", OPC_DGETFIELD, OPC_D2F, true},
};

const s4 kSeeds[] = {0, 1, -7, 123456789, -2147483647 - 1, 2147483647};

// Runs `caller` on the fixture objects of every seed in our interpreter and
// in the quadruple interpreter on m; the results must be equal.
void compare_runs(EE* ee, classblock* cb, methodblock* caller, const method_compile_context* m, char ret)
{
    methodblock* make = fetest::find_method(cb, "make", "(I)LTrivConvert;");
    ASSERT_NE(make, nullptr);
    for (s4 seed : kSeeds) {
        SCOPED_TRACE(seed);
        u4 arg = static_cast<u4>(seed), object[2], expected[2];
        ASSERT_TRUE(fetest::call_static_words(ee, make, &arg, 1, object));
        ASSERT_TRUE(fetest::call_static_words(ee, caller, object, 1, expected));
        quad_interp_result r = quad_interpret(m, object, 1, 10000);
        ASSERT_TRUE(r.ok) << r.why;
        EXPECT_EQ(r.value[0], expected[0]);
        if (ret == 'J' || ret == 'D') {
            EXPECT_EQ(r.value[1], expected[1]);
        }
    }
}

} // namespace

TEST(TrivialConvertedGetter, ReadIntoATemporaryThenConvertIntoTheResult)
{
    FE_REQUIRE_BOOT();
    trivial_only_scope opts;
    fetest::run([](EE* ee) {
        classblock* cb = fetest::find_class(ee, "TrivConvert", true);
        ASSERT_NE(cb, nullptr);
        for (const getter_row& row : kGetters) {
            SCOPED_TRACE(row.caller);
            methodblock* caller = fetest::find_method(cb, row.caller, row.caller_sig);
            methodblock* callee = fetest::find_method(cb, row.callee, row.callee_sig);
            ASSERT_NE(caller, nullptr);
            ASSERT_NE(callee, nullptr);
            // Run first, so that the getter's bytecode is in the VM's quick
            // forms when it is expanded, as it is when a caller gets hot.
            u4 seed = 5, object[2], ignored[2];
            ASSERT_TRUE(fetest::call_static_words(ee, fetest::find_method(cb, "make", "(I)LTrivConvert;"), &seed, 1,
                                                  object));
            ASSERT_TRUE(fetest::call_static_words(ee, caller, object, 1, ignored));

            // Not trivial: the call stays, and names the slot of its result.
            set_kind(callee, 0);
            method_compile_context plain_storage, storage;
            std::string why;
            method_compile_context* plain = quad_final_form(ee, caller, &plain_storage, &why);
            ASSERT_NE(plain, nullptr) << why;
            quad_operand call_result{};
            int calls = 0;
            for (const quadruple* q : live_quads(plain))
                if (is_call(q->opcode)) {
                    call_result = q->result;
                    calls++;
                }
            jit_fast_compile_free_workspace(plain);
            ASSERT_EQ(calls, 1);

            set_kind(callee, KIND_GETFIELD_CONVERTED);
            method_compile_context* m = quad_final_form(ee, caller, &storage, &why);
            set_kind(callee, 0);
            ASSERT_NE(m, nullptr) << why;
            std::vector<const quadruple*> qs = live_quads(m);
            size_t at = qs.size();
            for (size_t i = 0; i < qs.size(); i++) {
                EXPECT_FALSE(is_call(qs[i]->opcode)) << "a call is left";
                EXPECT_FALSE(is_argument_copy(qs[i]->opcode)) << "an argument copy is left";
                if (qs[i]->opcode == row.read)
                    at = i;
            }
            ASSERT_LT(at + 1, qs.size()) << "no field read";
            const quadruple* read = qs[at];
            const quadruple* convert = qs[at + 1];
            // The temporary lies above the stack slots and remapped locals.
            u4 first_free = m->previous_local_count + m->int_stack_size + m->float_stack_size + m->arg_remap_bound;
            EXPECT_GE(read->result.number, first_free);
            EXPECT_LT(read->result.number, m->local_count);
            ASSERT_NE(read->aux, 0u);
            EXPECT_STREQ(reinterpret_cast<const fieldblock*>(read->aux)->name, row.field);
            ASSERT_EQ(convert->opcode, row.conversion);
            EXPECT_TRUE(same_operand(convert->src1, read->result));
            EXPECT_TRUE(same_operand(convert->result, call_result));
            if (row.synchronized) {
                ASSERT_GT(at, 0u);
                ASSERT_LT(at + 2, qs.size());
                const quadruple* enter = qs[at - 1];
                const quadruple* exit = qs[at + 2];
                ASSERT_EQ(enter->opcode, OPC_SYNCENTER);
                ASSERT_EQ(exit->opcode, OPC_SYNCEXIT);
                EXPECT_EQ(enter->op, exit->op);     // one region
                EXPECT_TRUE(same_operand(enter->result, exit->src1));
                EXPECT_TRUE(same_operand(enter->src1, read->src1));   // on the receiver
            }
            compare_runs(ee, cb, caller, m, row.caller_sig[strlen(row.caller_sig) - 1]);
            jit_fast_compile_free_workspace(m);
        }
    });
}

// Two expanded getters in one expression: a shared temporary would let the
// second read overwrite the first before its conversion ran.
TEST(TrivialConvertedGetter, EachExpansionHasATemporaryOfItsOwn)
{
    FE_REQUIRE_BOOT();
    trivial_only_scope opts;
    fetest::run([](EE* ee) {
        classblock* cb = fetest::find_class(ee, "TrivConvert", true);
        ASSERT_NE(cb, nullptr);
        const char* getters[][2] = {{"widen", "()J"}, {"toDouble", "()D"}, {"narrow", "()I"}};
        for (const auto& g : getters)
            set_kind(fetest::find_method(cb, g[0], g[1]), KIND_GETFIELD_CONVERTED);
        methodblock* caller = fetest::find_method(cb, "callBoth", "(LTrivConvert;)D");
        ASSERT_NE(caller, nullptr);
        method_compile_context storage;
        std::string why;
        method_compile_context* m = quad_final_form(ee, caller, &storage, &why);
        for (const auto& g : getters)
            set_kind(fetest::find_method(cb, g[0], g[1]), 0);
        ASSERT_NE(m, nullptr) << why;
        // The numbers each read's temporary takes (two for a long).
        std::vector<std::pair<u4, u4>> temps;
        for (const quadruple* q : live_quads(m)) {
            EXPECT_FALSE(is_call(q->opcode));
            if (q->opcode >= OPC_IGETFIELD && q->opcode <= OPC_DGETFIELD)
                temps.push_back({q->result.number, q->result.number + (q->opcode == OPC_LGETFIELD ? 2u : 1u)});
        }
        ASSERT_EQ(temps.size(), 3u);
        for (size_t i = 0; i < temps.size(); i++)
            for (size_t j = i + 1; j < temps.size(); j++)
                EXPECT_TRUE(temps[i].second <= temps[j].first || temps[j].second <= temps[i].first) << i << " " << j;
        compare_runs(ee, cb, caller, m, 'D');
        jit_fast_compile_free_workspace(m);
    });
}
