// The correspondence analysis window: rows and columns of a table of
// non-negative counts placed in one low-dimensional space by a singular
// value decomposition of the table's standardized residuals, with the
// eigenvalues, the scores of rows and columns under a choice of biplot
// scaling, a scatter plot and a relay plot of the columns ordered along the
// first axis.
#pragma once

#include <functional>
#include <memory>

#include "forms/ordinationFrame.h"
#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

class QComboBox;

namespace stelk {

class Tcanvasscroll;
class grpaintbox;
class TvirtualGrid;
struct grcontext;

// ---- Compute half ----------------------------------------------------------

enum class CorrespondStatus {
    ok,
    negative,        // a negative value (masses and their roots undefined)
    allzero,         // "Matrix is all zero"
    zerorow,         // "Matrix contains all-zero rows"
    zerocolumn,      // "Matrix contains all-zero columns"
    svdfailed,       // the decomposition did not converge (svd showed why)
    noinertia,       // the table is the product of its margins: nothing to show
};

// The message of a refused table; empty for ok, svdfailed and noinertia.
QString correspondmessage(CorrespondStatus status);

struct CorrespondResult {
    int M = 0, N = 0;
    int it = 0;        // min(M, N); axes 1 .. it - 1 are reported
    TarrayDD F;        // row principal coordinates [row][axis], 1..M x 1..it
    TarrayDD G;        // column principal coordinates [column][axis], 1..N x 1..it
    TarrayD Dalpha;    // singular values, descending; eigenvalue k = Dalpha[k]^2
    double T = 0;      // total inertia over axes 1 .. it - 1
};

// Correspondence analysis of a[1..M][1..N] (M, N >= 1, no missing values).
// The checks run in the order of the statuses above; only `ok` fills result.
// progress is passed to the decomposition (it may let the event loop run).
CorrespondStatus computeCorrespondence(const TarrayDD& a, int M, int N, CorrespondResult& result,
                                       const NlProgress& progress = {});

// Scores of the chosen biplot scaling: scaling 0 "Row principal" (rows in
// principal, columns in standard coordinates), 1 "Column principal".
// Standard coordinates of an axis with zero singular value are undefined:
// MISSING.
double correspondrowscore(const CorrespondResult& r, int scaling, int i, int k);
double correspondcolscore(const CorrespondResult& r, int scaling, int j, int k);

// The relay plot's row positions: the axis-1 row scores rescaled to 1..100
// (inverted: 101 - index), then log10 when asked. Index i = 1..M.
TarrayD relayindex(const CorrespondResult& r, int scaling, bool invert, bool logrelay);
// Column order of the relay plot: column numbers sorted by their axis-1
// score, ascending.
TarrayD relayorder(const CorrespondResult& r, int scaling);

// The objects of the relay plot on g: for the p-th column of order (p from
// 1) a black line at p - 0.3 from 0 to the top of the relay axis (2 for
// log relay, else 100), and, unless the column is all zero, for each row i
// a blue dot at p - 0.3 + 0.75 a[i][col] / max and a blue line from it back
// to the column's line, both at height score[i]. tick, when given, is
// called before each column (it may throw to abandon the plot).
void relayobjects(grcontext& g, const TarrayDD& a, int M, int N, const TarrayD& order, const TarrayD& score,
                  bool logrelay, const std::function<void()>& tick = {});

// ---- Window half -------------------------------------------------------------

class TcorrespondForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TcorrespondForm(QWidget* owner);
    ~TcorrespondForm() override;

    // Summary tab.
    QTableWidget* summaryGrid = nullptr;
    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QComboBox* scaleCombo = nullptr;
    QCheckBox* rowsCheck = nullptr;
    QCheckBox* columnsCheck = nullptr;
    // "Labels", "Group labels", "Group legend", "Convex hulls (rows)" and
    // "95% ellipses (rows)" are the frame's labelsCheck, grouplabelsCheck,
    // grouplegendCheck, convexCheck and ellipseCheck.
    QPushButton* graphsetButton = nullptr;
    // Score tabs: a row per row or column of the table, so virtual grids.
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    TvirtualGrid* TMSFNCGrid2 = nullptr;
    // Relay plot tab.
    Tcanvasscroll* ScrollBox1 = nullptr;
    grpaintbox* PaintBox2 = nullptr;
    QCheckBox* invertCheck = nullptr;
    QCheckBox* logCheck = nullptr;
    QPushButton* graphsetButton2 = nullptr;

    void execute();
    void fillgrid();
    void columnsplot();
    void relayplot();
    void FormResize();

    // The last results (read by the tests).
    const CorrespondResult& results() const { return res; }
    bool iscomputed() const { return computed; }
    int errorflag() const { return err; }
    const TarrayD& relayscores() const { return sampscore; }
    const TarrayD& relaycolumns() const { return indx; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void compute(const TarrayDD& a);
    int scaling() const;
    // Starts the relay plot on its box: cleared, with its axes and scale
    // once there are results.
    grcontext& beginrelay(bool logrelay);

    int M = 0, N = 0, err = 0;
    CorrespondResult res;
    TarrayD indx, sampscore;
    bool computed = false;
    // What a large table's first plots take, made in the computation's busy
    // block: the score plot's row symbols and labels for the axes and
    // options it opens with, and the relay plot's copy of the table. The
    // next plot takes them (or makes its own where its options differ).
    struct Tmade;
    std::unique_ptr<Tmade> made_;
};

}  // namespace stelk
