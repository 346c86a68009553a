// Dead-store elimination over the quadruples: a quadruple whose only effect
// is to write a local that nothing reads afterwards goes; one whose other
// effects must stay (a possible exception, a call, a memory write) keeps them
// and loses only its destination.
//
// Requires the quadruple form (state bit MCC_QUAD_FORM) and at least one
// local; runs from scratch on every call, without the chains (it keeps them
// exact through ChangeNOP when they are fresh).
//
// Sketch: a backward walk over the blocks in reverse visiting order keeps a
// running set L of locals read later.  The local scan carries L along
// straight chains of blocks (one successor, visited just before) and
// restarts with every local live anywhere else; when some block restarted,
// a liveness iteration over per-block GEN/KILL gives every block its OUT and
// a second (global) scan restarts each block from its OUT.
//
// The global scan revisits only the chains where its answers can differ.
// While the local scan walks a chain it notes the slots `seen` (defined or
// read since the chain's last block) and the slots `hits` that were live at
// a definition only through the restart (not seen yet).  With L = OUT
// instead of every local, a definition's answer changes only for a slot
// of `hits` outside OUT; everything else the scan does is already done and
// repeats without effect.  A chain with hits outside OUT, or where a call
// became a null check (which keeps its destination for the next scan to
// drop), is scanned again; the others are left as they are.
//
// Exceptions: inside a try range a quadruple that may raise reads every
// local that some handler reads (the handler-live set, found by a first run
// of the same scan and iteration without deletion), so a store whose value a
// handler can see stays live.  A jsr reads every local some subroutine reads
// and a ret reads everything.
//
// Quadruples that mark a place for the code generator (a handler's entry,
// register pinning, a jsr, a pin-down, a monitor of a synchronized method)
// stay whatever their destination: their code does more than write it.
//
// Array reads that the null-check pass proved to raise nothing (marked,
// see df_nullcheck.cpp) go when dead once the null-exception duties are
// settled, with or without a destination left: before that a deleted check
// may still hand one of them its duty.
//
// Mended: a dead new-array keeps its NegativeArraySizeException: a constant
// length is compared unsigned against the limit, so a negative constant
// never passes for a small one.
#include <string.h>

#include <array>

#include "base/base.h"
#include "base/options.h"
#include "dataflow/dataflow.h"
#include "dataflow/df_operand.h"
#include "dataflow/df_fixpoint.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"

namespace {

constexpr u4 SIDE_EFFECT_MASK = 0x80078;        // attributes that keep a dead quadruple's work
constexpr u4 ARRAY_LENGTH_LIMIT = 0x1FFFFFFF;   // a constant length not above this cannot fail
constexpr u4 BB2_NOT_HANDLER_LIVE = BB2_EMPTY_ENTRY;   // an entry successor that is no handler

// The pass's own sets of locals: one bit per local, 32 to a word (IA-32
// handles a 32-bit word in one instruction, a 64-bit one in two).
struct ds_pass {
    method_compile_context* m;
    u4 nlocals;
    u4 words;               // 32-bit words per set
    u4* sets;               // per block: in, out, gen, kill (words each)
    u4* handler_live;
    u4* subr_live;
    u4* all;
    u4* live;               // the running set L
    u4* stamps;             // per block, two clocks of the liveness iteration
    u4* order;
    u4 order_count;
    bool deleting;
    bool settled;           // null-exception duties are settled: proven array reads may go
    bool tracking;          // the scan builds each block's GEN and KILL (the global scan needs neither)
    bool noting;            // the deleting local scan notes what the global scan needs to revisit
    bool converted;         // a dead call became a null check in the chain being scanned
    bool any_revisit;       // some chain needs the global scan
    u4* seen;               // slots defined or read since the chain's last block
    u4* hits;               // per block: slots live only through the restart (at a chain's last block)
    u1* marks;              // per block: BLOCK_ flags below
};

constexpr u1 BLOCK_REVISIT = 0x01;      // the chain ending here is scanned again
constexpr u1 BLOCK_READS_AHEAD = 0x02;  // liveness: it reads the IN of a block its sweep evaluates later

// The walks come in two forms, for one-word sets (methods of up to 32
// locals: `One`, where every set operation is a single instruction) and for
// longer ones.
template <bool One> u4 width(const ds_pass& p) { return One ? 1 : p.words; }

// Per block: in, out, gen, kill.
template <bool One = false> u4* in_of(ds_pass& p, u4 b) { return p.sets + (size_t{b} * 4 + 0) * width<One>(p); }
template <bool One = false> u4* out_of(ds_pass& p, u4 b) { return p.sets + (size_t{b} * 4 + 1) * width<One>(p); }
template <bool One = false> u4* gen_of(ds_pass& p, u4 b) { return p.sets + (size_t{b} * 4 + 2) * width<One>(p); }
template <bool One = false> u4* kill_of(ds_pass& p, u4 b) { return p.sets + (size_t{b} * 4 + 3) * width<One>(p); }

// Sets are mostly one word: plain loops beat the library calls.
void set_copy(u4* d, const u4* s, u4 w)
{
    for (u4 i = 0; i < w; i++)
        d[i] = s[i];
}
void set_clear(u4* d, u4 w)
{
    for (u4 i = 0; i < w; i++)
        d[i] = 0;
}
void set_or(u4* d, const u4* s, u4 w)
{
    for (u4 i = 0; i < w; i++)
        d[i] |= s[i];
}

template <bool One = false> u4* hits_of(ds_pass& p, u4 b) { return p.hits + size_t{b} * width<One>(p); }

// The local scan leaves the chain that ends at `head`: anything in it for
// the global scan?
void finish_chain(ds_pass& p, s4 head)
{
    if (head < 0)
        return;
    if (p.converted)
        p.marks[head] |= BLOCK_REVISIT;
    p.converted = false;
    const u4* hits = hits_of(p, static_cast<u4>(head));
    for (u4 w = 0; w < p.words && !p.any_revisit; w++)
        p.any_revisit = hits[w] != 0;
    if (p.marks[head] & BLOCK_REVISIT)
        p.any_revisit = true;
}

bool skipped_block(const bbattr* b) { return b->quad_count == 0 || (b->flags & BB_DEAD); }

// The slots of a local operand as bits: slot s and, for long and double,
// s + 1, each only when it names a local of the method.  `bits` lie in
// word `word`; `next` in the word after, when s + 1 starts a new word.  In
// the one-word form `word` and `next` are always 0: s + 1 < nlocals <= 32.
struct slot_bits {
    u4 word;
    u4 bits;
    u4 next;
};

// What the walk reads in an operand's kind byte (kind | type << 4) with one
// load: the slot pattern of a local, or that it is the accumulator.
// Decoding the kind and the type in instructions cost the walk a dozen per
// operand.
constexpr u1 CLASS_LOCAL = 0x01;        // a local: its slot
constexpr u1 CLASS_SECOND = 0x02;       // a long or double local: the next slot too
constexpr u1 CLASS_PATTERN = 0x03;      // the slot pattern; 0 for other kinds
constexpr u1 CLASS_ACCUMULATOR = 0x04;
constexpr std::array<u1, 256> operand_classes()
{
    std::array<u1, 256> t{};
    for (u4 k = 0; k < 256; k++) {
        u1 kind = k & DFO_KIND_MASK;
        u1 type = (k >> QT_SHIFT) & 7;
        if (kind == QK_VARIABLE)
            t[k] = CLASS_LOCAL | (type == QT_LONG || type == QT_DOUBLE ? CLASS_SECOND : 0);   // df_two_slot_type
        else if (kind == QK_ACCUMULATOR)
            t[k] = CLASS_ACCUMULATOR;
    }
    return t;
}
constexpr std::array<u1, 256> OPERAND_CLASS = operand_classes();
u1 operand_class(const df_operand* o) { return OPERAND_CLASS[o->kind & 0xFF]; }

template <bool One> [[gnu::always_inline]] inline slot_bits slots_of(const ds_pass& p, const df_operand* o)
{
    u4 s = o->number;
    if (One) {
        // Slots s and s + 1 of the pattern, kept where they name a local:
        // `all` holds exactly the slots below nlocals (<= 32).
        if (s >= 32)
            return {0, 0, 0};
        u4 pattern = operand_class(o) & CLASS_PATTERN;
        return {0, (pattern << s) & p.all[0], 0};
    }
    if (s >= p.nlocals)
        return {0, 0, 0};
    slot_bits sb = {s >> 5, 1u << (s & 31), 0};
    if ((operand_class(o) & CLASS_SECOND) && s + 1 < p.nlocals) {
        if ((s & 31) == 31)
            sb.next = 1;
        else
            sb.bits |= 2u << (s & 31);
    }
    return sb;
}
template <bool One> void add_slots(u4* set, const slot_bits& sb)
{
    if (One) {
        set[0] |= sb.bits;
        return;
    }
    set[sb.word] |= sb.bits;
    if (sb.next != 0)
        set[sb.word + 1] |= sb.next;
}
template <bool One> void remove_slots(u4* set, const slot_bits& sb)
{
    if (One) {
        set[0] &= ~sb.bits;
        return;
    }
    set[sb.word] &= ~sb.bits;
    if (sb.next != 0)
        set[sb.word + 1] &= ~sb.next;
}
template <bool One> bool any_slot(const u4* set, const slot_bits& sb)
{
    if (One)
        return (set[0] & sb.bits) != 0;
    return (set[sb.word] & sb.bits) != 0 || (sb.next != 0 && (set[sb.word + 1] & sb.next) != 0);
}
// Adds to `hits` the slots not seen yet.
template <bool One> void note_hits(u4* hits, const u4* seen, const slot_bits& sb)
{
    hits[sb.word] |= sb.bits & ~seen[sb.word];
    if (!One && sb.next != 0)
        hits[sb.word + 1] |= sb.next & ~seen[sb.word + 1];
}

void empty_destination(quadruple* q)
{
    q->result.kind = 0;
    q->result.flags = 0;
    q->result.number = QUAD_NO_NUMBER;
    q->result.value = 0;
}

// The class whose initialisation a dead allocation or static load would have
// started, or null when there is none to keep (initialised, or unknown).
classblock* class_to_initialise(const quadruple* q)
{
    classblock* cb = nullptr;
    const auto* mb = reinterpret_cast<const methodblock*>(q->context);
    if (q->opcode == OPC_NEW) {
        cb = reinterpret_cast<classblock*>(q->aux);
        if (cb == nullptr && mb != nullptr && mb->clazz != nullptr && mb->clazz->constantpool != nullptr)
            cb = reinterpret_cast<classblock*>(mb->clazz->constantpool[q->op]);
    } else {
        const fieldblock* fb = reinterpret_cast<const fieldblock*>(q->aux);
        if (fb == nullptr && mb != nullptr && mb->clazz != nullptr && mb->clazz->constantpool != nullptr
            && q->op != 0)
            fb = reinterpret_cast<const fieldblock*>(mb->clazz->constantpool[q->op]);
        cb = fb != nullptr ? fb->clazz : nullptr;
    }
    return cb;
}

// A dead allocation or static load of a class that is not initialised yet
// becomes the class initialisation alone.
void keep_class_initialisation(quadruple* q, classblock* cb)
{
    q->opcode = OPC_CLINIT;
    empty_destination(q);
    quad_operand_clear(q->src1);
    quad_operand_clear(q->src2);
    q->value = reinterpret_cast<u4>(cb);
    q->aux = 0;
    q->flags_a = 0;
    q->opcount = static_cast<u2>(q->opcount & ~QC_SRC_MASK);
    df_set_exception_class(q, 0);
}

bool is_named(const methodblock* callee, const char* name, const char* clazz, const char* sig_prefix)
{
    return callee != nullptr && callee->name != nullptr && strcmp(callee->name, name) == 0 && callee->clazz != nullptr
           && callee->clazz->name != nullptr && strcmp(callee->clazz->name, clazz) == 0 && callee->signature != nullptr
           && strncmp(callee->signature, sig_prefix, strlen(sig_prefix)) == 0;
}

// The argument pushes that fed a deleted side-effect-free call, back to the
// previous call.
void delete_argument_pushes(method_compile_context* m, u4 block, u4 index)
{
    bbattr* b = m->bb_table[block];
    for (s4 k = static_cast<s4>(index) - 1; k >= 0; k--) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        u4 attr = opc_info_quadruple[q->opcode];
        if (attr & OPA_CALL)
            break;
        if (quad_operand_kind(q->result) == QK_ARGUMENT && (attr & OPA_ARGCOPY))
            ChangeNOP(m, static_cast<s4>(block), k);
    }
}

// A dead String.indexOf(String, ...) still raises NullPointerException for a
// null argument: it becomes an explicit null check of the argument.
bool indexof_to_nullcheck(method_compile_context* m, u4 block, u4 index)
{
    bbattr* b = m->bb_table[block];
    quadruple* q = b->catbl[index];
    if (q->opcode != OPC_ICALL || quad_unresolved(q))
        return false;
    const auto* callee = reinterpret_cast<const methodblock*>(q->value);
    if (!is_named(callee, "indexOf", "java/lang/String", "(Ljava/lang/String;"))
        return false;
    for (s4 k = static_cast<s4>(index) - 1; k >= 0; k--) {
        quadruple* a = b->catbl[k];
        if (df_deleted(a) || quad_operand_kind(a->result) != QK_ARGUMENT || (a->result.number >> 8) != 1)
            continue;
        quad_operand value = a->src1;
        u4 chain = df_opnd(&a->src1)->chain;
        u2 single = df_opnd(&a->src1)->kind & DFO_SINGLE_REF;
        // Its pushes go first (the chains of the call's list die with it).
        ChangeNOP(m, static_cast<s4>(block), static_cast<s4>(index));
        q->opcode = OPC_NULLCHECK;
        q->subcode = 0;
        q->flags_a = QA_NULLCHECK_VARIANT;
        q->flags_b = 0;
        q->src1 = value;
        df_opnd(&q->src1)->chain = 0;
        if (single == 0 || chain == 0)
            df_opnd(&q->src1)->kind &= static_cast<u2>(~DFO_SINGLE_REF);
        q->opcount = static_cast<u2>(1);
        df_set_exception_class(q, 13);
        // The null check reads the argument's value itself: its push may go,
        // but not what the push read.  The chains are stale from here on.
        m->state_flags |= MCC_REACHDEF_STALE;
        delete_argument_pushes(m, block, index);
        return true;
    }
    return false;
}

// An array read proven to raise nothing (its array is non-null there, and
// since the duties were settled no deleted check counts on it): when nothing
// reads its value, nothing is left for it to do.
bool proven_read_goes(const ds_pass& p, const quadruple* q)
{
    return p.settled && df_array_proven(q) && df_array_read(q) && df_exception_class(q) == DF_CANNOT_RAISE
           && !(opc_info_quadruple[q->opcode] & SIDE_EFFECT_MASK) && !quad_unresolved(q);
}

// A store found dead: drop what can go.  Returns true when the quadruple
// became a no-operation (its reads vanish with it).
bool dead_definition(ds_pass& p, u4 block, u4 index)
{
    method_compile_context* m = p.m;
    bbattr* b = m->bb_table[block];
    quadruple* q = b->catbl[index];
    u1 op = q->opcode;
    if (df_always_kept(op) || quad_unresolved(q))
        return false;
    if (proven_read_goes(p, q)) {
        ChangeNOP(m, static_cast<s4>(block), static_cast<s4>(index));
        return true;
    }
    u4 attr = opc_info_quadruple[op];
    // A dereference whose null check stands apart (the check does not
    // raise by itself: it hands its duty to the dereference) goes only when
    // the check is found and made to raise; when who raises is unknown the
    // dereference stays.  The check need not come right before it: the
    // loop optimizer schedules other work in between.
    u4 check = 0;
    int duty = (attr & OPA_MAY_RAISE) && df_exception_class(q) == DF_CANNOT_RAISE
                   ? df_null_check_duty(b, index, &check)
                   : DF_DUTY_NONE;
    if (!(attr & SIDE_EFFECT_MASK) && df_exception_class(q) == DF_CANNOT_RAISE && duty != DF_DUTY_UNKNOWN) {
        if (duty == DF_DUTY_CHECK)
            b->catbl[check]->flags_a |= QA_NULLCHECK_VARIANT;
        if (op == OPC_NEW || (op >= OPC_IGETSTATIC && op <= OPC_AGETSTATIC)) {
            classblock* cb = class_to_initialise(q);
            if (cb == nullptr)
                return false;               // unknown class: keep it whole
            if (!(cb->state & CS_INITIALIZED)) {
                ChangeNOP(m, static_cast<s4>(block), static_cast<s4>(index));
                keep_class_initialisation(q, cb);
                return false;
            }
        }
        ChangeNOP(m, static_cast<s4>(block), static_cast<s4>(index));
        return true;
    }
    if (op == OPC_SYNCENTER)
        return false;
    if (!(q->flags_a & QA_STRING_OR_INTEGER) || op < OPC_ICALL || op > OPC_VCALL) {
        empty_destination(q);
        if ((op == OPC_IOP2 || op == OPC_LOP2) && (q->op == QOP_DIV || q->op == QOP_REM)) {
            // Only the division-by-zero test is left.
            quad_operand_set(q->src1, quad_kind_byte(QK_IMMEDIATE, op == OPC_IOP2 ? QT_INT : QT_LONG), 0);
        } else if ((op == OPC_NEWARRAY || op == OPC_ANEWARRAY) && !(b->flags & BB_IN_TRY)
                   && quad_operand_type(q->src1) == QT_INT) {
            u1 kind = quad_operand_kind(q->src1);
            // Unsigned: a negative length must still raise.
            bool small = kind == QK_IMMEDIATE
                         || (kind == QK_CONSTANT && q->value <= ARRAY_LENGTH_LIMIT && !(b->flags & BB_KIND_LOOP));
            if (small) {
                ChangeNOP(m, static_cast<s4>(block), static_cast<s4>(index));
                return true;
            }
        }
        return false;
    }
    if (indexof_to_nullcheck(m, block, index)) {
        p.converted = true;
        return false;
    }
    ChangeNOP(m, static_cast<s4>(block), static_cast<s4>(index));
    delete_argument_pushes(m, block, index);
    return true;
}

// What one scan does, fixed per scan so that the walk carries no tests of
// it: `Tracking`, build each block's GEN and KILL (the local scans);
// `Deleting`, follow L and remove what is dead (the first local scan of a
// method with handlers or subroutines only builds GEN and KILL, and L is no
// use to it); `Noting`, note what the global scan needs to revisit.

// One read of a quadruple that stays: a local goes into L (and into GEN
// while the scan builds it, into `seen` while it notes); an accumulator read
// is counted.
template <bool One, bool Tracking, bool Deleting, bool Noting>
[[gnu::always_inline]] inline void add_use(ds_pass& p, const df_operand* o, u4* gen, u4& reads)
{
    u1 cls = operand_class(o);
    if (cls & CLASS_LOCAL) {
        slot_bits sb = slots_of<One>(p, o);
        if (Tracking)
            add_slots<One>(gen, sb);
        if (Noting)
            add_slots<One>(p.seen, sb);
        if (Deleting)
            add_slots<One>(p.live, sb);
    } else if (cls == CLASS_ACCUMULATOR) {
        reads++;
    }
}

// The reads of a quadruple that stays: added to L (and to GEN while the
// scan builds it).  Returns how many values it takes from the accumulator.
template <bool One, bool Tracking, bool Deleting, bool Noting>
u4 add_uses(ds_pass& p, bool in_try, quadruple* q, u4* gen)
{
    u4 w = width<One>(p);
    // Reads through the extra sets below stay out of `seen`: a slot they
    // make live may then count as a hit, which only costs a scan.
    const u4* extra = nullptr;
    if (q->opcode == OPC_JSR)
        extra = p.subr_live;
    else if (q->opcode == OPC_OTHER && quad_kind_nibble(q) == OTHER_RET)
        extra = p.all;
    if (extra != nullptr) {
        if (Tracking)
            set_or(gen, extra, w);
        if (Deleting)
            set_or(p.live, extra, w);
    }
    if (in_try && df_exception_class(q) != DF_CANNOT_RAISE) {
        if (Tracking)
            set_or(gen, p.handler_live, w);
        if (Deleting)
            set_or(p.live, p.handler_live, w);
    }
    // The sources as df_for_each_source visits them, spelt out so that the
    // work per operand is inlined.
    u4 reads = 0;
    switch (df_shape(q)) {
    case 1:
        add_use<One, Tracking, Deleting, Noting>(p, df_opnd(&q->src1), gen, reads);
        break;
    case 2:
        add_use<One, Tracking, Deleting, Noting>(p, df_opnd(&q->src1), gen, reads);
        add_use<One, Tracking, Deleting, Noting>(p, df_opnd(&q->src2), gen, reads);
        break;
    case 3:
        for (quad_operand_list_entry* e = quad_list_head(q); e != nullptr; e = e->next)
            add_use<One, Tracking, Deleting, Noting>(p, df_opnd(e), gen, reads);
        break;
    default:
        break;
    }
    return reads;
}

template <bool One, bool Tracking, bool Deleting, bool Noting> void scan_block(ds_pass& p, u4 block, u4* hits)
{
    bbattr* b = p.m->bb_table[block];
    u4* gen = gen_of<One>(p, block);
    u4* kill = kill_of<One>(p, block);
    bool in_try = (b->flags & BB_IN_TRY) != 0;
    // Values handed on through the x87 accumulator live within a block,
    // each from the quadruple that writes it to the read that takes it off
    // the x87 stack; a read marked to keep the value leaves it for a later
    // one, and a compare may take two such values at once.  Walking back,
    // `acc_needed` counts the values that later reads still take.  A value
    // written with no read left would stay on the x87 stack (in a loop, one
    // more entry each time round), and a read that keeps the value for a
    // later read that went would leave it there too.
    u4 acc_needed = 0;
    for (s4 k = static_cast<s4>(b->quad_count) - 1; k >= 0; k--) {
        quadruple* q = b->catbl[k];
        if (df_deleted(q))
            continue;
        df_operand* d = df_opnd(&q->result);
        u1 dest = df_kind(d);
        if (Deleting && dest == QK_ACCUMULATOR) {
            if (acc_needed == 0 && dead_definition(p, block, static_cast<u4>(k)))
                continue;
            if (acc_needed > 0)
                acc_needed--;
        }
        if (dest == QK_VARIABLE) {
            slot_bits sb = slots_of<One>(p, d);
            if (Tracking) {
                remove_slots<One>(gen, sb);
                add_slots<One>(kill, sb);
            }
            if (Deleting) {
                bool live = any_slot<One>(p.live, sb);
                if (Noting) {
                    note_hits<One>(hits, p.seen, sb);
                    add_slots<One>(p.seen, sb);
                }
                remove_slots<One>(p.live, sb);
                if (!live && dead_definition(p, block, static_cast<u4>(k)))
                    continue;
            }
        } else if (Deleting && quad_operand_kind(q->result) == QK_NONE && proven_read_goes(p, q)) {
            // Left without a destination by an earlier run.
            ChangeNOP(p.m, static_cast<s4>(block), k);
            continue;
        }
        if (Deleting && df_deleted(q))
            continue;
        u4 reads = add_uses<One, Tracking, Deleting, Noting>(p, in_try, q, gen);
        if (!Deleting)
            continue;
        if (reads > 0 && (q->flags_a & QA_KEEP_FP_POP)) {
            if (acc_needed > 0)
                reads--;        // the value read stays for the later read
            else
                q->flags_a &= static_cast<u1>(~QA_KEEP_FP_POP);
        }
        acc_needed += reads;
    }
}

// The walk of one block as the scan's flags ask.
template <bool One> void scan_block_as(ds_pass& p, u4 block, u4* hits)
{
    if (!p.deleting)
        scan_block<One, true, false, false>(p, block, hits);
    else if (!p.tracking)
        scan_block<One, false, true, false>(p, block, hits);
    else if (p.noting)
        scan_block<One, true, true, true>(p, block, hits);
    else
        scan_block<One, true, true, false>(p, block, hits);
}

bool subset(const u4* a, const u4* b, u4 w)
{
    for (u4 i = 0; i < w; i++)
        if (a[i] & ~b[i])
            return false;
    return true;
}

template <bool One> bool scan_form(ds_pass& p, bool global)
{
    u4 w = width<One>(p);
    bool restarted = false;
    bool skipping = false;          // the global scan leaves the current chain alone
    s4 previous = -1;
    s4 head = -1;                   // the chain's last block, which keeps its notes
    p.tracking = !global;
    p.noting = p.deleting && !global && p.hits != nullptr;
    for (s4 i = static_cast<s4>(p.order_count) - 1; i >= 0; i--) {
        u4 block = p.order[i];
        if (block >= p.m->bb_count)
            continue;
        bbattr* b = p.m->bb_table[block];
        if (skipped_block(b))
            continue;
        bool chained = !(b->flags & BB_IN_TRY) && b->succ_count == 1 && previous >= 0
                       && bb_succ_block(b->succ[0]) == static_cast<u4>(previous);
        previous = static_cast<s4>(block);
        if (!chained) {
            if (p.noting)
                finish_chain(p, head);
            head = static_cast<s4>(block);
            if (global) {
                skipping = p.hits != nullptr && !(p.marks[block] & BLOCK_REVISIT)
                           && subset(hits_of<One>(p, block), out_of<One>(p, block), w);
                if (skipping)
                    continue;
                set_copy(p.live, out_of<One>(p, block), w);
            } else {
                set_copy(p.live, p.all, w);
                if (p.noting)
                    set_clear(p.seen, w);
                restarted = true;
            }
        } else if (skipping) {
            continue;
        }
        scan_block_as<One>(p, block, p.noting ? hits_of<One>(p, static_cast<u4>(head)) : nullptr);
    }
    if (p.noting)
        finish_chain(p, head);
    return restarted;
}

// Local scan (global = false) or global scan; the local scan answers whether
// some block had to restart with every local live.
bool scan(ds_pass& p, bool global)
{
    return p.words == 1 ? scan_form<true>(p, global) : scan_form<false>(p, global);
}

// Round-robin sweeps in reverse visiting order until no IN changes
// (df_fixpoint.h, restarting at the first block that may be stale).  After
// the first sweep a block is evaluated again only when the IN of one of its
// successors changed since its last evaluation; otherwise its OUT stands.
// Any order of evaluation reaches the same least solution.  Without room
// for the marks every block is evaluated every sweep.

// Successors: the exit block's list names the blocks that reach it, and
// nothing is live after it.
u4 successors(const ds_pass& p, u4 block)
{
    return block + 1 == p.m->bb_count ? 0 : p.m->bb_table[block]->succ_count;
}

// Makes the OUT and IN of `block`; answers whether its IN changed.
template <bool One> [[gnu::always_inline]] inline bool evaluate(ds_pass& p, u4 block)
{
    u4 n = p.m->bb_count;
    u4 words = width<One>(p);
    const bbattr* b = p.m->bb_table[block];
    u4 nsucc = successors(p, block);
    u4* out = out_of<One>(p, block);
    set_clear(out, words);
    for (u4 s = 0; s < nsucc; s++) {
        u4 succ = bb_succ_block(b->succ[s]);
        if (succ < n)
            set_or(out, in_of<One>(p, succ), words);
    }
    u4* in = in_of<One>(p, block);
    const u4* gen = gen_of<One>(p, block);
    const u4* kill = kill_of<One>(p, block);
    bool moved = false;
    for (u4 w = 0; w < words; w++) {
        u4 v = gen[w] | (out[w] & ~kill[w]);
        moved |= v != in[w];
        in[w] = v;
    }
    return moved;
}

template <bool One> void liveness_form(ds_pass& p)
{
    u4 n = p.m->bb_count;
    // Per block: the step of its last evaluation, and of its IN's last change.
    sweep_marks marks{nullptr, nullptr, 0, n};
    if (p.stamps != nullptr) {
        memset(p.stamps, 0, static_cast<size_t>(n) * 2 * sizeof(u4));
        marks.changed_at = p.stamps;
        marks.read_at = p.stamps + n;
    }
    // Whether a successor of `block` (one of the sets it reads) satisfies `test`.
    auto any_successor = [&](u4 block, auto test) {
        const bbattr* b = p.m->bb_table[block];
        for (u4 s = 0, nsucc = successors(p, block); s < nsucc; s++) {
            u4 succ = bb_succ_block(b->succ[s]);
            if (succ < n && test(succ))
                return true;
        }
        return false;
    };
    // Block 0 is only the list of entries.
    fixpoint_marked_restarting(
        &marks, fixpoint_order{p.order, 0, p.order_count, true}, p.marks, BLOCK_READS_AHEAD,
        [&](u4 block) { return block == 0 || block >= n; },
        [&](const sweep_marks* s, u4 block) {
            if (s->read_at == nullptr || s->read_at[block] == 0)
                return true;
            return any_successor(block, [&](u4 succ) { return s->changed_at[succ] >= s->read_at[block]; });
        },
        [&](const sweep_marks* s, u4 block) {
            return any_successor(block, [&](u4 succ) { return s->read_at[succ] == 0; });
        },
        [&](u4 block) { return evaluate<One>(p, block); });
}

void liveness(ds_pass& p)
{
    if (p.words == 1)
        liveness_form<true>(p);
    else
        liveness_form<false>(p);
}

// Locals live into some handler and into some subroutine.
void preliminary(ds_pass& p)
{
    set_clear(p.handler_live, p.words);
    set_copy(p.subr_live, p.all, p.words);
    p.deleting = false;
    scan(p, false);
    liveness(p);
    set_clear(p.subr_live, p.words);
    const bbattr* entry = p.m->bb_table[0];
    for (u4 k = 0; k < entry->succ_count; k++) {
        s4 s = static_cast<s4>(entry->succ[k]);
        if (s > 0) {
            if (k == 0 || static_cast<u4>(s) >= p.m->bb_count
                || (p.m->bb_table[s]->flags2 & BB2_NOT_HANDLER_LIVE))
                continue;
            set_or(p.handler_live, in_of(p, static_cast<u4>(s)), p.words);
        } else if (static_cast<u4>(-s) < p.m->bb_count) {
            set_or(p.subr_live, in_of(p, static_cast<u4>(-s)), p.words);
        }
    }
    memset(p.sets, 0, static_cast<size_t>(p.m->bb_count) * 4 * p.words * sizeof(u4));
}

} // namespace

int dataflow_Q_deadstore(method_compile_context* m, dataflow_pass_context* pc)
{
    if ((compile_option2_flag & OPT2_NQDEADSTORE) || !(m->state_flags & MCC_QUAD_FORM) || m->local_count == 0)
        return 0;
    ds_pass p{};
    p.m = m;
    p.nlocals = m->local_count;
    p.settled = (pc->flags & DFP_DUTIES_SETTLED) != 0;
    p.words = (p.nlocals + 31) / 32;
    // The work area keeps the size it has always had (in 64-bit words).
    // The notes for the global scan and the liveness clocks live in what
    // the 32-bit sets leave free (methods of up to 32 locals), else in an
    // area of their own; without one the liveness sweeps every block and
    // the global scan every chain.
    size_t blocks = m->bb_count;
    size_t total = (blocks * 4 + 4) * df_words(static_cast<s4>(p.nlocals)) * sizeof(u8);
    auto* area = static_cast<u4*>(jit_wmem_alloc(m->pool1, static_cast<u4>(total)));
    if (area == nullptr)
        return 1;
    memset(area, 0, total);
    p.sets = area;
    u4* extra = area + blocks * 4 * p.words;
    p.handler_live = extra;
    p.subr_live = extra + p.words;
    p.all = extra + 2 * p.words;
    p.live = extra + 3 * p.words;
    size_t used = (blocks * 4 + 4) * p.words * sizeof(u4);
    size_t notes = (p.words + blocks * p.words + blocks * 2) * sizeof(u4) + blocks;
    u4* note_area = extra + 4 * p.words;
    if (used + notes > total) {
        note_area = static_cast<u4*>(jit_wmem_alloc(m->pool1, static_cast<u4>(notes)));
        if (note_area != nullptr)
            memset(note_area, 0, notes);
    }
    if (note_area != nullptr) {
        p.seen = note_area;
        p.hits = note_area + p.words;
        p.stamps = p.hits + blocks * p.words;
        p.marks = reinterpret_cast<u1*>(p.stamps + blocks * 2);
    }
    for (u4 s = 0; s < p.nlocals; s++)
        p.all[s >> 5] |= 1u << (s & 31);
    CreateDFSforDFQuadruple(m, pc, &p.order_count, &p.order);
    set_copy(p.subr_live, p.all, p.words);
    if (df_exception_entries(m) > 0 || m->subroutine_count > 0)
        preliminary(p);
    p.deleting = true;
    if (scan(p, false) && (p.any_revisit || p.hits == nullptr)) {
        liveness(p);
        scan(p, true);
    }
    return 0;
}
