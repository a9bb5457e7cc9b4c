// Export of a graph from its preferences window: "Save as..." writes SVG
// or PDF through the render pass, or the bitmap as last drawn in the picture
// format of the file name's extension; "Save ellipses" writes the confidence
// ellipses as text. Every file is written to a temporary file and renamed
// into place (QSaveFile), so a failed export leaves any earlier file intact
// and no half-written one.
#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <vector>

#include "graph/grcontext.h"

class QImage;
class QPushButton;
class QRadioButton;

namespace stelk {

enum class graphexporttype { Svg, Pdf, Jpg, Tif, Gif, Png, Bmp };

// The export types offered by the preferences window, in list order, with
// the default extension each gives the file dialog.
struct graphexportformat {
    const char* caption;
    const char* extension;
    graphexporttype type;
};
const std::vector<graphexportformat>& graphexportformats();

// Asks for the export file name (empty when cancelled). A name without an
// extension gets `defaultext`; when that names an existing file, the user
// confirms replacing it, as the dialog does for names typed in full.
QString askexportfilename(const QString& caption, const QString& defaultext, const QString& filter = QString());

// Writes the bytes to the file in full or not at all (an earlier file stays
// as it was); shows the reason and answers false on failure.
bool writewhole(const QString& filename, const QByteArray& bytes);
// The bytes of a file; shows "Cannot open file ..." and answers false when
// it cannot be read, is no regular file or is beyond any file of settings.
bool readwhole(const QString& filename, QByteArray& bytes);

// "Save as..." after the dialog: SVG and bitmaps of g are written at once;
// PDF opens the Save-as-PDF dialog of `owner` (the preferences window of
// g), which writes on its OK.
void exportgraph(QWidget& owner, grcontext& g, graphexporttype type, const QString& filename);

// The bitmap in the format of the file name's extension (jpg/jpeg, tif/tiff,
// gif, png, bmp); shows the reason and answers false when it cannot be
// written.
bool savegraphbitmap(const QImage& bitmap, const QString& filename);

// Lines "{x1} {y1} {a} {b} {angle}" of every confidence ellipse (sample
// size above 0) in list order, CR LF ended, with the program's decimal mark;
// one too small to have a size (fewer than three points) is left out.
QByteArray ellipsefiletext(const grcontext& g);
// Writes them to the file; shows the reason and answers false on failure.
bool saveellipsefile(const grcontext& g, const QString& filename);

// The Save-as-PDF dialog: chooses whether the PDF names the graph's font as
// TrueType or Helvetica. Shown without waiting; OK writes the file and
// closes (and releases) the dialog.
class TsavePDFForm : public QWidget {
    Q_OBJECT
public:
    explicit TsavePDFForm(QWidget* owner);

    // The dialog of the preferences window, made when it has none open.
    static TsavePDFForm* openfor(QWidget& owner);

    // Stores the file and the graph written, which the dialog's owner (the
    // graph's preferences window, which goes with the graph and takes the
    // dialog with it) shows; shows the dialog.
    void execute(const QString& filename, grcontext& g);
    void okButtonClick();

    QRadioButton* truetypeRadio;
    QRadioButton* postscriptRadio;
    QPushButton* okButton;

    QString filename;
    grcontext* graph = nullptr;
};

}  // namespace stelk
