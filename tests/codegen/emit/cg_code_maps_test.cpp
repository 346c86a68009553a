// The code-position maps of the emit layer (codegen/emit/cg_cp2imf.cpp,
// cg_line_map.cpp): the inlined-method maps packed in registration order and
// the line maps the frame iterator searches.  Built into driver_tests
// (tests/driver/CMakeLists.txt): the maps are packed into the library's code
// memory and handed to the compile record of the fake VM's thread.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "codegen/codegen.h"
#include "base/base.h"
#include "fake_vm.h"

namespace {

class CodeMaps : public testing::Test {
protected:
    void SetUp() override
    {
        fake_current_ee = nullptr;
        fake_vm_bind_and_init(fake_vm_new());
        memset(&m, 0, sizeof m);
    }
    // A code generator context over `code`, as the line map writer sees it.
    void line_map_context(codegen_context& cg, method_code_info& mci, u1* code)
    {
        m.pool1 = jit_wmem_init(0);
        memset(&mci, 0, sizeof mci);
        mci.code_start = code;
        memset(&cg, 0, sizeof cg);
        cg.m = &m;
        cg.mci = &mci;
    }
    method_compile_context m;
};

TEST_F(CodeMaps, CodePositionMapsArePackedInRegistrationOrder)
{
    m.pool1 = jit_wmem_init(0);
    u1 code[0x20000];
    method_code_info mci;
    memset(&mci, 0, sizeof mci);
    mci.code_start = code;
    codegen_context cg;
    memset(&cg, 0, sizeof cg);
    cg.m = &m;
    cg.mci = &mci;
    thread_compile_record rec;
    memset(&rec, 0, sizeof rec);
    fake_current_ee->compile_record = &rec;

    struct {
        std::vector<u4> offsets;
        u4 width;
    } const rows[] = {
        {{0, 17, 255}, 1}, {{0x100, 3}, 2}, {{0xFFFF}, 2}, {{0x10000, 1}, 4}, {{0}, 0},
    };
    for (const auto& r : rows) {
        cg.cp_list = nullptr;
        u4 value = 100;
        for (u4 off : r.offsets)
            register_inlined_method_frame(&cg, value++, code + off, &cg.cp_list);
        create_cp2imf_info(&cg, &m, 0);
        auto* t = static_cast<cp2imf_table*>(rec.cp2imf);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->width, r.width);
        ASSERT_EQ(t->count, r.offsets.size());
        EXPECT_EQ(t->offsets, reinterpret_cast<u1*>(t) + 12 + 4 * t->count);
        for (u4 i = 0; i < t->count; i++) {
            EXPECT_EQ(t->values[i], 100 + i);
            u4 off = 0;
            memcpy(&off, t->offsets + i * t->width, t->width);
            EXPECT_EQ(off, r.offsets[i]);
        }
    }
    // An empty list stores no table.
    cg.cp_list_aux = nullptr;
    rec.exc_cp2imf = reinterpret_cast<void*>(1);
    create_exc_cp2imf_info(&cg, &m, 0);
    EXPECT_EQ(rec.exc_cp2imf, nullptr);
    // Scheduling moved an instruction: its node follows.
    cp_node* n = register_inlined_method_frame(&cg, 7, code + 40, &cg.cp_list);
    EXPECT_EQ(fix_cp2imf_after_cs(&cg, n, code + 44), code);
    EXPECT_EQ(n->offset, 44u);
    fake_current_ee->compile_record = nullptr;
}

// One site of a line map test: where, which kind, and the inlined body and
// bytecode index it stands for; `aux` puts it on the second list.
struct line_site {
    u4 offset;
    u1 kind;
    u4 body;
    s4 bci;
    bool aux = false;
};

// The line map keeps one entry per site of both lists, whatever the
// order of registration (stubs after the body, a scheduled window), and
// gives each site's body and bytecode index back only for its own offset
// and kind: a call's return address and a raising instruction that starts
// there are told apart.
TEST_F(CodeMaps, LineMapsAnswerEverySiteAndNothingElse)
{
    u1 code[0x30000];
    method_code_info mci;
    codegen_context cg;
    line_map_context(cg, mci, code);
    const line_site sites[] = {
        {40, CP_AT_RETURN, 0, 12, false}, {40, CP_AT_START, 2, 3, true},   {7, CP_AT_START, 0, 0, true},
        {300, CP_AT_RETURN, 1, 65534, false}, {0x20000, CP_AT_START, 0, -1, true}, {41, CP_AT_RETURN, 0, 2, false},
    };
    for (const line_site& s : sites) {
        cp_node* n = register_inlined_method_frame(&cg, s.body, code + s.offset, s.aux ? &cg.cp_list_aux : &cg.cp_list);
        n->kind = s.kind;
        n->bci = s.bci;
    }
    u4 count = 0, bytes = 0;
    u1* map = jit_pack_line_map(cg.cp_list, cg.cp_list_aux, 0x1234, &m, &count, &bytes);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(jit_line_map_frame_table(map), reinterpret_cast<const void*>(0x1234));
    EXPECT_LE(bytes, 4 + 1 + 6 * 6u);      // at most 6 bytes a site even with 18-bit offsets and indexes
    for (u4 i = 0; i < sizeof sites / sizeof sites[0]; i++) {
        const line_site& s = sites[i];
        u4 body = 77;
        s4 bci = 77;
        ASSERT_EQ(jit_line_map_find(map, s.offset, s.kind, &body, &bci), 1) << i;
        EXPECT_EQ(body, s.body) << i;
        EXPECT_EQ(bci, s.bci) << i;
    }
    u4 body = 0;
    s4 bci = 0;
    EXPECT_EQ(jit_line_map_find(map, 7, CP_AT_RETURN, &body, &bci), 0);
    EXPECT_EQ(jit_line_map_find(map, 41, CP_AT_START, &body, &bci), 0);
    EXPECT_EQ(jit_line_map_find(map, 42, CP_AT_RETURN, &body, &bci), 0);
    EXPECT_EQ(jit_line_map_find(map, 0x30000, CP_AT_START, &body, &bci), 0);
    EXPECT_EQ(jit_line_map_find(nullptr, 40, CP_AT_RETURN, &body, &bci), 0);
    // No site, no map.
    EXPECT_EQ(jit_pack_line_map(nullptr, nullptr, 0, &m, &count, &bytes), nullptr);
    EXPECT_EQ(count, 0u);
}

// A long method's map is searched from a checkpoint every few dozen sites:
// every site answers, wherever it lies from a checkpoint (both kinds at one
// offset on the two sides of one), with body changes, offset steps and
// bytecode jumps of several bytes; no offset between, before or after the
// sites does.
TEST_F(CodeMaps, LongLineMapsAnswerEverySiteAndNothingElse)
{
    static u1 code[0x30000];
    method_code_info mci;
    codegen_context cg;
    line_map_context(cg, mci, code);
    for (u4 total : {1u, 15u, 16u, 17u, 32u, 33u, 300u}) {
        SCOPED_TRACE(total);
        cg.cp_list = cg.cp_list_aux = nullptr;
        std::vector<line_site> sites;
        u4 offset = 0;
        for (u4 i = 0; sites.size() < total; i++) {
            offset += i % 7 == 0 ? 300 : 1 + i % 3;
            u4 body = (i / 11) % 4;
            s4 bci = static_cast<s4>((i * 37) % 200) - (i % 13 == 0 ? 250 : 0);
            sites.push_back({offset, CP_AT_RETURN, body, bci});
            bool pair = sites.size() % 16 == 0 || i % 9 == 4;
            if (pair && sites.size() < total)
                sites.push_back({offset, CP_AT_START, body + 1, bci + 70000});
        }
        // Registered newest first, alternating lists.
        for (u4 k = sites.size(); k-- > 0;) {
            const line_site& s = sites[k];
            cp_node* n = register_inlined_method_frame(&cg, s.body, code + s.offset, k % 2 ? &cg.cp_list_aux : &cg.cp_list);
            n->kind = s.kind;
            n->bci = s.bci;
        }
        u4 count = 0, bytes = 0;
        u1* map = jit_pack_line_map(cg.cp_list, cg.cp_list_aux, 0, &m, &count, &bytes);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(count, total);
        std::vector<int> at(offset + 3, -1);        // index of the first site at each offset
        for (u4 k = sites.size(); k-- > 0;)
            at[sites[k].offset] = static_cast<int>(k);
        for (u4 o = 0; o < at.size(); o++) {
            for (u1 kind : {CP_AT_RETURN, CP_AT_START}) {
                const line_site* s = nullptr;
                for (int k = at[o]; k >= 0 && static_cast<u4>(k) < sites.size() && sites[k].offset == o; k++)
                    if (sites[k].kind == kind)
                        s = &sites[k];
                u4 body = 77;
                s4 bci = 77;
                int found = jit_line_map_find(map, o, kind, &body, &bci);
                ASSERT_EQ(found, s != nullptr ? 1 : 0) << o << " " << int(kind);
                if (s != nullptr) {
                    ASSERT_EQ(body, s->body) << o;
                    ASSERT_EQ(bci, s->bci) << o;
                }
            }
        }
    }
}

} // namespace
