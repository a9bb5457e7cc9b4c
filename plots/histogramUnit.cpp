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

double histlowerlimit(int x, int n) {
    if (x <= 0) return 0;
    return n / ((n - x + 1.0) / (x * finv(2.0 * x, 2.0 * (n - x + 1), 0.975)) + 1);
}

double histupperlimit(int x, int n) {
    if (x >= n) return n;
    return n / ((n - x) / ((x + 1.0) * finv(2.0 * (x + 1), 2.0 * (n - x), 0.025)) + 1);
}

TarrayI histcounts(const TarrayD& values, int bins, double start, double end) {
    TarrayI counts(static_cast<std::size_t>(std::max(bins, 0)) + 1, 0);
    if (bins < 1 || !(start < end)) return counts;
    for (std::size_t i = 1; i < values.length(); ++i) {
        const double x = values[i];
        if (x == MISSING) continue;
        const double pos = bins * (x - start) / (end - start);
        if (!(std::abs(pos) < 2.0e9)) continue;
        long b = static_cast<long>(std::trunc(pos)) + 1;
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
    connect(binsSpin, &QSpinBox::valueChanged, this, &ThistogramForm::binsSpinChange);
    connect(startEdit, &QLineEdit::textChanged, this, &ThistogramForm::startEditChange);
    connect(endEdit, &QLineEdit::textChanged, this, &ThistogramForm::endEditChange);
}

void ThistogramForm::releasedata() {
    TgraphFrame::releasedata();
    vec = TarrayD();
}

void ThistogramForm::binsSpinChange() {
    numbins = binsSpin->value();
    columnsplot();
    fillgrid();
}

void ThistogramForm::startEditChange() {
    double v;
    if (!parseNumber(startEdit->text().toStdString(), localeDecimalSeparator(), v)) return;
    startbin = v;
    columnsplot();
    fillgrid();
}

void ThistogramForm::endEditChange() {
    double v;
    if (!parseNumber(endEdit->text().toStdString(), localeDecimalSeparator(), v)) return;
    endbin = v;
    columnsplot();
    fillgrid();
}

void ThistogramForm::execute() {
    startexecute();
    err = false;
    TcolumnsP temp;
    if (!getplotcolumns(temp)) return;
    valuename = temp->numcolumns == 1 ? QString::fromStdString(temp->columnlist.front()->name) : QString();
    groupsorcolumns(temp, columns);
    for (const TcolumnP& c : columns->columnlist)
        if (c->nall < 2) {
            showError("Need more than one value for histogram");
            err = true;
            return;
        }
    std::vector<double> pool;
    for (const TcolumnP& c : columns->columnlist) {
        const TarrayD v = presentvalues(*c);
        for (std::size_t i = 1; i < v.length(); ++i) pool.push_back(v[i]);
    }
    if (pool.empty()) {
        // Only missing cells: nothing to bin (the fetch normally refuses this).
        showError("Need more than one value for histogram");
        err = true;
        return;
    }
    TarrayD pooled(pool.size() + 1);
    for (std::size_t i = 0; i < pool.size(); ++i) pooled[i + 1] = pool[i];
    numbins = histbins(pooled);
    startbin = *std::min_element(pool.begin(), pool.end());
    endbin = *std::max_element(pool.begin(), pool.end());
    // The boxes' handlers run when their content changes, so the bins in
    // force are the ones read back from the boxes; plotting waits until all
    // three are set.
    const bool wasErr = err;
    err = true;
    binsSpin->setValue(std::clamp(numbins, 1, 1000));
    startEdit->setText(QString::fromStdString(formatShortest(startbin)));
    endEdit->setText(QString::fromStdString(formatShortest(endbin)));
    err = wasErr;
    numbins = binsSpin->value();
    if (columns->numcolumns == 2) {
        bihistogramCheck->setEnabled(true);
    } else {
        setchecksilently(bihistogramCheck, false);
        bihistogramCheck->setEnabled(false);
    }
    columnsplot();
    fillgrid();
    show();
}

void ThistogramForm::columnsplot() {
    if (err || !columns) return;
    grcontext& g = beginplot();
    g.xlabeltext = valuename;
    g.ylabeltext = "Frequency";
    g.absolutey = true;
    setscale(g);
    const bool flip = flipCheck->isChecked();
    g.flipaxes = flip;
    const int m = columns->numcolumns;
    const TarrayCol palette = palettecolours(m, g.discretecolorscheme);
    if (m > 1) {
        g.legend = true;
        g.legendstringlist = QStringList();
        g.legendcolors = TarrayCol(static_cast<std::size_t>(m) + 1);
    }
    const bool bihist = bihistogramCheck->isChecked() && m == 2;
    for (int c = 1; c <= m; ++c) {
        const Tcolumn& col = *columns->columnlist[static_cast<std::size_t>(c - 1)];
        if (m > 1) {
            g.legendstringlist << QString::fromStdString(col.name);
            g.legendcolors[c] = palette[c];
        }
        vec = presentvalues(col);
        plothistogram(g, vec, c - 1, m, 0, numbins, startbin, endbin, normalCheck->isChecked(),
                      kernelCheck->isChecked(), flip, confidenceCheck->isChecked(), bihist && c == 2);
    }
    autoscale(g, true, true);
    if (bihistogramCheck->isChecked()) {
        if (flip)
            addline(g, 0, g.yscalestart, 0, g.yscaleend, 1, 0xFF000000u, dashstyle::Solid, -1);
        else
            addline(g, g.xscalestart, 0, g.xscaleend, 0, 1, 0xFF000000u, dashstyle::Solid, -1);
    }
    endplot();
}

void ThistogramForm::fillgrid() {
    if (err || !columns) return;
    const int m = columns->numcolumns;
    TMSFNCGrid1->setUpdatesEnabled(false);
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 3 * m + 2, numbins + 1);
    setgridcell(TMSFNCGrid1, 0, 0, "Bin start");
    setgridcell(TMSFNCGrid1, 1, 0, "Bin end");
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
        vec = presentvalues(col);
        const int n = static_cast<int>(vec.length()) - 1;
        const TarrayI counts = histcounts(vec, numbins, startbin, endbin);
        for (int j = 1; j <= numbins; ++j) {
            const int x = counts[static_cast<std::size_t>(j)];
            setgridcell(TMSFNCGrid1, 3 * c - 1, j, QString::number(x));
            setgridcell(TMSFNCGrid1, 3 * c, j, mainForm->myfloat(histlowerlimit(x, n), 5, 2));
            setgridcell(TMSFNCGrid1, 3 * c + 1, j, mainForm->myfloat(histupperlimit(x, n), 5, 2));
        }
    }
    TMSFNCGrid1->setUpdatesEnabled(true);
}

}  // namespace stelk
