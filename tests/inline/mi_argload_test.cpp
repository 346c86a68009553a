// The argument loader analysis on small bytecode fixtures: what pushed each
// argument of a call (its pc), the marks of loads, constants and the caller's
// own `this`, stores met between a load and the call, copies by dup and swap,
// field and invoke instructions read through a constant pool of our own, and
// stack shapes that do not fit the parameters.  Then the decisions it leads
// to on real methods (java/DfVersion.java): a call on the caller's own
// `this` is versioned, any other receiver is not, and a recursive call on
// `this` marks its method for the specialisation by `this`.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "df_graph.h"
#include "df_vm_env.h"
#include "driver/driver.h"
#include "frontend/fe_external.h"
#include "frontend/frontend.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

constexpr u4 TARGET_MISINFO = 0x200;
constexpr u4 DISPATCH_VIRTUAL = 0x300000;
constexpr u2 MARKS = 0xFF00;
constexpr u2 LOADED = PT_LOADED, IN_LOCAL = PT_IN_LOCAL, SIMPLE = PT_SIMPLE, SAME = PT_SAME_SLOT;
constexpr u2 CONST = PT_CONSTANT, THIS = PT_THIS;

// A class whose constant pool the walk reads: 1 a resolved long field,
// 2 an unresolved field, 3 a resolved static method (IJ)D, 4 a resolved
// instance method (I)V.
struct pool_class {
    classblock cb{};
    u4 cp[5] = {};
    u1 tags[8] = {};
    fieldblock long_field{};
    methodblock static_method{};
    methodblock instance_method{};

    pool_class()
    {
        cb.name = "ArgPool";
        cb.constantpool = cp;
        cb.constantpool_count = 5;
        cp[0] = reinterpret_cast<u4>(tags);
        long_field.signature = "J";
        static_method.signature = "(IJ)D";
        static_method.access = ACC_STATIC;
        instance_method.signature = "(I)V";
        tags[1] = CONSTANT_Fieldref | CONSTANT_RESOLVED;
        cp[1] = reinterpret_cast<u4>(&long_field);
        tags[2] = CONSTANT_Fieldref;
        tags[3] = CONSTANT_Methodref | CONSTANT_RESOLVED;
        cp[3] = reinterpret_cast<u4>(&static_method);
        tags[4] = CONSTANT_Methodref | CONSTANT_RESOLVED;
        cp[4] = reinterpret_cast<u4>(&instance_method);
    }
};

struct argload_case {
    const char* what;
    std::vector<u1> code;           // the call is the invoke at `call_pc`
    u4 call_pc;
    std::vector<u1> words;          // parameter words, the receiver first
    u4 dispatch;                    // 0 static or direct, DISPATCH_VIRTUAL
    std::vector<u2> marks;          // expected marks per parameter
    std::vector<s4> sources;        // expected pushers per parameter
    int16_t receiver_local = -1;
    bool instance_caller = true;    // else static
    bool caller_stores_this = false;
    bool self = false;
    u4 callee_stores = 0;           // bit i: the callee stores into its argument word i
    bool bad_shape = false;         // the site gets MCS_KIND_RANGE
    u2 locals = 8;
};

constexpr u1 INVOKE[] = {0xb8, 0, 0};   // never read: the walk starts before it

std::vector<u1> with_call(std::vector<u1> code)
{
    code.insert(code.end(), INVOKE, INVOKE + 3);
    code.push_back(0xb1);
    return code;
}

const std::vector<argload_case>& cases()
{
    static const std::vector<argload_case> v = {
        {"this as receiver", with_call({0x2a}), 1, {1}, DISPATCH_VIRTUAL,
         {LOADED | IN_LOCAL | SIMPLE | THIS}, {0}, 0},
        {"aload 0 (operand form) as receiver", with_call({0x19, 0}), 2, {1}, DISPATCH_VIRTUAL,
         {LOADED | IN_LOCAL | SIMPLE | THIS}, {0}, 0},
        {"this of a method storing into local 0", with_call({0x2a}), 1, {1}, DISPATCH_VIRTUAL,
         {LOADED | IN_LOCAL | SIMPLE}, {0}, 0, true, true},
        {"local 0 of a static method", with_call({0x2a}), 1, {1}, DISPATCH_VIRTUAL,
         {LOADED | IN_LOCAL | SIMPLE}, {0}, 0, false},
        {"this passed to a static call", with_call({0x2a}), 1, {1}, 0, {LOADED | IN_LOCAL | SIMPLE}, {0}, 0},
        {"receiver loaded from local 1", with_call({0x2b, 0x1c}), 2, {1, 1}, DISPATCH_VIRTUAL,
         {LOADED | IN_LOCAL | SIMPLE, LOADED | IN_LOCAL | SIMPLE}, {0, 1}, 1},
        {"iinc between the load and the call", with_call({0x1b, 0x84, 1, 1}), 4, {1}, 0, {LOADED}, {0}, 1},
        {"wide iinc between the load and the call", with_call({0x1b, 0xc4, 0x84, 0, 1, 0, 5}), 7, {1}, 0,
         {LOADED}, {0}, 1},
        {"store into the long's second slot", with_call({0x1f, 0x03, 0x3d}), 3, {2}, 0, {LOADED}, {0}, 1},
        {"store into another local", with_call({0x1f, 0x03, 0x3e}), 3, {2}, 0, {LOADED | IN_LOCAL | SIMPLE},
         {0}, 1},
        {"wide iload 300", with_call({0xc4, 0x15, 0x01, 0x2c}), 4, {1}, 0, {LOADED | IN_LOCAL | SIMPLE}, {0},
         300, true, false, false, 0, false, 301},
        {"dup copies both arguments", with_call({0x1b, 0x59}), 2, {1, 1}, 0, {0, 0}, {1, 1}},
        {"dup under a loaded argument", with_call({0x2b, 0x59, 0x1c}), 3, {1, 1, 1}, 0,
         {0, 0, LOADED | IN_LOCAL | SIMPLE}, {1, 1, 2}},
        {"new, dup: the constructor's receiver", with_call({0xbb, 0, 1, 0x59, 0x1b}), 5, {1, 1}, 0x100000,
         {0, LOADED | IN_LOCAL | SIMPLE}, {3, 4}},
        {"swap", with_call({0x1b, 0x1c, 0x5f}), 3, {1, 1}, 0, {0, 0}, {2, 2}},
        {"constants", with_call({0x06, 0x0a, 0x01, 0x10, 9, 0x0c}), 6, {1, 2, 1, 1, 1}, 0,
         {CONST | SIMPLE, CONST | SIMPLE, CONST | SIMPLE, CONST | SIMPLE, CONST | SIMPLE}, {0, 1, 2, 3, 5}},
        {"constant whose slot the callee stores into", with_call({0x06, 0x0a}), 2, {1, 2}, 0,
         {CONST | SIMPLE, CONST}, {0, 1}, -1, true, false, false, 0x4},
        {"loaded argument the callee stores into", with_call({0x1b}), 1, {1}, 0, {LOADED | IN_LOCAL}, {0}, 1,
         true, false, false, 0x1},
        {"null receiver of a virtual call", with_call({0x01, 0x03}), 2, {1, 1}, DISPATCH_VIRTUAL,
         {0, CONST | SIMPLE}, {0, 1}},
        {"self call, arguments in their own slots", with_call({0x1a, 0x1b, 0x04}), 3, {1, 1, 1}, 0,
         {LOADED | IN_LOCAL | SAME, LOADED | IN_LOCAL | SAME, CONST}, {0, 1, 2}, 0, false, false, true},
        {"self call, arguments swapped", with_call({0x1b, 0x1a}), 2, {1, 1}, 0,
         {LOADED | IN_LOCAL, LOADED | IN_LOCAL}, {0, 1}, 1, false, false, true},
        {"arithmetic and a value consumed on the way", with_call({0x1b, 0x1c, 0x1d, 0x60}), 4, {1, 1}, 0,
         {LOADED | IN_LOCAL | SIMPLE, 0}, {0, 3}, 1},
        {"resolved long field", with_call({0x1c, 0x2b, 0xb4, 0, 1}), 5, {1, 2}, 0,
         {LOADED | IN_LOCAL | SIMPLE, 0}, {0, 2}, 2},
        {"unresolved field ends the walk", with_call({0x1c, 0x2b, 0xb4, 0, 2}), 5, {1, 2}, 0, {0, 0}, {-1, -1}},
        {"static call returning a double", with_call({0x1b, 0x04, 0x09, 0xb8, 0, 3}), 6, {1, 2}, 0,
         {LOADED | IN_LOCAL | SIMPLE, 0}, {0, 3}, 1},
        {"void instance call on the way", with_call({0x1b, 0x2c, 0x04, 0xb6, 0, 4}), 6, {1}, 0,
         {LOADED | IN_LOCAL | SIMPLE}, {0}, 1},
        {"call first in its block", with_call({0x04, 0x1a, 0x99, 0, 3}), 5, {1}, 0, {0}, {-1}},
        {"block leader pushes the argument", with_call({0x1a, 0x99, 0, 3, 0x1b}), 5, {1}, 0,
         {LOADED | IN_LOCAL | SIMPLE}, {4}, 1},
        {"argument pushed before the block", with_call({0x1b, 0x1a, 0x99, 0, 3, 0x1c}), 6, {1, 1}, 0,
         {0, LOADED | IN_LOCAL | SIMPLE}, {-1, 5}},
        {"dup reaching into a long", with_call({0x09, 0x57, 0x04, 0x59}), 4, {2, 1}, 0, {0, 0}, {-1, 3}, -1, true,
         false, false, 0, true},
        {"one word where a long is due", with_call({0x04, 0x05}), 2, {2}, 0, {0}, {-1}, -1, true, false, false, 0,
         true},
        {"instruction of unknown effect", with_call({0x1b, 0x10, 1, 0xc5, 0, 1, 1}), 7, {1, 1}, 0, {0, 0},
         {-1, -1}},
    };
    return v;
}

class ArgLoad : public testing::Test {
protected:
    void SetUp() override { DF_REQUIRE_BOOT(); }
};

} // namespace

// Fault guarded: an argument reloaded from a local that changed before the
// call must not be taken as lying in that local, and the receiver counts as
// the caller's `this` only in an instance method that never stores into
// local 0, for a dispatched call.  The scratch array of the stored locals
// grows with the caller's local count.
TEST_F(ArgLoad, MarksAndSources)
{
    dftest::run([&](EE* ee) {
        classblock* shapes = dftest::find_class(ee, "DfShapes", false);
        ASSERT_NE(shapes, nullptr);
        methodblock* host = dftest::find_method(shapes, "leaf", "(I)I");
        ASSERT_NE(host, nullptr);
        pool_class pool;
        for (const argload_case& c : cases()) {
            SCOPED_TRACE(c.what);
            ASSERT_EQ(c.marks.size(), c.words.size());
            ASSERT_EQ(c.sources.size(), c.words.size());
            method_compile_context storage{};
            storage.mb = host;
            method_compile_context* m = &storage;
            ASSERT_EQ(init_method_compile_context(&m, host, nullptr, ee), 0);
            inlining_context* ic = m->inlining;
            ASSERT_NE(ic, nullptr);
            ic->ee = ee;

            std::vector<u4> code((c.code.size() + 8) / 4, 0);
            memcpy(code.data(), c.code.data(), c.code.size());
            methodblock mb{};
            mb.clazz = &pool.cb;
            mb.name = "caller";
            mb.signature = "()V";
            mb.access = c.instance_caller ? 0 : ACC_STATIC;
            mb.code = reinterpret_cast<u1*>(code.data());
            mb.code_length = static_cast<u4>(c.code.size());
            mb.nlocals = c.locals;
            u4 vector_words = mi_pc_vector_bytes(mb.code_length) / 4;
            std::vector<u4> leaders(vector_words), live(vector_words), starts(vector_words);
            std::vector<u4> work(mb.code_length + 1);
            ASSERT_EQ(mi_flow_scan(ee, &mb, leaders.data(), live.data(), starts.data(), work.data()), 0);
            misinfo caller{};
            caller.mb = &mb;
            caller.leaders = leaders.data();
            caller.starts = starts.data();
            caller.flags = c.caller_stores_this ? MIS_STORES_RECEIVER : 0;
            u4 stores[2] = {c.callee_stores, 0};
            methodblock callee_mb{};
            misinfo callee{};
            callee.mb = &callee_mb;
            callee.argument_vector = stores;

            std::vector<u2> types(c.words.size(), PT_INT);
            std::vector<u1> words(c.words);
            call_site_param_record p{};
            p.param_count = static_cast<u2>(c.words.size());
            p.receiver_local = -1;
            p.types = types.data();
            p.param_words = words.data();
            mi_call_site site{};
            site.pc = c.call_pc;
            site.flags = c.dispatch | TARGET_MISINFO | (c.self ? MCS_SELF_RECURSIVE : 0);
            site.target = c.self ? &caller : &callee;
            site.params = &p;

            // A scratch array of 12 bytes, guarded: a method with more
            // locals than it holds bits must get a larger one.
            u4 scratch[6] = {0, 0, 0, 0xA5A5A5A5u, 0xA5A5A5A5u, 0xA5A5A5A5u};
            ic->word_array = scratch;
            ic->word_array_capacity = 12;

            analysis_a_invocation_parameter_loader_on_bytecode(&site, &caller, ic);
            EXPECT_EQ(scratch[3] & scratch[4] & scratch[5], 0xA5A5A5A5u);
            ASSERT_NE(p.sources, nullptr);
            for (size_t i = 0; i < c.words.size(); i++) {
                SCOPED_TRACE("parameter " + std::to_string(i));
                EXPECT_EQ(types[i] & MARKS, c.marks[i]);
                EXPECT_EQ(types[i] & ~MARKS, PT_INT);
                EXPECT_EQ(p.sources[i], c.sources[i]);
            }
            EXPECT_EQ(p.receiver_local, c.receiver_local);
            EXPECT_EQ((site.flags & MCS_KIND_RANGE) != 0, c.bad_shape);
            dftest::release_context(m);
        }
    });
}

// The words each instruction pops and pushes, for the opcodes whose effect
// the walk takes from the table: a sample of every family, and the forms
// whose effect depends on the operand.
TEST(ArgLoadTable, StackEffects)
{
    struct row {
        u1 op;
        int16_t pop, push;
    };
    const row rows[] = {
        {0x00, 0, 0}, {0x01, 0, 1}, {0x0a, 0, 2}, {0x0f, 0, 2}, {0x14, 0, 2}, {0x16, 0, 2}, {0x27, 0, 2},
        {0x2d, 0, 1}, {0x2f, 2, 2}, {0x32, 2, 1}, {0x37, 2, 0}, {0x4e, 1, 0}, {0x50, 4, 0}, {0x53, 3, 0},
        {0x58, 2, 0}, {0x5a, 2, 3}, {0x5d, 3, 5}, {0x5e, 4, 6}, {0x61, 4, 2}, {0x62, 2, 1}, {0x73, 4, 2},
        {0x79, 3, 2}, {0x7f, 4, 2}, {0x84, 0, 0}, {0x85, 1, 2}, {0x88, 2, 1}, {0x8d, 1, 2}, {0x94, 4, 1},
        {0x98, 4, 1}, {0x9f, 2, 0}, {0xa8, 0, 1}, {0xad, 2, 0}, {0xbe, 1, 1}, {0xcd, 0, 2}, {0xd0, 1, 2},
        {0xd1, 3, 0}, {0xd4, 0, 2}, {0xdd, 0, 1},
        {0xb2, -1, -1}, {0xb4, -1, -1}, {0xb5, -1, -1}, {0xb6, -1, -1}, {0xb9, -1, -1}, {0xc4, -1, -1},
        {0xc5, -1, -1}, {0xdc, -1, -1}, {0xe3, -1, -1}, {0xe6, -1, -1}, {0xfe, -1, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.op));
        EXPECT_EQ(jit_opc_spec[r.op][0], r.pop);
        EXPECT_EQ(jit_opc_spec[r.op][1], r.push);
    }
}

namespace {

struct decision_case {
    const char* name;
    const char* sig;
    u4 decision;                    // of the method's one call site
    u4 decision_off;                // under NMETHODVERSIONING
    u4 root_flags;                  // the method's record, of MIS_SPECIALIZE, MIS_GUARDED_NONREC, MIS_RECURSIVE
};

constexpr u4 VERSIONED_LOOP = MIS_SPECIALIZE | MIS_GUARDED_NONREC;
constexpr u4 RECURSIVE_ON_THIS = MIS_SPECIALIZE | MIS_RECURSIVE;

// A dispatched call of the method itself on its own `this` is bound only in
// the body specialised by `this`: decision 6 or 5 with the root marked for
// it; through another local, or under NMETHODVERSIONING, it stays a call.
const decision_case kDecisionCases[] = {
    {"loop", "(I)I", 3, 1, VERSIONED_LOOP},
    {"once", "(I)I", 4, 2, 0},
    {"copied", "(I)I", 2, 2, 0},
    {"other", "(LDfVersion;I)I", 2, 2, 0},
    {"down", "(I)I", 6, 7, RECURSIVE_ON_THIS},
    {"fold", "(I)I", 5, 7, RECURSIVE_ON_THIS},
    {"viaCopy", "(I)I", 7, 7, 0},
};

} // namespace

TEST_F(ArgLoad, VersioningDecisions)
{
    u4 saved[3] = {compile_option_flag, compile_option2_flag, compile_option3_flag};
    s4 threshold = mi_mmi_before_compile;
    s4 depths[2] = {mi_analysis_depth, mi_nested_vinvoke_analysis_depth};
    mi_mmi_before_compile = 0;
    mi_analysis_depth = 4;
    mi_nested_vinvoke_analysis_depth = 2;
    // Every optimization on, as a default compile has it.
    compile_option_flag = 0;
    compile_option2_flag = 0;
    dftest::run([&](EE* ee) {
        classblock* cb = dftest::find_class(ee, "DfVersion", true);
        ASSERT_NE(cb, nullptr);
        // The class hierarchy knows DfVersion (m has one implementation)
        // for the length of the test.
        classblock* object = cb->superclass;
        jit_init_cha();
        ASSERT_EQ(AddClass(object, 0, 1, 0), 0);
        ASSERT_EQ(AddClass(cb, 0, 1, 0), 0);
        for (bool off : {false, true}) {
            compile_option3_flag = off ? OPT3_NMETHODVERSIONING : 0;
            for (const decision_case& c : kDecisionCases) {
                SCOPED_TRACE(std::string(c.name) + (off ? " NMETHODVERSIONING" : ""));
                methodblock* mb = dftest::find_method(cb, c.name, c.sig);
                ASSERT_NE(mb, nullptr);
                method_compile_context storage{};
                storage.mb = mb;
                method_compile_context* m = &storage;
                method_unresolved_info info;
                initialize_method_unresolved_info(&info);
                resolve_method_call_graph(mb, &info, ee);
                ASSERT_EQ(init_method_compile_context(&m, mb, nullptr, ee), 0);
                m->unresolved_info = &info;
                misinfo* root = &m->inlining->root;
                ASSERT_EQ(prescan_bytecode(m, root, ee), 0);
                mi2_analysis_driver(m);

                mi_call_site* s = root->call_sites;
                ASSERT_NE(s, nullptr);
                ASSERT_EQ(s->next, nullptr);
                EXPECT_EQ((s->flags & MCS_DECISION_MASK) >> MCS_DECISION_SHIFT, off ? c.decision_off : c.decision);
                EXPECT_EQ(root->flags & (MIS_SPECIALIZE | MIS_GUARDED_NONREC | MIS_RECURSIVE), off ? 0u : c.root_flags);
                dftest::release_context(m);
                free_method_unresolved_info(&info);
            }
        }
        DeleteClass(cb);
        DeleteClass(object);
    });
    compile_option_flag = saved[0];
    compile_option2_flag = saved[1];
    compile_option3_flag = saved[2];
    mi_mmi_before_compile = threshold;
    mi_analysis_depth = depths[0];
    mi_nested_vinvoke_analysis_depth = depths[1];
}

// The conversion table of a call f(long l2, int 5, int field, int i7) in a
// caller whose bytecode at the sources is lload_2, iconst_5, getfield, iload
// 7: the local and the constant map (the long both words), the field and a
// parameter the callee writes get fresh locals squeezed together; then the
// table of a call nested in f's body is renumbered into the caller's
// numbering (a parameter mapped onto a caller local, onto a constant, onto a
// fresh local, and f's own local past its parameters), and the check of a
// java/lang/Object call on the caller's own receiver.
TEST_F(ArgLoad, ConversionTableAndRenumbering)
{
    dftest::run([&](EE* ee) {
        classblock* shapes = dftest::find_class(ee, "DfShapes", false);
        ASSERT_NE(shapes, nullptr);
        methodblock* host = dftest::find_method(shapes, "leaf", "(I)I");
        ASSERT_NE(host, nullptr);
        method_compile_context storage{};
        storage.mb = host;
        method_compile_context* m = &storage;
        ASSERT_EQ(init_method_compile_context(&m, host, nullptr, ee), 0);
        inlining_context* ic = m->inlining;

        const u1 code[] = {32 /* lload_2 */, 8 /* iconst_5 */, 180, 0, 1 /* getfield */, 21, 7 /* iload 7 */,
                           21, 9 /* iload 9 */, 0};
        methodblock caller{};
        caller.code = const_cast<u1*>(code);
        caller.code_length = sizeof code;
        u2 types[5] = {PT_LONG | PT_TWO_WORDS | LOADED | IN_LOCAL | SIMPLE, PT_INT | CONST | SIMPLE, PT_INT,
                       PT_INT | LOADED | IN_LOCAL | SIMPLE, PT_INT | LOADED | IN_LOCAL};
        u1 words[5] = {2, 1, 1, 1, 1};
        s4 sources[5] = {0, 1, 2, 5, 7};
        call_site_param_record p{};
        p.param_count = 5;
        p.word_count = 6;
        p.types = types;
        p.param_words = words;
        p.sources = sources;
        mi_call_site site{};
        site.params = &p;
        build_conversion_table(&site, &caller, ic);
        const u1 flags[6] = {CONV_LOCAL, CONV_LOCAL, CONV_CONSTANT, CONV_FRESH, CONV_LOCAL, CONV_FRESH};
        const s4 conv[7] = {2, 3, 0 /* the constant */, -4, 7, -5, -5};
        for (int w = 0; w < 6; w++) {
            SCOPED_TRACE(w);
            EXPECT_EQ(p.word_flags[w], flags[w]);
            if (flags[w] != CONV_CONSTANT) {
                EXPECT_EQ(p.conv[w], conv[w]);
            }
        }
        EXPECT_EQ(p.conv[6], -5);
        auto* constant = reinterpret_cast<const quadruple*>(static_cast<uintptr_t>(p.conv[2]));
        EXPECT_EQ(constant->opcode, OPC_ICONST);
        EXPECT_EQ(static_cast<s4>(constant->value), 5);

        // Nested in f's body (base 20): g(f's locals 0, 2, 3, 8).
        u2 ntypes[4] = {PT_INT, PT_INT, PT_INT, PT_INT};
        u1 nwords[4] = {1, 1, 1, 1};
        u1 nflags[5] = {CONV_LOCAL, CONV_LOCAL, CONV_LOCAL, CONV_LOCAL, 0};
        s4 nconv[5] = {0, 2, 3, 8, -5};
        u1 wflags[5];
        s4 wconv[5];
        call_site_param_record np{};
        np.param_count = 4;
        np.word_count = 4;
        np.types = ntypes;
        np.param_words = nwords;
        np.own_flags = nflags;
        np.own_conv = nconv;
        np.word_flags = wflags;
        np.conv = wconv;
        mi_call_site nested{};
        nested.flags = MCS_CANDIDATE;
        nested.params = &np;
        for (int twice = 0; twice < 2; twice++) {   // a callee inlined twice renumbers from its own table
            update_convtbl_for_inlining(&nested, &site, 20, 6);
            EXPECT_EQ(wflags[0], CONV_LOCAL);
            EXPECT_EQ(wconv[0], 2);                   // f's local 0 is the caller's local 2
            EXPECT_EQ(wflags[1], CONV_CONSTANT);      // f's local 2 is the constant 5
            EXPECT_EQ(wconv[1], p.conv[2]);
            EXPECT_EQ(wconv[2], 20 + 3 - 4 + 1);      // f's local 3 is fresh
            EXPECT_EQ(wconv[3], 20 + 8 - 5 + 1);      // f's own local 8 follows the fresh ones
            EXPECT_EQ(wconv[4], -5);
        }

        // Wide and float constants: f(long lconst_1, float fconst_2, double
        // dconst_0, float ldc) maps the one-instruction constants, both words
        // of the long and the double (the second entry 0); the ldc keeps a
        // fresh local.  A call nested in f's body that passes f's long on
        // gets the constant for both its words.
        const u1 wcode[] = {10 /* lconst_1 */, 13 /* fconst_2 */, 14 /* dconst_0 */, 18, 1 /* ldc */, 0};
        caller.code = const_cast<u1*>(wcode);
        caller.code_length = sizeof wcode;
        u2 wtypes[4] = {PT_LONG | PT_TWO_WORDS | CONST | SIMPLE, PT_FLOAT | CONST | SIMPLE,
                        PT_DOUBLE | PT_TWO_WORDS | CONST | SIMPLE, PT_FLOAT | SIMPLE};
        u1 wwords[4] = {2, 1, 2, 1};
        s4 wsources[4] = {0, 1, 2, 3};
        call_site_param_record wp{};
        wp.param_count = 4;
        wp.word_count = 6;
        wp.types = wtypes;
        wp.param_words = wwords;
        wp.sources = wsources;
        mi_call_site wsite{};
        wsite.params = &wp;
        build_conversion_table(&wsite, &caller, ic);
        struct {
            u1 flag;
            u1 opcode;      // the constant's quadruple (first word), or 0
            s4 value;       // its value word, or the conversion entry
        } wide[7] = {{CONV_CONSTANT, OPC_LCONST, -1}, {CONV_CONSTANT, 0, 0}, {CONV_CONSTANT, OPC_FCONST, -2},
                     {CONV_CONSTANT, OPC_DCONST, 0},  {CONV_CONSTANT, 0, 0}, {CONV_FRESH, 0, -6},
                     {0, 0, -6}};
        for (int w = 0; w < 7; w++) {
            SCOPED_TRACE(w);
            EXPECT_EQ(wp.word_flags[w], wide[w].flag);
            if (wide[w].opcode == 0) {
                EXPECT_EQ(wp.conv[w], wide[w].value);
                continue;
            }
            auto* c = reinterpret_cast<const quadruple*>(static_cast<uintptr_t>(wp.conv[w]));
            EXPECT_EQ(c->opcode, wide[w].opcode);
            EXPECT_EQ(static_cast<s4>(c->value), wide[w].value);
        }
        EXPECT_EQ(wtypes[3] & CONST, 0);
        u2 gtypes[1] = {PT_LONG | PT_TWO_WORDS};
        u1 gwords[1] = {2};
        u1 gflags[3] = {CONV_LOCAL, CONV_LOCAL, 0};
        s4 gconv[3] = {0, 1, -3};
        u1 gwflags[3];
        s4 gwconv[3];
        call_site_param_record gp{};
        gp.param_count = 1;
        gp.word_count = 2;
        gp.types = gtypes;
        gp.param_words = gwords;
        gp.own_flags = gflags;
        gp.own_conv = gconv;
        gp.word_flags = gwflags;
        gp.conv = gwconv;
        mi_call_site g{};
        g.flags = MCS_CANDIDATE;
        g.params = &gp;
        update_convtbl_for_inlining(&g, &wsite, 20, 6);
        EXPECT_EQ(gwflags[0], CONV_CONSTANT);
        EXPECT_EQ(gwconv[0], wp.conv[0]);
        EXPECT_EQ(gwflags[1], CONV_CONSTANT);
        EXPECT_EQ(gwconv[1], 0);

        // A java/lang/Object method called on the caller's own receiver: a
        // candidate only in another class (as a quick virtual call).
        struct {
            const char* cls;
            int16_t receiver;
            bool candidate;
        } rows[] = {
            {"java/lang/Object", 0, false}, {"java/lang/Object;", 0, false}, {"java/lang/ObjectX", 0, true},
            {"Other", 0, true}, {"Other", 1, false},
        };
        for (auto& r : rows) {
            SCOPED_TRACE(r.cls);
            classblock cb{};
            cb.name = r.cls;
            methodblock mb{};
            mb.clazz = &cb;
            mb.args_size = 1;
            call_site_param_record rp{};
            rp.receiver_local = r.receiver;
            mi_call_site s{};
            s.flags = MCS_CANDIDATE | MI_KIND_OBJECT;
            s.params = &rp;
            check_receiver_class_is_object(&s, &mb);
            EXPECT_EQ((s.flags & MCS_CANDIDATE) != 0, r.candidate);
            EXPECT_EQ(s.flags & MCS_KIND_MASK, r.candidate ? u4(MI_KIND_VIRTUAL_QUICK) : u4(MI_KIND_OBJECT));
        }
        dftest::release_context(m);
    });
}
