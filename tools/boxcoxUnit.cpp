#include "tools/boxcoxUnit.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>

#include "app/helpUnit.h"
#include "app/mainUnit.h"
#include "numlib/minimize.h"
#include "numlib/cpustate.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "tools/mathParser.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

constexpr double kWall = 1e100;

// A number in a label: general format, 6 significant digits.
QString labeltext(double x) { return QString::fromStdString(numbertext(x, 6, 2)); }

}  // namespace

double boxcoxvalue(double x, double lambda) { return lambda != 0 ? (realpower(x, lambda) - 1) / lambda : std::log(x); }

double boxcoxloglik(double lambda, const TarrayD& vec, const TarrayD& logs, double logsum, TarrayD& tvec) {
    cleanvectorstate();
    const int n = static_cast<int>(vec.count());
    const double* x = vec.data();
    const double* lx = logs.data();
    double* t = tvec.data();
    if (lambda == 0) {
        for (int i = 1; i <= n; ++i) t[i] = lx[i];
    } else if (lambda == std::trunc(lambda)) {
        for (int i = 1; i <= n; ++i) t[i] = (realpower(x[i], lambda) - 1) / lambda;
    } else {
        // The real power of a fractional exponent, with the logarithms
        // taken once for the whole search.
        for (int i = 1; i <= n; ++i) t[i] = (std::exp(lambda * lx[i]) - 1) / lambda;
    }
    double m = 0;
    for (int i = 1; i <= n; ++i) m += t[i];
    m /= n;
    double s2 = 0;
    for (int i = 1; i <= n; ++i) s2 += (t[i] - m) * (t[i] - m);
    s2 /= n - 1;
    return -(n / 2.0) * std::log(s2) + (lambda - 1) * logsum;
}

namespace {

// The objective of the search: the negative log-likelihood, with a wall
// outside (-4, 4).
double boxcoxobjective(double lambda, const TarrayD& vec, const TarrayD& logs, double logsum, TarrayD& tvec) {
    if (lambda <= -4 || lambda >= 4) return kWall;
    return -boxcoxloglik(lambda, vec, logs, logsum, tvec);
}

void takelogs(const TarrayD& vec, TarrayD& logs, double& logsum) {
    const int n = static_cast<int>(vec.count());
    logs = TarrayD(static_cast<std::size_t>(n) + 1);
    logsum = 0;
    for (int i = 1; i <= n; ++i) {
        logs[i] = std::log(vec[i]);
        logsum += logs[i];
    }
}

}  // namespace

double boxcoxlambda(const TarrayD& vec, double& loglik) {
    TarrayD logs, tvec(vec.length());
    double logsum = 0;
    takelogs(vec, logs, logsum);
    // Where the transform overflows (large values with a large |lambda|)
    // the likelihood has no value; the search treats it as the wall, so
    // that Brent's parabolas never meet an infinity.
    const TMinFunction f = [&](double l) {
        const double v = boxcoxobjective(l, vec, logs, logsum, tvec);
        return std::isfinite(v) ? v : kWall;
    };
    double ax = -4, bx = 0, cx = 0, fa = 0, fb = 0, fc = 0;
    mnbrak(ax, bx, cx, fa, fb, fc, f);
    double xmin = 0;
    const double fmin = brent(ax, bx, cx, 1e-6, xmin, f);
    // The wall at the optimum: no lambda in (-4, 4) gave a finite value.
    loglik = fmin < kWall ? -fmin : NAN;
    return xmin;
}

TboxcoxForm::TboxcoxForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("boxcoxForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Box-Cox transformation");

    Label1 = new QLabel("Lambda:", this);
    lambdaEdit = new QDoubleSpinBox(this);
    lambdaEdit->setObjectName("lambdaEdit");
    lambdaEdit->setDecimals(5);
    // The box itself takes any value; its change handler holds lambda to
    // -4 .. 4 with a message.
    lambdaEdit->setRange(-1e9, 1e9);
    lambdaEdit->setKeyboardTracking(false);
    Label2 = new QLabel("Log likelihood:", this);
    loglikeLabel = new QLabel(this);
    loglikeLabel->setObjectName("loglikeLabel");
    computeButton = makebutton(this, "Transform", "computeButton");
    closeButton = makebutton(this, "Close", "closeButton");
    helpButton = makebutton(this, "Help", "helpButton");

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(lambdaEdit, 0, 1);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(loglikeLabel, 1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttonrow({computeButton, helpButton}, {closeButton}));

    connect(lambdaEdit, &QDoubleSpinBox::valueChanged, this, &TboxcoxForm::lambdaEditChange);
    connect(computeButton, &QPushButton::clicked, this, &TboxcoxForm::computeButtonClick);
    connect(helpButton, &QPushButton::clicked, this, &TboxcoxForm::helpButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TboxcoxForm::closeButtonClick);
}

void TboxcoxForm::execute() {
    TcolumnsP taken;
    if (!mainForm->getcolumns(taken)) return;
    TarrayD pooled(1);
    double lowest = 2147483647.0, highest = -2147483647.0;
    // Text columns bring no values to pool.
    for (const TcolumnP& c : taken->columnlist) {
        if (c->datatype == "String") continue;
        for (int j = 1; j <= c->nall; ++j)
            if (!ismissing(c->vec[j])) {
                pooled.storage().push_back(c->vec[j]);
                lowest = std::min(lowest, c->vec[j]);
                highest = std::max(highest, c->vec[j]);
            }
    }
    // Without two different values the variance of every transform is 0
    // and no lambda is better than another.
    if (pooled.count() < 2 || lowest == highest) {
        showError("At least two different values are needed for the Box-Cox transformation");
        mainForm->freecolumns(taken);
        return;
    }
    columns = std::move(taken);
    cols = columns->numcolumns;
    sheet = mainForm->currentsheetno();
    datarevision = sheetrevision(*mainForm, sheet);
    N = static_cast<int>(pooled.count());
    minval = lowest;
    // A shift that carries the largest value past the largest double is
    // refused before the user is told of it.
    if (minval <= 0 && !std::isfinite(highest - minval + 1)) {
        showError(toolargemessage);
        mainForm->freecolumns(columns);
        return;
    }
    if (minval <= 0) {
        showError("Adding " + QString::fromStdString(numbertext(1 - minval)) + " to avoid zero or negative input values");
        for (int i = 1; i <= N; ++i) pooled[i] = pooled[i] - minval + 1;
    }
    vec = std::move(pooled);
    takelogs(vec, logs_, logsum_);
    double loglik = 0;
    lambdaval = optimizelambda(loglik);
    // A shift past the largest double, or values whose every transform
    // overflows, leave no likelihood to maximise.
    if (!std::isfinite(loglik)) {
        showError(toolargemessage);
        mainForm->freecolumns(columns);
        return;
    }
    {
        const QSignalBlocker block(lambdaEdit);
        lambdaEdit->setValue(lambdaval);
    }
    showtool(this);
}

double TboxcoxForm::func(double lambda) { return boxcoxobjective(lambda, vec, logs_, logsum_, tvec); }

double TboxcoxForm::optimizelambda(double& loglik) {
    tvec = TarrayD(static_cast<std::size_t>(N) + 1);
    const double lambda = boxcoxlambda(vec, loglik);
    loglikeLabel->setText(labeltext(loglik));
    return lambda;
}

void TboxcoxForm::lambdaEditChange() {
    const double v = lambdaEdit->value();
    if (!(v >= -4 && v <= 4)) {
        showError("Lambda must be between -4 and 4");
    } else if (const double loglik = boxcoxloglik(v, vec, logs_, logsum_, tvec); !std::isfinite(loglik)) {
        // The transformed values overflow: Transform would write infinities.
        showError(toolargemessage);
    } else {
        lambdaval = v;
        loglikeLabel->setText(labeltext(loglik));
        return;
    }
    // The box shows the lambda that Transform applies, not the one refused.
    const QSignalBlocker block(lambdaEdit);
    lambdaEdit->setValue(lambdaval);
}

void TboxcoxForm::computeButtonClick() {
    if (!columns) return;
    TSheetChange change(sheet);
    change.expectrevision(datarevision);
    // A column's values go over as numbers, written as text only when the
    // change is applied: a column of hundreds of thousands of values is not
    // formatted value by value here. A missing value leaves its cell as it is.
    for (const TcolumnP& c : columns->columnlist) {
        if (c->datatype == "String") continue;
        std::vector<int> rows = columnrows(*columns, *c);
        rows.erase(rows.begin());
        TarrayD values(static_cast<std::size_t>(c->nall) + 1, MISSING);
        for (int j = 1; j <= c->nall; ++j) {
            double x = c->vec[j];
            if (ismissing(x)) continue;
            if (minval <= 0) x = x - minval + 1;
            values[j] = boxcoxvalue(x, lambdaval);
        }
        change.setnumbers(c->colnum, std::move(rows), std::move(values), 1);
    }
    if (applychange(*mainForm, change, true)) close();
}

void TboxcoxForm::helpButtonClick() {
    // The help window belongs to this window and closes with it.
    (new ThelpForm(this))->execute("boxcox.html");
}

void TboxcoxForm::closeButtonClick() { close(); }

}  // namespace stelk
