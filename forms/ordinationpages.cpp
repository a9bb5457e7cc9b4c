#include "forms/ordinationpages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "forms/tabbedForm.h"

namespace stelk {

QVBoxLayout* addsummarypage(TtabbedForm& form, QTableWidget*& grid) {
    auto* summaryPage = new QWidget;
    auto* summaryRow = new QHBoxLayout(summaryPage);
    grid = makeResultGrid("summaryGrid", summaryPage);
    summaryRow->addWidget(grid, 1);
    auto* options = new QVBoxLayout;
    summaryRow->addLayout(options);
    form.addtab(summaryPage, "Summary", grid);
    return options;
}

QPushButton* addrecompute(QVBoxLayout* options) {
    auto* b = new QPushButton("Recompute");
    b->setObjectName("recomputeButton");
    options->addWidget(b);
    return b;
}

QComboBox* addcaptionedcombo(QVBoxLayout* panel, const char* caption, const char* name) {
    panel->addWidget(new QLabel(caption));
    auto* c = new QComboBox;
    c->setObjectName(name);
    panel->addWidget(c);
    return c;
}

}  // namespace stelk
