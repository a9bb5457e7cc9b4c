#include "analyses/univariate/ancovaUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "analyses/univariate/twowayanovaUnit.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/graphplace.h"
#include "forms/valuerange.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/linefit.h"
#include "numlib/nlmessage.h"
#include "numlib/specfunc.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/eventloop.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

bool ispair(const AncovaGroup& g, int j) { return !ismissing(g.x[j]) && !ismissing(g.y[j]); }

double fupper(double F, double d1, double d2) { return incbeta(d2 / 2, d1 / 2, d2 / (d2 + d1 * F)); }

// Sums of squares and products of pairs taken about the first pair added,
// then centred: as accurate as about the mean, and exactly zero when the
// values are all equal.
struct ShiftedSums {
    double kx = MISSING, ky = MISSING, dxs = 0, dys = 0, sxx = 0, syy = 0, sxy = 0;

    void add(double x, double y) {
        if (ismissing(kx)) {
            kx = x;
            ky = y;
        }
        const double dx = x - kx, dy = y - ky;
        dxs += dx;
        dys += dy;
        sxx += dx * dx;
        syy += dy * dy;
        sxy += dx * dy;
    }
    // The sums about the mean of the n pairs added.
    void centre(double n) {
        sxx -= dxs * dxs / n;
        syy -= dys * dys / n;
        sxy -= dxs * dys / n;
    }
};

}  // namespace

AncovaResult computeancova(const std::vector<AncovaGroup>& groups, const NumFormat& fmt) {
    AncovaResult res;
    const int k = static_cast<int>(groups.size());
    res.k = k;
    res.n.setlength(k + 1, 0);
    res.intercepts.setlength(k + 1, 0.0);
    res.slopes.setlength(k + 1, 0.0);
    res.xmin.setlength(k + 1, MISSING);
    res.xmax.setlength(k + 1, MISSING);
    TarrayD xbar(k + 1, 0.0), ybar(k + 1, 0.0);
    double sx = 0;
    int N = 0;
    for (int i = 1; i <= k; ++i) {
        const AncovaGroup& g = groups[i - 1];
        for (std::size_t j = 1; j < g.x.length(); ++j)
            if (ispair(g, j)) {
                res.n[i] += 1;
                xbar[i] += g.x[j];
                ybar[i] += g.y[j];
            }
        // Fewer pairs leave no residual for the group's own line, and the
        // tests without degrees of freedom.
        if (res.n[i] < 3) throw StelkError("At least three points are required in each group");
        sx += xbar[i];
        N += res.n[i];
        xbar[i] /= res.n[i];
        ybar[i] /= res.n[i];
    }
    res.N = N;

    // Within-group sums of squares and products, from values shifted by the
    // group's first pair.
    double sxxw = 0, syyw = 0, sxyw = 0, ownss = 0;
    for (int i = 1; i <= k; ++i) {
        const AncovaGroup& g = groups[i - 1];
        ShiftedSums within;
        for (std::size_t j = 1; j < g.x.length(); ++j) {
            if (!ismissing(g.x[j])) {
                if (ismissing(res.xmin[i]) || g.x[j] < res.xmin[i]) res.xmin[i] = g.x[j];
                if (ismissing(res.xmax[i]) || g.x[j] > res.xmax[i]) res.xmax[i] = g.x[j];
            }
            if (ispair(g, j)) within.add(g.x[j], g.y[j]);
        }
        within.centre(res.n[i]);
        const double sxx = within.sxx, syy = within.syy, sxy = within.sxy;
        if (sxx == 0) throw StelkError("Group contains all equal x values");
        syyw += syy;
        sxyw += sxy;
        sxxw += sxx;
        if (syyw - sxyw * sxyw / sxxw == 0) throw StelkError("Group contains all equal y values");
        ownss += sxy * sxy / sxx;
        double siga, sigb, chi2, q;
        bool fail = false;
        fitline(g.x, g.y, static_cast<std::int32_t>(g.x.count()), TarrayD(), false, res.intercepts[i], res.slopes[i],
                siga, sigb, chi2, q, false, fail);
    }
    res.bwg = sxyw / sxxw;

    const double gx = sx / N;
    ShiftedSums total;
    for (int i = 1; i <= k; ++i) {
        const AncovaGroup& g = groups[i - 1];
        for (std::size_t j = 1; j < g.x.length(); ++j)
            if (ispair(g, j)) total.add(g.x[j], g.y[j]);
    }
    total.centre(N);
    res.sstotal = total.syy - total.sxy * total.sxy / total.sxx;
    res.error.ss = syyw - sxyw * sxyw / sxxw;
    res.error.df = N - k - 1;
    res.error.ms = res.error.ss / res.error.df;
    res.means.ss = res.sstotal - res.error.ss;
    res.means.df = k - 1;
    res.means.ms = res.means.ss / res.means.df;
    res.means.F = res.means.ms / res.error.ms;
    res.means.p = fupper(res.means.F, res.means.df, res.error.df);
    // Equal slopes: the groups' own regressions against the common slope.
    const double Q = ownss - sxyw * sxyw / sxxw;
    const double d1 = k - 1, d2 = N - 2 * k;
    res.Fslopes = (Q / d1) / ((res.error.ss - Q) / d2);
    res.pslopes = fupper(res.Fslopes, d1, d2);

    auto f6 = [&](double v) { return fmt(v, 6); };
    auto f4 = [&](double v) { return fmt(v, 4); };
    QString t = "<b>Test for equal means, adjusted for covariate</b><br><br><b><ind x=\"100\">Sum of sqrs"
                "<ind x=\"200\">df<ind x=\"250\">Mean square<ind x=\"350\"><i>F</i><ind x=\"450\"><i>p</i> (same)"
                "</b><br>";
    t += "<b>Adj. mean:</b><ind x=\"100\">" + f6(res.means.ss) + "<ind x=\"200\">" + QString::number(k - 1) +
         "<ind x=\"250\">" + f6(res.means.ms) + "<ind x=\"350\">" + f4(res.means.F) + "<ind x=\"450\">" +
         f4(res.means.p) + "<br>";
    t += "<b>Adj. error:</b><ind x=\"100\">" + f6(res.error.ss) + "<ind x=\"200\">" + QString::number(N - k - 1) +
         "<ind x=\"250\">" + f6(res.error.ms) + "<br>";
    t += "<b>Adj. total:</b><ind x=\"100\">" + f6(res.sstotal) + "<ind x=\"200\">" + QString::number(N - 2) +
         "<br><br>";
    t += "<b>Homogeneity (equality) of slopes:</b><br><b><i>F</i> :</b><ind x=\"100\">" + f4(res.Fslopes) +
         "<br><b><i>p</i> (same)</b><ind x=\"100\">" + f4(res.pslopes) + "<br>";
    res.report = t;

    GridTable& tab = res.groups;
    tab.resize(4, k + 1);
    tab.at(1, 0) = "Mean";
    tab.at(2, 0) = "Adjusted mean";
    tab.at(3, 0) = "Slope";
    for (int i = 1; i <= k; ++i) {
        tab.at(0, i) = groups[i - 1].name;
        tab.at(1, i) = fmt(ybar[i], 5);
        tab.at(2, i) = fmt(ybar[i] - res.bwg * (xbar[i] - gx), 5);
        tab.at(3, i) = fmt(res.slopes[i], 5);
    }
    return res;
}

TancovaForm::TancovaForm(QWidget* owner) : TanalysisForm(owner, "One-way ANCOVA", "ancova.html", QSize(541, 409)) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");
    ancova_HTMLText = new TreportView;
    ancova_HTMLText->setObjectName("ancova_HTMLText");
    // The table of the test, filled before the window shows, shows whole.
    ancova_HTMLText->fitcontent(true);
    ancova_HTMLText->setReport("Computing ...");
    TabControl1->addTab(ancova_HTMLText, "One-way ANCOVA");

    auto* plotPage = new QWidget;
    auto* row = new QHBoxLayout(plotPage);
    PaintBox1 = new grpaintbox(QSize(381, 346), plotPage);
    row->addWidget(PaintBox1, 1);
    auto* panel = new QVBoxLayout;
    labelsCheck = new QCheckBox("Row labels", plotPage);
    labelsCheck->setObjectName("labelsCheck");
    panel->addWidget(labelsCheck);
    graphsetButton = new QPushButton("Graph settings", plotPage);
    graphsetButton->setObjectName("graphsetButton");
    panel->addWidget(graphsetButton);
    panel->addStretch();
    row->addLayout(panel);
    TabControl1->addTab(plotPage, "Plot");

    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    setgridsize(TMSFNCGrid1, 4, 1);
    TabControl1->addTab(TMSFNCGrid1, "Groups");
    contentLayout()->addWidget(TabControl1);

    connect(labelsCheck, &QCheckBox::toggled, this, [this] { columnsplot(); });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TancovaForm::~TancovaForm() = default;

QWidget* TancovaForm::currentOutput() const {
    switch (TabControl1->currentIndex()) {
    case 0:
        return ancova_HTMLText;
    case 1:
        return PaintBox1;
    default:
        return TMSFNCGrid1;
    }
}

// What the analysis and its plot are made from, taken from one selection:
// the groups' pairs on the block's rows, and the name and symbol of each
// row (a group's row j is the block's row j).
struct AncovaInput {
    std::vector<AncovaGroup> groups;
    QStringList names;
    std::vector<symboluse> symbols;
};

namespace {

std::size_t pairrows(const TarrayD& a) { return a.length() > 0 ? a.length() - 1 : 0; }

// The groups of an aligned selection, its numeric columns taken over
// rather than copied: a large selection's values are tens of megabytes.
std::shared_ptr<AncovaInput> ancovainput(Tcolumns& columns) {
    auto in = std::make_shared<AncovaInput>();
    const int k = columns.numcolumns / 2;
    in->groups.resize(static_cast<std::size_t>(k));
    for (int i = 1; i <= k; ++i) {
        AncovaGroup& g = in->groups[static_cast<std::size_t>(i - 1)];
        g.x = std::move(columns.columnlist[static_cast<std::size_t>(2 * i - 2)]->vec);
        g.y = std::move(columns.columnlist[static_cast<std::size_t>(2 * i - 1)]->vec);
        g.name = QString::fromStdString(columns.columnlist[static_cast<std::size_t>(2 * i - 1)]->name);
    }
    return in;
}

// The name and symbol of each row, for the plot.
void ancovarows(AncovaInput& in, const Tcolumns& columns) {
    in.names = qlist(columns.rownames);
    // A plot of hundreds of thousands of rows resolves each row's symbol
    // once, not once per group.
    in.symbols = resolvesymbols(columns.rowsymbols);
}

// Each group's points, in its own colour, the row names as labels (shown
// or not), and the group's own line over its x values; `tick` is called
// every few thousand rows.
void ancovaplotobjects(grcontext& g, const AncovaInput& in, const AncovaResult& r, bool labels,
                       const std::function<void()>& tick) {
    const int k = static_cast<int>(in.groups.size());
    // Lines and points of colours that show on white.
    const std::vector<serieslook> colours = strokedseries(k, g.discretecolorscheme);
    // A symbol and a label for every row of every group, and a line per
    // group: hundreds of thousands of objects on a large table, made in place
    // rather than moved again each time the list grows.
    std::size_t objects = g.grobjects.size();
    for (const AncovaGroup& grp : in.groups) objects += 2 * pairrows(grp.x) + 1;
    g.grobjects.reserve(objects);
    const symboluse dot = resolvesymbol("Dot");
    const int named = static_cast<int>(in.names.size()), symbolled = static_cast<int>(in.symbols.size());
    for (int i = 1; i <= k; ++i) {
        const AncovaGroup& grp = in.groups[static_cast<std::size_t>(i - 1)];
        const std::size_t c = static_cast<std::size_t>(i - 1);
        const TColor colour = c < colours.size() ? colours[c].colour : colBlack;
        // Groups past the palette's colours take an earlier colour again,
        // told apart by their line's dash.
        const dashstyle dash = c < colours.size() ? seriesdash(colours[c].round) : dashstyle::Solid;
        const int n = static_cast<int>(pairrows(grp.x));
        for (int j = 1; j <= n; ++j) {
            if (ispair(grp, j))
                addsymbol(g, grp.x[j], grp.y[j], 1, j - 1 < symbolled ? in.symbols[static_cast<std::size_t>(j - 1)] : dot,
                          j - 1 < named ? in.names[j - 1] : QString(), colour);
            if (j % 4096 == 0) tick();
        }
        plotlabels(g, grp.x, grp.y, 0xFF0000FFu, in.names, labels, false);
        const double a = r.intercepts[i], b = r.slopes[i];
        addline(g, r.xmin[i], a + b * r.xmin[i], r.xmax[i], a + b * r.xmax[i], 1, colour, dash, -1);
    }
}

}  // namespace

void TancovaForm::execute() {
    // A plot still being made is finished (or stopped) first.
    if (processing) return;
    TcolumnsP fresh;
    if (!mainForm->getcolumns(fresh)) return;
    // The slopes divide by the sums of squares of x within the groups.
    if (!magnitudesok(*fresh, Tmagnitudes::LargeAndSmall)) return;
    const int D = fresh->numcolumns;
    if (D <= 2) {
        showError("At least four columns required");
        return;
    }
    if (D % 2 != 0) {
        showError("Even number of columns required");
        return;
    }
    const int k = D / 2;
    for (int i = 1; i <= k; ++i)
        if (fresh->columnlist[2 * i - 2]->nall != fresh->columnlist[2 * i - 1]->nall) {
            showError("Unequal number of points in x/y columns");
            return;
        }
    // The x and y of a point are those of one sheet row.
    alignbyrow(*fresh);
    std::shared_ptr<AncovaInput> input = ancovainput(*fresh);
    TarrayI nonmiss(k + 1, 0);
    for (int i = 1; i <= k; ++i) {
        const AncovaGroup& g = input->groups[static_cast<std::size_t>(i - 1)];
        for (std::size_t j = 1; j < g.x.length(); ++j)
            if (ispair(g, static_cast<int>(j))) nonmiss[i] += 1;
        // Counted in pairs: a group needs three points with both values.
        if (nonmiss[i] < 3) {
            showError("At least three points are required in each group");
            return;
        }
    }
    AncovaResult result;
    try {
        result = computeancova(input->groups, resultformat());
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        err = 1;
        close();
        return;
    }
    err = 0;
    // The test is quick and its report is shown at once, so that the window
    // opens as wide as its table. The plot of hundreds of thousands of
    // points takes a second and more to make: that runs in the background
    // with the bar and Stop, and Stop brings back the results of before.
    ancova_HTMLText->setReport(result.report);
    filltable(result.groups);
    struct Outcome {
        grcontext plot;
        bool halted = false;
        QString failure;  // why the plot could not be made (memory)
    };
    auto out = std::make_shared<Outcome>();
    out->plot.discretecolorscheme = PaintBox1->grc() ? PaintBox1->grc()->discretecolorscheme : 0;
    std::shared_ptr<const Tcolumns> rows(fresh.release());
    auto made = std::make_shared<AncovaResult>(std::move(result));
    const bool labels = labelsCheck->isChecked();
    show();
    startbackground(
        [out, input, rows, made, labels](const BusyProgress& progress) {
            try {
                ancovarows(*input, *rows);
                progress(10);
                std::size_t all = 0, done = 0;
                for (const AncovaGroup& g : input->groups) all += pairrows(g.x);
                ancovaplotobjects(out->plot, *input, *made, labels, [&] {
                    done += 4096;
                    progress(10 + static_cast<int>(90.0 * static_cast<double>(done) / static_cast<double>(all)));
                });
                // The last check: a Stop clicked while the objects were made
                // brings back the earlier results.
                progress(-1);
            } catch (const ComputationStopped&) {
                out->halted = true;
            } catch (const std::exception& e) {
                // The report and table of these rows are on view already:
                // a plot that could not be made takes them back as Stop does.
                out->halted = true;
                out->failure = errortext(e);
            }
        },
        [this, out, input, made, nonmiss] {
            if (!out->failure.isEmpty()) showError(out->failure);
            if (out->halted) {
                // A window without results of its own has nothing to show.
                if (!input_) {
                    close();
                    return;
                }
                ancova_HTMLText->setReport(last_.report);
                filltable(last_.groups);
                return;
            }
            input_ = input;
            last_ = std::move(*made);
            const int groups = last_.k;
            N2 = groups;
            Nall.setlength(groups + 1, 0);
            for (int i = 1; i <= groups; ++i) Nall[i] = static_cast<int>(pairrows(input_->groups[static_cast<std::size_t>(i - 1)].x));
            Nnonmiss = nonmiss;
            slopes = last_.slopes;
            bwg = last_.bwg;
            showplot(&out->plot);
        },
        {labelsCheck, graphsetButton});
}

void TancovaForm::columnsplot() { showplot(nullptr); }

void TancovaForm::showplot(grcontext* made) {
    if (!input_) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    setscale(g);
    if (made)
        g.grobjects = std::move(made->grobjects);
    else
        ancovaplotobjects(g, *input_, last_, labelsCheck->isChecked(), [] {});
    autoscale(g, true, true);
    // A plot of hundreds of thousands of points is drawn when its page is
    // opened, not while the report is on view.
    endplotonview(PaintBox1);
}

void TancovaForm::filltable(const GridTable& t) {
    setgridsize(TMSFNCGrid1, t.cols, t.rows);
    for (int row = 0; row < t.rows; ++row)
        for (int col = 0; col < t.cols; ++col) setgridcell(TMSFNCGrid1, col, row, t.at(col, row));
}

}  // namespace stelk
