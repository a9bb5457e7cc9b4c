/*
 * Turns closed outlines, given as rows of x/y pairs, into Fourier coefficients of their tangent
 * angle along the arc, and draws outlines back from such coefficients. computeHangle drives the
 * forward path: it checks the rows, SUBFIT fits a smooth closed curve to a row and samples its
 * angle, SUBPOS transforms the samples and may normalise the starting point, and HMATCH or HTREE
 * may then shift the starting points to bring the outlines close together. hangleoutline is the
 * way back and solves for the missing frequency 1 so that the curve closes. Arrays count from 1,
 * and column c of a coefficient table holds frequency c + 1. One HangleWork and one HangleFlags
 * serve all rows of a run, so rows are worked through in sequence.
 */
#include "analyses/morphometrics/hangleCompute.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "forms/landmarkcells.h"
#include "numlib/efa.h"
#include "numlib/nlmessage.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double twopi = 2 * std::numbers::pi;

// One element more than n, because indices run from 1 to n and element 0 stays unused.
inline std::size_t sz(int n) { return static_cast<std::size_t>(n) + 1; }

// A damped Newton fit of a segment that has not met its end condition after
// this many rounds is left where it is.
constexpr int fitrounds = 1000;
// A descent of DIST from one start ends after this many steps.
constexpr int diststeps = 10000;
// The closing iteration of a drawn outline gives up after this many rounds.
constexpr int closerounds = 200;
// HMATCH's sweeps only ever bring an outline strictly closer to the mean of
// the others, which cannot go on for ever; rounding could in principle make
// two near-ties alternate, so the sweeps of one stage are bounded.
constexpr int matchsweeps = 1000;

}  // namespace

// The order matters: the place of an item in this list is what computeHangle uses as the
// normalising frequency.
const std::vector<const char*>& hanglestartcaptions() {
    static const std::vector<const char*> captions = {"None",         "2nd harmonic",       "3rd harmonic",
                                                      "4th harmonic", "Match all (Hmatch)", "Match all (Htree)"};
    return captions;
}

const std::vector<int>& hanglesmoothpasses() {
    static const std::vector<int> passes = {0, 1, 5, 10, 20, 30};
    return passes;
}

// Five-point Gauss-Lobatto quadrature moved from [-1, 1] to [0, 1], with an unused element 0 in
// both lists. The weights add up to 1, so a weighted sum is a mean over the segment. GETSPL relies
// on the last node being exactly 1.
const HangleQuadrature& lobatto() {
    static const HangleQuadrature q = [] {
        const double r = std::sqrt(3.0 / 7.0);
        return HangleQuadrature{{0, 0, (1 - r) / 2, 0.5, (1 + r) / 2, 1},
                                {0, 1.0 / 20, 49.0 / 180, 16.0 / 45, 49.0 / 180, 1.0 / 20}};
    }();
    return q;
}

// ---- The rows -------------------------------------------------------------------

void checkhanglerow(const double* v, int n, const std::string& rowname) {
    // v counts from 0, unlike the tables, so callers pass the address of element 1. An odd last
    // value would be ignored here; packhanglerows rejects odd counts before it calls.
    const int pairs = n / 2;
    double dx[3], dy[3];
    int distinct = 0;
    for (int p = 0; p < pairs && distinct < 3; ++p) {
        const double x = v[2 * p], y = v[2 * p + 1];
        bool seen = false;
        for (int k = 0; k < distinct && !seen; ++k) seen = dx[k] == x && dy[k] == y;
        if (!seen) {
            dx[distinct] = x;
            dy[distinct] = y;
            ++distinct;
        }
    }
    if (distinct < 3) throw StelkError("At least three distinct points required, row " + rowname);
    // The steps between the points that the fit keeps (exact repeats of the
    // point before are dropped); a step that underflows to zero or overflows
    // has no direction.
    auto bad = [](double ax, double ay, double bx, double by) {
        // The squares set the limits: a step of 1e-170 squares to zero and one of 1e200 to
        // infinity, although both lengths are representable. The negated comparison also catches
        // NaN.
        const double l = std::sqrt((bx - ax) * (bx - ax) + (by - ay) * (by - ay));
        return !(l > 0) || !std::isfinite(l);
    };
    const double x1 = v[0], y1 = v[1];
    double px = x1, py = y1, perimeter = 0;
    for (int p = 1; p < pairs; ++p) {
        const double x = v[2 * p], y = v[2 * p + 1];
        // Compares with the last point kept, as SUBFIT does, so the steps tested here are the ones
        // that SUBFIT will divide by.
        if (x == px && y == py) continue;
        if (bad(px, py, x, y)) throw StelkError("Outline has zero perimeter, row " + rowname);
        perimeter += std::sqrt((x - px) * (x - px) + (y - py) * (y - py));
        px = x;
        py = y;
    }
    // A row that repeats its first point at the end has no closing step; testing one would reject
    // it for a zero length.
    if (!(px == x1 && py == y1)) {
        if (bad(px, py, x1, y1)) throw StelkError("Outline has zero perimeter, row " + rowname);
        perimeter += std::sqrt((x1 - px) * (x1 - px) + (y1 - py) * (y1 - py));
    }
    if (!(perimeter > 0) || !std::isfinite(perimeter)) throw StelkError("Outline has zero perimeter, row " + rowname);
}

// Copies the selection with the missing cells squeezed out, so each row has its own length in
// Nsthisrow and x/y pairs are formed after the squeeze. With 10 columns and both cells of one
// point missing, n is 8 and the row still passes. The first row that fails a check ends the whole
// call with an exception.
HangleData packhanglerows(const Tmyarray& sel) {
    HangleData d;
    d.Marr = sel.numrows;
    d.Narr = sel.numcolumns;
    if (d.Narr < 8) throw StelkError("At least 8 columns required (four x/y pairs)");
    d.arr = TarrayDD(sz(d.Marr), sz(d.Narr), 0.0);
    d.Nsthisrow = TarrayI(sz(d.Marr), 0);
    for (int i = 1; i <= d.Marr; ++i) {
        d.rownames.push_back(nameof(sel.rownames, i));
        int n = 0;
        for (int j = 1; j <= d.Narr; ++j)
            if (!ismissing(sel.arr[i][j])) d.arr[i][++n] = sel.arr[i][j];
        d.Nsthisrow[i] = n;
        const std::string& name = d.rownames.back();
        if (n < 8) throw StelkError("At least 8 columns required (four x/y pairs), row" + name);
        if (n % 2 != 0) throw StelkError("Even number of columns required (x/y pairs), row" + name);
        checkhanglerow(&d.arr[i][1], n, name);
    }
    return d;
}

// ---- One outline ----------------------------------------------------------------------

void SUBADJ(int passes, int NM, int N, TarrayD& XVAL, TarrayD& YVAL, TarrayD& XADJ, TarrayD& YADJ) {
    // In one pass a point becomes half itself plus a quarter of each neighbour: 4 between two
    // zeros becomes 2. The new values go to XADJ and YADJ first, so that every point is averaged
    // from the old positions of its neighbours.
    double *X = XVAL.data(), *Y = YVAL.data(), *XA = XADJ.data(), *YA = YADJ.data();
    for (int pass = 0; pass < passes; ++pass) {
        for (int j = 1; j <= NM; ++j) {
            // Point N repeats point 1, so the neighbour before point 1 is NM, while the one after
            // NM can be read from N directly.
            const int before = j == 1 ? NM : j - 1, after = j + 1;
            const double mx = (X[before] + X[after]) / 2, my = (Y[before] + Y[after]) / 2;
            XA[j] = (X[j] + mx) / 2;
            YA[j] = (Y[j] + my) / 2;
        }
        for (int j = 1; j <= NM; ++j) {
            X[j] = XA[j];
            Y[j] = YA[j];
        }
        // Point 1 has moved, so its copy must follow before the next pass reads it as the
        // neighbour of NM.
        X[N] = X[1];
        Y[N] = Y[1];
    }
}

// Finds the bend DDA for which a segment leaving at angle A0 and arriving at A1 ends on its chord.
// Along the segment the angle is the line from A0 to A1 less DDA * t(1 - t)/2. DS comes in as the
// chord length and goes out as the arc length. A false result means the rounds ran out; DDA and DS
// then hold the last state reached.
bool FITSPL(double A0, double A1, double AMEAN, double& DDA, double& DS, const HangleQuadrature& q) {
    const double a0 = A0 - AMEAN, a1 = A1 - AMEAN;
    // The exact answer for small angles: the mean of the angle is (a0 + a1)/2 - DDA/12, which
    // vanishes at this value. It is the start for Newton's method.
    DDA = 6 * (a0 + a1);
    bool ended = false;
    double C = 0;
    for (int round = 0;; ++round) {
        double S = 0, D = 0;
        C = 0;
        for (int i = 1; i <= 5; ++i) {
            const double t = q.POS[i], g = t * (1 - t) / 2;
            const double a = a0 * (1 - t) + a1 * t - DDA * g;
            S += q.W[i] * std::sin(a);
            D += q.W[i] * g * std::cos(a);
            C += q.W[i] * std::cos(a);
        }
        // D is now the derivative of S with respect to DDA, since raising DDA lowers the angle by
        // g.
        D = -D;
        // The segment ends on its chord line when the integral of the sine
        // vanishes.
        if (1 + S * S == 1) {
            // The test holds once S * S is lost in rounding against 1, that is for S below about
            // 1e-8 in size.
            ended = true;
            break;
        }
        // Leaves before DDA changes again, so that C still belongs to the DDA handed back.
        if (round == fitrounds) break;
        // Shortens the Newton step when S is large against the square of its slope. On a nearly
        // straight segment D is about -1/12, so steps are taken in full until S exceeds about
        // 0.86.
        const double f = std::min(1.0, 124 * D * D / std::fabs(S));
        DDA = DDA - f * S / D;
    }
    // C is the mean cosine to the chord, so chord = arc * C: a chord of 9 with C = 0.9 gives an
    // arc of 10.
    DS = DS / C;
    return ended;
}

// Point and tangent at the fraction T of a fitted segment. The quadrature nodes are squeezed into
// [0, T], the displacement is summed along and across the chord, and then turned by AMEAN and
// added to the start point. DS must be the arc length left by FITSPL. T = 0 gives back A0 and T =
// 1 gives A1.
void GETSPL(double T, double& A, double& X, double& Y, double X0, double Y0, double A0, double A1, double AMEAN,
            double DDA, double DS, const HangleQuadrature& q) {
    const double a0 = A0 - AMEAN, a1 = A1 - AMEAN;
    double SC = 0, SS = 0, a = 0;
    for (int i = 1; i <= 5; ++i) {
        const double f = T * q.POS[i], g = f * (1 - f) / 2;
        a = a0 * (1 - f) + a1 * f - DDA * g;
        SC += q.W[i] * std::cos(a);
        SS += q.W[i] * std::sin(a);
    }
    const double l = DS * SC * T, e = DS * SS * T;
    const double cm = std::cos(AMEAN), sm = std::sin(AMEAN);
    X = X0 + l * cm - e * sm;
    Y = Y0 + l * sm + e * cm;
    // The last node is the end of the partial segment.
    A = AMEAN + a;
}

// Fits one row and leaves the result in w: AOUT[1..NFFT] holds the tangent angle at equal arc
// steps from the first point, K0 the number of turns. values counts from 0. The row must have
// passed checkhanglerow, since segment lengths are divided by here. The buffers are set up anew on
// entry, so nothing carries over from the row before.
void SUBFIT(const double* values, int Narrthis, const std::string& rowname, int NADJ, int NFFT, HangleWork& w,
            HangleFlags& flags, const HangleHooks& hooks) {
    const HangleQuadrature& q = lobatto();
    // Room for all the pairs, the closing copy of the first point and the unused element 0.
    const std::size_t len = static_cast<std::size_t>(Narrthis / 2 + 2);
    for (TarrayD* a : {&w.XVAL, &w.YVAL, &w.DSVAL, &w.AMEAN, &w.AVAL, &w.DDA, &w.SVAL, &w.XADJ, &w.YADJ})
        a->setlength(len, 0.0);
    w.AOUT.setlength(sz(NFFT), 0.0);
    double *X = w.XVAL.data(), *Y = w.YVAL.data();

    // N is the slot to fill next. A repeated point leaves N where it is, so the next point, or the
    // closing copy, overwrites it.
    int N = 1;
    for (int p = 0; p < Narrthis / 2; ++p) {
        X[N] = values[2 * p];
        Y[N] = values[2 * p + 1];
        if (N > 1 && X[N] == X[N - 1] && Y[N] == Y[N - 1]) {
            if (!flags.duplicatewarning) {
                hooks.say("Warning: Have discarded duplicate of point");
                flags.duplicatewarning = true;
            }
        } else {
            ++N;
        }
    }
    X[N] = X[1];
    Y[N] = Y[1];
    // For the four pairs (0,0) (1,0) (1,1) (0,0), N is 5 here and becomes 4, which already holds
    // the closing copy, and NM becomes 3. Keeping the repeat would make a segment of length zero.
    if (X[N - 1] == X[1] && Y[N - 1] == Y[1]) {
        // The row closes itself; its own repeat of the first point goes.
        --N;
        hooks.say("Warning: Have discarded duplicate of point");
    }
    const int NM = N - 1;
    w.N = N;
    w.NM = NM;

    if (NADJ > 0) {
        const double ratio = static_cast<double>(NM) / NFFT;
        // Outlines with many more points than samples are smoothed more: with NM twice NFFT the
        // ratio is 2, so at least 8 passes are made even if NADJ is 5. With NADJ = 0 there is no
        // smoothing at all.
        const int passes = std::max(NADJ, static_cast<int>(std::trunc(2 * ratio * ratio)));
        SUBADJ(passes, NM, N, w.XVAL, w.YVAL, w.XADJ, w.YADJ);
    }

    double *DSV = w.DSVAL.data(), *AM = w.AMEAN.data(), *AV = w.AVAL.data(), *DDA = w.DDA.data(),
           *SV = w.SVAL.data();
    {
        // Segment j ends at point j. Segment 1 is the closing one, from NM to 1, and comes again
        // as segment N, one full turn later.
        const double dx = X[1] - X[NM], dy = Y[1] - Y[NM];
        DSV[1] = std::sqrt(dx * dx + dy * dy);
        AM[1] = std::atan2(dy, dx);
    }
    double ux = (X[1] - X[NM]) / DSV[1], uy = (Y[1] - Y[NM]) / DSV[1];
    for (int j = 2; j <= N; ++j) {
        const int p = j - 1;
        const double dx = X[j] - X[p], dy = Y[j] - Y[p];
        DSV[j] = std::sqrt(dx * dx + dy * dy);
        const double vx = dx / DSV[j], vy = dy / DSV[j];
        const double c = ux * vx + uy * vy, s = ux * vy - uy * vx;
        if (c < 0 && !flags.exceededwarning) {
            hooks.say("Warning: Angle between segments exceeds 90 degrees, row " + rowname);
            flags.exceededwarning = true;
        }
        // The turn is taken between unit vectors and added to the running angle, so AM never jumps
        // by a full circle. For an anticlockwise unit square starting at (0,0), AM runs -pi/2, 0,
        // pi/2, pi, 3pi/2.
        const double t = std::atan2(s, c);
        AM[j] = AM[p] + t;
        // The tangent of the circle through the point and its two neighbours,
        // kept within a right angle of both segments.
        double a = AM[p] + t / 2 + std::atan(std::tan(t / 2) * (DSV[p] - DSV[j]) / (DSV[p] + DSV[j]));
        // With equal segment lengths the arctangent above is zero and the tangent halves the turn;
        // otherwise it leans towards the shorter segment. For a right-angle turn with lengths 3
        // and 1 it lies 0.785 + 0.464 = 1.249 past the first segment.
        a = std::max(a, std::max(AM[p], AM[j]) - pi / 2);
        a = std::min(a, std::min(AM[p], AM[j]) + pi / 2);
        AV[p] = a;
        ux = vx;
        uy = vy;
    }
    // Point N is point 1 again, so its tangent is the same direction with the whole turning of the
    // outline added.
    AV[N] = AV[1] + (AM[N] - AM[1]);

    SV[1] = 0;
    for (int j = 2; j <= N; ++j) {
        // FITSPL stands first in the condition so that it runs for every segment, even once the
        // warning has been given. It replaces the chord in DSV[j] by the arc length, so the
        // tangents above, which need chords, must be finished before this loop. DDA is filed under
        // the start point of a segment, DSV and AM under its end point.
        if (!FITSPL(AV[j - 1], AV[j], AM[j], DDA[j - 1], DSV[j], q) && !flags.cappedwarning) {
            hooks.say("Warning: Spline fit did not converge, row " + rowname);
            flags.cappedwarning = true;
        }
        SV[j] = SV[j - 1] + DSV[j];
    }

    const double L = SV[N];
    double* AOUT = w.AOUT.data();
    int k = 2;
    for (int p = 1; p <= NFFT; ++p) {
        // s only grows, so k moves forward and never has to search from the start. The last sample
        // lies one step short of L, where the outline would repeat its first point.
        const double s = L / NFFT * (p - 1);
        while (k < N && s >= SV[k]) ++k;
        const int m = k - 1;
        double A = 0, XX = 0, YY = 0;
        GETSPL((s - SV[m]) / DSV[k], A, XX, YY, X[m], Y[m], AV[m], AV[k], AM[k], DDA[m], DSV[k], q);
        AOUT[p] = A;
    }

    // A simple loop gives 1 when anticlockwise and -1 when clockwise; a figure of eight gives 0. A
    // value that is not finite must not reach lround, so it counts as 0.
    const double turns = (AV[N] - AV[1]) / twopi;
    w.K0 = std::isfinite(turns) ? static_cast<int>(std::lround(turns)) : 0;
    // This is a message only: the row still gets its samples and goes on to the transform.
    if (std::abs(w.K0) != 1) hooks.say("Error: Approach will fail as this is not a simple loop");
    // Clockwise outlines are analysed as their mirror images.
    if (w.K0 == -1)
        for (int p = 1; p <= NFFT; ++p) AOUT[p] = -AOUT[p];
}

// Works through magnitude and angle. The angle from atan2 may differ from the caller's by full
// circles, which makes no difference for whole powers.
void complexpow(double cre, double cim, int expo, double& outre, double& outim) {
    const double q = std::sqrt(cre * cre + cim * cim), w = std::atan2(cim, cre);
    const double r = std::pow(q, expo);
    outre = r * std::cos(expo * w);
    outim = r * std::sin(expo * w);
}

// Fourier coefficients of the angle's departure from a circle; position p holds frequency p - 1.
// Taking off the steady rise of one turn leaves a periodic series, which is why SUBFIT must first
// have made clockwise outlines anticlockwise. INDEX 0 keeps the starting point; a positive INDEX
// moves it until that frequency has a fixed phase.
void SUBPOS(int INDEX, int /*NCOEFF*/, int NFFT, const TarrayD& AOUT, TarrayD& DOUTre, TarrayD& DOUTim, TarrayD& DEQV,
            const HangleHooks& hooks) {
    DOUTre.setlength(sz(NFFT), 0.0);
    DOUTim.setlength(sz(NFFT), 0.0);
    DEQV.setlength(sz(2 * NFFT), 0.0);
    double *re = DOUTre.data(), *im = DOUTim.data(), *dq = DEQV.data();
    for (int p = 1; p <= NFFT; ++p) {
        // The tangent angle less that of a circle.
        re[p] = AOUT[p] - twopi / NFFT * (p - 1);
        im[p] = 0;
        dq[2 * p - 1] = re[p];
        dq[2 * p] = im[p];
    }
    // DEQV holds real and imaginary parts in turn, at 2p - 1 and 2p. The factor 1/NFFT is applied
    // here, and hangleoutline accordingly applies none on the way back.
    realfftangle(DEQV, NFFT, -1);
    const double scale = 1.0 / NFFT;
    for (int p = 1; p <= NFFT; ++p) {
        re[p] = dq[2 * p - 1] * scale;
        im[p] = dq[2 * p] * scale;
    }
    if (INDEX <= 0) return;
    const double Dre = re[INDEX + 1], Dim = im[INDEX + 1];
    // A zero coefficient has no phase to normalise on, so the row keeps its scaled but unturned
    // coefficients.
    if (Dre == 0 && Dim == 0) {
        hooks.say("Warning: Have kept initital starting point because coefficient to be used iz zero");
        return;
    }
    // Moves the start so that the chosen coefficient points straight down
    // the imaginary axis.
    const double r = std::atan2(-Dre, -Dim) / INDEX;
    // Moving the start by r multiplies frequency f by e^(i f r). For INDEX 2 and a coefficient of
    // 1, the arctangent is -pi/2, r is -pi/4, and the coefficient becomes -i.
    const double cr = std::cos(r), sr = std::sin(r);
    // The fixed bound reaches position 512, so NFFT must be at least 512 whenever INDEX is
    // positive.
    for (int f = 2; f <= 511; ++f) {
        double er = 0, ei = 0;
        complexpow(cr, sr, f, er, ei);
        const double a = re[f + 1], b = im[f + 1];
        re[f + 1] = a * er - b * ei;
        im[f + 1] = a * ei + b * er;
    }
}

// ---- Matching -------------------------------------------------------------------------

namespace {

// z * e^(i k a) with the power by complexpow.
inline void turn(double zr, double zi, double ca, double sa, int k, double& outr, double& outi) {
    double er = 0, ei = 0;
    complexpow(ca, sa, k, er, ei);
    outr = zr * er - zi * ei;
    outi = zr * ei + zi * er;
}

}  // namespace

// Shifts the starting points by whole sample steps so that each outline lies near the mean of the
// others. Outlines join one at a time; after each joins, all those present are swept until no
// single step brings one closer. This finds a local optimum that depends on the row order. The
// turned coefficients replace the input; fewer than two outlines are left as they are.
void HMATCH(int NFFT, int NCOEFF, int Nr, TarrayDD& coeffsre, TarrayDD& coeffsim, const HangleHooks& hooks) {
    const int K = NCOEFF - 2;  // positions 3..NCOEFF, frequencies 2..NCOEFF - 1
    if (Nr < 2 || K < 1) return;
    const double q = twopi / NFFT;
    const std::size_t stride = static_cast<std::size_t>(K);
    // Input and current (turned) coefficients, outline by outline.
    std::vector<double> Or(sz(Nr) * stride), Oi(Or.size()), Rr(Or.size()), Ri(Or.size());
    for (int x = 1; x <= Nr; ++x)
        for (int c = 1; c <= K; ++c) {
            const std::size_t at = static_cast<std::size_t>(x) * stride + static_cast<std::size_t>(c - 1);
            Rr[at] = Or[at] = coeffsre[x][c];
            Ri[at] = Oi[at] = coeffsim[x][c];
        }
    std::vector<int> s(sz(Nr), 0);
    // Turns from the input coefficients by the total shift, not from the current ones, so rounding
    // does not build up over many steps.
    auto moved = [&](int x, int shift, double* outr, double* outi) {
        const double a = q * shift, ca = std::cos(a), sa = std::sin(a);
        const std::size_t base = static_cast<std::size_t>(x) * stride;
        for (int c = 1; c <= K; ++c)
            turn(Or[base + c - 1], Oi[base + c - 1], ca, sa, c + 1, outr[c - 1], outi[c - 1]);
    };
    auto setcurrent = [&](int x) {
        const std::size_t base = static_cast<std::size_t>(x) * stride;
        moved(x, s[x], &Rr[base], &Ri[base]);
    };
    std::vector<double> Mr(stride), Mi(stride), tr(stride), ti(stride);
    auto distance = [&](const double* zr, const double* zi) {
        double d = 0;
        for (std::size_t c = 0; c < stride; ++c) {
            const double er = zr[c] - Mr[c], ei = zi[c] - Mi[c];
            d += er * er + ei * ei;
        }
        return d;
    };

    for (int n = 2; n <= Nr; ++n) {
        const double inv = 1.0 / (n - 1);
        bool changed = true;
        for (int sweep = 0; changed && sweep < matchsweeps; ++sweep) {
            changed = false;
            for (int c = n; c >= 1; --c) {
                // The mean of the others, fixed while c moves.
                for (std::size_t i = 0; i < stride; ++i) {
                    hooks.run();
                    double sr = 0, si = 0;
                    for (int x = 1; x <= n; ++x)
                        if (x != c) {
                            sr += Rr[static_cast<std::size_t>(x) * stride + i];
                            si += Ri[static_cast<std::size_t>(x) * stride + i];
                        }
                    Mr[i] = inv * sr;
                    Mi[i] = inv * si;
                }
                const std::size_t base = static_cast<std::size_t>(c) * stride;
                double d0 = distance(&Rr[base], &Ri[base]);
                // Walks backwards while that helps, then forwards. If the distance is 7 at the
                // current shift and 5, 4, 6 at the next three backward steps, the walk stops after
                // two, at 4. The forward trial then meets the 5 just left and stops at once.
                for (int dir : {-1, 1})
                    for (;;) {
                        moved(c, s[c] + dir, tr.data(), ti.data());
                        const double d = distance(tr.data(), ti.data());
                        // Ties stop the walk too; accepting them could let an outline wander
                        // without end.
                        if (!(d < d0)) break;
                        s[c] += dir;
                        d0 = d;
                        std::copy(tr.begin(), tr.end(), Rr.begin() + static_cast<std::ptrdiff_t>(base));
                        std::copy(ti.begin(), ti.end(), Ri.begin() + static_cast<std::ptrdiff_t>(base));
                        changed = true;
                    }
            }
        }
        // Recentred on the mean shift, rounded towards zero.
        int sum = 0;
        for (int x = 1; x <= n; ++x) sum += s[x];
        // Shifts 2, 3, 3 have sum 8 and mean 2, and become 0, 1, 1. Taking the same amount from
        // all leaves the distances between the outlines unchanged apart from rounding.
        const int mean = sum / n;
        if (mean != 0)
            for (int x = 1; x <= n; ++x) {
                s[x] -= mean;
                setcurrent(x);
            }
    }
    for (int x = 1; x <= Nr; ++x) {
        hooks.run();
        moved(x, s[x], tr.data(), ti.data());
        for (int c = 1; c <= K; ++c) {
            coeffsre[x][c] = tr[c - 1];
            coeffsim[x][c] = ti[c - 1];
        }
    }
}

// Finds the angle SMIN by which outline inj must be turned to lie closest to outline ini, and the
// distance DMIN left between them. Unlike HMATCH it is not tied to whole sample steps. It descends
// from evenly spread starts and keeps the best end. The tables are indexed by position first, then
// by outline.
void DIST(int IMAX, int ini, int inj, const TarrayDD& Cre, const TarrayDD& Cim, double& DMIN, double& SMIN) {
    const int K = IMAX - 2;  // positions 3..IMAX, frequencies k = 2..IMAX - 1
    std::vector<double> Ar(static_cast<std::size_t>(K)), Ai(Ar.size()), Br(Ar.size()), Bi(Ar.size());
    // M3 bounds the size of the third derivative of the squared distance for every angle; the step
    // length below depends on it.
    double M3 = 0;
    for (int i = 3; i <= IMAX; ++i) {
        const std::size_t c = static_cast<std::size_t>(i - 3);
        Ar[c] = Cre[i][ini];
        Ai[c] = Cim[i][ini];
        Br[c] = Cre[i][inj];
        Bi[c] = Cim[i][inj];
        const double k = i - 1;
        M3 += 2 * std::sqrt(Ar[c] * Ar[c] + Ai[c] * Ai[c]) * std::sqrt(Br[c] * Br[c] + Bi[c] * Bi[c]) * k * k * k;
    }
    // The derivatives of D(a)^2 and D(a)^2 itself. The powers e^(i k a) come
    // from e^(i a) by multiplication: the descents evaluate them millions of
    // times, and the product differs from the power by rounding only.
    auto evaluate = [&](double a, double& f1, double& f2, double& D2) {
        const double ca = std::cos(a), sa = std::sin(a);
        double pr = ca * ca - sa * sa, pi_ = 2 * ca * sa;  // e^(2 i a)
        f1 = f2 = D2 = 0;
        for (std::size_t c = 0; c < Ar.size(); ++c) {
            const double k = static_cast<double>(c) + 2;
            const double Rr = Br[c] * pr - Bi[c] * pi_, Ri = Br[c] * pi_ + Bi[c] * pr;
            f1 += 2 * k * (Ar[c] * Ri - Ai[c] * Rr);
            f2 += 2 * k * k * (Ar[c] * Rr + Ai[c] * Ri);
            const double er = Ar[c] - Rr, ei = Ai[c] - Ri;
            D2 += er * er + ei * ei;
            const double nr = pr * ca - pi_ * sa;
            pi_ = pr * sa + pi_ * ca;
            pr = nr;
        }
    };
    // The squared distance has frequencies up to IMAX - 1, so it can have several minima and one
    // descent is not enough. For IMAX = 4 there are 7 starts, 2 pi/7 apart.
    const int starts = 2 * IMAX - 1;
    for (int j = 0; j < starts; ++j) {
        double a = j * pi / (IMAX - 0.5);
        int prevsign = 0;
        double f1 = 0, f2 = 0, D2 = 0;
        for (int step = 0;; ++step) {
            evaluate(a, f1, f2, D2);
            if (f1 == 0 || step == diststeps) break;
            // The longest step for which M3 guarantees that the slope cannot change sign, so a
            // descent approaches the nearest minimum from one side without jumping over it. With
            // f1 = -1, f2 = 0 and M3 = 2, qq is 2 and h is 1, where the bound -1 + M3 * h * h / 2
            // reaches zero. The two forms avoid subtracting nearly equal numbers.
            const double qq = std::fabs(f2) + std::sqrt(2 * std::fabs(f1) * M3 + f2 * f2);
            const double h = f2 >= 0 ? -2 * f1 / qq : (f1 < 0 ? qq / M3 : -qq / M3);
            const int sign = f1 < 0 ? -1 : 1;
            const double t = a + h;
            // Ends when the step is too small to change a, or when rounding has carried it past
            // the minimum and the slope has turned. D2 belongs to the a that is kept.
            if ((sign == -1 && t <= a) || (sign == 1 && t >= a) || sign == -prevsign) break;
            a = t;
            prevsign = sign;
        }
        const double D = std::sqrt(D2);
        // The first start sets DMIN and SMIN whatever the caller left in them; on a tie the
        // earlier start stays.
        if (j == 0 || D < DMIN) {
            DMIN = D;
            SMIN = a;
        }
    }
    // A turn of 3 pi/2 becomes the equivalent -pi/2, the shorter way round.
    if (SMIN > pi) SMIN -= twopi;
}

// Turns both outlines and writes their weighted mean over column ini. Column inj keeps its old
// values, so the caller must stop using it.
void CMEAN(int IMAX, int ini, int inj, TarrayDD& Cre, TarrayDD& Cim, double FI, double FJ, double SI, double SJ) {
    const double ci = std::cos(SI), si = std::sin(SI), cj = std::cos(SJ), sj = std::sin(SJ);
    for (int i = 3; i <= IMAX; ++i) {
        double ar = 0, ai = 0, br = 0, bi = 0;
        turn(Cre[i][ini], Cim[i][ini], ci, si, i - 1, ar, ai);
        turn(Cre[i][inj], Cim[i][inj], cj, sj, i - 1, br, bi);
        Cre[i][ini] = FI * ar + FJ * br;
        Cim[i][ini] = FI * ai + FJ * bi;
    }
}

// Matches by a tree: the closest two clusters are merged into their consensus until one is left.
// Each merge turns the two towards each other, and a[x] gathers the total turn of outline x. Cre
// and Cim hold the changing consensus outlines, Ore and Oim the input. If merges is given, it
// receives the pairs in order, the surviving number first and always the smaller.
void HTREE(int /*NFFT*/, int NCOEFF, int Nr, TarrayDD& coeffsre, TarrayDD& coeffsim, const HangleHooks& hooks,
           std::vector<std::pair<int, int>>* merges) {
    if (Nr < 2) return;
    // Transposed: [position][outline], position i frequency i - 1.
    TarrayDD Ore(sz(NCOEFF), sz(Nr), 0.0), Oim(Ore), Cre, Cim;
    for (int x = 1; x <= Nr; ++x)
        for (int i = 3; i <= NCOEFF; ++i) {
            Ore[i][x] = coeffsre[x][i - 2];
            Oim[i][x] = coeffsim[x][i - 2];
        }
    Cre = Ore;
    Cim = Oim;
    std::vector<double> a(sz(Nr), 0.0);
    std::vector<int> cluster(sz(Nr)), size(sz(Nr), 1);
    for (int x = 1; x <= Nr; ++x) cluster[static_cast<std::size_t>(x)] = x;
    // The pairs k < m packed column by column: (1, 2), (1, 3), (2, 3), ...
    const std::size_t npairs = static_cast<std::size_t>(Nr) * static_cast<std::size_t>(Nr - 1) / 2;
    std::vector<double> dd(npairs), ss(npairs);
    // Needs k < m. Pairs (1,2), (1,3), (2,3) land at 0, 1, 2.
    auto at = [](int k, int m) {
        return static_cast<std::size_t>(m - 1) * static_cast<std::size_t>(m - 2) / 2 + static_cast<std::size_t>(k - 1);
    };
    auto measure = [&](int k, int m) { DIST(NCOEFF, k, m, Cre, Cim, dd[at(k, m)], ss[at(k, m)]); };

    int bk = 1, bm = 2;
    measure(1, 2);
    double best = dd[at(1, 2)];
    // Each distance is a search of its own: with thousands of outlines the
    // event loop gets its turn between runs of distances, not of rows.
    int measured = 0;
    auto measurerun = [&](int k, int m) {
        measure(k, m);
        if (++measured % 32 == 0) hooks.run();
    };
    for (int m = 3; m <= Nr; ++m) {
        for (int k = 1; k < m; ++k) {
            measurerun(k, m);
            // On a tie the later pair wins; the search after each merge follows the same rule.
            if (dd[at(k, m)] <= best) {
                best = dd[at(k, m)];
                bk = k;
                bm = m;
            }
        }
    }
    for (int merge = 1; merge < Nr; ++merge) {
        hooks.run();
        const int k = bk, m = bm;
        const double S = ss[at(k, m)];
        const double nk = size[static_cast<std::size_t>(k)], nm = size[static_cast<std::size_t>(m)];
        // The turn S is shared out so that the larger cluster moves less. Sizes 3 and 1 with S =
        // 0.4 give SI = -0.1 and SJ = 0.3: they differ by S, and their size-weighted sum is zero.
        const double FI = nk / (nk + nm), FJ = nm / (nk + nm), SI = -FJ * S, SJ = FI * S;
        CMEAN(NCOEFF, k, m, Cre, Cim, FI, FJ, SI, SJ);
        size[static_cast<std::size_t>(k)] += size[static_cast<std::size_t>(m)];
        // Size 0 marks a cluster as absorbed, and the searches below skip it.
        size[static_cast<std::size_t>(m)] = 0;
        for (int x = 1; x <= Nr; ++x) {
            int& cx = cluster[static_cast<std::size_t>(x)];
            if (cx == k) {
                a[static_cast<std::size_t>(x)] += SI;
            } else if (cx == m) {
                a[static_cast<std::size_t>(x)] += SJ;
                cx = k;
            }
        }
        if (merges) merges->emplace_back(k, m);
        // The next pair: only the pairs of the new consensus change.
        bool found = false;
        for (int m2 = 2; m2 <= Nr; ++m2) {
            if (size[static_cast<std::size_t>(m2)] == 0) continue;
            for (int k2 = 1; k2 < m2; ++k2) {
                if (size[static_cast<std::size_t>(k2)] == 0) continue;
                if (k2 == k || m2 == k) measurerun(k2, m2);
                // The old best belongs to a pair that is gone, so the first live pair is taken
                // without comparing. Other pairs reuse their stored distances. After the last
                // merge no pair is left and the outer loop ends.
                if (!found || dd[at(k2, m2)] <= best) {
                    found = true;
                    best = dd[at(k2, m2)];
                    bk = k2;
                    bm = m2;
                }
            }
        }
    }
    // The input coefficients are turned once by the gathered angle, which keeps the rounding of
    // the many merges out of the result.
    for (int x = 1; x <= Nr; ++x) {
        hooks.run();
        const double ax = a[static_cast<std::size_t>(x)], ca = std::cos(ax), sa = std::sin(ax);
        for (int i = 3; i <= NCOEFF; ++i)
            turn(Ore[i][x], Oim[i][x], ca, sa, i - 1, coeffsre[x][i - 2], coeffsim[x][i - 2]);
    }
}

// ---- The whole computation ---------------------------------------------------------

HangleResult computeHangle(const HangleData& data, const HangleOptions& options, const HangleHooks& hooks) {
    // All rows are checked before any is fitted, so a bad row raises its error before work is
    // spent on the others.
    const int M = data.Marr;
    for (int r = 1; r <= M; ++r)
        checkhanglerow(&data.arr[r][1], data.Nsthisrow[r], nameof(data.rownames, r));
    // "Match all (Hmatch)" starts from the raw coefficients; the other items
    // name the normalising frequency by their place in the list, so that
    // "Match all (Htree)" normalises on frequency 5 before matching.
    const int INDEX = options.start == HangleStart::Hmatch ? 0 : static_cast<int>(options.start);
    HangleResult res;
    res.Marr = M;
    res.outcoeffsre = TarrayDD(sz(M), sz(hangleNFREQ), 0.0);
    res.outcoeffsim = res.outcoeffsre;
    // Shared by all rows, so each of the warnings it guards is given at most once in a run.
    HangleFlags flags;
    HangleWork w;
    TarrayD DOUTre, DOUTim, DEQV;
    for (int r = 1; r <= M; ++r) {
        hooks.run();
        SUBFIT(&data.arr[r][1], data.Nsthisrow[r], nameof(data.rownames, r), options.nadj, hangleNFFT, w, flags,
               hooks);
        SUBPOS(INDEX, hangleNCOEFF, hangleNFFT, w.AOUT, DOUTre, DOUTim, DEQV, hooks);
        for (int c = 1; c <= hangleNFREQ; ++c) {
            // Column 1 is position 3, frequency 2. Frequency 0 merely records how the outline is
            // oriented, and frequency 1 is recovered by hangleoutline from the closing condition.
            res.outcoeffsre[r][c] = DOUTre[c + 2];
            res.outcoeffsim[r][c] = DOUTim[c + 2];
        }
    }
    if (options.start == HangleStart::Hmatch)
        HMATCH(hangleNFFT, hangleNCOEFF, M, res.outcoeffsre, res.outcoeffsim, hooks);
    else if (options.start == HangleStart::Htree)
        HTREE(hangleNFFT, hangleNCOEFF, M, res.outcoeffsre, res.outcoeffsim, hooks);
    return res;
}

// ---- Drawing an outline back ------------------------------------------------------------

HangleDraw hangleoutline(const double* re, const double* im, int modes, TarrayD& x, TarrayD& y) {
    // Rebuilds an outline of perimeter 2 pi from the first modes coefficients; re[0] and im[0]
    // belong to frequency 2. Newton's method finds the frequency 1 part that makes the curve
    // close. x and y are written only when the result is Drawn. With modes = 0 the outline is a
    // circle.
    constexpr int n = hangleNFFT;
    TarrayD data(sz(2 * n), 0.0);
    modes = std::clamp(modes, 0, hangleNFREQ);
    for (int f = 2; f <= modes + 1; ++f) {
        const double cr = re[f - 2], ci = im[f - 2];
        data[static_cast<std::size_t>(2 * (f + 1) - 1)] = cr;
        data[static_cast<std::size_t>(2 * (f + 1))] = ci;
        // The conjugate goes to the mirrored frequency n - f, which makes the transformed angles
        // real.
        data[static_cast<std::size_t>(2 * (n + 1 - f) - 1)] = cr;
        data[static_cast<std::size_t>(2 * (n + 1 - f))] = -ci;
    }
    realfftangle(data, n, 1);
    std::vector<double> phi(n + 2), C(n + 2), S(n + 2);
    for (int p = 1; p <= n; ++p) {
        const double t = twopi * (p - 1) / n;
        phi[static_cast<std::size_t>(p)] = data[static_cast<std::size_t>(2 * p - 1)] + t;
        C[static_cast<std::size_t>(p)] = std::cos(t);
        S[static_cast<std::size_t>(p)] = std::sin(t);
    }
    phi[n + 1] = phi[1] + twopi;
    C[n + 1] = C[1];
    S[n + 1] = S[1];

    std::vector<double> px(n + 2), py(n + 2);
    const double h = twopi / n, H = h / 2;
    bool closed = false;
    for (int round = 0; round <= closerounds; ++round) {
        double Jxa = 0, Jya = 0, Jxb = 0, Jyb = 0;
        px[1] = py[1] = 0;
        for (std::size_t p = 2; p <= static_cast<std::size_t>(n + 1); ++p) {
            // The angle runs linearly between samples, so a step is a circular arc: its chord is h
            // * sin(g)/g long and points along the middle angle. e is the derivative of sin(g)/g;
            // for g = 0 the limits 1 and 0 stand in for the divisions.
            const double g = (phi[p] - phi[p - 1]) / 2;
            double sinc = 1, e = 0;
            if (g != 0) {
                sinc = std::sin(g) / g;
                e = (std::cos(g) - sinc) / g;
            }
            const double mid = (phi[p - 1] + phi[p]) / 2, c = std::cos(mid), s = std::sin(mid);
            px[p] = px[p - 1] + sinc * h * c;
            py[p] = py[p - 1] + sinc * h * s;
            const double dC = C[p] - C[p - 1], sC = C[p - 1] + C[p];
            const double dS = S[p] - S[p - 1], sS = S[p - 1] + S[p];
            // Sums how the end point moves when a times the cosine and b times the sine of the
            // position are added to the angles. H is h/2 because half the difference enters g and
            // half the sum enters the middle angle.
            Jxa += (dC * e * c - sC * sinc * s) * H;
            Jya += (dC * e * s + sC * sinc * c) * H;
            Jxb += (dS * e * c - sS * sinc * s) * H;
            Jyb += (dS * e * s + sS * sinc * c) * H;
        }
        const double X = px[n + 1], Y = py[n + 1];
        // The end has met the start at the origin to within about 1e-8.
        if (X * X + 1 + Y * Y == 1) {
            closed = true;
            break;
        }
        if (round == closerounds) break;
        const double det = Jxa * Jyb - Jya * Jxb;
        if (det == 0) return HangleDraw::Singular;
        const double a = -(X * Jyb - Y * Jxb) / det, b = -(Jxa * Y - Jya * X) / det;
        // Shortens corrections that are large against the remaining gap: a gap of 1 with a = 1 and
        // b = 0 gives f = 1/pi, while a gap of 0.1 with a = 0.1 is corrected in full.
        const double f = std::min(1.0, std::sqrt(X * X + Y * Y) / ((a * a + b * b) * pi + 2 * std::fabs(a * b)));
        // Includes the closing sample, whose C and S equal those of sample 1, so the total turn
        // stays 2 pi.
        for (std::size_t p = 1; p <= static_cast<std::size_t>(n + 1); ++p) phi[p] += f * (a * C[p] + b * S[p]);
    }
    if (!closed) return HangleDraw::NotClosed;
    double mx = 0, my = 0;
    for (int p = 1; p <= n; ++p) {
        mx += px[static_cast<std::size_t>(p)];
        my += py[static_cast<std::size_t>(p)];
    }
    // The mean is over the n samples without the closing copy, which would count the first point
    // twice. The outline is then centred on the origin, and point n + 1 repeats point 1.
    mx /= n;
    my /= n;
    x.setlength(sz(n + 1), 0.0);
    y.setlength(sz(n + 1), 0.0);
    for (int p = 1; p <= n; ++p) {
        x[static_cast<std::size_t>(p)] = px[static_cast<std::size_t>(p)] - mx;
        y[static_cast<std::size_t>(p)] = py[static_cast<std::size_t>(p)] - my;
    }
    x[static_cast<std::size_t>(n + 1)] = x[1];
    y[static_cast<std::size_t>(n + 1)] = y[1];
    return HangleDraw::Drawn;
}

}  // namespace stelk
