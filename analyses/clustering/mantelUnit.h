// Mantel test (Mantel 1967, Cancer Res. 27:209): the correlation between two
// distance matrices computed from two blocks of rows of one selection (or,
// with a third block, the partial correlation given the third; Smouse et
// al. 1986, Syst. Zool. 35:627), tested one-tailed by permuting the objects
// of the first matrix. Computes when Compute is pressed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/analysisForm.h"
#include "forms/matrixroom.h"
#include "forms/multitest.h"

class QComboBox;
class QLabel;

namespace stelk {

// Standardises the P = n(n-1)/2 elements below the diagonal (mean 0,
// standard deviation 1 with divisor P - 1) and mirrors them above it.
void standardize(TarrayDD& c, int n);
// The Pearson correlation of two standardised matrices.
double matrixcorr(const TarrayDD& c1, const TarrayDD& c2, int n);

struct MantelBlock {
    TarrayDD data;  // n rows, `columns` columns
    int columns = 0;
    DistanceChoice dist;
};

struct MantelTestResult {
    double R = 0, p = 1;
};

// Blocks 1 and 2, and 3 when `third`. Throws StelkError("Error computing
// matrix k") after a failing routine's own message. progress(percent), when
// given, hears the share of the work done: of the distance matrices (the
// first third), between batches of permutations, and with -1 between
// stretches of rows within a pass over the matrices. Those of the rows may
// come from any of the threads that share the permutations, so it must be
// safe to call from any thread; it may throw to stop the test.
MantelTestResult manteltest(const MantelBlock& b1, const MantelBlock& b2, const MantelBlock* b3, int n,
                        int permutations, const std::function<void(int)>& progress = {});
QString mantelreport(const MantelTestResult& r, bool partial, int permutations, const NumFormat& fmt);

// What the test of `groups` blocks of n rows holds at once, before it
// allocates: each block's distance matrix (kept for the permutations), the
// work of the index making the last of them, and the square copy of every
// block read as a user-supplied matrix. indices: the blocks' indices (the
// default index for those not yet chosen).
PairMatrices mantelmatrices(int n, const std::vector<DistIndex>& indices, const std::vector<std::string>& datatypes);

class TmantelForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TmantelForm(QWidget* owner);
    ~TmantelForm() override;

    TreportView* TMSFNCHTMLText1 = nullptr;
    QComboBox* corrCombo1 = nullptr;
    QComboBox* corrCombo2 = nullptr;
    QLabel* Label2 = nullptr;
    QComboBox* corrCombo3 = nullptr;
    QSpinBox* nNumber = nullptr;
    QPushButton* recomputeButton = nullptr;

    void execute();
    void compute();
    // The number of columns a block of rows uses: the last column in which
    // one of its rows holds a known value.
    int findN(int startrow, int endrow) const;

    int M1 = 0, M2 = 0, M3 = 0, N1 = 0, N2 = 0, N3 = 0;

protected:
    QWidget* currentOutput() const override;

private:
    // Shared with the computation under way, which reads it in the
    // background.
    std::shared_ptr<const TarrayDD> arr_;
    int Ntotal_ = 0;
    std::vector<std::string> datatypes_;
};

}  // namespace stelk
