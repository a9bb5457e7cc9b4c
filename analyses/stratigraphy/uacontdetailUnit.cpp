/*
 * Shows one contradiction as a two-row arrow graph and as a table, both drawn from a private copy
 * of the data. The constructor builds the tabs and wires the check boxes; execute stores the
 * contradiction and the names, then plots, fills the grid and shows the window. Each plot rebuilds
 * taxlist1 and taxlist2 from the arcs, and a taxon's place in its sorted list gives its horizontal
 * position, so labels and arrow ends agree.
 */
#include "analyses/stratigraphy/uacontdetailUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "graph/grlines.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"
#include "graph/grtexts.h"

namespace stelk {

namespace {

constexpr TColor black = 0xFF000000u, blue = 0xFF0000FFu, red = 0xFFFF0000u;

QString caption(int clique, const std::string& label) {
    return QString::number(clique) + ": " + QString::fromStdString(label);
}

}  // namespace

TuacontdetailForm::TuacontdetailForm(QWidget* owner)
    : TtabbedForm(owner, "Contradiction details", QString(), QSize(581, 430)) {
    // Close and Copy only.
    printButton->hide();
    helpButton->hide();
    QVBoxLayout* panel = nullptr;
    PaintBox1 = addgraphtab("Graph", QSize(421, 364), "PaintBox1", &panel);
    codeCheck = new QCheckBox("Use taxon labels");
    codeCheck->setObjectName("codeCheck");
    reproCheck = new QCheckBox("Reproducibilities");
    reproCheck->setObjectName("reproCheck");
    overclique = new QLabel;
    overclique->setObjectName("overclique");
    underclique = new QLabel;
    underclique->setObjectName("underclique");
    auto* holder = new QWidget;
    holder->setMinimumWidth(160);
    auto* side = new QVBoxLayout(holder);
    side->setContentsMargins(0, 0, 0, 0);
    side->addWidget(codeCheck);
    side->addWidget(reproCheck);
    side->addWidget(overclique);
    side->addWidget(underclique);
    side->addStretch();
    addgraphsettings(side, PaintBox1, "graphsetButton");
    panel->addWidget(holder);
    contGrid = addgridtab("Table", "contGrid");
    contGrid->horizontalHeader()->setDefaultSectionSize(120);
    setgridsize(contGrid, 4, 1);
    // A toggle redraws the graph alone, since the table reads neither check box.
    connect(codeCheck, &QCheckBox::toggled, this, [this] { graphplot(); });
    connect(reproCheck, &QCheckBox::toggled, this, [this] { graphplot(); });
}

void TuacontdetailForm::execute(const contraT& contra2, const std::vector<std::string>& colnames2) {
    contra = contra2;
    colnames = colnames2;
    // Until this is set graphplot returns at once, so a box toggled before the first execute draws
    // nothing.
    given = true;
    underclique->setText(caption(contra.cliq1, contra.levelabel1));
    overclique->setText(caption(contra.cliq2, contra.levelabel2));
    graphplot();
    fillgrid();
    show();
}

// Taxon numbers start at 1 and the names at 0; a number outside the list gives an empty string.
// Testing t >= 1 first keeps a negative t out of the unsigned cast.
QString TuacontdetailForm::nameof(int t) const {
    return t >= 1 && static_cast<std::size_t>(t) <= colnames.size()
               ? QString::fromStdString(colnames[static_cast<std::size_t>(t) - 1])
               : QString();
}

void TuacontdetailForm::graphplot() {
    if (!given) return;
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot({}, &fresh);
    if (fresh) {
        g.axes = false;
        g.frame = false;
    }
    setscale(g);
    taxlist1.clear();
    taxlist2.clear();
    for (const contraarcT& a : contra.arcs) {
        taxlist1.push_back(a.a);
        taxlist2.push_back(a.b);
    }
    // std::unique drops only neighbouring repeats, hence the sort first: 5, 3, 5 becomes 3, 5, 5
    // and then 3, 5.
    for (std::vector<int>* list : {&taxlist1, &taxlist2}) {
        std::sort(list->begin(), list->end());
        list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    const double K1 = static_cast<double>(taxlist1.size()), K2 = static_cast<double>(taxlist2.size());
    // Labels sit in the middle of K equal slots: with four taxa at 0.125, 0.375, 0.625 and 0.875.
    // Odd places are raised by 0.05 to keep neighbours apart. With no arcs K is 0, but then the
    // loop does not run.
    auto labels = [&](const std::vector<int>& list, double K, double base) {
        for (std::size_t l = 1; l <= list.size(); ++l) {
            const int t = list[l - 1];
            addtxt(g, (static_cast<double>(l) - 0.5) / K, base + 0.05 * static_cast<double>(l % 2), 1, black,
                   codeCheck->isChecked() ? nameof(t) : QString::number(t), true);
        }
    };
    labels(taxlist1, K1, 0.02);
    labels(taxlist2, K2, 0.98);
    // The 1-based place of t. The binary search needs the list sorted and t in it, which holds
    // because the lists come from the same arcs.
    auto position = [](const std::vector<int>& list, int t) {
        return static_cast<double>(std::lower_bound(list.begin(), list.end(), t) - list.begin()) + 1;
    };
    for (const contraarcT& a : contra.arcs) {
        const double xa = (position(taxlist1, a.a) - 0.5) / K1, xb = (position(taxlist2, a.b) - 0.5) / K2;
        // Every arrow points to the taxon found above the other.
        if (a.v < 1)
            addarrow(g, xb, 0.9, xa, 0.1, 0, blue, 8, -1, 0, true);
        else
            addarrow(g, xa, 0.1, xb, 0.9, 0, blue, 8, -1, 0, true);
        // The number stands a third of the way up the arrow: 0.1 + 0.8 / 3 = 0.3667. Widening
        // before std::abs keeps the smallest int from overflowing.
        if (reproCheck->isChecked())
            addtxt(g, xa + (xb - xa) / 3, 0.3666666666666667, 2, red, QString::number(std::abs(static_cast<long long>(a.v))),
                   true);
    }
    g.xscalestart = g.yscalestart = -0.2;
    g.xscaleend = g.yscaleend = 1.2;
    setscale(g);
    PaintBox1->endplot();
}

void TuacontdetailForm::fillgrid() {
    contGrid->clearContents();
    setgridsize(contGrid, 4, static_cast<int>(contra.arcs.size()) + 1);
    setgridcell(contGrid, 0, 0, caption(contra.cliq1, contra.levelabel1));
    setgridcell(contGrid, 1, 0, caption(contra.cliq2, contra.levelabel2));
    setgridcell(contGrid, 2, 0, "Over/under");
    setgridcell(contGrid, 3, 0, "Reproducibility");
    int row = 0;
    for (const contraarcT& a : contra.arcs) {
        ++row;
        setgridcell(contGrid, 0, row, nameof(a.a));
        setgridcell(contGrid, 1, row, nameof(a.b));
        // A negative value means the first clique's taxon lies above the second's, the case for
        // which graphplot draws the arrow downwards.
        setgridcell(contGrid, 2, row, a.v < 0 ? "over" : "under");
        setgridcell(contGrid, 3, row, QString::number(std::abs(static_cast<long long>(a.v))));
    }
}

}  // namespace stelk
