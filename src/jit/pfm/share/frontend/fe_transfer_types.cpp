// The kinds of the interpreter's locals at a transfer point.
//
// The local splitting (method_regalloc) gives a local that javac reuses for
// an integer-class and a floating-class value a second number for its
// floating uses, so the compiled code keeps one interpreter slot in two
// compiled locals.  Which of them holds the slot's value when an interpreter
// activation is handed over depends on what the slot holds at the transfer
// pc, and that is a property of the bytecode's flow there: this file
// computes it, as a verifier's type flow over the locals alone (the operand
// stack is empty at a transfer point).
//
// Every slot has one kind per pc: unusable (never stored on some path, or
// stored with two kinds), one-word integer class (int, reference, return
// address), float, the first and second words of a long or a double.  The
// flow merges at block leaders, carries the state before every instruction
// of a try range into its handler, and gives up (answers 0) on subroutines
// (jsr/ret), opcodes it does not know and states too large to keep; callers
// then refuse the transfer, which is always sound.
#include <string.h>

#include "base/base.h"
#include "frontend/qgen.h"
#include "frontend/mi_prescan.h"
#include "base/descriptor.h"

namespace {

// Bytecodes the flow reads (the quick forms share the lengths table).
constexpr u1 OP_ISTORE = 54, OP_LSTORE = 55, OP_FSTORE = 56, OP_DSTORE = 57, OP_ASTORE = 58;
constexpr u1 OP_ISTORE_0 = 59, OP_ASTORE_3 = 78;
constexpr u1 OP_IINC = 132, OP_IFEQ = 153, OP_IF_ACMPNE = 166, OP_GOTO = 167, OP_JSR = 168, OP_RET = 169;
constexpr u1 OP_TABLESWITCH = 170, OP_LOOKUPSWITCH = 171, OP_IRETURN = 172, OP_RETURN = 177, OP_ATHROW = 191;
constexpr u1 OP_WIDE = 196, OP_IFNULL = 198, OP_IFNONNULL = 199, OP_GOTO_W = 200, OP_JSR_W = 201;
constexpr u1 OP_FIRST_UNKNOWN = 230;   // the VM's private range and the rewriting mark

// States kept at most: leaders x locals bytes.
constexpr u4 STATE_BYTES_MAX = 4u << 20;

struct flow {
    method_compile_context* m;
    const u1* code;
    u4 length;
    u4 nlocals;
    u4* leader_index;      // per pc: state number + 1 of a leader, else 0
    u1* states;            // per leader: nlocals kinds
    u1* reached;           // per leader
    u4* work;              // leader pcs to visit
    u4 work_count;
    u1* queued;            // per leader
};

u1* state_of(flow& f, u4 pc) { return f.states + (size_t)(f.leader_index[pc] - 1) * f.nlocals; }

void enqueue(flow& f, u4 pc)
{
    u4 k = f.leader_index[pc] - 1;
    if (!f.queued[k]) {
        f.queued[k] = 1;
        f.work[f.work_count++] = pc;
    }
}

// Merge `in` into the leader at pc; a changed (or first) state is visited again.
void merge_into(flow& f, u4 pc, const u1* in)
{
    u4 k = f.leader_index[pc] - 1;
    u1* s = state_of(f, pc);
    bool changed = false;
    if (!f.reached[k]) {
        memcpy(s, in, f.nlocals);
        f.reached[k] = 1;
        changed = true;
    } else {
        for (u4 i = 0; i < f.nlocals; i++)
            if (s[i] != in[i] && s[i] != XK_UNUSABLE) {
                s[i] = XK_UNUSABLE;
                changed = true;
            }
    }
    if (changed)
        enqueue(f, pc);
}

bool two_words(u1 kind) { return kind == XK_LONG || kind == XK_DOUBLE; }

// A store of `kind` into slot s breaks a pair it overwrites a word of.
void store(u1* s, u4 n, u4 slot, u1 kind)
{
    u4 width = two_words(kind) ? 2 : 1;
    if (slot + width > n)
        return;
    if (slot > 0 && two_words(s[slot - 1]))
        s[slot - 1] = XK_UNUSABLE;
    if (two_words(s[slot + width - 1]) && slot + width < n)
        s[slot + width] = XK_UNUSABLE;
    s[slot] = kind;
    if (width == 2)
        s[slot + 1] = kind == XK_LONG ? XK_LONG_SECOND : XK_DOUBLE_SECOND;
}

u1 store_kind(u1 op)
{
    switch (op) {
    case OP_ISTORE: case OP_ASTORE: return XK_INT;
    case OP_LSTORE: return XK_LONG;
    case OP_FSTORE: return XK_FLOAT;
    case OP_DSTORE: return XK_DOUBLE;
    default: break;
    }
    if (op >= OP_ISTORE_0 && op <= OP_ASTORE_3) {
        constexpr u1 by_group[5] = {XK_INT, XK_LONG, XK_FLOAT, XK_DOUBLE, XK_INT};
        return by_group[(op - OP_ISTORE_0) / 4];
    }
    return XK_UNUSABLE;
}

bool is_branch(u1 op) { return (op >= OP_IFEQ && op <= OP_GOTO) || op == OP_IFNULL || op == OP_IFNONNULL; }

// Every branch target, handler and the pc after every flow end is a leader.
// Answers false for code the flow does not take.
bool mark_leaders(flow& f, u4* count)
{
    u4 n = 0;
    auto mark = [&](s4 pc) {
        if (pc < 0 || (u4)pc >= f.length)
            return false;
        if (f.leader_index[pc] == 0)
            f.leader_index[pc] = ++n;
        return true;
    };
    mark(0);
    const auto* exc = reinterpret_cast<const exception_entry*>(f.m->mb->exception_table);
    for (u4 e = 0; e < f.m->mb->exception_table_length; e++)
        if (!mark(exc[e].handler_pc))
            return false;
    for (u4 pc = 0; pc < f.length;) {
        u1 op = f.code[pc];
        u4 len = mi_instruction_length(f.code, f.length, pc);
        if (len == 0 || pc + len > f.length || op >= OP_FIRST_UNKNOWN || op == OP_JSR || op == OP_JSR_W || op == OP_RET
            || (op == OP_WIDE && f.code[pc + 1] == OP_RET))
            return false;
        if (is_branch(op) && !mark((s4)pc + mi_be16(f.code + pc + 1)))
            return false;
        if (op == OP_GOTO_W && !mark((s4)pc + mi_be32(f.code + pc + 1)))
            return false;
        if (op == OP_TABLESWITCH || op == OP_LOOKUPSWITCH) {
            u4 p = (pc + 4) & ~3u;
            if (!mark((s4)pc + mi_be32(f.code + p)))
                return false;
            u4 targets = op == OP_TABLESWITCH ? (u4)(mi_be32(f.code + p + 8) - mi_be32(f.code + p + 4) + 1)
                                              : (u4)mi_be32(f.code + p + 4);
            for (u4 t = 0; t < targets; t++) {
                u4 at = op == OP_TABLESWITCH ? p + 12 + 4 * t : p + 12 + 8 * t;
                if (!mark((s4)pc + mi_be32(f.code + at)))
                    return false;
            }
        }
        bool ends = is_branch(op) || op == OP_GOTO_W || op == OP_TABLESWITCH || op == OP_LOOKUPSWITCH
                    || (op >= OP_IRETURN && op <= OP_RETURN) || op == OP_ATHROW;
        if (ends && pc + len < f.length)
            mark((s4)(pc + len));
        pc += len;
    }
    *count = n;
    return true;
}

// One block from the leader at pc: its state through every instruction up to
// the next leader or the end of its flow.
void visit(flow& f, u4 pc, u1* s)
{
    memcpy(s, state_of(f, pc), f.nlocals);
    const auto* exc = reinterpret_cast<const exception_entry*>(f.m->mb->exception_table);
    for (;;) {
        for (u4 e = 0; e < f.m->mb->exception_table_length; e++)
            if (pc >= exc[e].start_pc && pc < exc[e].end_pc)
                merge_into(f, exc[e].handler_pc, s);
        u1 op = f.code[pc];
        u4 len = mi_instruction_length(f.code, f.length, pc);
        u1 kind = store_kind(op);
        if (kind != XK_UNUSABLE)
            store(s, f.nlocals, op >= OP_ISTORE_0 ? (op - OP_ISTORE_0) % 4 : f.code[pc + 1], kind);
        else if (op == OP_IINC)
            store(s, f.nlocals, f.code[pc + 1], XK_INT);
        else if (op == OP_WIDE) {
            u1 inner = f.code[pc + 1];
            u4 slot = (u4)f.code[pc + 2] << 8 | f.code[pc + 3];
            if (inner == OP_IINC)
                store(s, f.nlocals, slot, XK_INT);
            else if (store_kind(inner) != XK_UNUSABLE)
                store(s, f.nlocals, slot, store_kind(inner));
        }
        if (is_branch(op))
            merge_into(f, (u4)((s4)pc + mi_be16(f.code + pc + 1)), s);
        else if (op == OP_GOTO_W)
            merge_into(f, (u4)((s4)pc + mi_be32(f.code + pc + 1)), s);
        else if (op == OP_TABLESWITCH || op == OP_LOOKUPSWITCH) {
            u4 p = (pc + 4) & ~3u;
            merge_into(f, (u4)((s4)pc + mi_be32(f.code + p)), s);
            u4 targets = op == OP_TABLESWITCH ? (u4)(mi_be32(f.code + p + 8) - mi_be32(f.code + p + 4) + 1)
                                              : (u4)mi_be32(f.code + p + 4);
            for (u4 t = 0; t < targets; t++)
                merge_into(f, (u4)((s4)pc + mi_be32(f.code + (op == OP_TABLESWITCH ? p + 12 + 4 * t : p + 12 + 8 * t))),
                           s);
            return;
        }
        if (op == OP_GOTO || op == OP_GOTO_W || (op >= OP_IRETURN && op <= OP_RETURN) || op == OP_ATHROW)
            return;
        pc += len;
        if (pc >= f.length)
            return;
        if (f.leader_index[pc] != 0) {
            merge_into(f, pc, s);
            return;
        }
    }
}

// The state at the parameters: their kinds from the descriptor, the rest unusable.
void entry_state(const methodblock* mb, u1* s, u4 n)
{
    memset(s, XK_UNUSABLE, n);
    u4 i = 0;
    if (!(mb->access & ACC_STATIC) && i < n)
        s[i++] = XK_INT;
    desc_walk w = desc_begin(mb->signature);
    for (desc_item t = desc_next(&w); t.kind > DK_MALFORMED && i < n; t = desc_next(&w)) {
        u1 kind = t.kind == DK_LONG ? XK_LONG : t.kind == DK_DOUBLE ? XK_DOUBLE : t.kind == DK_FLOAT ? XK_FLOAT : XK_INT;
        store(s, n, i, kind);
        i += t.words;
    }
}

} // namespace

int transfer_local_kinds(method_compile_context* m, u4 transfer_pc, u1* kinds)
{
    const methodblock* mb = m->mb;
    flow f = {};
    f.m = m;
    f.code = mb->code;
    f.length = mb->code_length;
    f.nlocals = mb->nlocals;
    if (f.code == nullptr || f.length == 0 || transfer_pc >= f.length || f.nlocals == 0)
        return 0;
    f.leader_index = static_cast<u4*>(jit_wmem_alloc(m->pool1, 4 * f.length));
    if (f.leader_index == nullptr)
        return 0;
    memset(f.leader_index, 0, 4 * f.length);
    u4 leaders = 0;
    if (!mark_leaders(f, &leaders))
        return 0;
    // The transfer pc is a leader too, so that its state is kept.
    if (f.leader_index[transfer_pc] == 0)
        f.leader_index[transfer_pc] = ++leaders;
    if ((uint64_t)leaders * f.nlocals > STATE_BYTES_MAX)
        return 0;
    f.states = static_cast<u1*>(jit_wmem_alloc(m->pool1, leaders * f.nlocals));
    f.reached = static_cast<u1*>(jit_wmem_alloc(m->pool1, leaders));
    f.queued = static_cast<u1*>(jit_wmem_alloc(m->pool1, leaders));
    f.work = static_cast<u4*>(jit_wmem_alloc(m->pool1, 4 * leaders));
    u1* scratch = static_cast<u1*>(jit_wmem_alloc(m->pool1, f.nlocals));
    if (f.states == nullptr || f.reached == nullptr || f.queued == nullptr || f.work == nullptr || scratch == nullptr)
        return 0;
    memset(f.reached, 0, leaders);
    memset(f.queued, 0, leaders);
    entry_state(mb, scratch, f.nlocals);
    merge_into(f, 0, scratch);
    while (f.work_count > 0) {
        u4 pc = f.work[--f.work_count];
        f.queued[f.leader_index[pc] - 1] = 0;
        visit(f, pc, scratch);
    }
    if (!f.reached[f.leader_index[transfer_pc] - 1])
        return 0;
    memcpy(kinds, state_of(f, transfer_pc), f.nlocals);
    return 1;
}

int bytecode_store_counts(method_compile_context* m, u1* counts)
{
    const methodblock* mb = m->mb;
    const u1* code = mb->code;
    u4 length = mb->code_length, n = mb->nlocals;
    if (code == nullptr || length == 0)
        return 0;
    memset(counts, 0, n);
    // A long or double store writes its slot and the next one.
    auto note = [&](u4 slot, u1 kind) {
        for (u4 w = 0; w < (two_words(kind) ? 2u : 1u); w++)
            if (slot + w < n && counts[slot + w] < 2)
                counts[slot + w]++;
    };
    for (u4 pc = 0; pc < length;) {
        u1 op = code[pc];
        u4 len = mi_instruction_length(code, length, pc);
        if (len == 0 || pc + len > length || op >= OP_FIRST_UNKNOWN)
            return 0;
        u1 kind = store_kind(op);
        if (kind != XK_UNUSABLE)
            note(op >= OP_ISTORE_0 ? (op - OP_ISTORE_0) % 4 : code[pc + 1], kind);
        else if (op == OP_IINC)
            note(code[pc + 1], XK_INT);
        else if (op == OP_WIDE) {
            u1 inner = code[pc + 1];
            u4 slot = (u4)code[pc + 2] << 8 | code[pc + 3];
            if (inner == OP_IINC)
                note(slot, XK_INT);
            else if (store_kind(inner) != XK_UNUSABLE)
                note(slot, store_kind(inner));
        }
        pc += len;
    }
    return 1;
}
