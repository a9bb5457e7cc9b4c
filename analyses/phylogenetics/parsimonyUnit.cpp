/*
 * Runs the parsimony window: it takes a data matrix, searches for the shortest trees and shows
 * them, their consensus and the spread of tree lengths. Loading data drops the old trees, while a
 * search replaces the stored result only once it has completed. The tree and consensus plots work
 * out what they draw from the stored trees and the matrix, so these two must belong together. The
 * texts of trees already drawn are kept by tree index for the Nexus export and must be cleared
 * whenever the forest is replaced. The controls have to be updated after a change of the result,
 * because their state is derived from it.
 */
#include "analyses/phylogenetics/parsimonyUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

#include "analyses/phylogenetics/phyloDraw.h"
#include "analyses/phylogenetics/phyloWidgets.h"
#include "app/formats/textcodec.h"
#include "app/mainUnit.h"
#include "graph/grbuilders.h"
#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"

namespace stelk {

namespace {

const QSize graphsize(392, 343);
constexpr TColor statecolour = 0xFFFF0000u;

QLabel* valuelabel(const char* name, QWidget* parent = nullptr) {
    auto* l = new QLabel("0", parent);
    l->setObjectName(name);
    return l;
}

// The range is set before the value because a spin box clamps a new value to the range it has at
// that moment.
QSpinBox* numberbox(const char* name, int hi, int value) {
    auto* b = new QSpinBox;
    b->setObjectName(name);
    b->setRange(0, hi);
    b->setValue(value);
    return b;
}

// Tree graphs have no axes or frame, labels stay where they are put, and
// rotated names stand at 45 degrees; the drawing of a stored tree sets its
// own rotation and label placement (phyloDraw.h).
void treegraphsettings(grcontext& g) {
    // Applied only when beginplot reports a fresh graph, so a redraw does not undo settings
    // changed since.
    g.axes = false;
    g.frame = false;
    g.fixedlabels = true;
    g.vertfontrotation = 45;
}

}  // namespace

// Builds the four tabs first and connects the signals last, so that the defaults set on the way do
// not call slots that need widgets not yet created. The two update calls at the end then bring the
// controls into line with those defaults.
TparsimonyForm::TparsimonyForm(QWidget* owner)
    : TtabbedForm(owner, "Parsimony (cladistic)", "parsimony.html", QSize(631, 409)) {
    // ---- Search ----
    auto* search = new QWidget;
    auto* grid = new QGridLayout(search);
    auto* algo = new QGroupBox("Algorithm");
    auto* algobox = new QVBoxLayout(algo);
    // The order of this list is binding: options() casts the index of the checked button to
    // Tparsalgo, execute() goes the other way, and the captions are taken by the same index.
    QRadioButton** radios[] = {&exhaustiveRadio, &branchboundRadio, &nniRadio, &sprRadio, &tbrRadio};
    const char* radionames[] = {"exhaustiveRadio", "branchboundRadio", "nniRadio", "sprRadio", "tbrRadio"};
    for (int i = 0; i < 5; ++i) {
        *radios[i] = new QRadioButton(parsalgocaptions[i]);
        (*radios[i])->setObjectName(radionames[i]);
        algobox->addWidget(*radios[i]);
    }
    branchboundRadio->setChecked(true);
    grid->addWidget(algo, 0, 0, 2, 1);

    auto* chars = new QGroupBox("Characters");
    auto* charbox = new QVBoxLayout(chars);
    unorderedRadio = named<QRadioButton>("unorderedRadio", "Unordered");
    orderedRadio = named<QRadioButton>("orderedRadio", "Ordered");
    unorderedRadio->setChecked(true);
    charbox->addWidget(unorderedRadio);
    charbox->addWidget(orderedRadio);
    grid->addWidget(chars, 2, 0);

    auto* settings = new QGroupBox("Settings");
    auto* setbox = new QGridLayout(settings);
    bootNumber = numberbox("bootNumber", 100000, 0);
    bremerNumber = numberbox("bremerNumber", 100000, 0);
    reorderNumber = numberbox("reorderNumber", 100000, 9);
    seedNumber = numberbox("seedNumber", 99999, 0);
    Label15 = named<QLabel>("Label15", "No. of reorderings:");
    Label16 = named<QLabel>("Label16", "Random seed:");
    setbox->addWidget(new QLabel("Bootstrap replicates:"), 0, 0);
    setbox->addWidget(bootNumber, 0, 1);
    setbox->addWidget(new QLabel("Longest tree kept:"), 1, 0);
    setbox->addWidget(bremerNumber, 1, 1);
    setbox->addWidget(Label15, 2, 0);
    setbox->addWidget(reorderNumber, 2, 1);
    setbox->addWidget(Label16, 3, 0);
    setbox->addWidget(seedNumber, 3, 1);
    grid->addWidget(settings, 0, 1);

    computeButton = named<QPushButton>("computeButton", "Compute");
    grid->addWidget(computeButton, 1, 1);

    auto* output = new QGroupBox("Output");
    auto* outbox = new QGridLayout(output);
    evaLabel = valuelabel("evaLabel");
    sLabel = valuelabel("sLabel");
    nsLabel = valuelabel("nsLabel");
    bootLabel = valuelabel("bootLabel");
    const std::pair<const char*, QLabel*> outs[] = {
        {"Trees evaluated:", evaLabel}, {"Shortest tree:", sLabel}, {"# trees stored:", nsLabel}, {"Bootstrap replicates:", bootLabel}};
    for (int i = 0; i < 4; ++i) {
        outbox->addWidget(new QLabel(outs[i].first), i, 0);
        outbox->addWidget(outs[i].second, i, 1);
    }
    grid->addWidget(output, 2, 1);
    grid->setRowStretch(3, 1);
    addtab(search, "Search", nullptr);

    // ---- Trees ----
    QVBoxLayout* panel = nullptr;
    // The call sets panel to the side column of the new tab. The Lengths tab reuses the variable
    // further down, so controls for this tab must be added before that.
    PaintBox1 = addgraphtab("Trees", graphsize, "PaintBox1", &panel);
    nmptLabel = valuelabel("nmptLabel");
    // The range is 1 to 1 until a search has stored trees; computeButtonClick then raises the
    // maximum.
    treeSpin = numberbox("treeSpin", 1, 1);
    treeSpin->setMinimum(1);
    lengthLabel = named<QLabel>("lengthLabel");
    ensembleCILabel = named<QLabel>("ensembleCILabel");
    ensembleRILabel = named<QLabel>("ensembleRILabel");
    addrows(panel, {{"Number of trees:", nmptLabel},
                    {"View tree no.:", treeSpin},
                    {"Tree length:", lengthLabel},
                    {"Ensemble CI:", ensembleCILabel},
                    {"Ensemble RI:", ensembleRILabel}});
    branchCheck = named<QCheckBox>("branchCheck", "Branch lengths");
    phyloCheck = named<QCheckBox>("phyloCheck", "Phylogram");
    panel->addWidget(branchCheck);
    panel->addWidget(phyloCheck);
    panel->addWidget(new QLabel("Character:"));
    charCombo = named<QComboBox>("charCombo");
    panel->addWidget(charCombo);
    ciLabel = named<QLabel>("ciLabel");
    riLabel = named<QLabel>("riLabel");
    addrows(panel, {{"Consistency index:", ciLabel}, {"Retention index:", riLabel}});
    savenexusButton = named<QPushButton>("savenexusButton", "Save Nexus file");
    addcollectionButton = named<QPushButton>("addcollectionButton", "Add to coll.");
    panel->addWidget(savenexusButton);
    panel->addWidget(addcollectionButton);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, PaintBox1, "graphsetButton");

    // ---- Consensus ----
    addconsensustab(*this, graphsize, PaintBox2, strictRadio, majorityRadio, graphsetButton2);

    // ---- Lengths ----
    PaintBox3 = addgraphtab("Lengths", graphsize, "PaintBox3", &panel);
    panel->addStretch();
    graphsetButton3 = addgraphsettings(panel, PaintBox3, "graphsetButton3");

    for (QRadioButton* r : {exhaustiveRadio, branchboundRadio, nniRadio, sprRadio, tbrRadio})
        connect(r, &QRadioButton::toggled, this, [this](bool) { updatealgo(); });
    connect(computeButton, &QPushButton::clicked, this, &TparsimonyForm::computeButtonClick);
    connect(treeSpin, &QSpinBox::valueChanged, this, [this] { treeplot(); });
    connect(branchCheck, &QCheckBox::toggled, this, [this] { treeplot(); });
    connect(phyloCheck, &QCheckBox::toggled, this, [this] { treeplot(); });
    // A list holding only "None" offers no character to show, so a change of index then needs no
    // redraw.
    connect(charCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (charCombo->count() > 1) treeplot();
    });
    // Switching between the two rules toggles both buttons; acting only on the one that goes on
    // draws the consensus once instead of twice.
    connect(strictRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) ctreeplot();
    });
    connect(majorityRadio, &QRadioButton::toggled, this, [this](bool on) {
        if (on) ctreeplot();
    });
    connect(savenexusButton, &QPushButton::clicked, this, &TparsimonyForm::savenexusButtonClick);
    connect(addcollectionButton, &QPushButton::clicked, this, &TparsimonyForm::addcollectionButtonClick);
    updatealgo();
    updatecontrols();
}

// Loads new data in two stages. The array and its character matrix are first made in local
// variables, and only when both have succeeded do they replace the members, so a refusal leaves
// the window with matching data, trees and pictures.
void TparsimonyForm::execute() {
    if (processing) return;
    TmyarrayP fresh;
    if (!mainForm->getarray(fresh, false)) return;
    Tcharmatrix m;
    try {
        m = preparematrix(fresh->arr, fresh->numrows, fresh->numcolumns);
    } catch (const StelkError& e) {
        // The window keeps what it had.
        showError(QString::fromUtf8(e.what()));
        // The array was obtained but will not be kept, so it is handed back here before leaving.
        mainForm->freearray(fresh);
        return;
    }
    orgarr = std::move(fresh);
    matrix = std::move(m);
    // New data: the trees of the old data go, and so do their pictures.
    result = Tparsresult();
    searched = false;
    clearviews();
    for (QLabel* l : {evaLabel, sLabel, nsLabel, nmptLabel, bootLabel}) l->setText("0");
    {
        // Clearing and filling the list would otherwise emit index changes while it is half built.
        const QSignalBlocker block(charCombo);
        charCombo->clear();
        // This entry takes index 0, so the index of a character in the list equals its column
        // number counted from 1, and treeplot and showstats use it directly as such.
        charCombo->addItem("None");
        for (const std::string& name : orgarr->colnames) charCombo->addItem(QString::fromStdString(name));
        charCombo->setCurrentIndex(0);
    }
    QRadioButton* radios[] = {exhaustiveRadio, branchboundRadio, nniRadio, sprRadio, tbrRadio};
    radios[static_cast<int>(defaultalgo(matrix.M))]->setChecked(true);
    // Needed even after setChecked, which emits no signal when the chosen button was already on.
    updatealgo();
    updatecontrols();
    show();
}

void TparsimonyForm::updatealgo() {
    // The exhaustive and branch-and-bound searches make no use of reorderings or a seed, so those
    // fields are greyed out; their values are kept and still read by options().
    const bool exact = exhaustiveRadio->isChecked() || branchboundRadio->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{reorderNumber, seedNumber, Label15, Label16}) w->setEnabled(!exact);
}

Tparsoptions TparsimonyForm::options() const {
    Tparsoptions o;
    QRadioButton* const radios[] = {exhaustiveRadio, branchboundRadio, nniRadio, sprRadio, tbrRadio};
    for (int i = 0; i < 5; ++i)
        if (radios[i]->isChecked()) o.algo = static_cast<Tparsalgo>(i);
    o.ordered = orderedRadio->isChecked();
    o.bootreplicates = bootNumber->value();
    o.bremer = bremerNumber->value();
    o.reorderings = reorderNumber->value();
    o.seed = static_cast<std::uint32_t>(seedNumber->value());
    return o;
}

// Derives the state of the controls afresh from the busy flag, the stored trees and the data, so
// it can be called at any time and as often as wanted.
void TparsimonyForm::updatecontrols() {
    const bool trees = !processing && !result.forest.empty();
    for (QWidget* w : std::initializer_list<QWidget*>{treeSpin, branchCheck, phyloCheck, charCombo, savenexusButton,
                                                      addcollectionButton, graphsetButton, strictRadio, majorityRadio,
                                                      graphsetButton2})
        w->setEnabled(trees);
    // This button follows its own graph and not the forest, since the lengths are plotted only
    // after an exhaustive search.
    graphsetButton3->setEnabled(!processing && PaintBox3->grc() != nullptr);
    computeButton->setEnabled(!processing && orgarr != nullptr);
}

// Drops everything derived from the stored trees: the tree shown, the saved texts, the consensus,
// the graphs and the index labels. A box without a graph is not asked to release one, but its
// bitmap is still whitened.
void TparsimonyForm::clearviews() {
    shown.reset();
    shownnewick.clear();
    ctree = Tctree();
    for (grpaintbox* box : {PaintBox1, PaintBox2, PaintBox3})
        if (box->grc()) box->releasegraph();
    for (grpaintbox* box : {PaintBox1, PaintBox2, PaintBox3}) {
        box->bitmap().fill(Qt::white);
        box->update();
    }
    for (QLabel* l : {lengthLabel, ensembleCILabel, ensembleRILabel, ciLabel, riLabel}) l->clear();
}

// Runs one search from start to finish: check the options, search into a local result, take it
// over if complete, then refresh labels, controls and pictures. The labels change while the search
// runs, so they are rewritten from the stored result whichever way it ends.
void TparsimonyForm::computeButtonClick() {
    if (!orgarr || processing) return;
    const Tparsoptions o = options();
    // The options are tested before the stored trees are given up, so that
    // a refused Compute leaves everything as it was.
    try {
        checkparsoptions(o, matrix.M);
    } catch (const StelkError& e) {
        showError(QString::fromUtf8(e.what()));
        return;
    }
    // The stored trees stay until the new search is complete: a stopped or
    // failed search leaves them, their pictures and their figures.
    Tparsresult r;
    Tparshooks hooks;
    // Stays empty until the job below assigns it. The hooks call it, but they are only handed to
    // runparsimony after that assignment.
    TanalysisForm::BusyProgress letrun;
    // Remembers the last percentage, because the replicate hook is told no fraction of its own and
    // still has to report progress.
    int percent = 0;
    hooks.evaluated = [&](long long n, double done) {
        evaLabel->setText(QString::number(n) + "  ");
        // The fraction done runs from 0 to 1, so 0.256 is reported as 25.
        percent = static_cast<int>(100 * done);
        letrun(percent);
    };
    hooks.shortest = [&](int L) { sLabel->setText(QString::number(L) + "  "); };
    hooks.stored = [&](int n) { nsLabel->setText(QString::number(n) + "   "); };
    hooks.replicate = [&](int rep) {
        bootLabel->setText(QString::number(rep) + "  ");
        letrun(percent);
    };
    const bool done = runbusy(
        [&](const BusyProgress& progress) {
            letrun = progress;
            updatecontrols();
            // The search writes to the local r, so result stays whole if it is stopped.
            r = runparsimony(matrix, o, hooks);
        },
        {computeButton});
    if (done) {
        result = std::move(r);
        // The tree shown and the saved texts belong to the old forest; a text is found by tree
        // index, so a stale one would be exported under a new tree's number.
        shown.reset();
        shownnewick.clear();
        // From now on the Nexus export also writes a trees block.
        searched = true;
    } else {
        // The replicate hook has overwritten this label during the search, so the count of the
        // result still held is put back.
        bootLabel->setText(QString::number(result.numbootrep));
    }
    evaLabel->setText(QString::number(result.numtrees));
    // MISSING_INT means that no shortest length is known, which the label shows as 0.
    sLabel->setText(result.shortest == MISSING_INT ? QString("0") : QString::number(result.shortest));
    nsLabel->setText(QString::number(result.numshortest));
    if (!done) {
        updatecontrols();
        return;
    }
    // Comes before updatecontrols, which looks at whether the Lengths box has a graph.
    if (o.algo == Tparsalgo::Exhaustive) plotlengths();
    updatecontrols();
    // A search that stored no tree leaves the pictures as they were.
    if (result.forest.empty()) return;
    nmptLabel->setText(QString::number(result.forest.size()));
    {
        // Changing the maximum and the value could each trigger a redraw, while a value already at
        // 1 would trigger none. With the signals blocked, the explicit call below draws the first
        // tree exactly once.
        const QSignalBlocker block(treeSpin);
        treeSpin->setMaximum(static_cast<int>(result.forest.size()));
        treeSpin->setValue(1);
    }
    treeplot();
    ctreeplot();
}

// Taxa count from 1 and rownames from 0; at() throws for a taxon outside the list.
QString TparsimonyForm::rowname(int taxon) const {
    return QString::fromStdString(orgarr->rownames.at(static_cast<std::size_t>(taxon - 1)));
}

// Unlike rownames, rowcolors is indexed by the taxon number itself, and the index is not checked.
std::uint32_t TparsimonyForm::rowcolour(int taxon) const { return orgarr->rowcolors[static_cast<std::size_t>(taxon)]; }

// Draws the tree chosen in the spin box and refreshes the figures beside it. It also serves as the
// redraw callback of its paint box, so it takes its input from the members and controls instead of
// parameters.
void TparsimonyForm::treeplot() {
    if (processing || result.forest.empty()) return;
    // The clamp keeps k within the forest even if the spin box and the forest are out of step; k
    // counts from 0 and the box from 1.
    const std::size_t k = static_cast<std::size_t>(std::clamp(treeSpin->value(), 1, static_cast<int>(result.forest.size()))) - 1;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { treeplot(); }, &fresh);
    if (fresh) treegraphsettings(g);
    setscale(g);
    const bool ordered = orderedRadio->isChecked();
    // The member keeps the tree alive after this method returns; root is only a raw pointer into
    // it.
    shown = preparetree(result.forest[k], matrix, ordered);
    nodeT* root = shown->root;
    lengthLabel->setText(QString::number(shown->length));
    // Fills the taxa below each node, which the support texts need to look up a group in the
    // bootstrap list.
    settaxasets(root);
    int clevel = 1;
    set_node_xy(root, clevel);

    Tphylodraw d;
    d.g = &g;
    d.branchlengths = branchCheck->isChecked();
    // Branch lengths here are whole step counts, so they are shown without decimals.
    d.lengthtext = [](double length) { return QString::number(static_cast<long long>(std::trunc(length))); };
    d.name = [this](const nodeT* n) { return rowname(n->taxon); };
    d.namecolour = [this](const nodeT* n) { return rowcolour(n->taxon); };
    // Without replicates the support function stays unset, so no percentages are looked up.
    if (result.numbootrep > 0)
        d.support = [this](const nodeT* n) {
            return QString::number(bootval(result.allbootlist, result.numbootrep, n->taxa));
        };
    plotwholetree(d, root, matrix.M, phyloCheck->isChecked());
    showstats(root);
    const int c = charCombo->currentIndex();
    // The map gives the character's column in the reduced matrix, or a negative number if it has
    // none there. This comes after the tree plot because the labels use the node positions.
    if (c >= 1) plotchars(root, c, matrix.fulltored[static_cast<std::size_t>(c)]);
    PaintBox1->endplot();
    std::string text;
    writenexusnode(text, root);
    // Kept so that savenexusButtonClick need not prepare this tree again.
    shownnewick[k] = text;
}

void TparsimonyForm::showstats(const nodeT* root) {
    const Ttreestats st = treestats(root, matrix);
    const bool ordered = orderedRadio->isChecked();
    auto ratio = [](double v) { return mainForm->myfloat(v, 4, 2); };
    // Ensemble CI divides the fewest possible steps by the steps on the tree. Singletons count one
    // step on both sides: Mm = 8, S = 12 and 2 singletons give 10 / 14, about 0.71.
    ensembleCILabel->setText(st.S == 0 ? QString("NA")
                                       : ratio(static_cast<double>(st.Mm + matrix.Nsingletons) /
                                               static_cast<double>(st.S + matrix.Nsingletons)));
    // With G = 20, S = 12 and Mm = 8 this gives 8 / 12, about 0.67. Equal G and Mm would divide by
    // zero, and ordered characters get no retention index.
    ensembleRILabel->setText(!ordered && st.G != st.Mm
                                 ? ratio(static_cast<double>(st.G - st.S) / static_cast<double>(st.G - st.Mm))
                                 : QString("NA"));
    const int c = charCombo->currentIndex();
    if (c < 1) {
        ciLabel->clear();
        riLabel->clear();
        return;
    }
    const int r = matrix.fulltored[static_cast<std::size_t>(c)];
    // A character without a reduced column has no entry in the per-character figures, so this
    // return must come before they are indexed.
    if (r < 0) {
        ciLabel->setText("1");
        riLabel->setText("1");
        return;
    }
    const std::size_t i = static_cast<std::size_t>(r);
    // For example, m = 1, s = 2 and g = 3 give a consistency index of 1 / 2 and a retention index
    // of (3 - 2) / (3 - 1), also 0.5.
    const int s = st.s[i], m = st.m[i], gg = st.g[i];
    ciLabel->setText(s == 0 ? QString("NA") : ratio(static_cast<double>(m) / s));
    if (ordered)
        riLabel->setText("NA");
    else if (gg - m == 0)
        riLabel->setText(gg == s ? "1" : "NA");
    else
        riLabel->setText(ratio(static_cast<double>(gg - s) / (gg - m)));
}

// Labels the states of one character on the tree just drawn, so it must run between beginplot and
// endplot. Here cnorg is the column in the original data and cnred the one in the reduced matrix.
void TparsimonyForm::plotchars(nodeT* root, int cnorg, int cnred) {
    grcontext& g = *PaintBox1->grc();
    for (nodeT* n : preorder(root)) {
        // The root has no parent to compare with, and the taxon 1 leaf shares its states anyway.
        if (n == root) continue;
        QString text;
        if (cnred < 0) {
            // No states were worked out for the inner nodes of such a character, so only the
            // leaves are labelled, straight from the original data.
            if (n->left) continue;
            const double v = orgarr->arr[n->taxon][cnorg];
            text = ismissing(v) ? QString("?") : QString::number(static_cast<long long>(std::trunc(v)));
        } else {
            const std::size_t i = static_cast<std::size_t>(cnred);
            const int state = (*n->lostate)[i];
            // Inner nodes are labelled only where the state differs from the parent's, which marks
            // the changes; leaves get a label in any case.
            if (n->left && state == (*n->parent->lostate)[i]) continue;
            // The top-down pass has given a missing leaf a state, so the mark is tested first to
            // show that the entry was not observed.
            if (n->misschar->storage()[i])
                text = "?";
            else if (n->left)
                text = QString::number(state);
            else
                text = QString::number(matrix.redarr[n->taxon][cnred]);
        }
        // Tied to the node: the label placement puts it beside it.
        addtxt(g, n->x, n->y, 2, statecolour, text, true);
    }
}

// Works out the consensus anew at each drawing, as the rule may have been switched since the last
// one.
void TparsimonyForm::ctreeplot() {
    if (processing || result.forest.empty()) return;
    bool fresh = false;
    grcontext& g = PaintBox2->beginplot([this] { ctreeplot(); }, &fresh);
    if (fresh) treegraphsettings(g);
    setscale(g);
    ctree = strictconsensus(result.forest, matrix.M, majorityRadio->isChecked());
    for (const auto& n : ctree.nodes)
        for (const Tpnode* c : n->children)
            addline(g, n->x, n->y, c->x, c->y, 1, phylolinecolour, dashstyle::Solid, -1);
    autoscale(g, true, false);
    // The leaves stand at 1 to M, so a scale from 0 to M + 1 leaves one unit of room on both
    // sides. The second setscale makes it count before the labels are added.
    g.xscalestart = 0;
    g.xscaleend = matrix.M + 1;
    setscale(g);
    // Position k + 1 is the x that strictconsensus gave this leaf, so the name stands over its own
    // branch.
    for (std::size_t k = 0; k < ctree.leaforder.size(); ++k) {
        const int t = ctree.leaforder[k];
        addtoplabel(g, static_cast<double>(k + 1), matrix.M, 10, rowcolour(t), rowname(t));
    }
    PaintBox2->endplot();
}

// Draws how many trees have each length, from the shortest to the longest length that occurs.
void TparsimonyForm::plotlengths() {
    int i = 0, j = 0;
    for (std::size_t L = 0; L < result.lengthcounts.size(); ++L) {
        if (result.lengthcounts[L] <= 0) continue;
        // Zero doubles as the mark for "not found yet", so the first bar is the first length of at
        // least 1.
        if (i == 0 && L >= 1) i = static_cast<int>(L);
        j = static_cast<int>(L);
    }
    if (i == 0) {
        // Every tree has length 0: nothing to draw.
        PaintBox3->clearplot();
        return;
    }
    bool fresh = false;
    grcontext& g = PaintBox3->beginplot([this] { plotlengths(); }, &fresh);
    if (fresh) {
        g.axes = true;
        g.frame = true;
        g.xlabeltext = "Tree length";
        g.ylabeltext = "Number of trees";
    }
    setscale(g);
    // Slot 0 is unused and length L goes to slot L - i + 1. Lengths 12 to 15 need an array of 5,
    // with the counts in slots 1 to 4; lengths in between without a tree keep a zero.
    TarrayD counts(static_cast<std::size_t>(j - i) + 2, 0.0);
    TarrayCol colours(counts.length(), phylolinecolour);
    for (int L = i; L <= j; ++L) counts[static_cast<std::size_t>(L - i) + 1] = result.lengthcounts[static_cast<std::size_t>(L)];
    plotbars(g, counts, i, 1, 1, colours, false);
    // The counts' axis rounded from 0: at their exact extent the tallest
    // bar ended on the frame.
    autoscale(g, true, true);
    PaintBox3->endplot();
}

void TparsimonyForm::savenexusButtonClick() {
    if (processing || result.forest.empty()) return;
    const QString filename = getSaveFileName("Save Nexus file", "Nexus files (*.nex);;All files (*)");
    // An empty name means the dialog was cancelled.
    if (filename.isEmpty()) return;
    std::vector<std::string> texts;
    for (std::size_t k = 0; k < result.forest.size(); ++k) {
        // Trees that have been on screen have their text ready; the others are prepared now.
        // Either way the texts follow the order of the forest, so the numbers in the file match
        // those in the window.
        const auto it = shownnewick.find(k);
        texts.push_back(it != shownnewick.end() ? it->second
                                                : storednewick(result.forest[k], matrix, orderedRadio->isChecked()));
    }
    const std::string text = parsimonynexus(orgarr->arr, orgarr->rownames, matrix.M, matrix.Norg, searched, texts);
    mainForm->savebytes(filename, formats::encodeText(text));
}

void TparsimonyForm::addcollectionButtonClick() {
    if (processing || result.forest.empty()) return;
    const std::size_t k = static_cast<std::size_t>(std::clamp(treeSpin->value(), 1, static_cast<int>(result.forest.size()))) - 1;
    // Prepares a separate tree instead of passing on the one shown, so the collection and this
    // window do not work on the same nodes.
    treeP tree = preparetree(result.forest[k], matrix, orderedRadio->isChecked());
    settaxasets(tree->root);
    // The names are written into the leaves because, within this window, they are otherwise found
    // only through the data array, which the next execute() replaces.
    for (nodeT* n : preorder(tree->root))
        if (!n->left) n->leafname = orgarr->rownames.at(static_cast<std::size_t>(n->taxon - 1));
    mainForm->mainForest.push_back(std::move(tree));
}

}  // namespace stelk
