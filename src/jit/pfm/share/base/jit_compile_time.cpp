// Compile-time statistics (ORVA_COMPILE_TIME): the compiling thread's CPU
// time spent in each compile, summed over the run and printed to stderr when
// the VM exits, with the bytecode size of the methods that produced code.
// A developer's measure of what the optimizer costs per KB of bytecode;
// compiles abandoned through the driver's jump are not counted.
// ORVA_COMPILE_TIME=phases adds the split by phase (driver and optimizer
// passes, inclusive times); a phase left by the jump is not counted.

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "base/base.h"

namespace {

int enabled;
u4 compiles;
u4 produced;
unsigned long long bytecode_bytes;
unsigned long long nanos;
unsigned long long line_sites;
unsigned long long line_bytes;
unsigned long long code_bytes_total;
int phases_enabled;
unsigned long long phase_nanos[JCP_COUNT];
u4 phase_calls[JCP_COUNT];

constexpr const char* phase_names[JCP_COUNT] = {
#define JIT_PHASE_NAME(id, text) text,
    JIT_COMPILE_PHASES(JIT_PHASE_NAME)
#undef JIT_PHASE_NAME
};

unsigned long long thread_nanos(void)
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<unsigned long long>(t.tv_sec) * 1000000000u + static_cast<unsigned long long>(t.tv_nsec);
}

void report(void)
{
    double ms = static_cast<double>(nanos) / 1e6;
    double kb = static_cast<double>(bytecode_bytes) / 1024.0;
    fprintf(stderr, "compile time: %u compiles, %u produced code, %llu bytecode bytes, %.1f ms, %.2f ms/KB\n",
            compiles, produced, bytecode_bytes, ms, kb > 0 ? ms / kb : 0.0);
    fprintf(stderr, "line maps: %llu sites, %llu bytes (%.2f bytes a site, %.1f%% of %llu code bytes)\n", line_sites,
            line_bytes, line_sites > 0 ? static_cast<double>(line_bytes) / static_cast<double>(line_sites) : 0.0,
            code_bytes_total > 0 ? 100.0 * static_cast<double>(line_bytes) / static_cast<double>(code_bytes_total) : 0.0,
            code_bytes_total);
    if (!phases_enabled)
        return;
    for (u4 i = 0; i < JCP_COUNT; i++)
        fprintf(stderr, "phase %-30s %9.1f ms %5.1f%% %7u calls\n", phase_names[i],
                static_cast<double>(phase_nanos[i]) / 1e6,
                nanos > 0 ? 100.0 * static_cast<double>(phase_nanos[i]) / static_cast<double>(nanos) : 0.0,
                phase_calls[i]);
}

} // namespace

void jit_compile_time_init(void)
{
    const char* s = getenv("ORVA_COMPILE_TIME");
    enabled = s != nullptr && s[0] != '\0' && strcmp(s, "0") != 0;
    phases_enabled = enabled && strcmp(s, "phases") == 0;
    if (enabled && vm.AtExit != nullptr)
        reinterpret_cast<int (*)(void (*)(void))>(vm.AtExit)(report);
}

unsigned long long jit_compile_time_start(void)
{
    return enabled ? thread_nanos() : 0;
}

unsigned long long jit_phase_begin(void)
{
    return phases_enabled ? thread_nanos() : 0;
}

// Under the global compile lock, like the totals.
void jit_phase_end(jit_compile_phase phase, unsigned long long start)
{
    if (!phases_enabled)
        return;
    phase_nanos[phase] += thread_nanos() - start;
    phase_calls[phase]++;
}

// Called under the global compile lock: plain counters suffice.
void jit_compile_time_add(const methodblock* mb, unsigned long long start, int result)
{
    if (!enabled)
        return;
    nanos += jit_compile_time_start() - start;
    compiles++;
    if (result == 0) {
        produced++;
        bytecode_bytes += mb->code_length;
    }
}

// Writing passes that completed, abandoned attempts included.
void jit_compile_time_line_map(u4 sites, u4 bytes, u4 code_bytes)
{
    if (!enabled)
        return;
    line_sites += sites;
    line_bytes += bytes;
    code_bytes_total += code_bytes;
}
