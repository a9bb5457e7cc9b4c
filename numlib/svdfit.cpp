#include "svdfit.h"

#include "svd.h"
#include "vecstat.h"

namespace stelk {

void svdfit(const TarrayE& x, const TarrayE& y, std::int32_t ndata, TarrayE& a, std::int32_t ma,
            const SvdBasis& basis, TarrayEE& u, TarrayEE& v, TarrayE& w, double& chisq, double& r2, double& F,
            std::int32_t& err, bool quiet) {
    TarrayE b(static_cast<std::size_t>(ndata) + 1);
    TarrayE p(static_cast<std::size_t>(ma) + 1);
    for (std::int32_t i = 1; i <= ndata; ++i) {
        basis(x[i], p);
        for (std::int32_t j = 1; j <= ma; ++j) u[i][j] = p[j];
        b[i] = y[i];
    }
    svde(u, ndata, ma, w, v, err, quiet);

    double wmax = 0;
    for (std::int32_t j = 1; j <= ma; ++j)
        if (w[j] > wmax) wmax = w[j];
    const double thresh = 1e-5 * wmax;
    for (std::int32_t j = 1; j <= ma; ++j)
        if (w[j] < thresh) w[j] = 0;
    svdsolvee(u, w, v, ndata, ma, ndata, ma, b, a);

    // y all one value lies on a flat line exactly, carried by a basis
    // function that is one value over the data (the constant term), the
    // others 0; the decomposition leaves coefficients of rounding error.
    const bool flat = ndata >= 1 && allequal(ndata, y);
    if (flat) {
        TarrayE first(static_cast<std::size_t>(ma) + 1);
        basis(x[1], first);
        for (std::int32_t j = 1; j <= ma; ++j) {
            bool constant = first[j] != 0;
            for (std::int32_t i = 2; i <= ndata && constant; ++i) {
                basis(x[i], p);
                constant = p[j] == first[j];
            }
            if (!constant) continue;
            for (std::int32_t k = 1; k <= ma; ++k) a[k] = 0;
            a[j] = y[1] / first[j];
            break;
        }
    }

    double ymean = 0;
    for (std::int32_t i = 1; i <= ndata; ++i) ymean += y[i];
    ymean /= ndata;
    double sse = 0, sst = 0;
    for (std::int32_t i = 1; i <= ndata; ++i) {
        basis(x[i], p);
        double yhat = 0;
        for (std::int32_t j = 1; j <= ma; ++j) yhat += a[j] * p[j];
        sse += (y[i] - yhat) * (y[i] - yhat);
        sst += (y[i] - ymean) * (y[i] - ymean);
    }
    chisq = sse;
    // A single coefficient has no regression degrees of freedom; its F
    // would divide by zero. Without residuals, or without spread in y, F
    // and R^2 are undefined (0/0, or a ratio of rounding error).
    if (ndata - ma <= 0 || ma < 2) F = 0;
    else if (sse == 0 || flat) F = MISSING;
    else F = ((sst - sse) / (ma - 1)) / (sse / (ndata - ma));
    r2 = flat || sst == 0 ? MISSING : 1 - sse / sst;
}

}  // namespace stelk
