// What the files of the array bound-check elimination over quadruples share:
// the pass's record, the small operand tests, and the steps one file runs
// and another defines (df_arraycheck.cpp: the facts and the driver with the
// availability solve; df_arraycheck_events.cpp: event collection;
// df_arraycheck_rewrite.cpp: the walk of one block and its entry facts;
// df_arraycheck_place.cpp: checks placed at block ends).  Internal to
// those files.
#ifndef ORVA_DATAFLOW_DF_ARRAYCHECK_PASS_H
#define ORVA_DATAFLOW_DF_ARRAYCHECK_PASS_H

#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_arraycheck.h"
#include "dataflow/df_sweep.h"

namespace arraycheck {

constexpr u2 NO_NUMBER = 0xFFFF;
constexpr s4 NO_CONSTANT = -1;
constexpr s4 TOP_CONSTANT = 0x7FFFFFFF;
constexpr u1 KB_INT_LOCAL = static_cast<u1>(QK_VARIABLE | QT_INT << QT_SHIFT);
constexpr u1 KB_INT_IMMEDIATE = static_cast<u1>(QK_IMMEDIATE | QT_INT << QT_SHIFT);
constexpr u1 KB_REF_LOCAL = static_cast<u1>(QK_VARIABLE | QT_REF << QT_SHIFT);
constexpr u4 ADD_WINDOW = 32;              // additions t = x + c remembered per block
constexpr u4 RECORD_LIMIT = 0x200000;      // bytes of per-block facts before the pass goes local
constexpr u4 EVENT_LIMIT = 0x40000;        // bytes of the first event list

inline bool is_local(const quad_operand& o) { return (o.kind & QK_KIND_MASK) == QK_VARIABLE; }
inline bool is_int_local(const quad_operand& o) { return o.kind == KB_INT_LOCAL; }

// A small constant operand (kinds 3 and 4).
inline bool small_constant(const quad_operand& o, s4* v)
{
    switch (o.kind & QK_KIND_MASK) {
    case QK_IMMEDIATE: *v = o.number; return true;
    case QK_NEG_IMMEDIATE: *v = -static_cast<s4>(o.number); return true;
    default: return false;
    }
}

inline bool is_check(const quadruple* q) { return q->opcode == OPC_SIZECHECK || q->opcode == OPC_SIZECHECK_RANGE; }

// A barrier: a quadruple other than a check that writes memory, calls out or
// may raise.  A check must not be moved across it (the exception would come
// first, or the side effect would be lost).
inline bool is_barrier(const quadruple* q)
{
    if (is_check(q))
        return false;
    return (opc_info_quadruple[q->opcode] & OPA_SIDE_EFFECT) || df_exception_class(q) != DF_CANNOT_RAISE;
}

inline quadruple* previous_quad(bbattr* bb, u4 k)
{
    if (k == 0)
        return nullptr;
    quadruple** p = SkipNopBackward(&bb->catbl[k - 1], &bb->catbl[0]);
    return p != nullptr ? *p : nullptr;
}

struct add_entry {
    u2 t;          // t = x + c
    u2 x;
    s4 c;
};

struct pass {
    method_compile_context* m;
    dataflow_pass_context* pc;
    u4 order_count;
    u4* order;
    u4 nvars;
    int16_t* index_of;         // per variable: index number or -1
    int16_t* array_of;         // per variable: array number or -1
    u4 nindex;
    u4 narray;
    event* ev;
    u4 count;
    u4 capacity;
    u4* ev_first;              // per block: its events [first, end)
    u4* ev_end;
    u1* visited;               // per block: in the visit order
    add_entry adds[ADD_WINDOW];
    u4 nadds;
    // Over the remembered additions, bit v & 63 for each t (add_targets) and
    // for each t and x (add_names): a clear bit spares the scan of the window.
    u8 add_targets;
    u8 add_names;
    counters* stats;
    bool operands_changed;
    bool inverted_range;       // an event's range has its ends the wrong way round
};


inline int16_t index_number(const pass* p, u2 v) { return v < p->nvars ? p->index_of[v] : -1; }
inline int16_t array_number(const pass* p, u2 v) { return v < p->nvars ? p->array_of[v] : -1; }

constexpr u4 ANTICIPATION_SWEEPS = 64;

struct placement {
    u4 block;
    s4 after;            // catbl index the check goes behind; -1: the block's start
    u2 index;            // index local, or the constant index
    u2 array;
    s4 low;
    s4 high;
    bool constant;
    quadruple length;    // a length load and check of the pair, as shapes
    quadruple check;
    bool inserted;
    bool emitted;
};


struct placements {
    placement* list;
    u4 count;
    u4 capacity;
};

// df_arraycheck_events.cpp
bool collect_events(pass* p);
bool number_variables(pass* p);
void filter_events(pass* p);

// df_arraycheck_rewrite.cpp
void facts_step(const pass* p, facts* f, const event* v, s4 shift);
void facts_kill_local(const pass* p, facts* f, u2 v);
void walk_block(pass* p, u4 b, facts* f, bool rewrite);
void entry_facts(const pass_graph* g, u4 b, facts* into, const facts* exits, const u1* visited, u4 entry,
                 const u4* changed_at);

// df_arraycheck_place.cpp
// Phase 1, anticipation, to a fixed point; false past ANTICIPATION_SWEEPS.
bool solve_anticipation(const pass* p, facts* ant, facts* run, sweep_marks* marks);
// Whether anything is anticipated at a block's end, into `out`.
bool anticipated_at_exits(const pass* p, const facts* ant, facts* out);
// Phases 2 to 4: what is left in `out` is placed.
bool choose_facts(const pass* p, const pass_graph* g, const facts* ant, facts* out, facts* pavin, facts* pavout,
                  u1* pav_store, const facts* exits, facts* run, sweep_marks* marks);
// Whether a check may be placed at the end of block b.
bool placement_block(const pass* p, u4 b);
bool empty_facts(const facts* f);
void place_block(pass* p, placements* out, u4 b, facts* pending);
void insert_placements(pass* p, placement* list, u4 count);
// The placed checks become events; false when none was placed.
bool add_placed_facts(pass* p, placement* list, u4 count);
} // namespace arraycheck

#endif // ORVA_DATAFLOW_DF_ARRAYCHECK_PASS_H
