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

enum class LagPlotStyle { Line = 0, Bars, Points };

// The "Plot style" list on a side panel, "Line" chosen.
QComboBox* addplotstylecombo(QVBoxLayout* panel);
LagPlotStyle plotstyle(const QComboBox* combo);

struct LagPlotColours {
    TColor line, bar, point;
};

// values[1..] at x = start, start + 1, ...: lines, bars (bar k of m side by
// side) or dots. An undefined value (MISSING) adds nothing.
void plotlagcurve(grcontext& g, const TarrayD& values, int start, LagPlotStyle style, const LagPlotColours& c,
                  int bar = 1, int bars = 1);

// myfloat(value, 5, 2) with the decimal mark of the settings, or "-" for an
// undefined value.
QString lagnumber(double value);

}  // namespace stelk
