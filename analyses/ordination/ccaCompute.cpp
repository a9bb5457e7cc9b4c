/*
 * Splits a selection into environmental values and counts, extracts the axes of the counts that
 * the environmental values explain, and tests those axes by shuffling rows. countmysteryrows comes
 * first, because ccadata needs its non-negative count to place the row blocks; computeCca takes
 * the resulting CcaData, and ccapermutation needs the finished CcaResult. The analysis and the
 * test share standardize and constrainedeigen, which keeps a replicate's eigenvalues comparable
 * with the observed ones. Mystery rows do not enter the eigen-analysis and are only projected on
 * its axes afterwards. Numeric arrays are indexed from 1, name lists from 0.
 */
#include "analyses/ordination/ccaCompute.h"

#include <cmath>
#include <string>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "numlib/eigen.h"
#include "numlib/nlmessage.h"
#include "numlib/rtlrandom.h"
#include "numlib/svd.h"
#include "numlib/vecstat.h"

namespace stelk {

namespace {

// One extra row and column are allocated so that indices 1..rows and 1..cols are valid; index 0
// stays unused.
TarrayDD matrix(int rows, int cols) { return TarrayDD(static_cast<std::size_t>(rows) + 1, static_cast<std::size_t>(cols) + 1); }
TarrayD vector(int n) { return TarrayD(static_cast<std::size_t>(n) + 1); }

// Weighted standardisation of the columns of X with the site weights
// fi/fpp: 0 on success, else the number of the first constant column.
int standardize(const TarrayDD& X, const TarrayD& fi, double fpp, int N, int M, TarrayDD& Z) {
    Z = matrix(N, M);
    for (int j = 1; j <= M; ++j) {
        double m = 0;
        for (int i = 1; i <= N; ++i) m += X[i][j] * fi[i] / fpp;
        double v = 0, raw = 0;
        for (int i = 1; i <= N; ++i) {
            v += fi[i] * (X[i][j] - m) * (X[i][j] - m);
            raw += fi[i] * X[i][j] * X[i][j];
        }
        // Both sums lack the division by fpp, which cancels in the ratio. An early return leaves Z
        // filled only up to column j - 1.
        if (constantcolumn(v, raw)) return j;
        const double s = std::sqrt(v / fpp);
        for (int i = 1; i <= N; ++i) Z[i][j] = (X[i][j] - m) / s;
    }
    return 0;
}

// The weighted regression of Qb on the standardised Z and the
// eigen-analysis of the fitted table; lambda and U receive all P axes.
// The fitted table is already centred in the weighted sense (every column
// of Z has weighted mean 0), so its cross-product matrix is taken as it is:
// subtracting plain column means would treat the weighted table as
// unweighted and shrink the eigenvalues.
void constrainedeigen(const TarrayDD& Z, const TarrayD& fi, double fpp, const TarrayDD& Qb, int N, int M, int P,
                      TarrayD& lambda, TarrayDD& U, const std::function<void(int)>& tick) {
    auto progress = [&](int v) {
        if (tick) tick(v);
    };
    TarrayD sw = vector(N);
    for (int i = 1; i <= N; ++i) sw[i] = std::sqrt(fi[i] / fpp);
    // A is Z'WZ with W the site weights fi/fpp. Since Z has weighted variance 1, this is the
    // weighted correlation matrix of the environmental variables, with 1 on its diagonal.
    TarrayDD A = matrix(M, M);
    for (int j = 1; j <= M; ++j)
        for (int k = 1; k <= M; ++k) {
            double s = 0;
            for (int i = 1; i <= N; ++i) s += Z[i][j] * Z[i][k] * fi[i] / fpp;
            A[j][k] = s;
        }
    progress(15);
    TarrayD w = vector(M);
    TarrayDD V = matrix(M, M);
    std::int32_t err = 0;
    svd(A, M, M, w, V, err, {}, false);
    if (err != 0) throw StelkError("SVD failed");
    progress(35);
    double wmax = 0;
    for (int k = 1; k <= M; ++k)
        if (w[k] > wmax) wmax = w[k];
    for (int k = 1; k <= M; ++k) {
        // Singular values below a millionth of the largest count as 0, and their column of V is
        // cleared instead of divided. Collinear variables thus give a pseudo-inverse rather than
        // huge coefficients: with wmax = 2, anything under 0.000002 is dropped.
        if (w[k] < wmax * 1e-06) w[k] = 0;
        for (int i = 1; i <= M; ++i) V[i][k] = w[k] == 0 ? 0 : V[i][k] / w[k];
    }
    TarrayDD Ainv = matrix(M, M);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= M; ++j) {
            double s = 0;
            // A now holds the left singular vectors and V is already divided by w, so this product
            // is the pseudo-inverse of the original A.
            for (int k = 1; k <= M; ++k) s += V[i][k] * A[j][k];
            Ainv[i][j] = s;
        }
    progress(40);
    // C = A+ Z' (M x N); B = C diag(sw) Qb (M x P).
    TarrayDD C = matrix(M, N);
    for (int i = 1; i <= M; ++i)
        for (int n = 1; n <= N; ++n) {
            double s = 0;
            for (int k = 1; k <= M; ++k) s += Ainv[i][k] * Z[n][k];
            C[i][n] = s;
        }
    TarrayDD B = matrix(M, P);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= P; ++j) {
            double s = 0;
            // Qb already carries the square root of the site weight, so one more factor sw
            // completes the weight of the regression.
            for (int n = 1; n <= N; ++n) s += C[i][n] * Qb[n][j] * sw[n];
            B[i][j] = s;
        }
    progress(45);
    TarrayDD Qhat = matrix(N, P);
    for (int n = 1; n <= N; ++n)
        for (int j = 1; j <= P; ++j) {
            double s = 0;
            for (int k = 1; k <= M; ++k) s += Z[n][k] * B[k][j];
            // The fitted values go back to the scale of Qb through sw. Qhat is then the projection
            // of Qb on the weighted variables, and its sum of squares, the sum of the eigenvalues,
            // is the explained part of totalinert.
            Qhat[n][j] = sw[n] * s;
        }
    TarrayDD S = matrix(P, P);
    for (int a = 1; a <= P; ++a)
        for (int b = a; b <= P; ++b) {
            double s = 0;
            for (int n = 1; n <= N; ++n) s += Qhat[n][a] * Qhat[n][b];
            S[a][b] = S[b][a] = s;
        }
    progress(50);
    lambda = vector(P);
    U = matrix(P, P);
    std::int32_t nrot = 0;
    jacobieigen(S, P, lambda, U, nrot);
    eigsort(lambda, U, P);
    // S is a cross-product matrix, so a negative eigenvalue can only be rounding; it is cleared
    // because the score functions take square roots of lambda.
    for (int k = 1; k <= P; ++k)
        if (lambda[k] < 0) lambda[k] = 0;
}

}  // namespace

// One present value among the first M makes a row ordinary. With 10 rows of which only the last 2
// are blank the result is 2; if row 4 is blank and row 5 is not, the scan stops at row 5. With M =
// 0 every row counts as a mystery row.
int countmysteryrows(const Tmyarray& data, int M) {
    int Nmyst = 0;
    for (int i = 1; i <= data.numrows; ++i) {
        bool mystery = true;
        for (int j = 1; j <= M && mystery; ++j)
            if (!ismissing(data.arr[i][j])) mystery = false;
        if (mystery)
            ++Nmyst;
        else if (Nmyst > 0)
            return -1;
    }
    return Nmyst;
}

// Nmyst must not be negative: a -1 from countmysteryrows would set N to one more than the number
// of rows. The environmental cells of the mystery rows are not copied, as they are all missing.
CcaData ccadata(const Tmyarray& data, int M, int Nmyst) {
    CcaData d;
    d.M = M;
    d.Nmyst = Nmyst;
    d.N = data.numrows - Nmyst;
    d.P = data.numcolumns - M;
    d.X = matrix(d.N, M);
    d.Y = matrix(d.N, d.P);
    d.Ymyst = matrix(Nmyst, d.P);
    for (int i = 1; i <= d.N; ++i) {
        for (int j = 1; j <= M; ++j) d.X[i][j] = data.arr[i][j];
        for (int j = 1; j <= d.P; ++j) d.Y[i][j] = data.arr[i][M + j];
    }
    for (int i = 1; i <= Nmyst; ++i)
        for (int j = 1; j <= d.P; ++j) d.Ymyst[i][j] = data.arr[d.N + i][M + j];
    // Hundreds of thousands of names are made texts on all cores.
    d.rownames = qlist(data.rownames);
    for (int j = 1; j <= M; ++j) d.envnames << QString::fromStdString(data.colnames[static_cast<std::size_t>(j - 1)]);
    for (int j = 1; j <= d.P; ++j)
        d.speciesnames << QString::fromStdString(data.colnames[static_cast<std::size_t>(M + j - 1)]);
    return d;
}

double CcaResult::speciesscore(int j, int k, bool type2) const {
    const double s = U[j][k] / std::sqrt(fj[j] / fpp);
    return type2 ? s * std::sqrt(lambda[k]) : s;
}

// Vhat is stored in type 2 scaling, so here type 1 is the one multiplied by the root of the
// eigenvalue, the reverse of speciesscore. Rows above N read the mystery block from its row 1.
double CcaResult::sitescore(int i, int k, bool type2) const {
    const double s = i <= N ? Vhat[i][k] : Vhatmyst[i - N][k];
    return type2 ? s : s * std::sqrt(lambda[k]);
}

CcaResult computeCca(const CcaData& data, const std::function<void(int)>& tick) {
    auto progress = [&](int v) {
        if (tick) tick(v);
    };
    CcaResult r;
    const int M = r.M = data.M, N = r.N = data.N, Nmyst = r.Nmyst = data.Nmyst, P = r.P = data.P;
    // With 5 species, 3 variables and 10 sites this gives min(4, 3, 9) = 3 axes. lambda and U
    // still keep all P columns.
    r.numaxes = std::min({P - 1, M, N - 1});
    r.X = data.X;
    TarrayDD Y = data.Y, Ymyst = data.Ymyst;
    fillmissingmean(r.X);
    fillmissingmean(Y);
    // The mystery counts are filled apart from the active ones, so adding mystery rows leaves the
    // axes unchanged.
    if (Nmyst > 0) fillmissingmean(Ymyst);

    const QString rowmsg = "Zero row total for row ";
    r.fi = vector(N);
    r.fpp = 0;
    for (int i = 1; i <= N; ++i) {
        double s = 0;
        for (int j = 1; j <= P; ++j) s += Y[i][j];
        // Row and column totals are divisors under a square root below, so an empty row or column
        // has to stop the analysis here.
        if (s == 0) throw StelkError((rowmsg + data.rownames.value(i - 1)).toStdString());
        r.fi[i] = s;
        r.fpp += s;
    }
    // The mystery rows are standardised against the active and mystery rows together: this total
    // and the column totals fjmyst both start from the active values. The active fpp and fj stay
    // untouched.
    r.fppmyst = r.fpp;
    r.fimyst = vector(Nmyst);
    for (int i = 1; i <= Nmyst; ++i) {
        double s = 0;
        for (int j = 1; j <= P; ++j) s += Ymyst[i][j];
        if (s == 0) throw StelkError((rowmsg + data.rownames.value(N + i - 1)).toStdString());
        r.fimyst[i] = s;
        r.fppmyst += s;
    }
    progress(5);
    auto colmsg = [&](int j) {
        return ("Zero column total for column \"" + data.speciesnames.value(j - 1) + "\"").toStdString();
    };
    r.fj = vector(P);
    for (int j = 1; j <= P; ++j) {
        double s = 0;
        for (int i = 1; i <= N; ++i) s += Y[i][j];
        if (s == 0) throw StelkError(colmsg(j));
        r.fj[j] = s;
    }
    const double f = r.fpp;
    r.Qb = matrix(N, P);
    r.totalinert = 0;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= P; ++j) {
            // The count minus its expectation fi * fj / f, over the root of fi * fj. A count of 10
            // with totals 20 and 25 in a table of 100 has expectation 5, so q = 5 / 22.36 = 0.224,
            // adding 0.05 to totalinert.
            const double q = (Y[i][j] * f - r.fi[i] * r.fj[j]) / (f * std::sqrt(r.fi[i] * r.fj[j]));
            r.Qb[i][j] = q;
            r.totalinert += q * q;
        }
    r.Qbmyst = matrix(Nmyst, P);
    if (Nmyst >= 1) {
        r.fjmyst = vector(P);
        for (int j = 1; j <= P; ++j) {
            double s = r.fj[j];
            for (int i = 1; i <= Nmyst; ++i) s += Ymyst[i][j];
            if (s == 0) throw StelkError(colmsg(j));
            r.fjmyst[j] = s;
        }
        for (int i = 1; i <= Nmyst; ++i)
            for (int j = 1; j <= P; ++j)
                r.Qbmyst[i][j] = (Ymyst[i][j] * r.fppmyst - r.fimyst[i] * r.fjmyst[j]) /
                                 (r.fppmyst * std::sqrt(r.fimyst[i] * r.fjmyst[j]));
    }
    progress(10);

    TarrayDD Z;
    if (const int zero = standardize(r.X, r.fi, f, N, M, Z); zero != 0)
        throw StelkError("Zero standard deviation in envir. variable " + std::to_string(zero));
    constrainedeigen(Z, r.fi, f, r.Qb, N, M, P, r.lambda, r.U, tick);
    progress(70);

    auto product = [&](const TarrayDD& Q, int rows) {
        TarrayDD out = matrix(rows, P);
        for (int i = 1; i <= rows; ++i)
            for (int k = 1; k <= P; ++k) {
                double s = 0;
                for (int j = 1; j <= P; ++j) s += Q[i][j] * r.U[j][k];
                out[i][k] = s;
            }
        return out;
    };
    // Projects the observed table Qb, not the fitted one, on the axes. The site scores therefore
    // keep the variation that the environmental variables leave unexplained.
    r.Uhat = product(r.Qb, N);
    r.Uhatmyst = product(r.Qbmyst, Nmyst);
    progress(75);
    r.Vhat = matrix(N, P);
    r.Vhatmyst = matrix(Nmyst, P);
    for (int k = 1; k <= P; ++k) {
        // An axis whose eigenvalue was set to 0 gets scores of 0 instead of a division by 0.
        const double l = r.lambda[k] > 0 ? std::sqrt(r.lambda[k]) : 0;
        for (int i = 1; i <= N; ++i) r.Vhat[i][k] = l > 0 ? r.Uhat[i][k] / std::sqrt(r.fi[i] / f) / l : 0;
        for (int i = 1; i <= Nmyst; ++i)
            r.Vhatmyst[i][k] = l > 0 ? r.Uhatmyst[i][k] / std::sqrt(r.fimyst[i] / r.fppmyst) / l : 0;
    }
    progress(80);
    progress(85);

    r.Cor = matrix(M, r.numaxes);
    for (int j = 1; j <= M; ++j)
        for (int k = 1; k <= r.numaxes; ++k) {
            // A plain, unweighted correlation. Z is centred only in the weighted sense, so the
            // ordinary means still have to be removed here.
            double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (int i = 1; i <= N; ++i) {
                const double x = Z[i][j], y = r.Vhat[i][k];
                sx += x;
                sy += y;
                sxx += x * x;
                syy += y * y;
                sxy += x * y;
            }
            const double ssy = syy - sy * sy / N;
            // The negated test also catches NaN. An axis within numaxes that has eigenvalue 0 ends
            // here, because all its site scores are 0.
            if (!(ssy > 0)) throw StelkError("Zero standard deviation in site scores, axis " + std::to_string(k));
            const double ssx = sxx - sx * sx / N;
            r.Cor[j][k] = (sxy - sx * sy / N) / std::sqrt(ssx * ssy);
        }
    progress(100);
    return r;
}

CcaPermResult ccapermutation(const CcaResult& r, int nperm, const std::function<void(int)>& tick) {
    const int N = r.N, M = r.M, P = r.P;
    std::vector<int> count(static_cast<std::size_t>(r.numaxes) + 1, 0);
    CcaPermResult out;
    for (int k = 1; k <= r.numaxes; ++k) out.trace += r.lambda[k];
    int t = 0;
    TarrayDD W = r.X;
    for (int rep = 1; rep <= nperm; ++rep) {
        if (rep % 100 == 0 && tick) tick(static_cast<int>(100.0 * rep / nperm));
        // N random swaps of whole environmental rows, carried on from the previous replicate's
        // order. W is a copy, so r stays as it was, and the relations among the variables are
        // preserved.
        for (int e = 0; e < N; ++e) {
            const int a = rtlRandom(N) + 1, b = rtlRandom(N) + 1;
            if (a != b)
                for (int j = 1; j <= M; ++j) std::swap(W[a][j], W[b][j]);
        }
        TarrayDD Z;
        // The site weights stay with the counts, so the shuffled values meet other weights and
        // must be standardised anew in each replicate.
        standardize(W, r.fi, r.fpp, N, M, Z);
        TarrayD lp;
        TarrayDD Up;
        // The empty tick keeps the inner progress points from overwriting the percentage of the
        // replicates.
        constrainedeigen(Z, r.fi, r.fpp, r.Qb, N, M, P, lp, Up, {});
        double sum = 0;
        for (int k = 1; k <= r.numaxes; ++k) {
            // Ties count against the observed axis. Axes are compared by rank, the k-th largest
            // eigenvalue with the k-th largest.
            if (lp[k] >= r.lambda[k]) ++count[static_cast<std::size_t>(k)];
            sum += lp[k];
        }
        if (sum >= out.trace) ++t;
    }
    out.pvec = vector(r.numaxes);
    // The observed order counts as one more arrangement, so p is never 0: with 999 replicates, 49
    // of them reaching the observed value, p = 50 / 1000 = 0.05, and the smallest possible p is
    // 0.001.
    for (int k = 1; k <= r.numaxes; ++k) out.pvec[k] = (count[static_cast<std::size_t>(k)] + 1.0) / (nperm + 1.0);
    out.tracep = (t + 1.0) / (nperm + 1.0);
    return out;
}

}  // namespace stelk
