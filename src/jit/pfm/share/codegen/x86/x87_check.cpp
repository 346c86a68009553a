// The checking mode's x87 checks, the part the raw emitters report to: the
// facts the instructions written imply, for the register manager's side
// (regman/reg_x87_check.cpp) to hold its x87 stack model against, and the frame slots that x87 code reads
// as the copy of a local's value.
//
// Active only for the method being written while compile_check_code is on
// (x87chk_owner names its context; every hook first compares with it, so
// the cost when off is one load and compare).  Three facts are kept in
// emission order, the first two from the instructions alone, the third
// from the loads and stores written and the model's binding of new values:
//
//   depth   the x87 stack depth the emitted instructions imply: each raw
//           emitter reports its push/pop effect (fld +1, fstp -1, fcompp
//           -2, fninit empties the stack), a call's floating result +1.
//           At every quadruple boundary, block end and edge (after its
//           linkage) it must equal the model's depth (top - bottom); a block
//           starts from its model depth, which its edges were checked to meet.
//   values  for each position of the implied stack, the locals whose frame
//           slots the entry equals (loaded from one, stored into others);
//           an entry the model holds as a clean copy of a local must be
//           such an entry: fld/fst/fstp of the slot, fld st(i) and fxch keep
//           the record, a store of one copy of a value (fld st(i)) records
//           the slot on every copy left, any arithmetic on the entry clears
//           it, and a block's starting entries are unknown (not checked).  Checked at the
//           boundaries inside blocks, not at edges (see x87chk_boundary).
//   slots   per local (the first CHK_LOCALS), whether its frame slot is
//           stale: a new value bound to an x87 entry and not stored yet.  A
//           store to the slot (x87 or integer) makes it current.  A read of
//           a stale slot as the local's value is a broken contract; the
//           reload of a dead local that only holds its place is no such read
//           (x87chk_place_reload).  At block entry the set is the union over
//           the edges generated into the block (each edge's linkage runs on
//           the state saved with its register information); a block entered
//           only by edges not yet generated (a handler, the transfer entry)
//           starts empty, and a back edge adds nothing to the block it
//           returns to.
//
// The three facts are saved with each register state the model saves and
// put back when it restores one (x87chk_saved, x87chk_restored).
//
// A broken fact gives the method up through cg_contract_broken.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "codegen/codegen.h"
#include "base/compile_context.h"
#include "base/options.h"
#include "frontend/quad.h"

const codegen_context* x87chk_owner;

namespace {

constexpr int CHK_LOCALS = 1024;              // locals whose slots are followed
constexpr int CHK_SET_BYTES = CHK_LOCALS / 8;
constexpr u4 CHK_SNAPSHOTS_MIN = 256;        // saved register states, first allocation
constexpr int CHK_COPIES = 4;     // locals one entry is recorded to equal

// What the instructions say one stack entry equals.
// Entries with one `id` are copies of one value (fld st(i)): a store of
// one copy into a local's slot makes each copy equal to the slot.
struct chk_value {
    u1 unknown;                 // an entry of a block's starting state: not checked
    u1 count;                   // locals in `local`
    u2 pad0;
    u4 id;                      // the value's identity, 0 for an unknown entry
    s4 local[CHK_COPIES];       // the locals whose frame slots hold the entry's value
};
constexpr chk_value CHK_UNKNOWN = {1, 0, 0, 0, {0, 0, 0, 0}};

bool value_has(const chk_value& v, s4 local)
{
    for (int i = 0; i < v.count; i++)
        if (v.local[i] == local)
            return true;
    return false;
}

void value_drop(chk_value* v, s4 local)
{
    for (int i = 0; i < v->count; i++)
        if (v->local[i] == local) {
            v->local[i] = v->local[--v->count];
            return;
        }
}

// (An unknown entry stays unknown: what else it equals is not known.)
void value_add(chk_value* v, s4 local)
{
    if (!value_has(*v, local) && v->count < CHK_COPIES)
        v->local[v->count++] = local;
}

struct chk_set {
    u1 bits[CHK_SET_BYTES];
};

struct chk_snapshot {
    const void* ri;       // the saved register information
    s4 depth;             // implied depth when it was saved
    s4 pad0;
    chk_set stale;        // stale slots when it was saved
    chk_value values[8];  // the implied stack's records, st(0) first
};

struct chk_state {
    s4 depth;                      // implied x87 depth
    chk_value values[8];           // per stack index (st(i)), what the entry equals
    chk_set stale;                 // locals whose frame slot is stale
    chk_set* entry;                // per block: union of the stale sets of the edges generated into it
    u1* entered;                   // per block: 1 an edge was generated into it, 2 the block was entered
    u4 blocks;                     // entries of `entry` and `entered`
    u4 capacity;                   // allocated blocks
    chk_snapshot* snapshots;       // every register state saved in the method
    u4 snapshot_count;
    u4 snapshot_capacity;
    s4 place_reload;               // the local whose next fld holds a place only, or -1
    u4 last_id;                    // the last value identity given
    chk_value popped;              // the entry the last pop removed
};

chk_state st;

// A newly computed value: equal to no slot, a copy of nothing.
chk_value computed(void)
{
    chk_value v = {0, 0, 0, ++st.last_id, {0, 0, 0, 0}};
    return v;
}

bool on(const codegen_context* cg) { return cg != nullptr && cg == x87chk_owner; }

bool set_has(const chk_set& s, s4 local)
{
    return local >= 0 && local < CHK_LOCALS && (s.bits[local >> 3] & (1u << (local & 7))) != 0;
}
void set_put(chk_set* s, s4 local, bool v)
{
    if (local < 0 || local >= CHK_LOCALS)
        return;
    if (v)
        s->bits[local >> 3] |= (u1)(1u << (local & 7));
    else
        s->bits[local >> 3] &= (u1)~(1u << (local & 7));
}

void forget_values(s4 from)
{
    for (s4 i = from; i < 8; i++)
        st.values[i] = CHK_UNKNOWN;
}

void push_value(const chk_value& local)
{
    for (s4 i = 7; i > 0; i--)
        st.values[i] = st.values[i - 1];
    st.values[0] = local;
}

void pop_value(void)
{
    st.popped = st.values[0];
    for (s4 i = 0; i < 7; i++)
        st.values[i] = st.values[i + 1];
    st.values[7] = CHK_UNKNOWN;
}

}  // namespace

const char* x87chk_where(const codegen_context* cg)
{
    static char text[48];
    snprintf(text, sizeof text, "block %d quadruple %d", (int)cg->cur_bb, (int)cg->cur_quad);
    return text;
}

namespace {
const char* where(const codegen_context* cg) { return x87chk_where(cg); }
}  // namespace

void x87chk_begin(codegen_context* cg)
{
    x87chk_owner = nullptr;
    if (!compile_check_code || cg == nullptr || cg->m == nullptr)
        return;
    u4 n = cg->m->bb_count + 1;
    if (n > st.capacity) {
        void* e = realloc(st.entry, sizeof(chk_set) * n);
        void* f = realloc(st.entered, n);
        if (e == nullptr || f == nullptr)
            return;   // no checks for this method
        st.entry = static_cast<chk_set*>(e);
        st.entered = static_cast<u1*>(f);
        st.capacity = n;
    }
    st.blocks = n;
    memset(st.entry, 0, sizeof(chk_set) * n);
    memset(st.entered, 0, n);
    memset(&st.stale, 0, sizeof st.stale);
    st.depth = 0;
    forget_values(0);
    st.snapshot_count = 0;
    st.place_reload = -1;
    st.popped = CHK_UNKNOWN;
    x87chk_owner = cg;
}

void x87chk_end(void) { x87chk_owner = nullptr; }

// ---------------------------------------------------------------------------
// Stack depth and entry records
// ---------------------------------------------------------------------------

void x87chk_effect(codegen_context* cg, int delta)
{
    if (!on(cg))
        return;
    st.depth += delta;
    for (int i = 0; i < delta; i++)
        push_value(computed());
    for (int i = 0; i > delta; i--)
        pop_value();
    if (st.depth < 0)
        cg_contract_broken("x87 instructions pop an empty stack (%s)", where(cg));
    if (st.depth > 8)
        cg_contract_broken("x87 instructions push a ninth entry (%s)", where(cg));
}

void x87chk_empty(codegen_context* cg)
{
    if (!on(cg))
        return;
    st.depth = 0;
    forget_values(0);
}

void x87chk_exchange(codegen_context* cg, int i, int j)
{
    if (!on(cg) || i < 0 || j < 0 || i > 7 || j > 7)
        return;
    chk_value t = st.values[i];
    st.values[i] = st.values[j];
    st.values[j] = t;
}

void x87chk_changed(codegen_context* cg, int i)
{
    if (on(cg) && i >= 0 && i < 8)
        st.values[i] = computed();
}

void x87chk_copy(codegen_context* cg, int dst, int src)
{
    if (on(cg) && dst >= 0 && dst < 8 && src >= 0 && src < 8)
        st.values[dst] = st.values[src];
}

// ---------------------------------------------------------------------------
// Frame slots
// ---------------------------------------------------------------------------

void x87chk_local_bound(codegen_context* cg, s4 local, int is_double)
{
    if (!on(cg))
        return;
    set_put(&st.stale, local, true);
    if (is_double)
        set_put(&st.stale, local + 1, true);
}

void x87chk_local_written(codegen_context* cg, s4 local, int is_double)
{
    if (!on(cg))
        return;
    set_put(&st.stale, local, false);
    if (is_double)
        set_put(&st.stale, local + 1, false);
}

void x87chk_local_read(codegen_context* cg, s4 local, int is_double)
{
    if (!on(cg))
        return;
    if (set_has(st.stale, local) || (is_double && set_has(st.stale, local + 1)))
        cg_contract_broken("the frame slot of local %d is read as its value but was not stored (%s)", (int)local,
                           where(cg));
}

void x87chk_local_loaded(codegen_context* cg, s4 local, int is_double)
{
    if (!on(cg))
        return;
    if (st.place_reload != local)
        x87chk_local_read(cg, local, is_double);
    st.place_reload = -1;
    st.values[0] = computed();
    value_add(&st.values[0], local);
}

// A cached local of the block entry reloaded after a call (the flush
// before it popped the dead local without a store): its entry is put back
// where the block's layout has it, and the value loaded is never read, so a
// stale slot is no broken contract.  The slot stays stale: a real read of it
// later is still caught.
void x87chk_place_reload(codegen_context* cg, s4 local)
{
    if (on(cg))
        st.place_reload = local;
}

void x87chk_local_stored(codegen_context* cg, s4 local, int is_double, int pop)
{
    if (!on(cg))
        return;
    x87chk_local_written(cg, local, is_double);
    // The store's source: st(0), or with a pop the entry just popped.
    u4 id = pop ? st.popped.id : st.values[0].id;
    for (int i = 0; i < 8; i++) {
        value_drop(&st.values[i], local);
        if (id != 0 && st.values[i].id == id)
            value_add(&st.values[i], local);
    }
    if (!pop)
        value_add(&st.values[0], local);
}

void x87chk_saved(codegen_context* cg, const void* ri)
{
    if (!on(cg) || ri == nullptr)
        return;
    chk_snapshot* s = nullptr;
    for (u4 i = 0; i < st.snapshot_count; i++)
        if (st.snapshots[i].ri == ri)
            s = &st.snapshots[i];
    if (s == nullptr) {
        // Every saved state is kept: a restore that found no record would
        // leave the checks on the state before it.  Without room the method
        // goes unchecked.
        if (st.snapshot_count == st.snapshot_capacity) {
            u4 n = st.snapshot_capacity == 0 ? CHK_SNAPSHOTS_MIN : st.snapshot_capacity * 2;
            void* p = realloc(st.snapshots, sizeof(chk_snapshot) * n);
            if (p == nullptr) {
                x87chk_owner = nullptr;
                return;
            }
            st.snapshots = static_cast<chk_snapshot*>(p);
            st.snapshot_capacity = n;
        }
        s = &st.snapshots[st.snapshot_count++];
    }
    s->ri = ri;
    s->depth = st.depth;
    s->stale = st.stale;
    memcpy(s->values, st.values, sizeof s->values);
}

void x87chk_restored(codegen_context* cg, const void* ri)
{
    if (!on(cg))
        return;
    for (u4 i = st.snapshot_count; i-- > 0;) {
        const chk_snapshot& s = st.snapshots[i];
        if (s.ri == ri) {
            st.stale = s.stale;
            st.depth = s.depth;
            memcpy(st.values, s.values, sizeof st.values);
            return;
        }
    }
}

void x87chk_edge(codegen_context* cg, int to)
{
    if (!on(cg) || to < 0 || (u4)to >= st.blocks)
        return;
    if (st.entered[to] == 2)
        return;   // a back edge: its linkage makes the state the block started from
    for (int i = 0; i < CHK_SET_BYTES; i++)
        st.entry[to].bits[i] |= st.stale.bits[i];
    st.entered[to] = 1;
}

// ---------------------------------------------------------------------------
// What the register manager's side of the check reads
// ---------------------------------------------------------------------------

bool x87chk_on(const codegen_context* cg) { return on(cg); }

s4 x87chk_depth(void) { return st.depth; }

s4 x87chk_entry_local(int i, s4 local)
{
    if (i < 0 || i >= 8 || st.values[i].unknown || value_has(st.values[i], local))
        return local;
    return st.values[i].count == 0 ? -1 : st.values[i].local[0];
}

bool x87chk_block_written(int b) { return b >= 0 && (u4)b < st.blocks && st.entered[b] == 2; }

void x87chk_enter_block(int b, s4 depth)
{
    if (b < 0 || (u4)b >= st.blocks)
        return;
    if (st.entered[b] == 1)
        st.stale = st.entry[b];
    else
        memset(&st.stale, 0, sizeof st.stale);
    st.entered[b] = 2;
    // The block's code starts from the model's state: what the linkage into
    // it wrote was checked on the edge.
    st.depth = depth;
    forget_values(0);
}
