/*
 * Turns the current selection into one prepared series and gives its windows the interval box,
 * recompute button and number table they share.
 */
#include "analyses/timeseries/evenseriesFrame.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analyses/timeseries/evenseries.h"
#include "forms/optionpanel.h"
#include "forms/virtualGrid.h"
#include "platform/dialogs.h"

namespace stelk {

TevenseriesForm::~TevenseriesForm() = default;

bool TevenseriesForm::takeevenseries() {
    if (processing) return false;
    TcolumnsP fresh = fetchcolumns();
    if (!fresh) return false;
    // evenseries writes vec and npoints only when it succeeds, so a refusal leaves the earlier
    // pair intact; the selection is adopted only after that, to stay in step with them.
    const QString refusal = evenseries(*fresh, vec, npoints);
    if (!refusal.isEmpty()) {
        refuse(fresh, refusal);
        return false;
    }
    adoptcolumns(std::move(fresh));
    return true;
}

void TevenseriesForm::finishplotpanel(QVBoxLayout* panel, grpaintbox* plot) {
    intervalEdit = addedit(panel, "Sample interval:", "1", "intervalEdit");
    computeButton = named(new QPushButton("Recompute"), "computeButton");
    panel->addWidget(computeButton);
    panel->addStretch();
    graphsetButton = addgraphsettings(panel, plot, "graphsetButton");
    TMSFNCGrid1 = addvirtualgridtab("Numbers", "TMSFNCGrid1");
}

bool TevenseriesForm::readinterval(double& dt) {
    if (!readeditnumber(intervalEdit->text(), dt)) {
        showError("Invalid numerical value for sample interval");
        return false;
    }
    if (dt <= 0) {
        // dt already holds the rejected number here, so a caller must test the result before using
        // it.
        showError("Sample interval must be positive");
        return false;
    }
    return true;
}

}  // namespace stelk
