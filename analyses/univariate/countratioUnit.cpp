/*
 * Computes the ratio (a+c)/(b+c) of three counts with three confidence intervals and presents them
 * as a report. The form passes its three texts to countratioreport, which checks them before
 * calling countratio and formats what comes back. Two simulations feed the intervals: normal
 * deviates on arcsine-transformed shares, then resampled counts, which give both the percentile
 * and the simple interval.
 */
#include "analyses/univariate/countratioUnit.h"

#include <QTextDocument>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "numlib/arrays.h"
#include "numlib/random.h"
#include "numlib/vecstat.h"
#include "platform/reportview.h"

namespace stelk {

// Needs b + c > 0, which also makes N positive; countratioreport checks this first. Counts of 20,
// 30 and 50 give r = 70 / 80 = 0.875.
CountRatioResult countratio(long long a, long long b, long long c, int B) {
    CountRatioResult res;
    const long long N = a + b + c;
    const double dN = static_cast<double>(N);
    res.N = N;
    res.r = static_cast<double>(a + c) / static_cast<double>(b + c);
    const BootPositions pos = bootpositions(B);
    // One work array serves both simulations.
    TarrayD rep(B + 1);
    // The run draws one unbroken stretch of the shared stream.
    RandomStreamLock lock;

    // The arcsine of the square root of a share has a standard deviation of about sqrt(1 / (4N))
    // whatever the share is, so one h serves both. For N = 100 it is 0.05.
    const double ta = std::asin(std::sqrt(a / dN)), tc = std::asin(std::sqrt(c / dN));
    const double h = std::sqrt(1 / (4 * dN));
    for (int i = 1; i <= B; ++i) {
        const double z1 = normaldeviate(), z2 = normaldeviate();
        const double sa = std::sin(ta + h * z1), sc = std::sin(tc + h * z2);
        const double pa = sa * sa, pc = sc * sc;
        // In shares, b + c is 1 - pa, so b needs no draw of its own.
        rep[i] = (pa + pc) / (1 - pa);
    }
    // The positions refer to ascending order, so the sort must come before the limits are read.
    sortvec(B, rep);
    res.parlower = rep[pos.lower];
    res.parupper = rep[pos.upper];

    // pb is the share of b among the items that are not a. Counts 20, 30 and 50 give pa = 0.2 and
    // pb = 0.3 / 0.8 = 0.375, and two binomial draws then make one trinomial sample.
    const double pa = a / dN, pb = (b / dN) / (1 - pa);
    for (int i = 1; i <= B; ++i) {
        long long as, bs, cs;
        // A sample made up of a alone has a zero denominator and is drawn again.
        do {
            as = binomialdeviate(N, pa);
            bs = binomialdeviate(N - as, pb);
            cs = N - as - bs;
        } while (bs + cs == 0);
        rep[i] = static_cast<double>(as + cs) / static_cast<double>(bs + cs);
    }
    sortvec(B, rep);
    res.perclower = rep[pos.lower];
    res.percupper = rep[pos.upper];
    // The simple interval mirrors the percentile one about r: with r = 1, limits of 0.8 and 1.3
    // become 0.7 and 1.2. The percentile upper limit therefore sets the lower one here, which can
    // fall below zero.
    res.simplelower = 2 * res.r - res.percupper;
    res.simpleupper = 2 * res.r - res.perclower;
    return res;
}

QString countratioreport(const QString& atext, const QString& btext, const QString& ctext, const NumFormat& fmt) {
    long long v[3];
    const QString* texts[3] = {&atext, &btext, &ctext};
    const char* names[3] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        // Blank text, fractions and numbers beyond the int range all fail here, and the first bad
        // field ends the report. Sums of three such counts fit easily in long long.
        v[i] = texts[i]->trimmed().toInt(&ok);
        // A count below zero has no probability: refused like a text.
        if (!ok || v[i] < 0) return QString("Invalid value for ") + names[i] + "<br>";
    }
    if (v[1] + v[2] <= 0) return "b+c must be > 0<br>";
    const CountRatioResult r = countratio(v[0], v[1], v[2]);
    auto f = [&](double x) { return fmt(x, 5); };
    QString s;
    s += "<b><i>r</i> :</b><ind x=\"40\">" + f(r.r) + "<ind x=\"150\"><b><i>N</i> :</b><ind x=\"190\">" +
         QString::number(r.N) + "<br><br>";
    s += "<b>95% CI, parametric:</b><ind x=\"210\">" + f(r.parlower) + "; " + f(r.parupper) + "<br>";
    s += "<b>95% CI, bootstrap (simple):</b><ind x=\"210\">" + f(r.simplelower) + "; " + f(r.simpleupper) + "<br>";
    s += "<b>95% CI, bootstrap (percentile):</b><ind x=\"210\">" + f(r.perclower) + "; " + f(r.percupper) + "<br>";
    return s;
}

TcountratioForm::TcountratioForm(QWidget* owner)
    : TanalysisForm(owner, "Confidence interval on count ratio", "countratio.html", QSize(420, 300)) {
    contentLayout()->addWidget(new QLabel("Confidence interval for ratio (a+c)/(b+c)"));
    auto* boxes = new QGridLayout;
    auto box = [&](int col, const char* label, QLineEdit*& edit, const char* name) {
        boxes->addWidget(new QLabel(label), 0, col);
        edit = new QLineEdit("50");
        edit->setObjectName(name);
        edit->setStyleSheet("QLineEdit { background: white; }");
        boxes->addWidget(edit, 1, col);
    };
    box(0, "a:", aEdit, "aEdit");
    box(1, "b:", bEdit, "bEdit");
    box(2, "c:", cEdit, "cEdit");
    computeButton = new QPushButton("Compute");
    computeButton->setObjectName("computeButton");
    boxes->addWidget(computeButton, 1, 3);
    contentLayout()->addLayout(boxes);
    p_HTMLText = new TreportView;
    p_HTMLText->setObjectName("p_HTMLText");
    p_HTMLText->document()->setDocumentMargin(10);
    contentLayout()->addWidget(p_HTMLText, 1);
    connect(computeButton, &QPushButton::clicked, this, &TcountratioForm::computeButtonClick);
}

QWidget* TcountratioForm::currentOutput() const { return p_HTMLText; }

// The counts are typed into the window, so no data selection is fetched.
void TcountratioForm::execute() { show(); }

// Refusals come back as report text too, so they appear in place of the results.
void TcountratioForm::compute() {
    p_HTMLText->setReport(countratioreport(aEdit->text(), bEdit->text(), cEdit->text(), resultformat()));
}

}  // namespace stelk
