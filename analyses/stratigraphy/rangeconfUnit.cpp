/*
 * Computes 80, 95 and 99 % confidence intervals for the ends of a fossil's stratigraphic range.
 * One tab works from the number of horizons and the two end dates, the other from the two
 * outermost dates at either end. A click passes the tab's texts to straussreport or solowreport,
 * which parse them and return HTML for the view; invalid input comes back as the report text
 * itself. The two calculations share the table of levels and the formatting, and no results are
 * kept between clicks.
 */
#include "analyses/stratigraphy/rangeconfUnit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

#include "numlib/bisection.h"
#include "platform/numtext.h"
#include "platform/reportview.h"

namespace stelk {

namespace {

// v may be used only after a true result; the callers leave v uninitialised beforehand.
bool readReal(const QString& text, double& v) { return parseNumber(text.trimmed().toStdString(), v); }

// levelnames and the search limits in straussreport follow the order of this array, so the three
// must be changed together.
const double levels[3] = {0.8, 0.95, 0.99};
const char* const levelnames[3] = {"80% conf: (", "95% conf: (", "99% conf: ("};

// Three lines "80% conf: (lo, hi)" ..., the last one ending with `last`.
QString intervals(const double lo[3], const double hi[3], const NumFormat& fmt, const QString& last) {
    // The closing bracket of the third line comes from last, which therefore has to begin with
    // ")".
    QString r;
    for (int i = 0; i < 3; ++i)
        r += levelnames[i] + fmt(lo[i], 5) + ", " + fmt(hi[i], 5) + (i == 2 ? last : QString(")<br>"));
    return r;
}

}  // namespace

namespace rangeconf {

// Confidence that both true ends lie within alpha times the observed range beyond the finds, less
// the wanted level C. At alpha = 0 it is -C, and for H > 1 it rises towards 1 - C, so there is one
// root. At H = 1 it stays at -C and has none.
double fx(double alpha, double H, double C) {
    return 1 - 2 * std::pow(1 + alpha, -(H - 1)) + std::pow(1 + 2 * alpha, -(H - 1)) - C;
}

double rtbis(double x1, double x2, double xacc, double H, double C) {
    // The qualifier is needed: inside this namespace a plain rtbis would name the function being
    // defined.
    return stelk::rtbis([H, C](double alpha) { return fx(alpha, H, C); }, x1, x2, xacc);
}

}  // namespace rangeconf

QString straussreport(const QString& horizons, const QString& oldest, const QString& youngest, const NumFormat& fmt) {
    bool okH = false;
    const int H = horizons.trimmed().toInt(&okH);
    double x1, x2;
    // H = 1 has to be refused, since the exponents below divide by H - 1.
    if (!okH || H <= 1) return "Invalid value for number of horizons<br>";
    if (!readReal(oldest, x1)) return "Invalid value for oldest occurrence date<br>";
    if (!readReal(youngest, x2)) return "Invalid value for youngest occurrence date<br>";
    // Signed on purpose of the formulas below: with ages before present, such as 10 for the oldest
    // and 4 for the youngest, r is -6 and the limits still move outwards, to above 10 and below 4.
    const double r = x2 - x1;
    double oldlo[3], oldhi[3], younglo[3], younghi[3], rangelo[3], rangehi[3];
    // Upper ends of the search for alpha, one per level. H = 2 needs the largest alpha, and there
    // fx is still just above 0 at these values (about 0.017 at 7), so the root is bracketed for
    // larger H too.
    const double upper[3] = {7, 29, 150};
    for (int i = 0; i < 3; ++i) {
        // One end taken alone has a closed form. With H = 5 and 95 % it is 20 to the power 1/4,
        // less 1, or about 1.115, so dates 0 and 1 put the oldest limit near -1.115.
        const double a = std::pow(1 - levels[i], -1.0 / (H - 1)) - 1;
        oldlo[i] = x1 - a * r;
        oldhi[i] = x1;
        younglo[i] = x2;
        younghi[i] = x2 + a * r;
        // For both ends together the equation is solved numerically. The result exceeds a, as both
        // ends must hold at once: about 1.46 for H = 5 at 95 %.
        const double alpha = rangeconf::rtbis(0, upper[i], 0.00005, H, levels[i]);
        rangelo[i] = x1 - alpha * r;
        rangehi[i] = x2 + alpha * r;
    }
    return "<b>Oldest occurrence</b><br>" + intervals(oldlo, oldhi, fmt, ")<br><br>") +
           "<b>Youngest occurrence</b><br>" + intervals(younglo, younghi, fmt, ")<br><br>") +
           "<b>Total range:</b><br>" + intervals(rangelo, rangehi, fmt, ")<br>");
}

// Uses just the gap between the two outermost dates at either end, so no horizon count is needed.
// Two equal dates give an interval of zero width.
QString solowreport(const QString& oldest, const QString& secondoldest, const QString& secondyoungest,
                    const QString& youngest, const NumFormat& fmt) {
    double x1, x2, y2, y1;
    if (!readReal(oldest, x1)) return "Invalid value for oldest occurrence date<br>";
    if (!readReal(secondoldest, x2)) return "Invalid value for second oldest occurrence date<br>";
    if (!readReal(secondyoungest, y2)) return "Invalid value for second youngest occurrence date<br>";
    if (!readReal(youngest, y1)) return "Invalid value for youngest occurrence date<br>";
    double oldlo[3], oldhi[3], younglo[3], younghi[3];
    for (int i = 0; i < 3; ++i) {
        // 1/(1 - C) - 1: 4, 19 and 99.
        const double k = std::round(1 / (1 - levels[i]) - 1);
        // The gap is signed, so the limit moves away from the second date. With dates 0 and 1 the
        // 95 % limit is 0 + 19 * (0 - 1) = -19; at the young end, 4 and 5 give 5 + 19 = 24.
        oldlo[i] = x1 + k * (x1 - x2);
        oldhi[i] = x1;
        younglo[i] = y1;
        younghi[i] = y1 + k * (y1 - y2);
    }
    return "<b>Oldest occurrence</b><br>" + intervals(oldlo, oldhi, fmt, ")<br><br>") +
           "<b>Youngest occurrence</b><br>" + intervals(younglo, younghi, fmt, ")<br>");
}

TrangeconfForm::TrangeconfForm(QWidget* owner)
    : TtabbedForm(owner, "Confidence interval on stratigraphic range", "rangeconf.html", QSize(377, 506)) {
    // edit points to the form's member that receives the new box, so one table sets label, object
    // name, starting text and member together.
    struct box {
        const char* label;
        const char* name;
        const char* text;
        QLineEdit** edit;
    };
    // A tab of labelled boxes, its Compute button and its report.
    auto page = [&](const char* name, const QString& caption, const std::vector<box>& boxes, const char* buttonname,
                    QPushButton** button, const char* viewname, TreportView** view) {
        auto* w = new QWidget;
        w->setObjectName(name);
        auto* v = new QVBoxLayout(w);
        for (const box& b : boxes) {
            v->addWidget(new QLabel(b.label));
            *b.edit = new QLineEdit(b.text);
            (*b.edit)->setObjectName(b.name);
            v->addWidget(*b.edit);
        }
        *button = new QPushButton("Compute");
        (*button)->setObjectName(buttonname);
        v->addWidget(*button);
        *view = new TreportView;
        (*view)->setObjectName(viewname);
        (*view)->setWordWrapMode(QTextOption::WordWrap);
        v->addWidget(*view, 1);
        addtab(w, caption, *view);
    };
    page("straussTabItem", "Strauss-Sadler",
         {{"Number of fossiliferous horizons:", "NEdit", "5", &NEdit},
          {"Oldest occurrence datum:", "x1Edit", "0", &x1Edit},
          {"Youngest occurrence datum:", "x2Edit", "1", &x2Edit}},
         "computeButton", &computeButton, "strauss_HTMLText", &strauss_HTMLText);
    page("solowTabItem", "Solow",
         {{"Oldest occurrence datum:", "sx1Edit", "0", &sx1Edit},
          {"Second oldest datum:", "sx2Edit", "1", &sx2Edit},
          {"Second youngest datum:", "sxnm1Edit", "4", &sxnm1Edit},
          {"Youngest occurrence datum:", "sxnEdit", "5", &sxnEdit}},
         "computeButton2", &computeButton2, "solow_HTMLText", &solow_HTMLText);
    // The buttons exist only once page has filled their members, so the connections follow both
    // calls.
    connect(computeButton, &QPushButton::clicked, this, &TrangeconfForm::computeButtonClick);
    connect(computeButton2, &QPushButton::clicked, this, &TrangeconfForm::computeButton2Click);
}

// Nothing is computed on opening; the reports wait for a Compute click.
void TrangeconfForm::execute() { show(); }

void TrangeconfForm::computeButtonClick() {
    strauss_HTMLText->setReport(straussreport(NEdit->text(), x1Edit->text(), x2Edit->text(), resultformat()));
}

void TrangeconfForm::computeButton2Click() {
    solow_HTMLText->setReport(
        solowreport(sx1Edit->text(), sx2Edit->text(), sxnm1Edit->text(), sxnEdit->text(), resultformat()));
}

}  // namespace stelk
