/*
 * Fits a WA-PLS regression of an environmental variable on taxon abundances and predicts from it,
 * with all modern samples or with one left out. plsrun does the arithmetic on the rows picked by
 * trainingrows and throws Singular when it cannot go on; computepls turns that into a missing
 * estimate or an error for the user. computeWaplsAll hands computepls to the shared
 * cross-validation. Samples, taxa and components are numbered from 1, so the vectors made with sz
 * carry an unused element 0.
 */
#include "analyses/calibration/waPLSCompute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "numlib/linsolve.h"
#include "numlib/nlmessage.h"

namespace stelk {

namespace {

// One element more than n, because indexing starts at 1; a negative n counts as 0 and still gives
// a valid size of 1.
std::size_t sz(int n) { return static_cast<std::size_t>(std::max(n, 0)) + 1; }

using Vec = std::vector<double>;

// Carries the component whose regression failed, or 0 when there were too few training samples to
// start.
struct Singular {
    int component;
};

// The training rows (every modern sample but h), as row numbers.
std::vector<int> trainingrows(int nmod, int h) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(nmod));
    // Sample numbers start at 1, so h = 0 matches none of them and keeps the full set.
    for (int j = 1; j <= nmod; ++j)
        if (j != h) rows.push_back(j);
    return rows;
}

// Fits on the training rows, then either returns the prediction for sample h or, with h = 0, fills
// out and returns 0. ncomp must be at least 1, since the coefficients read after the loop are set
// inside it.
double plsrun(const WaData& data, int ncomp, int h, WaResult* out) {
    const int ntax = data.ntax;
    const std::vector<int> rows = trainingrows(data.nmod, h);
    const int n = static_cast<int>(rows.size());
    if (n < 2) throw Singular{0};
    (void)data.Y[static_cast<std::size_t>(data.nmod)][static_cast<std::size_t>(ntax)];
    // Maps a position i among the training rows to that sample's abundances; rows itself counts
    // from 0, hence i - 1.
    auto Y = [&](int i) { return data.Y[static_cast<std::size_t>(rows[static_cast<std::size_t>(i - 1)])].data(); };

    Vec R(sz(n), 0.0), C(sz(ntax), 0.0), x(sz(n), 0.0);
    double T = 0;
    for (int i = 1; i <= n; ++i) {
        const double* y = Y(i);
        for (int k = 1; k <= ntax; ++k) {
            R[i] += y[k];
            C[k] += y[k];
        }
        T += R[i];
    }
    // The mean of x weighted by row totals. With totals 100 and 300 and values 10 and 20 it is
    // 7000 / 400 = 17.5, and the centred values become -7.5 and 2.5. The fit works on centred
    // values, so bias is added back to whatever leaves this function.
    double bias = 0;
    for (int i = 1; i <= n; ++i) bias += R[i] * data.x[rows[static_cast<std::size_t>(i - 1)]];
    bias /= T;
    for (int i = 1; i <= n; ++i) x[i] = data.x[rows[static_cast<std::size_t>(i - 1)]] - bias;

    // r starts as the centred values and later holds the residuals; f keeps the latest fitted
    // values.
    Vec r = x, f(sz(n), 0.0), beta;
    std::vector<Vec> allr(sz(ncomp)), allw(sz(ncomp));
    for (int j = 1; j <= ncomp; ++j) {
        // Taxon scores and sample scores by weighted averaging.
        Vec w(sz(ntax), 0.0);
        for (int i = 1; i <= n; ++i) {
            const double* y = Y(i);
            for (int k = 1; k <= ntax; ++k) w[k] += y[k] * r[i];
        }
        // A taxon absent from the training rows has a zero total; a score of 0 avoids 0 / 0 and
        // adds nothing to the sample scores.
        for (int k = 1; k <= ntax; ++k) w[k] = C[k] != 0 ? w[k] / C[k] : 0;
        for (int i = 1; i <= n; ++i) {
            const double* y = Y(i);
            double s = 0;
            for (int k = 1; k <= ntax; ++k) s += y[k] * w[k];
            r[i] = s / R[i];
        }
        // Orthogonal to the earlier components, the taxon scores along.
        for (int a = 1; a < j; ++a) {
            const Vec& ra = allr[static_cast<std::size_t>(a)];
            const Vec& wa = allw[static_cast<std::size_t>(a)];
            double s = 0;
            for (int i = 1; i <= n; ++i) s += R[i] * r[i] * ra[static_cast<std::size_t>(i)];
            s /= T;
            for (int i = 1; i <= n; ++i) r[i] -= s * ra[static_cast<std::size_t>(i)];
            // Sample scores are linear in the taxon scores, so the same subtraction on both keeps
            // r equal to the weighted average of w. The prediction through uhat depends on this.
            for (int k = 1; k <= ntax; ++k) w[k] -= s * wa[static_cast<std::size_t>(k)];
        }
        allr[static_cast<std::size_t>(j)] = r;
        allw[static_cast<std::size_t>(j)] = w;

        // Weighted regression of the centred values on 1 and the j scores.
        const int p = j + 1;
        // Column 1 is the constant term, column q the scores of component q - 1.
        auto Z = [&](int i, int q) { return q == 1 ? 1.0 : allr[static_cast<std::size_t>(q - 1)][static_cast<std::size_t>(i)]; };
        TarrayDD A(sz(p), sz(p), 0.0), rhs(sz(p), sz(1), 0.0);
        for (int i = 1; i <= n; ++i)
            for (int q1 = 1; q1 <= p; ++q1) {
                // Dividing by the grand total makes the weights sum to 1, so A[1][1] is 1 whatever
                // the size of the counts.
                const double zr = Z(i, q1) * R[i] / T;
                rhs[q1][1] += zr * x[i];
                for (int q2 = 1; q2 <= p; ++q2) A[q1][q2] += zr * Z(i, q2);
            }
        std::int32_t err = 0;
        gaussjordan(A, p, rhs, 1, err, true);
        // The solution is read from rhs only after this check.
        if (err != 0) throw Singular{j};
        // Refitted with j + 1 coefficients at each component, so after the loop beta belongs to
        // the model with all ncomp components.
        beta.assign(sz(p), 0.0);
        for (int q = 1; q <= p; ++q) beta[static_cast<std::size_t>(q)] = rhs[q][1];
        for (int i = 1; i <= n; ++i) {
            double fi = beta[1];
            for (int a = 1; a <= j; ++a) fi += beta[static_cast<std::size_t>(a + 1)] * allr[static_cast<std::size_t>(a)][static_cast<std::size_t>(i)];
            f[i] = fi;
            // The residuals of the whole fit so far are the starting scores of the next component.
            r[i] = x[i] - fi;
        }
    }

    // Coefficients of the taxa present; the others take no part.
    Vec uhat(sz(ntax), 0.0);
    for (int k = 1; k <= ntax; ++k) {
        if (C[k] == 0) continue;
        // Applies the regression to the taxon scores in place of the sample scores. Averaging
        // these coefficients over a sample's abundances then gives the same value as the
        // regression on its scores.
        double u = beta[1];
        for (int a = 1; a <= ncomp; ++a) u += beta[static_cast<std::size_t>(a + 1)] * allw[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)];
        uhat[k] = u;
    }
    auto predict = [&](const double* y) {
        double num = 0, den = 0;
        for (int k = 1; k <= ntax; ++k)
            if (C[k] != 0) {
                num += y[k] * uhat[k];
                // Counts only taxa of the model, so abundance of a taxon unknown to the training
                // rows does not dilute the average. With coefficients -2 and 4 and abundances 30
                // and 10 the result is -20 / 40 = -0.5, plus bias.
                den += y[k];
            }
        return den != 0 ? num / den + bias : MISSING;
    };
    // A leave-one-out run ends here without touching out.
    if (h > 0) return predict(data.Y[static_cast<std::size_t>(h)].data());
    out->xhat = TarrayD(sz(n), 0.0);
    // With h = 0 the training positions are the modern sample numbers themselves, so i indexes
    // both.
    for (int i = 1; i <= n; ++i) out->xhat[i] = f[i] + bias;
    out->xpal = TarrayD(sz(data.npal), MISSING);
    for (int m = 1; m <= data.npal; ++m) out->xpal[m] = predict(data.D[m].data());
    out->uhat = TarrayD(sz(ntax), 0.0);
    for (int k = 1; k <= ntax; ++k) out->uhat[k] = uhat[k] + bias;
    return 0;
}

}  // namespace

double computepls(const WaData& data, int ncomp, int leaveout, WaResult* out) {
    // Singular is local to this file, so it has to be translated before it can reach a caller.
    try {
        return plsrun(data, ncomp, leaveout, out);
    } catch (const Singular& s) {
        if (leaveout != 0) return MISSING;
        if (s.component == 0) throw StelkError("At least two modern samples required");
        throw StelkError("WA-PLS component " + std::to_string(s.component) +
                         ": the regression on the components is singular (too many components for these samples)");
    }
}

WaResult computeWaplsAll(const WaData& data, int ncomp, const WaProgress& progress) {
    // Each run keeps its working arrays in locals and only reads data, which lets runs proceed
    // side by side; out is written by the full model alone.
    return crossvalidated(
        data, [&](int h, WaResult* out) { return computepls(data, ncomp, h, out); }, progress);
}

}  // namespace stelk
