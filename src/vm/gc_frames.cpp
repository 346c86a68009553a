// The collector's view of a thread's Java stack: which words of the
// interpreter frames can hold a live reference.
//
// The frames are walked from the thread's current frame.  A frame stopped
// in an instruction that called out of the interpreter loop (every frame
// below the current one, and the current one when it waits in a call to
// compiled code, when its thread is the collecting one, or when its thread
// is blocked in a VM wait) is precise: of its locals only those that the
// rest of the method may still read with aload (the reference liveness at
// lastpc, solved on basic blocks once per method at the first collection
// that meets one of its frames) can keep an object, and its operand stack
// is live up to its saved top when the frame above got its arguments from
// there (an invoke: the arguments belong to the callee), else up to the top at the
// start of the instruction (insn_sp: the loop stores it with lastpc, so it
// covers every operand the instruction still uses).  The current frame of a
// thread stopped by the signal while it runs the loop may be anywhere in an
// instruction and is scanned in full.  Every frame header is scanned, so is
// a native frame's argument slots (its JNI handles), call-in and base
// frames, and whatever lies between frames or above the last one (a frame
// being handed over to compiled code, for one).  Methods with subroutines
// (jsr/ret), methods too large for a map and a walk that does not look like
// a frame chain fall back to scanning all of their words.  Compiled frames
// live on the native stack, which is scanned conservatively: the compiler
// keeps no reference maps.
//
// The maps live in an arena mapped by the collector itself (it runs with the
// other threads stopped and must not call malloc); each records the code it
// was made for, so a method block reused after class unloading is never
// given a stale map.
#include <sys/mman.h>

#include <cstring>

#include "interp.h"

namespace {

constexpr u4 ARENA_BYTES = 32u << 20;
constexpr u4 MAX_MAP_WORDS = 1u << 18;          // bits per method: code bytes x local words
constexpr u4 BITMAP_BYTES = 1u << 20;           // one scan bit per Java-stack word: 32 MB stacks
constexpr u4 MAX_FRAMES = 1u << 20;
const u4 NO_MAP = 1;                            // method block word: no map can be made

struct live_map {
    const u1* code;
    u4 code_length;
    u4 words;                                   // words per set
    u4 bits[1];                                 // code_length x words: live-in at each pc
};

struct frames_state {
    u1* arena;
    u4 arena_used;
    u4* scan;                                   // scan bits of the stack being walked
    bool failed;                                // mapping failed: scan everything
};

constinit frames_state fs = {};

bool ensure_memory()
{
    if (fs.arena || fs.failed)
        return !fs.failed;
    void* a = mmap(nullptr, ARENA_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    void* b = mmap(nullptr, BITMAP_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (a == MAP_FAILED || b == MAP_FAILED) {
        fs.failed = true;
        return false;
    }
    fs.arena = static_cast<u1*>(a);
    fs.scan = static_cast<u4*>(b);
    return true;
}

void* arena_take(u4 bytes)
{
    bytes = (bytes + 7) & ~7u;
    if (bytes > ARENA_BYTES - fs.arena_used)
        return nullptr;
    void* p = fs.arena + fs.arena_used;
    fs.arena_used += bytes;
    return p;
}

inline u2 rd_u2(const u1* p) { return static_cast<u2>((p[0] << 8) | p[1]); }
inline s4 rd_s2(const u1* p) { return static_cast<int16_t>(rd_u2(p)); }
inline s4 rd_s4(const u1* p)
{
    return static_cast<s4>((static_cast<u4>(p[0]) << 24) | (static_cast<u4>(p[1]) << 16)
                           | (static_cast<u4>(p[2]) << 8) | p[3]);
}

// Length of the instruction at pc (quick forms keep their original length);
// 0 when it cannot be known now (a rewrite in progress) or at all.
u4 insn_length(const u1* code, u4 pc, u4 len)
{
    u1 op = code[pc];
    switch (op) {
    case OPC_BIPUSH: case OPC_LDC: case OPC_RET: case OPC_NEWARRAY: case OPC_LDC_QUICK:
        return 2;
    case OPC_SIPUSH: case OPC_LDC_W: case OPC_LDC2_W: case OPC_IINC:
    case OPC_IFNULL: case OPC_IFNONNULL: case OPC_NEW: case OPC_ANEWARRAY:
    case OPC_CHECKCAST: case OPC_INSTANCEOF:
        return 3;
    case OPC_MULTIANEWARRAY: case OPC_MULTIANEWARRAY_QUICK:
        return 4;
    case OPC_INVOKEINTERFACE: case OPC_INVOKEDYNAMIC: case OPC_GOTO_W: case OPC_JSR_W:
    case OPC_INVOKEINTERFACE_QUICK:
        return 5;
    case OPC_WIDE:
        return pc + 1 < len && code[pc + 1] == OPC_IINC ? 6 : 4;
    case OPC_TABLESWITCH: {
        u4 p = (pc + 4) & ~3u;
        if (p + 12 > len)
            return 0;
        s4 lo = rd_s4(code + p + 4), hi = rd_s4(code + p + 8);
        if (hi < lo)
            return 0;
        return p + 12 + 4 * static_cast<u4>(hi - lo + 1) - pc;
    }
    case OPC_LOOKUPSWITCH: {
        u4 p = (pc + 4) & ~3u;
        if (p + 8 > len)
            return 0;
        s4 n = rd_s4(code + p + 4);
        if (n < 0)
            return 0;
        return p + 8 + 8 * static_cast<u4>(n) - pc;
    }
    default:
        break;
    }
    if ((op >= OPC_ILOAD && op <= OPC_ALOAD) || (op >= OPC_ISTORE && op <= OPC_ASTORE))
        return 2;
    if ((op >= OPC_IFEQ && op <= OPC_JSR) || (op >= OPC_GETSTATIC && op <= OPC_INVOKESTATIC))
        return 3;
    if ((op >= OPC_LDC_W_QUICK && op <= OPC_INVOKESTATIC_QUICK) || op == OPC_INVOKEVIRTUALOBJECT_QUICK
        || op == OPC_NEW_QUICK || op == OPC_ANEWARRAY_QUICK || (op >= OPC_CHECKCAST_QUICK && op <= OPC_PUTFIELD_QUICK_W))
        return 3;
    if (op <= OPC_JSR_W && op != OPC_INVOKEDYNAMIC)
        return 1;
    return 0;                                   // unknown, or being rewritten
}

// Local read as a reference (-1: none) and locals written (first, count).
struct local_effect {
    s4 use;
    s4 def;
    u4 ndef;
};

local_effect effect_of(const u1* code, u4 pc)
{
    u1 op = code[pc];
    u4 idx = 0;
    bool wide = false;
    if (op == OPC_WIDE) {
        wide = true;
        op = code[pc + 1];
        idx = rd_u2(code + pc + 2);
    } else {
        idx = code[pc + 1];
    }
    if (op == OPC_ALOAD)
        return {static_cast<s4>(idx), -1, 0};
    if (op >= OPC_ALOAD_0 && op <= OPC_ALOAD_3)
        return {op - OPC_ALOAD_0, -1, 0};
    if (op >= OPC_ISTORE && op <= OPC_ASTORE)
        return {-1, static_cast<s4>(idx), (op == OPC_LSTORE || op == OPC_DSTORE) ? 2u : 1u};
    if (op >= OPC_ISTORE_0 && op <= OPC_ASTORE_3) {
        u4 k = op - OPC_ISTORE_0;
        u4 kind = k / 4;                        // I L F D A
        return {-1, static_cast<s4>(k % 4), (kind == 1 || kind == 3) ? 2u : 1u};
    }
    (void)wide;
    return {-1, -1, 0};
}

// One instruction backward over a live set: its definitions die (and join
// `kill` when given), its reference read becomes live.
void step_back(const local_effect& e, u4* live, u4* kill, u4 words)
{
    for (u4 d = 0; e.def >= 0 && d < e.ndef; d++) {
        u4 slot = static_cast<u4>(e.def) + d;
        if (slot / 32 < words) {
            live[slot / 32] &= ~(1u << (slot % 32));
            if (kill)
                kill[slot / 32] |= 1u << (slot % 32);
        }
    }
    if (e.use >= 0 && static_cast<u4>(e.use) / 32 < words)
        live[e.use / 32] |= 1u << (e.use % 32);
}

// Successors of the instruction at pc of length n: up to `max` written to
// out; returns the count (fall-through included), or -1 when one is bad.
int successors(const u1* code, u4 pc, u4 n, u4 len, u4* out, int max)
{
    u1 op = code[pc];
    int k = 0;
    auto add = [&](s8 t) {
        if (t < 0 || t >= len || k >= max)
            return false;
        out[k++] = static_cast<u4>(t);
        return true;
    };
    if ((op >= OPC_IFEQ && op <= OPC_IF_ACMPNE) || op == OPC_IFNULL || op == OPC_IFNONNULL)
        return add(static_cast<s8>(pc) + rd_s2(code + pc + 1)) && add(pc + n) ? k : -1;
    if (op == OPC_GOTO)
        return add(static_cast<s8>(pc) + rd_s2(code + pc + 1)) ? k : -1;
    if (op == OPC_GOTO_W)
        return add(static_cast<s8>(pc) + rd_s4(code + pc + 1)) ? k : -1;
    if (op >= OPC_IRETURN && op <= OPC_RETURN)
        return 0;
    if (op == OPC_ATHROW)
        return 0;
    if (op == OPC_TABLESWITCH || op == OPC_LOOKUPSWITCH) {
        u4 p = (pc + 4) & ~3u;
        if (!add(static_cast<s8>(pc) + rd_s4(code + p)))
            return -1;
        if (op == OPC_TABLESWITCH) {
            s4 lo = rd_s4(code + p + 4), hi = rd_s4(code + p + 8);
            for (s8 i = 0; i <= static_cast<s8>(hi) - lo; i++)
                if (!add(static_cast<s8>(pc) + rd_s4(code + p + 12 + 4 * i)))
                    return -1;
        } else {
            s4 npairs = rd_s4(code + p + 4);
            for (s4 i = 0; i < npairs; i++)
                if (!add(static_cast<s8>(pc) + rd_s4(code + p + 12 + 8 * i)))
                    return -1;
        }
        return k;
    }
    return add(pc + n) ? k : -1;
}

// Reference liveness of mb's locals at every instruction start: nullptr
// when it cannot be made now (a rewrite in progress), NO_MAP when never.
//
// Solved on basic blocks, then spread over their instructions in one
// backward pass each.  Blocks also begin at the bounds of every protected
// range, so that one set of handlers covers a whole block: an instruction
// that may throw keeps live what its handlers read, so a block's live-in is
// GEN | (live-out & ~KILL) | (the live-in of its handlers).
live_map* make_map(methodblock* mb)
{
    const u1* code = mb->code;
    u4 len = mb->code_length;
    u4 words = (mb->nlocals + 31u) / 32u;
    if (!code || len == 0 || words == 0 || static_cast<u8>(len) * words > MAX_MAP_WORDS)
        return reinterpret_cast<live_map*>(NO_MAP);
    u4 mark = fs.arena_used;
    auto* m = static_cast<live_map*>(arena_take(sizeof(live_map) + 4 * (len * words)));
    u4 map_end = fs.arena_used;
    u1* start = static_cast<u1*>(arena_take(len));           // 1: instruction start, |2: block leader
    u4 max_succ = len + 1;
    u4* succ = static_cast<u4*>(arena_take(4 * max_succ));
    u4* block_of = static_cast<u4*>(arena_take(4 * len));   // at a leader: its block
    if (!m || !start || !succ || !block_of) {
        fs.arena_used = mark;
        return reinterpret_cast<live_map*>(NO_MAP);
    }
    std::memset(m->bits, 0, 4 * len * words);
    std::memset(start, 0, len);
    auto give_up = [&](bool forever) {
        fs.arena_used = mark;
        return forever ? reinterpret_cast<live_map*>(NO_MAP) : nullptr;
    };
    for (u4 pc = 0; pc < len;) {
        u1 op = code[pc];
        if (op == OPC_REWRITING)
            return give_up(false);
        if (op == OPC_JSR || op == OPC_JSR_W || op == OPC_RET || (op == OPC_WIDE && pc + 1 < len && code[pc + 1] == OPC_RET))
            return give_up(true);
        u4 n = insn_length(code, pc, len);
        if (n == 0 || pc + n > len)
            return give_up(true);
        start[pc] = 1;
        pc += n;
    }
    auto* handlers = reinterpret_cast<const exception_entry*>(mb->vm_exception_table);
    u4 nhandlers = mb->vm_exception_table_length;
    start[0] |= 2;
    for (u4 i = 0; i < nhandlers; i++) {
        const exception_entry& h = handlers[i];
        if (h.handler_pc >= len || !start[h.handler_pc] || h.start_pc >= len || !start[h.start_pc]
            || h.end_pc > len || (h.end_pc < len && !start[h.end_pc]))
            return give_up(true);
        start[h.handler_pc] |= 2;
        start[h.start_pc] |= 2;
        if (h.end_pc < len)
            start[h.end_pc] |= 2;
    }
    // Leaders: branch targets and what follows a transfer of control.
    for (u4 pc = 0; pc < len; pc++) {
        if (!start[pc])
            continue;
        u4 n = insn_length(code, pc, len);
        int ns = successors(code, pc, n, len, succ, static_cast<int>(max_succ));
        if (ns < 0)
            return give_up(true);
        if (ns == 1 && succ[0] == pc + n)
            continue;
        for (int k = 0; k < ns; k++) {
            if (!start[succ[k]])
                return give_up(true);
            start[succ[k]] |= 2;
        }
        if (pc + n < len)
            start[pc + n] |= 2;
    }
    u4 nblocks = 0;
    for (u4 pc = 0; pc < len; pc++)
        if (start[pc] & 2)
            block_of[pc] = nblocks++;
    // Per block: its first pc, its last instruction, GEN, KILL and IN.
    u4* first = static_cast<u4*>(arena_take(4 * nblocks));
    u4* last = static_cast<u4*>(arena_take(4 * nblocks));
    u4* gen = static_cast<u4*>(arena_take(4 * nblocks * words));
    u4* kill = static_cast<u4*>(arena_take(4 * nblocks * words));
    u4* in = static_cast<u4*>(arena_take(4 * nblocks * words));
    u4* tmp = static_cast<u4*>(arena_take(4 * words));
    if (!first || !last || !gen || !kill || !in || !tmp)
        return give_up(true);
    std::memset(gen, 0, 4 * nblocks * words);
    std::memset(kill, 0, 4 * nblocks * words);
    std::memset(in, 0, 4 * nblocks * words);
    for (u4 pc = 0, b = 0; pc < len; pc++) {
        if (!start[pc])
            continue;
        if (start[pc] & 2)
            first[b = block_of[pc]] = pc;
        last[b] = pc;
    }
    for (u4 b = 0; b < nblocks; b++) {
        u4* g = gen + b * words;
        u4* k = kill + b * words;
        for (u4 pc = last[b] + 1; pc-- > first[b];) {
            if (!start[pc])
                continue;
            step_back(effect_of(code, pc), g, k, words);
        }
    }
    // The live-out of block b (its successors' IN) and its handlers' IN,
    // into out and exc.
    auto gather = [&](u4 b, u4* out, u4* exc) {
        u4 pc = last[b];
        u4 n = insn_length(code, pc, len);
        int ns = successors(code, pc, n, len, succ, static_cast<int>(max_succ));
        std::memset(out, 0, 4 * words);
        std::memset(exc, 0, 4 * words);
        for (int s = 0; s < ns; s++)
            for (u4 w = 0; w < words; w++)
                out[w] |= in[block_of[succ[s]] * words + w];
        for (u4 h = 0; h < nhandlers; h++)
            if (first[b] >= handlers[h].start_pc && first[b] < handlers[h].end_pc)
                for (u4 w = 0; w < words; w++)
                    exc[w] |= in[block_of[handlers[h].handler_pc] * words + w];
    };
    // Backward to a fixed point over the blocks.
    u4* out = tmp;
    u4 exc_store[8];
    u4* exc = words <= 8 ? exc_store : static_cast<u4*>(arena_take(4 * words));
    if (!exc)
        return give_up(true);
    for (bool changed = true; changed;) {
        changed = false;
        for (u4 b = nblocks; b-- > 0;) {
            gather(b, out, exc);
            u4* bin = in + b * words;
            for (u4 w = 0; w < words; w++) {
                u4 v = gen[b * words + w] | (out[w] & ~kill[b * words + w]) | exc[w];
                if ((bin[w] | v) != bin[w]) {
                    bin[w] |= v;
                    changed = true;
                }
            }
        }
    }
    // Every instruction's live-in, from its block's live-out backward.
    for (u4 b = 0; b < nblocks; b++) {
        gather(b, out, exc);
        for (u4 pc = last[b] + 1; pc-- > first[b];) {
            if (!start[pc])
                continue;
            step_back(effect_of(code, pc), out, nullptr, words);
            u4* dst = m->bits + pc * words;
            for (u4 w = 0; w < words; w++)
                dst[w] = out[w] | exc[w];
        }
    }
    // A pc inside an instruction never meets a frame; should one, every
    // local counts as live there.
    for (u4 pc = 0; pc < len; pc++)
        if (!start[pc])
            std::memset(m->bits + pc * words, 0xFF, 4 * words);
    // Keep the map only.
    fs.arena_used = map_end;
    m->code = code;
    m->code_length = len;
    m->words = words;
    return m;
}

const live_map* map_of(methodblock* mb)
{
    u4 w = mb->reserved_5c[0];
    if (w == NO_MAP)
        return nullptr;
    auto* m = reinterpret_cast<live_map*>(w);
    if (m && m->code == mb->code && m->code_length == mb->code_length && m->words == (mb->nlocals + 31u) / 32u)
        return m;
    m = make_map(mb);
    if (!m)
        return nullptr;                         // try again at the next collection
    mb->reserved_5c[0] = reinterpret_cast<u4>(m);
    return reinterpret_cast<u4>(m) == NO_MAP ? nullptr : m;
}

inline void set_bits(u4 base, const u4* lo, const u4* hi, bool on)
{
    for (const u4* p = lo; p < hi; p++) {
        u4 i = (reinterpret_cast<u4>(p) - base) / 4;
        if (on)
            fs.scan[i / 32] |= 1u << (i % 32);
        else
            fs.scan[i / 32] &= ~(1u << (i % 32));
    }
}

bool is_java_frame(const JavaFrame* f)
{
    return !(f->flags & (JFF_NATIVE | JFF_BASE | JFF_CALLIN)) && f->method && f->method->code
           && !(f->method->access & ACC_NATIVE);
}

}  // namespace

void vm_gc_scan_java_stack(EE* ee, void (*scan)(const u4* lo, const u4* hi))
{
    u4 base = ee->jstack_base;
    u4 hi = ee->jstack_top;
    auto in_stack = [&](const void* p, u4 bytes) {
        u4 a = reinterpret_cast<u4>(p);
        return a >= base && a + bytes <= ee->jstack_limit && (a & 3) == 0;
    };
    if (hi <= base || hi > ee->jstack_limit)
        return;
    JavaFrame* top = ee->current_frame;
    // The collecting thread is in a call (the collector's), and a thread
    // blocked in a VM wait saved its registers in one: either has its
    // current frame's lastpc and insn_sp in memory.
    u4 here = reinterpret_cast<u4>(__builtin_frame_address(0));
    bool top_stopped = (here >= ee->area && here < ee->area + THREAD_AREA_SIZE)
                       || __atomic_load_n(&ee->gc_walkable, __ATOMIC_SEQ_CST);
    if (top && in_stack(top, JF_SIZE) && reinterpret_cast<u4>(top + 1) > hi)
        hi = reinterpret_cast<u4>(top + 1);
    if (top && in_stack(top, JF_SIZE) && is_java_frame(top)) {
        u4 end = reinterpret_cast<u4>(top->optop_base + top->method->maxstack);
        if (end > hi && end <= ee->jstack_limit)
            hi = end;
    }
    u4 nwords = (hi - base) / 4;
    if (!ensure_memory() || nwords > BITMAP_BYTES * 8) {
        scan(reinterpret_cast<const u4*>(base), reinterpret_cast<const u4*>(hi));
        return;
    }
    u4 nbitwords = (nwords + 31) / 32;
    std::memset(fs.scan, 0xFF, 4 * nbitwords);
    // Pass 1: what the frames below the current one prove dead.  Pass 2:
    // what any frame needs, set again (a callee's arguments lie in its
    // caller's operand area).
    for (int pass = 0; pass < 2; pass++) {
        u4 count = 0;
        JavaFrame* above = nullptr;
        for (JavaFrame* f = top; f; above = f, f = f->prev) {
            if (!in_stack(f, JF_SIZE) || ++count > MAX_FRAMES || reinterpret_cast<u4>(f + 1) > hi) {
                scan(reinterpret_cast<const u4*>(base), reinterpret_cast<const u4*>(hi));
                return;
            }
            methodblock* mb = f->method;
            bool shaped = is_java_frame(f) && f->locals + mb->nlocals == reinterpret_cast<u4*>(f)
                          && f->optop_base == reinterpret_cast<u4*>(f + 1) && in_stack(f->locals, 4 * mb->nlocals)
                          && reinterpret_cast<u4>(f->optop_base + mb->maxstack) <= hi;
            // Stopped at lastpc in an instruction that called out.  Its
            // saved top is current when the frame above got its arguments
            // from there (an invoke; a class initialiser run by another
            // instruction leaves it stale), else the instruction's own.
            const u4* live = nullptr;
            const u4* sp = nullptr;
            if (shaped && (f != top || (f->flags & JFF_CALLOUT) || top_stopped)) {
                u4 pc = static_cast<u4>(f->lastpc - mb->code);
                const live_map* map = f->lastpc >= mb->code && pc < mb->code_length ? map_of(mb) : nullptr;
                if (map)
                    live = map->bits + pc * map->words;
                auto on_stack = [&](const u4* p) { return p >= f->optop_base && p <= f->optop_base + mb->maxstack; };
                // The instruction's own top only when the next thing on the
                // stack starts right after the frame: a frame handed over
                // to compiled code leaves the chain but stays where it was,
                // its locals in this frame's operand area.
                u4 next = above ? reinterpret_cast<u4>(above) : ee->jstack_top;
                if (above && in_stack(above->locals, 4) && reinterpret_cast<u4>(above->locals) < next)
                    next = reinterpret_cast<u4>(above->locals);
                if (above && above->locals == f->saved_sp && on_stack(f->saved_sp))
                    sp = f->saved_sp;
                else if (on_stack(f->insn_sp) && next == reinterpret_cast<u4>(f->optop_base + mb->maxstack))
                    sp = f->insn_sp;
            }
            if (pass == 0) {
                if (sp)
                    set_bits(base, sp, f->optop_base + mb->maxstack, false);
                for (u4 i = 0; live && i < mb->nlocals; i++)
                    if (!(live[i / 32] & (1u << (i % 32))))
                        set_bits(base, f->locals + i, f->locals + i + 1, false);
                continue;
            }
            set_bits(base, reinterpret_cast<u4*>(f), reinterpret_cast<u4*>(f + 1), true);
            if (shaped) {
                set_bits(base, f->optop_base, sp ? sp : f->optop_base + mb->maxstack, true);
                for (u4 i = 0; i < mb->nlocals; i++)
                    if (!live || (live[i / 32] & (1u << (i % 32))))
                        set_bits(base, f->locals + i, f->locals + i + 1, true);
            } else if ((f->flags & JFF_NATIVE) && mb && in_stack(f->locals, 4 * mb->args_size)
                       && reinterpret_cast<u4>(f->locals + mb->args_size) <= hi) {
                set_bits(base, f->locals, f->locals + mb->args_size, true);
            }
            // Any other frame: its words were never cleared.
        }
    }
    u4 run = nwords;                            // start of the run being gathered
    for (u4 i = 0; i <= nwords; i++) {
        bool on = i < nwords && (fs.scan[i / 32] & (1u << (i % 32)));
        if (on && run == nwords)
            run = i;
        else if (!on && run != nwords) {
            scan(reinterpret_cast<const u4*>(base) + run, reinterpret_cast<const u4*>(base) + i);
            run = nwords;
        }
    }
}
