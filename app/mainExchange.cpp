// The exchange formats of the main window: the Save as writers other than
// the native file, and the workbook import with its layout dialog. The
// formats themselves live in app/formats; here they meet the current sheet,
// the selection and the file system.
#include "app/filesave.h"
#include "app/formats/excel.h"
#include "app/formats/exchange.h"
#include "app/formats/nexuswriter.h"
#include "app/formats/ntsys.h"
#include "app/formats/rasc.h"
#include "app/formats/sequences.h"
#include "app/formats/textcodec.h"
#include "app/formats/tps.h"
#include "app/importsettingsUnit.h"
#include "app/mainUnit.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"

namespace stelk {

namespace {

std::string rtfEscape(const std::string& utf8) {
    std::string out;
    const QString text = QString::fromStdString(utf8);
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += static_cast<char>(u);
        } else if (u == '\t' || u == '\r' || u == '\n') {
            out += ' ';
        } else if (u < 0x80) {
            out += static_cast<char>(u);
        } else {
            // RTF's Unicode escape takes a signed 16-bit number and a
            // stand-in character for readers that do not know it.
            out += "\\u" + std::to_string(static_cast<int16_t>(u)) + "?";
        }
    }
    return out;
}

// A rich-text document with the sheet's column names, row names and data as
// lines of TAB-separated cells.
std::string rtfText(const TSheet& sheet, int maxrow, int maxcol) {
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\r\n";
    for (int r = 2; r <= maxrow; ++r) {
        for (int c = 3; c <= maxcol; ++c) {
            if (c > 3) out += "\\tab ";
            out += rtfEscape(sheet.cell(c, r));
        }
        out += "\\par\r\n";
    }
    return out + "}\r\n";
}

}  // namespace

bool TmainForm::savebytes(const QString& filename, const std::string& bytes) {
    TWholeFiles file;
    if (file.add(filename, bytes) && file.commit()) return true;
    showError(file.error());
    return false;
}

int TmainForm::writeText(const QString& filename) {
    int maxrow = 0, maxcol = 0;
    boundgrid(tabIndex() + 1, maxrow, maxcol);
    return savebytes(filename, formats::encodeText(formats::sheetText(currentSheet(), maxrow, maxcol))) ? 0 : 1;
}

int TmainForm::writeExcel(const QString& filename) {
    int maxrow = 0, maxcol = 0;
    boundgrid(tabIndex() + 1, maxrow, maxcol);
    std::string bytes;
    try {
        bytes = formats::xlsxBytes(currentSheet(), maxrow, maxcol);
    } catch (const std::exception& e) {
        showError(errortext(e));
        return 1;
    }
    return savebytes(filename, bytes) ? 0 : 1;
}

int TmainForm::writeNexus(const QString& filename) {
    int maxrow = 0, maxcol = 0;
    boundgrid(tabIndex() + 1, maxrow, maxcol);
    try {
        const std::string text = formats::nexusFileText(currentSheet(), maxrow, maxcol, mainForest);
        if (!savebytes(filename, formats::encodeText(text))) return 1;
    } catch (const std::exception& e) {
        showError(errortext(e));
        return 1;
    }
    dirtyflag = false;
    return 0;
}

int TmainForm::writeTPS(const QString& filename) {
    TmyarrayP arr;
    if (!getarray(arr, false)) return 1;
    const std::string text = formats::tpsText(arr->rownames, arr->arr);
    freearray(arr);
    if (!savebytes(filename, formats::encodeText(text))) return 1;
    dirtyflag = false;
    return 0;
}

int TmainForm::writeNTSYS(const QString& filename) {
    TmyarrayP arr;
    if (!getarray(arr, false)) return 1;
    const std::string text = formats::ntsysText(arr->rownames, arr->colnames, arr->arr);
    freearray(arr);
    if (!savebytes(filename, formats::encodeText(text))) return 1;
    dirtyflag = false;
    return 0;
}

int TmainForm::writeFASTA(const QString& filename) {
    int maxrow = 0, maxcol = 0;
    boundgrid(tabIndex() + 1, maxrow, maxcol);
    if (!savebytes(filename, formats::encodeText(formats::fastaText(currentSheet(), maxrow, maxcol)))) return 1;
    dirtyflag = false;
    return 0;
}

int TmainForm::writeRTF(const QString& filename) {
    int maxrow = 0, maxcol = 0;
    boundgrid(tabIndex() + 1, maxrow, maxcol);
    // RTF is 7-bit text: every other character is escaped.
    return savebytes(filename, rtfText(currentSheet(), maxrow, maxcol)) ? 0 : 1;
}

int TmainForm::writeRASC(const QString& filename) {
    int maxrow = 0, maxcol = 0;
    boundgrid(tabIndex() + 1, maxrow, maxcol);
    formats::TRascFiles files;
    try {
        // Every cell is converted before any file is touched: a cell that is
        // not a number leaves all three files as they were.
        files = formats::rascTexts(currentSheet(), maxrow, maxcol);
    } catch (const std::exception& e) {
        showError(errortext(e));
        return 1;
    }
    // The three files belong together: none replaces its predecessor unless
    // all three were written completely.
    TWholeFiles set;
    if (!set.add(filename + ".dic", formats::encodeText(files.dictionary)) ||
        !set.add(filename + ".dat", formats::encodeText(files.data)) ||
        !set.add(filename + ".dep", formats::encodeText(files.depths)) || !set.commit()) {
        showError(set.error());
        return 1;
    }
    dirtyflag = false;
    return 0;
}

int TmainForm::readexcel(const QString&, std::string_view bytes) {
    // The first bytes tell what the file holds, whatever its name: a file
    // that is no workbook is refused before the layout is asked for.
    const std::string fault = formats::workbookFault(bytes);
    if (!fault.empty()) {
        showError(QString::fromStdString(fault));
        return 2;
    }
    auto* settings = findChild<TimportsettingsForm*>("importsettingsForm", Qt::FindDirectChildrenOnly);
    if (!settings) settings = new TimportsettingsForm(this);
    if (settings->showModal() != QDialog::Accepted) return 1;
    const int firstcol = settings->firstColumn(), firstrow = settings->firstRow();
    doundo = false;
    const bool read = loadfreshsheet([&](TSheet& s) {
        formats::readworkbook(bytes, s, firstcol, firstrow);
        return true;
    });
    doundo = true;
    return read ? 0 : 2;
}

}  // namespace stelk
