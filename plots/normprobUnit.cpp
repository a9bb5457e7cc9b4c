#include "plots/normprobUnit.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "numlib/distrib.h"
#include "numlib/parallel.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"
#include "plots/plotcolumns.h"

namespace stelk {

Tnormprob computenormprob(const TarrayD& values, const TarrayI& rows) {
    Tnormprob s;
    const int n = static_cast<int>(values.count());
    s.y = values;
    s.rows = rows;
    if (s.rows.count() != values.count()) s.rows = TarrayI(values.length(), 0);
    sortvec2(n, s.y, s.rows);
    s.M = TarrayD(static_cast<std::size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) s.M[i] = normalinv(fillibenposition(i, n));
    if (n <= 1) return s;
    const double sM = stdevvec(s.M), sy = stdevvec(s.y);
    s.zeroM = sM == 0;
    s.tinyspread = sy == 0 && s.y[1] != s.y[n];
    s.zeroY = sy == 0 && !s.tinyspread;
    if (s.zeroM || s.zeroY || s.tinyspread) return s;
    s.hasline = true;
    s.slope = sy / sM;
    s.intercept = meanvec(s.y) - s.slope * meanvec(s.M);
    s.r = covariancevec(s.M, s.y, n) / (sM * sy);
    return s;
}

TnormprobForm::TnormprobForm(QWidget* owner)
    : TgraphFrame(owner, "Normal probability plot", QString(), QSize(540, 400), QSize(392, 360)) {
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1");
    addnumberstab("Graph", TMSFNCGrid1);
    TMSFNCHTMLText1 = new TreportView(Panel2);
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    TMSFNCHTMLText1->setFrameShape(QFrame::NoFrame);
    // The report is as wide as its lines (the side panel's width, set after
    // each plot), not as a report view asks by default: the graph takes
    // the rest of the window.
    TMSFNCHTMLText1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    panellayout()->addWidget(TMSFNCHTMLText1, 1);
    finishpanel();
    TMSFNCGrid1->setcells(2, 100, {});
}

void TnormprobForm::execute() {
    startexecute();
    TcolumnsP temp;
    if (!getplotcolumns(temp)) return;
    groupdata = false;
    if (temp->numcolumns == 1) {
        mainForm->getgroups_ascolumns(temp, columns);
        groupdata = true;
        if (columns->numcolumns == 1) {
            // No groups: the plain column, with its rows' names and symbols.
            columns = std::move(temp);
            groupdata = false;
        }
    } else {
        columns = std::move(temp);
    }
    mainForm->freecolumns(temp);
    // Shown first, so that the graph is drawn once, at the size it is
    // shown at: a graph of hundreds of thousands of objects takes a while.
    show();
    columnsplot();
}

// What the plot is made of: each sample's probability plot and the
// samples' colours and dashes.
struct Tnormprobplot {
    std::vector<Tnormprob> samples;
    TarrayCol palette;
    TarrayI rounds;
};

namespace {

// Values near the ends of the double range overflow the sums of the fit:
// the coefficient is undefined and no line is drawn.
bool fitted(const Tnormprob& s) {
    return s.hasline && std::isfinite(s.r) && std::isfinite(s.slope) && std::isfinite(s.intercept);
}

// Each sample read, sorted and its medians found on a core of its own: a
// selection of a few long columns is done in the time of one.
void computesamples(const Tcolumns& c, Tnormprobplot& p) {
    p.samples.resize(static_cast<std::size_t>(c.numcolumns));
    parallelfor(c.numcolumns, [&](int k) {
        const std::size_t at = static_cast<std::size_t>(k);
        TarrayI rows;
        const TarrayD values = presentvalues(c, *c.columnlist[at], rows);
        p.samples[at] = computenormprob(values, rows);
    });
}

// A line per sample and a point per value, in room taken once; progress
// (when given) hears Stop after each sample.
void addsampleobjects(grcontext& g, const Tcolumns& c, const Tnormprobplot& p, bool groupdata,
                      const TanalysisForm::BusyProgress* progress) {
    const int samples = static_cast<int>(p.samples.size());
    std::size_t points = 0;
    for (const Tnormprob& s : p.samples) points += s.y.count() + 1;
    reserveobjects(g, points);
    // Each row's symbol resolved in row order: the points are added in the
    // order of their values, and looking each name up in that order waits
    // on memory at every one of hundreds of thousands of rows.
    const std::vector<symboluse> uses = groupdata ? std::vector<symboluse>() : resolvesymbols(c.rowsymbols);
    for (int k = 1; k <= samples; ++k) {
        const Tnormprob& s = p.samples[static_cast<std::size_t>(k - 1)];
        const int n = static_cast<int>(s.y.count());
        const TColor colour = samples == 1 ? 0xFFFF0000u : p.palette[k];
        if (fitted(s)) {
            const double lo = s.M[1], hi = s.M[n];
            addline(g, lo, s.intercept + s.slope * lo, hi, s.intercept + s.slope * hi, 2, colour,
                    samples == 1 ? dashstyle::Solid : seriesdash(p.rounds[k]), -1);
        }
        if (groupdata) {
            plotxy(g, s.M, s.y, p.palette[k], false);
        } else {
            // Each point with the symbol, name and colour of its own row;
            // the name is read only where the symbol shows it.
            for (int i = 1; i <= n; ++i) {
                const int r = s.rows[i];
                const symboluse use = r >= 1 ? symbolofrow(uses, static_cast<std::size_t>(r)) : symboluse{};
                const QString name = use.what == symboluse::label && static_cast<std::size_t>(r) <= c.rownames.size()
                                         ? QString::fromStdString(c.rownames[static_cast<std::size_t>(r) - 1])
                                         : QString();
                addsymbol(g, s.M[i], s.y[i], 1, use, name, r >= 1 ? c.rowcolors[r] : colBlack);
            }
        }
        if (progress) (*progress)(100 * k / samples);
    }
}

}  // namespace

void TnormprobForm::columnsplot() {
    if (!columns) return;
    const Tcolumns& c = *columns;
    std::size_t values = 0;
    for (const TcolumnP& col : c.columnlist) values += static_cast<std::size_t>(std::max(col->nall, 0));
    auto plot = std::make_shared<Tnormprobplot>();
    // The window's copy of the selection stays while the window computes
    // (a new selection makes a new window).
    makeplot(
        values,
        [&](grcontext& g, bool fresh) {
            // A new graph gets its axis titles (the user's after that).
            if (fresh) {
                g.xlabeltext = "Normal order statistic medians";
                g.ylabeltext = "Sample values";
            }
            plot->palette = linecolours(c.numcolumns, g.discretecolorscheme, &plot->rounds);
        },
        [plot, columns = columns.get(), grouped = groupdata](grcontext& g, const BusyProgress* progress) {
            computesamples(*columns, *plot);
            addsampleobjects(g, *columns, *plot, grouped, progress);
        },
        [this, plot](grcontext&) { showplot(*plot); });
}

void TnormprobForm::showplot(Tnormprobplot& plot) {
    grcontext& g = *grc();
    const Tcolumns& c = *columns;
    const int samples = c.numcolumns;
    setsamplelegend(g, c, plot.palette);
    setscale(g);
    // The grid's columns: captions and each sample's medians and values.
    struct Tnumbers {
        QStringList names;
        std::vector<Tnormprob> samples;
    };
    auto numbers = std::make_shared<Tnumbers>();
    // The samples go to the grid, which keeps them (moved: tens of megabytes
    // on a large table).
    numbers->samples = std::move(plot.samples);
    // The rows stay as many as the longest sample has asked for so far.
    int gridrows = TMSFNCGrid1->rowCount();
    QString report = "<b>Correlation coefficient</b><br><br>";
    for (int k = 1; k <= samples; ++k) {
        const Tcolumn& col = *c.columnlist[static_cast<std::size_t>(k - 1)];
        const Tnormprob& s = numbers->samples[static_cast<std::size_t>(k - 1)];
        const int n = static_cast<int>(s.y.count());
        gridrows = std::max(gridrows, n + 1);
        numbers->names << QString::fromStdString(col.name);
        report += reporttext(QString::fromStdString(col.name)) + "<ind x=\"80\">" +
                  (fitted(s)     ? mainForm->myfloat(s.r, 4, 2)
                   : s.hasline   ? QString("undefined (the values are too large to compute with)")
                   : s.tinyspread ? QString("undefined (the values are too small to compute with)")
                                 : QString("N/A")) +
                  "<br>";
        if (s.zeroM) showError("Zero standard deviation on X");
        if (s.zeroY) showError("Zero standard deviation on Y");
    }
    TMSFNCGrid1->setcells(2 * samples, gridrows, [numbers](int col, int row) {
        const Tnormprob& s = numbers->samples[static_cast<std::size_t>(col / 2)];
        const bool medians = col % 2 == 0;
        if (row == 0) return medians ? QString("NOSM") : numbers->names[col / 2];
        if (row > static_cast<int>(s.y.count())) return QString();
        return mainForm->myfloat(medians ? s.M[row] : s.y[row], 6, 2);
    });
    TMSFNCHTMLText1->setReport(report);
    // The side panel widens (within reason) to show the report whole.
    Panel2->setMinimumWidth(std::clamp(TMSFNCHTMLText1->contentwidth() + 8, 148, 320));
    autoscale(g, true, true);
    endplot();
}

}  // namespace stelk
