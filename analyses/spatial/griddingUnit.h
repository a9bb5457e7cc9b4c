// The gridding window: three columns x, y, z are detrended and their
// semivariogram binned when the window opens; Compute interpolates the
// residuals onto a grid (griddingCompute.h), adds the trend back, and shows
// the grid as a colour map with optional contours and points, as a table,
// and with the jackknife's table when asked. The pairs of the points are
// binned for the semivariogram without a table of them, with the bar and
// Stop; Compute runs in the background, with the bar and Stop, after a
// check that the system of its method fits in memory; a stop leaves the
// last results.
#pragma once

#include "analyses/spatial/griddingCompute.h"
#include "forms/semivariogramTab.h"
#include "forms/tabbedForm.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QRadioButton;
class QSpinBox;

namespace stelk {

class TvirtualGrid;
class grpaintbox;

class TgriddingForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TgriddingForm(QWidget* owner);

    // "Settings".
    QRadioButton* inverseRadio = nullptr;
    QRadioButton* splineRadio = nullptr;
    QRadioButton* multiRadio = nullptr;
    QRadioButton* krigingRadio = nullptr;
    QSpinBox* nnNumber = nullptr;
    QCheckBox* crossvalCheck = nullptr;
    QSpinBox* columnNumber = nullptr;
    QSpinBox* rowNumber = nullptr;
    QPushButton* computeButton = nullptr;
    // "Semivariogram".
    TsemivariogramTab* semitab = nullptr;
    // "Plot".
    grpaintbox* PaintBox2 = nullptr;
    QCheckBox* dataCheck = nullptr;
    QCheckBox* labelsCheck = nullptr;
    QCheckBox* contourCheck = nullptr;
    QCheckBox* convexCheck = nullptr;
    QGroupBox* plotGroupBox = nullptr;
    QRadioButton* valuesRadio = nullptr;
    QRadioButton* stdRadio = nullptr;
    QPushButton* graphsetButton2 = nullptr;
    // "Numbers" and "Cross validation".
    TvirtualGrid* numbersGrid = nullptr;
    QLabel* mseLabel = nullptr;
    TvirtualGrid* crossvalGrid = nullptr;

    void execute();
    void compute();
    // The refusal of a Compute by method whose system does not fit in
    // memory (forms/matrixroom.h); empty when it fits.
    QString roomrefusal(GridMethod method) const;
    void columnsplot();
    void fillnumbers();
    void fillcrossval();

    // What the tabs show (read by the tests).
    const GridPoints& points() const { return pts; }
    const GriddingResult& result() const { return res; }
    const TarrayD& convexx() const { return hullx; }
    const TarrayD& convexy() const { return hully; }
    bool computed = false;

private:
    GridMethod method() const;
    // The grid the map shows: the values, or the kriging standard errors.
    const TarrayDD& shown() const;
    bool outsidehull(double x, double y) const;

    GridPoints pts;
    GriddingResult res;
    TarrayD hullx, hully;
};

}  // namespace stelk
