// The Unitary Associations window, headless: a DATUM file worked by hand
// through every table, the refusals and messages, the table files, the SVG,
// Copy, a repeated Compute, closing while computing, and the contradiction
// details window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <numbers>
#include <random>

#include "analyses/stratigraphy/uacontdetailUnit.h"
#include "analyses/stratigraphy/unitaryTables.h"
#include "analyses/stratigraphy/unitaryUnit.h"
#include "analyses/stratigraphy_charts.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "app/output.h"
#include "graph/grpaintbox.h"
#include "support/figurecheck.h"
#include "support/layoutcheck.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;
using stelk::test::gonewithin;

namespace {

QString fixture(const char* name) { return QString(STELK_TEST_DATA) + "/" + name; }

class UnitaryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // rows: {section, row name, presences} as in the chart helper; the
    // section in a group column, the taxa after it.
    void fill(const std::vector<std::array<std::string, 3>>& rows, std::vector<std::string> names = {},
              bool group = true) {
        const int N = static_cast<int>(rows.front()[2].size());
        if (names.empty())
            for (int t = 1; t <= N; ++t) names.push_back("t" + std::to_string(t));
        TSheet& s = form->currentSheet();
        const int first = group ? 5 : 4;
        if (s.colCount() < first + N) s.setColCount(first + N);
        if (group) {
            s.setCell(4, 1, "Group");
            s.setCell(4, 2, "Section");
        }
        for (int t = 0; t < N; ++t) s.setCell(first + t, 2, names[static_cast<std::size_t>(t)]);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const int row = 3 + static_cast<int>(r);
            s.setCell(3, row, rows[r][1]);
            if (group) s.setCell(4, row, rows[r][0]);
            for (int t = 0; t < N; ++t) {
                const char c = rows[r][2][static_cast<std::size_t>(t)];
                s.setCell(first + t, row, c == '.' ? std::string() : std::string(1, c));
            }
        }
        s.selectRange(group ? 4 : 4, 3, first + N - 1, 2 + static_cast<int>(rows.size()));
    }
    void fillchart(const Tmyarray& d) {
        std::vector<std::array<std::string, 3>> rows;
        for (int r = 1; r <= d.numrows; ++r) {
            std::string cells;
            for (int t = 1; t <= d.numcolumns; ++t) {
                const double v = d.arr[static_cast<std::size_t>(r)][static_cast<std::size_t>(t)];
                cells += v == MISSING ? '.' : (v > 0 ? '1' : '0');
            }
            rows.push_back({d.group1names[static_cast<std::size_t>(d.group1nums[static_cast<std::size_t>(r)]) - 1],
                            d.rownames[static_cast<std::size_t>(r) - 1], cells});
        }
        fill(rows, d.colnames);
    }
    TunitaryForm* open() {
        auto* w = openform<TunitaryForm>(form.get());
        w->execute();
        return w;
    }
    TunitaryForm* opendatum() {
        EXPECT_TRUE(form->openfile(fixture("ua_three.dtm")));
        form->MenuItemSelallClick();
        dialogs().clear();
        return open();
    }
    std::unique_ptr<TmainForm> form;
};

// t3 lies above t1 in two sections, t2 above t4 in one; t1, t2 and t3, t4
// are found together: two cliques that contradict each other, the second
// winning 3 to 2.
const std::vector<std::array<std::string, 3>> contrachart = {
    {"S1", "s1a", "0010"}, {"S1", "s1b", "1000"}, {"S5", "s5a", "0010"}, {"S5", "s5b", "1000"},
    {"S2", "s2a", "0100"}, {"S2", "s2b", "0001"}, {"S3", "s3", "1100"},  {"S4", "s4", "0011"}};

std::string text(const QAbstractItemView* g) { return gridtotext(g->model()).toStdString(); }

}  // namespace

// The DATUM file holds sections A (4 levels), B and C (3 each) with taxa
// alpha < beta < gamma < delta in time. Worked by hand: the residual
// horizons A-4 {gamma, delta}, B-1 {alpha, beta}, C-1 {beta, gamma} are the
// cliques; the path runs B-1, C-1, A-4; the UAs are {alpha, beta},
// {beta, gamma}, {gamma, delta}.
TEST_F(UnitaryWindow, DatumFileWorkedByHand) {
    TunitaryForm* w = opendatum();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Unitary Associations");
    EXPECT_EQ(w->sectionListBox->count(), 3);
    EXPECT_EQ(w->sectionListBox->selectedItems().size(), 3);
    EXPECT_FALSE(w->uasaveButton->isEnabled());
    w->goButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->goButton->isEnabled());
    EXPECT_TRUE(w->statusLabel->text().isEmpty());
    EXPECT_EQ(w->reshorLabel->text(), "3");
    EXPECT_EQ(w->maxcliqLabel->text(), "3");
    EXPECT_EQ(w->uaLabel->text(), "3");
    EXPECT_EQ(w->contraLabel->text(), "0");
    EXPECT_EQ(w->cyclesLabel->text(), "0");
    EXPECT_EQ(w->virtuaLabel->text(), "0");
    EXPECT_TRUE(w->uasaveButton->isEnabled());

    const std::string one = form->myfloat(1, 4, 2).toStdString();
    EXPECT_EQ(text(w->uaGrid), std::string("UA\tN\tD\talpha\tbeta\tgamma\tdelta\r\n"
                               "3\t2\t" + one + "\t0\t0\t1\t1\r\n"
                               "2\t2\t" + one + "\t0\t1\t1\t0\r\n"
                               "1\t2\t\t1\t1\t0\t0\r\n"));
    auto* painter = qobject_cast<TpresenceDelegate*>(w->uaGrid->itemDelegate());
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(painter->fillof(3, 3), presencefill::black);
    EXPECT_EQ(painter->fillof(5, 3), presencefill::white);
    EXPECT_EQ(painter->fillof(2, 3), presencefill::none);
    EXPECT_EQ(gridcell(w->corrGrid, 0, 0), "Section");
    EXPECT_EQ(gridcell(w->corrGrid, 1, 5), "B-3");
    EXPECT_EQ(gridcell(w->corrGrid, 2, 5), "2");
    EXPECT_EQ(gridcell(w->corrGrid, 3, 5), "3");
    EXPECT_EQ(gridcell(w->corrGrid, 0, 5), "B");
    // Reproducibility, youngest UA on top: A identifies all three, B the
    // lower two, C the upper two.
    EXPECT_EQ(text(w->reproGrid), "\t1\t2\t3\r\n3\t2\t0\t2\r\n2\t2\t2\t2\r\n1\t2\t2\t0\r\n");
    EXPECT_EQ(text(w->realarcsGrid), "UA above\tUA below\tFrequency\r\n3\t2\t1\r\n2\t1\t1\r\n");
    EXPECT_EQ(text(w->longestGrid), "1\tA-4\r\n3\tC-1\r\n2\tB-1\r\n");
    EXPECT_EQ(gridcell(w->maxcliqGrid, 2, 0), "alpha");
    EXPECT_EQ(gridcell(w->maxcliqGrid, 1, 1), "C-1");
    EXPECT_FALSE(w->maxcliq_dictCheck->isEnabled());
    EXPECT_EQ(text(w->contrasGrid), "Clique i\tClique j\ti below j\tj below i\tRatio\tDetails\r\n");
    EXPECT_EQ(text(w->taxfreqGrid), "Taxon\tLocalities\r\nalpha\t2\r\nbeta\t3\r\ngamma\t3\r\ndelta\t2\r\n");
    EXPECT_EQ(w->z4Label->text(), "0");
    EXPECT_EQ(w->z4satLabel->text(), form->myfloat(0, 4, 3));
    EXPECT_EQ(w->taxdistribSpin->maximum(), 4);
    EXPECT_EQ(w->taxLabel2->text(), "alpha");
    // alpha: identified alone in UA 1 in sections A and B, absent from C.
    EXPECT_EQ(gridcell(w->distributionGrid, 1, 3), "2");
    EXPECT_EQ(gridcell(w->distributionGrid, 3, 3), "0");
    w->taxdistribSpin->setValue(4);
    EXPECT_EQ(w->taxLabel2->text(), "delta");
    EXPECT_EQ(gridcell(w->distributionGrid, 1, 1), "2");
    // Diachronism of gamma: first in UA 2 in every section, last in UA 3 in
    // A and C and in UAs 2..3 at B-3.
    EXPECT_EQ(gridcell(w->diachronGrid, 1, 3), "gamma");
    EXPECT_EQ(gridcell(w->diachronGrid, 2, 3), "2");
    EXPECT_EQ(gridcell(w->diachronGrid, 8, 3), "0");
    // The section similarity of A and B: 3 taxa of 4 in common (75).
    EXPECT_EQ(gridcell(w->secsimGrid, 0, 0), "Section 1");
    bool ab = false;
    for (int r = 1; r < w->secsimGrid->rowCount(); ++r)
        if (gridcell(w->secsimGrid, 0, r) == "A" && gridcell(w->secsimGrid, 1, r) == "B") {
            ab = true;
            EXPECT_EQ(gridcell(w->secsimGrid, 2, r), "3");
            EXPECT_EQ(gridcell(w->secsimGrid, 3, r), "75");
        }
    EXPECT_TRUE(ab);
    // The graphs exist: one label per taxon, clique and UA.
    ASSERT_NE(w->PaintBox3->grc(), nullptr);
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    ASSERT_NE(w->PaintBox4->grc(), nullptr);
    EXPECT_EQ(w->PaintBox4->grc()->xlabeltext, "Cumulated FADs");
    // Cumulated first appearances 2, 1, 1 (alpha and beta, gamma, delta)
    // against last appearances 1, 1, 2 (alpha, beta, gamma and delta).
    std::vector<std::pair<double, double>> dots;
    for (const grobject& o : w->PaintBox4->grc()->grobjects)
        if (o.otyp == otype::Dot) dots.push_back({o.x1, o.y1});
    EXPECT_EQ(dots, (std::vector<std::pair<double, double>>{{2, 1}, {3, 2}, {4, 4}}));
    // The ring is round, centred, and holds the unit circle with room.
    const grcontext* ring = w->PaintBox3->grc();
    EXPECT_EQ(ring->xscalestart, -ring->xscaleend);
    EXPECT_EQ(ring->yscalestart, -ring->yscaleend);
    EXPECT_GE(std::min(ring->xscaleend, ring->yscaleend), 1.2);
    EXPECT_NEAR(ring->scalex, ring->scaley, 1e-9 * ring->scalex);
    EXPECT_EQ(w->biostratCombo->count(), 5);
    EXPECT_EQ(w->maxcliqCombo->count(), 4);

    // Copy takes the table or graph on view; nothing on Run.
    w->TabControl1->setCurrentIndex(4);
    w->uaTabs->setCurrentIndex(0);
    QApplication::clipboard()->setText("before");
    w->copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text(w->uaGrid));
    w->TabControl1->setCurrentIndex(0);
    w->controlTabs->setCurrentIndex(0);
    QApplication::clipboard()->setText("before");
    w->copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    w->controlTabs->setCurrentIndex(1);
    w->copyButton->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text(w->secsimGrid));
}

TEST_F(UnitaryWindow, ComputeTwiceGivesEqualResults) {
    TunitaryForm* w = opendatum();
    w->goButton->click();
    const Tunitary* first = w->result();
    const std::string ua = text(w->uaGrid), corr = text(w->corrGrid), cliques = text(w->maxcliqGrid);
    w->goButton->click();
    EXPECT_NE(w->result(), first);
    EXPECT_EQ(text(w->uaGrid), ua);
    EXPECT_EQ(text(w->corrGrid), corr);
    EXPECT_EQ(text(w->maxcliqGrid), cliques);
    EXPECT_TRUE(dialogs().requests.empty());
}

TEST_F(UnitaryWindow, UaTableOptionsAndSvg) {
    TunitaryForm* w = opendatum();
    // Before a run the options change nothing.
    w->sortCheck->setChecked(false);
    EXPECT_EQ(w->uaGrid->rowCount(), 0);
    w->goButton->click();
    EXPECT_EQ(gridcell(w->uaGrid, 3, 0), "alpha");
    w->sortCheck->setChecked(true);
    EXPECT_EQ(gridcell(w->uaGrid, 6, 0), "delta");
    EXPECT_FALSE(w->dictCheck->isEnabled());

    QTemporaryDir dir;
    const QString file = dir.filePath("ua.svg");
    answerNext(true, file);
    w->uasaveButton->click();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray svg = f.readAll();
    // 4 taxa, 3 UAs: C = 7, R = 4.
    EXPECT_TRUE(svg.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\""));
    EXPECT_TRUE(svg.contains("viewBox=\"0 0 190 160\""));
    EXPECT_TRUE(svg.contains(">alpha</text>"));
    EXPECT_EQ(svg.count("<rect "), 6);
    EXPECT_TRUE(svg.endsWith("</svg>\r\n"));
}

// The UA table as SVG for 5 taxa and 3 UAs: C = 8, R = 4.
TEST(UnitaryTableSvg, LayoutEscapingAndCodes) {
    TarrayII a(4, 6, 0);
    a[3][1] = 2;  // top row, taxon column 1
    a[2][2] = 3;  // a discontinuity
    a[1][3] = 1;  // possible
    const std::vector<std::string> names = {"A&B", "x<y", "c", "d", "e"};
    const std::string svg = uatablesvg(names, a, 3, true);
    EXPECT_EQ(svg.substr(0, svg.find("\r\n")),
              "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.2\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
              "viewBox=\"0 0 210 160\" width=\"100%\" height=\"100%\">");
    for (const char* line :
         {"<line x1=\"120\" y1=\"100\" x2=\"120\" y2=\"160\" stroke-width=\"0.5\" stroke=\"black\" />\r\n",
          "<text transform=\"translate(117,96),rotate(90)\" font-size=\"12\" fill=\"black\" font-family=\"Arial\" "
          "text-anchor=\"end\">A&#38;B</text>\r\n",
          "text-anchor=\"end\">x&#60;y</text>\r\n",
          "<line x1=\"110\" y1=\"110\" x2=\"210\" y2=\"110\" stroke-width=\"0.5\" stroke=\"black\" />\r\n",
          "<text x=\"85\" y=\"115\" font-size=\"16\" fill=\"black\" font-family=\"Arial\">3</text>\r\n",
          "<rect x=\"112\" y=\"102\" width=\"16\" height=\"16\" fill=\"black\" stroke=\"none\" />\r\n",
          "<line x1=\"132\" y1=\"122\" x2=\"148\" y2=\"138\" stroke-width=\"1\" stroke=\"black\" />\r\n",
          "<line x1=\"148\" y1=\"122\" x2=\"132\" y2=\"138\" stroke-width=\"1\" stroke=\"black\" />\r\n",
          "<rect x=\"152\" y=\"142\" width=\"16\" height=\"16\" fill=\"gray\" stroke=\"none\" />\r\n"})
        EXPECT_NE(svg.find(line), std::string::npos) << line;
    EXPECT_EQ(svg.substr(svg.size() - 8), "</svg>\r\n");
    // Without discontinuities the 3 is a black square.
    const std::string plain = uatablesvg(names, a, 3, false);
    EXPECT_NE(plain.find("<rect x=\"132\" y=\"122\" width=\"16\" height=\"16\" fill=\"black\""), std::string::npos);
}

TEST_F(UnitaryWindow, RefusalsAtExecuteLeaveTheWindowHidden) {
    struct Case {
        int taxa;
        bool group;
        const char* message;
    };
    const Case cases[] = {{4096, true, "Too many taxa (max 4095)"},
                          {1, true, "Too few taxa (min 2)"},
                          {3, false, "Need one group column (sections)"},
                          {4095, true, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.taxa);
        form = std::make_unique<TmainForm>();
        dialogs().clear();
        fill({{"S1", "a", std::string(static_cast<std::size_t>(c.taxa), '1')},
              {"S2", "b", std::string(static_cast<std::size_t>(c.taxa), '1')}},
             {}, c.group);
        TunitaryForm* w = open();
        if (c.message) {
            EXPECT_EQ(dialogs().texts(), QStringList{c.message});
            EXPECT_FALSE(w->isVisible());
            EXPECT_EQ(w->data(), nullptr);
        } else {
            EXPECT_TRUE(dialogs().requests.empty());
            EXPECT_TRUE(w->isVisible());
        }
        delete w;
    }
}

TEST_F(UnitaryWindow, MessagesAfterWhichTheRunGoesOnOrEnds) {
    // A repeated name: one message, the run completes.
    fill({{"S1", "a1", "0011"}, {"S1", "a2", "1100"}, {"S2", "b1", "0110"}, {"S2", "b2", "1000"}},
         {"X", "Y", "Z", "X"});
    TunitaryForm* w = open();
    w->goButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Taxon X duplicated"});
    EXPECT_NE(w->result(), nullptr);

    // Every level within one: one residual horizon.
    struct Case {
        std::vector<std::array<std::string, 3>> rows;
        const char* message;
    };
    const Case cases[] = {
        {{{"S1", "a1", "110"}, {"S1", "a2", "010"}, {"S2", "b1", "100"}}, "Only one residual horizon - no stratigraphic information"},
        {{{"S1", "a1", "1100"}, {"S2", "b1", "0011"}}, "No superpositions between cliques - no stratigraphic information"},
    };
    for (const Case& c : cases) {
        form = std::make_unique<TmainForm>();
        fill(c.rows);
        dialogs().clear();
        TunitaryForm* v = open();
        v->goButton->click();
        EXPECT_EQ(dialogs().texts(), QStringList{c.message});
        EXPECT_EQ(v->result(), nullptr);
        EXPECT_TRUE(v->goButton->isEnabled());
        EXPECT_TRUE(v->statusLabel->text().isEmpty());
        delete v;
    }
}

// Refusals before computing, each after a completed run whose results stay.
TEST_F(UnitaryWindow, RefusalsBeforeComputingKeepEarlierResults) {
    TunitaryForm* w = opendatum();
    w->goButton->click();
    const Tunitary* before = w->result();
    const std::string table = text(w->uaGrid);
    ASSERT_NE(before, nullptr);
    auto expectkept = [&](const QString& message) {
        EXPECT_EQ(dialogs().texts(), QStringList{message});
        EXPECT_EQ(w->result(), before);
        EXPECT_EQ(text(w->uaGrid), table);
        dialogs().clear();
    };
    w->sectionListBox->clearSelection();
    w->goButton->click();
    expectkept("No section selected");

    fill({{"S1", "a1", "110"}, {"S2", "b1", "011"}, {"S1", "a2", "100"}});
    w->execute();
    w->goButton->click();
    expectkept("Section S1 is not in consecutive rows");

    fill({{"S1", "a1", "110"}, {"?", "r2", "011"}, {"S2", "b1", "100"}});
    w->execute();
    w->goButton->click();
    expectkept("Row r2 has no section");

    fill({{"S1", "a1", "110"}, {"S2", "b1", "011"}});
    w->execute();
    w->hardsuperposGrid->setItem(1, 0, new QTableWidgetItem("t1"));
    w->hardsuperposGrid->setItem(1, 1, new QTableWidgetItem("t2"));
    w->hardsuperposGrid->setItem(2, 0, new QTableWidgetItem("t2"));
    w->hardsuperposGrid->setItem(2, 1, new QTableWidgetItem("t1"));
    w->goButton->click();
    expectkept("Hard superpositions place t1 and t2 above each other");
}

TEST_F(UnitaryWindow, MarkerBedsLinkSectionsAndCrossingBedsAreACycle) {
    TunitaryForm* w = opendatum();
    auto setmarkers = [&](const std::vector<std::array<const char*, 3>>& rows) {
        w->markerGrid->clearContents();
        w->markerfillgrid();
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int c = 0; c < 3; ++c)
                w->markerGrid->setItem(static_cast<int>(r) + 1, c, new QTableWidgetItem(rows[r][static_cast<std::size_t>(c)]));
    };
    // A bed just above A-2 and just above B-1: the run takes the comparison
    // across sections and gives the same UAs here.
    setmarkers({{"A-2", "", "m1"}, {"B-1", "", "m1"}});
    w->goButton->click();
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    ASSERT_NE(w->result(), nullptr);
    ASSERT_TRUE(w->result()->markerlinklist);
    EXPECT_EQ(w->result()->markerlinklist->size(), 2u);
    EXPECT_EQ(w->uaLabel->text(), "3");

    // Crossing beds: A above B at m1 and B above A at m2.
    setmarkers({{"A-3", "", "m1"}, {"B-1", "", "m1"}, {"A-1", "", "m2"}, {"B-2", "", "m2"}});
    const Tunitary* before = w->result();
    dialogs().clear();
    w->goButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Cycle in section superpositions"});
    EXPECT_EQ(w->result(), before);
    EXPECT_TRUE(w->goButton->isEnabled());

    // A marker message: the run goes on without links.
    setmarkers({{"", "nowhere", "m1"}});
    dialogs().clear();
    w->goButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList{"Marker bed sample nowhere not found"});
    ASSERT_TRUE(w->result()->markerlinklist);
    EXPECT_TRUE(w->result()->markerlinklist->empty());
}

TEST(UnitaryMarkers, EveryMarkerMessage) {
    const Tmyarray d = test::chartof({{"S1", "a", "10"}, {"S1", "b", "01"}, {"S2", "a", "10"}, {"S2", "c", "11"}});
    struct Case {
        markertable rows;
        const char* message;
        int links;
    };
    const Case cases[] = {
        {{{"", "x", "m"}}, "Marker bed sample x not found", 0},
        {{{"x", "", "m"}}, "Marker bed sample x not found", 0},
        {{{"", "", "m"}, {"b", "", "m"}}, "Marker bed above and below sample are blank", 0},
        {{{"", "a", "m"}}, "Marker bed sample a not unique", 0},
        {{{"a", "", "m"}}, "Marker bed sample a not unique", 0},
        {{{"c", "b", "m"}}, "Both below and above sample given for marker bed - exiting", 0},
        // b (S1) is below the bed, c (S2) too: S1's a lies above S2's c and
        // S2's a above S1's b.
        {{{"b", "", "m"}, {"c", "", "m"}}, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message ? c.message : "links");
        UAoptions o;
        o.selected = {true, true};
        o.markers = c.rows;
        std::vector<std::string> messages;
        UAprogress p;
        p.message = [&](const std::string& m) { messages.push_back(m); };
        Tunitary r;
        r.begin(d, o, p);
        r.makelevels(d);
        r.setupmarkers();
        r.makemarkerlinklist();
        EXPECT_EQ(messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
        ASSERT_TRUE(r.markerlinklist);
        EXPECT_EQ(static_cast<int>(r.markerlinklist->size()), c.links);
    }
    // A row with only "Sample below" at the top of its section: no level above.
    UAoptions o;
    o.markers = {{"a", "", "m"}, {"b", "", "n"}};
    Tunitary r;
    const Tmyarray e = test::chartof({{"S1", "a", "10"}, {"S1", "b", "01"}});
    r.begin(e, o);
    r.makelevels(e);
    r.setupmarkers();
    r.makemarkerlinklist();
    EXPECT_EQ((*r.markerlist)[0].abovelevel, -1);
    EXPECT_EQ((*r.markerlist)[1].abovelevel, 0);
    // An empty table makes no list at all.
    r.options.markers = {{"", "", "m"}};
    r.setupmarkers();
    EXPECT_FALSE(r.markerlist);
}

// The status texts of a run, in the order of the stages: the comparison
// across sections names each taxon in turn, the within-section one speaks
// once; the cycle removal numbers its passes.
TEST(UnitaryStatus, EachStageSaysWhatItDoes) {
    const Tmyarray d = test::chartof(contrachart);
    for (const bool markers : {false, true}) {
        SCOPED_TRACE(markers);
        UAoptions o;
        if (markers) o.markers = {{"s1b", "", "m"}, {"s5b", "", "m"}};
        std::vector<std::string> said;
        UAprogress p;
        p.status = [&](const std::string& s) { said.push_back(s); };
        p.message = [](const std::string& m) { ADD_FAILURE() << m; };
        Tunitary r;
        r.compute(d, o, p);
        ASSERT_EQ(r.BGI.size(), 2u);
        std::vector<std::string> want = {"Setting up data ...", "Residual horizons ..."};
        if (markers)
            for (int t = 1; t <= 4; ++t) want.push_back("Superpositions: taxon " + std::to_string(t));
        else
            want.push_back("Superpositions of taxa ...");
        for (const char* s : {"Maximal cliques ...", "", "Removing cycles pass 1", "Generating UAs ...",
                              "Z4 cycles ...", "Postprocessing ..."})
            want.push_back(s);
        EXPECT_EQ(said, want);
    }
}

TEST_F(UnitaryWindow, TableFilesRoundTripAndUnreadableFile) {
    TunitaryForm* w = opendatum();
    QTemporaryDir dir;
    const QString file = dir.filePath("hard.txt");
    w->hardsuperposGrid->setItem(1, 0, new QTableWidgetItem("Globigerina bulloides"));
    w->hardsuperposGrid->setItem(1, 1, new QTableWidgetItem("Orbulina universa"));
    w->hardsuperposGrid->setItem(3, 1, new QTableWidgetItem("beta"));
    answerNext(true, file);
    w->hardsuperpos_saveButton->click();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "Globigerina bulloides\tOrbulina universa\t\r\n.\t.\t\r\n.\tbeta\t\r\n");
    f.close();
    const std::string saved = text(w->hardsuperposGrid);
    w->hardsuperposGrid->clearContents();
    w->hardsuperposfillgrid();
    answerNext(true, file);
    w->hardsuperpos_loadButton->click();
    EXPECT_EQ(text(w->hardsuperposGrid), saved);

    dialogs().clear();
    answerNext(true, dir.filePath("absent.txt"));
    w->loadmarkerButton->click();
    EXPECT_EQ(dialogs().texts().last(), "Could not open file");

    // A marker file with LF line ends and no final line end, read whole.
    const QString markers = dir.filePath("markers.txt");
    QFile m(markers);
    ASSERT_TRUE(m.open(QIODevice::WriteOnly));
    m.write("A-2\t.\tm1\nB-1\t.\tm1");
    m.close();
    answerNext(true, markers);
    w->loadmarkerButton->click();
    EXPECT_EQ(gridcell(w->markerGrid, 0, 2), "B-1");
    EXPECT_EQ(gridcell(w->markerGrid, 2, 2), "m1");
    EXPECT_EQ(gridcell(w->markerGrid, 1, 1), "");
}

// Close during the computation stops it; the window goes once the
// computation has unwound.
TEST_F(UnitaryWindow, ClosingWhileComputingStopsTheComputation) {
    QPointer<TunitaryForm> w = opendatum();
    bool tried = false, hidden = false;
    QTimer::singleShot(0, w, [&] {
        tried = true;
        EXPECT_TRUE(w->processing);
        EXPECT_FALSE(w->goButton->isEnabled());
        EXPECT_TRUE(w->close());
        hidden = !w->isVisible();
    });
    w->goButton->click();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(hidden);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->result(), nullptr);
    EXPECT_TRUE(gonewithin(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
}

TEST_F(UnitaryWindow, ContradictionDetailsOutliveRecomputeAndTheWindow) {
    fill(contrachart);
    TunitaryForm* w = open();
    w->goButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->contraLabel->text(), "1");
    EXPECT_EQ(w->uaLabel->text(), "2");
    ASSERT_EQ(w->contrasGrid->rowCount(), 2);
    EXPECT_EQ(gridcell(w->contrasGrid, 2, 1), "1");
    EXPECT_EQ(gridcell(w->contrasGrid, 3, 1), "1");
    EXPECT_EQ(gridcell(w->contrasGrid, 5, 1), "Click");
    w->contrasGrid->cellClicked(1, 5);
    auto* d = findform<TuacontdetailForm>();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->windowTitle(), "Contradiction details");
    EXPECT_FALSE(d->printButton->isVisible());
    // Clique 2 = {t3, t4} against clique 1 = {t1, t2}: t3 was found above t1
    // in two sections, t2 above t4 in one.
    const std::string table = text(d->contGrid);
    EXPECT_EQ(table, "2: s4\t1: s3\tOver/under\tReproducibility\r\nt3\tt1\tover\t2\r\nt4\tt2\tunder\t1\r\n");
    EXPECT_EQ(d->underclique->text(), "2: s4");
    EXPECT_EQ(d->lowertaxa(), (std::vector<int>{3, 4}));

    w->goButton->click();
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(findform<TunitaryForm>(), nullptr);
    d->codeCheck->setChecked(true);
    d->reproCheck->setChecked(true);
    EXPECT_EQ(text(d->contGrid), table);
    const grcontext* g = d->PaintBox1->grc();
    ASSERT_NE(g, nullptr);
    QStringList texts;
    for (const grobject& o : g->grobjects)
        if (o.otyp == otype::Txt) texts << o.text;
    EXPECT_EQ(texts, (QStringList{"t3", "t4", "t1", "t2", "2", "1"}));
}

// A chart whose UA table holds a discontinuity (code 3): shown black, or
// as a crossed white square with "Discontinuities" on; the text stays "1".
TEST_F(UnitaryWindow, DiscontinuitiesAreCrossedWhenAskedFor) {
    std::mt19937 rng(5);
    for (int attempt = 0; attempt < 200; ++attempt) {
        test::randomchart c = test::makerandomchart(rng, false, false);
        c.options.selected.assign(static_cast<std::size_t>(c.data.numgroups1), true);
        Tunitary probe;
        try {
            probe.compute(c.data, c.options);
        } catch (const StelkError&) {
            continue;
        }
        int U = 0, T = 0;
        for (int u = 1; u <= probe.uaM && !U; ++u)
            for (int t = 1; t <= probe.uaN && !U; ++t)
                if (probe.uar2[static_cast<std::size_t>(u)][static_cast<std::size_t>(t)] == 3) U = u, T = t;
        if (!U) continue;
        form = std::make_unique<TmainForm>();
        fillchart(c.data);
        dialogs().clear();
        TunitaryForm* w = open();
        w->endemicCheck->setChecked(c.options.endemic);
        w->skipmaxCheck->setChecked(c.options.skipmax);
        w->mergeNumber->setValue(static_cast<int>(c.options.mergethreshold));
        w->sortCheck->setChecked(false);
        w->goButton->click();
        ASSERT_NE(w->result(), nullptr);
        auto* painter = qobject_cast<TpresenceDelegate*>(w->uaGrid->itemDelegate());
        const int row = w->result()->uaM - U + 1, col = T + 2;
        EXPECT_EQ(gridcell(w->uaGrid, col, row), "1");
        EXPECT_EQ(painter->fillof(col, row), presencefill::black);
        w->observedCheck->setChecked(true);
        EXPECT_EQ(painter->fillof(col, row), presencefill::cross);
        return;
    }
    FAIL() << "no chart with a discontinuity";
}

// The circular graphs: co-occurrences as arcs meeting the circle at right
// angles, or straight lines between opposite taxa; contradicted clique
// superpositions as red arrows; Print prints the layout.
TEST_F(UnitaryWindow, GraphsAndPrint) {
    // The contradiction chart with its taxa in the order t1, t3, t2, t4: the
    // co-occurring pairs face each other across the circle.
    std::vector<std::array<std::string, 3>> rows = contrachart;
    for (auto& r : rows) r[2] = {r[2][0], r[2][2], r[2][1], r[2][3]};
    fill(rows, {"t1", "t3", "t2", "t4"});
    TunitaryForm* w = open();
    w->goButton->click();
    ASSERT_NE(w->result(), nullptr);
    auto count = [](const grcontext* g, otype kind, TColor colour) {
        int n = 0;
        for (const grobject& o : g->grobjects) n += o.otyp == kind && o.Color == colour;
        return n;
    };
    const grcontext* bio = w->PaintBox3->grc();
    ASSERT_NE(bio, nullptr);
    EXPECT_EQ(count(bio, otype::Line, 0xFF0000FFu), 2);
    EXPECT_EQ(count(bio, otype::Arc, 0xFF0000FFu), 0);
    EXPECT_EQ(bio->xscalestart, -bio->xscaleend);
    EXPECT_GE(std::min(bio->xscaleend, bio->yscaleend), 1.2);
    // Superpositions on: t3 (column 2) above t1 (column 1), t2 (3) above t4 (4).
    w->biostratarcCheck->setChecked(true);
    bio = w->PaintBox3->grc();
    EXPECT_EQ(count(bio, otype::Arrow, 0xFFFF0000u), 2);
    // Taxon 2 alone: its co-occurrence line and its arrow.
    w->biostratCombo->setCurrentIndex(2);
    bio = w->PaintBox3->grc();
    EXPECT_EQ(count(bio, otype::Line, 0xFF0000FFu), 1);
    EXPECT_EQ(count(bio, otype::Arrow, 0xFFFF0000u), 1);
    EXPECT_EQ(count(bio, otype::Txt, 0xFF000000u) + count(bio, otype::TxtRight, 0xFF000000u), 4);

    // The clique graph: clique 2 above clique 1 against contrary evidence.
    const grcontext* cliques = w->PaintBox1->grc();
    ASSERT_NE(cliques, nullptr);
    EXPECT_EQ(count(cliques, otype::Arrow, 0xFFFF0000u), 1);
    w->contraCheck->setChecked(false);
    EXPECT_EQ(count(w->PaintBox1->grc(), otype::Arrow, 0xFFFF0000u), 0);

    int asked = 0;
    PrintDialogHook old = setPrintDialogHook([&](QPrinter&) {
        ++asked;
        return false;
    });
    w->printButton->click();
    setPrintDialogHook(std::move(old));
    EXPECT_EQ(asked, 1);
}

// The rings of taxa, with numbers and with long taxon names, read as
// finished figures at the window's own size and smaller: every name
// shows whole, none over another or over a line.
TEST_F(UnitaryWindow, RingsShowEveryNameWhole) {
    fill({{"S1", "a", "11001"}, {"S1", "b", "11100"}, {"S1", "c", "01110"}, {"S2", "d", "11001"}, {"S2", "e", "01101"},
          {"S2", "f", "00111"}, {"S3", "g", "10001"}, {"S3", "h", "11000"}, {"S3", "i", "01111"}},
         {"Globigerina bulloides", "Orbulina universa", "Neogloboquadrina pachyderma", "Globorotalia menardii",
          "Hastigerina pelagica"});
    TunitaryForm* w = open();
    w->goButton->click();
    ASSERT_NE(w->result(), nullptr);
    w->show();
    w->TabControl1->setCurrentWidget(w->taxaTabs);
    w->taxaTabs->setCurrentIndex(0);
    const QSize own = w->size();
    for (const bool names : {false, true}) {
        w->biostratlabelCheck->setChecked(names);
        QSize drawn;
        for (const QSize at : {own, own * 0.7}) {
            SCOPED_TRACE(std::string(names ? "names " : "numbers ") + std::to_string(at.width()));
            stelk::test::resizewindow(w, at);
            QCoreApplication::processEvents();  // the ring is drawn again at its new size
            EXPECT_NE(w->PaintBox3->bitmap().size(), drawn) << "the ring takes the room of the window's size";
            drawn = w->PaintBox3->bitmap().size();
            grcontext& g = *w->PaintBox3->grc();
            ASSERT_TRUE(stelk::test::renderrecorded(g));
            for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
                if (f.rule != 7) ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
        }
    }
}

// Three taxa in a row on the circle: the arc between items 1 (angle 0) and
// 2 (angle 2 pi / 3) has its centre at (1, 1.732...) with radius 1.732...,
// handed over with the centre's y negated.
TEST_F(UnitaryWindow, CoOccurrenceArcsMeetTheCircleAtRightAngles) {
    fill({{"S1", "a1", "110"}, {"S1", "a2", "011"}, {"S2", "b1", "110"}, {"S2", "b2", "001"}});
    TunitaryForm* w = open();
    w->goButton->click();
    ASSERT_NE(w->result(), nullptr);
    const grcontext* g = w->PaintBox3->grc();
    ASSERT_NE(g, nullptr);
    const grobject* arc = nullptr;
    for (const grobject& o : g->grobjects)
        if (o.otyp == otype::Arc && std::abs(o.x1r - 1) < 1e-9) arc = &o;
    ASSERT_NE(arc, nullptr);
    const double s3 = std::sqrt(3.0);
    EXPECT_NEAR(arc->y1r, -s3, 1e-12);
    EXPECT_NEAR(arc->r, s3, 1e-12);
    // Both items lie on the arc's circle, which meets the unit circle at
    // right angles (r^2 + 1 = |centre|^2).
    EXPECT_NEAR(arc->r * arc->r + 1, 1 + 3, 1e-12);
    EXPECT_LE(arc->a1, arc->a2);
    EXPECT_LE(arc->a2 - arc->a1, std::numbers::pi);
}

// Copy on each of the 24 sub-tabs: the sub-tab's table as text or its
// graph as a picture; nothing on "Run".
TEST_F(UnitaryWindow, CopyTakesWhatEachSubTabShows) {
    TunitaryForm* w = opendatum();
    w->goButton->click();
    const std::vector<std::vector<const char*>> outputs = {
        {nullptr, "secsimGrid", "hardsuperposGrid", "markerGrid"},
        {"PaintBox3", "cooccurGrid", "virtualedgesGrid", "taxfreqGrid", "distributionGrid", "diachronGrid", "Z4Grid"},
        {"maxcliqGrid", "contrasGrid", "statsGrid"},
        {"PaintBox1", "longestGrid", "cherryGrid", "unmergedGrid"},
        {"uaGrid", "corrGrid", "reproGrid", "PaintBox2", "PaintBox4", "realarcsGrid"}};
    const QStringList captions = {"Control", "Taxa", "Cliques", "Cliques graph", "UAs"};
    ASSERT_EQ(w->TabControl1->count(), 5);
    int subtabs = 0;
    for (int main = 0; main < 5; ++main) {
        EXPECT_EQ(w->TabControl1->tabText(main), captions[main]);
        w->TabControl1->setCurrentIndex(main);
        auto* tabs = qobject_cast<QTabWidget*>(w->TabControl1->widget(main));
        ASSERT_EQ(tabs->count(), static_cast<int>(outputs[static_cast<std::size_t>(main)].size()));
        for (int sub = 0; sub < tabs->count(); ++sub, ++subtabs) {
            SCOPED_TRACE(tabs->tabText(sub).toStdString());
            tabs->setCurrentIndex(sub);
            QApplication::clipboard()->setText("before");
            w->copyButton->click();
            const char* name = outputs[static_cast<std::size_t>(main)][static_cast<std::size_t>(sub)];
            if (!name) {
                EXPECT_EQ(QApplication::clipboard()->text(), "before");
            } else if (auto* grid = w->findChild<QAbstractItemView*>(name)) {
                EXPECT_EQ(QApplication::clipboard()->text().toStdString(), text(grid));
            } else {
                ASSERT_NE(w->findChild<grpaintbox*>(name), nullptr) << name;
                EXPECT_FALSE(QApplication::clipboard()->image().isNull());
            }
        }
    }
    EXPECT_EQ(subtabs, 24);
}

// A selection of more runs of sections than the table can list says so
// above the table, which keeps its header only; fewer runs list their
// pairs under the usual caption again.
TEST_F(UnitaryWindow, TooManySectionPairsAreNamedAboveTheTable) {
    std::vector<std::array<std::string, 3>> rows;
    for (int r = 0; r < maxsimilaritysections + 2; ++r)
        rows.push_back({r % 2 ? "B" : "A", "r" + std::to_string(r), r % 3 ? "110" : "011"});
    form->currentSheet().setRowCount(static_cast<int>(rows.size()) + 4);
    fill(rows);
    TunitaryForm* w = open();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->secsimLabel->text(), "1417 runs of sections make 1003236 pairs, too many to list: select at most 1415 runs of sections");
    EXPECT_EQ(w->secsimGrid->rowCount(), 1);
    EXPECT_EQ(gridcell(w->secsimGrid, 0, 0), "Section 1");
    form->currentSheet().selectRange(4, 3, 7, 2 + 6);
    w->execute();
    EXPECT_EQ(w->secsimLabel->text(), "Taxa common to two sections");
    EXPECT_EQ(w->secsimGrid->rowCount(), 1 + 15);
    w->close();
}
