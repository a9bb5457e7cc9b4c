// Texts beyond Windows-1252 in PDF graph files ("Δ18O", "δ13C", Cyrillic
// names): the page's own font F1 reaches only the 8-bit code page, so such a
// text is shown through embedded TrueType fonts instead, each a Type 0 font
// with Identity-H encoding (two bytes per glyph, the glyph index itself), a
// CIDFontType2 descendant holding the subset of glyphs the page shows, their
// widths, and a ToUnicode map so that viewers can search and copy the text.
//
// The fonts come from the machine: the Liberation and DejaVu TrueType files
// the program depends on, then (for characters those lack) the fonts the
// platform knows, the graph's own family first; a text whose characters no
// one font holds is shown in runs of several. Only TrueType outlines can be
// embedded this way; other fonts are passed over. When no font holds any of
// a text's characters the text keeps its Windows-1252 form, where each such
// character reads "?", and the file stays valid.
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
// Liberation Sans, then DejaVu Sans, then the platform's fonts.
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

}  // namespace stelk
