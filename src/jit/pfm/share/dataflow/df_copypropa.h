// What the two files of forward copy and constant propagation share
// (df_copypropa.cpp: the walks of the blocks; df_copypropa_flow.cpp: the
// between-block sets and their solve): the run's record and the set
// layout.  Internal to those files.
#ifndef ORVA_DATAFLOW_DF_COPYPROPA_H
#define ORVA_DATAFLOW_DF_COPYPROPA_H

#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "frontend/qgen.h"

namespace copypropa {

struct cp_run {
    copypropa_work w;               // first: the public record
    method_compile_context* m;
    s4* small_const;                // per local: array length carried, -1 none (null until needed)
    bool small_const_set;           // some entry of small_const is not -1
    u4* defined;                    // per block, vec_words words each: the locals it writes
    u4 vec_words;
    u4 vec_bytes;                   // all defined-locals vectors together
    // Where kill_definition notes a definition: the current block's vector
    // in the local phase; in the final phase, which reads no vector, a
    // scratch one (so that the note needs no test of the phase).
    u4* def_row;
    bool any_record;
    bool dropped;                   // records were dropped at a block boundary
    bool changed;                   // an operand was rewritten
    bool final_phase;
    s4 lo, hi;                      // locals that received a record in this block
    u4 field_count;
    u4 nullcheck_count;
    u4 weight;
    quadruple* prev;
    u4 block;
    u4 slot_hint;                   // where slot_of starts looking (see there)
    u1* done;                       // per block: handled in this phase
    // The locals whose record may be set since the last clear_all (each
    // listed once, by its flag): clear_all visits only these instead of
    // every local.
    u4* touched;
    u4 touched_count;
    u1* touched_flag;
    // A copy holds while neither word of its source is written again: each
    // copy record is stamped from a counter (`copied_at`), each definition
    // notes the counter in `written` for the words it writes, and a copy
    // whose source was written at or after its stamp is no record (see
    // copy_holds).  A definition so drops every copy of what it writes
    // without looking for them.
    u4 stamp;
    u4* copied_at;                  // per local: the stamp of its copy record
    u4* written;                    // per local, and one more: the counter when last written
    // How the local phase walked each block (WALK_* bits) and the block it
    // continued (-1 when it started knowing nothing): the final phase skips
    // the chains it would only repeat.
    u1* walk_info;
    s4* walk_link;
    u4* skipped;                    // the chain being looked at by skip_quiet_chain
    u4* seeded;                     // skip_quiet_chain's locals with a fact from the entry (vec_words)
    // The block is not WALK_QUIET: it was edited (but for the renames
    // skip_quiet_chain allows), or holds a select the folder saw or a long
    // compare the final phase may narrow.
    bool block_edited;
    // A record of a two-word value (source or destination) was made in this
    // run.  Until then no record can be the second word of a value starting
    // one local lower, and kill_definition leaves x - 1 alone.
    bool wide_records;
    bool idle_fold;                 // the folder was called on the block and left its quadruple alone
    // The between-block sets, block after block: GEN, KILL, IN and OUT of
    // set_words words each (addressed by block_set; `w.sets` stays unused).
    u8* set_store;
    u4 set_words;
};

constexpr u1 WALK_QUIET = 1;        // walking it again from the same records would edit nothing (see skip_quiet_chain)
constexpr u1 WALK_KEEP_PREV = 2;    // the previous block's last quadruple stayed `prev`

inline u4 set_words(const copypropa_work* w) { return w->candidate_count <= DF_WORD_ITEMS ? 1u : df_words(w->candidate_count); }

inline void set_bit(u8* v, u4 i) { v[i >> 6] |= ABIT_llshr[i & 63]; }

constexpr u4 SET_GEN = 0;
constexpr u4 SET_KILL = 1;
constexpr u4 SET_IN = 2;
constexpr u4 SET_OUT = 3;

inline u8* block_set(const cp_run* r, u4 block, u4 which) { return r->set_store + (block * 4 + which) * r->set_words; }

// Sets every item of a set (value ~0) or none (0); a set of one word, the
// common case, without a call.
inline void fill_set(u8* v, u4 words, u8 value)
{
    if (words == 1)
        v[0] = value;
    else
        memset(v, value != 0 ? 0xFF : 0, words * sizeof(u8));
}

constexpr u4 BB2_TRANSPARENT = BB2_ENDS_IN_BRANCH;   // passes on every fact it does not kill

// Long and double (the two-word rows of `opc_table_type`, fixed at start-up).
inline bool two_word(u4 type) { return type == QT_LONG || type == QT_DOUBLE; }
inline u4* defined_row(const cp_run* r, u4 block) { return r->defined + block * r->vec_words; }

// df_copypropa_flow.cpp
void build_sets(cp_run* r);
int iterate(cp_run* r);

} // namespace copypropa

#endif // ORVA_DATAFLOW_DF_COPYPROPA_H
