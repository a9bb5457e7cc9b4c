// The native data file: the cells of a sheet with its attribute rows and
// columns as TAB-separated lines, then tag lines for the image symbols, the
// decimals settings, the stratigraphic chart set-up, the landmark polygons,
// the column widths and the tree collection. Also the older native variant,
// which is only read.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "app/formats/document.h"
#include "app/formats/textcodec.h"

namespace stelk::formats {

// The file begins with ":" (native) or "." (older native).
bool isstelkfile(std::string_view bytes);
bool isoldstelkfile(std::string_view bytes);

// The next token of a tag line from tpos (0-based), leaving tpos after it:
// a word up to the next blank (tpos stops on the blank), a text in double
// quotes (tpos beyond the closing quote; quoted reports it), or ">" (tpos
// stays, so loops up to ">" stop there). A token that runs to the end of the
// line throws. transdecimal turns the decimal marks into the locale's.
std::string nextoken(std::string_view s, std::size_t& tpos, bool transdecimal, bool* quoted = nullptr);

// Read a file into a fresh sheet (laid out as new) and the document's parts.
// Return 0; malformed tag lines throw StelkError with their message.
// used, when given, hears as the rows are read how many bytes from the
// start the reader will not look at again, so that the caller can give
// their memory back while the sheet grows: the file and the table it
// becomes are then not held whole side by side.
int readstelkfile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report,
                  const std::function<void(std::size_t used)>& used = {});
int readoldstelkfile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report);

// The native file's text (UTF-8, CR LF line ends) of the sheet's rows
// 1..maxrow and columns 1..maxcol (the attribute rows and columns at the
// least): the last row and column that hold anything to keep (keptArea in
// app/formats/exchange.h; 0 and 0 when nothing is).
std::string stelkFileText(const TSheet& sheet, int maxrow, int maxcol, const TDocumentParts& parts);
// The same text handed to sink in pieces, each ending on a whole character,
// so that a large sheet is saved without its text held whole. The rows are
// made on all cores: sink is called one piece at a time and in order, but
// not always on the calling thread.
void writeStelkText(const TSheet& sheet, int maxrow, int maxcol, const TDocumentParts& parts, const TTextSink& sink);

}  // namespace stelk::formats
