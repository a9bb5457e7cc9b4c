#include "tools/removenodataUnit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "platform/numtext.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

// What one line (a row or a column) holds: non-empty cells i, known cells k
// (all but "?"), known cells that are not the number 0 j, and whether all
// its numbers are equal.
struct LineCounts {
    int i = 0, k = 0, j = 0;
    bool constant = true;
    bool haveNumber = false;
    double first = 0;

    void add(const std::string& text, bool nucleotides, char sep) {
        if (text.empty()) return;
        ++i;
        if (text == "?") return;
        ++k;
        double v = 0;
        bool number = parseNumber(text, sep, v);
        if (!number && nucleotides && text.size() == 1) {
            const char c = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
            const char* codes = "CAGT";
            for (int n = 0; n < 4; ++n)
                if (c == codes[n]) {
                    v = n + 1;
                    number = true;
                }
        }
        if (!number || v != 0) ++j;
        if (!number) return;
        if (!haveNumber) {
            first = v;
            haveNumber = true;
        } else if (v != first) {
            constant = false;
        }
    }
    bool removed(bool allzero, bool allmiss, bool singleton, bool constantline) const {
        return i > 0 && ((allzero && j == 0) || (allmiss && k == 0) || (singleton && j == 1) || (constantline && constant));
    }
};

}  // namespace

TremovalPlan removalplan(const TSheet& s, const TremovalOptions& o) {
    TremovalPlan plan;
    const char sep = localeDecimalSeparator();
    const int rows = s.rowCount(), cols = s.colCount();
    std::vector<char> keep(static_cast<std::size_t>(cols), 0);
    for (int c = 4; c < cols; ++c) {
        const bool group = s.cell(c, 1) == "Group";
        LineCounts line;
        for (int r = 3; r < rows; ++r) line.add(s.cell(c, r), true, sep);
        if (!group && line.removed(o.allzerocols, o.allmisscols, o.singletoncols, o.constantcols))
            plan.cols.push_back(c);
        // Group labels would make every row hold a known, non-zero value.
        else if (!group)
            keep[c] = 1;
    }
    for (int r = 3; r < rows; ++r) {
        LineCounts line;
        for (int c = 4; c < cols; ++c)
            if (keep[c]) line.add(s.cell(c, r), false, sep);
        if (line.removed(o.allzerorows, o.allmissrows, o.singletonrows, o.constantrows)) plan.rows.push_back(r);
    }
    return plan;
}

TremovenodataForm::TremovenodataForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("removenodataForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Remove uninformative");

    Label1 = new QLabel("Remove:", this);
    auto check = [this](QCheckBox*& box, const char* text, const char* name) {
        box = new QCheckBox(text, this);
        box->setObjectName(name);
    };
    check(allzerorowCheck, "All-zero rows", "allzerorowCheck");
    check(allmissrowCheck, "All-missing rows", "allmissrowCheck");
    check(singletonrowCheck, "Singleton rows", "singletonrowCheck");
    check(constantrowCheck, "Constant rows", "constantrowCheck");
    check(allzerocolumnCheck, "All-zero columns", "allzerocolumnCheck");
    check(allmisscolumnCheck, "All-missing columns", "allmisscolumnCheck");
    check(singletoncolumnCheck, "Singleton columns", "singletoncolumnCheck");
    check(constantcolumnCheck, "Constant columns", "constantcolumnCheck");
    computeButton = makebutton(this, "Remove", "computeButton");
    closeButton = makebutton(this, "Close", "closeButton");

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    QCheckBox* const order[4][2] = {{allzerorowCheck, allzerocolumnCheck},
                                    {allmissrowCheck, allmisscolumnCheck},
                                    {singletonrowCheck, singletoncolumnCheck},
                                    {constantrowCheck, constantcolumnCheck}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) grid->addWidget(order[r][c], r + 1, c);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttonrow({}, {computeButton, closeButton}));

    connect(computeButton, &QPushButton::clicked, this, &TremovenodataForm::computeButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TremovenodataForm::closeButtonClick);
}

void TremovenodataForm::execute() {
    showtool(this);
}

void TremovenodataForm::computeButtonClick() {
    TremovalOptions o;
    o.allzerorows = allzerorowCheck->isChecked();
    o.allmissrows = allmissrowCheck->isChecked();
    o.singletonrows = singletonrowCheck->isChecked();
    o.constantrows = constantrowCheck->isChecked();
    o.allzerocols = allzerocolumnCheck->isChecked();
    o.allmisscols = allmisscolumnCheck->isChecked();
    o.singletoncols = singletoncolumnCheck->isChecked();
    o.constantcols = constantcolumnCheck->isChecked();
    const int sheet = mainForm->currentsheetno();
    const TremovalPlan plan = removalplan(mainForm->gridOf(sheet)->sheet(), o);
    TSheetChange change(sheet);
    change.deletecols(plan.cols);
    change.deleterows(plan.rows);
    change.scrolltotop();
    applychange(*mainForm, change, false);
    close();
}

void TremovenodataForm::closeButtonClick() { close(); }

}  // namespace stelk
