#include "app/formats/textcodec.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "numlib/parallel.h"
#include "platform/workprogress.h"

namespace stelk::formats {

namespace {

// Code points of the bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char32_t, 32> k1252 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Whether the eight bytes at p are all ASCII.
bool asciiEight(const char* p) {
    std::uint64_t eight;
    std::memcpy(&eight, p, 8);
    return (eight & 0x8080808080808080u) == 0;
}

// The length of the run of ASCII bytes at the start of s.
std::size_t asciiRun(std::string_view s) {
    std::size_t i = 0;
    while (i + 8 <= s.size() && asciiEight(s.data() + i)) i += 8;
    while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

bool hasBom(std::string_view b) { return b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF"; }

// Length of the valid UTF-8 sequence at i, 0 when invalid.
std::size_t sequenceLength(std::string_view s, std::size_t i) {
    const auto u = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = u(i);
    if (c < 0x80) return 1;
    std::size_t n;
    char32_t min;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    char32_t cp = c & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((u(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (u(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Whether the bytes that end a piece begin a sequence that the next piece
// may complete.
bool cutSequence(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest[0]);
    return rest.size() < 4 && lead >= 0xC2 && lead <= 0xF4 &&
           std::all_of(rest.begin() + 1, rest.end(),
                       [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; });
}

// The piece after what the piece before left in carry, which is emptied;
// joined holds the two where both have bytes.
std::string_view afterCarry(std::string& carry, std::string_view piece, std::string& joined) {
    if (carry.empty()) return piece;
    joined = std::move(carry);
    carry.clear();
    joined.append(piece);
    return joined;
}

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Runs of ASCII are the common case: eight bytes at a time.
        std::uint64_t eight;
        if (i + 8 <= s.size() && (std::memcpy(&eight, s.data() + i, 8), (eight & 0x8080808080808080u) == 0)) {
            i += 8;
            continue;
        }
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = sequenceLength(s, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string fromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            appendUtf8(out, k1252[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

std::size_t byteOrderMark(std::string_view bytes, bool& utf16, bool& bigEndian) {
    utf16 = bigEndian = false;
    if (hasBom(bytes)) return 3;
    if (bytes.size() >= 2 && (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        utf16 = true;
        bigEndian = bytes[0] == '\xFE';
        return 2;
    }
    return 0;
}

void appendUtf16(std::string_view bytes, bool bigEndian, std::string& carry, char32_t& high, std::string& out) {
    auto unit = [bigEndian](unsigned char a, unsigned char b) -> char32_t {
        return bigEndian ? (char32_t(a) << 8) | b : (char32_t(b) << 8) | a;
    };
    auto take = [&](char32_t u) {
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (high) appendUtf8(out, 0xFFFD);
            high = u;
            return;
        }
        if (u >= 0xDC00 && u <= 0xDFFF) {
            appendUtf8(out, high ? 0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00) : 0xFFFD);
            high = 0;
            return;
        }
        if (high) appendUtf8(out, 0xFFFD);
        high = 0;
        appendUtf8(out, u);
    };
    std::size_t i = 0;
    if (!carry.empty() && !bytes.empty()) {
        take(unit(static_cast<unsigned char>(carry[0]), static_cast<unsigned char>(bytes[0])));
        carry.clear();
        i = 1;
    }
    for (; i + 1 < bytes.size(); i += 2)
        take(unit(static_cast<unsigned char>(bytes[i]), static_cast<unsigned char>(bytes[i + 1])));
    if (i < bytes.size()) carry.assign(1, bytes[i]);
}

void TUtf8Check::feed(std::string_view piece) {
    if (!ok_) return;
    std::string joined;
    piece = afterCarry(carry_, piece, joined);
    std::size_t i = 0;
    while (i < piece.size()) {
        if (static_cast<unsigned char>(piece[i]) < 0x80) {
            i += asciiRun(piece.substr(i));
            continue;
        }
        const std::size_t n = sequenceLength(piece, i);
        if (n == 0) {
            // A sequence cut by the end of the piece is judged with the
            // next piece.
            if (cutSequence(piece.substr(i)))
                carry_.assign(piece.substr(i));
            else
                ok_ = false;
            return;
        }
        i += n;
    }
}

void TUtf8Survey::countLines(std::string_view s) {
    if (s.empty()) return;
    if (pendingCR_ && s.front() != '\n') ++line_;
    pendingCR_ = false;
    line_ += std::count(s.begin(), s.end(), '\n');
    // A CR ends a line of its own unless a LF follows, which ends it.
    for (const char* p = s.data(), *end = s.data() + s.size();
         (p = static_cast<const char*>(std::memchr(p, '\r', static_cast<std::size_t>(end - p)))) != nullptr; ++p) {
        if (p + 1 == end)
            pendingCR_ = true;
        else if (p[1] != '\n')
            ++line_;
    }
}

void TUtf8Survey::bad() {
    ++badBytes_;
    if (line_ == lastBad_) return;
    if (badLines_++ == 0) firstBad_ = line_;
    lastBad_ = line_;
}

void TUtf8Survey::feed(std::string_view piece) {
    std::string joined;
    piece = afterCarry(carry_, piece, joined);
    std::size_t i = 0, counted = 0;
    while (i < piece.size()) {
        if (static_cast<unsigned char>(piece[i]) < 0x80) {
            i += asciiRun(piece.substr(i));
            continue;
        }
        const std::size_t n = sequenceLength(piece, i);
        if (n > 0) {
            // Only the first is placed: counting the lines up to every
            // sequence would slow the survey of a file of Cyrillic or Greek.
            if (sequences_++ == 0) {
                countLines(piece.substr(counted, i - counted));
                counted = i;
                firstSequence_ = line_;
            }
            i += n;
            continue;
        }
        // A sequence cut by the end of the piece is judged with the next.
        if (cutSequence(piece.substr(i))) {
            carry_.assign(piece.substr(i));
            break;
        }
        // The line of the byte: its own line ends counted, as it is none.
        countLines(piece.substr(counted, i + 1 - counted));
        counted = i + 1;
        bad();
        ++i;
    }
    countLines(piece.substr(counted, std::min(i, piece.size()) - counted));
}

void TUtf8Survey::finish() {
    if (carry_.empty()) return;
    carry_.clear();
    bad();
}

void appendMixedUtf8(std::string_view bytes, std::string& carry, bool final, std::string& out) {
    std::string joined;
    bytes = afterCarry(carry, bytes, joined);
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            const std::size_t n = asciiRun(bytes.substr(i));
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        const std::size_t n = sequenceLength(bytes, i);
        if (n > 0) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        if (!final && cutSequence(bytes.substr(i))) {
            carry.assign(bytes.substr(i));
            return;
        }
        out += fromWindows1252(bytes.substr(i, 1));
        ++i;
    }
}

std::string decodeMixedText(std::string_view bytes, bool complete) {
    bool utf16 = false, bigEndian = false;
    const std::size_t mark = byteOrderMark(bytes, utf16, bigEndian);
    if (utf16) return decodeText(bytes);
    bytes.remove_prefix(mark);
    TUtf8Survey survey;
    survey.feed(bytes);
    if (complete) survey.finish();
    if (!survey.valid() && !survey.mostlyUtf8()) return fromWindows1252(bytes);
    std::string out, carry;
    out.reserve(bytes.size());
    appendMixedUtf8(bytes, carry, complete, out);
    return out;
}

std::string decodeText(std::string_view bytes) {
    bool utf16 = false, bigEndian = false;
    bytes.remove_prefix(byteOrderMark(bytes, utf16, bigEndian));
    if (utf16) {
        std::string out, carry;
        char32_t high = 0;
        out.reserve(bytes.size() / 2);
        appendUtf16(bytes, bigEndian, carry, high, out);
        if (high || !carry.empty()) appendUtf8(out, 0xFFFD);
        return out;
    }
    if (isValidUtf8(bytes)) return std::string(bytes);
    return fromWindows1252(bytes);
}

std::string_view decodeTextView(std::string_view bytes, std::string& storage) {
    bool utf16 = false, bigEndian = false;
    const std::string_view rest = bytes.substr(byteOrderMark(bytes, utf16, bigEndian));
    if (!utf16 && isValidUtf8(rest)) return rest;
    storage = decodeText(bytes);
    return storage;
}

bool toWindows1252(std::string_view s, std::string& out) {
    out.clear();
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            // Runs of ASCII are copied whole.
            const std::size_t n = asciiRun(s.substr(i));
            out.append(s.data() + i, n);
            i += n;
            continue;
        }
        std::size_t n = sequenceLength(s, i);
        if (n == 0) return false;
        char32_t cp = c & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0xA0 && cp <= 0xFF) {
            out += static_cast<char>(cp);
            continue;
        }
        bool found = false;
        for (std::size_t k = 0; k < k1252.size(); ++k)
            if (k1252[k] == cp) {
                out += static_cast<char>(0x80 + k);
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

std::string encodeText(std::string_view utf8) {
    std::string ansi;
    if (!toWindows1252(utf8, ansi)) return std::string(utf8);
    // Bytes that also read as valid UTF-8 (rare: "Ã©" is C3 A9) would come
    // back as other characters; UTF-8 is unambiguous there.
    if (ansi.size() != utf8.size() && isValidUtf8(ansi)) return std::string(utf8);
    return ansi;
}

bool writeEncoded(TByteTarget& target, const std::function<void(const TTextSink& sink)>& produce) {
    // Thrown from the sink to end a pass early.
    struct TStop {};
    bool failed = false, nonAscii = false, utf8 = false;
    // Whether the Windows-1252 bytes read as UTF-8: only bytes from the
    // first character beyond ASCII on can make a difference.
    TUtf8Check readsAsUtf8;
    std::string bytes;
    try {
        produce([&](std::string_view piece) {
            if (!nonAscii && asciiRun(piece) == piece.size()) {
                if (!target.write(piece)) {
                    failed = true;
                    throw TStop{};
                }
                return;
            }
            if (!toWindows1252(piece, bytes)) {
                utf8 = true;
                throw TStop{};
            }
            nonAscii = true;
            readsAsUtf8.feed(bytes);
            if (!target.write(bytes)) {
                failed = true;
                throw TStop{};
            }
        });
    } catch (const TStop&) {
    }
    if (failed) return false;
    if (!utf8 && !(nonAscii && readsAsUtf8.valid())) return true;
    if (!target.restart()) return false;
    try {
        produce([&](std::string_view piece) {
            if (!target.write(piece)) throw TStop{};
        });
    } catch (const TStop&) {
        return false;
    }
    return true;
}

void writerows(int first, int last, int cells, const std::function<void(std::string& out, int row)>& appendrow,
               const TTextSink& sink) {
    if (last < first) return;
    // Blocks of about this many cells: enough blocks for every core to take
    // many, each large enough that handing it out costs nothing beside
    // making it.
    constexpr int kBlockCells = 1 << 14;
    const int rowsPerBlock = std::max(1, kBlockCells / std::max(1, cells));
    const int blocks = static_cast<int>((static_cast<long long>(last) - first + rowsPerBlock) / rowsPerBlock);
    std::vector<std::string> made(static_cast<std::size_t>(blocks));
    parallelordered(
        blocks,
        [&](int k) {
            const int from = first + k * rowsPerBlock;
            const int to = static_cast<int>(std::min<long long>(last, static_cast<long long>(from) + rowsPerBlock - 1));
            std::string& text = made[static_cast<std::size_t>(k)];
            // Numbers take some ten bytes a cell: most blocks are made
            // without growing by copies.
            text.reserve(static_cast<std::size_t>(to - from + 1) * static_cast<std::size_t>(std::max(1, cells)) * 12);
            for (int r = from; r <= to; ++r) appendrow(text, r);
            // Blocks are handed out in order: the one the interface thread
            // made tells how far the saving is.
            reportprogress(static_cast<double>(k + 1) / blocks);
        },
        [&](int k) {
            sink(made[static_cast<std::size_t>(k)]);
            std::string().swap(made[static_cast<std::size_t>(k)]);
        });
}

std::vector<std::string_view> splitLines(std::string_view text, bool reports) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    constexpr std::ptrdiff_t kReportBytes = std::ptrdiff_t(8) << 20;
    const char* report = begin + kReportBytes;
    // The next CR and the next LF at or after p, each searched again only
    // once p has passed it, so a file with one kind of line end is scanned
    // once for each kind.
    auto next = [end](const char* from, char c) {
        const void* q = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return q ? static_cast<const char*>(q) : end;
    };
    const char* p = begin;
    const char* cr = next(p, '\r');
    const char* lf = next(p, '\n');
    while (p < end) {
        if (cr < p) cr = next(p, '\r');
        if (lf < p) lf = next(p, '\n');
        const char* e = std::min(cr, lf);
        lines.emplace_back(p, static_cast<std::size_t>(e - p));
        if (e == end) break;
        p = e + ((*e == '\r' && e + 1 < end && e[1] == '\n') ? 2 : 1);
        if (reports && p >= report) {
            reportprogress(static_cast<double>(p - begin) / static_cast<double>(end - begin));
            report = p + kReportBytes;
        }
    }
    return lines;
}

TLineScanner::TLineScanner(std::string_view text, std::size_t from, long long line)
    : text_(text), p_(std::min(from, text.size())), line_(line) {}

std::size_t TLineScanner::lineEnd() {
    if (endFor_ != p_) {
        std::size_t e = p_;
        while (e < text_.size() && text_[e] != '\n' && text_[e] != '\r') ++e;
        endFor_ = p_;
        end_ = e;
    }
    return end_;
}

std::string_view TLineScanner::peek() {
    if (atEnd()) return {};
    return text_.substr(p_, lineEnd() - p_);
}

std::string_view TLineScanner::next() {
    if (atEnd()) return {};
    const std::size_t e = lineEnd();
    const std::string_view line = text_.substr(p_, e - p_);
    p_ = e >= text_.size() ? text_.size() : e + (text_[e] == '\r' && e + 1 < text_.size() && text_[e + 1] == '\n' ? 2 : 1);
    ++line_;
    return line;
}

char firstCharacter(std::string_view bytes) {
    if (hasBom(bytes)) bytes.remove_prefix(3);
    return bytes.empty() ? '\0' : bytes.front();
}

std::string leftChars(std::string_view s, std::size_t n) {
    std::size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        i += len;
        ++count;
    }
    return std::string(s.substr(0, std::min(i, s.size())));
}

}  // namespace stelk::formats
