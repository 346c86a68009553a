/* The profiler agent interface: what a library loaded with -Xrun<name>
 * sees of the VM.
 *
 * The launcher loads lib<name>.so (beside the launcher, then by the dynamic
 * linker's search) and calls its JVM_OnLoad(JavaVM*, options, reserved)
 * before the compiler starts.  The agent asks GetEnv for JVMPI_VERSION_1,
 * stores its NotifyEvent in the interface and enables the events it wants.
 * Method entry/exit must be enabled inside JVM_OnLoad: the compiler decides
 * at start-up whether the code it generates calls the entry and exit
 * services, so a later request is refused (JVMPI_NOT_AVAILABLE).  The other
 * events can be switched at any time.
 *
 * Events arrive on the thread that caused them; NotifyEvent must not call
 * back into Java.  A method id is the VM's method block; GetMethodName
 * gives its class, name and signature (the VM's own strings, valid while
 * the class is loaded).
 *
 * Plain C: agents may be written in C.  The event record is read by offset
 * by the VM's services (the compiler hands it records of the same shape),
 * so it is pinned below. */
#ifndef ORVA_JVMPI_AGENT_H
#define ORVA_JVMPI_AGENT_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t jint;
typedef void* jmethodID;
typedef void* jobjectID;
typedef struct JNIInvokeInterface_ JNIInvokeInterface_;
typedef const JNIInvokeInterface_* JavaVM;  /* a JavaVM* points at the table pointer */

#define JNI_OK          0
#define JNI_ERR         (-1)
#define JNI_EVERSION    (-3)

/* The invocation table: only GetEnv is served; the others answer JNI_ERR. */
struct JNIInvokeInterface_ {
    void* reserved0;
    void* reserved1;
    void* reserved2;
    jint (*DestroyJavaVM)(JavaVM* vm);
    jint (*AttachCurrentThread)(JavaVM* vm, void** penv, void* args);
    jint (*DetachCurrentThread)(JavaVM* vm);
    jint (*GetEnv)(JavaVM* vm, void** penv, jint version);
};

/* GetEnv version that yields the profiler interface. */
#define JVMPI_VERSION_1             0x10000001

/* Results of the interface functions. */
#define JVMPI_SUCCESS               0
#define JVMPI_NOT_AVAILABLE         1
#define JVMPI_FAIL                  (-1)

/* Event types (EnableEvent, DisableEvent, event_type). */
#define JVMPI_EVENT_METHOD_ENTRY            1       /* u.method */
#define JVMPI_EVENT_METHOD_EXIT             3       /* u.method (obj_id 0) */
#define JVMPI_EVENT_COMPILED_METHOD_LOAD    7       /* u.compiled_method_load */
#define JVMPI_EVENT_COMPILED_METHOD_UNLOAD  8       /* u.compiled_method_unload */
#define JVMPI_EVENT_JVM_INIT_DONE           40      /* no data */
#define JVMPI_EVENT_JVM_SHUT_DOWN           41      /* no data; the last event */
#define JVMPI_EVENT_COMPILE_START           2013    /* u.compile: the compiler begins a method */
#define JVMPI_EVENT_COMPILE_END             2014    /* u.compile: ... and is done with it */

/* One event.  Word 0 the type, word 1 the thread's environment (its EE),
 * then the data: the compiler's generic events carry the method block in
 * word 2 and zero in word 4. */
typedef struct JVMPI_Event {
    jint event_type;
    void* env_id;
    union {
        struct {
            jmethodID method_id;
            jobjectID obj_id;           /* receiver, or the class of a static method; 0 on exit */
        } method;
        struct {
            jmethodID method_id;
            void* code_addr;            /* the method's code block */
            jint code_size;             /* bytes from code_addr */
            jint lineno_table_size;     /* always 0: no line table */
            void* lineno_table;
        } compiled_method_load;
        struct {
            jmethodID method_id;
        } compiled_method_unload;
        struct {
            jmethodID method_id;
        } compile;
        uint32_t words[6];
    } u;
} JVMPI_Event;

#ifdef __cplusplus
static_assert(sizeof(JVMPI_Event) == 32, "JVMPI_Event is eight words");
static_assert(offsetof(JVMPI_Event, event_type) == 0, "");
static_assert(offsetof(JVMPI_Event, env_id) == 4, "");
static_assert(offsetof(JVMPI_Event, u.method.method_id) == 8, "");
static_assert(offsetof(JVMPI_Event, u.method.obj_id) == 12, "");
static_assert(offsetof(JVMPI_Event, u.compiled_method_load.code_addr) == 12, "");
static_assert(offsetof(JVMPI_Event, u.compiled_method_load.code_size) == 16, "");
static_assert(offsetof(JVMPI_Event, u.compiled_method_load.lineno_table_size) == 20, "");
static_assert(offsetof(JVMPI_Event, u.compiled_method_load.lineno_table) == 24, "");
#endif

typedef struct JVMPI_Interface {
    jint version;                                           /* JVMPI_VERSION_1 */
    void (*NotifyEvent)(JVMPI_Event* event);                /* set by the agent */
    jint (*EnableEvent)(jint event_type, void* arg);
    jint (*DisableEvent)(jint event_type, void* arg);
    /* Class name (internal form), method name and signature of a method id;
     * JVMPI_FAIL for 0. */
    jint (*GetMethodName)(jmethodID method, const char** class_name, const char** name,
                          const char** signature);
    void (*ProfilerExit)(jint status);                      /* ends the process */
} JVMPI_Interface;

#ifdef __cplusplus
static_assert(sizeof(JVMPI_Interface) == 24, "");
static_assert(offsetof(JVMPI_Interface, NotifyEvent) == 4, "");
static_assert(offsetof(JVMPI_Interface, EnableEvent) == 8, "");
static_assert(offsetof(JVMPI_Interface, DisableEvent) == 12, "");
static_assert(offsetof(JVMPI_Interface, GetMethodName) == 16, "");
static_assert(offsetof(JVMPI_Interface, ProfilerExit) == 20, "");
#endif

/* What the agent library exports. */
typedef jint (*JVM_OnLoad_fn)(JavaVM* vm, char* options, void* reserved);

#ifdef __cplusplus
}
#endif

#endif /* ORVA_JVMPI_AGENT_H */
