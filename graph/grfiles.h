// Writing a graph as SVG 1.2 and as one-page PDF 1.4, in the render pass.
//
// Both documents are 8-bit text (Windows-1252, one byte per character) with
// CR LF line ends, held in g.svgfile / g.pdffile until the export stores
// them; a PDF whose texts need embedded Unicode fonts (grpdffont.h) holds
// their programs as binary streams besides. Numbers are written with
// grnum (grformat.h); during a render the decimal mark is '.'; the lines of
// the PDF document are counted in grpdflines.h.
//
// SVG: drawers write one element per line with svgline. Texts between tags
// go through xmlescape, which leaves the document pure ASCII.
// PDF: drawers add content operators with pdfcontent, in PDF coordinates
// (origin bottom left: pdf y = bitmap height - pixel y). The header objects,
// the content object, cross-reference table and trailer are written at the
// end of the pass (pdfend) because the font object depends on the texts.
#pragma once

#include <QString>

#include "graph/grcontext.h"

namespace stelk {

// "rgb(R,G,B)" of an ARGB colour.
QString svgrgb(TColor c);
// "R G B" with each channel /255 in 3 significant digits ("1 0 0" for red).
QString pdfcolor(TColor c);
// Text escaped for the content of an SVG text element: every character
// from U+0080 up, and "&", "<", ">", as "&#code;".
QString xmlescape(const QString& text);

// Appends one line (an element) to the SVG target; characters beyond ASCII
// that escaped xmlescape (attribute values) are written as references.
void svgline(grcontext& g, const QString& line);

// Appends a content line: superscripts 2..5 become plain digits; the
// content length grows by the line's bytes plus CR LF.
void pdfcontent(grcontext& g, const QString& line);
// Text with backslash and parentheses escaped for a PDF string.
QString pdfescape(const QString& text);
// The superscripts 2 to 5 as the plain digits the PDF content holds (the
// standard font has no others).
QString plaindigits(const QString& text);
// The operators that show a text in `size`, placed by `placement` ("x y Td",
// or a text matrix "Tm" and "0 0 Td"): "/F1 {size} Tf {placement} ({text})Tj"
// for a text that Windows-1252 holds (superscripts 2..5 taken as the digits
// pdfcontent writes), with backslash and parentheses escaped. Any other text
// is shown in glyph indices of embedded Unicode fonts (grpdffont.h),
// "/F2 {size} Tf {placement} <...>Tj", each change of font adding
// " /F3 {size} Tf <...>Tj"; or, when the machine has no such font, as the
// literal string with "?" for what the code page lacks.
QString pdfshowtext(grcontext& g, const QString& text, const QString& size, const QString& placement);
// Text at (x, y) in PDF coordinates, colour and size, through pdfcontent,
// shown as pdfshowtext says: "{colour} rg BT ... ET ".
void pdftext(grcontext& g, const QString& text, double x, double y, TColor colour, float size);
// Path text of an ellipse in PDF coordinates (Bezier quarters). Unless clip
// it is wrapped in "q ... Q" with the given dash, width (always for a
// stroked one), colours and the semi-transparent fill state; with clip the
// path ends in "W n".
QString pdfellipse(double cx, double cy, double rx, double ry, bool stroke, bool fill, bool clip,
                   const QString& strokecolour, const QString& fillcolour, double width, const QString& alpha,
                   const QString& dash);

// Document frame, called by the render pass.
void svgbegin(grcontext& g);   // root element and the clip definition
void svgend(grcontext& g);
void pdfbegin(grcontext& g);   // resets the writer state
// Header objects, the image objects the matrix drawer placed (g.pdfw.images,
// objects 6.., one per placed matrix), content, xref, trailer.
void pdfend(grcontext& g);

// The raster of a Matrix object: one pixel per cell, row 1 on top, each
// coloured by gradientcolor.
QImage matrixfullraster(const grcontext& g, const grobject& o);
// The part of that raster inside the world range (pixels beyond the raster
// white); a null image when nothing is visible.
QImage matrixvisibleraster(const grcontext& g, const grobject& o);

}  // namespace stelk
