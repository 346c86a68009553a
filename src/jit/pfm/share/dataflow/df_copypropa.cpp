// Forward copy and constant propagation over the quadruples of one method.
//
// Requires the quadruple form; chains need not be fresh (the pass marks them
// stale when it changes anything).  Within a block, and along chains of blocks
// where a block's only predecessor is the block handled just before it, the
// pass keeps for every local what is known of its value (a copy of another
// local, or a constant; `copy_value_record`) and rewrites every later use to
// the source local or the constant; moves of a local onto itself and moves
// overwritten by the very next quadruple become no-operations, and a
// quadruple whose operand became constant is handed to the constant folder
// (df_calcconst.cpp).  Facts alive at the end of the block that made them
// become the candidates of a forward must-problem (df_copypropa_flow.cpp) (available at a block's
// entry only when available at the end of every predecessor); after solving
// it a final phase walks the blocks again, each block that starts fresh
// seeded with the facts available at its entry (a chain of blocks that
// walk would only repeat is left out: see skip_quiet_chain).
//
// Two mends over the plain scheme, both conservative:
//  - a move made dead by the next quadruple is kept when that quadruple can
//    raise inside a try region (the handler may read the moved value) or is a
//    jsr (the subroutine may);
//  - a block that the debug range leaves alone still counts its definitions
//    as kills, so facts do not flow through it unchecked, and its records do
//    not flow on into a chained successor.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "frontend/qgen.h"
#include "dataflow/df_copypropa.h"

namespace {

using namespace copypropa;

// Settings, read once per process (-1 until read).
s4 disable_propagate_between_bb = -1;
s4 disable_copypropa_final = -1;
s4 skip_bb_from = -1;
s4 skip_bb_upto = -1;
bool settings_read = false;

// What the walk looks for in a quadruple, per opcode (OPCLASS_* bits).
// Filled with the settings, from `opc_info_quadruple`, which start-up fixed
// before.
u1 opcode_class[OPC_COUNT];
constexpr u1 OPCLASS_PLAIN = 1;         // only its uses and its definition concern the walk (plain_quadruple)
constexpr u1 OPCLASS_FIELD = 2;         // a field access, counted by the local phase
constexpr u1 OPCLASS_NULLCHECK = 4;     // a null check, counted by the local phase
constexpr u1 OPCLASS_LONG_COMPARE = 8;  // a long compare the final phase may narrow
constexpr u1 OPCLASS_OPERATOR = 16;     // as plain but for folding, which needs a constant operand
constexpr u1 OPCLASS_LOCAL_COPY = 32;   // an entry block's copy (OPA_LOCAL_COPY): its uses stay

// Debug-selector rows that name this pass's two phases.
constexpr int SELECT_LOCAL = 7;     // BBCOPYPROPA
constexpr int SELECT_FINAL = 8;     // BBCOPYFINAL

constexpr u1 OPC_JSR_ = OPC_JSR;

void read_settings()
{
    if (settings_read)
        return;
    settings_read = true;
    // Everything else: moves and constant loads (records, redundant moves),
    // operators (folding, the permission flags, long compares), the entry
    // block's copies, and the opcodes process_definition or
    // known_array_length single out.  The field accesses and null checks
    // are plain but for the count the local phase keeps of them.
    constexpr u4 fields = OPA_GETFIELD | OPA_PUTFIELD | OPA_GETSTATIC | OPA_PUTSTATIC;
    constexpr u4 special = OPA_COPY | OPA_SIMPLE_ASSIGN | OPA_OPERATOR | OPA_LOCAL_COPY;
    for (int op = 0; op < OPC_COUNT; op++) {
        u4 attr = opc_info_quadruple[op];
        bool singled_out = op == OPC_JSR || op == OPC_NEWARRAY || op == OPC_ANEWARRAY || op == OPC_ARRAYLENGTH;
        bool long_compare = op == OPC_LCMP || op == OPC_LCMP_BRANCH;
        bool plain = !(attr & special) && !singled_out;
        bool operator_only = (attr & special) == OPA_OPERATOR && !(attr & fields) && !singled_out && !long_compare
                             && op != OPC_NULLCHECK;
        opcode_class[op] = static_cast<u1>((plain ? OPCLASS_PLAIN : 0) | (attr & fields ? OPCLASS_FIELD : 0)
                                           | (op == OPC_NULLCHECK ? OPCLASS_NULLCHECK : 0)
                                           | (long_compare ? OPCLASS_LONG_COMPARE : 0)
                                           | (operator_only ? OPCLASS_OPERATOR : 0)
                                           | (attr & OPA_LOCAL_COPY ? OPCLASS_LOCAL_COPY : 0));
    }
    df_calc_const_disabled();
    df_env_switch(&disable_propagate_between_bb, "DISABLE_PROPAGATE_BETWEEN_BB");
    df_env_switch(&disable_copypropa_final, "DISABLE_COPYPROPA_FINAL");
    if (skipsubopt != SELECT_LOCAL && skipsubopt != SELECT_FINAL)
        return;
    if (skipsubopt == SELECT_LOCAL) {
        disable_copypropa_final = 1;
        disable_propagate_between_bb = 1;
    }
    const char* from = getenv("ORVA_SKIPBBFROM");
    const char* upto = getenv("ORVA_SKIPBBUPTO");
    if (from != nullptr)
        skip_bb_from = static_cast<s4>(strtol(from, nullptr, 10));
    if (upto != nullptr)
        skip_bb_upto = static_cast<s4>(strtol(upto, nullptr, 10));
    if (from == nullptr && upto == nullptr)
        return;
    if (from == nullptr)
        skip_bb_from = 0;
    if (upto == nullptr)
        skip_bb_upto = 65535;
    printf(skipsubopt == SELECT_LOCAL ? "disable_local_copypropa : from BB[%d] upto BB[%d]\n"
                                      : "disable_copypropa_final : from BB[%d] upto BB[%d]\n",
           skip_bb_from, skip_bb_upto);
}

u1 debug_byte(const method_compile_context* m) { return static_cast<u1>(m->selector & 0xFF); }

bool in_debug_range(const method_compile_context* m, int selector, u4 block)
{
    return debug_byte(m) == selector && skip_bb_from >= 0 && static_cast<s4>(block) >= skip_bb_from
           && static_cast<s4>(block) <= skip_bb_upto;
}

u1 type_of(u2 kind) { return static_cast<u1>((kind >> QT_SHIFT) & 0xF); }
u1 kind_of(u2 kind) { return static_cast<u1>(kind & QK_KIND_MASK); }
bool is_move(const quadruple* q) { return (opc_info_quadruple[q->opcode] & OPA_COPY) != 0; }
bool foldable(const quadruple* q) { return (opc_info_quadruple[q->opcode] & OPA_OPERATOR) != 0; }

// Constants of these types may be recorded from a kind 5 or 6 operand (the
// value word of a reference constant names an object or a pool entry).
bool table_constant_type(u1 type) { return type == QT_INT || type == QT_LONG || type == QT_FLOAT || type == QT_DOUBLE; }

// Opcodes whose immediate word carries nothing of their own, so that a
// propagated constant may take it.
bool immediate_word_unused_by(u1 opcode)
{
    switch (opcode) {
    case OPC_ILOAD: case OPC_ISTORE: case OPC_IOP2: case OPC_IOP1: case OPC_IFZ: case OPC_IFCMP:
    case OPC_LLOAD: case OPC_LSTORE: case OPC_LOP2: case OPC_LSHIFT: case OPC_LOP1: case OPC_LCMP:
    case OPC_FLOAD: case OPC_FSTORE: case OPC_FOP2: case OPC_FOP1: case OPC_FCMP:
    case OPC_DLOAD: case OPC_DSTORE: case OPC_DOP2: case OPC_DOP1: case OPC_DCMP:
    case OPC_IRETURN: case OPC_LRETURN: case OPC_FRETURN: case OPC_DRETURN:
    case OPC_I2L: case OPC_I2F: case OPC_I2D: case OPC_L2I: case OPC_L2F: case OPC_L2D:
    case OPC_F2I: case OPC_F2L: case OPC_F2D: case OPC_D2I: case OPC_D2L: case OPC_D2F:
    case OPC_IMOVE: case OPC_FMOVE: case OPC_LMOVE: case OPC_DMOVE:
    case OPC_FCMP_BRANCH: case OPC_DCMP_BRANCH: case OPC_LCMP_BRANCH:
        return true;
    default:
        return false;
    }
}

bool holds_immediate(const quad_operand& o) { return kind_of(o.kind) == QK_CONSTANT || kind_of(o.kind) == QK_CONST_PTR; }

bool immediate_word_free(const quadruple* q)
{
    if ((q->flags_a & QA_CONSTANT) || !immediate_word_unused_by(q->opcode) || df_shape(q) == QC_SRC_LIST)
        return false;
    return !holds_immediate(q->result) && !holds_immediate(q->src1) && !(df_shape(q) == 2 && holds_immediate(q->src2));
}

// ---- the run ---------------------------------------------------------------------

cp_run* run_of(copypropa_work* w) { return reinterpret_cast<cp_run*>(w); }

// An edit of the block being walked after which a second walk of it could
// decide differently.
void note_edit(cp_run* r)
{
    r->changed = true;
    r->block_edited = true;
}

void touch(cp_run* r, u4 local)
{
    if (!r->touched_flag[local]) {
        r->touched_flag[local] = 1;
        r->touched[r->touched_count++] = local;
    }
}

// Does the record of x, a copy, still hold?  Neither word of its source may
// have been written since it was made: a definition of the source (or of
// the second word of a two-word source) drops the copy.
bool copy_holds(const cp_run* r, u4 x)
{
    const copy_value_record& rec = r->w.records[x];
    u4 made = r->copied_at[x];
    return r->written[rec.value] < made && (!two_word(rec.src_type) || r->written[rec.value + 1] < made);
}

void clear_all(cp_run* r)
{
    if (!r->any_record)
        return;
    for (u4 i = 0; i < r->touched_count; i++) {
        u4 s = r->touched[i];
        r->touched_flag[s] = 0;
        memset(&r->w.records[s], 0, sizeof(copy_value_record));
    }
    r->touched_count = 0;
    r->any_record = false;
}

void reset_small_constants(cp_run* r)
{
    // Only lengths recorded since the last reset need clearing: most chains
    // record none.
    if (r->small_const != nullptr && r->small_const_set) {
        memset(r->small_const, 0xFF, r->w.nlocals * sizeof(s4));
        r->small_const_set = false;
    }
}

void mark_defined(cp_run* r, u4 local)
{
    if (r->final_phase || local >= r->w.nlocals || r->defined == nullptr)
        return;
    u4* v = defined_row(r, r->block);
    v[local >> 5] |= 1u << (local & 31);
}

// A definition of x (and x + 1 for a two-word value): its records and
// every fact that depends on it go.  The copies of x go by the stamp in
// `written` (see copy_holds); the only other record that can name x is a
// two-word value stored at x - 1 (see wide_records).
[[gnu::always_inline]] inline void kill_definition(cp_run* r, u4 x, bool wide)
{
    u4 n = r->w.nlocals;
    u4 top = wide && x + 1 < n ? x + 1 : x;
    u4* v = r->def_row;
    v[x >> 5] |= 1u << (x & 31);
    v[top >> 5] |= 1u << (top & 31);
    if (r->small_const != nullptr) {
        r->small_const[x] = -1;
        r->small_const[top] = -1;
    }
    r->written[x] = r->stamp;
    r->written[top] = r->stamp;
    r->w.records[x].kind = CPV_NONE;
    r->w.records[top].kind = CPV_NONE;
    if (r->wide_records && x > 0) {
        copy_value_record& below = r->w.records[x - 1];
        if (below.kind != CPV_NONE && two_word(below.dst_row))
            below.kind = CPV_NONE;
    }
}

void note_record(cp_run* r, u4 local)
{
    r->any_record = true;
    touch(r, local);
    if (r->lo < 0 || static_cast<s4>(local) < r->lo)
        r->lo = static_cast<s4>(local);
    if (static_cast<s4>(local) > r->hi)
        r->hi = static_cast<s4>(local);
}

void ensure_small_constants(cp_run* r)
{
    if (r->small_const == nullptr) {
        r->small_const = static_cast<s4*>(df_alloc(r->m, r->w.pc, r->w.nlocals * sizeof(s4)));
        memset(r->small_const, 0xFF, r->w.nlocals * sizeof(s4));
    }
}

// ---- step: uses ------------------------------------------------------------------

struct value_pair {
    s4 kind;
    u4 value;
};

value_pair pair_of(const quadruple* q, u2 kind, u2 number)
{
    switch (kind_of(kind)) {
    case QK_VARIABLE: return {CPV_LOCAL, number};
    case QK_IMMEDIATE: return {CPV_INT, number};
    case QK_NEG_IMMEDIATE: return {CPV_INT, static_cast<u4>(-static_cast<s4>(number))};
    case QK_CONSTANT: return {type_of(kind) == QT_INT ? static_cast<s4>(CPV_INT) : static_cast<s4>(CPV_IMM), q->value};
    case QK_CONST_PTR: return {CPV_PTR, q->value};
    default: return {CPV_NONE, 0};
    }
}

bool is_constant_pair(const value_pair& p) { return p.kind == CPV_INT || p.kind == CPV_IMM || p.kind == CPV_PTR; }

// Rewrites one local operand (kind halfword and number) from its record.
// `place` says whether the immediate word may be taken.  Returns the pair
// handed to folding.
value_pair rewrite_use(cp_run* r, quadruple* q, u2* kind, u2* number, bool in_list, bool single_source)
{
    value_pair plain = {CPV_LOCAL, *number};
    if (kind_of(*kind) != QK_VARIABLE || *number >= r->w.nlocals)
        return pair_of(q, *kind, *number);
    const copy_value_record& rec = r->w.records[*number];
    u1 type = type_of(*kind);
    switch (rec.kind) {
    case CPV_LOCAL:
        if (!copy_holds(r, *number) || two_word(type) != two_word(rec.src_type))
            return plain;
        *number = static_cast<u2>(rec.value);
        *kind = static_cast<u2>((*kind & ~0xF0u) | (rec.src_type & 0xF) << QT_SHIFT);
        r->changed = true;
        if (r->w.records[rec.value].kind != CPV_NONE)
            r->block_edited = true;     // a second walk may rewrite the source in turn
        return {CPV_LOCAL, rec.value};
    case CPV_INT: {
        s4 v = static_cast<s4>(rec.value);
        if (v >= -65535 && v <= 65535) {
            *kind = static_cast<u2>((*kind & ~0xFu) | (v >= 0 ? QK_IMMEDIATE : QK_NEG_IMMEDIATE));
            *number = static_cast<u2>(v >= 0 ? v : -v);
            note_edit(r);
            return {CPV_INT, rec.value};
        }
        break;
    }
    case CPV_IMM: case CPV_PTR: break;
    default: return plain;
    }
    // A constant that needs the immediate word.
    value_pair constant = {static_cast<s4>(rec.kind), rec.value};
    bool same_type = type == rec.src_type;
    (void)single_source;
    if (!in_list && same_type && immediate_word_free(q)
        && IsLiteralRangeArchitecture(nullptr, static_cast<s4>(rec.value), 1)) {
        *kind = static_cast<u2>((*kind & ~0xFu) | (rec.kind == CPV_PTR ? QK_CONST_PTR : QK_CONSTANT));
        *number = QUAD_NO_NUMBER;
        q->value = rec.value;
        q->flags_a |= QA_CONSTANT;
        note_edit(r);
        return constant;
    }
    return same_type ? constant : plain;
}

// `rewrite_use` for a fixed operand of q that is a local with a known fact.
[[gnu::noinline]] value_pair rewrite_known(cp_run* r, quadruple* q, quad_operand& o, bool single_source)
{
    u2 kind = o.kind | static_cast<u2>(o.flags) << 8;
    u2 number = o.number;
    value_pair p = rewrite_use(r, q, &kind, &number, false, single_source);
    o.kind = static_cast<u1>(kind);
    o.number = number;
    return p;
}

// `rewrite_use` for a fixed operand of q.  An operand that is no local, or
// a local nothing is known of, keeps its words and gives its plain pair:
// those, the common case, are settled here without the call.
[[gnu::always_inline]] inline value_pair rewrite_operand(cp_run* r, quadruple* q, quad_operand& o, bool single_source)
{
    if (kind_of(o.kind) != QK_VARIABLE || o.number >= r->w.nlocals)
        return pair_of(q, o.kind, o.number);
    u4 known = r->w.records[o.number].kind;
    if (known == CPV_NONE || known > CPV_PTR)
        return {CPV_LOCAL, o.number};
    return rewrite_known(r, q, o, single_source);
}

// The uses in an operand list: only copies and small ints go in.
void rewrite_list(cp_run* r, quadruple* q)
{
    for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next) {
        if (kind_of(e->kind) != QK_VARIABLE || e->number >= r->w.nlocals)
            continue;
        const copy_value_record& rec = r->w.records[e->number];
        if (rec.kind == CPV_LOCAL || rec.kind == CPV_INT)
            rewrite_use(r, q, &e->kind, &e->number, true, false);
    }
}

// Step 7: rewrites the uses of q, of opcode class `cls`; fills the two
// pairs for folding.
void rewrite_uses(cp_run* r, quadruple* q, u1 cls, value_pair* p1, value_pair* p2)
{
    *p1 = {CPV_NONE, 0};
    *p2 = {CPV_NONE, 0};
    u4 shape = df_shape(q);
    // The entry block's copies name a local of the method's own numbering in
    // their source; they are left as they are.
    if (cls & OPCLASS_LOCAL_COPY)
        return;
    if (shape == QC_SRC_LIST) {
        rewrite_list(r, q);
        return;
    }
    if (shape >= 1)
        *p1 = rewrite_operand(r, q, q->src1, shape == 1);
    if (shape == 2) {
        *p2 = rewrite_operand(r, q, q->src2, false);
        u1 k2 = kind_of(q->src2.kind);
        if (((p2->kind == CPV_INT && p2->value != 0) && (q->opcode == OPC_IOP2 || q->opcode == OPC_LOP2))
            || (q->opcode == OPC_LOP2 && (k2 == QK_IMMEDIATE || k2 == QK_NEG_IMMEDIATE) && q->src2.number != 0))
            q->opcount |= QC_PERMISSIONS;
    }
}

// ---- step: definitions -------------------------------------------------------------

bool in_try_and_may_raise(const cp_run* r, const quadruple* q)
{
    return (r->m->bb_table[r->block]->flags & BB_IN_TRY) && df_exception_class(q) != DF_CANNOT_RAISE;
}

bool reads_local(const quadruple* q, u4 x)
{
    bool reads = false;
    u4 shape = df_shape(q);
    if (shape == QC_SRC_LIST)
        return true;
    if (shape >= 1 && kind_of(q->src1.kind) == QK_VARIABLE && q->src1.number == x)
        reads = true;
    if (shape == 2 && kind_of(q->src2.kind) == QK_VARIABLE && q->src2.number == x)
        reads = true;
    return reads;
}

void nop_quad(cp_run* r, quadruple** slot)
{
    bbattr* b = r->m->bb_table[r->block];
    ChangeNOP(r->m, static_cast<s4>(r->block), static_cast<s4>(slot - b->catbl));
    note_edit(r);
}

// The slot of q in the current block, or null.  The search starts after
// the slot found last and wraps round: in a long block the moves it is asked
// for come one after another.
quadruple** slot_of(cp_run* r, const quadruple* q)
{
    bbattr* b = r->m->bb_table[r->block];
    u4 n = b->quad_count;
    u4 start = r->slot_hint < n ? r->slot_hint : 0;
    for (u4 k = 0, i = start; k < n; k++, i = i + 1 < n ? i + 1 : 0) {
        if (b->catbl[i] == q) {
            r->slot_hint = i + 1;
            return &b->catbl[i];
        }
    }
    return nullptr;
}

void record_copy(cp_run* r, u4 x, u4 t, u4 index, u1 src_type, u1 dst_row)
{
    copy_value_record& rec = r->w.records[x];
    rec.kind = CPV_LOCAL;
    rec.value = t;
    rec.block = static_cast<u2>(r->block);
    rec.index = static_cast<u2>(index);
    rec.src_type = src_type;
    rec.dst_row = dst_row;
    if (two_word(src_type) || two_word(dst_row))
        r->wide_records = true;
    r->copied_at[x] = ++r->stamp;
    if (r->small_const != nullptr) {
        r->small_const[x] = r->small_const[t];
        if (r->small_const[t] != -1)
            r->small_const_set = true;
    }
    note_record(r, x);
}

void record_constant(cp_run* r, u4 x, u4 kind, u4 value, u4 index, u1 src_type, u1 dst_row)
{
    copy_value_record& rec = r->w.records[x];
    rec.kind = kind;
    rec.value = value;
    rec.block = static_cast<u2>(r->block);
    rec.index = static_cast<u2>(index);
    rec.src_type = src_type;
    rec.dst_row = dst_row;
    if (two_word(src_type) || two_word(dst_row))
        r->wide_records = true;
    note_record(r, x);
}

// Do a two-word and a one-word value overlap (or two two-word values)?
bool overlap(u4 x, bool x_wide, u4 t, bool t_wide)
{
    if (x_wide && t_wide)
        return t == x || t == x + 1 || t + 1 == x;
    if (t_wide)
        return x == t || x == t + 1;
    if (x_wide)
        return t == x || t == x + 1;
    return false;
}

// Step 9 for q, whose result is a local of the table: the move just before,
// overwritten here before any use, is dead; the records q overwrites go.
[[gnu::always_inline]] inline void define_local(cp_run* r, quadruple* q, u4 shape)
{
    u4 x = q->result.number;
    u1 dst = type_of(q->result.kind);
    quadruple* p = r->prev;
    if (p != nullptr && p->result.number == x && kind_of(p->result.kind) == QK_VARIABLE && is_move(p)
        && !df_deleted(p) && type_of(p->result.kind) == dst && type_of(p->src1.kind) == dst && df_shape(p) == 1
        && shape != QC_SRC_LIST && !reads_local(q, x) && !in_try_and_may_raise(r, q)) {
        quadruple** ps = slot_of(r, p);
        if (ps != nullptr)
            nop_quad(r, ps);
    }
    kill_definition(r, x, two_word(dst));
}

// Steps 9 and 10 for quadruple q at `index`.
void process_definition(cp_run* r, quadruple* q, u4 index)
{
    u4 nlocals = r->w.nlocals;
    if (q->opcode == OPC_JSR_) {
        for (u4 v = 0; v < nlocals; v++)
            mark_defined(r, v);
        memset(r->w.records, 0, r->w.records_bytes);
        r->any_record = false;
        reset_small_constants(r);
        return;
    }
    if (kind_of(q->result.kind) != QK_VARIABLE || q->result.number >= nlocals)
        return;
    u4 shape = df_shape(q);
    define_local(r, q, shape);
    u4 x = q->result.number;
    u1 dst = type_of(q->result.kind);
    bool wide = two_word(dst);
    u4 attr = opc_info_quadruple[q->opcode];
    if (shape == QC_SRC_LIST || shape == 0
        || (!(attr & (OPA_COPY | OPA_SIMPLE_ASSIGN)) && q->opcode != OPC_NEWARRAY && q->opcode != OPC_ANEWARRAY))
        return;             // makes no record (see the cases below)
    const quad_operand& s = q->src1;
    u1 sk = kind_of(s.kind), st = type_of(s.kind);
    bool constants = (r->w.pc->flags & DFP_PROPAGATE_CONST) != 0;
    switch (sk) {
    case QK_VARIABLE: {
        if (!(attr & OPA_COPY) || (attr & OPA_LOCAL_COPY) || shape != 1 || s.number >= nlocals || st != dst)
            return;
        u4 t = s.number;
        if (overlap(x, wide, t, two_word(st)) || t == x)
            return;
        const dataflow_pass_context* pc = r->w.pc;
        quadruple* pv = r->prev;
        bool swap = r->w.swap_allowed && pv != nullptr && !df_deleted(pv)
                    && !df_local_in_set(pc->short_count, pc->short_set, x)
                    && df_local_in_set(pc->short_count, pc->short_set, t)
                    && kind_of(pv->result.kind) == QK_VARIABLE && pv->result.number == t
                    && !(pv->result.flags & (DFO_CONSUMED >> 8)) && df_retargetable(pv)
                    && type_of(pv->result.kind) == dst;
        if (swap) {
            // t = a op b; x = t  becomes  x = a op b; t = x.
            pv->result.number = static_cast<u2>(x);
            q->result.number = static_cast<u2>(t);
            q->src1.number = static_cast<u2>(x);
            note_edit(r);
            kill_definition(r, t, wide);
            record_copy(r, t, x, index, st, dst);
        } else {
            record_copy(r, x, t, index, st, dst);
        }
        return;
    }
    case QK_IMMEDIATE: case QK_NEG_IMMEDIATE:
        if (constants && (attr & (OPA_COPY | OPA_SIMPLE_ASSIGN)) && shape == 1) {
            s4 v = sk == QK_IMMEDIATE ? s.number : -static_cast<s4>(s.number);
            record_constant(r, x, CPV_INT, static_cast<u4>(v), index, st, dst);
        }
        if ((q->opcode == OPC_NEWARRAY || q->opcode == OPC_ANEWARRAY) && sk == QK_IMMEDIATE) {
            ensure_small_constants(r);
            r->small_const[x] = s.number;
            r->small_const_set = true;
        }
        return;
    case QK_CONSTANT:
        if (constants && (attr & OPA_SIMPLE_ASSIGN) && shape == 1 && table_constant_type(st)
            && (st == QT_INT || q->value != 0))
            record_constant(r, x, st == QT_INT ? CPV_INT : CPV_IMM, q->value, index, st, dst);
        return;
    case QK_CONST_PTR:
        if (constants && (attr & OPA_SIMPLE_ASSIGN) && shape == 1 && table_constant_type(st) && q->value != 0)
            record_constant(r, x, CPV_PTR, q->value, index, st, dst);
        return;
    default: return;
    }
}

// Step 8: the moves that change nothing.  True when q became a no-operation.
bool redundant_move(cp_run* r, quadruple** slot, const value_pair& p1)
{
    quadruple* q = *slot;
    if (kind_of(q->result.kind) != QK_VARIABLE || df_shape(q) != 1 || q->result.number >= r->w.nlocals)
        return false;
    u4 x = q->result.number;
    u1 dst = type_of(q->result.kind);
    if (is_move(q) && kind_of(q->src1.kind) == QK_VARIABLE && q->src1.number == x && type_of(q->src1.kind) == dst) {
        nop_quad(r, slot);
        return true;
    }
    const copy_value_record& rec = r->w.records[x];
    if ((opc_info_quadruple[q->opcode] & (OPA_COPY | OPA_SIMPLE_ASSIGN)) && is_constant_pair(p1)
        && kind_of(q->src1.kind) != QK_VARIABLE && rec.kind != CPV_NONE && rec.kind != CPV_LOCAL
        && static_cast<s4>(rec.kind) == p1.kind && rec.value == p1.value && rec.src_type == type_of(q->src1.kind)
        && rec.dst_row == dst) {
        nop_quad(r, slot);
        return true;
    }
    return false;
}

// An array length known from the allocation that made the array.
void known_array_length(cp_run* r, quadruple* q)
{
    if (q->opcode != OPC_ARRAYLENGTH || r->small_const == nullptr || df_shape(q) != 1
        || kind_of(q->src1.kind) != QK_VARIABLE || q->src1.number >= r->w.nlocals)
        return;
    s4 n = r->small_const[q->src1.number];
    if (n < 0)
        return;
    q->opcode = OPC_IMOVE;
    q->subcode = 0;
    q->src1.kind = KB_INT_IMM;
    q->src1.flags = 0;
    q->src1.number = static_cast<u2>(n);
    q->opcount |= QC_PERMISSIONS;
    note_edit(r);
}

// The final phase's narrowing: compare-branches of two ints, and a long
// compare of two ints whose result the next quadruple tests against zero.
void narrow_compares(cp_run* r, u4 index)
{
    bbattr* b = r->m->bb_table[r->block];
    quadruple* q = b->catbl[index];
    if (q->opcode == OPC_LCMP_BRANCH && kind_of(q->result.kind) != QK_VARIABLE && df_shape(q) == 2
        && type_of(q->src1.kind) == QT_INT && type_of(q->src2.kind) == QT_INT) {
        q->opcode = OPC_IFCMP;
        note_edit(r);
        return;
    }
    if (q->opcode != OPC_LCMP || df_shape(q) != 2 || type_of(q->src1.kind) != QT_INT
        || type_of(q->src2.kind) != QT_INT || kind_of(q->result.kind) != QK_VARIABLE)
        return;
    quadruple** last = b->catbl + b->quad_count - 1;
    quadruple** next = index + 1 < b->quad_count ? SkipNopForward(b->catbl + index + 1, last) : nullptr;
    if (next == nullptr || (*next)->opcode != OPC_IFZ || df_shape(*next) != 1
        || kind_of((*next)->src1.kind) != QK_VARIABLE || (*next)->src1.number != q->result.number
        || df_local_in_set(r->w.pc->orig_count, r->w.pc->orig_set, q->result.number))
        return;
    quadruple* br = *next;
    q->opcode = OPC_IFCMP;
    q->op = br->op;
    q->target = br->target;
    quad_operand_clear(q->result);
    ChangeNOP(r->m, static_cast<s4>(r->block), static_cast<s4>(next - b->catbl));
    note_edit(r);
}

// Steps 9 to 11 for a quadruple that makes no record and cannot be
// deleted: its definition, and it becomes `prev`.
[[gnu::always_inline]] inline void plain_definition(cp_run* r, quadruple* q, u4 shape)
{
    if (kind_of(q->result.kind) == QK_VARIABLE) {
        if (q->result.number < r->w.nlocals)
            define_local(r, q, shape);
        r->prev = q;
    } else if (shape != 0) {
        r->prev = q;
    }
}

// Steps 6 to 11 for a quadruple of a plain opcode: of all the steps only
// its uses and its definition concern it (it is neither a move nor an
// operator, so nothing is folded or found redundant, and it makes no
// record), and neither step can delete it.
[[gnu::always_inline]] inline void plain_quadruple(cp_run* r, quadruple* q)
{
    u4 shape = df_shape(q);
    if (shape == QC_SRC_LIST) {
        rewrite_list(r, q);
    } else {
        if (shape >= 1)
            rewrite_operand(r, q, q->src1, shape == 1);
        if (shape == 2)
            rewrite_operand(r, q, q->src2, false);
    }
    plain_definition(r, q, shape);
}

// The local phase's counts of field accesses and null checks.
void count_quadruple(cp_run* r, u1 cls)
{
    if (cls & OPCLASS_FIELD)
        r->field_count++;
    if (cls & OPCLASS_NULLCHECK)
        r->nullcheck_count += r->weight;
}

// Steps 6 to 11 over one block.
void process_block(cp_run* r, u4 block)
{
    // The folder and ChangeNOP edit quadruples in place: the block's array
    // of quadruple pointers stays as it is during the walk.
    bbattr* b = r->m->bb_table[block];
    quadruple** const first = b->catbl;
    const u4 count = b->quad_count;
    for (u4 i = 0; i < count; i++) {
        quadruple** slot = first + i;
        quadruple* q = *slot;
        if (df_deleted(q))
            continue;
        u1 kind = opcode_class[q->opcode];
        if (kind & OPCLASS_PLAIN) {
            plain_quadruple(r, q);
            if (kind != OPCLASS_PLAIN && !r->final_phase)
                count_quadruple(r, kind);
            continue;
        }
        value_pair p1, p2;
        rewrite_uses(r, q, kind, &p1, &p2);
        if ((kind & OPCLASS_OPERATOR) && !is_constant_pair(p1) && !is_constant_pair(p2)
            && df_shape(q) != QC_SRC_LIST) {
            // Nothing to fold: an operator is neither a move nor makes a
            // record, so only its definition is left.
            plain_definition(r, q, df_shape(q));
            continue;
        }
        if (df_shape(q) == QC_SRC_LIST) {
            if (foldable(q)) {
                df_calc_select(r->m, r->w.pc, block, slot);
                r->block_edited = true;
            }
        }
        if (redundant_move(r, slot, p1))
            continue;
        known_array_length(r, q);
        if ((is_constant_pair(p1) || is_constant_pair(p2)) && foldable(q) && df_shape(q) != QC_SRC_LIST) {
            // Whatever the folder does, it does to the quadruple (a branch it
            // decides becomes a goto or a no-operation): an equal record is a
            // call that changed nothing.  It still counts as a change for
            // the passes that follow.
            quadruple before;
            memcpy(&before, q, sizeof before);
            df_calc_const_quad(r->m, r->w.pc, block, slot, p1.kind, p1.value, p2.kind, p2.value);
            if (memcmp(&before, q, sizeof before) != 0)
                note_edit(r);
            else
                r->idle_fold = true;
            if (df_deleted(q))
                continue;
        }
        process_definition(r, q, i);
        u1 cls = opcode_class[q->opcode];
        if (r->final_phase && (cls & OPCLASS_LONG_COMPARE))
            narrow_compares(r, i);
        if (!df_deleted(q) && (df_shape(q) != 0 || kind_of(q->result.kind) == QK_VARIABLE))
            r->prev = q;
        if (!r->final_phase && cls != 0) {
            count_quadruple(r, cls);
            if (cls & OPCLASS_LONG_COMPARE)
                r->block_edited = true;     // the final phase may narrow it
        }
    }
}

// A block the debug range leaves alone: its definitions still kill.
void skip_block(cp_run* r, u4 block)
{
    bbattr* b = r->m->bb_table[block];
    for (u4 i = 0; i < b->quad_count; i++) {
        quadruple* q = b->catbl[i];
        if (df_deleted(q))
            continue;
        if (q->opcode == OPC_JSR_) {
            for (u4 v = 0; v < r->w.nlocals; v++)
                mark_defined(r, v);
        } else if (kind_of(q->result.kind) == QK_VARIABLE && q->result.number < r->w.nlocals) {
            mark_defined(r, q->result.number);
            if (two_word(type_of(q->result.kind)))
                mark_defined(r, q->result.number + 1u);
        }
    }
    clear_all(r);
    r->prev = nullptr;
}

// Block-entry reset: the compiler's own locals carry nothing into the block.
void entry_reset(cp_run* r, bbattr* b)
{
    if (!(b->flags2 & BB2_TRANSFER_POINT))
        return;
    const dataflow_pass_context* pc = r->w.pc;
    for (u4 v = 0; v < r->w.nlocals; v++) {
        if (df_local_in_set(pc->orig_count, pc->orig_set, v))
            continue;
        mark_defined(r, v);
        memset(&r->w.records[v], 0, sizeof(copy_value_record));
    }
    // The copies of those locals go too (not by a stamp: a copy of a
    // two-word value that ends in one of them stays).
    for (u4 i = 0; i < r->touched_count; i++) {
        copy_value_record& rec = r->w.records[r->touched[i]];
        if (rec.kind == CPV_LOCAL && !df_local_in_set(pc->orig_count, pc->orig_set, rec.value))
            memset(&rec, 0, sizeof rec);
    }
}

// Does `b` continue the chain of the block handled just before?
bool continues_chain(cp_run* r, bbattr* b, s4 last)
{
    if (disable_propagate_between_bb != 0 || last < 0 || b->pred_count != 1)
        return false;
    bbattr* p = r->m->bb_table[last];
    return (p->succ_count >= 1 && bb_succ_block(p->succ[0]) == b->id)
           || (p->succ_count >= 2 && bb_succ_block(p->succ[1]) == b->id);
}

bool walked(const bbattr* b) { return b->quad_count != 0 && !(b->flags & BB_DEAD); }

void append_candidates(cp_run* r)
{
    if (!r->any_record || r->lo < 0)
        return;
    for (s4 v = r->lo; v <= r->hi; v++) {
        const copy_value_record& rec = r->w.records[v];
        if (rec.kind == CPV_NONE || rec.block != r->block || (rec.kind == CPV_LOCAL && !copy_holds(r, v)))
            continue;
        copypropa_work& w = r->w;
        if (w.candidates == nullptr || w.candidate_count == w.candidate_capacity) {
            s4 capacity;
            if (w.candidates == nullptr) {
                u4 k = (r->m->total_quad_count * 2 + r->vec_bytes) / 2048;
                capacity = k == 0 ? 256 : k <= 2 ? 512 : 1024;
            } else {
                capacity = w.candidate_capacity * 2;
            }
            auto* grown = static_cast<copy_candidate*>(df_alloc(r->m, w.pc, capacity * sizeof(copy_candidate)));
            if (w.candidates != nullptr)
                memcpy(grown, w.candidates, w.candidate_count * sizeof(copy_candidate));
            w.candidates = grown;
            w.candidate_capacity = capacity;
        }
        copy_candidate& c = w.candidates[w.candidate_count++];
        c.kind = static_cast<u2>(rec.kind);
        c.local = static_cast<u2>(v);
        c.value = rec.value;
        c.block = static_cast<u2>(r->block);
        c.src_type = rec.src_type;
        c.dst_row = rec.dst_row;
        c.pad = 0;
    }
}

void seed_from_in(cp_run* r, u4 block)
{
    copypropa_work& w = r->w;
    const u8* in = block_set(r, block, SET_IN);
    // Candidates from the last down, visiting only those IN holds: item i
    // is bit 63 - i % 64 of word i / 64, so within a word the lowest set
    // bit is the highest item.
    for (s4 k = static_cast<s4>(set_words(&w)) - 1; k >= 0; k--) {
        for (u8 bits = in[k]; bits != 0; bits &= bits - 1) {
            s4 i = k * 64 + 63 - __builtin_ctzll(bits);
            if (i >= w.candidate_count)
                continue;
            const copy_candidate& c = w.candidates[i];
            copy_value_record& rec = w.records[c.local];
            if (rec.kind != CPV_NONE)
                continue;
            rec.kind = c.kind;
            rec.value = c.value;
            rec.block = static_cast<u2>(block);
            rec.index = static_cast<u2>(i);
            rec.src_type = c.src_type;
            rec.dst_row = c.dst_row;
            if (two_word(c.src_type) || two_word(c.dst_row))
                r->wide_records = true;
            if (c.kind == CPV_LOCAL)
                r->copied_at[c.local] = ++r->stamp;
            touch(r, c.local);
            r->any_record = true;
        }
    }
}

// Marks in r->seeded the locals of the facts available at the entry of
// `block`; false when there are none.
bool mark_seeded(cp_run* r, u4 block)
{
    const u8* in = block_set(r, block, SET_IN);
    if (r->vec_words == 1)
        r->seeded[0] = 0;       // the common case, without a call
    else
        memset(r->seeded, 0, r->vec_words * sizeof(u4));
    bool any = false;
    for (u4 k = 0; k < set_words(&r->w); k++) {
        for (u8 bits = in[k]; bits != 0; bits &= bits - 1) {
            s4 i = static_cast<s4>(k * 64 + 63) - __builtin_ctzll(bits);
            if (i >= r->w.candidate_count)
                continue;
            u4 local = r->w.candidates[i].local;
            r->seeded[local >> 5] |= 1u << (local & 31);
            any = true;
        }
    }
    return any;
}

// A record read at a quadruple of the walk: of a source operand, or of the
// destination of a constant move (the redundant-move test).
bool reads_seeded(const cp_run* r, u2 kind, u4 local)
{
    return kind_of(kind) == QK_VARIABLE && local < r->w.nlocals && (r->seeded[local >> 5] & (1u << (local & 31)));
}

// Does the walk of these blocks read the record of a seeded local before
// clearing it?  Clearing follows the block's defined-locals vector
// conservatively: a quadruple's own reads come before its definition, and
// only its destination (both words of a two-word value) is taken as cleared.
bool chain_reads_seeds(cp_run* r, const u4* blocks, u4 count)
{
    for (u4 c = 0; c < count; c++) {
        bbattr* b = r->m->bb_table[blocks[c]];
        if (b->flags2 & BB2_TRANSFER_POINT)
            return true;            // entry_reset's clears: not followed here
        for (u4 i = 0; i < b->quad_count; i++) {
            const quadruple* q = b->catbl[i];
            if (df_deleted(q))
                continue;
            u4 shape = df_shape(q);
            if (shape == QC_SRC_LIST) {
                for (const quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
                    if (reads_seeded(r, e->kind, e->number))
                        return true;
            } else {
                if (shape >= 1 && reads_seeded(r, q->src1.kind, q->src1.number))
                    return true;
                if (shape == 2 && reads_seeded(r, q->src2.kind, q->src2.number))
                    return true;
                if (shape == 1 && (opc_info_quadruple[q->opcode] & (OPA_COPY | OPA_SIMPLE_ASSIGN))
                    && reads_seeded(r, q->result.kind, q->result.number))
                    return true;
            }
            if (q->opcode == OPC_JSR_)
                return false;       // every record is cleared
            u4 x = q->result.number;
            if (kind_of(q->result.kind) == QK_VARIABLE && x < r->w.nlocals) {
                r->seeded[x >> 5] &= ~(1u << (x & 31));
                if (two_word(type_of(q->result.kind)) && x + 1 < r->w.nlocals)
                    r->seeded[(x + 1) >> 5] &= ~(1u << ((x + 1) & 31));
            }
        }
    }
    return false;
}

// The block an entry of the walk order names, or null when it is left out:
// out of range, already walked in this walk, or empty or dead.
[[gnu::always_inline]] inline bbattr* walk_candidate(const cp_run* r, u4 block)
{
    if (block >= r->m->bb_count || r->done[block])
        return nullptr;
    bbattr* b = r->m->bb_table[block];
    return walked(b) ? b : nullptr;
}

// The final phase at order position `at`, where a chain of blocks starts.
// When the local phase walked that very chain (the same blocks, each
// continuing the same one, `prev` kept or dropped alike) from nothing known
// too, and its only edits there renamed a use to a local that had no record
// at that step (WALK_QUIET), walking it again would repeat that walk step
// for step and edit nothing: the quadruples are as that walk left them
// (only an edited block could have been edited since, and the final phase's
// own step, the narrowing of long compares, counts as an edit), each step
// makes and drops the same records (a rename happened before the step's
// own definition and records, so those saw the renamed use already), and a
// renamed use now names a local with no record, so it stays.  So is the
// state but for the facts seeded from the chain's entry set.  A seeded fact
// is only ever read through its own local (an operand, or the destination
// of a constant move); if the chain reads none of them before writing it
// (which clears the record), the seeds change nothing either.  Such a chain
// is marked done without the walk; the result is its last block, or -1
// (nothing marked) when it must be walked.
s4 skip_quiet_chain(cp_run* r, s4 at)
{
    method_compile_context* m = r->m;
    u4 head = r->w.order[at];
    if (!(r->walk_info[head] & WALK_QUIET) || r->walk_link[head] != -1)
        return -1;
    u4 count = 0;
    r->done[head] = 1;
    r->skipped[count++] = head;
    s4 last = static_cast<s4>(head);
    for (s4 i = at + 1; i < r->w.order_count; i++) {
        u4 block = r->w.order[i];
        bbattr* b = walk_candidate(r, block);
        if (b == nullptr)
            continue;
        if (!continues_chain(r, b, last))
            break;                  // the next chain starts afresh
        bool keep = m->bb_table[last]->succ_count == 1;
        if (!(r->walk_info[block] & WALK_QUIET) || r->walk_link[block] != last
            || ((r->walk_info[block] & WALK_KEEP_PREV) != 0) != keep) {
            for (u4 k = 0; k < count; k++)
                r->done[r->skipped[k]] = 0;
            return -1;
        }
        r->done[block] = 1;
        r->skipped[count++] = block;
        last = static_cast<s4>(block);
    }
    if (mark_seeded(r, head) && chain_reads_seeds(r, r->skipped, count)) {
        for (u4 k = 0; k < count; k++)
            r->done[r->skipped[k]] = 0;
        return -1;
    }
    return last;
}

// The walk shared by the local and the final phase.
void walk_blocks(cp_run* r)
{
    method_compile_context* m = r->m;
    memset(r->done, 0, m->bb_count);
    bool may_skip = r->final_phase && debug_byte(m) != SELECT_FINAL;
    s4 last = -1;
    for (s4 i = 0; i < r->w.order_count; i++) {
        u4 block = r->w.order[i];
        bbattr* b = walk_candidate(r, block);
        if (b == nullptr)
            continue;
        bool chained = continues_chain(r, b, last);
        if (!chained && may_skip) {
            s4 end = skip_quiet_chain(r, i);
            if (end >= 0) {
                // The records stay as the last chain left them; the next
                // block starts a chain and clears them.
                last = end;
                continue;
            }
        }
        r->done[block] = 1;
        bool keep_prev = chained && m->bb_table[last]->succ_count == 1;
        if (!keep_prev)
            r->prev = nullptr;
        if (!r->final_phase) {
            r->walk_link[block] = chained ? last : -1;
            r->walk_info[block] = keep_prev ? WALK_KEEP_PREV : 0;
        }
        if (!chained) {
            if (r->any_record)
                r->dropped = true;
            clear_all(r);
            reset_small_constants(r);
            if (r->final_phase)
                seed_from_in(r, block);
        }
        r->block = block;
        if (!r->final_phase)
            r->def_row = defined_row(r, block);
        r->weight = (b->flags & BB_KIND_LOOP) ? 10 : 1;
        r->lo = -1;
        r->hi = -1;
        entry_reset(r, b);
        last = static_cast<s4>(block);
        if (in_debug_range(m, r->final_phase ? SELECT_FINAL : SELECT_LOCAL, block)) {
            skip_block(r, block);
            continue;
        }
        bool changed = r->changed;
        r->changed = false;
        r->block_edited = false;
        r->idle_fold = false;
        process_block(r, block);
        if (!r->final_phase && !r->block_edited)
            r->walk_info[block] |= WALK_QUIET;
        r->changed = r->changed || changed || r->idle_fold;
        if (!r->final_phase)
            append_candidates(r);
    }
}

void setup(cp_run* r, method_compile_context* m, dataflow_pass_context* pc)
{
    memset(r, 0, sizeof *r);
    r->m = m;
    copypropa_work& w = r->w;
    w.pc = pc;
    w.nlocals = m->local_count;
    w.records_bytes = w.nlocals * sizeof(copy_value_record);
    w.records = static_cast<copy_value_record*>(df_alloc(m, pc, w.records_bytes));
    memset(w.records, 0, w.records_bytes);
    u4 count;
    u4* order;
    CreateDFSforDFQuadruple(m, pc, &count, &order);
    w.order_count = static_cast<s4>(count);
    w.order = order;
    r->done = static_cast<u1*>(df_alloc(m, pc, m->bb_count));
    r->touched = static_cast<u4*>(df_alloc(m, pc, w.nlocals * sizeof(u4)));
    r->touched_flag = static_cast<u1*>(df_alloc(m, pc, w.nlocals));
    memset(r->touched_flag, 0, w.nlocals);
    r->copied_at = static_cast<u4*>(df_alloc(m, pc, w.nlocals * sizeof(u4)));
    r->written = static_cast<u4*>(df_alloc(m, pc, (w.nlocals + 1) * sizeof(u4)));
    memset(r->written, 0, (w.nlocals + 1) * sizeof(u4));
    r->walk_info = static_cast<u1*>(df_alloc(m, pc, m->bb_count));
    memset(r->walk_info, 0, m->bb_count);
    r->walk_link = static_cast<s4*>(df_alloc(m, pc, m->bb_count * sizeof(s4)));
    r->skipped = static_cast<u4*>(df_alloc(m, pc, m->bb_count * sizeof(u4)));
    r->lo = r->hi = -1;
}

void final_phase(cp_run* r)
{
    if (disable_copypropa_final != 0)
        return;
    r->final_phase = true;
    r->def_row = static_cast<u4*>(df_alloc(r->m, r->w.pc, r->vec_words * sizeof(u4)));
    r->any_record = true;
    clear_all(r);
    r->small_const = nullptr;
    r->small_const_set = false;
    r->prev = nullptr;
    walk_blocks(r);
    if (r->changed)
        r->w.pc->flags |= DFP_DEADSTORE_WANTED;
}

} // namespace

bool df_retargetable(const quadruple* q)
{
    if (opc_info_quadruple[q->opcode] & (OPA_LOCAL_COPY | OPA_ARGCOPY))
        return false;
    return q->opcode != OPC_JSR && q->opcode != OPC_CATCH;
}

int CopyPropa_Local_Q(method_compile_context* m, copypropa_work* w)
{
    cp_run* r = run_of(w);
    u4 n = m->bb_count;
    r->vec_words = (w->nlocals + 31) / 32;
    r->vec_bytes = n * r->vec_words * 4;
    r->defined = static_cast<u4*>(df_alloc(m, w->pc, r->vec_bytes));
    memset(r->defined, 0, r->vec_bytes);
    r->seeded = static_cast<u4*>(df_alloc(m, w->pc, r->vec_words * sizeof(u4)));
    memset(w->records, 0, w->records_bytes);
    w->pc->flags &= ~(DFP_COUNTED_CLASS | DFP_NULLCHECK_WANTED);
    r->final_phase = false;
    walk_blocks(r);
    // Live blocks the order does not name still kill what they define.
    for (u4 b = 1; b + 1 < n; b++) {
        bbattr* bb = m->bb_table[b];
        if (!r->done[b] && walked(bb)) {
            r->block = b;
            skip_block(r, b);
        }
    }
    if (w->candidate_count > 0)
        build_sets(r);
    if (r->field_count > 1)
        w->pc->flags |= DFP_COUNTED_CLASS;
    if (r->nullcheck_count > 1)
        w->pc->flags |= DFP_NULLCHECK_WANTED;
    if (r->changed)
        w->pc->flags |= DFP_DEADSTORE_WANTED;
    return r->dropped && w->candidate_count > 0 ? 1 : 0;
}

int CopyPropa_Iter_B(method_compile_context*, copypropa_work* w) { return iterate(run_of(w)); }
int CopyPropa_Iter_V(method_compile_context*, copypropa_work* w) { return iterate(run_of(w)); }
void CopyPropa_Final_B(method_compile_context*, copypropa_work* w) { final_phase(run_of(w)); }
void CopyPropa_Final_V(method_compile_context*, copypropa_work* w) { final_phase(run_of(w)); }

int dataflow_Q_copypropa(method_compile_context* m, dataflow_pass_context* pc, int first_run)
{
    read_settings();
    if ((compile_option2_flag & OPT2_NQCOPYPROPA) || !(m->state_flags & MCC_QUAD_FORM) || m->local_count == 0)
        return 0;
    pc->flags |= DFP_BUSY;
    df_reset_arena1(pc);
    cp_run run;
    setup(&run, m, pc);
    run.w.swap_allowed = 1;
    run.w.first_run = static_cast<u4>(first_run);
    if (CopyPropa_Local_Q(m, &run.w) == 1) {
        if (run.w.candidate_count > DF_WORD_ITEMS) {
            if (CopyPropa_Iter_V(m, &run.w) != 0)
                CopyPropa_Final_V(m, &run.w);
        } else if (CopyPropa_Iter_B(m, &run.w) != 0) {
            CopyPropa_Final_B(m, &run.w);
        }
    }
    if (run.changed)
        m->state_flags |= MCC_REACHDEF_STALE;
    df_reset_arena1(pc);
    pc->flags &= ~(DFP_COPYPROPA_WANTED | DFP_BUSY);
    return 0;
}

