#include "analyses/univariate/survivalUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/graphFrame.h"
#include "forms/optioncolumn.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grbounds.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

StelkError inputerror(int group) { return StelkError("Error in input data for group " + std::to_string(group)); }

// Index (1-based) of the last step time not above t; 0 when t precedes them all.
int stepof(const std::vector<double>& steptimes, double t) {
    return static_cast<int>(std::upper_bound(steptimes.begin() + 1, steptimes.end(), t) - steptimes.begin()) - 1;
}

// Entry i of a column, missing where the column holds no number there.
double entry(const Tcolumn& col, int i) {
    return static_cast<std::size_t>(i) < col.vec.length() ? col.vec[i] : MISSING;
}

// The first pair, in the sheet's order group by group, that the curves
// cannot take, named by its row as the sheet shows it and its column; empty
// when every pair can. A code other than 0 or 1 (a measurement selected by
// mistake, say) would be neither an event nor a censoring and keep its
// subject at risk for ever, flattening the curve without a word; a
// negative time lies before the curve's start. Pairs with a missing time
// or code are left out of the curves, and so of this check. The columns
// must be aligned by sheet row.
QString pairrefusal(const Tcolumns& c) {
    for (std::size_t g = 0; g + 1 < c.columnlist.size(); g += 2) {
        const Tcolumn& tc = *c.columnlist[g];
        const Tcolumn& cc = *c.columnlist[g + 1];
        for (int i = 1; i <= tc.nall; ++i) {
            const double t = entry(tc, i), code = entry(cc, i);
            if (ismissing(t) || ismissing(code)) continue;
            auto at = [&](const Tcolumn& col) {
                return " (row " + QString::fromStdString(sheetrowname(c.rownames, c.gridrows, i)) + ", column " +
                       QString::fromStdString(col.name) + ")";
            };
            if (code != 0 && code != 1) return "Censor codes must be 0 or 1" + at(cc);
            if (t < 0) return "Times must not be negative" + at(tc);
        }
    }
    return QString();
}

}  // namespace

SurvivalCurve kaplanmeier(const TarrayD& times, const TarrayD& codes, int group) {
    SurvivalCurve c;
    std::vector<double> t, code;
    const std::size_t n = std::min(times.length(), codes.length());
    for (std::size_t i = 1; i < n; ++i)
        if (!ismissing(times[i]) && !ismissing(codes[i])) {
            t.push_back(times[i]);
            code.push_back(codes[i]);
        }
    // Without a usable pair there is no curve and no average; a negative
    // time lies before the curve's start at (0, 1).
    if (t.empty()) throw inputerror(group);
    for (double v : t)
        if (v < 0) throw inputerror(group);
    c.ns = static_cast<int>(t.size());
    c.vecs = TarrayD::fromRange(t.begin(), t.end());
    c.censors = TarrayD::fromRange(code.begin(), code.end());
    sortvec2(c.ns, c.vecs, c.censors);
    c.maxt = c.vecs[c.ns];

    // Steps: time 0, then each distinct event time. An event at time 0 opens
    // a step of its own at 0, so that it lowers the curve like any other.
    std::vector<double> tv = {0, 0}, d = {0, 0};  // slot 0 unused
    bool first = true;
    double previous = 0;
    for (int i = 1; i <= c.ns; ++i) {
        if (c.censors[i] != 1) continue;
        ++c.events;
        const double ti = c.vecs[i];
        if (first || ti != previous) {
            tv.push_back(ti);
            d.push_back(1);
        } else {
            d.back() += 1;
        }
        first = false;
        previous = ti;
    }
    c.nt = static_cast<int>(tv.size()) - 1;
    // A censored time leaves the risk set after the step it falls in.
    std::vector<double> cens(tv.size(), 0);
    for (int i = 1; i <= c.ns; ++i)
        if (c.censors[i] == 0) cens[stepof(tv, c.vecs[i])] += 1;

    c.tvecs = TarrayD::fromRange(tv.begin() + 1, tv.end());
    c.Svecs = TarrayD(c.nt + 1);
    c.Svecs[1] = 1;
    double atrisk = c.ns;
    for (int k = 2; k <= c.nt; ++k) {
        atrisk -= d[k - 1] + cens[k - 1];
        if (atrisk < 1) throw inputerror(group);
        c.Svecs[k] = c.Svecs[k - 1] * (atrisk - d[k]) / atrisk;
    }
    return c;
}

std::array<SurvivalTest, 3> survivaltests(const SurvivalCurve& g1, const SurvivalCurve& g2) {
    // The merged distinct event times T(1) < ... < T(K).
    std::vector<double> T = {0};  // slot 0 unused
    for (const SurvivalCurve* g : {&g1, &g2})
        for (int k = 2; k <= g->nt; ++k) T.push_back(g->tvecs[k]);
    std::sort(T.begin() + 1, T.end());
    T.erase(std::unique(T.begin() + 1, T.end()), T.end());
    const int K = static_cast<int>(T.size()) - 1;

    struct Counts {
        std::vector<double> d, c, n;
    };
    auto count = [&](const SurvivalCurve& g) {
        Counts r{std::vector<double>(K + 1, 0), std::vector<double>(K + 1, 0), std::vector<double>(K + 1, 0)};
        double before = 0;  // censored before the first event time
        for (int i = 1; i <= g.ns; ++i) {
            const double t = g.vecs[i];
            if (g.censors[i] == 1) {
                r.d[std::lower_bound(T.begin() + 1, T.end(), t) - T.begin()] += 1;
            } else if (g.censors[i] == 0) {
                const int k = stepof(T, t);
                if (k >= 1)
                    r.c[k] += 1;
                else
                    before += 1;
            }
        }
        if (K >= 1) r.n[1] = g.ns - before;
        for (int k = 2; k <= K; ++k) r.n[k] = r.n[k - 1] - r.d[k - 1] - r.c[k - 1];
        return r;
    };
    const Counts a = count(g1), b = count(g2);

    std::array<double, 3> U{}, V{};
    for (int k = 1; k <= K; ++k) {
        const double N = a.n[k] + b.n[k], D = a.d[k] + b.d[k];
        const double E2 = D * b.n[k] / N;
        const double v = N >= 2 ? a.n[k] * b.n[k] * D * (N - D) / (N * N * (N - 1)) : 0;
        const double w[3] = {1, N, std::sqrt(N)};
        for (int j = 0; j < 3; ++j) {
            U[j] += w[j] * (b.d[k] - E2);
            V[j] += w[j] * w[j] * v;
        }
    }
    std::array<SurvivalTest, 3> tests;
    for (int j = 0; j < 3; ++j) {
        if (V[j] == 0) continue;
        tests[j].ok = true;
        tests[j].chi2 = U[j] * U[j] / V[j];
        tests[j].p = gammq(0.5, tests[j].chi2 / 2);
    }
    return tests;
}

QString survivalreport(const std::vector<SurvivalCurve>& curves, const NumFormat& fmt) {
    auto f = [&](double v) { return fmt(v, 5); };
    QString r;
    for (std::size_t g = 0; g < std::min<std::size_t>(2, curves.size()); ++g) {
        const SurvivalCurve& c = curves[g];
        double total = 0;
        for (int i = 1; i <= c.ns; ++i) total += c.vecs[i];
        r += "<b>" + reporttext(c.name) + "</b><br>";
        r += "<b>Average time:</b><ind x=\"100\">" + f(total / c.ns) + "<ind x=\"200\"><b>Average hazard:</b>" +
             "<ind x=\"320\">" + f(c.events / total) + "<br><br>";
    }
    if (curves.size() < 2) return r;
    const std::array<SurvivalTest, 3> tests = survivaltests(curves[0], curves[1]);
    const char* titles[] = {"Log rank test", "Wilcoxon test", "Tarone-Ware test"};
    for (int j = 0; j < 3; ++j) {
        if (!tests[j].ok) {
            r += QString("<b>") + titles[j] + " failed</b><br>";
            continue;
        }
        r += QString("<b>") + titles[j] + "</b><br>";
        r += "<b>chi<sup>2</sup>:</b><ind x=\"100\">" + f(tests[j].chi2) + "<ind x=\"200\"><b><i>p</i> (same):</b>" +
             "<ind x=\"320\">" + f(tests[j].p) + "<br><br>";
    }
    return r;
}

TsurvivalForm::TsurvivalForm(QWidget* owner)
    : TanalysisForm(owner, "Survival analysis", "survival.html", QSize(541, 409)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    auto* plotpage = new QWidget;
    plotpage->setObjectName("TabItemPlot");
    auto* ph = new QHBoxLayout(plotpage);
    PaintBox1 = new grpaintbox(QSize(381, 346));
    ph->addWidget(PaintBox1, 1);
    auto* panel = new Toptioncolumn(160);
    auto* pv = panel->column();
    censorCheck = new QCheckBox("Censoring marks");
    censorCheck->setObjectName("censorCheck");
    pv->addWidget(censorCheck);
    graphsetButton = new QPushButton("Graph settings");
    graphsetButton->setObjectName("graphsetButton");
    pv->addWidget(graphsetButton);
    pv->addStretch();
    ph->addWidget(panel);
    TabControl1->addTab(plotpage, "Kaplan-Meier plot");

    auto* tablepage = new QWidget;
    tablepage->setObjectName("TabItemTable");
    auto* tv = new QVBoxLayout(tablepage);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    // The times in column 0 are values under the caption row.
    setgridcaptions(TMSFNCGrid1, true, false);
    TMSFNCGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    tv->addWidget(TMSFNCGrid1);
    TabControl1->addTab(tablepage, "Kaplan-Meier table");

    auto* testpage = new QWidget;
    testpage->setObjectName("TabItemTests");
    auto* rv = new QVBoxLayout(testpage);
    survival_HTMLText = new TreportView;
    survival_HTMLText->setObjectName("survival_HTMLText");
    survival_HTMLText->setReport("Computing ...");
    rv->addWidget(survival_HTMLText);
    TabControl1->addTab(testpage, "Tests");
    contentLayout()->addWidget(TabControl1);

    connect(censorCheck, &QCheckBox::toggled, this, [this] {
        if (!curves_.empty()) columnsplot();
    });
    connect(graphsetButton, &QPushButton::clicked, PaintBox1, &grpaintbox::showsettings);
}

TsurvivalForm::~TsurvivalForm() = default;

QWidget* TsurvivalForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
        case 0:
            return PaintBox1;
        case 1:
            return TMSFNCGrid1;
        default:
            return survival_HTMLText;
    }
}

void TsurvivalForm::execute() {
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    auto refuse = [&](const QString& message) {
        showError(message);
        mainForm->freecolumns(fresh);
    };
    const int ncols = fresh->numcolumns;
    // Group columns play no part here (each pair of columns is a group of
    // its own); a count that fails for want of them says so, since the user
    // counted them among the columns selected.
    const QString unread = fresh->numgroups == 0   ? QString()
                           : fresh->numgroups == 1 ? QString(" (the group column is not read)")
                                                   : QString(" (group columns are not read)");
    if (ncols == 0) return refuse("No data selected" + unread);
    if (ncols % 2 != 0) return refuse("Even number of columns must be selected" + unread);
    for (const TcolumnP& c : fresh->columnlist)
        if (c->nall < 2) return refuse("More than one value must be given");
    for (int g = 0; g < ncols / 2; ++g)
        if (fresh->columnlist[2 * g]->nall != fresh->columnlist[2 * g + 1]->nall)
            return refuse("Unequal number of time and censor values");
    // A time and its censor code are those of one sheet row.
    alignbyrow(*fresh);
    if (const QString refusal = pairrefusal(*fresh); !refusal.isEmpty()) return refuse(refusal);

    std::vector<SurvivalCurve> curves;
    try {
        for (int g = 0; g < ncols / 2; ++g) {
            const Tcolumn& tc = *fresh->columnlist[2 * g];
            const Tcolumn& cc = *fresh->columnlist[2 * g + 1];
            TarrayD t(tc.nall + 1), c(cc.nall + 1);
            for (int i = 1; i <= tc.nall; ++i) {
                t[i] = entry(tc, i);
                c[i] = entry(cc, i);
            }
            curves.push_back(kaplanmeier(t, c, g + 1));
            curves.back().name = QString::fromStdString(tc.name);
        }
    } catch (const StelkError& e) {
        return refuse(QString::fromStdString(e.what()));
    }
    columns = std::move(fresh);
    curves_ = std::move(curves);
    numcurves = static_cast<int>(curves_.size());
    survival_HTMLText->setReport(survivalreport(curves_, resultformat()));
    columnsplot();
    fillgrid();
    show();
}

void TsurvivalForm::fillgrid() {
    const NumFormat fmt = resultformat();
    int rows = 0;
    for (const SurvivalCurve& c : curves_) rows = std::max(rows, c.nt);
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 2 * numcurves, rows + 1);
    for (int g = 0; g < numcurves; ++g) {
        const SurvivalCurve& c = curves_[g];
        setgridcell(TMSFNCGrid1, 2 * g, 0, "t");
        setgridcell(TMSFNCGrid1, 2 * g + 1, 0, "S");
        for (int k = 1; k <= c.nt; ++k) {
            setgridcell(TMSFNCGrid1, 2 * g, k, fmt(c.tvecs[k], 4));
            setgridcell(TMSFNCGrid1, 2 * g + 1, k, fmt(c.Svecs[k], 4));
        }
    }
}

void TsurvivalForm::columnsplot() {
    bool fresh;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Time";
        g.ylabeltext = "Survival probability";
        g.discretecolorscheme = 1;
    }
    // Clearing the graph switches the legend off; every plot has one.
    g.legend = true;
    g.legendstringlist = QStringList();
    g.legendcolors = TarrayCol(numcurves + 1);
    // Curves of colours that show on white; one that takes an earlier
    // curve's colour again differs by its dash.
    const std::vector<serieslook> looks = strokedseries(numcurves, g.discretecolorscheme);
    setscale(g);
    for (int gi = 0; gi < numcurves; ++gi) {
        const SurvivalCurve& c = curves_[gi];
        const TColor colour = looks[static_cast<std::size_t>(gi)].colour;
        g.legendstringlist << c.name;
        g.legendcolors[gi + 1] = colour;
        std::vector<double> x = {0}, y = {0};  // slot 0 unused
        x.push_back(c.tvecs[1]);
        y.push_back(c.Svecs[1]);
        for (int k = 2; k <= c.nt; ++k) {
            x.push_back(c.tvecs[k]);
            y.push_back(c.Svecs[k - 1]);
            x.push_back(c.tvecs[k]);
            y.push_back(c.Svecs[k]);
        }
        if (c.maxt > c.tvecs[c.nt]) {
            x.push_back(c.maxt);
            y.push_back(c.Svecs[c.nt]);
        }
        addpolyline(g, TarrayD::fromRange(x.begin() + 1, x.end()), TarrayD::fromRange(y.begin() + 1, y.end()), 2,
                    colour, seriesdash(looks[static_cast<std::size_t>(gi)].round), false, -1);
        if (censorCheck->isChecked()) {
            std::vector<double> steps(c.tvecs.storage());
            for (int i = 1; i <= c.ns; ++i) {
                if (c.censors[i] != 0) continue;
                const double t = c.vecs[i];
                const double S = c.Svecs[std::max(1, stepof(steps, t))];
                // A mark at a survival of 1 or 0 stays within the
                // probabilities, as the axis does.
                addline(g, t, std::max(0.0, S - 0.02), t, std::min(1.0, S + 0.02), 2, colour, dashstyle::Solid, -1);
            }
        }
    }
    autoscale(g, true, false);
    // Times start at 0; a survival probability reads against its whole
    // scale, a curve that never falls too.
    holdbounds(g, axisbounds{.xlo = 0, .ylo = 0, .yhi = 1});
    PaintBox1->endplot();
}

}  // namespace stelk
