#include "forms/curvefitForm.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "app/mainUnit.h"
#include "app/selection.h"
#include "forms/analysiscommon.h"
#include "forms/optioncolumn.h"
#include "graph/grbuilders.h"
#include "graph/grpaintbox.h"
#include "numlib/vecstat.h"
#include "platform/dialogs.h"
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
    auto* column = new Toptioncolumn(PaintBox1, panelwidth);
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

void TxyfitForm::fillresiduals(QTableWidget* grid, const QStringList& heads, const std::function<double(double x)>& f,
                               const std::function<QString(double)>& data,
                               const std::function<QString(double)>& fitted) {
    grid->clearContents();
    setgridsize(grid, 4, N + 1);
    for (int c = 0; c < 4; ++c) setgridcell(grid, c, 0, heads[c]);
    for (int i = 1; i <= N; ++i) {
        const double fx = f(vec1[i]);
        setgridcell(grid, 0, i, data(vec1[i]));
        setgridcell(grid, 1, i, data(vec2[i]));
        setgridcell(grid, 2, i, fitted(fx));
        setgridcell(grid, 3, i, fitted(vec2[i] - fx));
    }
}

}  // namespace stelk
