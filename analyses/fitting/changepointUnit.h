// The change-point window: points in the row order of one or more series
// where their levels change, all series sharing the points. The model is
// piecewise constant with Gaussian noise of one scale per series; change
// point configurations are sampled by a reversible-jump Markov chain Monte
// Carlo run (Green, Biometrika 82 (1995) 711) with four kinds of step (move
// a point, change a noise scale, add a point, remove one). Reported from
// the samples after a burn-in: how often each position carried a point,
// the average model of each series, the mean number of points and the
// log-likelihood history. Runs on the interface thread with a progress bar.
#pragma once

#include <functional>
#include <vector>

#include "forms/tabbedForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;

struct ChangepointOptions {
    int kmax = 10;        // most change points allowed
    int nsims = 100000;   // iterations of the chain
};
inline constexpr int changepointburnin = 20000;
inline constexpr int changepointthinning = 10;

struct ChangepointResult {
    int n = 0, p = 0;
    std::vector<long> histogram;  // 1..n-1 used: recorded samples with a point at b
    TarrayDD meanmodel;           // [series 1..p][row 1..n], standardised scale
    TarrayD colmeans, colstd;     // 1..p
    std::vector<double> history;  // the log-likelihood every 10 iterations
    long nupdated = 0;
    double avchp = 0;             // mean number of points over the recorded samples
};

// Missing values of each column filled (the numerical library's
// interpolatemissing: ends by the nearest value, gaps linearly).
void interimpute(TarrayDD& a, int rows, int cols);

// The run on the block a[1..n][1..p] (no missing values). Draws the start,
// the step choices, the acceptance thresholds and the uniform proposals
// from the run-time generator and the normal proposals and model levels
// from the library's shared stream. progress(i) every 1000 iterations (may
// be empty).
ChangepointResult computechangepoint(const TarrayDD& a, int n, int p, const ChangepointOptions& opt,
                                     const std::function<void(int i)>& progress);

// The helpers of the run, on the standardised data d (series c at
// c n + r, 0-based) and partitions b[0] = 0 < b[1] < ... < b[K+1] = n.
// Sorts a[0..np-1] and moves the distinct values to the front; their count.
int unique_uints(std::vector<int>& a, int np);
// The model levels of a partition: each segment's mean plus a normal
// deviate times its standard deviation over the square root of its length
// (a one-row segment has no deviation: not a number).
void update_model(const std::vector<int>& b, int K, int n, int p, const std::vector<double>& d,
                  std::vector<double>& m);
double log_likelihood(const std::vector<double>& d, const std::vector<double>& m, const std::vector<double>& s, int n,
                      int p);
// The density term of segment k of b in a birth or death step.
double lqxz(const std::vector<double>& d, const std::vector<int>& b, int k, int n, int p);

class TchangepointForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TchangepointForm(QWidget* owner);
    void execute();

    grpaintbox* PaintBox1 = nullptr;
    QSpinBox* npointsNumber = nullptr;
    QSpinBox* nsimNumber = nullptr;
    QPushButton* computeButton = nullptr;
    QLabel* nLabel = nullptr;
    QRadioButton* cpRadio = nullptr;
    QRadioButton* modelRadio = nullptr;
    QRadioButton* historyRadio = nullptr;
    QComboBox* varComboBox = nullptr;
    QCheckBox* flipCheck = nullptr;
    QCheckBox* xlabelsCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;

    void compute();
    void columnsplot();
    void filltable();

    const ChangepointResult* result() const { return computed ? &res_ : nullptr; }

private:
    ChangepointResult res_;
    bool computed = false;
};

}  // namespace stelk
