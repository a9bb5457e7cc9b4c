#include "analyses/timeseries/spectralUnit.h"

#include <QLabel>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/geometry.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

LombResult period(const TarrayD& x, const TarrayD& y, int n, double ofac, double hifac,
                  const std::function<void(int, int)>& progress) {
    if (n < 2) throw StelkError("More than one value pair must be given");
    LombResult r;
    r.nout = static_cast<int>(ofac * 0.5 * hifac * n);
    r.px = TarrayD(static_cast<std::size_t>(r.nout) + 1);
    r.py = TarrayD(static_cast<std::size_t>(r.nout) + 1);

    TarrayD yv(static_cast<std::size_t>(n) + 1);
    double xmin = x[1], xmax = x[1];
    for (int j = 1; j <= n; ++j) {
        yv[j] = y[j];
        xmin = std::min(xmin, x[j]);
        xmax = std::max(xmax, x[j]);
    }
    const double ave = meanvec(yv);
    const double var = variancevec(yv);
    const double span = xmax - xmin;
    if (!(span > 0.0)) throw StelkError("The times must not all be equal");
    if (!(var > 0.0)) throw StelkError("The values must not all be equal after removing the trend");

    const double xave = 0.5 * (xmax + xmin);
    const double fhi = hifac * 0.5 * n / span;
    double pmax = 0.0;
    double f = 1.0 / (span * ofac);

    // Sines and cosines are evaluated once per time point; each further
    // frequency advances them by the angle-addition recurrence.
    std::vector<double> wpr(n + 1), wpi(n + 1), wr(n + 1), wi(n + 1);
    for (int j = 1; j <= n; ++j) {
        const double arg = 2.0 * std::numbers::pi * (x[j] - xave) * f;
        const double s = std::sin(0.5 * arg);
        wpr[j] = -2.0 * s * s;
        wpi[j] = std::sin(arg);
        wr[j] = std::cos(arg);
        wi[j] = wpi[j];
    }
    for (int i = 1; i <= r.nout; ++i) {
        if (progress && i % 100 == 0) progress(i, r.nout);
        r.px[i] = f;
        double sumsh = 0.0, sumc = 0.0;
        for (int j = 1; j <= n; ++j) {
            sumsh += wi[j] * wr[j];
            sumc += (wr[j] - wi[j]) * (wr[j] + wi[j]);
        }
        const double wtau = 0.5 * std::atan2(2.0 * sumsh, sumc);
        const double swtau = std::sin(wtau), cwtau = std::cos(wtau);
        double sums = 0.0, sumc2 = 0.0, sumsy = 0.0, sumcy = 0.0;
        for (int j = 1; j <= n; ++j) {
            const double s = wi[j], c = wr[j];
            const double ss = s * cwtau - c * swtau;
            const double cc = c * cwtau + s * swtau;
            sums += ss * ss;
            sumc2 += cc * cc;
            const double d = y[j] - ave;
            sumsy += d * ss;
            sumcy += d * cc;
            const double wtemp = wr[j];
            wr[j] = (wr[j] * wpr[j] - wi[j] * wpi[j]) + wr[j];
            wi[j] = (wi[j] * wpr[j] + wtemp * wpi[j]) + wi[j];
        }
        // A term whose rotated basis vanishes at every time point carries no
        // power (0/0 otherwise).
        const double tc = sumc2 > 0.0 ? sumcy * sumcy / sumc2 : 0.0;
        const double ts = sums > 0.0 ? sumsy * sumsy / sums : 0.0;
        r.py[i] = 0.5 * (tc + ts) / var;
        if (r.py[i] >= pmax && f <= 0.49 * fhi) {
            r.jmax = i;
            pmax = r.py[i];
        }
        f += 1.0 / (ofac * span);
    }
    const double expy = std::exp(-pmax);
    const double effm = 2.0 * r.nout / ofac;
    r.prob = effm * expy;
    if (r.prob > 0.01) r.prob = 1.0 - std::pow(1.0 - expy, effm);
    r.sig001 = std::log(effm) - std::log(0.01);
    r.sig005 = -std::log(1.0 - std::exp(std::log(0.95) / effm));
    return r;
}

QString lombpairs(const Tcolumns& columns, int& N, TarrayD& times, TarrayD& values) {
    N = 0;
    if (columns.numcolumns < 1) return "No data selected";
    if (columns.numcolumns > 2) return "One or two columns must be selected";
    const Tcolumn& c1 = *columns.columnlist[0];
    if (columns.numcolumns == 1) {
        times = TarrayD(static_cast<std::size_t>(c1.nall) + 1);
        values = TarrayD(times.length());
        for (int i = 1; i <= c1.nall; ++i)
            if (c1.vec[i] != MISSING) {
                ++N;
                times[N] = i;
                values[N] = c1.vec[i];
            }
    } else {
        const Tcolumn& c2 = *columns.columnlist[1];
        if (c1.nall != c2.nall) return "Equal number of values in the two columns required";
        // A time and its value stand in one sheet row.
        const TarrayD a = rowaligned(columns, c1), b = rowaligned(columns, c2);
        times = TarrayD(a.length());
        values = TarrayD(a.length());
        for (int i = 1; i <= columns.numrows; ++i)
            if (a[i] != MISSING && b[i] != MISSING) {
                ++N;
                times[N] = a[i];
                values[N] = b[i];
            }
    }
    if (N <= 1) return "More than one value pair must be given";
    times.setlength(static_cast<std::size_t>(N) + 1);
    values.setlength(static_cast<std::size_t>(N) + 1);
    return {};
}

QString lombprepare(int N, TarrayD& times, TarrayD& values) {
    double tmin = times[1], tmax = times[1];
    for (int i = 2; i <= N; ++i) {
        tmin = std::min(tmin, times[i]);
        tmax = std::max(tmax, times[i]);
    }
    // Equal times leave no span for the frequency grid and no slope for the
    // trend line.
    if (!(tmax > tmin)) return "The times must not all be equal";
    const double m = meanvec(values);
    for (int i = 1; i <= N; ++i) values[i] -= m;
    sortvec2(N, times, values);
    detrendvec(times, values, N);
    if (!(variancevec(values) > 0.0)) return "The values must not all be equal after removing the trend";
    return {};
}

// ---- Window half -------------------------------------------------------------------

TspectralForm::TspectralForm(QWidget* owner)
    : TtimeseriesForm(owner, "Lomb periodogram", "periodogram.html", QSize(600, 444)) {
    setObjectName("spectralForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(419, 378), "PaintBox1", &panel);
    auto addvalue = [&](const char* caption, QLabel*& label, const char* name) {
        panel->addWidget(new QLabel(caption));
        label = new QLabel;
        label->setObjectName(name);
        panel->addWidget(label);
    };
    addvalue("Peak freq:", fLabel, "fLabel");
    addvalue("Peak power:", powLabel, "powLabel");
    addvalue("p(random):", pLabel, "pLabel");
    addvalue("p<0.01 line:", Label001, "Label001");
    addvalue("p<0.05 line:", Label005, "Label005");
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    TMSFNCGrid1 = addgridtab("Numbers", "TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(150);
}

void TspectralForm::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    auto N = std::make_shared<int>(0);
    auto times = std::make_shared<TarrayD>();
    auto values = std::make_shared<TarrayD>();
    QString message = lombpairs(*fresh, *N, *times, *values);
    if (message.isEmpty()) message = lombprepare(*N, *times, *values);
    if (!message.isEmpty()) return refuse(fresh, message);
    adoptcolumns(std::move(fresh));
    show();

    auto out = std::make_shared<LombResult>();
    startbackground(
        [N, times, values, out](const Progress& progress) {
            *out = period(*times, *values, *N, 8.0, 2.0,
                          [&progress](int i, int nout) { progress(static_cast<int>(100.0 * i / nout)); });
        },
        [this, out] {
            res_ = std::move(*out);
            const int j = res_.jmax;
            fLabel->setText(j > 0 ? mainForm->myfloat(res_.px[j], 4, 2) : QString());
            powLabel->setText(j > 0 ? mainForm->myfloat(res_.py[j], 4, 2) : QString());
            pLabel->setText(mainForm->myfloat(res_.prob, 4, 2));
            Label001->setText(mainForm->myfloat(res_.sig001, 4, 2));
            Label005->setText(mainForm->myfloat(res_.sig005, 4, 2));
            columnsplot();
            fillgrid();
        });
}

void TspectralForm::columnsplot() {
    if (res_.nout < 1) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Frequency";
        g.ylabeltext = "Power";
    }
    setscale(g);
    addpolyline(g, res_.px, res_.py, 2, 0xFF0000FFu, dashstyle::Solid, false, -1.0);
    autoscale(g, false, true);
    // Only up to the mean Nyquist frequency; the level lines come after the
    // autoscale, so a level above the powers lies outside the plot.
    g.xscaleend = g.xscaleend / 2.0;
    addline(g, 0.0, res_.sig001, g.xscaleend, res_.sig001, 1, 0xFFFF0000u, dashstyle::Dash, -1.0);
    addline(g, 0.0, res_.sig005, g.xscaleend, res_.sig005, 1, 0xFFFF0000u, dashstyle::Dash, -1.0);
    g.xscalestart = 0.0;
    setscale(g);
    PaintBox1->endplot();
}

void TspectralForm::fillgrid() {
    const int rows = res_.nout / 2 + 1;
    TMSFNCGrid1->setUpdatesEnabled(false);
    setgridsize(TMSFNCGrid1, 2, rows + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Frequency");
    setgridcell(TMSFNCGrid1, 1, 0, "Power");
    for (int i = 1; i <= rows && i <= res_.nout; ++i) {
        setgridcell(TMSFNCGrid1, 0, i, mainForm->myfloat(res_.px[i], 5, 2));
        setgridcell(TMSFNCGrid1, 1, i, mainForm->myfloat(res_.py[i], 5, 2));
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
