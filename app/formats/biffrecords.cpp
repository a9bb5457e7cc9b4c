#include "app/formats/biffrecords.h"

#include <cstddef>
#include <cstdint>

#include "app/formats/littleendian.h"

namespace stelk::formats {

namespace {

constexpr unsigned kBof = 0x0809, kEof = 0x000A, kContinue = 0x003C, kFilepass = 0x002F, kCodepage = 0x0042,
                   kDatemode = 0x0022, kSheet = 0x0085, kSst = 0x00FC, kDimension = 0x0200, kXf = 0x00E0,
                   kFormat = 0x041E, kNumber = 0x0203, kBoolerr = 0x0205, kRk = 0x027E, kMulrk = 0x00BD,
                   kLabel = 0x0204, kLabelSst = 0x00FD;
// The longest record the format allows, and the size of FreeXL's record
// buffer.
constexpr std::size_t kLongestRecord = 8224;
// FreeXL keeps the formats of this many cell styles and reads the table
// beyond its end for any further one.
constexpr unsigned kStyleTable = 8192;

// What reading a record comes to.
enum class TRead {
    Fine,
    Beyond,  // FreeXL would read beyond the record
    Ends,    // FreeXL gives up here by itself: it parses nothing further
};

// The head of a text of the later format (an option byte, then optional
// run and extension counts) as FreeXL reads it.
struct TTextHead {
    std::size_t size = 0;      // bytes of the head
    bool wide = false;         // two bytes a character
    std::uint32_t extra = 0;   // bytes of formatting runs and extension after the characters
};

bool textHead(std::string_view r, std::size_t at, TTextHead& head) {
    if (at + 1 > r.size()) return false;
    const unsigned options = static_cast<unsigned char>(r[at]);
    std::size_t p = at + 1;
    std::uint32_t runs = 0, extension = 0;
    head.wide = options & 0x01;
    if (options & 0x08) {
        if (p + 2 > r.size()) return false;
        runs = le16(r, p);
        p += 2;
    }
    if (options & 0x04) {
        if (p + 4 > r.size()) return false;
        extension = le32(r, p);
        p += 4;
    }
    head.size = p - at;
    head.extra = extension + runs * 4;  // modulo 2^32, as FreeXL adds them
    return true;
}

// A text whose character count is at count and whose characters follow:
// a single byte of counts and a byte string in the older format, a count of
// two bytes and a text head in the later one.
TRead text(std::string_view r, std::size_t count, bool wideCount, bool later) {
    if (count + (wideCount ? 2 : 1) > r.size()) return TRead::Beyond;
    const std::size_t chars = wideCount ? le16(r, count) : static_cast<unsigned char>(r[count]);
    const std::size_t at = count + (wideCount ? 2 : 1);
    if (!later) return at + chars <= r.size() ? TRead::Fine : TRead::Beyond;
    TTextHead head;
    if (!textHead(r, at, head)) return TRead::Beyond;
    if (chars == 0) return TRead::Ends;  // FreeXL refuses an empty text
    return at + head.size + chars * (head.wide ? 2 : 1) <= r.size() ? TRead::Fine : TRead::Beyond;
}

// The characters of a two-byte text as FreeXL hands them to the converter
// to UTF-8, which refuses half of a character pair (a surrogate without its
// partner): FreeXL then gives up on the table. A text split between records
// is followed across them, since FreeXL converts it whole.
class TPairedCharacters {
public:
    // Units of two bytes; false at the first that cannot stand where it is.
    bool add(std::string_view units) {
        for (std::size_t k = 0; k + 1 < units.size(); k += 2) {
            const unsigned u = le16(units, k);
            const bool high = u >= 0xD800 && u <= 0xDBFF, low = u >= 0xDC00 && u <= 0xDFFF;
            if (low != open_) return false;
            open_ = high;
        }
        return true;
    }
    // One-byte characters between two-byte parts of a split text.
    bool addNarrow() {
        const bool fine = !open_;
        open_ = false;
        return fine;
    }
    // The end of a text: no half pair left open.
    bool end() {
        const bool fine = !open_;
        open_ = false;
        return fine;
    }

private:
    bool open_ = false;  // the last unit was the first half of a pair
};

// The shared string table, which runs on through CONTINUE records, a text
// split between two records included. FreeXL keeps its place across the
// records; this keeps the same place, in the same (not always sound) way,
// to know which bytes it will read.
class TStringTable {
public:
    std::uint32_t announced() const { return count_; }
    TBiffSurvey::TStringFault fault() const { return fault_; }
    // The string at fault, from 1.
    std::uint32_t faulty() const { return index_ + 1; }
    TRead read(std::string_view r) {
        std::uint64_t p = 0;
        const std::uint64_t size = r.size();
        if (!started_) {
            if (size < 8) return TRead::Beyond;
            count_ = le32(r, 4);
            if (count_ > kMostSharedStrings) return ends(TBiffSurvey::TStringFault::TooMany);
            started_ = true;
            p = 8;
        } else if (length_ > 0) {
            // The rest of a split text, after an option byte of its own.
            if (size < 1) return TRead::Beyond;
            const bool wide = static_cast<unsigned char>(r[0]) & 0x01;
            const std::uint64_t rest = length_ - done_;
            p = 1;
            // FreeXL checks this case itself.
            if (!wide && p + rest > size) return ends(TBiffSurvey::TStringFault::CutShort);
            if (wide && p + 2 * rest > size) return TRead::Beyond;
            const bool paired = wide ? pairs_.add(r.substr(1, static_cast<std::size_t>(2 * rest))) : pairs_.addNarrow();
            if (!paired || !pairs_.end() || splitBroken_) return ends(TBiffSurvey::TStringFault::HalfCharacter);
            p += (wide ? 2 * rest : rest) + extra_;
            extra_ = p >= size ? static_cast<std::uint32_t>(p - size) : 0;
            skip_ = 0;
            ++index_;
            length_ = done_ = 0;
        }
        for (; index_ < count_; ++index_) {
            // FreeXL compares its place with the record's size in 32 bits.
            if (static_cast<std::uint32_t>(p) >= size) return TRead::Fine;
            p += skip_;
            if (p + 2 > size) return TRead::Beyond;
            const std::uint32_t chars = le16(r, static_cast<std::size_t>(p));
            p += 2;
            TTextHead head;
            if (!textHead(r, static_cast<std::size_t>(p), head)) return TRead::Beyond;
            p += head.size;
            extra_ = head.extra;
            skip_ = 0;
            const std::uint64_t needed = head.wide ? 2 * std::uint64_t{chars} : chars;
            if (needed > size - p) {
                // The text goes on in the next record.
                length_ = chars;
                done_ = static_cast<std::uint32_t>(head.wide ? (size - p) / 2 : size - p);
                splitBroken_ =
                    head.wide && !pairs_.add(r.substr(static_cast<std::size_t>(p), 2 * std::size_t{done_}));
                return TRead::Fine;
            }
            if (chars == 0) return ends(TBiffSurvey::TStringFault::Empty);  // FreeXL refuses an empty text
            if (head.wide && (!pairs_.add(r.substr(static_cast<std::size_t>(p), static_cast<std::size_t>(needed))) ||
                              !pairs_.end()))
                return ends(TBiffSurvey::TStringFault::HalfCharacter);
            p += needed + extra_;
            skip_ = p >= size ? static_cast<std::uint32_t>(p - size) : 0;
            extra_ = 0;
        }
        return TRead::Fine;
    }

private:
    TRead ends(TBiffSurvey::TStringFault why) {
        fault_ = why;
        return TRead::Ends;
    }

    TBiffSurvey::TStringFault fault_ = TBiffSurvey::TStringFault::None;
    TPairedCharacters pairs_;
    bool splitBroken_ = false;  // the first part of a split text holds half a pair
    bool started_ = false;
    std::uint32_t count_ = 0, index_ = 0;
    std::uint32_t length_ = 0, done_ = 0;  // a text split between records: its length, the characters read
    std::uint32_t extra_ = 0;              // formatting bytes still to pass after the current text
    std::uint32_t skip_ = 0;               // bytes to pass at the next text: the previous text's overflow
};

class TWalk {
public:
    explicit TWalk(TBiffSurvey& out) : out_(out) {}

    // One record after the first; false ends the walk.
    bool record(unsigned type, std::string_view r) {
        if (type == kContinue) return previous_ != kSst || strings(r);
        previous_ = type;
        if (afterEnd_) {
            // After an end of file FreeXL accepts only the next substream.
            if (type != kBof) return false;
            afterEnd_ = false;
            return go(needs(r, 4));
        }
        switch (type) {
            case kEof:
                afterEnd_ = true;
                return true;
            case kFilepass:
                out_.password = true;
                return false;
            case kSst:
                return strings(r);
            case kCodepage:
            case kDatemode:
                return go(needs(r, 2));
            case kSheet:
                if (r.size() < 8 - (later_ ? 0 : 1)) return go(TRead::Beyond);
                if (r[6] == 0) return false;  // FreeXL refuses a nameless sheet
                if (later_) {
                    const std::size_t chars = static_cast<unsigned char>(r[6]) * (r[7] == 0 ? 1 : 2);
                    return go(8 + chars <= r.size() ? TRead::Fine : TRead::Beyond);
                }
                return go(text(r, 6, false, false));
            case kDimension: {
                // The last row and column (each one past the end), 32-bit
                // rows in the later format.
                if (r.size() < (later_ ? 12u : 8u)) return go(TRead::Beyond);
                const long long rows = later_ ? le32(r, 4) : le16(r, 2);
                out_.declaredCells += rows * (later_ ? le16(r, 10) : le16(r, 6));
                return true;
            }
            case kXf:
                if (++styles_ > kStyleTable) return go(TRead::Beyond);
                return go(needs(r, 4));
            case kFormat:
                // In the older format FreeXL takes the first character for
                // the count and reads at most 255 bytes of its own buffer:
                // stale bytes, but none beyond it.
                return !later_ || go(text(r, 2, true, true));
            case kNumber:
                return go(needs(r, 14));
            case kBoolerr:
                return go(needs(r, 7));
            case kRk:
                return go(needs(r, 10));
            case kMulrk:
                return go(needs(r, 4));
            case kLabel:
                return go(text(r, 6, true, later_));
            case kLabelSst:
                return !later_ || go(needs(r, 10));
            default:
                return true;
        }
    }

    void begin(bool later) { later_ = later; }

private:
    static TRead needs(std::string_view r, std::size_t n) { return r.size() >= n ? TRead::Fine : TRead::Beyond; }
    bool strings(std::string_view r) {
        const TRead read = strings_.read(r);
        out_.stringCount = strings_.announced();
        if (read == TRead::Ends) {
            out_.stringFault = strings_.fault();
            out_.faultyString = strings_.faulty();
        }
        return go(read);
    }
    bool go(TRead read) {
        if (read == TRead::Beyond) out_.damaged = true;
        return read == TRead::Fine;
    }

    TBiffSurvey& out_;
    bool later_ = false;
    bool afterEnd_ = false;
    unsigned previous_ = 0;
    unsigned styles_ = 0;
    TStringTable strings_;
};

}  // namespace

TBiffSurvey surveyRecords(std::string_view s) {
    TBiffSurvey out;
    TWalk walk(out);
    bool first = true;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const unsigned type = le16(s, at), length = le16(s, at + 2);
        if (length > kLongestRecord || at + 4 + length > s.size()) {
            out.damaged = true;
            break;
        }
        const std::string_view r = s.substr(at + 4, length);
        at += 4 + length;
        if (first) {
            // FreeXL passes over a CONTINUE record before anything else.
            if (type == kContinue) continue;
            // The start of a workbook of the format FreeXL reads in
            // compound documents (BIFF5 or BIFF8), or it refuses the file.
            if (type != kBof || length < 4) break;
            const unsigned version = le16(r, 0);
            if (version != 0x0500 && version != 0x0600) break;
            walk.begin(version == 0x0600);
            first = false;
            continue;
        }
        if (!walk.record(type, r)) break;
    }
    return out;
}

}  // namespace stelk::formats
