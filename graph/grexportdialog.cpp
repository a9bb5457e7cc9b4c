#include "graph/grexportdialog.h"

#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QImageWriter>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <exception>

#include "graph/grconfellipse.h"
#include "graph/grexport.h"
#include "graph/graphprefUnit.h"
#include "graph/grformat.h"
#include "platform/dialogs.h"
#include "platform/errortext.h"
#include "platform/smallfile.h"
#include "platform/windowkeys.h"

namespace stelk {

const std::vector<graphexportformat>& graphexportformats() {
    static const std::vector<graphexportformat> formats = {
        {"SVG", "svg", graphexporttype::Svg}, {"PDF", "pdf", graphexporttype::Pdf},
        {"JPG", "jpg", graphexporttype::Jpg}, {"TIF", "tif", graphexporttype::Tif},
        {"GIF", "gif", graphexporttype::Gif}, {"PNG", "png", graphexporttype::Png},
        {"BMP", "bmp", graphexporttype::Bmp},
    };
    return formats;
}

QString askexportfilename(const QString& caption, const QString& defaultext, const QString& filter) {
    // The field starts empty each time.
    QString name = getSaveFileName(caption, filter, QString());
    if (name.isEmpty()) return name;
    if (QFileInfo(name).suffix().isEmpty() && !defaultext.isEmpty()) {
        if (!name.endsWith(QLatin1Char('.'))) name += QLatin1Char('.');
        name += defaultext;
        if (QFileInfo::exists(name) &&
            !askYesNo(QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(QFileInfo(name).fileName())))
            return QString();
    }
    return name;
}

namespace {

QString cannotcreate(const QString& filename, const QString& reason) {
    return QStringLiteral("Cannot create file \"%1\". %2").arg(QFileInfo(filename).absoluteFilePath(), reason);
}

}  // namespace

bool writewhole(const QString& filename, const QByteArray& bytes) {
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly)) {
        showError(cannotcreate(filename, file.errorString()));
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        showError(QStringLiteral("Cannot write file \"%1\". %2")
                      .arg(QFileInfo(filename).absoluteFilePath(), file.errorString()));
        return false;
    }
    return true;
}

bool readwhole(const QString& filename, QByteArray& bytes) {
    // Settings, basket and script files are small: a FIFO or a device
    // would block the program, and a huge file is none of them.
    constexpr qint64 kMaxBytes = 256ll << 20;
    const QFileInfo info(filename);
    auto cannot = [&](const QString& why) {
        showError(QStringLiteral("Cannot open file \"%1\". %2").arg(info.absoluteFilePath(), why));
        return false;
    };
    QString error;
    switch (readsmallfile(filename, kMaxBytes, bytes, &error)) {
        case TSmallFileRead::Read:
            return true;
        case TSmallFileRead::NotRegular:
            return cannot(QStringLiteral("It is not a regular file."));
        case TSmallFileRead::TooLarge:
            return cannot(QStringLiteral("It is too large."));
        case TSmallFileRead::Missing:
        case TSmallFileRead::Failed:
            break;
    }
    return cannot(error);
}

namespace {

// The render pass may throw (a file target or a drawer failing); the user
// sees the reason and the graph's flags are already cleared by the export.
bool exportguarded(grcontext& g, const QString& filename, graphfiletype type) {
    try {
        return exportgraphfile(g, filename, type);
    } catch (const std::exception& e) {
        showError(errortext(e));
        return false;
    }
}

}  // namespace

bool savegraphbitmap(const QImage& bitmap, const QString& filename) {
    QByteArray format = QFileInfo(filename).suffix().toLower().toLatin1();
    if (format == "jpeg") format = "jpg";
    if (format == "tiff") format = "tif";
    if (format == "gif") {
        const QByteArray gif = gifbytes(bitmap);
        if (gif.isEmpty()) {
            showError(cannotcreate(filename, QStringLiteral("The picture cannot be written as a GIF.")));
            return false;
        }
        return writewhole(filename, gif);
    }
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format)) {
        showError(cannotcreate(filename, QStringLiteral("Unsupported picture format \"%1\".")
                                             .arg(QFileInfo(filename).suffix())));
        return false;
    }
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly)) {
        showError(cannotcreate(filename, file.errorString()));
        return false;
    }
    QImageWriter writer(&file, format);
    if (!writer.write(bitmap)) {
        file.cancelWriting();
        showError(cannotcreate(filename, writer.errorString()));
        return false;
    }
    if (!file.commit()) {
        showError(cannotcreate(filename, file.errorString()));
        return false;
    }
    return true;
}

void exportgraph(TgraphprefForm& form, graphexporttype type, const QString& filename) {
    grcontext& g = *form.mygrc;
    switch (type) {
        case graphexporttype::Svg:
            exportguarded(g, filename, graphfiletype::Svg);
            break;
        case graphexporttype::Pdf:
            TsavePDFForm::openfor(form)->execute(filename, &form);
            break;
        default:
            if (g.bitmap) savegraphbitmap(*g.bitmap, filename);
            break;
    }
}

QByteArray ellipsefiletext(const grcontext& g) {
    grtextfile out;
    for (const grobject& o : g.grobjects) {
        if (o.otyp != otype::Ellipse || !(o.a1 > 0)) continue;
        double a = 0, b = 0;
        // Fewer than three points give no size: no line, as nothing is drawn.
        if (!ellipsesemiaxes(o, g.ellipselevel, a, b)) continue;
        out.writeline(QStringList{generalformat(o.x1, 15), generalformat(o.y1, 15), generalformat(a, 6, 2),
                                  generalformat(b, 6, 2), generalformat(o.r, 15)}
                          .join(QLatin1Char(' ')));
    }
    return out.bytes();
}

bool saveellipsefile(const grcontext& g, const QString& filename) {
    return writewhole(filename, ellipsefiletext(g));
}

TsavePDFForm::TsavePDFForm(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("savePDFForm"));
    setWindowTitle(QStringLiteral("Save as PDF"));
    // Closing without OK writes nothing; the next PDF export starts afresh.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* group = new QGroupBox(QStringLiteral("Font handling"), this);
    truetypeRadio = new QRadioButton(QStringLiteral("TrueType (honors font setting)"), group);
    truetypeRadio->setObjectName(QStringLiteral("truetypeRadio"));
    postscriptRadio = new QRadioButton(QStringLiteral("Postscript (maximum compatibility)"), group);
    postscriptRadio->setObjectName(QStringLiteral("postscriptRadio"));
    truetypeRadio->setChecked(true);
    auto* gl = new QVBoxLayout(group);
    gl->addWidget(truetypeRadio);
    gl->addWidget(postscriptRadio);

    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, [this] { okButtonClick(); });

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(group, 1);
    layout->addWidget(okButton, 0, Qt::AlignBottom);
    resize(295, 128);
    setbuttonrow({okButton});
    makedialoglike(this);
}

TsavePDFForm* TsavePDFForm::openfor(TgraphprefForm& form) {
    TsavePDFForm* dialog = form.findChild<TsavePDFForm*>(QString(), Qt::FindDirectChildrenOnly);
    if (!dialog) dialog = new TsavePDFForm(&form);
    return dialog;
}

void TsavePDFForm::execute(const QString& name, TgraphprefForm* parentform) {
    filename = name;
    pform = parentform;
    // A second export while the first waits for its OK brings the window
    // forward with the keyboard.
    showinfront(this);
}

void TsavePDFForm::okButtonClick() {
    if (pform && pform->mygrc) {
        grcontext& g = *pform->mygrc;
        g.truetypes = truetypeRadio->isChecked();
        exportguarded(g, filename, graphfiletype::Pdf);
    }
    close();
}

}  // namespace stelk
