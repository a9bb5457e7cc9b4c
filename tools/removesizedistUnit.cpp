#include "tools/removesizedistUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "numlib/eigen.h"
#include "numlib/linefit.h"
#include "numlib/nlmessage.h"
#include "numlib/vecstat.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

constexpr char kLogRefused[] = "Can not log-transform zero or negative values";

void refusenonpositive(const TarrayDD& a, int M, int N) {
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j)
            if (!(a[i][j] > 0)) throw StelkError(kLogRefused);
}

}  // namespace

void covar(const TarrayDD& a, TarrayDD& carr, int M, int N) {
    carr = TarrayDD(static_cast<std::size_t>(N) + 1, static_cast<std::size_t>(N) + 1);
    TarrayD mean(static_cast<std::size_t>(N) + 1);
    for (int j = 1; j <= N; ++j) {
        double s = 0;
        for (int i = 1; i <= M; ++i) s += a[i][j];
        mean[j] = s / M;
    }
    for (int j = 1; j <= N; ++j)
        for (int l = 1; l <= N; ++l) {
            double s = 0;
            for (int i = 1; i <= M; ++i) s += (a[i][j] - mean[j]) * (a[i][l] - mean[l]);
            carr[j][l] = s / (M - 1);
        }
}

TarrayDD removesize(const TarrayDD& a, int M, int N, TsizeMethod method) {
    // One specimen has no covariance and no line.
    if (M < 2) throw StelkError("At least two rows are needed to remove size");
    TarrayDD out(static_cast<std::size_t>(M) + 1, static_cast<std::size_t>(N) + 1);
    if (method == TsizeMethod::AlloStandard) {
        refusenonpositive(a, M, N);
        double m1 = 0;
        for (int i = 1; i <= M; ++i) m1 += a[i][1];
        m1 /= M;
        TarrayD lx(static_cast<std::size_t>(M) + 1), ly(static_cast<std::size_t>(M) + 1);
        const TarrayD sig(static_cast<std::size_t>(M) + 1, 1.0);
        for (int i = 1; i <= M; ++i) lx[i] = std::log(a[i][1]);
        for (int j = 1; j <= N; ++j) {
            for (int i = 1; i <= M; ++i) ly[i] = std::log(a[i][j]);
            double inter = 0, b = 0, siga = 0, sigb = 0, chi2 = 0, q = 0;
            bool err = false;
            fitline(lx, ly, M, sig, false, inter, b, siga, sigb, chi2, q, false, err);
            if (err) throw StelkError("The standard (the first column) does not vary, so there is no allometric line");
            for (int i = 1; i <= M; ++i) out[i][j] = a[i][j] * std::pow(m1 / a[i][1], b);
        }
        return out;
    }

    TarrayDD x = a;
    if (method == TsizeMethod::AlloBurnaby) {
        refusenonpositive(x, M, N);
        for (int i = 1; i <= M; ++i)
            for (int j = 1; j <= N; ++j) x[i][j] = std::log10(x[i][j]);
    }
    TarrayDD c;
    covar(x, c, M, N);
    TarrayD d;
    TarrayDD v(static_cast<std::size_t>(N) + 1, static_cast<std::size_t>(N) + 1);
    std::int32_t iter = 0;
    eigensym(c, N, d, v, iter, true);
    if (iter >= 100000) throw StelkError("Eigenanalysis did not converge");
    eigsort(d, v, N);
    // The projection away from the first principal axis: P = I - v v' / v'v.
    double vv = 0;
    for (int k = 1; k <= N; ++k) vv += v[k][1] * v[k][1];
    TarrayDD P(static_cast<std::size_t>(N) + 1, static_cast<std::size_t>(N) + 1);
    for (int k = 1; k <= N; ++k)
        for (int j = 1; j <= N; ++j) P[k][j] = (k == j ? 1.0 : 0.0) - v[k][1] * v[j][1] / vv;
    for (int i = 1; i <= M; ++i)
        for (int j = 1; j <= N; ++j) {
            double s = 0;
            for (int k = 1; k <= N; ++k) s += x[i][k] * P[k][j];
            out[i][j] = s;
        }
    return out;
}

TremovesizedistForm::TremovesizedistForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("removesizedistForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Remove size from distances");
    resize(265, 175);

    GroupBox1 = new QGroupBox("Method", this);
    GroupBox1->setObjectName("GroupBox1");
    RadioIsoBurnaby = new QRadioButton("Isometric Burnaby", GroupBox1);
    RadioIsoBurnaby->setObjectName("RadioIsoBurnaby");
    RadioAlloBurnaby = new QRadioButton("Allometric Burnaby", GroupBox1);
    RadioAlloBurnaby->setObjectName("RadioAlloBurnaby");
    RadioAlloStandard = new QRadioButton("Allometric vs. standard", GroupBox1);
    RadioAlloStandard->setObjectName("RadioAlloStandard");
    RadioIsoBurnaby->setChecked(true);
    auto* radios = new QVBoxLayout(GroupBox1);
    for (QRadioButton* r : {RadioIsoBurnaby, RadioAlloBurnaby, RadioAlloStandard}) radios->addWidget(r);

    computeButton = makebutton(this, "OK", "computeButton");
    closeButton = makebutton(this, "Close", "closeButton");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttonrow({}, {computeButton, closeButton}));

    connect(computeButton, &QPushButton::clicked, this, &TremovesizedistForm::computeButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TremovesizedistForm::closeButtonClick);
}

void TremovesizedistForm::execute() {
    if (!takefilledselection()) return;
    showtool(this);
}

bool TremovesizedistForm::burnaby() {
    if (!arr) return false;
    const TsizeMethod method = RadioIsoBurnaby->isChecked()    ? TsizeMethod::IsoBurnaby
                               : RadioAlloBurnaby->isChecked() ? TsizeMethod::AlloBurnaby
                                                               : TsizeMethod::AlloStandard;
    bool applied = false;
    refusable([&] {
        const TarrayDD out = removesize(arr->arr, arr->numrows, arr->numcolumns, method);
        TSheetChange change(sheet);
        change.expectrevision(datarevision);
        for (int i = 1; i <= arr->numrows; ++i)
            for (int j = 1; j <= arr->numcolumns; ++j)
                change.setnumber(arr->datacolnums[j], arr->gridrows[i], out[i][j], 7, 2);
        applied = applychange(*mainForm, change, true);
    });
    return applied;
}

void TremovesizedistForm::computeButtonClick() {
    burnaby();
    close();
}

void TremovesizedistForm::closeButtonClick() { close(); }

}  // namespace stelk
