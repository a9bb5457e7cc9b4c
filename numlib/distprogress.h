// How the catalogue's passes over a matrix (distances.h) report on a long
// matrix, and how many matrices of its size an index holds while it makes
// one.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "distances.h"

namespace stelk {

// A computation sets a tick for its thread while it lives, and every
// routine of the catalogue calls it between rows with the share of the rows
// done, at its first row and then at most every hundredth of a second, only
// on the thread that
// called the routine (the rows other cores compute meanwhile go on). A tick
// that throws abandons the matrix: the exception passes out of the routine,
// its result undefined. Ticks nest; the innermost answers.
using DistanceTick = std::function<void(double share)>;
class DistanceProgress {
public:
    explicit DistanceProgress(DistanceTick tick);
    ~DistanceProgress();
    DistanceProgress(const DistanceProgress&) = delete;
    DistanceProgress& operator=(const DistanceProgress&) = delete;

private:
    DistanceTick tick_;
    const DistanceTick* outer_;
};

// How many matrices of (n + 1) x (n + 1) doubles indexmatrix holds at once
// for an index, its result included: one, and for Mixed one more for each
// column type the selection holds (each type's own distances are kept until
// they are averaged). datatypes: the column types (Mixed only).
int indexmatrices(DistIndex index, const std::vector<std::string>& datatypes = {});

}  // namespace stelk
