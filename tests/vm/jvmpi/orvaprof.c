/* A test profiler agent (liborvaprof.so, loaded with
 * -Xrunorvaprof:<file>[,late]).
 *
 * It enables every event the VM serves, counts them per kind and per method,
 * and at shut-down writes a summary to <file> (stderr without one):
 *   event <type> <count>
 *   method <class> <name> <signature> <entries> <exits> <loads> <unloads> <compile starts> <compile ends>
 *   load <class> <name> <signature> <code address> <code size>
 *   error <text>                   (anything the agent found wrong on the way)
 * With "fail" JVM_OnLoad answers JNI_ERR (the VM must not start).
 * With "late" it leaves method entry/exit off in JVM_OnLoad and asks for
 * method entry at JVM init done, which the VM must refuse: the compiler has
 * started without the hooks.
 * jvmpi_check.py reads it.  Entry and exit counts are checked per method
 * there, not here: a method may legitimately be running at shut-down only
 * when the program ends inside it (System.exit), and the test programs do not. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "jvmpi_agent.h"

#define TABLE_SIZE 8192             /* methods; power of two */
#define MAX_LOADS 8192

typedef struct method_counts {
    jmethodID id;
    unsigned entries, exits, loads, unloads, compile_starts, compile_ends;
} method_counts;

typedef struct load_record {
    jmethodID id;
    void* code_addr;
    jint code_size;
} load_record;

static JVMPI_Interface* jvmpi;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static method_counts table[TABLE_SIZE];
static load_record loads[MAX_LOADS];
static unsigned nloads;
static unsigned by_kind[2015];
static int init_done, shut_down, overflow, null_method, late, late_granted;
static char out_path[1024];

static method_counts* counts_of(jmethodID id)
{
    unsigned h = ((unsigned)(size_t)id >> 2) * 2654435761u;
    for (unsigned i = 0; i < TABLE_SIZE; i++) {
        method_counts* m = &table[(h + i) & (TABLE_SIZE - 1)];
        if (m->id == id || m->id == NULL) {
            m->id = id;
            return m;
        }
    }
    overflow = 1;
    return NULL;
}

static void write_summary(void)
{
    FILE* f = out_path[0] ? fopen(out_path, "w") : stderr;
    if (!f)
        return;
    for (unsigned k = 0; k < sizeof by_kind / sizeof by_kind[0]; k++)
        if (by_kind[k])
            fprintf(f, "event %u %u\n", k, by_kind[k]);
    if (!init_done)
        fprintf(f, "error no JVM init done before shut-down\n");
    if (late_granted)
        fprintf(f, "error method entry enabled after JVM_OnLoad\n");
    if (overflow)
        fprintf(f, "error method table overflow\n");
    if (null_method)
        fprintf(f, "error %d events without a method\n", null_method);
    for (unsigned i = 0; i < TABLE_SIZE; i++) {
        const method_counts* m = &table[i];
        const char *cls, *name, *sig;
        if (!m->id)
            continue;
        if (jvmpi->GetMethodName(m->id, &cls, &name, &sig) != JVMPI_SUCCESS) {
            fprintf(f, "error no name for method %p\n", m->id);
            continue;
        }
        fprintf(f, "method %s %s %s %u %u %u %u %u %u\n", cls, name, sig, m->entries, m->exits, m->loads,
                m->unloads, m->compile_starts, m->compile_ends);
    }
    for (unsigned i = 0; i < nloads; i++) {
        const char *cls = "?", *name = "?", *sig = "?";
        jvmpi->GetMethodName(loads[i].id, &cls, &name, &sig);
        fprintf(f, "load %s %s %s %p %d\n", cls, name, sig, loads[i].code_addr, (int)loads[i].code_size);
    }
    if (f != stderr)
        fclose(f);
}

static void notify(JVMPI_Event* e)
{
    pthread_mutex_lock(&lock);
    jint type = e->event_type;
    if (type >= 0 && (unsigned)type < sizeof by_kind / sizeof by_kind[0])
        by_kind[type]++;
    if (shut_down) {
        by_kind[0]++;               /* kind 0: events after shut-down */
        pthread_mutex_unlock(&lock);
        return;
    }
    method_counts* m = NULL;
    switch (type) {
    case JVMPI_EVENT_METHOD_ENTRY:
    case JVMPI_EVENT_METHOD_EXIT:
    case JVMPI_EVENT_COMPILED_METHOD_LOAD:
    case JVMPI_EVENT_COMPILED_METHOD_UNLOAD:
    case JVMPI_EVENT_COMPILE_START:
    case JVMPI_EVENT_COMPILE_END:
        /* The method id is word 2 in every one of these. */
        if (e->u.method.method_id == NULL)
            null_method++;
        else
            m = counts_of(e->u.method.method_id);
        break;
    default:
        break;
    }
    switch (type) {
    case JVMPI_EVENT_METHOD_ENTRY: if (m) m->entries++; break;
    case JVMPI_EVENT_METHOD_EXIT: if (m) m->exits++; break;
    case JVMPI_EVENT_COMPILED_METHOD_LOAD:
        if (m)
            m->loads++;
        if (nloads < MAX_LOADS) {
            loads[nloads].id = e->u.compiled_method_load.method_id;
            loads[nloads].code_addr = e->u.compiled_method_load.code_addr;
            loads[nloads].code_size = e->u.compiled_method_load.code_size;
            nloads++;
        }
        break;
    case JVMPI_EVENT_COMPILED_METHOD_UNLOAD: if (m) m->unloads++; break;
    case JVMPI_EVENT_COMPILE_START: if (m) m->compile_starts++; break;
    case JVMPI_EVENT_COMPILE_END: if (m) m->compile_ends++; break;
    case JVMPI_EVENT_JVM_INIT_DONE:
        init_done = 1;
        if (late)
            late_granted = jvmpi->EnableEvent(JVMPI_EVENT_METHOD_ENTRY, NULL) != JVMPI_NOT_AVAILABLE;
        break;
    case JVMPI_EVENT_JVM_SHUT_DOWN:
        shut_down = 1;
        write_summary();
        break;
    default: break;
    }
    pthread_mutex_unlock(&lock);
}

__attribute__((visibility("default"))) jint JVM_OnLoad(JavaVM* vm, char* options, void* reserved)
{
    (void)reserved;
    if ((*vm)->GetEnv(vm, (void**)&jvmpi, JVMPI_VERSION_1) != JNI_OK || !jvmpi)
        return JNI_ERR;
    void* other = NULL;
    if ((*vm)->GetEnv(vm, &other, 0x10002) != JNI_EVERSION)
        return JNI_ERR;             /* only the profiler interface is served */
    if (options)
        snprintf(out_path, sizeof out_path, "%s", options);
    char* comma = strchr(out_path, ',');
    if (comma) {
        if (strcmp(comma + 1, "fail") == 0)
            return JNI_ERR;
        late = strcmp(comma + 1, "late") == 0;
        *comma = 0;
    }
    jvmpi->NotifyEvent = notify;
    static const jint events[] = {
        JVMPI_EVENT_METHOD_ENTRY, JVMPI_EVENT_METHOD_EXIT, JVMPI_EVENT_COMPILED_METHOD_LOAD,
        JVMPI_EVENT_COMPILED_METHOD_UNLOAD, JVMPI_EVENT_COMPILE_START, JVMPI_EVENT_COMPILE_END,
        JVMPI_EVENT_JVM_INIT_DONE, JVMPI_EVENT_JVM_SHUT_DOWN,
    };
    for (unsigned i = late ? 2 : 0; i < sizeof events / sizeof events[0]; i++)
        if (jvmpi->EnableEvent(events[i], NULL) != JVMPI_SUCCESS)
            return JNI_ERR;
    if (jvmpi->EnableEvent(12345, NULL) != JVMPI_NOT_AVAILABLE)
        return JNI_ERR;
    return JNI_OK;
}
