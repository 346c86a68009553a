// The fixpoint sweeps (df_fixpoint.h) against a plain round-robin solve that
// visits every block every sweep: on pseudo-random graphs, forward and
// backward, both policies must make the same changes in the same order (a
// wake sent to the wrong block, a sweep ended early or a block taken out of
// turn shows as a different change list), and the marked sweeps must fail
// their sweep bound exactly when the plain solve does.
#include <gtest/gtest.h>

#include <stdint.h>

#include <utility>
#include <vector>

#include "dataflow/df_fixpoint.h"

namespace {

// out = gen | (meet over the inputs & ~killed); the inputs are the
// predecessors (forward) or the successors (backward).  Block 0 is the
// boundary, fixed at 0; every other block starts full.
struct problem {
    u4 n;
    std::vector<std::vector<u4>> preds, succs;
    std::vector<uint64_t> gen, killed;
    std::vector<u4> order;      // visiting order: 1 .. n-1 shuffled, some blocks left out
};

problem make_problem(u4 seed)
{
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    problem p;
    p.n = 4 + next() % 12;
    p.preds.resize(p.n);
    p.succs.resize(p.n);
    p.gen.resize(p.n);
    p.killed.resize(p.n);
    for (u4 b = 1; b < p.n; b++) {
        u4 edges = 1 + next() % 3;
        for (u4 e = 0; e < edges; e++) {
            u4 from = e == 0 ? b - 1 : next() % p.n;       // a chain from 0, and back and forward edges
            p.preds[b].push_back(from);
            p.succs[from].push_back(b);
        }
        p.gen[b] = static_cast<uint64_t>(next()) << (next() % 40);
        p.killed[b] = static_cast<uint64_t>(next()) * 0x9E3779B1ull;
        if (next() % 8 != 0)
            p.order.push_back(b);
    }
    for (u4 i = static_cast<u4>(p.order.size()); i > 1; i--)
        std::swap(p.order[i - 1], p.order[next() % i]);
    return p;
}

using change_list = std::vector<std::pair<u4, uint64_t>>;

struct state {
    const problem& p;
    bool backward;
    std::vector<uint64_t> out;
    change_list changes;
    state(const problem& pr, bool bw) : p(pr), backward(bw), out(pr.n, ~0ull) { out[0] = 0; }
    const std::vector<u4>& inputs(u4 b) const { return backward ? p.succs[b] : p.preds[b]; }
    const std::vector<u4>& readers(u4 b) const { return backward ? p.preds[b] : p.succs[b]; }
    bool visit(u4 b)
    {
        uint64_t in = ~0ull;
        for (u4 x : inputs(b))
            in &= out[x];
        uint64_t v = p.gen[b] | (in & ~p.killed[b]);
        if (v == out[b])
            return false;
        out[b] = v;
        changes.emplace_back(b, v);
        return true;
    }
};

// The plain solve: every block of the order every sweep; false when
// `max_sweeps` sweeps each changed something.
bool plain(state& s, u4 max_sweeps)
{
    u4 count = static_cast<u4>(s.p.order.size());
    for (u4 sweep = 0; sweep < max_sweeps; sweep++) {
        bool changed = false;
        for (u4 k = 0; k < count; k++)
            changed |= s.visit(s.p.order[s.backward ? count - 1 - k : k]);
        if (!changed)
            return true;
    }
    return false;
}

TEST(Fixpoint, BothPoliciesMakeThePlainSolvesChangesInOrder)
{
    for (u4 seed = 1; seed <= 300; seed++) {
        problem p = make_problem(seed);
        fixpoint_order order{p.order.data(), 0, static_cast<u4>(p.order.size()), false};
        for (bool backward : {false, true}) {
            order.backward = backward;
            state reference(p, backward);
            plain(reference, FIXPOINT_UNBOUNDED);

            state worklist(p, backward);
            std::vector<u1> flags(p.n);
            fixpoint_worklist w;
            fixpoint_start(&w, flags.data(), p.n, order);
            fixpoint_solve(&w, order, [&](u4 b) {
                if (worklist.visit(b))
                    for (u4 r : worklist.readers(b))
                        fixpoint_wake(&w, r);
            });
            EXPECT_EQ(w.waiting, 0u);

            state marked(p, backward);
            std::vector<u4> stamps(2 * p.n);
            sweep_marks marks{stamps.data(), stamps.data() + p.n, 0, p.n};
            auto stale = [&](const sweep_marks* m, u4 b) {
                const std::vector<u4>& in = marked.inputs(b);
                return stale_from(m, b, in.data(), static_cast<u4>(in.size()));
            };
            EXPECT_TRUE(fixpoint_marked<false>(&marks, order, FIXPOINT_UNBOUNDED, [](u4) { return false; }, stale,
                                               [&](u4 b) { return marked.visit(b); }));

            EXPECT_EQ(worklist.changes, reference.changes) << "seed " << seed << " backward " << backward;
            EXPECT_EQ(marked.changes, reference.changes) << "seed " << seed << " backward " << backward;
            EXPECT_EQ(worklist.out, reference.out);
        }
    }
}

TEST(Fixpoint, MarkedSweepsFailTheirBoundAsThePlainSolveDoes)
{
    u4 failed = 0, held = 0;
    for (u4 seed = 1; seed <= 300; seed++) {
        problem p = make_problem(seed);
        fixpoint_order order{p.order.data(), 0, static_cast<u4>(p.order.size()), true};
        for (u4 bound : {1u, 2u, 3u}) {
            state reference(p, true);
            bool plain_ok = plain(reference, bound);
            state marked(p, true);
            std::vector<u4> stamps(2 * p.n);
            sweep_marks marks{stamps.data(), stamps.data() + p.n, 0, p.n};
            auto stale = [&](const sweep_marks* m, u4 b) {
                return stale_from(m, b, p.succs[b].data(), static_cast<u4>(p.succs[b].size()));
            };
            bool ok = fixpoint_marked<false>(&marks, order, bound, [](u4) { return false; }, stale,
                                             [&](u4 b) { return marked.visit(b); });
            EXPECT_EQ(ok, plain_ok) << "seed " << seed << " bound " << bound;
            EXPECT_EQ(marked.changes, reference.changes) << "seed " << seed << " bound " << bound;
            (plain_ok ? held : failed)++;
        }
    }
    // The table reaches both outcomes.
    EXPECT_GT(failed, 0u);
    EXPECT_GT(held, 0u);
}

} // namespace
