#include "analyses/clustering/manovaUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "numlib/eigen.h"
#include "numlib/linsolve.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

const char* const manovaPairCaptions[5] = {"p-values, uncorrected significance",
                                           "p-values, sequential Bonferroni significance",
                                           "Bonferroni-corrected p values", "Squared Mahalanobis distances",
                                           "Hotelling's t^2"};

ManovaFit manovafit(const TarrayDD& x, const TarrayI& groups, int k, const TStringList& names) {
    ManovaFit f;
    const int N = static_cast<int>(x.rows()), n = static_cast<int>(x.cols());
    f.N = N;
    f.n = n;
    f.k = k;
    f.groups = groups;
    f.sizes.setlength(k + 1, 0);
    f.Gmeans = TarrayDD(k + 1, n + 1);
    TarrayDD W = TarrayDD(n + 1, n + 1);
    for (int g = 1; g <= k; ++g) {
        int ng = 0;
        for (int i = 1; i <= N; ++i)
            if (groups[i] == g) {
                ++ng;
                for (int j = 1; j <= n; ++j) f.Gmeans[g][j] += x[i][j];
            }
        if (ng < 2) throw StelkError("Each group must have more than one row");
        f.sizes[g] = ng;
        for (int j = 1; j <= n; ++j) f.Gmeans[g][j] /= ng;
        for (int i = 1; i <= N; ++i)
            if (groups[i] == g)
                for (int a = 1; a <= n; ++a)
                    for (int b = 1; b <= n; ++b)
                        W[a][b] += (x[i][a] - f.Gmeans[g][a]) * (x[i][b] - f.Gmeans[g][b]);
    }
    for (int j = 1; j <= n; ++j) {
        double raw = 0;
        for (int i = 1; i <= N; ++i) raw += x[i][j] * x[i][j];
        if (W[j][j] <= 1e-20 * raw) {
            const std::string name = static_cast<std::size_t>(j) <= names.size() ? names[j - 1] : std::to_string(j);
            throw StelkError("Zero within-group variance in column \"" + name + "\"");
        }
    }
    TarrayD grand(n + 1, 0.0);
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= n; ++j) grand[j] += x[i][j];
    for (int j = 1; j <= n; ++j) grand[j] /= N;
    TarrayDD B = TarrayDD(n + 1, n + 1);
    for (int i = 1; i <= N; ++i)
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) B[a][b] += (x[i][a] - grand[a]) * (x[i][b] - grand[b]);
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) B[a][b] -= W[a][b];

    // W^(-1/2) from the eigen-decomposition of W; a zero or negative
    // eigenvalue (a singular W) is given a huge weight instead of failing.
    TarrayDD Wc = W;
    TarrayD mu(n + 1, 0.0);
    TarrayDD V = TarrayDD(n + 1, n + 1);
    std::int32_t nrot = 0;
    jacobieigen(Wc, n, mu, V, nrot);
    eigsort(mu, V, n);
    for (int i = 1; i <= n; ++i) mu[i] = mu[i] > 0 ? 1 / std::sqrt(mu[i]) : 1e20;
    TarrayDD Wh = TarrayDD(n + 1, n + 1);
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += V[a][i] * mu[i] * V[b][i];
            Wh[a][b] = s;
        }
    TarrayDD T = TarrayDD(n + 1, n + 1);
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += Wh[a][i] * B[i][b];
            T[a][b] = s;
        }
    TarrayDD A = TarrayDD(n + 1, n + 1);
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) {
            double s = 0;
            for (int i = 1; i <= n; ++i) s += T[a][i] * Wh[i][b];
            A[a][b] = s;
        }
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b < a; ++b) A[a][b] = A[b][a] = (A[a][b] + A[b][a]) / 2;
    f.eval.setlength(n + 1, 0.0);
    f.evec = TarrayDD(n + 1, n + 1);
    jacobieigen(A, n, f.eval, f.evec, nrot);
    eigsort(f.eval, f.evec, n);
    double sum = 0;
    for (int i = 1; i <= n; ++i) {
        if (f.eval[i] < 0) f.eval[i] = 0;
        sum += f.eval[i];
    }
    f.failed = sum == 0;

    // Pooled within-group covariance, inverted quietly.
    f.covWbak = TarrayDD(n + 1, n + 1);
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b) f.covWbak[a][b] = W[a][b] / (N - k);
    TarrayDD none;
    std::int32_t err = 0;
    gaussjordan(f.covWbak, n, none, 0, err, true);
    f.singularW = err != 0;
    return f;
}

ManovaSummary manovasummary(const ManovaFit& fit, int c) {
    ManovaSummary s;
    const int n = fit.n, k = fit.k, N = fit.N;
    const double p = n - c, q = k - 1;
    s.p = n - c;
    s.L = 1;
    for (int i = 1; i <= n; ++i) {
        s.L *= 1 / (1 + fit.eval[i]);
        s.V += fit.eval[i] / (1 + fit.eval[i]);
    }
    const double qq = p * p + q * q - 5;
    const double ss = qq > 0 ? std::sqrt((p * p * q * q - 4) / qq) : 1;
    s.df1 = p * q;
    s.df2 = ss * (N - k - (p - k + 2) / 2) - (p * q - 2) / 2;
    const double Ls = std::pow(s.L, 1 / ss);
    s.F = ((1 - Ls) / Ls) * (s.df2 / s.df1);
    s.toomany = s.df2 < 1;
    s.wilksok = s.F > 0 && s.df2 > 0;
    if (s.wilksok) {
        s.pW = incbeta(s.df2 / 2, s.df1 / 2, s.df2 / (s.df2 + s.df1 * s.F));
        if (s.pW > 1) s.pW = 2 - s.pW;
    }
    s.s2 = std::min(p, q);
    s.df2P = s.s2 * (N - k - p + s.s2);
    const double v = s.V / s.s2;
    if (v >= 1) {
        s.pillaibig = true;
        s.pP = 0;
    } else if (s.df2P <= 0) {
        // N close to p + k leaves the Pillai approximation without
        // denominator degrees of freedom.
        s.pillaidferror = true;
    } else {
        s.FP = (v / s.df1) / ((1 - v) / s.df2P);
        s.pP = incbeta(s.df2P / 2, s.df1 / 2, s.df2P / (s.df2P + s.df1 * s.FP));
        if (s.pP > 1) s.pP = 2 - s.pP;
    }
    return s;
}

QString manovareport(const ManovaSummary& s, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 4); };
    auto line = [](const QString& ll, const QString& lv, const QString& rl, const QString& rv) {
        return ll + "<ind x=\"100\">" + lv + "<ind x=\"200\">" + rl + "<ind x=\"300\">" + rv + "<br>";
    };
    const QString Fl = "<b><i>F</i>:</b>", pl = "<b><i>p</i> (same):</b>";
    QString pillaiF = s.pillaibig ? QString("Big") : s.pillaidferror ? QString("error") : f(s.FP);
    QString pillaip = s.pillaidferror && !s.pillaibig ? QString("error") : f(s.pP);
    return line(QString::fromUtf8("<b>Wilks\u00B4 lambda:</b>"), f(s.L), "<b>Pillai trace:</b>", f(s.V)) +
           line("<b>df1:</b>", f(s.df1), "<b>df1:</b>", f(s.df1)) +
           line("<b>df2:</b>", f(s.df2), "<b>df2:</b>", f(s.df2P)) +
           line(Fl, s.wilksok ? f(s.F) : QString("error"), Fl, pillaiF) +
           line(pl, s.wilksok ? f(s.pW) : QString("error"), pl, pillaip);
}

void TmanovaForm::hotelling(const ManovaFit& fit, int g1, int g2, int ma, int mb, double& d2, double& t2) {
    const int n = fit.n;
    d2 = 0;
    for (int a = 1; a <= n; ++a)
        for (int b = 1; b <= n; ++b)
            d2 += (fit.Gmeans[g1][a] - fit.Gmeans[g2][a]) * fit.covWbak[a][b] *
                  (fit.Gmeans[g1][b] - fit.Gmeans[g2][b]);
    t2 = d2 * ma * mb / static_cast<double>(ma + mb);
}

double TmanovaForm::hotelling_p(int ma, int mb, int nn, int c, double d2) {
    const double p = nn - c;
    const double t2 = d2 * ma * mb / static_cast<double>(ma + mb);
    const double df2 = ma + mb - p - 1;
    const double F = t2 * df2 / ((ma + mb - 2) * p);
    return incbeta(df2 / 2, p / 2, df2 / (df2 + p * F));
}

ManovaPairs manovapairs(const ManovaFit& fit, int c) {
    ManovaPairs r;
    const int k = fit.k;
    r.K = k * (k - 1) / 2;
    r.hotparr = TarrayDD(k + 1, k + 1);
    r.d2arr = TarrayDD(k + 1, k + 1);
    r.t2arr = TarrayDD(k + 1, k + 1);
    std::vector<std::vector<double>> plow(k, std::vector<double>(k, 0.0));
    for (int a = 1; a <= k; ++a)
        for (int b = 1; b < a; ++b) {
            const int na = fit.sizes[a], nb = fit.sizes[b];
            double p = -1, d2 = -1, t2 = -1;
            // A singular pooled covariance has no inverse, so no pair can be
            // tested on it.
            if (na + nb > fit.n + 1 && !fit.singularW) {
                TmanovaForm::hotelling(fit, a, b, na, nb, d2, t2);
                p = TmanovaForm::hotelling_p(na, nb, fit.n, c, d2);
            }
            r.hotparr[a][b] = r.hotparr[b][a] = p;
            r.d2arr[a][b] = r.d2arr[b][a] = d2;
            r.t2arr[a][b] = r.t2arr[b][a] = t2;
            plow[a - 1][b - 1] = p;
        }
    r.seqbonfsig = holmflags(plow);
    for (int a = 0; a < k; ++a)
        for (int b = 0; b < a; ++b) r.seqbonfsig[b][a] = r.seqbonfsig[a][b];
    return r;
}

// ---- window -----------------------------------------------------------------

TmanovaForm::TmanovaForm(QWidget* owner) : TanalysisForm(owner, "MANOVA", "manova.html", QSize(560, 330)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    TabItemSummary = new QWidget;
    TabItemSummary->setObjectName("TabItemSummary");
    auto* srow = new QHBoxLayout(TabItemSummary);
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    srow->addWidget(TMSFNCHTMLText1, 1);
    auto* panel = new QVBoxLayout;
    panel->addWidget(new QLabel("Constraints:"));
    constraintSpin = new QSpinBox;
    constraintSpin->setObjectName("constraintSpin");
    constraintSpin->setRange(0, 0);
    constraintSpin->setSingleStep(1);
    panel->addWidget(constraintSpin);
    panel->addStretch();
    srow->addLayout(panel);
    TabControl1->addTab(TabItemSummary, "Summary");

    TabItemPairwise = new QWidget;
    TabItemPairwise->setObjectName("TabItemPairwise");
    auto* pcol = new QVBoxLayout(TabItemPairwise);
    pairwiseCombo = new QComboBox;
    pairwiseCombo->setObjectName("pairwiseCombo");
    for (const char* t : manovaPairCaptions) pairwiseCombo->addItem(t);
    pairwiseCombo->setCurrentIndex(0);
    pcol->addWidget(pairwiseCombo);
    pairGrid = makeResultGrid("pairGrid");
    pairGrid->setSelectionMode(QAbstractItemView::NoSelection);
    pcol->addWidget(pairGrid, 1);
    TabControl1->addTab(TabItemPairwise, "Pairwise");

    contentLayout()->addWidget(TabControl1);

    connect(constraintSpin, &QSpinBox::valueChanged, this, [this] { compute_p(); });
    connect(pairwiseCombo, &QComboBox::currentIndexChanged, this, [this] { fillstringgrid(); });
}

TmanovaForm::~TmanovaForm() = default;

QWidget* TmanovaForm::currentOutput() const {
    if (TabControl1->currentIndex() == 1) return pairGrid;
    return TMSFNCHTMLText1;
}

void TmanovaForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    auto refuse = [&](const QString& message) {
        showError(message);
        mainForm->freearray(fresh);
    };
    const int N = fresh->numrows, nv = fresh->numcolumns, k = fresh->numgroups1;
    if (N < 4 || nv < 2) return refuse("Must have at least 4 rows and 2 columns");
    if (nv >= N) return refuse("Need more cases than variables");
    if (k <= 1) return refuse("Must have at least two groups");
    for (int i = 1; i <= N; ++i)
        if (fresh->group1nums[i] == MISSING_INT) return refuse("Group column can not contain unknown values");
    // A missing cell would enter the sums as the number 2147483647.
    for (int i = 1; i <= N; ++i)
        for (int j = 1; j <= nv; ++j)
            if (ismissing(fresh->arr[i][j])) return refuse("Missing values not supported");
    ManovaFit f;
    try {
        f = manovafit(fresh->arr, fresh->group1nums, k, fresh->colnames);
    } catch (const StelkError& e) {
        return refuse(QString::fromStdString(e.what()));
    }
    arr = std::move(fresh);
    m = N;
    n = nv;
    fit = std::move(f);
    if (fit.failed) showError("MANOVA failed");
    {
        // A further execute may bring fewer variables: the count is brought
        // into range before the statistics are computed.
        const QSignalBlocker block(constraintSpin);
        constraintSpin->setMaximum(n - 1);
    }
    QStringList names;
    for (int g = 0; g < k; ++g) names << QString::fromStdString(arr->group1names[g]);
    pairwisegrid(pairGrid, names);
    compute_p();
    show();
}

void TmanovaForm::compute_p() {
    if (!arr) return;
    const int c = constraintSpin->value();
    const ManovaSummary s = manovasummary(fit, c);
    if (s.toomany) showError("Too many variables compared with cases");
    TMSFNCHTMLText1->setReport(manovareport(s, resultformat()));
    pairs = manovapairs(fit, c);
    fillstringgrid();
}

void TmanovaForm::fillstringgrid() {
    if (!arr) return;
    const int k = fit.k;
    const auto view = static_cast<ManovaPairView>(pairwiseCombo->currentIndex());
    const NumFormat fmt = resultformat();
    pairGrid->setUpdatesEnabled(false);
    for (int a = 1; a <= k; ++a)
        for (int b = 1; b <= k; ++b) setgridfill(pairGrid, a, b, plainFill);
    for (int a = 1; a <= k; ++a)
        for (int b = 1; b <= k; ++b) {
            if (a == b) continue;
            const double p = pairs.hotparr[a][b];
            double v = p;
            if (view == ManovaPairView::Mahalanobis) v = pairs.d2arr[a][b];
            if (view == ManovaPairView::T2) v = pairs.t2arr[a][b];
            if (v == -1) {
                setgridcell(pairGrid, a, b, "fail");
                continue;
            }
            if (view == ManovaPairView::Bonferroni) v = bonferronip(p, pairs.K);
            setgridcell(pairGrid, a, b, fmt(v, 5));
            bool sig = false;
            if (view == ManovaPairView::P) sig = p < 0.05;
            if (view == ManovaPairView::SeqBonferroni) sig = pairs.seqbonfsig[a - 1][b - 1];
            if (view == ManovaPairView::Bonferroni) sig = v < 0.05;
            if (sig) setgridfill(pairGrid, a, b, significantFill);
        }
    pairGrid->setUpdatesEnabled(true);
}

}  // namespace stelk
