/*
 * Classifies each value of one series as at or below zero or above it, and judges randomness by
 * how often the class changes. runstest builds the class array, compares its run count with the
 * expectation by a normal approximation, then shuffles the same classes for a Monte Carlo p;
 * runsreport turns the result into markup. In the window, execute must fill vec and N before
 * compute does any work. compute runs the test in the background on copies, and the finished
 * result replaces the stored one and the report.
 */
#include "analyses/timeseries/runsUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "numlib/permutation.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/reportview.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

int countruns(const int* below, int n) {
    // The first value opens a run and each change of class opens another: classes 1 1 0 1 give 1 +
    // 2 = 3 runs. An empty series has none. Slot 0 is not read.
    int R = n > 0 ? 1 : 0;
    for (int i = 2; i <= n; ++i) R += below[i] != below[i - 1];
    return R;
}

RunsResult runstest(const TarrayD& vec, int N, RunsPreprocessing pre, int simulations,
                    const std::function<void(int percent)>& progress) {
    RunsResult r;
    // N values have N - 1 differences, which also keeps vec[i + 1] below within the series.
    const int n = pre == RunsPreprocessing::Differences ? N - 1 : N;
    r.n = n;
    // meanvec gets no count, so vec must hold exactly the N values behind its unused slot 0.
    const double mean = pre == RunsPreprocessing::Mean ? meanvec(vec) : 0.0;
    // Class 1: the value is at most 0.
    TarrayI below(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        const double x = pre == RunsPreprocessing::Differences ? vec[i + 1] - vec[i] : vec[i] - mean;
        below[i] = x <= 0 ? 1 : 0;
        r.N1 += below[i];
    }
    r.N2 = n - r.N1;
    r.R = countruns(below.data(), n);
    // Under randomness E = 1 + 2 N1 N2 / n. With N1 = N2 = 5, a = 50, E = 60 / 10 = 6 and V = 50 *
    // 40 / (100 * 9) = 2.22; 3 observed runs then give Z = -2.01.
    const double a = 2.0 * r.N1 * r.N2;
    r.E = (n + a) / n;
    r.V = a * (a - n) / (static_cast<double>(n) * n * (n - 1));
    // With one class empty a is 0 and so is V; Z and p then keep their MISSING defaults instead of
    // a division by zero.
    if (r.V > 0) {
        r.Z = (r.R - r.E) / std::sqrt(r.V);
        r.p = erfcomp(std::fabs(r.Z) / std::sqrt(2.0));
    }
    // The distance from E is taken without sign, so too few and too many runs both count as
    // extreme.
    const double observed = std::fabs(r.R - r.E);
    const double E = r.E;
    // E can stay fixed through the shuffles because they leave N1 and N2 unchanged. The percentage
    // is formed in long long, since 100 * i would overflow an int for large simulation counts.
    const long long count = permutationcount(
        simulations, observed, below, [n](TarrayI& l) { shufflelabels(l, n); },
        [n, E](const TarrayI& l) { return std::fabs(countruns(l.data(), n) - E); },
        PermutationPace{progress ? PermutationYield([&](int i) { progress(static_cast<int>(100LL * i / simulations)); })
                                 : PermutationYield(),
                        100});
    r.pmc = resamplingp(count, simulations);
    return r;
}

QString runsreport(const RunsResult& r) {
    auto num = [](double x) { return mainForm ? mainForm->myfloat(x, 5, 2) : QString::number(x, 'g', 5); };
    QString s;
    s += "<b><i>N</i><sub>1</sub>:</b><ind x=\"100\">" + QString::number(r.N1) + "<br>";
    s += "<b><i>N</i><sub>2</sub>:</b><ind x=\"100\">" + QString::number(r.N2) + "<br>";
    s += "<b>Runs:</b><ind x=\"100\">" + QString::number(r.R) + "<br>";
    s += "<b>Expected runs:</b><ind x=\"100\">" + num(r.E) + "<br>";
    // The same condition as in runstest, so the MISSING markers are not printed as numbers.
    if (r.V > 0) {
        s += "<b><i>Z</i></b><ind x=\"100\">" + num(r.Z) + "<br>";
        s += "<b><i>p</i>(random):</b><ind x=\"100\">" + num(r.p) + "<br>";
    } else {
        s += "<b><i>Z</i></b><ind x=\"100\">Undefined<br>";
        s += "<b><i>p</i>(random):</b><ind x=\"100\">Undefined<br>";
    }
    s += "<b>Monte Carlo <i>p</i>:</b><ind x=\"100\">" + num(r.pmc) + "<br>";
    return s;
}

// ---- Window half -------------------------------------------------------------------

TrunsForm::TrunsForm(QWidget* owner) : TtimeseriesForm(owner, "Runs test", "runstest.html", QSize(445, 284)) {
    setObjectName("runsForm");
    auto* row = new QHBoxLayout;
    TMSFNCHTMLText1 = named(new TreportView, "TMSFNCHTMLText1");
    TMSFNCHTMLText1->setReport("Computing ...");
    row->addWidget(TMSFNCHTMLText1, 1);
    auto* side = new QVBoxLayout;
    QGroupBox* group = addgroup(side, "Preprocessing", "preprocessingGroup");
    noneRadio = addradio(group, "None (binary data)", "noneRadio", true);
    meanRadio = addradio(group, "Runs about the mean", "meanRadio", false);
    diffRadio = addradio(group, "Runs up and down (on differences)", "diffRadio", false);
    side->addStretch();
    row->addLayout(side);
    contentLayout()->addLayout(row);
    setsingleoutput(TMSFNCHTMLText1);
    // Connected after the buttons have their initial state, so building the window starts no test.
    // A switch toggles two buttons, one off and one on; acting on the latter alone computes once.
    for (QRadioButton* b : {noneRadio, meanRadio, diffRadio})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on) compute();
        });
}

void TrunsForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    if (c.n < 10) return refuse(fresh, "At least 10 values required");
    // Missing values are squeezed out, so the values on both sides of a gap become neighbours and
    // can belong to one run.
    vec = TarrayD(static_cast<std::size_t>(c.n) + 1);
    N = 0;
    for (int i = 1; i <= c.nall; ++i)
        if (c.vec[i] != MISSING) vec[++N] = c.vec[i];
    adoptcolumns(std::move(fresh));
    compute();
    show();
}

void TrunsForm::compute() {
    // A radio button can be clicked before any series has been accepted.
    if (N < 10) return;
    const RunsPreprocessing pre = meanRadio->isChecked()   ? RunsPreprocessing::Mean
                                  : diffRadio->isChecked() ? RunsPreprocessing::Differences
                                                           : RunsPreprocessing::None;
    // The Monte Carlo p of a long series takes a while: it runs in the
    // background, the previous report shown until the new one is complete.
    auto out = std::make_shared<RunsResult>();
    // The task owns copies of the series and its length, so a later execute can replace the
    // members meanwhile. The result travels through the shared out and reaches res_ only in the
    // completion step.
    startbackground([out, v = vec, n = N, pre](const BusyProgress& progress) { *out = runstest(v, n, pre, 9999, progress); },
                    [this, out] {
                        res_ = *out;
                        TMSFNCHTMLText1->setReport(runsreport(res_));
                    },
                    {noneRadio, meanRadio, diffRadio});
}

}  // namespace stelk
