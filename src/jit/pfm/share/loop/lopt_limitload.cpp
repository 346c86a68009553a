// A loop limit loaded from an int array or an array's length, kept in a
// local of its own when generate_precise_linfo (lopt_linfo.cpp) copies a
// level's controller to its bottom.
//
// `for (k = row[r]; k < row[r + 1]; k++)` tests against an element of an int
// array, `for (i = 0; i < a.length; i++)` against the length of an array.
// When the level can change neither the element nor what names it (a length
// never changes: only the array's local must stay),
// the header is copied to the bottom like any other controller: the guard
// left in front of the loop loads the element at the first test, where the
// loop would have loaded it (a null array or an index out of range raises
// there, in the same state), and keeps it in a fresh local, which the copy at
// the bottom tests instead of loading the element again.  The loop optimizer
// finds a limit in a local the loop does not write, so the loop gets its trip
// count and its fast version.
//
// The header must compute nothing but the test: pushes of locals and int
// constants, adds and subtracts, the one int element or length load and the
// compare.  The locals the load reads (the array and those of the index) are
// written nowhere in the level, and the level holds no local copy whose
// target the scan cannot name and no subroutine call; for an element, the
// level also writes no int array and runs no code that could: no int or
// generic element store, no call, monitor, allocation, array copy or class
// initialization.
#include <string.h>

#include "base/base.h"
#include "dataflow/dataflow.h"
#include "frontend/frontend.h"
#include "frontend/qgen.h"
#include "loop/loop.h"
#include "loop/lopt_linfo.h"

namespace {

// An instruction that resolves a reference when it first runs, or reads or
// writes a static field of a class not initialized yet: either may run a
// class initializer (fault mended: a loop whose first trip read a static
// field of a class whose initializer lowered the limit element kept the
// limit loaded before it).
bool may_run_initializer(const quadruple* q)
{
    if (quad_unresolved(q))
        return true;
    if (q->opcode < OPC_IGETSTATIC || q->opcode > OPC_APUTSTATIC)
        return false;
    const auto* fb = reinterpret_cast<const fieldblock*>(q->aux);
    return fb == nullptr || fb->clazz == nullptr || !(fb->clazz->state & CS_INITIALIZED);
}

// A local copy or move, whose target `level_writes_local` does not name, or
// a subroutine call.  (A monitor entry writes a lock slot the scan does not
// name either; those slots are fresh for each body and no header reads them.)
bool copies_local(u1 opcode)
{
    switch (opcode) {
    case OPC_JSR: case OPC_PSTORE:
    case OPC_IARGCOPY: case OPC_FARGCOPY: case OPC_LARGCOPY: case OPC_DARGCOPY: case OPC_AARGCOPY:
    case OPC_ILOCALCOPY: case OPC_FLOCALCOPY: case OPC_LLOCALCOPY: case OPC_DLOCALCOPY: case OPC_ALOCALCOPY:
    case OPC_IMOVE: case OPC_FMOVE: case OPC_LMOVE: case OPC_DMOVE: case OPC_AMOVE:
        return true;
    default:
        return false;
    }
}

bool level_copies_locals(const loopattribute* a)
{
    for (u4 j = 0; j < a->block_count; j++) {
        const bbattr* b = a->blocks[j];
        for (u4 i = 0; i < b->quad_count; i++)
            if (copies_local(b->catbl[i]->opcode))
                return true;
    }
    return false;
}

// The level may write an int array, or a local the scan cannot name, or
// run a class initializer.
bool level_may_change_elements(const loopattribute* a)
{
    for (u4 j = 0; j < a->block_count; j++) {
        const bbattr* b = a->blocks[j];
        for (u4 i = 0; i < b->quad_count; i++) {
            if (copies_local(b->catbl[i]->opcode))
                return true;
            switch (b->catbl[i]->opcode) {
            case OPC_IASTORE: case OPC_XASTORE: case OPC_MEMOP2_I: case OPC_MEMOP2_L: case OPC_MEMOP2_X:
            case OPC_ARRAYCOPY: case OPC_MEMSET: case OPC_MONITOR: case OPC_SYNCENTER: case OPC_SYNCEXIT:
            case OPC_ICALL: case OPC_LCALL: case OPC_FCALL: case OPC_DCALL: case OPC_ACALL: case OPC_VCALL:
            case OPC_CALL_MARK: case OPC_NEW: case OPC_NEWARRAY: case OPC_ANEWARRAY: case OPC_MULTIANEWARRAY:
            case OPC_CLINIT:
                return true;
            case OPC_OTHER: {
                u2 kind = quad_kind_nibble(b->catbl[i]);
                if (kind != OTHER_NOP && kind != OTHER_NOP_DELETED)
                    return true;
                break;
            }
            default:
                if (may_run_initializer(b->catbl[i]))
                    return true;
                break;
            }
        }
    }
    return false;
}

// The level writes the local (a two-word store writes the next one too).
bool level_writes_local(const loopattribute* a, u4 local)
{
    for (u4 j = 0; j < a->block_count; j++) {
        const bbattr* b = a->blocks[j];
        for (u4 i = 0; i < b->quad_count; i++) {
            const quadruple* q = b->catbl[i];
            switch (q->opcode) {
            case OPC_ISTORE: case OPC_FSTORE: case OPC_ASTORE: case OPC_IINC:
                if (q->op == local)
                    return true;
                break;
            case OPC_LSTORE: case OPC_DSTORE: case OPC_XSTORE:
                if (q->op == local || q->op + 1u == local)
                    return true;
                break;
            default:
                break;
            }
        }
    }
    return false;
}

} // namespace

// The header of level a tests against an int element or an array length
// that the level cannot change (see above).  *first and *load: the positions
// in the header of the instruction that pushes the load's array and of the
// load itself.
bool limit_element_header(method_compile_context* m, const loopattribute* a, s4* first, s4* load_at)
{
    const bbattr* h = m->bb_table[a->entry_id];
    if (h->quad_count < 2 || last_quad(h)->opcode != OPC_IFCMP)
        return false;
    s4 load = -1;
    for (u4 i = 0; i + 1 < h->quad_count; i++) {
        const quadruple* q = h->catbl[i];
        switch (q->opcode) {
        case OPC_ILOAD: case OPC_ICONST: case OPC_ALOAD:
            break;
        case OPC_IOP2:
            if (q->op != QOP_ADD && q->op != QOP_SUB)
                return false;
            break;
        case OPC_IALOAD: case OPC_ARRAYLENGTH:
            if (load >= 0)
                return false;
            load = static_cast<s4>(i);
            break;
        case OPC_OTHER:
            if (quad_kind_nibble(q) != OTHER_NOP && quad_kind_nibble(q) != OTHER_NOP_DELETED)
                return false;
            break;
        default:
            return false;
        }
    }
    if (load < 0)
        return false;
    bool length = h->catbl[load]->opcode == OPC_ARRAYLENGTH;
    if (length ? level_copies_locals(a) : level_may_change_elements(a))
        return false;
    // The load's operands: the instructions before it back to where the
    // array (and an element's index) were pushed.
    s4 need = length ? 1 : 2;
    for (s4 i = load - 1; i >= 0 && need > 0; i--) {
        const quadruple* q = h->catbl[i];
        switch (q->opcode) {
        case OPC_ILOAD: case OPC_ALOAD:
            if (level_writes_local(a, q->op))
                return false;
            need--;
            break;
        case OPC_ICONST:
            need--;
            break;
        case OPC_IOP2:
            need++;
            break;
        default:
            break;
        }
        *first = i;
    }
    *load_at = load;
    return need == 0;
}

namespace {

// A local no block of the method uses yet: above the method's locals and
// above those of every inlined body.  The method's count takes it in.
u2 take_fresh_local(method_compile_context* m)
{
    s4 top = m->local_count;
    for (u4 i = 1; i + 1 < m->bb_count; i++) {
        const bbattr* b = m->bb_table[i];
        if (b == nullptr)
            continue;
        s4 locals = bb_local_base(b) + static_cast<int16_t>(b->local_count);
        if (locals > top)
            top = locals;
    }
    m->local_count = static_cast<u2>(top + 1);
    return static_cast<u2>(top);
}

quadruple* new_local_access(method_compile_context* m, const quadruple* like, u1 opcode, u2 local)
{
    auto* q = static_cast<quadruple*>(jit_wmem_alloc(m->pool1, sizeof(quadruple)));
    if (q == nullptr)
        return nullptr;
    quad_clear_fresh(q, quad_source_pc(like));
    q->body = like->body;
    q->opcode = opcode;
    q->op = local;
    return q;
}

} // namespace

// The limit gets a local of its own: the guard in front stores the element
// it loaded there (and tests the stored value), and the copy at the bottom
// tests that local instead of loading the element again.  The level writes
// neither the element nor the local, so the limit is invariant.  false when
// out of memory (nothing changed then).
bool keep_limit_in_local(method_compile_context* m, bbattr* guard, bbattr* copy, s4 first, s4 load)
{
    const quadruple* element = guard->catbl[load];
    u4 n = guard->quad_count, dropped = static_cast<u4>(load - first);
    auto* front = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (n + 2) * sizeof(quadruple*)));
    auto* back = static_cast<quadruple**>(jit_wmem_alloc(m->pool1, (n - dropped) * sizeof(quadruple*)));
    if (front == nullptr || back == nullptr)
        return false;
    u2 local = take_fresh_local(m);
    quadruple* store = new_local_access(m, element, OPC_ISTORE, local);
    quadruple* reload = new_local_access(m, element, OPC_ILOAD, local);
    quadruple* use = new_local_access(m, element, OPC_ILOAD, local);
    if (store == nullptr || reload == nullptr || use == nullptr) {
        m->local_count--;
        return false;
    }
    u4 f = 0;
    for (u4 i = 0; i < n; i++) {
        front[f++] = guard->catbl[i];
        if (i == static_cast<u4>(load)) {
            front[f++] = store;
            front[f++] = reload;
        }
    }
    u4 c = 0;
    for (u4 i = 0; i < n; i++) {
        if (i == static_cast<u4>(first))
            back[c++] = use;
        else if (i < static_cast<u4>(first) || i > static_cast<u4>(load))
            back[c++] = copy->catbl[i];
    }
    guard->catbl = front;
    guard->quad_count = f;
    copy->catbl = back;
    copy->quad_count = c;
    m->total_quad_count = m->total_quad_count + 2 - dropped;
    return true;
}

