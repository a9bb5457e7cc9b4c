/*
 * Bins the present values of the selected columns, or of one column's groups, over common bins,
 * draws a histogram for each and lists the bins with exact limits of their counts. A new selection
 * goes through execute, which checks and keeps the values and calls plot(true) to find bins and
 * ends; a changed box or option goes through columnsplot to plot(false), which uses those in
 * force. A plot copies its settings into a shared Tplot, draws from that alone, then passes
 * results back to the window. While err is set, re-plots return at once. Value arrays and bins
 * count from 1, with slot 0 unused.
 */
#include "plots/histogramUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grscale.h"
#include "numlib/distrib.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "plots/plotcolumns.h"

namespace stelk {

// Inverts the binomial tail through an F quantile and scales the proportion by n. A count of 0
// returns early, as its first degrees of freedom would be 0. For this to be the lower limit,
// finv's last argument has to be an upper tail area.
double histlowerlimit(int x, int n) {
    if (x <= 0) return 0;
    return n / ((n - x + 1.0) / (x * finv(2.0 * x, 2.0 * (n - x + 1), 0.975)) + 1);
}

// Mirrors the lower limit with x + 1 in place of x. With x = 0 and n = 10 the quantile is about
// 4.46, so the limit is 10 / (10 / 4.46 + 1), about 3.08. A count of n returns n, which also keeps
// the second degrees of freedom above 0.
double histupperlimit(int x, int n) {
    if (x >= n) return n;
    return n / ((n - x) / ((x + 1.0) * finv(2.0 * (x + 1), 2.0 * (n - x), 0.025)) + 1);
}

TarrayI histcounts(const TarrayD& values, int bins, double start, double end) {
    TarrayI counts(static_cast<std::size_t>(std::max(bins, 0)) + 1, 0);
    // Equal, reversed or NaN ends fail this test and give all-zero counts, so the division by end
    // - start below never meets a zero width.
    if (bins < 1 || !(start < end)) return counts;
    for (std::size_t i = 1; i < values.length(); ++i) {
        const double x = values[i];
        if (x == MISSING) continue;
        const double pos = bins * (x - start) / (end - start);
        // Written as a negated comparison so that NaN is skipped too; the bound keeps the cast to
        // long in range even where long has 32 bits.
        if (!(std::abs(pos) < 2.0e9)) continue;
        long b = static_cast<long>(std::trunc(pos)) + 1;
        // A value equal to end belongs to the last bin: with 4 bins from 0 to 8, the value 3 gives
        // pos 1.5 and bin 2, while 8 gives pos 4 and bin 5, moved back to 4.
        if (b == bins + 1) b = bins;
        if (b >= 1 && b <= bins) ++counts[static_cast<std::size_t>(b)];
    }
    return counts;
}

ThistogramForm::ThistogramForm(QWidget* owner)
    : TgraphFrame(owner, "Histogram", "histogram.html", QSize(540, 400), QSize(392, 360)) {
    addnumberstab("Histogram");

    auto* form = new QFormLayout;
    panellayout()->addLayout(form);
    binsSpin = new QSpinBox(Panel2);
    binsSpin->setObjectName("binsSpin");
    binsSpin->setRange(1, 1000);
    binsSpin->setValue(1);
    form->addRow("Bins:", binsSpin);
    startEdit = new QLineEdit(Panel2);
    startEdit->setObjectName("startEdit");
    form->addRow("Start:", startEdit);
    endEdit = new QLineEdit(Panel2);
    endEdit->setObjectName("endEdit");
    form->addRow("End:", endEdit);
    confidenceCheck = addoption("confidenceCheck", "95% confidence", false);
    normalCheck = addoption("normalCheck", "Fit normal", false);
    kernelCheck = addoption("kernelCheck", "Kernel density", false);
    flipCheck = addoption("flipCheck", "Flip axes", false);
    bihistogramCheck = addoption("bihistogramCheck", "Bihistogram", false);
    bihistogramCheck->setEnabled(false);
    finishpanel();
    // Connected after the boxes are filled, so that setting them up does not call the handlers.
    connect(binsSpin, &QSpinBox::valueChanged, this, &ThistogramForm::binsSpinChange);
    connect(startEdit, &QLineEdit::textChanged, this, &ThistogramForm::startEditChange);
    connect(endEdit, &QLineEdit::textChanged, this, &ThistogramForm::endEditChange);
}

// Drops only the form's hold on the values; a plot still being made keeps them alive through its
// own Tplot.
void ThistogramForm::releasedata() {
    TgraphFrame::releasedata();
    values_.reset();
}

void ThistogramForm::binsSpinChange() {
    numbins = binsSpin->value();
    columnsplot();
}

// Text that does not parse, as while a number is being typed, leaves the start in force and the
// graph as they are.
void ThistogramForm::startEditChange() {
    double v;
    if (!parseNumber(startEdit->text().toStdString(), localeDecimalSeparator(), v)) return;
    startbin = v;
    columnsplot();
}

void ThistogramForm::endEditChange() {
    double v;
    if (!parseNumber(endEdit->text().toStdString(), localeDecimalSeparator(), v)) return;
    endbin = v;
    columnsplot();
}

void ThistogramForm::execute() {
    startexecute();
    err = false;
    TcolumnsP temp;
    if (!getplotcolumns(temp)) return;
    // Read before the column is split into its groups, since afterwards the list holds the groups
    // and their names.
    valuename = temp->numcolumns == 1 ? QString::fromStdString(temp->columnlist.front()->name) : QString();
    groupsorcolumns(temp, columns);
    for (const TcolumnP& c : columns->columnlist)
        if (c->nall < 2) {
            showError("Need more than one value for histogram");
            err = true;
            return;
        }
    auto values = std::make_shared<std::vector<TarrayD>>();
    std::size_t present = 0;
    for (const TcolumnP& c : columns->columnlist) {
        values->push_back(presentvalues(*c));
        present += values->back().length() - 1;
    }
    if (present == 0) {
        // Only missing cells: nothing to bin (the fetch normally refuses this).
        showError("Need more than one value for histogram");
        err = true;
        return;
    }
    // The pointer is replaced and the old vector left untouched, so a plot still reading the
    // earlier selection is not disturbed.
    values_ = std::move(values);
    if (columns->numcolumns == 2) {
        bihistogramCheck->setEnabled(true);
    } else {
        // Cleared without a signal, so that no re-plot starts from here with the previous
        // selection's bins.
        setchecksilently(bihistogramCheck, false);
        bihistogramCheck->setEnabled(false);
    }
    plot(true);
    show();
}

void ThistogramForm::columnsplot() { plot(false); }

// What one plot of the histograms draws: the values, the bins and the
// options, read on the interface thread; the bins found and the Numbers
// tab's table come back.
struct ThistogramForm::Tplot {
    std::shared_ptr<const std::vector<TarrayD>> values;
    bool findbins = false;
    int bins = 1;
    double start = 0, end = 0;
    bool normal = false, kernel = false, flip = false, intervals = false, bihist = false;
    int scheme = 0;  // the graph's discrete colour scheme
    // One entry per column, counted from 0, each with its bins counted from 1.
    Ttable table;
};

void ThistogramForm::plot(bool findbins) {
    // A plot that finds bins passes even with err set, because its last step is what clears err.
    if (!findbins && (err || !columns)) return;
    auto p = std::make_shared<Tplot>();
    p->values = values_;
    p->findbins = findbins;
    p->bins = numbins;
    p->start = startbin;
    p->end = endbin;
    p->normal = normalCheck->isChecked();
    p->kernel = kernelCheck->isChecked();
    p->flip = flipCheck->isChecked();
    p->intervals = confidenceCheck->isChecked();
    const int m = columns->numcolumns;
    p->bihist = bihistogramCheck->isChecked() && m == 2;
    std::size_t present = 0;
    for (const TarrayD& v : *p->values) present += v.length() - 1;
    // The bins are found and the histograms drawn once, for the first time,
    // when they are known: until then re-plots wait.
    if (findbins) err = true;
    // The work (a sort for the bin rule, the counts and the curves) grows
    // with the values, not with the few bars drawn: it decides where the
    // plot is made.
    makeplot(
        present, [p](grcontext& g, bool) { p->scheme = g.discretecolorscheme; },
        [p](grcontext& g, const BusyProgress* progress) {
            const std::vector<TarrayD>& values = *p->values;
            // All columns are pooled so that one set of bins serves them all; columns of 3 and 2
            // values give n = 5 and an array of 6, slot 0 being unused.
            if (p->findbins) {
                std::size_t n = 0;
                for (const TarrayD& v : values) n += v.length() - 1;
                TarrayD pooled(n + 1);
                std::size_t k = 0;
                for (const TarrayD& v : values)
                    for (std::size_t i = 1; i < v.length(); ++i) pooled[++k] = v[i];
                // As the bins box (1..1000) takes the rule's count.
                p->bins = std::clamp(histbins(pooled), 1, 1000);
                // Starts at slot 1, as slot 0 holds no value. There must be at least one pooled
                // value to dereference; execute has refused a selection without one.
                p->start = *std::min_element(pooled.storage().begin() + 1, pooled.storage().end());
                p->end = *std::max_element(pooled.storage().begin() + 1, pooled.storage().end());
            }
            if (progress) (*progress)(-1);
            g.discretecolorscheme = p->scheme;
            const int m = static_cast<int>(values.size());
            for (int c = 1; c <= m; ++c) {
                // Only the second column gets the bihistogram flag, so the first keeps its usual
                // side.
                plothistogram(g, values[static_cast<std::size_t>(c - 1)], c - 1, m, 0, p->bins, p->start, p->end,
                              p->normal, p->kernel, p->flip, p->intervals, p->bihist && c == 2);
                if (progress) (*progress)(-1);
            }
            // Counted after the histograms, from the bins and ends as they then stand in p, and
            // along with the drawing so that the last step only has to fill cells.
            p->table = maketable(values, p->bins, p->start, p->end);
        },
        [this, p](grcontext& g) {
            if (p->findbins) {
                // The boxes' handlers run when their content changes, so the
                // bins in force are the ones read back from the boxes; plotting
                // waits until all three are set.
                binsSpin->setValue(p->bins);
                startEdit->setText(QString::fromStdString(formatShortest(p->start)));
                endEdit->setText(QString::fromStdString(formatShortest(p->end)));
                // The spin box sends no signal when its value is unchanged, so its handler cannot
                // be relied on to set numbins.
                numbins = binsSpin->value();
                err = false;
            }
            // Ends to be found were found by the first histogram.
            startbin = p->start;
            endbin = p->end;
            const int m = columns->numcolumns;
            g.xlabeltext = valuename;
            g.ylabeltext = "Frequency";
            g.absolutey = true;
            setscale(g);
            g.flipaxes = p->flip;
            numbercounts(g, true, p->flip);
            if (m > 1) {
                // The same column count and scheme as the drawing give the key its colours.
                // Colours count from 1, names and columnlist from 0.
                const TarrayCol palette = palettecolours(m, g.discretecolorscheme);
                g.legend = true;
                g.legendstringlist = QStringList();
                g.legendcolors = TarrayCol(static_cast<std::size_t>(m) + 1);
                for (int c = 1; c <= m; ++c) {
                    g.legendstringlist << QString::fromStdString(columns->columnlist[static_cast<std::size_t>(c - 1)]->name);
                    g.legendcolors[c] = palette[c];
                }
            }
            autoscalehistogram(g, p->flip);
            // The zero line spans the whole scale, so it has to follow the autoscaling; it is
            // vertical when the axes are flipped.
            if (bihistogramCheck->isChecked()) {
                if (p->flip)
                    addline(g, 0, g.yscalestart, 0, g.yscaleend, 1, 0xFF000000u, dashstyle::Solid, -1);
                else
                    addline(g, g.xscalestart, 0, g.xscaleend, 0, 1, 0xFF000000u, dashstyle::Solid, -1);
            }
            endplot();
            // Comes after numbins, startbin and endbin are set, as the grid takes its bin edges
            // from them.
            fillgrid(p->table);
        },
        {Panel2});
}

// The limits take n from all present values of the column, not from the sum of its bins. An empty
// bin of a column of 10 values gives the row 0, 0 and about 3.08.
ThistogramForm::Ttable ThistogramForm::maketable(const std::vector<TarrayD>& values, int bins, double start,
                                                 double end) {
    Ttable table;
    for (const TarrayD& v : values) {
        const int n = static_cast<int>(v.length()) - 1;
        const TarrayI counts = histcounts(v, bins, start, end);
        std::vector<Tbinrow>& rows = table.emplace_back(static_cast<std::size_t>(std::max(bins, 0)) + 1);
        for (int j = 1; j <= bins; ++j) {
            const int x = counts[static_cast<std::size_t>(j)];
            rows[static_cast<std::size_t>(j)] = {x, histlowerlimit(x, n), histupperlimit(x, n)};
        }
    }
    return table;
}

// Reads rows 1 to numbins of each column's entry, so the table must have been made with at least
// that many bins and for the columns now kept.
void ThistogramForm::fillgrid(const Ttable& table) {
    const int m = columns->numcolumns;
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    // Two columns for the bin edges and three for each data column, plus a heading row: with m = 2
    // there are 8, and the second data column fills 5, 6 and 7.
    setgridsize(TMSFNCGrid1, 3 * m + 2, numbins + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Bin start");
    setgridcell(TMSFNCGrid1, 1, 0, "Bin end");
    // The spin box's least value of 1 keeps the divisor above 0. From 0 to 10 in 5 bins w is 2,
    // and bin 3 runs from 4 to 6.
    const double w = (endbin - startbin) / numbins;
    for (int j = 1; j <= numbins; ++j) {
        setgridcell(TMSFNCGrid1, 0, j, mainForm->myfloat(startbin + (j - 1) * w, 5, 2));
        setgridcell(TMSFNCGrid1, 1, j, mainForm->myfloat(startbin + j * w, 5, 2));
    }
    for (int c = 1; c <= m; ++c) {
        const Tcolumn& col = *columns->columnlist[static_cast<std::size_t>(c - 1)];
        setgridcell(TMSFNCGrid1, 3 * c - 1, 0, QString::fromStdString(col.name));
        setgridcell(TMSFNCGrid1, 3 * c, 0, "95% CI lo");
        setgridcell(TMSFNCGrid1, 3 * c + 1, 0, "95% CI hi");
        const std::vector<Tbinrow>& rows = table[static_cast<std::size_t>(c - 1)];
        for (int j = 1; j <= numbins; ++j) {
            const Tbinrow& r = rows[static_cast<std::size_t>(j)];
            setgridcell(TMSFNCGrid1, 3 * c - 1, j, QString::number(r.count));
            setgridcell(TMSFNCGrid1, 3 * c, j, mainForm->myfloat(r.lo, 5, 2));
            setgridcell(TMSFNCGrid1, 3 * c + 1, j, mainForm->myfloat(r.hi, 5, 2));
        }
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
