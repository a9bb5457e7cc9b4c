// Sequence, genotype and character-matrix files: FASTA, Arlequin and TNT.
// Each gives one row per sequence, individual or taxon and one column per
// site, locus or character: one character per cell, except an Arlequin
// allele of several characters between separators, which is kept whole.
#pragma once

#include <string>
#include <string_view>

#include "app/formats/document.h"

namespace stelk::formats {

// The first character is ">" and the first lines that are no name lines
// are sequences, not the rows of a table.
bool isfastafile(std::string_view bytes);
// The first line begins with "[Profile]".
bool isarlequinFile(std::string_view bytes);
// The first line begins with "xread".
bool istntfile(std::string_view bytes);

// Read into a fresh sheet: 0 read, 2 when the file does not begin as its
// detector requires. A count that is not an integer throws StelkError.
int readfastafile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report);
int readarlequinFile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report);
int readtntfile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report);

// The Arlequin line helpers: the first word of a line (up to a blank, "="
// or TAB) with the position after it, and the rest of a line from a
// position up to a "#" comment, trimmed, a leading "=" removed.
std::string arltoken(std::string_view line, std::size_t& pos);
std::string endline(std::string_view line, std::size_t pos);

// FASTA text of the sheet's rows 3..maxrow: ">" and the row name, then the
// cells of columns 4..maxcol joined without separators.
std::string fastaText(const TSheet& sheet, int maxrow, int maxcol);

}  // namespace stelk::formats
