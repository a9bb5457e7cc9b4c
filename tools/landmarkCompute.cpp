#include "tools/landmarkCompute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "forms/landmarkcells.h"
#include "numlib/geometry.h"
#include "numlib/nlmessage.h"
#include "numlib/svd.h"
#include "platform/workprogress.h"

namespace stelk {

namespace {

inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }

std::string rowof(const TStringList& rownames, int i) { return nameof(rownames, i); }

// The rotation R that turns the k points of row i of Xp onto the consensus
// Y (interleaved x, y); the points become X R. With M = X'Y, R maximises
// trace(R M'), and in the plane that maximum has a closed form: the proper
// rotation by theta has trace cos(theta) (m11 + m22) + sin(theta) (m12 - m21),
// largest at theta = atan2(m12 - m21, m11 + m22), and the reflection across
// the line at theta / 2 has cos(theta) (m11 - m22) + sin(theta) (m12 + m21).
// This is the rotation of the SVD M' = U diag(w) V', R = V U' (with the
// sign of the smaller singular vector turned when a reflection is refused),
// without the iterations of a decomposition for each row of each pass.
class Rotator2D {
public:
    explicit Rotator2D(bool mirror) : mirror_(mirror) {}

    void fit(TarrayDD& Xp, int i, int k, const std::vector<double>& Y, double factor) const {
        double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
        for (int l = 1; l <= k; ++l) {
            const double x = Xp[i][2 * l - 1], y = Xp[i][2 * l];
            const double yx = Y[static_cast<std::size_t>(2 * l - 2)], yy = Y[static_cast<std::size_t>(2 * l - 1)];
            m11 += x * yx;
            m12 += x * yy;
            m21 += y * yx;
            m22 += y * yy;
        }
        const double proper = std::hypot(m11 + m22, m12 - m21), mirrored = std::hypot(m11 - m22, m12 + m21);
        double r11, r12, r21, r22;
        if (mirror_ && mirrored > proper) {
            const double t = std::atan2(m12 + m21, m11 - m22);
            r11 = std::cos(t);
            r12 = std::sin(t);
            r21 = r12;
            r22 = -r11;
        } else {
            const double t = std::atan2(m12 - m21, m11 + m22);
            r11 = std::cos(t);
            r12 = std::sin(t);
            r21 = -r12;
            r22 = r11;
        }
        for (int l = 1; l <= k; ++l) {
            const double x = Xp[i][2 * l - 1], y = Xp[i][2 * l];
            Xp[i][2 * l - 1] = factor * (x * r11 + y * r21);
            Xp[i][2 * l] = factor * (x * r12 + y * r22);
        }
    }

private:
    bool mirror_;
};

void meanrows(const TarrayDD& Xp, int M, int cols, std::vector<double>& Y) {
    Y.assign(static_cast<std::size_t>(cols), 0.0);
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= cols; ++j) Y[static_cast<std::size_t>(j - 1)] += Xp[i][j];
    for (double& v : Y) v /= M;
}

double squarednorm(const std::vector<double>& Y) {
    double s = 0;
    for (double v : Y) s += v * v;
    return s;
}

// Sum over all pairs of rows of the squared distances between their
// landmarks: n sum |X_i|^2 - |sum X_i|^2.
double pairdistances(const TarrayDD& x, const TarrayDD& y, const TarrayDD& z, int n, int k) {
    double total = 0, sumsq = 0;
    for (int l = 1; l <= k; ++l) {
        double sx = 0, sy = 0, szz = 0;
        for (int i = 1; i <= n; ++i) {
            sx += x[i][l];
            sy += y[i][l];
            szz += z[i][l];
            total += x[i][l] * x[i][l] + y[i][l] * y[i][l] + z[i][l] * z[i][l];
        }
        sumsq += sx * sx + sy * sy + szz * szz;
    }
    return n * total - sumsq;
}

}  // namespace

int GeneralizedLs2D(TarrayDD& Xp, int M, int N2, bool mirror, const TStringList& rownames) {
    const int cols = 2 * N2;
    Rotator2D rotate(mirror);
    std::vector<double> Y(static_cast<std::size_t>(cols));
    for (int j = 1; j <= cols; ++j) Y[static_cast<std::size_t>(j - 1)] = Xp[1][j];
    // The first consensus takes a pass over every row too: on hundreds of
    // thousands of rows it reports as the passes do.
    for (int i = 2; i <= M; ++i) {
        if (i % 16384 == 0) reportprogress(0);
        rotate.fit(Xp, i, N2, Y, 1.0);
    }
    meanrows(Xp, M, cols, Y);
    // Each pass turns every row onto the consensus and rescales it by the
    // square root of its fit to the consensus; at the fixed point every row
    // has the same ratio <X_i, Y> / |X_i|^2, the condition of the
    // least-squares fit with scaling. The rows carry their scale from pass
    // to pass, and the passes go on until the sum of squares SS stops
    // changing.
    double SSprev = M * (1 - squarednorm(Y));
    std::vector<double> b(sz(M), 1.0);
    int passes = 0;
    // The passes converge geometrically: each gains about as many digits of
    // the sum of squares as the one before. The share done is the digits
    // gained since the first change over those still needed down to the
    // tolerance, and within a pass it moves with the rows, so that the bar
    // follows the work instead of the bound of 1000 passes.
    const double tolerance = 1e-12 * M;
    // Until two passes show the rate, a first pass is taken for a tenth.
    double firstchange = 0, done = 0, perpass = 0.1;
    auto report = [&](int i) {
        if (i % 16384 == 0) reportprogress(std::min(0.99, done + perpass * i / (3.0 * M)));
    };
    for (;;) {
        reportprogress(done);
        for (int i = 1; i <= M; ++i) {
            report(i);
            rotate.fit(Xp, i, N2, Y, 1.0);
        }
        meanrows(Xp, M, cols, Y);
        const double q = squarednorm(Y);
        double s = 0;
        for (int i = 1; i <= M; ++i) {
            report(M + i);
            double p = 0, n = 0;
            for (int j = 1; j <= cols; ++j) {
                p += Xp[i][j] * Y[static_cast<std::size_t>(j - 1)];
                n += Xp[i][j] * Xp[i][j];
            }
            const double bi = std::sqrt(p / (n * q));
            // A row turned away from the consensus (possible when mirroring is
            // refused) has no scale factor; the fit cannot go on with it.
            if (!std::isfinite(bi) || bi <= 0)
                throw StelkError("The configuration in row " + rowof(rownames, i) +
                                 " can not be scaled onto the consensus; nothing was changed");
            b[static_cast<std::size_t>(i)] = bi;
            s += bi;
            for (int j = 1; j <= cols; ++j) Xp[i][j] *= bi;
        }
        std::fill(Y.begin(), Y.end(), 0.0);
        for (int i = 1; i <= M; ++i) {
            report(2 * M + i);
            for (int j = 1; j <= cols; ++j)
                Y[static_cast<std::size_t>(j - 1)] += b[static_cast<std::size_t>(i)] * Xp[i][j];
        }
        for (double& v : Y) v /= s;
        const double SS = M * (1 - squarednorm(Y));
        if (!std::isfinite(SS)) throw StelkError("The Procrustes fit ran into undefined values; nothing was changed");
        ++passes;
        const double change = std::fabs(SSprev - SS);
        if (change <= tolerance || passes >= 1000) break;
        double share = perpass;
        if (passes == 1) {
            firstchange = change;
        } else {
            const double gained = std::log(firstchange / change), needed = std::log(firstchange / tolerance);
            share = needed > 0 && gained > 0 ? gained / needed : done;
        }
        share = std::max(share, passes / 1000.0);
        perpass = std::max(share - done, 0.01);
        done = std::max(done, std::min(share, 0.99));
        SSprev = SS;
    }
    return passes;
}

int GeneralizedLs3D(TarrayDD& x, TarrayDD& y, TarrayDD& z, int n, int k, const TStringList& rownames) {
    TarrayDD C(4, 4, 0.0), V(4, 4, 0.0);
    TarrayD w(4, 0.0);
    std::vector<double> sum(static_cast<std::size_t>(3 * k));
    auto S = [&](int axis, int l) -> double& { return sum[static_cast<std::size_t>(axis * k + l - 1)]; };
    const TarrayDD* xyz[3] = {&x, &y, &z};
    TarrayDD* xyzw[3] = {&x, &y, &z};
    auto checked = [](double D) {
        if (!std::isfinite(D)) throw StelkError("The Procrustes fit ran into undefined values; nothing was changed");
        return D;
    };
    auto sweep = [&] {
        for (int a = 0; a < 3; ++a)
            for (int l = 1; l <= k; ++l) {
                double s = 0;
                for (int i = 1; i <= n; ++i) s += (*xyz[a])[i][l];
                S(a, l) = s;
            }
        for (int i = 1; i <= n; ++i) {
            if (i % 4096 == 0) reportprogress(0);
            // The mean of the other rows, as they stand now.
            double msq = 0, xsq = 0;
            for (int a = 0; a < 3; ++a)
                for (int l = 1; l <= k; ++l) {
                    const double m = (S(a, l) - (*xyz[a])[i][l]) / (n - 1);
                    msq += m * m;
                    xsq += (*xyz[a])[i][l] * (*xyz[a])[i][l];
                }
            const double norm = std::sqrt(xsq) * std::sqrt(msq);
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    double s = 0;
                    for (int l = 1; l <= k; ++l) s += (S(r, l) - (*xyz[r])[i][l]) / (n - 1) * (*xyz[c])[i][l];
                    C[r + 1][c + 1] = s / norm;
                }
            std::int32_t err = 0;
            svd(C, 3, 3, w, V, err, {}, false);
            double R[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    R[r][c] = V[r + 1][1] * C[c + 1][1] + V[r + 1][2] * C[c + 1][2] + V[r + 1][3] * C[c + 1][3];
            for (int l = 1; l <= k; ++l) {
                const double p[3] = {x[i][l], y[i][l], z[i][l]};
                for (int c = 0; c < 3; ++c) {
                    const double v = p[0] * R[0][c] + p[1] * R[1][c] + p[2] * R[2][c];
                    S(c, l) += v - p[c];
                    (*xyzw[c])[i][l] = v;
                }
            }
        }
        return checked(pairdistances(x, y, z, n, k));
    };
    auto rowsq = [&](int i) {
        double s = 0;
        for (int l = 1; l <= k; ++l) s += x[i][l] * x[i][l] + y[i][l] * y[i][l] + z[i][l] * z[i][l];
        return s;
    };
    const int m = 3 * k;
    // Z holds each row's values standardised (column i of Z for row i), so
    // that the rows' correlation matrix is Z'Z / (m - 1); the power
    // iteration multiplies by it as Z'(Z phi), never forming the n x n
    // matrix, which for a large sheet would not fit in memory.
    TarrayDD Z(sz(m), sz(n), 0.0);
    TarrayD phi(sz(n), 0.0), t(sz(n), 0.0), u(sz(m), 0.0);
    int scalings = 0;
    double Pout = 2147483647.0;
    for (;;) {
        double Pin = 2147483647.0;
        for (;;) {
            const double D = sweep();
            if (Pin - D >= 0.01)
                Pin = D;
            else
                break;
        }
        // Scaling by the first eigenvector of the rows' correlation matrix.
        for (int i = 1; i <= n; ++i) {
            double s = 0;
            for (int l = 1; l <= k; ++l) {
                Z[l][i] = x[i][l];
                Z[k + l][i] = y[i][l];
                Z[2 * k + l][i] = z[i][l];
                s += x[i][l] + y[i][l] + z[i][l];
            }
            const double mean = s / m;
            double ss = 0;
            for (int r = 1; r <= m; ++r) ss += (Z[r][i] - mean) * (Z[r][i] - mean);
            const double sd = std::sqrt(ss / (m - 1));
            if (!(sd > 0)) throw StelkError("Zero variance in row " + rowof(rownames, i) + "; nothing was changed");
            for (int r = 1; r <= m; ++r) Z[r][i] = (Z[r][i] - mean) / sd;
        }
        for (int i = 1; i <= n; ++i) phi[i] = std::sqrt(1.0 / n);
        for (int round = 0; round < 100; ++round) {
            reportprogress(0);
            for (int r = 1; r <= m; ++r) {
                double s = 0;
                for (int i = 1; i <= n; ++i) s += Z[r][i] * phi[i];
                u[r] = s;
            }
            double len = 0;
            for (int i = 1; i <= n; ++i) {
                double s = 0;
                for (int r = 1; r <= m; ++r) s += Z[r][i] * u[r];
                t[i] = s / (m - 1);
                len += t[i] * t[i];
            }
            len = std::sqrt(len);
            double delta = 0;
            for (int i = 1; i <= n; ++i) {
                t[i] /= len;
                delta += (phi[i] - t[i]) * (phi[i] - t[i]);
                phi[i] = t[i];
            }
            if (std::sqrt(delta) < 0.01) break;
        }
        double T = 0;
        for (int i = 1; i <= n; ++i) T += rowsq(i);
        for (int i = 1; i <= n; ++i) {
            const double beta = std::sqrt(T / rowsq(i)) * phi[i];
            if (!std::isfinite(beta))
                throw StelkError("The configuration in row " + rowof(rownames, i) +
                                 " can not be scaled; nothing was changed");
            for (int l = 1; l <= k; ++l) {
                x[i][l] *= beta;
                y[i][l] *= beta;
                z[i][l] *= beta;
            }
        }
        ++scalings;
        const double D = checked(pairdistances(x, y, z, n, k));
        if (Pout - D < 0.01) break;
        Pout = D;
    }
    return scalings;
}

ProcrustesResult procrustesfit(const TarrayDD& data, int M, int c, const ProcrustesOptions& o,
                               const TStringList& rownames, const TStringList& colnames) {
    const int d = o.threeD ? 3 : 2;
    const int k = c / d;
    if (M < 2 || c < 4) throw StelkError("At least 2 rows and 4 columns required");
    if (k * d != c) throw StelkError("Wrong number of columns");
    refusemissingcells(data, M, c, rownames, colnames);
    ProcrustesResult r;
    r.size = TarrayD(sz(M), 0.0);
    // Rows centred and scaled to unit centroid size. A 2D fit works on the
    // rows as they stand, x and y in turn, so they are kept that way from
    // the start; 3D keeps a matrix per axis. A table of hundreds of
    // thousands of rows is copied once less each way, each copy a pause of
    // fresh memory.
    TarrayDD Xp;
    std::vector<TarrayDD> axes;
    if (o.threeD)
        axes.assign(static_cast<std::size_t>(d), TarrayDD(sz(M), sz(k), 0.0));
    else
        Xp = TarrayDD(sz(M), sz(c), 0.0);
    auto at = [&](int a, int i, int l) -> double& {
        return o.threeD ? axes[static_cast<std::size_t>(a)][i][l] : Xp[i][2 * (l - 1) + a + 1];
    };
    for (int i = 1; i <= M; ++i) {
        // Centring a long table takes a while before the first pass: it
        // reports (and hears Stop) as the passes do.
        if (i % 16384 == 0) reportprogress(0);
        double ss = 0;
        for (int a = 0; a < d; ++a) {
            double mean = 0;
            for (int l = 1; l <= k; ++l) mean += data[i][d * (l - 1) + a + 1];
            mean /= k;
            for (int l = 1; l <= k; ++l) {
                const double v = data[i][d * (l - 1) + a + 1] - mean;
                at(a, i, l) = v;
                ss += v * v;
            }
        }
        r.size[i] = std::sqrt(ss);
        if (!(r.size[i] > 0) || !std::isfinite(r.size[i]))
            throw StelkError("All landmarks of row " + rowof(rownames, i) +
                             " lie at one point, so its size is 0 and it can not be scaled; nothing was changed");
        for (int a = 0; a < d; ++a)
            for (int l = 1; l <= k; ++l) at(a, i, l) /= r.size[i];
    }
    if (o.threeD)
        r.passes = GeneralizedLs3D(axes[0], axes[1], axes[2], M, k, rownames);
    else
        r.passes = GeneralizedLs2D(Xp, M, k, o.mirror, rownames);
    if (o.major) {
        // All M k points pooled row by row, turned onto their principal axes.
        const int npts = M * k;
        std::vector<TarrayD> pooled(static_cast<std::size_t>(d), TarrayD(sz(npts), 0.0));
        for (int i = 1; i <= M; ++i)
            for (int l = 1; l <= k; ++l)
                for (int a = 0; a < d; ++a) pooled[static_cast<std::size_t>(a)][(i - 1) * k + l] = at(a, i, l);
        if (o.threeD)
            principalaxes3d(pooled[0], pooled[1], pooled[2], npts);
        else
            principalaxes2d(pooled[0], pooled[1], npts);
        for (int i = 1; i <= M; ++i)
            for (int l = 1; l <= k; ++l)
                for (int a = 0; a < d; ++a) at(a, i, l) = pooled[static_cast<std::size_t>(a)][(i - 1) * k + l];
    }
    // The fitted rows, at their own size where asked; a 2D fit's rows are
    // already in place.
    if (o.threeD) r.X = TarrayDD(sz(M), sz(c), 0.0);
    for (int i = 1; i <= M; ++i) {
        if (i % 16384 == 0) reportprogress(0.99);
        double factor = 1;
        if (o.keepsize) {
            double ss = 0;
            for (int a = 0; a < d; ++a)
                for (int l = 1; l <= k; ++l) ss += at(a, i, l) * at(a, i, l);
            factor = r.size[i] / std::sqrt(ss);
        }
        if (!o.threeD && !o.keepsize) continue;
        for (int l = 1; l <= k; ++l)
            for (int a = 0; a < d; ++a) {
                const double v = factor * at(a, i, l);
                if (o.threeD)
                    r.X[i][d * (l - 1) + a + 1] = v;
                else
                    at(a, i, l) = v;
            }
    }
    if (!o.threeD) r.X = std::move(Xp);
    return r;
}

TarrayDD rotatelandmarks(const TarrayDD& data, int R, int C, LandRotation rot, double degrees, LandFlip flip) {
    const int k = C / 2;
    double mx = 0, my = 0;
    for (int i = 1; i <= R; ++i)
        for (int l = 1; l <= k; ++l) {
            mx += data[i][2 * l - 1];
            my += data[i][2 * l];
        }
    mx /= static_cast<double>(R) * k;
    my /= static_cast<double>(R) * k;
    const double theta = degrees * M_PI / 180;
    const double ct = std::cos(theta), st = std::sin(theta);
    TarrayDD out(sz(R), sz(2 * k), 0.0);
    for (int i = 1; i <= R; ++i)
        for (int l = 1; l <= k; ++l) {
            const double dx = data[i][2 * l - 1] - mx, dy = data[i][2 * l] - my;
            double x = dx, y = dy;
            switch (rot) {
                case LandRotation::Minus90: x = -dy, y = dx; break;
                case LandRotation::Plus90: x = dy, y = -dx; break;
                case LandRotation::Half: x = -dx, y = -dy; break;
                case LandRotation::Arbitrary: x = dx * ct - dy * st, y = dx * st + dy * ct; break;
                case LandRotation::Zero: break;
            }
            if (flip == LandFlip::TopBottom) y = -y;
            if (flip == LandFlip::LeftRight) x = -x;
            out[i][2 * l - 1] = x;
            out[i][2 * l] = y;
        }
    return out;
}

TarrayDD booksteincoordinates(const TarrayDD& data, int R, int C, const TStringList& rownames) {
    if (C < 6) throw StelkError("At least six columns (three landmarks) must be selected");
    const int k = C / 2;
    TarrayDD out(sz(R), sz(2 * k), 0.0);
    for (int i = 1; i <= R; ++i) {
        const double x1 = data[i][1], y1 = data[i][2];
        const double dx = data[i][3] - x1, dy = data[i][4] - y1;
        const double u = dx * dx + dy * dy;
        if (!(u > 0))
            throw StelkError("The first two landmarks of row " + rowof(rownames, i) +
                             " coincide, so they give no baseline; nothing was changed");
        for (int l = 1; l <= k; ++l) {
            const double x = data[i][2 * l - 1] - x1, y = data[i][2 * l] - y1;
            out[i][2 * l - 1] = (dx * x + dy * y) / u;
            out[i][2 * l] = (dx * y - dy * x) / u;
        }
    }
    return out;
}

}  // namespace stelk
