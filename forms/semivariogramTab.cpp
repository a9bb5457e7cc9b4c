/*
 * Builds the semivariogram tab and keeps its bins, model parameters and picture in step. Pairs
 * enter through setpairs(), which bins them; initparams() derives starting parameters from those
 * bins, and plot() draws bins and model curve or the histogram. Edits of the controls change the
 * stored state and end in plot(), which bins again only when the count of bins asked for differs
 * from that of the bins held. optimize() searches on the same bins and replaces parameters and
 * model together.
 */
#include "forms/semivariogramTab.h"

#include <vector>

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/mainUnit.h"
#include "app/output.h"
#include "forms/tabbedForm.h"
#include "graph/grbuilders.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"

namespace stelk {

namespace {
constexpr TColor red = 0xFFFF0000u, blue = 0xFF0000FFu;
}  // namespace

// The widgets are made without a parent: once the panel's layout belongs to a widget, Qt makes
// them that widget's children, and it deletes them.
QLineEdit* addnumberbox(QVBoxLayout* panel, const QString& caption, const char* name, const QString& text) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    auto* box = new QLineEdit(text);
    box->setObjectName(name);
    row->addWidget(box, 1);
    panel->addLayout(row);
    return box;
}

bool numberboxvalue(const QLineEdit* box, double& value) {
    std::string t = box->text().trimmed().toStdString();
    std::replace(t.begin(), t.end(), ',', '.');
    return parseNumber(t, '.', value);
}

TsemivariogramTab::TsemivariogramTab(TtabbedForm& form, const Names& names, QSize startsize, int maxbins)
    : QObject(&form), form_(form) {
    QVBoxLayout* panel = nullptr;
    // addgraphtab hands back the side panel through the pointer, so it must run before anything is
    // added to panel.
    PaintBox = form.addgraphtab("Semivariogram", startsize, names.paintbox, &panel);
    panel->addWidget(new QLabel("Model:"));
    modelCombo = new QComboBox;
    modelCombo->setObjectName("modelCombo");
    for (const char* c : semiModelCaptions) modelCombo->addItem(c);
    panel->addWidget(modelCombo);
    nuggetNumber = addnumberbox(panel, "Nugget:", "nuggetNumber", "0");
    rangeNumber = addnumberbox(panel, "Range:", "rangeNumber", "0");
    scaleNumber = addnumberbox(panel, "Scale:", "scaleNumber", "0");
    optimButton = new QPushButton("Optimize");
    optimButton->setObjectName("optimButton");
    panel->addWidget(optimButton);
    auto* errorrow = new QHBoxLayout;
    errorrow->addWidget(new QLabel("SSerror:"));
    sserrorLabel = new QLabel;
    sserrorLabel->setObjectName(names.sserror);
    errorrow->addWidget(sserrorLabel, 1);
    panel->addLayout(errorrow);
    auto* binsrow = new QHBoxLayout;
    binsrow->addWidget(new QLabel("Bins:"));
    binsNumber = new QSpinBox;
    binsNumber->setObjectName("binsNumber");
    binsNumber->setRange(1, maxbins);
    binsNumber->setValue(10);
    binsrow->addWidget(binsNumber, 1);
    panel->addLayout(binsrow);
    auto* plotGroup = new QGroupBox("Plot");
    auto* plotBox = new QVBoxLayout(plotGroup);
    semiRadio = new QRadioButton("Semivariogram");
    semiRadio->setObjectName("semiRadio");
    semiRadio->setChecked(true);
    countRadio = new QRadioButton("Distance counts");
    countRadio->setObjectName("countRadio");
    plotBox->addWidget(semiRadio);
    plotBox->addWidget(countRadio);
    panel->addWidget(plotGroup);
    graphsetButton = form.addgraphsettings(panel, PaintBox, names.graphset);
    panel->addStretch();

    // The signals are connected only after the controls have their starting values, so that
    // filling them in draws nothing. The inner function holds copies of box, field and positive,
    // since edited itself is gone when the constructor ends. Input that is refused leaves the last
    // good value and the picture in place: typing 0.5 as a range passes through "0", which is
    // ignored.
    auto edited = [this](QLineEdit* box, double SemiParams::*field, bool positive) {
        connect(box, &QLineEdit::textEdited, this, [this, box, field, positive] {
            double v = 0;
            // A range must stay above 0: every model divides by it.
            if (!numberboxvalue(box, v) || (positive && !(v > 0))) return;
            semi_.*field = v;
            plot();
        });
    };
    edited(nuggetNumber, &SemiParams::nugget, false);
    edited(rangeNumber, &SemiParams::range, true);
    edited(scaleNumber, &SemiParams::scale, false);
    connect(modelCombo, &QComboBox::currentIndexChanged, this, [this] { plot(); });
    connect(binsNumber, &QSpinBox::valueChanged, this, [this](int v) {
        numbins_ = v;
        plot();
    });
    // Switching between the two buttons toggles both; answering only the one that goes on gives
    // one redraw per switch.
    for (QRadioButton* b : {semiRadio, countRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) plot();
        });
    connect(optimButton, &QPushButton::clicked, this, &TsemivariogramTab::optimize);
}

// binning_ is set for the whole run, so that a plot() called meanwhile does not start a second
// binning. Callers pass a local result and take it over only when this returns true.
bool TsemivariogramTab::bin(const SemiPairs& pairs, int numbins, SemiBins& out) {
    binning_ = true;
    const bool done = form_.runbusy(
        [&](const TanalysisForm::BusyProgress& progress) {
            out = binpairs(pairs.n, numbins, pairs.maxx, pairs.row,
                           [&progress](double share) { progress(static_cast<int>(100 * share)); });
        },
        {modelCombo, nuggetNumber, rangeNumber, scaleNumber, optimButton, binsNumber, semiRadio, countRadio});
    binning_ = false;
    return done;
}

// Pairs and bins are replaced only after the binning succeeded, so the two always belong together.
// numbins_ is set with them; left at, say, 20, it would make the next plot() bin the new pairs a
// second time. Nothing is redrawn here and the parameters stay as they were.
bool TsemivariogramTab::setpairs(SemiPairs pairs) {
    SemiBins bins;
    if (!bin(pairs, 10, bins)) return false;
    pairs_ = std::move(pairs);
    bins_ = std::move(bins);
    numbins_ = 10;
    return true;
}

// Works from the bins held, so setpairs() comes first. With a largest separation of 50 and bin
// means 2, 5 and 4, the range becomes 40 and the scale 5; without bins the scale is 0. Writing the
// boxes with setText does not emit textEdited, so no redraw follows from here.
void TsemivariogramTab::initparams() {
    semi_.nugget = 0;
    semi_.range = 0.8 * bins_.maxx;
    semi_.scale = bins_.numbins > 0 ? *std::max_element(bins_.binsvec.data() + 1, bins_.binsvec.data() + 1 + bins_.numbins)
                                    : 0.0;
    nuggetNumber->setText(mainForm->myfloat(semi_.nugget, 5, 4));
    rangeNumber->setText(mainForm->myfloat(semi_.range, 5, 4));
    scaleNumber->setText(mainForm->myfloat(semi_.scale, 5, 4));
}

void TsemivariogramTab::plot() {
    if (!isactive()) {
        PaintBox->releasegraph();
        PaintBox->bitmap().fill(0xFFFFFFFFu);
        PaintBox->update();
        return;
    }
    // A new count of bins bins the pairs again; a stopped binning leaves the
    // count that the bins on view have. A redraw asked for meanwhile draws
    // those bins.
    if (numbins_ != bins_.numbins && !binning_ && pairs_.row) {
        SemiBins fresh;
        if (bin(pairs_, numbins_, fresh)) {
            bins_ = std::move(fresh);
        } else {
            numbins_ = bins_.numbins;
            // Without the blocker, setting the box back would emit valueChanged and call plot()
            // again from inside this one.
            const QSignalBlocker quiet(binsNumber);
            binsNumber->setValue(numbins_);
        }
    }
    bool fresh = false;
    grcontext& g = PaintBox->beginplot([this] { plot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Distance";
    }
    const bool semivariogram = semiRadio->isChecked();
    g.ylabeltext = semivariogram ? "Variance" : "Number of point pairs";
    setscale(g);
    g.xlabels = false;
    const int model = modelCombo->currentIndex();
    semivarmodel = model;
    const double maxx = bins_.maxx;
    if (semivariogram) {
        // The curve is 100 straight pieces from 0 to the largest separation; with maxx 50 each
        // spans 0.5.
        for (int j = 0; j < 100; ++j) {
            const double x1 = j * maxx / 100, x2 = (j + 1) * maxx / 100;
            addline(g, x1, semimodel(x1, model, semi_), x2, semimodel(x2, model, semi_), 1, red, dashstyle::Solid,
                    -1);
        }
        // A class without pairs has no variance: drawn at its zeros it
        // would read as a measured point at the origin.
        std::vector<int> measured;
        for (int j = 1; j <= bins_.numbins && static_cast<std::size_t>(j) < bins_.pairs.size(); ++j)
            if (bins_.pairs[static_cast<std::size_t>(j)] > 0) measured.push_back(j);
        // The arrays count from 1, hence the extra element. With pair counts 4, 0 and 7, measured
        // holds 1 and 3, and the means of bin 3 become the second point.
        TarrayD d(measured.size() + 1), v(measured.size() + 1);
        for (std::size_t i = 0; i < measured.size(); ++i) {
            d[i + 1] = bins_.bindvec[measured[i]];
            v[i + 1] = bins_.binsvec[measured[i]];
        }
        plotxy(g, d, v, blue, false);
    } else if (pairs_.n >= 2) {
        plothistogramcounts(g, bins_.counts, 0, maxx, blue);
    }
    // The squared error is updated in the histogram view too, so it follows the parameters
    // whichever picture is shown.
    sserrorLabel->setText(myfloat(semisserror(bins_.bindvec, bins_.binsvec, bins_.numbins, model, semi_), 5, 2, 0));
    // The pairs are counted, in whole steps; the variances are numbered
    // freely again on the same graph.
    numbercounts(g, !semivariogram);
    // The scale is fitted once everything is drawn; the starts are put to 0 after that and before
    // setscale, which takes them up.
    autoscale(g, true, true);
    g.xscalestart = 0;
    g.yscalestart = 0;
    setscale(g);
    PaintBox->endplot();
}

void TsemivariogramTab::optimize() {
    if (!isactive()) return;
    SemiFit best;
    try {
        // A refused search throws before anything is assigned, so parameters, boxes and model stay
        // as they were.
        best = semioptimize(bins_.bindvec, bins_.binsvec, bins_.numbins, bins_.maxx, refusefewbins);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return;
    }
    semi_ = best.params;
    nuggetNumber->setText(myfloat(semi_.nugget, 6, 2, 0));
    scaleNumber->setText(myfloat(semi_.scale, 6, 2, 0));
    rangeNumber->setText(myfloat(semi_.range, 6, 2, 0));
    {
        // The model's own signal is held back so that the graph is drawn once, by the call below.
        // That call is needed in any case, as the best model may be the one already chosen, which
        // emits no signal.
        const QSignalBlocker block(modelCombo);
        modelCombo->setCurrentIndex(best.model);
    }
    plot();
}

}  // namespace stelk
