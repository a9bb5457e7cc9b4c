// The lines of a graph's PDF document (grfiles.h), written with the byte
// offsets its cross-reference table counts: the document's objects and the
// embedded fonts' programs (grpdffont.h) alike.
#pragma once

#include <QByteArray>
#include <QString>

#include "graph/grcontext.h"

namespace stelk {

// Writes a line to the PDF target and advances the byte offset.
void pdfline(grcontext& g, const QString& line);
// Writes bytes already encoded (a binary stream) and CR LF, likewise.
void pdfbytesline(grcontext& g, const QByteArray& bytes);

}  // namespace stelk
