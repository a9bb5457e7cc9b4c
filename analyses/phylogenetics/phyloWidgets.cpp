/*
 * Builds groups of controls for the phylogenetic windows and leaves the new objects to Qt's
 * layouts and parents.
 */
#include "analyses/phylogenetics/phyloWidgets.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "forms/tabbedForm.h"

namespace stelk {

void addrows(QBoxLayout* panel, std::initializer_list<std::pair<const char*, QWidget*>> rows) {
    auto* grid = new QGridLayout;
    int r = 0;
    for (const auto& [caption, control] : rows) {
        grid->addWidget(new QLabel(caption), r, 0);
        // The row number goes up only after the control is placed, so a caption and its control
        // share a row.
        grid->addWidget(control, r++, 1);
    }
    panel->addLayout(grid);
}

void addconsensustab(TtabbedForm& form, QSize size, grpaintbox*& PaintBox2, QRadioButton*& strictRadio,
                     QRadioButton*& majorityRadio, QPushButton*& graphsetButton2) {
    QVBoxLayout* panel = nullptr;
    PaintBox2 = form.addgraphtab("Consensus", size, "PaintBox2", &panel);
    auto* group = new QGroupBox("Consensus");
    auto* box = new QVBoxLayout(group);
    strictRadio = named<QRadioButton>("strictRadio", "Strict");
    majorityRadio = named<QRadioButton>("majorityRadio", "Majority");
    // Checked before the caller receives the button, so no slot of the window sees this first
    // change. The group box keeps the two choices exclusive.
    strictRadio->setChecked(true);
    box->addWidget(strictRadio);
    box->addWidget(majorityRadio);
    panel->addWidget(group);
    panel->addStretch();
    graphsetButton2 = form.addgraphsettings(panel, PaintBox2, "graphsetButton2");
}

}  // namespace stelk
