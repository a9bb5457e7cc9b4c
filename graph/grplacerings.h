// The search on rings of the label placement (grrepel.h): the first free
// place of a label on rings around its anchor, further and further out,
// led to its mark by a leader line that crosses nothing it may not.
#pragma once

#include <QRectF>
#include <cstddef>

#include "graph/grplacefield.h"

namespace stelk {

// The first free place of label k on the rings from radius `from` to `to`
// around its anchor, each tried first in the direction `way`, then
// alternately to either side of it, that takes a leader line to the mark
// which crosses no text, runs along no line and (with `points`) crosses no
// other point, nor (with `leaders`) another leader line; outside `keepoff`
// where that is given. Its leader line is null where the place touches the
// mark.
// Each search spends places tried from `budget`, and finds nothing once it
// is spent: a crowd of labels that find no place would each try every
// place on every ring, and the placement of a few hundred would hold the
// window for seconds.
// `towards`, where given: only the places whose box meets it are tried
// (and spend nothing from the budget), the room another label left.
ringfind ringsearch(labelfield& f, const markgrid& grid, std::size_t k, double from, double to, double way, bool points,
                    bool leaders, const QRectF* keepoff, std::size_t& budget, const QRectF* towards = nullptr);

}  // namespace stelk
