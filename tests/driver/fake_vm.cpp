// The fake host VM of the driver tests (see fake_vm.h).
#include "fake_vm.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

#include "driver/driver.h"
#include "frontend/frontend.h"

// Stands in for the host VM inside the test process. Small service functions, mostly fixed
// answers, have their addresses stored in a link vector and an MMI table; fake_vm_new fills these,
// fake_vm_bind hands the vector to the compiler, and fake_vm_bind_and_init goes on to start memory
// and the global lock. Services that need state read it from g_vm or from the calling thread's EE,
// so both must be set before compiler code calls them. The class builders lay out zeroed blocks by
// hand, and a class needs its method table before its interface table, because the second records
// slots of the first.
fake_vm* g_vm;
// Null on each new thread until something sets it there: fake_vm_bind_and_init on the test's
// thread, java_thread_main on an imitated Java thread.
thread_local EE* fake_current_ee;

// Most tests here compile without running start-up: the run-time links are
// filled as start-up fills them.
static const bool run_time_linked = [] {
    // Called from the initialiser of a namespace-scope variable, so no test has to make the call
    // itself.
    jit_link_run_time();
    return true;
}();

namespace {

// Gives each id 16 bytes of its own, so id 2 answers offset 32. Only the addresses matter: tests
// compare them to see which invoker was chosen.
char fake_code_bytes[FK_CODE_COUNT * 16];

// Laid over raw monitor storage supplied by the caller. The depth is kept beside the mutex because
// a pthread mutex does not tell how often it has been entered.
struct fake_monitor {
    pthread_mutex_t mutex;
    int depth;
};
// fake_vm_bind_and_init allocates exactly SYS_MONITOR_SIZE bytes for the global lock, so a larger
// struct would make mon_init write past that block.
static_assert(sizeof(fake_monitor) <= SYS_MONITOR_SIZE);

void mon_init(void* storage)
{
    auto* m = static_cast<fake_monitor*>(storage);
    pthread_mutexattr_t a;
    pthread_mutexattr_init(&a);
    // Host monitors may be entered again by the thread that holds them; with a default mutex the
    // second entry could block for ever.
    pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m->mutex, &a);
    m->depth = 0;
}

void mon_enter(void*, void* storage)
{
    auto* m = static_cast<fake_monitor*>(storage);
    pthread_mutex_lock(&m->mutex);
    // The depth changes only while the mutex is held: raised after locking here, lowered before
    // unlocking in mon_exit. Two nested entries give 2, and two exits bring it back to 0.
    m->depth++;
    // The callback runs with the monitor held, and on nested entries too. It must not enter a
    // monitor through this service itself, or it would call itself without end.
    if (g_vm != nullptr && g_vm->on_monitor_enter)
        g_vm->on_monitor_enter(storage);
}

void mon_exit(void*, void* storage)
{
    auto* m = static_cast<fake_monitor*>(storage);
    m->depth--;
    pthread_mutex_unlock(&m->mutex);
}

// The depth records no owner, so this answers 1 while any thread is inside, not just the caller.
int mon_entered(void*, void* storage) { return static_cast<fake_monitor*>(storage)->depth > 0; }
int mon_sizeof() { return SYS_MONITOR_SIZE; }

EE* fake_EE() { return fake_current_ee; }
// Keeps only a fixed exception word and kind on the EE and drops both strings. A test can see that
// an error was raised, but not which one.
void signal_error(EE* ee, const char*, const char*)
{
    ee->exception = 0xE0E0E0E0u;
    ee->exception_kind = 1;
}
u4 internal_object(int) { return 0xABCD0000u; }

// Names a class entry in either state. Word 0 of the pool is the address of the tag array; a
// resolved entry holds the class block itself.
const char* class_constant_name(u4* cp, int index)
{
    const u1* tags = reinterpret_cast<const u1*>(cp[0]);
    if (tags[index] & CONSTANT_RESOLVED)
        return reinterpret_cast<classblock*>(cp[index])->name;
    // An unresolved entry holds the index of the entry with the name: if cp[5] is 9, the result is
    // the string whose address is in cp[9].
    return reinterpret_cast<const char*>(cp[cp[index]]);
}

classblock* find_class(EE*, const char* name, int)
{
    // Without a callback set by the test, every lookup fails with null.
    return g_vm != nullptr && g_vm->find_class ? g_vm->find_class(name) : nullptr;
}
classblock* find_class_from(EE* ee, const char* name, int init, classblock*) { return find_class(ee, name, init); }
int static_init(classblock*) { return 1; }
int resolve2(u4*, int, EE*, u4, int) { return 0; }
int resolve_from_class2(classblock*, int, EE*, u4, int) { return 0; }
int verify_access(classblock*, classblock*, int) { return 1; }
int verify_field(classblock*, fieldblock*, int) { return 1; }
// The walk starts at cb itself, so a class counts as its own subclass. Only the superclass chain
// is followed; interfaces are not looked at.
int subclass_of(classblock* cb, classblock* super, EE*)
{
    for (classblock* c = cb; c != nullptr; c = c->superclass)
        if (c == super)
            return 1;
    return 0;
}
int instance_of(u4, classblock*, EE*) { return 0; }
char* name2string(const char* name, char* buffer, int length)
{
    // Copies the name unchanged, with no conversion of separators, and cuts it to length - 1
    // characters plus the terminator.
    snprintf(buffer, static_cast<size_t>(length), "%s", name);
    return buffer;
}
u4 alloc_object(EE*, classblock*) { return 0; }
u4 alloc_array(EE*, int, int) { return 0; }
u4 multi_alloc(int, classblock*, s4*) { return 0; }
// Counts four bytes per element whatever the type, so a length of 10 gives 40.
int size_array(int, int len) { return len * 4; }
// Clears the success flag and returns null, so every native method looks unlinkable.
void* dyno_link(methodblock*, u4* ok)
{
    *ok = 0;
    return nullptr;
}
int monitor_enter2(EE*, u4) { return 1; }
int monitor_exit2(EE*, u4) { return 1; }
void monitor_register(void*, const char*) {}
int64_t now_ms() { return 0; }
int profiler_on() { return 0; }
int jio_snprintf(char* buffer, size_t length, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    int n = vsnprintf(buffer, length, format, ap);
    va_end(ap);
    return n;
}
char* string2cstring(u4, char* buffer, int) { return buffer; }
void jvmpi_event(void*) {}
void jvmpi_entry(EE*, u4, methodblock*) {}
void jvmpi_exit(EE*, methodblock*) {}
char* pc2string(u4, methodblock*, char* buffer, int) { return buffer; }
int special_super(classblock*, methodblock*) { return 0; }
int milli_ticks() { return 1234; }
char* object2cstring(u4, char* buffer, int) { return buffer; }
void flat_exit(EE*, u4) {}
// Counts the call, then visits the classes in list order. The visitor must not add to the loaded
// list, since growing a vector during the loop invalidates its iterators.
void enumerate(EE* ee, orva_class_visitor_fn fn, void* arg)
{
    g_vm->enumerations++;
    for (classblock* cb : g_vm->loaded)
        fn(cb, arg);
}
// Read from g_vm at each call, so a test can change the answer after the tables are filled.
int mmi_version() { return g_vm->mmi_version_answer; }
void jit_initialize() {}
void instruction_range(EE*, u4 out[2])
{
    out[0] = 0x1000;
    out[1] = 0x2000;
}
void* custom_select(EE*, methodblock*, int) { return nullptr; }
u4 method_handler(EE*, u4, methodblock*, classblock*, int*) { return 0; }
void register_handler(EE*, void*) { g_vm->handler_registrations++; }
// Returns the mode it replaces, so a caller can restore it by passing that value back.
int set_mode(EE* ee, int mode)
{
    int old = static_cast<int>(ee->mode);
    ee->mode = static_cast<u4>(mode);
    return old;
}
void unused_fi() {}

// The tables hold addresses as 32-bit words. This cast compiles only where a pointer fits in u4,
// which ties the tests to a 32-bit build.
u4 fn(const void* f) { return reinterpret_cast<u4>(f); }

} // namespace

void* fake_code(fake_code_id id) { return &fake_code_bytes[id * 16]; }

int fake_monitor_depth(void* monitor) { return static_cast<fake_monitor*>(monitor)->depth; }

// The tables point into the struct itself, at its locks, hook variables and nested tables, so the
// result must stay at its address and must not be copied for use as another VM.
fake_vm* fake_vm_new()
{
    auto* vm = new fake_vm;
    g_vm = vm;
    // The arrays have no initialisers, so new leaves their contents undefined. Zeroing makes every
    // slot that is not filled below read as null.
    memset(vm->lv, 0, sizeof vm->lv);
    memset(vm->hook_vars, 0, sizeof vm->hook_vars);
    memset(vm->mmi, 0, sizeof vm->mmi);
    memset(vm->mmi_vars, 0, sizeof vm->mmi_vars);
    memset(vm->gcv, 0, sizeof vm->gcv);
    // The locks are plain byte arrays until mon_init builds a mutex in each, which must happen
    // before anyone enters them through the vector.
    for (u1* m : {vm->binclass_lock, vm->linkclass_lock, vm->code_lock, vm->queue_lock})
        mon_init(m);
    u4* lv = vm->lv;
    lv[LV_VERSION] = fn(&vm->version_word);
    // A hook slot holds the address of a variable, not a value. The variable has the same index as
    // its slot, so what is written through lv[94] shows up in hook_vars[94].
    for (int slot : {3, 4, 5, 6, 9, 10, 11, 12, 15, 16, 17, 18, 94, 101, 102, 103})
        lv[slot] = fn(&vm->hook_vars[slot]);
    lv[LV_LOSSLESS_QUICK] = fn(&vm->lossless);
    // The inner static_cast fixes the exact signature, and so picks one function should the
    // library declare overloads, before the type is erased.
    lv[LV_MALLOC] = fn(reinterpret_cast<void*>(static_cast<void* (*)(size_t)>(malloc)));
    lv[LV_CALLOC] = fn(reinterpret_cast<void*>(static_cast<void* (*)(size_t, size_t)>(calloc)));
    lv[LV_REALLOC] = fn(reinterpret_cast<void*>(static_cast<void* (*)(void*, size_t)>(realloc)));
    lv[LV_STRDUP] = fn(reinterpret_cast<void*>(static_cast<char* (*)(const char*)>(strdup)));
    lv[LV_FREE] = fn(reinterpret_cast<void*>(static_cast<void (*)(void*)>(free)));
    lv[LV_BINCLASS_LOCK] = fn(vm->binclass_lock);
    lv[LV_LINKCLASS_LOCK] = fn(vm->linkclass_lock);
    // Seven consecutive slots, in the order of class_vars. Each points to a variable that starts
    // out null, so a test can fill in the class later without touching the vector.
    for (int i = 0; i < 7; i++)
        lv[LV_CLASS_CLASS + i] = fn(&vm->class_vars[i]);
    lv[LV_EE] = fn(reinterpret_cast<void*>(fake_EE));
    lv[LV_SIGNAL_ERROR] = fn(reinterpret_cast<void*>(signal_error));
    lv[LV_EXCEPTION_INTERNAL_OBJECT] = fn(reinterpret_cast<void*>(internal_object));
    lv[LV_GET_CLASS_CONSTANT_CLASS_NAME] = fn(reinterpret_cast<void*>(class_constant_name));
    lv[LV_FIND_CLASS] = fn(reinterpret_cast<void*>(find_class));
    lv[LV_FIND_CLASS_FROM_CLASS] = fn(reinterpret_cast<void*>(find_class_from));
    lv[LV_EXECUTE_STATIC_INITIALIZERS] = fn(reinterpret_cast<void*>(static_init));
    lv[LV_RESOLVE_CLASS_CONSTANT2] = fn(reinterpret_cast<void*>(resolve2));
    lv[LV_RESOLVE_CLASS_CONSTANT_FROM_CLASS2] = fn(reinterpret_cast<void*>(resolve_from_class2));
    lv[LV_VERIFY_CLASS_ACCESS] = fn(reinterpret_cast<void*>(verify_access));
    lv[LV_VERIFY_FIELD_ACCESS] = fn(reinterpret_cast<void*>(verify_field));
    lv[LV_IS_SUBCLASS_OF] = fn(reinterpret_cast<void*>(subclass_of));
    lv[LV_IS_INSTANCE_OF] = fn(reinterpret_cast<void*>(instance_of));
    lv[LV_CLASSNAME2STRING] = fn(reinterpret_cast<void*>(name2string));
    lv[LV_ALLOC_OBJECT] = fn(reinterpret_cast<void*>(alloc_object));
    lv[LV_ALLOC_ARRAY] = fn(reinterpret_cast<void*>(alloc_array));
    lv[LV_MULTI_ARRAY_ALLOC] = fn(reinterpret_cast<void*>(multi_alloc));
    lv[LV_SIZEARRAY] = fn(reinterpret_cast<void*>(size_array));
    lv[LV_DYNO_LINK] = fn(reinterpret_cast<void*>(dyno_link));
    lv[LV_INVOKE_JAVA_METHOD] = fn(fake_code(FK_INVOKE_JAVA));
    lv[LV_INVOKE_SYNCHRONIZED_JAVA_METHOD] = fn(fake_code(FK_INVOKE_SYNC_JAVA));
    lv[LV_INVOKE_ABSTRACT_METHOD] = fn(fake_code(FK_INVOKE_ABSTRACT));
    lv[LV_INVOKE_LAZY_NATIVE_METHOD] = fn(fake_code(FK_INVOKE_LAZY_NATIVE));
    lv[LV_INVOKE_COMPILED_METHOD] = fn(fake_code(FK_INVOKE_COMPILED));
    lv[LV_INVOKE_JNI_NATIVE_METHOD] = fn(fake_code(FK_INVOKE_JNI));
    lv[LV_INVOKE_JNI_SYNCHRONIZED_NATIVE_METHOD] = fn(fake_code(FK_INVOKE_JNI_SYNC));
    lv[LV_MONITOR_ENTER2] = fn(reinterpret_cast<void*>(monitor_enter2));
    lv[LV_MONITOR_EXIT2] = fn(reinterpret_cast<void*>(monitor_exit2));
    lv[LV_MONITOR_REGISTER] = fn(reinterpret_cast<void*>(monitor_register));
    lv[LV_SYS_MONITOR_SIZEOF] = fn(reinterpret_cast<void*>(mon_sizeof));
    lv[LV_SYS_MONITOR_ENTER] = fn(reinterpret_cast<void*>(mon_enter));
    lv[LV_SYS_MONITOR_EXIT] = fn(reinterpret_cast<void*>(mon_exit));
    lv[LV_SYS_MONITOR_ENTERED] = fn(reinterpret_cast<void*>(mon_entered));
    lv[LV_NOW] = fn(reinterpret_cast<void*>(now_ms));
    lv[LV_PROFILER_IS_ON] = fn(reinterpret_cast<void*>(profiler_on));
    lv[LV_JIO_SNPRINTF] = fn(reinterpret_cast<void*>(jio_snprintf));
    lv[LV_JAVASTRING2CSTRING] = fn(reinterpret_cast<void*>(string2cstring));
    lv[LV_JVMPI_INFO] = fn(&vm->profiler);
    lv[LV_CODE_LOCK] = fn(vm->code_lock);
    lv[LV_JVMPI_METHOD_ENTRY] = fn(reinterpret_cast<void*>(jvmpi_entry));
    lv[LV_JVMPI_METHOD_EXIT] = fn(reinterpret_cast<void*>(jvmpi_exit));
    lv[LV_JVMPI_LOAD_COMPILED_METHOD] = fn(reinterpret_cast<void*>(jvmpi_event));
    lv[LV_JVMPI_GENERIC_EVENT] = fn(reinterpret_cast<void*>(jvmpi_event));
    lv[LV_QUEUE_LOCK] = fn(vm->queue_lock);
    lv[LV_MMI] = fn(vm->mmi);

    u4* mmi = vm->mmi;
    // The MMI constants are byte offsets while the table is an array of 4-byte words, hence the
    // division: offset 180 is word 45.
    mmi[MMI_VERSION / 4] = fn(&vm->mmi_version_word);
    mmi[MMI_FRAME_INTF / 4] = fn(vm->frame_intf);
    mmi[MMI_PC2STRING / 4] = fn(reinterpret_cast<void*>(pc2string));
    mmi[MMI_IS_SPECIAL_SUPER_CALL / 4] = fn(reinterpret_cast<void*>(special_super));
    mmi[MMI_SYS_GET_MILLI_TICKS / 4] = fn(reinterpret_cast<void*>(milli_ticks));
    mmi[MMI_OBJECT2CSTRING / 4] = fn(reinterpret_cast<void*>(object2cstring));
    mmi[MMI_GC_LINK_VECTOR / 4] = fn(vm->gcv);
    mmi[MMI_SYS_MONITOR_INIT / 4] = fn(reinterpret_cast<void*>(mon_init));
    mmi[MMI_MONITOR_FLAT_EXIT / 4] = fn(reinterpret_cast<void*>(flat_exit));
    mmi[MMI_ENUMERATE_LOADER_CACHE / 4] = fn(reinterpret_cast<void*>(enumerate));
    mmi[MMI_INTERFACE_VERSION / 4] = fn(reinterpret_cast<void*>(mmi_version));
    mmi[MMI_JIT_INITIALIZE / 4] = fn(reinterpret_cast<void*>(jit_initialize));
    mmi[MMI_INSTRUCTION_RANGE / 4] = fn(reinterpret_cast<void*>(instruction_range));
    mmi[MMI_INVOKE_JAVA_WITH_CATCH / 4] = fn(fake_code(FK_INVOKE_JAVA_CATCH));
    mmi[MMI_INVOKE_SYNC_JAVA_WITH_CATCH / 4] = fn(fake_code(FK_INVOKE_SYNC_JAVA_CATCH));
    mmi[MMI_SELECT_JAVA / 4] = fn(fake_code(FK_SELECT_JAVA));
    mmi[MMI_SELECT_SYNC_JAVA / 4] = fn(fake_code(FK_SELECT_SYNC_JAVA));
    mmi[MMI_SELECT_JAVA_WITH_CATCH / 4] = fn(fake_code(FK_SELECT_JAVA_CATCH));
    mmi[MMI_SELECT_SYNC_JAVA_WITH_CATCH / 4] = fn(fake_code(FK_SELECT_SYNC_JAVA_CATCH));
    mmi[MMI_SELECT_LAZY_NATIVE / 4] = fn(fake_code(FK_SELECT_LAZY_NATIVE));
    mmi[MMI_SELECT_JNI_NATIVE / 4] = fn(fake_code(FK_SELECT_JNI));
    mmi[MMI_SELECT_JNI_SYNC_NATIVE / 4] = fn(fake_code(FK_SELECT_JNI_SYNC));
    mmi[MMI_GET_CUSTOM_SELECT_INVOKER / 4] = fn(reinterpret_cast<void*>(custom_select));
    mmi[MMI_EXCEPTION_METHOD_HANDLER / 4] = fn(reinterpret_cast<void*>(method_handler));
    mmi[MMI_EXCEPTION_REGISTER_HANDLER / 4] = fn(reinterpret_cast<void*>(register_handler));
    // As with the link vector's hooks, each word points to a variable at the same index, here in
    // mmi_vars.
    for (int off : {MMI_HOOK_COMPILE, MMI_HOOK_COMPILE_XFER, MMI_HOOK_XFER, MMI_HOOK_GLOBAL_LOCK, MMI_HOOK_GLOBAL_UNLOCK})
        mmi[off / 4] = fn(&vm->mmi_vars[off / 4]);

    // Every slot first gets a function that does nothing, so none is null. The one real service
    // has to be stored after this loop or it would be overwritten.
    for (u4& slot : vm->frame_intf)
        slot = fn(reinterpret_cast<void*>(unused_fi));
    vm->frame_intf[FI_SET_MODE] = fn(reinterpret_cast<void*>(set_mode));
    vm->gcv[GCV_VERSION] = GCV_VERSION_WORD;
    return vm;
}

void fake_vm_bind(fake_vm* vm)
{
    // Also repoints the services: they read g_vm, so it must name the same VM as the vector the
    // compiler is about to copy.
    g_vm = vm;
    jit_store_versions(vm->version_word);
    jit_get_link_vector(vm->lv);
    classJavaLangObject = orva_class(orva_classJavaLangObject);
}

void fake_vm_bind_and_init(fake_vm* vm)
{
    fake_vm_bind(vm);
    // The thread needs an EE before the compiler allocates, because code blocks carry the current
    // EE as their owner word. One that the test has already set is kept.
    if (fake_current_ee == nullptr)
        fake_current_ee = fake_ee_new();
    jit_quadruple_initialize();
    jit_init_register_committed_code();
    jit_setup_buf_size("64k");
    jit_init_memory_manager();
    // Comes after the memory manager is up, as the lock's storage is taken from it. That storage
    // is raw until sysMonitorInit makes a monitor of it; the leading :: is needed because the
    // parameter hides the global vm.
    orva_global_lock = jit_mem_alloc(SYS_MONITOR_SIZE, JMEM_MONITOR);
    ::vm.sysMonitorInit(orva_global_lock);
}

EE* fake_ee_new()
{
    auto* ee = static_cast<EE*>(calloc(1, sizeof(EE)));
    ee->sys_thread = ee;    // any unique non-null handle
    return ee;
}

namespace {

// Both pointers are borrowed. The struct lives on the stack of run_on_java_thread, which joins the
// thread before it returns.
struct java_thread_args {
    const std::function<void(EE*)>* fn;
    EE* ee;
};

void* java_thread_main(void* p)
{
    auto* a = static_cast<java_thread_args*>(p);
    // The variable is thread-local, so it has to be set here on the new thread; setting it before
    // pthread_create would change the creator's copy.
    fake_current_ee = a->ee;
    (*a->fn)(a->ee);
    return nullptr;
}

} // namespace

void run_on_java_thread(const std::function<void(EE*)>& fn)
{
    // Mapping twice the area size guarantees that one whole aligned area lies inside, wherever the
    // mapping starts.
    void* raw = mmap(nullptr, 2 * THREAD_AREA_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        abort();
    // Rounds up to the next area boundary. With 256 KB areas, a mapping at 0x12345000 gives
    // 0x12380000, and the area ends at 0x123C0000, before the mapping's end at 0x123C5000.
    u4 base = (reinterpret_cast<u4>(raw) + THREAD_AREA_SIZE - 1) & TLA_MASK;
    auto* t = reinterpret_cast<tla*>(base);
    memset(t, 0, 0x1000);
    EE* ee = &t->ee_storage;
    t->ee = ee;
    t->magic = TLA_MAGIC_VALUE;
    ee->sys_thread = ee;
    // Placed inside the first page of the area, which was just cleared, so the fields not set here
    // are zero.
    auto* reg = reinterpret_cast<vm_registration*>(base + 0x400);
    reg->ee = ee;
    // Holds the address of the record's next field, not of its start; a reader has to step back
    // from there to reach the EE word.
    t->registration = reinterpret_cast<u4>(&reg->next);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The stack fills the rest of the same aligned area, so masking any address on it with
    // TLA_MASK gives the base, where the TLA lies.
    pthread_attr_setstack(&attr, reinterpret_cast<void*>(base + THREAD_AREA_STACK), THREAD_AREA_SIZE - THREAD_AREA_STACK);
    java_thread_args args{&fn, ee};
    pthread_t th;
    if (pthread_create(&th, &attr, java_thread_main, &args) != 0)
        abort();
    // Must come before the unmapping: the thread's stack and EE lie in the mapping, and its
    // arguments lie in this frame.
    pthread_join(th, nullptr);
    pthread_attr_destroy(&attr);
    munmap(raw, 2 * THREAD_AREA_SIZE);
}

// ---- class builders ---------------------------------------------------------

classblock* fake_class(const std::string& name, classblock* super, const std::vector<fake_method_spec>& methods,
                       u2 access)
{
    // Zeroed, so whatever is not set below reads as null or 0; fake_implements relies on this to
    // see that there is no constant pool yet.
    auto* cb = static_cast<classblock*>(calloc(1, sizeof(classblock)));
    cb->name = strdup(name.c_str());
    cb->super_name = super != nullptr ? super->name : nullptr;
    cb->superclass = super;
    cb->access = access;
    cb->state = CS_LOADED | CS_LINKED;
    cb->methods_count = static_cast<u2>(methods.size());
    // One spare entry keeps the request above zero bytes for a class without methods, where calloc
    // might otherwise return null.
    cb->methods = static_cast<methodblock*>(calloc(methods.size() + 1, sizeof(methodblock)));
    // Shared by all classes without interfaces and never written. fake_build_interface_table
    // replaces the pointer, not the contents.
    static const imethod_table empty_itable = {0, {{nullptr, nullptr}}};
    cb->imethodtable = const_cast<imethod_table*>(&empty_itable);
    for (size_t i = 0; i < methods.size(); i++) {
        const fake_method_spec& s = methods[i];
        methodblock* mb = &cb->methods[i];
        mb->clazz = cb;
        mb->name = strdup(s.name.c_str());
        mb->signature = strdup(s.signature.c_str());
        mb->access = s.access;
        mb->index = static_cast<u2>(i);
        // Argument words from the signature plus one for the receiver, unless static: an instance
        // method "()V" has size 1, a static one 0.
        mb->args_size = get_method_args_size(mb, mb->signature) + ((s.access & ACC_STATIC) ? 0 : 1);
        // A method that is neither native nor abstract gets a code block even when the spec has no
        // bytes, so its code pointer is not null while its length is 0. Native and abstract
        // methods get one only if the spec supplies bytes.
        if (!s.code.empty() || !(s.access & (ACC_NATIVE | ACC_ABSTRACT))) {
            size_t len = s.code.size();
            // Rounds to a multiple of the alignment and leaves at least four zero bytes behind the
            // code: 5 bytes take 12, and so do 8.
            auto* code = static_cast<u1*>(aligned_alloc(4, (len + 4 + 3) & ~size_t{3}));
            memset(code, 0, (len + 4 + 3) & ~size_t{3});
            if (len != 0)
                memcpy(code, s.code.data(), len);
            mb->code = code;
            mb->code_length = static_cast<u4>(len);
        }
        // Entries are zeroed; the count alone already decides the invoker below.
        if (s.exception_entries != 0) {
            mb->exception_table = static_cast<u2*>(calloc(static_cast<size_t>(s.exception_entries), EXC_ENTRY_SIZE));
            mb->exception_table_length = static_cast<u2>(s.exception_entries);
        }
        // The order matters: abstract goes before native, and both go before the exception table
        // and the synchronized flag, which only select among the four Java invokers. A
        // synchronized method with one entry gets FK_INVOKE_SYNC_JAVA_CATCH.
        if (s.access & ACC_ABSTRACT)
            mb->invoker = fake_code(FK_INVOKE_ABSTRACT);
        else if (s.access & ACC_NATIVE)
            mb->invoker = fake_code(FK_INVOKE_LAZY_NATIVE);
        else if (s.exception_entries != 0)
            mb->invoker = fake_code((s.access & ACC_SYNCHRONIZED) ? FK_INVOKE_SYNC_JAVA_CATCH : FK_INVOKE_JAVA_CATCH);
        else
            mb->invoker = fake_code((s.access & ACC_SYNCHRONIZED) ? FK_INVOKE_SYNC_JAVA : FK_INVOKE_JAVA);
        mb->counter = 2000;
    }
    // Reads the superclass's method table, so the superclass has to be built first.
    fake_build_method_table(cb);
    return cb;
}

void fake_build_method_table(classblock* cb)
{
    std::vector<methodblock*> slots;
    // Inherited slots are copied first and keep their numbers, so a slot found through the
    // superclass is also valid in the subclass.
    if (cb->superclass != nullptr && cb->superclass->methodtable != nullptr)
        for (u4 s = 0; s < cb->superclass->methodtable_size; s++)
            slots.push_back(cb->superclass->methodtable->methods[s]);
    for (u2 i = 0; i < cb->methods_count; i++) {
        methodblock* mb = &cb->methods[i];
        // Methods skipped here keep slot 0 from the zeroed block, so a slot of 0 alone does not
        // show that a method is in the table.
        if ((mb->access & (ACC_STATIC | ACC_PRIVATE)) || mb->name[0] == '<')
            continue;
        bool placed = false;
        for (size_t s = 0; s < slots.size(); s++) {
            // An override is recognised by name and signature together. If the superclass has
            // foo()V at 0 and bar()V at 1, a subclass declaring bar()V and baz()V puts them at 1
            // and 2, for a table of 3.
            if (strcmp(slots[s]->name, mb->name) == 0 && strcmp(slots[s]->signature, mb->signature) == 0) {
                slots[s] = mb;
                mb->slot = static_cast<u4>(s);
                placed = true;
                break;
            }
        }
        if (!placed) {
            mb->slot = static_cast<u4>(slots.size());
            slots.push_back(mb);
        }
    }
    // One 4-byte word per slot, plus one for the class descriptor in front of them.
    auto* mt = static_cast<method_table*>(calloc(slots.size() + 1, 4));
    mt->classdescriptor = cb;
    for (size_t s = 0; s < slots.size(); s++)
        mt->methods[s] = slots[s];
    cb->methodtable = mt;
    cb->methodtable_size = static_cast<u2>(slots.size());
}

void fake_constant_pool(classblock* cb, u4 count)
{
    auto* words = static_cast<u4*>(calloc(count + 1, 4));
    // The owning class sits just before the pool, at constantpool[-1]. With a count of 32, 33
    // words are allocated, word 0 of the pool holds the tag array, and entries 1 to 31 are usable.
    words[0] = reinterpret_cast<u4>(cb);
    cb->constantpool = words + 1;
    cb->constantpool[0] = reinterpret_cast<u4>(calloc(count, 1));
    cb->constantpool_count = static_cast<u2>(count);
}

// The pool must exist, and the index must lie between 1 and count - 1; index 0 would replace the
// address of the tag array.
void fake_cp_set(classblock* cb, u4 index, u1 tag, u4 word)
{
    reinterpret_cast<u1*>(cb->constantpool[0])[index] = tag;
    cb->constantpool[index] = word;
}

void fake_implements(classblock* cb, classblock* iface)
{
    if (cb->constantpool == nullptr)
        fake_constant_pool(cb, 32);
    u1* tags = reinterpret_cast<u1*>(cb->constantpool[0]);
    // Takes the first entry whose tag is zero, starting at 1 because word 0 is the tag array. In a
    // fresh pool the first interface gets entry 1 and the second entry 2.
    u4 index = 1;
    while (index < cb->constantpool_count && tags[index] != 0)
        index++;
    fake_cp_set(cb, index, CONSTANT_Class | CONSTANT_RESOLVED, reinterpret_cast<u4>(iface));
    // The list has exactly as many elements as there are interfaces, so each addition copies it
    // into one that is longer by one.
    auto* list = static_cast<u2*>(calloc(cb->implements_count + 1u, 2));
    if (cb->implements != nullptr)
        memcpy(list, cb->implements, cb->implements_count * 2u);
    list[cb->implements_count] = static_cast<u2>(index);
    cb->implements = list;
    cb->implements_count++;
    // Must follow the update of the list and its count, which the rebuild reads. Interfaces that
    // iface itself extends should be added to it beforehand, since later additions do not reach
    // this class's table.
    fake_build_interface_table(cb);
}

namespace {

// Walks depth first through interfaces and the interfaces they extend. One reached by two paths is
// listed once, at its first position, and is not descended into again.
void collect_interfaces(classblock* cb, std::vector<classblock*>& out)
{
    for (u2 i = 0; i < cb->implements_count; i++) {
        // The implements list holds pool indexes, and the entry is read as a class block without
        // looking at its tag, so it must be resolved already.
        auto* iface = reinterpret_cast<classblock*>(cb->constantpool[cb->implements[i]]);
        bool seen = false;
        for (classblock* c : out)
            seen = seen || c == iface;
        if (!seen) {
            out.push_back(iface);
            collect_interfaces(iface, out);
        }
    }
}

} // namespace

void fake_build_interface_table(classblock* cb)
{
    std::vector<classblock*> ifaces;
    // An interface lists itself first, so its own methods can be found through its table too.
    if (cb->access & ACC_INTERFACE)
        ifaces.push_back(cb);
    // Goes up the superclass chain, as a class also answers for the interfaces its superclasses
    // implement.
    for (classblock* c = cb; c != nullptr; c = c->superclass)
        collect_interfaces(c, ifaces);
    // Four bytes for the count and eight per entry, with one zeroed entry to spare: two interfaces
    // take 4 + 8 * 3 = 28 bytes.
    auto* it = static_cast<imethod_table*>(calloc(1, 4 + 8 * (ifaces.size() + 1)));
    it->icount = static_cast<u4>(ifaces.size());
    for (size_t i = 0; i < ifaces.size(); i++) {
        classblock* iface = ifaces[i];
        it->itable[i].classdescriptor = iface;
        // offsets[interface method's slot] = the slot of the class's method
        // of the same name and signature.
        u4 n = 0;
        // Finds the highest slot in use plus one, since slots need not follow the order of the
        // methods: slots 0 and 2 give 3.
        for (u2 k = 0; k < iface->methods_count; k++)
            n = iface->methods[k].slot + 1 > n ? iface->methods[k].slot + 1 : n;
        auto* offsets = static_cast<u2*>(calloc(n + 1, 2));
        for (u2 k = 0; k < iface->methods_count && cb->methodtable != nullptr; k++) {
            const methodblock& im = iface->methods[k];
            // Searches the class's current method table, inherited slots included. If run()V has
            // slot 0 in the interface and slot 3 in the class, offsets[0] becomes 3. Rebuilding
            // the method table with other slots calls for rebuilding this one as well.
            for (u4 s = 0; s < cb->methodtable_size; s++) {
                const methodblock* m = cb->methodtable->methods[s];
                if (m != nullptr && strcmp(m->name, im.name) == 0 && strcmp(m->signature, im.signature) == 0)
                    offsets[im.slot] = static_cast<u2>(s);
            }
        }
        it->itable[i].offsets = offsets;
    }
    cb->imethodtable = it;
}
