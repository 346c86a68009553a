// Thread suspension for the collector: the way back from the suspension
// signal, and the register snapshot of a thread that blocks in a VM wait.
//
// vm_suspend_resume: the suspension handler returns here (through sigreturn)
// with every register as it was when the signal arrived, the interrupted eip,
// the x87 state at the signal (fsave image) and the signal's 8-byte mask
// pushed on the thread's stack, and the signal blocked.  The x87 state is
// loaded again from that image: qemu-i386's signal return does not give the
// interrupted code its x87 registers back (it resumed with them zeroed), and
// compiled code keeps doubles on the x87 stack across loops, so a thread
// stopped for a collection lost its loop's double values.  On a kernel the
// frstor loads the state the signal return already loaded.  Returning from a
// signal reloaded %gs
// from the descriptor table, which under qemu-i386 holds the base some other
// thread wrote last (see fault_raiser.S); vm_tls_repair puts ours back.  The
// interrupted code may be VM code using SSE registers, so xmm0-7 are kept
// along with the general registers and the flags.
//
// vm_gc_enter_wait(ee): stores ebx, esi, edi, ebp and the caller's esp (after
// this call returns) in EE+0x160, then sets EE+0x64 = 1 with a locked
// exchange, which orders it before the caller's later reads (the collector's
// stopping flag).  The caller's own frame and everything above it do not
// change while it waits, so the collector scans from that esp.
#include "vm_abi.h"

        .intel_syntax noprefix
        .text

#define AREA_MASK       0xFFFC0000
#define XMM_SAVE        128
#define SYS_RT_SIGPROCMASK 175
#define SIG_UNBLOCK_HOW 1

        .globl  vm_suspend_resume
        .globl  vm_suspend_tail_popad
        .globl  vm_suspend_tail_popfd
        .globl  vm_suspend_tail_lea
        .globl  vm_suspend_tail_ret
        .globl  vm_suspend_resume_end
        .type   vm_suspend_resume, @function
vm_suspend_resume:                              // [esp] = mask (8 bytes), [esp+8] = x87 image,
                                                // [esp+8+SUSPEND_FP_IMAGE] = eip
        pushfd
        pushad
        cld
        sub     esp, XMM_SAVE
        movups  [esp + 0x00], xmm0
        movups  [esp + 0x10], xmm1
        movups  [esp + 0x20], xmm2
        movups  [esp + 0x30], xmm3
        movups  [esp + 0x40], xmm4
        movups  [esp + 0x50], xmm5
        movups  [esp + 0x60], xmm6
        movups  [esp + 0x70], xmm7
        mov     eax, esp
        and     eax, AREA_MASK                  // this thread's TLA
        push    eax
        call    vm_tls_repair
        add     esp, 4
        movups  xmm0, [esp + 0x00]
        movups  xmm1, [esp + 0x10]
        movups  xmm2, [esp + 0x20]
        movups  xmm3, [esp + 0x30]
        movups  xmm4, [esp + 0x40]
        movups  xmm5, [esp + 0x50]
        movups  xmm6, [esp + 0x60]
        movups  xmm7, [esp + 0x70]
        add     esp, XMM_SAVE
        frstor  [esp + 44]                      // the image above the mask
        // The handler returned with the suspension signal blocked, so that
        // this repair runs once however often the thread is stopped; now
        // it is unblocked (a stop that came meanwhile arrives at once, and
        // the handler finishes the four steps below for the thread).
        mov     eax, SYS_RT_SIGPROCMASK
        mov     ebx, SIG_UNBLOCK_HOW
        lea     ecx, [esp + 36]                 // the mask above the saved registers
        xor     edx, edx
        mov     esi, 8
        int     0x80
vm_suspend_tail_popad:
        popad
vm_suspend_tail_popfd:
        popfd
vm_suspend_tail_lea:
        lea     esp, [esp + 8 + SUSPEND_FP_IMAGE] // drop mask and image, flags untouched
vm_suspend_tail_ret:
        ret
vm_suspend_resume_end:
        .size   vm_suspend_resume, . - vm_suspend_resume

        .globl  vm_gc_enter_wait
        .type   vm_gc_enter_wait, @function
vm_gc_enter_wait:
        mov     eax, [esp + 4]
        xor     ecx, ecx
        mov     [eax + EE_SUSPEND_REGS + 4 * SR_EAX], ecx
        mov     [eax + EE_SUSPEND_REGS + 4 * SR_ECX], ecx
        mov     [eax + EE_SUSPEND_REGS + 4 * SR_EDX], ecx
        mov     [eax + EE_SUSPEND_REGS + 4 * SR_EBX], ebx
        mov     [eax + EE_SUSPEND_REGS + 4 * SR_EBP], ebp
        mov     [eax + EE_SUSPEND_REGS + 4 * SR_ESI], esi
        mov     [eax + EE_SUSPEND_REGS + 4 * SR_EDI], edi
        lea     ecx, [esp + 4]
        mov     [eax + EE_SUSPEND_REGS + 4 * SR_ESP], ecx
        mov     ecx, 1
        xchg    [eax + EE_GC_WALKABLE], ecx
        ret
        .size   vm_gc_enter_wait, . - vm_gc_enter_wait

        .section .note.GNU-stack,"",@progbits
