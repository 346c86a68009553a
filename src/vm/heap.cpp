// Memory: the metadata arena and the phase-1 bump heap.
//
// Metadata arena: mmap'd chunks, bump allocation, 8-byte alignment, zeroed,
// never freed and never moved (compiled code embeds the addresses of class,
// method and field blocks, constant-pool slots and method tables).  The first
// chunk is aligned to 16 MB and its first bytes are set aside for the method
// table of java/lang/Class: that address then has bit 23 clear, so the byte
// at class block + 2 never has bit 7 set (compiled checkcast omits its null
// test when that bit is set).
//
// Heap: one reservation of -Xmx bytes managed by free lists and an
// object-start bitmap (heap_freelist.cpp) and collected by a non-moving
// mark-sweep (gc.cpp).  Object pointers are 8-aligned and their blocks start 4
// bytes earlier with the pre-header word; block sizes are multiples of 8, so
// every block starts at 4 mod 8.  Blocks are zeroed when handed out.
//
// Each Java thread allocates small blocks from its own buffer (EE+0x4C/0x50,
// start at EE+0x68) without a lock or an atomic instruction: a buffer is
// zeroed once when handed out, and its blocks set no start bits.  When the
// buffer is given up (a refill, the thread's end) or a collection starts,
// the part used since it was last accounted for (EE+0x70 says how far)
// goes on the pending list: ranges of blocks laid end to end whose starts
// are not in the bitmap.  A collection needs the starts of few of them: a
// field or a precise root names a block start itself (a reference into a
// pending range is taken as one), and only a conservative word that falls
// in a pending range makes the collector walk that range's headers into the
// bitmap.  The sweep then makes the start bits the mark bits, so the list
// is empty after every collection, and allocation never walks its blocks.
// The buffers come from the large free chunks.  Everything else, and every refill, takes the heap lock; when the
// lists cannot serve, the thread collects (holding the lock) and retries.
// The quick entry of compiled code uses only the buffer (and a refill when
// the lock is free at once): it never waits and never collects.  Compiled
// code also bumps the buffer itself (GC vector word 20 gives it the offsets
// of alloc_pos and alloc_end): it writes the header of its block first and
// moves alloc_pos last, as buffer_alloc does, so the collector's walk of the
// headers finds every block it passes whole.
#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm.h"

namespace {

constexpr u4 META_FIRST_ALIGN = 16u << 20;     // bit 23 of the first chunk's start is 0
constexpr u4 META_CHUNK = 4u << 20;
constexpr u4 META_CLASS_MT_RESERVE = 4096;     // up to 1023 method-table slots

constinit pthread_mutex_t meta_lock = PTHREAD_MUTEX_INITIALIZER;
constinit u1* meta_pos = nullptr;
constinit u1* meta_end = nullptr;
constinit u1* meta_class_mt = nullptr;         // reserved area, 0 once handed out
constinit method_table* class_methodtable = nullptr;
constinit classblock** unpatched = nullptr;   // class blocks made before Class was linked
constinit u4 nunpatched = 0;
constinit u4 unpatched_capacity = 0;

// Heap, under heap_lock except for the allocation-buffer fast path (which
// touches only its own buffer).  A collection runs with the lock held.
constinit pthread_mutex_t heap_lock = PTHREAD_MUTEX_INITIALIZER;
constinit heap_space heap = {};
constinit u4 tlab_size = 0;
constinit u4 max_block = 0;                     // largest block off the lists
constinit u4 stress_interval = 0;               // ORVA_GC_STRESS: collect every Nth allocation
constinit u4 stress_count = 0;
// The pending list: block ranges [start, end) of allocation buffers whose
// starts are not in the bitmap, appended under the heap lock, sorted when a
// collection starts, emptied by its sweep.  A walked range is left empty.
// Mapped at start-up with a range per KB of heap (a buffer is a large
// chunk, over HS_SMALL_MAX bytes, or the front of one); were it ever full, a
// range would be walked at once instead.
constinit hs_range* pending = nullptr;
constinit u4 npending = 0;
constinit u4 pending_capacity = 0;
constinit bool pending_sorted = true;
// The quick entry met the stress interval: this thread's slow path collects.
constinit thread_local bool tl_stress_pending = false;

[[noreturn]] void meta_exhausted(size_t bytes)
{
    std::fprintf(stderr, "Internal VM error: cannot map %lu bytes of class metadata\n",
                 static_cast<unsigned long>(bytes));
    std::abort();
}

// Maps `bytes` aligned to `align` (a power of two), trimming the slack.
u1* map_aligned(size_t bytes, size_t align)
{
    size_t span = bytes + align;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                   -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    uintptr_t raw = reinterpret_cast<uintptr_t>(p);
    uintptr_t start = (raw + align - 1) & ~(uintptr_t)(align - 1);
    if (start > raw)
        munmap(p, start - raw);
    uintptr_t tail = start + bytes;
    if (raw + span > tail)
        munmap(reinterpret_cast<void*>(tail), raw + span - tail);
    return reinterpret_cast<u1*>(start);
}

// Called with meta_lock held.
void meta_first_chunk_locked()
{
    u1* base = map_aligned(META_CHUNK, META_FIRST_ALIGN);
    if (!base)
        meta_exhausted(META_CHUNK);
    meta_class_mt = base;
    meta_pos = base + META_CLASS_MT_RESERVE;
    meta_end = base + META_CHUNK;
}

}  // namespace

void* vm_meta_alloc(size_t bytes)
{
    bytes = (bytes + 7) & ~static_cast<size_t>(7);
    if (bytes == 0)
        bytes = 8;
    pthread_mutex_lock(&meta_lock);
    if (!meta_pos)
        meta_first_chunk_locked();
    if (static_cast<size_t>(meta_end - meta_pos) < bytes) {
        size_t chunk = bytes > META_CHUNK / 4 ? (bytes + 4095) & ~static_cast<size_t>(4095) : META_CHUNK;
        u1* base = map_aligned(chunk, 4096);
        if (!base) {
            pthread_mutex_unlock(&meta_lock);
            meta_exhausted(bytes);
        }
        if (chunk != META_CHUNK) {
            // A large block gets its own mapping; the current chunk goes on.
            pthread_mutex_unlock(&meta_lock);
            return base;
        }
        meta_pos = base;
        meta_end = base + chunk;
    }
    u1* p = meta_pos;
    meta_pos += bytes;
    pthread_mutex_unlock(&meta_lock);
    return p;
}

char* vm_meta_strdup(const char* s)
{
    size_t n = std::strlen(s) + 1;
    char* d = static_cast<char*>(vm_meta_alloc(n));
    std::memcpy(d, s, n);
    return d;
}

void* vm_meta_alloc_class_methodtable(size_t bytes)
{
    pthread_mutex_lock(&meta_lock);
    if (!meta_pos)
        meta_first_chunk_locked();
    u1* p = nullptr;
    if (meta_class_mt && bytes <= META_CLASS_MT_RESERVE) {
        p = meta_class_mt;
        meta_class_mt = nullptr;
    }
    pthread_mutex_unlock(&meta_lock);
    return p;
}

classblock* vm_meta_alloc_classblock()
{
    // 8 bytes in front: the pre-header word at cb-4, and cb itself 8-aligned
    // like every object pointer.
    u1* block = static_cast<u1*>(vm_meta_alloc(CB_SIZE + 8));
    classblock* cb = reinterpret_cast<classblock*>(block + 8);
    for (;;) {
        pthread_mutex_lock(&meta_lock);
        if (class_methodtable) {
            cb->class_methodtable = class_methodtable;
            break;
        }
        if (nunpatched < unpatched_capacity) {
            unpatched[nunpatched++] = cb;
            break;
        }
        // Grow the list outside the lock (vm_meta_alloc takes it).
        u4 cap = unpatched_capacity ? unpatched_capacity * 2 : 64;
        pthread_mutex_unlock(&meta_lock);
        auto* grown = static_cast<classblock**>(vm_meta_alloc(cap * sizeof(classblock*)));
        pthread_mutex_lock(&meta_lock);
        if (cap > unpatched_capacity) {
            if (nunpatched)
                std::memcpy(grown, unpatched, nunpatched * sizeof(classblock*));
            unpatched = grown;
            unpatched_capacity = cap;
        }
        pthread_mutex_unlock(&meta_lock);
    }
    pthread_mutex_unlock(&meta_lock);
    return cb;
}

void vm_patch_classblock_word0(method_table* class_mt)
{
    pthread_mutex_lock(&meta_lock);
    class_methodtable = class_mt;
    for (u4 i = 0; i < nunpatched; i++)
        unpatched[i]->class_methodtable = class_mt;
    nunpatched = 0;
    pthread_mutex_unlock(&meta_lock);
}

void vm_heap_init(u4 heap_bytes)
{
    if (heap.start)
        return;
    heap_bytes = (heap_bytes + 4095) & ~4095u;
    if (heap_bytes < (1u << 20))
        heap_bytes = 1u << 20;
    void* p = mmap(nullptr, heap_bytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    u4 bitmap_bytes = hs_bitmap_bytes(heap_bytes);
    // The start bitmap, then the collector's mark bitmap.
    void* bm = mmap(nullptr, 2 * bitmap_bytes, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED || bm == MAP_FAILED || !vm_gc_init(heap_bytes)) {
        std::fprintf(stderr, "Error: could not reserve %u bytes for the object heap\n", heap_bytes);
        std::exit(1);
    }
    hs_init(&heap, static_cast<u1*>(p), heap_bytes, static_cast<u4*>(bm), static_cast<u4*>(bm) + bitmap_bytes / 4);
    // Allocation buffers of 1/256 of the heap, between 4 KB and 32 KB, so
    // that a few threads cannot hold a small heap's space in reserve.
    tlab_size = heap_bytes / 256;
    tlab_size = tlab_size < 4096 ? 4096 : tlab_size > 32768 ? 32768 : tlab_size;
    max_block = tlab_size;
    pending_capacity = heap_bytes / 1024 + 1024;
    void* pl = mmap(nullptr, pending_capacity * sizeof(hs_range), PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (pl == MAP_FAILED)
        pending_capacity = 0;
    else
        pending = static_cast<hs_range*>(pl);
    if (const char* e = std::getenv("ORVA_GC_STRESS"))
        stress_interval = static_cast<u4>(std::strtoul(e, nullptr, 10));
    // The metadata arena's first chunk is made now, before any class block,
    // so that the Class method-table reserve is its first allocation.
    pthread_mutex_lock(&meta_lock);
    if (!meta_pos)
        meta_first_chunk_locked();
    pthread_mutex_unlock(&meta_lock);
}

namespace {

// A fresh block: zeroed, header written, and only then its bitmap bit set, so
// that the collector never finds a started block without its header.
jref init_block(u1* block, u4 size, u4 word0, u4 flags)
{
    std::memset(block, 0, size);
    jref o = reinterpret_cast<jref>(block + 4);
    o->word0 = word0;
    o->lockword = flags & LOCK_HDR_MASK;
    hs_set_start(&heap, block);
    return o;
}

// Owner thread only, no lock, no atomic read-modify-write.  A buffer is
// zeroed when it is handed out, so a block needs only its header; the
// header is written before alloc_pos moves past it (a release store), so
// every block below alloc_pos is whole even in a thread stopped half-way.
// Buffer blocks set no start bits: see pend_buffer.
jref buffer_alloc(EE* ee, u4 size, u4 word0, u4 flags)
{
    u4 pos = ee->alloc_pos;
    if (ee->alloc_end - pos < size || pos == 0)
        return nullptr;
    jref o = reinterpret_cast<jref>(pos + 4);
    o->word0 = word0;
    o->lockword = flags & LOCK_HDR_MASK;
    __atomic_store_n(&ee->alloc_pos, pos + size, __ATOMIC_RELEASE);
    return o;
}

// Sets the start bits of the blocks laid end to end in [at, pos), one
// bitmap word at a time, stopping at a header that cannot be a block's.
// Heap lock held or the world stopped: every other writer of the bitmap
// holds the lock.
void publish_range(u4 at, u4 pos)
{
    u4 word = ~0u;
    u4 bits = 0;
    while (at < pos) {
        u4 k = (at - reinterpret_cast<u4>(heap.start) - 4) / HS_GRANULE;
        if (k / 32 != word) {
            if (bits)
                heap.bitmap[word] |= bits;
            word = k / 32;
            bits = 0;
        }
        bits |= 1u << (k % 32);
        u4 size = vm_block_size(reinterpret_cast<u1*>(at));
        if (size < 16 || size > pos - at)
            break;                              // not a block: leave the rest alone
        at += size;
    }
    if (bits)
        heap.bitmap[word] |= bits;
}

void add_pending(u4 from, u4 to)
{
    if (from >= to)
        return;
    if (npending >= pending_capacity) {
        publish_range(from, to);
        return;
    }
    pending[npending++] = {reinterpret_cast<u1*>(from), reinterpret_cast<u1*>(to)};
    pending_sorted = false;
}

// The part of ee's buffer used since it was last accounted for goes on the
// pending list.  The owner holding the heap lock, or the world stopped.
void pend_buffer(EE* ee)
{
    u4 pos = __atomic_load_n(&ee->alloc_pos, __ATOMIC_ACQUIRE);
    u4 at = ee->alloc_scanned;
    if (at < ee->alloc_start || at > pos)
        at = ee->alloc_start;
    if (!at)
        return;
    add_pending(at, pos);
    ee->alloc_scanned = pos;
}

// Index of the last pending range starting at or below p, or -1.  Sorted.
int pending_at_or_below(const u1* p)
{
    int lo = 0, hi = static_cast<int>(npending);
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (pending[mid].start <= p)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo - 1;
}

void walk_pending(u4 i)
{
    publish_range(reinterpret_cast<u4>(pending[i].start), reinterpret_cast<u4>(pending[i].end));
    pending[i].end = pending[i].start;
}

// A new allocation buffer for `ee` holding at least `size` bytes, zeroed;
// the old one's used part goes on the pending list and its rest back to the
// lists.  Heap lock held.
bool refill_buffer_locked(EE* ee, u4 size)
{
    u4 got = 0;
    u1* chunk = hs_alloc_large_chunk(&heap, tlab_size, size, &got);
    if (!chunk)
        return false;
    pend_buffer(ee);
    if (ee->alloc_end > ee->alloc_pos && ee->alloc_pos)
        hs_free(&heap, reinterpret_cast<u1*>(ee->alloc_pos), ee->alloc_end - ee->alloc_pos);
    std::memset(chunk, 0, got);
    ee->alloc_start = ee->alloc_scanned = reinterpret_cast<u4>(chunk);
    ee->alloc_end = reinterpret_cast<u4>(chunk) + got;
    __atomic_store_n(&ee->alloc_pos, reinterpret_cast<u4>(chunk), __ATOMIC_RELEASE);
    return true;
}

// Heap lock held: a buffer for small blocks, the lists for the others.
jref alloc_locked(EE* ee, u4 size, u4 word0, u4 flags)
{
    if (ee && size <= tlab_size / 4) {
        jref o = buffer_alloc(ee, size, word0, flags);
        if (o || (refill_buffer_locked(ee, size) && (o = buffer_alloc(ee, size, word0, flags))))
            return o;
    }
    u1* block = hs_alloc(&heap, size);
    if (!block)
        return nullptr;
    if (size > max_block)
        __atomic_store_n(&max_block, size, __ATOMIC_RELEASE);
    return init_block(block, size, word0, flags);
}

bool stress_due()
{
    return stress_interval && __atomic_add_fetch(&stress_count, 1u, __ATOMIC_RELAXED) % stress_interval == 0;
}

}  // namespace

jref vm_heap_alloc(u4 size, u4 word0, u4 flags)
{
    if (size < 16 || (size & 7) != 0 || !heap.start)
        return nullptr;
    EE* ee = vm_current_ee();
    bool collect_now = ee && (stress_due() || tl_stress_pending);
    if (ee && !collect_now) {
        if (jref o = buffer_alloc(ee, size, word0, flags))
            return o;
    }
    tl_stress_pending = false;
    pthread_mutex_lock(&heap_lock);
    if (collect_now)
        vm_gc_collect_locked(ee, VM_GC_STRESS);
    jref o = alloc_locked(ee, size, word0, flags);
    if (!o && ee) {
        // Only a Java thread can stop the others and have its stack scanned.
        vm_gc_collect_locked(ee, VM_GC_ALLOCATION);
        o = alloc_locked(ee, size, word0, flags);
        if (!o && vm_refs_soft_seen()) {
            // Softly reachable objects go before an OutOfMemoryError.
            vm_gc_collect_locked(ee, VM_GC_CLEAR_SOFT);
            o = alloc_locked(ee, size, word0, flags);
        }
    }
    pthread_mutex_unlock(&heap_lock);
    return o;
}

jref vm_heap_alloc_quick(EE* ee, u4 size, u4 word0, u4 flags)
{
    if (stress_due()) {
        tl_stress_pending = true;               // the slow path collects
        return nullptr;
    }
    if (jref o = buffer_alloc(ee, size, word0, flags))
        return o;
    if (size > tlab_size / 4 || pthread_mutex_trylock(&heap_lock) != 0)
        return nullptr;
    jref o = refill_buffer_locked(ee, size) ? buffer_alloc(ee, size, word0, flags) : nullptr;
    pthread_mutex_unlock(&heap_lock);
    return o;
}

void vm_heap_pend_buffer(EE* ee)
{
    pend_buffer(ee);
}

void vm_heap_pending_publish()
{
    for (u4 i = 0; i < npending; i++)
        walk_pending(i);
    npending = 0;
    pending_sorted = true;
}

void vm_heap_pending_sort()
{
    if (!pending_sorted)
        std::sort(pending, pending + npending, [](const hs_range& a, const hs_range& b) { return a.start < b.start; });
    pending_sorted = true;
}

bool vm_heap_pending_block(const u1* block)
{
    if (!npending || ((block - heap.start - 4) & (HS_GRANULE - 1)))
        return false;
    int i = pending_at_or_below(block);
    return i >= 0 && block < pending[i].end;
}

void vm_heap_pending_resolve(const u1* p)
{
    if (!npending)
        return;
    // p may be the end of one range and the start of the next.
    int i = pending_at_or_below(p);
    for (int j = i; j >= 0 && j >= i - 1; j--) {
        if (p <= pending[j].end && pending[j].end > pending[j].start)
            walk_pending(static_cast<u4>(j));
    }
}

void vm_heap_pending_clear()
{
    npending = 0;
    pending_sorted = true;
}

void vm_heap_retire_buffer(EE* ee)
{
    pthread_mutex_lock(&heap_lock);
    pend_buffer(ee);
    if (ee->alloc_end > ee->alloc_pos && ee->alloc_pos)
        hs_free(&heap, reinterpret_cast<u1*>(ee->alloc_pos), ee->alloc_end - ee->alloc_pos);
    ee->alloc_start = ee->alloc_scanned = ee->alloc_end = 0;
    __atomic_store_n(&ee->alloc_pos, 0u, __ATOMIC_RELEASE);
    pthread_mutex_unlock(&heap_lock);
}

void vm_heap_lock() { pthread_mutex_lock(&heap_lock); }
bool vm_heap_trylock() { return pthread_mutex_trylock(&heap_lock) == 0; }
void vm_heap_unlock() { pthread_mutex_unlock(&heap_lock); }
heap_space* vm_heap_space() { return &heap; }
u4 vm_heap_max_block() { return __atomic_load_n(&max_block, __ATOMIC_ACQUIRE); }

u4 vm_block_size(u1* block)
{
    jref o = reinterpret_cast<jref>(block + 4);
    if (o->lockword & LOCK_HDR_ARRAY)
        return vm_array_block_size(vm_array_type(o), vm_array_length(o));
    auto* mt = reinterpret_cast<method_table*>(o->word0);
    return vm_object_block_size(mt->classdescriptor);
}

u4 vm_object_block_size(classblock* cb)
{
    return (static_cast<u4>(cb->instance_size) + 19) & ~7u;
}

u4 vm_array_block_size(int type, s4 length)
{
    uint64_t data = static_cast<uint64_t>(static_cast<u4>(length)) * vm_type_size(type);
    if (type == T_REFERENCE)
        data += 4;                               // trailing element-class word
    uint64_t size = (data + 19) & ~static_cast<uint64_t>(7);
    return size > 0xFFFFFFF0u ? 0xFFFFFFF8u : static_cast<u4>(size);
}

jref vm_alloc_object_noraise(classblock* cb)
{
    jref o = vm_heap_alloc(vm_object_block_size(cb), reinterpret_cast<u4>(cb->methodtable), 0);
    if (o && cb->alloc_hook == ALLOC_HOOK_FINALIZE)
        vm_finalizer_register(o);
    return o;
}

jref vm_alloc_array_noraise(int type, s4 length)
{
    if (length < 0)
        return nullptr;
    return vm_heap_alloc(vm_array_block_size(type, length), static_cast<u4>(length),
                         static_cast<u4>((type & 31) * 8 | LOCK_HDR_ARRAY));
}

jref vm_new_object(EE* ee, classblock* cb)
{
    jref o = vm_alloc_object_noraise(cb);
    if (!o) {
        char name[256];
        vm_throw(ee, "java/lang/OutOfMemoryError", vm_class_name_dotted(cb, name, sizeof name));
    }
    return o;
}

jref vm_new_array(EE* ee, int type, s4 length)
{
    if (length < 0) {
        vm_throw(ee, "java/lang/NegativeArraySizeException", nullptr);
        return nullptr;
    }
    jref o = vm_alloc_array_noraise(type, length);
    if (!o)
        vm_throw(ee, "java/lang/OutOfMemoryError", nullptr);
    return o;
}

jref vm_new_object_array(EE* ee, classblock* element_class, s4 length)
{
    jref o = vm_new_array(ee, T_REFERENCE, length);
    if (o)
        vm_array_element_class(o) = element_class;
    return o;
}

namespace {

jref new_multi(EE* ee, classblock* cb, int ndims, const s4* dims)
{
    if (cb->type_code != T_REFERENCE)
        return vm_new_array(ee, cb->type_code, dims[0]);
    jref a = vm_new_object_array(ee, cb->element_class, dims[0]);
    if (!a || ndims == 1)
        return a;
    u4* elems = vm_array_elems<u4>(a);
    for (s4 i = 0; i < dims[0]; i++) {
        jref sub = new_multi(ee, cb->element_class, ndims - 1, dims + 1);
        if (!sub)
            return nullptr;
        elems[i] = reinterpret_cast<u4>(sub);
    }
    return a;
}

}  // namespace

jref vm_new_multi_array(EE* ee, classblock* cb, int ndims, const s4* dims)
{
    for (int i = 0; i < ndims; i++) {
        if (dims[i] < 0) {
            vm_throw(ee, "java/lang/NegativeArraySizeException", nullptr);
            return nullptr;
        }
    }
    if (ndims < 1 || !(cb->state & CS_ARRAY) || static_cast<u4>(ndims) > cb->dimensions) {
        vm_throw(ee, "java/lang/InternalError", "bad multianewarray dimensions");
        return nullptr;
    }
    return new_multi(ee, cb, ndims, dims);
}

bool vm_heap_contains(const void* p)
{
    const u1* b = static_cast<const u1*>(p);
    return b >= heap.start && b < heap.end;
}

u4 vm_heap_used()
{
    return heap.start ? vm_heap_capacity() - __atomic_load_n(&heap.free_bytes, __ATOMIC_RELAXED) : 0;
}

u4 vm_heap_capacity()
{
    return static_cast<u4>(heap.end - heap.start);
}

bool vm_gc_stressed() { return stress_interval != 0; }

void vm_heap_bounds(u4* start, u4* end)
{
    *start = reinterpret_cast<u4>(heap.start);
    *end = reinterpret_cast<u4>(heap.end);
}

u4 vm_identity_hash(jref o)
{
    static constinit u4 hash_state = 0x2545F491u;
    u4* pre = &vm_preheader(o);
    u4 old = __atomic_load_n(pre, __ATOMIC_RELAXED);
    if (old & PREHDR_HASHED)
        return old & PREHDR_HASH_MASK;
    // Weyl sequence through a xorshift mix; any non-zero 29-bit value will do.
    u4 h;
    do {
        u4 x = __atomic_add_fetch(&hash_state, 0x9E3779B9u, __ATOMIC_RELAXED);
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        x ^= x >> 16;
        h = x & PREHDR_HASH_MASK;
    } while (h == 0);
    // The contention flag may change under us: only our bits are added.
    while (!(old & PREHDR_HASHED)) {
        if (__atomic_compare_exchange_n(pre, &old, old | PREHDR_HASHED | h, true, __ATOMIC_ACQ_REL,
                                        __ATOMIC_RELAXED))
            return h;
    }
    return old & PREHDR_HASH_MASK;
}
