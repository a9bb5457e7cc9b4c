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
#include <memory>

#include "analyses/morphometrics/efaCompute.h"
#include "analyses/morphometrics/efaplot.h"
#include "app/mainUnit.h"
#include "forms/virtualGrid.h"
#include "platform/eventloop.h"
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
    // While a computation runs its data are in use.
    if (processing) return;
    TmyarrayP fresh = fetchselection();
    if (!fresh) return;
    if (const std::string why = outlinerefusal(*fresh, false, false); !why.empty())
        return refuse(fresh, QString::fromStdString(why));
    // Shown first, so that its Stop can be reached.
    show();
    startcompute(std::move(fresh));
}

void TefacoeffForm::startcompute(TmyarrayP fresh) {
    // Thousands of outlines take a while: the coefficients are computed in
    // the background, with the bar and Stop. Until the new rows are all
    // computed the window keeps what it shows, with the data it came from.
    const bool newselection = fresh != nullptr;
    auto data = std::make_shared<TmyarrayP>(std::move(fresh));
    // The work reads its own copy: the new selection, or a copy of the
    // window's data (the window may go while the work still runs).
    const Tmyarray& from = newselection ? **data : *arr;
    const std::shared_ptr<const TarrayDD> source =
        newselection ? std::shared_ptr<const TarrayDD>(data, &(*data)->arr) : std::make_shared<const TarrayDD>(arr->arr);
    const int rows = from.numrows, points = from.numcolumns / 2;
    const bool rotinv = rotCheck->isChecked();
    auto r = std::make_shared<EfaMatrix>();
    auto halted = std::make_shared<bool>(false);
    startbackground(
        [source, rows, points, rotinv, r, halted](const BusyProgress& progress) {
            try {
                *r = efacoefficientmatrix(*source, rows, points, harmonics, rotinv,
                                          [&](int row) { progress(static_cast<int>(100LL * row / rows)); });
            } catch (const ComputationStopped&) {
                // The box that asked for it goes back to the state shown.
                *halted = true;
            }
        },
        [this, data, r, halted, newselection] {
            if (*halted || r->err != 0) {
                err = *halted ? 0 : r->err;
                // The table still shows the coefficients of the other state.
                if (!newselection) {
                    const QSignalBlocker block(rotCheck);
                    rotCheck->setChecked(!rotCheck->isChecked());
                }
                // A window without results of earlier data has nothing to show.
                if (!arr) hide();
                return;
            }
            err = 0;
            if (newselection) adoptarray(std::move(*data));
            takeresults(*r);
            if (newselection) {
                const QSignalBlocker block(shapeCombo);
                shapeCombo->clear();
                QStringList names;
                for (int i = 1; i <= M; ++i) names << rowname(i);
                shapeCombo->addItems(names);
                shapeCombo->setCurrentIndex(0);
            }
            drawshape();
        },
        {rotCheck});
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
    if (!arr || processing) return;
    startcompute(nullptr);
}

void TefacoeffForm::drawshape() {
    const int row = shapeCombo->currentIndex() + 1;
    if (!arr || row < 1 || row > M) return;
    TarrayD v(static_cast<std::size_t>(4 * harmonics) + 1, 0.0);
    for (int p = 1; p <= 4 * harmonics; ++p) v[p] = coeffs_[row][p];
    drawefaoutline(PaintBox1, [this] { drawshape(); }, modesSpin->value(), efaoutlineof(v, harmonics, ea0, ec0));
}

}  // namespace stelk
