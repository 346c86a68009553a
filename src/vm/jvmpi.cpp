// Profiler agents: -Xrun loading, the agent's interface, and the event
// services the compiler's code and the interpreter call.
//
// An agent enables events; each enabled event sets the bits of the profiler
// state (link-vector slot 85) that make the compiler produce it:
//   method entry/exit   W1 bit 0 with bit 1 (the compiler's internal flag 1:
//                       generated code calls the entry and exit services)
//                       and bit 6 (exit events for compiled frames a raise
//                       unwinds); read once when the compiler starts, so
//                       only JVM_OnLoad may enable them
//   compiled-method load    W0 bit 7      read at each install
//   compiled-method unload  W0 bit 8      read when a class's code goes
//   compile start/end       W1 bits 13/14 read at each compile
// The interpreter posts method entry/exit for its own frames
// (vm_jvmpi_method_events).  W0 stays non-negative (negative means every
// internal flag) and keeps bit 3 clear.
//
// The services filter by what is enabled now, so a disabled event costs a
// call in code generated while it was on, and nothing is posted to an agent
// after shut-down.
#include <dlfcn.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "jvmpi_agent.h"
#include "vm.h"

u4 vm_jvmpi_method_events;

namespace {

// Profiler state bits (orva_jvmpi_state.words[0] and [1]).
constexpr u4 W0_LOAD_EVENTS = 0x80;             // compiled-method load events
constexpr u4 W0_UNLOAD_EVENTS = 0x100;          // compiled-method unload events
constexpr u4 W1_FLAGS_GIVEN = 0x1;              // bits 1-3 name the compiler's internal flags
constexpr u4 W1_METHOD_HOOKS = 0x2;             // internal flag 1: entry/exit calls in generated code
constexpr u4 W1_EXIT_ON_UNWIND = 0x40;          // with bit 0: exit events for unwound compiled frames
constexpr u4 W1_COMPILE_START = 0x2000;         // event 2013
constexpr u4 W1_COMPILE_END = 0x4000;           // event 2014

// Which events the agent enabled (one flag per kind we serve).
struct enabled_events {
    u1 entry, exit, load, unload, init_done, shut_down, compile_start, compile_end;
};
enabled_events on;
bool in_onload;         // inside JVM_OnLoad: method events may still be enabled
bool shut;              // shut-down posted: nothing more reaches the agent

JVMPI_Interface interface;

u1* flag_of(jint type)
{
    switch (type) {
    case JVMPI_EVENT_METHOD_ENTRY: return &on.entry;
    case JVMPI_EVENT_METHOD_EXIT: return &on.exit;
    case JVMPI_EVENT_COMPILED_METHOD_LOAD: return &on.load;
    case JVMPI_EVENT_COMPILED_METHOD_UNLOAD: return &on.unload;
    case JVMPI_EVENT_JVM_INIT_DONE: return &on.init_done;
    case JVMPI_EVENT_JVM_SHUT_DOWN: return &on.shut_down;
    case JVMPI_EVENT_COMPILE_START: return &on.compile_start;
    case JVMPI_EVENT_COMPILE_END: return &on.compile_end;
    default: return nullptr;
    }
}

// The profiler state from the enabled set.  The method-event bits stay once
// set: generated code keeps calling the services either way.
void update_state()
{
    u4* w = orva_jvmpi_state.words;
    w[0] = (w[0] & ~(W0_LOAD_EVENTS | W0_UNLOAD_EVENTS)) | (on.load ? W0_LOAD_EVENTS : 0)
           | (on.unload ? W0_UNLOAD_EVENTS : 0);
    w[1] = (w[1] & ~(W1_COMPILE_START | W1_COMPILE_END)) | (on.compile_start ? W1_COMPILE_START : 0)
           | (on.compile_end ? W1_COMPILE_END : 0);
    if (on.entry || on.exit)
        w[1] |= W1_FLAGS_GIVEN | W1_METHOD_HOOKS | W1_EXIT_ON_UNWIND;
    vm_jvmpi_method_events = on.entry || on.exit;
}

jint set_event(jint type, bool value)
{
    u1* flag = flag_of(type);
    if (!flag)
        return JVMPI_NOT_AVAILABLE;
    bool method_event = type == JVMPI_EVENT_METHOD_ENTRY || type == JVMPI_EVENT_METHOD_EXIT;
    if (method_event && value && !in_onload && !(orva_jvmpi_state.words[1] & W1_METHOD_HOOKS))
        return JVMPI_NOT_AVAILABLE;     // the compiler started without the hooks
    *flag = value;
    update_state();
    return JVMPI_SUCCESS;
}

jint enable_event(jint type, void*) { return set_event(type, true); }
jint disable_event(jint type, void*) { return set_event(type, false); }

jint get_method_name(jmethodID id, const char** class_name, const char** name, const char** signature)
{
    auto* mb = static_cast<methodblock*>(id);
    if (!mb)
        return JVMPI_FAIL;
    if (class_name)
        *class_name = mb->clazz ? mb->clazz->name : "?";
    if (name)
        *name = mb->name;
    if (signature)
        *signature = mb->signature;
    return JVMPI_SUCCESS;
}

void profiler_exit(jint status)
{
    std::fflush(nullptr);
    _exit(status);
}

void post(JVMPI_Event* e)
{
    if (!shut && interface.NotifyEvent)
        interface.NotifyEvent(e);
}

void post_simple(EE* ee, jint type)
{
    JVMPI_Event e;
    std::memset(&e, 0, sizeof e);
    e.event_type = type;
    e.env_id = ee;
    post(&e);
}

jint get_env(JavaVM*, void** penv, jint version)
{
    if (!penv)
        return JNI_ERR;
    if (version != JVMPI_VERSION_1) {
        *penv = nullptr;
        return JNI_EVERSION;
    }
    *penv = &interface;
    return JNI_OK;
}

jint refuse_destroy(JavaVM*) { return JNI_ERR; }
jint refuse_attach(JavaVM*, void**, void*) { return JNI_ERR; }
jint refuse_detach(JavaVM*) { return JNI_ERR; }

const JNIInvokeInterface_ invoke_interface = {
    nullptr, nullptr, nullptr, refuse_destroy, refuse_attach, refuse_detach, get_env,
};
JavaVM java_vm = &invoke_interface;

// lib<name>.so beside the launcher, else wherever the dynamic linker finds it.
void* open_agent(const char* name, char* error, size_t size)
{
    char exe[4096];
    char path[4096 + 256];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n > 0) {
        exe[n] = 0;
        if (char* slash = std::strrchr(exe, '/')) {
            *slash = 0;
            std::snprintf(path, sizeof path, "%s/lib%s.so", exe, name);
            if (void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL))
                return h;
        }
    }
    std::snprintf(path, sizeof path, "lib%s.so", name);
    void* h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!h)
        std::snprintf(error, size, "%s", dlerror());
    return h;
}

}  // namespace

bool vm_jvmpi_load_agent(const char* spec)
{
    const char* colon = std::strchr(spec, ':');
    char* name = colon ? strndup(spec, static_cast<size_t>(colon - spec)) : strdup(spec);
    char* options = strdup(colon ? colon + 1 : "");
    if (!name || !options || !*name) {
        std::fprintf(stderr, "Error: -Xrun needs a library name\n");
        return false;
    }
    interface.version = JVMPI_VERSION_1;
    interface.EnableEvent = enable_event;
    interface.DisableEvent = disable_event;
    interface.GetMethodName = get_method_name;
    interface.ProfilerExit = profiler_exit;
    char error[512] = "";
    void* h = open_agent(name, error, sizeof error);
    if (!h) {
        std::fprintf(stderr, "Error: cannot load agent library lib%s.so: %s\n", name, error);
        return false;
    }
    auto onload = reinterpret_cast<JVM_OnLoad_fn>(dlsym(h, "JVM_OnLoad"));
    if (!onload) {
        std::fprintf(stderr, "Error: agent library lib%s.so has no JVM_OnLoad\n", name);
        return false;
    }
    in_onload = true;
    jint status = onload(&java_vm, options, nullptr);
    in_onload = false;
    if (status != JNI_OK) {
        std::fprintf(stderr, "Error: JVM_OnLoad of lib%s.so failed (%d)\n", name, status);
        return false;
    }
    return true;
}

void vm_jvmpi_init_done(EE* ee)
{
    if (on.init_done)
        post_simple(ee, JVMPI_EVENT_JVM_INIT_DONE);
}

void vm_jvmpi_shut_down(EE* ee)
{
    if (on.shut_down)
        post_simple(ee, JVMPI_EVENT_JVM_SHUT_DOWN);
    shut = true;
}

// ---------------------------------------------------------------------------
// Services of the link vector (slots 89-91, 93)
// ---------------------------------------------------------------------------

extern "C" void orva_jvmpi_method_entry(EE* ee, jref obj_or_class, methodblock* mb)
{
    if (!on.entry)
        return;
    JVMPI_Event e;
    std::memset(&e, 0, sizeof e);
    e.event_type = JVMPI_EVENT_METHOD_ENTRY;
    e.env_id = ee;
    e.u.method.method_id = mb;
    e.u.method.obj_id = reinterpret_cast<jobjectID>(obj_or_class);
    post(&e);
}

extern "C" void orva_jvmpi_method_exit(EE* ee, methodblock* mb)
{
    if (!on.exit)
        return;
    JVMPI_Event e;
    std::memset(&e, 0, sizeof e);
    e.event_type = JVMPI_EVENT_METHOD_EXIT;
    e.env_id = ee;
    e.u.method.method_id = mb;
    post(&e);
}

// The compiler's record: the EE, the code start, the code size, 0, 0.  It
// names no method; the installing thread's compile record does (the
// compiler calls this between registering the code and installing it).
extern "C" void orva_jvmpi_load_compiled_method(void* record)
{
    if (!on.load)
        return;
    const u4* w = static_cast<const u4*>(record);
    EE* ee = reinterpret_cast<EE*>(w[0]);
    JVMPI_Event e;
    std::memset(&e, 0, sizeof e);
    e.event_type = JVMPI_EVENT_COMPILED_METHOD_LOAD;
    e.env_id = ee;
    if (ee && ee->compile_record)
        e.u.compiled_method_load.method_id =
            *reinterpret_cast<methodblock**>(static_cast<u1*>(ee->compile_record) + TCR_METHOD);
    e.u.compiled_method_load.code_addr = reinterpret_cast<void*>(w[1]);
    e.u.compiled_method_load.code_size = static_cast<jint>(w[2]);
    post(&e);
}

// The compiler's generic record is laid out as an event: type, EE, method.
extern "C" void orva_jvmpi_generic_event(void* record)
{
    const u4* w = static_cast<const u4*>(record);
    u1* flag = flag_of(static_cast<jint>(w[0]));
    if (!flag || !*flag)
        return;
    JVMPI_Event e;
    std::memset(&e, 0, sizeof e);
    e.event_type = static_cast<jint>(w[0]);
    e.env_id = reinterpret_cast<void*>(w[1]);
    e.u.compile.method_id = reinterpret_cast<void*>(w[2]);
    post(&e);
}
