#include "app/importfileUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>
#include <string_view>
#include <vector>

#include "app/formats/document.h"
#include "app/formats/textcodec.h"
#include "app/formats/textimport.h"
#include "app/mainUnit.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/progresswindow.h"
#include "platform/windowkeys.h"

namespace stelk {

TimportfileForm::TimportfileForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("importfileForm");
    setWindowTitle("Import text file");
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);

    QHBoxLayout* groups = addattributegroups();
    auto* seps = new QGroupBox("Separator");
    auto* sl = new QVBoxLayout(seps);
    tabRadio = radio("tabRadio", "Tab", sl);
    whitespaceRadio = radio("whitespaceRadio", "Whitespace", sl);
    commaRadio = radio("commaRadio", "Comma", sl);
    tabRadio->setChecked(true);
    sl->addStretch();

    okButton = new QPushButton("Import");
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    cancelButton = new QPushButton("Cancel");
    cancelButton->setObjectName("cancelButton");
    connect(okButton, &QPushButton::clicked, this, &TimportfileForm::okButtonClick);
    connect(cancelButton, &QPushButton::clicked, this, &TimportfileForm::cancelButtonClick);

    groups->addWidget(seps);
    layoutwindow(this, groups, okButton, cancelButton);
    makedialoglike(this, cancelButton);
}

namespace {

// The file read a piece at a time, from the start again when asked.
class TFileSource : public formats::TByteSource {
public:
    explicit TFileSource(QFile& file) : file_(file) {}
    std::size_t read(char* buf, std::size_t n) override {
        const qint64 got = file_.read(buf, static_cast<qint64>(n));
        if (got < 0) throw StelkError("Could not open file");
        return static_cast<std::size_t>(got);
    }
    void rewind() override { file_.seek(0); }

private:
    QFile& file_;
};

// A separator's choice in the window, its caption and what it splits at.
struct TseparatorChoice {
    formats::TImportSeparator separator;
    QRadioButton* TimportfileForm::*radio;
    const char* caption;
    const char* splitsat;
};

constexpr TseparatorChoice kSeparators[] = {
    {formats::TImportSeparator::Tab, &TimportfileForm::tabRadio, "Tab", "tabs"},
    {formats::TImportSeparator::Whitespace, &TimportfileForm::whitespaceRadio, "Whitespace", "blanks"},
    {formats::TImportSeparator::Comma, &TimportfileForm::commaRadio, "Comma", "commas"},
};

const TseparatorChoice& choiceof(formats::TImportSeparator sep) {
    for (const TseparatorChoice& c : kSeparators)
        if (c.separator == sep) return c;
    return kSeparators[0];
}

const QString kSemicolonAdvice =
    QStringLiteral(" The lines of the file are separated by semicolons, which the import does not read: save the "
                   "table with commas or tabs, or copy it in a spreadsheet and paste it into the sheet.");

// Whether the first lines, split at sep, land in the attribute columns
// wherever they fall below the attribute rows: Import then lays nothing
// and says why (nodatacells).
bool fillsNoDataCell(std::string_view head, bool whole, formats::TImportSeparator sep, int firstcol, int firstrow) {
    std::vector<std::string> fields;
    std::size_t pos = 0;
    bool dataRows = false;
    for (int row = firstrow; formats::nextRecord(head, pos, whole, formats::TDelimited{sep, true}, fields,
                                                 static_cast<std::size_t>(formats::kMaxSheetColumns)) ==
                             formats::TRecordStatus::Record;
         ++row) {
        if (row < 3 || fields.empty()) continue;
        if (firstcol + static_cast<long long>(fields.size()) - 1 >= 4) return false;
        dataRows = true;
    }
    return dataRows;
}

// "Column "Ca" holds" or "Columns "Ca", "Mg" and "K" hold", by the names of
// the columns in the sheet; beyond ten columns, how many more.
QString columnshold(const TSheet& sheet, const std::vector<int>& cols) {
    constexpr std::size_t kNamed = 10;
    QStringList names;
    for (std::size_t k = 0; k < cols.size() && k < kNamed; ++k)
        names << "\"" + QString::fromStdString(sheet.cell(cols[k], 2)) + "\"";
    if (cols.size() > kNamed) names << QStringLiteral("%1 more").arg(cols.size() - kNamed);
    return names.size() == 1 ? "Column " + names.front() + " holds"
                             : "Columns " + names.mid(0, names.size() - 1).join(", ") + " and " + names.back() + " hold";
}

}  // namespace

void TimportfileForm::execute(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) throw StelkError(("Cannot open file \"" + name + "\". " + file.errorString()).toStdString());
    filename = name;
    // The separator belongs to the file: each file opens with the one its
    // first lines show, so that a comma-separated table lands in its cells
    // as it is.
    constexpr qint64 kLooked = 64 * 1024;
    const QByteArray start = file.read(kLooked);
    // Decoded as the import will read the whole: a UTF-8 file with a few
    // bytes of another encoding further on stays UTF-8.
    const std::string text = formats::decodeMixedText(
        std::string_view(start.constData(), static_cast<std::size_t>(start.size())), file.atEnd());
    guessed = formats::guessSeparator(text, file.atEnd());
    semicolons = formats::semicolonSeparated(text, file.atEnd());
    head = text;
    headIsWhole = file.atEnd();
    (this->*choiceof(guessed).radio)->setChecked(true);
    show();
    raise();
    activateWindow();
}

formats::TImportSeparator TimportfileForm::separator() const {
    for (const TseparatorChoice& c : kSeparators)
        if ((this->*c.radio)->isChecked()) return c.separator;
    return formats::TImportSeparator::Tab;
}

QString TimportfileForm::nodatacells() const {
    const formats::TImportSeparator sep = separator();
    QString text = firstColumn() == 3 ? QStringLiteral("Each line of the file lands whole in the row-name column")
                                      : QStringLiteral("Each line of the file lands in the attribute columns");
    text += QStringLiteral(" with the separator \"%1\", so every data cell would stay empty. Nothing was imported.")
                .arg(choiceof(sep).caption);
    if (semicolons)
        text += kSemicolonAdvice;
    else if (guessed != sep)
        text += QStringLiteral(" The first lines of the file are separated by %1: choose \"%2\".")
                    .arg(choiceof(guessed).splitsat, choiceof(guessed).caption);
    else
        text += QStringLiteral(" Choose the separator the file uses, or \"Only data cells\" under \"Rows contain\" "
                               "for a file of one column.");
    return text;
}

QString TimportfileForm::keptseparator(const formats::TLeftSeparator& left) const {
    const char* kept = left.separator == ';' ? "semicolons" : left.separator == '\t' ? "tabs" : "commas";
    QString text = QStringLiteral("With the separator \"%1\" the cells would keep the %2 of the file, as in \"%3\". "
                                  "Nothing was imported.")
                       .arg(choiceof(separator()).caption, kept,
                            QString::fromStdString(formats::leftChars(left.cell, 60)));
    if (left.separator == ';')
        text += kSemicolonAdvice;
    else
        text += QStringLiteral(" The first lines of the file are separated by %1: choose \"%2\".")
                    .arg(choiceof(guessed).splitsat, choiceof(guessed).caption);
    return text;
}

QString TimportfileForm::nodatarows(long long lines, int firstcol, int firstrow,
                                    formats::TImportSeparator sep) const {
    // The lines that hold anything went to the attribute rows; the ones
    // below them are empty (a names line and the blank lines a spreadsheet
    // saves after it), and say nothing. What the held lines hold: numbers
    // say that they were meant as data.
    bool numbers = false;
    std::vector<int> heldRows;  // the sheet rows of the lines that hold anything
    std::string_view heldLine;  // the first of them, as it stands in the file
    std::vector<std::string> fields;
    std::size_t pos = 0;
    for (long long k = 0; k < lines && firstrow + k < 3; ++k) {
        const std::size_t start = pos;
        if (formats::nextRecord(head, pos, headIsWhole, formats::TDelimited{sep, true}, fields,
                                static_cast<std::size_t>(formats::kMaxSheetColumns)) != formats::TRecordStatus::Record)
            break;
        if (fields.empty()) continue;
        if (heldRows.empty()) {
            heldLine = std::string_view(head).substr(start, pos - start);
            heldLine = heldLine.substr(0, heldLine.find_first_of("\r\n"));
        }
        heldRows.push_back(firstrow + static_cast<int>(k));
        double v = 0;
        for (std::size_t j = 0; j < fields.size() && !numbers; ++j)
            numbers = firstcol + static_cast<int>(j) >= 3 && formats::cellNumber(fields[j], v);
    }
    // Blank lines only: an empty table, as from an empty file.
    if (heldRows.empty()) return {};
    QString text;
    if (heldRows.size() == 1) {
        text = QStringLiteral("The file holds one line, \"%1\", which now %2, and no row of data was imported.")
                   .arg(QString::fromStdString(formats::leftChars(heldLine, 60)),
                        heldRows.front() == 2 ? "names the columns" : "stands in the type row");
    } else {
        text = QStringLiteral("The file holds 2 lines, which now stand in the type and name rows, and no row of "
                              "data was imported.");
    }
    if (numbers)
        text += QStringLiteral(" To read the file as data, choose \"Only data cells\" under \"Columns contain\".");
    return text;
}

QString TimportfileForm::thousandsNotice(const TSheet& sheet, int firstcol, std::size_t leaveOut,
                                         formats::TImportSeparator sep) const {
    // The cells keep the text of the file; the user is told that an
    // analysis would read a comma in them as the decimal mark.
    std::vector<int> cols;
    QString example;
    for (const formats::TThousands& t : formats::thousandsColumns(head, headIsWhole, sep, leaveOut)) {
        const int col = firstcol + static_cast<int>(t.field);
        if (col < 4) continue;  // row names and attributes are no numbers
        cols.push_back(col);
        if (example.isEmpty()) example = QString::fromStdString(t.example);
    }
    if (cols.empty()) return {};
    return columnshold(sheet, cols) +
           QStringLiteral(" numbers with commas between groups of thousands, such as \"%1\". The analyses "
                          "read a comma as the decimal mark: \"1,234\" as 1.234, and \"12,345,678\" as no "
                          "number. Save the table without thousands separators and open it again.")
               .arg(example);
}

namespace {

// R writes a missing value as NA; the analyses know only empty cells and
// "?". The cells keep the file's text, and the user learns how to mark
// them as missing.
QString missingNotice(const TSheet& sheet, const std::vector<int>& cols) {
    if (cols.empty()) return {};
    return columnshold(sheet, cols) +
           QStringLiteral(" the text \"NA\", as R writes a missing value. The analyses read only empty cells and "
                          "\"?\" as missing values and refuse a column that holds other text. The cells keep their "
                          "text: to read them as missing, select the columns and replace \"NA\" by \"?\" (Edit, "
                          "\"Replace ...\", with \"Whole word only\").");
}

// A UTF-8 file with bytes of another encoding in some lines.
QString encodingNotice(const formats::TRecordReader::TEncodingChange& change) {
    if (change.lines == 0) return {};
    const QString line = QString::fromStdString(formats::groupedNumber(change.firstLine));
    if (change.lines == 1)
        return QStringLiteral("The file is UTF-8 text, but line %1 holds characters of another encoding: they were "
                              "read as Windows-1252 (Latin-1). Check the cells of that line.")
            .arg(line);
    return QStringLiteral("The file is UTF-8 text, but %1 lines hold characters of another encoding, the first of "
                          "them line %2: they were read as Windows-1252 (Latin-1). Check the cells of those lines.")
        .arg(QString::fromStdString(formats::groupedNumber(change.lines)), line);
}

// A file read as Windows-1252 that also holds characters written in UTF-8.
QString utf8KeptNotice(const formats::TRecordReader::TUtf8Kept& kept) {
    if (kept.characters == 0) return {};
    const QString line = QString::fromStdString(formats::groupedNumber(kept.firstLine));
    const QString head = QStringLiteral("The file was read as Windows-1252 (Latin-1), the encoding of most of its "
                                        "characters beyond ASCII, but ");
    if (kept.characters == 1)
        return head + QStringLiteral("line %1 holds a character written in UTF-8: it now reads as two or three "
                                     "characters (\"\u00C3\u00A9\" for \"\u00E9\"). Check the cells of that line.")
                          .arg(line);
    return head + QStringLiteral("it also holds %1 characters written in UTF-8, the first of them in line %2: they now "
                                 "read as two or three characters each (\"\u00C3\u00A9\" for \"\u00E9\"). Check "
                                 "the cells that hold them.")
                      .arg(QString::fromStdString(formats::groupedNumber(kept.characters)), line);
}

}  // namespace

void TimportfileForm::okButtonClick() {
    const int firstcol = firstColumn();
    const int firstrow = firstRow();
    const formats::TImportSeparator sep = separator();
    TmainForm* form = qobject_cast<TmainForm*>(parentWidget());
    if (!form) form = mainForm;
    if (form) {
        // Cells that keep the file's own separator are lines cut at the
        // wrong places ("Ammonites costata;12" beside "5;3"): nothing is
        // laid, and the window stays for another choice. Lines that land
        // whole in the attribute columns are refused below, in words of
        // their own.
        const formats::TLeftSeparator left = formats::separatorLeftInCells(head, headIsWhole, sep);
        if (left.separator != 0 && !fillsNoDataCell(head, headIsWhole, sep, firstcol, firstrow)) {
            showError(keptseparator(left));
            return;
        }
        QFile file(filename);
        if (!file.open(QIODevice::ReadOnly)) {
            showError("Could not open file");
            close();
            return;
        }
        // A large file shows how far the import is; Stop leaves the sheet as
        // it was.
        const TWorkProgress progress(form, "Importing " + QFileInfo(filename).fileName());
        // A title line above the names of the columns would make the names
        // the first row of data: it is left out, and the user told.
        std::string title;
        const std::size_t titleRows = firstrow == 2 ? formats::titleAboveNames(head, headIsWhole, sep, title) : 0;
        form->doundo = false;
        formats::TTextLaid laid;
        formats::TRecordReader::TEncodingChange change;
        formats::TRecordReader::TUtf8Kept kept;
        const bool done = form->loadfreshsheet([&](TSheet& s) {
            const TProgressPart reading(0, 0.9);
            TFileSource source(file);
            formats::TRecordReader rows(source, formats::TDelimited{sep, true});
            if (titleRows > 0) rows.leaveOut(titleRows);
            laid = formats::importText(s, rows, firstcol, firstrow, static_cast<std::size_t>(file.size()), true);
            change = rows.encodingChange();
            kept = rows.utf8InWindows1252();
            return laid.laid;
        });
        form->doundo = true;
        if (!laid.laid) {
            // The window stays, so that the user can choose again.
            showError(nodatacells());
            return;
        }
        if (done) {
            {
                const TProgressPart loading(0.9, 1.0, false);
                form->documentloaded(filename, false);
            }
            if (titleRows > 0)
                showError(QStringLiteral("The first line, \"%1\", stands above the names of the columns as a title: "
                                         "it was left out.")
                              .arg(QString::fromStdString(formats::leftChars(title, 60))));
            const TSheet& sheet = form->currentSheet();
            for (const QString& notice :
                 {encodingNotice(change), utf8KeptNotice(kept),
                  laid.lines > 0 && !laid.dataRows ? nodatarows(laid.lines, firstcol, firstrow, sep) : QString(),
                  thousandsNotice(sheet, firstcol, titleRows, sep), missingNotice(sheet, laid.naColumns)})
                if (!notice.isEmpty()) showError(notice);
        }
    }
    close();
}

void TimportfileForm::cancelButtonClick() { close(); }

}  // namespace stelk
