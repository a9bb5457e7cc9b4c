/*
 * Runs the modern analogue window: it builds the controls, turns the selected samples into
 * dissimilarities and a reconstruction, and shows them as plots and grids. execute() prepares the
 * samples and the dissimilarities once, then hands over to compute(), which reads the options,
 * reconstructs and refreshes each view. Choosing another measure renews only the dissimilarities
 * and the threshold; the estimates and plots keep the previous computation until compute() runs
 * again. For that reason the histogram and the semivariogram hold their own copies of the modern
 * pairs instead of reading mdist.
 */
#include "analyses/calibration/matUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

#include "app/mainUnit.h"
#include "app/formats/document.h"
#include "app/output.h"
#include "forms/matrixroom.h"
#include "graph/grhistogram.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "numlib/nlmessage.h"

namespace stelk {

namespace {

constexpr TColor blue = 0xFF0000FFu;

// Out-of-range numbers are pulled to the nearest limit, so -3 with limits 0 and 10000 gives 0;
// when numberboxvalue fails, the caller's fallback stands.
double boxvalue(const QLineEdit* box, double lo, double hi, double fallback) {
    double v = 0;
    if (!numberboxvalue(box, v)) return fallback;
    return std::clamp(v, lo, hi);
}

QString result(double x, int precision, int digits) {
    return ismissing(x) ? QString("Undefined") : mainForm->myfloat(x, precision, digits);
}

}  // namespace

TMATForm::TMATForm(QWidget* owner) : TcalibrationForm(owner, "Modern Analog Technique", "modern-analog.html") {
    QVBoxLayout* panel = addplottab();
    panel->addWidget(new QLabel("Weighting"));
    weightCombo = new QComboBox;
    weightCombo->setObjectName("weightCombo");
    for (const char* c : matWeightingCaptions) weightCombo->addItem(c);
    panel->addWidget(weightCombo);
    panel->addWidget(new QLabel("Dissimilarity measure"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    for (const char* c : matMeasureCaptions) corrCombo->addItem(c);
    corrCombo->setCurrentIndex(static_cast<int>(MatMeasure::SqrdChord));
    panel->addWidget(corrCombo);
    distNumber = addnumberbox(panel, "Dist. thresh.:", "distNumber", "0");
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("N analogs:"));
        NanaNumber = new QSpinBox;
        NanaNumber->setObjectName("NanaNumber");
        NanaNumber->setRange(1, 10000);
        NanaNumber->setValue(5);
        row->addWidget(NanaNumber, 1);
        panel->addLayout(row);
    }
    jumpNumber = addnumberbox(panel, "Jump level:", "jumpNumber", "0");
    jumpCheck = new QCheckBox("Jump method");
    jumpCheck->setObjectName("jumpCheck");
    panel->addWidget(jumpCheck);
    addr2label(panel);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("RMSEP:"));
        rmsepLabel = new QLabel;
        rmsepLabel->setObjectName("rmsepLabel");
        row->addWidget(rmsepLabel, 1);
        panel->addLayout(row);
    }
    computeButton = new QPushButton("Recompute");
    computeButton->setObjectName("computeButton");
    panel->addWidget(computeButton);
    graphsetButton1 = addgraphsettings(panel, PaintBox1, "graphsetButton1");
    panel->addStretch();

    QVBoxLayout* panel2 = nullptr;
    PaintBox2 = addgraphtab("Dissimilarities", QSize(469, 416), "PaintBox2", &panel2);
    graphsetButton2 = addgraphsettings(panel2, PaintBox2, "graphsetButton2");
    panel2->addStretch();
    PaintBox2->installEventFilter(this);

    // The tab builds its own controls; the members assigned below are second pointers to them, so
    // both names reach the same widget.
    semitab = new TsemivariogramTab(*this, {"PaintBox3", "r2matLabel", "graphsetButton3"}, QSize(469, 416), 1000000);
    semitab->active = [this] { return computed && hassemivariogram(); };
    PaintBox3 = semitab->PaintBox;
    modelCombo = semitab->modelCombo;
    nuggetNumber = semitab->nuggetNumber;
    rangeNumber = semitab->rangeNumber;
    scaleNumber = semitab->scaleNumber;
    optimButton = semitab->optimButton;
    r2matLabel = semitab->sserrorLabel;
    binsNumber = semitab->binsNumber;
    semiRadio = semitab->semiRadio;
    countRadio = semitab->countRadio;
    graphsetButton3 = semitab->graphsetButton;

    addresultgrids();

    connect(computeButton, &QPushButton::clicked, this, [this] {
        if (computed && !processing) compute();
    });
    // Before the first computation a change needs no work, since execute() reads the combo box
    // itself.
    connect(corrCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed && !processing) newdistance();
    });
    // textEdited fires for typing but not for setText, so the rounded text written by
    // showthreshold() never replaces the full-precision threshold. Text that can't be read leaves
    // the last value in force.
    connect(distNumber, &QLineEdit::textEdited, this, [this] {
        dist_threshold = boxvalue(distNumber, 0, 10000, dist_threshold);
    });
}

TMATForm::~TMATForm() = default;

// The click is passed on to the base class after the settings open, so its own handling of the
// event still takes place.
bool TMATForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PaintBox2 && event->type() == QEvent::MouseButtonPress) PaintBox2->showsettings();
    return TcalibrationForm::eventFilter(watched, event);
}

void TMATForm::execute() {
    if (processing) return;
    if (!takeselection(true)) return;
    try {
        mdata = matprepare(arr->arr, nmod, npal, ntax, arr->rownames);
    } catch (const StelkError& e) {
        refuseandclose(QString::fromStdString(e.what()));
        return;
    }
    // The dissimilarities of the modern samples (a matrix, and half a one
    // sorted for the threshold), the semivariogram's copy of them, and
    // while a new measure is computed those of the old one beside it; the
    // downcore samples against the modern ones, twice as well.
    PairMatrices room;
    room.rows = nmod;
    room.count = 4;
    // Two downcore-by-modern matrices in bytes, with one more row and column each because indices
    // start at 1: 100 downcore and 200 modern samples give 2 * 101 * 201 * 8 = 324816. The leading
    // 2.0 makes the product floating point, so large counts can't overflow int.
    room.extra = 2.0 * (npal + 1) * (nmod + 1) * sizeof(double);
    room.what = "dissimilarity matrix";
    room.subject = formats::groupedNumber(nmod) + " modern samples";
    if (const QString refusal = room.refusal(); !refusal.isEmpty()) {
        refuseandclose(refusal);
        return;
    }
    // Keeps the button, the measure box and the plots from acting on the old results while the new
    // dissimilarities are computed.
    computed = false;
    MatDistances d;
    if (!runbusy([&](const BusyProgress& progress) {
            // The namespace is needed here: the member function newdistance() would hide the free
            // one.
            d = stelk::newdistance(mdata, static_cast<MatMeasure>(corrCombo->currentIndex()), progress);
        }, {computeButton, corrCombo})) {
        close();
        return;
    }
    mdist = std::move(d);
    dist_threshold = mdist.threshold;
    showthreshold();
    // Must precede compute(), because plot() and the semivariogram tab's active test draw nothing
    // while this is false.
    computed = true;
    compute();
    show();
}

void TMATForm::showthreshold() { distNumber->setText(myfloat(dist_threshold, 4, 2, 0)); }

// Works into a local result, so a run that doesn't finish leaves the dissimilarities and threshold
// as they were. A finished run replaces a threshold typed by hand with the new measure's own.
void TMATForm::newdistance() {
    MatDistances d;
    if (!runbusy([&](const BusyProgress& progress) {
            d = stelk::newdistance(mdata, static_cast<MatMeasure>(corrCombo->currentIndex()), progress);
        }, {computeButton, corrCombo}))
        return;
    mdist = std::move(d);
    dist_threshold = mdist.threshold;
    showthreshold();
}

void TMATForm::compute() {
    MatOptions o;
    o.nretain = NanaNumber->value();
    o.jump_threshold = boxvalue(jumpNumber, 0, 10000, 0);
    o.jump = jumpCheck->isChecked();
    // Taken from the member, not from the box, whose text is rounded.
    o.dist_threshold = dist_threshold;
    o.weighting = static_cast<MatWeighting>(weightCombo->currentIndex());
    MatReconstruction r;
    if (!runbusy([&](const BusyProgress&) { r = matreconstruct(mdata, mdist, o); }, {computeButton, corrCombo})) return;
    res = std::move(r);

    // The tab bins the modern pairs of this computation until the next,
    // also when the measure changes meanwhile.
    auto d = std::make_shared<const TarrayDD>(mdist.moddist);
    auto env = std::make_shared<const TarrayD>(mdata.env);
    SemiPairs pairs;
    pairs.n = nmod;
    // Starts at 2 because sample 1 has no earlier partner; with fewer than two samples maxx keeps
    // its initial value.
    for (int l = 2; l <= nmod; ++l)
        for (int m = 1; m < l; ++m) pairs.maxx = std::max(pairs.maxx, (*d)[l][m]);
    // The closure shares ownership of both copies, so it stays valid after mdist is replaced. Row
    // l meets only earlier samples, which counts each pair once; observed values 12 and 8
    // contribute 0.5 * 4 * 4 = 8 at their dissimilarity.
    pairs.row = [d, env](int l, SemiBinner& into) {
        const double* dl = (*d)[l].data();
        const double el = (*env)[l];
        for (int m = 1; m < l; ++m) into.add(dl[m], 0.5 * (el - (*env)[m]) * (el - (*env)[m]));
    };
    // setpairs has to come first, as hassemivariogram() reads the pairs stored in the tab; the
    // local pairs are moved from and not to be used afterwards.
    if (semitab->setpairs(std::move(pairs)) && hassemivariogram()) semitab->initparams();
    // The histogram shows the measure of this computation until the next,
    // also when it is redrawn after a change of the measure.
    shownpairs = mdist.moddist_vec;
    rmsepLabel->setText(result(res.rmsep, 4, 4));
    plot();
    plotdistances();
    semiplot();
    fillrecon(res.palreconenv);
    fillcrossval(mdata.env, res.modreconenv);
}

void TMATForm::plot() {
    if (computed) plotobserved(mdata.env, res.modreconenv, true);
}

bool TMATForm::hassemivariogram() const {
    // At least three pairs, not all at no distance.
    const SemiPairs& p = semitab->pairs();
    // n counts samples, not pairs: 3 samples make 3 pairs, while 2 make only one. A positive maxx
    // means at least one pair differs, which also gives the histogram a range above zero.
    return p.n >= 3 && p.maxx > 0;
}

void TMATForm::cleargraphof(grpaintbox* box) {
    box->releasegraph();
    box->bitmap().fill(0xFFFFFFFFu);
    box->update();
}

void TMATForm::plotdistances() {
    if (!hassemivariogram()) return cleargraphof(PaintBox2);
    bool fresh = false;
    // The callback lets the box redraw by running this whole method again. The defaults below are
    // set only on a fresh graph, so later redraws leave its settings alone.
    grcontext& g = PaintBox2->beginplot([this] { plotdistances(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
        g.xlabeltext = "Distance";
        g.ylabeltext = "Frequency";
    }
    setscale(g);
    // The pairs are sorted ascending from index 1, so the last one is the largest: 4 samples give
    // 6 pairs and hi is element 6.
    double lo = 0, hi = shownpairs[shownpairs.count()];
    plothistogram(g, shownpairs, 0, 1, blue, 50, lo, hi, false, false, false, false, false);
    numbercounts(g, true);
    autoscalehistogram(g, false, false, true);
    PaintBox2->endplot();
}

}  // namespace stelk
