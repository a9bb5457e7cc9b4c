#include "analyses/spatial/spatautocorrUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analyses/spatial/pointpatternFrame.h"
#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

MoranPoints moranpoints(const TarrayDD& arr, int numrows) {
    MoranPoints p;
    std::vector<double> x, y, z;
    for (int i = 1; i <= numrows; ++i)
        if (arr[i][1] != MISSING && arr[i][2] != MISSING && arr[i][3] != MISSING) {
            x.push_back(arr[i][1]);
            y.push_back(arr[i][2]);
            z.push_back(arr[i][3]);
        }
    // The moments of I divide by n - 1, n - 2 and n - 3.
    if (x.size() < 4) throw StelkError("At least 4 rows must be selected");
    // Every pair of points is visited twice on the interface thread.
    if (x.size() > static_cast<std::size_t>(mostmoranpoints))
        throw StelkError(toomanypoints(x.size(), mostmoranpoints).toStdString());
    p.n = static_cast<int>(x.size());
    p.x = TarrayD::fromRange(x.begin(), x.end());
    p.y = TarrayD::fromRange(y.begin(), y.end());
    p.z = TarrayD::fromRange(z.begin(), z.end());
    // I and the kurtosis do not change when z is scaled: z is taken relative
    // to its largest magnitude, so that neither its sum nor its fourth
    // powers leave the range of doubles (z of 1e308, or of 1e-200).
    double zmax = 0;
    for (int i = 1; i <= p.n; ++i) zmax = std::max(zmax, std::fabs(p.z[i]));
    if (zmax > 0)
        for (int i = 1; i <= p.n; ++i) p.z[i] /= zmax;
    const double mean = meanvec(p.z);
    double s2 = 0, s4 = 0;
    for (int i = 1; i <= p.n; ++i) {
        p.z[i] -= mean;
        s2 += p.z[i] * p.z[i];
        s4 += p.z[i] * p.z[i] * p.z[i] * p.z[i];
    }
    // I would be 0/0 in every class.
    if (!(s2 > 0)) throw StelkError("All z values are equal");
    p.denom = s2 / p.n;
    p.b2 = p.n * s4 / (s2 * s2);
    p.maxx = -2147483647.0;
    for (int i = 1; i <= p.n; ++i)
        for (int k = 1; k < i; ++k) p.maxx = std::max(p.maxx, std::hypot(p.x[i] - p.x[k], p.y[i] - p.y[k]));
    // The distances are shown: they must be numbers.
    if (!std::isfinite(p.maxx)) throw StelkError(toolargemessage);
    return p;
}

double morancritical(int n, double b2, double m, double S2) {
    const double N = n;
    const double S0 = 2 * m, S1 = 4 * m;
    const double N1 = N - 1, N2 = N - 2, N3 = N - 3;
    // Every product of n is formed in floating point, and the two terms of
    // E[I^2] over their common denominator, so that no product overflows at
    // thousands of points.
    const double denom = N1 * N2 * N3 * S0 * S0;
    const double EI2 = (N * ((N * N - 3 * N + 3) * S1 - N * S2 + 3 * S0 * S0) -
                        b2 * ((N * N - N) * S1 - 2 * N * S2 + 6 * S0 * S0)) /
                       denom;
    const double EI = -1 / N1;
    const double V = EI2 - EI * EI;
    // A variance below 0 has no square root: the value is missing.
    if (!(V >= 0)) return MISSING;
    return std::min(1.0, EI + moranz95 * std::sqrt(V));
}

MoranClasses morancalcbins(const MoranPoints& p, int numbins) {
    MoranClasses c;
    const int nb = std::max(numbins, 1);
    c.numbins = nb;
    const auto length = static_cast<std::size_t>(nb) + 1;
    c.bindvec = TarrayD(length, MISSING);
    c.binsvec = TarrayD(length, MISSING);
    c.bincrit = TarrayD(length, MISSING);
    c.binNvec = TarrayD(length, 0.0);
    std::vector<double> sumd(length, 0.0), prod(length, 0.0), count(length, 0.0), degrees2(length, 0.0);
    // The partners of one point in each class (its degree), gathered over
    // all other points; touched lists the classes to clear afterwards.
    std::vector<int> degree(length, 0);
    std::vector<std::size_t> touched;
    touched.reserve(length);
    const double w = p.maxx / nb;
    const double* x = p.x.data();
    const double* y = p.y.data();
    const double* z = p.z.data();
    // The class of a distance: a first guess, then the class whose bounds
    // hold d, so that rounding never moves a pair across a bound; 0 when it
    // is beyond the last class. w > 0 and d finite keep the guess in range
    // of an int.
    auto classof = [&](double d) -> std::size_t {
        const double guess = d / w + 1.5;
        int j = guess < nb + 2 ? static_cast<int>(guess) : nb + 1;
        while (j > 1 && d < (j - 1.5) * w) --j;
        while (j <= nb && d >= (j - 0.5) * w) ++j;
        return j > nb ? 0 : static_cast<std::size_t>(j);
    };
    if (w > 0)
        for (int i = 1; i <= p.n; ++i) {
            for (int k = 1; k <= p.n; ++k) {
                if (k == i) continue;
                const double d = std::hypot(x[i] - x[k], y[i] - y[k]);
                const std::size_t j = classof(d);
                if (j == 0) continue;
                if (degree[j]++ == 0) touched.push_back(j);
                if (k < i) {
                    sumd[j] += d;
                    prod[j] += z[i] * z[k];
                    count[j] += 1;
                }
            }
            for (std::size_t j : touched) {
                degrees2[j] += static_cast<double>(degree[j]) * degree[j];
                degree[j] = 0;
            }
            touched.clear();
        }
    for (int j = 1; j <= nb; ++j) {
        const auto u = static_cast<std::size_t>(j);
        const double m = count[u];
        c.binNvec[j] = m;
        if (m == 0) continue;
        c.bindvec[j] = sumd[u] / m;
        c.binsvec[j] = prod[u] / m / p.denom;
        // Binary symmetric weights within the class: S2 = sum over the
        // points of (2 x degree)^2.
        c.bincrit[j] = morancritical(p.n, p.b2, m, 4 * degrees2[u]);
    }
    return c;
}

// ---- Window half -------------------------------------------------------------------

TspatautocorrForm::TspatautocorrForm(QWidget* owner)
    : TtabbedForm(owner, "Spatial autocorrelation", "spatautocorr.html", QSize(541, 409)) {
    setObjectName("spatautocorrForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(381, 343), "PaintBox1", &panel);
    critCheck = new QCheckBox("p<0.05 critical level");
    critCheck->setObjectName("critCheck");
    panel->addWidget(critCheck);
    auto* binsrow = new QHBoxLayout;
    binsrow->addWidget(new QLabel("Bins:"));
    binsNumber = new QSpinBox;
    binsNumber->setObjectName("binsNumber");
    binsNumber->setRange(1, 10000);
    binsNumber->setValue(10);
    binsrow->addWidget(binsNumber, 1);
    panel->addLayout(binsrow);
    auto* plotGroup = new QGroupBox("Plot");
    auto* plotBox = new QVBoxLayout(plotGroup);
    moranRadio = new QRadioButton("Moran's I");
    moranRadio->setObjectName("moranRadio");
    moranRadio->setChecked(true);
    countsRadio = new QRadioButton("Distance counts");
    countsRadio->setObjectName("countsRadio");
    plotBox->addWidget(moranRadio);
    plotBox->addWidget(countsRadio);
    panel->addWidget(plotGroup);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(120);

    connect(critCheck, &QCheckBox::toggled, this, [this] { columnsplot(); });
    connect(binsNumber, &QSpinBox::valueChanged, this, [this] {
        calcbins();
        columnsplot();
        fillgrid();
    });
    for (QRadioButton* b : {moranRadio, countsRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) columnsplot();
        });
}

void TspatautocorrForm::execute() {
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (fresh->numcolumns != 3) return refuse(fresh, "Three columns must be selected");
    MoranPoints p;
    try {
        p = moranpoints(fresh->arr, fresh->numrows);
    } catch (const StelkError& e) {
        return refuse(fresh, QString::fromStdString(e.what()));
    }
    adoptarray(std::move(fresh));
    pts = std::move(p);
    calcbins();
    columnsplot();
    fillgrid();
    show();
}

void TspatautocorrForm::calcbins() {
    if (pts.n > 0) cls = morancalcbins(pts, binsNumber->value());
}

void TspatautocorrForm::columnsplot() {
    if (pts.n == 0) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Distance";
    }
    const bool moran = moranRadio->isChecked();
    g.ylabeltext = moran ? "Moran I" : "Number of point pairs";
    setscale(g);
    if (moran) {
        plotxy(g, cls.bindvec, cls.binsvec, 0xFF000000u, false);
        if (critCheck->isChecked()) addpolyline(g, cls.bindvec, cls.bincrit, 1, 0xFFFF0000u, dashstyle::Dash, false, -1);
    } else {
        plotxy(g, cls.bindvec, cls.binNvec, 0xFF0000FFu, false);
    }
    autoscale(g, true, true);
    g.xscalestart = 0;
    if (!moran) g.yscalestart = 0;
    setscale(g);
    PaintBox1->endplot();
}

void TspatautocorrForm::fillgrid() {
    const int nb = cls.numbins;
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, 4, nb + 1);
    const char* headers[] = {"Lag class", "Average dist.", "Moran I", "p<0.05 critical"};
    for (int c = 0; c < 4; ++c) setgridcell(TMSFNCGrid1, c, 0, headers[c]);
    auto value = [this](double v, bool empty) {
        if (empty) return QString("0");
        return v == MISSING ? QString() : mainForm->myfloat(v, 5, 2);
    };
    for (int j = 1; j <= nb; ++j) {
        const bool empty = cls.binNvec[j] == 0;
        setgridcell(TMSFNCGrid1, 0, j, QString::number(j));
        setgridcell(TMSFNCGrid1, 1, j, value(cls.bindvec[j], empty));
        setgridcell(TMSFNCGrid1, 2, j, value(cls.binsvec[j], empty));
        setgridcell(TMSFNCGrid1, 3, j, value(cls.bincrit[j], empty));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
