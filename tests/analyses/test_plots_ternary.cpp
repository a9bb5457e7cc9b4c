// The ternary plot window with its gridded and density maps, driven
// headless; the maps' numbers are tested in tests/numlib.
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "forms/analysisForm.h"
#include "graph/grpaintbox.h"
#include "graph/grsymbols.h"
#include "numlib/nlmessage.h"
#include "numlib/ternarygrid.h"
#include "plots/ternaryUnit.h"
#include "plotsfixture.h"
#include "support/figurecheck.h"
#include "support/waitidle.h"

using namespace stelk;
using namespace stelk::test;

namespace {

const double h3 = std::sqrt(3.0) / 2;

class TernaryPlot : public PlotFixture {
protected:
    TternaryForm* run(int from, int to, int n) {
        select(from, to, n);
        auto* w = open<TternaryForm>();
        w->execute();
        return w;
    }
    // The diagram of the first three columns over the named rows, its row
    // labels shown at the window's own size: the figure keeps the rules
    // there, and every name is drawn as its point's own, none left out.
    // Null where the window did not open.
    TternaryForm* labelledatownsize(const std::vector<std::string>& names) {
        auto* w = run(4, 6, static_cast<int>(names.size()));
        if (!w->isVisible()) {
            ADD_FAILURE() << "the window did not open: " << dialogs().texts().join("|").toStdString();
            delete w;
            return nullptr;
        }
        const QSize own = w->size();
        w->labelsCheck->setChecked(true);
        resizewindow(w, own);
        const grcontext& g = *w->grc();
        EXPECT_TRUE(renderrecorded(*w->grc()));
        figureneeds atown;
        atown.ownsize = true;
        EXPECT_TRUE(figureclear(g, atown)) << "at " << own.width() << " x " << own.height();
        EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " left out";
        const QStringList drawn = drawntexts(g);
        for (const std::string& name : names) EXPECT_TRUE(drawn.contains(QString::fromStdString(name))) << name;
        return w;
    }
    std::vector<const grobject*> points(const grcontext& g) {
        std::vector<const grobject*> out;
        for (const grobject& o : g.grobjects)
            if (issymbolkind(o.otyp)) out.push_back(&o);
        return out;
    }
};

}  // namespace

// The diagram of a large table is made in the background: each row's point
// where its proportions put it; Stop ends a new diagram and the one shown
// before stays; a row of zeros is refused as it is on a small table, and
// the window then shows no diagram.
TEST_F(TernaryPlot, LargeTableIsPlottedInTheBackground) {
    const int n = 60000;
    sheet().setSize(12, n + 10);
    column(4, "top", {});
    column(5, "left", {});
    column(6, "right", {});
    auto value = [](int col, int i) { return col == 0 ? 1 + i % 7 : col == 1 ? (i * 3) % 5 : (i * 5) % 11; };
    for (int i = 1; i <= n; ++i)
        for (int col = 0; col < 3; ++col) sheet().setCell(4 + col, 2 + i, std::to_string(value(col, i)));
    auto* w = run(4, 6, n);
    EXPECT_TRUE(w->processing);
    ASSERT_TRUE(waitidle(w));
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    auto check = [&](const grcontext& g) {
        const auto p = points(g);
        ASSERT_EQ(p.size(), static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            const double a = value(0, i), b = value(1, i), c = value(2, i), sum = a + b + c;
            // Top corner (1, 0, 0) at (0.5, h3), left (0, 1, 0) at the
            // origin, right (0, 0, 1) at (1, 0).
            ASSERT_NEAR(p[static_cast<std::size_t>(i - 1)]->x1, (0.5 * a + c) / sum, 1e-12) << i;
            ASSERT_NEAR(p[static_cast<std::size_t>(i - 1)]->y1, h3 * a / sum, 1e-12) << i;
        }
        EXPECT_TRUE(g.ternary);
        EXPECT_EQ(g.ternarylabel1, "top");
    };
    check(*w->grc());
    const std::size_t total = w->grc()->grobjects.size();
    // The fine grid asked for, then stopped: the diagram as it was stays.
    w->finegridCheck->setChecked(true);
    ASSERT_TRUE(w->processing);
    w->stopButton->click();
    ASSERT_TRUE(idlewithin(w));
    EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->grc()->grobjects.size(), total);
    // Made to the end, the diagram with the fine grid replaces it.
    w->labelsCheck->setChecked(true);
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(w->grc()->grobjects.size(), total + 24 + 9);
    check(*w->grc());
    // A row of zeros, named by its number in the sheet.
    for (int col = 0; col < 3; ++col) sheet().setCell(4 + col, 2 + n / 2, "0");
    w->execute();
    ASSERT_TRUE(waitidle(w));
    EXPECT_EQ(dialogs().texts().join("|").toStdString(), "A row contains all zeros (row " + std::to_string(n / 2) + ")");
    EXPECT_EQ(w->grc(), nullptr) << "the earlier diagram is still shown";
    delete w;
}

TEST_F(TernaryPlot, CornersGridAndProportionalRows) {
    column(4, "top", {"1", "0", "0", "1", "2", "?"});
    column(5, "left", {"0", "1", "0", "1", "2", "1"});
    column(6, "right", {"0", "0", "1", "1", "2", "1"});
    rowsymbols({"Square", "Square", "Square", "Square", "Square", "Square"});
    auto* w = run(4, 6, 6);
    ASSERT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->GroupBox1->isVisibleTo(w));
    const grcontext& g = *w->grc();
    EXPECT_TRUE(g.ternary);
    EXPECT_FALSE(g.frame);
    EXPECT_EQ(g.ternarylabel1, "top");
    EXPECT_EQ(g.ternarylabel3, "right");
    EXPECT_EQ(g.xscaleend, 1);
    EXPECT_EQ(g.yscaleend, ternarytoproom);
    const auto p = points(g);
    // The row with a missing value has no point.
    ASSERT_EQ(p.size(), 5u);
    const double expected[5][2] = {{0.5, h3}, {0, 0}, {1, 0}, {0.5, h3 / 3}, {0.5, h3 / 3}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(p[static_cast<std::size_t>(i)]->x1, expected[i][0], 1e-15) << i;
        EXPECT_NEAR(p[static_cast<std::size_t>(i)]->y1, expected[i][1], 1e-15) << i;
    }
    // The 50 % lines: three black sides, three grey lines, three "50".
    EXPECT_EQ(count(g, otype::Line), 6);
    EXPECT_EQ(texts(g, otype::TxtCenter), (QStringList{"50", "50", "50"}));
    w->finegridCheck->setChecked(true);
    EXPECT_EQ(count(*w->grc(), otype::Line), 3 + 27);
    EXPECT_EQ(count(*w->grc(), otype::TxtCenter), 12);
    // The triangle stays equilateral (equal scales on both axes) in a box
    // about square, whose height follows its place's width (a little less)
    // as far as the place's height allows, and stands with its names in the
    // middle of the box, wide or tall.
    for (const QSize size : {QSize(600, 500), QSize(380, 480), QSize(340, 280)}) {
        w->resize(size);
        QCoreApplication::processEvents();
        EXPECT_EQ(w->PaintBox1->bitmap().size(), w->PaintBox1->size());
        const QWidget* place = w->PaintBox1->parentWidget();
        EXPECT_EQ(w->PaintBox1->height(), std::min(place->width() - 15, place->height()))
            << size.width() << " x " << size.height();
        EXPECT_DOUBLE_EQ(w->grc()->scalex, w->grc()->scaley);
        ASSERT_TRUE(renderrecorded(*w->grc()));
        for (const figurefault& f : figurefaults(*w->grc())) EXPECT_NE(f.rule, 7) << size.width() << " x " << size.height() << ": " << f.what;
        // As much room above the apex's name as below the base's texts.
        const Tternaryroom room = ternaryroom(*w->grc());
        ASSERT_GE(room.above, 0);
        EXPECT_NEAR(room.above, room.below, 3) << size.width() << " x " << size.height();
    }
    delete w;
}

// A long column name at a base corner (a species with its author) is set
// on lines under its corner: the triangle keeps two thirds of the box's
// shorter side at the window's own size (it fell to 57 % when the name
// took its whole width beside the corner), and every name is drawn whole,
// there and at a small size.
TEST_F(TernaryPlot, ALongCornerNameIsSetOnLinesAndTheTriangleKeepsItsSize) {
    const QString longname = QStringLiteral("Crassostrea gigas (Thunberg, 1793)");
    column(4, "Łódź", {"1", "0.2", "0.3", "0.5", "0.1", "0.4"});
    column(5, "Zürichsee 12 m", {"0", "0.5", "0.3", "0.2", "0.6", "0.1"});
    column(6, longname.toStdString(), {"0", "0.3", "0.4", "0.3", "0.3", "0.5"});
    auto* w = run(4, 6, 6);
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    for (const QSize size : {w->size(), QSize(430, 340)}) {
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        resizewindow(w, size);
        grcontext& g = *w->grc();
        ASSERT_TRUE(renderrecorded(g));
        // At the small size the names take their least room (rule 13 is
        // for the window's own size there).
        const bool own = size != QSize(430, 340);
        for (const figurefault& f : figurefaults(g))
            EXPECT_TRUE(f.rule != 9 && (f.rule != 13 || !own) && f.rule != 1) << f.rule << ": " << f.what;
        QStringList corner;
        for (const grtextbox& t : g.drawntexts)
            if (t.role == grtextrole::Axis && longname.contains(t.text) && !t.text.isEmpty()) corner << t.text;
        EXPECT_EQ(corner.join(' '), longname) << drawntexts(g).join('|').toStdString();
        // The lines stand one under the other, starting at the corner.
        double lastbottom = -1;
        const double right = ternarycorner(g, 1, 0).x();
        for (const grtextbox& t : g.drawntexts) {
            if (t.role != grtextrole::Axis || !longname.contains(t.text) || t.text.isEmpty()) continue;
            EXPECT_GE(t.box.left(), right - 1) << t.text.toStdString();
            EXPECT_GT(t.box.top(), lastbottom - 1) << t.text.toStdString();
            lastbottom = t.box.bottom();
        }
        const Tternaryroom room = ternaryroom(g);
        EXPECT_NEAR(room.above, room.below, 3);
    }
    delete w;
}

TEST_F(TernaryPlot, BubblesScaleWithTheSizeBox) {
    column(4, "a", {"1", "1", "2"});
    column(5, "b", {"1", "2", "1"});
    column(6, "c", {"1", "1", "1"});
    column(7, "v", {"200", "", "500"});
    auto* w = run(4, 7, 3);
    EXPECT_TRUE(w->GroupBox1->isVisibleTo(w));
    EXPECT_EQ(ternarybubblefactor(50), 0.001);
    EXPECT_NEAR(ternarybubblefactor(75), 0.01, 1e-17);
    const int start = w->bubbleComboTrackBar->value();
    w->bubbleComboTrackBar->setValue(75);  // no re-plot of its own
    EXPECT_EQ(objects(*w->grc(), otype::Bubble).front()->r, 500 * ternarybubblefactor(start));
    w->labelsCheck->setChecked(true);
    auto bubbles = objects(*w->grc(), otype::Bubble);
    ASSERT_EQ(bubbles.size(), 2u);         // no bubble and no symbol without a value
    EXPECT_NEAR(bubbles[0]->r, 5, 1e-12);  // the larger first
    EXPECT_NEAR(bubbles[1]->r, 2, 1e-12);
    EXPECT_TRUE(points(*w->grc()).empty());
    w->subtractCheck->setChecked(true);
    EXPECT_NEAR(objects(*w->grc(), otype::Bubble)[0]->r, 3, 1e-12);
    EXPECT_EQ(objects(*w->grc(), otype::Bubble)[1]->r, 0);
    EXPECT_FALSE(w->grc()->colorscale);
    delete w;
}

// The bubbles show at the size box's start whatever the magnitude of the
// fourth column: the largest a visible share of the triangle's side (1),
// neither smaller than a few pixels nor over much of the triangle.
TEST_F(TernaryPlot, BubblesAreVisibleAtTheStartSize) {
    const struct {
        const char* what;
        std::vector<std::string> v;
    } cases[] = {
        {"fractions", {"0.2", "0.5", "1"}},
        {"tens", {"10", "40", "25"}},
        {"hundreds, one missing", {"200", "", "500"}},
        {"thousands", {"1500", "4000", "2500"}},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        column(4, "a", {"1", "1", "2"});
        column(5, "b", {"1", "2", "1"});
        column(6, "c", {"1", "1", "1"});
        column(7, "v", t.v);
        auto* w = run(4, 7, 3);
        const auto bubbles = objects(*w->grc(), otype::Bubble);
        ASSERT_FALSE(bubbles.empty());
        const double largest = bubbles.front()->r;  // drawn first
        EXPECT_GT(largest, 0.04);
        EXPECT_LT(largest, 0.15);
        delete w;
    }
}

TEST_F(TernaryPlot, MapsAndTheirColourScale) {
    column(4, "a", {"1", "0", "0", "1", "2", "1"});
    column(5, "b", {"0", "1", "0", "1", "2", "3"});
    column(6, "c", {"0", "0", "1", "1", "2", "1"});
    column(7, "v", {"5", "1", "3", "4", "6", "2"});
    auto* w = run(4, 7, 6);
    w->mapRadio->setChecked(true);
    const grcontext* g = w->grc();
    ASSERT_EQ(count(*g, otype::Matrix), 1);
    EXPECT_EQ(w->M2, 5);  // (1,1,1) and (2,2,2) are one point
    EXPECT_TRUE(g->colorscale);
    // The scale keys the fourth column's values: titled by its name.
    EXPECT_EQ(g->colorscaletitle, "v");
    EXPECT_EQ(g->colorscalemin, 1);
    EXPECT_EQ(g->colorscalemax, 6);
    const grobject& m = *objects(*g, otype::Matrix)[0];
    EXPECT_EQ(m.symbol, 2);  // clipped to the triangle
    EXPECT_NEAR(m.y2, h3, 1e-15);
    EXPECT_FALSE(w->bubbleComboTrackBar->isVisibleTo(w));
    // The spline passes through its points: 1 at the lower left corner.
    EXPECT_NEAR((*m.matrix)(ternarygridrows, 1), 1, 1e-9);

    // Density and gridded map together: only the density, with its scale.
    w->densityCheck->setChecked(true);
    g = w->grc();
    ASSERT_EQ(count(*g, otype::Matrix), 1);
    EXPECT_TRUE(g->colorscale);
    EXPECT_EQ(g->colorscaletitle, "Density");
    EXPECT_GT(g->colorscalemax, g->colorscalemin);
    // Bubbles with the density map: the map keeps its colour scale.
    w->bubblesRadio->setChecked(true);
    EXPECT_EQ(count(*w->grc(), otype::Matrix), 1);
    EXPECT_TRUE(w->grc()->colorscale);
    EXPECT_EQ(w->grc()->colorscaletitle, "Density");
    // Bubbles alone: no map, no scale.
    w->densityCheck->setChecked(false);
    EXPECT_EQ(count(*w->grc(), otype::Matrix), 0);
    EXPECT_FALSE(w->grc()->colorscale);
    EXPECT_TRUE(dialogs().texts().isEmpty());
    delete w;
}

TEST_F(TernaryPlot, GriddingMessagesComeWithTheWindowShown) {
    // Two distinct points: no map, the points are drawn.
    column(4, "a", {"1", "2", "0"});
    column(5, "b", {"1", "2", "1"});
    column(6, "c", {"1", "2", "0"});
    column(7, "v", {"1", "2", "3"});
    auto* w = run(4, 7, 3);
    w->mapRadio->setChecked(true);
    EXPECT_EQ(dialogs().texts(), QStringList{"Need at least 3 unique points for gridding"});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(count(*w->grc(), otype::Matrix), 0);
    EXPECT_EQ(w->M2, 2);
    delete w;

    // Distinct points on one line leave the spline's system singular: the
    // window says what in the data causes it, in the user's words, once,
    // also after further re-plots of the same data; the solver says
    // nothing of its elimination; no map. Mixtures of two end members, and
    // one part at one share in every row, are both such lines.
    struct Tline {
        const char* what;
        std::vector<std::string> a, b, c;
    } lines[] = {
        {"one part at one share", {"1", "1", "1"}, {"1", "1", "1"}, {"0", "1", "2"}},
        {"mixtures of two end members", {"1", "0", "1", "2"}, {"0", "2", "2", "2"}, {"1", "0", "1", "2"}},
    };
    for (const Tline& l : lines) {
        SCOPED_TRACE(l.what);
        std::vector<std::string> messages;
        const NlMessageSink old = setNlMessageSink([&](const std::string& t) { messages.push_back(t); });
        const int n = static_cast<int>(l.a.size());
        column(4, "a", l.a);
        column(5, "b", l.b);
        column(6, "c", l.c);
        column(7, "v", {"1", "2", "3", "4"});
        dialogs().clear();
        w = run(4, 7, n);
        w->mapRadio->setChecked(true);
        w->labelsCheck->setChecked(true);
        EXPECT_TRUE(messages.empty()) << messages.front();
        EXPECT_EQ(dialogs().texts(), QStringList{ternaryonelinemessage});
        EXPECT_EQ(count(*w->grc(), otype::Matrix), 0);
        EXPECT_TRUE(w->isVisible());
        setNlMessageSink(old);
        delete w;
    }

    dialogs().clear();
    w = run(4, 5, 2);
    EXPECT_EQ(dialogs().texts(), QStringList{"3 or 4 columns required"});
    EXPECT_FALSE(w->isVisible());
    delete w;
}

// A row of three zeros shares nothing out, and a negative share would put
// its point outside the triangle: the diagram is refused, naming the first
// such row in the sheet's order as the sheet shows it (its name, else its
// number in the sheet, not in the selection), and no window opens on a bare
// triangle. A row with a missing part is left out, negative or not.
TEST_F(TernaryPlot, RowsThatHaveNoPlaceInTheTriangleAreRefusedByName) {
    struct Tcase {
        const char* what;
        std::vector<std::string> names, a, b, c, v;  // v: a fourth column, shown as bubbles
        int firstrow;                                // sheet row the selection starts at
        const char* message;                         // empty: the diagram is drawn
    } cases[] = {
        {"zeros, named", {"Core A", "Core B", "Core C"}, {"1", "0", "2"}, {"1", "0", "1"}, {"1", "0", "0"}, {}, 1,
         "A row contains all zeros (row Core B)"},
        // Numbered as the sheet numbers it (5), not as the selection (4).
        {"zeros, unnamed, the selection starting lower", {"", "", "", "", ""}, {"1", "2", "3", "0", "1"},
         {"1", "1", "1", "0", "2"}, {"1", "1", "1", "0", "3"}, {}, 2, "A row contains all zeros (row 5)"},
        {"a negative part summing to 0", {"", "", ""}, {"1", "1", "2"}, {"1", "-1", "1"}, {"1", "0", "1"}, {}, 1,
         "A row contains a negative value (row 2, column b)"},
        {"a negative part summing to more", {"S1", "S2", "S3"}, {"0.3", "0.2", "0.5"}, {"0.3", "0.9", "0.2"},
         {"0.4", "-0.1", "0.3"}, {}, 1, "A row contains a negative value (row S2, column c)"},
        // The bubbles are drawn largest first: the message still names the
        // first row of the sheet, not the first drawn.
        {"the first in the sheet's order, with bubbles", {"P", "Q", "R", "S"}, {"1", "0", "1", "-2"},
         {"1", "0", "1", "1"}, {"1", "0", "1", "3"}, {"5", "1", "2", "9"}, 1, "A row contains all zeros (row Q)"},
        {"a negative part beside a missing one", {"", "", ""}, {"1", "-1", "2"}, {"1", "?", "1"}, {"1", "1", "1"}, {}, 1,
         ""},
    };
    for (const Tcase& t : cases) {
        SCOPED_TRACE(t.what);
        sheet().setSize(12, 20);
        for (int row = 1; row <= 20; ++row)
            for (int col = 3; col <= 7; ++col) sheet().setCell(col, row, "");
        const int n = static_cast<int>(t.a.size()), skip = t.firstrow - 1;
        auto shifted = [skip](std::vector<std::string> cells) {
            cells.insert(cells.begin(), static_cast<std::size_t>(skip), "5");
            return cells;
        };
        column(4, "a", shifted(t.a));
        column(5, "b", shifted(t.b));
        column(6, "c", shifted(t.c));
        if (!t.v.empty()) column(7, "v", shifted(t.v));
        rownames(shifted(t.names));
        dialogs().clear();
        sheet().selectRange(4, 2 + t.firstrow, t.v.empty() ? 6 : 7, 2 + skip + n);
        auto* w = open<TternaryForm>();
        w->execute();
        ASSERT_TRUE(waitidle(w));
        if (*t.message) {
            EXPECT_EQ(dialogs().texts().join("|").toStdString(), t.message);
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(w->grc(), nullptr);
        } else {
            EXPECT_TRUE(dialogs().texts().isEmpty()) << dialogs().texts().join("|").toStdString();
            EXPECT_TRUE(w->isVisible());
            ASSERT_NE(w->grc(), nullptr);
            EXPECT_EQ(points(*w->grc()).size(), 2u);
        }
        delete w;
    }
}

TEST_F(TernaryPlot, GroupHullsLabelsAndLegend) {
    column(4, "a", {"1", "2", "1", "5", "6", "5"});
    column(5, "b", {"1", "1", "2", "1", "1", "2"});
    column(6, "c", {"1", "1", "1", "4", "4", "5"});
    groupcolumn(7, "g", {"x", "x", "x", "y", "y", "y"});
    auto* w = run(4, 7, 6);
    w->convexCheck->setChecked(true);
    w->grouplabelsCheck->setChecked(true);
    w->grouplegendCheck->setChecked(true);
    const grcontext& g = *w->grc();
    EXPECT_EQ(count(g, otype::Polygon), 2);
    EXPECT_TRUE(g.legend);
    EXPECT_EQ(g.legendstringlist, (QStringList{"x", "y"}));
    delete w;
}

TEST_F(TernaryPlot, ThirtyTwoLongRowNamesAllShowAtTheWindowsOwnSize) {
    // Thirty-two lakes named with 10 to 19 characters: at the window's own
    // size every name is drawn whole as its point's own, the triangle keeps
    // its size, the window grows to show the whole box where the screen has
    // room, and where the box needs more room than that, the place scrolls
    // instead of leaving names out.
    const std::vector<std::string> names = lakes({"Sand", "Silt", "Clay"});
    ASSERT_EQ(names.size(), 32u);
    auto* w = labelledatownsize(names);
    ASSERT_NE(w, nullptr);
    const QSize own = w->size();
    auto* place = qobject_cast<QScrollArea*>(w->PaintBox1->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(place, nullptr);
    const QSize room = screenroom(w->screen());
    const bool whole = place->viewport()->width() >= w->PaintBox1->width() &&
                       place->viewport()->height() >= w->PaintBox1->height();
    EXPECT_TRUE(whole || w->width() >= room.width() || w->height() >= room.height())
        << "box " << w->PaintBox1->width() << " x " << w->PaintBox1->height() << " in a window of " << w->width()
        << " x " << w->height();
    EXPECT_GT(w->PaintBox1->minimumHeight(), 0) << "the names keep a least size";
    EXPECT_GE(w->PaintBox1->width(), w->PaintBox1->minimumWidth());
    EXPECT_GE(w->PaintBox1->height(), w->PaintBox1->minimumHeight());
    // It opens at the triangle's middle, not at the empty corner left of
    // its apex.
    const QScrollBar* across = place->horizontalScrollBar();
    if (across->maximum() > across->minimum()) {
        EXPECT_NEAR(across->value(), (across->minimum() + across->maximum()) / 2, 1);
    }

    // Made large enough, the box follows its place again, about square,
    // without scrolling, every name still shown.
    resizewindow(w, own * 2);
    const QWidget* rule = w->PaintBox1->parentWidget();
    EXPECT_EQ(rule->size(), place->viewport()->size());
    EXPECT_EQ(w->PaintBox1->height(), std::min(rule->width() - 15, rule->height()));
    ASSERT_TRUE(renderrecorded(*w->grc()));
    EXPECT_TRUE(w->grc()->labelsleftout.empty()) << w->grc()->labelsleftout.size() << " left out";

    // Without labels the box asks for no room of theirs at its own size.
    w->labelsCheck->setChecked(false);
    resizewindow(w, own);
    EXPECT_EQ(w->PaintBox1->minimumSize(), QSize(0, 0));
    EXPECT_EQ(rule->size(), place->viewport()->size());
    delete w;
}

// Mixtures of two parts lie on the triangle's sides, some at the very end
// of a 50 % line, where that line's value stands: each value keeps more
// than 4 pixels from every point symbol (nearer, the number reads as that
// point's label), at the window's own size, at a small one and with the
// fine grid's values.
TEST_F(TernaryPlot, GridValuesStandClearOfPointsOnTheSides) {
    column(4, "Sand", {"50", "50", "0", "30", "20", "60", "80", "10"});
    column(5, "Silt", {"50", "0", "50", "30", "50", "20", "0", "90"});
    column(6, "Clay", {"0", "50", "50", "40", "30", "20", "20", "0"});
    auto* w = run(4, 6, 8);
    ASSERT_TRUE(w->isVisible()) << dialogs().texts().join("|").toStdString();
    for (const bool fine : {false, true}) {
        w->finegridCheck->setChecked(fine);
        for (const QSize size : {w->size(), QSize(430, 340)}) {
            SCOPED_TRACE(std::string(fine ? "fine grid " : "") + std::to_string(size.width()) + " x " +
                         std::to_string(size.height()));
            resizewindow(w, size);
            const grcontext& g = *w->grc();
            ASSERT_TRUE(renderrecorded(*w->grc()));
            int values = 0, points = 0;
            for (const grtextbox& t : g.drawntexts) {
                if (t.source < 0 || g.grobjects[static_cast<std::size_t>(t.source)].otyp != otype::TxtCenter) continue;
                ++values;
                for (const grmarkbox& m : g.drawnmarks) {
                    if (!figure::pointmark(m)) continue;
                    ++points;
                    EXPECT_GE(figure::boxgap(t.box, m.box), 4.0) << figure::describetext(t) << " beside " << figure::describemark(m);
                }
            }
            EXPECT_EQ(values, fine ? 12 : 3);
            EXPECT_GT(points, 0);
            for (const figurefault& f : figurefaults(g)) EXPECT_NE(f.rule, 14) << f.what;
        }
    }
    delete w;
}

namespace {

// Row names of 4 to 14 characters, none the start of another.
std::vector<std::string> stationnames(int n) {
    static const char* const stems[] = {"Kell", "Marrow", "Brindlecombe", "Oat", "Tarn", "Vexholm", "Quillan",
                                        "Dunmere", "Harlstone", "Pike"};
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        std::string s = std::string(stems[i % 10]) + " " + std::to_string(i + 1);
        if (s.size() > 14) s = s.substr(0, 10) + " " + std::to_string(i + 1);
        out.push_back(s);
    }
    return out;
}

struct Tternarytable {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::array<double, 3>> parts;
};

// Forty rows spread over the triangle, and thirty-nine compositions along
// one line (a mixing line between two end members, a few tenths of a per
// cent off it).
std::vector<Tternarytable> ternarytables() {
    std::mt19937 r(2026);
    std::uniform_real_distribution<double> u(0, 1);
    Tternarytable spread{"forty spread", stationnames(40), {}};
    for (int i = 0; i < 40; ++i) spread.parts.push_back({5 + 90 * u(r), 5 + 90 * u(r), 5 + 90 * u(r)});
    Tternarytable line{"thirty-nine along a line", stationnames(39), {}};
    for (int i = 0; i < 39; ++i) {
        const double t = i / 38.0, off = 0.4 * (u(r) - 0.5);
        line.parts.push_back({70 - 55 * t + off, 20 + 10 * t - off, 10 + 45 * t});
    }
    return {spread, line};
}

}  // namespace

// At the window's own size every point label of forty rows is shown as its
// point's own, whether the points spread over the triangle or crowd along
// one line; made smaller, the figure still keeps the rules (labels may be
// left out there, with a note).
TEST_F(TernaryPlot, FortyLabelsAreShownAtTheOwnSizeSpreadOrAlongALine) {
    for (const Tternarytable& t : ternarytables()) {
        SCOPED_TRACE(t.name);
        std::vector<std::string> a, b, c;
        for (const auto& p : t.parts) {
            a.push_back(std::to_string(p[0]));
            b.push_back(std::to_string(p[1]));
            c.push_back(std::to_string(p[2]));
        }
        column(4, "Quartz", a);
        column(5, "Feldspar", b);
        column(6, "Lithics", c);
        rownames(t.rows);
        auto* w = labelledatownsize(t.rows);
        ASSERT_NE(w, nullptr);
        // The labels take the room around the triangle, which stays in the
        // middle of its box.
        ASSERT_TRUE(renderrecorded(*w->grc()));
        const Tternaryroom room = ternaryroom(*w->grc());
        EXPECT_NEAR(room.above, room.below, 3) << "box " << w->PaintBox1->width() << " x " << w->PaintBox1->height();
        resizewindow(w, QSize(430, 340));
        ASSERT_TRUE(renderrecorded(*w->grc()));
        EXPECT_TRUE(figureclear(*w->grc())) << "at 430 x 340";
        delete w;
    }
}
