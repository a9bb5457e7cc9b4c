// Biostratigraphic DATUM files (sections with their levels and the first and
// last appearance level of each taxon) read as an occurrence table, and the
// ".dct" taxon dictionary that may come with them.
#pragma once

#include <string>
#include <string_view>

#include "app/formats/document.h"
#include "app/formats/exchange.h"

namespace stelk::formats {

// The first token, in capitals, is "DATUM", and the next one after the
// title that may follow, in capitals, "SECTION".
bool isbgdatumFile(std::string_view bytes);

// Reads the file into a fresh sheet: one row per level of each section
// (from the top level down), the section as group column 4, one column per
// taxon code with "1" from its first to its last appearance and "0"
// elsewhere. Then reads the dictionary through companion(".dct") into
// dictionary. 0 read; 2 when isbgdatumFile says no. Warnings go to
// report.messages. A level that is not an integer, or a file that ends
// inside a section line or a taxon record, throws StelkError.
int ReadBgDatumFile(std::string_view bytes, TSheet& sheet, TReadReport& report, const TCompanionLoader& companion,
                    TDictionary& dictionary);

// A dictionary file: per line a code, then the rest of the line as the name
// (characters below 32 left out); at most kMaxDictionaryEntries entries.
TDictionary readbgdictionary(std::string_view bytes);

}  // namespace stelk::formats
