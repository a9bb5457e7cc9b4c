// The frame of the point-pattern windows that compute in the background:
// Ripley's K, correlation length, the minimal spanning tree and the kernel
// density map. Each reads the points of two selected columns, shows a
// "Plot" tab with an options panel and a "Numbers" tab with one result
// grid, and starts its computation with Compute; the work runs as one
// background task (startbackground of the analysis frame) on copies of the
// points, the rectangle and the bins, and a finishing step on the interface
// thread shows the results. While it runs, Close and Compute are disabled,
// the progress bar moves, a second execute does nothing and the window
// refuses to close, unless the program ends: then the work stops at its next
// pattern or row and the window closes with the rest.
//
// The simulation windows compare their statistic with patterns of the same
// number of points placed at random in the points' bounding rectangle
// widened by 0.1 % (numlib/pointpattern.h). TdistributionForm is the frame
// of the two twins that count distances in bins and test their mean:
// correlation length and the spanning tree.
#pragma once

#include <QString>
#include <functional>

#include "app/selection.h"
#include "analyses/spatial/pointsForm.h"
#include "numlib/arrays.h"
#include "numlib/pointpattern.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableWidget;
class QVBoxLayout;

namespace stelk {

class grpaintbox;

// The refusal of a statistic over every pair of points for more points than
// it can compute with while the user waits.
inline QString toomanypoints(std::size_t points, int most) {
    return QStringLiteral("%1 points are too many to compute with: select at most %2 points").arg(points).arg(most);
}

class TpointpatternForm : public TpairsForm {
    Q_OBJECT
public:
    grpaintbox* PaintBox1 = nullptr;
    QTableWidget* TMSFNCGrid1 = nullptr;
    QPushButton* computeButton = nullptr;
    QPushButton* graphsetButton = nullptr;

    // The points: N complete pairs, x in vec1, y in vec2 (1..N), rows the
    // block row of each (its name, colour and groups).
    int N = 0;
    TarrayD vec1, vec2;
    TarrayI rows;
    // Extents of the points and the sampling rectangle (the bounding box
    // widened by 0.1 % on each axis) with its area.
    double rangex = 0, rangey = 0;
    PatternRect rect;
    double A = 0;
    // The most points of the windows whose statistic sums over every pair:
    // the observed pattern takes a fraction of a second, the random
    // patterns a minute or so on all cores.
    static constexpr int mostpairpoints = 10000;

protected:
    TpointpatternForm(QWidget* owner, const QString& caption, const QString& helppage, QSize bitmapsize,
                      int gridcolumnwidth);

    // execute's intake: the selection's complete pairs. With zeroarea the
    // rectangle must have an area ("Zero area" otherwise). Every refusal
    // shows its message and leaves the window's previous points and results
    // as they were. True when the new points replaced the old ones. A
    // statistic over every pair of points, computed again for hundreds of
    // random patterns, passes most: more points are refused at once with
    // their count and the limit.
    bool takepoints(bool zeroarea, int most = 0);

    // Starts the background work; controls besides Close stay disabled until
    // finish has run.
    void startwork(std::function<void(const Progress&)> work, std::function<void()> finish);

    // The options panel of the Plot tab; the window adds its controls, then
    // calls endpanel().
    QVBoxLayout* panel = nullptr;
    void endpanel();
    // The Compute button on the panel, running onclick.
    void addcomputebutton(std::function<void()> onclick);
};

// ---- Correlation length and spanning tree -----------------------------------------

// A statistic of the twins: counts of the pattern's distances in `bins`
// equal bins (counts[1..bins]) and their mean, for the diagonal D of the
// observed points' bounding box; bin centres into centres[1..bins] when
// given.
// Zeroes counts[1..bins] of distances binned over 0..top and writes the
// bin centres (j - 0.5) top / bins into centres when given.
void distancebins(int bins, double top, TarrayD& counts, TarrayD* centres);
// The bin of a distance whose position on the bins' scale is b = bins s /
// top: Trunc(b) + 1, and bins + 1 (no bin) from top on. b is tested before
// the cast, so that a distance that is not a finite number (a NaN cast to
// int is INT_MIN) never becomes an index far outside the counts.
inline int ratiobin(double b, int bins) { return b >= 0 && b < bins ? static_cast<int>(b) + 1 : bins + 1; }
inline int distancebin(double s, int bins, double top) { return ratiobin(bins * s / top, bins); }

using DistanceStatistic =
    std::function<double(const TarrayD& x, const TarrayD& y, int N, int bins, double D, TarrayD& counts, TarrayD* centres)>;

class TdistributionForm : public TpointpatternForm {
    Q_OBJECT
public:
    QCheckBox* confCheck = nullptr;
    QCheckBox* meanCheck = nullptr;
    QCheckBox* residCheck = nullptr;
    QLineEdit* binsEdit = nullptr;
    QLabel* distLabel = nullptr;
    QLabel* expLabel = nullptr;
    QLabel* pLabel = nullptr;

    // The bin count, the bin centres, the observed counts, their envelope
    // and mean over the random patterns (1..bins).
    int bins = 0;
    TarrayD dist, fd, fdlo, fdhi, fdmean;
    double sbar = 0;      // observed mean distance
    double csr_sbar = 0;  // expected mean distance: the mean of the patterns'
    double p = 1;         // the observed mean's two-sided p

    void execute();
    void compute();
    void columnsplot();
    void filltable();

protected:
    // symbol: "f" or "m", the letter of the table headers; defaultbins the
    // bin count that execute sets.
    TdistributionForm(QWidget* owner, const QString& caption, const QString& helppage, int gridcolumnwidth,
                      const QString& symbol, int defaultbins, DistanceStatistic statistic);

private:
    QString symbol_;
    int defaultbins_;
    DistanceStatistic statistic_;
};

}  // namespace stelk
