// The stratigraphic chart in the native data file: saved with the sheet by
// the main window and restored by the chart window when the file is read.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <memory>
#include <tuple>

#include "analyses/stratchartfixture.h"
#include "analyses/stratigraphy/stratchartUnit.h"
#include "app/mainUnit.h"
#include "graph/grexportdialog.h"
#include "platform/numtext.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;

namespace {

// A native file: the type and name rows of the columns, then one row per
// entry of `rows`, then the tag lines.
QByteArray nativefile(const std::vector<std::pair<std::string, std::string>>& columns,
                      const std::vector<std::vector<std::string>>& rows, const std::vector<std::string>& tags) {
    std::string out = ":\t\t\t";
    for (const auto& c : columns) out += c.first + "\t";
    out += "\r\n\t\t\t";
    for (const auto& c : columns) out += c.second + "\t";
    out += "\r\n";
    int n = 0;
    for (const auto& r : rows) {
        out += "Black\tDot\tr" + std::to_string(++n) + "\t";
        for (const std::string& cell : r) out += cell + "\t";
        out += "\r\n";
    }
    for (const std::string& t : tags) out += t + "\r\n";
    return QByteArray::fromStdString(out);
}

class ChartFile : public ::testing::Test {
protected:
    void SetUp() override {
        setLocaleDecimalSeparator('.');
        dialogs().clear();
        ASSERT_TRUE(dir.isValid());
        fresh();
    }
    void TearDown() override {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        setLocaleDecimalSeparator('\0');
        dialogs().clear();
    }
    // A main window as the program starts it, with its chart window.
    void fresh() {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        form = std::make_unique<TmainForm>();
        chart = createstratchartForm(*form);
    }
    QString write(const char* name, const QByteArray& bytes) { return test::writefile(QDir(dir.path()), name, bytes); }
    static QByteArray read(const QString& path) { return test::readfile(path); }
    const std::vector<std::pair<std::string, std::string>> columns = {
        {"-", "level"}, {"-", "Ca"}, {"-", "Mg"}, {"String", "Stage"}};
    const std::vector<std::vector<std::string>> rows = {{"0", "1", "2", "Jurassic"},
                                                        {"10", "5", "3", "Triassic"},
                                                        {"20", "2", "4", "Permian"},
                                                        {"30", "4", "6", "Permian"}};
    std::unique_ptr<TmainForm> form;
    TstratchartForm* chart = nullptr;
    QTemporaryDir dir;
};

TEST_F(ChartFile, ThreePanelsComeBackWithTheirSettings) {
    ASSERT_TRUE(form->openfile(write("data.dat", nativefile(columns, rows, {}))));
    form->currentSheet().selectRange(4, 3, 7, 6);
    chart->execute();
    for (int i = 0; i < 3; ++i) chart->addgraphButtonClick();
    Tspanel* a = chart->graphs[0];
    a->widthEdit->setText("120");
    a->titleEdit->setText("Ca (ppm) \xC3\xA9");
    a->data2combo->setCurrentIndex(2);
    a->dataCombo->setCurrentIndex(1);
    a->data2combo->setCurrentIndex(2);
    a->levelsCheck->setChecked(true);
    Tspanel* z = chart->graphs[1];
    z->titleEdit->setText("Stages");
    z->dataCombo->setCurrentIndex(3);
    z->typecombo->setCurrentIndex(static_cast<int>(Tpanelkind::Zones));
    z->levelsrCheck->setChecked(true);
    Tspanel* d = chart->graphs[2];
    d->widthEdit->setText("90");
    d->depthCombo->setCurrentIndex(1);  // brackets the levels, when read too
    d->dataCombo->setCurrentIndex(2);
    d->typecombo->setCurrentIndex(static_cast<int>(Tpanelkind::Dots));
    // Typed after the choices of columns and kinds, which rescale every panel.
    a->xstartEdit->setText("0.5");
    d->xstartEdit->setText("1.5");
    d->xendEdit->setText("9");
    chart->heightNumber->setText("500");
    chart->depthCheck->setChecked(true);
    chart->bottomlevelNumber->setText("40");
    chart->toplevelNumber->setText("-5");
    chart->selectfont("DejaVu Sans");
    chart->selectfontsize(10);
    chart->leveltickSpinBox->setValue(6);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("; ").toStdString();

    const QString path = dir.filePath("chart.dat");
    ASSERT_EQ(form->writeStelk(path), 0);
    const QByteArray bytes = read(path);
    EXPECT_TRUE(
        bytes.contains("\r\n<stratchart 500 40 -5 -1 \"DejaVu Sans\" 10 6 cols:4:5:6:7 >\r\n"
                       "<stratpanel 120 \"Ca (ppm) \xE9\" 0 1 2 0 -1 0 0.5  >\r\n"
                       "<stratpanel 100 \"Stages\" 0 3 3 7 0 -1 0  >\r\n"
                       "<stratpanel 90 \"\" 1 2 2 1 0 0 1.5  >\r\n"))
        << bytes.toStdString();

    fresh();
    ASSERT_TRUE(form->openfile(path));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("; ").toStdString();
    ASSERT_EQ(chart->graphs.size(), 3u);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->chartheight, 500);
    EXPECT_EQ(chart->bottomlevel, 40);
    EXPECT_EQ(chart->toplevel, -5);
    EXPECT_TRUE(chart->depthCheck->isChecked());
    EXPECT_EQ(chart->fontname(), "DejaVu Sans");
    EXPECT_EQ(chart->fontsizevalue(), 10);
    EXPECT_EQ(chart->leveltickSpinBox->value(), 6);
    EXPECT_EQ(chart->chartwidth, 60 + 310);
    struct expected {
        const char* width;
        const char* title;
        int level, data, data2, kind;
        bool left, right;
        const char* xstart;
        const char* xend;  // not stored: the data range of the last rescale
    };
    const expected want[] = {{"120", "Ca (ppm) \xC3\xA9", 0, 1, 2, 0, true, false, "0.5", "6"},
                             {"100", "Stages", 0, 3, 3, 7, false, true, "0", "100"},
                             {"90", "", 1, 2, 2, 1, false, false, "1.5", "6"}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const Tspanel* p = chart->graphs[static_cast<std::size_t>(k)];
        const expected& e = want[k];
        EXPECT_EQ(p->index, k);
        EXPECT_EQ(p->widthEdit->text(), e.width);
        EXPECT_EQ(p->titleEdit->text(), QString::fromUtf8(e.title));
        EXPECT_EQ(p->depthCombo->currentIndex(), e.level);
        EXPECT_EQ(p->dataCombo->currentIndex(), e.data);
        EXPECT_EQ(p->data2combo->currentIndex(), e.data2);
        EXPECT_EQ(p->typecombo->currentIndex(), e.kind);
        EXPECT_EQ(p->levelsCheck->isChecked(), e.left);
        EXPECT_EQ(p->levelsrCheck->isChecked(), e.right);
        EXPECT_EQ(p->xstartEdit->text(), e.xstart);
        EXPECT_EQ(p->xendEdit->text(), e.xend);
    }
    // Saved again, the file says the same.
    const QString again = dir.filePath("again.dat");
    ASSERT_EQ(form->writeStelk(again), 0);
    EXPECT_EQ(read(again), bytes);
}

// Panels name their columns by place in the selection the chart was made
// on; reopening selects the whole sheet, so the file also names the sheet
// columns of that selection and the panels draw the same columns again.
// A file without them (an older one) keeps the places as they are.
TEST_F(ChartFile, APartialSelectionDrawsTheSameColumnsAfterReopening) {
    ASSERT_TRUE(form->openfile(write(
        "part.dat", nativefile({{"-", "Sr"}, {"-", "level"}, {"-", "Ca"}, {"-", "Mg"}}, {{"9", "0", "1", "2"},
                               {"8", "10", "5", "3"}, {"7", "20", "2", "4"}}, {}))));
    form->currentSheet().selectRange(5, 3, 7, 5);  // level, Ca and Mg, not Sr
    chart->execute();
    chart->addgraphButtonClick();
    chart->addgraphButtonClick();
    chart->graphs[0]->dataCombo->setCurrentIndex(1);
    chart->graphs[1]->depthCombo->setCurrentIndex(0);
    chart->graphs[1]->dataCombo->setCurrentIndex(2);
    chart->graphs[1]->data2combo->setCurrentIndex(1);
    ASSERT_EQ(chart->graphs[0]->dataCombo->currentText(), "Ca");
    const QString path = dir.filePath("part.dat");
    ASSERT_EQ(form->writeStelk(path), 0);
    EXPECT_TRUE(read(path).contains(" cols:5:6:7 >\r\n")) << read(path).toStdString();

    fresh();
    ASSERT_TRUE(form->openfile(path));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("; ").toStdString();
    ASSERT_EQ(chart->graphs.size(), 2u);
    EXPECT_EQ(chart->graphs[0]->dataCombo->currentText(), "Ca");
    EXPECT_EQ(chart->graphs[0]->depthCombo->currentText(), "level");
    EXPECT_EQ(chart->graphs[1]->depthCombo->currentText(), "level");
    EXPECT_EQ(chart->graphs[1]->dataCombo->currentText(), "Mg");
    EXPECT_EQ(chart->graphs[1]->data2combo->currentText(), "Ca");

    // Saved again from the whole sheet: the same columns, named anew.
    const QString again = dir.filePath("again.dat");
    ASSERT_EQ(form->writeStelk(again), 0);
    EXPECT_TRUE(read(again).contains(" cols:4:5:6:7 >\r\n")) << read(again).toStdString();

    EXPECT_EQ(chartcolumnsfromtoken(">"), std::vector<int>());
    EXPECT_EQ(chartcolumnsfromtoken("cols:5:6:7"), std::vector<int>({5, 6, 7}));
}

TEST_F(ChartFile, ColumnsBeyondTheSheetAreAMismatchAndNothingWorse) {
    const QString path = write(
        "beyond.dat", nativefile({{"-", "level"}, {"-", "Ca"}}, {{"0", "1"}, {"10", "2"}},
                                 {"<stratchart 375 0 10 0 \"Arial\" 9 11 >", "<stratpanel 100 \"\" 0 1 1 0 0 0 0  >",
                                  "<stratpanel 100 \"\" 5 7 9 12 0 0 0  >"}));
    ASSERT_TRUE(form->openfile(path));
    EXPECT_EQ(dialogs().texts(), QStringList{"Mismatch between data selection and chart setup"});
    ASSERT_EQ(chart->graphs.size(), 2u);
    EXPECT_EQ(chart->graphs[1]->depthCombo->currentIndex(), -1);
    EXPECT_EQ(chart->graphs[1]->typecombo->currentIndex(), -1);
    // Every later redraw says it again, and nothing breaks.
    dialogs().clear();
    chart->graphs[0]->titleEdit->setText("Ca");
    EXPECT_EQ(dialogs().texts(), QStringList{"Mismatch between data selection and chart setup"});
}

TEST_F(ChartFile, PanelLinesWithoutAChartLineAreIgnored) {
    ASSERT_TRUE(form->openfile(write("data.dat", nativefile(columns, rows, {}))));
    form->currentSheet().selectRange(4, 3, 7, 6);
    chart->execute();
    chart->addgraphButtonClick();
    chart->graphs[0]->titleEdit->setText("kept");
    dialogs().clear();
    ASSERT_TRUE(
        form->openfile(write("panels.dat", nativefile(columns, rows, {"<stratpanel 150 \"new\" 0 1 1 0 0 0 0  >"}))));
    EXPECT_TRUE(dialogs().requests.empty());
    ASSERT_EQ(chart->graphs.size(), 1u);
    EXPECT_EQ(chart->graphs[0]->titleEdit->text(), "kept");
}

TEST_F(ChartFile, ASheetWithoutDataColumnsLoadsWithoutPanels) {
    const QString path = write(
        "groups.dat", nativefile({{"Group", "Section"}}, {{"A"}, {"B"}},
                                 {"<stratchart 375 0 10 0 \"Arial\" 9 11 >", "<stratpanel 100 \"\" 0 0 0 0 0 0 0  >"}));
    ASSERT_TRUE(form->openfile(path));
    EXPECT_EQ(dialogs().texts(), QStringList{"No data selected"});
    EXPECT_EQ(form->currentSheet().cell(4, 4), "B");
    EXPECT_TRUE(chart->graphs.empty());
    EXPECT_FALSE(chart->columns);
    EXPECT_FALSE(chart->isVisible());
    // With no panel, nothing of the chart is saved.
    const QString saved = dir.filePath("saved.dat");
    ASSERT_EQ(form->writeStelk(saved), 0);
    EXPECT_FALSE(read(saved).contains("<strat"));
}

// A typed X start is what the panel shows and draws after the file is read
// again, also when the data reach below it... or above it; and the drawing
// pass takes it as the panel's range.
TEST_F(ChartFile, ATypedXStartComesBackAsTyped) {
    const std::vector<std::vector<std::string>> data = {
        {"0", "-4.19", "3"}, {"10", "2.5", "1"}, {"20", "0.3", "7"}, {"30", "6.2", "2"}};
    ASSERT_TRUE(form->openfile(write("data.dat", nativefile({{"-", "level"}, {"-", "d13C"}, {"-", "TOC"}}, data, {}))));
    form->currentSheet().selectRange(4, 3, 6, 6);
    chart->execute();
    chart->addgraphButtonClick();
    chart->addgraphButtonClick();
    chart->graphs[0]->dataCombo->setCurrentIndex(1);
    chart->graphs[1]->dataCombo->setCurrentIndex(2);
    chart->graphs[0]->xstartEdit->setText("-5");
    chart->graphs[1]->xstartEdit->setText("0.5");
    ASSERT_EQ(chart->graphs[0]->xstart, -5);
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("; ").toStdString();
    const QString path = dir.filePath("typed.dat");
    ASSERT_EQ(form->writeStelk(path), 0);
    EXPECT_TRUE(read(path).contains("<stratpanel 100 \"\" 0 1 1 0 0 0 -5  >")) << read(path).toStdString();

    fresh();
    ASSERT_TRUE(form->openfile(path));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("; ").toStdString();
    ASSERT_EQ(chart->graphs.size(), 2u);
    for (const auto& [k, text, value] : {std::tuple{0, "-5", -5.0}, std::tuple{1, "0.5", 0.5}}) {
        SCOPED_TRACE(k);
        Tspanel* p = chart->graphs[static_cast<std::size_t>(k)];
        EXPECT_EQ(p->xstartEdit->text(), text);
        EXPECT_EQ(p->xstart, value);
    }
    // A redraw of any kind keeps it.
    chart->graphs[1]->titleEdit->setText("TOC");
    chart->redrawchart(false);
    EXPECT_EQ(chart->graphs[0]->xstartEdit->text(), "-5");
    EXPECT_EQ(chart->graphs[0]->xstart, -5);
    // Saved again, the file says the same.
    chart->graphs[1]->titleEdit->setText("");
    const QString again = dir.filePath("again.dat");
    ASSERT_EQ(form->writeStelk(again), 0);
    EXPECT_EQ(read(again), read(path));
    // Read again in the same session, over the panels it made.
    ASSERT_TRUE(form->openfile(path));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(chart->graphs.size(), 2u);
    EXPECT_EQ(chart->graphs[0]->xstartEdit->text(), "-5");
    EXPECT_EQ(chart->graphs[0]->xstart, -5);
}

// Under a comma decimal mark the chart line carries the level range and the
// typed X start with the program's mark and reads them back, while the SVG
// and PDF files write every number, tick labels included, with ".".
TEST_F(ChartFile, ACommaDecimalMarkReadsBackAndTheFilesKeepThePoint) {
    setLocaleDecimalSeparator(',');
    ASSERT_TRUE(form->openfile(write("data.dat", nativefile(columns, rows, {}))));
    form->currentSheet().selectRange(4, 3, 7, 6);
    chart->execute();
    chart->addgraphButtonClick();
    Tspanel* p = chart->graphs[0];
    p->dataCombo->setCurrentIndex(1);
    p->levelsCheck->setChecked(true);
    p->xstartEdit->setText("0,5");
    chart->bottomlevelNumber->setText("-2,5");
    chart->toplevelNumber->setText("30,5");
    EXPECT_EQ(chart->bottomlevel, -2.5);
    EXPECT_EQ(p->xendEdit->text(), "5");
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("; ").toStdString();

    const QString path = dir.filePath("comma.dat");
    ASSERT_EQ(form->writeStelk(path), 0);
    const QByteArray bytes = read(path);
    EXPECT_TRUE(bytes.contains("\r\n<stratchart 375 -2,5 30,5 0 \"Arial\" 9 11 cols:4:5:6:7 >\r\n"
                               "<stratpanel 100 \"\" 0 1 1 0 -1 0 0,5  >\r\n"))
        << bytes.toStdString();
    fresh();
    ASSERT_TRUE(form->openfile(path));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("; ").toStdString();
    ASSERT_EQ(chart->graphs.size(), 1u);
    EXPECT_EQ(chart->bottomlevel, -2.5);
    EXPECT_EQ(chart->toplevel, 30.5);
    EXPECT_EQ(chart->graphs[0]->xstartEdit->text(), "0,5");

    // X from 0.5 to 5 in five ticks steps by 1.5: the labels 1.5 and 4.5
    // need their decimal mark.
    int svg = -1, pdf = -1;
    for (std::size_t i = 0; i < graphexportformats().size(); ++i) {
        if (graphexportformats()[i].type == graphexporttype::Svg) svg = static_cast<int>(i);
        if (graphexportformats()[i].type == graphexporttype::Pdf) pdf = static_cast<int>(i);
    }
    ASSERT_GE(svg, 0);
    ASSERT_GE(pdf, 0);
    chart->exportchart(svg, dir.filePath("comma.svg"));
    chart->exportchart(pdf, dir.filePath("comma.pdf"));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("; ").toStdString();
    const QString svgtext = QString::fromLatin1(read(dir.filePath("comma.svg")));
    EXPECT_TRUE(svgtext.contains(">1.5</text>")) << svgtext.toStdString();
    EXPECT_TRUE(svgtext.contains(">4.5</text>"));
    EXPECT_FALSE(svgtext.contains(QRegularExpression("=\"-?[0-9]*,"))) << svgtext.toStdString();
    EXPECT_FALSE(svgtext.contains(QRegularExpression(">-?[0-9]*,[0-9]*</text>")));
    const QByteArray pdftext = read(dir.filePath("comma.pdf"));
    EXPECT_TRUE(pdftext.contains("(1.5)Tj"));
    EXPECT_FALSE(QString::fromLatin1(pdftext).contains(QRegularExpression("[0-9],[0-9]")));
    // The program's own mark is as it was.
    EXPECT_EQ(localeDecimalSeparator(), ',');
}

}  // namespace
