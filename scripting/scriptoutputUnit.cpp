#include "scripting/scriptoutputUnit.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <limits>

#include "app/output.h"
#include "graph/grboxplot.h"
#include "graph/grbuilders.h"
#include "graph/grellipse.h"
#include "graph/grexport.h"
#include "graph/grexportdialog.h"
#include "graph/grgroups.h"
#include "graph/grhistogram.h"
#include "graph/grlines.h"
#include "graph/grmatrix.h"
#include "graph/grpaintbox.h"
#include "graph/grrender.h"
#include "graph/grrose.h"
#include "graph/grscale.h"
#include "graph/grsymbols.h"
#include "graph/grtexts.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/eventloop.h"
#include "platform/scriptvalue.h"

namespace stelk {

TscriptoutputForm* scriptoutputForm = nullptr;

namespace {

// The box plot's fill (ARGB).
constexpr TColor boxfill = 0xFFD2B48Cu;
// The most cells the table may be given, and the most bins or sectors of
// a histogram or rose: a mistyped number must not take all the memory.
constexpr long long maxtablecells = 10'000'000;
constexpr int maxbins = 100'000;

QPushButton* button(const char* name, const QString& caption, QWidget* parent, int x, int y, int w = 74) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(x, y, w, 22);
    return b;
}

void checkbins(int n) {
    if (n > maxbins) throw TscriptError(QStringLiteral("%1 bins are too many (at most %2)").arg(n).arg(maxbins));
}

}  // namespace

TscriptoutputForm::TscriptoutputForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("scriptoutputForm");
    setWindowTitle("Script output");
    resize(568, 418);

    Layout1 = new QWidget(this);
    Layout1->setObjectName("Layout1");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(Layout1);
    auto* layout = new QVBoxLayout(Layout1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    TabControl1 = new QTabWidget(Layout1);
    TabControl1->setObjectName("TabControl1");
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName("Memo1");
    TabControl1->addTab(Memo1, "Text");

    auto* graphpage = new QWidget;
    auto* graphrow = new QHBoxLayout(graphpage);
    graphrow->setContentsMargins(0, 0, 0, 0);
    PaintBox1 = new grpaintbox(QSize(408, 352), graphpage);
    graphrow->addWidget(PaintBox1, 1);
    auto* Panel2 = new QWidget(graphpage);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedWidth(160);
    graphsetButton = button("graphsetButton", "Graph settings", Panel2, 16, 308, 129);
    graphrow->addWidget(Panel2);
    TabControl1->addTab(graphpage, "Graphic");

    TMSFNCGrid1 = new QTableWidget;
    TMSFNCGrid1->setObjectName("TMSFNCGrid1");
    TMSFNCGrid1->horizontalHeader()->hide();
    TMSFNCGrid1->verticalHeader()->hide();
    TMSFNCGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TMSFNCGrid1->setSelectionMode(QAbstractItemView::NoSelection);
    TMSFNCGrid1->verticalHeader()->setDefaultSectionSize(20);
    TMSFNCGrid1->horizontalHeader()->setDefaultSectionSize(80);
    // The grid's start size until a script sets its own.
    TMSFNCGrid1->setRowCount(10);
    TMSFNCGrid1->setColumnCount(5);
    TabControl1->addTab(TMSFNCGrid1, "Table");
    TabControl1->setCurrentIndex(0);
    layout->addWidget(TabControl1, 1);

    auto* Panel1 = new QWidget(Layout1);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedHeight(40);
    closeButton = button("closeButton", "Close", Panel1, 160, 10);
    copyButton = button("copyButton", "Copy", Panel1, 304, 10);
    layout->addWidget(Panel1);

    connect(closeButton, &QPushButton::clicked, this, &TscriptoutputForm::closeButtonClick);
    connect(copyButton, &QPushButton::clicked, this, &TscriptoutputForm::copyButtonClick);
    connect(graphsetButton, &QPushButton::clicked, this, &TscriptoutputForm::graphsetButtonClick);

    // The graph exists from the start: scripts add to it, and a change of
    // its settings draws it again as it stands.
    grc = &PaintBox1->beginplot([this] { repaintgraph(); });
    setscale(*grc);
}

TscriptoutputForm::~TscriptoutputForm() {
    if (scriptoutputForm == this) scriptoutputForm = nullptr;
}

void TscriptoutputForm::graphsetButtonClick() { PaintBox1->showsettings(); }

void TscriptoutputForm::copyButtonClick() {
    QClipboard* clip = QApplication::clipboard();
    if (!clip) return;
    switch (TabControl1->currentIndex()) {
        case 0: clip->setText(Memo1->toPlainText()); break;
        case 1: clip->setImage(PaintBox1->bitmap()); break;
        default: clip->setText(gridtotext(TMSFNCGrid1->model())); break;
    }
}

void TscriptoutputForm::repaintgraph() { PaintBox1->redraw(); }

grcontext& TscriptoutputForm::changedgraph() {
    PaintBox1->giveuppicture();
    return *grc;
}

void TscriptoutputForm::redrawgraphic() {
    autoscale(changedgraph(), true, true);
    repaintgraph();
    letEventLoopRun();
}

void TscriptoutputForm::cleargraphic() { cleargraph(changedgraph()); }

void TscriptoutputForm::setaxes(double x1, double x2, double y1, double y2) {
    grcontext& g = changedgraph();
    g.xscalestart = x1;
    g.xscaleend = x2;
    g.yscalestart = y1;
    g.yscaleend = y2;
    setscale(g);
    repaintgraph();
    letEventLoopRun();
}

void TscriptoutputForm::drawline(double x1, double y1, double x2, double y2, TColor color) {
    addline(changedgraph(), x1, y1, x2, y2, 1, color, dashstyle::Solid, -1);
}

void TscriptoutputForm::drawpoints(const TarrayD& x, const TarrayD& y, TColor color) {
    grcontext& g = changedgraph();
    for (std::size_t i = 1; i < x.length(); ++i) adddot(g, x[i], y[i], 1, color);
}

void TscriptoutputForm::drawsymbols(const TarrayD& x, const TarrayD& y, TColor color, const QString& sym) {
    grcontext& g = changedgraph();
    for (std::size_t i = 1; i < x.length(); ++i) addsymbol(g, x[i], y[i], 1, sym, QString(), color);
}

void TscriptoutputForm::drawconvexhull(const TarrayD& x, const TarrayD& y, TColor color) {
    const std::size_t n = x.length();
    TarrayD xs(n), ys(n);
    for (std::size_t i = 1; i < n; ++i) {
        xs[i] = x[i];
        ys[i] = y[i];
    }
    TarrayI groups(n, 1);
    TarrayCol colours(n, color);
    plothulls(changedgraph(), xs, ys, groups, 1, colours, false);
}

void TscriptoutputForm::drawtext(double x1, double y1, const QString& text, TColor color) {
    addtxt(changedgraph(), x1, y1, 2, color, text, true);
}

void TscriptoutputForm::drawellipse(double cx, double cy, double major, double minor, double angle, TColor color) {
    addellipse(changedgraph(), cx, cy, major, minor, angle, 1, color, dashstyle::Solid, 0, true, false);
}

void TscriptoutputForm::drawrectangle(double x1, double y1, double x2, double y2, TColor color) {
    addrec(changedgraph(), x1, y1, x2, y2, 1, color, false, false);
}

void TscriptoutputForm::drawmatrix(const TarrayDD& a, int m, int n, bool interpol) {
    double largest = -999999, smallest = 999999;
    for (int i = 1; i <= m; ++i)
        for (int j = 1; j <= n; ++j) {
            const double v = a[i][j];
            if (ismissing(v)) continue;
            largest = std::max(largest, v);
            smallest = std::min(smallest, v);
        }
    // A matrix without rows or columns covers no area.
    grcontext& g = changedgraph();
    if (m >= 1 && n >= 1) addmatrix(g, a, 0, -m, n, 0, 0, 0, interpol);
    g.colorscale = true;
    g.colorscalemin = smallest;
    g.colorscalemax = largest;
    g.xscalestart = 0;
    g.xscaleend = n;
    g.yscalestart = -m;
    g.yscaleend = 0;
    g.negativey = true;
    setscale(g);
    repaintgraph();
}

void TscriptoutputForm::drawhistogram(const TarrayD& x, int nbins, TColor color, bool kde) {
    checkbins(nbins);
    double lower = MISSING, upper = MISSING;
    plothistogram(changedgraph(), x, 0, 1, color, nbins, lower, upper, false, kde, false, false, false);
}

void TscriptoutputForm::drawbars(const TarrayD& x, TColor color) {
    TarrayCol colours(x.length(), color);
    plotbars(changedgraph(), x, 1, 1, 1, colours, false);
}

void TscriptoutputForm::drawboxplot(const TarrayD& x, double xpos, bool outliers) {
    TarrayD values = x;
    std::vector<bool> marks;
    plotboxplot(changedgraph(), values, xpos, 1, boxquartilesInterpolated, false, outliers, false, boxfill, marks);
}

void TscriptoutputForm::drawrose(const TarrayD& x, int nbins, bool equalarea, bool kde) {
    checkbins(nbins);
    int largest = 0;
    plotrose(changedgraph(), x, nbins, equalarea, false, true, true, kde, false, largest);
}

void TscriptoutputForm::savegraphic(const QString& name) {
    if (name.endsWith(QLatin1String(".svg")) || name.endsWith(QLatin1String(".pdf"))) {
        const graphfiletype type = name.endsWith(QLatin1String(".svg")) ? graphfiletype::Svg : graphfiletype::Pdf;
        try {
            // The file shows the graph as the screen does once drawn.
            PaintBox1->finishpicture();
            exportgraphfile(*grc, name, type);
        } catch (const std::exception& e) {
            showError(errortext(e));
        }
        PaintBox1->update();
        return;
    }
    savegraphbitmap(PaintBox1->bitmap(), name);
}

void TscriptoutputForm::tablesize(int rows, int cols) {
    rows = std::max(rows, 0);
    cols = std::max(cols, 0);
    if (static_cast<long long>(rows) * cols > maxtablecells)
        throw TscriptError(QStringLiteral("A table of %1 x %2 cells is too large").arg(rows).arg(cols));
    TMSFNCGrid1->setRowCount(rows);
    TMSFNCGrid1->setColumnCount(cols);
}

void TscriptoutputForm::tableout(int row, int col, const QString& s) {
    if (row < 0 || col < 0 || row >= TMSFNCGrid1->rowCount() || col >= TMSFNCGrid1->columnCount())
        throw TscriptError(QStringLiteral("Cell (%1, %2) is outside the table of %3 rows and %4 columns")
                               .arg(row)
                               .arg(col)
                               .arg(TMSFNCGrid1->rowCount())
                               .arg(TMSFNCGrid1->columnCount()));
    TMSFNCGrid1->setItem(row, col, new QTableWidgetItem(s));
}

void TscriptoutputForm::appendline(const QString& line) { Memo1->appendPlainText(line); }

void TscriptoutputForm::cleartext() { Memo1->clear(); }

}  // namespace stelk
