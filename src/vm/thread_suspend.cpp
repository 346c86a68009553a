// Stopping the world: every Java thread but the caller halts where it is and
// its registers become readable, for the collector (and the link vector's
// sysThreadSingle / sysThreadMulti).
//
// One real-time signal does it.  The stopper numbers each stop (gc_epoch),
// writes the number into the thread's EE (+0x5C) and signals the thread.
// The handler, on the alternate stack, finds the EE by masking the
// interrupted esp, stores the interrupted registers in EE+0x160 (SR_* order),
// answers (EE+0x60 = the number, an atomic count the stopper waits on) and
// waits in sigsuspend until the stopper publishes the number as released and
// sends the same signal again, which only wakes it.  A signal whose number
// was already answered (a late wake-up) does nothing.
//
// Threads blocked in VM waits (monitor entry, Object.wait, sleep) mark
// themselves walkable (EE+0x64) with their registers and esp saved
// (vm_gc_enter_wait) and are not signalled; on the way out they check the
// stopping flag and, while a collection runs, wait for the heap lock.  The
// flag and the thread's mark are each written before the other is read
// (sequentially consistent), so a thread is either seen walkable or signalled.
//
// The handler uses no C library state (no errno, no TLS, no stack
// protector): returning from a signal reloads %gs from the descriptor table,
// which under qemu-i386 may hold another thread's base, so every return to
// the interrupted code goes through vm_suspend_resume (suspend_stubs.S),
// which repairs it first, and which loads the interrupted x87 state again
// from the copy the handler took of the signal frame's (the emulator's
// signal return loses it, and compiled loops keep doubles on the x87 stack).
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>
#include <cstring>

#include "vm.h"

extern "C" void vm_suspend_resume();
extern "C" char vm_suspend_tail_popad[], vm_suspend_tail_popfd[], vm_suspend_tail_lea[],
    vm_suspend_tail_ret[], vm_suspend_resume_end[];

namespace {

constinit u4 gc_epoch = 0;              // number of the latest stop
constinit u4 released_epoch = 0;        // stops up to this one are over
constinit u4 stopping = 0;              // a stop is in progress
constinit u4 acks = 0;                  // answers to the current stop
constinit u4 stopped_by_single = 0;     // orva_sysThreadSingle's stop is open
sigset_t wait_mask;                     // everything blocked but the signal
u4 signal_mask_words[2];                // the signal alone, as the kernel's 8-byte set

int suspend_signal() { return SIGRTMIN + 2; }

// Raw system calls: the handler must not write errno (TLS).
inline long raw_syscall3(long nr, long a, long b, long c)
{
    long rc;
    asm volatile("int $0x80" : "=a"(rc) : "0"(nr), "b"(a), "c"(b), "d"(c) : "memory");
    return rc;
}

__attribute__((no_stack_protector)) bool on_alternate_stack(u4 esp)
{
    stack_t ss;
    if (raw_syscall3(SYS_sigaltstack, 0, reinterpret_cast<long>(&ss), 0) != 0)
        return false;
    u4 base = reinterpret_cast<u4>(ss.ss_sp);
    return !(ss.ss_flags & SS_DISABLE) && esp - base < ss.ss_size;
}

// The interrupted code's x87 state, as the signal frame holds it (its fsave
// part: environment, then the eight registers), into the image that
// vm_suspend_resume loads with frstor.
static_assert(offsetof(struct _libc_fpstate, status) == SUSPEND_FP_IMAGE);
__attribute__((no_stack_protector)) void save_x87_image(const ucontext_t* uc, u4* image)
{
    const u4* frame = reinterpret_cast<const u4*>(uc->uc_mcontext.fpregs);
    if (frame) {
        for (u4 i = 0; i < SUSPEND_FP_IMAGE / 4; i++)
            image[i] = frame[i];
    } else {
        // No saved state (never on Linux): the handler's own, which is what
        // a signal return without one would leave.
        asm volatile("fnsave %0\n\tfrstor %0" : "=m"(*reinterpret_cast<u1(*)[SUSPEND_FP_IMAGE]>(image)));
    }
}

__attribute__((no_stack_protector)) void suspend_handler(int sig, siginfo_t* si, void* ucv)
{
    auto* uc = static_cast<ucontext_t*>(ucv);
    greg_t* g = uc->uc_mcontext.gregs;
    u4 esp = static_cast<u4>(g[REG_ESP]);
    // The wake-up, delivered inside the sigsuspend below.
    if (on_alternate_stack(esp))
        return;
    auto* t = reinterpret_cast<tla*>(esp & TLA_MASK);
    if (t->magic != TLA_MAGIC_VALUE)
        return;
    EE* ee = t->ee;
    u4 eip = static_cast<u4>(g[REG_EIP]);
    // Stopped in the last steps of a previous return (the signal was blocked
    // until just before them): finish them here, as if they had run, so that
    // frames of vm_suspend_resume never pile up on a thread stopped again
    // and again.
    u4 tail = reinterpret_cast<u4>(vm_suspend_tail_popad);
    if (eip >= tail && eip < reinterpret_cast<u4>(vm_suspend_resume_end)) {
        const u4* s = reinterpret_cast<const u4*>(esp);
        if (eip == tail) {              // popad: edi esi ebp (esp) ebx edx ecx eax
            g[REG_EDI] = static_cast<greg_t>(s[0]);
            g[REG_ESI] = static_cast<greg_t>(s[1]);
            g[REG_EBP] = static_cast<greg_t>(s[2]);
            g[REG_EBX] = static_cast<greg_t>(s[4]);
            g[REG_EDX] = static_cast<greg_t>(s[5]);
            g[REG_ECX] = static_cast<greg_t>(s[6]);
            g[REG_EAX] = static_cast<greg_t>(s[7]);
            s += 8;
            eip = reinterpret_cast<u4>(vm_suspend_tail_popfd);
        }
        if (eip == reinterpret_cast<u4>(vm_suspend_tail_popfd)) {
            g[REG_EFL] = static_cast<greg_t>(s[0]);
            s += 1;
            eip = reinterpret_cast<u4>(vm_suspend_tail_lea);
        }
        if (eip == reinterpret_cast<u4>(vm_suspend_tail_lea)) {
            s += 2 + SUSPEND_FP_IMAGE / 4;
            eip = reinterpret_cast<u4>(vm_suspend_tail_ret);
        }
        eip = s[0];
        s += 1;
        esp = reinterpret_cast<u4>(s);
        g[REG_ESP] = static_cast<greg_t>(esp);
        g[REG_EIP] = static_cast<greg_t>(eip);
    }
    for (;;) {
        u4 req = __atomic_load_n(&ee->gc_request, __ATOMIC_ACQUIRE);
        if (req == 0 || req == ee->gc_acked)
            break;
        ee->suspend_regs[SR_EAX] = static_cast<u4>(g[REG_EAX]);
        ee->suspend_regs[SR_ECX] = static_cast<u4>(g[REG_ECX]);
        ee->suspend_regs[SR_EDX] = static_cast<u4>(g[REG_EDX]);
        ee->suspend_regs[SR_EBX] = static_cast<u4>(g[REG_EBX]);
        ee->suspend_regs[SR_ESP] = esp;
        ee->suspend_regs[SR_EBP] = static_cast<u4>(g[REG_EBP]);
        ee->suspend_regs[SR_ESI] = static_cast<u4>(g[REG_ESI]);
        ee->suspend_regs[SR_EDI] = static_cast<u4>(g[REG_EDI]);
        ee->gc_acked = req;
        __atomic_add_fetch(&acks, 1u, __ATOMIC_SEQ_CST);
        raw_syscall3(SYS_futex, reinterpret_cast<long>(&acks), FUTEX_WAKE_PRIVATE, 1);
        while (static_cast<s4>(__atomic_load_n(&released_epoch, __ATOMIC_ACQUIRE) - req) < 0)
            raw_syscall3(SYS_rt_sigsuspend, reinterpret_cast<long>(&wait_mask), _NSIG / 8, 0);
        // Another stop may have asked meanwhile: answer it with the same registers.
    }
    // Back through the %gs repair, with the interrupted eip as return
    // address, the x87 state to load again (the emulator's signal return
    // loses it), the mask that unblocks the signal below it, and the signal
    // blocked until then.
    u4* sp = reinterpret_cast<u4*>(esp - 12 - SUSPEND_FP_IMAGE);
    sp[0] = signal_mask_words[0];
    sp[1] = signal_mask_words[1];
    save_x87_image(uc, sp + 2);
    sp[2 + SUSPEND_FP_IMAGE / 4] = eip;
    g[REG_ESP] = static_cast<greg_t>(reinterpret_cast<u4>(sp));
    g[REG_EIP] = static_cast<greg_t>(reinterpret_cast<uintptr_t>(vm_suspend_resume));
    sigaddset(&uc->uc_sigmask, sig);
}

struct stop_state {
    EE* self;
    u4 epoch;
    u4 signalled;
};

void signal_one(EE* ee, pthread_t tid, void* arg)
{
    auto* s = static_cast<stop_state*>(arg);
    if (ee == s->self || !ee)
        return;
    if (__atomic_load_n(&ee->gc_walkable, __ATOMIC_SEQ_CST))
        return;
    __atomic_store_n(&ee->gc_request, s->epoch, __ATOMIC_SEQ_CST);
    s->signalled++;
    pthread_kill(tid, suspend_signal());
}

void wake_one(EE* ee, pthread_t tid, void* arg)
{
    auto* s = static_cast<stop_state*>(arg);
    if (ee != s->self && ee && ee->gc_request == s->epoch)
        pthread_kill(tid, suspend_signal());
}

}  // namespace

void vm_install_suspend_handler()
{
    sigfillset(&wait_mask);
    sigdelset(&wait_mask, suspend_signal());
    int bit = suspend_signal() - 1;
    signal_mask_words[bit / 32] = 1u << (bit % 32);
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = suspend_handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(suspend_signal(), &sa, nullptr);
}

int vm_suspend_signal()
{
    return suspend_signal();
}

void vm_stop_world(EE* self)
{
    __atomic_store_n(&stopping, 1u, __ATOMIC_SEQ_CST);
    stop_state s = {self, __atomic_add_fetch(&gc_epoch, 1u, __ATOMIC_SEQ_CST), 0};
    __atomic_store_n(&acks, 0u, __ATOMIC_SEQ_CST);
    vm_visit_threads_locked(signal_one, &s);
    for (;;) {
        u4 n = __atomic_load_n(&acks, __ATOMIC_SEQ_CST);
        if (n >= s.signalled)
            break;
        timespec ts = {0, 10 * 1000 * 1000};
        syscall(SYS_futex, &acks, FUTEX_WAIT_PRIVATE, n, &ts, nullptr, 0);
    }
}

void vm_resume_world(EE* self)
{
    stop_state s = {self, __atomic_load_n(&gc_epoch, __ATOMIC_SEQ_CST), 0};
    __atomic_store_n(&released_epoch, s.epoch, __ATOMIC_SEQ_CST);
    vm_visit_threads_locked(wake_one, &s);
    __atomic_store_n(&stopping, 0u, __ATOMIC_SEQ_CST);
}

void vm_gc_leave_wait(EE* ee)
{
    for (;;) {
        __atomic_store_n(&ee->gc_walkable, 0u, __ATOMIC_SEQ_CST);
        if (!__atomic_load_n(&stopping, __ATOMIC_SEQ_CST))
            return;
        // A stop is on: stay walkable (the frames above the saved esp have
        // not changed) until it is over; the stopper holds the heap lock.
        __atomic_store_n(&ee->gc_walkable, 1u, __ATOMIC_SEQ_CST);
        vm_heap_lock();
        vm_heap_unlock();
    }
}

// The link vector's stop and restart of every other thread.  The heap lock
// is held in between, so no collection can start meanwhile.
extern "C" void orva_sysThreadSingle()
{
    EE* self = vm_current_ee();
    if (!self)
        return;
    vm_heap_lock();
    orva_sysMonitorEnter(vm_self(self), vm_queue_lock);
    vm_stop_world(self);
    stopped_by_single = 1;
}

extern "C" void orva_sysThreadMulti()
{
    EE* self = vm_current_ee();
    if (!self || !stopped_by_single)
        return;
    stopped_by_single = 0;
    vm_resume_world(self);
    orva_sysMonitorExit(vm_self(self), vm_queue_lock);
    vm_heap_unlock();
}
