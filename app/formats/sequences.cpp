#include "app/formats/sequences.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/formats/exchange.h"
#include "app/formats/textcodec.h"
#include "numlib/nlmessage.h"
#include "platform/workprogress.h"

namespace stelk::formats {

namespace {

std::string_view firstLine(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    const std::size_t e = bytes.find_first_of("\r\n");
    return e == std::string_view::npos ? bytes : bytes.substr(0, e);
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

std::string columnNumber(int c) { return std::to_string(c); }

// Every column from 4 on: type "-", no type picture, its sheet column number
// as name.
void numberColumns(TSheet& sheet) {
    for (int c = 4; c < sheet.colCount(); ++c) {
        const std::string name = columnNumber(c);
        setDataColumn(sheet, c, &name);
    }
}

// A control character (a NUL byte above all) is no state and no part of a
// name: it comes of a binary file, or of one damaged in the copying, and
// read as a cell it would be taken for a state of its own. where() names
// the line's part ("the sequence of 'one'"), composed only for a refusal.
template <class F>
void refuseControlCharacter(std::string_view line, long long lineNumber, F&& where) {
    const auto at = std::find_if(line.begin(), line.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 32 && c != '\t'; });
    if (at == line.end()) return;
    char code[8];
    std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(static_cast<unsigned char>(*at)));
    refuseAt(lineNumber, (*at == '\0' ? std::string("a NUL byte") : "the control character 0x" + std::string(code)) +
                             " stands in " + where() + ": a FASTA file holds text only.");
}

}  // namespace

namespace {
// Whether a line that is no name line can be sequence letters. A line that
// separators split into a table is no sequence: commas, tabs or
// semicolons, which no sequence holds, or blanks between numbers. Nor is
// a comparison ("<5", "=2") as a column of values may begin with.
bool sequenceLine(std::string_view line) {
    if (line.find_first_of("\t,;") != std::string_view::npos) return false;
    if (line.front() == '<' || line.front() == '=') return false;
    if (line.find(' ') == std::string_view::npos) return true;
    double v = 0;
    for (std::size_t pos = 0; pos < line.size();) {
        const std::size_t end = std::min(line.find(' ', pos), line.size());
        if (end > pos && cellNumber(line.substr(pos, end - pos), v)) return false;
        pos = end + 1;
    }
    return true;
}
}  // namespace

bool isfastafile(std::string_view bytes) {
    // A '>' at the start makes a name line only where sequence lines
    // follow: a table whose first cell begins with '>' (">sample,x,y", a
    // column of comparisons) is a table. The first lines tell.
    if (firstCharacter(bytes) != '>') return false;
    constexpr int kLooked = 20;
    int sequenceLines = 0;
    for (std::size_t pos = 0; pos < bytes.size() && sequenceLines < kLooked;) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", pos), bytes.size());
        const std::string_view line = trimmedView(bytes.substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line.front() == '>') continue;
        if (!sequenceLine(line)) return false;
        ++sequenceLines;
    }
    return sequenceLines > 0;
}
bool isarlequinFile(std::string_view bytes) { return startsWith(firstLine(bytes), "[Profile]"); }
bool istntfile(std::string_view bytes) { return startsWith(firstLine(bytes), "xread"); }

// ---- FASTA ------------------------------------------------------------------

int readfastafile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport& report) {
    if (!isfastafile(bytes)) return 2;
    std::string storage;
    const std::string_view text = decodeTextView(bytes, storage);
    const std::vector<std::string_view> lines = splitLines(text);
    TReadLimits limits(bytes.size());

    // The sheet's size is known before a cell is made: the sequences and the
    // sites of the longest are counted first, so that a file too large for
    // the sheet is refused having allocated nothing beyond its lines, and
    // each row is then made with its cells written at once.
    // heads[k]: the line of sequence k's name.
    std::vector<std::size_t> heads;
    long long widest = 0, sites = 0;
    std::string_view name;
    // A name without sites (a file cut off after its last name, or a record
    // left empty) keeps its row: FASTA declares no counts, so nothing else
    // would show that a sequence is missing, and refusing the file would
    // keep the user from every other one.
    long long emptyLine = 0, empties = 0;
    std::string emptyName;
    // A header without a name gives its row the row's number, as the sheet
    // names any row it has no name for, and the user is told.
    TNoticeTally nameless("sequence", "sequences");
    auto noteEmpty = [&] {
        if (heads.empty() || sites > 0) return;
        if (empties++ == 0) {
            emptyLine = static_cast<long long>(heads.back()) + 1;
            emptyName = name.empty() ? std::to_string(heads.size()) : std::string(name);
        }
    };
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const std::string_view line = lines[li];
        const long long lineNumber = static_cast<long long>(li) + 1;
        if (!line.empty() && line.front() == '>') {
            noteEmpty();
            heads.push_back(li);
            sites = 0;
            name = trimmedView(line.substr(1));
            const long long sequences = static_cast<long long>(heads.size());
            refuseControlCharacter(line, lineNumber, [&] { return "the name line of sequence " + std::to_string(sequences); });
            if (name.empty())
                nameless.add(lineNumber, [&] {
                    const std::string number = std::to_string(sequences);
                    return "sequence " + number + " has no name after its '>': its row is named " + number + ".";
                });
            continue;
        }
        const std::string_view states = trimmedView(line);
        auto whose = [&] {
            return "the sequence of " +
                   (name.empty() ? std::to_string(heads.size()) : "'" + leftChars(name, 40) + "'");
        };
        refuseControlCharacter(line, lineNumber, whose);
        // A name line begins its line: one after blanks, or after states
        // whose line end was lost, would become states of the sequence
        // before it, and its own sequence would run on in that row.
        if (const std::size_t at = states.find('>'); at != std::string_view::npos)
            refuseAt(lineNumber, "a '>' stands at site " +
                                     std::to_string(sites + static_cast<long long>(characterCount(states.substr(0, at))) + 1) +
                                     " of " + whose() + ": a name line must begin with '>'.");
        sites += static_cast<long long>(characterCount(states));
        widest = std::max(widest, sites);
    }
    noteEmpty();
    const long long sequences = static_cast<long long>(heads.size());
    limits.check(std::max<long long>(widest + 4, sheet.colCount()), std::max<long long>(sequences + 3, sheet.rowCount()));
    numberColumns(sheet);
    ensureColumn(sheet, limits, widest + 3, columnNumber);

    // Empty lines separate nothing: they are skipped rather than taken for
    // a sequence without a name.
    fillDataRows(sheet, limits, widest + 3, sequences + 2, [&](int row, TCell* cells) {
        const auto k = static_cast<std::size_t>(row - 3);
        const std::string_view named = trimmedView(lines[heads[k]].substr(1));
        const std::string title = named.empty() ? std::to_string(row - 2) : std::string(named);
        writeDataRow(cells, &title);
        const std::size_t end = k + 1 < heads.size() ? heads[k + 1] : lines.size();
        long long site = 0;
        for (std::size_t li = heads[k] + 1; li < end; ++li)
            forEachCharacter(trimmedView(lines[li]), [&](std::string_view ch) {
                std::string& cell = cells[3 + ++site].text;
                const char c = ch.size() == 1 && ch[0] >= 'a' && ch[0] <= 'z' ? static_cast<char>(ch[0] - 'a' + 'A') : 0;
                if (c == 'N' || ch == "-" || ch == "N")
                    cell = "?";
                else if (c)
                    cell.assign(1, c);
                else
                    cell.assign(ch);
            });
    });
    nameless.report(report);
    if (empties == 1)
        report.messages.push_back("Line " + std::to_string(emptyLine) + ": sequence '" + leftChars(emptyName, 40) +
                                  "' has no sites: its row is left empty.");
    else if (empties > 1)
        report.messages.push_back("Line " + std::to_string(emptyLine) + ": sequence '" + leftChars(emptyName, 40) +
                                  "' and " + std::to_string(empties - 1) +
                                  " more have no sites: their rows are left empty.");
    return 0;
}

std::string fastaText(const TSheet& sheet, int maxrow, int maxcol) {
    TLineWriter w;
    TCellProgress progress(static_cast<double>(maxrow - 2) * (maxcol - 3));
    for (int r = 3; r <= maxrow; ++r) {
        progress.add(maxcol - 3);
        w.line(">" + sheet.cell(3, r));
        std::string seq;
        for (int c = 4; c <= maxcol; ++c) seq += sheet.cell(c, r);
        w.line(seq);
    }
    return w.text();
}

// ---- Arlequin ----------------------------------------------------------------

namespace {

std::string_view arltokenView(std::string_view line, std::size_t& pos) {
    std::size_t e = 0;
    while (e < line.size() && line[e] != ' ' && line[e] != '=' && line[e] != '\t') ++e;
    pos = e;
    return line.substr(0, e);
}

std::string_view endlineView(std::string_view line, std::size_t pos) {
    if (pos >= line.size()) return {};
    std::string_view rest = line.substr(pos);
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) rest = rest.substr(0, hash);
    std::string_view t = trimmedView(rest);
    if (!t.empty() && t.front() == '=') t = trimmedView(t.substr(1));
    return t;
}

}  // namespace

std::string arltoken(std::string_view line, std::size_t& pos) { return std::string(arltokenView(line, pos)); }

std::string endline(std::string_view line, std::size_t pos) { return std::string(endlineView(line, pos)); }

namespace {

// How the alleles of a line are told apart: adjacent characters ("NONE"),
// runs of blanks and tabs ("WHITESPACE", and any value this reader does not
// know), tabs ("TAB") or one separator character of the file's choosing.
// Between separators an allele may be of several characters (a
// microsatellite's length "152", a named allele "a12"), and it stays whole.
struct TLocusSeparator {
    bool adjacent = false;
    char ch = 0;  // 0: runs of blanks and tabs
};

TLocusSeparator locusSeparator(std::string_view value) {
    if (value == "NONE") return {true, 0};
    if (value == "TAB") return {false, '\t'};
    if (value.size() == 3 && (value.front() == '\'' || value.front() == '"') && value.back() == value.front())
        value = value.substr(1, 1);
    if (value.size() == 1 && value != " ") return {false, value.front()};
    return {};
}

// Calls f with each allele of a line, in place; returns how many there are.
// An allele between two separator characters that holds nothing keeps its
// locus, empty.
template <class F>
int forEachAllele(std::string_view text, TLocusSeparator sep, F&& f) {
    int k = 0;
    if (sep.adjacent) {
        forEachCharacter(text, [&](std::string_view ch) { f(++k, ch); });
        return k;
    }
    if (text.empty()) return 0;
    std::size_t i = 0;
    while (i <= text.size()) {
        std::size_t e = i;
        if (sep.ch == 0) {
            while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
            if (i == text.size()) break;
            e = text.find_first_of(" \t", i);
        } else {
            e = text.find(sep.ch, i);
        }
        if (e == std::string_view::npos) e = text.size();
        f(++k, trimmedView(text.substr(i, e - i)));
        i = e + 1;
    }
    return k;
}

int alleleCount(std::string_view text, TLocusSeparator sep) {
    return forEachAllele(text, sep, [](int, std::string_view) {});
}

// One line of a sample (with its second line of alleles in genotypic data),
// kept as views into the text: a line of millions of alleles is never
// copied.
struct TArlLine {
    std::string_view id, value, first, second;
    long long count = 1;  // rows it gives: how often it was seen (allele layout), or 1
    int loci = 0;         // alleles of its first line
    int sample = 0;
};

}  // namespace

int readarlequinFile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport& report) {
    std::string storage;
    const std::string_view text = decodeTextView(bytes, storage);
    const std::vector<std::string_view> lines = splitLines(text);
    std::size_t li = 1;  // the "[Profile]" line is skipped
    std::size_t at = 0;  // the line being read, from 0
    try {
        bool frequency = false, genotypic = false;
        TLocusSeparator separator;
        std::string missing = "?";
        // The number of samples the profile promises (-1: none), and its line.
        long long nbsamples = -1;
        std::size_t nbline = 0;
        std::string nbtext;
        for (; li < lines.size(); ++li) {
            at = li;
            const std::string_view line = trimmedView(lines[li]);
            std::size_t pos = 0;
            const std::string_view key = arltokenView(line, pos);
            if (key == "[Data]") {
                ++li;
                break;
            }
            const std::string value = endline(line, pos);
            if (key == "DataType")
                frequency = value == "FREQUENCY";
            else if (key == "GenotypicData")
                genotypic = toInteger(value) == 1;
            else if (key == "LocusSeparator")
                separator = locusSeparator(value);
            else if (key == "MissingData" && characters(value).size() >= 2)
                missing = characters(value)[1];
            else if (key == "NbSamples") {
                // Read only to be compared with the samples the file holds: a
                // value that is not a count is left aside.
                long long n = -1;
                const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
                if (ec == std::errc() && end == value.data() + value.size() && n >= 0) {
                    nbsamples = n;
                    nbline = li;
                    nbtext = value;
                }
            }
        }

        for (; li < lines.size(); ++li) {
            std::size_t pos = 0;
            if (arltokenView(trimmedView(lines[li]), pos) == "[[Samples]]") {
                ++li;
                break;
            }
        }

        // The samples are read whole before the sheet grows: a line seen a
        // million times makes a million rows, and the sheet's size is known
        // only from the counts of every line.
        std::vector<TArlLine> kept;
        long long rows = 0, lastCol = 4, cellsFilled = static_cast<long long>(bytes.size());
        TNoticeTally sizes("sample", "samples"), unseen("line", "lines");
        int sample = 0;
        long long samplesize = -1;  // none given for the coming sample yet
        std::size_t sizeLine = 0;
        std::string sizeText;
        // Blank and comment-only lines hold no individual; a line that
        // begins with "}" closes the sample.
        auto holdsData = [&](std::size_t i) { return !endlineView(lines[i], 0).empty(); };
        auto closes = [&](std::size_t i) { return trimmedView(lines[i]).substr(0, 1) == "}"; };
        // A sample whose closing line is missing ends where the next one's
        // keys or the next section begin.
        auto startsNext = [&](std::size_t i) {
            std::size_t p = 0;
            const std::string_view key = arltokenView(trimmedView(lines[i]), p);
            return startsWith(key, "[[") || key == "SampleName" || key == "SampleSize" || key == "SampleData";
        };
        while (li < lines.size()) {
            at = li;
            const std::string_view line = trimmedView(lines[li++]);
            std::size_t pos = 0;
            const std::string_view key = arltokenView(line, pos);
            if (startsWith(key, "[[")) break;
            if (key == "SampleSize") {
                sizeText = endline(line, pos);
                samplesize = toInteger(sizeText);
                if (samplesize < 0) throw TLineError("'SampleSize=" + sizeText + "' is not a number of individuals.");
                sizeLine = at;
                continue;
            }
            if (key != "SampleData") continue;
            const std::string which = "sample " + std::to_string(sample + 1);
            if (samplesize < 0) throw TLineError(which + " has no SampleSize before its SampleData.");
            // Every line up to the sample's closing line is an individual
            // (or a haplotype or genotype seen as often as its count says),
            // whatever the SampleSize: it is compared, not obeyed.
            long long held = 0, seen = 0;
            double frequencies = 0;
            bool frequenciesKnown = true;
            while (true) {
                while (li < lines.size() && !holdsData(li)) ++li;
                if (li >= lines.size()) break;
                if (closes(li)) {
                    ++li;
                    break;
                }
                if (startsNext(li)) break;
                at = li;
                const std::string_view ind = trimmedView(lines[li++]);
                TArlLine& k = kept.emplace_back();
                k.sample = sample;
                std::size_t ipos = 0;
                k.id = arltokenView(ind, ipos);
                k.value = endlineView(ind, ipos);
                const std::size_t cut = k.value.find_first_of(" \t");
                const std::string_view count = k.value.substr(0, cut);
                ++held;
                if (frequency) {
                    // The value is kept as written; its count only checks
                    // the sample's size.
                    double f = 0;
                    if (cellNumber(count, f))
                        frequencies += f;
                    else
                        frequenciesKnown = false;
                    ++rows;
                    lastCol = std::max<long long>(lastCol, 5);
                    continue;
                }
                long long n = -1;
                const auto [end, ec] = std::from_chars(count.data(), count.data() + count.size(), n);
                if (count.empty() || ec != std::errc() || end != count.data() + count.size() || n < 0)
                    throw TLineError("'" + leftChars(count, 40) + "' is not the number of times that " +
                                     leftChars(k.id, 40) + " was seen.");
                k.count = n;
                if (n == 0)
                    unseen.add(static_cast<long long>(at) + 1, [&] {
                        return std::string(leftChars(k.id, 40)) + " of " + which + " was seen 0 times: it has no row.";
                    });
                k.first = cut == std::string_view::npos ? std::string_view() : trimmedView(k.value.substr(cut));
                // The columns are made, or refused, before an allele is
                // written: a line of millions of characters is visited in
                // place, never copied one text per allele.
                k.loci = alleleCount(k.first, separator);
                if (genotypic) {
                    at = std::min(li, lines.size() - 1);
                    if (li >= lines.size() || closes(li))
                        throw TLineError("individual " + leftChars(k.id, 40) + " has no second line of alleles.");
                    k.second = endlineView(lines[li++], 0);
                    // A second line shorter than the first leaves the missing
                    // loci empty; a longer one has loci that no column holds.
                    if (const int m = alleleCount(k.second, separator); m > k.loci)
                        throw TLineError("individual " + leftChars(k.id, 40) + " has " + std::to_string(m) +
                                         " alleles on its second line, more than the " + std::to_string(k.loci) +
                                         " on its first.");
                }
                const long long cols = 4 + static_cast<long long>(k.loci) * (genotypic ? 2 : 1);
                lastCol = std::max(lastCol, cols);
                // The cells a count asks for are cells the file fills, as if
                // it had written the line that often. Counts beyond any sheet
                // are held where the sums cannot overflow.
                constexpr long long kBeyond = 1LL << 62;
                const long long copies = std::min<long long>(n, 1LL << 31);
                seen += copies;
                rows = std::min(rows + copies, kBeyond);
                const long long cells = copies * std::min<long long>(cols, 1LL << 31);
                cellsFilled = cellsFilled > kBeyond - cells ? kBeyond : cellsFilled + cells;
            }
            // The format's SampleSize is the sum of the counts; files that
            // give the number of lines instead are read alike.
            const long long counted = frequency ? (frequenciesKnown && frequencies == std::floor(frequencies) &&
                                                           frequencies < 9e18
                                                       ? static_cast<long long>(frequencies)
                                                       : -1)
                                                : seen;
            if (samplesize != held && samplesize != counted)
                sizes.add(static_cast<long long>(sizeLine) + 1, [&] {
                    std::string t = "SampleSize=" + sizeText + " of " + which + " is neither its number of lines (" +
                                    std::to_string(held) + ")";
                    if (counted >= 0) t += " nor the sum of their counts (" + std::to_string(counted) + ")";
                    return t + ": every line was read.";
                });
            ++sample;
            samplesize = -1;
        }

        const TReadLimits limits(static_cast<std::size_t>(cellsFilled));
        limits.check(std::max<long long>(lastCol + 1, sheet.colCount()),
                     std::max<long long>(rows + 3, sheet.rowCount()));
        numberColumns(sheet);
        sheet.setCell(4, 1, "Group");
        sheet.setPicture(4, 0, "g_blue.png");
        ensureColumn(sheet, limits, lastCol, columnNumber);
        if (rows > 0) ensureRow(sheet, limits, rows + 2);

        // One row per individual: a line seen k times gives k rows. Its
        // alleles are read once, into its first row; the rows after it copy
        // that row's cells.
        int row = 2;
        std::string upper, copied;
        // Alleles are upper-cased whole ("a12" is "A12"); the missing-data
        // character is known in either case.
        auto write = [&](int col, std::string_view allele) {
            if (allele == missing) {
                sheet.setCell(col, row, std::string_view("?"));
                return;
            }
            if (std::any_of(allele.begin(), allele.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
                upper.assign(allele);
                for (char& c : upper)
                    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                allele = upper;
            }
            sheet.setCell(col, row, allele == missing ? std::string_view("?") : allele);
        };
        for (const TArlLine& k : kept) {
            const std::string name(k.id), group = std::to_string(k.sample);
            const int first = row + 1;
            const int last = frequency ? 5 : 4 + k.loci * (genotypic ? 2 : 1);
            for (long long copy = 0; copy < k.count; ++copy) {
                // A few lines seen millions of times make a long read: it
                // shows how far it is, and may be stopped.
                if (++row % 65536 == 0) reportprogress(static_cast<double>(row) / static_cast<double>(rows + 2));
                setDataRow(sheet, row, &name);
                sheet.setCell(4, row, group);
                if (copy > 0) {
                    for (int col = 5; col <= last; ++col) {
                        copied = sheet.cell(col, first);
                        sheet.setCell(col, row, std::string_view(copied));
                    }
                } else if (frequency) {
                    sheet.setCell(5, row, k.value);
                } else {
                    forEachAllele(k.first, separator, [&](int j, std::string_view ch) { write(4 + j, ch); });
                    forEachAllele(k.second, separator, [&](int j, std::string_view ch) { write(4 + k.loci + j, ch); });
                }
            }
        }
        sizes.report(report);
        unseen.report(report);
        // Every sample read is whole; a profile that promises another number
        // of them (a file cut after a sample, or samples added by hand) is
        // said, not passed over.
        if (nbsamples >= 0 && nbsamples != sample)
            report.messages.push_back("Line " + std::to_string(nbline + 1) + ": NbSamples=" + nbtext + " promises " +
                                      nbtext + " samples, and the file holds " + std::to_string(sample) + ".");
        return 0;
    } catch (const TLineError& e) {
        refuseAt(static_cast<long long>(at) + 1, e.what());
    }
}

// ---- TNT -----------------------------------------------------------------------

namespace {

// Tokens separated by TAB, LF, CR and blanks, as views into the text;
// false at the end of the text.
bool tntToken(TCharReader& in, std::string_view& out) {
    auto separator = [](int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
    while (!in.eof() && separator(in.ch())) in.read();
    if (in.eof()) return false;
    const std::size_t from = in.offset();
    while (!in.eof() && !separator(in.ch())) in.read();
    out = in.text().substr(from, in.offset() - from);
    return true;
}

}  // namespace

int readtntfile(std::string_view bytes, TSheet& sheet, TDocumentParts&, TReadReport&) {
    std::string storage;
    const std::string_view text = decodeTextView(bytes, storage);
    TCharReader in(text);
    try {
        TReadLimits limits(bytes.size());
        std::string_view t;
        if (!tntToken(in, t) || t != "xread") return 2;
        std::string_view title, chars, taxa;
        if (!tntToken(in, title) || !tntToken(in, chars) || !tntToken(in, taxa))
            throw TLineError("the file ends before the numbers of characters and taxa.");
        const int c = toInteger(chars), n = toInteger(taxa);
        if (c < 0 || n < 0) throw TLineError("'" + std::string(c < 0 ? chars : taxa) + "' is not a count.");
        // Every state takes a byte, every taxon a name, its states and two
        // separators: counts beyond that are refused before a taxon is read,
        // so that a header of a few bytes never makes a sheet.
        if (c > static_cast<long long>(text.size()) || n > static_cast<long long>(text.size()) / 4)
            throw TLineError("the header promises " + std::to_string(c) + " characters and " + std::to_string(n) +
                             " taxa, more than the file holds.");

        limits.check(static_cast<long long>(c) + 4, static_cast<long long>(n) + 3);
        // Every taxon is read before the sheet is sized: the counts of the
        // header decide its size only once the file has shown that it holds
        // them.
        struct TTaxon {
            std::string_view name, states;
        };
        std::vector<TTaxon> rows;
        rows.reserve(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            TTaxon taxon;
            const std::string held = std::to_string(i - 1) + " of the " + std::to_string(n) + " taxa that the header promises.";
            if (!tntToken(in, taxon.name)) throw TLineError("the file ends after " + held);
            if (taxon.name.front() == ';') throw TLineError("the matrix holds " + held);
            if (!tntToken(in, taxon.states)) throw TLineError("the file ends after " + held);
            // States are one character each; a polymorphism in brackets
            // would be counted as several characters and shift the rest.
            if (const std::size_t b = taxon.states.find('['); b != std::string_view::npos) {
                const std::size_t from = static_cast<std::size_t>(taxon.states.data() - text.data()) + b;
                const std::size_t close = text.find_first_of("]\r\n", from);
                const std::size_t to = close != std::string_view::npos && text[close] == ']' ? close + 1 : close;
                throw TLineError("taxon " + leftChars(taxon.name, 40) + " has the polymorphic state " +
                                 leftChars(text.substr(from, to - from), 40) +
                                 ": a TNT matrix is read with one state for each character.");
            }
            // A state token of another length than the character count
            // would leave characters unknown or have no columns for some.
            const auto have = static_cast<long long>(characterCount(taxon.states));
            if (have < c)
                throw TLineError("taxon " + leftChars(taxon.name, 40) + " has " + std::to_string(have) + " of the " +
                                 std::to_string(c) + " characters that the header promises.");
            if (have > c)
                throw TLineError("taxon " + leftChars(taxon.name, 40) + " has " + std::to_string(have) +
                                 " characters, more than the " + std::to_string(c) + " that the header promises.");
            rows.push_back(taxon);
        }
        // The matrix ends with ";" (or the file): taxa after the promised
        // ones would otherwise be dropped without a word.
        {
            TCharReader after = in;
            std::string_view w;
            if (tntToken(after, w) && w.front() != ';') {
                const long long line = after.line();
                long long words = 1;
                while (tntToken(after, w) && w.front() != ';') ++words;
                refuseAt(line, "the matrix holds " + std::to_string(n + (words + 1) / 2) + " taxa, more than the " +
                                   std::to_string(n) + " that the header promises.");
            }
        }

        if (n + 3 < sheet.rowCount()) sheet.setRowCount(n + 3);
        if (c + 4 < sheet.colCount()) sheet.setColCount(c + 4);
        ensureRow(sheet, limits, static_cast<long long>(n) + 2, true);
        ensureColumn(sheet, limits, static_cast<long long>(c) + 3);
        for (int k = 1; k <= c; ++k) {
            const std::string name = std::to_string(k);
            setDataColumn(sheet, k + 3, &name);
        }
        for (int i = 1; i <= n; ++i) {
            const TTaxon& taxon = rows[static_cast<std::size_t>(i - 1)];
            setDataRow(sheet, i + 2, nullptr);
            sheet.setCell(3, i + 2, taxon.name);
            int k = 0;
            forEachCharacter(taxon.states, [&](std::string_view ch) {
                ++k;
                sheet.setCell(k + 3, i + 2, ch == "-" ? std::string_view("?") : ch);
            });
        }
        return 0;
    } catch (const TLineError& e) {
        refuseAt(in.line(), e.what());
    }
}

}  // namespace stelk::formats
