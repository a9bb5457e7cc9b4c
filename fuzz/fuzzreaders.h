// One entry per file reader, shared by the libFuzzer programs and by the
// regression test that feeds every seed and every saved crash input to the
// readers. Each entry reads the bytes into a fresh sheet as opening a file
// does; a refusal (StelkError) is the expected end of bad input, anything
// else escaping is a fault.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/formats/datum.h"
#include "app/formats/document.h"
#include "app/formats/excel.h"
#include "app/formats/nexus.h"
#include "app/formats/ntsys.h"
#include "app/formats/rasc.h"
#include "app/formats/sequences.h"
#include "app/formats/stelkfile.h"
#include "app/formats/textcodec.h"
#include "app/formats/textimport.h"
#include "app/formats/tps.h"
#include "numlib/nlmessage.h"

namespace stelk::fuzz {

enum class TFuzzReader {
    Native, OldNative, Nexus, TreeText, TextImport,
    Ntsys, Phylip, Fasta, Arlequin, Tnt, Tps, Datum, Rasc, Workbook, BinaryWorkbook
};

// Every reader, for tests that feed each input to all of them.
inline constexpr TFuzzReader kAllReaders[] = {
    TFuzzReader::Native, TFuzzReader::OldNative, TFuzzReader::Nexus, TFuzzReader::TreeText,
    TFuzzReader::TextImport, TFuzzReader::Ntsys, TFuzzReader::Phylip, TFuzzReader::Fasta,
    TFuzzReader::Arlequin, TFuzzReader::Tnt, TFuzzReader::Tps, TFuzzReader::Datum,
    TFuzzReader::Rasc, TFuzzReader::Workbook, TFuzzReader::BinaryWorkbook};

// A sheet of the size and with the row names of a new one.
inline TSheet newSheet() {
    TSheet s;
    s.setSize(30, 102);
    for (int r = 3; r < 102; ++r) {
        s.setCell(1, r, "Black");
        s.setCell(2, r, "Dot");
        s.setCell(3, r, std::to_string(r - 2));
    }
    for (int c = 4; c < 30; ++c) s.setCell(c, 1, "-");
    return s;
}

// Reads the bytes; true when the reader accepted them, false when it refused
// them with a message, or declined them (handing them to the text import)
// with or without one. The message, when given, receives the refusal or the
// first notice of the decline.
inline bool readWith(TFuzzReader which, std::string_view bytes, std::string* message = nullptr) {
    TSheet sheet = newSheet();
    formats::TDocumentParts parts;
    formats::TReadReport report;
    int result = 0;
    try {
        switch (which) {
            case TFuzzReader::Native:
                result = formats::readstelkfile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::OldNative:
                result = formats::readoldstelkfile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::Nexus:
                formats::isnexusFile(bytes);
                result = formats::ReadNexusFile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::TreeText: {
                // A tree tag line as the native file carries it, and the
                // same text written back and read again.
                const std::string line = formats::decodeText(bytes);
                std::size_t pos = 0;
                formats::TReadLimits limits(bytes.size());
                formats::TTaxonIndex taxa(sheet);
                treeT tree;
                tree.root = formats::readtreenodestelk(taxa, line, pos, nullptr, 2, limits, report.messages);
                std::string out;
                formats::writenexusnode(sheet, out, tree.root, true);
                formats::writenexusnode(sheet, out, tree.root, false);
                break;
            }
            case TFuzzReader::Ntsys:
                result = formats::readntsysfile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::Phylip:
                result = formats::readphylipfile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::Fasta:
                formats::isfastafile(bytes);
                result = formats::readfastafile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::Arlequin:
                formats::isarlequinFile(bytes);
                result = formats::readarlequinFile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::Tnt:
                formats::istntfile(bytes);
                result = formats::readtntfile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::Tps:
                result = formats::ReadTpsFile(bytes, sheet, parts, report);
                break;
            case TFuzzReader::Datum:
            case TFuzzReader::Rasc: {
                // The companion files are the input itself.
                const formats::TCompanionLoader same = [bytes](std::string_view, std::string& out) {
                    out.assign(bytes);
                    return true;
                };
                formats::TDictionary dictionary;
                if (which == TFuzzReader::Datum)
                    result = formats::ReadBgDatumFile(bytes, sheet, report, same, dictionary);
                else
                    result = formats::readrascfile(bytes, sheet, report, same);
                break;
            }
            case TFuzzReader::Workbook:
                formats::furtherSheetsNotice(formats::readxlsx(bytes, sheet, 1 + static_cast<int>(bytes.size() % 4),
                                                               1 + static_cast<int>(bytes.size() % 3)));
                break;
            case TFuzzReader::BinaryWorkbook:
                formats::furtherSheetsNotice(formats::readxls(bytes, sheet, 1 + static_cast<int>(bytes.size() % 4),
                                                              1 + static_cast<int>(bytes.size() % 3)));
                break;
            case TFuzzReader::TextImport: {
                const auto sep = bytes.empty() ? formats::TImportSeparator::Tab
                                 : bytes[0] % 3 == 0 ? formats::TImportSeparator::Whitespace
                                 : bytes[0] % 3 == 1 ? formats::TImportSeparator::Comma
                                                     : formats::TImportSeparator::Tab;
                formats::importText(sheet, bytes, 1 + static_cast<int>(bytes.size() % 4),
                                    1 + static_cast<int>(bytes.size() % 3), sep);
                // Paste splits with the same tokenizer under its own rules.
                formats::splitRecords(formats::decodeText(bytes),
                                      formats::TDelimited{formats::TImportSeparator::Tab, false});
                // What the import window reads of a file's beginning (whole
                // or cut) before Import.
                const bool whole = bytes.size() % 2 == 0;
                const std::string head = formats::decodeMixedText(bytes, whole);
                formats::separatorLeftInCells(head, whole, sep);
                std::string title;
                formats::thousandsColumns(head, whole, sep, formats::titleAboveNames(head, whole, sep, title));
                break;
            }
        }
    } catch (const StelkError& e) {
        if (message) *message = e.what();
        return false;
    }
    if (result == 0) return true;
    if (message && !report.messages.empty()) *message = report.messages.front();
    return false;
}

}  // namespace stelk::fuzz
