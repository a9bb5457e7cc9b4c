// Diversity permutation test: eleven diversity indices of two samples
// (columns of counts, taxa in rows), each difference tested against 9999
// random two-column tables with the observed margins (every taxon's total
// and both sample sizes fixed), drawn by Patefield's algorithm from the
// platform's generator.
#pragma once

#include <array>
#include <functional>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QCheckBox;
class QTableWidget;

namespace stelk {

// The grid rows 1..11.
enum DivPermRow {
    dpTaxa = 1, dpIndividuals, dpDominance, dpShannon, dpEvenness, dpSimpson, dpMenhinick, dpMargalef,
    dpEquitability, dpFisher, dpBerger
};
extern const std::array<const char*, 12> divpermRowLabels;  // slot 0 empty

struct DivPermResult {
    // values[row][c] for samples c = 1, 2; MISSING where the cell stays empty:
    // where the sample leaves the index undefined (the unbiased D and 1 - D
    // for N = 1, Margalef for N < 2, equitability for S < 2, Fisher's alpha
    // for S >= N) and every row after a sample of no individuals.
    std::array<std::array<double, 3>, 12> values{};
    int S[3] = {0, 0, 0};
    long long N[3] = {0, 0, 0};
    bool complete = false;  // both samples had individuals: indices and test done
    int errorcode = 0;      // the random table routine's fault code, 0 when the test ran
    // p[row]; MISSING where the p cell stays empty: Individuals, and an index
    // that either sample leaves undefined. Replicates in which a column
    // leaves an index undefined are not counted in its p.
    std::array<double, 12> p{};
};

// x: rows 1..M, columns 1 and 2; missing and negative cells count as 0. A
// column of more than largestcounttotal individuals is refused (StelkError).
// progress(fraction) is called every 32 replicates (the window lets the
// event loop run there); the replicates draw from the platform's generator.
DivPermResult computedivperm(const TarrayDD& x, int M, bool unbiased, int rep,
                             const std::function<void(double)>& progress = {});

class TdivcompareForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TdivcompareForm(QWidget* owner);
    ~TdivcompareForm() override;

    QTableWidget* divpermGrid = nullptr;
    QCheckBox* unbiasCheck = nullptr;

    void execute();
    void compute();
    const DivPermResult& results() const { return res; }

private:
    TmyarrayP arr;
    int M = 0;
    DivPermResult res;
};

}  // namespace stelk
