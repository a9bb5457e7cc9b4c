// What every figure of the program, the 2D graphs and the 3D views alike,
// does with names that find no room: it draws them smaller, down to the
// least size below, before it leaves any out, and counts those it left
// out in one note, so that a reader knows the picture is not complete.
#pragma once

#include <QString>
#include <cstdint>

namespace stelk {

// The least size (pixels-per-em, 7 points) a figure draws its texts at
// to keep the names that identify something.
inline constexpr float leastfontsize = 7 / 0.75f;

// The note that counts the labels a figure left out for want of room.
inline QString leftoutnote(int count) {
    return count == 1 ? QStringLiteral("1 label not shown") : QStringLiteral("%1 labels not shown").arg(count);
}

// The note's colour: a grey that sets it apart from the figure's texts.
inline constexpr std::uint32_t leftoutnotecolour = 0xFF606060u;

}  // namespace stelk
