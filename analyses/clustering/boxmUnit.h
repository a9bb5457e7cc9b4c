// Box's M test for equal variance-covariance matrices of the groups of the
// first group column: M with its F approximation, and a Monte Carlo p value
// from random reassignments of the rows to the groups (group sizes kept).
#pragma once

#include <QStringList>
#include <functional>
#include <string>
#include <vector>

#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QProgressBar;

namespace stelk {

class TreportView;

// The statistic M for the rows 1..N of x (variables 1..p) in the groups
// 1..k of `groups` (rows with another code belong to no group). `tick` runs
// before every determinant. Fails (false) when a group's or the pooled
// covariance matrix has an all-zero row. signS: the sign of the pooled
// determinant (M has no value unless it is positive). suma, sumb (when
// given): the sums of 1/(n_g - 1) and 1/(n_g - 1)^2 over the groups with
// n_g > 1.
bool boxmstatistic(const TarrayDD& x, const TarrayI& groups, int k, double& M, int& signS, double* suma,
                   double* sumb, const std::function<void()>& tick);

// The refusal of a group with no more rows than the p variables (codes
// 1..k in groups[1..], names[code - 1] its label), or "": such a group's
// covariance matrix is singular, its determinant (nearly) zero, and M
// would compare nothing.
QString boxmsmallgroup(const TarrayI& groups, int k, int p, const std::vector<std::string>& names);

inline constexpr int BOXM_REPLICATES = 1999;

// Box's (1949) F approximation of M for p variables, k groups and N rows,
// suma and sumb the sums of 1/(n_g - 1) and 1/(n_g - 1)^2: df1, df2, F and
// its upper-tail p. Groups too small for the approximation leave its factor
// 1 - c1 - df1/df2 not positive: F and p are then not defined (defined
// false, F and p 0). An M of 0 gives F 0 and p 1.
struct BoxmF {
    double F = 0, df1 = 0, df2 = 0, p = 0;
    bool defined = true;
};
BoxmF boxmfapproximation(double M, int p, int k, double N, double suma, double sumb);

struct BoxmResult {
    QStringList messages;  // error dialogs, in the order they arise
    QString report;        // empty when the computation ended without one
    double M = 0, F = 0, df1 = 0, df2 = 0, p = 0;
    bool fdefined = true;     // F and p exist (see boxmfapproximation)
    bool montecarlo = false;  // all replicates succeeded
    double pmc = 0;
};

// The whole test on x and its group codes (1..k; the codes are shuffled in
// place by the Monte Carlo test, drawing from uniformdeviate).
BoxmResult computeboxm(const TarrayDD& x, TarrayI& groups, int k, const NumFormat& fmt,
                       const std::function<void()>& tick);

class TboxmForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TboxmForm(QWidget* owner);
    ~TboxmForm() override;

    TreportView* TMSFNCHTMLText = nullptr;
    QProgressBar* AniIndicator1 = nullptr;

    void execute();
    void compute();

    // The logarithm of the absolute determinant of the n x n matrix a
    // (overwritten by its LU factors, Crout with implicit partial pivoting;
    // a zero pivot counts as 1e-20), and in sign its sign. The logarithms of
    // the pivots are summed: the determinant itself of a covariance matrix
    // of a hundred variables or more is beyond the range of doubles. err = 1
    // and the result 0 when a row is all zero.
    static double logdet(TarrayDD& a, int n, int& err, int& sign);
    // Upper tail of the F distribution with dfn and dfd degrees of freedom
    // by the careful incomplete beta function (incbetareg), so that the
    // millions of degrees of freedom of many variables are answered too;
    // 0 for f <= 0. An infinite dfd gives the chi-square limit.
    static double cumf(double f, double dfn, double dfd);

    TmyarrayP arr;
    int n = 0, r = 0, g = 0;

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
