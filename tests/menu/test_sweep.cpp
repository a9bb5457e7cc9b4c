// The hostile-input sweep: every enabled command of the menu runs from its
// menu row, through its window's ordinary Compute path, on sheets that a
// user could make by mistake: an empty selection, one row, text in numeric
// cells, a column of missing values, a constant column, values of +-1e308,
// values near the smallest double, and a random table of 2,000 rows and 200
// columns. A window whose data need a layout of their own (landmarks,
// outlines, taxa by sections, sequences, trees) gets a small valid sheet of
// that layout, and the same faults are injected into it.
//
// A case fails on a crash (the process dies and names the case), on a
// computation that neither ends nor stops at its limit, on a modal window
// that would block, on a number that is not finite or a bare library text
// in what the window shows or says, on a wrong reason (values out of range
// named on a sheet that holds none, no spread named for values that differ
// or for a column without values), on anything said after a refusal of the
// values, and on a number box the layout does not answer (the command would
// end there unseen). A computation that runs into the limit is
// stopped as the user stops it, and must then end promptly.
//
// The longest pause of the event loop is printed for every command; it is
// not asserted, as timings on a shared machine are noisy.
//
// A new window is covered by the sweep as soon as its menu row has a
// function; when its data need a layout of their own, add that layout to
// `layouts` below.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unistd.h>

#include "analyses/ordination/cabfacCompute.h"
#include "app/formats/cabfacfile.h"
#include "app/formats/nexus.h"
#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "forms/mixeddistForm.h"
#include "forms/valuerange.h"
#include "menu/mainMenu.h"
#include "menu/menuTable.h"
#include "platform/errortext.h"
#include "platform/eventloop.h"
#include "support/commandrun.h"
#include "support/modalwatch.h"
#include "support/resulttext.h"
#include "support/testdialogs.h"

using namespace stelk;
using stelk::test::dialogs;
using stelk::test::ModalWatch;
using stelk::test::Tcolumnspec;

namespace {

// ---------------------------------------------------------------------------
// The sheets

enum class Tkind { Valid, Empty, OneRow, Text, MissingColumn, ConstantColumn, Huge, Tiny, Large };

constexpr Tkind allkinds[] = {Tkind::Valid,          Tkind::Empty, Tkind::OneRow, Tkind::Text, Tkind::MissingColumn,
                              Tkind::ConstantColumn, Tkind::Huge,  Tkind::Tiny,   Tkind::Large};

const char* kindname(Tkind k) {
    switch (k) {
        case Tkind::Valid: return "valid";
        case Tkind::Empty: return "empty";
        case Tkind::OneRow: return "one row";
        case Tkind::Text: return "text";
        case Tkind::MissingColumn: return "missing column";
        case Tkind::ConstantColumn: return "constant column";
        case Tkind::Huge: return "1e308";
        case Tkind::Tiny: return "5e-324";
        case Tkind::Large: return "2000x200";
    }
    return "";
}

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
double jitter(int i, int j) { return ((i * 131 + j * 71 + 17) % 97) / 97.0 - 0.5; }

std::string fixed(double v, int decimals = 3) { return QString::number(v, 'f', decimals).toStdString(); }

std::vector<std::string> cellsof(int n, const std::function<std::string(int)>& f) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(f(i));
    return out;
}

Tcolumnspec num(const std::string& name, std::vector<std::string> cells) { return {"-", name, std::move(cells)}; }
Tcolumnspec group(const std::string& name, std::vector<std::string> cells) { return {"Group", name, std::move(cells)}; }

// A series of n values with a cycle and noise, all positive.
Tcolumnspec series(const std::string& name, int n, int seed = 0) {
    return num(name, cellsof(n, [seed](int i) { return fixed(10 + 4 * std::sin(0.8 * i + seed) + 2 * jitter(i, seed), 2); }));
}

// Specimens in rows, each with k points of dim coordinates around a regular
// polygon (or polyhedron-like spiral in 3D), with a size first when asked.
std::vector<Tcolumnspec> specimens(int rows, int k, int dim, bool size) {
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

std::vector<Tcolumnspec> withgroups(std::vector<Tcolumnspec> groups, const std::vector<Tcolumnspec>& data) {
    groups.insert(groups.end(), data.begin(), data.end());
    return groups;
}

// Measurements of a few samples: positive, some whole, some not, unequal
// spreads, so that counts, tests, fits and ordinations all have something
// to work on.
const std::vector<Tcolumnspec> generic = {
    {"-", "a", {"12", "7", "3", "9", "15", "4", "8", "11", "6", "10"}},
    {"-", "b", {"4.5", "3.1", "5.2", "4.8", "6.0", "5.5", "3.9", "4.2", "5.1", "4.4"}},
    {"-", "c", {"10", "12", "9", "15", "11", "14", "13", "8", "16", "7"}},
    {"-", "d", {"0.3", "1.7", "2.2", "0.9", "1.4", "2.8", "0.5", "1.1", "2.0", "0.7"}},
};
const std::vector<Tcolumnspec> threecols = {generic[0], generic[1], generic[2]};
const std::vector<Tcolumnspec> counts2 = {generic[0], generic[2]};

const std::vector<Tcolumnspec> xy = {
    num("x", cellsof(16, [](int i) { return std::to_string(i + 1); })),
    num("y", cellsof(16, [](int i) { return fixed(2 + 0.5 * (i + 1) + jitter(i, 1), 2); })),
};
const std::vector<Tcolumnspec> points = {
    num("x", cellsof(20, [](int i) { return fixed(10 * (jitter(i, 5) + 0.5), 2); })),
    num("y", cellsof(20, [](int i) { return fixed(10 * (jitter(i, 9) + 0.5), 2); })),
};
const std::vector<Tcolumnspec> pointsz = {points[0], points[1], series("z", 20, 2)};

const std::vector<Tcolumnspec> grouped = withgroups(
    {group("g", {"A", "A", "A", "A", "A", "B", "B", "B", "B", "B"})}, threecols);

const std::vector<Tcolumnspec> sequences = [] {
    std::vector<Tcolumnspec> out;
    const char* rows[] = {"ACGTTAGCAATC", "ACGTTAGCGATC", "ACCTTAGCAATG", "TCGTAAGCAATC", "ACGATAGGAATC", "ACGTTTGCAACC"};
    for (int site = 0; site < 12; ++site)
        out.push_back(num("s" + std::to_string(site + 1), cellsof(6, [&](int i) { return std::string(1, rows[i][site]); })));
    return out;
}();

// Eight taxa by six characters of states 0 to 2.
const std::vector<Tcolumnspec> characters = [] {
    std::vector<Tcolumnspec> out;
    for (int c = 0; c < 6; ++c)
        out.push_back(num("c" + std::to_string(c + 1), cellsof(8, [c](int i) { return std::to_string((i * (c + 2) + c) % 3); })));
    return out;
}();

// Trees of the collection for the tree windows: leaves are the data rows.
void collecttrees(TmainForm& form) {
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

void logtransform(TmainForm& form) { form.MenuItemLogtransClick(); }
void logtransformundone(TmainForm& form) {
    form.MenuItemLogtransClick();
    form.MenuItemUndoClick();
}
void copycells(TmainForm& form) { form.MenuItemCopyClick(); }

// Twelve samples of five taxa along a gradient, and the transfer function
// that the CABFAC factor analysis saves for them with the gradient as the
// environmental variable; the reconstruction reads both.
const std::vector<Tcolumnspec> cabfactaxa = [] {
    std::vector<Tcolumnspec> out;
    for (int t = 0; t < 5; ++t)
        out.push_back(num("t" + std::to_string(t + 1), cellsof(12, [t](int i) {
            const double centre = 2.5 * t;
            return fixed(std::max(0.0, 12 - 1.2 * (i - centre) * (i - centre) + 3 * jitter(i, t)), 1);
        })));
    return out;
}();

const char* cabfacfile() {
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

const Tlayout layouts[] = {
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
const Tlayout genericlayout{.captions = {}, .columns = generic, .largecols = 200};

const Tlayout& layoutof(const char* caption) {
    for (const Tlayout& l : layouts)
        for (const char* c : l.captions)
            if (std::strcmp(c, caption) == 0) return l;
    return genericlayout;
}

bool numeric(const Tcolumnspec& c) { return c.type != "Group" && c.type != "String"; }

std::string number(double v) { return QString::number(v, 'g', 17).toStdString(); }

// A cell's number, or NaN for a text that is not one.
double parsed(const std::string& s) {
    bool ok = false;
    const double v = QString::fromStdString(s).toDouble(&ok);
    return ok ? v : std::nan("");
}

// The random table's numbers, made once: whole numbers from 0 to 1000, so
// that windows for counts and for measurements both take them.
const std::vector<std::string>& randomcells() {
    static const std::vector<std::string> cells = [] {
        std::mt19937 gen(20240611u);
        std::uniform_int_distribution<int> pick(0, 1000);
        std::vector<std::string> out(2000 * 200);
        for (std::string& s : out) s = std::to_string(pick(gen));
        return out;
    }();
    return cells;
}

// The layout with the fault of kind k injected. Faults touch the numeric
// columns; group and text columns stay as a user would have them.
// largecols: the numeric columns of the large table (0: as many as the
// layout has).
std::vector<Tcolumnspec> hostile(const std::vector<Tcolumnspec>& base, Tkind k, int largecols = 0) {
    std::vector<Tcolumnspec> out = base;
    std::vector<Tcolumnspec*> nums;
    for (Tcolumnspec& c : out)
        if (numeric(c)) nums.push_back(&c);
    switch (k) {
        case Tkind::Valid: break;
        case Tkind::Empty:
            for (Tcolumnspec& c : out)
                for (std::string& s : c.cells) s.clear();
            break;
        case Tkind::OneRow:
            for (Tcolumnspec& c : out) c.cells.resize(std::min<std::size_t>(1, c.cells.size()));
            break;
        case Tkind::Text:
            for (std::size_t j = 0; j < nums.size(); ++j)
                for (std::size_t i = j % 3; i < nums[j]->cells.size(); i += 3) nums[j]->cells[i] = "abc";
            break;
        case Tkind::MissingColumn:
            if (!nums.empty())
                for (std::size_t i = 0; i < nums[0]->cells.size(); ++i) nums[0]->cells[i] = i % 2 ? "?" : "";
            break;
        case Tkind::ConstantColumn:
            if (!nums.empty())
                for (std::string& s : nums[0]->cells) s = nums[0]->cells.empty() ? s : nums[0]->cells[0];
            break;
        case Tkind::Huge:
            // One column swings between the ends of the doubles; in the next
            // every positive value is the largest, so that sums, squares and
            // distances overflow. Empty cells stay empty: they are part of a
            // layout (the samples to reconstruct, the rows to classify).
            if (!nums.empty())
                for (std::size_t i = 0; i < nums[0]->cells.size(); ++i)
                    if (!nums[0]->cells[i].empty()) nums[0]->cells[i] = i % 2 ? "-1e308" : "1e308";
            if (nums.size() > 1)
                for (std::string& s : nums[1]->cells)
                    if (parsed(s) > 0) s = "1e308";
            break;
        case Tkind::Tiny:
            // Denormal values: their squares, products and reciprocals
            // underflow to zero or overflow.
            if (!nums.empty())
                for (std::size_t i = 0; i < nums[0]->cells.size(); ++i)
                    if (!nums[0]->cells[i].empty()) nums[0]->cells[i] = number(i % 3 * 4.9406564584124654e-324);
            if (nums.size() > 1)
                for (std::string& s : nums[1]->cells)
                    if (const double v = parsed(s); std::isfinite(v)) s = number(v * 4.9406564584124654e-324);
            break;
        case Tkind::Large: {
            // 2,000 rows: the layout's group and text columns repeated down
            // the rows, random numbers in its numeric columns, whose count
            // grows to largecols where given.
            const std::vector<std::string>& cells = randomcells();
            std::vector<Tcolumnspec> big;
            std::size_t n = 0;
            auto random = [&](const std::string& name) {
                Tcolumnspec c{"-", name, {}};
                c.cells.assign(cells.begin() + static_cast<std::ptrdiff_t>(n), cells.begin() + static_cast<std::ptrdiff_t>(n + 2000));
                n = (n + 2000) % cells.size();
                return c;
            };
            for (const Tcolumnspec& c : base) {
                if (numeric(c)) {
                    big.push_back(random(c.name));
                    continue;
                }
                Tcolumnspec g = c;
                g.cells.resize(2000);
                for (std::size_t i = c.cells.size(); i < 2000 && !c.cells.empty(); ++i) g.cells[i] = c.cells[i % c.cells.size()];
                big.push_back(std::move(g));
            }
            for (std::size_t j = nums.size(); static_cast<int>(j) < largecols; ++j) big.push_back(random("v" + std::to_string(j + 1)));
            return big;
        }
    }
    return out;
}

// Writes the columns and selects them as the layout asks.
void fillsheet(TmainForm& form, const std::vector<Tcolumnspec>& cols, Tselect select) {
    stelk::test::writecolumns(form, cols);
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

// What the sweep's dialog layer answers in the case that runs: the texts it
// types into input dialogs, the file an open-file dialog gets, and the
// input dialogs it had no answer for.
struct Tcasedialogs {
    std::deque<QString> typed;
    const char* (*openfile)() = nullptr;
    QStringList unanswered;
} casedialogs;

// ---------------------------------------------------------------------------
// Watching a case

// What the process says when it dies or hangs: the case it was running.
char currentcase[512] = "";

extern "C" void onfatalsignal(int sig) {
    const char head[] = "\nSweep: fatal signal while running ";
    (void)!write(2, head, sizeof head - 1);
    (void)!write(2, currentcase, std::strlen(currentcase));
    (void)!write(2, "\n", 1);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Ends the process, naming the case, when a case runs past its hard limit:
// a computation on the interface thread that never lets the event loop run
// cannot be stopped from inside, and would otherwise hang the suite.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void arm(int ms) {
        std::lock_guard lock(mutex_);
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        armed_ = true;
    }
    void disarm() {
        std::lock_guard lock(mutex_);
        armed_ = false;
    }

private:
    void watch() {
        std::unique_lock lock(mutex_);
        while (!quit_) {
            wake_.wait_for(lock, std::chrono::milliseconds(200));
            if (armed_ && std::chrono::steady_clock::now() > deadline_) {
                std::fprintf(stderr, "\nSweep: %s did not end or stop; the sweep gives up.\n", currentcase);
                std::fflush(stderr);
                std::_Exit(3);
            }
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    bool quit_ = false, armed_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::thread thread_;
};

// The longest time the event loop went without running a timer.
class GapMeter {
public:
    GapMeter() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, since_.restart()); });
    }
    void start() {
        longest_ = 0;
        since_.start();
        timer_.start();
    }
    qint64 stop() {
        timer_.stop();
        return longest_ = std::max(longest_, since_.elapsed());
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    qint64 longest_ = 0;
};

// The wrong reasons among the messages a case gave, in order, on a sheet of
// kind k; validsaid: what the command said on the valid sheet (nullptr: not
// compared).
// - Values beyond the range the windows compute with are the reason only
//   where the sheet holds such values, and a refusal of them is the whole
//   answer: a failure of what was never computed is no news to the user.
// - The values of the denormal sheet differ, and so do those of every
//   column of the missing-column sheet that has any: a message that they
//   have no spread, which the valid sheet did not give, names a wrong
//   reason (their spread is too small to compute with, or a column has no
//   values at all).
QStringList wrongreasons(Tkind k, const QStringList& said, const QStringList* validsaid) {
    static const QRegularExpression nospread(
        QStringLiteral("zero variance|no variance|zero standard deviation|all equal|are equal|no spread|no variation|"
                       "singular"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const bool extreme = k == Tkind::Huge || k == Tkind::Tiny;
    QString refusal;
    for (const QString& t : said) {
        const bool range = t == toolargetext || t == toosmalltext;
        if (range && !extreme) out << "names values out of range as the reason: " + t;
        if (!refusal.isEmpty() && t != refusal) out << "says \"" + t + "\" after refusing the values";
        if (range) refusal = t;
        if (validsaid && (k == Tkind::Tiny || k == Tkind::MissingColumn) && nospread.match(t).hasMatch() &&
            !validsaid->contains(t))
            out << "names no spread as the reason: " + t;
    }
    return out;
}

// Stops a window's computation the way the user stops it: its Stop button,
// or, for a computation that offers none, the program-wide request that the
// loops on the interface thread honour.
void pressstop(TanalysisForm* w) {
    if (w->stopButton && w->stopButton->isVisible() && w->stopButton->isEnabled())
        w->stopButton->click();
    else
        requeststop();
}

QSet<QWidget*> visibleWindows() {
    QSet<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.insert(w);
    return out;
}

std::vector<TanalysisForm*> busywindows() {
    std::vector<TanalysisForm*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TanalysisForm*>(w); f && f->processing) out.push_back(f);
    return out;
}

// The button that starts a window's computation, when it has one that is
// enabled: Compute, Go, or the Compute of a window that computes at once.
QPushButton* computebutton(QWidget* w) {
    for (const char* name : {"computeButton", "goButton", "tcomputeButton", "recomputeButton", "computeButton2"})
        if (auto* b = w->findChild<QPushButton*>(name); b && b->window() == w && b->isEnabled() && b->isVisible()) return b;
    return nullptr;
}

// Every cell of the sheet that a command may have written, checked.
QString faultinsheet(const TSheet& s) {
    for (int r = 0; r < s.rowCount(); ++r)
        for (int c = 0; c < s.colCount(); ++c) {
            const std::string& t = s.cell(c, r);
            if (std::none_of(t.begin(), t.end(), [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)); }))
                continue;
            const QString f = stelk::test::faultyText(QString::fromStdString(t));
            if (!f.isEmpty()) return QString("sheet cell %1,%2: %3").arg(c).arg(r).arg(f);
        }
    return QString();
}

// STELK_SWEEP_VERBOSE prints what every case showed and said.
const bool verbose = qEnvironmentVariableIsSet("STELK_SWEEP_VERBOSE");

// How long a computation may run before it is stopped, and how long it may
// take to end after Stop: far more than reaching its next progress point
// needs, also on two loaded cores, so that only a computation that ignores
// Stop fails here (how fast Stop takes effect is measured in the
// benchmarks).
constexpr int limitms = 4000;
constexpr int stopgracems = 30000;
// Past this the case is taken for hung.
constexpr int hardlimitms = limitms + stopgracems + 30000;

class Tsweep {
public:
    Tsweep() {
        form_.reset(new TmainForm);
        buildMainMenu(*form_);
        form_->show();
    }
    ~Tsweep() {
        withdrawstop();
        form_.reset();
    }

    // Runs the command on every kind of sheet; returns the longest pause of
    // the event loop and the kind of sheet that caused it.
    void runcommand(const TmenuRow& r) {
        qint64 worst = 0;
        const char* worstkind = "";
        // STELK_SWEEP_KINDS names the kinds of sheet to run ("valid|1e308"),
        // for looking at one fault.
        static const QStringList kinds = qEnvironmentVariable("STELK_SWEEP_KINDS").split('|', Qt::SkipEmptyParts);
        validsaid_.clear();
        for (Tkind k : allkinds) {
            if (!kinds.isEmpty() && !kinds.contains(kindname(k))) continue;
            const qint64 gap = runcase(r, k);
            if (gap > worst) {
                worst = gap;
                worstkind = kindname(k);
            }
        }
        std::printf("Sweep gap %6lld ms  %s (%s)\n", static_cast<long long>(worst), r.caption, worstkind);
        std::fflush(stdout);
    }

private:
    qint64 runcase(const TmenuRow& r, Tkind k) {
        std::snprintf(currentcase, sizeof currentcase, "\"%s\" on the %s sheet", r.caption, kindname(k));
        SCOPED_TRACE(currentcase);
        const Tlayout& layout = layoutof(r.caption);
        fillsheet(*form_, hostile(layout.columns, k, layout.largecols), layout.select);
        form_->mainForest.clear();
        if (layout.prepare) layout.prepare(*form_);
        dialogs().clear();
        casedialogs.typed.assign(layout.answers.begin(), layout.answers.end());
        casedialogs.openfile = layout.openfile;
        casedialogs.unanswered.clear();
        withdrawstop();
        const QSet<QWidget*> before = visibleWindows();
        QStringList thrown;
        // The program shows the text of an exception that escapes a command.
        auto guarded = [&thrown](const std::function<void()>& f) {
            try {
                f();
            } catch (const std::exception& e) {
                thrown << errortext(e);
            }
        };

        ModalWatch watch;
        watchdog_.arm(hardlimitms);
        QElapsedTimer clock;
        clock.start();
        bool stopped = false;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [&stopped] {
            stopped = true;
            const auto busy = busywindows();
            if (busy.empty()) requeststop();
            for (TanalysisForm* w : busy) pressstop(w);
        });
        limit.start(limitms);
        gaps_.start();

        guarded(r.run);
        QSet<QWidget*> opened = visibleWindows() - before;
        // A window that waits for its Compute button gets it pressed, as
        // the user would, after typing what the layout types.
        for (QWidget* w : opened) {
            for (const auto& [name, text] : layout.typed)
                if (auto* e = w->findChild<QLineEdit*>(name)) e->setText(text);
            if (QPushButton* b = computebutton(w); b && !stopped) guarded([b] { b->click(); });
        }
        waitbusy(clock, stopped, guarded);
        const qint64 gap = gaps_.stop();
        limit.stop();
        watchdog_.disarm();

        // Results are checked once the window has painted.
        guarded([] { QCoreApplication::processEvents(); });
        opened = visibleWindows() - before;
        check(k, opened, thrown, watch.blocked);
        if (k == Tkind::Valid) validsaid_ = dialogs().texts();

        // A window that computes on a choice gets every choice in turn, on
        // the small sheets; each result is checked as it is shown.
        if (k != Tkind::Large)
            for (const char* name : layout.walk)
                for (QWidget* w : opened)
                    if (auto* combo = w->findChild<QComboBox*>(name)) {
                        for (int i = 0; i < combo->count(); ++i) {
                            const QString choice = QString("%1 %2").arg(name, combo->itemText(i));
                            dialogs().clear();
                            thrown.clear();
                            clock.restart();
                            stopped = false;
                            limit.start(limitms);
                            watchdog_.arm(hardlimitms);
                            guarded([combo, i] { combo->setCurrentIndex(i); });
                            waitbusy(clock, stopped, guarded);
                            limit.stop();
                            watchdog_.disarm();
                            const std::string was = currentcase;
                            std::snprintf(currentcase, sizeof currentcase, "%s, %s", was.c_str(), choice.toUtf8().data());
                            check(k, {w}, thrown, watch.blocked, false);
                            std::snprintf(currentcase, sizeof currentcase, "%s", was.c_str());
                        }
                    }

        for (QWidget* w : opened) w->close();
        withdrawstop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gap;
    }

    // Waits for the computations to end. One that runs past the limit has
    // been stopped by then; it fails when it goes on past the grace time,
    // and is still waited for (up to the watchdog), as the next case must
    // not start beside it.
    template <class G>
    void waitbusy(const QElapsedTimer& clock, const bool& stopped, const G& guarded) {
        QElapsedTimer sincestop;
        bool late = false;
        while (!busywindows().empty()) {
            if (stopped && !sincestop.isValid()) sincestop.start();
            if (!late && sincestop.isValid() && sincestop.elapsed() > stopgracems) {
                ADD_FAILURE() << currentcase << ": still computing " << stopgracems << " ms after Stop ("
                              << clock.elapsed() << " ms in all)";
                late = true;
            }
            guarded([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); });
        }
    }

    // main: the case's own run (its messages are compared with those of
    // the valid sheet), not a choice walked afterwards.
    void check(Tkind k, const QSet<QWidget*>& opened, const QStringList& thrown, const QStringList& blocked,
               bool main = true) {
        EXPECT_TRUE(blocked.isEmpty()) << currentcase << ": a modal window would block: " << blocked.join(", ").toStdString();
        EXPECT_TRUE(casedialogs.unanswered.isEmpty())
            << currentcase << ": asks for a value the layout does not type: " << casedialogs.unanswered.join(", ").toStdString();
        for (const QString& w : wrongreasons(k, dialogs().texts(), main ? &validsaid_ : nullptr))
            ADD_FAILURE() << currentcase << ": " << w.toStdString();
        auto fault = [](const QString& where, const QString& text) {
            const QString f = stelk::test::faultyText(text);
            if (!f.isEmpty()) ADD_FAILURE() << currentcase << ": " << where.toStdString() << " shows " << f.toStdString();
            return !f.isEmpty();
        };
        for (const QString& t : thrown)
            if (!fault("an error", t) && t.isEmpty()) ADD_FAILURE() << currentcase << ": an error without a text";
        for (const QString& t : dialogs().texts()) fault("a message", t);
        for (QWidget* w : opened)
            for (const QString& t : stelk::test::shownTexts(w))
                if (fault(QString("window \"%1\"").arg(w->windowTitle()), t)) break;
        const QString s = faultinsheet(form_->currentSheet());
        if (!s.isEmpty()) ADD_FAILURE() << currentcase << ": " << s.toStdString();
        if (verbose) {
            QStringList said = dialogs().texts() + thrown;
            QStringList titles;
            for (QWidget* w : opened) titles << w->windowTitle();
            std::printf("Sweep case %s: windows [%s], messages [%s]\n", currentcase, titles.join(", ").toUtf8().data(),
                        said.join(" | ").left(300).toUtf8().data());
        }
    }

    std::unique_ptr<TmainForm> form_;
    Watchdog watchdog_;
    GapMeter gaps_;
    // What the command said on the valid sheet, which runs first.
    QStringList validsaid_;
};

// ---------------------------------------------------------------------------
// The shards: command i of the menu goes to shard i % shards, so that each
// CTest process gets a share of the slow families.

constexpr int shards = 16;


class HostileSweep : public ::testing::TestWithParam<int> {};

// The offscreen platform's notes on what it cannot do (raise a window,
// size hints) say nothing about the commands and would bury the findings.
QtMessageHandler loudplatform = nullptr;
void quietplatform(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.startsWith("This plugin does not support")) return;
    if (loudplatform) loudplatform(type, context, text);
}

TEST_P(HostileSweep, EveryCommandOnHostileSheets) {
    loudplatform = qInstallMessageHandler(quietplatform);
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL}) std::signal(sig, onfatalsignal);
    // File dialogs are cancelled, so that nothing is read or written, but
    // for the file a layout gives; input dialogs get what the layout types;
    // every other question gets its default answer; the mixed-distance
    // choice keeps its defaults.
    DialogHandler recorder = setDialogHandler({});
    setDialogHandler([recorder](const DialogRequest& q) {
        dialogs().requests.push_back(q);
        if (q.kind == DialogKind::OpenFile && casedialogs.openfile)
            return DialogAnswer{true, QString::fromUtf8(casedialogs.openfile()), QString()};
        if (q.kind == DialogKind::OpenFile || q.kind == DialogKind::SaveFile) return DialogAnswer{false, QString(), QString()};
        if (q.kind == DialogKind::Input && !casedialogs.typed.empty()) {
            const QString typed = casedialogs.typed.front();
            casedialogs.typed.pop_front();
            return DialogAnswer{true, typed, QString()};
        }
        // A number box without a default, left empty, ends the command
        // before it computes anything: the case would pass unseen.
        if (q.kind == DialogKind::Input && q.value.trimmed().isEmpty()) casedialogs.unanswered << q.text;
        return DialogAnswer{true, q.value, QString()};
    });
    const MixedDialogHook oldhook = setMixedDialogHook([](TmixeddistForm&) {});
    // Help pages are looked up in an empty folder: never on the network.
    QTemporaryDir manual;
    qputenv("STELK_MANUAL_URL", manual.path().toUtf8());

    // STELK_SWEEP_ONLY names commands (captions, separated by "|") to run
    // alone, for looking at one window's cases.
    const QStringList only = qEnvironmentVariable("STELK_SWEEP_ONLY").split('|', Qt::SkipEmptyParts);
    {
        Tsweep sweep;
        int i = 0;
        for (const TmenuRow& r : menuTable()) {
            const int index = i++;
            // Exit ends the program; its own test covers it.
            if (!r.command || !r.run || std::strcmp(r.caption, "Exit") == 0 || index % shards != GetParam()) continue;
            if (!only.isEmpty() && !only.contains(r.caption)) continue;
            sweep.runcommand(r);
        }
    }
    qunsetenv("STELK_MANUAL_URL");
    setMixedDialogHook(oldhook);
    setDialogHandler(recorder);
    qInstallMessageHandler(loudplatform);
}

INSTANTIATE_TEST_SUITE_P(Sweep, HostileSweep, ::testing::Range(0, shards));

TEST(HostileSweepSheets, EveryFaultChangesTheLayoutAsDescribed) {
    const std::vector<Tcolumnspec> base = {{"Group", "g", {"x", "y", "x"}}, {"-", "a", {"1", "-2", "3"}}, {"-", "b", {"4", "0", "-6"}}};
    struct Tcase {
        Tkind kind;
        std::vector<std::vector<std::string>> cells;  // g, a, b
    };
    const Tcase cases[] = {
        {Tkind::Valid, {{"x", "y", "x"}, {"1", "-2", "3"}, {"4", "0", "-6"}}},
        {Tkind::Empty, {{"", "", ""}, {"", "", ""}, {"", "", ""}}},
        {Tkind::OneRow, {{"x"}, {"1"}, {"4"}}},
        {Tkind::Text, {{"x", "y", "x"}, {"abc", "-2", "3"}, {"4", "abc", "-6"}}},
        {Tkind::MissingColumn, {{"x", "y", "x"}, {"", "?", ""}, {"4", "0", "-6"}}},
        {Tkind::ConstantColumn, {{"x", "y", "x"}, {"1", "1", "1"}, {"4", "0", "-6"}}},
        {Tkind::Huge, {{"x", "y", "x"}, {"1e308", "-1e308", "1e308"}, {"1e308", "0", "-6"}}},
        {Tkind::Tiny, {{"x", "y", "x"}, {"0", "4.9406564584124654e-324", "9.8813129168249309e-324"},
                       {"1.9762625833649862e-323", "0", "-2.9643938750474793e-323"}}},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(kindname(c.kind));
        const auto out = hostile(base, c.kind);
        ASSERT_EQ(out.size(), 3u);
        for (std::size_t j = 0; j < 3; ++j) EXPECT_EQ(out[j].cells, c.cells[j]) << out[j].name;
    }
    // Extreme values leave a layout's empty cells empty.
    using Tcells = std::vector<std::string>;
    const std::vector<Tcolumnspec> gaps = {{"-", "a", {"1", ""}}, {"-", "b", {"", "2"}}};
    EXPECT_EQ(hostile(gaps, Tkind::Huge)[0].cells, (Tcells{"1e308", ""}));
    EXPECT_EQ(hostile(gaps, Tkind::Huge)[1].cells, (Tcells{"", "1e308"}));
    EXPECT_EQ(hostile(gaps, Tkind::Tiny)[0].cells, (Tcells{"0", ""}));
    EXPECT_EQ(hostile(gaps, Tkind::Tiny)[1].cells, (Tcells{"", "9.8813129168249309e-324"}));
    const auto big = hostile(base, Tkind::Large, 199);
    ASSERT_EQ(big.size(), 200u);
    EXPECT_EQ(hostile(base, Tkind::Large).size(), 3u);
    EXPECT_EQ(big[0].type, "Group");
    EXPECT_EQ(big[0].cells[1999], "y");  // 1999 % 3 == 1
    for (const Tcolumnspec& c : big) EXPECT_EQ(c.cells.size(), 2000u);
    EXPECT_NE(big[1].cells, big[2].cells);
}

TEST(HostileSweepSheets, TheReasonCheckFindsWrongReasonsOnly) {
    const QString large = toolargetext, small = toosmalltext;
    struct Tcase {
        Tkind kind;
        QStringList said, validsaid;
        int wrong;
    };
    const Tcase cases[] = {
        {Tkind::Huge, {large}, {}, 0},
        {Tkind::Tiny, {small, small}, {}, 0},
        {Tkind::Huge, {"No downcore samples specified", large}, {}, 0},
        {Tkind::Valid, {large}, {}, 1},
        {Tkind::Large, {small}, {}, 1},
        {Tkind::Huge, {large, "Error in EFA"}, {}, 1},
        {Tkind::Tiny, {"Zero variance on X"}, {}, 1},
        {Tkind::MissingColumn, {"Sample contains all equal values (no variance)"}, {}, 1},
        {Tkind::Tiny, {"Singular covariance matrix"}, {}, 1},
        {Tkind::Tiny, {"All states are equal"}, {}, 1},
        {Tkind::Tiny, {"Zero variance on X"}, {"Zero variance on X"}, 0},
        {Tkind::ConstantColumn, {"Zero variance on X"}, {}, 0},
        {Tkind::Tiny, {"At least two rows required"}, {}, 0},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(kindname(c.kind) + (": " + c.said.join(" | ").toStdString()));
        EXPECT_EQ(wrongreasons(c.kind, c.said, &c.validsaid).size(), c.wrong);
    }
    // A choice walked after the case's run is not compared with the valid sheet.
    EXPECT_TRUE(wrongreasons(Tkind::Tiny, {"Zero variance on X"}, nullptr).isEmpty());
}

TEST(HostileSweepSheets, TheTextCheckFindsNonFiniteAndRawTextsOnly) {
    using stelk::test::faultyText;
    for (const char* bad : {"NAN", "-INF", "inf", "1.#INF", "-nan(ind)", "p = NaN", "Log l.hood: INF", "Error in betacf",
                            "Invalid value", "Error: Invalid value.", "std::bad_alloc", "vector::_M_range_check: __n", "basic_string::_M_create",
                            "Range check error: index 4 outside an array of length 3"})
        EXPECT_FALSE(faultyText(bad).isEmpty()) << bad;
    for (const char* good : {"1.5e-300", "-3.2E+12", "information", "infinite", "Mann-Whitney", "financial", "0",
                             "Invalid value \"ABC\" in row 2 column A", "Invalid value for mean 1", "Infinitely many solutions", "Inflection"})
        EXPECT_TRUE(faultyText(good).isEmpty()) << good;
}

}  // namespace
