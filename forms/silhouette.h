// The silhouette of a partition (Rousseeuw 1987, J. Comput. Appl. Math.
// 20:53), as the partitioning windows rate their clusters: for item i with
// a(i) the mean distance to the other members of its own cluster and b(i)
// the smallest mean distance to the members of another cluster,
// s(i) = 1 - a/b when a < b, 0 when a = b, b/a - 1 when a > b.
//
// An item alone in its cluster has no a(i) and gets s = 0, as defined: a
// singleton is not called well clustered. Clusters without members take no
// part in b; with fewer than two clusters that have members no item has a
// b, and every s is undefined (MISSING), as in R's cluster::silhouette.
// O(n^2) distance evaluations.
#pragma once

#include <functional>

#include "numlib/arrays.h"

namespace stelk {

// Silhouette of items 1..n with cluster numbers cluster[1..n] in 1..nc and
// the distance d(i, j), which is called from several threads at once (it
// must only read shared data); slots 1..n of the result, slot 0 unused.
// progress(percent), when set, comes between stretches of items (it may
// stop the work by throwing).
TarrayD silhouettevalues(int n, int nc, const TarrayI& cluster, const std::function<double(int, int)>& d,
                         const std::function<void(int)>& progress = {});

// The mean of s over the n items (NaN for n = 0, MISSING when s is
// undefined).
double silhouetteaverage(const TarrayD& s, int n);

}  // namespace stelk
