// The names of the label placement (grrepel.h): a name identifies a
// variable or a series and is never thinned for a point's label.
#pragma once

#include <cstddef>
#include <vector>

namespace stelk {

class labelfield;
struct placement;

// A name that no try placed takes its place as if the points' labels were
// not there (its first free place beside its anchor, else on the rings),
// and the points' labels in its way are left out, each counted in the
// note. Those then try the rings once more around the name, so that few
// labels go. The names with leader lines are led out again fanned out by
// their angle around their crowd where that places more of them. As a last
// resort a name is led further, out to half the plot area's diagonal
// (ledfar), and an arrow's name that finds no place takes one in any
// direction rather than be left out. `order`: the order of the last
// placement in orders.
void placenames(labelfield& f, placement& best, const std::vector<std::size_t>& order, std::vector<char>& ledfar);

}  // namespace stelk
