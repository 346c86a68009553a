// Class preparation and the compile driver, entered through the compile
// trampoline on a Java thread as the VM enters them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "driver/driver.h"
#include "fake_vm.h"
#include "inline/inline.h"
#include "lib/lib.h"

// Fills out with the register state after the request: out[0] is expected to hold mb again,
// out[1], out[2], out[3] and out[5] fixed marker patterns, and out[6] the flags word with the
// answer.
extern "C" u4 call_trampoline(methodblock* mb, u4 transfer_point, u4 out[7]);

namespace {

// The zero flag is bit 6 of the x86 flags (1 << 6 = 0x40). After a request, set means the method
// has compiled code and clear means the caller must go on interpreting.
constexpr u4 EFLAGS_ZF = 0x40;

// What a request leaves behind: the registers, and the thread and lock state read right after the
// trampoline returns, before a test can disturb it.
struct request_result {
    u4 regs[7];
    u4 transition_after;
    void* record_after;
    int lock_depth;
};

// Sends mb through the trampoline with a zero transfer point and snapshots the result. It must run
// inside on_java_thread, because it needs a live EE and a bound compiler. The transition word has
// to come back unchanged however the request ends, so that is checked here for the tests that use
// it.
request_result request(methodblock* mb, EE* ee)
{
    request_result r{};
    u4 transition_before = ee->transition;
    call_trampoline(mb, 0, r.regs);
    r.transition_after = ee->transition;
    r.record_after = ee->compile_record;
    r.lock_depth = fake_monitor_depth(orva_global_lock);
    EXPECT_EQ(r.transition_after, transition_before);
    return r;
}

// Returns the whole file from its start, not just what was added since the last read. The flush
// and rewind are required between writing and reading the same stream. Reading stops at end of
// file, so later history lines are appended and a test may read in the middle of a run.
std::string read_file(FILE* f)
{
    fflush(f);
    rewind(f);
    std::string s;
    char buf[256];
    while (fgets(buf, sizeof buf, f) != nullptr)
        s += buf;
    return s;
}

// Gives each test a fresh fake VM and an empty history file. Tests build their classes first, then
// do the compiler work inside on_java_thread, and usually check the history after it returns.
class Driver : public testing::Test {
protected:
    void SetUp() override
    {
        vm = fake_vm_new();
        hist = tmpfile();
        // The option flags and method filters are globals that outlive a test, so they are reset
        // here; otherwise a filter set by one test would change the requests of the next.
        compile_option_flag = compile_option2_flag = compile_option3_flag = 0;
        jit_reset_method_options();
        jit_skipsubopt_init(nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the file is closed, so the compiler cannot log to a
        // closed stream.
        hist_fp = nullptr;
        fclose(hist);
    }
    // Runs fn on a Java thread with the compiler bound and initialised.
    void on_java_thread(const std::function<void(EE*)>& fn)
    {
        // The order matters: the compiler is bound to this test's link vector before anything uses
        // it, and the history is attached last, so that it holds only what fn causes. Changes to
        // vm->lv must therefore be made before this call.
        run_on_java_thread([&](EE* ee) {
            fake_vm_bind_and_init(vm);
            jit_init_cha();
            hist_fp = hist;
            fn(ee);
            hist_fp = nullptr;
        });
    }
    fake_vm* vm;
    FILE* hist;
};

// Bodies the real pipeline sees.
const std::vector<u1> RETURN_BODY = {0xb1};                         // return
const std::vector<u1> REFUSED_BODY = {0x12, 0x02, 0x57, 0xb1};      // ldc #2 (a Utf8 entry); pop; return

// The constant pool every loaded class has; constant 1 is an (unresolved)
// class constant named by constant 2, a Utf8 entry, which no ldc may load:
// REFUSED_BODY's ldc of it is malformed, and the front end refuses it.
void give_constant_pool(classblock* cb)
{
    // Three entries cover indexes 0 to 2, of which 1 and 2 are filled. The name pointer is stored
    // as a u4, which relies on 32-bit pointers.
    fake_constant_pool(cb, 3);
    fake_cp_set(cb, 1, CONSTANT_Class, 2);
    fake_cp_set(cb, 2, CONSTANT_Utf8, reinterpret_cast<u4>(cb->name));
}

// One buffer is shared by every hex8 call, so a result must be copied into a string before hex8 is
// called for another pointer. Two calls in one expression are fine only when both format the same
// pointer.
char hex_buf[16];
const char* hex8(const void* p)
{
    // Pads to eight digits, as the history does: 0x1234 becomes 00001234.
    snprintf(hex_buf, sizeof hex_buf, "%8.8x", reinterpret_cast<u4>(p));
    return hex_buf;
}

} // namespace

// ---- class preparation ---------------------------------------------------------------

TEST_F(Driver, PreparationGivesEveryMethodItsInvokerSelector)
{
    // The methods cover each choice preparation makes: synchronized or not, with or without a
    // handler (the trailing 1 in a spec), native, abstract and the class initialiser.
    classblock* cb = fake_class("Prep", nullptr,
                                {{"plain", "()V"},
                                 {"sync", "()V", ACC_PUBLIC | ACC_SYNCHRONIZED},
                                 {"catching", "()V", ACC_PUBLIC, {0xb1}, 1},
                                 {"syncCatching", "()V", ACC_PUBLIC | ACC_SYNCHRONIZED, {0xb1}, 1},
                                 {"lazy", "()V", ACC_PUBLIC | ACC_NATIVE},
                                 {"jni", "()V", ACC_PUBLIC | ACC_NATIVE},
                                 {"jniSync", "()V", ACC_PUBLIC | ACC_NATIVE | ACC_SYNCHRONIZED},
                                 {"abs", "()V", ACC_PUBLIC | ACC_ABSTRACT},
                                 {"<clinit>", "()V", ACC_STATIC}});
    // The access flags cannot tell "lazy" from "jni", as both are just public native. The invoker
    // already in place decides, so methods 5 and 6 get a JNI invoker before preparation.
    cb->methods[5].invoker = fake_code(FK_INVOKE_JNI);
    cb->methods[6].invoker = fake_code(FK_INVOKE_JNI_SYNC);
    // A nonzero start value makes the later check for 0 prove that preparation clears the flags.
    for (u2 i = 0; i < cb->methods_count; i++)
        cb->methods[i].compiled_flags = 0x77;
    // Indexed in step with the methods above. The last two are not selectors: an abstract method
    // and <clinit> get a plain invoker, so calling them through it does not go by way of a
    // selector.
    const fake_code_id expected[] = {FK_SELECT_JAVA, FK_SELECT_SYNC_JAVA, FK_SELECT_JAVA_CATCH,
                                     FK_SELECT_SYNC_JAVA_CATCH, FK_SELECT_LAZY_NATIVE, FK_SELECT_JNI,
                                     FK_SELECT_JNI_SYNC, FK_INVOKE_ABSTRACT, FK_INVOKE_JAVA};
    on_java_thread([&](EE*) { EXPECT_EQ(orva_InitializeForCompiler(cb), 0); });
    for (u2 i = 0; i < cb->methods_count; i++) {
        SCOPED_TRACE(cb->methods[i].name);
        EXPECT_EQ(cb->methods[i].invoker, fake_code(expected[i]));
        EXPECT_EQ(cb->methods[i].compiled_flags, 0u);
        EXPECT_NE(cb->methods[i].compiled_code_info, nullptr);
    }
    EXPECT_EQ(read_file(hist), std::string("Resolving ") + hex8(cb) + " [Prep] 0001/0003\n");
    EXPECT_NE(cb->cha_info, nullptr);
    // Only bits 4 to 7 are compared, and 16 means that bit 4 alone is set among them.
    EXPECT_EQ(cb->methods[0].jit_flags & 0xF0, 16u);     // no code: an empty method
}

// Superclasses and interfaces are prepared before the classes below them,
// whatever the order of the VM's class cache.
TEST_F(Driver, StartupWalkPreparesSuperclassesFirst)
{
    classblock* object = fake_class("java/lang/Object", nullptr, {});
    classblock* iface = fake_class("Iface", object, {}, ACC_PUBLIC | ACC_INTERFACE | ACC_ABSTRACT);
    classblock* super = fake_class("Super", object, {});
    classblock* sub = fake_class("Sub", super, {});
    fake_implements(sub, iface);
    classblock* loose = fake_class("Loose", object, {});
    // Subclasses come before their superclass and interface here, so a walk that simply followed
    // the list would fail the order checks below.
    vm->loaded = {sub, loose, iface, super, object};
    on_java_thread([&](EE*) { EXPECT_EQ(jit_prepare_loaded_classes(), 0); });
    std::string h = read_file(hist);
    // The brackets keep a name from matching inside a longer one. A missing name gives npos, the
    // largest value, so it fails any check where it should come first.
    auto at = [&](const char* name) { return h.find(std::string("[") + name + "]"); };
    EXPECT_LT(at("java/lang/Object"), at("Super"));
    EXPECT_LT(at("Super"), at("Sub"));
    EXPECT_LT(at("Iface"), at("Sub"));
    EXPECT_NE(at("Loose"), std::string::npos);
    for (classblock* cb : vm->loaded)
        EXPECT_EQ(static_cast<u4*>(cb->cha_info)[1], 1u) << cb->name;   // entered
    // The walk must leave the class cache lock balanced; a depth above 0 would mean it returned
    // while still holding it.
    EXPECT_EQ(fake_monitor_depth(vm->binclass_lock), 0);
}

TEST_F(Driver, StartupWalkFailsCleanlyWithoutMemory)
{
    classblock* object = fake_class("java/lang/Object", nullptr, {});
    vm->loaded = {object};
    // The unary plus turns the lambda into a plain function pointer that fits a link vector slot.
    // It is set before on_java_thread because the compiler is bound there.
    vm->lv[LV_MALLOC] = reinterpret_cast<u4>(+[](size_t) -> void* { return nullptr; });
    on_java_thread([&](EE*) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(jit_prepare_loaded_classes(), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "JIT: out of memory preparing 1 loaded classes\n");
    });
    // The failure path has to release the lock too, not only the successful walk.
    EXPECT_EQ(fake_monitor_depth(vm->binclass_lock), 0);
    EXPECT_EQ(object->methods_count, 0);
}

TEST_F(Driver, StartupWalkEndsTheProcessOnACycle)
{
    classblock* a = fake_class("CycleA", nullptr, {});
    classblock* b = fake_class("CycleB", a, {});
    // The loop can be closed only once both classes exist: CycleA is created without a superclass
    // and is then made a subclass of its own subclass.
    a->superclass = b;
    vm->loaded = {a, b};
    // The death test runs the statement in a child process, so the exit with code 255 does not end
    // the test run. Each dot in the pattern matches either letter, which leaves the order of the
    // two names open.
    EXPECT_EXIT(on_java_thread([&](EE*) { jit_prepare_loaded_classes(); }), testing::ExitedWithCode(255),
                "the loaded classes Cycle. and Cycle. form a cycle");
}

TEST_F(Driver, UnloadingAClassThatWasNeverPrepared)
{
    // The class is never passed to orva_InitializeForCompiler, so unloading meets methods without
    // any compiler data.
    classblock* cb = fake_class("Never", nullptr, {{"m", "()V"}});
    cb->state = CS_LOADED;
    // A made-up address that must survive: for an unprepared class, unloading has to leave the
    // field alone. Following or freeing it would crash or change it.
    cb->methods[0].compiled_code = reinterpret_cast<void*>(0x1234);
    on_java_thread([&](EE*) { orva_CompilerFreeClass(cb); });
    EXPECT_EQ(read_file(hist), std::string("Unloading ") + hex8(cb) + " [Never] 0001/0001\n");
    EXPECT_EQ(cb->methods[0].compiled_code, reinterpret_cast<void*>(0x1234));
}

TEST_F(Driver, ReplacementBodyIsCommittedInPlace)
{
    classblock* cb = fake_class("Repl", nullptr, {{"equals", "(Ljava/lang/Object;)Z"}});
    methodblock* mb = &cb->methods[0];
    // Static storage keeps the range valid after the test body returns, since the committed-code
    // registry goes on referring to these addresses.
    static u1 body[64];
    on_java_thread([&](EE* ee) {
        // The range is given by its first and last byte (body and body + 63), with the compiled
        // entry at body + 8. A null result means success.
        EXPECT_EQ(orva_replace_a_method(mb, body, body + 63, body + 8, 0, 0x28, body), nullptr);
        EXPECT_EQ(ee->compile_record, nullptr);
        // The lookup uses an address in the middle of the range, so it shows that the whole body
        // is registered and not just its entry points.
        rcc* r = search_committed_code0(reinterpret_cast<u4>(body + 20));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->mb, mb);
        // The low part is the 0x28 passed in above, with bit 28 set on top: 0x10000000 | 0x28.
        EXPECT_EQ(r->md[0], 0x10000028u);
        // Installing the same body again succeeds but must not add a second record, so the count
        // stays at 1.
        EXPECT_EQ(orva_replace_a_method(mb, body, body + 63, body + 8, 0, 0x28, body), nullptr);
        EXPECT_EQ(jit_rcc_count(), 1);
    });
    EXPECT_EQ(mb->access & (ACC_COMPILED | ACC_REPLACED_BODY), ACC_COMPILED | ACC_REPLACED_BODY);
    EXPECT_EQ(mb->compiled_flags & 0x400, 0x400u);
    EXPECT_EQ(mb->compiled_code, body + 8);
    EXPECT_EQ(mb->invoker, body);
}

// ---- the compile driver ----------------------------------------------------------------

// A method the front end refuses ends with an interpreter invoker and its
// counter at 0xFFFF, and the history says why; the trampoline keeps every
// register and answers in the zero flag.
TEST_F(Driver, RefusedMethodsRevertToTheInterpreter)
{
    // The four methods combine synchronized or not with handler or not, because the interpreter
    // invoker a refused method falls back to depends on both.
    classblock* cb = fake_class("Demo", nullptr,
                                {{"run", "()V", ACC_PUBLIC, REFUSED_BODY},
                                 {"sync", "()V", ACC_PUBLIC | ACC_SYNCHRONIZED, REFUSED_BODY},
                                 {"catching", "()V", ACC_PUBLIC, REFUSED_BODY, 1},
                                 {"syncCatching", "()V", ACC_PUBLIC | ACC_SYNCHRONIZED, REFUSED_BODY, 1}});
    give_constant_pool(cb);
    const fake_code_id expected[] = {FK_INVOKE_JAVA, FK_INVOKE_SYNC_JAVA, FK_INVOKE_JAVA_CATCH,
                                     FK_INVOKE_SYNC_JAVA_CATCH};
    std::string expected_history = std::string("Resolving ") + hex8(cb) + " [Demo] 0001/0003\n";
    on_java_thread([&](EE* ee) {
        orva_InitializeForCompiler(cb);
        // Taken after preparation, so that only records added by the requests below can make a
        // difference.
        int records = jit_rcc_count();
        for (u2 i = 0; i < cb->methods_count; i++) {
            methodblock* mb = &cb->methods[i];
            SCOPED_TRACE(mb->name);
            request_result r = request(mb, ee);
            EXPECT_EQ(r.regs[0], reinterpret_cast<u4>(mb));
            // These patterns are in the registers when the trampoline is entered. Any other value
            // here would mean the trampoline had clobbered a register its caller relies on.
            EXPECT_EQ(r.regs[1], 0x11111111u);
            EXPECT_EQ(r.regs[2], 0x22222222u);
            EXPECT_EQ(r.regs[3], 0x33333333u);
            EXPECT_EQ(r.regs[4], 0u);
            EXPECT_EQ(r.regs[5], 0x44444444u);
            EXPECT_EQ(r.regs[6] & EFLAGS_ZF, 0u);       // not compiled
            EXPECT_EQ(r.record_after, nullptr);
            EXPECT_EQ(r.lock_depth, 0);
            EXPECT_EQ(mb->invoker, fake_code(expected[i]));
            EXPECT_EQ(mb->counter, 0xFFFF);
            EXPECT_EQ(mb->access & ACC_COMPILED, 0);
            EXPECT_EQ(jit_rcc_count(), records);        // the placeholder is gone
            EXPECT_EQ(ee->mode, 0u);
            // Opcode 18 is 0x12, the ldc that REFUSED_BODY starts with, hence pc 0. Both hex8
            // calls format the same mb, so sharing the buffer does no harm.
            expected_history += std::string("Compiling ") + hex8(mb) + " [Demo][" + mb->name + "] ()V\n"
                              + "Gave up " + hex8(mb) + " [Demo][" + mb->name + "] ()V: front end: bytecode refused (opcode 18 at pc 0)\n";
        }
    });
    // The complete text is compared, so an additional line or a different order fails as well.
    EXPECT_EQ(read_file(hist), expected_history);
}

// A pending exception ends the request before anything else: every kind of
// method gets its interpreter invoker back, without the lock and unlogged.
TEST_F(Driver, PendingExceptionRevertsWithoutTheLock)
{
    classblock* cb = fake_class("Pending", nullptr,
                                {{"run", "()V", ACC_PUBLIC, RETURN_BODY},
                                 {"sync", "()V", ACC_PUBLIC | ACC_SYNCHRONIZED, RETURN_BODY},
                                 {"catching", "()V", ACC_PUBLIC, RETURN_BODY, 1},
                                 {"syncCatching", "()V", ACC_PUBLIC | ACC_SYNCHRONIZED, RETURN_BODY, 1},
                                 {"lazy", "()V", ACC_PUBLIC | ACC_NATIVE},
                                 {"jni", "()V", ACC_PUBLIC | ACC_NATIVE},
                                 {"jniSync", "()V", ACC_PUBLIC | ACC_NATIVE | ACC_SYNCHRONIZED},
                                 {"abs", "()V", ACC_PUBLIC | ACC_ABSTRACT}});
    // As in preparation, the JNI invokers have to be in place beforehand, or these two methods
    // would be taken for lazily bound natives.
    cb->methods[5].invoker = fake_code(FK_INVOKE_JNI);
    cb->methods[6].invoker = fake_code(FK_INVOKE_JNI_SYNC);
    const fake_code_id expected[] = {FK_INVOKE_JAVA,        FK_INVOKE_SYNC_JAVA, FK_INVOKE_JAVA_CATCH,
                                     FK_INVOKE_SYNC_JAVA_CATCH, FK_INVOKE_LAZY_NATIVE, FK_INVOKE_JNI,
                                     FK_INVOKE_JNI_SYNC,    FK_INVOKE_ABSTRACT};
    int global_lock_entries = 0;
    on_java_thread([&](EE* ee) {
        orva_InitializeForCompiler(cb);
        // The comparison yields 0 or 1, so the sum counts entries to the global lock alone. The
        // hook is set after preparation, whose own locking must not be counted.
        vm->on_monitor_enter = [&](void* m) { global_lock_entries += m == orva_global_lock; };
        for (u2 i = 0; i < cb->methods_count; i++) {
            SCOPED_TRACE(cb->methods[i].name);
            // The exception is set again for each request, so every method starts from the same
            // state whatever the previous request did to it.
            ee->exception_kind = 1;
            ee->exception = 0x999;
            request_result r = request(&cb->methods[i], ee);
            EXPECT_EQ(r.regs[6] & EFLAGS_ZF, 0u);
            EXPECT_EQ(cb->methods[i].invoker, fake_code(expected[i]));
            EXPECT_EQ(cb->methods[i].counter, 0xFFFF);
        }
        // The hook refers to a local variable by reference, so it is removed before that variable
        // goes out of scope.
        vm->on_monitor_enter = nullptr;
        ee->exception_kind = 0;
        ee->exception = 0;
    });
    EXPECT_EQ(global_lock_entries, 0);
    // Preparation has already logged its line, so the history is not empty; only a "Compiling"
    // line would show that a request got as far as an attempt.
    EXPECT_EQ(read_file(hist).find("Compiling"), std::string::npos);
}

TEST_F(Driver, SkipFiltersLeaveTheInvokerAlone)
{
    classblock* cb = fake_class("Demo", nullptr, {{"run", "()V", ACC_PUBLIC, RETURN_BODY},
                                                  {"walk", "()V", ACC_PUBLIC, RETURN_BODY}});
    on_java_thread([&](EE* ee) {
        orva_InitializeForCompiler(cb);
        setCompileOptions("SKIP{Demo}{run}");
        testing::internal::CaptureStdout();
        request(&cb->methods[0], ee);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Skipped Compiling [Demo][run]\n");
        // The first filter is dropped before the second is set, so that the skip of "walk" can
        // only come from jit_skipsubopt_init.
        jit_reset_method_options();
        jit_skipsubopt_init(nullptr, "walk", "OFF", nullptr, nullptr);
        testing::internal::CaptureStdout();
        request(&cb->methods[1], ee);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Skipped Compiling [Demo][walk]\n");
    });
    for (u2 i = 0; i < 2; i++) {
        // A skipped method keeps its selector and its counter of 2000. A refused one would have an
        // interpreter invoker and 0xFFFF instead.
        EXPECT_EQ(cb->methods[i].invoker, fake_code(FK_SELECT_JAVA));
        EXPECT_EQ(cb->methods[i].counter, 2000);
    }
}

TEST_F(Driver, CompilingOptionAndHexSelectorPrint)
{
    // The body is one the front end refuses, so the expected output has to be printed without a
    // successful compile, and no line with a code address follows it.
    classblock* cb = fake_class("Demo", nullptr, {{"run", "()V", ACC_PUBLIC, REFUSED_BODY}});
    give_constant_pool(cb);
    // The g is not a hex digit and counts as 0, so "1g2" is read as the digits 1, 0, 2 and appears
    // as 00000102 in the first column below.
    setenv("ORVA_SKIPHEX1", "1g2", 1);
    on_java_thread([&](EE* ee) {
        orva_InitializeForCompiler(cb);
        jit_skipsubopt_init("Demo", nullptr, "HEX", nullptr, nullptr);
        // Set directly rather than by the filter, so the second column shows that the other option
        // words are left as they are.
        compile_option2_flag = 0x5;
        testing::internal::CaptureStdout();
        request(&cb->methods[0], ee);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\tFlags set to:\t00000102\t00000005\t00000000\n");
        EXPECT_EQ(compile_option_flag, 0u);     // restored after the request
        jit_skipsubopt_init(nullptr, nullptr, nullptr, nullptr, nullptr);
        // The first request was refused and left an interpreter invoker, so the selector is put
        // back before the method is requested again.
        cb->methods[0].invoker = fake_code(FK_SELECT_JAVA);
        compile_option_flag = OPT1_COMPILING;
        testing::internal::CaptureStdout();
        request(&cb->methods[0], ee);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Compiling [Demo][run]\n");
    });
    // The environment belongs to the whole process, so the variable would otherwise reach later
    // tests.
    unsetenv("ORVA_SKIPHEX1");
}

// A bytecode method goes through the whole pipeline and its code is
// registered and installed.
TEST_F(Driver, JavaMethodIsCompiledAndInstalled)
{
    classblock* cb = fake_class("Whole", nullptr, {{"run", "()V", ACC_PUBLIC, RETURN_BODY}});
    give_constant_pool(cb);
    methodblock* mb = &cb->methods[0];
    on_java_thread([&](EE* ee) {
        orva_InitializeForCompiler(cb);
        int records = jit_rcc_count();
        compile_option_flag = OPT1_COMPILING;
        testing::internal::CaptureStdout();
        request_result r = request(mb, ee);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(r.regs[6] & EFLAGS_ZF, 0u);       // compiled
        EXPECT_EQ(r.lock_depth, 0);
        EXPECT_EQ(jit_rcc_count(), records + 1);
        EXPECT_EQ(jit_PCinCompiledCode(reinterpret_cast<u4>(mb->compiled_code), mb), 1);
        // Two lines are expected: one when the attempt starts and one with the entry address once
        // the code is installed. The address is known only after the request, so the text is built
        // here.
        EXPECT_EQ(out, std::string("Compiling [Whole][run]\n") + hex8(mb->compiled_code) + "  [Whole][run]\n");
        EXPECT_EQ(ee->mode, 1u);                    // the caller continues in compiled code
    });
    EXPECT_EQ(mb->access & ACC_COMPILED, ACC_COMPILED);
    EXPECT_EQ(mb->compiled_flags & 1, 1u);
    EXPECT_NE(mb->invoker, fake_code(FK_SELECT_JAVA));
    // A successful compile leaves the counter alone; 0xFFFF is the mark of a method that was
    // reverted.
    EXPECT_EQ(mb->counter, 2000);
    EXPECT_EQ(read_file(hist).find("Gave up"), std::string::npos);
}

// Native and abstract methods get their glue; an already compiled method is
// answered at once.
TEST_F(Driver, GlueIsRegisteredAndInstalled)
{
    classblock* cb = fake_class("Glue", nullptr,
                                {{"nat", "(I)I", ACC_PUBLIC | ACC_NATIVE},
                                 {"syncNat", "(JD)V", ACC_PUBLIC | ACC_NATIVE | ACC_SYNCHRONIZED},
                                 {"jni", "()V", ACC_PUBLIC | ACC_NATIVE},
                                 {"abs", "()V", ACC_PUBLIC | ACC_ABSTRACT}});
    // Gives this method a JNI invoker before preparation, so the glue is built for a JNI native as
    // well as for the lazily bound ones.
    cb->methods[2].invoker = fake_code(FK_INVOKE_JNI);
    on_java_thread([&](EE* ee) {
        orva_InitializeForCompiler(cb);
        for (u2 i = 0; i < cb->methods_count; i++) {
            methodblock* mb = &cb->methods[i];
            SCOPED_TRACE(mb->name);
            int records = jit_rcc_count();
            u4 mode_before = ee->mode;
            request_result r = request(mb, ee);
            EXPECT_NE(r.regs[6] & EFLAGS_ZF, 0u);   // compiled
            EXPECT_EQ(jit_rcc_count(), records + 1);
            auto* code = static_cast<u1*>(mb->invoker);
            // The invoker is the start of the glue and the compiled entry lies further in. Both
            // addresses must resolve to this method, as the next two checks show.
            EXPECT_GT(static_cast<u1*>(mb->compiled_code), code);
            EXPECT_EQ(jit_PCinCompiledCode(reinterpret_cast<u4>(code), mb), 1);
            EXPECT_EQ(jit_PCinCompiledCode(reinterpret_cast<u4>(mb->compiled_code), mb), 1);
            // A native method keeps the caller's mode; the abstract one's glue is compiled code.
            EXPECT_EQ(ee->mode, (mb->access & ACC_NATIVE) ? mode_before : 1u);
            EXPECT_EQ(mb->access & ACC_COMPILED, ACC_COMPILED);
            EXPECT_EQ(mb->compiled_flags & 1, 1u);
            // The second request finds ACC_COMPILED set: it answers with the zero flag again but
            // must not build or register another piece of glue.
            request_result again = request(mb, ee);
            EXPECT_NE(again.regs[6] & EFLAGS_ZF, 0u);
            EXPECT_EQ(jit_rcc_count(), records + 1);
            // A history line is the address, two spaces, an eight-digit size and then the names,
            // so adding 8 to the end of this prefix skips the size.
            std::string line = std::string(hex8(mb->compiled_code)) + "  ";
            std::string h = read_file(hist);
            size_t at = h.find(line);
            ASSERT_NE(at, std::string::npos);
            // substr runs to the end of the file, so this also requires the method's line to be
            // the last one: the repeated request has logged nothing.
            EXPECT_EQ(h.substr(at + line.size() + 8), std::string(" [Glue][") + mb->name + "] " + mb->signature + "\n");
            EXPECT_NE(h.substr(at + line.size(), 8), "00000000");   // the glue's size
        }
    });
}

// Code installed by someone else while the request ran (as a replacement
// body is) is kept: an attempt that published nothing installs nothing.
TEST_F(Driver, CodeInstalledMeanwhileIsKept)
{
    classblock* cb = fake_class("Glue", nullptr, {{"nat", "()V", ACC_PUBLIC | ACC_NATIVE},
                                                  {"run", "()V", ACC_PUBLIC, RETURN_BODY}});
    give_constant_pool(cb);
    static u1 body[64];
    on_java_thread([&](EE* ee) {
        orva_InitializeForCompiler(cb);
        for (u2 i = 0; i < cb->methods_count; i++) {
            methodblock* mb = &cb->methods[i];
            SCOPED_TRACE(mb->name);
            // The first monitor the compile enters under the global lock.
            vm->on_monitor_enter = [&](void* m) {
                // Plays the other installer from inside the compile. The test for ACC_COMPILED
                // makes it act once per method, since it sets that bit itself.
                if (m != orva_global_lock && fake_monitor_depth(orva_global_lock) > 0 && !(mb->access & ACC_COMPILED)) {
                    mb->compiled_code = body + 8;
                    mb->invoker = body;
                    mb->access |= ACC_COMPILED;
                }
            };
            request_result r = request(mb, ee);
            vm->on_monitor_enter = nullptr;
            // The answer is "compiled" although this attempt published nothing, because the method
            // now has the other installer's code.
            EXPECT_NE(r.regs[6] & EFLAGS_ZF, 0u);
            EXPECT_EQ(mb->invoker, body);
            EXPECT_EQ(mb->compiled_code, body + 8);
        }
    });
}

// A memory request that fails anywhere in a compile request ends it cleanly:
// the lock is free, the compile record and frame records are gone, the
// method is either compiled or back on its interpreter invoker, and a request
// without a failure compiles.  The Java body is long enough that the
// call-graph walk needs a second work segment (an exhaustion before the lock)
// and the attempt as well; a native method's glue fails on its code memory.
TEST_F(Driver, MemoryFailureAnywhereEndsTheRequestCleanly)
{
    // 4200 nops and a return give 4201 bytes of bytecode.
    std::vector<u1> long_body(4200, 0x00);      // nops
    long_body.push_back(0xb1);
    const struct {
        fake_method_spec method;
        fake_code_id reverted;
        std::vector<const char*> reasons;       // each given by some failure
        bool before_lock;                       // some failure ends the request before the lock
    } kinds[] = {
        {{"run", "()V", ACC_PUBLIC, long_body}, FK_INVOKE_JAVA, {"work memory exhausted", "code generation"}, true},
        {{"nat", "(I)I", ACC_PUBLIC | ACC_NATIVE}, FK_INVOKE_LAZY_NATIVE, {"method glue"}, false},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.method.name);
        std::string reasons;
        bool before_lock = false;
        int failures = 0;
        on_java_thread([&](EE* ee) {
            // Each round makes the n-th memory request fail, starting with the first, until a
            // compile needs fewer than n requests. A fresh class is needed every time, because the
            // previous round left its method either compiled or reverted.
            for (int n = 1;; n++) {
                SCOPED_TRACE(n);
                classblock* cb = fake_class("Hungry", nullptr, {kind.method});
                give_constant_pool(cb);
                methodblock* mb = &cb->methods[0];
                orva_InitializeForCompiler(cb);
                int records = jit_rcc_count();
                int global_lock_entries = 0;
                vm->on_monitor_enter = [&](void* m) { global_lock_entries += m == orva_global_lock; };
                jit_mem_inject_failure = n;
                request_result r = request(mb, ee);
                // The counter reaches 0 when the failure has been delivered. If it is still above
                // 0, the request finished before its n-th allocation, which is what ends the loop.
                bool injected = jit_mem_inject_failure == 0;
                jit_mem_inject_failure = 0;
                vm->on_monitor_enter = nullptr;
                EXPECT_EQ(r.lock_depth, 0);
                EXPECT_EQ(r.record_after, nullptr);
                // A delivered failure does not have to prevent the compile, so both outcomes are
                // accepted as long as flag, access bit and record count agree.
                bool compiled = (r.regs[6] & EFLAGS_ZF) != 0;
                EXPECT_EQ(compiled, (mb->access & ACC_COMPILED) != 0);
                EXPECT_EQ(jit_rcc_count(), records + (compiled ? 1 : 0));
                if (!compiled) {
                    EXPECT_EQ(mb->invoker, fake_code(kind.reverted));
                    EXPECT_EQ(mb->counter, 0xFFFF);
                }
                if (!injected) {
                    EXPECT_TRUE(compiled);
                    break;
                }
                failures++;
                // One such round is enough: the method was not compiled and the global lock was
                // never entered, so the request ended before taking it.
                before_lock |= !compiled && global_lock_entries == 0;
                // Keeps the loop finite if compiles go on failing; the assertion returns from the
                // lambda, not from the whole test.
                ASSERT_LT(n, 2000);
            }
        });
        std::string h = read_file(hist);
        // Both kinds write to the same history, but their signatures differ, so "()V: code
        // generation" cannot be satisfied by a line of the native method.
        for (const char* reason : kind.reasons)
            EXPECT_NE(h.find(kind.method.signature + ": " + reason), std::string::npos) << reason;
        EXPECT_EQ(before_lock, kind.before_lock);
        EXPECT_GT(failures, 2);
    }
}

TEST_F(Driver, HexMasksAndBreakPoints)
{
    classblock* cb = fake_class("Brk", nullptr, {{"m", "()V", ACC_PUBLIC, RETURN_BODY}});
    give_constant_pool(cb);
    on_java_thread([&](EE* ee) {
        orva_InitializeForCompiler(cb);
        // The two settings are separated by a colon. They name the method without a signature,
        // while the lines printed below show it with one, as m()V.
        setCompileOptions("break_before{Brk}{m}:break_after{Brk}{m}");
        // No compile-tracing option is set, so the captured output must consist of the two break
        // lines alone.
        testing::internal::CaptureStdout();
        request(&cb->methods[0], ee);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "---> break_before: {Brk}{m()V}\n---> break_after:  {Brk}{m()V}\n");
    });
}
