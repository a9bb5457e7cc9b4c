#include "analyses/linear/polynomialUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/linear/columnrows.h"
#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/rtlrandom.h"
#include "numlib/specfunc.h"
#include "numlib/svdfit.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

constexpr int replicates = 1999;
constexpr int maxattempts = 9999;
constexpr int lowpos = 50, highpos = 1950;  // 2.5 % and 97.5 % of 1999
constexpr int curvepoints = 200;

double binomialcoef(int n, int k) {
    double c = 1;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

double curvex(double minx, double maxx, int i) { return minx + (i - 1) * (maxx - minx) / (curvepoints - 1); }

// The fit on standardised data, with working arrays made once per size.
struct PolyWork {
    PolyWork(int N, int order)
        : u(N + 1, order + 2), v(order + 2, order + 2), w(order + 2), xs(N + 1), ys(N + 1) {}
    TarrayEE u, v;
    TarrayE w, xs, ys;
};

std::int32_t polyfitwith(PolyWork& work, const TarrayD& x, const TarrayD& y, int N, int order, bool quiet,
                         PolyFit& fit) {
    TarrayD xv(N + 1), yv(N + 1);
    for (int i = 1; i <= N; ++i) {
        xv[i] = x[i];
        yv[i] = y[i];
    }
    const double mx = meanvec(xv), sx = stdevvec(xv), my = meanvec(yv);
    if (!(sx > 0)) return 1;
    for (int i = 1; i <= N; ++i) {
        work.xs[i] = (x[i] - mx) / sx;
        work.ys[i] = y[i] - my;
    }
    const int ma = order + 1;
    const SvdBasis func = [ma](double xx, TarrayE& p) {
        p[1] = 1;
        for (int i = 2; i <= ma; ++i) p[i] = p[i - 1] * xx;
    };
    fit.order = order;
    fit.a = TarrayE(order + 2);
    std::int32_t err = 0;
    svdfit(work.xs, work.ys, N, fit.a, ma, func, work.u, work.v, work.w, fit.chisq, fit.r2, fit.F, err, quiet);
    if (err != 0) return err;
    // Back to the raw scale: c_k ((x - mx)/sx)^k expanded binomially.
    TarrayE& a = fit.a;
    for (int k = 1; k <= order; ++k) {
        a[k + 1] = a[k + 1] / std::pow(sx, k);
        for (int j = 0; j < k; ++j) a[j + 1] += a[k + 1] * binomialcoef(k, j) * std::pow(-mx, k - j);
    }
    a[1] += my;
    return 0;
}

}  // namespace

std::int32_t polyfit(const TarrayD& x, const TarrayD& y, int N, int order, bool quiet, PolyFit& fit) {
    PolyWork work(N, order);
    return polyfitwith(work, x, y, N, order, quiet, fit);
}

double polyvalue(const TarrayE& a, int order, double x) {
    double s = 0;
    for (int k = order; k >= 0; --k) s = s * x + a[k + 1];
    return s;
}

QString polyequation(const TarrayE& a, int order, const std::function<QString(double, int)>& fmt) {
    static const char* const sup[] = {"", "", "²", "³", "⁴", "⁵"};
    QString text = fmt(a[1], 4);
    for (int k = 1; k <= order; ++k) {
        const double next = a[k];  // a_{k-1}
        const bool plus = k <= 2 ? next >= 0 : next > 0;
        text = fmt(a[k + 1], 4) + "x" + QString::fromUtf8(sup[k]) + (plus ? " + " : " ") + text;
    }
    return text;
}

bool polybootstrap(const TarrayD& x, const TarrayD& y, int N, int order, double minx, double maxx,
                   const std::function<void(int percent)>& progress, PolyBoot& boot) {
    std::array<TarrayD, 6> coefs;
    for (TarrayD& c : coefs) c = TarrayD(replicates + 1);
    TarrayDD curves(replicates + 1, curvepoints + 1);
    PolyWork work(N, order);
    TarrayD bx(N + 1), by(N + 1);
    PolyFit fit;
    int attempts = 0;
    int done = 0;
    for (int r = 1; r <= replicates; ++r) {
        if (r % 200 == 0 && progress) progress(static_cast<int>((r - 1) * 100 / replicates));
        bool ok = false;
        while (!ok) {
            if (++attempts > maxattempts) break;
            for (int i = 1; i <= N; ++i) {
                const int k = 1 + rtlRandom(N);
                bx[i] = x[k];
                by[i] = y[k];
            }
            // A sample whose x values all coincide cannot be standardised;
            // it counts as a failed replicate and is drawn again.
            ok = polyfitwith(work, bx, by, N, order, true, fit) == 0;
        }
        if (!ok) break;
        for (int k = 0; k <= order; ++k) coefs[k][r] = fit.a[k + 1];
        for (int i = 1; i <= curvepoints; ++i) curves[r][i] = polyvalue(fit.a, order, curvex(minx, maxx, i));
        done = r;
    }
    if (done < replicates) return false;
    boot.lo.fill(0);
    boot.hi.fill(0);
    for (int k = 0; k <= order; ++k) {
        sortvec(replicates, coefs[k]);
        boot.lo[k] = coefs[k][lowpos];
        boot.hi[k] = coefs[k][highpos];
    }
    boot.conflo = TarrayD(curvepoints + 1);
    boot.confhi = TarrayD(curvepoints + 1);
    TarrayD col(replicates + 1);
    for (int i = 1; i <= curvepoints; ++i) {
        for (int r = 1; r <= replicates; ++r) col[r] = curves[r][i];
        sortvec(replicates, col);
        boot.conflo[i] = col[lowpos];
        boot.confhi[i] = col[highpos];
    }
    return true;
}

// ---- The window ----

TpolynomialForm::TpolynomialForm(QWidget* owner)
    : TanalysisForm(owner, "Polynomial fit", "ploynomial.html", QSize(541, 409)) {
    auto named = [](auto* w, const char* name) {
        w->setObjectName(name);
        return w;
    };
    TabControl1 = named(new QTabWidget, "TabControl1");
    auto* plotPage = new QWidget;
    auto* ph = new QHBoxLayout(plotPage);
    PaintBox1 = named(new grpaintbox(QSize(381, 345)), "PaintBox1");
    ph->addWidget(PaintBox1, 1);
    auto* panelWidget = new QWidget;
    panelWidget->setFixedWidth(160);
    auto* panel = new QVBoxLayout(panelWidget);
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(new QLabel("Order:"));
    orderSpin = named(new QSpinBox, "orderSpin");
    orderSpin->setRange(1, 5);
    orderSpin->setValue(2);
    orderRow->addWidget(orderSpin);
    panel->addLayout(orderRow);
    auto valueRow = [&panel, &named](const char* caption, const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption));
        auto* l = named(new QLabel, name);
        row->addWidget(l, 1);
        panel->addLayout(row);
        return l;
    };
    chi2Label = valueRow("chi^2:", "chi2Label");
    aiccLabel = valueRow("Akaike ICc:", "aiccLabel");
    r2Label = valueRow("R^2:", "r2Label");
    FLabel = valueRow("F:", "FLabel");
    pLabel = valueRow("p:", "pLabel");
    confCheck = named(new QCheckBox("95% confidence"), "confCheck");
    labelsCheck = named(new QCheckBox("Labels"), "labelsCheck");
    flipCheck = named(new QCheckBox("Flip axes"), "flipCheck");
    graphsetButton = named(new QPushButton("Graph settings"), "graphsetButton");
    for (QWidget* w : std::initializer_list<QWidget*>{confCheck, labelsCheck, flipCheck, graphsetButton})
        panel->addWidget(w);
    panel->addStretch();
    ph->addWidget(panelWidget);
    TabControl1->addTab(plotPage, "Plot");
    stats_HTMLText = named(new TreportView, "stats_HTMLText");
    stats_HTMLText->setReport("Computing ...");
    TabControl1->addTab(stats_HTMLText, "Statistics");
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(125);
    TMSFNCGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    TabControl1->addTab(TMSFNCGrid1, "Residuals");
    contentLayout()->addWidget(TabControl1);

    connect(orderSpin, &QSpinBox::valueChanged, this, [this] { compute(); });
    connect(confCheck, &QCheckBox::toggled, this, [this] { compute(); });
    connect(labelsCheck, &QCheckBox::toggled, this, &TpolynomialForm::columnsplot);
    connect(flipCheck, &QCheckBox::toggled, this, &TpolynomialForm::columnsplot);
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TpolynomialForm::~TpolynomialForm() = default;

QWidget* TpolynomialForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0: return PaintBox1;
        case 1: return stats_HTMLText;
        default: return TMSFNCGrid1;
    }
}

void TpolynomialForm::execute() {
    if (processing) return;
    TcolumnsP fresh;
    TarrayD x, y;
    if (!xypairs(fresh, x, y, 3)) return;
    std::vector<double> xs(x.storage().begin() + 1, x.storage().end()), ys(y.storage().begin() + 1, y.storage().end());
    if (stdevvec(x) == 0) {
        showError("All x values are identical");
        mainForm->freecolumns(fresh);
        return;
    }
    columns = std::move(fresh);
    N = static_cast<int>(xs.size());
    vec1 = x;
    vec2 = y;
    minx = vec1[1];
    maxx = vec1[1];
    for (int i = 2; i <= N; ++i) {
        minx = std::min(minx, vec1[i]);
        maxx = std::max(maxx, vec1[i]);
    }
    a = TarrayE();
    hasboot = false;
    err = 0;
    compute();
    if (err == 0) show();
}

void TpolynomialForm::compute() {
    if (processing || !columns) return;
    err = 0;
    hasboot = false;
    order = orderSpin->value();
    PolyFit fit;
    err = polyfit(vec1, vec2, N, order, false, fit);
    if (err != 0) {
        stats_HTMLText->setReport("<b>FAILED</b><br>");
        return;
    }
    a = fit.a;
    const NumFormat fmt = resultformat();
    const int k = order + 1;
    chi2Label->setText(fmt(fit.chisq, 5));
    QString aic = "NA";
    if (N - k - 1 > 0) {
        aiccLabel->setText(fmt(fit.chisq + 2 * k + 2.0 * k * (k + 1) / (N - k - 1), 5));
        aic = fmt(fit.chisq + 2 * k, 5);
    } else {
        aiccLabel->setText("NA");
    }
    r2Label->setText(fmt(fit.r2, 5));
    const int L = N - order - 1;
    if (L > 0 && ismissing(fit.F)) {
        // A perfect fit with spare points: the F ratio is unbounded and the
        // regression is certain.
        FLabel->setText("NA");
        pLabel->setText(fmt(0, 5));
    } else if (L > 0) {
        double p = incbeta(L / 2.0, order / 2.0, L / (L + order * fit.F));
        if (p > 1) p = 2 - p;
        FLabel->setText(fmt(fit.F, 5));
        pLabel->setText(fmt(p, 5));
    } else {
        FLabel->setText("NA");
        pLabel->setText("NA");
    }
    equation = polyequation(a, order, fmt);

    if (confCheck->isChecked()) bootstrap();

    QString s = "<b>Polynomial regression, order " + QString::number(order) + "</b><br><br>";
    s += "<b>chi<sup>2</sup>:</b><ind x=\"100\">" + chi2Label->text() + "<br>";
    s += "<b>Akaike ICc:</b><ind x=\"100\">" + aiccLabel->text() + "<br>";
    s += "<b>Akaike IC:</b><ind x=\"100\">" + aic;
    s += "<br><b>R<sup>2</sup>:</b><ind x=\"100\">" + r2Label->text() + "<br>";
    s += "<b><i>F</i>:</b><ind x=\"100\">" + FLabel->text() + "<br>";
    s += "<b><i>p</i>:</b><ind x=\"100\">" + pLabel->text() + "<br><br>";
    for (int j = 0; j <= order; ++j) {
        s += "<b>a<sub>" + QString::number(j) + "</sub>:</b><ind x=\"100\">" + fmt(a[j + 1], 6);
        if (confCheck->isChecked() && err == 0)
            s += "<ind x=\"200\">(" + fmt(2 * a[j + 1] - boot.hi[j], 6) + ", " + fmt(2 * a[j + 1] - boot.lo[j], 6) +
                 ")";
        s += "<br>";
    }
    s += "<br><b>Equation:</b> " + equation + "<br>";
    err = 0;
    columnsplot();
    fillgrid();
    stats_HTMLText->setReport(s);
    TabControl1->update();
}

void TpolynomialForm::bootstrap() {
    orderSpin->setEnabled(false);
    confCheck->setEnabled(false);
    setBusy(true);
    TMSFNCProgressBar1->setRange(0, 100);
    TMSFNCProgressBar1->setValue(0);
    letEventLoopRun();
    const bool ok = polybootstrap(vec1, vec2, N, order, minx, maxx,
                                  [this](int percent) {
                                      TMSFNCProgressBar1->setValue(percent);
                                      letEventLoopRun();
                                  },
                                  boot);
    setBusy(false);
    orderSpin->setEnabled(true);
    confCheck->setEnabled(true);
    if (!ok) {
        showError("Bootstrapping failed");
        err = 1;
        hasboot = false;
    } else {
        err = 0;
        hasboot = true;
    }
}

void TpolynomialForm::columnsplot() {
    if (!columns || a.length() < static_cast<std::size_t>(order + 2)) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.filledpoly = true;
    }
    const Tcolumn& c1 = *columns->columnlist[0];
    const Tcolumn& c2 = *columns->columnlist[1];
    const bool flip = flipCheck->isChecked();
    const QString xname = QString::fromStdString(c1.name), yname = QString::fromStdString(c2.name);
    g.xlabeltext = flip ? yname : xname;
    g.ylabeltext = flip ? xname : yname;
    g.title = equation;
    setscale(g);
    TarrayD cx(curvepoints + 1), cy(curvepoints + 1);
    for (int i = 1; i <= curvepoints; ++i) {
        cx[i] = curvex(minx, maxx, i);
        cy[i] = polyvalue(a, order, cx[i]);
    }
    QStringList names, symbols;
    TarrayCol colours;
    columnrows(*columns, c1, names, symbols, colours);
    plotsymbols(g, c1.vec, c2.vec, 2, symbols, names, colours, flip);
    plotlabels(g, c1.vec, c2.vec, 0xFF0000FFu, names, labelsCheck->isChecked(), flip);
    addpolyline(g, cx, cy, 2, 0xFFFF0000u, dashstyle::Solid, flip, -1);
    if (hasboot) {
        if (g.filledpoly) {
            std::vector<double> px, py;
            for (int i = 1; i <= curvepoints; ++i) {
                px.push_back(cx[i]);
                py.push_back(boot.conflo[i]);
            }
            for (int i = curvepoints; i >= 1; --i) {
                px.push_back(cx[i]);
                py.push_back(boot.confhi[i]);
            }
            if (flip) std::swap(px, py);
            grobject o;
            o.otyp = otype::Polygon;
            o.tag = 1;
            o.Color = 0xFFFF0000u;
            o.fillColor = 0xFFFF0000u;
            o.style = dashstyle::Solid;
            o.colormapped = false;
            o.transparent = true;
            o.nostroke = true;
            o.force_nofill = false;
            o.pointlistx = makepointlist(std::move(px));
            o.pointlisty = makepointlist(std::move(py));
            g.grobjects.push_back(std::move(o));
        } else {
            addpolyline(g, cx, boot.conflo, 1, 0xFF0000FFu, dashstyle::Solid, flip, -1);
            addpolyline(g, cx, boot.confhi, 1, 0xFF0000FFu, dashstyle::Solid, flip, -1);
        }
    }
    autoscale(g, true, true);
    PaintBox1->endplot();
}

void TpolynomialForm::fillgrid() {
    const NumFormat fmt = resultformat();
    const char mark = localeDecimalSeparator();
    auto plain = [mark](double v) {
        QString t = QString::fromStdString(formatShortest(v));
        if (mark != '.') t.replace('.', QChar(mark));
        return t;
    };
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 4, N + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "x");
    setgridcell(TMSFNCGrid1, 1, 0, "y");
    setgridcell(TMSFNCGrid1, 2, 0, "f(x)");
    setgridcell(TMSFNCGrid1, 3, 0, "Residual");
    for (int i = 1; i <= N; ++i) {
        const double f = polyvalue(a, order, vec1[i]);
        setgridcell(TMSFNCGrid1, 0, i, plain(vec1[i]));
        setgridcell(TMSFNCGrid1, 1, i, plain(vec2[i]));
        setgridcell(TMSFNCGrid1, 2, i, fmt(f, 6));
        setgridcell(TMSFNCGrid1, 3, i, fmt(vec2[i] - f, 6));
    }
}

}  // namespace stelk
