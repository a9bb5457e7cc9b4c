// The seriation window: a presence/absence matrix whose rows (and, without
// constraint, columns) are reordered by the mean position of their
// presences until the order is stable, with a concentration criterion of
// the result, a Monte Carlo comparison in constrained mode, the seriated
// matrix as black and white cells and its SVG picture.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QLabel;
class QRadioButton;

namespace stelk {

class TvirtualGrid;

// ---- Compute half ----------------------------------------------------------

// Presences are values > 0; zero, negative and missing values are absences.

// Ordering passes over data[1..M][1..N], repeated while a pass changes a
// value and fewer than 50 passes have run. Each pass sorts the rows by the
// mean column number of their presences (rows without any last) and, when
// unconstrained, then the columns by the mean row number of theirs. The
// name lists, when given, follow the rows and columns. pass(k), when given,
// is called before pass k (from 1); it may throw to abandon the ordering.
// Returns the number of passes run.
int aniteration(TarrayDD& data, bool unconstrained, std::vector<std::string>* rownames = nullptr,
                std::vector<std::string>* colnames = nullptr, const std::function<void(int pass)>& pass = {});

// 1 - A / T: T the summed ranges (first to last presence) of the rows, A the
// absences inside them; 0 when no row has a presence.
double seriationcriterion(const TarrayDD& data);

// Shuffles each row by N exchanges of two distinct random columns (the
// run-time library's generator); each row keeps its values.
void randomdata(TarrayDD& data);

struct SeriationResult {
    TarrayDD serdata;                  // the seriated observed matrix, each value truncated toward zero
    std::vector<std::string> rownames; // in the seriated order
    std::vector<std::string> colnames;
    int level = 0;                     // passes of the observed seriation
    double dcrit = 0;                  // criterion of the seriated observed data
    bool montecarlo = false;           // constrained: the comparison below was run
    TarrayD randomcrit;                // criteria of the 30 random matrices [1..30]
    double mean = 0, sd = 0, z = 0, p = 1;
};

// Number of random matrices of the Monte Carlo comparison.
inline constexpr int SERIATION_REPLICATES = 30;

// Seriates values[1..M][1..N] (missing values count as absences) and, when
// constrained, compares its criterion with 30 randomised matrices; each
// replicate shuffles the matrix the previous step left, starting from the
// seriated observed data. progress(percent), when given, is called before
// every ordering pass and every shuffle; it may throw to abandon the work.
SeriationResult computeSeriation(const TarrayDD& values, const std::vector<std::string>& rownames,
                                 const std::vector<std::string>& colnames, bool constrained,
                                 const std::function<void(int percent)>& progress = {});

// The SVG document of a seriated matrix (UTF-8 text, CR LF line ends): a
// lattice with one line per column and row, a 16 x 16 square on every
// crossing whose value is > 0, and the names along the top and the left.
std::string seriationsvg(const TarrayDD& serdata, const std::vector<std::string>& rownames,
                         const std::vector<std::string>& colnames);

// ---- Window half -------------------------------------------------------------

class TseriationForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TseriationForm(QWidget* owner);
    ~TseriationForm() override;

    QRadioButton* constrainedRadio = nullptr;
    QRadioButton* unconstrainedRadio = nullptr;
    QLabel* critLabel = nullptr;
    QLabel* meanLabel = nullptr;
    QLabel* stdLabel = nullptr;
    QLabel* zLabel = nullptr;
    QLabel* pLabel = nullptr;
    QPushButton* saveButton = nullptr;
    // One cell per value of the matrix: a virtual grid, which formats only
    // the cells it shows.
    TvirtualGrid* seriGrid = nullptr;

    void execute();
    // Seriates in the background with the bar and Stop; the grid and the
    // labels keep the previous result until the new one is complete.
    void compute();
    void saveButtonClick();
    // Copy: the seriated matrix as text.
    void copyButtonClick() override;

    // The fill a data cell gets over its text: black for a presence of at
    // least 1, white otherwise; 0 for header cells and cells outside the
    // matrix, which keep their usual look.
    unsigned cellfill(int col, int row) const;

    const Tmyarray* data() const { return arr.get(); }
    const SeriationResult& results() const { return res; }

protected:
    QWidget* currentOutput() const override;

private:
    void showresult();

    TmyarrayP arr;
    int M = 0, N = 0;
    SeriationResult res;
    bool computed = false;
    std::vector<QLabel*> montecarloLabels;
};

}  // namespace stelk
