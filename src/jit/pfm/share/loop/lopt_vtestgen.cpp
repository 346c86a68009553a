// The blocks of the versioning tests: generate_versioning_test turns every
// test of the loop's chains (lopt_vtest.cpp) into blocks in front of the
// versions, when the loop is replaced.
#include <string.h>

#include "base/base.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"
#include "loop/lopt_dnf.h"
#include "loop/lopt_version.h"
#include "loop/lopt_vtest.h"

// ---- the blocks of the tests ---------------------------------------------------------
//
// Successor pairs name the next test's first block; a null fall-through
// means the success version's first block and a branch at the end of a
// block always goes to the failure version's first block.  Both are known
// only when the versions have blocks, so the splicing step
// (replace_this_loop_in_method) fills them in.
//
// The index test checks each range for wrapping before it merges the
// ranges: its bounds are computed in 32 bits, and a range of which only
// one end wrapped (its maximum below its minimum) would otherwise pass
// with a wrapped maximum and let the fast version index out of bounds.

namespace {

constexpr u1 OPND_INT_VAR = QK_VARIABLE | QT_INT << QT_SHIFT;      // 17
constexpr u1 OPND_REF_VAR = QK_VARIABLE | QT_REF << QT_SHIFT;      // 33
constexpr u1 OPND_INT_IMM = QK_IMMEDIATE | QT_INT << QT_SHIFT;     // 19
constexpr u2 IOP_MAXIMUM = 7, IOP_MINIMUM = 8;
constexpr u2 REF_BRANCH_IF_NULL = 2, REF_BRANCH_IF_SAME = 2;

// Temporaries of the index test: 0 the length, 1 the smallest minimum, 2
// the largest maximum; a range's own bounds at depths 3 and 4 and up.
constexpr u4 TEMP_LENGTH = 0, TEMP_MIN = 1, TEMP_MAX = 2, DEPTH_MIN = 3, DEPTH_MAX = 4;

quad_operand operand(u1 kind, u4 number)
{
    quad_operand o;
    memset(&o, 0, sizeof o);
    o.kind = kind;
    o.number = static_cast<u2>(number);
    return o;
}
quad_operand temp(lopt* l, u4 k) { return operand(OPND_INT_VAR, l->temp_base[k]); }
quad_operand ref_local(u4 local) { return operand(OPND_REF_VAR, local); }

bbattr* new_block(method_compile_context* m, u4 quads)
{
    auto* b = static_cast<bbattr*>(jit_wmem_alloc(m->pool1, sizeof(bbattr)));
    auto* table = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (quads + 1) * sizeof(quadruple*)));
    if (b == nullptr || table == nullptr)
        return nullptr;
    memset(b, 0, sizeof *b);
    b->try_region = -1;
    b->loop_index = -1;
    b->mb = m->mb;
    b->quad_count = quads;
    b->catbl = table;
    // One array: the expression generator writes a bound's code into
    // consecutive quadruples from the first one it is given.  (Quadruples
    // taken one by one lay apart where the pool started a new chunk, and
    // the code went past the block into whatever lay behind it.)
    auto* array = static_cast<quadruple*>(jit_wmem_alloc(m->pool1, (quads > 0 ? quads : 1) * sizeof(quadruple)));
    if (array == nullptr)
        return nullptr;
    memset(array, 0, (quads > 0 ? quads : 1) * sizeof(quadruple));
    for (u4 k = 0; k < quads; k++) {
        quadruple* q = &array[k];
        q->result = q->auxop = q->src1 = q->src2 = operand(QK_NONE, QUAD_NO_NUMBER);
        table[k] = q;
    }
    return b;
}

void set_quad(quadruple* q, u1 opcode, u2 op, quad_operand result, quad_operand a, quad_operand b, u2 sources)
{
    q->opcode = opcode;
    q->op = op;
    q->result = result;
    q->src1 = a;
    q->src2 = b;
    q->opcount = static_cast<u2>((q->opcount & ~QC_SRC_MASK) | sources);
}

int allocate_blocks(versioning_test* t, u4 count, method_compile_context* m)
{
    t->block_count = count;
    t->blocks = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, (count + 1) * sizeof(bbattr*)));
    t->successor_pairs = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, (2 * count + 1) * sizeof(bbattr*)));
    if (t->blocks == nullptr || t->successor_pairs == nullptr)
        return 0;
    memset(t->successor_pairs, 0, (2 * count + 1) * sizeof(bbattr*));
    return 1;
}

// Code of a range's bound, then its merge into the running bound `into`.
quadruple** emit_bound(quadruple** cursor, dnf_expression* e, u4 depth, u4 into, u2 merge_op, bool first, lopt* l,
                       quad_operand* value, int* ok)
{
    u4 cost = count_code_of_dnf_exp(e);
    if (!generate_code_from_dnf_exp(e, *cursor, depth, value, l))
        *ok = 0;
    cursor += cost;
    if (first)
        set_quad(*cursor, OPC_IMOVE, 0, temp(l, into), *value, operand(QK_NONE, QUAD_NO_NUMBER), 1);
    else
        set_quad(*cursor, OPC_IOP2, merge_op, temp(l, into), temp(l, into), *value, 2);
    return cursor + 1;
}

// 1 when an earlier range of the test has the same guard.
bool guard_seen(const versioning_test* t, const index_test_list* upto, const index_guard* g)
{
    for (const index_test_list* e = t->index_list; e != upto; e = e->next)
        for (const index_guard* h = e->guards; h != nullptr; h = h->next)
            if (h->low == g->low && h->high == g->high)
                return true;
    for (const index_guard* h = upto->guards; h != g; h = h->next)
        if (h->low == g->low && h->high == g->high)
            return true;
    return false;
}

int generate_index_test_blocks(versioning_test* t, method_compile_context* m, lopt* l)
{
    // Each guard gets a block that fails when its low side is above its
    // high side; ranges with two different ends get a block each that ends
    // in their wrap check; single-value ranges go into the length block.
    u4 ranges = 0, guards = 0, fixed_quads = 0;
    for (index_test_list* e = t->index_list; e != nullptr; e = e->next) {
        for (index_guard* g = e->guards; g != nullptr; g = g->next)
            guards += guard_seen(t, e, g) ? 0 : 1;
        if (e->minimum != e->maximum)
            ranges++;
        else
            fixed_quads += count_code_of_dnf_exp(e->minimum) + count_code_of_dnf_exp(e->maximum) + 2;
    }
    if (!allocate_blocks(t, guards + ranges + 2, m))
        return 0;
    int ok = 1;
    bool first = true;
    u4 k = 0;
    for (index_test_list* e = t->index_list; e != nullptr; e = e->next)
        for (index_guard* g = e->guards; g != nullptr; g = g->next) {
            if (guard_seen(t, e, g))
                continue;
            u4 low_cost = count_code_of_dnf_exp(g->low);
            bbattr* b = new_block(m, low_cost + count_code_of_dnf_exp(g->high) + 1);
            if (b == nullptr)
                return 0;
            quad_operand lo, hi;
            if (!generate_code_from_dnf_exp(g->low, b->catbl[0], DEPTH_MIN, &lo, l)
                || !generate_code_from_dnf_exp(g->high, b->catbl[low_cost], DEPTH_MAX, &hi, l))
                ok = 0;
            set_quad(b->catbl[b->quad_count - 1], OPC_IFCMP, QCC_LT, operand(QK_NONE, QUAD_NO_NUMBER), hi, lo, 2);
            t->blocks[k++] = b;
        }
    for (index_test_list* e = t->index_list; e != nullptr; e = e->next) {
        if (e->minimum == e->maximum)
            continue;
        u4 quads = count_code_of_dnf_exp(e->minimum) + count_code_of_dnf_exp(e->maximum) + 3;
        bbattr* b = new_block(m, quads);
        if (b == nullptr)
            return 0;
        quad_operand lo, hi;
        quadruple** c = emit_bound(b->catbl, e->minimum, DEPTH_MIN, TEMP_MIN, IOP_MINIMUM, first, l, &lo, &ok);
        c = emit_bound(c, e->maximum, DEPTH_MAX, TEMP_MAX, IOP_MAXIMUM, first, l, &hi, &ok);
        set_quad(*c, OPC_IFCMP, QCC_LT, operand(QK_NONE, QUAD_NO_NUMBER), hi, lo, 2);
        first = false;
        t->blocks[k++] = b;
    }
    bbattr* length = new_block(m, fixed_quads + 2);
    bbattr* low = new_block(m, 1);
    if (length == nullptr || low == nullptr)
        return 0;
    quadruple** c = length->catbl;
    for (index_test_list* e = t->index_list; e != nullptr; e = e->next) {
        if (e->minimum != e->maximum)
            continue;
        quad_operand lo, hi;
        c = emit_bound(c, e->minimum, DEPTH_MIN, TEMP_MIN, IOP_MINIMUM, first, l, &lo, &ok);
        c = emit_bound(c, e->maximum, DEPTH_MIN, TEMP_MAX, IOP_MAXIMUM, first, l, &hi, &ok);
        first = false;
    }
    set_quad(c[0], OPC_ARRAYLENGTH, 0, temp(l, TEMP_LENGTH), ref_local(t->local), operand(QK_NONE, QUAD_NO_NUMBER),
             1);
    set_quad(c[1], OPC_IFCMP, QCC_LE, operand(QK_NONE, QUAD_NO_NUMBER), temp(l, TEMP_LENGTH), temp(l, TEMP_MAX), 2);
    set_quad(low->catbl[0], OPC_IFCMP, QCC_LT, operand(QK_NONE, QUAD_NO_NUMBER), temp(l, TEMP_MIN),
             operand(OPND_INT_IMM, 0), 2);
    t->blocks[k++] = length;
    t->blocks[k++] = low;
    return ok;
}

int generate_base_null_test_blocks(versioning_test* t, method_compile_context* m)
{
    dag_node* def = t->base != nullptr ? t->base->definition : nullptr;
    bool reload = def != nullptr && def->opcode == OPC_AGETSTATIC;
    if (!allocate_blocks(t, 1, m))
        return 0;
    bbattr* b = new_block(m, reload ? 2 : 1);
    if (b == nullptr)
        return 0;
    quadruple** c = b->catbl;
    if (reload) {
        // The static is read again here: the loop's own load of it is after
        // the test.
        quadruple* q = *c++;
        set_quad(q, def->opcode, def->subopcode, ref_local(t->local), operand(QK_NONE, QUAD_NO_NUMBER),
                 operand(QK_NONE, QUAD_NO_NUMBER), 0);
        if (def->origin != nullptr) {
            q->op = def->origin->op;
            q->aux = def->origin->aux;
            q->value = def->origin->value;
            q->target = def->origin->target;
        }
    }
    set_quad(*c, OPC_IFNULL, REF_BRANCH_IF_NULL, operand(QK_NONE, QUAD_NO_NUMBER), ref_local(t->local),
             operand(QK_NONE, QUAD_NO_NUMBER), 1);
    t->blocks[0] = b;
    return 1;
}

int generate_cache_test_blocks(versioning_test* t, method_compile_context* m, lopt* l)
{
    u4 count = 0;
    for (index_cache_list* e = t->cache_list; e != nullptr; e = e->next)
        count++;
    if (!allocate_blocks(t, count, m))
        return 0;
    int ok = 1;
    u4 k = 0;
    for (index_cache_list* e = t->cache_list; e != nullptr; e = e->next) {
        bool field = icache_kind(e) == ICACHE_FIELD;
        u4 cost = field ? 0 : count_code_of_dnf_exp(e->index);
        bbattr* b = new_block(m, cost + 2);
        if (b == nullptr)
            return 0;
        quadruple** c = b->catbl;
        if (field) {
            set_quad(c[0], OPC_AGETFIELD, 0, ref_local(e->cache_local), ref_local(t->local),
                     operand(QK_NONE, QUAD_NO_NUMBER), 1);
            c[0]->aux = e->field_word1;
            c[0]->value = e->field_word2;
        } else {
            quad_operand index;
            if (!generate_code_from_dnf_exp(e->index, c[0], 0, &index, l))
                ok = 0;
            set_quad(c[cost], OPC_AALOAD, 0, ref_local(e->cache_local), ref_local(t->local), index, 2);
        }
        set_quad(c[cost + 1], OPC_IFNULL, REF_BRANCH_IF_NULL, operand(QK_NONE, QUAD_NO_NUMBER),
                 ref_local(e->cache_local), operand(QK_NONE, QUAD_NO_NUMBER), 1);
        t->blocks[k++] = b;
    }
    return ok;
}

int generate_alias_test_blocks(versioning_test* t, method_compile_context* m)
{
    u4 count = 0;
    for (alias_test_list* e = t->alias_list; e != nullptr; e = e->next)
        count++;
    if (!allocate_blocks(t, count, m))
        return 0;
    u4 k = 0;
    for (alias_test_list* e = t->alias_list; e != nullptr; e = e->next) {
        bbattr* b = new_block(m, 1);
        if (b == nullptr)
            return 0;
        set_quad(b->catbl[0], OPC_IFACMP, REF_BRANCH_IF_SAME, operand(QK_NONE, QUAD_NO_NUMBER), ref_local(t->local),
                 ref_local(e->local), 2);
        t->blocks[k++] = b;
    }
    return 1;
}

int generate_test_blocks(versioning_test* t, method_compile_context* m, lopt* l)
{
    switch (vtest_kind(t)) {
    case VTEST_INDEX:
        return generate_index_test_blocks(t, m, l);
    case VTEST_BASE_NULL:
        return generate_base_null_test_blocks(t, m);
    case VTEST_CACHE_NULL:
        return generate_cache_test_blocks(t, m, l);
    case VTEST_ALIAS:
        return generate_alias_test_blocks(t, m);
    default: {
        if (!allocate_blocks(t, 1, m))
            return 0;
        bbattr* b = new_block(m, 1);
        if (b == nullptr)
            return 0;
        b->catbl[0]->subcode = OTHER_NOP_DELETED;
        t->blocks[0] = b;
        return 1;
    }
    }
}

} // namespace

int vtest_block_branches(const versioning_test* t, u4 k)
{
    const bbattr* b = t->blocks[k];
    if (vtest_kind(t) == VTEST_TRIVIAL || b->quad_count == 0)
        return 0;
    return (opc_info_quadruple[b->catbl[b->quad_count - 1]->opcode] & OPA_ENDS_BLOCK) != 0;
}

int generate_versioning_test(lopt* l)
{
    method_compile_context* m = l->context;
    if (!require_stack_lopt(DEPTH_MAX + 1, l))
        return 0;
    // Depth first: a test's successor exists before its own blocks are wired.
    u4 count = 0;
    for (versioning_test* t = l->first_test; t != nullptr; t = t->next_test)
        count++;
    for (u4 i = count; i > 0; i--) {
        versioning_test* t = l->first_test;
        for (u4 j = 1; j < i; j++)
            t = t->next_test;
        if (!generate_test_blocks(t, m, l))
            return 0;
        for (u4 k = 0; k < t->block_count; k++) {
            bbattr* next = k + 1 < t->block_count ? t->blocks[k + 1]
                           : t->next_test != nullptr ? t->next_test->blocks[0] : nullptr;
            t->successor_pairs[2 * k] = next;
            t->blocks[k]->succ_count = vtest_block_branches(t, k) ? 2 : 1;
        }
    }
    return 1;
}
