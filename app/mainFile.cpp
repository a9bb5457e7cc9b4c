// Documents: File > New, Open, Save and Save as, and openfile, which reads a
// file of any supported format into the current sheet. Readers always fill a
// fresh sheet that replaces the current one only when the whole file was
// read, and writers replace a file only once the new content is complete,
// so that neither a broken file nor a failed save loses the user's data.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <new>
#include <optional>

#include "app/formats/datum.h"
#include "app/formats/delimited.h"
#include "app/formats/document.h"
#include "app/formats/excel.h"
#include "app/formats/exchange.h"
#include "app/formats/nexus.h"
#include "app/formats/ntsys.h"
#include "app/formats/rasc.h"
#include "app/formats/sequences.h"
#include "app/formats/stelkfile.h"
#include "app/formats/textcodec.h"
#include "app/formats/tps.h"
#include "app/filesave.h"
#include "app/importfileUnit.h"
#include "app/mainUnit.h"
#include "numlib/bigadvise.h"
#include "platform/datagrid.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/eventloop.h"
#include "platform/largeblock.h"
#include "platform/progresswindow.h"
#include "platform/smallfile.h"

namespace stelk {

namespace {

const QString kUntitled = QStringLiteral("Untitled");
const QString kDeleteAllQuestion = QStringLiteral("There are unsaved changes. Do you really want to delete all?");
// At most this many reading notices are shown one after the other; a file
// with thousands of unknown leaves must not bury the user in dialogs.
constexpr std::size_t kMaxNotices = 20;

using Reader = std::function<int(std::string_view, TSheet&, formats::TDocumentParts&, formats::TReadReport&)>;

struct TFormatTest {
    bool (*test)(std::string_view bytes);
    Reader reader;
    bool native;
    bool byEnd = false;  // the test looks at the end of the file
};

// Files up to this size are read whole at once; of a larger one the
// content tests see its beginning and its end, and only a file that a
// reader takes is read whole (the plain-text import reads it in pieces).
constexpr qint64 kReadWhole = 64ll << 20;
constexpr qint64 kHeadBytes = 4ll << 20;
constexpr qint64 kTailBytes = 64ll << 10;
// Enough of a file to tell text from a binary file.
constexpr std::size_t kLookedForText = 64u << 10;

// The content tests in the order they are tried; the first that holds picks
// the reader. Formats that come with companion files (RASC, DATUM with its
// dictionary) find them through companion.
// The readers that go through the file in the order of its rows (native,
// TPS, RASC) tell used (which outlives the tests) how much of the file they
// have read for good.
std::vector<TFormatTest> formatTests(const formats::TCompanionLoader& companion, formats::TDictionary& dictionary,
                                     const std::function<void(std::size_t)>& used) {
    return {
        {formats::isnexusFile, formats::ReadNexusFile, false},
        {formats::isTpsFile,
         [&used](std::string_view b, TSheet& s, formats::TDocumentParts& p, formats::TReadReport& r) {
             return formats::ReadTpsFile(b, s, p, r, used);
         },
         false},
        {formats::isbgdatumFile,
         [&companion, &dictionary](std::string_view b, TSheet& s, formats::TDocumentParts&, formats::TReadReport& r) {
             return formats::ReadBgDatumFile(b, s, r, companion, dictionary);
         },
         false},
        {formats::israscFile,
         [&companion, &used](std::string_view b, TSheet& s, formats::TDocumentParts&, formats::TReadReport& r) {
             return formats::readrascfile(b, s, r, companion, used);
         },
         false, true},
        {formats::isfastafile, formats::readfastafile, false},
        {formats::isarlequinFile, formats::readarlequinFile, false},
        {formats::istntfile, formats::readtntfile, false},
        {formats::isoldstelkfile, formats::readoldstelkfile, false},
        {formats::isstelkfile,
         [&used](std::string_view b, TSheet& s, formats::TDocumentParts& p, formats::TReadReport& r) {
             return formats::readstelkfile(b, s, p, r, used);
         },
         true},
    };
}

// Readers chosen by the file's extension alone, before any content test.
struct TExtensionReader {
    const char* extension;
    bool exactCase;  // compared as written; otherwise in capitals
    Reader reader;
};
const TExtensionReader kExtensionReaders[] = {
    {".NTS", false, formats::readntsysfile},
    {".PHY", false, formats::readphylipfile},
};

// Workbooks go to the workbook import by their extension as written; the
// import tells the zipped and the binary format apart by the first bytes.
bool isWorkbookName(const QString& suffix) { return suffix == ".xls" || suffix == ".xlsx"; }

// Many web services and older programs save tab- or comma-separated text
// under a workbook's name: such a file opens as the text it is. Bytes that
// begin as a workbook (even one cut short), a markup page (an HTML table
// or an XML workbook under the name) and bytes that are no text stay with
// the workbook import, which says what they are.
bool textUnderWorkbookName(std::string_view bytes) {
    if (formats::startsAsWorkbook(bytes)) return false;
    const char first = formats::firstCharacter(formats::trimmedView(bytes));
    return first != '\0' && first != '<' && formats::looksLikeText(bytes.substr(0, kLookedForText));
}

// Image symbols named by a native file are pictures of a few kilobytes; a
// larger file is no image symbol.
constexpr qint64 kMaxImageBytes = 64ll << 20;

// Reads a file that a document names beside itself (a companion, an image
// symbol), by its own size. Only a regular file is opened, so that a name
// that points at a FIFO or a device cannot block the program; why one is
// refused goes to why (empty when the file is simply not there or
// unreadable).
template <class Bytes>
bool readregularfile(const QString& path, qint64 cap, Bytes& bytes, QString& why) {
    switch (readsmallfile(path, cap, bytes)) {
        case TSmallFileRead::Read:
            return true;
        case TSmallFileRead::NotRegular:
            why = QStringLiteral("\"%1\" is not a regular file.").arg(QDir::toNativeSeparators(path));
            return false;
        case TSmallFileRead::TooLarge:
            why = QStringLiteral("\"%1\" is too large.").arg(QDir::toNativeSeparators(path));
            return false;
        case TSmallFileRead::Missing:
        case TSmallFileRead::Failed:
            break;
    }
    return false;
}

// UTF-16 text (with its byte-order mark) as UTF-8: the format tests and the
// readers look at characters, which in UTF-16 are two bytes each. A piece
// from the middle of a file (its end) is decoded in the byte order of the
// whole.
std::string utf16text(std::string_view view, bool bigEndian, bool withMark) {
    std::string out, carry;
    char32_t high = 0;
    formats::appendUtf16(withMark ? view.substr(2) : view, bigEndian, carry, high, out);
    return out;
}

void utf16asutf8(QByteArray& bytes, bool bigEndian, bool withMark) {
    const std::string out =
        utf16text(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), bigEndian, withMark);
    bytes = QByteArray(out.data(), static_cast<qsizetype>(out.size()));
}

void utf16asutf8(TLargeBytes& bytes, bool bigEndian, bool withMark) {
    const std::string out = utf16text(bytes.view(), bigEndian, withMark);
    TLargeBytes text(out.size());
    std::copy(out.begin(), out.end(), text.data());
    bytes = std::move(text);
}

const QString kOpenFilters =
    QStringLiteral("All files (*.*);;STELK files (*.dat);;Text files (*.txt);;Excel files (*.xlsx *.xls)");

struct TSaveFormat {
    const char* label;
    const char* pattern;    // the extension of the filter's pattern
    const char* extension;  // appended to the chosen name; empty: the writer adds its own
    int (TmainForm::*writer)(const QString&);
    bool native;
    // The file holds every cell of the sheet, its attributes included, and
    // reads back as the same sheet. A save in any other format is an
    // export: it leaves out part of the sheet, so the sheet keeps its own
    // file and its unsaved changes. (Beyond the cells, only the native file
    // keeps everything: see holdsnativeparts.)
    bool whole;
};

// The Save as list, in the order the save dialog offers it.
const TSaveFormat kSaveFormats[] = {
    {"STELK (*.dat)", ".dat", ".dat", &TmainForm::writeStelk, true, true},
    {"Text (*.txt)", ".txt", ".txt", &TmainForm::writeText, false, true},
    {"Excel (*.xlsx)", ".xlsx", ".xlsx", &TmainForm::writeExcel, false, true},
    {"Nexus (*.nex)", ".nex", ".nex", &TmainForm::writeNexus, false, false},
    {"TPS (*.tps)", ".tps", ".tps", &TmainForm::writeTPS, false, false},
    {"NTSYS (*.nts)", ".nts", ".nts", &TmainForm::writeNTSYS, false, false},
    {"FASTA (*.fas)", ".fas", ".fas", &TmainForm::writeFASTA, false, false},
    {"Rich text (*.rtf)", ".rtf", ".rtf", &TmainForm::writeRTF, false, false},
    {"RASC (*.dic)", ".dic", "", &TmainForm::writeRASC, false, false},
};

// The files a save in format writes to target.
QStringList writtenfiles(const TSaveFormat& format, const QString& target) {
    if (format.writer == &TmainForm::writeRASC) return {target + ".dic", target + ".dat", target + ".dep"};
    return {target};
}

// Two names of one file: a link or a relative name counts as the file it
// leads to.
bool samefile(const QString& a, const QString& b) {
    const QFileInfo x(a), y(b);
    if (x.exists() && y.exists()) return x.canonicalFilePath() == y.canonicalFilePath();
    return x.absoluteFilePath() == y.absoluteFilePath();
}

bool untitled(const QString& path) { return path.isEmpty() || path == kUntitled; }

// The document holds something beyond the sheet's cells that only the
// native file keeps: trees, landmark polygons, a stratigraphic chart or
// image symbols.
bool holdsnativeparts(const TmainForm& form) {
    return !form.mainForest.empty() || !form.landmarkpolygons.empty() || !form.chartlinestowrite().empty() ||
           std::any_of(form.symbitmapnames.begin() + 1, form.symbitmapnames.end(),
                       [](const QString& name) { return !name.isEmpty(); });
}

std::string toStd(const QString& s) { return s.toStdString(); }

// Up to n bytes of the file from where it stands, in memory laid out for
// a block of that size; fewer when the file ends or fails first. A large
// file is read in pieces, each a step of the work's progress: small enough
// that a piece read from a busy disk on a loaded machine still lets the
// program answer within a few tenths of a second.
TLargeBytes readbytes(QFile& file, qint64 n) {
    constexpr qint64 kPiece = 4ll << 20;
    TLargeBytes bytes(static_cast<std::size_t>(std::max<qint64>(n, 0)));
    qint64 got = 0;
    while (got < n) {
        const qint64 k = file.read(bytes.data() + got, std::min(n - got, kPiece));
        if (k <= 0) break;
        got += k;
        reportprogress(static_cast<double>(got) / static_cast<double>(n));
    }
    if (got == n) return bytes;
    TLargeBytes part(static_cast<std::size_t>(got));
    std::copy_n(bytes.data(), got, part.data());
    return part;
}

// A writer whose text does not fit in memory reports that, not the
// library's own word for it.
int runWriter(TmainForm& form, int (TmainForm::*writer)(const QString&), const QString& target) {
    try {
        return (form.*writer)(target);
    } catch (const std::bad_alloc&) {
        showError("Not enough memory for saving \"" + QDir::toNativeSeparators(target) + "\".");
        return 1;
    }
}

}  // namespace

bool TmainForm::loadfreshsheet(const std::function<bool(TSheet&)>& fill) {
    // The current content waits aside (swapped, not copied: sheets can be
    // large) while a new sheet is laid out and filled.
    // Nothing of this is a change to undo: a sheet that was read starts a
    // new history, one that was not is put back as it was.
    const int tab = tabIndex();
    TSheet& sheet = currentSheet();
    std::unique_ptr<TSheetChanges> held = sheet.holdRecording();
    TSheet backup;
    sheet.swapContent(backup);
    initializeGrid(tab + 1);
    TSheet fresh = sheet;
    bool keep = false;
    try {
        keep = fill(fresh);
    } catch (const ComputationStopped&) {
        // Stopped by the user: the document stays as it was, without a word.
        fresh = TSheet();
        sheet.swapContent(backup);
        sheet.resumeRecording(std::move(held));
        return false;
    } catch (const std::bad_alloc&) {
        fresh = TSheet();
        sheet.swapContent(backup);
        sheet.resumeRecording(std::move(held));
        showError("Not enough memory for reading this file.");
        return false;
    } catch (const std::exception& e) {
        sheet.swapContent(backup);
        sheet.resumeRecording(std::move(held));
        showError(QString::fromStdString(e.what()));
        return false;
    }
    sheet.swapContent(keep ? fresh : backup);
    sheet.resumeRecording(std::move(held));
    return keep;
}

void TmainForm::documentloaded(const QString& filename, bool native) {
    TSheet& s = currentSheet();
    // Nothing done to a document as it arrives is a change to undo (its
    // history starts below): recorded, the names and colours of a million
    // rows would take a while and hundreds of megabytes only to be dropped.
    s.stopRecording();
    doundo = false;
    fixgrid();
    for (int c = 4; c < s.colCount(); ++c) settypepicture(s, c, s.cell(c, 1));
    doundo = true;
    // A new document: Undo goes back within it, never to the one before.
    resethistory();
    dirtyflag = false;
    PathName = filename;
    pathisnative = native;
    showdocumentname();
}

void TmainForm::showdocumentname() {
    const QString path = PathName;
    setWindowTitle(untitled(path) ? kUntitled : QFileInfo(path).fileName());
}

void TmainForm::filesreplaced(const QStringList& files, int keeper) {
    for (int sheet : {1, 2}) {
        const auto k = static_cast<std::size_t>(sheet - 1);
        if (sheet == keeper || untitled(sheetpaths[k])) continue;
        if (std::none_of(files.begin(), files.end(), [&](const QString& f) { return samefile(f, sheetpaths[k]); }))
            continue;
        sheetpaths[k] = kUntitled;
        sheetnative[k] = false;
        sheetchanged[k] = true;
    }
    showdocumentname();
}

bool TmainForm::openfile(const QString& filename) {
    // A FIFO or a device would block the open or never end: only regular
    // files are documents.
    const QFileInfo named(filename);
    if (named.exists() && !named.isFile()) {
        showError(QStringLiteral("\"%1\" is not a regular file and cannot be opened.")
                      .arg(QDir::toNativeSeparators(filename)));
        return false;
    }
    QFile file(filename);
    if (!file.open(QIODevice::ReadOnly)) {
        showError("Could not open file");
        return false;
    }
    const qint64 size = file.size();
    const bool whole = size <= kReadWhole;
    TLargeBytes data = readbytes(file, whole ? size : std::min(size, kHeadBytes));
    QByteArray tail;
    if (!whole && file.seek(size - kTailBytes)) tail = file.read(kTailBytes);
    bool utf16 = false, bigEndian = false;
    formats::byteOrderMark(data.view(), utf16, bigEndian);
    if (utf16) {
        utf16asutf8(data, bigEndian, true);
        if (!tail.isEmpty()) utf16asutf8(tail, bigEndian, false);
    }
    // The rest of a large file is read only when a reader takes it. A
    // reader holds the whole file while it reads, so a file larger than the
    // share of memory the sheet may take is refused before a byte more is
    // read; the text import reads a piece at a time and has the sheet's
    // limit on the cells alone.
    auto tooLargeToRead = [&]() {
        if (size <= formats::maxFileBytes()) return false;
        showError(QString::fromStdString(formats::fileTooLarge(size)));
        return true;
    };
    auto readRest = [&]() {
        if (whole) return true;
        if (!file.seek(0)) return false;
        data = readbytes(file, size);
        if (file.error() != QFileDevice::NoError || static_cast<qint64>(data.size()) != size) return false;
        if (utf16) utf16asutf8(data, bigEndian, true);
        return true;
    };
    if (file.error() != QFileDevice::NoError) {
        showError("Could not open file");
        return false;
    }
    // Opening replaces the current sheet: a changed one is not dropped
    // without the question that New asks.
    if (dirtyflag && !askYesNo(kDeleteAllQuestion)) return false;

    const QFileInfo info(filename);
    const QString suffix = info.suffix().isEmpty() ? QString() : "." + info.suffix();
    // The pages of the file that a reader has read for good go back to the
    // system while the sheet grows.
    const std::function<void(std::size_t)> used = [&data](std::size_t upto) {
        bigdiscard(data.data(), std::min(upto, data.size()));
    };
    auto view = [](const QByteArray& b) { return std::string_view(b.constData(), static_cast<std::size_t>(b.size())); };
    // A workbook by its name goes to the text import when the layout is
    // cancelled, as any file the readers decline; one known by its bytes
    // alone is no text, and a cancel ends there.
    auto openWorkbook = [&](bool byName) {
        if (tooLargeToRead()) return false;
        if (!readRest()) {
            showError("Could not open file");
            return false;
        }
        const std::string_view bytes = data.view();
        QString notice;
        const int result = readexcel(filename, bytes, notice, used);
        if (result == 1 && byName) readtextfile(filename);
        if (result != 0) return false;
        documentloaded(filename, false);
        if (!notice.isEmpty()) showError(notice);
        return true;
    };
    if (isWorkbookName(suffix) && !textUnderWorkbookName(data.view())) return openWorkbook(true);

    // Companion files share the path and differ in the extension, written
    // in small letters or, as files from some systems have it, in capitals.
    const formats::TCompanionLoader companion = [&info](std::string_view ext, std::string& out) {
        const QString e = QString::fromUtf8(ext.data(), static_cast<qsizetype>(ext.size()));
        for (const QString& candidate : {e, e.toUpper()}) {
            // Straight into the reader's string: a depth file of millions
            // of values is held once.
            QString why;
            if (!readregularfile(QDir(info.path()).filePath(info.completeBaseName() + candidate),
                                 formats::maxFileBytes(), out, why)) {
                if (why.isEmpty()) continue;
                throw StelkError("The companion file " + why.toStdString());
            }
            return true;
        }
        return false;
    };
    formats::TDictionary dictionary;
    const std::vector<TFormatTest> tests = formatTests(companion, dictionary, used);
    TFormatTest byExtension{nullptr, nullptr, false};
    const TFormatTest* format = nullptr;
    for (const TExtensionReader& e : kExtensionReaders)
        if (e.exactCase ? suffix == e.extension : suffix.toUpper() == e.extension) {
            byExtension.reader = e.reader;
            format = &byExtension;
            break;
        }
    if (!format)
        for (const TFormatTest& f : tests)
            if (f.test(f.byEnd && !whole ? view(tail) : data.view())) {
                format = &f;
                break;
            }
    // Workbooks under another name are known by their first bytes; a zip
    // or compound document is no text for the text import.
    if (!format && formats::workbookKind(data.view()) != formats::TWorkbookKind::None) return openWorkbook(false);
    if (!format) {
        // A picture or a document chosen by mistake is no table: the text
        // import would fill the sheet with the pieces of its bytes.
        if (!formats::looksLikeText(data.view().substr(0, kLookedForText))) {
            showError(QStringLiteral("\"%1\" is no text and no format the program reads. Nothing was opened.")
                          .arg(info.fileName()));
            return false;
        }
        readtextfile(filename);
        return false;
    }
    if (tooLargeToRead()) return false;
    // From here on the file is read into a sheet: a large one shows how far
    // that is, and Stop leaves the document as it was. The window goes
    // before any message is shown.
    std::optional<TWorkProgress> progress(std::in_place, this, "Opening " + info.fileName());
    bool restRead = false;
    try {
        const TProgressPart reading(0, 0.1);
        restRead = readRest();
    } catch (const ComputationStopped&) {
        return false;
    }
    if (!restRead) {
        progress.reset();
        showError("Could not open file");
        return false;
    }
    const std::string_view bytes = data.view();

    formats::TDocumentParts parts;
    for (int n = 1; n <= 8; ++n) parts.imagenames[n] = toStd(symbitmapnames[n]);
    parts.decimalsindex = decimalsindex;
    parts.decimalsep = decimalsep;
    parts.chartlines = chartlinesbeforeread();
    parts.landmarkpolygons = landmarkpolygons;
    parts.trees = mainForest;
    formats::TReadReport report;

    doundo = false;
    int result = -1;  // stays -1 when the reader throws or was stopped
    const bool read = loadfreshsheet([&](TSheet& s) {
        const TProgressPart reader(0.1, 0.9);
        result = format->reader(bytes, s, parts, report);
        return result == 0;
    });
    doundo = true;
    if (!read) {
        progress.reset();
        // A reader that declines hands the file over to the plain-text
        // import, after saying why where it has a reason; one that failed
        // has shown its message.
        if (result > 0) {
            for (std::size_t i = 0; i < report.messages.size() && i < kMaxNotices; ++i)
                showError(QString::fromStdString(report.messages[i]));
            readtextfile(filename);
        }
        return false;
    }

    for (int n = 1; n <= 8; ++n) {
        if (!report.imageread[n]) continue;
        const QString path = QString::fromStdString(parts.imagenames[n]);
        QPixmap picture;
        QByteArray bytes;
        QString why;
        if (!path.isEmpty() && readregularfile(path, kMaxImageBytes, bytes, why) && picture.loadFromData(bytes)) {
            symbitmapnames[n] = path;
            symbitmaps[n] = picture;
        } else {
            symbitmapnames[n].clear();
            symbitmaps[n] = QPixmap();
            // A picture that is merely missing is left out quietly, as
            // always; one that is no file at all is worth a word.
            if (!why.isEmpty())
                report.messages.push_back("Image " + std::to_string(n) + ": " + why.toStdString() +
                                          " The image symbol was left out.");
        }
    }
    decimalsindex = parts.decimalsindex;
    decimalsep = parts.decimalsep;
    landmarkpolygons = std::move(parts.landmarkpolygons);
    mainForest = std::move(parts.trees);
    if (report.translateread) {
        for (int i = 0; i < static_cast<int>(translatenames.size()); ++i) translatenames[i] = QString::number(i);
        for (const auto& [n, name] : report.translatenames) translatenames[n] = QString::fromStdString(name);
    }

    if (format->test == formats::isbgdatumFile) {
        dictionarynum = static_cast<int>(dictionary.entries.size());
        for (int i = 0; i < dictionarynum; ++i) {
            dictionarycode[i] = QString::fromStdString(dictionary.entries[i].first);
            dictionaryname[i] = QString::fromStdString(dictionary.entries[i].second);
        }
    }

    {
        // The read sheet is in place now: its attributes are repaired
        // whatever the user asks meanwhile.
        const TProgressPart loading(0.9, 1.0, false);
        documentloaded(filename, format->native);
    }
    progress.reset();
    chartlinesread(std::move(parts.chartlines));
    for (std::size_t i = 0; i < report.messages.size() && i < kMaxNotices; ++i)
        showError(QString::fromStdString(report.messages[i]));
    return true;
}

int TmainForm::writeStelk(const QString& filename) {
    formats::TDocumentParts parts;
    for (int n = 1; n <= 8; ++n) parts.imagenames[n] = toStd(symbitmapnames[n]);
    parts.decimalsindex = decimalsindex;
    parts.decimalsep = decimalsep;
    parts.chartlines = chartlinestowrite();
    parts.landmarkpolygons = landmarkpolygons;
    parts.trees = mainForest;
    // The text goes to the file as it is made, encoded on the way.
    const TSheet& sheet = currentSheet();
    return saving(this, filename, [&] {
        int maxrow = 0, maxcol = 0;
        {
            // A sheet of a million rows takes a moment to measure.
            const TProgressPart measuring(0, 0.05);
            formats::keptArea(sheet, formats::TKeptAttributes::All, maxrow, maxcol);
        }
        const TProgressPart rest(0.05, 1);
        if (!savetext(filename, [&](const formats::TTextSink& sink) {
                formats::writeStelkText(sheet, maxrow, maxcol, parts, sink);
            }))
            return 1;
        dirtyflag = false;
        return 0;
    });
}

// The chart window restores the chart once the file's sheet is in place;
// without a window the lines stay as text, so that saving keeps them.
std::vector<std::string> TmainForm::chartlinesbeforeread() const {
    return stratchart ? std::vector<std::string>() : stratchartlines;
}

void TmainForm::chartlinesread(std::vector<std::string> lines) {
    if (!stratchart) {
        stratchartlines = std::move(lines);
        return;
    }
    // A file without a chart leaves the chart as it is.
    if (!lines.empty()) stratchart->readchartlines(lines);
}

std::vector<std::string> TmainForm::chartlinestowrite() const {
    return stratchart ? stratchart->writechartlines() : stratchartlines;
}

void TmainForm::readtextfile(const QString& filename) {
    auto* window = findChild<TimportfileForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window) window = new TimportfileForm(this);
    try {
        window->execute(filename);
    } catch (const std::exception& e) {
        window->close();
        showError(errortext(e));
    }
}

void TmainForm::MenuNewClick() {
    if (dirtyflag && !askYesNo(kDeleteAllQuestion)) return;
    // The empty sheet starts a new history: clearing a large one is not
    // recorded first.
    currentSheet().stopRecording();
    initializeGrid(tabIndex() + 1);
    PathName = kUntitled;
    pathisnative = false;
    showdocumentname();
    // The empty sheet holds nothing that could be lost.
    resethistory();
    dirtyflag = false;
}

void TmainForm::MenuOpenClick() {
    const QString name = getOpenFileName("Open", kOpenFilters, savedir);
    if (!name.isEmpty()) openfile(name);
}

void TmainForm::MenuSaveClick() {
    // A text still being typed belongs to what is saved.
    currentGrid()->stopEditing();
    // Only a native file is written over: an exchange file that was opened
    // keeps its format, and the user names the native file. The name is
    // the current sheet's own: a sheet never opened or saved is named
    // first, whatever file the other sheet came from.
    if (untitled(PathName) || !pathisnative) {
        MenuSaveAsClick();
        return;
    }
    const QString target = PathName;
    if (runWriter(*this, &TmainForm::writeStelk, target) != 0) return;
    dirtyflag = false;
    filesreplaced({target}, currentsheetno());
}

void TmainForm::MenuSaveAsClick() {
    currentGrid()->stopEditing();
    QStringList labels;
    for (const TSaveFormat& f : kSaveFormats) labels << f.label;
    const QString start = untitled(PathName) ? savedir : QString(PathName);
    QString chosenFilter;
    const QString chosen = getSaveFileName("Save as", labels.join(";;"), start, &chosenFilter);
    if (chosen.isEmpty()) return;

    const QFileInfo info(chosen);
    const TSaveFormat* format = &kSaveFormats[0];
    for (const TSaveFormat& f : kSaveFormats)
        if (chosenFilter == f.label ||
            (chosenFilter.isEmpty() && info.fileName().endsWith(f.pattern, Qt::CaseInsensitive)))
            format = &f;
    const QString target = QDir(info.path()).filePath(info.completeBaseName()) + format->extension;
    // The dialog asked about the name as typed; every other file the save
    // replaces (the name with the format's extension, RASC's data and depth
    // files beside its dictionary) is not replaced without asking either.
    const QStringList written = writtenfiles(*format, target);
    for (const QString& file : written)
        if (!samefile(file, info.absoluteFilePath()) && QFileInfo::exists(file) &&
            !askYesNo(QDir::toNativeSeparators(file) + " already exists.\nDo you want to replace it?"))
            return;

    const int result = runWriter(*this, format->writer, target);
    if (result != 0) return;  // the writer has said why; the document keeps its name
    savedir = QFileInfo(target).path();
    // An export leaves the sheet's file and its unsaved changes as they
    // were: Exit still asks, and Save still writes the sheet's own file
    // (or asks for a name), never the export's part of it over its file.
    // The text and workbook formats hold the whole sheet but none of the
    // parts only the native file keeps: with any of those in the document,
    // they are exports too.
    const bool whole = format->native || (format->whole && !holdsnativeparts(*this));
    if (whole) {
        PathName = target;
        pathisnative = format->native;
        dirtyflag = false;
    }
    filesreplaced(written, whole ? currentsheetno() : 0);
}

}  // namespace stelk
