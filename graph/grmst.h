// Minimal spanning trees by Kruskal's method: every pair of points is an
// edge, the edges are heap-sorted by length and the shortest edges joining
// two still separate parts are taken until n - 1 are found.
//
// minspantree and its parts use neither Qt nor any shared state: a window
// may run them on a background thread. Memory: one 16-byte edge per pair,
// n (n - 1) / 2 of them (5000 points: 12.5 million edges, 200 MB).
#pragma once

#include <cstdint>
#include <vector>

#include "numlib/arrays.h"

namespace stelk {

struct grcontext;

// Points are numbered from 0; i < j.
struct mstedge {
    std::int32_t i = 0, j = 0;
    double length = 0;
    bool operator==(const mstedge&) const = default;
};

// Ascending heap sort on the length. Ties keep the order this sort gives
// them (not a stable sort), which decides which of several equal edges a
// tree takes.
void heapsortedges(std::vector<mstedge>& edges);

// Walks edges sorted by heapsortedges and takes each edge that joins two
// separate parts (union-find in parent, the larger root under the smaller),
// until n - 1 are taken or the edges run out. tree receives the taken edges
// in order of increasing length; parent the forest (n entries).
void kruskal(int n, const std::vector<mstedge>& sorted, std::vector<std::int32_t>& parent,
             std::vector<mstedge>& tree);

// The tree of n points with the distance matrix distances[row][col], rows
// and columns 0..n-1 (only entries above the diagonal are read): edges
// receives the n (n - 1) / 2 pairs (0,1), (0,2), ..., (1,2), ... sorted,
// parent the union-find forest, tree its n - 1 edges (fewer only when n < 2).
void minspantree(int n, const TarrayDD& distances, std::vector<std::int32_t>& parent, std::vector<mstedge>& edges,
                 std::vector<mstedge>& tree);

// Appends the tree of the rows 1..n whose x and y are both present as grey
// Lines in layer 1, between the plotted points ((y, x) with swap). The
// distances are Euclidean between the plotted points, or with usegiven
// distances[p][q] of the original rows p and q (indexed from 1). Fewer
// than two kept rows add nothing.
void plotmst(grcontext& g, const TarrayD& x, const TarrayD& y, int n, const TarrayDD& distances, bool usegiven,
             bool swap);

}  // namespace stelk
