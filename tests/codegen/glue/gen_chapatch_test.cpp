// Class-hierarchy patch sites.  Fault mended: the site was the block's own
// first instructions, padded only when the block was shorter than the jump,
// and the rewrite wrote it in three steps; a thread stopped after the site's
// first instruction resumed inside the jump's displacement.  Now the site is
// one 6-byte instruction whose first 5 bytes share an aligned 8-byte word,
// written with one locked 8-byte compare-and-exchange.
#include <gtest/gtest.h>

#include <string.h>

#include "codegen/glue/gen_callsite.h"
#include "cg_test_util.h"

extern s4 orva_processor_num;

TEST(ChaPatch, SiteIsOneAlignedInstruction)
{
    static cg_fixture f;
    static const u1 site_insn[CHA_SITE_LENGTH] = {0x8D, 0x80, 0x00, 0x00, 0x00, 0x00};   // lea eax, [eax+0]
    for (int mp : {0, 1})
        for (u4 offset = 24; offset < 72; offset++) {
            cg_setup(&f, CG_PASS_WRITE, offset);
            orva_processor_num = mp ? 2 : 1;
            quadruple guard = {};
            quadruple* slot = &guard;
            cha_block_entry e = {nullptr, &slot, 1};
            cha_patch_record r = {};
            f.bb[1].code_size = 2;   // a block shorter than the jump
            set_cha_block_entries(&f.bb[1], &e);
            f.mci.cha_lists[0] = (u4)(uintptr_t)&r;   // head
            f.mci.cha_lists[2] = (u4)(uintptr_t)&r;   // cursor of pass 2
            register_cha_patch_list(&f.cg, f.bbt, 1);
            ASSERT_NE(r.site, nullptr);
            u4 site = (u4)(uintptr_t)r.site;
            u1* from = f.buf + offset;
            EXPECT_EQ(site / 8, (site + 4) / 8) << "offset " << offset;
            EXPECT_LE(r.site - from, (int)CHA_SITE_FILL_MAX) << "offset " << offset;
            // The filler before the site is one instruction at most (a
            // piece of 1 to 4 bytes), the site one instruction, nothing after.
            if (r.site != from) {
                EXPECT_EQ(from[0] == 0x8D || from[0] == 0x90, true) << "offset " << offset;
            }
            EXPECT_EQ(memcmp(r.site, site_insn, sizeof site_insn), 0) << "offset " << offset;
            EXPECT_EQ(f.cg.code, r.site + CHA_SITE_LENGTH) << "offset " << offset;
        }
    orva_processor_num = 1;
}

// The rewrite puts the jump at the site and keeps every other byte of the
// word; the template receives the bytes the jump covered.
TEST(ChaPatch, RewriteStoresTheJumpInOneWord)
{
    alignas(8) u1 code[16];
    for (u4 at = 0; at <= 3; at++)
        for (u1 length : {2, 5}) {
            for (u4 i = 0; i < sizeof code; i++)
                code[i] = (u1)(0x40 + i);
            u1 tmpl[CHA_TEMPLATE_SIZE];
            memset(tmpl, 0x90, sizeof tmpl);
            tmpl[0] = length;
            const u1 jump[5] = {length == 2 ? (u1)0xEB : (u1)0xE9, 0x11, 0x22, 0x33, 0x44};
            memcpy(tmpl + 1, jump, length);
            cha_rewrite_site(code + at, tmpl);
            for (u4 i = 0; i < sizeof code; i++) {
                u1 want = i >= at && i < at + length ? jump[i - at] : (u1)(0x40 + i);
                EXPECT_EQ(code[i], want) << "at " << at << " length " << (int)length << " byte " << i;
            }
            for (u4 i = 0; i < length; i++)
                EXPECT_EQ(tmpl[6 + i], (u1)(0x40 + at + i));
        }
}
