// The value flow of a loop version's DAG: liveness at the loop's entry and
// exits, the special DAG nodes (merges, side-effect anchors, external
// definitions and uses), and the evaluation that links every use of a
// variable to its reaching definition.
//
// Variables of a loop are numbered: the method's locals 0 .. L-1, then the
// operand-stack slots L .. L+S-1.  A two-word value (long or double) takes
// its number and the next; it is linked through its first number.
//
// Requires the PDG of lopt_pdg.cpp (nodes, reverse postorder, intervals,
// statements of DAG nodes) and the live-variable sets of the quadruple
// passes on the blocks.  `eval_dag_nodes_dataflow` sketch: every interval's
// head gets one merge per variable the interval defines and that is live
// into the head; the entry pad gets an external definition per local live
// into the loop; a walk in reverse postorder carries a table of reaching
// definitions per node (a join of differing definitions makes a merge),
// links each use to its definition, and finally links the merges' operands
// to what their predecessors hold and every local live after the loop to an
// external-use node.
#include <string.h>

#include "dataflow/dataflow.h"
#include "dataflow/df_records.h"
#include "base/base.h"
#include "frontend/bb.h"
#include "frontend/quad.h"
#include "loop/lopt_dag.h"

namespace {

constexpr u4 LIVE_EXTRA_SLOTS = 3;   // the liveness run's variables beyond the locals

u4 local_vars(method_compile_context* m) { return m->local_count; }

// Bit `var` of a block's live set as the liveness run left it (one 64-bit
// word in place for up to 64 variables, else word 0 points to the words;
// item 0 is the top bit of a word).
bool block_live(method_compile_context* m, const u4* field, u4 var)
{
    u4 nvars = m->local_count + LIVE_EXTRA_SLOTS;
    if (var >= nvars)
        return false;
    if (nvars <= static_cast<u4>(DF_WORD_ITEMS)) {
        u8 word = field[0] | static_cast<u8>(field[1]) << 32;
        return df_test(word, var);
    }
    const u8* words = reinterpret_cast<const u8*>(field[0]);
    return words != nullptr && df_vtest(words, var);
}

u4* new_live_set(version_info* v, method_compile_context* m)
{
    auto* s = static_cast<u4*>(jit_wmem_alloc(lopt_work_pool(m), v->live_words * 4 + 4));
    if (s != nullptr)
        memset(s, 0, v->live_words * 4 + 4);
    return s;
}

void live_from_block(version_info* v, method_compile_context* m, u4* set, const u4* field)
{
    u4 locals = local_vars(m);
    for (u4 i = 0; i < locals && i < v->var_count; i++)
        if (block_live(m, field, i))
            set[i >> 5] |= 1u << (i & 31);
}

// The driver's liveness run left no block sets.
bool liveness_missing(const version_info* v)
{
    return v->owner != nullptr && v->owner->method_state != nullptr
           && (v->owner->method_state->flags & MLOPT_NO_LIVENESS) != 0;
}

bool live(const u4* set, u4 var) { return set != nullptr && (set[var >> 5] >> (var & 31) & 1); }

void prepare_vars(version_info* v, method_compile_context* m)
{
    if (v->var_count == 0) {
        v->var_count = m->local_count + m->max_stack;
        v->live_words = (v->var_count + 31) / 32;
    }
}

bool two_word_kind(u1 kind_byte)
{
    u1 t = kind_byte & 0xF0;
    return t == 0x30 || t == 0x40;
}

u4 merge_type(u4 subkind)
{
    switch (subkind & 0xF0) {
    case 0x20: return LTYPE_REF;
    case 0x30: return LTYPE_LONG;
    case 0x40: return LTYPE_DOUBLE;
    case 0x50: return LTYPE_FLOAT;
    case 0x60: return LTYPE_OTHER;
    default: return 0;
    }
}

// The variable an operand names, or ~0 for none (constants, immediates, ...).
u4 variable_of(method_compile_context* m, const quad_operand& o, u4 var_count)
{
    u1 kind = o.kind & QK_KIND_MASK;
    u4 var = ~0u;
    if (kind == QK_VARIABLE)
        var = o.number;
    else if (kind == QK_ARGUMENT)
        var = m->local_count + (o.number & 0xFF);
    return var < var_count ? var : ~0u;
}

// The variable a node defines, or ~0.
u4 defined_variable(method_compile_context* m, const dag_node* n, u4 var_count)
{
    if (!(n->flags & (DAGN_DEF_LOCAL | DAGN_DEF_STACK)) || n->result == nullptr)
        return ~0u;
    return variable_of(m, n->result->operand, var_count);
}

bool defines_two_words(const dag_node* n) { return n->result != nullptr && two_word_kind(n->result->operand.kind); }

int add_link(version_info* v, method_compile_context* m, dag_link** list, dag_node* target, u2 index, u2 flags)
{
    dag_link* l = create_dag_link(v, m);
    if (l == nullptr)
        return 0;
    l->target = target;
    l->index = index;
    l->flags = flags;
    *list = concat_dag_link(*list, l);
    return 1;
}

// The walk's state: reaching definitions per PDG node (final tables).
struct flow {
    version_info* v;
    method_compile_context* m;
    u4 vars;
    dag_node*** out;            // by node id: the table at the node's end
    dag_node** extdef;          // by variable
    dag_node** overwritten;     // by node number: the definition the node replaced in its table
    u4 overwritten_count;
};

dag_node* external_definition(flow& f, u4 var, u1 kind_byte)
{
    if (f.extdef[var] != nullptr)
        return f.extdef[var];
    u4 locals = local_vars(f.m);
    dag_node* n = generate_extdef_dag_node(f.v, f.m, var < locals ? var : var - locals, kind_byte);
    if (n != nullptr && var >= locals) {
        // An operand-stack slot that the loop reads before writing it.
        n->flags = (n->flags & ~DAGN_DEF_LOCAL) | DAGN_DEF_STACK;
        n->result->operand.kind = static_cast<u1>((n->result->operand.kind & 0xF0) | QK_ARGUMENT);
    }
    f.extdef[var] = n;
    return n;
}

int link_use(flow& f, dag_node* def, dag_node* use, u2 index, u2 flags)
{
    if (def->opcode == DAGOP_EXTDEF || def->opcode == DAGOP_EXTDEF_FFFF || def->opcode == DAGOP_EXTDEF_FFFE)
        return connect_ext_def_dag_link(f.v, f.m, def, use, index);
    return connect_du_dag_link(f.v, f.m, def, use, index, flags);
}

void define(dag_node** table, u4 var, u4 vars, dag_node* n)
{
    table[var] = n;
    if (defines_two_words(n) && var + 1 < vars)
        table[var + 1] = n;
}

// The variables an interval defines.
void interval_defs(flow& f, pdg_itvl* it, u4* defs)
{
    for (u4 j = 0; j < it->node_count; j++)
        for (pdg_statement* s = it->nodes[j]->statements; s != nullptr; s = s->next)
            for (u4 k = 0; k < s->count; k++) {
                dag_node* n = s->nodes[k];
                u4 var = defined_variable(f.m, n, f.vars);
                if (var == ~0u)
                    continue;
                defs[var >> 5] |= 1u << (var & 31);
                if (defines_two_words(n) && var + 1 < f.vars)
                    defs[(var + 1) >> 5] |= 1u << ((var + 1) & 31);
            }
}

u4 pred_count(const pdg_node* n)
{
    u4 c = 0;
    for (pdg_link* p = n->preds; p != nullptr; p = p->next)
        c++;
    return c;
}

// The kind byte (category and sub-kind) a merge of `var` takes from a definition.
u1 kind_byte_of(const dag_node* def, u4 var, u4 locals)
{
    u1 sub = def->result != nullptr ? def->result->operand.kind & 0xF0 : 0;
    return static_cast<u1>(sub | (var < locals ? QK_VARIABLE : QK_ARGUMENT));
}

// Step 2: merges at interval heads.
int make_head_merges(flow& f, u1* merged)
{
    u4 words = (f.vars + 31) / 32;
    u4 locals = local_vars(f.m);
    for (pdg_itvl* i = f.v->intervals; i != nullptr; i = i->next) {
        lopt_scratch_reset(f.v);
        auto* defs = static_cast<u4*>(lopt_scratch_alloc(f.v, f.m, words * 4));
        if (defs == nullptr)
            return 0;
        memset(defs, 0, words * 4);
        interval_defs(f, i, defs);
        for (pdg_itvl* j = i; j != nullptr; j = j->next) {
            pdg_node* head = j->header;
            dag_list* merges = nullptr;
            u4 preds = pred_count(head);
            for (u4 var = 0; var < f.vars; var++) {
                if (!live(defs, var) || merged[head->id * f.vars + var])
                    continue;
                // Sub-kind of the variable: from a definition in the interval.
                u1 kind = static_cast<u1>(var < locals ? QK_VARIABLE : QK_ARGUMENT);
                bool wide = false, starts_here = false;
                for (u4 k = 0; k < i->node_count && !wide; k++)
                    for (pdg_statement* s = i->nodes[k]->statements; s != nullptr; s = s->next)
                        for (u4 q = 0; q < s->count; q++)
                            if (defined_variable(f.m, s->nodes[q], f.vars) == var && s->nodes[q]->opcode != DAGOP_MERGE) {
                                kind = kind_byte_of(s->nodes[q], var, locals);
                                wide = defines_two_words(s->nodes[q]);
                                starts_here = true;
                            }
                // Only the second word of a long or double defined here: the
                // merge of its first word covers it.  The word above counts
                // for liveness only when the value here is two words wide.
                if (!starts_here)
                    continue;
                bool second_live = wide && var + 1 < f.vars && live(head->live_in, var + 1);
                if (!live(head->live_in, var) && !second_live)
                    continue;
                dag_node* mg = generate_merge_dag_node(f.v, f.m, var < locals ? var : var - locals,
                                                       kind & QK_KIND_MASK, kind & 0xF0, preds);
                dag_list* e = mg != nullptr ? create_dag_list(f.v, f.m, mg) : nullptr;
                if (e == nullptr)
                    return 0;
                merges = concat_dag_list(merges, e);
                merged[head->id * f.vars + var] = 1;
                if (wide && var + 1 < f.vars)
                    merged[head->id * f.vars + var + 1] = 1;
            }
            if (merges != nullptr && !insert_merge_into_pdg_node(f.v, f.m, head, merges))
                return 0;
        }
    }
    lopt_scratch_reset(f.v);
    return 1;
}

// The table a node starts with: its forward predecessors' tables joined.
int join_predecessors(flow& f, pdg_node* x, dag_node** table, const u1* merged)
{
    u4 locals = local_vars(f.m);
    bool first = true;
    for (pdg_link* p = x->preds; p != nullptr; p = p->next) {
        if (p->flags & PDGL_BACK)
            continue;
        dag_node** in = f.out[p->target->id];
        if (in == nullptr)
            continue;
        if (first) {
            memcpy(table, in, f.vars * sizeof(dag_node*));
            first = false;
            continue;
        }
        for (u4 var = 0; var < f.vars; var++)
            if (table[var] != in[var])
                table[var] = reinterpret_cast<dag_node*>(~static_cast<uintptr_t>(0));   // differ
    }
    dag_node* const differ = reinterpret_cast<dag_node*>(~static_cast<uintptr_t>(0));
    dag_list* merges = nullptr;
    u4 preds = pred_count(x);
    for (u4 var = 0; var < f.vars; var++) {
        if (table[var] != differ)
            continue;
        // A long or double is merged at its first word and takes its
        // second word with it; the second word alone is never merged.  The
        // second word of the variable below must not stand for this one
        // either: that left the value here unmerged (or merged under the
        // wrong number), and its stores inside the loop were dropped.
        dag_node* some = nullptr;
        bool second_word = false, wide = false;
        for (pdg_link* p = x->preds; p != nullptr; p = p->next) {
            dag_node* d = !(p->flags & PDGL_BACK) && f.out[p->target->id] != nullptr ? f.out[p->target->id][var] : nullptr;
            if (d == nullptr)
                continue;
            if (some == nullptr)
                some = d;
            if (defines_two_words(d)) {
                u4 start = variable_of(f.m, d->result->operand, f.vars);
                second_word = second_word || start + 1 == var;
                wide = wide || start == var;
            }
        }
        bool is_live = live(x->live_in, var) || (wide && var + 1 < f.vars && live(x->live_in, var + 1));
        if (second_word || !is_live || merged[x->id * f.vars + var]) {
            table[var] = nullptr;
            continue;
        }
        // Category and sub-kind from the incoming definitions.
        u1 kind = some != nullptr ? kind_byte_of(some, var, locals)
                                  : static_cast<u1>(var < locals ? QK_VARIABLE : QK_ARGUMENT);
        dag_node* mg = generate_merge_dag_node(f.v, f.m, var < locals ? var : var - locals, kind & QK_KIND_MASK,
                                               kind & 0xF0, preds);
        dag_list* e = mg != nullptr ? create_dag_list(f.v, f.m, mg) : nullptr;
        if (e == nullptr)
            return 0;
        merges = concat_dag_list(merges, e);
        define(table, var, f.vars, mg);
    }
    for (u4 var = 0; var < f.vars; var++)
        if (table[var] == differ)
            table[var] = nullptr;
    if (merges != nullptr && !insert_merge_into_pdg_node(f.v, f.m, x, merges))
        return 0;
    return 1;
}

// Links the value arguments of one node to the table and enters its definition.
int walk_node(flow& f, dag_node* n, dag_node** table)
{
    if (n->opcode != DAGOP_MERGE) {
        for (u4 i = 0; i < n->arg_count; i++) {
            u4 var = variable_of(f.m, n->args[i].operand, f.vars);
            if (var == ~0u)
                continue;
            dag_node* def = table[var];
            if (def == nullptr)
                def = table[var] = external_definition(f, var, n->args[i].operand.kind);
            if (def == nullptr || !link_use(f, def, n, static_cast<u2>(i), 0))
                return 0;
        }
    }
    u4 var = defined_variable(f.m, n, f.vars);
    if (var != ~0u) {
        // Readers of the value this node overwrites, in its statement, stay
        // before it: the scheduler otherwise moved `i = i + 1` above a read
        // of the old i.  A definition in between that nothing reads (`v = i`
        // overwritten by `v = i + 1` in the same statement) is dropped by the
        // scheduler together with its order links, so the readers of the
        // values it overwrote in turn are ordered before this node as well;
        // without that, `v + (v = i) + (v++ - v)` read the new v as the old.
        dag_node* before = table[var];
        for (dag_node* d = before; d != nullptr && d->result != nullptr;) {
            for (dag_link* l = d->result->links; l != nullptr; l = l->next) {
                dag_node* u = l->target;
                if ((l->flags & (DAGL_BACK | DAGL_ORDER_A | DAGL_ORDER_B)) || u == n || u->statement != n->statement
                    || u->number > n->number)
                    continue;
                if (!connect_ud_dag_link(f.v, f.m, u, n, 0))
                    return 0;
            }
            // Readers of an older value lie in an earlier statement once the
            // definition that replaced it does; statements keep their order.
            if (d->statement != n->statement || d->number >= f.overwritten_count)
                break;
            d = f.overwritten[d->number];
        }
        if (n->number < f.overwritten_count)
            f.overwritten[n->number] = before;
        define(table, var, f.vars, n);
    }
    return 1;
}

// Step 5: merge operands, operand i for predecessor link i.
int link_merge_operands(flow& f, pdg_node* x)
{
    for (pdg_statement* s = x->statements; s != nullptr; s = s->next)
        for (u4 k = 0; k < s->count; k++) {
            dag_node* mg = s->nodes[k];
            if (mg->opcode != DAGOP_MERGE)
                continue;
            u4 var = variable_of(f.m, mg->result->operand, f.vars);
            u4 i = 0;
            for (pdg_link* p = x->preds; p != nullptr && i < mg->arg_count; p = p->next, i++) {
                dag_node** in = f.out[p->target->id];
                dag_node* def = in != nullptr ? in[var] : nullptr;
                if (def == nullptr)
                    def = external_definition(f, var, mg->result->operand.kind);
                if (def == nullptr)
                    return 0;
                u2 flags = (p->flags & PDGL_BACK) ? DAGL_BACK : 0;
                if (!link_use(f, def, mg, static_cast<u2>(i), flags))
                    return 0;
            }
        }
    return 1;
}

// Step 6: locals live after the loop, from each exit source.
int link_exit_uses(flow& f)
{
    u4 locals = local_vars(f.m);
    for (pdg_list* e = f.v->exit_sources; e != nullptr; e = e->next) {
        pdg_node* x = e->item;
        dag_node** table = f.out[x->id];
        if (table == nullptr)
            continue;
        for (u4 var = 0; var < locals && var < f.vars; var++) {
            if (!live(x->live_out, var))
                continue;
            dag_node* def = table[var];
            if (def == nullptr || def->opcode == DAGOP_EXTDEF || def->opcode == DAGOP_EXTDEF_FFFF
                || def->opcode == DAGOP_EXTDEF_FFFE)
                continue;
            if (var > 0 && table[var - 1] == def && defines_two_words(def))
                continue;       // the second word of a value already used
            dag_node* use = create_dag_node(f.v, f.m);
            if (use == nullptr)
                return 0;
            use->opcode = DAGOP_EXTUSE;
            use->number = f.v->dag_node_count++;
            use->args = create_dag_arg(f.v, f.m, 1);
            if (use->args == nullptr)
                return 0;
            use->arg_count = 1;
            use->args[0].operand = def->result->operand;
            use->aux = x;
            f.v->extuses = concat_dag_node(f.v->extuses, use);
            if (!connect_ext_use_dag_link(f.v, f.m, def, use, 0))
                return 0;
        }
    }
    return 1;
}

// Whether a node takes part in the order of memory effects.
bool memory_ordered(const dag_node* n)
{
    if (n->opcode >= OPC_COUNT)
        return false;
    // A bound check has no result: outside the chain the scheduler saw no
    // user of it and dropped it, and the loop indexed past the array's end.
    // The element-class check of a reference store is another such check
    // (without it a store put an Integer into a String[]).
    if (n->opcode == OPC_SIZECHECK || n->opcode == OPC_SIZECHECK_RANGE || n->opcode == OPC_CLASSTYPECHECK)
        return true;
    // A node that may raise (its quadruple's permission nibble is below
    // 0xF: a division whose divisor may be zero, a cast, a field load
    // through a reference that may be null, ...) keeps its place among the
    // effects even when nothing reads its result: outside the chain the
    // scheduler dropped it, and the exception with it.
    u4 attr = opc_info_quadruple[n->opcode];
    return (attr & (OPA_SIDE_EFFECT | OPA_READS_MEMORY | OPA_MAY_RAISE | OPA_ENDS_BLOCK)) != 0
           || (n->flags & (DAGN_ALONE | DAGN_ALONE_OP | DAGN_ARRAY | DAGN_PERMITS)) != 0;
}

// Chains the node's memory effects in their order and ends the chain in
// the node's anchor.
int order_side_effects(flow& f, pdg_node* x)
{
    dag_node* last = nullptr;
    for (pdg_statement* s = x->statements; s != nullptr; s = s->next)
        for (u4 k = 0; k < s->count; k++) {
            dag_node* n = s->nodes[k];
            if (!memory_ordered(n))
                continue;
            if (last != nullptr && !connect_seff_dag_link(f.v, f.m, last, n, 0))
                return 0;
            last = n;
        }
    dag_node* anchor = generate_side_effect_dag_node(f.v, f.m);
    if (anchor == nullptr || !insert_side_effect_into_pdg_node(f.v, f.m, x, anchor))
        return 0;
    if (last != nullptr && !connect_seff_dag_link(f.v, f.m, last, anchor, 0))
        return 0;
    return 1;
}

} // namespace

// ---- liveness summaries ------------------------------------------------------------

int lopt_live_into_block(method_compile_context* m, bbattr* b, u4 local)
{
    return block_live(m, df_bb_live_in(b), local) ? 1 : 0;
}

int summarize_entry_liveness(version_info* v, method_compile_context* m)
{
    prepare_vars(v, m);
    if (liveness_missing(v)) {
        v->flags |= VERSION_LIVENESS;
        return 1;
    }
    pdg_node* header = nullptr;
    for (pdg_link* l = v->entry->succs; l != nullptr; l = l->next)
        header = l->target;
    if (header == nullptr || header->block == nullptr) {
        v->flags |= VERSION_LIVENESS;
        return 1;
    }
    if ((v->entry->live_in = new_live_set(v, m)) == nullptr)
        return 0;
    live_from_block(v, m, v->entry->live_in, df_bb_live_in(header->block));
    return 1;
}

int copy_liveness(version_info* v, method_compile_context* m)
{
    prepare_vars(v, m);
    for (pdg_node* x = v->nodes; x != nullptr; x = x->next) {
        if (x->block == nullptr)
            continue;
        if ((x->live_in = new_live_set(v, m)) == nullptr)
            return 0;
        live_from_block(v, m, x->live_in, df_bb_live_in(x->block));
    }
    return 1;
}

int summarize_exit_liveness(version_info* v, method_compile_context* m)
{
    prepare_vars(v, m);
    if (liveness_missing(v)) {
        v->flags |= VERSION_LIVENESS;
        return 1;
    }
    for (pdg_list* e = v->exit_sources; e != nullptr; e = e->next) {
        pdg_node* x = e->item;
        if ((x->live_out = new_live_set(v, m)) == nullptr)
            return 0;
        live_from_block(v, m, x->live_out, df_bb_live_out(x->block));
    }
    return 1;
}

// ---- special nodes ------------------------------------------------------------------

dag_node* generate_merge_dag_node(version_info* v, method_compile_context* m, u4 variable, u4 category, u4 subkind,
                                  u4 operand_count)
{
    dag_node* n = create_dag_node(v, m);
    if (n == nullptr)
        return nullptr;
    n->opcode = DAGOP_MERGE;
    n->number = v->dag_node_count++;
    n->flags = (category == QK_ARGUMENT ? DAGN_DEF_STACK : DAGN_DEF_LOCAL) | merge_type(subkind) << DAGN_TYPE_SHIFT;
    n->result = create_dag_arg(v, m, 1);
    n->args = operand_count ? create_dag_arg(v, m, operand_count) : nullptr;
    if (n->result == nullptr || (operand_count && n->args == nullptr))
        return nullptr;
    n->arg_count = operand_count;
    quad_operand o = {};
    o.kind = static_cast<u1>((category & QK_KIND_MASK) | (subkind & 0xF0));
    o.number = static_cast<u2>(variable);
    n->result->operand = o;
    for (u4 i = 0; i < operand_count; i++)
        n->args[i].operand = o;
    return n;
}

dag_node* generate_side_effect_dag_node(version_info* v, method_compile_context* m)
{
    dag_node* n = create_dag_node(v, m);
    if (n == nullptr)
        return nullptr;
    n->opcode = DAGOP_SEFF;
    n->number = v->dag_node_count++;
    n->flags = DAGN_ALONE;
    return n;
}

dag_node* generate_extdef_dag_node(version_info* v, method_compile_context* m, u4 local, u4 subkind)
{
    dag_node* n = create_dag_node(v, m);
    if (n == nullptr)
        return nullptr;
    n->opcode = DAGOP_EXTDEF;
    n->number = v->dag_node_count++;
    n->flags = DAGN_DEF_LOCAL | merge_type(subkind) << DAGN_TYPE_SHIFT;
    n->result = create_dag_arg(v, m, 1);
    if (n->result == nullptr)
        return nullptr;
    n->result->operand.kind = static_cast<u1>(QK_VARIABLE | (subkind & 0xF0));
    n->result->operand.number = static_cast<u2>(local);
    if (local == QUAD_NO_NUMBER)
        n->opcode = DAGOP_EXTDEF_FFFF;
    else if (local == QUAD_NO_NUMBER - 1)
        n->opcode = DAGOP_EXTDEF_FFFE;
    n->next = v->extdefs;
    v->extdefs = n;
    return n;
}

int insert_merge_into_pdg_node(version_info* v, method_compile_context* m, pdg_node* n, dag_list* merges)
{
    u4 count = 0;
    for (dag_list* e = merges; e != nullptr; e = e->next)
        count++;
    pdg_statement* s = create_pdg_statement(v, m);
    dag_node** nodes = s != nullptr ? create_dagn_tbl(v, m, count) : nullptr;
    if (nodes == nullptr)
        return 0;
    u4 k = 0;
    for (dag_list* e = merges; e != nullptr; e = e->next) {
        nodes[k++] = e->item;
        e->item->statement = s;
    }
    s->node = n;
    s->count = count;
    s->nodes = nodes;
    s->next = n->statements;
    if (n->statements != nullptr)
        n->statements->prev = s;
    n->statements = s;
    return 1;
}

int insert_side_effect_into_pdg_node(version_info* v, method_compile_context* m, pdg_node* n, dag_node* anchor)
{
    pdg_statement* s = create_pdg_statement(v, m);
    dag_node** nodes = s != nullptr ? create_dagn_tbl(v, m, 1) : nullptr;
    if (nodes == nullptr)
        return 0;
    nodes[0] = anchor;
    anchor->statement = s;
    s->node = n;
    s->count = 1;
    s->nodes = nodes;
    n->statements = concat_pdg_statement(n->statements, s);
    n->anchor = anchor;
    return 1;
}

// ---- DAG links ---------------------------------------------------------------------------

int connect_du_dag_link(version_info* v, method_compile_context* m, dag_node* def, dag_node* use, u2 index, u2 flags)
{
    return add_link(v, m, &use->args[index].links, def, index, flags)
           && add_link(v, m, &def->result->links, use, index, flags);
}

int connect_ext_def_dag_link(version_info* v, method_compile_context* m, dag_node* extdef, dag_node* use, u2 index)
{
    return connect_du_dag_link(v, m, extdef, use, index, DAGL_EXTERNAL);
}

int connect_ext_use_dag_link(version_info* v, method_compile_context* m, dag_node* def, dag_node* extuse, u2 index)
{
    return connect_du_dag_link(v, m, def, extuse, index, DAGL_EXTERNAL);
}

int connect_ext_du_dag_link(version_info* v, method_compile_context* m, dag_node* extdef, dag_node* use, u2 index)
{
    return connect_du_dag_link(v, m, extdef, use, index, DAGL_EXTERNAL);
}

// `later` redefines what `first` defined: the link sits in both results'
// redefinition lists (the mirror points back).
int connect_dd_dag_link(version_info* v, method_compile_context* m, dag_node* first, dag_node* later, u2 flags)
{
    return add_link(v, m, &first->result->links2, later, 0, static_cast<u2>(flags | DAGL_ORDER_A))
           && add_link(v, m, &later->result->links2, first, 0, static_cast<u2>(flags | DAGL_ORDER_A));
}

// `use` reads a value that `def` overwrites afterwards.
int connect_ud_dag_link(version_info* v, method_compile_context* m, dag_node* use, dag_node* def, u2 flags)
{
    return add_link(v, m, &use->seff_succs, def, 0, static_cast<u2>(flags | DAGL_ORDER_B))
           && add_link(v, m, &def->seff_preds, use, 0, static_cast<u2>(flags | DAGL_ORDER_B));
}

int connect_seff_dag_link(version_info* v, method_compile_context* m, dag_node* first, dag_node* later, u2 flags)
{
    return add_link(v, m, &first->seff_succs, later, 0, flags) && add_link(v, m, &later->seff_preds, first, 0, flags);
}

// ---- value flow -------------------------------------------------------------------------------

int eval_dag_nodes_dataflow(version_info* v, method_compile_context* m)
{
    prepare_vars(v, m);
    if (v->pdg_node_count == 0 || v->rpo_count == 0 || v->dag_node_count == 0 || v->var_count == 0)
        return 1;
    flow f;
    f.v = v;
    f.m = m;
    f.vars = v->var_count;
    work_pool* pool = lopt_work_pool(m);
    u4 n = v->pdg_node_count;
    f.out = static_cast<dag_node***>(jit_wmem_alloc(pool, n * sizeof(dag_node**)));
    f.extdef = static_cast<dag_node**>(jit_wmem_alloc(pool, f.vars * sizeof(dag_node*)));
    auto* merged = static_cast<u1*>(jit_wmem_alloc(pool, n * f.vars));
    if (f.out == nullptr || f.extdef == nullptr || merged == nullptr)
        return 0;
    memset(f.out, 0, n * sizeof(dag_node**));
    memset(f.extdef, 0, f.vars * sizeof(dag_node*));
    memset(merged, 0, n * f.vars);
    // Merges and external definitions made during the walk come after these
    // numbers; they start no statement's chain of definitions.
    f.overwritten_count = v->dag_node_count;
    f.overwritten = static_cast<dag_node**>(jit_wmem_alloc(pool, f.overwritten_count * sizeof(dag_node*) + 4));
    if (f.overwritten == nullptr)
        return 0;
    memset(f.overwritten, 0, f.overwritten_count * sizeof(dag_node*));

    if (!make_head_merges(f, merged))
        return 0;
    // Step 3: locals live into the loop come from the entry pad.
    u4 locals = local_vars(m);
    for (u4 var = 0; var < locals && var < f.vars; var++)
        if (live(v->entry->live_in, var) && external_definition(f, var, 0) == nullptr)
            return 0;

    for (u4 i = 0; i < v->rpo_count; i++) {
        pdg_node* x = v->rpo[i];
        if (x == v->exit)
            continue;
        auto* table = static_cast<dag_node**>(jit_wmem_alloc(pool, f.vars * sizeof(dag_node*)));
        if (table == nullptr)
            return 0;
        memset(table, 0, f.vars * sizeof(dag_node*));
        if (x == v->entry)
            memcpy(table, f.extdef, f.vars * sizeof(dag_node*));
        else if (!join_predecessors(f, x, table, merged))
            return 0;
        for (pdg_statement* s = x->statements; s != nullptr; s = s->next)
            for (u4 k = 0; k < s->count; k++)
                if (!walk_node(f, s->nodes[k], table))
                    return 0;
        f.out[x->id] = table;
    }
    for (u4 i = 0; i < v->rpo_count; i++) {
        pdg_node* x = v->rpo[i];
        if (x != v->entry && x != v->exit && !link_merge_operands(f, x))
            return 0;
    }
    if (!link_exit_uses(f))
        return 0;
    for (u4 i = 0; i < v->rpo_count; i++) {
        pdg_node* x = v->rpo[i];
        if (x->block != nullptr && !order_side_effects(f, x))
            return 0;
    }
    return 1;
}
