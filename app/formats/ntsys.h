// NTSYS matrix files (rectangular and lower-triangular symmetric matrices,
// with optional row and column labels and a missing-value code) and PHYLIP
// character matrices (ten-character taxon names, one state per character).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/formats/document.h"
#include "numlib/arrays.h"

namespace stelk::formats {

// Read the file into a fresh sheet. 0: read; 1: the file does not follow
// the format (the opener hands it to the plain-text import). A header
// number that is not an integer throws StelkError.
int readntsysfile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report);
int readphylipfile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report);

// The rectangular NTSYS file of a numeric block: values[i][j] for row i of
// rownames and column j of colnames (from 1), MISSING written as -9999 (or,
// when a value is -9999, as another whole number that no value is). Numbers
// are written with a point, since the format separates values by commas as
// well as blanks; in names, blanks, commas, TABs and line ends become "_",
// so that every name reads back as one label.
std::string ntsysText(const std::vector<std::string>& rownames, const std::vector<std::string>& colnames,
                      const TarrayDD& values);

}  // namespace stelk::formats
