// The Markov chain window: the selected columns as sequences of states (each
// distinct value a state), the counts of transitions between consecutive
// states, and a chi-square test against transitions that do not depend on
// the present state, optionally for the embedded chain without repeats.
// One grid without tabs.
#pragma once

#include <vector>

#include "forms/timeseriesFrame.h"
#include "forms/virtualGrid.h"
#include "numlib/arrays.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

struct MarkovCounts {
    std::vector<double> states;  // the distinct present values, ascending
    TarrayDD obsfreq;            // [i][j]: steps from state i to state j
    TarrayDD obsprob;            // obsfreq[i][j] / obsrowtots[i]
    TarrayD obsrowtots;          // steps out of each state
    double obsgrandtot = 0;
    int nsyms() const { return static_cast<int>(states.size()); }
};

// The states and transitions of the columns, each column on its own (a step
// never joins two columns; a missing cell is skipped, so its neighbours are
// consecutive). StelkError "Found states without successors - exiting" when
// a state has no step out of it.
MarkovCounts markovcounts(const Tcolumns& columns);

struct MarkovTest {
    TarrayDD expfreq, expprob;
    double chi2 = 0;
    double df = 0;
    double p = MISSING;  // undefined (MISSING) for df <= 0
};

// Expected matrices and the chi-square test; embedded leaves out steps from
// a state to itself and finds the expected diagonal iteratively.
MarkovTest markovtest(const MarkovCounts& c, bool embedded);

// ---- Window half -------------------------------------------------------------------

class TmarkovForm : public TtimeseriesForm {
    Q_OBJECT
public:
    explicit TmarkovForm(QWidget* owner);
    void execute();
    void compute();
    void fillgrid();

    QComboBox* matrixCombo = nullptr;
    QCheckBox* embedCheck = nullptr;
    QLabel* chi2Label = nullptr;
    QLabel* pLabel = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;

    const MarkovCounts& counts() const { return counts_; }
    const MarkovTest& test() const { return test_; }

private:
    MarkovCounts counts_;
    MarkovTest test_;
};

}  // namespace stelk
