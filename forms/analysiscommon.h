// What the analysis windows share: the result number format, the intake of
// samples, the resampling conventions, the sequential Bonferroni (Holm)
// flags and the layout of pairwise result grids, and the wording of Bayes
// factors.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "forms/valuerange.h"
#include "numlib/arrays.h"
#include <memory>
#include <string>
#include <vector>

class QTableWidget;

namespace stelk {

struct Tcolumn;
struct Tcolumns;

// Formats a result number: myfloat with the given precision, 2 exponent
// digits and the decimal mark of the settings, fixed when the window starts
// its computation (so a background task never reads the main window).
using NumFormat = std::function<QString(double value, int precision)>;
NumFormat resultformat();

// R^2 and the F ratio of a fit where they are undefined, as the fitting
// windows show them: all y equal leave no spread to explain (0/0), and a
// fit through every point with points to spare leaves none unexplained.
inline constexpr const char* naAllYEqual = "NA (all y equal)";
inline constexpr const char* naExactFit = "NA (exact fit)";

// A Monte Carlo or permutation p value: (c + 1) / (R + 1), c the replicates
// at least as extreme as the observed statistic.
inline double resamplingp(long long count, long long replicates) {
    return (static_cast<double>(count) + 1.0) / (static_cast<double>(replicates) + 1.0);
}

// The positions of the 2.5 % and 97.5 % bootstrap limits among B sorted
// replicates: Trunc((B + 1) 0.025) and Trunc((B + 1) 0.975), held within
// 1..B so that a small B never reads a replicate that does not exist.
struct BootPositions {
    int lower, upper;
};
BootPositions bootpositions(int B);

// Sequential Bonferroni on the lower triangle of a k x k table of p values
// (p[i][j] for i > j, 0-based): step s takes the smallest p not yet flagged
// (the first in a row-by-row scan on ties) and flags it while
// p < 0.05 / (m - s), m the number of pairs; it stops at the first failure.
// Returns the flags in the same layout.
std::vector<std::vector<bool>> holmflags(const std::vector<std::vector<double>>& p);
// The evidence a Bayes factor for unequal means gives, as the reports word
// it ("Strong evidence for unequal means").
QString bayesevidence(double bf);

// Reports a long loop's progress at a steady pace, whatever the size of
// one of its steps: tick(units) adds the work of a step (about one unit per
// value touched), and every `every` units the progress function is called
// with -1 (the bar stays where it is). There the window repaints and a Stop
// is honoured, within a fraction of a second. Without a progress function
// ticks cost nothing.
class Tworkticker {
public:
    explicit Tworkticker(const std::function<void(int)>& progress, double every = 2e6)
        : progress_(progress), every_(every) {}
    void tick(double units) {
        if (!progress_) return;
        done_ += units;
        if (done_ < every_) return;
        done_ = 0;
        progress_(-1);
    }

private:
    const std::function<void(int)>& progress_;
    double every_;
    double done_ = 0;
};

// The numerical library's progress (a fraction done) as a busy window's
// progress (a percentage): each call moves the bar, lets the window repaint
// and honours a Stop, which ends the routine by ComputationStopped.
inline std::function<bool(double)> nlprogress(const std::function<void(int)>& progress) {
    return [&progress](double fraction) {
        progress(fraction >= 0 && fraction <= 1 ? static_cast<int>(100 * fraction) : -1);
        return true;
    };
}

// Bonferroni-corrected p: p m, at most 1.
inline double bonferronip(double p, int m) { return p * m < 1 ? p * m : 1; }

// The samples of a selection as the windows that compare samples take
// them: several data columns, or one data column split by its group
// columns (one sample per group or pair of groups). False after the
// message ("No data selected", values out of the range `ends` names, or
// getcolumns' own), with nothing taken.
bool samplecolumns(std::unique_ptr<Tcolumns>& samples, Tmagnitudes ends = Tmagnitudes::Large);

// For the windows that fill missing cells with their column's mean: the
// refusal "No valid data in column <name>" for the first of columns
// 1..cols of arr without a known value among rows 1..rows (such a column
// has no mean to fill with), or an empty text. names holds the column
// names from column 1.
QString emptycolumnrefusal(const TarrayDD& arr, int rows, int cols, const std::vector<std::string>& names);

// The values of column col of c on the block rows 1..numrows of the
// selection (the rows that carry the names, symbols, colours and group
// codes), MISSING where the column has no entry. Columns whose first values
// stand on different sheet rows are so paired by sheet row, never by their
// positions within each column.
TarrayD rowaligned(const Tcolumns& c, const Tcolumn& col);

// Re-bases every numeric column of c onto the block rows (its values as
// rowaligned gives them, nall = numrows, firstrow the first block row), so
// that the windows that combine columns value by value take the values of
// one sheet row together. Text columns are left as they are.
void alignbyrow(Tcolumns& c);

// The pairs of a two-column selection as the fitting windows take them:
// exactly two columns of equal length, the sheet rows where both values are
// known, at least minpairs of them. False after the message ("Two columns
// not selected", "Column counts must be equal", values too large to compute
// with, "At least N value pairs must be given"), with nothing taken; else
// columns holds the selection.
bool xypairs(std::unique_ptr<Tcolumns>& columns, TarrayD& x, TarrayD& y, int minpairs);

// A pairwise grid: k + 1 rows and columns with the names in row 0 and
// column 0 and an empty diagonal; the caller fills both triangles.
void pairwisegrid(QTableWidget* grid, const QStringList& names);

// Names of the selection records (row or column names, symbols) as the
// graph's string lists.
QStringList qlist(const std::vector<std::string>& list);

}  // namespace stelk
