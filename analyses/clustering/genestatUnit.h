// Summary statistics of aligned nucleotide sequences (one per row, A = 1,
// T or U = 2, C = 3, G = 4, a missing cell a gap): length, polymorphic
// sites, mean base composition and gaps per sequence, and the means over
// pairs of sequences of the p distance, the Jukes-Cantor distance (Jukes &
// Cantor 1969) and the proportions of transitions and transversions.
//
// A pair is compared over the sites known in both; a pair without such a
// site has no distances and is left out of the means. A mean over no pair,
// a Jukes-Cantor distance that does not exist (p >= 0.75) and P/Q with Q = 0
// are undefined (MISSING).
#pragma once

#include <functional>

#include "forms/analysisForm.h"
#include "numlib/arrays.h"

namespace stelk {

struct GeneStats {
    int L = 0;              // sites
    int polymorphic = 0;    // sites where some sequence differs from the first (gaps count)
    double gap = 0, A = 0, T = 0, C = 0, G = 0;  // cells per sequence
    int pairs = 0;          // pairs with a common known site
    double p = MISSING;     // mean p distance
    double jc = MISSING;    // mean Jukes-Cantor distance
    double jcmax = MISSING; // largest Jukes-Cantor distance
    double P = MISSING;     // mean proportion of transitions
    double Q = MISSING;     // mean proportion of transversions
    double R = MISSING;     // P / Q
};

// The statistics of sequences arr[1..n][1..L]. The pairs are compared on
// every core; progress, when given, is called on the calling thread with the
// percentage of the pairs done after each batch of rows (it may throw to
// stop the computation).
GeneStats genestats(const TarrayDD& arr, int n, int L, const std::function<void(int percent)>& progress = {});

class TgenestatForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TgenestatForm(QWidget* owner);
    ~TgenestatForm() override;

    QTableWidget* statGrid = nullptr;

    void execute();

protected:
    QWidget* currentOutput() const override;
};

}  // namespace stelk
