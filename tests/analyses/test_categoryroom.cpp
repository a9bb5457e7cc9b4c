// Windows whose graphs name dozens of categories along an axis (the
// samples of a rarefaction to the smallest N, the wells of the ranking
// deviations, a matrix plot's rows and columns): every name keeps the ink
// gap from its neighbours and none is left out, at the window's own size
// and at 430 x 340, the graph growing along its axis and its place
// scrolling; and a window made larger keeps the least size its names
// asked for, without growing it or resizing its graph again.
#include <QCheckBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <string>
#include <vector>

#include "analyses/diversity/rarefactUnit.h"
#include "analyses/stratigraphy/rankingUnit.h"
#include "graph/grpaintbox.h"
#include "plots/boxplotUnit.h"
#include "plots/matrixplotUnit.h"
#include "plotsfixture.h"
#include "support/commandrun.h"
#include "support/pageopen.h"
#include "support/resizecount.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// The i-th of many category names, 3 to 25 characters long and each its
// own: two letters that number it, then as much of a taxon's name as its
// length leaves (never ending in a space).
std::string categoryname(int i) {
    static const std::string filler = "globigerinoides ruber alba";
    const std::size_t length = 3 + static_cast<std::size_t>(i * 7 % 23);
    std::string name{static_cast<char>('A' + i / 26 % 26), static_cast<char>('a' + i % 26)};
    name += filler.substr(0, length - 2);
    if (name.back() == ' ') name.back() = 'x';
    return name;
}

std::vector<std::string> categorynames(int n, int from = 0) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(categoryname(from + i));
    return out;
}

class CategoryRoom : public PlotFixture {
protected:
    // The graph of `box` as drawn at its present size shows every category
    // name, each apart from its neighbours (rules 1 and 9), none left out.
    static void expectnamesapart(QWidget* window, grpaintbox* box, int names, const std::string& what) {
        box->finishpicture();
        grcontext& g = *box->grc();
        const std::string at = what + " at " + std::to_string(window->width()) + " x " +
                               std::to_string(window->height()) + " (graph " + std::to_string(box->width()) + " x " +
                               std::to_string(box->height()) + ")";
        ASSERT_TRUE(renderrecorded(g)) << at;
        for (const figurefault& f : figurefaults(g))
            if (f.rule == 1 || f.rule == 9) ADD_FAILURE() << at << ": rule " << f.rule << ": " << f.what;
        EXPECT_EQ(g.textsleftout, 0) << at;
        int shown = 0;
        for (const grtextbox& t : g.drawntexts) shown += t.role == grtextrole::Axis && figure::hasletter(t.text);
        EXPECT_GE(shown, names) << at;
    }
    // At the window's own size, then at 430 x 340, where the graph keeps
    // the room of its names and its place scrolls.
    static void ateachsize(QWidget* window, grpaintbox* box, int names, const std::string& what) {
        for (const QSize size : {window->size(), QSize(430, 340)}) {
            resizewindow(window, size);
            expectnamesapart(window, box, names, what);
        }
        EXPECT_TRUE(box->width() > 430 || box->height() > 340) << what << ": the graph keeps its names' room and scrolls";
    }
    // The window made larger twice, beyond what its graph's names ask: the
    // least size they asked stays put, and nothing resizes the graph once
    // the window has its size.
    static void enlargedsettles(QWidget* window, grpaintbox* box, const std::string& what) {
        resizewindow(window, window->size());
        box->finishpicture();
        resizewindow(window, window->size());
        const QSize least = box->minimumSize();
        ASSERT_GT(least.width(), 0) << what << ": the graph keeps no least size for its names";
        QSize size = window->size().expandedTo(least + QSize(200, 200));
        for (int step = 0; step < 2; ++step) {
            size += QSize(300, 200);
            resizewindow(window, size);
            box->finishpicture();
            resizecount counted(box);
            for (int i = 0; i < 4; ++i) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::processEvents();
                box->finishpicture();
            }
            EXPECT_EQ(box->minimumSize(), least) << what << " at " << size.width() << " x " << size.height();
            EXPECT_EQ(counted.resizes, 0) << what << " at " << size.width() << ": the graph is resized again";
        }
    }

    // The sheet holds `cols` data columns of `rows` rows.
    void grow(int cols, int rows) {
        sheet().setSize(std::max(sheet().colCount(), 4 + cols + 1), std::max(sheet().rowCount(), 3 + rows + 1));
    }
    // A matrix of `rows` named rows by `cols` named columns, both names shown.
    TmatrixplotForm* matrixplot(int rows, int cols) {
        grow(cols, rows);
        for (int c = 0; c < cols; ++c) {
            std::vector<std::string> cells;
            for (int r = 0; r < rows; ++r) cells.push_back(std::to_string((r * 7 + c * 3) % 23));
            column(4 + c, categoryname(100 + c), cells);
        }
        rownames(categorynames(rows));
        select(4, 3 + cols, rows);
        auto* w = open<TmatrixplotForm>();
        w->execute();
        w->xlabelsCheck->setChecked(true);
        w->ylabelsCheck->setChecked(true);
        return w;
    }
};

}  // namespace

// Sixty samples rarefied to the smallest N: their names along the foot
// were sized by a line each, so that turned names of 25 characters stood
// a line apart at best; each keeps the gap from its neighbours now.
TEST_F(CategoryRoom, RarefactionToTheSmallestNNamesEverySample) {
    const int samples = 60, taxa = 8;
    grow(samples, taxa);
    for (int s = 0; s < samples; ++s) {
        std::vector<std::string> counts;
        for (int t = 0; t < taxa; ++t) counts.push_back(std::to_string((s * 5 + t * 11) % 17 + 1));
        column(4 + s, categoryname(s), counts);
    }
    select(4, 3 + samples, taxa);
    auto* w = open<TrarefactForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    w->oneNCheck->setChecked(true);
    ASSERT_TRUE(w->PaintBox1->grc()->xlabels);
    ASSERT_EQ(w->PaintBox1->grc()->M, samples);
    ateachsize(w, w->PaintBox1, samples, "rarefaction to N");
    // Back to the curves: the samples' names go to a column beside the
    // plot, and the box no longer keeps the foot's length.
    w->oneNCheck->setChecked(false);
    resizewindow(w, QSize(900, 700));
    EXPECT_FALSE(w->PaintBox1->grc()->xlabels);
    EXPECT_LT(w->PaintBox1->minimumWidth(), 900);
    delete w;
}

// The deviations from the lines of correlation of an event in 70 wells:
// each well keeps its name under its bar, apart from its neighbours.
TEST_F(CategoryRoom, RankingDeviationsNameEveryWell) {
    const int wells = 70, events = 6;
    grow(events, wells);
    for (int e = 0; e < events; ++e) {
        std::vector<std::string> depths;
        for (int w = 0; w < wells; ++w) depths.push_back(std::to_string(10 * (e + 1) + (w * 3 + e * e) % 7 + 1));
        column(4 + e, "E" + std::to_string(e + 1), depths);
    }
    rownames(categorynames(wells));
    select(4, 3 + events, wells);
    auto* w = open<TrankingForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    w->goButton->click();
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    openpageof(w, w->PaintBox4);
    ASSERT_EQ(w->PaintBox4->grc()->M, wells);
    ateachsize(w, w->PaintBox4, wells, "ranking deviations");
    delete w;
}

// A matrix of 80 named rows by 45 named columns: both axes keep every
// name apart, the columns' names turned upright or at 45 degrees. Numbered in place of names, its bands ask no room: they are
// thinned as ticks are, and the graph fills its window.
TEST_F(CategoryRoom, MatrixPlotNamesEveryRowAndColumn) {
    const int rows = 80, cols = 45;
    auto* w = matrixplot(rows, cols);
    ASSERT_EQ(w->grc()->N, rows);
    ateachsize(w, w->PaintBox1, rows + cols, "matrix plot");
    w->grc()->vertfontrotation = 45;
    w->interCheck->setChecked(true);
    ateachsize(w, w->PaintBox1, rows + cols, "matrix plot, column names at 45 degrees");
    w->xlabelsCheck->setChecked(false);
    w->ylabelsCheck->setChecked(false);
    resizewindow(w, QSize(430, 340));
    w->PaintBox1->finishpicture();
    resizewindow(w, QSize(430, 340));
    EXPECT_LE(w->PaintBox1->minimumWidth(), 430);
    EXPECT_LE(w->PaintBox1->minimumHeight(), 340);
    delete w;
}

// A window made larger than its names ask kept growing their least size
// by the wider margins of its larger type, and the window regrew with it.
TEST_F(CategoryRoom, AWindowMadeLargerKeepsItsNamesLeastSize) {
    {
        std::vector<Tcolumnspec> cols;
        for (int c = 0; c < 60; ++c)
            cols.push_back({"-", categoryname(c) + " " + categoryname(c + 7), {std::to_string(c % 7 + 1), std::to_string(c % 5 + 2), std::to_string(c % 3 + 4)}});
        writecolumns(*form, cols);
        auto* w = open<TboxplotForm>();
        w->execute();
        ASSERT_TRUE(w->isVisible());
        enlargedsettles(w, w->PaintBox1, "box plot");
        delete w;
    }
    auto* w = matrixplot(70, 60);
    enlargedsettles(w, w->PaintBox1, "matrix plot");
    delete w;
}
