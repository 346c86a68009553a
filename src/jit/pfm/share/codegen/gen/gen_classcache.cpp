// Class-cache type checks: resolved checkcast, instanceof and the store
// check of aastore.
//
// Inline, each checkcast and instanceof site compares the object's method
// table with its cache cell, `cmp t, [cell]` (the cell holds 0xDEADBEEF at
// first, never a method table); a hit costs a load and a compare.  A miss
// goes out of line, after the method body, to the full test, which stores
// the method table into the cell when the test passes (instanceof also keeps
// a second, negative cell, compared and filled there).
//
// Design decision of this compiler: the cells are aligned words of the
// method's data table, not the 32-bit immediate of the compare itself.  A
// fill is then a plain aligned store to data, never a write to an
// instruction another thread may be running, so the caches are filled on
// multiprocessors too (rewriting the immediate under a running thread is
// cross-modifying code; under user-mode emulation it was seen to corrupt
// the other thread's registers).  The compare takes the same 6 bytes, and
// each cell is registered once, with the address fields of its compare and
// of its store.
//
// Objects whose header marks them as arrays take a detour first: an object
// array is represented by its element class (the word after its last
// element), any other array by its header byte masked with 0xF8, so a cache
// can also learn array types; both values are never method tables.
//
// A miss whose target is a plain class (neither an interface nor an array
// class) walks the object's superclass chain before any call: the class is
// an instance exactly when the target lies on that chain, so the walk gives
// the answer itself; only an array object (whose cache key is not a method
// table) or a failing checkcast, which raises through the VM, still calls.
// Every answer that passes, from the walk or from the call, reaches one
// fill of the cell (instanceof: one fill of each cell), so each cell keeps
// a single store.
//
// A miss whose target is an interface scans the object's interface table
// instead (every interface of the class, inherited ones included), so it
// too answers without a call for any object that is not an array; the call
// is left for arrays and for the failing checkcast.
//
// The store check passes inline for an Object[] (any reference), for the
// value's own class and for its direct superclass; its miss path walks the
// rest of the value's superclass chain, then scans the value's interface
// table for the element class, and calls the VM's instance test only when
// both fail (an array class, or a type the value is no instance of).
//
// The miss paths keep every register: eax, ecx and edx (except the
// instanceof result) are pushed around the call, and the x87 stack is
// spilled and reloaded, so the fast path continues with the register
// manager's state unchanged.  Flags set before a pop survive it, and the
// reload moves esp with lea, so the raise test can follow the restores.
#include "codegen/glue/gen_arith.h"
#include "codegen/gen/gen_object.h"
#include "codegen/glue/gen_resolve.h"
#include "codegen/x86/x86_encode.h"

#include <initializer_list>

#include "base/base.h"

namespace {

int writing(codegen_context* cg) { return cg->pass == CG_PASS_WRITE; }

class_cache_info* cache_list(method_compile_context* m)
{
    return reinterpret_cast<class_cache_info*>((uintptr_t)m->cg_lists[MCC_LIST_CLASS_CACHE]);
}

u4 hw(u4 reg) { return reg_hw_number[reg & REG_ID_MASK]; }

// The compare of a cell at its site: answers the address of the compare's
// address field (0 in the measuring pass); the data table writes the cell's
// address there.
u1* emit_cache_compare(codegen_context* cg, u4 t, u1** compare)
{
    *compare = obj_site_here(cg);
    emit_class_cache_compare(cg, t, CLASS_CACHE_EMPTY);
    return *compare != nullptr ? cg->code - 4 : nullptr;
}

// A kill register outside `a` and `b` (ids).
u4 free_kill_reg(u4 a, u4 b, u4 c = 0)
{
    for (u4 r : {GR_EAX, GR_ECX, GR_EDX})
        if (r != (a & REG_ID_MASK) && r != (b & REG_ID_MASK) && r != (c & REG_ID_MASK))
            return r;
    return GR_EAX;
}

void push_all_kill(codegen_context* cg)
{
    _gen_push(cg, GR_EAX);
    _gen_push(cg, GR_ECX);
    _gen_push(cg, GR_EDX);
}

void pop_all_kill(codegen_context* cg)
{
    _gen_pop(cg, GR_EDX);
    _gen_pop(cg, GR_ECX);
    _gen_pop(cg, GR_EAX);
}

// The fill of a cell whose compare's address field is `compare_field`:
// mov [cell], reg, and the cell's data-table entry, which points both
// address fields at the cell.
void store_cell(codegen_context* cg, u1* compare_field, u4 reg)
{
    emit_class_cache_store(cg, CLASS_CACHE_EMPTY, reg);
    u1* store_field = writing(cg) ? cg->code - 4 : nullptr;
    register_datatable(cg, nullptr, compare_field, DT_RUNTIME_CELL, CLASS_CACHE_EMPTY, (u4)(uintptr_t)store_field, 4);
}

// A short jump back to `target` (an address of the writing pass).
void jmp_short_back(codegen_context* cg, int cond, u1* target)
{
    _gen_jmpcc(cg, cond, writing(cg) && target != nullptr ? (u4)(uintptr_t)target : UNRESOLVED_TARGET, 1);
}

u1* jmp_near_ahead(codegen_context* cg, int cond)
{
    _gen_jmpcc(cg, cond, UNRESOLVED_TARGET, 4);
    return obj_site_here(cg);
}

// A target whose instances are exactly the objects with it on their
// superclass chain: not an interface, not an array class.
bool plain_class_target(const class_cache_info* c)
{
    const classblock* cls = reinterpret_cast<const classblock*>((uintptr_t)c->cls);
    return !(cls->access & ACC_INTERFACE) && !(cls->state & CS_ARRAY);
}

bool interface_target(const class_cache_info* c)
{
    return (reinterpret_cast<const classblock*>((uintptr_t)c->cls)->access & ACC_INTERFACE) != 0;
}

// The scan of the interface table of the class whose method table t holds,
// for the class `target_imm`, or the one in register `target_reg` when it
// is not 0.  o is the object; a register outside o, t and target_reg is
// pushed as the counter, which runs from the count down to 1 (entry
// r - 1 lies at 4 + 8 * (r - 1) = 8 * r - 4):
//     push r
//     mov t, [t]; mov t, [t + itable]; mov r, [t]
//     test r, r; jz out
//   loop: cmp [t + r*8 - 4], target; je out
//     sub r, 1; jnz loop
//   out: test r, r                 (r non-zero: found)
//     pop r; mov t, [o]            (neither touches the flags)
//     jne found
// Falls through, with t = the method table again, when the class does not
// implement the target; answers the site of the near jump taken when it
// does.
u1* emit_interface_scan(codegen_context* cg, const char* form, u4 o, u4 t, u4 target_reg, u4 target_imm)
{
    // The counter is saved around the scan, so any register but the three
    // in use serves (the store check may hold all of eax, ecx and edx).
    u4 r = GR_EBX;
    for (u4 k : {GR_EAX, GR_ECX, GR_EDX, GR_EBX}) {
        if (k != (o & REG_ID_MASK) && k != (t & REG_ID_MASK) && k != (target_reg & REG_ID_MASK)) {
            r = k;
            break;
        }
    }
    cg_form(cg, form);
    _gen_push(cg, r);
    _gen_move_gr_mm(cg, t, t, 0, 0, 0);
    _gen_move_gr_mm(cg, t, t, 0, 0, CB_IMETHODTABLE);
    _gen_move_gr_mm(cg, r, t, 0, 0, IMT_COUNT_WORD);
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, r, r, SIZE_DWORD);
    _gen_jmpcc(cg, COND_EQ, UNRESOLVED_TARGET, 1);
    u1* empty = obj_site_here(cg);
    u1* loop = obj_site_here(cg);
    const s4 entry_disp = IMT_FIRST_INTERFACE - IMT_ENTRY_SIZE;
    if (target_reg != 0)
        _gen_cmp_xmm_gr(cg, t, r, IMT_ENTRY_SIZE, entry_disp, target_reg, SIZE_DWORD);
    else
        _gen_cmp_mm_imm(cg, t, r, IMT_ENTRY_SIZE, entry_disp, (s4)target_imm, SIZE_DWORD);
    _gen_jmpcc(cg, COND_EQ, UNRESOLVED_TARGET, 1);
    u1* hit = obj_site_here(cg);
    _gen_ARITHMETIC_xgr_i4(cg, ALU_SUB, r, 1, SIZE_DWORD);
    jmp_short_back(cg, COND_NE, loop);
    obj_aim_short_here(cg, empty);
    obj_aim_short_here(cg, hit);
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, r, r, SIZE_DWORD);
    _gen_pop(cg, r);
    _gen_move_gr_mm(cg, t, o, 0, 0, OBJ_WORD0);
    return jmp_near_ahead(cg, COND_NE);
}

// The superclass walk of a miss: t holds the object's cache key.  An array
// object jumps to the site answered in *array_site (0 when the site knows
// the object is no array); otherwise the chain from the object's class up
// is compared with the target.  Falls through, with t = the method table
// again, when the target is not on the chain; answers the site of the near
// jump taken when it is (t to be reloaded there).
u1* emit_superclass_walk(codegen_context* cg, class_cache_info* c, u1** array_site)
{
    u4 o = c->obj_reg, t = c->scratch;
    *array_site = nullptr;
    if (c->flags & CACHE_HEADER_TEST) {
        _gen_ARITHMETIC_xmm_i4(cg, ALU_TEST, o, 0, 0, OBJ_LOCKWORD, LOCK_HDR_ARRAY, SIZE_BYTE);
        *array_site = jmp_near_ahead(cg, COND_NE);
    }
    cg_form(cg, "typecheck_walk");
    _gen_move_gr_mm(cg, t, t, 0, 0, 0);                 // the class
    u1* loop = obj_site_here(cg);
    _gen_cmp_gr_i4(cg, t, (s4)c->cls);
    u1* found = jmp_near_ahead(cg, COND_EQ);
    _gen_move_gr_mm(cg, t, t, 0, 0, CB_SUPERCLASS_WORD);
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, t, t, SIZE_DWORD);
    jmp_short_back(cg, COND_NE, loop);
    _gen_move_gr_mm(cg, t, o, 0, 0, OBJ_WORD0);
    return found;
}

// The end of a walk that found the target: t = the method table again,
// then on to the fill at `fill`.
void walk_found(codegen_context* cg, class_cache_info* c, u1* found, u1* fill)
{
    obj_aim_near_here(cg, found);
    _gen_move_gr_mm(cg, c->scratch, c->obj_reg, 0, 0, OBJ_WORD0);
    obj_jmp_to(cg, COND_ALWAYS, fill);
}

// The inline answer of a miss for a class or interface target (not an
// array class: the call answers those).  An array object jumps to the site
// answered in *array_site; answers the site of the near jump taken when the
// object is an instance, and falls through with t = the method table when
// it is not.
u1* emit_type_walk(codegen_context* cg, class_cache_info* c, u1** array_site)
{
    *array_site = nullptr;
    if (plain_class_target(c))
        return emit_superclass_walk(cg, c, array_site);
    if (c->flags & CACHE_HEADER_TEST) {
        _gen_ARITHMETIC_xmm_i4(cg, ALU_TEST, c->obj_reg, 0, 0, OBJ_LOCKWORD, LOCK_HDR_ARRAY, SIZE_BYTE);
        *array_site = jmp_near_ahead(cg, COND_NE);
    }
    return emit_interface_scan(cg, "typecheck_interface_scan", c->obj_reg, c->scratch, 0, c->cls);
}

// Checkcast: the walk, then _jit_checkcast (object, class, ebp,
// return-address slot), which raises ClassCastException; both passing
// paths fill the cell.
void miss_checkcast(codegen_context* cg, class_cache_info* c)
{
    u4 o = c->obj_reg, t = c->scratch;
    u1* array_site = nullptr;
    int walk = plain_class_target(c) || interface_target(c);
    u1* found = walk ? emit_type_walk(cg, c, &array_site) : nullptr;
    obj_aim_near_here(cg, array_site);
    obj_spill_x87(cg, c->fp_live);
    push_all_kill(cg);
    u4 r = free_kill_reg(o, 0);
    _gen_lea_gr_mm(cg, r, GR_ESP, 0, 0, -20);
    _gen_push(cg, r);
    _gen_push(cg, GR_EBP);
    _gen_push_imm(cg, (s4)c->cls);
    _gen_push(cg, o);
    _gen_call(cg, RT_ENTRY_JIT_CHECKCAST);
    obj_note_inlined_position(cg);
    obj_adjust_esp(cg, 16, 0);
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, GR_EAX, GR_EAX, SIZE_DWORD);
    pop_all_kill(cg);
    obj_reload_x87(cg, c->fp_live);
    obj_throw_if(cg, COND_EQ, EXC_THROWN);
    u1* fill = obj_site_here(cg);
    store_cell(cg, c->cell, t);
    obj_jmp_to(cg, COND_ALWAYS, c->continue_address);
    if (walk)
        walk_found(cg, c, found, fill);
}

// Instanceof: the negative cache, the walk, then the VM's test (object,
// class, EE).  Every yes reaches the fill of the positive cell, every no
// that loaded the key the fill of the negative one.
void miss_instanceof(codegen_context* cg, class_cache_info* c)
{
    u4 o = c->obj_reg, t = c->scratch;
    u1* negative_compare;
    u1* negative = emit_cache_compare(cg, t, &negative_compare);
    _gen_jmpcc(cg, COND_NE, UNRESOLVED_TARGET, 1);
    u1* full = obj_site_here(cg);
    obj_aim_near_here(cg, c->null_site);
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_XOR, t, t, SIZE_DWORD);
    obj_jmp_to(cg, COND_ALWAYS, c->continue_address);
    obj_aim_short_here(cg, full);

    int walk = plain_class_target(c) || interface_target(c);
    u1* array_site = nullptr;
    u1* found = nullptr;
    u1* walk_no = nullptr;
    if (walk) {
        found = emit_type_walk(cg, c, &array_site);
        walk_no = jmp_near_ahead(cg, COND_ALWAYS);
    }
    obj_aim_near_here(cg, array_site);
    obj_spill_x87(cg, c->fp_live);
    const u4 kill[3] = {GR_EAX, GR_ECX, GR_EDX};
    for (u4 r : kill)
        if (r != t)
            _gen_push(cg, r);
    _gen_push(cg, t);                       // the cache key, for the fills
    _gen_push_ee(cg, free_kill_reg(o, t));
    _gen_push_imm(cg, (s4)c->cls);
    _gen_push(cg, o);
    if (vm.is_instance_of == nullptr)
        cg_service_missing("vm.is_instance_of");
    _gen_call_(cg, (u4)(uintptr_t)vm.is_instance_of);
    obj_note_inlined_position(cg);
    obj_adjust_esp(cg, 12, 0);
    _gen_pop(cg, t);                        // t is never eax (mask 0x7E)
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, GR_EAX, GR_EAX, SIZE_DWORD);
    for (int i = 2; i >= 0; i--)
        if (kill[i] != t)
            _gen_pop(cg, kill[i]);
    obj_reload_x87(cg, c->fp_live);
    u1* vm_no = jmp_near_ahead(cg, COND_EQ);
    u1* yes = obj_site_here(cg);
    store_cell(cg, c->cell, t);
    _gen_move_gr_i4(cg, t, 1);
    obj_jmp_to(cg, COND_ALWAYS, c->continue_address);
    obj_aim_near_here(cg, vm_no);
    obj_aim_near_here(cg, walk_no);
    store_cell(cg, negative, t);
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_XOR, t, t, SIZE_DWORD);
    obj_jmp_to(cg, COND_ALWAYS, c->continue_address);
    if (walk)
        walk_found(cg, c, found, yes);
}

// Store check: the VM's test (value, element class, EE); ArrayStoreException.
void miss_store_check(codegen_context* cg, class_cache_info* c)
{
    u4 o = c->obj_reg, e = c->cls, t = c->scratch;
    // t = the value's class, whose own class and superclass differ from
    // the element class: the rest of the chain.
    obj_aim_near_here(cg, c->miss_site);
    cg_form(cg, "storecheck_walk");
    _gen_move_gr_mm(cg, t, t, 0, 0, CB_SUPERCLASS_WORD);
    u1* loop = obj_site_here(cg);
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, t, t, SIZE_DWORD);
    _gen_jmpcc(cg, COND_EQ, UNRESOLVED_TARGET, 1);
    u1* chain_end = obj_site_here(cg);
    _gen_move_gr_mm(cg, t, t, 0, 0, CB_SUPERCLASS_WORD);
    _gen_cmp_gr_gr(cg, t, e);
    jmp_short_back(cg, COND_NE, loop);
    obj_jmp_to(cg, COND_ALWAYS, c->continue_address);
    obj_aim_short_here(cg, chain_end);
    // The chain ends without the element class: an interface the value's
    // class implements passes too.
    _gen_move_gr_mm(cg, t, o, 0, 0, OBJ_WORD0);
    u1* implemented = emit_interface_scan(cg, "storecheck_interface_scan", o, t, e, 0);
    obj_aim_near_here(cg, c->header_site);
    obj_spill_x87(cg, c->fp_live);
    push_all_kill(cg);
    _gen_push_ee(cg, free_kill_reg(o, e));
    _gen_push(cg, e);
    _gen_push(cg, o);
    if (vm.is_instance_of == nullptr)
        cg_service_missing("vm.is_instance_of");
    _gen_call_(cg, (u4)(uintptr_t)vm.is_instance_of);
    obj_note_inlined_position(cg);
    obj_adjust_esp(cg, 12, 0);
    _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, GR_EAX, GR_EAX, SIZE_DWORD);
    pop_all_kill(cg);
    obj_reload_x87(cg, c->fp_live);
    obj_throw_if(cg, COND_EQ, EXC_ARRAYSTORE);
    obj_jmp_to(cg, COND_ALWAYS, c->continue_address);
    obj_aim_near_here(cg, implemented);
    obj_jmp_to(cg, COND_ALWAYS, c->continue_address);
}

void gen_one_miss_path(codegen_context* cg, class_cache_info* c)
{
    if (cg->mci->sp_offset != c->sp_offset) {
        cg->mci->sp_offset = c->sp_offset;
        cg_sp_changed(cg);
    }
    cg->cur_bb = c->block;
    cg->cur_quad = c->quad;
    u4 o = c->obj_reg, t = c->scratch;
    if (c->kind == OPC_CLASSTYPECHECK) {
        miss_store_check(cg, c);
        return;
    }
    if (c->flags & CACHE_HEADER_TEST) {
        // An array: its element class (object arrays) or its header byte.
        obj_aim_near_here(cg, c->header_site);
        _gen_move_gr_mm(cg, t, o, 0, 0, OBJ_LOCKWORD);
        _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, t, OBJ_HEADER_TYPE_MASK, SIZE_DWORD);
        _gen_cmp_gr_i4(cg, t, OBJ_HEADER_OBJECT_ARRAY);
        obj_jmp_to(cg, COND_NE, c->compare);
        _gen_move_gr_mm(cg, t, o, 0, 0, OBJ_WORD0);
        _gen_move_gr_mm(cg, t, o, t, 4, OBJ_HEADER_SIZE);
        obj_jmp_to(cg, COND_ALWAYS, c->compare);
    }
    obj_aim_near_here(cg, c->miss_site);
    if (c->kind == OPC_CHECKCAST)
        miss_checkcast(cg, c);
    else
        miss_instanceof(cg, c);
}

} // namespace

// cmp reg, [cell]: 3B /r with the disp32-only ModRM form (mod 00, r/m 101).
int emit_class_cache_compare(codegen_context* cg, u4 reg, u4 cell)
{
    u1 b[8];
    int n = x86_encode_insn_mem(b, 0x3B, (int)hw(reg), X86_NO_BASE, (s4)cell, 4);
    cg_record_reg(cg, reg);
    cg_emit_raw(cg, b, n);
    return n;
}

// mov [cell], reg: A3 moffs32 for eax (the form assemblers pick), else
// 89 /r with the disp32-only ModRM form.  The cell is 4-byte aligned, so the
// store is a single access other processors see whole.
int emit_class_cache_store(codegen_context* cg, u4 cell, u4 reg)
{
    u1 b[8];
    int n = x86_encode_insn_mem(b, OP_MOV_RM_R, (int)hw(reg), X86_NO_BASE, (s4)cell, 4);
    cg_record_reg(cg, reg);
    if (hw(reg) == 0) {
        u1 a[5] = {0xA3};
        cg_write32(a + 1, cell);
        cg_emit_raw(cg, a, 5);
        return 5;
    }
    cg_emit_raw(cg, b, n);
    return n;
}

void init_class_cache(method_compile_context* m) { m->cg_lists[MCC_LIST_CLASS_CACHE] = 0; }

void emit_class_cache_check(codegen_context* cg, u4 kind, u4 cls, u4 o, u4 t)
{
    method_compile_context* m = cg->m;
    auto* c = static_cast<class_cache_info*>(jit_wmem_alloc(m->pool1, sizeof(class_cache_info)));
    if (c == nullptr)
        cg_service_missing("class cache memory");
    *c = {};
    c->kind = kind;
    c->cls = cls;
    c->obj_reg = o & REG_ID_MASK;
    c->scratch = t & REG_ID_MASK;
    c->next = cache_list(m);
    m->cg_lists[MCC_LIST_CLASS_CACHE] = (u4)(uintptr_t)c;

    int reopen = (cg->flags & CG_SCHED_WINDOW_OPEN) != 0;
    if (reopen)
        cg_close_window(cg);
    c->sp_offset = cg->mci->sp_offset;
    c->block = (u2)cg->cur_bb;
    c->quad = (u2)cg->cur_quad;
    c->fp_live = get_fp_live_status(cg);
    quadruple* q = cg->cur_bb > 0 ? cg->bbtable[cg->cur_bb]->catbl[cg->cur_quad] : nullptr;
    u2 sub = q != nullptr ? q->subcode : 0;

    u1* null_short = nullptr;
    if (kind == OPC_INSTANCEOF) {
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, o, o, SIZE_DWORD);
        _gen_jmpcc(cg, COND_EQ, UNRESOLVED_TARGET, 4);
        c->null_site = obj_site_here(cg);
    } else if (kind == OPC_CLASSTYPECHECK || !(sub & QS_CAST_NONNULL)) {
        _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, o, o, SIZE_DWORD);
        _gen_jmpcc(cg, COND_EQ, UNRESOLVED_TARGET, 1);
        null_short = obj_site_here(cg);
    }
    u1* any_short = nullptr;
    if (kind == OPC_CLASSTYPECHECK && classJavaLangObject != nullptr) {
        // An Object[] takes every reference, arrays too.
        cg_form(cg, "storecheck_object_array");
        _gen_cmp_gr_i4(cg, cls, (s4)(uintptr_t)classJavaLangObject);
        _gen_jmpcc(cg, COND_EQ, UNRESOLVED_TARGET, 1);
        any_short = obj_site_here(cg);
    }
    int header_test = !(kind == OPC_CHECKCAST && (sub & (QS_CAST_NOT_ARRAY | QS_CAST_ARRAY)) == QS_CAST_NOT_ARRAY);
    if (header_test) {
        c->flags |= CACHE_HEADER_TEST;
        _gen_ARITHMETIC_xmm_i4(cg, ALU_TEST, o, 0, 0, OBJ_LOCKWORD, LOCK_HDR_ARRAY, SIZE_BYTE);
        _gen_jmpcc(cg, COND_NE, UNRESOLVED_TARGET, 4);
        c->header_site = obj_site_here(cg);
    }
    _gen_move_gr_mm(cg, t, o, 0, 0, OBJ_WORD0);
    u1* hit_short = nullptr;
    if (kind == OPC_CLASSTYPECHECK) {
        _gen_move_gr_mm(cg, t, t, 0, 0, 0);
        _gen_cmp_gr_gr(cg, t, cls);
        _gen_jmpcc(cg, COND_EQ, UNRESOLVED_TARGET, 1);
        hit_short = obj_site_here(cg);
        _gen_cmp_gr_mm(cg, cls, t, CB_SUPERCLASS_WORD);
    } else {
        c->cell = emit_cache_compare(cg, t, &c->compare);
    }
    _gen_jmpcc(cg, COND_NE, UNRESOLVED_TARGET, 4);
    c->miss_site = obj_site_here(cg);
    if (kind == OPC_INSTANCEOF)
        _gen_move_gr_i4(cg, t, 1);
    obj_aim_short_here(cg, null_short);
    obj_aim_short_here(cg, any_short);
    obj_aim_short_here(cg, hit_short);
    c->continue_address = obj_site_here(cg);
    if (reopen)
        cg_open_window(cg);
}

void gen_call_rtlib_in_class_cache_miss(codegen_context* cg)
{
    class_cache_info* c = cache_list(cg->m);
    if (c == nullptr)
        return;
    int reopen = (cg->flags & CG_SCHED_WINDOW_OPEN) != 0;
    if (reopen)
        cg_close_window(cg);
    s4 saved_bb = cg->cur_bb, saved_quad = cg->cur_quad;
    for (; c != nullptr; c = c->next)
        gen_one_miss_path(cg, c);
    cg->cur_bb = saved_bb;
    cg->cur_quad = saved_quad;
    if (reopen)
        cg_open_window(cg);
}

// Resolved checkcast (OPC_CHECKCAST) and instanceof (OPC_INSTANCEOF).
int gen_and_register_class_cache(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    quadruple* q = *slot;
    u4 kind = q->opcode;
    reg_operand* obj = &o->r[2];
    reg_operand* res = &o->r[0];
    if (kind == OPC_INSTANCEOF && op_absent(res))
        return 0;
    if (op_is_imm(obj)) {
        // The null constant: checkcast passes, instanceof answers 0.
        if (kind == OPC_INSTANCEOF) {
            int t = gi_alloc(cg, RM_ALL_INT, 0);
            gen_move_gr_i4(cg, gid(t), 0);
            gi_bind(cg, res, t);
        }
        return 0;
    }
    classblock* cls = quad_class(q);
    if (cls == nullptr)
        cg_service_missing("type check of an unknown class");
    int ro = gi_read(cg, obj, slot, RM_ALL_INT, 0);
    int t = gi_alloc(cg, 0x7E, rbit(ro));
    emit_class_cache_check(cg, kind, (u4)(uintptr_t)cls, gid(ro), gid(t));
    gi_done(cg, obj, ro);
    if (kind == OPC_INSTANCEOF)
        gi_bind(cg, res, t);
    else
        _free_int_reg(cg, t, 0, 0, 0);
    return 0;
}

// The store check of aastore: the element class (first source) and the
// value (second source).
int gen_classtypecheck(codegen_context* cg, quadruple** slot, cg_operands* o)
{
    reg_operand* element = &o->r[2];
    reg_operand* value = &o->r[4];
    if (op_is_imm(value))
        return 0;   // null is stored into any array
    int re = gi_read(cg, element, slot, RM_ALL_INT, 0);
    int rv = gi_read(cg, value, slot, RM_ALL_INT, rbit(re));
    int t = gi_alloc(cg, 0x7E, rbit(re) | rbit(rv));
    emit_class_cache_check(cg, OPC_CLASSTYPECHECK, gid(re), gid(rv), gid(t));
    _free_int_reg(cg, t, 0, 0, 0);
    gi_done(cg, value, rv);
    gi_done(cg, element, re);
    return 0;
}
