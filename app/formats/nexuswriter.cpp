#include "app/formats/nexuswriter.h"

#include <algorithm>

#include "app/formats/exchange.h"
#include "app/formats/nexus.h"

namespace stelk::formats {

std::string nexusWord(const std::string& name) {
    if (name.empty()) return "?";
    if (name.find_first_of(" \t()[]{}/\\,;:=*'\"`<>^") == std::string::npos) return name;
    std::string out = "'";
    for (char c : name) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string nexusFileText(const TSheet& sheet, int maxrow, int maxcol, const std::vector<treeP>& trees) {
    TLineWriter w;
    w.line("#NEXUS");
    w.line("begin data;");
    // An empty sheet has no taxa and no characters, not negative counts.
    w.line("  dimensions ntax=" + std::to_string(std::max(maxrow - 2, 0)) + " nchar=" +
           std::to_string(std::max(maxcol - 3, 0)) + ";");
    w.line("  format missing=?;");
    w.line("  matrix");
    TCellProgress progress(static_cast<double>(maxrow - 2) * (maxcol - 3));
    for (int r = 3; r <= maxrow; ++r) {
        progress.add(maxcol - 3);
        std::string l = nexusWord(sheet.cell(3, r)) + "\t ";
        for (int c = 4; c <= maxcol; ++c) {
            const std::string& t = sheet.cell(c, r);
            l += t.empty() ? std::string("?") : t;
            if (c % 5 == 0 || t.size() > 1) l += ' ';
        }
        w.line(l);
    }
    w.line(";");
    bool anyTree = false;
    for (const treeP& t : trees) anyTree = anyTree || (t && t->root);
    if (anyTree) {
        w.line("endblock;");
        w.line("begin trees;");
        w.line("  translate");
        for (int r = 3; r <= maxrow; ++r)
            w.line("    " + std::to_string(r - 2) + " " + nexusWord(sheet.cell(3, r)) + (r < maxrow ? "," : ""));
        w.line();
        w.line("    ;");
        int n = 0;
        for (const treeP& t : trees) {
            if (!t || !t->root) continue;
            w.line("utree STELK_" + std::to_string(++n) + "=");
            std::string tree;
            writenexusnode(sheet, tree, t->root, false);
            w.line(tree + ";");
        }
        w.line();
    }
    w.line("end;");
    return w.text();
}

}  // namespace stelk::formats
