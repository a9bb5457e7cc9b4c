#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QFont>
#include <QFontMetrics>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <atomic>

#include "forms/analysisForm.h"
#include "forms/tabbedForm.h"
#include "forms/virtualGrid.h"

using namespace stelk;

TEST(VirtualGrid, FormatsOnlyTheCellsItShowsAndCopiesEveryCell) {
    TtabbedForm w(nullptr, "Test", "test.html", QSize(400, 300));
    TvirtualGrid* grid = w.addvirtualgridtab("Numbers", "TMSFNCGrid1");
    EXPECT_EQ(grid->objectName(), "TMSFNCGrid1");
    std::atomic<long> asked{0};
    // Two million cells: an item grid would hold two million texts.
    grid->setcells(1001, 2000, [&asked](int col, int row) {
        ++asked;
        if (row == 0 && col == 0) return QString("Freq\\time");
        return QString::number(col * 10000 + row);
    });
    EXPECT_EQ(grid->columnCount(), 1001);
    EXPECT_EQ(grid->rowCount(), 2000);
    w.show();
    QApplication::processEvents();
    EXPECT_GT(asked.load(), 0);
    EXPECT_LT(asked.load(), 20000);  // only what fits into the window
    EXPECT_EQ(grid->cell(3, 7), "30007");
    EXPECT_EQ(grid->cell(1001, 0), "");  // outside the table

    // Copy: tab-separated, CR LF after every row, row 0 and column 0 included.
    grid->setcells(3, 2, [](int col, int row) { return row == 0 && col == 0 ? QString() : QString("%1.%2").arg(col).arg(row); });
    QApplication::clipboard()->clear();
    w.copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "\t1.0\t2.0\r\n0.1\t1.1\t2.1\r\n");
    w.close();
}

// Cells that stand out keep their fill in a virtual grid: the view is told
// the colour of each cell it paints, and a grid without fills tells none.
TEST(VirtualGrid, FillsTheCellsItIsToldTo) {
    TvirtualGrid grid("TMSFNCGrid2");
    grid.setcells(
        3, 4, [](int col, int row) { return QString::number(col + row); },
        [](int col, int row) -> unsigned { return col > 0 && row == 1 ? 0xFFFAEBD7u : 0; });
    EXPECT_EQ(grid.fill(1, 1), 0xFFFAEBD7u);
    EXPECT_EQ(grid.fill(1, 2), 0u);
    EXPECT_EQ(grid.fill(5, 1), 0u);  // outside the table
    const QVariant filled = grid.model()->data(grid.model()->index(1, 2), Qt::BackgroundRole);
    ASSERT_TRUE(filled.canConvert<QBrush>());
    EXPECT_EQ(filled.value<QBrush>().color().rgba(), 0xFFFAEBD7u);
    EXPECT_FALSE(grid.model()->data(grid.model()->index(2, 2), Qt::BackgroundRole).isValid());
    grid.setcells(3, 4, [](int, int) { return QString(); });
    EXPECT_EQ(grid.fill(1, 1), 0u);
    EXPECT_FALSE(grid.model()->data(grid.model()->index(1, 2), Qt::BackgroundRole).isValid());
}

// A grid without captions draws its first row and column as plain values,
// and measures them so: a text there takes the width the same text takes
// in any other cell, not the wider width of bold type. A grid with
// captions measures them in bold, as it draws them.
TEST(VirtualGrid, MeasuresItsFirstRowAndColumnInTheTypeTheyAreDrawnIn) {
    const QString wide = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
    auto first = [&](int col, int row) { return col == 0 && row == 0 ? wide : QString(); };
    auto inner = [&](int col, int row) { return col == 1 && row == 1 ? wide : QString(); };
    auto width = [](bool captions, const TvirtualGrid::CellText& text, bool fit, int col) {
        TvirtualGrid grid("TMSFNCGrid1");
        grid.setcaptions(captions);
        grid.setcells(2, 2, text);
        if (fit) grid.fitcolumns();
        return grid.columnWidth(col);
    };
    const int plain = width(true, inner, true, 1);
    QFont bold;
    bold.setBold(true);
    ASSERT_GT(QFontMetrics(bold).horizontalAdvance(wide), QFontMetrics(QFont()).horizontalAdvance(wide) + 4);
    ASSERT_GT(plain, 100);  // wider than a column is by default
    // Without captions: as a plain cell, whether the caption row alone is
    // measured (setcells) or every cell (fitcolumns).
    EXPECT_EQ(width(false, first, false, 0), plain);
    EXPECT_EQ(width(false, first, true, 0), plain);
    // With captions: wider, in bold.
    EXPECT_GT(width(true, first, false, 0), plain);
    EXPECT_GT(width(true, first, true, 0), plain);
}

// A long table is not measured whole, but what the user scrolls to shows
// whole: a wide entry far down widens its column once it comes into view,
// and the entries of the first view already do.
TEST(VirtualGrid, EntriesOnViewAreNeverCut) {
    TtabbedForm w(nullptr, "Test", "test.html", QSize(400, 300));
    TvirtualGrid* grid = w.addvirtualgridtab("Numbers", "TMSFNCGrid1");
    const QString wide = QStringLiteral("-0.292836661234567");
    grid->setcells(3, 100000, [&wide](int col, int row) {
        if (row == 0) return col == 0 ? QString() : QStringLiteral("v%1").arg(col);
        if (col == 2 && row == 60000) return wide;
        return col == 1 && row == 5 ? QStringLiteral("2.91000000000001E-16") : QString::number(row);
    });
    w.show();
    QApplication::processEvents();
    const QFontMetrics fm(grid->font());
    EXPECT_GE(grid->columnWidth(1), fm.horizontalAdvance(QStringLiteral("2.91000000000001E-16")));
    EXPECT_LT(grid->columnWidth(2), fm.horizontalAdvance(wide)) << "the far entry is not measured before it is on view";
    grid->scrollTo(grid->model()->index(60000, 2));
    grid->grab();
    QApplication::processEvents();
    EXPECT_GE(grid->columnWidth(2), fm.horizontalAdvance(wide));
}

// Captions in one of row 0 and column 0 only: a table of values under a
// caption row (trial values down column 0), or one whose first row already
// holds values beside their names. The values there are drawn plain, the
// item grids and the virtual grid alike.
TEST(VirtualGrid, CaptionsInTheFirstRowOrColumnOnly) {
    auto bold = [](const QAbstractItemModel* m, int col, int row) {
        const QVariant f = m->data(m->index(row, col), Qt::FontRole);
        return f.isValid() && f.value<QFont>().bold();
    };
    for (const bool rowzero : {true, false}) {
        SCOPED_TRACE(rowzero);
        TvirtualGrid grid("TMSFNCGrid1");
        grid.setcaptions(rowzero, !rowzero);
        grid.setcells(3, 3, [](int col, int row) { return QString::number(10 * col + row); });
        QTableWidget items(3, 3);
        setgridcaptions(&items, rowzero, !rowzero);
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) setgridcell(&items, col, row, QString::number(10 * col + row));
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row) {
                const bool caption = rowzero ? row == 0 : col == 0;
                EXPECT_EQ(bold(grid.model(), col, row), caption) << col << "," << row;
                EXPECT_EQ(items.item(row, col)->font().bold(), caption) << col << "," << row;
            }
    }
    // By default both are captions.
    QTableWidget items(2, 2);
    setgridcell(&items, 1, 0, "a");
    setgridcell(&items, 0, 1, "b");
    EXPECT_TRUE(items.item(0, 1)->font().bold());
    EXPECT_TRUE(items.item(1, 0)->font().bold());
}
