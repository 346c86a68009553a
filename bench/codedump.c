/* A profiler agent for the benchmarks (libcodedump.so, loaded with
 * -Xruncodedump:<dir>): writes the code of every compiled method the VM
 * reports loaded to <dir>/<n>.bin and a line "<n> <address> <size> <class>
 * <method> <signature>" to <dir>/index, so that loops.py can disassemble
 * the code the compiler made of a kernel.  With the first method it also
 * copies /proc/self/maps to <dir>/maps: where the compiler library was
 * loaded, so that code_identity.py can name the library routines that
 * generated code calls. */
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "jvmpi_agent.h"

static JVMPI_Interface* jvmpi;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static char dir[900];
static unsigned count;

static void notify(JVMPI_Event* e)
{
    if (e->event_type != JVMPI_EVENT_COMPILED_METHOD_LOAD)
        return;
    const char *cls = "?", *name = "?", *sig = "?";
    if (jvmpi->GetMethodName(e->u.compiled_method_load.method_id, &cls, &name, &sig) != JVMPI_SUCCESS)
        return;
    pthread_mutex_lock(&lock);
    unsigned n = count++;
    char path[1024];
    if (n == 0) {
        snprintf(path, sizeof path, "%s/maps", dir);
        FILE* in = fopen("/proc/self/maps", "r");
        FILE* out = fopen(path, "w");
        char line[1200];
        while (in && out && fgets(line, sizeof line, in))
            fputs(line, out);
        if (in)
            fclose(in);
        if (out)
            fclose(out);
    }
    snprintf(path, sizeof path, "%s/%u.bin", dir, n);
    FILE* f = fopen(path, "wb");
    if (f) {
        fwrite(e->u.compiled_method_load.code_addr, 1, (size_t)e->u.compiled_method_load.code_size, f);
        fclose(f);
    }
    snprintf(path, sizeof path, "%s/index", dir);
    f = fopen(path, "a");
    if (f) {
        fprintf(f, "%u %p %d %s %s %s\n", n, e->u.compiled_method_load.code_addr,
                (int)e->u.compiled_method_load.code_size, cls, name, sig);
        fclose(f);
    }
    pthread_mutex_unlock(&lock);
}

__attribute__((visibility("default"))) jint JVM_OnLoad(JavaVM* vm, char* options, void* reserved)
{
    (void)reserved;
    if ((*vm)->GetEnv(vm, (void**)&jvmpi, JVMPI_VERSION_1) != JNI_OK || !jvmpi || !options)
        return JNI_ERR;
    snprintf(dir, sizeof dir, "%s", options);
    jvmpi->NotifyEvent = notify;
    return jvmpi->EnableEvent(JVMPI_EVENT_COMPILED_METHOD_LOAD, NULL) == JVMPI_SUCCESS ? JNI_OK : JNI_ERR;
}
