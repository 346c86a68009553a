// The compile pipeline's own pieces: context set-up, return-path marking,
// rare-path ordering and the packed code-position maps.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "codegen/codegen.h"
#include "driver/driver.h"
#include "fake_vm.h"
#include "frontend/frontend.h"
#include "inline/inline.h"

namespace {

class Pipeline : public testing::Test {
protected:
    void SetUp() override
    {
        fake_current_ee = nullptr;
        fake_vm_bind_and_init(fake_vm_new());
        memset(&m, 0, sizeof m);
        cb = fake_class("P", nullptr, {{"m", "()V", ACC_PUBLIC, std::vector<u1>(4, 0)}});
        cb->methods[0].maxstack = 3;
        cb->methods[0].nlocals = 2;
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
    classblock* cb;
};

quadruple* quad(method_compile_context* m, u1 opcode, u2 subcode = 0, u4 target = 0)
{
    auto* q = static_cast<quadruple*>(jit_wmem_alloc(m->pool1, sizeof(quadruple)));
    memset(q, 0, sizeof *q);
    q->opcode = opcode;
    q->subcode = subcode;
    q->target = target;
    return q;
}

// Blocks 0..n-1 with the given successors and last quadruples.
void make_blocks(method_compile_context* m, const std::vector<std::vector<u4>>& succ,
                 const std::vector<quadruple*>& last)
{
    m->bb_count = static_cast<u4>(succ.size());
    m->bb_table = static_cast<bbattr**>(jit_wmem_alloc(m->pool1, m->bb_count * 4));
    for (u4 b = 0; b < m->bb_count; b++) {
        bbattr* block = allocate_a_bbattr(m, b, 0, 0, static_cast<u4>(succ[b].size()), last[b] ? 1 : 0);
        for (size_t s = 0; s < succ[b].size(); s++)
            block->succ[s] = succ[b][s];
        if (last[b] != nullptr)
            block->catbl[0] = last[b];
        m->bb_table[b] = block;
    }
}

} // namespace

// The driver's root context stays where the driver put it; only contexts of
// unfolded bodies come from their pool.
TEST_F(Pipeline, ContextSetUpKeepsTheDriversContext)
{
    method_compile_context* holder = &m;
    ASSERT_EQ(init_method_compile_context(&holder, &cb->methods[0], nullptr, fake_current_ee), 0);
    EXPECT_EQ(holder, &m);
    EXPECT_EQ(m.root, &m);
    EXPECT_EQ(m.max_stack, 3);
    EXPECT_EQ(m.local_count, 2);
    EXPECT_TRUE(m.state_flags & MCC_NO_SYNC_NESTING);
    EXPECT_NE(m.pool1, nullptr);
    EXPECT_NE(m.pool2, nullptr);
    EXPECT_NE(m.pool3, nullptr);
    ASSERT_NE(m.inlining, nullptr);
    EXPECT_EQ(m.inlining->m, &m);

    method_compile_context* body = nullptr;
    ASSERT_EQ(init_method_compile_context(&body, &cb->methods[0], &m, fake_current_ee), 0);
    EXPECT_NE(body, nullptr);
    EXPECT_NE(body, &m);
    EXPECT_EQ(body->root, &m);

    m.use_count = 2;
    jit_fast_compile_free_workspace(&m);
    EXPECT_NE(m.pool1, nullptr);
    jit_fast_compile_free_workspace(&m);
    EXPECT_EQ(m.pool1, nullptr);
    EXPECT_EQ(m.pool3, nullptr);
}

TEST_F(Pipeline, ContextSetUpFailsCleanly)
{
    method_compile_context* holder = nullptr;
    jit_mem_inject_failure = 1;
    EXPECT_EQ(init_method_compile_context(&holder, &cb->methods[0], nullptr, fake_current_ee), 1);
    EXPECT_EQ(holder, nullptr);
    jit_mem_inject_failure = 4;     // pool 1 (header, segment), pool 2 (header, then its segment fails)
    holder = nullptr;
    EXPECT_EQ(init_method_compile_context(&holder, &cb->methods[0], nullptr, fake_current_ee), 1);
    EXPECT_EQ(holder, nullptr);
    jit_mem_inject_failure = 0;
}

// One attempt with the later stages pending: the front end fails, the
// attempt's scratch pool and workspace are released.
TEST_F(Pipeline, AttemptFailsAtTheFrontEndAndReleasesItsPools)
{
    thread_compile_record rec;
    memset(&rec, 0, sizeof rec);
    fake_current_ee->compile_record = &rec;
    method_compile_context* holder = &m;
    compile_option_flag = OPT1_NBCOPT;
    compile_option2_flag = compile_option3_flag = 0;    // whatever a test before left
    EXPECT_EQ(JITGenNativeCode(&cb->methods[0], &holder, 2, 0), 1);
    EXPECT_EQ(compile_option2_flag, 0xFFEFFFFEu);   // every optimization off but UNWIND_STACK and NCHA
    EXPECT_EQ(compile_option3_flag, 0xFFFFFFFFu);
    EXPECT_EQ(m.pool1, nullptr);
    EXPECT_EQ(m.pool2, nullptr);
    EXPECT_EQ(rec.pools, nullptr);
    compile_option_flag = compile_option2_flag = compile_option3_flag = 0;
    cb->methods[0].access |= ACC_COMPILED;      // compiled meanwhile: 0 without a context
    method_compile_context* none = nullptr;
    EXPECT_EQ(JITGenNativeCode(&cb->methods[0], &none, 2, 0), 0);
    EXPECT_EQ(none, nullptr);
    fake_current_ee->compile_record = nullptr;
}

TEST_F(Pipeline, ReturnPathMarking)
{
    m.pool1 = jit_wmem_init(0);
    // 0 entry -> 1; 1 -> 2, 3; 2 returns; 3 -> 4 (branch to 4); 4 returns; 5 throws; 6 exit.
    quadruple* ret = quad(&m, OPC_IRETURN);
    quadruple* vret = quad(&m, OPC_OTHER, OTHER_RETURN_VOID);
    quadruple* jump = quad(&m, OPC_GOTO, 0, 4);
    make_blocks(&m, {{1}, {2, 3}, {}, {4}, {}, {}, {}}, {nullptr, quad(&m, OPC_IFZ), ret, jump, vret,
                                                         quad(&m, OPC_ATHROW), nullptr});
    m.bb_table[3]->flags2 |= BB2_ENDS_IN_BRANCH;
    EXPECT_EQ(mark_normal_return_paths(&m, 1, 1), 1);
    EXPECT_TRUE(m.bb_table[1]->flags2 & BB2_RETURNS);
    EXPECT_TRUE(m.bb_table[3]->flags2 & BB2_RETURNS);
    EXPECT_EQ(mark_normal_return_paths(&m, 5, 1), 0);
    // A block reached with more than one predecessor is not followed.
    m.bb_table[2]->flags &= ~BB_VISITED;
    m.bb_table[2]->flags2 &= ~BB2_RETURNS;
    m.bb_table[2]->catbl[0] = quad(&m, OPC_IFZ);
    m.bb_table[2]->pred_count = 2;
    EXPECT_EQ(mark_normal_return_paths(&m, 2, 0), 0);
}

TEST_F(Pipeline, RarePathsMoveTowardsTheEnd)
{
    m.pool1 = jit_wmem_init(0);
    make_blocks(&m, {{}, {}, {}, {}, {}, {}}, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    m.bb_table[2]->flags2 |= BB2_RARE;
    m.bb_table[4]->flags2 |= BB2_RARE;
    u4 order[] = {0, 2, 1, 4, 3, 5};
    m.dfs_array = order;
    m.dfs_count = 6;
    jit_separate_rare_paths(&m);
    std::vector<u4> got(m.dfs_array, m.dfs_array + 6);
    EXPECT_EQ(got, (std::vector<u4>{0, 1, 3, 2, 4, 5}));
}

// The code generator decides a block's entry register state at the first
// edge into it that it writes, so every block must keep a predecessor
// before it.  The shape of a transfer entered in a handler's path of a
// loop: the order reaches the loop's latch (4) only through the rare
// blocks of that path (6, 7); its other predecessor (5) comes after it.
// Moving 6 and 7 left the latch written before any edge into it (from the
// transfer entry's state), so they stay; the rare block 8, which no block
// needs, still moves, and so does 9, a rare predecessor of the header 3,
// which has a staying one (1) before it as well.
TEST_F(Pipeline, RarePathsKeepAPredecessorBeforeEachBlock)
{
    m.pool1 = jit_wmem_init(0);
    // 0 -> 1, 2; 1 -> 3 (the loop's header); 2 (entry) -> 6 -> 7 -> 4 (latch)
    // -> 3 -> 5 -> 4 | 8 -> 10; 1 -> 9 -> 3; 10 exit.
    make_blocks(&m, {{1, 2}, {3, 9}, {6}, {5, 8}, {3}, {4}, {7}, {4}, {10}, {3}, {}},
                std::vector<quadruple*>(11, nullptr));
    for (u4 b : {6u, 7u, 8u, 9u})
        m.bb_table[b]->flags2 |= BB2_RARE;
    struct {
        std::vector<u4> order;
        std::vector<u4> separated;
    } const rows[] = {
        {{0, 1, 9, 2, 6, 7, 4, 3, 5, 8, 10}, {0, 1, 2, 6, 7, 4, 3, 5, 9, 8, 10}},
        // The latch reached before the rare path: the path moves.
        {{0, 1, 9, 3, 5, 4, 2, 6, 7, 8, 10}, {0, 1, 3, 5, 4, 2, 9, 6, 7, 8, 10}},
    };
    for (const auto& r : rows) {
        std::vector<u4> order = r.order;
        m.dfs_array = order.data();
        m.dfs_count = static_cast<u4>(order.size());
        jit_separate_rare_paths(&m);
        std::vector<u4> got(m.dfs_array, m.dfs_array + m.dfs_count);
        EXPECT_EQ(got, r.separated);
    }
}

TEST_F(Pipeline, CodePositionMapsArePackedInRegistrationOrder)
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
TEST_F(Pipeline, LineMapsAnswerEverySiteAndNothingElse)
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
TEST_F(Pipeline, LongLineMapsAnswerEverySiteAndNothingElse)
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
