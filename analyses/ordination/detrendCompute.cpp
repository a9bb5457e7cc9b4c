#include "analyses/ordination/detrendCompute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/formats/document.h"

namespace stelk {

namespace {

TarrayD vec(int n) { return TarrayD(static_cast<std::size_t>(std::max(n, 0)) + 1); }
TarrayI ivec(int n) { return TarrayI(static_cast<std::size_t>(std::max(n, 0)) + 1); }

// 100 x score truncated toward zero; a score that is not finite shows as 0.
int intscore(double score) { return std::isfinite(score) && std::fabs(score) < 2e7 ? static_cast<int>(100 * score) : 0; }

// The stretching of axes uses at most 46 segments (5 per unit of axis
// length, 10 .. 45) plus the start after the last.
constexpr int maxstretchsegments = 46;

// trunc(v) held within lo..hi while v is still a double: a score that is not
// finite (from counts near the smallest doubles) has no int, and a NaN
// belongs to the first segment.
int segmentof(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (v >= hi) return hi;
    return static_cast<int>(v);
}

}  // namespace

std::string dcaoverflowmessage(long long positives, int rows, int cols) {
    using formats::groupedNumber;
    return "No more space for data. The analysis holds at most " + groupedNumber(kDcaMaxEntries) +
           " positive values; the table of " + groupedNumber(rows) + (rows == 1 ? " row" : " rows") + " and " +
           groupedNumber(cols) + (cols == 1 ? " column" : " columns") + " holds " + groupedNumber(positives) + ".";
}

bool QUIKIN(const TarrayDD& dcarr, int dcaM, int dcaN, int NDAT, DcaSparse& sp) {
    // Counted first so that the entry arrays are sized once; a table beyond
    // the limit is refused exactly as when the limit is reached while packing.
    long long count = 0;
    for (int j = 1; j <= dcaN; ++j)
        for (int m = 1; m <= dcaM; ++m)
            if (dcarr[m][j] > 0) ++count;
    sp.count = count;
    if (count > NDAT) return false;
    sp.IDAT = ivec(static_cast<int>(count));
    sp.QIDAT = vec(static_cast<int>(count));
    sp.IX4 = ivec(dcaN);
    sp.IEND = ivec(dcaN);
    sp.INFLAG = ivec(dcaN);
    sp.N = 0;
    sp.MM = 0;
    int id = 0;
    for (int j = 1; j <= dcaN; ++j) {
        const int first = id + 1;
        for (int m = 1; m <= dcaM; ++m) {
            const double v = dcarr[m][j];
            if (!(v > 0)) continue;
            ++id;
            sp.IDAT[id] = m;
            sp.QIDAT[id] = v;
            sp.N = std::max(sp.N, m);
        }
        if (id >= first) {
            sp.IX4[j] = first;
            sp.IEND[j] = id;
            sp.INFLAG[j] = 1;
            sp.MM = j;
        }
    }
    // Samples without a positive value take no part: the kept ones move down.
    int l = 0;
    for (int j = 1; j <= sp.MM; ++j) {
        if (sp.INFLAG[j] != 1) continue;
        ++l;
        sp.IX4[l] = sp.IX4[j];
        sp.IEND[l] = sp.IEND[j];
        sp.INFLAG[l] = j;
    }
    sp.MM = l;
    return true;
}

void XMAXMI(const TarrayD& X, double& AXMAX, double& AXMIN, int M) {
    AXMAX = -1e10;
    AXMIN = 1e10;
    for (int i = 1; i <= M; ++i) {
        AXMAX = std::max(AXMAX, X[i]);
        AXMIN = std::min(AXMIN, X[i]);
    }
}

void XYMULT(const TarrayD& X, TarrayD& Y, int MI, int N, const DcaSparse& sp) {
    for (int j = 1; j <= N; ++j) Y[j] = 0;
    for (int i = 1; i <= MI; ++i)
        for (int l = sp.IX4[i]; l <= sp.IEND[i]; ++l) Y[sp.IDAT[l]] += X[i] * sp.QIDAT[l];
}

void YXMULT(const TarrayD& Y, TarrayD& X, int MI, const DcaSparse& sp) {
    for (int i = 1; i <= MI; ++i) {
        double s = 0;
        for (int l = sp.IX4[i]; l <= sp.IEND[i]; ++l) s += Y[sp.IDAT[l]] * sp.QIDAT[l];
        X[i] = s;
    }
}

void CUTUP(const TarrayD& X, TarrayI& IX, int MI, int MK) {
    double axmax = 0, axmin = 0;
    XMAXMI(X, axmax, axmin, MI);
    const double axbit = (axmax - axmin) / (MK - 4);
    for (int i = 1; i <= MI; ++i) {
        // All scores equal: one segment holds them all.
        IX[i] = axbit > 0 ? segmentof((X[i] - axmin) / axbit, 0, MK - 5) + 3 : 3;
    }
}

void DETRND(TarrayD& X, const TarrayD& AIDOT, const TarrayI& IX, int MI, int MK) {
    // Segments 1 .. MK: the outer two on each side stay empty.
    std::vector<double> Z(static_cast<std::size_t>(std::max(MK, 0)) + 2, 0.0), ZN(Z.size(), 0.0), C(Z.size(), 0.0);
    for (int i = 1; i <= MI; ++i) {
        Z[IX[i]] += X[i] * AIDOT[i];
        ZN[IX[i]] += AIDOT[i];
    }
    for (int k = 2; k <= MK - 1; ++k)
        C[k] = (Z[k - 1] + Z[k] + Z[k + 1]) / (ZN[k - 1] + ZN[k] + ZN[k + 1] + 1e-12);
    for (int k = 3; k <= MK - 2; ++k) Z[k] = (C[k - 1] + C[k] + C[k + 1]) / 3;
    for (int i = 1; i <= MI; ++i) X[i] -= Z[IX[i]];
}

void TRANS(const TarrayD& Y, TarrayD& YY, TarrayD& X, const DcaAxes& axes, const TarrayD& AIDOT, int MI, int N,
           const DcaSparse& sp) {
    YXMULT(Y, X, MI, sp);
    for (int i = 1; i <= MI; ++i) X[i] /= AIDOT[i];
    if (axes.NEIG > 0) {
        if (axes.IRA == 1) {
            for (int e = 0; e < axes.NEIG; ++e) {
                const TarrayD& v = *axes.XEIG[e];
                double a = 0;
                for (int i = 1; i <= MI; ++i) a += AIDOT[i] * X[i] * v[i];
                for (int i = 1; i <= MI; ++i) X[i] -= a * v[i];
            }
        } else {
            // Detrending against each earlier axis, out and back again.
            static const int order1[] = {0};
            static const int order2[] = {0, 1, 0};
            static const int order3[] = {0, 1, 2, 1, 0};
            const int* order = axes.NEIG == 1 ? order1 : axes.NEIG == 2 ? order2 : order3;
            const int count = axes.NEIG == 1 ? 1 : axes.NEIG == 2 ? 3 : 5;
            for (int s = 0; s < count; ++s) DETRND(X, AIDOT, *axes.IX[order[s]], MI, axes.MK);
        }
    }
    XYMULT(X, YY, MI, N, sp);
}

void SEGMNT(TarrayD& X, TarrayD& Y, TarrayD& ZN, TarrayD& ZV, int MI, int MK, int N, const TarrayD& AIDOT,
            const DcaSparse& sp) {
    for (int k = 1; k <= MK; ++k) {
        ZN[k] = -1e-20;
        ZV[k] = -1e-20;
    }
    double axmax = 0, axmin = 0;
    XMAXMI(X, axmax, axmin, MI);
    for (int i = 1; i <= MI; ++i) X[i] -= axmin;
    for (int j = 1; j <= N; ++j) Y[j] -= axmin;
    const double axbit = (axmax - axmin) / MK;
    for (int i = 1; i <= MI; ++i) {
        double sqcorr = 0, sumsq = 2e-20;
        for (int l = sp.IX4[i]; l <= sp.IEND[i]; ++l) {
            const double q = sp.QIDAT[l];
            const double d = X[i] - Y[sp.IDAT[l]];
            sqcorr += q * q;
            sumsq += q * d * d;
        }
        // An axis without spread puts every sample into the first segment.
        const int k = axbit > 0 ? segmentof(X[i] / axbit, 0, MK - 1) + 1 : 1;
        ZV[k] += sumsq / AIDOT[i];
        ZN[k] += 1 - std::min(sqcorr / (AIDOT[i] * AIDOT[i]), 0.9999);
    }
}

void SMOOTH(TarrayD& Z, int MK) {
    std::vector<double> old(static_cast<std::size_t>(std::max(MK, 0)) + 2, 0.0);
    int istop = 1;
    for (int pass = 1; pass <= 50; ++pass) {
        for (int k = 1; k <= MK; ++k) old[k] = Z[k];
        if (old[2] == 0) istop = 0;
        for (int k = 3; k <= MK; ++k)
            if (old[k] <= 0) istop = 0;
        Z[1] = 0.75 * old[1] + 0.25 * old[2];
        for (int k = 2; k <= MK - 1; ++k) Z[k] = 0.25 * old[k - 1] + 0.5 * old[k] + 0.25 * old[k + 1];
        Z[MK] = 0.25 * old[MK - 1] + 0.75 * old[MK];
        ++istop;
        if (istop == 4) return;
    }
}

void STRTCH(TarrayD& X, TarrayD& Y, double SHORT, int MI, int N, const TarrayD& AIDOT, const DcaSparse& sp) {
    TarrayD ZN = vec(maxstretchsegments + 1), ZV = vec(maxstretchsegments + 1);
    for (int stage = 1; stage <= 2; ++stage) {
        SEGMNT(X, Y, ZN, ZV, MI, 20, N, AIDOT, sp);
        SMOOTH(ZV, 20);
        SMOOTH(ZN, 20);
        double sum = 0;
        for (int k = 1; k <= 20; ++k) sum += ZV[k] / ZN[k];
        const double sd = std::sqrt(std::fabs(sum) / 20);
        // Samples identical to their species leave no spread to measure:
        // the axis keeps its present scale.
        if (!(sd > 0) || !std::isfinite(sd)) return;
        double axlong = 0;
        for (int i = 1; i <= MI; ++i) {
            X[i] /= sd;
            axlong = std::max(axlong, X[i]);
        }
        for (int j = 1; j <= N; ++j) Y[j] /= sd;
        if (SHORT > axlong || stage == 2 || !(axlong > 0)) return;

        const int mk = segmentof(5 * axlong, 9, 44) + 1;
        SEGMNT(X, Y, ZN, ZV, MI, mk, N, AIDOT, sp);
        SMOOTH(ZV, mk);
        SMOOTH(ZN, mk);
        double total = 0;
        for (int k = 1; k <= mk; ++k) {
            ZV[k] = 1 / std::sqrt(0.2 / axlong + ZV[k] / ZN[k]);
            total += ZV[k];
        }
        for (int k = 1; k <= mk; ++k) ZV[k] = ZV[k] * axlong / total;
        ZN[1] = 0;
        for (int k = 1; k <= mk; ++k) ZN[k + 1] = ZN[k] + ZV[k];
        for (int j = 1; j <= N; ++j) {
            const double az = Y[j] / (axlong / mk);
            const int k = segmentof(az, 0, mk - 1) + 1;
            Y[j] = ZN[k] + ZV[k] * (az - (k - 1));
        }
        YXMULT(Y, X, MI, sp);
        for (int i = 1; i <= MI; ++i) X[i] /= AIDOT[i];
    }
}

int EIGY(TarrayD& X, TarrayD& Y, double& EIG, const DcaAxes& axes, int IRESC, double SHORT, int MI, int N,
         const DcaSparse& sp, DcaWork& work, const TarrayD& AIDOT, const TarrayD& ADOTJ) {
    TarrayD& Y2 = work.Y2;
    TarrayD& Y3 = work.Y3;
    TarrayD& Y4 = work.Y4;
    TarrayD& Y5 = work.Y5;
    auto trans = [&](const TarrayD& in, TarrayD& out) { TRANS(in, out, X, axes, AIDOT, MI, N, sp); };
    auto dot = [&](const TarrayD& a, const TarrayD& b) {
        double s = 0;
        for (int j = 1; j <= N; ++j) s += a[j] * b[j];
        return s;
    };
    auto sum = [&](const TarrayD& a) {
        double s = 0;
        for (int j = 1; j <= N; ++j) s += a[j];
        return s;
    };
    auto wnorm = [&](const TarrayD& a) {
        double s = 0;
        for (int j = 1; j <= N; ++j) s += ADOTJ[j] * a[j] * a[j];
        return std::sqrt(s);
    };
    for (int j = 1; j <= N; ++j)
        if (ADOTJ[j] == 0) return 1;
    for (int i = 1; i <= MI; ++i)
        if (AIDOT[i] == 0) return 1;

    const double tot = sum(ADOTJ);
    if (tot == 0) return 1;
    for (int j = 1; j <= N; ++j) {
        Y[j] = j;
        Y2[j] = Y3[j] = Y4[j] = Y5[j] = 0;
    }
    Y[1] = 1.1;
    trans(Y, Y);
    int icount = 0;
    double a11 = 0;
    for (;;) {
        double a = 0;
        for (int j = 1; j <= N; ++j) a += ADOTJ[j] * Y[j];
        a /= tot;
        for (int j = 1; j <= N; ++j) Y[j] -= a;
        const double ex = wnorm(Y);
        if (ex == 0) return 1;
        for (int j = 1; j <= N; ++j) Y[j] /= ex;

        trans(Y, Y2);
        a11 = dot(Y2, Y);
        double s = sum(Y2);
        for (int j = 1; j <= N; ++j) Y2[j] = Y2[j] / ADOTJ[j] - (s / tot + a11 * Y[j]);
        const double a12 = wnorm(Y2);
        if (a12 == 0) return 1;
        for (int j = 1; j <= N; ++j) Y2[j] /= a12;
        if (a12 < 5e-6 || icount > 999) break;
        ++icount;

        double a22 = 0, a23 = 0, a33 = 0, a34 = 0, a44 = 0;
        trans(Y2, Y3);
        a22 = dot(Y3, Y2);
        s = sum(Y3);
        double p = dot(Y3, Y);
        for (int j = 1; j <= N; ++j) Y3[j] = Y3[j] / ADOTJ[j] - (s / tot + a22 * Y2[j] + p * Y[j]);
        a23 = wnorm(Y3);
        if (a23 <= 5e-6) {
            a23 = 0;
        } else {
            for (int j = 1; j <= N; ++j) Y3[j] /= a23;
            trans(Y3, Y4);
            a33 = dot(Y4, Y3);
            s = sum(Y4);
            const double p1 = dot(Y4, Y), p2 = dot(Y4, Y2);
            for (int j = 1; j <= N; ++j)
                Y4[j] = Y4[j] / ADOTJ[j] - (s / tot + a33 * Y3[j] + p1 * Y[j] + p2 * Y2[j]);
            a34 = wnorm(Y4);
            if (a34 <= 5e-6) {
                a34 = 0;
            } else {
                for (int j = 1; j <= N; ++j) Y4[j] /= a34;
                trans(Y4, Y5);
                a44 = dot(Y4, Y5);
            }
        }

        // Leading eigenvector of the tridiagonal matrix by power iteration on
        // its square (the square makes the dominant value positive).
        const double T[4][4] = {{a11, a12, 0, 0}, {a12, a22, a23, 0}, {0, a23, a33, a34}, {0, 0, a34, a44}};
        double v[4] = {1, 0.1, 0.01, 0.001};
        for (int step = 1; step <= 100; ++step) {
            double w[4] = {0, 0, 0, 0}, v2[4] = {0, 0, 0, 0};
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) w[r] += T[r][c] * v[c];
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c) v2[r] += T[r][c] * w[c];
            double n2 = 0;
            for (double x : v2) n2 += x * x;
            const double n = std::sqrt(n2);
            if (n == 0) return 1;
            double diff = 0;
            for (int r = 0; r < 4; ++r) {
                v[r] = v2[r] / n;
                const double d = v[r] - w[r] / std::sqrt(n);
                diff += d * d;
            }
            if (step % 5 != 0 && std::sqrt(diff) < 0.05 * 5e-6) break;
        }
        for (int j = 1; j <= N; ++j) {
            double y = v[0] * Y[j] + v[1] * Y2[j];
            if (v[2] != 0) y += v[2] * Y3[j];
            if (v[3] != 0) y += v[3] * Y4[j];
            Y[j] = y;
        }
    }

    double aymax = 0, aymin = 0;
    XMAXMI(Y, aymax, aymin, N);
    if (-aymin > aymax)
        for (int j = 1; j <= N; ++j) Y[j] = -Y[j];
    YXMULT(Y, X, MI, sp);
    for (int i = 1; i <= MI; ++i) X[i] /= AIDOT[i];

    if (IRESC > 0 && a11 <= 0.999) {
        for (int c = 0; c < IRESC; ++c) STRTCH(X, Y, SHORT, MI, N, AIDOT, sp);
        EIG = a11;
        return 0;
    }
    double ax = 0;
    for (int i = 1; i <= MI; ++i) ax += AIDOT[i] * X[i] * X[i];
    ax = std::sqrt(ax);
    if (ax == 0) return 1;
    for (int i = 1; i <= MI; ++i) X[i] /= ax;
    for (int j = 1; j <= N; ++j) Y[j] /= ax;
    double w = 0;
    for (int i = 1; i <= MI; ++i)
        for (int l = sp.IX4[i]; l <= sp.IEND[i]; ++l) {
            const double d = X[i] - Y[sp.IDAT[l]];
            w += sp.QIDAT[l] * d * d;
        }
    double sd = std::sqrt(w / tot);
    if (a11 > 0.999) sd = std::max(aymax, -aymin) / ax;
    if (sd == 0) return 1;
    for (int j = 1; j <= N; ++j) Y[j] /= sd;
    EIG = a11;
    return 0;
}

DcaResult computeDetrended(const TarrayDD& dcarr, int dcaM, int dcaN, const DcaOptions& options,
                           const NlProgress& progress) {
    auto pump = [&] {
        if (progress) progress(0);
    };
    DcaResult res;
    const int ira = options.detrending ? 0 : 1;
    const int iresc = options.detrending ? 4 : 0;
    // Detrending by segments works for any count from two on (Hill & Gauch
    // 1980); the work arrays follow the count, so the window's whole range
    // is honoured.
    const int mk = std::clamp(options.segments == 0 ? 26 : options.segments, kDcaMinSegments, kDcaMaxSegments) + 4;
    res.segments = mk - 4;
    res.rowkept.assign(static_cast<std::size_t>(dcaN) + 1, false);
    res.colkept.assign(static_cast<std::size_t>(dcaM) + 1, false);
    res.rowscore = TarrayDD(static_cast<std::size_t>(dcaN) + 1, 4);
    res.colscore = TarrayDD(static_cast<std::size_t>(dcaM) + 1, 4);
    for (TarrayI* v : {&res.ix1, &res.ix2, &res.ix3}) *v = ivec(dcaN);
    for (TarrayI* v : {&res.iy1, &res.iy2, &res.iy3}) *v = ivec(dcaM);

    DcaSparse sp;
    const bool packed = QUIKIN(dcarr, dcaM, dcaN, kDcaMaxEntries, sp);
    res.positives = sp.count;
    if (!packed) {
        res.overflow = true;
        return res;
    }
    pump();
    const int MI = sp.MM, N = sp.N;

    // Totals: species sums of unit samples, sample sums of unit species.
    TarrayD ones = vec(std::max(dcaN, dcaM)), ADOTJ = vec(dcaM), AIDOT = vec(dcaN);
    for (int i = 1; i < static_cast<int>(ones.length()); ++i) ones[i] = 1;
    XYMULT(ones, ADOTJ, MI, N, sp);
    TarrayD total = ADOTJ;
    for (int j = 1; j <= N; ++j) ADOTJ[j] = std::max(ADOTJ[j], 1e-11);
    YXMULT(ones, AIDOT, MI, sp);

    TarrayD X[4], Y[4];
    TarrayI IX[3];
    for (int k = 0; k < 4; ++k) {
        X[k] = vec(dcaN);
        Y[k] = vec(dcaM);
    }
    for (TarrayI& v : IX) v = ivec(dcaN);
    DcaWork work{vec(dcaM), vec(dcaM), vec(dcaM), vec(dcaM)};
    DcaAxes axes;
    axes.IRA = ira;
    axes.MK = mk;
    for (int k = 0; k < 3; ++k) {
        axes.XEIG[k] = &X[k];
        axes.IX[k] = &IX[k];
    }
    for (int axis = 1; axis <= 4; ++axis) {
        if (axis > 1) {
            pump();
            if (options.detrending) CUTUP(X[axis - 2], IX[axis - 2], MI, mk);
        }
        axes.NEIG = axis - 1;
        double eig = 0;
        if (EIGY(X[axis - 1], Y[axis - 1], eig, axes, iresc, 0.0, MI, N, sp, work, AIDOT, ADOTJ) != 0) {
            res.failedaxis = axis;
            break;
        }
        res.eig[axis] = eig;
        res.axes = axis;
    }
    pump();

    // Final sample scores: weighted averages of the species scores.
    for (int i = 1; i <= MI; ++i) res.rowkept[static_cast<std::size_t>(sp.INFLAG[i])] = true;
    for (int j = 1; j <= N; ++j) res.colkept[static_cast<std::size_t>(j)] = total[j] > 0;
    TarrayI* ix[3] = {&res.ix1, &res.ix2, &res.ix3};
    TarrayI* iy[3] = {&res.iy1, &res.iy2, &res.iy3};
    for (int k = 0; k < std::min(res.axes, 3); ++k) {
        TarrayD x = vec(dcaN);
        YXMULT(Y[k], x, MI, sp);
        for (int i = 1; i <= MI; ++i) {
            const double score = x[i] / AIDOT[i];
            const int row = sp.INFLAG[i];
            res.rowscore[row][k + 1] = score;
            (*ix[k])[row] = intscore(score);
        }
        for (int j = 1; j <= N; ++j)
            if (total[j] > 0) {
                res.colscore[j][k + 1] = Y[k][j];
                (*iy[k])[j] = intscore(Y[k][j]);
            }
    }
    return res;
}

}  // namespace stelk
