#include "analyses/spatial/circoneUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>
#include <numbers>

#include "analyses/spatial/pointsForm.h"
#include "app/mainUnit.h"
#include "forms/graphFrame.h"
#include "graph/grarcs.h"
#include "graph/grellipse.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grrose.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/circular.h"
#include "numlib/cpustate.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double deg = pi / 180.0;

// A resultant shorter than this has no direction.
constexpr double zeroresultant = 1e-8;

}  // namespace

// ---- Compute half ---------------------------------------------------------------

CirconeResult computecircone(const TarrayD& column, int nall, const CirconeOptions& options,
                             const std::function<void()>& pump) {
    auto yield = [&] {
        if (pump) pump();
        cleanvectorstate();
    };
    cleanvectorstate();
    CirconeResult r;
    r.options = options;
    const int m = options.axial ? 2 : 1;

    // Load the valid values and where they stood.
    int n = 0;
    for (int i = 1; i <= nall; ++i)
        if (column[i] != MISSING) ++n;
    r.n = n;
    r.vec = TarrayD(static_cast<std::size_t>(n) + 1);
    r.origrow = TarrayI(static_cast<std::size_t>(n) + 1);
    r.vecd = TarrayD(2 * static_cast<std::size_t>(n) + 1);
    for (int i = 1, k = 0; i <= nall; ++i)
        if (column[i] != MISSING) {
            r.vec[++k] = column[i];
            r.origrow[k] = i;
        }
    if (!finiteangles(r.vec, n)) throw StelkError(nonfiniteanglemessage);

    // Mean direction and its intervals, on the values as entered.
    const CircularSums sums = circularsums(r.vec, n, m);
    r.rbar = sums.rbar;
    r.meandefined = sums.rbar * n >= zeroresultant;
    r.theta = sums.mean;
    if (r.meandefined) {
        r.delta = meaninterval(sums, n, m);
        TarrayD boot;
        meanbootstrap(r.vec, boot, n, r.theta, m, yield);
        r.bconflow = r.theta + boot[125];
        r.bconfhigh = r.theta + boot[4875];
    }

    // Compass bearings become mathematical angles; one turn (half a turn
    // for orientations). A whole turn entered stays a whole turn (360, or
    // 180 for orientations), so that 180 and 360 fall into the same bin as
    // the one orientation they are: wrapangle keeps the upper end. Only the
    // bearing is reduced by whole turns first, as 90 - 1e308 would keep
    // nothing of its direction; wrapping it afterwards gives the same angle.
    for (int i = 1; i <= n; ++i) {
        double x = options.geo ? 90.0 - reducedturns(r.vec[i]) : r.vec[i];
        x = wrapangle(x, 0.0, options.axial ? 180.0 : 360.0);
        r.vec[i] = x;
        if (options.axial) {
            r.vecd[i] = wrapangle(x, 0.0, 360.0);
            r.vecd[n + i] = wrapangle(x - 180.0, 0.0, 360.0);
        }
    }

    // Chi-square on four or eight bins.
    yield();
    const int k = n < 40 ? 4 : 8;
    TarrayD bins(static_cast<std::size_t>(k) + 1, 0.0), ebins(static_cast<std::size_t>(k) + 1, n / double(k));
    const double span = options.axial ? 180.0001 : 360.0001;
    for (int i = 1; i <= n; ++i) bins[static_cast<int>(k * r.vec[i] / span) + 1] += 1.0;
    chsone(bins, ebins, k, 1, r.df, r.chisq, r.chip);

    // Rao's spacing test on the full circle (orientations doubled).
    yield();
    TarrayD y(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) y[i] = options.axial ? fmod(2.0 * r.vec[i], 360.0) : r.vec[i];
    sortvec(n, y);
    if (n > 1) {
        r.U = raospacing(y, n);
        r.raop = raotablep(n, r.U);
        r.montecarlop = raomontecarlo(n, r.U, yield);
    }

    // Concentration, then the fit of the von Mises distribution centred on
    // the mean in the convention of the tested values.
    yield();
    r.kappa = vonmiseskappa(r.rbar, n);
    for (int i = 1; i <= n; ++i) y[i] *= deg;
    const double theta0 = (options.geo ? 90.0 - r.theta : r.theta) * deg * m;
    r.U2 = watsonu2(y, n, theta0, r.kappa, yield);
    r.watsonlevel = watsonlevel(r.U2, r.kappa);

    r.rayleighp = rayleigh(r.rbar, n);
    return r;
}

QString watsonptext(int level) {
    static const char* const texts[9] = {"&gt;0.5",          "0.25&lt;p&lt;0.5",  "0.15&lt;p&lt;0.25",
                                         "0.1&lt;p&lt;0.15",  "0.05&lt;p&lt;0.1",  "0.025&lt;p&lt;0.05",
                                         "0.01&lt;p&lt;0.025", "0.005&lt;p&lt;0.01", "&lt;0.005"};
    return texts[std::clamp(level, 0, 8)];
}

QString circonereport(const CirconeResult& r, const NumFormat& fmt) {
    const QString undefined = "undefined";
    QString s;
    s += "<b>Circular mean:</b>" + reporttab(130) + (r.meandefined ? fmt(r.theta, 5) : undefined) + "<br>";
    s += "<b>95% confidence:</b>" + reporttab(130) +
         (r.meandefined ? "(" + fmt(r.theta - r.delta, 4) + ", " + fmt(r.theta + r.delta, 4) + ")" : undefined) +
         "<br>";
    s += "<b>Bootstrapped 95%:</b>" + reporttab(130) +
         (r.meandefined ? "(" + fmt(r.bconflow, 4) + ", " + fmt(r.bconfhigh, 4) + ")" : undefined) + "<br>";
    s += "<b>kappa:</b>" + reporttab(130) + fmt(r.kappa, 5) + "<br><br>";
    s += QString::fromUtf8("<b>Watson\u00b4s <i>U</i><sup> 2</sup> test for von Mises distribution</b><br>");
    s += "<b><i>U</i><sup> 2</sup>:</b>" + reporttab(90) + fmt(r.U2, 4) + reporttab(160) + "<b><i>p</i> (von Mises):</b>" +
         reporttab(250) + watsonptext(r.watsonlevel) + "<br><br>";
    s += "<b>Tests for preferred direction</b><br>";
    s += QString::fromUtf8("<b>Rayleigh\u00b4s <i>R</i>:</b>") + reporttab(90) + fmt(r.rbar, 4) + reporttab(160) +
         "<b><i>p</i> (uniform):</b>" + reporttab(250) + fmt(r.rayleighp, 5) + "<br>";
    s += QString::fromUtf8("<b>Rao\u00b4s <i>U</i>:</b>") + reporttab(90) + fmt(r.U, 4) + reporttab(160) +
         "<b><i>p</i> (uniform):</b>" + reporttab(250) + fmt(r.raop, 5) + "<br>";
    s += reporttab(160) + "<b>Monte Carlo <i>p</i>:</b>" + reporttab(250) + fmt(r.montecarlop, 5) + "<br>";
    s += "<b><i>chi</i><sup>2</sup> (df=" + fmt(r.df, 4) + "):</b>" + reporttab(90) + fmt(r.chisq, 4) + reporttab(160) +
         "<b><i>p</i> (uniform):</b>" + reporttab(250) + fmt(r.chip, 5) + "<br>";
    if (!r.meandefined) s += "<br>The mean direction is undefined: the resultant of the angles is 0<br>";
    return s;
}

QString circoneadvice(const CirconeResult& r, const NumFormat& fmt) {
    return "<i>Prundel says:</i> The Rayleigh test assumes a unimodal (von Mises) distribution, which may not hold, "
           "and the chi<sup> 2</sup> test is rather useless, so I prefer the Rao test. The result of this test can "
           "be reported as follows: \"" +
           QString(r.montecarlop >= 0.05 ? "There is no significantly preferred orientation "
                                         : "There is a significantly preferred orientation ") +
           "(Rao <i>U</i> = " + fmt(r.U, 4) + ", <i>p</i>=" + fmt(r.montecarlop, 5) + ")\"";
}

// ---- Window half -------------------------------------------------------------------

TcirconeForm::TcirconeForm(QWidget* owner)
    : TtimeseriesForm(owner, "Circular analysis, one sample", "circ-onesample.html", QSize(586, 468)) {
    setObjectName("circoneForm");
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(405, 405), "PaintBox1", &panel);
    keepsquare(PaintBox1);
    auto radio = [](QVBoxLayout* box, QRadioButton*& b, const char* caption, const char* name, bool on) {
        b = new QRadioButton(caption);
        b->setObjectName(name);
        b->setChecked(on);
        box->addWidget(b);
    };
    auto group = [&](const char* caption) {
        auto* g = new QGroupBox(caption);
        auto* box = new QVBoxLayout(g);
        panel->addWidget(g);
        return box;
    };
    QVBoxLayout* plottype = group("Plot type");
    radio(plottype, roseRadio, "Rose plot", "roseRadio", true);
    radio(plottype, arrowRadio, "Arrow plot", "arrowRadio", false);
    QVBoxLayout* gridtype = group("Grid type");
    radio(gridtype, noneRadio, "None", "noneRadio", false);
    radio(gridtype, coarseRadio, "Coarse", "coarseRadio", false);
    radio(gridtype, fineRadio, "Fine", "fineRadio", true);
    orientCheck = addpanelcheck(panel, "Axial (orientations)", "orientCheck");
    geoCheck = addpanelcheck(panel, "Geogr. convention", "geoCheck");
    equalareaCheck = addpanelcheck(panel, "Equal area", "equalareaCheck");
    meanCheck = addpanelcheck(panel, "Mean", "meanCheck");
    countsCheck = addpanelcheck(panel, "Counts", "countsCheck");
    kdeCheck = addpanelcheck(panel, "Kernel density", "kdeCheck");
    auto* binsrow = new QHBoxLayout;
    binsrow->addWidget(new QLabel("Plot bins:"));
    plotbinsNumber = new QSpinBox;
    plotbinsNumber->setObjectName("plotbinsNumber");
    plotbinsNumber->setRange(1, 3600);
    plotbinsNumber->setValue(10);
    binsrow->addWidget(plotbinsNumber);
    panel->addLayout(binsrow);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");

    TMSFNCHTMLText1 = addreporttab("Statistics", "TMSFNCHTMLText1");
    TMSFNCHTMLText1->setLineWrapMode(QTextEdit::WidgetWidth);
    TMSFNCHTMLText1->setReport("Computing ...");
    // The adviser's portrait at the lower right corner of the report.
    auto* corner = new QHBoxLayout;
    corner->addStretch();
    auto* advice = new QVBoxLayout;
    corner->addLayout(advice);
    static_cast<QVBoxLayout*>(TMSFNCHTMLText1->parentWidget()->layout())->addLayout(corner);
    addadvice(advice, 100);

    AniIndicator1 = makeBusyIndicator();

    for (QCheckBox* c : {orientCheck, geoCheck})
        connect(c, &QCheckBox::toggled, this, [this] {
            recompute();
            if (error == 0) columnsplot();
        });
    for (QRadioButton* b : {roseRadio, arrowRadio, noneRadio, coarseRadio, fineRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) columnsplot();
        });
    for (QCheckBox* c : {equalareaCheck, meanCheck, countsCheck, kdeCheck})
        connect(c, &QCheckBox::toggled, this, [this] { columnsplot(); });
    connect(plotbinsNumber, &QSpinBox::valueChanged, this, [this] { columnsplot(); });
}

void TcirconeForm::execute() {
    if (processing) return;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "Please select one column");
    adoptcolumns(std::move(fresh));
    recompute();
    if (error != 0) return;
    columnsplot();
    show();
}

void TcirconeForm::recompute() {
    if (!columns || columns->columnlist.empty()) return;
    error = 1;
    const Tcolumn& column = *columns->columnlist[0];
    const CirconeOptions options{orientCheck->isChecked(), geoCheck->isChecked()};
    const NumFormat fmt = resultformat();
    CirconeResult r;
    // The spinning indicator is this window's busy sign, not the bar.
    AniIndicator1->setVisible(true);
    const bool done = runbusy(
        [&](const Progress& progress) {
            TMSFNCProgressBar1->setVisible(false);
            r = computecircone(column.vec, column.nall, options, [&] { progress(-1); });
        },
        {orientCheck, geoCheck});
    AniIndicator1->setVisible(false);
    if (!done) return;
    // Until here the plot options redrew from the previous results.
    res_ = std::move(r);
    TMSFNCHTMLText1->setReport(circonereport(res_, fmt));
    prundelHTMLText->setReport(circoneadvice(res_, fmt));
    error = 0;
}

void TcirconeForm::columnsplot() {
    if (res_.n < 1 || !columns) return;
    const bool axial = res_.options.axial, geo = res_.options.geo;
    const bool rose = roseRadio->isChecked(), equalarea = equalareaCheck->isChecked();
    const int nbins = plotbinsNumber->value();
    grcontext& g = beginnetplot(PaintBox1, [this] { columnsplot(); });
    g.title = QString::fromStdString(columns->columnlist[0]->name);
    setscale(g);

    const TarrayD& angles = axial ? res_.vecd : res_.vec;
    int M = 0;
    plotrose(g, angles, nbins, equalarea, axial, false, false, false, false, M);
    const double R = equalarea ? std::sqrt(double(M)) : M;
    const double R2 = equalarea ? std::sqrt(M / 2.0) : M / 2.0;

    const TColor grey = 0xFF808080u, red = 0xFFFF0000u;
    auto circle = [&](double radius) { addellipse(g, 0, 0, radius, radius, 0, 2, grey, dashstyle::Solid, 0, true, true); };
    auto ray = [&](double angle, double r1, double r2, TColor colour) {
        const double c = std::cos(angle * deg), s = std::sin(angle * deg);
        addline(g, r1 * c, r1 * s, r2 * c, r2 * s, 2, colour, dashstyle::Solid, -1);
    };
    if (coarseRadio->isChecked()) {
        circle(R);
        if (rose) circle(R2);
        addline(g, -R, 0, R, 0, 2, grey, dashstyle::Solid, -1);
        addline(g, 0, -R, 0, R, 2, grey, dashstyle::Solid, -1);
        // The scale's names stand just outside the circle, whatever the
        // size the graph is drawn at.
        addtxtoutward(g, R, 0, 0, 2, colBlack, geo ? "90" : "0");
        addtxtoutward(g, 0, R, pi / 2, 2, colBlack, geo ? "0" : "90");
    } else if (fineRadio->isChecked()) {
        for (int a = 0; a < 360; a += 30) {
            ray(a, rose ? 0.0 : 0.9 * R, R, grey);
            const double at = (geo ? 90.0 - a : a) * deg;
            addtxtoutward(g, R * std::cos(at), R * std::sin(at), at, 2, colBlack, QString::number(a));
        }
        for (int i = rose ? 1 : 4; i <= 4; ++i) circle(equalarea ? std::sqrt(i * M / 4.0) : i * M / 4.0);
    }

    if (meanCheck->isChecked() && res_.meandefined) {
        const double lo = geo ? 90.0 - res_.bconfhigh : res_.bconflow;
        const double hi = geo ? 90.0 - res_.bconflow : res_.bconfhigh;
        const double at = geo ? 90.0 - res_.theta : res_.theta;
        addarc(g, 0, 0, lo * deg, hi * deg, 1.2 * R, -1, 2, red, dashstyle::Solid);
        if (axial) {
            addarc(g, 0, 0, (lo + 180) * deg, (hi + 180) * deg, 1.2 * R, -1, 2, red, dashstyle::Solid);
            ray(at, -1.2 * R, 1.2 * R, red);
        } else {
            ray(at, 0, 1.2 * R, red);
        }
    }

    if (rose) {
        plotrose(g, angles, nbins, equalarea, axial, true, true, kdeCheck->isChecked(), countsCheck->isChecked(), M);
    } else {
        const Tcolumn& column = *columns->columnlist[0];
        for (int i = 1; i <= res_.n; ++i) {
            const int row = blockrow(*columns, column, res_.origrow[i]);
            const TColor colour = row > 0 ? columns->rowcolors[row] : colBlack;
            ray(res_.vec[i], axial ? -R : 0.0, R, colour);
        }
        if (kdeCheck->isChecked()) plotrose(g, angles, nbins, equalarea, axial, true, false, true, false, M);
    }

    g.xscalestart = g.yscalestart = -1.25 * R;
    g.xscaleend = g.yscaleend = 1.25 * R;
    setscale(g);
    PaintBox1->endplot();
}

}  // namespace stelk
