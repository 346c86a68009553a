// Array bound-check elimination over quadruples (`dataflow_Q_arraycheck`).
//
// Works on the bound checks the stack pass put in front of array accesses
// (OPC_SIZECHECK: one index; OPC_SIZECHECK_RANGE: index + low .. index +
// high, signed 8-bit offsets) whose length operand is the result of the
// array-length load right before them, so that the check is tied to an array
// variable.  An operand that is a copy of a variable, that variable plus a
// constant, or a constant, made earlier in the block (none of them written
// since), is read as what it copies: the stack temporaries of a[i + 1] read
// as i + 1 on the array local a.  A fact (i, a, [L, H]) says that i + k lies inside array a for
// every k in [L, H], for the current values of i and a; a constant fact
// (a, c) says that a's length exceeds c.  Facts are killed by a definition of
// i or a, shifted by i = i +/- d, and met at joins by intersecting the
// ranges.  A range is convex (both ends inside [0, length) puts everything
// between inside too), so two facts of a pair may be merged into their hull.
//
// Steps:
//  1. event collection (df_arraycheck_events.cpp): one event per check,
//     definition, increment, barrier (a quadruple with a side effect or one
//     that may raise) and jsr, in block visit order;
//  2. availability across blocks (here): an iterative forward solution of
//     the facts at each block's exit;
//  3. rewrite walk (df_arraycheck_rewrite.cpp): from each block's entry facts, a check that is covered
//     is deleted, one covered at one end is trimmed to the rest.
// A check is covered only by a fact that another event on its array made,
// so a method whose arrays are each named once, with nothing anticipated
// for placing (below), skips steps 2 and 3.
// Checks placed at block ends, where every path from there makes them
// anyway, are chosen in df_arraycheck_place.cpp; only checks that run on
// every path make facts.  A block the interpreter may enter (a transfer point), a
// handler and the method's entry start with no facts.
//
// Mended faults of the rules as first drawn up, each needed for soundness:
//  - every block is scanned for definitions and increments, not only the
//    blocks that hold a check: a block that only writes i or a must kill;
//  - ranges are kept for every index, so an increment always shifts the
//    facts of its index (a fact kept as 0..0 across i = i + 1 is false);
//  - offsets are exact: a sum that leaves -128..127 drops the fact (or is
//    cut to the part that still fits, where a smaller range stays true),
//    never clamped onto a range that was not checked;
//  - a check of t, where t = x + c, is read as a check of x + c only while
//    neither t nor x has been written since that addition;
//  - i % n gives (x, a) only when n is the length of a just loaded and i is
//    known non-negative;
//  - x = (y + z) / 2 gives (x, a) only when the ranges of y and z both hold
//    0 (y and z themselves are inside a) and the sum cannot wrap: the
//    unsigned shift always, a signed halving only when the addition carries
//    a non-negative value range;
//  - a constant check on a negative index is never covered;
//  - a failing check must report the index of the first access that fails,
//    as the interpreter does.  So no check is widened to take over the later
//    checks of its pair: a[3] then a[5] as one check of 5 reports 5 where
//    a[3] fails first, and a[i], a[i + 1], a[i + 2] as one range check
//    0..2 reports i + 2 where a[i + 1] fails first.  (The one merge that
//    stays exact, a plain i + x before i + y, y > x, tests both ends in the
//    range check too and saves nothing.)  Only checks that earlier checks
//    cover go; a partly covered check is cut to its other end, the one
//    that can still fail, never to the part left over (i + 0..2 behind a
//    check of i would report i + 1 where the access i + 2 fails); and a
//    check the pass leaves alone bars placing across it like any
//    quadruple that may raise;
//  - a range check with a constant index past 65535 is left alone.
//
// Results: deleted checks (no-operations, pass flag DFP_DEADSTORE_WANTED so
// that dead stores remove their length loads), partly covered checks cut to
// one end and moved onto the base index (use-def chains marked stale).
#include <string.h>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_arraycheck.h"
#include "dataflow/df_sweep.h"
#include "dataflow/df_arraycheck_pass.h"
#include "dataflow/df_fixpoint.h"

namespace arraycheck {

// ---- range-check quadruple -----------------------------------------------------------

s4 check_low(const quadruple* q) { return q->opcode == OPC_SIZECHECK_RANGE ? quad_range_low(q) : 0; }
s4 check_high(const quadruple* q) { return q->opcode == OPC_SIZECHECK_RANGE ? quad_range_high(q) : 0; }
void set_check_range(quadruple* q, s4 low, s4 high)
{
    q->opcode = low == 0 && high == 0 ? OPC_SIZECHECK : OPC_SIZECHECK_RANGE;
    quad_set_range(q, low, high);
}

// ---- facts ------------------------------------------------------------------------------

bool offset_fits(s4 v) { return v >= OFFSET_MIN && v <= OFFSET_MAX; }

u4 facts_bytes(u4 nindex, u4 narray) { return nindex * 8 + narray * 4 + 2 * nindex * narray; }

void facts_bind(facts* f, u1* storage, u4 nindex, u4 narray)
{
    f->pairs = reinterpret_cast<u8*>(storage);
    f->cmax = reinterpret_cast<s4*>(storage + nindex * 8);
    f->low = reinterpret_cast<int8_t*>(storage + nindex * 8 + narray * 4);
    f->high = f->low + nindex * narray;
    f->nindex = nindex;
    f->narray = narray;
}

// Binds `count` records laid out one after another from `storage`.
void facts_bind_all(facts* list, u1* storage, u4 count, u4 nindex, u4 narray)
{
    u4 bytes = facts_bytes(nindex, narray);
    facts f;
    facts_bind(&f, storage, nindex, narray);
    for (u4 k = 0; k < count; k++) {
        list[k] = f;
        f.pairs = reinterpret_cast<u8*>(reinterpret_cast<u1*>(f.pairs) + bytes);
        f.cmax = reinterpret_cast<s4*>(reinterpret_cast<u1*>(f.cmax) + bytes);
        f.low += bytes;
        f.high += bytes;
    }
}

// The ranges of a pair are read only while its bit is set, and every rule
// that sets a bit writes its range: clearing leaves the ranges as they are.
void facts_clear(facts* f)
{
    static_assert(NO_CONSTANT == -1, "every byte of an absent constant is 0xFF");
    memset(f->pairs, 0, f->nindex * 8);
    memset(f->cmax, 0xFF, f->narray * 4);
}

void facts_top(facts* f)
{
    u8 all = f->narray == 64 ? ~0ull : ~(~0ull >> f->narray);
    for (u4 i = 0; i < f->nindex; i++)
        f->pairs[i] = all;
    for (u4 a = 0; a < f->narray; a++)
        f->cmax[a] = TOP_CONSTANT;
    memset(f->low, static_cast<u1>(static_cast<int8_t>(OFFSET_MIN)), f->nindex * f->narray);
    memset(f->high, OFFSET_MAX, f->nindex * f->narray);
}

void facts_copy(facts* dst, const facts* src)
{
    memcpy(dst->pairs, src->pairs, facts_bytes(src->nindex, src->narray));
}

// A solve keeps what its running record computed for a block without a
// copy: the block's record takes the running storage and the running record
// the block's old one.  Every walk starts by writing the running record's
// pairs and constants (a copy, a meet over a copy, or a clear), and a range
// is read only while its pair's bit is set, so nothing of the old content
// is ever read.
void facts_take(facts* block, facts* running)
{
    facts old = *block;
    *block = *running;
    *running = old;
}

// Whether f holds every fact, as facts_top leaves it.
bool facts_is_top(const facts* f)
{
    u8 all = f->narray == 64 ? ~0ull : ~(~0ull >> f->narray);
    for (u4 i = 0; i < f->nindex; i++)
        if (f->pairs[i] != all)
            return false;
    for (u4 a = 0; a < f->narray; a++)
        if (f->cmax[a] != TOP_CONSTANT)
            return false;
    for (u4 s = 0; s < f->nindex * f->narray; s++)
        if (f->low[s] != OFFSET_MIN || f->high[s] != OFFSET_MAX)
            return false;
    return true;
}

bool facts_equal(const facts* a, const facts* b)
{
    if (memcmp(a->pairs, b->pairs, a->nindex * 8 + a->narray * 4) != 0)
        return false;
    // Array k is bit 63 - k of a pair word.
    for (u4 i = 0; i < a->nindex; i++)
        for (u8 left = a->pairs[i]; left != 0; left &= left - 1) {
            u4 s = i * a->narray + (63 - static_cast<u4>(__builtin_ctzll(left)));
            if (a->low[s] != b->low[s] || a->high[s] != b->high[s])
                return false;
        }
    return true;
}

bool facts_has(const facts* f, u4 i, u4 a, s4* low, s4* high)
{
    if (!df_test(f->pairs[i], a))
        return false;
    *low = f->low[i * f->narray + a];
    *high = f->high[i * f->narray + a];
    return true;
}

void facts_put(facts* f, u4 i, u4 a, s4 low, s4 high)
{
    f->pairs[i] |= ABIT_llshr[a];
    f->low[i * f->narray + a] = static_cast<int8_t>(low);
    f->high[i * f->narray + a] = static_cast<int8_t>(high);
    // Both ends inside: the length exceeds high - low.
    if (high - low > f->cmax[a])
        f->cmax[a] = high - low;
}

void facts_drop(facts* f, u4 i, u4 a) { f->pairs[i] &= ~ABIT_llshr[a]; }

void facts_kill_array(facts* f, u4 a)
{
    for (u4 i = 0; i < f->nindex; i++)
        f->pairs[i] &= ~ABIT_llshr[a];
    f->cmax[a] = NO_CONSTANT;
}

void facts_kill_all(facts* f)
{
    memset(f->pairs, 0, f->nindex * 8);
    for (u4 a = 0; a < f->narray; a++)
        f->cmax[a] = NO_CONSTANT;
}

// i became i + d: every fact of i moves by -d.  What leaves -128..127 is cut
// to the part that still fits (a part of a checked range stays checked);
// nothing left drops the fact.
void facts_shift(facts* f, u4 i, s4 d)
{
    for (u8 left = f->pairs[i]; left != 0; left &= left - 1) {
        u4 a = 63 - static_cast<u4>(__builtin_ctzll(left));
        u4 s = i * f->narray + a;
        s4 low = f->low[s] - d, high = f->high[s] - d;
        if (low < OFFSET_MIN)
            low = OFFSET_MIN;
        if (high > OFFSET_MAX)
            high = OFFSET_MAX;
        if (low > high) {
            facts_drop(f, i, a);
            continue;
        }
        f->low[s] = static_cast<int8_t>(low);
        f->high[s] = static_cast<int8_t>(high);
    }
}

// dst = dst meet src: pairs in both, range the intersection (empty drops).
void facts_meet(facts* dst, const facts* src)
{
    for (u4 i = 0; i < dst->nindex; i++) {
        dst->pairs[i] &= src->pairs[i];
        for (u8 left = dst->pairs[i]; left != 0; left &= left - 1) {
            u4 a = 63 - static_cast<u4>(__builtin_ctzll(left));
            u4 s = i * dst->narray + a;
            s4 low = dst->low[s] > src->low[s] ? dst->low[s] : src->low[s];
            s4 high = dst->high[s] < src->high[s] ? dst->high[s] : src->high[s];
            if (low > high) {
                facts_drop(dst, i, a);
                continue;
            }
            dst->low[s] = static_cast<int8_t>(low);
            dst->high[s] = static_cast<int8_t>(high);
        }
    }
    for (u4 a = 0; a < dst->narray; a++)
        if (src->cmax[a] < dst->cmax[a])
            dst->cmax[a] = src->cmax[a];
}



// Predecessor lists from the successor lists (block 0's negated entries
// taken by their value), each predecessor once.
bool build_predecessors(method_compile_context* m, pass_graph* g)
{
    u4 n = m->bb_count;
    g->m = m;
    g->npred = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * 4));
    g->pred = static_cast<u4**>(jit_wmem_alloc(m->pool1, n * sizeof(u4*)));
    if (g->npred == nullptr || g->pred == nullptr)
        return false;
    memset(g->npred, 0, n * 4);
    for (u4 b = 0; b < n; b++) {
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD))
            continue;
        for (u4 k = 0; k < bb->succ_count; k++) {
            s4 s = static_cast<s4>(bb->succ[k]);
            s = s < 0 ? -s : s;
            if (static_cast<u4>(s) < n)
                g->npred[s]++;
        }
    }
    // One array holds every list: a block's list starts where the lists of
    // the blocks before it end.
    u4 total = 0;
    for (u4 b = 0; b < n; b++)
        total += g->npred[b];
    u4* lists = total != 0 ? static_cast<u4*>(jit_wmem_alloc(m->pool1, total * 4)) : nullptr;
    if (total != 0 && lists == nullptr)
        return false;
    for (u4 b = 0, at = 0; b < n; b++) {
        g->pred[b] = g->npred[b] != 0 ? lists + at : nullptr;
        at += g->npred[b];
        g->npred[b] = 0;
    }
    for (u4 b = n; b-- > 0;) {
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD))
            continue;
        for (u4 k = bb->succ_count; k-- > 0;) {
            s4 s = static_cast<s4>(bb->succ[k]);
            s = s < 0 ? -s : s;
            if (static_cast<u4>(s) >= n)
                continue;
            u4* list = g->pred[s];
            if (g->npred[s] > 0 && list[g->npred[s] - 1] == b)
                continue;
            list[g->npred[s]++] = b;
        }
    }
    return true;
}

namespace {

bool has_live_check(const method_compile_context* m)
{
    for (u4 b = 0; b < m->bb_count; b++) {
        const bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD))
            continue;
        for (u4 k = 0; k < bb->quad_count; k++) {
            const quadruple* q = bb->catbl[k];
            if (q != nullptr && is_check(q) && !df_deleted(q))
                return true;
        }
    }
    return false;
}

// The arrays that two or more fact-making events (checks and generated
// facts) name.  A check is deleted or trimmed only under a fact on its
// array that holds at the check on every path from the method's entry, and
// facts on an array are made only by events that name it (a midpoint
// derives its facts from facts on the same array).  The path that reaches
// the check for the first time does not pass the check itself, so some
// other event must name the array: a check on an array no other event names
// is never deleted or trimmed.
u8 repeated_arrays(const pass* p)
{
    u8 once = 0, twice = 0;
    for (u4 e = 0; e < p->count; e++) {
        u2 kind = p->ev[e].kind & EV_KIND_MASK;
        s4 a = array_number(p, p->ev[e].array);
        if ((kind != EV_CHECK && kind != EV_GENERATE) || a < 0)
            continue;
        twice |= once & ABIT_llshr[a];
        once |= ABIT_llshr[a];
    }
    return twice;
}

// Whether block b checks one of the arrays in `arrays`.
bool checks_any(const pass* p, u4 b, u8 arrays)
{
    for (u4 e = p->ev_first[b]; e < p->ev_end[b]; e++) {
        const event& v = p->ev[e];
        s4 a = array_number(p, v.array);
        if ((v.kind & EV_KIND_MASK) == EV_CHECK && a >= 0 && (arrays & ABIT_llshr[a]))
            return true;
    }
    return false;
}

} // namespace

void arraycheck_run(method_compile_context* m, dataflow_pass_context* pc, counters* out)
{
    counters local{};
    pass p{};
    p.m = m;
    p.pc = pc;
    p.stats = out != nullptr ? out : &local;
    bool any = false;
    u4 quads = 0;
    for (u4 b = 0; b < m->bb_count; b++) {
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD))
            continue;
        any |= (bb->flags & BB_ARRAY_ACCESS) != 0;
        quads += bb->quad_count;
    }
    if (!any || quads * sizeof(event) > EVENT_LIMIT)
        return;
    // Only a bound check is ever deleted, trimmed or placed (a check is also
    // the only quadruple the collection rewrites): a method without one,
    // such as one whose checks the bytecode analyses or an earlier run of
    // this pass removed, keeps its quadruples as they are.
    if (!has_live_check(m))
        return;
    CreateDFSforDFQuadruple(m, pc, &p.order_count, &p.order);
    if (p.order_count == 0)
        return;
    u4 n = m->bb_count;
    p.capacity = quads + 8;
    p.ev = static_cast<event*>(jit_wmem_alloc(m->pool1, p.capacity * sizeof(event)));
    p.ev_first = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * 4));
    p.ev_end = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * 4));
    p.visited = static_cast<u1*>(jit_wmem_alloc(m->pool1, n));
    if (p.ev == nullptr || p.ev_first == nullptr || p.ev_end == nullptr || p.visited == nullptr)
        return;
    memset(p.visited, 0, n);
    for (u4 b = 0; b < n; b++)
        p.ev_first[b] = p.ev_end[b] = NO_EVENTS;
    if (!collect_events(&p) || !number_variables(&p))
        return;
    filter_events(&p);
    if (p.count == 0 || p.nindex + p.narray == 0)
        return;
    u4 fbytes = facts_bytes(p.nindex, p.narray);
    u1* scratch = static_cast<u1*>(df_alloc(m, pc, fbytes));
    if (scratch == nullptr)
        return;
    facts run;
    facts_bind(&run, scratch, p.nindex, p.narray);

    // Exit facts of every block, solved forward from the optimistic start
    // (every block of the walk but the entry holds everything).  Too large a
    // method keeps its facts within blocks.
    facts* exits = nullptr;
    pass_graph g{};
    u4 entry = p.order[0];
    if (static_cast<unsigned long long>(fbytes) * n <= RECORD_LIMIT && build_predecessors(m, &g)) {
        exits = static_cast<facts*>(jit_wmem_alloc(m->pool1, n * sizeof(facts)));
        u1* store = static_cast<u1*>(jit_wmem_alloc(m->pool1, fbytes * n));
        if (exits == nullptr || store == nullptr)
            exits = nullptr;
        else
            facts_bind_all(exits, store, n, p.nindex, p.narray);
    }
    sweep_marks marks{};
    if (exits != nullptr)
        make_marks(m, &marks);
    // With the marks, a solved block's exit that still holds the optimistic
    // start is kept lazily (see entry_facts) and written out only when the
    // solve ends without having changed it.  Only the exits of blocks of the
    // walk are read (entry_facts takes a predecessor outside it as empty),
    // and of those the entry's is the one the solve never writes.
    const u4* lazy = marks.read_at != nullptr && !p.inverted_range ? marks.changed_at : nullptr;
    auto start_exits = [&]() {
        if (lazy != nullptr) {
            facts_clear(&exits[entry]);
            return;
        }
        for (u4 b = 0; b < n; b++) {
            if (p.visited[b] && b != entry)
                facts_top(&exits[b]);
            else
                facts_clear(&exits[b]);
        }
    };
    auto solve_exits = [&]() {
        reset_marks(&marks);
        if (exits != nullptr)
            fixpoint_marked<false>(
                &marks, fixpoint_order{p.order, 0, p.order_count, false}, FIXPOINT_UNBOUNDED,
                [&](u4 b) { return !p.visited[b] || b == entry; },
                [&](const sweep_marks* s, u4 b) { return stale_from(s, b, g.pred[b], g.npred[b]); },
                [&](u4 b) {
                    entry_facts(&g, b, &run, exits, p.visited, entry, lazy);
                    if (p.ev_first[b] != NO_EVENTS)
                        walk_block(&p, b, &run, false);
                    bool same = lazy != nullptr && lazy[b] == 0 ? facts_is_top(&run) : facts_equal(&run, &exits[b]);
                    if (same)
                        return false;
                    facts_take(&exits[b], &run);
                    return true;
                });
        for (u4 pos = 0; lazy != nullptr && pos < p.order_count; pos++) {
            u4 b = p.order[pos];
            if (p.visited[b] && b != entry && lazy[b] == 0)
                facts_top(&exits[b]);
        }
    };
    // Checks move up to the block ends the four phases choose; the facts
    // are then solved again with the checks placed.  Only a check makes an
    // anticipated fact: without one nothing is placed.  Anticipation does not
    // read the exit facts, so it is solved first: when nothing is
    // anticipated and no check can be covered either (see repeated_arrays),
    // the pass ends here without an edit.
    bool any_check = false;
    for (u4 e = 0; e < p.count && !any_check; e++)
        any_check = (p.ev[e].kind & EV_KIND_MASK) == EV_CHECK && array_number(&p, p.ev[e].array) >= 0;
    facts* ant = exits != nullptr && any_check
                     ? static_cast<facts*>(jit_wmem_alloc(m->pool1, 4 * n * sizeof(facts)))
                     : nullptr;
    u1* ant_store = ant != nullptr ? static_cast<u1*>(jit_wmem_alloc(m->pool1, fbytes * 4 * n)) : nullptr;
    facts* to_place = ant != nullptr ? ant + n : nullptr;
    bool anticipated = false;
    if (ant_store != nullptr) {
        // The anticipated facts start empty; choose_facts binds and sets the
        // placed-available facts before it reads them.
        facts_bind_all(ant, ant_store, 2 * n, p.nindex, p.narray);
        for (u4 b = 0; b < n; b++)
            if (p.visited[b] || b == entry)   // none outside the walk is read
                facts_clear(&ant[b]);
        anticipated = solve_anticipation(&p, ant, &run, &marks) && anticipated_at_exits(&p, ant, to_place);
    }
    if (p.operands_changed)
        m->state_flags |= MCC_REACHDEF_STALE;
    u8 covering = repeated_arrays(&p);
    if (covering == 0 && !anticipated)
        return;

    if (exits != nullptr) {
        start_exits();
        solve_exits();
    }
    if (anticipated) {
        placements chosen{};
        if (choose_facts(&p, &g, ant, to_place, ant + 2 * n, ant + 3 * n, ant_store + fbytes * 2 * n, exits, &run,
                         &marks)) {
            for (u4 pos = p.order_count; pos-- > 1;) {
                u4 b = p.order[pos];
                if (placement_block(&p, b) && !empty_facts(&to_place[b]))
                    place_block(&p, &chosen, b, &to_place[b]);
            }
        }
        bool placed = false;
        if (chosen.count != 0) {
            insert_placements(&p, chosen.list, chosen.count);
            placed = add_placed_facts(&p, chosen.list, chosen.count);
        }
        if (placed) {
            start_exits();
            solve_exits();
            covering = repeated_arrays(&p);
        }
    }

    // Only a check on an array that some other event names can go (see
    // repeated_arrays), and the walk edits nothing but the checks of the
    // block it walks: the blocks without such a check are passed over.
    for (u4 pos = 0; pos < p.order_count && covering != 0; pos++) {
        u4 b = p.order[pos];
        if (!p.visited[b] || p.ev_first[b] == NO_EVENTS || !checks_any(&p, b, covering))
            continue;
        if (exits != nullptr)
            entry_facts(&g, b, &run, exits, p.visited, entry, nullptr);
        else
            facts_clear(&run);
        walk_block(&p, b, &run, true);
    }
    if (p.operands_changed)
        m->state_flags |= MCC_REACHDEF_STALE;
}

} // namespace arraycheck

int dataflow_Q_arraycheck(method_compile_context* m, dataflow_pass_context* pc)
{
    if ((compile_option2_flag & OPT2_NQARRAYCHECK) || !(m->state_flags & MCC_QUAD_FORM))
        return 0;
    pc->flags |= DFP_BUSY;
    df_reset_arena1(pc);
    arraycheck::counters done{};
    arraycheck::arraycheck_run(m, pc, &done);
    if (done.deleted > 0 && m->mb != nullptr)
        jit_hist_printf("Deleted %u covered bound checks in [%s][%s] %s\n", done.deleted, m->mb->clazz->name,
                        m->mb->name, m->mb->signature);
    if (done.hoisted > 0 && m->mb != nullptr)
        jit_hist_printf("Placed %u bound checks at block ends in [%s][%s] %s\n", done.hoisted, m->mb->clazz->name,
                        m->mb->name, m->mb->signature);
    pc->flags &= ~DFP_BUSY;
    return 0;
}
