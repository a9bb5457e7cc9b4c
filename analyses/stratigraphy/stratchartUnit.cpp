#include "analyses/stratigraphy/stratchartUnit.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/formats/document.h"
#include "app/formats/stelkfile.h"
#include "graph/grexportdialog.h"
#include "graph/grformat.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/graphtype.h"
#include "platform/numtext.h"
#include "platform/windowkeys.h"

namespace stelk {

TstratchartForm* stratchartForm = nullptr;

TstratchartForm* createstratchartForm(TmainForm& owner) {
    auto* w = new TstratchartForm(&owner);
    owner.stratchart = w;
    return w;
}

// Redraws asked for while the batch lives are drawn once when the outermost
// batch ends.
class Tchartbatch {
public:
    explicit Tchartbatch(TstratchartForm& f) : f_(f) { ++f_.batch_; }
    ~Tchartbatch() {
        if (--f_.batch_ > 0 || !f_.pending_) return;
        const bool rescale = f_.pendingrescale_;
        f_.pending_ = f_.pendingrescale_ = false;
        try {
            f_.redrawchart(rescale);
        } catch (const std::exception& e) {
            showError(errortext(e));
        }
    }
    Tchartbatch(const Tchartbatch&) = delete;
    Tchartbatch& operator=(const Tchartbatch&) = delete;

private:
    TstratchartForm& f_;
};

namespace {

constexpr const char* kMismatch = "Mismatch between data selection and chart setup";
constexpr const char* kLithologyNotWritten = "Lithology panels are drawn only in bitmap images";
const int fontsizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};

// Shows the chart's bitmap at the window's zoom.
class Tchartbox : public QWidget {
public:
    Tchartbox(TstratchartForm& form, QWidget* parent) : QWidget(parent), form_(form) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.scale(form_.chartscale, form_.chartscale);
        p.drawImage(QPointF(0, 0), form_.bitmap);
    }

private:
    TstratchartForm& form_;
};

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QLabel* label(const QString& text, QWidget* parent, int x, int y, int width = 66) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(x, y, width, 18);
    return l;
}

// Texts that may become numbers while typed; what they say is read when
// they are used.
QValidator* numbervalidator(QObject* parent) {
    return new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[-+]?[0-9]*([.,][0-9]*)?([eE][-+]?[0-9]*)?")), parent);
}

QLineEdit* numberbox(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* e = named(new QLineEdit(parent), name);
    e->setGeometry(x, y, w, h);
    return e;
}

// A number box in a layout: as wide as `w` at the least.
QLineEdit* numberbox(QWidget* parent, const char* name, int w) {
    auto* e = named(new QLineEdit(parent), name);
    e->setMinimumWidth(w);
    e->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return e;
}

// The number a box holds, read as the sheet's cells are (either decimal
// mark); nothing for an empty box or one that holds no number.
std::optional<double> boxvalue(const QLineEdit* box) {
    std::string t = box->text().toStdString();
    TmainForm::changecommas(t);
    double v = 0;
    if (t.empty() || !parseNumber(t, v)) return std::nullopt;
    return v;
}

// The text a box shows for a level: the shortest that reads back exactly.
QString leveltext(double v) { return QString::fromStdString(formats::formatGeneral(v, localeDecimalSeparator())); }

// A 16 x 16 picture of two overlapping pages.
QIcon copyicon() {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 9, 10);
    p.drawRect(5, 4, 9, 10);
    return QIcon(pm);
}

// A picture button (its text where it has no picture), as large as its
// picture or text needs.
QToolButton* imagebutton(QWidget* parent, const char* name, const QIcon& icon, const QString& text, const QString& hint) {
    auto* b = named(new QToolButton(parent), name);
    if (icon.isNull())
        b->setText(text);
    else
        b->setIcon(icon);
    b->setToolTip(hint);
    b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return b;
}

QToolButton* imagebutton(QWidget* parent, const char* name, const QIcon& icon, const QString& text, const QString& hint,
                         int x, int y, int size) {
    QToolButton* b = imagebutton(parent, name, icon, text, hint);
    b->setGeometry(x, y, size, size);
    return b;
}

// A token of a tag line: one word without blanks or quotes, else fallback.
std::string linetoken(const QString& text, const QString& fallback) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.contains(QLatin1Char(' ')) || t.contains(QLatin1Char('"')) || t.startsWith(QLatin1Char('>')))
        return fallback.toStdString();
    return t.toStdString();
}

// A text in double quotes, which cannot hold one itself.
std::string quoted(const QString& text) {
    QString t = text;
    t.replace(QLatin1Char('"'), QLatin1Char('\''));
    return "\"" + t.toStdString() + "\"";
}

}  // namespace

Tspanel::Tspanel(QWidget* parent) : QWidget(parent) {}

TstratchartForm::TstratchartForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("stratchartForm");
    stratchartForm = this;
    buildLayout();
    FormCreate();
    focusatshowing(this);
}

TstratchartForm::~TstratchartForm() {
    if (stratchartForm == this) stratchartForm = nullptr;
    if (mainForm && mainForm->stratchart == this) mainForm->stratchart = nullptr;
}

void TstratchartForm::buildLayout() {
    setWindowTitle("Stratigraphic chart");
    resize(711, 640);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    Panel1 = named(new QWidget(this), "Panel1");
    addgraphButton = named(new QPushButton("Add panel", Panel1), "addgraphButton");
    addgraphButton->setMinimumWidth(145);
    heightNumber = numberbox(Panel1, "heightNumber", 60);
    heightNumber->setValidator(new QIntValidator(0, 99999, heightNumber));
    bottomlevelNumber = numberbox(Panel1, "bottomlevelNumber", 70);
    bottomlevelNumber->setValidator(numbervalidator(bottomlevelNumber));
    toplevelNumber = numberbox(Panel1, "toplevelNumber", 70);
    toplevelNumber->setValidator(numbervalidator(toplevelNumber));
    depthCheck = named(new QCheckBox("Levels are depths", Panel1), "depthCheck");
    leveltickSpinBox = named(new QSpinBox(Panel1), "leveltickSpinBox");
    leveltickSpinBox->setRange(1, 25);
    leveltickSpinBox->setValue(11);
    FontNamePicker1 = named(new QComboBox(Panel1), "FontNamePicker1");
    FontNamePicker1->addItems(graphfontchoices());
    FontNamePicker1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    FontNamePicker1->setMinimumContentsLength(10);
    FontSizePicker1 = named(new QComboBox(Panel1), "FontSizePicker1");
    for (int s : fontsizes) FontSizePicker1->addItem(QString::number(s), double(s));
    expImageButton = named(new QPushButton("Save as...", Panel1), "expImageButton");
    ComboBox1 = named(new QComboBox(Panel1), "ComboBox1");
    for (const graphexportformat& f : graphexportformats()) ComboBox1->addItem(QString::fromLatin1(f.caption));
    ComboBox1->setCurrentIndex(0);
    copyButton = imagebutton(Panel1, "copyButton", copyicon(), QString(), "Copy");
    closeButton = imagebutton(Panel1, "closeButton", style()->standardIcon(QStyle::SP_TitleBarCloseButton), "x", "Close");
    zoominButton = imagebutton(Panel1, "zoominButton", QIcon(), "+", "Zoom in");
    zoomoutButton = imagebutton(Panel1, "zoomoutButton", QIcon(), QString(QChar(0x2212)), "Zoom out");
    // The controls stand in columns, left to right, each as wide as its
    // captions need, with the export and window buttons at the right end;
    // the window is never narrower than they are.
    auto* top = new QHBoxLayout(Panel1);
    top->setContentsMargins(8, 6, 8, 6);
    top->setSpacing(8);
    auto* chart = new QGridLayout;
    chart->addWidget(addgraphButton, 0, 0, 1, 2);
    chart->addWidget(new QLabel("Chart height:", Panel1), 1, 0);
    chart->addWidget(heightNumber, 1, 1);
    chart->setRowStretch(2, 1);
    top->addLayout(chart);
    auto* levels = new QGridLayout;
    levels->addWidget(new QLabel("Bottom level:", Panel1), 0, 0);
    levels->addWidget(bottomlevelNumber, 0, 1);
    levels->addWidget(new QLabel("Top level:", Panel1), 1, 0);
    levels->addWidget(toplevelNumber, 1, 1);
    levels->addWidget(depthCheck, 2, 0, 1, 2);
    top->addLayout(levels);
    auto* ticks = new QVBoxLayout;
    ticks->addWidget(new QLabel("Level tick marks", Panel1));
    ticks->addWidget(leveltickSpinBox, 0, Qt::AlignLeft);
    ticks->addStretch();
    top->addLayout(ticks);
    auto* fonts = new QVBoxLayout;
    fonts->addWidget(new QLabel("Font", Panel1));
    fonts->addWidget(FontNamePicker1);
    fonts->addWidget(FontSizePicker1, 0, Qt::AlignLeft);
    top->addLayout(fonts);
    top->addStretch();
    auto* tools = new QGridLayout;
    tools->addWidget(expImageButton, 0, 0);
    tools->addWidget(copyButton, 0, 1);
    tools->addWidget(closeButton, 0, 2);
    tools->addWidget(ComboBox1, 1, 0);
    tools->addWidget(zoominButton, 1, 1);
    tools->addWidget(zoomoutButton, 1, 2);
    top->addLayout(tools);
    top->setAlignment(tools, Qt::AlignBottom);
    outer->addWidget(Panel1);

    ScrollBox1 = named(new QScrollArea(this), "ScrollBox1");
    ScrollBox1->setWidgetResizable(false);
    PaintBox1 = named(new Tchartbox(*this, ScrollBox1), "PaintBox1");
    ScrollBox1->setWidget(PaintBox1);
    outer->addWidget(ScrollBox1, 1);

    ScrollBox2 = named(new QScrollArea(this), "ScrollBox2");
    ScrollBox2->setFixedHeight(174);
    ScrollBox2->setWidgetResizable(false);
    auto* strips = new QWidget(ScrollBox2);
    strips->setObjectName("strips");
    strips->resize(1, 158);
    ScrollBox2->setWidget(strips);
    outer->addWidget(ScrollBox2);

    connect(addgraphButton, &QPushButton::clicked, this, &TstratchartForm::addgraphButtonClick);
    connect(heightNumber, &QLineEdit::textChanged, this, &TstratchartForm::heightNumberChange);
    connect(bottomlevelNumber, &QLineEdit::textChanged, this, &TstratchartForm::bottomlevelNumberChange);
    connect(toplevelNumber, &QLineEdit::textChanged, this, &TstratchartForm::toplevelNumberChange);
    connect(depthCheck, &QCheckBox::toggled, this, &TstratchartForm::depthCheckChange);
    connect(leveltickSpinBox, &QSpinBox::valueChanged, this, &TstratchartForm::leveltickSpinBoxChange);
    connect(FontNamePicker1, &QComboBox::currentIndexChanged, this, &TstratchartForm::FontNamePicker1FontNameSelected);
    connect(FontSizePicker1, &QComboBox::currentIndexChanged, this, &TstratchartForm::FontSizePicker1FontSizeSelected);
    connect(expImageButton, &QPushButton::clicked, this, &TstratchartForm::expImageButtonClick);
    connect(copyButton, &QToolButton::clicked, this, &TstratchartForm::copyButtonClick);
    connect(closeButton, &QToolButton::clicked, this, &TstratchartForm::closeButtonClick);
    connect(zoominButton, &QToolButton::clicked, this, &TstratchartForm::zoominButtonClick);
    connect(zoomoutButton, &QToolButton::clicked, this, &TstratchartForm::zoomoutButtonClick);
}

void TstratchartForm::FormCreate() {
    const QSignalBlocker b1(FontNamePicker1), b2(FontSizePicker1), b3(heightNumber);
    selectfont(owntypename());
    selectfontsize(9);
    heightNumber->setText("375");
    graphs.clear();
    chartwidth = leftmargin + rightmargin;
    chartheight = 375;
    chartscale = 1;
    fontsize = 9;
    svgwrite = pdfwrite = false;
    colrs = stackcolours;
    bitmap = QImage(chartwidth, chartheight, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    sizepaintbox();
}

// ---- Fonts --------------------------------------------------------------------

QString TstratchartForm::fontname() const { return FontNamePicker1->currentText(); }

double TstratchartForm::fontsizevalue() const {
    const QVariant v = FontSizePicker1->currentData();
    return v.isValid() ? v.toDouble() : 9;
}

void TstratchartForm::selectfont(const QString& name) {
    int i = FontNamePicker1->findText(name);
    if (i < 0) {
        // A font this machine lacks is still the chart's font: its files
        // name it.
        FontNamePicker1->insertItem(0, name);
        i = 0;
    }
    FontNamePicker1->setCurrentIndex(i);
}

void TstratchartForm::selectfontsize(double size) {
    int i = FontSizePicker1->findData(size);
    if (i < 0) {
        i = 0;
        while (i < FontSizePicker1->count() && FontSizePicker1->itemData(i).toDouble() < size) ++i;
        FontSizePicker1->insertItem(i, generalformat(size, 7), size);
    }
    FontSizePicker1->setCurrentIndex(i);
}

// ---- Entry points ----------------------------------------------------------------

void TstratchartForm::execute() {
    if (!mainForm) return;
    // The old copy goes first: a failed fetch leaves none.
    mainForm->freecolumns(columns);
    mainForm->getcolumns_silent = true;
    bool fetched = false;
    try {
        fetched = mainForm->getcolumns(columns);
    } catch (...) {
        mainForm->getcolumns_silent = false;
        throw;
    }
    mainForm->getcolumns_silent = false;
    if (!fetched) return;
    if (columns->numcolumns == 0) {
        showError("No data selected");
        mainForm->freecolumns(columns);
        return;
    }
    redrawchart(true);
    show();
    raise();
}

void TstratchartForm::addgraph() {
    if (!columns) return;
    QWidget* strips = ScrollBox2->widget();
    auto* p = new Tspanel(strips);
    p->index = static_cast<int>(graphs.size());
    p->setGeometry(301 * p->index, 0, 300, 158);

    const QStyle* st = style();
    p->deletebutton = imagebutton(p, "deletebutton", st->standardIcon(QStyle::SP_TrashIcon), "x", "Delete", 0, 0, 25);
    p->leftbutton = imagebutton(p, "leftbutton", st->standardIcon(QStyle::SP_ArrowLeft), "<", "Move left", 30, 0, 25);
    p->rightbutton =
        imagebutton(p, "rightbutton", st->standardIcon(QStyle::SP_ArrowRight), ">", "Move right", 60, 0, 25);
    p->widthLabel = label("Width:", p, 4, 31);
    p->widthEdit = numberbox(p, "widthEdit", 70, 30, 70, 18);
    p->widthEdit->setValidator(new QIntValidator(0, 9999, p->widthEdit));
    p->widthEdit->setText("100");
    p->titleLabel = label("Title:", p, 160, 31, 58);
    p->titleEdit = named(new QLineEdit(p), "titleEdit");
    p->titleEdit->setGeometry(220, 30, 70, 18);
    QStringList names;
    for (const TcolumnP& c : columns->columnlist) names << QString::fromStdString(c->name);
    auto combo = [&](const char* name, int x, int y, const QStringList& items) {
        auto* c = named(new QComboBox(p), name);
        c->setGeometry(x, y, 70, 18);
        c->addItems(items);
        c->setCurrentIndex(0);
        return c;
    };
    p->depthLabel = label("Level:", p, 4, 56);
    p->depthCombo = combo("depthCombo", 70, 55, names);
    p->dataLabel = label("Data start:", p, 4, 81);
    p->dataCombo = combo("dataCombo", 70, 80, names);
    p->data2Label = label("Data end:", p, 4, 106);
    p->data2combo = combo("data2combo", 70, 105, names);
    QStringList kinds;
    for (const char* k : panelkindnames) kinds << QString::fromLatin1(k);
    p->typeLabel = label("Type:", p, 160, 56, 58);
    p->typecombo = combo("typecombo", 220, 55, kinds);
    p->xstartlabel = label("X start:", p, 160, 81, 58);
    p->xstartEdit = numberbox(p, "xstartEdit", 220, 80, 70, 18);
    p->xstartEdit->setValidator(numbervalidator(p->xstartEdit));
    p->xstartEdit->setText("100");
    p->xendlabel = label("X end:", p, 160, 106, 58);
    p->xendEdit = numberbox(p, "xendEdit", 220, 105, 70, 18);
    p->xendEdit->setValidator(numbervalidator(p->xendEdit));
    p->xendEdit->setText("100");
    p->levelsCheck = named(new QCheckBox("Levels left", p), "levelsCheck");
    p->levelsCheck->setGeometry(4, 132, 110, 20);
    p->levelsrCheck = named(new QCheckBox("Levels right", p), "levelsrCheck");
    p->levelsrCheck->setGeometry(160, 132, 110, 20);

    connect(p->deletebutton, &QToolButton::clicked, this, [this, p] { deleteButtonClick(p); });
    connect(p->leftbutton, &QToolButton::clicked, this, [this, p] { leftButtonClick(p); });
    connect(p->rightbutton, &QToolButton::clicked, this, [this, p] { rightButtonClick(p); });
    connect(p->widthEdit, &QLineEdit::textChanged, this, [this, p] { widthEditChange(p); });
    connect(p->titleEdit, &QLineEdit::textChanged, this, [this, p] { titleEditChange(p); });
    connect(p->depthCombo, &QComboBox::currentIndexChanged, this, [this, p] { depthComboChange(p); });
    connect(p->dataCombo, &QComboBox::currentIndexChanged, this, [this, p] { dataComboChange(p); });
    connect(p->data2combo, &QComboBox::currentIndexChanged, this, [this, p] { data2ComboChange(p); });
    connect(p->typecombo, &QComboBox::currentIndexChanged, this, [this, p] { typeComboChange(p); });
    connect(p->xstartEdit, &QLineEdit::textChanged, this, [this, p] { xstartEditChange(p); });
    connect(p->xendEdit, &QLineEdit::textChanged, this, [this, p] { xendEditChange(p); });
    connect(p->levelsCheck, &QCheckBox::toggled, this, [this, p] { levelsCheckChange(p); });
    connect(p->levelsrCheck, &QCheckBox::toggled, this, [this, p] { levelsrCheckChange(p); });

    p->graphwidth = p->widthEdit->text().toInt();
    chartwidth += p->graphwidth;
    graphs.push_back(p);
    strips->resize(std::max(1, 301 * static_cast<int>(graphs.size())), 158);
    p->show();
    sizepaintbox();
}

Tchartsettings TstratchartForm::settings() const {
    Tchartsettings s;
    s.chartheight = chartheight;
    s.leftmargin = leftmargin;
    s.rightmargin = rightmargin;
    s.topmargin = topmargin;
    s.botmargin = botmargin;
    s.bottomlevel = bottomlevel;
    s.toplevel = toplevel;
    s.depths = depthCheck->isChecked();
    s.levelticks = leveltickSpinBox->value();
    s.font = fontname();
    s.fontsize = fontsizevalue();
    return s;
}

std::vector<Tchartpanel> TstratchartForm::readpanels(bool resetscale) {
    std::vector<Tchartpanel> out;
    out.reserve(graphs.size());
    for (Tspanel* sp : graphs) {
        Tchartpanel p;
        p.graphwidth = sp->graphwidth;
        p.title = sp->titleEdit->text();
        p.depthindex = sp->depthCombo->currentIndex();
        p.dataindex = sp->dataCombo->currentIndex();
        p.data2index = sp->data2combo->currentIndex();
        p.kind = sp->typecombo->currentIndex();
        p.levelsleft = sp->levelsCheck->isChecked();
        p.levelsright = sp->levelsrCheck->isChecked();
        if (!resetscale) {
            // A box that does not hold a number keeps the range it had; one
            // still showing what a rescale wrote stands for the exact range.
            auto read = [](const QLineEdit* box, const QString& written, double& x) {
                if (box->text() == written && !written.isEmpty()) return;
                if (const auto v = boxvalue(box)) x = std::clamp(*v, -9999999.0, 9999999.0);
            };
            read(sp->xstartEdit, sp->xstartwritten, sp->xstart);
            read(sp->xendEdit, sp->xendwritten, sp->xend);
        }
        p.xstart = sp->xstart;
        p.xend = sp->xend;
        out.push_back(p);
    }
    return out;
}

void TstratchartForm::redrawchart(bool resetscale) {
    if (batch_ > 0) {
        pending_ = true;
        pendingrescale_ = pendingrescale_ || resetscale;
        return;
    }
    fontsize = static_cast<int>(std::trunc(fontsizevalue()));
    std::vector<Tchartpanel> panels = readpanels(resetscale);
    fitbitmap();
    Tchartwriter* writer = svgwrite || pdfwrite ? writer_ : nullptr;
    const Tchartpassreport report =
        drawchart(bitmap, settings(), panels, columns.get(), resetscale, levelscale, writer);
    lithologydrawn_ = report.lithology;

    // The panels that found their columns show the range they took.
    for (std::size_t k = 0; k < graphs.size() && resetscale && columns; ++k)
        if (std::find(report.mismatched.begin(), report.mismatched.end(), static_cast<int>(k) + 1) ==
            report.mismatched.end())
            writexboxes(graphs[k], panels[k].xstart, panels[k].xend);
    PaintBox1->update();
    for (std::size_t i = 0; i < report.mismatched.size(); ++i) showError(kMismatch);
}

void TstratchartForm::fitbitmap() {
    if (bitmap.width() != chartwidth || bitmap.height() != chartheight)
        bitmap = QImage(std::max(1, chartwidth), std::max(1, chartheight), QImage::Format_RGB32);
}

void TstratchartForm::writexboxes(Tspanel* sp, double xstart, double xend) {
    sp->xstart = xstart;
    sp->xend = xend;
    sp->xstartwritten = generalformat(xstart, 5, 0, QLatin1Char('.'));
    sp->xendwritten = generalformat(xend, 5, 0, QLatin1Char('.'));
    const QSignalBlocker b1(sp->xstartEdit), b2(sp->xendEdit);
    sp->xstartEdit->setText(sp->xstartwritten);
    sp->xendEdit->setText(sp->xendwritten);
}

void TstratchartForm::rescaleboxes(const Tspanel* only) {
    if (!columns) return;
    const std::vector<Tchartpanel> panels = readpanels(true);
    for (std::size_t k = 0; k < panels.size(); ++k) {
        if (only && graphs[k] != only) continue;
        if (!panelfits(panels[k], *columns)) continue;
        double xs = 0, xe = 0;
        panelxrange(panels[k], *columns, xs, xe);
        writexboxes(graphs[k], xs, xe);
    }
}

void TstratchartForm::writelevelboxes() {
    bottomlevel = std::clamp(bottomlevel, -99999.0, 99999.0);
    toplevel = std::clamp(toplevel, -99999.0, 99999.0);
    {
        const QSignalBlocker b1(bottomlevelNumber), b2(toplevelNumber);
        bottomlevelNumber->setText(leveltext(bottomlevel));
        toplevelNumber->setText(leveltext(toplevel));
    }
    // The boxes' own handlers store what they show and redraw.
    bottomlevelNumberChange();
    toplevelNumberChange();
}

void TstratchartForm::bracket() {
    double b = 0, t = 0;
    if (!columns || !bracketlevels(readpanels(true), *columns, depthCheck->isChecked(), b, t)) return;
    bottomlevel = b;
    toplevel = t;
    writelevelboxes();
}

void TstratchartForm::extendlevels() {
    double b = 0, t = 0;
    if (!columns || !bracketlevels(readpanels(true), *columns, depthCheck->isChecked(), b, t)) return;
    if (depthCheck->isChecked()) {
        bottomlevel = std::max(bottomlevel, b);
        toplevel = std::min(toplevel, t);
    } else {
        bottomlevel = std::min(bottomlevel, b);
        toplevel = std::max(toplevel, t);
    }
    writelevelboxes();
}

void TstratchartForm::placepanels() {
    for (std::size_t k = 0; k < graphs.size(); ++k) {
        graphs[k]->index = static_cast<int>(k);
        graphs[k]->setGeometry(301 * static_cast<int>(k), 0, 300, 158);
    }
    ScrollBox2->widget()->resize(std::max(1, 301 * static_cast<int>(graphs.size())), 158);
    ScrollBox1->update();
}

void TstratchartForm::sizepaintbox() {
    auto side = [this](int pixels) {
        return static_cast<int>(std::clamp(std::round(pixels * chartscale), 1.0, double(QWIDGETSIZE_MAX)));
    };
    PaintBox1->setFixedSize(side(chartwidth), side(chartheight));
    PaintBox1->update();
}

void TstratchartForm::freepanels() {
    for (Tspanel* p : graphs) delete p;
    graphs.clear();
    chartwidth = leftmargin + rightmargin;
    placepanels();
    sizepaintbox();
}

// ---- Handlers ----------------------------------------------------------------------

void TstratchartForm::addgraphButtonClick() {
    if (!columns) return;
    Tchartbatch batch(*this);
    addgraph();
    // A new panel shows its column at once, over the column's range.
    rescaleboxes(graphs.back());
    if (graphs.size() == 1)
        bracket();
    else
        extendlevels();
    redrawchart(false);
}

void TstratchartForm::heightNumberChange() {
    const auto v = boxvalue(heightNumber);
    if (!v) return;
    chartheight = static_cast<int>(std::clamp(std::trunc(*v), 0.0, 99999.0));
    sizepaintbox();
    redrawchart(false);
}

void TstratchartForm::bottomlevelNumberChange() {
    const auto v = boxvalue(bottomlevelNumber);
    if (!v) return;
    bottomlevel = std::clamp(*v, -99999.0, 99999.0);
    redrawchart(false);
}

void TstratchartForm::toplevelNumberChange() {
    const auto v = boxvalue(toplevelNumber);
    if (!v) return;
    toplevel = std::clamp(*v, -99999.0, 99999.0);
    redrawchart(false);
}

void TstratchartForm::depthCheckChange() {
    // The two ends change roles.
    Tchartbatch batch(*this);
    bracket();
    redrawchart(false);
}

void TstratchartForm::leveltickSpinBoxChange() { redrawchart(false); }

void TstratchartForm::FontNamePicker1FontNameSelected() { redrawchart(false); }

void TstratchartForm::FontSizePicker1FontSizeSelected() { redrawchart(false); }

void TstratchartForm::widthEditChange(Tspanel* p) {
    bool ok = false;
    const int w = p->widthEdit->text().trimmed().toInt(&ok);
    if (!ok) return;
    const int width = std::clamp(w, 0, 9999);
    chartwidth += width - p->graphwidth;
    p->graphwidth = width;
    sizepaintbox();
    redrawchart(false);
}

void TstratchartForm::titleEditChange(Tspanel*) { redrawchart(false); }

// A panel given other columns or another kind takes the range of what it
// now draws; the ranges typed into the other panels stay.
void TstratchartForm::depthComboChange(Tspanel* p) {
    Tchartbatch batch(*this);
    bracket();
    rescaleboxes(p);
    redrawchart(false);
}

void TstratchartForm::dataComboChange(Tspanel* p) {
    {
        const QSignalBlocker b(p->data2combo);
        p->data2combo->setCurrentIndex(p->dataCombo->currentIndex());
    }
    rescaleboxes(p);
    redrawchart(false);
}

void TstratchartForm::data2ComboChange(Tspanel* p) {
    rescaleboxes(p);
    redrawchart(false);
}

void TstratchartForm::typeComboChange(Tspanel* p) {
    rescaleboxes(p);
    redrawchart(false);
}

void TstratchartForm::xstartEditChange(Tspanel* p) {
    if (boxvalue(p->xstartEdit)) redrawchart(false);
}

void TstratchartForm::xendEditChange(Tspanel* p) {
    if (boxvalue(p->xendEdit)) redrawchart(false);
}

void TstratchartForm::levelsCheckChange(Tspanel*) { redrawchart(false); }

void TstratchartForm::levelsrCheckChange(Tspanel*) { redrawchart(false); }

void TstratchartForm::leftButtonClick(Tspanel* p) {
    const std::size_t i = static_cast<std::size_t>(p->index);
    if (i > 0 && i < graphs.size()) {
        std::swap(graphs[i], graphs[i - 1]);
        placepanels();
    }
    redrawchart(false);
}

void TstratchartForm::rightButtonClick(Tspanel* p) {
    const std::size_t i = static_cast<std::size_t>(p->index);
    if (i + 1 < graphs.size()) {
        std::swap(graphs[i], graphs[i + 1]);
        placepanels();
    }
    redrawchart(false);
}

void TstratchartForm::deleteButtonClick(Tspanel* p) {
    const auto it = std::find(graphs.begin(), graphs.end(), p);
    if (it == graphs.end()) return;
    Tchartbatch batch(*this);
    chartwidth -= p->graphwidth;
    graphs.erase(it);
    // The button that asked is the panel's own: the panel goes once its
    // click is over.
    p->hide();
    p->deleteLater();
    placepanels();
    sizepaintbox();
    // The last panel's level range stays in the boxes.
    if (!graphs.empty()) bracket();
    redrawchart(false);
}

void TstratchartForm::zoominButtonClick() {
    if (chartscale > 50) return;
    chartscale *= 1.25;
    sizepaintbox();
}

void TstratchartForm::zoomoutButtonClick() {
    if (chartscale < 0.02) return;
    chartscale /= 1.25;
    sizepaintbox();
}

void TstratchartForm::copyButtonClick() {
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setImage(bitmap);
}

void TstratchartForm::closeButtonClick() { close(); }

void TstratchartForm::expImageButtonClick() {
    const int f = ComboBox1->currentIndex();
    if (f < 0) return;
    const graphexportformat& format = graphexportformats()[static_cast<std::size_t>(f)];
    const QString ext = QString::fromLatin1(format.extension);
    const QString name = getSaveFileName("Save as", QString::fromLatin1(format.caption) + " (*." + ext + ")");
    if (name.isEmpty()) return;
    // The file gets the extension of the format chosen in the list.
    const QString suffix = QFileInfo(name).suffix();
    QString target = suffix.isEmpty() ? name : name.chopped(suffix.size() + 1);
    target += "." + ext;
    if (target != name && QFileInfo::exists(target) &&
        !askYesNo(QFileInfo(target).fileName() + " already exists.\nDo you want to replace it?"))
        return;
    exportchart(f, target);
}

void TstratchartForm::exportchart(int format, const QString& filename) {
    const graphexporttype type = graphexportformats().at(static_cast<std::size_t>(format)).type;
    if (type != graphexporttype::Svg && type != graphexporttype::Pdf) {
        savegraphbitmap(bitmap, filename);
        return;
    }
    fitbitmap();
    const bool svg = type == graphexporttype::Svg;
    Tchartwriter writer(svg ? Tchartwriter::Kind::Svg : Tchartwriter::Kind::Pdf, bitmap, fontname());
    writer_ = &writer;
    (svg ? svgwrite : pdfwrite) = true;
    bool drawn = true;
    try {
        redrawchart(false);
    } catch (const std::exception& e) {
        showError(errortext(e));
        drawn = false;
    }
    svgwrite = pdfwrite = false;
    writer_ = nullptr;
    // Nothing reaches the disk unless the whole pass was written.
    if (!drawn || !writewhole(filename, writer.finish())) return;
    if (lithologydrawn_) showError(kLithologyNotWritten);
}

// ---- The native data file ---------------------------------------------------------

std::string chartcolumnstoken(const Tcolumns& columns) {
    std::string t = "cols";
    for (const TcolumnP& c : columns.columnlist) t += ":" + std::to_string(c->colnum);
    return t;
}

std::vector<int> chartcolumnsfromtoken(const std::string& token) {
    std::vector<int> cols;
    if (token.rfind("cols", 0) != 0) return cols;
    std::size_t pos = 4;
    while (pos < token.size() && token[pos] == ':') {
        const std::size_t end = std::min(token.find(':', pos + 1), token.size());
        cols.push_back(formats::toInteger(token.substr(pos + 1, end - pos - 1)));
        pos = end;
    }
    return cols;
}

int chartcolumnnow(const Tcolumns& columns, const std::vector<int>& saved, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= saved.size()) return index;
    const int colnum = saved[static_cast<std::size_t>(index)];
    for (std::size_t j = 0; j < columns.columnlist.size(); ++j)
        if (columns.columnlist[j]->colnum == colnum) return static_cast<int>(j);
    return index;
}

void TstratchartForm::readchartlines(const std::vector<std::string>& lines) {
    // The file's X starts and level range are put back once every panel is
    // in place, since the boxes' handlers rescale and bracket meanwhile.
    std::vector<std::pair<Tspanel*, QString>> xstarts;
    std::vector<int> savedcolumns;
    QString bottomtext, toptext;
    bool chartread = false;
    Tchartbatch batch(*this);
    try {
        for (const std::string& line : lines) {
            std::size_t pos = 11;  // after "<stratchart" or "<stratpanel"
            auto token = [&] { return formats::nextoken(line, pos, true); };
            auto text = [&] { return QString::fromStdString(token()); };
            if (line.rfind("<stratchart", 0) == 0) {
                freepanels();
                heightNumber->setText(text());
                bottomtext = text();
                bottomlevelNumber->setText(bottomtext);
                toptext = text();
                toplevelNumber->setText(toptext);
                {
                    const QSignalBlocker b(depthCheck);
                    depthCheck->setChecked(token() != "0");
                }
                selectfont(text());
                selectfontsize(formats::toReal(token()));
                leveltickSpinBox->setValue(formats::toInteger(token()));
                savedcolumns = chartcolumnsfromtoken(token());
                chartread = true;
                if (mainForm) mainForm->MenuItemSelallClick();
                execute();
            } else if (line.rfind("<stratpanel", 0) == 0 && columns) {
                addgraph();
                Tspanel* p = graphs.back();
                p->widthEdit->setText(text());
                p->titleEdit->setText(text());
                // The panels name columns by their place in the selection the
                // chart was made on; the whole sheet is selected now.
                for (QComboBox* c : {p->depthCombo, p->dataCombo, p->data2combo}) {
                    const int saved = formats::toInteger(token());
                    c->setCurrentIndex(chartcolumnnow(*columns, savedcolumns, saved));
                }
                p->typecombo->setCurrentIndex(formats::toInteger(token()));
                {
                    const QSignalBlocker b1(p->levelsCheck), b2(p->levelsrCheck);
                    p->levelsCheck->setChecked(token() != "0");
                    p->levelsrCheck->setChecked(token() != "0");
                }
                xstarts.emplace_back(p, text());
                redrawchart(false);
            }
        }
    } catch (const std::exception& e) {
        showError(errortext(e));
    }
    if (pendingrescale_) {
        rescaleboxes();
        pendingrescale_ = false;
    }
    for (const auto& [p, x] : xstarts) {
        const QSignalBlocker b(p->xstartEdit);
        p->xstartEdit->setText(x);
    }
    if (chartread) {
        bottomlevelNumber->setText(bottomtext);
        toplevelNumber->setText(toptext);
    }
}

std::vector<std::string> TstratchartForm::writechartlines() const {
    if (graphs.empty()) return {};
    const auto flag = [](bool b) { return std::string(b ? "-1" : "0"); };
    const auto real = [](double v) { return leveltext(v).toStdString(); };
    std::vector<std::string> out;
    out.push_back("<stratchart " + std::to_string(chartheight) + " " + real(bottomlevel) + " " + real(toplevel) + " " +
                  flag(depthCheck->isChecked()) + " " + quoted(fontname()) + " " + real(fontsizevalue()) + " " +
                  std::to_string(leveltickSpinBox->value()) + (columns ? " " + chartcolumnstoken(*columns) : "") + " >");
    for (const Tspanel* p : graphs)
        out.push_back("<stratpanel " + linetoken(p->widthEdit->text(), QString::number(p->graphwidth)) + " " +
                      quoted(p->titleEdit->text()) + " " + std::to_string(p->depthCombo->currentIndex()) + " " +
                      std::to_string(p->dataCombo->currentIndex()) + " " +
                      std::to_string(p->data2combo->currentIndex()) + " " +
                      std::to_string(p->typecombo->currentIndex()) + " " + flag(p->levelsCheck->isChecked()) + " " +
                      flag(p->levelsrCheck->isChecked()) + " " +
                      linetoken(p->xstartEdit->text(), generalformat(p->xstart, 15, 0, QLatin1Char('.'))) + "  >");
    return out;
}

}  // namespace stelk
