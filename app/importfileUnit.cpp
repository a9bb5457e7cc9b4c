#include "app/importfileUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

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
    const std::string text = formats::decodeText(std::string_view(start.constData(), static_cast<std::size_t>(start.size())));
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
        text += QStringLiteral(" The lines of the file are separated by semicolons, which the import does not read: "
                               "save the table with commas or tabs, or copy it in a spreadsheet and paste it into "
                               "the sheet.");
    else if (guessed != sep)
        text += QStringLiteral(" The first lines of the file are separated by %1: choose \"%2\".")
                    .arg(choiceof(guessed).splitsat, choiceof(guessed).caption);
    else
        text += QStringLiteral(" Choose the separator the file uses, or \"Only data cells\" under \"Rows contain\" "
                               "for a file of one column.");
    return text;
}

QString TimportfileForm::thousandsNotice(const TSheet& sheet, int firstcol, std::size_t leaveOut,
                                         formats::TImportSeparator sep) const {
    // The cells keep the text of the file; the user is told that an
    // analysis would read a comma in them as the decimal mark.
    QStringList names;
    QString example;
    for (const formats::TThousands& t : formats::thousandsColumns(head, headIsWhole, sep, leaveOut)) {
        const int col = firstcol + static_cast<int>(t.field);
        if (col < 4) continue;  // row names and attributes are no numbers
        names << "\"" + QString::fromStdString(sheet.cell(col, 2)) + "\"";
        if (example.isEmpty()) example = QString::fromStdString(t.example);
    }
    if (names.isEmpty()) return {};
    const QString which = names.size() == 1 ? "Column " + names.front() + " holds"
                                            : "Columns " + names.mid(0, names.size() - 1).join(", ") + " and " +
                                                  names.back() + " hold";
    return which + QStringLiteral(" numbers with commas between groups of thousands, such as \"%1\". The analyses "
                                  "read a comma as the decimal mark: \"1,234\" as 1.234, and \"12,345,678\" as no "
                                  "number. Save the table without thousands separators and open it again.")
                       .arg(example);
}

void TimportfileForm::okButtonClick() {
    const int firstcol = firstColumn();
    const int firstrow = firstRow();
    const formats::TImportSeparator sep = separator();
    TmainForm* form = qobject_cast<TmainForm*>(parentWidget());
    if (!form) form = mainForm;
    if (form) {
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
        bool nodata = false;
        const bool done = form->loadfreshsheet([&](TSheet& s) {
            const TProgressPart reading(0, 0.9);
            TFileSource source(file);
            formats::TRecordReader rows(source, formats::TDelimited{sep, true});
            if (titleRows > 0) rows.leaveOut(titleRows);
            nodata = !formats::importText(s, rows, firstcol, firstrow, static_cast<std::size_t>(file.size()), true);
            return !nodata;
        });
        form->doundo = true;
        if (nodata) {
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
            const QString grouped = thousandsNotice(form->currentSheet(), firstcol, titleRows, sep);
            if (!grouped.isEmpty()) showError(grouped);
        }
    }
    close();
}

void TimportfileForm::cancelButtonClick() { close(); }

}  // namespace stelk
