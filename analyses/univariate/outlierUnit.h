// Outlier tests of one normal sample: the Grubbs test and Dixon's Q test for
// the most extreme value, and the generalized extreme studentized deviate
// procedure for up to a fifth of the values.
#pragma once

#include <functional>
#include <vector>

#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QLabel;
class QTabWidget;
class QTableWidget;

namespace stelk {

class TvirtualGrid;

struct Tcolumns;
class TreportView;

// The sample: the values present in the column, in column order, each with
// its position in the column (1..nall), which gives its sheet row.
struct OutlierSample {
    std::vector<double> x;
    std::vector<int> pos;
};

// The Grubbs critical value of N values at significance p (two-sided):
// ((N - 1)/sqrt(N)) sqrt(t^2 / (N - 2 + t^2)), t the t quantile of p/(2N)
// with N - 2 degrees of freedom.
double grubbscritical(double p, int N);
// The p at which grubbscritical(p, N) = G, in closed form: 2N times the
// upper t tail at the t that gives G, at most 1 (the bound 2N P(T > t)
// exceeds 1 for small G). G at its largest, (N - 1)/sqrt(N), gives 0.
double grubbsp(double G, int N);

struct GrubbsResult {
    double G = 0;     // largest |x - mean| / s
    double p = 1;     // p of no outlier
    int suspect = 0;  // index into the sample's vectors
};
GrubbsResult grubbstest(const OutlierSample& s);

// Dixon's ratio of values sorted ascending (slots 1..N, 3 <= N <= 30), the
// end with the larger gap suspect (the high end on equal gaps); the ratio's
// label "(r10)", "(r11)", "(r21)" or "(r22)".
double dixonratio(const TarrayD& sorted, int N, bool& lowend);
const char* dixonlabel(int N);

struct DixonResult {
    double R = 0;
    double p = 1;
    int suspect = 0;  // index into the sample's vectors
};
// The ratio of the sample and its Monte Carlo p over simulated normal
// samples from the shared stream: (c + 1) / (samples + 1), c the samples
// whose ratio reaches R, after discarding `burnin` deviates.
DixonResult dixontest(const OutlierSample& s, int samples = 199999, int burnin = 99999);

// One step of the generalized extreme studentized deviate procedure.
struct GesdStep {
    int index = 0;  // the removed value, an index into the sample's vectors
    double R = 0, Rcrit = 0;
    bool significant = false;  // R > Rcrit
    bool outlier = false;      // at or before the last significant step
};
// max(1, N div 5) steps at significance 0.05.
std::vector<GesdStep> gesdsteps(const OutlierSample& s);

// The single-outlier report (Grubbs, then Dixon for N <= 30); rowname(i)
// names the sheet row of sample index i.
QString outlierreport(const OutlierSample& s, const std::function<QString(int)>& rowname, const NumFormat& fmt);

class ToutlierForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit ToutlierForm(QWidget* owner);
    ~ToutlierForm() override;

    QTabWidget* TabControl1 = nullptr;
    TreportView* outlier_HTMLText = nullptr;
    QLabel* Label1 = nullptr;
    // One row per step, a fifth of the values: formatted as shown, so a
    // column of hundreds of thousands of values fills it at once.
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    void execute();
    void computeone();
    void computemultiple();

protected:
    QWidget* currentOutput() const override;

private:
    QString rowname(int index) const;
    std::unique_ptr<Tcolumns> columns;
    OutlierSample sample;
    int N = 0;
};

}  // namespace stelk
