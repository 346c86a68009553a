// Golden rows of the check of a devirtualized call whose method-table or
// method-block load folds into it: cmp dword [base + disp], expected, for
// every register the base may take, with the method table at [receiver]
// (disp 0) and method blocks at [method table + 4 + 4 x slot] (a one-byte
// and a four-byte displacement), must be what GNU as writes.
#include <gtest/gtest.h>

#include "cg_test_util.h"
#include "codegen/memop.h"

// From codegen/gen/gen_invoke.h, whose core header clashes with this fixture's.
int emit_guard_memop_compare(codegen_context* cg, const memop* m, s4 expected, u4 attr);

namespace {

constexpr u4 EAX = GR_EAX, EDX = GR_EDX, ECX = GR_ECX, EBX = GR_EBX, EBP = GR_EBP, ESI = GR_ESI, EDI = GR_EDI;
constexpr u4 NULLCHECK_SITE = 0x10000088u;
constexpr u4 FRAME_LOAD = 66;

// What getregs_methodtable (disp 0) or getregs_methodblock fills.
int folded(codegen_context* cg, u4 base, s4 disp, s4 expected, u4 attr)
{
    memop m{};
    m.base = (s4)base;
    m.disp = disp;
    m.size = 4;
    m.where = 'M';
    return emit_guard_memop_compare(cg, &m, expected, attr);
}

// A method-block word is read like a frame word (the load's attribute):
// pass 1 reserves the four-byte displacement.
#define SLOTROW(text, ...) {text, nullptr, 0, false, false, [](codegen_context* cg) -> int { return __VA_ARGS__; }}

const golden_row guard_rows[] = {
    ROW("cmp dword ptr [eax], 0x12345678", folded(cg, EAX, 0, 0x12345678, NULLCHECK_SITE)),
    ROW("cmp dword ptr [ecx], 0x12345678", folded(cg, ECX, 0, 0x12345678, NULLCHECK_SITE)),
    ROW("cmp dword ptr [edx], 0x12345678", folded(cg, EDX, 0, 0x12345678, NULLCHECK_SITE)),
    ROW("cmp dword ptr [ebx], 0x12345678", folded(cg, EBX, 0, 0x12345678, NULLCHECK_SITE)),
    ROW("cmp dword ptr [ebp], 0x12345678", folded(cg, EBP, 0, 0x12345678, NULLCHECK_SITE)),
    ROW("cmp dword ptr [esi], 0x12345678", folded(cg, ESI, 0, 0x12345678, NULLCHECK_SITE)),
    ROW("cmp dword ptr [edi], 0x12345678", folded(cg, EDI, 0, 0x12345678, NULLCHECK_SITE)),
    SLOTROW("cmp dword ptr [eax+0x1c], 0x12345678", folded(cg, EAX, 0x1C, 0x12345678, FRAME_LOAD)),
    SLOTROW("cmp dword ptr [ecx+0x1c], 0x12345678", folded(cg, ECX, 0x1C, 0x12345678, FRAME_LOAD)),
    SLOTROW("cmp dword ptr [edx+0x1c], 0x12345678", folded(cg, EDX, 0x1C, 0x12345678, FRAME_LOAD)),
    SLOTROW("cmp dword ptr [ebx+0x1c], 0x12345678", folded(cg, EBX, 0x1C, 0x12345678, FRAME_LOAD)),
    SLOTROW("cmp dword ptr [ebp+0x1c], 0x12345678", folded(cg, EBP, 0x1C, 0x12345678, FRAME_LOAD)),
    SLOTROW("cmp dword ptr [esi+0x1c], 0x12345678", folded(cg, ESI, 0x1C, 0x12345678, FRAME_LOAD)),
    SLOTROW("cmp dword ptr [edi+0x1c], 0x12345678", folded(cg, EDI, 0x1C, 0x12345678, FRAME_LOAD)),
    SLOTROW("cmp dword ptr [esi+0x84], 0x12345678", folded(cg, ESI, 0x84, 0x12345678, FRAME_LOAD)),
    SLOTROW("cmp dword ptr [eax+0x1004], 0xfffffff0", folded(cg, EAX, 0x1004, -16, FRAME_LOAD)),
};

}  // namespace

TEST(GoldenX86, FoldedGuardCompares) { check_golden_rows(guard_rows, std::size(guard_rows)); }
