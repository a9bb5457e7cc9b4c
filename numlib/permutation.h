// The permutation loop of the multivariate tests and the label shuffles they
// use. Every shuffle draws from the library's shared uniform stream
// (uniformdeviate), so the same actions after program start repeat their p
// values; a partner position is drawn as Trunc(u m) + 1. A shuffle acts on
// the labels as the previous one left them: the tests never reset them.
//
// p values follow the usual convention (count + 1) / (N + 1), the count
// taking every permuted statistic at least as large as the observed one,
// equal ones included.
//
// Drawing a permutation is cheap; evaluating its statistic over a distance
// matrix or a data table is what costs. The batched loops below therefore
// draw a batch of permutations one after the other on the calling thread,
// holding the stream's lock for the batch, and then evaluate the batch's
// statistics on all cores. The draws are those of a loop that takes one
// permutation at a time, in the same order, and each statistic is the same
// function of its own permutation, so the results are exactly those of that
// loop on any number of threads.
#pragma once

#include <functional>
#include <vector>

#include "arrays.h"

namespace stelk {

// Fisher-Yates over labels[1..n]: for m = n down to 2, r = Trunc(u m) + 1,
// the labels at r and m exchanged. Every arrangement is equally likely.
void shufflelabels(TarrayI& labels, int n);

// The same pass over the listed positions only, so that labels move only
// among them (the blocks of a restricted design).
void shufflepositions(TarrayI& labels, const std::vector<int>& positions);

// `exchanges` transpositions, each between two positions of 1..n drawn
// independently (the same position twice leaves the labels as they are).
void exchangelabels(TarrayI& labels, int n, int exchanges);

// Whether a permuted statistic counts as at least as extreme as the
// observed one. Statistics that are equal in exact arithmetic may differ in
// their last bits when the same sums are taken in another order, so a
// difference within 1e-10 relative counts as equal.
bool atleast(double permuted, double observed);

// How many of the `asked` permutations a test over `values` values takes:
// all of them while asked x values stays within permutationwork (some
// seconds of shuffling on a loaded machine); past it the largest of 9999
// and 999 that fits, and never fewer than 999 (nor more than asked). Each
// permutation moves every label once, so 99,999 shuffles of 800,000 values
// would keep the machine busy for hours, while a sample that large has a p
// from its distribution that the shuffles can only confirm; 999 of them
// still resolve p to 0.001.
inline constexpr long long permutationwork = 500'000'000;
int permutationsfor(int asked, long long values);

// Called before permutation i when i is a multiple of the loop's step: the
// window shows its progress and lets the event loop run.
using PermutationYield = std::function<void(int i)>;

// Runs permutation(i) for i = 1..count, calling yield(i) first whenever i is
// a multiple of step (yield may be empty). count <= 0 runs nothing.
void permutationloop(int count, const std::function<void(int i)>& permutation,
                     const PermutationYield& yield = {}, int step = 1000);

// The loop for one statistic: the number of permutations whose statistic
// (from `permuted`, which shuffles and recomputes) is at least `observed`.
long long permutationcount(int count, double observed, const std::function<double()>& permuted,
                           const PermutationYield& yield = {}, int step = 1000);

// ---- Batched loops -------------------------------------------------------------

// When the loop yields: yield(i) is called before permutation i is drawn
// whenever i + offset is a multiple of step (a loop that continues a
// running count of permutations passes that count as the offset).
struct PermutationPace {
    PermutationYield yield;
    int step = 1000;
    int offset = 0;
};

// The largest batch of the batched loops.
inline constexpr int permutationbatch = 256;

// Permutations i = 1..count in batches of at most `width` (1..permutationbatch).
// For each batch: draw(i, slot) for its permutations in increasing i, on the
// calling thread and holding the stream's lock, each draw continuing from
// the labels the previous one left and storing its permutation in its slot
// (0..width-1); then evaluate(slot) for the batch's slots, concurrently on
// all cores (evaluate must only read shared data and write its own slot's
// results); then consume(i, slot) in increasing i on the calling thread. A
// batch never passes a permutation before which the pace yields, so draws
// and yields interleave as in a loop of one permutation at a time. The
// statistics are evaluated serially while a batch's work is too small to
// pay for waking the other cores.
void permutationbatches(int count, int width, const std::function<void(int i, int slot)>& draw,
                        const std::function<void(int slot)>& evaluate,
                        const std::function<void(int i, int slot)>& consume, const PermutationPace& pace = {});
// The same with the statistics evaluated `group` slots at a time on one core:
// evaluate(first, n) for the slots first..first+n-1, for a statistic that
// reads a large table and can read it once for several permutations.
void permutationbatches(int count, int width, int group, const std::function<void(int i, int slot)>& draw,
                        const std::function<void(int first, int n)>& evaluate,
                        const std::function<void(int i, int slot)>& consume, const PermutationPace& pace = {});

// The common case: `labels` (any copyable state) is shuffled in place by
// shuffle(labels), continuing from the previous permutation, and
// statistic(labels) evaluates one permutation; use(i, value) receives the
// statistics in order i = 1..count.
template <class Labels, class Shuffle, class Statistic, class Use>
void permutationstatistics(int count, Labels& labels, Shuffle shuffle, Statistic statistic, Use use,
                           const PermutationPace& pace = {}) {
    if (count <= 0) return;
    const int width = count < permutationbatch ? count : permutationbatch;
    std::vector<Labels> drawn(static_cast<std::size_t>(width), labels);
    std::vector<double> values(static_cast<std::size_t>(width), 0.0);
    permutationbatches(
        count, width,
        [&](int, int s) {
            shuffle(labels);
            drawn[static_cast<std::size_t>(s)] = labels;
        },
        [&](int s) { values[static_cast<std::size_t>(s)] = statistic(drawn[static_cast<std::size_t>(s)]); },
        [&](int i, int s) { use(i, values[static_cast<std::size_t>(s)]); }, pace);
}

// The number of permutations whose statistics are at least `observed`, for
// statistics evaluated `group` permutations at a time:
// statistics(labels, n, values) sets values[t] to the statistic of
// *labels[t], t = 0..n-1.
template <class Labels, class Shuffle, class Statistics>
long long permutationcountgrouped(int count, int group, double observed, Labels& labels, Shuffle shuffle,
                                  Statistics statistics, const PermutationPace& pace = {}) {
    if (count <= 0) return 0;
    const int width = count < permutationbatch ? count : permutationbatch;
    std::vector<Labels> drawn(static_cast<std::size_t>(width), labels);
    std::vector<double> values(static_cast<std::size_t>(width), 0.0);
    long long c = 0;
    permutationbatches(
        count, width, group,
        [&](int, int s) {
            shuffle(labels);
            drawn[static_cast<std::size_t>(s)] = labels;
        },
        [&](int first, int n) {
            std::vector<const Labels*> sets(static_cast<std::size_t>(n));
            for (int t = 0; t < n; ++t) sets[static_cast<std::size_t>(t)] = &drawn[static_cast<std::size_t>(first + t)];
            statistics(sets.data(), n, values.data() + first);
        },
        [&](int, int s) { c += atleast(values[static_cast<std::size_t>(s)], observed) ? 1 : 0; }, pace);
    return c;
}

// The number of permutations whose statistic is at least `observed`.
template <class Labels, class Shuffle, class Statistic>
long long permutationcount(int count, double observed, Labels& labels, Shuffle shuffle, Statistic statistic,
                           const PermutationPace& pace = {}) {
    long long c = 0;
    permutationstatistics(
        count, labels, shuffle, statistic, [&](int, double value) { c += atleast(value, observed) ? 1 : 0; },
        pace);
    return c;
}

}  // namespace stelk
