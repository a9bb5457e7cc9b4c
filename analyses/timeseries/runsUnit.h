// The runs test window: a series tested for randomness by its runs of
// values on the same side of zero, after an optional preprocessing (about
// the mean, or on the differences), with a normal approximation and a Monte
// Carlo p value. A report without tabs.
#pragma once

#include <functional>

#include "forms/timeseriesFrame.h"
#include "numlib/arrays.h"

class QRadioButton;

namespace stelk {

class TreportView;

// ---- Compute half ---------------------------------------------------------------

enum class RunsPreprocessing { None = 0, Mean, Differences };

struct RunsResult {
    int n = 0;           // values tested
    int N1 = 0, N2 = 0;  // values <= 0 and > 0
    int R = 0;           // runs
    double E = 0, V = 0; // expected runs and their variance
    double Z = MISSING, p = MISSING;  // undefined (MISSING) when V <= 0
    double pmc = 0;      // Monte Carlo p
};

// The runs of x[1..n] on either side of zero (0 counts with the negatives).
int countruns(const int* below, int n);

// The test on vec[1..N] after the preprocessing, with `simulations`
// arrangements of the observed classes (Fisher-Yates shuffles from the
// shared stream) for the Monte Carlo p: the share of arrangements whose runs
// lie at least as far from E as the observed ones, (count + 1) / (N + 1).
// Shuffling keeps N1 and N2, so the p is that of the test's own null
// hypothesis. progress(percent) (may be empty) comes every 100 arrangements,
// on the calling thread; it may stop the computation by throwing.
RunsResult runstest(const TarrayD& vec, int N, RunsPreprocessing pre, int simulations = 9999,
                    const std::function<void(int percent)>& progress = {});

// The report's markup.
QString runsreport(const RunsResult& r);

// ---- Window half -------------------------------------------------------------------

class TrunsForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TrunsForm(QWidget* owner);
    void execute();
    void compute();

    QRadioButton* noneRadio = nullptr;
    QRadioButton* meanRadio = nullptr;
    QRadioButton* diffRadio = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;

    const RunsResult& result() const { return res_; }

private:
    TarrayD vec;
    int N = 0;
    RunsResult res_;
};

}  // namespace stelk
