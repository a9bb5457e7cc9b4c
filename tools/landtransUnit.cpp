#include "tools/landtransUnit.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "numlib/vecstat.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"
#include "tools/landmarkCompute.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

QRadioButton* radio(QGroupBox* box, QVBoxLayout* layout, const char* caption, const char* name) {
    auto* r = new QRadioButton(caption, box);
    r->setObjectName(name);
    layout->addWidget(r);
    return r;
}

}  // namespace

TlandtransForm::TlandtransForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("landtransForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Transform landmarks");
    resize(300, 270);

    rotGroup = new QGroupBox("Rotation (degrees)", this);
    rotGroup->setObjectName("rotGroup");
    auto* rl = new QVBoxLayout(rotGroup);
    rot0Radio = radio(rotGroup, rl, "0", "rot0Radio");
    rotm90Radio = radio(rotGroup, rl, "-90", "rotm90Radio");
    rot90Radio = radio(rotGroup, rl, "90", "rot90Radio");
    rot180Radio = radio(rotGroup, rl, "180", "rot180Radio");
    rotarbRadio = radio(rotGroup, rl, "Arbitrary", "rotarbRadio");
    rotNumber = new QDoubleSpinBox(rotGroup);
    rotNumber->setObjectName("rotNumber");
    rotNumber->setRange(-360, 360);
    rotNumber->setDecimals(1);
    rotNumber->setValue(0);
    rl->addWidget(rotNumber);
    rot0Radio->setChecked(true);

    flipGroup = new QGroupBox("Flip", this);
    flipGroup->setObjectName("flipGroup");
    auto* fl = new QVBoxLayout(flipGroup);
    flipnoneRadio = radio(flipGroup, fl, "None", "flipnoneRadio");
    fliptopRadio = radio(flipGroup, fl, "Top-bottom", "fliptopRadio");
    flipleftRadio = radio(flipGroup, fl, "Left-right", "flipleftRadio");
    flipnoneRadio->setChecked(true);

    computeButton = makebutton(this, "OK", "computeButton");
    closeButton = makebutton(this, "Close", "closeButton");
    auto* groups = new QHBoxLayout;
    groups->addWidget(rotGroup);
    groups->addWidget(flipGroup);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(buttonrow({}, {computeButton, closeButton}));

    connect(rotarbRadio, &QRadioButton::toggled, this, &TlandtransForm::rotarbRadioChange);
    connect(computeButton, &QPushButton::clicked, this, &TlandtransForm::computeButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TlandtransForm::closeButtonClick);
    rotarbRadioChange();
}

void TlandtransForm::rotarbRadioChange() { rotNumber->setEnabled(rotarbRadio->isChecked()); }

void TlandtransForm::execute() {
    if (!takefilledselection()) return;
    showtool(this);
}

void TlandtransForm::computeButtonClick() {
    if (arr && arr->numcolumns >= 2) {
        const LandRotation rot = rotm90Radio->isChecked()   ? LandRotation::Minus90
                                 : rot90Radio->isChecked()  ? LandRotation::Plus90
                                 : rot180Radio->isChecked() ? LandRotation::Half
                                 : rotarbRadio->isChecked() ? LandRotation::Arbitrary
                                                            : LandRotation::Zero;
        const LandFlip flip = fliptopRadio->isChecked()    ? LandFlip::TopBottom
                              : flipleftRadio->isChecked() ? LandFlip::LeftRight
                                                           : LandFlip::None;
        // Turning and writing a large sheet show one progress window with
        // Stop.
        const TWorkProgress progress(this, QStringLiteral("Transforming landmarks"));
        refusable([&] {
            reportprogress(0);
            TarrayDD out = rotatelandmarks(arr->arr, arr->numrows, arr->numcolumns, rot, rotNumber->value(), flip);
            reportprogress(0.3);
            TSheetChange change(sheet);
            change.expectrevision(datarevision);
            change.setblock(*arr, std::move(out), 2 * (arr->numcolumns / 2), 7, 2);
            reportprogress(0.5);
            applychange(*mainForm, change, true);
        });
    }
    close();
}

void TlandtransForm::closeButtonClick() { close(); }

}  // namespace stelk
