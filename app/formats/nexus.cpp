#include "app/formats/nexus.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/formats/stelkfile.h"
#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"
#include "platform/numtext.h"

namespace stelk::formats {

namespace {

// Nesting beyond this is no tree anybody draws; it would only exhaust the
// call stack of the recursive readers. Each level of their recursion keeps
// only a node and a few words on the stack: words, messages and leaves are
// handled in helpers that are never inlined into it, so that this many
// levels fit on any thread's stack, in sanitizer builds too (whose frames
// grow several times over for every string a function holds).
constexpr int kMaxTreeDepth = 5000;

bool isSkipChar(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ':'; }
bool isSingleWord(int c) { return c == '(' || c == ')' || c == ';' || c == '='; }
bool isWordEnd(int c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '(' || c == ')' || c == ',' || c == ':' ||
           c == ';' || c == '=';
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string blanksToUnderscores(std::string s) {
    std::replace(s.begin(), s.end(), ' ', '_');
    return s;
}

// The first character (code point) of a UTF-8 word.
std::string firstChar(const std::string& w) {
    if (w.empty()) return w;
    return leftChars(w, 1);
}

void tooDeep() { throw TLineError("the tree is nested too deeply."); }

// A tree that names a number the TRANSLATE list does not map names a
// taxon the file does not give.
[[noreturn, gnu::noinline]] void unlisted(const std::string& w) {
    throw TLineError("the tree names the taxon number " + w + ", which the TRANSLATE list does not map.");
}

[[noreturn, gnu::noinline]] void misplaced(const std::string& w) {
    throw TLineError("the tree has a '" + w + "' where a branch should be.");
}

std::string trimmedLeft(std::string_view s) {
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    return b == std::string_view::npos ? std::string() : std::string(s.substr(b));
}

}  // namespace

// ---- Tokenizer ----------------------------------------------------------

TNexusReader::TNexusReader(std::string_view text) : s_(text) { read(); }

void TNexusReader::read() { ch_ = pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_++]) : -1; }

long long TNexusReader::line() const { return lineAt(s_, eof() ? s_.size() : pos_ - 1); }

void TNexusReader::SkipComment() {
    // ch is the opening "["; nesting is counted rather than recursed, so a
    // file of a million "[" cannot exhaust the stack.
    const long long opened = line();
    int depth = 0;
    while (!eof()) {
        if (ch_ == '[')
            ++depth;
        else if (ch_ == ']' && --depth == 0)
            break;
        read();
    }
    // A comment that runs to the end of the file would silently swallow
    // the matrix and the trees after it.
    if (eof()) refuseAt(opened, "a comment begins with '[' and is never closed.");
    read();
}

int TNexusReader::NonCommentFileCharacter() {
    while (ch_ == '[') SkipComment();
    if (ch_ == ']') refuseAt(line(), "a ']' closes no comment.");
    return ch_;
}

std::string TNexusReader::NextToken() {
    while (!eof()) {
        if (ch_ == '[' || ch_ == ']')
            NonCommentFileCharacter();
        else if (isSkipChar(ch_))
            read();
        else
            break;
    }
    std::string w;
    if (eof()) return w;
    if (ch_ == '\'') {
        const long long opened = line();
        read();
        while (true) {
            if (eof()) refuseAt(opened, "a quoted word is never closed.");
            if (ch_ == '\'') {
                read();
                if (ch_ != '\'') break;
            }
            w += static_cast<char>(ch_);
            read();
        }
        return w;
    }
    if (isSingleWord(ch_)) {
        w = static_cast<char>(ch_);
        read();
        return w;
    }
    while (!eof() && !isWordEnd(NonCommentFileCharacter())) {
        if (eof()) break;
        w += static_cast<char>(ch_);
        read();
    }
    return w;
}

bool TNexusReader::SkipToSemicolon() {
    while (!eof())
        if (NextToken() == ";") return true;
    return false;
}

bool isnexusFile(std::string_view bytes) {
    const std::string text = decodeText(bytes.substr(0, std::min<std::size_t>(bytes.size(), 1 << 16)));
    try {
        TNexusReader r(text);
        return upper(r.NextToken()) == "#NEXUS";
    } catch (const StelkError&) {
        // A broken comment right at the start: still a Nexus file when it
        // says so, and the reader will say what is wrong with it.
        return upper(trimmedLeft(text).substr(0, 6)) == "#NEXUS";
    }
}

// ---- Leaves -------------------------------------------------------------------

TTaxonIndex::TTaxonIndex(const TSheet& sheet) {
    for (int r = 3; r < sheet.rowCount(); ++r) rows_.emplace(sheet.cell(3, r), r - 2);  // first match wins
}

int TTaxonIndex::find(const std::string& name) const {
    auto it = rows_.find(name);
    return it == rows_.end() ? 0 : it->second;
}

namespace {

bool isWholeNumber(const std::string& w, int& value) {
    try {
        value = toInteger(w);
        return true;
    } catch (const StelkError&) {
        return false;
    }
}

nodeP makeNode(nodeP parent, int numchar, TReadLimits& limits) {
    limits.addTreeNode(numchar);
    nodeP n = newtreenode(0, numchar);
    n->parent = parent;
    n->branchlength = 1.0;
    n->sum = 0.0;
    return n;
}

// ---- Nexus dialect -----------------------------------------------------------

struct TNexusTreeReader {
    TNexusReader& tok;
    const TTaxonIndex& taxa;
    const std::map<int, std::string>& translatenames;
    bool translate;
    int numchar;
    TReadLimits& limits;
    std::vector<std::string>& messages;
    bool error = false;

    // The word that begins a branch, kept for leaf() until the next one.
    std::string word{};

    [[gnu::noinline]] void branchLength(nodeP node) {
        if (tok.ch() == ':') node->branchlength = toRealAnyMark(tok.NextToken());
    }

    // Reads the word that begins a branch; true when it opens a subtree.
    [[gnu::noinline]] bool opens() {
        word = tok.NextToken();
        if (word.empty() && tok.eof()) throw TLineError("the file ends inside a tree.");
        if (word == ")" || word == ";" || word == "=") misplaced(word);
        return word == "(";
    }

    // After a subtree's two branches: true at its ')'; false, with the
    // polytomy noted, at a third branch.
    [[gnu::noinline]] bool closes() {
        if (tok.ch() == ',') {
            polytomy();
            return false;
        }
        const std::string close = tok.NextToken();
        if (close.empty() && tok.eof()) throw TLineError("the file ends inside a tree.");
        if (close == ";") throw TLineError("the tree has a '(' without its ')'.");
        // A third child written after a blank is a polytomy too.
        if (close != ")") {
            polytomy();
            return false;
        }
        return true;
    }

    // The leaf named by the word just read.
    [[gnu::noinline]] void leaf(nodeP node) {
        std::string w = word;
        if (translate) {
            int n = toInteger(w);
            if (n < 0 || n > 9999) throw TLineError("'" + w + "' is not a taxon number from 0 to 9999.");
            auto it = translatenames.find(n);
            if (it == translatenames.end()) unlisted(w);
            w = it->second;
        }
        int t = taxa.find(w);
        node->taxon = t ? t : toInteger(w);
        node->leafname = w;
    }

    nodeP read(nodeP parent, int depth) {
        if (error) return nullptr;
        if (depth > kMaxTreeDepth) tooDeep();
        const bool subtree = opens();
        nodeP node = makeNode(parent, numchar, limits);
        try {
            if (subtree) {
                node->left = read(node, depth + 1);
                if (!error) node->right = read(node, depth + 1);
                if (error || !closes()) return node;
            } else {
                leaf(node);
            }
            branchLength(node);
        } catch (...) {
            freenode(node);
            throw;
        }
        return node;
    }

    void polytomy() {
        messages.push_back("Polytomies not supported");
        error = true;
    }
};

}  // namespace

// ---- Native dialect ---------------------------------------------------------

namespace {

// Reads the word that begins a branch of a tag-line tree into w; true when
// it opens a subtree.
[[gnu::noinline]] bool stelkOpens(std::string_view s, std::size_t& tpos, std::string& w) {
    bool quoted = false;
    w = nextoken(s, tpos, false, &quoted);
    if (!quoted && (w == ">" || w == ")")) misplaced(w);
    return w == "(" && !quoted;
}

[[gnu::noinline]] void stelkCloses(std::string_view s, std::size_t& tpos) {
    bool quoted = false;
    if (nextoken(s, tpos, false, &quoted) != ")" || quoted)
        throw TLineError("the tree has a '(' without its ')' or more than two branches there.");
}

[[gnu::noinline]] void stelkLeaf(const TTaxonIndex& taxa, nodeP node, const std::string& w,
                                 std::vector<std::string>& messages) {
    int t = taxa.find(w);
    if (!t && !isWholeNumber(w, t)) {
        messages.push_back("Error in tree: Unknown taxon " + w);
        t = -1;
    }
    node->taxon = t;
    node->leafname = w;
}

[[gnu::noinline]] void stelkBranchLength(std::string_view s, std::size_t& tpos, nodeP node) {
    ++tpos;
    if (tpos < s.size() && s[tpos] == ':') {
        ++tpos;
        node->branchlength = toReal(nextoken(s, tpos, true));
    }
}

nodeP readStelkNode(const TTaxonIndex& taxa, std::string_view s, std::size_t& tpos, nodeP parent, int numchar,
                    TReadLimits& limits, std::vector<std::string>& messages, int depth) {
    if (depth > kMaxTreeDepth) tooDeep();
    std::string w;
    const bool subtree = stelkOpens(s, tpos, w);
    nodeP node = makeNode(parent, numchar, limits);
    try {
        if (subtree) {
            node->left = readStelkNode(taxa, s, tpos, node, numchar, limits, messages, depth + 1);
            node->right = readStelkNode(taxa, s, tpos, node, numchar, limits, messages, depth + 1);
            stelkCloses(s, tpos);
        } else {
            stelkLeaf(taxa, node, w, messages);
        }
        stelkBranchLength(s, tpos, node);
    } catch (...) {
        freenode(node);
        throw;
    }
    return node;
}

// The word for a leaf in a tag line, where every word ends at a blank: names
// that hold blanks (or would read as structure) are quoted. A name that
// cannot be written as one word falls back to its taxon number, which the
// reader also accepts.
std::string nativeLeafWord(const TSheet& sheet, const nodeT* node) {
    std::string name;
    if (node->taxon >= 1 && node->taxon + 2 < sheet.rowCount())
        name = sheet.cell(3, node->taxon + 2);
    else
        name = node->leafname;
    if (name.empty() || name.find_first_of("\r\n") != std::string::npos) return std::to_string(node->taxon);
    const bool needsQuotes = name.find(' ') != std::string::npos || name.front() == '"' || name.front() == '>' ||
                             name == "(" || name == ")";
    if (!needsQuotes) return name;
    if (name.find('"') != std::string::npos) return std::to_string(node->taxon);
    return "\"" + name + "\"";
}

[[gnu::noinline]] void writeLeaf(const TSheet& sheet, std::string& out, const nodeT* node, bool native) {
    if (native) {
        out += nativeLeafWord(sheet, node);
        out += ' ';
    } else {
        out += std::to_string(node->taxon);
    }
}

[[gnu::noinline]] void writeBranchLength(std::string& out, const nodeT* node, bool native) {
    // Every digit is kept: a length must come back as it was saved.
    if (native) {
        out += ": ";
        out += formatGeneral(node->branchlength, localeDecimalSeparator());
        out += ' ';
    } else {
        out += ':';
        out += formatGeneral(node->branchlength, '.');
    }
}

void writeNode(const TSheet& sheet, std::string& out, const nodeT* node, bool native, int depth) {
    if (depth > kMaxTreeDepth) tooDeep();
    if (node->left) {
        out += native ? "( " : "(";
        writeNode(sheet, out, node->left, native, depth + 1);
        out += native ? " " : ",";
        if (node->right) writeNode(sheet, out, node->right, native, depth + 1);
        out += native ? ") " : ")";
    } else {
        writeLeaf(sheet, out, node, native);
    }
    writeBranchLength(out, node, native);
}

}  // namespace

nodeP readtreenodestelk(const TTaxonIndex& taxa, std::string_view s, std::size_t& tpos, nodeP parent, int numchar,
                        TReadLimits& limits, std::vector<std::string>& messages) {
    return readStelkNode(taxa, s, tpos, parent, numchar, limits, messages, 0);
}

void writenexusnode(const TSheet& sheet, std::string& out, const nodeT* node, bool native) {
    if (node) writeNode(sheet, out, node, native, 0);
}

// ---- The NEXUS file -----------------------------------------------------------

namespace {

constexpr TColor kBlack = 0xFF000000;

struct TNexusFile {
    TNexusReader tok;
    TSheet& sheet;
    TDocumentParts& parts;
    TReadReport& report;
    TReadLimits limits;
    int ntax = 0, nchar = 0;
    std::string missing = "?", gap = "?", match = "\xC2\xA7";
    bool interleave = false, continuous = false, translate = false, polymorphism = false;
    // The taxa that the matrix (or TAXLABELS) gave rows to: a TRANSLATE
    // list naming more is said.
    long long dataTaxa = 0;
    // The row names as leaves look them up: made when a tree needs them and
    // again only after the names have changed, so that many trees over many
    // taxa cost no more than reading them.
    std::optional<TTaxonIndex> taxa;

    // Every taxon of a file takes a name and a blank, every character a
    // byte: counts beyond these are refused before anything is made for
    // them.
    long long maxTaxa, maxChars;

    TNexusFile(std::string_view text, std::size_t bytes, TSheet& s, TDocumentParts& p, TReadReport& r)
        : tok(text), sheet(s), parts(p), report(r), limits(bytes),
          maxTaxa(static_cast<long long>(text.size()) / 2), maxChars(static_cast<long long>(text.size())) {}

    std::string word() { return tok.NextToken(); }
    std::string upperWord() { return upper(tok.NextToken()); }

    void ensureRow(int row, const std::string& name) {
        if (row < sheet.rowCount()) return;
        const int old = sheet.rowCount();
        // The attribute columns hold the row's colour, symbol and name,
        // also in a sheet that has no columns yet.
        limits.grow(sheet, 4, static_cast<long long>(row) + 1);
        for (int r = old; r < sheet.rowCount(); ++r) {
            sheet.setCell(1, r, "Black");
            sheet.setColor(1, r, kBlack);
            sheet.setCell(2, r, "Dot");
            if (!name.empty()) setRowName(r, name);
        }
    }
    void setRowName(int row, std::string name) {
        limits.grow(sheet, 4, 0);
        sheet.setCell(3, row, std::move(name));
        taxa.reset();
    }
    // Columns added get the type "-"; named ones their character number.
    void ensureCol(long long col, bool named) {
        if (col < sheet.colCount()) return;
        const int old = sheet.colCount();
        limits.grow(sheet, col + 1, 0);
        for (int c = old; c < sheet.colCount(); ++c) {
            sheet.setCell(c, 1, "-");
            if (named) sheet.setCell(c, 2, std::to_string(c - 3));
        }
    }

    // The character at the reading position, with the continuation bytes of
    // a UTF-8 character.
    std::string currentChar() {
        std::string t(1, static_cast<char>(tok.ch()));
        if (tok.ch() >= 0xC0) {
            for (int k = 0; k < 3; ++k) {
                // Peek by reading: continuation bytes belong to this character.
                TNexusReader probe = tok;
                probe.read();
                if (probe.ch() < 0x80 || probe.ch() >= 0xC0) break;
                tok.read();
                t += static_cast<char>(tok.ch());
            }
        }
        return t;
    }

    // One state: a character, or a polymorphic group "(01)" or "{01}".
    // The current character is left on the state's last character.
    std::string stateText(bool& isMissing) {
        std::string t = currentChar();
        isMissing = t == missing || t == gap;
        if (tok.ch() == '(' || tok.ch() == '{') {
            while (!tok.eof()) {
                tok.read();
                if (tok.eof()) break;
                t += static_cast<char>(tok.ch());
                if (tok.ch() == ')' || tok.ch() == '}') break;
            }
            polymorphism = true;
            isMissing = false;
        }
        return t;
    }

    void readDimensions() {
        for (std::string w = upperWord(); !tok.eof() || !w.empty(); w = upperWord()) {
            if (w == ";") break;
            if (w == "NTAX" || w == "NCHAR") {
                word();  // "="
                const std::string value = word();
                const int n = toInteger(value);
                const bool taxa = w == "NTAX";
                const std::string what = taxa ? "taxa" : "characters";
                if (n < 0) throw TLineError("'" + w + "=" + value + "' is not a number of " + what + ".");
                if (n > (taxa ? maxTaxa : maxChars))
                    throw TLineError(w + "=" + value + " promises " + value + " " + what + ", more than the file holds.");
                (taxa ? ntax : nchar) = n;
            }
        }
        // Every state of the matrix takes a byte of the file at least, and
        // the sheet must hold the matrix: both are known as soon as the
        // dimensions are, and a file that asks for more is refused here,
        // before anything grows.
        if (ntax > 0 && nchar > 0) {
            const long long cells = static_cast<long long>(ntax) * nchar;
            if (cells > maxChars)
                throw TLineError("NTAX=" + std::to_string(ntax) + " and NCHAR=" + std::to_string(nchar) +
                                 " promise a matrix of " + groupedNumber(cells) + " states, more than the file holds.");
            checkMatrix();
        }
    }

    // The sheet holds the matrix of the dimensions, next to what it holds
    // already (its rows are never fewer than a new sheet's).
    void checkMatrix() const {
        limits.check(std::max<long long>(static_cast<long long>(nchar) + 4, sheet.storedColCount()),
                     std::max<long long>(static_cast<long long>(std::max(ntax, 0)) + 3, sheet.rowCount()));
    }

    // The names a TAXLABELS or CHARLABELS command gives are as many as its
    // block's dimensions promise, when they promise any.
    void readLabels(bool characters) {
        const long long promised = characters ? nchar : ntax;
        long long k = 0, surplusLine = 0;
        for (std::string w = word(); !tok.eof() || !w.empty(); w = word()) {
            if (w == ";") break;
            ++k;
            if (promised > 0 && k > promised) {
                // Counted, not stored: the file is refused below.
                if (k == promised + 1) surplusLine = tok.line();
                continue;
            }
            if (characters) {
                ensureCol(k + 3, false);
                sheet.setCell(static_cast<int>(k + 3), 2, blanksToUnderscores(w));
            } else {
                ensureRow(static_cast<int>(k + 2), std::string());
                setRowName(static_cast<int>(k + 2), blanksToUnderscores(w));
            }
        }
        if (!characters) dataTaxa = k;
        if (promised <= 0 || k == promised) return;
        const std::string command = characters ? "CHARLABELS" : "TAXLABELS";
        const std::string what = characters ? " characters" : " taxa";
        const std::string dimension = characters ? "NCHAR" : "NTAX";
        if (k > promised)
            refuseAt(surplusLine, command + " names " + std::to_string(k) + what + ", more than the " +
                                      std::to_string(promised) + " that " + dimension + " promises.");
        throw TLineError(command + " names " + std::to_string(k) + " of the " + std::to_string(promised) + what +
                         " that " + dimension + " promises.");
    }

    void readFormat() {
        std::string pending;
        bool havePending = false;
        while (true) {
            std::string w = havePending ? pending : upperWord();
            havePending = false;
            if (w == ";" || (tok.eof() && w.empty())) break;
            if (w == "MISSING" || w == "GAP" || w == "MATCHCHAR") {
                word();
                const std::string c = firstChar(word());
                if (!c.empty()) (w == "MISSING" ? missing : w == "GAP" ? gap : match) = c;
            } else if (w == "INTERLEAVE") {
                interleave = true;
                std::string next = word();
                if (next == "=") {
                    if (upperWord() == "NO") interleave = false;
                } else {
                    pending = upper(next);
                    havePending = true;
                }
            } else if (w == "DATATYPE") {
                word();
                if (upperWord() == "CONTINUOUS") continuous = true;
            }
        }
    }

    // Blanks (and line ends) between states; comments there are skipped
    // like anywhere else, and a "]" that closes none is refused, so that no
    // bracket is ever taken for a state.
    void skipBlanks(bool lineEnds) {
        while (true) {
            const int c = tok.NonCommentFileCharacter();
            if (c == ' ' || c == '\t' || (lineEnds && (c == '\n' || c == '\r')))
                tok.read();
            else
                break;
        }
    }

    // What may follow the last state of a row: a blank, a line end, a
    // comment, the matrix's ";" or the end of the file. Anything else is a
    // state beyond the row's count.
    static bool endsRow(int c) { return c < 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == '['; }

    static std::string quoted(const std::string& name) { return "'" + leftChars(name, 40) + "'"; }

    // The states from the current character to the end of its line (the
    // matrix's ";" included), counted rather than stored.
    long long statesToLineEnd() {
        long long n = 0;
        while (true) {
            skipBlanks(false);
            if (tok.eof() || tok.ch() == '\n' || tok.ch() == '\r' || tok.ch() == ';') return n;
            bool isMissing;
            stateText(isMissing);
            tok.read();
            ++n;
        }
    }

    [[noreturn]] void tooManyStates(long long line, const std::string& name, long long have) {
        refuseAt(line, "taxon " + quoted(name) + " has " + std::to_string(have) + " characters, more than the " +
                           std::to_string(nchar) + " that NCHAR promises.");
    }

    // One row of a matrix that is not interleaved: nchar states, which may
    // run over several lines.
    void readSequentialRow(int row, const std::string& name) {
        for (long long k = 1; k <= nchar; ++k) {
            skipBlanks(true);
            if (tok.eof()) return;
            if (tok.ch() == ';')
                throw TLineError("taxon " + quoted(name) + " has " + std::to_string(k - 1) + " of the " +
                                 std::to_string(nchar) + " characters that NCHAR promises.");
            std::string text;
            bool isMissing;
            if (continuous) {
                text = tok.NextToken();
                isMissing = text == missing || text == gap ||
                            (tok.ch() >= 0 && (std::string(1, static_cast<char>(tok.ch())) == missing ||
                                               std::string(1, static_cast<char>(tok.ch())) == gap));
            } else {
                text = stateText(isMissing);
            }
            ensureCol(k + 3, false);
            sheet.setCell(static_cast<int>(k + 3), row, isMissing ? "?" : text);
            if (!continuous) tok.read();
        }
        // Values are words, so a continuous row's last one already ended at
        // what follows it. A state right after the last one is one too many:
        // read on, it would become the next taxon's name and that name a
        // state.
        if (!continuous && !endsRow(tok.ch())) {
            const long long line = tok.line();
            tooManyStates(line, name, nchar + statesToLineEnd());
        }
    }

    void readMatrix() {
        if (interleave && ntax <= 0) throw TLineError("an interleaved matrix needs a positive NTAX before it.");
        // The sheet is laid out once for the matrix the dimensions give,
        // before its rows are read.
        if (nchar > 0) {
            checkMatrix();
            sheet.storeColumns(nchar + 4);
            if (ntax > 0) ensureRow(ntax + 2, std::string());
        }
        // The matrix is read to its ";" whatever the dimensions say, so that
        // taxa or characters beyond them are refused instead of skipped.
        long long i = 0, offset = 0, taxa = 0, surplusLine = 0;
        long long blockChars = -1;           // interleaved: the states of the current block's rows
        std::string blockFirst;              // and the taxon that set that count
        bool endedOnSemicolon = false;
        while (true) {
            i = interleave ? (i % ntax) + 1 : i + 1;
            if (i + 2 > static_cast<long long>(INT32_MAX) - 1) throw StelkError(kTooLarge);
            const int row = static_cast<int>(i + 2);
            std::string name = word();
            while (!name.empty() && name.compare(0, match.size(), match) == 0) name = word();
            if (name == ";") {
                endedOnSemicolon = true;
                break;
            }
            if (name.empty() && tok.eof()) break;
            ++taxa;
            if (!interleave) {
                if (nchar <= 0) throw TLineError("a matrix needs a positive NCHAR before it.");
                if (ntax > 0 && i == ntax + 1) surplusLine = tok.line();
            } else if (offset > 0 && sheet.cell(3, row) != name) {
                // Each block lists the taxa in the order of the first one.
                throw TLineError("taxon " + quoted(name) + " stands where the first block of the matrix has " +
                                 quoted(sheet.cell(3, row)) + ".");
            }
            ensureRow(row, std::to_string(i));
            setRowName(row, name);

            if (!interleave) {
                readSequentialRow(row, name);
            } else {
                long long count = 0;
                while (true) {
                    skipBlanks(false);
                    if (tok.eof() || tok.ch() == '\n' || tok.ch() == '\r' || tok.ch() == ';') break;
                    if (offset + count == nchar) {
                        const long long line = tok.line();
                        tooManyStates(line, name, offset + count + statesToLineEnd());
                    }
                    ++count;
                    bool isMissing;
                    std::string text = stateText(isMissing);
                    ensureCol(count + offset + 3, true);
                    sheet.setCell(static_cast<int>(count + offset + 3), row, isMissing ? "?" : text);
                    tok.read();
                }
                // Rows of one block that differ in length would shift the
                // next block's states into the wrong characters.
                if (blockChars < 0) {
                    blockChars = count;
                    blockFirst = name;
                } else if (count != blockChars) {
                    throw TLineError("taxon " + quoted(name) + " has " + std::to_string(count) +
                                     " characters in this block of the matrix where taxon " + quoted(blockFirst) +
                                     " has " + std::to_string(blockChars) + ".");
                }
                if (i % ntax == 0) {
                    offset += count;
                    blockChars = -1;
                }
            }
            if (tok.eof()) break;
        }
        if (!endedOnSemicolon) throw TLineError("the file ends inside the matrix.");
        dataTaxa = interleave ? ntax : taxa;
        if (!interleave && ntax > 0 && taxa > ntax)
            refuseAt(surplusLine, "the matrix holds " + std::to_string(taxa) + " taxa, more than the " +
                                      std::to_string(ntax) + " that NTAX promises.");
        if (!interleave && taxa < ntax)
            throw TLineError("the matrix holds " + std::to_string(taxa) + " of the " + std::to_string(ntax) +
                             " taxa that NTAX promises.");
        if (interleave && i != 1)
            throw TLineError("the last block of the matrix holds " + std::to_string(i - 1) + " of the " +
                             std::to_string(ntax) + " taxa that NTAX promises.");
        if (interleave && offset < nchar)
            throw TLineError("the matrix holds " + std::to_string(offset) + " of the " + std::to_string(nchar) +
                             " characters that NCHAR promises.");
    }

    // The words that follow a TRANSLATE list: met where a taxon number
    // should stand, they show that the list lost its ";".
    static bool beginsCommand(const std::string& w) {
        const std::string u = upper(w);
        return u == "TREE" || u == "UTREE" || u == "END" || u == "ENDBLOCK" || u == "BEGIN" || u == "TRANSLATE";
    }

    void readTranslate() {
        struct TEntry {
            int number;
            std::string name;
            long long line;
        };
        std::vector<TEntry> entries;
        std::map<int, std::size_t> entryOf;  // number -> its entry
        while (true) {
            std::string n = word();
            if (n == ";" || (tok.eof() && n.empty())) break;
            int number = 0;
            if (!isWholeNumber(n, number)) {
                if (beginsCommand(n))
                    throw TLineError("the TRANSLATE list has no ';' after its last entry: '" + leftChars(n, 40) +
                                     "' stands where a taxon number should.");
                throw TLineError("'" + leftChars(n, 40) + "' in the TRANSLATE list is not a taxon number.");
            }
            if (number < 0 || number > 9999) throw TLineError("'" + n + "' is not a taxon number from 0 to 9999.");
            std::string name = word();
            if (name == ";" || (tok.eof() && name.empty()))
                throw TLineError("the TRANSLATE list gives the number " + n + " no taxon name.");
            const long long line = tok.line();
            // One number standing for two taxa leaves every tree that names
            // it open to either.
            if (auto [it, fresh] = entryOf.emplace(number, entries.size()); !fresh)
                throw TLineError("the TRANSLATE list maps the number " + n + " to " + quoted(name) +
                                 ", and on line " + std::to_string(entries[it->second].line) + " to " +
                                 quoted(entries[it->second].name) + ".");
            entries.push_back({number, std::move(name), line});
        }
        translate = true;
        if (dataTaxa <= 0) {
            // No data block named the taxa: the list names the rows, in order.
            for (std::size_t k = 0; k < entries.size(); ++k) {
                ensureRow(static_cast<int>(k) + 3, std::string());
                setRowName(static_cast<int>(k) + 3, entries[k].name);
                report.translatenames[entries[k].number] = entries[k].name;
            }
            return;
        }
        // The data blocks named the taxa, and their rows keep those names
        // with their data, in whatever order the list gives them; a name
        // they lack gets a row of its own after theirs, which holds its name
        // and no data.
        // Names are matched with blanks and underscores taken alike, as the
        // format takes them; the first row of a name wins.
        std::unordered_map<std::string, int> dataRow;
        for (long long r = 3; r < dataTaxa + 3 && r < sheet.rowCount(); ++r)
            dataRow.emplace(blanksToUnderscores(sheet.cell(3, static_cast<int>(r))), static_cast<int>(r));
        TNoticeTally lacking("taxon", "taxa");
        long long added = 0, lackingBeyond = 0;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const TEntry& e = entries[k];
            if (auto it = dataRow.find(blanksToUnderscores(e.name)); it != dataRow.end()) {
                report.translatenames[e.number] = sheet.cell(3, it->second);
                continue;
            }
            const int row = static_cast<int>(dataTaxa + 3 + added++);
            ensureRow(row, std::string());
            setRowName(row, e.name);
            report.translatenames[e.number] = e.name;
            if (static_cast<long long>(k) >= dataTaxa) ++lackingBeyond;
            lacking.add(e.line, [&] {
                return "the TRANSLATE list maps " + std::to_string(e.number) + " to " + quoted(e.name) +
                       ", a taxon the data blocks do not name: its row holds its name and no data.";
            });
        }
        const long long k = static_cast<long long>(entries.size());
        if (added > 0 && added == k - dataTaxa && lackingBeyond == added)
            // Names beyond the data's taxa, the others all theirs.
            report.messages.push_back("Line " + std::to_string(entries[static_cast<std::size_t>(dataTaxa)].line) +
                                      ": TRANSLATE names " + std::to_string(k) + " taxa, more than the " +
                                      std::to_string(dataTaxa) +
                                      " that the data blocks hold: the rows of the others hold their names and no "
                                      "data.");
        else
            lacking.report(report);
    }

    // False when a tree could not be read and the whole read ends.
    bool readTree() {
        word();  // the tree's name
        word();  // "="
        if (!taxa) taxa.emplace(sheet);
        TNexusTreeReader reader{tok, *taxa, report.translatenames, translate, nchar, limits, report.messages};
        nodeP root = reader.read(nullptr, 0);
        if (reader.error) {
            freenode(root);
            return false;
        }
        auto tree = std::make_shared<treeT>();
        tree->root = root;
        const std::string after = word();
        if (after == ")") throw TLineError("the tree has a ')' too many.");
        if (after != ";" && !tok.SkipToSemicolon()) throw TLineError("the file ends inside a tree.");
        parts.trees.push_back(tree);
        return true;
    }

    bool isBlockEnd(const std::string& w) const { return w == "END" || w == "ENDBLOCK"; }

    void run() {
        word();  // "#NEXUS"
        report.translateread = true;
        report.translatenames.clear();
        while (!tok.eof()) {
            std::string w = upperWord();
            while (!tok.eof() && w != "BEGIN") w = upperWord();
            if (w != "BEGIN") break;
            const std::string block = upperWord();
            if (block == "DATA" || block == "CHARACTERS" || block == "TAXA") {
                tok.SkipToSemicolon();
                while (true) {
                    const std::string cmd = upperWord();
                    if (isBlockEnd(cmd) || (tok.eof() && cmd.empty())) break;
                    if (cmd == "DIMENSIONS")
                        readDimensions();
                    else if (cmd == "CHARLABELS")
                        readLabels(true);
                    else if (cmd == "TAXLABELS")
                        readLabels(false);
                    else if (cmd == "FORMAT")
                        readFormat();
                    else if (cmd == "MATRIX")
                        readMatrix();
                    else if (cmd != ";")
                        tok.SkipToSemicolon();
                }
            } else if (block == "TREES") {
                parts.trees.clear();
                tok.SkipToSemicolon();
                while (true) {
                    const std::string cmd = upperWord();
                    if (isBlockEnd(cmd) || (tok.eof() && cmd.empty())) break;
                    if (cmd == "TRANSLATE") {
                        readTranslate();
                    } else if (cmd == "TREE" || cmd == "UTREE") {
                        if (!readTree()) return;
                    } else if (cmd != ";") {
                        tok.SkipToSemicolon();
                    }
                }
            } else {
                while (true) {
                    const std::string cmd = upperWord();
                    if (isBlockEnd(cmd) || tok.eof()) break;
                    if (cmd != ";") tok.SkipToSemicolon();
                }
            }
            tok.SkipToSemicolon();
        }
        if (polymorphism) report.messages.push_back("Polymorphisms not supported");
    }
};

}  // namespace

int ReadNexusFile(std::string_view bytes, TSheet& sheet, TDocumentParts& parts, TReadReport& report) {
    const std::string text = decodeText(bytes);
    TNexusFile file(text, bytes.size(), sheet, parts, report);
    try {
        file.run();
    } catch (const TLineError& e) {
        refuseAt(file.tok.line(), e.what());
    }
    return 0;
}

}  // namespace stelk::formats
