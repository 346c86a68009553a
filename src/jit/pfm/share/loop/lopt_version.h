// Loop versions from the optimized DAG back to blocks: the versioning tests
// that guard the fast version, the size-check and null-check elimination
// that feeds them, the scheduler that orders each statement's DAG nodes and
// renames their locals, and the regeneration of versions as blocks that
// replace the loop in the method.
//
// Records of the program-dependence graph and the DAG (lopt_dag.h) and of
// the DNF expressions and array accesses (lopt_dnf.h) are only named here.
//
// Files:
//   lopt_vtest.cpp     versioning tests: records, chains, facts
//   lopt_vrange.cpp    ranges of array indexes over the loop
//   lopt_vtestgen.cpp  the blocks of the tests
//   lopt_sizecheck.cpp DAG editing, size-check and null-check elimination
//   lopt_schedule.cpp  list scheduling and local renaming, temporary stack
//   lopt_regen.cpp     versions as blocks, splicing them into the method
#ifndef ORVA_LOOP_LOPT_VERSION_H
#define ORVA_LOOP_LOPT_VERSION_H

#include <stddef.h>
#include <stdint.h>

#include "vm_abi.h"
#include "dataflow/loop_records.h"

struct method_compile_context;
struct work_pool;
struct bbattr;
struct quadruple;
struct quad_operand;

// Records of the other loop-optimizer headers.
struct lopt;
struct mlopt;
struct version_info;
struct pdg_node;
struct pdg_statement;
struct dag_node;
struct dag_arg;
struct dag_link;
struct dnf_term;
struct dnf_expression;
struct hash_table;
struct lainfo;

// ---------------------------------------------------------------------------
// Versioning tests
// ---------------------------------------------------------------------------

struct index_test_list;
struct index_cache_list;
struct alias_test_list;

// One run-time test in front of the loop versions.  Each test holds facts of
// one kind about one local; it falls through to `next_test` when they hold
// and branches to `failure_version` when one does not.
struct versioning_test {
    u4 flags;                           // VTEST_KIND_MASK: the kind (VTEST_*)
    u4 number;                          // sequence number from the loop's test counter
    versioning_test* next_test;         // runs when this one holds; null for the last
    version_info* success_version;      // entered when this (last) test holds
    version_info* failure_version;      // entered when this test fails
    versioning_test* previous_test;     // back link along the chain
    versioning_test* next_in_list;      // the loop's list of all tests
    u4 local;                           // the local the facts are about
    dnf_term* base;                     // kind 2: base reference term; kind 5: first reference term
    index_cache_list* cache_list;       // kind 3
    index_test_list* index_list;        // kind 1
    alias_test_list* alias_list;        // kind 5
    u4 block_count;                     // filled when the blocks are generated
    bbattr** blocks;
    bbattr** successor_pairs;           // per block: [2k] fall-through, [2k+1] branch target or null
};
static_assert(sizeof(versioning_test) == 60);
static_assert(offsetof(versioning_test, flags) == 0);
static_assert(offsetof(versioning_test, number) == 4);
static_assert(offsetof(versioning_test, next_test) == 8);
static_assert(offsetof(versioning_test, success_version) == 12);
static_assert(offsetof(versioning_test, failure_version) == 16);
static_assert(offsetof(versioning_test, previous_test) == 20);
static_assert(offsetof(versioning_test, next_in_list) == 24);
static_assert(offsetof(versioning_test, local) == 28);
static_assert(offsetof(versioning_test, base) == 32);
static_assert(offsetof(versioning_test, cache_list) == 36);
static_assert(offsetof(versioning_test, index_list) == 40);
static_assert(offsetof(versioning_test, alias_list) == 44);
static_assert(offsetof(versioning_test, block_count) == 48);
static_assert(offsetof(versioning_test, blocks) == 52);
static_assert(offsetof(versioning_test, successor_pairs) == 56);

// versioning_test.flags
constexpr u4 VTEST_KIND_MASK  = 0x7;
constexpr u4 VTEST_TRIVIAL    = 0;      // no fact
constexpr u4 VTEST_INDEX      = 1;      // index ranges lie inside one array
constexpr u4 VTEST_BASE_NULL  = 2;      // a base reference is not null
constexpr u4 VTEST_CACHE_NULL = 3;      // cached elements or field values are not null
constexpr u4 VTEST_ALIAS      = 5;      // two references are not the same object

inline u4 vtest_kind(const versioning_test* t) { return t->flags & VTEST_KIND_MASK; }
// The same for a test that may be missing (0, trivial).
u4 lopt_versioning_test_kind(const versioning_test* t);

// A condition a range rests on besides its own ends: `low <= high` (signed,
// both computed before the loop).  A counter that steps by more than one
// must not overflow on its last step, and a scaled index (i << k, i * c)
// must not wrap anywhere on the run; the range's ends alone cannot show
// either.
struct index_guard {
    dnf_expression* low;
    dnf_expression* high;
    index_guard* next;
};
static_assert(sizeof(index_guard) == 12);
static_assert(offsetof(index_guard, low) == 0);
static_assert(offsetof(index_guard, high) == 4);
static_assert(offsetof(index_guard, next) == 8);

// One index range that must lie inside the test's array.
struct index_test_list {
    s4 constant_index;                  // the index when it is one constant
    dnf_expression* maximum;            // largest index over the loop
    dnf_expression* minimum;            // smallest index over the loop
    index_test_list* next;
    index_guard* guards;                // conditions the range holds under, or null
};
static_assert(sizeof(index_test_list) == 20);
static_assert(offsetof(index_test_list, constant_index) == 0);
static_assert(offsetof(index_test_list, maximum) == 4);
static_assert(offsetof(index_test_list, minimum) == 8);
static_assert(offsetof(index_test_list, next) == 12);
static_assert(offsetof(index_test_list, guards) == 16);

// One value loaded before the loop into a new local and tested for null.
struct index_cache_list {
    u4 flags;                           // ICACHE_KIND_MASK: the kind (ICACHE_*)
    u4 value;                           // constant index (signed) / index local / field reference
    u4 cache_local;                     // reference local that holds the cached value
    dnf_expression* index;              // kinds 1 and 2: the index expression
    u4 field_word1;                     // kind 3: the field-load node's two field words
    u4 field_word2;
    index_cache_list* next;
};
static_assert(sizeof(index_cache_list) == 28);
static_assert(offsetof(index_cache_list, flags) == 0);
static_assert(offsetof(index_cache_list, value) == 4);
static_assert(offsetof(index_cache_list, cache_local) == 8);
static_assert(offsetof(index_cache_list, index) == 12);
static_assert(offsetof(index_cache_list, field_word1) == 16);
static_assert(offsetof(index_cache_list, field_word2) == 20);
static_assert(offsetof(index_cache_list, next) == 24);

// index_cache_list.flags
constexpr u4 ICACHE_KIND_MASK      = 0x7;
constexpr u4 ICACHE_CONST_INDEX    = 1;  // element at a constant index
constexpr u4 ICACHE_INVARIANT_INDEX = 2; // element at a loop-invariant index
constexpr u4 ICACHE_FIELD          = 3;  // value of an instance field

inline u4 icache_kind(const index_cache_list* e) { return e->flags & ICACHE_KIND_MASK; }

// The second reference of an alias fact.
struct alias_test_list {
    u4 local;                           // local of the second reference
    dnf_term* term;                     // DNF term of the second reference
    alias_test_list* next;
};
static_assert(sizeof(alias_test_list) == 12);
static_assert(offsetof(alias_test_list, local) == 0);
static_assert(offsetof(alias_test_list, term) == 4);
static_assert(offsetof(alias_test_list, next) == 8);

// ---------------------------------------------------------------------------
// Scheduler
// ---------------------------------------------------------------------------

// A local of the scheduler's table: one per local the renaming hands out.
struct lopt_lvar_entry {
    u4 local;                           // local-variable number
    u2 word_size;                       // 1 or 2 (lopt_type_word_size)
    u2 type;                            // loop-optimizer value type
    s4 remaining_uses;                  // data users not yet renamed
    lopt_lvar_entry* next_free;         // the free list
    lopt_lvar_entry* next_hash;         // the hash chain
};
static_assert(sizeof(lopt_lvar_entry) == 20);
static_assert(offsetof(lopt_lvar_entry, local) == 0);
static_assert(offsetof(lopt_lvar_entry, word_size) == 4);
static_assert(offsetof(lopt_lvar_entry, type) == 6);
static_assert(offsetof(lopt_lvar_entry, remaining_uses) == 8);
static_assert(offsetof(lopt_lvar_entry, next_free) == 12);
static_assert(offsetof(lopt_lvar_entry, next_hash) == 16);

// DAG-node flags the scheduler reads or sets.
constexpr u4 DAGN_SCHEDULE_LAST   = 0x100;      // placed after every other ready node
constexpr u4 DAGN_STACK_SLOT      = 0x1000;     // the value lives in an operand-stack slot
constexpr u4 DAGN_DEFERRED_LENGTH = 0x8000;     // array length placed right before its one user

// ---------------------------------------------------------------------------
// lopt_vtest.cpp: versioning tests
// ---------------------------------------------------------------------------
// Every function returns 1, or 0 (null) when work memory yields nothing.
versioning_test* create_versioning_test(work_pool* pool);
versioning_test* concat_versioning_test(versioning_test* list, versioning_test* t);
index_cache_list* create_index_cache_list(work_pool* pool);
index_cache_list* concat_index_cache_list(index_cache_list* list, index_cache_list* e);
index_test_list* create_index_test_list(work_pool* pool);
index_test_list* concat_index_test_list(index_test_list* list, index_test_list* e);
alias_test_list* create_alias_test_list(work_pool* pool);
alias_test_list* concat_alias_test_list(alias_test_list* list, alias_test_list* e);

// The first test: trivial, from the fast version to the fallback.
int generate_trivial_versioning_test(version_info* fast, version_info* fallback, lopt* l);
// A new test at the end of the version's chain; it becomes the version's current test.
int append_new_versioning_test(version_info* v, work_pool* pool, lopt* l);
// The version's current test: the last of its chain (the one whose success
// version it is), or null.
versioning_test* lopt_current_versioning_test(version_info* v, lopt* l);
// Facts appended to the version's chain (a shared test of the kind and local
// when there is one).
int append_index_test_to_versioning_test(index_test_list* e, u4 array_local, version_info* v, work_pool* pool,
                                         lopt* l);
int append_array_null_test_to_versioning_test(index_cache_list* e, u4 local, u4* out_cache_local, version_info* v,
                                              work_pool* pool, lopt* l);
int append_base_null_test_to_versioning_test(dnf_term* base, u4* out_local, version_info* v, work_pool* pool,
                                             lopt* l);
int append_alias_test_to_versioning_test(alias_test_list* e, dnf_term* first, u4* out_local, version_info* v,
                                         work_pool* pool, lopt* l);

// ---------------------------------------------------------------------------
// lopt_vrange.cpp: ranges of array indexes
// ---------------------------------------------------------------------------
// *out = the index range entry, or null when the index has no bounds
// computable before the loop.  `at`: the node of every use of the range (the
// access and its check), null when unknown; a use that runs only after a
// loop variable's exit test passed gets that variable's tighter range.
int is_bounded_array_index(dnf_expression* index, index_test_list** out, version_info* v, work_pool* pool, lopt* l,
                           const pdg_node* at = nullptr);
// *out = the cached-index entry (kinds 1 and 2), or null.
int is_invariant_array_index(dnf_expression* index, index_cache_list** out, version_info* v, work_pool* pool,
                             lopt* l);
// 1 when the loop stores into an array of references.
int does_contain_aastore(lopt* l);

// ---------------------------------------------------------------------------
// lopt_vtestgen.cpp: the blocks of the tests
// ---------------------------------------------------------------------------
// Generates the blocks of every test, from the first test on.  Successor
// pairs name the next test's first block; a null fall-through stands for the
// success version's first block, and a block that ends in a branch branches
// to the failure version's first block (both filled in by the splicing).
int generate_versioning_test(lopt* l);
// 1 when block k of the test ends in its branch to the failure version.
int vtest_block_branches(const versioning_test* t, u4 k);

// ---------------------------------------------------------------------------
// lopt_sizecheck.cpp: DAG editing, size-check and null-check elimination
// ---------------------------------------------------------------------------
// Unlinks the first link of the list with that partner, kind and argument
// index; returns the new head.
dag_link* delete_dag_link(dag_node* partner, u4 kind, u4 arg_index, dag_link* list);
void separate_dag_argument(dag_arg* a, dag_node* n);
void separate_side_effect_constraint(dag_node* n);
int shorten_side_effect_constraint(dag_node* n, version_info* v);
int eliminate_dag_node(dag_node* n, version_info* v);
int use_cached_array_base2(dag_node* access, u4 local, version_info* v);
int eliminate_base_null_check(dag_node* n, version_info* v);
int liberate_null_check(dag_node* n, version_info* v);
int try_size_check_elimination(version_info* v, work_pool* pool, lopt* l);

// ---------------------------------------------------------------------------
// lopt_schedule.cpp: scheduling and renaming
// ---------------------------------------------------------------------------
int schedule_and_generate_dagn_rpo(version_info* v, method_compile_context* m, lopt* l);
// 1 when the node's value may take a fresh local (chained: also through its
// def-def links).
int lopt_renamable_dag_node(dag_node* n);
int lopt_create_local_var(dag_node* n, lopt_lvar_entry** free_list, hash_table* table, lopt* l);
// Makes entries 0 .. n-1 of the loop's temporary stack exist.
int require_stack_lopt(u4 n, lopt* l);

// ---------------------------------------------------------------------------
// lopt_regen.cpp: versions as blocks, replacing the loop
// ---------------------------------------------------------------------------
int generate_versioned_loop_body(version_info* v, loop_table_record* old, method_compile_context* m);
bbattr* generate_bbattr_from_pdg_node(pdg_node* p, method_compile_context* m);
int generate_code_into_bbattr(bbattr* b, pdg_node* p, bbattr** block_map, version_info* v,
                              method_compile_context* m);
int generate_cattr_from_dag_node(quadruple* q, dag_node* n, method_compile_context* m);
int generate_dunit_from_dag_arg(quad_operand* op, dag_arg* a, quadruple* q);
int replace_this_loop_in_method(lopt* l);
// *ok = 1 when the versioning tests (their blocks generated) may run before
// the entry pad of every kept version that has one: the pads only compute,
// write no local the tests read and read no local of the method the tests
// write; the fast version's reloads of the statics the tests reloaded are
// then deleted.
int tests_may_precede_pads(lopt* l, int* ok);
int switch_to_new_loop(loop_table_record* old, loop_link** entry_preds, bbattr* first_new,
                       method_compile_context* m);
// Re-targets the branch that ends the block after its successors changed.
int patch_bb_jump_targets(bbattr* b, method_compile_context* m);

#endif // ORVA_LOOP_LOPT_VERSION_H
