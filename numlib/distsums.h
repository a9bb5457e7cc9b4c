// The lower triangle of a distance matrix (or of its squares, or of its
// ranks) packed row after row, for the permutation tests that sum its
// entries again for every relabelling of the rows: within-group sums of
// squared distances (PERMANOVA), rank sums within groups (ANOSIM). Packing
// once makes every later pass a contiguous scan without bounds checks.
#pragma once

#include <cstddef>
#include <vector>

#include "arrays.h"

namespace stelk {

class LowerTriangle {
public:
    LowerTriangle() = default;
    // The entries matrix[i][j], j < i, of rows 1..n.
    LowerTriangle(const TarrayDD& matrix, int n);

    int n() const { return n_; }
    // Row i's entries j = 1..i-1 at [0..i-2].
    const double* row(int i) const { return v_.data() + static_cast<std::size_t>(i - 1) * (i - 2) / 2; }
    // The sum of all entries in row order (i = 2..n, j = 1..i-1), added one
    // at a time.
    double sum() const;
    // sums[g] := the sum of the entries whose two rows both carry label g,
    // for the labels[1..n] in 1..groups (sums is resized to groups + 1).
    // Each row's part is summed in four interleaved partial sums, so the
    // result may differ from a single running sum in the last bits; sums of
    // whole or half ranks are exact either way.
    void withinsums(const TarrayI& labels, int groups, std::vector<double>& sums) const;
    // The same for sets labellings at once, sums[t] for labels[t], each to the
    // last bit what withinsums gives it alone; the triangle is read once for
    // all of them, a row at a time, instead of once for each.
    void withinsums(const TarrayI* const* labels, int sets, int groups, std::vector<double>* sums) const;
    // The sum of the entries whose two rows carry equal labels (any codes),
    // row after row.
    double within(const TarrayI& labels) const;

private:
    template <class PerRow>
    void eachrow(const TarrayI& labels, PerRow perrow) const;

    int n_ = 0;
    std::vector<double> v_;
};

}  // namespace stelk
