// Individual rarefaction: for every sample (a column of abundance counts,
// taxa in rows) the expected number of taxa in a random subsample of n
// individuals drawn without replacement, with its conditional and
// unconditional standard deviations, and the expected exp(H) and 1/D of such
// subsamples, for n = 1, 1 + step, 1 + 2 step, ... up to the sample's total,
// and at the total itself where it falls between those sizes.
//
// Method: E(S_n) and the conditional variance by the hypergeometric
// formulas of Heck, van Belle & Simberloff (Ecology 56 (1975) 1459); the
// unconditional variance by the approximation of Colwell et al. (J. Plant
// Ecol. 5 (2012) 3), with the undetected taxa estimated by Chao's f0; the
// expected counts of taxa with r individuals in the subsample, E(f_r), from
// the hypergeometric law, which give the expected Shannon and Simpson values.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analyses/diversity/rarefactionFrame.h"
#include "forms/valuerange.h"
#include "graph/grcontext.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;

namespace stelk {

// ln(n! / (n - r)!), through loggamma2.
double LnPermute(int n, int r);
// ln C(n, k), through loggamma2.
double bico(double n, double k);

struct RarefactionResult {
    int step = 1;          // subsample size step
    int maxN = 0;          // the largest sample total
    int smallestindx = 0;  // the last point that every sample reaches
    // [point][sample], points 1 .. maxN div step (+ 1, see curvelens),
    // samples 1 .. M; a sample's entries beyond its own points stay 0.
    TarrayDD rfv, sdv, sdvopen, hrfv, drfv;
    TarrayI nv;       // [point]: the subsample size
    TarrayI veclens;  // [sample]: the number of points at the sizes nv
    // [sample]: the points of the sample's curve. A total that falls
    // between the sizes nv (any sample smaller than the step that the
    // largest sets) has one more point, at the total, in the row after
    // its last one: without it a sample of 150 among samples of tens of
    // thousands (step 100) ended at one specimen and one taxon, and one
    // smaller than the step had no point at all.
    TarrayI curvelens;
    TarrayI totals;  // [sample]: the sample's total
};

// The subsample size of a point of a sample's curve.
int rarefactsize(const RarefactionResult& r, int point, int sample);

// counts: taxa in rows 1..countsn, samples in columns 1..M. A count is the
// value truncated toward zero; missing and negative cells count 0.
// A sample of more than largestcounttotal individuals is refused with
// toolargetext: the curves take ln k! for every k up to its total.
// progress is called at a steady pace and may stop the computation.
RarefactionResult computerarefaction(const TarrayDD& counts, int countsn, int M, bool stepbyone,
                                     const std::function<void(int)>& progress = {});

// Why the table cannot be rarefied, or nothing: a sample of more than
// largestcounttotal individuals (toolargetext), or no specimen in any
// sample (no count of at least 1 after truncation).
std::string rarefactionrefusal(const TarrayDD& counts, int countsn, int M);

// The index choices, in the order of the index selector.
enum class RarefactIndex { Richness = 0, ShannonExp = 1, SimpsonInv = 2, ShannonH = 3 };
// The value a table cell and the plot show for a point of a sample.
double rarefactvalue(const RarefactionResult& r, RarefactIndex index, int point, int sample);

// The 95 % limits of E(S_n) that the plot draws at a point of a sample:
// E(S_n) -+ 1.96 sd (conditional or unconditional), kept to what a
// subsample of n specimens can hold.
std::pair<double, double> rarefactlimits(const RarefactionResult& r, int point, int sample, bool conditional);

// A confidence band as one Polygon in `layer`: along the lower limit from
// the first point to the last and back along the upper limit, stroke and
// fill in `colour`, translucent and without outline.
void addbandpolygon(grcontext& g, const std::vector<double>& x, const std::vector<double>& lower,
                    const std::vector<double>& upper, int layer, TColor colour);

class TrarefactForm : public TrarefactionFrame {
    Q_OBJECT
public:
    explicit TrarefactForm(QWidget* owner);
    ~TrarefactForm() override;

    QComboBox* sampleCombo = nullptr;
    QComboBox* indexCombo = nullptr;
    QComboBox* confCombo = nullptr;
    QCheckBox* oneNCheck = nullptr;
    QCheckBox* onestepCheck = nullptr;

    void execute();
    void compute() override;
    void columnsplot() override;
    void fillgrid() override;

    const RarefactionResult& results() const { return res; }

private:
    int countsn = 0;
    RarefactionResult res;
    // The curves are named in a column beside the plot, not at their ends;
    // the box keeps a least size that column, or the samples' names along
    // the foot of the smallest-N view, asked for.
    bool namedincolumn = false, leastkept = false;
};

}  // namespace stelk
