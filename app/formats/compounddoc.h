// The compound document, the container of the binary workbook format: a
// small file system of fixed-size sectors chained through an allocation
// table. Only as much is read as telling a workbook's size needs.
#pragma once

#include <string>
#include <string_view>

namespace stelk::formats {

enum class TStreamFound { Found, Missing, Damaged };

// The bytes of the stream of that name (compared without regard to case).
// Every chain is bounded by the file's size, so a damaged or hostile file
// ends the reading instead of looping.
TStreamFound compoundStream(std::string_view bytes, std::string_view name, std::string& out);

// The cells that the worksheets of a workbook stream declare (the sum, over
// its dimension records, of last row times last column): what a reader that
// lays out every declared cell will allocate.
long long declaredCells(std::string_view workbookStream);

}  // namespace stelk::formats
