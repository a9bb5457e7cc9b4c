// One-way permutational multivariate analysis of variance (Anderson 2001,
// Austral Ecology 26:32): the squared distances between rows are split into
// total and within-group sums of squares, and the pseudo-F is tested by
// permuting the group labels, overall and for every pair of groups, with an
// optional repeated-measures design (labels move only within subjects). The
// test runs when Compute is pressed.
#pragma once

#include "analyses/clustering/distancetestForm.h"

class QCheckBox;

namespace stelk {

// The sums of squares of one matrix of squared distances (rows 1..m) under
// one labelling. ssbsub (repeated measures only): sst minus the squared
// distances between rows of one subject over k; the subject of position i
// is (i - 1) mod a.
struct PermanovaSS {
    double sst = 0, ssw = 0, ssbsub = 0;
};
PermanovaSS dostat(const TarrayDD& cmat, const TarrayI& group, const TarrayI& groupn, int m, bool repmeas,
                   int a, int k);

struct PermanovaInput : GroupedDistanceInput {
    int pg = 0;  // groups, coded 1..pg
    bool repmeas = false;
};

struct PermanovaResult {
    double sst = 0, ssw = 0, sse = 0, F = 0, p = 1;
    PairTable pairs;  // stat holds the pairwise F (NaN where ssw = 0)
};

// Throws StelkError with "Repeated measures requires equal N in each
// group", "Error in distance computation" or "Zero within-group sum of
// squares".
PermanovaResult permanovaoverall(const PermanovaInput& in, const PercentProgress& progress = {});
void permanovapairs(const PermanovaInput& in, PermanovaResult& result, const PercentProgress& progress = {});
QString permanovareport(const PermanovaResult& r, const PermanovaInput& in, const NumFormat& fmt);

class TpermanovaForm : public TgrouptestForm {
    Q_OBJECT
public:
    explicit TpermanovaForm(QWidget* owner);
    ~TpermanovaForm() override;

    QCheckBox* repmeasCheck = nullptr;

    void execute();
    void compute();

    const PermanovaResult& result() const { return result_; }

protected:
    const PairTable& pairtable() const override { return result_.pairs; }

private:
    std::unique_ptr<PermanovaInput> input_;
    PermanovaResult result_;
};

}  // namespace stelk
