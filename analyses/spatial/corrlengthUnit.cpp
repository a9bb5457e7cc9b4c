#include "analyses/spatial/corrlengthUnit.h"

#include <cmath>

namespace stelk {

double computecorr(const TarrayD& x, const TarrayD& y, int N, int bins, double D, TarrayD& counts,
                   TarrayD* centres) {
    const double half = D / 2.0;
    distancebins(bins, half, counts, centres);
    const double* px = x.data();
    const double* py = y.data();
    double* c = counts.data();
    double sum = 0.0;
    for (int l = 2; l <= N; ++l)
        for (int m = 1; m < l; ++m) {
            const double dx = px[l] - px[m], dy = py[l] - py[m];
            const double s = std::sqrt(dx * dx + dy * dy);
            sum += s;
            const int b = distancebin(s, bins, half);
            if (b <= bins) c[b] += 1.0;
        }
    const double npairs = N * (N - 1.0) / 2.0;
    return sum / npairs;
}

TcorrlengthForm::TcorrlengthForm(QWidget* owner)
    : TdistributionForm(owner, "Correlation length analysis", "corrlength.html", 100, "f", 100, computecorr) {
    setObjectName("corrlengthForm");
}

}  // namespace stelk
