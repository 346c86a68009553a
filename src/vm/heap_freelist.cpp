// The heap's free-space bookkeeping: size-segregated free lists, the
// object-start bitmap and the sweep that rebuilds the lists.
//
// Blocks start at 4 mod 8 (the pre-header word, then the object at 8 mod 8)
// and their sizes are multiples of 8.  Bit k of the bitmap stands for the
// block that starts at arena start + 4 + 8k; it is set while an allocated
// block starts there.  Free chunks keep two words at their start: the next
// chunk of their list and their size (a chunk is at least 8 bytes).
//
// Chunks of up to 2 KB sit on one list per 8-byte size; bigger ones on one
// list in address order, served first fit by carving from the front (the
// remainder keeps the chunk's place).  The sweep does not free block by
// block: it rebuilds every list from the gaps between the blocks it keeps,
// so neighbouring dead blocks and free chunks coalesce by construction.
// The collector's mark bits sit in a second bitmap of the same shape; the
// sweep works a bitmap word at a time: the marked blocks are the kept ones,
// so the mark words become the start words (dead blocks lose their bits,
// live blocks of allocation buffers gain theirs), and the next kept block
// after a gap is found with a bit scan that steps over whole empty words.
//
// Nothing here locks, allocates or calls the C library beyond memset: the
// sweep runs while the other threads are stopped.
#include <cstring>

#include "vm.h"

namespace {

static_assert(sizeof(free_chunk) == HS_GRANULE);

inline u4 bit_index(const heap_space* hs, const u1* block)
{
    return static_cast<u4>(block - hs->start - 4) / HS_GRANULE;
}

inline u1* block_of_bit(const heap_space* hs, u4 k)
{
    return hs->start + 4 + k * HS_GRANULE;
}

inline free_chunk* chunk_at(u1* p) { return reinterpret_cast<free_chunk*>(p); }

void push_small(heap_space* hs, u1* block, u4 size)
{
    free_chunk* c = chunk_at(block);
    c->size = size;
    c->next = hs->small[size / HS_GRANULE];
    hs->small[size / HS_GRANULE] = c;
}

// A chunk of `size` bytes at `block` on its list; large chunks are linked
// after `*tail` (address order during a rebuild) or at the list head.
void add_chunk(heap_space* hs, u1* block, u4 size, free_chunk*** tail)
{
    if (size < HS_GRANULE)
        return;
    hs->free_bytes += size;
    if (size <= HS_SMALL_MAX) {
        push_small(hs, block, size);
        return;
    }
    free_chunk* c = chunk_at(block);
    c->size = size;
    if (tail) {
        c->next = nullptr;
        **tail = c;
        *tail = &c->next;
    } else {
        c->next = hs->large;
        hs->large = c;
    }
}

// Free space in [a, b) that the reserved ranges (sorted, disjoint) leave over.
struct gap_emitter {
    heap_space* hs;
    const hs_range* reserved;
    u4 nreserved;
    u4 r;
    free_chunk** tail;

    void emit(u1* a, u1* b)
    {
        while (r < nreserved && reserved[r].end <= a)
            r++;
        for (u4 i = r; i < nreserved && reserved[i].start < b; i++) {
            if (reserved[i].start > a)
                add_chunk(hs, a, static_cast<u4>(reserved[i].start - a), &tail);
            if (reserved[i].end > a)
                a = reserved[i].end;
            if (a >= b)
                return;
        }
        if (a < b)
            add_chunk(hs, a, static_cast<u4>(b - a), &tail);
    }
};

}  // namespace

u1* hs_limit(const heap_space* hs)
{
    u4 span = static_cast<u4>(hs->end - hs->start);
    return hs->start + 4 + ((span - 4) & ~(HS_GRANULE - 1));
}

u4 hs_bitmap_bytes(u4 arena_bytes)
{
    u4 bits = arena_bytes / HS_GRANULE + 1;
    return ((bits + 31) / 32) * 4;
}

void hs_init(heap_space* hs, u1* start, u4 size, u4* bitmap, u4* marks)
{
    std::memset(hs, 0, sizeof *hs);
    hs->start = start;
    hs->end = start + size;
    hs->bitmap = bitmap;
    hs->marks = marks;
    std::memset(bitmap, 0, hs_bitmap_bytes(size));
    std::memset(marks, 0, hs_bitmap_bytes(size));
    u1* first = start + 4;
    add_chunk(hs, first, static_cast<u4>(hs_limit(hs) - first), nullptr);
}

u1* hs_alloc(heap_space* hs, u4 size)
{
    if (size < HS_GRANULE || (size & (HS_GRANULE - 1)) != 0)
        return nullptr;
    if (size <= HS_SMALL_MAX) {
        for (u4 i = size / HS_GRANULE; i <= HS_SMALL_MAX / HS_GRANULE; i++) {
            free_chunk* c = hs->small[i];
            if (!c)
                continue;
            hs->small[i] = c->next;
            hs->free_bytes -= i * HS_GRANULE;
            u1* block = reinterpret_cast<u1*>(c);
            add_chunk(hs, block + size, i * HS_GRANULE - size, nullptr);
            return block;
        }
    }
    for (free_chunk** p = &hs->large; *p; p = &(*p)->next) {
        free_chunk* c = *p;
        if (c->size < size)
            continue;
        u4 rest = c->size - size;
        u1* block = reinterpret_cast<u1*>(c);
        free_chunk* next = c->next;
        hs->free_bytes -= c->size;
        if (rest > HS_SMALL_MAX) {
            // The remainder keeps the chunk's place in the address order.
            free_chunk* r = chunk_at(block + size);
            r->next = next;
            r->size = rest;
            *p = r;
            hs->free_bytes += rest;
        } else {
            *p = next;
            add_chunk(hs, block + size, rest, nullptr);
        }
        return block;
    }
    return nullptr;
}

u1* hs_alloc_large_chunk(heap_space* hs, u4 max_size, u4 min_size, u4* got)
{
    free_chunk* c = hs->large;
    if (!c || c->size < min_size)
        return nullptr;
    u4 take = c->size < max_size ? c->size : max_size;
    // Leave no remainder too small to be a chunk of its own list.
    if (c->size - take <= HS_SMALL_MAX)
        take = c->size;
    *got = take;
    return hs_alloc(hs, take);
}

void hs_free(heap_space* hs, u1* block, u4 size)
{
    add_chunk(hs, block, size, nullptr);
}

void hs_set_start(heap_space* hs, u1* block)
{
    u4 k = bit_index(hs, block);
    __atomic_or_fetch(&hs->bitmap[k / 32], 1u << (k % 32), __ATOMIC_RELEASE);
}

void hs_clear_start(heap_space* hs, u1* block)
{
    u4 k = bit_index(hs, block);
    __atomic_and_fetch(&hs->bitmap[k / 32], ~(1u << (k % 32)), __ATOMIC_RELAXED);
}

bool hs_is_start(const heap_space* hs, const u1* block)
{
    if (block < hs->start + 4 || block >= hs->end || ((block - hs->start - 4) & (HS_GRANULE - 1)))
        return false;
    u4 k = bit_index(hs, block);
    return (__atomic_load_n(&hs->bitmap[k / 32], __ATOMIC_ACQUIRE) >> (k % 32)) & 1;
}

u1* hs_find_start(const heap_space* hs, const u1* addr, u4 max_back)
{
    if (addr < hs->start + 4 || addr >= hs->end)
        return nullptr;
    u4 k = bit_index(hs, addr);
    u4 lowest = max_back / HS_GRANULE >= k ? 0 : k - max_back / HS_GRANULE;
    u4 w = k / 32;
    u4 bits = hs->bitmap[w] & (0xFFFFFFFFu >> (31 - k % 32));
    for (;;) {
        if (bits) {
            u4 found = w * 32 + (31 - static_cast<u4>(__builtin_clz(bits)));
            return found >= lowest ? block_of_bit(hs, found) : nullptr;
        }
        if (w == 0 || w * 32 <= lowest)
            return nullptr;
        bits = hs->bitmap[--w];
    }
}

void hs_clear_marks(heap_space* hs)
{
    std::memset(hs->marks, 0, hs_bitmap_bytes(static_cast<u4>(hs->end - hs->start)));
}

bool hs_mark(heap_space* hs, const u1* block)
{
    u4 k = bit_index(hs, block);
    u4 bit = 1u << (k % 32);
    u4& word = hs->marks[k / 32];
    if (word & bit)
        return false;
    word |= bit;
    return true;
}

bool hs_is_marked(const heap_space* hs, const u1* block)
{
    if (block < hs->start + 4 || block >= hs->end)
        return false;
    u4 k = bit_index(hs, block);
    return (hs->marks[k / 32] >> (k % 32)) & 1;
}

void hs_sweep(heap_space* hs, const hs_range* reserved, u4 nreserved, u4 (*block_size)(u1* block, void* arg),
              void* arg)
{
    std::memset(hs->small, 0, sizeof hs->small);
    hs->large = nullptr;
    hs->free_bytes = 0;
    gap_emitter gaps = {hs, reserved, nreserved, 0, &hs->large};
    u1* limit = hs_limit(hs);
    u4 nbits = bit_index(hs, limit);            // no block starts at or past limit
    u4 nwords = (nbits + 31) / 32;
    u4* starts = hs->bitmap;
    const u4* marks = hs->marks;
    for (u4 w = 0; w < nwords; w++)
        starts[w] = marks[w];
    // From the cursor (the end of the last kept block, a granule start) to
    // the next start bit is free.
    u1* cursor = hs->start + 4;
    for (;;) {
        u4 from = bit_index(hs, cursor);
        if (from >= nbits)
            break;
        u4 w = from / 32;
        u4 bits = starts[w] & (~0u << (from % 32));
        while (!bits && ++w < nwords)
            bits = starts[w];
        if (!bits)
            break;
        u4 k = w * 32 + static_cast<u4>(__builtin_ctz(bits));
        if (k >= nbits)
            break;
        u1* block = block_of_bit(hs, k);
        if (block > cursor)
            gaps.emit(cursor, block);
        cursor = block + block_size(block, arg);
        if (cursor <= block)
            cursor = block + HS_GRANULE;        // never stall on a broken header
    }
    if (cursor < limit)
        gaps.emit(cursor, limit);
}
