/*
 * Lays out the selected rows in the plane and shows them as scores and a scatter plot. Taking a
 * selection presets the neighbour counts; a recompute reads the controls, settles the distance
 * index first and then hands distances, squaring and layout to a background job. That job writes
 * only to shared holders, and the completion step moves them into the form before the table and
 * plot are refreshed.
 */
#include "analyses/ordination/umapUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <memory>

#include "forms/distanceindex.h"
#include "graph/grpaintbox.h"

namespace stelk {

// 100 rows give 51, 150 give 50 and 250 give 26.
int umapembeddefault(int n) {
    if (n <= 100) return n / 2 + 1;
    if (n <= 200) return 50;
    return n / 10 + 1;
}

// The two cases meet at 28 / 2 + 1 = 15, so the default grows with n up to 15 and stays there.
int umapneighborsdefault(int n) { return n <= 28 ? n / 2 + 1 : 15; }

namespace {

QSpinBox* numberbox(QVBoxLayout* panel, const QString& caption, const char* name, int value) {
    panel->addWidget(new QLabel(caption));
    auto* box = new QSpinBox;
    box->setObjectName(name);
    // The range has to precede the value: a new QSpinBox ends at 99 and would cut the 100
    // iterations.
    box->setRange(0, 9999);
    box->setValue(value);
    panel->addWidget(box);
    return box;
}

}  // namespace

TumapForm::TumapForm(QWidget* owner) : TembeddingForm(owner, "UMAP", "umap.html", QSize(660, 510), QSize(481, 444)) {
    QVBoxLayout* panel = this->panel();
    auto* method = new QGroupBox("Method");
    auto* mbox = new QVBoxLayout(method);
    spectralRadio = new QRadioButton("Spectral embedding");
    spectralRadio->setObjectName("spectralRadio");
    spectralRadio->setChecked(true);
    umapRadio = new QRadioButton("UMAP");
    umapRadio->setObjectName("umapRadio");
    mbox->addWidget(spectralRadio);
    mbox->addWidget(umapRadio);
    panel->addWidget(method);

    embednNumber = numberbox(panel, "Embed neighbors:", "embednNumber", 0);
    kernelCheck = new QCheckBox("Embed kernel");
    kernelCheck->setObjectName("kernelCheck");
    panel->addWidget(kernelCheck);
    umapnNumber = numberbox(panel, "UMAP neighbors:", "umapnNumber", 0);
    panel->addWidget(new QLabel("Min dist:"));
    mindistNumber = new QDoubleSpinBox;
    mindistNumber->setObjectName("mindistNumber");
    mindistNumber->setRange(0, 1000);
    mindistNumber->setDecimals(3);
    mindistNumber->setSingleStep(0.05);
    mindistNumber->setValue(0.2);
    panel->addWidget(mindistNumber);
    iterNumber = numberbox(panel, "UMAP iterations:", "iterNumber", 100);
    finishpanel();

    connect(recomputeButton, &QPushButton::clicked, this, &TumapForm::recompute);
    connect(spectralRadio, &QRadioButton::toggled, this, &TumapForm::spectralRadioChange);
    // The button was checked before its signal was connected, so the first enabling is done by a
    // direct call.
    spectralRadioChange();
}

TumapForm::~TumapForm() = default;

// The embed controls stay enabled for both methods, because the UMAP steps start from the spectral
// embedding.
void TumapForm::spectralRadioChange() {
    const bool umap = !spectralRadio->isChecked();
    umapnNumber->setEnabled(umap);
    mindistNumber->setEnabled(umap);
    iterNumber->setEnabled(umap);
}

void TumapForm::execute() {
    // A menu command must not swap the data under a running computation.
    if (processing) return;
    err = 0;
    if (!takeselection("UMAP handles maximum 10000 rows")) return;
    embednNumber->setValue(umapembeddefault(n));
    umapnNumber->setValue(umapneighborsdefault(n));
    forgetresults();
    if (PaintBox1->grc()) columnsplot();
    show();
}

void TumapForm::recompute() {
    if (!arr || processing) return;
    err = 0;
    // The index may ask the user (Mixed), so it is fixed here; the distances
    // and the rest run in the background while the window shows its
    // previous layout.
    auto job = std::make_shared<OrdinationDistanceJob>();
    if (!ordinationdistancejob(*arr, corrCombo->currentIndex(), this, *job, embeddingothers)) {
        err = 1;
        return;
    }

    // Disabled boxes are read too: computeUmap uses the UMAP neighbours and min dist even for the
    // spectral method, whose layout they do not change.
    UmapOptions o;
    o.umap = umapRadio->isChecked();
    o.embedneighbors = embednNumber->value();
    o.kernel = kernelCheck->isChecked();
    o.umapneighbors = umapnNumber->value();
    o.mindist = mindistNumber->value();
    o.iterations = iterNumber->value();
    auto out = std::make_shared<UmapResult>();
    auto d = std::make_shared<TarrayDD>();
    auto ok = std::make_shared<bool>(false);
    // The job gets its own copy of the row count and captures no form pointer.
    const int rows = n;
    startbackground(
        [job, d, ok, o, out, rows](const BusyProgress& progress) {
            const auto tick = [&progress] { progress(-1); };
            if (!ordinationdistances(*job, *d, tick)) return;
            for (int i = 1; i <= rows; ++i) {
                if (i % 64 == 0) tick();
                // computeUmap expects squared distances, so a distance of 3 goes in as 9.
                for (int j = 1; j <= rows; ++j) (*d)[i][j] = (*d)[i][j] * (*d)[i][j];
            }
            *out = computeUmap(*d, rows, o, [&progress](double f) {
                // A share of 0.25 is reported as 25. The answer is always true, so computeUmap
                // never takes its early exit and ok is set only after a full result.
                progress(static_cast<int>(100 * f));
                return true;
            });
            *ok = true;
        },
        [this, d, ok, out] {
            // On failure the previous result and distances stay in place.
            if (!*ok) {
                err = 1;
                return;
            }
            res = std::move(*out);
            dist = std::move(*d);
            computed = true;
            fillscores(res.yfinal);
            columnsplot();
        },
        {recomputeButton});
}

// x and y must already have slots 1..n, and a layout must have been stored.
void TumapForm::plotcoordinates(TarrayD& x, TarrayD& y) const {
    for (int i = 1; i <= n; ++i) {
        x[i] = res.yfinal[i][1];
        y[i] = res.yfinal[i][2];
    }
}

}  // namespace stelk
