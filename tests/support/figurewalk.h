// Every window of the menu that draws a graph, opened as a user opens it on
// realistic data (the shared fixtures of tests/data, README.md there), with
// each of its graphs visited tab by tab at the window's own size and at
// about 60 % of it. The figure test (tests/menu/test_figurewalk.cpp) checks
// every graph it meets; the gallery (tests/gallery) saves them as pictures.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/formats/nexus.h"
#include "app/formats/textimport.h"
#include "app/mainUnit.h"
#include "forms/analysisForm.h"
#include "forms/mixeddistForm.h"
#include "graph/grpaintbox.h"
#include "menu/menuTable.h"
#include "platform/dialogs.h"
#include "platform/viewport3d.h"
#include "support/commandrun.h"
#include "support/figurecheck.h"
#include "support/layoutcheck.h"
#include "support/sweeplayouts.h"
#include "support/testdialogs.h"
#include "support/waitidle.h"

namespace stelk::test {

// A table read from a fixture: named columns and named rows.
struct Tfigurefixture {
    std::vector<Tcolumnspec> columns;
    std::vector<std::string> rownames;
};

// Splits a CSV line of the fixtures (fields quoted or not, no commas inside).
inline std::vector<std::string> csvfields(const QString& line) {
    std::vector<std::string> out;
    for (QString f : line.split(QLatin1Char(','))) {
        f = f.trimmed();
        if (f.size() >= 2 && f.startsWith(QLatin1Char('"')) && f.endsWith(QLatin1Char('"'))) f = f.mid(1, f.size() - 2);
        out.push_back(f.toStdString());
    }
    return out;
}

// The fixture `name` from the folder: a header row, then one row per item;
// `named` tables take their first column as the row names; a column of
// words is a group column.
inline Tfigurefixture loadfixture(const QString& folder, const QString& name) {
    Tfigurefixture fx;
    // The landmark tables are those of the landmark regression's tests.
    const bool landmarks = name == QLatin1String("gorilla") || name == QLatin1String("macaque");
    QFile f(folder + QLatin1Char('/') + name + (landmarks ? QStringLiteral("_procrustes.csv") : QStringLiteral(".csv")));
    if (!f.open(QIODevice::ReadOnly)) return fx;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (name == QLatin1String("dune")) {
        // The meadow table is stored bare, as R writes vegan's dune; its
        // species codes and site numbers are vegan's names of it.
        static const char* const species[] = {
            "Achimill", "Agrostol", "Airaprae", "Alopgeni", "Anthodor", "Bellpere", "Bromhord", "Chenalbu",
            "Cirsarve", "Comapalu", "Eleopalu", "Elymrepe", "Empenigr", "Hyporadi", "Juncarti", "Juncbufo",
            "Lolipere", "Planlanc", "Poaprat",  "Poatriv",  "Ranuflam", "Rumeacet", "Sagiproc", "Salirepe",
            "Scorautu", "Trifprat", "Trifrepe", "Vicilath", "Bracruta", "Callcusp"};
        for (const char* s : species) fx.columns.push_back({"-", s, {}});
        for (const QString& line : lines) {
            const std::vector<std::string> v = csvfields(line);
            for (std::size_t j = 0; j < v.size() && j < fx.columns.size(); ++j) fx.columns[j].cells.push_back(v[j]);
            fx.rownames.push_back(std::to_string(fx.rownames.size() + 1));
        }
        return fx;
    }
    if (name == QLatin1String("gorilla") || name == QLatin1String("macaque")) {
        // Procrustes-fitted landmarks stored bare: each row a specimen's
        // centroid size ("Size"), then x1, y1, (z1,) x2, ...
        const bool gorilla = name == QLatin1String("gorilla");
        const std::size_t dims = gorilla ? 2 : 3;
        const std::size_t n = csvfields(lines.value(0)).size();
        fx.columns.push_back({"-", "Size", {}});
        for (std::size_t j = 0; j + 1 < n; ++j)
            fx.columns.push_back({"-", std::string(1, "xyz"[j % dims]) + std::to_string(j / dims + 1), {}});
        for (const QString& line : lines) {
            const std::vector<std::string> v = csvfields(line);
            for (std::size_t j = 0; j < v.size() && j < n; ++j) fx.columns[j].cells.push_back(v[j]);
            // Thirty female gorillas, then the males.
            const std::size_t i = fx.rownames.size();
            fx.rownames.push_back(gorilla ? (i < 30 ? "F" + std::to_string(i + 1) : "M" + std::to_string(i - 29))
                                          : std::to_string(i + 1));
        }
        return fx;
    }
    const std::vector<std::string> header = csvfields(lines.value(0));
    const bool named = name != QLatin1String("iris");
    for (std::size_t j = named ? 1 : 0; j < header.size(); ++j) fx.columns.push_back({"-", header[j], {}});
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> v = csvfields(lines[i]);
        if (named) fx.rownames.push_back(v.empty() ? std::string() : v[0]);
        for (std::size_t j = named ? 1 : 0, c = 0; j < v.size() && c < fx.columns.size(); ++j, ++c)
            fx.columns[c].cells.push_back(v[j]);
    }
    for (Tcolumnspec& c : fx.columns) {
        bool ok = false;
        QString::fromStdString(c.cells.empty() ? "0" : c.cells.front()).toDouble(&ok);
        if (!ok) c.type = "Group";
    }
    return fx;
}

// A table as a user opens it: the file's bytes through the text import,
// separator guessed as the import window guesses it, the first line the
// column names and the first field of each line the row name (the choice
// a user makes for such a file). A column whose filled cells are not all
// numbers is a group column, as the user would mark it.
inline Tfigurefixture importfixture(const QString& path) {
    Tfigurefixture fx;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fx;
    const QByteArray bytes = f.readAll();
    const std::string_view text(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    TSheet sheet;
    formats::importText(sheet, text, 3, 2, formats::guessSeparator(text, true));
    for (int c = 4; c < sheet.colCount(); ++c) fx.columns.push_back({"-", sheet.cell(c, 2), {}});
    for (int r = 3; r < sheet.rowCount(); ++r) {
        fx.rownames.push_back(sheet.cell(3, r));
        for (std::size_t j = 0; j < fx.columns.size(); ++j) fx.columns[j].cells.push_back(sheet.cell(4 + static_cast<int>(j), r));
    }
    for (Tcolumnspec& c : fx.columns) {
        bool words = false;
        for (const std::string& cell : c.cells)
            if (!cell.empty()) {
                bool ok = false;
                QString::fromStdString(cell).toDouble(&ok);
                words = words || !ok;
            }
        if (words) c.type = "Group";
    }
    return fx;
}

// The bird taxa's trees for the tree collection: the best tree of their
// characters with its zero-length branches, and a second one; leaves are
// the data rows.
inline void birdtrees(TmainForm& form) {
    const std::string text =
        "#NEXUS\nbegin trees;\n"
        "tree best = ((1:0,2:1):1,((3:0,4:0):3,(5:2,((6:0,7:0):2,8:1):1):1):1);\n"
        "tree other = ((1:1,(2:1,(3:0.798,4:0.139):2.5):0.5):1,(5:2,(6:0.25,(7:0.5,8:1):0.75):1):1);\n"
        "end;\n";
    TSheet sheet;
    formats::TDocumentParts parts;
    formats::TReadReport report;
    formats::ReadNexusFile(text, sheet, parts, report);
    form.mainForest.clear();
    for (treeP& t : parts.trees) form.mainForest.push_back(t);
}

// The same collection with the second tree first: the comparative methods
// need a tree whose branches all have length, whose covariance of the
// taxa is not singular.
inline void birdtreeswithlengths(TmainForm& form) {
    birdtrees(form);
    if (form.mainForest.size() > 1) std::swap(form.mainForest[0], form.mainForest[1]);
}

// How a window is opened for the figure check: its fixture and the columns
// of it to select (all when none are named), what its figure must show
// that the graph cannot tell (figureneeds), the check boxes a user turns on
// to see labels, the answers to its questions, and a step before the
// command (a tree collection).
struct Tfigurewindow {
    const char* caption;
    const char* fixture = "iris";
    std::vector<const char*> columns = {};
    figureneeds needs = {};
    std::vector<const char*> checks = {};
    std::vector<const char*> answers = {};
    void (*prepare)(TmainForm&) = nullptr;
    // A window whose selection no fixture has (a series, points, errors,
    // groups by two factors, outlines) opens on the small table the layout
    // walk gives it, its questions answered and its file chosen as there.
    const sheets::Tlayout* layout = nullptr;
    // Combo box name and the text of the item chosen in it, after the
    // window opened.
    std::vector<std::pair<const char*, const char*>> choices = {};
};

// The landmark coordinates of the landmark fixtures, and the same after
// their centroid size (the independent variable of the regressions).
inline const std::vector<const char*> gorillalandmarks = {"x1", "y1", "x2", "y2", "x3", "y3", "x4", "y4", "x5", "y5", "x6", "y6", "x7", "y7", "x8", "y8"};
inline const std::vector<const char*> macaquelandmarks = {"x1", "y1", "z1", "x2", "y2", "z2", "x3", "y3", "z3", "x4", "y4", "z4", "x5", "y5", "z5", "x6", "y6", "z6", "x7", "y7", "z7"};
inline std::vector<const char*> withsize(std::vector<const char*> coordinates) {
    coordinates.insert(coordinates.begin(), "Size");
    return coordinates;
}

// The windows that need more than the iris measurements; every other
// window that draws a graph opens on the iris table's four measurements.
inline const std::vector<Tfigurewindow>& figurewindows() {
    static const std::vector<Tfigurewindow> w = {
        {"XY graph", "iris", {"Sepal.Length", "Petal.Length", "Species"}, {true, true}, {"labelsCheck"}},
        {"XY with error bars", "iris", {}, {true, true}},
        {"Histogram", "iris", {"Sepal.Length"}, {true, false}},
        {"Pie chart", "forams", {"Core 1", "Core 2", "Core 3"}, {}, {"rowlabelsCheck"}},
        {"Stacked chart", "forams", {"Core 1", "Core 2", "Core 3", "Core 4"}},
        {"Normal probability plot", "iris", {"Sepal.Length"}},
        {"Ternary plot", "sediment", {}, {}, {"labelsCheck"}},
        {"Bubble plot", "iris", {"Sepal.Length", "Sepal.Width", "Petal.Length"}, {true, true}},
        {"Matrix plot", "forams", {}, {false, false, true}, {"xlabelsCheck", "ylabelsCheck"}},
        {"Mosaic plot", "forams", {"Core 1", "Core 2"}, {false, false, true}},
        {"Venn diagram", "lakes", {"Daphnia", "Keratella", "Chydorus"}},
        {"Radar chart", "forams", {"Core 1", "Core 2", "Core 3", "Core 4", "Core 5"}},
        {"Vector plot", "iris", {}, {true, true}},
        {"Network plot", "lakes", {}, {false, false, false, true}, {"labelsCheck"}},
        {"Modern Analog Technique", "calibration", {}, {true, true}, {"labelsCheck"}},
        {"Weighted average (WA)", "calibration", {}, {true, true}, {"labelsCheck"}},
        {"WA-PLS", "calibration", {}, {true, true}, {"labelsCheck"}},
        {"Principal coordinates (PCoA)", "dune", {}, {}, {"labelsCheck"}},
        {"Non-metric MDS", "dune", {}, {}, {"labelsCheck"}},
        {"Correspondence (CA)", "dune", {}, {}, {"labelsCheck"}},
        {"Detrended correspondence (DCA)", "dune", {}, {}, {"labelsCheck"}},
        {"Principal components (PCA)", "iris", {}, {}, {"labelsCheck", "linesCheck"}},
        {"2D PCA (relative warps)", "gorilla", gorillalandmarks},
        {"Thin-plate splines", "gorilla", gorillalandmarks},
        {"2D Linear regression, 1 indep.", "gorilla", withsize(gorillalandmarks)},
        {"3D PCA (relative warps)", "macaque", macaquelandmarks},
        {"3D Linear regression, 1 indep.", "macaque", withsize(macaquelandmarks)},
        {"Seriation", "dune"},
        {"Factor analysis (CABFAC)", "forams"},
        {"Discriminant analysis (LDA)", "iris", {"Species", "Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width"}},
        {"Canonical correspondence (CCA)", "iris", {}, {}, {}, {"2"}},
        {"Redundancy Analysis (RDA)", "iris", {}, {}, {}, {"2"}},
        {"Partial Least Squares (PLS)", "iris", {}, {}, {}, {"2"}},
        {"Multivariate multiple (m indep., n dep.)", "iris", {}, {}, {}, {"2"}},
        {"Parsimony (cladistic)", "birds", {}, {}, {"phyloCheck", "branchCheck"}},
        {"View tree collection", "birds", {}, {}, {"phyloCheck", "branchCheck"}, {}, birdtrees},
        // Two characters that vary among the taxa after the first.
        {"Phyl. indep. contrasts", "birds", {"c4", "c6"}, {}, {}, {}, birdtreeswithlengths},
        {"PGLS", "birds", {"c4", "c6"}, {}, {}, {}, birdtreeswithlengths},
        {"Diversity indices", "dune"},
        {"Individual rarefaction", "dune"},
        {"Similarity and distance indices", "dune"},
        {"SIMPER", "iris", {"Species", "Sepal.Length", "Sepal.Width", "Petal.Length", "Petal.Width"}},
        // Pairs of times and censor codes: no measurement is a code of 0 or 1.
        {"Survival analysis", "survival"},
        // A grid of x, y, z triplets: a closed surface.
        {"Parametric surface", "torus"},
    };
    return w;
}

inline const Tfigurewindow& figurewindow(const char* caption) {
    static const Tfigurewindow iris{""};
    for (const Tfigurewindow& w : figurewindows())
        if (QString(w.caption) == caption) return w;
    return iris;
}

// The same windows on the tables of long names, as a new user's own data
// would be: 32 named lakes (sites.csv) and 20 taxa with binomial names
// (taxa.csv). Each window opens on the one that fits it; a window that
// needs data neither has (landmarks, characters and trees, a calibration
// set) is listed without a fixture and not opened again. Every other
// window opens on the lakes' five measurements.
inline const std::vector<const char*> taxasamples = {"Sample 1", "Sample 2", "Sample 3", "Sample 4", "Sample 5"};
inline const std::vector<const char*> sitepairs = {"Depth", "pH", "Temperature", "Chlorophyll"};
inline const std::vector<const char*> sitemeasures = {"Region", "Depth", "pH", "Temperature", "Conductivity", "Chlorophyll"};
inline const std::vector<Tfigurewindow>& namedfigurewindows() {
    static const std::vector<Tfigurewindow> w = {
        {"XY graph", "sites", {"Depth", "Chlorophyll", "Region"}, {true, true}, {"labelsCheck"}},
        {"XY with error bars", "sites", {"Depth", "pH", "Temperature", "Chlorophyll"}, {true, true}},
        {"Histogram", "sites", {"Depth"}, {true, false}},
        {"Pie chart", "taxa", {"Sample 1", "Sample 2", "Sample 3", "Sample 4"}, {}, {"rowlabelsCheck"}},
        {"Stacked chart", "taxa", {"Sample 1", "Sample 2", "Sample 3", "Sample 4"}},
        {"Normal probability plot", "sites", {"pH"}},
        {"Ternary plot", "sites", {"Sand", "Silt", "Clay"}, {}, {"labelsCheck"}},
        {"Bubble plot", "sites", {"Depth", "pH", "Chlorophyll"}, {true, true}},
        {"Matrix plot", "taxa", {}, {false, false, true}, {"xlabelsCheck", "ylabelsCheck"}},
        {"Mosaic plot", "taxa", {"Sample 1", "Sample 2"}, {false, false, true}},
        {"Venn diagram", "taxa", {"Sample 1", "Sample 6", "Sample 8"}},
        {"Radar chart", "taxa", taxasamples},
        {"Vector plot", "sites", {"Depth", "pH", "Temperature", "Chlorophyll"}, {true, true}},
        {"Network plot", "sites", {}, {false, false, false, true}, {"labelsCheck"}},
        {"Modern Analog Technique", ""},
        {"Weighted average (WA)", ""},
        {"WA-PLS", ""},
        {"Principal coordinates (PCoA)", "taxa", {}, {}, {"labelsCheck"}},
        {"Non-metric MDS", "taxa", {}, {}, {"labelsCheck"}},
        {"Correspondence (CA)", "taxa", {}, {}, {"labelsCheck"}},
        {"Detrended correspondence (DCA)", "taxa", {}, {}, {"labelsCheck"}},
        {"Principal components (PCA)", "sites", {}, {}, {"labelsCheck", "linesCheck"}},
        {"2D PCA (relative warps)", ""},
        {"Thin-plate splines", ""},
        {"2D Linear regression, 1 indep.", ""},
        {"3D PCA (relative warps)", ""},
        {"3D Linear regression, 1 indep.", ""},
        {"Seriation", "taxa"},
        {"Factor analysis (CABFAC)", "taxa"},
        {"Discriminant analysis (LDA)", "sites", sitemeasures},
        {"Canonical correspondence (CCA)", "sites", {}, {}, {}, {"2"}},
        {"Redundancy Analysis (RDA)", "sites", {}, {}, {}, {"2"}},
        {"Partial Least Squares (PLS)", "sites", {}, {}, {}, {"2"}},
        {"Multivariate multiple (m indep., n dep.)", "sites", {}, {}, {}, {"2"}},
        {"Parsimony (cladistic)", ""},
        {"View tree collection", ""},
        {"Phyl. indep. contrasts", ""},
        {"PGLS", ""},
        {"Diversity indices", "taxa"},
        {"Individual rarefaction", "taxa"},
        {"Similarity and distance indices", "taxa"},
        {"SIMPER", "sites", sitemeasures},
        // Windows that read columns in pairs (or in threes and fours) take
        // four of the lakes' measurements, as they take the iris' four.
        {"Bivariate regression", "sites", sitepairs},
        {"Constrained optimization", "sites", sitepairs},
        {"One-way ANCOVA", "sites", sitepairs},
        {"Polar plot", "sites", sitepairs},
        {"Scatter/bubble/line", "sites", sitepairs},
        {"Smoothing spline", "sites", sitepairs},
        // Its second columns must be censor codes, which the lakes' are not.
        {"Survival analysis", ""},
        {"Parametric surface", ""},
    };
    return w;
}

inline const Tfigurewindow& namedfigurewindow(const char* caption) {
    static const Tfigurewindow sites{"", "sites", {"Depth", "pH", "Temperature", "Conductivity", "Chlorophyll"}};
    for (const Tfigurewindow& w : namedfigurewindows())
        if (QString(w.caption) == caption) return w;
    return sites;
}

// A few windows once more on tables of short names in columns of units far
// apart, unlike the tables above: a constrained ordination of 14
// environmental variables (its triplot shown), 50 weather stations, 40
// soil cores in a ternary plot; and the score plots again on tables none
// of them was tuned on: 50 harbours, 21 cities by their distances, 24
// meadows with 44 plants.
inline const std::vector<Tfigurewindow>& mixedfigurewindows() {
    static const std::vector<Tfigurewindow> w = {
        {"XY graph", "stations", {"Elevation", "Rainfall"}, {true, true}, {"labelsCheck"}},
        {"Ternary plot", "soils", {"Sand", "Silt", "Clay"}, {}, {"labelsCheck"}},
        {"Principal coordinates (PCoA)", "stations", {}, {}, {"labelsCheck"}},
        {"Correspondence (CA)", "stations", {}, {}, {"labelsCheck"}},
        {"Principal components (PCA)", "stations", {}, {}, {"labelsCheck", "biplotCheck"}},
        {"Canonical correspondence (CCA)", "wetlands", {}, {}, {"triplotCheck"}, {"14"}},
        {"Redundancy Analysis (RDA)", "wetlands", {}, {}, {"triplotCheck"}, {"14"}},
        {"Principal coordinates (PCoA)", "cities", {}, {}, {"labelsCheck"}, {}, nullptr, nullptr, {{"corrCombo", "User-supplied distance"}}},
        {"Principal components (PCA)", "harbours", {}, {}, {"labelsCheck", "biplotCheck"}},
        {"Correspondence (CA)", "harbours", {}, {}, {"labelsCheck"}},
        {"Non-metric MDS", "harbours", {}, {}, {"labelsCheck"}},
        {"Canonical correspondence (CCA)", "meadows", {}, {}, {"triplotCheck"}, {"14"}},
        {"Redundancy Analysis (RDA)", "meadows", {}, {}, {"triplotCheck"}, {"14"}},
    };
    return w;
}

// The statistics windows once more on tables of uneven shape: 50 named
// stations in four units (regressions with their row labels, correlation),
// samples of 41, 17, 6 and 3 shells,
// twelve long taxon names in three zones of unequal size, two survival
// groups with half their rows censored, and doses over eight decades (on
// log axes where the window offers them).
inline const std::vector<const char*> stationmeasures = {"Elevation", "Rainfall", "Temperature", "Wind"};
inline const std::vector<const char*> zonetaxa = {
    "Zone", "Ammonia tepida", "Elphidium excavatum clavatum", "Haynesina germanica", "Cribroelphidium williamsoni",
    "Quinqueloculina seminulum", "Bolivina pseudoplicata", "Bulimina marginata aculeata", "Cassidulina laevigata",
    "Nonionella turgida", "Trochammina inflata", "Jadammina macrescens", "Miliammina fusca"};
inline const std::vector<Tfigurewindow>& unevenfigurewindows() {
    static const std::vector<Tfigurewindow> w = {
        // The facies of a single shell stays out: the analysis of variance
        // needs two values in each sample before it draws its residuals.
        {"Several-sample tests (ANOVA, Kruskal-Wallis)", "outcrops", {"Shallow shelf", "Deep basin", "Patch reef", "Tidal channel"}},
        {"Bivariate regression", "stations", {"Elevation", "Rainfall"}, {}, {"labelsCheck"}},
        {"Correlation", "stations", stationmeasures},
        {"Multiple regression (1 dependent, n independent)", "stations", stationmeasures},
        {"Multivariate regression (1 independent, n dependent)", "stations", stationmeasures},
        {"Smoothing spline", "stations", {"Elevation", "Temperature"}},
        {"LOESS smoothing", "stations", {"Elevation", "Rainfall"}},
        {"SIMPER", "zones", zonetaxa},
        {"Indicator species", "zones", zonetaxa},
        {"One-way ANOSIM", "zones", zonetaxa},
        {"One-way PERMANOVA", "zones", zonetaxa},
        {"Multivariate dispersion", "zones", zonetaxa},
        {"Diversity indices", "zones"},
        {"Beta diversity", "zones"},
        {"Survival analysis", "survival", {}, {}, {"censorCheck"}},
        {"Bivariate regression", "doses", {}, {}, {"loglogCheck", "labelsCheck"}},
        {"Polynomial", "doses"},
        {"Nonlinear fit", "doses"},
        {"Generalized Linear Model", "doses"},
    };
    return w;
}

// The time-series, directional, spatial, landmark and range windows once
// more on tables of a field worker's own kind (seriesfixtures.py in
// tests/data): twelve monthly series of thirty years with long names, one
// with a run of missing months and a spike; 300 directions in two modes;
// 500 points in clusters with a few far outliers; 40 named specimens in 2D
// and in 3D; 30 taxa with binomial names in a range chart.
inline const std::vector<const char*> monthlyseries = {
    "Air temperature Uppsala (degrees C)",   "Air temperature Abisko (degrees C)",    "Air temperature Lund (degrees C)",
    "Air temperature Visby (degrees C)",     "Air temperature Kiruna (degrees C)",    "Air temperature Falun (degrees C)",
    "Air temperature Umeå (degrees C)",      "Air temperature Göteborg (degrees C)",  "Air temperature Östersund (degrees C)",
    "Air temperature Karlstad (degrees C)",  "Air temperature Växjö (degrees C)",     "Air temperature Haparanda (degrees C)"};
inline const char* const gappedseries = "River discharge Dalälven with a gap (m3/s)";
inline const std::vector<const char*> findplaces = {"Easting from datum (m)", "Northing from datum (m)"};
inline const std::vector<const char*> findvalues = {"Easting from datum (m)", "Northing from datum (m)", "Phosphate in soil (ppm)"};
inline const std::vector<const char*> currents = {"Palaeocurrent azimuth lower member (degrees)",
                                                  "Palaeocurrent azimuth upper member (degrees)"};
inline const std::vector<Tfigurewindow>& fieldfigurewindows() {
    static const std::vector<Tfigurewindow> w = {
        {"Simple periodogram", "monthly", {monthlyseries[2]}},
        {"Autocorrelation", "monthly", monthlyseries},
        {"Simple smoothers", "monthly", {gappedseries}},
        {"Cross correlation", "monthly", {monthlyseries[0], monthlyseries[4]}},
        {"REDFIT", "monthly", {gappedseries}},
        {"Wavelet transform", "monthly", {gappedseries}},
        {"Evolutive Fourier", "monthly", {gappedseries}},
        {"Mann-Kendall trend test", "monthly", {gappedseries}},
        {"Circular, one sample", "directions", {currents[0]}},
        {"Circular, two samples", "directions", currents},
        {"Circular correlation", "directions", currents},
        {"Nearest neighbours", "scatter", findplaces},
        {"Ripley's K", "scatter", findplaces},
        {"Correlation length analysis", "scatter", findplaces},
        {"Minimal Spanning Tree", "scatter", findplaces},
        {"Kernel density", "scatter", findplaces},
        {"Spatial autocorrelation", "scatter", findvalues},
        {"Gridding", "scatter", findvalues},
        {"2D PCA (relative warps)", "specimens2d", {}, {}, {"labelsCheck"}},
        {"Thin-plate splines", "specimens2d"},
        {"3D PCA (relative warps)", "specimens3d", {}, {}, {"labelsCheck"}},
        {"Distrib. free range conf. interval", "ranges"},
    };
    return w;
}

// The ways the walk opens a window: on its own fixture, then on the
// table of long names that fits it (when one does), then on the table of
// short names in mixed units (when one fits). The others are told apart
// by their fixture's name after the caption, "Pie chart [taxa]".
struct Tfigurerun {
    Tfigurewindow window;
    std::string name;
};
inline std::vector<Tfigurerun> figureruns(const char* caption) {
    std::vector<Tfigurerun> runs;
    Tfigurewindow own = figurewindow(caption), named = namedfigurewindow(caption);
    own.caption = named.caption = caption;
    // A window that reads a selection of its own kind opens on its layout
    // unless a fixture is named for it; the tables of long names fit it only
    // where they are named for it too.
    const auto listed = [caption](const std::vector<Tfigurewindow>& list) {
        return std::any_of(list.begin(), list.end(), [caption](const Tfigurewindow& w) { return QString(w.caption) == caption; });
    };
    const sheets::Tlayout& layout = sheets::layoutof(caption);
    const bool own_layout = !listed(figurewindows()) && &layout != &sheets::genericlayout;
    if (own_layout) own.layout = &layout;
    runs.push_back({own, caption});
    if (*named.fixture && (!own_layout || listed(namedfigurewindows())))
        runs.push_back({named, std::string(caption) + " [" + named.fixture + "]"});
    for (const auto* list : {&fieldfigurewindows(), &mixedfigurewindows(), &unevenfigurewindows()})
        for (Tfigurewindow more : *list)
            if (QString(more.caption) == caption) {
                more.caption = caption;
                runs.push_back({more, std::string(caption) + " [" + more.fixture + "]"});
            }
    return runs;
}

// Menu rows that open no window of their own or that a walk must not run
// (ending the program, the manual, the network map, the script editor, the
// basket, the sheet's own commands).
inline bool opensfigurewindow(const TmenuRow& r) {
    const QString target = QString::fromLatin1(r.target);
    return r.command && r.run && !target.startsWith(QLatin1String("TmainForm::")) &&
           !target.contains(QLatin1String("closes")) && QString(r.caption) != QLatin1String("Manual") &&
           QString(r.caption) != QLatin1String("Open Street Maps") && QString(r.caption) != QLatin1String("Open scripting") &&
           QString(r.caption) != QLatin1String("Graphics basket") && !QString(r.path).startsWith(QLatin1String("Edit")) &&
           !QString(r.path).startsWith(QLatin1String("Transform"));
}

// The answers the dialog layer types into the windows' questions.
inline std::deque<QString>& figureanswers() {
    static std::deque<QString> a;
    return a;
}

// How the walk answers a question: file dialogs are cancelled, input
// dialogs get the window's answers in turn, the rest their defaults.
// The file a layout's window reads, while it is opened.
inline const char* (*&figureopenfile())() {
    static const char* (*f)() = nullptr;
    return f;
}

inline DialogAnswer figureanswer(const DialogRequest& q) {
    if (q.kind == DialogKind::OpenFile && figureopenfile()) return DialogAnswer{true, QString::fromUtf8(figureopenfile()()), QString()};
    if (q.kind == DialogKind::OpenFile || q.kind == DialogKind::SaveFile) return DialogAnswer{false, QString(), QString()};
    if (q.kind == DialogKind::Input && !figureanswers().empty()) {
        const QString typed = figureanswers().front();
        figureanswers().pop_front();
        return DialogAnswer{true, typed, QString()};
    }
    return DialogAnswer{true, q.value, QString()};
}

// While a walk over the figure windows runs, the dialog layer keeps the
// messages the windows show and answers their questions as figureanswer
// does, and the mixed-types window asks nothing; both are given back when
// the walk ends, also when it ends at a failed assertion.
struct figuredialogs {
    DialogHandler before = setDialogHandler([](const DialogRequest& q) {
        dialogs().requests.push_back(q);
        return figureanswer(q);
    });
    MixedDialogHook mixedbefore = setMixedDialogHook([](TmixeddistForm&) {});
    figuredialogs() = default;
    figuredialogs(const figuredialogs&) = delete;
    figuredialogs& operator=(const figuredialogs&) = delete;
    ~figuredialogs() {
        setMixedDialogHook(mixedbefore);
        setDialogHandler(before);
    }
};

// The shared fixtures from the folder, by name.
inline std::map<QString, Tfigurefixture> loadfixtures(const QString& folder) {
    std::map<QString, Tfigurefixture> out;
    for (const char* name : {"iris", "dune", "forams", "sediment", "birds", "lakes", "calibration", "gorilla", "macaque",
                             "sites", "taxa", "wetlands", "stations", "soils",
                             "outcrops", "zones", "survival", "doses", "monthly", "directions", "scatter",
                             "specimens2d", "specimens3d", "ranges", "harbours", "cities", "meadows", "torus"})
        out[QString::fromLatin1(name)] = loadfixture(folder, QString::fromLatin1(name));
    return out;
}

// One graph as a window shows it: the window, the tab it is on and its
// paint box.
struct Tfigureview {
    QString tab;
    grpaintbox* box = nullptr;
};

// Opens the window of `w` on its fixture; the windows it showed.
inline QSet<QWidget*> openfigurewindow(TmainForm& form, const Tfigurewindow& w, const std::map<QString, Tfigurefixture>& fixtures) {
    const auto found = fixtures.find(QString::fromLatin1(w.fixture));
    if (found == fixtures.end()) return {};
    const Tfigurefixture& fx = found->second;
    std::vector<Tcolumnspec> cols;
    for (const Tcolumnspec& c : fx.columns)
        if (w.columns.empty() && c.type != "Group") cols.push_back(c);
    for (const char* name : w.columns)
        for (const Tcolumnspec& c : fx.columns)
            if (c.name == name) cols.push_back(c);
    // A group column leads, as the windows that read groups expect.
    std::stable_partition(cols.begin(), cols.end(), [](const Tcolumnspec& c) { return c.type == "Group"; });
    form.mainForest.clear();
    figureopenfile() = nullptr;
    if (w.layout) {
        sheets::fillsheet(form, w.layout->columns, w.layout->select);
        if (w.layout->prepare) w.layout->prepare(form);
        figureanswers().assign(w.layout->answers.begin(), w.layout->answers.end());
        figureopenfile() = w.layout->openfile;
    } else {
        writecolumns(form, cols);
        TSheet& s = form.currentSheet();
        for (std::size_t i = 0; i < fx.rownames.size(); ++i) s.setCell(3, 3 + static_cast<int>(i), fx.rownames[i]);
        if (w.prepare) w.prepare(form);
        figureanswers().assign(w.answers.begin(), w.answers.end());
    }
    QSet<QWidget*> opened = runcommand(w.caption);
    figureopenfile() = nullptr;
    for (QWidget* win : opened) {
        for (const char* name : {"computeButton", "goButton", "tcomputeButton", "recomputeButton"})
            if (auto* b = win->findChild<QPushButton*>(name); b && b->window() == win && b->isEnabled() && b->isVisible()) {
                b->click();
                waitallidle();
                break;
            }
        for (const char* name : w.checks)
            if (auto* c = win->findChild<QAbstractButton*>(name); c && c->isEnabled()) c->setChecked(true);
        waitallidle();
        // A choice takes effect when the window computes again.
        for (const auto& [name, item] : w.choices)
            if (auto* c = win->findChild<QComboBox*>(name); c && c->isEnabled()) c->setCurrentIndex(c->findText(QString::fromUtf8(item)));
        if (!w.choices.empty())
            for (const char* name : {"computeButton", "goButton", "tcomputeButton", "recomputeButton"})
                if (auto* b = win->findChild<QPushButton*>(name); b && b->window() == win && b->isEnabled()) {
                    b->click();
                    waitallidle();
                    break;
                }
        QCoreApplication::processEvents();
    }
    return opened;
}

// Calls `showing` with each tab of the window made current in turn (with
// the empty name once for a window without tabs).
inline void visittabs(QWidget* window, const std::function<void(const QString& tab)>& showing) {
    QTabWidget* tabs = nullptr;
    for (QTabWidget* t : window->findChildren<QTabWidget*>())
        if (!tabs && t->isVisible()) tabs = t;
    if (!tabs) return showing(QString());
    for (int i = 0; i < tabs->count(); ++i) {
        tabs->setCurrentIndex(i);
        for (int k = 0; k < 3; ++k) QApplication::processEvents();
        showing(tabs->tabText(i));
    }
}

// Calls `visit` for every graph the window shows on any of its tabs (the
// paint boxes with objects that are visible on that tab).
inline void visitfigures(QWidget* window, const std::function<void(const Tfigureview&)>& visit) {
    visittabs(window, [&](const QString& tab) {
        // A graph shown first now searches its labels' room, maybe on a
        // worker: it is looked at as it stands once that is done.
        waitforsearches(window);
        for (grpaintbox* box : window->findChildren<grpaintbox*>())
            if (box->isVisible() && box->grc() && !box->grc()->grobjects.empty()) visit({tab, box});
    });
}

// The small size the walk and the gallery show a window at: 60 % of its
// own size unless set (the gallery's --small=WxH, a fixed size a user's
// window is often made, 430 x 340).
inline QSize& fixedsmallsize() {
    static QSize s;
    return s;
}

// Calls `atsize` with the window at its own size ("default") and at 60 %
// of it ("small"), and gives the window its size back.
inline void atbothsizes(QWidget* window, const std::function<void(const char* size)>& atsize) {
    const QSize was = window->size();
    const QSize small = fixedsmallsize().isValid() ? fixedsmallsize() : was * 0.6;
    for (const auto& [size, label] : {std::pair{was, "default"}, std::pair{small, "small"}}) {
        resizewindow(window, size);
        atsize(label);
    }
    resizewindow(window, was);
}

// Visits every graph of the window at both sizes; whether it showed any.
inline bool visitbothsizes(QWidget* window, const std::function<void(const Tfigureview&, const char* size)>& visit) {
    bool any = false;
    atbothsizes(window, [&](const char* size) {
        visitfigures(window, [&](const Tfigureview& v) {
            any = true;
            visit(v, size);
        });
    });
    return any;
}

// Rule 17 for one graph of a window at its own size: once the graph has
// found the room its labels need (and the window has grown for it where
// it may), the graph scrolls only where the window is already as wide, or
// as tall, as the screen's room (croppedgraphs, support/layoutcheck.h).
inline std::vector<figurefault> openscropped(QWidget* window, grpaintbox* box) {
    searchedwithin(box);
    std::vector<figurefault> out;
    const std::string name = controlname(box, QString());
    for (layoutfault& f : croppedgraphs(window))
        if (f.control == name) out.push_back({openingrule, std::move(f.what)});
    return out;
}

// Visits every 3D view of the window at both sizes, tab by tab; each
// render of a view keeps what it drew where, which the 3D view's check
// reads (support/viewcheck3d.h).
inline void visitviewports(QWidget* window,
                           const std::function<void(const QString& tab, TViewport3D* view, const char* size)>& visit) {
    atbothsizes(window, [&](const char* size) {
        visittabs(window, [&](const QString& tab) {
            for (TViewport3D* view : window->findChildren<TViewport3D*>())
                if (view->isVisible() && !view->objects().empty()) visit(tab, view, size);
        });
    });
}

}  // namespace stelk::test
