// The minimal spanning tree of a set of points: its edge lengths counted in
// equal bins up to an eighth of the diagonal of the points' bounding box,
// with the envelope and mean of 999 random patterns and the p value of the
// mean edge length.
#pragma once

#include <vector>

#include "analyses/spatial/pointpatternFrame.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

// The N - 1 edge lengths of the Euclidean minimal spanning tree of x[1..N],
// y[1..N], by Prim's method over every pair up to some thousands of points
// and by Boruvka's method over a k-d tree (about O(N log^2 N) time) beyond,
// in O(N) memory (every minimal tree has the same multiset of edge
// lengths, so the counts and the mean do not depend on the method or on
// which tree it finds), counted in `bins` bins over 0..D/8 (a
// length L falls in bin Trunc(bins L / (D/8)) + 1; those at D/8 or beyond
// in none) into counts[1..bins]; bin centres (j - 0.5) (D/8) / bins into
// centres when given. Returns the mean edge length.
double computemst(const TarrayD& x, const TarrayD& y, int N, int bins, double D, TarrayD& counts,
                  TarrayD* centres);

// The edge lengths alone, in the order the method adds them.
std::vector<double> mstlengths(const TarrayD& x, const TarrayD& y, int N);

// ---- Window half -------------------------------------------------------------------

class TmstForm : public TdistributionForm {
    Q_OBJECT
public:
    explicit TmstForm(QWidget* owner);
};

}  // namespace stelk
