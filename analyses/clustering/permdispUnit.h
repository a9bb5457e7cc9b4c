// Test for equal multivariate dispersions (Anderson 2006, Biometrics
// 62:245): the rows are placed in principal coordinates of the chosen
// distance, each row's distance to its group centroid is taken, and these
// distances are compared between groups by a one-way ANOVA whose p comes
// from permuting the group labels; the same for every pair of groups.
// Computes on execute and Recompute.
#pragma once

#include "analyses/clustering/distancetestForm.h"

namespace stelk {

class grpaintbox;

struct PermdispInput : GroupedDistanceInput {
    int pg = 0;  // groups, coded 1..pg
};

struct PermdispResult {
    bool ok = false;          // false: zero within-group variance
    TarrayD z;                // 1..M: distance of each row to its group centroid
    int axes = 0;             // principal coordinates used
    double SSbetween = 0, SSwithin = 0, MSbetween = 0, MSwithin = 0, F = 0, p = 1;
    PairTable pairs;          // stat holds the pairwise F
};

// The dispersion values z of the rows (principal coordinates of the
// distance matrix D, by the ordinations' principalcoordinates, at most min(M, N) axes with eigenvalues >= 1e-30).
TarrayD centroiddistances(const TarrayDD& D, int M, int N, const TarrayI& groups, int pg, int& axes,
                          const PercentProgress& progress = {});
// F of a one-way ANOVA of z with the labels; groups of one row add 0.
double dispersionF(const TarrayD& z, const TarrayI& labels, int n, int k, double* ssb = nullptr,
                   double* ssw = nullptr);
// Throws StelkError("Error in distance computation") after a failing
// routine's own message.
PermdispResult permdisp(const PermdispInput& in, const PercentProgress& progress = {});
QString permdispreport(const PermdispResult& r, const PermdispInput& in, const NumFormat& fmt);

class TpermdispForm : public TgrouptestForm {
    Q_OBJECT
public:
    explicit TpermdispForm(QWidget* owner);
    ~TpermdispForm() override;

    grpaintbox* PaintBox1 = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    void compute();
    void columnsplot();

    const PermdispResult& result() const { return result_; }

protected:
    const PairTable& pairtable() const override { return result_.pairs; }

private:
    std::unique_ptr<PermdispInput> input_;
    PermdispResult result_;
};

}  // namespace stelk
