// Numbers stored least significant byte first, as the binary workbook
// format and its container store them. The caller makes sure the bytes are
// there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace stelk::formats {

inline std::uint16_t le16(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}

inline std::uint32_t le32(std::string_view b, std::size_t at) {
    return le16(b, at) | (std::uint32_t{le16(b, at + 2)} << 16);
}

}  // namespace stelk::formats
