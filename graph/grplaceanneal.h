// The search over the places of all labels together of the label
// placement (grrepel.h), for a graph of few labels that the placements in
// orders left some out of.
#pragma once

namespace stelk {

class labelfield;
struct placement;

// Simulated annealing from a fixed seed, so that every render gives the
// same places: each label takes one of its free places, near its mark or
// on the rings with a leader line, or is left out; two labels that meet, a
// leader line through another label and two leader lines that cross cost
// more than a label left out, so that the search ends with none of them.
// Starts from `best` and keeps what it finds there where that places more
// labels.
void annealplaces(labelfield& f, placement& best);

}  // namespace stelk
