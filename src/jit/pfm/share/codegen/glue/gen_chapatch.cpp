// Class-hierarchy patch sites: a call bound directly because the class
// hierarchy shows a single implementation starts its block with a patch
// site; after the body an 11-byte template holds the jump from the site to
// the general path:
//
//   byte 0      L, the length of the jump (2 or 5)
//   1 .. L      EB rel8 or E9 rel32, relative to the site
//   1 + L ..    NOP filler; bytes 6 .. 5 + L receive the site's bytes when
//               it is patched
//
// The site is one 6-byte instruction that does nothing (lea eax, [eax+0]),
// placed after filler so that its first 5 bytes lie in one aligned 8-byte
// word.  While the assumption holds the site runs through it.  When a loaded
// class overrides the method, the class-hierarchy analysis writes the jump
// over the site (CallBackInvalidateCode) with one locked 8-byte
// compare-and-exchange; an assumption that fails already at the end of code
// generation is patched at once.  A thread on any processor, or one preempted
// anywhere in the method, meets either the whole old instruction or the whole
// jump: no instruction boundary lies inside the bytes the jump covers.
// (Fault mended: the site used to be the block's own first instructions,
// rewritten in three steps, so a thread stopped after the first of them
// resumed inside the jump's displacement.)
#include <string.h>

#include "codegen/glue/gen_callsite.h"
#include "base/base.h"
#include "base/options.h"
#include "inline/cha.h"

// Services of the class-hierarchy analysis, absent from the code
// generator's own test binaries (an absent answer counts as "no longer
// bindable": the site takes the general path).
methodblock* IsDirectBind(method_compile_context* m, methodblock* mb);
methodblock* IsDirectBindIntf(method_compile_context* m, methodblock* imb, classblock* receiver, int* kind,
                              methodblock** impl);
int RegistMethodOverrideCodePtr(codegen_context* cg, methodblock* callee, u4 site, u4 patch, methodblock* caller,
                                 u1* code_start);
void cha_reserve_registrations(method_compile_context* m, u4 more);
#pragma weak IsDirectBind
#pragma weak cha_reserve_registrations
#pragma weak IsDirectBindIntf
#pragma weak RegistMethodOverrideCodePtr
#pragma weak orva_cha_lock

namespace {

constexpr u1 GUARD_OPCODE = OPC_CHA_GUARD;
constexpr u1 INTERFACE_GUARD = 5;   // kind nibble of a guard on an interface call

struct cha_list {
    cha_patch_record* head;
    cha_patch_record* tail;
    cha_patch_record* cursor;   // pass 2: the next record to fill
};
static_assert(sizeof(cha_list) == sizeof(method_code_info::cha_lists));

cha_list* list_of(codegen_context* cg) { return reinterpret_cast<cha_list*>(cg->mci->cha_lists); }

bool writing(codegen_context* cg) { return cg->pass == CG_PASS_WRITE; }

// The guard's direct successor (the side the dispatcher links to).
u4 direct_successor(const bbattr* b, const quadruple* g)
{
    u4 which = (g->op & 0xF) == 2 && b->succ_count > 1 ? 1 : 0;
    return b->succ_count != 0 ? b->succ[which] : g->target;
}

u4 other_successor(const bbattr* b, const quadruple* g)
{
    u4 which = (g->op & 0xF) == 2 && b->succ_count > 1 ? 1 : 0;
    return b->succ_count > 1 ? b->succ[1 - which] : g->target;
}

void enter_cha_lock(void)
{
    if (&orva_cha_lock != nullptr && vm.sysMonitorEnter != nullptr && vm.EE != nullptr)
        vm.sysMonitorEnter(orva_sys_thread(vm.EE()), orva_cha_lock);
}

void leave_cha_lock(void)
{
    if (&orva_cha_lock != nullptr && vm.sysMonitorExit != nullptr && vm.EE != nullptr)
        vm.sysMonitorExit(orva_sys_thread(vm.EE()), orva_cha_lock);
}

bool still_bindable(codegen_context* cg, const cha_patch_record* r)
{
    if (r->is_interface) {
        if (&IsDirectBindIntf == nullptr)
            return false;
        int kind = 0;
        methodblock* impl = nullptr;
        methodblock* found = IsDirectBindIntf(cg->m, r->method, nullptr, &kind, &impl);
        return kind == 1 && found == impl && found != nullptr;
    }
    return &IsDirectBind != nullptr && IsDirectBind(cg->m, r->method) == r->method;
}

} // namespace

void register_chapatch_info_to_patched_bb(method_compile_context* m)
{
    for (u4 b = 1; b + 1 < m->bb_count; b++) {
        bbattr* bb = m->bb_table[b];
        if (bb == nullptr || (bb->flags & BB_DEAD) || bb->quad_count == 0)
            continue;
        quadruple** slot = &bb->catbl[bb->quad_count - 1];
        if ((*slot)->opcode != GUARD_OPCODE)
            continue;
        u4 d = direct_successor(bb, *slot);
        // A chain of blocks that hold nothing but the same guard leads to the site.
        for (u4 steps = 0; steps < m->bb_count && d < m->bb_count; steps++) {
            bbattr* db = m->bb_table[d];
            if (db == nullptr || db->quad_count != 1 || db->catbl[0]->opcode != GUARD_OPCODE ||
                db->catbl[0]->target != (*slot)->target)
                break;
            d = direct_successor(db, db->catbl[0]);
        }
        if (d >= m->bb_count || m->bb_table[d] == nullptr)
            continue;
        auto* e = static_cast<cha_block_entry*>(jit_wmem_alloc(m->pool1, sizeof(cha_block_entry)));
        if (e == nullptr)
            continue;
        e->guard = slot;
        e->block = b;
        e->next = cha_block_entries(m->bb_table[d]);
        set_cha_block_entries(m->bb_table[d], e);
    }
}

void init_cha_patch(codegen_context* cg)
{
    cha_list* l = list_of(cg);
    if (!writing(cg)) {
        l->head = l->tail = l->cursor = nullptr;
        return;
    }
    l->cursor = l->head;
}

void register_cha_patch_list(codegen_context* cg, bbattr** table, u4 block)
{
    bbattr* bb = table[block];
    cha_block_entry* entries = cha_block_entries(bb);
    if (entries == nullptr)
        return;
    int open = (cg->flags & (CG_SCHED_OFF | CG_SCHED_WINDOW_OPEN)) == CG_SCHED_WINDOW_OPEN;
    if (open)
        cg_close_window(cg);
    cha_list* l = list_of(cg);
    if (!writing(cg)) {
        // The filler and the site's instruction.
        cg_count_pass1(cg, CHA_SITE_RESERVE);
        for (cha_block_entry* e = entries; e != nullptr; e = e->next) {
            auto* r = static_cast<cha_patch_record*>(jit_wmem_alloc(cg->m->pool1, sizeof(cha_patch_record)));
            if (r == nullptr)
                cg_service_missing("class-hierarchy patch record memory");
            memset(r, 0, sizeof(*r));
            quadruple* g = *e->guard;
            bbattr* gb = table[e->block];
            r->method = reinterpret_cast<methodblock*>((uintptr_t)g->value);
            r->pass1_site = cg->code_size;
            r->target = other_successor(gb, g);
            r->alternative = g->target;
            r->block = block;
            r->is_interface = (g->subcode & QS_KIND_MASK) == INTERFACE_GUARD;
            if (l->tail != nullptr)
                l->tail->next = r;
            else
                l->head = r;
            l->tail = r;
        }
    } else {
        _gen_nop(cg, (int)cha_site_fill((u4)(uintptr_t)cg->code));
        u1* site = cg->code;
        _gen_nop(cg, (int)CHA_SITE_LENGTH);
        for (cha_block_entry* e = entries; e != nullptr && l->cursor != nullptr; e = e->next) {
            cha_patch_record* r = l->cursor;
            l->cursor = r->next;
            r->site = site;
        }
    }
    if (open)
        cg_open_window(cg);
}

void gen_cha_patch(codegen_context* cg, u1* code_start)
{
    cha_list* l = list_of(cg);
    if (l->head == nullptr)
        return;
    int open = (cg->flags & (CG_SCHED_OFF | CG_SCHED_WINDOW_OPEN)) == CG_SCHED_WINDOW_OPEN;
    if (open)
        cg_close_window(cg);
    bool locked = !(compile_option2_flag & OPT2_NCHA);
    if (writing(cg) && &cha_reserve_registrations != nullptr) {
        // Registration memory is taken before the lock: running out of work
        // memory leaves by longjmp, which must not cross the held lock.
        u4 sites = 0;
        for (cha_patch_record* r = l->head; r != nullptr; r = r->next)
            sites++;
        cha_reserve_registrations(cg->m, sites);
    }
    if (writing(cg)) {
        // The templates are written under the lock, where giving the method
        // up must not happen: their room is checked before it is taken.
        u4 templates = 0;
        for (cha_patch_record* r = l->head; r != nullptr; r = r->next)
            templates += CHA_TEMPLATE_SIZE;
        cg_code_room(cg, templates);
    }
    if (locked && writing(cg))
        enter_cha_lock();
    for (cha_patch_record* r = l->head; r != nullptr; r = r->next) {
        u4 target = r->target;
        if (!writing(cg)) {
            bbattr* tb = cg->bbtable[target];
            if (tb == nullptr || tb->quad_count == 0)
                target = r->alternative;
            u4 t1 = cg->bbtable[target]->pass1_offset;
            r->is_short = (u4)(t1 - r->pass1_site + 126) < 256;
            cg_count_pass1(cg, CHA_TEMPLATE_SIZE);
            continue;
        }
        u1* to = reinterpret_cast<u1*>((uintptr_t)cg->bb_address[target]);
        if (to == nullptr)
            to = reinterpret_cast<u1*>((uintptr_t)cg->bb_address[r->alternative]);
        u1 t[CHA_TEMPLATE_SIZE];
        memset(t, OP_NOP, sizeof t);
        if (r->is_short) {
            t[0] = 2;
            t[1] = OP_JMP_REL8;
            t[2] = (u1)(to - (r->site + 2));
        } else {
            t[0] = 5;
            t[1] = OP_JMP_REL32;
            cg_write32(t + 2, (u4)(uintptr_t)to - (u4)(uintptr_t)(r->site + 5));
        }
        u1* tmpl = cg->code;
        memcpy(cg->code, t, sizeof t);
        cg->code += sizeof t;
        if (still_bindable(cg, r)) {
            if (&RegistMethodOverrideCodePtr != nullptr)
                RegistMethodOverrideCodePtr(cg, r->method, (u4)(uintptr_t)r->site, (u4)(uintptr_t)tmpl, cg->mb,
                                            code_start);
        } else {
            cha_rewrite_site(r->site, tmpl);
        }
    }
    if (locked && writing(cg))
        leave_cha_lock();
    if (open)
        cg_open_window(cg);
}

void cha_rewrite_site(u1* site, u1* tmpl)
{
    u4 length = tmpl[0];
    if (length != 2 && length != 5)
        return;
    memcpy(tmpl + 6, site, length);
    // The aligned word holding the site; its other bytes (code before and
    // after the site) are written back as they were.  The compare fails only
    // when another patch changed the word meanwhile: then again.
    auto* word = reinterpret_cast<u8*>((uintptr_t)site & ~(uintptr_t)(CHA_SITE_WORD - 1));
    u4 at = (u4)(site - reinterpret_cast<u1*>(word));
    jit_assert(at + length <= CHA_SITE_WORD);
    u8 expected;
    memcpy(&expected, word, sizeof expected);
    for (;;) {
        u8 desired = expected;
        memcpy(reinterpret_cast<u1*>(&desired) + at, tmpl + 1, length);
        if (__atomic_compare_exchange_n(word, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
            break;
    }
}

void CallBackInvalidateCode(u4 site, u4 patch)
{
    cha_rewrite_site(reinterpret_cast<u1*>((uintptr_t)site), reinterpret_cast<u1*>((uintptr_t)patch));
}
