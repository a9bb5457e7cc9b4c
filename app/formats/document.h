// What the readers and writers of data files exchange with the main window:
// a sheet (always a fresh one, so that a reader that fails leaves the
// document untouched) and the parts of a document that live beside the
// sheets. They never touch a widget.
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "numlib/tree.h"
#include "platform/sheetmodel.h"

namespace stelk::formats {

// The parts of a document that the native file carries in its tag lines.
// A reader starts from the document's present parts and changes only what
// the file says.
struct TDocumentParts {
    std::array<std::string, 9> imagenames;  // slots 1..8: the image symbol files
    int decimalsindex = -1;                 // shown decimals: -1 as typed, 0..4
    int decimalsep = 0;                     // result decimal mark: 0 locale, 1 period, 2 comma
    // The stratigraphic chart's set-up: the chart line and its panel lines,
    // kept as they were read until a chart window takes them over, so that
    // saving never drops them.
    std::vector<std::string> chartlines;
    std::vector<std::vector<int>> landmarkpolygons;
    std::vector<treeP> trees;  // the tree collection
};

// What else a reader found out, for the main window to act on.
struct TReadReport {
    std::array<bool, 9> imageread{};  // image N was named by the file
    // A Nexus read resets the translate table; these entries follow.
    bool translateread = false;
    std::map<int, std::string> translatenames;
    // Notices for the user ("Polymorphisms not supported"), shown after the
    // read in this order.
    std::vector<std::string> messages;
};

// Limits that keep a hostile or broken file from exhausting memory. The
// sheet keeps every cell of its rectangle, so a file of a few kilobytes
// could otherwise ask for billions of cells.
class TReadLimits {
public:
    explicit TReadLimits(std::size_t inputBytes);
    // Grows the sheet to at least cols columns and rows rows, or refuses.
    void grow(TSheet& sheet, long long cols, long long rows) const;
    // Counts the character slots of tree nodes about to be made.
    void addTreeNode(long long nchar);

private:
    long long maxCells_;
    long long treeSlots_ = 0;
};

// The conversions of the tag lines and Nexus numbers, with the platform's
// own error texts.
int toInteger(std::string_view text);
// A real number written with the locale's decimal mark.
double toReal(std::string_view text);
// A real number written with a point or a comma.
double toRealAnyMark(std::string_view text);

// Shortest text of x that reads back to the same number, in the general
// format: fixed notation while the digits before the point do not exceed the
// precision needed and |x| >= 0.00001, else d.dddE+XX with at least two
// exponent digits. At least minPrecision significant digits are allowed.
std::string formatGeneral(double x, char decimalMark, int minPrecision = 3);

}  // namespace stelk::formats
