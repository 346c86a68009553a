// Exports of the code-generation core, grouped by the file that defines them.
//
// Register arguments are register-id words (x86_defs.h): low 16 bits the id,
// REG_NOREC set to keep the register out of the used-register mask.  Memory
// operands are (base id, index id, scale 0/1/2/4/8, displacement).  Every
// emitter returns the number of bytes of the instruction(s) it emitted and
// follows the two-pass contract: pass 1 writes only into the scratch area
// `code` points to and adds the length to `code_size` (and the current
// block's size), pass 2 writes at `code` and advances it.
#ifndef ORVA_CODEGEN_H
#define ORVA_CODEGEN_H

#include <setjmp.h>
#include <stdarg.h>
#include <stdio.h>

#include "base/codegen_context.h"
#include "codegen/x86_defs.h"
#include "base/vmlink.h"

// Floating operator codes (the op word of floating quadruples), read by the
// generators and by the x87 register model's look-ahead.
enum : int {
    FOPR_ADD = 1, FOPR_SUB = 2, FOPR_MUL = 3, FOPR_MAX = 7, FOPR_MIN = 8, FOPR_IEREM = 9, FOPR_POW = 11,
    FOPR_DIV = 12, FOPR_REM = 13, FOPR_NEG = 19, FOPR_ABS = 23, FOPR_SIN = 25, FOPR_COS = 26, FOPR_TAN = 27,
    FOPR_EXP = 31, FOPR_LOG = 32, FOPR_SQRT = 33, FOPR_CEIL = 34, FOPR_FLOOR = 35, FOPR_RINT = 36,
    FOPR_SUBR = 45, FOPR_DIVR = 46,
};

// ---------------------------------------------------------------------------
// Services of other subsystems that the code-generation core calls.
// ---------------------------------------------------------------------------
// Start-up: processor facts and the operating-system code (orva_processor_type,
// orva_processor_mmx, orva_os_type) come from driver/vmlink.h.

// The register manager, the raise-path records and the method data table
// serve the layers below them through codegen_context.hooks.

// Register preferences (inline/mi_regpref.cpp): hands `reg` back unchanged
// and records it as the preferred register of the operand's later uses;
// `ops` is the operand's descriptor (reg_operand), whose third word points
// to the quadruple operand.
int optim_set(codegen_context* cg, int reg, const void* ops);

// Run-time support: the routine table `_gen_call` indexes, the x87
// control words `_gen_fldcw_mm` addresses, the x87 constants and the mask
// that finds the thread-local area from esp are read from `rt_links`.
#include "base/rt_links.h"

// ---------------------------------------------------------------------------
// cg_forms.cpp: the tally of instruction forms the generators chose
// ---------------------------------------------------------------------------
// `name` is a string literal naming the form, counted in the writing pass
// while the driver asks for counts (cg_forms_begin, once per compile
// request); the tally restarts with each writing pass, and cg_forms_line
// writes it as " name=count ..." (0: nothing counted) and clears it.
void cg_form(const codegen_context* cg, const char* name);
void cg_forms_begin(int counting);
void cg_forms_reset(void);
int cg_forms_line(char* line, u4 size);

// ---------------------------------------------------------------------------
// cg_sites.cpp: code positions of quadruples (line map, inlined-method maps)
// ---------------------------------------------------------------------------
struct quadruple;
// The inlined-frame index of that quadruple while the compilation records
// inlined frames, else 0.
u4 cg_inlined_body_at(codegen_context* cg, u4 block, u4 quad);
// In the writing pass, records `position` as a site of that quadruple in
// `list`, of kind CP_AT_RETURN (a call's return address) or CP_AT_START (an
// instruction that raises): the line map gets every site, the inlined-method
// maps those of inlined bodies.  Returns the node, null in the measuring pass.
cp_node* cg_note_site(codegen_context* cg, u4 block, u4 quad, u1* position, cp_node** list, u1 kind);
// The same for quadruple q (null: a site of no quadruple, body 0, index -1).
cp_node* cg_note_site_of(codegen_context* cg, const quadruple* q, u1* position, cp_node** list, u1 kind);
// Attribute bit of a memory access that may fault on a null base: the
// emitters record its position as a raise position (below).
constexpr u4 MEM_MAY_RAISE = 0x10000000;
// In the writing pass, records the current position as a raise position of
// the current quadruple (the exception-path list); returns the node, or null
// in the measuring pass.
cp_node* cg_note_raise_position(codegen_context* cg);

// ---------------------------------------------------------------------------
// cg_cp2imf.cpp: code-position lists and the inlined-method maps packed from them
// ---------------------------------------------------------------------------
u1* fix_cp2imf_after_cs(codegen_context* cg, cp_node* node, u1* start);
cp_node* register_inlined_method_frame(codegen_context* cg, u4 value, u1* position, cp_node** list);
void create_cp2imf_info(codegen_context* cg, method_compile_context* m, u4 used);
void create_exc_cp2imf_info(codegen_context* cg, method_compile_context* m, u4 used);
struct cp2imf_table;
cp2imf_table* jit_pack_cp2imf(cp_node** list, method_compile_context* m);

// ---------------------------------------------------------------------------
// cg_line_map.cpp: line maps, code offset -> body, bytecode index
// ---------------------------------------------------------------------------
// Packs the sites of both code-position lists into a line map in code
// memory; null when there is none.  `sites` and `bytes` tell its size.
u1* jit_pack_line_map(cp_node* a, cp_node* b, u4 frame_table, method_compile_context* m, u4* sites, u4* bytes);
void create_line_map_info(codegen_context* cg, method_compile_context* m, u4 used);
// The site of kind `kind` (CP_AT_*) at code offset `offset`: 1 and its body
// and bytecode index, or 0.
int jit_line_map_find(const u1* map, u4 offset, u1 kind, u4* body, s4* bci);
// The frame table the map's body numbers index (inlined_frame entries), or null.
const void* jit_line_map_frame_table(const u1* map);

// ---------------------------------------------------------------------------
// gen_give_up.cpp: giving the running code generation up
// ---------------------------------------------------------------------------
// A neighbouring service that is not built yet was reached, or the method
// cannot be compiled: ends the running code generation with result 1 (the
// method stays with the interpreter), through the recovery point the driver
// set with cg_set_give_up_target.
[[noreturn]] void cg_service_missing(const char* name);
extern const char* cg_missing_service;          // the last one reached (diagnosis, tests)
// Sets the recovery point of the running code generation (0: none, then a
// give-up ends the process); returns the one it replaces.
sigjmp_buf* cg_set_give_up_target(sigjmp_buf* target);

// An internal failure of code generation (a broken invariant, a jump that
// cannot reach its target): gives the compile up the same way, with the
// formatted reason as the compile history's give-up reason.  Never called from
// run-time routines, only while a method is being generated.
[[noreturn]] __attribute__((format(printf, 1, 2))) inline void cg_internal_error(const char* format, ...)
{
    static char reason[160];
    va_list args;
    va_start(args, format);
    vsnprintf(reason, sizeof reason, format, args);
    va_end(args);
    cg_service_missing(reason);
}

// A generator's message with one integer and an optional trailing newline
// (the quadruple that has no sequence): gives the compile up with it.
[[noreturn]] void cg_give_up_formatted(const char* format, int value);

// The checking mode (ORVA_CHECKCODE=1 in the environment; the test modes and
// the random campaigns set it): while it writes a method the code generator
// also verifies the contracts between its layers (condition flags that an
// instruction between their producer and their consumer would change, the
// x87 stack model against the instructions written, a frame slot read as a
// value's copy that was not written, a branch whose register state differs
// from what its target expects).  Off by default: the checks cost compile
// time.  The switch is the driver's compile_check_code (driver/options.h).
// A broken contract found by the checking mode: gives the compile up with
// the reason "contract: <text>" in the compile history (never wrong code).
[[noreturn]] __attribute__((format(printf, 1, 2))) void cg_contract_broken(const char* format, ...);

// x86/x87_check.cpp and regman/reg_x87_check.cpp: the checking mode's x87
// checks (see there).  Each
// hook does nothing unless the method being written is checked
// (x87chk_owner == cg), so the cost when the mode is off is a compare.
extern const codegen_context* x87chk_owner;
void x87chk_begin(codegen_context* cg);            // a pass of a method starts (checked when the mode is on)
void x87chk_end(void);                             // no method is checked
// Instruction effects, from the raw emitters: `delta` entries pushed (+) or
// popped (-); the stack emptied (fninit); st(i) and st(j) exchanged; st(i)
// given a computed value; st(dst) made a copy of st(src) (indexes after the
// instruction).
void x87chk_effect(codegen_context* cg, int delta);
void x87chk_empty(codegen_context* cg);
void x87chk_exchange(codegen_context* cg, int i, int j);
void x87chk_changed(codegen_context* cg, int i);
void x87chk_copy(codegen_context* cg, int dst, int src);
// The register model must match what was written: at quadruple and block
// boundaries (`point` names it in the reason).
void x87chk_boundary(codegen_context* cg, const char* point);
// Frame slots of float and double locals (a double names both its words):
// a new value bound to an x87 entry and not stored; the slot written (by
// any store); the slot read as the local's value (a memory operand); st(0)
// loaded from it (fld); st(0) stored into it (fst, or fstp with pop).
void x87chk_local_bound(codegen_context* cg, s4 local, int is_double);
void x87chk_local_written(codegen_context* cg, s4 local, int is_double);
void x87chk_local_read(codegen_context* cg, s4 local, int is_double);
void x87chk_local_loaded(codegen_context* cg, s4 local, int is_double);
void x87chk_local_stored(codegen_context* cg, s4 local, int is_double, int pop);
// The next fld of local's slot only holds the local's place in a rebuilt
// stack: the local is dead from here, so the load is no read of its value
// (the slot may be stale and stays so).
void x87chk_place_reload(codegen_context* cg, s4 local);
// Register states saved and restored (the code after a restore continues
// from the saved state: an edge's linkage, an out-of-line path), an edge
// into block `to` whose linkage is written, and a block's start.
void x87chk_saved(codegen_context* cg, const void* ri);
void x87chk_restored(codegen_context* cg, const void* ri);
void x87chk_edge(codegen_context* cg, int to);
void x87chk_block_entry(codegen_context* cg, int block);
// Read by the register manager's side: whether cg is checked; the implied
// depth; the local st(i) is recorded to equal (`local` itself when it
// equals that local's slot or is not known, -1 for a computed value, else
// another local); a block's start at the model's depth; the reasons' place.
bool x87chk_on(const codegen_context* cg);
s4 x87chk_depth(void);
s4 x87chk_entry_local(int i, s4 local);
void x87chk_enter_block(int block, s4 depth);
// Whether the start of `block` was written.
bool x87chk_block_written(int block);
const char* x87chk_where(const codegen_context* cg);

// Invariants of code generation.  On unless ORVA_NO_JIT_ASSERT is defined; a
// failed one gives the compile up softly (the method stays interpreted).
#ifdef ORVA_NO_JIT_ASSERT
#define jit_assert(cond) ((void)0)
#else
#define jit_assert(cond) \
    ((cond) ? (void)0 : cg_internal_error("internal error: %s (%s:%d)", #cond, __FILE__, __LINE__))
#endif

// ---------------------------------------------------------------------------
// gen_modrm.cpp: the ModRM/SIB encoder and the emission contract
// ---------------------------------------------------------------------------
int modrm_and_sib(codegen_context* cg, u1* out, u4 reg, u4 base, u4 index, int scale, s4 disp,
                  u1 force_disp32, int absolute);
void cg_record_reg(codegen_context* cg, u4 reg);        // unless REG_NOREC
void cg_record_reg_always(codegen_context* cg, u4 reg); // even with REG_NOREC
void cg_record_reg8(codegen_context* cg, u4 reg);       // an 8-bit operand: its containing register
void cg_record_sized(codegen_context* cg, u4 reg, int size);  // 8-bit for sizes 1 and 3
int cg_emitted(codegen_context* cg, int length);        // contract steps 2-4 for `length` bytes at `code`
int cg_emitted_data(codegen_context* cg, int length);   // the same for data words: not decoded as instructions
void cg_count_pass1(codegen_context* cg, u4 length);    // add to code_size and the block's size
// Pass 2 wrote past `code_limit` (at `at`, the end of what was written):
// gives the method up unless `at` lies in a scheduler slot.
void cg_code_overflow(codegen_context* cg, const u1* at);
// Gives the method up when `bytes` more bytes at `code` would end past the limit
// (for a run of stub templates written under a lock).
void cg_code_room(codegen_context* cg, u4 bytes);
int cg_mem_prefix(codegen_context* cg, u1* out, u4 base, int segment); // rule P: 0 or 1 byte
int gen_code_value(int op, u1* insn, int* length, s4 imm, int size, int short_allowed);
void cg_write32(u1* p, u4 v);

// ---------------------------------------------------------------------------
// gen_raw.cpp: integer moves, ALU, multiply/divide, shifts, string ops
// ---------------------------------------------------------------------------
int _gen_move_gr_i4(codegen_context* cg, u4 dst, s4 imm);
int _gen_move_gr_gr(codegen_context* cg, u4 dst, u4 src);
int _gen_movesx_gr_gr(codegen_context* cg, u4 dst, u4 src, int size);
int _gen_move_gr_mem(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, int size, int segment);
int _gen_move_gr_mm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp);
int _gen_move_mm_gr(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, u4 src, int size);
int _gen_move_mm_i4(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, s4 imm, int size);
int _gen_moveXx_gr_mm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, int size, int is_signed);
int _gen_movesx_gr_xmm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, int size);
int _gen_movezx_gr_xmm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, int size);
int _gen_lea_gr_mm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp);
int _gen_xchg_gr_gr(codegen_context* cg, u4 a, u4 b);
int _gen_xchg_gr_mm(codegen_context* cg, u4 reg, u4 base, s4 disp);
int _gen_cmpxchg_mm_gr(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, u4 reg);
int _gen_lock_prefix(codegen_context* cg);
int _gen_store_fence(codegen_context* cg);
int _gen_rep_movs(codegen_context* cg, int size);
int _gen_rep_stos(codegen_context* cg, int size);
int _gen_stos(codegen_context* cg, int size);
int _gen_setcc_gr(codegen_context* cg, u4 reg, int cond, int size);
int _gen_cmove_gr_gr(codegen_context* cg, int cond, u4 dst, u4 src);
int _gen_cmove_gr_mm(codegen_context* cg, int cond, u4 dst, u4 base, u4 index, int scale, s4 disp, int size);

int _gen_ARITHMETIC_xgr_xgr(codegen_context* cg, int op, u4 dst, u4 src, int size);
int _gen_ARITHMETIC_xgr_i4(codegen_context* cg, int op, u4 reg, s4 imm, int size);
int _gen_ARITHMETIC_xmm_i4(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, s4 imm, int size);
int _gen_ARITHMETIC_mm_i4(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, s4 imm);
int _gen_ARITHMETIC_xmm_gr(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, u4 src, int size);
int _gen_ARITHMETIC_mm_gr(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, u4 src);
int _gen_ARITHMETIC_gr_xmm(codegen_context* cg, int op, u4 dst, u4 base, u4 index, int scale, s4 disp, int size);
int _gen_ARITHMETIC_gr_mm(codegen_context* cg, int op, u4 dst, u4 base, u4 index, int scale, s4 disp);
int _gen_cmp_gr_gr(codegen_context* cg, u4 a, u4 b);
int _gen_cmp_gr_i4(codegen_context* cg, u4 reg, s4 imm);
int _gen_cmp_gr_mm(codegen_context* cg, u4 reg, u4 base, s4 disp);
int _gen_cmp_xmm_gr(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, u4 reg, int size);
int _gen_cmp_mm_gr(codegen_context* cg, u4 base, s4 disp, u4 reg);
int _gen_cmp_mm_imm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, s4 imm, int size);
int _gen_cmp_mm_i4(codegen_context* cg, u4 base, s4 disp, s4 imm);
int _gen_mul_gr_i4(codegen_context* cg, u4 reg, s4 imm);
int _gen_mul_gr_gr(codegen_context* cg, u4 dst, u4 src);
int _gen_mul_gr_gr_i4(codegen_context* cg, u4 dst, u4 src, s4 imm);
int _gen_imul_gr(codegen_context* cg, u4 reg);
int _gen_umul_gr(codegen_context* cg, u4 reg);
int _gen_div_gr(codegen_context* cg, u4 reg);
int _gen_div_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp);
int _gen_udiv_gr(codegen_context* cg, u4 reg);
int _gen_neg_gr(codegen_context* cg, u4 reg);
int _gen_cdq(codegen_context* cg);
int _gen_SHIFT_gr_i4(codegen_context* cg, int kind, u4 reg, int count);
int _gen_SHIFT_gr(codegen_context* cg, int kind, u4 reg);
int _gen_SHIFT8_gr_gr_i4(codegen_context* cg, int kind, u4 dst, u4 src, int count);
int _gen_SHIFT8_gr_gr_gr(codegen_context* cg, int kind, u4 dst, u4 src);

// ---------------------------------------------------------------------------
// gen_sp_record.cpp: the stack-depth records of the writing pass
// ---------------------------------------------------------------------------
// One recorded stack-pointer change (12 bytes, in the compilation's work
// pool): the code offset of the first byte after the changing instruction and
// the depth in words after it.  Newest first while recording.
struct sp_offset_info {
    sp_offset_info* next;
    u4 offset;
    u2 depth;
};
static_assert(sizeof(sp_offset_info) == 12);
static_assert(offsetof(sp_offset_info, next) == 0);
static_assert(offsetof(sp_offset_info, offset) == 4);
static_assert(offsetof(sp_offset_info, depth) == 8);

sp_offset_info* update_sp_offset_table(codegen_context* cg, s2 sp_offset);
void fix_sp_table_after_cs(codegen_context* cg, sp_offset_info* node, u1* end);

// ---------------------------------------------------------------------------
// gen_raw_stack.cpp: push/pop with stack-depth records, calls, jumps,
// thread-local area access, data words, NOP filling and alignment
// ---------------------------------------------------------------------------
void cg_sp_changed(codegen_context* cg);   // stack-depth entry rule after sp_offset changed
int _gen_push(codegen_context* cg, u4 reg);
int _gen_push_mem(codegen_context* cg, u4 base, s4 disp, int segment);
int _gen_push_mm(codegen_context* cg, u4 base, s4 disp);
int _gen_push_imm(codegen_context* cg, s4 imm);
int _gen_pop(codegen_context* cg, u4 reg);
int _gen_pop_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp);
int _gen_call(codegen_context* cg, int k);
int _gen_call_(codegen_context* cg, u4 target);
int _gen_call_gr(codegen_context* cg, u4 reg);
int _gen_call_indirect_mm(codegen_context* cg, u4 base);
int _gen_call_indirect(codegen_context* cg, u4 base, s4 disp);
int _gen_jmp_indirect(codegen_context* cg, u4 base, s4 disp);
int _gen_jmp_gr(codegen_context* cg, int ignored1, int ignored2, u4 reg);
int _gen_jmp_indirect_mm(codegen_context* cg, int ignored1, int ignored2, u4 base);
int _gen_jmpcc(codegen_context* cg, int cond, u4 target, int size);
int _gen_ret(codegen_context* cg);
int _gen_addr(codegen_context* cg, u4 word);
int _gen_addr1(codegen_context* cg, u1 byte);
int _gen_move_gr_fs(codegen_context* cg, u4 dst, s4 offset);
int _gen_move_eax_fs(codegen_context* cg);
int _gen_get_ee(codegen_context* cg, u4 reg);
int _gen_push_ee(codegen_context* cg, u4 reg);
int _gen_move_fs_gr(codegen_context* cg, u4 src);
int _gen_move_fs_esp(codegen_context* cg);
int _gen_move_fs_eax(codegen_context* cg);
int _gen_push_fs(codegen_context* cg, s4 offset);
int _gen_nop(codegen_context* cg, int count);
void _make_code_align(codegen_context* cg, int offset, int alignment);
void _prevent_DCU_splits_nbytes(codegen_context* cg, int offset, int n);

// ---------------------------------------------------------------------------
// gen_x87.cpp: x87 emitters (stack indexes 0..7 = st(0)..st(7))
// ---------------------------------------------------------------------------
int _gen_move_fr_xmm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, int single);
int _gen_move_fr_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp);
int _gen_move_fr8_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp);
int _gen_move_fr10_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp);
int _gen_move_xmm_fr(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, int pop, int single);
int _gen_move_mm_fr(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, int pop);
int _gen_move_mm_fr8(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, int pop);
int _gen_move_fri_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, int size);
int _gen_move_fr4i_mm(codegen_context* cg, u4 base, s4 disp);
int _gen_move_fr8i_mm(codegen_context* cg, u4 base, s4 disp);
int _gen_move_mm_frxi(codegen_context* cg, u4 base, s4 disp, int pop, int is32);
int _gen_move_mm_fr4i(codegen_context* cg, u4 base, s4 disp);
int _gen_move_mm_fr8i(codegen_context* cg, u4 base, s4 disp);
int _gen_move_fr_imm(codegen_context* cg, int k);
int _gen_fldcw_mm(codegen_context* cg, s4 offset);
int _gen_move_fr_fr(codegen_context* cg, int dst, int src, int pop);
int _gen_xchg_fr_fr(codegen_context* cg, int i, int j);
int _gen_pop_fr(codegen_context* cg);
int _gen_push_fr(codegen_context* cg);
int _gen_fdecstp(codegen_context* cg);
int _gen_fincstp(codegen_context* cg);
int _gen_cmp_fr_fr(codegen_context* cg, int i, int ignored, int pop);
int _gen_cmpi_fr_fr(codegen_context* cg, int i, int ignored, int pop);
int _gen_fnstsw(codegen_context* cg);
int _gen_sahf(codegen_context* cg);
int _gen_test_fr(codegen_context* cg);
int _gen_fxam(codegen_context* cg);
int _gen_finit(codegen_context* cg);
int _gen_neg_fr(codegen_context* cg);
int _gen_abs_fr(codegen_context* cg);
int _gen_sqrt_fr(codegen_context* cg);
int _gen_rem_fr_fr(codegen_context* cg);
int _gen_ieee_rem_fr_fr(codegen_context* cg);
int _gen_math_fr(codegen_context* cg, int k);
int _gen_add_fr_fr(codegen_context* cg, int dst, int src, int pop);
int _gen_mul_fr_fr(codegen_context* cg, int dst, int src, int pop);
int _gen_sub_fr_fr(codegen_context* cg, int dst, int src, int pop);
int _gen_subr_fr_fr(codegen_context* cg, int dst, int src, int pop);
int _gen_div_fr_fr(codegen_context* cg, int dst, int src, int pop);
int _gen_divr_fr_fr(codegen_context* cg, int dst, int src, int pop);
int _gen_ARITHMETIC_fr_mm(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, int size);
int _gen_ARITHMETIC_fri_mm(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp);

// x87 operation codes of _gen_ARITHMETIC_fr_mm and _gen_math_fr.
constexpr int FOP_ADD = 0, FOP_SUB = 1, FOP_MUL = 2, FOP_DIV = 3, FOP_SUBR = 4, FOP_DIVR = 5,
              FOP_COM = 6, FOP_COMP = 7;
constexpr int FMATH_SIN = 25, FMATH_COS = 26, FMATH_TAN = 27, FMATH_RNDINT = 36;

// ---------------------------------------------------------------------------
// gen_emit.cpp: scheduling-aware integer wrappers.  Memory forms take the
// memory operand's attribute word `attr`; the `_` forms take the index's
// operand kind (`'C'`: a constant index, folded into the displacement).
// ---------------------------------------------------------------------------
void set_scheduling_info(codegen_context* cg, int length, u4 read, u4 addr, u4 write, u4 attr, s4 disp,
                         s4 latency, u4 cls);
int gen_move_gr_i4_5bytes(codegen_context* cg, u4 dst, s4 imm);
int gen_move_gr_i4(codegen_context* cg, u4 dst, s4 imm);
int gen_move_gr_gr(codegen_context* cg, u4 dst, u4 src);
int gen_move_gr_mem(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, int size, u4 attr);
int gen_move_gr_mm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, u4 attr);
int gen_move_mm_gr(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, u4 src, int size, u4 attr);
int gen_move_mm_i4(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, s4 imm, int size, u4 attr);
int gen_movesx_gr_gr(codegen_context* cg, u4 dst, u4 src, int size);
int gen_movesx_gr_xmm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, int size, u4 attr);
int gen_movezx_gr_xmm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, int size, u4 attr);
int gen_movesx_gr_mm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, u4 attr);
int gen_movezx_gr_mm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, u4 attr);
int gen_lea_gr_mm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp);
int gen_move_gr_mm_(codegen_context* cg, u4 dst, u4 base, u4 index, char kind, int scale, s4 disp, u4 attr);
int gen_move_mm_gr_(codegen_context* cg, u4 base, u4 index, char kind, int scale, s4 disp, u4 src, int size, u4 attr);
int gen_move_mm_i4_(codegen_context* cg, u4 base, u4 index, char kind, int scale, s4 disp, s4 imm, int size, u4 attr);
int gen_movesx_gr_mm_(codegen_context* cg, u4 dst, u4 base, u4 index, char kind, int scale, s4 disp, u4 attr);
int gen_movezx_gr_mm_(codegen_context* cg, u4 dst, u4 base, u4 index, char kind, int scale, s4 disp, u4 attr);
int gen_lea_gr_mm_(codegen_context* cg, u4 dst, u4 base, u4 index, char kind, int scale, s4 disp);
int gen_move_fr_mm_(codegen_context* cg, u4 base, u4 index, char kind, int scale, s4 disp, u4 attr);
int gen_move_fr8_mm_(codegen_context* cg, u4 base, u4 index, char kind, int scale, s4 disp, u4 attr);
int gen_move_mm_fr_(codegen_context* cg, u4 base, u4 index, char kind, int scale, s4 disp, int pop, u4 attr);
int gen_move_mm_fr8_(codegen_context* cg, u4 base, u4 index, char kind, int scale, s4 disp, int pop, u4 attr);
int gen_push(codegen_context* cg, u4 reg, s4 disp, u4 attr);
int gen_push_imm(codegen_context* cg, s4 imm, s4 disp, u4 attr);
int gen_pop(codegen_context* cg, u4 reg, s4 disp, u4 attr);
int gen_push_mm(codegen_context* cg, u4 base, s4 disp);
int gen_move_fs_eax(codegen_context* cg);
int gen_call(codegen_context* cg, int k);
int gen_call_(codegen_context* cg, u4 target);
int gen_call_indirect(codegen_context* cg, u4 base, s4 disp);
int gen_jmp_gr(codegen_context* cg, int ignored1, int ignored2, u4 reg);
int gen_jmp_short(codegen_context* cg, int cond, u4 target);
int gen_jmp(codegen_context* cg, int cond, u4 target);
int gen_jmp_schedule(codegen_context* cg, int cond, u4 target, int size);
int gen_cmp_gr_gr(codegen_context* cg, u4 a, u4 b);
int gen_cmp_gr_i4(codegen_context* cg, u4 reg, s4 imm);
int gen_test_gr_gr(codegen_context* cg, u4 a, u4 b, int size);
int gen_test_gr_i4(codegen_context* cg, u4 reg, s4 imm, int size);
int gen_cmp_gr_xmm(codegen_context* cg, u4 reg, u4 base, u4 index, int scale, s4 disp, int size, u4 attr);
int gen_cmp_xmm_gr(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, u4 reg, int size, u4 attr);
int gen_cmp_mm_imm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, s4 imm, int size, u4 attr);
int gen_arithmetic_gr_gr(codegen_context* cg, int op, u4 dst, u4 src);
int gen_arithmetic_gr_i4(codegen_context* cg, int op, u4 reg, s4 imm);
int gen_arithmetic_gr_i4_for_cc(codegen_context* cg, int op, u4 reg, s4 imm);
int gen_arithmetic_gr_mm(codegen_context* cg, int op, u4 dst, u4 base, u4 index, int scale, s4 disp, u4 attr);
int gen_arithmetic_xmm_gr(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, u4 src, int size, u4 attr);
int gen_arithmetic_mm_gr(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, u4 src, u4 attr);
int gen_arithmetic_xmm_i4(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, s4 imm, int size, u4 attr);
int gen_arithmetic_mm_i4(codegen_context* cg, int op, u4 base, u4 index, int scale, s4 disp, s4 imm, u4 attr);
int gen_mul_gr_i4(codegen_context* cg, u4 reg, s4 imm);
int gen_mul_gr_gr(codegen_context* cg, u4 dst, u4 src);
int gen_mul_gr_gr_i4(codegen_context* cg, u4 dst, u4 src, s4 imm);
int gen_imul_gr(codegen_context* cg, u4 reg);
int gen_umul_gr(codegen_context* cg, u4 reg);
int gen_div_gr(codegen_context* cg, u4 reg);
int gen_shift_gr_i4(codegen_context* cg, int kind, u4 reg, int count);
int gen_shift_gr(codegen_context* cg, int kind, u4 reg);
int gen_shift8_gr_gr_i4(codegen_context* cg, int kind, u4 dst, u4 src, int count);
int gen_shift8_gr_gr_gr(codegen_context* cg, int kind, u4 dst, u4 src, u4 count_reg);
int gen_xchg_gr_gr(codegen_context* cg, u4 a, u4 b);
int gen_neg_gr(codegen_context* cg, u4 reg);
int gen_cdq(codegen_context* cg);
int gen_cmove_gr_gr(codegen_context* cg, int cond, u4 dst, u4 src);
int gen_cmove_gr_mm(codegen_context* cg, int cond, u4 dst, u4 base, u4 index, int scale, s4 disp, int size, u4 attr);
int gen_setcc_gr(codegen_context* cg, u4 reg, int cond, int size);
int gen_cmp_gr_gr_jmp_move_gr_gr(codegen_context* cg, u4 a, u4 b, int cond, u4 dst, u4 src);
int gen_cmp_gr_i4_jmp_move_gr_i4(codegen_context* cg, u4 reg, s4 imm, int cond, u4 dst, s4 imm2);

// Precision-mode bits of codegen_context.flags (and of a mode argument).
constexpr u4 FPM_SINGLE = 0x200;        // code emitted so far runs in 24-bit precision
constexpr u4 FPM_LEFT_SINGLE = 0x400;   // the method is left in 24-bit precision after its main blocks
constexpr u4 FPM_DOUBLE = 0x2000;       // 53-bit precision
constexpr u4 FPM_MASK = 0x2200;

// Byte offsets of the x87 control words (all exceptions masked) in the table
// at rt_links.fcontrol_words.
constexpr s4 FCW_DOUBLE_NEAREST = 0;    // 0x027F
constexpr s4 FCW_DOUBLE_TRUNC = 2;      // 0x0E7F
constexpr s4 FCW_SINGLE_NEAREST = 4;    // 0x007F
constexpr s4 FCW_SINGLE_TRUNC = 6;      // 0x0C7F

// ---------------------------------------------------------------------------
// gen_emit_x87.cpp: scheduling-aware x87 wrappers (register operands are
// x87 model registers: st(depth - 1 - r)) and the memory-operand loaders
// ---------------------------------------------------------------------------
struct memop;
int fr_stack_index(codegen_context* cg, int model_reg);
int gen_move_fr_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, u4 attr);
int gen_move_fr8_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, u4 attr);
int gen_move_mm_fr(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, int pop, u4 attr);
int gen_move_mm_fr8(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, int pop, u4 attr);
int gen_move_fri_mm(codegen_context* cg, u4 base, u4 index, int scale, s4 disp, int size, u4 attr);
int gen_move_mm_fr4i(codegen_context* cg, u4 base, s4 disp, u4 attr);
int gen_move_mm_fr8i(codegen_context* cg, u4 base, s4 disp, u4 attr);
int gen_move_fr_fr_p(codegen_context* cg, int dst, int src, int pop);
int gen_move_fr_fr(codegen_context* cg, int dst, int src);
int gen_move_fr_imm(codegen_context* cg, int k);
int gen_xchg_fr_fr(codegen_context* cg, int a, int b);
int gen_pop_fr(codegen_context* cg);
int gen_push_fr(codegen_context* cg);
int gen_add_fr_fr(codegen_context* cg, int dst, int src, int pop);
int gen_sub_fr_fr(codegen_context* cg, int dst, int src, int pop);
int gen_subr_fr_fr(codegen_context* cg, int dst, int src, int pop);
int gen_mul_fr_fr(codegen_context* cg, int dst, int src, int pop);
int gen_div_fr_fr(codegen_context* cg, int dst, int src, int pop);
int gen_divr_fr_fr(codegen_context* cg, int dst, int src, int pop);
int gen_rem_fr_fr(codegen_context* cg);
int gen_ieee_rem_fr_fr(codegen_context* cg);
int gen_neg_fr(codegen_context* cg);
int gen_abs_fr(codegen_context* cg);
int gen_math_fr(codegen_context* cg, int k);
int gen_sqrt_fr(codegen_context* cg);
int gen_finit(codegen_context* cg);
int gen_finit_in_catch(codegen_context* cg);
int gen_fldcw_mm(codegen_context* cg, s4 offset, u4 attr);
int gen_add_fr_mm(codegen_context* cg, int ignored, u4 base, u4 index, int scale, s4 disp, int size);
int gen_mul_fr_tbyte(codegen_context* cg, s4 address);
int gen_op_fri_mm(codegen_context* cg, int op, u4 base, s4 disp);
int gen_move_fr10_abs(codegen_context* cg, s4 address);
int gen_sub_fr_mm(codegen_context* cg, int ignored, u4 base, u4 index, int scale, s4 disp, int size);
int gen_subr_fr_mm(codegen_context* cg, int ignored, u4 base, u4 index, int scale, s4 disp, int size);
int gen_mul_fr_mm(codegen_context* cg, int ignored, u4 base, u4 index, int scale, s4 disp, int size);
int gen_div_fr_mm(codegen_context* cg, int ignored, u4 base, u4 index, int scale, s4 disp, int size);
int gen_divr_fr_mm(codegen_context* cg, int ignored, u4 base, u4 index, int scale, s4 disp, int size);
int gen_move_gr4_memop(codegen_context* cg, u4 dst, const memop* m);
int gen_move_gr4h_memop(codegen_context* cg, u4 dst, const memop* m);
int gen_move_gr8_memop(codegen_context* cg, u4 lo, u4 hi, const memop* m);
int gen_move_fr_memop(codegen_context* cg, const memop* m);
int gen_move_fri_memop(codegen_context* cg, const memop* m);

// ---------------------------------------------------------------------------
// cg_flags.cpp: the condition flags' contract between producer and consumer
// ---------------------------------------------------------------------------
constexpr u4 CF_READS = 1;    // x86_flags_effect: the instruction reads the flags
constexpr u4 CF_WRITES = 2;   // it changes (or leaves undefined) some of them
u4 x86_flags_effect(const u1* p, int n);          // of the instruction at p (n bytes)
void cg_flags_reset(codegen_context* cg);         // at the start of a pass
// From a producer to its consumer (the branch code: the compare, the register
// manager's reconciliation, the jump): nothing written may change the flags.
void cg_flags_hold(codegen_context* cg);
void cg_flags_release(codegen_context* cg);
// Around the register manager's own code that may write the flags (constant
// loads, stores through a borrowed register, esp adjustments).
void cg_flags_housekeeping_begin(codegen_context* cg);
void cg_flags_housekeeping_end(codegen_context* cg);
// The contract's check of one instruction written at p (cg_emitted calls it
// in the writing pass while CG_FLAGS_CHECKED or CG_KEEP_FLAGS is set).
void cg_flags_track(codegen_context* cg, const u1* p, int length);
// The zero flag as a value test: a generator that just wrote an instruction
// setting ZF from register r's new value (and r,imm) notes it; a compare of
// r with 0 for equality may then branch on those flags as long as nothing
// at all was written since (the count of emissions is the same in both
// passes, so is the decision).
void cg_flags_note_zero(codegen_context* cg, int r);
bool cg_flags_zero_of(const codegen_context* cg, int r);

// ---------------------------------------------------------------------------
// cs_sched.cpp: the instruction scheduler
// ---------------------------------------------------------------------------
int cs_method_initialize(codegen_context* cg);
void cs_method_finalize(codegen_context* cg);
void cs_bb_initialize(codegen_context* cg, u1* code);
u1* cs_bb_finalize(codegen_context* cg);
int insert_inst(codegen_context* cg);
void flush_stage(codegen_context* cg, int stage);
void flush_buff(codegen_context* cg);
// The scheduling window: closed around every exact code position.
void cg_close_window(codegen_context* cg);
void cg_open_window(codegen_context* cg);
int cs_stage_width(void);                      // 3 on processor class 5, else 2
int cs_depend(const cs_slot* n, const cs_slot* p);   // 0 none, 1 true, 2 anti, 3 output
int cs_bank_conflict(const cs_slot* a, const cs_slot* b);
int cs_pair_refused(const cs_slot* a, const cs_slot* b);
int cs_two_slot_rule(const cs_slot* s0, const cs_slot* s1, const cs_slot* n);  // -1 refused, else slot

// ---------------------------------------------------------------------------
// gen_memset.cpp: the array fill's emitter (gen_memset, OPC_MEMSET, chooses the
// registers and calls it).
// ---------------------------------------------------------------------------
// The fill with its registers in place, as gen_memset hands it to the
// emitter: the array in a register other than eax, ecx and edi; the first
// index a constant or copied into ecx; the end index a constant or in a
// register other than eax, ecx and edi; eax, ecx and edi free to write.
struct array_fill {
    int size;              // element size: 1, 2, 4 or 8
    u4 lo, hi;             // the element's bits (hi: the high word of an 8-byte element)
    u4 array;              // register id of the array
    u1 first_const;        // the first index is `first`; else it is in ecx
    u1 end_const;          // the end index is `end`; else it is in `end_reg`
    u1 pad[2];
    s4 first, end;
    u4 end_reg;
};
// Element size of a fill's type code (low four bits of the sub-code), 0 for
// a type the fill does not know.
int array_fill_element_size(u4 type);
// Emits the fill of elements [first, end) (nothing when end <= first) with
// the scheduling window closed; answers the length written (pass 2) or
// counted (pass 1).
int emit_array_fill(codegen_context* cg, const array_fill* f);

#endif // ORVA_CODEGEN_H
