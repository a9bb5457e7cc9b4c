// What the category names along a graph's axes asked of its size when it
// was last drawn: a window gives its box that size (keepcategoryroom,
// forms/graphplace.h) rather than let names go.
#pragma once

#include <QSizeF>

namespace stelk {

struct grcontext;

// The longest (pixels) a plot grows along an axis of category names so
// that every name keeps the ink gap at the least type (some five hundred
// names): with its margins it stays within the largest box a window gives
// a graph for its names (largestnamebox, forms/graphplace.h), whose bitmap
// costs every draw; past it the names are thinned and counted in the note.
inline constexpr double largestcategoryaxis = 7000;

// The bitmap size at which the category names of g's last render would all
// stand apart at the least type (leastfontsize), each axis as long as its
// names ask (at most largestcategoryaxis of plot): that render's margins
// beside a plot of that length. A direction without category names holds
// 0, as does a graph not drawn yet.
QSizeF categoryroom(const grcontext& g);
// Kept by the render (drawaxes), from any thread that draws g.
void setcategoryroom(const grcontext& g, QSizeF room);
// Forgets it for a graph that is freed.
void forgetcategoryroom(const grcontext* g);

}  // namespace stelk
