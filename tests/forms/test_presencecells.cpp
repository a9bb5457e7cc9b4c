// The presence-table cell painter: the square inset 2 pixels at the top
// left and 3 at the bottom right in black, grey or white, and the cross of
// a discontinuity; the cell's text stays what Copy takes.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTableWidget>

#include "forms/analysisForm.h"
#include "forms/presencecells.h"

using namespace stelk;

namespace {

// A 40 x 20 cell painted on a red background.
QImage paintcell(presencefill fill) {
    QImage img(40, 20, QImage::Format_ARGB32);
    img.fill(QColor(255, 0, 0));
    QPainter p(&img);
    paintpresencecell(p, QRectF(0, 0, 40, 20), fill);
    return img;
}

}  // namespace

TEST(PresenceCells, SquareColoursAndInsets) {
    EXPECT_EQ(presencesquare(QRectF(10, 20, 40, 20)), QRectF(12, 22, 35, 15));
    const struct {
        presencefill fill;
        QRgb inside;
    } cases[] = {{presencefill::black, 0xFF000000u}, {presencefill::grey, 0xFF808080u}, {presencefill::white, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        const QImage img = paintcell(c.fill);
        EXPECT_EQ(img.pixel(2, 2), c.inside);
        EXPECT_EQ(img.pixel(36, 16), c.inside);
        // The margins keep the cell's own look.
        EXPECT_EQ(img.pixel(1, 10), 0xFFFF0000u);
        EXPECT_EQ(img.pixel(20, 1), 0xFFFF0000u);
        EXPECT_EQ(img.pixel(37, 10), 0xFFFF0000u);
        EXPECT_EQ(img.pixel(20, 17), 0xFFFF0000u);
    }
    const QImage none = paintcell(presencefill::none);
    EXPECT_EQ(none.pixel(20, 10), 0xFFFF0000u);
    // The cross: white square with black pixels along both diagonals.
    const QImage cross = paintcell(presencefill::cross);
    EXPECT_EQ(cross.pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(cross.pixel(36, 2) == 0xFF000000u || cross.pixel(36, 3) == 0xFF000000u, true);
    EXPECT_EQ(cross.pixel(20, 4), 0xFFFFFFFFu);
    int dark = 0;
    for (int x = 2; x <= 36; ++x)
        for (int y = 2; y <= 16; ++y) dark += cross.pixel(x, y) == 0xFF000000u;
    EXPECT_GT(dark, 60);
    EXPECT_LT(dark, 120);
}

TEST(PresenceCells, DelegateAsksItsClassifierAndKeepsTheText) {
    QTableWidget* grid = makeResultGrid("grid");
    setgridsize(grid, 3, 2);
    setgridcell(grid, 1, 1, "2");
    TpresenceDelegate* d = setpresencepainter(grid, [grid](int col, int row) {
        return row == 0 || col == 0 ? presencefill::none
                                    : (gridcell(grid, col, row) == "2" ? presencefill::black : presencefill::white);
    });
    EXPECT_EQ(grid->itemDelegate(), d);
    EXPECT_EQ(d->fillof(1, 1), presencefill::black);
    EXPECT_EQ(d->fillof(2, 1), presencefill::white);
    EXPECT_EQ(d->fillof(1, 0), presencefill::none);
    EXPECT_EQ(gridcell(grid, 1, 1), "2");
    delete grid;
}
