// The condition flags' contract: what each instruction does to the flags
// (the decoder the check reads instructions with), and the check firing on
// hand-made sequences where something between a compare and its consumer
// changes the flags (the fault: register reconciliation loaded a cached 0
// with xor r,r between a loop's compare and its back branch, which then read
// xor's flags), while the held-flags forms pass.
#include <gtest/gtest.h>

#include <string>

#include "cg_give_up.h"
#include "cg_test_util.h"
#include "base/options.h"

namespace {

constexpr u4 EAX = GR_EAX, ECX = GR_ECX, ESP = GR_ESP;
constexpr u4 R = CF_READS, W = CF_WRITES;

struct effect_row {
    const char* text;
    std::vector<u1> bytes;
    u4 effect;
};

const effect_row effect_rows[] = {
    {"cmp eax, 5", {0x83, 0xF8, 0x05}, W},
    {"cmp word ptr [ebx], 5", {0x66, 0x83, 0x3B, 0x05}, W},
    {"test eax, eax", {0x85, 0xC0}, W},
    {"xor ecx, ecx", {0x33, 0xC9}, W},
    {"or ecx, -1", {0x83, 0xC9, 0xFF}, W},
    {"add esp, 8", {0x83, 0xC4, 0x08}, W},
    {"inc ecx", {0x41}, W},
    {"neg ecx", {0xF7, 0xD9}, W},
    {"sar edx, 31", {0xC1, 0xFA, 0x1F}, W},
    {"imul ecx, eax", {0x0F, 0xAF, 0xC8}, W},
    {"lock or dword ptr [esp], 0", {0xF0, 0x83, 0x0C, 0x24, 0x00}, W},
    {"sahf", {0x9E}, W},
    {"fcomip st, st(1)", {0xDF, 0xF1}, W},
    {"fucomi st, st(2)", {0xDB, 0xEA}, W},
    {"call rel32", {0xE8, 0, 0, 0, 0}, W},
    {"adc ecx, eax", {0x13, 0xC8}, R | W},
    {"sbb ecx, 1", {0x83, 0xD9, 0x01}, R | W},
    {"jl short", {0x7C, 0x00}, R},
    {"jl near", {0x0F, 0x8C, 0, 0, 0, 0}, R},
    {"setl al", {0x0F, 0x9C, 0xC0}, R},
    {"cmovl ecx, eax", {0x0F, 0x4C, 0xC8}, R},
    {"fcmovb st, st(1)", {0xDA, 0xC1}, R},
    {"mov ecx, 0", {0xB9, 0, 0, 0, 0}, 0},
    {"lea esp, [esp-8]", {0x8D, 0x64, 0x24, 0xF8}, 0},
    {"not ecx", {0xF7, 0xD1}, 0},
    {"xchg ecx, eax", {0x91}, 0},
    {"push eax", {0x50}, 0},
    {"jmp short", {0xEB, 0x00}, 0},
    {"fnstsw ax", {0xDF, 0xE0}, 0},
    {"fld st(1)", {0xD9, 0xC1}, 0},
};

TEST(FlagsContract, InstructionEffects)
{
    for (const effect_row& r : effect_rows)
        EXPECT_EQ(x86_flags_effect(r.bytes.data(), (int)r.bytes.size()), r.effect) << r.text;
}

cg_fixture f;

// A writing pass with the checking mode on (or off).
void setup(bool checking)
{
    cg_setup(&f, CG_PASS_WRITE);
    fake_regs_reset();
    compile_check_code = checking;
    cg_flags_reset(&f.cg);
    compile_check_code = 0;
}

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST(FlagsContract, HeldFlagsTakeFormsThatKeepThem)
{
    setup(true);
    f.mci.sp_offset = -16;
    std::string reason = give_up_reason([] {
        gen_cmp_gr_i4(&f.cg, EAX, 5);
        cg_flags_hold(&f.cg);
        gen_move_gr_i4(&f.cg, ECX, 0);                       // mov ecx, 0
        gen_move_gr_i4(&f.cg, EAX, -1);                      // mov eax, -1
        gen_arithmetic_gr_i4(&f.cg, ALU_SUB, ESP, 8);        // lea esp, [esp-8]
        gen_jmp(&f.cg, COND_LT, UNRESOLVED_TARGET);
        cg_flags_release(&f.cg);
        gen_move_gr_i4(&f.cg, ECX, 0);                       // xor ecx, ecx again
    });
    EXPECT_EQ(reason, "");
    EXPECT_EQ(f.mci.sp_offset, -24) << "lea esp moves the tracked depth as sub esp does";
    EXPECT_EQ(hex_bytes(f.buf, (size_t)(f.cg.code - f.buf)),
              "83 F8 05 B9 00 00 00 00 B8 FF FF FF FF 8D 64 24 F8 0F 8C BE BA FE CA 33 C9");
}

// Hand-made faults: each sequence gives the method up with a contract reason
// about the flags instead of writing a branch on the wrong flags.
struct fault_row {
    const char* what;
    void (*emit)();
};

const fault_row fault_rows[] = {
    {"the register manager's constant load between compare and branch (flags not held)",
     [] {
         gen_cmp_gr_i4(&f.cg, EAX, 5);
         cg_flags_housekeeping_begin(&f.cg);
         gen_move_gr_i4(&f.cg, ECX, 0);     // xor ecx, ecx
         cg_flags_housekeeping_end(&f.cg);
         gen_jmp(&f.cg, COND_LT, UNRESOLVED_TARGET);
     }},
    {"the register manager's esp adjustment before a setcc",
     [] {
         gen_cmp_gr_i4(&f.cg, EAX, 5);
         cg_flags_housekeeping_begin(&f.cg);
         gen_arithmetic_gr_i4(&f.cg, ALU_ADD, ESP, 4);
         cg_flags_housekeeping_end(&f.cg);
         gen_setcc_gr(&f.cg, ECX, COND_LT, SIZE_BYTE);
     }},
    {"a raw flag writer while the flags are held",
     [] {
         gen_cmp_gr_i4(&f.cg, EAX, 5);
         cg_flags_hold(&f.cg);
         _gen_ARITHMETIC_xgr_xgr(&f.cg, ALU_XOR, ECX, ECX, SIZE_DWORD);
         gen_jmp(&f.cg, COND_LT, UNRESOLVED_TARGET);
     }},
    {"a writer the emit layer has no flag-keeping form for, while held",
     [] {
         gen_cmp_gr_i4(&f.cg, EAX, 5);
         cg_flags_hold(&f.cg);
         gen_shift_gr_i4(&f.cg, SHIFT_SAR, ECX, 3);
         gen_jmp(&f.cg, COND_LT, UNRESOLVED_TARGET);
     }},
};

TEST(FlagsContract, CheckFiresOnFlagsChangedBeforeTheirConsumer)
{
    for (const fault_row& r : fault_rows) {
        setup(true);
        std::string reason = give_up_reason(r.emit);
        EXPECT_TRUE(starts_with(reason, "contract: flags: ")) << r.what << ": " << reason;
        cg_flags_release(&f.cg);
    }
}

// Outside the checking mode only held flags are watched, and a writer there
// still gives the method up (not as a contract); a consumer after the
// manager's writer is not seen.
TEST(FlagsContract, OutsideCheckingModeHeldFlagsStillProtected)
{
    setup(false);
    std::string reason = give_up_reason(fault_rows[2].emit);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(starts_with(reason, "contract:")) << reason;
    cg_flags_release(&f.cg);

    setup(false);
    EXPECT_EQ(give_up_reason(fault_rows[0].emit), "");
}

} // namespace
