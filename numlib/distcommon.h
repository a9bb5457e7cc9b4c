// Helpers shared by the index routines of the distance catalogue (not part of
// the library's public interface).
#pragma once

#include <cstddef>
#include <functional>

#include "arrays.h"
#include "distances.h"
#include "distprogress.h"

namespace stelk::distdetail {

// Checks that data holds rows 1..n and columns 1..m (throws
// TarrayBoundsError otherwise) and resizes result to (n + 1) x (n + 1),
// keeping what it held.
void prepare(const TarrayDD& data, TarrayDD& result, int n, int m);

// Row i of the data with column c at [c]; bounds were checked by prepare.
inline const double* row(const TarrayDD& data, int i) { return data[i].data(); }
inline double* row(TarrayDD& result, int i) { return result[i].data(); }

// Turns the distances of 1..n x 1..n into similarities by s = -d or s = 1 - d.
// MISSING entries (pairs without a result) stay MISSING.
void tosimilarity(TarrayDD& result, int n, DistConversion conversion);

// Copies the upper triangle into the lower one, for indices evaluated once
// per pair.
void mirrorupper(TarrayDD& result, int n);

// Runs rowpairs(i) for the rows i = 1..n of a matrix whose n^2 / 2 pairs
// cost about `pairwork` operations each, spread over the cores when that is
// worth waking them. Each call must write only row i of the result and read
// nothing another row writes; an index whose routine can fail or draws
// random numbers keeps its serial loop.
void eachrow(int n, double pairwork, const std::function<void(int i)>& rowpairs);

// Row i of n is done: the tick of the calling thread (DistanceProgress)
// hears of it when a hundredth of a second has passed since it last did.
void rowdone(int i, int n);

// Reports a failure the catalogue's way: the message unless quiet, flag 1.
void fail(int& err, bool quiet, const char* message);

}  // namespace stelk::distdetail
