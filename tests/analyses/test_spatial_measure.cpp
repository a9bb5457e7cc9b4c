// Measurement on images: the canvas conversions of the picture view,
// placing points and lines by clicks (angle and length in picture pixels
// at any zoom), re-placing a selected point, the table's rounding, loading
// points from the sheet, opening pictures and the question on closing.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <cmath>

#include "analyses/spatial/measureUnit.h"
#include "forms/virtualGrid.h"
#include "platform/imageview.h"
#include "spatialfixture.h"

using namespace stelk;
using namespace stelk::test;

namespace {

class MeasureWindow : public SpatialWindowTest {
protected:
    QPointer<TmeasureForm> opened(int width = 400, int height = 400) {
        fill({{1}});  // one column: the window opens empty
        QPointer<TmeasureForm> w = open<TmeasureForm>();
        w->ImageViewer1->viewport()->resize(600, 500);
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        w->ImageViewer1->setpicture(picture);
        dialogs().clear();
        return w;
    }
    // A click on picture pixel (x, y), y downward, through the canvas.
    static void click(TmeasureForm* w, double x, double y) {
        w->mousedown(w->ImageViewer1->canvas_coords(QPointF(x, y)));
    }
};

}  // namespace

TEST(MeasureCompute, LinesAndRounding) {
    struct Case {
        double x2, y2, angle;
    };
    // y downward: straight right 0, up 90, left 180, down 270.
    const Case cases[] = {{20, 10, 0}, {10, 0, 90}, {0, 10, 180}, {10, 20, 270}, {20, 0, 45}};
    for (const Case& c : cases) {
        double a = 0, l = 0;
        measureline(10, 10, c.x2, c.y2, a, l);
        EXPECT_NEAR(a, c.angle, 1e-12);
        EXPECT_NEAR(l, std::hypot(c.x2 - 10, c.y2 - 10), 1e-12);
    }
    setLocaleDecimalSeparator('.');
    EXPECT_EQ(measuretext(0.25), "0.2");  // halves to even
    EXPECT_EQ(measuretext(0.75), "0.8");
    EXPECT_EQ(measuretext(12.349), "12.3");
    setLocaleDecimalSeparator(',');
    EXPECT_EQ(measuretext(1.5), "1,5");
    setLocaleDecimalSeparator(0);
}

TEST_F(MeasureWindow, CanvasConversions) {
    QPointer<TmeasureForm> w = opened(400, 300);
    TimageView* v = w->ImageViewer1;
    const QSize client = v->viewport()->size();
    // Centred: the picture's corner at 2 + (C - s W) / 2 on the canvas.
    EXPECT_EQ(v->canvas_coords(QPointF(0, 0)), QPointF(2 + (client.width() - 400) / 2.0, 2 + (client.height() - 300) / 2.0));
    // Back to the picture, off by the conversions' own offsets.
    const QPointF back = v->bitmap_coords(v->canvas_coords(QPointF(100, 50)));
    EXPECT_NEAR(back.x(), 100 + 0.5 * 400 / 400.0, 1e-9);
    EXPECT_NEAR(back.y(), 50 + 0.5, 1e-9);
    // Larger than the view: scrolled, xFrac = (x + vpx - 1/s) / (s W).
    v->setscale(4);
    EXPECT_EQ(v->canvas_coords(QPointF(10, 10)), QPointF(10 * 4 + 2, 10 * 4 + 2));
    EXPECT_NEAR(v->bitmap_coords(QPointF(42, 42)).x(), (42 - 0.25) / 1600 * 400, 1e-9);
    w->close();
}

TEST_F(MeasureWindow, ClicksPlacePointsAndLines) {
    QPointer<TmeasureForm> w = opened();
    // The top-left corner of a picture 400 pixels high: y near 400.
    click(w, 0.5, 0.5);
    ASSERT_EQ(w->points().size(), 1u);
    EXPECT_NEAR(w->points()[0].y, 400, 1);
    EXPECT_NEAR(w->points()[0].x, 0, 1);
    EXPECT_TRUE(w->moving);
    // The second click ends the line: straight down is 270.
    click(w, 0.5, 100.5);
    EXPECT_FALSE(w->moving);
    EXPECT_NEAR(w->points()[0].angle, 270, 1e-9);
    EXPECT_NEAR(w->points()[0].length, 100, 1e-9);
    EXPECT_EQ(text(w->TMSFNCGrid1, 3, 1), "270.0");
    // At zoom 2 a line of 50 picture pixels straight up still measures 50.
    w->zoominButton->click();
    click(w, 200, 200);
    click(w, 200, 150);
    ASSERT_EQ(w->points().size(), 2u);
    EXPECT_NEAR(w->points()[1].angle, 90, 1e-9);
    EXPECT_NEAR(w->points()[1].length, 50, 1e-9);
    // Outside the picture: nothing.
    click(w, 420, 10);
    EXPECT_EQ(w->points().size(), 2u);
    EXPECT_FALSE(w->moving);

    // Lines off: every click places a point without angle.
    w->linesCheck->setChecked(false);
    for (int i = 0; i < 3; ++i) click(w, 10.0 + i, 10.0);
    ASSERT_EQ(w->points().size(), 5u);
    EXPECT_EQ(w->points()[4].angle, MISSING);
    EXPECT_EQ(text(w->TMSFNCGrid1, 3, 5), "");
    // Row 2 selected: the click moves point 2 and selects row 3.
    w->selectrow(2);
    click(w, 300, 100);
    EXPECT_EQ(w->points().size(), 5u);
    EXPECT_NEAR(w->points()[1].x, 300, 1);
    EXPECT_EQ(w->points()[1].angle, MISSING);  // its old line is gone
    EXPECT_EQ(w->selectedrow(), 3);

    // Insert before row 3, delete row 1, and the question on closing.
    w->insertButton->click();
    EXPECT_EQ(w->points().size(), 6u);
    EXPECT_EQ(w->points()[2].x, 0);
    answerNext(false);  // No
    w->close();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(dialogs().texts().last(), "Do you really want to close and delete all points?");
    w->clearButton->click();
    EXPECT_TRUE(w->points().empty());
    dialogs().clear();
    w->close();
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(MeasureWindow, LoadsPointsFromTheSheetAndOpensPictures) {
    fill({{10, 20}, {30, 40}, {50, 60}});
    QPointer<TmeasureForm> w = open<TmeasureForm>();
    ASSERT_TRUE(w->isVisible());
    ASSERT_EQ(w->points().size(), 3u);
    EXPECT_EQ(text(w->TMSFNCGrid1, 1, 2), "30.0");
    EXPECT_EQ(text(w->TMSFNCGrid1, 3, 2), "");
    EXPECT_EQ(text(w->TMSFNCGrid1, 4, 2), "");
    EXPECT_EQ(w->selectedrow(), 4);  // the empty last row
    // Clicks before a picture is loaded do nothing.
    w->mousedown(QPointF(50, 50));
    EXPECT_EQ(w->points().size(), 3u);
    QTemporaryDir dir;
    EXPECT_FALSE(w->openpicture(dir.filePath("none.png")));
    EXPECT_EQ(dialogs().texts(), QStringList{"Could not open file"});
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::black);
    ASSERT_TRUE(picture.save(dir.filePath("p.png")));
    EXPECT_TRUE(w->openpicture(dir.filePath("p.png")));
    EXPECT_EQ(w->ImageViewer1->picture().size(), QSize(20, 10));
    // Three points close without a question.
    dialogs().clear();
    w->close();
    EXPECT_TRUE(dialogs().requests.empty());
}
