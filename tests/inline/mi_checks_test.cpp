// The inlinability checks: which calls may be inlined, recursion cycles up
// the caller lists, empty pass-through methods and the direct-inlining fast
// check, stack-frame-traversal safety, and the decision's bottom-up safety
// judgement that asks it.  Classes, bytecode and constant pools are built on
// the fake VM.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "driver/driver.h"
#include "fake_vm.h"
#include "inline/inline.h"
#include "frontend/mi_prescan.h"

namespace {

constexpr u1 RETURN = 0xb1, ARETURN = 0xb0, IRETURN = 0xac, ALOAD_0 = 0x2a, ALOAD_1 = 0x2b;
constexpr u1 INVOKEVIRTUAL = 0xb6, INVOKESPECIAL = 0xb7, INVOKESTATIC = 0xb8, INVOKEINTERFACE = 0xb9;
constexpr u4 TARGET_METHOD_BLOCK = 0x100;       // call-site target field: a method block
constexpr u4 DISPATCH_VIRTUAL = 0x300000;       // call-site dispatch field: virtual

struct option_scope {
    u4 saved[3];
    s4 limits[3];
    option_scope()
    {
        saved[0] = compile_option_flag;
        saved[1] = compile_option2_flag;
        saved[2] = compile_option3_flag;
        limits[0] = mi_empty_analysis_depth;
        limits[1] = mi_sm_check_depth;
        limits[2] = mi_sm_check_bc_size;
        compile_option_flag = compile_option2_flag = compile_option3_flag = 0;
        // The defaults start-up reads (none of the variables is set here).
        mi_empty_analysis_depth = 10;
        mi_sm_check_depth = 10;
        mi_sm_check_bc_size = 128;
    }
    ~option_scope()
    {
        compile_option_flag = saved[0];
        compile_option2_flag = saved[1];
        compile_option3_flag = saved[2];
        mi_empty_analysis_depth = limits[0];
        mi_sm_check_depth = limits[1];
        mi_sm_check_bc_size = limits[2];
    }
};

u4 kind_of(const methodblock* mb) { return (mb->jit_flags & TRIV_KIND_MASK) >> TRIV_KIND_SHIFT; }

std::vector<u1> call(u1 op, u4 index) { return {op, static_cast<u1>(index >> 8), static_cast<u1>(index)}; }

std::vector<u1> join(std::initializer_list<std::vector<u1>> parts)
{
    std::vector<u1> v;
    for (const auto& p : parts)
        v.insert(v.end(), p.begin(), p.end());
    return v;
}

// Constant-pool entry `index` of cb: a resolved method reference to mb.
void method_ref(classblock* cb, u4 index, methodblock* mb, u1 tag = CONSTANT_Methodref)
{
    fake_cp_set(cb, index, tag | CONSTANT_RESOLVED, reinterpret_cast<u4>(mb));
}

class Checks : public testing::Test {
protected:
    void SetUp() override
    {
        fake_vm_bind_and_init(fake_vm_new());
        mi_framesafe_reset();
        jit_init_cha();
    }
    option_scope options;
};

} // namespace

// ---- empty methods ------------------------------------------------------------

namespace {

// Pass-throughs over E's empty methods.  Pool: 1 empty, 2 callsEmpty,
// 3 emptyStatic, 4 Other.emptyStatic, 5 a method reference never resolved,
// 6 nullResult, 7 Other.emptyStatic again.
struct empty_fixture {
    classblock* e;
    classblock* other;
    methodblock* m(const char* name)
    {
        for (u2 i = 0; i < e->methods_count; i++)
            if (strcmp(e->methods[i].name, name) == 0)
                return &e->methods[i];
        return nullptr;
    }
};

empty_fixture make_empty_fixture()
{
    empty_fixture f;
    f.other = fake_class("Other", nullptr, {{"emptyStatic", "(Ljava/lang/Object;)V", ACC_STATIC, {RETURN}}});
    f.e = fake_class(
        "E", nullptr,
        {{"empty", "()V", ACC_PUBLIC, {RETURN}},
         {"emptyStatic", "(Ljava/lang/Object;)V", ACC_STATIC, {RETURN}},
         {"callsEmpty", "()V", ACC_PUBLIC, join({{ALOAD_0}, call(INVOKESPECIAL, 1), {RETURN}})},
         {"callsCallsEmpty", "()V", ACC_PUBLIC, join({{ALOAD_0}, call(INVOKESPECIAL, 2), {RETURN}})},
         {"onArgument", "(LE;)V", ACC_PUBLIC, join({{ALOAD_1}, call(INVOKESPECIAL, 1), {RETURN}})},
         {"staticOwn", "(Ljava/lang/Object;)V", ACC_STATIC, join({{ALOAD_0}, call(INVOKESTATIC, 3), {RETURN}})},
         {"staticOther", "(Ljava/lang/Object;)V", ACC_STATIC, join({{ALOAD_0}, call(INVOKESTATIC, 4), {RETURN}})},
         {"virtualCall", "()V", ACC_PUBLIC, join({{ALOAD_0}, call(INVOKEVIRTUAL, 1), {RETURN}})},
         {"unresolved", "()V", ACC_PUBLIC, join({{ALOAD_0}, call(INVOKESPECIAL, 5), {RETURN}})},
         {"nullResult", "()Ljava/lang/Object;", ACC_PUBLIC, {0x01, ARETURN}},
         {"passesNull", "()Ljava/lang/Object;", ACC_PUBLIC, join({{ALOAD_0}, call(INVOKESPECIAL, 6), {ARETURN}})},
         {"argToEmpty", "(LE;)V", ACC_PUBLIC, join({{ALOAD_0}, {ALOAD_1}, call(INVOKESTATIC, 3), {RETURN}})}});
    trivJudgeTrivialInvokers(f.e);
    trivJudgeTrivialInvokers(f.other);
    fake_constant_pool(f.e, 8);
    method_ref(f.e, 1, f.m("empty"));
    method_ref(f.e, 2, f.m("callsEmpty"));
    method_ref(f.e, 3, f.m("emptyStatic"));
    method_ref(f.e, 4, &f.other->methods[0]);
    fake_cp_set(f.e, 5, CONSTANT_Methodref, (1u << 16) | 2u);
    method_ref(f.e, 6, f.m("nullResult"));
    return f;
}

} // namespace

// A pass-through whose call reaches an empty method is empty itself and
// becomes a lone return (kind 1).  Fault guarded: a pass-through calling an
// empty method on an argument, or an empty static method of a class not yet
// initialised, must not be found empty (its calls would lose the
// NullPointerException or the class initialisation).
TEST_F(Checks, EmptyPassThroughs)
{
    struct row {
        const char* name;
        int empty;
        u4 not_empty_mark;      // MBJ_NOT_EMPTY expected afterwards
    } const rows[] = {
        {"empty", 1, 0},
        {"callsEmpty", 1, 0},
        {"callsCallsEmpty", 1, 0},
        {"staticOwn", 1, 0},
        {"argToEmpty", 1, 0},           // receiver-less static call: the second load is only an argument
        {"onArgument", 0, MBJ_NOT_EMPTY},
        {"staticOther", 0, 0},          // Other may be initialised later
        {"virtualCall", 0, MBJ_NOT_EMPTY},
        {"unresolved", 0, 0},
        {"passesNull", 0, MBJ_NOT_EMPTY},
    };
    empty_fixture f = make_empty_fixture();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        methodblock* mb = f.m(r.name);
        ASSERT_NE(mb, nullptr);
        u4 before = kind_of(mb);
        EXPECT_EQ(is_empty_method(mb, 0, nullptr), r.empty);
        EXPECT_EQ(mb->jit_flags & MBJ_NOT_EMPTY, r.not_empty_mark);
        EXPECT_EQ(kind_of(mb), r.empty ? 1u : before);
        EXPECT_EQ((mb->jit_flags & MBJ_EMPTY) != 0, r.empty != 0);
    }
    // Once Other is initialised its empty method may be dropped.
    f.other->state |= CS_INITIALIZED;
    EXPECT_EQ(is_empty_method(f.m("staticOther"), 0, nullptr), 1);

    // The depth limit: with one level, callsCallsEmpty cannot see through
    // callsEmpty to the empty method.
    empty_fixture g = make_empty_fixture();
    mi_empty_analysis_depth = 1;
    EXPECT_EQ(is_empty_method(g.m("callsCallsEmpty"), 0, nullptr), 0);
    EXPECT_EQ(kind_of(g.m("callsCallsEmpty")), 9u);
    EXPECT_EQ(g.m("callsCallsEmpty")->jit_flags & (MBJ_EMPTY | MBJ_NOT_EMPTY), 0u);
}

// The fast check by trivial kind and the verdicts it keeps.
TEST_F(Checks, DirectInliningFastCheck)
{
    struct row {
        const char* what;
        u4 kind;
        u4 flags;           // before
        int answer;
        u4 set;             // flags set afterwards (besides `flags`)
    } const rows[] = {
        {"empty", 1, 0, 1, MBJ_EMPTY | MBJ_FAST_CHECKED_OK},
        {"constant", 2, 0, 1, MBJ_NOT_EMPTY | MBJ_FAST_CHECKED_OK},
        {"ldc", 3, 0, 1, MBJ_NOT_EMPTY | MBJ_FAST_CHECKED_OK},
        {"getfield", 6, 0, 1, MBJ_NOT_EMPTY | MBJ_FAST_CHECK_SEEN | MBJ_FAST_CHECKED_OK},
        {"pass-through known not empty", 9, MBJ_NOT_EMPTY, 0, MBJ_FAST_CHECK_SEEN},
        {"pass-through known empty", 10, MBJ_EMPTY, 1, MBJ_FAST_CHECK_SEEN | MBJ_FAST_CHECKED_OK},
        {"other kind", 0, 0, 0, 0},
        {"other kind, passed before", 0, MBJ_FAST_CHECKED_OK, 1, 0},
        {"other kind, empty", 0, MBJ_EMPTY, 1, MBJ_FAST_CHECKED_OK},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        methodblock mb{};
        mb.jit_flags = r.kind << TRIV_KIND_SHIFT | r.flags;
        EXPECT_EQ(is_direct_inlinable_method_by_fast_check(&mb, nullptr), r.answer);
        u4 kind = r.kind >= 9 && r.answer ? 1 : r.kind;
        EXPECT_EQ(mb.jit_flags, kind << TRIV_KIND_SHIFT | r.flags | r.set);
    }
    // A pass-through looked at for the first time runs the empty test.
    empty_fixture f = make_empty_fixture();
    EXPECT_EQ(is_direct_inlinable_method_by_fast_check(f.m("callsEmpty"), nullptr), 1);
    EXPECT_EQ(f.m("callsEmpty")->jit_flags & ~TRIV_KIND_MASK,
              MBJ_EMPTY | MBJ_FAST_CHECK_SEEN | MBJ_FAST_CHECKED_OK);
    EXPECT_EQ(kind_of(f.m("callsEmpty")), 1u);
    EXPECT_EQ(is_direct_inlinable_method_by_fast_check(f.m("virtualCall"), nullptr), 0);
    EXPECT_EQ(f.m("virtualCall")->jit_flags & ~TRIV_KIND_MASK, MBJ_NOT_EMPTY | MBJ_FAST_CHECK_SEEN);
}

// ---- stack-frame-traversal safety ---------------------------------------------

namespace {

// Methods of S, in this order; the pool names them by index + 1 and gives
// 20 System.arraycopy, 21 another native, 22 an unresolved reference, 23 an
// interface method.
struct safety_method {
    const char* name;
    std::vector<u1> code;
    u2 access;
};

const std::vector<u1> kCountTo10 = {0x03, 0x3b, 0x84, 0x00, 0x01, 0x1a, 0x10, 0x0a, 0xa1, 0xff, 0xfa, RETURN};
const std::vector<u1> kGotoLoop = {0x84, 0x00, 0x01, 0x1a, 0x99, 0x00, 0x06, 0xa7, 0xff, 0xf9, RETURN};

const safety_method kSafetyMethods[] = {
    {"countTo10", kCountTo10, ACC_STATIC},                                          // 1
    {"gotoLoop", kGotoLoop, ACC_STATIC},                                            // 2
    {"wideIadd", {0xc4, 0x60, 0x00, 0x00, RETURN}, ACC_STATIC},                     // 3
    {"wideIload", {0xc4, 0x15, 0x00, 0x05, IRETURN}, ACC_STATIC},                   // 4
    {"virtualCall", join({{ALOAD_0}, call(INVOKEVIRTUAL, 7), {0x57, RETURN}}), 0},  // 5
    {"callsSafe", join({call(INVOKESTATIC, 2), {0x00, RETURN}}), ACC_STATIC},       // 6
    {"plain", {0x03, IRETURN}, 0},                                                  // 7
    {"callsArraycopy", join({call(INVOKESTATIC, 20), {0x00, RETURN}}), ACC_STATIC}, // 8
    {"callsNative", join({call(INVOKESTATIC, 21), {0x00, RETURN}}), ACC_STATIC},    // 9
    {"callsUnresolved", join({call(INVOKESTATIC, 22), {0x00, RETURN}}), ACC_STATIC},// 10
    {"callsUnsafe", join({call(INVOKESTATIC, 5), {0x00, RETURN}}), ACC_STATIC},     // 11
    {"callsInterface", join({{ALOAD_0}, {INVOKEINTERFACE, 0, 23, 1, 0}, {RETURN}}), 0}, // 12
    {"callsCallsSafe", join({call(INVOKESTATIC, 6), {0x00, RETURN}}), ACC_STATIC},  // 13
    {"callsItself", join({call(INVOKESTATIC, 14), {0x00, RETURN}}), ACC_STATIC},    // 14
};

struct safety_fixture {
    classblock* s;
    methodblock* arraycopy;
    methodblock* other_native;
    methodblock* m(const char* name)
    {
        for (u2 i = 0; i < s->methods_count; i++)
            if (strcmp(s->methods[i].name, name) == 0)
                return &s->methods[i];
        return nullptr;
    }
};

safety_fixture make_safety_fixture()
{
    safety_fixture f;
    classblock* system = fake_class(
        "java/lang/System", nullptr,
        {{"arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V", ACC_STATIC | ACC_NATIVE},
         {"currentTimeMillis", "()J", ACC_STATIC | ACC_NATIVE}});
    classblock* iface = fake_class("I", nullptr, {{"run", "()V", ACC_PUBLIC | ACC_ABSTRACT}}, ACC_INTERFACE);
    f.arraycopy = &system->methods[0];
    f.other_native = &system->methods[1];
    std::vector<fake_method_spec> specs;
    for (const safety_method& m : kSafetyMethods)
        specs.push_back({m.name, m.name[0] == 'p' ? "()I" : "()V", static_cast<u2>(ACC_PUBLIC | m.access), m.code});
    f.s = fake_class("S", nullptr, specs);
    trivJudgeTrivialInvokers(f.s);
    fake_constant_pool(f.s, 24);
    for (u2 i = 0; i < f.s->methods_count; i++)
        method_ref(f.s, i + 1u, &f.s->methods[i]);
    method_ref(f.s, 20, f.arraycopy);
    method_ref(f.s, 21, f.other_native);
    fake_cp_set(f.s, 22, CONSTANT_Methodref, (1u << 16) | 2u);
    method_ref(f.s, 23, &iface->methods[0], CONSTANT_InterfaceMethodref);
    return f;
}

} // namespace

// The bytecode scan: a backward conditional branch marks the method not to
// be inlined, a loop closed by goto does not; a virtual call bound at run
// time, an interface call, a native other than the four known ones, a call
// of an unsafe method and a malformed wide end it unsafe; an unresolved call
// leaves no answer and no mark; safe callees are judged (and marked) on the
// way.
TEST_F(Checks, FrameSafetyScan)
{
    struct row {
        const char* name;
        int safe;
        u4 marks;           // MBJ_FRAME_SAFE / MBJ_FRAME_UNSAFE / MBJ_NOT_INLINABLE afterwards
    } const rows[] = {
        {"countTo10", 1, MBJ_FRAME_SAFE | MBJ_NOT_INLINABLE},
        {"gotoLoop", 1, MBJ_FRAME_SAFE},
        {"wideIadd", 0, MBJ_FRAME_UNSAFE},
        {"wideIload", 1, MBJ_FRAME_SAFE},
        {"virtualCall", 0, MBJ_FRAME_UNSAFE},
        {"callsSafe", 1, MBJ_FRAME_SAFE},
        {"plain", 1, MBJ_FRAME_SAFE},       // a trivial method needs no scan
        {"callsArraycopy", 1, MBJ_FRAME_SAFE},
        {"callsNative", 0, MBJ_FRAME_UNSAFE},
        {"callsUnresolved", 0, 0},
        {"callsUnsafe", 0, MBJ_FRAME_UNSAFE},
        {"callsInterface", 0, MBJ_FRAME_UNSAFE},
        {"callsItself", 1, MBJ_FRAME_SAFE},
    };
    constexpr u4 MARKS = MBJ_FRAME_SAFE | MBJ_FRAME_UNSAFE | MBJ_NOT_INLINABLE;
    safety_fixture f = make_safety_fixture();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        methodblock* mb = f.m(r.name);
        ASSERT_NE(mb, nullptr);
        EXPECT_EQ(is_stackframe_traversal_safe_mb(mb, 0, nullptr), r.safe);
        EXPECT_EQ(mb->jit_flags & MARKS, r.marks);
        // A verdict is kept: the question is answered again from the flags.
        if (r.marks & (MBJ_FRAME_SAFE | MBJ_FRAME_UNSAFE)) {
            EXPECT_EQ(is_stackframe_traversal_safe_mb(mb, 0, nullptr), r.safe);
        }
    }
    EXPECT_TRUE(f.m("gotoLoop")->jit_flags & MBJ_FRAME_SAFE);   // judged through callsSafe
    EXPECT_TRUE(f.arraycopy->jit_flags & MBJ_FRAME_SAFE);
    EXPECT_FALSE(f.other_native->jit_flags & MBJ_FRAME_SAFE);

    // Callees deeper than the depth limit, or longer than the size limit,
    // are not judged: no answer, no mark.
    safety_fixture g = make_safety_fixture();
    mi_sm_check_depth = 1;
    EXPECT_EQ(is_stackframe_traversal_safe_mb(g.m("callsCallsSafe"), 0, nullptr), 0);
    EXPECT_EQ(g.m("callsCallsSafe")->jit_flags & MARKS, 0u);
    EXPECT_EQ(g.m("callsSafe")->jit_flags & MARKS, 0u);
    mi_sm_check_depth = 10;
    mi_sm_check_bc_size = static_cast<s4>(kGotoLoop.size());
    EXPECT_EQ(is_stackframe_traversal_safe_mb(g.m("callsSafe"), 0, nullptr), 0);
    EXPECT_EQ(g.m("gotoLoop")->jit_flags & MARKS, 0u);
}

// The four natives are known by name once, then by their method blocks;
// java/lang/System of a class loader other than the bootstrap one is not
// the VM's.
TEST_F(Checks, SafeNatives)
{
    safety_fixture f = make_safety_fixture();
    classblock* user_system =
        fake_class("java/lang/System", nullptr,
                   {{"arraycopy", "(Ljava/lang/Object;ILjava/lang/Object;II)V", ACC_STATIC | ACC_NATIVE}});
    user_system->loader = 0x1234;
    classblock* loader = fake_class("java/lang/ClassLoader", nullptr,
                                    {{"getCallerClassLoader", "()Ljava/lang/ClassLoader;", ACC_STATIC | ACC_NATIVE},
                                     {"getCallerClassLoader", "()Ljava/lang/Object;", ACC_STATIC | ACC_NATIVE}});
    EXPECT_EQ(is_stackframe_traversal_safe_native_invocation(&user_system->methods[0]), 0);
    EXPECT_EQ(is_stackframe_traversal_safe_native_invocation(f.arraycopy), 1);
    EXPECT_EQ(is_stackframe_traversal_safe_native_invocation(&loader->methods[0]), 1);
    EXPECT_EQ(is_stackframe_traversal_safe_native_invocation(&loader->methods[1]), 0);
    EXPECT_EQ(is_stackframe_traversal_safe_native_invocation(f.other_native), 0);
    // The cache now holds the first arraycopy: another block of the same
    // name is a different method.
    safety_fixture g = make_safety_fixture();
    EXPECT_EQ(is_stackframe_traversal_safe_native_invocation(g.arraycopy), 0);
    EXPECT_EQ(is_stackframe_traversal_safe_native_invocation(f.arraycopy), 1);
    // An unknown native is unsafe for good.
    EXPECT_EQ(is_stackframe_traversal_safe_mb(f.other_native, 0, nullptr), 0);
    EXPECT_TRUE(f.other_native->jit_flags & MBJ_FRAME_UNSAFE);
}

// ---- the decision's judgement ---------------------------------------------------

namespace {

struct judge_run {
    method_compile_context m;
    mi_call_site site;

    inlining_context* start(methodblock* root, methodblock* target, u4 site_flags)
    {
        memset(&m, 0, sizeof m);
        m.mb = root;
        m.pool1 = jit_wmem_init(0);
        m.inlining = allocate_miainfo(&m, fake_current_ee);
        memset(&site, 0, sizeof site);
        site.flags = site_flags | MCS_CANDIDATE | MCS_ANALYSE | TARGET_METHOD_BLOCK;
        site.target = target;
        site.slot = -1;
        m.inlining->root.call_sites = &site;
        return m.inlining;
    }
    void finish() { jit_wmem_free(m.pool1); }
};

} // namespace

// A call whose callee was not walked is judged by the safety test: a safe
// native lets its method be safe, a callee that passes the scan leaves its
// method neither safe nor unsafe (the call is still a call), a callee found
// unsafe makes it unsafe; a root not marked safe switches the classification
// to its smaller budgets.
TEST_F(Checks, JudgementAsksTheSafetyTest)
{
    safety_fixture f = make_safety_fixture();
    classblock* roots = fake_class("Roots", nullptr,
                                   {{"r1", "()V", ACC_STATIC, {RETURN}},
                                    {"r2", "()V", ACC_STATIC, {RETURN}},
                                    {"r3", "()V", ACC_STATIC, {RETURN}},
                                    {"r4", "()V", ACC_STATIC, {RETURN}}});
    struct row {
        const char* what;
        methodblock* target;
        u4 site_flags;
        u4 root_marks;
        bool judged;
        u4 target_marks;
    } const rows[] = {
        {"safe native", f.arraycopy, 0, MBJ_FRAME_SAFE, false, MBJ_FRAME_SAFE},
        {"callee passes the scan", f.m("gotoLoop"), 0, 0, true, MBJ_FRAME_SAFE},
        {"callee unsafe", f.m("virtualCall"), 0, MBJ_FRAME_UNSAFE, true, MBJ_FRAME_UNSAFE},
        {"dispatched at run time", f.m("plain"), DISPATCH_VIRTUAL, MBJ_FRAME_UNSAFE, false, 0},
    };
    u2 i = 0;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        methodblock* root = &roots->methods[i++];
        judge_run run;
        inlining_context* ic = run.start(root, r.target, r.site_flags);
        inherit_information_from_callee_to_caller(ic);
        EXPECT_EQ(root->jit_flags & (MBJ_FRAME_SAFE | MBJ_FRAME_UNSAFE), r.root_marks);
        EXPECT_EQ((run.site.flags & MCS_SAFETY_JUDGED) != 0, r.judged);
        EXPECT_EQ(r.target->jit_flags & (MBJ_FRAME_SAFE | MBJ_FRAME_UNSAFE), r.target_marks);
        EXPECT_EQ((ic->flags & MIC_NOT_FRAME_SAFE) != 0, r.root_marks != MBJ_FRAME_SAFE);
        run.finish();
    }
}

// ---- inlinability of a call -----------------------------------------------------

// The call-graph walk's question for direct calls: size (512 bytes yes, 513
// no), static or not by kind, natives, the not-inlinable mark (0x400 alone
// refuses, with 0x800 it does not), access, synchronization under
// NSYNCINLINING, and the options that switch inlining off.
TEST_F(Checks, InlinableDirectCalls)
{
    classblock* other = fake_class("Other", nullptr, {{"hidden", "()V", ACC_PRIVATE, {RETURN}}});
    classblock* c = fake_class(
        "C", nullptr,
        {{"caller", "()V", ACC_STATIC, {RETURN}},
         {"s512", "()V", ACC_STATIC, std::vector<u1>(512, 0)},
         {"s513", "()V", ACC_STATIC, std::vector<u1>(513, 0)},
         {"inst", "()V", ACC_PUBLIC, {RETURN}},
         {"nat", "()V", ACC_STATIC | ACC_NATIVE},
         {"sync", "()V", ACC_STATIC | ACC_SYNCHRONIZED, {RETURN}},
         {"marked", "()V", ACC_STATIC, {RETURN}},
         {"recursive", "()V", ACC_STATIC, {RETURN}}});
    methodblock* caller = &c->methods[0];
    c->methods[6].jit_flags = MBJ_NOT_INLINABLE;
    c->methods[7].jit_flags = MBJ_NOT_INLINABLE | MBJ_RECURSIVE;
    struct row {
        const char* what;
        methodblock* target;
        int kind;
        u4 option1;
        int inlinable;
    } const rows[] = {
        {"512 bytes", &c->methods[1], MI_KIND_STATIC, 0, 1},
        {"513 bytes", &c->methods[2], MI_KIND_STATIC, 0, 0},
        {"static kind, instance target", &c->methods[3], MI_KIND_STATIC_QUICK, 0, 0},
        {"non-virtual kind", &c->methods[3], MI_KIND_NONVIRTUAL, 0, 1},
        {"super kind, static target", &c->methods[1], MI_KIND_SUPER, 0, 0},
        {"native", &c->methods[4], MI_KIND_STATIC, 0, 0},
        {"synchronized", &c->methods[5], MI_KIND_STATIC, 0, 1},
        {"synchronized, NSYNCINLINING", &c->methods[5], MI_KIND_STATIC, OPT1_NSYNCINLINING, 0},
        {"not inlinable", &c->methods[6], MI_KIND_STATIC, 0, 0},
        {"recursive", &c->methods[7], MI_KIND_STATIC, 0, 1},
        {"private of another class", &other->methods[0], MI_KIND_NONVIRTUAL, 0, 0},
        {"NINLINING", &c->methods[1], MI_KIND_STATIC, OPT1_NINLINING, 0},
        {"NINLININGWOREC", &c->methods[1], MI_KIND_STATIC, OPT1_NINLININGWOREC, 0},
        {"special, unresolved kind", &c->methods[3], MI_KIND_SPECIAL, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        compile_option_flag = r.option1;
        methodblock* target = r.target;
        int refused = 0;
        EXPECT_EQ(is_inlinable_method_invocation(caller, &target, r.kind, 0, &refused, nullptr), r.inlinable);
        EXPECT_EQ(target, r.target);
        EXPECT_EQ(refused, 0);
    }
    compile_option_flag = 0;
    EXPECT_EQ(caller->jit_flags, 0u);
    // A call of an unsafe method makes the caller unsafe; under
    // NNESTEDVIRTUAL the caller is not inlined either, nor is the call.
    c->methods[1].jit_flags = MBJ_FRAME_UNSAFE;
    methodblock* target = &c->methods[1];
    int refused = 0;
    EXPECT_EQ(is_inlinable_method_invocation(caller, &target, MI_KIND_STATIC, 0, &refused, nullptr), 1);
    EXPECT_EQ(caller->jit_flags, MBJ_FRAME_UNSAFE);
    compile_option3_flag = OPT3_NNESTEDVIRTUAL;
    EXPECT_EQ(is_inlinable_method_invocation(caller, &target, MI_KIND_STATIC, 0, &refused, nullptr), 0);
    EXPECT_EQ(caller->jit_flags, MBJ_FRAME_UNSAFE | MBJ_NOT_INLINABLE);
}

// Virtual calls are devirtualized through the class hierarchy and always
// reported refused; a method whose devirtualized call reaches itself is
// marked self-recursive.
TEST_F(Checks, InlinableVirtualCalls)
{
    classblock* object = fake_class("java/lang/Object", nullptr, {{"hashCode", "()I"}});
    classblock* a = fake_class("A", object, {{"size", "()I", ACC_PUBLIC, {0x03, IRETURN}},
                                             {"walk", "()V", ACC_PUBLIC, {RETURN}},
                                             {"nat", "()I", ACC_PUBLIC | ACC_NATIVE}});
    classblock* b = fake_class("B", a, {{"size", "()I", ACC_PUBLIC, {0x04, IRETURN}}});
    for (classblock* cb : {object, a, b})
        AddClass(cb, 0, 1, 1);
    work_pool* pool = jit_wmem_init(0);
    methodblock* walk = &a->methods[1];
    struct row {
        const char* what;
        methodblock* named;
        u4 option1, option3;
        int nested;
        int inlinable, refused;
        methodblock* chosen;
    } const rows[] = {
        {"leaf", &b->methods[0], 0, 0, 0, 1, 1, &b->methods[0]},
        {"overridden: a guess", &a->methods[0], 0, 0, 0, 1, 1, &b->methods[0]},
        {"NVINLINING", &b->methods[0], OPT1_NVINLINING, 0, 0, 0, 0, &b->methods[0]},
        {"nested under NNESTEDVIRTUAL", &b->methods[0], 0, OPT3_NNESTEDVIRTUAL, 1, 0, 1, &b->methods[0]},
        {"native", &a->methods[2], 0, 0, 0, 0, 0, &a->methods[2]},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        compile_option_flag = r.option1;
        compile_option3_flag = r.option3;
        methodblock* target = r.named;
        int refused = 0;
        EXPECT_EQ(is_inlinable_method_invocation(walk, &target, MI_KIND_VIRTUAL, r.nested, &refused, pool),
                  r.inlinable);
        EXPECT_EQ(refused, r.refused);
        EXPECT_EQ(target, r.chosen);
    }
    compile_option_flag = compile_option3_flag = 0;
    EXPECT_EQ(walk->jit_flags, 0u);
    methodblock* target = walk;
    int refused = 0;
    EXPECT_EQ(is_inlinable_method_invocation(walk, &target, MI_KIND_VIRTUAL, 0, &refused, pool), 1);
    EXPECT_EQ(walk->jit_flags, MBJ_NOT_INLINABLE | MBJ_RECURSIVE);
    // Once the method is a member of a cycle of several methods, a call of
    // itself is no longer inlinable either.
    walk->jit_flags |= MBJ_RECURSION_CYCLE;
    EXPECT_EQ(is_inlinable_method_invocation(walk, &target, MI_KIND_VIRTUAL, 0, &refused, pool), 0);
    jit_wmem_free(pool);
}

// ---- recursion cycles -----------------------------------------------------------

// R calls A, A calls B, B calls A: at the registration of B's call both A
// and B are marked members of a cycle and not inlinable.  Fault guarded: once
// the walk has linked A and B as each other's callers, a search for a
// method that is not on the cycle must end.
TEST_F(Checks, RecursionCycles)
{
    classblock* cb = fake_class("M", nullptr,
                                {{"root", "()V", ACC_PUBLIC, std::vector<u1>(3, 0)},
                                 {"a", "()V", ACC_PUBLIC, std::vector<u1>(5, 0)},
                                 {"b", "()V", ACC_PUBLIC, std::vector<u1>(13, 0)},
                                 {"x", "()V", ACC_PUBLIC, std::vector<u1>(7, 0)}});
    method_compile_context m;
    memset(&m, 0, sizeof m);
    m.mb = &cb->methods[0];
    m.pool1 = jit_wmem_init(0);
    m.inlining = allocate_miainfo(&m, fake_current_ee);
    misinfo* root = &m.inlining->root;
    methodblock *a_mb = &cb->methods[1], *b_mb = &cb->methods[2], *x_mb = &cb->methods[3];
    a_mb->jit_flags = b_mb->jit_flags = MBJ_TRIVIAL_INLINABLE;
    misinfo* a = mi_prescan_a_method(&m, a_mb, root);
    EXPECT_EQ(check_recursive_invocation_cycle(root, a_mb), 0);    // the root has no callers
    EXPECT_EQ(check_recursive_invocation_cycle(a, b_mb), 0);
    EXPECT_EQ(check_recursive_invocation_cycle(a, a_mb), 0);       // a call of itself is no cycle here
    misinfo* b = mi_prescan_a_method(&m, b_mb, a);
    EXPECT_EQ(check_recursive_invocation_cycle(b, x_mb), 0);
    EXPECT_EQ(check_recursive_invocation_cycle(b, a_mb), 1);
    EXPECT_EQ(a_mb->jit_flags, MBJ_NOT_INLINABLE | MBJ_RECURSIVE | MBJ_RECURSION_CYCLE);
    EXPECT_EQ(b_mb->jit_flags, MBJ_NOT_INLINABLE | MBJ_RECURSION_CYCLE);
    EXPECT_EQ(is_method_in_caller_chain(b, m.mb), 1);
    // The caller lists now go round: a is b's caller and b is a's.
    add_a_misinfo_to_caller_list(&m, b, a);
    EXPECT_EQ(is_method_in_caller_chain(b, x_mb), 0);
    EXPECT_EQ(is_method_in_caller_chain(a, x_mb), 0);
    EXPECT_EQ(is_method_in_caller_chain(a, m.mb), 1);
    jit_wmem_free(m.pool1);
}
