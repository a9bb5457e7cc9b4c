#include "analyses/fitting/sinusoidalUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/specfunc.h"
#include "numlib/svdfit.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"

namespace stelk {

namespace {

constexpr double twopi = 2 * std::numbers::pi;

// The basis at the transformed abscissa xp = 2 pi (x - minx) / range: the
// angle of partial k is xp range / P_k = 2 pi (x - minx) / P_k.
void sinbasis(double xp, double range, int mode, int K, const SinPeriods& pers, TarrayE& p) {
    p[1] = 1;
    int j = 2;
    for (int k = 1; k <= K; ++k) {
        const double t = xp * range / pers[k];
        if (mode == sinFree) {
            p[j++] = std::cos(t);
            p[j++] = std::sin(t);
        } else {
            p[j++] = mode == sinCosines ? std::cos(t) : std::sin(t);
        }
    }
}

}  // namespace

int sincoefcount(int mode, int K) { return mode == sinFree ? 2 * K + 1 : K + 1; }

std::int32_t sinfit(const TarrayD& x, const TarrayD& y, int n, double minx, double maxx, int mode, int K,
                    const SinPeriods& pers, bool quiet, SinFit& fit) {
    const int m = sincoefcount(mode, K);
    const double range = maxx - minx;
    TarrayE xp(n + 1), yy(n + 1), w(m + 1);
    for (int i = 1; i <= n; ++i) {
        xp[i] = twopi * (x[i] - minx) / range;
        yy[i] = y[i];
    }
    TarrayEE u(n + 1, m + 1), v(m + 1, m + 1);
    fit.a = TarrayE(m + 1);
    double chisq = 0, r2 = 0, F = 0;
    std::int32_t err = 0;
    const SvdBasis basis = [range, mode, K, &pers](double xx, TarrayE& p) { sinbasis(xx, range, mode, K, pers, p); };
    svdfit(xp, yy, n, fit.a, m, basis, u, v, w, chisq, r2, F, err, quiet);
    if (err != 0) return err;
    // The sums of squares from the coefficients; the total is taken about
    // the fitted offset.
    TarrayE p(m + 1);
    double rss = 0, tss = 0;
    for (int i = 1; i <= n; ++i) {
        sinbasis(xp[i], range, mode, K, pers, p);
        double f = 0;
        for (int j = 1; j <= m; ++j) f += fit.a[j] * p[j];
        rss += (y[i] - f) * (y[i] - f);
        tss += (y[i] - fit.a[1]) * (y[i] - fit.a[1]);
    }
    fit.chisq = rss;
    fit.r2 = tss == 0 ? 0.0 : 1 - rss / tss;
    if (n - m <= 0) fit.F = 0;
    else if (rss == 0) fit.F = MISSING;
    else fit.F = ((tss - rss) / (m - 1)) / (rss / (n - m));
    return 0;
}

double sinvalue(const SinFit& fit, int mode, int K, const SinPeriods& pers, double minx, double x) {
    double f = fit.a[1];
    int j = 2;
    for (int k = 1; k <= K; ++k) {
        const double t = twopi * (x - minx) / pers[k];
        if (mode == sinFree) {
            f += fit.a[j] * std::cos(t) + fit.a[j + 1] * std::sin(t);
            j += 2;
        } else {
            f += fit.a[j++] * (mode == sinCosines ? std::cos(t) : std::sin(t));
        }
    }
    return f;
}

double sinamplitude(const SinFit& fit, int mode, int k) {
    if (mode == sinFree) return std::hypot(fit.a[2 * k], fit.a[2 * k + 1]);
    return fit.a[k + 1];
}

double sinphase(const SinFit& fit, int k) { return std::atan2(fit.a[2 * k + 1], fit.a[2 * k]); }

double sinpvalue(const SinFit& fit, int n, int m) {
    const double d1 = m - 1, d2 = n - m;
    if (d2 <= 0) return MISSING;
    // An exact fit with spare points: the F ratio is unbounded.
    if (ismissing(fit.F)) return 0;
    return incbeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * fit.F));
}

std::int32_t sinsearch(const TarrayD& x, const TarrayD& y, int n, double minx, double maxx, int mode, int h,
                       SinPeriods& pers, const std::function<void()>& tick) {
    const double range = maxx - minx;
    const double v = n / 2.0 - 0.5;
    double best = 999999999999999.0, bestp = pers[h], g = 0, f = 0;
    SinFit fit;
    int count = 0;
    for (int j = 0; j <= 999; ++j) {
        if (++count % 200 == 0 && tick) tick();
        pers[h] = range / (v * j / 1000 + 1);
        if (sinfit(x, y, n, minx, maxx, mode, h, pers, false, fit) != 0) return 1;
        if (fit.chisq < best) {
            best = fit.chisq;
            bestp = pers[h];
            g = range / (v * (j + 1) / 1000 + 1);
            f = range / (v * (j - 1) / 1000 + 1);
        }
    }
    for (int l = 0; l <= 999; ++l) {
        if (++count % 200 == 0 && tick) tick();
        pers[h] = g + (l / 1000.0) * (f - g);
        if (sinfit(x, y, n, minx, maxx, mode, h, pers, false, fit) != 0) return 1;
        if (fit.chisq < best) {
            best = fit.chisq;
            bestp = pers[h];
        }
    }
    pers[h] = bestp;
    return 0;
}

// ---- The window ----

namespace {

// General format with 4 significant digits in the locale's format, as the
// period edits show and read them.
QString periodtext(double p) { return myfloat(p, 4, 2, 0); }

}  // namespace

TsinusoidalForm::TsinusoidalForm(QWidget* owner)
    : TanalysisForm(owner, "Sum-of-sinusoids fit", "sinusoidal.html", QSize(720, 500)) {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    TabControl1 = named(new QTabWidget, "TabControl1");
    auto* plotPage = new QWidget;
    auto* ph = new QHBoxLayout(plotPage);
    PaintBox1 = named(new grpaintbox(QSize(436, 436)), "PaintBox1");
    ph->addWidget(PaintBox1, 1);
    auto* panelWidget = new QWidget;
    panelWidget->setFixedWidth(260);
    auto* panel = new QVBoxLayout(panelWidget);
    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Partials"), 0, 0);
    nCombo = named(new QComboBox, "nCombo");
    for (int k = 1; k <= 8; ++k) nCombo->addItem(QString::number(k));
    top->addWidget(nCombo, 0, 1);
    top->addWidget(new QLabel("Phase"), 1, 0);
    phaseCombo = named(new QComboBox, "phaseCombo");
    phaseCombo->addItems({"Free", "Cosines", "Sines"});
    top->addWidget(phaseCombo, 1, 1);
    periodCheck = named(new QCheckBox("Fit periods"), "periodCheck");
    top->addWidget(periodCheck, 2, 0, 1, 2);
    top->addWidget(new QLabel("Offset:"), 3, 0);
    constLabel = named(new QLabel, "constLabel");
    top->addWidget(constLabel, 3, 1);
    panel->addLayout(top);
    auto* rows = new QGridLayout;
    rows->addWidget(new QLabel("Period"), 0, 1);
    rows->addWidget(new QLabel("Amplitude"), 0, 2);
    rows->addWidget(new QLabel("Phase"), 0, 3);
    for (int k = 1; k <= 8; ++k) {
        rowLabel[k] = new QLabel(QString::number(k));
        Edit[k] = new QLineEdit;
        Edit[k]->setObjectName(QString("Edit%1").arg(k));
        aLabel[k] = new QLabel;
        aLabel[k]->setObjectName(QString("a%1Label").arg(k));
        pLabelk[k] = new QLabel;
        pLabelk[k]->setObjectName(QString("p%1Label").arg(k));
        rows->addWidget(rowLabel[k], k, 0);
        rows->addWidget(Edit[k], k, 1);
        rows->addWidget(aLabel[k], k, 2);
        rows->addWidget(pLabelk[k], k, 3);
    }
    panel->addLayout(rows);
    Button1 = named(new QPushButton("Compute"), "Button1");
    panel->addWidget(Button1);
    auto* stats = new QGridLayout;
    auto valueRow = [&](int r, const char* caption, const char* name) {
        stats->addWidget(new QLabel(caption), r, 0);
        auto* l = named(new QLabel, name);
        stats->addWidget(l, r, 1);
        return l;
    };
    chi2Label = valueRow(0, "Chi-sq:", "chi2Label");
    akaikeLabel = valueRow(1, "Akaike IC:", "akaikeLabel");
    r2Label = valueRow(2, "R^2:", "r2Label");
    pLabel = valueRow(3, "p:", "pLabel");
    panel->addLayout(stats);
    auto* plotRow = new QHBoxLayout;
    plotRow->addWidget(new QLabel("Plot style"));
    plotCombo = named(new QComboBox, "plotCombo");
    plotCombo->addItems({"Graph", "Points", "Spectrum"});
    plotRow->addWidget(plotCombo);
    panel->addLayout(plotRow);
    graphsetButton = named(new QPushButton("Graph settings"), "graphsetButton");
    panel->addWidget(graphsetButton);
    panel->addStretch();
    ph->addWidget(panelWidget);
    TabControl1->addTab(plotPage, "Plot");
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    TabControl1->addTab(TMSFNCGrid1, "Residuals");
    contentLayout()->addWidget(TabControl1);
    AniIndicator1 = makeBusyIndicator();
    AniIndicator1->setObjectName("AniIndicator1");
    enablepartials();

    connect(nCombo, &QComboBox::currentIndexChanged, this, [this] { enablepartials(); });
    connect(Button1, &QPushButton::clicked, this, [this] { compute(); });
    connect(plotCombo, &QComboBox::currentIndexChanged, this, [this] { columnsplot(); });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TsinusoidalForm::~TsinusoidalForm() = default;

QWidget* TsinusoidalForm::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : TMSFNCGrid1;
}

void TsinusoidalForm::enablepartials() {
    const int idx = nCombo->currentIndex();
    for (int k = 2; k <= 8; ++k) {
        const bool on = idx >= k - 1;
        for (QWidget* w : std::initializer_list<QWidget*>{rowLabel[k], aLabel[k], pLabelk[k], Edit[k]})
            w->setVisible(on);
    }
}

void TsinusoidalForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    TarrayD x, y;
    if (!xypairs(fresh, x, y, 4)) return;
    std::vector<double> xs(x.storage().begin() + 1, x.storage().end()), ys(y.storage().begin() + 1, y.storage().end());
    if (stdevvec(x) == 0) {
        showError("All x values are identical");
        mainForm->freecolumns(fresh);
        return;
    }
    columns = std::move(fresh);
    n = static_cast<int>(xs.size());
    vec1 = x;
    vec2 = y;
    minx = *std::min_element(xs.begin(), xs.end());
    maxx = *std::max_element(xs.begin(), xs.end());
    err = 0;
    enablepartials();
    for (int k = 1; k <= 8; ++k) {
        pers[k] = (maxx - minx) / k;
        Edit[k]->setText(periodtext(pers[k]));
    }
    compute();
    if (err == 0) show();
}

void TsinusoidalForm::compute() {
    if (processing || !columns) return;
    const int K = nCombo->currentIndex() + 1;
    const int md = phaseCombo->currentIndex();
    const int m = sincoefcount(md, K);
    if (n < m) {
        err = 1;
        showError("Need at least " + QString::number(m) + " data points");
        return;
    }
    err = 0;
    AniIndicator1->setVisible(true);
    Button1->setEnabled(false);
    closeButton->setEnabled(false);
    processing = true;
    letEventLoopRun();
    if (periodCheck->isChecked()) {
        for (int k = 1; k <= K && err == 0; ++k) {
            err = sinsearch(vec1, vec2, n, minx, maxx, md, k, pers, [] { letEventLoopRun(); });
            Edit[k]->setText(periodtext(pers[k]));
        }
    } else {
        for (int k = 1; k <= K; ++k) {
            double v = 0;
            if (parseNumber(Edit[k]->text().toStdString(), localeDecimalSeparator(), v)) pers[k] = v;
        }
    }
    SinFit trial;
    if (err == 0) {
        letEventLoopRun();
        err = sinfit(vec1, vec2, n, minx, maxx, md, K, pers, false, trial);
        letEventLoopRun();
    }
    if (err == 0) {
        fit = trial;
        numharms = K;
        mode = md;
        const NumFormat fmt = resultformat();
        const int dsep = mainForm ? mainForm->decimalsep : 0;
        auto short4 = [dsep](double v) { return myfloat(v, 4, 1, dsep); };
        chi2Label->setText(fmt(fit.chisq, 5));
        const int q = md == sinFree ? 2 * K : K;
        akaikeLabel->setText(n - q - 1 > 0 ? fmt(fit.chisq + 2 * q + 2.0 * q * (q + 1) / (n - q - 1), 5) : "NA");
        r2Label->setText(fmt(fit.r2, 5));
        const double p = sinpvalue(fit, n, m);
        pLabel->setText(ismissing(p) ? QString("NA") : fmt(p, 5));
        constLabel->setText(short4(fit.a[1]));
        for (int k = 1; k <= 8; ++k) {
            if (k > K) {
                aLabel[k]->clear();
                pLabelk[k]->clear();
            } else if (md == sinFree) {
                aLabel[k]->setText(short4(sinamplitude(fit, md, k)));
                pLabelk[k]->setText(short4(sinphase(fit, k)));
            } else {
                aLabel[k]->setText(short4(sinamplitude(fit, md, k)));
                pLabelk[k]->clear();
            }
        }
        columnsplot();
        fillgrid();
    }
    AniIndicator1->setVisible(false);
    Button1->setEnabled(true);
    closeButton->setEnabled(true);
    processing = false;
}

void TsinusoidalForm::fillgrid() {
    const int dsep = mainForm ? mainForm->decimalsep : 0;
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 4, n + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Given x");
    setgridcell(TMSFNCGrid1, 1, 0, "Given y");
    setgridcell(TMSFNCGrid1, 2, 0, "Fitted y");
    setgridcell(TMSFNCGrid1, 3, 0, "Residual");
    for (int i = 1; i <= n; ++i) {
        const double f = sinvalue(fit, mode, numharms, pers, minx, vec1[i]);
        setgridcell(TMSFNCGrid1, 0, i, myfloat(vec1[i], 6, 2, dsep));
        setgridcell(TMSFNCGrid1, 1, i, myfloat(vec2[i], 6, 2, dsep));
        setgridcell(TMSFNCGrid1, 2, i, myfloat(f, 6, 2, dsep));
        setgridcell(TMSFNCGrid1, 3, i, myfloat(vec2[i] - f, 6, 2, dsep));
    }
}

void TsinusoidalForm::columnsplot() {
    if (!columns || fit.a.length() < static_cast<std::size_t>(sincoefcount(mode, numharms) + 1)) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    const int style = plotCombo->currentIndex();
    const Tcolumn& c1 = *columns->columnlist[0];
    const Tcolumn& c2 = *columns->columnlist[1];
    if (style == 2) {
        g.xlabeltext = "Frequency";
        g.ylabeltext = "Amplitude";
    } else {
        g.xlabeltext = QString::fromStdString(c1.name);
        g.ylabeltext = QString::fromStdString(c2.name);
    }
    setscale(g);
    const int M = std::max(4 * n, 200);
    TarrayD cx(M + 1), cy(M + 1);
    for (int i = 1; i <= M; ++i) {
        cx[i] = minx + (i - 1.0) / (M - 1) * (maxx - minx);
        cy[i] = sinvalue(fit, mode, numharms, pers, minx, cx[i]);
    }
    if (style == 0) {
        addpolyline(g, c1.vec, c2.vec, 2, 0xFF0000FFu, dashstyle::Solid, false, -1);
        addpolyline(g, cx, cy, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
    } else if (style == 1) {
        const int offset = std::max(0, c1.firstrow - columns->firstrow);
        QStringList names, symbols;
        TarrayCol colours;
        colours.setlength(static_cast<std::size_t>(c1.nall) + 1, 0xFF000000u);
        for (int k = 1; k <= c1.nall; ++k) {
            const std::size_t r = static_cast<std::size_t>(offset + k);
            names << (r <= columns->rownames.size() ? QString::fromStdString(columns->rownames[r - 1]) : QString());
            symbols << (r <= columns->rowsymbols.size() ? QString::fromStdString(columns->rowsymbols[r - 1])
                                                         : QString("Dot"));
            if (r < columns->rowcolors.length()) colours[k] = columns->rowcolors[r];
        }
        plotsymbols(g, c1.vec, c2.vec, 1, symbols, names, colours, false);
        addpolyline(g, cx, cy, 2, 0xFFFF0000u, dashstyle::Solid, false, -1);
    } else {
        for (int k = 1; k <= numharms; ++k)
            addline(g, 1 / pers[k], 0, 1 / pers[k], std::fabs(sinamplitude(fit, mode, k)), 1, 0xFFFF0000u,
                    dashstyle::Solid, -1);
    }
    if (style == 2) autoscale(g, true, false);
    else autoscale(g, false, true);
    PaintBox1->endplot();
}

}  // namespace stelk
