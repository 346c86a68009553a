// The compile pipeline's own pieces: context set-up, return-path marking and
// rare-path ordering.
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
