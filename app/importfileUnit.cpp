#include "app/importfileUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/formats/document.h"
#include "app/formats/textimport.h"
#include "app/mainUnit.h"
#include "numlib/nlmessage.h"
#include "platform/dialogs.h"
#include "platform/progresswindow.h"

namespace stelk {

TimportfileForm::TimportfileForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("importfileForm");
    setWindowTitle("Import text file");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(449, 295);

    QHBoxLayout* groups = addattributegroups();
    auto* seps = new QGroupBox("Separator");
    auto* sl = new QVBoxLayout(seps);
    tabRadio = radio("tabRadio", "Tab", sl);
    whitespaceRadio = radio("whitespaceRadio", "Whitespace", sl);
    commaRadio = radio("commaRadio", "Comma", sl);
    tabRadio->setChecked(true);

    okButton = new QPushButton("Import");
    okButton->setObjectName("okButton");
    cancelButton = new QPushButton("Cancel");
    cancelButton->setObjectName("cancelButton");
    connect(okButton, &QPushButton::clicked, this, &TimportfileForm::okButtonClick);
    connect(cancelButton, &QPushButton::clicked, this, &TimportfileForm::cancelButtonClick);

    groups->addWidget(seps);
    layoutwindow(this, groups, okButton, cancelButton);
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

}  // namespace

void TimportfileForm::execute(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) throw StelkError(("Cannot open file \"" + name + "\". " + file.errorString()).toStdString());
    filename = name;
    show();
    raise();
    activateWindow();
}

void TimportfileForm::okButtonClick() {
    const int firstcol = firstColumn();
    const int firstrow = firstRow();
    const formats::TImportSeparator sep = whitespaceRadio->isChecked() ? formats::TImportSeparator::Whitespace
                                          : commaRadio->isChecked()    ? formats::TImportSeparator::Comma
                                                                       : formats::TImportSeparator::Tab;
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
        form->doundo = false;
        const bool done = form->loadfreshsheet([&](TSheet& s) {
            const TProgressPart reading(0, 0.9);
            TFileSource source(file);
            formats::TRecordReader rows(source, formats::TDelimited{sep, true});
            formats::importText(s, rows, firstcol, firstrow, static_cast<std::size_t>(file.size()));
            return true;
        });
        form->doundo = true;
        if (done) {
            const TProgressPart loading(0.9, 1.0, false);
            form->documentloaded(filename, false);
        }
    }
    close();
}

void TimportfileForm::cancelButtonClick() { close(); }

}  // namespace stelk
