/*
 * Edits two number settings of the main window, the decimal separator and the number of decimals,
 * in a small window with no OK or Cancel. The constructor builds the controls, copies the current
 * values from `mainForm` into them and only then connects the signals. From there each handler
 * writes its choice straight back to `mainForm`, which holds the only lasting copy, since this
 * window is destroyed when it closes.
 */
#include "app/settingsUnit.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/mainUnit.h"
#include "platform/windowkeys.h"

namespace stelk {

namespace {
constexpr int clientWidth = 230;
constexpr int clientHeight = 214;
}  // namespace

TsettingsForm::TsettingsForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("settingsForm");
    // Closing destroys the window; the next command makes a new one that
    // reads the fields as they are then.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Settings");
    resize(clientWidth, clientHeight);

    GroupBox1 = new QGroupBox("Decimal separator", this);
    GroupBox1->setObjectName("GroupBox1");
    // The three radio buttons share GroupBox1 as parent, which is what makes Qt keep them mutually
    // exclusive.
    localeRadio = new QRadioButton("Use local setting", GroupBox1);
    localeRadio->setObjectName("localeRadio");
    periodRadio = new QRadioButton("Period (.)", GroupBox1);
    periodRadio->setObjectName("periodRadio");
    commaRadio = new QRadioButton("Comma (,)", GroupBox1);
    commaRadio->setObjectName("commaRadio");
    localeRadio->setChecked(true);
    auto* radios = new QVBoxLayout(GroupBox1);
    radios->addWidget(localeRadio);
    radios->addWidget(periodRadio);
    radios->addWidget(commaRadio);

    Label1 = new QLabel("Decimals:", this);
    Label1->setObjectName("Label1");
    decimalCombo = new QComboBox(this);
    decimalCombo->setObjectName("decimalCombo");
    // Entry i stands for a `decimalsindex` of i - 1, so "-" is -1 and "2", at index 3, is 2.
    // FormCreate and decimalComboChange both rely on this order.
    decimalCombo->addItems({"-", "0", "1", "2", "3", "4"});
    decimalCombo->setCurrentIndex(0);
    auto* decimals = new QHBoxLayout;
    decimals->addWidget(Label1);
    decimals->addWidget(decimalCombo, 1);

    auto* bottomPanel = new QWidget(this);
    closeButton = new QPushButton("Close", bottomPanel);
    closeButton->setObjectName("closeButton");
    auto* bottom = new QHBoxLayout(bottomPanel);
    bottom->addStretch(1);
    bottom->addWidget(closeButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(decimals);
    layout->addStretch(1);
    layout->addWidget(bottomPanel);

    // Must run before the connections below: filling the controls would otherwise fire the
    // handlers, writing to `mainForm` and redrawing the grids just by opening the window.
    FormCreate();

    connect(localeRadio, &QRadioButton::toggled, this, &TsettingsForm::localeRadioChange);
    connect(periodRadio, &QRadioButton::toggled, this, &TsettingsForm::periodRadioChange);
    connect(commaRadio, &QRadioButton::toggled, this, &TsettingsForm::commaRadioChange);
    connect(decimalCombo, &QComboBox::currentIndexChanged, this, &TsettingsForm::decimalComboChange);
    connect(closeButton, &QPushButton::clicked, this, &TsettingsForm::closeButtonClick);
    // Each choice takes effect at once: Enter and Esc both close.
    closeButton->setDefault(true);
    setbuttonrow({closeButton});
    makedialoglike(this);
}

void TsettingsForm::FormCreate() {
    // Without a main window the constructor's defaults stay: local setting and "-".
    if (!mainForm) return;
    // A data file may carry values outside the offered ones: the list shows
    // the nearest it offers.
    decimalCombo->setCurrentIndex(std::clamp(mainForm->decimalsindex, -1, 4) + 1);
    if (mainForm->decimalsep == 0)
        localeRadio->setChecked(true);
    else if (mainForm->decimalsep == 1)
        periodRadio->setChecked(true);
    else
        commaRadio->setChecked(true);
}

void TsettingsForm::execute() {
    show();
    raise();
    activateWindow();
}

void TsettingsForm::localeRadioChange() {
    // `toggled` also fires for the button being switched off, so only the one now checked may
    // store its value.
    if (mainForm && localeRadio->isChecked()) mainForm->decimalsep = 0;
}

void TsettingsForm::periodRadioChange() {
    if (mainForm && periodRadio->isChecked()) mainForm->decimalsep = 1;
}

void TsettingsForm::commaRadioChange() {
    if (mainForm && commaRadio->isChecked()) mainForm->decimalsep = 2;
}

void TsettingsForm::decimalComboChange() {
    // The index is -1 when nothing is selected, which would be stored as -2.
    if (!mainForm || decimalCombo->currentIndex() < 0) return;
    mainForm->decimalsindex = decimalCombo->currentIndex() - 1;
    mainForm->redrawgrids();
}

void TsettingsForm::closeButtonClick() { close(); }

}  // namespace stelk
