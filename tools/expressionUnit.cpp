#include "tools/expressionUnit.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "app/formats/exchange.h"
#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "numlib/vecstat.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/eventloop.h"
#include "platform/progresswindow.h"
#include "platform/workprogress.h"
#include "platform/numtext.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

TexpressionForm* expressionForm = nullptr;

namespace {

QGroupBox* listGroup(const QString& caption, QListWidget*& list, const char* name, const QStringList& items,
                     QWidget* parent) {
    auto* box = new QGroupBox(caption, parent);
    list = new QListWidget(box);
    list->setObjectName(name);
    list->addItems(items);
    fitlisttoitems(list);
    auto* l = new QVBoxLayout(box);
    l->addWidget(list);
    return box;
}

std::string uppercase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A cell text read as a column reference reads it: with the locale's mark
// for either mark; empty, "?" and texts that are not numbers are missing.
double referencedvalue(const std::string& text) {
    const char sep = localeDecimalSeparator();
    const char other = sep == ',' ? '.' : ',';
    if (text.empty() || text == "?") return MISSING;
    double v = 0;
    if (text.find(other) == std::string::npos) return parseNumber(text, sep, v) ? v : MISSING;
    std::string copy = text;
    std::replace(copy.begin(), copy.end(), other, sep);
    return parseNumber(copy, sep, v) ? v : MISSING;
}

constexpr double kNotWritten = std::numeric_limits<double>::quiet_NaN();

}  // namespace

TexpressionForm::TexpressionForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("expressionForm");
    setWindowTitle("Evaluate expression");
    if (!expressionForm) expressionForm = this;

    computeButton = makebutton(this, "Compute", "computeButton");
    closeButton = makebutton(this, "Close", "closeButton");

    GroupBox5 = new QGroupBox("Expression (type and/or click in lists, arrow up-down for history)", this);
    GroupBox5->setObjectName("GroupBox5");
    Edit1 = new QLineEdit(GroupBox5);
    Edit1->setObjectName("Edit1");
    Edit1->installEventFilter(this);
    auto* el = new QVBoxLayout(GroupBox5);
    el->addWidget(Edit1);

    GroupBox1 = listGroup("Columns", colListBox, "colListBox", {}, this);
    GroupBox2 = listGroup("Values", valListBox, "valListBox",
                          {"x (current cell)", "l (left cell, or 0)", "r (right cell, or 0)", "u (cell above, or 0)",
                           "d (cell below, or 0)", "i (row index)", "j (column index)", "n (cells in column)",
                           "mean (of current column)", "stdev (standard deviation)", "median (of column)",
                           "iqr (interquartile range)", "min (minimum)", "max (maximum)", "random (uniform 0-1)",
                           "normal (gauss random)", "integral (running sum)", "sum (column total)", "pi"},
                          this);
    GroupBox3 = listGroup("Functions", funListBox, "funListBox",
                          {"abs ()", "atan ()", "asin ()", "cos ()", "exp ()", "gtzer ()", "ln ()", "round ()",
                           "sin ()", "sqr ()", "sqrt ()", "tan ()", "trunc ()"},
                          this);
    GroupBox4 = listGroup("Operators", opsListBox, "opsListBox", {"+", "-", "*", "/", "^", "mod"}, this);
    for (auto [box, name] : {std::pair{GroupBox1, "GroupBox1"}, std::pair{GroupBox2, "GroupBox2"},
                             std::pair{GroupBox3, "GroupBox3"}, std::pair{GroupBox4, "GroupBox4"}})
        box->setObjectName(name);

    auto* lists = new QHBoxLayout;
    for (QGroupBox* b : {GroupBox1, GroupBox2, GroupBox3, GroupBox4}) lists->addWidget(b);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox5);
    layout->addLayout(lists, 1);
    layout->addLayout(buttonrow({computeButton}, {closeButton}));
    resize(640, 360);

    connect(computeButton, &QPushButton::clicked, this, &TexpressionForm::computeButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &TexpressionForm::closeButtonClick);
    connect(colListBox, &QListWidget::itemClicked, this, &TexpressionForm::colListBoxItemClick);
    connect(funListBox, &QListWidget::itemClicked, this, &TexpressionForm::funListBoxItemClick);
    connect(opsListBox, &QListWidget::itemClicked, this, &TexpressionForm::opsListBoxItemClick);
    connect(valListBox, &QListWidget::itemClicked, this, &TexpressionForm::valListBoxItemClick);
    FormCreate();
}

TexpressionForm::~TexpressionForm() {
    if (expressionForm == this) expressionForm = nullptr;
}

void TexpressionForm::FormCreate() {
    FInput.clear();
    history.clear();
    historypos = 0;
}

void TexpressionForm::execute() {
    sheet = mainForm->currentsheetno();
    cols.reset();
    const TSheet& s = mainForm->gridOf(sheet)->sheet();
    colListBox->setUpdatesEnabled(false);
    colListBox->clear();
    for (int c = 4; c < s.colCount(); ++c) colListBox->addItem("%" + QString::fromStdString(s.cell(c, 2)));
    colListBox->setUpdatesEnabled(true);
    showtool(this);
}

void TexpressionForm::closeButtonClick() { close(); }

void TexpressionForm::insertText(const QString& text) {
    Edit1->insert(text);
    Edit1->setCursorPosition(static_cast<int>(Edit1->text().size()));
}

void TexpressionForm::colListBoxItemClick(QListWidgetItem* item) { insertText(item->text()); }
void TexpressionForm::funListBoxItemClick(QListWidgetItem* item) { insertText(item->text()); }
void TexpressionForm::opsListBoxItemClick(QListWidgetItem* item) { insertText(item->text()); }

void TexpressionForm::valListBoxItemClick(QListWidgetItem* item) {
    const QString t = item->text();
    const qsizetype cut = t.indexOf(" (");
    insertText(t == "pi" || cut < 0 ? t : t.left(cut));
}

void TexpressionForm::Edit1KeyDown(int key) {
    if (history.isEmpty()) return;
    if (key == Qt::Key_Up && historypos > 0) {
        --historypos;
        Edit1->setText(history[historypos]);
    } else if (key == Qt::Key_Down && historypos < history.size()) {
        ++historypos;
        Edit1->setText(historypos < history.size() ? history[historypos] : QString());
    }
}

bool TexpressionForm::eventFilter(QObject* o, QEvent* e) {
    if (o == Edit1 && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Edit1KeyDown(key);
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void TexpressionForm::MathParserParseError(ErrorRange code) {
    if (errorshown_) return;
    errorshown_ = true;
    TmathParser::MathParserParseError(code);
}

double TexpressionForm::columnvalue(const std::string& name) {
    // A formula names the same column at every cell: the last one found is
    // tried first.
    if (!lastknown_ || name != lastname_) {
        const auto it = columnindex_.find(name);
        lastknown_ = true;
        lastname_ = name;
        lastcol_ = it == columnindex_.end() ? 0 : it->second;
    }
    if (lastcol_ == 0) return 0;
    const int col = lastcol_;
    const int row = row_;
    // A cell computed earlier in this run counts with its new text, read
    // back once.
    if (const auto w = written_.find(col); w != written_.end() && row >= 0 && row < std::ssize(w->second.value)) {
        double& v = w->second.value[row];
        if (!std::isnan(v)) {
            if (v != MISSING && !w->second.readback[row]) {
                v = referencedvalue(numbertext(v));
                w->second.readback[row] = 1;
            }
            return v;
        }
    }
    return referencedvalue(mainForm->gridOf(sheet)->sheet().cell(col, row));
}

void TexpressionForm::computeButtonClick() {
    // A large selection shows how far the evaluation is; Stop leaves the
    // sheet as it was.
    const TWorkProgress progress(this, QStringLiteral("Evaluate expression"));
    try {
        evaluate();
    } catch (const ComputationStopped&) {
        columnindex_.clear();
        written_.clear();
        mainForm->freecolumns(cols);
    }
}

void TexpressionForm::evaluate() {
    // The selection of the sheet the window was opened on, the sheet it
    // writes into and whose columns it lists: values computed from another
    // sheet's cells would overwrite this sheet's cells at the same places.
    {
        const TProgressPart reading(0, 0.1);
        if (!mainForm->getcolumns(cols, sheet)) return;
    }
    N = cols->numcolumns;
    errorshown_ = false;
    bool matherror = false, stopped = false;
    const TSheet& target = mainForm->gridOf(sheet)->sheet();
    columnindex_.clear();
    lastknown_ = false;
    for (int c = 4; c < target.colCount(); ++c) columnindex_.try_emplace(uppercase(target.cell(c, 2)), c);
    written_.clear();
    std::string formula = Edit1->text().toStdString();
    for (char& c : formula)
        if (c == ',') c = '.';

    // The neighbours l and r: the entry of the previous or next selected
    // column in the same sheet row (block row b), 0 where it has none: a
    // text column, or a row above its first or below its last filled cell.
    // Each column's entries start at its own first filled cell, so the
    // same place in two columns need not be the same row.
    std::vector<int> starts(static_cast<std::size_t>(N));
    for (int k = 0; k < N; ++k)
        if (cols->columnlist[k]->datatype != "String") starts[k] = columnblockstart(*cols, *cols->columnlist[k]);
    auto neighbour = [&](int k, int b) -> double {
        if (k < 0 || k >= N) return 0;
        const Tcolumn& c = *cols->columnlist[k];
        const int place = b - starts[k] + 1;
        return c.datatype != "String" && place >= 1 && place <= c.nall ? c.vec[place] : 0;
    };

    TSheetChange change(sheet);
    std::optional<TProgressPart> computing(std::in_place, 0.1, 0.5);
    double cells = 0;
    for (int i = 0; i < N; ++i) cells += cols->columnlist[static_cast<std::size_t>(i)]->nall;
    formats::TCellProgress told(cells);
    for (int i = 0; i < N && !stopped; ++i) {
        const Tcolumn& col = *cols->columnlist[i];
        // A text column has no values to compute with.
        if (col.datatype == "String") continue;
        M = col.nall;
        const TarrayD& v = col.vec;
        TarrayD known(1);
        for (int j = 1; j <= M; ++j)
            if (!ismissing(v[j])) known.storage().push_back(v[j]);
        const int n = static_cast<int>(known.count());
        pmean = meanvec(known);
        // Sorted for the median and the quartiles (any sort gives the same
        // order of values).
        TarrayD sorted = known;
        std::sort(sorted.storage().begin() + 1, sorted.storage().end());
        pmedian = n % 2 == 1 ? sorted[(n + 1) / 2] : n > 0 ? (sorted[n / 2] + sorted[n / 2 + 1]) / 2 : MISSING;
        piqr = percentilevec(sorted, 0.75) - percentilevec(sorted, 0.25);
        pmin = 2147483647.0;
        pmax = -2147483647.0;
        for (int j = 1; j <= n; ++j) {
            pmin = std::min(pmin, known[j]);
            pmax = std::max(pmax, known[j]);
        }
        pn = n;
        pstdev = stdevvec(known);
        psum = pn * pmean;
        pintegral = 0;

        const std::vector<int> rows = columnrows(*cols, col);
        Written& w = written_[col.colnum];
        w.value.assign(static_cast<std::size_t>(target.rowCount()), kNotWritten);
        w.readback.assign(static_cast<std::size_t>(target.rowCount()), 0);
        std::vector<double>& done = w.value;
        for (int j = 1; j <= M; ++j) {
            told.add(1);
            if (ismissing(v[j])) continue;
            pintegral += v[j];
            pvarx = v[j];
            pvarxu = j > 1 ? v[j - 1] : 0;
            pvarxd = j < M ? v[j + 1] : 0;
            pvarxl = neighbour(i - 1, starts[i] + j - 1);
            pvarxr = neighbour(i + 1, starts[i] + j - 1);
            pvari = j;
            pvarj = i + 1;
            const int row = rows[j];
            row_ = row;
            // The formula is parsed afresh at every cell; its text is the
            // same throughout, so it is copied only when it differs.
            if (FInput != formula) FInput = formula;
            Parse();
            if (TokenError != 0) {
                // A mistake in the formula (a number that cannot be read
                // among them), shown already: it is the same at every cell,
                // so nothing is written.
                stopped = true;
                break;
            }
            if (MathError) {
                change.settext(col.colnum, row, "Error");
                done[row] = MISSING;
                matherror = true;
            } else if (ParseValue == MISSING) {
                change.settext(col.colnum, row, "?");
                done[row] = MISSING;
            } else {
                change.setnumber(col.colnum, row, ParseValue);
                done[row] = ParseValue;
            }
        }
    }
    computing.reset();
    columnindex_.clear();
    written_.clear();
    mainForm->freecolumns(cols);
    if (stopped) return;
    if (matherror) showError("There were math errors, cells marked with \"Error\"");
    applychange(*mainForm, change, true);
    history << Edit1->text();
    historypos = static_cast<int>(history.size()) - 1;
}

}  // namespace stelk
