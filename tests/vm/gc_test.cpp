// The collector on a booted VM, and stopping the world.  A block kept only
// by an interior pointer
// (an element address, as compiled code holds it) survives a collection with
// its contents and is not handed out again.  (That unreachable blocks are
// freed is shown by the corpus programs that allocate ten times their heap;
// a single block is no proof, as a stale word anywhere on the stack, even in
// the C library's thread data at its top, keeps it.)
#include <gtest/gtest.h>
#include <unistd.h>

#include "vm.h"
#include "vm_test_env.h"

namespace {

constexpr s4 LENGTH = 5000;     // 20 KB: off the allocation buffers, on the lists
constexpr s4 MIDDLE = 2500;

// Only the address of element MIDDLE leaves this frame.
__attribute__((noinline)) u4 interior_of_fresh_array(EE* ee)
{
    jref a = vm_new_array(ee, T_INT, LENGTH);
    for (s4 i = 0; i < LENGTH; i++)
        vm_array_elems<s4>(a)[i] = 7 + i;
    return reinterpret_cast<u4>(a) + OBJ_HEADER_SIZE + 4 * MIDDLE;
}

TEST(Collector, InteriorPointerKeepsItsArray)
{
    std::string why;
    ASSERT_TRUE(vmtest::boot(&why)) << why;
    vm_install_signal_handlers();       // other test threads may be stopped
    ASSERT_TRUE(vmtest::run_java([](EE* ee) {
        volatile u4 inner = interior_of_fresh_array(ee);
        vm_gc_collect(ee);
        heap_space* hs = vm_heap_space();
        u1* kept = reinterpret_cast<u1*>(inner - 4 * MIDDLE - OBJ_HEADER_SIZE);
        EXPECT_TRUE(hs_is_start(hs, kept - 4));
        // Blocks of the same size come from the lists: never the kept one.
        for (int i = 0; i < 100; i++)
            EXPECT_NE(reinterpret_cast<u1*>(vm_new_array(ee, T_INT, LENGTH)), kept);
        const s4* e = reinterpret_cast<const s4*>(kept + OBJ_HEADER_SIZE);
        for (s4 i = 0; i < LENGTH; i++)
            ASSERT_EQ(e[i], 7 + i) << i;
        EXPECT_GE(vm_gc_statistics()->collections, 1u);
    }));
}

constexpr s4 SMALL = 40;        // 176-byte blocks: allocation-buffer blocks
constexpr u4 FILLER_BYTES = 3u << 20;

__attribute__((noinline)) jref small_array(EE* ee, s4 first)
{
    jref a = vm_new_array(ee, T_INT, SMALL);
    for (s4 i = 0; i < SMALL; i++)
        vm_array_elems<s4>(a)[i] = first + i;
    return a;
}

// The address of one block in the middle of the last fill: kept in a
// static, which the collector does not scan, so the block stays dead.
u4 filler_block;

// Fills (and so retires) many allocation buffers with dead blocks.
__attribute__((noinline)) void fill_buffers(EE* ee)
{
    for (u4 done = 0; done < FILLER_BYTES; done += 176) {
        jref a = vm_new_array(ee, T_INT, SMALL);
        if (done == FILLER_BYTES / 176 / 2 * 176)
            filler_block = reinterpret_cast<u4>(a);
    }
}

__attribute__((noinline)) u4 interior_of_small_array(EE* ee)
{
    return reinterpret_cast<u4>(small_array(ee, 100)) + OBJ_HEADER_SIZE + 4 * (SMALL / 2);
}

// Blocks of allocation buffers enter the start bitmap only when a
// collection needs them: a block of a retired buffer kept only by an
// interior pointer (the collector walks that buffer's headers) and one kept
// only by a global reference (a precise root, taken for a block start) both
// survive with their contents, become block starts, and are not handed out
// again; the dead blocks around them are.
TEST(Collector, BufferBlocksKeptByInteriorAndPreciseReferences)
{
    std::string why;
    ASSERT_TRUE(vmtest::boot(&why)) << why;
    vm_install_signal_handlers();
    ASSERT_TRUE(vmtest::run_java([](EE* ee) {
        volatile u4 inner = interior_of_small_array(ee);
        jhandle g = vm_jni_new_global(small_array(ee, 500));
        fill_buffers(ee);
        vm_gc_collect(ee);
        u1* by_interior = reinterpret_cast<u1*>(inner - 4 * (SMALL / 2) - OBJ_HEADER_SIZE);
        jref by_global = vm_deref(g);
        heap_space* hs = vm_heap_space();
        EXPECT_TRUE(hs_is_start(hs, by_interior - 4));
        EXPECT_TRUE(hs_is_start(hs, reinterpret_cast<u1*>(by_global) - 4));
        EXPECT_FALSE(hs_is_start(hs, reinterpret_cast<u1*>(filler_block) - 4))
            << "a dead buffer block was not freed";
        fill_buffers(ee);
        for (s4 i = 0; i < SMALL; i++) {
            ASSERT_EQ(reinterpret_cast<const s4*>(by_interior + OBJ_HEADER_SIZE)[i], 100 + i) << i;
            ASSERT_EQ(vm_array_elems<s4>(by_global)[i], 500 + i) << i;
        }
        vm_jni_delete_global(g);
    }));
}

// The global-reference table (whose strong slots the collector reads as
// roots; the corpus program JniGlobals shows that): a deleted slot is
// reused, deleting a reference twice frees its slot once (a second free
// would hand one slot to two later references), and handles of many
// references stay distinct and valid across the table's growth.
TEST(Collector, GlobalReferenceSlots)
{
    auto obj = [](u4 i) { return reinterpret_cast<jref>(0x10000004u + 8 * i); };
    u4 before = vm_jni_global_count();
    jhandle h = vm_jni_new_global(obj(0));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(vm_deref(h), obj(0));
    vm_jni_delete_global(h);
    vm_jni_delete_global(h);
    EXPECT_EQ(vm_jni_global_count(), before);
    jhandle a = vm_jni_new_global(obj(1));
    jhandle b = vm_jni_new_global(obj(2));
    EXPECT_NE(a, b);
    EXPECT_EQ(vm_deref(a), obj(1));
    EXPECT_EQ(vm_deref(b), obj(2));
    EXPECT_EQ(vm_jni_new_global(nullptr), nullptr);

    constexpr u4 MANY = 3000;   // more than one chunk of slots
    static jhandle many[MANY];
    for (u4 i = 0; i < MANY; i++)
        many[i] = vm_jni_new_global(obj(10 + i));
    u4 seen = 0;
    vm_jni_globals_visit([](jref, void* n) { ++*static_cast<u4*>(n); }, &seen);
    EXPECT_EQ(seen, before + MANY + 2);
    for (u4 i = 0; i < MANY; i++) {
        ASSERT_EQ(vm_deref(many[i]), obj(10 + i)) << i;
        vm_jni_delete_global(many[i]);
    }
    vm_jni_delete_global(a);
    vm_jni_delete_global(b);
    EXPECT_EQ(vm_jni_global_count(), before);
}

struct spinner {
    volatile u4 count;
    volatile u4 stop;
};

void spin(EE*, void* arg)
{
    auto* s = static_cast<spinner*>(arg);
    while (!s->stop)
        s->count = s->count + 1;
}

// A thread in a tight loop (no call, no safepoint) stops at once and stays
// stopped, its registers recorded, until the world is restarted.
TEST(Collector, SingleStopsATightLoopUntilMulti)
{
    std::string why;
    ASSERT_TRUE(vmtest::boot(&why)) << why;
    vm_install_signal_handlers();
    static spinner s;
    s = {};
    EE* spinning = vm_start_thread_area(spin, &s, true);
    ASSERT_NE(spinning, nullptr);
    while (s.count < 1000)
        usleep(1000);
    ASSERT_TRUE(vmtest::run_java([&](EE*) {
        orva_sysThreadSingle();
        u4 a = s.count;
        usleep(50 * 1000);
        u4 b = s.count;
        u4 esp = spinning->suspend_regs[SR_ESP];
        orva_sysThreadMulti();
        EXPECT_EQ(a, b) << "the loop ran while stopped";
        EXPECT_GE(esp, spinning->area + THREAD_AREA_STACK);
        EXPECT_LT(esp, spinning->area + THREAD_AREA_SIZE);
        // Restarted: the loop runs again once the scheduler gives it a
        // processor, which on a loaded machine may take a while.
        for (int waited = 0; s.count == b && waited < 5000; waited += 10)
            usleep(10 * 1000);
        EXPECT_NE(s.count, b) << "not restarted";
    }));
    s.stop = 1;
}

struct x87_spinner {
    volatile u4 stop;
    volatile u4 started;
    volatile double sum;
    volatile u4 turns;          // written last: the loop has ended
};

// Compiled code keeps doubles on the x87 stack across a loop: st0 = sum,
// st1 = 0.5 for the whole loop, as a compiled loop with a double induction
// variable holds them.
void spin_x87(EE*, void* arg)
{
    auto* s = static_cast<x87_spinner*>(arg);
    static const double half = 0.5;
    u4 turns = 0;
    double sum;
    asm volatile("fldl %[half]\n\t"
                 "fldz\n\t"
                 "movl $1, %[started]\n"
                 "1:\n\t"
                 "fadd %%st(1), %%st\n\t"
                 "incl %[turns]\n\t"
                 "cmpl $0, %[stop]\n\t"
                 "je 1b\n\t"
                 "fstpl %[sum]\n\t"
                 "fstp %%st(0)"
                 : [turns] "+r"(turns), [sum] "=m"(sum), [started] "=m"(s->started)
                 : [half] "m"(half), [stop] "m"(s->stop)
                 : "memory");
    s->sum = sum;
    s->turns = turns;
}

// A thread stopped again and again in a loop that keeps values on the x87
// stack finds them there when it goes on: under qemu-i386 the signal return
// alone zeroed them, and the loop went on from 0.
TEST(Collector, StopKeepsTheX87Stack)
{
    std::string why;
    ASSERT_TRUE(vmtest::boot(&why)) << why;
    vm_install_signal_handlers();
    static x87_spinner s;
    s = {};
    EE* spinning = vm_start_thread_area(spin_x87, &s, true);
    ASSERT_NE(spinning, nullptr);
    while (!s.started)
        usleep(1000);
    ASSERT_TRUE(vmtest::run_java([&](EE*) {
        for (int i = 0; i < 5; i++) {
            usleep(2000);
            orva_sysThreadSingle();
            orva_sysThreadMulti();
        }
    }));
    s.stop = 1;
    while (s.turns == 0)
        usleep(1000);
    EXPECT_EQ(s.sum, s.turns * 0.5);
}

}  // namespace

// The strength each reference class gets at link time (subclasses inherit
// it; Reference itself has none), and the finalizer hook: none for classes
// whose finalize() is Object's or an empty body (Enum declares one).  A
// wrong strength would clear a reference at the wrong time; a hook on an
// empty finalizer would queue every such object for nothing.
TEST(Collector, ReferenceStrengthsAndFinalizerHooks)
{
    std::string why;
    ASSERT_TRUE(vmtest::boot(&why)) << why;
    ASSERT_TRUE(vmtest::run_java([](EE* ee) {
        struct {
            const char* name;
            u2 kind;
        } const cases[] = {
            {"java/lang/ref/Reference", 0},
            {"java/lang/ref/SoftReference", CS_REF_SOFT},
            {"java/lang/ref/WeakReference", CS_REF_WEAK},
            {"java/lang/ref/PhantomReference", CS_REF_PHANTOM},
            {"java/util/WeakHashMap$Entry", CS_REF_WEAK},
            {"java/lang/Object", 0},
            {"java/lang/Enum", 0},
            {"java/lang/Thread", 0},
        };
        for (const auto& c : cases) {
            classblock* cb = vm_find_class(ee, c.name, 0);
            ASSERT_NE(cb, nullptr) << c.name;
            EXPECT_EQ(cb->state & CS_REF_KIND, c.kind) << c.name;
            EXPECT_EQ(cb->alloc_hook, 0u) << c.name;
        }
    }));
}
