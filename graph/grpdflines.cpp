#include "graph/grpdflines.h"

namespace stelk {

void pdfline(grcontext& g, const QString& line) {
    const qint64 before = g.pdffile.size();
    g.pdffile.writeline(line);
    g.pdfw.offset += g.pdffile.size() - before;
}

void pdfbytesline(grcontext& g, const QByteArray& bytes) {
    const qint64 before = g.pdffile.size();
    g.pdffile.appendline(bytes);
    g.pdfw.offset += g.pdffile.size() - before;
}

}  // namespace stelk
