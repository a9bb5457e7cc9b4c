#include "forms/curvefitForm.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/graphplace.h"
#include "forms/optioncolumn.h"
#include "forms/virtualGrid.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
#include "platform/graphtype.h"
#include "platform/numtext.h"

namespace stelk {

QString floattostr(double v) {
    QString t = QString::fromStdString(formatShortest(v));
    const char mark = localeDecimalSeparator();
    if (mark != '.') t.replace('.', QChar(mark));
    return t;
}

TcurvefitForm::TcurvefitForm(QWidget* owner, const QString& caption, const QString& helppage, QSize size,
                             QSize plotsize, int panelwidth, bool tabbed)
    : TanalysisForm(owner, caption, helppage, size) {
    auto* plotPage = tabbed ? new QWidget : nullptr;
    auto* ph = tabbed ? new QHBoxLayout(plotPage) : new QHBoxLayout;
    PaintBox1 = named(new grpaintbox(plotsize), "PaintBox1");
    ph->addWidget(PaintBox1, 1);
    auto* column = new Toptioncolumn(panelwidth);
    column->setObjectName("panelColumn");
    panel_ = column->column();
    panel_->setContentsMargins(9, 9, 9, 9);
    ph->addWidget(column);
    if (tabbed) {
        TabControl1 = named(new QTabWidget, "TabControl1");
        TabControl1->addTab(plotPage, "Plot");
        contentLayout()->addWidget(TabControl1);
    } else {
        contentLayout()->addLayout(ph);
    }
    graphsetButton = named(new QPushButton("Graph settings"), "graphsetButton");
    connect(graphsetButton, &QPushButton::clicked, this, [this] { PaintBox1->showsettings(); });
}

TcurvefitForm::~TcurvefitForm() = default;

void TcurvefitForm::endpanel() {
    panel_->addWidget(graphsetButton);
    panel_->addStretch();
}

grcontext& TcurvefitForm::beginfitplot(const QString& xname, const QString& yname, bool flip, bool filled) {
    bool fresh = false;
    grcontext& g = PaintBox1->beginplot([this] { columnsplot(); }, &fresh);
    if (fresh) {
        g.axes = true;
        if (filled) g.filledpoly = true;
    }
    g.xlabeltext = flip ? yname : xname;
    g.ylabeltext = flip ? xname : yname;
    return g;
}

namespace {

QSize leastfitbox(const grcontext& g) {
    // A plot area of about 160 x 120 pixels beside the axes' numbers and
    // titles still shows a curve and its points apart.
    constexpr int leastwidth = 240, leastheight = 200, axisroom = 60;
    if (g.title.isEmpty()) return {leastwidth, leastheight};
    QFont font = graphfont(g.font);
    font.setPointSizeF(g.fontsize > 0 ? g.fontsize : 8);
    // The title is centred on the whole box: it clears the numbers of the
    // vertical axis when the box is its width and their room on each side.
    const int title = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(g.title)));
    return {std::max(leastwidth, title + 2 * axisroom), leastheight};
}

}  // namespace

void TcurvefitForm::endfitplot() {
    if (const grcontextP g = PaintBox1->grc()) keepleastsize(PaintBox1, leastfitbox(*g));
    PaintBox1->endplot();
}

void TcurvefitForm::addband(grcontext& g, const TarrayD& x, const TarrayD& lo, const TarrayD& hi, int n, bool flip,
                            int linewidth) {
    if (!g.filledpoly) {
        addpolyline(g, x, lo, linewidth, 0xFF0000FFu, dashstyle::Solid, flip, -1);
        addpolyline(g, x, hi, linewidth, 0xFF0000FFu, dashstyle::Solid, flip, -1);
        return;
    }
    // Along the lower limit and back along the upper one.
    std::vector<double> px, py;
    for (int i = 1; i <= n; ++i) {
        px.push_back(x[i]);
        py.push_back(lo[i]);
    }
    for (int i = n; i >= 1; --i) {
        px.push_back(x[i]);
        py.push_back(hi[i]);
    }
    if (flip) std::swap(px, py);
    addshade(g, std::move(px), std::move(py), 1, 0xFFFF0000u);
}

TxyfitForm::~TxyfitForm() = default;

bool TxyfitForm::takepairs(int minpairs) {
    TcolumnsP fresh;
    TarrayD x, y;
    if (!xypairs(fresh, x, y, minpairs)) return false;
    if (stdevvec(x) == 0) {
        showError("All x values are identical");
        mainForm->freecolumns(fresh);
        return false;
    }
    columns = std::move(fresh);
    N = static_cast<int>(x.length()) - 1;
    vec1 = x;
    vec2 = y;
    const auto first = x.storage().begin() + 1, last = x.storage().end();
    minx = *std::min_element(first, last);
    maxx = *std::max_element(first, last);
    miny = *std::min_element(y.storage().begin() + 1, y.storage().end());
    maxy = *std::max_element(y.storage().begin() + 1, y.storage().end());
    return true;
}

void TxyfitForm::fillresiduals(TvirtualGrid* grid, const QStringList& heads, const std::function<double(double x)>& f,
                               const std::function<QString(double)>& data,
                               const std::function<QString(double)>& fitted) {
    // The values are taken now, the texts when a row comes into view.
    struct Rows {
        std::vector<double> x, y, fx;
    };
    auto rows = std::make_shared<Rows>();
    rows->x.resize(N);
    rows->y.resize(N);
    rows->fx.resize(N);
    for (int i = 1; i <= N; ++i) {
        rows->x[i - 1] = vec1[i];
        rows->y[i - 1] = vec2[i];
        rows->fx[i - 1] = f(vec1[i]);
    }
    grid->setcells(4, N + 1, [rows, heads, data, fitted](int col, int row) -> QString {
        if (row == 0) return col < heads.size() ? heads[col] : QString();
        const std::size_t i = static_cast<std::size_t>(row - 1);
        switch (col) {
            case 0: return data(rows->x[i]);
            case 1: return data(rows->y[i]);
            case 2: return fitted(rows->fx[i]);
            default: return fitted(rows->y[i] - rows->fx[i]);
        }
    });
}

}  // namespace stelk
