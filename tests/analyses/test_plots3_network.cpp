// The network plot: similarity matrices against R (vegan, dist, cor), the
// principal coordinates layout against cmdscale, the statistics against
// networkx and igraph, the force layouts, and the window driven headless.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <cmath>
#include <numbers>
#include <random>

#include "app/selection.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/rtlrandom.h"
#include "platform/reportview.h"
#include "plots/networkCompute.h"
#include "plots/networkUnit.h"
#include "plots3support.h"
#include "plotsfixture.h"
#include "support/busystop.h"
#include "support/waitidle.h"
#include "support/figurecheck.h"
#include "support/figureexport.h"

using namespace stelk;
using namespace stelk::test;

namespace {

// R: X <- matrix(c(5,3,0,2, 4,2,1,3, 0,6,7,1, 1,5,6,0, 9,1,0,4, 3,2,3,4), ncol=4, byrow=TRUE)
const double Xdata[6][4] = {{5, 3, 0, 2}, {4, 2, 1, 3}, {0, 6, 7, 1}, {1, 5, 6, 0}, {9, 1, 0, 4}, {3, 2, 3, 4}};

Tmyarray block(const std::vector<std::vector<double>>& rows) {
    Tmyarray a;
    a.numrows = static_cast<int>(rows.size());
    a.numcolumns = static_cast<int>(rows[0].size());
    a.arr = TarrayDD(rows.size() + 1, rows[0].size() + 1, 0.0);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j) a.arr[i + 1][j + 1] = rows[i][j];
    a.datatypes.assign(rows[0].size(), "");
    return a;
}

Tmyarray xblock() {
    std::vector<std::vector<double>> rows;
    for (const auto& r : Xdata) rows.emplace_back(r, r + 4);
    return block(rows);
}

// A graph as a user-supplied 0/1 similarity matrix (diagonal 1): the edge
// scale is then 0 or 100.
Tnetwork graph(int n, const std::vector<std::pair<int, int>>& edges, double cutoff = 50) {
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n), 0));
    for (int i = 0; i < n; ++i) rows[i][i] = 1;
    for (auto [a, b] : edges) rows[a - 1][b - 1] = rows[b - 1][a - 1] = 1;
    Tnetwork net;
    net.M = net.N = n;
    QString message;
    EXPECT_TRUE(networksimilarity(block(rows), static_cast<int>(DistIndex::UserSimilarity), nullptr, net.carr, message));
    networkdegrees(net, cutoff);
    return net;
}

}  // namespace

TEST(NetworkCompute, SimilaritiesRescaledWithTheDiagonalMatchR) {
    // R: resc <- function(S) (S - min(S)) * 100 / (max(S) - min(S));
    // resc(1 - as.matrix(vegdist(X, "bray"))), resc(-as.matrix(dist(X))),
    // resc(cor(t(X))); entries [1,2], [3,5], [2,6].
    struct {
        DistIndex index;
        double e12, e35, e26;
    } cases[] = {
        {DistIndex::BrayCurtis, 76.6666666666667, 0, 78.7878787878788},
        {DistIndex::Euclidean, 84.3826238111394, 0, 80.8726986080999},
        {DistIndex::Correlation, 93.2632031897285, 2.03713167782668, 65.0383693181169},
    };
    const Tmyarray x = xblock();
    for (const auto& c : cases) {
        TarrayDD carr;
        QString message;
        ASSERT_TRUE(networksimilarity(x, static_cast<int>(c.index), nullptr, carr, message));
        EXPECT_NEAR(carr[1][2], c.e12, 1e-10) << distindexcaption(c.index);
        EXPECT_NEAR(carr[3][5], c.e35, 1e-10) << distindexcaption(c.index);
        EXPECT_NEAR(carr[2][6], c.e26, 1e-10) << distindexcaption(c.index);
        EXPECT_EQ(carr[4][4], 100);  // the diagonal takes the top of the scale
    }
}

TEST(NetworkCompute, FailuresStopWithAMessageAndEqualEntriesRescaleTo100) {
    TarrayDD carr;
    QString message;
    // Sequences differing at every site: Jukes-Cantor is undefined; the
    // routine is quiet, so the message names the index.
    EXPECT_FALSE(networksimilarity(block({{1, 1, 1, 1}, {2, 2, 2, 2}, {1, 1, 2, 2}}),
                                   static_cast<int>(DistIndex::JukesCantor), nullptr, carr, message));
    EXPECT_EQ(message, "The Jukes-Cantor index could not be computed for these data");
    // A user matrix narrower than tall.
    EXPECT_FALSE(networksimilarity(block({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}}),
                                   static_cast<int>(DistIndex::UserSimilarity), nullptr, carr, message));
    EXPECT_EQ(message, "A user-supplied distance or similarity matrix must be square: select as many columns as rows");
    // Identical rows: every entry equal, all at 100.
    ASSERT_TRUE(networksimilarity(block({{1, 2}, {1, 2}, {1, 2}}), 0, nullptr, carr, message));
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(carr[i][j], 100);
}

TEST(NetworkCompute, PrincipalCoordinatesAgainstCmdscale) {
    Tnetwork net;
    net.M = 6;
    QString message;
    ASSERT_TRUE(networksimilarity(xblock(), static_cast<int>(DistIndex::BrayCurtis), nullptr, net.carr, message));
    pcolayout(net);
    // R: p <- cmdscale(100 - bc, k = 2), each column rescaled to [-1, 1]
    // by (v - min) * 2 / (max - min) - 1; equal up to the sign of an axis.
    const double px[6] = {-0.492460323957188, -0.504254533235253, 1, 0.950620812514352, -1, -0.180541479091211};
    const double py[6] = {1, -0.108912406317031, -0.0734975770022106, -0.0499256689118454, -0.401914496305974, -1};
    const double sx = net.Vposx[3] * px[2] < 0 ? -1 : 1, sy = net.Vposy[1] * py[0] < 0 ? -1 : 1;
    for (int i = 1; i <= 6; ++i) {
        EXPECT_NEAR(sx * net.Vposx[i], px[i - 1], 1e-9);
        EXPECT_NEAR(sy * net.Vposy[i], py[i - 1], 1e-9);
    }
    // Two rows: the second axis has no spread and maps to 0.
    Tnetwork two = graph(2, {});
    pcolayout(two);
    EXPECT_EQ(two.Vposy[1], 0);
    EXPECT_EQ(two.Vposy[2], 0);
    EXPECT_EQ(std::abs(two.Vposx[1]), 1);
}

TEST(NetworkCompute, StatisticsAgainstNetworkxAndIgraph) {
    const Tnetwork net = graph(8, {{1, 2}, {1, 3}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 4}, {6, 7}, {7, 8}});
    const Tnetworkstats s = networkstatistics(net, 50);
    // networkx: G = nx.Graph([...]); nx.diameter(G), nx.radius(G),
    // nx.average_shortest_path_length(G), nx.eccentricity(G)
    EXPECT_EQ(s.edges, 9);
    EXPECT_EQ(s.diameter, 5);
    EXPECT_EQ(s.radius, 3);
    EXPECT_NEAR(s.charpath, 2.357142857142857, 1e-12);
    const double ecc[8] = {5, 5, 4, 3, 3, 3, 4, 5};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(s.eccentricity[i], ecc[i - 1]);
    // igraph: transitivity(g, type = "local") at degree >= 2; a node of
    // degree 1 scores 1.
    const double local[7] = {1, 1, 0.333333333333333, 0.333333333333333, 1, 0.333333333333333, 0};
    for (int i = 1; i <= 7; ++i) EXPECT_NEAR(s.clustering[i], local[i - 1], 1e-12);
    EXPECT_EQ(s.clustering[8], 1);
    EXPECT_NEAR(s.clustercoeff, 5.0 / 8, 1e-12);
    EXPECT_NEAR(s.meandegree, s.density * 7, 1e-12);
}

// Graphs dense enough that the searches run over neighbour sets, and one
// sparse enough for neighbour lists. Edge i-j (from 0) where
// (7919 i + 104729 j + 31 i j) mod 1000 < threshold, with a ring 0-1-...-(n-1)-0
// where asked. networkx 3.6: nx.diameter, nx.radius,
// nx.average_shortest_path_length, sum(nx.eccentricity(G).values()), and the
// mean of nx.clustering with nodes of degree below 2 scoring 1.
TEST(NetworkCompute, StatisticsOfDenseAndSparseGraphsAgainstNetworkx) {
    const struct {
        int n, threshold;
        bool ring;
        int edges;
        double diameter, radius, path, eccsum, cc;
    } cases[] = {
        {150, 400, false, 4462, 3, 2, 1.60080536912752, 302, 0.396353446630427},
        {150, 40, false, 454, 6, 4, 2.99552572706935, 682, 0.0367960927960928},
        {400, 5, true, 720, 10, 6, 4.97892230576441, 3138, 0.014040293040293},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n * 1000 + c.threshold);
        std::vector<std::pair<int, int>> edges;
        for (long long i = 0; i < c.n; ++i)
            for (long long j = i + 1; j < c.n; ++j)
                if ((i * 7919 + j * 104729 + i * j * 31) % 1000 < c.threshold || (c.ring && (j == i + 1 || (i == 0 && j == c.n - 1))))
                    edges.emplace_back(static_cast<int>(i) + 1, static_cast<int>(j) + 1);
        const Tnetworkstats s = networkstatistics(graph(c.n, edges), 50);
        EXPECT_EQ(s.edges, c.edges);
        EXPECT_EQ(s.diameter, c.diameter);
        EXPECT_EQ(s.radius, c.radius);
        EXPECT_NEAR(s.charpath, c.path, 1e-12);
        double eccsum = 0;
        for (int i = 1; i <= c.n; ++i) eccsum += s.eccentricity[i];
        EXPECT_EQ(eccsum, c.eccsum);
        EXPECT_NEAR(s.clustercoeff, c.cc, 1e-12);
    }
}

TEST(NetworkCompute, EdgeCasesOfTheStatistics) {
    const std::vector<std::pair<int, int>> all = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    struct {
        const char* name;
        std::vector<std::pair<int, int>> edges;
        int n;
        int E;
        double density, mean, diameter, radius, path, cc;
    } cases[] = {
        {"no edges", {}, 4, 0, 0, 0, networkinfinity, networkinfinity, networkinfinity, 1},
        {"complete", all, 4, 6, 1, 3, 1, 1, 1, 1},
        {"path a-b-c", {{1, 2}, {2, 3}}, 3, 2, 2.0 / 3, 4.0 / 3, 2, 1, 4.0 / 3, 2.0 / 3},
        // Dense enough to be searched by neighbour sets, and disconnected.
        {"two triangles", {{1, 2}, {1, 3}, {2, 3}, {4, 5}, {4, 6}, {5, 6}}, 6, 6, 0.4, 2, networkinfinity, networkinfinity,
         networkinfinity, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Tnetworkstats s = networkstatistics(graph(c.n, c.edges), 50);
        EXPECT_EQ(s.edges, c.E);
        EXPECT_NEAR(s.density, c.density, 1e-12);
        EXPECT_NEAR(s.meandegree, c.mean, 1e-12);
        EXPECT_EQ(s.diameter, c.diameter);
        EXPECT_EQ(s.radius, c.radius);
        if (c.path < networkinfinity) {
            EXPECT_NEAR(s.charpath, c.path, 1e-12);
        }
        EXPECT_NEAR(s.clustercoeff, c.cc, 1e-12);
    }
    // Disconnected: the three path measures read "Infinite".
    const QString r = networkreport(networkstatistics(graph(4, {}), 50), [](double x) { return QString::number(x); });
    EXPECT_EQ(r.count("Infinite (disconnected graph)<br>"), 3);
    EXPECT_TRUE(r.startsWith("<b>Network statistics (unweighted graph)</b><br><br><b>Number of nodes:</b>"));
    EXPECT_TRUE(r.contains("<b>Cluster coefficient:</b><ind x=\"200\">1<br>"));
    // A cut-off above 100 links none: every degree 0, the largest taken as 1.
    Tnetwork none = graph(4, all, 101);
    EXPECT_EQ(none.maxcard, 1);
    EXPECT_EQ(none.cardinality[2], 0);
}

TEST(NetworkCompute, ForceLayoutsAreReproducibleFromASeedAndFillTheSquare) {
    Tnetwork net = graph(7, {{1, 2}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {7, 5}});
    rtlRandSeed(11);
    frlayout(net, 50);
    const TarrayD x = net.Vposx, y = net.Vposy;
    rtlRandSeed(11);
    frlayout(net, 50);
    EXPECT_EQ(net.Vposx, x);
    EXPECT_EQ(net.Vposy, y);
    auto extent = [](const TarrayD& v, int n) {
        double lo = 1e300, hi = -1e300;
        for (int i = 1; i <= n; ++i) lo = std::min(lo, v[i]), hi = std::max(hi, v[i]);
        return std::make_pair(lo, hi);
    };
    EXPECT_EQ(extent(x, 7), std::make_pair(-1.0, 1.0));
    EXPECT_EQ(extent(y, 7), std::make_pair(-1.0, 1.0));
    // Linked nodes end up nearer each other than unlinked ones on average.
    auto dist = [&](int a, int b) { return std::hypot(x[a] - x[b], y[a] - y[b]); };
    EXPECT_LT((dist(5, 6) + dist(6, 7) + dist(7, 5)) / 3, (dist(1, 5) + dist(2, 6) + dist(4, 7)) / 3);

    // The bipartite layout places rows and columns, M + N nodes.
    const Tmyarray a = block({{1, 0, 2}, {0, 3, 0}});
    Tnetwork bi;
    bi.M = 2, bi.N = 3;
    bipartitedegrees(bi, a.arr);
    EXPECT_EQ(bi.cardinality[1], 2);
    EXPECT_EQ(bi.cardinalitycol[2], 1);
    bipartitefrlayout(bi, a.arr);
    ASSERT_EQ(bi.Vposx.length(), 6u);
    for (int i = 1; i <= 5; ++i) EXPECT_TRUE(std::isfinite(bi.Vposx[i]) && std::isfinite(bi.Vposy[i]));
}

namespace {
class NetworkWindow : public PlotFixture {
protected:
    // A fresh sheet with these columns (named v1, v2, ...) and row names
    // (none where empty), selected, and the network window opened on it at
    // its defaults once its network is drawn; null where it did not open.
    TnetworkForm* openon(const std::vector<std::vector<std::string>>& cells, const std::vector<std::string>& names) {
        form = std::make_unique<TmainForm>();
        const int rows = static_cast<int>(cells.front().size()), cols = static_cast<int>(cells.size());
        sheet().setRowCount(rows + 3);
        for (int j = 0; j < cols; ++j) column(4 + j, "v" + std::to_string(j + 1), cells[static_cast<std::size_t>(j)]);
        if (!names.empty()) rownames(names);
        select(4, 3 + cols, rows);
        auto* w = open<TnetworkForm>();
        w->execute();
        const bool drawn = w->isVisible() && stelk::test::waitidle(w) && w->net.M == rows;
        EXPECT_TRUE(drawn);
        return drawn ? w : nullptr;
    }
    // The window's graph drawn again, with its record, at this window size;
    // null where it was not.
    static grcontext* recordedat(TnetworkForm* w, QSize size) {
        resizewindow(w, size);
        grcontext* g = stelk::test::waitidle(w) ? w->PaintBox1->grc() : nullptr;
        const bool recorded = g && renderrecorded(*g);
        EXPECT_TRUE(recorded);
        return recorded ? g : nullptr;
    }
};

void fillx(TSheet& s) {
    for (int j = 0; j < 4; ++j) {
        s.setCell(4 + j, 2, "v" + std::to_string(j + 1));
        for (int i = 0; i < 6; ++i) s.setCell(4 + j, 3 + i, QString::number(Xdata[i][j]).toStdString());
    }
    for (int i = 0; i < 6; ++i) s.setCell(3, 3 + i, "r" + std::to_string(i + 1));
    s.selectRange(4, 3, 7, 8);
}
// `rows` rows of three columns of whole numbers 1..97, selected.
void fillcounts(TSheet& s, int rows) {
    s.setRowCount(rows + 3);
    for (int j = 0; j < 3; ++j) {
        s.setCell(4 + j, 1, "");
        s.setCell(4 + j, 2, "v" + std::to_string(j + 1));
        for (int i = 0; i < rows; ++i) s.setCell(4 + j, 3 + i, std::to_string(1 + (i * (7 + j) * 37 + j * 11) % 97));
    }
    s.selectRange(4, 3, 6, 2 + rows);
}
}  // namespace

TEST_F(NetworkWindow, RefusesASingleRow) {
    column(4, "a", {"1"});
    column(5, "b", {"2"});
    select(4, 5, 1);
    auto* w = open<TnetworkForm>();
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList{"At least 2 rows and 2 columns required"});
    EXPECT_FALSE(w->isVisible());
}

TEST_F(NetworkWindow, CircularArcsMeetTheUnitCircleAtRightAngles) {
    fillx(sheet());
    auto* w = open<TnetworkForm>();
    w->execute();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Network plot");
    EXPECT_FALSE(w->redrawButton->isEnabled());
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b>Number of nodes:</b><ind x=\"200\">6<br>"));
    // Cut-off 0 links every pair; with six nodes the three opposite pairs
    // are straight lines, the twelve others arcs.
    w->cutoffNumberBox->setValue(0);
    const grcontext& g = *w->PaintBox1->grc();
    EXPECT_EQ(count(g, otype::Line), 3);
    const auto arcs = objects(g, otype::Arc);
    ASSERT_EQ(arcs.size(), 12u);
    for (const grobject* a : arcs) {
        // The arc's circle (centre (cx, cy) with cy passed negated) is
        // orthogonal to the unit circle: |c|^2 = r^2 + 1; and both its ends
        // lie on the unit circle.
        const double cx = a->x1r, cy = -a->y1r, r = a->r;
        EXPECT_NEAR(cx * cx + cy * cy, r * r + 1, 1e-9);
        for (double t : {a->a1, a->a2}) EXPECT_NEAR(std::hypot(cx + r * std::cos(t), cy + r * std::sin(t)), 1, 1e-9);
        EXPECT_LE(a->a2 - a->a1, M_PI + 1e-12);
    }
    EXPECT_EQ(count(g, otype::Bubble), 6);
    EXPECT_EQ(texts(g, otype::Txt).size() + texts(g, otype::TxtRight).size(), 6);
    // Arcs are sized in x units: the plot stays square as the window changes.
    w->resize(900, 520);
    QApplication::processEvents();
    EXPECT_EQ(w->PaintBox1->width(), w->PaintBox1->height());
    EXPECT_EQ(w->PaintBox1->bitmap().width(), w->PaintBox1->bitmap().height());
}

TEST_F(NetworkWindow, AFailingIndexLeavesTheGraphAndTheStatistics) {
    fillx(sheet());
    auto* w = open<TnetworkForm>();
    w->execute();
    const std::size_t objects = w->PaintBox1->grc()->grobjects.size();
    const QString report = w->TMSFNCHTMLText1->report();
    dialogs().clear();
    w->corrCombo->setCurrentIndex(static_cast<int>(DistIndex::UserSimilarity));
    EXPECT_EQ(dialogs().texts(),
              QStringList{"A user-supplied distance or similarity matrix must be square: select as many columns as rows"});
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), objects);
    EXPECT_EQ(w->TMSFNCHTMLText1->report(), report);
}

TEST_F(NetworkWindow, OptionsRedrawWithoutMovingAndAlgorithmsSwitch) {
    fillx(sheet());
    auto* w = open<TnetworkForm>();
    w->execute();
    w->algoCombo->setCurrentIndex(1);
    EXPECT_TRUE(w->redrawButton->isEnabled());
    const TarrayD x = w->net.Vposx;
    w->labelsCheck->setChecked(false);
    w->TrackBar1->setValue(50);
    EXPECT_EQ(w->net.Vposx, x);
    EXPECT_TRUE(texts(*w->PaintBox1->grc(), otype::Txt).isEmpty());

    // Bipartite linear: a brown curve per positive cell (20 of 24 here).
    w->algoCombo->setCurrentIndex(3);
    EXPECT_FALSE(w->corrCombo->isEnabled());
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Polyline), 20);
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Bubble), 10);
    w->algoCombo->setCurrentIndex(4);
    EXPECT_EQ(w->net.Vposx.length(), 11u);
    EXPECT_EQ(count(*w->PaintBox1->grc(), otype::Line), 20);

    // The busy path computes the same network.
    w->algoCombo->setCurrentIndex(2);
    const TarrayD pco = w->net.Vposx;
    w->busyrows = 3;
    w->redrawButton->setEnabled(true);
    w->redrawButton->click();
    ASSERT_TRUE(stelk::test::waitidle(w));
    EXPECT_EQ(w->net.Vposx, pco);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->closeButton->isEnabled());
}

TEST_F(NetworkWindow, NodeNamesAllShowInAWindowMadeSmallerAndItsPlaceScrolls) {
    // Thirty-two lakes with long names on the circle: in a window made
    // smaller than its own size the box keeps the size at which every name
    // has its place, no larger than they need (where the similarities of
    // all eight measurements leave the names room to spare at the window's
    // own size, smaller than the box there), the circle keeps its share of
    // the box, and the place scrolls; back at its own size the box fills
    // its place again.
    struct Tcase {
        std::vector<std::string> columns;
        bool roomtospare;
    };
    const Tcase cases[] = {
        {{"Depth", "pH", "Temperature", "Conductivity", "Chlorophyll"}, false},
        {{"Depth", "pH", "Temperature", "Conductivity", "Chlorophyll", "Sand", "Silt", "Clay"}, true},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns.size()) + " columns");
        wipesheet(sheet());
        const std::vector<std::string> names = lakes(c.columns);
        ASSERT_EQ(names.size(), 32u);
        select(4, 3 + static_cast<int>(c.columns.size()), 32);
        auto* w = open<TnetworkForm>();
        w->execute();
        ASSERT_TRUE(w->isVisible());
        ASSERT_TRUE(w->labelsCheck->isChecked());
        const QSize own = w->size();
        const QSize ownbox = w->PaintBox1->size();
        figureneeds round;
        round.round = true;
        for (const QSize size : {own * 0.6, own}) {
            SCOPED_TRACE(size.width());
            resizewindow(w, size);
            grpaintbox* box = w->PaintBox1;
            grcontext& g = *box->grc();
            ASSERT_TRUE(renderrecorded(g));
            EXPECT_TRUE(figureclear(g, round));
            EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " left out";
            const QStringList drawn = drawntexts(g);
            for (const std::string& name : names) EXPECT_TRUE(drawn.contains(QString::fromStdString(name))) << name;
            EXPECT_EQ(box->width(), box->height());
            auto* place = qobject_cast<QScrollArea*>(box->parentWidget()->parentWidget()->parentWidget());
            ASSERT_NE(place, nullptr);
            const bool scrolls = place->viewport()->width() < box->width() || place->viewport()->height() < box->height();
            EXPECT_EQ(scrolls, size != own);
            // Never larger than the names need: a ring that keeps 60 % of
            // its box leaves no room to spare at the own size, so the box
            // made smaller keeps at most its own size.
            if (size != own && c.roomtospare) {
                EXPECT_LE(box->width(), ownbox.width());
            }
        }
        delete w;
    }
}

// Generated tables of sites with long names, in clusters of similar
// values, drawn by each layout at the window's own size and at the small
// sizes a user makes it: every label keeps off the other nodes and the
// edges, the note that says how many labels are not shown stands clear of
// the network, and the circle stays round, its arcs meeting their nodes
// inside the box (a line kept for the note once squashed the circle under
// arcs drawn to the scale across, which then ran out of the box).
TEST_F(NetworkWindow, LongNamesOfGeneratedSitesKeepOffNodesEdgesAndTheNote) {
    struct trial {
        int rows;
        int algorithm;  // index in the algorithm list
        std::vector<QSize> sizes;  // empty: the window's own size
    };
    const trial trials[] = {
        {30, 0, {QSize(), QSize(500, 380), QSize(430, 340)}},
        {30, 1, {QSize(), QSize(500, 380), QSize(430, 340)}},
        {30, 2, {QSize(), QSize(500, 380), QSize(430, 340)}},
        {70, 0, {QSize(500, 380), QSize(430, 340)}},
        {70, 2, {QSize(500, 380), QSize(430, 340)}},
    };
    for (const trial& t : trials) {
        SCOPED_TRACE(std::to_string(t.rows) + " rows, algorithm " + std::to_string(t.algorithm));
        form = std::make_unique<TmainForm>();
        std::mt19937 r(static_cast<unsigned>(7 * t.rows + t.algorithm));
        std::normal_distribution<double> z(0, 1);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz";
        std::vector<std::string> names;
        for (int i = 0; i < t.rows; ++i) {
            // 16 to 25 characters, a blank among them, distinct by a number.
            std::string s = "L";
            const int length = 14 + static_cast<int>(r() % 10);
            while (static_cast<int>(s.size()) < length) s += (s.size() == 7 ? ' ' : letters[r() % letters.size()]);
            names.push_back(s + " " + std::to_string(i + 1));
        }
        for (int j = 0; j < 4; ++j) {
            std::vector<std::string> cells;
            for (int i = 0; i < t.rows; ++i) cells.push_back(std::to_string(10 * (i % 4 == j) + 3 * (i % 3) + z(r)));
            column(4 + j, "v" + std::to_string(j + 1), cells);
        }
        rownames(names);
        select(4, 7, t.rows);
        auto* w = open<TnetworkForm>();
        w->execute();
        ASSERT_TRUE(w->isVisible());
        w->algoCombo->setCurrentIndex(t.algorithm);
        ASSERT_TRUE(stelk::test::waitidle(w));
        const QSize own = w->size();
        figureneeds round;
        round.round = true;
        for (const QSize size : t.sizes) {
            SCOPED_TRACE(size.isValid() ? std::to_string(size.width()) + " x " + std::to_string(size.height()) : "own size");
            resizewindow(w, size.isValid() ? size : own);
            round.ownsize = !size.isValid();
            grcontext& g = *w->PaintBox1->grc();
            ASSERT_TRUE(renderrecorded(g));
            EXPECT_DOUBLE_EQ(g.scalex, g.scaley);
            // Texts apart, none over another node or an edge, nothing cut,
            // no line through a text.
            for (const figurefault& f : figurefaults(g, round))
                EXPECT_TRUE(f.rule != 1 && f.rule != 2 && f.rule != 3 && f.rule != 11) << f.rule << ": " << f.what;
        }
        delete w;
    }
}

// Generated tables of named rows (names of 4 to 14 letters) with four
// groups of correlated columns, on the circle with its names: the circle
// stands centred in its box and spans at least 60 % of it with its nodes.
// Seventy and a hundred names are all shown, at the window's own size and in
// a window made smaller, the box keeping the size they need while its place
// scrolls (the names above sixty were once thinned around a ring drawn
// off-centre, in 58 % of the box). A hundred and fifty names, more than a box grown as far as
// it may holds, are thinned with the note that counts them, around a
// circle as large and as well centred.
TEST_F(NetworkWindow, ACircleOfManyNamesIsCentredFillsItsBoxAndShowsThemAll) {
    struct trial {
        int rows;
        bool allshown;  // also in a window made smaller; else some may be thinned
    };
    for (const trial t : {trial{70, true}, trial{100, true}, trial{150, false}}) {
        SCOPED_TRACE(std::to_string(t.rows) + " rows");
        std::mt19937 r(static_cast<unsigned>(t.rows));
        std::normal_distribution<double> z(0, 1);
        std::vector<std::string> names;
        while (static_cast<int>(names.size()) < t.rows) {
            std::string s(1, static_cast<char>('A' + r() % 26));
            const int length = 4 + static_cast<int>(r() % 11);
            while (static_cast<int>(s.size()) < length) s += static_cast<char>('a' + r() % 26);
            if (std::find(names.begin(), names.end(), s) == names.end()) names.push_back(s);
        }
        std::vector<std::vector<std::string>> cells(6);
        for (int i = 0; i < t.rows; ++i) {
            const double shared = z(r);
            for (int j = 0; j < 6; ++j) cells[j].push_back(std::to_string(10 * (i % 4 == j % 4) + 2 * shared + z(r)));
        }
        auto* w = openon(cells, names);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->algoCombo->currentIndex(), 0);
        ASSERT_TRUE(w->labelsCheck->isChecked());
        const QSize own = w->size();
        figureneeds round;
        round.round = true;
        for (const QSize size : t.allshown ? std::vector<QSize>{own, own * 0.6} : std::vector<QSize>{own}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
            resizewindow(w, size);
            ASSERT_TRUE(stelk::test::waitidle(w));
            // A ring of a hundred names draws thousands of arcs: the least
            // size its names need is searched on a worker.
            ASSERT_TRUE(stelk::test::searchedwithin(w->PaintBox1));
            grpaintbox* box = w->PaintBox1;
            grcontext& g = *box->grc();
            ASSERT_TRUE(renderrecorded(g));
            round.ownsize = size == own;
            // At its own size the files are held to the screen too: the
            // arcs of a large ring between nearly opposite nodes once
            // went missing from the PDF.
            for (const figurefault& f : size == own ? allfigurefaults(g, round) : figurefaults(g, round))
                EXPECT_TRUE(f.rule != 7 && f.rule != 10 && f.rule != 13 && f.rule != exportrule) << f.rule << ": " << f.what;
            // The nodes' ring: centred, and 60 % of the box's shorter side.
            QRectF ring;
            for (const grmarkbox& m : g.drawnmarks)
                if (m.kind == grmarkkind::Bubble && m.source >= 0) ring = ring.isNull() ? m.box : ring.united(m.box);
            const QRectF whole(QPointF(0, 0), QSizeF(g.bitmap->size()));
            const double side = std::min(whole.width(), whole.height());
            EXPECT_GE(std::min(ring.width(), ring.height()), 0.6 * side);
            EXPECT_LE(std::abs(ring.center().x() - whole.center().x()), 0.02 * side);
            EXPECT_LE(std::abs(ring.center().y() - whole.center().y()), 0.02 * side);
            const QStringList drawn = drawntexts(g);
            // Names beyond what the largest box holds are thinned with the
            // note that counts them.
            if (!t.allshown && !g.labelsleftout.empty()) {
                EXPECT_TRUE(drawn.contains(QString("%1 labels not shown").arg(g.labelsleftout.size())))
                    << drawn.join("|").toStdString();
                continue;
            }
            EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " left out";
            for (const std::string& name : names) EXPECT_TRUE(drawn.contains(QString::fromStdString(name))) << name;
            // At its own size the window may hold them all; made smaller,
            // its box keeps their room and scrolls.
            if (size == own) continue;
            auto* place = qobject_cast<QScrollArea*>(box->parentWidget()->parentWidget()->parentWidget());
            ASSERT_NE(place, nullptr);
            EXPECT_TRUE(place->viewport()->width() < box->width() && place->viewport()->height() < box->height());
        }
        delete w;
    }
}

// An option changed while a long network is computed starts the computation
// again with it: the window ends with the network of the new index at the
// new cut-off, as the compute half makes it, and never shows the first.
TEST_F(NetworkWindow, AnOptionChangedDuringTheComputationStartsItAgain) {
    // 400 rows: more than the window computes at once.
    const int rows = 400;
    fillcounts(sheet(), rows);
    auto* w = open<TnetworkForm>();
    // Raup-Crick draws a thousand random samples for each pair of rows.
    w->corrCombo->setCurrentText("Raup-Crick");
    {
        const OnceReady change([w] { return w->processing; },
                               [w] {
                                   w->corrCombo->setCurrentText("Euclidean");
                                   w->cutoffNumberBox->setValue(80);
                               });
        w->execute();
        ASSERT_TRUE(waitidle(w));
        ASSERT_TRUE(change.done);
    }
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->cutoffNumberBox->value(), 80);
    ASSERT_NE(w->arr, nullptr);
    Tnetwork expected;
    expected.M = rows;
    expected.N = 3;
    QString message;
    ASSERT_TRUE(networksimilarity(*w->arr, 0, nullptr, expected.carr, message));
    networkdegrees(expected, 80);
    EXPECT_EQ(w->net.M, rows);
    EXPECT_EQ(w->net.cardinality, expected.cardinality);
    EXPECT_EQ(w->net.carr[2][1], expected.carr[2][1]);
    EXPECT_TRUE(w->TMSFNCHTMLText1->report().contains("<b>Number of nodes:</b><ind x=\"200\">400<br>"));
}

// A network of tens of thousands of edges has its objects made in the
// background, with the network or alone when an option of the drawing
// changes; an option changed while they are made is drawn too.
TEST_F(NetworkWindow, ALargeNetworkIsDrawnInTheBackgroundWithTheOptionsChangedMeanwhile) {
    const int rows = 300;
    fillcounts(sheet(), rows);
    auto* w = open<TnetworkForm>();
    w->execute();
    ASSERT_TRUE(waitidle(w));
    ASSERT_EQ(w->net.M, rows);
    int edges = 0;
    for (int i = 2; i <= rows; ++i)
        for (int j = 1; j < i; ++j) edges += w->net.carr[i][j] >= 50;
    ASSERT_GT(edges, 20000);
    std::vector<double> full;
    {
        const grcontext& g = *w->PaintBox1->grc();
        EXPECT_EQ(count(g, otype::Arc) + count(g, otype::Line), edges);
        EXPECT_EQ(count(g, otype::Bubble), rows);
        EXPECT_EQ(texts(g, otype::Txt).size(), static_cast<qsizetype>(rows));
        for (const grobject* o : objects(g, otype::Bubble)) full.push_back(o->r);
    }

    // The labels go, and while their drawing is made the nodes shrink to
    // half: the graph ends with both.
    w->labelsCheck->setChecked(false);
    ASSERT_TRUE(w->processing);
    w->TrackBar1->setValue(50);
    ASSERT_TRUE(waitidle(w));
    // The drawing for the node size follows the one that ended.
    QCoreApplication::processEvents();
    ASSERT_TRUE(waitidle(w));
    const grcontext& g = *w->PaintBox1->grc();
    EXPECT_TRUE(texts(g, otype::Txt).isEmpty());
    EXPECT_EQ(count(g, otype::Arc) + count(g, otype::Line), edges);
    const auto nodes = objects(g, otype::Bubble);
    ASSERT_EQ(nodes.size(), static_cast<std::size_t>(rows));
    // Each node's radius at half the size, to its radius at the full size,
    // as the similarities' degrees make it (a ring of 300 nodes scales all
    // its radii down alike).
    for (int i = 1; i <= rows; i += 37) {
        const double share = double(w->net.cardinality[i]) / w->net.maxcard;
        EXPECT_NEAR(nodes[static_cast<std::size_t>(i - 1)]->r / full[static_cast<std::size_t>(i - 1)],
                    (0.5 * share / rows + 0.01) / (share / rows + 0.01), 1e-12)
            << i;
    }
}

namespace {

// The data marks of the last render drawn by edges (arcs and lines) and by
// nodes (bubbles).
bool edgemark(const grmarkbox& m) {
    return !m.guide && m.source >= 0 && (m.kind == grmarkkind::Arc || m.kind == grmarkkind::Segment);
}
std::vector<const grmarkbox*> nodemarks(const grcontext& g) {
    std::vector<const grmarkbox*> out;
    for (const grmarkbox& m : g.drawnmarks)
        if (m.kind == grmarkkind::Bubble && m.source >= 0) out.push_back(&m);
    return out;
}

// How many times over the edges' ink (each edge's drawn length times its
// stroke) would cover the disk of the nodes' ring.
double edgecoats(const grcontext& g) {
    QRectF ring;
    for (const grmarkbox* m : nodemarks(g)) ring = ring.isNull() ? m->box : ring.united(m->box);
    double ink = 0;
    for (const grmarkbox& m : g.drawnmarks) {
        if (!edgemark(m)) continue;
        for (qsizetype k = 1; k < m.shape.size(); ++k) ink += QLineF(m.shape[k - 1], m.shape[k]).length() * m.stroke;
    }
    const double R = std::min(ring.width(), ring.height()) / 2;
    return ink / (M_PI * R * R);
}

// The least blank (pixels) between the outlines of two nodes neighbouring
// on the ring.
double ringgap(const grcontext& g) {
    std::vector<const grmarkbox*> nodes = nodemarks(g);
    QRectF ring;
    for (const grmarkbox* m : nodes) ring = ring.isNull() ? m->box : ring.united(m->box);
    const QPointF c = ring.center();
    auto angle = [c](const grmarkbox* m) { return std::atan2(m->box.center().y() - c.y(), m->box.center().x() - c.x()); };
    std::sort(nodes.begin(), nodes.end(), [&](const grmarkbox* a, const grmarkbox* b) { return angle(a) < angle(b); });
    double least = HUGE_VAL;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const grmarkbox* a = nodes[k];
        const grmarkbox* b = nodes[(k + 1) % nodes.size()];
        const double apart = QLineF(a->box.center(), b->box.center()).length();
        least = std::min(least, apart - a->box.width() / 2 - b->box.width() / 2 - (a->stroke + b->stroke) / 2);
    }
    return least;
}

}  // namespace

// A network of 200 unnamed rows in four columns of mixed sign, one of them
// wide (values 0..100), on the circle at the default cut-off, which links
// three pairs of rows in four: every one of its 15,000 edges drawn at its
// own width laid some thirty coats of ink on the ring, a black disk, and its
// nodes touched one another in a black band. Now the edges are all drawn,
// their ink covering about half the ring's disk, so that their density
// shows as tone (neither a black mass nor gone), with the wider edges of
// the more similar pairs still wider; the nodes stand apart in the window
// at its own size. A network of
// twelve rows keeps the widths the similarities give its edges.
TEST_F(NetworkWindow, ManyEdgesShowAsToneAndTheRingAsItsNodes) {
    struct trial {
        int rows;
        bool thinned;  // the edges are drawn thinner than their own widths
    };
    for (const trial t : {trial{200, true}, trial{12, false}}) {
        SCOPED_TRACE(std::to_string(t.rows) + " rows");
        std::mt19937 r(static_cast<unsigned>(t.rows));
        std::normal_distribution<double> z(0, 1);
        std::uniform_real_distribution<double> wide(0, 100);
        std::vector<std::vector<std::string>> cells(4);
        for (int i = 0; i < t.rows; ++i) {
            const double shared = z(r);
            cells[0].push_back(std::to_string(shared));
            cells[1].push_back(std::to_string(2.5 * shared + z(r)));
            cells[2].push_back(std::to_string(std::abs(z(r)) + 0.5));
            cells[3].push_back(std::to_string(wide(r)));
        }
        auto* w = openon(cells, {});
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->algoCombo->currentIndex(), 0);
        // The edges the network has at the cut-off, each with the width its
        // similarity gives it.
        std::vector<double> widths;
        for (int i = 2; i <= t.rows; ++i)
            for (int j = 1; j < i; ++j)
                if (w->net.carr[i][j] >= 50) widths.push_back((w->net.carr[i][j] - 50) * 2 / 50 + 0.1);
        if (t.thinned) {
            ASSERT_GT(widths.size(), 10000u);
        }
        std::sort(widths.begin(), widths.end());
        const QSize own = w->size();
        for (const QSize size : {own, own * 0.6}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
            grcontext* recorded = recordedat(w, size);
            ASSERT_NE(recorded, nullptr);
            const grcontext& g = *recorded;
            std::vector<double> drawn;
            for (const grmarkbox& m : g.drawnmarks)
                if (edgemark(m)) drawn.push_back(m.stroke);
            ASSERT_EQ(drawn.size(), widths.size());
            std::sort(drawn.begin(), drawn.end());
            if (!t.thinned) {
                for (std::size_t k = 0; k < drawn.size(); ++k) EXPECT_NEAR(drawn[k], widths[k], 1e-6);
                continue;
            }
            // Scaled down together: the widest edge is still the widest by
            // as much.
            EXPECT_NEAR(drawn.back() / drawn.front(), widths.back() / widths.front(), 1e-3 * widths.back() / widths.front());
            const double coats = edgecoats(g);
            EXPECT_GT(coats, 0.3);
            EXPECT_LT(coats, size == own ? 1.0 : 2.0);
            // Neighbouring nodes stand apart where the ring has room for
            // it (a node's circle is drawn a pixel beyond its radius, and
            // 200 nodes stand under 3 pixels apart on the smaller ring).
            if (size == own) {
                EXPECT_GE(ringgap(g), 0.5);
            }
        }
        delete w;
    }
}

// Three or five rows on the circle leave part of it empty (three nodes
// span three quarters of its width): the figure was fitted to the whole
// circle and stood small and off-centre in its box, three nodes in 62 % of
// it. Fitted to its nodes, it fills the box in one direction and stands
// centred in both, at the window's own size and made smaller.
TEST_F(NetworkWindow, AFewNodesFillTheirBox) {
    const std::vector<std::vector<std::string>> table = {
        {"3.2", "1.1", "0.4", "12"}, {"2.9", "1.5", "0.3", "15"}, {"3.6", "0.9", "0.6", "9"},
        {"3.0", "1.2", "0.5", "11"}, {"3.4", "1.0", "0.2", "14"}};
    for (const int rows : {3, 5}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        std::vector<std::vector<std::string>> cells(4);
        for (int j = 0; j < 4; ++j)
            for (int i = 0; i < rows; ++i)
                cells[static_cast<std::size_t>(j)].push_back(table[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]);
        std::vector<std::string> names;
        for (int i = 0; i < rows; ++i) names.push_back("Specimen " + std::string(1, static_cast<char>('A' + i)));
        auto* w = openon(cells, names);
        ASSERT_NE(w, nullptr);
        const QSize own = w->size();
        figureneeds round;
        round.round = true;
        for (const QSize size : {own, own * 0.6}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
            grcontext* recorded = recordedat(w, size);
            ASSERT_NE(recorded, nullptr);
            const grcontext& g = *recorded;
            round.ownsize = size == own;
            for (const figurefault& f : figurefaults(g, round)) ADD_FAILURE() << f.rule << ": " << f.what;
            for (const std::string& name : names) EXPECT_TRUE(drawntexts(g).contains(QString::fromStdString(name))) << name;
        }
        delete w;
    }
}

// A ring that draws no names (rows without names, or its labels switched
// off) was fitted with room kept for names beside its nodes and a fifth of
// the radius around it: two hundred unnamed rows stood in 81 % of their box.
// Fitted to its nodes as drawn, it fills the box in one direction and
// stands centred, at the window's own size and made small; so does a ring
// of short names (row numbers), fitted to them.
TEST_F(NetworkWindow, ARingWithoutNamesFillsItsBox) {
    struct trial {
        int rows;
        const char* names;  // the rows' names before their number: none where null
        bool labels;        // the Labels option
    };
    for (const trial t : {trial{200, nullptr, true}, trial{30, nullptr, true}, trial{30, "", true},
                          trial{30, "Borehole sample ", false}}) {
        const bool shown = t.names && t.labels;
        SCOPED_TRACE(std::to_string(t.rows) + " rows named '" + (t.names ? t.names : "(none)") + "'" +
                     (t.labels ? ", labels on" : ", labels off"));
        std::mt19937 r(static_cast<unsigned>(t.rows));
        std::normal_distribution<double> z(0, 1);
        std::vector<std::vector<std::string>> cells(4);
        std::vector<std::string> names;
        for (int i = 0; i < t.rows; ++i) {
            const double shared = z(r);
            cells[0].push_back(std::to_string(shared));
            cells[1].push_back(std::to_string(2.5 * shared + z(r)));
            cells[2].push_back(std::to_string(std::abs(z(r)) + 0.5));
            cells[3].push_back(std::to_string(100 * std::abs(z(r))));
            names.push_back(t.names ? t.names + std::to_string(i + 1) : std::string());
        }
        auto* w = openon(cells, names);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->algoCombo->currentIndex(), 0);
        w->labelsCheck->setChecked(t.labels);
        ASSERT_TRUE(stelk::test::waitidle(w));
        figureneeds round;
        round.round = true;
        const QSize own = w->size();
        for (const QSize size : {own, QSize(430, 340)}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
            grcontext* recorded = recordedat(w, size);
            ASSERT_NE(recorded, nullptr);
            const grcontext& g = *recorded;
            round.ownsize = size == own;
            EXPECT_EQ(listfaults(figurefaults(g, round)), "");
            EXPECT_EQ(drawntexts(g).isEmpty(), !shown) << drawntexts(g).join("|").toStdString();
        }
        delete w;
    }
}

namespace {

// `rows` samples with names of 12 to 25 characters (place words and a
// number) and as many columns of similarities to each sample (exp of
// minus the distance between points drawn around four centres, 1 on the
// diagonal): a similarity table as a user pastes it.
void similaritytable(int rows, unsigned seed, std::vector<std::vector<std::string>>& cells, std::vector<std::string>& names) {
    static const char* const words[] = {"Upper",   "Lower", "North", "South",   "Rhine", "Danube", "Terrace",
                                        "Quarry",  "Valley", "Cliff", "Marl",   "Shale", "Hollow", "Ridge",
                                        "Creek",   "Moraine", "Basin", "Section", "Outcrop", "Borehole"};
    std::mt19937 r(seed);
    names.clear();
    while (static_cast<int>(names.size()) < rows) {
        std::string s;
        for (int w = 0, count = 2 + static_cast<int>(r() % 2); w < count; ++w) s += std::string(words[r() % 20]) + " ";
        s += std::to_string(names.size() + 1);
        if (s.size() >= 12 && s.size() <= 25) names.push_back(s);
    }
    std::normal_distribution<double> z(0, 0.5);
    std::vector<QPointF> at;
    for (int i = 0; i < rows; ++i) {
        const double a = std::numbers::pi / 2 * (i % 4);
        at.emplace_back(std::cos(a) + z(r), std::sin(a) + z(r));
    }
    cells.assign(static_cast<std::size_t>(rows), {});
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < rows; ++i)
            cells[static_cast<std::size_t>(j)].push_back(
                i == j ? "1" : std::to_string(std::exp(-QLineF(at[static_cast<std::size_t>(i)], at[static_cast<std::size_t>(j)]).length())));
}

// The node (its bubble as drawn) of the row named `name` (row i's node is
// the graph's i-th bubble); null where none was drawn.
const grmarkbox* nodeofname(const grcontext& g, const std::vector<std::string>& names, const QString& name) {
    const auto row = std::find(names.begin(), names.end(), name.toStdString());
    if (row == names.end()) return nullptr;
    std::size_t k = static_cast<std::size_t>(row - names.begin());
    for (std::size_t i = 0; i < g.grobjects.size(); ++i) {
        if (g.grobjects[i].otyp != otype::Bubble) continue;
        if (k-- > 0) continue;
        for (const grmarkbox& m : g.drawnmarks)
            if (m.kind == grmarkkind::Bubble && m.source == static_cast<int>(i)) return &m;
        return nullptr;
    }
    return nullptr;
}

double gapbetween(const QRectF& a, const QRectF& b) {
    const double dx = std::max({0.0, a.left() - b.right(), b.left() - a.right()});
    const double dy = std::max({0.0, a.top() - b.bottom(), b.top() - a.bottom()});
    return std::hypot(dx, dy);
}

}  // namespace

// The names of a ring start their search just outside their node, away
// from the ring; where one stands away from its node, its leader line runs
// to that node's edge. Each was once led off by a short line that ended in
// the paper beside its node, where the search began, so that a reader
// could not tell whose name it was. Thirty long names, eight short ones
// and sixty, at the window's own size, made small and made large, on
// screen and in the files: every leader line ends within a few pixels of
// its own node's edge and touches its name, a name with a leader line
// stands off its node (beside it no line is drawn), no name stands nearer
// another node than its own, and no leader line crosses another or a text.
TEST_F(NetworkWindow, ANameLedFromItsNodeReadsAsThatNodes) {
    struct trial {
        int rows;
        bool shortnames;
    };
    for (const trial t : {trial{30, false}, trial{8, true}, trial{60, false}}) {
        SCOPED_TRACE(std::to_string(t.rows) + (t.shortnames ? " short names" : " long names"));
        std::vector<std::vector<std::string>> cells;
        std::vector<std::string> names;
        similaritytable(t.rows, static_cast<unsigned>(t.rows), cells, names);
        if (t.shortnames)
            for (std::size_t i = 0; i < names.size(); ++i) names[i] = "S" + std::to_string(i + 1);
        auto* w = openon(cells, names);
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->algoCombo->currentIndex(), 0);
        const QSize own = w->size();
        figureneeds round;
        round.round = true;
        int ledall = 0;
        for (const QSize size : {own, QSize(430, 340), QSize(1200, 740)}) {
            SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
            grcontext* recorded = recordedat(w, size);
            ASSERT_NE(recorded, nullptr);
            grcontext& g = *recorded;
            round.ownsize = size == own;
            for (const figurefault& f : size == own ? allfigurefaults(g, round) : figurefaults(g, round))
                EXPECT_TRUE(f.rule != 10 && f.rule != 11 && f.rule != 15 && f.rule != exportrule) << f.rule << ": " << f.what;
            int named = 0;
            for (const grtextbox& t : g.drawntexts) {
                if (t.role != grtextrole::Object || t.source < 0) continue;
                const grmarkbox* node = nodeofname(g, names, t.text);
                if (!node) continue;
                ++named;
                const double owngap = gapbetween(t.box, node->box);
                for (const grmarkbox& m : g.drawnmarks)
                    if (m.kind == grmarkkind::Bubble && m.source >= 0 && &m != node) {
                        EXPECT_GE(gapbetween(t.box, m.box), owngap - 0.5) << t.text.toStdString() << " stands nearer another node";
                    }
                for (const grmarkbox& m : g.drawnmarks) {
                    if (m.kind != grmarkkind::Leader || m.source != t.source) continue;
                    ++ledall;
                    const QPointF foot = m.shape.front(), end = m.shape.back();
                    const double radius = node->box.width() / 2;
                    EXPECT_LE(std::abs(QLineF(foot, node->box.center()).length() - radius), 3.5)
                        << t.text.toStdString() << ": its leader line starts "
                        << QLineF(foot, node->box.center()).length() - radius << " px off its node's edge";
                    EXPECT_LE(gapbetween(QRectF(end, QSizeF(0, 0)), t.box), 2.5) << t.text.toStdString();
                    // Beside its node a name needs no line.
                    EXPECT_GT(owngap, t.box.height() / 2) << t.text.toStdString() << " is led though it stands beside its node";
                }
            }
            EXPECT_EQ(named, t.rows);
        }
        delete w;
    }
}

// Thirty long names on the ring need a graph larger than the window's
// start: the window opens large enough to show the whole graph on the
// test's screen of 1280 x 800 (it once opened scrolled to the middle of a
// graph larger than that screen could show, though a smaller one held the
// names). Made smaller than that, its place scrolls, from the top left.
TEST_F(NetworkWindow, TheWindowOpensOnItsWholeRingAndScrollsFromTheTopLeft) {
    for (const unsigned seed : {30u, 31u, 32u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::vector<std::vector<std::string>> cells;
        std::vector<std::string> names;
        similaritytable(30, seed, cells, names);
        auto* w = openon(cells, names);
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(stelk::test::searchedwithin(w->PaintBox1));
        ASSERT_TRUE(stelk::test::waitidle(w));
        grpaintbox* box = w->PaintBox1;
        grcontext& g = *box->grc();
        ASSERT_TRUE(renderrecorded(g));
        EXPECT_TRUE(g.labelsleftout.empty()) << g.labelsleftout.size() << " left out";
        EXPECT_LE(w->width(), 1264);
        EXPECT_LE(w->height(), 752);
        auto* place = qobject_cast<QScrollArea*>(box->parentWidget()->parentWidget()->parentWidget());
        if (place) {
            EXPECT_GE(place->viewport()->width(), box->width()) << "the graph scrolls at the window's own size";
            EXPECT_GE(place->viewport()->height(), box->height()) << "the graph scrolls at the window's own size";
        }
        // The whole graph on view: its box inside the window.
        const QRect shown(box->mapTo(w, QPoint(0, 0)), box->size());
        EXPECT_TRUE(w->rect().contains(shown)) << shown.width() << " x " << shown.height() << " at " << shown.x() << ", "
                                               << shown.y() << " in " << w->width() << " x " << w->height();
        resizewindow(w, QSize(430, 340));
        ASSERT_TRUE(stelk::test::searchedwithin(w->PaintBox1));
        ASSERT_TRUE(stelk::test::waitidle(w));
        place = qobject_cast<QScrollArea*>(box->parentWidget()->parentWidget()->parentWidget());
        ASSERT_NE(place, nullptr);
        EXPECT_TRUE(place->viewport()->width() < box->width() || place->viewport()->height() < box->height());
        EXPECT_EQ(place->horizontalScrollBar()->value(), 0);
        EXPECT_EQ(place->verticalScrollBar()->value(), 0);
        delete w;
    }
}
