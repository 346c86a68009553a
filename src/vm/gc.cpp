// The collector: non-moving mark-sweep, run by the thread whose allocation
// the free lists could not serve (or System.gc), with the heap lock held.
//
//   1. the compiler's start callback (GC vector word 44);
//   2. the queue lock (no thread starts or ends meanwhile), then every other
//      Java thread stopped (thread_suspend.cpp); the blocks each thread made
//      in its allocation buffer since it was last looked at join the heap's
//      pending ranges, whose starts are not in the object-start bitmap
//      (allocation in a buffer sets no bits; heap.cpp);
//   3. mark from the roots, in the mark bitmap beside the object-start
//      bitmap (cleared when a collection starts).  Conservative: each
//      thread's native stack from its saved esp to the top of its area, its
//      saved registers, the words
//      of its Java stack that may hold a live reference (gc_frames.cpp), its
//      JNI local references up to their high-water mark, its start
//      argument.  Precise: static reference fields, resolved String
//      constants, class-name caches, interned strings, each thread's pending
//      exception and Thread object, objects of busy inflated monitors, JNI
//      global references, the preallocated throwables.  Weak global
//      references whose objects stay unmarked are cleared before the sweep.  Compiled frames have no maps and keep
//      derived pointers (element addresses, value + 8 + 2 x offset), so a
//      conservative word marks the block that contains it, found through
//      the object-start bitmap (a word just past a block's end counts too)
//      once the pending range it falls in, if any, is walked into the
//      bitmap.  A precise reference into a pending range is a block start;
//      Classes of user loaders are not roots: a loader is live when its
//      object is marked, an object of one of its classes is scanned, or a
//      word points into one of its classes' metadata; a live loader marks
//      its classes' statics (loaders.cpp), and the ones never reached are
//      dead when marking ends, their classes retired after the collection;
//   3a. the referents of reference objects and the objects with a finalizer
//      that marking did not reach (gc_refs.cpp), which may mark more;
//   4. idle inflated monitors deflated, then the sweep rebuilds the free
//      lists from the gaps between marked blocks and makes the start bits
//      the mark bits, which empties the pending list (heap_freelist.cpp),
//      leaving every thread's allocation buffer alone (a thread may have
//      been stopped half-way through an allocation in it, its block not yet
//      in the bitmap, and may be stopped again before it gets that far: the
//      whole buffer stays reserved until the thread replaces it);
//   5. with ORVA_GC_VERIFY set, every marked block is checked to be a block
//      start before the sweep (the pending ranges walked), and after it
//      every reference reachable from the roots to point at an allocated
//      block start;
//   6. the threads restarted, the end callback (word 48), -verbose:gc.
//
// With ORVA_GC_PHASES set (not 0) each collection prints on stderr, once the
// threads run again, the time of each of its phases: stopping the threads,
// the roots, the Java-stack frames (their live-local maps), tracing, the
// reference objects and finalizers, clearing weak globals and deflating
// monitors, the sweep, verification and restarting the threads.
//
// While the others are stopped the collector calls neither malloc nor stdio
// (a stopped thread may hold their locks); its mark stack is mapped at
// start-up and holds every block at most once.
#include <sys/mman.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm.h"

namespace {

constexpr u4 MIN_BLOCK = 16;
constexpr u4 MAX_MARK_ENTRIES = (256u << 20) / MIN_BLOCK;
constexpr u4 MAX_BAD_RECORDED = 4;

struct bad_reference {
    u4 value;                   // the word
    u4 holder;                  // object holding it, 0 for a root
};

struct gc_state {
    jref* mark_stack;
    u4 mark_capacity;
    u4 mark_top;
    hs_range* reserved;         // allocation buffers, sorted
    u4 reserved_capacity;
    u4 nreserved;
    heap_space* heap;
    u4 max_back;
    bool verifying;
    u4 nbad;
    bad_reference bad[MAX_BAD_RECORDED];
    u4 holder;                  // object being scanned (verification reports)
    bool overflowed;            // a marked block did not fit on the mark stack
};

constinit gc_state gc = {};
constinit bool collecting = false;
constinit bool verify_mode = false;
constinit vm_gc_stats stats = {};

enum gc_phase {
    PH_STOP, PH_ROOTS, PH_FRAMES, PH_MARK, PH_REFS, PH_CLEANUP, PH_SWEEP, PH_VERIFY, PH_RESUME, PH_COUNT
};
constexpr const char* PHASE_NAMES[PH_COUNT] = {"stop",    "roots", "frames", "mark",  "refs",
                                               "cleanup", "sweep", "verify", "resume"};

// Each phase's time in this collection; `current` is charged until the next
// switch.  Off unless ORVA_GC_PHASES is set.
struct phase_clock {
    bool on;
    int current;
    timespec last;
    double seconds[PH_COUNT];
};

constinit phase_clock phases = {};

double seconds_between(const timespec& t0, const timespec& t1)
{
    return static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) * 1e-9;
}

double seconds_since(const timespec& t0)
{
    timespec t1;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return seconds_between(t0, t1);
}

// Charges the time since the last switch to the current phase and makes p
// current; returns the phase that was.
int phase_switch(int p)
{
    if (!phases.on)
        return p;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    phases.seconds[phases.current] += seconds_between(phases.last, now);
    phases.last = now;
    int was = phases.current;
    phases.current = p;
    return was;
}

void print_phases(u4 collection, double pause)
{
    char line[320];
    int n = std::snprintf(line, sizeof line, "[GC %u phases:", collection);
    for (int i = 0; i < PH_COUNT && n > 0 && static_cast<size_t>(n) < sizeof line; i++)
        n += std::snprintf(line + n, sizeof line - n, " %s %.3f", PHASE_NAMES[i], phases.seconds[i] * 1e3);
    std::fprintf(stderr, "%s; pause %.3f ms]\n", line, pause * 1e3);
    std::fflush(stderr);
}

u4 block_size(u1* block)
{
    return vm_block_size(block);
}

void mark_block(u1* block)
{
    if (!hs_mark(gc.heap, block))
        return;
    if (gc.mark_top < gc.mark_capacity)
        gc.mark_stack[gc.mark_top++] = reinterpret_cast<jref>(block + 4);
    else
        gc.overflowed = true;           // marked but not scanned: see drain
}

void record_bad(u4 w)
{
    if (gc.nbad < MAX_BAD_RECORDED)
        gc.bad[gc.nbad] = {w, gc.holder};
    gc.nbad++;
}

// A word that must be 0, a reference outside the heap (a class block) or an
// allocated object.
void mark_precise(u4 w)
{
    if (!w)
        return;
    u1* p = reinterpret_cast<u1*>(w);
    bool in_heap = p >= gc.heap->start + 8 && p < gc.heap->end;
    if (hs_is_start(gc.heap, p - 4) || (in_heap && vm_heap_pending_block(p - 4)))
        mark_block(p - 4);
    else if (p >= gc.heap->start && p < gc.heap->end)
        gc.verifying ? record_bad(w) : void();
    else
        vm_loaders_mark_word(w);        // a Class of a user loader keeps the loader
}

// Any word: marks the block it points into, or just past.
void mark_conservative(u4 w)
{
    u1* p = reinterpret_cast<u1*>(w);
    if (p < gc.heap->start + 4 || p >= gc.heap->end) {
        vm_loaders_mark_word(w);        // a user class's block, method or pool
        return;
    }
    vm_heap_pending_resolve(p);
    u1* b = hs_find_start(gc.heap, p, gc.max_back);
    if (!b)
        return;
    if (p <= b + block_size(b))
        mark_block(b);
    if (b == p) {
        u1* before = hs_find_start(gc.heap, p - 1, gc.max_back);
        if (before && p <= before + block_size(before))
            mark_block(before);
    }
}

void mark_range(const u4* lo, const u4* hi)
{
    for (const u4* q = lo; q < hi; q++)
        mark_conservative(*q);
}

void scan_object(jref o);

// After a mark-stack overflow: every marked block is scanned again (its
// children that are marked already cost nothing) until none overflows.
void rescan_marked()
{
    while (gc.overflowed) {
        gc.overflowed = false;
        heap_space* hs = gc.heap;
        u4 nwords = hs_bitmap_bytes(static_cast<u4>(hs->end - hs->start)) / 4;
        for (u4 w = 0; w < nwords; w++) {
            for (u4 bits = hs->marks[w]; bits; bits &= bits - 1) {
                u1* block = hs->start + 4 + (w * 32 + static_cast<u4>(__builtin_ctz(bits))) * HS_GRANULE;
                scan_object(reinterpret_cast<jref>(block + 4));
                while (gc.mark_top > 0)
                    scan_object(gc.mark_stack[--gc.mark_top]);
            }
        }
    }
}

void drain()
{
    int was = phase_switch(PH_MARK);
    while (gc.mark_top > 0)
        scan_object(gc.mark_stack[--gc.mark_top]);
    rescan_marked();
    gc.holder = 0;
    phase_switch(was);
}

void scan_object(jref o)
{
    gc.holder = reinterpret_cast<u4>(o);
    if (vm_is_array(o)) {
        // Not the trailing element-class word: it points at metadata.
        if (vm_array_type(o) == T_REFERENCE) {
            const u4* e = vm_array_elems<u4>(o);
            s4 n = vm_array_length(o);
            for (s4 i = 0; i < n; i++)
                mark_precise(e[i]);
            vm_loaders_mark_class(reinterpret_cast<classblock*>(e[n]));
        }
        return;
    }
    classblock* cb = reinterpret_cast<method_table*>(o->word0)->classdescriptor;
    vm_loaders_mark_class(cb);
    // A reference object's referent is left to the reference processing.
    u4 skip = (cb->state & CS_REF_KIND) ? vm_refs_discover(o) : 0;
    for (const u2* m = cb->ref_map; m && *m; m++) {
        if (*m != skip)
            mark_precise(*reinterpret_cast<const u4*>(reinterpret_cast<u1*>(o) + *m));
    }
}

void mark_class(classblock* cb)
{
    mark_precise(cb->name_string);
    for (u2 i = 0; cb->fields && i < cb->fields_count; i++) {
        fieldblock* fb = &cb->fields[i];
        if ((fb->access & ACC_STATIC) && fb->signature && (fb->signature[0] == 'L' || fb->signature[0] == '['))
            mark_precise(fb->value);
    }
    u4* cp = cb->constantpool;
    if (!cp || !cp[0])
        return;
    const u1* tags = vm_cp_tags(cp);
    for (u2 i = 1; i < cb->constantpool_count; i++) {
        if (tags[i] == (CONSTANT_String | CONSTANT_RESOLVED))
            mark_precise(__atomic_load_n(&cp[i], __ATOMIC_ACQUIRE));
    }
}

void mark_object_root(jref o, void*)
{
    mark_precise(reinterpret_cast<u4>(o));
}

// This thread's own stack: every callee-saved register of the callers is
// spilled by __builtin_unwind_init, then everything from here up is a root.
__attribute__((noinline)) void mark_own_stack(EE* self)
{
    __builtin_unwind_init();
    u4 esp;
    asm volatile("movl %%esp, %0" : "=r"(esp));
    mark_range(reinterpret_cast<const u4*>(esp), reinterpret_cast<const u4*>(self->area + THREAD_AREA_SIZE));
}

void mark_thread(EE* ee, pthread_t, void* arg)
{
    EE* self = static_cast<EE*>(arg);
    if (!ee)
        return;
    if (ee->java_ended) {
        // Only the Thread object is still used (to release the joiners).
        mark_precise(ee->exception);
        mark_precise(ee->thread_object);
        return;
    }
    u4 top = ee->area + THREAD_AREA_SIZE;
    if (ee == self) {
        mark_own_stack(self);
    } else {
        // Stopped by the signal or walkable: registers and esp saved alike.
        mark_range(ee->suspend_regs, ee->suspend_regs + 8);
        u4 esp = ee->suspend_regs[SR_ESP] & ~3u;
        bool yellow_open = reinterpret_cast<tla*>(ee->area)->yellow_state != 0;
        u4 lowest = ee->area + (yellow_open ? THREAD_AREA_YELLOW : THREAD_AREA_STACK);
        if (esp < lowest || esp >= top)
            esp = ee->area + THREAD_AREA_STACK;   // not on its area: all of the stack
        mark_range(reinterpret_cast<const u4*>(esp), reinterpret_cast<const u4*>(top));
    }
    int was = phase_switch(PH_FRAMES);
    vm_gc_scan_java_stack(ee, mark_range);
    phase_switch(was);
    if (ee->jni_high > ee->jni_locals && ee->jni_high <= ee->jni_locals + ee->jni_capacity)
        mark_range(ee->jni_locals, ee->jni_high);
    mark_conservative(reinterpret_cast<u4>(vm_thread_start_arg(ee)));
    mark_precise(ee->exception);
    mark_precise(ee->thread_object);
}

void mark_class_root(classblock* cb, void*)
{
    mark_class(cb);
}

// Bootstrap classes are roots; a user loader's classes are marked when the
// loader is found live (mark_user_loaders).
void mark_all_classes()
{
    int n = __atomic_load_n(&vm_nbinclasses, __ATOMIC_ACQUIRE);
    classblock** table = __atomic_load_n(&vm_binclasses, __ATOMIC_ACQUIRE);
    for (int i = 0; i < n; i++) {
        if (table[i] && !table[i]->loader_data)
            mark_class_root(table[i], nullptr);
    }
}

bool loader_marked(jref o)
{
    return hs_is_marked(gc.heap, reinterpret_cast<u1*>(o) - 4);
}

void mark_loader_object(jref o)
{
    mark_precise(reinterpret_cast<u4>(o));
}

// Until no more user loaders become live: a live loader marks its object
// and its classes' statics, which may reach objects of other loaders.
void mark_user_loaders()
{
    while (vm_loaders_gc_step(loader_marked, mark_class, mark_loader_object))
        drain();
}

void mark_roots(EE* self)
{
    vm_loaders_gc_begin();
    vm_visit_threads_locked(mark_thread, self);
    drain();
    mark_all_classes();
    drain();
    vm_intern_visit(mark_object_root, nullptr);
    vm_monitors_visit_objects(mark_object_root, nullptr);
    vm_jni_globals_visit(mark_object_root, nullptr);
    vm_refs_mark_roots(mark_precise);
    mark_precise(reinterpret_cast<u4>(vm_preallocated_oom));
    mark_precise(reinterpret_cast<u4>(vm_preallocated_internal));
    drain();
    mark_user_loaders();
}

void pend_buffer(EE* ee, pthread_t, void*)
{
    if (ee)
        vm_heap_pend_buffer(ee);
}

// Allocation buffers, sorted by address (insertion sort: few threads).
void collect_buffer(EE* ee, pthread_t, void*)
{
    if (!ee || !ee->alloc_start || ee->alloc_end <= ee->alloc_start || gc.nreserved >= gc.reserved_capacity)
        return;
    hs_range r = {reinterpret_cast<u1*>(ee->alloc_start), reinterpret_cast<u1*>(ee->alloc_end)};
    u4 i = gc.nreserved++;
    while (i > 0 && gc.reserved[i - 1].start > r.start) {
        gc.reserved[i] = gc.reserved[i - 1];
        i--;
    }
    gc.reserved[i] = r;
}

u4 sweep_block_size(u1* block, void*)
{
    return block_size(block);
}

bool object_marked(jref o, void*)
{
    return hs_is_marked(gc.heap, reinterpret_cast<u1*>(o) - 4);
}

// A weak global reference keeps its value when the object is marked; a
// value outside the heap is a Class, kept unless its loader died.
bool weak_value_live(jref o, void*)
{
    u1* p = reinterpret_cast<u1*>(o);
    if (p >= gc.heap->start && p < gc.heap->end)
        return hs_is_marked(gc.heap, p - 4);
    return !vm_loaders_class_dead(reinterpret_cast<classblock*>(o));
}

bool marked_ref(jref o)
{
    return hs_is_marked(gc.heap, reinterpret_cast<u1*>(o) - 4);
}

void drain_with_loaders()
{
    drain();
    mark_user_loaders();
}

constexpr vm_refs_marking refs_marking = {mark_precise, marked_ref, drain_with_loaders};

// Traces again from the roots, every field precisely checked; also checks
// that no free chunk covers a block start.  World stopped, after the sweep.
void verify_heap(EE* self)
{
    hs_clear_marks(gc.heap);
    gc.verifying = true;
    mark_roots(self);
    vm_refs_mark_registered(mark_precise);
    drain();
    gc.verifying = false;
    heap_space* hs = gc.heap;
    for (u4 i = 0; i <= HS_SMALL_MAX / HS_GRANULE; i++) {
        for (auto* c = hs->small[i]; c; c = c->next) {
            u1* b = reinterpret_cast<u1*>(c);
            u1* s = hs_find_start(hs, b + i * HS_GRANULE - 1, i * HS_GRANULE);
            if (s && s >= b)
                record_bad(reinterpret_cast<u4>(s + 4));
        }
    }
    for (auto* c = hs->large; c; c = c->next) {
        u1* b = reinterpret_cast<u1*>(c);
        u4 size = c->size;
        u1* s = hs_find_start(hs, b + size - 1, size);
        if (s && s >= b)
            record_bad(reinterpret_cast<u4>(s + 4));
    }
}

// Before the sweep: marking took a reference into an allocation buffer's
// pending range for a block start; every range walked now, each mark must
// sit on a start bit.
void verify_marks_are_starts()
{
    vm_heap_pending_publish();
    heap_space* hs = gc.heap;
    u4 nwords = hs_bitmap_bytes(static_cast<u4>(hs->end - hs->start)) / 4;
    gc.holder = 0;
    for (u4 w = 0; w < nwords; w++) {
        for (u4 bits = hs->marks[w] & ~hs->bitmap[w]; bits; bits &= bits - 1) {
            u1* block = hs->start + 4 + (w * 32 + static_cast<u4>(__builtin_ctz(bits))) * HS_GRANULE;
            record_bad(reinterpret_cast<u4>(block + 4));
        }
    }
}

[[noreturn]] void verification_failed()
{
    std::fprintf(stderr, "Internal VM error: heap verification found %u bad references after collection %u\n",
                 gc.nbad, stats.collections);
    for (u4 i = 0; i < gc.nbad && i < MAX_BAD_RECORDED; i++) {
        char name[128] = "a root";
        if (gc.bad[i].holder)
            vm_class_name_dotted(vm_class_of(reinterpret_cast<jref>(gc.bad[i].holder)), name, sizeof name);
        std::fprintf(stderr, "  0x%08x held by %s (0x%08x)\n", gc.bad[i].value, name, gc.bad[i].holder);
    }
    std::fflush(stderr);
    std::abort();
}

}  // namespace

bool vm_gc_init(u4 heap_bytes)
{
    // Room for every block of heaps up to 256 MB; bigger ones may overflow
    // (handled by rescanning).
    gc.mark_capacity = heap_bytes / MIN_BLOCK + 1;
    if (gc.mark_capacity > MAX_MARK_ENTRIES)
        gc.mark_capacity = MAX_MARK_ENTRIES;
    void* ms = mmap(nullptr, gc.mark_capacity * sizeof(jref), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    gc.reserved_capacity = 0x8000;
    void* rs = mmap(nullptr, gc.reserved_capacity * sizeof(hs_range), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (ms == MAP_FAILED || rs == MAP_FAILED)
        return false;
    gc.mark_stack = static_cast<jref*>(ms);
    gc.reserved = static_cast<hs_range*>(rs);
    const char* v = std::getenv("ORVA_GC_VERIFY");
    verify_mode = v && *v && std::strcmp(v, "0") != 0;
    const char* ph = std::getenv("ORVA_GC_PHASES");
    phases.on = ph && *ph && std::strcmp(ph, "0") != 0;
    return true;
}

void vm_gc_collect_locked(EE* self, int cause)
{
    if (collecting || !self)
        return;
    collecting = true;
    if (void* cb = orva_GCLinkVector[GCV_CALLBACK_START])
        reinterpret_cast<void (*)(EE*)>(cb)(self);
    timespec t0;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (phases.on) {
        std::memset(phases.seconds, 0, sizeof phases.seconds);
        phases.current = PH_STOP;
        phases.last = t0;
    }
    u4 used_before = vm_heap_used();

    orva_sysMonitorEnter(vm_self(self), vm_queue_lock);
    vm_loaders_gc_prepare();
    vm_stop_world(self);
    gc.heap = vm_heap_space();
    gc.max_back = vm_heap_max_block();
    gc.nbad = 0;
    vm_visit_threads_locked(pend_buffer, nullptr);
    vm_heap_pending_sort();
    hs_clear_marks(gc.heap);
    phase_switch(PH_ROOTS);
    vm_refs_gc_begin(cause == VM_GC_CLEAR_SOFT);
    mark_roots(self);
    phase_switch(PH_REFS);
    vm_refs_process(&refs_marking);
    phase_switch(PH_CLEANUP);
    vm_loaders_gc_end();
    vm_jni_weak_globals_clear(weak_value_live, nullptr);
    stats.deflated += vm_monitors_deflate(object_marked, nullptr);
    if (verify_mode) {
        phase_switch(PH_VERIFY);
        verify_marks_are_starts();
    }
    phase_switch(PH_SWEEP);
    gc.nreserved = 0;
    vm_visit_threads_locked(collect_buffer, nullptr);
    hs_sweep(gc.heap, gc.reserved, gc.nreserved, sweep_block_size, nullptr);
    vm_heap_pending_clear();
    if (verify_mode) {
        phase_switch(PH_VERIFY);
        verify_heap(self);
    }
    phase_switch(PH_RESUME);
    vm_resume_world(self);
    orva_sysMonitorExit(vm_self(self), vm_queue_lock);
    vm_refs_counts refs;
    vm_refs_gc_end(&refs);
    phase_switch(PH_RESUME);

    // With the phases timed, the pause ends where the last phase did, so
    // that the phases add up to it even when this thread is preempted here.
    double secs = phases.on ? seconds_between(t0, phases.last) : seconds_since(t0);
    u4 used_after = vm_heap_used();
    stats.collections++;
    stats.total_seconds += secs;
    if (secs > stats.max_seconds)
        stats.max_seconds = secs;
    if (cause == VM_GC_REQUESTED)
        stats.requested++;
    if (void* cb = orva_GCLinkVector[GCV_CALLBACK_END])
        reinterpret_cast<void (*)(EE*)>(cb)(self);
    collecting = false;
    if (gc.nbad)
        verification_failed();
    if (phases.on)
        print_phases(stats.collections, secs);
    if (vm_opts.verbose_gc) {
        char extra[96] = "";
        if (refs.finalizable || refs.cleared || refs.enqueued)
            std::snprintf(extra, sizeof extra, ", %u to finalize, %u references cleared, %u enqueued",
                          refs.finalizable, refs.cleared, refs.enqueued);
        std::fprintf(stdout, "[%s %uK->%uK(%uK)%s, %.7f secs]\n", cause == VM_GC_REQUESTED ? "Full GC" : "GC",
                     used_before / 1024, used_after / 1024, vm_heap_capacity() / 1024, extra, secs);
        std::fflush(stdout);
    }
}

void vm_gc_collect(EE* self)
{
    if (!self)
        return;
    vm_heap_lock();
    vm_gc_collect_locked(self, VM_GC_REQUESTED);
    vm_heap_unlock();
    vm_loaders_unload(self);
}

bool vm_gc_marked(jref o)
{
    return gc.heap && hs_is_marked(gc.heap, reinterpret_cast<u1*>(o) - 4);
}

const vm_gc_stats* vm_gc_statistics()
{
    return &stats;
}
