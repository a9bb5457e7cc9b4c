#include "graph/grexport.h"

#include <QFileInfo>
#include <QSaveFile>

#include "graph/grrender.h"
#include "platform/dialogs.h"

namespace stelk {

bool exportgraphfile(grcontext& g, const QString& filename, graphfiletype type) {
    grtextfile& target = type == graphfiletype::Svg ? g.svgfile : g.pdffile;
    bool& flag = type == graphfiletype::Svg ? g.svg : g.pdf;
    target.clear();
    flag = true;
    bool drawn = false;
    try {
        drawn = drawgraph(g);
    } catch (...) {
        flag = false;
        target.clear();
        throw;
    }
    flag = false;
    QByteArray bytes = target.bytes();
    target.clear();
    if (!drawn) {
        showError(QStringLiteral("The graph cannot be saved: its range is empty or reversed, or its margins are wider "
                                 "than the graph."));
        return false;
    }
    QSaveFile file(filename);
    if (!file.open(QIODevice::WriteOnly)) {
        showError(QStringLiteral("Cannot create file \"%1\". %2").arg(QFileInfo(filename).absoluteFilePath(), file.errorString()));
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        showError(QStringLiteral("Cannot write file \"%1\". %2").arg(QFileInfo(filename).absoluteFilePath(), file.errorString()));
        return false;
    }
    return true;
}

}  // namespace stelk
