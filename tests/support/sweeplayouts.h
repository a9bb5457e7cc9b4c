// Small tables that fit each command of the menu: what its window reads,
// as a user would lay it out on the sheet. Most windows take a block of
// numbers (the generic layout); those that need more (series, points,
// landmarks, outlines, taxa by sections, sequences, trees, answers to their
// questions) have a layout of their own, keyed by the commands' captions.
// The hostile-input sweep injects its faults into these tables; the layout
// walk opens every window on them.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "analyses/ordination/cabfacCompute.h"
#include "app/formats/cabfacfile.h"
#include "app/formats/nexus.h"
#include "app/mainUnit.h"
#include "support/commandrun.h"

namespace stelk::test::sheets {

// Which cells a case selects: the block of its columns (the usual way), its
// first row alone, or its columns picked whole by their headers.
enum class Tselect { Block, FirstRow, WholeColumns };

// What a command's window reads. Most windows take a block of numbers (the
// generic layout below); those that need more say so here, keyed by the
// commands' captions.
struct Tlayout {
    std::vector<const char*> captions = {};
    std::vector<Tcolumnspec> columns = {};
    Tselect select = Tselect::Block;
    // Numeric columns of the large table: 0 keeps the layout's own count;
    // tables whose columns are variables, landmarks or taxa grow to about 200.
    int largecols = 0;
    // Typed into the input dialogs the command asks, in order (the rest get
    // their default value).
    std::vector<const char*> answers = {};
    // Typed into the window's one-line boxes (object name, text) before its
    // Compute button is pressed.
    std::vector<std::pair<const char*, const char*>> typed = {};
    // Lists the window computes on (object names): every item is chosen in
    // turn on the small sheets.
    std::vector<const char*> walk = {};
    // What the window reads besides the sheet (a tree collection), or a step
    // the command works on (a change to undo, cells on the clipboard).
    void (*prepare)(TmainForm&) = nullptr;
    // The file the command's open-file dialog gets (other commands' open
    // and save dialogs are cancelled, so that nothing is read or written).
    const char* (*openfile)() = nullptr;
};

// Deterministic numbers of a layout: value i of column j, from a fixed hash.
inline double jitter(int i, int j) { return ((i * 131 + j * 71 + 17) % 97) / 97.0 - 0.5; }

inline std::string fixed(double v, int decimals = 3) { return QString::number(v, 'f', decimals).toStdString(); }

inline std::vector<std::string> cellsof(int n, const std::function<std::string(int)>& f) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(f(i));
    return out;
}

inline Tcolumnspec num(const std::string& name, std::vector<std::string> cells) { return {"-", name, std::move(cells)}; }
inline Tcolumnspec group(const std::string& name, std::vector<std::string> cells) { return {"Group", name, std::move(cells)}; }

// A series of n values with a cycle and noise, all positive.
inline Tcolumnspec series(const std::string& name, int n, int seed = 0) {
    return num(name, cellsof(n, [seed](int i) { return fixed(10 + 4 * std::sin(0.8 * i + seed) + 2 * jitter(i, seed), 2); }));
}

// Specimens in rows, each with k points of dim coordinates around a regular
// polygon (or polyhedron-like spiral in 3D), with a size first when asked.
inline std::vector<Tcolumnspec> specimens(int rows, int k, int dim, bool size) {
    std::vector<Tcolumnspec> out;
    if (size) out.push_back(num("size", cellsof(rows, [](int i) { return fixed(8 + 5 * (jitter(i, 3) + 0.5), 2); })));
    for (int p = 0; p < k; ++p)
        for (int d = 0; d < dim; ++d) {
            const std::string name = std::string(1, "xyz"[d]) + std::to_string(p + 1);
            out.push_back(num(name, cellsof(rows, [=](int i) {
                const double a = 2 * M_PI * p / k;
                const double base = d == 0 ? 4 * std::cos(a) : d == 1 ? 3 * std::sin(a) : 0.5 * p;
                return fixed(base + 0.3 * jitter(i, p * 3 + d));
            })));
        }
    return out;
}

inline std::vector<Tcolumnspec> withgroups(std::vector<Tcolumnspec> groups, const std::vector<Tcolumnspec>& data) {
    groups.insert(groups.end(), data.begin(), data.end());
    return groups;
}

// Measurements of a few samples: positive, some whole, some not, unequal
// spreads, so that counts, tests, fits and ordinations all have something
// to work on.
inline const std::vector<Tcolumnspec> generic = {
    {"-", "a", {"12", "7", "3", "9", "15", "4", "8", "11", "6", "10"}},
    {"-", "b", {"4.5", "3.1", "5.2", "4.8", "6.0", "5.5", "3.9", "4.2", "5.1", "4.4"}},
    {"-", "c", {"10", "12", "9", "15", "11", "14", "13", "8", "16", "7"}},
    {"-", "d", {"0.3", "1.7", "2.2", "0.9", "1.4", "2.8", "0.5", "1.1", "2.0", "0.7"}},
};
inline const std::vector<Tcolumnspec> threecols = {generic[0], generic[1], generic[2]};
inline const std::vector<Tcolumnspec> counts2 = {generic[0], generic[2]};

inline const std::vector<Tcolumnspec> xy = {
    num("x", cellsof(16, [](int i) { return std::to_string(i + 1); })),
    num("y", cellsof(16, [](int i) { return fixed(2 + 0.5 * (i + 1) + jitter(i, 1), 2); })),
};
inline const std::vector<Tcolumnspec> points = {
    num("x", cellsof(20, [](int i) { return fixed(10 * (jitter(i, 5) + 0.5), 2); })),
    num("y", cellsof(20, [](int i) { return fixed(10 * (jitter(i, 9) + 0.5), 2); })),
};
inline const std::vector<Tcolumnspec> pointsz = {points[0], points[1], series("z", 20, 2)};

inline const std::vector<Tcolumnspec> grouped = withgroups(
    {group("g", {"A", "A", "A", "A", "A", "B", "B", "B", "B", "B"})}, threecols);

inline const std::vector<Tcolumnspec> sequences = [] {
    std::vector<Tcolumnspec> out;
    const char* rows[] = {"ACGTTAGCAATC", "ACGTTAGCGATC", "ACCTTAGCAATG", "TCGTAAGCAATC", "ACGATAGGAATC", "ACGTTTGCAACC"};
    for (int site = 0; site < 12; ++site)
        out.push_back(num("s" + std::to_string(site + 1), cellsof(6, [&](int i) { return std::string(1, rows[i][site]); })));
    return out;
}();

// Eight taxa by six characters of states 0 to 2.
inline const std::vector<Tcolumnspec> characters = [] {
    std::vector<Tcolumnspec> out;
    for (int c = 0; c < 6; ++c)
        out.push_back(num("c" + std::to_string(c + 1), cellsof(8, [c](int i) { return std::to_string((i * (c + 2) + c) % 3); })));
    return out;
}();

// Trees of the collection for the tree windows: leaves are the data rows.
inline void collecttrees(TmainForm& form) {
    const std::string text =
        "#NEXUS\nbegin trees;\ntree t1 = (((1:1,2:1):2,((3:1,4:2):1,(5:1,(6:1,7:1):1):2):1):1,((8:1,9:2):1,10:3):1);\nend;\n";
    TSheet sheet;
    formats::TDocumentParts parts;
    formats::TReadReport report;
    const int err = formats::ReadNexusFile(text, sheet, parts, report);
    form.mainForest.clear();
    for (treeP& t : parts.trees) form.mainForest.push_back(t);
    EXPECT_EQ(form.mainForest.size(), 1u) << "the layout's tree was not read: " << err;
}

inline void logtransform(TmainForm& form) { form.MenuItemLogtransClick(); }
inline void logtransformundone(TmainForm& form) {
    form.MenuItemLogtransClick();
    form.MenuItemUndoClick();
}
inline void copycells(TmainForm& form) { form.MenuItemCopyClick(); }

// Twelve samples of five taxa along a gradient, and the transfer function
// that the CABFAC factor analysis saves for them with the gradient as the
// environmental variable; the reconstruction reads both.
inline const std::vector<Tcolumnspec> cabfactaxa = [] {
    std::vector<Tcolumnspec> out;
    for (int t = 0; t < 5; ++t)
        out.push_back(num("t" + std::to_string(t + 1), cellsof(12, [t](int i) {
            const double centre = 2.5 * t;
            return fixed(std::max(0.0, 12 - 1.2 * (i - centre) * (i - centre) + 3 * jitter(i, t)), 1);
        })));
    return out;
}();

inline const char* cabfacfile() {
    static QTemporaryDir dir;
    static const std::string path = [] {
        TarrayDD m(13, 7);
        for (int i = 1; i <= 12; ++i) {
            m[i][1] = 10 + i + jitter(i, 9);
            for (int t = 1; t <= 5; ++t) m[i][t + 1] = std::stod(cabfactaxa[static_cast<std::size_t>(t - 1)].cells[static_cast<std::size_t>(i - 1)]);
        }
        const CabfacData d = cabfacprepare(m, 12, 6, true);
        const CabfacEigen e = cabfacdecompose(d.abund, d.M, d.N, true);
        const std::string text = formats::cabfactransfertext(cabfactransfer(d, e, cabfacmodel(d, e, 2, true)), '.');
        QFile f(dir.filePath("transfer.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.data(), static_cast<qint64>(text.size()));
        return f.fileName().toStdString();
    }();
    return path.c_str();
}

// A table of names and numbers as a user keeps it in a text file, which
// File > Open hands to the text import.
inline const char* tablefile() {
    static QTemporaryDir dir;
    static const std::string path = [] {
        QFile f(dir.filePath("table.txt"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\tlength\twidth\r\nA1\t12.5\t3.1\r\nA2\t14.0\t3.4\r\nB1\t9.8\t2.7\r\n");
        return f.fileName().toStdString();
    }();
    return path.c_str();
}

inline const Tlayout layouts[] = {
    {.captions = {"Open ..."}, .columns = generic, .openfile = tablefile},
    {{"Mixture analysis", "Multitaper", "FIR filter", "Walsh transform", "Runs test", "Mann-Kendall trend test", "ARMA",
      "Outlier tests", "Simple smoothers", "One-sample tests (t, Wilcoxon, single-case)", "Evolutive Fourier",
      "Wavelet transform", "Autoassociation", "Simple periodogram", "REDFIT", "Remove trend", "Autocorrelation"},
     {series("x", 32)}},
    {{"Quadrat counts"}, {num("n", cellsof(24, [](int i) { return std::to_string((i * 7 + 3) % 6); }))}},
    {{"Point events", "Point events spectrum"},
     {num("t", cellsof(30, [](int i) { return fixed(i * 1.7 + 0.8 * jitter(i, 4), 2); }))}},
    {{"Markov chain"}, {num("state", cellsof(30, [](int i) { return std::to_string(1 + (i * 5 + i / 3) % 3); }))}},
    {{"Circular, one sample"}, {num("angle", cellsof(20, [](int i) { return fixed(40 + 60 * jitter(i, 2) + 5 * i, 1); }))}},
    {{"Circular, two samples", "Circular correlation"},
     {num("a", cellsof(16, [](int i) { return fixed(40 + 60 * jitter(i, 2) + 5 * i, 1); })),
      num("b", cellsof(16, [](int i) { return fixed(120 + 50 * jitter(i, 6) + 3 * i, 1); }))}},
    {{"Spherical, one sample"},
     {num("dip", cellsof(16, [](int i) { return fixed(30 + 20 * jitter(i, 2), 1); })),
      num("azimuth", cellsof(16, [](int i) { return fixed(100 + 60 * jitter(i, 7), 1); }))}},
    {{"Date/time conversion"}, {num("day", cellsof(12, [](int i) { return "2021/" + std::to_string(1 + i) + "/" + std::to_string(3 + 2 * i); }))}},
    {{"Abundance distribution"}, {num("n", cellsof(25, [](int i) { return std::to_string(1 + static_cast<int>(300 * std::pow(0.75, i))); }))}},
    {{"Fit spiral", "Nonlinear fit", "Sum-of-sinusoids", "LOESS smoothing", "Polynomial", "Generalized Linear Model",
      "Cross correlation", "Two-sample paired tests", "Mosaic plot"},
     xy},
    {{"Wavelets for unequal spacing"},
     {num("t", cellsof(40, [](int i) { return fixed(i * 1.3 + 0.5 * jitter(i, 8), 2); })), series("x", 40)}},
    {{"Two-sample tests (F, t, Mann-Wh, Kolm-Sm etc.)", "Diversity permutation test", "Diversity t test"}, counts2},
    {{"Minimal Spanning Tree", "Kernel density", "Point alignments", "Ripley's K", "Correlation length analysis",
      "Nearest neighbours", "Open Street Maps", "Map coordinate transformation"},
     points},
    {{"Spatial autocorrelation", "Gridding", "Bubble plot"}, pointsz},
    {{"Combine errors", "Propagate errors"},
     {num("value", cellsof(6, [](int i) { return fixed(10 + 3 * jitter(i, 1), 2); })),
      num("error", cellsof(6, [](int i) { return fixed(0.5 + 0.3 * (jitter(i, 4) + 0.5), 2); }))}},
    {{"Radiocarbon calibration"},
     {num("age", {"3120", "2890", "4410", "1850"}), num("sigma", {"30", "45", "25", "60"})}},
    {{"Multiple proportion CIs"},
     {num("p", {"0.12", "0.35", "0.5", "0.81"}), num("N", {"50", "40", "120", "33"})}},
    {{"Mantel-Cochran-Haenszel test"}, {num("a", {"10", "4", "8", "3"}), num("b", {"5", "12", "6", "9"})}},
    {{"Risk/odds"}, {num("exposed", {"12", "7"}), num("unexposed", {"5", "15"})}},
    {.captions = {"Discriminant analysis (LDA)", "One-way ANOSIM", "One-way PERMANOVA", "Box's M for equal var-covar", "MANOVA",
      "SIMPER", "Indicator species", "Multivariate dispersion", "Mantel test", "Paired Hotelling",
      "Stack grouped rows into columns"},
     .columns = grouped, .largecols = 200},
    {.captions = {"K-nearest neighbors", "Naive Bayes"},
     .columns = withgroups({group("g", {"A", "A", "A", "A", "?", "B", "B", "B", "B", "?"})}, threecols), .largecols = 200},
    {.captions = {"Two-way ANOSIM", "Two-way PERMANOVA"},
     .columns = withgroups({group("g1", {"A", "A", "A", "B", "B", "B", "A", "A", "A", "B", "B", "B"}),
                 group("g2", {"x", "x", "x", "x", "x", "x", "y", "y", "y", "y", "y", "y"})},
                {series("a", 12, 1), series("b", 12, 2), series("c", 12, 3)}),
     .largecols = 200},
    {.captions = {"Two-way ANOSIM without replication"},
     .columns = withgroups({group("g1", {"A", "A", "A", "B", "B", "B", "C", "C", "C"}),
                 group("g2", {"x", "y", "z", "x", "y", "z", "x", "y", "z"})},
                {series("a", 9, 1), series("b", 9, 2), series("c", 9, 3)}),
     .largecols = 200},
    {{"Two-way ANOVA"},
     withgroups({group("g1", {"A", "A", "A", "B", "B", "B", "A", "A", "A", "B", "B", "B"}),
                 group("g2", {"x", "x", "x", "x", "x", "x", "y", "y", "y", "y", "y", "y"})},
                {series("v", 12)})},
    {{"Two-way repeated measures ANOVA"},
     withgroups({group("A", cellsof(16, [](int i) { return i % 4 < 2 ? "a1" : "a2"; })),
                 group("B", cellsof(16, [](int i) { return i % 2 ? "b2" : "b1"; })),
                 group("subject", cellsof(16, [](int i) { return "s" + std::to_string(i / 4 + 1); }))},
                {series("v", 16)})},
    {{"Taxonomic distinctness"},
     withgroups({group("genus", {"G1", "G1", "G2", "G3", "G3", "G4", "G5", "G5"}),
                 group("family", {"F1", "F1", "F1", "F2", "F2", "F2", "F3", "F3"})},
                {num("s1", {"5", "3", "0", "8", "1", "2", "6", "4"}), num("s2", {"1", "0", "7", "2", "9", "3", "0", "5"})})},
    {.captions = {"Unitary Associations"},
     .columns = withgroups({group("section", {"S1", "S1", "S1", "S2", "S2", "S2", "S3", "S3", "S3"})},
                {num("t1", {"1", "1", "0", "1", "0", "0", "1", "1", "0"}), num("t2", {"1", "1", "1", "1", "1", "0", "0", "1", "1"}),
                 num("t3", {"0", "1", "1", "0", "1", "1", "0", "0", "1"}), num("t4", {"0", "0", "1", "0", "0", "1", "0", "0", "1"}),
                 num("t5", {"1", "0", "0", "1", "1", "0", "1", "0", "0"})}),
     .largecols = 200},
    {{"Survival analysis"},
     {num("time A", {"6", "6", "7", "9", "10", "11", "13", "16", "19", "22"}), num("event A", {"1", "0", "1", "1", "0", "1", "1", "0", "1", "1"}),
      num("time B", {"1", "2", "3", "4", "5", "8", "8", "11", "12", "15"}), num("event B", {"1", "1", "1", "0", "1", "1", "1", "0", "1", "1"})}},
    {{"Grain size analysis"},
     {num("mesh", {"0.063", "0.125", "0.25", "0.5", "1", "2"}), num("s1", {"5", "12", "30", "25", "10", "3"}),
      num("s2", {"2", "8", "20", "35", "22", "6"})}},
    {.captions = {"Modern Analog Technique", "Weighted average (WA)", "WA-PLS"},
     .columns = {num("env", {"12.5", "14.1", "9.8", "16.0", "11.2", "13.3", "10.4", "15.2", "", ""}), generic[0], generic[2],
      num("t3", {"3", "0", "8", "1", "5", "2", "7", "0", "4", "3"})},
     .largecols = 200},
    {.captions = {"Reconstruction from CABFAC"}, .columns = cabfactaxa, .openfile = cabfacfile},
    {.captions = {"Parsimony (cladistic)"},
     .columns = characters, .largecols = 200},
    {.captions = {"Genetic sequence stats"},
     .columns = sequences, .largecols = 200},
    {.captions = {"Phyl. indep. contrasts", "PGLS"},
     .columns = {series("x", 10, 1), series("y", 10, 2)}, .prepare = collecttrees},
    {.captions = {"View tree collection"},
     .columns = generic, .prepare = collecttrees},
    {.captions = {"Thin-plate splines", "Bookstein fitting (2D)", "2D PCA (relative warps)", "Procrustes (2D+3D)", "Transform (2D)",
      "2D Edit landmark lines/polygons"},
     .columns = specimens(12, 5, 2, false), .largecols = 200},
    {.captions = {"2D Linear regression, 1 indep.", "2D Common Allometric Component"},
     .columns = specimens(12, 5, 2, true), .largecols = 201},
    {.captions = {"3D PCA (relative warps)", "Edit landmark lines/polygons"},
     .columns = specimens(10, 5, 3, false), .largecols = 198},
    {.captions = {"3D Linear regression, 1 indep.", "Common Allometric Component"},
     .columns = specimens(20, 5, 3, true), .largecols = 199},
    {.captions = {"EFA coefficients", "EFA PCA", "EFA Common Allom. Component", "Hangle coefficients", "Eigenshapes"},
     .columns = specimens(8, 12, 2, false), .largecols = 200},
    {.captions = {"Similarity and distance indices"}, .columns = generic, .largecols = 200, .walk = {"corrCombo"}},
    {.captions = {"Counter ..."},
     .columns = generic, .select = Tselect::FirstRow},
    {.captions = {"Remove"},
     .columns = generic, .select = Tselect::WholeColumns},
    {.captions = {"Insert more rows ..."},
     .columns = generic, .answers = {"3"}},
    {.captions = {"Insert more columns ..."},
     .columns = generic, .answers = {"2"}},
    {.captions = {"Fill ..."},
     .columns = generic, .answers = {"1.5"}},
    {.captions = {"Grouped columns to multivar ..."},
     .columns = generic, .answers = {"2"}},
    {.captions = {"Grouped rows to multivar ..."},
     .columns = generic, .answers = {"2"}},
    {.captions = {"Partial Least Squares (PLS)", "Canonical correspondence (CCA)", "Redundancy Analysis (RDA)",
      "Multivariate multiple (m indep., n dep.)"},
     .columns = generic, .largecols = 200, .answers = {"2"}},
    {.captions = {"Evaluate expression"},
     .columns = generic, .typed = {{"Edit1", "%a*2-%c/%d+x"}}},
    {.captions = {"Undo"},
     .columns = generic, .prepare = logtransform},
    {.captions = {"Redo"},
     .columns = generic, .prepare = logtransformundone},
    {.captions = {"Paste"},
     .columns = generic, .prepare = copycells},
};

// The generic layout is a table of variables: the large case is the full
// random 2,000 x 200 table.
inline const Tlayout genericlayout{.captions = {}, .columns = generic, .largecols = 200};

inline const Tlayout& layoutof(const char* caption) {
    for (const Tlayout& l : layouts)
        for (const char* c : l.captions)
            if (std::strcmp(c, caption) == 0) return l;
    return genericlayout;
}

// Writes the columns and selects them as the layout asks.
inline void fillsheet(TmainForm& form, const std::vector<Tcolumnspec>& cols, Tselect select) {
    writecolumns(form, cols);
    TSheet& s = form.currentSheet();
    const int right = 3 + static_cast<int>(cols.size());
    if (select == Tselect::WholeColumns) {
        TSelection sel;
        sel.mode = TSelectionMode::Columns;
        for (int c = 4; c <= right; ++c) sel.cols.insert(c);
        s.setSelection(sel);
    } else if (select == Tselect::FirstRow) {
        s.selectRange(4, 3, right, 3);
    }
}

}  // namespace stelk::test::sheets
