#include "analyses/univariate/fandtUnit.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "numlib/twosample.h"
#include "platform/numtext.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

QString stop(int x) { return QString("<ind x=\"%1\">").arg(x); }

bool readReal(const QString& text, char mark, double& v) {
    return parseNumber(text.trimmed().toStdString(), mark, v);
}

// A sample size: a whole number written without a decimal mark. Sizes
// above a thousand million are refused so that sums of sizes and degrees
// of freedom stay within 32-bit integers.
bool readSize(const QString& text, int& n) {
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v > 1000000000LL || v < -1000000000LL) return false;
    n = static_cast<int>(v);
    return true;
}

}  // namespace

QString fandttests(const FandtInput& in, char decimalMark, const NumFormat& fmt) {
    double m1 = 0, v1 = 0, m2 = 0, v2 = 0;
    int n1 = 0, n2 = 0;
    if (!readReal(in.mean1, decimalMark, m1)) return "Invalid value for mean 1<br>";
    if (!readReal(in.var1, decimalMark, v1)) return "Invalid value for variance 1<br>";
    if (!readSize(in.n1, n1)) return "Invalid value for sample 1 size N<br>";
    if (!readReal(in.mean2, decimalMark, m2)) return "Invalid value for mean 2<br>";
    if (!readReal(in.var2, decimalMark, v2)) return "Invalid value for variance 2<br>";
    if (!readSize(in.n2, n2)) return "Invalid value for sample 2 size<br>";
    if (v1 <= 0 || v2 <= 0) return "Invalid value (negative or zero) for variance<br>";
    if (n1 < 2 || n2 < 2) return "Invalid value for sample size N<br>";

    double F = 0, pF = 0, t = 0, pt = 0, tw = 0, pw = 0, dfw = 0;
    int df1 = 0, df2 = 0;
    ftestvar(v1, v2, n1, n2, F, pF, df1, df2);
    ttestpooled(v1, v2, m1, m2, n1, n2, t, pt);
    ttestwelch(v1, v2, m1, m2, n1, n2, tw, pw, dfw);
    auto f = [&](double v) { return fmt(v, 5); };
    return "<b><i>F</i> :</b>" + stop(100) + f(F) + stop(200) + "<b><i>p</i> (same var.)</b>:" + stop(310) + f(pF) +
           "<br>" + "<b><i>t</i> :</b>" + stop(100) + f(t) + stop(200) + "<b><i>p</i> (same mean)</b>:" + stop(310) +
           f(pt) + "<br>" + "<b>Uneq. var. <i>t</i> :</b>" + stop(100) + f(tw) + stop(200) +
           "<b><i>p</i> (same mean)</b>:" + stop(310) + f(pw) + "<br>";
}

TfandtForm::TfandtForm(QWidget* owner)
    : TanalysisForm(owner, "F and t tests from entered parameters", "fandttest.html", QSize(388, 363)) {
    auto* boxes = new QWidget;
    auto* g = new QGridLayout(boxes);
    g->addWidget(new QLabel("Sample 1"), 0, 1);
    g->addWidget(new QLabel("Sample 2"), 0, 3);
    struct Row {
        const char* caption;
        QLineEdit** left;
        const char* leftName;
        QLineEdit** right;
        const char* rightName;
    };
    const Row rows[] = {{"Mean:", &mean1Edit, "mean1Edit", &mean2Edit, "mean2Edit"},
                        {"Variance:", &var1Edit, "var1Edit", &var2Edit, "var2Edit"},
                        {"N:", &N1Edit, "N1Edit", &N2Edit, "N2Edit"}};
    int line = 1;
    for (const Row& r : rows) {
        g->addWidget(new QLabel(r.caption), line, 0);
        *r.left = new QLineEdit;
        (*r.left)->setObjectName(r.leftName);
        g->addWidget(*r.left, line, 1);
        g->addWidget(new QLabel(r.caption), line, 2);
        *r.right = new QLineEdit;
        (*r.right)->setObjectName(r.rightName);
        g->addWidget(*r.right, line, 3);
        ++line;
    }
    contentLayout()->addWidget(boxes);
    contentLayout()->addStretch();

    p_HTMLText = new TreportView;
    p_HTMLText->setObjectName("p_HTMLText");
    p_HTMLText->setFixedHeight(84);
    contentLayout()->addWidget(p_HTMLText);

    computeButton = new QPushButton("Compute");
    computeButton->setObjectName("computeButton");
    contentLayout()->addWidget(computeButton);
    connect(computeButton, &QPushButton::clicked, this, &TfandtForm::computeButtonClick);
}

TfandtForm::~TfandtForm() = default;

QWidget* TfandtForm::currentOutput() const { return p_HTMLText; }

void TfandtForm::execute() { show(); }

void TfandtForm::computeButtonClick() {
    const FandtInput in{mean1Edit->text(), var1Edit->text(), N1Edit->text(),
                        mean2Edit->text(), var2Edit->text(), N2Edit->text()};
    p_HTMLText->setReport(fandttests(in, localeDecimalSeparator(), resultformat()));
}

}  // namespace stelk
