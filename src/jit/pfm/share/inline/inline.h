// Inlining, class-hierarchy analysis and trivial methods: the folder's public
// functions, grouped by the file that defines them.  Records are in
// mi_records.h and cha.h.
#ifndef ORVA_INLINE_INLINE_H
#define ORVA_INLINE_INLINE_H

#include "vm_abi.h"
#include "inline/cha.h"
#include "frontend/mi_prescan.h"
#include "frontend/mi_records.h"

struct bbattr;
struct quadruple;
struct method_compile_context;
struct codegen_context;
struct work_pool;

// ---- mi_records.cpp: inlining limits and analysis records -------------------
void jit_intialize_method_inlining(void);
inlining_context* allocate_miainfo(method_compile_context* m, EE* ee);
misinfo* mi_prescan_a_method(method_compile_context* m, methodblock* mb, misinfo* caller);
misinfo* search_existing_misinfo(inlining_context* ic, methodblock* mb);
void add_a_misinfo_to_caller_list(method_compile_context* m, misinfo* caller, misinfo* callee);

// ---- cha_rarepath.cpp: rare-path propagation ----------------------------------
// cha_opt and propagate_non_rare_path_with_dfs_search are declared where the
// quadruple pass driver looks for them (dataflow.h).
// A class-hierarchy guard's operand form (low nibble of its op): 1 falls
// through to successor 0 while the hierarchy holds, 2 to successor 1.
constexpr u2 CHA_FORM_FAST_FIRST = 1;
constexpr u2 CHA_FORM_FAST_SECOND = 2;
// The index of the guard's fast successor.
u4 cha_guard_fast_index(const quadruple* guard);

// ---- mi_decide.cpp: inlining decision ------------------------------------------
// The inlining analysis the front-end driver runs after the prescan.
int mi2_analysis_driver(method_compile_context* m);
// set_compile_status_for_method_inlining is declared where its caller looks
// for it (dataflow.h).
void method_invocation_analysis(inlining_context* ic);
void parameter_analysis_on_bytecode(inlining_context* ic);
void inherit_information_from_callee_to_caller(inlining_context* ic);
void classify_method_invocations(inlining_context* ic);

// ---- mi_argload.cpp: argument loader analysis ----------------------------------
// Per opcode {words popped, words pushed}, -1 when the operand decides (field
// and method references, wide, multianewarray).
extern const int16_t (&jit_opc_spec)[256][2];
// Marks in the site's argument record (PT_LOADED to PT_THIS, the sources, the
// receiver local) what pushed each argument of the call; a stack shape that
// does not fit the parameters gives the site MCS_KIND_RANGE.
void analysis_a_invocation_parameter_loader_on_bytecode(mi_call_site* site, misinfo* caller, inlining_context* ic);

// ---- mi_argmap.cpp: argument mapping of inlined calls ----------------------------
// Fills the site's word flags and conversion table (CONV_*, mi_records.h)
// from the argument loader analysis's marks.
void build_conversion_table(mi_call_site* site, const methodblock* caller, inlining_context* ic);
// A call of a java/lang/Object method: kept a candidate, as a quick virtual
// call, only on the caller's own receiver in a class other than Object.
void check_receiver_class_is_object(mi_call_site* site, const methodblock* caller);
// Renumbers the tables of the call sites of a body inlined at `enclosing`
// (local base `base`, `words` parameter words) into the caller's locals.
void update_convtbl_for_inlining(mi_call_site* nested, const mi_call_site* enclosing, u2 base, u4 words);

// ---- mi_expand.cpp: inline expansion and the inlined-method frame table --------
// mi2_driver is declared in dataflow/dataflow.h.
void calculate_expansion_buffer_size_for_method_inlining(inlining_context* ic);
void generate_runtime_sf_supplementation_info(inlining_context* ic);
int do_normal_nonvirtual_method_inlining(inlining_context* ic);
int inline_a_call_site(mi_call_site* site, misinfo* caller, int enclosing_frame, inlining_context* ic);
// A guessed target (or, without class-hierarchy analysis, any target) that
// a compare of the receiver can confirm: a virtual call with a known slot,
// or an interface call whose target's own class implements the interface
// with it; the receiver is named by the argument record.
bool mi_guess_guardable(const mi_call_site* s);
// A dispatched call bound to one target without inlining its body: a
// virtual call's single target the class hierarchy shows, or a guessed
// target that mi_guess_guardable accepts; its body is not walked (a trivial
// callee, or one the walk does not take: too large to inline, or not
// inlinable).
bool mi_bind_without_body(const mi_call_site* s);
// Replaces such a call in its block by a class-hierarchy guard leading to a
// direct call of the target, or, once patched, to the original call.
void bind_guarded_call_shared_args(mi_call_site* site, misinfo* caller, inlining_context* ic);
u4 gen_bytecode_for_method_arglist_core(method_compile_context* m, mi_call_site* site, quadruple** dst, u2 base,
                                        int receiver_check, int use_table, methodblock* clinit, int frame_index);
void count_method_quadruples(method_compile_context* m);
// The value the code-position maps record for inlined-frame index `index`:
// the address of its entry in the frame table (the index itself when the
// method has no table).
u4 inlined_frame_entry(method_compile_context* m, u4 index);

// ---- mi_recur.cpp: recursion transformations ----------------------------------
mi_call_site* get_mp_if_applicable_for_extended_tail_recursion(inlining_context* ic);
void do_extended_tail_recursion(inlining_context* ic, mi_call_site* site);
void do_tail_recursion_method_invocation_optimization(inlining_context* ic);
// One copy of the method's body for each recursive call chosen for it: the
// call jumps into the copy, whose own recursive calls stay calls.
void do_self_recursive_method_unfolding(inlining_context* ic);
// Extended tail recursion, or else plain tail recursion and unfolding.
void mi_recursion_transformations(inlining_context* ic);
// No stack trace can be taken inside a run of r's recursion: r raises
// nothing, allocates nothing and calls no other method.  Only then may a
// transformation fold the recursion's frames away without a trace.
bool mi_recursion_frames_foldable(const misinfo* r);
// The call's receiver is r's local 0, loaded from that local, and r never
// stores into it: the call is made on r's own unchanged `this`.
inline bool mi_calls_on_own_this(const misinfo* r, const mi_call_site* s)
{
    const call_site_param_record* p = s->params;
    return p != nullptr && p->param_count > 0 && p->receiver_local == 0 && (p->types[0] & PT_IN_LOCAL)
           && !(r->flags & MIS_STORES_RECEIVER);
}

// ---- mi_specialize.cpp: specialisation by this ---------------------------------
// Before the expansions: a deep copy of the method's blocks into ic->m2; 0
// when prepared, 1 when refused.
int prepare_method_specialization_by_this(inlining_context* ic);
// After the recursion transformations: the test block behind block 0 and the
// general copy behind it (rare).
void execute_method_specialization_by_this(inlining_context* ic);

// ---- cha_class.cpp: class-hierarchy records and class entry -----------------
void jit_init_cha(void);
void DeleteClass(classblock* cb);
// The class entry of the analysis; quadruple generation reaches it through
// qg_enter_class (frontend/qgen.h), which the start-up sets.
int AddClass(classblock* cb, int a1, int a2, int only_if_flagged);
// Unlinks an override record from its class and patches back its sites.
void cha_remove_override_record(cha_class_info* owner, cha_override_record* record);

// ---- cha_query.cpp: direct-binding queries and call-site registration -------
// Enter and leave `orva_cha_lock` on the current thread (reentrant).
void cha_lock_enter(void);
void cha_lock_leave(void);
methodblock* IsDirectBind(method_compile_context* m, methodblock* mb);
methodblock* IsDirectBindIntf(method_compile_context* m, methodblock* imb, classblock* receiver, int* kind,
                              methodblock** impl);
cha_trav_node* CHTravInit(methodblock* mb, work_pool* pool, int count, cha_trav_node* nodes, int no_search, int* ok);
// A guess for an interface call that no single implementor binds: the
// method of a loaded concrete class that declares what it runs for `imb`,
// the one that ran most; 0 when none.  Only an exact-class test of the
// receiver may confirm it (its class is the method's own class).
methodblock* cha_guess_interface_target(methodblock* imb);
int RegistMethodOverrideCodePtr(codegen_context* cg, methodblock* callee, u4 site, u4 patch, methodblock* caller,
                                u1* code_start);
int UnRegistCodeInfo(method_compile_context* m);
// Makes room for `more` registrations of this compilation.  Work memory may
// run out here, so the code generator calls it before it takes the lock.
void cha_reserve_registrations(method_compile_context* m, u4 more);

// ---- triv_judge.cpp: trivial-method recognition ------------------------------
void trivJudgeTrivialInvokers(classblock* cb);
u4 trivMatchingTrivialInvokers(classblock* cb, methodblock* mb);
int triv_for_passthru(const u4* first, const u4* second);
int triv_for_getAfield(const u4* first, const u4* second);
int triv_for_putXstatic(const u4* first, const u4* second);
int triv_for_putAfield(const u4* first, const u4* second);
int triv_for_passthruX(const u4* first, const u4* second);
int trivJudgeSetFlag(method_compile_context* m, EE* ee, methodblock* mb);

// ---- ipa_store.cpp: inter-procedural store summaries --------------------------
// A summary: bits 0-9 instance fields written, 10-19 static fields, 20-29
// array elements, one bit per type in the order long, int, boolean, byte,
// short, char, float, double, class reference, array reference; bit 30 the
// method may throw; bit 31 computed.  IPA_TYPE_* hold one type's three bits.
constexpr s4 IPA_TYPE_LONG    = 0x100401;
constexpr s4 IPA_TYPE_INT     = 0x200802;
constexpr s4 IPA_TYPE_BOOLEAN = 0x401004;
constexpr s4 IPA_TYPE_BYTE    = 0x802008;
constexpr s4 IPA_TYPE_SHORT   = 0x1004010;
constexpr s4 IPA_TYPE_CHAR    = 0x2008020;
constexpr s4 IPA_TYPE_FLOAT   = 0x4010040;
constexpr s4 IPA_TYPE_DOUBLE  = 0x8020080;
constexpr s4 IPA_TYPE_CLASS   = 0x10040100;
constexpr s4 IPA_TYPE_ARRAY   = 0x20080200;
constexpr s4 IPA_FIELD_BITS   = 0x3FF;          // instance fields
constexpr s4 IPA_STATIC_BITS  = 0xFFC00;        // static fields
constexpr s4 IPA_ARRAY_BITS   = 0x3FF00000;     // array elements
constexpr s4 IPA_MAY_THROW    = 0x40000000;
constexpr s4 IPA_ANYTHING     = 0x7FFFFFFF;     // may write anything (and throw)
constexpr s4 IPA_COMPUTED     = static_cast<s4>(0x80000000u);
constexpr u4 IPA_ANALYSIS_STARTED = 0x80000000; // summary record: the analysis has begun
constexpr u4 IPA_MB_FLAG_MASK = 0xE0400006;     // compact-form bits ORed into methodblock::jit_flags:
constexpr u4 IPA_MB_INT       = 0x2;            // writes int fields or elements
constexpr u4 IPA_MB_OTHER_PRIMITIVE = 0x4;      // writes long, boolean, byte, short or char ones
constexpr u4 IPA_MB_REFERENCE = 0x400000;       // writes class or array ones
constexpr u4 IPA_MB_FLOATING  = 0x20000000;     // writes float or double ones
constexpr u4 IPA_MB_MAY_THROW = 0x40000000;     // may throw
constexpr u4 IPA_MB_COMPUTED  = 0x80000000;     // the summary was computed
static_assert(IPA_MB_FLAG_MASK == (IPA_MB_INT | IPA_MB_OTHER_PRIMITIVE | IPA_MB_REFERENCE | IPA_MB_FLOATING
                                   | IPA_MB_MAY_THROW | IPA_MB_COMPUTED));

// The summary record hung from a method's misinfo (work memory).
struct ipa_summary_record {
    misinfo* mis;
    u4 marker;                  // IPA_ANALYSIS_STARTED once the analysis has begun
    s4 final_summary;           // with the callees merged; negative once computed
    s4 own_summary;             // from the method's own code
};
static_assert(sizeof(ipa_summary_record) == 16);
static_assert(offsetof(ipa_summary_record, mis) == 0);
static_assert(offsetof(ipa_summary_record, marker) == 4);
static_assert(offsetof(ipa_summary_record, final_summary) == 8);
static_assert(offsetof(ipa_summary_record, own_summary) == 12);

// The summary of a method, computed on first use (negative: computed).  A
// method that cannot be analysed answers -1, except System.arraycopy, which
// writes array elements of every type and may throw.
s4 ipa_check_stored(method_compile_context* m, methodblock* mb, methodblock* caller, int flags, int depth);
// The compact form: 0x2 int, 0x4 long/boolean/byte/short/char, 0x400000
// references, 0x20000000 float/double, 0x40000000 may throw, 0x80000000
// computed.
u4 IPAmb_shrink(s4 summary);
// The bits of `mask` that a call of `callee` may write: all of them under
// NIPA or NIPA_ST; a callee that may throw from a caller that may throw
// counts as writing anything.  The commoning pass reaches it through
// cm_call_writes (dataflow/dataflow.h), which the start-up sets.
int dynamic_reg_propa_if(method_compile_context* m, int flags, methodblock* callee, int mask, int caller_summary);

#endif // ORVA_INLINE_INLINE_H
