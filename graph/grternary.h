// What the render of a ternary diagram and its layout share: where the
// apex's name stands, so that the layout keeps its room above the triangle.
#pragma once

namespace stelk {

// Pixels between the ternary apex and the foot of its name above it.
inline constexpr double ternaryapexgap = 4;

}  // namespace stelk
