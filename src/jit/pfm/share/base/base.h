// The base every phase of the compiler reads: options, memory (general,
// code and work memory), the committed-code registry, the compile history
// and compile-time statistics, grouped by the file that defines them.
// Records are in compile_context.h, memory.h, rcc.h, options.h, vmlink.h
// and rt_links.h beside it.  Nothing here includes a header of another folder
// but the VM's ABI (vm_abi.h).
#ifndef ORVA_BASE_BASE_H
#define ORVA_BASE_BASE_H

#include <setjmp.h>
#include <stdio.h>

#include "vm_abi.h"
#include "base/compile_context.h"
#include "base/memory.h"
#include "base/options.h"
#include "base/rcc.h"
#include "base/rt_links.h"
#include "base/vmlink.h"

// ---- jit_options.cpp: option words and per-method options -----------------
void jit_setup_compile_options(const char* text);
void setCompileOptions(const char* text);
void activateOptions(const char* class_name, const char* method_name, const char* signature);
int queryOption(const char* name);
void spewOptions(FILE* stream, int global);
u4 hasher(const char* key, int length);
int process_filter(const char* filter, const char* class_name, const char* method_name,
                   const char* signature);
// OR the bits of every active per-method option into the three words.
void jit_apply_method_options(u4* word1, u4* word2, u4* word3);
// Forget every per-method option (tests).
void jit_reset_method_options(void);

// ---- jit_pattern.cpp: name patterns of the option filters -----------------
struct name_pattern;
name_pattern* compile_pattern(const char* text, int length);
int is_match(const name_pattern* pattern, const char* name);
void free_pattern(name_pattern* pattern);

// ---- jit_memory.cpp: general and code memory -------------------------------
extern "C" u4 AtomicTestAndSet(volatile u4* word);
void InitAtomicTestAndSet(void);
int jit_atomi(const char* text);
void jit_setup_buf_size(const char* text);
int jit_init_memory_manager(void);
void* jit_mem_alloc(u4 size, int kind);
void jit_mem_free(void* address);
// Two blocks of one kind (a work pool's header and first segment) with one
// hold of the lock: the blocks two jit_mem_alloc calls in a row would give,
// or neither (answers null).  The second comes back in *second.
void* jit_mem_alloc_pair(u4 size, u4 size2, int kind, void** second);
// Frees the blocks of a list linked through their first payload word (a work
// pool's segments), then `last` (the pool's header, or null), with one hold
// of the lock, in the order jit_mem_free calls would.
void jit_mem_free_linked(void* first, void* last);
void jit_mem_partial_free(void* block, void* end);
void jit_mem_free_all(EE* owner);
int jit_inside_code_area(const void* address);
void jit_code_mem_alloc(void** out, method_compile_context* m, u4 size);
// A piece of data memory (never in a code page) chained with the code pieces.
void jit_data_mem_alloc(void** out, method_compile_context* m, u4 size);
void jit_code_mem_partial_free(void* piece, void* end);
void jit_code_mem_free_chain(void* first_piece);
void jit_mem_delayed_free1(void* code_block);
void jit_mem_delayed_free2(void* block);
void jit_commit_delayed_free(void);
int jit_do_delayed_free(void);
void* jit_nccb_malloc(classblock* cb);
void jit_nccb_free(classblock* cb);
u4 jit_mem_payload_of(const void* payload);     // payload bytes of an allocated block
extern u4 jit_code_area_size;                   // configured code-area size
// Fault injection for tests: when set to n > 0, the n-th next jit_mem_alloc fails.
extern int jit_mem_inject_failure;

// Compiled-code control block: one per method, in code memory; the method's
// compiled-code-info slot points at it and its glue stubs live in it.
constexpr u4 NCCB_SIZE = 36;
constexpr u4 NCCB_GATE_OFFSET = 10;             // compiled-code slot after deregistration

// ---- jit_wmem.cpp: work memory pools ---------------------------------------
work_pool* jit_wmem_init(u4 size);
void* jit_wmem_alloc(work_pool* pool, u4 size);
// Bytes left in the current segment from p on.
inline u4 jit_wmem_room(const work_pool* pool, const u1* p)
{
    return static_cast<u4>(work_segment_bytes(pool->current) + pool->current->size - p);
}
// The bump path (jit_wmem_alloc writes the same steps out itself): the
// space, or null when the current segment has no room.  (size - 1) | 3 is
// the rounded size less one, and wraps to the largest word for a size of 0,
// which never fits here.
inline void* jit_wmem_bump(work_pool* pool, u4 size)
{
    u4 last = (size - 1u) | 3u;
    u1* p = pool->bump;
    if (last < jit_wmem_room(pool, p)) {
        pool->bump = p + last + 1u;
        return p;
    }
    return nullptr;
}
// jit_wmem_alloc with its bump path inline, for sites that allocate in their
// inner loops.
inline void* jit_wmem_alloc_inline(work_pool* pool, u4 size)
{
    void* p = jit_wmem_bump(pool, size);
    return p != nullptr ? p : jit_wmem_alloc(pool, size);
}
void jit_wmem_free(work_pool* pool);
void jit_wmem_clear(work_pool* pool);
void jit_wmem_reset(work_pool* pool);
u4 jit_wmem_pool_size(const work_pool* pool);
void jit_wmem_clean_after_compilation(EE* ee);
// Frees the pools made after `keep` was the newest (one failed attempt's).
void jit_wmem_free_newer_than(EE* ee, work_pool* keep);

// ---- jit_rcc.cpp: committed-code registry ----------------------------------
void jit_init_register_committed_code(void);
void init_scc_cache(s4 parameter);
void register_committed_code(rcc* record, method_compile_context* m, u1* start, u1* end,
                             void* map, void* exc_map);
void register_committed_code0(rcc* record, methodblock* mb, u1* start, u1* end,
                              void* map, void* exc_map);
// The placeholder of the method a frame marker (on the thread's stack) stands for.
void register_marker_placeholder(rcc* record, frame_marker* marker);
void deregister_committed_code(rcc** records, int n);
rcc* search_committed_code0(u4 pc);
methodblock* search_committed_code(u4 pc);
rcc* search_committed_codearea(u4 pc, u4* start, u4* end);
void mark_committed_code_by_pc(u4 pc);
void unmark_committed_code(void);
rcc* list_unmarked_committed_code(void);
rcc* get_unmarked_cc_next(rcc* record);
void set_cc_delayed_free(rcc* record);
typedef void (*rcc_walker)(rcc* record, int depth, void* argument);
void walk_committed_code(rcc_walker callback, void* argument, int extra);
void jit_cc_read_lock(void);
void jit_cc_read_unlock(void);
void jit_cc_write_lock(void);
void jit_cc_write_unlock(void);
void invalidate_scc_cache(rcc* record);
constexpr int DUMP_CC_INFO_MAX = 512;
int dump_cc_info(char* buffer, rcc* record, int number, int size);
int jit_rcc_count(void);                        // records registered
int jit_rcc_check_tree(void);                   // tree height, -1 when an invariant fails
// The installed lookups (cached on processor types 4 and 5 unless NSCC_CACHE).
extern rcc* (*sccc0)(u4 pc);
extern methodblock* (*search_cached_cc0)(u4 pc);

// ---- jit_history.cpp: compile history and name filters ---------------------
extern FILE* hist_fp;
extern int skipsubopt;
void jit_hist_initialize(const char* destination);
void jit_skipsubopt_init(const char* skip_class, const char* skip_method, const char* selector,
                         const char* stop_class, const char* stop_method);
int matching_skipcbname_skipmbname(const char* class_name, const char* method_name);
void jit_hist_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Why the running compile gave up: the first reason recorded since the
// request began wins (later failures are consequences).  The driver prints it
// in the history line of a method that stays interpreted.
extern const char* jit_giveup_reason;
void jit_note_giveup(const char* reason);

// ---- jit_compile_time.cpp: compile-time statistics (ORVA_COMPILE_TIME) -------
void jit_compile_time_init(void);
unsigned long long jit_compile_time_start(void);
void jit_compile_time_add(const methodblock* mb, unsigned long long start, int result);
void jit_compile_time_line_map(u4 sites, u4 bytes, u4 code_bytes);
// Per-phase split (ORVA_COMPILE_TIME=phases): CPU time summed per phase over
// the run; a phase's time includes the phases timed inside it.
#define JIT_COMPILE_PHASES(X)                                                                                    \
    X(FRONT_END, "front end")                                                                                 \
    X(BYTECODE_OPT, "bytecode optimization")                                                                 \
    X(BC_INLINING, "  inlining")                                                                              \
    X(BC_FIELD_PRIV, "  field privatization")                                                                \
    X(BC_ANALYSES, "  bytecode analyses")                                                                    \
    X(BC_ENTRY_PAD, "  entry pad")                                                                           \
    X(STACK_PASS, "stack pass")                                                                               \
    X(QUAD_OPT, "quadruple optimization")                                                                    \
    X(Q_GENERATE, "  generate quadruples")                                                                   \
    X(Q_CHA_STRAIGHTEN, "  cha, straightening")                                                              \
    X(Q_COPYPROPA, "  copy propagation")                                                                     \
    X(Q_DEADSTORE, "  dead stores")                                                                          \
    X(Q_SHRINK, "  local shrinking")                                                                         \
    X(Q_LVAR_CHAR, "  local characteristics")                                                                \
    X(Q_EXPLICIT_NULL, "  explicit null checks")                                                             \
    X(Q_NULLCHECK, "  null checks")                                                                          \
    X(Q_ARRAYCHECK, "  array checks")                                                                        \
    X(Q_COMMONING, "  commoning")                                                                            \
    X(Q_DFS, "  DFS lists")                                                                                  \
    X(Q_MOVECOPY, "  move copies")                                                                           \
    X(Q_BWD_COPYPROPA, "  backward copy propagation")                                                        \
    X(Q_LOOPOPT, "  loop optimization")                                                                      \
    X(Q_COLORING, "  coloring")                                                                              \
    X(Q_GOTO_ELIM, "  goto elimination, nops")                                                               \
    X(Q_REACHDEF, "  reaching definitions")                                                                  \
    X(Q_UD_DU, "  UD/DU chains")                                                                             \
    X(Q_SYNCOPT, "  synchronization")                                                                        \
    X(Q_ARCH, "  architecture transforms")                                                                   \
    X(Q_NULLEXC, "  null exception propagation")                                                             \
    X(Q_LVAR_TBL, "  local tables")                                                                          \
    X(Q_LIVEVAR, "  live variables")                                                                         \
    X(Q_COLOR_ALLOC, "  color allocation")                                                                   \
    X(Q_ATHROW, "  athrow")                                                                                  \
    X(Q_ATTR_TABLES, "  attribute tables")                                                                   \
    X(Q_MEANTIME, "  meantime")                                                                              \
    X(Q_SPOPT, "  stack-pointer optimization")                                                               \
    X(Q_CALLDOM, "  call domination")                                                                        \
    X(Q_CONSTRAINT, "  constraints, rare paths")                                                             \
    X(BLOCK_PREP, "block preparation")                                                                        \
    X(CODEGEN, "code generation")

enum jit_compile_phase : u4 {
#define JIT_PHASE_ENUM(id, text) JCP_##id,
    JIT_COMPILE_PHASES(JIT_PHASE_ENUM)
#undef JIT_PHASE_ENUM
    JCP_COUNT
};
// 0 when the split is off; else the start of the phase.
unsigned long long jit_phase_begin(void);
void jit_phase_end(jit_compile_phase phase, unsigned long long start);
// Runs `pass` (a callable answering int) as `phase`; answers its result.
// A table of N entries filled at compile time from a constexpr function of
// the index (opcode classifications, bit masks).
template <typename T, int N> struct fixed_table {
    T v[N];
};
template <typename T, int N, typename F> constexpr fixed_table<T, N> make_fixed_table(F f)
{
    fixed_table<T, N> t{};
    for (int i = 0; i < N; i++)
        t.v[i] = f(i);
    return t;
}

template <typename Pass> int jit_timed(jit_compile_phase phase, Pass pass)
{
    unsigned long long start = jit_phase_begin();
    int result = pass();
    jit_phase_end(phase, start);
    return result;
}

#endif // ORVA_BASE_BASE_H
