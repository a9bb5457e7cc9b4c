// Taxonomic diversity and distinctness (Warwick & Clarke, Mar. Ecol. Prog.
// Ser. 129 (1995) 301; J. Appl. Ecol. 35 (1998) 532): the mean taxonomic
// path length between pairs of individuals of a sample, with (Delta) or
// without (Delta*) the pairs within one taxon. The taxonomy comes from the
// Group columns (lowest level first); the 95 % limits from random
// subsamples of the sample's size drawn from all samples pooled.
#pragma once

#include <functional>
#include <vector>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QTableWidget;

namespace stelk {

// omega[i][j]: the first level (1..levels) at which taxa i and j share a
// group code, levels + 1 when they share none. codes[l][i]: the code of taxon
// i at level l = 1..levels (missing codes compare equal to each other).
TarrayDD taxonomicdistances(const std::vector<TarrayI>& codes, int ntaxa);

struct DistinctnessSums {
    double A = 0, B = 0, C = 0;
};
// A = sum over pairs i > j of omega x_i x_j, B = sum of x_i x_j, C = sum of
// x_i (x_i - 1) / 2; missing values are left out.
DistinctnessSums distinctnesssums(const TarrayDD& omega, const TarrayD& x);

struct DistinctResult {
    bool present = false;  // B > 0: the sample has results
    double delta = 0, deltastar = 0;
    bool limits = false;   // some subsample had two taxa
    double deltalo = 0, deltahi = 0, starlo = 0, starhi = 0;
};

// The most individuals (whole counts of all samples together) the pool of
// the random subsamples may hold, and the refusal of more.
inline constexpr double DISTINCT_MAX_INDIVIDUALS = 1e8;
inline constexpr const char* distincttoomanymessage =
    "Too many individuals for the random subsamples: the counts of all samples together may add up to at most "
    "100,000,000";

// x: taxa in rows 1..ntaxa, samples in columns 1..nsamples; negative values
// count as 0. bootN subsamples per sample, drawn with uniformdeviate, one
// batch of the shared stream at a time. progress, when given, is told the
// share of subsamples drawn about every 20 ms; it may stop the computation
// by throwing. Throws StelkError (distincttoomanymessage) when the counts add
// up to more than DISTINCT_MAX_INDIVIDUALS.
std::vector<DistinctResult> computedistinctness(const TarrayDD& x, int ntaxa, int nsamples, const TarrayDD& omega,
                                                int bootN, const std::function<void(int)>& progress = {});

class TdistinctForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TdistinctForm(QWidget* owner);
    ~TdistinctForm() override;

    QTableWidget* distinctGrid = nullptr;

    void execute();
    // True when the table was filled (not stopped, not refused).
    bool compute();

private:
    TmyarrayP arr;
    int M = 0, N = 0, levels = 0;
    int bootN = 10000;
};

}  // namespace stelk
