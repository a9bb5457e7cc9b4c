// The figure check (support/figurecheck.h) over generated tables rather
// than the walk's fixtures: every seed makes a table of its own and opens
// one of the windows whose figures place texts among the data on it, at
// the window's own size and at 60 % of it, on screen and in the exported
// SVG and PDF files (support/figureexport.h).
//
// The tables: point clouds clustered, stretched, collinear or beside a few
// far outliers; 5 to 80 named rows with names of 3 to 25 characters
// (labels of an XY graph and of a ternary plot); 2 to 14 environmental
// variables of very different strengths against species counts (the
// arrows of a canonical correspondence triplot); 2 to 12 named samples of
// counts (the named curves of individual rarefaction). Each shard runs a
// few seeds more on two further kinds: 2 to 14 named rows over 3 to 10
// variables of units far apart (the overlapping polygons of a radar
// chart), and 10 to 60 named rows of 2 to 14 variables with names of 3 to
// 25 characters (a principal components biplot). A second test opens the
// field tables (support/fieldtables.h: tiny, huge and offset values,
// negative values, a constant column, ties, extreme outliers, long and odd
// names, few rows over many columns) in the plot and ordination windows.
//
// The rules hold on every seed, but for the breaks listed in `breaks`
// (shard, window and rule, each group saying why) that the engine and the
// windows do not yet avoid on such tables; the test fails both on a break
// that is not listed and on a listed one that no longer happens, so that
// the list only shrinks. The
// thinning of more than 40 point labels at the window's own size is
// allowed; it is counted and printed with the breaks of each rule.
//
// Seeds beyond the suite's own are run on demand, each seed its own
// shard so that every break printed names its seed (the suite does not
// run them: FigureSeeds is skipped without these):
//   STELK_RANDOM_SEEDS=FIRST-LAST  generated tables (1000 and on: radar
//                                  charts and biplots)
//   STELK_FIELD_SEEDS=FIRST-LAST   field tables (figuregallery --field
//                                  renders the same seeds)
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>

#include "app/mainUnit.h"
#include "forms/mixeddistForm.h"
#include "graph/grtexts.h"
#include "menu/mainMenu.h"
#include "numlib/rtlrandom.h"
#include "support/fieldtables.h"
#include "support/figureexport.h"
#include "support/figurewalk.h"
#include "support/modalwatch.h"
#include "support/resizecount.h"
#include "support/testdialogs.h"

using namespace stelk;
using namespace stelk::test;

namespace {

constexpr int shards = 8;
constexpr int seedspershard = 16;
// Seeds of the radar chart and the biplot, alternately, after the others.
constexpr int extraseedspershard = 4;

// Today's breaks: "shard|caption|rule", each group with why it happens.
const std::set<std::string> breaks = {};

// The field tables: 12 windows by 9 kinds of table, over the shards.
constexpr int fieldshards = 9;
constexpr int fieldseedspershard = 12;
const std::set<std::string> fieldbreaks = {};


enum class cloud { clustered, stretched, collinear, outliers, count };
enum class figure { scatter, triplot, series, ternary, count, radar, biplot };

const char* cloudname(cloud c) {
    static const char* const names[] = {"clustered", "stretched", "collinear", "outliers"};
    return names[static_cast<int>(c)];
}

// n points of the given shape, in units of about 1.
std::vector<std::pair<double, double>> points(std::mt19937& r, cloud shape, int n) {
    std::normal_distribution<double> z(0, 1);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<std::pair<double, double>> out;
    const int clusters = 2 + static_cast<int>(r() % 3);
    std::vector<std::pair<double, double>> centres;
    for (int c = 0; c < clusters; ++c) centres.emplace_back(4 * u(r) - 2, 4 * u(r) - 2);
    for (int i = 0; i < n; ++i) {
        double x = z(r), y = z(r);
        switch (shape) {
            case cloud::clustered: {
                const auto& c = centres[static_cast<std::size_t>(i % clusters)];
                x = c.first + 0.25 * x;
                y = c.second + 0.25 * y;
                break;
            }
            case cloud::stretched: y *= 0.05; break;
            case cloud::collinear: y = 0.7 * x + 0.01 * y; break;
            case cloud::outliers:
                x *= 0.3;
                y *= 0.3;
                if (i % 9 == 0) {
                    x += (u(r) < 0.5 ? -1 : 1) * (8 + 4 * u(r));
                    y += (u(r) < 0.5 ? -1 : 1) * (5 + 4 * u(r));
                }
                break;
            default: break;
        }
        out.emplace_back(x, y);
    }
    return out;
}

// n distinct names of 3 to 25 characters: words of letters with a blank
// now and then, a few sharing their start.
std::vector<std::string> names(std::mt19937& r, int n) {
    std::set<std::string> seen;
    std::vector<std::string> out;
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    while (static_cast<int>(out.size()) < n) {
        const int length = 3 + static_cast<int>(r() % 23);
        std::string s;
        if (!out.empty() && r() % 5 == 0) s = out[r() % out.size()].substr(0, static_cast<std::size_t>(length / 2));
        while (static_cast<int>(s.size()) < length) {
            const bool blank = s.size() > 2 && s.back() != ' ' && r() % 7 == 0 && static_cast<int>(s.size()) < length - 1;
            s += blank ? ' ' : letters[r() % letters.size()];
        }
        s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
        if (s.back() == ' ') s.back() = 'x';
        if (seen.insert(s).second) out.push_back(s);
    }
    return out;
}

std::string number(double v) { return QString::number(v, 'g', 6).toStdString(); }

// A count drawn from the Poisson distribution of mean mu.
int poisson(std::mt19937& r, double mu) { return std::poisson_distribution<int>(std::max(mu, 1e-9))(r); }

struct generated {
    Tfigurewindow window;
    Tfigurefixture table;
    std::string what;
    int labels = 0;  // the point labels the figure places
};

// The seeds past the four kinds' own are the radar's and the biplot's.
constexpr int firstextraseed = 1000;

generated generate(int seed) {
    std::mt19937 r(static_cast<unsigned>(seed) * 7919u + 17u);
    const auto kind = seed >= firstextraseed ? (seed % 2 ? figure::biplot : figure::radar)
                                             : static_cast<figure>(seed % static_cast<int>(figure::count));
    const auto shape = static_cast<cloud>((seed / static_cast<int>(figure::count)) % static_cast<int>(cloud::count));
    generated out;
    Tfigurefixture& t = out.table;
    // Room for every column made below, so that the cells of one column
    // stay where they are while the next is made.
    t.columns.reserve(64);
    auto column = [&t](const std::string& name) -> std::vector<std::string>& {
        t.columns.push_back({"-", name, {}});
        return t.columns.back().cells;
    };
    std::uniform_real_distribution<double> u(0, 1);
    switch (kind) {
        case figure::scatter:
        case figure::ternary: {
            const int n = 5 + static_cast<int>(r() % 76);
            const auto p = points(r, shape, n);
            t.rownames = names(r, n);
            out.labels = n;
            if (kind == figure::scatter) {
                // Columns of units far apart.
                auto& x = column("Depth");
                auto& y = column("Conductivity");
                for (const auto& [a, b] : p) {
                    x.push_back(number(120 + 40 * a));
                    y.push_back(number(0.004 * (b + 5)));
                }
                out.window = {"XY graph", "random", {"Depth", "Conductivity"}, {true, true}, {"labelsCheck"}};
            } else {
                auto& a = column("Sand");
                auto& b = column("Silt");
                auto& c = column("Clay");
                for (const auto& [x, y] : p) {
                    const double e1 = std::exp(0.8 * x), e2 = std::exp(0.8 * y), s = e1 + e2 + 1;
                    a.push_back(number(100 * e1 / s));
                    b.push_back(number(100 * e2 / s));
                    c.push_back(number(100 / s));
                }
                out.window = {"Ternary plot", "random", {"Sand", "Silt", "Clay"}, {}, {"labelsCheck"}};
            }
            break;
        }
        case figure::triplot: {
            const int m = 2 + static_cast<int>(r() % 13);
            const int n = m + 4 + static_cast<int>(r() % 30);
            const int species = 6 + static_cast<int>(r() % 15);
            const auto p = points(r, shape, n);
            t.rownames = names(r, n);
            const std::vector<std::string> variables = names(r, m);
            // Each variable follows the gradients as strongly as its own
            // weight says, from all but noise to a near copy, in its own unit.
            std::normal_distribution<double> z(0, 1);
            for (int k = 0; k < m; ++k) {
                const double w = std::pow(10.0, -2 + 2.5 * u(r)), angle = 6.283185307 * u(r), unit = std::pow(10.0, 4 * u(r) - 2);
                auto& v = column(variables[static_cast<std::size_t>(k)]);
                for (const auto& [x, y] : p) v.push_back(number(unit * (10 + w * (std::cos(angle) * x + std::sin(angle) * y) + z(r))));
            }
            for (int s = 0; s < species; ++s) {
                const double ox = 3 * u(r) - 1.5, oy = 3 * u(r) - 1.5, top = 3 + 30 * u(r), width = 0.6 + u(r);
                auto& v = column("Species " + std::to_string(s + 1));
                for (const auto& [x, y] : p)
                    v.push_back(std::to_string(poisson(r, top * std::exp(-((x - ox) * (x - ox) + (y - oy) * (y - oy)) / (2 * width * width))) + (r() % 4 == 0 ? 1 : 0)));
            }
            // Every site holds a count: the window refuses a row of zeros.
            for (std::size_t i = 0; i < p.size(); ++i) {
                bool any = false;
                for (std::size_t c = static_cast<std::size_t>(m); c < t.columns.size(); ++c) any = any || t.columns[c].cells[i] != "0";
                if (!any) t.columns[static_cast<std::size_t>(m)].cells[i] = "1";
            }
            out.window = {"Canonical correspondence (CCA)", "random", {}, {}, {"triplotCheck"}, {}};
            // The window asks how many of the columns are environmental.
            static const char* const typed[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14"};
            out.window.answers = {typed[m]};
            out.labels = n + species;
            out.what = std::to_string(m) + " variables, ";
            break;
        }
        case figure::series: {
            const int samples = 2 + static_cast<int>(r() % 11);
            const int taxa = 8 + static_cast<int>(r() % 30);
            const auto p = points(r, shape, samples);
            const std::vector<std::string> sample = names(r, samples);
            for (int i = 0; i < taxa; ++i) t.rownames.push_back("Taxon " + std::to_string(i + 1));
            for (int s = 0; s < samples; ++s) {
                // Samples of very different sizes and evenness.
                const double size = std::pow(10.0, 1.5 + std::min(std::fabs(p[static_cast<std::size_t>(s)].first), 2.0));
                const double skew = 0.2 + std::min(std::fabs(p[static_cast<std::size_t>(s)].second), 1.5);
                auto& v = column(sample[static_cast<std::size_t>(s)]);
                for (int i = 0; i < taxa; ++i) v.push_back(std::to_string(poisson(r, size * std::exp(-skew * i) / taxa) + (i == 0 ? 1 : 0)));
            }
            out.window = {"Individual rarefaction", "random"};
            out.what = std::to_string(samples) + " series, ";
            break;
        }
        case figure::radar: {
            const int rows = 2 + static_cast<int>(r() % 13);
            const int variables = 3 + static_cast<int>(r() % 8);
            const auto p = points(r, shape, rows);
            t.rownames = names(r, rows);
            const std::vector<std::string> variable = names(r, variables);
            for (int k = 0; k < variables; ++k) {
                const double unit = std::pow(10.0, 4 * u(r) - 2), angle = 6.283185307 * u(r);
                auto& v = column(variable[static_cast<std::size_t>(k)]);
                for (const auto& [x, y] : p) v.push_back(number(unit * (6 + std::cos(angle) * x + std::sin(angle) * y + u(r))));
            }
            out.window = {"Radar chart", "random"};
            out.what = std::to_string(variables) + " variables, ";
            break;
        }
        case figure::biplot: {
            const int n = 10 + static_cast<int>(r() % 51);
            const int m = 2 + static_cast<int>(r() % 13);
            const auto p = points(r, shape, n);
            t.rownames = names(r, n);
            const std::vector<std::string> variables = names(r, m);
            std::normal_distribution<double> z(0, 1);
            for (int k = 0; k < m; ++k) {
                const double w = std::pow(10.0, -1 + 2 * u(r)), angle = 6.283185307 * u(r), unit = std::pow(10.0, 4 * u(r) - 2);
                auto& v = column(variables[static_cast<std::size_t>(k)]);
                for (const auto& [x, y] : p) v.push_back(number(unit * (10 + w * (std::cos(angle) * x + std::sin(angle) * y) + 0.3 * z(r))));
            }
            out.window = {"Principal components (PCA)", "random", {}, {}, {"labelsCheck", "biplotCheck"}};
            out.labels = n;
            out.what = std::to_string(m) + " variables, ";
            break;
        }
        default: break;
    }
    out.what = std::string(out.window.caption) + " on " + std::to_string(t.rownames.size()) + " rows, " + out.what + cloudname(shape) +
               " (seed " + std::to_string(seed) + ")";
    return out;
}

// A stream seed made from a run's description (FNV-1a), the same in every
// process and on every platform.
std::uint32_t runseed(const std::string& what) {
    std::uint32_t h = 2166136261u;
    for (const unsigned char c : what) h = (h ^ c) * 16777619u;
    return h;
}

// Opens each run's window on its table, checks every graph it shows at
// both sizes, and compares the breaks met with the shard's listed ones.
void checkruns(int shard, const std::vector<generated>& runs, const std::set<std::string>& listed) {
    const figuredialogs answering;
    std::map<std::string, int> broken;         // caption|rule: views that break it
    std::map<std::string, std::string> first;  // caption|rule: the first break met
    int views = 0, thinned = 0, nothing = 0;
    {
        TmainForm form;
        buildMainMenu(form);
        form.show();
        for (const generated& run : runs) {
            SCOPED_TRACE(run.what);
            const auto began = std::chrono::steady_clock::now();
            std::fflush(stdout);
            const std::map<QString, Tfigurefixture> fixtures = {{QString::fromLatin1(run.window.fixture), run.table}};
            // Windows that start from random layouts (NMDS, mixtures) draw
            // from the program's shared stream: seeded from the run alone,
            // a seed breaks or holds whatever ran before it in the process.
            stelk::rtlRandSeed(runseed(run.what));
            ModalWatch watch;
            bool drawn = false;
            for (QWidget* win : openfigurewindow(form, run.window, fixtures)) {
                drawn = visitbothsizes(win, [&](const Tfigureview& v, const char* size) {
                            grcontext& g = *v.box->grc();
                            if (!renderrecorded(g)) return;
                            ++views;
                            figureneeds needs = run.window.needs;
                            needs.ownsize = std::strcmp(size, "default") == 0;
                            if (needs.ownsize && !g.labelsleftout.empty() && g.labelsplaced > 40) ++thinned;
                            std::set<int> rules;
                            for (const figurefault& f : allfigurefaults(g, needs)) {
                                if (!rules.insert(f.rule).second) continue;
                                const std::string k = std::to_string(shard) + "|" + run.window.caption + "|" + std::to_string(f.rule);
                                ++broken[k];
                                if (!first.count(k)) first[k] = run.what + " at " + size + ": " + f.what;
                            }
                        }) || drawn;
                win->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
            std::printf("%s: %lld ms\n", run.what.c_str(),
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count()));
            std::fflush(stdout);
            if (!drawn) {
                ++nothing;
                ADD_FAILURE() << run.what << " drew nothing: " << dialogs().texts().join(QChar('\n')).toStdString();
            }
            dialogs().clear();
            EXPECT_TRUE(watch.blocked.isEmpty()) << "a modal window would block: " << watch.blocked.join(", ").toStdString();
        }
    }

    std::string table = std::to_string(views) + " views of " + std::to_string(runs.size()) + " seeds; more than 40 labels thinned at the own size in " +
                        std::to_string(thinned) + "\n";
    std::string news, gone;
    for (const auto& [k, count] : broken) {
        table += k + ": " + std::to_string(count) + " views, first " + first[k] + "\n";
        if (!listed.count(k)) news += "    \"" + k + "\",\n";
    }
    for (const std::string& k : listed)
        if (k.substr(0, k.find('|')) == std::to_string(shard) && !broken.count(k)) gone += k + "\n";
    std::printf("%s", table.c_str());
    EXPECT_TRUE(news.empty()) << "breaks not listed:\n" << news << "\n" << table;
    EXPECT_TRUE(gone.empty()) << "listed breaks that no longer happen (take them off the list):\n" << gone;
    EXPECT_EQ(nothing, 0);
}

class FigureRandom : public ::testing::TestWithParam<int> {};
class FigureField : public ::testing::TestWithParam<int> {};

}  // namespace

TEST_P(FigureRandom, EveryRuleHoldsOnGeneratedTables) {
    std::vector<generated> runs;
    for (int i = 0; i < seedspershard + extraseedspershard; ++i)
        runs.push_back(generate(i < seedspershard ? GetParam() * seedspershard + i
                                                  : firstextraseed + GetParam() * extraseedspershard + (i - seedspershard)));
    checkruns(GetParam(), runs, breaks);
}

// The field tables (support/fieldtables.h): every kind in every window
// over the shards, each shard a run of consecutive seeds.
TEST_P(FigureField, EveryRuleHoldsOnFieldTables) {
    std::vector<generated> runs;
    for (int i = 0; i < fieldseedspershard; ++i) {
        Tfieldtable f = fieldtable(GetParam() * fieldseedspershard + i);
        runs.push_back({f.window, f.table, f.what});
    }
    checkruns(GetParam(), runs, fieldbreaks);
}

// A biplot of thousands of rows in columns of units far apart: the arrows
// of the columns of small units are nearly of no length, their tips under
// the dense cloud of points around the origin, where no name has room.
// Each name is still shown, led out of the cloud and tied to its tip (the
// names of Temperature and Wind were left out of the first table's
// biplot; the second puts four such names at the origin together, and the
// arrows of its two large columns end inside the cloud too). Each column
// is normal, its mean and spread given, the first two of a table sharing
// a common part (`shared`, a correlation of its square).
TEST(FigureDense, ABiplotOfThousandsOfRowsNamesEveryArrow) {
    struct column {
        const char* name;
        double mean, spread, shared;
    };
    struct dense {
        int rows;
        std::vector<column> columns;
    };
    const std::vector<dense> tables = {
        {2000, {{"Elevation", 500, 200, 0.55}, {"Rainfall", 1000, 300, 0.55}, {"Temperature", 10, 2, 0}, {"Wind", 12, 4, 0}}},
        {1200,
         {{"Depth", 2500, 900, 0.6},
          {"Chlorophyll", 150, 50, 0.6},
          {"Salinity", 34, 1, 0},
          {"pH", 7.5, 0.3, 0},
          {"Oxygen", 6, 2, 0},
          {"Nitrate", 0.02, 0.008, 0}}},
    };
    std::vector<generated> runs;
    std::mt19937 r(2026);
    std::normal_distribution<double> z(0, 1);
    for (const dense& d : tables) {
        generated run;
        for (int i = 1; i <= d.rows; ++i) run.table.rownames.push_back("S" + std::to_string(i));
        std::vector<double> common(static_cast<std::size_t>(d.rows));
        for (double& f : common) f = z(r);
        for (const column& c : d.columns) {
            run.table.columns.push_back({"-", c.name, {}});
            for (const double f : common)
                run.table.columns.back().cells.push_back(
                    number(c.mean + c.spread * (c.shared * f + std::sqrt(1 - c.shared * c.shared) * z(r))));
        }
        run.window = {"Principal components (PCA)", "dense", {}, {}, {"labelsCheck", "biplotCheck"}};
        run.labels = d.rows;
        run.what = "a biplot of " + std::to_string(d.rows) + " rows in " + std::to_string(d.columns.size()) + " columns";
        runs.push_back(std::move(run));
    }
    checkruns(0, runs, {});
}

// Seed 57's triplot on a screen with room: the window grows for the least
// size its labels found, taller than the window can be, and the vertical
// scroll bar that brings leaves the box narrower by its width, where two
// labels no longer fit. The room searched must be the whole place's with
// or without the bar: searched in the narrower room, the least size was
// dropped, the bar went, and the wider room was searched again, a few
// seconds of renders each time, without end. Once its search is done the
// window stands still.
TEST(FigureSettles, ALeastSizeThatBringsAScrollBarIsNotSearchedOverAndOver) {
    const generated run = generate(57);
    ASSERT_STREQ(run.window.caption, "Canonical correspondence (CCA)");
    const figuredialogs answering;
    TmainForm form;
    buildMainMenu(form);
    form.show();
    const std::map<QString, Tfigurefixture> fixtures = {{QString::fromLatin1(run.window.fixture), run.table}};
    int scrolled = 0;
    for (QWidget* win : openfigurewindow(form, run.window, fixtures)) {
        visitfigures(win, [&](const Tfigureview& v) {
            ASSERT_TRUE(searchedwithin(v.box));
            const auto* place = win->findChild<QScrollArea*>(v.box->objectName() + QStringLiteral("Place"));
            if (place && place->verticalScrollBar()->isVisible()) ++scrolled;
            resizecount counted(v.box);
            for (int i = 0; i < 2; ++i) QCoreApplication::processEvents();
            EXPECT_EQ(counted.resizes, 0) << v.tab.toStdString() << ": the box is still resized by its own searches";
        });
        win->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The case stands: the triplot's least size does bring the bar.
    EXPECT_GT(scrolled, 0);
}

// Field seed 977's ternary plot: a site on the base, beside the "50"
// under it, took the place right of its point a blank's width off the
// number's advance, but nearer its ink, and read on one line with it
// ("50 Site 7").
TEST(FieldSeed, ALabelBesideABaseValueKeepsABlankFromItsInk) {
    const Tfieldtable f = fieldtable(977);
    ASSERT_STREQ(f.window.caption, "Ternary plot");
    checkruns(977, {{f.window, f.table, f.what}}, {});
}

// A matrix plot's row names in several scripts: "Région Île-de-France"
// stood under "Mytilus galloprovincialis Lamarck", the circumflex of its
// capital a pixel below the other name's descenders, where the rows'
// lines kept their gap but the inks did not.
TEST(FieldSeed, AnAccentedCapitalKeepsTheGapFromTheNameAbove) {
    const Tfieldtable f = fieldtable(1063);
    ASSERT_STREQ(f.window.caption, "Matrix plot");
    checkruns(1063, {{f.window, f.table, f.what}}, {});
}

namespace {

// The seeds an environment variable asks for (FIRST-LAST), or none.
std::pair<int, int> seedrange(const char* variable) {
    const char* v = std::getenv(variable);
    int first = 0, last = -1;
    if (v && std::sscanf(v, "%d-%d", &first, &last) != 2) last = -1;
    return {first, last};
}

}  // namespace

TEST(FigureSeeds, EveryRuleHoldsOnTheSeedsAsked) {
    const auto [rf, rl] = seedrange("STELK_RANDOM_SEEDS");
    const auto [ff, fl] = seedrange("STELK_FIELD_SEEDS");
    if (rl < rf && fl < ff) GTEST_SKIP() << "no seeds asked";
    for (int s = rf; s <= rl; ++s) checkruns(s, {generate(s)}, {});
    for (int s = ff; s <= fl; ++s) {
        Tfieldtable f = fieldtable(s);
        checkruns(s, {{f.window, f.table, f.what}}, {});
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, FigureRandom, ::testing::Range(0, shards));
INSTANTIATE_TEST_SUITE_P(Shards, FigureField, ::testing::Range(0, fieldshards));
