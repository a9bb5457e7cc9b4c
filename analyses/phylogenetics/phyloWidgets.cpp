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
        grid->addWidget(control, r++, 1);
    }
    panel->addLayout(grid);
}

Tconsensustab addconsensustab(TtabbedForm& form, QSize size) {
    Tconsensustab t;
    QVBoxLayout* panel = nullptr;
    t.box = form.addgraphtab("Consensus", size, "PaintBox2", &panel);
    auto* group = new QGroupBox("Consensus");
    auto* box = new QVBoxLayout(group);
    t.strict = named<QRadioButton>("strictRadio", "Strict");
    t.majority = named<QRadioButton>("majorityRadio", "Majority");
    t.strict->setChecked(true);
    box->addWidget(t.strict);
    box->addWidget(t.majority);
    panel->addWidget(group);
    panel->addStretch();
    t.settings = form.addgraphsettings(panel, t.box, "graphsetButton2");
    return t;
}

}  // namespace stelk
