// The principal coordinates window: the rows of the selection placed in a
// Euclidean space whose distances reproduce those of a chosen distance
// index, with the eigenvalues, a scatter plot of two coordinates and the
// coordinate table.
#pragma once

#include "forms/ordinationFrame.h"
#include "numlib/arrays.h"
#include "numlib/nlmessage.h"

class QComboBox;

namespace stelk {

class grpaintbox;
class TvirtualGrid;

// ---- Compute half ----------------------------------------------------------

// The exponent c of the list "c=1", "c=2", "c=4", "c=6".
double pcoexponent(int item);

struct PcoResult {
    TarrayD d;    // eigenvalues d[1..M], descending
    TarrayDD v;   // eigenvectors in columns: v[i][k] object i on axis k, for the K axes listed
    double S = 0; // sum of |d[k]| over all M eigenvalues
    int K = 0;    // axes listed in the summary: min(M, N)
    int P = 0;    // axes offered for plotting: leading d[k] >= 1e-30 among the K
};

// Principal coordinates of the distance matrix carr[1..M][1..M] with
// exponent c; N is the number of data columns (it bounds the axes listed).
// False when every eigenvalue is zero (S = 0): nothing to show.
bool computePco(const TarrayDD& carr, int M, int N, double c, PcoResult& result, const NlProgress& progress = {});

// How many matrices of (M + 1) x (M + 1) doubles the window holds at once
// beside the distances it computes: the distances of the results on view
// (its spanning tree reads them), and those of computePco: the
// double-centred matrix, the copy the eigenanalysis of more than 500 rows
// works on (the centred one stays for its fallback), the eigenvectors and
// the reflections' store (half a matrix, rounded up).
inline constexpr int pcoothers = 5;

// ---- Window half -------------------------------------------------------------

class TpcoForm : public TordinationForm {
    Q_OBJECT
public:
    explicit TpcoForm(QWidget* owner);
    ~TpcoForm() override;

    // Summary tab.
    QTableWidget* summaryGrid = nullptr;
    QComboBox* corrCombo = nullptr;
    QComboBox* exponentCombo = nullptr;
    QPushButton* recomputeButton = nullptr;
    // Scatter plot tab.
    grpaintbox* PaintBox1 = nullptr;
    QComboBox* pc1Combo = nullptr;
    QComboBox* pc2Combo = nullptr;
    QCheckBox* scaleCheck = nullptr;
    QPushButton* graphsetButton = nullptr;
    // Scores tab: a row per row of the selection, so a virtual grid.
    TvirtualGrid* scoreGrid = nullptr;

    void execute();
    // Computes in the background; the results are shown when complete.
    void recompute();
    void columnsplot();
    void fillscores();

    // The last results (read by the tests).
    const PcoResult& results() const { return res; }
    const TarrayDD& distances() const { return carr; }

private:
    void showresults();
    int M = 0, N = 0;
    TarrayDD carr;
    PcoResult res;
    bool computed = false;
};

}  // namespace stelk
