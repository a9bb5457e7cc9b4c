#include "analyses/stratigraphy/radiocarbonCompute.h"

#include <QFile>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>

#include "numlib/bisection.h"

// The curves live in a resource of this static library, which the linker
// keeps only through a reference to its initialiser.
static void initcurves() { Q_INIT_RESOURCE(curves); }

namespace stelk {

namespace {

std::size_t z(int i) { return static_cast<std::size_t>(i); }

std::vector<Tcurverow> readcurve(const QString& path) {
    std::vector<Tcurverow> rows;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return rows;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromLatin1(raw).trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        const QStringList cells = line.split(',');
        if (cells.size() < 3) continue;
        rows.push_back({cells[0].toDouble(), cells[1].toDouble(), cells[2].toDouble()});
    }
    return rows;
}

}  // namespace

const std::vector<Tcurverow>& calibrationcurve(Tc14curve curve) {
    static std::once_flag once;
    static std::vector<Tcurverow> intcal, marine;
    std::call_once(once, [] {
        initcurves();
        intcal = readcurve(":/curves/intcal20.csv");
        marine = readcurve(":/curves/marine20.csv");
    });
    return curve == Tc14curve::intcal20 ? intcal : marine;
}

namespace radiocarbon {

namespace {

// The first row from the old end (after row 0) at or below T, or the last
// row, by bisection on the falling calendar column.
int rowat(const std::vector<Tcurverow>& curve, double T) {
    int lo = 1, hi = static_cast<int>(curve.size()) - 1;
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (curve[z(mid)].cal > T)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The curve between row - 1 and row at T.
double interpolate(const std::vector<Tcurverow>& curve, int row, double T, double& csigma) {
    const Tcurverow& a = curve[z(row) - 1];
    const Tcurverow& b = curve[z(row)];
    const double f = (T - a.cal) / (b.cal - a.cal);
    csigma = a.sigma + f * (b.sigma - a.sigma);
    return a.c14 + f * (b.c14 - a.c14);
}

}  // namespace

double g(const std::vector<Tcurverow>& curve, double T, double& csigma) {
    return interpolate(curve, rowat(curve, T), T, csigma);
}

double h(const std::vector<Tcurverow>& curve, double T) {
    const int last = static_cast<int>(curve.size()) - 1;
    if (T <= curve[z(last)].c14) return 0;
    int i = 1;
    while (i < last && curve[z(i)].c14 > T) ++i;
    const Tcurverow& a = curve[z(i) - 1];
    const Tcurverow& b = curve[z(i)];
    return a.cal + (T - a.c14) * (b.cal - a.cal) / (b.c14 - a.c14);
}

double efunc(double level, double area, const TarrayD& y) {
    double sum = 0;
    for (std::size_t i = 1; i < y.length(); ++i)
        if (y[i] > level) sum += y[i];
    return area - sum;
}

double rtbis(const TarrayD& y, double area, double x1, double x2, double xacc) {
    return stelk::rtbis([&](double level) { return efunc(level, area, y); }, x1, x2, xacc);
}

Tcurvewalk::Tcurvewalk(const std::vector<Tcurverow>& curve) : curve_(curve) {}

double Tcurvewalk::g(double T, double& csigma) {
    if (row_ < 0) {
        row_ = rowat(curve_, T);
    } else {
        // The row bisection would find: younger T moves it towards the
        // young end, older T back.
        const int last = static_cast<int>(curve_.size()) - 1;
        while (row_ < last && curve_[z(row_)].cal > T) ++row_;
        while (row_ > 1 && curve_[z(row_) - 1].cal <= T) --row_;
    }
    return interpolate(curve_, row_, T, csigma);
}

}  // namespace radiocarbon

bool calendarwindow(const std::vector<Tcurverow>& curve, double a, double s, int& k0, int& k1) {
    double young = INFINITY, old = -INFINITY;
    for (std::size_t i = 1; i < curve.size(); ++i) {
        const Tcurverow& u = curve[i - 1];  // the older row
        const Tcurverow& v = curve[i];
        const double sigma = std::max(u.sigma, v.sigma);
        const double reach = 8 * std::sqrt(s * s + sigma * sigma);
        if (std::min(u.c14, v.c14) - reach <= a && a <= std::max(u.c14, v.c14) + reach) {
            young = std::min(young, v.cal);
            old = std::max(old, u.cal);
        }
    }
    if (!(young <= old)) return false;
    k0 = static_cast<int>(std::floor(young));
    if (k0 < 300) k0 = 0;
    k1 = static_cast<int>(std::ceil(old));
    return true;
}

Tc14reach curvereach(const std::vector<Tcurverow>& curve) {
    // The ends of the calibrated years need not be rows of the curve.
    auto at = [&](double year) {
        Tcurverow r{year, 0, 0};
        r.c14 = radiocarbon::g(curve, year, r.sigma);
        return r;
    };
    Tc14reach reach{at(youngestcalyear), at(oldestcalyear)};
    auto consider = [&](const Tcurverow& r) {
        if (r.c14 < reach.young.c14 || (r.c14 == reach.young.c14 && r.sigma > reach.young.sigma)) reach.young = r;
        if (r.c14 > reach.old.c14 || (r.c14 == reach.old.c14 && r.sigma > reach.old.sigma)) reach.old = r;
    };
    for (const Tcurverow& r : curve)
        if (r.cal > youngestcalyear && r.cal < oldestcalyear) consider(r);
    return reach;
}

Tc14beyond beyondcurve(const std::vector<Tcurverow>& curve, double a, double s) {
    const Tc14reach reach = curvereach(curve);
    auto tail = [&](const Tcurverow& end, double distance) {
        const double sd = std::sqrt(s * s + end.sigma * end.sigma);
        return 0.5 * std::erfc(distance / (sd * std::numbers::sqrt2));
    };
    return {tail(reach.young, a - reach.young.c14), tail(reach.old, reach.old.c14 - a)};
}

Tc14sample calibratesample(const std::vector<Tcurverow>& curve, double age, double error, double dR, double sdR,
                           Tc14scale scale) {
    using namespace radiocarbon;
    Tc14sample out;
    const double a = age - dR;
    const double s = std::sqrt(error * error + sdR * sdR);
    // Squares and distances from the curve of such numbers overflow.
    if (!std::isfinite(a) || !std::isfinite(s * s) || std::fabs(a) > 1e150) {
        out.status = Tc14status::toolarge;
        return out;
    }
    int k0 = 0, k1 = 0;
    out.status = Tc14status::outside;
    if (!calendarwindow(curve, a, s, k0, k1)) return out;
    const int n = k1 - k0 + 1;
    out.x = TarrayD(z(n) + 1, 0.0);
    out.p = TarrayD(z(n) + 1, 0.0);
    // Years BP as negative numbers (so that time runs to the right), or
    // the year CE.
    const double offset = scale == Tc14scale::ce ? 1950 : scale == Tc14scale::bp2000 ? -50 : 0;
    const double root2pi = std::sqrt(2 * std::numbers::pi);
    int mode = 1;
    Tcurvewalk walk(curve);
    for (int j = 1; j <= n; ++j) {
        const int k = k0 + j - 1;
        out.x[z(j)] = offset - k;
        double p = 0;
        if (k >= youngestcalyear && k <= oldestcalyear) {
            double sc;
            const double mu = walk.g(k, sc);
            const double v = s * s + sc * sc;
            p = std::exp(-(mu - a) * (mu - a) / (2 * v)) / (std::sqrt(v) * root2pi);
        }
        out.p[z(j)] = p;
        if (p > out.p[z(mode)]) mode = j;
    }
    const double peak = out.p[z(mode)];
    // Without density anywhere (a window beyond the years the curve
    // covers) the distribution has no peak to scale to.
    if (!(peak > 0)) {
        Tc14sample none;
        none.status = Tc14status::outside;
        return none;
    }
    out.valid = true;
    out.status = Tc14status::calibrated;
    const Tc14beyond beyond = beyondcurve(curve, a, s);
    out.beyondyoung = beyond.young;
    out.beyondold = beyond.old;
    out.mode = out.x[z(mode)];
    double total = 0;
    for (int j = 1; j <= n; ++j) total += out.p[z(j)] /= peak;
    out.level = rtbis(out.p, 0.95 * total, 0, 1, 0.0001);

    // The level-set intervals: runs of points at or above the level; a run
    // ends at the first point after it (or at the last point, which never
    // starts one).
    for (int j = 1; j < n;) {
        while (j < n && out.p[z(j)] < out.level) ++j;
        if (j >= n) break;
        Tc14range r;
        r.start = out.x[z(j)];
        double sum = 0;
        while (j < n && out.p[z(j)] >= out.level) sum += out.p[z(j++)];
        r.end = out.x[z(j)];
        r.share = sum * 100 / total;
        if (out.ranges.size() < 100) out.ranges.push_back(r);
    }
    for (int rank = 0; rank < 3; ++rank) {
        int best = -1;
        for (int i = 0; i < static_cast<int>(out.ranges.size()); ++i) {
            if (std::find(out.largest.begin(), out.largest.end(), i) != out.largest.end()) continue;
            if (best < 0 || out.ranges[z(i)].share > out.ranges[z(best)].share) best = i;
        }
        out.largest[z(rank)] = best;
    }

    double C = 0;
    bool median = false, lo = false, hi = false;
    for (int j = 1; j <= n; ++j) {
        C += out.p[z(j)];
        if (!lo && C >= 0.025 * total) {
            out.lo = out.x[z(j)];
            lo = true;
        }
        if (!median && C >= total / 2) {
            out.median = out.x[z(j)];
            median = true;
        }
        if (!hi && C >= 0.975 * total) {
            out.hi = out.x[z(j)];
            hi = true;
        }
    }
    return out;
}

}  // namespace stelk
