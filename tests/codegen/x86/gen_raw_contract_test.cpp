// The raw emitters' contract beyond the byte table: register recording, the
// jump emitter's two passes, calls through the routine table, stack-depth
// records, messages for bad operands, and emitted code run on the processor.
#include <gtest/gtest.h>

#include <cstring>

#include "cg_test_util.h"

namespace {

// Runs each emitter on one shared fixture, f, and compares what it leaves behind: the
// used-register mask, the bytes, the counted size, the stack depth and the stderr text. cg_setup
// comes first in a case, because it picks the pass and start offset and gives the counters a fresh
// start. The run tests then move the code pointer to an executable page and call the bytes as
// functions. The thread-local mask in rt_links and the fake record lists are shared state too, so
// a test that depends on them sets or resets them itself.
constexpr u4 EAX = GR_EAX, EDX = GR_EDX, ECX = GR_ECX, EBX = GR_EBX, ESP = GR_ESP, EBP = GR_EBP,
             ESI = GR_ESI, EDI = GR_EDI;

cg_fixture f;

// ---------------------------------------------------------------------------
// Used-register recording
// ---------------------------------------------------------------------------
struct record_case {
    const char* what;
    int (*emit)(codegen_context* cg);
    // The whole expected mask, not a subset. The cases fix the bits as eax 0x01, edx 0x02, ecx
    // 0x04, ebx 0x08, ebp 0x10, esi 0x20, edi 0x40 and esp 0x80, so [ebx+ecx*4] loaded into eax
    // gives 0x0D.
    u1 used;
};
const record_case record_cases[] = {
    {"[ebx+ecx*4] records base, index and reg", [](codegen_context* cg) { return _gen_move_gr_mem(cg, EAX, EBX, ECX, 4, 0, 4, SEG_NONE); }, 0x01 | 0x08 | 0x04},
    {"absolute does not record ebp", [](codegen_context* cg) { return _gen_move_gr_mem(cg, EDX, 0, 0, 0, 0x1000, 4, SEG_NONE); }, 0x02},
    {"[esp+8] records esp", [](codegen_context* cg) { return _gen_move_gr_mem(cg, ESI, ESP, 0, 0, 8, 4, SEG_NONE); }, 0x20 | 0x80},
    {"flagged base is not recorded", [](codegen_context* cg) { return _gen_lea_gr_mm(cg, EDI, EBX | REG_NOREC, 0, 0, 4); }, 0x40},
    {"flagged register operands are not recorded", [](codegen_context* cg) { return _gen_move_gr_gr(cg, ESI | REG_NOREC, EDI | REG_NOREC); }, 0},
    {"opcode digit is not recorded", [](codegen_context* cg) { return _gen_move_mm_i4(cg, EBP, 0, 0, 8, 1, 4); }, 0x10},
    {"store source is always recorded", [](codegen_context* cg) { return _gen_move_mm_gr(cg, EBX, 0, 0, 0, ESI | REG_NOREC, 4); }, 0x08 | 0x20},
    {"bh records ebx, the register it changes", [](codegen_context* cg) { return _gen_setcc_gr(cg, EBX, COND_EQ, 3); }, 0x08},
    {"dh as a byte operand records edx", [](codegen_context* cg) { return _gen_move_gr_mem(cg, GR_DH, EBX, 0, 0, 0, 1, SEG_NONE); }, 0x02 | 0x08},
    {"8-bit ALU on ah records eax", [](codegen_context* cg) { return _gen_ARITHMETIC_xgr_i4(cg, ALU_ADD, EAX, 5, 3); }, 0x01},
    {"push records, stack untouched in the mask", [](codegen_context* cg) { return _gen_push(cg, EBP); }, 0x10},
    {"indirect call records base and edx", [](codegen_context* cg) { return _gen_call_indirect(cg, ESI, 8); }, 0x20 | 0x02},
    {"indirect jump records base and esp", [](codegen_context* cg) { return _gen_jmp_indirect(cg, ESI, 8); }, 0x20 | 0x80},
    {"x87 memory operand records only the address registers", [](codegen_context* cg) { return _gen_move_fr_xmm(cg, EBX, EDI, 8, 0, 0); }, 0x08 | 0x40},
};

TEST(RawEmitters, UsedRegisterRecording)
{
    for (const record_case& c : record_cases) {
        // A fresh setup per case is needed because the mask accumulates; bits left by an earlier
        // row would break the exact comparison.
        cg_setup(&f, CG_PASS_WRITE);
        c.emit(&f.cg);
        EXPECT_EQ(f.mci.used_regs, c.used) << c.what;
    }
}

TEST(RawEmitters, EqualMoveWritesNothing)
{
    cg_setup(&f, CG_PASS_WRITE);
    EXPECT_EQ(_gen_move_gr_gr(&f.cg, ECX, ECX), 0);
    EXPECT_EQ(f.cg.code, f.buf);
    EXPECT_EQ(f.mci.used_regs, 0);
    cg_setup(&f, CG_PASS_MEASURE);
    EXPECT_EQ(_gen_move_gr_gr(&f.cg, ECX, ECX), 0);
    EXPECT_EQ(f.cg.code_size, 0u);
    // A double shift by 0 changes neither register nor flags on x86, so it may vanish just as the
    // equal move does.
    EXPECT_EQ(_gen_SHIFT8_gr_gr_i4(&f.cg, SHIFT_SHLD, ECX, EDX, 0), 0);
    EXPECT_EQ(f.cg.code_size, 0u);
}

TEST(RawEmittersDeathTest, UnsupportedScaleEndsTheProcess)
{
    for (int scale : {3, 5, 16}) {
        cg_setup(&f, CG_PASS_WRITE);
        // EXPECT_EXIT runs the call in a child process, so the exit with 255 does not stop the
        // loop over the scales.
        EXPECT_EXIT(_gen_move_gr_mem(&f.cg, EAX, EBX, ECX, scale, 0, 4, SEG_NONE), testing::ExitedWithCode(255),
                    "Unsupported scale " + std::to_string(scale) + " in modrm_and_sib");
    }
    cg_setup(&f, CG_PASS_WRITE);
    // The scale also selects the operand width in _gen_move_gr_mm, so 6 is reported there first
    // and then again by the address encoder; the pattern allows other text between the two
    // messages.
    EXPECT_EXIT(_gen_move_gr_mm(&f.cg, EAX, EBX, ECX, 6, 0), testing::ExitedWithCode(255),
                "_gen_move_gr_mm: wrong scale=6\n(.|\n)*Unsupported scale 6 in modrm_and_sib");
}

TEST(RawEmitters, UnknownSizeMessagesLeaveOutTheOpcode)
{
    cg_setup(&f, CG_PASS_WRITE);
    testing::internal::CaptureStderr();
    int n = _gen_move_gr_mem(&f.cg, EAX, EBX, 0, 0, 8, 3, SEG_NONE);
    n += _gen_move_mm_gr(&f.cg, EBX, 0, 0, 8, EAX, 8);
    n += _gen_move_mm_i4(&f.cg, EBX, 0, 0, 8, 5, 0);
    n += _gen_moveXx_gr_mm(&f.cg, EAX, EBX, 0, 0, 8, 4, 1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "_gen_move_gr_mem: unknown oprnd size=3\n_gen_move_mm_gr: unknown oprnd size=8\n"
              "_gen_move_mm_i4: unknown oprnd size=0\n_gen_moveXx_gr_mm: unknown size=4\n");
    // Each call still writes its ModRM byte 43 and displacement 08. The third adds a four-byte
    // immediate, and the fourth keeps the 0F that starts a two-byte opcode, which makes 2 + 2 + 6
    // + 3 = 13 bytes.
    EXPECT_EQ(hex_bytes(f.buf, (size_t)n), "43 08 43 08 43 08 05 00 00 00 0F 43 08");
}

TEST(RawEmitters, ThreadLocalOffsetIsReportedAndIgnored)
{
    cg_setup(&f, CG_PASS_WRITE);
    rt_links.tla_mask = 0xFFFC0000u;
    testing::internal::CaptureStderr();
    int n = _gen_move_gr_fs(&f.cg, ECX, 8);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "_gen_move_gr_fs: offset 8 != 0\n");
    // The final 8B 09 is mov ecx, [ecx] without a displacement, so the 8 has no effect on the
    // code; the mask appears little-endian after 81 E1.
    EXPECT_EQ(hex_bytes(f.buf, (size_t)n), "8B CC 81 E1 00 00 FC FF 8B 09");
}

// ---------------------------------------------------------------------------
// Jumps and calls
// ---------------------------------------------------------------------------
TEST(RawEmitters, JumpPass1CountsTheLongFormAndWritesNothing)
{
    // Size 1 asks for a short jump and 2 for a near one. The near conditional form takes 6 bytes
    // because its opcode has two, against 5 for the unconditional jump.
    struct { int cond, size; u4 length; } cases[] = {{COND_EQ, 1, 2}, {COND_ALWAYS, 1, 2}, {COND_ALWAYS, 2, 5}, {COND_NE, 2, 6}};
    for (auto c : cases) {
        cg_setup(&f, CG_PASS_MEASURE);
        u1 before[sizeof f.scratch];
        std::memcpy(before, f.scratch, sizeof before);
        EXPECT_EQ(_gen_jmpcc(&f.cg, c.cond, UNRESOLVED_TARGET, c.size), (int)c.length);
        EXPECT_EQ(f.cg.code_size, c.length);
        EXPECT_EQ(f.bb[1].code_size, c.length);
        EXPECT_EQ(std::memcmp(before, f.scratch, sizeof before), 0) << "pass 1 wrote jump bytes";
    }
}

TEST(RawEmitters, JumpPass2ShortensKnownTargetsAndKeepsOpenOnesNear)
{
    cg_setup(&f, CG_PASS_WRITE, 64);
    u4 pos = (u4)(uintptr_t)f.cg.code;
    // The displacement counts from the end of the two-byte jump: 100 - 2 = 98 = 0x62.
    EXPECT_EQ(_gen_jmpcc(&f.cg, COND_LT, pos + 100, 2), 2);           // counted 6 in pass 1
    EXPECT_EQ(hex_bytes(f.buf + 64, 2), "7C 62");
    u1* at = f.cg.code;
    // An unresolved target is written as it stands, low byte first, and not made relative. It
    // keeps the near form because its distance is not yet known.
    EXPECT_EQ(_gen_jmpcc(&f.cg, COND_LT, UNRESOLVED_TARGET, 2), 6);
    EXPECT_EQ(hex_bytes(at, 6), "0F 8C BE BA FE CA");
    at = f.cg.code;
    EXPECT_EQ(_gen_jmpcc(&f.cg, COND_ALWAYS, UNRESOLVED_TARGET, 2), 5);
    EXPECT_EQ(hex_bytes(at, 5), "E9 BE BA FE CA");
    at = f.cg.code;
    // The short form has room for one byte, so just the low byte BE of the unresolved target is
    // written.
    EXPECT_EQ(_gen_jmpcc(&f.cg, COND_GE, UNRESOLVED_TARGET, 1), 2);
    EXPECT_EQ(hex_bytes(at, 2), "7D BE");
}

TEST(RawEmittersDeathTest, ShortJumpOutOfRangeEndsTheProcess)
{
    cg_setup(&f, CG_PASS_WRITE, 64);
    u4 pos = (u4)(uintptr_t)f.cg.code;
    // 130 - 2 = 128, one more than a signed byte can hold.
    EXPECT_EXIT(_gen_jmpcc(&f.cg, COND_EQ, pos + 130, 1), testing::ExitedWithCode(255), "short jump out of range");
}

TEST(RawEmitters, CallsThroughTheRoutineTable)
{
    cg_setup(&f, CG_PASS_WRITE);
    fake_decode_table[17] = (void*)(f.buf + 0x1000);
    EXPECT_EQ(_gen_call(&f.cg, 17), 5);
    // The routine address in entry 17 becomes relative to the end of the five-byte call: 0x1000 -
    // 5 = 0xFFB.
    EXPECT_EQ(hex_bytes(f.buf, 5), "E8 FB 0F 00 00");
    EXPECT_EQ(_gen_call_(&f.cg, UNRESOLVED_TARGET), 5);
    EXPECT_EQ(hex_bytes(f.buf + 5, 5), "E8 BE BA FE CA");
}

// ---------------------------------------------------------------------------
// Stack depth
// ---------------------------------------------------------------------------
TEST(RawEmitters, StackDepthIsTrackedAndRecordedAfterEachChange)
{
    static char fake_m;
    cg_setup(&f, CG_PASS_WRITE);
    // Records need a non-null compile context, but this one is the address of a single char, so
    // nothing run here may read through it.
    f.cg.m = (method_compile_context*)&fake_m;
    fake_records_reset();
    f.mci.sp_offset = -8;
    _gen_push(&f.cg, EBX);                                     // 1 byte, -12
    _gen_push_imm(&f.cg, 1000);                                // 5 bytes, -16
    _gen_push_mm(&f.cg, ESP, 4);                               // 4 bytes, -20
    _gen_ARITHMETIC_xgr_i4(&f.cg, ALU_SUB, ESP, 12, 4);         // 3 bytes, -32
    // With size 3 the register number 4 means ah, not esp. The instruction still takes two bytes,
    // which is why the next record is at 13 + 2 + 3 = 18.
    _gen_ARITHMETIC_xgr_i4(&f.cg, ALU_ADD, ESP, 1, 3);          // add ah, 1: no change
    _gen_ARITHMETIC_xgr_i4(&f.cg, ALU_ADD2, ESP, 28, 4);        // -4
    _gen_pop(&f.cg, ECX);                                      // 0, still recorded
    _gen_ARITHMETIC_xgr_i4(&f.cg, ALU_XOR, ESP, 0, 4);          // not a depth change
    EXPECT_EQ(f.mci.sp_offset, 0);
    std::vector<std::pair<u4, u2>> got;
    for (auto* n : fake_sp_nodes)
        got.push_back({n->offset, n->depth});
    // Each pair is the code offset just after the instruction and the depth in four-byte words,
    // -sp_offset / 4. The first push ends at offset 1 with -12, giving {1, 3}; the final pop
    // returns to 0 and gives {19, 0}.
    std::vector<std::pair<u4, u2>> want = {{1, 3}, {6, 4}, {10, 5}, {13, 8}, {18, 1}, {19, 0}};
    EXPECT_EQ(got, want);

    // Pass 1 and a context without compile context record nothing.
    fake_records_reset();
    cg_setup(&f, CG_PASS_MEASURE);
    f.cg.m = (method_compile_context*)&fake_m;
    _gen_push(&f.cg, EBX);
    EXPECT_EQ(f.mci.sp_offset, -4);
    // This setup is not followed by setting m, so the pop moves the depth from 0 to 4 without
    // adding a record.
    cg_setup(&f, CG_PASS_WRITE);
    _gen_pop(&f.cg, EBX);
    EXPECT_EQ(f.mci.sp_offset, 4);
    EXPECT_TRUE(fake_sp_nodes.empty());
}

TEST(RawEmitters, MeasuringPassCountsWorstCasePadding)
{
    cg_setup(&f, CG_PASS_MEASURE);
    _make_code_align(&f.cg, 0, 16);
    EXPECT_EQ(f.cg.code_size, 16u);
    _prevent_DCU_splits_nbytes(&f.cg, 1, 4);
    // A four-byte item needs at most 3 bytes of padding, so the total goes from 16 to 19.
    EXPECT_EQ(f.cg.code_size, 19u);
    EXPECT_EQ(f.bb[1].code_size, 19u);
    // Already aligned / not crossing: nothing in pass 2.
    cg_setup(&f, CG_PASS_WRITE, 32);
    _make_code_align(&f.cg, 0, 32);
    _prevent_DCU_splits_nbytes(&f.cg, 0, 32);
    EXPECT_EQ(f.cg.code, f.buf + 32);
    // Pass 2 pads at most n - 1 bytes for any start.
    for (u4 start = 0; start < 64; start++)
        for (int n = 1; n <= 8; n++) {
            cg_setup(&f, CG_PASS_WRITE, start);
            _prevent_DCU_splits_nbytes(&f.cg, 0, n);
            u4 p = (u4)(uintptr_t)f.cg.code;
            // Padding is needed just when the next 32-byte boundary falls inside the item, so it
            // is less than n bytes away. Start 30 with n = 4 pads 2 bytes and lands on 32.
            EXPECT_LE(f.cg.code - (f.buf + start), n - 1);
            EXPECT_EQ(p / 32, (p + n - 1) / 32) << start << " " << n;
        }
}

// ---------------------------------------------------------------------------
// Execution: emitted code run as cdecl functions.
// ---------------------------------------------------------------------------
struct exec_ctx {
    cg_fixture* fx;
    u1* entry;
};
exec_ctx begin_function()
{
    cg_setup(&f, CG_PASS_WRITE);
    // Code written into the fixture's buffer is compared but not run; here the emit pointer and
    // code_start both move to the executable page.
    f.cg.code = exec_page();
    f.mci.code_start = exec_page();
    return {&f, f.cg.code};
}

TEST(RawEmittersRun, AddTwoArguments)
{
    exec_ctx e = begin_function();
    // No frame is built, so [esp] holds the return address and the cdecl arguments sit at [esp+4]
    // and [esp+8]; eax carries the result.
    _gen_move_gr_mem(&f.cg, EAX, ESP, 0, 0, 4, 4, SEG_NONE);
    _gen_ARITHMETIC_gr_mm(&f.cg, ALU_ADD, EAX, ESP, 0, 0, 8);
    _gen_ret(&f.cg);
    auto fn = (int (*)(int, int))e.entry;
    EXPECT_EQ(fn(40, 2), 42);
    EXPECT_EQ(fn(-7, 3), -4);
}

// setcc, cmovcc and jcc for every condition against less, equal and greater
// operands, signed and unsigned, compared with what C++ computes.
bool expect_cond(int cond, s4 a, s4 b)
{
    u4 ua = (u4)a, ub = (u4)b;
    switch (cond) {
    case COND_EQ: return a == b;
    case COND_NE: return a != b;
    case COND_LT: return a < b;
    case COND_LE: return a <= b;
    case COND_GT: return a > b;
    case COND_GE: return a >= b;
    case COND_A: return ua > ub;
    case COND_AE: case COND_NC: return ua >= ub;
    case COND_B: case COND_C: return ua < ub;
    case COND_BE: return ua <= ub;
    // The sign flag follows the wrapped difference, not the signed order. INT32_MIN - INT32_MAX
    // wraps to 1, so S is false although a < b; subtracting as unsigned keeps that wrap defined in
    // C++.
    case COND_S: return (s4)(ua - ub) < 0;
    case COND_NS: return (s4)(ua - ub) >= 0;
    case COND_P: case COND_NP: {
        // Parity looks at the low byte alone and is set for an even number of one bits: 5 - 2 = 3
        // has two, so P holds.
        int bits = __builtin_popcount((ua - ub) & 0xFF);
        return (cond == COND_P) == (bits % 2 == 0);
    }
    }
    return false;
}

TEST(RawEmittersRun, ConditionTruthTable)
{
    const s4 values[][2] = {{1, 2}, {2, 2}, {3, 2}, {-1, 1}, {1, -1}, {INT32_MIN, INT32_MAX}, {0, 0}, {5, 2}};
    for (int cond = COND_EQ; cond <= (int)COND_NP; cond++) {
        // f(a, b): cmp a, b; setcc al; movzx eax, al  -- and a cmov and a jcc variant.
        exec_ctx e = begin_function();
        _gen_move_gr_mem(&f.cg, ECX, ESP, 0, 0, 4, 4, SEG_NONE);
        _gen_cmp_gr_mm(&f.cg, ECX, ESP, 8);
        // eax is cleared after the compare, so this must remain a mov, which keeps the flags;
        // setcc then fills al alone and the upper 24 bits stay 0.
        _gen_move_gr_i4(&f.cg, EAX, 0);
        _gen_setcc_gr(&f.cg, EAX, cond, 1);
        _gen_ret(&f.cg);
        u1* cmov_entry = f.cg.code;
        _gen_move_gr_mem(&f.cg, ECX, ESP, 0, 0, 4, 4, SEG_NONE);
        _gen_move_gr_i4(&f.cg, EAX, 0);
        _gen_move_gr_i4(&f.cg, EDX, 1);
        _gen_cmp_gr_mm(&f.cg, ECX, ESP, 8);
        _gen_cmove_gr_gr(&f.cg, cond, EAX, EDX);
        _gen_ret(&f.cg);
        u1* jcc_entry = f.cg.code;
        _gen_move_gr_mem(&f.cg, ECX, ESP, 0, 0, 4, 4, SEG_NONE);
        _gen_move_gr_i4(&f.cg, EAX, 1);
        _gen_cmp_gr_mm(&f.cg, ECX, ESP, 8);
        u1* jump = f.cg.code;
        // The target skips the two-byte jump itself and the five-byte mov behind it, so a taken
        // jump returns 1 and a fall-through returns 0.
        _gen_jmpcc(&f.cg, cond, (u4)(uintptr_t)jump + 2 + 5, 1);   // over the mov
        _gen_move_gr_i4(&f.cg, EAX, 0);
        _gen_ret(&f.cg);
        for (auto& v : values) {
            bool want = expect_cond(cond, v[0], v[1]);
            EXPECT_EQ(((int (*)(s4, s4))e.entry)(v[0], v[1]), want) << "set" << cond_name[cond] << " " << v[0] << "," << v[1];
            EXPECT_EQ(((int (*)(s4, s4))cmov_entry)(v[0], v[1]), want) << "cmov" << cond_name[cond];
            EXPECT_EQ(((int (*)(s4, s4))jcc_entry)(v[0], v[1]), want) << "j" << cond_name[cond];
        }
    }
}

// The thread-local sequences find their words through the mask: run them
// on a fake "stack" inside an aligned area whose words 0 and 1 are known.
TEST(RawEmittersRun, ThreadLocalAccess)
{
    alignas(4096) static u4 area[1024];
    area[0] = 0x1111;
    area[1] = 0x2222;
    // The area is one 4096-byte block aligned to its size, so clearing the low 12 bits of an
    // address inside it gives &area[0].
    rt_links.tla_mask = ~4095u;
    // f(sp, value): esp = sp; eax = TLA word 0; ecx = EE; store value as word 0; restore.
    exec_ctx e = begin_function();
    // ebx and esi must survive a cdecl call. The two pushes also move the arguments to [esp+12]
    // and [esp+16].
    _gen_push(&f.cg, EBX);
    _gen_push(&f.cg, ESI);
    _gen_move_gr_mem(&f.cg, ESI, ESP, 0, 0, 16, 4, SEG_NONE);    // value
    // The real esp is kept in ebx, and the value is already in esi, because the arguments can't be
    // reached through esp once it points into the area.
    _gen_move_gr_gr(&f.cg, EBX, ESP);
    _gen_move_gr_mem(&f.cg, ESP, ESP, 0, 0, 12, 4, SEG_NONE);    // esp = sp
    _gen_move_eax_fs(&f.cg);
    _gen_get_ee(&f.cg, EDX);
    _gen_move_fs_gr(&f.cg, ESI);
    _gen_ARITHMETIC_xgr_xgr(&f.cg, ALU_ADD, EAX, EDX, 4);
    _gen_move_gr_gr(&f.cg, ESP, EBX);
    _gen_pop(&f.cg, ESI);
    _gen_pop(&f.cg, EBX);
    _gen_ret(&f.cg);
    auto fn = (u4 (*)(u4*, u4))e.entry;
    // 0x1111 + 0x2222 = 0x3333 shows that eax was read before word 0 was overwritten. Starting at
    // word 900 leaves room below for the pushes the sequences make.
    EXPECT_EQ(fn(&area[900], 0x5555), 0x3333u);
    EXPECT_EQ(area[0], 0x5555u);
    EXPECT_EQ(area[1], 0x2222u);

    // _gen_move_fs_esp stores the esp of the sequence's start.
    e = begin_function();
    // edx can hold the real esp without being saved, since cdecl lets a function change it and the
    // sequence under test uses ecx.
    _gen_move_gr_gr(&f.cg, EDX, ESP);
    _gen_move_gr_mem(&f.cg, ESP, ESP, 0, 0, 4, 4, SEG_NONE);
    _gen_move_fs_esp(&f.cg);
    _gen_move_gr_gr(&f.cg, ESP, EDX);
    _gen_ret(&f.cg);
    ((void (*)(u4*))e.entry)(&area[800]);
    EXPECT_EQ(area[0], (u4)(uintptr_t)&area[800]);
}

}  // namespace
