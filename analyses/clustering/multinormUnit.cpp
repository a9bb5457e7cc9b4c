#include "analyses/clustering/multinormUnit.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "app/mainUnit.h"
#include "forms/valuerange.h"
#include "numlib/eigen.h"
#include "numlib/linsolve.h"
#include "numlib/parallel.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

void TmultinormForm::covar(const TarrayDD& arr, TarrayDD& carr) {
    const int M = static_cast<int>(arr.rows()), N = static_cast<int>(arr.cols());
    carr = TarrayDD(N + 1, N + 1);
    // Every entry is its own sum, in the order of the rows.
    parallelfor(N, [&](int k) {
        const int i = k + 1;
        for (int j = 1; j <= N; ++j) {
            double s = 0;
            for (int r = 1; r <= M; ++r) s += arr[r][i] * arr[r][j];
            carr[i][j] = s / (M - 1);
        }
    });
}

namespace {

// The omnibus statistic's two normal scores for one transformed variable
// (Doornik & Hansen 2008, Oxford Bull. Econ. Stat. 70:927, after
// D'Agostino's skewness and Shenton-Bowman's kurtosis transforms). False
// when the sample is too small for the skewness transform (w2 <= 1).
bool omnibusscores(const TarrayD& y, int n, double& z1, double& z2) {
    double m2 = 0, m3 = 0, m4 = 0;
    for (int i = 1; i <= n; ++i) {
        const double v = y[i], v2 = v * v;
        m2 += v2;
        m3 += v2 * v;
        m4 += v2 * v2;
    }
    const double N = n;
    const double sb1 = std::sqrt(N) * m3 / std::pow(m2, 1.5);
    const double b2 = N * m4 / (m2 * m2);
    const double b1 = sb1 * sb1;
    double beta = 3 * (N * N + 27 * N - 70) * (N + 1) * (N + 3) / ((N - 2) * (N + 5) * (N + 7) * (N + 9));
    if (beta < 1) beta = 1;
    const double w2 = std::sqrt(2 * (beta - 1)) - 1;
    if (w2 <= 1) return false;
    const double delta = 1 / std::sqrt(std::log(std::sqrt(w2)));
    const double yy = sb1 * std::sqrt((w2 - 1) / 2 * (N + 1) * (N + 3) / (6 * (N - 2)));
    z1 = delta * std::log(yy + std::sqrt(yy * yy + 1));
    const double d = (N - 3) * (N + 1) * (N * N + 15 * N - 4);
    const double a = (N - 2) * (N + 5) * (N + 7) * (N * N + 27 * N - 70) / (6 * d);
    const double c = (N - 7) * (N + 5) * (N + 7) * (N * N + 2 * N - 5) / (6 * d);
    const double k = (N + 5) * (N + 7) * (N * N * N + 37 * N * N + 11 * N - 313) / (12 * d);
    const double alpha = a + b1 * c;
    const double chi = std::fabs(2 * k * (b2 - 1 - b1));
    z2 = (std::cbrt(chi / (2 * alpha)) - 1 + 1 / (9 * alpha)) * std::sqrt(9 * alpha);
    return true;
}

// The sum over all pairs of rows (r, s) of G_rs^3, G_rs = x_s' u_r, as
// the sum over index triples a <= b <= c, each counted as often as its
// orderings, of (sum_r x_ra x_rb x_rc) (sum_s u_sa u_sb u_sc): the same
// value in about M N^3 / 6 steps instead of M^2 N, which on hundreds of
// thousands of rows is seconds instead of hours. Each pair (a, b) is one
// piece of work that sums over the rows in order, and the pieces are added
// in the order of the pairs, so that the result does not depend on the
// number of threads.
double mardiatriples(const TarrayDD& x, const TarrayDD& u, int M, int N, const std::function<void(int)>& point) {
    // The columns, each in one piece of memory.
    std::vector<std::vector<double>> xc(static_cast<std::size_t>(N)), uc(static_cast<std::size_t>(N));
    parallelfor(N, [&](int a) {
        auto& xa = xc[static_cast<std::size_t>(a)];
        auto& ua = uc[static_cast<std::size_t>(a)];
        xa.resize(static_cast<std::size_t>(M));
        ua.resize(static_cast<std::size_t>(M));
        for (int r = 1; r <= M; ++r) {
            xa[static_cast<std::size_t>(r - 1)] = x[r][a + 1];
            ua[static_cast<std::size_t>(r - 1)] = u[r][a + 1];
        }
    });
    std::vector<std::pair<int, int>> pairs;
    for (int a = 0; a < N; ++a)
        for (int b = a; b < N; ++b) pairs.emplace_back(a, b);
    const int P = static_cast<int>(pairs.size());
    std::vector<double> part(static_cast<std::size_t>(P), 0.0);
    // Blocks of about fifty million steps, between which the bar moves and
    // Stop is heard.
    const long long perpair = static_cast<long long>(M) * N;
    const int block = static_cast<int>(std::clamp<long long>(50000000LL / std::max(perpair, 1LL), 1, P));
    for (int first = 0; first < P; first += block) {
        point(25 + static_cast<int>(75LL * first / P));
        const int count = std::min(block, P - first);
        parallelfor(count, [&](int k) {
            const auto [a, b] = pairs[static_cast<std::size_t>(first + k)];
            const double* xa = xc[static_cast<std::size_t>(a)].data();
            const double* xb = xc[static_cast<std::size_t>(b)].data();
            const double* ua = uc[static_cast<std::size_t>(a)].data();
            const double* ub = uc[static_cast<std::size_t>(b)].data();
            std::vector<double> xab(static_cast<std::size_t>(M)), uab(static_cast<std::size_t>(M));
            for (std::size_t r = 0; r < static_cast<std::size_t>(M); ++r) {
                xab[r] = xa[r] * xb[r];
                uab[r] = ua[r] * ub[r];
            }
            double s = 0;
            for (int cidx = b; cidx < N; ++cidx) {
                const double* xcc = xc[static_cast<std::size_t>(cidx)].data();
                const double* ucc = uc[static_cast<std::size_t>(cidx)].data();
                double sx = 0, su = 0;
                for (std::size_t r = 0; r < static_cast<std::size_t>(M); ++r) {
                    sx += xab[r] * xcc[r];
                    su += uab[r] * ucc[r];
                }
                // Orderings of (a, b, c): 1 when all are equal, 3 when two
                // are, 6 when none is.
                const int distinct = 1 + (b != a) + (cidx != b);
                const double times = distinct == 1 ? 1 : distinct == 2 ? 3 : 6;
                s += times * sx * su;
            }
            part[static_cast<std::size_t>(first + k)] = s;
        });
    }
    double sum3 = 0;
    for (double s : part) sum3 += s;
    return sum3;
}

// The same sum over the pairs of rows, for tables with few rows for their
// columns (N^2 > 6 M), where it is the shorter way. The entries of a block
// of rows are formed on all cores, each summed over a in order, and then
// added up in the order r, s; a block holds up to 32 rows and about a
// million entries, so that the bar moves and Stop is heard between blocks.
double mardiapairs(const TarrayDD& c, const TarrayDD& U, int M, int N, const std::function<void(int)>& point) {
    double sum3 = 0;
    const int blockrows = std::clamp((1 << 20) / M, 1, 32);
    std::vector<double> G(static_cast<std::size_t>(blockrows) * static_cast<std::size_t>(M));
    for (int first = 1; first <= M; first += blockrows) {
        point(25 + static_cast<int>(75LL * (first - 1) / M));
        const int rows = std::min(blockrows, M - first + 1);
        parallelfor(rows * M, [&](int k) {
            const int r = first + k / M, s = k % M + 1;
            const double* cs = c[s].data();
            const double* ur = U[r].data();
            double g = 0;
            for (int a = 1; a <= N; ++a) g += cs[a] * ur[a];
            G[static_cast<std::size_t>(k)] = g;
        });
        for (int k = 0; k < rows * M; ++k) {
            const double g = G[static_cast<std::size_t>(k)];
            sum3 += g * g * g;
        }
    }
    return sum3;
}

}  // namespace

MultinormResult computemultinorm(const TarrayDD& x, const TarrayI* groups, int k, const NumFormat& fmt,
                                 const std::function<void(int)>& progress) {
    auto point = [&progress](int percent) {
        if (progress) progress(percent);
    };
    MultinormResult res;
    point(0);
    const int N = static_cast<int>(x.cols());
    // Rows kept: all, or with group centring those that have a group.
    std::vector<int> rows;
    for (int i = 1; i <= static_cast<int>(x.rows()); ++i)
        if (!groups || ((*groups)[i] >= 1 && (*groups)[i] <= k)) rows.push_back(i);
    const int M = static_cast<int>(rows.size());
    TarrayDD c = TarrayDD(M + 1, N + 1);
    for (int r = 1; r <= M; ++r)
        for (int j = 1; j <= N; ++j) c[r][j] = x[rows[r - 1]][j];
    if (groups) {
        // One pass for the sums of all groups: a pass per group would be
        // quadratic on tables of many small groups.
        TarrayDD sums = TarrayDD(k + 1, N + 1);
        std::vector<int> sizes(static_cast<std::size_t>(k) + 1, 0);
        for (int r = 1; r <= M; ++r) {
            const int g = (*groups)[rows[r - 1]];
            ++sizes[static_cast<std::size_t>(g)];
            for (int j = 1; j <= N; ++j) sums[g][j] += c[r][j];
        }
        for (int r = 1; r <= M; ++r) {
            const int g = (*groups)[rows[r - 1]];
            const double ng = sizes[static_cast<std::size_t>(g)];
            for (int j = 1; j <= N; ++j) c[r][j] -= sums[g][j] / ng;
        }
    }
    for (int j = 1; j <= N; ++j) {
        double s = 0;
        for (int r = 1; r <= M; ++r) s += c[r][j];
        for (int r = 1; r <= M; ++r) c[r][j] -= s / M;
    }

    point(2);
    TarrayDD S;
    TmultinormForm::covar(c, S);
    point(5);
    for (int j = 1; j <= N; ++j)
        if (std::fabs(S[j][j]) < 1e-30) {
            res.messages << "Data contains column with zero variance";
            return res;
        }
    TarrayDD R = TarrayDD(N + 1, N + 1);
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) R[i][j] = S[i][j] / (std::sqrt(S[i][i]) * std::sqrt(S[j][j]));
    TarrayD L(N + 1, 0.0);
    TarrayDD H = TarrayDD(N + 1, N + 1);
    std::int32_t nrot = 0;
    jacobieigen(R, N, L, H, nrot);
    eigsort(L, H, N);
    for (int i = 1; i <= N; ++i)
        if (L[i] < 1e-10) {
            res.messages << "Data do not have full rank. Suggest run test on PCA scores, first " +
                                QString::number(i - 1) + " axes";
            return res;
        }

    // Doornik and Hansen: y = H L^(-1/2) H' diag(S)^(-1/2) x.
    TarrayDD T = TarrayDD(N + 1, N + 1);
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) {
            double s = 0;
            for (int l = 1; l <= N; ++l) s += H[i][l] * H[j][l] / std::sqrt(L[l]);
            T[i][j] = s / std::sqrt(S[j][j]);
        }
    point(10);
    res.omnibus = true;
    TarrayD y(M + 1, 0.0);
    for (int v = 1; v <= N && res.omnibus; ++v) {
        parallelfor(M, [&](int i) {
            const int r = i + 1;
            double s = 0;
            for (int j = 1; j <= N; ++j) s += T[v][j] * c[r][j];
            y[r] = s;
        });
        double z1 = 0, z2 = 0;
        if (!omnibusscores(y, M, z1, z2)) {
            res.messages << "Omnibus test failed";
            res.omnibus = false;
            break;
        }
        res.Ep += z1 * z1 + z2 * z2;
        point(10 + 5 * v / N);
    }
    if (res.omnibus) res.pE = gammq(N, res.Ep / 2);

    // Mardia (1970) defines b1,p and b2,p with the maximum likelihood
    // covariance, divisor M, not the unbiased one of the omnibus test.
    TarrayDD Si = S;
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= N; ++j) Si[i][j] *= (M - 1.0) / M;
    TarrayDD none;
    std::int32_t e = 0;
    gaussjordan(Si, N, none, 0, e, true);
    if (e) {
        res.messages << "Singular covariance matrix";
        return res;
    }
    // u_r = S^(-1) x_r, so that G_rs = x_s' u_r.
    point(20);
    TarrayDD U = TarrayDD(M + 1, N + 1);
    point(21);
    parallelfor(M, [&](int i) {
        const int r = i + 1;
        for (int a = 1; a <= N; ++a) {
            double s = 0;
            for (int b = 1; b <= N; ++b) s += Si[a][b] * c[r][b];
            U[r][a] = s;
        }
    });
    point(25);
    // Kurtosis needs only the diagonal of G.
    double sum2 = 0;
    for (int r = 1; r <= M; ++r) {
        double g = 0;
        for (int a = 1; a <= N; ++a) g += c[r][a] * U[r][a];
        sum2 += g * g;
    }
    const double sum3 = static_cast<double>(N) * N <= 6.0 * M ? mardiatriples(c, U, M, N, point)
                                                               : mardiapairs(c, U, M, N, point);
    const double Md = M, Nd = N;
    res.b1 = sum3 / (Md * Md);
    if (res.b1 < 0) {
        res.messages << "Ill-conditioned data, p for skewness may be inaccurate";
        res.b1 = 0.0001;
    }
    res.b2 = sum2 / Md;
    res.df = Nd * (Nd + 1) * (Nd + 2) / 6;
    res.A = Md * res.b1 / 6;
    res.pskew = gammq(res.df / 2, res.A / 2);
    const double K = (Nd + 1) * (Md + 1) * (Md + 3) / (Md * ((Md + 1) * (Nd + 1) - 6));
    res.Acorr = Md * res.b1 * K / 6;
    res.pskewcorr = gammq(res.df / 2, res.Acorr / 2);
    res.z = (res.b2 - Nd * (Nd + 2)) / std::sqrt(8 * Nd * (Nd + 2) / Md);
    res.pkurt = 2 - erfcomp(-std::fabs(res.z) / std::sqrt(2.0));

    auto f = [&](double v) { return fmt(v, 4); };
    const QString t100 = "<ind x=\"100\">", t200 = "<ind x=\"200\">", t300 = "<ind x=\"300\">",
                  t350 = "<ind x=\"350\">";
    QString r = "<b>Mardia tests</b><br><br><b>Parameter" + t100 + "Value" + t200 + "Statistic" + t300 + "df" + t350 +
                "<i>p</i> (normal)</b><br>";
    r += "<b>Skewness:</b>" + t100 + f(res.b1) + t200 + f(res.A) + t300 + f(res.df) + t350 + f(res.pskew) + "<br>";
    r += "<b>Skewness, small<br>sample corrected:</b>" + t200 + f(res.Acorr) + t300 + f(res.df) + t350 +
         f(res.pskewcorr) + "<br>";
    r += "<b>Kurtosis:</b>" + t100 + f(res.b2) + t200 + f(res.z) + t350 + f(res.pkurt) + "<br><br>";
    r += "<b>Doornik and Hansen omnibus</b><br>";
    r += "<b><i>E<sub>p</sub></i>:</b>" + t100;
    if (res.omnibus)
        r += f(res.Ep) + "<br><b><i>p</i> (normal):</b>" + t100 + f(res.pE) + "<br>";
    else
        r += "N/A<br><b><i>p</i> (normal):</b>" + t100 + "N/A<br>";
    res.report = r;
    return res;
}

// ---- window -----------------------------------------------------------------

TmultinormForm::TmultinormForm(QWidget* owner)
    : TanalysisForm(owner, "Multivariate normality tests", "multinorm.html", QSize(480, 300)) {
    groupCheck = new QCheckBox("Within-groups");
    groupCheck->setObjectName("groupCheck");
    groupCheck->setChecked(false);
    contentLayout()->addWidget(groupCheck);
    TMSFNCHTMLText = new TreportView;
    TMSFNCHTMLText->setObjectName("TMSFNCHTMLText");
    contentLayout()->addWidget(TMSFNCHTMLText, 1);
    connect(groupCheck, &QCheckBox::toggled, this, [this] {
        if (computed) compute();
    });
}

TmultinormForm::~TmultinormForm() = default;

QWidget* TmultinormForm::currentOutput() const { return TMSFNCHTMLText; }

void TmultinormForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    auto refuse = [&](const char* message) {
        showError(message);
        mainForm->freearray(fresh);
    };
    if (fresh->numrows < 4 || fresh->numcolumns < 2) return refuse("At least 4 rows and 2 columns required");
    for (int i = 1; i <= fresh->numrows; ++i)
        for (int j = 1; j <= fresh->numcolumns; ++j)
            if (ismissing(fresh->arr[i][j])) return refuse("Missing values not supported");
    // The tests invert the covariance matrix, whose entries such values
    // leave infinite or zero.
    if (const char* r = magnituderefusal(fresh->arr, fresh->numrows, fresh->numcolumns, Tmagnitudes::LargeAndSmall))
        return refuse(r);
    arr = std::move(fresh);
    M = arr->numrows;
    N = arr->numcolumns;
    computed = false;
    if (arr->numgroups1 == 1) {
        groupCheck->setChecked(false);
        groupCheck->setEnabled(false);
    } else {
        groupCheck->setEnabled(true);
    }
    err = 1;
    // Shown while it computes, for its bar and Stop; a first computation
    // that is refused or stopped leaves no window.
    const bool wasshown = isVisible();
    show();
    compute();
    computed = true;
    if (err != 0 && !wasshown) hide();
}

void TmultinormForm::compute() {
    if (!arr || processing) return;
    err = 1;
    const bool within = groupCheck->isChecked();
    // Mardia's sums take a while on a large or wide table: with the bar and
    // Stop, and a stopped run leaves the previous report.
    MultinormResult r;
    const NumFormat fmt = resultformat();
    if (!runbusy(
            [&](const BusyProgress& progress) {
                r = computemultinorm(arr->arr, within ? &arr->group1nums : nullptr, arr->numgroups1, fmt, progress);
            },
            groupCheck->isEnabled() ? std::vector<QWidget*>{groupCheck} : std::vector<QWidget*>{}))
        return;
    for (const QString& m : r.messages) showError(m);
    if (r.report.isEmpty()) return;
    TMSFNCHTMLText->setReport(r.report);
    err = 0;
}

}  // namespace stelk
