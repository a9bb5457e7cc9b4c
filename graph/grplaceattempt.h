// One placement of every label in a given order (grrepel.h): each takes
// the first free place beside its mark where it reads as its own, else the
// place the pairwise force pushes it to, else the first free place on
// rings further out, with a leader line; leader lines that cross are
// untangled and the labels that lost their places try the rings again.
#pragma once

#include <cstddef>
#include <vector>

namespace stelk {

class labelfield;
struct placement;

// The labels of `order` placed in that order, each searching its rings
// first in its direction of `way`; with `ringsincrowds` the labels in
// crowds take no place beside their marks and are all led out of their
// crowds, keeping clear of the crowds' room. Beyond `repelleaderlabels`
// labels the placement is tried once, without rings, and the grid of
// marks is not looked at again after it: that one try takes the grid over
// rather than copying marks by the hundred thousand.
// `start`, where given: labels placed already, which keep their places
// (the blocks of points that coincide); `order` holds the others.
placement attemptplaces(labelfield& f, const std::vector<std::size_t>& order, bool ringsincrowds,
                        const std::vector<double>& way, const placement* start = nullptr);

}  // namespace stelk
