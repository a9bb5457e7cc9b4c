// The fonts of PDF graph files.
//
// The page font F1 shows the texts Windows-1252 holds. A graph in the
// program's own type (platform/graphtype.h) whose file names its font as
// TrueType embeds that type: a TrueType font with the Windows-1252
// encoding, named as the graph names its font ("ABCDEF+Arial"), holding
// the subset of glyphs the page shows with their widths and a cmap of their
// characters, so that every reader shows the type the screen does. The
// PostScript naming (Helvetica) and a font of the machine that a user
// picked stay fonts the reader supplies.
//
// Texts beyond Windows-1252 ("Δ18O", "δ13C", Cyrillic names) are shown
// through embedded TrueType fonts instead, each a Type 0 font with
// Identity-H encoding (two bytes per glyph, the glyph index itself), a
// CIDFontType2 descendant holding the subset of glyphs the page shows, their
// widths, and a ToUnicode map so that viewers can search and copy the text.
// Those fonts are the program's own type first, then DejaVu Sans, then (for
// characters those lack) the fonts the platform knows, the graph's own
// family first; a text whose characters no one font holds is shown in runs
// of several. Only TrueType outlines can be embedded this way; other fonts
// are passed over. When no font holds any of a text's characters the text
// keeps its Windows-1252 form, where each such character reads "?", and the
// file stays valid.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "graph/grcontext.h"

namespace stelk {

// Where Unicode fonts are looked for: TrueType files in order, then, when
// systemfonts is set, the fonts of the platform's font database.
struct pdffontsearch {
    QStringList files;
    bool systemfonts = true;
};
// The program's own type, then DejaVu Sans, then the platform's fonts.
pdffontsearch defaultpdffontsearch();
// Replaces the search and forgets the fonts loaded so far; answers the
// previous search (tests use it to take fonts away).
pdffontsearch setpdffontsearch(pdffontsearch search);

// A stretch of a text shown with one Unicode font: the font's resource
// name ("/F2", "/F3", ...) and the string operand, the glyph indices in
// hexadecimal ("<0027001A>").
struct pdfglyphrun {
    QString resource;
    QString operand;
};
// Shows `text` with the Unicode fonts of the render in progress, registering
// its glyphs: one run per change of font. False when no font holds any of
// its characters.
bool pdfunicodetext(grcontext& g, const QString& text, std::vector<pdfglyphrun>& runs);

// Objects the Unicode fonts of the render need (none when no text needed one).
int pdffontobjectcount(const grcontext& g);
// Font resource entries " /F2 {n} 0 R ..." of those fonts, numbered from
// firstobject.
QString pdffontresources(const grcontext& g, int firstobject);
// Writes the fonts' objects, numbered from firstobject, noting each offset
// in g.pdfw.objoffset.
void pdfwritefonts(grcontext& g, int firstobject);

// Notes the Windows-1252 bytes a text shows in the page font.
void pdfpagefontshows(grcontext& g, const QByteArray& bytes);
// Objects the embedded page font needs besides its own (its descriptor and
// its program): 2, or none when the page font is not embedded.
int pdfpagefontobjectcount(const grcontext& g);
// Writes the page font as object `number`, its descriptor to be object
// firstobject; false (nothing written) when it is not embedded.
bool pdfwritepagefont(grcontext& g, int number, int firstobject);
// Writes the embedded page font's descriptor and program as objects
// firstobject and firstobject + 1.
void pdfwritepagefontfile(grcontext& g, int firstobject);

}  // namespace stelk
