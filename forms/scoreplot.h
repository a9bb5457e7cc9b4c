// What the ordination windows' plots of two score axes share: the opening
// of the plot and the group layers over the rows' scores.
#pragma once

#include <QString>
#include <vector>

#include "graph/grpaintbox.h"
#include "numlib/arrays.h"

class QComboBox;

namespace stelk {

class TordinationForm;
struct grcontext;

// Starts the plot on box (replot draws it again): a fresh graph gets axes
// through the origin and no frame.
grcontext& begincentredplot(grpaintbox* box, Tprocedure replot);
// begincentredplot, then: null while there is nothing to plot
// (ready unset, or no axes to choose), else the graph scaled, with the
// group legend shown when legend is set and the axes captioned
// "<axisname> a" and "<axisname> b", where a and b (from 1) are the axes
// chosen in xaxis and yaxis.
grcontext* beginscoreplot(grpaintbox* box, Tprocedure replot, bool ready, const QComboBox* xaxis,
                          const QComboBox* yaxis, const QString& axisname, bool legend, int& a, int& b);

// The group layers ticked on form, over the rows' scores x[1..M], y[1..M]:
// ellipses, hulls, group labels and the legend, in that order.
void plotgrouplayers(const TordinationForm& form, grcontext& g, const TarrayD& x, const TarrayD& y);

// The length along one axis of a biplot that an arrow component of 1
// takes, for arrows of the given components (loadings, correlations) over
// rows whose scores on that axis are x[1..M]: 0.7 of the scores' span,
// shortened where that would take an arrow beyond the scores on its side.
// An arrow reaching past the points would widen the plot for itself alone
// and press the points, and their labels, into a smaller part of it.
double biplotreach(const TarrayD& x, const std::vector<double>& components);

}  // namespace stelk
