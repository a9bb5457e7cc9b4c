#include "analyses/univariate/propagateUnit.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "app/output.h"
#include "app/selection.h"
#include "forms/optioncolumn.h"
#include "forms/valuerange.h"
#include "platform/dialogs.h"
#include "platform/reportview.h"

namespace stelk {

const std::array<const char*, 5> propagateCaptions = {"A+B+...", "A*B*...", "A/B", "A^a", "A^B"};

PropagateResult propagateerrors(const TarrayDD& values, PropagateFunction fn, double a) {
    PropagateResult r;
    const int n = static_cast<int>(values.rows());
    switch (fn) {
        case PropagateFunction::Sum:
            if (n < 2) r.message = "At least two rows required for sum";
            break;
        case PropagateFunction::Product:
            if (n < 2) r.message = "At least two rows required for product";
            break;
        case PropagateFunction::Ratio:
            if (n != 2) r.message = "Exactly two rows required for ratio";
            break;
        case PropagateFunction::Power:
            if (n != 1) r.message = "Exactly one row required for power with constant";
            break;
        case PropagateFunction::Power2:
            if (n != 2) r.message = "Exactly two rows required for power";
            break;
    }
    if (!r.message.isEmpty()) return r;
    // An empty or "?" cell would enter the formulas as the missing-value
    // number and give a plausible-looking but meaningless result.
    for (int i = 1; i <= n; ++i)
        if (ismissing(values[i][1]) || ismissing(values[i][2])) {
            r.message = "Missing values not allowed";
            return r;
        }
    auto A = [&](int i) { return values[i][1]; };
    auto s = [&](int i) { return values[i][2]; };
    // std::pow agrees with the usual power rules: exponent 0 gives 1, base 0
    // with a positive exponent 0, a negative base with a fractional exponent
    // not a number.
    switch (fn) {
        case PropagateFunction::Sum:
            for (int i = 1; i <= n; ++i) {
                r.f += A(i);
                r.V += s(i) * s(i);
            }
            break;
        case PropagateFunction::Product: {
            r.f = 1;
            double rel = 0;
            for (int i = 1; i <= n; ++i) {
                r.f *= A(i);
                rel += (s(i) / A(i)) * (s(i) / A(i));
            }
            r.V = r.f * r.f * rel;
            break;
        }
        case PropagateFunction::Ratio:
            r.f = A(1) / A(2);
            r.V = r.f * r.f * ((s(1) / A(1)) * (s(1) / A(1)) + (s(2) / A(2)) * (s(2) / A(2)));
            break;
        case PropagateFunction::Power: {
            r.f = std::pow(A(1), a);
            const double d = r.f * a * s(1) / A(1);
            r.V = d * d;
            break;
        }
        case PropagateFunction::Power2: {
            r.f = std::pow(A(1), A(2));
            const double u = A(2) * s(1) / A(1), v = std::log(A(1)) * s(2);
            r.V = r.f * r.f * (u * u + v * v);
            break;
        }
    }
    return r;
}

QString propagatereport(const PropagateResult& r, const NumFormat& fmt) {
    QString t;
    t += "<b>Value:</b><ind x=\"150\">" + myfloat(r.f, 15, 0, 0) + "<br>";
    t += "<b>Variance:</b><ind x=\"150\">" + fmt(r.V, 5) + "<br>";
    t += "<b>Stdev:</b><ind x=\"150\">" + fmt(std::sqrt(r.V), 5) + "<br><br>";
    t += "Covariance disregarded<br>";
    return t;
}

TpropagateForm::TpropagateForm(QWidget* owner)
    : TanalysisForm(owner, "Propagate errors", "propagateerrors.html", QSize(540, 308)) {
    auto* h = new QHBoxLayout;
    TMSFNCHTMLText1 = new TreportView;
    TMSFNCHTMLText1->setObjectName("TMSFNCHTMLText1");
    h->addWidget(TMSFNCHTMLText1, 1);

    auto* panel = new Toptioncolumn(180);
    auto* pv = panel->column();
    auto* box = new QGroupBox("Function");
    auto* bv = new QVBoxLayout(box);
    auto* group = new QButtonGroup(this);
    QRadioButton** radios[] = {&sumRadio, &productRadio, &ratioRadio, &powerRadio, &power2Radio};
    const char* names[] = {"sumRadio", "productRadio", "ratioRadio", "powerRadio", "power2Radio"};
    for (int i = 0; i < 5; ++i) {
        *radios[i] = new QRadioButton(propagateCaptions[i]);
        (*radios[i])->setObjectName(names[i]);
        group->addButton(*radios[i]);
        bv->addWidget(*radios[i]);
        // Only the button that becomes selected recomputes, so one change of
        // function computes once.
        connect(*radios[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) compute();
        });
    }
    sumRadio->setChecked(true);
    pv->addWidget(box);
    auto* arow = new QHBoxLayout;
    arow->addWidget(new QLabel("a:"));
    aNumber = new QDoubleSpinBox;
    aNumber->setObjectName("aNumber");
    aNumber->setRange(-99999, 99999);
    aNumber->setDecimals(4);
    aNumber->setValue(1);
    arow->addWidget(aNumber);
    pv->addLayout(arow);
    pv->addStretch();
    h->addWidget(panel);
    contentLayout()->addLayout(h);
    connect(aNumber, &QDoubleSpinBox::valueChanged, this, [this](double) { compute(); });
}

TpropagateForm::~TpropagateForm() = default;

QWidget* TpropagateForm::currentOutput() const { return TMSFNCHTMLText1; }

PropagateFunction TpropagateForm::selected() const {
    const QRadioButton* radios[] = {sumRadio, productRadio, ratioRadio, powerRadio, power2Radio};
    for (int i = 0; i < 5; ++i)
        if (radios[i]->isChecked()) return static_cast<PropagateFunction>(i);
    return PropagateFunction::Sum;
}

void TpropagateForm::execute() {
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    if (!magnitudesok(*fresh)) return;
    if (fresh->numcolumns != 2) {
        showError("Two columns required (values and standard devs)");
        mainForm->freearray(fresh);
        return;
    }
    arr = std::move(fresh);
    compute();
    show();
}

void TpropagateForm::compute() {
    if (!arr) return;
    const PropagateResult r = propagateerrors(arr->arr, selected(), aNumber->value());
    if (!r.message.isEmpty()) {
        showError(r.message);
        return;
    }
    TMSFNCHTMLText1->setReport(propagatereport(r, resultformat()));
}

}  // namespace stelk
