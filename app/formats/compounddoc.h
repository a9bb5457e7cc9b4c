// The compound document, the container of the binary workbook format: a
// small file system of fixed-size sectors chained through an allocation
// table. Only as much is read as checking a workbook before FreeXL parses
// it needs.
#pragma once

#include <string>
#include <string_view>

namespace stelk::formats {

enum class TStreamFound { Found, Missing, Damaged };

// The workbook stream, found and read the way FreeXL finds and reads it, so
// that what is checked of a workbook before FreeXL is handed the file is
// exactly what FreeXL will parse. That is not quite the format's way:
// FreeXL looks only at the entries of the directory's first sector and
// takes the first one named "Workbook" or "Book" (case as written, whatever
// the entry's kind), and it reads a stream small enough for the mini stream
// from the start of the mini stream, not along the stream's own chain.
// Every chain is bounded by the file's size, so a damaged or hostile file
// ends the reading instead of looping; a container that the format does
// not allow, or whose tables FreeXL would read differently, is Damaged.
TStreamFound workbookStream(std::string_view bytes, std::string& out);

}  // namespace stelk::formats
