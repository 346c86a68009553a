// jni_globals.cpp - JNI global and weak global references.
//
// A global reference is the address of a slot in a chunk that never moves
// (handles must stay valid until deleted), so a reference is used exactly
// like a local one (vm_deref).  Slots of deleted references go on a free
// list threaded through the slots themselves, tagged with bit 0 (objects are
// 4 mod 8, so a live slot never has bit 0 set).
//
// The collector reads the strong table as precise roots with the world
// stopped; it reads the chunk list without the table lock (a chunk is
// linked only after it is filled with free slots, and a slot is written
// with one store), so a thread stopped inside NewGlobalRef never leaves a
// half-made entry behind.  Weak slots are not roots: after marking, a weak
// slot whose object was not marked is cleared, so the reference reads as
// null (IsSameObject(weak, 0) is then true).
#include <pthread.h>

#include <cstdlib>

#include "vm.h"

namespace {

constexpr u4 SLOTS_PER_CHUNK = 1024;
constexpr u4 FREE_TAG = 1;          // bit 0 of a free slot: the rest links the next free slot

struct ref_chunk {
    ref_chunk* next;
    u4 slots[SLOTS_PER_CHUNK];
};

struct ref_table {
    ref_chunk* chunks;
    u4* free_slot;                  // first free slot, 0 when none
    u4 live;                        // slots in use
};

constinit ref_table strong = {};
constinit ref_table weak = {};
constinit pthread_mutex_t table_mutex = PTHREAD_MUTEX_INITIALIZER;

bool slot_in_use(u4 v) { return (v & FREE_TAG) == 0; }

// Links a chunk of free slots at the head of the table.
bool grow(ref_table* t)
{
    auto* c = static_cast<ref_chunk*>(std::malloc(sizeof(ref_chunk)));
    if (!c)
        return false;
    for (u4 i = 0; i < SLOTS_PER_CHUNK; i++) {
        u4 next = i + 1 < SLOTS_PER_CHUNK ? reinterpret_cast<u4>(&c->slots[i + 1]) : reinterpret_cast<u4>(t->free_slot);
        c->slots[i] = next | FREE_TAG;
    }
    t->free_slot = &c->slots[0];
    c->next = t->chunks;
    __atomic_store_n(&t->chunks, c, __ATOMIC_RELEASE);
    return true;
}

jhandle new_ref(ref_table* t, jref o)
{
    if (!o)
        return nullptr;
    pthread_mutex_lock(&table_mutex);
    if (!t->free_slot && !grow(t)) {
        pthread_mutex_unlock(&table_mutex);
        return nullptr;
    }
    u4* slot = t->free_slot;
    u4 link = *slot & ~FREE_TAG;
    t->free_slot = link ? reinterpret_cast<u4*>(link) : nullptr;
    __atomic_store_n(slot, reinterpret_cast<u4>(o), __ATOMIC_RELEASE);
    t->live++;
    pthread_mutex_unlock(&table_mutex);
    return slot;
}

// A handle that is not a slot of the table, or one already deleted, is
// ignored: a native that deletes twice must not corrupt the free list.
void delete_ref(ref_table* t, jhandle h)
{
    if (!h)
        return;
    pthread_mutex_lock(&table_mutex);
    for (ref_chunk* c = t->chunks; c; c = c->next) {
        if (h >= c->slots && h < c->slots + SLOTS_PER_CHUNK) {
            if (slot_in_use(*h)) {
                __atomic_store_n(h, reinterpret_cast<u4>(t->free_slot) | FREE_TAG, __ATOMIC_RELEASE);
                t->free_slot = h;
                t->live--;
            }
            break;
        }
    }
    pthread_mutex_unlock(&table_mutex);
}

}  // namespace

jhandle vm_jni_new_global(jref o) { return new_ref(&strong, o); }
void vm_jni_delete_global(jhandle h) { delete_ref(&strong, h); }
jhandle vm_jni_new_weak_global(jref o) { return new_ref(&weak, o); }
void vm_jni_delete_weak_global(jhandle h) { delete_ref(&weak, h); }

u4 vm_jni_global_count()
{
    return __atomic_load_n(&strong.live, __ATOMIC_RELAXED);
}

void vm_jni_globals_visit(void (*fn)(jref, void*), void* arg)
{
    for (ref_chunk* c = __atomic_load_n(&strong.chunks, __ATOMIC_ACQUIRE); c; c = c->next) {
        for (u4 i = 0; i < SLOTS_PER_CHUNK; i++) {
            u4 v = __atomic_load_n(&c->slots[i], __ATOMIC_ACQUIRE);
            if (v && slot_in_use(v))
                fn(reinterpret_cast<jref>(v), arg);
        }
    }
}

void vm_jni_weak_globals_clear(bool (*marked)(jref, void*), void* arg)
{
    for (ref_chunk* c = __atomic_load_n(&weak.chunks, __ATOMIC_ACQUIRE); c; c = c->next) {
        for (u4 i = 0; i < SLOTS_PER_CHUNK; i++) {
            u4 v = c->slots[i];
            if (v && slot_in_use(v) && !marked(reinterpret_cast<jref>(v), arg))
                c->slots[i] = 0;
        }
    }
}
