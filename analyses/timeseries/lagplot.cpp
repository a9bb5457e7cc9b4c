#include "analyses/timeseries/lagplot.h"

#include <QComboBox>

#include "app/mainUnit.h"
#include "forms/optionpanel.h"
#include "app/selection.h"
#include "graph/grbuilders.h"
#include "graph/grcolors.h"
#include "graph/grsymbols.h"
#include "graph/grpaintbox.h"

namespace stelk {

QComboBox* addplotstylecombo(QVBoxLayout* panel) {
    return addcombo(panel, "Plot style", {"Line", "Bars", "Points"}, 0, "plotCombo");
}

LagPlotStyle plotstyle(const QComboBox* combo) {
    const int i = combo->currentIndex();
    return i == 1 ? LagPlotStyle::Bars : i == 2 ? LagPlotStyle::Points : LagPlotStyle::Line;
}

void plotlagcurve(grcontext& g, const TarrayD& values, int start, LagPlotStyle style, const LagPlotColours& c,
                  int bar, int bars, int round) {
    switch (style) {
        case LagPlotStyle::Line: {
            // One object per curve, so that the legend finds each series'
            // own dash among curves of one colour.
            TarrayD lags(values.length());
            for (std::size_t i = 1; i < lags.length(); ++i) lags[i] = start + static_cast<double>(i) - 1;
            addpolyline(g, lags, values, 1, c.line, seriesdash(round), false, -1.0);
            break;
        }
        case LagPlotStyle::Bars: {
            TarrayCol colours(values.length(), c.bar);
            plotbars(g, values, start, bar, bars, colours, false);
            break;
        }
        case LagPlotStyle::Points: {
            const otype symbol = seriessymbol(round);
            for (std::size_t i = 1; i < values.length(); ++i)
                if (!ismissing(values[i])) addsymbolkind(g, symbol, start + static_cast<double>(i) - 1, values[i], 2, c.point);
            break;
        }
    }
}

grcontext& beginlagplot(grpaintbox* box, Tprocedure replot, const QString& ytitle) {
    bool fresh = false;
    grcontext& g = box->beginplot(std::move(replot), &fresh);
    if (fresh) {
        g.axes = true;
        g.xlabels = false;
        g.xlabeltext = "Lag";
        g.ylabeltext = ytitle;
    }
    // Lags are counted in whole steps of the series: a tick at lag 7.5
    // would name a lag that does not exist.
    g.wholex = true;
    return g;
}

QString rowseries(const Tcolumns& columns, int minrows, TarrayD& vec, int& n) {
    if (columns.numcolumns != 1) return "One column must be selected";
    const Tcolumn& c = *columns.columnlist[0];
    if (c.nall < minrows) return QString("At least %1 values must be given").arg(minrows);
    n = c.nall;
    vec = c.vec;
    vec.setlength(static_cast<std::size_t>(n) + 1);
    return QString();
}

QString lagnumber(double value) {
    if (ismissing(value)) return "-";
    return mainForm ? mainForm->myfloat(value, 5, 2) : QString::number(value, 'g', 5);
}

}  // namespace stelk
