#include "app/output.h"

#include <QAbstractItemModel>
#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "app/mainUnit.h"
#include "graph/grpaintbox.h"
#include "numlib/nlmessage.h"
#include "platform/numtext.h"
#include "platform/progresswindow.h"
#include "platform/sheetmodel.h"
#include "platform/viewport3d.h"

namespace stelk {

namespace {

// The general format with the given decimal mark. std::to_chars rounds
// correctly and never looks at the C library's locale; the text is put
// together in a buffer, since sheets write millions of numbers at a time.
std::string formatGeneral(double x, int precision, int digits, char mark) {
    if (std::isnan(x)) return "NAN";
    if (std::isinf(x)) return x < 0 ? "-INF" : "INF";
    if (x == 0) return "0";
    const int p = std::clamp(precision, 2, 17);
    if (digits > 4 || digits < 0) digits = 0;

    char sci[64];
    const auto res = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific, p - 1);
    // d.ddde+XX: the significant digits without the point, then the exponent.
    const char* e = std::find(sci, res.ptr, 'e');
    char sig[32];
    int n = 0;
    sig[n++] = sci[0];
    for (const char* q = sci + 2; q < e; ++q) sig[n++] = *q;
    while (n > 1 && sig[n - 1] == '0') --n;
    int exp10 = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), res.ptr, exp10);

    char out[64];
    int o = 0;
    if (x < 0) out[o++] = '-';
    const int intDigits = exp10 + 1;  // digits before the decimal mark
    if (intDigits >= -3 && intDigits <= p) {
        if (intDigits <= 0) {
            out[o++] = '0';
            out[o++] = mark;
            for (int k = 0; k < -intDigits; ++k) out[o++] = '0';
            for (int k = 0; k < n; ++k) out[o++] = sig[k];
        } else {
            for (int k = 0; k < std::min(n, intDigits); ++k) out[o++] = sig[k];
            for (int k = n; k < intDigits; ++k) out[o++] = '0';
            if (n > intDigits) {
                out[o++] = mark;
                for (int k = intDigits; k < n; ++k) out[o++] = sig[k];
            }
        }
        return std::string(out, static_cast<std::size_t>(o));
    }
    out[o++] = sig[0];
    if (n > 1) {
        out[o++] = mark;
        for (int k = 1; k < n; ++k) out[o++] = sig[k];
    }
    out[o++] = 'E';
    if (exp10 < 0) out[o++] = '-';
    char ebuf[8];
    const auto er = std::to_chars(ebuf, ebuf + sizeof ebuf, std::abs(exp10));
    for (int k = static_cast<int>(er.ptr - ebuf); k < digits; ++k) out[o++] = '0';
    for (const char* q = ebuf; q < er.ptr; ++q) out[o++] = *q;
    return std::string(out, static_cast<std::size_t>(o));
}

PrintDialogHook& printDialogHook() {
    static PrintDialogHook hook;
    return hook;
}

bool runPrintDialog(QPrinter& printer, QWidget* parent) {
    if (const PrintDialogHook& hook = printDialogHook()) return hook(printer);
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

std::string myfloattext(double x, int precision, int digits, int decimalsep) {
    std::string s = formatGeneral(x, precision, digits, localeDecimalSeparator());
    if (decimalsep == 1)
        std::replace(s.begin(), s.end(), ',', '.');
    else if (decimalsep == 2)
        std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

QString myfloat(double x, int precision, int digits, int decimalsep) {
    const std::string s = myfloattext(x, precision, digits, decimalsep);
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

QString TmainForm::myfloat(double x, int precision, int digits) const {
    return stelk::myfloat(x, precision, digits, decimalsep);
}

QString gridtotext(const QAbstractItemModel* grid) {
    QString out;
    if (!grid) return out;
    const int rows = grid->rowCount(), cols = grid->columnCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            out += grid->data(grid->index(r, c), Qt::DisplayRole).toString();
            out += c == cols - 1 ? QStringLiteral("\r\n") : QStringLiteral("\t");
        }
    return out;
}

std::string gridtotext(const TSheet& sheet) {
    std::string out;
    const int rows = sheet.rowCount(), cols = sheet.colCount();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            out += sheet.cell(c, r);
            out += c == cols - 1 ? "\r\n" : "\t";
        }
    return out;
}

QString htmltotext(const QString& text) {
    QString out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar ch = text[i];
        if (ch != u'<') {
            out += ch;
            ++i;
            continue;
        }
        // The character after "<" belongs to the tag whatever it is, so
        // "<>" does not close it. A tag that is never closed is dropped.
        if (i + 1 >= n) break;
        const qsizetype close = text.indexOf(u'>', i + 2);
        if (close < 0) break;
        const QStringView tag = QStringView(text).mid(i, close - i + 1);
        if (tag == u"<br>")
            out += QStringLiteral("\r\n");
        else if (tag.startsWith(u"<ind"))
            out += u'\t';
        i = close + 1;
    }
    out.replace(QStringLiteral("&lt;"), QStringLiteral("<"), Qt::CaseInsensitive);
    return out;
}

QRectF printPictureRect(const QSizeF& page, const QSizeF& picture) {
    const double W = page.width(), H = page.height();
    const double w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) return QRectF(0.2 * W, 0.2 * H, 0.6 * W, 0);
    // 60 % of the page width, unless the picture is so tall that it would
    // run off the page: then it is shrunk to end at 80 % of the height.
    const double scale = std::min(0.6 * W / w, 0.6 * H / h);
    return QRectF(0.2 * W, 0.2 * H, w * scale, h * scale);
}

PrintDialogHook setPrintDialogHook(PrintDialogHook hook) {
    PrintDialogHook old = std::move(printDialogHook());
    printDialogHook() = std::move(hook);
    return old;
}

void TmainForm::printform(QWidget* layout) {
    if (!layout) return;
    // A 3D view or a graph of many objects shows its last picture while the
    // new one is painted; the page shows the scene as it is, which may take
    // seconds to paint: Stop prints nothing.
    QPixmap picture;
    if (!runwithprogress(this, QStringLiteral("Printing"), [&] {
            grpaintbox::finishpictures(layout);
            picture = TViewport3D::grabnow(layout);
        }))
        return;
    QPrinter printer(QPrinter::HighResolution);
    if (!runPrintDialog(printer, this)) return;
    QPainter painter;
    try {
        printer.setResolution(1200);
        if (!painter.begin(&printer)) throw StelkError("The printer could not start the document");
        const QSizeF page = printer.pageRect(QPrinter::DevicePixel).size();
        painter.setOpacity(1.0);
        painter.drawPixmap(printPictureRect(page, picture.size()), picture, QRectF(picture.rect()));
        if (!painter.end()) throw StelkError("The printer could not finish the document");
    } catch (...) {
        printer.abort();
        if (painter.isActive()) painter.end();
        throw;
    }
}

}  // namespace stelk
