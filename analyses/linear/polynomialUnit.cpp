#include "analyses/linear/polynomialUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/curveboot.h"
#include "numlib/specfunc.h"
#include "numlib/svdfit.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

double binomialcoef(int n, int k) {
    double c = 1;
    for (int i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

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
    // y all one value is its own flat curve: the fit of the centred values
    // has every other coefficient exactly 0, and the value itself is the
    // constant (its mean, added back, need not round to it).
    if (allequal(N, y)) a[1] = y[1];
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
    TarrayDD coefs(order + 2, curvereplicates + 1), curves(curvepoints + 1, curvereplicates + 1);
    PolyWork work(N, order);
    TarrayD bx(N + 1), by(N + 1);
    PolyFit fit;
    const bool ok = curvebootstrap(
        [&](int r) {
            resamplepairs(x, y, N, bx, by);
            // A sample whose x values all coincide cannot be standardised;
            // it counts as a failed replicate and is drawn again.
            if (polyfitwith(work, bx, by, N, order, true, fit) != 0) return false;
            for (int k = 0; k <= order; ++k) coefs[k + 1][r] = fit.a[k + 1];
            for (int i = 1; i <= curvepoints; ++i) curves[i][r] = polyvalue(fit.a, order, curveabscissa(minx, maxx, i));
            return true;
        },
        progress);
    if (!ok) return false;
    TarrayD lo, hi;
    replicatelimits(coefs, order + 1, curvereplicates, curvelowpos, curvehighpos, lo, hi);
    boot.lo.fill(0);
    boot.hi.fill(0);
    for (int k = 0; k <= order; ++k) {
        boot.lo[k] = lo[k + 1];
        boot.hi[k] = hi[k + 1];
    }
    replicatelimits(curves, curvepoints, curvereplicates, curvelowpos, curvehighpos, boot.conflo, boot.confhi);
    return true;
}

// ---- The window ----

TpolynomialForm::TpolynomialForm(QWidget* owner)
    : TxyfitForm(owner, "Polynomial fit", "ploynomial.html", QSize(541, 409), QSize(381, 345), 160, true) {
    auto* orderRow = new QHBoxLayout;
    orderRow->addWidget(new QLabel("Order:"));
    orderSpin = named(new QSpinBox, "orderSpin");
    orderSpin->setRange(1, 5);
    orderSpin->setValue(2);
    orderRow->addWidget(orderSpin);
    panel()->addLayout(orderRow);
    auto valueRow = [this](const char* caption, const char* name) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(caption));
        auto* l = named(new QLabel, name);
        row->addWidget(l, 1);
        panel()->addLayout(row);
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
    for (QWidget* w : std::initializer_list<QWidget*>{confCheck, labelsCheck, flipCheck}) panel()->addWidget(w);
    endpanel();
    stats_HTMLText = named(new TreportView, "stats_HTMLText");
    stats_HTMLText->setReport("Computing ...");
    TabControl1->addTab(stats_HTMLText, "Statistics");
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(125);
    TabControl1->addTab(TMSFNCGrid1, "Residuals");

    connect(orderSpin, &QSpinBox::valueChanged, this, [this] { compute(); });
    connect(confCheck, &QCheckBox::toggled, this, [this] { compute(); });
    connect(labelsCheck, &QCheckBox::toggled, this, &TpolynomialForm::columnsplot);
    connect(flipCheck, &QCheckBox::toggled, this, &TpolynomialForm::columnsplot);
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
    if (!takepairs(3)) return;
    a = TarrayE();
    hasboot = false;
    err = 0;
    compute();
    if (err == 0) show();
}

void TpolynomialForm::compute() {
    if (processing || !columns) return;
    err = 0;
    const int trial = orderSpin->value();
    PolyFit fit;
    err = polyfit(vec1, vec2, N, trial, false, fit);
    if (err != 0) {
        order = trial;
        hasboot = false;
        stats_HTMLText->setReport("<b>FAILED</b><br>");
        return;
    }
    bool banded = false;
    if (confCheck->isChecked() && !bootstrap(trial, banded)) {
        // Stopped: the fit on show stays, with the options that made it;
        // the first fit of new data is shown without its band.
        const QSignalBlocker orderquiet(orderSpin), confquiet(confCheck);
        if (a.length() > 0) {
            orderSpin->setValue(order);
            confCheck->setChecked(hasboot);
            return;
        }
        confCheck->setChecked(false);
    }
    order = trial;
    hasboot = banded;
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
    const bool flat = ismissing(fit.r2);
    r2Label->setText(flat ? naAllYEqual : fmt(fit.r2, 5));
    const int L = N - order - 1;
    if (L > 0 && flat) {
        FLabel->setText(naAllYEqual);
        pLabel->setText("NA");
    } else if (L > 0 && ismissing(fit.F)) {
        // A perfect fit with spare points: the F ratio is unbounded and the
        // regression is certain.
        FLabel->setText(naExactFit);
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

    QString s = "<b>Polynomial regression, order " + QString::number(order) + "</b><br><br>";
    s += "<b>chi<sup>2</sup>:</b><ind x=\"100\">" + chi2Label->text() + "<br>";
    s += "<b>Akaike ICc:</b><ind x=\"100\">" + aiccLabel->text() + "<br>";
    s += "<b>Akaike IC:</b><ind x=\"100\">" + aic;
    s += "<br><b>R<sup>2</sup>:</b><ind x=\"100\">" + r2Label->text() + "<br>";
    s += "<b><i>F</i>:</b><ind x=\"100\">" + FLabel->text() + "<br>";
    s += "<b><i>p</i>:</b><ind x=\"100\">" + pLabel->text() + "<br><br>";
    for (int j = 0; j <= order; ++j) {
        s += "<b>a<sub>" + QString::number(j) + "</sub>:</b><ind x=\"100\">" + fmt(a[j + 1], 6);
        if (hasboot)
            s += "<ind x=\"200\">(" + fmt(2 * a[j + 1] - boot.hi[j], 6) + ", " + fmt(2 * a[j + 1] - boot.lo[j], 6) +
                 ")";
        s += "<br>";
    }
    s += "<br><b>Equation:</b> " + equation + "<br>";
    columnsplot();
    fillgrid();
    stats_HTMLText->setReport(s);
    TabControl1->update();
}

bool TpolynomialForm::bootstrap(int trial, bool& banded) {
    PolyBoot result;
    bool ok = false;
    if (!runbusy([&](const BusyProgress& progress) {
            ok = polybootstrap(vec1, vec2, N, trial, minx, maxx, progress, result);
        }, {orderSpin, confCheck}))
        return false;
    if (!ok) {
        showError("Bootstrapping failed");
        return true;
    }
    boot = std::move(result);
    banded = true;
    return true;
}

void TpolynomialForm::columnsplot() {
    if (!columns || a.length() < static_cast<std::size_t>(order + 2)) return;
    const Tcolumn& c1 = *columns->columnlist[0];
    const Tcolumn& c2 = *columns->columnlist[1];
    const bool flip = flipCheck->isChecked();
    grcontext& g = beginfitplot(QString::fromStdString(c1.name), QString::fromStdString(c2.name), flip);
    g.title = equation;
    setscale(g);
    TarrayD cx(curvepoints + 1), cy(curvepoints + 1);
    for (int i = 1; i <= curvepoints; ++i) {
        cx[i] = curveabscissa(minx, maxx, i);
        cy[i] = polyvalue(a, order, cx[i]);
    }
    QStringList names, symbols;
    TarrayCol colours;
    columnrows(*columns, c1, names, symbols, colours);
    reserveobjects(g, 2 * c1.vec.length());
    plotsymbols(g, c1.vec, c2.vec, 2, symbols, names, colours, flip);
    plotlabels(g, c1.vec, c2.vec, 0xFF0000FFu, names, labelsCheck->isChecked(), flip);
    addpolyline(g, cx, cy, 2, 0xFFFF0000u, dashstyle::Solid, flip, -1);
    if (hasboot) addband(g, cx, boot.conflo, boot.confhi, curvepoints, flip, 1);
    autoscale(g, true, true);
    endfitplot();
}

void TpolynomialForm::fillgrid() {
    const NumFormat fmt = resultformat();
    fillresiduals(
        TMSFNCGrid1, {"x", "y", "f(x)", "Residual"}, [this](double x) { return polyvalue(a, order, x); }, floattostr,
        [fmt](double v) { return fmt(v, 6); });
}

}  // namespace stelk
