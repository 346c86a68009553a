// Free lists, the object-start bitmap and the sweep's coalescing, on a small
// private arena (no VM needed).  Blocks here are fake: their size is kept in
// the word after the pre-header, where a real object keeps its class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "vm.h"

namespace {

constexpr u4 ARENA = 64 * 1024;

struct Arena : ::testing::Test {
    alignas(4096) u1 mem[ARENA];
    u4 bitmap[ARENA / 8 / 32 + 1];
    heap_space hs;
    std::set<u1*> live;         // blocks the sweep keeps

    void SetUp() override { hs_init(&hs, mem, ARENA, bitmap); }

    u1* alloc(u4 size)
    {
        u1* b = hs_alloc(&hs, size);
        if (b) {
            reinterpret_cast<u4*>(b)[1] = size;
            hs_set_start(&hs, b);
        }
        return b;
    }

    static u4 size_of(u1* block, void*) { return reinterpret_cast<u4*>(block)[1]; }
    static bool keep(u1* block, void* arg) { return static_cast<Arena*>(arg)->live.count(block) != 0; }

    void sweep(const std::vector<hs_range>& reserved = {})
    {
        hs_sweep(&hs, reserved.data(), static_cast<u4>(reserved.size()), keep, size_of, this);
    }

    u4 total() const { return static_cast<u4>(hs_limit(&hs) - (mem + 4)); }
};

TEST_F(Arena, BlocksAreDisjointAlignedAndAccounted)
{
    // Sizes across the small lists, the 2 KB boundary and the large list.
    const u4 sizes[] = {16, 24, 2040, 2048, 2056, 4096, 16, 8192};
    std::vector<std::pair<u1*, u4>> got;
    u4 used = 0;
    for (u4 s : sizes) {
        u1* b = alloc(s);
        ASSERT_NE(b, nullptr) << s;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 4u) << "blocks start at 4 mod 8";
        for (auto& [o, os] : got)
            EXPECT_TRUE(b + s <= o || o + os <= b) << "overlap";
        got.push_back({b, s});
        used += s;
    }
    EXPECT_EQ(hs.free_bytes + used, total());
    EXPECT_EQ(hs_alloc(&hs, 12), nullptr) << "not a multiple of 8";
    EXPECT_EQ(hs_alloc(&hs, ARENA), nullptr) << "bigger than what is free";
}

TEST_F(Arena, ExactSizeListIsReusedBeforeSplitting)
{
    u1* a = alloc(64);
    alloc(64);
    hs_free(&hs, a, 64);
    EXPECT_EQ(alloc(64), a);
    // A freed 2 KB chunk serves a 1 KB request; the rest goes to its own list.
    u1* big = alloc(2048);
    hs_free(&hs, big, 2048);
    EXPECT_EQ(alloc(1024), big);
    EXPECT_EQ(alloc(1024), big + 1024);
}

TEST_F(Arena, BitmapFindsTheBlockOfAnInteriorPointer)
{
    u1* a = alloc(32);
    u1* b = alloc(4096);
    // Table of (address asked, search bound, expected start).
    struct Case { u1* p; u4 back; u1* want; } cases[] = {
        {a, 8192, a},
        {a + 4, 8192, a},               // the object pointer
        {a + 31, 8192, a},
        {b + 4000, 8192, b},
        {b + 4000, 1024, nullptr},      // too far back for the bound
        {mem, 8192, nullptr},           // below the first block
        {mem + ARENA, 8192, nullptr},   // past the arena
        {mem + ARENA - 1, 64 * 1024, b},
    };
    for (auto& c : cases)
        EXPECT_EQ(hs_find_start(&hs, c.p, c.back), c.want) << static_cast<void*>(c.p);
    EXPECT_TRUE(hs_is_start(&hs, b));
    EXPECT_FALSE(hs_is_start(&hs, b + 8));
    EXPECT_FALSE(hs_is_start(&hs, b + 1)) << "misaligned";
    hs_clear_start(&hs, b);
    EXPECT_FALSE(hs_is_start(&hs, b));
}

TEST_F(Arena, SweepCoalescesDeadNeighboursAndClearsTheirBits)
{
    u1* b[6];
    for (auto& p : b)
        p = alloc(512);
    // Keep 0 and 4: 1..3 coalesce into one 1536-byte chunk, 5 joins the tail.
    live = {b[0], b[4]};
    sweep();
    for (int i : {1, 2, 3, 5})
        EXPECT_FALSE(hs_is_start(&hs, b[i])) << i;
    EXPECT_TRUE(hs_is_start(&hs, b[0]));
    EXPECT_EQ(hs.free_bytes, total() - 1024);
    EXPECT_EQ(alloc(1536), b[1]) << "the coalesced gap serves a request none of its parts could";
    // The tail after b[4] is one chunk again.
    EXPECT_EQ(hs.large, reinterpret_cast<free_chunk*>(b[5]));
    EXPECT_EQ(hs.large->size, static_cast<u4>(hs_limit(&hs) - b[5]));
}

TEST_F(Arena, SweepLeavesReservedRangesOut)
{
    u1* a = alloc(256);
    u1* buf = alloc(4096);              // an allocation buffer, partly used
    hs_clear_start(&hs, buf);
    u1* inside = buf + 64;
    reinterpret_cast<u4*>(inside)[1] = 64;
    hs_set_start(&hs, inside);
    u1* c = alloc(256);
    live = {c};
    sweep({{buf, buf + 4096}});
    EXPECT_FALSE(hs_is_start(&hs, inside)) << "dead block inside a buffer: bit cleared";
    // Free: a's 256 bytes before the buffer, and everything after c.
    EXPECT_EQ(hs.free_bytes, total() - 4096 - 256);
    std::vector<u1*> got;
    while (u1* p = hs_alloc(&hs, 256))
        got.push_back(p);
    for (u1* p : got)
        EXPECT_TRUE(p + 256 <= buf || p >= buf + 4096) << "handed out reserved memory";
    EXPECT_EQ(std::count(got.begin(), got.end(), a), 1) << "the dead block before the buffer is free";
}

TEST_F(Arena, LargeChunkForABufferTakesAllWhenTheRestWouldBeSmall)
{
    u4 got = 0;
    u1* p = hs_alloc_large_chunk(&hs, 8192, 64, &got);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(got, 8192u);
    u4 left = hs.large->size;
    u1* q = hs_alloc_large_chunk(&hs, left - 1024, 64, &got);
    EXPECT_EQ(got, left) << "a 1 KB remainder would only feed a small list";
    EXPECT_NE(q, nullptr);
    EXPECT_EQ(hs_alloc_large_chunk(&hs, 8192, 64, &got), nullptr);
}

}  // namespace
