#include "analyses/calibration/calibrationFrame.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/valuerange.h"
#include "app/output.h"
#include "graph/grbuilders.h"
#include "graph/grgroups.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

void setupgrid(QTableWidget* grid) {
    grid->horizontalHeader()->setDefaultSectionSize(120);
    grid->setSelectionMode(QAbstractItemView::NoSelection);
}

}  // namespace

TcalibrationForm::TcalibrationForm(QWidget* owner, const QString& caption, const QString& helppage)
    : TtabbedForm(owner, caption, helppage, QSize(640, 480)) {}

TcalibrationForm::~TcalibrationForm() = default;

QVBoxLayout* TcalibrationForm::addplottab() {
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Plot", QSize(469, 416), "PaintBox1", &panel);
    auto box = [&](QCheckBox*& c, const char* caption, const char* name) {
        c = new QCheckBox(caption);
        c->setObjectName(name);
        panel->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] {
            if (arr) replot();
        });
    };
    box(labelsCheck, "Row labels", "labelsCheck");
    box(ellipseCheck, "95% ellipses", "ellipseCheck");
    box(convexCheck, "Convex hulls", "convexCheck");
    return panel;
}

void TcalibrationForm::addr2label(QVBoxLayout* panel) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("R2:"));
    r2Label = new QLabel;
    r2Label->setObjectName("r2Label");
    row->addWidget(r2Label, 1);
    panel->addLayout(row);
}

void TcalibrationForm::addresultgrids() {
    TMSFNCGrid1 = addgridtab("Reconstructions", "TMSFNCGrid1");
    TMSFNCGrid2 = addgridtab("Cross validation", "TMSFNCGrid2");
    setupgrid(TMSFNCGrid1);
    setupgrid(TMSFNCGrid2);
    setgridsize(TMSFNCGrid1, 2, 1);
    setgridsize(TMSFNCGrid2, 4, 1);
}

void TcalibrationForm::refuseandclose(const QString& message) {
    showError(message);
    close();
}

bool TcalibrationForm::takeselection(bool downcorerequired) {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return false;
    // The models square the spread of the observed values (first column)
    // and divide by it, so those take neither end of the range. The counts
    // are only weighted, summed and divided by their own sums: a count near
    // zero is simply one, and only counts too large to sum are refused.
    const char* r = magnituderefusal(fresh->arr, fresh->numrows, 1, Tmagnitudes::LargeAndSmall);
    if (!r) r = magnituderefusal(fresh->arr, fresh->numrows, fresh->numcolumns, Tmagnitudes::Large);
    if (r) {
        mainForm->freearray(fresh);
        refuseandclose(r);
        return false;
    }
    try {
        const CalibrationLayout s = calibrationsplit(fresh->arr, fresh->numrows, fresh->numcolumns);
        if (s.nodowncore && downcorerequired) throw StelkError("No downcore samples specified");
        refusemissingtaxa(*fresh);
        if (s.nodowncore) showError("No downcore samples specified");
        ntax = s.ntax;
        nmod = s.nmod;
        npal = s.npal;
    } catch (const StelkError& e) {
        mainForm->freearray(fresh);
        refuseandclose(QString::fromStdString(e.what()));
        return false;
    }
    arr = std::move(fresh);
    return true;
}

QString TcalibrationForm::rowname(int i) const {
    return QString::fromStdString(arr->rownames.at(static_cast<std::size_t>(i - 1)));
}

QString TcalibrationForm::envname() const { return QString::fromStdString(arr->colnames.at(0)); }

void TcalibrationForm::fillrecon(const TarrayD& recon) {
    QTableWidget* g = TMSFNCGrid1;
    g->setUpdatesEnabled(false);
    g->clearContents();
    setgridsize(g, 2, npal + 1);
    setgridcell(g, 0, 0, "Sample");
    setgridcell(g, 1, 0, envname());
    for (int r = 1; r <= npal; ++r) {
        setgridcell(g, 0, r, rowname(nmod + r));
        setgridcell(g, 1, r, ismissing(recon[r]) ? QString() : mainForm->myfloat(recon[r], 4, 2));
    }
    g->setUpdatesEnabled(true);
}

void TcalibrationForm::fillcrossval(const TarrayD& observed, const TarrayD& estimates) {
    QTableWidget* g = TMSFNCGrid2;
    g->setUpdatesEnabled(false);
    g->clearContents();
    setgridsize(g, 4, nmod + 1);
    setgridcell(g, 1, 0, envname());
    setgridcell(g, 2, 0, "Reconstructed");
    setgridcell(g, 3, 0, "Residual");
    for (int r = 1; r <= nmod; ++r) {
        setgridcell(g, 0, r, rowname(r));
        setgridcell(g, 1, r, mainForm->myfloat(observed[r], 5, 2));
        // A cross-validation run without an estimate leaves its cells empty.
        if (ismissing(estimates[r])) continue;
        setgridcell(g, 2, r, mainForm->myfloat(estimates[r], 5, 2));
        setgridcell(g, 3, r, mainForm->myfloat(estimates[r] - observed[r], 5, 2));
    }
    g->setUpdatesEnabled(true);
}

void TcalibrationForm::plotobserved(const TarrayD& observed, const TarrayD& estimates, bool generalr) {
    TarrayD x(static_cast<std::size_t>(nmod) + 1, MISSING), y(static_cast<std::size_t>(nmod) + 1, MISSING);
    for (int i = 1; i <= nmod; ++i)
        if (!ismissing(observed[i]) && !ismissing(estimates[i])) {
            x[i] = observed[i];
            y[i] = estimates[i];
        }
    const double sx = stdevvec(x), sy = stdevvec(y);
    if (!(sx > 0) || !(sy > 0)) {
        // Neither the points nor the correlation of other data or options
        // stay on view beside results they do not belong to.
        PaintBox1->clearplot();
        r2Label->clear();
        return showError(!(sx > 0) ? "Zero variance on X" : "Zero variance on Y");
    }
    const double r = covariancevec(x, y, nmod) / (sx * sy);
    r2Label->setText(generalr ? myfloat(r, 4, 2, 0) : mainForm->myfloat(r, 4, 2));

    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { replot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
        g.xlabeltext = envname();
        g.ylabeltext = "Reconstructed";
    }
    setscale(g);
    double lo = MISSING, hi = -MISSING;
    for (int i = 1; i <= nmod; ++i)
        if (!ismissing(x[i])) {
            lo = std::min(lo, x[i]);
            hi = std::max(hi, x[i]);
        }
    addline(g, lo, lo, hi, hi, 1, 0xFFFF0000u, dashstyle::Solid, -1);
    const QStringList names = qlist(arr->rownames);
    plotsymbols(g, x, y, 1, qlist(arr->rowsymbols), names, arr->rowcolors, false);
    plotlabels(g, x, y, 0xFF0000FFu, names, labelsCheck->isChecked(), false);
    if (ellipseCheck->isChecked()) plotellipses(g, x, y, arr->group1nums, arr->rowcolors, false);
    if (convexCheck->isChecked()) plothulls(g, x, y, arr->group1nums, arr->numgroups1, arr->rowcolors, false);
    autoscale(g, false, false);
    PaintBox1->endplot();
}

}  // namespace stelk
