/*
 * Builds the plot panel and Scores grid that the embedding windows share, checks the selection and
 * draws the two coordinates. A derived constructor adds its own options between the base
 * constructor and finishpanel, which creates the grid that forgetresults and fillscores write to,
 * so it must run before them. takeselection sets n and dims; the derived window later fills dist
 * and sets computed, and only then does columnsplot ask plotcoordinates for points.
 */
#include "analyses/ordination/embeddingForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "forms/distanceindex.h"
#include "forms/graphplace.h"
#include "forms/matrixroom.h"
#include "graph/grpaintbox.h"
#include "graph/grscale.h"

namespace stelk {

TembeddingForm::TembeddingForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size,
                               QSize plotsize)
    : TordinationForm(owner, caption, helppage, size) {
    PaintBox1 = addgraphtab("Scatter plot", plotsize, "PaintBox1", &panel_);
    panel_->addWidget(new QLabel("Similarity index"));
    corrCombo = new QComboBox;
    corrCombo->setObjectName("corrCombo");
    filldistcombo(corrCombo);
    panel_->addWidget(corrCombo);
}

void TembeddingForm::finishpanel() {
    recomputeButton = new QPushButton("Compute");
    recomputeButton->setObjectName("recomputeButton");
    panel_->addWidget(recomputeButton);
    addscatterlayers(panel_, [this] { columnsplot(); });
    graphsetButton = addgraphsettings(panel_, PaintBox1, "graphsetButton");
    panel_->addStretch();
    TMSFNCGrid1 = addgridtab("Scores", "TMSFNCGrid1");
}

bool TembeddingForm::takeselection(const char* toomany) {
    TmyarrayP fresh = fetchselection();
    if (!fresh) return false;
    if (fresh->numrows < 2 || fresh->numcolumns < 2) {
        refuse(fresh, "At least 2 rows and 2 columns required");
        return false;
    }
    if (fresh->numrows > 10000) {
        refuse(fresh, toomany);
        return false;
    }
    // An empty string means there is room. The count is 1 + 6 = 7 matrices: the new distances and
    // the six others held beside them.
    if (const QString room = pairmatrixrefusal(fresh->numrows, "distance matrix", 1 + embeddingothers);
        !room.isEmpty()) {
        refuse(fresh, room);
        return false;
    }
    // n and dims change only after all checks have passed, so a refusal leaves them as they were.
    adoptarray(std::move(fresh));
    n = arr->numrows;
    dims = arr->numcolumns;
    return true;
}

// Clearing computed keeps columnsplot from plotting old coordinates against the new n; dist stays
// until the next computation.
void TembeddingForm::forgetresults() {
    computed = false;
    TMSFNCGrid1->clearContents();
    setgridsize(TMSFNCGrid1, 0, 0);
}

void TembeddingForm::fillscores(const TarrayDD& coords) {
    QTableWidget* grid = TMSFNCGrid1;
    grid->setUpdatesEnabled(false);
    grid->clearContents();
    // Row 0 holds the headings and column 0 the row names: 5 rows need a grid of 3 columns by 6
    // rows.
    setgridsize(grid, 3, n + 1);
    for (int c = 1; c <= 2; ++c) setgridcell(grid, c, 0, QString("Coord %1").arg(c));
    for (int i = 1; i <= n; ++i) {
        setgridcell(grid, 0, i, rowname(i));
        for (int c = 1; c <= 2; ++c) setgridcell(grid, c, i, mainForm->myfloat(coords[i][c], 5, 2));
    }
    grid->setUpdatesEnabled(true);
}

void TembeddingForm::columnsplot() {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) g.axes = true;
    g.xlabeltext = "Coordinate 1";
    g.ylabeltext = "Coordinate 2";
    setscale(g);
    g.legend = grouplegendCheck->isChecked();
    if (!computed) return;
    TarrayD x(static_cast<std::size_t>(n) + 1), y(static_cast<std::size_t>(n) + 1);
    plotcoordinates(x, y);
    plotscorelayers(g, x, y, &dist);
    autoscale(g, true, true);
    PaintBox1->endplot();
    // Row names are left out only where even the least size the plot may
    // take (and scroll) cannot hold them, as in the other scores plots.
    keeproomforlabels(PaintBox1);
}

}  // namespace stelk
