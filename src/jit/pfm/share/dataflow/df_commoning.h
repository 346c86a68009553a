// Records shared by the files of the commoning pass (common-subexpression
// elimination over quadruples): the candidate record, the per-block set
// records, the flow nodes and the pass's working table, and the functions
// one phase hands to the next.  Nothing here is read by generated code; the
// table lives on the pass entry's frame and in the pass's scratch memory.
//
// Candidate sets are 64-bit words with candidate i at ABIT_llshr[i] (bit
// 63 - i), so candidate 0, the best scored, is the most significant bit.
#ifndef ORVA_DATAFLOW_DF_COMMONING_H
#define ORVA_DATAFLOW_DF_COMMONING_H

#include "dataflow/dataflow.h"
#include "base/base.h"
#include "dataflow/df_operand.h"
#include "frontend/quad.h"

// The memory kinds a called method may write (its store summary) are asked
// at each call through cm_call_writes (dataflow/dataflow.h).
constexpr int CM_SUMMARY_MAY_THROW = 0x40000000;   // caller summary: the call lies in a try region

constexpr u4 CM_MAX = 64;                 // candidates kept (one 64-bit set)
constexpr u4 CM_BUCKETS = 131;
constexpr u4 CM_MAX_BLOCKS = 2048;        // more blocks: collect, but do not rewrite

// Key flags.
constexpr u2 CMK_A_NOT_LOCAL = 0x8000;    // operand_a is a constant (or none)
constexpr u2 CMK_B_NOT_LOCAL = 0x4000;    // operand_b is a constant, a field block or none
constexpr u2 CMK_TWO_SLOT    = 0x2000;    // the value takes two slots
constexpr u2 CMK_A_TWO_SLOT  = 0x1000;    // operand_a is a two-slot local
constexpr u2 CMK_B_TWO_SLOT  = 0x0800;    // operand_b is a two-slot local

// Categories.
constexpr u1 CMC_ARITH = 0, CMC_ARRAY = 1, CMC_FIELD = 2, CMC_STATIC = 3, CMC_UNARY = 4, CMC_ADDRESS = 5;
inline bool cm_memory_category(u1 c) { return c == CMC_ARRAY || c == CMC_FIELD || c == CMC_STATIC; }

// Element and field type codes (signature letters J I Z B S C F D L [).
constexpr u2 CME_LONG = 0, CME_INT = 1, CME_BOOLEAN = 2, CME_BYTE = 3, CME_SHORT = 4, CME_CHAR = 5,
             CME_FLOAT = 6, CME_DOUBLE = 7, CME_OBJECT = 8, CME_ARRAY = 9, CME_OTHER = 10;

struct commoning_key {
    u4 hash;
    s4 operand_a;
    s4 operand_b;
    u2 opcode;
    u2 subkey;
    u2 flags;
    u1 category;
    u1 type;                  // value type row; travels with the key, not compared
};

// commoning_candidate.reuse: no occurrence that computes the value (only
// stores so far); every one is read only where computing it again costs
// nothing; one is read where a temporary serves better.
constexpr u1 CMR_NONE = 0, CMR_CHEAP = 1, CMR_WANTED = 2;

struct commoning_candidate {
    commoning_key key;
    u4 weight_a;              // occurrence weights of loads and expressions
    u4 weight_b;              // of field and static stores
    s4 score;
    s4 temporary;             // local holding the value; -1 none
    u4 memory_kinds;          // store kinds that change the value
    u1 reuse;                 // CMR_*: what the uses of the computed occurrences gain from a temporary
    const quadruple* origin;  // the occurrence the template copies (the last load, else the first store)
    quadruple quad;           // template: a copy of `origin`, made once the candidates are final
};

// Sixteen sets per block: slots 0-2 local sets, 3-15 the global problem.
// With at most 31 candidates the global problems keep only the high halves
// of their slots current; once they are solved, the slots the rewrite walk
// reads are made whole again (df_common_flow.cpp, half_sets).
enum : u4 {
    CS_ANTLOC = 0, CS_COMP = 1, CS_KILL = 2, CS_ANTIN = 3, CS_ANTOUT = 4, CS_EARLIEST = 5, CS_ANTOUT_KILL = 6,
    CS_LATERIN = 7, CS_LATEROUT = 8, CS_AVIN = 9, CS_AVOUT = 10, CS_ISOLIN = 11, CS_ISOLOUT = 12,
    CS_INSERT = 13, CS_TAVIN = 14, CS_TAVOUT = 15, CS_SLOTS = 16
};
// Reused slots.
constexpr u4 CS_INSERT_ENTRY = CS_AVIN, CS_INSERT_EXIT = CS_AVOUT;

struct commoning_block_sets {
    u8 s[CS_SLOTS];
};
static_assert(sizeof(commoning_block_sets) == 128);

struct commoning_flow_node {
    u4* preds;
    u4* succs;
    u2 pred_count;
    u2 succ_count;
    u4 flags;                 // CMF_* bits
};
constexpr u4 CMF_RARE_LAST = 0x20000000;     // two successors, ends in a guard: the last is rare
constexpr u4 CMF_SPECULATE = 0x40000000;     // two successors, ends in a forward conditional branch

struct commoning_bucket {
    commoning_candidate* first;
    struct commoning_link* rest;
};
struct commoning_link {
    commoning_candidate* cand;
    commoning_link* next;
};

// A quadruple of the visited blocks that has a key: built once per run by the
// collection, in visiting order, and read by every later walk (no quadruple
// of those blocks changes between the collection and the rewrite of its
// block, but for the collection's own deletions, which come first).
struct commoning_quad_key {
    commoning_key key;
    u4 index;                 // catbl index
    int16_t cand;             // the candidate once the table is final; -1 none
    u1 store;                 // a store form
    u1 raises;                // the quadruple may raise
};

// What one quadruple does to the candidates (cm_quad_effect); the walks
// keep only the quadruples that do something.
struct cm_effect {
    u8 kill;
    u8 store_kill;            // deferred stores to emit before the quadruple
    s4 cand;
    bool store;
    bool store_defer;         // a store that may be deferred (it cannot raise)
    bool call;
    u8 kill_after;
};
struct commoning_step {
    u4 index;                 // catbl index
    cm_effect e;
};

// What the local sets saw of a block that the rewrite walk acts on when
// nothing is at hand on entry, nothing is inserted and no store waits.
constexpr u1 CMW_REUSE = 1;               // a load finds the value an earlier quadruple of the block left
constexpr u1 CMW_STORE = 2;               // a candidate is stored

struct commoning_edit {
    int16_t cand;
    int16_t kind;             // CE_* kinds
    s4 position;              // catbl index; -1 before the first; CE_AT_END at the end
};
constexpr int16_t CE_STORE_SAVE = 0, CE_COPY = 1, CE_SAVE = 2, CE_EMIT_STORE = 3, CE_CANCELLED = 4;
constexpr s4 CE_AT_END = 0x7fffffff;

struct commoning_table {
    method_compile_context* m;
    dataflow_pass_context* pc;
    commoning_candidate* cands;
    s4 count;
    s4 capacity;
    u8* local_readers;                   // per local: the candidates reading it
    u4 local_limit;                      // entries of local_readers and checked_readers
    u8* checked_readers;                 // per local: the candidates reading it or a local copies join with it
    commoning_block_sets* values;        // per block: the value problem
    commoning_block_sets* stores;        // per block: the store problem
    commoning_flow_node* nodes;
    u4* key_begin;                       // per block: its keyed quadruples [key_begin, key_end) ...
    u4* key_end;
    commoning_quad_key* quad_keys;       // ... in visiting order
    u4 key_count;
    u4 key_capacity;
    u1* visited;                         // per block: walked by the collection
    u4* unvisited;                       // the live blocks with quadruples it did not walk
    u4 unvisited_count;
    u4* step_begin;                      // per block: its steps [step_begin, step_end) ...
    u4* step_end;
    commoning_step* steps;               // ... the quadruples with an effect, in order
    u4 nblocks;
    u4 order_count;
    u4* order;                           // visiting order without removed blocks
    u2* weights;                         // per block; 0 = not yet computed
    u4 memory_union;                     // OR of the candidates' memory kinds
    u8 no_exception;                     // candidates whose occurrences cannot raise
    u8 may_raise;                        // candidates whose occurrences may raise
    u8 speculate;                        // candidates that may be computed ahead of a forward branch
    u8 speculated;                       // candidates placed where only speculation anticipates them
    u8 store_union;                      // union of the store problem's antloc and comp
    u8 field_stores;                     // candidates stored by a field or static store (none other waits)
    u1* walk_marks;                      // per block: CMW_* bits, what its rewrite walk may edit
    u8 store_rewrite;                    // union of the store rewrite sets
    u8 insert_union;                     // union of the value insertion sets
    u8 debug_keep;                       // candidates the debug range leaves enabled
    u8 category_sets[CMC_ADDRESS + 1];   // per category: its candidates (set once the count is final)
    u4 hash_used[(CM_BUCKETS + 31) / 32];  // the buckets of the key hash that hold a candidate
    // Rewrite walk.
    commoning_edit* edits;
    u4 edit_count;
    u4 edit_capacity;
    u4 replacements_only;
    u4 new_quad_count;
    quadruple** rebuild;                 // the block editor's array
    u4 rebuild_capacity;
    u4 new_locals;                       // slots made for temporaries
    u4 commoned;                         // occurrences replaced by copies (counted for the history)
    // The pass entry clears the fields above; these two are cleared where
    // they are filled (the key hash once the candidates are final, the
    // store models by the local sets for the candidates there are).
    commoning_bucket hash[CM_BUCKETS];
    quadruple* store_model[CM_MAX];      // per candidate: a copy of one deferrable store
};
static_assert(offsetof(commoning_table, hash) + sizeof(commoning_table::hash) == offsetof(commoning_table, store_model));
static_assert(offsetof(commoning_table, store_model) + sizeof(commoning_table::store_model) == sizeof(commoning_table));

// The set bits of the table's candidates (candidate c is bit 63 - c).
inline u8 cm_candidate_bits(const commoning_table* t) { return t->count >= 64 ? ~0ull : ~(~0ull >> t->count); }

// What the walks may do with a quadruple of an opcode: key it (the opcodes of
// cm_build_key's cases), delete it as a dead computation (the list
// cm_dead_computation asks), join the locals it copies; CMO_MEMORY_QUIET: it
// neither reads nor writes memory, calls, leaves the method, checks an object
// nor orders threads, so without an exception and a candidate of its own it
// can only end the values of the locals it defines.
constexpr u1 CMO_KEYED = 1, CMO_DEAD = 2, CMO_COPY = 4, CMO_MEMORY_QUIET = 8;
constexpr u1 cm_opcode_form(int op)
{
    // Opcodes past the list have no attribute word: they take every full path.
    if (op >= OPC_COUNT)
        return CMO_KEYED | CMO_DEAD | CMO_COPY;
    constexpr u4 attributes[OPC_COUNT] = {
#define X(num, name, attr) attr,
        ORVA_QUAD_OPCODES(X)
#undef X
    };
    const u4 attr = attributes[op];
    u1 form = 0;
    switch (op) {
    case OPC_IOP2: case OPC_LOP2: case OPC_FOP2: case OPC_DOP2:
    case OPC_IALOAD: case OPC_LALOAD: case OPC_FALOAD: case OPC_DALOAD: case OPC_AALOAD:
    case OPC_PADD: case OPC_LOAD_METHODBLOCK:
        form = CMO_KEYED | CMO_DEAD;
        break;
    case OPC_PALOAD:
        form = CMO_DEAD;
        break;
    case OPC_IASTORE: case OPC_LASTORE: case OPC_FASTORE: case OPC_DASTORE: case OPC_AASTORE:
    case OPC_IGETFIELD: case OPC_LGETFIELD: case OPC_FGETFIELD: case OPC_DGETFIELD: case OPC_AGETFIELD:
    case OPC_IPUTFIELD: case OPC_LPUTFIELD: case OPC_FPUTFIELD: case OPC_DPUTFIELD: case OPC_APUTFIELD:
    case OPC_IGETSTATIC: case OPC_LGETSTATIC: case OPC_FGETSTATIC: case OPC_DGETSTATIC: case OPC_AGETSTATIC:
    case OPC_IPUTSTATIC: case OPC_LPUTSTATIC: case OPC_FPUTSTATIC: case OPC_DPUTSTATIC: case OPC_APUTSTATIC:
    case OPC_I2L: case OPC_I2F: case OPC_I2D: case OPC_L2I: case OPC_L2F: case OPC_L2D:
    case OPC_F2I: case OPC_F2L: case OPC_F2D: case OPC_D2I: case OPC_D2L: case OPC_D2F:
    case OPC_LOAD_METHODTABLE:
        form = CMO_KEYED;
        break;
    default:
        break;
    }
    if (attr & OPA_COPY)
        form |= CMO_COPY;
    switch (op) {
    case OPC_JSR: case OPC_MONITOR: case OPC_SYNCENTER: case OPC_SYNCEXIT: case OPC_NULLCHECK:
    case OPC_SIZECHECK: case OPC_SIZECHECK_RANGE: case OPC_XASTORE: case OPC_ARRAYCOPY: case OPC_CLINIT:
    case OPC_OTHER:
        return form;
    default:
        break;
    }
    if ((op >= OPC_IGETFIELD && op <= OPC_APUTSTATIC)
        || (attr & (OPA_CALL | OPA_ARRAY_LOAD | OPA_ARRAY_STORE | OPA_SIDE_EFFECT | OPA_READS_MEMORY | OPA_LEAVES)))
        return form;
    return form | CMO_MEMORY_QUIET;
}
inline constexpr auto cm_opcode_forms = make_fixed_table<u1, 256>(cm_opcode_form);

// ---- df_common_table.cpp: the pass entry, candidates and the exclude table ----
void* cm_alloc(commoning_table* t, u4 bytes);
// Builds the key of a quadruple's value, or false when it is no candidate.
// `store` is set for the store forms (keyed under the load of their type).
bool cm_build_key(const method_compile_context* m, const quadruple* q, commoning_key* k, bool* store);
s4 commoning_lookup(commoning_table* t, commoning_key* k);
s4 Commoning_Create_Table(method_compile_context* m, commoning_table* t);
u2 commoning_block_weight(commoning_table* t, u4 block);
// Kills: every candidate of a category, by type and element or field code.
inline u8 cm_category_set(const commoning_table* t, u1 category)
{
    return category <= CMC_ADDRESS ? t->category_sets[category] : 0;
}
// The value of a two-operand operation cannot raise and is not a local:
// turn it into a no-operation?  Only when nothing reads its destination.
bool cm_dead_computation(const quadruple* q);
inline u8 cm_local_readers(const commoning_table* t, u4 local)
{
    return local < t->local_limit ? t->local_readers[local] : 0;
}
// The candidates reading the local or any local a copy joins it with: a check
// of one of them proves all of them, so none of those values may be
// computed ahead of it.
inline u8 cm_checked_readers(const commoning_table* t, u4 local)
{
    return local < t->local_limit ? t->checked_readers[local] : 0;
}
inline bool cm_two_slot_operand(const quad_operand& o) { return df_two_slot_type(o.kind >> QT_SHIFT); }

// ---- df_common_flow.cpp: effects, local sets, placement and the store problem ----
// What one quadruple does (`k` is its collected key or null): candidates killed
// before its own occurrence (value and store problems), its own candidate (-1
// none; `store` for a store whose value later loads may take), and the
// candidates its definitions kill.
void cm_quad_effect(commoning_table* t, const quadruple* q, const commoning_quad_key* k, bool exception_mode,
                    cm_effect* e);
// Everything, for a block entered from a handler edge or an interpreter
// transfer: those are entered with values the temporaries do not hold.
inline u8 cm_block_entry_kill(const bbattr* b)
{
    return (b->flags & BB_HANDLER) || (b->flags2 & BB2_TRANSFER_POINT) ? ~0ull : 0;
}
// Candidates killed by a call (by its store summary, or every memory value).
u8 cm_call_kills(commoning_table* t, const quadruple* q, bool exception_mode, bool* exact);
u8 Commoning_Init_Dataflow_B(method_compile_context* m, commoning_table* t);
int Commoning_Iterate_Dataflow_B(method_compile_context* m, commoning_table* t);
int commoning_store_dataflow(method_compile_context* m, commoning_table* t);

// ---- df_common_rewrite.cpp: the rewrite walk and the block editor -----------------
int Commoning_Final_Dataflow_B(method_compile_context* m, commoning_table* t);
int commoning_apply_edits(method_compile_context* m, commoning_table* t, u4 block);

#endif // ORVA_DATAFLOW_DF_COMMONING_H
