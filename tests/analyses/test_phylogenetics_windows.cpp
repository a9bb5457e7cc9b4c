// The four phylogenetic windows, headless: the parsimony window, the tree
// collection, independent contrasts and PGLS, driven through execute and
// their controls.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "analyses/phylogenetics/contrastsUnit.h"
#include "analyses/phylogenetics/parsimonyUnit.h"
#include "analyses/phylogenetics/pglsUnit.h"
#include "analyses/phylogenetics/treecollUnit.h"
#include "app/formats/nexus.h"
#include "app/mainUnit.h"
#include "app/openform.h"
#include "graph/grcontext.h"
#include "graph/grmapping.h"
#include "graph/grpaintbox.h"
#include "numlib/tree.h"
#include "platform/eventloop.h"
#include "platform/numtext.h"
#include "platform/reportview.h"
#include "support/busystop.h"
#include "support/figurecheck.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::answerNext;
using stelk::test::dialogs;

namespace {

constexpr double X = MISSING;

class PhyloWindow : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs().clear();
        form = std::make_unique<TmainForm>();
    }
    // Rows r1, r2, ... and columns c1, c2, ... selected.
    void fill(const std::vector<std::vector<double>>& rows) {
        TSheet& s = form->currentSheet();
        if (s.rowCount() < static_cast<int>(rows.size()) + 3) s.setRowCount(static_cast<int>(rows.size()) + 3);
        for (std::size_t j = 0; j < rows[0].size(); ++j) s.setCell(4 + static_cast<int>(j), 2, "c" + std::to_string(j + 1));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            s.setCell(3, 3 + static_cast<int>(i), "r" + std::to_string(i + 1));
            for (std::size_t j = 0; j < rows[i].size(); ++j)
                s.setCell(4 + static_cast<int>(j), 3 + static_cast<int>(i),
                          ismissing(rows[i][j]) ? std::string("?") : formatShortest(rows[i][j]));
        }
        s.selectRange(4, 3, 3 + static_cast<int>(rows[0].size()), 2 + static_cast<int>(rows.size()));
    }
    // Trees into the collection from Newick texts whose leaves are taxon
    // numbers.
    void collect(const std::vector<std::string>& trees) {
        std::string text = "#NEXUS\nbegin trees;\n";
        for (std::size_t k = 0; k < trees.size(); ++k) text += "tree t" + std::to_string(k) + " = " + trees[k] + ";\n";
        text += "end;\n";
        TSheet sheet;
        formats::TDocumentParts parts;
        formats::TReadReport report;
        formats::ReadNexusFile(text, sheet, parts, report);
        for (treeP& t : parts.trees) form->mainForest.push_back(t);
    }
    static std::vector<const grobject*> objects(grpaintbox* box, otype kind, TColor colour = 0) {
        std::vector<const grobject*> out;
        if (grcontextP g = box->grc())
            for (const grobject& o : g->grobjects)
                if (o.otyp == kind && (colour == 0 || o.Color == colour)) out.push_back(&o);
        return out;
    }
    static std::vector<QString> texts(grpaintbox* box, otype kind, TColor colour = 0) {
        std::vector<QString> out;
        for (const grobject* o : objects(box, kind, colour)) out.push_back(o->text);
        return out;
    }
    // The numbers at the tree's branches and nodes, in a colour.
    static std::vector<QString> nodetexts(grpaintbox* box, TColor colour) {
        std::vector<QString> out;
        if (grcontextP g = box->grc())
            for (const grobject& o : g->grobjects)
                if ((o.otyp == otype::Txt || o.otyp == otype::TxtRight) && o.Color == colour) out.push_back(o.text);
        return out;
    }
    std::unique_ptr<TmainForm> form;
};

// m8 of the compute tests: 8 taxa, 12 characters, 8 shortest trees.
const std::vector<std::vector<double>> m8 = {
    {0, 2, 0, 0, 20, 0, 0, 1, 0, 1, X, 2}, {0, X, 0, 1, 20, 0, 0, 2, 0, 0, 1, 0},
    {1, 0, 0, 0, 21, 1, 0, 0, 0, 3, 1, 0}, {0, 1, 0, 0, 21, 1, 0, 1, 3, 1, 0, 2},
    {0, 3, 0, 0, 20, 0, 0, 0, 0, X, 2, 0}, {3, 2, 0, 0, 21, 2, 0, 2, 0, 0, 1, 1},
    {0, 2, 1, 1, 20, 1, 0, 0, 0, 0, 0, 2}, {0, 1, 0, 0, 20, 0, 0, 1, 0, 0, 1, 0},
};

constexpr TColor blue = 0xFF0000FFu, red = 0xFFFF0000u;

// The parsimony window's Nexus file, saved through its button into file.
std::string savednexus(TparsimonyForm* w, const QString& file) {
    answerNext(true, file);
    w->savenexusButton->click();
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file.toStdString();
    return f.readAll().toStdString();
}

}  // namespace

// ---- Parsimony -----------------------------------------------------------------------------

TEST_F(PhyloWindow, ParsimonyNexusExportWritesTheTrueLengthsOfTreesNeverShown) {
    // Only tree 1 is shown; the file must carry the step counts of all
    // eight trees, never lengths of 0. Read back by our reader, each tree's
    // lengths add up to its parsimony length; R (ape 5.7 read.nexus after
    // "utree" became "tree", phangorn 2.11 parsimony(trees, phyDat(type =
    // "USER", levels = c(0:9, LETTERS[1:22]), ambiguity = "?")), fitch)
    // gives the same lengths and sums of edge lengths for the eight trees:
    // tests/data/parsimony_lengths.R, run on the file this test keeps when
    // STELK_KEEP_NEXUS names a place for it.
    fill(m8);
    auto* w = openform<TparsimonyForm>(form.get());
    w->execute();
    w->computeButton->click();
    ASSERT_EQ(w->searchresult().forest.size(), 8u);
    QTemporaryDir dir;
    const QString file = dir.filePath("pars.nex");
    const std::string text = savednexus(w, file);
    if (const char* keep = std::getenv("STELK_KEEP_NEXUS")) QFile::copy(file, keep);
    TSheet sheet;
    formats::TDocumentParts parts;
    formats::TReadReport report;
    ASSERT_EQ(formats::ReadNexusFile(text, sheet, parts, report), 0);
    ASSERT_EQ(parts.trees.size(), 8u);
    const double fromR[8] = {25, 25, 25, 25, 25, 25, 25, 25};
    for (std::size_t k = 0; k < 8; ++k) {
        double sum = 0;
        for (const nodeT* n : preorder(parts.trees[k]->root)) sum += n->branchlength;
        EXPECT_EQ(sum, fromR[k]) << "tree " << k + 1;
    }
    w->close();
}

TEST_F(PhyloWindow, ParsimonyRefusesAndChoosesItsAlgorithm) {
    fill({{0}, {0}, {1}});
    auto* w = openform<TparsimonyForm>(form.get());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least four rows (taxa) required"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    fill({{0}, {0}, {1}, {32}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Character states must be in the range 0-31"}));
    EXPECT_FALSE(w->isVisible());

    // 12 taxa: branch and bound, the heuristic settings disabled; 41: NNI.
    dialogs().clear();
    std::vector<std::vector<double>> rows;
    for (int t = 0; t < 12; ++t) rows.push_back({static_cast<double>(t % 2), static_cast<double>(t % 3), 5});
    fill(rows);
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), "Parsimony (cladistic)");
    EXPECT_TRUE(w->branchboundRadio->isChecked());
    EXPECT_FALSE(w->reorderNumber->isEnabled());
    EXPECT_FALSE(w->Label16->isEnabled());
    w->sprRadio->setChecked(true);
    EXPECT_TRUE(w->seedNumber->isEnabled());
    EXPECT_TRUE(w->Label15->isEnabled());
    // Every selected character is listed, the constant third one too.
    ASSERT_EQ(w->charCombo->count(), 4);
    EXPECT_EQ(w->charCombo->itemText(0), "None");
    EXPECT_EQ(w->charCombo->itemText(3), "c3");
    for (QLabel* l : {w->evaLabel, w->sLabel, w->nsLabel, w->nmptLabel, w->bootLabel}) EXPECT_EQ(l->text(), "0");
    // Nothing stored yet: the tree controls are off.
    for (QWidget* c : std::initializer_list<QWidget*>{w->treeSpin, w->savenexusButton, w->addcollectionButton,
                                                     w->graphsetButton, w->strictRadio, w->graphsetButton2,
                                                     w->graphsetButton3})
        EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
    rows.clear();
    for (int t = 0; t < 41; ++t) rows.push_back({static_cast<double>(t % 2), static_cast<double>(t % 3)});
    fill(rows);
    w->execute();
    EXPECT_TRUE(w->nniRadio->isChecked());
    w->close();
}

TEST_F(PhyloWindow, ParsimonyComputesDrawsAndExports) {
    fill(m8);
    auto* w = openform<TparsimonyForm>(form.get());
    w->execute();
    ASSERT_TRUE(w->exhaustiveRadio->isChecked());
    // A refused Compute keeps what the window holds.
    w->bootNumber->setValue(10);
    w->computeButton->click();
    EXPECT_EQ(dialogs().texts(), QStringList({"Exhaustive bootstrap is a bad idea."}));
    EXPECT_TRUE(w->searchresult().forest.empty());
    dialogs().clear();
    w->bootNumber->setValue(0);
    w->computeButton->click();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->evaLabel->text(), "10395");
    EXPECT_EQ(w->sLabel->text(), "25");
    EXPECT_EQ(w->nsLabel->text(), "8");
    EXPECT_EQ(w->nmptLabel->text(), "8");
    EXPECT_EQ(w->treeSpin->maximum(), 8);
    EXPECT_TRUE(w->savenexusButton->isEnabled());

    // Tree 1 as a cladogram: two lines per inner node, the eight names on
    // top in their row colours, the length shown.
    EXPECT_EQ(w->lengthLabel->text(), "25");
    EXPECT_EQ(objects(w->PaintBox1, otype::Line).size(), 14u);
    EXPECT_EQ(objects(w->PaintBox1, otype::Toplabel).size(), 8u);
    EXPECT_EQ(w->PaintBox1->grc()->xscaleend, 9);
    EXPECT_FALSE(w->ensembleCILabel->text().isEmpty());
    // Branch lengths: on every branch but the root's, as whole steps; their
    // sum is the length.
    w->branchCheck->setChecked(true);
    const std::vector<QString> lengths = nodetexts(w->PaintBox1, blue);
    EXPECT_EQ(lengths.size(), 14u);
    int sum = 0;
    for (const QString& s : lengths) sum += s.toInt();
    EXPECT_EQ(sum, 25);
    // Phylogram: rotated names, no label on a terminal branch without
    // steps.
    w->phyloCheck->setChecked(true);
    EXPECT_EQ(objects(w->PaintBox1, otype::TxtRot).size(), 8u);
    std::size_t shown = 0;
    for (const nodeT* n : preorder(w->showntree()->root))
        shown += n != w->showntree()->root && (n->left || n->branchlength > 0);
    EXPECT_EQ(nodetexts(w->PaintBox1, blue).size(), shown);
    EXPECT_LT(shown, 14u);
    w->phyloCheck->setChecked(false);
    w->branchCheck->setChecked(false);

    // A character: red labels and its indices; "None" removes both. The
    // constant seventh character shows 1 and 1.
    w->charCombo->setCurrentIndex(1);
    EXPECT_FALSE(texts(w->PaintBox1, otype::Txt, red).empty());
    EXPECT_FALSE(w->ciLabel->text().isEmpty());
    w->charCombo->setCurrentIndex(7);
    EXPECT_EQ(w->ciLabel->text(), "1");
    EXPECT_EQ(w->riLabel->text(), "1");
    EXPECT_EQ(texts(w->PaintBox1, otype::Txt, red).size(), 8u);  // the leaves' values
    w->charCombo->setCurrentIndex(0);
    EXPECT_TRUE(texts(w->PaintBox1, otype::Txt, red).empty());
    EXPECT_TRUE(w->ciLabel->text().isEmpty());
    w->orderedRadio->setChecked(true);
    w->treeSpin->setValue(2);
    EXPECT_EQ(w->ensembleRILabel->text(), "NA");
    w->unorderedRadio->setChecked(true);

    // Consensus of the 8 trees: {2,3,5,6,7,8} and {2,3,5,6,8} strict, and
    // {2,5,6,8} too by majority (ape::consensus, cons.R).
    auto inner = [&] {
        int n = 0;
        for (const auto& node : w->consensus().nodes) n += !node->children.empty();
        return n;
    };
    EXPECT_EQ(inner(), 4);  // root, {2..8} and the two groups
    w->majorityRadio->setChecked(true);
    EXPECT_EQ(inner(), 5);
    EXPECT_EQ(objects(w->PaintBox2, otype::Toplabel).size(), 8u);
    // Histogram of the exhaustive search: lengths 25 to 32.
    EXPECT_EQ(objects(w->PaintBox3, otype::Rec).size(), 8u);
    EXPECT_EQ(w->PaintBox3->grc()->xlabeltext, "Tree length");

    // Nexus file: data block, translate table, eight tree entries; tree 2
    // was shown, so its branch lengths are written; our reader reads it.
    QTemporaryDir dir;
    const std::string text = savednexus(w, dir.filePath("pars.nex"));
    EXPECT_EQ(text.substr(0, 96),
              "#NEXUS\r\nbegin data;\r\n  dimensions ntax=8 nchar=12;\r\n  format missing=? symbols=\"0123456789ABCDEF");
    EXPECT_NE(text.find("r2\t0?01K 00200 10\r\n"), std::string::npos);
    EXPECT_NE(text.find("    8 r8\r\n    ;\r\nutree STELK_1=\r\n(1:"), std::string::npos);
    EXPECT_NE(text.find("utree STELK_8="), std::string::npos);
    TSheet sheet;
    formats::TDocumentParts parts;
    formats::TReadReport report;
    formats::ReadNexusFile(text, sheet, parts, report);
    EXPECT_EQ(parts.trees.size(), 8u);
    EXPECT_EQ(sheet.cell(3, 3), "r1");
    // A file that cannot be written is reported.
    dialogs().clear();
    answerNext(true, dir.filePath("missing/folder/pars.nex"));
    w->savenexusButton->click();
    EXPECT_EQ(dialogs().requests.size(), 2u);  // the save dialog and the message

    // Add to coll. twice: two independent prepared copies.
    w->addcollectionButton->click();
    w->addcollectionButton->click();
    ASSERT_EQ(form->mainForest.size(), 2u);
    const treeT* t = form->mainForest[0].get();
    EXPECT_NE(t->root, form->mainForest[1]->root);
    EXPECT_EQ(t->length, 25);
    EXPECT_EQ(t->root->left->taxon, 1);
    EXPECT_EQ(t->root->left->leafname, "r1");
    EXPECT_EQ(countleaves(t->root), 8);

    // A new execute discards the trees and clears the views.
    w->execute();
    EXPECT_TRUE(w->searchresult().forest.empty());
    EXPECT_FALSE(w->savenexusButton->isEnabled());
    EXPECT_EQ(w->PaintBox1->grc(), nullptr);
    w->close();
}

TEST_F(PhyloWindow, ParsimonyBootstrapAndBusyState) {
    fill(m8);
    auto* w = openform<TparsimonyForm>(form.get());
    w->execute();
    w->branchboundRadio->setChecked(true);
    w->bootNumber->setValue(20);
    // During the search Stop is offered and the tree controls are off.
    bool stoppable = false, controls = true;
    QTimer::singleShot(0, w, [&] {
        stoppable = w->stopButton->isVisibleTo(w);
        controls = w->treeSpin->isEnabled() || w->savenexusButton->isEnabled() || w->computeButton->isEnabled();
    });
    w->computeButton->click();
    EXPECT_TRUE(stoppable);
    EXPECT_FALSE(controls);
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_EQ(w->bootLabel->text(), "20  ");
    // Support values on every inner node but the root, 0..100.
    const std::vector<QString> support = nodetexts(w->PaintBox1, colBlack);
    EXPECT_EQ(support.size(), 6u);
    for (const QString& s : support) {
        EXPECT_GE(s.toInt(), 0);
        EXPECT_LE(s.toInt(), 100);
    }
    EXPECT_EQ(support.front(), "100");  // all taxa but taxon 1
    EXPECT_TRUE(w->close());
}

// Twenty taxa of random binary characters: a branch-and-bound search of
// them runs for many minutes, a heuristic one for a moment.
std::vector<std::vector<double>> randomtaxa(int taxa, int characters) {
    std::vector<std::vector<double>> rows(static_cast<std::size_t>(taxa), std::vector<double>(static_cast<std::size_t>(characters)));
    unsigned state = 12345u;
    for (auto& row : rows)
        for (double& v : row) {
            state = state * 1103515245u + 12345u;
            v = (state >> 16) & 1u;
        }
    return rows;
}

// Stop, pressed while a branch-and-bound search of 20 taxa runs, ends it
// within a moment; the trees of the last complete search stay with their
// figures and pictures, and the window computes again.
TEST_F(PhyloWindow, ParsimonyStopKeepsTheTreesOfTheLastSearch) {
    fill(randomtaxa(20, 30));
    auto* w = openform<TparsimonyForm>(form.get());
    w->execute();
    w->sprRadio->setChecked(true);
    w->computeButton->click();
    ASSERT_FALSE(w->searchresult().forest.empty());
    const std::size_t trees = w->searchresult().forest.size();
    const int shortest = w->searchresult().shortest;
    const QString evaluated = w->evaLabel->text(), stored = w->nsLabel->text();
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    const std::size_t drawn = w->PaintBox1->grc()->grobjects.size();

    w->branchboundRadio->setChecked(true);
    {
        const stelk::test::StopAtProgressPoint stop(w);
        w->computeButton->click();
        ASSERT_TRUE(stop.clicked);
        EXPECT_TRUE(stop.offered);
    }
    EXPECT_FALSE(w->processing);
    EXPECT_TRUE(w->computeButton->isEnabled());
    EXPECT_FALSE(w->stopButton->isVisibleTo(w));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->searchresult().forest.size(), trees);
    EXPECT_EQ(w->searchresult().shortest, shortest);
    EXPECT_EQ(w->evaLabel->text(), evaluated);
    EXPECT_EQ(w->nsLabel->text(), stored);
    EXPECT_TRUE(w->treeSpin->isEnabled());
    ASSERT_NE(w->PaintBox1->grc(), nullptr);
    EXPECT_EQ(w->PaintBox1->grc()->grobjects.size(), drawn);

    w->nniRadio->setChecked(true);
    w->computeButton->click();
    EXPECT_FALSE(w->searchresult().forest.empty());
    EXPECT_TRUE(dialogs().requests.empty());
}

// The bar of a branch-and-bound search of 20 taxa (characters nested as on a
// caterpillar, and six of noise: some 23 million trees) moves on with the
// search and never back; Stop, once it shows 10 %, ends the search.
TEST_F(PhyloWindow, ParsimonyProgressAdvancesWithTheSearch) {
    std::vector<std::vector<double>> rows = randomtaxa(20, 6);
    for (int t = 1; t <= 20; ++t)
        for (int j = 1; j <= 17; ++j) rows[static_cast<std::size_t>(t - 1)].push_back(t >= j + 2 ? 1 : 0);
    fill(rows);
    auto* w = openform<TparsimonyForm>(form.get());
    w->execute();
    w->branchboundRadio->setChecked(true);
    std::vector<int> shown;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, w, [&] {
        shown.push_back(w->TMSFNCProgressBar1->value());
        if (shown.back() >= 10) w->stopButton->click();
    });
    sampler.start(20);
    w->computeButton->click();
    sampler.stop();
    EXPECT_FALSE(w->processing);
    ASSERT_FALSE(shown.empty());
    EXPECT_GE(shown.back(), 10);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
}

// Close during the search ends it, and the window goes once the search has
// unwound; the program goes on.
TEST_F(PhyloWindow, ParsimonyCloseEndsTheSearch) {
    fill(randomtaxa(20, 30));
    QPointer<TparsimonyForm> w = openform<TparsimonyForm>(form.get());
    w->execute();
    w->branchboundRadio->setChecked(true);
    bool closed = false;
    {
        const stelk::test::OnceReady close([&] { return w->processing; }, [&] { closed = w->close(); });
        w->computeButton->click();
        ASSERT_TRUE(close.done);
    }
    EXPECT_TRUE(closed);
    ASSERT_TRUE(w);
    EXPECT_FALSE(w->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w);
    EXPECT_FALSE(stoprequested());
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // The menu opens a fresh window.
    auto* again = openform<TparsimonyForm>(form.get());
    EXPECT_NE(again, nullptr);
    EXPECT_FALSE(again->processing);
}

TEST_F(PhyloWindow, ParsimonyLengthsTab) {
    // Every tree of length 0: nothing to draw on the Lengths tab.
    fill({{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}});
    auto* w = openform<TparsimonyForm>(form.get());
    w->execute();
    w->computeButton->click();
    EXPECT_EQ(w->evaLabel->text(), "15");
    EXPECT_EQ(w->PaintBox3->grc(), nullptr);
    EXPECT_FALSE(w->graphsetButton3->isEnabled());
    // A histogram stays when a search of another kind follows.
    fill(m8);
    w->execute();
    w->computeButton->click();
    EXPECT_EQ(objects(w->PaintBox3, otype::Rec).size(), 8u);
    EXPECT_TRUE(w->graphsetButton3->isEnabled());
    w->sprRadio->setChecked(true);
    w->computeButton->click();
    EXPECT_EQ(w->sLabel->text(), "25");
    EXPECT_EQ(objects(w->PaintBox3, otype::Rec).size(), 8u);
    w->close();
}

// ---- Tree collection --------------------------------------------------------------------

TEST_F(PhyloWindow, TreeCollectionShowsAndDeletes) {
    auto* w = openform<TtreecollForm>(form.get());
    w->execute();
    EXPECT_EQ(w->numtreesLabel->text(), "0");
    EXPECT_FALSE(w->deleteoneButton->isEnabled());
    EXPECT_FALSE(w->treeSpin->isEnabled());
    EXPECT_TRUE(objects(w->PaintBox1, otype::Line).empty());

    collect({"(1:1,(2:0.25,3:0):1.5)", "(1,(2,3))", "(1,(3,2))", "(2,(1,3))", "(3,(1,2))"});
    w->execute();
    EXPECT_EQ(w->numtreesLabel->text(), "5");
    EXPECT_TRUE(w->deleteallButton->isEnabled());
    EXPECT_EQ(objects(w->PaintBox1, otype::Line).size(), 4u);
    EXPECT_EQ(texts(w->PaintBox1, otype::Toplabel), (std::vector<QString>{"1", "2", "3"}));
    // Lengths in 3 digits with the locale's mark: 0 shown in the
    // cladogram, not in the phylogram.
    setLocaleDecimalSeparator(',');
    w->branchCheck->setChecked(true);
    std::vector<QString> labels = nodetexts(w->PaintBox1, blue);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<QString>{"0", "0,25", "1", "1,5"}));
    w->phyloCheck->setChecked(true);
    labels = nodetexts(w->PaintBox1, blue);
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(labels, (std::vector<QString>{"0,25", "1", "1,5"}));
    EXPECT_EQ(objects(w->PaintBox1, otype::TxtRot).size(), 3u);
    setLocaleDecimalSeparator('\0');

    // Deleting tree 3 of 5 shows tree 2 of 4; deleting tree 1 the new 1.
    w->treeSpin->setValue(3);
    w->deleteoneButton->click();
    EXPECT_EQ(w->numtreesLabel->text(), "4");
    EXPECT_EQ(w->treeSpin->value(), 2);
    EXPECT_EQ(w->treeSpin->maximum(), 4);
    EXPECT_EQ(form->mainForest.size(), 4u);
    w->treeSpin->setValue(1);
    const nodeT* second = form->mainForest[1]->root;
    w->deleteoneButton->click();
    EXPECT_EQ(w->treeSpin->value(), 1);
    EXPECT_EQ(form->mainForest[0]->root, second);

    // The collection shrank behind the window (a file was opened): the
    // tree number follows it.
    w->treeSpin->setValue(3);
    form->mainForest.resize(1);
    w->phyloCheck->setChecked(false);
    EXPECT_EQ(w->treeSpin->value(), 1);
    EXPECT_EQ(w->numtreesLabel->text(), "1");
    w->deleteoneButton->click();
    EXPECT_TRUE(form->mainForest.empty());
    EXPECT_FALSE(w->deleteoneButton->isEnabled());
    EXPECT_EQ(w->numtreesLabel->text(), "0");
    EXPECT_TRUE(objects(w->PaintBox1, otype::Line).empty());

    collect({"(1,(2,3))", "(1,(3,2))"});
    w->execute();
    w->deleteallButton->click();
    EXPECT_TRUE(form->mainForest.empty());
    EXPECT_FALSE(w->treeSpin->isEnabled());
    w->close();
}

// The phylogram as a finished figure, at the window's size and at 60 % of
// it: every tip's name stands just above its own tip, zero-length
// branches included, and no text lies on a branch or on another text;
// sister lengths that differ in their third digit stay two numbers (the
// two sisters' "0.798" and "0.139" once ran together as one).
TEST_F(PhyloWindow, TreeCollectionPhylogramKeepsEveryNameAtItsTip) {
    const QStringList names = {"Archaeopteryx lithographica", "Confuciusornis sanctus", "Hesperornis regalis",
                               "Ichthyornis dispar",          "Struthio camelus",       "Gallus gallus",
                               "Anas platyrhynchos",          "Columba livia"};
    struct {
        const char* tree;
        std::vector<QString> numbers;  // branch lengths that must show as texts of their own
    } cases[] = {
        // Three pairs of sisters on branches of length 0.
        {"((1:0,2:1):1,((3:0,4:0):3,(5:2,((6:0,7:0):2,8:1):1):1):1)", {"3", "2"}},
        {"((1:1,(2:1,(3:0.798,4:0.139):2.5):0.5):1,(5:2,(6:0.25,(7:0.5,8:1):0.75):1):1)", {"0.798", "0.139", "2.5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tree);
        form->mainForest.clear();
        collect({c.tree});
        for (nodeT* n : preorder(form->mainForest[0]->root))
            if (!n->left) n->leafname = names.value(std::stoi(n->leafname) - 1).toStdString();
        auto* w = openform<TtreecollForm>(form.get());
        w->execute();
        w->show();
        w->branchCheck->setChecked(true);
        w->phyloCheck->setChecked(true);
        const QSize size = w->size();
        for (const QSize at : {size, size * 0.6}) {
            SCOPED_TRACE(at.width());
            stelk::test::resizewindow(w, at);
            grcontext& g = *w->PaintBox1->grc();
            ASSERT_TRUE(stelk::test::renderrecorded(g));
            for (const stelk::test::figurefault& f : stelk::test::figurefaults(g))
                if (f.rule != 7) ADD_FAILURE() << "rule " << f.rule << ": " << f.what;
            for (const nodeT* n : preorder(form->mainForest[0]->root)) {
                if (n->left) continue;
                double x = n->x, y = n->y;
                topixel(g, x, y);
                int shown = 0;
                for (const grtextbox& t : g.drawntexts) {
                    if (!stelk::test::figure::showsname(t.text, QString::fromStdString(n->leafname))) continue;
                    ++shown;
                    EXPECT_TRUE(t.box.left() <= x && x <= t.box.right()) << n->leafname << " stands beside its tip";
                    EXPECT_TRUE(t.box.bottom() <= y && t.box.bottom() >= y - 6) << n->leafname << " stands off its tip";
                }
                EXPECT_EQ(shown, 1) << n->leafname;
            }
            // At the window's own size every number has its place (smaller,
            // the placement may leave some out, and says so).
            if (at == size) {
                for (const QString& number : c.numbers)
                    EXPECT_TRUE(stelk::test::drawntexts(g).contains(number)) << number.toStdString();
            }
        }
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// ---- Independent contrasts ----------------------------------------------------------------

TEST_F(PhyloWindow, ContrastsWorkedExampleAndApe) {
    auto* w = openform<TcontrastsForm>(form.get());
    fill({{1}, {3}, {2}, {6}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"No trees in tree collection"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();

    // ((A,B),(C,D)), every branch 1, values 1, 3, 2, 6: (C,D) first.
    collect({"((1:1,2:1):1,(3:1,4:1):1)"});
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(gridcell(w->outGrid, 0, 0), "c1");
    EXPECT_EQ(gridcell(w->outGrid, 0, 1), "-2.8284");
    EXPECT_EQ(gridcell(w->outGrid, 0, 2), "-1.4142");
    EXPECT_EQ(gridcell(w->outGrid, 0, 3), "-1.1547");

    // R (pic.R): set.seed(5); two ape::rtree trees with tip labels 1..n,
    // abs(ape::pic(x, phy)) sorted; rows are taxa 1..n.
    collect({"((7:0.4905132018,3:0.3184040186):0.2732849496,((1:0.2018752112,(5:0.8878697716,4:0.5549225539):0."
             "3875257471):0.2625931387,(2:0.8902071146,6:0.7207009704):0.8421793852):0.5591728266)",
             "((6:0.7001195869,(5:0.3138684516,(3:0.8237454824,8:0.2111541054):0.9394364823):0.4432998407):0."
             "03901894926,((7:0.05006141774,(2:0.7831555356,(4:0.6114864463,1:0.7130180758):0.3239904523):0."
             "9709980183):0.4702748768,(9:0.1875371623,10:0.3969023903):0.3359967847):0.0916294409)"});
    struct Case {
        std::vector<std::vector<double>> rows;
        std::vector<double> x, y;
    };
    const std::vector<Case> cases = {
        {{{3.4, 1.24}, {2.84, 0.74}, {4.68, 1.9}, {2.86, 1.94}, {4.72, 2.47}, {3.81, 1.71}, {0.63, 1.82}},
         {0.0481059381602, 0.1817815794584, 0.2907125848179, 0.7642515948008, 1.5484993679927, 4.5030107397997},
         {0.0889483602923, 0.1241235967478, 0.4086713722188, 0.4412390672237, 0.7642515948008, 0.9367971648414}},
        {{{4.08, 0.89}, {3.55, 0.94}, {4.86, 1.23}, {7.93, -0.14}, {5.38, 1.85}, {7.04, 0.42}, {3.82, 1.5}, {4.78, 0.24},
          {3.15, 0.66}, {6.51, -1.1}},
         {0.0786395247143, 0.3697682356545, 0.4895738930135, 0.9791259299417, 1.5184187352453, 2.1715745951736,
          2.4501992763304, 3.3452918062590, 4.3951072532323},
         {0.284249913296, 0.504375443474, 0.758039543717, 0.894974171545, 0.949885167694, 0.973164118340,
          1.181000861291, 1.385029376463, 2.302199037407}},
    };
    for (int k = 0; k < 2; ++k) {
        const Case& c = cases[static_cast<std::size_t>(k)];
        fill(c.rows);
        w->execute();
        w->treeSpin->setValue(k + 2);
        for (int col = 0; col < 2; ++col) {
            std::vector<double> got;
            for (std::size_t r = 1; r <= c.x.size(); ++r)
                got.push_back(std::fabs(gridcell(w->outGrid, col, static_cast<int>(r)).toDouble()));
            std::sort(got.begin(), got.end());
            const std::vector<double>& want = col == 0 ? c.x : c.y;
            for (std::size_t r = 0; r < want.size(); ++r) EXPECT_NEAR(got[r], want[r], 5e-5 * want[r] + 1e-9) << k << col << r;
        }
    }
    // The collection's trees are unchanged by the pruning.
    EXPECT_EQ(countleaves(form->mainForest[1]->root), 7);
    w->close();
}

TEST_F(PhyloWindow, ContrastsRefusals) {
    auto* w = openform<TcontrastsForm>(form.get());
    collect({"((1:1,2:1):1,(3:1,4:1):1)", "((1:1,2:1):1,(3:1,5:1):1)", "((1:0,2:0):1,(3:1,4:1):1)",
             "((1:0,2:1):1,(3:1,4:1):1)", "(1:1,2:1)"});
    fill({{1}, {X}, {2}, {6}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Missing values not supported"}));
    EXPECT_FALSE(w->isVisible());
    dialogs().clear();
    fill({{1}, {3}, {2}, {6}});
    w->execute();
    EXPECT_TRUE(w->isVisible());
    const std::vector<std::pair<int, QString>> cases = {
        {2, "Tree taxa do not match the selected rows"},
        {3, "Zero branch lengths in tree - contrasts can not be computed"},
    };
    for (const auto& [tree, message] : cases) {
        dialogs().clear();
        w->treeSpin->setValue(tree);
        EXPECT_EQ(dialogs().texts(), QStringList({message})) << tree;
        EXPECT_EQ(w->outGrid->rowCount(), 0);
    }
    // One branch of 0 beside one of 1: the node takes its tip's value.
    dialogs().clear();
    w->treeSpin->setValue(4);
    EXPECT_TRUE(dialogs().requests.empty());
    // (2 - 6) / sqrt(2), then (1 - 3) / sqrt(0 + 1) with the node at 1 and
    // its branch still 1, then (1 - 4) / sqrt(1 + 1.5).
    EXPECT_EQ(gridcell(w->outGrid, 0, 2), "-2");
    EXPECT_EQ(gridcell(w->outGrid, 0, 3), "-1.8974");
    // A tree of fewer leaves than rows: the rows below stay empty.
    w->treeSpin->setValue(5);
    EXPECT_EQ(gridcell(w->outGrid, 0, 1), "-1.4142");
    EXPECT_EQ(gridcell(w->outGrid, 0, 2), "");
    EXPECT_EQ(w->outGrid->rowCount(), 4);
    // The collection shrank behind the window.
    form->mainForest.resize(1);
    w->treeSpin->setValue(4);
    EXPECT_EQ(w->treeSpin->maximum(), 1);
    EXPECT_EQ(gridcell(w->outGrid, 0, 1), "-2.8284");
    w->close();
}

// ---- PGLS ----------------------------------------------------------------------------------

namespace {

// R (pgls.R): the first ape::rtree(12) after set.seed(22) whose root has no
// leaf child but tip 1; x and y simulated on it (rTraitCont) with noise.
const char* const pglstree =
    "((5:0.4665193881,(((11:0.1782242255,3:0.2582984969):0.2147625585,(4:0.1648362873,8:0.9774082592):0.8055358133):0."
    "2139196428,2:0.03572477167):0.99641328):0.9226117744,(((6:0.5134910396,(9:0.4335675719,1:0.4984149742):0."
    "2826265111):0.05307582067,12:0.01188266394):0.04114587931,(7:0.1887693761,10:0.1469445231):0.2494845816):0."
    "8255052215)";
const std::vector<double> px = {6.71, 8.68, 10.78, 8.33, 9, 7.22, 9.45, 8.14, 8.48, 8.7, 9.51, 10.83};
const std::vector<double> py = {5.77, 5.25, 7.99, 6.38, 7.1, 6.78, 8.63, 5.69, 6.92, 7.62, 5.7, 7.63};

std::vector<std::vector<double>> pglsrows12() {
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < px.size(); ++i) rows.push_back({px[i], py[i]});
    return rows;
}

}  // namespace

TEST(PglsCompute, CovarianceFitAndProfilesAgainstR) {
    // The tree with its root's branches set to 0 and tip 1 dropped:
    // ape::vcv(p2) for rows 2..12.
    const std::vector<double> diag = {1.0321380516980, 1.6833939782809, 2.1807050234638, 0.4665193881374,
                                      0.6077127396129, 0.4382539577782, 2.9932769953739, 0.8104157829657,
                                      0.3964291047305, 1.6033197068609, 0.0530285432469};
    const std::vector<double> first = {1.032138051698, 0.996413280023, 0.996413280023, 0, 0, 0, 0.996413280023,
                                       0, 0, 0.996413280023, 0};
    TSheet sheet;
    formats::TDocumentParts parts;
    formats::TReadReport report;
    formats::ReadNexusFile(std::string("#NEXUS\nbegin trees;\ntree a = ") + pglstree + ";\nend;\n", sheet, parts, report);
    ASSERT_EQ(parts.trees.size(), 1u);
    TarrayDD arr(13, 3, 0.0);
    for (int i = 1; i <= 12; ++i) {
        arr[i][1] = px[static_cast<std::size_t>(i - 1)];
        arr[i][2] = py[static_cast<std::size_t>(i - 1)];
    }
    const Tpglsrows rows = pglsrows(arr, 12);
    ASSERT_EQ(rows.nred, 11);
    EXPECT_EQ(rows.index[1], 2);
    EXPECT_EQ(rows.invindex[1], MISSING_INT);
    treeP copy;
    copytree(parts.trees[0].get(), copy);
    const TarrayDD C = buildCphyl(copy->root, rows);
    for (int k = 1; k <= 11; ++k) {
        EXPECT_NEAR(C[k][k], diag[static_cast<std::size_t>(k - 1)], 1e-9);
        EXPECT_NEAR(C[1][k], first[static_cast<std::size_t>(k - 1)], 1e-9);
        EXPECT_NEAR(C[k][1], first[static_cast<std::size_t>(k - 1)], 1e-9);
    }
    // nlme::gls(y ~ x, correlation = corPagel(lambda, p2, form = ~sp, fixed
    // = TRUE), weights = varFixed(~w), w = diag(vcv(p2))): ML coefficients
    // and log-likelihood, REML standard errors.
    struct Fit {
        double lambda, intercept, slope, loglik, seint, seslope;
    };
    const std::vector<Fit> fits = {
        {0, 4.69575465490299, 0.27549981714245, -13.715076866275, 1.71118485140736, 0.17003178383853},
        {0.5, 4.5579813166536, 0.2912497496615, -12.763901831276, 1.62126677358487, 0.15829178911598},
        {1, 3.13422995255094, 0.42659290396702, -14.208528977954, 2.02127231456203, 0.19435841118187},
    };
    const Tlambdaprofile p = lambdaprofile(C, rows.vecx, rows.vecy, 11);
    for (const Fit& f : fits) {
        const Tglsfit g = glsfit(C, f.lambda, rows.vecx, rows.vecy, 11);
        EXPECT_NEAR(g.intercept, f.intercept, 1e-9);
        EXPECT_NEAR(g.slope, f.slope, 1e-10);
        EXPECT_NEAR(g.interceptstd, f.seint, 1e-9);
        EXPECT_NEAR(g.slopestd, f.seslope, 1e-10);
        EXPECT_NEAR(p.residprofile[static_cast<std::size_t>(std::lround(f.lambda * 1000)) + 1], f.loglik, 1e-9);
    }
    // The profiles by their formulas in R (the joint one with kronecker):
    // x, y, joint and residual log-likelihoods at four lambdas; the grid
    // maxima at 1, 0.384, 0.665 and 0.505.
    const std::vector<std::pair<double, std::vector<double>>> profile = {
        {0, {-21.144016532014, -15.147068267891, -35.042265059448, -13.715076866275}},
        {0.25, {-21.115532136664, -14.562640065589, -34.279241600979, -12.980537803155}},
        {0.7, {-20.769407882744, -14.866630963137, -33.859013543921, -12.906434000018}},
        {1, {-20.166564576547, -16.590642191402, -34.558265215661, -14.208528977954}},
    };
    for (const auto& [lambda, L] : profile) {
        const std::size_t P = static_cast<std::size_t>(std::lround(lambda * 1000)) + 1;
        EXPECT_NEAR(p.xprofile[P], L[0], 1e-9) << lambda;
        EXPECT_NEAR(p.yprofile[P], L[1], 1e-9) << lambda;
        EXPECT_NEAR(p.bothprofile[P], L[2], 1e-9) << lambda;
        EXPECT_NEAR(p.residprofile[P], L[3], 1e-9) << lambda;
    }
    EXPECT_DOUBLE_EQ(p.lambdamax1, 1);
    EXPECT_DOUBLE_EQ(p.lambdamax2, 0.384);
    EXPECT_DOUBLE_EQ(p.lambdamaxboth, 0.665);
    EXPECT_DOUBLE_EQ(p.lambdamaxresid, 0.505);
    EXPECT_TRUE(p.warnings.empty());

    // ((A,B),(C,D)), every branch 1: the identity over the tips in use.
    formats::TDocumentParts q;
    formats::ReadNexusFile("#NEXUS\nbegin trees;\ntree a = ((1:1,2:1):1,(3:1,4:1):1);\nend;\n", sheet, q, report);
    TarrayDD four(5, 3, 1.0);
    const TarrayDD I = buildCphyl(q.trees[0]->root, pglsrows(four, 4));
    for (int j = 1; j <= 3; ++j)
        for (int l = 1; l <= 3; ++l) EXPECT_EQ(I[j][l], j == l ? 1.0 : 0.0);
}

TEST_F(PhyloWindow, PglsWindow) {
    auto* w = openform<TpglsForm>(form.get());
    fill({{1, 2}, {2, 3}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"Two columns and at least 3 rows required"}));
    dialogs().clear();
    fill(pglsrows12());
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"No trees in tree collection"}));
    EXPECT_FALSE(w->isVisible());

    // Tree 2 has 10 leaves; tree 3 puts row 5 (in use) beside the root.
    collect({pglstree, "(((2,3),(4,5)),(((6,7),(8,9)),(10,11)))", "(5:1,((1:1,2:1):1,(3:1,(4:1,(6:1,(7:1,(8:1,(9:1,(10:1,(11:1,12:1):1):1):1):1):1):1):1):1))"});
    dialogs().clear();
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->haslambda);
    EXPECT_TRUE(w->lambdaoneRadio->isChecked());
    EXPECT_FALSE(w->RMAButton->isEnabled());
    // Lambda 1 first, as nlme::gls (pgls.R).
    EXPECT_NEAR(w->fit().slope, 0.42659290396702, 1e-10);
    EXPECT_EQ(w->slopeLabel->text(), "0.4266");
    const QString report = w->stat_HTMLText->report();
    EXPECT_TRUE(report.startsWith("<b>Pagel lambda:<br>  For x:</b><ind x=\"200\">1<br><b>  For y</b>:<ind x=\"200\">0.384<br>"))
        << report.toStdString();
    EXPECT_TRUE(report.contains("<b>  For residuals:</b><ind x=\"200\">0.505<br><br><b>Lambda used for PGLS:</b><ind x=\"200\">1<br>"));
    EXPECT_TRUE(report.contains("<b>Slope:</b><ind x=\"200\">0.42659<br>"));
    // Eleven points (row 1 takes no part) and the red line.
    EXPECT_EQ(objects(w->PaintBox1, otype::Line, red).size(), 1u);
    // Max likelihood refits with lambda 0.505 without a new profile; the
    // "Pagel lambda" lines stay.
    w->lambdaoptimRadio->setChecked(true);
    EXPECT_DOUBLE_EQ(w->optimlambda, 0.505);
    EXPECT_TRUE(w->stat_HTMLText->report().contains("<b>Lambda used for PGLS:</b><ind x=\"200\">0.505<br>"));
    w->lambdazeroRadio->setChecked(true);
    EXPECT_NEAR(w->fit().slope, 0.27549981714245, 1e-10);
    const QString lambdas = report.left(report.indexOf("<br><br>"));
    EXPECT_TRUE(w->stat_HTMLText->report().startsWith(lambdas));

    // Lambda graph: the residual curve alone, topped at 0, no legend; two
    // curves with a legend; x from 0 to 1.
    auto curves = objects(w->PaintBox2, otype::Polyline);
    ASSERT_EQ(curves.size(), 1u);
    EXPECT_DOUBLE_EQ(*std::max_element(curves[0]->pointlisty->begin(), curves[0]->pointlisty->end()), 0);
    EXPECT_FALSE(w->PaintBox2->grc()->legend);
    w->xCheck->setChecked(true);
    EXPECT_EQ(objects(w->PaintBox2, otype::Polyline).size(), 2u);
    EXPECT_TRUE(w->PaintBox2->grc()->legend);
    EXPECT_EQ(w->PaintBox2->grc()->xscalestart, 0);
    EXPECT_EQ(w->PaintBox2->grc()->xscaleend, 1);

    // Another tree: the option returns to 1; leaf count and singular
    // matrix refusals keep the report.
    const QString before = w->stat_HTMLText->report();
    dialogs().clear();
    w->treeSpin->setValue(2);
    EXPECT_EQ(dialogs().texts(), QStringList({"Number of data rows does not match number of taxa in tree"}));
    EXPECT_TRUE(w->lambdaoneRadio->isChecked());
    dialogs().clear();
    w->treeSpin->setValue(3);
    EXPECT_EQ(dialogs().texts(), QStringList({"Phylogenetic matrix not invertible - failed"}));
    EXPECT_EQ(w->stat_HTMLText->report(), before);
    w->close();
}

TEST_F(PhyloWindow, PglsRowsInUseAndTreeTaxa) {
    auto* w = openform<TpglsForm>(form.get());
    collect({"((1:1,2:1):1,(3:1,(4:1,5:1):1):1)", "((1:1,2:1):1,(3:1,(4:1,9:1):1):1)"});
    // Rows 2..5 with x and y: two rows in use only.
    fill({{1, 2}, {2, 3}, {X, 1}, {3, 5}, {4, X}});
    w->execute();
    EXPECT_EQ(dialogs().texts(), QStringList({"At least 3 rows with x and y besides the first row required"}));
    dialogs().clear();
    fill({{100, -50}, {2, 3}, {X, 1}, {3, 5}, {4, 4.5}});
    w->execute();
    ASSERT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    // Row 1 is left out of the fit: it would pull the line far away.
    EXPECT_GT(w->fit().slope, 0);
    dialogs().clear();
    w->treeSpin->setValue(2);
    EXPECT_EQ(dialogs().texts(), QStringList({"Tree taxa do not match the selected rows"}));
    // The collection shrank behind the window.
    form->mainForest.resize(1);
    dialogs().clear();
    w->lambdazeroRadio->setChecked(true);
    EXPECT_TRUE(dialogs().requests.empty()) << dialogs().texts().join("|").toStdString();
    EXPECT_EQ(w->treeSpin->maximum(), 1);
    w->close();
}
