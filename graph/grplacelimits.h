// The bounds on the work of the label placement (grrepel.h), shared by its
// strategies and by the range fitting that leaves names room (padsymbols).
#pragma once

namespace stelk {

// Most labels the pairwise force moves in one render; labels beyond it
// that found no place around their anchors go straight to the rings.
inline constexpr int repelmaxlabels = 500;
// Up to this many labels search rings out to half the plot's diagonal,
// and where some find no place the placement is tried again in other
// orders; more search six lines out, once, so that a render of thousands
// stays quick.
inline constexpr int repelfarlabels = 200;
// Beyond this many labels to place, a label that finds no place beside its
// point or by the force is left out: leader lines over a crowd of
// thousands would not read, and searching rings for each label over tens
// of thousands of points would hold the window for most of a minute.
inline constexpr int repelleaderlabels = 1000;
// Up to this many labels, where the placement leaves some out, all their
// places are searched together.
inline constexpr int repelannealedlabels = 60;

// Points whose centres stand within this many pixels of each other
// coincide: each stands under the other's symbol (of the default size), no
// leader line leaves one without crossing the other, and a label beside
// the spot reads as the one's as much as the other's. Where their labels
// find no places one by one, they are stacked together in one block beside
// the spot, led to it by one line where it stands off it, and each label
// of the block reads as the spot's.
inline constexpr double coincidentpoints = 3.0;

}  // namespace stelk
