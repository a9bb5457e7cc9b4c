#include "analyses/timeseries/pointeventsUnit.h"

#include <algorithm>
#include <QVBoxLayout>
#include <cmath>
#include <memory>
#include <vector>

#include "analyses/timeseries/seriescheck.h"
#include "app/mainUnit.h"
#include "forms/analysiscommon.h"
#include "forms/optionpanel.h"
#include "numlib/nlmessage.h"
#include "numlib/random.h"
#include "numlib/specfunc.h"
#include "numlib/vecstat.h"
#include "platform/reportview.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

namespace {

// The M statistic of the sorted times t[0..N-1]: the mean over the N - 1
// waiting times of 1 - d / w for those shorter than w.
double mstatistic(const double* t, int N, double w) {
    double s = 0;
    for (int i = 1; i < N; ++i) {
        const double d = t[i] - t[i - 1];
        if (d < w) s += 1 - d / w;
    }
    return s / (N - 1);
}

// The Laplace statistic of the sorted times, measured from half a mean
// waiting time before the first event.
double ustatistic(const double* t, int N, double w, double T) {
    double s = 0;
    for (int i = 0; i < N; ++i) s += t[i] - t[0] + w / 2;
    return (s / N - T / 2) / (T * std::sqrt(1.0 / (12.0 * N)));
}

}  // namespace

PointEventsResult pointevents(const TarrayD& vec, int N, int simulations,
                              const std::function<void(int percent)>& progress) {
    if (N < 2) throw StelkError("At least two events required");
    if (!(vec[N] > vec[1])) throw StelkError("The event times must not all be equal");
    if (const char* refusal = spanrefusal(vec[1], vec[N])) throw StelkError(refusal);
    PointEventsResult r;
    const double* x = vec.data() + 1;
    r.w = (x[N - 1] - x[0]) / (N - 1);
    r.T = x[N - 1] - x[0] + r.w;
    r.M = mstatistic(x, N, r.w);
    r.EM = 1 / std::exp(1.0) - 0.189 / (N - 1);
    const double sM = 0.2427 / std::sqrt(N - 1.0);
    r.Z = (r.M - r.EM) / sM;
    r.pZ = erfcomp(std::fabs(r.Z) / std::sqrt(2.0));
    r.U = ustatistic(x, N, r.w, r.T);
    r.pU = erfcomp(std::fabs(r.U) / std::sqrt(2.0));

    long long countZ = 0, countU = 0;
    std::vector<double> y(static_cast<std::size_t>(N));
    for (int s = 0; s < simulations; ++s) {
        // After every process: one process of many events (a sort of
        // hundreds of thousands of times) is already a long step.
        if (progress) progress(static_cast<int>(100LL * s / simulations));
        {
            // One process's draws in one stretch of the shared stream.
            RandomStreamLock lock;
            lock.uniforms(y.data(), N);
        }
        for (double& v : y) v *= r.T;
        std::sort(y.begin(), y.end());
        if (std::fabs(r.Z) <= std::fabs((mstatistic(y.data(), N, r.w) - r.EM) / sM)) ++countZ;
        if (std::fabs(r.U) <= std::fabs(ustatistic(y.data(), N, r.w, r.T))) ++countU;
    }
    r.pZmc = resamplingp(countZ, simulations);
    r.pUmc = resamplingp(countU, simulations);
    return r;
}

QString pointeventsreport(const PointEventsResult& r) {
    auto num = [](double x) { return mainForm ? mainForm->myfloat(x, 5, 2) : QString::number(x, 'g', 5); };
    QString s;
    s += "<b>Density trend (Laplace test)</b><br><br><b><i>U</i>:</b><ind x=\"120\">" + num(r.U);
    s += "<ind x=\"200\"><b><i>p</i> (no trend):</b><ind x=\"320\">" + num(r.pU) + "<br>";
    s += "<ind x=\"200\"><b><i>p</i> Monte Carlo:</b><ind x=\"320\">" + num(r.pUmc) + "<br>";
    s += "<br><b>Exp test for Poisson process</b><br><br>";
    s += "<b>Mean waiting time:</b><ind x=\"120\">" + num(r.w) + "<br>";
    s += "<b><i>M</i> statistic:</b><ind x=\"120\">" + num(r.M) + "<br>";
    s += "<b>Expected <i>M</i>:</b><ind x=\"120\">" + num(r.EM) +
         "<ind x=\"200\"><b><i>p</i> (Poisson):</b><ind x=\"320\">" + num(r.pZ) + "<br>";
    s += "<b><i>Z</i>:</b><ind x=\"120\">" + num(r.Z) + "<ind x=\"200\"><b><i>p</i> Monte Carlo:</b><ind x=\"320\">" +
         num(r.pZmc) + "<br>";
    return s;
}

// ---- Window half -------------------------------------------------------------------

TpointeventsForm::TpointeventsForm(QWidget* owner)
    : TtimeseriesForm(owner, "Point events", "pointevents.html", QSize(419, 277)) {
    setObjectName("pointeventsForm");
    TMSFNCHTMLText1 = named(new TreportView, "TMSFNCHTMLText1");
    TMSFNCHTMLText1->setReport("Computing ...");
    contentLayout()->addWidget(TMSFNCHTMLText1);
    setsingleoutput(TMSFNCHTMLText1);
}

void TpointeventsForm::execute() {
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return;
    if (fresh->numcolumns != 1) return refuse(fresh, "One column must be selected");
    const Tcolumn& c = *fresh->columnlist[0];
    TarrayD events(static_cast<std::size_t>(c.n) + 1);
    int n = 0;
    for (int i = 1; i <= c.nall; ++i)
        if (c.vec[i] != MISSING) events[++n] = c.vec[i];
    sortvec(n, events);
    // One event, or events all at one time, have no waiting times to test.
    if (n < 2) return refuse(fresh, "At least two events required");
    if (!(events[n] > events[1])) return refuse(fresh, "The event times must not all be equal");
    if (const char* refusal = spanrefusal(events[1], events[n])) return refuse(fresh, refusal);
    vec = std::move(events);
    N = n;
    adoptcolumns(std::move(fresh));
    compute();
    show();
}

void TpointeventsForm::compute() {
    if (N < 2) return;
    // The simulated p of many events takes a while: it runs in the
    // background, the previous report shown until the new one is complete.
    auto out = std::make_shared<PointEventsResult>();
    startbackground([out, v = vec, n = N](const BusyProgress& progress) { *out = pointevents(v, n, 9999, progress); },
                    [this, out] {
                        res_ = *out;
                        TMSFNCHTMLText1->setReport(pointeventsreport(res_));
                    });
}

}  // namespace stelk
