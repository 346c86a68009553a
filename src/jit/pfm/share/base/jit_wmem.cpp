// Work memory pools.
//
// Everything that lives only during one compilation comes from work pools:
// bump allocation in segments of general memory, no individual frees, release
// of a whole pool at once.  Exhaustion is not reported to the caller: the
// allocator leaves the compilation by siglongjmp to the buffer named by the
// thread's compile record, so allocation sites need no checks.  The pools of
// a thread are listed on its compile record (newest first), so the driver can
// release everything after a compilation however it ended.
//
// With no compile record on the thread there is nowhere to jump to: exhaustion
// then prints a message and ends the process instead of jumping into a dead
// frame.
#include <stdlib.h>
#include <string.h>

#include "base/base.h"

namespace {

EE* current_ee() { return vm.EE != nullptr ? vm.EE() : nullptr; }

// A segment of `size` usable bytes in a block of the general allocator, or null.
work_segment* as_segment(void* block, u4 size)
{
    auto* s = static_cast<work_segment*>(block);
    if (s == nullptr)
        return nullptr;
    s->next = nullptr;
    s->size = size;
    return s;
}

work_segment* new_segment(u4 size)
{
    return as_segment(jit_mem_alloc(size + sizeof(work_segment), JMEM_SEGMENT), size);
}

void unlink_pool(thread_compile_record* rec, work_pool* pool)
{
    if (pool->newer != nullptr)
        pool->newer->older = pool->older;
    else if (rec != nullptr && rec->pools == pool)
        rec->pools = pool->older;
    if (pool->older != nullptr)
        pool->older->newer = pool->newer;
    pool->newer = pool->older = nullptr;
}

// The segments from s on and then the pool's header (when given) go back
// with one hold of the general allocator's lock (a segment links the next
// through its first word).
void free_segments(work_segment* s, work_pool* pool = nullptr)
{
    static_assert(offsetof(work_segment, next) == 0);
    jit_mem_free_linked(s, pool);
}

[[noreturn]] void exhausted(u4 size)
{
    thread_compile_record* rec = jit_compile_record(current_ee());
    if (rec != nullptr && rec->jump != nullptr)
        siglongjmp(*rec->jump, -1);
    fprintf(stderr, "JIT: work memory exhausted (%u bytes) outside a compilation\n", size);
    exit(1);
}

// The current segment cannot hold `last` + 1 bytes (the size asked for
// rounded up to a multiple of 4, less one: see jit_wmem_bump; it wraps to 0
// for a size of 0 and for sizes that round up past the largest word).  Kept
// out of jit_wmem_alloc so that the bump path, taken by nearly every
// allocation, stays a leaf that needs no set-up; it hands over `last`, not
// the size, so that the size need not stay in a register there.
[[gnu::noinline]] void* alloc_in_next_segment(work_pool* pool, u4 last)
{
    u4 size = last + 1u;
    if (size == 0)
        return nullptr;
    work_segment* cur = pool->current;
    // A later segment (left by a clear) that is large enough becomes current;
    // the too-small ones are released on the way.
    while (cur->next != nullptr) {
        work_segment* s = cur->next;
        if (s->size >= size) {
            pool->current = s;
            pool->bump = work_segment_bytes(s) + size;
            return work_segment_bytes(s);
        }
        cur->next = s->next;
        jit_mem_free(s);
        pool->seg_count--;
    }
    u4 want = size <= WMEM_SEGMENT_SIZE ? WMEM_SEGMENT_SIZE : (size > cur->size ? size : cur->size);
    work_segment* seg = new_segment(want);
    if (seg == nullptr && want != size)
        seg = new_segment(size);
    if (seg == nullptr)
        exhausted(size);
    cur->next = seg;
    pool->current = seg;
    pool->seg_count++;
    pool->bump = work_segment_bytes(seg) + size;
    return work_segment_bytes(seg);
}

} // namespace

work_pool* jit_wmem_init(u4 size)
{
    if (size == 0)
        size = WMEM_SEGMENT_SIZE;
    // The header and the first segment with one hold of the allocator's lock.
    void* first = nullptr;
    auto* pool = static_cast<work_pool*>(jit_mem_alloc_pair(sizeof(work_pool), size + sizeof(work_segment),
                                                            JMEM_SEGMENT, &first));
    if (pool == nullptr)
        return nullptr;
    work_segment* seg = as_segment(first, size);
    pool->seg_count = 1;
    pool->first = pool->current = seg;
    pool->bump = work_segment_bytes(seg);
    pool->newer = nullptr;
    pool->older = nullptr;
    thread_compile_record* rec = jit_compile_record(current_ee());
    if (rec != nullptr) {
        pool->older = rec->pools;
        if (pool->older != nullptr)
            pool->older->newer = pool;
        rec->pools = pool;
    }
    return pool;
}

void* jit_wmem_alloc(work_pool* pool, u4 size)
{
    // The bump path of jit_wmem_bump without its null answer, which would
    // cost a second test here (the bump pointer itself is never null).  A
    // size of 0 does not bump and goes to the slow path, which answers null
    // for it.
    u1* p = pool->bump;
    u4 last = (size - 1u) | 3u;
    if (last < jit_wmem_room(pool, p)) {
        pool->bump = p + last + 1u;
        return p;
    }
    return alloc_in_next_segment(pool, last);
}

void jit_wmem_free(work_pool* pool)
{
    if (pool == nullptr)
        return;
    unlink_pool(jit_compile_record(current_ee()), pool);
    free_segments(pool->first, pool);
}

void jit_wmem_clear(work_pool* pool)
{
    pool->current = pool->first;
    pool->bump = work_segment_bytes(pool->first);
}

void jit_wmem_reset(work_pool* pool)
{
    free_segments(pool->first->next);
    pool->first->next = nullptr;
    pool->seg_count = 1;
    jit_wmem_clear(pool);
}

u4 jit_wmem_pool_size(const work_pool* pool)
{
    u4 total = 0;
    for (const work_segment* s = pool->first; s != nullptr; s = s->next)
        total += s->size;
    return total;
}

void jit_wmem_clean_after_compilation(EE* ee)
{
    thread_compile_record* rec = jit_compile_record(ee);
    if (rec == nullptr)
        return;
    // Records pushed above the compile's frame marker (the pseudo frames of the
    // call-graph walk) are popped, and their placeholder code deregistered.
    // Only when the marker is really on the chain: otherwise the walk would
    // pop records that belong to the VM.  A pseudo frame's record names its
    // placeholder in its third word (its marker was on the walk's abandoned
    // frame); another record's placeholder is found from its frame's word.
    if (rec->marker != nullptr) {
        u4 marker = reinterpret_cast<u4>(rec->marker);
        bool present = false;
        for (u4 head = ee->transition; head != 0; head = *reinterpret_cast<u4*>(head) & ~TR_TAG_MASK) {
            if ((reinterpret_cast<u4*>(head)[1] & ~1u) == marker) {
                present = true;
                break;
            }
        }
        while (present && ee->transition != 0) {
            u4* record = reinterpret_cast<u4*>(ee->transition);
            u4 at = record[1] & ~1u;
            if (at == marker)
                break;
            rcc* placeholder = record[2] != 0 ? reinterpret_cast<rcc*>(record[2])
                                              : search_committed_code0(*reinterpret_cast<u4*>(at));
            if (placeholder != nullptr)
                deregister_committed_code(&placeholder, 1);
            ee->transition = record[0] & ~TR_TAG_MASK;
        }
    }
    while (rec->pools != nullptr) {
        work_pool* pool = rec->pools;
        unlink_pool(rec, pool);
        free_segments(pool->first, pool);
    }
}

void jit_wmem_free_newer_than(EE* ee, work_pool* keep)
{
    thread_compile_record* rec = jit_compile_record(ee);
    if (rec == nullptr)
        return;
    while (rec->pools != nullptr && rec->pools != keep) {
        work_pool* pool = rec->pools;
        unlink_pool(rec, pool);
        free_segments(pool->first, pool);
    }
}
