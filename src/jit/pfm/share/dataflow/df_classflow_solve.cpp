// Class flow: the entry facts and the solve (see df_classflow.cpp).  The
// union problem over the blocks' effect programs: a local's classes at a
// block's entry are the union of those at its predecessors' exits, and a
// handler starts with any class for every local.
#include <stdlib.h>
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "frontend/qgen.h"
#include "dataflow/df_bcanalyses.h"
#include "dataflow/df_bcstack.h"
#include "frontend/frontend.h"
#include "dataflow/df_classflow.h"
#include "dataflow/df_fixpoint.h"

namespace classflow {

void classflow_entry_facts(method_compile_context* m, classflow_state* s)
{
    methodblock* mb = m->mb;
    if (mb == nullptr || mb->signature == nullptr)
        return;
    s->block = 0;
    u4 local = 0;
    if (!(mb->access & ACC_STATIC)) {
        classblock* cb = mb->clazz;
        if (cb != nullptr)
            give_class(m, s, 0, intern(m, s, classflow_class_entry{cb, cb->name, text_length(cb->name), CK_DECLARED}));
        local = 1;
    }
    const char* p = strchr(mb->signature, '(');
    if (p == nullptr)
        return;
    p++;
    while (*p != 0 && *p != ')') {
        const char* start = p;
        switch (*p) {
        case 'D': case 'J':
            local += 2;
            p++;
            continue;
        case 'L': {
            const char* end = strchr(p, ';');
            if (end == nullptr)
                return;
            give_class(m, s, local, intern(m, s, classflow_class_entry{nullptr, start, static_cast<u4>(end - start + 1), CK_DECLARED}));
            local++;
            p = end + 1;
            continue;
        }
        case '[': {
            while (*p == '[')
                p++;
            const char* end = p;
            if (*p == 'L') {
                end = strchr(p, ';');
                if (end == nullptr)
                    return;
            }
            if (*end == 0)
                return;
            give_class(m, s, local, intern(m, s, classflow_class_entry{nullptr, start, static_cast<u4>(end - start + 1), CK_DECLARED}));
            local++;
            p = end + 1;
            continue;
        }
        default:
            local++;
            p++;
            continue;
        }
    }
}

// OUT = IN, then the block's effects.  1 when an OUT set changed.
int classflow_transfer(method_compile_context* m, classflow_state* s, u4 block)
{
    classflow_block_record* r = &s->blocks[block];
    u8* sets = r->sets;
    s4 n = s->ntracked;
    u8 kept[64];
    u8* old = n <= 64 ? kept : static_cast<u8*>(jit_wmem_alloc(m->pool2, 8u * static_cast<u4>(n)));
    if (old == nullptr)
        return 0;
    for (s4 t = 0; t < n; t++) {
        old[t] = sets[2 * t + 1];
        sets[2 * t + 1] = sets[2 * t];
    }
    for (u4 k = 0; k < r->length;) {
        const u1* e = r->effects + k;
        u4 dest = get16(e + 1);
        if (e[0] == E_CLASS) {
            if (dest < static_cast<u4>(n))
                sets[2 * dest + 1] = ABIT_llshr[e[3] & 63];
            k += 4;
        } else if (e[0] == E_COPY) {
            u4 src = get16(e + 3);
            if (dest < static_cast<u4>(n) && src < static_cast<u4>(n))
                sets[2 * dest + 1] = sets[2 * src + 1];
            k += 5;
        } else {
            u4 src = get16(e + 3);
            if (dest < static_cast<u4>(n) && src < static_cast<u4>(n))
                sets[2 * dest + 1] = ABIT_llshr[element_class(m, s, sets[2 * src + 1], e[5])];
            k += 6;
        }
    }
    for (s4 t = 0; t < n; t++)
        if (old[t] != sets[2 * t + 1])
            return 1;
    return 0;
}

// Exception handlers are entered with whatever the try region left.
bool handler_entry(const method_compile_context* m, u4 block)
{
    if (m->bb_table[block]->flags & BB_HANDLER)
        return true;
    const bbattr* e = m->bb_table[0];
    for (u4 k = 1; k < e->succ_count; k++)
        if (bb_succ_block(e->succ[k]) == block)
            return true;
    return false;
}

bool classflow_solve(method_compile_context* m, classflow_state* s)
{
    s4 n = s->ntracked;
    u4 nblocks = m->bb_count;
    if (n <= 0)
        return true;
    u4 bytes = 16u * static_cast<u4>(n) * nblocks;
    auto* all = static_cast<u8*>(jit_wmem_alloc(m->pool2, bytes));
    if (all == nullptr)
        return false;
    memset(all, 0, bytes);
    for (u4 b = 0; b < nblocks; b++)
        s->blocks[b].sets = all + 2u * static_cast<u4>(n) * b;
    for (u4 b = 1; b + 1 < nblocks; b++)
        if (handler_entry(m, b))
            for (s4 t = 0; t < n; t++)
                s->blocks[b].sets[2 * t] = ANY;
    // A block waits while its IN changed since its transfer last ran; its
    // OUT is joined into its successors when the transfer changed it, and
    // on the block's first visit.  IN sets only grow, so joining an OUT that
    // has not changed since would change nothing; and a transfer is a
    // function of IN alone (the classes it interns are found again on a
    // rerun), so rerunning one whose IN has not changed would give the OUT it
    // already has.
    auto* flags = static_cast<u1*>(jit_wmem_alloc(m->pool2, nblocks));
    if (flags == nullptr)
        return false;
    u4 exit_id = nblocks - 1;
    fixpoint_order order{m->dfs_array, 0, m->dfs_count, false};
    fixpoint_worklist work;
    fixpoint_start(&work, flags, nblocks, order);
    fixpoint_solve(&work, order, [&](u4 id) {
        bbattr* b = m->bb_table[id];
        if (id == exit_id || (b->flags & BB_DEAD))
            return;
        bool changed = classflow_transfer(m, s, id) != 0;
        // A block flagged so (the interpreter's transfer entry) passes nothing on.
        if ((b->flags2 & BB2_ENDS_IN_BRANCH) || (!changed && work.sweep != 1))
            return;
        const u8* out = s->blocks[id].sets;
        for (u4 k = b->succ_count; k-- > 0;) {
            u4 t = bb_succ_block(b->succ[k]);
            if (t >= nblocks || t == exit_id)
                continue;
            u8* in = s->blocks[t].sets;
            for (s4 x = 0; x < n; x++) {
                u8 joined = in[2 * x] | out[2 * x + 1];
                if (joined != in[2 * x]) {
                    in[2 * x] = joined;
                    fixpoint_wake(&work, t);
                }
            }
        }
    });
    return true;
}

// Whether the method has an invocation instruction.  The compile context's
// count is made later, by quadruple generation; until then the blocks are
// searched.

} // namespace classflow
