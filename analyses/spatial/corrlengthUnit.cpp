#include "analyses/spatial/corrlengthUnit.h"

#include <cmath>
#include <vector>

#include "numlib/cpustate.h"

namespace stelk {

double computecorr(const TarrayD& x, const TarrayD& y, int N, int bins, double D, TarrayD& counts,
                   TarrayD* centres) {
    cleanvectorstate();
    const double half = D / 2.0;
    distancebins(bins, half, counts, centres);
    const double* px = x.data();
    const double* py = y.data();
    double* c = counts.data();
    double sum = 0.0;
    // One point's distances first, then their sum and bins: the square
    // roots and divisions of a row do not wait on the counts.
    std::vector<double> row(static_cast<std::size_t>(N) + 1), bin(row.size());
    for (int l = 2; l <= N; ++l) {
        for (int m = 1; m < l; ++m) {
            const double dx = px[l] - px[m], dy = py[l] - py[m];
            row[static_cast<std::size_t>(m)] = std::sqrt(dx * dx + dy * dy);
            bin[static_cast<std::size_t>(m)] = bins * row[static_cast<std::size_t>(m)] / half;
        }
        for (int m = 1; m < l; ++m) {
            sum += row[static_cast<std::size_t>(m)];
            // The counts are written unchecked, so the bin is checked.
            const int b = ratiobin(bin[static_cast<std::size_t>(m)], bins);
            if (b <= bins) c[b] += 1.0;
        }
    }
    const double npairs = N * (N - 1.0) / 2.0;
    return sum / npairs;
}

TcorrlengthForm::TcorrlengthForm(QWidget* owner)
    : TdistributionForm(owner, "Correlation length analysis", "corrlength.html", 100, "f", 100, computecorr) {
    setObjectName("corrlengthForm");
}

}  // namespace stelk
