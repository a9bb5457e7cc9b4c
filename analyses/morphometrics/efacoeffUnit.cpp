#include "analyses/morphometrics/efacoeffUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <charconv>

#include "analyses/morphometrics/efaCompute.h"
#include "analyses/morphometrics/efaplot.h"
#include "app/mainUnit.h"
#include "forms/virtualGrid.h"
#include "graph/grpaintbox.h"

namespace stelk {

namespace {

// x rounded to the 6 significant digits the table shows.
double shown(double x) {
    char buf[64];
    const auto end = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 5).ptr;
    double v = x;
    std::from_chars(buf, end, v);
    return v;
}

}  // namespace

TefacoeffForm::TefacoeffForm(QWidget* owner)
    : TtabbedForm(owner, "Elliptic Fourier shape coefficients", "efacoeff.html", QSize(640, 480)) {
    auto* page = new QWidget;
    auto* row = new QHBoxLayout(page);
    coeffGrid = new TvirtualGrid("coeffGrid", page);
    coeffGrid->horizontalHeader()->setDefaultSectionSize(70);
    row->addWidget(coeffGrid, 1);
    auto* side = new QVBoxLayout;
    rotCheck = new QCheckBox("Invariant to rotation+start");
    rotCheck->setObjectName("rotCheck");
    side->addWidget(rotCheck);
    side->addStretch();
    row->addLayout(side);
    addtab(page, "Coefficients", coeffGrid);

    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Shapes", QSize(426, 343), "PaintBox1", &panel);
    panel->addWidget(new QLabel("Shape:"));
    shapeCombo = new QComboBox;
    shapeCombo->setObjectName("shapeCombo");
    panel->addWidget(shapeCombo);
    panel->addWidget(new QLabel("Modes:"));
    modesSpin = new QSpinBox;
    modesSpin->setObjectName("modesSpin");
    modesSpin->setRange(1, harmonics);
    modesSpin->setValue(5);
    panel->addWidget(modesSpin);
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");
    panel->addStretch();

    connect(rotCheck, &QCheckBox::toggled, this, &TefacoeffForm::rotCheckChange);
    connect(shapeCombo, &QComboBox::currentIndexChanged, this, &TefacoeffForm::drawshape);
    connect(modesSpin, &QSpinBox::valueChanged, this, &TefacoeffForm::drawshape);
}

void TefacoeffForm::execute() {
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (const std::string why = outlinerefusal(*fresh, false, false); !why.empty())
        return refuse(fresh, QString::fromStdString(why));
    // Until the new rows are all computed the window keeps what it shows,
    // with the data it came from.
    const EfaMatrix r = compute(*fresh);
    if (err != 0) {
        mainForm->freearray(fresh);
        return;
    }
    adoptarray(std::move(fresh));
    takeresults(r);
    {
        const QSignalBlocker block(shapeCombo);
        shapeCombo->clear();
        for (int i = 1; i <= M; ++i) shapeCombo->addItem(rowname(i));
        shapeCombo->setCurrentIndex(0);
    }
    drawshape();
    show();
}

EfaMatrix TefacoeffForm::compute(const Tmyarray& data) {
    EfaMatrix r = efacoefficientmatrix(data.arr, data.numrows, data.numcolumns / 2, harmonics, rotCheck->isChecked());
    err = r.err;
    return r;
}

void TefacoeffForm::takeresults(const EfaMatrix& r) {
    M = arr->numrows;
    N2 = arr->numcolumns / 2;
    ea0 = r.ea0;
    ec0 = r.ec0;
    sizes_ = TarrayD(static_cast<std::size_t>(M) + 1, 0.0);
    coeffs_ = TarrayDD(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(4 * harmonics) + 1, 0.0);
    for (int i = 1; i <= M; ++i) {
        sizes_[i] = shown(r.sizes[i]);
        for (int p = 1; p <= 4 * harmonics; ++p) coeffs_[i][p] = shown(r.coeffs[i][p]);
    }
    // Column 1 the size, columns 4k - 2 .. 4k + 1 harmonic k; the cells are
    // formatted as they come into view.
    coeffGrid->setcells(2 + 4 * harmonics, M + 1, [this](int col, int row) -> QString {
        if (row == 0) {
            if (col == 0) return QString();
            return col == 1 ? QString("Size") : QString::fromStdString(efacoeffname(col - 1));
        }
        if (col == 0) return rowname(row);
        return mainForm->myfloat(col == 1 ? sizes_[row] : coeffs_[row][col - 1], 6, 2);
    });
}

void TefacoeffForm::rotCheckChange() {
    if (!arr) return;
    const EfaMatrix r = compute(*arr);
    if (err != 0) {
        // The table still shows the coefficients of the other state.
        const QSignalBlocker block(rotCheck);
        rotCheck->setChecked(!rotCheck->isChecked());
        return;
    }
    takeresults(r);
    drawshape();
}

void TefacoeffForm::drawshape() {
    const int row = shapeCombo->currentIndex() + 1;
    if (!arr || row < 1 || row > M) return;
    TarrayD v(static_cast<std::size_t>(4 * harmonics) + 1, 0.0);
    for (int p = 1; p <= 4 * harmonics; ++p) v[p] = coeffs_[row][p];
    drawefaoutline(PaintBox1, [this] { drawshape(); }, modesSpin->value(), efaoutlineof(v, harmonics, ea0, ec0));
}

}  // namespace stelk
