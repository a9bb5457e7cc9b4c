/*
 * Lets the user mark points on a picture and measure lines from them, keeping the result in
 * points_, which the grid and the overlay both read. The first click stores or replaces a point at
 * the selected grid row and, with lines switched on, sets moving. Mouse movement then drags a
 * provisional line, and the second click writes its angle and length into that point. Stored
 * points have y upward from the bottom edge, while the viewer works with y downward, so y is
 * flipped on the way in and again when painting. Code that changes points_ calls updategrid
 * afterwards, because the grid's row count is fixed there, and asks the viewport to repaint.
 */
#include "analyses/spatial/measureUnit.h"

#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <cfenv>
#include <cmath>

#include "app/output.h"
#include "forms/virtualGrid.h"
#include "graph/grlines.h"
#include "numlib/circular.h"
#include "platform/dialogs.h"
#include "platform/imageview.h"
#include "platform/numtext.h"

namespace stelk {

// ---- Compute half ---------------------------------------------------------------

void measureline(double x1, double y1, double x2, double y2, double& angle, double& length) {
    // The y difference is negated because y runs downward here. From (10, 50) to (10, 20) it
    // becomes 30, so atan2(30, 0) gives 90 degrees, straight up. A line straight down gives -90,
    // which wraps to 270.
    angle = wrapangle(std::atan2(-(y2 - y1), x2 - x1) * 180 / 3.14159265358979323846, 0.0, 360.0);
    length = std::hypot(x2 - x1, y2 - y1);
}

QString measuretext(double v) {
    // nearbyint rounds halves to even in the default rounding mode.
    const double r = std::nearbyint(v * 10) / 10;
    // QString::number writes a point whatever the locale, so the mark is replaced afterwards. The
    // value is already rounded: 0.25 becomes 2.5, then 2, and shows as 0.2, while 0.75 becomes
    // 7.5, then 8, and shows as 0.8.
    QString s = QString::number(r, 'f', 1);
    s.replace('.', QChar(localeDecimalSeparator()));
    return s;
}

// ---- Window half -------------------------------------------------------------------

namespace {

// The picker's colours, red first.
const QColor pickercolours[40] = {
    Qt::red,         Qt::black,       Qt::white,        Qt::green,         Qt::blue,
    Qt::yellow,      Qt::cyan,        Qt::magenta,      Qt::darkRed,       Qt::darkGreen,
    Qt::darkBlue,    Qt::darkYellow,  Qt::darkCyan,     Qt::darkMagenta,   Qt::gray,
    Qt::darkGray,    Qt::lightGray,   QColor(255, 128, 0), QColor(255, 192, 203), QColor(128, 0, 128),
    QColor(165, 42, 42), QColor(255, 215, 0), QColor(0, 128, 128), QColor(128, 128, 0), QColor(0, 255, 127),
    QColor(70, 130, 180), QColor(210, 105, 30), QColor(255, 99, 71), QColor(154, 205, 50), QColor(106, 90, 205),
    QColor(255, 20, 147), QColor(0, 191, 255), QColor(184, 134, 11), QColor(46, 139, 87), QColor(218, 112, 214),
    QColor(240, 230, 140), QColor(139, 69, 19), QColor(112, 128, 144), QColor(255, 160, 122), QColor(25, 25, 112)};

// The button is created without a parent. It gets one, and with it an owner, once the bar is added
// to the form's layout.
QToolButton* toolbutton(QHBoxLayout* bar, const QString& caption, const char* name) {
    auto* b = new QToolButton;
    b->setText(caption);
    b->setObjectName(name);
    bar->addWidget(b);
    return b;
}

QPushButton* button(QVBoxLayout* panel, const QString& caption, const char* name) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    panel->addWidget(b);
    return b;
}

}  // namespace

TmeasureForm::TmeasureForm(QWidget* owner) : TtabbedForm(owner, "Measure on image", "measureimage.html", QSize(900, 576)) {
    setObjectName("measureForm");
    // The window has its own buttons on the right and in the tool bar.
    for (QWidget* b : {static_cast<QWidget*>(TtabbedForm::closeButton), static_cast<QWidget*>(copyButton),
                       static_cast<QWidget*>(printButton), static_cast<QWidget*>(helpButton)})
        b->hide();
    auto* bar = new QHBoxLayout;
    openButton = toolbutton(bar, "Open", "openButton");
    zoominButton = toolbutton(bar, "Zoom in", "zoominButton");
    zoomoutButton = toolbutton(bar, "Zoom out", "zoomoutButton");
    colorCombo = new QComboBox;
    colorCombo->setObjectName("colorCombo");
    for (const QColor& c : pickercolours) {
        QPixmap swatch(16, 16);
        swatch.fill(c);
        // The colour travels as the item's data, where paintoverlay reads it back. The first item
        // added becomes current, so drawing starts in red. The list is filled before the signal is
        // connected below, so filling it triggers no repaint.
        colorCombo->addItem(QIcon(swatch), QString(), c);
    }
    bar->addWidget(colorCombo);
    helpToolButton = toolbutton(bar, "Help", "helpToolButton");
    bar->addStretch();
    contentLayout()->addLayout(bar);

    auto* row = new QHBoxLayout;
    ImageViewer1 = new TimageView;
    ImageViewer1->setObjectName("ImageViewer1");
    row->addWidget(ImageViewer1, 1);
    auto* panel = new QVBoxLayout;
    TMSFNCGrid1 = new TvirtualGrid("TMSFNCGrid1", this);
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(42);
    TMSFNCGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    TMSFNCGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    TMSFNCGrid1->setMinimumWidth(5 * 42 + 24);
    panel->addWidget(TMSFNCGrid1, 1);
    linesCheck = new QCheckBox("Lines");
    linesCheck->setObjectName("linesCheck");
    linesCheck->setChecked(true);
    panel->addWidget(linesCheck);
    insertButton = button(panel, "Insert point", "insertButton");
    deleteButton = button(panel, "Delete point", "deleteButton");
    clearButton = button(panel, "Clear all", "clearButton");
    copyallButton = button(panel, "Copy all", "copyallButton");
    closeButton2 = button(panel, "Close", "closeButton2");
    row->addLayout(panel);
    contentLayout()->addLayout(row, 1);
    setsingleoutput(TMSFNCGrid1);

    // The overlay is drawn from the current state of the form, so handlers that change points or
    // the provisional line just request a viewport update.
    ImageViewer1->overlay = [this](QPainter& p) { paintoverlay(p); };
    connect(ImageViewer1, &TimageView::canvasPressed, this, &TmeasureForm::mousedown);
    connect(ImageViewer1, &TimageView::canvasMoved, this, &TmeasureForm::mousemove);
    connect(openButton, &QToolButton::clicked, this, [this] {
        const QString file = getOpenFileName("Open picture", "Pictures (*.png *.jpg *.jpeg *.bmp *.gif *.tif *.tiff);;All files (*)");
        if (!file.isEmpty()) openpicture(file);
    });
    connect(zoominButton, &QToolButton::clicked, this, [this] { ImageViewer1->setscale(ImageViewer1->scale() * 2); });
    connect(zoomoutButton, &QToolButton::clicked, this, [this] { ImageViewer1->setscale(ImageViewer1->scale() / 2); });
    connect(colorCombo, &QComboBox::currentIndexChanged, this, [this] { ImageViewer1->viewport()->update(); });
    connect(helpToolButton, &QToolButton::clicked, this, &TmeasureForm::helpButtonClick);
    connect(insertButton, &QPushButton::clicked, this, [this] {
        const int r = selectedrow();
        if (r < 1 || r > static_cast<int>(points_.size())) return;
        // The blank point goes in front of the selected one, which moves down a row. It starts at
        // (0, 0) with no line. The selection stays on the same row number, so the next point click
        // on the picture fills in the new entry.
        points_.insert(points_.begin() + (r - 1), MeasurePoint{});
        updategrid();
        ImageViewer1->viewport()->update();
    });
    connect(deleteButton, &QPushButton::clicked, this, [this] {
        const int r = selectedrow();
        if (r < 1 || r > static_cast<int>(points_.size())) return;
        // Later points move up one row and are renumbered. The row number stays selected, so it
        // now shows the following point or, after deleting the last one, the empty row.
        points_.erase(points_.begin() + (r - 1));
        updategrid();
        ImageViewer1->viewport()->update();
    });
    connect(clearButton, &QPushButton::clicked, this, [this] {
        points_.clear();
        // A line in progress refers to its point by row number, so it has to be dropped together
        // with the points.
        moving = false;
        updategrid();
        ImageViewer1->viewport()->update();
    });
    connect(copyallButton, &QPushButton::clicked, this, [this] {
        if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(gridtotext(TMSFNCGrid1->model()));
    });
    connect(closeButton2, &QPushButton::clicked, this, &QWidget::close);
}

void TmeasureForm::execute() {
    // Without a fetched selection the present points stay. A selection of one column also leaves
    // them alone, though its array is still adopted.
    if (TmyarrayP fresh = fetchselection()) {
        if (fresh->numcolumns >= 2) {
            points_.clear();
            for (int i = 1; i <= fresh->numrows; ++i) {
                MeasurePoint p;
                p.x = fresh->arr[i][1];
                p.y = fresh->arr[i][2];
                if (fresh->numcolumns >= 3) p.angle = fresh->arr[i][3];
                if (fresh->numcolumns >= 4) p.length = fresh->arr[i][4];
                points_.push_back(p);
            }
        }
        // This comes last because fresh is moved from here, and the loop above still reads it.
        adoptarray(std::move(fresh));
    }
    updategrid();
    // Selects the empty row after the last point, so that the first click appends instead of
    // replacing a loaded point.
    selectrow(static_cast<int>(points_.size()) + 1);
    ImageViewer1->viewport()->update();
    show();
}

int TmeasureForm::selectedrow() const { return TMSFNCGrid1->currentIndex().row(); }

void TmeasureForm::selectrow(int row) { TMSFNCGrid1->setCurrentIndex(TMSFNCGrid1->model()->index(row, 0)); }

void TmeasureForm::updategrid() {
    const int n = static_cast<int>(points_.size());
    // Read before the cells are set again, so that the selection can be put back below.
    const int keep = selectedrow();
    // The rows are written when they come into view: the points of a
    // selection of hundreds of thousands of rows show at once. The last row
    // stays empty for the next point.
    TMSFNCGrid1->setcells(5, n + 2, [this, n](int col, int row) -> QString {
        static const char* const headers[] = {"#", "x", "y", "angle", "length"};
        if (row == 0) return headers[col];
        // n is the count at the time of the call, but the cells are read later from the live
        // vector. The second test covers a vector that has become shorter since then.
        if (row > n || row > static_cast<int>(points_.size())) return QString();
        const MeasurePoint& p = points_[static_cast<std::size_t>(row - 1)];
        // A length without an angle has no direction, so both cells stay blank when the angle is
        // missing.
        const bool line = p.angle != MISSING;
        switch (col) {
            case 0: return QString::number(row);
            case 1: return p.x == MISSING ? QString() : measuretext(p.x);
            case 2: return p.y == MISSING ? QString() : measuretext(p.y);
            case 3: return line ? measuretext(p.angle) : QString();
            default: return line && p.length != MISSING ? measuretext(p.length) : QString();
        }
    });
    if (n == 0)
        selectrow(1);
    else if (keep >= 1 && keep <= n + 1)
        selectrow(keep);
}

bool TmeasureForm::openpicture(const QString& file) {
    QImage picture;
    if (!picture.load(file) || picture.isNull()) {
        showError("Could not open file");
        return false;
    }
    // The points are kept, so points loaded from the sheet beforehand appear on the picture,
    // placed by its height.
    ImageViewer1->setpicture(picture);
    return true;
}

void TmeasureForm::mousedown(QPointF canvas) {
    if (!ImageViewer1->haspicture()) return;
    const QPointF at = ImageViewer1->bitmap_coords(canvas);
    const double W = ImageViewer1->picture().width(), H = ImageViewer1->picture().height();
    if (moving) {
        // The second click uses moverow, not the selected row, because the first click has already
        // moved the selection on. This end point is not tested against the picture's bounds.
        MeasurePoint& p = points_[static_cast<std::size_t>(moverow - 1)];
        measureline(downx, downy, at.x(), at.y(), p.angle, p.length);
        moving = false;
        updategrid();
        ImageViewer1->viewport()->update();
        return;
    }
    MeasurePoint p;
    p.x = at.x();
    // Flips y to run upward: in a picture 400 pixels high, a click 100 below the top is stored as
    // 300.
    p.y = H - at.y();
    if (p.x < 0 || p.x > W || p.y < 0 || p.y > H) return;
    // Both ends of the provisional line start at the click, in y-downward picture coordinates as
    // measureline expects, so it has no length until the mouse moves.
    downx = movex = at.x();
    downy = movey = at.y();
    const int n = static_cast<int>(points_.size());
    int r = selectedrow();
    // A row that is no point row counts as the empty last row: the click
    // appends.
    if (r < 1 || r > n) r = n + 1;
    moverow = r;
    if (r == n + 1) {
        points_.push_back(p);
        updategrid();
        // With 3 points the click came in on row 4. The new point takes that row and row 5 is the
        // new empty one, which exists only after updategrid, hence the order.
        selectrow(n + 2);
    } else {
        // Replacing the whole point also discards its old angle and length. The selection then
        // moves down, so successive clicks can place existing points anew one after another.
        points_[static_cast<std::size_t>(r - 1)] = p;
        updategrid();
        selectrow(r + 1);
    }
    if (linesCheck->isChecked()) moving = true;
    ImageViewer1->viewport()->update();
}

void TmeasureForm::mousemove(QPointF canvas) {
    if (!moving) return;
    const QSize client = ImageViewer1->viewport()->size();
    // Outside the viewport the provisional line stays at its last position.
    if (canvas.x() < 0 || canvas.x() > client.width() || canvas.y() < 0 || canvas.y() > client.height()) return;
    const QPointF at = ImageViewer1->bitmap_coords(canvas);
    movex = at.x();
    movey = at.y();
    ImageViewer1->viewport()->update();
}

void TmeasureForm::paintoverlay(QPainter& p) {
    const QColor colour = colorCombo->currentData().value<QColor>();
    p.setPen(QPen(colour, 1, Qt::SolidLine));
    p.setBrush(colour);
    const double H = ImageViewer1->picture().height();
    const QSize client = ImageViewer1->viewport()->size();
    for (std::size_t k = 0; k < points_.size(); ++k) {
        const MeasurePoint& pt = points_[k];
        const QPointF c = ImageViewer1->canvas_coords(QPointF(pt.x, H - pt.y));
        if (c.x() >= 0 && c.x() <= client.width() && c.y() >= 0 && c.y() <= client.height()) {
            p.drawEllipse(c, 2, 2);
            p.drawText(QRectF(c.x() - 20, c.y() - 20, 40, 20), Qt::AlignHCenter | Qt::AlignBottom, QString::number(k + 1));
        }
        // Tested apart from the marker, so a line whose starting point is scrolled out of view can
        // still show its visible part. Sheet data may hold an angle without a length, so both are
        // checked.
        if (pt.length != MISSING && pt.length != 0 && pt.angle != MISSING) {
            const double a = pt.angle * 3.14159265358979323846 / 180;
            // Reverses measureline: a point at (10, 350) with angle 90 and length 30 ends at y
            // 380, which in a picture 400 high is 20 from the top.
            const QPointF e =
                ImageViewer1->canvas_coords(QPointF(pt.x + pt.length * std::cos(a), H - (pt.y + pt.length * std::sin(a))));
            double x1 = c.x(), y1 = c.y(), x2 = e.x(), y2 = e.y();
            if (clipline(x1, y1, x2, y2, 2, client.width(), 2, client.height())) p.drawLine(QPointF(x1, y1), QPointF(x2, y2));
        }
    }
    // The line being dragged is not yet in its point, so it is drawn separately from the down and
    // move positions.
    if (moving)
        p.drawLine(ImageViewer1->canvas_coords(QPointF(downx, downy)), ImageViewer1->canvas_coords(QPointF(movex, movey)));
}

void TmeasureForm::closeEvent(QCloseEvent* event) {
    // Up to three points are discarded without asking; from four on, a refusal ignores the event
    // and the window stays open with its points.
    if (points_.size() > 3 && !askYesNo("Do you really want to close and delete all points?")) return event->ignore();
    TtabbedForm::closeEvent(event);
}

}  // namespace stelk
