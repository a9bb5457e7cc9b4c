// A workbook of the binary format made without any spreadsheet library, for
// the benchmarks that open large ones: a compound document of 512-byte
// sectors holding one workbook stream, whose one worksheet is a table of
// numbers (one number record per cell). The globals are the few records a
// reader needs: the start, the date system, one cell format, the sheet's
// entry and the end.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace benchworkbook {

inline void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
inline void record(std::string& out, unsigned type, const std::string& body) {
    put16(out, type);
    put16(out, static_cast<unsigned>(body.size()));
    out += body;
}
inline std::string beginning(unsigned kind) {
    std::string b;
    put16(b, 0x0600);  // the eighth version of the records
    put16(b, kind);    // 0x0005 the globals, 0x0010 a worksheet
    put16(b, 0x0DBB);
    put16(b, 0x07CC);
    put32(b, 0);
    put32(b, 0x0006);
    return b;
}

// The workbook stream: rows by cols numbers, value(row, col) from 0.
inline std::string workbookStream(int rows, int cols, const std::function<double(int, int)>& value) {
    std::string globals;
    record(globals, 0x0809, beginning(0x0005));
    record(globals, 0x0042, std::string("\xB0\x04", 2));  // code page 1200: texts in UTF-16
    record(globals, 0x0022, std::string(2, '\0'));        // dates from 1900
    // Sixteen style formats, then the cell format "General" (number 16).
    std::string style(20, '\0');
    style[4] = '\xF5';
    style[5] = '\xFF';
    for (int k = 0; k < 16; ++k) record(globals, 0x00E0, style);
    record(globals, 0x00E0, std::string(20, '\0'));
    const std::size_t sheetEntry = globals.size() + 4;
    std::string entry;
    put32(entry, 0);  // the offset of the worksheet, set below
    entry += std::string("\0\0\x06\0Sheet1", 10);
    record(globals, 0x0085, entry);
    record(globals, 0x000A, "");

    std::string sheet;
    record(sheet, 0x0809, beginning(0x0010));
    std::string dim;
    put32(dim, 0);
    put32(dim, static_cast<std::uint32_t>(rows));
    put16(dim, 0);
    put16(dim, static_cast<unsigned>(cols));
    put16(dim, 0);
    record(sheet, 0x0200, dim);
    sheet.reserve(sheet.size() + static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 18 + 64);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            std::string cell;
            put16(cell, static_cast<unsigned>(r));
            put16(cell, static_cast<unsigned>(c));
            put16(cell, 16);  // the cell format "General"
            const double v = value(r, c);
            char bytes[8];
            std::memcpy(bytes, &v, 8);
            cell.append(bytes, 8);
            record(sheet, 0x0203, cell);
        }
    record(sheet, 0x000A, "");
    const auto at = static_cast<std::uint32_t>(globals.size());
    for (int k = 0; k < 4; ++k) globals[sheetEntry + static_cast<std::size_t>(k)] = static_cast<char>(at >> (8 * k));
    return globals + sheet;
}

// A compound document of 512-byte sectors holding stream as "Workbook":
// the stream's sectors, then the allocation table's, the sectors listing
// those beyond the header's 109, and the directory.
inline std::string compoundDocument(std::string stream) {
    constexpr std::uint32_t kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kTable = 0xFFFFFFFD, kList = 0xFFFFFFFC;
    const std::size_t size = std::max<std::size_t>(stream.size(), 4096);  // never a small stream
    stream.resize((size + 511) / 512 * 512, '\0');
    const std::uint32_t data = static_cast<std::uint32_t>(stream.size() / 512);
    std::uint32_t tables = 1, lists = 0;
    for (;;) {
        const std::uint32_t total = data + tables + lists + 1;
        const std::uint32_t t = (total + 127) / 128, l = t > 109 ? (t - 109 + 126) / 127 : 0;
        if (t == tables && l == lists) break;
        tables = t;
        lists = l;
    }
    const std::uint32_t firstTable = data, firstList = data + tables, directory = data + tables + lists;
    std::string out;
    out += std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out += std::string(16, '\0');
    put16(out, 0x003E);
    put16(out, 0x0003);
    put16(out, 0xFFFE);
    put16(out, 9);
    put16(out, 6);
    out += std::string(6, '\0');
    put32(out, 0);
    put32(out, tables);
    put32(out, directory);
    put32(out, 0);
    put32(out, 4096);
    put32(out, kEnd);
    put32(out, 0);
    put32(out, lists > 0 ? firstList : kEnd);
    put32(out, lists);
    for (std::uint32_t k = 0; k < 109; ++k) put32(out, k < tables ? firstTable + k : kFree);
    out += stream;
    // The allocation table.
    std::string fat;
    for (std::uint32_t s = 0; s < data; ++s) put32(fat, s + 1 < data ? s + 1 : kEnd);
    for (std::uint32_t k = 0; k < tables; ++k) put32(fat, kTable);
    for (std::uint32_t k = 0; k < lists; ++k) put32(fat, kList);
    put32(fat, kEnd);
    while (fat.size() < tables * 512u) put32(fat, kFree);
    out += fat;
    // The table's sectors beyond the header's 109, 127 a sector.
    for (std::uint32_t k = 0; k < lists; ++k) {
        for (std::uint32_t j = 0; j < 127; ++j) {
            const std::uint32_t n = 109 + k * 127 + j;
            put32(out, n < tables ? firstTable + n : kFree);
        }
        put32(out, k + 1 < lists ? firstList + k + 1 : kEnd);
    }
    // The directory: the root and the workbook.
    auto entry = [&out](const char* name, unsigned type, std::uint32_t child, std::uint32_t start, std::uint32_t bytes) {
        std::string e(128, '\0');
        const std::size_t n = std::strlen(name);
        for (std::size_t k = 0; k < n; ++k) e[2 * k] = name[k];
        e[0x40] = static_cast<char>(2 * (n + 1));
        e[0x42] = static_cast<char>(type);
        e[0x43] = 1;  // black
        for (std::size_t at : {0x44u, 0x48u}) std::memset(&e[at], 0xFF, 4);
        std::string tail;
        put32(tail, child);
        std::memcpy(&e[0x4C], tail.data(), 4);
        tail.clear();
        put32(tail, start);
        put32(tail, bytes);
        std::memcpy(&e[0x74], tail.data(), 8);
        out += e;
    };
    entry("Root Entry", 5, 1, kEnd, 0);
    entry("Workbook", 2, kFree, 0, static_cast<std::uint32_t>(size));
    out += std::string(256, '\0');
    for (std::size_t at = out.size() - 256; at < out.size(); at += 128) std::memset(&out[at + 0x44], 0xFF, 12);
    return out;
}

}  // namespace benchworkbook
