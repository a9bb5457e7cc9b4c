// The permutation loop of the multivariate tests and the label shuffles they
// use. Every shuffle draws from the library's shared uniform stream
// (uniformdeviate), so the same actions after program start repeat their p
// values; a partner position is drawn as Trunc(u m) + 1. A shuffle acts on
// the labels as the previous one left them: the tests never reset them.
//
// p values follow the usual convention (count + 1) / (N + 1), the count
// taking every permuted statistic at least as large as the observed one,
// equal ones included.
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

}  // namespace stelk
