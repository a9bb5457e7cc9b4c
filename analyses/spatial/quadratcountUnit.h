// Quadrat counts: Morisita's index of dispersion Id of the numbers of
// individuals counted in q quadrats (Morisita 1962), its F test against
// random placement, a permutation test that drops the individuals into
// the quadrats at random, the uniform and clumped indices and the
// standardized Morisita index of Smith-Gill (1975). The report is computed
// once, in the background, when the window opens.
#pragma once

#include <functional>
#include <vector>

#include "forms/timeseriesFrame.h"

namespace stelk {

class TreportView;

// ---- Compute half ---------------------------------------------------------------

struct QuadratCountResult {
    int q = 0;          // quadrats (values present)
    double N = 0;       // total count
    double Id = 0;      // Morisita index
    double F = 0;       // (Id (N - 1) + q - N) / (q - 1)
    double prandom = 0; // twice the smaller tail of F with q - 1 and 99999 degrees of freedom
    double ppermut = 0; // (count + 1) / 10000 of 9999 random placements
    double Mu = 0, Mc = 0;  // uniform and clumped indices
    double Ip = 0;      // standardized Morisita
};

// The largest total count the permutation test scatters (one individual at
// a time, its count an integer).
inline constexpr double maxindividuals = 1e12;

// The indices and the F test of the counts; refuses fewer than 3 values
// ("At least 3 values required"), counts whose total or sum of squares is
// not finite or whose total exceeds maxindividuals (toolargemessage), and a
// total below 2, for which Id is undefined ("The total count must be at
// least 2"). p (random) is twice the smaller tail of F(q - 1, 99999), each
// tail computed directly (incbetareg).
QuadratCountResult quadratindices(const std::vector<double>& counts);

// The permutation p value: in each of the replicates, Trunc(N) individuals
// are dropped one by one into quadrats chosen uniformly at random, and the
// replicate counts when |Id* - 1| > |Id - 1|; p = (count + 1) /
// (replicates + 1). The replicates run in batches spread over the worker
// pool, each batch from its own fast stream seeded by the run-time
// generator (rtlrandom.h), so the value differs from run to run as the
// run-time generator does. progress(percent) is called between batches,
// and progress(-1) from the workers between runs of 2^24 draws (a stop
// request throws there).
double quadratpermutation(int q, double N, double Id, int replicates, const std::function<void(int)>& progress);

// The seven report lines.
QString quadratcountreport(const QuadratCountResult& r);

// ---- Window half -------------------------------------------------------------------

class TquadratcountForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TquadratcountForm(QWidget* owner);
    void execute();

    TreportView* quadcount_HTMLText = nullptr;
    const QuadratCountResult& result() const { return res; }

private:
    QuadratCountResult res;
};

}  // namespace stelk
