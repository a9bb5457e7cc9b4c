// The two-block partial least squares window: the selected columns split
// into a first block of p1 columns and a second of the rest, pairs of axes
// of maximal covariance between the blocks from the singular value
// decomposition of their cross-covariance (or cross-correlation) matrix,
// with a permutation test per axis, scores, loadings, a score scatter plot
// and a loadings bar plot.
#pragma once

#include <functional>

#include "forms/ordinationFrame.h"
#include "numlib/arrays.h"

class QComboBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

class grpaintbox;
class TvirtualGrid;

// ---- Compute half ----------------------------------------------------------

// R12[i][j] = sum_k arr[permvec[k]][i] * arr[k][p1 + j] / (M - 1): block 1
// read in the order permvec, block 2 in the rows' own order. M and N come
// from arr's size; R12 is resized to p1 x (N - p1).
void PLScovar(const TarrayDD& arr, TarrayDD& R12, int p1, const TarrayI& permvec);

struct PlsOptions {
    bool correlation = false;  // standardise the columns ("Correlation")
    int nperm = 99;            // permutations; 0 skips the test
};

enum class PlsStatus { Ok, ZeroVariance, SvdFailed };

struct PlsResult {
    int M = 0, N = 0, p1 = 0, p2 = 0;
    int pmin = 0;        // axes: min(p1, p2)
    TarrayDD arr;        // [1..M][1..N] centred (and standardised) data
    TarrayD sd;          // [1..N] standard deviations of the centred columns
    TarrayDD R12;        // [1..p1][1..p2] cross-covariance or -correlation
    TarrayDD F1;         // [1..p1][1..p2] block-1 loadings, one axis per column
    TarrayDD F2;         // [1..p2][1..p2] block-2 loadings
    TarrayD D;           // [1..p2] singular values, descending
    double sumD = 0;     // sum of D[k]^2 over the pmin axes
    bool tested = false; // a permutation test was run
    TarrayD p;           // [1..pmin] permutation p values
    double sqcovar = 0;  // "Squared covar %"
    TarrayDD distmat;    // [1..M][1..M] Euclidean distances over all N columns

    double score1(int r, int k) const;  // block-1 score of row r on axis k
    double score2(int r, int k) const;  // block-2 score
};

// The analysis of data[1..M][1..N] (no missing values) with the first p1
// columns as block 1. The permutation test draws from the shared uniform
// stream. A failed decomposition has shown its own message. progress(percent),
// when given, is called before each permutation (progress(-1) before the
// distances of the rows); it may throw to abandon the computation.
PlsStatus computePls(const TarrayDD& data, int M, int N, int p1, const PlsOptions& options, PlsResult& result,
                     const std::function<void(int percent)>& progress = {});

// ---- Window half -------------------------------------------------------------

class TplsForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TplsForm(QWidget* owner);
    ~TplsForm() override;

    // Summary tab.
    QTableWidget* summaryGrid = nullptr;
    QComboBox* matrixCombo = nullptr;
    QSpinBox* permNumber = nullptr;
    QPushButton* recomputeButton = nullptr;
    QLabel* sqcovarLabel = nullptr;
    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* xaxisCombo = nullptr;
    QComboBox* xblockCombo = nullptr;
    QComboBox* yaxisCombo = nullptr;
    QComboBox* yblockCombo = nullptr;
    QCheckBox* biplotCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Scores tab: a row per row of the selection, so a virtual grid.
    TvirtualGrid* scoreGrid = nullptr;
    // Loadings plot tab.
    grpaintbox* PaintBox2 = nullptr;
    QRadioButton* block1Radio = nullptr;
    QRadioButton* block2Radio = nullptr;
    QComboBox* axisCombo = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // Loadings tab.
    QTableWidget* loadGrid = nullptr;

    void execute();
    // Computes in the background with the bar and Stop; the window shows
    // its previous results until the new ones are complete.
    void compute();
    void columnsplot();
    void columnsplot2();
    void fillscores();
    void filloadings();

    // The results shown (read by the tests).
    const PlsResult& results() const { return res; }
    bool iscomputed() const { return computed; }

private:
    // newselection: the axis lists are filled for the new results.
    void startcompute(bool newselection);
    void showresults(bool newselection);
    int p1 = 0, p2 = 0, M = 0, N = 0;
    PlsResult res;
    bool computed = false;
};

}  // namespace stelk
