/*
 * Builds the two-page window that the rarefaction forms share and draws their confidence bands.
 * The constructor makes the plot page and leaves its side panel open; finishpages closes the
 * panel, then adds the table page and the signal handlers. A derived form supplies the
 * calculation, the drawing and the table, and sets computed once results exist, which is what lets
 * a change of the error choice refill the table.
 */
#include "analyses/diversity/rarefactionFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <vector>

#include "analyses/diversity/divformhelpers.h"
#include "analyses/diversity/rarefactUnit.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"

namespace stelk {

TrarefactionFrame::TrarefactionFrame(QWidget* owner, const QString& caption, const QString& helppage, QSize size)
    : TanalysisForm(owner, caption, helppage, size) {
    TabControl1 = new QTabWidget;
    TabControl1->setObjectName("TabControl1");

    auto* plotPage = new QWidget;
    auto* plotRow = new QHBoxLayout(plotPage);
    PaintBox1 = new grpaintbox(QSize(480, 414));
    PaintBox1->setObjectName("PaintBox1");
    plotRow->addWidget(PaintBox1, 1);
    panel = new QVBoxLayout;
    plotRow->addLayout(panel);
    TabControl1->addTab(plotPage, "Plot");
}

TrarefactionFrame::~TrarefactionFrame() = default;

// To be called once, after the derived form has added its options: the stretch placed behind the
// button holds everything above it at the top of the panel.
void TrarefactionFrame::finishpages() {
    using namespace divform;
    panel->addWidget(graphsetButton = button("graphsetButton", "Graph settings"));
    panel->addStretch();

    auto* numPage = new QWidget;
    auto* numCol = new QVBoxLayout(numPage);
    TMSFNCGrid1 = makeResultGrid("TMSFNCGrid1");
    numCol->addWidget(TMSFNCGrid1, 1);
    gridCombo = combo("gridCombo", {"One-sigma", "Two-sigma", "None"}, 0);
    numCol->addLayout(labelled("", gridCombo));
    TabControl1->addTab(numPage, "Numbers");
    contentLayout()->addWidget(TabControl1);

    // Before the first calculation there is nothing to list, so a changed choice waits for the
    // form's own fillgrid call.
    connect(gridCombo, &QComboBox::currentIndexChanged, this, [this] {
        if (computed) fillgrid();
    });
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

// Index 0 is the plot because the constructor adds that page before finishpages adds the table.
QWidget* TrarefactionFrame::currentOutput() const {
    return TabControl1->currentIndex() == 0 ? static_cast<QWidget*>(PaintBox1) : TMSFNCGrid1;
}

void TrarefactionFrame::plotband(grcontext& g, const TarrayD& x, const TarrayD& lo, const TarrayD& hi,
                                 TColor colour) {
    if (g.filledpoly) {
        std::vector<double> vx, vlo, vhi;
        // Slot 0 of these arrays is unused, so copying starts at 1; lo and hi must reach at least
        // as far as x.
        for (std::size_t k = 1; k < x.length(); ++k) {
            vx.push_back(x[k]);
            vlo.push_back(lo[k]);
            vhi.push_back(hi[k]);
        }
        addbandpolygon(g, vx, vlo, vhi, 1, colour);
    } else {
        addpolyline(g, x, lo, 2, colour, dashstyle::Solid, false, -1.0);
        addpolyline(g, x, hi, 2, colour, dashstyle::Solid, false, -1.0);
    }
}

}  // namespace stelk
