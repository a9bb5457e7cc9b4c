#include "analyses/timeseries/evenseries.h"

#include <algorithm>
#include <cmath>

#include "analyses/timeseries/seriescheck.h"
#include "numlib/geometry.h"
#include "numlib/vecstat.h"

namespace stelk {

QString evenseries(const Tcolumns& columns, TarrayD& vec, int& npoints) {
    if (columns.numcolumns != 1) return "One column must be selected";
    const Tcolumn& c = *columns.columnlist[0];
    const int N = c.nall;
    if (N <= 31) return "At least 32 values must be given";
    TarrayD series(static_cast<std::size_t>(N) + 1), x(series.length());
    for (int i = 1; i <= N; ++i) {
        series[i] = c.vec[i];
        x[i] = i;
    }
    interpolatemissing(series);
    // Values whose squares overflow would leave nothing but NaN after the
    // line is removed, and values whose squares underflow nothing at all.
    if (const char* refusal = squaresrefusal(series, N)) return refusal;
    double spread = 0;
    for (int i = 1; i <= N; ++i) spread = std::max(spread, std::fabs(series[i] - series[1]));
    detrendvec(x, series, N);
    double left = 0;
    for (int i = 1; i <= N; ++i) left = std::max(left, std::fabs(series[i]));
    if (!(left > 1e-10 * spread)) return "The values lie on a straight line";
    vec = std::move(series);
    npoints = N;
    return {};
}

}  // namespace stelk
