// NEXUS files (taxa, character matrices, trees) and the two tree-text
// dialects: the Nexus one (parenthesis notation with ":" lengths) and the
// native one that the native data file carries in its tree tag lines.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/formats/document.h"

namespace stelk::formats {

// The Nexus tokenizer: reads a text one character at a time with the
// current character as look-ahead (-1 at the end).
class TNexusReader {
public:
    explicit TNexusReader(std::string_view text);
    int ch() const { return ch_; }
    bool eof() const { return ch_ < 0; }
    void read();  // the next character becomes current
    // The line of the current character (1-based).
    long long line() const;
    // Skips comments ("[" to the matching "]", nested) at the current
    // character and returns the character then current. A comment that the
    // text never closes is refused.
    int NonCommentFileCharacter();
    void SkipComment();
    // The next word: blanks, ",", ":" and comments skipped; a quoted word;
    // one of "(", ")", ";", "="; or a run up to the next word end. Returns
    // what it has at the end of the text. A "]" outside a comment and a
    // quoted word that is never closed are refused.
    std::string NextToken();
    // False when the text ends before the ";".
    bool SkipToSemicolon();

private:
    std::string_view s_;
    std::size_t pos_ = 0;
    int ch_ = -1;
};

bool isnexusFile(std::string_view bytes);
// Reads a NEXUS file into a fresh sheet and the document's tree collection
// (a TREES block replaces the collection). Returns 0; malformed content
// (an unclosed comment, a stray "]", a matrix or tree cut off by the end of
// the file, unbalanced parentheses in a tree, a number that does not
// convert) throws StelkError with a message naming the line.
int ReadNexusFile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report);

// Looks up leaves: the first data row whose name equals the word (row 3 is
// taxon 1).
class TTaxonIndex {
public:
    explicit TTaxonIndex(const TSheet& sheet);
    // The taxon number, or 0 when no row has the name.
    int find(const std::string& name) const;

private:
    std::map<std::string, int> rows_;
};

// One subtree in the native dialect from the tag line s at position tpos
// (0-based). Unknown leaves are reported in messages and get taxon -1.
nodeP readtreenodestelk(const TTaxonIndex& taxa, std::string_view s, std::size_t& tpos, nodeP parent, int numchar,
                        TReadLimits& limits, std::vector<std::string>& messages);

// One subtree in the native or the Nexus dialect, appended to out. Leaves
// are written as the row name of their taxon in sheet (native) or as the
// taxon number (Nexus).
void writenexusnode(const TSheet& sheet, std::string& out, const nodeT* node, bool native);

}  // namespace stelk::formats
