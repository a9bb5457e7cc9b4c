#include "analyses/calibration/matUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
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

#include "app/mainUnit.h"
#include "app/output.h"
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

QLineEdit* numberbox(QVBoxLayout* panel, const QString& caption, const char* name, const QString& text) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(caption));
    auto* box = new QLineEdit(text);
    box->setObjectName(name);
    row->addWidget(box, 1);
    panel->addLayout(row);
    return box;
}

// The number typed into a box, with either decimal mark.
bool boxvalue(const QLineEdit* box, double& value) {
    std::string t = box->text().trimmed().toStdString();
    std::replace(t.begin(), t.end(), ',', '.');
    return parseNumber(t, '.', value);
}

double boxvalue(const QLineEdit* box, double lo, double hi, double fallback) {
    double v = 0;
    if (!boxvalue(box, v)) return fallback;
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
    distNumber = numberbox(panel, "Dist. thresh.:", "distNumber", "0");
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
    jumpNumber = numberbox(panel, "Jump level:", "jumpNumber", "0");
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

    QVBoxLayout* panel3 = nullptr;
    PaintBox3 = addgraphtab("Semivariogram", QSize(469, 416), "PaintBox3", &panel3);
    panel3->addWidget(new QLabel("Model:"));
    modelCombo = new QComboBox;
    modelCombo->setObjectName("modelCombo");
    for (const char* c : semiModelCaptions) modelCombo->addItem(c);
    panel3->addWidget(modelCombo);
    nuggetNumber = numberbox(panel3, "Nugget:", "nuggetNumber", "0");
    rangeNumber = numberbox(panel3, "Range:", "rangeNumber", "0");
    scaleNumber = numberbox(panel3, "Scale:", "scaleNumber", "0");
    optimButton = new QPushButton("Optimize");
    optimButton->setObjectName("optimButton");
    panel3->addWidget(optimButton);
    {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel("SSerror:"));
        r2matLabel = new QLabel;
        r2matLabel->setObjectName("r2matLabel");
        row->addWidget(r2matLabel, 1);
        panel3->addLayout(row);
        auto* binsrow = new QHBoxLayout;
        binsrow->addWidget(new QLabel("Bins:"));
        binsNumber = new QSpinBox;
        binsNumber->setObjectName("binsNumber");
        binsNumber->setRange(1, 1000000);
        binsNumber->setValue(10);
        binsrow->addWidget(binsNumber, 1);
        panel3->addLayout(binsrow);
    }
    auto* plotGroup = new QGroupBox("Plot");
    auto* plotBox = new QVBoxLayout(plotGroup);
    semiRadio = new QRadioButton("Semivariogram");
    semiRadio->setObjectName("semiRadio");
    semiRadio->setChecked(true);
    countRadio = new QRadioButton("Distance counts");
    countRadio->setObjectName("countRadio");
    plotBox->addWidget(semiRadio);
    plotBox->addWidget(countRadio);
    panel3->addWidget(plotGroup);
    graphsetButton3 = addgraphsettings(panel3, PaintBox3, "graphsetButton3");
    panel3->addStretch();

    addresultgrids();

    connect(computeButton, &QPushButton::clicked, this, [this] {
        if (computed && !processing) compute();
    });
    connect(corrCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed && !processing) newdistance();
    });
    connect(distNumber, &QLineEdit::textEdited, this, [this] {
        dist_threshold = boxvalue(distNumber, 0, 10000, dist_threshold);
    });
    auto semiedit = [this](QLineEdit* box, double SemiParams::*field, bool positive) {
        connect(box, &QLineEdit::textEdited, this, [this, box, field, positive] {
            double v = 0;
            if (!boxvalue(box, v) || (positive && !(v > 0))) return;
            semi.*field = v;
            semiplot();
        });
    };
    semiedit(nuggetNumber, &SemiParams::nugget, false);
    semiedit(rangeNumber, &SemiParams::range, true);
    semiedit(scaleNumber, &SemiParams::scale, false);
    connect(modelCombo, &QComboBox::currentIndexChanged, this, [this] { semiplot(); });
    connect(binsNumber, &QSpinBox::valueChanged, this, [this](int v) {
        numbins_ = v;
        semiplot();
    });
    for (QRadioButton* b : {semiRadio, countRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) semiplot();
        });
    connect(optimButton, &QPushButton::clicked, this, &TMATForm::optimButtonClick);
}

TMATForm::~TMATForm() = default;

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
    computed = false;
    MatDistances d;
    if (!runbusy([&](const BusyProgress& progress) {
            d = stelk::newdistance(mdata, static_cast<MatMeasure>(corrCombo->currentIndex()), progress);
        }, {computeButton, corrCombo})) {
        close();
        return;
    }
    mdist = std::move(d);
    dist_threshold = mdist.threshold;
    showthreshold();
    computed = true;
    compute();
    show();
}

void TMATForm::showthreshold() { distNumber->setText(myfloat(dist_threshold, 4, 2, 0)); }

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
    o.dist_threshold = dist_threshold;
    o.weighting = static_cast<MatWeighting>(weightCombo->currentIndex());
    MatReconstruction r;
    if (!runbusy([&](const BusyProgress&) { r = matreconstruct(mdata, mdist, o); }, {computeButton, corrCombo})) return;
    res = std::move(r);

    matpairs(mdist.moddist, mdata.env, nmod, dvec_, svec_);
    numbins_ = 10;
    if (hassemivariogram()) {
        calcbins(dvec_, svec_, static_cast<int>(dvec_.count()), numbins_, maxxsemi, bindvec_, binsvec_);
        semi.nugget = 0;
        semi.range = 0.8 * maxxsemi;
        semi.scale = *std::max_element(binsvec_.data() + 1, binsvec_.data() + 1 + numbins_);
        nuggetNumber->setText(mainForm->myfloat(semi.nugget, 5, 4));
        rangeNumber->setText(mainForm->myfloat(semi.range, 5, 4));
        scaleNumber->setText(mainForm->myfloat(semi.scale, 5, 4));
    }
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
    if (dvec_.count() < 3) return false;
    for (std::size_t i = 1; i <= dvec_.count(); ++i)
        if (dvec_[i] > 0) return true;
    return false;
}

void TMATForm::cleargraphof(grpaintbox* box) {
    box->releasegraph();
    box->bitmap().fill(0xFFFFFFFFu);
    box->update();
}

void TMATForm::plotdistances() {
    if (!hassemivariogram()) return cleargraphof(PaintBox2);
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { plotdistances(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
        g.xlabeltext = "Distance";
        g.ylabeltext = "Frequency";
    }
    setscale(g);
    double lo = 0, hi = mdist.moddist_vec[static_cast<std::size_t>(mdist.ndist)];
    plothistogram(g, mdist.moddist_vec, 0, 1, blue, 50, lo, hi, false, false, false, false, false);
    autoscale(g, false, true);
    PaintBox2->endplot();
}

void TMATForm::semiplot() {
    if (!computed || !hassemivariogram()) return cleargraphof(PaintBox3);
    bool fresh = false;
    grcontext& g = PaintBox3->beginplot([this] { semiplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabeltext = "Distance";
    }
    const bool semivariogram = semiRadio->isChecked();
    g.ylabeltext = semivariogram ? "Variance" : "Number of point pairs";
    setscale(g);
    g.xlabels = false;
    const int model = modelCombo->currentIndex();
    const int pairs = static_cast<int>(dvec_.count());
    calcbins(dvec_, svec_, pairs, numbins_, maxxsemi, bindvec_, binsvec_);
    if (semivariogram) {
        for (int j = 0; j < 100; ++j) {
            const double x1 = j * maxxsemi / 100, x2 = (j + 1) * maxxsemi / 100;
            addline(g, x1, semimodel(x1, model, semi), x2, semimodel(x2, model, semi), 1, red, dashstyle::Solid, -1);
        }
        plotxy(g, bindvec_, binsvec_, blue, false);
    } else {
        double lo = 0, hi = maxxsemi;
        plothistogram(g, dvec_, 0, 1, blue, numbins_, lo, hi, false, false, false, false, false);
    }
    r2matLabel->setText(myfloat(semisserror(bindvec_, binsvec_, numbins_, model, semi), 5, 2, 0));
    autoscale(g, true, true);
    g.xscalestart = 0;
    g.yscalestart = 0;
    setscale(g);
    PaintBox3->endplot();
}

void TMATForm::optimButtonClick() {
    if (!computed || !hassemivariogram()) return;
    SemiFit best;
    try {
        best = semioptimize(bindvec_, binsvec_, numbins_, maxxsemi);
    } catch (const StelkError& e) {
        showError(QString::fromStdString(e.what()));
        return;
    }
    semi = best.params;
    nuggetNumber->setText(myfloat(semi.nugget, 6, 2, 0));
    scaleNumber->setText(myfloat(semi.scale, 6, 2, 0));
    rangeNumber->setText(myfloat(semi.range, 6, 2, 0));
    {
        const QSignalBlocker block(modelCombo);
        modelCombo->setCurrentIndex(best.model);
    }
    semiplot();
}

}  // namespace stelk
