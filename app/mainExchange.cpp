// The exchange formats of the main window: the Save as writers other than
// the native file, and the workbook import with its layout dialog. The
// formats themselves live in app/formats; here they meet the current sheet,
// the selection and the file system.
#include <algorithm>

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
#include "platform/eventloop.h"
#include "platform/workprogress.h"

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
    // Rows that hold only their names still show them.
    maxcol = std::max(maxcol, 3);
    std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20\r\n";
    formats::TCellProgress progress(static_cast<double>(maxrow - 1) * (maxcol - 2));
    for (int r = 2; r <= maxrow; ++r) {
        progress.add(maxcol - 2);
        for (int c = 3; c <= maxcol; ++c) {
            if (c > 3) out += "\\tab ";
            out += rtfEscape(sheet.cell(c, r));
        }
        out += "\\par\r\n";
    }
    return out + "}\r\n";
}

}  // namespace

bool TmainForm::savebytes(const QString& filename, const std::string& bytes) { return savefile(filename, bytes); }

namespace {

// A writer whose text cannot be made (a workbook package, a cell that is
// no number) shows why; a stop goes on to the saving's end.
int refused(const std::exception& e) {
    if (dynamic_cast<const ComputationStopped*>(&e)) throw ComputationStopped();
    showError(errortext(e));
    return 1;
}

// The used area of the current sheet: the first twentieth of a save's work
// (a sheet of a million rows takes a moment to measure).
void usedarea(const TmainForm& form, int& maxrow, int& maxcol) {
    const TProgressPart measuring(0, 0.05);
    form.boundgrid(form.tabIndex() + 1, maxrow, maxcol);
}

// The same for the formats that keep the rows' and columns' attributes:
// rows and columns that hold only those are written too.
void keptarea(const TmainForm& form, formats::TKeptAttributes kept, int& maxrow, int& maxcol) {
    const TProgressPart measuring(0, 0.05);
    formats::keptArea(form.currentSheet(), kept, maxrow, maxcol);
}

}  // namespace

int TmainForm::writeText(const QString& filename) {
    return saving(this, filename, [&] {
        int maxrow = 0, maxcol = 0;
        keptarea(*this, formats::TKeptAttributes::All, maxrow, maxcol);
        const TProgressPart rest(0.05, 1);
        return savetext(filename, [&](const formats::TTextSink& sink) {
                   formats::writeSheetText(currentSheet(), maxrow, maxcol, sink);
               })
                   ? 0
                   : 1;
    });
}

int TmainForm::writeExcel(const QString& filename) {
    return saving(this, filename, [&] {
        int maxrow = 0, maxcol = 0;
        keptarea(*this, formats::TKeptAttributes::All, maxrow, maxcol);
        const TProgressPart rest(0.05, 1);
        TWholeFiles file;
        try {
            if (file.add(filename, [&](formats::TByteTarget& target) {
                    return formats::writeXlsx(currentSheet(), maxrow, maxcol, target);
                }) &&
                file.commit())
                return 0;
        } catch (const std::exception& e) {
            return refused(e);
        }
        showError(file.error());
        return 1;
    });
}

int TmainForm::writeNexus(const QString& filename) {
    return saving(this, filename, [&] {
        int maxrow = 0, maxcol = 0;
        usedarea(*this, maxrow, maxcol);
        const TProgressPart rest(0.05, 1);
        try {
            if (!savemade(filename, [&] { return formats::nexusFileText(currentSheet(), maxrow, maxcol, mainForest); }))
                return 1;
        } catch (const std::exception& e) {
            return refused(e);
        }
        return 0;
    });
}

int TmainForm::writeTPS(const QString& filename) {
    return saving(this, filename, [&] {
        TmyarrayP arr;
        {
            const TProgressPart reading(0, 0.3);
            if (!getarray(arr, false)) return 1;
        }
        const TProgressPart rest(0.3, 1);
        try {
            if (!savemade(filename, [&] { return formats::tpsText(arr->rownames, arr->colnames, arr->arr); }))
                return 1;
        } catch (const std::exception& e) {
            return refused(e);
        }
        return 0;
    });
}

int TmainForm::writeNTSYS(const QString& filename) {
    return saving(this, filename, [&] {
        TmyarrayP arr;
        {
            const TProgressPart reading(0, 0.3);
            if (!getarray(arr, false)) return 1;
        }
        const TProgressPart rest(0.3, 1);
        if (!savemade(filename, [&] { return formats::ntsysText(arr->rownames, arr->colnames, arr->arr); })) return 1;
        return 0;
    });
}

int TmainForm::writeFASTA(const QString& filename) {
    return saving(this, filename, [&] {
        int maxrow = 0, maxcol = 0;
        usedarea(*this, maxrow, maxcol);
        const TProgressPart rest(0.05, 1);
        if (!savemade(filename, [&] { return formats::fastaText(currentSheet(), maxrow, maxcol); })) return 1;
        return 0;
    });
}

int TmainForm::writeRTF(const QString& filename) {
    // RTF is 7-bit text (every other character is escaped), which encoding
    // leaves as it is.
    return saving(this, filename, [&] {
        int maxrow = 0, maxcol = 0;
        keptarea(*this, formats::TKeptAttributes::Names, maxrow, maxcol);
        const TProgressPart rest(0.05, 1);
        return savemade(filename, [&] { return rtfText(currentSheet(), maxrow, maxcol); }) ? 0 : 1;
    });
}

int TmainForm::writeRASC(const QString& filename) {
    return saving(this, filename, [&] {
        int maxrow = 0, maxcol = 0;
        usedarea(*this, maxrow, maxcol);
        const TProgressPart rest(0.05, 1);
        formats::TRascFiles files;
        try {
            // Every cell is converted before any file is touched: a cell that
            // is not a number leaves all three files as they were.
            const TProgressPart making(0, 0.8);
            files = formats::rascTexts(currentSheet(), maxrow, maxcol);
        } catch (const std::exception& e) {
            return refused(e);
        }
        // The three files belong together: none replaces its predecessor
        // unless all three were written completely.
        TWholeFiles set;
        const std::string* texts[] = {&files.dictionary, &files.data, &files.depths};
        const char* extensions[] = {".dic", ".dat", ".dep"};
        for (int k = 0; k < 3; ++k) {
            const TProgressPart writing(0.8 + 0.2 * k / 3, 0.8 + 0.2 * (k + 1) / 3);
            if (!set.add(filename + extensions[k], formats::encodeText(*texts[k]))) {
                showError(set.error());
                return 1;
            }
        }
        if (!set.commit()) {
            showError(set.error());
            return 1;
        }
        return 0;
    });
}

int TmainForm::readexcel(const QString&, std::string_view bytes, QString& notice,
                         const std::function<void(std::size_t)>& used) {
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
    formats::TWorkbookSheets sheets;
    const bool read = loadfreshsheet([&](TSheet& s) {
        sheets = formats::readworkbook(bytes, s, firstcol, firstrow, used);
        return true;
    });
    doundo = true;
    notice = QString::fromStdString(formats::furtherSheetsNotice(sheets));
    return read ? 0 : 2;
}

}  // namespace stelk
