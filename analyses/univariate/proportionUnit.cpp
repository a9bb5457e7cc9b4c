#include "analyses/univariate/proportionUnit.h"

#include <QTextDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/univariate/onesampleUnit.h"
#include "forms/optioncolumn.h"
#include "numlib/specfunc.h"
#include "platform/numtext.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

bool readReal(const QString& text, double& v) {
    return parseNumber(text.trimmed().toStdString(), localeDecimalSeparator(), v);
}

}  // namespace

QString proportionreport(const QString& observed, const QString& size, const QString& hypothetical,
                         const NumFormat& fmt) {
    double ph, p0;
    bool okN = false;
    const int N = size.trimmed().toInt(&okN);
    if (!readReal(observed, ph)) return "Invalid value for observed proportion<br>";
    if (!readReal(hypothetical, p0)) return "Invalid value for hypothetical proportion<br>";
    if (!okN) return "Invalid value for sample size N<br>";
    if (ph < 0 || ph > 1) return "Invalid value for observed proportion<br>";
    if (p0 <= 0 || p0 >= 1) return "Invalid value for hypothetical proportion<br>";
    if (N < 2) return "Invalid value for sample size N<br>";

    // The count of successes; a half rounds to the even neighbour.
    const int x = static_cast<int>(std::nearbyint(ph * N));
    const double z = (ph - p0) / std::sqrt(p0 * (1 - p0) / N);
    const double p = erfcomp(std::fabs(z) / std::sqrt(2.0));
    const double half = 1.96 * std::sqrt(ph * (1 - ph) / N);
    double lo, hi;
    clopperpearson(x, N, lo, hi);

    const QString tab = "<ind x=\"170\">";
    auto f = [&](double v) { return fmt(v, 5); };
    auto f4 = [&](double v) { return fmt(v, 4); };
    QString r;
    r += "<b>Observed proportion:</b>" + tab + f(ph) + "<br>";
    r += "<b><i>N</i> </b>:" + tab + QString::number(N) + "<br>";
    r += "<b>95% conf. interval (exact):</b>" + tab + "(" + f4(lo) + " " + f4(hi) + ")<br>";
    r += "<b>95% conf. interval (normal):</b>" + tab + "(" + f4(ph - half) + " " + f4(ph + half) + ")<br><br>";
    r += "<b>Hypothetical proportion:</b>" + tab + f(p0) + "<br><br>";
    r += "<b><i>Z</i> </b>:" + tab + f(z) + "<br>";
    r += "<b><i>p</i> (same)</b>:" + tab + f(p) + "<br><br>";
    return r;
}

TproportionForm::TproportionForm(QWidget* owner)
    : TanalysisForm(owner, "Single proportion", "proportion.html", QSize(460, 280)) {
    auto* h = new QHBoxLayout;
    p_HTMLText = new TreportView;
    p_HTMLText->setObjectName("p_HTMLText");
    p_HTMLText->document()->setDocumentMargin(10);
    h->addWidget(p_HTMLText, 1);
    auto* panel = new Toptioncolumn(150);
    auto* v = panel->column();
    auto box = [&](const char* label, QLineEdit*& edit, const char* name, const QString& text) {
        v->addWidget(new QLabel(label));
        edit = new QLineEdit(text);
        edit->setObjectName(name);
        edit->setStyleSheet("QLineEdit { background: white; }");
        v->addWidget(edit);
    };
    box("Observed proportion:", obsEdit, "obsEdit", "0");
    box("Total sample size N:", nEdit, "nEdit", "0");
    // 0.5 in the locale's own number format.
    box("Hypothetical proportion:", hypEdit, "hypEdit", QString("0") + QChar(localeDecimalSeparator()) + "5");
    tcomputeButton = new QPushButton("Compute");
    tcomputeButton->setObjectName("tcomputeButton");
    v->addWidget(tcomputeButton);
    v->addStretch();
    h->addWidget(panel);
    contentLayout()->addLayout(h, 1);
    connect(tcomputeButton, &QPushButton::clicked, this, &TproportionForm::tcomputeButtonClick);
}

QWidget* TproportionForm::currentOutput() const { return p_HTMLText; }

void TproportionForm::execute() {
    show();
    p_HTMLText->setReport(QString());
}

void TproportionForm::tcomputeButtonClick() {
    p_HTMLText->setReport(proportionreport(obsEdit->text(), nEdit->text(), hypEdit->text(), resultformat()));
}

}  // namespace stelk
