#include "app/formats/compounddoc.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace stelk::formats {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::string_view kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::uint32_t u32(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(k)]);
    return v;
}

std::uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

class TCompound {
public:
    explicit TCompound(std::string_view bytes) : b_(bytes) {}

    bool open() {
        if (b_.size() < 512 || !b_.starts_with(kSignature)) return false;
        const unsigned shift = u16(b_, 0x1E), minishift = u16(b_, 0x20);
        if ((shift != 9 && shift != 12) || minishift != 6) return false;
        sector_ = std::size_t{1} << shift;
        mini_ = std::size_t{1} << minishift;
        if (b_.size() < sector_) return false;
        // The header takes the first sector's room; a last sector cut short
        // is no sector, and a chain that reaches it fails.
        sectors_ = b_.size() / sector_ - 1;
        cutoff_ = u32(b_, 0x38);

        // The allocation table: its sectors are listed by the 109 entries
        // of the header and then by a chain of further list sectors.
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t k = 0; k < 109; ++k) {
            const std::uint32_t s = u32(b_, 0x4C + 4 * k);
            if (s == kFreeSector || s == kEndOfChain) break;
            fatSectors.push_back(s);
        }
        std::uint32_t next = u32(b_, 0x44);
        for (std::size_t steps = 0; next != kEndOfChain && next != kFreeSector; ++steps) {
            if (steps > sectors_ || !inFile(next)) return false;
            const std::size_t at = offset(next), per = sector_ / 4 - 1;
            for (std::size_t k = 0; k < per; ++k) {
                const std::uint32_t s = u32(b_, at + 4 * k);
                if (s != kFreeSector && s != kEndOfChain) fatSectors.push_back(s);
            }
            next = u32(b_, at + 4 * per);
        }
        if (fatSectors.size() > sectors_) return false;
        fat_.reserve(fatSectors.size() * (sector_ / 4));
        for (std::uint32_t s : fatSectors) {
            if (!inFile(s)) return false;
            for (std::size_t k = 0; k < sector_ / 4; ++k) fat_.push_back(u32(b_, offset(s) + 4 * k));
        }
        if (!chain(u32(b_, 0x30), std::size_t(-1), fat_, sector_, directory_)) return false;
        std::string minifat;
        if (u32(b_, 0x3C) != kEndOfChain && !chain(u32(b_, 0x3C), std::size_t(-1), fat_, sector_, minifat)) return false;
        for (std::size_t k = 0; k + 4 <= minifat.size(); k += 4) minifat_.push_back(u32(minifat, k));
        return directory_.size() >= 128;
    }

    TStreamFound stream(std::string_view name, std::string& out) {
        for (std::size_t e = 0; e + 128 <= directory_.size(); e += 128) {
            const std::string_view entry = std::string_view(directory_).substr(e, 128);
            if (entry[0x42] != 2 || !named(entry, name)) continue;
            const std::uint64_t size = u32(entry, 0x78) | (sector_ == 4096 ? std::uint64_t{u32(entry, 0x7C)} << 32 : 0);
            if (size > b_.size()) return TStreamFound::Damaged;
            const std::uint32_t start = u32(entry, 0x74);
            bool read = false;
            if (size >= cutoff_) {
                read = chain(start, size, fat_, sector_, out);
            } else {
                // Small streams live in the mini stream, the root entry's stream.
                std::string ministream;
                const std::string_view root = std::string_view(directory_).substr(0, 128);
                read = chain(u32(root, 0x74), u32(root, 0x78), fat_, sector_, ministream) &&
                       chainIn(ministream, start, size, out);
            }
            return read ? TStreamFound::Found : TStreamFound::Damaged;
        }
        return TStreamFound::Missing;
    }

private:
    bool inFile(std::uint32_t s) const { return s < sectors_; }
    std::size_t offset(std::uint32_t s) const { return (std::size_t{s} + 1) * sector_; }

    // The sectors of a chain, at most size bytes of them (size -1: all).
    bool chain(std::uint32_t s, std::size_t size, const std::vector<std::uint32_t>& table, std::size_t unit,
               std::string& out) const {
        out.clear();
        for (std::size_t steps = 0; s != kEndOfChain && out.size() < size; ++steps) {
            if (steps > sectors_ || !inFile(s) || s >= table.size()) return false;
            out.append(b_.substr(offset(s), unit));
            s = table[s];
        }
        if (size != std::size_t(-1)) {
            if (out.size() < size) return false;
            out.resize(size);
        }
        return true;
    }
    bool chainIn(std::string_view ministream, std::uint32_t s, std::size_t size, std::string& out) const {
        out.clear();
        const std::size_t count = ministream.size() / mini_;
        for (std::size_t steps = 0; s != kEndOfChain && out.size() < size; ++steps) {
            if (steps > count || s >= count || s >= minifat_.size()) return false;
            out.append(ministream.substr(std::size_t{s} * mini_, mini_));
            s = minifat_[s];
        }
        if (out.size() < size) return false;
        out.resize(size);
        return true;
    }
    static bool named(std::string_view entry, std::string_view name) {
        const std::size_t length = u16(entry, 0x40);
        if (length != 2 * (name.size() + 1)) return false;
        for (std::size_t k = 0; k < name.size(); ++k) {
            const std::uint16_t c = u16(entry, 2 * k);
            auto lower = [](unsigned x) { return x >= 'A' && x <= 'Z' ? x + 32 : x; };
            if (lower(c) != lower(static_cast<unsigned char>(name[k]))) return false;
        }
        return true;
    }

    std::string_view b_;
    std::size_t sector_ = 512, mini_ = 64, sectors_ = 0;
    std::uint32_t cutoff_ = 4096;
    std::vector<std::uint32_t> fat_, minifat_;
    std::string directory_;
};

}  // namespace

TStreamFound compoundStream(std::string_view bytes, std::string_view name, std::string& out) {
    TCompound doc(bytes);
    return doc.open() ? doc.stream(name, out) : TStreamFound::Damaged;
}

long long declaredCells(std::string_view s) {
    long long cells = 0;
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const std::uint16_t type = u16(s, at), length = u16(s, at + 2);
        const std::size_t data = at + 4;
        if (data + length > s.size()) break;
        long long rows = -1, cols = 0;
        if (type == 0x0200 && length >= 14) {  // BIFF8: 32-bit rows
            rows = u32(s, data + 4);
            cols = u16(s, data + 10);
        } else if ((type == 0x0200 && length >= 10) || (type == 0x0000 && length == 8)) {  // BIFF2 to BIFF7
            rows = u16(s, data + 2);
            cols = u16(s, data + 6);
        }
        if (rows >= 0) cells += rows * cols;
        at = data + length;
    }
    return cells;
}

}  // namespace stelk::formats
