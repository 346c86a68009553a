// What the files of class flow share (df_classflow.cpp: the class table,
// the stack simulation of both walks, the argument hints and the guards;
// df_classflow_solve.cpp: the entry facts and the union solve over the
// blocks' effect programs): the records of the analysis and the few
// routines both sides call.  Internal to those files.
#ifndef ORVA_DATAFLOW_DF_CLASSFLOW_H
#define ORVA_DATAFLOW_DF_CLASSFLOW_H

#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "frontend/qgen.h"
#include "dataflow/df_bcanalyses.h"
#include "dataflow/df_bcstack.h"
#include "frontend/frontend.h"

namespace classflow {

// Kinds of a class-table entry.
constexpr u4 CK_FIELD = 0x10000000;         // the declared type of a field (identity: the field block)
constexpr u4 CK_DECLARED = 0x20000000;      // this class or a subclass, or null
constexpr u4 CK_EXACT = 0x40000000;         // exactly this class (a fresh object, a string constant)
constexpr u4 CK_EXACT_NAME = 0xC0000000;    // exactly this class, known by name only
constexpr u4 CK_TOP = 0xC0000000;

struct classflow_class_entry {
    void* identity;             // class block, field block, or null
    const char* name;
    u4 length;
    u4 kind;
};
static_assert(sizeof(classflow_class_entry) == 16);
constexpr s4 CF_CLASSES = 64;

// States of a stack slot.
enum : s4 {
    S_NONE = 0, S_LOCAL = 1, S_CONST = 2, S_NEW = 3, S_NAMED = 4, S_NEWREFARRAY = 5, S_NEWMULTI = 6,
    S_ELEMENT = 7, S_ELEMTEXT = 8, S_DECLARED = 9, S_CAST = 10, S_FIELD = 11, S_INT = 12, S_FLOAT = 13,
    S_LONG = 14, S_DOUBLE = 15
};
constexpr u4 SF_SHUFFLED = 0x80000000;      // moved or copied by a stack instruction
constexpr u4 SF_UNRESOLVED = 0x40000000;    // state 3: the allocation is unresolved
constexpr u4 SF_POSITION = 0x3F;

struct cf_slot {
    s4 state;
    u4 two;
    u4 value;
    u4 block;
    u4 index;
    u4 flags;
    void mark() { flags |= SF_SHUFFLED; }
};
static_assert(sizeof(cf_slot) == 24);

struct classflow_block_record {
    u8* sets;                   // per tracked local: IN, OUT
    u1* effects;
    u2 length;
    u2 capacity;
};
static_assert(sizeof(classflow_block_record) == 12);

// Effect codes of a block's program.
constexpr u1 E_CLASS = 1, E_COPY = 2, E_ELEMENT = 3;

struct classflow_state {
    abstract_stack<cf_slot> st;
    u4 block;                   // the stack's current block
    classflow_class_entry* classes;
    s4 count;
    s4 capacity;
    dataflow_pass_context* pc;
    classflow_block_record* blocks;
    int16_t* tracked;           // local -> tracked index, -1
    u2* reverse;                // tracked index -> local
    int16_t ntracked;
    u4 nlocals;
    // Rewrite walk.
    bool rewrite;
    s4 allocated;               // tracked locals that have sets
    u8* current;                // current set per tracked local of the block
    u4 index;                   // instruction being walked
    bool stop;
};

const u8 ANY = ABIT_llshr[0];

inline u4 text_length(const char* t) { return t != nullptr ? static_cast<u4>(strlen(t)) : 0; }

// df_classflow.cpp
s4 intern(method_compile_context* m, classflow_state* s, const classflow_class_entry& key);
s4 element_class(method_compile_context* m, classflow_state* s, u8 source, u4 p);
u4 get16(const u1* p);
void give_class(method_compile_context* m, classflow_state* s, u4 local, s4 c);

// df_classflow_solve.cpp
// The classes of the receiver and the arguments at the method's entry.
void classflow_entry_facts(method_compile_context* m, classflow_state* s);
// OUT = IN, then the block's effects.  1 when an OUT set changed.
int classflow_transfer(method_compile_context* m, classflow_state* s, u4 block);
// Every tracked local's IN and OUT; false without memory.
bool classflow_solve(method_compile_context* m, classflow_state* s);

} // namespace classflow

#endif // ORVA_DATAFLOW_DF_CLASSFLOW_H
