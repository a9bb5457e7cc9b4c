#include "tools/compositionalUnit.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

TarrayDD logratios(const TarrayDD& a, int n, int D, double zeroval, bool haszero, TlogratioKind kind,
                   const TStringList& rownames) {
    TarrayDD w = a;
    TarrayD row(static_cast<std::size_t>(D) + 1), clr(static_cast<std::size_t>(D) + 1);
    for (int i = 1; i <= n; ++i) {
        if (haszero) {
            double S = 0;
            int z = 0;
            for (int j = 1; j <= D; ++j) {
                S += w[i][j];
                z += w[i][j] == 0 ? 1 : 0;
            }
            if (z > 0) {
                const double factor = 1 - z * zeroval / S;
                for (int j = 1; j <= D; ++j) w[i][j] = w[i][j] == 0 ? zeroval : factor * w[i][j];
            }
        }
        for (int j = 1; j <= D; ++j) {
            // A threshold larger than the row's share of its zeros leaves
            // the other parts without a logarithm.
            if (!(w[i][j] > 0))
                throw StelkError("The zero threshold is too large for row " + rownames.at(i - 1) +
                                 ": its other parts would not stay positive");
            row[j] = w[i][j];
        }
        switch (kind) {
            case TlogratioKind::ALR:
                for (int j = 1; j <= D; ++j) w[i][j] = std::log(row[j] / row[D]);
                break;
            case TlogratioKind::CLR:
            case TlogratioKind::ILR: {
                const double g = geomeanvec(row);
                for (int j = 1; j <= D; ++j) clr[j] = std::log(row[j] / g);
                if (kind == TlogratioKind::CLR) {
                    for (int j = 1; j <= D; ++j) w[i][j] = clr[j];
                    break;
                }
                for (int k = 1; k < D; ++k) {
                    const double scale = std::sqrt(static_cast<double>(k) + static_cast<double>(k) * k);
                    double s = 0;
                    for (int l = 1; l <= k; ++l) s -= clr[l];
                    s += k * clr[k + 1];
                    w[i][k] = s / scale;
                }
                w[i][D] = 0;
                break;
            }
        }
    }
    return w;
}

TcompositionalForm::TcompositionalForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("compositionalForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Compositional data");

    GroupBox1 = new QGroupBox("Transform", this);
    GroupBox1->setObjectName("GroupBox1");
    alrRadio = new QRadioButton("Additive logratio (ALR)", GroupBox1);
    alrRadio->setObjectName("alrRadio");
    clrRadio = new QRadioButton("Center logratio (CLR)", GroupBox1);
    clrRadio->setObjectName("clrRadio");
    ilrRadio = new QRadioButton("Isometric logratio (ILR)", GroupBox1);
    ilrRadio->setObjectName("ilrRadio");
    alrRadio->setChecked(true);
    auto* radios = new QVBoxLayout(GroupBox1);
    for (QRadioButton* r : {alrRadio, clrRadio, ilrRadio}) radios->addWidget(r);

    Label1 = new QLabel("Zero threshold", this);
    zeroEdit = new QDoubleSpinBox(this);
    zeroEdit->setObjectName("zeroEdit");
    zeroEdit->setDecimals(5);
    zeroEdit->setRange(0, 100);
    zeroEdit->setKeyboardTracking(false);
    // FormCreate: the threshold starts at 0.01 in the box and the field.
    zeroEdit->setValue(0.01);
    zeroval = 0.01;

    computeButton = makebutton(this, "Transform", "computeButton");
    closeButton = makebutton(this, "Close", "closeButton");
    helpButton = makebutton(this, "Help", "helpButton");

    auto* zero = new QHBoxLayout;
    zero->addWidget(Label1);
    zero->addWidget(zeroEdit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(zero);
    layout->addStretch(1);
    layout->addLayout(buttonrow({computeButton, helpButton}, {closeButton}));

    connect(zeroEdit, &QDoubleSpinBox::valueChanged, this, &TcompositionalForm::zeroEditChange);
    connect(computeButton, &QPushButton::clicked, this, &TcompositionalForm::computeButtonClick);
    connect(helpButton, &QPushButton::clicked, this, &TcompositionalForm::helpButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TcompositionalForm::closeButtonClick);
}

void TcompositionalForm::execute() {
    TmyarrayP taken;
    if (!mainForm->getarray(taken, false)) return;
    bool zero = false;
    for (int i = 1; i <= taken->numrows; ++i)
        for (int j = 1; j <= taken->numcolumns; ++j) {
            const double x = taken->arr[i][j];
            if (ismissing(x)) {
                showError("Missing values not supported");
                return;
            }
            if (x < 0) {
                showError("Negative values not allowed for compositional data");
                return;
            }
            zero = zero || x == 0;
        }
    arr = std::move(taken);
    sheet = mainForm->currentsheetno();
    datarevision = sheetrevision(*mainForm, sheet);
    haszero = zero;
    showtool(this);
}

void TcompositionalForm::zeroEditChange() {
    if (zeroEdit->value() > 0)
        zeroval = zeroEdit->value();
    else
        showError("Zero threshold must be positive");
}

void TcompositionalForm::computeButtonClick() {
    if (!arr) return;
    const TlogratioKind kind = alrRadio->isChecked()   ? TlogratioKind::ALR
                               : clrRadio->isChecked() ? TlogratioKind::CLR
                                                       : TlogratioKind::ILR;
    bool applied = false;
    refusable([&] {
        const TarrayDD w = logratios(arr->arr, arr->numrows, arr->numcolumns, zeroval, haszero, kind, arr->rownames);
        TSheetChange change(sheet);
        change.expectrevision(datarevision);
        for (int i = 1; i <= arr->numrows; ++i)
            for (int j = 1; j <= arr->numcolumns; ++j)
                change.setnumber(arr->datacolnums[j], arr->gridrows[i], w[i][j], 6, 2);
        applied = applychange(*mainForm, change, true);
    });
    if (applied) close();
}

void TcompositionalForm::helpButtonClick() {
    // The help window belongs to this window and closes with it.
    (new ThelpForm(this))->execute("compositional.html");
}

void TcompositionalForm::closeButtonClick() { close(); }

}  // namespace stelk
