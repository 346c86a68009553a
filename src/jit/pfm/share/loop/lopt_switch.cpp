// Switches whose cases only store an int constant into one place become a
// load from a constant array.
//
// Called by the front end's idiom pass for a block that ends in a switch, on
// the first-form quadruples before loops are built.  Every call also marks
// the switch entry blocks (every edge into the block comes from this switch),
// whose linkage the code generator then makes at the block's entry.
//
// The shape rewritten: every case block holds one statement "place = K" (a
// local, a static, a field of an object local, an element of an array local
// at a constant or local index) and goes to the same join block J:
//     S:  ... key; switch            C_i: [prefix] iconst K_i [suffix]; goto J
// With a default body D of the same shape, reached only from the switch:
//     S:  ... idx = key - low; if (idx >u high - low) goto H
//     L:  [prefix] iload idx; ldctable T; [suffix]; goto J     (T[k]: K of key low + k)
//     H:  [prefix] iconst K_default [suffix]; goto J
// L and H are the default block and the first other case block, the lower
// numbered one first; every other case block dies.  When the default target is
// J itself (keys without a case do nothing) the table marks them with a
// sentinel value that no case stores:
//     S:  ... idx = key - low; if (idx >u high - low) goto J
//     R1: v = T[idx]; if (v == sentinel) goto J
//     R2: [prefix] iload v [suffix]; goto J
// A switch whose default does anything else (stores elsewhere, returns,
// throws) is left alone: sending its keys to J would drop that work.
#include <stdint.h>
#include <string.h>

#include "base/base.h"
#include "frontend/fe_external.h"
#include "frontend/qgen.h"
#include "loop/loop.h"

namespace {

// Constant-store statement kinds (the quadruples of a case block, its final
// goto aside) and where the stored constant sits in them.
constexpr u4 STMT_LOCAL = 1;        // const; store local
constexpr u4 STMT_STATIC = 4;       // const; putstatic
constexpr u4 STMT_FIELD = 16;       // aload obj; const; putfield
constexpr u4 STMT_ELEMENT = 64;     // aload arr; iconst i; const; array store
constexpr u4 STMT_ELEMENT_VAR = 128;   // aload arr; iload i; const; array store
constexpr u4 STMT_ANY = STMT_LOCAL | STMT_STATIC | STMT_FIELD | STMT_ELEMENT | STMT_ELEMENT_VAR;

constexpr u4 kMinEntries = 10;      // switches of fewer successor entries stay
constexpr int64_t kMaxSpan = 998;        // high - low above this stays
constexpr int64_t kMinDensityPercent = 20;
constexpr u4 LDCTABLE_INT = 10;     // element type code of an int constant table
constexpr u2 QCC_UNSIGNED_ABOVE = 8;

u4 quads_of_kind(u4 kind)
{
    switch (kind) {
    case STMT_LOCAL: case STMT_STATIC: return 2;
    case STMT_FIELD: return 3;
    default: return 4;
    }
}

u4 constant_position(u4 kind) { return quads_of_kind(kind) - 2; }

bool is_constant_load(u1 op)
{
    return op == OPC_ICONST || op == OPC_LCONST || op == OPC_FCONST || op == OPC_DCONST || op == OPC_ACONST
           || op == OPC_LDC;
}
bool is_local_store(u1 op)
{
    return op == OPC_ISTORE || op == OPC_LSTORE || op == OPC_FSTORE || op == OPC_DSTORE || op == OPC_ASTORE;
}
bool is_array_store(u1 op)
{
    return op == OPC_IASTORE || op == OPC_LASTORE || op == OPC_FASTORE || op == OPC_DASTORE || op == OPC_AASTORE;
}

s4 be32_at(const u1* p)
{
    return static_cast<s4>(static_cast<u4>(p[0]) << 24 | static_cast<u4>(p[1]) << 16 | static_cast<u4>(p[2]) << 8 | p[3]);
}

// The case blocks' quadruples without a final goto.
u4 statement_length(const bbattr* c)
{
    u4 n = c->quad_count;
    if (n > 0 && c->catbl[n - 1]->opcode == OPC_GOTO)
        n--;
    return n;
}

// The stored constant of a matched case block.
s4 statement_constant(const bbattr* c, u4 kind) { return static_cast<s4>(c->catbl[constant_position(kind)]->value); }

// Switch facts read once from the switch quadruple.
struct switch_shape {
    bbattr* block;
    quadruple* sw;
    bool lookup;
    s4 low, high;
    u4 pairs;               // lookup form: number of match pairs
    const u1* pair_table;   // lookup form: big-endian (match, offset) pairs
    u4 kind;                // statement kind of the cases
    u4 template_entry;      // successor entry of the first case block
    bbattr* join;
    u4* named;              // successor entries naming each block
};

s4 match_value(const switch_shape& s, u4 i) { return be32_at(s.pair_table + 8 * i); }

quadruple* new_quad(method_compile_context* m, const quadruple* like, u1 opcode)
{
    auto* q = static_cast<quadruple*>(jit_wmem_alloc(m->pool1, sizeof(quadruple)));
    quad_clear_fresh(q, quad_source_pc(like));
    q->body = like->body;
    q->opcode = opcode;
    return q;
}

quadruple* new_iconst(method_compile_context* m, const quadruple* like, s4 value)
{
    quadruple* q = new_quad(m, like, OPC_ICONST);
    q->value = static_cast<u4>(value);
    q->flags_a |= QA_CONSTANT;
    return q;
}

quadruple* new_local_access(method_compile_context* m, const quadruple* like, u1 opcode, u2 local)
{
    quadruple* q = new_quad(m, like, opcode);
    q->op = local;
    return q;
}

quadruple* new_branch(method_compile_context* m, const quadruple* like, u1 opcode, u2 cond, u4 target)
{
    quadruple* q = new_quad(m, like, opcode);
    q->op = cond;
    q->target = target;
    return q;
}

// Builds a block's quadruple list in work memory.
struct quad_list {
    quadruple** slots;
    u4 count;
    u4 capacity;
    void add(quadruple* q) { slots[count++] = q; }
};

quad_list new_list(method_compile_context* m, u4 capacity)
{
    return quad_list{static_cast<quadruple**>(jit_wmem_alloc(m->pool1, capacity * sizeof(quadruple*))), 0, capacity};
}

void set_successors(method_compile_context* m, bbattr* b, u4 first, u4 second, u4 n)
{
    b->succ = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    b->succ[0] = first;
    if (n > 1)
        b->succ[1] = second;
    b->succ_count = n;
}

// A block that now ends in a conditional branch to `target`.
void mark_branch_sense(bbattr* b, u4 target)
{
    b->flags &= ~BB_BACKWARD_BRANCH;
    b->flags2 &= ~BB2_FORWARD_BRANCH;
    if (target > b->id)
        b->flags2 |= BB2_FORWARD_BRANCH;
    else
        b->flags |= BB_BACKWARD_BRANCH;
}

void clear_branch_sense(bbattr* b)
{
    b->flags &= ~BB_BACKWARD_BRANCH;
    b->flags2 &= ~(BB2_FORWARD_BRANCH | BB2_ENDS_IN_BRANCH);
}

} // namespace

// Equality of the quadruples that name a statement's place.
int is_same_cattr(const quadruple* a, const quadruple* b)
{
    if (a->opcode != b->opcode)
        return 0;
    switch (a->opcode) {
    case OPC_ILOAD: case OPC_LLOAD: case OPC_FLOAD: case OPC_DLOAD: case OPC_ALOAD:
        return a->op == b->op;
    case OPC_IGETSTATIC: case OPC_LGETSTATIC: case OPC_FGETSTATIC: case OPC_DGETSTATIC: case OPC_AGETSTATIC:
        return a->op == b->op && a->aux == b->aux;
    case OPC_ICONST: case OPC_LCONST: case OPC_FCONST: case OPC_DCONST: case OPC_ACONST: case OPC_LDC:
        return a->value == b->value && a->target == b->target;
    case OPC_IALOAD: case OPC_LALOAD: case OPC_FALOAD: case OPC_DALOAD: case OPC_AALOAD:
        return 1;
    case OPC_IGETFIELD: case OPC_LGETFIELD: case OPC_FGETFIELD: case OPC_DGETFIELD: case OPC_AGETFIELD:
        return a->target == b->target && a->aux == b->aux;
    default:
        return 0;
    }
}

// Which constant-store statement the quadruples form, among the allowed kinds.
int is_same_constant_store_statement_pattern(quadruple* const* q, u4 count, u4 allowed, u4* kind, u4* constant_index)
{
    u4 found = 0;
    if (count == 2 && is_constant_load(q[0]->opcode)) {
        if (is_local_store(q[1]->opcode))
            found = STMT_LOCAL;
        else if (q[1]->opcode >= OPC_IPUTSTATIC && q[1]->opcode <= OPC_APUTSTATIC)
            found = STMT_STATIC;
    } else if (count == 3 && q[0]->opcode == OPC_ALOAD && is_constant_load(q[1]->opcode)
               && q[2]->opcode >= OPC_IPUTFIELD && q[2]->opcode <= OPC_APUTFIELD) {
        found = STMT_FIELD;
    } else if (count == 4 && q[0]->opcode == OPC_ALOAD && is_constant_load(q[2]->opcode)
               && is_array_store(q[3]->opcode)) {
        if (q[1]->opcode == OPC_ICONST)
            found = STMT_ELEMENT;
        else if (q[1]->opcode == OPC_ILOAD)
            found = STMT_ELEMENT_VAR;
    }
    if (found == 0 || !(found & allowed))
        return 0;
    *kind = found;
    *constant_index = constant_position(found);
    return 1;
}

// The statement stores into the same place as the template: every quadruple
// but the constant equal, the store quadruple to the last field.
int is_same_constant_store_statement(quadruple* const* tmpl, quadruple* const* q, u4 count, u4 constant_index,
                                     u4 kind)
{
    if (count != quads_of_kind(kind))
        return 0;
    for (u4 i = 0; i + 1 < count; i++)
        if (i != constant_index && !is_same_cattr(tmpl[i], q[i]))
            return 0;
    const quadruple* a = tmpl[count - 1];
    const quadruple* b = q[count - 1];
    return a->opcode == b->opcode && a->subcode == b->subcode && a->op == b->op && a->target == b->target
           && a->aux == b->aux && a->value == b->value && a->count == b->count;
}


namespace {

bbattr* entry_block(const method_compile_context* m, const bbattr* b, u4 i) { return m->bb_table[b->succ[i]]; }

// One case block: a constant-store statement of the template's kind and
// place, going where the template goes.  The first block that fits becomes
// the template.
bool case_fits(const bbattr* c, const bbattr* sw, const bbattr* tmpl, u4 tmpl_kind, u4* kind)
{
    if (c->mb != sw->mb || c->succ_count != 1 || (c->flags & BB_DEAD) || c == sw)
        return false;
    u4 n = statement_length(c);
    if (n < 2)
        return false;
    u4 at;
    if (!is_same_constant_store_statement_pattern(c->catbl, n, tmpl == nullptr ? STMT_ANY : tmpl_kind, kind, &at))
        return false;
    if (c->catbl[at]->opcode != OPC_ICONST)
        return false;
    return tmpl == nullptr
           || (c->succ[0] == tmpl->succ[0] && is_same_constant_store_statement(tmpl->catbl, c->catbl, n, at, *kind));
}

u4 new_local_number(const method_compile_context* m) { return m->local_count; }

// The constant the table holds for successor entry i (entry 0: the default).
s4 entry_constant(const method_compile_context* m, const switch_shape& s, u4 i, s4 missing)
{
    bbattr* c = entry_block(m, s.block, i);
    if (i == 0 || c == s.join || statement_length(c) != quads_of_kind(s.kind))
        return missing;
    return statement_constant(c, s.kind);
}

// The constant table: keys low..high, `missing` where no case block stores.
u4* build_table(method_compile_context* m, const switch_shape& s, s4 missing)
{
    u4 n = static_cast<u4>(s.high - s.low) + 1;
    auto* table = static_cast<u4*>(jit_wmem_alloc(m->pool1, n * sizeof(u4)));
    if (table == nullptr)
        return nullptr;
    for (u4 k = 0; k < n; k++)
        table[k] = static_cast<u4>(s.lookup ? missing : entry_constant(m, s, k + 1, missing));
    if (s.lookup)
        for (u4 i = 0; i < s.pairs; i++)
            table[static_cast<u4>(match_value(s, i) - s.low)] = static_cast<u4>(entry_constant(m, s, i + 1, missing));
    return table;
}

// The switch block's new tail: the index (key - low) in a local, and the
// unsigned range test that sends keys outside the table to `outside`.  The
// key is the value the switch popped; when the table starts at 0 and the
// key was just loaded from an int local, that local is the index.
u2 emit_range_test(method_compile_context* m, const switch_shape& s, u4 outside, int* new_locals)
{
    bbattr* b = s.block;
    u4 keep = b->quad_count - 1;
    quad_list list = new_list(m, keep + 7);
    for (u4 i = 0; i < keep; i++)
        list.add(b->catbl[i]);
    const quadruple* sw = s.sw;
    const quadruple* prev = keep > 0 ? b->catbl[keep - 1] : nullptr;
    u2 index;
    if (s.low == 0 && prev != nullptr && prev->opcode == OPC_ILOAD) {
        index = prev->op;   // the load already on the stack is the index
    } else {
        index = static_cast<u2>(new_local_number(m));
        if (*new_locals < 1)
            *new_locals = 1;
        if (s.low != 0) {
            list.add(new_iconst(m, sw, s.low));
            quadruple* sub = new_quad(m, sw, OPC_IOP2);
            sub->op = QOP_SUB;
            list.add(sub);
        }
        list.add(new_local_access(m, sw, OPC_ISTORE, index));
        list.add(new_local_access(m, sw, OPC_ILOAD, index));
    }
    list.add(new_iconst(m, sw, s.high - s.low));
    list.add(new_branch(m, sw, OPC_IFCMP, QCC_UNSIGNED_ABOVE, outside));
    b->catbl = list.slots;
    b->quad_count = list.count;
    mark_branch_sense(b, outside);
    return index;
}

// c's statement with the constant replaced by `value` (one or more quadruples), then a goto to J.
void emit_statement(method_compile_context* m, const switch_shape& s, bbattr* c, quadruple* const* value, u4 nvalue)
{
    u4 n = quads_of_kind(s.kind);
    u4 at = constant_position(s.kind);
    quadruple** old = c->catbl;
    quad_list list = new_list(m, n - 1 + nvalue + 1);
    for (u4 i = 0; i < at; i++)
        list.add(old[i]);
    for (u4 i = 0; i < nvalue; i++)
        list.add(value[i]);
    for (u4 i = at + 1; i < n; i++)
        list.add(old[i]);
    list.add(new_branch(m, old[n - 1], OPC_GOTO, 0, s.join->id));
    c->catbl = list.slots;
    c->quad_count = list.count;
    clear_branch_sense(c);
}

quadruple* new_table_load(method_compile_context* m, const quadruple* like, const u4* table, u4 entries)
{
    quadruple* q = new_quad(m, like, OPC_LDCTABLE);
    quad_set_kind_nibble(q, LDCTABLE_INT);
    q->value = reinterpret_cast<u4>(table);
    q->count = static_cast<u2>(entries);   // the copy utilities read the count here,
    q->target = entries;                   // the code generator here
    return q;
}

// Every case block but the kept ones dies; the counts follow the edges.
// Returns the number of distinct blocks the switch named besides J (each
// had one edge to J); `named` loses their counts on the way.
u4 drop_case_blocks(const switch_shape& s, bbattr** table, const bbattr* keep1, const bbattr* keep2,
                    u4* removed_quads)
{
    u4 distinct = 0;
    for (u4 i = 0; i < s.block->succ_count; i++) {
        bbattr* c = table[s.block->succ[i]];
        if (c == s.join || s.named[c->id] == 0)
            continue;
        s.named[c->id] = 0;
        distinct++;
        *removed_quads += c->quad_count;
        if (c != keep1 && c != keep2)
            invalidate_bb(c);
    }
    return distinct;
}

void keep_case_block(bbattr* c)
{
    c->pred_count = 1;
    c->flags &= ~BB_SWITCH_ENTRY;
}

// The two kept blocks replace the `distinct` case blocks before the join
// (the switch's own edge to it stays); `gone` counts the quadruples of the
// switch block and of the dropped case blocks before the rewrite.
void finish_rewrite(method_compile_context* m, switch_shape& s, bbattr* x, bbattr* y, u4 gone, u4 distinct,
                    int* changed)
{
    keep_case_block(x);
    keep_case_block(y);
    s.join->pred_count = s.join->pred_count - distinct + 2;
    m->total_quad_count = m->total_quad_count - gone + s.block->quad_count + x->quad_count + y->quad_count;
    m->max_stack = static_cast<u2>(m->max_stack + 1);
    *changed = 1;
}

int do_constant_array_transformation_with_default(method_compile_context* m, switch_shape& s, int* changed,
                                                  int* new_locals)
{
    bbattr* b = s.block;
    bbattr* d = entry_block(m, b, 0);
    bbattr* c = nullptr;
    for (u4 i = 1; i < b->succ_count && c == nullptr; i++)
        if (entry_block(m, b, i) != d)
            c = entry_block(m, b, i);
    if (c == nullptr)
        return 1;
    bbattr* lo = d->id < c->id ? d : c;
    bbattr* hi = lo == d ? c : d;
    s4 default_value = statement_constant(d, s.kind);
    u4 entries = static_cast<u4>(s.high - s.low) + 1;
    u4* table = build_table(m, s, default_value);
    if (table == nullptr)
        return 0;
    u4 before = b->quad_count, removed = 0;
    u4 distinct = drop_case_blocks(s, m->bb_table, lo, hi, &removed);
    u2 index = emit_range_test(m, s, hi->id, new_locals);
    const quadruple* like = lo->catbl[constant_position(s.kind)];
    quadruple* element[2] = {new_local_access(m, like, OPC_ILOAD, index), new_table_load(m, like, table, entries)};
    emit_statement(m, s, lo, element, 2);
    quadruple* dflt = new_iconst(m, hi->catbl[constant_position(s.kind)], default_value);
    emit_statement(m, s, hi, &dflt, 1);
    set_successors(m, b, lo->id, hi->id, 2);
    finish_rewrite(m, s, lo, hi, before + removed, distinct, changed);
    return 1;
}

// The default target is J: keys without a case find a sentinel in the
// table that no case stores, and go to J.
int do_constant_array_transformation_without_default(method_compile_context* m, switch_shape& s, int* changed,
                                                     int* new_locals)
{
    bbattr* b = s.block;
    bbattr* first = nullptr;
    bbattr* second = nullptr;
    s4 smallest = INT32_MAX, largest = INT32_MIN;
    for (u4 i = 1; i < b->succ_count; i++) {
        bbattr* c = entry_block(m, b, i);
        s4 v = statement_constant(c, s.kind);
        smallest = v < smallest ? v : smallest;
        largest = v > largest ? v : largest;
        if (first == nullptr)
            first = c;
        else if (second == nullptr && c != first)
            second = c;
    }
    if (second == nullptr)
        return 1;   // one case block: nothing to gain
    s4 sentinel;
    if (smallest >= -0x7FFFFFFF && smallest <= -1) {
        sentinel = INT32_MIN;
    } else {
        if (largest == INT32_MAX)
            return 1;
        sentinel = INT32_MAX;
    }
    bbattr* r1 = first->id < second->id ? first : second;
    bbattr* r2 = r1 == first ? second : first;
    u4 entries = static_cast<u4>(s.high - s.low) + 1;
    u4* table = build_table(m, s, sentinel);
    if (table == nullptr)
        return 0;
    u4 before = b->quad_count, removed = 0;
    u4 distinct = drop_case_blocks(s, m->bb_table, r1, r2, &removed);
    u2 index = emit_range_test(m, s, s.join->id, new_locals);
    // The element goes to a local of its own: R1 compares it with the
    // sentinel and R2 stores it.
    u2 element = static_cast<u2>(new_local_number(m) + 1);
    *new_locals = 2;
    const quadruple* like = r1->catbl[constant_position(s.kind)];
    quad_list test = new_list(m, 6);
    test.add(new_local_access(m, like, OPC_ILOAD, index));
    test.add(new_table_load(m, like, table, entries));
    test.add(new_local_access(m, like, OPC_ISTORE, element));
    test.add(new_local_access(m, like, OPC_ILOAD, element));
    test.add(new_iconst(m, like, sentinel));
    test.add(new_branch(m, like, OPC_IFCMP, QCC_EQ, s.join->id));
    quadruple* value = new_local_access(m, r2->catbl[constant_position(s.kind)], OPC_ILOAD, element);
    emit_statement(m, s, r2, &value, 1);
    r1->catbl = test.slots;
    r1->quad_count = test.count;
    set_successors(m, r1, r2->id, s.join->id, 2);
    mark_branch_sense(r1, s.join->id);
    set_successors(m, b, r1->id, s.join->id, 2);
    finish_rewrite(m, s, r1, r2, before + removed, distinct, changed);
    return 1;
}

} // namespace

// Every case block fits one statement shape and goes to one join block.
// The default block is a case like the others when only the switch reaches
// it; otherwise it has no body (has_default 0).
int is_suitable_for_constant_array_transformation(method_compile_context* m, bbattr* b, u4* template_index,
                                                  int* has_default)
{
    const bbattr* tmpl = nullptr;
    u4 kind = 0;
    *has_default = 1;
    for (u4 i = 0; i < b->succ_count; i++) {
        bbattr* c = entry_block(m, b, i);
        if (i == 0 && !(c->flags & BB_SWITCH_ENTRY)) {
            *has_default = 0;
            continue;
        }
        u4 k;
        if (!case_fits(c, b, tmpl, kind, &k))
            return 0;
        if (tmpl == nullptr) {
            tmpl = c;
            kind = k;
            *template_index = i;
        }
    }
    return tmpl != nullptr;
}

int do_switch_optimization(method_compile_context* m, bbattr* b, int* changed, int* new_locals)
{
    quadruple* sw = b->quad_count != 0 ? b->catbl[b->quad_count - 1] : nullptr;
    if (sw == nullptr || sw->opcode != OPC_SWITCH || b->succ_count < 2)
        return 1;
    // Successor entries naming each block.
    u4 n = b->succ_count;
    auto* named = static_cast<u4*>(jit_wmem_alloc(m->pool2, m->bb_count * sizeof(u4)));
    if (named == nullptr)
        return 0;
    for (u4 i = 0; i < n; i++)
        named[b->succ[i]] = 0;
    for (u4 i = 0; i < n; i++)
        named[b->succ[i]]++;
    // Blocks only the switch reaches are switch entry blocks.  The rewrite
    // needs every case block to be one; the default block may be shared.
    bool possible = !(b->flags & BB_IN_TRY);
    for (u4 i = 0; i < n; i++) {
        bbattr* c = entry_block(m, b, i);
        if (c->flags & BB_IN_TRY)
            possible = false;
        if (c->pred_count == named[c->id])
            c->flags |= BB_SWITCH_ENTRY;
        else if (i != 0)
            possible = false;
    }
    if ((compile_option2_flag & OPT2_NLDCTABLE) || !possible || n < kMinEntries)
        return 1;
    switch_shape s{};
    s.block = b;
    s.named = named;
    s.sw = sw;
    s.lookup = quad_kind_nibble(sw) == 1;
    if (s.lookup) {
        s.pairs = sw->target;
        s.pair_table = reinterpret_cast<const u1*>(sw->second) + 8;
        if (s.pairs == 0)
            return 1;
        s.low = match_value(s, 0);
        s.high = match_value(s, s.pairs - 1);
    } else {
        s.low = static_cast<s4>(sw->target);
        s.high = static_cast<s4>(sw->second);
    }
    int64_t span = static_cast<int64_t>(s.high) - s.low;
    if (span < 0 || span > kMaxSpan || static_cast<int64_t>(n) * 100 / (span + 1) < kMinDensityPercent)
        return 1;
    u4 tmpl;
    int has_default;
    if (!is_suitable_for_constant_array_transformation(m, b, &tmpl, &has_default))
        return 1;
    bbattr* t = entry_block(m, b, tmpl);
    u4 at;
    is_same_constant_store_statement_pattern(t->catbl, statement_length(t), STMT_ANY, &s.kind, &at);
    s.template_entry = tmpl;
    s.join = m->bb_table[t->succ[0]];
    if (s.join->id == 0 || s.join->id >= m->bb_count - 1 || s.join == b || m->local_count >= 0xFFFD)
        return 1;
    if (has_default)
        return do_constant_array_transformation_with_default(m, s, changed, new_locals);
    // Keys without a case go to J: only right when the default target is J.
    // A default that returns, throws or stores elsewhere keeps the switch.
    if (entry_block(m, b, 0) != s.join)
        return 1;
    return do_constant_array_transformation_without_default(m, s, changed, new_locals);
}
