// The basket file: the graphs of the graphics basket as typed values
// (grvaluestream.h): the number of graphs, then per graph its name, its
// thumbnail as a PNG block (a byte count and the bytes), its objects and
// its settings. No header, no signature, no end marker. When a graph has a
// logarithmic axis, a section follows the graphs: the text "Log axes", the
// number of graphs, and per graph two Booleans, log x and log y. A file
// without the section (all from before it) loads on linear axes.
//
// Reading trusts nothing in the file: a negative count, a count larger
// than the bytes left or an object kind beyond the last one stops the
// reading with "Invalid property value", like a value of the wrong type.
// A picture block of an object (its flag set; no writer sets it) is read
// and skipped.
#pragma once

#include <QByteArray>
#include <memory>
#include <vector>

#include "graph/grcontext.h"

namespace stelk {

struct graphdeleter {
    void operator()(grcontext* g) const { freegraph(g); }
};
using grcontextU = std::unique_ptr<grcontext, graphdeleter>;

QByteArray writebasketfile(const std::vector<const grcontext*>& graphs);
// Appends the graphs of the file to `out` in file order. On an error the
// graphs read completely stay in `out`, the one being read is dropped and
// Tstreamerror is thrown (also for a thumbnail that cannot be decoded, or
// a damaged log-axes section). Other bytes after the graphs are ignored.
void readbasketfile(const QByteArray& bytes, std::vector<grcontextU>& out);

}  // namespace stelk
