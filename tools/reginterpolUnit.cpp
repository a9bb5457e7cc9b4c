#include "tools/reginterpolUnit.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/mainUnit.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "tools/filledselection.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

constexpr double pi = std::numbers::pi;

// The quadratic through (w, yw), (v, yv), (u, yu), w < v < u, at x.
double quadratic(double w, double v, double u, double yw, double yv, double yu, double x) {
    const double sl = (yv - yw) / (v - w), sr = (yu - yv) / (u - v);
    const double c2 = (sr - sl) / (u - w);
    const double slope = u + w >= 2 * v ? sr - c2 * (u - v) : sl + c2 * (v - w);
    return yv + (x - v) * (slope + c2 * (x - v));
}

}  // namespace

TarrayDD reginterpolate(const TarrayDD& arr, int M, int N, const TarrayD& xvals, const TarrayD& index, int newM,
                        double newdt, double meandt, TinterpolMethod method) {
    if (method == TinterpolMethod::Quadratic && M < 3)
        throw StelkError("Quadratic interpolation needs at least three rows");
    auto y = [&](int p, int c) { return arr[static_cast<std::size_t>(index[p])][c]; };
    TarrayDD out(static_cast<std::size_t>(newM) + 1, static_cast<std::size_t>(N) + 1);
    for (int i = 1; i <= newM; ++i) {
        // Each position from the first by multiplication, not by repeated
        // addition: the positions are written with all their digits, and a
        // thousand additions of 0.1 would show as 99.9999999999986, not 100.
        const double x = xvals[1] + (i - 1) * newdt;
        out[i][1] = x;
        int k = 1;
        while (k < M && x >= xvals[k]) ++k;
        k = std::max(1, k - 1);
        for (int c = 2; c <= N; ++c) {
            double g = 0;
            bool coincident = false;  // two positions of the formula are equal
            switch (method) {
                case TinterpolMethod::Nearest:
                    if (x >= xvals[M])
                        g = y(M, c);
                    else
                        g = std::fabs(xvals[k + 1] - x) <= std::fabs(xvals[k] - x) ? y(k + 1, c) : y(k, c);
                    break;
                case TinterpolMethod::Linear:
                    g = y(k, c) + (y(k + 1, c) - y(k, c)) * (x - xvals[k]) / (xvals[k + 1] - xvals[k]);
                    coincident = xvals[k + 1] == xvals[k];
                    break;
                case TinterpolMethod::Quadratic: {
                    int p = k;  // the middle of the three points
                    if (k == 1)
                        p = 2;
                    else if (k == M - 1)
                        p = M - 1;
                    else if (std::fabs(xvals[k + 2] - x) > std::fabs(xvals[k - 1] - x))
                        p = k;
                    else
                        p = k + 1;
                    g = quadratic(xvals[p - 1], xvals[p], xvals[p + 1], y(p - 1, c), y(p, c), y(p + 1, c), x);
                    coincident = xvals[p - 1] == xvals[p] || xvals[p] == xvals[p + 1];
                    break;
                }
                case TinterpolMethod::Antialiasing: {
                    const double D = newdt > meandt ? newdt : meandt;
                    const double w0 = pi / D;
                    double s = 0;
                    for (int q = 1; q <= 50; ++q) {
                        const int p = k + q - 25;
                        if (p < 1 || p > M) continue;
                        const double d = xvals[p] - x;
                        if (d == 0)
                            s += y(p, c);
                        else
                            s += y(p, c) * (0.54 - 0.46 * std::cos(2 * pi * (q - 1) / 49)) * std::sin(w0 * d) / (w0 * d);
                    }
                    if (newdt > meandt) s = s * meandt / newdt;
                    g = s;
                    break;
                }
            }
            // Two equal positions meet in a denominator, or the differences
            // and products of huge values overflow: there is no value.
            if (!std::isfinite(g))
                throw StelkError(coincident ? "Equal positions can not be interpolated" : toolargemessage);
            out[i][c] = g;
        }
    }
    return out;
}

TreginterpolForm::TreginterpolForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("reginterpolForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Regular interpolation");

    Label1 = new QLabel("N:", this);
    nLabel = new QLabel(this);
    nLabel->setObjectName("nLabel");
    Label2 = new QLabel("Mean spacing:", this);
    dtLabel = new QLabel(this);
    dtLabel->setObjectName("dtLabel");

    GroupBox1 = new QGroupBox("Interpolation method", this);
    GroupBox1->setObjectName("GroupBox1");
    nearestRadio = new QRadioButton("Nearest", GroupBox1);
    nearestRadio->setObjectName("nearestRadio");
    linearRadio = new QRadioButton("Linear", GroupBox1);
    linearRadio->setObjectName("linearRadio");
    quadRadio = new QRadioButton("Quadratic", GroupBox1);
    quadRadio->setObjectName("quadRadio");
    sincRadio = new QRadioButton("Antialiasing", GroupBox1);
    sincRadio->setObjectName("sincRadio");
    linearRadio->setChecked(true);
    auto* radios = new QVBoxLayout(GroupBox1);
    for (QRadioButton* r : {nearestRadio, linearRadio, quadRadio, sincRadio}) radios->addWidget(r);

    Label3 = new QLabel("New N:", this);
    nNumber = new QSpinBox(this);
    nNumber->setObjectName("nNumber");
    nNumber->setRange(1, 9999999);
    nNumber->setValue(1);
    nButton = makebutton(this, "Apply", "nButton");
    Label4 = new QLabel("New spacing:", this);
    dtNumber = new QDoubleSpinBox(this);
    dtNumber->setObjectName("dtNumber");
    dtNumber->setDecimals(3);
    dtNumber->setRange(0, 9999999);
    dtButton = makebutton(this, "Apply", "dtButton");
    closeButton = makebutton(this, "Close", "closeButton");

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(nLabel, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(dtLabel, 1, 1);
    grid->addWidget(Label3, 2, 0);
    grid->addWidget(nNumber, 2, 1);
    grid->addWidget(nButton, 2, 2);
    grid->addWidget(Label4, 3, 0);
    grid->addWidget(dtNumber, 3, 1);
    grid->addWidget(dtButton, 3, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(GroupBox1);
    layout->addStretch(1);
    layout->addLayout(buttonrow({}, {closeButton}));

    connect(nButton, &QPushButton::clicked, this, &TreginterpolForm::nButtonClick);
    connect(dtButton, &QPushButton::clicked, this, &TreginterpolForm::dtButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TreginterpolForm::closeButtonClick);
}

void TreginterpolForm::execute() {
    TmyarrayP taken;
    if (!mainForm->getarray(taken, false)) return;
    if (const QString r = fillwithmeans(*taken); !r.isEmpty()) return showError(r);
    if (taken->numcolumns <= 1) {
        showError("Need at least two selected columns");
        return;
    }
    // One row has no spacing to keep.
    if (taken->numrows < 2) {
        showError("At least two rows are needed for interpolation");
        return;
    }
    arr = std::move(taken);
    sheet = mainForm->currentsheetno();
    datarevision = sheetrevision(*mainForm, sheet);
    M = arr->numrows;
    newM = M;
    N = arr->numcolumns;
    xvals = TarrayD(static_cast<std::size_t>(M) + 1);
    index = TarrayD(static_cast<std::size_t>(M) + 1);
    for (int i = 1; i <= M; ++i) {
        xvals[i] = arr->arr[i][1];
        index[i] = i;
    }
    sortvec2(M, xvals, index);
    meandt = (xvals[M] - xvals[1]) / (M - 1);
    // Positions spanning more than the largest double have no spacing.
    if (!std::isfinite(meandt)) {
        showError(toolargemessage);
        mainForm->freearray(arr);
        return;
    }
    nLabel->setText(QString::number(M));
    newdt = meandt;
    const QString dt = QString::fromStdString(numbertext(meandt, 4, 2));
    dtLabel->setText(dt);
    double shown = 0;
    dtNumber->setValue(parseNumber(dt.toStdString(), shown) ? shown : meandt);
    nNumber->setValue(M);
    showtool(this);
}

void TreginterpolForm::nButtonClick() {
    newM = nNumber->value();
    if (newM < 2) {
        showError("New N must be at least 2");
        return;
    }
    newdt = (xvals[M] - xvals[1]) / (newM - 1);
    if (compute()) close();
}

void TreginterpolForm::dtButtonClick() {
    newdt = dtNumber->value();
    if (!(newdt > 0)) {
        showError("New spacing must be positive");
        return;
    }
    const double steps = std::floor((xvals[M] - xvals[1]) / newdt);
    if (steps < 1) {
        showError("The new spacing leaves fewer than two rows");
        return;
    }
    if (steps + 1 > TSheet::maxCells()) {
        showError("The new spacing gives more rows than a data sheet can hold");
        return;
    }
    newM = static_cast<int>(steps) + 1;
    if (compute()) close();
}

bool TreginterpolForm::compute() {
    if (!arr) return false;
    const TinterpolMethod method = nearestRadio->isChecked()  ? TinterpolMethod::Nearest
                                   : linearRadio->isChecked() ? TinterpolMethod::Linear
                                   : quadRadio->isChecked()   ? TinterpolMethod::Quadratic
                                                              : TinterpolMethod::Antialiasing;
    bool applied = false;
    refusable([&] {
        const TSheet& s = mainForm->gridOf(sheet)->sheet();
        // The new rows take the places of the block's rows, which need not
        // be neighbours when rows were picked one by one (the rows between
        // keep their cells), and continue below its last row.
        auto rowof = [&](int i) { return i <= M ? arr->gridrows[i] : arr->gridrows[M] + (i - M); };
        const int last = rowof(newM);
        const int R = s.rowCount();
        if (last >= R) checksheetsize(s.colCount(), static_cast<long long>(last) + 2);
        const TarrayDD out = reginterpolate(arr->arr, M, N, xvals, index, newM, newdt, meandt, method);

        TSheetChange change(sheet);
        change.expectrevision(datarevision);
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= N; ++j) change.clear(arr->datacolnums[j], arr->gridrows[i]);
        if (last >= R) {
            change.setsize(s.colCount(), last + 2);
            for (int r = R; r <= last + 1; ++r) change.newrow(r, std::to_string(r - 2));
        }
        for (int i = 1; i <= newM; ++i) {
            const int row = rowof(i);
            // Positions as values with all their digits: at fewer, the
            // positions 100000, 100001, ... would all read 1E05.
            for (int c = 1; c <= N; ++c) change.setnumber(arr->datacolnums[c], row, out[i][c]);
        }
        applied = applychange(*mainForm, change, true);
    });
    return applied;
}

void TreginterpolForm::closeButtonClick() { close(); }

}  // namespace stelk
