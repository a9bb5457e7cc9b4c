#include "analyses/calibration/calibrationCompute.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "numlib/nlmessage.h"
#include "numlib/parallel.h"

namespace stelk {

CalibrationLayout calibrationsplit(const TarrayDD& arr, int numrows, int numcolumns) {
    CalibrationLayout s;
    s.ntax = numcolumns - 1;
    while (s.nmod < numrows && !ismissing(arr[s.nmod + 1][1])) ++s.nmod;
    if (s.nmod == 0) throw StelkError("No modern samples specified");
    if (s.nmod == numrows) {
        s.nodowncore = true;
        return s;
    }
    while (s.nmod + s.npal < numrows && ismissing(arr[s.nmod + s.npal + 1][1])) ++s.npal;
    if (s.nmod + s.npal < numrows) throw StelkError("Modern and downcore samples must be in contiguous rows");
    return s;
}

void refusemissingtaxa(const Tmyarray& arr, int firstcol) {
    for (int i = 1; i <= arr.numrows; ++i)
        for (int j = firstcol; j <= arr.numcolumns; ++j)
            if (ismissing(arr.arr[i][j]))
                throw StelkError("Missing value in row " + arr.rownames[static_cast<std::size_t>(i - 1)] +
                                 ", column " + arr.colnames[static_cast<std::size_t>(j - 1)]);
}

void parallelblocks(int n, const std::function<void(int i)>& body, const CalibrationProgress& progress) {
    // A block is at most a fiftieth of the work, and no longer than about a
    // tenth of a second: where each item costs in proportion to n (a
    // leave-one-out run over hundreds of thousands of samples), a fiftieth
    // would hold the caller for many seconds between two reports. The
    // blocks start one item per thread and double while they end quickly;
    // each item is computed alone, so the results do not depend on them.
    using clock = std::chrono::steady_clock;
    const int most = std::max(1, n / 50);
    int block = std::min(most, std::max(1, parallelthreads()));
    for (int start = 1; start <= n;) {
        const int count = std::min(block, n - start + 1);
        const clock::time_point began = clock::now();
        parallelfor(count, [&](int k) { body(start + k); });
        const clock::duration took = clock::now() - began;
        start += count;
        if (progress) progress(static_cast<int>(100.0 * (start - 1) / n));
        if (took < std::chrono::milliseconds(40)) block = std::min(most, 2 * block);
        else if (took > std::chrono::milliseconds(160)) block = std::max(1, block / 2);
    }
}

double rms(const TarrayD& x, const TarrayD& y, int n) {
    double ss = 0;
    int k = 0;
    for (int i = 1; i <= n; ++i) {
        if (ismissing(x[i]) || ismissing(y[i])) continue;
        ss += (x[i] - y[i]) * (x[i] - y[i]);
        ++k;
    }
    return k > 0 ? std::sqrt(ss / k) : MISSING;
}

}  // namespace stelk
