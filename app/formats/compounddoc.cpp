#include "app/formats/compounddoc.h"

#include <cstdint>
#include <vector>

#include "app/formats/littleendian.h"

namespace stelk::formats {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

class TCompound {
public:
    explicit TCompound(std::string_view bytes) : b_(bytes) {}

    bool open() {
        if (b_.size() < 512 || !b_.starts_with(kSignature)) return false;
        const unsigned shift = le16(b_, 0x1E), minishift = le16(b_, 0x20);
        if ((shift != 9 && shift != 12) || minishift != 6) return false;
        sector_ = std::size_t{1} << shift;
        if (b_.size() < sector_) return false;
        // The header takes the first sector's room; a last sector cut short
        // is no sector, and a chain that reaches it fails.
        sectors_ = b_.size() / sector_ - 1;
        // FreeXL keeps the cut-off only when there is a mini allocation
        // table; without one only an empty stream counts as small.
        cutoff_ = le32(b_, 0x40) > 0 ? le32(b_, 0x38) : 0;

        // The allocation table: its sectors are listed by the 109 entries
        // of the header and then by a chain of further list sectors. FreeXL
        // passes over free entries of the header's list where we stop at
        // the first: a listed sector after a free entry would make the two
        // tables differ, and the format does not allow it.
        std::vector<std::uint32_t> fatSectors;
        bool listEnded = false;
        for (std::size_t k = 0; k < 109; ++k) {
            const std::uint32_t s = le32(b_, 0x4C + 4 * k);
            if (s == kFreeSector || s == kEndOfChain)
                listEnded = true;
            else if (listEnded)
                return false;
            else
                fatSectors.push_back(s);
        }
        std::uint32_t next = le32(b_, 0x44);
        for (std::size_t steps = 0; next != kEndOfChain && next != kFreeSector; ++steps) {
            if (steps > sectors_ || !inFile(next)) return false;
            const std::size_t at = offset(next), per = sector_ / 4 - 1;
            for (std::size_t k = 0; k < per; ++k) {
                const std::uint32_t s = le32(b_, at + 4 * k);
                if (s != kFreeSector && s != kEndOfChain) fatSectors.push_back(s);
            }
            next = le32(b_, at + 4 * per);
        }
        if (fatSectors.size() > sectors_) return false;
        fat_.reserve(fatSectors.size() * (sector_ / 4));
        for (std::uint32_t s : fatSectors) {
            if (!inFile(s)) return false;
            for (std::size_t k = 0; k < sector_ / 4; ++k) fat_.push_back(le32(b_, offset(s) + 4 * k));
        }
        if (!chain(le32(b_, 0x30), std::size_t(-1), directory_)) return false;
        return directory_.size() >= 128 && namesFitTheirFields();
    }

    TStreamFound workbook(std::string& out) const {
        // FreeXL reads the first sector of the directory, entry by entry,
        // and stops at the first workbook; a root entry before it gives the
        // mini stream.
        bool root = false;
        std::uint32_t rootStart = 0, rootSize = 0;
        for (std::size_t e = 0; e + 128 <= sector_; e += 128) {
            const std::string_view entry = std::string_view(directory_).substr(e, 128);
            if (named(entry, "Root Entry")) {
                root = true;
                rootStart = le32(entry, 0x74);
                rootSize = le32(entry, 0x78);
            }
            if (!named(entry, "Workbook") && !named(entry, "Book")) continue;
            // FreeXL takes the size's low 32 bits, whatever the sector size.
            const std::uint32_t start = le32(entry, 0x74), size = le32(entry, 0x78);
            if (size > b_.size()) return TStreamFound::Damaged;
            if (size > cutoff_) return chain(start, size, out) ? TStreamFound::Found : TStreamFound::Damaged;
            // A small stream is read from the start of the mini stream; one
            // larger than the mini stream would be read beyond it.
            std::string ministream;
            if (!root || size > rootSize || !chain(rootStart, rootSize, ministream)) return TStreamFound::Damaged;
            out = ministream.substr(0, size);
            return TStreamFound::Found;
        }
        return TStreamFound::Missing;
    }

private:
    bool inFile(std::uint32_t s) const { return s < sectors_; }
    std::size_t offset(std::uint32_t s) const { return (std::size_t{s} + 1) * sector_; }

    // The sectors of a chain, at most size bytes of them (size -1: all).
    bool chain(std::uint32_t s, std::size_t size, std::string& out) const {
        out.clear();
        for (std::size_t steps = 0; s != kEndOfChain && out.size() < size; ++steps) {
            if (steps > sectors_ || !inFile(s) || s >= fat_.size()) return false;
            out.append(b_.substr(offset(s), sector_));
            s = fat_[s];
        }
        if (size != std::size_t(-1)) {
            if (out.size() < size) return false;
            out.resize(size);
        }
        return true;
    }
    // An entry's name has a field of 64 bytes; the length the entry gives
    // it may not run past that field. FreeXL converts that many bytes of
    // its copy of the directory's first sector, so a longer length makes
    // it read beyond its buffer.
    bool namesFitTheirFields() const {
        for (std::size_t e = 0; e + 128 <= directory_.size(); e += 128)
            if (le16(directory_, e + 0x40) > 64) return false;
        return true;
    }
    // The name as FreeXL compares it: up to its first nul, case as written.
    static bool named(std::string_view entry, std::string_view name) {
        const std::size_t units = le16(entry, 0x40) / 2;
        if (units < name.size()) return false;
        for (std::size_t k = 0; k < name.size(); ++k)
            if (le16(entry, 2 * k) != static_cast<unsigned char>(name[k])) return false;
        return units == name.size() || le16(entry, 2 * name.size()) == 0;
    }

    std::string_view b_;
    std::size_t sector_ = 512, sectors_ = 0;
    std::uint32_t cutoff_ = 0;
    std::vector<std::uint32_t> fat_;
    std::string directory_;
};

}  // namespace

TStreamFound workbookStream(std::string_view bytes, std::string& out) {
    TCompound doc(bytes);
    return doc.open() ? doc.workbook(out) : TStreamFound::Damaged;
}

}  // namespace stelk::formats
