// One-way MANOVA: Wilks' lambda and the Pillai trace of the groups of the
// first group column, with their F approximations, and pairwise two-sample
// Hotelling tests on the pooled within-group covariance. A constraint count
// lowers the number of variables that the degrees of freedom count (for
// variables tied by linear constraints, such as percentages).
#pragma once

#include <vector>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QComboBox;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace stelk {

class TreportView;

// What the constraint count does not change: group means, the eigenvalues
// of W^(-1/2) B W^(-1/2) and the inverse pooled within-group covariance.
struct ManovaFit {
    int N = 0;  // rows
    int n = 0;  // variables
    int k = 0;  // groups
    TarrayI groups;   // 1..N: group code of every row
    TarrayI sizes;    // 1..k: rows per group
    TarrayDD Gmeans;  // k x n: group means
    TarrayD eval;     // 1..n: eigenvalues, descending, negative ones set to 0
    TarrayDD evec;    // their eigenvectors (columns)
    TarrayDD covWbak;  // n x n: inverse of the pooled covariance
    bool singularW = false;  // the pooled covariance could not be inverted
    bool failed = false;     // the eigenvalues sum to exactly 0 ("MANOVA failed")
};

// x: rows 1..N by variables 1..n; groups: codes 1..k, every row known;
// names: the variables' names for the messages. Throws StelkError "Each
// group must have more than one row", and "Zero within-group variance in
// column "name"" for a variable that is constant within every group (its
// within-group sum of squares below 1e-20 of its sum of squares, which
// allows for group means that round away from equal values): the
// within-group matrix is then singular and the variable would only be
// counted in the degrees of freedom.
ManovaFit manovafit(const TarrayDD& x, const TarrayI& groups, int k, const TStringList& names = {});

// The summary statistics for c constraints. Quantities without a value
// ("error", "Big") are flagged.
struct ManovaSummary {
    int p = 0;  // variables counted: n - c
    double L = 0, V = 0;
    double df1 = 0;
    double df2 = 0, F = 0, pW = 0;  // Wilks
    bool wilksok = false;           // F > 0: F and p exist
    double s2 = 0;                  // min(p, k - 1)
    double df2P = 0, FP = 0, pP = 0;  // Pillai
    bool pillaibig = false;           // V/s' >= 1: no F, p 0
    bool pillaidferror = false;       // df2' <= 0: no F and no p
    bool toomany = false;             // df2 < 1
};
ManovaSummary manovasummary(const ManovaFit& fit, int c);
QString manovareport(const ManovaSummary& s, const NumFormat& fmt);

// The pairwise Hotelling tests, k x k symmetric tables (diagonal unused);
// -1 in all three marks a pair that is not tested. sig: sequential
// Bonferroni flags, 0-based [a-1][b-1] for a > b, mirrored.
struct ManovaPairs {
    int K = 0;  // pairs
    TarrayDD hotparr, d2arr, t2arr;
    std::vector<std::vector<bool>> seqbonfsig;
};
ManovaPairs manovapairs(const ManovaFit& fit, int c);

enum class ManovaPairView : int { P = 0, SeqBonferroni, Bonferroni, Mahalanobis, T2 };
// The combo texts, in that order.
extern const char* const manovaPairCaptions[5];

class TmanovaForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TmanovaForm(QWidget* owner);
    ~TmanovaForm() override;

    QTabWidget* TabControl1 = nullptr;
    QWidget* TabItemSummary = nullptr;
    QWidget* TabItemPairwise = nullptr;
    TreportView* TMSFNCHTMLText1 = nullptr;
    QSpinBox* constraintSpin = nullptr;
    QComboBox* pairwiseCombo = nullptr;
    QTableWidget* pairGrid = nullptr;

    void execute();
    void compute_p();
    void fillstringgrid();
    // D2 and T2 of groups g1 and g2 (ma and mb rows).
    static void hotelling(const ManovaFit& fit, int g1, int g2, int ma, int mb, double& d2, double& t2);
    // The p value of that test with nn - c variables counted.
    static double hotelling_p(int ma, int mb, int nn, int c, double d2);

    TmyarrayP arr;
    int m = 0, n = 0;
    ManovaFit fit;
    ManovaPairs pairs;

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
