// What the correlation windows share: the "Plot style" list (a curve as
// lines, bars or dots against the lag) and the number format of a value
// that may be undefined.
#pragma once

#include <QString>
#include <QStringList>

#include "graph/grcontext.h"
#include "numlib/arrays.h"

class QComboBox;
class QVBoxLayout;

namespace stelk {

class grpaintbox;
struct Tcolumns;

enum class LagPlotStyle { Line = 0, Bars, Points };

// The "Plot style" list on a side panel, "Line" chosen.
QComboBox* addplotstylecombo(QVBoxLayout* panel);
LagPlotStyle plotstyle(const QComboBox* combo);

struct LagPlotColours {
    TColor line, bar, point;
};

// values[1..] at x = start, start + 1, ...: one line joining the defined
// values, bars (bar k of m side by side) or dots. An undefined value
// (MISSING) adds nothing. A curve of a later round (a series that takes an
// earlier series' colour again, strokedseries) is told from it by the
// round's dash or point symbol (seriesdash, seriessymbol).
void plotlagcurve(grcontext& g, const TarrayD& values, int start, LagPlotStyle style, const LagPlotColours& c,
                  int bar = 1, int bars = 1, int round = 0);

// The start of a plot against the lag (grpaintbox::beginplot): a graph made
// at the first plot gets axes, numbers on the x axis titled "Lag" and the
// y axis title.
grcontext& beginlagplot(grpaintbox* box, Tprocedure replot, const QString& ytitle);

// Every row of the one selected column (gaps as MISSING), for the windows
// that take an evenly spaced series in row order: vec[1..n] with n its row
// count. The refusal's message ("One column must be selected", "At least
// 3 values must be given" for fewer than minrows rows), else "".
QString rowseries(const Tcolumns& columns, int minrows, TarrayD& vec, int& n);

// myfloat(value, 5, 2) with the decimal mark of the settings, or "-" for an
// undefined value.
QString lagnumber(double value);

}  // namespace stelk
