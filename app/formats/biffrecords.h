// The records of a workbook stream, walked the way FreeXL will parse them.
// FreeXL trusts the lengths inside the records: it reads a record's fields
// whether or not the record holds them, and copies as many characters as a
// text says it has, past the end of its record and of its own buffers. What
// it would read beyond a record is found here first, so that such a
// workbook never reaches it.
#pragma once

#include <string_view>

namespace stelk::formats {

// FreeXL refuses a table of shared strings that announces more.
constexpr unsigned long kMostSharedStrings = 1024 * 1024;

struct TBiffSurvey {
    // FreeXL would read a field or a text beyond the end of its record, or
    // the stream ends inside a record, or a record is longer than the
    // format allows (FreeXL would silently stop reading there).
    bool damaged = false;
    // The workbook is enciphered: the walk ends at the record that says
    // so, since what follows it is no longer records.
    bool password = false;
    // FreeXL gives up on the table of shared strings, and why: it parses
    // nothing further then, so that no worksheet is found.
    enum class TStringFault {
        None,
        TooMany,      // the table announces more strings than FreeXL takes
        Empty,        // a string of no characters
        CutShort,     // a string that goes on in the next record, which holds less of it
        HalfCharacter // a two-byte text holding half of a character pair (a lone UTF-16 surrogate)
    };
    TStringFault stringFault = TStringFault::None;
    // The strings the table announces, and the string at fault (from 1).
    unsigned long stringCount = 0, faultyString = 0;
    // The cells that the worksheets' dimension records declare, read as
    // FreeXL reads them: what it will lay out.
    long long declaredCells = 0;
};

// Walks the records as far as FreeXL would parse them (it gives up by
// itself on some faults, such as a first record that is not the start of a
// workbook; the walk ends there too).
TBiffSurvey surveyRecords(std::string_view stream);

}  // namespace stelk::formats
