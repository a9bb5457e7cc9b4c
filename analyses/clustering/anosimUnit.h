// One-way analysis of similarities (Clarke 1993, Austral. J. Ecol. 18:117):
// the distances between rows are ranked, and R = (rB - rW) / (n(n - 1)/4)
// compares the mean rank between groups with the mean rank within groups.
// R is tested by permuting the group labels, overall and for every pair of
// groups; a box plot shows the ranks between groups and within each group.
// The test runs when Compute is pressed.
#pragma once

#include "analyses/clustering/distancetestForm.h"
#include "numlib/distsums.h"

class QCheckBox;
class QRadioButton;

namespace stelk {

class grpaintbox;

// The ANOSIM statistic of one ranked matrix (lower triangle) under one
// labelling: the pair counts and rank sum that stay fixed under
// permutation, and the mean ranks and R.
struct AnosimStat {
    int within = 0, between = 0;
    double ranksum = 0;
    double rW = 0, rB = 0, R = 0;
};
// Counts and statistic of the labels codes[1..n]. between = 0 leaves R NaN.
AnosimStat anosimstat(const TarrayDD& ranked, const TarrayI& codes, int n);
// R of a relabelling of the ranks' rows, reusing the counts and rank sum of
// `fixed`.
double anosimR(const LowerTriangle& ranks, const TarrayI& codes, const AnosimStat& fixed);

struct AnosimInput : GroupedDistanceInput {
    int ng = 0;           // groups, coded 1..ng
};

struct AnosimResult {
    TarrayDD ranked;      // the distances of all rows, lower triangle ranked
    AnosimStat stat;
    double p = 1;
    PairTable pairs;      // stat holds the pairwise R
    // The ranks of the pairs between groups ([0]) and within group k ([k]),
    // each in ascending order (1..count): what the box plot shows.
    std::vector<TarrayD> boxes;
};

// The boxes of a result (anosimboxes): the lower triangle of ranked, rows
// 1..n, split by the group codes 1..ng of the pair's rows and sorted.
std::vector<TarrayD> anosimboxes(const TarrayDD& ranked, const TarrayI& groups, int n, int ng);

// The overall test: ranked distances, R and its permutation p. Throws
// StelkError("Error in distance computation") when the index's routine
// failed (after its own message).
AnosimResult anosimoverall(const AnosimInput& in, const PercentProgress& progress = {});
// The pairwise tests into result.pairs; a pair whose distances fail ends
// them, leaving the later pairs untested.
void anosimpairs(const AnosimInput& in, AnosimResult& result, const PercentProgress& progress = {});
// The Summary report of the overall test.
QString anosimreport(const AnosimResult& r, int permutations, const NumFormat& fmt);

class TanosimForm : public TgrouptestForm {
    Q_OBJECT
public:
    explicit TanosimForm(QWidget* owner);
    ~TanosimForm() override;

    grpaintbox* PaintBox1 = nullptr;
    QCheckBox* outlierCheck = nullptr;
    QRadioButton* roundingRadio = nullptr;
    QRadioButton* interpRadio = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    // The permutations run with the bar and Stop; a stopped run leaves the
    // previous results.
    void compute();
    void columnsplot();

    const AnosimResult& result() const { return result_; }

protected:
    const PairTable& pairtable() const override { return result_.pairs; }

private:
    std::unique_ptr<AnosimInput> input_;
    AnosimResult result_;
};

}  // namespace stelk
