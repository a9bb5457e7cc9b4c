// The leader lines of the label placement (grrepel.h): crossing leader
// lines untangled, and long ones shortened once every label has its place.
#pragma once

#include <vector>

namespace stelk {

class labelfield;
class markgrid;
struct placement;

// Two labels whose leader lines cross change places (each centred where
// the other stood), where both fit there: the two lines are then mostly
// shorter together. A pair that cannot change places loses the label with
// the longer line. The work is bounded: the pairs are swept a few times,
// and a label changes places at most a few times over; a pair still
// crossing after that loses a label. A label placed from the start
// (`kept`) keeps its place: the other of its pair loses its. The grid
// holds the labels of p and their leader lines before and after.
void untangleleaders(labelfield& f, markgrid& grid, placement& p, const std::vector<char>& kept);

// The leader lines the placement left long: a label led out of a crowd
// took the first free place its turn left it, and the labels placed
// before it may hold the places nearer its point, beside their own
// points at the crowd's edge or on shorter rings. The longest lines
// are shortened, longest first: the label tries a nearer free place by
// itself, else the room of one of the few labels nearest its point,
// which then takes another free place, beside its own point or on its
// rings. A change is kept only where the longer line of the two labels
// is shorter than before, so that the graph's longest line never
// grows, and every place keeps the rules of the placement: it meets no
// text, reads as its point's where it has no leader line, and its
// line crosses no text, no other leader line and no other point. No
// label is left out or led far by it; the work is bounded by a budget
// of places on rings and a few sweeps. Names, arrows' names and the
// labels in a block of points that coincide (`inblock`) keep their places.
void shortenleaders(labelfield& f, placement& p, const std::vector<char>& inblock);

}  // namespace stelk
