// The output every result window shares: one number format, the plain text
// of a result grid and of a report for the Copy buttons, and the printout of
// a window's content as a picture (TmainForm::printform, TmainForm::myfloat).
#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <string>

class QAbstractItemModel;
class QPrinter;

namespace stelk {

class TSheet;

// x in the general format: rounded to precision significant digits (held to
// 2..17), trailing zeros dropped; fixed notation while the rounded value has
// between -3 and precision digits before the decimal mark, else scientific
// ("1,5E-07", "2E12") with the exponent padded to digits places (digits
// above 4 count as 0). "NAN", "INF", "-INF". The mark is the locale's for
// decimalsep 0, a period for 1 and a comma for 2. Independent of the C
// library's locale.
QString myfloat(double x, int precision, int digits, int decimalsep);
// The same text as a std::string, for the commands that write numbers into
// a sheet by the million.
std::string myfloattext(double x, int precision, int digits, int decimalsep);

// The cells of a grid, row by row: a tab after each cell but the last of its
// row, which gets CR LF. Result grids keep their header row and header
// column as cells (row 0 and column 0), so they are included.
QString gridtotext(const QAbstractItemModel* grid);
std::string gridtotext(const TSheet& sheet);

// A report text as plain text: "<br>" becomes CR LF, tags beginning "<ind"
// a tab, every other tag is dropped (an unterminated one too); then "&lt;"
// in any letter case becomes "<".
QString htmltotext(const QString& text);

// Where printform draws a picture of size picture on a page whose printable
// area is page: 20 % of the width from the left and 20 % of the height from
// the top, 60 % of the page width wide with its aspect ratio kept, shrunk
// further when it would otherwise reach below 80 % of the page height.
QRectF printPictureRect(const QSizeF& page, const QSizeF& picture);

// The print dialog of printform: true to print on the printer as set up.
// The default shows QPrintDialog; tests replace it. Returns the previous one
// (an empty hook restores the default).
using PrintDialogHook = std::function<bool(QPrinter& printer)>;
PrintDialogHook setPrintDialogHook(PrintDialogHook hook);

}  // namespace stelk
