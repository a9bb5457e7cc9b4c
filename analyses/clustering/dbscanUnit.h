// DBSCAN clustering: rows with at least MinPts rows (themselves included)
// within Epsilon are core rows, clusters grow from core rows through their
// neighbourhoods, and rows reached by no cluster are noise. The sorted
// k-distance plot helps to choose Epsilon. The window suggests MinPts and
// Epsilon when it opens and clusters only on "Compute".
#pragma once

#include <functional>

#include "app/selection.h"
#include "forms/analysisForm.h"
#include "numlib/arrays.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QSpinBox;
class QTabWidget;
class QTableWidget;

namespace stelk {

class grpaintbox;

// The largest entry of rows 1..m and columns 1..m - 1 of a distance matrix
// (-2147483647 when there is none).
double largestdistance(const TarrayDD& dist, int m);

struct DbscanResult {
    TarrayI labels;  // 1..m: -1 noise, k > 0 cluster k
    int clusters = 0;
    int noise = 0;
    TarrayD kdist;  // 1..m: the k-distances, ascending
};

// Clusters the m rows of the distance matrix. Clusters are numbered in the
// order of their first core row; a border row within Epsilon of two
// clusters goes to the one that reaches it first. The k-distance of a row
// is its (minpts - 1)-th smallest entry, its own zero counted. progress,
// when given, hears -1 every few hundred rows read (a table of thousands
// of rows takes seconds) and may throw to stop.
DbscanResult dbscan(const TarrayDD& dist, int m, double eps, int minpts, const std::function<void(int)>& progress = {});

class TdbscanForm : public TanalysisForm {
    Q_OBJECT
public:
    explicit TdbscanForm(QWidget* owner);
    ~TdbscanForm() override;

    QTabWidget* TabControl1 = nullptr;
    QTableWidget* dbscanGrid = nullptr;
    QSpinBox* minptsNumber = nullptr;
    QDoubleSpinBox* epsilonNumberBox = nullptr;
    QComboBox* corrCombo = nullptr;
    QPushButton* computeButton = nullptr;
    QLabel* clustersLabel = nullptr;
    QLabel* noiseLabel = nullptr;
    grpaintbox* PaintBox1 = nullptr;
    QPushButton* graphsetButton = nullptr;

    void execute();
    // Suggests Epsilon: a tenth of the largest distance of the index, with
    // the bar and Stop.
    void suggestepsilon();
    // Clusters on the Compute button, with the bar and Stop.
    void compute();
    void fillgrid(const TarrayI& labels);
    // The k-distance plot; also the graph's re-plot callback.
    void columnsplot();

    TmyarrayP arr;
    int m = 0, n = 0, minPts = 0, c = 0;
    TarrayD kdistvec;

protected:
    QWidget* currentOutput() const override;

private:
    // The distance matrix of the chosen index in the background, then
    // use(matrix, progress) there; done() on the interface thread once both
    // ended. The matrix goes with the computation: an idle window holds
    // none. "Error in distance computation" after a failed matrix.
    void withmatrix(const std::function<void(const TarrayDD&, const BusyProgress&)>& use, std::function<void()> done);
};

}  // namespace stelk
