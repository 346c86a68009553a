// Free lists, the object-start bitmap and the sweep's coalescing, on a small
// private arena (no VM needed).  Blocks here are fake: their size is kept in
// the word after the pre-header, where a real object keeps its class.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "vm.h"

namespace {

constexpr u4 ARENA = 64 * 1024;

struct Arena : ::testing::Test {
    alignas(4096) u1 mem[ARENA];
    u4 bitmap[ARENA / 8 / 32 + 1];
    u4 marks[ARENA / 8 / 32 + 1];
    heap_space hs;
    std::set<u1*> live;         // blocks the sweep keeps (marked just before it)

    void SetUp() override { hs_init(&hs, mem, ARENA, bitmap, marks); }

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

    void sweep(const std::vector<hs_range>& reserved = {})
    {
        hs_clear_marks(&hs);
        for (u1* b : live)
            EXPECT_TRUE(hs_mark(&hs, b));
        hs_sweep(&hs, reserved.data(), static_cast<u4>(reserved.size()), size_of, this);
    }

    // Every chunk on the lists, as (offset from the first granule, size).
    std::set<std::pair<u4, u4>> chunks() const
    {
        std::set<std::pair<u4, u4>> out;
        auto add = [&](const free_chunk* c) {
            out.insert({static_cast<u4>(reinterpret_cast<const u1*>(c) - (mem + 4)), c->size});
        };
        for (auto* c : hs.small)
            for (; c; c = c->next)
                add(c);
        for (auto* c = hs.large; c; c = c->next)
            add(c);
        return out;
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

TEST_F(Arena, MarkBitsAreTheCollectorsOwn)
{
    u1* a = alloc(64);
    u1* b = alloc(64);
    EXPECT_FALSE(hs_is_marked(&hs, a));
    EXPECT_TRUE(hs_mark(&hs, a));
    EXPECT_FALSE(hs_mark(&hs, a)) << "second mark: already set";
    EXPECT_TRUE(hs_is_marked(&hs, a));
    EXPECT_FALSE(hs_is_marked(&hs, b));
    EXPECT_FALSE(hs_is_marked(&hs, mem + ARENA)) << "past the arena";
    EXPECT_EQ(reinterpret_cast<u4*>(a)[0], 0u) << "the pre-header is not written";
    hs_clear_marks(&hs);
    EXPECT_FALSE(hs_is_marked(&hs, a));
}

// The sweep takes the bitmaps a word (32 granules) at a time: free runs and
// kept blocks that begin or end on bit 0 or bit 31 of a word, runs across
// whole empty words, and an arena whose last granule is not the last bit of
// a word.  Each layout is checked against a granule-by-granule model.
TEST_F(Arena, SweepFindsFreeRunsAtBitmapWordBoundaries)
{
    // 228 granules: the last bitmap word holds 4 of them.
    constexpr u4 SIZE = 228 * 8 + 4;
    constexpr u4 GRANULES = 228;
    struct Block { u4 at, granules; bool kept; };
    struct Layout { const char* name; std::vector<Block> blocks; } layouts[] = {
        {"kept at bit 0 of word 1", {{32, 2, true}}},
        {"kept ends at bit 31", {{28, 4, true}, {64, 2, false}}},
        {"kept at bit 31, dead at bit 0 after", {{31, 1, true}, {32, 3, false}, {35, 2, true}}},
        {"dead at bit 31, kept at bit 0", {{0, 31, true}, {31, 1, false}, {32, 1, true}}},
        {"kept spans words", {{30, 70, true}, {100, 2, false}, {160, 2, true}}},
        {"run across empty words", {{0, 1, true}, {5, 2, false}, {200, 2, true}}},
        {"kept at the last granule", {{3, 2, false}, {227, 1, true}}},
        {"kept up to the end, dead before", {{223, 1, false}, {224, 4, true}}},
        {"every granule kept", {}},
        {"nothing kept", {{0, 32, false}, {32, 32, false}, {224, 4, false}}},
    };
    for (auto& l : layouts) {
        std::vector<Block> blocks = l.blocks;
        if (std::string(l.name) == "every granule kept")
            for (u4 g = 0; g < GRANULES; g++)
                blocks.push_back({g, 1, true});
        hs_init(&hs, mem, SIZE, bitmap, marks);
        ASSERT_EQ(hs_limit(&hs), mem + 4 + GRANULES * 8);
        live.clear();
        std::vector<bool> used(GRANULES, false);
        for (auto& b : blocks) {
            u1* p = mem + 4 + b.at * 8;
            reinterpret_cast<u4*>(p)[1] = b.granules * 8;
            hs_set_start(&hs, p);
            if (b.kept) {
                live.insert(p);
                for (u4 g = b.at; g < b.at + b.granules; g++)
                    used[g] = true;
            }
        }
        sweep();
        std::set<std::pair<u4, u4>> want;
        u4 free = 0;
        for (u4 g = 0; g < GRANULES;) {
            if (used[g]) {
                g++;
                continue;
            }
            u4 e = g;
            while (e < GRANULES && !used[e])
                e++;
            want.insert({g * 8, (e - g) * 8});
            free += (e - g) * 8;
            g = e;
        }
        EXPECT_EQ(chunks(), want) << l.name;
        EXPECT_EQ(hs.free_bytes, free) << l.name;
        for (auto& b : blocks)
            EXPECT_EQ(hs_is_start(&hs, mem + 4 + b.at * 8), b.kept) << l.name << " block at " << b.at;
    }
}

// The sweep keeps the marked blocks, start bit or not (an allocation
// buffer's blocks have none until a collection), and leaves the start bits
// equal to the marks: a start bit without a mark (a dead block) goes.
TEST_F(Arena, SweepMakesTheMarkedBlocksTheStarts)
{
    u1* buf = alloc(1024);
    hs_clear_start(&hs, buf);           // a buffer's blocks: no start bits
    struct { u4 at; bool start, kept; } rows[] = {
        {0, false, true}, {64, false, false}, {128, true, false}, {192, true, true}, {256, false, true},
    };
    for (auto& r : rows) {
        reinterpret_cast<u4*>(buf + r.at)[1] = 64;
        if (r.start)
            hs_set_start(&hs, buf + r.at);
        if (r.kept)
            live.insert(buf + r.at);
    }
    sweep();
    for (auto& r : rows)
        EXPECT_EQ(hs_is_start(&hs, buf + r.at), r.kept) << "block at " << r.at;
    // Free: the two dead blocks and the buffer's tail, not the kept ones.
    std::set<std::pair<u4, u4>> got = chunks();
    u4 base = static_cast<u4>(buf - (mem + 4));
    EXPECT_TRUE(got.count({base + 64, 128})) << "the dead blocks, with and without a start bit, coalesced";
    for (auto& c : got)
        for (auto& r : rows)
            if (r.kept) {
                EXPECT_FALSE(c.first < base + r.at + 64 && base + r.at < c.first + c.second) << "kept block freed";
            }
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
