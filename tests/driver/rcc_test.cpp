// The committed-code registry, its search cache, and the VM's pc hooks.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string.h>
#include <vector>

#include "driver/driver.h"
#include "fake_vm.h"
#include "lib/lib.h"

namespace {

// Registers made-up address ranges as compiled code and checks that a pc leads back to the right
// record, by tree search and through the cache in front of it. The registry links the caller's own
// records, and a test may end with some still registered, so they are static. Each test binds a
// fresh fake VM first and counts on an empty registry from there. The later tests cover the VM's
// pc hooks and exception lookup, which use hand-built frames and tables.
class Registry : public testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        fake_current_ee = nullptr;
        fake_vm_bind_and_init(fake_vm_new());
        orva_processor_type = GetParam();
        compile_option2_flag = 0;
        init_scc_cache(RCC_MB);
    }
};

// Reference model: per code start, the node record first, then its chain.
struct model {
    // Keyed by start address. The front of each vector is the record a lookup must return; the
    // others share its start and wait behind it.
    std::map<u4, std::vector<rcc*>> groups;

    // A newcomer goes directly behind the front, not to the end: adding A, B and C gives A, C, B,
    // so removing A makes C the one that is found.
    void insert(rcc* r)
    {
        auto& g = groups[reinterpret_cast<u4>(r->start)];
        if (g.empty())
            g.push_back(r);
        else
            g.insert(g.begin() + 1, r);
    }
    void remove(rcc* r)
    {
        auto it = groups.find(reinterpret_cast<u4>(r->start));
        ASSERT_NE(it, groups.end());
        auto& g = it->second;
        for (size_t i = 0; i < g.size(); i++) {
            if (g[i] == r) {
                g.erase(g.begin() + static_cast<long>(i));
                break;
            }
        }
        if (g.empty())
            groups.erase(it);
    }
    // Steps back from the first start above pc to the last one at or below it. One range is enough
    // to check because ranges with different starts do not overlap; pc equal to end is a hit.
    rcc* lookup(u4 pc) const
    {
        auto it = groups.upper_bound(pc);
        if (it == groups.begin())
            return nullptr;
        --it;
        rcc* node = it->second.front();
        return pc <= reinterpret_cast<u4>(node->end) ? node : nullptr;
    }
};

} // namespace

// Random insertions and deletions against the model: inclusive ends, records
// sharing a start, empty placeholder ranges; the AVL invariants hold after
// every step, and lookups agree (through the cache on processor type 5).
TEST_P(Registry, RandomInsertDeleteAgainstAReferenceMap)
{
    // The seed is fixed and varies with the processor type alone, so a failing step can be
    // repeated.
    std::mt19937 rng(20240611u + static_cast<unsigned>(GetParam()));
    const u4 base = 0x40000000u;
    constexpr int SLOTS = 300;
    static rcc records[SLOTS * 2];
    std::vector<rcc*> live;
    std::vector<rcc*> free_records;
    for (rcc& r : records)
        free_records.push_back(&r);
    methodblock mbs[4] = {};
    model ref;
    for (int step = 0; step < 4000; step++) {
        // Adding is slightly likelier than removing, so the tree tends to grow. An empty registry
        // forces an add, and running out of free records forces a removal.
        bool add = live.empty() || (free_records.size() > 0 && rng() % 100 < 55);
        if (add) {
            rcc* r = free_records.back();
            free_records.pop_back();
            u4 slot = rng() % SLOTS;
            // Slots lie 0x100 apart and a length is at most 0xFF. Slot 10 starts at base + 0xA00
            // with length 370 % 256 = 0x72 and ends at base + 0xA72, short of slot 11 at base +
            // 0xB00.
            u1* start = reinterpret_cast<u1*>(base + slot * 0x100);
            // Ranges of one start are equal, so they never overlap another slot's.
            u4 len = (slot * 37u) % 0x100;
            if (rng() % 8 == 0)
                len = 0;    // an empty, placeholder-like range
            // An occupied start dictates the length, overriding the one just drawn; otherwise two
            // records on one start could have different ends.
            auto g = ref.groups.find(reinterpret_cast<u4>(start));
            if (g != ref.groups.end())
                len = static_cast<u4>(g->second.front()->end - g->second.front()->start);
            register_committed_code0(r, &mbs[rng() % 4], start, start + len, nullptr, nullptr);
            ref.insert(r);
            live.push_back(r);
        } else {
            size_t i = rng() % live.size();
            rcc* r = live[i];
            live.erase(live.begin() + static_cast<long>(i));
            rcc* one[1] = {r};
            deregister_committed_code(one, 1);
            ref.remove(r);
            free_records.push_back(r);
        }
        // A negative result stands for a broken tree; checking after each step stops the run at
        // the step that did the damage.
        ASSERT_GE(jit_rcc_check_tree(), 0) << "step " << step;
        ASSERT_EQ(jit_rcc_count(), static_cast<int>(live.size()));
        for (int probe = 0; probe < 4; probe++) {
            // Probes reach from 0x100 below the first slot to 0xFF past the space of the last, so
            // misses occur outside the slots as well as in the gaps between ranges.
            u4 pc = base + (rng() % (SLOTS * 0x100 + 0x200)) - 0x100;
            rcc* expected = ref.lookup(pc);
            ASSERT_EQ(search_committed_code0(pc), expected) << std::hex << pc;
            ASSERT_EQ(sccc0(pc), expected) << std::hex << pc;
            ASSERT_EQ(sccc0(pc), expected) << std::hex << pc;     // second time from the cache
            ASSERT_EQ(search_cached_cc0(pc), expected != nullptr ? expected->mb : nullptr);
        }
    }
}

// A record found through the cache is never found again once deregistered.
TEST_P(Registry, DeregisteredRecordIsNotFoundThroughTheCache)
{
    static rcc r;
    static methodblock mb;
    u1* start = reinterpret_cast<u1*>(0x50000000u);
    register_committed_code0(&r, &mb, start, start + 0x40, nullptr, nullptr);
    u4 pc = reinterpret_cast<u4>(start + 0x10);
    // The first call fills the cache from the tree and the second can be answered by the cache, so
    // deregistration has to clear that entry too.
    EXPECT_EQ(sccc0(pc), &r);
    EXPECT_EQ(sccc0(pc), &r);
    rcc* one[1] = {&r};
    deregister_committed_code(one, 1);
    EXPECT_EQ(sccc0(pc), nullptr);
    EXPECT_EQ(search_cached_cc0(pc), nullptr);
    // The miss just cached is forgotten when new code at that pc is registered.
    static rcc r2;
    register_committed_code0(&r2, &mb, start, start + 0x40, nullptr, nullptr);
    EXPECT_EQ(sccc0(pc), &r2);
}

// Every pc of a range read through the cache, then the record removed: none
// of them finds it, whatever index the range starts at (wrapping past the
// cache's last entry), however long (empty, under, at and over the entry
// count), and the record after it is still found.
TEST_P(Registry, EveryCachedPcOfARemovedRangeIsForgotten)
{
    struct span_case { u4 start_offset; u4 length; };
    // The end is inclusive, so length 0 still covers one pc and length 127 covers 128. Offset 0x7C
    // with length 8 runs from 0x7C to 0x84, across the 0x80 boundary.
    const span_case cases[] = {{0x00, 0}, {0x7F, 0}, {0x7C, 8}, {0x41, 127}, {0x41, 128}, {0x13, 300}};
    static rcc r, neighbour;
    static methodblock mb;
    u4 at = 0x51000000u;
    for (const span_case& k : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << k.start_offset << " length " << k.length);
        // Each case gets addresses of its own, so lookups cached in an earlier case cannot answer
        // for this one.
        at += 0x1000;
        u1* start = reinterpret_cast<u1*>(at + k.start_offset);
        // The neighbour begins one past the inclusive end: for offset 0x7C and length 8 it covers
        // 0x85 to 0x88.
        u1* after = start + k.length + 1;
        register_committed_code0(&r, &mb, start, start + k.length, nullptr, nullptr);
        register_committed_code0(&neighbour, &mb, after, after + 3, nullptr, nullptr);
        for (u4 pc = reinterpret_cast<u4>(start); pc <= reinterpret_cast<u4>(after + 3); pc++)
            ASSERT_EQ(sccc0(pc), pc < reinterpret_cast<u4>(after) ? &r : &neighbour);
        rcc* one[1] = {&r};
        deregister_committed_code(one, 1);
        for (u4 pc = reinterpret_cast<u4>(start); pc < reinterpret_cast<u4>(after); pc++)
            ASSERT_EQ(sccc0(pc), nullptr) << std::hex << pc;
        // Removing the first record may drop cache entries that these pcs use as well; the tree
        // must then still supply the neighbour.
        for (u4 pc = reinterpret_cast<u4>(after); pc <= reinterpret_cast<u4>(after + 3); pc++)
            ASSERT_EQ(sccc0(pc), &neighbour) << std::hex << pc;
        // Both records are registered again in the next case, so both must be out of the tree by
        // then.
        one[0] = &neighbour;
        deregister_committed_code(one, 1);
    }
}

// The pcs around a range and then every pc of the range looked up (and
// missed) before the range is registered, so that the cache remembers misses
// in the range and beside it: each pc of the range then finds the record,
// whatever index it starts at and however long it is, and the pcs around it
// still find nothing.
TEST_P(Registry, RegistrationForgetsTheMissesOfItsRange)
{
    struct span_case { u4 start_offset; u4 length; };
    const span_case cases[] = {{0x00, 0}, {0x7F, 0}, {0x7C, 8}, {0x41, 127}, {0x41, 128}, {0x13, 300}};
    static rcc r;
    static methodblock mb;
    u4 at = 0x52000000u;
    for (const span_case& k : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << k.start_offset << " length " << k.length);
        at += 0x1000;
        u4 start = at + k.start_offset;
        u4 end = start + k.length;
        const u4 around = 0x100;
        // The outside pcs are looked up before the inside ones, so the misses remembered last are
        // those of the range. In plain address order, later pcs could take over their cache
        // entries and hide a failure to clear them.
        for (u4 pc = start - around; pc <= end + around; pc++)
            if (pc < start || pc > end) {
                ASSERT_EQ(sccc0(pc), nullptr) << std::hex << pc;
            }
        for (u4 pc = start; pc <= end; pc++)
            ASSERT_EQ(sccc0(pc), nullptr) << std::hex << pc;
        register_committed_code0(&r, &mb, reinterpret_cast<u1*>(start), reinterpret_cast<u1*>(end), nullptr, nullptr);
        for (u4 pc = start; pc <= end; pc++)
            ASSERT_EQ(sccc0(pc), &r) << std::hex << pc;
        // The outside pcs must miss again; a hit would mean the record was found beyond its start
        // and end.
        for (u4 pc = start - around; pc <= end + around; pc++)
            if (pc < start || pc > end) {
                ASSERT_EQ(sccc0(pc), nullptr) << std::hex << pc;
            }
        rcc* one[1] = {&r};
        deregister_committed_code(one, 1);
    }
}

// Both types must give the same answers: the cache may change how a lookup is done, but not its
// result.
INSTANTIATE_TEST_SUITE_P(ProcessorTypes, Registry, testing::Values(3, 5));

TEST(RegistryEdges, EndIsInclusiveAndEqualStartsShareANode)
{
    fake_vm_bind_and_init(fake_vm_new());
    static rcc a, b;
    static methodblock ma, mbb;
    u1* start = reinterpret_cast<u1*>(0x60000000u);
    register_committed_code0(&a, &ma, start, start + 0x20, nullptr, nullptr);
    // The first record became the node and this one is chained behind it, so a search still gives
    // ma and a.count is 2.
    register_committed_code0(&b, &mbb, start, start + 0x20, nullptr, nullptr);
    EXPECT_EQ(search_committed_code(reinterpret_cast<u4>(start + 0x20)), &ma);
    EXPECT_EQ(search_committed_code(reinterpret_cast<u4>(start + 0x21)), nullptr);
    EXPECT_EQ(a.count, 2u);
    rcc* one[1] = {&a};
    // Taking out the node must put the chained record in its place, not drop the whole start.
    deregister_committed_code(one, 1);
    EXPECT_EQ(search_committed_code(reinterpret_cast<u4>(start)), &mbb);
    EXPECT_GE(jit_rcc_check_tree(), 0);
}

// n records deregistered in one call lower the count by n; a record that is
// not registered is left alone.
TEST(RegistryEdges, DeregisteringSeveralCountsEachOne)
{
    fake_vm_bind_and_init(fake_vm_new());
    static rcc r[3];
    static rcc stranger;
    static methodblock mb;
    for (int i = 0; i < 3; i++) {
        u1* s = reinterpret_cast<u1*>(0x61000000u + i * 0x100);
        register_committed_code0(&r[i], &mb, s, s + 0x10, nullptr, nullptr);
    }
    EXPECT_EQ(jit_rcc_count(), 3);
    stranger.start = reinterpret_cast<u1*>(0x61000000u);
    // Three of the five entries are registered. The null and the stranger, which has the same
    // start as r[0], must not lower the count, so it goes from 3 to exactly 0.
    rcc* all[5] = {&r[0], nullptr, &stranger, &r[1], &r[2]};
    deregister_committed_code(all, 5);
    EXPECT_EQ(jit_rcc_count(), 0);
    EXPECT_EQ(jit_rcc_check_tree(), 0);
}

TEST(RegistryEdges, PlaceholderIsSkippedAndLeavesItsMethodAlone)
{
    fake_vm_bind_and_init(fake_vm_new());
    classblock* cb = fake_class("P", nullptr, {{"m", "()V"}});
    methodblock* mb = &cb->methods[0];
    mb->access |= ACC_COMPILED;
    static rcc placeholder, real;
    // Start and end are both the address of the method block itself, which is how this record
    // differs from one for real code.
    register_committed_code0(&placeholder, mb, reinterpret_cast<u1*>(mb), reinterpret_cast<u1*>(mb), nullptr, nullptr);
    u1* start = reinterpret_cast<u1*>(0x62000000u);
    register_committed_code0(&real, mb, start, start + 8, nullptr, nullptr);
    int seen = 0;
    // The lambda captures nothing, so it converts to a plain function pointer, and the counter
    // travels through arg.
    walk_committed_code([](rcc* r, int, void* arg) { ++*static_cast<int*>(arg); }, &seen, 0);
    EXPECT_EQ(seen, 1);
    rcc* one[1] = {&placeholder};
    deregister_committed_code(one, 1);
    EXPECT_EQ(mb->access & ACC_COMPILED, ACC_COMPILED);
}

// Deregistering a compiled method's code gives it back a selector and its gate.
TEST(RegistryEdges, DeregistrationResetsTheMethodBlock)
{
    fake_vm_bind_and_init(fake_vm_new());
    classblock* cb = fake_class("R", nullptr,
                                {{"plain", "()V"},
                                 {"sync", "()V", ACC_PUBLIC | ACC_SYNCHRONIZED},
                                 {"nat", "()V", ACC_PUBLIC | ACC_NATIVE}});
    jit_nccb_malloc(cb);
    static rcc recs[3];
    // In the order of the methods above: the gate follows from the access flags, be it plain,
    // synchronized or native.
    void* const expected[3] = {fake_code(FK_SELECT_JAVA), fake_code(FK_SELECT_SYNC_JAVA), fake_code(FK_SELECT_JNI)};
    for (int i = 0; i < 3; i++) {
        methodblock* mb = &cb->methods[i];
        // The marks of a compiled method are set by hand, so that the checks below can see them
        // cleared.
        mb->access |= ACC_COMPILED;
        mb->compiled_flags = 1;
        u1* s = reinterpret_cast<u1*>(0x63000000u + i * 0x100);
        register_committed_code0(&recs[i], mb, s, s + 8, nullptr, nullptr);
        rcc* one[1] = {&recs[i]};
        deregister_committed_code(one, 1);
        EXPECT_EQ(mb->access & ACC_COMPILED, 0);
        EXPECT_EQ(mb->compiled_flags & 1, 0u);
        EXPECT_EQ(mb->compiled_code, static_cast<u1*>(mb->compiled_code_info) + 10);
        EXPECT_EQ(mb->invoker, expected[i]);
    }
}

TEST(RegistryEdges, DumpShowsBalanceAndNumber)
{
    fake_vm_bind_and_init(fake_vm_new());
    classblock* cb = fake_class("D", nullptr, {{"m", "(I)V"}});
    static rcc r;
    u1* s = reinterpret_cast<u1*>(0x64000000u);
    register_committed_code0(&r, &cb->methods[0], s, s + 0x10, nullptr, nullptr);
    char buffer[DUMP_CC_INFO_MAX];
    dump_cc_info(buffer, &r, 3, 16);
    EXPECT_STREQ(buffer, "[B3]0x64000000-0x64000010 (size=16 bytes, cnt=1) D.m(I)V");
}

TEST(RegistryEdges, MarksAndTheUnmarkedList)
{
    fake_vm_bind_and_init(fake_vm_new());
    static rcc r[3];
    static methodblock mb;
    for (int i = 0; i < 3; i++) {
        u1* s = reinterpret_cast<u1*>(0x65000000u + i * 0x100);
        register_committed_code0(&r[i], &mb, s, s + 0x10, nullptr, nullptr);
    }
    // This pc lies five bytes into r[1] and marks that record. Delayed free keeps r[2] off the
    // list as well, which leaves r[0] as its one entry.
    mark_committed_code_by_pc(0x65000105u);
    set_cc_delayed_free(&r[2]);
    rcc* head = list_unmarked_committed_code();
    ASSERT_EQ(head, &r[0]);
    EXPECT_EQ(get_unmarked_cc_next(head), nullptr);
    unmark_committed_code();
}

// ---- the VM's pc hooks ---------------------------------------------------------

TEST(PcHooks, CompiledCodeQueries)
{
    fake_vm_bind_and_init(fake_vm_new());
    static rcc r;
    static methodblock a, b;
    u1* s = reinterpret_cast<u1*>(0x66000000u);
    register_committed_code0(&r, &a, s, s + 0x10, nullptr, nullptr);
    // With a null method block, code of whichever method counts; with one given, the pc must
    // belong to that method, so b is refused at an address of a.
    EXPECT_EQ(jit_PCinCompiledCode(0x66000008u, nullptr), 1);
    EXPECT_EQ(jit_PCinCompiledCode(0x66000008u, &a), 1);
    EXPECT_EQ(jit_PCinCompiledCode(0x66000008u, &b), 0);
    EXPECT_EQ(jit_PCinCompiledCode(0x67000000u, nullptr), 0);
    EXPECT_EQ(jit_PCinCompiledCode(0x67000000u, &a), 0);
    // The answer is -1 even for a pc inside registered code.
    EXPECT_EQ(jit_CompiledCodePCtoLineNo(0x66000008u), -1);
    EXPECT_EQ(jit_CompiledCodePCtoLineNo(0), -1);
    EXPECT_EQ(jit_CompiledFrameUpdate(nullptr), 0);
    JavaFrame frame{};
    frame.lastpc = reinterpret_cast<u1*>(0x1234);
    EXPECT_EQ(jit_CompiledCodePC(&frame), 0x1234u);
}

// ---- catch-table services -------------------------------------------------------

TEST(Catcher, HandlersAreTriedInOrderAgainstTheClassChain)
{
    fake_vm_bind_and_init(fake_vm_new());
    classblock* object = fake_class("java/lang/Object", nullptr, {});
    classblock* throwable = fake_class("java/lang/Throwable", object, {});
    classblock* ioe = fake_class("java/io/IOException", throwable, {});
    // A record's second word is the class name's address, the third the value returned on a match,
    // and the fourth goes to extra. IOException does not descend from Error, so the first record
    // is passed over; Throwable is in its chain and gives 0x200 before the catch-all is reached.
    // The casts need addresses that fit in 32 bits.
    u4 records[3][4] = {{0, reinterpret_cast<u4>("java/lang/Error"), 0x100, 1},
                        {0, reinterpret_cast<u4>("java/lang/Throwable"), 0x200, 0},
                        {0, 0, 0x300, 1}};
    // Pairs of record count and record address, one pair for each index passed to testCatcher.
    s4 directory[6] = {3, static_cast<s4>(reinterpret_cast<u4>(records)), -1, 0, 0, 0};
    u4 table[4] = {0, 0, reinterpret_cast<u4>(directory), 0};
    // Starts at 7 so that the 0 copied from the matching record can be told from no write at all.
    u4 extra = 7;
    EXPECT_EQ(testCatcher(0, table, 0, ioe, &extra), 0x200u);
    EXPECT_EQ(extra, 0u);
    EXPECT_EQ(testCatcher(1, table, 0, ioe, &extra), 0x200u);   // a repeat uses the entry before it
    EXPECT_EQ(testCatcher(-1, table, 0, ioe, &extra), 0u);
    // Object is never compared by name; the catch-all answers.
    u4 only_object[1][4] = {{0, reinterpret_cast<u4>("java/lang/Object"), 0x400, 1}};
    s4 dir2[2] = {1, static_cast<s4>(reinterpret_cast<u4>(only_object))};
    u4 table2[4] = {0, 0, reinterpret_cast<u4>(dir2), 0};
    // Object ends the chain of IOException, so a comparison by name would have returned 0x400.
    EXPECT_EQ(testCatcher(0, table2, 0, ioe, &extra), 0u);
}

// Success leaves no exception pending at all (not a flag without an object).
TEST(Catcher, ThrowableClassLookupClearsOrSetsBothWords)
{
    fake_vm* vm = fake_vm_new();
    fake_vm_bind_and_init(vm);
    classblock* error = fake_class("java/lang/UnknownError", nullptr, {});
    classblock* npe = fake_class("java/lang/NullPointerException", nullptr, {});
    vm->find_class = [&](const char* name) -> classblock* {
        if (strcmp(name, "java/lang/NullPointerException") == 0)
            return npe;
        if (strcmp(name, "java/lang/UnknownError") == 0)
            return error;
        return nullptr;
    };
    EE* ee = fake_current_ee;
    // Nonzero values, so that a successful lookup is seen to clear both words.
    ee->exception = 0x1111;
    ee->exception_kind = 1;
    EXPECT_EQ(rt_GetThrowableClass(ee, "java/lang/NullPointerException"), npe);
    EXPECT_EQ(ee->exception_kind, 0u);
    EXPECT_EQ(ee->exception, 0u);
    // A name that cannot be found falls back to java/lang/UnknownError, and that class is
    // returned.
    EXPECT_EQ(rt_GetThrowableClass(ee, "no/Such"), error);
    vm->find_class = [](const char*) -> classblock* { return nullptr; };
    // With the fallback missing too, the result is null and both words are set together.
    EXPECT_EQ(rt_GetThrowableClass(ee, "no/Such"), nullptr);
    EXPECT_EQ(ee->exception_kind, 1u);
    EXPECT_EQ(ee->exception, 0xABCD0000u);
}
