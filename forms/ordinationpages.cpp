/*
 * Builds controls that ordination windows share and feeds score tables to a virtual grid. The page
 * builder hands back a column layout, to which the other helpers can append in the order they are
 * called.
 */
#include "forms/ordinationpages.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "forms/tabbedForm.h"
#include "forms/virtualGrid.h"

namespace stelk {

QVBoxLayout* addsummarypage(TtabbedForm& form, QTableWidget*& grid) {
    auto* summaryPage = new QWidget;
    auto* summaryRow = new QHBoxLayout(summaryPage);
    grid = makeResultGrid("summaryGrid", summaryPage);
    // Stretch 1 against the column's 0 gives the grid the spare width.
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

void setscoretable(TvirtualGrid* grid, const QStringList& captions, const QStringList& names,
                   std::function<QString(int i, int k)> cell) {
    // Headers take one extra column and row: 2 captions and 50 names make 3 by 51. The closure
    // holds its own lists, as cells are formatted later.
    grid->setcells(static_cast<int>(captions.size()) + 1, static_cast<int>(names.size()) + 1,
                   [captions, names, cell = std::move(cell)](int k, int i) -> QString {
                       if (i == 0) return k == 0 ? QString() : captions[k - 1];
                       if (k == 0) return names[i - 1];
                       // The argument order turns round here: grid column 2, row 5 reads cell(5,
                       // 2).
                       return cell(i, k);
                   });
}

}  // namespace stelk
