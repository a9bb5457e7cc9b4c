// Colours as the sheet and the data file write them: one of the 147 SVG
// colour keywords with only the first letter in capitals ("Black",
// "Antiquewhite"; of two names for one colour the alphabetically first, so
// "Aqua" and not "Cyan"), or "#" and eight hexadecimal digits AARRGGBB for
// any other colour.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sheetmodel.h"

namespace stelk {

// Reads a colour text: a keyword in any letter case, also with the prefix
// "cla", or "#"/"x" followed by hexadecimal digits (eight: AARRGGBB; six:
// RRGGBB, opaque). Nothing when the text names no colour.
std::optional<TColor> colorFromText(std::string_view text);
std::string colorToText(TColor argb);

// The 147 keywords, lower case, in alphabetical order, with their colours.
struct TNamedColor {
    const char* name;
    TColor argb;
};
const TNamedColor* namedColors(int* count);

}  // namespace stelk
