// Values of the loop optimizer: DNF expressions (signed sums of interned
// terms) with their hash tables, arithmetic, bounds over the loop and code
// generators; the loop variables and trip counts of a loop version; the
// array-access graph with its effective-address costs.
//
// Every term and expression is interned in its loop version, so two values
// are equal exactly when they are the same record.  Records of the
// program-dependence graph and the DAG (lopt_dag.h) and of the versions
// (lopt_version.h) are only named here.
//
// Files:
//   lopt_dnf.cpp       hash tables, terms, expressions, arithmetic, bounds
//   lopt_dnfgen.cpp    expressions back into DAG nodes and quadruples
//   lopt_loopvar.cpp   invariance levels, loop variables, trip counts
//   lopt_access.cpp    array-access graph, size checks, address costs
//   lopt_indmove.cpp   outer induction values computed in the inner entry pad
#ifndef ORVA_LOOP_LOPT_DNF_H
#define ORVA_LOOP_LOPT_DNF_H

#include <stddef.h>
#include <stdint.h>

#include "vm_abi.h"

struct method_compile_context;
struct work_pool;
struct quadruple;
struct quad_operand;

// Records of the other loop-optimizer headers.
struct lopt;
struct version_info;
struct pdg_node;
struct pdg_itvl;
struct dag_node;
struct dag_arg;
struct dag_list;

struct loop_variable_info;
struct dnf_expression;

// ---------------------------------------------------------------------------
// Hash tables
// ---------------------------------------------------------------------------

// The bucket of a key is key % bucket_count.  Chain heads point at the
// table's own records (terms, expressions, memo entries, ...), each chained
// through its own next field.
struct hash_table {
    u4 bucket_count;
    void** buckets;                     // bucket_count chain heads, null at creation
};
static_assert(sizeof(hash_table) == 8);
static_assert(offsetof(hash_table, bucket_count) == 0);
static_assert(offsetof(hash_table, buckets) == 4);

// ---------------------------------------------------------------------------
// DNF terms and expressions
// ---------------------------------------------------------------------------

struct dnf_term {
    u2 flags;                           // DNF_KIND_MASK: the kind (DNF_*)
    u2 function_code;                   // function terms: the opcode-4 operation
    union {
        dag_node* definition;           // variable: the defining DAG node
        dnf_expression** arguments;     // function: argument expressions, ascending identity
    };
    u4 value;                           // constant: magnitude; variable: local; function: count
    dnf_term* object_term;              // variable loaded from a field of an invariant object
    dnf_term* next;                     // hash chain
    loop_variable_info* loop_variable;  // variable that is an induction variable
};
static_assert(sizeof(dnf_term) == 24);
static_assert(offsetof(dnf_term, flags) == 0);
static_assert(offsetof(dnf_term, function_code) == 2);
static_assert(offsetof(dnf_term, definition) == 4);
static_assert(offsetof(dnf_term, arguments) == 4);
static_assert(offsetof(dnf_term, value) == 8);
static_assert(offsetof(dnf_term, object_term) == 12);
static_assert(offsetof(dnf_term, next) == 16);
static_assert(offsetof(dnf_term, loop_variable) == 20);

// dnf_term.flags
constexpr u2 DNF_KIND_MASK = 0x7;
constexpr u2 DNF_CONSTANT  = 1;
constexpr u2 DNF_VARIABLE  = 2;
constexpr u2 DNF_FUNCTION  = 4;

// Function codes: the operation codes of the integer two-operand quadruple.
constexpr u2 DNF_FN_PRODUCT = 3;
constexpr u2 DNF_FN_AND = 4;
constexpr u2 DNF_FN_MAXIMUM = 7;
constexpr u2 DNF_FN_MINIMUM = 8;
constexpr u2 DNF_FN_REMAINDER = 13;     // arguments in order: dividend, divisor (never 0 or -1)

// The function's arguments may be taken in any order.
inline bool dnf_fn_commutative(u2 code) { return code != DNF_FN_REMAINDER; }

inline u2 dnf_kind(const dnf_term* t) { return t->flags & DNF_KIND_MASK; }

// A signed sum of terms; bit i of the sign words set: term i is subtracted.
// Canonical form: at most one constant term, last; no variable both added
// and subtracted; the others in ascending identity (subtracted before added
// for the same term); zero is the single added constant 0.
struct dnf_expression {
    u4 count;
    u4* signs;                          // (count + 31) / 32 words
    dnf_term** terms;
    dnf_expression* next;               // hash chain
};
static_assert(sizeof(dnf_expression) == 16);
static_assert(offsetof(dnf_expression, count) == 0);
static_assert(offsetof(dnf_expression, signs) == 4);
static_assert(offsetof(dnf_expression, terms) == 8);
static_assert(offsetof(dnf_expression, next) == 12);

inline u4 dnf_sign_words(u4 count) { return (count + 31) / 32; }
inline bool dnf_is_subtracted(const u4* signs, u4 i) { return (signs[i / 32] >> (i % 32)) & 1; }

// The subtraction memo: minuend - subtrahend = result.
struct dnf_memo {
    dnf_expression* minuend;
    dnf_expression* subtrahend;
    dnf_expression* result;
    dnf_memo* next;
};
static_assert(sizeof(dnf_memo) == 16);
static_assert(offsetof(dnf_memo, minuend) == 0);
static_assert(offsetof(dnf_memo, subtrahend) == 4);
static_assert(offsetof(dnf_memo, result) == 8);
static_assert(offsetof(dnf_memo, next) == 12);

// ---------------------------------------------------------------------------
// Loop variables
// ---------------------------------------------------------------------------

struct loop_variable_info {
    u4 local;                           // the local that carries the variable
    u4 flags;                           // LVAR_* bits
    dag_node* forward_source;           // value on loop entry
    dag_node* increment;                // the add or subtract of the step
    dag_node* merge;                    // header merge that carries it around
    pdg_itvl* interval;
    dnf_expression* initial;            // value on entry
    dnf_expression* limit;              // against the incremented value; derived: value at the exit
    dnf_expression* step;               // per iteration (negated for a subtraction)
    u4 condition;                       // compare code that holds while the loop goes on
    loop_variable_info* next;
    dag_node* compare;                  // the exit compare the count came from
};
static_assert(sizeof(loop_variable_info) == 48);
static_assert(offsetof(loop_variable_info, local) == 0);
static_assert(offsetof(loop_variable_info, flags) == 4);
static_assert(offsetof(loop_variable_info, forward_source) == 8);
static_assert(offsetof(loop_variable_info, increment) == 12);
static_assert(offsetof(loop_variable_info, merge) == 16);
static_assert(offsetof(loop_variable_info, interval) == 20);
static_assert(offsetof(loop_variable_info, initial) == 24);
static_assert(offsetof(loop_variable_info, limit) == 28);
static_assert(offsetof(loop_variable_info, step) == 32);
static_assert(offsetof(loop_variable_info, condition) == 36);
static_assert(offsetof(loop_variable_info, next) == 40);
static_assert(offsetof(loop_variable_info, compare) == 44);

// loop_variable_info.flags
constexpr u4 LVAR_VARIABLE       = 0x1;  // a loop variable
constexpr u4 LVAR_SINGLE_PATH    = 0x2;  // advanced on a single path
constexpr u4 LVAR_INDUCTIVE      = 0x4;  // a trip count was derived from it
constexpr u4 LVAR_MERGE_COMPARED = 0x8;  // its own exit compares the header value, not the advanced one

// Compare codes (quadruple condition codes) the trip counts read.
constexpr u4 LOPT_CMP_LT = 4;
constexpr u4 LOPT_CMP_LE = 5;
constexpr u4 LOPT_CMP_GT = 6;
constexpr u4 LOPT_CMP_GE = 7;

// ---------------------------------------------------------------------------
// Array-access graph
// ---------------------------------------------------------------------------

struct lainfo;
struct array_access_link;
struct size_check_info;

// The accesses of one array base with one shape of index.
struct array_access_graph {
    lainfo* accesses;
    array_access_link* direct_links;    // links between direct accesses
    array_access_link* difference_links;// links whose index differences are used
    array_access_graph* next;
};
static_assert(sizeof(array_access_graph) == 16);
static_assert(offsetof(array_access_graph, accesses) == 0);
static_assert(offsetof(array_access_graph, direct_links) == 4);
static_assert(offsetof(array_access_graph, difference_links) == 8);
static_assert(offsetof(array_access_graph, next) == 12);

// One array access, all its dimensions.
struct lainfo {
    u4 flags;                           // LAINFO_* bits, element kind under LAINFO_KIND_MASK
    dnf_term* base;                     // array reference of the outermost dimension
    u4 dimension_count;
    dnf_expression** indexes;           // outermost first
    dag_node** nodes;                   // access node per dimension
    size_check_info** size_checks;      // matching size check per dimension, or null
    u4 link_count;
    lainfo* next;                       // the graph's list
};
static_assert(sizeof(lainfo) == 32);
static_assert(offsetof(lainfo, flags) == 0);
static_assert(offsetof(lainfo, base) == 4);
static_assert(offsetof(lainfo, dimension_count) == 8);
static_assert(offsetof(lainfo, indexes) == 12);
static_assert(offsetof(lainfo, nodes) == 16);
static_assert(offsetof(lainfo, size_checks) == 20);
static_assert(offsetof(lainfo, link_count) == 24);
static_assert(offsetof(lainfo, next) == 28);

// lainfo.flags
constexpr u4 LAINFO_NODE_FLAG4  = 0x1;    // the access node carries its flag 0x4
constexpr u4 LAINFO_KIND_MASK   = 0xf00;  // element kind (node type 0xf0000 >> 8)
constexpr u4 LAINFO_COMMONED    = 0x10;   // marks of the value commoning
constexpr u4 LAINFO_COMMONED2   = 0x20;
constexpr u4 LAINFO_REUSED      = 0x1000; // the commoning gave this later access an earlier value

struct array_access_link {
    u4 flags;
    lainfo* first;
    lainfo* second;
    u4 position_count;                  // index positions compared
    dnf_expression** differences;       // second's index minus first's, per position
    s4 address_cost;                    // 0x7fffffff until computed
    s4 second_cost;                     // 0x7fffffff until computed
    s4 saving;                          // INT32_MIN until computed
    dag_list* reuse;                    // values to reuse (value commoning)
    array_access_link* next;
};
static_assert(sizeof(array_access_link) == 40);
static_assert(offsetof(array_access_link, flags) == 0);
static_assert(offsetof(array_access_link, first) == 4);
static_assert(offsetof(array_access_link, second) == 8);
static_assert(offsetof(array_access_link, position_count) == 12);
static_assert(offsetof(array_access_link, differences) == 16);
static_assert(offsetof(array_access_link, address_cost) == 20);
static_assert(offsetof(array_access_link, second_cost) == 24);
static_assert(offsetof(array_access_link, saving) == 28);
static_assert(offsetof(array_access_link, reuse) == 32);
static_assert(offsetof(array_access_link, next) == 36);

// array_access_link.flags
constexpr u4 ARRAY_LINK_COMMONED = 0x2;   // the later access takes the earlier one's value

constexpr s4 LOPT_NO_COST = 0x7fffffff;
constexpr s4 LOPT_NO_SAVING = INT32_MIN;

// A size check (opcode 141 or 142) of an index against an array's length.
struct size_check_info {
    dnf_term* array;
    dnf_expression* index;
    dag_node* node;
    size_check_info* next;              // hash chain of the version's size-check table
};
static_assert(sizeof(size_check_info) == 16);
static_assert(offsetof(size_check_info, array) == 0);
static_assert(offsetof(size_check_info, index) == 4);
static_assert(offsetof(size_check_info, node) == 8);
static_assert(offsetof(size_check_info, next) == 12);

// ---------------------------------------------------------------------------
// lopt_dnf.cpp: tables, terms, expressions, arithmetic, bounds
// ---------------------------------------------------------------------------
// Records are null (0/1 results 0) when work memory yields nothing.
hash_table* create_hash_table(u4 bucket_count, work_pool* pool);
dnf_term* create_dnf_term(work_pool* pool);
dnf_term* concat_dnf_term(dnf_term* list, dnf_term* t);
dnf_expression* create_dnf_expression(work_pool* pool);
dnf_expression* concat_dnf_exp(dnf_expression* list, dnf_expression* e);
dnf_memo* create_dnf_memo(work_pool* pool);
dnf_memo* concat_dnf_memo(dnf_memo* entry, dnf_memo* list);

u4 get_constant_dnf_term_key(u4 value);
u4 get_variable_dnf_term_key(const dag_node* definition);
u4 get_function_dnf_term_key(dnf_expression* const* arguments, u4 count);
u4 get_dnf_term_key(const dnf_term* t);
u4 get_dnf_expression_key(const dnf_expression* e);
u4 get_dnf_memo_key(const dnf_expression* a, const dnf_expression* b);

dnf_term* search_dnf_term_by_cnst(u4 value, version_info* v);
dnf_term* intern_dnf_term_by_cnst(u4 value, version_info* v, work_pool* pool);
dnf_term* search_dnf_term_by_def(dag_node* definition, version_info* v);
dnf_term* intern_dnf_term_by_def(dag_node* definition, u4 local, version_info* v, work_pool* pool);
dnf_term* search_dnf_term_by_expression(u2 code, dnf_expression** arguments, u4 count, version_info* v);
dnf_term* intern_dnf_term_by_expression(u2 code, dnf_expression** arguments, u4 count, version_info* v,
                                        work_pool* pool);
dnf_expression* search_dnf_exp_by_terms(dnf_term** terms, u4* signs, u4 count, version_info* v);

dnf_expression* intern_dnf_expression_from_constant(s4 value, version_info* v, work_pool* pool);
dnf_expression* intern_dnf_expression_from_def(dag_node* n, version_info* v, work_pool* pool);
dnf_expression* intern_dnf_expression_from_term(dnf_term* t, int negate, version_info* v, work_pool* pool);
// The arrays are normalised in place and kept by a new expression.
dnf_expression* intern_dnf_expression_from_terms(dnf_term** terms, u4* signs, u4 count, version_info* v,
                                                 work_pool* pool);
dnf_expression* intern_dnf_expression_from_dagarg(dag_arg* a, int negate, version_info* v, work_pool* pool);
// Normalises n terms in place; returns the new count.
u4 normalize_dnf_terms(dnf_term** terms, u4* signs, u4 n, version_info* v, work_pool* pool);

dnf_expression* add_dnf_expression(dnf_expression* a, dnf_expression* b, version_info* v, work_pool* pool);
dnf_expression* subtract_dnf_expression(dnf_expression* a, dnf_expression* b, version_info* v, work_pool* pool);
// The expression is one constant term: *value is its signed value.
bool dnf_exp_constant_value(const dnf_expression* e, s4* value);

// 1 with the bound in *out, or 1 with null when the loop gives none; 0 on
// memory failure.
int get_maximum_of_dnf_term(dnf_term* t, dnf_term** out, version_info* v, work_pool* pool, lopt* l);
int get_minimum_of_dnf_term(dnf_term* t, dnf_term** out, version_info* v, work_pool* pool, lopt* l);
int get_maximum_of_dnf_exp(dnf_expression* e, dnf_expression** out, version_info* v, work_pool* pool, lopt* l);
int get_minimum_of_dnf_exp(dnf_expression* e, dnf_expression** out, version_info* v, work_pool* pool, lopt* l);

// 1 when the value can be computed before the loop.
int is_extdef_dnf_term(dnf_term* t, lopt* l, version_info* v, work_pool* pool);
int is_extdef_dnf_exp(dnf_expression* e, lopt* l, version_info* v, work_pool* pool);
// The side-effect table's buckets chain dag_list entries naming the stores.
int does_contain_conflicting_putstatic(dag_node* load, lopt* l);
int does_contain_conflicting_putfield(dag_node* load, lopt* l);

// ---------------------------------------------------------------------------
// lopt_dnfgen.cpp: expressions back into DAG nodes and quadruples
// ---------------------------------------------------------------------------
// Computes e into the temporary stack for the argument `use_arg` of `user`;
// the new nodes are pushed at the front of *out.
int generate_dag_nodes_from_expression(dnf_expression* e, dag_node* user, dag_arg* use_arg, dag_list** out,
                                       version_info* v, work_pool* pool, lopt* l);
// Makes the nodes one statement of the entry pad of the interval.
int insert_dag_nodes_into_entrypad(dag_list* nodes, u4 interval_index, version_info* v, work_pool* pool,
                                   lopt* l);
// A pad statement led by a side effect: new statements of the entry pad go
// before the first such statement.
bool lopt_leads_with_side_effect(const pdg_statement* s);
u4 count_code_of_dnf_term(dnf_term* t, int negate);
u4 count_code_of_dnf_exp(dnf_expression* e);
int generate_code_from_dnf_term(dnf_term* t, int negate, quadruple* cursor, u4 depth, quad_operand* target,
                                lopt* l);
int generate_code_from_dnf_exp(dnf_expression* e, quadruple* cursor, u4 depth, quad_operand* target, lopt* l);

// ---------------------------------------------------------------------------
// lopt_loopvar.cpp: invariance, loop variables, trip counts
// ---------------------------------------------------------------------------
loop_variable_info* create_loop_variable_info(work_pool* pool);
loop_variable_info* concat_loop_variable_info(loop_variable_info* list, loop_variable_info* lv);
// The compare code with its operands exchanged; 0 for a code without one.
u4 reverse_condition_cmpop(u4 code);

int detect_loop_variable(version_info* v, method_compile_context* m);
int detect_loop_variable_of_interval(pdg_itvl* itvl, version_info* v, method_compile_context* m);
int mark_loop_dependence_dag_nodes(version_info* v, method_compile_context* m);
// direction: the exit block's successor that stays in the loop (1 branch
// target, 0 fall-through).
int get_number_of_iterations_itvl(dag_node* compare, u4 direction, pdg_itvl* itvl, version_info* v,
                                  method_compile_context* m);
// The one value a merge carries (every operand is that value or the merge
// itself), else the merge.
dag_node* lopt_one_value_merge(dag_node* n);
// The unit-step trip count of the interval's loop variables, or null.
dnf_expression* get_trip_count_itvl(pdg_itvl* itvl, version_info* v, work_pool* pool);

int is_loop_invariant_darg(dag_arg* a, pdg_itvl* itvl);
int is_loop_invariant_dnf_term(dnf_term* t, pdg_itvl* itvl);
int is_loop_invariant_dnf_exp(dnf_expression* e, pdg_itvl* itvl);

dag_node* get_forward_src_pred_dagn(dag_node* merge);
dag_node* get_backward_src_pred_dagn(dag_node* merge);
dag_arg* get_forward_src_darg_dagn(dag_node* merge);
dag_node* get_singledef_darg_in_itvl(dag_arg* a, pdg_itvl* itvl);
dag_node* get_singledef_darg_into_itvl(dag_arg* a, pdg_itvl* itvl);

// ---------------------------------------------------------------------------
// lopt_indmove.cpp: outer induction values computed in the inner entry pad
// ---------------------------------------------------------------------------
// 1 when the variables were moved or left alone, 0 on memory failure.
int move_unused_inductive_calculation(version_info* v, method_compile_context* m, lopt* l);

// ---------------------------------------------------------------------------
// lopt_simplify.cpp: strength reduction and value commoning
// ---------------------------------------------------------------------------
// (lopt_reduce_strength and do_simple_value_commoning: lopt_dag.h)
// Transforms the candidates do_simple_value_commoning selected in one graph.
int do_value_commoning_transformation(version_info* v, array_access_graph* g, lopt* l);

// ---------------------------------------------------------------------------
// lopt_access.cpp: array-access graph, size checks, costs
// ---------------------------------------------------------------------------
array_access_graph* create_array_access_graph(work_pool* pool);
array_access_graph* concat_array_access_graph(array_access_graph* list, array_access_graph* g);
lainfo* create_array_access_info(work_pool* pool);
lainfo* concat_array_access_info(lainfo* list, lainfo* a);
array_access_link* create_array_access_link(work_pool* pool);
size_check_info* create_size_check_info(work_pool* pool);
size_check_info* concat_size_check_info(size_check_info* list, size_check_info* s);

u4 get_dnf_expression_variable_key(const dnf_expression* e);
u4 get_lainfo_key(const lainfo* a);
u4 get_size_check_key(const dnf_term* array, const dnf_expression* index);

int generate_array_access_graph(version_info* v, method_compile_context* m);
int generate_array_access_info(lainfo** out, dag_node* n, version_info* v, method_compile_context* m);
int generate_size_check_info(dag_node* check, version_info* v, method_compile_context* m);
int search_size_check_lainfo(lainfo* a, version_info* v, method_compile_context* m);
// The version's graphs, collected by generate_array_access_graph.
array_access_graph** lopt_array_access_graphs(version_info* v, u4* count);

void calc_eaddrgen_cost_array_access_graph(version_info* v, method_compile_context* m);
s4 calc_eaddrgen_cost_expression(const dnf_expression* e);
s4 calculate_access_cost_by_expression_array(dnf_expression* const* expressions, u4 count);

#endif // ORVA_LOOP_LOPT_DNF_H
