// Start-up: VM refusals, the hooks written after success, the second-start
// guard, the version string, processor detection and the processor count.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "driver/driver.h"
#include "fake_vm.h"
#include "lib/lib.h"
#include "linux.h"

namespace {

// Clears jit_started before the start, so a start made by an earlier test in the same process does
// not turn this one into an early return. The result is all that reached stderr during the call,
// and an empty string means the start printed nothing.
std::string start_and_capture_stderr(fake_vm* vm)
{
    jit_started = 0;
    testing::internal::CaptureStderr();
    java_lang_Compiler_start(reinterpret_cast<void**>(vm->lv));
    return testing::internal::GetCapturedStderr();
}

// Zero is taken as untouched, so the answer has a meaning only for a VM whose hook arrays were
// zero before the start. A 0 written over a 0 is not noticed.
bool nothing_written(const fake_vm* vm)
{
    for (u4 v : vm->hook_vars)
        if (v != 0)
            return false;
    for (u4 v : vm->mmi_vars)
        if (v != 0)
            return false;
    // Of the gcv words only the two callback slots are looked at. A handler registration leaves no
    // word in these arrays, so its counter is tested as well.
    return vm->gcv[GCV_CALLBACK_START] == 0 && vm->gcv[GCV_CALLBACK_END] == 0 && vm->handler_registrations == 0;
}

// The expected texts continue this prefix with major-minor-compiler, for example "46-4-7".
const char* const adapt = "\"Just-in-Time Compiler version 3.6-(Vornel)-JDK1.2\" cannot adapt to this Java Virtual "
                          "Machine version ";

// One VM set-up and the whole stderr text expected from it. The version word holds the compiler
// version in its top byte, the major version in the next byte and the minor version in the low
// half: 0x072E0004 is compiler 7, major 46 (0x2E), minor 4.
struct refusal_case {
    const char* what;
    u4 version_word;
    int lossless;
    u4 mmi_version_word;
    int mmi_version_answer;
    std::string expected;
};

} // namespace

// A refused VM gets exactly the refusal text and keeps every hook as it wrote it.
TEST(Start, RefusalsPrintTheirReasonAndInstallNothing)
{
    // The rows also fix the order of the checks. The first is wrong in major, minor and compiler
    // but reports only the major version, and the second has a valid major and compiler, so its
    // minor version is what gets reported. UseLosslessQuickOpcodes 2 prints as TRUE because it is
    // not zero, yet it is refused because only 1 passes.
    const refusal_case cases[] = {
        {"major 46 (minor and compiler not examined)", 0x072E0004u, 1, MMI_VERSION_WORD, 0x02001001,
         std::string(adapt) + "46-4-7. The reason is orva_java_version=46 must be 45.\n"},
        {"minor 4", 0x062D0004u, 1, MMI_VERSION_WORD, 0x02001001,
         std::string(adapt) + "45-4-6. The reason is orva_java_minor_version=4 must be 3.\n"},
        {"compiler 7", 0x072D0003u, 1, MMI_VERSION_WORD, 0x02001001,
         std::string(adapt) + "45-3-7. The reason is orva_compiler_version=7 is wrong.\n"},
        {"6/45/3 with UseLosslessQuickOpcodes 0", LV_VERSION_WORD, 0, MMI_VERSION_WORD, 0x02001001,
         std::string(adapt)
             + "45-3-6 (UseLosslessQuickOpcodes is FALSE). The reason is GET_UseLossLess=0 must be 1.\n"},
        {"UseLosslessQuickOpcodes 2", LV_VERSION_WORD, 2, MMI_VERSION_WORD, 0x02001001,
         std::string(adapt)
             + "45-3-6 (UseLosslessQuickOpcodes is TRUE). The reason is GET_UseLossLess=2 must be 1.\n"},
        {"MMI 2.1.2", LV_VERSION_WORD, 1, 0x02001002u, 0x02001001,
         std::string(adapt) + "45-3-6. The reason is get link vector failed.\n"},
        {"MMI version function answers 0", LV_VERSION_WORD, 1, MMI_VERSION_WORD, 0,
         std::string("The MMI JIT cannot be attached to this non-MMI JVM.\n") + adapt
             + "45-3-6. The reason is get link vector failed.\n"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new VM for each row keeps a write made in one case from showing up in the next.
        fake_vm* vm = fake_vm_new();
        vm->version_word = c.version_word;
        vm->lossless = c.lossless;
        vm->mmi_version_word = c.mmi_version_word;
        vm->mmi_version_answer = c.mmi_version_answer;
        // The start runs inside this comparison, so it has to come before the two checks that look
        // at what the VM was left with.
        EXPECT_EQ(start_and_capture_stderr(vm), c.expected);
        EXPECT_TRUE(nothing_written(vm));
        // Zero enumerations show that the refusal comes before the loaded classes are counted.
        EXPECT_EQ(vm->enumerations, 0);
    }
}

TEST(Start, AcceptedVmGetsEveryHookAndPreparesLoadedClasses)
{
    fake_vm* vm = fake_vm_new();
    // A single method is enough to see below that start-up reaches into classes loaded before it
    // and sets their invokers.
    classblock* object = fake_class("java/lang/Object", nullptr, {{"hashCode", "()I"}});
    vm->class_vars[1] = object;
    vm->loaded = {object};
    // rt_links is global and may hold values from an earlier start. Without this clearing, a
    // member the start forgot to fill could pass the non-zero check on its old value.
    rt_links = rt_link_record{};
    run_on_java_thread([&](EE*) {
        jit_started = 0;
        java_lang_Compiler_start(reinterpret_cast<void**>(vm->lv));
    });
    // Every member of the run-time links is filled (the code generator and
    // the stubs read them without a check).
    u4 links[sizeof(rt_links) / 4];
    // Copying into words lets one loop check the members whatever their types. It relies on
    // pointers being four bytes wide, as do the casts of functions to u4 below.
    memcpy(links, &rt_links, sizeof links);
    for (u4 k = 0; k < sizeof links / 4; k++)
        EXPECT_NE(links[k], 0u) << "rt_links word " << k;
    EXPECT_EQ(rt_links.tla_mask, TLA_MASK);
    const u4* h = vm->hook_vars;
    EXPECT_EQ(h[LV_HOOK_START_GUARD], 0u);
    EXPECT_EQ(h[LV_HOOK_COMPILE], reinterpret_cast<u4>(jit_invokeCompiledEntryMethod));
    EXPECT_EQ(h[LV_HOOK_SIGNAL], reinterpret_cast<u4>(jit_CompiledCodeSignalHandler));
    EXPECT_EQ(h[LV_HOOK_FREE_CLASS], reinterpret_cast<u4>(orva_CompilerFreeClass));
    EXPECT_EQ(h[LV_HOOK_COMPILE_CLASS], reinterpret_cast<u4>(orva_CompilerCompileClass));
    EXPECT_EQ(h[LV_HOOK_COMPILE_CLASSES], reinterpret_cast<u4>(orva_CompilerCompileClasses));
    EXPECT_EQ(h[LV_HOOK_ENABLE], reinterpret_cast<u4>(orva_CompilerEnable));
    EXPECT_EQ(h[LV_HOOK_DISABLE], reinterpret_cast<u4>(orva_CompilerDisable));
    EXPECT_EQ(h[LV_HOOK_15], 0u);
    EXPECT_EQ(h[LV_HOOK_PC_IN_COMPILED], reinterpret_cast<u4>(jit_PCinCompiledCode));
    EXPECT_EQ(h[LV_HOOK_COMPILED_PC], reinterpret_cast<u4>(jit_CompiledCodePC));
    EXPECT_EQ(h[LV_HOOK_18], 0u);
    EXPECT_EQ(vm->lossless, 1);
    EXPECT_EQ(h[LV_HOOK_COMPILED_FRAME_UPDATE], reinterpret_cast<u4>(jit_CompiledFrameUpdate));
    EXPECT_EQ(h[LV_HOOK_INITIALIZE_FOR_COMPILER], reinterpret_cast<u4>(orva_InitializeForCompiler));
    EXPECT_EQ(h[LV_HOOK_COMPILER_LOAD_CLASS], reinterpret_cast<u4>(jit_CompilerLoadClass));
    EXPECT_EQ(h[LV_HOOK_PC_TO_LINE], reinterpret_cast<u4>(jit_CompiledCodePCtoLineNo));
    const u4* m = vm->mmi_vars;
    // The MMI_HOOK constants are byte offsets and are divided by 4 to index an array of words,
    // while the LV_HOOK constants above are word indexes already.
    EXPECT_EQ(m[MMI_HOOK_COMPILE / 4], reinterpret_cast<u4>(jit_invokeCompiledEntryMethod));
    EXPECT_EQ(m[MMI_HOOK_COMPILE_XFER / 4], reinterpret_cast<u4>(jit_invokeCompiledEntryMethod));
    EXPECT_EQ(m[MMI_HOOK_GLOBAL_LOCK / 4], reinterpret_cast<u4>(jit_mmi_global_compile_lock));
    EXPECT_EQ(m[MMI_HOOK_GLOBAL_UNLOCK / 4], reinterpret_cast<u4>(jit_mmi_global_compile_unlock));
    EXPECT_NE(vm->gcv[GCV_CALLBACK_START], 0u);
    EXPECT_NE(vm->gcv[GCV_CALLBACK_END], 0u);
    EXPECT_EQ(vm->enumerations, 2);     // one count, one collection
    EXPECT_EQ(object->methods[0].invoker, fake_code(FK_SELECT_JAVA));
    EXPECT_EQ(classJavaLangObject, object);
    EXPECT_EQ(orva_os_type, 12);
    // The exact count depends on the machine that runs the test, so only the lower bound can be
    // checked.
    EXPECT_GE(orva_processor_num, 1);
}

// The guard tests the compiler's own hook, not slot 3 (which start-up itself
// writes 0 into): a second start does nothing.
TEST(Start, SecondStartReturnsAtOnce)
{
    fake_vm* vm = fake_vm_new();
    vm->loaded = {fake_class("java/lang/Object", nullptr, {})};
    run_on_java_thread([&](EE*) {
        jit_started = 0;
        java_lang_Compiler_start(reinterpret_cast<void**>(vm->lv));
        // Even with the started flag lost, the slot-101 hook stops a re-run.
        jit_started = 0;
        java_lang_Compiler_start(reinterpret_cast<void**>(vm->lv));
        java_lang_Compiler_start(reinterpret_cast<void**>(vm->lv));
    });
    // The first start enumerates twice, once to count and once to collect. Had either of the later
    // calls run in full, the total would be at least 4.
    EXPECT_EQ(vm->enumerations, 2);
}

// The version text has 19 characters, and the three buffers lie on both sides of that length: 64
// leaves room for a terminator, 19 takes the text alone, and 3 cuts it short.
TEST(Start, VersionStringIsABoundedCopy)
{
    char big[64];
    memset(big, 'x', sizeof big);
    EXPECT_EQ(jit_CompilerVersion(big, sizeof big), big);
    EXPECT_STREQ(big, "3.6-(Vornel)-JDK1.2");
    char exact[19];
    memset(exact, 'x', sizeof exact);
    jit_CompilerVersion(exact, sizeof exact);
    EXPECT_EQ(memcmp(exact, "3.6-(Vornel)-JDK1.2", 19), 0);   // no room for a terminator
    // The length passed is 3, so the fourth byte acts as a guard: it must still be 'x' after "3.6"
    // is copied.
    char small[4] = {'x', 'x', 'x', 'x'};
    jit_CompilerVersion(small, 3);
    EXPECT_EQ(memcmp(small, "3.6x", 4), 0);
}

TEST(Start, ProcessorTypeTable)
{
    // Bits 8 to 11 of the signature are the family, 0x8000 is CMOV and 0x800000 is MMX, so
    // 0x808600 is family 6 with both. Families 4 and 5 give types 3 and 4. An override replaces
    // the type and can only take features away: with 0x808600, "4" clears both, "5" clears CMOV,
    // and "9" gives type 0 but leaves both set.
    struct row {
        int cpuid;
        u4 signature;
        const char* override_text;
        s4 type, mmx, cmov;
    } const rows[] = {
        {0, 0x808600, nullptr, 1, 0, 0},      // no CPUID: type 1, override not read
        {0, 0x808600, "5", 1, 0, 0},
        {1, 0x400, nullptr, 3, 0, 0},         // family 4
        {1, 0x500 | 0x800000, nullptr, 4, 1, 0},
        {1, 0x600 | 0x808000, nullptr, 5, 1, 1},
        {1, 0x700, nullptr, 5, 0, 0},
        {1, 0xF00 | 0x8000, nullptr, 5, 0, 1},  // family 15: the low three bits are 7
        {1, 0x300, nullptr, 0, 0, 0},
        {1, 0x808600, "4", 3, 0, 0},
        {1, 0x808600, "5", 4, 1, 0},          // CMOV off, MMX as reported
        {1, 0x400, "6", 5, 0, 0},
        {1, 0x400, "7", 5, 0, 0},
        {1, 0x808600, "x", 0, 1, 1},          // not a number converts as 0
        {1, 0x808600, "9", 0, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.cpuid << " " << std::hex << r.signature << " "
                                        << (r.override_text ? r.override_text : "-"));
        // No row expects -1, so an output the function fails to write is caught.
        s4 type = -1, mmx = -1, cmov = -1;
        jit_processor_type_from(r.cpuid, r.signature, r.override_text, &type, &mmx, &cmov);
        EXPECT_EQ(type, r.type);
        EXPECT_EQ(mmx, r.mmx);
        EXPECT_EQ(cmov, r.cmov);
    }
}

TEST(Start, ProcessorProbesAnswerOnThisMachine)
{
    ASSERT_EQ(_CPUID_SUPPORT(), 1);
    u4 signature = _GET_CPU_TYPE();
    // The mask lets through bits 4 to 11, CMOV and MMX. Everything else must be zero, including
    // the lowest four bits.
    EXPECT_EQ(signature & ~0x808FF0u, 0u);
    EXPECT_NE(signature & 0xF00, 0u);
    unsigned long long t1 = __x86_rd_time_stamp_counter();
    unsigned long long t2 = __x86_rd_time_stamp_counter();
    // Equal readings are accepted; the counter just must not run backwards.
    EXPECT_GE(t2, t1);
}

TEST(Start, ProcessorCountFromCpuinfo)
{
    // mkstemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/orva_cpuinfo_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    // Four lines count: the word must start the line, in upper or lower case. The flags line has
    // it later on, and the last line is indented.
    const char text[] = "processor\t: 0\nBogoMIPS\t: 1.0\nbogomips\t: 1.0\nBOGOMIPS : 2\nflags: bogomips\n"
                        "bogoMIPS\t: 3\n  bogomips indented\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), static_cast<ssize_t>(sizeof text - 1));
    close(fd);
    EXPECT_EQ(jit_count_bogomips(path), 4);
    // An override left in the environment could raise the count and break the comparison below.
    unsetenv("ORVA_PROCESSOR_NUM");
    jit_count_processors(path);
    // The file lists four processors, yet the usable count is expected, because a positive usable
    // count takes precedence over the listing.
    EXPECT_EQ(orva_processor_num, jit_count_usable_processors());
    unlink(path);
    EXPECT_EQ(jit_count_bogomips("/nonexistent/cpuinfo"), 0);
}

// Fault guarded: a process that may run on several processors took the
// one-processor paths (unlocked monitors, monitors hoisted out of loops)
// when /proc/cpuinfo listed one, and lost updates.  The affinity mask
// decides; the override may raise the count, never lower it below the mask.
TEST(Start, ProcessorCountFollowsTheAffinityMask)
{
    // A usable count above zero wins over the listed one, and the listed one serves only when
    // usable is 0, as in {3, 0}. An override counts only when it is larger: "2" lifts 1 to 2, "1"
    // leaves 8 alone, and "x", "0" and "-3" change nothing.
    struct {
        s4 listed, usable;
        const char* override_text;
        s4 count;
    } rows[] = {
        {4, 4, nullptr, 4}, {1, 8, nullptr, 8}, {8, 1, nullptr, 1}, {3, 0, nullptr, 3}, {0, 0, nullptr, 0},
        {8, 1, "1", 1},     {8, 1, "2", 2},     {1, 8, "1", 8},     {8, 8, "16", 16}, {8, 1, "x", 1},
        {8, 1, "0", 1},     {8, 1, "-3", 1},    {0, 0, "1", 1},
    };
    for (const auto& r : rows)
        EXPECT_EQ(jit_processor_count_from(r.listed, r.usable, r.override_text), r.count)
            << r.listed << " " << r.usable << " " << (r.override_text ? r.override_text : "-");
    EXPECT_GE(jit_count_usable_processors(), 1);
    setenv("ORVA_PROCESSOR_NUM", "64", 1);
    jit_count_processors("/nonexistent/cpuinfo");
    // The larger value is expected rather than a plain 64, since a machine with more usable
    // processors keeps its own count.
    EXPECT_EQ(orva_processor_num, 64 > jit_count_usable_processors() ? 64 : jit_count_usable_processors());
    unsetenv("ORVA_PROCESSOR_NUM");
}

// The answer tells a caller whether it took the word: 0 means it was free and is now held, 1 means
// it was held already and stays so.
TEST(Start, AtomicTestAndSetAnswersThePreviousValue)
{
    volatile u4 word = 0;
    EXPECT_EQ(AtomicTestAndSet(&word), 0u);
    EXPECT_EQ(word, 1u);
    EXPECT_EQ(AtomicTestAndSet(&word), 1u);
}

TEST(Start, ThreadAreaCheckAcceptsAVmThread)
{
    fake_vm* vm = fake_vm_new();
    fake_vm_bind(vm);
    run_on_java_thread([](EE* ee) {
        // The thread area has to name the running thread's own EE. This is the condition the
        // start-up check depends on, and the death test below breaks it.
        EXPECT_EQ(get_tla_data(TLA_EE), reinterpret_cast<u4>(ee));
        EXPECT_EQ(jit_init_linux(), 0);
    });
}

TEST(StartDeathTest, ThreadAreaCheckRefusesAWrongEE)
{
    fake_vm* vm = fake_vm_new();
    fake_vm_bind(vm);
    // EXPECT_EXIT runs the statement in a child process, so neither the damaged thread area nor
    // the exit reaches the other tests.
    EXPECT_EXIT(run_on_java_thread([](EE* ee) {
                    // Masking the EE address with TLA_MASK gives the start of the thread area that
                    // contains it, where the ee member is then cleared.
                    reinterpret_cast<tla*>(reinterpret_cast<u4>(ee) & TLA_MASK)->ee = nullptr;
                    jit_init_linux();
                }),
                testing::ExitedWithCode(1), "jit_init_linux: ERROR, incorrect TLE_EE");
}
