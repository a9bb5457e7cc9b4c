#include "analyses/calibration/calibrationCompute.h"

#include <algorithm>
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
    const int block = std::max(1, n / 50);
    for (int start = 1; start <= n; start += block) {
        const int count = std::min(block, n - start + 1);
        parallelfor(count, [&](int k) { body(start + k); });
        if (progress) progress(static_cast<int>(100.0 * (start + count - 1) / n));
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
