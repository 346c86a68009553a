// Field and static access generators.
//
// Resolved forms load or store through the field block known at compile
// time: an instance field at [object + 8 + offset] (word 0 of an object is
// its method table, word 1 its header), a 32-bit static in the field block's
// value word itself, a 64-bit static through the pointer that word holds.
// Narrow Java types (byte, char, short, boolean) occupy a full 4-byte slot,
// so every int-class access is a 32-bit move.  A store into such a field cuts
// the int down first, as the interpreter does (a boolean keeps bit 0, a byte
// or short sign-extends its low 8 or 16 bits, a char zero-extends its low 16
// bits): in a copy, so the value's register is unchanged, and not at all for
// a constant (folded) or a value the block defined already narrow (javac's
// i2b, i2c and i2s before such a store, a load of a field of the type).
//
// Unresolved forms emit a resolution site (gen_resolve.h) whose registers
// and operand kinds are recorded in its anchor, so the stub's template is
// the very access the resolved form would have emitted.
//
// An instance access through a null object register faults on the access
// itself and the run-time signal path raises NullPointerException; an access
// through the null constant (a propagated aconst_null) is replaced by an
// unconditional raise of NullPointerException.
//
// Volatile fields: a long moves in one 8-byte access (FILD reads it as one
// exact 64-bit integer, FISTP writes it; the words travel through the
// machine stack), so no reader sees the halves of two different writes; the
// scheduling window is closed around the access, so nothing moves across
// it; a store is followed by a locked no-op on multiprocessors, so a later
// volatile load cannot be performed before the store is visible.  A long
// access whose field is not resolved at compile time takes the 8-byte form
// whatever the field turns out to be, and a store site keeps room for the
// fence, which the resolver writes when the field is volatile (else a NOP).
// Double fields need nothing more: FLD and FSTP of a qword are one access.
#include "codegen/glue/gen_arith.h"
#include "codegen/glue/gen_callsite.h"
#include "codegen/glue/gen_resolve.h"
#include "frontend/frontend.h"

namespace {

// Memory-access flags of a field or static move.
constexpr u4 FA_BASE = 9;
constexpr u4 FA_NULLCHECK = MEM_MAY_RAISE;
constexpr u4 FA_QUAD_NIBBLE = 0x00100000;
constexpr u4 THROW_NULL_POINTER = 0xE000000Du;

// Scheduling attributes of the machine-stack words a long passes through.
constexpr u4 STACK_LOAD_ATTR = 66, STACK_STORE_ATTR = 3;

// The quadruple knows its object reference is non-null.
bool known_nonnull(const quadruple* q) { return (q->flags_b & QB_NONNULL_NIBBLE) == QB_NONNULL_NIBBLE; }

bool is_volatile(const fieldblock* fb) { return fb != nullptr && (fb->access & ACC_VOLATILE) != 0; }

bool multiprocessor() { return jit_multiprocessor(); }

fieldblock* field_of(const quadruple* q, bool is_static)
{
    if (q->aux != 0)
        return reinterpret_cast<fieldblock*>(q->aux);
    u4 index = is_static ? q->op : q->target;
    auto* mb = reinterpret_cast<methodblock*>(q->context);
    if (index == 0 || mb == nullptr)
        return nullptr;
    return reinterpret_cast<fieldblock*>(mb->clazz->constantpool[index]);
}

u4 cp_index_of(const quadruple* q, bool is_static) { return (is_static ? q->op : q->target) & 0xFFFF; }

u4 access_flags(const quadruple* q, const fieldblock*, bool instance)
{
    u4 f = FA_BASE;
    if (instance && !known_nonnull(q))
        f |= FA_NULLCHECK;
    if (instance && (q->flags_a & QA_LOW_NIBBLE))
        f |= FA_QUAD_NIBBLE;
    return f;
}

// Address of a static: the value word for 32-bit statics, the 8-byte
// value's address for long and double.
s4 static_address(const fieldblock* fb, bool wide)
{
    return wide ? (s4)fb->value : (s4)(uintptr_t)&fb->value;
}

// The load is already folded into its user's memory operand.
bool folded_into_user(codegen_context* cg, reg_operand* d)
{
    return d->source != nullptr && memop_is_defined(cg, d);
}

u4 hw(int r) { return reg_hw_number[gid(r)]; }

// The object is the null constant: only the raise is emitted.
bool raised_null_constant(codegen_context* cg, const reg_operand* obj)
{
    if (!op_is_imm(obj))
        return false;
    _gen_test_and_throw_exception(cg, COND_ALWAYS, 0, 0, 0, 0, 0, THROW_NULL_POINTER, nullptr, 0);
    return true;
}

void record_used(codegen_context* cg, int r)
{
    if (r >= 0)
        cg_record_reg(cg, gid(r));
}

// Window handling around a resolution site.
struct site_window {
    int reopen;
};
void site_begin(codegen_context* cg, site_window* w)
{
    w->reopen = (cg->flags & CG_SCHED_WINDOW_OPEN) != 0;
    if (w->reopen)
        cg_close_window(cg);
}
void site_end(codegen_context* cg, site_window* w)
{
    if (w->reopen)
        cg_open_window(cg);
}

// The fence after a volatile store (nothing on a uniprocessor, where no
// other processor can see the store late).  The window is closed.
void store_fence(codegen_context* cg)
{
    if (multiprocessor())
        _gen_store_fence(cg);
}

// A faulting access with the window closed: its raise position is noted as
// the scheduled memory emitters note theirs (the x87 ones do not).
void note_raise(codegen_context* cg, u4 attr)
{
    if (attr & FA_NULLCHECK)
        cg_note_raise_position(cg);
}

// ---- resolved loads and stores through a base register (0: absolute) ----
void load32(codegen_context* cg, int rd, u4 base, s4 disp, u4 attr)
{
    gen_move_gr_mem(cg, gid(rd), base, 0, 0, disp, 4, attr);
}

// A long value's two words as registers or constants.
struct long_value {
    int lo, hi;       // registers (-1 for constants); hi may be a fresh temporary
    s4 clo, chi;      // constants
    bool constant;
    bool hi_temp;     // hi is a temporary of ours
};

// Reads a long store's value: constants as they are (a constant low word
// with a non-constant high operand takes the sign of the low word), a
// missing high half widened from the low register.
long_value read_long_value(codegen_context* cg, reg_operand* lo, reg_operand* hi, quadruple** slot, u4 excluded)
{
    long_value v = {-1, -1, 0, 0, false, false};
    if (op_is_imm(lo)) {
        v.constant = true;
        v.clo = (s4)lo->value;
        v.chi = (!op_absent(hi) && op_is_imm(hi)) ? (s4)hi->value : (v.clo < 0 ? -1 : 0);
        return v;
    }
    v.lo = gi_read(cg, lo, slot, RM_ALL_INT, excluded);
    if (!op_absent(hi) && !op_is_imm(hi)) {
        v.hi = gi_read(cg, hi, slot, RM_ALL_INT, excluded | rbit(v.lo));
    } else if (!op_absent(hi) && op_is_imm(hi)) {
        v.hi = gi_alloc(cg, RM_ALL_INT, excluded | rbit(v.lo));
        gen_move_gr_i4(cg, gid(v.hi), (s4)hi->value);
        v.hi_temp = true;
    } else {
        v.hi = gi_alloc(cg, RM_ALL_INT, excluded | rbit(v.lo));
        gen_move_gr_gr(cg, gid(v.hi), gid(v.lo));
        gen_shift_gr_i4(cg, SHIFT_SAR, gid(v.hi), 31);
        v.hi_temp = true;
    }
    return v;
}

void done_long_value(codegen_context* cg, long_value* v, reg_operand* lo, reg_operand* hi)
{
    if (v->constant)
        return;
    gi_done(cg, lo, v->lo);
    if (v->hi_temp)
        _free_int_reg(cg, v->hi, 0, 0, 0);
    else
        gi_done(cg, hi, v->hi);
}

// ---- 8-byte long accesses (window closed, one free x87 register) ----
// The long on the x87 top goes to two registers: fistp qword [esp] into a
// scratch pair below the frame's words, then the low word and the high word
// popped.
void pop_long_from_x87(codegen_context* cg, int rl, int rh)
{
    gen_arithmetic_gr_i4(cg, ALU_SUB, GR_ESP, 8);
    gen_move_mm_fr8i(cg, GR_ESP, 0, STACK_STORE_ATTR);
    gen_pop(cg, gid(rl), 0, STACK_LOAD_ATTR);
    gen_pop(cg, gid(rh), 0, STACK_LOAD_ATTR);
}

// fild qword [base + disp]: the field's 8 bytes in one read.
void load_long_atomic(codegen_context* cg, int rl, int rh, u4 base, s4 disp, u4 attr)
{
    note_raise(cg, attr);
    gen_move_fri_mm(cg, base, 0, 0, disp, 8, attr);
    pop_long_from_x87(cg, rl, rh);
}

// The long's words pushed (high first), so [esp] holds the 8-byte value.
void push_long_value(codegen_context* cg, const long_value* v)
{
    if (v->constant) {
        gen_push_imm(cg, v->chi, 0, 0);
        gen_push_imm(cg, v->clo, 0, 0);
    } else {
        gen_push(cg, gid(v->hi), 0, 0);
        gen_push(cg, gid(v->lo), 0, 0);
    }
}

// fistp qword [base + disp] of the value loaded exactly from the pushed pair:
// the field's 8 bytes in one write.  The pair is dropped before the store,
// so a null base faults with the frame's own depth.
void store_long_atomic(codegen_context* cg, const long_value* v, u4 base, s4 disp, u4 attr)
{
    push_long_value(cg, v);
    gen_move_fri_mm(cg, GR_ESP, 0, 0, 0, 8, STACK_LOAD_ATTR);
    gen_arithmetic_gr_i4(cg, ALU_ADD, GR_ESP, 8);
    note_raise(cg, attr);
    gen_move_mm_fr8i(cg, base, disp, attr);
}

// ---- access kinds ----
// A field access is one of four shapes (resolved load, resolved store, and
// the resolution site of each) applied to a kind: the value's class and
// whether the field lives in an object or in its field block.
enum field_class : u1 { FC_INT, FC_LONG, FC_FP };

struct field_kind {
    field_class cls;
    bool instance;
};

// Operand positions: an instance access has the object in r[2] and its long
// or x87 result/value in the second set-up; a static access has its value
// right after the result.
reg_operand* result_of(cg_operands* o, field_kind k) { return k.instance && k.cls != FC_INT ? o->x : o->r; }
reg_operand* value_of(cg_operands* o, field_kind k) { return result_of(o, k) + (k.instance ? 4 : 2); }

// An x87 access moves a double for the double-typed opcodes, else a float.
bool fp_double(const quadruple* q)
{
    return q->opcode == OPC_DGETFIELD || q->opcode == OPC_DPUTFIELD || q->opcode == OPC_DGETSTATIC ||
           q->opcode == OPC_DPUTSTATIC;
}

// The field's displacement from its base register (the object), or the
// absolute address of a static.
s4 field_disp(const quadruple* q, const fieldblock* fb, field_kind k)
{
    if (k.instance)
        return OBJ_HEADER_SIZE + (s4)fb->value;
    return static_address(fb, k.cls == FC_LONG || (k.cls == FC_FP && fp_double(q)));
}

// Releases the x87 value of a store (see fp_value_to_top).
void fp_store_done(codegen_context* cg, s4 c, bool copied, int pop)
{
    if (copied || !pop)
        sw_clear(CUR(cg)->fmask, fp_slot(c), SW(RS_LOCKED));
    else
        _free_fp_reg(cg, c, 0);
}

// A resolution site with the scheduling window closed around it; a null
// `live` reads the x87 live state once the window is closed.
void emit_site(codegen_context* cg, const quadruple* q, u4 a, const u4* live, s4 b, s4 c, s4 d, int nops)
{
    site_window w;
    site_begin(cg, &w);
    gen_resolution_site(cg, q->opcode, a, live != nullptr ? *live : get_fp_live_status(cg), b, c, d, q->context,
                        nops);
    site_end(cg, &w);
}

// ---- resolved load ----
int field_load(codegen_context* cg, quadruple** slot, cg_operands* o, field_kind k)
{
    quadruple* q = *slot;
    reg_operand* d = result_of(o, k);
    reg_operand* obj = &o->r[2];
    if (k.instance) {
        if (raised_null_constant(cg, obj))
            return 0;
        if (op_absent(d) && known_nonnull(q))
            return 0;
        if (!op_absent(d) && folded_into_user(cg, d))
            return 0;
    } else if (op_absent(d) || folded_into_user(cg, d)) {
        return 0;
    }
    fieldblock* fb = field_of(q, !k.instance);
    s4 disp = field_disp(q, fb, k);
    u4 attr = access_flags(q, fb, k.instance);
    bool vol = is_volatile(fb);
    bool atomic_long = vol && k.cls == FC_LONG && !op_absent(d + 1);
    if (atomic_long)
        fp86_make_room(cg, nullptr, 0);   // FILD pushes
    int rb = k.instance ? gi_read(cg, obj, slot, RM_ALL_INT, 0) : -1;
    u4 base = k.instance ? gid(rb) : 0;
    site_window w = {0};
    if (vol)
        site_begin(cg, &w);
    int rl = -1, rh = -1;
    if (k.cls == FC_INT) {
        rl = gi_alloc(cg, RM_ALL_INT, 0);
        load32(cg, rl, base, disp, attr);
    } else if (k.cls == FC_LONG) {
        // The base must survive the low load: the low word never goes to its register.
        u4 excluded = k.instance ? rbit(rb) : 0;
        rl = gi_alloc(cg, RM_ALL_INT, excluded);
        if (atomic_long) {
            rh = gi_alloc(cg, RM_ALL_INT, rbit(rl) | excluded);
            load_long_atomic(cg, rl, rh, base, disp, attr);
        } else {
            // The low word alone is one access, volatile or not.
            load32(cg, rl, base, disp, attr);
            if (!op_absent(d + 1)) {
                rh = gi_alloc(cg, RM_ALL_INT, rbit(rl) | excluded);
                load32(cg, rh, base, disp + 4, attr);
            }
        }
    } else if (op_absent(d)) {
        int t = gi_alloc(cg, RM_ALL_INT, 0);   // the access only checks the reference
        load32(cg, t, base, disp, attr);
        _free_int_reg(cg, t, 0, 0, 0);
    } else {
        // The load pushes: a full x87 stack first gives up an entry (a ninth
        // push would leave the indefinite NaN on a real processor).
        fp86_make_room(cg, nullptr, 0);
        if (fp_double(q))
            gen_move_fr8_mm(cg, base, 0, 0, disp, attr);
        else
            gen_move_fr_mm(cg, base, 0, 0, disp, attr);
        alloc_and_assoc_fp_stack_top_oprnd(cg, d);
    }
    site_end(cg, &w);
    if (k.instance)
        gi_done(cg, obj, rb);
    if (k.cls != FC_FP) {
        gi_bind(cg, d, rl);
        if (k.cls == FC_LONG)
            gi_bind(cg, d + 1, rh);
    }
    return 0;
}

// ---- narrow stores ----
// The field's type letter ('Z', 'B', 'C', 'S'), or 0 for an int or a field
// whose type is not known here.
char narrow_type(codegen_context* cg, const quadruple* q, bool is_static)
{
    // The pool word of an unresolved reference is no field block: the pool
    // lookup tells the two apart.
    const char* sig = nullptr;
    if (q->aux != 0) {
        sig = reinterpret_cast<const fieldblock*>(q->aux)->signature;
    } else {
        auto* mb = reinterpret_cast<methodblock*>(q->context);
        u4 index = cp_index_of(q, is_static);
        if (mb != nullptr && index != 0)
            sig = get_field_signature(mb->clazz, index, cg->m);
    }
    if (sig == nullptr)
        return 0;
    char t = sig[0];
    return t == 'Z' || t == 'B' || t == 'C' || t == 'S' ? t : 0;
}

s4 narrowed(char t, s4 v)
{
    switch (t) {
    case 'Z': return v & 1;
    case 'B': return (int8_t)v;
    case 'C': return (u2)v;
    case 'S': return (int16_t)v;
    default: return v;
    }
}

// The type letter of a narrow field a load reads, 0 otherwise.
char loaded_narrow_type(codegen_context* cg, const quadruple* q)
{
    bool is_static = q->opcode == OPC_IGETSTATIC;
    if (q->opcode != OPC_IGETFIELD && !is_static)
        return 0;
    return narrow_type(cg, q, is_static);
}

// The value the store reads is in the field type's range already: defined
// in this block by a cast, a constant or a load that leaves it so.
bool defined_narrow(codegen_context* cg, quadruple** slot, const reg_operand* v, char t)
{
    const quad_operand* src = v->source;
    if (src == nullptr || (src->kind & QK_KIND_MASK) != QK_VARIABLE)
        return false;
    const quadruple* q = block_definition(cg, slot, src->number);
    if (q == nullptr)
        return false;
    if (q->opcode == OPC_IOP1) {
        return (t == 'B' && q->op == QOP_I2B) || (t == 'C' && q->op == QOP_I2C) ||
               (t == 'S' && (q->op == QOP_I2S || q->op == QOP_I2B));
    }
    char l = loaded_narrow_type(cg, q);
    return l == t || (t == 'S' && l == 'B') || l == 'Z';   // a boolean is 0 or 1
}

// A register holding the value to store, cut down to the narrow type `t` in
// a temporary when it may be out of range; *temp tells the caller to free it.
int narrow_value_reg(codegen_context* cg, quadruple** slot, const reg_operand* v, int rv, char t, u4 excluded,
                     bool* temp)
{
    *temp = false;
    if (t == 0 || defined_narrow(cg, slot, v, t))
        return rv;
    int r = gi_alloc(cg, RM_ALL_INT, excluded | rbit(rv));
    u4 g = gid(r), src = gid(rv);
    switch (t) {
    case 'Z':
        gen_move_gr_gr(cg, g, src);
        gen_arithmetic_gr_i4(cg, ALU_AND, g, 1);
        break;
    case 'C':
        gen_move_gr_gr(cg, g, src);
        gen_arithmetic_gr_i4(cg, ALU_AND, g, 0xFFFF);
        break;
    case 'S':
        gen_movesx_gr_gr(cg, g, src, 2);
        break;
    default:
        if (rbit(rv) & 0x0F) {
            gen_movesx_gr_gr(cg, g, src, 1);
        } else {
            gen_move_gr_gr(cg, g, src);
            gen_shift_gr_i4(cg, SHIFT_SHL, g, 24);
            gen_shift_gr_i4(cg, SHIFT_SAR, g, 24);
        }
        break;
    }
    cg_form(cg, "narrow_field_store");
    *temp = true;
    return r;
}

// ---- resolved store ----
int field_store(codegen_context* cg, quadruple** slot, cg_operands* o, field_kind k)
{
    quadruple* q = *slot;
    reg_operand* obj = &o->r[2];
    reg_operand* v = value_of(o, k);
    if (k.instance && raised_null_constant(cg, obj))
        return 0;
    fieldblock* fb = field_of(q, !k.instance);
    s4 disp = field_disp(q, fb, k);
    u4 attr = access_flags(q, fb, k.instance);
    bool vol = is_volatile(fb);
    if (vol && k.cls == FC_LONG)
        fp86_make_room(cg, nullptr, 0);   // FILD pushes
    int rb = k.instance ? gi_read(cg, obj, slot, RM_ALL_INT, 0) : -1;
    u4 base = k.instance ? gid(rb) : 0;
    u4 excluded = k.instance ? rbit(rb) : 0;
    site_window w = {0};
    if (vol)
        site_begin(cg, &w);
    if (k.cls == FC_INT) {
        char t = narrow_type(cg, q, !k.instance);
        if (op_is_imm(v)) {
            gen_move_mm_i4(cg, base, 0, 0, disp, narrowed(t, (s4)v->value), 4, attr);
        } else if (k.instance && op_same(v, obj) && t == 0) {
            gen_move_mm_gr(cg, base, 0, 0, disp, base, 4, attr);
        } else {
            int rv = k.instance && op_same(v, obj) ? rb : gi_read(cg, v, slot, RM_ALL_INT, excluded);
            bool temp;
            int rs = narrow_value_reg(cg, slot, v, rv, t, excluded, &temp);
            gen_move_mm_gr(cg, base, 0, 0, disp, gid(rs), 4, attr);
            if (temp)
                _free_int_reg(cg, rs, 0, 0, 0);
            if (rv != rb || !k.instance)
                gi_done(cg, v, rv);
        }
    } else if (k.cls == FC_LONG) {
        long_value lv = read_long_value(cg, v, v + 1, slot, excluded);
        if (vol) {
            store_long_atomic(cg, &lv, base, disp, attr);
        } else if (lv.constant) {
            gen_move_mm_i4(cg, base, 0, 0, disp, lv.clo, 4, attr);
            gen_move_mm_i4(cg, base, 0, 0, disp + 4, lv.chi, 4, attr);
        } else {
            gen_move_mm_gr(cg, base, 0, 0, disp, gid(lv.lo), 4, attr);
            gen_move_mm_gr(cg, base, 0, 0, disp + 4, gid(lv.hi), 4, attr);
        }
        done_long_value(cg, &lv, v, v + 1);
    } else {
        s4 c;
        bool copied;
        int pop = fp_value_to_top(cg, v, &c, &copied);
        if (fp_double(q))
            gen_move_mm_fr8(cg, base, 0, 0, disp, pop, attr);
        else
            gen_move_mm_fr(cg, base, 0, 0, disp, pop, attr);
        fp_store_done(cg, c, copied, pop);
    }
    if (vol)
        store_fence(cg);
    site_end(cg, &w);
    if (k.instance)
        gi_done(cg, obj, rb);
    return 0;
}

// An unresolved instance access through the null constant: the field is
// resolved first (a getfield site without result, loads and stores alike),
// so that its linkage error comes before NullPointerException.
bool resolved_then_raised_null(codegen_context* cg, const quadruple* q, const reg_operand* obj)
{
    if (!op_is_imm(obj))
        return false;
    site_window w;
    site_begin(cg, &w);
    gen_resolution_site(cg, OPC_IGETFIELD, cp_index_of(q, false) | RESOLVE_A_NO_RESULT, get_fp_live_status(cg), -1,
                        -1, -1, q->context, 1);
    site_end(cg, &w);
    return raised_null_constant(cg, obj);
}

// ---- resolution site of a load ----
int field_resolve_load(codegen_context* cg, quadruple** slot, cg_operands* o, field_kind k)
{
    quadruple* q = *slot;
    reg_operand* d = result_of(o, k);
    reg_operand* obj = &o->r[2];
    if (k.instance && resolved_then_raised_null(cg, q, obj))
        return 0;
    u4 a = cp_index_of(q, !k.instance);
    int rb = k.instance ? gi_read(cg, obj, slot, RM_ALL_INT, 0) : -1;
    s4 b = k.instance ? (s4)hw(rb) : -1;
    if (k.cls == FC_FP) {
        bool none = op_absent(d);
        if (none)
            a |= RESOLVE_A_NO_RESULT;   // resolution only; the template is empty
        record_used(cg, rb);
        if (!none)
            fp86_make_room(cg, nullptr, 0);   // the site pushes the value
        u4 live = get_fp_live_status(cg);
        emit_site(cg, q, a, &live, b, none ? -1 : cg->regs.fp_depth, -1, 1);
        if (!none)
            x87chk_effect(cg, 1);   // the resolved site's fld pushes the value
        if (k.instance && none && !known_nonnull(q)) {
            int t = gi_alloc(cg, RM_ALL_INT, 0);   // the null check the load would have made
            load32(cg, t, gid(rb), 0, FA_BASE | FA_NULLCHECK);
            _free_int_reg(cg, t, 0, 0, 0);
        }
        if (!none)
            alloc_and_assoc_fp_stack_top_oprnd(cg, d);
        if (k.instance)
            gi_done(cg, obj, rb);
        return 0;
    }
    int rl = -1, rh = -1;
    if (op_absent(d) && (!k.instance || known_nonnull(q))) {
        a |= RESOLVE_A_NO_RESULT;
    } else if (k.cls == FC_INT) {
        rl = gi_alloc(cg, RM_ALL_INT, 0);
    } else {
        // Both words: the site's FILD pushes the long (the field may be
        // volatile), popped into the registers after it.
        if (!op_absent(d + 1))
            fp86_make_room(cg, nullptr, 0);
        u4 excluded = k.instance ? rbit(rb) : 0;
        rl = gi_alloc(cg, RM_ALL_INT, excluded);
        if (!op_absent(d + 1))
            rh = gi_alloc(cg, RM_ALL_INT, rbit(rl) | excluded);
        else
            a |= RESOLVE_A_LOW_ONLY;
    }
    record_used(cg, rb);
    record_used(cg, rl);
    record_used(cg, rh);
    if (rh >= 0) {
        site_window w;
        site_begin(cg, &w);
        gen_resolution_site(cg, q->opcode, a, get_fp_live_status(cg), b, (s4)hw(rl), (s4)hw(rh), q->context, 1);
        x87chk_effect(cg, 1);   // the resolved site's fild pushes the long
        pop_long_from_x87(cg, rl, rh);
        site_end(cg, &w);
    } else {
        emit_site(cg, q, a, nullptr, b, rl < 0 ? -1 : (s4)hw(rl), -1, 1);
    }
    if (k.instance)
        gi_done(cg, obj, rb);
    gi_bind(cg, d, rl);
    if (k.cls == FC_LONG)
        gi_bind(cg, d + 1, rh);
    return 0;
}

// ---- resolution site of a store ----
// The NOPs after the site's call: room for the store and its fence slot.
int store_site_nops(int store_bytes) { return store_bytes + RESOLVE_FENCE_BYTES - RESOLVE_CALL_BYTES; }

// A constant value travels in the site: an instance site flags it in its base
// operand, a static site has 1 for its base.
int field_resolve_store(codegen_context* cg, quadruple** slot, cg_operands* o, field_kind k)
{
    quadruple* q = *slot;
    reg_operand* obj = &o->r[2];
    reg_operand* v = value_of(o, k);
    if (k.instance && resolved_then_raised_null(cg, q, obj))
        return 0;
    u4 a = cp_index_of(q, !k.instance);
    int rb = k.instance ? gi_read(cg, obj, slot, RM_ALL_INT, 0) : -1;
    s4 b = k.instance ? (s4)hw(rb) : 0;
    s4 const_b = k.instance ? b | (s4)RESOLVE_B_CONST : 1;
    if (k.cls == FC_FP) {
        s4 c;
        bool copied;
        u4 live;
        int pop = fp_value_to_top(cg, v, &c, &copied, &live);
        record_used(cg, rb);
        emit_site(cg, q, a, &live, k.instance ? b : -1, fr_stack_index(cg, c), pop,
                  store_site_nops(RESOLVE_STORE_BYTES));
        if (pop)
            x87chk_effect(cg, -1);   // the resolved site's fstp
        fp_store_done(cg, c, copied, pop);
    } else if (k.cls == FC_LONG) {
        // The words go to the machine stack before the site (the resolver
        // keeps no integer value on the x87 stack); the site's FILD and
        // FISTP then move them in one 8-byte write, whatever the field.
        fp86_make_room(cg, nullptr, 0);
        long_value lv = read_long_value(cg, v, v + 1, slot, k.instance ? rbit(rb) : 0);
        record_used(cg, rb);
        site_window w;
        site_begin(cg, &w);
        push_long_value(cg, &lv);
        gen_resolution_site(cg, q->opcode, a, get_fp_live_status(cg), b, -1, -1, q->context,
                            store_site_nops(RESOLVE_LONG_STORE_BYTES));
        gen_arithmetic_gr_i4(cg, ALU_ADD, GR_ESP, 8);
        site_end(cg, &w);
        done_long_value(cg, &lv, v, v + 1);
    } else {
        s4 c;
        int rv = -1, rn = -1;
        bool temp = false, inline_const = false, narrow_temp = false;
        char t = narrow_type(cg, q, !k.instance);
        if (k.instance && op_same(v, obj) && t == 0) {
            c = b;
        } else if (op_is_imm(v) && (!k.instance || _num_of_free_int_regs(cg, RM_ALL_INT & ~rbit(rb)) == 0)) {
            b = const_b;
            c = narrowed(t, (s4)v->value);
            inline_const = true;
        } else if (op_is_imm(v)) {
            // An instance site keeps its constant in a register while one is free.
            rv = gi_alloc(cg, RM_ALL_INT, rbit(rb));
            gen_move_gr_i4(cg, gid(rv), narrowed(t, (s4)v->value));
            c = (s4)hw(rv);
            temp = true;
        } else {
            bool self = k.instance && op_same(v, obj);
            rv = self ? -1 : gi_read(cg, v, slot, RM_ALL_INT, k.instance ? rbit(rb) : 0);
            rn = narrow_value_reg(cg, slot, v, self ? rb : rv, t, k.instance ? rbit(rb) : 0, &narrow_temp);
            c = (s4)hw(rn);
        }
        record_used(cg, rb);
        record_used(cg, rv);
        record_used(cg, rn);
        emit_site(cg, q, a, nullptr, b, c, -1,
                  store_site_nops(inline_const ? RESOLVE_CONST_STORE_BYTES : RESOLVE_STORE_BYTES));
        if (narrow_temp)
            _free_int_reg(cg, rn, 0, 0, 0);
        if (temp)
            _free_int_reg(cg, rv, 0, 0, 0);
        else if (rv >= 0)
            gi_done(cg, v, rv);
    }
    if (k.instance)
        gi_done(cg, obj, rb);
    return 0;
}

constexpr field_kind INT_FIELD = {FC_INT, true}, LONG_FIELD = {FC_LONG, true}, FP_FIELD = {FC_FP, true};
constexpr field_kind INT_STATIC = {FC_INT, false}, LONG_STATIC = {FC_LONG, false}, FP_STATIC = {FC_FP, false};

}  // namespace

// The dispatcher's entry points: each is a shape applied to an access kind.
#define FIELD_GENERATORS(X)                                     \
    X(gen_igetfield, field_load, INT_FIELD)                     \
    X(gen_lgetfield, field_load, LONG_FIELD)                    \
    X(gen_fgetfield, field_load, FP_FIELD)                      \
    X(gen_igetstatic, field_load, INT_STATIC)                   \
    X(gen_lgetstatic, field_load, LONG_STATIC)                  \
    X(gen_fgetstatic, field_load, FP_STATIC)                    \
    X(gen_iputfield, field_store, INT_FIELD)                    \
    X(gen_lputfield, field_store, LONG_FIELD)                   \
    X(gen_fputfield, field_store, FP_FIELD)                     \
    X(gen_iputstatic, field_store, INT_STATIC)                  \
    X(gen_lputstatic, field_store, LONG_STATIC)                 \
    X(gen_fputstatic, field_store, FP_STATIC)                   \
    X(gen_resolve_igetfield, field_resolve_load, INT_FIELD)     \
    X(gen_resolve_lgetfield, field_resolve_load, LONG_FIELD)    \
    X(gen_resolve_fgetfield, field_resolve_load, FP_FIELD)      \
    X(gen_resolve_igetstatic, field_resolve_load, INT_STATIC)   \
    X(gen_resolve_lgetstatic, field_resolve_load, LONG_STATIC)  \
    X(gen_resolve_fgetstatic, field_resolve_load, FP_STATIC)    \
    X(gen_resolve_iputfield, field_resolve_store, INT_FIELD)    \
    X(gen_resolve_lputfield, field_resolve_store, LONG_FIELD)   \
    X(gen_resolve_fputfield, field_resolve_store, FP_FIELD)     \
    X(gen_resolve_iputstatic, field_resolve_store, INT_STATIC)  \
    X(gen_resolve_lputstatic, field_resolve_store, LONG_STATIC) \
    X(gen_resolve_fputstatic, field_resolve_store, FP_STATIC)

#define FIELD_ENTRY(name, shape, kind) \
    int name(codegen_context* cg, quadruple** slot, cg_operands* o) { return shape(cg, slot, o, kind); }
FIELD_GENERATORS(FIELD_ENTRY)
#undef FIELD_ENTRY
#undef FIELD_GENERATORS

int gen_classfieldload(codegen_context* cg, quadruple**, cg_operands* o)
{
    reg_operand* d = &o->r[0];
    if (op_absent(d))
        return 0;
    int rd = gi_alloc(cg, RM_ALL_INT, 0);
    load32(cg, rd, 0, (s4)(o->r[2].value + o->r[4].value), FA_BASE);
    gi_bind(cg, d, rd);
    return 0;
}

