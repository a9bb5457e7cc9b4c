// The stratigraphic chart window, headless: its fetch, the panels' controls
// and their redraws, moving, deleting and zooming, Copy, and the exports
// with their messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <memory>

#include "analyses/stratchartfixture.h"
#include "analyses/stratigraphy/stratchartUnit.h"
#include "app/mainUnit.h"
#include "graph/grexportdialog.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

class ChartWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
        chart = createstratchartForm(*form);
    }
    void TearDown() override {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        dialogs().clear();
    }
    // A column of cells from sheet row 3 on, with its name and type.
    void column(int col, const std::string& name, const std::vector<std::string>& cells,
                const std::string& type = "-") {
        TSheet& s = form->currentSheet();
        if (s.colCount() <= col) s.setColCount(col + 1);
        s.setCell(col, 1, type);
        s.setCell(col, 2, name);
        for (std::size_t i = 0; i < cells.size(); ++i) s.setCell(col, 3 + static_cast<int>(i), cells[i]);
    }
    // Levels 0 to 30 and three data columns, all selected.
    void standardsheet() {
        column(4, "level", {"0", "10", "20", "30"});
        column(5, "a", {"1", "5", "2", "4"});
        column(6, "b", {"2", "2", "2", "2"});
        column(7, "code", {"SST", "LST", "IGN", "MIS"}, "String");
        form->currentSheet().selectRange(4, 3, 7, 6);
        chart->execute();
        ASSERT_TRUE(chart->columns);
    }
    Tspanel* addpanel() {
        chart->addgraphButtonClick();
        return chart->graphs.back();
    }
    std::unique_ptr<TmainForm> form;
    TstratchartForm* chart = nullptr;
};

TEST_F(ChartWindow, ExecuteTakesTextCellsAsMissingAndLeavesOtherFetchesStrict) {
    column(4, "level", {"0", "10", "x", "30"});
    column(5, "a", {"1", "abc", "2", "4"});
    form->currentSheet().selectRange(4, 3, 5, 6);
    chart->execute();
    EXPECT_TRUE(dialogs().requests.empty());
    ASSERT_TRUE(chart->columns);
    EXPECT_EQ(chart->columns->columnlist[1]->vec[2], MISSING);
    EXPECT_EQ(chart->columns->columnlist[0]->vec[3], MISSING);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_FALSE(form->getcolumns_silent);
    // The next window's fetch refuses the cell again.
    TcolumnsP other;
    EXPECT_FALSE(form->getcolumns(other));
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(dialogs().texts()[0].startsWith("Invalid value \"x\""));
}

TEST_F(ChartWindow, ASelectionWithoutDataColumnsIsRefusedAndKeepsTheWindowAsItWas) {
    column(4, "Section", {"A", "A", "B"}, "Group");
    form->currentSheet().selectRange(4, 3, 4, 5);
    chart->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"No data selected"});
    EXPECT_FALSE(chart->columns);
    EXPECT_FALSE(chart->isVisible());

    // A visible window with panels stays so after a refused fetch.
    dialogs().clear();
    standardsheet();
    addpanel();
    ASSERT_TRUE(chart->isVisible());
    column(8, "Section", {"A", "A", "B"}, "Group");
    form->currentSheet().selectRange(8, 3, 8, 5);
    chart->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"No data selected"});
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->graphs.size(), 1u);
    // Its panels then show their frames only.
    dialogs().clear();
    chart->redrawchart(true);
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(ChartWindow, TheFirstPanelBracketsTheLevelsAndTheSecondOnlyWidensThem) {
    standardsheet();
    Tspanel* first = addpanel();
    EXPECT_EQ(chart->bottomlevelNumber->text(), "0");
    EXPECT_EQ(chart->toplevelNumber->text(), "30");
    EXPECT_EQ(chart->bottomlevel, 0);
    EXPECT_EQ(chart->toplevel, 30);
    EXPECT_EQ(first->widthEdit->text(), "100");
    EXPECT_EQ(first->depthCombo->count(), 4);
    EXPECT_EQ(first->depthCombo->itemText(3), "code");
    EXPECT_EQ(first->typecombo->currentText(), "Line");
    // The user's range, then a second panel.
    chart->bottomlevelNumber->setText("-10");
    chart->toplevelNumber->setText("25");
    Tspanel* second = addpanel();
    EXPECT_EQ(chart->bottomlevel, -10);
    EXPECT_EQ(chart->toplevel, 30);
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ(second->geometry(), QRect(301, 0, 300, 158));
    EXPECT_EQ(chart->chartwidth, 60 + 200);
    EXPECT_EQ(chart->bitmap.size(), QSize(260, 375));

    // As depths the ends change roles.
    chart->depthCheck->setChecked(true);
    EXPECT_EQ(chart->bottomlevel, 30);
    EXPECT_EQ(chart->toplevel, 0);
}

TEST_F(ChartWindow, DataStartSetsDataEndAndTheKindRescales) {
    standardsheet();
    Tspanel* p = addpanel();
    // A new panel draws its first column, the levels, over their range.
    EXPECT_EQ(p->xstartEdit->text(), "0");
    EXPECT_EQ(p->xendEdit->text(), "30");
    EXPECT_EQ(p->xstart, 0);
    EXPECT_EQ(p->xend, 30);
    p->data2combo->setCurrentIndex(1);
    EXPECT_EQ(p->xstartEdit->text(), "0");
    EXPECT_EQ(p->xendEdit->text(), "30");
    p->data2combo->setCurrentIndex(2);  // level, a and b: 0 to 30
    EXPECT_EQ(p->xstartEdit->text(), "0");
    EXPECT_EQ(p->xendEdit->text(), "30");
    p->dataCombo->setCurrentIndex(1);
    EXPECT_EQ(p->data2combo->currentIndex(), 1);
    EXPECT_EQ(p->xstartEdit->text(), "1");
    EXPECT_EQ(p->xendEdit->text(), "5");
    // The title and width keep what the user typed; the kind rescales.
    p->xendEdit->setText("7");
    p->titleEdit->setText("Mg");
    p->widthEdit->setText("150");
    EXPECT_EQ(p->xendEdit->text(), "7");
    EXPECT_EQ(p->xend, 7);
    EXPECT_EQ(chart->chartwidth, 60 + 150);
    p->typecombo->setCurrentIndex(static_cast<int>(Tpanelkind::Stacked));
    EXPECT_EQ(p->xstartEdit->text(), "0");
    EXPECT_EQ(p->xendEdit->text(), "100");
}

// Choosing columns or the kind of one panel takes that panel's range from
// its data; what was typed into the other panels stays and is drawn.
TEST_F(ChartWindow, ChangingOnePanelKeepsTheRangesTypedIntoTheOthers) {
    standardsheet();
    Tspanel* a = addpanel();
    Tspanel* b = addpanel();
    a->dataCombo->setCurrentIndex(1);  // a: 1 to 5
    a->xstartEdit->setText("-5");
    a->xendEdit->setText("12.5");
    b->dataCombo->setCurrentIndex(2);  // b: 2
    b->xstartEdit->setText("1.5");
    struct Change {
        const char* name;
        std::function<void()> apply;
        const char* bstart;
        const char* bend;
    };
    const Change changes[] = {
        {"data start", [&] { b->dataCombo->setCurrentIndex(1); }, "1", "5"},
        {"data end before data start", [&] { b->data2combo->setCurrentIndex(0); }, "0", "100"},
        {"data end", [&] { b->data2combo->setCurrentIndex(2); }, "1", "5"},
        {"level",
         [&] {
             b->xstartEdit->setText("7");
             b->depthCombo->setCurrentIndex(2);
         },
         "1", "5"},
        {"kind", [&] { b->typecombo->setCurrentIndex(static_cast<int>(Tpanelkind::Stacked)); }, "0", "100"},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        EXPECT_EQ(b->xstartEdit->text(), c.bstart);
        EXPECT_EQ(b->xendEdit->text(), c.bend);
        EXPECT_EQ(a->xstartEdit->text(), "-5");
        EXPECT_EQ(a->xendEdit->text(), "12.5");
        EXPECT_EQ(a->xstart, -5);
        EXPECT_EQ(a->xend, 12.5);
    }
    // A new selection is a new start for every panel.
    chart->execute();
    EXPECT_EQ(a->xstartEdit->text(), "1");
    EXPECT_EQ(a->xendEdit->text(), "5");
}

// A panel just added is drawn at once, in the bitmap and in the SVG file.
TEST_F(ChartWindow, ANewPanelIsDrawnAtOnce) {
    standardsheet();
    const QImage empty = chart->bitmap.copy();
    addpanel();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int svg = -1;
    for (std::size_t i = 0; i < graphexportformats().size(); ++i)
        if (graphexportformats()[i].type == graphexporttype::Svg) svg = static_cast<int>(i);
    chart->exportchart(svg, dir.filePath("new.svg"));
    const QByteArray file = test::readfile(dir.filePath("new.svg"));
    // The levels 0 to 30 against themselves: one line through four points.
    EXPECT_TRUE(file.contains("<path d=\"M ")) << file.toStdString();
    EXPECT_EQ(file.count("<path"), 1);
}

TEST_F(ChartWindow, AnXStartThatIsNoNumberChangesNothing) {
    standardsheet();
    Tspanel* p = addpanel();
    // Lithology dots fall anew at every redraw, so a redraw shows.
    p->dataCombo->setCurrentIndex(3);
    p->typecombo->setCurrentIndex(static_cast<int>(Tpanelkind::Lithology));
    const QImage before = chart->bitmap.copy();
    p->xstartEdit->setText("-");
    EXPECT_EQ(chart->bitmap, before);
    p->xstartEdit->setText("0");
    EXPECT_NE(chart->bitmap, before);
}

TEST_F(ChartWindow, MovingAtTheEndsRedrawsAndMovingBetweenExchanges) {
    standardsheet();
    for (const char* t : {"A", "B", "C"}) addpanel()->titleEdit->setText(t);
    auto titles = [&] {
        QStringList out;
        for (Tspanel* p : chart->graphs) out << p->titleEdit->text();
        return out;
    };
    chart->leftButtonClick(chart->graphs[0]);
    chart->rightButtonClick(chart->graphs[2]);
    EXPECT_EQ(titles(), QStringList({"A", "B", "C"}));
    chart->rightButtonClick(chart->graphs[1]);
    EXPECT_EQ(titles(), QStringList({"A", "C", "B"}));
    chart->leftButtonClick(chart->graphs[1]);
    EXPECT_EQ(titles(), QStringList({"C", "A", "B"}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chart->graphs[static_cast<std::size_t>(i)]->index, i);
        EXPECT_EQ(chart->graphs[static_cast<std::size_t>(i)]->x(), 301 * i);
    }
}

TEST_F(ChartWindow, DeletingAMiddlePanelClosesTheGapAndTheLastLeavesTheLevels) {
    standardsheet();
    for (const char* t : {"A", "B", "C"}) addpanel()->titleEdit->setText(t);
    chart->graphs[1]->widthEdit->setText("130");
    ASSERT_EQ(chart->chartwidth, 60 + 330);
    chart->deleteButtonClick(chart->graphs[1]);
    ASSERT_EQ(chart->graphs.size(), 2u);
    EXPECT_EQ(chart->graphs[1]->titleEdit->text(), "C");
    EXPECT_EQ(chart->graphs[1]->index, 1);
    EXPECT_EQ(chart->graphs[1]->x(), 301);
    EXPECT_EQ(chart->chartwidth, 60 + 200);
    EXPECT_EQ(chart->bitmap.width(), 260);

    // While panels remain their levels are bracketed; the last one leaves
    // the boxes as they are.
    chart->bottomlevelNumber->setText("5");
    chart->deleteButtonClick(chart->graphs[0]);
    EXPECT_EQ(chart->bottomlevelNumber->text(), "0");
    chart->bottomlevelNumber->setText("5");
    chart->deleteButtonClick(chart->graphs[0]);
    EXPECT_TRUE(chart->graphs.empty());
    EXPECT_EQ(chart->chartwidth, 60);
    EXPECT_EQ(chart->bottomlevelNumber->text(), "5");
    EXPECT_EQ(chart->toplevelNumber->text(), "30");
}

TEST_F(ChartWindow, ZoomStepsByAQuarterWithinItsBounds) {
    standardsheet();
    addpanel();
    for (int i = 0; i < 10; ++i) chart->zoominButtonClick();
    EXPECT_NEAR(chart->chartscale, 9.313225746154785, 1e-12);  // 1.25^10
    EXPECT_EQ(chart->PaintBox1->size(), QSize(1490, 3492));    // 160 and 375 times the scale
    while (chart->chartscale <= 50) chart->zoominButtonClick();
    const double top = chart->chartscale;
    EXPECT_GT(top, 50);
    EXPECT_LT(top, 62.5);
    chart->zoominButtonClick();
    EXPECT_EQ(chart->chartscale, top);
    while (chart->chartscale >= 0.02) chart->zoomoutButtonClick();
    const double bottom = chart->chartscale;
    EXPECT_GT(bottom, 0.016);
    chart->zoomoutButtonClick();
    EXPECT_EQ(chart->chartscale, bottom);
}

TEST_F(ChartWindow, AnotherSelectionKeepsThePanelsAndReportsColumnsThatAreGone) {
    standardsheet();
    Tspanel* p = addpanel();
    p->depthCombo->setCurrentIndex(2);
    dialogs().clear();
    form->currentSheet().selectRange(4, 3, 5, 6);
    chart->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"Mismatch between data selection and chart setup"});
    EXPECT_EQ(p->depthCombo->count(), 4);  // the names it was filled with
    EXPECT_EQ(chart->graphs.size(), 1u);
}

TEST_F(ChartWindow, CopyPutsTheChartOnTheClipboardAndCloseHides) {
    standardsheet();
    addpanel();
    chart->copyButtonClick();
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), chart->bitmap);
    chart->closeButtonClick();
    EXPECT_FALSE(chart->isVisible());
    EXPECT_EQ(stratchartForm, chart);
    chart->execute();
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->graphs.size(), 1u);
}

class ChartExport : public ChartWindow {
protected:
    void SetUp() override {
        ChartWindow::SetUp();
        ASSERT_TRUE(dir.isValid());
        standardsheet();
        addpanel()->titleEdit->setText("Ca");
    }
    static QByteArray bytes(const QString& path) { return test::readfile(path); }
    static int format(const char* caption) {
        const auto& f = graphexportformats();
        for (std::size_t i = 0; i < f.size(); ++i)
            if (QString(f[i].caption) == caption) return static_cast<int>(i);
        return -1;
    }
    QTemporaryDir dir;
};

TEST_F(ChartExport, SaveAsGivesTheFileTheFormatsExtension) {
    EXPECT_EQ(chart->ComboBox1->count(), 7);
    chart->ComboBox1->setCurrentIndex(format("PDF"));
    dialogs().answers.push_back({true, dir.filePath("chart.svg"), QString()});
    chart->expImageButtonClick();
    EXPECT_EQ(dialogs().requests.size(), 1u);
    EXPECT_FALSE(QFile::exists(dir.filePath("chart.svg")));
    const QByteArray pdf = bytes(dir.filePath("chart.pdf"));
    EXPECT_TRUE(pdf.startsWith("%PDF-1.4\r\n"));
    EXPECT_TRUE(pdf.contains("(Ca)Tj"));
    EXPECT_FALSE(chart->svgwrite || chart->pdfwrite);

    // Another name that would replace an existing file asks first.
    dialogs().clear();
    answerNext(true, dir.filePath("chart"));
    answerNext(false);
    chart->expImageButtonClick();
    EXPECT_EQ(dialogs().texts().last(), "chart.pdf already exists.\nDo you want to replace it?");
    EXPECT_EQ(bytes(dir.filePath("chart.pdf")), pdf);

    chart->ComboBox1->setCurrentIndex(format("PNG"));
    dialogs().clear();
    answerNext(true, dir.filePath("chart.png"));
    chart->expImageButtonClick();
    QImage png(dir.filePath("chart.png"));
    EXPECT_EQ(png.size(), chart->bitmap.size());

    // GIF stands between TIF and PNG and writes the same picture.
    EXPECT_EQ(format("GIF"), format("TIF") + 1);
    chart->ComboBox1->setCurrentIndex(format("GIF"));
    answerNext(true, dir.filePath("chart.gif"));
    chart->expImageButtonClick();
    QImage gif(dir.filePath("chart.gif"));
    EXPECT_EQ(gif.size(), chart->bitmap.size());
}

TEST_F(ChartExport, LithologyPanelsAreNamedOncePerVectorExport) {
    Tspanel* p = addpanel();
    p->dataCombo->setCurrentIndex(3);
    p->typecombo->setCurrentIndex(static_cast<int>(Tpanelkind::Lithology));
    dialogs().clear();
    chart->exportchart(format("SVG"), dir.filePath("a.svg"));
    EXPECT_EQ(dialogs().texts(), QStringList{"Lithology panels are drawn only in bitmap images"});
    EXPECT_TRUE(bytes(dir.filePath("a.svg")).endsWith("</svg>\r\n"));
    dialogs().clear();
    chart->exportchart(format("BMP"), dir.filePath("a.bmp"));
    EXPECT_TRUE(dialogs().requests.empty());
    EXPECT_FALSE(QImage(dir.filePath("a.bmp")).isNull());
}

TEST_F(ChartExport, AFailedWriteShowsItsMessageAndKeepsTheEarlierFile) {
    chart->exportchart(format("SVG"), dir.filePath("missing/chart.svg"));
    ASSERT_EQ(dialogs().requests.size(), 1u);
    EXPECT_TRUE(dialogs().texts()[0].startsWith("Cannot create file"));

    // A name so long that the temporary file beside it cannot be made.
    const QString target = dir.filePath(QString(248, QLatin1Char('c')) + ".svg");
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    dialogs().clear();
    chart->exportchart(format("SVG"), target);
    EXPECT_EQ(dialogs().requests.size(), 1u);
    EXPECT_EQ(bytes(target), "earlier");
}

}  // namespace
