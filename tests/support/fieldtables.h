// Tables of the kinds a field scientist opens and the generated clouds of
// the randomised figure check do not make, each opened in one of the
// windows that draw it: values of tiny or huge magnitude, a column far from
// zero with small noise (tick labels of many digits), all negative values,
// a constant column, heavy ties, a few extreme outliers that squeeze the
// rest into a corner, long names with blanks, accents and symbols or names
// that are numbers, and very few rows over many columns. A seed picks the
// kind and the window and makes the table; the same seed always makes the
// same table, so that a break the figure check reports can be opened again
// in the gallery (figuregallery --field=SEED).
#pragma once

#include <QString>
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/figurewalk.h"

namespace stelk::test {

enum class fieldkind { tiny, huge, offset, negative, constant, ties, outliers, names, wide, count };

inline const char* fieldkindname(fieldkind k) {
    static const char* const n[] = {"tiny values", "huge values", "values far from zero", "negative values", "a constant column",
                                    "heavy ties", "extreme outliers", "long and odd names", "few rows, many columns"};
    return n[static_cast<int>(k)];
}

// A generated table, the window to open it in, and what it is in words.
struct Tfieldtable {
    Tfigurewindow window;
    Tfigurefixture table;
    std::string what;
};

namespace field {

// Every value is written with enough digits to keep a small noise on a
// large offset.
inline std::string number(double v) { return QString::number(v, 'g', 12).toStdString(); }

// The windows, with how many columns each reads and whether it reads only
// counts or proportions.
struct Tfieldwindow {
    Tfigurewindow window;
    int columns;     // columns the table gets (0: the kind decides)
    bool positive;   // the window reads counts or proportions
};

inline const std::vector<Tfieldwindow>& windows() {
    static const std::vector<Tfieldwindow> w = {
        {{"XY graph", "field", {}, {true, true}, {"labelsCheck"}}, 2, false},
        {{"Graph", "field", {}, {}, {"xlabelsCheck"}}, 0, false},
        {{"Histogram", "field", {}, {true, false}}, 1, false},
        {{"Barchart/Boxplot", "field"}, 0, false},
        {{"Stacked chart", "field"}, 0, true},
        {{"Ternary plot", "field", {}, {}, {"labelsCheck"}}, 3, true},
        {{"Radar chart", "field"}, 0, false},
        {{"Matrix plot", "field", {}, {false, false, true}, {"xlabelsCheck", "ylabelsCheck"}}, 0, false},
        {{"Principal components (PCA)", "field", {}, {}, {"labelsCheck", "biplotCheck"}}, 0, false},
        {{"Correspondence (CA)", "field", {}, {}, {"labelsCheck"}}, 0, true},
        {{"Principal coordinates (PCoA)", "field", {}, {}, {"labelsCheck"}}, 0, false},
        {{"Non-metric MDS", "field", {}, {}, {"labelsCheck"}}, 0, false},
    };
    return w;
}

// Windows that plot each column as a line, a bar or a spoke: the ones a
// table of few rows and many columns is opened in.
inline bool plotscolumns(const char* caption) {
    const QString c = QString::fromLatin1(caption);
    return c == QLatin1String("Graph") || c == QLatin1String("Stacked chart") || c == QLatin1String("Matrix plot") ||
           c == QLatin1String("Radar chart") || c == QLatin1String("Barchart/Boxplot");
}

// Names a user types: long ones with blanks, accents, symbols and units,
// and names that are numbers (years, depths).
inline const std::vector<std::string>& oddnames() {
    static const std::vector<std::string> n = {
        "Ostrea edulis (Linné)", "Δ13C ‰", "Öland", "1850", "2.5", "Crassostrea gigas (Thunberg, 1793)",
        "Mytilus galloprovincialis Lamarck", "δ18O VPDB (‰)", "Skåne, Ystad harbour", "Zürichsee 12 m",
        "Total organic carbon (wt %)", "-3", "Ærøskøbing", "Cerastoderma glaucum (Bruguière, 1789)", "100",
        "Grain size > 63 µm (%)", "Łódź", "Littorina littorea", "Ca/Mg ratio", "Kristiansand – outer fjord",
        "Hydrobia ulvae (Pennant)", "1e3", "Abra alba", "Région Île-de-France", "Sr/Ca × 1000"};
    return n;
}

// n distinct names from the list, in an order of the seed's.
inline std::vector<std::string> pickodd(std::mt19937& r, std::size_t n) {
    std::vector<std::string> all = oddnames();
    std::shuffle(all.begin(), all.end(), r);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(i < all.size() ? all[i] : all[i % all.size()] + " " + std::to_string(i / all.size() + 1));
    return out;
}

}  // namespace field

// The table and window of one seed.
inline Tfieldtable fieldtable(int seed) {
    using namespace field;
    std::mt19937 r(static_cast<unsigned>(seed) * 104729u + 7u);
    const int nwindows = static_cast<int>(windows().size());
    const Tfieldwindow& fw = windows()[static_cast<std::size_t>(seed % nwindows)];
    auto kind = static_cast<fieldkind>((seed / nwindows) % static_cast<int>(fieldkind::count));
    // A window of counts is not opened on negative values, nor a window of
    // one column on a constant one (they refuse them, as they should), and
    // only the windows that plot columns meet a table of two rows: those
    // kinds fall back to heavy ties there.
    if ((kind == fieldkind::negative && fw.positive) || (kind == fieldkind::wide && !plotscolumns(fw.window.caption)) ||
        (kind == fieldkind::constant && fw.columns == 1))
        kind = fieldkind::ties;
    Tfieldtable out;
    out.window = fw.window;
    // Few rows of many columns are plotted by row, as a user would turn
    // them: each row a curve over the columns.
    if (kind == fieldkind::wide && out.window.caption == std::string("Graph")) out.window.checks.push_back("rowsCheck");
    Tfigurefixture& t = out.table;
    std::normal_distribution<double> z(0, 1);
    std::uniform_real_distribution<double> u(0, 1);

    int rows = 8 + static_cast<int>(r() % 33);
    int columns = fw.columns ? fw.columns : 3 + static_cast<int>(r() % 6);
    if (kind == fieldkind::wide) {
        rows = 2 + static_cast<int>(r() % 2);
        columns = 30 + static_cast<int>(r() % 31);
    }
    // Row and column names: samples numbered as a field book numbers them,
    // or the odd names of a user's own table.
    const std::vector<std::string> odd = pickodd(r, static_cast<std::size_t>(rows + columns));
    for (int i = 0; i < rows; ++i)
        t.rownames.push_back(kind == fieldkind::names ? odd[static_cast<std::size_t>(i)] : "Site " + std::to_string(i + 1));
    // Two gradients shared by the columns, so that the ordinations find
    // structure and the columns differ.
    std::vector<std::pair<double, double>> latent;
    for (int i = 0; i < rows; ++i) latent.emplace_back(z(r), z(r));
    const int constantcolumn = static_cast<int>(r() % static_cast<unsigned>(columns));
    const int outliers = 1 + static_cast<int>(r() % 3);
    t.columns.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) {
        const std::string name = kind == fieldkind::names ? odd[static_cast<std::size_t>(rows + c)]
                                 : fw.window.caption == std::string("Ternary plot") ? std::string(c == 0 ? "Sand" : c == 1 ? "Silt" : "Clay")
                                                                                    : "Taxon " + std::to_string(c + 1);
        t.columns.push_back({"-", name, {}});
        std::vector<std::string>& cells = t.columns.back().cells;
        const double angle = 6.283185307 * u(r), scale = std::pow(10.0, u(r));
        // A reading on a large base (a coordinate, an elevation in mm):
        // its noise a hundred-thousandth to a thousandth of the base.
        const double offset = 1e6 * std::pow(10.0, 1.5 * u(r));
        for (int i = 0; i < rows; ++i) {
            const auto [a, b] = latent[static_cast<std::size_t>(i)];
            // About 0 .. 2, positive, following the gradients.
            const double v = std::exp(0.5 * (std::cos(angle) * a + std::sin(angle) * b) + 0.2 * z(r));
            double x = scale * v;
            switch (kind) {
                case fieldkind::tiny: x = 1e-7 * std::pow(10.0, 2 * u(r)) * v; break;
                case fieldkind::huge: x = std::pow(10.0, 6 + 3 * u(r)) * v; break;
                case fieldkind::offset: x = offset + offset * 1e-5 * scale * scale * v; break;
                case fieldkind::negative: x = -10 * scale * v; break;
                case fieldkind::constant: x = c == constantcolumn ? 4.2 : x; break;
                case fieldkind::ties: x = std::min(3.0, std::floor(1.6 * v)); break;
                case fieldkind::outliers: x = i < outliers ? scale * v * (500 + 1000 * u(r)) : x; break;
                default: break;
            }
            cells.push_back(number(x));
        }
    }
    // A table of counts needs a count in every row and in every column.
    if (fw.positive && kind == fieldkind::ties) {
        for (int i = 0; i < rows; ++i) t.columns[static_cast<std::size_t>(i % columns)].cells[static_cast<std::size_t>(i)] = "1";
        for (int c = 0; c < columns; ++c) t.columns[static_cast<std::size_t>(c)].cells[static_cast<std::size_t>(c % rows)] = "2";
    }
    out.what = std::string(fw.window.caption) + " on " + std::to_string(rows) + " rows, " + std::to_string(columns) + " columns of " +
               fieldkindname(kind) + " (field seed " + std::to_string(seed) + ")";
    return out;
}

}  // namespace stelk::test
