// Golden-table tests of the ModRM/SIB encoder and the raw integer emitters:
// every row's bytes must be what GNU as writes for the row's Intel text (or,
// for ALT rows, another encoding objdump decodes to the same instruction),
// and both passes of the two-pass contract must agree on every row.
#include <gtest/gtest.h>

#include <initializer_list>

#include "cg_test_util.h"

namespace {

// Holds tables that pair an assembler text with the emitter call that must produce it, and hands
// each table to check_golden_rows. The call is an expression on a context named cg and yields the
// length it emitted. Where one row needs several emitters, a helper runs them in order and adds up
// the lengths. Two globals, the OS type and the thread-local mask, change what some emitters
// write, so rows that depend on them set them inside their own expression, before the emitter
// runs.
constexpr u4 EAX = GR_EAX, EDX = GR_EDX, ECX = GR_ECX, EBX = GR_EBX, ESP = GR_ESP, EBP = GR_EBP,
             ESI = GR_ESI, EDI = GR_EDI;
// These name a high byte directly and are passed with size 1, as in movsx ecx, ah. The immediate
// forms reach the same bytes another way: the full register with size 3, so EAX with size 3 means
// ah and EBX with size 3 means bh.
constexpr u4 AH = GR_AH, CH = GR_CH, DH = GR_DH, BH = GR_BH;

// Wraps an emitter call: the argument is evaluated before the body runs, so the bytes are already
// written when the OS type becomes 12, and the length passes through unchanged. Without this step
// the ds: prefix on ebp bases would carry over into later rows, such as the ebp frame-slot rows
// whose text has no prefix.
int os_ds(int n) { orva_os_type = 12; return n; }
// Stands on the left of a comma operator, which finishes it before the emitter on the right
// starts. The 0 is thrown away; it is there so that the call can be part of an expression.
int set_os2() { orva_os_type = OS_TYPE_DS_EBP; return 0; }
// The thread-local rows spell this value out as 0xfff00000 in their text, so a change here must be
// made in those texts too.
constexpr u4 TEST_TLA_MASK = 0xFFF00000u;
// Nothing puts the old mask back. Each row that reads the thread-local area calls this first, so
// the rows don't depend on their order or on a mask another test left behind.
int set_mask() { rt_links.tla_mask = TEST_TLA_MASK; return 0; }
// Gives the target that the assembler writes as $+delta. It reads the code pointer while the
// arguments are evaluated, before the emitter moves it, so $ is the first byte of the jump or
// call. A negative delta wraps in unsigned arithmetic and still lands below the current address,
// as in here(cg, -126).
u4 here(codegen_context* cg, s4 delta) { return (u4)(uintptr_t)cg->code + (u4)delta; }

// Memory operand written by hand through modrm_and_sib (for the force-disp32
// form no emitter asks for): opcode 8B, reg field = dst.
int load_via_modrm(codegen_context* cg, u4 dst, u4 base, u4 index, int scale, s4 disp, int force, int absolute)
{
    // The opcode goes straight into the buffer at the current position without advancing it, so
    // the encoder has to be given code + 1.
    cg->code[0] = OP_MOV_R_RM;
    // n counts the opcode and what the encoder returns. With force set, a displacement that would
    // fit in a byte takes four: [ebx+0x10] becomes 8B 83 10 00 00 00, six bytes in place of the
    // three of 8B 43 10.
    int n = 1 + modrm_and_sib(cg, cg->code + 1, dst, base, index, scale, disp, (u1)force, absolute);
    // The bytes are in place but not yet accounted for; cg_emitted has to be told the full length,
    // opcode included, or the row would have no matching size.
    return cg_emitted(cg, n);
}

// The rows sit on the edges of the encoding. Displacements from -128 to 127 take one byte, so 128
// and -129 switch to four. An esp base needs a SIB byte, and an ebp base needs a displacement even
// when it is 0, because that ModRM slot means an absolute address. A base of 0 stands for no
// register, which is why GR_EAX can't be 0. Example: [ebx+ecx*4+0x1000] into eax is 8B 84 8B 00 10
// 00 00, where 84 announces a SIB byte and a long displacement and 8B packs scale 4, ecx and ebx.
const golden_row modrm_rows[] = {
    // Every addressing form of modrm_and_sib, as loads.
    ROW("mov eax, [ebx]", _gen_move_gr_mem(cg, EAX, EBX, 0, 0, 0, 4, SEG_NONE)),
    ROW("mov ecx, [ebp]", _gen_move_gr_mem(cg, ECX, EBP, 0, 0, 0, 4, SEG_NONE)),
    ROW("mov edx, [esp]", _gen_move_gr_mem(cg, EDX, ESP, 0, 0, 0, 4, SEG_NONE)),
    ROW("mov edx, [esp+8]", _gen_move_gr_mem(cg, EDX, ESP, 0, 0, 8, 4, SEG_NONE)),
    ROW("mov esi, [esp+0x200]", _gen_move_gr_mem(cg, ESI, ESP, 0, 0, 0x200, 4, SEG_NONE)),
    ROW("mov eax, [ebx+ecx*4+0x1000]", _gen_move_gr_mem(cg, EAX, EBX, ECX, 4, 0x1000, 4, SEG_NONE)),
    ROW("mov esi, [ebx+127]", _gen_move_gr_mem(cg, ESI, EBX, 0, 0, 127, 4, SEG_NONE)),
    ROW("mov esi, [ebx+128]", _gen_move_gr_mem(cg, ESI, EBX, 0, 0, 128, 4, SEG_NONE)),
    ROW("mov esi, [ebx-128]", _gen_move_gr_mem(cg, ESI, EBX, 0, 0, -128, 4, SEG_NONE)),
    ROW("mov esi, [ebx-129]", _gen_move_gr_mem(cg, ESI, EBX, 0, 0, -129, 4, SEG_NONE)),
    ROW("mov edi, [ebp-4]", _gen_move_gr_mem(cg, EDI, EBP, 0, 0, -4, 4, SEG_NONE)),
    ROW("mov edi, [ebp+0x100]", _gen_move_gr_mem(cg, EDI, EBP, 0, 0, 0x100, 4, SEG_NONE)),
    ROW("{disp32} mov eax, [ebx+0x10]", load_via_modrm(cg, EAX, EBX, 0, 0, 0x10, 1, 0)),
    ROW("{disp32} mov eax, [ebx-1]", load_via_modrm(cg, EAX, EBX, 0, 0, -1, 1, 0)),
    ROW("mov ecx, [0x1000]", _gen_move_gr_mem(cg, ECX, 0, 0, 0, 0x1000, 4, SEG_NONE)),
    ROW("mov edx, [ecx*4+0x1000]", _gen_move_gr_mem(cg, EDX, 0, ECX, 4, 0x1000, 4, SEG_NONE)),
    ROW("mov eax, [ebp+ecx*2]", _gen_move_gr_mem(cg, EAX, EBP, ECX, 2, 0, 4, SEG_NONE)),
    ROW("mov eax, [esp+ecx*8+4]", _gen_move_gr_mem(cg, EAX, ESP, ECX, 8, 4, 4, SEG_NONE)),
    ROW("mov ebx, [eax+edi*1]", _gen_move_gr_mem(cg, EBX, EAX, EDI, 1, 0, 4, SEG_NONE)),
    ROW("mov ebx, [esi+edx*2-0x80]", _gen_move_gr_mem(cg, EBX, ESI, EDX, 2, -0x80, 4, SEG_NONE)),
    ROW("mov ebx, [edi+ebp*4+0x7fffffff]", _gen_move_gr_mem(cg, EBX, EDI, EBP, 4, 0x7fffffff, 4, SEG_NONE)),
    ROW("mov ebx, [0xfffffff0]", _gen_move_gr_mem(cg, EBX, 0, 0, 0, (s4)0xfffffff0, 4, SEG_NONE)),
    // Prefixes: explicit segment, the DS rule for ebp bases.
    ROW("mov eax, fs:[ecx]", _gen_move_gr_mem(cg, EAX, ECX, 0, 0, 0, 4, SEG_FS)),
    ROW("mov eax, gs:[ecx+4]", _gen_move_gr_mem(cg, EAX, ECX, 0, 0, 4, 4, SEG_GS)),
    ROW("mov ax, es:[ecx]", _gen_move_gr_mem(cg, EAX, ECX, 0, 0, 0, 2, SEG_ES)),
    ROW("mov eax, ds:[ebp+8]", (set_os2(), os_ds(_gen_move_gr_mem(cg, EAX, EBP, 0, 0, 8, 4, SEG_NONE)))),
    ROW("mov ds:[ebp+8], ecx", (set_os2(), os_ds(_gen_move_mm_gr(cg, EBP, 0, 0, 8, ECX, 4)))),
    ROW("mov eax, [ebx+8]", (set_os2(), os_ds(_gen_move_gr_mem(cg, EAX, EBX, 0, 0, 8, 4, SEG_NONE)))),
    ROW("fld qword ptr ds:[ebp-8]", (set_os2(), os_ds(_gen_move_fr8_mm(cg, EBP, 0, 0, -8)))),
};

// In _gen_move_gr_mm the scale is also the access width: 1 loads dl, 2 loads dx, and 4 or 8 load
// edx. With scale 0 there is no index, and the index argument carries the width instead, so (EDX,
// EBX, 2, 0, 12) is mov dx, [ebx+12]. A constant 0 still uses mov, which leaves the flags alone,
// where xor would change them. The row mov ecx, ecx gets written because REG_NOREC makes its
// operands differ; two plain equal registers emit nothing. The {load} prefix asks the assembler
// for the form with the destination in the reg field.
const golden_row move_rows[] = {
    ROW("mov ecx, 0x12345678", _gen_move_gr_i4(cg, ECX, 0x12345678)),
    ROW("mov eax, -1", _gen_move_gr_i4(cg, EAX, -1)),
    ROW("mov edi, 0", _gen_move_gr_i4(cg, EDI, 0)),
    ROW("{load} mov ecx, edx", _gen_move_gr_gr(cg, ECX, EDX)),
    ROW("{load} mov esp, ebp", _gen_move_gr_gr(cg, ESP, EBP)),
    ROW("{load} mov ecx, ecx", _gen_move_gr_gr(cg, ECX, ECX | REG_NOREC)),
    ROW("movsx ecx, dl", _gen_movesx_gr_gr(cg, ECX, EDX, 1)),
    ROW("movsx ecx, ah", _gen_movesx_gr_gr(cg, ECX, AH, 1)),
    ROW("movsx ecx, dx", _gen_movesx_gr_gr(cg, ECX, EDX, 2)),
    ROW("mov cl, [ebx+4]", _gen_move_gr_mem(cg, ECX, EBX, 0, 0, 4, 1, SEG_NONE)),
    ROW("mov ch, [ebx+4]", _gen_move_gr_mem(cg, CH, EBX, 0, 0, 4, 1, SEG_NONE)),
    ROW("mov cx, [ebx+4]", _gen_move_gr_mem(cg, ECX, EBX, 0, 0, 4, 2, SEG_NONE)),
    ROW("mov dl, [ebx+eax*1]", _gen_move_gr_mm(cg, EDX, EBX, EAX, 1, 0)),
    ROW("mov dx, [ebx+eax*2]", _gen_move_gr_mm(cg, EDX, EBX, EAX, 2, 0)),
    ROW("mov edx, [ebx+eax*4]", _gen_move_gr_mm(cg, EDX, EBX, EAX, 4, 0)),
    ROW("mov edx, [ebx+eax*8+4]", _gen_move_gr_mm(cg, EDX, EBX, EAX, 8, 4)),
    ROW("mov dx, [ebx+12]", _gen_move_gr_mm(cg, EDX, EBX, 2, 0, 12)),
    ROW("mov edx, [ebx+12]", _gen_move_gr_mm(cg, EDX, EBX, 4, 0, 12)),
    ROW("mov [ebx], cl", _gen_move_mm_gr(cg, EBX, 0, 0, 0, ECX, 1)),
    ROW("mov [ebx], ah", _gen_move_mm_gr(cg, EBX, 0, 0, 0, AH, 1)),
    ROW("mov [ebx+ecx*2+6], dx", _gen_move_mm_gr(cg, EBX, ECX, 2, 6, EDX, 2)),
    ROW("mov [esp+4], esi", _gen_move_mm_gr(cg, ESP, 0, 0, 4, ESI, 4)),
    ROW("mov [0x2000], ecx", _gen_move_mm_gr(cg, 0, 0, 0, 0x2000, ECX, 4)),
    ROW("mov byte ptr [ebx+4], 0x12", _gen_move_mm_i4(cg, EBX, 0, 0, 4, 0x12, 1)),
    ROW("mov word ptr [ebx+4], 0x1234", _gen_move_mm_i4(cg, EBX, 0, 0, 4, 0x1234, 2)),
    ROW("mov dword ptr [ebx+4], 0x12345678", _gen_move_mm_i4(cg, EBX, 0, 0, 4, 0x12345678, 4)),
    ROW("mov dword ptr [esp], -1", _gen_move_mm_i4(cg, ESP, 0, 0, 0, -1, 4)),
    ROW("mov dword ptr [0x3000], 7", _gen_move_mm_i4(cg, 0, 0, 0, 0x3000, 7, 4)),
    ROW("movsx ecx, byte ptr [ebx+1]", _gen_movesx_gr_xmm(cg, ECX, EBX, 0, 0, 1, 1)),
    ROW("movsx ecx, word ptr [ebx+2]", _gen_movesx_gr_xmm(cg, ECX, EBX, 0, 0, 2, 2)),
    ROW("movzx ecx, byte ptr [ebx+1]", _gen_movezx_gr_xmm(cg, ECX, EBX, 0, 0, 1, 1)),
    ROW("movzx ecx, word ptr [ebx+edx*2]", _gen_movezx_gr_xmm(cg, ECX, EBX, EDX, 2, 0, 2)),
    ROW("movzx esi, byte ptr [edi+3]", _gen_moveXx_gr_mm(cg, ESI, EDI, 1, 0, 3, 0, 0)),
    ROW("movsx esi, word ptr [edi+3]", _gen_moveXx_gr_mm(cg, ESI, EDI, 2, 0, 3, 0, 1)),
    ROW("lea ecx, [ebx+ecx*4+8]", _gen_lea_gr_mm(cg, ECX, EBX, ECX, 4, 8)),
    ROW("lea eax, [esp+0x100]", _gen_lea_gr_mm(cg, EAX, ESP, 0, 0, 0x100)),
    ROW("lea edx, [ebp]", _gen_lea_gr_mm(cg, EDX, EBP, 0, 0, 0)),
    ROW("xchg eax, ecx", _gen_xchg_gr_gr(cg, EAX, ECX)),
    ROW("xchg edi, eax", _gen_xchg_gr_gr(cg, EDI, EAX)),
    ROW("xchg eax, eax", _gen_xchg_gr_gr(cg, EAX, EAX)),
    ROW("xchg edx, ecx", _gen_xchg_gr_gr(cg, ECX, EDX)),
    ROW("xchg [esp], eax", _gen_xchg_gr_mm(cg, EAX, ESP, 0)),
    ROW("xchg [ebx+8], esi", _gen_xchg_gr_mm(cg, ESI, EBX, 8)),
    ROW("cmpxchg [ebx], ecx", _gen_cmpxchg_mm_gr(cg, EBX, 0, 0, 0, ECX)),
    ROW("cmpxchg [ebx+eax*4+8], edx", _gen_cmpxchg_mm_gr(cg, EBX, EAX, 4, 8, EDX)),
    ROW("lock", _gen_lock_prefix(cg)),
    ROW("rep movsb", _gen_rep_movs(cg, 1)),
    ROW("rep movsw", _gen_rep_movs(cg, 2)),
    ROW("rep movsd", _gen_rep_movs(cg, 4)),
    ROW("rep stosb", _gen_rep_stos(cg, 1)),
    ROW("rep stosw", _gen_rep_stos(cg, 2)),
    ROW("rep stosd", _gen_rep_stos(cg, 4)),
    ROW("stosb", _gen_stos(cg, 1)),
    ROW("stosw", _gen_stos(cg, 2)),
    ROW("stosd", _gen_stos(cg, 4)),
};

// Every condition code, in each form that takes one.
const golden_row cond_rows[] = {
#define SETCC(cc, name) ROW("set" name " al", _gen_setcc_gr(cg, EAX, cc, 1)),
#define CMOVCC(cc, name) ROW("cmov" name " eax, ecx", _gen_cmove_gr_gr(cg, cc, EAX, ECX)),
#define JCC_SHORT(cc, name) JROW("j" name " $+129", _gen_jmpcc(cg, cc, here(cg, 129), 2)),
#define JCC_NEAR(cc, name) JROW("j" name " $+130", _gen_jmpcc(cg, cc, here(cg, 130), 2)),
#define JCC_BACK(cc, name) JROW("j" name " $-126", _gen_jmpcc(cg, cc, here(cg, -126), 2)),
#define JCC_FAR_BACK(cc, name) JROW("j" name " $-127", _gen_jmpcc(cg, cc, here(cg, -127), 2)),
#define CONDS(X) X(COND_EQ, "e") X(COND_NE, "ne") X(COND_LT, "l") X(COND_LE, "le") X(COND_GT, "g") \
    X(COND_GE, "ge") X(COND_A, "a") X(COND_AE, "ae") X(COND_B, "b") X(COND_BE, "be") X(COND_C, "c") \
    X(COND_NC, "nc") X(COND_S, "s") X(COND_NS, "ns") X(COND_P, "p") X(COND_NP, "np")
    CONDS(SETCC) CONDS(CMOVCC) CONDS(JCC_SHORT) CONDS(JCC_NEAR) CONDS(JCC_BACK) CONDS(JCC_FAR_BACK)
    JCC_SHORT(COND_ALWAYS, "mp") JCC_NEAR(COND_ALWAYS, "mp") JCC_BACK(COND_ALWAYS, "mp")
    JCC_FAR_BACK(COND_ALWAYS, "mp")
#undef SETCC
#undef CMOVCC
    // The reg field of SETcc repeats the register; the processor ignores it.
    ALT("setne cl", "0F 95 C9", _gen_setcc_gr(cg, ECX, COND_NE, 1)),
    ALT("setl bl", "0F 9C DB", _gen_setcc_gr(cg, EBX, COND_LT, 1)),
    ALT("setg ah", "0F 9F E4", _gen_setcc_gr(cg, EAX, COND_GT, 3)),
    ALT("setb dh", "0F 92 F6", _gen_setcc_gr(cg, EDX, COND_B, 3)),
    ROW("cmovl edx, [ebx+8]", _gen_cmove_gr_mm(cg, COND_LT, EDX, EBX, 0, 0, 8, 4)),
    ROW("cmova dx, [ebx+8]", _gen_cmove_gr_mm(cg, COND_A, EDX, EBX, 0, 0, 8, 2)),
    ROW("cmove ecx, [0x1000]", _gen_cmove_gr_mm(cg, COND_EQ, ECX, 0, 0, 0, 0x1000, 4)),
    // Short and near requests at the edges of the short range.
    JROW("je $+2", _gen_jmpcc(cg, COND_EQ, here(cg, 2), 1)),
    JROW("jmp $+0x10000", _gen_jmpcc(cg, COND_ALWAYS, here(cg, 0x10000), 2)),
    JROW("jg $-0x10000", _gen_jmpcc(cg, COND_GT, here(cg, -0x10000), 2)),
    JROW("jl $+129", _gen_jmpcc(cg, COND_LT, here(cg, 129), 1)),
    JROW("jl $-126", _gen_jmpcc(cg, COND_LT, here(cg, -126), 1)),
};

// ALU_ADD and ALU_SUB turn a constant 1 or -1 into inc or dec, which leave the carry flag as it
// was. ALU_ADD2 and ALU_SUB2 keep the real add or sub, so a following adc or sbb sees the right
// carry when a long's two words are combined. Other constants take a sign-extended byte if they
// fit: and edx, 0x7f does, but 0x80 would extend to 0xFFFFFF80 and so needs four bytes. The short
// eax form pays off just for large constants: add eax, 1000 takes 5 bytes, while add eax, 100
// takes 3 through the byte form.
const golden_row alu_rows[] = {
    // reg, reg for every operation, both widths and the high bytes.
#define ALU_RR(op, name) ROW("{load} " name " ecx, edx", _gen_ARITHMETIC_xgr_xgr(cg, op, ECX, EDX, 4)),
#define ALU_RR8(op, name) ROW("{load} " name " cl, ah", _gen_ARITHMETIC_xgr_xgr(cg, op, ECX, AH, 1)),
#define ALU_OPS(X) X(ALU_ADD, "add") X(ALU_SUB, "sub") X(ALU_AND, "and") X(ALU_OR, "or") X(ALU_XOR, "xor") \
    X(ALU_ADC, "adc") X(ALU_SBB, "sbb") X(ALU_CMP, "cmp")
    ALU_OPS(ALU_RR) ALU_OPS(ALU_RR8)
    ROW("{load} add esi, edi", _gen_ARITHMETIC_xgr_xgr(cg, ALU_ADD2, ESI, EDI, 4)),
    ROW("{load} sub esi, edi", _gen_ARITHMETIC_xgr_xgr(cg, ALU_SUB2, ESI, EDI, 4)),
    ROW("test edx, ecx", _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, ECX, EDX, 4)),
    ROW("test bh, al", _gen_ARITHMETIC_xgr_xgr(cg, ALU_TEST, EAX, BH, 1)),
    ROW("{load} cmp eax, ebx", _gen_cmp_gr_gr(cg, EAX, EBX)),
    // reg, imm: inc/dec, accumulator short forms, imm8 and imm32.
    ROW("add eax, 1000", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EAX, 1000, 4)),
    ROW("add eax, 100", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EAX, 100, 4)),
    ROW("inc ecx", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, ECX, 1, 4)),
    ROW("inc ecx", _gen_ARITHMETIC_xgr_i4(cg, ALU_SUB, ECX, -1, 4)),
    ROW("dec edi", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EDI, -1, 4)),
    ROW("dec edi", _gen_ARITHMETIC_xgr_i4(cg, ALU_SUB, EDI, 1, 4)),
    ROW("inc cx", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, ECX, 1, 2)),
    ROW("inc al", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EAX, 1, 1)),
    ROW("dec bl", _gen_ARITHMETIC_xgr_i4(cg, ALU_SUB, EBX, 1, 1)),
    ROW("inc ah", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EAX, 1, 3)),
    ROW("dec dh", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EDX, -1, 3)),
    ROW("add ecx, 1", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD2, ECX, 1, 4)),
    ROW("sub ecx, -1", _gen_ARITHMETIC_xgr_i4(cg, ALU_SUB2, ECX, -1, 4)),
    ROW("sub eax, 1000", _gen_ARITHMETIC_xgr_i4(cg, ALU_SUB, EAX, 1000, 4)),
    ROW("or eax, -1", _gen_ARITHMETIC_xgr_i4(cg, ALU_OR, EAX, -1, 4)),
    ROW("or ecx, -1", _gen_ARITHMETIC_xgr_i4(cg, ALU_OR, ECX, -1, 4)),
    ROW("and edx, 0x7f", _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, EDX, 0x7F, 4)),
    ROW("and edx, 0x80", _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, EDX, 0x80, 4)),
    ROW("and edx, -128", _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, EDX, -128, 4)),
    ROW("and edx, -129", _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, EDX, -129, 4)),
    ROW("xor esi, 0x12345678", _gen_ARITHMETIC_xgr_i4(cg, ALU_XOR, ESI, 0x12345678, 4)),
    ROW("adc ecx, 5", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADC, ECX, 5, 4)),
    ROW("sbb ecx, 0", _gen_ARITHMETIC_xgr_i4(cg, ALU_SBB, ECX, 0, 4)),
    // the high-word steps of a long compared with a constant
    ROW("sbb edi, 0x7fffffff", _gen_ARITHMETIC_xgr_i4(cg, ALU_SBB, EDI, 0x7FFFFFFF, 4)),
    ROW("sbb eax, -0x80000000", _gen_ARITHMETIC_xgr_i4(cg, ALU_SBB, EAX, (s4)0x80000000, 4)),
    ROW("sbb ebp, -1", _gen_ARITHMETIC_xgr_i4(cg, ALU_SBB, EBP, -1, 4)),
    ROW("xor ebx, -1", _gen_ARITHMETIC_xgr_i4(cg, ALU_XOR, EBX, -1, 4)),
    ROW("cmp esi, -0x80000000", _gen_cmp_gr_i4(cg, ESI, (s4)0x80000000)),
    ROW("adc eax, 0x100", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADC, EAX, 0x100, 4)),
    ROW("cmp ebx, 127", _gen_cmp_gr_i4(cg, EBX, 127)),
    ROW("cmp ebx, 128", _gen_cmp_gr_i4(cg, EBX, 128)),
    ROW("cmp cx, 5", _gen_ARITHMETIC_xgr_i4(cg, ALU_CMP, ECX, 5, 2)),
    ROW("cmp ax, 5", _gen_ARITHMETIC_xgr_i4(cg, ALU_CMP, EAX, 5, 2)),
    ROW("add ax, 1000", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EAX, 1000, 2)),
    ROW("add cx, 1000", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, ECX, 1000, 2)),
    ROW("add al, 100", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EAX, 100, 1)),
    ROW("add al, 200", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EAX, 200, 1)),
    ROW("and cl, 0x0f", _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, ECX, 0x0F, 1)),
    ROW("cmp ah, 0x40", _gen_ARITHMETIC_xgr_i4(cg, ALU_CMP, EAX, 0x40, 3)),
    ROW("cmp bh, 0xc0", _gen_ARITHMETIC_xgr_i4(cg, ALU_CMP, EBX, 0xC0, 3)),
    // test: the accumulator form only for a byte or a large immediate.
    ALT("test eax, 5", "F7 C0 05 00 00 00", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EAX, 5, 4)),
    ROW("test eax, 1000", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EAX, 1000, 4)),
    ROW("test ecx, 5", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, ECX, 5, 4)),
    ROW("test al, 5", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EAX, 5, 1)),
    ROW("test cl, 0x80", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, ECX, 0x80, 1)),
    ROW("test ah, 5", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EAX, 5, 3)),
    ROW("test dx, 0x100", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EDX, 0x100, 2)),
    ROW("add esp, 16", _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, ESP, 16, 4)),
    ROW("sub esp, 0x400", _gen_ARITHMETIC_xgr_i4(cg, ALU_SUB, ESP, 0x400, 4)),
    // memory, imm
    ROW("inc dword ptr [ebx]", _gen_ARITHMETIC_xmm_i4(cg, ALU_ADD, EBX, 0, 0, 0, 1, 4)),
    ROW("dec word ptr [ebx+4]", _gen_ARITHMETIC_xmm_i4(cg, ALU_SUB, EBX, 0, 0, 4, 1, 2)),
    ROW("inc byte ptr [ebx+ecx*1]", _gen_ARITHMETIC_xmm_i4(cg, ALU_SUB, EBX, ECX, 1, 0, -1, 1)),
    ROW("add dword ptr [ebx], 1", _gen_ARITHMETIC_xmm_i4(cg, ALU_ADD2, EBX, 0, 0, 0, 1, 4)),
    ROW("cmp byte ptr [ebx], 5", _gen_cmp_mm_imm(cg, EBX, 0, 0, 0, 5, 1)),
    ROW("cmp dword ptr [esp+8], 1000", _gen_cmp_mm_i4(cg, ESP, 8, 1000)),
    ROW("cmp dword ptr [esp+8], -2", _gen_cmp_mm_i4(cg, ESP, 8, -2)),
    ROW("cmp word ptr [ebp-2], 0x1234", _gen_cmp_mm_imm(cg, EBP, 0, 0, -2, 0x1234, 2)),
    ROW("test dword ptr [ebx], 5", _gen_ARITHMETIC_xmm_i4(cg, ALU_TEST, EBX, 0, 0, 0, 5, 4)),
    ROW("test byte ptr [ebx+3], 0x80", _gen_ARITHMETIC_xmm_i4(cg, ALU_TEST, EBX, 0, 0, 3, 0x80, 1)),
    ROW("and word ptr [ebx], 0x7f", _gen_ARITHMETIC_xmm_i4(cg, ALU_AND, EBX, 0, 0, 0, 0x7F, 2)),
    ROW("add dword ptr [0x1000], 5", _gen_ARITHMETIC_mm_i4(cg, ALU_ADD, 0, 0, 0, 0x1000, 5)),
    ROW("sbb dword ptr [esi+edi*8+0x200], 0x12345", _gen_ARITHMETIC_mm_i4(cg, ALU_SBB, ESI, EDI, 8, 0x200, 0x12345)),
    // memory, reg and reg, memory
    ROW("add [ebx], ecx", _gen_ARITHMETIC_mm_gr(cg, ALU_ADD, EBX, 0, 0, 0, ECX)),
    ROW("cmp [ebx+8], al", _gen_ARITHMETIC_xmm_gr(cg, ALU_CMP, EBX, 0, 0, 8, EAX, 1)),
    ROW("sub [ebp-8], dx", _gen_ARITHMETIC_xmm_gr(cg, ALU_SUB, EBP, 0, 0, -8, EDX, 2)),
    ROW("or [0x1000], esi", _gen_ARITHMETIC_xmm_gr(cg, ALU_OR, 0, 0, 0, 0x1000, ESI, 4)),
    ROW("cmp [esp+4], edi", _gen_cmp_mm_gr(cg, ESP, 4, EDI)),
    ROW("cmp [ecx+eax*4], ebx", _gen_cmp_xmm_gr(cg, ECX, EAX, 4, 0, EBX, 4)),
    ROW("add ecx, [ebx]", _gen_ARITHMETIC_gr_mm(cg, ALU_ADD, ECX, EBX, 0, 0, 0)),
    ROW("xor al, [ebx+1]", _gen_ARITHMETIC_gr_xmm(cg, ALU_XOR, EAX, EBX, 0, 0, 1, 1)),
    ROW("adc dx, [ebx+2]", _gen_ARITHMETIC_gr_xmm(cg, ALU_ADC, EDX, EBX, 0, 0, 2, 2)),
    ROW("cmp esi, [esp+12]", _gen_cmp_gr_mm(cg, ESI, ESP, 12)),
    // a long's words in their frame slots combined with a register pair
    ROW("add ebx, [esp+8]", _gen_ARITHMETIC_gr_mm(cg, ALU_ADD2, EBX, ESP, 0, 0, 8)),
    ROW("adc edi, [esp+12]", _gen_ARITHMETIC_gr_mm(cg, ALU_ADC, EDI, ESP, 0, 0, 12)),
    ROW("sub ecx, [esp+0x80]", _gen_ARITHMETIC_gr_mm(cg, ALU_SUB2, ECX, ESP, 0, 0, 0x80)),
    ROW("sbb ebp, [esp+0x84]", _gen_ARITHMETIC_gr_mm(cg, ALU_SBB, EBP, ESP, 0, 0, 0x84)),
    ROW("and eax, [esp]", _gen_ARITHMETIC_gr_mm(cg, ALU_AND, EAX, ESP, 0, 0, 0)),
    ROW("or esi, [esp+4]", _gen_ARITHMETIC_gr_mm(cg, ALU_OR, ESI, ESP, 0, 0, 4)),
    ROW("xor edx, [esp+0x7c]", _gen_ARITHMETIC_gr_mm(cg, ALU_XOR, EDX, ESP, 0, 0, 0x7C)),
    ROW("cmp dword ptr [esp+0x100], 0", _gen_cmp_mm_i4(cg, ESP, 0x100, 0)),
    // multiply, divide, negate, shifts
    ROW("imul ecx, ecx, 10", _gen_mul_gr_i4(cg, ECX, 10)),
    ROW("imul ecx, ecx, -128", _gen_mul_gr_i4(cg, ECX, -128)),
    ROW("imul ecx, ecx, 1000", _gen_mul_gr_i4(cg, ECX, 1000)),
    ROW("imul ecx, edx", _gen_mul_gr_gr(cg, ECX, EDX)),
    ROW("imul ecx", _gen_imul_gr(cg, ECX)),
    ROW("mul ecx", _gen_umul_gr(cg, ECX)),
    ROW("idiv ecx", _gen_div_gr(cg, ECX)),
    ROW("div ebx", _gen_udiv_gr(cg, EBX)),
    ROW("neg esi", _gen_neg_gr(cg, ESI)),
    ROW("cdq", _gen_cdq(cg)),
    ROW("shl ecx, 1", _gen_SHIFT_gr_i4(cg, SHIFT_SHL, ECX, 1)),
    ROW("sar ecx, 5", _gen_SHIFT_gr_i4(cg, SHIFT_SAR, ECX, 5)),
    ROW("shr edi, 31", _gen_SHIFT_gr_i4(cg, SHIFT_SHR, EDI, 31)),
    ROW("sar edx, 1", _gen_SHIFT_gr_i4(cg, SHIFT_SAR, EDX, 1)),
    ROW("shl eax, cl", _gen_SHIFT_gr(cg, SHIFT_SHL, EAX)),
    ROW("sar eax, cl", _gen_SHIFT_gr(cg, SHIFT_SAR, EAX)),
    ROW("shr edx, cl", _gen_SHIFT_gr(cg, SHIFT_SHR, EDX)),
    ROW("shld ecx, edx, 4", _gen_SHIFT8_gr_gr_i4(cg, SHIFT_SHLD, ECX, EDX, 4)),
    ROW("shrd eax, edx, 31", _gen_SHIFT8_gr_gr_i4(cg, SHIFT_SHRD, EAX, EDX, 31)),
    ROW("shld ecx, edx, cl", _gen_SHIFT8_gr_gr_gr(cg, SHIFT_SHLD, ECX, EDX)),
    ROW("shrd ecx, edx, cl", _gen_SHIFT8_gr_gr_gr(cg, SHIFT_SHRD, ECX, EDX)),
};

// The thread-local rows find their area by masking esp, so they need a register to work in.
// _gen_move_fs_gr saves and restores one that is not the value: storing ecx borrows edx, storing
// eax borrows ecx. _gen_move_fs_esp pushes ecx before it stores esp, so it adds 4 to the stored
// word to get the value from before the push. _gen_push_fs pushes eax to make the slot, loads the
// word into eax and swaps the two, which leaves the word on the stack and eax unchanged.
const golden_row stack_rows[] = {
    ROW("push ecx", _gen_push(cg, ECX)),
    ROW("push ebp", _gen_push(cg, EBP)),
    ROW("pop edi", _gen_pop(cg, EDI)),
    ROW("push dword ptr [ebx+4]", _gen_push_mm(cg, EBX, 4)),
    ROW("push dword ptr [esp+8]", _gen_push_mm(cg, ESP, 8)),
    ROW("push dword ptr [0x1000]", _gen_push_mm(cg, 0, 0x1000)),
    ROW("push dword ptr fs:[eax]", _gen_push_mem(cg, EAX, 0, SEG_FS)),
    ROW("pop dword ptr [eax+8]", _gen_pop_mm(cg, EAX, 0, 0, 8)),
    ROW("pop dword ptr [eax+ebx*4+8]", _gen_pop_mm(cg, EAX, EBX, 4, 8)),
    ROW("pop dword ptr [ebp+0]", _gen_pop_mm(cg, EBP, 0, 0, 0)),
    ROW("push -128", _gen_push_imm(cg, -128)),
    ROW("push 127", _gen_push_imm(cg, 127)),
    ROW("push 128", _gen_push_imm(cg, 128)),
    ROW("push -129", _gen_push_imm(cg, -129)),
    ROW("push 0x12345678", _gen_push_imm(cg, 0x12345678)),
    ROW("call ecx", _gen_call_gr(cg, ECX)),
    ROW("call dword ptr [ebx]", _gen_call_indirect_mm(cg, EBX)),
    ROW("call dword ptr [esp]", _gen_call_indirect_mm(cg, ESP)),
    ROW("call dword ptr [ebp]", _gen_call_indirect_mm(cg, EBP)),
    ROW("call dword ptr [ebx+8]", _gen_call_indirect(cg, EBX, 8)),
    ROW("call dword ptr [ebx+0x1000]", _gen_call_indirect(cg, EBX, 0x1000)),
    ROW("call dword ptr [esi]", _gen_call_indirect(cg, ESI, 0)),
    ROW("jmp dword ptr [ebx+8]", _gen_jmp_indirect(cg, EBX, 8)),
    ROW("jmp dword ptr [eax-4]", _gen_jmp_indirect(cg, EAX, -4)),
    ROW("jmp ecx", _gen_jmp_gr(cg, 0, 0, ECX)),
    ROW("jmp dword ptr [ecx]", _gen_jmp_indirect_mm(cg, 0, 0, ECX)),
    ROW("call $+0x1000", _gen_call_(cg, here(cg, 0x1000))),
    ROW("call $-0x20", _gen_call_(cg, here(cg, -0x20))),
    ROW("ret", _gen_ret(cg)),
    ROW("lock or dword ptr [esp], 0", _gen_store_fence(cg)),
    ROW(".long 0x12345678", _gen_addr(cg, 0x12345678)),
    ROW(".byte 0xcc", _gen_addr1(cg, 0xCC)),
    // Thread-local area.
    ROW("{load} mov ecx, esp; and ecx, 0xfff00000; mov ecx, [ecx]", (set_mask(), _gen_move_gr_fs(cg, ECX, 0))),
    ROW("{load} mov eax, esp; and eax, 0xfff00000; mov eax, [eax]", (set_mask(), _gen_move_eax_fs(cg))),
    ROW("{load} mov esi, esp; and esi, 0xfff00000; mov esi, [esi+4]", (set_mask(), _gen_get_ee(cg, ESI))),
    ROW("{load} mov edx, esp; and edx, 0xfff00000; mov edx, [edx+4]; push edx", (set_mask(), _gen_push_ee(cg, EDX))),
    ROW("push ecx; {load} mov ecx, esp; and ecx, 0xfff00000; mov [ecx], eax; pop ecx", (set_mask(), _gen_move_fs_eax(cg))),
    ROW("push edx; {load} mov edx, esp; and edx, 0xfff00000; mov [edx], ecx; pop edx", (set_mask(), _gen_move_fs_gr(cg, ECX))),
    ROW("push ecx; {load} mov ecx, esp; and ecx, 0xfff00000; mov [ecx], esp; add dword ptr [ecx], 4; pop ecx", (set_mask(), _gen_move_fs_esp(cg))),
    ROW("push eax; {load} mov eax, esp; and eax, 0xfff00000; mov eax, [eax]; xchg [esp], eax", (set_mask(), _gen_push_fs(cg, 0))),
};

// NOP filling of every length up to 16, and alignment padding.
const golden_row pad_rows[] = {
#define L7 "{disp32} lea esp, [esp+0]"
#define L6 "{disp32} lea eax, [eax+0]"
#define L4 "{disp8} lea esp, [esp+0]"
#define L3 "lea esp, [esp]"
#define L2 "lea eax, [eax]"
#define L1 "nop"
    PADROW(L1, _gen_nop(cg, 1)),
    PADROW(L2, _gen_nop(cg, 2)),
    PADROW(L3, _gen_nop(cg, 3)),
    PADROW(L4, _gen_nop(cg, 4)),
    PADROW(L4 "; " L1, _gen_nop(cg, 5)),
    PADROW(L6, _gen_nop(cg, 6)),
    PADROW(L7, _gen_nop(cg, 7)),
    PADROW(L7 "; " L1, _gen_nop(cg, 8)),
    PADROW(L7 "; " L2, _gen_nop(cg, 9)),
    PADROW(L7 "; " L3, _gen_nop(cg, 10)),
    PADROW(L7 "; " L4, _gen_nop(cg, 11)),
    PADROW(L7 "; " L4 "; " L1, _gen_nop(cg, 12)),
    PADROW(L7 "; " L6, _gen_nop(cg, 13)),
    PADROW(L7 "; " L7, _gen_nop(cg, 14)),
    PADROW(L7 "; " L7 "; " L1, _gen_nop(cg, 15)),
    PADROW(L7 "; " L7 "; " L2, _gen_nop(cg, 16)),
    ROWAT(L6 "; " L6, 20, _make_code_align(cg, 0, 32)),          // pad 12: two 6-byte pieces
    ROWAT(L7 "; " L6, 19, _make_code_align(cg, 0, 32)),          // pad 13
    ROWAT(L3, 1, _make_code_align(cg, 0, 4)),
    ROWAT(L1, 2, _make_code_align(cg, 1, 4)),                    // aligns code + 1
    ROWAT(L7 "; " L7 "; " L7 "; " L7 "; " L3, 1, _make_code_align(cg, 0, 32)),
    ROWAT(L1, 30, _prevent_DCU_splits_nbytes(cg, 1, 4)),         // bytes 31..34 would cross
    ROWAT(L4 "; " L1, 59, _prevent_DCU_splits_nbytes(cg, 0, 8)), // 59..66 cross the 64 line
};

// Integer compares on memory operands at their own width, and the
// conditional-move sequences (gen_cmp.cpp, gen_cmove.cpp).
int setcc_arith(codegen_context* cg)
{
    // Chooses between two constants without a branch: ecx becomes 3 when eax and ebx differ and 5
    // when they are equal. Clearing ecx first matters because setne writes cl alone and the later
    // steps use the full register.
    int n = _gen_move_gr_i4(cg, ECX, 0);
    n += _gen_cmp_gr_gr(cg, EAX, EBX);
    // From here ecx is 1 for different operands and 0 for equal ones.
    n += _gen_setcc_gr(cg, ECX, COND_NE, 1);
    // Adding -1 comes out as the one-byte dec ecx and turns 1 into 0 and 0 into -1, an all-ones
    // mask for the equal case.
    n += _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, ECX, -1, SIZE_DWORD);
    // The mask keeps the difference between the two results, 5 - 3 = 2, or drops it to 0.
    n += _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, ECX, 2, SIZE_DWORD);
    // Adding the base gives 0 + 3 = 3 or 2 + 3 = 5.
    n += _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, ECX, 3, SIZE_DWORD);
    // The sum must cover each step, here 5 + 2 + 3 + 1 + 3 + 3 = 17 bytes, the same count as in
    // the row's byte string.
    return n;
}
int setcc_wide(codegen_context* cg)
{
    // The same arithmetic at the extremes of the constants, checked for its bytes. With the upper
    // bits of edx at 0, less-or-equal ends at 0x80000000 and greater at -1 + 0x80000000 =
    // 0x7FFFFFFF. Clearing edx is not part of this sequence, so code that runs it has to do that
    // before the compare.
    int n = _gen_setcc_gr(cg, EDX, COND_LE, 1);
    n += _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EDX, -1, SIZE_DWORD);
    // A mask of -1 changes no bits but is still emitted, as the three bytes 83 E2 FF with a
    // sign-extended byte.
    n += _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, EDX, -1, SIZE_DWORD);
    // 0x80000000 does not fit a signed byte, so this add takes the six-byte form with a full
    // immediate.
    n += _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EDX, (s4)0x80000000, SIZE_DWORD);
    return n;
}

// The last argument is the width of the compare. At width 1 the constant is cut to its low byte,
// so 255 and -1 both end in FF. The register rows at width 1 use al, bl, cl and dl, since esi and
// edi have no low byte in 32-bit code and their numbers would select dh and bh. Width 2 adds the
// 16-bit operand prefix, which is why si can be used there. Operand order matters to whoever reads
// the flags: cmp [mem], reg subtracts the register from memory, and cmp reg, [mem] does the
// reverse.
const golden_row cmp_memop_rows[] = {
    // cmp [mem], imm at the memop's width: byte elements, in range.
    ROW("cmp byte ptr [ebx+ecx+8], 100", _gen_cmp_mm_imm(cg, EBX, ECX, 1, 8, 100, 1)),
    ROW("cmp byte ptr [ebx+ecx+8], -128", _gen_cmp_mm_imm(cg, EBX, ECX, 1, 8, -128, 1)),
    ROW("cmp byte ptr [ebx+ecx+8], 127", _gen_cmp_mm_imm(cg, EBX, ECX, 1, 8, 127, 1)),
    ROW("cmp byte ptr [esi+12], 0xff", _gen_cmp_mm_imm(cg, ESI, 0, 0, 12, 255, 1)),
    ROW("cmp byte ptr [0x1000], -1", _gen_cmp_mm_imm(cg, 0, 0, 0, 0x1000, -1, 1)),
    ROW("cmp dword ptr [ebx+ecx*4+8], 5", _gen_cmp_mm_imm(cg, EBX, ECX, 4, 8, 5, 4)),
    ROW("cmp dword ptr [ebx+ecx*4+8], 0x80000000", _gen_cmp_mm_imm(cg, EBX, ECX, 4, 8, (s4)0x80000000, 4)),
    ROW("cmp dword ptr [esp+0x10], -5", _gen_cmp_mm_imm(cg, ESP, 0, 0, 0x10, -5, 4)),
    // cmp [mem], reg: byte registers for bytes, the 16-bit prefix for words.
    ROW("cmp byte ptr [ebx+ecx+8], dl", _gen_cmp_xmm_gr(cg, EBX, ECX, 1, 8, EDX, 1)),
    ROW("cmp byte ptr [esi+edi+8], bl", _gen_cmp_xmm_gr(cg, ESI, EDI, 1, 8, EBX, 1)),
    ROW("cmp word ptr [ebx+ecx*2+8], dx", _gen_cmp_xmm_gr(cg, EBX, ECX, 2, 8, EDX, 2)),
    ROW("cmp word ptr [ebp+eax*2+8], si", _gen_cmp_xmm_gr(cg, EBP, EAX, 2, 8, ESI, 2)),
    ROW("cmp dword ptr [ebx+ecx*4+8], edi", _gen_cmp_xmm_gr(cg, EBX, ECX, 4, 8, EDI, 4)),
    ROW("cmp dword ptr [esp+0x10], ecx", _gen_cmp_xmm_gr(cg, ESP, 0, 0, 0x10, ECX, 4)),
    // cmp reg, [mem]
    ROW("cmp al, byte ptr [ebx+ecx+8]", _gen_ARITHMETIC_gr_xmm(cg, ALU_CMP, EAX, EBX, ECX, 1, 8, 1)),
    ROW("cmp cl, byte ptr [edx+9]", _gen_ARITHMETIC_gr_xmm(cg, ALU_CMP, ECX, EDX, 0, 0, 9, 1)),
    ROW("cmp dx, word ptr [ebx+ecx*2+8]", _gen_ARITHMETIC_gr_xmm(cg, ALU_CMP, EDX, EBX, ECX, 2, 8, 2)),
    ROW("cmp edi, dword ptr [esi+ecx*4+8]", _gen_ARITHMETIC_gr_xmm(cg, ALU_CMP, EDI, ESI, ECX, 4, 8, 4)),
    ROW("cmp eax, dword ptr [esp+0x10]", _gen_ARITHMETIC_gr_xmm(cg, ALU_CMP, EAX, ESP, 0, 0, 0x10, 4)),
    // Conditional moves: from a data-table word, from a frame slot, SETcc arithmetic.
    ROW("cmovl edx, [0xcafebabe]", _gen_cmove_gr_mm(cg, COND_LT, EDX, 0, 0, 0, (s4)0xCAFEBABE, 4)),
    ROW("cmovae esi, [0xcafebabe]", _gen_cmove_gr_mm(cg, COND_AE, ESI, 0, 0, 0, (s4)0xCAFEBABE, 4)),
    ROW("cmovge ecx, [esp+0x14]", _gen_cmove_gr_mm(cg, COND_GE, ECX, ESP, 0, 0, 0x14, 4)),
    // (SETcc repeats the register in the reg field, as in the rows above.)
    ALT("mov ecx, 0; {load} cmp eax, ebx; setne cl; dec ecx; and ecx, 2; add ecx, 3",
        "B9 00 00 00 00 3B C3 0F 95 C9 49 83 E1 02 83 C1 03", setcc_arith(cg)),
    ALT("setle dl; dec edx; and edx, -1; add edx, 0x80000000", "0F 9E D2 4A 83 E2 FF 81 C2 00 00 00 80",
        setcc_wide(cg)),
};

// The sequences the integer arithmetic generators choose: read-modify-write
// of a local's frame slot, memory sources, three-address lea, multiplication
// by shifts and adds, max and min by CMOV or a short jump, abs, narrow loads.
int seq(std::initializer_list<int> lengths)
{
    // Callers put the emitter calls inside the braces of an initializer list. The language
    // evaluates those from left to right, so the instructions land in the written order; as plain
    // function arguments they could run in another order and scramble the code. By the time this
    // loop starts the bytes are written, and just the lengths are left to add.
    int n = 0;
    for (int l : lengths)
        n += l;
    // For the x * 10 row the lengths are 2 + 2 + 3 + 2 = 9, since a shift by 1 has a form without
    // an immediate byte.
    return n;
}

// The copies come before the first shift, because ecx is both the factor and the result. For x *
// 10, ecx becomes 2x and edx 8x, and their sum is 10x. For x * -11, esi keeps x, the sum is 2x + x
// + 8x, and neg turns it around. In the rows with a constant bound, the constant is loaded ahead
// of the compare, since cmov has no immediate form. The abs row uses the sign as a mask: for -5,
// edx is -1, the xor gives 4, and subtracting -1 gives 5.
const golden_row intsel_rows[] = {
    ROW("inc dword ptr [esp+8]", _gen_ARITHMETIC_xmm_i4(cg, ALU_ADD, ESP, 0, 0, 8, 1, 4)),
    ROW("sub dword ptr [esp+12], 100", _gen_ARITHMETIC_xmm_i4(cg, ALU_SUB, ESP, 0, 0, 12, 100, 4)),
    ROW("xor dword ptr [esp+4], 1", _gen_ARITHMETIC_xmm_i4(cg, ALU_XOR, ESP, 0, 0, 4, 1, 4)),
    ROW("or dword ptr [esp+0x100], 0x55", _gen_ARITHMETIC_xmm_i4(cg, ALU_OR, ESP, 0, 0, 0x100, 0x55, 4)),
    ROW("add [esp+8], ecx", _gen_ARITHMETIC_xmm_gr(cg, ALU_ADD, ESP, 0, 0, 8, ECX, 4)),
    ROW("sub [esp], edi", _gen_ARITHMETIC_xmm_gr(cg, ALU_SUB, ESP, 0, 0, 0, EDI, 4)),
    ROW("add ecx, [esp+8]", _gen_ARITHMETIC_gr_mm(cg, ALU_ADD, ECX, ESP, 0, 0, 8)),
    ROW("xor edx, [ebx+ecx*4+8]", _gen_ARITHMETIC_gr_mm(cg, ALU_XOR, EDX, EBX, ECX, 4, 8)),
    ROW("and esi, [eax+12]", _gen_ARITHMETIC_gr_mm(cg, ALU_AND, ESI, EAX, 0, 0, 12)),
    ROW("lea eax, [ecx+edx*1]", _gen_lea_gr_mm(cg, EAX, ECX, EDX, 1, 0)),
    ROW("lea edi, [ebp+esi*1]", _gen_lea_gr_mm(cg, EDI, EBP, ESI, 1, 0)),
    ROW("lea eax, [ecx-77]", _gen_lea_gr_mm(cg, EAX, ECX, 0, 0, -77)),
    ROW("lea esi, [ebx+12345]", _gen_lea_gr_mm(cg, ESI, EBX, 0, 0, 12345)),
    ROW("lea ecx, [ecx+ecx*2]", _gen_lea_gr_mm(cg, ECX, ECX, ECX, 2, 0)),
    ROW("lea ebx, [ebx+ebx*8]", _gen_lea_gr_mm(cg, EBX, EBX, EBX, 8, 0)),
    // x * 10, x * -11
    ROW("{load} mov edx, ecx; shl ecx, 1; shl edx, 3; {load} add ecx, edx",
        seq({_gen_move_gr_gr(cg, EDX, ECX), _gen_SHIFT_gr_i4(cg, SHIFT_SHL, ECX, 1),
             _gen_SHIFT_gr_i4(cg, SHIFT_SHL, EDX, 3), _gen_ARITHMETIC_xgr_xgr(cg, ALU_ADD, ECX, EDX, 4)})),
    ROW("{load} mov edx, ecx; {load} mov esi, ecx; shl ecx, 1; shl edx, 3; {load} add ecx, esi; {load} add ecx, edx; neg ecx",
        seq({_gen_move_gr_gr(cg, EDX, ECX), _gen_move_gr_gr(cg, ESI, ECX), _gen_SHIFT_gr_i4(cg, SHIFT_SHL, ECX, 1),
             _gen_SHIFT_gr_i4(cg, SHIFT_SHL, EDX, 3), _gen_ARITHMETIC_xgr_xgr(cg, ALU_ADD, ECX, ESI, 4),
             _gen_ARITHMETIC_xgr_xgr(cg, ALU_ADD, ECX, EDX, 4), _gen_neg_gr(cg, ECX)})),
    // max, min
    ROW("{load} cmp ecx, edx; cmovl ecx, edx",
        seq({_gen_cmp_gr_gr(cg, ECX, EDX), _gen_cmove_gr_gr(cg, COND_LT, ECX, EDX)})),
    ROW("{load} cmp ebx, esi; cmovg ebx, esi",
        seq({_gen_cmp_gr_gr(cg, EBX, ESI), _gen_cmove_gr_gr(cg, COND_GT, EBX, ESI)})),
    ROW("mov eax, 10; cmp ecx, 10; cmovl ecx, eax",
        seq({_gen_move_gr_i4(cg, EAX, 10), _gen_cmp_gr_i4(cg, ECX, 10), _gen_cmove_gr_gr(cg, COND_LT, ECX, EAX)})),
    ROW("mov eax, -10; cmp ecx, -10; cmovg ecx, eax",
        seq({_gen_move_gr_i4(cg, EAX, -10), _gen_cmp_gr_i4(cg, ECX, -10), _gen_cmove_gr_gr(cg, COND_GT, ECX, EAX)})),
    // abs
    ROW("{load} mov edx, ecx; sar edx, 31; {load} xor ecx, edx; {load} sub ecx, edx",
        seq({_gen_move_gr_gr(cg, EDX, ECX), _gen_SHIFT_gr_i4(cg, SHIFT_SAR, EDX, 31),
             _gen_ARITHMETIC_xgr_xgr(cg, ALU_XOR, ECX, EDX, 4), _gen_ARITHMETIC_xgr_xgr(cg, ALU_SUB, ECX, EDX, 4)})),
    // i2b, i2s on the P6 family; narrow loads of a frame slot
    ROW("movsx ecx, cl", _gen_movesx_gr_gr(cg, ECX, ECX, 1)),
    ROW("movsx ebx, bx", _gen_movesx_gr_gr(cg, EBX, EBX, 2)),
    ROW("movsx eax, byte ptr [esp+8]", _gen_movesx_gr_xmm(cg, EAX, ESP, 0, 0, 8, 1)),
    ROW("movzx eax, word ptr [esp+8]", _gen_movezx_gr_xmm(cg, EAX, ESP, 0, 0, 8, 2)),
    ROW("movsx edx, word ptr [ebx+ecx*4+8]", _gen_movesx_gr_xmm(cg, EDX, EBX, ECX, 4, 8, 2)),
};

// Integer forms of loop bodies: a product by a constant into another
// register (the factor stays live), a division by a constant read from the
// data table, a non-negative dividend's zero extension, and the one-shift /
// one-mask forms of non-negative powers of two.
const golden_row loop_int_rows[] = {
    ROW("imul eax, ecx, 7", _gen_mul_gr_gr_i4(cg, EAX, ECX, 7)),
    ROW("imul edi, esi, -3", _gen_mul_gr_gr_i4(cg, EDI, ESI, -3)),
    ROW("imul ebx, edx, 10", _gen_mul_gr_gr_i4(cg, EBX, EDX, 10)),
    ROW("imul ebp, eax, 1000", _gen_mul_gr_gr_i4(cg, EBP, EAX, 1000)),
    ROW("imul ecx, ecx, 0x7fffffff", _gen_mul_gr_gr_i4(cg, ECX, ECX, 0x7fffffff)),
    ROW("imul esi, edi, -129", _gen_mul_gr_gr_i4(cg, ESI, EDI, -129)),
    ROW("lea edx, [ecx+ecx*2]", _gen_lea_gr_mm(cg, EDX, ECX, ECX, 2, 0)),
    ROW("lea eax, [esi+esi*4]", _gen_lea_gr_mm(cg, EAX, ESI, ESI, 4, 0)),
    ROW("lea edi, [ebp+ebp*8]", _gen_lea_gr_mm(cg, EDI, EBP, EBP, 8, 0)),
    ROW("idiv dword ptr [0xdeadbeef]", _gen_div_mm(cg, 0, 0, 0, (s4)0xdeadbeef)),
    ROW("idiv dword ptr [ebx+8]", _gen_div_mm(cg, EBX, 0, 0, 8)),
    ROW("idiv dword ptr [esp+12]", _gen_div_mm(cg, ESP, 0, 0, 12)),
    ROW("idiv dword ptr [ebp+0]", _gen_div_mm(cg, EBP, 0, 0, 0)),
    ROW("idiv dword ptr [esi+ecx*4+8]", _gen_div_mm(cg, ESI, ECX, 4, 8)),
    ROW("{load} xor edx, edx; idiv dword ptr [0x1000]",
        seq({_gen_ARITHMETIC_xgr_xgr(cg, ALU_XOR, EDX, EDX, 4), _gen_div_mm(cg, 0, 0, 0, 0x1000)})),
    ROW("sar ecx, 3", _gen_SHIFT_gr_i4(cg, SHIFT_SAR, ECX, 3)),
    ROW("and ecx, 15", _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, ECX, 15, 4)),
    ROW("and ebx, 0xfff", _gen_ARITHMETIC_xgr_i4(cg, ALU_AND, EBX, 0xfff, 4)),
};

// std::size takes the row count from the array type, so a row added to a table is checked without
// touching its test; a new table does need a TEST of its own, or its rows are never checked.
TEST(GoldenX86, AddressingForms) { check_golden_rows(modrm_rows, std::size(modrm_rows)); }
// Beyond plain moves this table covers xchg, where eax as one operand allows a one-byte encoding
// and xchg eax, eax is the nop byte 90, and cmpxchg, which compares with eax although eax is not
// among its arguments. The string moves and stores work through esi, edi and ecx in the same
// silent way.
TEST(GoldenX86, Moves) { check_golden_rows(move_rows, std::size(move_rows)); }
// The jump rows stand on both sides of the switch between forms. A short jump to $+129 has
// displacement 129 - 2 = 127, the largest that fits, and $-126 gives -128, the smallest. One byte
// further, at $+130 or $-127, the near form is needed, and its displacement counts from its own
// longer end: 130 - 6 = 124 for a conditional jump and 130 - 5 = 125 for jmp. B and C, like AE and
// NC, are two names for one processor condition and share their bytes.
TEST(GoldenX86, ConditionCodes) { check_golden_rows(cond_rows, std::size(cond_rows)); }
// test has no sign-extended byte immediate, unlike the other operations, so test ecx, 5 carries
// four immediate bytes. That is also why test eax, 5 is given by its bytes: the assembler would
// pick the shorter accumulator form, while the emitter writes F7 C0 and the full constant. Both
// clear or set the same flags.
TEST(GoldenX86, Arithmetic) { check_golden_rows(alu_rows, std::size(alu_rows)); }
// push takes a one-byte constant from -128 to 127 and four bytes beyond, so 128 and -129 are the
// first long ones on each side. A relative call counts from its own end: $+0x1000 stores 0xFFB and
// $-0x20 stores -0x25. The fence row leaves the stack word as it is but writes the flags, so it
// can't stand between a compare and its consumer.
TEST(GoldenX86, StackCallsThreadLocal) { check_golden_rows(stack_rows, std::size(stack_rows)); }
// The filler is made of lea instructions that load a register with its own value, so neither
// registers nor flags change. _gen_nop takes the largest piece first: 13 bytes are 7 + 6, and 5
// are 4 + 1. _make_code_align can split the same length differently, 12 as 6 + 6 where _gen_nop
// writes 7 + 4 + 1. The number in a ROWAT row is the start offset, so starting at 1 with alignment
// 32 pads 31 bytes, four sevens and a three.
TEST(GoldenX86, PaddingAndAlignment) { check_golden_rows(pad_rows, std::size(pad_rows)); }
// The two cmov rows with an absolute operand write the address 0xCAFEBABE unchanged, as x86
// absolute operands are not relative to the instruction. The cast to s4 just carries the bit
// pattern through the signed displacement parameter.
TEST(GoldenX86, IntCompareMemops) { check_golden_rows(cmp_memop_rows, std::size(cmp_memop_rows)); }
// The lea rows stand in for an add with a separate destination and leave the flags and both
// sources alone. With base and index equal they also multiply: [ecx+ecx*2] is 3x and [ebx+ebx*8]
// is 9x. The row with an ebp base costs one byte more than the ecx one, for the zero displacement
// that base requires.
TEST(GoldenX86, IntegerSelection) { check_golden_rows(intsel_rows, std::size(intsel_rows)); }
// The three-operand imul takes a one-byte constant for 7, -3 and 10 and a four-byte one for 1000
// and -129. idiv divides the pair edx:eax, so clearing edx is a correct extension just for a
// dividend known to be non-negative. The shift and mask have the same limit: 17 gives 17 >> 3 = 2
// and 17 & 15 = 1, matching / and %, but -9 >> 3 is -2 where -9 / 8 is -1.
TEST(GoldenX86, LoopIntegerForms) { check_golden_rows(loop_int_rows, std::size(loop_int_rows)); }

// Compares reading a folded array element at its own width: a byte
// element with a character constant, a short or char element with a
// register holding an element of the same kind, and a widened element.
const golden_row folded_cmp_rows[] = {
    ROW("cmp byte ptr [eax+edx+8], 0x78", _gen_cmp_mm_imm(cg, EAX, EDX, 1, 8, 0x78, 1)),
    ROW("cmp byte ptr [esi+ebx+8], 0x20", _gen_cmp_mm_imm(cg, ESI, EBX, 1, 8, 0x20, 1)),
    ROW("cmp byte ptr [edi+ecx+8], 0", _gen_cmp_mm_imm(cg, EDI, ECX, 1, 8, 0, 1)),
    ROW("cmp cx, word ptr [esi+eax*2+8]", _gen_ARITHMETIC_gr_xmm(cg, ALU_CMP, ECX, ESI, EAX, 2, 8, 2)),
    ROW("cmp word ptr [edi+edx*2+8], bx", _gen_cmp_xmm_gr(cg, EDI, EDX, 2, 8, EBX, 2)),
    ROW("cmp bl, byte ptr [eax+ecx+8]", _gen_ARITHMETIC_gr_xmm(cg, ALU_CMP, EBX, EAX, ECX, 1, 8, 1)),
    ROW("cmp dword ptr [ecx+0x14], 0", _gen_cmp_mm_imm(cg, ECX, 0, 0, 0x14, 0, 4)),
};
// Comparing at the element's own width needs no widening load, but it holds just when both sides
// have the same kind, since the upper half of the register is ignored. The flags then describe a
// 16-bit or 8-bit subtraction: for a short pair the signed conditions apply, for a char pair the
// unsigned ones.
TEST(GoldenX86, FoldedCompares) { check_golden_rows(folded_cmp_rows, std::size(folded_cmp_rows)); }

// Int loads read in place: x op= element or field, the loop test and the
// bounds check against the length word, and the zero test of a mask in the
// byte form (masks up to 0x7f) and the doubleword form.
const golden_row folded_int_rows[] = {
    ROW("add edx, dword ptr [ebx+ebp*4+8]", _gen_ARITHMETIC_gr_xmm(cg, ALU_ADD, EDX, EBX, EBP, 4, 8, 4)),
    ROW("sub ecx, dword ptr [esi+eax*4+8]", _gen_ARITHMETIC_gr_xmm(cg, ALU_SUB, ECX, ESI, EAX, 4, 8, 4)),
    ROW("xor edi, dword ptr [ebp+0x10]", _gen_ARITHMETIC_gr_xmm(cg, ALU_XOR, EDI, EBP, 0, 0, 0x10, 4)),
    ROW("or eax, dword ptr [ecx+edx*4+0x400]", _gen_ARITHMETIC_gr_xmm(cg, ALU_OR, EAX, ECX, EDX, 4, 0x400, 4)),
    ROW("and ebp, dword ptr [edi+8]", _gen_ARITHMETIC_gr_xmm(cg, ALU_AND, EBP, EDI, 0, 0, 8, 4)),
    ROW("cmp ebp, dword ptr [ebx]", _gen_cmp_gr_mm(cg, EBP, EBX, 0)),
    ROW("cmp eax, dword ptr [ebp+0]", _gen_cmp_gr_mm(cg, EAX, EBP, 0)),
    ROW("cmp esi, dword ptr [esp]", _gen_cmp_gr_mm(cg, ESI, ESP, 0)),
    ROW("cmp dword ptr [edx], 15", _gen_cmp_mm_i4(cg, EDX, 0, 15)),
    ROW("test dl, 1", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EDX, 1, 1)),
    ROW("test bl, 0x7f", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EBX, 0x7f, 1)),
    ROW("test al, 0x40", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EAX, 0x40, 1)),
    ROW("test esi, 0x80", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, ESI, 0x80, 4)),
    ROW("test edx, 0x80000000", _gen_ARITHMETIC_xgr_i4(cg, ALU_TEST, EDX, (s4)0x80000000, 4)),
};
// The byte form of test saves room, 3 bytes for test dl, 1 and 2 for test al, 0x40, against 6 for
// test esi, 0x80. It can be used when the mask lies in the low byte and the register has one, so
// it works for eax, ecx, edx and ebx. At 0x80 the two forms would differ in the sign flag, which
// the byte form takes from bit 7 and the doubleword form from bit 31. The compares with [ebp+0]
// and [esp] again need the extra displacement and SIB byte.
TEST(GoldenX86, FoldedIntLoads) { check_golden_rows(folded_int_rows, std::size(folded_int_rows)); }

}  // namespace
