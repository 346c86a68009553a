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
        usleep(50 * 1000);
        EXPECT_NE(s.count, b) << "not restarted";
    }));
    s.stop = 1;
}

}  // namespace
