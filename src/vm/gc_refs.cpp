// Reference objects and finalization: what the collector does with soft,
// weak and phantom references and with objects whose class has a finalizer,
// and the lists through which it hands its findings to the two daemon
// threads of the class library (java.lang.ref.Reference's handler, which
// adds references to their queues, and java.lang.Finalizer).
//
// Classes.  When a class is linked, a subclass of SoftReference,
// WeakReference or PhantomReference gets its strength in the class state
// (CS_REF_*), and a class whose finalize() is neither Object's nor an empty
// body gets ALLOC_HOOK_FINALIZE in its allocation-hook word: compiled code
// then allocates its instances through the VM (never inline), and every
// allocation registers the object.
//
// One collection, world stopped:
//   1. while marking, a reference whose referent is not yet known reachable
//      is not traced through its referent but put on the list of its
//      strength (chained through Reference.discovered, the last one pointing
//      at itself); the pending list and the objects awaiting finalize() are
//      roots;
//   2. soft references: their referents are marked (and traced) unless the
//      collection clears soft references, which the allocator asks for only
//      when a collection left an allocation unserved (so softly reachable
//      objects go only before an OutOfMemoryError);
//   3. soft (when clearing) and weak references whose referent is unmarked
//      are cleared, and those with a queue that were never enqueued become
//      pending;
//   4. registered objects still unmarked go to the finalization queue and
//      are marked with everything they reach (references found on the way
//      keep their referents: they were reached only through objects about
//      to be finalized);
//   5. phantom references whose referent is still unmarked become pending
//      (they are not cleared: the referent stays until clear() or until the
//      reference itself is unreachable), and the referents are marked;
//   6. after the world restarts, the waiting threads are woken.
// A pending reference keeps its `discovered` link until the handler takes
// it; the collector treats such a reference's referent as strong.
//
// The registry, the finalization queue and the pending list are guarded by
// the heap lock (which the collector holds throughout), so that nothing
// here takes another lock while the other threads are stopped.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "vm.h"

namespace {

constexpr u1 OP_RETURN = 0xB1;

// Byte offsets from the object of java.lang.ref.Reference's fields, set
// when that class is linked.
struct reference_layout {
    u4 referent;
    u4 queue;
    u4 enqueued;
    u4 discovered;
};
constinit reference_layout layout = {};

// Registered objects not yet found unreachable, and the queue of those
// awaiting finalize() (queue[qhead .. qtail)).  Both arrays have room for
// every object registered, so moving one from the first to the second
// during a collection never needs memory.
struct finalizer_registry {
    u4* registered;
    u4 nregistered;
    u4* queue;
    u4 qhead;
    u4 qtail;
    u4 capacity;
};
constinit finalizer_registry reg = {};

constinit u4 pending_head = 0;          // references for the handler, chained through discovered

// The collection in progress.
struct discovery_state {
    bool discovering;                   // between begin and the end of vm_refs_process
    bool clear_soft;
    u4 soft;                            // lists, chained through discovered
    u4 weak;
    u4 phantom;
    u4 soft_seen;                       // soft references met by the last collection
    vm_refs_counts counts;
    bool wake;                          // something was queued or made pending
};
constinit discovery_state ds = {};

// Wakes the threads of waitForPending and waitForFinalizable.
constinit pthread_mutex_t wake_mutex = PTHREAD_MUTEX_INITIALIZER;
constinit pthread_cond_t wake_cond = PTHREAD_COND_INITIALIZER;
constinit u4 wake_seq = 0;

constinit u4 finalizer_started = 0;

inline u4& word_at(jref o, u4 off)
{
    return *reinterpret_cast<u4*>(reinterpret_cast<u1*>(o) + off);
}

inline jref as_ref(u4 w) { return reinterpret_cast<jref>(w); }

void push(u4* list, jref r)
{
    word_at(r, layout.discovered) = *list ? *list : reinterpret_cast<u4>(r);
    *list = reinterpret_cast<u4>(r);
}

// Takes the head of a list; its link is cleared.
jref pop(u4* list)
{
    jref r = as_ref(*list);
    if (!r)
        return nullptr;
    u4 next = word_at(r, layout.discovered);
    *list = next == reinterpret_cast<u4>(r) ? 0 : next;
    word_at(r, layout.discovered) = 0;
    return r;
}

bool in_heap(u4 w)
{
    u4 start, end;
    vm_heap_bounds(&start, &end);
    return w >= start && w < end;
}

// Cleared or made pending: a queue that has not had it yet wants it.
bool wants_enqueue(jref r)
{
    return word_at(r, layout.queue) != 0 && word_at(r, layout.enqueued) == 0;
}

void make_pending(jref r)
{
    push(&pending_head, r);
    ds.counts.enqueued++;
    ds.wake = true;
}

// Marks the referents of every reference on the lists (references met only
// through objects kept for finalization or through phantom referents),
// until marking finds no more.
void keep_listed(const vm_refs_marking* m)
{
    while (ds.soft || ds.weak || ds.phantom) {
        for (u4* list : {&ds.soft, &ds.weak, &ds.phantom}) {
            while (jref r = pop(list))
                m->mark(word_at(r, layout.referent));
        }
        m->drain();
    }
}

void grow_registry_locked()
{
    u4 cap = reg.capacity ? reg.capacity * 2 : 256;
    u4* r = static_cast<u4*>(std::malloc(cap * sizeof(u4)));
    u4* q = static_cast<u4*>(std::malloc(cap * sizeof(u4)));
    if (!r || !q) {
        std::fputs("Internal VM error: out of memory registering an object for finalization\n", stderr);
        std::abort();
    }
    u4 nq = reg.qtail - reg.qhead;
    if (reg.nregistered)
        std::memcpy(r, reg.registered, reg.nregistered * sizeof(u4));
    if (nq)
        std::memcpy(q, reg.queue + reg.qhead, nq * sizeof(u4));
    std::free(reg.registered);
    std::free(reg.queue);
    reg.registered = r;
    reg.queue = q;
    reg.qhead = 0;
    reg.qtail = nq;
    reg.capacity = cap;
}

// The finalize() a class would run: true unless it is Object's or an empty body.
bool has_finalizer(classblock* cb)
{
    if (cb->access & ACC_INTERFACE)
        return false;
    for (classblock* c = cb; c; c = c->superclass) {
        methodblock* mb = vm_find_declared_method(c, "finalize", "()V");
        if (!mb || (mb->access & ACC_STATIC))
            continue;
        if (!c->superclass)
            return false;               // java.lang.Object's
        return !(mb->code && mb->code_length == 1 && mb->code[0] == OP_RETURN);
    }
    return false;
}

u4 field_offset(classblock* cb, const char* name, const char* sig)
{
    fieldblock* fb = vm_find_field(cb, name, sig);
    return fb ? fb->value + OBJ_HEADER_SIZE : 0;
}

jref take_pending_locked()
{
    return pop(&pending_head);
}

jref take_finalizable_locked()
{
    if (reg.qhead == reg.qtail)
        return nullptr;
    jref o = as_ref(reg.queue[reg.qhead++]);
    if (reg.qhead == reg.qtail)
        reg.qhead = reg.qtail = 0;
    return o;
}

jref take(jref (*taker)())
{
    vm_heap_lock();
    jref o = taker();
    vm_heap_unlock();
    return o;
}

bool pending_ready() { return pending_head != 0; }
bool finalizable_ready() { return reg.qhead != reg.qtail; }

bool ready(bool (*test)())
{
    vm_heap_lock();
    bool any = test();
    vm_heap_unlock();
    return any;
}

// Blocks (walkable for the collector) until test() holds.
void wait_until(EE* ee, bool (*test)())
{
    for (;;) {
        u4 seen = __atomic_load_n(&wake_seq, __ATOMIC_SEQ_CST);
        if (ready(test))
            return;
        u4 saved_state = ee->thread_state;
        ee->thread_state = VM_THREAD_WAITING;
        vm_gc_enter_wait(ee);
        pthread_mutex_lock(&wake_mutex);
        while (wake_seq == seen)
            pthread_cond_wait(&wake_cond, &wake_mutex);
        pthread_mutex_unlock(&wake_mutex);
        vm_gc_leave_wait(ee);
        ee->thread_state = saved_state;
    }
}

// The stack below the caller, where the frames that held an object lay:
// zeroed before the thread waits, so that the scan of its stack (which is
// conservative) finds no stale copy that would keep the object.
__attribute__((noinline)) void scrub_stack()
{
    [[maybe_unused]] volatile u4 area[512];
    for (u4 i = 0; i < 512; i++)
        area[i] = 0;
}

// Runs finalize() of one object from the queue, exceptions dropped; false
// when the queue was empty.
__attribute__((noinline)) bool finalize_one(EE* ee)
{
    jref o = take(take_finalizable_locked);
    if (!o)
        return false;
    vm_call_method(ee, o, vm_class_of(o), "finalize", "()V", nullptr);
    vm_clear_pending(ee);
    return true;
}

// Adds one pending reference to its queue (Reference.enqueue0, which a
// subclass cannot override); false when none was pending.
__attribute__((noinline)) bool enqueue_one(EE* ee, methodblock* enqueue0)
{
    jref r = take(take_pending_locked);
    if (!r)
        return false;
    u4 argv[1] = {reinterpret_cast<u4>(r)};
    vm_call_java(ee, enqueue0, argv, 1, nullptr);
    vm_clear_pending(ee);
    return true;
}

// The reference handler thread's body; never returns.
void Reference_processPending(EE* ee, jhandle cls)
{
    methodblock* enqueue0 = vm_find_declared_method(reinterpret_cast<classblock*>(vm_deref(cls)), "enqueue0", "()Z");
    if (!enqueue0) {
        vm_throw(ee, "java/lang/NoSuchMethodError", "java.lang.ref.Reference.enqueue0()Z");
        return;
    }
    for (;;) {
        wait_until(ee, pending_ready);
        while (enqueue_one(ee, enqueue0)) {
        }
        scrub_stack();
    }
}

// The finalizer thread's body; never returns.
void Finalizer_runFinalizers(EE* ee, jhandle)
{
    for (;;) {
        wait_until(ee, finalizable_ready);
        while (finalize_one(ee)) {
        }
        scrub_stack();
    }
}

// Runs what the queue holds now and returns.
void Finalizer_runPending(EE* ee, jhandle)
{
    while (finalize_one(ee)) {
    }
    scrub_stack();
}

s4 Finalizer_hasFinalizable(EE*, jhandle)
{
    return ready(finalizable_ready);
}

}  // namespace

void vm_refs_class_linked(classblock* cb)
{
    classblock* sup = cb->superclass;
    u2 kind = sup ? static_cast<u2>(sup->state & CS_REF_KIND) : 0;
    if (!kind && sup && !cb->loader && !std::strcmp(sup->name, "java/lang/ref/Reference")) {
        if (!std::strcmp(cb->name, "java/lang/ref/SoftReference"))
            kind = CS_REF_SOFT;
        else if (!std::strcmp(cb->name, "java/lang/ref/WeakReference"))
            kind = CS_REF_WEAK;
        else if (!std::strcmp(cb->name, "java/lang/ref/PhantomReference"))
            kind = CS_REF_PHANTOM;
    }
    if (!cb->loader && !std::strcmp(cb->name, "java/lang/ref/Reference")) {
        layout.referent = field_offset(cb, "referent", "Ljava/lang/Object;");
        layout.queue = field_offset(cb, "queue", "Ljava/lang/ref/ReferenceQueue;");
        layout.enqueued = field_offset(cb, "enqueued", "Z");
        layout.discovered = field_offset(cb, "discovered", "Ljava/lang/ref/Reference;");
    }
    // Without Reference's fields the collector cannot treat the class apart.
    if (kind && layout.referent && layout.queue && layout.enqueued && layout.discovered)
        __atomic_or_fetch(&cb->state, kind, __ATOMIC_RELEASE);
    if (has_finalizer(cb))
        cb->alloc_hook = ALLOC_HOOK_FINALIZE;
}

void vm_finalizer_register(jref o)
{
    vm_heap_lock();
    if (reg.nregistered + (reg.qtail - reg.qhead) >= reg.capacity)
        grow_registry_locked();
    reg.registered[reg.nregistered++] = reinterpret_cast<u4>(o);
    vm_heap_unlock();
}

void vm_finalizer_start(EE* ee)
{
    if (__atomic_exchange_n(&finalizer_started, 1u, __ATOMIC_ACQ_REL))
        return;
    // A pending exception of the caller's stays as it was.
    u4 kind = ee->exception_kind, exc = ee->exception;
    vm_clear_pending(ee);
    classblock* fc = vm_find_class(ee, "java/lang/Finalizer", 1);
    if (fc)
        vm_call_method(ee, nullptr, fc, "startFinalizer", "()V", nullptr);
    ee->exception_kind = kind;
    ee->exception = exc;
}

void vm_refs_gc_begin(bool clear_soft)
{
    ds.discovering = true;
    ds.clear_soft = clear_soft;
    ds.soft = ds.weak = ds.phantom = 0;
    ds.soft_seen = 0;
    ds.counts = {};
    ds.wake = false;
}

u4 vm_refs_discover(jref r)
{
    if (!ds.discovering)
        return 0;
    u4 referent = word_at(r, layout.referent);
    // Nothing to decide; a pending reference (linked) keeps its referent.
    if (!referent || word_at(r, layout.discovered) || !in_heap(referent))
        return 0;
    if (vm_gc_marked(as_ref(referent)))
        return 0;
    switch (vm_class_of(r)->state & CS_REF_KIND) {
    case CS_REF_SOFT:
        ds.soft_seen++;
        push(&ds.soft, r);
        break;
    case CS_REF_WEAK:
        push(&ds.weak, r);
        break;
    default:
        push(&ds.phantom, r);
        break;
    }
    return layout.referent;
}

void vm_refs_mark_roots(void (*mark)(u4))
{
    mark(pending_head);
    for (u4 i = reg.qhead; i < reg.qtail; i++)
        mark(reg.queue[i]);
}

void vm_refs_mark_registered(void (*mark)(u4))
{
    for (u4 i = 0; i < reg.nregistered; i++)
        mark(reg.registered[i]);
}

void vm_refs_process(const vm_refs_marking* m)
{
    if (!ds.clear_soft) {
        while (ds.soft) {
            while (jref r = pop(&ds.soft))
                m->mark(word_at(r, layout.referent));
            m->drain();
        }
    }
    for (u4* list : {&ds.soft, &ds.weak}) {
        while (jref r = pop(list)) {
            u4 referent = word_at(r, layout.referent);
            if (m->marked(as_ref(referent)))
                continue;
            word_at(r, layout.referent) = 0;
            ds.counts.cleared++;
            if (wants_enqueue(r))
                make_pending(r);
        }
    }

    // Newly unreachable registered objects, in registration order, to the
    // end of the queue (compacted first when taken from at the front).
    if (reg.qhead) {
        std::memmove(reg.queue, reg.queue + reg.qhead, (reg.qtail - reg.qhead) * sizeof(u4));
        reg.qtail -= reg.qhead;
        reg.qhead = 0;
    }
    u4 first_new = reg.qtail, kept = 0;
    for (u4 i = 0; i < reg.nregistered; i++) {
        u4 o = reg.registered[i];
        if (m->marked(as_ref(o)))
            reg.registered[kept++] = o;
        else
            reg.queue[reg.qtail++] = o;
    }
    reg.nregistered = kept;
    ds.counts.finalizable = reg.qtail - first_new;
    if (ds.counts.finalizable) {
        ds.wake = true;
        for (u4 i = first_new; i < reg.qtail; i++)
            m->mark(reg.queue[i]);
        m->drain();
        // A phantom reference met so far is decided below; others met while
        // marking from the finalizable objects keep their referents.
        u4 phantom = ds.phantom;
        ds.phantom = 0;
        keep_listed(m);
        ds.phantom = phantom;
    }

    // Decided on the marks as they stand, then the referents kept.
    u4 decided = 0;
    while (jref r = pop(&ds.phantom)) {
        if (!m->marked(as_ref(word_at(r, layout.referent))) && wants_enqueue(r))
            make_pending(r);
        else
            push(&decided, r);
    }
    for (u4 r = pending_head; r; ) {
        m->mark(word_at(as_ref(r), layout.referent));
        u4 next = word_at(as_ref(r), layout.discovered);
        r = next == r ? 0 : next;
    }
    m->drain();
    ds.phantom = decided;
    keep_listed(m);
    ds.discovering = false;
}

void vm_refs_gc_end(vm_refs_counts* counts)
{
    *counts = ds.counts;
    if (!ds.wake)
        return;
    pthread_mutex_lock(&wake_mutex);
    wake_seq++;
    pthread_cond_broadcast(&wake_cond);
    pthread_mutex_unlock(&wake_mutex);
}

bool vm_refs_soft_seen()
{
    return ds.soft_seen != 0;
}

#define N(cls, name, sig, fn) {cls, name, sig, reinterpret_cast<void*>(fn)}

const vm_native vm_natives_ref[] = {
    N("java/lang/ref/Reference", "processPending", "()V", Reference_processPending),
    N("java/lang/Finalizer", "runFinalizers", "()V", Finalizer_runFinalizers),
    N("java/lang/Finalizer", "runPending", "()V", Finalizer_runPending),
    N("java/lang/Finalizer", "hasFinalizable", "()Z", Finalizer_hasFinalizable),
    {nullptr, nullptr, nullptr, nullptr},
};

#undef N
