// The stacks of the label placement (grrepel.h): the labels of points
// that coincide stacked in one block beside their spot, and the labels of
// a crowd that leaves some out stacked in columns beside it.
#pragma once

#include <cstddef>
#include <vector>

namespace stelk {

class labelfield;
struct placement;

// A crowd of points squeezed onto one spot (by a few values far larger
// than theirs) leaves labels out whatever the order: the rings around
// each point are taken by the labels of the points beside it, and
// their leader lines fence in the rest. Those labels are stacked
// instead in a column beside the crowd, or in two, one to either side,
// each column in the order of its points from top to bottom, so that
// the straight leader lines run side by side; each label takes the
// first free place down its column whose leader line reaches no
// further than the rings (`reach`), crosses no text and no other
// leader line and runs along no line of the plot. The column stands as
// near the crowd as the free space lets it. First only the labels left
// out are stacked; where that leaves some out, the crowd's placed
// labels are stacked with them. A graph whose labels all found places
// is not touched.
// Points that coincide (a few rows alike, or nearly so, under one
// symbol) leave their labels out one by one: no leader line leaves one
// of them without crossing the others, and the lines from points a
// pixel or two apart cross near the spot. Their labels are stacked in
// one block beside the spot instead, read as the spot's as one point's
// labels are, led to it by one line where the block stands off it.
// Both are tried only where the placement `best` left labels out, up to
// `repelfarlabels` labels. `order`: the order of the last placement in
// orders, which the labels around the blocks are placed in again.
// `inblock` gets the labels that stand in their spot's block: they keep
// their places together.
void stacklabels(labelfield& f, placement& best, const std::vector<std::size_t>& order, std::vector<char>& inblock);

}  // namespace stelk
