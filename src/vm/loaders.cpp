// loaders.cpp - user class loaders: their records, class definition from
// bytes, resolution through a class's defining loader, and unloading.
//
// A class defined by a java.lang.ClassLoader object has that object in its
// loader word (+0x20) and a pointer to the loader's record here in its
// loader-data word (+0x74); bootstrap classes have 0 in both.  A record
// keeps
//   - the classes the loader defined (array classes of them included): the
//     unit that lives and dies with the loader;
//   - every class the loader was the initiating loader of, by name (those
//     it defined, and those its loadClass returned when the VM resolved a
//     name for one of its classes).  Resolution looks here first, so a
//     loader's loadClass runs at most once per name, and two resolutions of
//     one name from one loader always give the same class.
// The bootstrap loader's classes stay in the loaded-class table
// (classtable.cpp), where name lookups see only bootstrap classes.
//
// Resolution from a class of a user loader calls the loader's
// loadClass(String) (the Java method, so delegation and findClass are the
// loader's business) outside every VM lock; names under java/ never reach a
// user loader's defineClass (SecurityException), so the classes the
// compiler recognises by name are always the bootstrap's.
//
// Unloading (with the collector, gc.cpp).  User classes are not roots.  A
// record becomes live during marking when its loader object is marked, an
// object of one of its classes is scanned, a word points into the metadata
// of one of its classes (a Class reference, a method block in a frame), or
// a live record initiated one of its classes; a live record marks its
// loader object and the static fields, resolved String constants and name
// strings of its classes.  Records still not live when marking ends are
// dead: their loader word is cleared (the object is about to be swept) and
// they wait on the dead list.  The compiler's class-free hook cannot run
// with the world stopped (it takes the compiler's locks), so the dead
// classes are retired later by vm_loaders_unload, called where the thread
// holds no VM lock (System.gc, and before each defineClass): the hook
// (link-vector slot 6) for each class, which drops the class from the
// compiler's class-hierarchy records and revokes its compiled code, then
// the class leaves the loaded-class table.  Class metadata lives in the
// metadata arena, which is never freed: a retired class block stays where
// it is, unreachable (no live object, frame or record refers to it).
#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm.h"

namespace {

// Record flags.
constexpr u4 LR_LIVE = 0x1;        // reached during the current marking
constexpr u4 LR_SCANNED = 0x2;     // its classes' statics marked in this marking
constexpr u4 LR_DEAD = 0x4;        // found unreachable; its classes await retirement

struct loader_record {
    jref loader;                    // the ClassLoader object; 0 once dead
    classblock** defined;           // classes it defined (malloc'd)
    u4 ndefined;
    u4 defined_cap;
    classblock** initiated;         // open-addressed by name hash, power-of-two size
    u4 ninitiated;
    u4 initiated_cap;
    u4 flags;
    loader_record* next;
};

// A range of metadata that belongs to one user class, for the collector's
// lookups of words that point outside the heap.
struct meta_range {
    u4 start;
    u4 end;
    loader_record* rec;
};

// Definitions in progress on this thread, outermost first: a class whose
// supertypes lead back to itself through the loader's Java code would
// otherwise be defined again and again.
struct defining {
    jref loader;
    const char* name;
};
constexpr int MAX_DEFINING = 256;
thread_local defining defining_stack[MAX_DEFINING];
thread_local int ndefining = 0;

constinit pthread_mutex_t loaders_mutex = PTHREAD_MUTEX_INITIALIZER;
constinit loader_record* records = nullptr;
constinit u4 unloaded_total = 0;

// The ranges, appended at definition under loaders_mutex; the collector
// sorts a copy taken before it stops the world.
constinit meta_range* ranges = nullptr;
constinit u4 nranges = 0;
constinit u4 ranges_cap = 0;
constinit meta_range* snapshot = nullptr;
constinit u4 nsnapshot = 0;
constinit u4 snapshot_cap = 0;
constinit u4 snapshot_lo = 0;
constinit u4 snapshot_hi = 0;
constinit bool snapshot_ok = false;    // false: this collection unloads nothing

u4 name_hash(const char* s)
{
    u4 h = 2166136261u;
    for (; *s; s++)
        h = (h ^ static_cast<u1>(*s)) * 16777619u;
    return h;
}

loader_record* record_of_locked(jref loader)
{
    for (loader_record* r = records; r; r = r->next)
        if (r->loader == loader && !(r->flags & LR_DEAD))
            return r;
    return nullptr;
}

loader_record* record_for_locked(jref loader)
{
    loader_record* r = record_of_locked(loader);
    if (r)
        return r;
    r = static_cast<loader_record*>(std::calloc(1, sizeof(loader_record)));
    if (!r)
        return nullptr;
    r->loader = loader;
    r->next = records;
    records = r;
    return r;
}

classblock* initiated_lookup_locked(loader_record* r, const char* name)
{
    if (!r->initiated_cap)
        return nullptr;
    u4 mask = r->initiated_cap - 1;
    for (u4 i = name_hash(name) & mask;; i = (i + 1) & mask) {
        classblock* cb = r->initiated[i];
        if (!cb)
            return nullptr;
        if (std::strcmp(cb->name, name) == 0)
            return cb;
    }
}

bool initiated_insert_locked(loader_record* r, classblock* cb)
{
    if (initiated_lookup_locked(r, cb->name))
        return true;
    if ((r->ninitiated + 1) * 2 > r->initiated_cap) {
        u4 cap = r->initiated_cap ? r->initiated_cap * 2 : 16;
        auto* grown = static_cast<classblock**>(std::calloc(cap, sizeof(classblock*)));
        if (!grown)
            return false;
        for (u4 i = 0; i < r->initiated_cap; i++) {
            classblock* c = r->initiated[i];
            if (!c)
                continue;
            u4 j = name_hash(c->name) & (cap - 1);
            while (grown[j])
                j = (j + 1) & (cap - 1);
            grown[j] = c;
        }
        // The old table is not freed: a collector that stopped this thread
        // half-way may still read it.  (Doubling bounds what is kept.)
        __atomic_store_n(&r->initiated, grown, __ATOMIC_RELEASE);
        __atomic_store_n(&r->initiated_cap, cap, __ATOMIC_RELEASE);
    }
    u4 mask = r->initiated_cap - 1;
    u4 i = name_hash(cb->name) & mask;
    while (r->initiated[i])
        i = (i + 1) & mask;
    r->initiated[i] = cb;
    r->ninitiated++;
    return true;
}

bool add_range_locked(const void* start, size_t bytes, loader_record* r)
{
    if (!start || !bytes)
        return true;
    if (nranges == ranges_cap) {
        u4 cap = ranges_cap ? ranges_cap * 2 : 256;
        auto* grown = static_cast<meta_range*>(std::realloc(ranges, cap * sizeof(meta_range)));
        if (!grown)
            return false;
        ranges = grown;
        ranges_cap = cap;
    }
    u4 s = reinterpret_cast<u4>(start);
    ranges[nranges++] = {s, s + static_cast<u4>(bytes), r};
    return true;
}

// The metadata a live reference or frame word can point into: the class
// block (with its pre-header word), its method blocks, its constant pool.
bool add_class_ranges_locked(classblock* cb, loader_record* r)
{
    bool ok = add_range_locked(reinterpret_cast<u1*>(cb) - 4, sizeof(classblock) + 4, r);
    ok = ok && add_range_locked(cb->methods, cb->methods_count * sizeof(methodblock), r);
    ok = ok && add_range_locked(cb->mirandas, cb->miranda_count * sizeof(methodblock), r);
    if (cb->constantpool && !(cb->state & CS_ARRAY))
        ok = ok && add_range_locked(cb->constantpool - 1, (cb->constantpool_count + 1) * sizeof(u4), r);
    return ok;
}

bool note_defined_locked(loader_record* r, classblock* cb)
{
    if (r->ndefined == r->defined_cap) {
        u4 cap = r->defined_cap ? r->defined_cap * 2 : 8;
        auto* grown = static_cast<classblock**>(std::malloc(cap * sizeof(classblock*)));
        if (!grown)
            return false;
        if (r->ndefined)
            std::memcpy(grown, r->defined, r->ndefined * sizeof(classblock*));
        // The old array stays allocated, as the initiated table's does.
        __atomic_store_n(&r->defined, grown, __ATOMIC_RELEASE);
        r->defined_cap = cap;
    }
    r->defined[r->ndefined] = cb;
    __atomic_store_n(&r->ndefined, r->ndefined + 1, __ATOMIC_RELEASE);
    return add_class_ranges_locked(cb, r) && initiated_insert_locked(r, cb);
}

// "a.b.C" from "a/b/C" as a new String; 0 with OutOfMemoryError pending.
jref dotted_string(EE* ee, const char* name)
{
    size_t n = std::strlen(name);
    char* dotted = static_cast<char*>(std::malloc(n + 1));
    if (!dotted) {
        vm_throw(ee, "java/lang/OutOfMemoryError", nullptr);
        return nullptr;
    }
    for (size_t i = 0; i <= n; i++)
        dotted[i] = name[i] == '/' ? '.' : name[i];
    jref s = vm_new_string_utf(ee, dotted);
    std::free(dotted);
    return s;
}

bool pending_is(EE* ee, const char* class_name)
{
    jref exc = vm_pending_exception(ee);
    classblock* cb = vm_lookup_class(class_name);
    return exc && cb && vm_is_subclass_of(vm_class_of(exc), cb);
}

// loader.loadClass(name) for a non-array name; the result is recorded with
// the loader as its initiating loader.
classblock* load_through(EE* ee, jref loader, const char* name)
{
    jref s = dotted_string(ee, name);
    if (!s)
        return nullptr;
    JValue result;
    result.u = 0;
    if (!vm_call_method(ee, loader, nullptr, "loadClass", "(Ljava/lang/String;)Ljava/lang/Class;", &result, s)) {
        // The class is missing for the linker, whatever the loader said.
        if (pending_is(ee, "java/lang/ClassNotFoundException")) {
            vm_clear_pending(ee);
            vm_throw(ee, "java/lang/NoClassDefFoundError", name);
        }
        return nullptr;
    }
    auto* cb = reinterpret_cast<classblock*>(result.u);
    if (!cb || std::strcmp(cb->name, name) != 0) {
        vm_throw(ee, "java/lang/NoClassDefFoundError", name);
        return nullptr;
    }
    pthread_mutex_lock(&loaders_mutex);
    loader_record* r = record_for_locked(loader);
    classblock* first = r ? initiated_lookup_locked(r, name) : nullptr;
    if (first)
        cb = first;                 // another thread recorded it meanwhile: one answer per name
    else if (r)
        initiated_insert_locked(r, cb);
    pthread_mutex_unlock(&loaders_mutex);
    return cb;
}

int compare_ranges(const void* a, const void* b)
{
    u4 x = static_cast<const meta_range*>(a)->start;
    u4 y = static_cast<const meta_range*>(b)->start;
    return x < y ? -1 : x > y ? 1 : 0;
}

void mark_record_live(loader_record* r)
{
    if (r && !(r->flags & LR_DEAD))
        r->flags |= LR_LIVE;
}

// Drops a retired class from vm_binclasses (the compiler reads it under the
// binclass lock).
void remove_from_binclasses(EE* ee, classblock* cb)
{
    orva_sysMonitorEnter(vm_self(ee), vm_binclass_lock);
    int n = vm_nbinclasses;
    for (int i = 0; i < n; i++) {
        if (vm_binclasses[i] == cb) {
            std::memmove(&vm_binclasses[i], &vm_binclasses[i + 1], (n - i - 1) * sizeof(classblock*));
            __atomic_store_n(&vm_nbinclasses, n - 1, __ATOMIC_RELEASE);
            break;
        }
    }
    orva_sysMonitorExit(vm_self(ee), vm_binclass_lock);
}

void retire_class(EE* ee, classblock* cb)
{
    if (vm_hook_free_class)
        reinterpret_cast<void (*)(classblock*)>(vm_hook_free_class)(cb);
    remove_from_binclasses(ee, cb);
    if (vm_opts.verbose_class) {
        char dotted[512];
        std::fprintf(stderr, "[Unloading class %s]\n", vm_class_name_dotted(cb, dotted, sizeof dotted));
    }
    if (std::getenv("ORVA_TRACE_UNLOAD")) {
        char dotted[512];
        std::fprintf(stdout, "[Unloading class %s]\n", vm_class_name_dotted(cb, dotted, sizeof dotted));
        std::fflush(stdout);
    }
}

}  // namespace

jref vm_class_loader_of(classblock* cb)
{
    return reinterpret_cast<jref>(cb->loader);
}

classblock* vm_loader_find_loaded(jref loader, const char* name)
{
    if (!loader)
        return vm_lookup_class(name);
    pthread_mutex_lock(&loaders_mutex);
    loader_record* r = record_of_locked(loader);
    classblock* cb = r ? initiated_lookup_locked(r, name) : nullptr;
    pthread_mutex_unlock(&loaders_mutex);
    return cb;
}

classblock* vm_loader_defined_here(jref loader, const char* name)
{
    classblock* cb = vm_loader_find_loaded(loader, name);
    return cb && cb->loader == reinterpret_cast<u4>(loader) ? cb : nullptr;
}

classblock* vm_load_class_with(EE* ee, jref loader, const char* name, int init)
{
    if (!loader)
        return vm_find_class(ee, name, init);
    if (!name || !*name) {
        vm_throw(ee, "java/lang/NoClassDefFoundError", name ? name : "null");
        return nullptr;
    }
    classblock* cb;
    if (name[0] == '[') {
        // The element class through the loader; the array class is the
        // element's (its loader is the element's defining loader).
        if (!vm_valid_field_sig(name)) {
            vm_throw(ee, "java/lang/NoClassDefFoundError", name);
            return nullptr;
        }
        const char* e = name;
        u4 dims = 0;
        while (*e == '[') {
            e++;
            dims++;
        }
        classblock* element;
        if (*e == 'L') {
            size_t len = std::strlen(e) - 2;
            char* inner = static_cast<char*>(std::malloc(len + 1));
            if (!inner) {
                vm_throw(ee, "java/lang/OutOfMemoryError", nullptr);
                return nullptr;
            }
            std::memcpy(inner, e + 1, len);
            inner[len] = 0;
            element = vm_load_class_with(ee, loader, inner, 0);
            std::free(inner);
        } else {
            element = vm_primitive_class(*e);
        }
        for (cb = element; cb && dims > 0; dims--)
            cb = vm_array_class_of(ee, cb);
    } else {
        cb = vm_loader_find_loaded(loader, name);
        if (!cb)
            cb = load_through(ee, loader, name);
    }
    if (cb && init && !(cb->state & CS_INITIALIZED) && !vm_init_class(ee, cb))
        return nullptr;
    return cb;
}

classblock* vm_find_class_from(EE* ee, classblock* from, const char* name, int init)
{
    jref loader = from ? vm_class_loader_of(from) : nullptr;
    return loader ? vm_load_class_with(ee, loader, name, init) : vm_find_class(ee, name, init);
}

bool vm_loader_note_class(classblock* cb)
{
    auto* r = static_cast<loader_record*>(cb->loader_data);
    if (!r)
        return true;
    pthread_mutex_lock(&loaders_mutex);
    bool ok = note_defined_locked(r, cb);
    pthread_mutex_unlock(&loaders_mutex);
    return ok;
}

classblock* vm_define_class_in(EE* ee, jref loader, const char* expected_name, const u1* bytes, u4 length)
{
    vm_loaders_unload(ee);
    vm_load_error err;
    classblock* cb = vm_parse_class(bytes, length, expected_name, &err);
    if (!cb) {
        vm_throw(ee, err.exception, err.message);
        return nullptr;
    }
    if (std::strncmp(cb->name, "java/", 5) == 0) {
        char dotted[512];
        vm_class_name_dotted(cb, dotted, sizeof dotted);
        if (char* dot = std::strrchr(dotted, '.'))
            *dot = 0;
        vm_throwf(ee, "java/lang/SecurityException", "Prohibited package name: %s", dotted);
        return nullptr;
    }
    pthread_mutex_lock(&loaders_mutex);
    loader_record* r = record_for_locked(loader);
    bool duplicate = r && initiated_lookup_locked(r, cb->name);
    pthread_mutex_unlock(&loaders_mutex);
    if (!r) {
        vm_throw(ee, "java/lang/OutOfMemoryError", nullptr);
        return nullptr;
    }
    if (duplicate) {
        vm_throwf(ee, "java/lang/LinkageError", "duplicate class definition: %s", cb->name);
        return nullptr;
    }
    for (int i = 0; i < ndefining; i++) {
        if (defining_stack[i].loader == loader && std::strcmp(defining_stack[i].name, cb->name) == 0) {
            vm_throw(ee, "java/lang/ClassCircularityError", cb->name);
            return nullptr;
        }
    }
    if (ndefining == MAX_DEFINING) {
        vm_throw(ee, "java/lang/LinkageError", "class hierarchy too deep");
        return nullptr;
    }
    cb->loader = reinterpret_cast<u4>(loader);
    cb->loader_data = r;
    defining_stack[ndefining++] = {loader, cb->name};
    // The supertypes through this loader first, outside the VM's locks (the
    // loader's Java code runs); linking then finds them recorded.
    bool ok = !cb->super_name || vm_find_class_from(ee, cb, cb->super_name, 0);
    const u4* raw = vm_cp_raw(cb->constantpool);
    for (u2 i = 0; ok && i < cb->implements_count; i++) {
        const char* iname = reinterpret_cast<const char*>(raw[raw[cb->implements[i]]]);
        ok = vm_find_class_from(ee, cb, iname, 0) != nullptr;
    }
    classblock* defined = ok ? vm_define_parsed_class(ee, cb, "__JVM_DefineClass__") : nullptr;
    ndefining--;
    return defined;
}

u4 vm_loaders_unloaded_count()
{
    return __atomic_load_n(&unloaded_total, __ATOMIC_RELAXED);
}

// ---------------------------------------------------------------------------
// The collector's side
// ---------------------------------------------------------------------------

// Snapshot of the metadata ranges, sorted.  Runs before the world stops
// (it takes a lock and may allocate).
bool vm_loaders_gc_prepare()
{
    pthread_mutex_lock(&loaders_mutex);
    if (nranges > snapshot_cap) {
        u4 cap = nranges * 2;
        auto* grown = static_cast<meta_range*>(std::realloc(snapshot, cap * sizeof(meta_range)));
        if (!grown) {
            pthread_mutex_unlock(&loaders_mutex);
            snapshot_ok = false;
            return false;
        }
        snapshot = grown;
        snapshot_cap = cap;
    }
    if (nranges)
        std::memcpy(snapshot, ranges, nranges * sizeof(meta_range));
    nsnapshot = nranges;
    pthread_mutex_unlock(&loaders_mutex);
    std::qsort(snapshot, nsnapshot, sizeof(meta_range), compare_ranges);
    snapshot_lo = nsnapshot ? snapshot[0].start : 0;
    snapshot_hi = 0;
    for (u4 i = 0; i < nsnapshot; i++)
        snapshot_hi = std::max(snapshot_hi, snapshot[i].end);
    snapshot_ok = true;
    return true;
}

void vm_loaders_gc_begin()
{
    // Without the snapshot a word into a class's metadata could go unseen:
    // every loader is kept alive this time.
    for (loader_record* r = records; r; r = r->next)
        r->flags = (r->flags & ~(LR_LIVE | LR_SCANNED)) | (snapshot_ok ? 0 : LR_LIVE);
}

void vm_loaders_mark_class(classblock* cb)
{
    if (cb && cb->loader_data)
        mark_record_live(static_cast<loader_record*>(cb->loader_data));
}

void vm_loaders_mark_word(u4 w)
{
    if (w < snapshot_lo || w >= snapshot_hi)
        return;
    // Last range starting at or below w (ranges do not overlap).
    u4 lo = 0, hi = nsnapshot;
    while (lo < hi) {
        u4 mid = (lo + hi) / 2;
        if (snapshot[mid].start <= w)
            lo = mid + 1;
        else
            hi = mid;
    }
    if (lo > 0 && w < snapshot[lo - 1].end)
        mark_record_live(snapshot[lo - 1].rec);
}

bool vm_loaders_gc_step(bool (*marked)(jref), void (*mark_class)(classblock*), void (*mark_object)(jref))
{
    bool progress = false;
    for (loader_record* r = records; r; r = r->next) {
        if (r->flags & LR_DEAD)
            continue;
        if (!(r->flags & LR_LIVE) && r->loader && marked(r->loader))
            r->flags |= LR_LIVE;
        if ((r->flags & (LR_LIVE | LR_SCANNED)) != LR_LIVE)
            continue;
        r->flags |= LR_SCANNED;
        progress = true;
        mark_object(r->loader);
        for (u4 i = 0; i < r->ndefined; i++)
            mark_class(r->defined[i]);
        // A table is published before its larger capacity, so this pair
        // never overruns whatever table is read.
        u4 cap = __atomic_load_n(&r->initiated_cap, __ATOMIC_ACQUIRE);
        classblock** table = __atomic_load_n(&r->initiated, __ATOMIC_ACQUIRE);
        for (u4 i = 0; table && i < cap; i++)
            if (table[i])
                vm_loaders_mark_class(table[i]);
    }
    return progress;
}

u4 vm_loaders_gc_end()
{
    u4 dead = 0;
    for (loader_record* r = records; r; r = r->next) {
        if (!(r->flags & (LR_LIVE | LR_DEAD))) {
            r->flags |= LR_DEAD;
            r->loader = nullptr;
            dead++;
        }
    }
    return dead;
}

bool vm_loaders_class_dead(classblock* cb)
{
    auto* r = static_cast<loader_record*>(cb->loader_data);
    return r && (r->flags & LR_DEAD);
}

void vm_loaders_unload(EE* ee)
{
    if (!ee)
        return;
    for (;;) {
        pthread_mutex_lock(&loaders_mutex);
        loader_record* dead = nullptr;
        for (loader_record** p = &records; *p; p = &(*p)->next) {
            if ((*p)->flags & LR_DEAD) {
                dead = *p;
                *p = dead->next;
                break;
            }
        }
        if (dead) {
            // Its ranges go too: nothing can point into its metadata now.
            u4 k = 0;
            for (u4 i = 0; i < nranges; i++)
                if (ranges[i].rec != dead)
                    ranges[k++] = ranges[i];
            nranges = k;
        }
        pthread_mutex_unlock(&loaders_mutex);
        if (!dead)
            return;
        // Newest first: array classes and subclasses before what they
        // depend on.
        for (u4 i = dead->ndefined; i-- > 0;)
            retire_class(ee, dead->defined[i]);
        __atomic_add_fetch(&unloaded_total, dead->ndefined, __ATOMIC_RELAXED);
        // The record itself is kept (class blocks still point at it, with
        // LR_DEAD set); its tables are not needed any more.
        std::free(dead->initiated);
        dead->initiated = nullptr;
        dead->initiated_cap = dead->ninitiated = 0;
    }
}
