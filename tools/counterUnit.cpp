#include "tools/counterUnit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

#include "app/mainUnit.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/numtext.h"
#include "platform/tone.h"
#include "platform/windowkeys.h"
#include "tools/toolwindow.h"
#include "tools/writeback.h"

namespace stelk {

namespace {

constexpr int kPanelWidth = 115, kPanelHeight = 127, kStepX = 122, kStepY = 145, kPerRow = 8;

// The first and last row and column of the sheet's selection.
struct Range {
    int left, top, right, bottom;
};

Range selectedrange(const TSheet& s) {
    const TSelection& sel = s.selection();
    switch (sel.mode) {
        case TSelectionMode::Rows:
            if (!sel.rows.empty()) return {0, *sel.rows.begin(), s.colCount() - 1, *sel.rows.rbegin()};
            break;
        case TSelectionMode::Columns:
            if (!sel.cols.empty()) return {*sel.cols.begin(), 0, *sel.cols.rbegin(), s.rowCount() - 1};
            break;
        default:
            break;
    }
    return {std::min(sel.left, sel.right), std::min(sel.top, sel.bottom), std::max(sel.left, sel.right),
            std::max(sel.top, sel.bottom)};
}

// The shortcut shown on panel i's plus button.
QString shortcutcaption(int i) {
    if (i <= 9) return QStringLiteral("+ %1").arg(i);
    if (i == 10) return QStringLiteral("+ 0");
    if (i <= 36) return QStringLiteral("+ ") + QChar('A' + (i - 11));
    return QStringLiteral("+");
}

}  // namespace

Tcpanel::Tcpanel(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::Panel);
    setAutoFillBackground(true);
    namelabel = new QLabel(this);
    namelabel->setFixedHeight(32);
    namelabel->setContentsMargins(10, 0, 0, 0);
    progressbar = new QProgressBar(this);
    progressbar->setFixedHeight(20);
    progressbar->setRange(0, 100);
    edit = new QLineEdit(this);
    edit->setReadOnly(true);
    QFont f = edit->font();
    f.setPointSize(14);
    edit->setFont(f);
    plusbutton = new QPushButton(this);
    plusbutton->setFixedHeight(30);
    minusbutton = new QPushButton("-", this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(2, 2, 2, 2);
    l->setSpacing(1);
    for (QWidget* w : std::initializer_list<QWidget*>{namelabel, progressbar, edit, plusbutton, minusbutton})
        l->addWidget(w);
    l->addStretch(1);
}

TcounterForm::TcounterForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("counterForm");
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Counter");

    Panel1 = new QWidget(this);
    Panel1->setObjectName("Panel1");
    closeButton = makebutton(Panel1, "Close", "closeButton");
    beepCheck = new QCheckBox("Beep each", Panel1);
    beepCheck->setObjectName("beepCheck");
    beep10Check = new QCheckBox("Beep every 10", Panel1);
    beep10Check->setObjectName("beep10Check");
    Label1 = new QLabel("Total:", Panel1);
    totLabel = new QLabel("0", Panel1);
    totLabel->setObjectName("totLabel");
    auto* bottom = new QHBoxLayout(Panel1);
    bottom->addWidget(closeButton);
    bottom->addWidget(beepCheck);
    bottom->addWidget(beep10Check);
    bottom->addStretch(1);
    bottom->addWidget(Label1);
    bottom->addWidget(totLabel);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setReadOnly(true);
    Memo1->setFixedWidth(100);
    ScrollBox1 = new QScrollArea(this);
    ScrollBox1->setObjectName("ScrollBox1");
    Rectangle1 = new QWidget;
    Rectangle1->setObjectName("Rectangle1");
    Rectangle1->setAutoFillBackground(true);
    QPalette p = Rectangle1->palette();
    p.setColor(QPalette::Window, QColor(47, 79, 79));  // dark slate grey
    Rectangle1->setPalette(p);
    ScrollBox1->setWidget(Rectangle1);

    auto* middle = new QHBoxLayout;
    middle->addWidget(ScrollBox1, 1);
    middle->addWidget(Memo1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(middle, 1);
    layout->addWidget(Panel1);

    cpanels.assign(1, nullptr);
    connect(closeButton, &QPushButton::clicked, this, &TcounterForm::closeButtonClick);
    setbuttonrow({closeButton});
}

void TcounterForm::execute() {
    const int current = mainForm->currentsheetno();
    const Range r = selectedrange(mainForm->gridOf(current)->sheet());
    if (r.top != r.bottom) {
        showError("Must select one row only");
        return;
    }
    if (r.top <= 2) {
        showError("Must select one data row");
        return;
    }
    const int newcolstart = std::max(r.left, 4);
    const int newN = r.right - newcolstart + 1;
    if (newN < 1) {
        showError("Must select one row and at least one data column");
        return;
    }
    // A counter already open keeps what it counted: its counts go into
    // their row before the panels make way for the new row's.
    writecounts();
    removepanels();

    sheet = current;
    row = r.top;
    colstart = newcolstart;
    N = newN;
    const TSheet& s = mainForm->gridOf(sheet)->sheet();
    // The row as its header shows it: by its name, or by its number when it
    // has none. (The header cell's own text is the number the row had when
    // the sheet was laid out: wrong after a sort, empty beyond row 99.)
    const std::string& name = s.cell(3, row);
    setWindowTitle("Counter, row " + QString::fromStdString(name.empty() ? std::to_string(row - 2) : name));

    totalcount = 0;
    cpanels.assign(1, nullptr);
    for (int i = 1; i <= N; ++i) {
        auto* panel = new Tcpanel(Rectangle1);
        panel->index = i - 1;
        panel->namelabel->setText(QString::fromStdString(s.cell(colstart + i - 1, 2)));
        panel->plusbutton->setText(shortcutcaption(i));
        double v = 0;
        panel->count = parseNumber(s.cell(colstart + i - 1, row), v) && std::isfinite(v) && std::fabs(v) < 2e9
                           ? static_cast<int>(std::trunc(v))
                           : 0;
        panel->startcount = panel->count;
        totalcount += panel->count;
        panel->edit->setText(QString::number(panel->count));
        connect(panel->plusbutton, &QPushButton::clicked, this, [this, panel] { plusbuttonclick(panel->plusbutton); });
        connect(panel->minusbutton, &QPushButton::clicked, this, [this, panel] { minusbuttonclick(panel->minusbutton); });
        panel->show();
        cpanels.push_back(panel);
    }
    totLabel->setText(QString::number(totalcount));
    updateprogress();
    changefonts();
    placepanels();
    showtool(this);
}

void TcounterForm::placepanels() {
    // Every panel as wide as the longest column name needs in its large
    // type, so that no name is cut ("Sepal leng"), and all alike, so that
    // the panels stand in a regular grid.
    int panelwidth = kPanelWidth;
    for (int i = 1; i <= N; ++i) {
        const Tcpanel* p = cpanels[i];
        const QMargins m = p->layout()->contentsMargins();
        panelwidth = std::max(panelwidth, p->namelabel->sizeHint().width() + m.left() + m.right() + 2 * p->frameWidth());
    }
    const int stepx = panelwidth + kStepX - kPanelWidth;
    for (int i = 1; i <= N; ++i)
        cpanels[i]->setGeometry(((i - 1) % kPerRow) * stepx + 4, ((i - 1) / kPerRow) * kStepY + 4, panelwidth,
                                kPanelHeight);
    const int w = std::min(N, kPerRow);
    Rectangle1->setFixedSize(stepx * w + 1, kStepY * (N / kPerRow + 1) + 4);
    // As wide as a row of counters and as tall as its rows of counters (as
    // many as a usual screen holds), so that the count buttons show without
    // scrolling.
    resize(std::max(stepx * w + 140, 400), std::max(height(), std::min(sizeHint().height(), 700)));
}

void TcounterForm::plusbuttonclick(QObject* Sender) {
    auto* panel = qobject_cast<Tcpanel*>(Sender ? Sender->parent() : nullptr);
    if (!panel) return;
    ++panel->count;
    panel->edit->setText(QString::number(panel->count));
    ++totalcount;
    updateprogress();
    Memo1->appendPlainText(panel->namelabel->text());
    if (beepCheck->isChecked() || (beep10Check->isChecked() && totalcount % 10 == 0))
        playtone(static_cast<int>(std::trunc(440 * std::pow(2.0, panel->index / 12.0))), 130);
    totLabel->setText(QString::number(totalcount));
}

void TcounterForm::minusbuttonclick(QObject* Sender) {
    auto* panel = qobject_cast<Tcpanel*>(Sender ? Sender->parent() : nullptr);
    if (!panel || panel->count == 0) return;
    --panel->count;
    panel->edit->setText(QString::number(panel->count));
    --totalcount;
    updateprogress();
    Memo1->appendPlainText(panel->namelabel->text() + " -");
    totLabel->setText(QString::number(totalcount));
}

void TcounterForm::updateprogress() {
    for (int i = 1; i <= N; ++i)
        cpanels[i]->progressbar->setValue(totalcount == 0 ? 0 : static_cast<int>(cpanels[i]->count * 100LL / totalcount));
}

void TcounterForm::changefonts() {
    for (int i = 1; i <= N; ++i)
        for (QWidget* w : std::initializer_list<QWidget*>{cpanels[i]->namelabel, cpanels[i]->plusbutton,
                                                          cpanels[i]->minusbutton}) {
            QFont f = w->font();
            f.setPointSize(14);
            w->setFont(f);
        }
}

void TcounterForm::FormKeyDown(const QString& text) {
    if (text.size() != 1) return;
    const QChar c = text[0];
    int i = 0;
    if (c >= '1' && c <= '9')
        i = c.unicode() - '0';
    else if (c == '0')
        i = 10;
    else if (c >= 'a' && c <= 'z')
        i = 11 + (c.unicode() - 'a');
    if (i >= 1 && i <= N) plusbuttonclick(cpanels[i]->plusbutton);
}

void TcounterForm::keyPressEvent(QKeyEvent* e) {
    FormKeyDown(e->text());
    QWidget::keyPressEvent(e);
}

void TcounterForm::writecounts() {
    if (N < 1 || !mainForm) return;
    TSheetChange change(sheet);
    bool any = false;
    // A count that did not change leaves its cell as it was: a start value
    // of 2.9 stays 2.9 and a text stays a text.
    for (int i = 1; i <= N; ++i)
        if (cpanels[i]->count != cpanels[i]->startcount) {
            change.settext(colstart + i - 1, row, std::to_string(cpanels[i]->count));
            cpanels[i]->startcount = cpanels[i]->count;
            any = true;
        }
    if (any) applychange(*mainForm, change, true);
}

void TcounterForm::removepanels() {
    for (int i = 1; i <= N; ++i) delete cpanels[i];
    cpanels.assign(1, nullptr);
    N = 0;
    totalcount = 0;
}

void TcounterForm::closeButtonClick() { close(); }

void TcounterForm::closeEvent(QCloseEvent* e) {
    writecounts();
    e->accept();
}

}  // namespace stelk
