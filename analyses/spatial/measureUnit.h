// Measurement on images: the user opens a picture, clicks points on it and,
// with "Lines" on, a second click ends a line from each point whose
// direction (degrees anticlockwise from the picture's x axis) and length
// (picture pixels) are recorded. Coordinates are picture pixels, y upward
// from the bottom edge; there is no calibration and nothing is written into
// the sheet. Points already in the sheet can be loaded into the table.
#pragma once

#include <QImage>
#include <QPointF>
#include <vector>

#include "forms/tabbedForm.h"

class QCheckBox;
class QComboBox;
class QToolButton;

namespace stelk {

class TimageView;
class TvirtualGrid;

// ---- Compute half ---------------------------------------------------------------

struct MeasurePoint {
    double x = 0, y = 0;          // picture pixels, y upward
    double angle = MISSING;       // degrees, 0 <= angle < 360
    double length = MISSING;      // picture pixels
};

// The direction and length of a line from (x1, y1) to (x2, y2), both with
// y downward: angle anticlockwise from the x axis in [0, 360).
void measureline(double x1, double y1, double x2, double y2, double& angle, double& length);
// v rounded to one decimal, halves to even, with the locale's decimal mark.
QString measuretext(double v);

// ---- Window half -------------------------------------------------------------------

class TmeasureForm : public TtabbedForm {
    Q_OBJECT
public:
    explicit TmeasureForm(QWidget* owner);

    TimageView* ImageViewer1 = nullptr;
    QToolButton* openButton = nullptr;
    QToolButton* zoominButton = nullptr;
    QToolButton* zoomoutButton = nullptr;
    QComboBox* colorCombo = nullptr;
    QToolButton* helpToolButton = nullptr;
    TvirtualGrid* TMSFNCGrid1 = nullptr;
    QCheckBox* linesCheck = nullptr;
    QPushButton* insertButton = nullptr;
    QPushButton* deleteButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* copyallButton = nullptr;
    QPushButton* closeButton2 = nullptr;

    void execute();
    void updategrid();
    // Loads a picture; false (after "Could not open file") when it cannot.
    bool openpicture(const QString& file);
    // The viewer's mouse, in canvas coordinates.
    void mousedown(QPointF canvas);
    void mousemove(QPointF canvas);

    const std::vector<MeasurePoint>& points() const { return points_; }
    bool moving = false;

    // The grid row of the current point (-1 when none), and making a row
    // current.
    int selectedrow() const;
    void selectrow(int row);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void paintoverlay(QPainter& p);

    std::vector<MeasurePoint> points_;
    int moverow = 0;
    double downx = 0, downy = 0, movex = 0, movey = 0;
};

}  // namespace stelk
