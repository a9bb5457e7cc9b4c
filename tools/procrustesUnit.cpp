#include "tools/procrustesUnit.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

QCheckBox* check(QWidget* parent, const char* caption, const char* name, bool on) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    c->setChecked(on);
    return c;
}

}  // namespace

TprocrustesForm::TprocrustesForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("procrustesForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Procrustes fit");
    resize(260, 250);

    GroupBox1 = new QGroupBox("Dimensionality", this);
    GroupBox1->setObjectName("GroupBox1");
    Radio2D = new QRadioButton("2D", GroupBox1);
    Radio2D->setObjectName("Radio2D");
    Radio3D = new QRadioButton("3D", GroupBox1);
    Radio3D->setObjectName("Radio3D");
    Radio2D->setChecked(true);
    auto* radios = new QHBoxLayout(GroupBox1);
    radios->addWidget(Radio2D);
    radios->addWidget(Radio3D);

    majorCheck = check(this, "Rotate to major axis", "majorCheck", true);
    rescaleCheck = check(this, "Keep size (only translate+rotate)", "rescaleCheck", false);
    addsizeCheck = check(this, "Add size column", "addsizeCheck", false);
    mirrorCheck = check(this, "Allow mirroring", "mirrorCheck", true);
    computeButton = makebutton(this, "OK", "computeButton");
    closeButton = makebutton(this, "Close", "closeButton");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    for (QWidget* w : {majorCheck, rescaleCheck, addsizeCheck, mirrorCheck}) layout->addWidget(w);
    layout->addLayout(buttonrow({}, {computeButton, closeButton}));

    connect(Radio3D, &QRadioButton::toggled, this, &TprocrustesForm::Radio3DChange);
    connect(computeButton, &QPushButton::clicked, this, &TprocrustesForm::computeButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TprocrustesForm::closeButtonClick);
}

void TprocrustesForm::Radio3DChange() {
    if (Radio3D->isChecked()) {
        mirrorCheck->setChecked(true);
        mirrorCheck->setEnabled(false);
    } else {
        mirrorCheck->setEnabled(true);
    }
}

void TprocrustesForm::execute() {
    TmyarrayP taken;
    if (!mainForm->getarray(taken, false)) return;
    arr = std::move(taken);
    sheet = mainForm->currentsheetno();
    datarevision = sheetrevision(*mainForm, sheet);
    Radio3DChange();
    showtool(this);
}

ProcrustesOptions TprocrustesForm::options() const {
    ProcrustesOptions o;
    o.threeD = Radio3D->isChecked();
    o.major = majorCheck->isChecked();
    o.keepsize = rescaleCheck->isChecked();
    o.mirror = mirrorCheck->isChecked();
    return o;
}

bool TprocrustesForm::procrustes() {
    if (!arr) return false;
    bool applied = false;
    // The fit is the first half of the work, writing the sheet the second;
    // a large sheet shows both in one progress window with Stop.
    const TWorkProgress progress(this, QStringLiteral("Procrustes fitting"));
    refusable([&] {
        ProcrustesResult r;
        {
            const TProgressPart fitting(0, 0.5);
            r = procrustesfit(arr->arr, arr->numrows, arr->numcolumns, options(), arr->rownames, arr->colnames);
        }
        const bool addsize = addsizeCheck->isChecked();
        const int shift = addsize ? 1 : 0;
        TSheetChange change(sheet);
        change.expectrevision(datarevision);
        if (addsize) {
            change.insertcols(4, 1);
            change.newcolumn(4, "Size");
        }
        // Each row goes back to the grid row it was read from: rows picked
        // one by one are not consecutive.
        if (addsize)
            for (int i = 1; i <= arr->numrows; ++i) change.setnumber(4, arr->gridrows[i], r.size[i], 7, 2);
        change.setblock(*arr, std::move(r.X), arr->numcolumns, 7, 2, shift);
        applied = applychange(*mainForm, change, true);
    });
    return applied;
}

void TprocrustesForm::computeButtonClick() {
    procrustes();
    close();
}

void TprocrustesForm::closeButtonClick() { close(); }

}  // namespace stelk
