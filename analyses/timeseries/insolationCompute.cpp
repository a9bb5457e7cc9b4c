/*
 * Computes tables of insolation against time from an orbital solution held in a text file.
 * TRANSBIN reads the span a run needs into blocks of 100 records in increasing time,
 * telor_firstcall then clears the interpolation state, and Telor delivers the orbital elements at
 * a given time from a window of eight records. insolationrows drives this: it fetches the elements
 * of a chunk of rows one after another, because Telor keeps its window between calls, and then
 * evaluates the insolation formulas for those rows in parallel. Monthly means go through QROMB,
 * which refines with TRAPZD and extrapolates with POLINT, while Telor interpolates with PINT.
 */
#include "analyses/timeseries/insolationCompute.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>

#include "numlib/nlmessage.h"
#include "numlib/parallel.h"

namespace stelk {

namespace {
constexpr double pi = 3.14159265358979323846;
}  // namespace

// ---- Formulas ---------------------------------------------------------------------

double cwj(double wd, double e, double pibar, double eps, double phi) {
    // Distance to the sun in units of the orbit's semi-major axis. The flux varies with its
    // inverse square, so each result below is divided by rho * rho.
    const double rho = (1 - e * e) / (1 + e * std::cos(wd - pibar));
    const double delta = std::asin(std::sin(eps) * std::sin(wd));
    // Latitudes within this distance of the equator have both a sunrise and a sunset. With eps =
    // 0.409 and wd = 90 degrees, delta is about 23.4 degrees and edge about 66.6 degrees.
    const double edge = pi / 2 - std::fabs(delta);
    // The strict bounds keep the product of the two tangents between -1 and 1, so acos gets a
    // valid argument. At the poles, where tan(phi) blows up, the polar branches take over.
    if (-edge < phi && phi < edge) {
        const double H0 = std::acos(-std::tan(phi) * std::tan(delta));
        return solarconstant / (pi * rho * rho) *
               (H0 * std::sin(phi) * std::sin(delta) + std::cos(phi) * std::cos(delta) * std::sin(H0));
    }
    // Polar day: the sun never sets.
    if (phi >= pi / 2 - delta || phi <= -(pi / 2 + delta)) return solarconstant * std::sin(phi) * std::sin(delta) / (rho * rho);
    return 0.0;  // polar night
}

double vraimoy(double hl, double e, double pibar) {
    const double beta = std::sqrt(1 - e * e), v = hl - pibar;
    const double e2 = e * e, e3 = e2 * e;
    return hl - 2 * ((e / 2 + e3 / 8) * (1 + beta) * std::sin(v) - (e2 / 4) * (0.5 + beta) * std::sin(2 * v) +
                     (e3 / 8) * (1.0 / 3 + beta) * std::sin(3 * v));
}

// The equation of the centre, cut after the third power of e, with M the angle from perihelion.
// For e = 0.0167 the leading term 2e lets the two longitudes differ by up to about 0.033 radians,
// or 1.9 degrees; for e = 0 they are equal.
double moyvrai(double hlm, double e, double pibar) {
    const double M = hlm - pibar, e2 = e * e, e3 = e2 * e;
    return hlm + (2 * e - e3 / 4) * std::sin(M) + 1.25 * e2 * std::sin(2 * M) + (13.0 / 12) * e3 * std::sin(3 * M);
}

double wjour(double date, double e, double eps, double pibarh, double phi) {
    return cwj(date * pi / 180, e, pibarh + pi, eps, phi);
}

// The mean longitude is counted from the equinox: lm0 is the mean longitude at true longitude 0,
// datecal is added to it, and the sum is turned back into a true longitude for cwj.
double wjcal(double datecal, double e, double eps, double pibarh, double phi) {
    const double pibar = pibarh + pi;
    const double lm0 = vraimoy(0, e, pibar);
    return cwj(moyvrai(datecal * pi / 180 + lm0, e, pibar), e, pibar, eps, phi);
}

double wmcal(int mois, double e, double eps, double pibarh, double phi, bool* converged) {
    const double pibar = pibarh + pi;
    const double lm0 = vraimoy(0, e, pibar);
    // The span is 30 degrees wide. Month 4 starts at lm0, month 1 starts 90 degrees before it and
    // month 12 starts 240 degrees after it.
    const double a = lm0 + (mois - 4) * pi * 30 / 180, b = a + pi * 30 / 180;
    const auto F = [&](double hlm) { return cwj(moyvrai(hlm, e, pibar), e, pibar, eps, phi); };
    // The integral runs over radians of mean longitude, so dividing by the span of 30 * pi / 180
    // turns it into a mean.
    return QROMB(F, a, b, converged) / 30 / pi * 180;
}

double wam(double e) { return solarconstant / (4 * std::sqrt(1 - e * e)); }

namespace {

// One trapezoid refinement: n = 1 the two ends, then it new midpoints.
void TRAPZD(const std::function<double(double)>& f, double A, double B, double& S, int N, int& it) {
    // Calls must come with N = 1, 2, 3 and so on, with the same it and with S holding the previous
    // estimate. Here it is the number of midpoints the next call adds: 1, 2, 4 and so on.
    if (N == 1) {
        S = (B - A) / 2 * (f(A) + f(B));
        it = 1;
        return;
    }
    const double del = (B - A) / it;
    double x = A + del / 2, sum = 0;
    for (int j = 0; j < it; ++j, x += del) sum += f(x);
    // Averages the old estimate with the midpoint sum, so earlier evaluations of f are never
    // repeated. For x * x over 0..1 the estimates are 0.5, then (0.5 + 0.25) / 2 = 0.375, then
    // (0.375 + 0.3125) / 2 = 0.34375.
    S = (S + (B - A) * sum / it) / 2;
    it *= 2;
}

// Neville's extrapolation of the n points from xa[L + 1], ya[L + 1] to x;
// a denominator that is not positive becomes 1e-9.
void POLINT(int L, const double* XA, const double* YA, int N, double X, double& Y, double& DY) {
    // Entry 0 is unused, so N can be at most 10.
    double C[11], D[11];
    int ns = 1;
    double dif = std::fabs(X - XA[L + 1]);
    for (int i = 1; i <= N; ++i) {
        const double dift = std::fabs(X - XA[L + i]);
        if (dift < dif) {
            ns = i;
            dif = dift;
        }
        C[i] = D[i] = YA[L + i];
    }
    Y = YA[L + ns];
    --ns;
    DY = 0;
    for (int m = 1; m < N; ++m) {
        for (int i = 1; i <= N - m; ++i) {
            const double ho = XA[L + i] - X, hp = XA[L + i + m] - X, w = C[i + 1] - D[i];
            double den = ho - hp;
            // The abscissae must decrease, as the H of QROMB does, so that den is positive. With
            // increasing abscissae every denominator would be replaced.
            if (den <= 0) den = 1e-9;
            den = w / den;
            D[i] = hp * den;
            C[i] = ho * den;
        }
        // Follows the correction path that stays nearest to x through the table. The last
        // correction is left in DY as the error estimate.
        DY = 2 * ns < N - m ? C[ns + 1] : D[ns--];
        Y += DY;
    }
}

}  // namespace

double QROMB(const std::function<double(double)>& f, double A, double B, bool* converged) {
    // Indexed from 1, with room for entry 21, which the last of the 20 passes still writes.
    double S[22] = {}, H[22] = {};
    H[1] = 1;
    int it = 0;
    double SS = 0, DSS = 0;
    for (int j = 1; j <= 20; ++j) {
        TRAPZD(f, A, B, S[j], j, it);
        if (j >= 5) {
            // Extrapolates the latest five estimates, S[j - 4] to S[j], to H = 0. The first
            // attempt comes at j = 5, after 17 evaluations of f.
            POLINT(j - 5, H, S, 5, 0.0, SS, DSS);
            // The comparison admits equality so that an integral of exactly zero, as over a month
            // of polar night, counts as converged with SS = DSS = 0.
            if (std::fabs(SS) * 1e-6 >= std::fabs(DSS)) {
                if (converged) *converged = true;
                return SS;
            }
        }
        // Seeds the next refinement, since TRAPZD improves the estimate it finds in S.
        S[j + 1] = S[j];
        // H stands for the square of the step, because the trapezoid error is a series in even
        // powers of it. Halving the step therefore divides H by 4.
        H[j + 1] = H[j] / 4;
    }
    if (converged) *converged = false;
    return SS;
}

// The abscissae may run in either direction, as only a zero denominator is replaced. All arrays
// count from 1, and the width of ya limits n to 8.
void PINT(const double* xa, const double ya[][9], int n, double x, int nbf, double* y) {
    double C[101], D[101];
    for (int f = 1; f <= nbf; ++f) {
        int ns = 1;
        double dif = std::fabs(x - xa[1]);
        for (int i = 1; i <= n; ++i) {
            const double dift = std::fabs(x - xa[i]);
            if (dift < dif) {
                ns = i;
                dif = dift;
            }
            C[i] = D[i] = ya[f][i];
        }
        double v = ya[f][ns];
        --ns;
        for (int m = 1; m < n; ++m) {
            for (int i = 1; i <= n - m; ++i) {
                const double ho = xa[i] - x, hp = xa[i + m] - x, w = C[i + 1] - D[i];
                double den = ho - hp;
                // The record of the present appears twice at the join of the
                // file and the future table.
                if (den == 0) den = 1e-7;
                // Equal neighbouring abscissae meet at m = 1, where w is just the difference of
                // their two values. If these agree, w is 0 and the replaced denominator has no
                // effect.
                den = w / den;
                D[i] = hp * den;
                C[i] = ho * den;
            }
            v += 2 * ns < n - m ? C[ns + 1] : D[ns--];
        }
        y[f] = v;
    }
}

// ---- Orbital solution ----------------------------------------------------------------

const double futurerecords[4][4] = {{0, 0.01670236225492288, 0.4090928042223415, 1.796256991128036},
                                    {1, 0.0162751971497717, 0.4068337899307937, 2.098560774622779},
                                    {2, 0.01585014989173078, 0.4046314303285188, 2.397656662447144},
                                    {3, 0.01533970553450452, 0.4025410228521181, 2.705314878269721}};

namespace {

// Reads the file's lines one at a time, naming the line of any fault.
class Orbitfile {
public:
    explicit Orbitfile(QFile& f) : f_(f) {}
    // The next record: four numbers, the time checked against its place.
    void record(double expectedkyr, double* out) {
        QByteArray line;
        next(line, expectedkyr);
        const char* p = line.constData();
        const char* end = p + line.size();
        int k = 0;
        while (true) {
            while (p < end && static_cast<unsigned char>(*p) <= 32) ++p;
            if (p >= end) break;
            const char* t = p;
            while (p < end && static_cast<unsigned char>(*p) > 32) ++p;
            // A fifth number is rejected before it could be written past the four entries of out.
            if (k == 4) bad();
            // from_chars does not accept a leading plus sign.
            if (*t == '+') ++t;
            const auto r = std::from_chars(t, p, out[k]);
            // The whole word must be used up, so a number with trailing letters fails. from_chars
            // accepts inf and nan, which isfinite then turns away.
            if (r.ec != std::errc() || r.ptr != p || !std::isfinite(out[k])) bad();
            ++k;
        }
        // Catches short lines, and blank ones too, which leave k at 0.
        if (k != 4) bad();
        if (std::fabs(out[0] - expectedkyr) > 1e-6)
            throw StelkError(QString("Line %1 of the orbital file holds the time %2 kyr where %3 kyr was expected")
                                 .arg(lineno_)
                                 .arg(out[0])
                                 .arg(expectedkyr)
                                 .toStdString());
    }
    // A record line passed over; its time is checked all the same.
    void skip(double expectedkyr) {
        double v[4];
        record(expectedkyr, v);
    }
    void header() {
        QByteArray line;
        next(line, 0);
    }

private:
    void next(QByteArray& line, double expectedkyr) {
        // Counted before the read, so that messages name the line being read; at the end of the
        // file the last existing line is lineno_ - 1.
        ++lineno_;
        if (f_.atEnd())
            throw StelkError(QString("The orbital file ends at line %1, before the record of %2 kyr")
                                 .arg(lineno_ - 1)
                                 .arg(expectedkyr)
                                 .toStdString());
        line = f_.readLine();
    }
    [[noreturn]] void bad() const {
        throw StelkError(QString("Line %1 of the orbital file is not four numbers").arg(lineno_).toStdString());
    }
    QFile& f_;
    int lineno_ = 0;
};

// Stores one record (time, e, obliquity, longitude of perihelion) as the
// five elements of the block table.
void storerecord(TarrayDD& block, int rec, const double* v) {
    block[1][rec] = v[0];
    block[2][rec] = v[1];
    block[3][rec] = v[2];
    // The angle jumps by a full turn where it wraps, and interpolating across that jump would give
    // false values. Its cosine and sine vary smoothly, and insolationrows recovers the angle from
    // them.
    block[4][rec] = std::cos(v[3]);
    block[5][rec] = std::sin(v[3]);
}

}  // namespace

bool Torbital::TRANSBIN(double datedebut, double datefin, const QString& nomascneg, double& pasbin) {
    // The span is widened by 100 kyr at both ends so the eight-record window fits around the first
    // and last times. A run from -2 to 0 gives ideb = -2100 and ifin = 100, hence blocks -21 to -1
    // plus the future block, and ndata = 22.
    const int ideb = static_cast<int>(std::trunc(datedebut)) * 1000 - 100;
    const int ifin = static_cast<int>(std::trunc(datefin)) * 1000 + 100;
    const int first = ideb / 100;
    const bool future = ifin >= 0;
    const int last = future ? -1 : ifin / 100 - 1;
    const int ndata = last - first + 1 + (future ? 1 : 0);
    if (numbinfile != 0 && numbinfile == ndata + 2 && loadedstart == datedebut && loadedend == datefin) {
        pasbin = ddate_pas;
        return true;
    }
    QFile f(nomascneg);
    if (nomascneg.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
    Orbitfile in(f);
    in.header();
    int recno = 1;  // the next record line; record k holds -(k - 1) kyr
    // Passes over the records younger than the span. For an end of -1 Myr, ifin is -900, so the
    // times 0 to -899 kyr are skipped and the first one stored is -900.
    if (ifin < 0)
        for (int k = 0; k < -ifin; ++k, ++recno) in.skip(-(recno - 1.0));
    std::vector<TarrayDD> table(static_cast<std::size_t>(ndata) + 1);
    double step = 0;
    // The file runs from the present backwards, so blocks and the records in them are filled from
    // last to first to end up in increasing time. Block b holds 100 * b + 1 to 100 * b + 100 kyr;
    // for b = -1 that is -99 to 0.
    for (int b = last; b >= first; --b) {
        TarrayDD block(6, 101, 0.0);
        for (int rec = 100; rec >= 1; --rec, ++recno) {
            double v[4];
            in.record(-(recno - 1.0), v);
            storerecord(block, rec, v);
        }
        step = std::fabs(block[1][2] - block[1][1]) * 1000;
        table[static_cast<std::size_t>(b - first + 1)] = std::move(block);
    }
    if (future) {
        // Only the first four future records are ever reached.
        TarrayDD block(6, 101, 0.0);
        for (int rec = 1; rec <= 4; ++rec) storerecord(block, rec, futurerecords[rec - 1]);
        step = std::fabs(block[1][2] - block[1][1]) * 1000;
        table[static_cast<std::size_t>(ndata)] = std::move(block);
    }
    // The members change only here, after the last read that can throw, so a faulty file leaves
    // the earlier table in use.
    binfile = std::move(table);
    numbinfile = ndata + 2;
    loadedstart = datedebut;
    loadedend = datefin;
    ddate_pas = pasbin = step;
    ddate_itdebut = static_cast<int>(std::trunc(binfile[1][1][1] * 1000 / ddate_pas));
    return true;
}

// Must run after TRANSBIN and before the first Telor of a run. The impossible previous times force
// a fresh window; otherwise one copied from an earlier table could be used again.
void Torbital::telor_firstcall() {
    telor_ttprev = -2e9;
    telor_ittprev = -2000000;
}

void Torbital::Telor(double tps, double* Tel) {
    const double tt = tps / ddate_pas;
    // Two levels of reuse: the same time returns the stored result, and another time within the
    // same step keeps the window and only interpolates again.
    if (tt != telor_ttprev) {
        telor_ttprev = tt;
        // Times are negative, so floor is needed to get the step at or before tt: -1500 years at a
        // step of 1000 gives -2, where truncation would give -1.
        const long long it = static_cast<long long>(std::floor(tt));
        if (it != telor_ittprev) {
            telor_ittprev = it;
            const long long rel = it - ddate_itdebut;
            if (rel < 0) throw StelkError("The time lies before the loaded orbital solution");
            // Blocks and records count from 1. With ddate_itdebut = -2099 and it = -2, rel is
            // 2097, nrec 21 and nl 98; the window then takes records 95 to 100 of block 21 and
            // records 1 and 2 of block 22.
            const int nrec = static_cast<int>(rel / 100) + 1;
            const int nl = static_cast<int>(rel - 100LL * (nrec - 1)) + 1;
            // The eight records of the steps it - 3 .. it + 4.
            int block = nrec, rec = nl - 3;
            // The window starts in the preceding block: nl = 2 gives rec = -1, which becomes
            // record 99 there. For a start in whole Myr the 100 kyr margin keeps block from
            // falling to the unused entry 0.
            if (rec < 1) {
                block = nrec - 1;
                rec += 100;
            }
            for (int k = 1; k <= 8; ++k) {
                if (rec > 100) {
                    ++block;
                    rec = 1;
                }
                const TarrayDD& b = binfile.at(static_cast<std::size_t>(block));
                // Record times are in kyr, while tps and the abscissae are in years.
                telor_ta[k] = b[1][rec] * 1000;
                for (int f = 1; f <= 4; ++f) telor_ya[f][k] = b[f + 1][rec];
                ++rec;
            }
        }
        PINT(telor_ta, telor_ya, 8, tps, 4, telor_y);
    }
    for (int f = 1; f <= 4; ++f) Tel[f] = telor_y[f];
}

// ---- The run -----------------------------------------------------------------------

void checkinsolationrun(const InsolationRun& run) {
    if (run.step < 1) throw StelkError("Step size must be greater than 1 year");
    // The shipped solution reaches 51 Myr back; a run needs 100 kyr more
    // than its start.
    if (run.start < -50 || run.end < -50) throw StelkError("Oldest possible age is -50 myr");
    if (run.start > 0 || run.end > 0)
        throw StelkError("The future is not implemented in STELK (use negative time values)");
    if (run.start > run.end) throw StelkError("The start time must not be later than the end time");
    // The count includes the starting row: -2 to 0 Myr at 1000 years gives 2001. It is compared as
    // a double, before insolationrows converts it to an integer and allocates the rows.
    if (std::trunc(std::fabs(run.end * 1e6 - run.start * 1e6) / std::fabs(run.step) + 1) > maxinsolationrows)
        throw StelkError("At most 10000000 rows can be computed: choose a larger step");
}

InsolationTable insolationrows(Torbital& orbital, const InsolationRun& run,
                               const std::function<void(int percent)>& progress) {
    checkinsolationrun(run);
    // When the step does not divide the span, the last row falls short of the end: 2 Myr at 3000
    // years gives 667 rows, the last at -2000 years.
    const long long n = static_cast<long long>(std::trunc(std::fabs(run.end * 1e6 - run.start * 1e6) / std::fabs(run.step) + 1));
    InsolationTable out;
    out.kyr.resize(static_cast<std::size_t>(n));
    out.value.resize(static_cast<std::size_t>(n));
    orbital.telor_firstcall();
    const double phi = run.latitude * pi / 180;
    // The elements follow the interpolation's window along the run, one
    // chunk at a time; the insolation of a chunk's rows is independent.
    constexpr long long chunk = 65536;
    std::vector<double> e(chunk), eps(chunk), pib(chunk);
    // Shared by the parallel pieces, which only ever set it to false, so their order does not
    // matter.
    std::atomic<bool> romberg{true};
    for (long long base = 0; base < n; base += chunk) {
        const int m = static_cast<int>(std::min(chunk, n - base));
        for (int k = 0; k < m; ++k) {
            // Computed from the row number rather than by repeated addition, so rounding errors do
            // not build up over millions of rows.
            const double t = run.start * 1e6 + static_cast<double>(base + k) * run.step;
            double Tel[5];
            orbital.Telor(t, Tel);
            e[static_cast<std::size_t>(k)] = Tel[1];
            eps[static_cast<std::size_t>(k)] = Tel[2];
            // atan2 depends only on the ratio and signs, so the interpolated sine and cosine need
            // not have unit length. Its range of -pi to pi suffices, since the formulas use the
            // angle only inside sines and cosines.
            pib[static_cast<std::size_t>(k)] = std::atan2(Tel[4], Tel[3]);
            out.kyr[static_cast<std::size_t>(base + k)] = t * 0.001;
        }
        constexpr int piece = 1024;
        // The count of pieces is rounded up: 2001 rows make two, of 1024 and 977. Each piece
        // writes only its own rows of out.value and just reads the elements.
        parallelfor((m + piece - 1) / piece, [&](int p) {
            const int k0 = p * piece, k1 = std::min(m, k0 + piece);
            for (int k = k0; k < k1; ++k) {
                const std::size_t j = static_cast<std::size_t>(k);
                double W = 0;
                switch (run.kind) {
                    case InsolationKind::DailyTrue: W = wjour(run.longitude, e[j], eps[j], pib[j], phi); break;
                    case InsolationKind::DailyMean: W = wjcal(run.longitude, e[j], eps[j], pib[j], phi); break;
                    case InsolationKind::Month: {
                        bool ok = true;
                        W = wmcal(run.month, e[j], eps[j], pib[j], phi, &ok);
                        if (!ok) romberg = false;
                        break;
                    }
                    case InsolationKind::Annual: W = wam(e[j]); break;
                }
                out.value[static_cast<std::size_t>(base) + j] = W;
            }
        });
        // Called between parallel sections, so an exception from it stops the run without passing
        // through a worker.
        if (progress) progress(static_cast<int>(100.0 * static_cast<double>(base + m) / static_cast<double>(n)));
    }
    out.romberg = romberg;
    return out;
}

}  // namespace stelk
