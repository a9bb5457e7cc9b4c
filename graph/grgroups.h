// Group builders: mark each group of a scatter plot as a whole with its
// convex hull, its confidence ellipse or its name at its centroid. Like the
// other builders they only append objects.
//
// Members of group g: the rows i (from 1, in order) with groups[i] = g and
// both x[i] and y[i] present; a missing group code belongs to no group. A
// group's colour is the row colour of its first member. `swap` exchanges
// the horizontal and vertical coordinates of every member first.
#pragma once

#include <QStringList>
#include <vector>

#include "graph/grcontext.h"

namespace stelk {

// One Polygon (layer 0, the group's colour) per group 1..numgroups whose
// convex hull has at least three corners, corners counter-clockwise from the
// lowest point. Points closer than 1e-10 in both coordinates count once.
void plothulls(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayI& groups, int numgroups,
               const TarrayCol& colours, bool swap);
// One translucent confidence Ellipse (layer 0) per group of at least three
// members that are not all one point, from the covariance matrix of the
// members (divisor n - 1): variances along its principal axes, the angle of
// the first axis and n; sized at render time by the context's ellipselevel.
void plotellipses(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayI& groups, const TarrayCol& colours,
                  bool swap);
// The group name (names[g - 1]) centred on each group's centroid, layer 3,
// opaque red.
void plotgrouplabels(grcontext& g, const TarrayD& x, const TarrayD& y, const TarrayI& groups,
                     const QStringList& names, bool swap);

// The convex hull by gift wrapping, as plothulls finds it: indices (from 0)
// of the hull's corners among the points, counter-clockwise from the first
// lowest point. The points are taken as distinct. Fewer than three corners
// (collinear points, or all at one height) give an empty list.
std::vector<std::size_t> gifthull(const std::vector<double>& px, const std::vector<double>& py);

// Eigen decomposition of the symmetric 2 x 2 matrix [s11 s12; s12 s22] in
// closed form: d1 >= d2, both made non-negative, and the angle (radians,
// -pi/2 .. pi/2) of d1's axis from the horizontal.
void symeigen2(double s11, double s12, double s22, double& d1, double& d2, double& angle);

}  // namespace stelk
