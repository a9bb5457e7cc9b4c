// The pairwise repulsion of the label placement (grrepel.h): labels that
// found no place beside their marks are pushed away from each other, from
// the labels placed and from the marks, and keep the place they are
// pushed to where it is free and near enough to read as their own.
#pragma once

#include <QPointF>
#include <cstddef>
#include <vector>

namespace stelk {

class labelfield;
class markgrid;
struct placement;

// Ten iterations of the pairwise repulsion over the points (X, Y) in
// pixels: the first `moving` points move, the others only push. The force
// between two points d pixels apart is strength / d^2, five times that
// below 20 pixels; each move is at most a step of 3 pixels, which falls by
// 0.9 per iteration, and takes effect at once. Points further apart than
// `reach` pixels do not act on each other.
void repelforce(std::vector<double>& X, std::vector<double>& Y, std::size_t moving, double strength,
                double reach);

// Where the force pushes the labels `rest` (at most repelmaxlabels), from
// their start positions, away from each other, from the labels placed in p
// and from the marks filed in the grid, which stay where they are; in the
// order of `rest`.
std::vector<QPointF> forcedplaces(const labelfield& f, const markgrid& grid, const placement& p,
                                  const std::vector<std::size_t>& rest);

}  // namespace stelk
