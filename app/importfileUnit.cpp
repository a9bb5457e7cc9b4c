#include "app/importfileUnit.h"

#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/formats/textcodec.h"
#include "app/formats/textimport.h"
#include "app/mainUnit.h"
#include "numlib/nlmessage.h"

namespace stelk {

namespace {

QRadioButton* radio(const char* name, const char* text, QLayout* into) {
    auto* r = new QRadioButton(text);
    r->setObjectName(name);
    into->addWidget(r);
    return r;
}

}  // namespace

TimportfileForm::TimportfileForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName("importfileForm");
    setWindowTitle("Import text file");
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(449, 295);

    auto* rows = new QGroupBox("Rows contain");
    auto* rl = new QVBoxLayout(rows);
    norowRadio = radio("norowRadio", "Only data cells", rl);
    rownameRadio = radio("rownameRadio", "Names, data", rl);
    rowsymRadio = radio("rowsymRadio", "Symbols, names, data", rl);
    rowcolorRadio = radio("rowcolorRadio", "Colors, symbols, names, data", rl);
    rownameRadio->setChecked(true);

    auto* cols = new QGroupBox("Columns contain");
    auto* cl = new QVBoxLayout(cols);
    nocolumnRadio = radio("nocolumnRadio", "Only data cells", cl);
    columnnameRadio = radio("columnnameRadio", "Names, data", cl);
    columntypeRadio = radio("columntypeRadio", "Types, names, data", cl);
    columnnameRadio->setChecked(true);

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

    auto* groups = new QHBoxLayout;
    groups->addWidget(rows);
    groups->addWidget(cols);
    groups->addWidget(seps);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    auto* main = new QVBoxLayout(this);
    main->addLayout(groups);
    main->addLayout(buttons);
}

TimportfileForm::~TimportfileForm() { slist.clear(); }

void TimportfileForm::execute(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) throw StelkError(("Cannot open file \"" + name + "\". " + file.errorString()).toStdString());
    const QByteArray data = file.readAll();
    filename = name;
    filebytes = static_cast<std::size_t>(data.size());
    filetext = formats::decodeText(std::string_view(data.constData(), filebytes));
    slist = formats::splitLines(filetext);
    show();
    raise();
    activateWindow();
}

void TimportfileForm::okButtonClick() {
    const int firstcol = rowcolorRadio->isChecked() ? 1 : rowsymRadio->isChecked() ? 2 : rownameRadio->isChecked() ? 3 : 4;
    const int firstrow = columntypeRadio->isChecked() ? 1 : columnnameRadio->isChecked() ? 2 : 3;
    const formats::TImportSeparator sep = whitespaceRadio->isChecked() ? formats::TImportSeparator::Whitespace
                                          : commaRadio->isChecked()    ? formats::TImportSeparator::Comma
                                                                       : formats::TImportSeparator::Tab;
    TmainForm* form = qobject_cast<TmainForm*>(parentWidget());
    if (!form) form = mainForm;
    if (form) {
        form->doundo = false;
        const bool done = form->loadfreshsheet([&](TSheet& s) {
            formats::importLines(s, slist, firstcol, firstrow, sep, filebytes);
            return true;
        });
        form->doundo = true;
        if (done) form->documentloaded(filename, false);
    }
    close();
}

void TimportfileForm::cancelButtonClick() { close(); }

}  // namespace stelk
