// The condition flags' contract between a flag producer (a compare, a test,
// an arithmetic instruction whose result flags a branch reads) and its
// consumer (jcc, setcc, cmovcc, fcmovcc, adc/sbb): nothing written between
// the two may change the flags.
//
// Holding.  The branch code writes its compare, then lets the register
// manager reconcile the register state with the target's (moves, spills,
// constant loads, esp adjustments), then the jump.  From the compare to the
// jump it holds the flags (cg_flags_hold .. cg_flags_release): CG_KEEP_FLAGS
// makes the emit layer take forms that leave the flags alone (mov r,0 for
// xor r,r; mov r,-1 for or r,-1; lea for add/sub, esp included).  The
// decisions are the same in both passes, so the measured sizes hold.
//
// Checking.  In the writing pass of the checking mode (CG_FLAGS_CHECKED),
// and in any writing pass while flags are held, every instruction written
// under the emission contract (cg_emitted) is decoded for what it does to
// the flags (x86_flags_effect).  A broken contract gives the method up:
//   - a flag writer while the flags are held;
//   - a consumer reading flags while they are held, after a writer that
//     came later than the held producer;
//   - a consumer whose flags the register manager's own code wrote last
//     (its emitters mark themselves with cg_flags_housekeeping_*).
// Bytes written as data (cg_emitted_data) are not decoded.  The decoding
// follows the order in which instructions are written: the scheduler keeps
// that order among flag writers and readers (they depend on each other
// through CS_RES_FLAGS).
#include "codegen/codegen.h"
#include "base/options.h"

// ---------------------------------------------------------------------------
// What an instruction does to the flags
// ---------------------------------------------------------------------------
static bool is_prefix(u1 b)
{
    switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:   // segment overrides
    case 0x66: case 0x67:                                               // operand, address size
    case 0xF0: case 0xF2: case 0xF3:                                    // lock, rep
        return true;
    default:
        return false;
    }
}

// Two-byte opcodes (after 0F).
static u4 effect_0f(u1 op)
{
    if ((op >= 0x80 && op <= 0x8F) || (op >= 0x90 && op <= 0x9F) || (op >= 0x40 && op <= 0x4F))
        return CF_READS;   // jcc near, setcc, cmovcc
    switch (op) {
    case 0xA3: case 0xAB: case 0xB3: case 0xBB: case 0xBA:   // bt, bts, btr, btc
    case 0xA4: case 0xA5: case 0xAC: case 0xAD:              // shld, shrd
    case 0xAF:                                               // imul r, r/m
    case 0xB0: case 0xB1: case 0xC7:                         // cmpxchg, cmpxchg8b
    case 0xBC: case 0xBD:                                    // bsf, bsr
    case 0xC0: case 0xC1:                                    // xadd
        return CF_WRITES;
    default:
        return 0;
    }
}

u4 x86_flags_effect(const u1* p, int n)
{
    int i = 0;
    while (i < n && is_prefix(p[i]))
        i++;
    if (i >= n)
        return 0;
    u1 op = p[i];
    bool has_modrm = i + 1 < n;
    u1 modrm = has_modrm ? p[i + 1] : 0;
    int digit = (modrm >> 3) & 7;
    if (op == 0x0F)
        return has_modrm ? effect_0f(p[i + 1]) : 0;
    if (op < 0x40) {
        // The eight ALU rows (add or adc sbb and sub xor cmp), forms 0..5.
        if ((op & 7) <= 5) {
            int alu = op >> 3;
            return alu == 2 || alu == 3 ? CF_READS | CF_WRITES : CF_WRITES;
        }
        if (op == 0x27 || op == 0x2F || op == 0x37 || op == 0x3F)   // daa das aaa aas
            return CF_READS | CF_WRITES;
        return 0;
    }
    if (op <= 0x4F)
        return CF_WRITES;   // inc/dec r32 (they keep CF, and change the rest)
    if (op >= 0x70 && op <= 0x7F)
        return CF_READS;    // jcc short
    switch (op) {
    case 0x69: case 0x6B:                                    // imul r, r/m, imm
    case 0x84: case 0x85: case 0xA8: case 0xA9:              // test
    case 0x9D: case 0x9E:                                    // popf, sahf
    case 0xA6: case 0xA7: case 0xAE: case 0xAF:              // cmps, scas
    case 0xD4: case 0xD5:                                    // aam, aad
    case 0xF8: case 0xF9:                                    // clc, stc
    case 0xE8:                                               // call: the callee leaves no flags defined
        return CF_WRITES;
    case 0x9C: case 0x9F:                                    // pushf, lahf
        return CF_READS;
    case 0xF5:                                               // cmc
        return CF_READS | CF_WRITES;
    case 0x80: case 0x81: case 0x82: case 0x83:              // ALU r/m, imm: /2 adc, /3 sbb read CF
    case 0xC0: case 0xC1: case 0xD0: case 0xD1: case 0xD2: case 0xD3:   // shifts: /2 rcl, /3 rcr read CF
        return digit == 2 || digit == 3 ? CF_READS | CF_WRITES : CF_WRITES;
    case 0xF6: case 0xF7:                                    // /2 not changes no flag
        return digit == 2 ? 0 : CF_WRITES;
    case 0xFE: case 0xFF:                                    // /0 inc, /1 dec, /2 /3 call
        return digit <= 3 ? CF_WRITES : 0;
    case 0xDA:                                               // fcmovb/e/be/u st, st(i)
        return modrm >= 0xC0 && modrm <= 0xDF ? CF_READS : 0;
    case 0xDB:                                               // fcmovnb.., fucomi, fcomi
        if (modrm >= 0xC0 && modrm <= 0xDF)
            return CF_READS;
        return modrm >= 0xE8 && modrm <= 0xF7 ? CF_WRITES : 0;
    case 0xDF:                                               // fucomip, fcomip
        return modrm >= 0xE8 && modrm <= 0xF7 ? CF_WRITES : 0;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------
// Holding the flags for their consumer
// ---------------------------------------------------------------------------
void cg_flags_reset(codegen_context* cg)
{
    cg->flag_state = cg_flag_state{};
    cg->flag_state.held_bb = -1;
    cg->flag_state.writer_bb = -1;
    cg->flag_state.zero_reg = -1;
    cg->flags &= ~(CG_KEEP_FLAGS | CG_FLAGS_CHECKED);
    if (cg->pass == CG_PASS_WRITE && compile_check_code)
        cg->flags |= CG_FLAGS_CHECKED;
}

// The producer is the last flag writer written so far.  A second hold
// before the release keeps the first.
void cg_flags_hold(codegen_context* cg)
{
    if (cg->flags & CG_KEEP_FLAGS)
        return;
    cg->flags |= CG_KEEP_FLAGS;
    cg->flag_state.held_at = cg->flag_state.writers;
    cg->flag_state.held_bb = cg->cur_bb;
}

void cg_flags_release(codegen_context* cg)
{
    cg->flags &= ~CG_KEEP_FLAGS;
    cg->flag_state.held_bb = -1;
}

// ---------------------------------------------------------------------------
// The zero flag of a value just computed
// ---------------------------------------------------------------------------
void cg_flags_note_zero(codegen_context* cg, int r)
{
    cg->flag_state.zero_reg = r;
    cg->flag_state.zero_at = cg->flag_state.emitted;
}

bool cg_flags_zero_of(const codegen_context* cg, int r)
{
    return r >= 0 && cg->flag_state.zero_reg == r && cg->flag_state.zero_at == cg->flag_state.emitted;
}

void cg_flags_housekeeping_begin(codegen_context* cg) { cg->flag_state.housekeeping++; }
void cg_flags_housekeeping_end(codegen_context* cg) { cg->flag_state.housekeeping--; }

// ---------------------------------------------------------------------------
// The check of one written instruction
// ---------------------------------------------------------------------------
static const char* origin_name(u1 origin)
{
    return origin == CF_ORIGIN_HOUSEKEEPING ? "register manager" : "generator";
}

// Outside the checking mode a writer while the flags are held still gives
// the method up: the code would branch on the wrong flags.  Positions are
// block.quadruple; the opcode bytes are the instruction's first two.
[[noreturn]] static void broken(codegen_context* cg, const char* what, const u1* p)
{
    const cg_flag_state& s = cg->flag_state;
    if (!(cg->flags & CG_FLAGS_CHECKED))
        cg_internal_error("condition flags changed between a compare and its branch (block %d)", (int)cg->cur_bb);
    cg_contract_broken("flags: %s: %02x %02x at %d.%d, writer %02x %02x (%s) at %d.%d", what, p[0], p[1],
                       (int)cg->cur_bb, (int)cg->cur_quad, s.writer_op[0], s.writer_op[1], origin_name(s.writer_origin),
                       (int)s.writer_bb, (int)s.writer_quad);
}

void cg_flags_track(codegen_context* cg, const u1* p, int length)
{
    if (length <= 0)
        return;
    u4 effect = x86_flags_effect(p, length);
    if (effect == 0)
        return;
    cg_flag_state& s = cg->flag_state;
    bool held = (cg->flags & CG_KEEP_FLAGS) != 0;
    // Outside the checking mode only writers while the flags are held are
    // seen: the rules on consumers need every writer.
    if ((effect & CF_READS) && (cg->flags & CG_FLAGS_CHECKED)) {
        if (held && s.writers != s.held_at)
            broken(cg, "consumer of held flags after a later writer", p);
        if (s.writer_origin == CF_ORIGIN_HOUSEKEEPING)
            broken(cg, "consumer of flags the register manager wrote", p);
    }
    if (effect & CF_WRITES) {
        if (held)
            broken(cg, "writer between a producer and its consumer", p);
        s.writers++;
        s.writer_origin = s.housekeeping != 0 ? CF_ORIGIN_HOUSEKEEPING : CF_ORIGIN_GENERATOR;
        s.writer_bb = cg->cur_bb;
        s.writer_quad = cg->cur_quad;
        int i = 0;
        while (i + 1 < length && is_prefix(p[i]))
            i++;
        s.writer_op[0] = p[i];
        s.writer_op[1] = i + 1 < length ? p[i + 1] : 0;
    }
}
