// The point events window: the values of one column as event times, tested
// for a trend in the density of events (Laplace test) and for Poisson
// waiting times (exp test), each with a normal approximation and a Monte
// Carlo p value from simulated Poisson processes. A report without tabs.
#pragma once

#include <functional>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

namespace stelk {

class TreportView;

// ---- Compute half ---------------------------------------------------------------

struct PointEventsResult {
    double w = 0;       // mean waiting time
    double T = 0;       // observation period
    double U = 0, pU = 0, pUmc = 0;              // Laplace test
    double M = 0, EM = 0, Z = 0, pZ = 0, pZmc = 0;  // exp test
};

// The tests on the sorted event times vec[1..N] (N >= 2, vec[N] > vec[1];
// StelkError otherwise), with `simulations` uniform Poisson processes of N
// events over the period drawn from the shared stream. progress(percent) (may
// be empty) comes before every process; it may stop the computation by
// throwing.
PointEventsResult pointevents(const TarrayD& vec, int N, int simulations = 9999,
                              const std::function<void(int percent)>& progress = {});
QString pointeventsreport(const PointEventsResult& r);

// ---- Window half -------------------------------------------------------------------

class TpointeventsForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TpointeventsForm(QWidget* owner);
    void execute();
    void compute();

    TreportView* TMSFNCHTMLText1 = nullptr;
    const PointEventsResult& result() const { return res_; }

private:
    TarrayD vec;
    int N = 0;
    PointEventsResult res_;
};

}  // namespace stelk
