/*
 * Designs linear-phase FIR filters by the Parks-McClellan method, a Remez exchange on a dense
 * frequency grid. remez checks the bands, fills a Remez object and reduces the filter types to one
 * cosine polynomial problem. It then repeats calcparms, calcerror, search and converged in that
 * order, as each relies on what the earlier ones left in the shared arrays. The final response is
 * sampled at multiples of 1 / numtaps, and freqsample turns the samples into taps.
 */
#include "analyses/timeseries/remez.h"

#include <algorithm>
#include <cmath>

#include "numlib/nlmessage.h"

namespace stelk {

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int maxpasses = 80;

// Working state of one design. Grid, D, W and E run in parallel over the grid points: frequency,
// desired value, weight and weighted error. Ext holds r + 1 indices into them, the current
// extremal points. x, y and ad describe the polynomial through those points and are out of date
// once search changes Ext.
struct Remez {
    int r = 0;
    int gridsize = 0;
    std::vector<double> Grid, D, W, E;
    std::vector<int> Ext;
    std::vector<double> x, y, ad;

    // Lays points delf apart over each band. With r = 10, delf is 0.003125 and a band from 0 to
    // 0.1 gets 32 points, the last of which is moved from 0.096875 to the edge 0.1.
    void createdensegrid(int numtaps, int numband, std::vector<double>& bands, const std::vector<double>& des,
                         const std::vector<double>& weight, bool positive) {
        const double delf = 0.5 / (16 * r);
        // The sine factor that remez divides out for antisymmetric filters is 0 at frequency 0, so
        // the first edge is raised. This changes the caller's bands.
        if (!positive && delf > bands[0]) bands[0] = delf;
        int j = 0;
        for (int band = 0; band < numband; ++band) {
            double lowf = bands[static_cast<std::size_t>(2 * band)];
            const double highf = bands[static_cast<std::size_t>(2 * band + 1)];
            const int k = static_cast<int>((highf - lowf) / delf + 0.5);
            for (int i = 0; i < k; ++i) {
                D[static_cast<std::size_t>(j)] = des[static_cast<std::size_t>(band)];
                W[static_cast<std::size_t>(j)] = weight[static_cast<std::size_t>(band)];
                Grid[static_cast<std::size_t>(j)] = lowf;
                lowf += delf;
                ++j;
            }
            Grid[static_cast<std::size_t>(j - 1)] = highf;
        }
        // The size predicted from 32 r times the band widths and the points
        // written here are rounded apart; only written points are used.
        gridsize = std::min(gridsize, j);
        // With an odd number of taps the factor sin(2 pi f) is 0 at 0.5 too, so the last point is
        // drawn back.
        if (!positive && numtaps % 2 == 1 && Grid[static_cast<std::size_t>(gridsize - 1)] > 0.5 - delf)
            Grid[static_cast<std::size_t>(gridsize - 1)] = 0.5 - delf;
    }

    // Spreads the points evenly by index. remez demands gridsize of at least r + 2, which keeps
    // the rounded indices distinct; r = 10 and gridsize 101 give 0, 10, 20 up to 100.
    void initialguess() {
        for (int i = 0; i <= r; ++i) Ext[static_cast<std::size_t>(i)] = i * (gridsize - 1) / r;
    }

    // Finds the abscissas x, the barycentric weights ad and the ordinates y of the polynomial.
    // delta is the deviation for which the weighted error has equal size and alternating sign at
    // the r + 1 points.
    void calcparms() {
        for (int i = 0; i <= r; ++i) x[static_cast<std::size_t>(i)] = std::cos(2 * pi * Grid[static_cast<std::size_t>(Ext[static_cast<std::size_t>(i)])]);
        // The product is taken in interleaved order to keep it in range.
        const int ld = (r - 1) / 15 + 1;
        for (int i = 0; i <= r; ++i) {
            double denom = 1.0;
            const double xi = x[static_cast<std::size_t>(i)];
            for (int j = 0; j < ld; ++j)
                for (int k = j; k <= r; k += ld)
                    if (k != i) denom *= 2.0 * (xi - x[static_cast<std::size_t>(k)]);
            // Keeps ad within 100000 in size and avoids a division by zero.
            if (std::fabs(denom) < 0.00001) denom = 0.00001;
            ad[static_cast<std::size_t>(i)] = 1.0 / denom;
        }
        double numer = 0, denom = 0, sign = 1;
        for (int i = 0; i <= r; ++i) {
            const std::size_t e = static_cast<std::size_t>(Ext[static_cast<std::size_t>(i)]);
            numer += ad[static_cast<std::size_t>(i)] * D[e];
            denom += sign * ad[static_cast<std::size_t>(i)] / W[e];
            sign = -sign;
        }
        const double delta = numer / denom;
        sign = 1;
        for (int i = 0; i <= r; ++i) {
            const std::size_t e = static_cast<std::size_t>(Ext[static_cast<std::size_t>(i)]);
            // Makes W (D - y) equal delta, -delta, delta and so on; a point of weight 10 is missed
            // by a tenth of what weight 1 allows.
            y[static_cast<std::size_t>(i)] = D[e] - sign * delta / W[e];
            sign = -sign;
        }
    }

    // Barycentric interpolation with the values of the last calcparms. At a node the formula would
    // divide by zero, so close to one the stored y is returned.
    double computeA(double freq) const {
        double numer = 0, denom = 0;
        const double xc = std::cos(2 * pi * freq);
        for (int i = 0; i <= r; ++i) {
            double c = xc - x[static_cast<std::size_t>(i)];
            if (std::fabs(c) < 1.0e-7) return y[static_cast<std::size_t>(i)];
            c = ad[static_cast<std::size_t>(i)] / c;
            denom += c;
            numer += c * y[static_cast<std::size_t>(i)];
        }
        return numer / denom;
    }

    void calcerror() {
        for (int i = 0; i < gridsize; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            E[k] = W[k] * (D[k] - computeA(Grid[k]));
        }
    }

    // Collects positive maxima and negative minima of E in grid order, then drops the surplus over
    // r + 1. The order must be kept, as calcparms alternates its sign along Ext.
    void search() {
        std::vector<int> found;
        const std::size_t cap = static_cast<std::size_t>(2 * r + 1);
        auto add = [&](int i) {
            if (found.size() < cap) found.push_back(i);
        };
        auto e = [&](int i) { return E[static_cast<std::size_t>(i)]; };
        if ((e(0) > 0.0 && e(0) > e(1)) || (e(0) < 0.0 && e(0) < e(1))) add(0);
        // The strict comparison on the right makes a flat top count once, at its right end.
        for (int i = 1; i < gridsize - 1; ++i)
            if ((e(i) >= e(i - 1) && e(i) > e(i + 1) && e(i) > 0.0) || (e(i) <= e(i - 1) && e(i) < e(i + 1) && e(i) < 0.0))
                add(i);
        const int j = gridsize - 1;
        if ((e(j) > 0.0 && e(j) > e(j - 1)) || (e(j) < 0.0 && e(j) < e(j - 1))) add(j);

        int k = static_cast<int>(found.size());
        int extra = k - (r + 1);
        auto fe = [&](int m) { return e(found[static_cast<std::size_t>(m)]); };
        // Each turn drops one point. The scan stops at the first neighbours of equal sign and
        // drops the smallest error seen so far: for 0.5, -0.4, 0.3, 0.6 it stops at 0.6 and drops
        // 0.3.
        while (extra > 0) {
            bool up = fe(0) > 0.0;
            int l = 0;
            bool alt = true;
            for (int m = 1; m < k; ++m) {
                if (std::fabs(fe(m)) < std::fabs(fe(l))) l = m;
                if (up && fe(m) < 0.0)
                    up = false;
                else if (!up && fe(m) > 0.0)
                    up = true;
                else {
                    alt = false;
                    break;
                }
            }
            // With one point to spare and signs alternating throughout, dropping an inner point
            // would bring equal signs together, so the smaller end goes.
            if (alt && extra == 1) l = std::fabs(fe(k - 1)) < std::fabs(fe(0)) ? k - 1 : 0;
            found.erase(found.begin() + l);
            --k;
            --extra;
        }
        for (int i = 0; i <= r; ++i) Ext[static_cast<std::size_t>(i)] = i < k ? found[static_cast<std::size_t>(i)] : 0;
    }

    // Compares error sizes at the points search has just chosen: 0.01 and 0.0099995 differ by
    // 0.00005 of the larger and pass.
    bool converged() const {
        double lo = std::fabs(E[static_cast<std::size_t>(Ext[0])]), hi = lo;
        for (int i = 1; i <= r; ++i) {
            const double c = std::fabs(E[static_cast<std::size_t>(Ext[static_cast<std::size_t>(i)])]);
            lo = std::min(lo, c);
            hi = std::max(hi, c);
        }
        return (hi - lo) / hi < 0.0001;
    }
};

// Inverse discrete Fourier transform about the centre M, giving symmetric taps from cosines and
// antisymmetric ones from sines. Each k up to K also stands for its mirror N - k, hence the factor
// 2; N = 20 gives K = 9, N = 21 gives K = 10.
void freqsample(int N, const std::vector<double>& A, std::vector<double>& h, bool positive) {
    const double M = (N - 1) / 2.0;
    const int K = N % 2 == 0 ? N / 2 - 1 : static_cast<int>(M);
    for (int n = 0; n < N; ++n) {
        const double xn = 2 * pi * (n - M) / N;
        double val;
        if (positive) {
            val = A[0];
            for (int k = 1; k <= K; ++k) val += 2 * A[static_cast<std::size_t>(k)] * std::cos(xn * k);
        } else {
            // For even N the sample at frequency 0.5 has no mirror and enters once.
            val = N % 2 == 1 ? 0.0 : A[static_cast<std::size_t>(N / 2)] * std::sin(pi * (n - M));
            for (int k = 1; k <= K; ++k) val += 2 * A[static_cast<std::size_t>(k)] * std::sin(xn * k);
        }
        h[static_cast<std::size_t>(n)] = val / N;
    }
}

}  // namespace

// h is written only at the end, so a StelkError leaves it as it was. False means that the passes
// ran out before convergence; h then holds the taps of the last pass.
bool remez(std::vector<double>& h, int numtaps, int numband, std::vector<double>& bands,
           const std::vector<double>& des, const std::vector<double>& weight, RemezType type) {
    if (numtaps < 3) throw StelkError("A filter needs at least 3 taps");
    const bool positive = type == RemezType::Bandpass;
    Remez z;
    // 21 taps give 11 for Bandpass and 10 otherwise; 20 taps give 10 for each type.
    z.r = numtaps / 2 + (numtaps % 2 == 1 && positive ? 1 : 0);
    const double delf = 0.5 / (16 * z.r);
    int predicted = 0, written = 0;
    for (int b = 0; b < numband; ++b) {
        const double lo = bands[static_cast<std::size_t>(2 * b)], hi = bands[static_cast<std::size_t>(2 * b + 1)];
        if (lo < 0 || lo > 0.5 || hi < 0 || hi > 0.5) throw StelkError("Band edges must lie between 0 and 0.5");
        const int k = static_cast<int>((hi - lo) / delf + 0.5);
        // A band without a grid point would move the previous band's edge.
        if (!(hi > lo) || k < 1) throw StelkError("A band is empty: widen it or use more taps");
        predicted += static_cast<int>(2 * z.r * 16 * (hi - lo) + 0.5);
        written += k;
    }
    if (!positive) --predicted;
    z.gridsize = predicted;
    // createdensegrid writes its points before it cuts gridsize, so the arrays must hold the
    // larger count.
    const std::size_t len = static_cast<std::size_t>(std::max(predicted, written)) + 1;
    z.Grid.assign(len, 0.0);
    z.D.assign(len, 0.0);
    z.W.assign(len, 0.0);
    z.E.assign(len, 0.0);
    const std::size_t rl = static_cast<std::size_t>(z.r) + 1;
    z.Ext.assign(rl, 0);
    z.x.assign(rl, 0.0);
    z.y.assign(rl, 0.0);
    z.ad.assign(rl, 0.0);

    z.createdensegrid(numtaps, numband, bands, des, weight, positive);
    if (z.gridsize < z.r + 2) throw StelkError("A band is empty: widen it or use more taps");
    z.initialguess();
    // Must come before D is divided by c below, which would change the values tested here.
    if (type == RemezType::Differentiator)
        for (int i = 0; i < z.gridsize; ++i)
            if (z.D[static_cast<std::size_t>(i)] > 0.0001) z.W[static_cast<std::size_t>(i)] /= z.Grid[static_cast<std::size_t>(i)];
    // A cosine polynomial problem for every symmetry and parity.
    if (!(positive && numtaps % 2 == 1))
        for (int i = 0; i < z.gridsize; ++i) {
            const double g = z.Grid[static_cast<std::size_t>(i)];
            const double c = positive ? std::cos(pi * g) : numtaps % 2 == 1 ? std::sin(2 * pi * g) : std::sin(pi * g);
            // W (D - c A) equals W c (D / c - A), so the weighted error is unchanged while the
            // exchange fits the plain polynomial A; c is multiplied back when the response is
            // sampled.
            z.D[static_cast<std::size_t>(i)] /= c;
            z.W[static_cast<std::size_t>(i)] *= c;
        }
    bool done = false;
    for (int pass = 0; pass < maxpasses && !done; ++pass) {
        z.calcparms();
        z.calcerror();
        z.search();
        done = z.converged();
    }
    // search has changed Ext since the last fit, so x, y and ad are renewed before computeA is
    // used.
    z.calcparms();
    std::vector<double> A(static_cast<std::size_t>(std::max(numtaps / 2, z.r)) + 1, 0.0);
    for (int i = 0; i <= numtaps / 2; ++i) {
        const double f = static_cast<double>(i) / numtaps;
        const double c = positive ? (numtaps % 2 == 1 ? 1.0 : std::cos(pi * f))
                                  : (numtaps % 2 == 1 ? std::sin(2 * pi * f) : std::sin(pi * f));
        A[static_cast<std::size_t>(i)] = z.computeA(f) * c;
    }
    std::vector<double> taps(static_cast<std::size_t>(numtaps), 0.0);
    freqsample(numtaps, A, taps, positive);
    // An exchange that ran away leaves no filter at all, not merely a poor one.
    for (double v : taps)
        if (!std::isfinite(v)) throw StelkError("The filter could not be designed - another order suggested");
    h = std::move(taps);
    return done;
}

}  // namespace stelk
